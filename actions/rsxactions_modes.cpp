/*
 * Registers the view's mouse mode, tool and tool parameter actions in one table and turns their
 * update and execute calls into view commands. A constructor stores what its class owns, if
 * anything, then applies the table row found under its class name. On update, the mode, tool and
 * colour actions fetch the target's view and their command row, ask the row's rule whether it may
 * run, and set the enabled state. On execute, a parameter record goes to RunViewCommand. Mode and
 * brush size actions build that record afresh for each run, while the tool switches and the colour
 * action keep theirs as a member, because it carries state from one run to the next.
 */
#include "rsxactions_modes.h"

#include "rastrumview.h"
#include "rsdrawhelpers.h"
#include "rspdfviewer.h"

namespace rs {

namespace {

using W = TMsgLanguageWords;
using T = TRSActionType;
using P = TRSActionProperty;

// The property sets the rows choose from: selection, zoom, picker and PDF modes take kPdf, flood
// fill, the tools and brush size take kImage, and the measures and the colour prompt take kNone.
constexpr TRSActionProperties kPdf{P::iapSupportsPdfViewer};
constexpr TRSActionProperties kImage{P::iapRequiresImage};
constexpr TRSActionProperties kNone{};

// Each class appears twice in its row, as the type given to Made and as text. The text is the key
// the constructors look up, so renaming a class means changing both here as well as the name its
// constructor passes. Several rows may share one command: brush, spray and both erasers all use
// "tool.toggle.Brush", and the second argument tells their looks apart.
const TRSActionDef kModeActionDefs[] = {
    // The modes.
    Made<TRastrumViewMouseSelect>(
        PresentedDef("TRastrumViewMouseSelect", ViewModeCommandLook("tool.mode.Select"), kPdf)),
    Made<TRastrumViewMouseSelectCircle>(
        PresentedDef("TRastrumViewMouseSelectCircle", ViewModeCommandLook("tool.mode.SelectCircle"), kPdf)),
    Made<TRastrumViewMouseSelectLasso>(
        PresentedDef("TRastrumViewMouseSelectLasso", ViewModeCommandLook("tool.mode.SelectLasso"), kPdf)),
    Made<TRastrumViewMouseSelectMagicWand>(PresentedDef(
        "TRastrumViewMouseSelectMagicWand", ViewModeCommandLook("tool.mode.SelectMagicWand"), kPdf)),
    Made<TRastrumViewMouseSelectPolygon>(
        PresentedDef("TRastrumViewMouseSelectPolygon", ViewModeCommandLook("tool.mode.SelectPolygon"), kPdf)),
    Made<TRastrumViewMouseSelectZoom>(
        PresentedDef("TRastrumViewMouseSelectZoom", ViewModeCommandLook("tool.mode.SelectZoom"), kPdf)),
    // The hint is word 489, ". ", word 461 (UpdateLanguage of the class).
    Made<TRastrumViewMouseZoomAndScroll>(
        PresentedDef("TRastrumViewMouseZoomAndScroll", ViewModeCommandLook("tool.mode.ZoomAndScroll"), kPdf)),
    Made<TRastrumViewColorFillTool>(
        PresentedDef("TRastrumViewColorFillTool", ViewModeCommandLook("tool.mode.ColorFill"), kImage)),
    Made<TRastrumViewMouseColorPicker>(
        PresentedDef("TRastrumViewMouseColorPicker", ViewModeCommandLook("tool.mode.ColorPicker"), kPdf)),
    Made<TRastrumViewMouseMeasureLength>(PresentedDef("TRastrumViewMouseMeasureLength",
                                                      ViewModeCommandLook("tool.mode.MeasureLength"), kNone)),
    Made<TRastrumViewMouseMeasureRect>(
        PresentedDef("TRastrumViewMouseMeasureRect", ViewModeCommandLook("tool.mode.MeasureRect"), kNone)),
    Made<TRastrumViewMouseMeasureEllipse>(PresentedDef(
        "TRastrumViewMouseMeasureEllipse", ViewModeCommandLook("tool.mode.MeasureEllipse"), kNone)),
    Made<TRastrumViewMouseMeasurePath>(
        PresentedDef("TRastrumViewMouseMeasurePath", ViewModeCommandLook("tool.mode.MeasurePath"), kNone)),
    Made<TRastrumViewMouseMeasureAngle>(
        PresentedDef("TRastrumViewMouseMeasureAngle", ViewModeCommandLook("tool.mode.MeasureAngle"), kNone)),
    Made<TRastrumViewMousePdfSelect>(
        PresentedDef("TRastrumViewMousePdfSelect", ViewModeCommandLook("tool.mode.PdfSelect"), kPdf)),
    // The tools (brush and retouch captions follow the fill and the mode).
    Made<TRastrumViewBrushTool>(
        PresentedDef("TRastrumViewBrushTool", ViewModeCommandLook("tool.toggle.Brush"), kImage)),
    Made<TRastrumViewSprayTool>(
        PresentedDef("TRastrumViewSprayTool", ViewModeCommandLook("tool.toggle.Brush", "SprayCan"), kImage)),
    Made<TRastrumViewEraserTool>(
        PresentedDef("TRastrumViewEraserTool", ViewModeCommandLook("tool.toggle.Brush", "Eraser"), kImage)),
    Made<TRastrumViewBackgroundEraserTool>(
        PresentedDef("TRastrumViewBackgroundEraserTool",
                     ViewModeCommandLook("tool.toggle.Brush", "EraseBackground"), kImage)),
    Made<TRastrumViewSmudgeTool>(
        PresentedDef("TRastrumViewSmudgeTool", ViewModeCommandLook("tool.toggle.Retouch", "Smudge"), kImage)),
    Made<TRastrumViewBlurTool>(
        PresentedDef("TRastrumViewBlurTool", ViewModeCommandLook("tool.toggle.Retouch", "BLUR"), kImage)),
    Made<TRastrumViewMotionBlurTool>(PresentedDef(
        "TRastrumViewMotionBlurTool", ViewModeCommandLook("tool.toggle.Retouch", "MOTIONBLUR"), kImage)),
    Made<TRastrumViewSmoothTool>(
        PresentedDef("TRastrumViewSmoothTool", ViewModeCommandLook("tool.toggle.Retouch", "Smooth"), kImage)),
    Made<TRastrumViewPixelizeTool>(PresentedDef(
        "TRastrumViewPixelizeTool", ViewModeCommandLook("tool.toggle.Retouch", "Pixelize"), kImage)),
    Made<TRastrumViewBrightnessTool>(PresentedDef(
        "TRastrumViewBrightnessTool", ViewModeCommandLook("tool.toggle.Retouch", "BRIGHTNESS"), kImage)),
    Made<TRastrumViewInpaintTool>(PresentedDef(
        "TRastrumViewInpaintTool", ViewModeCommandLook("tool.toggle.Retouch", "Inpaint"), kImage)),
    Made<TRastrumViewCloneTool>(
        PresentedDef("TRastrumViewCloneTool", ViewModeCommandLook("tool.toggle.Clone"), kImage)),
    Made<TRastrumViewRotateTool>(
        PresentedDef("TRastrumViewRotateTool", ViewModeCommandLook("tool.toggle.Rotate"), kImage)),
    // The parameters.
    Made<TRastrumViewPromptForColor>(
        PresentedDef("TRastrumViewPromptForColor", ViewModeCommandLook("tool.ApplyColor"), kNone)),
    Made<TRastrumViewBrushSize>(
        PresentedDef("TRastrumViewBrushSize", ViewModeCommandLook("tool.BrushSize"), kImage)),
};

// The lookup goes by text at run time, so the compiler does not notice a class name that has no
// row.
const TRSActionDef& ModeDef(const char* ClassName) {
    return FindActionDef(kModeActionDefs, ClassName);
}

// The caption and hint words of a value of E (a brush fill, a retouch mode).
template <class E> struct TWords {
    E Value;
    // Caption and Hint are word identifiers, not texts. They go through GetMsgWord whenever
    // UpdateLanguage runs, so the tables need no change when the language does.
    W Caption;
    W Hint;
};

// The words of Value in Rows; false (the words unchanged) for a value without a row.
template <class E, std::size_t N> bool WordsOf(const TWords<E> (&Rows)[N], E Value, W& Caption, W& Hint) {
    // The scan stops at the first match, so a second row for the same value would never be read.
    for (const TWords<E>& r : Rows)
        if (r.Value == Value) {
            Caption = r.Caption, Hint = r.Hint;
            return true;
        }
    return false;
}

// The array size is deduced by WordsOf, so a new row is found without adjusting a count. A fill
// left out here makes the brush actions keep the caption and hint they already have.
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
    // A dynamic_cast of a null pointer gives null, so having no enabled viewer and having one of
    // another type both end up as false.
    auto* pdf = dynamic_cast<TRSPdfViewerInteraction*>(V.EnabledPdfViewer());
    return pdf && pdf->ShowAllPages();
}

} // namespace

