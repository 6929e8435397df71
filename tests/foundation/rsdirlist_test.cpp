/*
 * Runs wildcard listings, link resolution, size and time queries and file time conversion against
 * real files on disk. The fixture builds a new temporary folder before a test and deletes it
 * afterwards, so a test may add entries without affecting the next one. List drains a
 * TRSDirContent into a vector for comparison with literal names, while other tests step through
 * GetItem themselves, because the properties describe the entry fetched last. The file time test
 * at the end needs no folder.
 */
#include "rsdirlist.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "stringlist.h"

namespace rs {
namespace rsdirlist_test {

namespace fs = std::filesystem;

// A private folder holding a.jpg, the hidden .b.jpg, the folder c, and whatever a test adds.
class DirListTest : public ::testing::Test {
  protected:
    // mkdtemp replaces the X characters in place, so it needs the writable buffer of a
    // std::string. If it fails, the ASSERT leaves SetUp and the test body does not run.
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "rs_dirlist_XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        // The closing slash lets the tests form paths by plain concatenation, such as fDir +
        // "a.jpg".
        fDir = tmpl + "/";
        // The five bytes written here are the size that the property and size tests expect.
        Write("a.jpg", "12345");
        Write(".b.jpg", "x");
        fs::create_directory(fDir + "c");
    }
    void TearDown() override {
        // With an error code, remove_all reports a failed deletion without throwing, so cleanup
        // cannot fail a test.
        std::error_code ec;
        fs::remove_all(fDir, ec);
    }
    // The temporary stream closes at the end of the statement, so the data is in the file before a
    // listing or size query looks at it.
    void Write(const std::string& Name, const std::string& Data) {
        std::ofstream(fDir + Name, std::ios::binary) << Data;
    }
    // Returns the names in the order GetItem delivers them. IsFolder refers to the entry just
    // fetched, so it is asked before the next GetItem, which keeps Folders parallel to the names.
    std::vector<std::string> List(const std::string& Pattern, bool Files, bool Dirs, bool Hidden,
                                  bool CheckLinks = false, std::vector<bool>* Folders = nullptr) {
        TRSDirContent dc(fDir + Pattern, CheckLinks);
        std::vector<std::string> names;
        std::string n;
        while (dc.GetItem(n, Files, Dirs, Hidden)) {
            names.push_back(n);
            if (Folders)
                Folders->push_back(dc.IsFolder());
        }
        // One call past the end must fail again and leave the name empty.
        EXPECT_FALSE(dc.GetItem(n, Files, Dirs, Hidden)); // stays at the end
        EXPECT_EQ(n, "");
        return names;
    }
    std::string fDir;
};

using Names = std::vector<std::string>;

TEST_F(DirListTest, FilterOfFilesFoldersAndHiddenEntries) {
    struct Case {
        const char* Pattern;
        bool Files, Dirs, Hidden;
        Names Expected; // byte order of names
    };
    // "*.*" also matches "c", which has no dot. Hidden only widens what Files and Dirs select:
    // with both of them false, the last row stays empty although .b.jpg exists.
    const Case cases[] = {
        {"*", true, false, false, {"a.jpg"}},    {"*", true, true, true, {".b.jpg", "a.jpg", "c"}},
        {"*.*", false, true, false, {"c"}},      {"*", true, false, true, {".b.jpg", "a.jpg"}},
        {"*.jpg", true, true, false, {"a.jpg"}}, {"*.png", true, true, true, {}},
        {"*", false, false, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Pattern) + " files " + std::to_string(c.Files) + " dirs " +
                     std::to_string(c.Dirs) + " hidden " + std::to_string(c.Hidden));
        EXPECT_EQ(List(c.Pattern, c.Files, c.Dirs, c.Hidden), c.Expected);
    }
}

