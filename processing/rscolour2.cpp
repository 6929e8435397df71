// Colour corrections, white balance and signal-error comparison (see rscolour2.h).
#include "rscolour2.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "rscolorconv.h"
#include "rsprocpixel_p.h"
#include "rsrowengine_walk.h"
#include "rssettings.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

using namespace procpixel;

using enum TRSPixelFormat;

// 16-bit colour samples (rs48RGB), by the layout.
bool Is48(const TRSBitmap& B) {
    // A true result tells callers that a row may be cast to 16-bit words, three to a pixel, so it
    // must agree with the rs48RGB entry of the format set they walk with.
    const TRSPixelLayout& L = PixelLayout(B.PixelFormat());
    return !B.IsEmpty() && L.Kind == TRSPixelKind::rspkColour && L.Sample == TRSSampleType::rsstWord;
}

// The formats of the workers that take 8-bit colour without a fourth byte and 16-bit colour.
const TRSPixelFormatSet k24And48{rs24RGB, rs48RGB};
// The format images are compared and counted in as they are.
const TRSPixelFormatSet kCompared{rs24RGB};

// ---- black-body colours ----
// The CIE 1931 2-degree colour matching functions by the multi-lobe Gaussian fit of Wyman,
// Sloan and Shirley ("Simple Analytic Approximations to the CIE XYZ Color Matching Functions",
// JCGT 2013).
double Lobe(double l, double mu, double s1, double s2) {
    // The bell is lopsided: s1 is the width below the peak mu and s2 the width from the peak
    // upward. At l = mu the exponent is 0 and the lobe is 1.
    const double t = (l - mu) / (l < mu ? s1 : s2);
    return std::exp(-0.5 * t * t);
}
// Wavelengths are in nanometres here, while the radiation formula in BlackBodyRGB needs metres;
// that is why the loop there passes nm to this function and uses lm for itself.
void Cmf(double l, double& x, double& y, double& z) {
    x = 1.056 * Lobe(l, 599.8, 37.9, 31.0) + 0.362 * Lobe(l, 442.0, 16.0, 26.7) -
        0.065 * Lobe(l, 501.1, 20.4, 26.2);
    y = 0.821 * Lobe(l, 568.8, 46.9, 40.5) + 0.286 * Lobe(l, 530.9, 16.3, 31.1);
    z = 1.217 * Lobe(l, 437.0, 11.8, 36.0) + 0.681 * Lobe(l, 459.0, 26.0, 13.8);
}
double SrgbEncode(double c) {
    // The clamp keeps std::pow away from negative bases. The two pieces meet at c = 0.0031308,
    // where both give about 0.0405, so the curve has no step.
    c = std::clamp(c, 0.0, 1.0);
    return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}
// Planck's law integrated against the matching functions (360..830 nm, 1 nm), to linear sRGB
// (D65), negatives clipped, brightest channel 1, sRGB-encoded: each channel 0..255 unrounded.
std::array<double, 3> BlackBodyRGB(double T) {
    // X, Y and Z stay unscaled sums. The constant factor in front of Planck's law can be left out
    // because the result is divided by its brightest channel at the end.
    double X = 0, Y = 0, Z = 0;
    for (int32_t nm = 360; nm <= 830; ++nm) {
        const double lm = nm * 1e-9;
        // expm1 keeps its precision when the exponent is small, which happens for long wavelengths
        // at high temperatures. The constant is the second radiation constant in metre kelvin, so
        // lm must be in metres.
        const double e = 1.0 / (std::pow(lm, 5) * std::expm1(1.4387769e-2 / (lm * T)));
        double x, y, z;
        Cmf(nm, x, y, z);
        X += e * x;
        Y += e * y;
        Z += e * z;
    }
    std::array<double, 3> c{3.2404542 * X - 1.5371385 * Y - 0.4985314 * Z,
                            -0.9692660 * X + 1.8760108 * Y + 0.0415560 * Z,
                            0.0556434 * X - 0.2040259 * Y + 1.0572252 * Z};
    // Low temperatures lie outside the sRGB gamut and give a negative channel; it is set to zero
    // before the brightest one is sought.
    for (double& v : c)
        v = std::max(v, 0.0);
    // Dividing by the brightest channel removes the overall brightness, so that channel encodes to
    // 255 and the others keep their ratio to it in linear light.
    const double m = std::max({c[0], c[1], c[2]});
    for (double& v : c)
        v = 255.0 * SrgbEncode(v / m);
    return c;
}

// TemperatureTable relies on the order and spacing of these entries: K rises strictly, starts at
// 1000, ends at 40000 and is a multiple of 100. An entry between two hundreds would not be hit as
// a fixed row.
struct TAnchor {
    int32_t K;
    uint8_t r, g, b;
};
// Rows fixed by the product's own table; the rows between follow the black-body curve,
// shifted by the differences at the neighbouring fixed rows, interpolated in kelvin.
constexpr TAnchor kAnchors[] = {{1000, 255, 56, 0},     {1500, 255, 109, 0},    {2000, 255, 137, 18},
                                {3000, 255, 180, 107},  {4000, 255, 209, 163},  {5000, 255, 228, 206},
                                {6000, 255, 243, 239},  {6500, 255, 249, 253},  {6600, 254, 249, 255},
                                {7000, 245, 243, 255},  {8000, 227, 233, 255},  {16000, 176, 202, 255},
                                {21000, 167, 196, 255}, {30000, 159, 191, 255}, {40000, 155, 188, 255}};

// Holds one row for each 100 K from 1000 (index 0) to 40000 (index 390). It is built on the first
// call; a static local is initialised once even when several threads arrive together.
const std::array<TRGB, 391>& TemperatureTable() {
    static const std::array<TRGB, 391> table = [] {
        constexpr size_t nA = std::size(kAnchors);
        std::array<std::array<double, 3>, nA> diff{};
        for (size_t a = 0; a < nA; ++a) {
            const auto c = BlackBodyRGB(kAnchors[a].K);
            // The signed distance from the computed curve to the fixed row. Adding it back at an
            // anchor gives exactly the fixed colour, so the interpolated rows join the fixed ones
            // without a jump.
            diff[a] = {kAnchors[a].r - c[0], kAnchors[a].g - c[1], kAnchors[a].b - c[2]};
        }
        std::array<TRGB, 391> t{};
        size_t a = 0;
        for (int32_t i = 0; i < 391; ++i) {
            const int32_t K = 1000 + 100 * i;
            // K only grows from row to row, so a moves forward and stays at the last anchor that
            // is not above K.
            while (a + 1 < nA && kAnchors[a + 1].K <= K)
                ++a;
            TRGB& o = t[i];
            // Fixed rows are copied as they are. This also protects the last row: at 40000 there
            // is no anchor a + 1, and the interpolation below would read past the array.
            if (kAnchors[a].K == K) {
                o.r = kAnchors[a].r;
                o.g = kAnchors[a].g;
                o.b = kAnchors[a].b;
                continue;
            }
            // The share of the way to the next anchor. For K = 1200 between 1000 and 1500, f =
            // 0.4, so the computed colour is shifted by 0.6 of the lower difference and 0.4 of the
            // upper one.
            const double f = double(K - kAnchors[a].K) / (kAnchors[a + 1].K - kAnchors[a].K);
            const auto c = BlackBodyRGB(K);
            uint8_t v[3];
            for (int ch = 0; ch < 3; ++ch)
                v[ch] = ClampByte(Round(c[ch] + diff[a][ch] * (1 - f) + diff[a + 1][ch] * f));
            o.r = v[0];
            o.g = v[1];
            o.b = v[2];
        }
        return t;
    }();
    return table;
}

