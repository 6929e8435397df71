// Edge detection, the Wallis filter, edge-guided sharpening and the frequency-zone clearing
// of the processing component.
#include <algorithm>
#include <cmath>

#include "rastrumproc.h"
#include "rsedges.h"
#include "rsfft.h"
#include "rsxbitmaps.h"

namespace rs {

// Runs edge detection, local contrast filtering, sharpening and the clearing of a spectrum zone as
// requests to RunProcessing. Each method packs its arguments, lets Check refuse unusable
// floating-point values where it has any, and leaves the pixel work to a worker called from Rule.
// The Shen-Castan detector takes the frame's whole bitmap as both source and target, while the
// other methods work on the region F.x1, F.y1 to F.x2, F.y2. FTClearZone alone does its work on a
// copy of that region and writes it back at the end.
void TRastrumProc::EdgeDetect_ShenCastan(double Ratio, double Smooth, int32_t WindowSize, int32_t ThinFactor,
                                         bool DoHysteresis) {
    const TRSShenCastanParams p{.Ratio = Ratio,
                                .Smooth = Smooth,
                                .WindowSize = WindowSize,
                                .ThinFactor = ThinFactor,
                                .DoHysteresis = DoHysteresis};
    TRSProcRequest r(TRSProcOperation::EdgeDetect_ShenCastan);
    // A smoothing factor outside (0, 1) would make the recursive filter grow without bound.
    r.Check = [&](const TRSProcFrame&) { return Smooth > 0 && Smooth < 1 && std::isfinite(Ratio); };
    r.Rule = [&](TRSProcFrame& F) {
        // The edge detector cannot be stopped half way: progress only.
        return ShenCastanDetect(*F.Bitmap, *F.Bitmap, p, F.Progress().Reports());
    };
    RunProcessing(r);
}

void TRastrumProc::WallisFilter(int32_t WinWidth, int32_t WinHeight, int32_t Mean, int32_t StDev,
                                double InGain, int32_t Edge, int32_t Limit, bool Thresholding) {
    const TRSWallisParams p{.WinWidth = WinWidth,
                            .WinHeight = WinHeight,
                            .Mean = Mean,
                            .StDev = StDev,
                            .InGain = InGain,
                            .Edge = Edge,
                            .Limit = Limit,
                            .Thresholding = Thresholding};
    TRSProcRequest r(TRSProcOperation::WallisFilter);
    // InGain is the only floating-point argument; NaN or infinity in it would spread into every
    // value computed from it.
    r.Check = [&](const TRSProcFrame&) { return std::isfinite(InGain); };
    r.Rule = [&](TRSProcFrame& F) {
        return WallisBitmap(*F.Bitmap, F.x1, F.y1, F.x2, F.y2, p, F.Progress());
    };
    RunProcessing(r);
}

void TRastrumProc::AutoSharp(int32_t Intensity, double Rate) {
    TRSProcRequest r(TRSProcOperation::AutoSharp);
    r.Check = [&](const TRSProcFrame&) { return std::isfinite(Rate); };
    r.Rule = [&](TRSProcFrame& F) {
        return AutoSharpBitmap(*F.Bitmap, F.x1, F.y1, F.x2, F.y2, Intensity, Rate, F.Progress());
    };
    RunProcessing(r);
}

void TRastrumProc::FTClearZone(int32_t tx1, int32_t ty1, int32_t tx2, int32_t ty2, bool GrayScale) {
    TRSProcRequest r(TRSProcOperation::FTClearZone);
    r.Rule = [&](TRSProcFrame& F) {
        TRSBitmap& B = *F.Bitmap;
        // The right and bottom edges are exclusive, so the size needs no + 1, unlike the
        // rectangles taken by Crop.
        const int32_t w = F.x2 - F.x1, h = F.y2 - F.y1;
        if (w <= 0 || h <= 0)
            return true;
        TRSBitmap part;
        if (!part.Allocate(w, h, TRSPixelFormat::rs24RGB))
            return false;
        B.CopyRectTo(&part, F.x1, F.y1, 0, 0, w, h, false);
        TRSFtImage ft;
        // Set before BuildFT so that the forward transform already reports its progress.
        ft.OnProgress = F.Progress(100).Percent();
        ft.BuildFT(part, GrayScale ? TRSFtImageType::rsitGrayscale : TRSFtImageType::rsitRGB);
        // An unknown type after BuildFT means there is no spectrum to edit. The frame's bitmap has
        // not been written yet, so returning here leaves it unchanged.
        if (ft.Imagetype() == TRSFtImageType::rsitUnknown)
            return false;
        // The zone is given on the displayed spectrum, that of the shrunken preview source.
        int32_t sw = 0, sh = 0, shown = 0;
        TRSFtImage::CalcSuitableSourceSize(w, h, sw, sh);
        TRSFtImage::CalcFFTImageSize(sw, sh, shown);
        // Ratio of the full spectrum to the displayed one: with a complex width of 1024 and 256
        // shown, k is 4 and a zone edge at 10 maps to 40. The max avoids a division by zero.
        const double k = double(ft.ComplexWidth()) / std::max(shown, 1);
        // Clamping before the cast keeps extreme coordinates within int32; fractions are dropped.
        const auto map = [k](int32_t v) { return static_cast<int32_t>(std::clamp(v * k, -1e9, 1e9)); };
        ft.ClearZone(map(tx1), map(ty1), map(tx2), map(ty2), 0.0f, 0.0f);
        ft.BuildBitmap(part);
        part.CopyRectTo(&B, 0, 0, F.x1, F.y1, w, h, false);
        return true;
    };
    RunProcessing(r);
}

} // namespace rs
