#pragma once
// What the view tools need of the view's processing component, which lives a floor above
// them: the processing library fills these hooks when it starts (RegisterProcessingUnit).
// Each hook works on the view's own component; a tool that finds a hook empty raises
// "Image processing not available", as the view's Proc does.
#include <array>
#include <cstdint>
#include <functional>

#include "graphics_types.h"
#include "rsdefs.h"

namespace rs {

class TRastrumView;

struct TRSToolProcKernels {
    // Flood fills of the region of similar colour around the bitmap point of the current
    // layer; undo entry, fill and repaint are the component's.
    std::function<void(TRastrumView& View, int32_t BmpX, int32_t BmpY, TRGB NewColor, int32_t Tolerance,
                       int32_t SampleSize, bool MaxFilter)>
        CastColor;
    std::function<void(TRastrumView& View, int32_t BmpX, int32_t BmpY, int32_t NewAlpha, int32_t Tolerance,
                       int32_t SampleSize, bool MaxFilter, TColor ColorFill)>
        CastAlpha;
    // The component's automatic undo entries, read and switched.
    std::function<bool(TRastrumView& View)> AutoUndo;
    std::function<void(TRastrumView& View, bool Value)> SetAutoUndo;
    // How many undo entries the component holds, and the newest one taken back unused.
    std::function<int32_t(TRastrumView& View)> UndoCount;
    std::function<void(TRastrumView& View)> ClearUndo;
    // Turning and flipping the view's image (BackgroundColor -1: the component's own).
    std::function<void(TRastrumView& View, TFlipDir Dir)> Flip;
    std::function<void(TRastrumView& View, double Angle, TRSAntialiasMode Mode, TColor BackgroundColor)>
        Rotate;
    std::function<void(TRastrumView& View, double Angle, TRSAntialiasMode Mode, double Rate,
                       TRSCropAlgorithm CropAlgorithm)>
        RotateAndCrop;
    // Crops the current layer's image to Rect (inclusive corners, in its bitmap pixels) turned
    // by Rotation degrees about its centre (0: the plain crop); undo entry and update are the
    // component's.
    std::function<void(TRastrumView& View, const TRect& Rect, double Rotation, TRSAntialiasMode Mode)> Crop;
    // The quadrilateral (top left, top right, bottom right, bottom left) made upright.
    std::function<void(TRastrumView& View, const std::array<TDPoint, 4>& Quad)> CropQuad;
};

// Main thread, at start and stop.
void SetToolProcKernels(TRSToolProcKernels Kernels);
const TRSToolProcKernels& ToolProcKernels();
// Raises ERSException "Image processing not available" (a hook a tool needs is empty).
[[noreturn]] void RaiseToolProcMissing();
// The hook itself, or the exception above when it is empty.
template <class F> const F& NeedToolKernel(const F& Hook) {
    if (!Hook)
        RaiseToolProcMissing();
    return Hook;
}

} // namespace rs
