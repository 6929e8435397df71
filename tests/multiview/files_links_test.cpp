// Copies and moves of folders that hold symbolic links: a received folder whose links name
// files outside it (a private key) must arrive with the links as links, never with the bytes
// they name; a loop of links ends cleanly; a move across file systems removes its source only
// after a complete copy.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "dialogs.h"
#include "file_util.h"
#include "rsxwindowsfunctions.h"
#include "stringlist.h"
#include "temp_dir.h"

namespace rs::test::files_links_test {

namespace fs = std::filesystem;

const std::string kSecret = "-----BEGIN PRIVATE KEY----- the secret";

// A home with a private key, and a received folder whose links point into it.
class LinkedTree : public ::testing::Test {
  protected:
    void SetUp() override {
        auto s = std::make_unique<TScriptedDialogs>();
        scripted = s.get();
        previous = SetDialogs(std::move(s));
        home = dir.File("home");
        fs::create_directories(home + "/.ssh");
        WriteAll(home + "/.ssh/id_rsa", kSecret);
        received = dir.File("in/received");
        fs::create_directories(received + "/sub");
        WriteAll(received + "/a.jpg", std::string("picture"));
        fs::create_symlink(home + "/.ssh", received + "/keys");
        fs::create_symlink(home + "/.ssh/id_rsa", received + "/b.jpg");
        fs::create_symlink("..", received + "/sub/loop");
        fs::create_symlink("../a.jpg", received + "/sub/rel.jpg");
        fs::create_directories(dir.File("dst"));
    }
    void TearDown() override {
        SetShellMovesCopyAcrossDevices(false);
        SetDialogs(std::move(previous));
    }
    std::unique_ptr<TStringList> List(const std::string& Name) {
        auto l = std::make_unique<TStringList>();
        l->Add(Name);
        return l;
    }
    // The copy at Root holds the tree's links as links and the file's bytes, and nothing
    // anywhere below it holds the secret.
    void ExpectLinksAsLinks(const std::string& Root) {
        EXPECT_EQ(ReadAll(Root + "/a.jpg"), "picture");
        for (const char* link : {"keys", "b.jpg", "sub/loop", "sub/rel.jpg"}) {
            SCOPED_TRACE(link);
            EXPECT_TRUE(fs::is_symlink(fs::symlink_status(Root + "/" + link)));
        }
        EXPECT_EQ(fs::read_symlink(Root + "/keys").string(), home + "/.ssh");
        EXPECT_EQ(fs::read_symlink(Root + "/b.jpg").string(), home + "/.ssh/id_rsa");
        EXPECT_EQ(fs::read_symlink(Root + "/sub/loop").string(), "..");
        EXPECT_EQ(fs::read_symlink(Root + "/sub/rel.jpg").string(), "../a.jpg");
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(Root, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_symlink())
                continue;
            EXPECT_FALSE(it->is_regular_file() && ReadAll(it->path().string()) == kSecret) << it->path();
        }
        EXPECT_FALSE(ec) << ec.message();
        EXPECT_EQ(ReadAll(home + "/.ssh/id_rsa"), kSecret);
    }
    TempDir dir;
    std::string home, received;
    TScriptedDialogs* scripted = nullptr;
    std::unique_ptr<TDialogService> previous;
};

TEST_F(LinkedTree, CopyKeepsLinksAsLinks) {
    auto files = List(received);
    ASSERT_TRUE(CopyFilesToFolder(*files, dir.File("dst"), false, false, false, false));
    ExpectLinksAsLinks(dir.File("dst/received"));
    EXPECT_TRUE(fs::exists(received + "/a.jpg")) << "a copy keeps its source";

    // Copied again over itself (merged, every file replaced): the links are replaced as links
    // and nothing is written through them, the one to the key included.
    WriteAll(received + "/a.jpg", std::string("newer"));
    scripted->AnswerMessage(TModalResult::mrYes);
    scripted->AnswerChoice(3); // "Replace all"
    ASSERT_TRUE(CopyFilesToFolder(*files, dir.File("dst"), false, true, false, false));
    EXPECT_EQ(scripted->Pending(), 0u);
    EXPECT_EQ(ReadAll(dir.File("dst/received/a.jpg")), "newer");
    EXPECT_EQ(ReadAll(home + "/.ssh/id_rsa"), kSecret);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir.File("dst/received/b.jpg"))));

    // A later plain file of a link's name replaces the link, never the file it names.
    const std::string other = dir.File("in2/received");
    fs::create_directories(other);
    WriteAll(other + "/b.jpg", std::string("plain"));
    auto second = List(other);
    scripted->AnswerMessage(TModalResult::mrYes);
    scripted->AnswerChoice(0); // "Replace"
    ASSERT_TRUE(CopyFilesToFolder(*second, dir.File("dst"), false, true, false, false));
    EXPECT_EQ(scripted->Pending(), 0u);
    EXPECT_EQ(ReadAll(home + "/.ssh/id_rsa"), kSecret);
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(dir.File("dst/received/b.jpg"))));
    EXPECT_EQ(ReadAll(dir.File("dst/received/b.jpg")), "plain");

    // A folder merged where the copy holds a link of its name: never entered through the link.
    const std::string third = dir.File("in3/received");
    fs::create_directories(third + "/keys");
    WriteAll(third + "/keys/authorized_keys", std::string("planted"));
    auto merge = List(third);
    EXPECT_FALSE(CopyFilesToFolder(*merge, dir.File("dst"), false, false, false, false));
    EXPECT_FALSE(fs::exists(home + "/.ssh/authorized_keys"));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir.File("dst/received/keys"))));
}

