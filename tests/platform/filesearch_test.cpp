/*
 * Checks mask matching on plain strings, then directory searches on a real temporary folder. The
 * fixture fills the folder with files, links, a subfolder and a pipe before each search test. Its
 * List helper runs a search from FindFirst through FindNext to FindClose; the TSearchRec carries
 * the position between calls, 0 means it holds an entry, and ENOENT means there are no more.
 */
#include "filesearch.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <vector>

#include "sysutils.h"
#include "temp_dir.h"

namespace rs {
namespace filesearch_test {

TEST(MatchesMaskTest, WildcardsLikeTheFileDialogs) {
    struct Case {
        const char* name;
        const char* mask;
        bool match;
    };
    // A star may have to give up its first guess: with "abcabd" and "*abd", matching at the start
    // fails on c against d, so the star must take "abc" before the rest fits.
    const Case cases[] = {
        {"photo.JPG", "*.jpg", true},
        {"photo.jpeg", "*.jpg", false},
        {"noext", "*.*", true},
        {"a.b.c", "*.c", true},
        {"abc", "a?c", true},
        {"ac", "a?c", false},
        {"caf\xC3\xA9.png", "caf?.png", true}, // one character, two bytes
        {"x", "", false},
        {"", "*", true},
        {"aaab", "*a*b", true},
        {"abcabd", "*abd", true},
        {"img_001.tif", "IMG_???.TIF", true},
        {"img_01.tif", "img_???.tif", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesMask(c.name, c.mask), c.match) << c.name << " ~ " << c.mask;
}

class FindFilesTest : public ::testing::Test {
  protected:
    // b.JPG is made before a.jpg, so creation order alone cannot pass for the sorted order
    // expected later. Its five bytes are the size checked in SizesTimesAndErrors.
    void SetUp() override {
        Touch("b.JPG", "12345");
        Touch("a.jpg", "1");
        Touch(".hidden", "");
        Touch("ro.txt", "x");
        ::chmod(dir.File("ro.txt").c_str(), 0444);
        ASSERT_TRUE(CreateDir(dir.File("sub")));
        // A relative link target is resolved from the folder that holds the link, so this leads to
        // sub, while "nowhere" below has no entry to lead to.
        ASSERT_EQ(::symlink("sub", dir.File("link").c_str()), 0);
        ASSERT_EQ(::symlink("nowhere", dir.File("dangling").c_str()), 0);
        ASSERT_EQ(::mkfifo(dir.File("pipe").c_str(), 0600), 0);
    }
    void Touch(const std::string& name, const std::string& content) {
        FILE* f = std::fopen(dir.File(name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
    }
    // name -> attributes of every entry found.
    std::map<std::string, int32_t> List(const std::string& mask, int32_t attr,
                                        std::vector<std::string>* order = nullptr) {
        std::map<std::string, int32_t> out;
        TSearchRec sr;
        int32_t r = FindFirst(dir.File(mask), attr, sr);
        while (r == 0) {
            out[sr.Name] = sr.Attr;
            if (order)
                order->push_back(sr.Name);
            r = FindNext(sr);
        }
        // Any nonzero code ends the loop, so this tells a search that ran out of entries from one
        // that broke off with another error.
        EXPECT_EQ(r, ENOENT);
        FindClose(sr);
        return out;
    }
    test::TempDir dir;
};

TEST_F(FindFilesTest, AttributesDecideWhatQualifies) {
    std::vector<std::string> order;
    // Attribute 0 leaves out hidden entries, folders, the link to a folder and the pipe. A
    // read-only file and a link without a target still qualify.
    auto files = List("*", 0, &order);
    EXPECT_EQ(order, (std::vector<std::string>{"a.jpg", "b.JPG", "dangling", "ro.txt"}))
        << "plain files, sorted";
    EXPECT_EQ(files["ro.txt"], faArchive | faReadOnly);
    EXPECT_EQ(files["dangling"] & faSymLink, faSymLink);

    auto all = List("*", faAnyFile);
    // Presence is checked with count before the values are read, because operator[] on the map
    // would add a missing name with attributes 0.
    for (const char* n : {".", "..", ".hidden", "sub", "link", "pipe", "a.jpg"})
        EXPECT_EQ(all.count(n), 1u) << n;
    EXPECT_EQ(all["sub"], faDirectory);
    EXPECT_EQ(all["link"], faDirectory | faSymLink) << "a link to a folder is a folder";
    EXPECT_EQ(all[".hidden"], faArchive | faHidden);
    EXPECT_EQ(all["pipe"], faSysFile);

    auto dirs = List("*", faDirectory);
    EXPECT_EQ(dirs.count("sub"), 1u);
    EXPECT_EQ(dirs.count(".hidden"), 0u);
    EXPECT_EQ(dirs.count("pipe"), 0u);

    auto jpgs = List("*.jpg", 0);
    EXPECT_EQ(jpgs.size(), 2u) << "masks ignore ASCII case";
}

TEST_F(FindFilesTest, SizesTimesAndErrors) {
    TSearchRec sr;
    // The mask has no wildcard and differs in case from the file, yet Name comes back as spelled
    // on disk.
    ASSERT_EQ(FindFirst(dir.File("b.jpg"), 0, sr), 0);
    EXPECT_EQ(sr.Name, "b.JPG");
    EXPECT_EQ(sr.Size, 5);
    EXPECT_NEAR(sr.TimeStamp, Now(), 1.0 / 24) << "modified just now (local time)";
    EXPECT_EQ(FindNext(sr), ENOENT);
    FindClose(sr);
    EXPECT_EQ(FindNext(sr), ENOENT) << "after FindClose";

    EXPECT_EQ(FindFirst(dir.File("*.none"), faAnyFile, sr), ENOENT);
    EXPECT_EQ(FindFirst(dir.File("missing/*"), faAnyFile, sr), ENOENT);
    // A file stands where the folder should be. Only failure is required, not a particular code.
    EXPECT_NE(FindFirst(dir.File("a.jpg/*"), faAnyFile, sr), 0) << "not a folder";
    EXPECT_EQ(FindFirst(dir.Path() + "/", faAnyFile, sr), ENOENT) << "no mask";
}

} // namespace filesearch_test
} // namespace rs
