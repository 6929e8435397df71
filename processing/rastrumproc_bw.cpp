// Black-and-white operations of the processing component: error diffusion, local
// thresholds and the removal of isolated 1-bit specks.
#include "rastrumproc.h"
#include "rsbwconvert.h"
#include "rsbwshadow.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

const TRSPixelFormatSet k24{TRSPixelFormat::rs24RGB};
const TRSPixelFormatSet k1{TRSPixelFormat::rs1g};

} // namespace

void TRastrumProc::ConvertToBW_FloydSteinberg() {
    TRSProcRequest r;
    r.Allowed = k24;
    r.Caption = TMsgLanguageWords::RSMsg_Monochrome;
    r.OpID = 30;
    r.WholeImage = true;
    r.Rule = [this](TRSProcFrame& F) {
        TProgressRec pr;
        pr.Sender = this;
        pr.OnProgress = [&F](TObject*, int32_t p) { F.UnitsDone(p, 100); };
        pr.Aborting = &fAborting;
        ConvertToBWFloydSteinbergInPlace(*F.Bitmap, pr);
        return !fAborting;
    };
    RunProcessing(r);
}

void TRastrumProc::ConvertToBWLocalThreshold(int32_t WinSize, TRSThreshMode Mode, int32_t Offset) {
    TRSProcRequest r;
    r.Allowed = k24;
    r.Caption = TMsgLanguageWords::RSMsg_Monochrome;
    r.OpID = 31;
    r.WholeImage = true;
    // A window below 2 pixels holds no pixel at all: refused before anything changes.
    r.Check = [WinSize](const TRSProcFrame&) { return WinSize >= 2; };
    r.Rule = [&](TRSProcFrame& F) {
        const int32_t h = F.Bitmap->Height();
        return LocalThresholdBitmap(*F.Bitmap, WinSize, Mode, Offset,
                                    [&F, h](int32_t Done) { return F.UnitsDone(Done, h); });
    };
    RunProcessing(r);
}

void TRastrumProc::RemoveIsolatedPixels(int32_t NoiseColor, int32_t PixelsCount, bool CheckDiagonals) {
    if (PixelsCount <= 0)
        return;
    TRSProcRequest r;
    r.Allowed = k1;
    r.Caption = TMsgLanguageWords::RSMsg_REMOVEISOLATEDPIXELS;
    r.OpID = 79;
    r.Rule = [&](TRSProcFrame& F) {
        return RemoveIsolatedPixelsBitmap(*F.Bitmap, F.x1, F.y1, F.x2, F.y2, NoiseColor != 0, PixelsCount,
                                          CheckDiagonals, [&F](int32_t Row) { return F.RowDone(Row); });
    };
    RunProcessing(r);
}

void TRastrumProc::RemoveNoise(int32_t Iterations, bool InvertImage) {
    CheckActiveLayerBitmap();
    if (Iterations <= 0)
        return;
    TRSProcRequest r;
    r.Allowed = k1;
    r.Caption = TMsgLanguageWords::RSMsg_REMOVENOISE;
    r.OpID = 80;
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
