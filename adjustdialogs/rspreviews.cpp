/*
 * Holds the decisions of the effects dialog that need no window: which pages exist and show, how
 * large it opens, where its parts lie and what each application writes to the log. A page index is
 * the thread through all of it, being the position of a row in the page table. Parameter editing
 * goes through a session that keeps two private copies of the remembered values, one to edit and
 * one to return to, and writes back on commit alone. The undo caption and the log grow by one
 * entry per recorded application.
 */
#include "rspreviews.h"

#include <initializer_list>

#include "classes.h"
#include "rsfieldrecord.h"
#include "rsipdialogparams.h"
#include "rsmath.h"
#include "rspreviewcontrols.h"
#include "rsutils_sys.h"
#include "sysutils.h"

namespace rs {

using W = TMsgLanguageWords;
using E = TPreviewEffect;
using P = TPRPreviewsParam;

TPreviewsOptions PreviewsOptions(TPRPreviewsParams Params) {
    TPreviewsOptions o;
    o.DefaultLockPreview = Params.Contains(P::prppDefaultLockPreview);
    o.ShowReset = Params.Contains(P::prppShowResetButton);
    o.HardReset = Params.Contains(P::prppHardReset);
    // The option names the narrower reset, so the flag is inverted: without it a reset covers all
    // pages.
    o.ResetAllTabs = !Params.Contains(P::prppResetSelectedTab);
    return o;
}

TPRPreviewsParams WithDefaultLockPreview(TPRPreviewsParams Params, bool Locked) {
    if (Locked)
        Params.Include(P::prppDefaultLockPreview);
    else
        Params.Exclude(P::prppDefaultLockPreview);
    return Params;
}

const std::array<TPreviewPageRow, kPreviewPageCount>& PreviewPages() {
    // The position of a row is its page index. The dialog keeps a second table in the same order
    // and throws on a mismatch, and kContrastPage must stay the index of the contrast row, so a
    // row cannot be moved here alone.
    static const std::array<TPreviewPageRow, kPreviewPageCount> rows{{
        {"tabColorCurve", E::peColorCurve, W::RSMsg_ColorCurve, W::RSMsg_ColorCurve, false},
        {"tabEqualization", E::peEqualize, W::RSMSG_EQUALIZATION, W::RSMsg_AdjustHistogram, false},
        {"tabLevels", E::peLevels, W::RSMSG_LEVELS, W::RSMSG_LEVELS, false},
        {"tabAutoEnhance", E::peAutoEnhance, W::RSMsg_AutoEnhance, W::RSMsg_AutoEnhance, false},
        {"tabContrast", E::peContrast, W::RSMSG_CONTRAST, W::RSMSG_CONTRAST, true},
        {"tabHSV", E::peHSV, W::RSMSG_HSV, W::RSMSG_AdjustHSV, false},
        {"tabHSL", E::peHSL, W::RSMSG_HSL, W::RSMSG_AdjustHSL, false},
        {"tabRGB", E::peRGB, W::RSMSG_RGB, W::RSMSG_AdjustRGB, false},
        {"tabGamma", E::peGamma, W::RSMsg_Gamma, W::RSMSG_GAMMACORRECTION, false},
        {"tabFFT", E::peFFT, W::RSMSG_FFT, W::RSMSG_FFT, false},
        {"tabFilters", E::peUserFilt, W::RSMSG_USERFILTER, W::RSMsg_ConvolutionFilter, false},
        {"tabBumpMap", E::peBumpMap, W::RSMSG_BUMPMAP, W::RSMSG_BUMPMAP, false},
        {"tabLens", E::peLens, W::RSMSG_LENS, W::RSMSG_LENS, false},
        {"tabMorph", E::peMorph, W::RSMSG_MORPHFILTER, W::RSMSG_MORPHFILTER, false},
        {"tabWave", E::peWave, W::RSMSG_WAVE, W::RSMSG_WAVE, false},
        {"tabRotate", E::peRotate, W::RSMSG_ROTATE, W::RSMSG_ROTATE, false},
        {"tabResize", E::peResize, W::RSMSG_RESIZE, W::RSMSG_RESIZE, false},
        {"tabCrop", E::peCrop, W::RSMSG_Crop, W::RSMSG_Crop, false},
        {"tabSharpen", E::peSharpen, W::RSMSG_SHARPEN, W::RSMSG_SHARPEN, false},
        {"tabSNNSmoothing", E::peSmoothing, W::RSMsg_SNNSmoothing, W::RSMsg_SNNSmoothing, false},
        {"tabPixelize", E::pePixelize, W::RSMsg_Pixelize, W::RSMsg_Pixelize, false},
        {"tabSoftShadow", E::peSoftShadow, W::RSMsg_SoftShadow, W::RSMsg_AddSoftShadow, false},
    }};
    return rows;
}

int PreviewPageOf(TPreviewEffect Effect) {
    const auto& rows = PreviewPages();
    for (int i = 0; i < kPreviewPageCount; ++i)
        if (rows[i].Effect == Effect)
            return i;
    return -1;
}

std::string PreviewTabCaption(int Page) {
    if (Page < 0 || Page >= kPreviewPageCount)
        return {};
    return GetMsgWord(PreviewPages()[Page].TabWord);
}

std::string PreviewUndoCaption(int Page) {
    if (Page < 0 || Page >= kPreviewPageCount)
        return {};
    const TPreviewPageRow& row = PreviewPages()[Page];
    std::string s = GetMsgWord(row.UndoWord);
    if (row.UndoWithBrightness)
        s += "/" + GetMsgWord(W::RSMSG_BRIGHTNESS);
    return s;
}

TPreviewTabs PreviewTabs(TPreviewEffects Effects, int InitialPage) {
    TPreviewTabs t;
    const bool all = Effects.Empty() || Effects.Contains(E::peAll);
    int shown = 0;
    for (int i = 0; i < kPreviewPageCount; ++i) {
        t.Visible[i] = all || Effects.Contains(PreviewPages()[i].Effect);
        if (t.Visible[i]) {
            ++shown;
            if (t.StartPage < 0)
                t.StartPage = i;
        }
    }
    // A wish for a page that is not offered falls through to the first offered one found by the
    // loop.
    if (InitialPage >= 0 && InitialPage < kPreviewPageCount && t.Visible[InitialPage])
        t.StartPage = InitialPage;
    // StartPage was settled above, so clearing the visible flags does not lose it. A set holding
    // the lens effect alone gives StartPage 12, no visible tab and the lens caption as the
    // window's title.
    if (!all && shown < 2) {
        t.Visible.fill(false);
        t.Tabless = true;
        t.Caption = PreviewTabCaption(t.StartPage);
    }
    return t;
}

TPreviewsSide PreviewsOpeningSide(int32_t Requested, int32_t Remembered, int32_t Design, double Scale) {
    if (Requested > 0)
        return {Requested, true};
    // At scale 1.5 a remembered 600 opens as an outer side of 900; PreviewsRememberedSide divides
    // it back to 600 on closing.
    if (Remembered > 0)
        return {RoundToInt32(Scale * Remembered), true};
    return {TruncToInt32(Scale * Design), false};
}

int32_t PreviewsRememberedSide(int32_t OuterSide, double Scale) {
    // A scale of 0 or less would make the division meaningless, so the side is then kept as it is.
    return RoundToInt32(Scale > 0 ? OuterSide / Scale : OuterSide);
}

TPreviewsLayout PreviewsLayout(int32_t ClientWidth, int32_t ClientHeight, double s,
                               const TPreviewsFixed& Fixed) {
    TPreviewsLayout l;
    const auto T = [](double v) { return TruncToInt32(v); };
    l.MinWidth = T(548 * s);
    l.MinHeight = T(454 * s);
    // Extra width is shared by the two views. At scale 1 a client width of 719 is 100 above the
    // design, so each view grows by 50 to 282 and the right one starts at 325. A window below the
    // design size gives a negative share and shrinks them.
    const int32_t dx = T((ClientWidth - kPreviewsDesignClientWidth * s) / 2);
    // All extra height goes to the views, and the page area below keeps its own. With the source
    // at 24 and a lock box of 17 at scale 1, the pages are 205 high at a client height of 462 and
    // at 562 alike.
    const int32_t dy = T(ClientHeight - kPreviewsDesignClientHeight * s);
    l.ViewWidth = T(232 * s + dx);
    l.ViewHeight = T(188 * s + dy);
    l.ResultLeft = T(275 * s + dx);
    l.ResetTop = Fixed.SourceTop + l.ViewHeight - Fixed.ButtonHeight;
    l.PreviewTop = l.ResetTop - Fixed.ButtonHeight - T(6 * s);
    l.CopyLeft = T(249 * s + dx);
    // Half of the extra height keeps the button at the middle of the views' side.
    l.CopyTop = T(103 * s + dy / 2);
    l.ResultLabelLeft = T(275 * s + dx);
    l.LockTop = ClientHeight - Fixed.LockHeight - T(11 * s);
    l.PagesLeft = Fixed.SourceLeft;
    l.PagesTop = T(Fixed.SourceTop + l.ViewHeight + 10 * s);
    l.PagesWidth = T(ClientWidth - l.PagesLeft - 12 * s);
    l.PagesHeight = T(l.LockTop - 7 * s - l.PagesTop);
    l.ButtonsLeft = ClientWidth - Fixed.ButtonWidth - T(12 * s);
    return l;
}

namespace {

std::string Num(int64_t v) {
    return IntToStr(v);
}

std::string RGBText(const TRGB& c) {
    return Num(c.r) + ", " + Num(c.g) + ", " + Num(c.b);
}

std::string Words(std::initializer_list<int64_t> Values) {
    std::string s;
    for (int64_t v : Values)
        s += " " + Num(v);
    return s;
}

} // namespace

std::string PreviewsLogLine(int Page, const TIPDialogParams& P, const TPreviewsLogContext& C) {
    if (Page < 0 || Page >= kPreviewPageCount)
        return {};
    switch (PreviewPages()[Page].Effect) {
    case E::peContrast:
        return "Contrast " + Num(P.CONTRAST_Contrast) + " Brightness " + Num(P.CONTRAST_Brightness);
    case E::peHSL:
        return "HSL" + Words({P.HSL_H, P.HSL_S, P.HSL_L});
    case E::peRGB:
        return "RGB" + Words({P.RGB_R, P.RGB_G, P.RGB_B});
    case E::peHSV:
        return "HSV" + Words({P.HSV_H, P.HSV_S, P.HSV_V});
    case E::peEqualize: {
        std::string s = "Threshold " + RGBText(P.EQUALIZATION_ThresholdDown) + " " +
                        RGBText(P.EQUALIZATION_ThresholdUp) + " HistEqualize " +
                        RGBText(P.EQUALIZATION_EqDown) + " " + RGBText(P.EQUALIZATION_EqUp);
        return P.EQUALIZATION_EqualizeButton ? s + " (Equalize)" : s;
    }
    case E::peLevels:
        return "AdjustLevels, In" + Words({P.Levels_Shadow, P.Levels_MidTone, P.Levels_Highlight}) + ", Out" +
               Words({P.Levels_OutShadow, P.Levels_OutHighlight});
    case E::peColorCurve:
        // The curve text goes into preview lines alone; a final line stays short.
        return C.Final ? "Color curve adjustment" : "Color curve adjustment: " + C.CurveText;
    case E::peBumpMap:
        return "Bumpmap" +
               Words({P.BUMPMAP_Left, P.BUMPMAP_Top, P.BUMPMAP_Width, P.BUMPMAP_Height, P.BUMPMAP_Src}) +
               " " + RGBText(P.BUMPMAP_Col);
    case E::peLens:
        return "Lens" + Words({P.LENS_Left, P.LENS_Top, P.LENS_Width, P.LENS_Height}) + " " +
               FloatToStrDot(P.LENS_Ref);
    case E::peWave:
        return "Wave" + Words({P.WAVE_Amplitude, P.WAVE_WaveLength, P.WAVE_Phase, P.WAVE_Reflect ? 1 : 0});
    case E::peMorph:
        return "Morph" + Words({P.MORPH_WinSize, P.MORPH_Filter});
    case E::peRotate: {
        std::string s = "Rotate " + FloatToStr(P.ROTATE_Angle);
        if (P.FLIP_Horz)
            s += " Flip Horizontal";
        if (P.FLIP_Vert)
            s += " Flip Vertical";
        return s;
    }
    case E::peGamma: {
        std::string s = "GammaCorrection " + FloatToStr(P.GAMMACORRECTION_Value) + " ";
        if (P.GAMMACORRECTION_Red)
            s += "R";
        if (P.GAMMACORRECTION_Green)
            s += "G";
        if (P.GAMMACORRECTION_Blue)
            s += "B";
        return s;
    }
    case E::peSharpen:
        return "Sharpen" + Words({P.SHARPEN_Sharpen, P.SHARPEN_Size});
    case E::peSmoothing:
        return "Smoothing " + Num(P.Smooth_Radius);
    case E::peResize:
        if (C.Final && C.ResizeToSameSize)
            return {};
        // With the ratio kept both percentages are the same, so one is enough.
        if (P.Resize_MaintainAR)
            return "Resize " + Num(P.Resize_WidthPercent) + "%";
        return "Resize " + Num(P.Resize_WidthPercent) + "% / " + Num(P.Resize_HeightPercent) + "%";
    case E::peSoftShadow:
        if (!C.AlphaEnabled)
            return {};
        return (P.Shadow_Position == 5 ? "Add Inner Shadow " : "Add Soft Shadow ") + Num(P.Shadow_Radius) +
               " " + Num(P.Shadow_Offset);
    case E::peAutoEnhance:
        // A gamma above 0 marks tone mapping; the dialog stores 0 there when the other method is
        // chosen.
        return P.AutoEnhance3_Gamma > 0 ? "Tone Mapping Enhancement" : "Auto-Enhancement";
    case E::peCrop:
        // The same test as the crop itself uses, with the same size, so a refused crop leaves no
        // line.
        if (!PreviewsCropBox(C.Width, C.Height, P.Crop_Left, P.Crop_Top, P.Crop_Right, P.Crop_Bottom))
            return {};
        return "Crop " + Num(P.Crop_Left) + "," + Num(P.Crop_Top) + "," + Num(P.Crop_Right) + "," +
               Num(P.Crop_Bottom);
    case E::pePixelize:
        // The block size is stored as a fraction: 0.05 is written as 5%.
        return "Pixelize " + Num(RoundToInt32(P.Pixelize_BlockSize * 100)) + "%";
    default:
        return {};
    }
}

void TPreviewsRecord::Applied(int Page, const std::string& CurrentOp) {
    if (!fUndoCaption.empty())
        fUndoCaption += ", ";
    fUndoCaption += PreviewUndoCaption(Page);
    // The record refers to the caller's list, so the line appears there at once and the list must
    // outlive the record.
    if (!CurrentOp.empty())
        fLog.push_back(CurrentOp);
}

namespace {

// The parameters have no copy of their own: the stored record carries every field.
void CopyParams(TIPDialogParams& From, TIPDialogParams& To) {
    TMemoryStream m;
    From.SaveToStream(m);
    // Saving leaves the position at the end of the stream; without going back to the start the
    // load would find nothing to read.
    m.SetPosition(0);
    To.LoadFromStream(m);
}

} // namespace

TPreviewsParamsSession::TPreviewsParamsSession(TIPDialogParams& Remembered)
    : fRemembered(Remembered), fOpened(std::make_unique<TIPDialogParams>()),
      fWorking(std::make_unique<TIPDialogParams>()) {
    // Two separate copies are needed: one is edited by the pages, the other stays as it was at
    // opening so that a soft reset has something to return to.
    CopyParams(fRemembered, *fOpened);
    CopyParams(fRemembered, *fWorking);
}

TPreviewsParamsSession::~TPreviewsParamsSession() = default;

void TPreviewsParamsSession::Reset(bool Hard) {
    if (Hard)
        fWorking->SetDefaultParams();
    else
        CopyParams(*fOpened, *fWorking);
}

void TPreviewsParamsSession::ResetFields(const std::vector<std::string>& Fields, bool Hard) {
    // Declared here rather than inside the condition below because the field record works on this
    // object and must not outlive it.
    TIPDialogParams defaults;
    const TRSFieldRecord from(Hard ? defaults : *fOpened);
    const TRSFieldRecord to(*fWorking);
    for (const std::string& f : Fields) {
        // Both records describe the same type, so an index found in one fits the other. A name
        // that is not a field gives a negative index and is skipped.
        const int32_t i = from.IndexOf(f);
        if (i >= 0)
            to.SetText(static_cast<size_t>(i), from.GetText(static_cast<size_t>(i)));
    }
}

void TPreviewsParamsSession::Commit() {
    // The opening copy is not renewed, so a soft reset after a commit still goes back to the
    // values at opening.
    CopyParams(*fWorking, fRemembered);
}

} // namespace rs
