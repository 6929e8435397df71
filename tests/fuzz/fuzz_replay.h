// The harnesses one replay program holds (tests/fuzz/CMakeLists.txt generates the table).
#pragma once

#include <cstddef>
#include <cstdint>

namespace rs {
namespace fuzz {

struct TReplayHarness {
    const char* Name;
    int (*TestOneInput)(const uint8_t* Data, size_t Size);
    // Null when the harness has no set-up of its own.
    int (*Initialize)(int* argc, char*** argv);
};

extern const TReplayHarness kReplayHarnesses[];
extern const size_t kReplayHarnessCount;

} // namespace fuzz
} // namespace rs
