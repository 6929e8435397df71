// The inotify folder watcher (run under ThreadSanitizer with the other concurrency tests):
// what other processes do to a folder arrives as notices in order, renames as old-then-new
// pairs, a queue overflow as error 1022; destroying the watcher joins its thread, and no
// notice is handed on after that.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "folderwatcher.h"

namespace rs {
namespace folderwatcher_threads_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr uint32_t kNames = FOLDER_WATCH_FILE_NAME | FOLDER_WATCH_DIR_NAME;
constexpr uint32_t kAll = 0x17F;

// Collects what the watcher's thread hands over.
struct TCollector {
    std::mutex Lock;
    std::condition_variable Arrived;
    std::vector<TFolderNotice> Notices;

    TFolderWatcher::TSink Sink() {
        return [this](std::vector<TFolderNotice>&& Batch) {
            EXPECT_FALSE(Batch.empty());
            std::lock_guard Guard(Lock);
            Notices.insert(Notices.end(), Batch.begin(), Batch.end());
            Arrived.notify_all();
        };
    }
    // Waits until Count notices are there (or 5 s have passed) and returns all of them.
    std::vector<TFolderNotice> WaitFor(size_t Count) {
        std::unique_lock Guard(Lock);
        Arrived.wait_for(Guard, 5s, [&] { return Notices.size() >= Count; });
        return Notices;
    }
    // Waits until an error notice is there (or 10 s have passed) and returns it.
    std::optional<TFolderNotice> WaitForError() {
        std::unique_lock Guard(Lock);
        std::optional<TFolderNotice> Found;
        Arrived.wait_for(Guard, 10s, [&] {
            for (const TFolderNotice& N : Notices)
                if (N.Action == FOLDER_CHANGE_ERROR)
                    Found = N;
            return Found.has_value();
        });
        return Found;
    }
    size_t Size() {
        std::lock_guard Guard(Lock);
        return Notices.size();
    }
    void Clear() {
        std::lock_guard Guard(Lock);
        Notices.clear();
    }
    // Everything that arrives within a short quiet time.
    std::vector<TFolderNotice> Settle() {
        std::this_thread::sleep_for(100ms);
        std::lock_guard Guard(Lock);
        return Notices;
    }
};

class FolderWatcherThreads : public ::testing::Test {
  protected:
    void SetUp() override {
        char Templ[] = "/tmp/rs_fwatch_XXXXXX";
        ASSERT_NE(mkdtemp(Templ), nullptr);
        fDir = Templ;
    }
    void TearDown() override {
        HoldFolderWatchReadsForTest(false);
        std::error_code Ec;
        fs::remove_all(fDir, Ec);
    }
    std::unique_ptr<TFolderWatcher> Watch(uint32_t Filter, bool SubTree = false) {
        int32_t Code = -1;
        auto W = TFolderWatcher::Start(fDir, Filter, SubTree, fSeen.Sink(), Code);
        EXPECT_NE(W, nullptr) << Code;
        EXPECT_EQ(Code, 0);
        return W;
    }
    void Touch(const std::string& Rel) { std::ofstream(fDir + "/" + Rel) << "x"; }

