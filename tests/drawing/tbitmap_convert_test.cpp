// The conversion routine called directly (as copies and conversions of other units do) on an
// image held in a class-library bitmap: converted in place, same storage, same pixels.
#include <gtest/gtest.h>

#include "rsxbitmaps.h"
#include "rsxbitmaps_convert.h"

namespace rs {
namespace tbitmap_convert_test {

using enum TRSPixelFormat;

TEST(TBitmapStorageConvert, DirectConversionWorksInPlace) {
    InstallPixelFormatConversion();
    TRSBitmap b;
    b.SetLocation(TRSLocation::rsTBitmap);
    ASSERT_TRUE(b.Allocate(5, 3, rs24RGB));
    ASSERT_EQ(b.Location(), TRSLocation::rsTBitmap);
    b.Fill(static_cast<double>(clWhite));
    b.SetPixels_rs24RGB(2, 1, TRGB{0, 0, 0});

    EXPECT_TRUE(ConvertPixelFormat(b, rs8g));
    EXPECT_EQ(b.PixelFormat(), rs8g);
    EXPECT_EQ(b.Location(), TRSLocation::rsTBitmap);
    EXPECT_EQ(b.GetPixels_rs8(2, 1), 0);
    EXPECT_EQ(b.GetPixels_rs8(0, 0), 255);

    // rs16g is held as rs8g; that is success for the caller.
    EXPECT_TRUE(ConvertPixelFormat(b, rs16g));
    EXPECT_EQ(b.PixelFormat(), rs8g);

    // A format the class-library bitmap cannot hold is refused; the image stays as it was.
    EXPECT_THROW(ConvertPixelFormat(b, rs48RGB), ERSException);
    EXPECT_EQ(b.PixelFormat(), rs8g);
    EXPECT_EQ(b.GetPixels_rs8(2, 1), 0);
}

} // namespace tbitmap_convert_test
} // namespace rs
