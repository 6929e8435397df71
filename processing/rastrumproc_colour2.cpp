// Colour corrections, white balance and the signal-error comparison of the processing
// component: each supplies its formats, caption, check and worker; the frame does the rest.
#include <algorithm>

#include "rastrumproc.h"
#include "rscolour2.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

using enum TRSPixelFormat;
using W = TMsgLanguageWords;
const TRSPixelFormatSet kRGB24{rs24RGB};

TRSRowProgress FrameProgress(TRSProcFrame& F, int32_t Rows) {
    return [&F, Rows](int32_t Done) { return F.UnitsDone(Done, Rows); };
}

// Runs Worker(bitmap, x1, y1, x2, y2, progress) inside the frame, on the whole working bitmap
// or (InRect) on the working rectangle. Check (optional) may refuse before anything changes.
template <class Worker>
bool RunColour(TRastrumProc& P, const TRSPixelFormatSet& Allowed, W Caption, int32_t OpID, bool InRect,
               Worker&& Wk, std::function<bool(const TRSProcFrame&)> Check = {}) {
    TRSProcRequest r;
    r.Allowed = Allowed;
    r.Caption = Caption;
    r.OpID = OpID;
    r.Check = std::move(Check);
    r.Rule = [&](TRSProcFrame& F) {
        TRSBitmap& B = *F.Bitmap;
        if (InRect)
            return Wk(B, F.x1, F.y1, F.x2, F.y2, FrameProgress(F, F.y2 - F.y1));
        return Wk(B, 0, 0, B.Width(), B.Height(), FrameProgress(F, B.Height()));
    };
    return P.RunProcessing(r);
}

#define RS_RECT TRSBitmap &B, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const TRSRowProgress &Pr

bool ApplyCoefs(TRastrumProc& P, int32_t OpID,
                const std::function<bool(TRSBitmap&, std::array<double, 3>&)>& Coefs,
                std::function<bool(const TRSProcFrame&)> Check = {}) {
    return RunColour(
        P, kRGB24, W::RSMsg_WHITEBALANCE, OpID, false,
        [&](RS_RECT) {
            std::array<double, 3> c{1, 1, 1};
            if (!Coefs(B, c))
                return true;
            return ApplyChannelTables(B, x1, y1, x2, y2, WhiteBalanceTables(c), Pr);
        },
        std::move(Check));
}

} // namespace

void TRastrumProc::GammaCorrect(double Gamma, TRSChannels Channel) {
    RunColour(
        *this, TRSPixelFormatSet{rs24RGB, rs48RGB, rs32RGB}, W::RSMSG_GAMMACORRECTION, 51, false,
        [&](RS_RECT) { return GammaBitmap(B, x1, y1, x2, y2, Gamma, Channel, Pr); },
        [Gamma](const TRSProcFrame&) { return Gamma > 0 && std::isfinite(Gamma); });
}

void TRastrumProc::AdjustGainOffset() {
    RunColour(*this, TRSPixelFormatSet{rs24RGB, rs48RGB}, W::RSMsg_ADJUSTGAINOFFSET, 4, false,
              [&](RS_RECT) { return GainOffsetBitmap(B, x1, y1, x2, y2, Pr); });
}

void TRastrumProc::AdjustSaturation(int32_t Amount) {
    RunColour(*this, kRGB24, W::RSMSG_SATURATION, 6, false,
              [&](RS_RECT) { return SaturationBitmap(B, x1, y1, x2, y2, Amount, Pr); });
}

void TRastrumProc::AdjustTint(int32_t Amount) {
    RunColour(*this, kRGB24, W::RSMsg_ADJUSTTINT, 8, false,
              [&](RS_RECT) { return TintBitmap(B, x1, y1, x2, y2, Amount, false, TRGB{}, TRGB{}, Pr); });
}

void TRastrumProc::AdjustTint(int32_t Amount, TRGB FixedColorStart, TRGB FixedColorEnd) {
    RunColour(*this, kRGB24, W::RSMsg_ADJUSTTINT, 8, false, [&](RS_RECT) {
        return TintBitmap(B, x1, y1, x2, y2, Amount, true, FixedColorStart, FixedColorEnd, Pr);
    });
}

