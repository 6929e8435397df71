/*
 * Runs the effects dialog: it builds the pages, previews the active effect on the visible part of
 * the source and applies it to the whole source on copy or OK. Each page is a row of functions
 * that create its items, prepare them and apply the effect; their handlers write the working
 * parameters and ask for a refresh. MakePreviewImage renders the excerpt and keeps it as a
 * snapshot, and UpdatePreview restarts from that snapshot. SetParams must run before pages are
 * used, and SetSource before a picture is previewed. Flags such as fDoChange and fDoSelecting stop
 * handlers from answering the dialog's own writes.
 */
#include "rspreviewsdlg.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <tuple>

#include "dialogs.h"
#include "forms.h"
#include "graphics.h"
#include "histogrambox.h"
#include "hsvbox.h"
#include "rastrumproc.h"
#include "rastrumview.h"
#include "rsadjust.h"
#include "rscolorconv.h"
#include "rscolorcurve.h"
#include "rsconvolve.h"
#include "rsdistort.h"
#include "rsfft.h"
#include "rsgradientbar.h"
#include "rsipdialogparams.h"
#include "rsmask.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rsmsgwords.h"
#include "rspreviewcontrols.h"
#include "rsrank.h"
#include "rssettings.h"
#include "rsutils_enc.h"
#include "rsutils_gui.h"
#include "rsview.h"
#include "rsxbitmaps.h"
#include "rsxcanvasutils_pickers.h"
#include "rulerbox.h"
#include "sysutils.h"
#include "timers.h"

