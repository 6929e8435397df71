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

using W = TMsgLanguageWords;
using enum TRSActionType;
using enum TRSLayerActionEnd;
using enum TRSLayerEvent;

constexpr TRSActionProperties kNoProps{};
constexpr TRSActionProperties kNeedsSelectedLayer{TRSActionProperty::iapRequiresSelectedLayer};

constexpr TRSLayerActionDef Plain(TRSActionDef Def, bool Bracket, TRSLayerActionEnd End,
                                  TRSLayerEvent Event = rslAction, int32_t Layer = -1) {
    return {Def, Bracket, End, Event, Layer};
}

// The layer management actions: class, row, caption, hint, "...", picture, type, properties,
// shortcut; then the bracket and what follows the run.
const TRSLayerActionDef kLayerActions[] = {
    // adding layers
    Plain(Made<TRastrumViewLayersAdd>({"TRastrumViewLayersAdd", "layer.Add", W::RSMsg_NewLayer,
                                       W::RSMsg_AddANewLayerToThisImage, false, 44, rsaButton, kNoProps, 0}),
          true, rsleNotify, rslCreated),
    Plain(Made<TRastrumViewImageLayersAdd>({"TRastrumViewImageLayersAdd", "layer.Add", W::RSMsg_NewImageLayer,
                                            W::RSMsg_AddANewLayerToThisImage, false, 166, rsaButton, kNoProps,
                                            0}),
          true, rsleNotify, rslCreated),
    Plain(Made<TRastrumViewShapeLayersAdd>({"TRastrumViewShapeLayersAdd", "layer.Add", W::RSMsg_NewShapeLayer,
                                            W::RSMsg_AddANewLayerToThisImage, false, 167, rsaButton, kNoProps,
                                            0}),
          true, rsleNotify, rslCreated),
    Plain(Made<TRastrumViewLineLayersAdd>({"TRastrumViewLineLayersAdd", "layer.Add", W::RSMsg_NewLineLayer,
                                           W::RSMsg_AddANewLayerToThisImage, false, 168, rsaButton, kNoProps,
                                           0}),
          true, rsleNotify, rslCreated),
    Plain(Made<TRastrumViewPolylineLayersAdd>({"TRastrumViewPolylineLayersAdd", "layer.Add",
                                               W::RSMsg_NewPolylineLayer, W::RSMsg_AddANewLayerToThisImage,
                                               false, 169, rsaButton, kNoProps, 0}),
          true, rsleNotify, rslCreated),
    Plain(Made<TRastrumViewAngleLayersAdd>({"TRastrumViewAngleLayersAdd", "layer.Add", W::RSMsg_NewAngleLayer,
                                            W::RSMsg_AddANewLayerToThisImage, false, 193, rsaButton, kNoProps,
                                            0}),
          true, rsleNotify, rslCreated),
    Plain(Made<TRastrumViewTextLayersAdd>({"TRastrumViewTextLayersAdd", "layer.Add", W::RSMsg_NewTextLayer,
                                           W::RSMsg_AddANewLayerToThisImage, false, 170, rsaButton, kNoProps,
                                           0}),
          true, rsleNotify, rslCreated),
    // the layer list
    Plain(Made<TRastrumViewLayersMerge>({"TRastrumViewLayersMerge", "layer.Merge", W::RSMsg_MergeLayers,
                                         W::RSMsg_MergeSelectedLayersIntoASingleLayer, false, 123, rsaButton,
                                         kNeedsSelectedLayer, 0}),
          true, rsleNotify),
    Plain(Made<TRastrumViewLayersMergeToBackground>(
              {"TRastrumViewLayersMergeToBackground", "layer.MergeToBackground", W::RSMsg_MergeToBackground,
               W::RSMsg_MergeTheSelectedLayerWithTheBackgroundImage, false, 204, rsaButton, kNoProps, 0}),
          true, rsleNotify),
    Plain(Made<TRastrumViewLayersMergeAll>(
              {"TRastrumViewLayersMergeAll", "layer.MergeAll", W::RSMsg_MergeAllLayers,
               W::RSMsg_MergeAllLayersOfTheImageIntoASingleLayer, false, 46, rsaButton, kNoProps, 0}),
          true, rsleNotify),
    Plain(Made<TRastrumViewLayersRemoveCurrent>(
              {"TRastrumViewLayersRemoveCurrent", "layer.Remove", W::RSMsg_RemoveLayer,
               W::RSMsg_RemoveTheSelectedLayersFromTheImage, false, 45, rsaButton, kNoProps, 0}),
          false, rsleActionExecute),
    Plain(Made<TRastrumViewLayersMoveSendToBack>(
              {"TRastrumViewLayersMoveSendToBack", "layer.SendToBack", W::RSMsg_SendToBack,
               W::RSMsg_PositionTheSelectedLayerBehindAllOthers, false, 91, rsaButton, kNoProps, 0}),
          false, rsleActionExecute),
    Plain(Made<TRastrumViewLayersMoveSendBackward>(
              {"TRastrumViewLayersMoveSendBackward", "layer.SendBackward", W::RSMsg_SendBackward,
               W::RSMsg_MoveTheSelectedLayerBackward, false, 92, rsaButton, kNoProps, 0}),
          false, rsleActionExecute),
    Plain(Made<TRastrumViewLayersMoveBringForward>(
              {"TRastrumViewLayersMoveBringForward", "layer.BringForward", W::RSMsg_BringForward,
               W::RSMsg_MoveTheSelectedLayerForward, false, 93, rsaButton, kNoProps, 0}),
          false, rsleActionExecute),
    Plain(Made<TRastrumViewLayersMoveBringToFront>(
              {"TRastrumViewLayersMoveBringToFront", "layer.BringToFront", W::RSMsg_BringToFront,
               W::RSMsg_BringTheSelectedLayerToTheFrontOfAllOthers, false, 94, rsaButton, kNoProps, 0}),
          false, rsleActionExecute),
    Plain(Made<TRastrumViewLayersSelectAll>({"TRastrumViewLayersSelectAll", "layer.SelectAll",
                                             W::RSMsg_SelectAll, W::RSMsg_SelectAllLayersOfTheImage, false,
                                             124, rsaButton, kNoProps, 0}),
          false, rsleNotify, rslSelected),
    Plain(Made<TRastrumViewLayersGroup>({"TRastrumViewLayersGroup", "layer.Group", W::RSMsg_GroupLayers,
                                         W::RSMsg_AddSelectedLayersToASelectionGroup, false, 126, rsaButton,
                                         kNoProps, 0}),
          true, rsleNotify),
    Plain(
        Made<TRastrumViewLayersUngroup>({"TRastrumViewLayersUngroup", "layer.Ungroup", W::RSMsg_UngroupLayers,
                                         W::RSMsg_RemoveSelectedLayersFromSelectionGroup, false, 127,
                                         rsaButton, kNeedsSelectedLayer, 0}),
        true, rsleNotify),
    Plain(Made<TRastrumViewLayersCropBackground>(
              {"TRastrumViewLayersCropBackground", "layer.CropBackground", W::RSMsg_CropBackgroundToSelection,
               W::RSMsg_CropTheBackgroundImageToMatchSelectedLayers, false, 154, rsaButton, kNoProps, 0}),
          true, rsleNotify, rslResized, 0),
    Plain(Made<TRastrumViewLayersShowPropertiesDialog>(
              {"TRastrumViewLayersShowPropertiesDialog", "layer.Properties", W::RSMsg_SetLayerProperties,
               W::RSMsg_DisplayTheLayerPropertiesDialog, true, 77, rsaButton, kNoProps, scAlt | vkReturn}),
          true, rsleNothing),
    // files
    Plain(Made<TRastrumViewLayersPromptToOpen>({"TRastrumViewLayersPromptToOpen", "layer.Open",
                                                W::RSMsg_OpenFile, W::RSMsg_LoadAnImageFromFile, true, 7,
                                                rsaButton, kNoProps, scCtrl | 'O'}),
          false, rsleNotify),
    Plain(Made<TRastrumViewLayersSave>({"TRastrumViewLayersSave", "layer.Save", W::RSMSG_SAVE,
                                        W::RSMsg_SaveChangesToThisImageToFile, false, 8, rsaButton, kNoProps,
                                        scCtrl | 'S'}),
          false, rsleActionExecute),
    Plain(Made<TRastrumViewLayersPromptToSave>({"TRastrumViewLayersPromptToSave", "layer.SaveAs",
                                                W::RSMsg_SaveAs, W::RSMsg_SaveThisImageToANewFilename, true,
                                                9, rsaButton, kNoProps, scCtrl | scAlt | 'S'}),
          false, rsleActionExecute),
    // the mouse's layer modes
    Plain(Made<TRastrumViewMouseEditLayers>(
              {"TRastrumViewMouseEditLayers", "layer.EditLayers", W::RSMsg_EditLayers,
               W::RSMsg_UseTheMouseToMoveResizeAndRotateLayers, false, 188, rsaRadioButton, kNoProps, 0}),
          false, rsleActionExecute),
    Plain(Made<TRastrumViewMouseCreateImageLayers>(
              {"TRastrumViewMouseCreateImageLayers", "layer.CreateImageLayers", W::RSMsg_AddImageLayers,
               W::RSMsg_ClickAndDragToCreateAnImageLayer, false, 141, rsaRadioButton, kNoProps, 0}),
          false, rsleActionExecute),
    Plain(Made<TRastrumViewMouseCreateShapeLayers>(
              {"TRastrumViewMouseCreateShapeLayers", "layer.CreateShapeLayers", W::RSMsg_AddShapeLayers,
               W::RSMsg_ClickAndDragToCreateAShapeLayer, false, 142, rsaRadioButton, kNoProps, 0}),
          false, rsleActionExecute),
    Plain(Made<TRastrumViewMouseCreateTextLayers>(
              {"TRastrumViewMouseCreateTextLayers", "layer.CreateTextLayers", W::RSMsg_AddTextLayers,
               W::RSMsg_ClickAndDragToCreateATextLayer, false, 145, rsaRadioButton, kNoProps, 0}),
          false, rsleActionExecute),
    Plain(Made<TRastrumViewMouseClickCreateLineLayers>({"TRastrumViewMouseClickCreateLineLayers",
                                                        "layer.ClickCreateLineLayers", W::RSMsg_AddLineLayers,
                                                        W::RSMsg_ClickAndDragToCreateALineLayer, false, 143,
                                                        rsaRadioButton, kNoProps, 0}),
          false, rsleActionExecute),
    Plain(Made<TRastrumViewMouseClickCreatePolylineLayers>(
              {"TRastrumViewMouseClickCreatePolylineLayers", "layer.ClickCreatePolylineLayers",
               W::RSMsg_AddPolylineLayers, W::RSMsg_ClickMultiplePointsToCreateAPolylineLayer, false, 144,
               rsaRadioButton, kNoProps, 0}),
          false, rsleActionExecute),
    Plain(Made<TRastrumViewMouseClickCreateAngleLayers>(
              {"TRastrumViewMouseClickCreateAngleLayers", "layer.ClickCreateAngleLayers",
               W::RSMsg_AddAngleLayers, W::RSMsg_ClickThreePointsToCreateAnAngleLayer, false, 82,
               rsaRadioButton, kNoProps, 0}),
          false, rsleActionExecute),
    // alignment
    Plain(Made<TRastrumViewLayersAlignLeftEdges>(
              {"TRastrumViewLayersAlignLeftEdges", "layer.AlignLeftEdges", W::RSMsg_AlignOnLeft,
               W::RSMsg_AlignSelectedLayersToTheEdgeOfTheLeftmostLayer, false, 146, rsaButton, kNoProps, 0}),
          true, rsleNotify, rslMoved),
    Plain(Made<TRastrumViewLayersAlignRightEdges>(
              {"TRastrumViewLayersAlignRightEdges", "layer.AlignRightEdges", W::RSMsg_AlignOnRight,
               W::RSMsg_AlignSelectedLayersToTheEdgeOfTheRightmostLayer, false, 147, rsaButton, kNoProps, 0}),
          true, rsleNotify, rslMoved),
    Plain(Made<TRastrumViewLayersAlignTopEdges>(
              {"TRastrumViewLayersAlignTopEdges", "layer.AlignTopEdges", W::RSMsg_AlignTops,
               W::RSMsg_AlignSelectedLayersToTheEdgeOfTheTopmostLayer, false, 148, rsaButton, kNoProps, 0}),
          true, rsleNotify, rslMoved),
    Plain(Made<TRastrumViewLayersAlignBottomEdges>({"TRastrumViewLayersAlignBottomEdges",
                                                    "layer.AlignBottomEdges", W::RSMsg_AlignBottoms,
                                                    W::RSMsg_AlignSelectedLayersToTheEdgeOfTheBottommostLayer,
                                                    false, 149, rsaButton, kNoProps, 0}),
          true, rsleNotify, rslMoved),
    Plain(Made<TRastrumViewLayersAlignHorizontalCenters>(
              {"TRastrumViewLayersAlignHorizontalCenters", "layer.AlignHorizontalCenters",
               W::RSMsg_AlignHorizontalCenters, W::RSMsg_AlignSelectedLayersToHaveTheSameHorizontalCenter,
               false, 150, rsaButton, kNoProps, 0}),
          true, rsleNotify, rslMoved),
    Plain(Made<TRastrumViewLayersAlignVerticalCenters>(
              {"TRastrumViewLayersAlignVerticalCenters", "layer.AlignVerticalCenters",
               W::RSMsg_AlignVerticalCenters, W::RSMsg_AlignSelectedLayersToHaveTheSameVerticalCenter, false,
               151, rsaButton, kNoProps, 0}),
          true, rsleNotify, rslMoved),
    Plain(Made<TRastrumViewLayersMatchWidth>({"TRastrumViewLayersMatchWidth", "layer.MatchWidth",
                                              W::RSMsg_MatchWidths,
                                              W::RSMsg_ResizeAllSelectedLayersToTheWidthOfTheWidestLayer,
                                              false, 152, rsaButton, kNoProps, 0}),
          true, rsleNotify, rslResized),
    Plain(Made<TRastrumViewLayersMatchHeight>({"TRastrumViewLayersMatchHeight", "layer.MatchHeight",
                                               W::RSMsg_MatchHeights,
                                               W::RSMsg_ResizeAllSelectedLayersToTheHeightOfTheTallestLayer,
                                               false, 153, rsaButton, kNoProps, 0}),
          true, rsleNotify, rslResized),
};

} // namespace

