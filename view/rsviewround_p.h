#pragma once
// Client and bitmap positions of the view are 32-bit: rounding and truncation to them.
#include <cstdint>

#include "rsmath.h"

namespace rs {

inline int32_t TruncI(double x) {
    return static_cast<int32_t>(Trunc(x));
}
inline int32_t RoundI(double x) {
    return static_cast<int32_t>(Round(x));
}

} // namespace rs