// HSL of bytes as doubles in 0..1 (hue and saturation 0 for greys).
void RgbToHsl(int32_t r, int32_t g, int32_t b, double& H, double& S, double& L) {
    const double R = r / 255.0, G = g / 255.0, B = b / 255.0;
    const double mx = std::max({R, G, B}), mn = std::min({R, G, B});
    L = (mx + mn) / 2;
    // A grey has no hue, and both the saturation and the hue formulas below would divide by d = 0.
    if (mx == mn) {
        H = S = 0;
        return;
    }
    const double d = mx - mn;
    // The divisor is the largest spread possible at this lightness, so S reaches 1 at full
    // saturation in the dark half as well as in the light half.
    S = L > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
    // The hue is first counted in sixths of the circle, starting from the brightest channel. Reds
    // that lean to blue would be negative, hence the 6: for (255, 0, 128) it is -0.502 + 6 =
    // 5.498, and after the division by 6 about 0.916.
    if (mx == R)
        H = (G - B) / d + (G < B ? 6 : 0);
    else if (mx == G)
        H = (B - R) / d + 2;
    else
        H = (R - G) / d + 4;
    H /= 6;
}

} // namespace

// Temperatures outside the table take its first or last row, and those between two rows take the
// lower one: 6550 gives index 65 - 10 = 55, the row of 6500 K.
TRGB ColourTemperatureRow(int32_t Kelvin) {
    const int32_t T = std::clamp(Kelvin, 1000, 40000);
    return TemperatureTable()[std::min(T / 100 - 10, 390)];
}

bool GammaBitmap(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, double Gamma,
                 TRSChannels Channels, const TRSRowProgress& Progress) {
    // Written as !(Gamma > 0) so that a NaN is caught too. As in the other corrections here, true
    // means that nothing had to be done, not that pixels were changed.
    if (!(Gamma > 0) || !std::isfinite(Gamma) || Channels.Empty())
        return true;
    const bool doR = Channels.Contains(TRSChannel::rscRed), doG = Channels.Contains(TRSChannel::rscGreen),
               doB = Channels.Contains(TRSChannel::rscBlue);
    if (IsRGB8(Bitmap)) {
        // Starting from identity tables lets the channels that were not asked for pass through
        // unchanged. With Gamma = 2, level 64 becomes sqrt(64 / 255) x 255, about 127.7, and is
        // stored as 128.
        TRSChannelTables t = TRSChannelTables::Identity();
        for (int i = 0; i < 256; ++i) {
            const uint8_t v = ClampByte(Round(std::pow(i / 255.0, 1.0 / Gamma) * 255.0));
            if (doR)
                t.R[i] = v;
            if (doG)
                t.G[i] = v;
            if (doB)
                t.B[i] = v;
        }
        return ApplyChannelTables(Bitmap, x1, y1, x2, y2, t, Progress);
    }
    if (!Is48(Bitmap))
        return true;
    // One entry for each 16-bit value, so std::pow runs 65536 times whatever the size of the
    // picture, and a sample can index the table without a range check.
    std::vector<uint16_t> t(65536);
    for (int i = 0; i < 65536; ++i)
        t[i] = static_cast<uint16_t>(
            std::clamp<int64_t>(Round(std::pow(i / 65535.0, 1.0 / Gamma) * 65535.0), 0, 65535));
    return TRSPixelWalk(Bitmap, {rs48RGB}, x1, y1, x2, y2).Progress(Progress).Rows([&](const TRSPixelRun& r) {
        auto* w = reinterpret_cast<uint16_t*>(r.Data); // words r, g, b
        const int32_t n = r.Count;
        for (int32_t i = 0; i < n; ++i, w += 3) {
            if (doR)
                w[0] = t[w[0]];
            if (doG)
                w[1] = t[w[1]];
            if (doB)
                w[2] = t[w[2]];
        }
    });
}

// Stretches each channel on its own to the full range. The first pass finds the lowest and highest
// sample inside the rectangle, then a table per channel is built, and the second pass applies it.
// The rectangle must be the same in both passes.
bool GainOffsetBitmap(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                      const TRSRowProgress& Progress) {
    // Asked before anything is read: a bitmap the walk does not take is left alone, and the code
    // below can assume three samples to a pixel.
    if (!TRSPixelWalk(Bitmap, k24And48, x1, y1, x2, y2).Takes())
        return true;
    const bool wide = Is48(Bitmap);
    // Per channel in memory order (b, g, r for 24 bits; r, g, b words for 48 bits).
    std::array<int64_t, 3> mn{65535, 65535, 65535}, mx{0, 0, 0};
    // The callback updates mn and mx without a lock, so this pass depends on its rows not being
    // handled at the same time. A change to a parallel walk would need sums per band, as in
    // ImageErrors.
    TRSPixelWalk(Bitmap, k24And48, x1, y1, x2, y2).Scan().Rows([&](const TRSPixelRun& r) {
        uint8_t* p = r.Data;
        const int32_t n = r.Count;
        for (int32_t i = 0; i < n; ++i)
            for (int c = 0; c < 3; ++c) {
                const int64_t v = wide ? reinterpret_cast<uint16_t*>(p)[i * 3 + c] : p[i * 3 + c];
                mn[c] = std::min(mn[c], v);
                mx[c] = std::max(mx[c], v);
            }
    });
    // The highest sample value, which is also the last index of the tables: F + 1 entries cover
    // whatever a sample can hold.
    const int64_t F = wide ? 65535 : 255;
    std::array<std::vector<uint16_t>, 3> t;
    for (int c = 0; c < 3; ++c) {
        t[c].resize(F + 1);
        // With a lowest sample of 50 and a highest of 200, level 125 becomes 75 x 255 / 150 = 127,
        // truncated. The product needs 64 bits for 16-bit samples, and the clamp takes care of
        // levels outside the range found, which would fall below 0 or above F.
        for (int64_t v = 0; v <= F; ++v) {
            // A flat channel has nothing to stretch: it stays.
            t[c][v] = static_cast<uint16_t>(
                mx[c] > mn[c] ? std::clamp<int64_t>((v - mn[c]) * F / (mx[c] - mn[c]), 0, F) : v);
        }
    }
    return TRSPixelWalk(Bitmap, k24And48, x1, y1, x2, y2).Progress(Progress).Rows([&](const TRSPixelRun& r) {
        uint8_t* p = r.Data;
        const int32_t n = r.Count;
        for (int32_t i = 0; i < n; ++i)
            for (int c = 0; c < 3; ++c) {
                if (wide) {
                    auto* w = reinterpret_cast<uint16_t*>(p) + i * 3 + c;
                    *w = t[c][*w];
                } else {
                    p[i * 3 + c] = static_cast<uint8_t>(t[c][p[i * 3 + c]]);
                }
            }
    });
}