    std::string fDir;
    TCollector fSeen;
};

TFolderNotice Change(int32_t Action, const std::string& Name) {
    return {Action, 0, Name};
}

TEST_F(FolderWatcherThreads, ShellActionsArriveInOrderWithRenamePairs) {
    Touch("old.png");
    Touch("a.png");
    auto W = Watch(kNames);
    ASSERT_EQ(std::system(
                  ("cd " + fDir + " && touch new.png && rm old.png && mv a.png b.png && mkdir sub").c_str()),
              0);
    const std::vector<TFolderNotice> Want = {
        Change(FOLDER_CHANGE_ADDED, "new.png"),     Change(FOLDER_CHANGE_REMOVED, "old.png"),
        Change(FOLDER_CHANGE_RENAMED_OLD, "a.png"), Change(FOLDER_CHANGE_RENAMED_NEW, "b.png"),
        Change(FOLDER_CHANGE_ADDED, "sub"),
    };
    EXPECT_EQ(fSeen.WaitFor(Want.size()), Want);
    EXPECT_EQ(fSeen.Settle(), Want) << "names only: no modification notices";
}

TEST_F(FolderWatcherThreads, HalvesOfMovesAcrossTheFolderBorderAreAdditionsAndRemovals) {
    char Templ[] = "/tmp/rs_fwatch_out_XXXXXX";
    ASSERT_NE(mkdtemp(Templ), nullptr);
    const std::string Outside = Templ;
    std::ofstream(Outside + "/in.png") << "x";
    Touch("out.png");
    auto W = Watch(kNames);
    fs::rename(fDir + "/out.png", Outside + "/out.png");
    fs::rename(Outside + "/in.png", fDir + "/in.png");
    const std::vector<TFolderNotice> Want = {Change(FOLDER_CHANGE_REMOVED, "out.png"),
                                             Change(FOLDER_CHANGE_ADDED, "in.png")};
    EXPECT_EQ(fSeen.WaitFor(2), Want);
    // A move out with nothing after it: the lone half counts as a removal after a short wait.
    fs::rename(fDir + "/in.png", Outside + "/in.png");
    EXPECT_EQ(fSeen.WaitFor(3).back(), Change(FOLDER_CHANGE_REMOVED, "in.png"));
    fs::remove_all(Outside);
}

TEST_F(FolderWatcherThreads, FilterChoosesTheKinds) {
    Touch("f.png");
    fs::create_directory(fDir + "/d");
    struct Case {
        uint32_t Filter;
        std::vector<TFolderNotice> Want;
    };
    const std::vector<Case> Cases = {
        {FOLDER_WATCH_FILE_NAME, {Change(FOLDER_CHANGE_ADDED, "g.png")}},
        {FOLDER_WATCH_DIR_NAME, {Change(FOLDER_CHANGE_ADDED, "e")}},
        {FOLDER_WATCH_SIZE,
         {Change(FOLDER_CHANGE_MODIFIED, "g.png"), Change(FOLDER_CHANGE_MODIFIED, "f.png")}},
        {FOLDER_WATCH_ATTRIBUTES, {Change(FOLDER_CHANGE_MODIFIED, "f.png")}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Filter);
        fSeen.Clear();
        {
            auto W = Watch(C.Filter);
            Touch("g.png");                                          // a new file
            fs::create_directory(fDir + "/e");                       // a new folder
            std::ofstream(fDir + "/f.png", std::ios::app) << "more"; // written
            chmod((fDir + "/f.png").c_str(), 0600);                  // attributes
            fSeen.WaitFor(C.Want.size());
            auto Got = fSeen.Settle();
            // Writing may report more than once: one of each kind is what counts.
            Got.erase(std::unique(Got.begin(), Got.end()), Got.end());
            EXPECT_EQ(Got, C.Want);
        }
        fs::remove(fDir + "/g.png");
        fs::remove(fDir + "/e");
    }
}

TEST_F(FolderWatcherThreads, SubTreeFollowsNewAndRenamedFolders) {
    fs::create_directories(fDir + "/a/b");
    auto W = Watch(FOLDER_WATCH_FILE_NAME | FOLDER_WATCH_DIR_NAME, true);
    Touch("a/b/deep.png");
    fSeen.WaitFor(1);
    fs::create_directory(fDir + "/n");
    fSeen.WaitFor(2);
    Touch("n/x.png");
    fSeen.WaitFor(3);
    fs::rename(fDir + "/n", fDir + "/m");
    fSeen.WaitFor(5);
    Touch("m/y.png");
    const std::vector<TFolderNotice> Want = {
        Change(FOLDER_CHANGE_ADDED, "a/b/deep.png"), Change(FOLDER_CHANGE_ADDED, "n"),
        Change(FOLDER_CHANGE_ADDED, "n/x.png"),      Change(FOLDER_CHANGE_RENAMED_OLD, "n"),
        Change(FOLDER_CHANGE_RENAMED_NEW, "m"),      Change(FOLDER_CHANGE_ADDED, "m/y.png"),
    };
    EXPECT_EQ(fSeen.WaitFor(Want.size()), Want);
}

TEST_F(FolderWatcherThreads, BurstOfCopiesArrivesWhole) {
    // One cp of 200 files: they land as fast as the file system takes them.
    const std::string Src = fDir + "_src";
    fs::create_directory(Src);
    for (int I = 0; I < 200; ++I)
        std::ofstream(Src + "/c" + std::to_string(I) + ".png") << I;
    fs::create_directory(fDir + "/to");
    int32_t Code = 0;
    auto W = TFolderWatcher::Start(fDir + "/to", FOLDER_WATCH_FILE_NAME, false, fSeen.Sink(), Code);
    ASSERT_NE(W, nullptr);
    ASSERT_EQ(std::system(("cp " + Src + "/*.png " + fDir + "/to/").c_str()), 0);
    auto Got = fSeen.WaitFor(200);
    fs::remove_all(Src);
    ASSERT_EQ(Got.size(), 200u);
    std::vector<std::string> Names;
    for (const TFolderNotice& N : Got) {
        EXPECT_EQ(N.Action, FOLDER_CHANGE_ADDED);
        Names.push_back(N.Text);
    }
    std::sort(Names.begin(), Names.end());
    EXPECT_EQ(std::unique(Names.begin(), Names.end()), Names.end()) << "each file once";
}

TEST_F(FolderWatcherThreads, OverflowIsError1022AndWatchingGoesOn) {
    int Limit = 16384;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> Limit;
    Touch("p");
    Touch("q");
    auto W = Watch(FOLDER_WATCH_ATTRIBUTES);
    HoldFolderWatchReadsForTest(true);
    // Two files in turn: the kernel folds only a change equal to the last one queued. The
    // reader may take one buffer (up to about a thousand records) before it holds.
    for (int I = 0; I <= Limit + 2048; ++I)
        chmod((fDir + (I % 2 ? "/p" : "/q")).c_str(), I % 4 < 2 ? 0600 : 0644);
    HoldFolderWatchReadsForTest(false);
    const std::optional<TFolderNotice> Error = fSeen.WaitForError();
    ASSERT_TRUE(Error.has_value()) << fSeen.Size() << " notices, no error";
    EXPECT_EQ(Error->Code, FOLDER_WATCH_OVERFLOW);
    EXPECT_NE(Error->Text.find("Too many changes"), std::string::npos);
    // The watch still reports.
    fSeen.Clear();
    chmod((fDir + "/p").c_str(), 0640);
    EXPECT_EQ(fSeen.WaitFor(1).at(0), Change(FOLDER_CHANGE_MODIFIED, "p"));
}

TEST_F(FolderWatcherThreads, DeletedFolderIsReportedOnceAndStopJoins) {
    auto W = Watch(kNames);
    fs::remove_all(fDir);
    const auto Got = fSeen.WaitFor(1);
    ASSERT_EQ(Got.size(), 1u);
    EXPECT_EQ(Got[0].Action, FOLDER_CHANGE_ERROR);
    EXPECT_EQ(Got[0].Code, FOLDER_WATCH_GONE);
    EXPECT_TRUE(W->Running());
    W.reset(); // joins: nothing is handed over afterwards
    EXPECT_EQ(fSeen.Settle().size(), 1u);
}

TEST_F(FolderWatcherThreads, StartFailsWithTheSystemsCode) {
    int32_t Code = 0;
    EXPECT_EQ(TFolderWatcher::Start(fDir + "/missing", kAll, false, fSeen.Sink(), Code), nullptr);
    EXPECT_EQ(Code, ENOENT);
    Touch("file");
    EXPECT_EQ(TFolderWatcher::Start(fDir + "/file", kAll, false, fSeen.Sink(), Code), nullptr);
    EXPECT_EQ(Code, ENOTDIR);
}

TEST_F(FolderWatcherThreads, ManyWatchersStartAndStopWhileFilesChange) {
    // Stopping while the thread reads and hands over: the join leaves nothing running.
    std::atomic<bool> Done{false};
    std::thread Writer([&] {
        for (int I = 0; !Done.load(); ++I) {
            Touch("w" + std::to_string(I % 20));
            std::this_thread::yield();
        }
    });
    for (int I = 0; I < 20; ++I) {
        auto W = Watch(kAll);
        std::this_thread::sleep_for(2ms);
    }
    Done.store(true);
    Writer.join();
}

} // namespace folderwatcher_threads_test
} // namespace rs
