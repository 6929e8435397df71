// The layer property actions (see rsxactionslayers_props.h).
#include "rsxactionslayers_props.h"

#include <memory>
#include <string>

#include "rastrumview.h"
#include "rsdefs.h"
#include "rsdrawhelpers.h"
#include "rslayerpropcommands.h"

namespace rs {

namespace {

using enum TRSLayerEvent;

// The two curve commands and the nine text commands pass {} in place of this set, so their entries
// do not carry the selected-layer requirement.
constexpr TRSActionProperties kSelectedLayer{TRSActionProperty::iapRequiresSelectedLayer};

// The English hint of Invert Angle (other languages show the caption's word).
constexpr const char* kInvertAngleHint = "Invert the direction of the angle";

// clang-format off
constexpr TRSLayerPropActionDef kLayerPropActionDefs[] = {
    // Single commands.
    {Made<TRSImageLayerExecuteOpenDialog>(PresentedDef("TRSImageLayerExecuteOpenDialog", LayerPropCommandLook("layer.SelectImage"), kSelectedLayer)), rslAction},
    {Made<TRSLayerEditText>(PresentedDef("TRSLayerEditText", LayerPropCommandLook("layer.EditText"), kSelectedLayer)), rslEdited},
    {Made<TRSLayerRotateLeft>(PresentedDef("TRSLayerRotateLeft", LayerPropCommandLook("layer.RotateLeft"), kSelectedLayer)), rslRotated},
    {Made<TRSLayerRotateRight>(PresentedDef("TRSLayerRotateRight", LayerPropCommandLook("layer.RotateRight"), kSelectedLayer)), rslRotated},
    {Made<TRSLayerConvertToImageLayer>(PresentedDef("TRSLayerConvertToImageLayer", LayerPropCommandLook("layer.ConvertToImage"), kSelectedLayer)), rslAction},
    {Made<TRSLayerRename>(PresentedDef("TRSLayerRename", LayerPropCommandLook("layer.Rename"), kSelectedLayer)), rslAction},
    {Made<TRSLineLayerShowLabel>(PresentedDef("TRSLineLayerShowLabel", LayerPropCommandLook("layer.ShowLabel"), kSelectedLayer)), rslAction},
    {Made<TRSLayerBorder>(PresentedDef("TRSLayerBorder", LayerPropCommandLook("layer.Border"), kSelectedLayer)), rslAction},
    {Made<TRSLayerBorderWidth>(PresentedDef("TRSLayerBorderWidth", LayerPropCommandLook("layer.BorderWidth"), kSelectedLayer)), rslAction},
    {Made<TRSLayerFill>(PresentedDef("TRSLayerFill", LayerPropCommandLook("layer.Fill"), kSelectedLayer)), rslAction},
    {Made<TRSLineLayerIncreaseCurve>(PresentedDef("TRSLineLayerIncreaseCurve", LayerPropCommandLook("layer.IncreaseCurve"), {})), rslAction},
    {Made<TRSLineLayerDecreaseCurve>(PresentedDef("TRSLineLayerDecreaseCurve", LayerPropCommandLook("layer.DecreaseCurve"), {})), rslAction},
    // One property key each.
    {Made<TRSLayerFlipHorz>(PresentedDef("TRSLayerFlipHorz", LayerPropCommandLook("layer.FlipHorizontal"), kSelectedLayer)), rslAction},
    {Made<TRSLayerFlipVert>(PresentedDef("TRSLayerFlipVert", LayerPropCommandLook("layer.FlipVertical"), kSelectedLayer)), rslAction},
    {Made<TRSLayerSizeToFit>(PresentedDef("TRSLayerSizeToFit", LayerPropCommandLook("layer.SizeToFit"), kSelectedLayer)), rslResized},
    {Made<TRSImageLayerRestoreSize>(PresentedDef("TRSImageLayerRestoreSize", LayerPropCommandLook("layer.RestoreSize"), kSelectedLayer)), rslResized},
    {Made<TRSLayerRestoreAspectRatio>(PresentedDef("TRSLayerRestoreAspectRatio", LayerPropCommandLook("layer.RestoreAspectRatio"), kSelectedLayer)), rslResized},
    {Made<TRSLineLayerStartShape>(PresentedDef("TRSLineLayerStartShape", LayerPropCommandLook("layer.LineStartShape"), kSelectedLayer)), rslAction},
    {Made<TRSLineLayerEndShape>(PresentedDef("TRSLineLayerEndShape", LayerPropCommandLook("layer.LineEndShape"), kSelectedLayer)), rslAction},
    {Made<TRSAngleLayerInvertAngle>(PresentedDef("TRSAngleLayerInvertAngle", LayerPropCommandLook("layer.InvertAngle"), kSelectedLayer)), rslAction},
    {Made<TRSAngleLayerIncreaseAngle>(PresentedDef("TRSAngleLayerIncreaseAngle", LayerPropCommandLook("layer.IncreaseAngle"), kSelectedLayer)), rslAction},
    {Made<TRSAngleLayerDecreaseAngle>(PresentedDef("TRSAngleLayerDecreaseAngle", LayerPropCommandLook("layer.DecreaseAngle"), kSelectedLayer)), rslAction},
    {Made<TRSPolylineLayerPolylineClosed>(PresentedDef("TRSPolylineLayerPolylineClosed", LayerPropCommandLook("layer.PolylineClosed"), kSelectedLayer)), rslAction},
    // The text of the layers.
    {Made<TRSLayerFontSelect>(PresentedDef("TRSLayerFontSelect", LayerPropCommandLook("layer.FontSelect"), {})), rslEdited},
    {Made<TRSLayerFontColorSelect>(PresentedDef("TRSLayerFontColorSelect", LayerPropCommandLook("layer.FontColor"), {})), rslEdited},
    {Made<TRSLayerFontSize>(PresentedDef("TRSLayerFontSize", LayerPropCommandLook("layer.FontSize"), {})), rslEdited},
    {Made<TRSLayerFontBold>(PresentedDef("TRSLayerFontBold", LayerPropCommandLook("layer.FontBold"), {})), rslEdited},
    {Made<TRSLayerFontItalic>(PresentedDef("TRSLayerFontItalic", LayerPropCommandLook("layer.FontItalic"), {})), rslEdited},
    {Made<TRSLayerFontUnderline>(PresentedDef("TRSLayerFontUnderline", LayerPropCommandLook("layer.FontUnderline"), {})), rslEdited},
    {Made<TRSLayerTextAlignLeft>(PresentedDef("TRSLayerTextAlignLeft", LayerPropCommandLook("layer.TextAlignLeft", "action"), {})), rslEdited},
    {Made<TRSLayerTextAlignRight>(PresentedDef("TRSLayerTextAlignRight", LayerPropCommandLook("layer.TextAlignRight", "action"), {})), rslEdited},
    {Made<TRSLayerTextAlignCenter>(PresentedDef("TRSLayerTextAlignCenter", LayerPropCommandLook("layer.TextAlignCenter", "action"), {})), rslEdited},
};
// clang-format on

} // namespace

// The span views a constant table with static storage, so it stays valid for the whole run and
// callers neither copy nor free it.
std::span<const TRSLayerPropActionDef> LayerPropActionDefs() {
    return kLayerPropActionDefs;
}

// The reference points into the static table, which is why the base constructor can keep its
// address for the life of the action. The name must match an entry's exactly, so a new action
// class needs its own entry before it can be constructed.
const TRSLayerPropActionDef& FindLayerPropActionDef(std::string_view ClassName) {
    // The member pointer lets the shared search reach the TRSActionDef that each entry wraps.
    return FindActionEntry<TRSLayerPropActionDef>(kLayerPropActionDefs, ClassName,
                                                  &TRSLayerPropActionDef::Def);
}

// ---------------------------------------------------------------------------------------
// TRSLayerPropertyActionBase

TRSLayerPropertyActionBase::TRSLayerPropertyActionBase(TComponent* AOwner, std::string_view ClassName)
    : TBaseRastrumViewAction(AOwner), fPropDef(&FindLayerPropActionDef(ClassName)) {
    // The rows belong to the view's library; they are registered with the first action.
    if (Commands().Find(fPropDef->Def.Command) == nullptr)
        RegisterLayerPropertyCommands();
    // Applied after the lookup above, so the property rows have been registered if this command
    // was not yet known. TRSAngleLayerInvertAngle calls UpdateLanguage after this constructor
    // ends, so its hint is set last.
    ApplyDef(fPropDef->Def);
}

// Enabled is decided in two stages, and the row's rule can only narrow what BaseEnabled allowed.
// Without a row, Enabled keeps the BaseEnabled answer while Checked becomes false.
void TRSLayerPropertyActionBase::UpdateTarget(TObject* Target) {
    bool enabled = BaseEnabled(Target);
    const TRSCommand* row = CommandRow();
    // A disabled action gets a null view here. Both uses of ctx below test enabled first, so the
    // row's rules are not asked with that null. The settings go along because a rule may depend on
    // them.
    const TRSCommandContext ctx{enabled ? GetTargetView(Target) : nullptr, &fSettings};
    if (enabled && row != nullptr)
        enabled = CommandEnabled(*row, ctx);
    SetEnabled(enabled);
    // Plain buttons have no checked state to maintain. For the other types enabled already
    // includes the row's rule, so a toggle that becomes disabled is also unchecked.
    if (ActionType() != TRSActionType::rsaButton)
        SetChecked(enabled && row != nullptr && CommandChecked(*row, ctx));
}

bool TRSLayerPropertyActionBase::RunRow(TObject* Target) {
    // The run works on a copy: the direction and popup position belong to this one run and must
    // not stay in fSettings, which the setters fill and UpdateTarget reads.
    TRSCommandParamsOf<TRSLayerPropCommandParams> p = fSettings;
    // Both values are taken at each run because they depend on the control that started it, and
    // one action can serve several controls.
    p.Record.Direction = CursorStepDirection(ActionComponent());
    p.Record.PopupPos = PopupPosBelowControl(ActionComponent());
    // The result decides whether callers raise a notice, so it must be passed on unchanged.
    return RunViewCommand(Target, {}, &p);
}

void TRSLayerPropertyActionBase::ExecuteTarget(TObject* Target) {
    if (GetTargetView(Target) == nullptr)
        return;
    // The notice also fires OnActionExecute, so a separate DoActionExecute here would fire it
    // twice.
    if (RunRow(Target))
        NotifyLayerChange(Target, fPropDef->Event, -1);
}

// ---------------------------------------------------------------------------------------
// The classes with rules of their own

void TRSLayerEditText::ExecuteTarget(TObject* Target) {
    if (GetTargetView(Target) == nullptr)
        return;
    TRSLayer* layer = ViewFirstSelectedLayer(Target);
    // Settled before the row runs, since the run may alter the layer or the editing state. The
    // layer pointer is not used after that. With no selected layer the answer is false.
    const bool asks = layer != nullptr && LayerEditTextAsks(*layer, Settings());
    if (!RunRow(Target))
        return;
    // Exactly one branch follows a successful run: the notice fires OnActionExecute itself, so
    // doing both would report the run twice.
    if (asks)
        NotifyLayerChange(Target, PropDef().Event, -1);
    else
        DoActionExecute(Target);
}

// The base version is deliberately not called, so only Visible changes here. The row's enable rule
// serves as the visibility rule, and an action without a row is hidden.
void TRSLineLayerCurveAction::UpdateTarget(TObject* Target) {
    // Visible on a line; a disabled view has no layer to show it for.
    const TRSCommand* row = CommandRow();
    // The order matters: the row's rule is asked only once the row exists and the view is enabled.
    SetVisible(row != nullptr && IsViewEnabled(Target) &&
               CommandEnabled(*row, TRSCommandContext{GetTargetView(Target), &fSettings}));
}

void TRSAngleLayerInvertAngle::UpdateLanguage() {
    // The base goes first so that the hint set below is the one that remains.
    TRSLayersSetPropertiesAction::UpdateLanguage();
    SetHint(MsgLanguage_IsEnglish() ? std::string(kInvertAngleHint) : ActionDefCaption(PropDef().Def));
}

void TRSLayersSetTextPropertiesAction::ExecuteTarget(TObject* Target) {
    TRastrumView* view = GetTargetView(Target);
    // Must come before the editor test, which dereferences the view.
    if (view == nullptr)
        return;
    // Read before the run, because the notice depends on where the change was made, not on the
    // editor's state afterwards.
    const bool inEditor = LayerRichTextEditing(*view);
    // RunRow stands on the left so that the command runs even with the editor open; swapping the
    // operands would skip it. For example, Bold with the editor open runs without a notice, while
    // with it closed a successful run raises rslEdited.
    if (RunRow(Target) && !inEditor)
        NotifyLayerChange(Target, PropDef().Event, -1);
}

// The caller owns the result. An unknown name gives null here, whereas FindLayerPropActionDef
// raises.
std::unique_ptr<TRSLayerPropertyActionBase> CreateLayerPropAction(std::string_view ClassName,
                                                                  TComponent* AOwner) {
    using A = TRSLayerPropertyActionBase;
    return MakeActionByName<A>(kLayerPropActionDefs, ClassName, AOwner);
}

} // namespace rs