namespace rs {

bool TPreviewsDebounce::Due(int64_t Now) {
    // A negative due time means that nothing is waiting. Reaching the time clears it, so one armed
    // request is reported as due once, however often the timer asks afterwards.
    if (fDueAt < 0 || Now < fDueAt)
        return false;
    fDueAt = -1;
    return true;
}

namespace {

using IK = TRSFormItemKind;
using FK = TFormControlKind;
using E = TPreviewEffect;

std::string MsgWord(int Index) {
    // The pages name their words by position in the enumeration. Inserting a word in the middle of
    // it would shift the captions behind the numbers used in this code.
    return GetMsgWord(static_cast<TMsgLanguageWords>(Index));
}

// Places inside a page: columns of labels and controls, rows of 24.
TRect At(int32_t X, int32_t Row, int32_t W, int32_t H = 22) {
    // Row 0 starts at 8 and each row is 24 high, so At(148, 3, 80) gives the rectangle 148, 80,
    // 228, 102. A taller item simply reaches into the rows below it, and the caller has to leave
    // them free.
    const int32_t y = 8 + Row * 24;
    return TRect{X, y, X + W, y + H};
}

TRSFormItem Item(IK Kind, std::string Field, std::string Name, TRect Bounds, int32_t WordIndex = -1,
                 TRect LabelAt = {}) {
    return PlacedItem(Kind, std::move(Field), std::move(Name), Bounds, WordIndex, LabelAt);
}

TRSFormItem Spin(std::string Field, std::string Name, int32_t Row, int32_t WordIndex, int32_t Min,
                 int32_t Max, int32_t Step = 1, int32_t X = 8) {
    // The label takes 136 pixels from X and the spin box follows 140 pixels to the right of X,
    // which leaves a gap of 4 between them.
    TRSFormItem i = Item(IK::fikSpinEdit, std::move(Field), std::move(Name), At(X + 140, Row, 80), WordIndex,
                         At(X, Row, 136));
    i.Min = Min;
    i.Max = Max;
    i.LineSize = Step;
    return i;
}

TRSFormItem Check(std::string Field, std::string Name, TRect Bounds, int32_t WordIndex) {
    TRSFormItem i = Item(IK::fikCheckBox, std::move(Field), std::move(Name), Bounds, WordIndex);
    i.Colon = false;
    return i;
}

TRSFormItem Label(std::string Name, TRect Bounds, int32_t WordIndex, bool Colon = true) {
    TRSFormItem i = Item(IK::fikLabel, "", std::move(Name), Bounds, WordIndex);
    i.Colon = Colon;
    return i;
}

std::vector<std::string> MsgWords(std::initializer_list<int> Indexes) {
    std::vector<std::string> r;
    for (int i : Indexes)
        r.push_back(MsgWord(i));
    return r;
}

int32_t IntText(const std::string& Text, int32_t Default) {
    return StrToIntDef(Trim(Text), Default);
}

bool StrictInt(const std::string& Text, int32_t& V) {
    // Unlike IntText this tells bad text from a number, so a caller can refuse the input. V is
    // meant to be read only after a true answer.
    return TryStrToInt(Trim(Text), V);
}

} // namespace

// ---- the page rows ----

// What a page's application works on.
struct TPreviewsApply {
    // The references are to live objects: the effect changes Bitmap in place, and P is the working
    // copy, so nothing here may be kept after the application returns.
    TfPreviews& D;
    TIPDialogParams& P;
    TRastrumView& View;
    TRSBitmap& Bitmap;
    TRastrumProc& Proc;
    // True while the small excerpt in the result view is worked on, false for the whole source.
    // Pages that take pixel sizes look at it to decide whether to scale them, and some choose
    // cheaper settings for it.
    bool Preview;
    // Both progress callbacks stay empty for previews; ApplyEffect fills them for the final run on
    // OK when the dialog has a receiver.
    TRSRowProgress RowProgress;
    TRSKernelProgress KernelProgress;
    // Preview positions and sizes scale with the source view's zoom.
    double Z = 1;
    // Scroll position of the source view, in pixels of the zoomed picture. It is therefore
    // subtracted after a source coordinate has been multiplied by Z, not before.
    int32_t ViewX = 0, ViewY = 0;
    std::string Log; // set by pages that log from their own state
    // When set, Log replaces the line that PreviewsLogLine made from the parameters, even if Log
    // is empty.
    bool OwnLog = false;
};

// The dialog's members a page row reaches.
struct TPreviewsPageKit {
    // The page functions are free functions, so they go through these static members to reach what
    // the dialog keeps for itself. Anything more a page needs is added here, which keeps the list
    // of such accesses in one place.
    static TfPreviews& D(TfPreviews& d) { return d; }
    static TRSFormPage& Page(TfPreviews& d, E Effect) { return d.Page(PreviewPageOf(Effect)); }
    static TfPreviews::TOwnFilled& Own(TfPreviews& d) { return d.fOwn; }
    static bool& DoChange(TfPreviews& d) { return d.fDoChange; }
    static bool& UpdatingSize(TfPreviews& d) { return d.fUpdatingSize; }
    static bool& DoSelecting(TfPreviews& d) { return d.fDoSelecting; }
    static void Refresh(TfPreviews& d) { d.Refresh(); }
    static void FFTApplyTo(TfPreviews& d, TRastrumView& View, bool Preview) { d.FFTApplyTo(View, Preview); }
    // Handlers change the text, position or visibility in the control objects directly, so they
    // finish by passing the page's controls to the host. Controls the dialog owns outside the
    // page's items, such as the gamma step buttons, are not covered and need a Sync of their own.
    static void Sync(TfPreviews& d, E Effect) {
        for (TFormControl* c : Page(d, Effect).Controls())
            d.Host.Sync(*c);
    }
};

namespace {

using K = TPreviewsPageKit;

struct TPageRow {
    // Must equal the effect of the PreviewPages row with the same index; the constructor of the
    // dialog compares the two tables.
    E Effect;
    // The page's controls (bound to the working parameters).
    void (*Items)(TfPreviews& D, std::vector<TRSFormItem>& I);
    // Page initialisation beyond loading every bound control (nullptr: nothing more).
    void (*Init)(TfPreviews& D);
    // The application to the bitmap.
    void (*Apply)(TPreviewsApply& A);
    // The source view fits the image and does not zoom with the mouse on this page.
    bool FitsSource;
};

// A track bar and its edit on one field: the bar's handler writes the edit, the edit's
// handler clamps its number into the bar (typing 500 into the hue edit leaves 180).
void Pair(TfPreviews& D, std::vector<TRSFormItem>& I, E Effect, const std::string& Field,
          const std::string& Edit, const std::string& Bar, int32_t Row, int32_t WordIndex, int32_t Min,
          int32_t Max, int32_t Default = 0) {
    TRSFormItem e = Item(IK::fikEdit, Field, Edit, At(148, Row, 50), WordIndex, At(8, Row, 136));
    // Everything except the dialog is captured by value, because the handler runs long after this
    // function has returned and its arguments are gone.
    e.OnChange = [&D, Effect, Field, Min, Max, Default] {
        if (!K::DoChange(D))
            return;
        TRSFormPage& p = K::Page(D, Effect);
        TFormControl& edit = p.ControlOf(Field, IK::fikEdit);
        const int32_t v = PreviewsBarValue(edit.Text, Default, Min, Max);
        TRSFieldRecord r = p.Record();
        const int32_t f = r.IndexOf(Field);
        // Both the field and the text have to match before the handler may stop. With the hue
        // already at 180, typing 500 clamps to 180 again: the field is unchanged, but the edit
        // still shows 500 and has to be rewritten.
        if (r.GetText(static_cast<size_t>(f)) == IntToStr(v) && edit.Text == IntToStr(v))
            return;
        r.SetText(static_cast<size_t>(f), IntToStr(v));
        // Edit and bar are bound to the same field, so loading that field brings both to the
        // clamped number.
        p.Load(Field);
        K::Sync(D, Effect);
        K::Refresh(D);
    };
    I.push_back(e);
    TRSFormItem b = Item(IK::fikTrackBar, Field, Bar, At(204, Row, 300, 24));
    b.Min = Min;
    b.Max = Max;
    b.LineSize = 1;
    b.PageSize = 10;
    b.OnChange = [&D, Effect, Field, Bar] {
        if (!K::DoChange(D))
            return;
        TRSFormPage& p = K::Page(D, Effect);
        // A false answer from Store ends the handler here, so neither the edit is rewritten nor a
        // preview asked for.
        if (!p.Store(Bar))
            return;
        p.Load(Field);
        K::Sync(D, Effect);
        K::Refresh(D);
    };
    I.push_back(b);
}

// Adapts a percentage callback to one that reports work done out of a total. An empty callback
// stays empty, so the effect still sees that nobody listens.
TRSKernelProgress Kernel(const TRSRowProgress& P) {
    if (!P)
        return {};
    return [P](int64_t Done, int64_t Total) {
        // The product is formed in 64 bits before the division: 30 of 120 gives 25. A total of 0
        // reports 0 instead of dividing by it.
        return P(Total > 0 ? static_cast<int32_t>(Done * 100 / Total) : 0);
    };
}

int32_t BW(const TPreviewsApply& A) {
    return A.Bitmap.Width();
}
int32_t BH(const TPreviewsApply& A) {
    return A.Bitmap.Height();
}

// Positions and sizes of the bump map and lens: as given for the original, scaled to the
// visible part for a preview.
void Place(const TPreviewsApply& A, int32_t L, int32_t T, int32_t Wd, int32_t Ht, int32_t& X, int32_t& Y,
           int32_t& PW, int32_t& PH) {
    if (!A.Preview) {
        X = L, Y = T, PW = Wd, PH = Ht;
        return;
    }
    // With zoom 0.5 and a scroll position of 30, a left of 200 becomes 200 * 0.5 - 30 = 70 in the
    // excerpt. The result may be negative or beyond the excerpt when the point is scrolled out of
    // view. Sizes below are scaled but not shifted.
    X = static_cast<int32_t>(std::trunc(L * A.Z - A.ViewX));
    Y = static_cast<int32_t>(std::trunc(T * A.Z - A.ViewY));
    PW = static_cast<int32_t>(std::trunc(Wd * A.Z));
    PH = static_cast<int32_t>(std::trunc(Ht * A.Z));
}

// ---- page by page ----

void ColorCurveItems(TfPreviews& D, std::vector<TRSFormItem>& I) {
    I.push_back(Label("lblChannel", At(8, 0, 100), 141));
    TRSFormItem c = Item(IK::fikComboBox, "ColorCurve_Channel", "cmbChannel", At(8, 1, 100));
    c.Items = MsgWords({226, 15, 16, 17});
    c.Unmatched = TRSUnmatched::umFirst;
    c.OnChange = [&D] {
        TRSFormPage& p = K::Page(D, E::peColorCurve);
        p.Store("cmbChannel");
        // The list index is used as the channel, so the order of the four words above must follow
        // the enumeration. The clamp turns -1, no choice, into the first channel.
        D.ColorCurve().SetChannel(static_cast<TRSCurveChannel>(
            std::clamp(p.ControlOf("ColorCurve_Channel", IK::fikComboBox).ItemIndex, 0, 3)));
    };
    I.push_back(c);
}
void ColorCurveInit(TfPreviews& D) {
    TRSColorCurve& c = D.ColorCurve();
    c.SetErrorAction(TRSErrorAction::rseaBeep);
    // Reset first, so that curves left over from an earlier initialisation do not survive when the
    // remembered text is empty.
    c.ResetAllCurves();
    if (!D.Working().ColorCurve_CurvePoints.empty()) {
        try {
            c.ReadCurveFromStr(D.Working().ColorCurve_CurvePoints);
        } catch (const std::exception&) {
            c.ResetAllCurves(); // a remembered text that cannot be read leaves the curves reset
        }
    }
    // Chosen after the curves have been read, from the remembered index, which is clamped because
    // it comes from stored parameters and is cast to the enumeration.
    c.SetChannel(static_cast<TRSCurveChannel>(std::clamp(D.Working().ColorCurve_Channel, 0, 3)));
}
void ColorCurveApply(TPreviewsApply& A) {
    // The curves live in the editor control, not in the working parameters. SavePages turns them
    // into text on OK, so an application has to ask the editor.
    A.D.ColorCurve().ApplyCurve(A.Bitmap);
}

// The histograms' scale: a list of the three scales (rather than a link opening a menu of
// them); choosing one sets the global setting and both histograms.
// Which is the list's place among the dialog's two (TOwnFilled::HistogramScales).
TRSFormItem ScaleItem(TfPreviews& D, const char* Name, int32_t Row, size_t Which) {
    TRSFormItem s = Item(IK::fikComboBox, "", Name, At(148, Row, 130), 230, At(8, Row, 136));
    s.Items = MsgWords({251, 252, 253});
    s.OnChange = [&D, Which] {
        const int32_t i = K::Own(D).HistogramScales[Which]->ItemIndex;
        // The index is cast to the scale, so the order of the three words must match the
        // enumeration; -1, nothing chosen, is ignored. SetHistogramScale then sets both lists,
        // which keeps the one on the other page in step.
        if (i >= 0 && i <= 2)
            D.SetHistogramScale(static_cast<THistogramScale>(i));
    };
    return s;
}

// The equalisation limits are the red components of the working limits shown as grips; a
// grip moved past the other drags it along, and the checked channels take the values.
void EqualizeGrip(TfPreviews& D, bool Threshold, int Grip) {
    if (!K::DoChange(D))
        return;
    TIPDialogParams& P = D.Working();
    // The four grips are stored as lower and upper equalisation limit, then lower and upper
    // threshold, hence 0 and 1 or 2 and 3.
    TFormControl& lo = *K::Own(D).EqualizeGrips[Threshold ? 2 : 0];
    TFormControl& hi = *K::Own(D).EqualizeGrips[Threshold ? 3 : 1];
    int32_t a = std::clamp(lo.Position, 0, 255), b = std::clamp(hi.Position, 0, 255);
    // The grip that moved keeps its place. If the lower one goes to 200 while the upper is at 150,
    // both end at 200; if the upper one goes to 100 while the lower is at 150, both end at 100.
    if (a > b) {
        if (Grip == 0)
            b = a;
        else
            a = b;
    }
    TRGB& down = Threshold ? P.EQUALIZATION_ThresholdDown : P.EQUALIZATION_EqDown;
    TRGB& up = Threshold ? P.EQUALIZATION_ThresholdUp : P.EQUALIZATION_EqUp;
    // Gray stands for all three channels, whatever the other boxes say. With no box checked the
    // stored limits stay as they are, although the grips still take their new positions.
    const bool gray = P.EQUALIZATION_Gray;
    if (P.EQUALIZATION_Red || gray)
        down.r = static_cast<uint8_t>(a), up.r = static_cast<uint8_t>(b);
    if (P.EQUALIZATION_Green || gray)
        down.g = static_cast<uint8_t>(a), up.g = static_cast<uint8_t>(b);
    if (P.EQUALIZATION_Blue || gray)
        down.b = static_cast<uint8_t>(a), up.b = static_cast<uint8_t>(b);
    // Off while the two controls are written, so that a change they report does not enter this
    // function again. It can be set to a plain true afterwards because the first line returns
    // unless it was true.
    K::DoChange(D) = false;
    lo.Position = a, lo.Text = IntToStr(a);
    hi.Position = b, hi.Text = IntToStr(b);
    K::DoChange(D) = true;
    K::Sync(D, E::peEqualize);
    // The rulers read their places from these controls, so they are synchronised after the
    // positions have been settled.
    D.SyncRulers();
    K::Refresh(D);
}
void EqualizeItems(TfPreviews& D, std::vector<TRSFormItem>& I) {
    const char* names[4] = {"rulEqualize0", "rulEqualize1", "rulThreshold0", "rulThreshold1"};
    const int words[2] = {23, 24};
    for (int k = 0; k < 4; ++k) {
        // Two rows of two: k / 2 is the row and k % 2 the column. The first box of a row carries
        // the label for both, which is why the second has no word and an empty label rectangle.
        TRSFormItem s = Item(IK::fikSpinEdit, "", names[k], At(148 + (k % 2) * 90, k / 2, 80),
                             k % 2 ? -1 : words[k / 2], k % 2 ? TRect{} : At(8, k / 2, 136));
        s.Min = 0;
        s.Max = 255;
        const bool threshold = k >= 2;
        const int grip = k % 2;
        // The two flags are copied into the handler because k changes with the loop.
        s.OnChange = [&D, threshold, grip] { EqualizeGrip(D, threshold, grip); };
        I.push_back(s);
    }
    I.push_back(Check("EQUALIZATION_EqualizeButton", "chkEqualize", At(8, 2, 160), 25));
    const struct {
        const char* Field;
        const char* Name;
        int32_t X;
        int Word;
    } ch[4] = {{"EQUALIZATION_Red", "chkEqualRed", 8, 15},
               {"EQUALIZATION_Green", "chkEqualGreen", 96, 16},
               {"EQUALIZATION_Blue", "chkEqualBlue", 184, 17},
               {"EQUALIZATION_Gray", "chkEqualGray", 272, 27}};
    for (const auto& c : ch) {
        // The channels decide which limits the grips write and what the histogram shows.
        TRSFormItem b = Check(c.Field, c.Name, At(c.X, 3, 80), c.Word);
        // The name is a pointer to a string literal, so it stays valid after the local table has
        // gone.
        b.OnChange = [&D, Name = c.Name] {
            // Stored first because chkEqualClick reads the working parameters, not the boxes. No
            // preview is asked for: the application uses the limits themselves and does not look
            // at these channel flags.
            K::Page(D, E::peEqualize).Store(Name);
            D.chkEqualClick();
        };
        I.push_back(b);
    }
    I.push_back(ScaleItem(D, "cmbEScale", 4, 0));
}
void EqualizeInit(TfPreviews& D) {
    TIPDialogParams& P = D.Working();
    // The order matches the grips bound in BuildPages. Red speaks for all channels, so limits that
    // differ between channels are shown by their red part and stay different until a grip is
    // moved.
    const int32_t v[4] = {P.EQUALIZATION_EqDown.r, P.EQUALIZATION_EqUp.r, P.EQUALIZATION_ThresholdDown.r,
                          P.EQUALIZATION_ThresholdUp.r};
    for (int k = 0; k < 4; ++k) {
        TFormControl& c = *K::Own(D).EqualizeGrips[static_cast<size_t>(k)];
        c.Position = v[k];
        c.Text = IntToStr(v[k]);
    }
    D.SetHistogramScale(GetGlobalSettings()->DefaultPreviewHistogramScale());
    D.chkEqualClick();
    D.SyncRulers();
}
void EqualizeApply(TPreviewsApply& A) {
    const TIPDialogParams& P = A.P;
    // The steps work on the same bitmap one after another: the equalisation sees the picture after
    // the threshold, and the automatic one sees the result of both. Changing the order would
    // change the picture.
    ThresholdBitmap(A.Bitmap, 0, 0, BW(A), BH(A), P.EQUALIZATION_ThresholdDown, P.EQUALIZATION_ThresholdUp,
                    TRGB{0, 0, 0}, TRGB{255, 255, 255}, A.RowProgress);
    HistEqualizeBitmap(A.Bitmap, 0, 0, BW(A), BH(A), P.EQUALIZATION_EqDown, P.EQUALIZATION_EqUp,
                       A.RowProgress);
    if (P.EQUALIZATION_EqualizeButton)
        HistAutoEqualizeBitmap(A.Bitmap, 0, 0, BW(A), BH(A), A.RowProgress);
}

// The levels edits: a typed value keeps its low 8 bits; the grips keep their order.
void LevelsChange(TfPreviews& D, bool Input, int Grip) {
    if (!K::DoChange(D))
        return;
    TIPDialogParams& P = D.Working();
    TRSFormPage& p = K::Page(D, E::peLevels);
    if (Input) {
        // All edits of the group are read, not just the changed one, since any of them may have to
        // follow. Typing 300 into the low edit gives 44, and with 255 as the high value the mid is
        // centred at 44 + 211 / 2 = 149. Unreadable text takes the end or middle value given here.
        TPreviewsLevelsIn l{PreviewsLevelByte(p.ControlOf("Levels_Shadow", IK::fikEdit).Text, 0),
                            PreviewsLevelByte(p.ControlOf("Levels_MidTone", IK::fikEdit).Text, 128),
                            PreviewsLevelByte(p.ControlOf("Levels_Highlight", IK::fikEdit).Text, 255)};
        l = SyncInputLevels(l, Grip);
        P.Levels_Shadow = l.Low, P.Levels_MidTone = l.Mid, P.Levels_Highlight = l.High;
    } else {
        TPreviewsLevelsOut l{PreviewsLevelByte(p.ControlOf("Levels_OutShadow", IK::fikEdit).Text, 0),
                             PreviewsLevelByte(p.ControlOf("Levels_OutHighlight", IK::fikEdit).Text, 255)};
        l = SyncOutputLevels(l, Grip);
        P.Levels_OutShadow = l.Low, P.Levels_OutHighlight = l.High;
    }
    // The corrected values go back into the edits with the flag off, so a change reported during
    // the load returns at the top of this function instead of running it again.
    K::DoChange(D) = false;
    p.Load();
    K::DoChange(D) = true;
    K::Sync(D, E::peLevels);
    // After the parameters are set, since the levels rulers take their grips from them.
    D.SyncRulers();
    K::Refresh(D);
}
void LevelsItems(TfPreviews& D, std::vector<TRSFormItem>& I) {
    struct TL {
        const char* Field;
        const char* Name;
        bool Input;
        int Grip;
    };
    const TL l[5] = {{"Levels_Shadow", "edtInputLow", true, 0},
                     {"Levels_MidTone", "edtInputMid", true, 1},
                     {"Levels_Highlight", "edtInputHigh", true, 2},
                     {"Levels_OutShadow", "edtOutputLow", false, 0},
                     {"Levels_OutHighlight", "edtOutputHigh", false, 1}};
    I.push_back(Label("lblInputLevels", At(8, 0, 136), 162));
    I.push_back(Label("lblOutputLevels", At(8, 1, 136), 163));
    for (int k = 0; k < 5; ++k) {
        const TL& t = l[k];
        // Input edits use k as their column; the two output edits have k 3 and 4, so 3 is taken
        // off to start them at the left again, one row lower.
        TRSFormItem e =
            Item(IK::fikEdit, t.Field, t.Name, At(148 + (t.Input ? k : k - 3) * 56, t.Input ? 0 : 1, 50));
        const bool input = t.Input;
        const int grip = t.Grip;
        e.OnChange = [&D, input, grip] { LevelsChange(D, input, grip); };
        I.push_back(e);
    }
    I.push_back(ScaleItem(D, "cmbLScale", 2, 1));
}
void LevelsInit(TfPreviews& D) {
    TIPDialogParams& P = D.Working();
    // Grip 1 makes the remembered mid tone the fixed point, so opening the page does not centre
    // it. Values out of order are mended around it: {40, 20, 200} becomes {20, 20, 200}. For the
    // output pair the same number makes the high value stand.
    const TPreviewsLevelsIn l = SyncInputLevels({P.Levels_Shadow, P.Levels_MidTone, P.Levels_Highlight}, 1);
    P.Levels_Shadow = l.Low, P.Levels_MidTone = l.Mid, P.Levels_Highlight = l.High;
    const TPreviewsLevelsOut o = SyncOutputLevels({P.Levels_OutShadow, P.Levels_OutHighlight}, 1);
    P.Levels_OutShadow = o.Low, P.Levels_OutHighlight = o.High;
    // InitPage has loaded the page already, but before the values were put in order, so a second
    // load shows the corrected ones.
    K::Page(D, E::peLevels).Load();
    D.SetHistogramScale(GetGlobalSettings()->DefaultPreviewHistogramScale());
    D.SyncRulers();
}
void LevelsApply(TPreviewsApply& A) {
    const TIPDialogParams& P = A.P;
    AdjustLevelsBitmap(A.Bitmap, 0, 0, BW(A), BH(A), P.Levels_Shadow, P.Levels_MidTone, P.Levels_Highlight,
                       P.Levels_OutShadow, P.Levels_OutHighlight, A.RowProgress);
}

// Auto-enhance: the method list says which fields are live; the values stored always say
// which method applies (a gamma above 0 is tone mapping).
void AutoEnhanceChange(TfPreviews& D) {
    TRSFormPage& p = K::Page(D, E::peAutoEnhance);
    const int m = K::Own(D).AutoEnhanceMode->ItemIndex;
    // The two methods share rows of the page, so exactly one group of fields is visible at a time.
    // This part also runs while the page is being initialised.
    p.ControlOf("AutoEnhance1_Slope", IK::fikEdit).Visible = m == 0;
    p.ControlOf("AutoEnhance1_Range", IK::fikEdit).Visible = m == 0;
    p.ControlOf("AutoEnhance1_Quality", IK::fikEdit).Visible = m == 0;
    p.ControlOf("AutoEnhance3_Gamma", IK::fikEdit).Visible = m != 0;
    p.ControlOf("AutoEnhance3_Saturation", IK::fikEdit).Visible = m != 0;
    for (TFormControl* b : K::Own(D).GammaSteps) {
        // These buttons belong to the dialog and not to the page's controls, so the Sync at the
        // end of this function does not reach them.
        b->Visible = m != 0;
        D.Host.Sync(*b);
    }
    for (const char* f : {"AutoEnhance1_Slope", "AutoEnhance1_Range", "AutoEnhance1_Quality"})
        p.LabelOf(f).Visible = m == 0;
    for (const char* f : {"AutoEnhance3_Gamma", "AutoEnhance3_Saturation"})
        p.LabelOf(f).Visible = m != 0;
    // During initialisation the flag is off and the function stops at the visibility. Otherwise
    // the edits are read and compared with what is stored, because they were declared not to store
    // themselves.
    if (K::DoChange(D)) {
        TIPDialogParams& P = D.Working();
        if (m != 0) {
            double g = 0;
            int32_t s = 0;
            // One unreadable number puts both texts back to starting values and leaves the
            // parameters alone, so no preview follows from it. Gamma is a decimal, the saturation
            // a whole number.
            if (!TryStrToFloat(Trim(p.ControlOf("AutoEnhance3_Gamma", IK::fikEdit).Text), g) ||
                !StrictInt(p.ControlOf("AutoEnhance3_Saturation", IK::fikEdit).Text, s)) {
                p.ControlOf("AutoEnhance3_Gamma", IK::fikEdit).Text = FloatToStr(0.35);
                p.ControlOf("AutoEnhance3_Saturation", IK::fikEdit).Text = "80";
            } else if (g != P.AutoEnhance3_Gamma || s != P.AutoEnhance3_Saturation) {
                P.AutoEnhance3_Gamma = g;
                P.AutoEnhance3_Saturation = s;
                // Zeroing the other method's values keeps the two apart, since a gamma above 0 is
                // what selects tone mapping. It also makes a switch visible to the comparison:
                // with 0.35 and 80 in the edits and zeros stored, the values differ and a preview
                // is asked for.
                P.AutoEnhance1_Slope = 0;
                P.AutoEnhance1_Range = 0;
                K::Refresh(D);
            }
        } else {
            int32_t sl = 0, rg = 0, q = 0;
            if (!StrictInt(p.ControlOf("AutoEnhance1_Slope", IK::fikEdit).Text, sl) ||
                !StrictInt(p.ControlOf("AutoEnhance1_Range", IK::fikEdit).Text, rg) ||
                !StrictInt(p.ControlOf("AutoEnhance1_Quality", IK::fikEdit).Text, q)) {
                p.ControlOf("AutoEnhance1_Slope", IK::fikEdit).Text = "20";
                p.ControlOf("AutoEnhance1_Range", IK::fikEdit).Text = "25";
                p.ControlOf("AutoEnhance1_Quality", IK::fikEdit).Text = "5";
            } else if (sl != P.AutoEnhance1_Slope || rg != P.AutoEnhance1_Range ||
                       q != P.AutoEnhance1_Quality) {
                P.AutoEnhance1_Slope = sl;
                P.AutoEnhance1_Range = rg;
                P.AutoEnhance1_Quality = q;
                // Gamma must go to 0 here; left above 0, AutoEnhanceApply would go on with tone
                // mapping and ignore the three numbers just stored.
                P.AutoEnhance3_Gamma = 0;
                P.AutoEnhance3_Saturation = 0;
                K::Refresh(D);
            }
        }
    }
    K::Sync(D, E::peAutoEnhance);
}
void AutoEnhanceItems(TfPreviews& D, std::vector<TRSFormItem>& I) {
    TRSFormItem m = Item(IK::fikComboBox, "", "cmbAutoEnhance", At(148, 0, 130), 242, At(8, 0, 136));
    m.Items = MsgWords({243, 244});
    m.OnChange = [&D] { AutoEnhanceChange(D); };
    I.push_back(m);
    struct TA {
        const char* Field;
        const char* Name;
        int Word;
        int Row;
    };
    const TA a[5] = {{"AutoEnhance1_Slope", "edtAutoEnhance1Slope", 245, 1},
                     {"AutoEnhance1_Range", "edtAutoEnhance1Range", 246, 2},
                     {"AutoEnhance1_Quality", "edtAutoEnhance1Quality", 38, 3},
                     {"AutoEnhance3_Gamma", "edtAutoEnhance3Gamma", 247, 1},
                     {"AutoEnhance3_Saturation", "edtAutoEnhance3Saturation", 10, 2}};
    for (const TA& t : a) {
        TRSFormItem e = Item(IK::fikEdit, t.Field, t.Name, At(148, t.Row, 80), t.Word, At(8, t.Row, 136));
        // Storing one field at a time would leave values of both methods side by side, so the
        // change handler stores the group as a whole.
        e.Stores = false;
        e.OnChange = [&D] { AutoEnhanceChange(D); };
        I.push_back(e);
    }
}
void AutoEnhanceInit(TfPreviews& D) {
    TIPDialogParams& P = D.Working();
    TRSFormPage& p = K::Page(D, E::peAutoEnhance);
    // All three at zero means that no method is set, as the change handler always leaves one of
    // them zeroed. The first method then gets its starting values, so the page does something when
    // it opens.
    if (P.AutoEnhance3_Gamma == 0 && P.AutoEnhance1_Range == 0 && P.AutoEnhance1_Slope == 0) {
        P.AutoEnhance1_Slope = 20;
        P.AutoEnhance1_Range = 25;
    }
    if (P.AutoEnhance1_Quality < 1)
        P.AutoEnhance1_Quality = 5;
    p.Load();
    // The method not in use has zeros stored. Its edits get starting values now, after the load,
    // so that switching the list finds numbers to work with; the parameters themselves are not
    // touched.
    if (P.AutoEnhance3_Gamma > 0) {
        K::Own(D).AutoEnhanceMode->ItemIndex = 1;
        p.ControlOf("AutoEnhance1_Slope", IK::fikEdit).Text = "20";
        p.ControlOf("AutoEnhance1_Range", IK::fikEdit).Text = "25";
    } else {
        K::Own(D).AutoEnhanceMode->ItemIndex = 0;
        p.ControlOf("AutoEnhance3_Gamma", IK::fikEdit).Text = FloatToStr(0.35);
        p.ControlOf("AutoEnhance3_Saturation", IK::fikEdit).Text = "80";
    }
    // Called with the change flag off, so it shows the fields of the chosen method and stores
    // nothing.
    AutoEnhanceChange(D);
}
void AutoEnhanceApply(TPreviewsApply& A) {
    const TIPDialogParams& P = A.P;
    if (P.AutoEnhance3_Gamma > 0) {
        A.Proc.AutoVevirUdhance3(P.AutoEnhance3_Gamma, P.AutoEnhance3_Saturation);
        return;
    }
    // Quality 5 gives s = 64 and n = 2 for the final run; a preview works with 32 and 1. The lower
    // bounds keep a quality below 1 or the halving from producing 0.
    const int32_t q = std::max(1, P.AutoEnhance1_Quality);
    const int32_t s = (q + 3) * (q + 3);
    const int32_t n = std::max(1, q / 2);
    if (A.Preview)
        A.Proc.AutoVevirUdhance1(s / 2, P.AutoEnhance1_Slope, P.AutoEnhance1_Range, std::max(1, n / 2));
    else
        A.Proc.AutoVevirUdhance1(s, P.AutoEnhance1_Slope, P.AutoEnhance1_Range, n);
}

// The pages of track bars with their edits, one row per pair, in the order shown.
struct TPairRow {
    // One line per bar and edit pair. The lines of one effect are laid out from top to bottom in
    // table order, because the row is counted while they are picked out.
    E Effect;
    const char* Field;
    const char* Edit;
    const char* Bar;
    int Word;
    int32_t Min, Max, Default;
};
constexpr TPairRow kPairRows[] = {
    {E::peContrast, "CONTRAST_Contrast", "Edit1", "TrackBar1", 7, -100, 100, 0},
    {E::peContrast, "CONTRAST_Brightness", "Edit21", "TrackBar12", 8, -100, 100, 0},
    {E::peHSV, "HSV_H", "Edit19", "TrackBar9", 9, -180, 180, 0},
    {E::peHSV, "HSV_S", "Edit18", "TrackBar10", 10, -100, 100, 0},
    {E::peHSV, "HSV_V", "Edit17", "TrackBar11", 11, -100, 100, 0},
    {E::peHSL, "HSL_H", "Edit4", "TrackBar2", 9, -180, 180, 0},
    {E::peHSL, "HSL_S", "Edit2", "TrackBar3", 10, -100, 100, 0},
    {E::peHSL, "HSL_L", "Edit3", "TrackBar5", 14, -100, 100, 0},
    {E::peRGB, "RGB_R", "Edit7", "TrackBar6", 15, -255, 255, 0},
    {E::peRGB, "RGB_G", "Edit6", "TrackBar7", 16, -255, 255, 0},
    {E::peRGB, "RGB_B", "Edit5", "TrackBar8", 17, -255, 255, 0},
    {E::peSharpen, "SHARPEN_Sharpen", "Edit36", "TrackBar4", 67, 1, 50, 1},
    {E::peSmoothing, "Smooth_Radius", "edtSNNRadius", "trkSNNRadius", 392, 1, 30, 1},
};
// A template, so that each effect yields a plain function that fits the page table without a
// wrapper. Lines of other effects do not use up a row: HSL still gets rows 0, 1 and 2.
template <E Effect> void PairItems(TfPreviews& D, std::vector<TRSFormItem>& I) {
    int32_t row = 0;
    for (const TPairRow& r : kPairRows)
        if (r.Effect == Effect)
            Pair(D, I, Effect, r.Field, r.Edit, r.Bar, row++, r.Word, r.Min, r.Max, r.Default);
}
void ContrastApply(TPreviewsApply& A) {
    // The means come from the dialog and not from A.Bitmap, so a preview of an excerpt works with
    // the same numbers as the run on the whole source. Brightness is added afterwards, to the
    // picture with the new contrast.
    ContrastBitmap(A.Bitmap, 0, 0, BW(A), BH(A), A.P.CONTRAST_Contrast, A.D.MeanR(), A.D.MeanG(), A.D.MeanB(),
                   A.RowProgress);
    const int32_t b = A.P.CONTRAST_Brightness;
    IntensityRGBAllBitmap(A.Bitmap, 0, 0, BW(A), BH(A), b, b, b, A.RowProgress);
}

void HSVItems(TfPreviews& D, std::vector<TRSFormItem>& I) {
    PairItems<E::peHSV>(D, I);
    // Row 3 is the first below the three pairs. The labels stand to the left of the two colour
    // boxes that BuildPages places at 148 and 380.
    I.push_back(Label("Label13", At(8, 3, 136), 12));
    I.push_back(Label("Label14", At(276, 3, 96), 13));
}

void HSVApply(TPreviewsApply& A) {
    HSVvarBitmap(A.Bitmap, 0, 0, BW(A), BH(A), A.P.HSV_H, A.P.HSV_S, A.P.HSV_V, A.RowProgress);
}

void HSLApply(TPreviewsApply& A) {
    HSLvarBitmap(A.Bitmap, 0, 0, BW(A), BH(A), A.P.HSL_H, A.P.HSL_S, A.P.HSL_L, A.RowProgress);
}

void RGBApply(TPreviewsApply& A) {
    IntensityRGBAllBitmap(A.Bitmap, 0, 0, BW(A), BH(A), A.P.RGB_R, A.P.RGB_G, A.P.RGB_B, A.RowProgress);
}

void GammaItems(TfPreviews& D, std::vector<TRSFormItem>& I) {
    TRSFormItem e =
        Item(IK::fikEdit, "GAMMACORRECTION_Value", "edtGamma", At(148, 0, 50), 107, At(8, 0, 136));
    // The edit shows the value but does not store it; the bar beside it is the control that sets
    // the gamma.
    e.Stores = false;
    I.push_back(e);
    TRSFormItem b = Item(IK::fikTrackBar, "GAMMACORRECTION_Value", "trkGamma", At(204, 0, 300, 24));
    // The bar counts tenths: position 17 is gamma 1.7, and the range 1 to 100 covers 0.1 to 10.
    b.Scale = 10;
    b.Min = 1;
    b.Max = 100;
    b.PageSize = 10;
    b.OnChange = [&D] {
        TRSFormPage& p = K::Page(D, E::peGamma);
        p.Store("trkGamma");
        // Loading the field after the store puts the new value into the edit. The curve is redrawn
        // next, as it reads the gamma from the working parameters.
        p.Load("GAMMACORRECTION_Value");
        K::Sync(D, E::peGamma);
        D.DrawGammaCurve();
        K::Refresh(D);
    };
    I.push_back(b);
    I.push_back(Check("GAMMACORRECTION_Red", "chkGammaRed", At(148, 1, 80), 15));
    I.push_back(Check("GAMMACORRECTION_Green", "chkGammaGreen", At(236, 1, 80), 16));
    I.push_back(Check("GAMMACORRECTION_Blue", "chkGammaBlue", At(324, 1, 80), 17));
}
void GammaInit(TfPreviews& D) {
    // The bar holds tenths: a remembered gamma of 1.7 shows 17, and the value used is the bar's.
    TIPDialogParams& P = D.Working();
    // The clamp also lifts a remembered 0 to 0.1, and a value such as 1.73 becomes 1.7, so the
    // parameters agree with what the bar can show.
    P.GAMMACORRECTION_Value = std::clamp(RoundToInt32(P.GAMMACORRECTION_Value * 10), 1, 100) / 10.0;
    K::Page(D, E::peGamma).Load();
    D.DrawGammaCurve();
}
void GammaApply(TPreviewsApply& A) {
    // The set may stay empty when no box is checked; it is passed on as it is.
    TRSChannels ch;
    if (A.P.GAMMACORRECTION_Red)
        ch.Include(TRSChannel::rscRed);
    if (A.P.GAMMACORRECTION_Green)
        ch.Include(TRSChannel::rscGreen);
    if (A.P.GAMMACORRECTION_Blue)
        ch.Include(TRSChannel::rscBlue);
    A.Proc.GammaCorrect(A.P.GAMMACORRECTION_Value, ch);
}

void FFTItems(TfPreviews& D, std::vector<TRSFormItem>& I) {
    TRSFormItem g = Check("FFT_GrayScale", "CheckBox1", At(8, 2, 130), 41);
    g.OnChange = [&D] {
        // Colour or gray decides how the transform is built, so the click handler makes the whole
        // preview anew. An update from the snapshot would go on with the transform built for the
        // other setting.
        K::Page(D, E::peFFT).Store("CheckBox1");
        D.CheckBox1Click();
    };
    I.push_back(g);
    I.push_back(Label("GroupBox8", At(148, 0, 300, 16), 89, false));
}
void FFTInit(TfPreviews& D) {
    // The frequency view is a square of the transform's side for the reduced source; the
    // remembered region (the stored selection, else the rectangle) is selected on it.
    TIPDialogParams& P = D.Working();
    int32_t w = 0, h = 0, n = 0;
    // BuildFFTImage reduces the source with the same calculation, so the square prepared here
    // belongs to the transform that will be shown on it.
    TRSFtImage::CalcSuitableSourceSize(D.SourceWidth(), D.SourceHeight(), w, h);
    TRSFtImage::CalcFFTImageSize(w, h, n);
    TRastrumView& f = D.rsnFFT();
    TRSBitmap& b = *f.RSBitmap();
    // The remembered region refers to pixels of this bitmap, so the bitmap has to exist at its
    // final size before anything is selected. It is filled with black, 3 bytes per pixel, until
    // the transform is displayed.
    b.Allocate(n, n, TRSPixelFormat::rs24RGB);
    for (int32_t y = 0; y < n; ++y)
        std::memset(b.GetScanLine(y), 0, static_cast<size_t>(n) * 3);
    f.Update();
    f.Deselect();
    // The stored selection goes first because it can hold any shape, while the four numbers
    // describe a rectangle. A left of -1 is what SavePages writes for no region. The stream is
    // rewound before it is read.
    if (P.FFT_Selection().Size() > 0) {
        P.FFT_Selection().SetPosition(0);
        f.LoadSelectionFromStream(P.FFT_Selection(), TRSRSOptions::rsrsMoveToAdapt);
    } else if (P.FFT_Left() >= 0) {
        f.SetSelectionBase(TRSSelectionBase::rssbBitmap);
        f.Select(P.FFT_Left(), P.FFT_Top(), P.FFT_Right(), P.FFT_Bottom(), TRSSelOp::rsspReplace);
    }
    K::Page(D, E::peFFT).Load();
}
void FFTApply(TPreviewsApply& A) {
    K::FFTApplyTo(A.D, A.View, A.Preview);
    A.OwnLog = true;
    // The line names the rectangle around the selected frequencies. No selection and an empty mask
    // both print four zeros.
    TRSMask* m = A.D.rsnFFT().Selected() ? A.D.rsnFFT().SelectionMask() : nullptr;
    const bool boxed = m && !m->IsEmpty();
    A.Log = std::string("FFT ") + (A.P.FFT_GrayScale ? " GRAYSCALE " : " RGB ") + " (" +
            IntToStr(boxed ? m->X1() : 0) + "," + IntToStr(boxed ? m->Y1() : 0) + "," +
            IntToStr(boxed ? m->X2() : 0) + "," + IntToStr(boxed ? m->Y2() : 0) + ")";
}

// The user filter: nine values and the divisor, a preset list.
void FilterItems(TfPreviews& D, std::vector<TRSFormItem>& I) {
    I.push_back(Label("lblFilter", At(8, 0, 136), 18));
    // Nine boxes in reading order: k / 3 is the row and k % 3 the column, so k = 5 is the last box
    // of the middle row. The handler uses the same split to find the value in the filter.
    for (int k = 0; k < 9; ++k) {
        TRSFormItem s =
            Item(IK::fikSpinEdit, "", "edtFilter" + IntToStr(k), At(148 + (k % 3) * 70, k / 3, 64));
        s.Min = -100;
        s.Max = 100;
        s.OnChange = [&D, k] {
            if (!K::DoChange(D))
                return;
            TGraphFilter& f = D.Working().USERFILTER_Values;
            f.Values[k / 3][k % 3] = K::Own(D).Filter[static_cast<size_t>(k)]->Position;
            K::Refresh(D);
        };
        I.push_back(s);
    }
    TRSFormItem d = Item(IK::fikSpinEdit, "", "Edit20", At(148, 3, 64), 20, At(8, 3, 136));
    d.Min = -100;
    d.Max = 100;
    d.OnChange = [&D] {
        if (!K::DoChange(D))
            return;
        D.Working().USERFILTER_Values.Divisor = K::Own(D).Filter[9]->Position;
        K::Refresh(D);
    };
    I.push_back(d);
    TRSFormItem l = Item(IK::fikComboBox, "", "ListBox1", At(380, 1, 150), 19, At(380, 0, 150));
    for (int32_t k = 0; k < PresetFilterCount(); ++k)
        l.Items.push_back(GetPresetFilterName(k));
    l.OnChange = [&D] {
        const int32_t i = K::Own(D).FilterList->ItemIndex;
        if (i < 0 || i >= PresetFilterCount())
            return;
        D.Working().USERFILTER_Values = GetPresetFilter(i);
        // Ten controls are about to be written. With the flag on, each could report a change and
        // ask for a preview with a filter that is half old and half new; so it is off here and one
        // refresh follows at the end.
        const bool was = K::DoChange(D);
        K::DoChange(D) = false;
        for (int k = 0; k < 10; ++k) {
            TFormControl& c = *K::Own(D).Filter[static_cast<size_t>(k)];
            const TGraphFilter& f = D.Working().USERFILTER_Values;
            // The tenth control, index 9, is the divisor.
            c.Position = k < 9 ? f.Values[k / 3][k % 3] : f.Divisor;
            c.Text = IntToStr(c.Position);
        }
        K::DoChange(D) = was;
        K::Sync(D, E::peUserFilt);
        K::Refresh(D);
    };
    I.push_back(l);
}
void FilterInit(TfPreviews& D) {
    const TGraphFilter& f = D.Working().USERFILTER_Values;
    for (int k = 0; k < 10; ++k) {
        TFormControl& c = *K::Own(D).Filter[static_cast<size_t>(k)];
        c.Position = k < 9 ? f.Values[k / 3][k % 3] : f.Divisor;
        c.Text = IntToStr(c.Position);
    }
    K::Own(D).FilterList->ItemIndex = 0;
}
void FilterApply(TPreviewsApply& A) {
    ApplyGraphFilter24(A.Bitmap, A.P.USERFILTER_Values, 0, 0, BW(A), BH(A), A.KernelProgress);
    A.OwnLog = true;
    A.Log = "Filter " + GraphFilterToText(A.P.USERFILTER_Values);
}

void BumpItems(TfPreviews&, std::vector<TRSFormItem>& I) {
    I.push_back(Spin("BUMPMAP_Left", "Edit22", 0, 29, 0, 32767, 10));
    I.push_back(Spin("BUMPMAP_Top", "Edit23", 1, 30, 0, 32767, 10));
    I.push_back(Spin("BUMPMAP_Width", "Edit24", 2, 31, 0, 32767, 10));
    I.push_back(Spin("BUMPMAP_Height", "Edit25", 3, 32, 0, 32767, 10));
    I.push_back(Spin("BUMPMAP_Src", "Edit26", 4, 34, 0, 100, 10));
    I.push_back(Item(IK::fikColor, "BUMPMAP_Col", "HSVBox2", At(380, 0, 60), 33, At(300, 0, 76)));
}
void BumpInit(TfPreviews& D) {
    TIPDialogParams& P = D.Working();
    // Automatic placing takes the middle of the source and half of its longer side: 800 x 600
    // gives 400, 300 and a size of 400 by 400. The load that follows is needed because InitPage
    // filled the controls before these numbers were set.
    if (P.BUMPMAP_Auto) {
        P.BUMPMAP_Left = D.SourceWidth() / 2;
        P.BUMPMAP_Top = D.SourceHeight() / 2;
        P.BUMPMAP_Width = P.BUMPMAP_Height = std::max(D.SourceWidth(), D.SourceHeight()) / 2;
    }
    K::Page(D, E::peBumpMap).Load();
}
void BumpApply(TPreviewsApply& A) {
    const TIPDialogParams& P = A.P;
    int32_t x, y, w, h;
    // The parameters stay in source pixels; the scaled numbers exist for this one call, so a
    // preview does not alter what the final run will use.
    Place(A, P.BUMPMAP_Left, P.BUMPMAP_Top, P.BUMPMAP_Width, P.BUMPMAP_Height, x, y, w, h);
    BumpMapBitmap(A.Bitmap, x, y, 0, 0, BW(A), BH(A), P.BUMPMAP_Col, P.BUMPMAP_Src, h, w, A.KernelProgress);
}

void LensItems(TfPreviews& D, std::vector<TRSFormItem>& I) {
    I.push_back(Spin("LENS_Left", "Edit27", 0, 29, 0, 32767, 10));
    I.push_back(Spin("LENS_Top", "Edit28", 1, 30, 0, 32767, 10));
    I.push_back(Spin("LENS_Width", "Edit29", 2, 31, 0, 32767, 10));
    I.push_back(Spin("LENS_Height", "Edit30", 3, 32, 0, 32767, 10));
    TRSFormItem r = Item(IK::fikSpinEdit, "", "Edit31", At(148, 4, 80), 36, At(8, 4, 136));
    r.Min = 0;
    r.Max = 32767;
    r.OnChange = [&D] {
        if (!K::DoChange(D))
            return;
        // The spin box counts tenths above 1: position 15 stands for 2.5. The comparison below
        // avoids a preview when the stored number already agrees.
        const double ref = K::Own(D).LensReference->Position / 10.0 + 1;
        if (ref != D.Working().LENS_Ref) {
            D.Working().LENS_Ref = ref;
            K::Refresh(D);
        }
    };
    I.push_back(r);
}
void LensInit(TfPreviews& D) {
    TIPDialogParams& P = D.Working();
    // The same placing rule as on the bump map page, from the source's size.
    if (P.LENS_Auto) {
        P.LENS_Left = D.SourceWidth() / 2;
        P.LENS_Top = D.SourceHeight() / 2;
        P.LENS_Width = P.LENS_Height = std::max(D.SourceWidth(), D.SourceHeight()) / 2;
    }
    K::Page(D, E::peLens).Load();
    TFormControl& r = *K::Own(D).LensReference;
    // The reverse of the spin handler, 2.5 back to 15. Rounded rather than truncated because
    // tenths are not exact in binary and could fall just short of the whole number.
    r.Position = RoundToInt32((P.LENS_Ref - 1) * 10);
    r.Text = IntToStr(r.Position);
}
void LensApply(TPreviewsApply& A) {
    const TIPDialogParams& P = A.P;
    int32_t x, y, w, h;
    Place(A, P.LENS_Left, P.LENS_Top, P.LENS_Width, P.LENS_Height, x, y, w, h);
    LensBitmap(A.Bitmap, x, y, P.LENS_Ref, h, w, A.KernelProgress);
}

void MorphItems(TfPreviews&, std::vector<TRSFormItem>& I) {
    TRSFormItem l = Item(IK::fikComboBox, "MORPH_Filter", "ListBox2", At(148, 0, 130), 65, At(8, 0, 136));
    l.Items = MsgWords({74, 75, 76, 77});
    I.push_back(l);
    I.push_back(Spin("MORPH_WinSize", "Edit35", 1, 73, 1, 64));
}
void MorphApply(TPreviewsApply& A) {
    MorphologyFilter(A.Bitmap, 0, 0, BW(A), BH(A), A.P.MORPH_WinSize, A.P.MORPH_Filter, A.KernelProgress);
}

void WaveItems(TfPreviews&, std::vector<TRSFormItem>& I) {
    I.push_back(Spin("WAVE_Amplitude", "Edit32", 0, 67, 0, 32767));
    I.push_back(Spin("WAVE_WaveLength", "Edit33", 1, 68, 0, 32767));
    I.push_back(Spin("WAVE_Phase", "Edit34", 2, 69, 0, 359));
    I.push_back(Check("WAVE_Reflect", "chkReflective", At(8, 3, 160), 70));
}
void WaveApply(TPreviewsApply& A) {
    const TIPDialogParams& P = A.P;
    int32_t amp = P.WAVE_Amplitude, len = P.WAVE_WaveLength;
    if (A.Preview) {
        // Amplitude and wave length are distances in the source and shrink with the zoom, so the
        // excerpt shows the same waves as the final picture. The phase is an angle and stays.
        amp = static_cast<int32_t>(std::trunc(amp * A.Z));
        len = static_cast<int32_t>(std::trunc(len * A.Z));
    }
    WaveBitmap(A.Bitmap, amp, len, P.WAVE_Reflect, P.WAVE_Phase, A.KernelProgress);
}

// Rotate: the bar in hundredths of a degree, the angle always whole degrees.
void RotateBackground(TfPreviews& D) {
    TRSFormPage& p = K::Page(D, E::peRotate);
    double a = 0;
    // Reads the text in the edit, because this also runs before a newly typed angle has been
    // stored. Unreadable text counts as 0.
    if (!TryStrToFloat(Trim(K::Own(D).Rotate->Text), a))
        a = 0;
    // The choice of crop method has an effect on the crop after rotating alone, so the list is
    // live only with that box checked.
    p.ControlOf("ROTATE_CropAlgorithm", IK::fikComboBox).Enabled =
        p.ControlOf("ROTATE_AndCrop", IK::fikCheckBox).Checked;
    const bool alpha = D.Rastrum1().EnableAlphaChannel() && D.Rastrum1().RSBitmap() &&
                       D.Rastrum1().RSBitmap()->HasAlphaChannel();
    if (!alpha) {
        const bool show =
            PreviewsRotateShowsBackground(a, p.ControlOf("ROTATE_AndCrop", IK::fikCheckBox).Checked, false);
        D.btnRotateBackground().Control().Visible = show;
        K::Own(D).RotateBackgroundLabel->Visible = show;
        D.Host.Sync(D.btnRotateBackground().Control());
    }
}
void RotateItems(TfPreviews& D, std::vector<TRSFormItem>& I) {
    // The angle's edit and bar show the field; their changes set it themselves (the bar in
    // hundredths of a degree).
    TRSFormItem e = Item(IK::fikEdit, "ROTATE_Angle", "edtRotate", At(148, 0, 50), 78, At(8, 0, 136));
    e.Stores = false;
    e.OnChange = [&D] {
        RotateBackground(D);
        if (!K::DoChange(D))
            return;
        double a = 0;
        if (!TryStrToFloat(Trim(K::Own(D).Rotate->Text), a))
            a = 0;
        if (a == D.Working().ROTATE_Angle)
            return;
        TFormControl& bar = *K::Own(D).RotateBar;
        // The edit stores nothing itself but moves the bar and runs its handler, which rounds to
        // whole degrees. Typing 12.75 sets the bar to 1275 and ends as 13 in the parameters and in
        // the edit; 200 is clamped to the bar's 18000 and ends as 180.
        bar.Position = std::clamp(static_cast<int32_t>(std::trunc(a * 100)), bar.Min, bar.Max);
        bar.OnChange();
    };
    I.push_back(e);
    TRSFormItem b = Item(IK::fikTrackBar, "ROTATE_Angle", "trkRotate", At(204, 0, 300, 24));
    b.Stores = false;
    b.Scale = 100;
    b.Min = -18000;
    b.Max = 18000;
    b.LineSize = 100;
    b.PageSize = 1000;
    b.OnChange = [&D] {
        TFormControl& bar = *K::Own(D).RotateBar;
        // The comparison uses the exact bar position. When RotateInit or a typed number leaves bar
        // and angle in agreement, nothing is stored and no preview is asked for.
        if (K::DoChange(D) && D.Working().ROTATE_Angle != bar.Position / 100.0) {
            D.Working().ROTATE_Angle = PreviewsRotateDegrees(bar.Position);
            TFormControl& e = *K::Own(D).Rotate;
            e.Text = FloatToStr(D.Working().ROTATE_Angle);
            D.Host.Sync(e);
            K::Refresh(D);
        }
        // Last, because it reads the edit and the edit has just been given the new angle. It also
        // runs when nothing was stored, so that the visibility is right after each call.
        RotateBackground(D);
    };
    I.push_back(b);
    I.push_back(Check("ROTATE_AndCrop", "chkRotateAndCrop", At(8, 1, 130), 878));
    TRSFormItem c = Item(IK::fikComboBox, "ROTATE_CropAlgorithm", "cmbCropType", At(148, 1, 110));
    c.Items = MsgWords({879, 880});
    I.push_back(c);
    I.push_back(Label("lblFlip", At(8, 2, 136), 79));
    I.push_back(Check("FLIP_Horz", "chkFlipHorz", At(148, 2, 100), 80));
    I.push_back(Check("FLIP_Vert", "chkFlipVert", At(256, 2, 100), 81));
    I.push_back(Label("lblRotateBackground", At(8, 3, 136), 61));
}
void RotateInit(TfPreviews& D) {
    K::Own(D).Rotate->Text = FloatToStr(D.Working().ROTATE_Angle);
    TFormControl& bar = *K::Own(D).RotateBar;
    // The clamp uses the bar's own range, so a remembered angle beyond 180 degrees leaves the bar
    // at its end while the edit shows the angle as stored.
    bar.Position =
        std::clamp(static_cast<int32_t>(std::trunc(D.Working().ROTATE_Angle * 100)), bar.Min, bar.Max);
    D.btnRotateBackground().SetSelectedColor(D.Working().BackgroundColor);
    RotateBackground(D);
}
void RotateApply(TPreviewsApply& A) {
    const TIPDialogParams& P = A.P;
    // Flips come before the rotation, and the order matters: a mirrored picture turned by 30
    // degrees is not the same as a turned picture mirrored afterwards.
    if (P.FLIP_Horz)
        A.Proc.Flip(TFlipDir::fdHorizontal);
    if (P.FLIP_Vert)
        A.Proc.Flip(TFlipDir::fdVertical);
    // Angle 0 skips the rotation completely, so a page used for flipping alone does not resample
    // the picture.
    if (P.ROTATE_Angle != 0) {
        const TRSAntialiasMode aa =
            A.Preview ? TRSAntialiasMode::rsrFast : GetGlobalSettings()->DefaultRotateAntiAlias();
        if (P.ROTATE_AndCrop)
            A.Proc.RotateAndCrop(P.ROTATE_Angle, aa, 1.3, P.ROTATE_CropAlgorithm);
        else
            A.Proc.Rotate(P.ROTATE_Angle, aa, A.D.btnRotateBackground().SelectedColor());
    }
}

// Resize: four edits that follow each other; the percentages are the stored values.
void ResizeChange(TfPreviews& D, TPreviewsResizeEdit Changed) {
    // Writing the four edits below can report changes from each of them. The size flag stops those
    // calls, and the general flag stops calls while the page is being filled.
    if (K::UpdatingSize(D) || !K::DoChange(D))
        return;
    K::UpdatingSize(D) = true;
    TRSFormPage& p = K::Page(D, E::peResize);
    // The calculation takes the texts as they stand, so an unreadable number in the changed edit
    // can be put right there, and all four texts come back at once.
    TPreviewsResizeEdits e{K::Own(D).NewWidth->Text, K::Own(D).NewHeight->Text,
                           K::Own(D).NewWidthPercent->Text, K::Own(D).NewHeightPercent->Text};
    e = PreviewsResizeChange(e, Changed, D.SourceWidth(), D.SourceHeight(),
                             p.ControlOf("Resize_MaintainAR", IK::fikCheckBox).Checked);
    K::Own(D).NewWidth->Text = e.Width;
    K::Own(D).NewHeight->Text = e.Height;
    K::Own(D).NewWidthPercent->Text = e.WidthPercent;
    K::Own(D).NewHeightPercent->Text = e.HeightPercent;
    // Without a kept ratio the other side's percentage is whatever its own edit holds, which may
    // not be a number; 50 is then stored for it.
    D.Working().Resize_WidthPercent = IntText(e.WidthPercent, 50);
    D.Working().Resize_HeightPercent = IntText(e.HeightPercent, 50);
    K::Sync(D, E::peResize);
    K::UpdatingSize(D) = false;
    K::Refresh(D);
}
void ResizeItems(TfPreviews& D, std::vector<TRSFormItem>& I) {
    I.push_back(Label("lblCurrentSize", At(148, 0, 80), 228, false));
    I.push_back(Label("lblNewSize", At(232, 0, 80), 229, false));
    I.push_back(Label("lblNewScale", At(316, 0, 80), 230, false));
    I.push_back(Label("lblWidth", At(8, 1, 136), 31));
    I.push_back(Label("lblHeight", At(8, 2, 136), 32));
    for (const char* n : {"edtOldWidth", "edtOldHeight"}) {
        // Character 6 of the name tells the two apart: W in edtOldWidth for row 1, H in
        // edtOldHeight for row 2.
        TRSFormItem e = Item(IK::fikEdit, "", n, At(148, n[6] == 'W' ? 1 : 2, 80));
        // These two show the source's size and are disabled in ResizeInit, so their handler does
        // nothing.
        e.OnChange = [] {};
        I.push_back(e);
    }
    struct TR {
        const char* Name;
        TPreviewsResizeEdit Edit;
        int32_t X, Row;
    };
    const TR r[4] = {{"edtNewWidth", TPreviewsResizeEdit::Width, 232, 1},
                     {"edtNewHeight", TPreviewsResizeEdit::Height, 232, 2},
                     {"edtNewWidthPercent", TPreviewsResizeEdit::WidthPercent, 316, 1},
                     {"edtNewHeightPercent", TPreviewsResizeEdit::HeightPercent, 316, 2}};
    for (const TR& t : r) {
        TRSFormItem e = Item(IK::fikEdit, "", t.Name, At(t.X, t.Row, 80));
        const TPreviewsResizeEdit which = t.Edit;
        e.OnChange = [&D, which] { ResizeChange(D, which); };
        I.push_back(e);
    }
    TRSFormItem m = Check("Resize_MaintainAR", "chkMaintainAR", At(8, 3, 220), 231);
    m.OnChange = [&D] {
        K::Page(D, E::peResize).Store("chkMaintainAR");
        // Runs the rules as if the width had been typed. When the box has just been checked, the
        // height gives way and follows the width; when it has been cleared, the height stays.
        ResizeChange(D, TPreviewsResizeEdit::Width);
    };
    I.push_back(m);
    TRSFormItem q = Check("Resize_QualityFilter", "chkQualityFilter", At(8, 4, 220), 233);
    q.OnChange = [&D] {
        K::Page(D, E::peResize).Store("chkQualityFilter");
        // The sizes do not depend on this box. The width rule is run again because it ends in a
        // refresh, which shows the picture with the other filter.
        ResizeChange(D, TPreviewsResizeEdit::Width);
    };
    I.push_back(q);
}
void ResizeInit(TfPreviews& D) {
    const TIPDialogParams& P = D.Working();
    K::Own(D).OldWidth->Text = IntToStr(D.SourceWidth());
    K::Own(D).OldHeight->Text = IntToStr(D.SourceHeight());
    K::Own(D).OldWidth->Enabled = K::Own(D).OldHeight->Enabled = false;
    // The percentages are what is remembered, so the pixel sizes are worked out from them for the
    // source at hand: 25 percent of a width of 800 puts 200 into the edit.
    K::Own(D).NewWidthPercent->Text = IntToStr(P.Resize_WidthPercent);
    K::Own(D).NewHeightPercent->Text = IntToStr(P.Resize_HeightPercent);
    K::Own(D).NewWidth->Text = IntToStr(RoundToInt32(P.Resize_WidthPercent * D.SourceWidth() / 100.0));
    K::Own(D).NewHeight->Text = IntToStr(RoundToInt32(P.Resize_HeightPercent * D.SourceHeight() / 100.0));
}
void ResizeApply(TPreviewsApply& A) {
    // Taken from the edits, because the parameters hold whole percentages and would lose a size
    // typed in pixels: 333 of 1000 is stored as 33 percent.
    const int32_t w = IntText(K::Own(A.D).NewWidth->Text, -1);
    int32_t h = IntText(K::Own(A.D).NewHeight->Text, -1);
    if (!A.Preview && w == A.D.SourceWidth() && h == A.D.SourceHeight())
        return; // the same size: nothing at all
    // This has to follow the test for the same size, which compares the height as typed; with -1
    // in its place the two heights could not match. Resample then gets the width as the one given
    // side.
    if (A.P.Resize_MaintainAR)
        h = -1;
    TResampleFilter f = A.Preview ? GetGlobalSettings()->DefaultPreviewsZoomFilter()
                                  : GetGlobalSettings()->DefaultResampleFilter();
    // The box decides between filtering and none. If it is checked but the global setting names no
    // filter, Lanczos is used, so that the box still has an effect.
    if (!A.P.Resize_QualityFilter)
        f = TResampleFilter::rfNone;
    else if (f == TResampleFilter::rfNone)
        f = TResampleFilter::rfLanczos3;
    A.Proc.Resample(w, h, f, false);
}

// Crop: four margins; negative ones add borders of the background colour.
// The crop margins' fields, left, top, right, bottom.
constexpr const char* kCropFields[4] = {"Crop_Left", "Crop_Top", "Crop_Right", "Crop_Bottom"};

void CropControlChange(TfPreviews& D, bool FromSource) {
    // The colour button and the selection can lead here too; on other pages the crop edits do not
    // count.
    if (D.ActivePage() != PreviewPageOf(E::peCrop))
        return;
    TRSFormPage& p = K::Page(D, E::peCrop);
    TFormControl* margins[4];
    for (int k = 0; k < 4; ++k)
        margins[k] = &p.ControlOf(kCropFields[k], IK::fikEdit);
    int32_t m[4];
    // One unreadable margin sets all four texts to 0. The function ends there, before the
    // selection or the parameters are touched.
    for (int k = 0; k < 4; ++k)
        if (!StrictInt(margins[k]->Text, m[k])) {
            for (TFormControl* c : margins)
                c->Text = "0";
            K::Sync(D, E::peCrop);
            return;
        }
    // Only a negative margin adds a border, so the colour and its label are shown just for that
    // case.
    const bool negative = m[0] < 0 || m[1] < 0 || m[2] < 0 || m[3] < 0;
    D.btnCropBackground().Control().Visible = negative;
    K::Own(D).CropBackgroundLabel->Visible = negative;
    D.Host.Sync(D.btnCropBackground().Control());
    // When the margins came from a rectangle drawn on the source, selecting it again would be
    // circular. Otherwise the typed margins are shown as a selection, with fDoSelecting set so
    // that the view's report of it is ignored.
    if (!FromSource) {
        if (auto box = PreviewsCropBox(D.SourceWidth(), D.SourceHeight(), m[0], m[1], m[2], m[3])) {
            K::DoSelecting(D) = true;
            D.Rastrum1().SetSelectionBase(TRSSelectionBase::rssbBitmap);
            // The box's corners are inclusive and Select gets one past them: for width 100 and
            // margins 10 and 20 the box runs from 10 to 79, and 80 is passed. OnSelectionChange
            // reads 79 back and finds the right margin 20 again.
            D.Rastrum1().Select(box->X1, box->Y1, box->X2 + 1, box->Y2 + 1, TRSSelOp::rsspReplace);
            K::DoSelecting(D) = false;
        }
    }
    TIPDialogParams& P = D.Working();
    // Comparing with the stored margins keeps calls that merely redraw the selection, such as the
    // one from SetupSourceMouse, from asking for another preview.
    if (K::DoChange(D) &&
        (m[0] != P.Crop_Left || m[1] != P.Crop_Top || m[2] != P.Crop_Right || m[3] != P.Crop_Bottom)) {
        P.Crop_Left = m[0], P.Crop_Top = m[1], P.Crop_Right = m[2], P.Crop_Bottom = m[3];
        K::Refresh(D);
    }
    K::Sync(D, E::peCrop);
}
void CropItems(TfPreviews& D, std::vector<TRSFormItem>& I) {
    struct TC {
        const char* Field;
        const char* Name;
        int Word;
    };
    const TC c[4] = {{"Crop_Left", "edtCropLeft", 29},
                     {"Crop_Top", "edtCropTop", 30},
                     {"Crop_Right", "edtCropRight", 99},
                     {"Crop_Bottom", "edtCropBottom", 100}};
    for (int k = 0; k < 4; ++k) {
        // Edits, not spin boxes: a margin may be typed as any text (which resets all four).
        TRSFormItem s = Item(IK::fikEdit, c[k].Field, c[k].Name, At(148, k, 80), c[k].Word, At(8, k, 136));
        // The four margins are accepted or refused together, so the change handler stores them and
        // not each edit for itself.
        s.Stores = false;
        s.OnChange = [&D] { CropControlChange(D, false); };
        I.push_back(s);
    }
    I.push_back(Label("lblCropBackground", At(8, 4, 136), 61));
}
void CropInit(TfPreviews& D) {
    // The rotate page starts its button from the same parameter; there is one background colour
    // for both pages.
    D.btnCropBackground().SetSelectedColor(D.Working().BackgroundColor);
}
void CropApply(TPreviewsApply& A) {
    const TIPDialogParams& P = A.P;
    const auto box = PreviewsCropBox(BW(A), BH(A), P.Crop_Left, P.Crop_Top, P.Crop_Right, P.Crop_Bottom);
    if (!box)
        return; // margins that leave nothing: refused
    const TColor saved = A.Proc.Background();
    // The background belongs to the processing component and outlives this call. The old colour is
    // therefore put back on the normal way out and also when cropping throws, before the exception
    // goes on.
    A.Proc.SetBackground(A.D.btnCropBackground().SelectedColor());
    try {
        // Cut first, then add borders: the box is given in coordinates of the uncropped bitmap,
        // which the borders would shift. With margins -5, 0, 20, 0 the crop removes 20 columns at
        // the right and the second step adds 5 at the left.
        A.Proc.Crop(box->X1, box->Y1, box->X2, box->Y2);
        if (box->AddLeft || box->AddTop || box->AddRight || box->AddBottom)
            A.Proc.ImageResize(box->AddLeft, box->AddTop, box->AddRight, box->AddBottom, 255);
    } catch (...) {
        A.Proc.SetBackground(saved);
        throw;
    }
    A.Proc.SetBackground(saved);
}

void SharpenItems(TfPreviews& D, std::vector<TRSFormItem>& I) {
    PairItems<E::peSharpen>(D, I);
    I.push_back(Spin("SHARPEN_Size", "Edit37", 1, 73, 1, 64));
}
void SharpenApply(TPreviewsApply& A) {
    SharpenBitmap(A.Bitmap, 0, 0, BW(A), BH(A), A.P.SHARPEN_Size, A.P.SHARPEN_Sharpen, A.KernelProgress);
}

void SmoothingApply(TPreviewsApply& A) {
    A.Proc.SymmetricNearestNeighbour(A.P.Smooth_Radius);
}

void PixelizeItems(TfPreviews&, std::vector<TRSFormItem>& I) {
    TRSFormItem s = Spin("Pixelize_BlockSize", "edtBlockSize", 0, 393, 1, 50);
    // The spin box shows hundredths: 5 stands for a stored 0.05.
    s.Scale = 100;
    I.push_back(s);
}
void PixelizeApply(TPreviewsApply& A) {
    A.Proc.Pixelize(A.P.Pixelize_BlockSize);
}

// Soft shadow: the offset controls live only for the four corner positions.
void SoftShadowChange(TfPreviews& D, bool FromList) {
    TRSFormPage& p = K::Page(D, E::peSoftShadow);
    TFormControl& list = *K::Own(D).ShadowPosition;
    // Entries 4 and 5, the centre and the inner shadow, have no direction, so an offset would mean
    // nothing. A disabled list disables the offset too.
    const bool offsets = list.Enabled && list.ItemIndex != 4 && list.ItemIndex != 5;
    p.ControlOf("Shadow_Offset", IK::fikSpinEdit).Enabled = offsets;
    p.LabelOf("Shadow_Offset").Enabled = offsets;
    if (K::DoChange(D)) {
        TIPDialogParams& P = D.Working();
        const int32_t radius = p.ControlOf("Shadow_Radius", IK::fikSpinEdit).Position;
        // The centre is stored as offset 0, which is how SoftShadowInit recognises it at the next
        // opening. The number in the disabled spin box is left alone and is there again when a
        // corner is chosen.
        const int32_t offset =
            list.ItemIndex == 4 ? 0 : p.ControlOf("Shadow_Offset", IK::fikSpinEdit).Position;
        // A change from the list is stored without comparing, because the position itself is not
        // part of the comparison and two corners can share the same radius and offset.
        if (FromList || radius != P.Shadow_Radius || offset != P.Shadow_Offset) {
            P.Shadow_Radius = radius;
            P.Shadow_Offset = offset;
            P.Shadow_Position = list.ItemIndex;
            K::Refresh(D);
        }
    }
    K::Sync(D, E::peSoftShadow);
}
void SoftShadowItems(TfPreviews& D, std::vector<TRSFormItem>& I) {
    TRSFormItem r = Spin("Shadow_Radius", "edtShadowRadius", 0, 237, 1, 100);
    r.Stores = false;
    r.OnChange = [&D] { SoftShadowChange(D, false); };
    I.push_back(r);
    TRSFormItem o = Spin("Shadow_Offset", "edtShadowOffset", 1, 238, -30, 30);
    o.Stores = false;
    o.OnChange = [&D] { SoftShadowChange(D, false); };
    I.push_back(o);
    I.push_back(Item(IK::fikColor, "Shadow_Color", "btnShadowColor", At(148, 2, 60), 33, At(8, 2, 136)));
    // The position's list shows the field; the page's start and the changes set the field
    // themselves (no offset: the centre).
    TRSFormItem l =
        Item(IK::fikComboBox, "Shadow_Position", "cmbShadowPosition", At(148, 3, 130), 101, At(8, 3, 136));
    l.Items = MsgWords({114, 116, 120, 122, 239, 240});
    l.Stores = false;
    l.OnChange = [&D] { SoftShadowChange(D, true); };
    I.push_back(l);
}
void SoftShadowInit(TfPreviews& D) {
    TIPDialogParams& P = D.Working();
    TRSFormPage& p = K::Page(D, E::peSoftShadow);
    p.Load();
    // A stored offset other than 0 belongs to a listed position, and a negative position falls
    // back to 3. Offset 0 is shown as the centre, with 3 waiting in the spin box so that choosing
    // a corner gives a visible shift.
    if (P.Shadow_Offset != 0) {
        if (P.Shadow_Position < 0)
            P.Shadow_Position = 3;
        K::Own(D).ShadowPosition->ItemIndex = std::clamp(P.Shadow_Position, 0, 5);
    } else {
        p.ControlOf("Shadow_Offset", IK::fikSpinEdit).Position = 3;
        K::Own(D).ShadowPosition->ItemIndex = 4;
    }
    const bool alpha = D.Rastrum1().EnableAlphaChannel();
    // These three are enabled by the alpha channel alone. The offset is left to SoftShadowChange
    // below, which looks at whether the list is enabled and so must run after this loop.
    for (const auto& [field, kind] :
         {std::pair{"Shadow_Radius", IK::fikSpinEdit}, std::pair{"Shadow_Color", IK::fikColor},
          std::pair{"Shadow_Position", IK::fikComboBox}})
        p.ControlOf(field, kind).Enabled = alpha;
    SoftShadowChange(D, false);
}
void SoftShadowApply(TPreviewsApply& A) {
    // Without an alpha channel nothing is drawn; PreviewsLogLine tests the same flag and writes no
    // line.
    if (!A.View.EnableAlphaChannel())
        return;
    const TIPDialogParams& P = A.P;
    const int32_t p = K::Own(A.D).ShadowPosition->ItemIndex;
    const int32_t o = P.Shadow_Offset;
    int32_t ox = 0, oy = 0;
    // The four corners are sign pairs of the offset: 0 gives (-o, -o), 1 gives (o, -o), 2 gives
    // (-o, o) and 3 gives (o, o). With offset 3, position 1 shifts by 3 and -3. The centre leaves
    // both at 0, and a negative offset mirrors the corner.
    if (p == 0 || p == 2)
        ox = -o;
    else if (p == 1 || p == 3)
        ox = o;
    if (p == 0 || p == 1)
        oy = -o;
    else if (p == 2 || p == 3)
        oy = o;
    if (p == 5)
        A.Proc.AddInnerShadow(P.Shadow_Radius, 0, 0, P.Shadow_Color);
    else
        A.Proc.AddSoftShadow(P.Shadow_Radius, ox, oy, true, P.Shadow_Color, 100, 128);
}

// The rows, in page index order.
const std::array<TPageRow, kPreviewPageCount> kRows = {{
    {E::peColorCurve, ColorCurveItems, ColorCurveInit, ColorCurveApply, false},
    {E::peEqualize, EqualizeItems, EqualizeInit, EqualizeApply, false},
    {E::peLevels, LevelsItems, LevelsInit, LevelsApply, false},
    {E::peAutoEnhance, AutoEnhanceItems, AutoEnhanceInit, AutoEnhanceApply, false},
    {E::peContrast, PairItems<E::peContrast>, nullptr, ContrastApply, false},
    {E::peHSV, HSVItems, nullptr, HSVApply, false},
    {E::peHSL, PairItems<E::peHSL>, nullptr, HSLApply, false},
    {E::peRGB, PairItems<E::peRGB>, nullptr, RGBApply, false},
    {E::peGamma, GammaItems, GammaInit, GammaApply, false},
    {E::peFFT, FFTItems, FFTInit, FFTApply, true},
    {E::peUserFilt, FilterItems, FilterInit, FilterApply, false},
    {E::peBumpMap, BumpItems, BumpInit, BumpApply, true},
    {E::peLens, LensItems, LensInit, LensApply, true},
    {E::peMorph, MorphItems, nullptr, MorphApply, false},
    {E::peWave, WaveItems, nullptr, WaveApply, true},
    {E::peRotate, RotateItems, RotateInit, RotateApply, true},
    {E::peResize, ResizeItems, ResizeInit, ResizeApply, true},
    {E::peCrop, CropItems, CropInit, CropApply, true},
    {E::peSharpen, SharpenItems, nullptr, SharpenApply, false},
    {E::peSmoothing, PairItems<E::peSmoothing>, nullptr, SmoothingApply, false},
    {E::pePixelize, PixelizeItems, nullptr, PixelizeApply, false},
    {E::peSoftShadow, SoftShadowItems, SoftShadowInit, SoftShadowApply, true},
}};

} // namespace

// ---- the dialog ----

TfPreviews::TfPreviews()
    : fPreviewsFrame(clBtnFace), fRotateBackground(std::make_unique<TRSColorButton>()),
      fCropBackground(std::make_unique<TRSColorButton>()), fCurve(std::make_unique<TRSColorCurve>()),
      fHSVBase(std::make_unique<THSVBox>()), fHSVNew(std::make_unique<THSVBox>()),
      fHstEqualize(std::make_unique<THistogramBox>()), fHstLevels(std::make_unique<THistogramBox>()),
      fGradient(std::make_unique<TRSGradientBar>()), fRulEqualize(std::make_unique<TRulerBox>()),
      fRulThreshold(std::make_unique<TRulerBox>()), fRulLevelsIn(std::make_unique<TRulerBox>()),
      fRulLevelsOut(std::make_unique<TRulerBox>()), fTimer(std::make_unique<TTimer>()),
      fResizeTimer(std::make_unique<TTimer>()), fFont(std::make_unique<TFont>()) {
    // The number of rows is checked while compiling, their order when a dialog is created. A row
    // inserted in one table alone therefore stops the dialog at once, instead of showing one page
    // and applying another page's effect.
    static_assert(kRows.size() == kPreviewPageCount);
    for (size_t i = 0; i < kRows.size(); ++i)
        if (PreviewPages()[i].Effect != kRows[i].Effect)
            throw ERSException(SEffectsPageRowsOutOfOrder());
    fPreviewsFrame.Source->SetMouseInteractGeneral(
        TRSMouseInteract{TRSMouseInteractItems::miZoom, TRSMouseInteractItems::miScroll});
    // Zooming or scrolling the source changes the excerpt, so the preview is made from the source
    // again.
    fPreviewsFrame.Source->OnViewChange = [this](TObject*, int32_t) { Rastrum1ViewChange(); };
    fPreviewsFrame.Source->OnSelectionChange = [this](TObject*) {
        // Two kinds of report are ignored: selections that CropControlChange makes itself, and
        // selections on pages where they are not a crop rectangle.
        if (fDoSelecting || fActivePage != PreviewPageOf(E::peCrop))
            return;
        // The user drew the crop rectangle: the margins follow it.
        TRSFormPage& p = Page(fActivePage);
        const bool was = fDoChange;
        // All four texts are written before anything reacts. Reacting to each would run the crop
        // rules on a mixture of old and new margins. One call follows at the end, told that the
        // source view is where the change came from.
        fDoChange = false;
        p.ControlOf("Crop_Left", IK::fikEdit).Text = IntToStr(fPreviewsFrame.Source->SelX1());
        p.ControlOf("Crop_Top", IK::fikEdit).Text = IntToStr(fPreviewsFrame.Source->SelY1());
        p.ControlOf("Crop_Right", IK::fikEdit).Text =
            IntToStr(SourceWidth() - fPreviewsFrame.Source->SelX2() - 1);
        p.ControlOf("Crop_Bottom", IK::fikEdit).Text =
            IntToStr(SourceHeight() - fPreviewsFrame.Source->SelY2() - 1);
        fDoChange = was;
        CropControlChange(*this, true);
    };
    {
        TRastrumProc& p = ProcOf(*fPreviewsFrame.Result);
        p.SetAutoUndo(false);
        p.SetUndoLocation(TRSLocation::rsMemory);
        p.SetUndoLimit(1);
    }
    fPreviewsFrame.Result->OnMouseDown = [this](TObject*, TMouseButton B, TShiftState, int32_t X, int32_t Y) {
        Rastrum2MouseUp(B, X, Y);
    };
    // Press and release share one handler, so on the pages that take a point the light or lens is
    // set at the press and again where the button is let go.
    fPreviewsFrame.Result->OnMouseUp = fPreviewsFrame.Result->OnMouseDown;
    // The FFT page's frequency view: the user selects the frequencies to clear on it.
    fRsnFFT = NewPreviewsView(clBtnFace, 0);
    fRsnFFT->SetMouseInteractGeneral(TRSMouseInteract{TRSMouseInteractItems::miSelect});
    fRsnFFT->SetSelectionBase(TRSSelectionBase::rssbBitmap);
    ProcOf(*fRsnFFT).SetAutoUndo(false);
    // The histograms show the result preview.
    for (THistogramBox* h : {fHstEqualize.get(), fHstLevels.get()}) {
        h->SetLabels({});
        h->SetHistogramStyle(THistogramStyle::hsFilledLines);
        h->SetScale(GetGlobalSettings()->DefaultPreviewHistogramScale());
        h->SetAttachedRastrumProc(&ProcOf(*fPreviewsFrame.Result));
    }
    fHstLevels->SetCompBar(false);
    ProcOf(*fPreviewsFrame.Source).SetAutoUndo(false);
    fTimer->SetEnabled(false);
    fTimer->SetInterval(static_cast<int32_t>(TPreviewsDebounce::kDelayMs));
    fTimer->OnTimer = [this](TObject*) { tmrUpdatePreviewTimer(); };
    fResizeTimer->SetEnabled(false);
    fResizeTimer->SetInterval(static_cast<int32_t>(kResizeEndMs));
    fResizeTimer->OnTimer = [this](TObject*) { ResizeEndTimer(); };
    PrimaryButtonDown = [] { return PrimaryMouseButtonDown(); };
    fFont->SetName("DejaVu Sans");
    fFont->SetSize(8);
    Host.Font = fFont.get();
    Host.ClientWidth = kPreviewsDesignClientWidth;
    Host.ClientHeight = kPreviewsDesignClientHeight;
    Host.MinClientWidth = 548 - 16;
    Host.MinClientHeight = 454 - 38;
    Host.Caption = "Preview";
    // A steady clock does not jump when the system time is changed, which the waiting times of
    // both timers depend on. The members are callable objects, and Now answers 0 if the clock is
    // empty.
    Clock = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };

