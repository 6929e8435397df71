// Work handed to the main thread, on its own over a host that says which thread runs and
// whether a call still runs: at once on the main thread, held while a call runs (polling),
// in the order handed, never re-entered from inside handed work, and from several threads.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "rshandedwork.h"

namespace rs::test::handed_work_test {

using Log = std::vector<std::string>;

struct FakeHandHost : IRSHandedWorkHost {
    std::thread::id Main = std::this_thread::get_id();
    bool PretendWorker = false; // the main thread acting as another thread
    bool CallRunning = false;
    std::atomic<int> Wakes{0};
    Log Polls;

    bool HandedMainThread() override { return !PretendWorker && std::this_thread::get_id() == Main; }
    bool HandedCallRunning() override { return CallRunning; }
    void HandedWake() override { ++Wakes; }
    void HandedPoll(bool On) override { Polls.push_back(On ? "poll" : "no poll"); }
};

TEST(HandedWork, RunsAtOnceOnTheMainThreadAndWaitsForTheCallsElsewhere) {
    FakeHandHost host;
    TRSHandedWork w(host);
    Log ran;
    w.Hand([&] { ran.push_back("main"); });
    EXPECT_EQ(ran, Log{"main"});
    EXPECT_FALSE(w.Pending());
    EXPECT_EQ(host.Wakes, 0);

    host.PretendWorker = true;
    w.Hand([&] { ran.push_back("a"); });
    w.Hand([&] { ran.push_back("b"); });
    w.Hand(nullptr); // nothing to hand
    EXPECT_EQ(host.Wakes, 2);
    EXPECT_TRUE(w.Pending());
    EXPECT_FALSE(w.Run()) << "not on another thread";
    host.PretendWorker = false;
    host.CallRunning = true;
    EXPECT_FALSE(w.Run()) << "not while a call may still write the image";
    w.Notice();
    EXPECT_EQ(ran, Log{"main"});
    EXPECT_EQ(host.Polls, Log{"poll"});

    host.CallRunning = false;
    w.Notice();
    EXPECT_EQ(ran, (Log{"main", "a", "b"}));
    EXPECT_EQ(host.Polls, (Log{"poll", "no poll"}));
    EXPECT_FALSE(w.Pending());
    EXPECT_TRUE(w.Run()) << "nothing left";
}

TEST(HandedWork, WorkHandedWhileRunningRunsInTheSameRunAndRunIsNotReentered) {
    FakeHandHost host;
    TRSHandedWork w(host);
    Log ran;
    host.PretendWorker = true;
    w.Hand([&] {
        ran.push_back("first");
        EXPECT_FALSE(w.Run()) << "from inside handed work";
        // Another thread hands more while this runs: it follows in order.
        host.PretendWorker = true;
        w.Hand([&] { ran.push_back("third"); });
        host.PretendWorker = false;
    });
    w.Hand([&] { ran.push_back("second"); });
    host.PretendWorker = false;
    EXPECT_TRUE(w.Run());
    EXPECT_EQ(ran, (Log{"first", "second", "third"}));
    EXPECT_FALSE(w.Pending());

    // A work that throws leaves the runner usable again.
    host.PretendWorker = true;
    w.Hand([] { throw std::runtime_error("failed"); });
    w.Hand([&] { ran.push_back("after"); });
    host.PretendWorker = false;
    EXPECT_THROW(w.Run(), std::runtime_error);
    EXPECT_TRUE(w.Run());
    EXPECT_EQ(ran.back(), "after");
}

TEST(HandedWork, WorkFromSeveralThreadsRunsOnceEachInEachThreadsOrder) {
    FakeHandHost host;
    TRSHandedWork w(host);
    constexpr int kThreads = 4, kEach = 200;
    std::vector<std::vector<int>> seen(kThreads);
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < kEach; ++i)
                    w.Hand([&seen, t, i] { seen[static_cast<size_t>(t)].push_back(i); });
            });
        // The main thread runs what has come so far while the threads still hand work.
        for (int i = 0; i < 50; ++i)
            EXPECT_TRUE(w.Run());
        for (std::thread& t : threads)
            t.join();
    }
    EXPECT_TRUE(w.Run());
    EXPECT_EQ(host.Wakes, kThreads * kEach);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[static_cast<size_t>(t)].size(), static_cast<size_t>(kEach));
        for (int i = 0; i < kEach; ++i)
            EXPECT_EQ(seen[static_cast<size_t>(t)][static_cast<size_t>(i)], i);
    }
}

} // namespace rs::test::handed_work_test
