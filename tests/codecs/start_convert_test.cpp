// The bitmap step of the start chain installs the pixel-format conversion.
#include <gtest/gtest.h>

#include "rscodecs_register.h"
#include "rsstartup.h"
#include "rsxbitmaps.h"

namespace rs {
namespace start_convert_test {

TEST(StartChainConversion, BitmapStepInstallsTheFormatConversion) {
    SetPixelFormatConversion(nullptr);
    RegisterCodecsUnits();
    {
        TRSStaticUnitsScope started;
        ASSERT_TRUE(static_cast<bool>(GetPixelFormatConversion()));
        TRSBitmap b(3, 2, TRSPixelFormat::rs24RGB);
        b.SetPixels_rs24RGB(2, 1, TRGB{50, 100, 200});
        b.SetPixelFormat(TRSPixelFormat::rs8g);
        EXPECT_EQ(b.PixelFormat(), TRSPixelFormat::rs8g);
        EXPECT_EQ(b.GetPixels_rs8(2, 1), 117);
    }
    UnregisterStaticUnit(TRSStaticUnitStep::BitmapUnit);
}

} // namespace start_convert_test
} // namespace rs
