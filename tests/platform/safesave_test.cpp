#include "safesave.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>
#include <vector>

#include "classes.h"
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

// The form for files that arrive from elsewhere: a link at the name is neither followed nor
// (unless asked) replaced; a name taken meanwhile fails the finish with the save still pending,
// and another name finishes it.
TEST_P(SafeSaveForms, NewFilesNeverFollowALinkAndReplaceOnlyWhenAsked) {
    const std::string secret = dir.File("secret");
    WriteAll(secret, "secret");
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    const std::string link = dir.File("link.jpg");
    ASSERT_EQ(::symlink(secret.c_str(), link.c_str()), 0);
    ASSERT_EQ(::symlink(dir.File("nothing").c_str(), dir.File("dangling.jpg").c_str()), 0);
    TSafeSaveFile save;
    for (const char* taken : {"link.jpg", "dangling.jpg", "secret"}) {
        errno = 0;
        EXPECT_FALSE(BeginNewFileSave(dir.File(taken), save, false)) << taken;
        EXPECT_EQ(errno, EEXIST) << taken;
    }
    EXPECT_FALSE(BeginNewFileSave(dir.Path(), save, true));
    EXPECT_EQ(errno, EISDIR);

    // Replacing: the link itself goes, what it names stays.
    ASSERT_TRUE(BeginNewFileSave(link, save, true));
    ASSERT_EQ(::write(save.Handle, "new", 3), 3);
    const mode_t um = ::umask(022);
    ASSERT_EQ(FinishSafeSave(save), 0);
    ::umask(um);
    ::close(save.Handle);
    EXPECT_EQ(ReadAll(secret), "secret");
    EXPECT_FALSE(std::filesystem::is_symlink(std::filesystem::symlink_status(link)));
    EXPECT_EQ(ReadAll(link), "new");
    EXPECT_EQ(ModeOf(link), 0644u) << "a new file's permissions, not those of what the link names";

    // A free name taken while the file was written: EEXIST, nothing replaced, still pending.
    const std::string fresh = dir.File("fresh.jpg");
    ASSERT_TRUE(BeginNewFileSave(fresh, save, false));
    ASSERT_EQ(::write(save.Handle, "arrived", 7), 7);
    ASSERT_EQ(::symlink(secret.c_str(), fresh.c_str()), 0);
    EXPECT_EQ(FinishSafeSave(save), EEXIST);
    EXPECT_TRUE(save.Pending);
    EXPECT_EQ(ReadAll(secret), "secret");
    save.Target = dir.File("fresh (2).jpg");
    ASSERT_EQ(FinishSafeSave(save), 0);
    ::close(save.Handle);
    EXPECT_EQ(ReadAll(dir.File("fresh (2).jpg")), "arrived");
    EXPECT_EQ(dir.Entries(),
              (std::set<std::string>{"secret", "link.jpg", "dangling.jpg", "fresh.jpg", "fresh (2).jpg"}))
        << "no temporary file left";
}

// A new file lands in the folder its path was walked to, even when that folder is renamed and
// another put in its place meanwhile; a Target set after an EEXIST must name an entry of that
// same folder (another spelling of it will do), else the finish fails and writes nothing.
TEST_P(SafeSaveForms, NewFilesLandInTheFolderWalked) {
    const std::string real = dir.File("real"), moved = dir.File("moved"), via = dir.File("via");
    ASSERT_EQ(::mkdir(real.c_str(), 0700), 0);
    ASSERT_EQ(::symlink(real.c_str(), via.c_str()), 0);
    TSafeSaveFile save;
    ASSERT_TRUE(BeginNewFileSave(via + "/a.jpg", save, false)) << std::strerror(errno);
    ASSERT_EQ(::write(save.Handle, "a", 1), 1);
    ASSERT_EQ(::rename(real.c_str(), moved.c_str()), 0);
    ASSERT_EQ(::mkdir(real.c_str(), 0700), 0);
    ASSERT_EQ(FinishSafeSave(save), 0);
    ::close(save.Handle);
    EXPECT_EQ(ReadAll(moved + "/a.jpg"), "a");
    EXPECT_TRUE(std::filesystem::is_empty(real));

    struct TCase {
        std::string Retry; // the Target after the EEXIST
        int Finish;
    };
    ASSERT_EQ(::unlink(via.c_str()), 0);
    ASSERT_EQ(::symlink(moved.c_str(), via.c_str()), 0);
    for (const TCase& c : {TCase{real + "/b (2).jpg", EINVAL}, TCase{via + "/b (2).jpg", 0}}) {
        SCOPED_TRACE(c.Retry);
        ASSERT_TRUE(BeginNewFileSave(moved + "/b.jpg", save, false)) << std::strerror(errno);
        ASSERT_EQ(::write(save.Handle, "b", 1), 1);
        WriteAll(moved + "/b.jpg", "taken");
        EXPECT_EQ(FinishSafeSave(save), EEXIST);
        save.Target = c.Retry;
        EXPECT_EQ(FinishSafeSave(save), c.Finish);
        EXPECT_FALSE(save.Pending);
        ::close(save.Handle);
        ::unlink((moved + "/b.jpg").c_str());
    }
    EXPECT_TRUE(std::filesystem::is_empty(real));
    EXPECT_EQ(ReadAll(moved + "/b (2).jpg"), "b");
    std::set<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(moved))
        left.insert(e.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"a.jpg", "b (2).jpg"})) << "no temporary file left";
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

