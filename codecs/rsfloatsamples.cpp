/*
 * Widens half floats by rebuilding their bits, and turns linear samples into gamma-corrected
 * bytes.
 */
#include "rsfloatsamples_p.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "rsmath.h"

namespace rs {

float HalfToFloat(uint16_t h) {
    const uint32_t sign = uint32_t{h & 0x8000u} << 16;
    const int32_t exp = (h >> 10) & 0x1F;
    const uint32_t man = h & 0x3FFu;
    float f;
    if (exp == 0) {
        f = std::ldexp(static_cast<float>(man), -24);
        return sign ? -f : f;
    }
    // The exponent bias moves from 15 to 127: 0x3C00 has exponent 15, which becomes 127 and gives
    // 1.0.
    uint32_t bits;
    if (exp == 31)
        bits = sign | 0x7F800000u | (man << 13);
    else
        bits = sign | (static_cast<uint32_t>(exp - 15 + 127) << 23) | (man << 13);
    std::memcpy(&f, &bits, 4);
    return f;
}

double FloatRGBGamma(double V) {
    // The argument order matters: with 0.0 first, std::max turns NaN into 0.
    return std::pow(std::max(0.0, V), 0.4547069271758437);
}

uint8_t FloatRGBSampleTo8(double V) {
    return static_cast<uint8_t>(std::clamp<int64_t>(Round(FloatRGBGamma(V) * 255.0), 0, 255));
}

} // namespace rs
