// Colour corrections, white balance and the signal-error comparison of the processing
// component: each supplies its formats, caption, check and worker; the frame does the rest.
#include <algorithm>

#include "rastrumproc.h"
#include "rscolour2.h"
#include "rsprocpixel_p.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

using enum TRSPixelFormat;
using W = TMsgLanguageWords;

// Runs Worker(bitmap, x1, y1, x2, y2, progress) inside the frame, on the whole working bitmap
// or (InRect) on the working rectangle. Check (optional) may refuse before anything changes.
template <class Worker>
bool RunColour(TRastrumProc& P, TRSProcOperation Op, bool InRect, Worker&& Wk,
               std::function<bool(const TRSProcFrame&)> Check = {}) {
    // Check and Wk arrive from the caller, and the Rule lambda holds Wk and InRect by reference.
    // They live only as long as this call, so the request has to be run here and must not be
    // stored for later.
    TRSProcRequest r(Op);
    r.Check = std::move(Check);
    r.Rule = [&](TRSProcFrame& F) {
        TRSBitmap& B = *F.Bitmap;
        // InRect chooses both the area and the progress scale. The rectangle goes through with the
        // frame's own coordinates. The other branch starts at 0, 0, takes the full width and
        // height, and passes the bitmap height to the progress, because its rows are not those of
        // the rectangle.
        if (InRect)
            return Wk(B, F.x1, F.y1, F.x2, F.y2, F.Progress());
        return Wk(B, 0, 0, B.Width(), B.Height(), F.Progress(B.Height()));
    };
    return P.RunProcessing(r);
}

// Parameter list shared by the worker lambdas. Its order must match the Wk calls in RunColour; the
// four coordinates have the same type, so a swapped pair would compile without an error.
#define RS_RECT TRSBitmap &B, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TRSProcProgress Progress

// Coefs receives the bitmap before any pixel is written, so it can measure the image, and fills c
// in the order blue, green, red. If it returns false, the pixels stay as they are and the worker
// still reports true to the frame, so that case does not count as a failed operation.
bool ApplyCoefs(TRastrumProc& P, TRSProcOperation Op,
                const std::function<bool(TRSBitmap&, std::array<double, 3>&)>& Coefs,
                std::function<bool(const TRSProcFrame&)> Check = {}) {
    return RunColour(
        P, Op, false,
        [&](RS_RECT) {
            std::array<double, 3> c{1, 1, 1};
            if (!Coefs(B, c))
                return true;
            return ApplyChannelTables(B, x1, y1, x2, y2, WhiteBalanceTables(c), Progress);
        },
        std::move(Check));
}

} // namespace

void TRastrumProc::GammaCorrect(double Gamma, TRSChannels Channel) {
    // The test Gamma > 0 turns away zero, negative values and NaN, since any comparison with NaN
    // is false; isfinite adds infinity. As it is passed as the check, a bad value is refused
    // before the bitmap is touched.
    RunColour(
        *this, TRSProcOperation::GammaCorrect, false,
        [&](RS_RECT) { return GammaBitmap(B, x1, y1, x2, y2, Gamma, Channel, Progress); },
        [Gamma](const TRSProcFrame&) { return Gamma > 0 && std::isfinite(Gamma); });
}

void TRastrumProc::AdjustGainOffset() {
    RunColour(*this, TRSProcOperation::AdjustGainOffset, false,
              [&](RS_RECT) { return GainOffsetBitmap(B, x1, y1, x2, y2, Progress); });
}

void TRastrumProc::AdjustSaturation(int32_t Amount) {
    RunColour(*this, TRSProcOperation::AdjustSaturation, false,
              [&](RS_RECT) { return SaturationBitmap(B, x1, y1, x2, y2, Amount, Progress); });
}