    AddFrame(Label1, "Label1", FK::fckLabel);
    AddFrame(Label2, "Label2", FK::fckLabel);
    AddFrame(rsnSource, "Rastrum1", FK::fckWinControl);
    AddFrame(rsnResult, "Rastrum2", FK::fckWinControl);
    AddFrame(ResultToSourceButton, "ResultToSourceButton", FK::fckButton).Caption = "<<";
    ResultToSourceButton.OnClick = [this] { ResultToSourceButtonClick(); };
    AddFrame(OkButton, "OkButton", FK::fckButton).Default = true;
    OkButton.OnClick = [this] { OkButtonClick(); };
    // Closes by its result alone, without a handler: the working parameters are not committed, and
    // ShowPreviewsDialog assigns nothing back to the region.
    AddFrame(CancelButton, "CancelButton", FK::fckButton).ModalResult = TModalResult::mrCancel;
    SetDialogButtonGlyphs({{&OkButton, TFormGlyph::fgOK}, {&CancelButton, TFormGlyph::fgCancel}});
    AddFrame(PreviewButton, "PreviewButton", FK::fckButton).OnClick = [this] { PreviewButtonClick(); };
    AddFrame(ResetButton, "ResetButton", FK::fckButton).OnClick = [this] { ResetButtonClick(); };
    AddFrame(chkLockPreview, "chkLockPreview", FK::fckCheckBox).OnChange = [this] { chkLockPreviewClick(); };
    for (int i = 0; i < kPreviewPageCount; ++i)
        Host.Tabs.push_back(
            TFormTab{PreviewPages()[static_cast<size_t>(i)].TabSheet, PreviewTabCaption(i), true});
    // The contrast page is active first whatever page opens, because its initialisation takes the
    // source's mean colours; FormActivate moves on from it.
    Host.ActiveTab = kContrastPage;
    Host.OnShow = [this] { FormActivate(); };
    Host.OnTabChange = [this](int32_t) {
        fActivePage = Host.ActiveTab;
        PageControl1Change();
    };
    Host.OnResize = [this](int32_t W, int32_t H, bool) { FormResize(W, H); };
    // The background picture of the global dialog style.
    Host.OnPaintBackground = [](TCanvas& C, int32_t W, int32_t H) { PaintDialogBackground(C, W, H); };
    // Gives the controls their places before the first show. No source is set at this point, so no
    // preview is started.
    FormResize(Host.ClientWidth, Host.ClientHeight);
}

