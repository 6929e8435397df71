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

} // namespace rs