bool SaturationBitmap(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Amount,
                      const TRSRowProgress& Progress) {
    if (Amount == 0)
        return true;
    // The factor on the distance from grey: Amount -100 gives 0 and leaves pure grey, 0 would give
    // 1, and 100 doubles the distance.
    const double c = (Amount + 100) / 100.0;
    return TRSPixelWalk(Bitmap, RGB8Formats(), x1, y1, x2, y2).Progress(Progress).Pixels([c](uint8_t* p) {
        const double b = p[0], g = p[1], r = p[2];
        // Each line below is Y + c x (channel - Y) with Y multiplied out, so the weights here and
        // there must change together. With c = 1.5, the pixel r, g, b = 200, 100, 50 has Y = 124.5
        // and becomes 238, 88, 13.
        const double Y = 0.3 * r + 0.59 * g + 0.11 * b;
        p[2] = ClampByte(Round(c * (0.7 * r - 0.59 * g - 0.11 * b) + Y));
        p[1] = ClampByte(Round(Y + c * (-0.3 * r + 0.41 * g - 0.11 * b)));
        p[0] = ClampByte(Round(Y + c * (-0.3 * r - 0.59 * g + 0.89 * b)));
    });
}

bool TintBitmap(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Amount, bool Keep,
                TRGB KeepLo, TRGB KeepHi, const TRSRowProgress& Progress) {
    // The colour-difference form rounds Y, R-Y and B-Y separately, so even a zero turn would
    // move some pixels by one level: no turn, no change.
    if (Amount % 360 == 0)
        return true;
    // Degrees to radians. C and S carry a factor of 256, which the division by 256 in BY2 and RY2
    // takes out again.
    const float a = static_cast<float>(Amount) * 3.14159f / 180.0f;
    const float C = std::cos(a) * 256.0f, S = std::sin(a) * 256.0f;
    return TRSPixelWalk(Bitmap, RGB8Formats(), x1, y1, x2, y2).Progress(Progress).Pixels([&](uint8_t* p) {
        const int32_t b = p[0], g = p[1], r = p[2];
        // The range is inclusive and all three channels must lie in it for the pixel to stay as it
        // is.
        if (Keep && r >= KeepLo.r && r <= KeepHi.r && g >= KeepLo.g && g <= KeepHi.g && b >= KeepLo.b &&
            b <= KeepHi.b)
            return;
        // RY is red minus luma and BY is blue minus luma, in levels. The weights in each add up to
        // zero, so a grey has both at 0 and comes out of the turn unchanged.
        const int64_t RY = Round((70 * r - 59 * g - 11 * b) / 100.0);
        const int64_t BY = Round((89 * b - 30 * r - 59 * g) / 100.0);
        const int64_t Y = Round((30 * r + 59 * g + 11 * b) / 100.0);
        // A rotation of the point (BY, RY) in the colour-difference plane. BY2 and RY2 are both
        // computed from the old pair, so neither may overwrite its input.
        const int64_t BY2 = Round((C * BY - S * RY) / 256.0f);
        const int64_t RY2 = Round((S * BY + C * RY) / 256.0f);
        // Green minus luma follows from the other two differences, because the luma weights fix
        // it: -30/59 is about -0.51 and -11/59 about -0.19.
        const int64_t GY2 = Round((-51 * RY2 - 19 * BY2) / 100.0);
        p[2] = ClampByte(Y + RY2);
        p[1] = ClampByte(Y + GY2);
        p[0] = ClampByte(Y + BY2);
    });
}

bool BrightnessContrastSaturationBitmap(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                        int32_t Brightness, int32_t Contrast, int32_t Saturation,
                                        const TRSRowProgress& Progress) {
    // Fixed-point factors in which 256 stands for 1: Brightness 50 gives 384, and Saturation -100
    // gives 0, which leaves only the grey average.
    const int64_t bf = Trunc((Brightness / 100.0 + 1) * 256);
    const int64_t sf = Trunc((Saturation / 100.0 + 1) * 256);
    // Contrast 100 would be a vertical table (1 / cos(pi / 2)); above it the slope turns.
    Contrast = std::clamp(Contrast, -100, 99);
    // The slope of the contrast line. 0.015708 is about pi / 200, so -100 gives a slope near 0, 0
    // gives 1, and 50 gives 1 / cos(pi / 4), about 1.41. Both branches approach 1 at zero.
    const double k = Contrast < 1 ? std::cos(Contrast * 0.015708) : 1.0 / std::cos(Contrast * M_PI / 200.0);
    std::array<uint8_t, 256> K{}, L{};
    // The line turns about level 170, which keeps its value at any contrast.
    for (int i = 0; i < 256; ++i)
        K[i] = ClampByte(Round((i - 170) * k + 170));
    // Brightness is applied first and its clamped result then goes through the contrast table. The
    // - 1 and + 256 make bf = 256 return j itself; with bf = 384, level 101 becomes (100 x 384 +
    // 256) / 256 = 151.
    for (int j = 0; j < 256; ++j)
        L[j] = K[ClampByte(((j - 1) * bf + 256) / 256)];
    std::array<int32_t, 256> s{};
    // The scaled level, offset by one step. The same offset sits inside d with the opposite sign,
    // so the two cancel when they are added for a pixel.
    for (int l = 0; l < 256; ++l)
        s[l] = static_cast<int32_t>((sf * (l + 1)) >> 8);
    std::array<int32_t, 766> d{};
    // Indexed by the sum of the three channels, 0 .. 765, which saves a division per pixel. With
    // sf = 512 the pixel 100, 130, 160 has average 130 and d = 130 - 262 = -132; its channels
    // become 70, 130 and 190, twice as far from the average.
    for (int t = 0; t < 766; ++t)
        d[t] = t / 3 - s[t / 3];
    return TRSPixelWalk(Bitmap, RGB8Formats(), x1, y1, x2, y2).Progress(Progress).Pixels([&](uint8_t* p) {
        // Must be read before p[0] is written, since it depends on all three old channels. The
        // clamp on each index below is needed because strong saturation drives the sum outside 0
        // .. 255.
        const int32_t dd = d[p[0] + p[1] + p[2]];
        p[0] = L[ClampByte(dd + s[p[0]])];
        p[1] = L[ClampByte(dd + s[p[1]])];
        p[2] = L[ClampByte(dd + s[p[2]])];
    });
}

// Multiplies each channel by its share of the temperature's colour, so white turns into exactly
// that colour and black stays. At 1000 K, where green is 56, a green of 128 becomes 56 x 128 / 255
// = 28.
TRSChannelTables TemperatureTables(int32_t Kelvin) {
    const TRGB c = ColourTemperatureRow(Kelvin);
    TRSChannelTables t;
    for (int i = 0; i < 256; ++i) {
        t.R[i] = static_cast<uint8_t>(c.r * i / 255);
        t.G[i] = static_cast<uint8_t>(c.g * i / 255);
        t.B[i] = static_cast<uint8_t>(c.b * i / 255);
    }
    return t;
}