void TRastrumProc::AdjustTint(int32_t Amount, TPoint FixedColorPos) {
    // The position lies in the working bitmap (the selection's box when one exists).
    RunColour(
        *this, kRGB24, W::RSMsg_ADJUSTTINT, 8, false,
        [&](RS_RECT) {
            const auto* p = static_cast<const uint8_t*>(B.GetScanLine(FixedColorPos.Y)) + FixedColorPos.X * 3;
            TRGB c;
            c.b = p[0];
            c.g = p[1];
            c.r = p[2];
            return TintBitmap(B, x1, y1, x2, y2, Amount, true, c, c, Pr);
        },
        [FixedColorPos](const TRSProcFrame& F) {
            return FixedColorPos.X >= 0 && FixedColorPos.Y >= 0 && FixedColorPos.X < F.WorkWidth &&
                   FixedColorPos.Y < F.WorkHeight;
        });
}

void TRastrumProc::AdjustBrightnessContrastSaturation(int32_t Brightness, int32_t Contrast,
                                                      int32_t Saturation) {
    RunColour(*this, kRGB24, W::RSMsg_ADJUSTBRIGHTNESSCONTRASTSATURATION, 3, false, [&](RS_RECT) {
        return BrightnessContrastSaturationBitmap(B, x1, y1, x2, y2, Brightness, Contrast, Saturation, Pr);
    });
}

void TRastrumProc::AdjustTemperature(int32_t temperature) {
    RunColour(*this, kRGB24, W::RSMsg_ADJUSTTEMPERATURE, 7, true, [&](RS_RECT) {
        return ApplyChannelTables(B, x1, y1, x2, y2, TemperatureTables(temperature), Pr);
    });
}

void TRastrumProc::Intensity(int32_t LoLimit, int32_t HiLimit, int32_t Change, bool UseAverageRGB, bool DoRed,
                             bool DoGreen, bool DoBlue) {
    RunColour(*this, kRGB24, W::RSMsg_INTENSITY, 56, false, [&](RS_RECT) {
        return IntensityTentBitmap(B, x1, y1, x2, y2, LoLimit, HiLimit, Change, UseAverageRGB, DoRed, DoGreen,
                                   DoBlue, Pr);
    });
}

void TRastrumProc::Contrast3(int32_t Change, int32_t Midpoint, bool DoRed, bool DoGreen, bool DoBlue) {
    RunColour(*this, kRGB24, W::RSMSG_CONTRAST, 25, false, [&](RS_RECT) {
        return ApplyChannelTables(B, x1, y1, x2, y2,
                                  Contrast3Tables(Change, Midpoint, DoRed, DoGreen, DoBlue), Pr);
    });
}

bool TRastrumProc::DisposeChannels(const std::string& newDispo) {
    std::array<int32_t, 3> src{};
    if (!ParseChannelOrder(newDispo, src))
        return false; // refused before the frame: nothing changes, no undo entry
    return RunColour(*this, TRSPixelFormatSet{rs24RGB, rs48RGB}, W::RSMsg_ReorderColorChannels, 42, false,
                     [&](RS_RECT) { return DisposeChannelsBitmap(B, x1, y1, x2, y2, src, Pr); });
}

void TRastrumProc::ShiftChannel(int32_t OffsetX, int32_t OffsetY, TRSChannel channel, int32_t fillValue) {
    const int32_t ch = static_cast<int32_t>(channel); // 0 red, 1 green, 2 blue
    if (ch < 0 || ch > 2)
        return; // no such channel: nothing, no undo entry
    RunColour(*this, TRSPixelFormatSet{rs24RGB, rs48RGB}, W::RSMsg_SHIFTCHANNEL, 92, false, [&](RS_RECT) {
        (void)x1, (void)y1, (void)x2, (void)y2, (void)Pr;
        // Byte order b, g, r for 24 bits; word order r, g, b for 48 bits.
        const int32_t pos = B.PixelFormat() == rs48RGB ? ch : 2 - ch;
        return ShiftChannelBitmap(B, OffsetX, OffsetY, pos, fillValue);
    });
}

