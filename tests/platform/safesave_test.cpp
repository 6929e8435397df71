#include "safesave.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "file_util.h"
#include "forked_child.h"
#include "safesave_forms.h"
#include "temp_dir.h"

namespace rs {
namespace safesave_test {

using test::ReadAll;
using test::WriteAll;

mode_t ModeOf(const std::string& name) {
    struct stat st {};
    EXPECT_EQ(::stat(name.c_str(), &st), 0);
    return st.st_mode & 07777;
}

// Both forms of the temporary file: nameless (where the file system has it) and named.
class SafeSaveForms : public test::SafeSaveFormTest {};
RS_SAFESAVE_FORMS(SafeSaveForms);

TEST_P(SafeSaveForms, TargetKeepsItsContentUntilFinishedThenTakesTheNewOneAndItsMode) {
    const std::string name = dir.File("a.txt");
    WriteAll(name, "old content");
    ASSERT_EQ(::chmod(name.c_str(), 0640), 0);

    TSafeSaveFile save;
    ASSERT_TRUE(BeginSafeSave(name, save));
    struct stat st {};
    ASSERT_EQ(::fstat(save.Handle, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    if (save.Nameless) {
        EXPECT_TRUE(save.TempName.empty());
        EXPECT_EQ(dir.Entries(), std::set<std::string>{"a.txt"}) << "nothing in the folder while writing";
    } else {
        EXPECT_FALSE(GetParam()) << "this file system offers nameless files";
        EXPECT_EQ(save.TempName.rfind(dir.Path() + "/.a.txt.rstmp-", 0), 0u) << save.TempName;
        EXPECT_EQ(save.TempName.size(), dir.Path().size() + 1 + std::string(".a.txt.rstmp-XXXXXX").size());
        EXPECT_EQ(ModeOf(save.TempName), 0600u);
    }
    ASSERT_EQ(::write(save.Handle, "new", 3), 3);
    EXPECT_EQ(ReadAll(name), "old content");
    ASSERT_EQ(FinishSafeSave(save), 0);
    ::close(save.Handle);
    EXPECT_EQ(ReadAll(name), "new");
    EXPECT_EQ(ModeOf(name), 0640u);
    EXPECT_EQ(dir.Entries(), std::set<std::string>{"a.txt"});
    EXPECT_EQ(FinishSafeSave(save), EBADF) << "finished once";
}

// A name at the file system's limit still has a temporary file beside it.
TEST_P(SafeSaveForms, LongestNamesSave) {
    const std::string name = dir.File(std::string(255, 'n'));
    WriteAll(name, "old");
    TSafeSaveFile save;
    ASSERT_TRUE(BeginSafeSave(name, save)) << std::strerror(errno);
    ASSERT_EQ(::write(save.Handle, "new", 3), 3);
    ASSERT_EQ(FinishSafeSave(save), 0);
    ::close(save.Handle);
    EXPECT_EQ(ReadAll(name), "new");
    EXPECT_EQ(dir.Entries().size(), 1u);
}

TEST(SafeSave, AbandonLeavesTheTargetAndNoTemporaryFile) {
    test::TempDir dir;
    const std::string name = dir.File("a.txt");
    WriteAll(name, "old");
    TSafeSaveFile save;
    ASSERT_TRUE(BeginSafeSave(name, save));
    ASSERT_EQ(::write(save.Handle, "garbage", 7), 7);
    AbandonSafeSave(save);
    ::close(save.Handle);
    EXPECT_EQ(ReadAll(name), "old");
    EXPECT_EQ(dir.Entries(), std::set<std::string>{"a.txt"});
}

TEST(SafeSave, NewFileGetsTheUsualPermissions) {
    test::TempDir dir;
    const std::string name = dir.File("new.bin");
    const mode_t um = ::umask(022);
    TSafeSaveFile save;
    ASSERT_TRUE(BeginSafeSave(name, save));
    ASSERT_EQ(FinishSafeSave(save), 0);
    ::close(save.Handle);
    ::umask(um);
    EXPECT_EQ(ModeOf(name), 0644u);
}

// A symbolic link is saved through, as editors do: the file it names (at the end of a chain,
// relative links taken from their own folder) gets the content, and every link stays a
// link; a dangling link creates the file it names.
TEST_P(SafeSaveForms, SymbolicLinksAreSavedThrough) {
    ASSERT_EQ(::mkdir(dir.File("sub").c_str(), 0700), 0);
    struct Case {
        const char* What;
        std::vector<std::pair<std::string, std::string>> Links; // link name, what it holds
        std::string Real;                                       // the file saved to
        bool Exists;
    };
    const std::vector<Case> cases = {
        {"absolute, existing", {{"l1", dir.File("r1")}}, "r1", true},
        {"relative, existing", {{"l2", "sub/r2"}}, "sub/r2", true},
        {"absolute, dangling", {{"l3", dir.File("r3")}}, "r3", false},
        {"relative, dangling", {{"l4", "sub/r4"}}, "sub/r4", false},
        {"chain, dangling", {{"l5", "sub/l5b"}, {"sub/l5b", "../r5"}}, "r5", false},
        {"chain, existing", {{"l6", dir.File("l6b")}, {"l6b", "sub/r6"}}, "sub/r6", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        for (const auto& [link, held] : c.Links)
            ASSERT_EQ(::symlink(held.c_str(), dir.File(link).c_str()), 0);
        if (c.Exists)
            WriteAll(dir.File(c.Real), "old");
        TSafeSaveFile save;
        ASSERT_TRUE(BeginSafeSave(dir.File(c.Links.front().first), save)) << std::strerror(errno);
        ASSERT_EQ(::write(save.Handle, "new", 3), 3);
        ASSERT_EQ(FinishSafeSave(save), 0);
        ::close(save.Handle);
        for (const auto& [link, held] : c.Links) {
            struct stat st {};
            ASSERT_EQ(::lstat(dir.File(link).c_str(), &st), 0);
            EXPECT_TRUE(S_ISLNK(st.st_mode)) << link;
        }
        struct stat st {};
        ASSERT_EQ(::lstat(dir.File(c.Real).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(ReadAll(dir.File(c.Real)), "new");
    }
}

// Links that lead round in a circle: the save fails with ELOOP and creates nothing.
TEST(SafeSave, CircularLinksFail) {
    test::TempDir dir;
    ASSERT_EQ(::symlink("b", dir.File("a").c_str()), 0);
    ASSERT_EQ(::symlink("a", dir.File("b").c_str()), 0);
    TSafeSaveFile save;
    errno = 0;
    EXPECT_FALSE(BeginSafeSave(dir.File("a"), save));
    EXPECT_EQ(errno, ELOOP);
    EXPECT_EQ(dir.Entries(), (std::set<std::string>{"a", "b"}));
}

TEST(SafeSave, FailuresSetErrnoAndCreateNothing) {
    test::TempDir dir;
    TSafeSaveFile save;
    errno = 0;
    EXPECT_FALSE(BeginSafeSave(dir.Path(), save));
    EXPECT_EQ(errno, EISDIR);
    EXPECT_FALSE(BeginSafeSave(dir.File("missing/x.txt"), save));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(BeginSafeSave("", save));
    if (::geteuid() != 0) { // the superuser may write anything
        const std::string ro = dir.File("ro.txt");
        WriteAll(ro, "keep");
        ASSERT_EQ(::chmod(ro.c_str(), 0444), 0);
        EXPECT_FALSE(BeginSafeSave(ro, save));
        EXPECT_EQ(errno, EACCES);
    }
    EXPECT_EQ(FinishSafeSave(save), EBADF);
    for (const auto& e : dir.Entries())
        EXPECT_EQ(e.find(".txt."), std::string::npos) << e;
}

TEST(SafeSave, ReadOnlyTargetReplacedOnlyWhenAsked) {
    // Run as an ordinary user (the superuser may write anything), in a folder it may write.
    test::TempDir dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
    const std::string ro = dir.File("ro.txt");
    const test::ChildOutcome out = test::RunAsOrdinaryUser([&] {
        WriteAll(ro, "keep");
        if (::chmod(ro.c_str(), 0444) != 0)
            return 11;
        TSafeSaveFile save;
        if (BeginSafeSave(ro, save) || errno != EACCES)
            return 12; // refused without being asked
        if (!BeginSafeSave(ro, save, true))
            return 13;
        if (::write(save.Handle, "new", 3) != 3 || FinishSafeSave(save) != 0)
            return 14;
        ::close(save.Handle);
        return 0;
    });
    ASSERT_TRUE(out.Exited);
    EXPECT_EQ(out.ExitCode, 0);
    EXPECT_EQ(ReadAll(ro), "new");
    EXPECT_EQ(ModeOf(ro), 0444u) << "the new file stays read-only";
    EXPECT_EQ(dir.Entries(), std::set<std::string>{"ro.txt"});
}

} // namespace safesave_test
} // namespace rs