bool IntensityTentBitmap(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t LoLimit,
                         int32_t HiLimit, int32_t Change, bool UseAverageRGB, bool DoRed, bool DoGreen,
                         bool DoBlue, const TRSRowProgress& Progress) {
    // Limits outside the byte range would index past the tables.
    LoLimit = std::clamp(LoLimit, 0, 255);
    HiLimit = std::clamp(HiLimit, 0, 255);
    // The test for a width below 2 guards the division that follows: with limits one apart, Mid
    // would equal LoLimit and the step would divide by zero.
    if (LoLimit == 255 || HiLimit == 0 || LoLimit >= HiLimit || Change == 0 || HiLimit - LoLimit < 2)
        return true;
    // The top of the tent. For limits 100 and 200 it is 150, and a Change of 50 then gives a step
    // of 1 per level.
    const int32_t Mid = static_cast<int32_t>(Trunc((HiLimit - LoLimit) / 2.0 + LoLimit));
    const double step = static_cast<double>(Change) / (Mid - LoLimit);
    std::array<int32_t, 256> map{}, delta{};
    for (int i = 0; i < 256; ++i)
        map[i] = i;
    double acc = 0;
    // The step is added before it is used, so the lower limit itself already moves. With limits
    // 100 and 200 and Change 50, level 100 is raised by 1 and level 150 by 51; the falling side
    // then runs from 50 at level 151 down to 1 at level 200.
    for (int i = LoLimit; i <= Mid; ++i) {
        acc += step;
        map[i] = static_cast<int32_t>(Trunc(i + acc));
        delta[i] = static_cast<int32_t>(Trunc(acc));
    }
    for (int i = Mid + 1; i <= HiLimit; ++i) {
        acc -= step;
        map[i] = static_cast<int32_t>(Trunc(i + acc));
        delta[i] = static_cast<int32_t>(Trunc(acc));
    }
    for (int i = 0; i < 256; ++i)
        map[i] = Change < 0 ? std::max(map[i], 0) : std::min(map[i], 255);
    // Without the average, each chosen channel is looked up by its own value, which can shift the
    // hue. With it, one amount picked by the pixel's average is added to the chosen channels, so
    // their differences stay the same until one of them is clamped.
    if (!UseAverageRGB) {
        TRSChannelTables t = TRSChannelTables::Identity();
        for (int i = 0; i < 256; ++i) {
            const uint8_t v = ClampByte(map[i]);
            if (DoRed)
                t.R[i] = v;
            if (DoGreen)
                t.G[i] = v;
            if (DoBlue)
                t.B[i] = v;
        }
        return ApplyChannelTables(Bitmap, x1, y1, x2, y2, t, Progress);
    }
    return TRSPixelWalk(Bitmap, RGB8Formats(), x1, y1, x2, y2).Progress(Progress).Pixels([&](uint8_t* p) {
        // Taken before the first write, so that all three channels get the amount that belongs to
        // the original average.
        const int32_t dl = delta[(p[0] + p[1] + p[2]) / 3];
        if (DoBlue)
            p[0] = ClampByte(p[0] + dl);
        if (DoGreen)
            p[1] = ClampByte(p[1] + dl);
        if (DoRed)
            p[2] = ClampByte(p[2] + dl);
    });
}

TRSChannelTables Contrast3Tables(int32_t Change, int32_t Midpoint, bool DoRed, bool DoGreen, bool DoBlue) {
    TRSChannelTables t = TRSChannelTables::Identity();
    if (Change == 0)
        return t;
    Change = std::clamp(Change, -255, 255);
    Midpoint = std::clamp(Midpoint, -100, 100);
    // The slope for both signs passes through 1 at Change 0. A Change of 50 gives 2 and -100 gives
    // 1 / 5. For negative values the divisor is above 1, so it cannot reach zero.
    const double k = Change > 0 ? 1 + Change / 50.0 : 1 / (5 - (Change + 100) / 25.0);
    // The level that keeps its value, 0 .. 200, with 100 for a Midpoint of 0. With Change 50,
    // level 130 then becomes 30 x 2 + 100 = 160.
    const int32_t d = Midpoint + 100;
    for (int i = 0; i < 256; ++i) {
        const uint8_t v = ClampByte(Trunc((i - d) * k + d));
        if (DoRed)
            t.R[i] = v;
        if (DoGreen)
            t.G[i] = v;
        if (DoBlue)
            t.B[i] = v;
    }
    return t;
}

// The position in Text is the destination in the order blue, green, red, and the letter names the
// source; a zero digit blanks the channel. "BGR" gives 0, 1, 2 and changes nothing, "RGB" gives 2,
// 1, 0 and swaps red and blue. Characters after the third are ignored, and a failure can leave Src
// partly filled.
bool ParseChannelOrder(const std::string& Text, std::array<int32_t, 3>& Src) {
    if (Text.size() < 3)
        return false;
    for (int i = 0; i < 3; ++i) {
        switch (std::toupper(static_cast<unsigned char>(Text[i]))) {
        case 'B':
            Src[i] = 0;
            break;
        case 'G':
            Src[i] = 1;
            break;
        case 'R':
            Src[i] = 2;
            break;
        case '0':
            Src[i] = 3;
            break;
        default:
            return false;
        }
    }
    return true;
}

bool DisposeChannelsBitmap(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                           const std::array<int32_t, 3>& Src, const TRSRowProgress& Progress) {
    // The identity order, for which a walk would rewrite each pixel with its own values.
    if (Src[0] == 0 && Src[1] == 1 && Src[2] == 2)
        return true;
    if (!TRSPixelWalk(Bitmap, k24And48, x1, y1, x2, y2).Takes())
        return true;
    const bool wide = Is48(Bitmap);
    return TRSPixelWalk(Bitmap, k24And48, x1, y1, x2, y2).Progress(Progress).Rows([&](const TRSPixelRun& r) {
        uint8_t* p = r.Data;
        const int32_t n = r.Count;
        for (int32_t i = 0; i < n; ++i) {
            if (wide) {
                auto* w = reinterpret_cast<uint16_t*>(p) + i * 3; // r, g, b
                // The samples are copied out first because a swap would otherwise read a channel
                // that has just been overwritten. Bringing them into b, g, r order lets one Src
                // serve both formats. Src must hold 0 .. 3, as ParseChannelOrder gives it; the
                // index is not checked here.
                const uint16_t old[4] = {w[2], w[1], w[0], 0};    // indexed b, g, r, zero
                w[2] = old[Src[0]];
                w[1] = old[Src[1]];
                w[0] = old[Src[2]];
            } else {
                uint8_t* q = p + i * 3;
                const uint8_t old[4] = {q[0], q[1], q[2], 0};
                q[0] = old[Src[0]];
                q[1] = old[Src[1]];
                q[2] = old[Src[2]];
            }
        }
    });
}

TRSChannelTables WhiteBalanceTables(const std::array<double, 3>& Coef) {
    TRSChannelTables t;
    for (int i = 0; i < 256; ++i) {
        // The clamp to -1 .. 256 comes before the truncation so that a huge coefficient cannot
        // overflow the integer, and ClampByte then does the last step: 200 x 1.5 = 300 becomes
        // 256, then 255. An infinite or NaN coefficient leaves the level as it is.
        auto w = [i](double c) {
            return ClampByte(std::isfinite(c) ? Trunc(std::clamp(i * c, -1.0, 256.0)) : i);
        };
        t.B[i] = w(Coef[0]);
        t.G[i] = w(Coef[1]);
        t.R[i] = w(Coef[2]);
    }
    return t;
}

