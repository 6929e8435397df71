#pragma once
// The layer property commands of the image view as rows of the command registry
// ("layer.FlipHorizontal", "layer.Border", "layer.FontBold" ...): each changes a property of
// the selected layers (the picture of an image layer, the text of a line or text layer,
// rotation, conversion, name, line label, border, fill, bend, flip, size, aspect ratio, line
// ends, angle, polyline closing, and the font, colour, style and alignment of layer text).
//
// A row runs against a TRastrumView. "The layer" of a row is the view's FirstSelectedLayer:
// the current layer when it is selected, else the first selected layer, else the current one.
// A row's Enabled and Checked are the command's own conditions on that layer; whether the
// view is enabled, has an image or a selected layer is the caller's (the actions add it).
// Most rows write one property key through LayersSetPropertiesEx, with one undo entry named
// after the command when loAutoUndoChangesByUser is in the view's LayerOptions; values are
// written locale-free ("." as decimal separator, colours as "$00BBGGRR" or a colour name).
//
// What a row takes besides its target is one parameter record (TRSLayerPropCommandParams):
// the settings of the command (step, amount, shape) and where it was started from (the step
// direction of a clicked toolbar button, the screen position dialogs open at). Execute
// answers false when nothing was done (a cancelled prompt, a layer of another kind): the
// caller then raises no notice.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "rscommandlook.h"
#include "rsdefs.h"
#include "rsfieldtable.h"
#include "rsxlayers_draw.h"
#include "rsxlayers_layer.h"

