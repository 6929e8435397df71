/*
 * Converts single colours between RGB and Lab, HSL, two integer HSV scales, 48-bit RGB and hex
 * text, and from studio-range YCbCr to RGB. The Lab path removes the sRGB curve, applies a matrix
 * to get XYZ and then a cube-root curve; the way back undoes these steps in reverse order. Both
 * HSV scales use the same integer formulas through HSVParts and SectorToRGB and differ only in
 * their full-scale value, 99 or 255. Truncation and rounding differ from routine to routine and
 * decide the exact bytes, so they are not interchangeable. The functions share no mutable state.
 */
#include "rscolorconv.h"

#include <cmath>

#include "rsmath.h"

namespace rs {

namespace {

// Lab and its inverse are computed in extended precision (long double: the 80-bit
// format on x86), so that the truncations land where the stored pixels expect them:
// with plain doubles, white computes to L* 99.99999999999999 and truncates to 254.
using ext = long double;

constexpr ext kLabEpsilon = 0.008856L;
constexpr ext kLabKappaOffset = 16.0L / 116.0L; // 0.13793103448275862

// A cube root with a straight line near zero, where the root would be too steep. The two pieces
// meet at about 0.2069 for t = 0.008856.
ext LabF(ext t) {
    return t > kLabEpsilon ? std::pow(t, 1.0L / 3.0L) : 7.787L * t + kLabKappaOffset;
}

ext SRGBToLinear(uint8_t v) {
    const ext c = v / 255.0L;
    return c > 0.04045L ? std::pow((c + 0.055L) / 1.055L, 2.4L) : c / 12.92L;
}

// Low byte of the value truncated toward zero. Values far outside the byte range
// (never reached from byte inputs) saturate before the low byte is taken.
uint8_t TruncLowByte(ext v) {
    if (!(v > -1.0e18L && v < 1.0e18L))
        v = v > 0 ? 1.0e18L : (v < 0 ? -1.0e18L : 0.0L);
    // Going through a signed integer lets negative values wrap instead of stopping at 0: -20.7
    // becomes -20, stored as 236, which the caller's cast to int8_t turns back into -20.
    return static_cast<uint8_t>(static_cast<uint64_t>(static_cast<int64_t>(v)) & 0xFFu);
}

// Nearest integer, halves to even, in extended precision (NaN gives 0), clamped to a byte.
uint8_t RoundClampByte(ext v) {
    if (!(v > 0.0L))
        return 0;
    if (v >= 255.0L)
        return 255;
    const ext f = std::floor(v);
    const ext diff = v - f;
    int32_t r = static_cast<int32_t>(f);
    // Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    if (diff > 0.5L || (diff == 0.5L && (r & 1) != 0))
        ++r;
    return static_cast<uint8_t>(r);
}

// Tests the cube against the threshold LabF applies to its input, so each value is undone by the
// branch that matches the one that made it.
ext LabFInverse(ext f) {
    const ext p = f * f * f;
    return p > kLabEpsilon ? p : (f - 0.13793103448L) / 7.787L;
}

uint8_t LinearToSRGBByte(ext c) {
    // Lab values outside the RGB range can give a negative c. It takes the linear branch, so pow
    // never sees a negative base, and RoundClampByte then makes it 0.
    c = c > 0.0031308L ? 1.055L * std::pow(c, 0.41666666667L) - 0.055L : 12.92L * c;
    return RoundClampByte(c * 255.0L);
}

uint8_t ByteOfUnit(double c) {
    const int64_t v = Round(c * 255.0);
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// h is a fraction of a turn, and one wrap is enough for a hue in 0..1 shifted by a third. The
// result climbs from m1 to m2 over the first sixth, stays at m2 up to one half, falls back by two
// thirds and rests at m1.
double HueToRGB(double m1, double m2, double h) {
    if (h < 0.0)
        h += 1.0;
    else if (h > 1.0)
        h -= 1.0;
    if (6.0 * h < 1.0)
        return m1 + (m2 - m1) * h * 6.0;
    if (2.0 * h < 1.0)
        return m2;
    if (3.0 * h < 2.0)
        return m1 + (m2 - m1) * (2.0 / 3.0 - h) * 6.0;
    return m1;
}

// Sector of a hue (0..5) and the three derived channel values, shared by both HSV scales.
struct HSVSector {
    int32_t sector;
    int64_t p, q, t;
};

// p is the lowest channel, q the falling one and t the rising one. Products come before the
// division, in 64 bits, and the subtracted part is truncated. For H 80, S 255, V 200 and scale
// 255: sector 1, f 20, p 0, q 200 - 66 = 134, t 200 - 133 = 67, which SectorToRGB emits as (134,
// 200, 0).
HSVSector HSVParts(int64_t H, int64_t S, int64_t V, int64_t scale) {
    const int64_t f = H % 60;
    const int64_t span = 60 * scale;
    return {static_cast<int32_t>(H / 60), V - V * S / scale, V - V * S * f / span,
            V - V * S * (60 - f) / span};
}

template <typename Out> void SectorToRGB(const HSVSector& s, int64_t V, Out out) {
    switch (s.sector) {
    case 0:
        out(V, s.t, s.p);
        break;
    case 1:
        out(s.q, V, s.p);
        break;
    case 2:
        out(s.p, V, s.t);
        break;
    case 3:
        out(s.p, s.q, V);
        break;
    case 4:
        out(s.t, s.p, V);
        break;
    default:
        out(V, s.p, s.q);
        break;
    }
}

} // namespace

void RGBToCIELab(TCIELab& lab, TRGB rgb) {
    const ext r = SRGBToLinear(rgb.r), g = SRGBToLinear(rgb.g), b = SRGBToLinear(rgb.b);
    // X and Z are divided by the white point so that white gives 1 for both. Y needs no division
    // because its three weights already add up to 1.
    const ext X = (0.412453L * r + 0.35758L * g + 0.180423L * b) / 0.95047L;
    const ext Y = 0.212671L * r + 0.71516L * g + 0.072169L * b;
    const ext Z = (0.019334L * r + 0.119193L * g + 0.950227L * b) / 1.08883L;
    ext L, fy;
    if (Y > kLabEpsilon) {
        fy = std::pow(Y, 1.0L / 3.0L);
        L = 116.0L * fy - 16.0L;
    } else {
        L = 903.3L * Y;
        fy = 7.787L * Y + kLabKappaOffset;
    }
    const ext fx = LabF(X), fz = LabF(Z);
    // L runs from 0 to 100 and is stretched by 2.55 to fill the byte; a and b are stored unscaled
    // as signed bytes.
    lab.l = TruncLowByte(L * 2.55L);
    lab.a = static_cast<int8_t>(TruncLowByte((fx - fy) * 500.0L));
    lab.b = static_cast<int8_t>(TruncLowByte((fy - fz) * 200.0L));
}

void CIELabToRGB(TRGB& rgb, TCIELab lab) {
    // The factor is 100/255 and undoes the 2.55 stretch of RGBToCIELab.
    const ext fy = (lab.l * 0.39215686275L + 16.0L) / 116.0L;
    const ext fx = fy + lab.a / 500.0L;
    const ext fz = fy - lab.b / 200.0L;
    const ext Y = LabFInverse(fy);
    const ext X = LabFInverse(fx) * 0.95047L;
    const ext Z = LabFInverse(fz) * 1.08883L;
    rgb.r = LinearToSRGBByte(3.2406L * X - 1.5372L * Y - 0.4986L * Z);
    rgb.g = LinearToSRGBByte(-0.9689L * X + 1.8758L * Y + 0.0415L * Z);
    rgb.b = LinearToSRGBByte(0.0557L * X - 0.204L * Y + 1.057L * Z);
}

void RGBToRGB48(TRGB48& rgb48, TRGB rgb) {
    // Multiplying by 257 repeats the byte in both halves, so 128 becomes 0x8080 and 255 reaches
    // exactly 65535.
    rgb48.r = static_cast<uint16_t>(rgb.r * 257);
    rgb48.g = static_cast<uint16_t>(rgb.g * 257);
    rgb48.b = static_cast<uint16_t>(rgb.b * 257);
}

void RGBToHSL(double& H, double& S, double& L, TRGB rgb) {
    const double R = rgb.r / 255.0, G = rgb.g / 255.0, B = rgb.b / 255.0;
    const double mn = std::fmin(R, std::fmin(G, B));
    const double mx = std::fmax(R, std::fmax(G, B));
    L = (mn + mx) / 2.0;
    // Greys leave here, which also keeps d and both saturation divisors below from being zero.
    if (mn == mx) {
        H = 0.0;
        S = 0.0;
        return;
    }
    const double d = mx - mn;
    // Divides the spread by the largest one possible at this lightness, so S reaches 1 for the
    // strongest colour at any L.
    S = L < 0.5 ? d / (mx + mn) : d / (2.0 - mx - mn);
    double h;
    if (R == mx)
        h = (G - B) / d;
    else if (G == mx)
        h = (B - R) / d + 2.0;
    else
        h = (R - G) / d + 4.0;
    H = h / 6.0;
    // Only the red case can go negative, when blue exceeds green; a whole turn brings it back into
    // range.
    if (H < 0.0)
        H += 1.0;
}

void HSLToRGB(TRGB& rgb, double H, double S, double L) {
    if (H < 0.0)
        H += 1.0;
    else if (H > 1.0)
        H -= 1.0;
    S = ClampDouble(S, 0.0, 1.0);
    L = ClampDouble(L, 0.0, 1.0);
    if (S == 0.0) {
        const uint8_t v = ByteOfUnit(L);
        rgb.r = rgb.g = rgb.b = v;
        return;
    }
    const double m2 = L <= 0.5 ? L * (S + 1.0) : S + L - S * L;
    // m2 is the highest channel and m1 the lowest; their mean is L, matching how RGBToHSL computes
    // it.
    const double m1 = 2.0 * L - m2;
    rgb.r = ByteOfUnit(HueToRGB(m1, m2, H + 1.0 / 3.0));
    rgb.g = ByteOfUnit(HueToRGB(m1, m2, H));
    rgb.b = ByteOfUnit(HueToRGB(m1, m2, H - 1.0 / 3.0));
}

void RGBToHSV(int32_t& H, int32_t& S, int32_t& V, TRGB rgb) {
    // Channels are reduced to 0..99 before anything else, so close colours can merge into the same
    // grey. (200, 100, 50) becomes (78, 39, 19), giving V 78, S 59 * 99 / 78 = 74 and H 20 * 60 /
    // 59 = 20.
    const auto scale = [](uint8_t c) { return static_cast<int32_t>(Round(c / 255.0 * 99.0)); };
    const int32_t r = scale(rgb.r), g = scale(rgb.g), b = scale(rgb.b);
    int32_t mn, mx;
    MinMax3(r, g, b, mn, mx);
    V = mx;
    S = mx > 0 ? (mx - mn) * 99 / mx : 0;
    // With mx at most 99, any spread of 1 or more gives S of at least 1. S is therefore 0 only for
    // greys, and d below cannot be zero.
    if (S == 0) {
        H = 0;
        return;
    }
    const int32_t d = mx - mn;
    if (r == mx)
        H = (g - b) * 60 / d;
    else if (g == mx)
        H = (b - r) * 60 / d + 120;
    else
        H = (r - g) * 60 / d + 240;
    if (H < 0)
        H += 360;
}

void HSVToRGB(TRGB& rgb, int32_t H, int32_t S, int32_t V) {
    // One turn is corrected by a plain addition or subtraction and the remainder step handles the
    // rest: -1 gives 359, and 1000 gives 640 and then 280.
    if (H < 0)
        H += 360;
    else if (H > 359)
        H -= 360;
    if (H < 0 || H > 359) // far outside: any multiple of a turn
        H = static_cast<int32_t>(((static_cast<int64_t>(H) % 360) + 360) % 360);
    S = ClampInteger(S, 0, 99);
    V = ClampInteger(V, 0, 99);
    const auto out = [&rgb](int64_t r, int64_t g, int64_t b) {
        const auto up = [](int64_t c) { return ClampByte(static_cast<int32_t>(Round(c / 99.0 * 255.0))); };
        rgb.r = up(r);
        rgb.g = up(g);
        rgb.b = up(b);
    };
    if (S == 0) {
        out(V, V, V);
        return;
    }
    SectorToRGB(HSVParts(H, S, V, 99), V, out);
}

void RGBToHSV255(uint8_t R, uint8_t G, uint8_t B, uint16_t& H, uint16_t& S, uint16_t& V) {
    int32_t mn;
    uint16_t mx;
    MinMax3Byte(R, G, B, mn, mx);
    V = mx;
    // The spread is scaled by 255 and divided by at most 255, so S is 0 only when all channels are
    // equal. The return below thus also guards the division by d.
    S = static_cast<uint16_t>(mx > 0 ? (mx - mn) * 255 / mx : 0);
    if (S == 0) {
        H = 0;
        return;
    }
    const int32_t d = mx - mn;
    int32_t h;
    if (R == mx)
        h = (G - B) * 60 / d;
    else if (G == mx)
        h = (B - R) * 60 / d + 120;
    else
        h = (R - G) * 60 / d + 240;
    if (h < 0)
        h += 360;
    H = static_cast<uint16_t>(h);
}

void HSV255ToRGB(uint16_t H, uint16_t S, uint16_t V, uint8_t& R, uint8_t& G, uint8_t& B) {
    const auto out = [&](int64_t r, int64_t g, int64_t b) {
        // Low bytes, as the byte outputs take them (only reached with S or V above 255).
        R = static_cast<uint8_t>(static_cast<uint64_t>(r) & 0xFFu);
        G = static_cast<uint8_t>(static_cast<uint64_t>(g) & 0xFFu);
        B = static_cast<uint8_t>(static_cast<uint64_t>(b) & 0xFFu);
    };
    if (S == 0) {
        out(V, V, V);
        return;
    }
    // The remainder keeps the sector within 0..5; S and V are used as given, without limiting.
    SectorToRGB(HSVParts(H % 360, S, V, 255), V, out);
}

void StudioYCbCrToRGB(int32_t Y, int32_t Cb, int32_t Cr, TRGB& rgb) {
    // Luma 16 maps to 0 and 235 to 1.164 * 219 = 254.9, which rounds to 255; values beyond that
    // range are clamped after rounding. Chroma is neutral at 128, which leaves a grey.
    const double d = 1.164 * (static_cast<double>(Y) - 16.0);
    const double cb = static_cast<double>(Cb) - 128.0, cr = static_cast<double>(Cr) - 128.0;
    const auto clamp = [](double v) {
        const int64_t i = Round(v);
        return static_cast<uint8_t>(i < 0 ? 0 : (i > 255 ? 255 : i));
    };
    rgb.b = clamp(d + 2.018 * cb);
    rgb.g = clamp(d - 0.813 * cr - 0.391 * cb);
    rgb.r = clamp(d + 1.596 * cr);
}

std::string ColorToHex(TColor Color) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const uint32_t v = static_cast<uint32_t>(Color);
    // Filling with '#' sets the leading sign, and the loop overwrites the other six places. The
    // lowest byte is written first, so 0x00FF8040 gives "#4080FF"; bits above 23 are ignored.
    std::string s(7, '#');
    for (int i = 0; i < 3; ++i) {
        const uint32_t byte = (v >> (8 * i)) & 0xFFu;
        s[1 + 2 * i] = kDigits[byte >> 4];
        s[2 + 2 * i] = kDigits[byte & 15u];
    }
    return s;
}

void MinMax3(int32_t a, int32_t b, int32_t c, int32_t& Min, int32_t& Max) {
    // Ordering a and b first leaves one comparison for each result; equal values may take either
    // branch with the same outcome.
    if (b < a) {
        Max = a > c ? a : c;
        Min = b < c ? b : c;
    } else {
        Max = b > c ? b : c;
        Min = a < c ? a : c;
    }
}

void MinMax3Byte(uint8_t a, uint8_t b, uint8_t c, int32_t& Min, uint16_t& Max) {
    int32_t mx;
    MinMax3(a, b, c, Min, mx);
    Max = static_cast<uint16_t>(mx);
}

} // namespace rs
