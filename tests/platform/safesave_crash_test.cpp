// Saves that die or run out of room: the file being replaced stays byte-identical, and what
// an interrupted save leaves behind is either nothing or a temporary file that the next save
// removes. Also the class library's file stream in create mode, which saves this way.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "classes.h"
#include "file_util.h"
#include "forked_child.h"
#include "safesave.h"
#include "safesave_forms.h"
#include "stringlist.h"
#include "temp_dir.h"

namespace rs {
namespace safesave_crash_test {

using Bytes = std::vector<uint8_t>;
using test::ReadAll;
using test::ReadBytes;
using test::WriteAll;

Bytes Pattern(size_t n, uint8_t seed) {
    Bytes v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(i * 31 + seed);
    return v;
}

bool IsTempOf(const std::string& Entry, const std::string& Target) {
    const std::string prefix = "." + Target + ".rstmp-";
    return Entry.size() == prefix.size() + 6 && Entry.compare(0, prefix.size(), prefix) == 0;
}

class SaveInterrupted : public test::SafeSaveFormTest {
  protected:
    const std::string name = dir.File("a.bin");
    const Bytes original = Pattern(100000, 7);
    void SetUp() override { WriteAll(name, original); }
};
RS_SAFESAVE_FORMS(SaveInterrupted);

// A save killed while it writes: the original is untouched; a nameless save leaves nothing,
// a named one a hidden temporary file that no save removes while its creator lives and the
// next save removes once it is gone.
TEST_P(SaveInterrupted, KilledWhileWriting) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(ready[0]);
        TFileStream f(name, fmCreate);
        const Bytes fresh = Pattern(1 << 20, 99);
        f.WriteBuffer(fresh.data(), static_cast<int64_t>(fresh.size()));
        (void)!::write(ready[1], "w", 1);
        for (;;)
            ::pause(); // killed here, the save pending
    }
    ::close(ready[1]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);

    const std::set<std::string> during = dir.Entries();
    if (GetParam()) {
        EXPECT_EQ(during, std::set<std::string>{"a.bin"}) << "a nameless save shows nothing";
    } else {
        ASSERT_EQ(during.size(), 2u);
        std::string temp;
        for (const auto& e : during)
            if (e != "a.bin")
                temp = e;
        EXPECT_TRUE(IsTempOf(temp, "a.bin")) << temp;
        EXPECT_EQ(RemoveStaleSafeSaveFiles(name), 0) << "its creator still holds it";
        EXPECT_EQ(dir.Entries(), during);
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));

    EXPECT_EQ(ReadBytes(name), original);
    EXPECT_EQ(dir.Entries().size(), GetParam() ? 1u : 2u);

    // The next save puts its own content in place and takes the stale file away.
    TFileStream f(name, fmCreate);
    f.WriteBuffer("next", 4);
    f.Commit();
    EXPECT_EQ(ReadAll(name), "next");
    EXPECT_EQ(dir.Entries(), std::set<std::string>{"a.bin"});
}

// A disk that fills up (the file size limit, its signal ignored): every saver raises and
// the original stays byte-identical, with nothing left beside it.
TEST_P(SaveInterrupted, FullDisk) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim {
            256 << 10, 256 << 10
        };
        if (::setrlimit(RLIMIT_FSIZE, &lim) != 0)
            ::_exit(10);
        const Bytes fresh = Pattern(1 << 20, 3);
        int raised = 0;
        try {
            TFileStream f(name, fmCreate);
            f.WriteBuffer(fresh.data(), static_cast<int64_t>(fresh.size()));
        } catch (const EWriteError&) {
            raised |= 1;
        }
        try {
            TMemoryStream m;
            m.WriteBuffer(fresh.data(), static_cast<int64_t>(fresh.size()));
            m.SaveToFile(name);
        } catch (const EWriteError&) {
            raised |= 2;
        }
        try {
            TStringList l;
            l.Add(std::string(1 << 20, 'x'));
            l.SaveToFile(name);
        } catch (const EWriteError&) {
            raised |= 4;
        }
        ::_exit(raised == 7 ? 0 : 20 + raised);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a saver did not raise (bit set: raised)";
    EXPECT_EQ(ReadBytes(name), original);
    EXPECT_EQ(dir.Entries(), std::set<std::string>{"a.bin"});
}

