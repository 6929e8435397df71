// Colour adjustments of the processing component: each supplies its formats, caption and
// per-pixel worker; the frame does the rest.
#include <algorithm>
#include <optional>

#include "rastrumproc.h"
#include "rsadjust.h"
#include "rsmask.h"
#include "rsprocpixel_p.h"
#include "rsrotate.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

using enum TRSPixelFormat;
// The formats that Negative below passes to RunWorker to have a palette image worked on as 24-bit
// colour.
const TRSPixelFormatSet kRGB24{rs24RGB};

// Runs Worker(bitmap, x1, y1, x2, y2, progress) inside the frame; the progress counts the
// frame's rows. Allowed (when given) replaces the row's formats.
template <class Worker>
bool RunWorker(TRastrumProc& P, TRSProcOperation Op, Worker&& W,
               const std::optional<TRSPixelFormatSet>& Allowed = std::nullopt) {
    // W is held by reference in the rule, so the request must not outlive this call. The worker's
    // own result becomes the rule's result, and the caller gets what RunProcessing returns.
    TRSProcRequest r(Op);
    // Without a given set the request keeps the formats its constructor chose for the operation.
    if (Allowed)
        r.Allowed = *Allowed;
    r.Rule = [&](TRSProcFrame& F) { return W(*F.Bitmap, F.x1, F.y1, F.x2, F.y2, F.Progress()); };
    return P.RunProcessing(r);
}

// Moves each channel by d and clamps it to 0..255. The sum is formed as an int, so it cannot wrap
// in the byte: 250 + 10 gives 255 and 5 - 10 gives 0.
TRGB Offset(TRGB c, int32_t d) {
    auto o = [d](uint8_t v) { return static_cast<uint8_t>(std::clamp(v + d, 0, 255)); };
    TRGB r;
    r.r = o(c.r);
    r.g = o(c.g);
    r.b = o(c.b);
    return r;
}

} // namespace

// The parameter list shared by the worker lambdas; it must match the argument order in RunWorker's
// rule. x2 and y2 lie one past the last column and row. The macro is undefined again at the end of
// the namespace.
#define RS_RECT TRSBitmap &B, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TRSProcProgress Progress

void TRastrumProc::HSLvar(int32_t oHue, int32_t oSat, int32_t oLum) {
    RunWorker(*this, TRSProcOperation::HSLvar,
              [&](RS_RECT) { return HSLvarBitmap(B, x1, y1, x2, y2, oHue, oSat, oLum, Progress); });
}

void TRastrumProc::HSVvar(int32_t oHue, int32_t oSat, int32_t oVal) {
    RunWorker(*this, TRSProcOperation::HSVvar,
              [&](RS_RECT) { return HSVvarBitmap(B, x1, y1, x2, y2, oHue, oSat, oVal, Progress); });
}

void TRastrumProc::Contrast(double vv) {
    RunWorker(*this, TRSProcOperation::Contrast, [&](RS_RECT) {
        // The centres are the mean colour of the whole image, not of the selection.
        int32_t mR, mG, mB;
        // The mean is read inside the rule but before ContrastBitmap changes a pixel, so the
        // centres describe the unchanged image. If there is no bitmap or no mean, the rule fails
        // with B untouched.
        if (fRSBitmap == nullptr || !AverageRGB(*fRSBitmap, mR, mG, mB))
            return false;
        return ContrastBitmap(B, x1, y1, x2, y2, vv, mR, mG, mB, Progress);
    });
}

void TRastrumProc::IntensityRGBAll(int32_t r, int32_t g, int32_t b) {
    RunWorker(*this, TRSProcOperation::IntensityRGBAll,
              [&](RS_RECT) { return IntensityRGBAllBitmap(B, x1, y1, x2, y2, r, g, b, Progress); });
}

void TRastrumProc::Threshold(TRGB DownLimit, TRGB UpLimit, TRGB DownVal, TRGB UpVal) {
    RunWorker(*this, TRSProcOperation::Threshold, [&](RS_RECT) {
        return ThresholdBitmap(B, x1, y1, x2, y2, DownLimit, UpLimit, DownVal, UpVal, Progress);
    });
}

void TRastrumProc::Threshold2(int32_t LoThreshold, int32_t HiThreshold, bool Red, bool Green, bool Blue) {
    RunWorker(*this, TRSProcOperation::Threshold2, [&](RS_RECT) {
        return Threshold2Bitmap(B, x1, y1, x2, y2, LoThreshold, HiThreshold, Red, Green, Blue, Progress);
    });
}

void TRastrumProc::HistAutoEqualize() {
    RunWorker(*this, TRSProcOperation::HistAutoEqualize,
              [&](RS_RECT) { return HistAutoEqualizeBitmap(B, x1, y1, x2, y2, Progress); });
}

void TRastrumProc::HistEqualize(TRGB LoThresh, TRGB HiThresh) {
    RunWorker(*this, TRSProcOperation::HistEqualize,
              [&](RS_RECT) { return HistEqualizeBitmap(B, x1, y1, x2, y2, LoThresh, HiThresh, Progress); });
}

