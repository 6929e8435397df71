#pragma once
// What the harnesses share: a broken promise stops the run where it was found (the
// sanitizer's report then shows the stack), and the components started once for a harness
// that needs them.
#include <cstdio>
#include <cstdlib>

#include "rscodecs_register.h"
#include "rsstartup.h"

namespace rs::fuzz {

[[noreturn]] inline void Fail() {
    std::abort();
}

[[noreturn]] inline void Fail(const char* Why) {
    std::fprintf(stderr, "fuzz harness: %s\n", Why);
    std::abort();
}

// The codecs registered and the start chain run (a static of the harness's entry).
struct TStarted {
    TStarted() {
        RegisterCodecsUnits();
        StartStaticUnits();
    }
};

} // namespace rs::fuzz
