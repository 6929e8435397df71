/*
 * Checks the critical section, the event and the interlocked operations with real threads. Shared
 * counters show whether exclusion and atomic updates hold, and results are read after the threads
 * are joined or by polling with Eventually. Timing is kept out of the expected results as far as
 * possible.
 */
#include "locks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace rs {
namespace locks_test {

// Polls a condition for up to 10 s; tests never rely on timing beyond that safety limit.
template <typename F> bool Eventually(F&& f) {
    for (int i = 0; i < 10000; ++i) {
        if (f())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One more check, for a condition that came true during the last sleep.
    return f();
}

TEST(CriticalSection, ReentrantAndExclusive) {
    TCriticalSection cs;
    cs.Enter();
    EXPECT_TRUE(cs.TryEnter()) << "the owner may enter again";
    // The async policy matters: a deferred task would run inside get() on this thread, which owns
    // the lock and would be let in.
    EXPECT_FALSE(std::async(std::launch::async, [&] { return cs.TryEnter(); }).get())
        << "another thread may not";
    // Enter and TryEnter each counted once, so the lock is free only after the second Leave.
    cs.Leave();
    EXPECT_FALSE(std::async(std::launch::async, [&] { return cs.TryEnter(); }).get()) << "still held once";
    cs.Leave();
    EXPECT_TRUE(std::async(std::launch::async, [&] {
                    bool ok = cs.TryEnter();
                    // The thread that entered has to leave as well, or the lock would stay held
                    // when it ends and block the threads below.
                    if (ok)
                        cs.Leave();
                    return ok;
                }).get());

    int counter = 0; // plain int: only the lock protects it
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                TCriticalSectionGuard g(cs);
                std::lock_guard<TCriticalSection> nested(cs); // BasicLockable, re-entered
                ++counter;
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(counter, 40000);
}

TEST(Event, ManualResetReleasesEveryoneAndStaysSet) {
    // The first argument selects manual reset, the second the initial state.
    TEvent e(true, false);
    EXPECT_EQ(e.WaitFor(0), TWaitResult::wrTimeout);
    EXPECT_EQ(e.WaitFor(5), TWaitResult::wrTimeout);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            if (e.WaitFor(INFINITE) == TWaitResult::wrSignaled)
                ++released;
        });
    // It does not matter whether the waiters are already waiting: the event stays set, so a late
    // one passes too.
    e.SetEvent();
    for (auto& w : waiters)
        w.join();
    EXPECT_EQ(released, 3);
    EXPECT_EQ(e.WaitFor(0), TWaitResult::wrSignaled) << "stays signalled";
    e.ResetEvent();
    EXPECT_EQ(e.WaitFor(0), TWaitResult::wrTimeout);
    TEvent initiallySet(true, true);
    EXPECT_EQ(initiallySet.WaitFor(0), TWaitResult::wrSignaled);
}

TEST(Event, AutoResetReleasesOneWaiterPerSignal) {
    TEvent e(false, false);
    e.SetEvent();
    EXPECT_EQ(e.WaitFor(0), TWaitResult::wrSignaled);
    EXPECT_EQ(e.WaitFor(0), TWaitResult::wrTimeout) << "the wait reset it";

    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            if (e.WaitFor(INFINITE) == TWaitResult::wrSignaled)
                ++released;
        });
    for (int i = 1; i <= 3; ++i) {
        e.SetEvent();
        // The next signal must wait until this one is used up. Setting an event that is already
        // set adds nothing, so two quick signals could release a single waiter and leave another
        // blocked at join.
        ASSERT_TRUE(Eventually([&] { return released.load() == i; })) << "signal " << i;
        // No second waiter slips through on the same signal.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_EQ(released.load(), i);
    }
    for (auto& w : waiters)
        w.join();
    // Three signals met three waiters, so none is left over.
    EXPECT_EQ(e.WaitFor(0), TWaitResult::wrTimeout);
}

TEST(Interlocked, PlainIntegersFromManyThreads) {
    int32_t n = 0;
    int64_t big = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                TInterlocked::Increment(n);
                TInterlocked::Add<int64_t>(big, 3);
            }
        });
    for (auto& th : threads)
        th.join();
    // Four threads of 10000 rounds give 40000, and adding 3 each time gives 120000; a lost update
    // would leave a smaller sum.
    EXPECT_EQ(n, 40000);
    EXPECT_EQ(big, 120000);
    // Decrement returns the new value, while Exchange returns the one it replaced.
    EXPECT_EQ(TInterlocked::Decrement(n), 39999);
    EXPECT_EQ(TInterlocked::Exchange(n, 5), 39999);
    // The new value comes before the expected one. The old value is returned either way, so a
    // caller learns whether the swap happened by comparing the result with what it expected: 5 is
    // not 4 here, but matches in the second call.
    EXPECT_EQ(TInterlocked::CompareExchange(n, 9, 4), 5) << "no match: unchanged";
    EXPECT_EQ(n, 5);
    EXPECT_EQ(TInterlocked::CompareExchange(n, 9, 5), 5);
    EXPECT_EQ(TInterlocked::Read(n), 9);
}

} // namespace locks_test
} // namespace rs