// A single item that is itself a link arrives as the link, as file managers copy it.
TEST_F(LinkedTree, ALinkCopiedByItselfStaysALink) {
    for (const char* name : {"keys", "b.jpg"}) {
        SCOPED_TRACE(name);
        auto files = List(received + "/" + name);
        ASSERT_TRUE(CopyFilesToFolder(*files, dir.File("dst"), false, false, false, false));
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir.File(std::string("dst/") + name))));
        // Once more onto the link it made: replaced (as a link), not followed.
        ASSERT_TRUE(CopyFilesToFolder(*files, dir.File("dst"), false, false, false, false));
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir.File(std::string("dst/") + name))));
    }
    EXPECT_EQ(ReadAll(home + "/.ssh/id_rsa"), kSecret);
    EXPECT_EQ(std::distance(fs::directory_iterator(home + "/.ssh"), fs::directory_iterator()), 1);
}

TEST_F(LinkedTree, MoveAcrossFileSystemsKeepsLinksAsLinks) {
    SetShellMovesCopyAcrossDevices(true);
    auto files = List(received);
    ASSERT_TRUE(MoveFilesToFolder(*files, dir.File("dst"), false, false, false, false));
    ExpectLinksAsLinks(dir.File("dst/received"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(received))) << "moved: the source is gone";
    EXPECT_EQ(ReadAll(home + "/.ssh/id_rsa"), kSecret) << "removing the source removed no linked file";
}

// Into shared memory: a second file system on most machines, so the move there is a real
// copy across devices (the test above forces that form); where /dev/shm is missing or on the
// same file system, the same move within one, which must keep the links all the same.
TEST_F(LinkedTree, MoveToAnotherFileSystemKeepsLinksAsLinks) {
    std::error_code ec;
    std::string other =
        (fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : dir.Path()) +
        std::string("/rs_test_XXXXXX");
    ASSERT_NE(::mkdtemp(other.data()), nullptr);
    auto files = List(received);
    const bool moved = MoveFilesToFolder(*files, other, false, false, false, false);
    if (moved) {
        ExpectLinksAsLinks(other + "/received");
        EXPECT_FALSE(fs::exists(fs::symlink_status(received)));
    }
    fs::remove_all(other, ec);
    EXPECT_TRUE(moved);
    EXPECT_EQ(ReadAll(home + "/.ssh/id_rsa"), kSecret);
}

// A copy that fails part way (a pipe cannot be copied) leaves the move's source whole and no
// half copy behind.
TEST_F(LinkedTree, AMoveWhoseCopyFailsKeepsItsSource) {
    SetShellMovesCopyAcrossDevices(true);
    ASSERT_EQ(::mkfifo((received + "/sub/zz.pipe").c_str(), 0600), 0);
    auto files = List(received);
    EXPECT_FALSE(MoveFilesToFolder(*files, dir.File("dst"), false, false, false, false));
    EXPECT_EQ(ReadAll(received + "/a.jpg"), "picture");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(received + "/keys")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.File("dst/received")))) << "the partial copy is removed";
}

// A folder copied into itself ends with a failure, never an endless copy.
TEST_F(LinkedTree, AFolderCopiedIntoItselfFails) {
    auto files = List(received);
    EXPECT_FALSE(CopyFilesToFolder(*files, received + "/sub", false, false, false, false));
    EXPECT_EQ(ReadAll(received + "/a.jpg"), "picture");
}

} // namespace rs::test::files_links_test