TfPreviews::~TfPreviews() = default;

TFormControl& TfPreviews::AddFrame(TFormControl& C, const char* Name, TFormControlKind Kind) {
    return fPreviewsFrame.Add(Host, C, Name, Kind);
}

TRastrumProc& TfPreviews::ProcOf(TRastrumView& View) {
    // A cast to a reference throws std::bad_cast when the view's processor is of another type, so
    // callers need no test for null.
    return dynamic_cast<TRastrumProc&>(View.Proc());
}

int64_t TfPreviews::Now() const {
    return Clock ? Clock() : 0;
}

TIPDialogParams& TfPreviews::Working() {
    if (!fSession)
        throw ERSException(SEffectsDialogNoParameters());
    return fSession->Working();
}

void TfPreviews::SetParams(TIPDialogParams& Params, std::vector<std::string>& OpList) {
    // The session must be renewed before the pages are built, since each page is bound to the
    // working copy inside it. The parameters and the list are kept by reference, so both must
    // outlive their use by the dialog; creating the record empties the list.
    fSession = std::make_unique<TPreviewsParamsSession>(Params);
    fRecord = std::make_unique<TPreviewsRecord>(OpList);
    fPages.clear();
    BuildPages();
}

void TfPreviews::SetSource(TRSBitmap& Source) {
    fSource = &Source;
    fPreviewsFrame.Source->RSBitmap()->Assign(&Source);
    fPreviewsFrame.Source->Update();
    // Two things are derived from the source and renewed when next needed: the histogram in the
    // curve editor and the reduced copies used by PreviewLevel.
    fCurveSourceStale = true;
    fLevelsStale = true;
}

