#pragma once
// What the view's layers-from-content operations need of the processing library, which sits
// above the view: the processing library fills these at start-up. Empty kernels make the
// operations that need them raise "Image processing not available".
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "graphics_types.h"
#include "uitypes.h"

namespace rs {

class TRastrumView;
class TRSMask;

struct TRSViewContentKernels {
    // The outlines of the marked pixels of Mask within the inclusive box, as one point list
    // in mask coordinates, outlines separated by separator points.
    std::function<std::vector<TPoint>(TRSMask& Mask, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2)>
        TraceMaskOutlines;
    // The view's processing component draws Text at (0, 0) onto the current image, growing
    // it to the text (the component's text output with automatic enlargement).
    std::function<void(TRastrumView& View, const std::string& Text, const std::string& FontName,
                       int32_t FontSize, TColor FontColor, const TFontStyles& Style, int32_t Angle,
                       bool AntiAlias)>
        DrawText;
    // The view's processing component pastes layers from the clipboard (or an image there as
    // a new layer): the new current layer, -1 when nothing was pasted.
    std::function<int32_t(TRastrumView& View)> PasteLayers;
    // The layer shortcuts' clipboard commands through the view's processing component, with
    // automatic choice of what moves: 0 copy, 1 cut (its other options off), 2 paste (its
    // other options on).
    std::function<bool(TRastrumView& View, int32_t Command)> ClipboardCommand;
};

void SetViewContentKernels(TRSViewContentKernels Kernels);
const TRSViewContentKernels& ViewContentKernels();

} // namespace rs
