/*
 * Runs the modal dialog that edits the brush, retouch or clone tool of an image view. Values go
 * from the active tool into fParams, from there into the controls of two form pages, and back the
 * same way after OK; until then changes reach only the controls and the preview picture.
 * fTrackbarMode links the two directions, since it says which tool setting the single track bar
 * stands for. The tool must be read in before the form shows, and change handling stays off until
 * the form is activated. The registration function at the end hooks the dialog in.
 */
#include "rsbrushprops.h"

#include <algorithm>
#include <array>
#include <exception>
#include <string>

#include "dialogs.h"
#include "graphics.h"
#include "rastrumio.h"
#include "rastrumview.h"
#include "rsadjustcommands.h"
#include "rsfieldrecord.h"
#include "rsformbinder.h"
#include "rslayerprops.h"
#include "rsmath.h"
#include "rsmsgwords.h"
#include "rsopensavedlg.h"
#include "rspreviewsdlg.h"
#include "rssettings.h"
#include "rsutils_gui.h"
#include "rsvectorizedselection.h"
#include "rsviewhooks.h"
#include "rsxbitmaps.h"
#include "rsxbrushtool.h"
#include "rsxcanvasutils_pickers.h"
#include "rsxclonetool.h"
#include "rsxcursortool.h"
#include "rsxretouchtool.h"
#include "sysutils.h"

