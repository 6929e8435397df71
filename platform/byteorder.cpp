/*
 * Converts between double and the 10-byte extended format by taking the sign, exponent and
 * mantissa apart and scaling with ldexp and frexp, so the result doesn't depend on the host's own
 * long double.
 */
#include "byteorder.h"

#include <cmath>
#include <limits>

namespace rs {

double GetExtendedLE(const void* p) {
    const auto* b = static_cast<const uint8_t*>(p);
    uint64_t mant = GetUInt64LE(b);
    uint16_t se = GetWordLE(b + 8);
    bool neg = (se & 0x8000) != 0;
    int exp = se & 0x7FFF;
    double v;
    if (exp == 0x7FFF) {
        // Infinity when the fraction (below the integer bit) is zero, else NaN.
        v = (mant << 1) == 0 ? std::numeric_limits<double>::infinity()
                             : std::numeric_limits<double>::quiet_NaN();
    } else if (exp == 0 && mant == 0) {
        // Zero gets its own branch; the sign is applied at the end, so a stored negative zero
        // comes back as -0.0.
        v = 0.0;
    } else {
        // value = mant * 2^(exp - 16383 - 63); denormals use exponent 1 - 16383.
        int e = (exp == 0 ? 1 : exp) - 16383 - 63;
        // For 1.0 the mantissa is 2^63 and exp is 16383, so e is -63 and the product is 1.
        v = std::ldexp(static_cast<double>(mant), e);
    }
    return neg ? -v : v;
}

void PutExtendedLE(void* p, double v) {
    auto* b = static_cast<uint8_t*>(p);
    uint16_t sign = std::signbit(v) ? 0x8000 : 0;
    uint64_t mant = 0;
    uint16_t exp = 0;
    if (std::isnan(v)) {
        exp = 0x7FFF;
        mant = 0xC000000000000000ULL;
    } else if (std::isinf(v)) {
        exp = 0x7FFF;
        mant = 0x8000000000000000ULL;
    } else if (v != 0.0) {
        int e = 0;
        double m = std::frexp(std::fabs(v), &e); // m in [0.5, 1)
        // Scaling m by 2^64 lands in [2^63, 2^64), which fits 64 bits and sets the integer bit.
        // For 1.0, m is 0.5 and e is 1, giving mantissa 2^63 and exponent 16383.
        mant = static_cast<uint64_t>(std::ldexp(m, 64));
        exp = static_cast<uint16_t>(e - 1 + 16383);
    }
    PutUInt64LE(b, mant);
    PutWordLE(b + 8, static_cast<uint16_t>(sign | exp));
}

} // namespace rs
