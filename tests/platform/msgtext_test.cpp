// Message texts declared once: the compile-time check of placeholders against argument
// types, and the finished texts of the class-library layer's formatted messages.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "rtlconsts.h"

namespace rs {
namespace msgtext_test {

using msgtext_detail::FormatMatches;
using K = msgtext_detail::TArgClass;

// The check that makes a wrong catalogue entry fail to compile.
static_assert(FormatMatches<0>("Stream read error", {}));
static_assert(!FormatMatches<0>("50% done", {}), "a text without arguments has no placeholder");
static_assert(!FormatMatches<0>("100%% done", {}), "nor an escaped percent sign");
static_assert(FormatMatches<1>("List index out of bounds (%d)", {K::Signed}));
// The same %d takes signed and unsigned arguments; a string is refused below.
static_assert(FormatMatches<1>("%d items", {K::Unsigned}));
static_assert(!FormatMatches<1>("List index out of bounds (%d)", {K::String}));
static_assert(!FormatMatches<1>("Key \"%s\" not found", {K::Signed}));
static_assert(!FormatMatches<2>("only %d", {K::Signed, K::Signed}), "an argument without placeholder");
static_assert(!FormatMatches<1>("%d and %d", {K::Signed}), "a placeholder without argument");
static_assert(FormatMatches<2>("Tag %.4x,%.4X", {K::Unsigned, K::Unsigned}));
// With an argument present, %% is accepted and takes none itself, unlike in a text without
// arguments above. Flag, width and precision before the letter do not disturb the match.
static_assert(FormatMatches<1>("%-8.3f%%", {K::Float}));
static_assert(!FormatMatches<1>("%*d", {K::Signed}), "a width taken from the arguments");
static_assert(!FormatMatches<1>("%0:d", {K::Signed}), "an argument index");
static_assert(!FormatMatches<1>("%", {K::Signed}), "a placeholder without type letter");
static_assert(!FormatMatches<1>("%s", {K::Invalid}), "a type Format cannot show");
// bool is refused although C++ counts it among the unsigned integer types, so it needs its own
// treatment ahead of any general test for those.
static_assert(msgtext_detail::ArgClassOf<bool>() == K::Invalid);
static_assert(msgtext_detail::ArgClassOf<std::string>() == K::Invalid, "text arguments are string views");
static_assert(msgtext_detail::ArgClassOf<uint16_t>() == K::Unsigned);

TEST(MsgText, FinishedTextsAreByteExact) {
    struct Case {
        std::string Got;
        const char* Want;
    };
    // The large numbers guard the width and sign of the arguments: 4294967296 is 2 to the 32nd and
    // would show as 0 if cut to 32 bits, and 4294967295 would show as -1 if taken as a signed
    // 32-bit value.
    const Case cases[] = {
        {SReadError(), "Stream read error"},
        {SListIndexError(-1), "List index out of bounds (-1)"},
        {SListIndexError(INT64_C(4294967296)), "List index out of bounds (4294967296)"},
        {SListCapacityError(0), "List capacity out of bounds (0)"},
        {SUnsupportedCodePage(4294967295u), "Unsupported code page 4294967295"},
        {SBitmapOutOfMemory(-3, 70000), "Not enough memory for a bitmap of -3 x 70000 pixels"},
        {SFCreateErrorEx("/tmp/a b", "Permission denied"),
         "Cannot create file \"/tmp/a b\". Permission denied"},
        {SIniWriteError("x.ini", "No space left on device"),
         "Unable to write to x.ini. No space left on device"},
        {SScriptedDialogMismatch("open"), "Scripted dialogs: the next answer is not for a open dialog"},
        {SResNotFound("#101"), "Resource #101 not found"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.Got, c.Want);
}

TEST(MsgText, ArgumentsAreNotFormats) {
    // A value that looks like a placeholder is shown as it is, never interpreted.
    EXPECT_EQ(SInvalidInteger("50%d"), "'50%d' is not a valid integer value");
    EXPECT_EQ(SInvalidFormat("%s%s"), "Format '%s%s' invalid or incompatible with argument");
    // An empty argument leaves the blanks on both sides of its place, hence the two spaces.
    EXPECT_EQ(SDuplicateName(""), "A component named  already exists");
}

TEST(MsgText, TheDeclaredTextIsAvailable) {
    // Text gives the declared text with its placeholder still in it; only a call with arguments
    // fills it in.
    EXPECT_STREQ(SListIndexError.Text(), "List index out of bounds (%d)");
    EXPECT_EQ(SOutOfMemory.View(), "Out of memory");
    EXPECT_EQ(SOutOfMemory(), std::string(SOutOfMemory.Text()));
}

TEST(MsgText, ThrowSitesRaiseTheCatalogueText) {
    try {
        (void)StrToInt("12x");
        // Without this the test would pass silently when nothing is thrown, since the checks stand
        // in the handler.
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        // Compared with the catalogue entry itself, so the conversion must raise exactly that text
        // with its input filled in.
        EXPECT_EQ(e.Message(), SInvalidInteger("12x"));
    }
    try {
        (void)Format("%d", {});
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        // The message quotes the format, and its %d has to survive unchanged.
        EXPECT_EQ(e.Message(), "No argument for format '%d'");
    }
    EXPECT_STREQ(EInvalidCast().what(), "Invalid class typecast");
}

} // namespace msgtext_test
} // namespace rs
