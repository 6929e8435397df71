// Black-and-white operations of the processing component: error diffusion, local
// thresholds and the removal of isolated 1-bit specks.
#include "rastrumproc.h"
#include "rsbwconvert.h"
#include "rsbwshadow.h"
#include "rsxbitmaps.h"

namespace rs {

void TRastrumProc::ConvertToBW_FloydSteinberg() {
    TRSProcRequest r(TRSProcOperation::ConvertToBW_FloydSteinberg);
    r.Rule = [this](TRSProcFrame& F) {
        TProgressRec pr = F.Progress(100).Record();
        ConvertToBWFloydSteinbergInPlace(*F.Bitmap, pr);
        return !fAborting;
    };
    RunProcessing(r);
}

void TRastrumProc::ConvertToBWLocalThreshold(int32_t WinSize, TRSThreshMode Mode, int32_t Offset) {
    TRSProcRequest r(TRSProcOperation::ConvertToBWLocalThreshold);
    // A window below 2 pixels holds no pixel at all: refused before anything changes.
    r.Check = [WinSize](const TRSProcFrame&) { return WinSize >= 2; };
    r.Rule = [&](TRSProcFrame& F) {
        const int32_t h = F.Bitmap->Height();
        return LocalThresholdBitmap(*F.Bitmap, WinSize, Mode, Offset, F.Progress(h));
    };
    RunProcessing(r);
}

void TRastrumProc::RemoveIsolatedPixels(int32_t NoiseColor, int32_t PixelsCount, bool CheckDiagonals) {
    if (PixelsCount <= 0)
        return;
    TRSProcRequest r(TRSProcOperation::RemoveIsolatedPixels);
    r.Rule = [&](TRSProcFrame& F) {
        return RemoveIsolatedPixelsBitmap(*F.Bitmap, F.x1, F.y1, F.x2, F.y2, NoiseColor != 0, PixelsCount,
                                          CheckDiagonals, F.Progress());
    };
    RunProcessing(r);
}

void TRastrumProc::RemoveNoise(int32_t Iterations, bool InvertImage) {
    CheckActiveLayerBitmap();
    if (Iterations <= 0)
        return;
    TRSProcRequest r(TRSProcOperation::RemoveNoise);
    r.Rule = [&](TRSProcFrame& F) {
        TRSBitmap& B = *F.Bitmap;
        if (F.x1 == 0 && F.y1 == 0 && F.x2 == B.Width() && F.y2 == B.Height())
            return RemoveNoiseBitmap(B, true, true, InvertImage, 3, Iterations);
        // A selection rectangle: filtered on its own, as if it were the whole image.
        TRSBitmap part;
        if (!part.Allocate(F.x2 - F.x1, F.y2 - F.y1, TRSPixelFormat::rs1g))
            return false;
        B.CopyRectTo(&part, F.x1, F.y1, 0, 0, part.Width(), part.Height(), false);
        if (!RemoveNoiseBitmap(part, true, true, InvertImage, 3, Iterations))
            return false;
        part.CopyRectTo(&B, 0, 0, F.x1, F.y1, part.Width(), part.Height(), false);
        return true;
    };
    RunProcessing(r);
}

} // namespace rs
