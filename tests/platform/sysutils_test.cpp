/*
 * Checks number and text conversion, file name parts, file system calls and Format against fixed
 * expected results. Bad number text shows in three ways: false from the Try functions, the
 * caller's default from the Def functions and EConvertError from the plain ones. The number and
 * file name loops stream a row's text into the check, so a failure names its row. The tests can
 * run in any order: the file system one works inside its own TempDir, and the locale one puts the
 * process-wide setting back.
 */
#include "sysutils.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <clocale>
#include <cmath>
#include <limits>

#include "required_tool.h"
#include "temp_dir.h"

namespace rs {
namespace sysutils_test {

TEST(SysUtilsNumbers, IntegerTextStrictForms) {
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    };
    // Leading blanks are accepted but a trailing one is refused. Hexadecimal text may fill all 32
    // bits, so $FFFFFFFF reads as -1, while decimal text must fit the signed range, so 2147483648
    // fails. A sign may stand before the hexadecimal prefix, but a sign or prefix without digits
    // is no number.
    const Case cases[] = {
        {"0", true, 0},
        {"123", true, 123},
        {"  -45", true, -45},
        {"+7", true, 7},
        {"$FF", true, 255},
        {"0x10", true, 16},
        {"-$10", true, -16},
        {"$FFFFFFFF", true, -1},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0},
        {"$100000000", false, 0},
        {"12 ", false, 0},
        {"1.5", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"$", false, 0},
        {"abc", false, 0},
        {"--1", false, 0},
    };
    for (const auto& c : cases) {
        // No row expects 99, so a call that returns true without storing a value is caught.
        int32_t v = 99;
        EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
        // No row holds -7, so the default cannot be mistaken for a parsed value.
        EXPECT_EQ(StrToIntDef(c.text, -7), c.ok ? c.value : -7) << c.text;
    }
    try {
        StrToInt("12a");
        // Reached only when nothing was thrown; FAIL returns from the test, so the checks below
        // are then not run.
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'12a' is not a valid integer value");
    }
    EXPECT_EQ(StrToInt64("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(StrToInt64("$FFFFFFFFFFFFFFFF"), -1);
    // The text is one above INT64_MAX, so the default comes back instead of a wrapped negative
    // number.
    EXPECT_EQ(StrToInt64Def("9223372036854775808", 5), 5);
    EXPECT_EQ(IntToStr(INT64_MIN), "-9223372036854775808");
    EXPECT_EQ(IntToHex(255, 4), "00FF");
    // The second argument is a minimum width: ABCDEF keeps its six digits although two are asked
    // for, and zero with width 0 still gives one digit.
    EXPECT_EQ(IntToHex(0xABCDEF, 2), "ABCDEF");
    EXPECT_EQ(IntToHex(0, 0), "0");
}

TEST(SysUtilsNumbers, FloatTextGeneralFormAndTolerantReading) {
    struct Out {
        double v;
        const char* text;
    };
    // At most 15 significant digits are written, so 2/3 ends in a rounded 7. Plain notation holds
    // from 0.0001 up to 15 digits before the point: 123456789012345 stays plain, while 1e15 would
    // need 16 and becomes 1E15. The exponent has no plus sign and no leading zeros.
    const Out outs[] = {
        {0.0, "0"},
        {1.0, "1"},
        {-12.5, "-12.5"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.333333333333333"},
        {2.0 / 3.0, "0.666666666666667"},
        {100.0, "100"},
        {0.0001, "0.0001"},
        {0.00001, "1E-5"},
        {1.5e-5, "1.5E-5"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E15"},
        {1.5e20, "1.5E20"},
        {-2.5e-300, "-2.5E-300"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN"},
        {std::numeric_limits<double>::infinity(), "INF"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
    };
    for (const auto& o : outs)
        EXPECT_EQ(FloatToStr(o.v), o.text) << o.text;

    struct In {
        const char* text;
        bool ok;
        double v;
    };
    // A point or a comma may be the decimal mark, but only one mark may occur, so 1.000,5 is
    // refused rather than read with a thousands separator. Values out of range still count as
    // read: too large gives an infinity of the same sign, too small gives zero.
    const In ins[] = {
        {"1.5", true, 1.5},
        {"1,5", true, 1.5},
        {" -2.25e2 ", true, -225},
        {"+3", true, 3},
        {".5", true, 0.5},
        {"1E-5", true, 1e-5},
        {"1e400", true, std::numeric_limits<double>::infinity()},
        {"-1e400", true, -std::numeric_limits<double>::infinity()},
        {"1e-400", true, 0.0},
        {"0.000001e-400", true, 0.0},
        {"INF", true, std::numeric_limits<double>::infinity()},
        {"1.000,5", false, 0},
        {"1.2.3", false, 0},
        {"", false, 0},
        {"abc", false, 0},
        {"1e", false, 0},
        {"0x10", false, 0},
        {"+-1", false, 0},
        {"5 6", false, 0},
    };
    for (const auto& i : ins) {
        double v = -1;
        EXPECT_EQ(TryStrToFloat(i.text, v), i.ok) << i.text;
        if (i.ok) {
            EXPECT_EQ(v, i.v) << i.text;
        }
    }
    // NaN differs even from itself, so it cannot be a row in the table, where values are compared
    // with EXPECT_EQ.
    double n = 0;
    EXPECT_TRUE(TryStrToFloat("nan", n));
    EXPECT_TRUE(std::isnan(n));
    EXPECT_EQ(StrToFloatDef("x", 2.5), 2.5);
    try {
        StrToFloat("1..2");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'1..2' is not a valid floating point value");
    }
    // Round trip of the 15-digit form.
    for (double v : {3.14159265358979, -0.000123, 98765.4321, 1e-200})
        EXPECT_EQ(StrToFloat(FloatToStr(v)), std::stod(FloatToStr(v)));
}

TEST(SysUtilsNumbers, IndependentOfTheCLocale) {
    // A locale with a decimal comma must not change the text (skipped when not installed).
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // The name is copied because a later setlocale call may overwrite the string that the returned
    // pointer refers to.
    std::string saved = old ? old : "C";
    // A null result means the locale was left as it was, so returning here needs no restore.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        FAIL() << test::NotInstalled("the locale de_DE.UTF-8", "locales-all");
    EXPECT_EQ(FloatToStr(1.5), "1.5");
    EXPECT_EQ(StrToFloat("2.5"), 2.5);
    // A failed EXPECT does not leave the test, so the locale is restored even when a check above
    // fails.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(SysUtilsText, TrimCaseCompare) {
    EXPECT_EQ(Trim(" \t a b \r\n"), "a b");
    EXPECT_EQ(TrimLeft("  x "), "x ");
    // Control characters are trimmed like blanks, here the byte 1.
    EXPECT_EQ(TrimRight("  x \x01"), "  x");
    EXPECT_EQ(Trim("   "), "");
    // The z ends the hexadecimal escape before it; a letter from a to f in its place would be read
    // as part of the escape.
    EXPECT_EQ(UpperCase("abc\xC3\xA9z"), "ABC\xC3\xA9Z") << "non-ASCII bytes untouched";
    EXPECT_EQ(LowerCase("ABC-Z"), "abc-z");
    EXPECT_TRUE(SameText("Hello", "hELLO"));
    EXPECT_FALSE(SameText("Hello", "Hell"));
    // Case is folded before comparing: by bytes, 'a' (97) would sort after 'A' (65) and the result
    // would be positive.
    EXPECT_LT(CompareText("abc", "ABD"), 0);
    EXPECT_GT(CompareText("b", "A"), 0);
    EXPECT_LT(CompareStr("B", "a"), 0) << "bytes: upper case first";
    EXPECT_EQ(CompareText("", ""), 0);
}

TEST(SysUtilsFiles, NameParts) {
    struct Case {
        const char* name;
        const char* path;
        const char* dir;
        const char* file;
        const char* ext;
    };
    // The path keeps its final slash and the dir drops it, except for the root, which stays "/".
    // The extension starts at the last dot of the file name alone, so the dot in /a.b/c does not
    // count, and .bashrc is all extension.
    const Case cases[] = {
        {"/a/b/c.txt", "/a/b/", "/a/b", "c.txt", ".txt"},
        {"c.tar.gz", "", "", "c.tar.gz", ".gz"},
        {"/a.b/c", "/a.b/", "/a.b", "c", ""},
        {"/x", "/", "/", "x", ""},
        {"dir/", "dir/", "dir", "", ""},
        {".bashrc", "", "", ".bashrc", ".bashrc"},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExtractFilePath(c.name), c.path) << c.name;
        EXPECT_EQ(ExtractFileDir(c.name), c.dir) << c.name;
        EXPECT_EQ(ExtractFileName(c.name), c.file) << c.name;
        EXPECT_EQ(ExtractFileExt(c.name), c.ext) << c.name;
    }
    EXPECT_EQ(ChangeFileExt("/a/b.c/d.png", ".jpg"), "/a/b.c/d.jpg");
    // Without an extension the new one is appended; the dot in the folder b.c is not taken for
    // one.
    EXPECT_EQ(ChangeFileExt("/a/b.c/d", ".jpg"), "/a/b.c/d.jpg");
    EXPECT_EQ(ChangeFileExt("x.tmp", ""), "x");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/a"), "/a/");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/a/"), "/a/");
    // All trailing slashes go, not just one, but the root keeps its slash.
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/a//"), "/a");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/"), "/");
}

// The steps build on each other: each relies on the files and folders left by the ones before, so
// their order matters.
TEST(SysUtilsFiles, FileSystemRoutines) {
    test::TempDir dir;
    std::string deep = dir.File("x/y/z");
    EXPECT_FALSE(DirectoryExists(deep));
    // File only joins names, so x, y and z are all created here, and the trailing slash does no
    // harm.
    EXPECT_TRUE(ForceDirectories(deep + "/"));
    EXPECT_TRUE(DirectoryExists(deep));
    EXPECT_TRUE(ForceDirectories(deep)) << "already there";
    EXPECT_FALSE(FileExists(deep)) << "a folder is not a file";
    std::string f = deep + "/f.txt";
    EXPECT_FALSE(FileExists(f));
    {
        FILE* fp = std::fopen(f.c_str(), "w");
        // ASSERT stops the test here, since fclose must not be given a null pointer.
        ASSERT_NE(fp, nullptr);
        std::fclose(fp);
    }
    EXPECT_TRUE(FileExists(f));
    EXPECT_FALSE(DirectoryExists(f));
    EXPECT_FALSE(ForceDirectories(f + "/sub")) << "a file is in the way";
    std::string g = deep + "/g.txt";
    EXPECT_TRUE(RenameFile(f, g));
    EXPECT_FALSE(FileExists(f));
    EXPECT_TRUE(DeleteFile(g));
    EXPECT_FALSE(DeleteFile(g));
    // The folder is empty again, as f.txt was renamed to g.txt and that was deleted.
    EXPECT_TRUE(RemoveDir(deep));
    EXPECT_FALSE(RemoveDir(deep));
    EXPECT_TRUE(CreateDir(deep));
    // Unlike ForceDirectories, CreateDir reports an existing folder as failure.
    EXPECT_FALSE(CreateDir(deep));
    EXPECT_FALSE(FileExists(""));
    EXPECT_FALSE(ForceDirectories(""));
    EXPECT_EQ(GetCurrentDir().front(), '/');
}

} // namespace sysutils_test
} // namespace rs

namespace rs {
namespace sysutils_test {

TEST(SysUtilsFormat, SpecifiersLikeTheClassLibrary) {
    struct Case {
        std::string got;
        const char* want;
    };
    // The Format calls run while the table is built, so an unexpected exception ends the test
    // before any row is compared. An explicit index also moves the position: in "%1:s %0:s %s" the
    // last specifier follows index 0 and takes argument 1, giving "b a b". A star takes width or
    // precision from the arguments in order: 6, 1 and 2.25 give 2.3 padded to six places.
    // Precision on %d counts digits without the sign, so -7 becomes -007.
    const Case cases[] = {
        {Format("Cannot open file \"%s\". %s", {"/a b", "No such file"}),
         "Cannot open file \"/a b\". No such file"},
        {Format("List index out of bounds (%d)", {-3}), "List index out of bounds (-3)"},
        {Format("%5d|%-5d|%.3d|%.3d", {42, 42, 7, -7}), "   42|42   |007|-007"},
        {Format("%u %u", {4000000000u, -1}), "4000000000 4294967295"},
        {Format("%x %.4x %x", {255, 10, -1}), "FF 000A FFFFFFFF"},
        {Format("%x", {int64_t(-1)}), "FFFFFFFFFFFFFFFF"},
        // Exact ties round away from zero; 1.005 is below its decimal text in binary.
        {Format("%f %.0f %.3f %.1f", {1.005, 2.5, -0.0005, 0.25}), "1.00 3 -0.001 0.3"},
        {Format("%.0f %.0f %.2f %.1f", {-2.5, 0.5, 9.995, 99.95}), "-3 1 9.99 100.0"},
        {Format("%.0f %.2f %.1f", {9.5, -99.995 /* binary value just beyond the half */, 0.05}),
         "10 -100.00 0.1"},
        {Format("%e", {1000.0}), "1.00000000000000E+003"},
        {Format("%.3e", {-0.000123456}), "-1.23E-004"},
        {Format("%g %g %.3g", {0.1, 1e20, 3.14159}), "0.1 1E20 3.14"},
        {Format("%n %.0n", {1234567.891, -1000.0}), "1,234,567.89 -1,000"},
        {Format("%s|%.2s|%6s|%-6s|", {"abc", std::string("xyz"), "r", "l"}), "abc|xy|     r|l     |"},
        {Format("%1:s %0:s %s", {"a", "b"}), "b a b"},
        {Format("%*d|%-*.*f", {4, 7, 6, 1, 2.25}), "   7|2.3   "}, // 2.25 is an exact tie
        {Format("100%%", {}), "100%"},
        {Format("%s", {'q'}), "q"},
        {Format("%D %S", {5, "up"}), "5 up"},
        {Format("%f", {3}), "3.00"},
        {Format("no args", {}), "no args"},
        {Format("%p", {static_cast<const void*>(nullptr)}), "0000000000000000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.want);

    try {
        Format("%d", {"text"});
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "Format '%d' invalid or incompatible with argument");
    }
    // With too few arguments the message quotes the whole format, not just the specifier that
    // found none.
    try {
        Format("%d %d", {1});
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "No argument for format '%d %d'");
    }
    EXPECT_THROW(Format("%s", {1.5}), EConvertError);
    // The format ends before a type letter, so the specifier is incomplete.
    EXPECT_THROW(Format("%5", {1}), EConvertError);
    EXPECT_THROW(Format("%q", {1}), EConvertError);
    // A star needs an integer argument, and "w" is text.
    EXPECT_THROW(Format("%*d", {"w", 1}), EConvertError);
    // Six digits before the point exceed the three allowed, so the exponent form is used.
    EXPECT_EQ(FloatToStrG(123456.0, 3), "1.23E5");
    EXPECT_EQ(FloatToStrG(0.5, 1), "0.5");
}

} // namespace sysutils_test
} // namespace rs
