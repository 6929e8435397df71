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

using W = TMsgLanguageWords;
using enum TRSActionType;
using enum TRSLayerEvent;

constexpr TRSActionProperties kSelectedLayer{TRSActionProperty::iapRequiresSelectedLayer};
constexpr TShortCut kF2 = 0x71;

// The English hint of Invert Angle (other languages show the caption's word).
constexpr const char* kInvertAngleHint = "Invert the direction of the angle";

// clang-format off
constexpr TRSLayerPropActionDef kLayerPropActionDefs[] = {
    // Single commands.
    {Made<TRSImageLayerExecuteOpenDialog>({"TRSImageLayerExecuteOpenDialog", "layer.SelectImage", W::RSMsg_SelectImage, W::RSMsg_BrowseForAnImageToLoadIntoTheLayer, true, 163, rsaButton, kSelectedLayer, 0}), rslAction},
    {Made<TRSLayerEditText>({"TRSLayerEditText", "layer.EditText", W::RSMsg_EditLayerText, W::RSMsg_EditTheTextOfTheSelectedLayer, false, 173, rsaButton, kSelectedLayer, 0}), rslEdited},
    {Made<TRSLayerRotateLeft>({"TRSLayerRotateLeft", "layer.RotateLeft", W::RSMsg_RotateLeft, W::RSMsg_RotateTheLayerCounterClockwise, false, 13, rsaButton, kSelectedLayer, 0}), rslRotated},
    {Made<TRSLayerRotateRight>({"TRSLayerRotateRight", "layer.RotateRight", W::RSMsg_RotateRight, W::RSMsg_RotateTheLayerClockwise, false, 15, rsaButton, kSelectedLayer, 0}), rslRotated},
    {Made<TRSLayerConvertToImageLayer>({"TRSLayerConvertToImageLayer", "layer.ConvertToImage", W::RSMsg_ConvertToImageLayer, W::RSMsg_ConvertTheLayerToAnImage, false, 165, rsaButton, kSelectedLayer, 0}), rslAction},
    {Made<TRSLayerRename>({"TRSLayerRename", "layer.Rename", W::RSMsg_RenameLayer, W::RSMsg_SpecifyDisplayNameForLayer, true, 215, rsaButton, kSelectedLayer, kF2}), rslAction},
    {Made<TRSLineLayerShowLabel>({"TRSLineLayerShowLabel", "layer.ShowLabel", W::RSMsg_ShowLabel, W::RSMsg_AttachATextLabelToThisLine, false, 172, rsaCheckbox, kSelectedLayer, 0}), rslAction},
    {Made<TRSLayerBorder>({"TRSLayerBorder", "layer.Border", W::RSMsg_Border, W::RSMsg_AddAColoredBorder, false, 202, rsaCheckbox, kSelectedLayer, 0}), rslAction},
    {Made<TRSLayerBorderWidth>({"TRSLayerBorderWidth", "layer.BorderWidth", W::RSMsg_BorderWidth, W::RSMsg_SetTheWidthOfTheLayerBorder, false, 205, rsaButton, kSelectedLayer, 0}), rslAction},
    {Made<TRSLayerFill>({"TRSLayerFill", "layer.Fill", W::RSMsg_FILL, W::RSMsg_FillWithColor, false, 203, rsaCheckbox, kSelectedLayer, 0}), rslAction},
    {Made<TRSLineLayerIncreaseCurve>({"TRSLineLayerIncreaseCurve", "layer.IncreaseCurve", W::RSMsg_IncreaseCurve, W::RSMsg_AdjustTheCurvatureOfTheLine, false, 200, rsaButton, {}, 0}), rslAction},
    {Made<TRSLineLayerDecreaseCurve>({"TRSLineLayerDecreaseCurve", "layer.DecreaseCurve", W::RSMsg_DecreaseCurve, W::RSMsg_AdjustTheCurvatureOfTheLine, false, 201, rsaButton, {}, 0}), rslAction},
    // One property key each.
    {Made<TRSLayerFlipHorz>({"TRSLayerFlipHorz", "layer.FlipHorizontal", W::RSMsg_FlipHorizontal, W::RSMsg_FlipTheImageFromLeftToRight, false, 16, rsaCheckbox, kSelectedLayer, 0}), rslAction},
    {Made<TRSLayerFlipVert>({"TRSLayerFlipVert", "layer.FlipVertical", W::RSMsg_FlipVertical, W::RSMsg_FlipTheImageFromTopToBottom, false, 17, rsaCheckbox, kSelectedLayer, 0}), rslAction},
    {Made<TRSLayerSizeToFit>({"TRSLayerSizeToFit", "layer.SizeToFit", W::RSMsg_SizeToFit, W::RSMsg_ResizeTheLayerToMatchItsContent, false, 159, rsaButton, kSelectedLayer, 0}), rslResized},
    {Made<TRSImageLayerRestoreSize>({"TRSImageLayerRestoreSize", "layer.RestoreSize", W::RSMsg_ResetSize, W::RSMsg_RestoreTheOriginalSizeOfTheSelectedLayer, false, 162, rsaButton, kSelectedLayer, 0}), rslResized},
    {Made<TRSLayerRestoreAspectRatio>({"TRSLayerRestoreAspectRatio", "layer.RestoreAspectRatio", W::RSMsg_RestoreAspectRatio, W::RSMsg_RestoreTheOriginalAspectRatioOfTheSelectedLayer, false, 158, rsaButton, kSelectedLayer, 0}), rslResized},
    {Made<TRSLineLayerStartShape>({"TRSLineLayerStartShape", "layer.LineStartShape", W::RSMsg_LineStartShape, W::RSMsg_SpecifyTheStartingShapeForTheLine, false, 209, rsaCheckbox, kSelectedLayer, 0}), rslAction},
    {Made<TRSLineLayerEndShape>({"TRSLineLayerEndShape", "layer.LineEndShape", W::RSMsg_LineEndShape, W::RSMsg_SpecifyTheEndingShapeForTheLine, false, 210, rsaCheckbox, kSelectedLayer, 0}), rslAction},
    {Made<TRSAngleLayerInvertAngle>({"TRSAngleLayerInvertAngle", "layer.InvertAngle", W::RSMsg_InvertAngle, rsNoMsgWord, false, 192, rsaButton, kSelectedLayer, 0}), rslAction},
    {Made<TRSAngleLayerIncreaseAngle>({"TRSAngleLayerIncreaseAngle", "layer.IncreaseAngle", W::RSMsg_IncreaseAngle, W::RSMsg_IncreaseAngle, false, 207, rsaButton, kSelectedLayer, 0}), rslAction},
    {Made<TRSAngleLayerDecreaseAngle>({"TRSAngleLayerDecreaseAngle", "layer.DecreaseAngle", W::RSMsg_DecreaseAngle, W::RSMsg_DecreaseAngle, false, 208, rsaButton, kSelectedLayer, 0}), rslAction},
    {Made<TRSPolylineLayerPolylineClosed>({"TRSPolylineLayerPolylineClosed", "layer.PolylineClosed", W::RSMsg_PolylineClosed, W::RSMsg_JoinTheFirstAndLastPointsOfThePolylineToCreateAPolygon, false, 164, rsaCheckbox, kSelectedLayer, 0}), rslAction},
    // The text of the layers.
    {Made<TRSLayerFontSelect>({"TRSLayerFontSelect", "layer.FontSelect", W::RSMsg_SelectFont, W::RSMsg_SelectANewFontForLayer, true, 70, rsaButton, {}, 0}), rslEdited},
    {Made<TRSLayerFontColorSelect>({"TRSLayerFontColorSelect", "layer.FontColor", W::RSMsg_FontColor, W::RSMsg_FontColor, true, 66, rsaButton, {}, 0}), rslEdited},
    {Made<TRSLayerFontSize>({"TRSLayerFontSize", "layer.FontSize", W::RSMsg_FontSize, W::RSMsg_SpecifyTheFontSize, false, 205, rsaButton, {}, 0}), rslEdited},
    {Made<TRSLayerFontBold>({"TRSLayerFontBold", "layer.FontBold", W::RSMsg_Bold, W::RSMsg_Bold, false, 194, rsaCheckbox, {}, 0}), rslEdited},
    {Made<TRSLayerFontItalic>({"TRSLayerFontItalic", "layer.FontItalic", W::RSMsg_Italic, W::RSMsg_Italic, false, 195, rsaCheckbox, {}, 0}), rslEdited},
    {Made<TRSLayerFontUnderline>({"TRSLayerFontUnderline", "layer.FontUnderline", W::RSMsg_Underline, W::RSMsg_Underline, false, 196, rsaCheckbox, {}, 0}), rslEdited},
    {Made<TRSLayerTextAlignLeft>({"TRSLayerTextAlignLeft", "layer.TextAlignLeft", W::RSMsg_AlignTextLeft, W::RSMsg_AlignTextOnLeft, false, 78, rsaCheckbox, {}, 0}), rslEdited},
    {Made<TRSLayerTextAlignRight>({"TRSLayerTextAlignRight", "layer.TextAlignRight", W::RSMsg_AlignTextRight, W::RSMsg_AlignTextOnRight, false, 79, rsaCheckbox, {}, 0}), rslEdited},
    {Made<TRSLayerTextAlignCenter>({"TRSLayerTextAlignCenter", "layer.TextAlignCenter", W::RSMsg_CenterText, W::RSMsg_AlignTextToCenter, false, 80, rsaCheckbox, {}, 0}), rslEdited},
};
// clang-format on

} // namespace

