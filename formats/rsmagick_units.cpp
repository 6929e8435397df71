/*
 * Enters the bridge's install, remove and finalise functions with the startup code, at most once
 * per program run.
 */
#include "rscodecs_register.h"
#include "rsmagick.h"
#include "rsstartup.h"

namespace rs {

void RegisterImageMagickUnits() {
    static bool done = false;
    if (done)
        return;
    done = true;
    RegisterFormatUnit(RegisterImageMagickBridge, UnregisterImageMagickBridge);
    RegisterStaticUnit(TRSStaticUnitStep::ImageMagickPlugIn, nullptr, FinalizeImageMagick);
}

} // namespace rs
