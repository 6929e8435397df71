// The bitmap unit's start installs the row colour converter into the settings; its stop
// removes it and frees the shared CMYK profiles.
#include <gtest/gtest.h>

#include "rscodecs_register.h"
#include "rsconvertcolor.h"
#include "rssettings.h"
#include "rsxicc.h"

namespace rs {
namespace convertcolor_hook_test {

TEST(ConvertColorHook, InstalledByTheBitmapUnitStart) {
    FreeGlobalSettings();
    EXPECT_FALSE(static_cast<bool>(GetGlobalSettings()->ConvertColorFunction()));
    BitmapUnitStart();
    const auto& hook = GetGlobalSettings()->ConvertColorFunction();
    ASSERT_TRUE(static_cast<bool>(hook));
    // Codecs call it for a decoded row: BGR (10, 20, 30) to 8-bit grey with the default
    // weights gives (21 x 30 + 71 x 20 + 8 x 10) div 100 = 21.
    const uint8_t bgr[3] = {10, 20, 30};
    uint8_t grey = 0;
    hook(bgr, TRSCMSColorSpace::rscmsBGR, &grey, TRSCMSColorSpace::rscmsGray8, 1, nullptr);
    EXPECT_EQ(grey, 21);

    ASSERT_TRUE(InitCMYKTransforms());
    EXPECT_NE(SharedCMYKProfile(), nullptr);
    BitmapUnitStop();
    EXPECT_FALSE(static_cast<bool>(GetGlobalSettings()->ConvertColorFunction()));
    EXPECT_EQ(SharedCMYKProfile(), nullptr);
    FreeGlobalSettings();
}

} // namespace convertcolor_hook_test
} // namespace rs