void TRastrumProc::AdjustTint(int32_t Amount) {
    RunColour(*this, TRSProcOperation::AdjustTint, false, [&](RS_RECT) {
        // This form has no colours to hold fixed, so it passes false with two default TRGB values,
        // where the other two overloads pass true and a colour range.
        return TintBitmap(B, x1, y1, x2, y2, Amount, false, TRGB{}, TRGB{}, Progress);
    });
}

void TRastrumProc::AdjustTint(int32_t Amount, TRGB FixedColorStart, TRGB FixedColorEnd) {
    RunColour(*this, TRSProcOperation::AdjustTint, false, [&](RS_RECT) {
        return TintBitmap(B, x1, y1, x2, y2, Amount, true, FixedColorStart, FixedColorEnd, Progress);
    });
}

void TRastrumProc::AdjustTint(int32_t Amount, TPoint FixedColorPos) {
    // The position lies in the working bitmap (the selection's box when one exists).
    RunColour(
        *this, TRSProcOperation::AdjustTint, false,
        [&](RS_RECT) {
            // Three bytes per pixel are assumed, stored blue, green, red: X = 10 reads bytes 30,
            // 31 and 32 of the row. The colour is copied into c before TintBitmap starts, so the
            // reference stays the same even when that pixel is itself changed. Passing c twice
            // makes a range of a single colour.
            const auto* p = static_cast<const uint8_t*>(B.GetScanLine(FixedColorPos.Y)) + FixedColorPos.X * 3;
            TRGB c;
            c.b = p[0];
            c.g = p[1];
            c.r = p[2];
            return TintBitmap(B, x1, y1, x2, y2, Amount, true, c, c, Progress);
        },
        [FixedColorPos](const TRSProcFrame& F) {
            // The worker computes an address straight from X and Y, so they have to be proved
            // inside the working bitmap first. The upper bounds are exclusive: with WorkWidth 100,
            // X may be 0 to 99.
            return FixedColorPos.X >= 0 && FixedColorPos.Y >= 0 && FixedColorPos.X < F.WorkWidth &&
                   FixedColorPos.Y < F.WorkHeight;
        });
}

void TRastrumProc::AdjustBrightnessContrastSaturation(int32_t Brightness, int32_t Contrast,
                                                      int32_t Saturation) {
    RunColour(*this, TRSProcOperation::AdjustBrightnessContrastSaturation, false, [&](RS_RECT) {
        return BrightnessContrastSaturationBitmap(B, x1, y1, x2, y2, Brightness, Contrast, Saturation,
                                                  Progress);
    });
}

void TRastrumProc::AdjustTemperature(int32_t temperature) {
    // Passing true limits the change to the working rectangle, unlike most corrections here, which
    // cover the whole working bitmap. The tables are built inside the worker, so a refused
    // operation does not compute them.
    RunColour(*this, TRSProcOperation::AdjustTemperature, true, [&](RS_RECT) {
        return ApplyChannelTables(B, x1, y1, x2, y2, TemperatureTables(temperature), Progress);
    });
}

void TRastrumProc::Intensity(int32_t LoLimit, int32_t HiLimit, int32_t Change, bool UseAverageRGB, bool DoRed,
                             bool DoGreen, bool DoBlue) {
    RunColour(*this, TRSProcOperation::Intensity, false, [&](RS_RECT) {
        return IntensityTentBitmap(B, x1, y1, x2, y2, LoLimit, HiLimit, Change, UseAverageRGB, DoRed, DoGreen,
                                   DoBlue, Progress);
    });
}

void TRastrumProc::Contrast3(int32_t Change, int32_t Midpoint, bool DoRed, bool DoGreen, bool DoBlue) {
    RunColour(*this, TRSProcOperation::Contrast3, false, [&](RS_RECT) {
        return ApplyChannelTables(B, x1, y1, x2, y2,
                                  Contrast3Tables(Change, Midpoint, DoRed, DoGreen, DoBlue), Progress);
    });
}

