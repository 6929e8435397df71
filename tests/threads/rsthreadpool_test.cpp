#include "rsthreadpool.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "rsdefs.h"
#include "rsutils.h"
#include "rsxbitmaps.h"

namespace rs {
namespace rsthreadpool_test {

// Records what happens to it in a log shared by the test.
struct Log {
    std::atomic<int> Executed{0};
    std::atomic<int> Destroyed{0};
    std::vector<std::thread::id> RanOn; // one slot per executor
};

class TTestExecutor : public TRSExecutor {
  public:
    TTestExecutor(bool InThread, Log& L, int Slot, bool Fail = false)
        : TRSExecutor(InThread), fLog(L), fSlot(Slot), fFail(Fail) {}
    ~TTestExecutor() override { fLog.Destroyed++; }
    void Execute() override {
        fLog.RanOn[static_cast<size_t>(fSlot)] = std::this_thread::get_id();
        fLog.Executed++;
        if (fFail)
            throw ERSException("band " + std::to_string(fSlot) + " failed");
    }
    int Slot() const { return fSlot; }

  private:
    Log& fLog;
    int fSlot;
    bool fFail;
};

// Adds N threaded executors to Pool; those whose slot is in Failing raise.
void AddBands(TRSThreadPool& Pool, Log& L, int N, std::initializer_list<int> Failing = {}) {
    L.RanOn.resize(static_cast<size_t>(N));
    for (int i = 0; i < N; ++i)
        Pool.Add(std::make_unique<TTestExecutor>(
            true, L, i, std::find(Failing.begin(), Failing.end(), i) != Failing.end()));
}

TEST(TRSThreadPoolTest, InlineExecutorRunsDuringAddOnCallerThread) {
    Log log;
    log.RanOn.resize(1);
    TRSThreadPool pool;
    TRSExecutor* e = pool.Add(std::make_unique<TTestExecutor>(false, log, 0));
    EXPECT_EQ(e->GetThread(), nullptr);
    EXPECT_EQ(log.Executed, 1); // already done when Add returns
    EXPECT_EQ(log.RanOn[0], std::this_thread::get_id());
    pool.WaitFor();
    EXPECT_EQ(log.Destroyed, 0);
    pool.Join();
    EXPECT_EQ(log.Destroyed, 1);
    EXPECT_EQ(pool.Count(), 0);
}

TEST(TRSThreadPoolTest, ThreadedExecutorsRunOnOtherThreadsAndJoinFreesEachOnce) {
    constexpr int N = 6;
    Log log;
    TRSThreadPool pool;
    AddBands(pool, log, N);
    ASSERT_EQ(pool.Count(), N);
    for (int i = 0; i < N; ++i) {
        auto* e = dynamic_cast<TTestExecutor*>(pool.GetThreads(i));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->Slot(), i); // order of addition
        EXPECT_NE(e->GetThread(), nullptr);
    }
    pool.WaitFor();
    EXPECT_EQ(log.Executed, N);
    EXPECT_EQ(log.Destroyed, 0); // WaitFor keeps them
    for (int i = 0; i < N; ++i) {
        // On a worker, or on this thread when no worker had taken it by the time WaitFor came.
        EXPECT_TRUE(pool.GetThreads(i)->GetThread()->Finished());
        EXPECT_EQ(pool.GetThreads(i)->GetThread()->ThreadID(), log.RanOn[static_cast<size_t>(i)]);
    }
    pool.Join();
    EXPECT_EQ(log.Destroyed, N);
    pool.Join(); // the list is empty after the first
    EXPECT_EQ(log.Destroyed, N);
}

TEST(TRSThreadPoolTest, JoinOnEmptyPoolAndIndexErrors) {
    TRSThreadPool pool;
    EXPECT_NO_THROW(pool.Join());
    EXPECT_NO_THROW(pool.WaitFor());
    EXPECT_THROW(pool.GetThreads(0), EListError);
    EXPECT_THROW(pool.GetThreads(-1), EListError);
    EXPECT_THROW(pool.Add(nullptr), EListError);
}

TEST(TRSThreadPoolTest, DestroyingWithoutJoinWaitsAndFreesEverything) {
    constexpr int N = 4;
    Log log;
    {
        TRSThreadPool pool;
        AddBands(pool, log, N, {1}); // the failure is dropped here
    }
    EXPECT_EQ(log.Executed, N);
    EXPECT_EQ(log.Destroyed, N);
}

TEST(TRSThreadPoolTest, BandExceptionIsRethrownByJoinAfterAllAreFreed) {
    constexpr int N = 5;
    Log log;
    TRSThreadPool pool;
    AddBands(pool, log, N, {2, 4});
    pool.WaitFor(); // waiting does not raise
    EXPECT_EQ(log.Destroyed, 0);
    try {
        pool.Join();
        FAIL() << "Join swallowed the band's exception";
    } catch (const ERSException& e) {
        EXPECT_EQ(e.Message(), "band 2 failed"); // the first in order of addition
    }
    EXPECT_EQ(log.Executed, N);
    EXPECT_EQ(log.Destroyed, N);
    EXPECT_EQ(pool.Count(), 0);
    EXPECT_NO_THROW(pool.Join()); // raised once
}

TEST(TRSThreadPoolTest, InlineExceptionLeavesAddAndExecutorStaysInPool) {
    Log log;
    log.RanOn.resize(3);
    TRSThreadPool pool;
    pool.Add(std::make_unique<TTestExecutor>(true, log, 0));
    EXPECT_THROW(pool.Add(std::make_unique<TTestExecutor>(false, log, 1, true)), ERSException);
    EXPECT_EQ(pool.Count(), 2);
    pool.Join();
    EXPECT_EQ(log.Destroyed, 2);
}

TEST(TRSThreadPoolTest, ExecutorNeverAddedFreesItsSuspendedThread) {
    Log log;
    log.RanOn.resize(1);
    {
        TTestExecutor e(true, log, 0);
        ASSERT_NE(e.GetThread(), nullptr);
        EXPECT_FALSE(e.GetThread()->Started());
    }
    EXPECT_EQ(log.Executed, 0);
    EXPECT_EQ(log.Destroyed, 1);
}

// The thread the caller is on (an operating-system thread id: never reused while the
// process lives long enough to make a few hundred threads).
pid_t ThisThread() {
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

// The threads of the process now.
std::set<pid_t> ProcessThreads() {
    std::set<pid_t> ids;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task"))
        ids.insert(static_cast<pid_t>(std::stoi(e.path().filename().string())));
    return ids;
}

// Executors run on threads the process already has: a second round of a pool makes no new
// thread, where one thread per executor made one for each.
TEST(TRSThreadPoolTest, ExecutorsReuseTheWorkerThreads) {
    constexpr int N = 4;
    auto round = [] {
        std::mutex lock;
        std::set<pid_t> ran;
        TRSThreadPool pool;
        for (int i = 0; i < N; ++i)
            pool.Add(std::make_unique<TRSFuncExecutor>(true, [&] {
                std::lock_guard<std::mutex> g(lock);
                ran.insert(ThisThread());
            }));
        pool.Join();
        return ran;
    };
    round();
    const std::set<pid_t> before = ProcessThreads();
    for (int r = 0; r < 20; ++r)
        for (pid_t t : round())
            EXPECT_TRUE(before.count(t)) << "executor ran on a thread made for it";
}

// Add hands a threaded executor out and returns before it is done: the executor waits for
// a flag that only the adding thread sets after Add (with a time limit, so that a pool that
// ran it inside Add fails instead of hanging).
TEST(TRSThreadPoolTest, AddReturnsBeforeAThreadedExecutorIsDone) {
    std::atomic<bool> added{false}, sawFlag{false};
    TRSThreadPool pool;
    pool.Add(std::make_unique<TRSFuncExecutor>(true, [&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!added.load() && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        sawFlag = added.load();
    }));
    added = true;
    pool.Join();
    EXPECT_TRUE(sawFlag);
}

// Pools inside executors (bands that split their own work) finish, however many run at once:
// a pool never waits for an executor no thread has started.
TEST(TRSThreadPoolTest, NestedPoolsFinish) {
    std::atomic<int> leaves{0};
    TRSThreadPool outer;
    for (int i = 0; i < 16; ++i)
        outer.Add(std::make_unique<TRSFuncExecutor>(true, [&] {
            TRSThreadPool inner;
            for (int j = 0; j < 8; ++j)
                inner.Add(std::make_unique<TRSFuncExecutor>(true, [&] { leaves += 1; }));
            inner.Join();
        }));
    outer.Join();
    EXPECT_EQ(leaves, 16 * 8);
}

// The processing workers' pattern on a real bitmap: row addresses taken on the owning
// thread, one executor per band writing its own rows. The result must not depend on the
// number of bands.
class TInvertBand : public TRSExecutor {
  public:
    TInvertBand(bool InThread, const std::vector<uint8_t*>& Rows, int32_t First, int32_t Count,
                int32_t RowBytes)
        : TRSExecutor(InThread), fRows(Rows), fFirst(First), fCount(Count), fRowBytes(RowBytes) {}
    void Execute() override {
        for (int32_t y = fFirst; y < fFirst + fCount; ++y)
            for (int32_t x = 0; x < fRowBytes; ++x)
                fRows[static_cast<size_t>(y)][x] =
                    static_cast<uint8_t>(255 - fRows[static_cast<size_t>(y)][x]);
    }

  private:
    const std::vector<uint8_t*>& fRows;
    int32_t fFirst, fCount, fRowBytes;
};

std::vector<uint8_t> InvertInBands(int32_t Bands) {
    TRSBitmap bmp(301, 97, TRSPixelFormat::rs24RGB);
    std::vector<uint8_t*> rows(static_cast<size_t>(bmp.GetHeight()));
    for (int32_t y = 0; y < bmp.GetHeight(); ++y) {
        rows[static_cast<size_t>(y)] = static_cast<uint8_t*>(bmp.GetScanLine(y));
        for (int32_t x = 0; x < 3 * bmp.GetWidth(); ++x)
            rows[static_cast<size_t>(y)][x] = static_cast<uint8_t>(x * 31 + y * 7);
    }
    TRSThreadPool pool;
    for (int32_t b = 0, row = 0; b < Bands; ++b) {
        const int32_t count = bmp.GetHeight() / Bands + (b < bmp.GetHeight() % Bands ? 1 : 0);
        pool.Add(std::make_unique<TInvertBand>(Bands > 1, rows, row, count, 3 * bmp.GetWidth()));
        row += count;
    }
    pool.Join();
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < bmp.GetHeight(); ++y)
        out.insert(out.end(), rows[static_cast<size_t>(y)],
                   rows[static_cast<size_t>(y)] + 3 * bmp.GetWidth());
    return out;
}

TEST(TRSThreadPoolTest, BitmapBandsGiveTheSameResultAsOneBand) {
    const std::vector<uint8_t> one = InvertInBands(1);
    ASSERT_EQ(one.size(), 301u * 97 * 3);
    EXPECT_EQ(one[0], 255);
    for (int32_t bands : {2, 3, GetProcessingThreadCount(4000, 4000), 97})
        EXPECT_EQ(InvertInBands(bands), one) << bands << " bands";
}

} // namespace rsthreadpool_test
} // namespace rs