// Assumes the area averages to grey and raises each channel's mean to the largest of the three. No
// factor is below 1. The result is in b, g, r order, ready for WhiteBalanceTables.
std::array<double, 3> GrayWorldCoefs(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    std::array<double, 3> sum{};
    int64_t count = 0;
    TRSPixelWalk(Bitmap, RGB8Formats(), x1, y1, x2, y2).Scan().Rows([&](const TRSPixelRun& r) {
        uint8_t* p = r.Data;
        const int32_t n = r.Count, step = r.Step;
        // A row is summed in integers, which is exact, and is then added to the double totals once
        // per channel.
        std::array<int64_t, 3> s{};
        for (int32_t i = 0; i < n; ++i, p += step)
            for (int c = 0; c < 3; ++c)
                s[c] += p[c];
        for (int c = 0; c < 3; ++c)
            sum[c] += static_cast<double>(s[c]);
        count += n;
    });
    std::array<double, 3> coef{1, 1, 1};
    if (count == 0)
        return coef;
    double M = 0;
    for (double& s : sum) {
        s /= static_cast<double>(count);
        M = std::max(M, s);
    }
    // Means of 100, 120 and 150 give 1.5, 1.25 and 1. A channel that is zero throughout keeps the
    // factor 1, which avoids a division by zero.
    for (int c = 0; c < 3; ++c)
        coef[c] = sum[c] == 0 ? 1.0 : M / sum[c];
    return coef;
}

// Averages the pixels that look like a tinted white and returns the factors, in b, g, r order,
// that bring this average to 255.
std::array<double, 3> AutoWhiteCoefs(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    std::array<double, 3> sum{};
    int64_t count = 0;
    TRSPixelWalk(Bitmap, RGB8Formats(), x1, y1, x2, y2).Scan().Pixels([&](uint8_t* p) {
        double H, S, L;
        RgbToHsl(p[2], p[1], p[0], H, S, L);
        const auto in = [H](double a, double b) { return H >= a && H <= b; };
        // Takes pale and light pixels outside three bands of hue. Greys have hue and saturation 0
        // in RgbToHsl, so a grey with a lightness above 0.7 counts.
        if (S < 0.3 && L > 0.7 && !in(0.01, 0.04) && !in(0.35, 0.5) && !in(0.57, 0.59)) {
            for (int c = 0; c < 3; ++c)
                sum[c] += p[c];
            ++count;
        }
    });
    std::array<double, 3> coef{1, 1, 1};
    for (int c = 0; c < 3; ++c) {
        // When no pixel qualified, the mean is taken as 255 and the factor becomes 1, so the
        // picture would stay as it is. A mean of 204 gives 1.25.
        const double mean = count > 0 ? sum[c] / static_cast<double>(count) : 255.0;
        coef[c] = mean > 0 ? 255.0 / mean : 1.0;
    }
    return coef;
}

// Returns the factors, in b, g, r order, that turn the pixel at X, Y into the brightest level each
// channel reaches in the rectangle. X and Y are bitmap coordinates, and Coef is not touched when
// the result is false.
bool WhiteAtCoefs(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t X, int32_t Y,
                  std::array<double, 3>& Coef) {
    TRSPixelWalk walk(Bitmap, RGB8Formats());
    walk.Rect(x1, y1, x2, y2).Scan();
    // The point is compared with the walk's own bounds rather than with the arguments, because ref
    // is filled only if the walk passes over that pixel.
    if (!walk.Takes() || X < walk.X1() || X >= walk.X2() || Y < walk.Y1() || Y >= walk.Y2())
        return false;
    std::array<int32_t, 3> mx{0, 0, 0}, ref{0, 0, 0};
    walk.Rows([&](const TRSPixelRun& r) {
        uint8_t* p = r.Data;
        const int32_t n = r.Count, y = r.Row, step = r.Step;
        for (int32_t i = 0; i < n; ++i) {
            const uint8_t* q = p + static_cast<ptrdiff_t>(i) * step;
            for (int c = 0; c < 3; ++c)
                mx[c] = std::max<int32_t>(mx[c], q[c]);
            // r.X is the column of the run's first pixel, so r.X + i is the column in the bitmap.
            if (y == Y && r.X + i == X)
                for (int c = 0; c < 3; ++c)
                    ref[c] = q[c];
        }
    });
    // With a brightest level of 240 and a picked level of 160 the factor is 1.5. A picked level of
    // 0 is treated as 1 to keep the division defined.
    for (int c = 0; c < 3; ++c)
        Coef[c] = static_cast<double>(mx[c]) / std::max(1, ref[c]);
    return true;
}

// Compares two rs24RGB bitmaps of equal size channel by channel, in memory order b, g, r. Bands of
// rows gather their own totals and merge them at the end. For other input the result is false and
// Out is left alone.
bool ImageErrors(TRSBitmap& First, TRSBitmap& Second, TRSImageErrors& Out) {
    if (First.IsEmpty() || Second.IsEmpty() || !InFormats(First, kCompared) ||
        !InFormats(Second, kCompared) || First.Width() != Second.Width() || First.Height() != Second.Height())
        return false;
    const int32_t w = First.Width(), h = First.Height();
    std::array<uint64_t, 3> sq{}, ab{};
    std::array<int32_t, 3> pae{};
    std::mutex lock;
    TRSRowJob job(0, h, w);
    job.Reads(&First).Reads(&Second);
    std::vector<uint8_t> dummy;
    job.Run([&](TRSRowBand& Band) {
        // Private to the band, so the inner loop needs no lock; the shared totals are touched once
        // per band under the mutex below.
        std::array<uint64_t, 3> s2{}, s1{};
        std::array<int32_t, 3> m{};
        for (int32_t y = Band.First; y < Band.First + Band.Count; ++y) {
            const auto* a = static_cast<const uint8_t*>(First.GetRow(y));
            const auto* b = static_cast<const uint8_t*>(Second.GetRow(y));
            if (a != nullptr && b != nullptr)
                for (int32_t x = 0; x < w; ++x)
                    for (int c = 0; c < 3; ++c) {
                        const int32_t d = int32_t(b[x * 3 + c]) - a[x * 3 + c];
                        const int32_t ad = d < 0 ? -d : d;
                        s2[c] += static_cast<uint64_t>(d * d);
                        s1[c] += static_cast<uint64_t>(ad);
                        m[c] = std::max(m[c], ad);
                    }
            // Pairs with the GetRow calls above and must run for both bitmaps before the loop can
            // be left.
            First.FreeRow(y);
            Second.FreeRow(y);
            if (!Band.Done())
                break;
        }
        std::lock_guard<std::mutex> g(lock);
        for (int c = 0; c < 3; ++c) {
            sq[c] += s2[c];
            ab[c] += s1[c];
            pae[c] = std::max(pae[c], m[c]);
        }
    });
    const double n = static_cast<double>(w) * h;
    for (int c = 0; c < 3; ++c) {
        Out.MSE[c] = static_cast<double>(sq[c]) / n;
        Out.RMSE[c] = std::sqrt(Out.MSE[c]);
        // Equal channels would give an infinite ratio; they are reported as 0, so a caller must
        // not read 0 as the worst match. An RMSE of 2.55 gives 20 x log10(100) = 40 dB.
        Out.PSNR[c] = Out.MSE[c] == 0 ? 0.0 : 20.0 * std::log10(255.0 / Out.RMSE[c]);
        Out.MAE[c] = static_cast<double>(ab[c]) / n;
        Out.PAE[c] = pae[c];
    }
    return true;
}

} // namespace rs

