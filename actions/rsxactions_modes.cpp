#include "rsxactions_modes.h"

#include "rastrumview.h"
#include "rsdrawhelpers.h"
#include "rspdfviewer.h"

namespace rs {

namespace {

using W = TMsgLanguageWords;
using T = TRSActionType;
using P = TRSActionProperty;

constexpr TRSActionProperties kPdf{P::iapSupportsPdfViewer};
constexpr TRSActionProperties kImage{P::iapRequiresImage};
constexpr TRSActionProperties kNone{};

const TRSActionDef kModeActionDefs[] = {
    // The modes.
    Made<TRastrumViewMouseSelect>({"TRastrumViewMouseSelect", "tool.mode.Select", W::RSMsg_RectangularSelect,
                                   W::RSMsg_SelectARectangularAreaOfYourImage, false, 53, T::rsaRadioButton,
                                   kPdf, 0}),
    Made<TRastrumViewMouseSelectCircle>({"TRastrumViewMouseSelectCircle", "tool.mode.SelectCircle",
                                         W::RSMsg_CircularSelect, W::RSMsg_SelectACircularAreaOfYourImage,
                                         false, 54, T::rsaRadioButton, kPdf, 0}),
    Made<TRastrumViewMouseSelectLasso>({"TRastrumViewMouseSelectLasso", "tool.mode.SelectLasso",
                                        W::RSMsg_LassoSelect,
                                        W::RSMsg_PerformAnIrregularSelectionOfYourImageByDraggingTheMouse,
                                        false, 55, T::rsaRadioButton, kPdf, 0}),
    Made<TRastrumViewMouseSelectMagicWand>(
        {"TRastrumViewMouseSelectMagicWand", "tool.mode.SelectMagicWand", W::RSMsg_SelectByColor,
         W::RSMsg_SelectAPortionOfYourImageOfASimilarColor, false, 56, T::rsaRadioButton, kPdf, 0}),
    Made<TRastrumViewMouseSelectPolygon>({"TRastrumViewMouseSelectPolygon", "tool.mode.SelectPolygon",
                                          W::RSMsg_PolygonSelect,
                                          W::RSMsg_PerformAnIrregularSelectionOfYourImageByClickingTheMouse,
                                          false, 57, T::rsaRadioButton, kPdf, 0}),
    Made<TRastrumViewMouseSelectZoom>({"TRastrumViewMouseSelectZoom", "tool.mode.SelectZoom",
                                       W::RSMsg_ZoomToSelection, W::RSMsg_SelectAnAreaOfTheImageToZoomInto,
                                       false, 58, T::rsaRadioButton, kPdf, 0}),
    // The hint is word 489, ". ", word 461 (UpdateLanguage of the class).
    Made<TRastrumViewMouseZoomAndScroll>(
        {"TRastrumViewMouseZoomAndScroll", "tool.mode.ZoomAndScroll", W::RSMsg_ZoomAndScroll,
         W::RSMsg_LeftClickTheImageToZoomInRightClickToZoomOut, false, 187, T::rsaRadioButton, kPdf, 0}),
    Made<TRastrumViewColorFillTool>({"TRastrumViewColorFillTool", "tool.mode.ColorFill", W::RSMsg_FloodFill,
                                     W::RSMsg_ClickToReplaceTheColorOfAnAreaWithANewColor, false, 67,
                                     T::rsaRadioButton, kImage, 0}),
    Made<TRastrumViewMouseColorPicker>({"TRastrumViewMouseColorPicker", "tool.mode.ColorPicker",
                                        W::RSMsg_ColorPicker, W::RSMsg_ClickTheImageToSelectAColor, false, 69,
                                        T::rsaRadioButton, kPdf, 0}),
    Made<TRastrumViewMouseMeasureLength>({"TRastrumViewMouseMeasureLength", "tool.mode.MeasureLength",
                                          W::RSMsg_MeasureLength, W::RSMsg_MeasureTheDistanceBetweenTwoPoints,
                                          false, 184, T::rsaRadioButton, kNone, 0}),
    Made<TRastrumViewMouseMeasureRect>({"TRastrumViewMouseMeasureRect", "tool.mode.MeasureRect",
                                        W::RSMsg_MeasureArea, W::RSMsg_MeasureARectangularArea, false, 185,
                                        T::rsaRadioButton, kNone, 0}),
    Made<TRastrumViewMouseMeasureEllipse>({"TRastrumViewMouseMeasureEllipse", "tool.mode.MeasureEllipse",
                                           W::RSMsg_MeasureEllipse, W::RSMsg_MeasureACircularArea, false, 186,
                                           T::rsaRadioButton, kNone, 0}),
    Made<TRastrumViewMouseMeasurePath>({"TRastrumViewMouseMeasurePath", "tool.mode.MeasurePath",
                                        W::RSMsg_MeasurePath, W::RSMsg_MeasureAPathOrAreaWithMultipleClicks,
                                        false, 246, T::rsaRadioButton, kNone, 0}),
    Made<TRastrumViewMouseMeasureAngle>({"TRastrumViewMouseMeasureAngle", "tool.mode.MeasureAngle",
                                         W::RSMsg_MeasureAngle, W::RSMsg_MeasureAnAngleByClickingThreePoints,
                                         false, 191, T::rsaRadioButton, kNone, 0}),
    Made<TRastrumViewMousePdfSelect>(
        {"TRastrumViewMousePdfSelect", "tool.mode.PdfSelect", W::RSMsg_SelectTextAndImages,
         W::RSMsg_SelectTextAndImagesWithinTheCurrentPage, false, 247, T::rsaRadioButton, kPdf, 0}),
    // The tools (brush and retouch captions follow the fill and the mode).
    Made<TRastrumViewBrushTool>({"TRastrumViewBrushTool", "tool.toggle.Brush", W::RSMsg_PaintBrush,
                                 W::RSMsg_PaintOntoTheImage, false, 176, T::rsaCheckbox, kImage, 0}),
    Made<TRastrumViewSprayTool>({"TRastrumViewSprayTool", "tool.toggle.Brush", W::RSMsg_SprayCan,
                                 W::RSMsg_SprayOntoTheImage, false, 177, T::rsaCheckbox, kImage, 0}),
    Made<TRastrumViewEraserTool>({"TRastrumViewEraserTool", "tool.toggle.Brush", W::RSMsg_Eraser,
                                  W::RSMsg_UseTheMouseToEraseTheImage, false, 182, T::rsaCheckbox, kImage,
                                  0}),
    Made<TRastrumViewBackgroundEraserTool>(
        {"TRastrumViewBackgroundEraserTool", "tool.toggle.Brush", W::RSMsg_EraseBackground,
         W::RSMsg_PaintTheBackgroundAreaOfTheImageToEraseIt, false, 216, T::rsaCheckbox, kImage, 0}),
    Made<TRastrumViewSmudgeTool>({"TRastrumViewSmudgeTool", "tool.toggle.Retouch", W::RSMsg_Smudge,
                                  W::RSMsg_UseMouseToSmudgeTheImage, false, 218, T::rsaCheckbox, kImage, 0}),
    Made<TRastrumViewBlurTool>({"TRastrumViewBlurTool", "tool.toggle.Retouch", W::RSMsg_BLUR,
                                W::RSMsg_UseMouseToBlurTheImage, false, 219, T::rsaCheckbox, kImage, 0}),
    Made<TRastrumViewMotionBlurTool>({"TRastrumViewMotionBlurTool", "tool.toggle.Retouch",
                                      W::RSMsg_MOTIONBLUR, W::RSMsg_UseMouseToAddMotionBlurTheImage, false,
                                      220, T::rsaCheckbox, kImage, 0}),
    Made<TRastrumViewSmoothTool>({"TRastrumViewSmoothTool", "tool.toggle.Retouch", W::RSMsg_Smooth,
                                  W::RSMsg_UseMouseToSmoothTheImage, false, 221, T::rsaCheckbox, kImage, 0}),
    Made<TRastrumViewPixelizeTool>({"TRastrumViewPixelizeTool", "tool.toggle.Retouch", W::RSMsg_Pixelize,
                                    W::RSMsg_UseMouseToPixelizeTheImage, false, 222, T::rsaCheckbox, kImage,
                                    0}),
    Made<TRastrumViewBrightnessTool>({"TRastrumViewBrightnessTool", "tool.toggle.Retouch",
                                      W::RSMSG_BRIGHTNESS, W::RSMsg_UseMouseToBrightenTheImage, false, 223,
                                      T::rsaCheckbox, kImage, 0}),
    Made<TRastrumViewInpaintTool>({"TRastrumViewInpaintTool", "tool.toggle.Retouch", W::RSMsg_Inpaint,
                                   W::RSMsg_UseMouseToFixBlemishesInTheImage, false, 224, T::rsaCheckbox,
                                   kImage, 0}),
    Made<TRastrumViewCloneTool>({"TRastrumViewCloneTool", "tool.toggle.Clone", W::RSMsg_CloneBrushTool,
                                 W::RSMsg_CloneContentFromOneAreaOfTheImageToAnother, false, 175,
                                 T::rsaCheckbox, kImage, 0}),
    Made<TRastrumViewRotateTool>({"TRastrumViewRotateTool", "tool.toggle.Rotate", W::RSMsg_DragToRotate,
                                  W::RSMsg_DragTheImageToFreelyRotate, false, 178, T::rsaCheckbox, kImage,
                                  0}),
    // The parameters.
    Made<TRastrumViewPromptForColor>({"TRastrumViewPromptForColor", "tool.ApplyColor", W::RSMsg_SelectColor,
                                      W::RSMsg_DisplayTheColorSelector, true, 66, T::rsaButton, kNone, 0}),
    Made<TRastrumViewBrushSize>({"TRastrumViewBrushSize", "tool.BrushSize", W::RSMsg_BrushSize,
                                 W::RSMsg_BrushSize, false, 205, T::rsaButton, kImage, 0}),
};

const TRSActionDef& ModeDef(const char* ClassName) {
    return FindActionDef(kModeActionDefs, ClassName);
}

// The caption and hint words of a value of E (a brush fill, a retouch mode).
template <class E> struct TWords {
    E Value;
    W Caption;
    W Hint;
};

// The words of Value in Rows; false (the words unchanged) for a value without a row.
template <class E, std::size_t N> bool WordsOf(const TWords<E> (&Rows)[N], E Value, W& Caption, W& Hint) {
    for (const TWords<E>& r : Rows)
        if (r.Value == Value) {
            Caption = r.Caption, Hint = r.Hint;
            return true;
        }
    return false;
}

const TWords<TRSBrushFill> kBrushFillWords[] = {
    {TRSBrushFill::rsbfSolid, W::RSMsg_PaintBrush, W::RSMsg_PaintOntoTheImage},
    {TRSBrushFill::rsbfTexturedSpray, W::RSMsg_SprayCan, W::RSMsg_SprayOntoTheImage},
    {TRSBrushFill::rsbfEraser, W::RSMsg_Eraser, W::RSMsg_UseTheMouseToEraseTheImage},
    {TRSBrushFill::rsbfSmartEraser, W::RSMsg_EraseBackground,
     W::RSMsg_PaintTheBackgroundAreaOfTheImageToEraseIt},
};

// Where a mode has no hint of its own, the hint is the caption.
const TWords<TRSRetouchMode> kRetouchWords[] = {
    {TRSRetouchMode::rsrmSmudge, W::RSMsg_Smudge, W::RSMsg_UseMouseToSmudgeTheImage},
    {TRSRetouchMode::rsrmBlur, W::RSMsg_BLUR, W::RSMsg_UseMouseToBlurTheImage},
    {TRSRetouchMode::rsrmMotionBlur, W::RSMsg_MOTIONBLUR, W::RSMsg_UseMouseToAddMotionBlurTheImage},
    {TRSRetouchMode::rsrmAutoSharpen, W::RSMsg_AUTOSHARPEN, W::RSMsg_AUTOSHARPEN},
    {TRSRetouchMode::rsrmSharpen, W::RSMSG_SHARPEN, W::RSMSG_SHARPEN},
    {TRSRetouchMode::rsrmUnsharpen, W::RSMsg_UNSHARPEN, W::RSMsg_UNSHARPEN},
    {TRSRetouchMode::rsrmSmooth, W::RSMsg_Smooth, W::RSMsg_UseMouseToSmoothTheImage},
    {TRSRetouchMode::rsrmDEVaroruSmooth, W::RSMsg_Smooth, W::RSMsg_UseMouseToSmoothTheImage},
    {TRSRetouchMode::rsrmPixelize, W::RSMsg_Pixelize, W::RSMsg_UseMouseToPixelizeTheImage},
    {TRSRetouchMode::rsrmBrightness, W::RSMSG_BRIGHTNESS, W::RSMsg_UseMouseToBrightenTheImage},
    {TRSRetouchMode::rsrmSaturation, W::RSMSG_SATURATION, W::RSMSG_SATURATION},
    {TRSRetouchMode::rsrmWave, W::RSMSG_WAVE, W::RSMSG_WAVE},
    {TRSRetouchMode::rsrmPencilSketch, W::RSMsg_PencilSketch, W::RSMsg_PencilSketch},
    {TRSRetouchMode::rsrmDEVaroruInpaint, W::RSMsg_Inpaint, W::RSMsg_UseMouseToFixBlemishesInTheImage},
    {TRSRetouchMode::rsrmCustom, W::RSMsg_Retouch, W::RSMsg_UseMouseToApplyRetouchEffectsToTheImage},
};

// Whether the view's PDF viewer is on and lays out all pages at once.
bool PdfShowsAllPages(TRastrumView& V) {
    auto* pdf = dynamic_cast<TRSPdfViewerInteraction*>(V.EnabledPdfViewer());
    return pdf && pdf->ShowAllPages();
}

} // namespace

std::span<const TRSActionDef> ModeActionDefs() {
    return kModeActionDefs;
}

std::unique_ptr<TBaseRastrumViewAction> NewModeAction(std::string_view ClassName, TComponent* AOwner) {
    using A = TBaseRastrumViewAction;
    return MakeActionByName<A>(kModeActionDefs, ClassName, AOwner);
}

// ---------------------------------------------------------------------------------------
// Modes

TRastrumViewMouseInteract::TRastrumViewMouseInteract(TComponent* AOwner) : TBaseRastrumViewAction(AOwner) {
    SetActionType(TRSActionType::rsaRadioButton);
    SetActionProperties(kPdf);
}

void TRastrumViewMouseInteract::Setup(const char* ClassName, TRSMouseInteractItems Own,
                                      std::optional<TRSMouseInteractItems> Pair) {
    fMouseInteract = Own;
    fPair = Pair;
    ApplyDef(ModeDef(ClassName));
}

bool TRastrumViewMouseInteract::IsInteractActive(TObject* Target) {
    TRastrumView* v = GetTargetView(Target);
    return v && MouseModeActive(*v, fMouseInteract, fPair);
}

void TRastrumViewMouseInteract::UpdateTarget(TObject* Target) {
    bool allowed = true;
    TRastrumView* v = GetTargetView(Target);
    if (v && IsViewEnabled(Target) && PdfShowsAllPages(*v)) {
        using enum TRSMouseInteractItems;
        const bool selectionShape = fMouseInteract >= miSelect && fMouseInteract <= miSelectChromaKey;
        allowed = !selectionShape && fMouseInteract != miPdfSelectRgn;
    }
    const TRSCommand* row = CommandRow();
    SetEnabled(BaseEnabled(Target) && allowed && v && row && CommandEnabled(*row, {v}));
    SetChecked(IsInteractActive(Target));
}

void TRastrumViewMouseInteract::ExecuteTarget(TObject* Target) {
    TRSCommandParamsOf<TRSMouseModeParams> p;
    p.Record.Exclusive = fExclusive;
    p.Record.AllowDeselect = fAllowDeselect;
    if (RunViewCommand(Target, {}, &p))
        DoActionExecute(Target);
}

#define RS_MODE_ACTION_BODY(Class, ...)                                                                      \
    Class::Class(TComponent* AOwner) : TRastrumViewMouseInteract(AOwner) {                                   \
        Setup(#Class, __VA_ARGS__);                                                                          \
    }
using enum TRSMouseInteractItems;
RS_MODE_ACTION_BODY(TRastrumViewMouseSelect, miSelect)
RS_MODE_ACTION_BODY(TRastrumViewMouseSelectCircle, miSelectCircle)
RS_MODE_ACTION_BODY(TRastrumViewMouseSelectLasso, miSelectLasso)
RS_MODE_ACTION_BODY(TRastrumViewMouseSelectMagicWand, miSelectMagicWand)
RS_MODE_ACTION_BODY(TRastrumViewMouseSelectPolygon, miSelectPolygon)
RS_MODE_ACTION_BODY(TRastrumViewMouseSelectZoom, miSelectZoom)
RS_MODE_ACTION_BODY(TRastrumViewColorFillTool, miColorFill)
RS_MODE_ACTION_BODY(TRastrumViewMouseColorPicker, miColorPicker)
RS_MODE_ACTION_BODY(TRastrumViewMouseMeasureLength, miMeasureLength)
RS_MODE_ACTION_BODY(TRastrumViewMouseMeasureRect, miMeasureRect)
RS_MODE_ACTION_BODY(TRastrumViewMouseMeasureEllipse, miMeasureEllipse)
RS_MODE_ACTION_BODY(TRastrumViewMouseMeasurePath, miMeasurePath)
RS_MODE_ACTION_BODY(TRastrumViewMouseMeasureAngle, miMeasureAngle)
#undef RS_MODE_ACTION_BODY

TRastrumViewMousePdfSelect::TRastrumViewMousePdfSelect(TComponent* AOwner)
    : TRastrumViewMouseInteract(AOwner) {
    fExclusive = true;
    Setup("TRastrumViewMousePdfSelect", miPdfSelectText, miPdfSelectRgn);
}

TRastrumViewMouseZoomAndScroll::TRastrumViewMouseZoomAndScroll(TComponent* AOwner)
    : TRastrumViewMouseInteract(AOwner) {
    fExclusive = true;
    Setup("TRastrumViewMouseZoomAndScroll", miZoom, miScroll);
}

void TRastrumViewMouseZoomAndScroll::UpdateLanguage() {
    TRastrumViewMouseInteract::UpdateLanguage();
    SetHint(GetMsgWord(W::RSMsg_LeftClickTheImageToZoomInRightClickToZoomOut) + ". " +
            GetMsgWord(W::RSMsg_ClickTheImageAndDragTheMouseToScroll));
}

// ---------------------------------------------------------------------------------------
// Tools

void TRastrumViewToolSwitch::UpdateTarget(TObject* Target) {
    TRastrumView* v = GetTargetView(Target);
    const TRSCommand* row = CommandRow();
    SetEnabled(BaseEnabled(Target) && v && row && CommandEnabled(*row, {v}));
    SetChecked(v && IsViewEnabled(Target) && ToolSwitchOn(*v, KindOf(), fSwitch.Record));
}

void TRastrumViewToolSwitch::ExecuteTarget(TObject* Target) {
    if (RunViewCommand(Target, {}, &fSwitch))
        DoActionExecute(Target);
}

TRastrumViewBaseBrushTool::TRastrumViewBaseBrushTool(TComponent* AOwner, const char* ClassName,
                                                     TRSBrushFill Fill)
    : TRastrumViewToolSwitch(AOwner, TRSToolSwitchKind::rstsBrush) {
    fSwitch.Record.BrushShape = TRSCursorShape::rscsCircle;
    fSwitch.Record.BrushFill = Fill;
    fSwitch.Record.EraserOpacity = 100;
    ApplyDef(ModeDef(ClassName));
}

void TRastrumViewBaseBrushTool::SetBrushFill(TRSBrushFill V) {
    if (V == fSwitch.Record.BrushFill)
        return;
    fSwitch.Record.BrushFill = V;
    UpdateLanguage();
}

void TRastrumViewBaseBrushTool::UpdateLanguage() {
    W caption, hint;
    if (WordsOf(kBrushFillWords, fSwitch.Record.BrushFill, caption, hint)) {
        SetCaption(GetMsgWord(caption));
        SetHint(GetMsgWord(hint));
    }
}

TRastrumViewBrushTool::TRastrumViewBrushTool(TComponent* AOwner)
    : TRastrumViewBaseBrushTool(AOwner, "TRastrumViewBrushTool", TRSBrushFill::rsbfSolid) {}
TRastrumViewSprayTool::TRastrumViewSprayTool(TComponent* AOwner)
    : TRastrumViewBaseBrushTool(AOwner, "TRastrumViewSprayTool", TRSBrushFill::rsbfTexturedSpray) {}
TRastrumViewEraserTool::TRastrumViewEraserTool(TComponent* AOwner)
    : TRastrumViewBaseBrushTool(AOwner, "TRastrumViewEraserTool", TRSBrushFill::rsbfEraser) {}
TRastrumViewBackgroundEraserTool::TRastrumViewBackgroundEraserTool(TComponent* AOwner)
    : TRastrumViewBaseBrushTool(AOwner, "TRastrumViewBackgroundEraserTool", TRSBrushFill::rsbfSmartEraser) {}

TRastrumViewBaseRetouchTool::TRastrumViewBaseRetouchTool(TComponent* AOwner, const char* ClassName,
                                                         TRSRetouchMode Mode)
    : TRastrumViewToolSwitch(AOwner, TRSToolSwitchKind::rstsRetouch) {
    fSwitch.Record.RetouchMode = Mode;
    ApplyDef(ModeDef(ClassName));
}

void TRastrumViewBaseRetouchTool::SetRetouchMode(TRSRetouchMode V) {
    fSwitch.Record.RetouchMode = V;
    UpdateLanguage();
}

void TRastrumViewBaseRetouchTool::UpdateLanguage() {
    W caption = W::RSMsg_Retouch, hint = W::RSMsg_UseMouseToApplyRetouchEffectsToTheImage;
    WordsOf(kRetouchWords, fSwitch.Record.RetouchMode, caption, hint);
    SetCaption(GetMsgWord(caption));
    SetHint(GetMsgWord(hint));
}

#define RS_RETOUCH_ACTION_BODY(Class, Mode)                                                                  \
    Class::Class(TComponent* AOwner) : TRastrumViewBaseRetouchTool(AOwner, #Class, TRSRetouchMode::Mode) {}
RS_RETOUCH_ACTION_BODY(TRastrumViewSmudgeTool, rsrmSmudge)
RS_RETOUCH_ACTION_BODY(TRastrumViewBlurTool, rsrmBlur)
RS_RETOUCH_ACTION_BODY(TRastrumViewMotionBlurTool, rsrmMotionBlur)
RS_RETOUCH_ACTION_BODY(TRastrumViewSmoothTool, rsrmSmooth)
RS_RETOUCH_ACTION_BODY(TRastrumViewPixelizeTool, rsrmPixelize)
RS_RETOUCH_ACTION_BODY(TRastrumViewBrightnessTool, rsrmBrightness)
RS_RETOUCH_ACTION_BODY(TRastrumViewInpaintTool, rsrmDEVaroruInpaint)
#undef RS_RETOUCH_ACTION_BODY

TRastrumViewCloneTool::TRastrumViewCloneTool(TComponent* AOwner)
    : TRastrumViewToolSwitch(AOwner, TRSToolSwitchKind::rstsClone) {
    ApplyDef(ModeDef("TRastrumViewCloneTool"));
}

TRastrumViewRotateTool::TRastrumViewRotateTool(TComponent* AOwner)
    : TRastrumViewToolSwitch(AOwner, TRSToolSwitchKind::rstsRotate) {
    ApplyDef(ModeDef("TRastrumViewRotateTool"));
}

// ---------------------------------------------------------------------------------------
// Parameters

TRastrumViewPromptForColor::TRastrumViewPromptForColor(TComponent* AOwner) : TBaseRastrumViewAction(AOwner) {
    ApplyDef(ModeDef("TRastrumViewPromptForColor"));
}

void TRastrumViewPromptForColor::UpdateTarget(TObject* Target) {
    TRastrumView* v = GetTargetView(Target);
    const TRSCommand* row = CommandRow();
    SetEnabled(BaseEnabled(Target) && v && row && CommandEnabled(*row, {v, &fColor}));
}

void TRastrumViewPromptForColor::ExecuteTarget(TObject* Target) {
    TRastrumView* v = GetTargetView(Target);
    if (!v)
        return;
    TColor color = fColor.Record.Color;
    if (ExecuteColorDialogBelowControl(color, ActionComponent())) {
        fColor.Record.Color = color;
        RunViewCommand(Target, {}, &fColor);
        if (v->OnUserInteraction)
            v->OnUserInteraction(v, TRSUserInteractionEvent::rsiColorPickerClick, color);
    }
    DoActionExecute(Target);
}

TRastrumViewBrushSize::TRastrumViewBrushSize(TComponent* AOwner) : TBaseRastrumViewAction(AOwner) {
    ApplyDef(ModeDef("TRastrumViewBrushSize"));
}

void TRastrumViewBrushSize::ExecuteTarget(TObject* Target) {
    TRSCommandParamsOf<TRSBrushSizeStepParams> p;
    p.Record.Step = CursorStepDirection(ActionComponent());
    if (RunViewCommand(Target, {}, &p))
        NotifyLayerChange(Target, TRSLayerEvent::rslAction, -1);
}

} // namespace rs