namespace rs {

namespace {

using W = TMsgLanguageWords;

std::string Word(W Index) {
    return GetMsgWord(Index);
}

// What the track bar edits per mode: the label word and the range (modes 1..11).
struct TTrackMode {
    W Label;
    int32_t Min;
    int32_t Max;
};
// The index is the mode number returned by ModeOf, so the order must match ModeOf, ModeValue and
// the switches in ApplyToTool. Entry 0 still needs a valid label, because UpdateLanguage looks it
// up even when the bar is disabled.
const std::array<TTrackMode, 12> kModes = {{
    {W::RSMsg_Opacity, 0, 255},        // 0: disabled
    {W::RSMsg_Opacity, 0, 255},        // 1: transparency
    {W::RSMsg_EraserOpacity, 0, 100},  // 2
    {W::RSMsg_Tolerance, 0, 100},      // 3
    {W::RSMsg_SmudgePressure, 0, 100}, // 4
    {W::RSMsg_BlurRadius, 1, 20},      // 5
    {W::RSMsg_INTENSITY, 0, 100},      // 6
    {W::RSMsg_INTENSITY, 1, 100},      // 7
    {W::RSMsg_SmoothRadius, 1, 30},    // 8
    {W::RSMsg_BlockSize, 1, 30},       // 9
    {W::RSMSG_BRIGHTNESS, -255, 255},  // 10
    {W::RSMSG_SATURATION, -100, 100},  // 11
}};

// Picks the row of kModes for a tool. Retouch tools are decided by their retouch mode alone;
// brushes are checked for the two eraser fills; whatever is left, the clone tool or a painting
// brush, gets mode 1, transparency.
int32_t ModeOf(TRSCursorToolInteraction& Tool) {
    if (auto* r = dynamic_cast<TRSRetouchToolInteraction*>(&Tool)) {
        switch (r->RetouchMode()) {
        case TRSRetouchMode::rsrmSmudge:
            return 4;
        case TRSRetouchMode::rsrmBlur:
            return 5;
        case TRSRetouchMode::rsrmAutoSharpen:
            return 6;
        case TRSRetouchMode::rsrmSharpen:
            return 7;
        case TRSRetouchMode::rsrmSmooth:
            return 8;
        case TRSRetouchMode::rsrmPixelize:
            return 9;
        case TRSRetouchMode::rsrmBrightness:
            return 10;
        case TRSRetouchMode::rsrmSaturation:
            return 11;
        default:
            // A retouch mode with no strength setting here gives 0, which makes FillFromTool
            // disable the bar and its label.
            return 0;
        }
    }
    if (dynamic_cast<TRSBrushToolInteraction*>(&Tool)) {
        if (Tool.BrushFill() == TRSBrushFill::rsbfEraser)
            return 2;
        if (Tool.BrushFill() == TRSBrushFill::rsbfSmartEraser)
            return 3;
    }
    return 1;
}

int32_t ModeValue(TRSCursorToolInteraction& Tool, int32_t Mode) {
    auto* r = dynamic_cast<TRSRetouchToolInteraction*>(&Tool);
    switch (Mode) {
    case 1:
        return Tool.Transparency();
    case 2:
        return RoundToInt32(Tool.EraserOpacity() * 100.0);
    case 3: // the smart eraser keys by the view's chroma-key tolerance
        return Tool.Parent() ? RoundToInt32(Tool.Parent()->ChromaKeyOptions().Tolerance() * 100.0) : 0;
    case 4:
        return r ? r->SmudgePressure() : 0;
    case 5:
        return r ? RoundToInt32(r->BlurRadius) : 0;
    case 6:
        return r ? r->AutoSharpenIntensity : 0;
    case 7:
        return r ? r->SharpenIntensity : 0;
    case 8:
        return r ? r->SmoothRadius : 0;
    case 9:
        return r ? r->PixelizeBlockSize : 0;
    case 10:
        return r ? r->BrightnessAdjustment : 0;
    case 11:
        return r ? r->SaturationAmount : 0;
    default:
        return 0;
    }
}

// The typed text wins over Position, which is only the fallback when the text is not a number:
// "abc" over a position of 20 gives 20. The result is not limited to Min..Max; SetInt and
// SpinPositions do that.
int32_t IntOf(const TFormControl& C) {
    return StrToIntDef(Trim(C.Text), C.Position);
}

// Sets Position and Text together, because IntOf reads the text first and an old text would hide
// the new position. The text shows the limited number: 1500 with a Max of 1000 is written as 1000.
void SetInt(TFormControl& C, int32_t V) {
    C.Position = ClampInteger(V, C.Min, C.Max);
    C.Text = std::to_string(C.Position);
}

TBrushPropertiesDialog gPrevious = nullptr;

// The fill a gradient entry gives: a solid fill becomes a gradient with an entry above 0, a
// gradient becomes solid with entry 0; other fills stay.
TRSBrushFill FillWithGradient(TRSBrushFill Fill, int32_t Entry) {
    if (Entry == 0 && Fill == TRSBrushFill::rsbfGradient)
        return TRSBrushFill::rsbfSolid;
    if (Entry > 0 && Fill == TRSBrushFill::rsbfSolid)
        return TRSBrushFill::rsbfGradient;
    return Fill;
}

using IK = TRSFormItemKind;

TRSFormItem BrushItem(IK Kind, const char* Field, const char* Name, TRect Bounds) {
    return PlacedItem(Kind, Field, Name, Bounds);
}

// The controls above the Load Brush button: the tip's shape, colours and size.
std::vector<TRSFormItem> SizesPage() {
    // The order is fixed: the constructor binds its control references by index into this list, so
    // an item added in the middle shifts every later one. Only the colour buttons are looked up by
    // name.
    std::vector<TRSFormItem> r = {
        BrushItem(IK::fikLabel, "", "lblBrushProps", TRect{8, 8, 220, 24}),
        BrushItem(IK::fikLabel, "", "lblBrushShape", TRect{8, 36, 90, 52}),
        BrushItem(IK::fikComboBox, "Shape", "cmbBrushShape", TRect{96, 32, 220, 54}),
        BrushItem(IK::fikLabel, "", "lblBrushColor", TRect{8, 64, 90, 80}),
        BrushItem(IK::fikColor, "Color", "btnBrushColor", TRect{96, 60, 146, 82}),
        BrushItem(IK::fikLabel, "", "lblGradient", TRect{8, 92, 90, 108}),
        BrushItem(IK::fikComboBox, "Gradient", "cmbGradient", TRect{96, 88, 186, 110}),
        BrushItem(IK::fikColor, "Color2", "btnBrushColor2", TRect{192, 88, 220, 110}),
        BrushItem(IK::fikLabel, "", "lblBrushWidth", TRect{8, 122, 90, 138}),
        BrushItem(IK::fikSpinEdit, "Width", "edtBrushWidth", TRect{96, 118, 166, 140}),
        BrushItem(IK::fikLabel, "", "lblBrushHeight", TRect{8, 150, 90, 166}),
        BrushItem(IK::fikSpinEdit, "Height", "edtBrushHeight", TRect{96, 146, 166, 168}),
        BrushItem(IK::fikCheckBox, "Link", "chkLink", TRect{172, 132, 240, 152}),
    };
    // Items 2 and 6 are the shape and gradient boxes. Blank entries give them their length for the
    // first Load; UpdateLanguage puts the words in afterwards.
    r[2].Items = {"", "", ""};
    r[6].Items.assign(TRSGDIPlusGradientCount, "");
    return r;
}
// The controls below it: feathering, turn, the bar, and the preview's frame.
std::vector<TRSFormItem> OthersPage() {
    // Bound by index in the constructor as well, so the order must stay.
    std::vector<TRSFormItem> r = {
        BrushItem(IK::fikLabel, "", "lblOtherProps", TRect{8, 208, 220, 224}),
        BrushItem(IK::fikLabel, "", "lblFeathering", TRect{8, 232, 90, 248}),
        BrushItem(IK::fikSpinEdit, "Feathering", "edtFeathering", TRect{96, 228, 166, 250}),
        BrushItem(IK::fikLabel, "", "lblRotation", TRect{8, 260, 90, 276}),
        BrushItem(IK::fikSpinEdit, "Rotate", "edtRotate", TRect{96, 256, 166, 278}),
        BrushItem(IK::fikLabel, "", "lblTrackbar", TRect{8, 288, 120, 304}),
        BrushItem(IK::fikTrackBar, "Strength", "Trackbar", TRect{120, 284, 359, 308}),
        BrushItem(IK::fikGroupBox, "", "grpPreview", TRect{230, 8, 359, 160}),
    };
    // Item 4 is the rotation edit and item 6 the track bar. The bar's range here is only a start
    // value; FillFromTool replaces it with the range of the tool's mode.
    r[4].LineSize = 15;
    r[6].Min = 0;
    r[6].Max = 255;
    r[6].PageSize = 25;
    return r;
}

// The shape entries: circle, rectangle, rounded rectangle.
constexpr std::array<TRSCursorShape, 3> kShapes{TRSCursorShape::rscsCircle, TRSCursorShape::rscsRectangle,
                                                TRSCursorShape::rscsRoundRect};

} // namespace

// Sets up a control that is not part of a page. The host list and the handler keep the control's
// address, so C must stay in place as long as the form is used. Buttons get no change handler
// here.
void TRSBrushProps::Link(TFormControl& C, TFormControlKind Kind, const char* Name, TRect Bounds) {
    C.Kind = Kind;
    C.Name = Name;
    C.Bounds = Bounds;
    const TFormControl* self = &C;
    if (Kind == TFormControlKind::fckEdit || Kind == TFormControlKind::fckSpinEdit ||
        Kind == TFormControlKind::fckComboBox || Kind == TFormControlKind::fckTrackBar)
        C.OnChange = [this, self] { ControlChange(self); };
    Host.Controls.push_back(&C);
}

// The control references are taken from the pages, and the pages are built on Host and fParams.
// Members are initialised in the order of their declaration in the class, so those four must be
// declared before the references.
TRSBrushProps::TRSBrushProps(TRastrumView& View)
    : fSizes(std::make_unique<TRSFormPage>(Host, "", TRSFieldRecord(fParams), SizesPage())),
      fOthers(std::make_unique<TRSFormPage>(Host, "", TRSFieldRecord(fParams), OthersPage())),
      lblBrushProps(*fSizes->Controls()[0]), lblBrushShape(*fSizes->Controls()[1]),
      cmbBrushShape(*fSizes->Controls()[2]), lblBrushColor(*fSizes->Controls()[3]),
      lblGradient(*fSizes->Controls()[5]), cmbGradient(*fSizes->Controls()[6]),
      lblBrushWidth(*fSizes->Controls()[8]), edtBrushWidth(*fSizes->Controls()[9]),
      lblBrushHeight(*fSizes->Controls()[10]), edtBrushHeight(*fSizes->Controls()[11]),
      chkLink(*fSizes->Controls()[12]), lblOtherProps(*fOthers->Controls()[0]),
      lblFeathering(*fOthers->Controls()[1]), edtFeathering(*fOthers->Controls()[2]),
      lblRotation(*fOthers->Controls()[3]), edtRotate(*fOthers->Controls()[4]),
      lblTrackbar(*fOthers->Controls()[5]), Trackbar(*fOthers->Controls()[6]),
      grpPreview(*fOthers->Controls()[7]), btnBrushColor(*fSizes->ColorButton("btnBrushColor")),
      btnBrushColor2(*fSizes->ColorButton("btnBrushColor2")), fRastrumView(View),
      fBrushImage(std::make_unique<TRSBitmap>()),
      fPreview(std::make_unique<TBitmap>(120, 120, TPixelFormat::pf24bit)) {
    using K = TFormControlKind;
    Host.Caption = "Brush Properties";
    Host.ClientWidth = 367;
    Host.ClientHeight = 347;
    // The Load Brush button stands between the pages; the preview box and the buttons follow.
    Link(btnLoadBrush, K::fckButton, "btnLoadBrush", TRect{96, 174, 220, 198});
    // Link appends to the end of the list, so the button is taken off again and inserted before
    // the first control of the second page.
    Host.Controls.pop_back();
    Host.Controls.insert(std::find(Host.Controls.begin(), Host.Controls.end(), &lblOtherProps),
                         &btnLoadBrush);
    btnLoadBrush.OnClick = [this] { btnLoadBrushClick(); };
    // Every change of the user's goes to ControlChange (the pages store at OK).
    for (TFormControl* c : {&cmbBrushShape, &cmbGradient, &edtBrushWidth, &edtBrushHeight, &chkLink,
                            &edtFeathering, &edtRotate, &Trackbar}) {
        // The handler carries the control's own address, which lets ControlChange tell whether the
        // width or the height was edited.
        const TFormControl* self = c;
        c->OnChange = [this, self] { ControlChange(self); };
    }
    // Shares the handler set in the loop above, so it has to be copied after that loop; a click
    // then reports chkLink as the sender.
    chkLink.OnClick = chkLink.OnChange;
    cmbGradient.OnDrawItem = [this](TCanvas& Canvas, int32_t Index, const TRect& Rect, bool) {
        cmbGradientDrawItem(Canvas, Index, Rect);
    };
    // The second colour's button is narrower than the page's colour buttons.
    btnBrushColor2.Control().Bounds = TRect{192, 88, 220, 110};
    rsvPreview.Kind = K::fckPaintBox;
    rsvPreview.Name = "rsvPreview";
    rsvPreview.Parent = "grpPreview";
    rsvPreview.Bounds = TRect{4, 20, 124, 140};
    rsvPreview.OnPaint = [this](TCanvas& Canvas, int32_t W, int32_t H) { PaintPreview(Canvas, W, H); };
    Host.Controls.push_back(&rsvPreview);
    Link(btnOK, K::fckButton, "btnOK", TRect{196, 316, 276, 340});
    btnOK.ModalResult = TModalResult::mrOk;
    btnOK.Default = true;
    Link(btnCancel, K::fckButton, "btnCancel", TRect{280, 316, 360, 340});
    btnCancel.ModalResult = TModalResult::mrCancel;
    SetDialogButtonGlyphs({{&btnOK, TFormGlyph::fgOK}, {&btnCancel, TFormGlyph::fgCancel}});

    // Puts the start values of fParams into the controls. SpinTexts comes after both loads because
    // it copies the positions they set.
    fSizes->Load();
    fOthers->Load();
    SpinTexts();
    // The colour buttons are not in the handler loop above because they raise their own event; it
    // is passed on with the inner control as the sender.
    for (TRSColorButton* b : {&btnBrushColor, &btnBrushColor2}) {
        b->OnChange = [this, b](TObject*) { ControlChange(&b->Control()); };
        b->OnInvalidate = [this, b] {
            if (Host.Showing())
                Host.Sync(b->Control());
        };
    }
    // Once the window shows (no nested event loop): change handling starts.
    Host.OnShow = [this] { FormActivate(); };
    UpdateLanguage();
}

// Brings the texts in line with the positions after a Load. Without it IntOf would still read the
// old text. SpinPositions is the reverse.
void TRSBrushProps::SpinTexts() {
    for (TFormControl* c : {&edtBrushWidth, &edtBrushHeight, &edtFeathering, &edtRotate})
        c->Text = std::to_string(c->Position);
}

// Takes over what was typed, limited to each edit's range, so that Store gets it. A text that is
// no number leaves the position in force.
void TRSBrushProps::SpinPositions() {
    for (TFormControl* c : {&edtBrushWidth, &edtBrushHeight, &edtFeathering, &edtRotate})
        c->Position = ClampInteger(IntOf(*c), c->Min, c->Max);
}

TRSBrushProps::~TRSBrushProps() = default;

void TRSBrushProps::Sync() {
    if (Host.Showing())
        Host.SyncAll();
}

// Retouch is tested before clone, and every other mouse mode falls back to the brush tool, so the
// dialog can open while no painting tool is in use. The result is null when the tool is missing or
// is not a cursor tool; callers must check.
TRSCursorToolInteraction* TRSBrushProps::ActiveTool() {
    const TRSMouseInteract mode = fRastrumView.MouseInteractGeneral();
    TRSUserInteraction* tool = nullptr;
    if (mode.Contains(TRSMouseInteractItems::miRetouchTool))
        tool = fRastrumView.RetouchTool();
    else if (mode.Contains(TRSMouseInteractItems::miCloneTool))
        tool = fRastrumView.CloneTool();
    else
        tool = fRastrumView.BrushTool();
    return dynamic_cast<TRSCursorToolInteraction*>(tool);
}

// Reads the tool into fParams and sets which controls are enabled. Those flags are more than
// looks: ApplyToTool later skips colours, gradient, size, rotation and strength whose controls are
// disabled.
void TRSBrushProps::FillFromTool(TRSCursorToolInteraction& Tool) {
    const bool brush = dynamic_cast<TRSBrushToolInteraction*>(&Tool) != nullptr;
    const TRSBrushFill fill = Tool.BrushFill();
    const bool imageBrush = brush && fill == TRSBrushFill::rsbfImage;
    switch (Tool.BrushShape()) {
    case TRSCursorShape::rscsRectangle:
        fParams.Shape = 1;
        break;
    case TRSCursorShape::rscsRoundRect:
        fParams.Shape = 2;
        break;
    case TRSCursorShape::rscsDefault:
        // The default shape has no entry of its own: it shows as a rectangle for an image brush
        // and as a circle otherwise.
        fParams.Shape = imageBrush ? 1 : 0;
        break;
    default:
        fParams.Shape = 0;
    }
    // Image and eraser fills use no colour, and tools other than the brush offer none here. The
    // gradient box is narrower still: only a solid or gradient fill can be switched by it.
    const bool colourOn = brush && fill != TRSBrushFill::rsbfImage && fill != TRSBrushFill::rsbfEraser &&
                          fill != TRSBrushFill::rsbfSmartEraser;
    const bool gradientOn =
        colourOn && (fill == TRSBrushFill::rsbfSolid || fill == TRSBrushFill::rsbfGradient);
    lblBrushColor.Enabled = colourOn;
    btnBrushColor.SetEnabled(colourOn);
    lblGradient.Enabled = gradientOn;
    cmbGradient.Enabled = gradientOn;
    // A gradient between two equal colours counts as none: the second colour is off and the entry
    // stays 0, so OK turns that fill into a solid one unless an entry is picked.
    btnBrushColor2.SetEnabled(gradientOn && fill == TRSBrushFill::rsbfGradient &&
                              Tool.BrushColor() != Tool.BrushColor2());
    fParams.Gradient = 0;
    if (colourOn)
        fParams.Color = Tool.BrushColor();
    if (btnBrushColor2.Enabled()) {
        fParams.Color2 = Tool.BrushColor2();
        // The entry number is the enum value itself, with 0 for none; the list in UpdateLanguage
        // must keep the same order.
        fParams.Gradient = static_cast<int32_t>(Tool.BrushGradient());
    }
    // The link starts ticked for equal sides only: 30 by 30 is linked, 30 by 20 is not.
    fParams.Link = Tool.BrushWidth() == Tool.BrushHeight();
    fParams.Width = ClampInteger(Tool.BrushWidth(), 1, 1000);
    fParams.Height = ClampInteger(Tool.BrushHeight(), 1, 1000);
    // An image brush with a locked size disables the size controls, and ApplyToTool then leaves
    // the tool's width and height alone.
    const bool sizeOn = !(imageBrush && Tool.BrushImageSizeLocked());
    for (TFormControl* c : {&lblBrushWidth, &edtBrushWidth, &lblBrushHeight, &edtBrushHeight, &chkLink})
        c->Enabled = sizeOn;
    btnLoadBrush.Visible = imageBrush;
    // The dialog works on a bitmap object of its own, so loading another image does not replace
    // the tool's before OK.
    if (imageBrush && Tool.BrushImage())
        fBrushImage->Assign(Tool.BrushImage());
    for (TFormControl* c : {&lblRotation, &edtRotate})
        c->Enabled = brush;
    if (brush)
        fParams.Rotate = ClampInteger(RoundToInt32(Tool.BrushRotate()), -360, 360);
    fParams.Feathering = ClampInteger(Tool.Feathering(), 0, 1000);
    fTrackbarMode = ModeOf(Tool);
    lblTrackbar.Enabled = Trackbar.Enabled = fTrackbarMode != 0;
    if (fTrackbarMode != 0) {
        const TTrackMode& m = kModes[static_cast<size_t>(fTrackbarMode)];
        // The range must reach the bar before fOthers->Load sets its value: a brightness of -40
        // lies outside the 0..255 the bar starts with. The value itself is limited too, so -300
        // becomes -255.
        Trackbar.Min = m.Min;
        Trackbar.Max = m.Max;
        fParams.Strength = ClampInteger(ModeValue(Tool, fTrackbarMode), m.Min, m.Max);
    }
    // The controls from the record (the spin edits' texts from their positions).
    fSizes->Load();
    fOthers->Load();
    SpinTexts();
    // Has to follow the choice of fTrackbarMode, since the bar's label is taken from that mode.
    UpdateLanguage();
    Sync();
}

// Writes the dialog's values to one tool. With ApplyAll this can be a different tool from the one
// FillFromTool read, so settings that only some tools have are guarded by the tool's type as well
// as by the enabled flags.
void TRSBrushProps::ApplyToTool(TRSCursorToolInteraction& Tool) {
    // The controls into the record (a spin edit's typed text first).
    SpinPositions();
    fSizes->Store();
    fOthers->Store();
    // The limit keeps the array index valid when nothing is selected and the entry is -1; that
    // gives the circle.
    Tool.SetBrushShape(kShapes[static_cast<size_t>(ClampInteger(fParams.Shape, 0, 2))]);
    const bool brush = dynamic_cast<TRSBrushToolInteraction*>(&Tool) != nullptr;
    if (brush) {
        if (btnBrushColor.Enabled())
            Tool.SetBrushColor(fParams.Color);
        if (btnBrushColor2.Enabled())
            Tool.SetBrushColor2(fParams.Color2);
        if (cmbGradient.Enabled) {
            // The list has 17 entries, 0 to 16. The fill is worked out from the tool's present
            // fill, so an image or eraser fill is kept whatever the entry says.
            const int32_t entry = ClampInteger(fParams.Gradient, 0, 16);
            const TRSBrushFill fill = FillWithGradient(Tool.BrushFill(), entry);
            if (fill != Tool.BrushFill())
                Tool.SetBrushFill(fill);
            Tool.SetBrushGradient(static_cast<TRSGDIPlusGradient>(entry));
        }
    }
    if (edtBrushWidth.Enabled)
        Tool.SetBrushWidth(fParams.Width);
    if (edtBrushHeight.Enabled)
        Tool.SetBrushHeight(fParams.Height);
    // Tested after the fill was set above. The image goes back only into a bitmap the tool already
    // has; none is created.
    if (brush && Tool.BrushFill() == TRSBrushFill::rsbfImage && Tool.BrushImage())
        Tool.BrushImage()->Assign(fBrushImage.get());
    if (brush && edtRotate.Enabled) {
        // Compared in whole degrees so that an untouched angle keeps its fraction: a brush at 12.4
        // shows 12, and OK without an edit leaves 12.4 instead of writing 12.
        const int32_t r = fParams.Rotate;
        if (r != RoundToInt32(Tool.BrushRotate()))
            Tool.SetBrushRotate(r);
    }
    Tool.SetFeathering(fParams.Feathering);
    if (Trackbar.Enabled) {
        const int32_t pos = fParams.Strength;
        auto* r = dynamic_cast<TRSRetouchToolInteraction*>(&Tool);
        // Uses the mode found by FillFromTool, not one worked out for this tool, because the bar's
        // position only has meaning in that mode's range. Percent modes are scaled back, 35 to
        // 0.35.
        switch (fTrackbarMode) {
        case 1:
            Tool.SetTransparency(pos);
            break;
        case 2:
            if (brush)
                Tool.SetEraserOpacity(pos / 100.0);
            break;
        case 3:
            if (Tool.Parent())
                Tool.Parent()->ChromaKeyOptions().SetTolerance(pos / 100.0);
            break;
        // Modes 4 to 11 belong to the retouch tool. A brush or clone tool reached through ApplyAll
        // gets nothing from the bar in these modes.
        default:
            if (!r)
                break;
            switch (fTrackbarMode) {
            case 4:
                r->SetSmudgePressure(pos);
                break;
            case 5:
                r->BlurRadius = pos;
                break;
            case 6:
                r->AutoSharpenIntensity = pos;
                break;
            case 7:
                r->SharpenIntensity = pos;
                break;
            case 8:
                r->SmoothRadius = pos;
                break;
            case 9:
                r->PixelizeBlockSize = pos;
                break;
            case 10:
                r->BrightnessAdjustment = pos;
                break;
            case 11:
                r->SaturationAmount = pos;
                break;
            default:
                break;
            }
        }
    }
    fRastrumView.Update();
}

// Common handler for every edit. It returns at once before activation and while fAdjusting is set,
// so values the dialog sets itself do not start another round. Sender may be null, which refreshes
// the dialog without linking sizes.
void TRSBrushProps::ControlChange(const TFormControl* Sender) {
    if (!fHaveActivated || fAdjusting)
        return;
    // The edited side leads, and ticking the box makes the width lead: 40 by 25 becomes 40 by 40,
    // and typing a height of 60 then gives 60 by 60. Other senders leave both sizes alone.
    if (chkLink.Checked) {
        fAdjusting = true;
        if (Sender == &chkLink || Sender == &edtBrushWidth)
            SetInt(edtBrushHeight, IntOf(edtBrushWidth));
        else if (Sender == &edtBrushHeight)
            SetInt(edtBrushWidth, IntOf(edtBrushHeight));
        fAdjusting = false;
    }
    // The enabled state follows the gradient entry and also decides whether ApplyToTool writes the
    // second colour.
    btnBrushColor2.SetEnabled(cmbGradient.Enabled && cmbGradient.ItemIndex > 0);
    Trackbar.Hint = lblTrackbar.Caption + " " + std::to_string(Trackbar.Position);
    UpdateBrushPreview();
    // The flag is raised again so that change events coming from the controls while they are
    // synchronised end at the top of this method.
    fAdjusting = true;
    Sync();
    fAdjusting = false;
}

// Draws the tip into fPreview from the controls, not from fParams, because the record is stored
// only at OK. With no active tool the old picture stays.
void TRSBrushProps::UpdateBrushPreview() {
    TRSCursorToolInteraction* tool = ActiveTool();
    if (!tool)
        return;
    // The fill is taken from the view's brush tool even when the retouch or clone tool is being
    // edited; without a usable brush it is solid.
    auto* brush = dynamic_cast<TRSCursorToolInteraction*>(fRastrumView.BrushTool());
    std::unique_ptr<TRSBitmap> tip = tool->GetBrushPreview(
        ClampInteger(IntOf(edtBrushWidth), 1, 1000), ClampInteger(IntOf(edtBrushHeight), 1, 1000),
        // The fill OK would give the brush: a gradient entry turns a solid fill into a
        // gradient and "none" a gradient into a solid fill, so the tip shows as it will paint.
        brush ? (cmbGradient.Enabled
                     ? FillWithGradient(brush->BrushFill(), ClampInteger(cmbGradient.ItemIndex, 0, 16))
                     : brush->BrushFill())
              : TRSBrushFill::rsbfSolid,
        kShapes[static_cast<size_t>(ClampInteger(cmbBrushShape.ItemIndex, 0, 2))],
        btnBrushColor.SelectedColor(), btnBrushColor2.SelectedColor(),
        static_cast<TRSGDIPlusGradient>(ClampInteger(cmbGradient.ItemIndex, 0, 16)), IntOf(edtRotate),
        fBrushImage->IsEmpty() ? nullptr : fBrushImage.get(), IntOf(edtFeathering), -1, -1, -1);
    // The whole picture is cleared first, so a smaller tip leaves no rest of a larger one, and an
    // empty tip shows the plain background.
    TCanvas& c = *fPreview->Canvas();
    c.Brush().SetStyle(TBrushStyle::bsSolid);
    c.Brush().SetColor(clBtnFace);
    c.FillRect(TRect{0, 0, fPreview->Width(), fPreview->Height()});
    if (tip && !tip->IsEmpty()) {
        // The tip fitted into the box, centred, as the preview view shows it.
        const double k = std::min(1.0, std::min(static_cast<double>(fPreview->Width()) / tip->Width(),
                                                static_cast<double>(fPreview->Height()) / tip->Height()));
        // The scale never exceeds 1, so small tips keep their size. A tip of 240 by 60 in the 120
        // by 120 picture gets 0.5, is drawn 120 by 30 and starts at 0, 45. The minimum of 1 keeps
        // thin tips visible: 1000 by 1 scales to a height of 0.12, which would round to 0.
        const int32_t w = std::max(1, RoundToInt32(tip->Width() * k));
        const int32_t h = std::max(1, RoundToInt32(tip->Height() * k));
        const int32_t x = (fPreview->Width() - w) / 2, y = (fPreview->Height() - h) / 2;
        tip->RenderToCanvas(&c, TRect{x, y, x + w, y + h}, TResampleFilter::rfNone, 0, clBtnFace, true);
    }
    if (Host.Showing())
        Host.Sync(rsvPreview);
}

// Only copies the finished picture, so a repaint does not compute the tip again. The size
// arguments can be ignored because the box and fPreview are both 120 by 120.
void TRSBrushProps::PaintPreview(TCanvas& Canvas, int32_t, int32_t) {
    Canvas.Draw(0, 0, *fPreview);
}

// Acts on the first showing only. The flag must be set before ControlChange, which would otherwise
// return without drawing the first preview.
void TRSBrushProps::FormActivate() {
    if (fHaveActivated)
        return;
    fHaveActivated = true;
    ControlChange(nullptr);
    UpdateLanguage();
    Sync();
}

// Sets captions, hints and list entries from the message words. It sends nothing to a visible form
// itself; FillFromTool and FormActivate call Sync afterwards.
void TRSBrushProps::UpdateLanguage() {
    const std::string colon = ":";
    Host.Caption = Word(W::RSMsg_BrushProperties);
    lblBrushProps.Caption = Word(W::RSMsg_BrushProperties);
    lblBrushShape.Caption = Word(W::RSMsg_Shape) + colon;
    // The order must match kShapes and the numbers FillFromTool assigns: 0 circle, 1 rectangle, 2
    // rounded rectangle.
    cmbBrushShape.Items = {Word(W::RSMsg_Circle), Word(W::RSMsg_Rectangle), Word(W::RSMsg_RoundRect)};
    lblBrushColor.Caption = Word(W::RSMSG_COLOR) + colon;
    btnBrushColor.Control().Hint = Word(W::RSMsg_SelectColor);
    btnBrushColor2.Control().Hint = Word(W::RSMsg_ClickToSetTheGradientColor);
    lblGradient.Caption = Word(W::RSMsg_Gradient) + colon;
    cmbGradient.Hint = Word(W::RSMsg_Gradient);
    // The position in this list is cast to TRSGDIPlusGradient, so entries may be reworded but not
    // moved, and the limit of 16 used elsewhere is the last index.
    cmbGradient.Items = {Word(W::RSMsg_None),
                         Word(W::RSMsg_Horizontal),
                         Word(W::RSMsg_Vertical),
                         Word(W::RSMsg_HorzCenter),
                         Word(W::RSMsg_VertCenter),
                         Word(W::RSMsg_Diagonal),
                         Word(W::RSMsg_Diagonal) + " 2",
                         Word(W::RSMsg_DiagCenter),
                         Word(W::RSMsg_DiagCenter) + " 2",
                         Word(W::RSMSG_LEFT),
                         Word(W::RSMSG_RIGHT),
                         Word(W::RSMSG_TOP),
                         Word(W::RSMSG_BOTTOM),
                         Word(W::RSMSG_TOPLEFT),
                         Word(W::RSMSG_TOPRIGHT),
                         Word(W::RSMSG_BOTTOMLEFT),
                         Word(W::RSMSG_BOTTOMRIGHT)};
    lblBrushWidth.Caption = Word(W::RSMSG_WIDTH) + colon;
    lblBrushHeight.Caption = Word(W::RSMSG_HEIGHT) + colon;
    edtBrushWidth.Hint = edtBrushHeight.Hint = Word(W::RSMsg_BrushSize);
    chkLink.Caption = Word(W::RSMsg_Lock);
    chkLink.Hint = Word(W::RSMsg_LockAspectRatio);
    grpPreview.Caption = Word(W::RSMSG_PREVIEW);
    btnLoadBrush.Caption = Word(W::RSMsg_LoadBrush) + "...";
    btnLoadBrush.Hint = Word(W::RSMsg_LoadAnImageFromFile);
    lblOtherProps.Caption = Word(W::RSMSG_OTHER);
    lblFeathering.Caption = Word(W::RSMsg_Feathering) + colon;
    edtFeathering.Hint = Word(W::RSMsg_Feathering);
    lblRotation.Caption = Word(W::RSMsg_Rotation) + colon;
    edtRotate.Hint = Word(W::RSMsg_Rotation);
    lblTrackbar.Caption = Word(kModes[static_cast<size_t>(fTrackbarMode)].Label) + colon;
    btnOK.Caption = Word(W::RSMSG_OK);
    btnCancel.Caption = Word(W::RSMSG_CANCEL);
}

// Loads a picture into fBrushImage and refreshes the preview; the tool receives it in ApplyToTool.
// Cancelling the file dialog changes nothing.
void TRSBrushProps::btnLoadBrushClick() {
    // The components' open dialog for images (the dialog service's plain one when the
    // settings ask for the system's dialogs).
    TOpenRastrumDialog open;
    open.SetShowFormats(TRSShowFormats::rssfImagesOnly);
    open.ModernDialog = GetGlobalSettings()->UseWindowsOpenSaveDialogs();
    open.Options.Include(TOpenOption::ofEnableSizing);
    open.Title = Word(W::RSMsg_LoadAnImageFromFile);
    if (!open.Execute())
        return;
    // Read through an I/O component of its own; a file that does not read leaves the brush
    // image as it was.
    TRastrumIO io;
    bool read = false;
    try {
        // A false result, an empty picture and an exception all count as the same failure and end
        // in one message, before fBrushImage is touched.
        read = io.LoadFromFileAuto(open.FileName()) && !io.RSBitmap()->IsEmpty();
    } catch (const std::exception&) {
        read = false;
    }
    if (!read) {
        MessageDlg(Word(W::RSMsg_LoadAnImageFromFile) + ": " + open.FileName(), TMsgDlgType::mtError,
                   {TMsgDlgBtn::mbOK});
        return;
    }
    fBrushImage->Assign(io.RSBitmap());
    // With the button as the sender the linked sizes stay as they are, even when the link is
    // ticked; only the preview and the control states are renewed.
    ControlChange(&btnLoadBrush);
}

void TRSBrushProps::cmbGradientDrawItem(TCanvas& Canvas, int32_t Index, const TRect& Rect) {
    // Index is used on Items below, so an entry outside the list, such as -1 for no selection, is
    // not drawn.
    if (Index < 0 || Index >= static_cast<int32_t>(cmbGradient.Items.size()))
        return;
    // The samples use the colours now chosen in the dialog, not those stored in the tool.
    DrawGradientListItem(Canvas, Rect, cmbGradient.Enabled, static_cast<TRSGDIPlusGradient>(Index),
                         btnBrushColor.SelectedColor(), btnBrushColor2.SelectedColor(),
                         cmbGradient.Items[static_cast<size_t>(Index)]);
}

// Builds, fills, shows and applies the dialog in one call. True means OK was pressed; a missing
// tool and a cancelled dialog both give false and write to no tool.
bool TRSBrushProps::ShowProperties(TRastrumView& View, bool ApplyAll) {
    TRSBrushProps d(View);
    TRSCursorToolInteraction* active = d.ActiveTool();
    if (!active)
        return false;
    // Comes before OnShowDialog, so the view's handler gets a form that already holds the tool's
    // values.
    d.FillFromTool(*active);
    d.Host.Font = &GetDialogFont(nullptr);
    if (View.OnShowDialog)
        View.OnShowDialog(&View, TRSDlgType::rsfBrushProperties, d.Host);
    if (d.Host.ShowModal() != TModalResult::mrOk)
        return false;
    // The mode is read again after the modal loop, and the tools to write are chosen from it, with
    // the brush as the fallback as in ActiveTool. In clone mode only the clone tool is written;
    // with ApplyAll it is retouch, clone and brush in turn.
    const TRSMouseInteract mode = View.MouseInteractGeneral();
    const bool retouch = mode.Contains(TRSMouseInteractItems::miRetouchTool);
    const bool clone = mode.Contains(TRSMouseInteractItems::miCloneTool);
    // The cast drops a null tool or one that is not a cursor tool, so the calls below need no
    // checks of their own.
    const auto apply = [&d](TRSUserInteraction* Tool) {
        if (auto* t = dynamic_cast<TRSCursorToolInteraction*>(Tool))
            d.ApplyToTool(*t);
    };
    if (ApplyAll || retouch)
        apply(View.RetouchTool());
    if (ApplyAll || clone)
        apply(View.CloneTool());
    if (ApplyAll || (!retouch && !clone))
        apply(View.BrushTool());
    return true;
}

// Installs the brush dialog as the hook, then registers the previews dialog, the layer dialog and
// the command rows. The hook captures nothing, and each call builds a dialog of its own, so no
// state passes from one showing to the next.
void RegisterAdjustDialogsUnit() {
    gPrevious = SetBrushPropertiesDialog(
        [](TRastrumView& View, bool ApplyAll) { return TRSBrushProps::ShowProperties(View, ApplyAll); });
    (void)gPrevious;
    RegisterPreviewsDialog();
    RegisterLayerPropertiesDialog();
    RegisterAdjustCommands();
}

} // namespace rs