// The span points into the static table and copies nothing; callers must not expect to own or
// change the rows.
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
    // These run before a derived constructor reaches Setup, so a value that ApplyDef sets as well
    // replaces the one given here.
    SetActionType(TRSActionType::rsaRadioButton);
    SetActionProperties(kPdf);
}

// Pair stays empty for a mode with a single item. Two actions pass one: zoom and scroll (miZoom
// with miScroll) and PDF selection (miPdfSelectText with miPdfSelectRgn).
void TRastrumViewMouseInteract::Setup(const char* ClassName, TRSMouseInteractItems Own,
                                      std::optional<TRSMouseInteractItems> Pair) {
    fMouseInteract = Own;
    fPair = Pair;
    ApplyDef(ModeDef(ClassName));
}

bool TRastrumViewMouseInteract::IsInteractActive(TObject* Target) {
    TRastrumView* v = GetTargetView(Target);
    // The pair goes along so that an action owning two items is not judged by fMouseInteract
    // alone.
    return v && MouseModeActive(*v, fMouseInteract, fPair);
}

void TRastrumViewMouseInteract::UpdateTarget(TObject* Target) {
    // Stays true unless the view is enabled and its PDF viewer shows all pages; only then can the
    // kind of mode forbid the action.
    bool allowed = true;
    TRastrumView* v = GetTargetView(Target);
    if (v && IsViewEnabled(Target) && PdfShowsAllPages(*v)) {
        using enum TRSMouseInteractItems;
        // A range test on the enumerators: whatever lies from miSelect to miSelectChromaKey counts
        // as a selection shape. Reordering the enum, or inserting an item between these two,
        // changes which actions are disabled here.
        const bool selectionShape = fMouseInteract >= miSelect && fMouseInteract <= miSelectChromaKey;
        allowed = !selectionShape && fMouseInteract != miPdfSelectRgn;
    }
    const TRSCommand* row = CommandRow();
    // The view and the row are tested before the row is dereferenced, so the order of these
    // conditions matters.
    SetEnabled(BaseEnabled(Target) && allowed && v && row && CommandEnabled(*row, {v}));
    // Set independently of the enabled state: a mode that is on keeps its check mark even while
    // its action is disabled.
    SetChecked(IsInteractActive(Target));
}