bool TRastrumProc::DisposeChannels(const std::string& newDispo) {
    std::array<int32_t, 3> src{};
    if (!ParseChannelOrder(newDispo, src))
        return false; // refused before the frame: nothing changes, no undo entry
    return RunColour(*this, TRSProcOperation::DisposeChannels, false,
                     [&](RS_RECT) { return DisposeChannelsBitmap(B, x1, y1, x2, y2, src, Progress); });
}

void TRastrumProc::ShiftChannel(int32_t OffsetX, int32_t OffsetY, TRSChannel channel, int32_t fillValue) {
    const int32_t ch = static_cast<int32_t>(channel); // 0 red, 1 green, 2 blue
    if (ch < 0 || ch > 2)
        return; // no such channel: nothing, no undo entry
    RunColour(*this, TRSProcOperation::ShiftChannel, false, [&](RS_RECT) {
        (void)x1, (void)y1, (void)x2, (void)y2, (void)Progress;
        // Where red, green and blue lie in the pixel is the layout's.
        const TRSPixelLayout& L = procpixel::LayoutOf(B);
        // Turns the channel number into the channel's position within the pixel. In a layout
        // stored as blue, green, red, channel 0 (red) gives position 2 and channel 2 (blue) gives
        // position 0.
        const int32_t pos = ch == 0 ? L.Red : (ch == 1 ? L.Green : L.Blue);
        return ShiftChannelBitmap(B, OffsetX, OffsetY, pos, fillValue);
    });
}

bool TRastrumProc::MapGrayToColor(const TRGB* map, int32_t Count) {
    // A map of fewer than 256 colours would be read past its end.
    if (map == nullptr || Count < 256)
        return false;
    // Exactly 256 colours are copied into a fixed array; with Count = 300 the last 44 are ignored.
    // The worker then reads this copy and not the caller's memory.
    std::array<TRGB, 256> m;
    std::copy(map, map + 256, m.begin());
    return RunColour(*this, TRSProcOperation::MapGrayToColor, true,
                     [&](RS_RECT) { return MapGrayToColorBitmap(B, x1, y1, x2, y2, m, Progress); });
}

void TRastrumProc::Colorize(int32_t hue, int32_t saturation, double luminosity) {
    RunColour(*this, TRSProcOperation::Colorize, false, [&](RS_RECT) {
        return ColorizeBitmap(B, x1, y1, x2, y2, hue, saturation, luminosity, Progress);
    });
}

void TRastrumProc::Contrast2(double Amount) {
    // Shares its worker with AdjustLumSatHistogram. Here the flag is false and the saturation
    // argument 0, and Amount takes the place that the other method gives to Luminance.
    RunColour(*this, TRSProcOperation::Contrast2, false,
              [&](RS_RECT) { return HistogramPowerBitmap(B, x1, y1, x2, y2, false, 0, Amount, Progress); });
}

void TRastrumProc::AdjustLumSatHistogram(double Saturation, double Luminance) {
    RunColour(*this, TRSProcOperation::AdjustLumSatHistogram, false, [&](RS_RECT) {
        return HistogramPowerBitmap(B, x1, y1, x2, y2, true, Saturation, Luminance, Progress);
    });
}

void TRastrumProc::RemoveRedEyes() {
    RunColour(*this, TRSProcOperation::RemoveRedEyes, true,
              [&](RS_RECT) { return RemoveRedEyesBitmap(B, x1, y1, x2, y2, Progress); });
}

void TRastrumProc::RadialStretch(double ARed, double BRed, double CRed, double DRed, double AGreen,
                                 double BGreen, double CGreen, double DGreen, double ABlue, double BBlue,
                                 double CBlue, double DBlue) {
    // The worker expects four coefficients per channel, with red in k[0] to k[3], green in k[4] to
    // k[7] and blue in k[8] to k[11]. BGreen, for example, is k[5].
    const std::array<double, 12> k{ARed,   BRed,   CRed,  DRed,  AGreen, BGreen,
                                   CGreen, DGreen, ABlue, BBlue, CBlue,  DBlue};
    // RadialStretchBitmap takes no coordinates and works on the bitmap as a whole, so InRect has
    // to stay false.
    RunColour(*this, TRSProcOperation::RadialStretch, false,
              [&](RS_RECT) { return RadialStretchBitmap(B, k, Progress); });
}