// Walks the three entries in byte order, where '.' sorts before 'a', and reads the properties
// between the calls.
TEST_F(DirListTest, PropertiesOfEntries) {
    TRSDirContent dc(fDir + "*", false);
    std::string n;
    ASSERT_TRUE(dc.GetItem(n, true, true, true));
    EXPECT_EQ(n, ".b.jpg");
    EXPECT_TRUE(dc.IsHiddenFile());
    EXPECT_FALSE(dc.IsFolder());
    ASSERT_TRUE(dc.GetItem(n, true, true, true));
    EXPECT_EQ(n, "a.jpg");
    EXPECT_FALSE(dc.IsHiddenFile());
    EXPECT_EQ(dc.FileSizeBytes(), 5);
    // Dates count in days, so 1.0 / 24 allows one hour. A result in UTC would miss that in zones
    // further than an hour from it.
    EXPECT_NEAR(dc.EditDate(), Now(), 1.0 / 24); // written a moment ago, local time
    EXPECT_EQ(dc.CreateDate(), dc.EditDate());
    EXPECT_GT(dc.AccessDate(), 0);
    ASSERT_TRUE(dc.GetItem(n, true, true, true));
    EXPECT_EQ(n, "c");
    EXPECT_TRUE(dc.IsFolder());
    // Once the listing has ended, the properties fall back to zero and no longer show the last
    // entry.
    EXPECT_FALSE(dc.GetItem(n, true, true, true));
    EXPECT_EQ(dc.FileSizeBytes(), 0);
    EXPECT_EQ(dc.EditDate(), 0);
}

// A folder that does not exist gives the same result as a pattern without matches: no names and no
// exception.
TEST_F(DirListTest, MissingFolderOrNoMatchGivesEmptyListing) {
    EXPECT_EQ(List("nothere/*", true, true, true), Names{});
    EXPECT_EQ(List("*.tif", true, true, true), Names{});
    EXPECT_EQ(FindFirstMatchingFile(fDir + "nothere/*", true, true, true), "");
}

TEST_F(DirListTest, SpecialFilesCountAsHidden) {
    // A named pipe is neither a regular file nor a folder. It is left out unless hidden entries
    // are asked for, and then it counts among the files.
    ASSERT_EQ(::mkfifo((fDir + "pipe").c_str(), 0600), 0);
    EXPECT_EQ(List("*", true, false, false), Names{"a.jpg"});
    TRSDirContent dc(fDir + "p*", false);
    std::string n;
    ASSERT_TRUE(dc.GetItem(n, true, false, true));
    EXPECT_EQ(n, "pipe");
    EXPECT_TRUE(dc.IsHiddenFile());
}

TEST_F(DirListTest, SymbolicLinksAreTheShortcuts) {
    // Three kinds of target: an absolute path to a folder, a name relative to the link's own
    // folder, and a path where nothing exists.
    fs::create_directory_symlink(fDir + "c", fDir + "link_to_c");
    fs::create_symlink("a.jpg", fDir + "link_to_a");
    fs::create_symlink(fDir + "gone", fDir + "link_dangling");

    // A link to a folder is a folder, with or without link checking; a dangling one a file.
    for (bool check : {false, true}) {
        SCOPED_TRACE(check);
        std::vector<bool> folders;
        // Hidden is false here, so a dangling link is listed as an ordinary file, unlike the pipe
        // above.
        EXPECT_EQ(List("link*", true, true, false, check, &folders),
                  (Names{"link_dangling", "link_to_a", "link_to_c"}));
        EXPECT_EQ(folders, (std::vector<bool>{false, false, true}));
        EXPECT_EQ(List("link*", false, true, false, check), Names{"link_to_c"});
    }

    EXPECT_EQ(ResolveShellLink(fDir + "link_to_a"), fDir + "a.jpg"); // relative target
    EXPECT_EQ(ResolveShellLink(fDir + "link_to_c"), fDir + "c");
    // The stored target comes back even though nothing exists there.
    EXPECT_EQ(ResolveShellLink(fDir + "link_dangling"), fDir + "gone");
    EXPECT_EQ(ResolveShellLink(fDir + "a.jpg"), fDir + "a.jpg"); // not a link
    EXPECT_EQ(ResolveShellLink(fDir + "missing"), fDir + "missing");
    EXPECT_EQ(ResolveShellLink(""), "");
}

