// Channel images, their merge and colour sampling of the processing component.
#include "rastrumproc.h"
#include "rsadjust.h"
#include "rsmask.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

using enum TRSPixelFormat;

} // namespace

// ---------------------------------------------------------------------------
// Channel images: the whole image as 24-bit colour, one gray image per component.

namespace {

// Runs Make on the frame's bitmap as an analysis. Make's result is carried out through ok, because
// the body itself reports success once Make was called. The caller gets true if both the run and
// Make succeeded.
template <class MakeFn> bool ChannelWork(TRastrumProc& P, MakeFn&& Make) {
    bool ok = false;
    TRSAnalysisRequest r(TRSProcOperation::ChannelImages);
    r.Body = [&](TRSProcFrame& F) {
        if (F.Bitmap->IsEmpty())
            return false;
        ok = Make(*F.Bitmap);
        return true;
    };
    return P.RunAnalysis(r) && ok;
}

// Hands the caller ownership of the new image, or null when the run failed; a half-made image is
// freed here.
template <class Fn> std::unique_ptr<TRSBitmap> OneChannel(TRastrumProc& P, Fn&& F) {
    auto out = std::make_unique<TRSBitmap>();
    if (!ChannelWork(P, [&](TRSBitmap& Src) { return F(Src, *out); }))
        return nullptr;
    return out;
}

} // namespace

// Translates the channel to its position in a 24-bit pixel, where blue is 0, green 1 and red 2.
std::unique_ptr<TRSBitmap> TRastrumProc::GetRGBChannel(TRSChannel Ch) {
    switch (Ch) {
    case TRSChannel::rscRed:
        return GetRGBChannel(2);
    case TRSChannel::rscGreen:
        return GetRGBChannel(1);
    case TRSChannel::rscBlue:
        return GetRGBChannel(0);
    }
    // Reached for a value that is none of the three enumerators.
    return nullptr;
}

std::unique_ptr<TRSBitmap> TRastrumProc::GetRGBChannel(int32_t Ch) {
    // Negative positions give the red channel, as positions above 2 do.
    return OneChannel(*this, [Ch](TRSBitmap& S, TRSBitmap& D) { return RGBChannelBitmap(S, D, Ch); });
}

// Ch is 0 for hue, 1 for saturation and 2 for value, as GetHSVChannelAll uses it.
std::unique_ptr<TRSBitmap> TRastrumProc::GetHSVChannel(int32_t Ch) {
    return OneChannel(*this, [Ch](TRSBitmap& S, TRSBitmap& D) { return HSVChannelBitmap(S, D, Ch); });
}

// Ch counts cyan, magenta, yellow and black from 0 to 3, as the version with four bitmaps shows.
std::unique_ptr<TRSBitmap> TRastrumProc::GetCMYKChannels(int32_t Ch) {
    return OneChannel(*this, [Ch](TRSBitmap& S, TRSBitmap& D) { return CMYKChannelBitmap(S, D, Ch); });
}

// The three images come from a single analysis run, so the source is prepared once. The calls stop
// at the first failure: images before it are already written and those after it are untouched, so
// a false result leaves the set incomplete.
bool TRastrumProc::GetRGBChannelAll(TRSBitmap& BitmapR, TRSBitmap& BitmapG, TRSBitmap& BitmapB) {
    return ChannelWork(*this, [&](TRSBitmap& S) {
        return RGBChannelBitmap(S, BitmapR, 2) && RGBChannelBitmap(S, BitmapG, 1) &&
               RGBChannelBitmap(S, BitmapB, 0);
    });
}

bool TRastrumProc::GetHSVChannelAll(TRSBitmap& BitmapH, TRSBitmap& BitmapS, TRSBitmap& BitmapV) {
    return ChannelWork(*this, [&](TRSBitmap& S) {
        return HSVChannelBitmap(S, BitmapH, 0) && HSVChannelBitmap(S, BitmapS, 1) &&
               HSVChannelBitmap(S, BitmapV, 2);
    });
}

// As with the RGB set, a failure part way leaves the later bitmaps as they were.
bool TRastrumProc::GetCMYKChannels(TRSBitmap& BitmapC, TRSBitmap& BitmapM, TRSBitmap& BitmapY,
                                   TRSBitmap& BitmapK) {
    return ChannelWork(*this, [&](TRSBitmap& S) {
        return CMYKChannelBitmap(S, BitmapC, 0) && CMYKChannelBitmap(S, BitmapM, 1) &&
               CMYKChannelBitmap(S, BitmapY, 2) && CMYKChannelBitmap(S, BitmapK, 3);
    });
}

void TRastrumProc::SetFromRGBChannels(TRSBitmap& BitmapR, TRSBitmap& BitmapG, TRSBitmap& BitmapB) {
    // Checked before the undo entry: a refused merge leaves no entry behind.
    CheckRGBChannels(BitmapR, BitmapG, BitmapB);
    TRSProcRequest r(TRSProcOperation::SetFromRGBChannels);
    r.Check = [&](const TRSProcFrame&) {
        // A channel image that is the target itself would be overwritten while read.
        return fRSBitmap != &BitmapR && fRSBitmap != &BitmapG && fRSBitmap != &BitmapB;
    };
    // The merge fills the whole bitmap; the frame's rectangle plays no part.
    r.Rule = [&](TRSProcFrame& F) {
        MergeRGBChannels(*F.Bitmap, BitmapR, BitmapG, BitmapB);
        return true;
    };
    RunProcessing(r);
}

// A count of 0 or less averages the pixels exactly, a positive count samples them. Both respect
// the selection's box and mask. The result is the zero colour if the analysis does not run.
TRGB TRastrumProc::CalcAverageRGB(int32_t iSampleCount) {
    TRGB res{};
    TRSAnalysisRequest r(TRSProcOperation::CalcAverageRGB);
    r.Body = [&](TRSProcFrame& F) {
        if (iSampleCount <= 0) {
            res = AverageRGBExact(*F.Bitmap, F.Mask, F.x1, F.y1, F.x2, F.y2);
        } else {
            // AverageRGBSampled also delivers a spread, which is not used here.
            int32_t spread = 0;
            res = AverageRGBSampled(*F.Bitmap, F.Mask, F.x1, F.y1, F.x2, F.y2, false, iSampleCount, spread);
        }
        return true;
    };
    RunAnalysis(r);
    return res;
}

// Measures the selection's box through its mask and returns 0 when the analysis does not run.
double TRastrumProc::CalcStdDev() {
    double d = 0;
    TRSAnalysisRequest r(TRSProcOperation::CalcStdDev);
    r.Body = [&](TRSProcFrame& F) {
        d = MeanStdDev(*F.Bitmap, F.Mask, F.x1, F.y1, F.x2, F.y2);
        return true;
    };
    RunAnalysis(r);
    return d;
}

} // namespace rs
