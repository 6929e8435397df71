// The folder-watching component: notices reach the handlers on the main thread with the
// watched path in front; working copies are left out; settings restart a running watch; a
// component destroyed with changes still queued drops them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "rsdefs.h"
#include "rsxwindowsfunctions.h"
#include "threads.h"

namespace rs {
namespace folderwatch_test {

namespace fs = std::filesystem;
using Note = std::pair<TWatchAction, std::string>;

// Runs the main thread's queue until Done() holds or 30 s have passed (a loaded machine may
// deliver file notices late).
template <class F> bool RunQueueUntil(F Done) {
    const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!Done() && std::chrono::steady_clock::now() < End)
        CheckSynchronize(10);
    return Done();
}
// Runs the queue for a short while (to see that nothing more comes).
void RunQueueFor(int Ms) {
    const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
    while (std::chrono::steady_clock::now() < End)
        CheckSynchronize(10);
}

class FolderWatch : public ::testing::Test {
  protected:
    void SetUp() override {
        char Templ[] = "/tmp/rs_fwc_XXXXXX";
        ASSERT_NE(mkdtemp(Templ), nullptr);
        fDir = Templ;
        fWatch.OnNotify = [this](TObject* Sender, TWatchAction Action, const std::string& Name) {
            EXPECT_EQ(Sender, &fWatch);
            EXPECT_TRUE(TThread::IsMainThread());
            fNotes.emplace_back(Action, Name);
        };
        fWatch.OnChange = [this](TObject*) { ++fChanges; };
    }
    void TearDown() override {
        fWatch.Stop();
        RunQueueFor(20);
        std::error_code Ec;
        fs::remove_all(fDir, Ec);
    }
    void Shell(const std::string& Cmd) { ASSERT_EQ(std::system(("cd " + fDir + " && " + Cmd).c_str()), 0); }

    std::string fDir;
    TRSFolderWatch fWatch;
    std::vector<Note> fNotes;
    int fChanges = 0;
};

TEST_F(FolderWatch, ShellChangesReachTheHandlerWithFullPaths) {
    Shell("touch old.png a.png");
    fWatch.SetWatchOptions({TWatchOption::woFileName, TWatchOption::woFolderName});
    fWatch.Start(" " + fDir + " ");
    EXPECT_EQ(fWatch.Path(), fDir);
    Shell("touch new.png && rm old.png && mv a.png b.png && touch ~work.tmp work.tmp ~work.txt ~WORK.TMP");
    const std::string P = fDir + "/";
    const std::vector<Note> Want = {
        {TWatchAction::waAdded, P + "new.png"},    {TWatchAction::waRemoved, P + "old.png"},
        {TWatchAction::waRenamedOld, P + "a.png"}, {TWatchAction::waRenamedNew, P + "b.png"},
        {TWatchAction::waAdded, P + "work.tmp"},   {TWatchAction::waAdded, P + "~work.txt"},
    };
    ASSERT_TRUE(RunQueueUntil([&] { return fNotes.size() >= Want.size(); }));
    RunQueueFor(100);
    EXPECT_EQ(fNotes, Want);
}

TEST_F(FolderWatch, WatchActionsFilterAndRestart) {
    fWatch.Start(fDir);
    EXPECT_EQ(fChanges, 1);
    // A property change on a running watch: stop, start, and the change itself.
    fWatch.SetWatchActions({TWatchAction::waRemoved});
    EXPECT_EQ(fChanges, 4);
    EXPECT_TRUE(fWatch.Running());
    Shell("touch x.png && rm x.png");
    ASSERT_TRUE(RunQueueUntil([&] { return !fNotes.empty(); }));
    RunQueueFor(50);
    EXPECT_EQ(fNotes, (std::vector<Note>{{TWatchAction::waRemoved, fDir + "/x.png"}}));
    // The same path (with blanks) changes nothing; another letter case is another folder.
    fWatch.SetPath(fDir + "  ");
    EXPECT_EQ(fChanges, 4);
    fs::create_directory(fDir + "/Sub");
    fWatch.SetPath(fDir + "/Sub");
    EXPECT_EQ(fChanges, 7);
    EXPECT_EQ(fWatch.Path(), fDir + "/Sub");
}

TEST_F(FolderWatch, StartRefusesWhatCannotBeWatched) {
    try {
        fWatch.Start();
        FAIL() << "no path";
    } catch (const ERSException& E) {
        EXPECT_STREQ(E.what(), "No Path!");
    }
    try {
        fWatch.Start(fDir + "/none");
        FAIL() << "missing folder";
    } catch (const ERSException& E) {
        EXPECT_EQ(std::string(E.what()), "Error trying to create file handle for \"" + fDir +
                                             "/none\". Error code: " + std::to_string(ENOENT));
    }
    EXPECT_FALSE(fWatch.Running());
    EXPECT_EQ(fChanges, 0);
    // AutoStart starts as soon as a path is there.
    fWatch.SetPath(fDir);
    EXPECT_FALSE(fWatch.Running());
    fWatch.SetAutoStart(true);
    EXPECT_TRUE(fWatch.Running());
}

TEST_F(FolderWatch, ErrorsReachOnError) {
    std::vector<int32_t> Codes;
    fWatch.OnError = [&](TObject*, int32_t Code, const std::string& Text) {
        Codes.push_back(Code);
        EXPECT_FALSE(Text.empty());
    };
    fs::create_directory(fDir + "/w");
    fWatch.Start(fDir + "/w");
    fs::remove(fDir + "/w");
    ASSERT_TRUE(RunQueueUntil([&] { return !Codes.empty(); }));
    RunQueueFor(50);
    EXPECT_EQ(Codes, (std::vector<int32_t>{2}));
}

TEST_F(FolderWatch, ChangesQueuedForADestroyedComponentAreDropped) {
    int Seen = 0;
    {
        TRSFolderWatch Local;
        Local.OnNotify = [&](TObject*, TWatchAction, const std::string&) { ++Seen; };
        Local.Start(fDir);
        Shell("touch a b c");
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // queued, not yet run
    }
    RunQueueFor(100);
    EXPECT_EQ(Seen, 0);
}

TEST_F(FolderWatch, AHandlerMayDestroyTheComponent) {
    auto Owned = std::make_unique<TRSFolderWatch>();
    int Seen = 0;
    Owned->OnNotify = [&](TObject*, TWatchAction, const std::string&) {
        ++Seen;
        Owned.reset();
    };
    Owned->Start(fDir);
    Shell("touch a b c");
    RunQueueFor(200);
    EXPECT_EQ(Seen, 1);
}

} // namespace folderwatch_test
} // namespace rs