namespace rs {

namespace {
// The coefficients are percentages, hence the division by 100. The clamp keeps the result a valid
// index into a 256-entry table even when they add up to more than 100.
uint8_t GreyIndex(int32_t r, int32_t g, int32_t b) {
    const auto* s = GetGlobalSettings();
    return ClampByte((r * s->RedToGrayCoef() + g * s->GreenToGrayCoef() + b * s->BlueToGrayCoef()) / 100);
}
} // namespace

// Moves one channel of the whole bitmap by the offsets. Pos counts samples in memory, so 0 is blue
// in a 24-bit bitmap and red in a 48-bit one.
bool ShiftChannelBitmap(TRSBitmap& Bitmap, int32_t OffsetX, int32_t OffsetY, int32_t Pos, int32_t Fill) {
    if (Pos < 0 || Pos > 2 || !TRSPixelWalk(Bitmap, k24And48).Takes())
        return true;
    const bool wide = Is48(Bitmap);
    const int32_t w = Bitmap.Width(), h = Bitmap.Height();
    // The channel plane as it was, then every pixel takes its source sample.
    std::vector<uint16_t> plane(static_cast<size_t>(w) * h);
    TRSPixelWalk(Bitmap, k24And48).ReadOnly().Rows([&](const TRSPixelRun& r) {
        uint8_t* p = r.Data;
        const int32_t n = r.Count, y = r.Row;
        uint16_t* o = plane.data() + static_cast<size_t>(y) * w;
        for (int32_t x = 0; x < n; ++x)
            o[x] = wide ? reinterpret_cast<uint16_t*>(p)[x * 3 + Pos] : p[x * 3 + Pos];
    });
    // A negative Fill is not a level but asks for the nearest edge sample to be repeated. Other
    // values are capped at the highest level the format can hold.
    const int32_t fill = std::min(Fill, wide ? 65535 : 255);
    return TRSPixelWalk(Bitmap, k24And48).Rows([&](const TRSPixelRun& r) {
        uint8_t* p = r.Data;
        const int32_t n = r.Count, y = r.Row;
        // The source lies against the direction of the move: with OffsetY = 5, row 7 takes row 2.
        // rowIn must be worked out before the clamp below, which would make any row look valid.
        int32_t sy = y - OffsetY;
        const bool rowIn = sy >= 0 && sy < h;
        if (Fill < 0)
            sy = std::clamp(sy, 0, h - 1);
        for (int32_t x = 0; x < n; ++x) {
            int32_t sx = x - OffsetX;
            uint16_t v;
            if (Fill < 0)
                v = plane[static_cast<size_t>(sy) * w + std::clamp(sx, 0, w - 1)];
            else if (rowIn && sx >= 0 && sx < w)
                v = plane[static_cast<size_t>(sy) * w + sx];
            else
                v = static_cast<uint16_t>(fill);
            if (wide)
                reinterpret_cast<uint16_t*>(p)[x * 3 + Pos] = v;
            else
                p[x * 3 + Pos] = static_cast<uint8_t>(v);
        }
    });
}

bool MapGrayToColorBitmap(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                          const std::array<TRGB, 256>& Map, const TRSRowProgress& Progress) {
    return TRSPixelWalk(Bitmap, RGB8Formats(), x1, y1, x2, y2).Progress(Progress).Pixels([&](uint8_t* p) {
        // Copied before the writes, since the grey level depends on all three old channels. The
        // walk's callback sets just the first three bytes of a pixel.
        const TRGB c = Map[GreyIndex(p[2], p[1], p[0])];
        p[0] = c.b;
        p[1] = c.g;
        p[2] = c.r;
    });
}

bool ColorizeBitmap(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Hue,
                    int32_t Saturation, double Luminosity, const TRSRowProgress& Progress) {
    const auto* s = GetGlobalSettings();
    const int32_t cr = s->RedToGrayCoef(), cg = s->GreenToGrayCoef(), cb = s->BlueToGrayCoef();
    // Every grey gives one colour: a table of the 256 x (weights) possible greys.
    auto colour = [&](int32_t r, int32_t g, int32_t b) {
        // The coefficients are percentages but the shift divides by 256: when they add up to 100,
        // white gives 25500 >> 8 = 99. The grey is thus on a scale of about 0 .. 100, not 0 ..
        // 255.
        const int32_t G = (r * cr + g * cg + b * cb) >> 8;
        // Limits the product before it is converted to an integer, because a large Luminosity
        // could exceed the range of int32_t.
        const double v = std::clamp(Luminosity * G, -1e6, 1e6);
        TRGB o;
        HSVToRGB(o, Hue, Saturation, static_cast<int32_t>(Trunc(v)));
        return o;
    };
    // A palette bitmap is recoloured through its palette. This affects the whole picture, whatever
    // rectangle was passed, and Progress is not called.
    if (!Bitmap.IsEmpty() && PixelLayout(Bitmap.PixelFormat()).Palette) {
        for (int32_t i = 0; i < Bitmap.GetPaletteLength(); ++i) {
            const TRGB c = Bitmap.GetPalette(i);
            Bitmap.SetPalette(i, colour(c.r, c.g, c.b));
        }
        return true;
    }
    return TRSPixelWalk(Bitmap, RGB8Formats(), x1, y1, x2, y2).Progress(Progress).Pixels([&](uint8_t* p) {
        const TRGB c = colour(p[2], p[1], p[0]);
        p[0] = c.b;
        p[1] = c.g;
        p[2] = c.r;
    });
}

// Spreads the value levels, and on request the saturation levels, by the running sum of their
// histogram raised to a power. The hue is kept. Histograms are taken in a first pass over the
// rectangle and the resulting tables are applied to it in a second.
bool HistogramPowerBitmap(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool DoSat,
                          double SatExp, double ValExp, const TRSRowProgress& Progress) {
    if (!IsRGB8(Bitmap))
        return true;
    std::array<uint64_t, 256> hs{}, hv{};
    TRSPixelWalk(Bitmap, RGB8Formats(), x1, y1, x2, y2).Scan().Pixels([&](uint8_t* p) {
        uint16_t H, S, V;
        RGBToHSV255(p[2], p[1], p[0], H, S, V);
        ++hs[std::min<uint16_t>(S, 255)];
        ++hv[std::min<uint16_t>(V, 255)];
    });
    // Level tables: truncate(255 / total x running sum of count^exponent).
    auto table = [](const std::array<uint64_t, 256>& h, double e) {
        // Exponent 1 is plain histogram equalisation. Exponent 0, which negative ones are turned
        // into, counts every level once, so the running sum is i + 1 and the table returns i: for
        // level 128, 255 / 256 x 129 is about 128.5, truncated to 128.
        e = std::max(e, 0.0);
        std::array<float, 256> c{};
        float run = 0;
        for (int i = 0; i < 256; ++i) {
            run += h[i] == 0 && e > 0 ? 0.0f : static_cast<float>(std::pow(static_cast<double>(h[i]), e));
            c[i] = run;
        }
        std::array<uint8_t, 256> t{};
        // The last running sum equals the total, so the highest level maps to 255. A total of 0
        // means that no pixel was counted, and the identity avoids the division.
        for (int i = 0; i < 256; ++i)
            t[i] = run > 0 ? ClampByte(Trunc(255.0f / run * c[i])) : static_cast<uint8_t>(i);
        return t;
    };
    const auto tv = table(hv, ValExp);
    const auto ts = DoSat ? table(hs, SatExp) : std::array<uint8_t, 256>{};
    return TRSPixelWalk(Bitmap, RGB8Formats(), x1, y1, x2, y2).Progress(Progress).Pixels([&](uint8_t* p) {
        uint16_t H, S, V;
        RGBToHSV255(p[2], p[1], p[0], H, S, V);
        if (DoSat)
            S = ts[std::min<uint16_t>(S, 255)];
        V = tv[std::min<uint16_t>(V, 255)];
        HSV255ToRGB(H, S, V, p[2], p[1], p[0]);
    });
}

bool RemoveRedEyesBitmap(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                         const TRSRowProgress& Progress) {
    return TRSPixelWalk(Bitmap, RGB8Formats(), x1, y1, x2, y2).Progress(Progress).Pixels([](uint8_t* p) {
        const double b = p[0], g = p[1], r = p[2];
        // At least 1, so a pixel without green and blue does not divide by zero.
        const double l = std::max(g + b, 1.0);
        const double m = g < 2 ? b : b / g;
        // A measure of redness: red against green plus blue, weighted by the blue to green ratio.
        // The weight stays within 0.5 .. 1.5, which lowers t for orange and skin-like tones with
        // little blue.
        const double t = r / l * std::max(std::min(std::sqrt(m), 1.5), 0.5);
        if (t <= 0.7)
            return;
        // At the threshold t = 0.7 this gives 1 and w = 1, so the correction starts without a
        // visible edge. It falls as redness grows and is held at 0 from about t = 2.03.
        const double v = std::max(0.0, 1.775 - (0.75 * t + 0.25));
        const double w = v * v;
        // Red loses the most, blue at most half and green at most a quarter. For r, g, b = 200,
        // 50, 50, t is 2 and w about 0.0006, giving 0, 38, 25.
        p[2] = ClampByte(Round(r * w));
        p[0] = ClampByte(Round(b * (1 - (1 - w) / 2)));
        p[1] = ClampByte(Round(g * (1 - (1 - w) / 4)));
    });
}

bool RadialStretchBitmap(TRSBitmap& Bitmap, const std::array<double, 12>& Coef,
                         const TRSRowProgress& Progress) {
    if (!IsRGB8(Bitmap))
        return true;
    const int32_t w = Bitmap.Width(), h = Bitmap.Height(),
                  step = PixelLayout(Bitmap.PixelFormat()).BytesPerPixel;
    // A copy to read from: pixels are written in place, and a source position may lie in a row
    // that has already been changed.
    TRSBitmap src;
    src.Assign(&Bitmap);
    const int32_t cx = w / 2, cy = h / 2;
    const double R0 = std::min(w, h) / 2.0;
    // The source position of (x, y) under one channel's four coefficients; false outside.
    auto source = [&](const double* k, int32_t x, int32_t y, int32_t& sx, int32_t& sy) {
        const double dx = x - cx, dy = y - cy;
        // The distance from the centre in units of half the shorter side, so the same coefficients
        // act alike on pictures of different sizes.
        const double r = R0 > 0 ? std::sqrt(dx * dx + dy * dy) / R0 : 0;
        // A cubic in r that scales the offset from the centre. Coefficients 0, 0, 0, 1 leave the
        // pixel where it is; 0, 0, 0, 2 fetch from twice the distance, which makes the picture
        // smaller.
        const double W = ((k[0] * r + k[1]) * r + k[2]) * r + k[3];
        const double ex = dx * W, ey = dy * W;
        if (std::isnan(ex) || std::isnan(ey))
            return false;
        const double fx = static_cast<double>(Round(ex)) + cx, fy = static_cast<double>(Round(ey)) + cy;
        // The range is tested on doubles, before the conversion to int32_t, which would be
        // undefined for values that do not fit.
        if (!(fx >= 0 && fx < w && fy >= 0 && fy < h))
            return false;
        sx = static_cast<int32_t>(fx);
        sy = static_cast<int32_t>(fy);
        return true;
    };
    const bool ok = TRSPixelWalk(Bitmap, RGB8Formats()).Progress(Progress).Rows([&](const TRSPixelRun& r) {
        uint8_t* p = r.Data;
        const int32_t n = r.Count, y = r.Row;
        for (int32_t x = 0; x < n; ++x)
            // Passes: red (memory byte 2), green (1), blue (0).
            for (int pass = 0; pass < 3; ++pass) {
                int32_t sx, sy;
                // Coef holds four values per pass in the order red, green, blue. As each channel
                // has its own source position, different sets shift the channels against each
                // other. Samples from outside become 0.
                p[x * step + 2 - pass] = source(Coef.data() + pass * 4, x, y, sx, sy)
                                             ? static_cast<const uint8_t*>(src.GetScanLine(
                                                   sy))[static_cast<ptrdiff_t>(sx) * step + 2 - pass]
                                             : 0;
            }
    });
    // The alpha channel moves with the red samples; what comes from outside is transparent.
    if (ok && Bitmap.HasAlphaChannel() && src.HasAlphaChannel()) {
        TRSBitmap* sa = src.AlphaChannel();
        TRSBitmap* da = Bitmap.AlphaChannel();
        // Both alpha bitmaps must have the size of the picture, because source only checks
        // positions against w and h.
        if (sa != nullptr && da != nullptr && sa->Width() == w && da->Width() == w && sa->Height() == h &&
            da->Height() == h)
            for (int32_t y = 0; y < h; ++y) {
                auto* d = static_cast<uint8_t*>(da->GetScanLine(y));
                for (int32_t x = 0; x < w; ++x) {
                    int32_t sx, sy;
                    d[x] = source(Coef.data(), x, y, sx, sy)
                               ? static_cast<const uint8_t*>(sa->GetScanLine(sy))[sx]
                               : 0;
                }
            }
    }
    return ok;
}

} // namespace rs