std::span<const TRSLayerPropActionDef> LayerPropActionDefs() {
    return kLayerPropActionDefs;
}

const TRSLayerPropActionDef& FindLayerPropActionDef(std::string_view ClassName) {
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
    ApplyDef(fPropDef->Def);
}

void TRSLayerPropertyActionBase::UpdateTarget(TObject* Target) {
    bool enabled = BaseEnabled(Target);
    const TRSCommand* row = CommandRow();
    const TRSCommandContext ctx{enabled ? GetTargetView(Target) : nullptr, &fSettings};
    if (enabled && row != nullptr)
        enabled = CommandEnabled(*row, ctx);
    SetEnabled(enabled);
    if (ActionType() != TRSActionType::rsaButton)
        SetChecked(enabled && row != nullptr && CommandChecked(*row, ctx));
}

bool TRSLayerPropertyActionBase::RunRow(TObject* Target) {
    TRSCommandParamsOf<TRSLayerPropCommandParams> p = fSettings;
    p.Record.Direction = CursorStepDirection(ActionComponent());
    p.Record.PopupPos = PopupPosBelowControl(ActionComponent());
    return RunViewCommand(Target, {}, &p);
}

void TRSLayerPropertyActionBase::ExecuteTarget(TObject* Target) {
    if (GetTargetView(Target) == nullptr)
        return;
    if (RunRow(Target))
        NotifyLayerChange(Target, fPropDef->Event, -1);
}