void TRastrumViewMouseInteract::ExecuteTarget(TObject* Target) {
    // The record carries just the two flags, read at the moment of the run. The mode itself comes
    // from the command bound to the action, for example "tool.mode.Select".
    TRSCommandParamsOf<TRSMouseModeParams> p;
    p.Record.Exclusive = fExclusive;
    p.Record.AllowDeselect = fAllowDeselect;
    // DoActionExecute follows only when the command reports success.
    if (RunViewCommand(Target, {}, &p))
        DoActionExecute(Target);
}

// #Class turns the class name into the text key of its table row, so the name cannot drift from
// the class being defined. The variable arguments are the items passed on to Setup.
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
    // Activating this mode clears the others. The flag is read at each run, so a later
    // SetExclusive still takes effect.
    fExclusive = true;
    Setup("TRastrumViewMousePdfSelect", miPdfSelectText, miPdfSelectRgn);
}

TRastrumViewMouseZoomAndScroll::TRastrumViewMouseZoomAndScroll(TComponent* AOwner)
    : TRastrumViewMouseInteract(AOwner) {
    fExclusive = true;
    // miZoom becomes fMouseInteract and miScroll the pair, so MouseInteract() reports miZoom
    // alone.
    Setup("TRastrumViewMouseZoomAndScroll", miZoom, miScroll);
}

void TRastrumViewMouseZoomAndScroll::UpdateLanguage() {
    // The base call has to come first; run after SetHint, it could put its own hint over the
    // joined one.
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
    // The action's own record takes part in the test, since several actions share a kind: brush
    // and spray are both rstsBrush and differ in BrushFill, so the kind alone could not tell which
    // one is on. A view that is not enabled clears the check mark too.
    SetChecked(v && IsViewEnabled(Target) && ToolSwitchOn(*v, KindOf(), fSwitch.Record));
}

void TRastrumViewToolSwitch::ExecuteTarget(TObject* Target) {
    // The member record is passed, not a local copy, because the interaction sets remembered when
    // the tool goes on must still be there when a later run switches it off.
    if (RunViewCommand(Target, {}, &fSwitch))
        DoActionExecute(Target);
}

TRastrumViewBaseBrushTool::TRastrumViewBaseBrushTool(TComponent* AOwner, const char* ClassName,
                                                     TRSBrushFill Fill)
    : TRastrumViewToolSwitch(AOwner, TRSToolSwitchKind::rstsBrush) {
    // The record is filled before the def is applied, because UpdateLanguage takes the caption
    // from the fill stored in it. The opacity is set for every brush, so a brush later switched to
    // an eraser fill already has a value.
    fSwitch.Record.BrushShape = TRSCursorShape::rscsCircle;
    fSwitch.Record.BrushFill = Fill;
    fSwitch.Record.EraserOpacity = 100;
    ApplyDef(ModeDef(ClassName));
}