namespace rs {

// Returns 1 minus the mean grey difference over the common top-left area: 1 for equal greys, and
// 0.8 when they differ by 51 of 255 everywhere. An empty bitmap gives 0, the same value as black
// against white.
double CompareGrey(TRSBitmap& A, TRSBitmap& B, TRSBitmap* Diff) {
    if (A.IsEmpty() || B.IsEmpty())
        return 0;
    const int32_t w = std::min(A.Width(), B.Width()), h = std::min(A.Height(), B.Height());
    if (w <= 0 || h <= 0)
        return 0;
    // Diff is resized to the compared area and receives the differences. One with another pixel
    // size is ignored and stays as it is, while the comparison still runs.
    if (Diff != nullptr && LayoutOf(*Diff).BytesPerPixel == 1) { // rs8g, rs8p
        const TRSPixelFormat f = Diff->PixelFormat();
        Diff->Allocate(w, h, f);
    } else {
        Diff = nullptr;
    }
    const auto* s = GetGlobalSettings();
    const int32_t cr = s->RedToGrayCoef(), cg = s->GreenToGrayCoef(), cb = s->BlueToGrayCoef();
    auto grey = [&](TRGB c) { return (c.r * cr + c.g * cg + c.b * cb) / 100; };
    // Pixels of the compared format are read directly, others through their conversion.
    const bool direct = InFormats(A, kCompared) && InFormats(B, kCompared);
    double S = 0;
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* d = Diff != nullptr ? static_cast<uint8_t*>(Diff->GetScanLine(y)) : nullptr;
        for (int32_t x = 0; x < w; ++x) {
            const TRGB a = direct ? A.GetPixels_rs24RGB(x, y) : A.GetPixels(x, y);
            const TRGB b = direct ? B.GetPixels_rs24RGB(x, y) : B.GetPixels(x, y);
            const int32_t dd = std::abs(grey(a) - grey(b));
            if (d != nullptr)
                d[x] = ClampByte(dd);
            S += dd / 255.0;
        }
    }
    return 1 - S / (static_cast<double>(w) * h);
}