void TRastrumProc::AdjustLevels(int32_t Shadow, int32_t MidTone, int32_t Highlight, int32_t OutShadow,
                                int32_t OutHighlight) {
    RunWorker(*this, TRSProcOperation::AdjustLevels, [&](RS_RECT) {
        return AdjustLevelsBitmap(B, x1, y1, x2, y2, Shadow, MidTone, Highlight, OutShadow, OutHighlight,
                                  Progress);
    });
}

void TRastrumProc::Negative() {
    Negative(TRSChannels{TRSChannel::rscRed, TRSChannel::rscGreen, TRSChannel::rscBlue});
}

// Inverts the channels in Ch. The format decision has to be made before RunWorker, because the
// frame picks its bitmap from the request.
void TRastrumProc::Negative(TRSChannels Ch) {
    // A palette image inverts its palette, which cannot stay inside a selection: with one,
    // the image is worked on as 24-bit colour.
    std::optional<TRSPixelFormatSet> allowed;
    // Images without a palette skip this test and run with the operation's own formats.
    if (fRSBitmap != nullptr && procpixel::LayoutOf(*fRSBitmap).Palette) {
        std::vector<TPoint> poly;
        TRSMask* mask = nullptr;
        int32_t x1, y1, x2, y2;
        const bool sel = GetReSel(x1, y1, x2, y2, poly, mask);
        // A selection without a mask object, or with a filled mask, forces 24-bit colour. With an
        // empty mask the box decides: on a 100 x 80 image, 0,0,100,80 covers everything and the
        // palette can be inverted, while 0,0,50,80 forces 24-bit.
        if (sel && (mask == nullptr || !mask->IsEmpty() || x1 > 0 || y1 > 0 || x2 < fRSBitmap->Width() ||
                    y2 < fRSBitmap->Height()))
            allowed = kRGB24;
    }
    RunWorker(
        *this, TRSProcOperation::Negative,
        [&](RS_RECT) {
            // No result is taken from NegativeBitmap; it is handed this object and a percent
            // progress instead, and the rule learns from Aborting() whether the work ran to its
            // end.
            NegativeBitmap(B, x1, y1, x2, y2, Ch, this, Progress.Percent());
            return !Aborting();
        },
        allowed);
}

void TRastrumProc::CastColorRange(TRGB BeginColor, TRGB EndColor, TRGB CastColor) {
    RunWorker(*this, TRSProcOperation::CastColorRange, [&](RS_RECT) {
        return CastColorRangeBitmap(B, x1, y1, x2, y2, BeginColor, EndColor, CastColor, Progress);
    });
}

// Converts the three colours and hands over to the TRGB version, so both take the same path.
void TRastrumProc::CastColorRange(TColor BeginColor, TColor EndColor, TColor CastColor) {
    CastColorRange(ColorToTRGB(BeginColor), ColorToTRGB(EndColor), ColorToTRGB(CastColor));
}

// Builds the range around OldColor channel by channel. With (250, 100, 5) and a tolerance of 10 it
// runs from (240, 90, 0) to (255, 110, 15), because Offset clamps at both ends. NewColor becomes
// the cast colour.
void TRastrumProc::CastColorRange(TRGB OldColor, TRGB NewColor, int32_t Tolerance) {
    CastColorRange(Offset(OldColor, -Tolerance), Offset(OldColor, Tolerance), NewColor);
}

int32_t TRastrumProc::MatchHSVRange(int32_t HueBegin, int32_t HueEnd, int32_t SatBegin, int32_t SatEnd,
                                    int32_t ValBegin, int32_t ValEnd, bool ColorizeMatched, TRGB MatchColor,
                                    bool ColorizeNonMatched, TRGB NonMatchColor) {
    // Filled from inside the worker and read after the run. It is 64-bit so that a very large
    // image cannot overflow the count.
    int64_t count = 0;
    const bool done = RunWorker(*this, TRSProcOperation::MatchHSVRange, [&](RS_RECT) {
        count = MatchHSVRangeBitmap(B, x1, y1, x2, y2, HueBegin, HueEnd, SatBegin, SatEnd, ValBegin, ValEnd,
                                    ColorizeMatched, MatchColor, ColorizeNonMatched, NonMatchColor, Progress);
        // A negative count is the worker's sign of failure and is turned into a failed rule here.
        return count >= 0;
    });
    // A run that did not succeed reports 0, even if some pixels had been counted. A count above
    // INT32_MAX is capped rather than wrapped to a negative number.
    return done ? static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX)) : 0;
}

void TRastrumProc::ConvertToSepia(int32_t Depth) {
    RunWorker(*this, TRSProcOperation::ConvertToSepia,
              [&](RS_RECT) { return SepiaBitmap(B, x1, y1, x2, y2, Depth, Progress); });
}

#undef RS_RECT

} // namespace rs
