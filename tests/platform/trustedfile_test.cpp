#include "trustedfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "file_util.h"
#include "temp_dir.h"

namespace rs {
namespace trustedfile_test {

using test::TempDir;

// The rule for files and folders that hold code, as a table.
TEST(TrustedFile, WhoMayOwnAndWrite) {
    constexpr uint32_t me = 1000, myGroup = 1000, other = 1001, root = 0;
    struct Case {
        const char* What;
        uint32_t Owner, Group, Mode;
        bool Trusted;
    };
    const Case cases[] = {
        {"mine, closed", me, myGroup, 0755, true},
        {"the superuser's, closed", root, root, 0755, true},
        {"another user's, closed", other, other, 0755, false},
        {"mine, everyone may write", me, myGroup, 0757, false},
        {"the superuser's sticky folder everyone may write", root, root, 01777, false},
        {"mine, my group may write", me, myGroup, 0775, true},
        {"mine, the superuser's group may write", me, root, 0775, true},
        {"mine, another group may write", me, other, 0775, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(TrustedEntry(c.Owner, c.Group, c.Mode, me, myGroup), c.Trusted);
    }
}

// Paths walked by hand: links followed where the rule allows, the last component's too; a
// missing last component is fine, a missing folder is not.
TEST(TrustedFile, PathsAreWalkedLinkByLink) {
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.File("sub").c_str(), 0700), 0);
    test::WriteAll(dir.File("sub/f"), "x");
    ASSERT_EQ(::symlink("sub", dir.File("ls").c_str()), 0);
    ASSERT_EQ(::symlink("../sub/f", dir.File("sub/lf").c_str()), 0);
    ASSERT_EQ(::symlink("loop", dir.File("loop").c_str()), 0);
    ASSERT_EQ(::symlink("sub/", dir.File("lslash").c_str()), 0);
    struct Case {
        std::string Path;
        bool Ok;
        std::string Shown; // the path that leads there, or the errno expected
        int Err;
    };
    const std::string d = dir.Path() + "/";
    const std::vector<Case> cases = {
        {d + "sub/f", true, d + "sub/f", 0},
        {d + "ls/f", true, d + "sub/f", 0},
        {d + "ls/lf", true, d + "sub/../sub/f", 0},
        {d + "ls//new", true, d + "sub/new", 0},
        {d + "missing/new", false, "", ENOENT},
        {d + "sub/f/x", false, "", ENOTDIR},
        {d + "loop", false, "", ELOOP},
        {d + "sub/", false, "", EISDIR},
        {d + "sub/..", false, "", EISDIR},
        {d + "lslash", false, "", EISDIR},
        {"/", false, "", EISDIR},
        {"", false, "", ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        TResolvedPath r;
        errno = 0;
        ASSERT_EQ(ResolvePath(c.Path, nullptr, r), c.Ok);
        if (c.Ok) {
            EXPECT_EQ(r.Path(), c.Shown);
            EXPECT_TRUE(r.Folder.Valid());
        } else {
            EXPECT_EQ(errno, c.Err);
        }
    }
    // A rule that refuses every link stops at the first one.
    TResolvedPath r;
    errno = 0;
    EXPECT_FALSE(ResolvePath(
        d + "ls/f", [](uint32_t, uint32_t, uint32_t, uint32_t) { return false; }, r));
    EXPECT_EQ(errno, EACCES);
    EXPECT_TRUE(ResolvePath(
        d + "sub/f", [](uint32_t, uint32_t, uint32_t, uint32_t) { return false; }, r));
    // Without following the last component, a link there is the name walked to (the folder's
    // links are still followed), and one that ends the path in a folder is a folder still.
    for (const auto& [path, shown] :
         {std::pair{d + "ls/lf", d + "sub/lf"}, std::pair{d + "loop", d + "loop"}}) {
        ASSERT_TRUE(ResolvePath(path, nullptr, r, false)) << path;
        EXPECT_EQ(r.Path(), shown);
    }
    EXPECT_FALSE(ResolvePath(d + "ls/", nullptr, r, false));
    EXPECT_EQ(errno, EISDIR);
}

// What is opened is what was checked: a file that is no regular file, or that is missing, is
// refused with its reason; the descriptor of a trusted one reads the file.
TEST(TrustedFile, OpenedOnlyWhenTrusted) {
    TempDir dir(GetProgramFolder());
    test::WriteAll(dir.File("f"), "content");
    ASSERT_EQ(::chmod(dir.File("f").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo(dir.File("pipe").c_str(), 0600), 0);
    std::string reason;
    TFileHandle f = OpenTrustedFile(dir.File("f"), &reason);
    ASSERT_TRUE(f.Valid()) << reason;
    char buf[8] = {};
    EXPECT_EQ(::read(f.Get(), buf, sizeof buf), 7);
    EXPECT_FALSE(OpenTrustedFile(dir.File("pipe"), &reason).Valid());
    EXPECT_EQ(reason, "not a regular file");
    EXPECT_FALSE(OpenTrustedFile(dir.File("absent"), &reason).Valid());
    EXPECT_EQ(reason, "file not found");
    ASSERT_EQ(::chmod(dir.File("f").c_str(), 0646), 0);
    EXPECT_FALSE(OpenTrustedFile(dir.File("f"), &reason).Valid());
    EXPECT_EQ(reason, "file owned or writable by another user");
    ASSERT_EQ(::chmod(dir.File("f").c_str(), 0644), 0);
    ASSERT_EQ(::chmod(dir.Path().c_str(), 01777), 0);
    EXPECT_FALSE(OpenTrustedFile(dir.File("f"), &reason).Valid());
    EXPECT_EQ(reason, "folder owned or writable by another user") << "sticky or not";
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0700), 0);
}

} // namespace trustedfile_test
} // namespace rs
