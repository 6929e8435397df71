#include "threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "locks.h"
#include "qtapp.h"

namespace rs {
namespace threads_test {

// A worker that counts until told to stop, or runs a given function.
class Worker : public TThread {
  public:
    explicit Worker(std::function<void(Worker&)> body, bool suspended = true)
        : TThread(true), body_(std::move(body)) {
        if (!suspended)
            Start();
    }
    ~Worker() override {
        Terminate();
        WaitFor();
    }
    using TThread::SetReturnValue;
    bool StopRequested() const { return Terminated(); }

  protected:
    void Execute() override { body_(*this); }

  private:
    std::function<void(Worker&)> body_;
};

TEST(Thread, RunsWaitsAndReturns) {
    EXPECT_TRUE(TThread::IsMainThread());
    std::atomic<bool> onMain{true};
    Worker w([&](Worker& self) {
        onMain = TThread::IsMainThread();
        self.SetReturnValue(42);
    });
    EXPECT_FALSE(w.Started());
    w.Start();
    EXPECT_THROW(w.Start(), EThread);
    EXPECT_EQ(w.WaitFor(), 42);
    EXPECT_TRUE(w.Finished());
    EXPECT_FALSE(onMain);
    EXPECT_EQ(w.FatalException(), nullptr);
}

TEST(Thread, TerminateIsAskedNotForced) {
    TEvent running(true, false);
    Worker w(
        [&](Worker& self) {
            running.SetEvent();
            while (!self.StopRequested())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            self.SetReturnValue(7);
        },
        false);
    ASSERT_EQ(running.WaitFor(10000), TWaitResult::wrSignaled);
    EXPECT_FALSE(w.Finished());
    w.Terminate();
    EXPECT_EQ(w.WaitFor(), 7);
}

TEST(Thread, ExceptionIsKeptNotRaised) {
    Worker w([](Worker&) { throw std::runtime_error("boom"); }, false);
    EXPECT_NO_THROW(w.WaitFor());
    ASSERT_NE(w.FatalException(), nullptr);
    try {
        std::rethrow_exception(w.FatalException());
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "boom");
    }
}

TEST(Thread, SynchronizeRunsOnTheMainThreadDuringWaitFor) {
    std::vector<int> order; // touched only on the main thread
    std::atomic<bool> ranOnMain{false};
    Worker w(
        [&](Worker&) {
            TThread::Synchronize([&] {
                ranOnMain = TThread::IsMainThread();
                order.push_back(1);
            });
            TThread::Queue([&] { order.push_back(2); });
        },
        true);
    int terminated = 0;
    w.OnTerminate = [&](TObject* sender) {
        EXPECT_EQ(sender, &w);
        EXPECT_TRUE(TThread::IsMainThread());
        ++terminated;
    };
    w.Start();
    w.WaitFor(); // serves the Synchronize call; no deadlock
    CheckSynchronize(0);
    EXPECT_TRUE(ranOnMain);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(terminated, 1);
}

TEST(Thread, SynchronizeCarriesExceptionsBack) {
    std::atomic<bool> caught{false};
    Worker w(
        [&](Worker&) {
            try {
                TThread::Synchronize([] { throw EConvertError("bad"); });
            } catch (const EConvertError& e) {
                caught = e.Message() == "bad";
            }
        },
        false);
    w.WaitFor();
    EXPECT_TRUE(caught);
    // On the main thread Synchronize simply calls.
    int n = 0;
    TThread::Synchronize([&] { ++n; });
    EXPECT_EQ(n, 1);
}

TEST(Thread, WakeHookAndPendingCallsOfDestroyedThreads) {
    std::atomic<int> wakes{0};
    SetWakeMainThread([&] { ++wakes; });
    std::atomic<int> calls{0};
    // A thread object made, run and destroyed away from the main thread: its OnTerminate
    // call is queued for the main thread but must be dropped with the object.
    std::thread([&] {
        Worker w([](Worker&) {}, true);
        w.OnTerminate = [&](TObject*) { ++calls; };
        w.Start();
        w.WaitFor(); // not the main thread: the queue is not run here
    }).join();
    EXPECT_GE(wakes.load(), 1) << "queueing woke the main thread";
    CheckSynchronize(0);
    EXPECT_EQ(calls.load(), 0) << "no call reaches a destroyed thread object";
    SetWakeMainThread(nullptr);
    EXPECT_FALSE(CheckSynchronize(0));
    TThread::Queue([] {});
    EXPECT_TRUE(CheckSynchronize(0));
    // Waiting with a timeout returns once work arrives from another thread.
    std::thread producer([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        TThread::Queue([] {});
    });
    EXPECT_TRUE(CheckSynchronize(10000));
    producer.join();
}

// In a program with an event loop nobody calls CheckSynchronize: the loop itself runs what
// threads hand over, a queued call and a finished thread's OnTerminate alike.
TEST(Thread, HandedOverWorkRunsFromTheEventLoop) {
    EnsureGuiApplication();
    RunThreadWorkInEventLoop(); // another test here replaces the hook
    const std::thread::id mainId = std::this_thread::get_id();
    std::atomic<bool> queued{false};
    std::thread::id queuedOn;
    std::thread([&] {
        TThread::Queue([&] {
            queuedOn = std::this_thread::get_id();
            queued = true;
        });
    }).join();
    std::atomic<int> terminated{0};
    Worker w([](Worker&) {}, true);
    w.OnTerminate = [&](TObject*) { ++terminated; };
    w.Start();
    for (int i = 0; i < 1000 && (!queued || terminated == 0); ++i)
        ProcessGuiEvents(10);
    EXPECT_TRUE(queued) << "a queued call ran from the event loop";
    EXPECT_EQ(queuedOn, mainId);
    EXPECT_EQ(terminated.load(), 1) << "OnTerminate ran from the event loop, without WaitFor";
}

} // namespace threads_test
} // namespace rs
