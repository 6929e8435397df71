#pragma once
// Once per benchmark process: the GUI application, the codecs and the components' units,
// for the benchmarks of windows that load images.
#include "qtapp.h"
#include "rscodecs_register.h"
#include "rsstartup.h"

namespace rs::bench {

inline void StartGuiWithCodecs() {
    static const bool started = [] {
        EnsureGuiApplication();
        RegisterCodecsUnits();
        static TRSStaticUnitsScope scope;
        return true;
    }();
    (void)started;
}

} // namespace rs::bench