// ---------------------------------------------------------------------------------------
// The classes with rules of their own

void TRSLayerEditText::ExecuteTarget(TObject* Target) {
    if (GetTargetView(Target) == nullptr)
        return;
    TRSLayer* layer = ViewFirstSelectedLayer(Target);
    const bool asks = layer != nullptr && LayerEditTextAsks(*layer, Settings());
    if (!RunRow(Target))
        return;
    if (asks)
        NotifyLayerChange(Target, PropDef().Event, -1);
    else
        DoActionExecute(Target);
}

void TRSLineLayerCurveAction::UpdateTarget(TObject* Target) {
    // Visible on a line; a disabled view has no layer to show it for.
    const TRSCommand* row = CommandRow();
    SetVisible(row != nullptr && IsViewEnabled(Target) &&
               CommandEnabled(*row, TRSCommandContext{GetTargetView(Target), &fSettings}));
}

void TRSAngleLayerInvertAngle::UpdateLanguage() {
    TRSLayersSetPropertiesAction::UpdateLanguage();
    SetHint(MsgLanguage_IsEnglish() ? std::string(kInvertAngleHint) : ActionDefCaption(PropDef().Def));
}

void TRSLayersSetTextPropertiesAction::ExecuteTarget(TObject* Target) {
    TRastrumView* view = GetTargetView(Target);
    if (view == nullptr)
        return;
    const bool inEditor = LayerRichTextEditing(*view);
    if (RunRow(Target) && !inEditor)
        NotifyLayerChange(Target, PropDef().Event, -1);
}

std::unique_ptr<TRSLayerPropertyActionBase> CreateLayerPropAction(std::string_view ClassName,
                                                                  TComponent* AOwner) {
    using A = TRSLayerPropertyActionBase;
    return MakeActionByName<A>(kLayerPropActionDefs, ClassName, AOwner);
}

} // namespace rs