namespace rs {
namespace safesave_test {

// The rule for links followed by hand, as a table: the kernel's protected-links rule in
// shared sticky folders (also where the kernel's own setting is off), and no link of a
// stranger in another user's folder that others may write.
TEST(SafeSaveLinks, WhichLinksAreFollowed) {
    constexpr uint32_t me = 1000, other = 1001, root = 0;
    struct Case {
        const char* What;
        uint32_t Caller, LinkOwner, FolderOwner, FolderMode;
        bool Follow;
    };
    const Case cases[] = {
        {"my link in my folder", me, me, me, 0700, true},
        {"a stranger's link in my folder", me, other, me, 0755, true},
        {"my link in a shared sticky folder", me, me, root, 01777, true},
        {"the folder owner's link in a shared sticky folder", me, root, root, 01777, true},
        {"a stranger's link in a shared sticky folder", me, other, root, 01777, false},
        {"a stranger's link in a shared sticky folder, for the superuser", root, other, root, 01777, false},
        {"a group member's link in a group-writable sticky folder", me, other, root, 01775, false},
        {"the owner's link in a group-writable sticky folder", me, root, root, 01775, true},
        {"a stranger's link in another's folder others may write", me, other, root, 0777, false},
        {"the owner's link in another's closed folder", me, root, root, 0755, true},
        {"the owner's link in another's group-writable folder", me, root, root, 0775, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(SafeSaveMayFollowLink(c.Caller, c.LinkOwner, c.FolderOwner, c.FolderMode), c.Follow);
    }
}

// A link that another user planted in a shared sticky folder, pointing at a private file:
// the save is refused, at once, and the file keeps its bytes and its mode. Only the superuser
// can give a link to another user: as root (as CI runs) the link becomes nobody's with
// lchown and the save runs as root, the user the planted link aims at; as anyone else the
// end-to-end case cannot be built, the rule is checked by the table above, and the test says
// so in its output.
TEST(SafeSaveLinks, AnotherUsersLinkInAStickyFolderIsNotFollowed) {
    if (::geteuid() != 0) {
        std::printf("[ NOTE ] not root: a link owned by another user cannot be made; the foreign-link "
                    "rule is checked through SafeSaveLinks.WhichLinksAreFollowed only\n");
        RecordProperty("foreign_link_case", "rule table only (not root)");
        return;
    }
    test::TempDir dir;
    const std::string shared = dir.File("shared");
    ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string secret = dir.File("secret");
    WriteAll(secret, "private bytes");
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    const std::string link = shared + "/out.png";
    ASSERT_EQ(::symlink(secret.c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), test::kOrdinaryUser, test::kOrdinaryUser), 0);

    const auto start = std::chrono::steady_clock::now();
    TSafeSaveFile save;
    errno = 0;
    EXPECT_FALSE(BeginSafeSave(link, save));
    EXPECT_EQ(errno, EACCES);
    bool raised = false;
    try {
        TFileStream f(link, fmCreate);
        f.WriteBuffer("overwritten", 11);
        f.Commit();
    } catch (const EFCreateError&) {
        raised = true;
    }
    EXPECT_TRUE(raised);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(ReadAll(secret), "private bytes");
    EXPECT_EQ(ModeOf(secret), 0600u);
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // The folder holds nothing new.
    EXPECT_EQ(std::filesystem::directory_iterator(shared)->path().filename(), "out.png");
}

// A folder link that another user planted in a shared sticky folder, leading to a private
// folder: a save through it (to a file there, existing or new) is refused, as the rule holds
// for every link of the path, not the last one alone; the private folder gets nothing. The same
// link, the caller's own, is followed. Only the superuser can give a link to another user: as
// anyone else the end-to-end case cannot be built (the rule itself is the table above), and the
// test says so in its output.
TEST(SafeSaveLinks, AnotherUsersFolderLinkInAStickyFolderIsNotFollowed) {
    if (::geteuid() != 0) {
        std::printf("[ NOTE ] not root: a link owned by another user cannot be made; the foreign-link "
                    "rule is checked through SafeSaveLinks.WhichLinksAreFollowed only\n");
        RecordProperty("foreign_folder_link_case", "rule table only (not root)");
        return;
    }
    test::TempDir dir;
    const std::string shared = dir.File("shared");
    ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string secret = dir.File("private");
    ASSERT_EQ(::mkdir(secret.c_str(), 0700), 0);
    WriteAll(secret + "/notes.txt", "private bytes");
    const std::string link = shared + "/docs";
    ASSERT_EQ(::symlink(secret.c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), test::kOrdinaryUser, test::kOrdinaryUser), 0);
    for (const char* name : {"/notes.txt", "/new.png", "/sub/../notes.txt"}) {
        SCOPED_TRACE(name);
        TSafeSaveFile save;
        errno = 0;
        EXPECT_FALSE(BeginSafeSave(link + name, save));
        EXPECT_EQ(errno, EACCES);
        EXPECT_EQ(FinishSafeSave(save), EBADF);
        errno = 0;
        EXPECT_FALSE(BeginNewFileSave(link + name, save, true)) << "a new file's folder is walked alike";
        EXPECT_EQ(errno, EACCES);
    }
    EXPECT_THROW(TFileStream(link + "/notes.txt", fmCreate), EFCreateError);
    EXPECT_EQ(ReadAll(secret + "/notes.txt"), "private bytes");
    EXPECT_EQ(std::filesystem::directory_iterator(secret)->path().filename(), "notes.txt");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(secret), {}), 1);

    // The caller's own link there is followed.
    ASSERT_EQ(::lchown(link.c_str(), 0, 0), 0);
    TSafeSaveFile save;
    ASSERT_TRUE(BeginSafeSave(link + "/notes.txt", save)) << std::strerror(errno);
    ASSERT_EQ(::write(save.Handle, "new", 3), 3);
    ASSERT_EQ(FinishSafeSave(save), 0);
    ::close(save.Handle);
    EXPECT_EQ(ReadAll(secret + "/notes.txt"), "new");
}

