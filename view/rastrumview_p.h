#pragma once
// Helpers shared by the view's own units.
#include <algorithm>
#include <cstdint>

#include "rsmath.h"

namespace rs {

// Client and bitmap positions are 32-bit: rounding and truncation to an int32_t, limited to
// its range.
inline int32_t RoundI(double V) {
    return static_cast<int32_t>(std::clamp<double>(Round(V), INT32_MIN, INT32_MAX));
}
inline int32_t TruncI(double V) {
    return static_cast<int32_t>(std::clamp<double>(Trunc(V), INT32_MIN, INT32_MAX));
}

// Puts a value back when the scope ends (construct with the variable and the value to put
// back).
template <class T> struct TRestore {
    T& Ref;
    T Old;
    ~TRestore() { Ref = Old; }
};

} // namespace rs
