#pragma once
// Private to the rendering unit: what the geometry half of a render (clipping, box,
// tables) hands to the per-format workers.
#include <cstdint>

#include "rsdefs.h"

namespace rs {

class TRSBitmap;

// One render, prepared: the box (inclusive destination bounds) and the tables that map
// it to source columns and rows. XTab[i] feeds destination column Left + i, YTab[j]
// destination row Top + j; both are nullptr only for 1:1 rs24RGB rendering, where the
// source pixel of (x, y) is (x - xDst + xSrc, y - yDst + ySrc).
struct TRSRenderJob {
    TRSBitmap* Src = nullptr;
    TRSBitmap* Dest = nullptr;
    const int32_t* XTab = nullptr;
    const int32_t* YTab = nullptr;
    int32_t xSrc = 0, ySrc = 0, xDst = 0, yDst = 0;
    int32_t Left = 0, Top = 0, Right = -1, Bottom = -1;
    int32_t StepX = 16384, StepY = 16384;
    bool SolidBackground = false;
    TRSRenderOperation RenderOperation = TRSRenderOperation::rslNormal;
    // Blending worker: per-pixel weight Trunc (Min (Transparency, a) * Opacity).
    bool Blend = false;
    int32_t Transparency = 255;
    double Opacity = 1.0;
    bool UseAlpha = false;
};

// Draws the box of Job.Dest from Job.Src with the worker of Src's pixel format, in row bands
// on the row engine. Raises what the worker raises (after every band has finished).
void RunRenderWorker(const TRSRenderJob& Job);

} // namespace rs
