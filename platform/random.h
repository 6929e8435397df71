#pragma once
// The class library's process-wide pseudo-random generator.
//
// A 32-bit linear congruential generator: RandSeed := RandSeed * 134775813 + 1 (mod 2^32).
// It is fast and reproducible from RandSeed, and nothing more: its output is easy to
// predict, so it must never be used for secrets, keys, tokens or unguessable names.
// RandSeed is one global without a lock; give each thread that needs its own sequence
// a generator object of its own instead of sharing it.
#include <cstdint>

namespace rs {

// The generator's state. Setting it restarts a reproducible sequence.
extern uint32_t RandSeed;

// One step of the generator, then an integer in [0, range): (RandSeed * range) >> 32
// on 64 bits. A range of 0 or less gives 0 (the seed still advances).
int32_t Random(int32_t range);

// The integer in [0, range) that Random gives when its step leaves the generator at State.
inline int32_t RandomBelow(uint32_t State, int32_t range) {
    if (range <= 0)
        return 0;
    return static_cast<int32_t>((static_cast<uint64_t>(State) * static_cast<uint32_t>(range)) >> 32);
}

// Count steps of the generator at once, the state after each stored in States: the same
// sequence (and the same RandSeed afterwards) as Count calls of Random, whose results are
// RandomBelow of the stored states. Eight steps are computed side by side, so a long
// stream costs a fraction of the calls. Count of 0 or less does nothing.
void RandomSteps(uint32_t* States, int32_t Count);

// One step of the generator, then a value in [0, 1): RandSeed / 2^32.
double RandomFloat();

// An integer in [min(a, b), max(a, b)), one step; equal bounds give that bound.
int32_t RandomRange(int32_t a, int32_t b);

// Seeds RandSeed from the clock.
void Randomize();

} // namespace rs