int32_t TfPreviews::SourceWidth() const {
    return fPreviewsFrame.Source->RSBitmap() ? fPreviewsFrame.Source->RSBitmap()->Width() : 0;
}
int32_t TfPreviews::SourceHeight() const {
    return fPreviewsFrame.Source->RSBitmap() ? fPreviewsFrame.Source->RSBitmap()->Height() : 0;
}

void TfPreviews::BuildPages() {
    for (int i = 0; i < kPreviewPageCount; ++i) {
        std::vector<TRSFormItem> items;
        kRows[static_cast<size_t>(i)].Items(*this, items);
        auto page = std::make_unique<TRSFormPage>(Host, PreviewPages()[static_cast<size_t>(i)].TabSheet,
                                                  TRSFieldRecord(fSession->Working()), std::move(items));
        // A stored change leads to a preview unless the dialog is filling the controls itself or
        // the value stayed the same.
        page->OnChange = [this](const TRSFormItem&, bool Changed) {
            if (fDoChange && Changed)
                Refresh();
        };
        fPages.push_back(std::move(page));
    }
    // The controls of no field, each bound once.
    const struct {
        E Effect;
        const char* Name;
        TFormControl* TOwnFilled::*Member;
    } own[] = {{E::peAutoEnhance, "cmbAutoEnhance", &TOwnFilled::AutoEnhanceMode},
               {E::peRotate, "lblRotateBackground", &TOwnFilled::RotateBackgroundLabel},
               {E::peResize, "edtNewWidth", &TOwnFilled::NewWidth},
               {E::peResize, "edtNewHeight", &TOwnFilled::NewHeight},
               {E::peResize, "edtNewWidthPercent", &TOwnFilled::NewWidthPercent},
               {E::peResize, "edtNewHeightPercent", &TOwnFilled::NewHeightPercent},
               {E::peResize, "edtOldWidth", &TOwnFilled::OldWidth},
               {E::peResize, "edtOldHeight", &TOwnFilled::OldHeight},
               {E::peCrop, "lblCropBackground", &TOwnFilled::CropBackgroundLabel}};
    const auto bind = [this](E Effect, const std::string& Name) {
        // A control that cannot be found stops the build with its name. Otherwise a misspelt name
        // would leave a null pointer that fails much later, when the page is first used.
        TFormControl* c = Page(PreviewPageOf(Effect)).Find(Name);
        if (!c)
            throw ERSException(SNoControl(Name));
        return c;
    };
    for (const auto& o : own)
        fOwn.*o.Member = bind(o.Effect, o.Name);
    // The angle and the shadow's position: the controls of their fields.
    fOwn.Rotate = &Page(PreviewPageOf(E::peRotate)).ControlOf("ROTATE_Angle", IK::fikEdit);
    fOwn.RotateBar = &Page(PreviewPageOf(E::peRotate)).ControlOf("ROTATE_Angle", IK::fikTrackBar);
    fOwn.ShadowPosition = &Page(PreviewPageOf(E::peSoftShadow)).ControlOf("Shadow_Position", IK::fikComboBox);
    fOwn.HistogramScales = {bind(E::peEqualize, "cmbEScale"), bind(E::peLevels, "cmbLScale")};
    fOwn.LensReference = bind(E::peLens, "Edit31");
    fOwn.FilterList = bind(E::peUserFilt, "ListBox1");
    // Entries 0 to 8 are the filter's values and 9 is the divisor, the order the filter page's
    // loops rely on.
    for (int k = 0; k < 10; ++k)
        fOwn.Filter[static_cast<size_t>(k)] =
            bind(E::peUserFilt, k < 9 ? "edtFilter" + IntToStr(k) : "Edit20");
    const char* grips[4] = {"rulEqualize0", "rulEqualize1", "rulThreshold0", "rulThreshold1"};
    for (int k = 0; k < 4; ++k)
        fOwn.EqualizeGrips[static_cast<size_t>(k)] = bind(E::peEqualize, grips[k]);
    // The colour buttons and the curve editor the dialog keeps as members.
    auto place = [this](TFormControl& C, int Page, const char* Name, TRect Bounds) {
        C.Name = Name;
        C.Parent = PreviewPages()[static_cast<size_t>(Page)].TabSheet;
        C.Bounds = Bounds;
        // Controls that are members of the dialog outlive a second SetParams and may already be in
        // the host's list, so a pointer is added just once.
        if (std::find(Host.Controls.begin(), Host.Controls.end(), &C) == Host.Controls.end())
            Host.Controls.push_back(&C);
    };
    place(fRotateBackground->Control(), PreviewPageOf(E::peRotate), "btnRotateBackground", At(148, 3, 60));
    fRotateBackground->Control().Visible = false;
    fRotateBackground->OnChange = [this](TObject*) { Refresh(); };
    place(fCropBackground->Control(), PreviewPageOf(E::peCrop), "btnCropBackground", At(148, 4, 60));
    fCropBackground->Control().Visible = false;
    fCropBackground->OnChange = [this](TObject*) { CropControlChange(*this, false); };
    fCurve->SetBounds(TRect{120, 8, 120 + 256, 8 + 160});
    // The 0 is the page index of the colour curve. It is written as a plain number here, at the
    // two reset buttons and where the preview asks for the curve, so that page has to stay first.
    place(fCurve->Control(), 0, "RSColorCurve1", TRect{120, 8, 120 + 256, 8 + 160});
    fCurve->OnChange = [this](TObject*) { Refresh(); };
    const int hsv = PreviewPageOf(E::peHSV);
    const TRect baseAt{148, 80, 148 + 120, 80 + 90}, newAt{380, 80, 380 + 120, 80 + 90};
    fHSVBase->SetBounds(baseAt);
    place(fHSVBase->Control(), hsv, "HSVBox3", baseAt);
    fHSVNew->SetBounds(newAt);
    place(fHSVNew->Control(), hsv, "HSVBox1", newAt);
    // Both boxes lead to the same handler, because the adjustment is the difference between them
    // and either one may have moved.
    fHSVBase->OnChange = [this](TObject*) { HSVBox3Change(); };
    fHSVNew->OnChange = fHSVBase->OnChange;
    // The histograms with their rulers: the equalisation grips above, the threshold grips
    // with a scale below; the input grips below the levels histogram, the output grips below.
    const TRect histAt{370, 24, 370 + 212, 24 + 96};
    fHstEqualize->SetBounds(histAt);
    place(fHstEqualize->Control(), PreviewPageOf(E::peEqualize), "hstEqualize", histAt);
    fHstLevels->SetBounds(TRect{370, 8, 370 + 212, 8 + 96});
    place(fHstLevels->Control(), PreviewPageOf(E::peLevels), "hstLevels", TRect{370, 8, 370 + 212, 8 + 96});
    // The output levels over a bar of the grey they stand for.
    fGradient->SetBeginColor(clWhite);
    fGradient->SetEndColor(clBlack);
    fGradient->SetDirection(TRSGradientDir::gdHorizontal);
    fGradient->SetMouseInteract({});
    fGradient->SetBounds(TRect{370, 128, 582, 140});
    place(fGradient->Control(), PreviewPageOf(E::peLevels), "RSGradientBar1", TRect{370, 128, 582, 140});
    struct TRulerPlace {
        TRulerBox* Box;
        int Page;
        const char* Name;
        TRect At;
        int32_t Grips;
        bool Scale;
        TGripsDir Dir;
    };
    const TRulerPlace rulers[] = {
        {fRulEqualize.get(), PreviewPageOf(E::peEqualize), "rulEqualize", TRect{370, 4, 582, 24}, 2, false,
         TGripsDir::gdDown},
        {fRulThreshold.get(), PreviewPageOf(E::peEqualize), "rulThreshold", TRect{370, 120, 582, 160}, 2,
         true, TGripsDir::gdUp},
        {fRulLevelsIn.get(), PreviewPageOf(E::peLevels), "rulLevelsIn", TRect{370, 104, 582, 124}, 3, false,
         TGripsDir::gdUp},
        {fRulLevelsOut.get(), PreviewPageOf(E::peLevels), "rulLevelsOut", TRect{370, 140, 582, 160}, 2, false,
         TGripsDir::gdUp},
    };
    for (const TRulerPlace& r : rulers) {
        TRulerBox& b = *r.Box;
        // Updates are held back until the ruler is set up completely. The number of grips has to
        // be set before their limits, which are given grip by grip.
        b.LockUpdate();
        b.SetBackground(clWhite);
        b.SetRuler(r.Scale);
        b.SetGripsDir(r.Dir);
        b.SetViewMin(0);
        b.SetViewMax(255);
        b.SetFitInView(true);
        b.SetFrequency(16);
        b.SetLabelFreq(32);
        b.SetLabelPrecision(0);
        b.SetGripsCount(r.Grips);
        for (int32_t g = 0; g < r.Grips; ++g) {
            b.SetGripsMin(g, 0);
            b.SetGripsMax(g, 255);
        }
        b.UnlockUpdate();
        // The ruler is captured by reference; it is owned by the dialog, not by the local table,
        // so it is still there when a grip moves.
        b.Engine().OnRulerGripPosChange = [this, &b](TObject*, TRulerDir, int32_t Grip, double Pos) {
            RulerGripMoved(b, Grip, Pos);
        };
        auto c = std::make_unique<TFormControl>();
        c->Kind = FK::fckWinControl;
        c->WinControl = &b;
        place(*c, r.Page, r.Name, r.At);
        b.SetBounds(r.At.Left, r.At.Top, r.At.Width(), r.At.Height());
        // Moving the owning pointer does not move the control itself, so the address given to the
        // host by place stays valid for as long as the dialog keeps the owner.
        fOwnControls.push_back(std::move(c));
    }
    {
        const TRect fftAt{148, 24, 148 + 150, 24 + 150};
        auto c = std::make_unique<TFormControl>();
        c->Kind = FK::fckWinControl;
        c->WinControl = fRsnFFT.get();
        place(*c, PreviewPageOf(E::peFFT), "rsnFFT", fftAt);
        fOwnControls.push_back(std::move(c));
    }
    // Buttons of the pages.
    auto button = [this, &place](int Page, const char* Name, int WordIndex, TRect Bounds,
                                 std::function<void()> Click) {
        auto c = std::make_unique<TFormControl>();
        c->Kind = FK::fckButton;
        // A word index of -1 leaves the caption empty, and the caller puts an arrow there
        // afterwards.
        c->Caption = WordIndex >= 0 ? MsgWord(WordIndex) : std::string();
        c->OnClick = std::move(Click);
        place(*c, Page, Name, Bounds);
        fOwnControls.push_back(std::move(c));
        return fOwnControls.back().get();
    };
    const int filters = PreviewPageOf(E::peUserFilt);
    button(filters, "Button4", 21, At(380, 3, 72, 25), [this] { Button4Click(); });
    button(filters, "Button5", 22, At(458, 3, 72, 25), [this] { Button5Click(); });
    // The auto-enhance gamma's up-down: two buttons stepping the decimal edit by 0.01.
    const int enhance = PreviewPageOf(E::peAutoEnhance);
    fOwn.GammaSteps[0] = button(enhance, "updAutoEnhance3GammaUp", -1, TRect{230, 32, 252, 43},
                                [this] { updAutoEnhance3GammaClick(true); });
    fOwn.GammaSteps[0]->Caption = "\u25B2";
    fOwn.GammaSteps[1] = button(enhance, "updAutoEnhance3GammaDown", -1, TRect{230, 43, 252, 54},
                                [this] { updAutoEnhance3GammaClick(false); });
    fOwn.GammaSteps[1]->Caption = "\u25BC";
    button(0, "btnResetCurve", 91, At(8, 3, 100, 25),
           [this] { fCurve->ResetChannelCurve(fCurve->Channel()); });
    button(0, "btnResetAllCurves", 225, At(8, 4, 100, 25), [this] { fCurve->ResetAllCurves(); });
    // The gamma page's curve of the bar's gamma, with its axis labels.
    {
        const int gamma = PreviewPageOf(E::peGamma);
        const TRect curveAt{148, 60, 148 + 361, 60 + 90};
        auto c = std::make_unique<TFormControl>();
        c->Kind = FK::fckPaintBox;
        c->OnPaint = [this](TCanvas& C, int32_t W, int32_t H) { PaintGammaCurve(C, W, H); };
        place(*c, gamma, "RastrumView2", curveAt);
        // A plain pointer for later redraws, taken before ownership moves to the list; the control
        // itself stays where it is.
        fGammaCurve = c.get();
        fOwnControls.push_back(std::move(c));
        for (const auto& [name, text, at] : {std::tuple{"lblGamma0", "0", TRect{132, 136, 146, 150}},
                                             std::tuple{"lblGamma255", "255", TRect{486, 152, 512, 166}}}) {
            auto l = std::make_unique<TFormControl>();
            l->Kind = FK::fckLabel;
            l->Caption = text;
            place(*l, gamma, name, at);
            fOwnControls.push_back(std::move(l));
        }
    }
    const int fft = PreviewPageOf(E::peFFT);
    {
        // The transform's progress under the frequency view, shown only while one runs.
        auto c = std::make_unique<TFormControl>();
        c->Kind = FK::fckProgressBar;
        // Hidden until a transform reports progress, and hidden again by FFTProgressDone.
        c->Visible = false;
        place(*c, fft, "pbrFFT", TRect{148, 164, 148 + 150, 164 + 10});
        fFFTProgress = c.get();
        fOwnControls.push_back(std::move(c));
    }
    button(fft, "Clear", 90, At(8, 0, 100, 25), [this] { ClearClick(); });
    button(fft, "Button7", 91, At(8, 1, 100, 25), [this] { Button7Click(); });
}

