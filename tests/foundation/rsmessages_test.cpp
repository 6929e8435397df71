// The components' message catalogue: formatted texts read exactly as the throw sites
// wrote them before they were declared once.
#include "rsmessages.h"

#include <gtest/gtest.h>

#include <string>

#include "rslists.h"

namespace rs {
namespace rsmessages_test {

// Compares whole texts, so a changed blank or full stop fails too. Tag numbers appear as four
// upper-case hex digits, padded with zeros (0xABC reads 0ABC), and a quote inside a key is not
// escaped.
TEST(RSMessages, FormattedTextsAreByteExact) {
    struct Case {
        std::string Got;
        const char* Want;
    };
    const Case cases[] = {
        {SDicomTagCannotBe(0x7FE0, 0x0010, "a sequence"), "Tag 7FE0,0010 cannot be a sequence"},
        {SDicomTagTooLong(0x0008, 0xABC), "Tag 0008,0ABC value too long"},
        {SHashStreamNotBuffered("Seek"),
         "Seek error. Hash stream not Buffered, please create Buffered stream."},
        {SBrushCreateError(2), "Cannot create TRSBrush (2). Ensure GDI+ is installed on system."},
        {SFormatNotInTBitmap("rs32f"), "rs32f pixel format not allowed when RSBitmap.Location=rsTBitmap"},
        {SNoTBitmapCopy("RGB48"), "RGB48 to TBitmap not supported"},
        {SInvalidSize(-7), "Invalid size (-7)"},
        {SKeyNotFound("a\"b"), "Key \"a\"b\" not found"},
        {SLanguageLibraryMissing("librslang.so"),
         "A library file (librslang.so) required for language support was not found"},
        {SPlugInFolderNotAbsolute("plugins/"), "The plug-in folder must be an absolute path: plugins/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.Got, c.Want);
}

// Ties the catalogue to code that uses it: both constructors must raise the catalogue's wording
// with the rejected number in brackets.
TEST(RSMessages, ThrowSitesRaiseTheCatalogueText) {
    try {
        // The object itself is not used, as the constructor is expected to throw. If it does not,
        // FAIL() ends the test at once and the map half below is not run.
        TRSRecordList list(0);
        FAIL() << "no exception";
    } catch (const ERSException& e) {
        EXPECT_EQ(e.Message(), "Invalid record size (0)");
    }
    try {
        TRSIntegerMap map(1);
        FAIL() << "no exception";
    } catch (const ERSException& e) {
        EXPECT_EQ(e.Message(), "Invalid bucket count (1)");
    }
}

} // namespace rsmessages_test
} // namespace rs