TEST(SafeSaveStale, OnlyThisTargetsAbandonedTemporaryFilesGo) {
    test::ScopedNameless named(false);
    test::TempDir dir;
    const std::string name = dir.File("a.bin");
    WriteAll(name, "old");
    // Abandoned files of a.bin (no process holds them), and look-alikes that must stay.
    const std::vector<std::string> stale = {".a.bin.rstmp-AbC123", ".a.bin.rstmp-zzzzzz"};
    const std::vector<std::string> keep = {".a.bin.rstmp-short", ".b.bin.rstmp-AbC123", "a.bin.AbC123",
                                           ".a.bin.rstmp-AbC1234"};
    for (const auto& e : stale)
        WriteAll(dir.File(e), "x");
    for (const auto& e : keep)
        WriteAll(dir.File(e), "x");
    ASSERT_EQ(::mkdir(dir.File(".a.bin.rstmp-folder").c_str(), 0700), 0); // not a file
    ASSERT_EQ(::symlink(name.c_str(), dir.File(".a.bin.rstmp-linkto").c_str()), 0);

    // A save in progress in this process holds its file.
    TSafeSaveFile live;
    ASSERT_TRUE(BeginSafeSave(dir.File("c.bin"), live));
    const std::string liveName = live.TempName.substr(dir.Path().size() + 1);
    EXPECT_EQ(RemoveStaleSafeSaveFiles(dir.File("c.bin")), 0);

    EXPECT_EQ(RemoveStaleSafeSaveFiles(name), 2);
    std::set<std::string> expected(keep.begin(), keep.end());
    expected.insert({"a.bin", ".a.bin.rstmp-folder", ".a.bin.rstmp-linkto", liveName});
    EXPECT_EQ(dir.Entries(), expected);
    AbandonSafeSave(live);
    ::close(live.Handle);
}

// ---------------------------------------------------------------- the file stream

class FileStreamCreate : public test::SafeSaveFormTest {};
RS_SAFESAVE_FORMS(FileStreamCreate);