// Compares two histograms of 256 counts. Stride is the distance between neighbouring levels in
// elements, so one channel of an interleaved histogram can be passed by pointing at its first
// count.
double HistogramDistance(const uint32_t* a, const uint32_t* b, size_t Stride, TRSCmpMode Mode) {
    auto A = [&](int i) { return static_cast<double>(a[i * Stride]); };
    auto B = [&](int i) { return static_cast<double>(b[i * Stride]); };
    switch (Mode) {
    case TRSCmpMode::rscmpRMSE: {
        // m starts at 2 to the power 32, above any 32-bit count, so the first level replaces it.
        double sum = 0, M = 0, m = 4294967296.0;
        for (int i = 0; i < 256; ++i) {
            sum += (A(i) - B(i)) * (A(i) - B(i));
            M = std::max({M, A(i), B(i)});
            m = std::min({m, A(i), B(i)});
        }
        // The error is divided by the spread of the counts in both histograms. With no spread all
        // counts are equal, the histograms match, and 0 avoids the division.
        return M > m ? std::sqrt(sum / 256) / (M - m) : 0.0;
    }
    case TRSCmpMode::rscmpHamming: {
        int32_t n = 0;
        // Counts the levels that differ at all, by however little: 64 of them give 0.25.
        for (int i = 0; i < 256; ++i)
            n += A(i) != B(i);
        return n / 256.0;
    }
    case TRSCmpMode::rscmpCovariance: {
        double ma = 0, mb = 0;
        for (int i = 0; i < 256; ++i) {
            ma += A(i);
            mb += B(i);
        }
        ma /= 256;
        mb /= 256;
        // Unlike the other two modes this is not 0 for equal histograms: it gives their variance
        // then, and it can be negative when the counts run against each other.
        double cov = 0;
        for (int i = 0; i < 256; ++i)
            cov += ((A(i) - ma) * (B(i) - mb) - cov) / (i + 1); // running mean
        return cov;
    }
    }
    return 0;
}

// Returns the share of the most frequent colour in percent, or -1 with Color untouched when the
// bitmap is empty or in a format that is not counted.
double DominantColor(TRSBitmap& Bitmap, TRGB& Color) {
    if (Bitmap.IsEmpty())
        return -1;
    const int32_t w = Bitmap.Width(), h = Bitmap.Height();
    const double n = static_cast<double>(w) * h;
    if (LayoutOf(Bitmap).Kind == TRSPixelKind::rspkBilevel) {
        int64_t black = 0;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const TRGB c = Bitmap.GetPixels(x, y);
                black += (c.r | c.g | c.b) == 0;
            }
        const int64_t white = static_cast<int64_t>(n) - black;
        // A tie goes to white. Any pixel that is not pure black has been counted as white.
        const bool isBlack = black > white;
        Color.r = Color.g = Color.b = isBlack ? 0 : 255;
        return static_cast<double>(isBlack ? black : white) / n * 100;
    }
    if (!InFormats(Bitmap, kCompared))
        return -1;
    std::unordered_map<uint32_t, uint32_t> index; // colour -> position in counts
    index.reserve(262144);
    std::vector<std::pair<uint32_t, int64_t>> counts;
    TRSRowJob job(0, h, w);
    job.Reads(&Bitmap).Serial(); // one map, rows in order (first appearance decides ties)
    job.ForEachMappedRow(Bitmap, [&](void* row, int32_t) {
        const auto* p = static_cast<const uint8_t*>(row);
        for (int32_t x = 0; x < w; ++x, p += 3) {
            const uint32_t key = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            // The map stores positions in counts rather than the counts themselves. A new colour
            // gets the current size, which is the slot that emplace_back fills right after, so the
            // two must stay together.
            auto [it, fresh] = index.try_emplace(key, static_cast<uint32_t>(counts.size()));
            if (fresh)
                counts.emplace_back(key, 0);
            ++counts[it->second].second;
        }
        return true;
    });
    size_t best = 0;
    // The strict comparison keeps the earlier entry on a tie, and counts is in order of first
    // appearance.
    for (size_t i = 1; i < counts.size(); ++i)
        if (counts[i].second > counts[best].second)
            best = i;
    if (counts.empty())
        return -1;
    Color.r = static_cast<uint8_t>(counts[best].first >> 16);
    Color.g = static_cast<uint8_t>(counts[best].first >> 8);
    Color.b = static_cast<uint8_t>(counts[best].first);
    return static_cast<double>(counts[best].second) / n * 100;
}

} // namespace rs

namespace rs {

const TRSPixelFormatSet& DensityProfileFormats() {
    // DensityProfiles reads these rows directly as either bits or three bytes per pixel, so a
    // format added here needs its own branch there.
    static const TRSPixelFormatSet s{rs24RGB, rs1g};
    return s;
}

// Sums the pixel levels of the clipped rectangle: Vert gets one entry per row and Horiz one per
// column. Set bits count 1 in a bilevel bitmap, and 24-bit pixels count their grey level.
bool DensityProfiles(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                     std::vector<int32_t>& Vert, std::vector<int32_t>& Horiz, int32_t NormVert,
                     int32_t NormHoriz) {
    // Cleared first, so a false result leaves both lists empty instead of holding values from an
    // earlier call.
    Vert.clear();
    Horiz.clear();
    if (Bitmap.IsEmpty() || !InFormats(Bitmap, DensityProfileFormats()) ||
        !ClipHalfOpenRect(Bitmap, x1, y1, x2, y2))
        return false;
    const bool bw = LayoutOf(Bitmap).Kind == TRSPixelKind::rspkBilevel;
    const auto* s = GetGlobalSettings();
    const int32_t cr = s->RedToGrayCoef(), cg = s->GreenToGrayCoef(), cb = s->BlueToGrayCoef();
    std::vector<int64_t> v(y2 - y1, 0), h(x2 - x1, 0);
    TRSRowJob job(y1, y2 - y1, x2 - x1);
    job.Reads(&Bitmap).Serial(); // the column sums are shared
    job.ForEachMappedRow(Bitmap, [&](void* row, int32_t y) {
        const auto* p = static_cast<const uint8_t*>(row);
        int64_t sum = 0;
        for (int32_t x = x1; x < x2; ++x) {
            int32_t d;
            // The leftmost pixel is the highest bit of its byte: x = 10 is in byte 1, shifted down
            // by 5.
            if (bw)
                d = (p[x >> 3] >> (7 - (x & 7))) & 1;
            else
                d = (p[x * 3 + 2] * cr + p[x * 3 + 1] * cg + p[x * 3] * cb) / 100;
            sum += d;
            h[x - x1] += d;
        }
        v[y - y1] = sum;
        return true;
    });
    // Scales so that the largest sum becomes Norm: sums of 50 and 200 with Norm 100 give 25 and
    // 100. When the largest sum is 0 the entries are copied, which avoids the division.
    auto scale = [](const std::vector<int64_t>& in, std::vector<int32_t>& out, int32_t Norm) {
        const int64_t mx = in.empty() ? 0 : *std::max_element(in.begin(), in.end());
        out.resize(in.size());
        for (size_t i = 0; i < in.size(); ++i)
            out[i] = static_cast<int32_t>(mx != 0 ? Trunc(static_cast<double>(in[i]) / mx * Norm)
                                                  : std::min<int64_t>(in[i], INT32_MAX));
    };
    scale(v, Vert, NormVert);
    scale(h, Horiz, NormHoriz);
    return true;
}

} // namespace rs
