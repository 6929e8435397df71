#pragma once
// Object coordinates may lie anywhere in the integers: sums and differences of them are worked
// in 64 bits and saturated back.
#include <cstdint>

namespace rs {

inline int32_t SaturateToInt32(int64_t x) {
    return static_cast<int32_t>(x > INT32_MAX ? INT32_MAX : x < INT32_MIN ? INT32_MIN : x);
}

} // namespace rs