std::span<const TRSLayerActionDef> LayerActionDefs() {
    return kLayerActions;
}

const TRSLayerActionDef& FindLayerActionDef(std::string_view ClassName) {
    return FindActionEntry<TRSLayerActionDef>(kLayerActions, ClassName, &TRSLayerActionDef::Def);
}

std::unique_ptr<TBaseRastrumViewAction> CreateLayerAction(std::string_view ClassName, TComponent* AOwner) {
    return MakeActionByName<TBaseRastrumViewAction>(kLayerActions, ClassName, AOwner);
}

// --- the common run ---

TRSLayerCommandAction::TRSLayerCommandAction(TComponent* AOwner, std::string_view ClassName)
    : TBaseRastrumViewAction(AOwner), fLayerDef(FindLayerActionDef(ClassName)) {
    ApplyDef(fLayerDef.Def);
}

void TRSLayerCommandAction::UpdateTarget(TObject* Target) {
    bool enabled = BaseEnabled(Target);
    const TRSCommand* row = CommandRow();
    const bool choice = ActionType() != TRSActionType::rsaButton;
    TRastrumView* view = enabled || choice ? GetTargetView(Target) : nullptr;
    const TRSCommandContext ctx{view, Params()};
    if (enabled && row != nullptr)
        enabled = CommandEnabled(*row, ctx);
    SetEnabled(enabled);
    if (choice && row != nullptr)
        SetChecked(view != nullptr && CommandChecked(*row, ctx));
}