TFormControl& TfPreviews::Control(const std::string& Name) {
    // The host's own list is searched before the pages, so of two controls with the same name the
    // one listed there is found. A name found nowhere throws.
    for (TFormControl* c : Host.Controls)
        if (c->Name == Name)
            return *c;
    for (const auto& p : fPages)
        if (TFormControl* c = p->Find(Name))
            return *c;
    throw ERSException(SNoControl(Name));
}

const TRSBitmap* TfPreviews::PreviewSnapshot() const {
    return fSnapshot.get();
}

// The user filter's file: the bytes 1, 3, 3 and the 40-byte record; a file without that
// header leaves the filter as it is.
void TfPreviews::Button4Click() {
    std::string name;
    if (!PromptForFileName(name, "Filter (*.flt)|*.flt|All Files|*.*", "flt", MsgWord(93), FiltersInitialDir,
                           false))
        return;
    LoadFilterFile(name);
}

void TfPreviews::LoadFilterFile(const std::string& FileName) {
    // The load writes straight into the working parameters. When it answers false, the controls
    // and the preview are left as they are.
    if (!LoadGraphFilter(FileName, Working().USERFILTER_Values))
        return;
    const bool was = fDoChange;
    fDoChange = false;
    FilterInit(*this);
    // FilterInit selects the first preset, so this has to come after it: values read from a file
    // belong to no entry in the list.
    fOwn.FilterList->ItemIndex = -1;
    fDoChange = was;
    K::Sync(*this, E::peUserFilt);
    Refresh();
}

void TfPreviews::Button5Click() {
    std::string name;
    if (!PromptForFileName(name, "Filter (*.flt)|*.flt", "flt", MsgWord(94), FiltersInitialDir, true))
        return;
    SaveGraphFilter(name, Working().USERFILTER_Values);
}

void TfPreviews::UpdateLanguage() {
    const bool was = fDoChange;
    fDoChange = false;
    // When one page is offered, FormActivate replaces this caption with the page's own at the
    // first show.
    Host.Caption = MsgWord(0);
    Label1.Caption = MsgWord(1) + ":";
    Label2.Caption = MsgWord(2) + ":";
    OkButton.Caption = MsgWord(3);
    CancelButton.Caption = MsgWord(4);
    PreviewButton.Caption = MsgWord(0);
    ResetButton.Caption = MsgWord(91);
    chkLockPreview.Caption = MsgWord(5);
    chkLockPreview.Hint = MsgWord(130);
    ResultToSourceButton.Hint = MsgWord(6);
    // The tabs were created in page order, so the index serves both.
    for (int i = 0; i < kPreviewPageCount; ++i)
        Host.Tabs[static_cast<size_t>(i)].Caption = PreviewTabCaption(i);
    for (const auto& p : fPages)
        p->UpdateLanguage();
    fDoChange = was;
}

TModalResult TfPreviews::ShowModal() {
    return Host.ShowModal();
}

void TfPreviews::SetFont(const std::string& Name, int32_t Size) {
    fFont->SetName(Name);
    fFont->SetSize(Size);
}

void TfPreviews::FormResize(int32_t W, int32_t H) {
    fClientWidth = W;
    fClientHeight = H;
    TPreviewsFixed f;
    f.SourceLeft = 12;
    f.SourceTop = 24;
    f.ButtonWidth = 75;
    f.ButtonHeight = 25;
    f.LockHeight = 17;
    const TPreviewsLayout l = PreviewsLayout(W, H, Scale, f);
    rsnSource.Bounds =
        TRect{f.SourceLeft, f.SourceTop, f.SourceLeft + l.ViewWidth, f.SourceTop + l.ViewHeight};
    rsnResult.Bounds =
        TRect{l.ResultLeft, f.SourceTop, l.ResultLeft + l.ViewWidth, f.SourceTop + l.ViewHeight};
    Label1.Bounds = TRect{f.SourceLeft, 6, f.SourceLeft + 200, 22};
    Label2.Bounds = TRect{l.ResultLabelLeft, 6, l.ResultLabelLeft + 200, 22};
    ResultToSourceButton.Bounds = TRect{l.CopyLeft, l.CopyTop, l.CopyLeft + 22, l.CopyTop + 22};
    OkButton.Bounds =
        TRect{l.ButtonsLeft, f.SourceTop, l.ButtonsLeft + f.ButtonWidth, f.SourceTop + f.ButtonHeight};
    CancelButton.Bounds = TRect{l.ButtonsLeft, f.SourceTop + 31, l.ButtonsLeft + f.ButtonWidth,
                                f.SourceTop + 31 + f.ButtonHeight};
    ResetButton.Bounds =
        TRect{l.ButtonsLeft, l.ResetTop, l.ButtonsLeft + f.ButtonWidth, l.ResetTop + f.ButtonHeight};
    PreviewButton.Bounds =
        TRect{l.ButtonsLeft, l.PreviewTop, l.ButtonsLeft + f.ButtonWidth, l.PreviewTop + f.ButtonHeight};
    chkLockPreview.Bounds = TRect{f.SourceLeft, l.LockTop, f.SourceLeft + 300, l.LockTop + f.LockHeight};
    Host.PageBounds = TRect{l.PagesLeft, l.PagesTop, l.PagesLeft + l.PagesWidth, l.PagesTop + l.PagesHeight};
    fPreviewsFrame.PlaceViews();
    // Before the first show there is no fitted view to renew, so only the places are set.
    if (fSource && fHaveActivated) {
        // While the user drags the window's edge the source is fitted once, at the end: the
        // end of a move or size is the first tick of the resize timer with the button up.
        fResized = true;
        if (!(PrimaryButtonDown && PrimaryButtonDown())) {
            FitSource();
        }
        // Each further resize moves this time on, so the end is recognised once the size has stood
        // still for the delay.
        fResizeEndAt = Now() + kResizeEndMs;
        fResizeTimer->SetEnabled(true);
    }
    if (Host.Showing())
        Host.SyncAll();
}

void TfPreviews::FitSource() {
    // A fit that moves the view makes the new preview through the view's change; one that
    // leaves it as it was needs it made here. Either way once.
    const int32_t before = fPreviewCount;
    fPreviewsFrame.Source->Fit(true, 0);
    if (fPreviewCount == before)
        MakePreviewImage();
}

void TfPreviews::ResizeEndTimer() {
    // A negative time means that no resize is waiting for its end.
    if (fResizeEndAt < 0 || Now() < fResizeEndAt)
        return;
    if (PrimaryButtonDown && PrimaryButtonDown())
        return; // still sizing: the timer runs on
    fResizeEndAt = -1;
    fResizeTimer->SetEnabled(false);
    if (fResized && fSource && fHaveActivated) {
        FitSource();
    }
    fResized = false;
}

// ---- opening and pages ----

void TfPreviews::FormActivate() {
    // The show event may come more than once; the setup below runs for the first one, so a later
    // show does not discard what the user has entered.
    if (fHaveActivated)
        return;
    // Set this early because the view's change handler tests it: the fit further down can then
    // already make a preview.
    fHaveActivated = true;
    fDoProgress = false;
    fDoChange = true;
    fActivePage = kContrastPage;
    // Prepares the contrast page, which is the active one until the tabs are known, so a preview
    // caused by the fit below finds its parameters loaded and the mean colours taken.
    InitPage(true);
    chkLockPreview.Checked = DefaultLockPreview;
    // The button is offered only while previews do not follow changes by themselves.
    PreviewButton.Enabled = PreviewButton.Visible = !chkLockPreview.Checked;
    ResetButton.Visible = ShowReset;
    const TPreviewTabs tabs = PreviewTabs(pe, InitialPage);
    fTabPages.clear();
    // One page: it shows without the row of tabs (hiding its tab too left the page empty).
    for (int i = 0; i < kPreviewPageCount; ++i)
        Host.Tabs[static_cast<size_t>(i)].Visible =
            tabs.Visible[static_cast<size_t>(i)] || (tabs.Tabless && i == tabs.StartPage);
    Host.TabBarVisible = !tabs.Tabless;
    if (tabs.Tabless)
        Host.Caption = tabs.Caption;
    const TRSRastrumGlobalSettings* g = GetGlobalSettings();
    for (TRastrumView* v : {fPreviewsFrame.Source.get(), fPreviewsFrame.Result.get()}) {
        v->SetChessboardStyle(12, TBrushStyle::bsSolid, clNone, clNone);
        v->SetBackground(g->PreviewImageBackgroundColor());
        v->SetBackgroundStyle(g->PreviewImageBackgroundStyle());
    }
    fPreviewsFrame.Source->Fit(true, 0);
    fActivePage = tabs.StartPage;
    Host.ActiveTab = tabs.StartPage;
    // Initialises the page that really opens and makes its preview, after the index has been set
    // in the dialog and the host.
    PageControl1Change();
    if (Host.Showing())
        Host.SyncAll();
}

void TfPreviews::SelectPage(int Page) {
    Host.ActiveTab = Page;
    fActivePage = Page;
    if (Host.Showing())
        Host.UserSelectTab(Page);
    PageControl1Change();
}

void TfPreviews::InitPage(bool ResetAll) {
    // Forgetting every page does not load them all. The active one is loaded now and the others
    // when they are visited, through PageControl1Change.
    if (ResetAll)
        fInitialised.fill(false);
    const bool was = fDoChange;
    // Loading writes many controls, and the handlers must not take that for input. The former
    // value is put back at the end, because this function is also called at times when the flag is
    // already off.
    fDoChange = false;
    // Only the active page; the contrast page (active when the window first shows, whatever
    // page it opens on) takes the source's mean colours too.
    const size_t page = static_cast<size_t>(fActivePage);
    if (!fInitialised[page]) {
        if (fActivePage == kContrastPage && fPreviewsFrame.Source->RSBitmap())
            AverageRGB(*fPreviewsFrame.Source->RSBitmap(), fMedR, fMedG, fMedB);
        // Load comes before the page's own initialisation, which may correct parameters and load
        // again, or set controls that are bound to no field.
        fPages[page]->Load();
        if (kRows[page].Init)
            kRows[page].Init(*this);
        fInitialised[page] = true;
    }
    fDoChange = was;
    if (Host.Showing())
        Host.SyncAll();
}