void TRastrumProc::WhiteBalance_Coef(double Red, double Green, double Blue) {
    ApplyCoefs(*this, TRSProcOperation::WhiteBalance_Coef, [&](TRSBitmap&, std::array<double, 3>& c) {
        // The arguments come as red, green, blue but the array runs the other way: Red 1.2, Green
        // 1, Blue 0.9 is stored as {0.9, 1, 1.2}. Keeping the argument order would swap the red
        // and blue corrections.
        c = {Blue, Green, Red};
        return true;
    });
}

void TRastrumProc::WhiteBalance_GrayWorld() {
    ApplyCoefs(*this, TRSProcOperation::WhiteBalance_GrayWorld, [](TRSBitmap& B, std::array<double, 3>& c) {
        // The coefficients are measured over the same whole bitmap that ApplyCoefs changes
        // afterwards, so they describe the image before correction.
        c = GrayWorldCoefs(B, 0, 0, B.Width(), B.Height());
        return true;
    });
}

bool TRastrumProc::WhiteBalance_WhiteAt(int32_t WhiteX, int32_t WhiteY) {
    return ApplyCoefs(
        *this, TRSProcOperation::WhiteBalance_WhiteAt,
        [&](TRSBitmap& B, std::array<double, 3>& c) {
            return WhiteAtCoefs(B, 0, 0, B.Width(), B.Height(), WhiteX, WhiteY, c);
        },
        [WhiteX, WhiteY](const TRSProcFrame& F) {
            // The white point is in working bitmap coordinates and must lie inside it, with
            // exclusive upper bounds, before WhiteAtCoefs is given the position.
            return WhiteX >= 0 && WhiteY >= 0 && WhiteX < F.WorkWidth && WhiteY < F.WorkHeight;
        });
}

void TRastrumProc::WhiteBalance_AutoWhite() {
    ApplyCoefs(*this, TRSProcOperation::WhiteBalance_AutoWhite, [](TRSBitmap& B, std::array<double, 3>& c) {
        c = AutoWhiteCoefs(B, 0, 0, B.Width(), B.Height());
        return true;
    });
}

bool TRastrumProc::ComputeImageEquality(TRSBitmap& SecondImage, double& psnr_min, double& psnr_max,
                                        double& mse_min, double& mse_max, double& rmse_min, double& rmse_max,
                                        double& pae_min, double& pae_max, double& mae_min, double& mae_max) {
    bool equal = false;
    TRSAnalysisRequest r(TRSProcOperation::ComputeImageEquality);
    r.Body = [&](TRSProcFrame& F) {
        TRSImageErrors e;
        // When the two images cannot be compared, the ten output values are left as the caller
        // passed them. A false result can therefore mean either unwritten outputs or images that
        // were compared and differ.
        if (!ImageErrors(*F.Bitmap, SecondImage, e))
            return false;
        auto put = [](const std::array<double, 3>& v, double& mn, double& mx) {
            // Reduces the three channel values to a range: {30, 42, 35} gives mn 30 and mx 42. The
            // extra terms keep mn at or below 1e9 and mx at or above 0, while mx has no upper cap.
            mn = std::min({1e9, v[0], v[1], v[2]});
            mx = std::max({0.0, v[0], v[1], v[2]});
        };
        put(e.PSNR, psnr_min, psnr_max);
        put(e.MSE, mse_min, mse_max);
        put(e.RMSE, rmse_min, rmse_max);
        put(e.PAE, pae_min, pae_max);
        put(e.MAE, mae_min, mae_max);
        // Equality rests on PAE alone, which must be exactly 0 in all three channels; the other
        // measures are only reported.
        equal = e.PAE[0] == 0 && e.PAE[1] == 0 && e.PAE[2] == 0;
        return true;
    };
    return RunAnalysis(r) && equal;
}

