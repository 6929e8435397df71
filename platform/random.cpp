#include "random.h"

#include <chrono>

namespace rs {

uint32_t RandSeed = 0;

namespace {
inline uint32_t Step() {
    RandSeed = RandSeed * 134775813u + 1u;
    return RandSeed;
}
} // namespace

int32_t Random(int32_t range) {
    uint32_t s = Step();
    if (range <= 0)
        return 0;
    return static_cast<int32_t>((static_cast<uint64_t>(s) * static_cast<uint32_t>(range)) >> 32);
}

double RandomFloat() {
    return static_cast<double>(Step()) * (1.0 / 4294967296.0);
}

int32_t RandomRange(int32_t a, int32_t b) {
    int32_t lo = a < b ? a : b;
    int64_t span = static_cast<int64_t>(a < b ? b : a) - lo;
    uint32_t s = Step();
    if (span == 0)
        return lo;
    return static_cast<int32_t>(
        lo + static_cast<int64_t>((static_cast<uint64_t>(s) * static_cast<uint64_t>(span)) >> 32));
}

void Randomize() {
    auto t = std::chrono::system_clock::now().time_since_epoch();
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t).count();
    uint64_t u = static_cast<uint64_t>(ns);
    RandSeed = static_cast<uint32_t>(u ^ (u >> 32));
}

} // namespace rs