namespace rs {

class TRastrumView;
class TRichEditBox;

// Shape: the end shape a start- or end-shape row sets (-1: the next one in turn; the shape
// itself: toggles it off). AdjustAmount: the step of the bend rows on the reciprocal of the
// curve. BorderWidth: the width the border row gives a layer without border. Step: degrees
// of the angle rows. RotateDegrees: the turn of the rotation rows. QualityFactor, CropAlpha,
// ConvertImages: the conversion to image layers. PreferredOnly: the aspect-ratio row keeps the
// preferred ratio (else the recorded one). UseDialogForLineLayers, UseDialogForTextLayers: the
// text row asks in an input box instead of opening the in-place editor. Direction: +1 or -1
// steps the border width or font size (a click on the upper or lower half of a button), 0
// asks for a value. PopupPos: the packed screen position colour and font dialogs open at (0:
// where the dialog service puts them).
#define RS_LAYERPROPCOMMAND_FIELDS(F)                                                                        \
    F(int32_t, Shape, kAnyValue, -1)                                                                         \
    F(double, AdjustAmount, kAnyValue, 0.2)                                                                  \
    F(int32_t, BorderWidth, kAnyValue, 2)                                                                    \
    F(int32_t, Step, kAnyValue, 5)                                                                           \
    F(int32_t, RotateDegrees, kAnyValue, 45)                                                                 \
    F(double, QualityFactor, kAnyValue, 2.0)                                                                 \
    F(bool, CropAlpha, kAnyValue, true)                                                                      \
    F(bool, ConvertImages, kAnyValue, true)                                                                  \
    F(bool, PreferredOnly, kAnyValue, true)                                                                  \
    F(bool, UseDialogForLineLayers, kAnyValue, true)                                                         \
    F(bool, UseDialogForTextLayers, kAnyValue, false)                                                        \
    F(int32_t, Direction, kAnyValue, 0)                                                                      \
    F(int32_t, PopupPos, kAnyValue, 0)

struct TRSLayerPropCommandParams {
    RS_FIELD_DATA_TABLE(TRSLayerPropCommandParams, RS_LAYERPROPCOMMAND_FIELDS)
};

// The next end shape of a line whose shape is Current (taken modulo 128) for a row whose
// Shape setting is Shape, as decimal text: Shape < 0 steps through the eight shapes and wraps
// to none; Shape equal to Current toggles it off (to the arrow when Shape is none); any other
// Shape is set.
std::string NextLineEndShape(TRSLineEndShape Current, int32_t Shape);

// What the text rows do to the formatted in-place editor (a text layer with formatting being
// edited), filled by the library of that editor: Apply changes the editor's selection or
// paragraph (Value: the adjustment's argument; PopupPos: where dialogs open) and answers
// whether it did; Checked answers whether the style or alignment Value is on there.
struct TRSLayerRichTextCommands {
    std::function<bool(TRichEditBox& Editor, TRSTextAdjustment Adjust, int32_t Value, int32_t PopupPos)>
        Apply;
    std::function<bool(TRichEditBox& Editor, TRSTextAdjustment Adjust, int32_t Value)> Checked;
};
void SetLayerRichTextCommands(TRSLayerRichTextCommands Commands);

// Whether the view has the formatted in-place editor open (the text rows then work on it
// alone: no view update, no notice).
bool LayerRichTextEditing(TRastrumView& View);

// Whether the text row asks in an input box for Layer (else it opens or closes the in-place
// editor).
bool LayerEditTextAsks(TRSLayer& Layer, const TRSLayerPropCommandParams& Params);

// Registers the rows (again: replaced in place).
void RegisterLayerPropertyCommands();

// The presentations of the layer property commands: the rows take their caption word and
// style from here, the layer property actions (actions/rsxactionslayers_props.h) every value.
// The text alignments are choices as rows and toggles as actions.
// clang-format off
inline constexpr TRSCommandLook kLayerPropCommandLooks[] = {
    {"layer.SelectImage", "", TMsgLanguageWords::RSMsg_SelectImage, TMsgLanguageWords::RSMsg_BrowseForAnImageToLoadIntoTheLayer, true, 163, TRSCommandStyle::rscmdButton, 0},
    {"layer.EditText", "", TMsgLanguageWords::RSMsg_EditLayerText, TMsgLanguageWords::RSMsg_EditTheTextOfTheSelectedLayer, false, 173, TRSCommandStyle::rscmdButton, 0},
    {"layer.RotateLeft", "", TMsgLanguageWords::RSMsg_RotateLeft, TMsgLanguageWords::RSMsg_RotateTheLayerCounterClockwise, false, 13, TRSCommandStyle::rscmdButton, 0},
    {"layer.RotateRight", "", TMsgLanguageWords::RSMsg_RotateRight, TMsgLanguageWords::RSMsg_RotateTheLayerClockwise, false, 15, TRSCommandStyle::rscmdButton, 0},
    {"layer.ConvertToImage", "", TMsgLanguageWords::RSMsg_ConvertToImageLayer, TMsgLanguageWords::RSMsg_ConvertTheLayerToAnImage, false, 165, TRSCommandStyle::rscmdButton, 0},
    {"layer.Rename", "", TMsgLanguageWords::RSMsg_RenameLayer, TMsgLanguageWords::RSMsg_SpecifyDisplayNameForLayer, true, 215, TRSCommandStyle::rscmdButton, vkF2},
    {"layer.ShowLabel", "", TMsgLanguageWords::RSMsg_ShowLabel, TMsgLanguageWords::RSMsg_AttachATextLabelToThisLine, false, 172, TRSCommandStyle::rscmdCheck, 0},
    {"layer.Border", "", TMsgLanguageWords::RSMsg_Border, TMsgLanguageWords::RSMsg_AddAColoredBorder, false, 202, TRSCommandStyle::rscmdCheck, 0},
    {"layer.BorderWidth", "", TMsgLanguageWords::RSMsg_BorderWidth, TMsgLanguageWords::RSMsg_SetTheWidthOfTheLayerBorder, false, 205, TRSCommandStyle::rscmdButton, 0},
    {"layer.Fill", "", TMsgLanguageWords::RSMsg_FILL, TMsgLanguageWords::RSMsg_FillWithColor, false, 203, TRSCommandStyle::rscmdCheck, 0},
    {"layer.IncreaseCurve", "", TMsgLanguageWords::RSMsg_IncreaseCurve, TMsgLanguageWords::RSMsg_AdjustTheCurvatureOfTheLine, false, 200, TRSCommandStyle::rscmdButton, 0},
    {"layer.DecreaseCurve", "", TMsgLanguageWords::RSMsg_DecreaseCurve, TMsgLanguageWords::RSMsg_AdjustTheCurvatureOfTheLine, false, 201, TRSCommandStyle::rscmdButton, 0},
    {"layer.FlipHorizontal", "", TMsgLanguageWords::RSMsg_FlipHorizontal, TMsgLanguageWords::RSMsg_FlipTheImageFromLeftToRight, false, 16, TRSCommandStyle::rscmdCheck, 0},
    {"layer.FlipVertical", "", TMsgLanguageWords::RSMsg_FlipVertical, TMsgLanguageWords::RSMsg_FlipTheImageFromTopToBottom, false, 17, TRSCommandStyle::rscmdCheck, 0},
    {"layer.SizeToFit", "", TMsgLanguageWords::RSMsg_SizeToFit, TMsgLanguageWords::RSMsg_ResizeTheLayerToMatchItsContent, false, 159, TRSCommandStyle::rscmdButton, 0},
    {"layer.RestoreSize", "", TMsgLanguageWords::RSMsg_ResetSize, TMsgLanguageWords::RSMsg_RestoreTheOriginalSizeOfTheSelectedLayer, false, 162, TRSCommandStyle::rscmdButton, 0},
    {"layer.RestoreAspectRatio", "", TMsgLanguageWords::RSMsg_RestoreAspectRatio, TMsgLanguageWords::RSMsg_RestoreTheOriginalAspectRatioOfTheSelectedLayer, false, 158, TRSCommandStyle::rscmdButton, 0},
    {"layer.LineStartShape", "", TMsgLanguageWords::RSMsg_LineStartShape, TMsgLanguageWords::RSMsg_SpecifyTheStartingShapeForTheLine, false, 209, TRSCommandStyle::rscmdCheck, 0},
    {"layer.LineEndShape", "", TMsgLanguageWords::RSMsg_LineEndShape, TMsgLanguageWords::RSMsg_SpecifyTheEndingShapeForTheLine, false, 210, TRSCommandStyle::rscmdCheck, 0},
    {"layer.InvertAngle", "", TMsgLanguageWords::RSMsg_InvertAngle, rsNoMsgWord, false, 192, TRSCommandStyle::rscmdButton, 0},
    {"layer.IncreaseAngle", "", TMsgLanguageWords::RSMsg_IncreaseAngle, TMsgLanguageWords::RSMsg_IncreaseAngle, false, 207, TRSCommandStyle::rscmdButton, 0},
    {"layer.DecreaseAngle", "", TMsgLanguageWords::RSMsg_DecreaseAngle, TMsgLanguageWords::RSMsg_DecreaseAngle, false, 208, TRSCommandStyle::rscmdButton, 0},
    {"layer.PolylineClosed", "", TMsgLanguageWords::RSMsg_PolylineClosed, TMsgLanguageWords::RSMsg_JoinTheFirstAndLastPointsOfThePolylineToCreateAPolygon, false, 164, TRSCommandStyle::rscmdCheck, 0},
    {"layer.FontSelect", "", TMsgLanguageWords::RSMsg_SelectFont, TMsgLanguageWords::RSMsg_SelectANewFontForLayer, true, 70, TRSCommandStyle::rscmdButton, 0},
    {"layer.FontColor", "", TMsgLanguageWords::RSMsg_FontColor, TMsgLanguageWords::RSMsg_FontColor, true, 66, TRSCommandStyle::rscmdButton, 0},
    {"layer.FontSize", "", TMsgLanguageWords::RSMsg_FontSize, TMsgLanguageWords::RSMsg_SpecifyTheFontSize, false, 205, TRSCommandStyle::rscmdButton, 0},
    {"layer.FontBold", "", TMsgLanguageWords::RSMsg_Bold, TMsgLanguageWords::RSMsg_Bold, false, 194, TRSCommandStyle::rscmdCheck, 0},
    {"layer.FontItalic", "", TMsgLanguageWords::RSMsg_Italic, TMsgLanguageWords::RSMsg_Italic, false, 195, TRSCommandStyle::rscmdCheck, 0},
    {"layer.FontUnderline", "", TMsgLanguageWords::RSMsg_Underline, TMsgLanguageWords::RSMsg_Underline, false, 196, TRSCommandStyle::rscmdCheck, 0},
    {"layer.TextAlignLeft", "", TMsgLanguageWords::RSMsg_AlignTextLeft, rsNoMsgWord, false, -1, TRSCommandStyle::rscmdChoice, scNone},
    {"layer.TextAlignLeft", "action", TMsgLanguageWords::RSMsg_AlignTextLeft, TMsgLanguageWords::RSMsg_AlignTextOnLeft, false, 78, TRSCommandStyle::rscmdCheck, 0},
    {"layer.TextAlignRight", "", TMsgLanguageWords::RSMsg_AlignTextRight, rsNoMsgWord, false, -1, TRSCommandStyle::rscmdChoice, scNone},
    {"layer.TextAlignRight", "action", TMsgLanguageWords::RSMsg_AlignTextRight, TMsgLanguageWords::RSMsg_AlignTextOnRight, false, 79, TRSCommandStyle::rscmdCheck, 0},
    {"layer.TextAlignCenter", "", TMsgLanguageWords::RSMsg_CenterText, rsNoMsgWord, false, -1, TRSCommandStyle::rscmdChoice, scNone},
    {"layer.TextAlignCenter", "action", TMsgLanguageWords::RSMsg_CenterText, TMsgLanguageWords::RSMsg_AlignTextToCenter, false, 80, TRSCommandStyle::rscmdCheck, 0},
};
// clang-format on
consteval const TRSCommandLook& LayerPropCommandLook(std::string_view Name, std::string_view Variant = {}) {
    return CommandLook(kLayerPropCommandLooks, Name, Variant);
}

} // namespace rs
