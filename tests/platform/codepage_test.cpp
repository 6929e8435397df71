/*
 * Checks conversions between UTF-8 and UTF-16, Windows-1252, Latin-1 and ASCII, first through the
 * direct functions and then through the dispatch by code page number. Most tests run a table in
 * both directions, so an entry proves the decoder and the encoder together. Bad input does not
 * throw: it becomes U+FFFD on the way to Unicode and a question mark on the way to a single-byte
 * page. Only an unsupported code page number raises EConvertError.
 */
#include "codepage.h"

#include <gtest/gtest.h>

#include <string>

#include "sysutils.h"

namespace rs {
namespace codepage_test {

const std::string kFFFD = "\xEF\xBF\xBD";

TEST(CodePageUtf8, InvalidSequencesBecomeReplacementCharacters) {
    struct Case {
        const char* what;
        std::string in;
        std::string out;
    };
    // The number of replacements follows from how far a sequence could still have been valid. E2
    // 82 is a proper start of a character, so the cut-off pair yields one U+FFFD. In E0 80 AF the
    // 80 may not follow E0, so each of the three bytes yields its own.
    const Case cases[] = {
        {"ascii", "abc", "abc"},
        {"valid 2/3/4-byte", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"genuine U+FFFD stays", kFFFD, kFFFD},
        {"stray continuation",
         "a\x80"
         "b",
         "a" + kFFFD + "b"},
        {"invalid lead bytes C0 C1 F5 FF", "\xC0\xC1\xF5\xFF", kFFFD + kFFFD + kFFFD + kFFFD},
        {"overlong 2-byte slash", "\xC0\xAF", kFFFD + kFFFD},
        {"overlong 3-byte", "\xE0\x80\xAF", kFFFD + kFFFD + kFFFD},
        {"surrogate D800 encoded", "\xED\xA0\x80", kFFFD + kFFFD + kFFFD},
        {"above U+10FFFF", "\xF4\x90\x80\x80", kFFFD + kFFFD + kFFFD + kFFFD},
        {"truncated 3-byte at end", "x\xE2\x82", "x" + kFFFD},
        {"truncated 4-byte then ascii",
         "\xF0\x9F\x98"
         "A",
         kFFFD + "A"},
        {"lead followed by lead", "\xC3\xC3\xA9", kFFFD + "\xC3\xA9"},
        {"embedded NUL kept", std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SanitizeUTF8(c.in), c.out) << c.what;
        // Text is valid exactly when sanitizing leaves it unchanged. A U+FFFD that was already in
        // the input therefore counts as valid.
        EXPECT_EQ(IsValidUTF8(c.in), c.in == c.out) << c.what;
        EXPECT_TRUE(IsValidUTF8(SanitizeUTF8(c.in))) << c.what;
    }
}

TEST(CodePageUtf16, SurrogatePairsAndUnpairedSurrogates) {
    // U+1F600 is D83D DE00.
    EXPECT_EQ(UTF8ToUTF16("\xF0\x9F\x98\x80"), std::u16string(u"\xD83D\xDE00"));
    EXPECT_EQ(UTF16ToUTF8(u"\xD83D\xDE00"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(UTF8ToUTF16("A\xC3\xA9\xE2\x82\xAC"), u"A\u00E9\u20AC");
    // Unpaired high, unpaired low, reversed pair.
    std::u16string bad = {0xD83D, u'x', 0xDE00, 0xDE00, 0xD83D};
    // Each unpaired unit gives one U+FFFD. The final D83D comes after DE00 and has nothing behind
    // it, so the two never form a pair.
    EXPECT_EQ(UTF16ToUTF8(bad), kFFFD + "x" + kFFFD + kFFFD + kFFFD);
    // Invalid UTF-8 goes to U+FFFD in UTF-16 too.
    EXPECT_EQ(UTF8ToUTF16("a\xFF"), u"a\uFFFD");

    struct Case {
        std::string utf8;
        std::string le;
    };
    // Strings that contain zero bytes are built with an explicit length, since a plain literal
    // would end at the first zero.
    const Case cases[] = {
        {"", ""},
        {"A", std::string("A\0", 2)},
        {"\xE2\x82\xAC", "\xAC\x20"},
        {"\xF0\x9F\x98\x80", std::string("\x3D\xD8\x00\xDE", 4)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UTF8ToUTF16LEBytes(c.utf8), c.le);
        EXPECT_EQ(UTF16LEBytesToUTF8(c.le), c.utf8);
        std::string be = c.le;
        // Swapping each pair turns the little-endian bytes into the big-endian ones, for example
        // AC 20 into 20 AC. Writing the bound as i + 1 keeps the empty string out of the loop,
        // where size() - 1 would wrap around.
        for (size_t i = 0; i + 1 < be.size(); i += 2)
            std::swap(be[i], be[i + 1]);
        EXPECT_EQ(UTF8ToUTF16BEBytes(c.utf8), be);
        EXPECT_EQ(UTF16BEBytesToUTF8(be), c.utf8);
    }
    EXPECT_EQ(UTF16LEBytesToUTF8(std::string("A\0B", 3)), "A" + kFFFD) << "odd trailing byte";
    EXPECT_EQ(UTF16LEBytesToUTF8(std::string("\x3D\xD8", 2)), kFFFD) << "high surrogate at the end";
}

TEST(CodePageWin1252, EveryHighByteMapsAndRoundTrips) {
    struct Case {
        uint8_t byte;
        char32_t cp;
    };
    // The bytes 81, 8D, 8F, 90 and 9D map to the control characters of the same value. This gives
    // every byte a code point, which the round trip over all 256 values below depends on.
    const Case cases[] = {
        {0x80, 0x20AC}, {0x81, 0x0081}, {0x82, 0x201A}, {0x83, 0x0192}, {0x84, 0x201E}, {0x85, 0x2026},
        {0x86, 0x2020}, {0x87, 0x2021}, {0x88, 0x02C6}, {0x89, 0x2030}, {0x8A, 0x0160}, {0x8B, 0x2039},
        {0x8C, 0x0152}, {0x8D, 0x008D}, {0x8E, 0x017D}, {0x8F, 0x008F}, {0x90, 0x0090}, {0x91, 0x2018},
        {0x92, 0x2019}, {0x93, 0x201C}, {0x94, 0x201D}, {0x95, 0x2022}, {0x96, 0x2013}, {0x97, 0x2014},
        {0x98, 0x02DC}, {0x99, 0x2122}, {0x9A, 0x0161}, {0x9B, 0x203A}, {0x9C, 0x0153}, {0x9D, 0x009D},
        {0x9E, 0x017E}, {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xE9, 0x00E9}, {0xFF, 0x00FF}, {0x41, 0x41},
    };
    for (const auto& c : cases) {
        std::string utf8;
        AppendUTF8(utf8, c.cp);
        std::string byte(1, static_cast<char>(c.byte));
        EXPECT_EQ(Win1252ToUTF8(byte), utf8) << std::hex << int(c.byte);
        EXPECT_EQ(UTF8ToWin1252(utf8), byte) << std::hex << int(c.byte);
    }
    std::string all;
    // The counter is an int because a uint8_t could never reach 256 and the loop would not end.
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    EXPECT_EQ(UTF8ToWin1252(Win1252ToUTF8(all)), all);
    // Unmappable characters and bad UTF-8 become '?'.
    EXPECT_EQ(UTF8ToWin1252("\xE2\x82\xAC \xF0\x9F\x98\x80 \xCE\xA9 \xFF"), "\x80 ? ? ?");
}

TEST(CodePageLatin1, DirectMapping) {
    // Byte 80 becomes U+0080 here, written C2 80, whereas Windows-1252 reads the same byte as the
    // euro sign.
    EXPECT_EQ(Latin1ToUTF8("\x80\xE9\xFF"), "\xC2\x80\xC3\xA9\xC3\xBF");
    EXPECT_EQ(UTF8ToLatin1("\xC2\x80\xC3\xA9\xE2\x82\xAC"), "\x80\xE9?") << "the euro sign is not in Latin-1";
}

TEST(CodePageDispatch, NamedCodePages) {
    const std::string euro = "\xE2\x82\xAC";
    struct Case {
        uint32_t cp;
        std::string bytes;
        std::string utf8;
    };
    // CP_ACP must behave as Windows-1252 on this platform layer, so byte 80 is the euro sign for
    // both.
    const Case cases[] = {
        {CP_WINDOWS1252, "\x80", euro}, {CP_ACP, "\x80", euro},         {CP_LATIN1, "\xE9", "\xC3\xA9"},
        {CP_UTF8, euro, euro},          {CP_UTF16LE, "\xAC\x20", euro}, {CP_UTF16BE, "\x20\xAC", euro},
        {CP_USASCII, "Az", "Az"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CodePageToUTF8(c.bytes, c.cp), c.utf8) << c.cp;
        EXPECT_EQ(UTF8ToCodePage(c.utf8, c.cp), c.bytes) << c.cp;
    }
    EXPECT_EQ(CodePageToUTF8("a\xFF", CP_UTF8), "a" + kFFFD);
    EXPECT_EQ(CodePageToUTF8("\xC3", CP_USASCII), kFFFD);
    EXPECT_EQ(UTF8ToCodePage("\xC3\xA9", CP_USASCII), "?");
    // Caught by hand so that the message, with the number in it, can be compared. FAIL covers the
    // case where nothing is thrown.
    try {
        CodePageToUTF8("x", 932);
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "Unsupported code page 932");
    }
    EXPECT_THROW(UTF8ToCodePage("x", 437), EConvertError);
}

} // namespace codepage_test
} // namespace rs