// Touches only the record and the words. The view gets the new fill with the next run, and the
// next UpdateTarget compares against it. Setting the same fill again does nothing, not even a
// refresh of the caption.
void TRastrumViewBaseBrushTool::SetBrushFill(TRSBrushFill V) {
    if (V == fSwitch.Record.BrushFill)
        return;
    fSwitch.Record.BrushFill = V;
    UpdateLanguage();
}

void TRastrumViewBaseBrushTool::UpdateLanguage() {
    // Both are uninitialised until WordsOf returns true, so they may be read only inside the if.
    // With rsbfTexturedSpray, for example, they become RSMsg_SprayCan and RSMsg_SprayOntoTheImage.
    W caption, hint;
    if (WordsOf(kBrushFillWords, fSwitch.Record.BrushFill, caption, hint)) {
        SetCaption(GetMsgWord(caption));
        SetHint(GetMsgWord(hint));
    }
}

// The four brush classes differ only in their table row and starting fill; the fill can be changed
// later through SetBrushFill.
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

// Unlike SetBrushFill, this reads the words again even when the mode stays the same. The smoothing
// tool's SetUseDEVaroru comes through here too.
void TRastrumViewBaseRetouchTool::SetRetouchMode(TRSRetouchMode V) {
    fSwitch.Record.RetouchMode = V;
    UpdateLanguage();
}

void TRastrumViewBaseRetouchTool::UpdateLanguage() {
    // The general retouch words are loaded first, because WordsOf leaves them alone when a mode
    // has no row. That is why its result can be ignored below, whereas the brush version has to
    // test it.
    W caption = W::RSMsg_Retouch, hint = W::RSMsg_UseMouseToApplyRetouchEffectsToTheImage;
    // rsrmSmooth and rsrmDEVaroruSmooth have the same words, so switching between them does not
    // change what the user reads.
    WordsOf(kRetouchWords, fSwitch.Record.RetouchMode, caption, hint);
    SetCaption(GetMsgWord(caption));
    SetHint(GetMsgWord(hint));
}

#define RS_RETOUCH_ACTION_BODY(Class, Mode)                                                                  \
    Class::Class(TComponent* AOwner) : TRastrumViewBaseRetouchTool(AOwner, #Class, TRSRetouchMode::Mode) {}
// Each class only picks a starting mode. Modes without a class here, such as rsrmSharpen or
// rsrmWave, are reached through SetRetouchMode, which also gives them their words.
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
    // Nothing is set in the record, so the clone tool starts with the defaults of
    // TRSToolSwitchParams.
    ApplyDef(ModeDef("TRastrumViewCloneTool"));
}

TRastrumViewRotateTool::TRastrumViewRotateTool(TComponent* AOwner)
    : TRastrumViewToolSwitch(AOwner, TRSToolSwitchKind::rstsRotate) {
    // Background colour and guide lines live in the same record; values set through the accessors
    // reach the view with the next run.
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
    // The rule receives the action's own record along with the view, so it can take the chosen
    // targets into account.
    SetEnabled(BaseEnabled(Target) && v && row && CommandEnabled(*row, {v, &fColor}));
}

void TRastrumViewPromptForColor::ExecuteTarget(TObject* Target) {
    TRastrumView* v = GetTargetView(Target);
    // Without a view nothing happens at all: no dialog opens and DoActionExecute is not called.
    if (!v)
        return;
    // The dialog works on a copy, so cancelling it leaves SelectedColor as it was.
    TColor color = fColor.Record.Color;
    if (ExecuteColorDialogBelowControl(color, ActionComponent())) {
        // Stored before the command runs, because the command takes the colour from this record.
        fColor.Record.Color = color;
        RunViewCommand(Target, {}, &fColor);
        // The handler is optional, hence the test. It is told of each confirmed colour, whatever
        // the command returned.
        if (v->OnUserInteraction)
            v->OnUserInteraction(v, TRSUserInteractionEvent::rsiColorPickerClick, color);
    }
    // Reached after a cancelled dialog as well, unlike in the mode and tool actions, where it
    // depends on the command's success.
    DoActionExecute(Target);
}

TRastrumViewBrushSize::TRastrumViewBrushSize(TComponent* AOwner) : TBaseRastrumViewAction(AOwner) {
    ApplyDef(ModeDef("TRastrumViewBrushSize"));
}

void TRastrumViewBrushSize::ExecuteTarget(TObject* Target) {
    TRSCommandParamsOf<TRSBrushSizeStepParams> p;
    // The direction depends on how the action was triggered, so it is worked out anew for each run
    // and not kept in the action.
    p.Record.Step = CursorStepDirection(ActionComponent());
    // The layer notification is sent only if the command succeeded.
    if (RunViewCommand(Target, {}, &p))
        NotifyLayerChange(Target, TRSLayerEvent::rslAction, -1);
}

} // namespace rs