bool TRastrumProc::MapGrayToColor(const TRGB* map, int32_t Count) {
    // A map of fewer than 256 colours would be read past its end.
    if (map == nullptr || Count < 256)
        return false;
    std::array<TRGB, 256> m;
    std::copy(map, map + 256, m.begin());
    return RunColour(*this, kRGB24, W::RSMsg_MAPGRAYTOCOLOR, 60, true,
                     [&](RS_RECT) { return MapGrayToColorBitmap(B, x1, y1, x2, y2, m, Pr); });
}

void TRastrumProc::Colorize(int32_t hue, int32_t saturation, double luminosity) {
    RunColour(*this, TRSPixelFormatSet{rs8p, rs24RGB}, W::RSMsg_COLORIZE, 22, false,
              [&](RS_RECT) { return ColorizeBitmap(B, x1, y1, x2, y2, hue, saturation, luminosity, Pr); });
}

void TRastrumProc::Contrast2(double Amount) {
    RunColour(*this, kRGB24, W::RSMSG_CONTRAST, 24, false,
              [&](RS_RECT) { return HistogramPowerBitmap(B, x1, y1, x2, y2, false, 0, Amount, Pr); });
}

void TRastrumProc::AdjustLumSatHistogram(double Saturation, double Luminance) {
    RunColour(*this, kRGB24, W::RSMsg_AdjustLuminanceSaturation, 5, false, [&](RS_RECT) {
        return HistogramPowerBitmap(B, x1, y1, x2, y2, true, Saturation, Luminance, Pr);
    });
}

void TRastrumProc::RemoveRedEyes() {
    RunColour(*this, kRGB24, W::RSMsg_RemoveRedEyes, 81, true,
              [&](RS_RECT) { return RemoveRedEyesBitmap(B, x1, y1, x2, y2, Pr); });
}

void TRastrumProc::RadialStretch(double ARed, double BRed, double CRed, double DRed, double AGreen,
                                 double BGreen, double CGreen, double DGreen, double ABlue, double BBlue,
                                 double CBlue, double DBlue) {
    const std::array<double, 12> k{ARed,   BRed,   CRed,  DRed,  AGreen, BGreen,
                                   CGreen, DGreen, ABlue, BBlue, CBlue,  DBlue};
    RunColour(*this, kRGB24, W::RSMsg_RADIALSTRETCH, 75, false,
              [&](RS_RECT) { return RadialStretchBitmap(B, k, Pr); });
}

void TRastrumProc::WhiteBalance_Coef(double Red, double Green, double Blue) {
    ApplyCoefs(*this, 104, [&](TRSBitmap&, std::array<double, 3>& c) {
        c = {Blue, Green, Red};
        return true;
    });
}

void TRastrumProc::WhiteBalance_GrayWorld() {
    ApplyCoefs(*this, 105, [](TRSBitmap& B, std::array<double, 3>& c) {
        c = GrayWorldCoefs(B, 0, 0, B.Width(), B.Height());
        return true;
    });
}

bool TRastrumProc::WhiteBalance_WhiteAt(int32_t WhiteX, int32_t WhiteY) {
    return ApplyCoefs(
        *this, 106,
        [&](TRSBitmap& B, std::array<double, 3>& c) {
            return WhiteAtCoefs(B, 0, 0, B.Width(), B.Height(), WhiteX, WhiteY, c);
        },
        [WhiteX, WhiteY](const TRSProcFrame& F) {
            return WhiteX >= 0 && WhiteY >= 0 && WhiteX < F.WorkWidth && WhiteY < F.WorkHeight;
        });
}

void TRastrumProc::WhiteBalance_AutoWhite() {
    ApplyCoefs(*this, 103, [](TRSBitmap& B, std::array<double, 3>& c) {
        c = AutoWhiteCoefs(B, 0, 0, B.Width(), B.Height());
        return true;
    });
}

