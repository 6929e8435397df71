#pragma once
// Bitmap-level colour corrections (gamma, gain/offset, saturation, tint, brightness-contrast-
// saturation, colour temperature, intensity tent, pivot contrast, channel order), white
// balance and the signal-error comparison of two images. Workers take a half-open rectangle
// (clipped to the bitmap) and an optional row progress; each answers false only when stopped.
// The 8-bit workers take rs24RGB and rs32RGB (the fourth byte is kept); gamma, gain/offset and
// channel order also take rs48RGB.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "rsadjust.h"
#include "rsdefs.h"
#include "rsrowengine.h"

namespace rs {

class TRSBitmap;

// The colour of a black body at Kelvin (clamped to 1000 .. 40000, rows of 100 K) in sRGB with
// the brightest channel at 255.
TRGB ColourTemperatureRow(int32_t Kelvin);

// Gamma of the chosen channels: T[i] = round((i / full)^(1 / Gamma) x full). Gamma <= 0 or not
// finite changes nothing.
bool GammaBitmap(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, double Gamma,
                 TRSChannels Channels, const TRSRowProgress& Progress = {});
// Stretches each channel from its own minimum..maximum to the full range; a flat channel
// stays as it is. rs24RGB and rs48RGB.
bool GainOffsetBitmap(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                      const TRSRowProgress& Progress = {});
// Amount -100 grey .. 0 unchanged .. more saturated.
bool SaturationBitmap(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Amount,
                      const TRSRowProgress& Progress = {});
// Hue rotation by Amount degrees in the colour-difference plane. With Keep, pixels whose
// channels all lie within KeepLo..KeepHi (inclusive) stay. A multiple of 360 changes nothing.
bool TintBitmap(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Amount, bool Keep,
                TRGB KeepLo, TRGB KeepHi, const TRSRowProgress& Progress = {});
bool BrightnessContrastSaturationBitmap(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                        int32_t Brightness, int32_t Contrast, int32_t Saturation,
                                        const TRSRowProgress& Progress = {});
TRSChannelTables TemperatureTables(int32_t Kelvin);
// The tent of height Change over LoLimit..HiLimit (limits clamped to 0..255); identity tables
// when the arguments ask for nothing.
bool IntensityTentBitmap(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t LoLimit,
                         int32_t HiLimit, int32_t Change, bool UseAverageRGB, bool DoRed, bool DoGreen,
                         bool DoBlue, const TRSRowProgress& Progress = {});
TRSChannelTables Contrast3Tables(int32_t Change, int32_t Midpoint, bool DoRed, bool DoGreen, bool DoBlue);
// Parses the channel order ("BGR" keeps, "RGB" swaps red and blue, "0" zero; case-blind);
// false for a text that is not three of B, G, R, 0. Src[i] is 0 b, 1 g, 2 r, 3 zero for the
// new blue, green, red.
bool ParseChannelOrder(const std::string& Text, std::array<int32_t, 3>& Src);
bool DisposeChannelsBitmap(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                           const std::array<int32_t, 3>& Src, const TRSRowProgress& Progress = {});

// ---- channel moves, grey maps, histogram stretches, red eyes, radial stretch ----
// Channel Pos in memory order (24 bits: 0 b, 1 g, 2 r; 48 bits: words 0 r, 1 g, 2 b) of the
// whole bitmap taken from (x - OffsetX, y - OffsetY): clamped into the bitmap when Fill < 0,
// else Fill outside it. rs24RGB and rs48RGB.
bool ShiftChannelBitmap(TRSBitmap& Bitmap, int32_t OffsetX, int32_t OffsetY, int32_t Pos, int32_t Fill);
// Each pixel becomes Map[grey] (grey by the settings' weights, limited to 255).
bool MapGrayToColorBitmap(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                          const std::array<TRGB, 256>& Map, const TRSRowProgress& Progress = {});
// Every pixel (hue, saturation, value V = 0..99 from luminosity x grey) through HSV; for rs8p
// the palette only.
bool ColorizeBitmap(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Hue,
                    int32_t Saturation, double Luminosity, const TRSRowProgress& Progress = {});
// Equalisation of V (and S) with the histogram counts raised to the exponents; an exponent
// below 0 is taken as 0 (empty levels would weigh infinitely).
bool HistogramPowerBitmap(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool DoSat,
                          double SatExp, double ValExp, const TRSRowProgress& Progress = {});
bool RemoveRedEyesBitmap(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                         const TRSRowProgress& Progress = {});
// Coef: A, B, C, D for red, then green, then blue. Alpha stays where it is.
bool RadialStretchBitmap(TRSBitmap& Bitmap, const std::array<double, 12>& Coef,
                         const TRSRowProgress& Progress = {});

// ---- white balance (rs24RGB, rs32RGB) ----
// Coefficients in channel order b, g, r: W_c[i] = clamp(truncate(i x coef_c)).
TRSChannelTables WhiteBalanceTables(const std::array<double, 3>& Coef);
// Coefficients of the grey-world assumption, of the light unsaturated pixels and of a
// reference pixel (false when (X, Y) lies outside the rectangle).
std::array<double, 3> GrayWorldCoefs(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
std::array<double, 3> AutoWhiteCoefs(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
bool WhiteAtCoefs(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t X, int32_t Y,
                  std::array<double, 3>& Coef);

// ---- comparison ----
// Per channel (b, g, r) signal-error figures of Second against First.
struct TRSImageErrors {
    std::array<double, 3> MSE{}, RMSE{}, PSNR{}, MAE{}, PAE{};
};
// False (Out untouched) unless both are rs24RGB of the same size. PAE is the largest absolute
// difference; PSNR is 0 for an identical channel.
bool ImageErrors(TRSBitmap& First, TRSBitmap& Second, TRSImageErrors& Out);

// Grey difference of the common area (the smaller width and height): 1 - mean |grey a - grey b|
// / 255; 1 for identical images, 0 when there is no common area. Diff (rs8g or rs8p, else
// ignored) becomes the common area's differences.
double CompareGrey(TRSBitmap& A, TRSBitmap& B, TRSBitmap* Diff);
enum class TRSCmpMode : uint8_t { rscmpRMSE, rscmpHamming, rscmpCovariance };
// Distance of two 256-entry count columns. RMSE of two flat columns (every count equal) is 0.
double HistogramDistance(const uint32_t* a, const uint32_t* b, size_t Stride, TRSCmpMode Mode);
// The most frequent colour (rs24RGB; ties to the first met in row order) or, for rs1g, black when
// black pixels are strictly more, else white; the share in per cent, -1 for other images.
double DominantColor(TRSBitmap& Bitmap, TRGB& Color);

// The formats density profiles are measured on as they are (rs24RGB and rs1g).
const TRSPixelFormatSet& DensityProfileFormats();

// Density profiles of the rectangle: per row (Vert, y2 - y1 entries) and per column (Horiz,
// x2 - x1 entries) the sum of the grey levels (rs24RGB) or the count of set pixels (rs1g);
// false (vectors empty) for other formats. Then each profile is scaled so its largest entry
// becomes Norm (truncated), unless that entry is 0.
bool DensityProfiles(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                     std::vector<int32_t>& Vert, std::vector<int32_t>& Horiz, int32_t NormVert,
                     int32_t NormHoriz);

} // namespace rs
