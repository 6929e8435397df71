/*
 * Advances one global 32-bit state by a multiply and an add, with unsigned wrap-around as the
 * modulus, and scales that state to the asked range. Bulk generation jumps ahead with constants
 * worked out at compile time and stores its last state back, so it mixes freely with single steps.
 */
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
    return RandomBelow(Step(), range);
}

namespace {
constexpr uint32_t kMul = 134775813u;
constexpr int32_t kLanes = 8;

// Lane i (0-based) of a block holds the state i + 1 steps after the block's start s:
// Mul[i] * s + Add[i]; the next block's lanes are each lane stepped kLanes times.
struct TJumps {
    uint32_t Mul[kLanes], Add[kLanes];
    uint32_t BlockMul, BlockAdd;
    constexpr TJumps() : Mul(), Add(), BlockMul(1), BlockAdd(0) {
        uint32_t m = 1, a = 0;
        for (int32_t i = 0; i < kLanes; ++i) {
            m *= kMul;
            a = a * kMul + 1u;
            // After two rounds Mul[1] is kMul * kMul and Add[1] is kMul + 1: two steps in one.
            Mul[i] = m;
            Add[i] = a;
        }
        BlockMul = m;
        BlockAdd = a;
    }
};
constexpr TJumps kJumps;
} // namespace

void RandomSteps(uint32_t* States, int32_t Count) {
    int32_t i = 0;
    if (Count >= kLanes) {
        uint32_t lane[kLanes];
        for (int32_t k = 0; k < kLanes; ++k)
            lane[k] = kJumps.Mul[k] * RandSeed + kJumps.Add[k];
        for (;;) {
            for (int32_t k = 0; k < kLanes; ++k)
                States[i + k] = lane[k];
            i += kLanes;
            if (Count - i < kLanes)
                break;
            for (int32_t k = 0; k < kLanes; ++k)
                lane[k] = kJumps.BlockMul * lane[k] + kJumps.BlockAdd;
        }
        // Hands the sequence over to the loop below: Count 20 takes two blocks, then four single
        // steps from here.
        RandSeed = States[i - 1];
    }
    for (; i < Count; ++i)
        States[i] = Step();
}

double RandomFloat() {
    return static_cast<double>(Step()) * (1.0 / 4294967296.0);
}

int32_t RandomRange(int32_t a, int32_t b) {
    int32_t lo = a < b ? a : b;
    // 64 bits are needed: from INT32_MIN to INT32_MAX the span is 4294967295.
    int64_t span = static_cast<int64_t>(a < b ? b : a) - lo;
    // Stepping before the test makes equal bounds cost one step too.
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