TEST_P(FileStreamCreate, OldContentUntilCommitAndItsModeAfter) {
    const std::string name = dir.File("a.bin");
    WriteAll(name, "old content");
    ASSERT_EQ(::chmod(name.c_str(), 0600), 0);
    {
        TFileStream f(name, fmCreate);
        EXPECT_EQ(f.Size(), 0) << "a new content starts empty";
        f.WriteBuffer("new", 3);
        f.SetPosition(0);
        char back[3];
        f.ReadBuffer(back, 3); // read and write, as before
        EXPECT_EQ(std::string(back, 3), "new");
        EXPECT_EQ(ReadAll(name), "old content");
    } // the destructor commits
    EXPECT_EQ(ReadAll(name), "new");
    struct stat st {};
    ASSERT_EQ(::stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // An exception on the way out drops the new content; Discard does so explicitly.
    try {
        TFileStream f(name, fmCreate);
        f.WriteBuffer("half", 4);
        throw std::runtime_error("writer failed");
    } catch (const std::runtime_error&) {
    }
    {
        TFileStream f(name, fmCreate);
        f.WriteBuffer("dropped", 7);
        f.Discard();
        f.Commit(); // nothing left to commit
    }
    EXPECT_EQ(ReadAll(name), "new");
    EXPECT_EQ(dir.Entries(), std::set<std::string>{"a.bin"});
}

// Targets that are not regular files are written as they are when the caller asks for it,
// never replaced.
TEST(FileStreamCreateSpecial, DevicesAndPipesAreWrittenInPlace) {
    {
        TFileStream f("/dev/null", fmCreate | fmWriteSpecial);
        f.WriteBuffer("discarded", 9);
        f.Commit();
    }
    struct stat st {};
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    test::TempDir dir;
    const std::string fifo = dir.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    {
        TFileStream f(fifo, fmCreate | fmWriteSpecial);
        f.WriteBuffer("through", 7);
    }
    char back[8] = {};
    EXPECT_EQ(::read(reader, back, sizeof back), 7);
    EXPECT_STREQ(back, "through");
    ::close(reader);
    ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(dir.Entries(), std::set<std::string>{"fifo"});
}

// ---------------------------------------------------------------- a folder that takes no new file

// A file that may be written in a folder that may not: the new content is staged elsewhere
// and copied over the old one only on Commit. Permissions do not bind the superuser, so the
// saves run as an ordinary user in a child (RunAsOrdinaryUser).
class FixedFolder : public ::testing::Test {
  protected:
    test::TempDir dir;
    const std::string name = dir.File("a.bin");
    const Bytes original = Pattern(100000, 7);
    void SetUp() override {
        WriteAll(name, original);
        ASSERT_EQ(::chmod(name.c_str(), 0640), 0);
        ASSERT_TRUE(test::GiveToOrdinaryUser(dir.Path()));
        ASSERT_TRUE(test::GiveToOrdinaryUser(name));
        ASSERT_EQ(::chmod(dir.Path().c_str(), 0555), 0);
    }
    void TearDown() override { ::chmod(dir.Path().c_str(), 0755); }
    // Runs Body as the ordinary user; it must end with exit code 0.
    void ExpectChild(const std::function<int()>& Body, const char* Codes) {
        const test::ChildOutcome out = test::RunAsOrdinaryUser([&] {
            if (::access(dir.Path().c_str(), W_OK) == 0)
                return 90; // the folder's permissions do not bind this user
            return Body();
        });
        ASSERT_TRUE(out.Exited) << "signal " << out.Signal;
        EXPECT_EQ(out.ExitCode, 0) << Codes << "; 90: folder writable, 125: raised";
    }
};

TEST_F(FixedFolder, FileIsRewrittenAndNoNewFileIsMade) {
    ExpectChild(
        [&] {
            {
                TFileStream f(name, fmCreate);
                f.WriteBuffer("new", 3);
                if (ReadBytes(name) != original)
                    return 1; // touched before the commit
                f.Commit();
            }
            try {
                TFileStream f(dir.File("b.bin"), fmCreate);
                return 2; // a new file where none can be made
            } catch (const EFCreateError&) {
            }
            return 0;
        },
        "1: old content changed before the commit, 2: new file made");
    EXPECT_EQ(ReadAll(name), "new");
    struct stat st {};
    ASSERT_EQ(::stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(dir.Entries(), std::set<std::string>{"a.bin"});
}

// Killed while writing (before the commit): the file keeps every old byte.
TEST_F(FixedFolder, KilledWhileWritingKeepsTheOldFile) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    Bytes during;
    std::thread killer([&] {
        pid_t pid = 0;
        if (::read(ready[0], &pid, sizeof pid) == static_cast<ssize_t>(sizeof pid)) {
            during = ReadBytes(name);
            ::kill(pid, SIGKILL);
        }
    });
    const test::ChildOutcome out = test::RunAsOrdinaryUser([&] {
        if (::access(dir.Path().c_str(), W_OK) == 0)
            return 90;
        TFileStream f(name, fmCreate);
        const Bytes fresh = Pattern(1 << 20, 99);
        f.WriteBuffer(fresh.data(), static_cast<int64_t>(fresh.size()));
        const pid_t self = ::getpid();
        (void)!::write(ready[1], &self, sizeof self);
        for (;;)
            ::pause(); // killed here, the save pending
        return 0;
    });
    ::close(ready[1]);
    killer.join();
    ::close(ready[0]);
    ASSERT_FALSE(out.Exited) << "exit code " << out.ExitCode << " (90: folder writable)";
    EXPECT_EQ(out.Signal, SIGKILL);
    EXPECT_EQ(during, original) << "while the save was pending";
    EXPECT_EQ(ReadBytes(name), original);
    EXPECT_EQ(dir.Entries(), std::set<std::string>{"a.bin"});
}

// A disk that fills up at the commit (the file size limit, its signal ignored): the commit
// raises and the file keeps its old length and every old byte.
TEST_F(FixedFolder, FullDiskAtTheCommitKeepsTheOldFile) {
    ExpectChild(
        [&] {
            ::signal(SIGXFSZ, SIG_IGN);
            TFileStream f(name, fmCreate);
            const Bytes fresh = Pattern(1 << 20, 3);
            f.WriteBuffer(fresh.data(), static_cast<int64_t>(fresh.size()));
            struct rlimit lim {
                256 << 10, 256 << 10
            };
            if (::setrlimit(RLIMIT_FSIZE, &lim) != 0)
                return 1;
            try {
                f.Commit();
            } catch (const EFCreateError&) {
                return 0;
            }
            return 2;
        },
        "1: no limit, 2: the commit did not raise");
    EXPECT_EQ(ReadBytes(name), original);
    EXPECT_EQ(dir.Entries(), std::set<std::string>{"a.bin"});
}

} // namespace safesave_crash_test
} // namespace rs
