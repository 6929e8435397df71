// Lens, wave and bump mapping through the processing frame.
#include "rastrumproc.h"
#include "rsdistort.h"
#include "rsxbitmaps.h"

namespace rs {

// Coordinates are image coordinates; with a selection the frame's bitmap is the selection's
// box, so they are moved into it.
void TRastrumProc::Lens(int32_t cx, int32_t cy, int32_t Width, int32_t Height, double Refraction) {
    TRSProcRequest r(TRSProcOperation::Lens);
    r.Rule = [&](TRSProcFrame& F) {
        return LensBitmap(*F.Bitmap, cx - F.OriginX, cy - F.OriginY, Refraction, Height, Width, F.Progress());
    };
    RunProcessing(r);
}

void TRastrumProc::Wave(int32_t Amplitude, int32_t WaveLength, int32_t Phase, bool Reflective) {
    TRSProcRequest r(TRSProcOperation::Wave);
    r.Rule = [&](TRSProcFrame& F) {
        return WaveBitmap(*F.Bitmap, Amplitude, WaveLength, Reflective, Phase, F.Progress());
    };
    RunProcessing(r);
}

void TRastrumProc::BumpMapping(int32_t LightX, int32_t LightY, int32_t LampX, int32_t LampY, int32_t pcf,
                               TRGB Color) {
    TRSProcRequest r(TRSProcOperation::BumpMapping);
    r.Rule = [&](TRSProcFrame& F) {
        return BumpMapBitmap(*F.Bitmap, LightX - F.OriginX, LightY - F.OriginY, F.x1, F.y1, F.x2, F.y2, Color,
                             pcf, LampY, LampX, F.Progress());
    };
    RunProcessing(r);
}

} // namespace rs
