#include "rscodecs_register.h"

#include <gtest/gtest.h>

#include "rssettings.h"
#include "rsstartup.h"

namespace rs {
namespace rscodecs_register_test {

bool CodersInstalled(const TRSRastrumGlobalSettings& s) {
    return s.DefGIF_LZWCOMPFUNC() && s.DefGIF_LZWDECOMPFUNC() && s.DefTIFF_LZWCOMPFUNC() &&
           s.DefTIFF_LZWDECOMPFUNC();
}

TEST(RSCodecsRegister, TheBitmapStepInstallsTheLZWCoders) {
    RegisterCodecsUnits();
    RegisterCodecsUnits(); // twice is harmless
    FreeGlobalSettings();
    EXPECT_FALSE(CodersInstalled(*GetGlobalSettings()));
    {
        TRSStaticUnitsScope started;
        EXPECT_TRUE(CodersInstalled(*GetGlobalSettings()));
    }
    // Stopped: the settings are gone, and a new object has no coders until the next start.
    EXPECT_EQ(GlobalSettingsIfCreated(), nullptr);
    EXPECT_FALSE(CodersInstalled(*GetGlobalSettings()));
    BitmapUnitStop(); // without settings it creates none
    FreeGlobalSettings();
    BitmapUnitStop();
    EXPECT_EQ(GlobalSettingsIfCreated(), nullptr);
    UnregisterStaticUnit(TRSStaticUnitStep::BitmapUnit);
}

} // namespace rscodecs_register_test
} // namespace rs
