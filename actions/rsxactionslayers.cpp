// The layer management actions (see rsxactionslayers.h).
#include "rsxactionslayers.h"

#include <functional>
#include <optional>
#include <utility>

#include "rastrumview.h"
#include "rsdefs.h"
#include "rsxlayers.h"

namespace rs {

namespace {

using enum TRSLayerActionEnd;
using enum TRSLayerEvent;

constexpr TRSActionProperties kNoProps{};
// In this table only TRastrumViewLayersMerge and TRastrumViewLayersUngroup carry this property.
// The other rows pass kNoProps, and for them the command's own rule, asked through CommandEnabled
// in UpdateTarget, is what can still disable the action.
constexpr TRSActionProperties kNeedsSelectedLayer{TRSActionProperty::iapRequiresSelectedLayer};

// Builds one row by position, so the arguments must stay in the field order of TRSLayerActionDef.
// Event and Layer matter to TRSLayerCommandAction::AfterRun only with rsleNotify, which is why the
// rsleActionExecute and rsleNothing rows leave them at their defaults. A notify row without them,
// such as Merge, reports rslAction with layer -1, while the crop row reports rslResized with layer
// 0.
constexpr TRSLayerActionDef Plain(TRSActionDef Def, bool Bracket, TRSLayerActionEnd End,
                                  TRSLayerEvent Event = rslAction, int32_t Layer = -1) {
    return {Def, Bracket, End, Event, Layer};
}

// The layer management actions: class, command's presentation, properties; then the bracket
// and what follows the run.
const TRSLayerActionDef kLayerActions[] = {
    // adding layers
    Plain(Made<TRastrumViewLayersAdd>(
              PresentedDef("TRastrumViewLayersAdd", LayerCommandLook("layer.Add"), kNoProps)),
          true, rsleNotify, rslCreated),
    Plain(Made<TRastrumViewImageLayersAdd>(PresentedDef(
              "TRastrumViewImageLayersAdd", LayerCommandLook("layer.Add", "NewImageLayer"), kNoProps)),
          true, rsleNotify, rslCreated),
    Plain(Made<TRastrumViewShapeLayersAdd>(PresentedDef(
              "TRastrumViewShapeLayersAdd", LayerCommandLook("layer.Add", "NewShapeLayer"), kNoProps)),
          true, rsleNotify, rslCreated),
    Plain(Made<TRastrumViewLineLayersAdd>(PresentedDef(
              "TRastrumViewLineLayersAdd", LayerCommandLook("layer.Add", "NewLineLayer"), kNoProps)),
          true, rsleNotify, rslCreated),
    Plain(Made<TRastrumViewPolylineLayersAdd>(PresentedDef(
              "TRastrumViewPolylineLayersAdd", LayerCommandLook("layer.Add", "NewPolylineLayer"), kNoProps)),
          true, rsleNotify, rslCreated),
    Plain(Made<TRastrumViewAngleLayersAdd>(PresentedDef(
              "TRastrumViewAngleLayersAdd", LayerCommandLook("layer.Add", "NewAngleLayer"), kNoProps)),
          true, rsleNotify, rslCreated),
    Plain(Made<TRastrumViewTextLayersAdd>(PresentedDef(
              "TRastrumViewTextLayersAdd", LayerCommandLook("layer.Add", "NewTextLayer"), kNoProps)),
          true, rsleNotify, rslCreated),
    // the layer list
    Plain(Made<TRastrumViewLayersMerge>(
              PresentedDef("TRastrumViewLayersMerge", LayerCommandLook("layer.Merge"), kNeedsSelectedLayer)),
          true, rsleNotify),
    Plain(Made<TRastrumViewLayersMergeToBackground>(PresentedDef(
              "TRastrumViewLayersMergeToBackground", LayerCommandLook("layer.MergeToBackground"), kNoProps)),
          true, rsleNotify),
    Plain(Made<TRastrumViewLayersMergeAll>(
              PresentedDef("TRastrumViewLayersMergeAll", LayerCommandLook("layer.MergeAll"), kNoProps)),
          true, rsleNotify),
    Plain(Made<TRastrumViewLayersRemoveCurrent>(
              PresentedDef("TRastrumViewLayersRemoveCurrent", LayerCommandLook("layer.Remove"), kNoProps)),
          false, rsleActionExecute),
    Plain(Made<TRastrumViewLayersMoveSendToBack>(PresentedDef(
              "TRastrumViewLayersMoveSendToBack", LayerCommandLook("layer.SendToBack"), kNoProps)),
          false, rsleActionExecute),
    Plain(Made<TRastrumViewLayersMoveSendBackward>(PresentedDef(
              "TRastrumViewLayersMoveSendBackward", LayerCommandLook("layer.SendBackward"), kNoProps)),
          false, rsleActionExecute),
    Plain(Made<TRastrumViewLayersMoveBringForward>(PresentedDef(
              "TRastrumViewLayersMoveBringForward", LayerCommandLook("layer.BringForward"), kNoProps)),
          false, rsleActionExecute),
    Plain(Made<TRastrumViewLayersMoveBringToFront>(PresentedDef(
              "TRastrumViewLayersMoveBringToFront", LayerCommandLook("layer.BringToFront"), kNoProps)),
          false, rsleActionExecute),
    Plain(Made<TRastrumViewLayersSelectAll>(
              PresentedDef("TRastrumViewLayersSelectAll", LayerCommandLook("layer.SelectAll"), kNoProps)),
          false, rsleNotify, rslSelected),
    Plain(Made<TRastrumViewLayersGroup>(
              PresentedDef("TRastrumViewLayersGroup", LayerCommandLook("layer.Group"), kNoProps)),
          true, rsleNotify),
    Plain(Made<TRastrumViewLayersUngroup>(PresentedDef(
              "TRastrumViewLayersUngroup", LayerCommandLook("layer.Ungroup"), kNeedsSelectedLayer)),
          true, rsleNotify),
    Plain(Made<TRastrumViewLayersCropBackground>(PresentedDef(
              "TRastrumViewLayersCropBackground", LayerCommandLook("layer.CropBackground"), kNoProps)),
          true, rsleNotify, rslResized, 0),
    Plain(Made<TRastrumViewLayersShowPropertiesDialog>(PresentedDef(
              "TRastrumViewLayersShowPropertiesDialog", LayerCommandLook("layer.Properties"), kNoProps)),
          true, rsleNothing),
    // files
    Plain(Made<TRastrumViewLayersPromptToOpen>(
              PresentedDef("TRastrumViewLayersPromptToOpen", LayerCommandLook("layer.Open"), kNoProps)),
          false, rsleNotify),
    Plain(Made<TRastrumViewLayersSave>(
              PresentedDef("TRastrumViewLayersSave", LayerCommandLook("layer.Save"), kNoProps)),
          false, rsleActionExecute),
    Plain(Made<TRastrumViewLayersPromptToSave>(
              PresentedDef("TRastrumViewLayersPromptToSave", LayerCommandLook("layer.SaveAs"), kNoProps)),
          false, rsleActionExecute),
    // the mouse's layer modes
    Plain(Made<TRastrumViewMouseEditLayers>(
              PresentedDef("TRastrumViewMouseEditLayers", LayerCommandLook("layer.EditLayers"), kNoProps)),
          false, rsleActionExecute),
    Plain(Made<TRastrumViewMouseCreateImageLayers>(PresentedDef(
              "TRastrumViewMouseCreateImageLayers", LayerCommandLook("layer.CreateImageLayers"), kNoProps)),
          false, rsleActionExecute),
    Plain(Made<TRastrumViewMouseCreateShapeLayers>(PresentedDef(
              "TRastrumViewMouseCreateShapeLayers", LayerCommandLook("layer.CreateShapeLayers"), kNoProps)),
          false, rsleActionExecute),
    Plain(Made<TRastrumViewMouseCreateTextLayers>(PresentedDef(
              "TRastrumViewMouseCreateTextLayers", LayerCommandLook("layer.CreateTextLayers"), kNoProps)),
          false, rsleActionExecute),
    Plain(Made<TRastrumViewMouseClickCreateLineLayers>(
              PresentedDef("TRastrumViewMouseClickCreateLineLayers",
                           LayerCommandLook("layer.ClickCreateLineLayers"), kNoProps)),
          false, rsleActionExecute),
    Plain(Made<TRastrumViewMouseClickCreatePolylineLayers>(
              PresentedDef("TRastrumViewMouseClickCreatePolylineLayers",
                           LayerCommandLook("layer.ClickCreatePolylineLayers"), kNoProps)),
          false, rsleActionExecute),
    Plain(Made<TRastrumViewMouseClickCreateAngleLayers>(
              PresentedDef("TRastrumViewMouseClickCreateAngleLayers",
                           LayerCommandLook("layer.ClickCreateAngleLayers"), kNoProps)),
          false, rsleActionExecute),
    // alignment
    Plain(Made<TRastrumViewLayersAlignLeftEdges>(PresentedDef(
              "TRastrumViewLayersAlignLeftEdges", LayerCommandLook("layer.AlignLeftEdges"), kNoProps)),
          true, rsleNotify, rslMoved),
    Plain(Made<TRastrumViewLayersAlignRightEdges>(PresentedDef(
              "TRastrumViewLayersAlignRightEdges", LayerCommandLook("layer.AlignRightEdges"), kNoProps)),
          true, rsleNotify, rslMoved),
    Plain(Made<TRastrumViewLayersAlignTopEdges>(PresentedDef(
              "TRastrumViewLayersAlignTopEdges", LayerCommandLook("layer.AlignTopEdges"), kNoProps)),
          true, rsleNotify, rslMoved),
    Plain(Made<TRastrumViewLayersAlignBottomEdges>(PresentedDef(
              "TRastrumViewLayersAlignBottomEdges", LayerCommandLook("layer.AlignBottomEdges"), kNoProps)),
          true, rsleNotify, rslMoved),
    Plain(Made<TRastrumViewLayersAlignHorizontalCenters>(
              PresentedDef("TRastrumViewLayersAlignHorizontalCenters",
                           LayerCommandLook("layer.AlignHorizontalCenters"), kNoProps)),
          true, rsleNotify, rslMoved),
    Plain(Made<TRastrumViewLayersAlignVerticalCenters>(
              PresentedDef("TRastrumViewLayersAlignVerticalCenters",
                           LayerCommandLook("layer.AlignVerticalCenters"), kNoProps)),
          true, rsleNotify, rslMoved),
    Plain(Made<TRastrumViewLayersMatchWidth>(
              PresentedDef("TRastrumViewLayersMatchWidth", LayerCommandLook("layer.MatchWidth"), kNoProps)),
          true, rsleNotify, rslResized),
    Plain(Made<TRastrumViewLayersMatchHeight>(
              PresentedDef("TRastrumViewLayersMatchHeight", LayerCommandLook("layer.MatchHeight"), kNoProps)),
          true, rsleNotify, rslResized),
};

} // namespace

// The span looks straight into the static table, in the order the rows are written, so it stays
// valid as long as the program runs and copies nothing.
std::span<const TRSLayerActionDef> LayerActionDefs() {
    return kLayerActions;
}

// Returns the table's own entry, not a copy. TRastrumViewLayersAdd::SetLayerKind relies on this,
// since it compares entry addresses to tell which row an action was built from.
const TRSLayerActionDef& FindLayerActionDef(std::string_view ClassName) {
    // The member pointer tells the shared search where the TRSActionDef with the class name sits
    // inside a layer row.
    return FindActionEntry<TRSLayerActionDef>(kLayerActions, ClassName, &TRSLayerActionDef::Def);
}

// Makes an action from its row, whose Made<> wrapper names the C++ class to build. A new layer
// action therefore needs a row in kLayerActions before it can be created by name. The caller
// receives the result as a unique_ptr.
std::unique_ptr<TBaseRastrumViewAction> CreateLayerAction(std::string_view ClassName, TComponent* AOwner) {
    return MakeActionByName<TBaseRastrumViewAction>(kLayerActions, ClassName, AOwner);
}

// --- the common run ---

TRSLayerCommandAction::TRSLayerCommandAction(TComponent* AOwner, std::string_view ClassName)
    : TBaseRastrumViewAction(AOwner), fLayerDef(FindLayerActionDef(ClassName)) {
    // Only the inner def goes to the base class. The bracket flag and what follows the run stay in
    // fLayerDef and are consulted at execution time.
    ApplyDef(fLayerDef.Def);
}

// Sets two separate states: enabled, from BaseEnabled and then the command's own rule, and
// checked, for action types other than rsaButton. Without a command row, BaseEnabled alone decides
// and the checked state is left as it was.
void TRSLayerCommandAction::UpdateTarget(TObject* Target) {
    bool enabled = BaseEnabled(Target);
    const TRSCommand* row = CommandRow();
    const bool choice = ActionType() != TRSActionType::rsaButton;
    // A plain button that BaseEnabled already refused needs no view, so the lookup is skipped. A
    // choice action looks it up even when disabled, because its check mark is still computed
    // below.
    TRastrumView* view = enabled || choice ? GetTargetView(Target) : nullptr;
    const TRSCommandContext ctx{view, Params()};
    // The command's rule can only narrow the result: it is not asked once BaseEnabled has said no.
    if (enabled && row != nullptr)
        enabled = CommandEnabled(*row, ctx);
    SetEnabled(enabled);
    // Without a view the mark is cleared, so a mouse mode does not stay checked after its view is
    // gone. With one, a disabled action may still show as checked.
    if (choice && row != nullptr)
        SetChecked(view != nullptr && CommandChecked(*row, ctx));
}

// Runs the row's command on the target view, inside an undo bracket when the action asks for one,
// then hands over to AfterRun. With no view nothing happens at all: no command, no bracket and no
// event.
void TRSLayerCommandAction::ExecuteTarget(TObject* Target) {
    TRastrumView* view = GetTargetView(Target);
    if (view == nullptr)
        return;
    bool ran;
    {
        // The optional lets the bracket exist conditionally while its lifetime is tied to this
        // inner block. It is destroyed at the closing brace, after the command and before
        // AfterRun, so handlers called from AfterRun run outside the bracket. Removing the block
        // would keep the bracket open during those notifications.
        std::optional<TRSLayerAutoUndoScope> bracket;
        if (Bracketed())
            bracket.emplace(*this, Target);
        ran = RunViewCommand(Target, {}, Params());
    }
    // A command that reports it did not run raises neither the execute event nor a layer change.
    // The view was checked for null above, so it can be passed by reference.
    if (ran)
        AfterRun(Target, *view);
}

// The table-driven ending: the row's End picks between the plain execute event, a layer
// notification and silence. For example, the MatchWidth row ends in NotifyLayerChange with
// rslResized and -1. Subclasses override this when the layer is known only after the run, as
// TRastrumViewLayersAdd does.
void TRSLayerCommandAction::AfterRun(TObject* Target, TRastrumView&) {
    switch (fLayerDef.End) {
    case rsleActionExecute:
        DoActionExecute(Target);
        break;
    case rsleNotify:
        NotifyLayerChange(Target, fLayerDef.Event, fLayerDef.Layer);
        break;
    // Used by the properties dialog row: the command runs in its bracket, but nothing is announced
    // from here.
    case rsleNothing:
        break;
    }
}

// --- adding layers ---

TRastrumViewLayersAdd::TRastrumViewLayersAdd(TComponent* AOwner)
    : TRastrumViewLayersAdd(AOwner, "TRastrumViewLayersAdd", TRSLayerKind::rslkImage) {}

// Shared by the adding actions with a fixed kind. The base constructor applies the row first, then
// the kind goes into the parameters that accompany the command; derived constructors add their own
// defaults after that.
TRastrumViewLayersAdd::TRastrumViewLayersAdd(TComponent* AOwner, std::string_view ClassName,
                                             TRSLayerKind Kind)
    : TRSLayerCommandAction(AOwner, ClassName) {
    fParams.Record.LayerKind = Kind;
}

// Takes effect only on an action built from the general TRastrumViewLayersAdd row. On a
// specialised one the call is silently ignored: setting rslkImage on a TRastrumViewTextLayersAdd
// leaves it at rslkText.
void TRastrumViewLayersAdd::SetLayerKind(TRSLayerKind Value) {
    // Compares the row's address, so what counts is the class name given to the constructor, not
    // the C++ type of the object.
    if (&LayerDef() == &FindLayerActionDef("TRastrumViewLayersAdd"))
        fParams.Record.LayerKind = Value;
}

// Replaces the row's ending, whose layer is the fixed -1, with the index of the layer that is
// current after the run. If the current layer is then 3, handlers get rslCreated with 3.
void TRastrumViewLayersAdd::AfterRun(TObject* Target, TRastrumView& View) {
    // When the new-layer dialog is used, no creation is announced from here.
    if (!fParams.Record.UseNewLayerDialog)
        NotifyLayerChange(Target, rslCreated, View.LayersCurrent());
}

TRastrumViewShapeLayersAdd::TRastrumViewShapeLayersAdd(TComponent* AOwner)
    : TRastrumViewLayersAdd(AOwner, "TRastrumViewShapeLayersAdd", TRSLayerKind::rslkShape) {
    // A starting value only; it is set after the delegated constructor has filled in the layer
    // kind.
    fParams.Record.Shape = TRSShape::rssRectangle;
}

TRastrumViewTextLayersAdd::TRastrumViewTextLayersAdd(TComponent* AOwner)
    : TRastrumViewLayersAdd(AOwner, "TRastrumViewTextLayersAdd", TRSLayerKind::rslkText) {
    // The word is looked up once, at construction, and stored as the text for new layers, so this
    // line does not follow a later change of language.
    fParams.Record.DefaultText = GetMsgWord(TMsgLanguageWords::RSMsg_DoubleClickToEditText);
}

} // namespace rs