void TfPreviews::SavePages() {
    // Pages keep their values in the working parameters already; what the dialog holds
    // beyond them goes back now (rotate before crop: the crop page's colour is kept).
    TIPDialogParams& P = Working();
    // A page that was not initialised has controls in the state they were built with. Saving from
    // them would replace remembered values, such as the curve points, by blanks.
    const auto visited = [this](E Effect) {
        return fInitialised[static_cast<size_t>(PreviewPageOf(Effect))];
    };
    if (visited(E::peColorCurve)) {
        // No curve gives an empty text, which ColorCurveInit takes as nothing to read.
        P.ColorCurve_CurvePoints = fCurve->CurveSpecified() ? fCurve->WriteCurveToStr() : std::string();
        P.ColorCurve_Channel = static_cast<int32_t>(fCurve->Channel());
    }
    if (visited(E::peFFT)) {
        // The region: its rectangle, then the selection itself (the rectangle's writers
        // clear the stored selection, so it is written last).
        if (fRsnFFT->Selected()) {
            P.SetFFT_Left(fRsnFFT->SelX1());
            P.SetFFT_Top(fRsnFFT->SelY1());
            P.SetFFT_Right(fRsnFFT->SelX2());
            P.SetFFT_Bottom(fRsnFFT->SelY2());
            fRsnFFT->SaveSelectionToStream(P.FFT_Selection());
            fRsnFFT->Deselect();
        } else {
            // Negative numbers mark that no region is remembered; FFTInit tests the left one.
            P.SetFFT_Left(-1);
            P.SetFFT_Top(-1);
            P.SetFFT_Right(-1);
            P.SetFFT_Bottom(-1);
        }
    }
    if (visited(E::peRotate))
        P.BackgroundColor = fRotateBackground->SelectedColor();
    if (visited(E::peSoftShadow))
        P.Shadow_Position = fOwn.ShadowPosition->ItemIndex;
    if (visited(E::peCrop))
        P.BackgroundColor = fCropBackground->SelectedColor();
}

void TfPreviews::PageControl1Change() {
    // Brings an index outside the pages, such as -1, to a valid one before it is used for the
    // tables.
    fActivePage = std::clamp(Host.ActiveTab, 0, kPreviewPageCount - 1);
    InitPage(false);
    MakePreviewImage();
}

// ---- previews ----

void TfPreviews::Rastrum1ViewChange() {
    if (fHaveActivated)
        MakePreviewImage();
}

void TfPreviews::MakePreviewImage() {
    if (!fSession || !fPreviewsFrame.Source->RSBitmap())
        return;
    TScreenCursorScope hourglass(crHourGlass);
    TRSBitmap& src = *fPreviewsFrame.Source->RSBitmap();
    TRSBitmap& res = *fPreviewsFrame.Result->RSBitmap();
    // Holds the view still while its bitmap passes through unfinished states. The catch below lets
    // the code run on to the unlock when a standard exception is thrown.
    fPreviewsFrame.Result->LockPaint();
    try {
        int32_t xd = 0, yd = 0, dxd = 0, dyd = 0, xs = 0, ys = 0, dxs = 0, dys = 0;
        // Supplies which part of the source is visible. The result is made as large as the view's
        // extent, so effects are calculated for the pixels shown and not for the whole picture.
        fPreviewsFrame.Source->GetRenderRectangles(xd, yd, dxd, dyd, xs, ys, dxs, dys);
        int32_t w = fPreviewsFrame.Source->ExtentX(), h = fPreviewsFrame.Source->ExtentY();
        if (w <= 0 || h <= 0 || dxs <= 0 || dys <= 0) {
            // A view not laid out yet shows the whole image at its own size.
            w = src.Width(), h = src.Height();
            xs = ys = 0, dxs = w, dys = h;
        }
        res.Allocate(w, h, TRSPixelFormat::rs24RGB);
        // Changes the four numbers by reference to coordinates of the reduced copy it returns. It
        // therefore has to be a statement of its own, before the stretch that uses them.
        TRSBitmap& from = PreviewLevel(xs, ys, dxs, dys, w, h);
        from.StretchRectTo(&res, 0, 0, w, h, xs, ys, dxs, dys,
                           GetGlobalSettings()->DefaultPreviewsZoomFilter(), 255, 1.0);
        if (!src.HasAlphaChannel())
            res.RemoveAlphaChannel(false, clWhite);
        fPreviewsFrame.Result->Update();
        // The snapshot is taken before the effect. It is what UpdatePreview returns to, so that a
        // new setting is applied to the plain excerpt and not on top of the last effect.
        if (!fSnapshot)
            fSnapshot = std::make_unique<TRSBitmap>();
        fSnapshot->Assign(&res);
        // The transform must exist before the effect is applied: FFTApplyTo does nothing for a
        // preview without it.
        if (fActivePage == PreviewPageOf(E::peFFT))
            BuildFFTImage();
        ApplyEffect(*fPreviewsFrame.Result, true);
        ++fPreviewCount;
    } catch (const std::exception&) {
        // A preview that fails leaves the result as it is.
    }
    fPreviewsFrame.Result->UnlockPaint();
    fPreviewsFrame.Result->Update();
    UpdateHistograms();
    // The curve editor's histogram is the source's: taken again only when the source changed
    // (a copy of a large original at every preview would cost what the image's size asks).
    if (fActivePage == 0 && fCurveSourceStale) {
        fCurve->AssignSource(src);
        fCurveSourceStale = false;
    }
}

TRSBitmap& TfPreviews::PreviewLevel(int32_t& X, int32_t& Y, int32_t& DX, int32_t& DY, int32_t W, int32_t H) {
    TRSBitmap& src = *fPreviewsFrame.Source->RSBitmap();
    if (fLevelsStale) {
        // Levels made from an earlier source are thrown away on the first request after it
        // changed, not at the change itself, so several changes in a row cost nothing extra.
        fLevels.clear();
        fLevelsStale = false;
    }
    // The reduced copies are 24-bit bitmaps, so a source of another format is drawn directly.
    if (src.PixelFormat() != TRSPixelFormat::rs24RGB)
        return src;
    // A preview costs what the view's size asks, whatever the picture's size: it is drawn
    // from the smallest half, quarter... of the source whose shown part still holds the
    // preview's pixels each way, so the zoom filter reads at most four times the preview's.
    TRSBitmap* from = &src;
    // A whole picture of 4000 x 3000 for a preview of 500 x 375 passes through 2000 x 1500 and
    // 1000 x 750 to 500 x 375, and stops there because 500 is less than twice 500. Both directions
    // must allow the step, so neither is reduced below what the preview needs.
    for (size_t k = 0; DX >= 2 * W && DY >= 2 * H; ++k) {
        // A level is made when first asked for, from the one before it, and then kept, so later
        // previews at the same zoom only look it up. The levels are held by pointer, so adding one
        // does not move those already in use.
        if (k == fLevels.size()) {
            TRSBitmap& prev = k ? *fLevels[k - 1] : src;
            const int32_t hw = prev.Width() / 2, hh = prev.Height() / 2;
            // A side of 1 cannot be halved any more; the last level reached is used.
            if (hw < 1 || hh < 1)
                break;
            auto level = std::make_unique<TRSBitmap>();
            level->Allocate(hw, hh, TRSPixelFormat::rs24RGB);
            prev.StretchRectTo(level.get(), 0, 0, hw, hh, 0, 0, prev.Width(), prev.Height(),
                               TResampleFilter::rfTriangle, 255, 1.0);
            if (!src.HasAlphaChannel())
                level->RemoveAlphaChannel(false, clWhite);
            fLevels.push_back(std::move(level));
        }
        TRSBitmap& next = *fLevels[k];
        const auto scale = [](int32_t V, int32_t To, int32_t From) {
            // Multiplied in 64 bits, since a position times a width can exceed 32 bits in a large
            // picture. The division rounds down.
            return static_cast<int32_t>(static_cast<int64_t>(V) * To / From);
        };
        // The far edges are worked out before X and Y are replaced, and one pixel is added so that
        // rounding cuts nothing off. From 1000 to 500 pixels, X = 101 with DX = 300 gives x2 =
        // 201, then X = 50 and DX = 151. The limit keeps the edge inside the level.
        const int32_t x2 = std::min(next.Width(), scale(X + DX, next.Width(), from->Width()) + 1);
        const int32_t y2 = std::min(next.Height(), scale(Y + DY, next.Height(), from->Height()) + 1);
        X = scale(X, next.Width(), from->Width());
        Y = scale(Y, next.Height(), from->Height());
        DX = std::max(1, x2 - X);
        DY = std::max(1, y2 - Y);
        from = &next;
    }
    return *from;
}

void TfPreviews::UpdatePreview(bool Force) {
    // Whatever was waiting is dropped first: a forced update replaces it, and a new change starts
    // the waiting time afresh.
    fTimer->SetEnabled(false);
    fDebounce.Stop();
    if (!Force) {
        // With the box checked the preview follows after the delay. Unchecked, nothing is
        // scheduled and the picture waits for the Preview button.
        if (chkLockPreview.Checked) {
            fDebounce.Arm(Now());
            fTimer->SetEnabled(true);
        }
        return;
    }
    if (!fSnapshot)
        return;
    // Puts the plain excerpt back; applying the effect to the current result would add up with
    // each change, and a brightness of 10 set twice would act as 20.
    fPreviewsFrame.Result->RSBitmap()->Assign(fSnapshot.get());
    ApplyEffect(*fPreviewsFrame.Result, true);
    ++fPreviewCount;
    fPreviewsFrame.Result->Update();
    UpdateHistograms();
}

void TfPreviews::UpdateHistograms() {
    // The result's histogram, after every preview (the grips move what it shows).
    if (fActivePage == PreviewPageOf(E::peEqualize))
        fHstEqualize->Update();
    else if (fActivePage == PreviewPageOf(E::peLevels))
        fHstLevels->Update();
}

void TfPreviews::SetHistogramScale(THistogramScale Value) {
    // The setting is global, so it also decides the scale at the next opening, where the page
    // initialisers read it.
    GetGlobalSettings()->SetDefaultPreviewHistogramScale(Value);
    for (THistogramBox* h : {fHstEqualize.get(), fHstLevels.get()})
        h->SetScale(Value);
    for (TFormControl* c : fOwn.HistogramScales) {
        c->ItemIndex = static_cast<int32_t>(Value);
        if (Host.Showing())
            Host.Sync(*c);
    }
}

void TfPreviews::chkEqualClick() {
    const TIPDialogParams& P = Working();
    THistogramKind k;
    if (P.EQUALIZATION_Red)
        k.Include(THistogramKindItem::hkRed);
    if (P.EQUALIZATION_Green)
        k.Include(THistogramKindItem::hkGreen);
    if (P.EQUALIZATION_Blue)
        k.Include(THistogramKindItem::hkBlue);
    if (P.EQUALIZATION_Gray)
        k.Include(THistogramKindItem::hkGray);
    fHstEqualize->SetHistogramKind(k);
    fHstEqualize->Update();
}

void TfPreviews::SyncRulers() {
    if (!fSession)
        return;
    const TIPDialogParams& P = Working();
    // Setting a grip's position can be reported as a move. The flag makes RulerGripMoved ignore
    // such reports, which would otherwise write back to the controls just read.
    fSyncingRulers = true;
    const auto set = [](TRulerBox& R, std::initializer_list<std::pair<int32_t, TColor>> Grips) {
        R.LockUpdate();
        int32_t g = 0;
        for (const auto& [pos, color] : Grips) {
            R.SetGripsPos(g, pos);
            R.SetGripsColor(g++, color);
        }
        R.UnlockUpdate();
    };
    // The equalisation grips stand where their spin edits say (the red components when the
    // page opens; the values last moved to afterwards, whichever channels took them).
    const TColor grey = static_cast<TColor>(0x808080);
    const auto at = [this](int Grip) { return fOwn.EqualizeGrips[static_cast<size_t>(Grip)]->Position; };
    set(*fRulEqualize, {{at(0), grey}, {at(1), grey}});
    set(*fRulThreshold, {{at(2), grey}, {at(3), grey}});
    for (int32_t g = 0; g < 2; ++g)
        fRulThreshold->SetGripsKind(g, TGripKind::gkArrow2);
    set(*fRulLevelsIn, {{P.Levels_Shadow, clWhite},
                        {P.Levels_MidTone, static_cast<TColor>(0xC0C0C0)},
                        {P.Levels_Highlight, static_cast<TColor>(0x4E4E4E)}});
    set(*fRulLevelsOut,
        {{P.Levels_OutShadow, clWhite}, {P.Levels_OutHighlight, static_cast<TColor>(0x4E4E4E)}});
    fSyncingRulers = false;
}

void TfPreviews::RulerGripMoved(TRulerBox& Ruler, int32_t Grip, double Pos) {
    // Moves made by the program are ignored; what passes is a grip dragged by the user.
    if (fSyncingRulers || !fDoChange)
        return;
    const int32_t t = std::clamp(static_cast<int32_t>(std::trunc(Pos)), 0, 255);
    if (&Ruler == fRulEqualize.get() || &Ruler == fRulThreshold.get()) {
        // The spin edit of the grip takes the position; the grips then keep their order.
        const bool threshold = &Ruler == fRulThreshold.get();
        // The ruler and the grip together give the index: the second grip of the threshold ruler
        // is 2 + 1 = 3. EqualizeGrip then reads the position from this control, so it has to be
        // written first.
        TFormControl& c = *fOwn.EqualizeGrips[static_cast<size_t>((threshold ? 2 : 0) + (Grip ? 1 : 0))];
        c.Position = t;
        c.Text = IntToStr(t);
        EqualizeGrip(*this, threshold, Grip);
        return;
    }
    // Levels: the grips' values into the edits (the middle grip rounded, the others
    // truncated), then the levels rules with the moved grip.
    const bool input = &Ruler == fRulLevelsIn.get();
    // The first index is 1 for the input ruler. The empty name fills up the shorter row and is not
    // reached, as the output ruler has two grips.
    const char* fields[2][3] = {{"Levels_OutShadow", "Levels_OutHighlight", ""},
                                {"Levels_Shadow", "Levels_MidTone", "Levels_Highlight"}};
    TRSFormPage& levels = Page(PreviewPageOf(E::peLevels));
    const int32_t grips = input ? 3 : 2;
    const bool was = fDoChange;
    fDoChange = false;
    // All grips go into the edits, because LevelsChange reads the whole group from them. The flag
    // is put back before that call, since LevelsChange returns at once while it is off.
    for (int32_t g = 0; g < grips; ++g) {
        const double v = Ruler.GetGripsPos(g);
        const int32_t value = input && g == 1 ? RoundToInt32(v) : static_cast<int32_t>(std::trunc(v));
        levels.ControlOf(fields[input ? 1 : 0][g], IK::fikEdit).Text = IntToStr(std::clamp(value, 0, 255));
    }
    fDoChange = was;
    LevelsChange(*this, input, Grip);
}

void TfPreviews::HSVBox3Change() {
    if (!fDoChange)
        return;
    TRSFormPage& p = Page(PreviewPageOf(E::peHSV));
    // New colour minus base colour: a base hue of 30 and a new hue of 75 set the hue adjustment to
    // 45. Each difference is clamped to the range of its bar.
    const int32_t d[3] = {fHSVNew->Hue() - fHSVBase->Hue(), fHSVNew->Sat() - fHSVBase->Sat(),
                          fHSVNew->Val() - fHSVBase->Val()};
    const char* fields[3] = {"HSV_H", "HSV_S", "HSV_V"};
    bool changed = false;
    for (int k = 0; k < 3; ++k) {
        TFormControl& b = p.ControlOf(fields[k], IK::fikTrackBar);
        b.Position = std::clamp(d[k], b.Min, b.Max);
        // Store stands before the || so that it runs for all three bars; the other way round, the
        // first change would keep the remaining ones from being stored.
        changed = p.Store(b.Name) || changed;
    }
    const bool was = fDoChange;
    fDoChange = false;
    p.Load();
    fDoChange = was;
    K::Sync(*this, E::peHSV);
    if (changed)
        Refresh();
}

void TfPreviews::Rastrum2MouseUp(TMouseButton Button, int32_t X, int32_t Y) {
    if (!fSession)
        return;
    if (fActivePage == PreviewPageOf(E::peHSV)) {
        // The base colour: the result's pixel under the mouse.
        TRSBitmap* b = fPreviewsFrame.Result->RSBitmap();
        if (Button != TMouseButton::mbLeft || !b || b->PixelFormat() != TRSPixelFormat::rs24RGB)
            return;
        // A click may fall beside the picture, so the converted position is checked before the row
        // is read. The format test above ensures that the row consists of three-byte pixels.
        const int32_t bx = fPreviewsFrame.Result->XScr2Bmp(X), by = fPreviewsFrame.Result->YScr2Bmp(Y);
        if (bx < 0 || by < 0 || bx >= b->Width() || by >= b->Height())
            return;
        const TRGB c = static_cast<const TRGB*>(b->GetScanLine(by))[bx];
        int32_t h = 0, sat = 0, v = 0;
        RGBToHSV(h, sat, v, c);
        fHSVBase->SetHue(h);
        fHSVBase->SetSat(sat);
        fHSVBase->SetVal(v);
        return;
    }
    const bool bump = fActivePage == PreviewPageOf(E::peBumpMap);
    if (!bump && fActivePage != PreviewPageOf(E::peLens))
        return;
    // The light (lens centre) goes where the result view was clicked, in source pixels: the
    // result shows the source's visible part at the source view's place and zoom, so the
    // source view's own mapping converts the point (its scroll position is in screen
    // pixels, which a sum of bitmap pixels and the scroll position would mix).
    const int32_t left = fPreviewsFrame.Source->ExtentXScr2Bmp(X);
    const int32_t top = fPreviewsFrame.Source->ExtentYScr2Bmp(Y);
    TIPDialogParams& P = Working();
    (bump ? P.BUMPMAP_Left : P.LENS_Left) = left;
    (bump ? P.BUMPMAP_Top : P.LENS_Top) = top;
    TRSFormPage& p = Page(fActivePage);
    const bool was = fDoChange;
    fDoChange = false;
    // The controls are loaded with the flag off, so the two new numbers lead to the single refresh
    // at the end.
    p.Load(bump ? "BUMPMAP_Left" : "LENS_Left");
    p.Load(bump ? "BUMPMAP_Top" : "LENS_Top");
    fDoChange = was;
    if (Host.Showing())
        for (TFormControl* c : p.Controls())
            Host.Sync(*c);
    Refresh();
}