bool TRastrumProc::ComputeImageEquality(TRSBitmap& SecondImage, double& psnr_min, double& psnr_max,
                                        double& mse_min, double& mse_max, double& rmse_min, double& rmse_max,
                                        double& pae_min, double& pae_max, double& mae_min, double& mae_max) {
    if (!GetWorkBitmap(TRSPixelFormatSet{}, false) || fRSBitmap == nullptr)
        return false;
    TRSImageErrors e;
    if (!ImageErrors(*fRSBitmap, SecondImage, e))
        return false;
    auto put = [](const std::array<double, 3>& v, double& mn, double& mx) {
        mn = std::min({1e9, v[0], v[1], v[2]});
        mx = std::max({0.0, v[0], v[1], v[2]});
    };
    put(e.PSNR, psnr_min, psnr_max);
    put(e.MSE, mse_min, mse_max);
    put(e.RMSE, rmse_min, rmse_max);
    put(e.PAE, pae_min, pae_max);
    put(e.MAE, mae_min, mae_max);
    DoFinishWork();
    return e.PAE[0] == 0 && e.PAE[1] == 0 && e.PAE[2] == 0;
}

double TRastrumProc::CompareWith(TRSBitmap& SecondImage, TRSBitmap* DiffBitmap) {
    if (!GetWorkBitmap(TRSPixelFormatSet{}, false) || fRSBitmap == nullptr)
        return 0;
    const double r = CompareGrey(*fRSBitmap, SecondImage, DiffBitmap);
    DoFinishWork();
    return r;
}

double TRastrumProc::CompareHistogramWith(TRSBitmap& SecondImage, TRSCmpMode Mode, bool GrayScale) {
    if (!GetWorkBitmap(kRGB24, false) || fRSBitmap == nullptr || SecondImage.IsEmpty())
        return 0;
    const TRSHistogramContent what{TRSHistogramItem::rshcRed, TRSHistogramItem::rshcGreen,
                                   TRSHistogramItem::rshcBlue, TRSHistogramItem::rshcGray};
    TRSHistogram a, b;
    CalcHistogram(*fRSBitmap, 0, 0, a, what, nullptr, fRSBitmap->Height(), fRSBitmap->Width());
    CalcHistogram(SecondImage, 0, 0, b, what, nullptr, SecondImage.Height(), SecondImage.Width());
    if (a.size() < 256 || b.size() < 256)
        return 0;
    constexpr size_t stride = sizeof(THistogramItem) / sizeof(uint32_t);
    auto d = [&](uint32_t THistogramItem::*m) {
        return HistogramDistance(&(a[0].*m), &(b[0].*m), stride, Mode);
    };
    const double r = GrayScale
                         ? 1 - d(&THistogramItem::Gray)
                         : 1 - (d(&THistogramItem::R) + d(&THistogramItem::G) + d(&THistogramItem::B)) / 3;
    DoFinishWork();
    return r;
}

double TRastrumProc::GetDominantColor(TRGB& Color) {
    if (!GetWorkBitmap(TRSPixelFormatSet{}, false) || fRSBitmap == nullptr)
        return -1;
    const double r = DominantColor(*fRSBitmap, Color);
    DoFinishWork();
    return r;
}

bool TRastrumProc::CalcDensityHistogram(std::vector<int32_t>& VertHist, std::vector<int32_t>& HorizHist,
                                        int32_t norm_vert, int32_t norm_horiz) {
    TRSProcFrame F;
    if (!BeginImageAnalysis(TRSPixelFormatSet{}, F))
        return false;
    SetProgressTask(TRSTask::rstAnalysis);
    const bool ok =
        DensityProfiles(*F.Bitmap, F.x1, F.y1, F.x2, F.y2, VertHist, HorizHist, norm_vert, norm_horiz);
    EndImageAnalysis(F);
    DoFinishWork();
    return ok;
}

} // namespace rs