TEST_F(DirListTest, PopulateStringsAndFirstMatch) {
    TStringList sl;
    // This entry must be gone after the first call, which shows that PopulateStrings replaces the
    // contents of the list.
    sl.Add("old");
    TRSDirContent::PopulateStrings(fDir + "*.jpg", sl, true, false, true, true);
    ASSERT_EQ(sl.Count(), 2);
    EXPECT_EQ(sl.Strings(0), fDir + ".b.jpg");
    EXPECT_EQ(sl.Strings(1), fDir + "a.jpg");
    // The last argument chooses between full paths, as in the call above, and bare names, as here.
    TRSDirContent::PopulateStrings(fDir + "*", sl, false, true, false, false);
    ASSERT_EQ(sl.Count(), 1);
    EXPECT_EQ(sl.Strings(0), "c");

    // Without hidden entries .b.jpg is passed over, so a.jpg is the first match. The result
    // carries the folder path.
    EXPECT_EQ(FindFirstMatchingFile(fDir + "*", true, false, false), fDir + "a.jpg");
    EXPECT_EQ(FindFirstMatchingFile(fDir + "*", false, true, false), fDir + "c");
    EXPECT_EQ(FindFirstMatchingFile(fDir + "*.png", true, true, true), "");
}

TEST_F(DirListTest, SizesAndFolderTests) {
    EXPECT_EQ(GetFileSizeByName(fDir + "a.jpg"), 5);
    EXPECT_EQ(GetFileSizeByName(fDir + "missing"), 0);
    EXPECT_EQ(GetFileSizeByName(fDir + "c"), 0);
    EXPECT_EQ(GetFileSizeByName(""), 0);
    // A sparse 5 GiB file: sizes beyond 32 bits.
    { std::ofstream(fDir + "big.bin"); }
    std::error_code ec;
    // Some file systems refuse a file this large. The check is then skipped, since that says
    // nothing about the size query.
    fs::resize_file(fDir + "big.bin", 5368709120ULL, ec);
    if (!ec) {
        EXPECT_EQ(GetFileSizeByName(fDir + "big.bin"), 5368709120LL);
    }

    EXPECT_TRUE(IsDirectory(fDir + "c"));
    EXPECT_TRUE(IsDirectory(fDir + "c/"));
    EXPECT_FALSE(IsDirectory(fDir + "a.jpg"));
    EXPECT_FALSE(IsDirectory(fDir + "missing"));
    EXPECT_FALSE(IsDirectory(""));

    // Starting from -1 shows that the call really writes its results, both the values on success
    // and the zeros on failure.
    int64_t size = -1;
    TDateTime created = -1, edited = -1;
    EXPECT_TRUE(GetFileTimesAndSize(fDir + "a.jpg", size, created, edited));
    EXPECT_EQ(size, 5);
    EXPECT_NEAR(edited, Now(), 1.0 / 24);
    EXPECT_EQ(created, edited);
    EXPECT_FALSE(GetFileTimesAndSize(fDir + "missing", size, created, edited));
    EXPECT_EQ(size, 0);
    EXPECT_EQ(created, 0);
    EXPECT_EQ(edited, 0);

    // The high half comes first: 1 and 0 give 2^32. The low half must not be sign-extended, or the
    // second line would give -1 in place of 4294967295.
    EXPECT_EQ(MakeInt64(1, 0), 4294967296LL);
    EXPECT_EQ(MakeInt64(0, 0xFFFFFFFFu), 4294967295LL);
    EXPECT_EQ(MakeInt64(0xFFFFFFFFu, 0xFFFFFFFFu), -1);
}

TEST(FileTimeTest, ZeroAndRoundTrip) {
    // A zero file time gives date 0, not the first day of 1970.
    EXPECT_EQ(FileTimeToLocalDateTime(TRSFileTime{}), 0);
    const TDateTime v = EncodeDateTime(2021, 7, 14, 15, 30, 45, 250);
    TRSFileTime ft;
    LocalDateTimeToFileTime(ft, v);
    EXPECT_EQ(ft.Nanoseconds, 250000000);
    // 1e-8 of a day is just under a millisecond, so the 250 ms must survive the round trip.
    EXPECT_NEAR(FileTimeToLocalDateTime(ft), v, 1e-8);
    // Seconds since 1970 UTC: whatever the zone, within a day of the UTC reading.
    EXPECT_NEAR(static_cast<double>(ft.Seconds), static_cast<double>(DateTimeToUnix(v, true)), 86400);
}

} // namespace rsdirlist_test
} // namespace rs
