/*
 * Checks the text, number, path and filter routines of rsutils_text.h with GoogleTest, mainly by
 * running tables of inputs against expected results. Loops add a trace or a case index, so a
 * failure names its row. Two pieces of state outlive a single call: the decimal separator and the
 * global file-exists setting. Tests that change either put it back, because the other expectations
 * assume "." as the separator. Output variables are often preset to odd values, so a routine that
 * writes nothing is caught.
 */
#include "rsutils_text.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "rssettings.h"
#include "rsutils_sys.h"

namespace rs {
namespace rsutils_text_test {

// Sets the process's decimal separator for one test and puts "." back.
class SeparatorScope {
  public:
    explicit SeparatorScope(char C) { SetDecimalSeparator(C); }
    // Writes "." rather than the separator found on entry, so scopes must not be nested: an inner
    // one would end the outer one's effect early.
    ~SeparatorScope() { SetDecimalSeparator('.'); }
};

TEST(ParseFloatDefTest, EitherSeparatorAndDefault) {
    struct Case {
        const char* Text;
        double Expected;
    };
    // The default of -7 is the value of no readable text here, so getting it back means the text
    // was refused. One comma or one dot is a decimal point; two separators, mixed or repeated, are
    // refused, so "1,234.5" gives -7 and not 1234.5.
    const Case cases[] = {
        {"1.5", 1.5}, {"1,5", 1.5},    {" -2.25 ", -2.25}, {"1e3", 1000}, {"abc", -7},
        {"", -7},     {"1,234.5", -7}, {"1.234,5", -7},    {"1,2,3", -7}, {"3", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_DOUBLE_EQ(ParseFloatDefA(c.Text, -7), c.Expected);
        EXPECT_DOUBLE_EQ(ParseFloatDef(c.Text, -7), c.Expected);
    }
    SeparatorScope comma(','); // the separator for people does not change reading
    EXPECT_DOUBLE_EQ(ParseFloatDefW("1.5", 0), 1.5);
}

TEST(TextToFloatTest, BufferAndCurrency) {
    double v = 9;
    EXPECT_TRUE(TextToFloatA("2.5", v));
    EXPECT_DOUBLE_EQ(v, 2.5);
    // A failed read must leave v alone, which is why 2.5 is expected again after both failures.
    EXPECT_FALSE(TextToFloatA("x", v));
    EXPECT_FALSE(TextToFloatA(nullptr, v));
    EXPECT_DOUBLE_EQ(v, 2.5);
    // Currency keeps four decimals, so 1.234567 becomes 1.2346, and a value far outside its range
    // such as 1e300 is refused.
    EXPECT_TRUE(TextToFloatA("1.234567", v, TFloatValue::fvCurrency));
    EXPECT_DOUBLE_EQ(v, 1.2346);
    EXPECT_FALSE(TextToFloatA("1e300", v, TFloatValue::fvCurrency));
}

TEST(NumberFormatTest, DotFormsIndependentOfSeparator) {
    // With a comma set, a form that followed the separator would give "1234,50"; the dot forms
    // must still give "1234.50".
    SeparatorScope comma(',');
    EXPECT_EQ(FormatDot("%.2f", {1234.5}), "1234.50");
    EXPECT_EQ(FormatDot("%.2n", {1234.5}), "1,234.50");
    EXPECT_EQ(FormatDotA("%d;%.1f", {3, 0.25}), "3;0.3"); // fixed ties away from zero
}

TEST(NumberFormatTest, FormsForPeople) {
    struct Case {
        std::string Got, Expected;
    };
    // The second argument of IntToGroupedStrA is how many leading characters stay; the rest is
    // rounded to zeros, and 0 keeps the number whole. 123456 with 2 is rounded to ten thousands:
    // 12.3456 gives 12, so "120,000". The lowest 32-bit value has eleven characters with its sign,
    // so keeping one rounds to a unit of 10^10 and leaves "0".
    const Case cases[] = {
        {IntToGroupedStrA(123456, 2), "120,000"},
        {IntToGroupedStrA(99, 2), "99"},
        {IntToGroupedStrA(125000, 2), "120,000"}, // halves to even
        {IntToGroupedStrA(135000, 2), "140,000"},
        {IntToGroupedStrA(-123456, 2), "-100,000"}, // the sign counts as a character
        {IntToGroupedStrA(1234567, 0), "1,234,567"},
        {IntToGroupedStrA(2147483647, 1), "2,000,000,000"},
        {IntToGroupedStrA(-2147483647 - 1, 1), "0"},
        {FormatFloatDecimals(2, true, 2.50), "2.5"},
        {FormatFloatDecimals(2, true, 3.00), "3"},
        {FormatFloatDecimals(2, false, 3.00), "3.00"},
        {FormatFloatDecimals(0, true, 1500), "1,500"}, // no separator: zeros stay
        {FormatFloatDecimals(12, false, 0.5), "0.5000000000"},
        {FormatFloatDecimals(-3, false, 2.6), "3"},
        {FormatSizeBytesOrKB(1000, 1024), "1,000 bytes"},
        {FormatSizeBytesOrKB(5000, 1024), "4 KB"},
        {FormatFileSize(1000), "1,000 bytes"},
        {FormatFileSize(5000), "4 KB"},
        {FormatFileSize(-5000), "-5,000 bytes"},
        {FormatFileSize(-6000000000LL), "-6,000,000,000 bytes"},
        {FormatFileSize(15728640), "15 MB"},
        {FormatFileSize(10485760), "10 MB"},
        {FormatFileSize(1610612736), "1.5 GB"},
        {FormatFileSize(5368709120LL), "5 GB"},
        {ColorToRGBText(0x00102030), "16, 32, 48"},
        {ColorToRGBText(-1), "255, 255, 255"},
        {IntToHexA(-1, 4), "FFFFFFFF"},
        {IntToHexA(255, 4), "00FF"},
        {IntToStrA(-12), "-12"},
    };
    // Other limits in the table: decimals are held between 0 and 10, whole KB are cut rather than
    // rounded (5000 / 1024 is 4.88, shown as "4 KB"), negative sizes stay in bytes, and the digit
    // count of IntToHexA is a minimum, so -1 keeps its eight digits.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].Got, cases[i].Expected) << "case " << i;
    EXPECT_EQ(StrToIntDefA("x1", 4), 4);
}

TEST(NumberFormatTest, CommaSeparatorForPeople) {
    SeparatorScope comma(',');
    EXPECT_EQ(FormatFileSize(1610612736), "1,5 GB");
    EXPECT_EQ(FormatFileSize(1000), "1.000 bytes");
    // Dropping trailing zeros has to look for the current separator: "1.234,50" loses one zero,
    // while the "." here groups thousands and must survive.
    EXPECT_EQ(FormatFloatDecimals(2, true, 1234.50), "1.234,5");
    EXPECT_EQ(FormatFloatDecimals(2, true, 3.0), "3");
}

TEST(NumberFormatTest, FloatToStrFDefaultForms) {
    EXPECT_EQ(FloatToStrFDefault(1234.5678, TFloatFormat::ffFixed, 15, 2), "1234.57");
    EXPECT_EQ(FloatToStrFDefault(1234.5678, TFloatFormat::ffNumber, 15, 1), "1,234.6");
    EXPECT_EQ(FloatToStrFDefault(0.5, TFloatFormat::ffGeneral, 15, 0), "0.5");
    // For the exponent form the third argument counts significant digits and the last one is the
    // least number of exponent digits: 3 and 0 turn 1234.5 into "1.23E+3", 5 and 2 into
    // "1.2345E+03".
    EXPECT_EQ(FloatToStrFDefault(1234.5, TFloatFormat::ffExponent, 5, 2), "1.2345E+03");
    EXPECT_EQ(FloatToStrFDefault(1234.5, TFloatFormat::ffExponent, 3, 0), "1.23E+3");
    // 1e20 needs more digits before the point than the precision of 5 allows, so the fixed form
    // falls back to the general one.
    EXPECT_EQ(FloatToStrFDefault(1e20, TFloatFormat::ffFixed, 5, 2), FloatToStrG(1e20, 5));
    EXPECT_EQ(FloatToStrFDefault(std::numeric_limits<double>::infinity(), TFloatFormat::ffFixed, 5, 2),
              "INF");
}

TEST(FloatToFractionTest, Values) {
    struct Case {
        double Value, Accuracy;
        int32_t Num, Den;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The first fraction within Accuracy wins, not the closest possible. Values too small or too
    // large for the search end at 999999999 with the sign kept, 5e9 is held at the largest
    // int32_t, and NaN gives 0/1, so the denominator stays usable for division.
    const Case cases[] = {
        {0.75, 1e-6, 3, 4},
        {0.333333333, 1e-6, 1, 3},
        {5, 1e-6, 5, 1},
        {-2.5, 1e-6, -5, 2},
        {0, 1e-6, 0, 1},
        {3.14159265358979, 1e-3, 333, 106}, // 22/7 is 1.3e-3 off
        {3.14159265358979, 1e-9, 103993, 33102},
        {1e-20, 1e-6, 1, 999999999},
        {-1e-20, 1e-6, -1, 999999999},
        {1e20, 1e-6, 999999999, 1},
        {-inf, 1e-6, -999999999, 1},
        {5e9, 1e-6, 2147483647, 1},
        {std::nan(""), 1e-6, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Value);
        int32_t n = 77, d = 77;
        FloatToFraction(n, d, c.Value, c.Accuracy);
        EXPECT_EQ(n, c.Num);
        EXPECT_EQ(d, c.Den);
    }
    // Accuracy 0: the expansion runs until 32 bits would overflow; the result still fits.
    int32_t n, d;
    FloatToFraction(n, d, 0.1234567890123, 0);
    // The exact pair is left open; what must hold is a positive denominator and a quotient close
    // to the value.
    EXPECT_GT(d, 0);
    EXPECT_NEAR(static_cast<double>(n) / d, 0.1234567890123, 1e-12);
}

TEST(TextRoutinesTest, PositionsAndCopies) {
    // Positions count from 1, and 0 means not found, which is also the answer for an empty search
    // text.
    EXPECT_EQ(PosA("lo", "hello lo"), 4);
    EXPECT_EQ(PosA("", "abc"), 0);
    EXPECT_EQ(PosA("x", "abc"), 0);
    // The start is a position from 1 too: starting at 5 skips the match at 4 and finds the one at
    // 7. Starts 0 and 9 lie outside the eight bytes and give 0.
    EXPECT_EQ(PosFrom("lo", "hello lo", 5), 7);
    EXPECT_EQ(PosFrom("lo", "hello lo", 0), 0);
    EXPECT_EQ(PosFrom("lo", "hello lo", 9), 0);
    // Byte positions: a position found by PosA copies the right text back.
    const std::string s = "caf\xC3\xA9 au lait";
    // The accented letter takes bytes 4 and 5, so "au" is at byte 7 though it is the sixth letter
    // or blank... counted by characters.
    const int32_t at = PosA("au", s);
    EXPECT_EQ(at, 7);
    EXPECT_EQ(CopyA(s, at, 2), "au");
    // Out-of-range arguments are clamped, not refused: start 0 reads from the first byte, a count
    // past the end stops there, and a negative count copies nothing.
    EXPECT_EQ(CopyA("abc", 0, 2), "ab");
    EXPECT_EQ(CopyA("abc", 3, 10), "c");
    EXPECT_EQ(CopyA("abc", 4, 1), "");
    EXPECT_EQ(CopyA("abc", 1, -1), "");
    EXPECT_EQ(TrimA("  a b \t"), "a b");
    // Case changes touch ASCII letters and leave the bytes of a multi-byte character as they are.
    EXPECT_EQ(UpperCaseA("ab\xC3\xA9"), "AB\xC3\xA9");
    EXPECT_EQ(LowerCaseA("AB"), "ab");
    EXPECT_EQ(ConcatWithSeparator("a", "b", ", "), "a, b");
    EXPECT_EQ(ConcatWithSeparator("", "b", ", "), "b");
    EXPECT_EQ(ConcatWithSeparator("a", "", ", "), "a");
    std::string a = "1", b = "2";
    SwapStrings(a, b);
    EXPECT_EQ(a + b, "21");
}

// Every character 10 pixels wide.
int32_t TenPerChar(const std::string& S) {
    int32_t n = 0;
    // UTF-8 trail bytes have the bits 10xxxxxx and add no width, so a two-byte letter measures 10
    // and not 20.
    for (unsigned char c : S)
        n += (c & 0xC0) != 0x80 ? 10 : 0;
    return n;
}

TEST(ShortenTextTest, BothSides) {
    struct Case {
        const char* Text;
        TRSMTruncSide Side;
        int32_t MaxWidth;
        const char* Expected;
    };
    using S = TRSMTruncSide;
    // The side names the end of the text that is kept. The dots take 30 pixels, so a limit of 70
    // leaves room for four letters. One character stays even when the result is still too wide, as
    // with limit 5. In the accented rows whole characters must go: two letters and the dots make
    // 50, a third would make 60 against a limit of 55.
    const Case cases[] = {
        {"abcdef", S::rsmtsLeft, 60, "abcdef"},       // fits
        {"abcdefghij", S::rsmtsLeft, 70, "abcd..."},  // first try drops two characters
        {"abcdefghij", S::rsmtsRight, 70, "...ghij"}, // first try drops one
        {"abc def", S::rsmtsLeft, 60, "abc..."},      // trailing blank removed
        {"abc def", S::rsmtsRight, 60, "...def"},     // leading blank removed
        {"abcdefghij", S::rsmtsLeft, 5, "a..."},      // nothing more to remove
        {"abcdefghij", S::rsmtsRight, 5, "...j"},
        {"a  bcdefgh", S::rsmtsLeft, 30, "a..."},
        {"x", S::rsmtsLeft, 0, "x"}, // fewer than 2 characters
        {"", S::rsmtsRight, 0, ""},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", S::rsmtsLeft, 55, "\xC3\xA9\xC3\xA9..."},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", S::rsmtsRight, 55, "...\xC3\xA9\xC3\xA9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Text) + " / " + std::to_string(c.MaxWidth));
        EXPECT_EQ(ShortenTextWithEllipsis(c.Text, c.Side, TenPerChar, c.MaxWidth), c.Expected);
    }
    // Without a measuring function the text comes back whole, even for a limit of 1.
    EXPECT_EQ(ShortenTextWithEllipsis("abcdef", S::rsmtsLeft, nullptr, 1), "abcdef");
}

TEST(BufferRoutinesTest, BoundedCopiesAndScans) {
    char buf[8];
    std::memset(buf, 'z', sizeof buf);
    EXPECT_EQ(StrCopyA(buf, sizeof buf, "hello"), buf);
    EXPECT_STREQ(buf, "hello");
    StrCopyA(buf, sizeof buf, "much too long"); // cut, terminated, nothing past the end
    EXPECT_STREQ(buf, "much to");
    // The size includes the terminator, so 4 leaves three characters.
    StrPCopyA(buf, 4, std::string_view("abcdef"));
    EXPECT_STREQ(buf, "abc");
    StrCopyA(buf, sizeof buf, nullptr);
    EXPECT_STREQ(buf, "");
    char untouched = 'q';
    // With size 0 there is no room even for the terminator, so nothing may be written.
    StrCopyA(&untouched, 0, "abc");
    EXPECT_EQ(untouched, 'q');

    char16_t w[4];
    StrPCopyW(w, 4, u"wide!");
    EXPECT_EQ(std::u16string(w), u"wid");
    StrCopyW(w, 4, u"ab");
    EXPECT_EQ(StrLenW(w), 2u);
    EXPECT_EQ(StrLenA("abc"), 3u);
    EXPECT_EQ(StrLenA(nullptr), 0u);

    char m[] = "abcdef";
    // The source "abcd" overlaps its target by three bytes; a plain forward byte copy would repeat
    // the first letter and give "aaaaaf".
    StrMoveA(m + 1, m, 4); // overlapping
    EXPECT_STREQ(m, "aabcdf");

    const char* t = "a/b/c";
    EXPECT_EQ(StrScanByte(t, '/'), t + 1);
    EXPECT_EQ(StrRScanA(t, '/'), t + 3);
    EXPECT_EQ(StrScanByte(t, 'x'), nullptr);
    EXPECT_EQ(StrRScanA(t, 'x'), nullptr);
    // Searching for 0 finds the terminator, not nullptr.
    EXPECT_EQ(StrScanByte(t, 0), t + 5);
    EXPECT_EQ(StrScanA(t, 0), t + 5);
    // Bytes inside a multi-byte character are not characters of their own.
    const char* u = "\xC3\xA9x\xA9";
    EXPECT_EQ(StrScanA(u, '\xA9'), u + 3); // the stray byte, not the trail byte at 1
    EXPECT_EQ(StrScanByte(u, '\xA9'), u + 1);
    EXPECT_EQ(StrScanA(u, 'x'), u + 2);
    const char* lone = "\xC3"; // a cut sequence: its lead byte stands alone
    EXPECT_EQ(StrScanA(lone, '\xC3'), lone);
    const char* cut = "\xE2\x82";
    EXPECT_EQ(StrScanA(cut, '\x82'), cut + 1);
    EXPECT_EQ(StrScanA(nullptr, 'a'), nullptr);

    auto copy = StrNewA("dup");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy.get(), "dup");
    EXPECT_EQ(StrNewA(nullptr), nullptr);
    auto wcopy = StrNewW(u"du");
    EXPECT_EQ(std::u16string(wcopy.get()), u"du");

    char16_t wide[4];
    const char raw[] = {'A', '\xE9', '\0'};
    // Bytes widen unsigned, so 0xE9 becomes 0x00E9. The array starts uninitialised and the count
    // is 3, so the zero expected at index 3 must come from the call: the target needs one element
    // more than the count.
    AnsiCharArrayToWide(wide, raw, 3);
    EXPECT_EQ(wide[0], u'A');
    EXPECT_EQ(wide[1], char16_t(0xE9));
    EXPECT_EQ(wide[2], 0);
    EXPECT_EQ(wide[3], 0);

    TRSArrayOfByte bytes{9, 9, 9, 9};
    // The explicit length keeps the zero byte inside the string; the four old elements must shrink
    // to three.
    AnsiStringToBytes(std::string("a\0b", 3), bytes);
    EXPECT_EQ(bytes, (TRSArrayOfByte{'a', 0, 'b'}));
}

TEST(PathRoutinesTest, NamesAndExtensions) {
    struct Case {
        std::string Got, Expected;
    };
    // A drive here is "//server/share"; letters such as "C:" and three leading slashes do not
    // count. A dot in a folder name or at the start of a file name begins no extension, and an
    // empty path gets no delimiter, since that would turn it into the root.
    const Case cases[] = {
        {ExtractFileExtLower("/a/B.JPG", true), ".jpg"},
        {ExtractFileExtLower("/a/B.JPG", false), "jpg"},
        {ExtractFileExtLowerW("/a.b/noext", true), ""},
        {AddPathDelimiter("/pics"), "/pics/"},
        {AddPathDelimiter("/pics/"), "/pics/"},
        {AddPathDelimiter(""), ""},
        {ExtractFileDriveW("//srv/share/dir/a.png"), "//srv/share"},
        {ExtractFileDriveW("//srv/share"), "//srv/share"},
        {ExtractFileDriveW("//srv"), "//srv"},
        {ExtractFileDriveW("/home/x"), ""},
        {ExtractFileDriveW("dir/x"), ""},
        {ExtractFileDriveW("C:/x"), ""},
        {ExtractFileDriveW("///x"), ""},
        {ExtractFilePathW("/a/12:30.jpg"), "/a/"}, // ':' is part of a name
        {ExtractFileNameW("/a/12:30.jpg"), "12:30.jpg"},
        {ExtractFileNameNoExt("/a/b.tar.gz"), "b.tar"},
        {ExtractFileNameNoExt("/a/.png"), ".png"},
        {ExtractFileNameNoExt("/a/plain"), "plain"},
        {ExtractFileNameNoExt("/a.d/plain"), "plain"},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].Got, cases[i].Expected) << "case " << i;

    EXPECT_TRUE(FileHasExt("x.PNG", ".png"));
    EXPECT_TRUE(FileHasExt("x.png", ".PNG"));
    EXPECT_FALSE(FileHasExt("x.png", "png"));
}

TEST(PathRoutinesTest, ExtensionLists) {
    struct Case {
        const char* Ext;
        const char* List;
        bool Expected;
    };
    // The dot before the extension is optional and case is ignored, but a list entry must match
    // whole: "jp" is not "*.jpeg". An empty extension matches "*.*" alone.
    const Case cases[] = {
        {".JPG", "*.jpg;*.png", true},
        {"png", "*.jpg;*.PNG", true},
        {"jp", "*.jpeg", false},
        {"", "*.*", true},
        {"", "*.*;", true},
        {"", "*.png", false},
        {".", "*.png", false},
        {"jpg", "*.jpeg;*.tif", false},
        {"tif", "*.jpeg;*.tif", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Ext) + " in " + c.List);
        EXPECT_EQ(ExtInList(c.Ext, c.List), c.Expected);
    }
    EXPECT_TRUE(FileExtInList("/p/a.Tif", "*.jpg;*.tif"));
    EXPECT_FALSE(FileExtInList("/p/a", "*.jpg;*.tif"));
    EXPECT_TRUE(FileExtInList("/p/a", "*.*"));
}

TEST(PathRoutinesTest, FileExistsFollowsTheSetting) {
    namespace fs = std::filesystem;
    std::string dir = (fs::temp_directory_path() / "rs_textutils_XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs the string's own writable buffer.
    // The assertion stops the test before files are made in a folder that does not exist.
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    dir += "/";
    std::ofstream(dir + "f") << "x";
    fs::create_directory(dir + "d");
    fs::create_symlink(dir + "gone", dir + "dangling");
    fs::create_directory_symlink(dir + "d", dir + "dlink");

    TRSRastrumGlobalSettings* s = GetGlobalSettings();
    const bool saved = s->UseDefaultFileExists();
    for (bool useDefault : {false, true}) {
        SCOPED_TRACE(useDefault);
        s->SetUseDefaultFileExists(useDefault);
        EXPECT_TRUE(FileExistsEx(dir + "f"));
        EXPECT_TRUE(FileExistsW(dir + "f"));
        EXPECT_FALSE(FileExistsEx(dir + "d"));
        EXPECT_FALSE(FileExistsEx(dir + "dlink"));
        EXPECT_FALSE(FileExistsEx(dir + "missing"));
        EXPECT_FALSE(FileExistsEx(""));
        // The one case where the modes differ: a link whose target is missing counts as a file
        // unless the default check is on. Folders and links to folders are refused by both.
        EXPECT_EQ(FileExistsEx(dir + "dangling"), !useDefault);
    }
    // Failed EXPECT checks do not end the test, so the setting is restored and the folder removed
    // after them too.
    s->SetUseDefaultFileExists(saved);
    fs::remove_all(dir);
}

TEST(PathRoutinesTest, URLTypes) {
    EXPECT_EQ(GetURLType("http://x"), 1);
    EXPECT_EQ(GetURLType("HTTPS://x"), 2);
    EXPECT_EQ(GetURLTypeA("Ftp://x"), 3);
    EXPECT_EQ(GetURLType("/home/x.png"), 0);
    EXPECT_EQ(GetURLType("http:/x"), 0);
    EXPECT_EQ(GetURLType(""), 0);
}

TEST(FolderFilterTest, FileTypes) {
    bool other = false, notImages = false;
    std::string ext = "old";
    // A custom filter turns its masks into bare extensions joined by commas, and "*.*" becomes an
    // empty list, meaning no restriction. The other types clear the list whatever mask is passed.
    GetFolderFileTypesFilter(TRSFolderFileTypes::rsfCustom, "*.jpg;*.png", other, notImages, ext);
    EXPECT_TRUE(other);
    EXPECT_TRUE(notImages);
    EXPECT_EQ(ext, "jpg,png");
    GetFolderFileTypesFilter(TRSFolderFileTypes::rsfCustom, "*.*", other, notImages, ext);
    EXPECT_EQ(ext, "");
    GetFolderFileTypesFilter(TRSFolderFileTypes::rsfAllImages, "*.jpg", other, notImages, ext);
    EXPECT_FALSE(other);
    EXPECT_FALSE(notImages);
    EXPECT_EQ(ext, "");
    GetFolderFileTypesFilter(TRSFolderFileTypes::rsfAllImagesAndVideos, "", other, notImages, ext);
    EXPECT_FALSE(other);
    EXPECT_TRUE(notImages);
    GetFolderFileTypesFilter(TRSFolderFileTypes::rsfAllFiles, "", other, notImages, ext);
    EXPECT_TRUE(other);
}

TEST(FolderFilterTest, NameFilters) {
    struct Case {
        const char* Filter;
        const char* Pattern;
        int32_t Mode;
    };
    // Mode 0 looks anywhere in the name, 1 at its start and 2 at its end. Outer stars choose the
    // mode and are removed, the pattern is put in upper case, and an inner star stays in it.
    const Case parsed[] = {
        {"*cat*", "CAT", 0}, {"cat*", "CAT", 1}, {"*cat", "CAT", 2}, {"cat", "CAT", 0},
        {"*", "", 0},        {"", "", 0},        {"**", "", 0},      {"c*t", "C*T", 0},
    };
    for (const auto& c : parsed) {
        SCOPED_TRACE(c.Filter);
        std::string p = "junk";
        int32_t m = 9;
        ParseNameFilter(c.Filter, p, m);
        EXPECT_EQ(p, c.Pattern);
        EXPECT_EQ(m, c.Mode);
    }
    struct Match {
        const char* Name;
        const char* Filter;
        bool Expected;
    };
    // "catcat" guards the end match: a test that looked at the first "cat" alone would find it at
    // the start and refuse the name.
    const Match matches[] = {
        {"Black cat.jpg", "*cat*", true}, {"catalog.png", "cat*", true}, {"a cat", "cat*", false},
        {"catcat", "*cat", true},         {"cats", "*cat", false},       {"anything", "*", true},
        {"doggy", "cat", false},          {"BobCat", "cat", true},
    };
    for (const auto& c : matches) {
        SCOPED_TRACE(std::string(c.Name) + " ~ " + c.Filter);
        EXPECT_EQ(NameMatchesFilter(c.Name, c.Filter), c.Expected);
    }
    EXPECT_TRUE(MatchNameFilter("x", "Y", 7)); // unknown mode
    EXPECT_TRUE(MatchNameFilter("x", "", 2));
}

TEST(FolderFilterTest, PageRanges) {
    struct Case {
        int32_t Page;
        const char* Range;
        bool Expected;
    };
    // Comma-separated items are tried in turn: 15 fails "1-3" but passes "10+", which has no upper
    // end. Reversed ranges such as "7-5" and ranges with an unreadable end match nothing.
    const Case cases[] = {
        {3, "1,3,5-7", true}, {6, "1,3,5-7", true}, {8, "1,3,5-7", false}, {12, "10+", true},
        {9, "10+", false},    {4, "# 4", true},     {5, "7-5", false},     {1, "", false},
        {5, "1, 5", true},    {5, "x-9", false},    {5, "3-x", false},     {2147483647, "+", true},
        {7, "1,,5-", false},  {-2, "-3--1", false}, {15, "1-3,10+", true}, {2, "1-3,10+", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Page) + " in " + c.Range);
        EXPECT_EQ(PageInRange(c.Page, c.Range), c.Expected);
    }
}

} // namespace rsutils_text_test
} // namespace rs
