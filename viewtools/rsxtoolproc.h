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
class TRSBitmap;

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

    // The retouch tool's filters: each works in place on the whole bitmap it is given (the
    // stroke overlay), without progress events and without an undo entry.
    std::function<void(TRSBitmap& Bitmap, double Radius)> Blur;
    std::function<void(TRSBitmap& Bitmap, double Angle, int32_t Radius, int32_t Sigma)> MotionBlur;
    std::function<void(TRSBitmap& Bitmap, int32_t Intensity, double Rate)> AutoSharpen;
    std::function<void(TRSBitmap& Bitmap, int32_t Intensity, int32_t Neighbourhood)> Sharpen;
    std::function<void(TRSBitmap& Bitmap, double Radius, double Amount, double Threshold)> Unsharp;
    std::function<void(TRSBitmap& Bitmap, int32_t Radius)> Smooth;
    // Blocks of BlockSize pixels from the bitmap's top left corner take their average.
    std::function<void(TRSBitmap& Bitmap, int32_t BlockSize)> Pixelize;
    std::function<void(TRSBitmap& Bitmap, int32_t Amount)> Saturation;
    std::function<void(TRSBitmap& Bitmap, bool GrayScale, int32_t LevelSteps, double LineThickness,
                       double LineAlpha, double LineDensity)>
        PencilSketch;
    std::function<void(TRSBitmap& Bitmap, int32_t Amplitude, int32_t WaveLength, int32_t Phase)> Wave;
    // Red, green and blue each moved by R, G, B, clamped to 0..255.
    std::function<void(TRSBitmap& Bitmap, int32_t R, int32_t G, int32_t B)> Intensity;
    // An rs24RGB bitmap turned grey with the global grey coefficients; others stay.
    std::function<void(TRSBitmap& Bitmap)> Grey;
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
