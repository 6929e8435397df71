#pragma once
// The start of the harnesses that read through the formats library: the codec and format
// units registered and started once for the process (and stopped at its end).
#include "rscodecs_register.h"
#include "rsformats_register.h"
#include "rsstartup.h"

namespace rs::fuzz {

inline void StartFormatsOnce() {
    static const bool started = [] {
        RegisterCodecsUnits();
        RegisterFormatsUnits();
        static TRSStaticUnitsScope units;
        return true;
    }();
    (void)started;
}

} // namespace rs::fuzz