double TRastrumProc::CompareWith(TRSBitmap& SecondImage, TRSBitmap* DiffBitmap) {
    double res = 0;
    TRSAnalysisRequest r(TRSProcOperation::CompareWith);
    r.Body = [&](TRSProcFrame& F) {
        res = CompareGrey(*F.Bitmap, SecondImage, DiffBitmap);
        return true;
    };
    // The result of the run is not passed on: if the body is not executed, res keeps its 0.
    RunAnalysis(r);
    return res;
}

double TRastrumProc::CompareHistogramWith(TRSBitmap& SecondImage, TRSCmpMode Mode, bool GrayScale) {
    if (SecondImage.IsEmpty())
        return 0;
    double res = 0;
    TRSAnalysisRequest r(TRSProcOperation::CompareHistogramWith);
    r.Body = [&](TRSProcFrame& F) {
        TRSBitmap& img = *F.Bitmap;
        // One content set serves both histograms, because the distance below may read any of these
        // four fields from either side.
        const TRSHistogramContent what{TRSHistogramItem::rshcRed, TRSHistogramItem::rshcGreen,
                                       TRSHistogramItem::rshcBlue, TRSHistogramItem::rshcGray};
        TRSHistogram a, b;
        CalcHistogram(img, 0, 0, a, what, nullptr, img.Height(), img.Width());
        CalcHistogram(SecondImage, 0, 0, b, what, nullptr, SecondImage.Height(), SecondImage.Width());
        // HistogramDistance gets bare pointers without a length, so both histograms must hold at
        // least 256 entries first. Otherwise res stays 0.
        if (a.size() < 256 || b.size() < 256)
            return false;
        // The histogram is an array of structures, so equal fields of neighbouring entries lie one
        // whole item apart. The step is counted in uint32_t units: an item of 16 bytes would give
        // 4.
        constexpr size_t stride = sizeof(THistogramItem) / sizeof(uint32_t);
        // The member pointer picks the field. The address of that field in entry 0 is the start,
        // and the stride leads to the same field in the following entries.
        auto d = [&](uint32_t THistogramItem::*m) {
            return HistogramDistance(&(a[0].*m), &(b[0].*m), stride, Mode);
        };
        // Turns a distance into a likeness, so identical histograms with distance 0 give 1. In
        // colour the three distances are averaged first: 0.1, 0.2 and 0.3 give 0.2, hence 0.8.
        res = GrayScale ? 1 - d(&THistogramItem::Gray)
                        : 1 - (d(&THistogramItem::R) + d(&THistogramItem::G) + d(&THistogramItem::B)) / 3;
        return true;
    };
    RunAnalysis(r);
    return res;
}

double TRastrumProc::GetDominantColor(TRGB& Color) {
    // The starting value -1 is what the caller gets when the body does not run; Color is then not
    // written.
    double res = -1;
    TRSAnalysisRequest r(TRSProcOperation::GetDominantColor);
    r.Body = [&](TRSProcFrame& F) {
        res = DominantColor(*F.Bitmap, Color);
        return true;
    };
    RunAnalysis(r);
    return res;
}

bool TRastrumProc::CalcDensityHistogram(std::vector<int32_t>& VertHist, std::vector<int32_t>& HorizHist,
                                        int32_t norm_vert, int32_t norm_horiz) {
    bool ok = false;
    TRSAnalysisRequest r(TRSProcOperation::CalcDensityHistogram);
    r.Body = [&](TRSProcFrame& F) {
        // The verdict of DensityProfiles is kept in ok while the body itself returns true, so the
        // analysis ends normally and the two results are joined only in the return statement. The
        // profiles cover the working rectangle.
        ok = DensityProfiles(*F.Bitmap, F.x1, F.y1, F.x2, F.y2, VertHist, HorizHist, norm_vert, norm_horiz);
        return true;
    };
    return RunAnalysis(r) && ok;
}

} // namespace rs
