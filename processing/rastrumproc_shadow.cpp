// Soft (drop) and inner shadows of the processing component, from the alpha channel.
#include "rastrumproc.h"
#include "rsbwshadow.h"
#include "rsxbitmaps.h"

namespace rs {

void TRastrumProc::AddSoftShadow(double Radius, int32_t OffsetX, int32_t OffsetY, bool AdaptSize,
                                 TColor ShadowColor, int32_t Intensity, int32_t BGAlphaThreshold) {
    TRSProcRequest r(TRSProcOperation::AddSoftShadow);
    r.ChangesSize = AdaptSize; // the margin grows the image
    r.Rule = [&](TRSProcFrame& F) {
        SoftShadowBitmap(*F.Bitmap, OffsetX, OffsetY, this, F.Progress(100).Percent(), BGAlphaThreshold,
                         ShadowColor, AdaptSize, Intensity, Radius);
        // The call's result is not looked at; a stop is recognised by fAborting, which is read
        // only after the drawing has returned.
        return !fAborting;
    };
    RunProcessing(r);
}

// Unlike AddSoftShadow, this request does not set ChangesSize and has no size option, as the
// shadow is drawn within the existing picture. A stop is reported to the frame in the same way.
void TRastrumProc::AddInnerShadow(double Radius, int32_t OffsetX, int32_t OffsetY, TColor ShadowColor) {
    TRSProcRequest r(TRSProcOperation::AddInnerShadow);
    r.Rule = [&](TRSProcFrame& F) {
        InnerShadowBitmap(*F.Bitmap, OffsetX, OffsetY, this, F.Progress(100).Percent(), ShadowColor, Radius);
        return !fAborting;
    };
    RunProcessing(r);
}

} // namespace rs
