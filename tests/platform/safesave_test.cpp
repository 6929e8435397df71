#include "safesave.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "file_util.h"
#include "temp_dir.h"

namespace rs {
namespace {

using test::ReadAll;
using test::WriteAll;

mode_t ModeOf(const std::string& name) {
    struct stat st {};
    EXPECT_EQ(::stat(name.c_str(), &st), 0);
    return st.st_mode & 07777;
}

TEST(SafeSave, TargetKeepsItsContentUntilFinishedThenTakesTheNewOneAndItsMode) {
    test::TempDir dir;
    const std::string name = dir.File("a.txt");
    WriteAll(name, "old content");
    ASSERT_EQ(::chmod(name.c_str(), 0640), 0);

    TSafeSaveFile save;
    ASSERT_TRUE(BeginSafeSave(name, save));
    EXPECT_EQ(ModeOf(save.TempName), 0600u);
    EXPECT_EQ(save.TempName.rfind(dir.Path() + "/", 0), 0u) << "temporary file beside the target";
    ASSERT_EQ(::write(save.Handle, "new", 3), 3);
    EXPECT_EQ(ReadAll(name), "old content");
    ASSERT_EQ(FinishSafeSave(save), 0);
    ::close(save.Handle);
    EXPECT_EQ(ReadAll(name), "new");
    EXPECT_EQ(ModeOf(name), 0640u);
    EXPECT_EQ(dir.Entries(), std::set<std::string>{"a.txt"});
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

TEST(SafeSave, SymbolicLinkIsSavedThrough) {
    test::TempDir dir;
    const std::string real = dir.File("real.txt"), link = dir.File("link.txt");
    WriteAll(real, "old");
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
    TSafeSaveFile save;
    ASSERT_TRUE(BeginSafeSave(link, save));
    ASSERT_EQ(::write(save.Handle, "new", 3), 3);
    ASSERT_EQ(FinishSafeSave(save), 0);
    ::close(save.Handle);
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadAll(real), "new");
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

} // namespace
} // namespace rs