// Targets that are no regular file: a pipe nobody reads, a socket and a device. A save that
// did not ask for them is refused at once and leaves them as they are; one that asked for a
// pipe nobody reads fails at once too instead of waiting for a reader.
TEST(SafeSaveSpecialTargets, RefusedUnlessAskedAndNeverWaiting) {
    test::TempDir dir;
    const std::string fifo = dir.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string sock = dir.File("sock");
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sock.c_str());
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    struct Case {
        std::string Name;
        bool Asked;
        mode_t Type;
    };
    const Case cases[] = {{fifo, false, S_IFIFO},
                          {fifo, true, S_IFIFO},
                          {sock, false, S_IFSOCK},
                          {sock, true, S_IFSOCK},
                          {"/dev/null", false, S_IFCHR}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name + (c.Asked ? " (asked)" : ""));
        const auto start = std::chrono::steady_clock::now();
        bool raised = false;
        try {
            TFileStream f(c.Name, c.Asked ? fmCreate | fmWriteSpecial : fmCreate);
            f.WriteBuffer("bytes", 5);
            f.Commit();
        } catch (const EFCreateError&) {
            raised = true;
        }
        EXPECT_TRUE(raised);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        struct stat st {};
        ASSERT_EQ(::lstat(c.Name.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & S_IFMT, c.Type);
    }
    ::close(s);
    EXPECT_EQ(dir.Entries(), (std::set<std::string>{"fifo", "sock"}));
}

} // namespace safesave_test
} // namespace rs
