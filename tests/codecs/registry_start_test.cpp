// The bitmap unit's step of the start chain fills the file-format registry and its stop
// empties it again.
#include <gtest/gtest.h>

#include "rscodecs_register.h"
#include "rsdrawhelpers.h"
#include "rsformats.h"
#include "rssettings.h"
#include "rsstartup.h"

namespace rs {
namespace registry_start_test {

// The entries of the built-in records that every registry lists.
// The records the registry lists: those always listed, and those of the imaging
// component while it is there.
int32_t AlwaysListed() {
    int32_t n = 0;
    for (const TRSFormatDescriptor* d : FormatRecords())
        n += d->Listing == TRSFormatListing::rsflAlways ||
                     (d->Listing == TRSFormatListing::rsflWithImagingComponent && IsWICAvailable())
                 ? 1
                 : 0;
    return n;
}

TEST(RSCodecsRegister, TheBitmapStepFillsTheFileFormatRegistry) {
    RegisterCodecsUnits();
    FreeGlobalSettings();
    EXPECT_FALSE(FileFormatsFilled());
    {
        TRSStaticUnitsScope started;
        ASSERT_TRUE(FileFormatsFilled());
        EXPECT_EQ(GetGlobalSettings()->FileFormatCount(), AlwaysListed());
        EXPECT_EQ(GetGlobalSettings()->GetFileFormat(0)->FileType, FormatRecords().front()->FileType);
        EXPECT_EQ(FileFormatInfoByExtension(".jpg")->FileType, ft::JPEG);
        EXPECT_EQ(FilterIndexForFileType("BMP (*.bmp)|*.bmp|JPEG (*.jpeg;*.jpg)|*.jpeg;*.jpg", 3, true), 2);
    }
    EXPECT_FALSE(FileFormatsFilled());
    EXPECT_EQ(FilterIndexForFileType("BMP (*.bmp)|*.bmp", 5, true), 0);
    EXPECT_EQ(GlobalSettingsIfCreated(), nullptr);
    UnregisterStaticUnit(TRSStaticUnitStep::BitmapUnit);
}

} // namespace registry_start_test
} // namespace rs