void TRSLayerCommandAction::ExecuteTarget(TObject* Target) {
    TRastrumView* view = GetTargetView(Target);
    if (view == nullptr)
        return;
    bool ran;
    {
        std::optional<TRSLayerAutoUndoScope> bracket;
        if (Bracketed())
            bracket.emplace(*this, Target);
        ran = RunViewCommand(Target, {}, Params());
    }
    if (ran)
        AfterRun(Target, *view);
}

void TRSLayerCommandAction::AfterRun(TObject* Target, TRastrumView&) {
    switch (fLayerDef.End) {
    case rsleActionExecute:
        DoActionExecute(Target);
        break;
    case rsleNotify:
        NotifyLayerChange(Target, fLayerDef.Event, fLayerDef.Layer);
        break;
    case rsleNothing:
        break;
    }
}

// --- adding layers ---

TRastrumViewLayersAdd::TRastrumViewLayersAdd(TComponent* AOwner)
    : TRastrumViewLayersAdd(AOwner, "TRastrumViewLayersAdd", TRSLayerKind::rslkImage) {}

TRastrumViewLayersAdd::TRastrumViewLayersAdd(TComponent* AOwner, std::string_view ClassName,
                                             TRSLayerKind Kind)
    : TRSLayerCommandAction(AOwner, ClassName) {
    fParams.Record.LayerKind = Kind;
}

void TRastrumViewLayersAdd::SetLayerKind(TRSLayerKind Value) {
    if (&LayerDef() == &FindLayerActionDef("TRastrumViewLayersAdd"))
        fParams.Record.LayerKind = Value;
}

void TRastrumViewLayersAdd::AfterRun(TObject* Target, TRastrumView& View) {
    if (!fParams.Record.UseNewLayerDialog)
        NotifyLayerChange(Target, rslCreated, View.LayersCurrent());
}

TRastrumViewShapeLayersAdd::TRastrumViewShapeLayersAdd(TComponent* AOwner)
    : TRastrumViewLayersAdd(AOwner, "TRastrumViewShapeLayersAdd", TRSLayerKind::rslkShape) {
    fParams.Record.Shape = TRSShape::rssRectangle;
}

TRastrumViewTextLayersAdd::TRastrumViewTextLayersAdd(TComponent* AOwner)
    : TRastrumViewLayersAdd(AOwner, "TRastrumViewTextLayersAdd", TRSLayerKind::rslkText) {
    fParams.Record.DefaultText = GetMsgWord(TMsgLanguageWords::RSMsg_DoubleClickToEditText);
}

} // namespace rs
