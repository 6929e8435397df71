#pragma once
// Numeric rules the whole code base shares: rounding, truncation and MulDiv.
#include <cmath>
#include <cstdint>

namespace rs {

// Round to the nearest integer, halves to even (0.5 -> 0, 1.5 -> 2, -2.5 -> -2).
// Independent of the floating-point rounding mode. NaN gives 0; values beyond the
// Int64 range saturate.
inline int64_t Round(double x) {
    if (std::isnan(x))
        return 0;
    if (x >= 9.2233720368547758e18)
        return INT64_MAX;
    if (x <= -9.2233720368547758e18)
        return INT64_MIN;
    // The conversion cuts toward zero whatever the mode; the fraction left is exact. No
    // branch on the fraction: in pixel loops it is as good as random.
    const int64_t t = static_cast<int64_t>(x);
    const double f = x - static_cast<double>(t);
    const int64_t odd = t & 1;
    return t + (static_cast<int64_t>(f > 0.5) | (static_cast<int64_t>(f == 0.5) & odd)) -
           (static_cast<int64_t>(f < -0.5) | (static_cast<int64_t>(f == -0.5) & odd));
}

// Round to a byte: Round limited to 0..255, NaN gives 0.
inline uint8_t RoundToByte(double x) {
    if (!(x > 0.0))
        return 0;
    if (x >= 255.0)
        return 255;
    const int32_t t = static_cast<int32_t>(x);
    const double f = x - t;
    return static_cast<uint8_t>(t +
                                (static_cast<int32_t>(f > 0.5) | (static_cast<int32_t>(f == 0.5) & t & 1)));
}

// Truncate toward zero (saturating outside the Int64 range, NaN gives 0).
inline int64_t Trunc(double x) {
    if (std::isnan(x))
        return 0;
    if (x >= 9.2233720368547758e18)
        return INT64_MAX;
    if (x <= -9.2233720368547758e18)
        return INT64_MIN;
    return static_cast<int64_t>(x);
}

// Round and Trunc into the Integer range: values beyond it give INT32_MAX or INT32_MIN, NaN
// gives 0. Pixel positions, sizes and stored 32-bit fields take these.
inline int32_t RoundToInt32(double x) {
    const int64_t r = Round(x);
    return static_cast<int32_t>(r > INT32_MAX ? INT32_MAX : r < INT32_MIN ? INT32_MIN : r);
}
inline int32_t TruncToInt32(double x) {
    const int64_t t = Trunc(x);
    return static_cast<int32_t>(t > INT32_MAX ? INT32_MAX : t < INT32_MIN ? INT32_MIN : t);
}

// The low 32 bits of Trunc (x), as a 32-bit Integer receives a larger value (the fill value
// of a bitmap wraps this way; its tests pin it).
inline int32_t TruncLow32(double x) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(Trunc(x))));
}

// Round with halves away from zero (0.5 -> 1, -2.5 -> -3), the rule of the window system's
// and the metafile players' own coordinates; everything else rounds with Round. Into the
// Integer range like RoundToInt32 (NaN gives 0).
inline int32_t RoundHalfAwayToInt32(double x) {
    if (std::isnan(x))
        return 0;
    if (x >= 2147483647.0)
        return INT32_MAX;
    if (x <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(std::lround(x));
}

// a * b / c with a 64-bit product, the quotient rounded half away from zero.
// Gives -1 for a zero divisor or a result outside the 32-bit range, as the OS routine does.
inline int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
    if (c == 0)
        return -1;
    int64_t p = static_cast<int64_t>(a) * b;
    int64_t q = p / c;
    int64_t r = p % c;
    if (r != 0) {
        uint64_t ar = r < 0 ? static_cast<uint64_t>(-r) : static_cast<uint64_t>(r);
        uint64_t ac = c < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(c)) : static_cast<uint64_t>(c);
        if (2 * ar >= ac)
            q += ((p < 0) != (c < 0)) ? -1 : 1;
    }
    if (q > INT32_MAX || q < INT32_MIN)
        return -1;
    return static_cast<int32_t>(q);
}

// Floor division and modulo for the few places that need them (Pascal div/mod are C++ / and %).
inline int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

} // namespace rs