// ---- the FFT page ----

void TfPreviews::rspFFTProgress(int32_t Percent) {
    TFormControl& bar = *fFFTProgress;
    // The first report makes the bar visible. Whoever runs a transform has to call FFTProgressDone
    // afterwards, or the bar stays on the page.
    bar.Position = std::clamp(Percent, 0, 100);
    bar.Visible = true;
    if (Host.Showing())
        Host.Sync(bar);
}

void TfPreviews::FFTProgressDone() {
    TFormControl& bar = *fFFTProgress;
    bar.Position = 0;
    bar.Visible = false;
    if (Host.Showing())
        Host.Sync(bar);
}

void TfPreviews::BuildFFTImage() {
    // The transform of the source reduced to a third (at least 128 on the longer side).
    if (!fFTImage) {
        fFTImage = std::make_unique<TRSFtImage>();
        fFTImage->OnProgress = [this](TObject*, int32_t Percent) { rspFFTProgress(Percent); };
    }
    TRSBitmap& src = *fPreviewsFrame.Source->RSBitmap();
    int32_t w = 0, h = 0;
    TRSFtImage::CalcSuitableSourceSize(src.Width(), src.Height(), w, h);
    TRSBitmap reduced;
    // Works on a bitmap of its own, because Resample changes what it is given and the source must
    // keep its size.
    reduced.Assign(&src);
    {
        // The block ends the processor's life before the transform is built from the bitmap it
        // worked on.
        auto proc = TRastrumProc::CreateFromBitmap(&reduced);
        proc->SetAutoUndo(false);
        proc->Resample(w, h, GetGlobalSettings()->DefaultResampleFilter(), false);
    }
    fFTImage->BuildFT(reduced,
                      Working().FFT_GrayScale ? TRSFtImageType::rsitGrayscale : TRSFtImageType::rsitRGB);
    FFTProgressDone();
}

void TfPreviews::FFTApplyTo(TRastrumView& View, bool Preview) {
    TRSMask* sel = fRsnFFT->Selected() ? fRsnFFT->SelectionMask() : nullptr;
    // A selection without any pixel is treated as none, so nothing is cleared.
    if (sel && sel->IsEmpty())
        sel = nullptr;
    if (!Preview) {
        // The whole source: its own transform, the region scaled to that transform's side.
        TRSFtImage ft;
        ft.OnProgress = [this](TObject*, int32_t Percent) { rspFFTProgress(Percent); };
        ft.BuildFT(*View.RSBitmap(),
                   Working().FFT_GrayScale ? TRSFtImageType::rsitGrayscale : TRSFtImageType::rsitRGB);
        if (ft.Imagetype() == TRSFtImageType::rsitUnknown) {
            FFTProgressDone(); // too large to transform: the original stays
            return;
        }
        if (sel) {
            // The mask was drawn on the transform of the reduced source, while this one belongs to
            // the full picture and may have other sides. Resampling the mask makes it cover the
            // same share of the frequencies.
            std::unique_ptr<TRSMask> m = sel->CreateResampledMask(ft.ComplexWidth(), ft.ComplexHeight());
            m->SyncRect();
            ft.ClearZone(*m, 0, 0);
        }
        ProcOf(View).FTConvertFrom(ft);
        FFTProgressDone();
        return;
    }
    if (!fFTImage || fFTImage->Imagetype() == TRSFtImageType::rsitUnknown)
        return;
    // Each preview starts from the transform as built.
    TRSFtImage kept;
    // Clearing changes the transform in place. The copy is put back at the end, so a region
    // selected later starts from the full transform, and frequencies cleared in an earlier preview
    // return.
    kept.Assign(*fFTImage);
    if (sel) {
        // The view gets a new picture and is fitted again, so the user's region is saved before
        // and restored after.
        fRsnFFT->SaveSelection();
        fFTImage->ClearZone(*sel, 0, 0);
    }
    ProcOf(*fRsnFFT).FTDisplayFrom(*fFTImage);
    fRsnFFT->Fit(true, 0);
    if (sel)
        fRsnFFT->RestoreSelection(true, TRSRSOptions::rsrsMoveToAdapt);
    // The result picture is made from the cleared transform, so this must happen before the copy
    // is put back.
    ProcOf(View).FTConvertFrom(*fFTImage);
    FFTProgressDone();
    fFTImage->Assign(kept);
}

void TfPreviews::PaintGammaCurve(TCanvas& Canvas, int32_t W, int32_t H) {
    Canvas.Brush().SetColor(static_cast<TColor>(0xEEEEEE));
    Canvas.FillRect(TRect{0, 0, W, H});
    Canvas.Pen().SetColor(clBlack);
    Canvas.Pen().SetWidth(1);
    const double g = fSession ? Working().GAMMACORRECTION_Value : 1.0;
    // The curve divides by gamma, so a value of 0 or less is drawn as 1, a straight line. The same
    // line is drawn while there are no parameters.
    const auto points = PreviewsGammaCurve(g > 0 ? g : 1.0, W, H);
    Canvas.Polyline(points.data(), static_cast<int32_t>(points.size()));
}

void TfPreviews::DrawGammaCurve() {
    // Carries no data along, because the paint handler reads the gamma from the working
    // parameters.
    if (Host.Showing() && fGammaCurve)
        Host.Sync(*fGammaCurve);
}

void TfPreviews::updAutoEnhance3GammaClick(bool Up) {
    TFormControl& e = Page(PreviewPageOf(E::peAutoEnhance)).ControlOf("AutoEnhance3_Gamma", IK::fikEdit);
    e.Text = PreviewsAutoEnhanceGammaStep(e.Text, Up);
    if (Host.Showing())
        Host.Sync(e);
    // The handler is run from here after the text has been set; AutoEnhanceChange then reads the
    // text, stores the gamma and asks for the preview.
    if (e.OnChange)
        e.OnChange();
}

void TfPreviews::ClearClick() {
    // The clearing itself is part of applying the page: the update runs FFTApplyTo, which clears
    // the selected region.
    if (fDoChange)
        UpdatePreview(true);
}

void TfPreviews::Button7Click() {
    fRsnFFT->Deselect();
    // With the selection gone, the preview is made from the source again, which builds the
    // transform anew and shows all frequencies.
    MakePreviewImage();
}

void TfPreviews::CheckBox1Click() {
    MakePreviewImage();
}

void TfPreviews::tmrUpdatePreviewTimer() {
    // A tick without a waiting request switches the timer off, so it does not go on running for
    // nothing.
    if (!fDebounce.Pending()) {
        fTimer->SetEnabled(false);
        return;
    }
    if (!fDebounce.Due(Now()))
        return; // a later change moved the time: the timer runs on
    UpdatePreview(true);
}

void TfPreviews::PreviewButtonClick() {
    UpdatePreview(true);
}

void TfPreviews::chkLockPreviewClick() {
    // Made at once in both directions, so the picture matches the current settings when the
    // automatic preview is switched on, and also when it is switched off.
    UpdatePreview(true);
    PreviewButton.Enabled = PreviewButton.Visible = !chkLockPreview.Checked;
    if (Host.Showing())
        Host.Sync(PreviewButton);
}

void TfPreviews::ApplyEffect(TRastrumView& View, bool Preview) {
    // Cleared first, so that leaving early does not keep the line of an earlier application for
    // the log.
    fCurrentOp.clear();
    TRSBitmap* bmp = View.RSBitmap();
    if (!bmp || !fSession)
        return;
    TRastrumProc& proc = ProcOf(View);
    // The component's operations work on the whole image: no selection of the view counts.
    const bool hadSelection = View.Selected();
    if (hadSelection)
        View.Deselect();
    TPreviewsApply a{*this, Working(), View, *bmp, proc, Preview, {}, {}, 1, 0, 0, {}, false};
    // Progress is passed on for the final run started by OK, which is where fDoProgress is set.
    // Previews and copies to the source run without it.
    if (fDoProgress && Progress && !Preview) {
        // The height is taken now and by value, so the percentage does not change should the
        // effect give the bitmap another size. 50 of 200 rows report 25, and a height of 0 reports
        // 0.
        a.RowProgress = [this, h = bmp->Height()](int32_t Rows) {
            Progress(h > 0 ? Rows * 100 / h : 0);
            return true;
        };
        a.KernelProgress = Kernel([this](int32_t Percent) {
            Progress(Percent);
            return true;
        });
    }
    // The view's zoom is a percentage: 50 gives 0.5. It is the source view's zoom even when the
    // result is worked on, because the excerpt was made with it.
    a.Z = fPreviewsFrame.Source->ZoomX() / 100.0;
    a.ViewX = fPreviewsFrame.Source->ViewX();
    a.ViewY = fPreviewsFrame.Source->ViewY();
    TPreviewsLogContext ctx;
    ctx.Final = !Preview;
    ctx.AlphaEnabled = View.EnableAlphaChannel();
    ctx.Width = bmp->Width();
    ctx.Height = bmp->Height();
    if (fActivePage == PreviewPageOf(E::peResize)) {
        // Reads the same edits with the same fallback as ResizeApply, so the line is left out
        // exactly when the final resize does nothing.
        ctx.ResizeToSameSize = IntText(fOwn.NewWidth->Text, -1) == SourceWidth() &&
                               IntText(fOwn.NewHeight->Text, -1) == SourceHeight();
    }
    if (fActivePage == 0 && Preview)
        ctx.CurveText = fCurve->WriteCurveToStr();
    // Made before the effect is applied: a crop or resize changes the bitmap's size, and the
    // checks on margins and size have to see the size before it.
    const std::string line = PreviewsLogLine(fActivePage, Working(), ctx);
    kRows[static_cast<size_t>(fActivePage)].Apply(a);
    fCurrentOp = a.OwnLog ? a.Log : line;
    View.Update();
    if (Preview) {
        // A resized result is shown at its true size, as fitting it to the view would hide the
        // difference. The other effects are fitted.
        if (fActivePage == PreviewPageOf(E::peResize))
            fPreviewsFrame.Result->SetZoom(100);
        else
            fPreviewsFrame.Result->Fit(true, 0);
    }
    // Also brings back the crop selection, which the deselection above may have removed from the
    // source view.
    SetupSourceMouse();
}

void TfPreviews::SetupSourceMouse() {
    TRSMouseInteract m = fPreviewsFrame.Source->MouseInteractGeneral();
    const bool crop = fActivePage == PreviewPageOf(E::peCrop);
    if (crop) {
        m.Include(TRSMouseInteractItems::miSelect);
    } else {
        m.Exclude(TRSMouseInteractItems::miZoom);
        m.Exclude(TRSMouseInteractItems::miScroll);
        if (fPreviewsFrame.Source->Selected())
            fPreviewsFrame.Source->Deselect();
    }
    // Pages whose source is fitted give up zooming by drag and by wheel; the others get both back,
    // even if an earlier page had switched them off.
    if (kRows[static_cast<size_t>(fActivePage)].FitsSource) {
        m.Exclude(TRSMouseInteractItems::miZoom);
        fPreviewsFrame.Source->MouseWheelParams().SetAction(TRSMouseWheelParamsAction::rsmwNone);
    } else {
        m.Include(TRSMouseInteractItems::miZoom);
        fPreviewsFrame.Source->MouseWheelParams().SetAction(TRSMouseWheelParamsAction::rsmwZoom);
    }
    fPreviewsFrame.Source->SetMouseInteractGeneral(m);
    // Draws the rectangle for the current margins. When they equal the stored ones,
    // CropControlChange asks for no preview, so this call from within an application does not
    // start another.
    if (crop)
        CropControlChange(*this, false);
}

// ---- applying ----

void TfPreviews::ResultToSourceButtonClick() {
    // The line of the latest application (normally the preview's) and the page's caption.
    fRecord->Applied(fActivePage, fCurrentOp);
    ApplyEffect(*fPreviewsFrame.Source, false);
    fPreviewsFrame.Source->Update();
    // The source picture itself has changed, so what was derived from it is out of date.
    fCurveSourceStale = true;
    fLevelsStale = true;
    if (fHaveActivated)
        fPreviewsFrame.Source->Fit(true, 0);
    // The page returns to the remembered values, so what was copied is not applied twice.
    fSession->Reset(false);
    // All pages are forgotten, so each shows the values from the opening again when visited. If
    // the contrast page is active, the mean colours are taken from the changed source as well.
    InitPage(true);
    MakePreviewImage();
}

void TfPreviews::OkButtonClick() {
    TScreenCursorScope hourglass(crHourGlass);
    // Set for this run alone and cleared on both ways out. If the effect throws, the dialog has
    // committed nothing and the exception goes on to the caller.
    fDoProgress = true;
    try {
        ApplyEffect(*fPreviewsFrame.Source, false);
    } catch (...) {
        fDoProgress = false;
        throw;
    }
    fDoProgress = false;
    fPreviewsFrame.Source->Update();
    // The order matters. SavePages removes the frequency selection, which the effect above still
    // needed, and it must come before Commit, which copies the working parameters to the
    // remembered ones.
    SavePages();
    fSession->Commit();
    DefaultLockPreview = chkLockPreview.Checked;
    // Unlike a copy to the source, this is recorded after the application, so the line is the one
    // of the final run; an empty line adds the caption alone.
    fRecord->Applied(fActivePage, fCurrentOp);
    if (Host.Showing())
        Host.Close(TModalResult::mrOk);
}

void TfPreviews::ResetButtonClick() {
    if (ResetAllTabs) {
        fSession->Reset(HardReset);
    } else {
        // Only the fields of the active page change. Its mark is cleared so that InitPage loads it
        // again, while other pages keep both values and controls.
        fSession->ResetFields(Page(fActivePage).Fields(), HardReset);
        fInitialised[static_cast<size_t>(fActivePage)] = false;
    }
    InitPage(ResetAllTabs);
    // Starts from the existing snapshot, since a reset does not touch the source.
    UpdatePreview(true);
}

// The processing component's DoPreviews through the window.
bool ShowPreviewsDialog(TRastrumProc& Proc, TProcPreviewsRequest& R) {
    TfPreviews d;
    TIPDialogParams& params = Proc.IPDialogParams();
    // The processor may be attached to nothing or to another kind of object; the result is then
    // null and the steps that copy from the view are passed over.
    auto* view = dynamic_cast<TRastrumView*>(Proc.AttachedRastrum());
    // The scale of the screen the dialog opens on: the attached view's, else the primary's.
    d.Scale = GetDPIScale(view ? static_cast<TControl*>(view) : &d.Rastrum1());
    for (TRastrumView* v : {&d.Rastrum1(), &d.Rastrum2()})
        v->SetBackground(Proc.Background());
    d.btnRotateBackground().SetSelectedColor(Proc.Background());
    d.btnCropBackground().SetSelectedColor(Proc.Background());
    if (view)
        for (TRastrumView* v : {&d.Rastrum1(), &d.Rastrum2()}) {
            v->SetEnableAlphaChannel(view->EnableAlphaChannel());
            v->MouseWheelParams().Assign(view->MouseWheelParams());
        }
    // The window's size: asked for, else remembered (in 96-DPI units), else as designed.
    const TPreviewsSide w =
        PreviewsOpeningSide(R.FormWidth, params.DialogWidth, kPreviewsDesignClientWidth, d.Scale);
    const TPreviewsSide h =
        PreviewsOpeningSide(R.FormHeight, params.DialogHeight, kPreviewsDesignClientHeight, d.Scale);
    d.Host.ClientWidth = w.Value;
    d.Host.ClientHeight = h.Value;
    // The border asked for, and the place: centred unless a corner is given.
    d.Host.Sizeable = R.IsResizeable;
    d.Host.Left = R.FormLeft;
    d.Host.Top = R.FormTop;
    const TPreviewsOptions o = PreviewsOptions(Proc.PreviewsParams());
    d.DefaultLockPreview = o.DefaultLockPreview;
    d.ShowReset = o.ShowReset;
    d.HardReset = o.HardReset;
    d.ResetAllTabs = o.ResetAllTabs;
    // The parameters are the processor's own, so a commit in the dialog writes to them directly.
    // This builds the pages and therefore comes before the captions are set and the dialog is
    // shown.
    d.SetParams(params, Proc.PreviewsLog());
    d.UpdateLanguage();
    if (Proc.PreviewFontEnabled)
        d.SetFont(Proc.PreviewFontName, Proc.PreviewFontSize);
    if (Proc.OnProgress)
        d.Progress = [&Proc](int32_t Percent) { Proc.OnProgress(&Proc, Percent); };
    d.FiltersInitialDir = Proc.FiltersInitialDir;
    // Needs a region; the reference is formed without a test, so the caller has to supply one.
    d.SetSource(*R.Region);
    d.pe = R.Effects;
    d.InitialPage = -1;
    // Both hooks run when the dialog is complete but not yet shown, so what they change on it is
    // in place at the first display.
    if (Proc.OnPreview)
        Proc.OnPreview(&Proc, d.Host);
    if (view && view->OnShowDialog)
        view->OnShowDialog(view, TRSDlgType::rsfProcPreview, d.Host);
    // The view paints nothing of its own while the dialog works on its picture.
    struct TPaintLock {
        TRSView* View;
        explicit TPaintLock(TRSView* V) : View(V) {
            if (View)
                View->LockPaint();
        }
        // Unlocking in the destructor pairs each lock with an unlock, also when the dialog ends in
        // an exception. Without an attached view nothing is locked.
        ~TPaintLock() {
            if (View)
                View->UnlockPaint();
        }
        TPaintLock(const TPaintLock&) = delete;
        TPaintLock& operator=(const TPaintLock&) = delete;
    } paintLock(dynamic_cast<TRSView*>(Proc.AttachedRastrum()));
    const bool ok = d.ShowModal() == TModalResult::mrOk;
    // Everything the caller sees of the picture changes here. After Cancel the region stays as it
    // was, even if results had been copied to the dialog's source view before.
    if (ok) {
        Proc.SetPreviewsParams(WithDefaultLockPreview(Proc.PreviewsParams(), d.DefaultLockPreview));
        R.UndoCaption = d.UndoCaption();
        R.Region->Assign(d.Rastrum1().RSBitmap());
    }
    // Kept after Cancel as well. It has to follow the dialog, because a commit copies all
    // parameters and would put the size from the opening back over the new one.
    params.DialogWidth = PreviewsRememberedSide(d.ClientWidth(), d.Scale);
    params.DialogHeight = PreviewsRememberedSide(d.ClientHeight(), d.Scale);
    return ok;
}

void RegisterPreviewsDialog() {
    // Hands the function to the processing code, which can then open the dialog through it without
    // depending on this window. It has to be called before the dialog is first requested.
    SetProcPreviewsDialog(ShowPreviewsDialog);
}

} // namespace rs
