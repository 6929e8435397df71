// The I/O component's worker threads: calls handed to workers run one at a time per
// component in call order, report their outcome through a handle and an event (exceptions
// included), stop at the next progress step when asked, pause at progress steps while
// suspended, and a component is never destroyed under its workers.
#include "rastrumio.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "async_io_test_util.h"
#include "file_util.h"
#include "temp_dir.h"

namespace rs {
namespace rastrumio_async_test {

using namespace rs::test;
using S = TRSIOAsyncState;

class RastrumIOAsync : public ::testing::Test {
  protected:
    // An RSASYNC file of 10 rows (progress 10, 20 ... 100 per row).
    std::string MakeFile(int32_t Tag, int32_t FailRow = -1, int32_t W = 16, int32_t H = 10) {
        const std::string name = fDir.File("img" + std::to_string(Tag) + ".rsat");
        WriteAll(name, AsyncTestImage(Tag, W, H, FailRow));
        return name;
    }
    // The pixels a load on the calling thread gives.
    static std::vector<uint8_t> Foreground(const std::string& Name) {
        TRastrumIO io;
        EXPECT_TRUE(io.LoadFromFile(Name, kAsyncTestFormat));
        return AsyncPixels(*io.RSBitmap());
    }
    // Hands a load of Name to a worker and returns the call's handle.
    static std::shared_ptr<TRSIOAsyncCall> Load(TRastrumIO& IO, const std::string& Name) {
        EXPECT_TRUE(IO.LoadFromFile(Name, kAsyncTestFormat)); // started
        return IO.LastAsyncCall();
    }
    // A component working on Target with AsyncMode: its loads and saves go to workers.
    static std::unique_ptr<TRastrumIO> AsyncIO(TRSBitmap& Target) {
        auto io = TRastrumIO::CreateFromBitmap(&Target);
        io->SetAsyncMode(true);
        return io;
    }

    TAsyncTestFormat fFormat;
    TempDir fDir;
    TAsyncTestHooks& fHooks = AsyncHooks();
};

// ---------------------------------------------------------------------------
// Hand-off and outcome

TEST_F(RastrumIOAsync, LoadOnAWorkerReportsThroughItsHandle) {
    const std::string f = MakeFile(1);
    TRSBitmap target;
    auto io = AsyncIO(target);
    EXPECT_EQ(io->LastAsyncCall(), nullptr);
    fHooks.CloseGate(2);
    EXPECT_TRUE(io->LoadFromFile(f, kAsyncTestFormat)); // started
    auto call = io->LastAsyncCall();
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->Id(), 1);
    EXPECT_EQ(call->Kind(), TRSIOMethodTypes::rsLoadSaveFileFTRetBool);
    fHooks.WaitAtGate();
    EXPECT_EQ(io->AsyncRunning(), 1);
    EXPECT_EQ(io->ThreadsCount(), 1);
    EXPECT_EQ(call->State(), S::rsasRunning);
    EXPECT_FALSE(call->Finished());
    EXPECT_FALSE(io->IsCalledFromWorker());
    fHooks.OpenGate();
    EXPECT_TRUE(call->WaitFor());
    io->WaitThreads(false);
    EXPECT_EQ(io->AsyncRunning(), 0);
    EXPECT_TRUE(call->Finished());
    EXPECT_EQ(call->State(), S::rsasSucceeded);
    EXPECT_TRUE(call->Result().ErrorMessage.empty());
    EXPECT_FALSE(io->Aborting());
    EXPECT_EQ(AsyncPixels(target), Foreground(f));
}

TEST_F(RastrumIOAsync, StreamLoadsAndSavesGoToWorkersWithTheirKinds) {
    const std::string f = MakeFile(2);
    TRSBitmap target;
    auto io = AsyncIO(target);
    TBytesStream in(AsyncTestImage(2, 16, 10));
    EXPECT_TRUE(io->LoadFromStream(in, kAsyncTestFormat));
    auto load = io->LastAsyncCall();
    TBytesStream out;
    io->SaveToStream(out, kAsyncTestFormat);
    auto save = io->LastAsyncCall();
    const std::string saved = fDir.File("saved.rsat");
    io->SaveToFile(saved, kAsyncTestFormat);
    auto saveFile = io->LastAsyncCall();
    io->WaitThreads(false);
    EXPECT_EQ(load->Kind(), TRSIOMethodTypes::rsLoadSaveStreamFTRetBool);
    EXPECT_EQ(save->Kind(), TRSIOMethodTypes::rsLoadSaveStreamFT);
    EXPECT_EQ(saveFile->Kind(), TRSIOMethodTypes::rsLoadSaveFileFT);
    EXPECT_EQ((std::vector<int64_t>{load->Id(), save->Id(), saveFile->Id()}),
              (std::vector<int64_t>{1, 2, 3}));
    for (auto& c : {load, save, saveFile})
        EXPECT_EQ(c->State(), S::rsasSucceeded);
    EXPECT_EQ(AsyncPixels(target), Foreground(f));
    EXPECT_EQ(Foreground(saved), Foreground(f));
    out.SetPosition(0);
    TRastrumIO check;
    ASSERT_TRUE(check.LoadFromStream(out, kAsyncTestFormat));
    EXPECT_EQ(AsyncPixels(*check.RSBitmap()), Foreground(f));
}

// ---------------------------------------------------------------------------
// One call at a time per component

TEST_F(RastrumIOAsync, CallsOfOneComponentRunOneAtATimeInCallOrder) {
    std::vector<std::string> files;
    for (int32_t t = 1; t <= 4; ++t)
        files.push_back(MakeFile(t, -1, 8 + t, 10));
    TRSBitmap target;
    auto io = AsyncIO(target);
    std::mutex lock;
    std::vector<int64_t> doneIds;
    std::vector<std::vector<uint8_t>> seen; // the working bitmap as each call left it
    io->OnAsyncCallDone = [&](TObject* Sender, const TRSIOAsyncResult& R) {
        EXPECT_EQ(Sender, io.get());
        EXPECT_TRUE(io->IsCalledFromWorker());
        std::lock_guard l(lock);
        doneIds.push_back(R.Id);
        seen.push_back(AsyncPixels(target));
    };
    fHooks.CloseGate(1, 1);
    std::vector<std::shared_ptr<TRSIOAsyncCall>> calls;
    for (const auto& f : files) {
        calls.push_back(Load(*io, f));
    }
    fHooks.WaitAtGate();
    EXPECT_EQ(io->AsyncRunning(), 4);
    EXPECT_EQ(calls[0]->State(), S::rsasRunning);
    for (size_t i = 1; i < calls.size(); ++i)
        EXPECT_EQ(calls[i]->State(), S::rsasQueued) << i;
    fHooks.OpenGate();
    io->WaitThreads(false);
    EXPECT_FALSE(fHooks.Overlap);
    EXPECT_EQ(fHooks.TakeLog(), (std::vector<std::string>{"enter 1", "exit 1", "enter 2", "exit 2", "enter 3",
                                                          "exit 3", "enter 4", "exit 4"}));
    EXPECT_EQ(doneIds, (std::vector<int64_t>{1, 2, 3, 4}));
    ASSERT_EQ(seen.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(calls[i]->State(), S::rsasSucceeded);
        EXPECT_EQ(seen[i], Foreground(files[i])) << files[i];
    }
    EXPECT_EQ(AsyncPixels(target), Foreground(files.back()));
}

// A save handed over while a load runs waits for it and writes the loaded image, not the
// half-read one.
TEST_F(RastrumIOAsync, SaveQueuedBehindALoadWritesTheLoadedImage) {
    const std::string f = MakeFile(5);
    const std::string saved = fDir.File("out.rsat");
    TRSBitmap target;
    auto io = AsyncIO(target);
    fHooks.CloseGate(3);
    Load(*io, f);
    fHooks.WaitAtGate();
    io->SaveToFile(saved, kAsyncTestFormat);
    auto save = io->LastAsyncCall();
    EXPECT_EQ(save->State(), S::rsasQueued);
    fHooks.OpenGate();
    EXPECT_TRUE(save->WaitFor());
    io->WaitThreads(false);
    EXPECT_EQ(Foreground(saved), Foreground(f));
}

// A save on a worker writes the image as it stood at the call: the owner's thread loads
// another picture into the working bitmap while the writer is between its rows, and the file
// still holds the first one. (The built-in writers' routes, with a view, are tested where
// the codecs are: tests/view/view_async_save_test.cpp.)
TEST_F(RastrumIOAsync, SaveWritesTheImageAsItStoodAtTheCall) {
    const std::string first = MakeFile(11, -1, 24, 20), second = MakeFile(12, -1, 24, 20);
    const std::string saved = fDir.File("out.rsat");
    TRSBitmap target;
    ASSERT_TRUE(TRastrumIO::CreateFromBitmap(&target)->LoadFromFile(first, kAsyncTestFormat));
    auto io = AsyncIO(target);
    std::mutex lock;
    std::condition_variable changed;
    bool writing = false, refilled = false;
    io->OnProgress = [&](TObject*, int32_t Percent) {
        if (Percent >= 100)
            return;
        std::unique_lock l(lock);
        if (!writing) {
            writing = true;
            changed.notify_all();
            changed.wait(l, [&] { return refilled; });
        }
    };
    io->SaveToFile(saved, kAsyncTestFormat);
    {
        std::unique_lock l(lock);
        ASSERT_TRUE(changed.wait_for(l, std::chrono::seconds(60), [&] { return writing; }));
    }
    // The writer stands between two rows: the owner loads the second picture.
    ASSERT_TRUE(TRastrumIO::CreateFromBitmap(&target)->LoadFromFile(second, kAsyncTestFormat));
    {
        std::lock_guard l(lock);
        refilled = true;
        changed.notify_all();
    }
    io->WaitThreads(false);
    EXPECT_EQ(io->LastAsyncCall()->State(), S::rsasSucceeded);
    EXPECT_EQ(Foreground(saved), Foreground(first));
}

// ---------------------------------------------------------------------------
// Aborting

// The progress handler (on the worker, no view attached) sets Aborting at 40 %: the reader's
// very next look at the flag, the DoProgress that fired the handler, stops it.
TEST_F(RastrumIOAsync, AbortFromTheProgressHandlerStopsWithinOneStep) {
    const std::string f = MakeFile(6);
    for (const bool async : {true, false}) {
        SCOPED_TRACE(async ? "on a worker" : "on the calling thread");
        AsyncHooks().StoppedAtRow = -1;
        TRSBitmap target;
        auto io = TRastrumIO::CreateFromBitmap(&target);
        io->SetAsyncMode(async);
        std::atomic<int32_t> abortedAt{-1};
        TRastrumIO* raw = io.get();
        io->OnProgress = [&abortedAt, raw](TObject*, int32_t Percent) {
            if (Percent >= 40 && abortedAt.load() < 0) {
                abortedAt = Percent;
                raw->SetAborting(true);
            }
        };
        const bool result = io->LoadFromFile(f, kAsyncTestFormat);
        if (async) {
            EXPECT_TRUE(result); // started
            auto call = io->LastAsyncCall();
            EXPECT_FALSE(call->WaitFor());
            EXPECT_EQ(call->State(), S::rsasAborted);
            io->WaitThreads(false);
        } else {
            EXPECT_FALSE(result);
        }
        EXPECT_EQ(abortedAt.load(), 40);
        EXPECT_EQ(fHooks.StoppedAtRow, 3); // rows 0..3 give 10..40 %
        EXPECT_TRUE(io->Aborting());
    }
}

// AbortThreads from the owner's thread: the running call stops at its next progress step,
// the queued ones are dropped, and later calls run normally.
TEST_F(RastrumIOAsync, AbortThreadsStopsTheRunningCallAndDropsTheQueued) {
    const std::string f1 = MakeFile(1), f2 = MakeFile(2), f3 = MakeFile(3);
    TRSBitmap target;
    auto io = AsyncIO(target);
    std::vector<TRSIOAsyncState> events;
    std::mutex lock;
    io->OnAsyncCallDone = [&](TObject*, const TRSIOAsyncResult& R) {
        std::lock_guard l(lock);
        events.push_back(R.State);
    };
    fHooks.CloseGate(2, 1);
    auto c1 = Load(*io, f1);
    auto c2 = Load(*io, f2);
    io->SaveToFile(fDir.File("never.rsat"), kAsyncTestFormat);
    auto c3 = io->LastAsyncCall();
    fHooks.WaitAtGate();
    io->AbortThreads();
    fHooks.OpenGate();
    io->WaitThreads(false);
    EXPECT_EQ(fHooks.StoppedAtRow, 2);
    EXPECT_EQ(c1->State(), S::rsasAborted);
    EXPECT_EQ(c2->State(), S::rsasCancelled);
    EXPECT_EQ(c3->State(), S::rsasCancelled);
    EXPECT_FALSE(c2->WaitFor());
    EXPECT_EQ(events, (std::vector<TRSIOAsyncState>{S::rsasAborted, S::rsasCancelled, S::rsasCancelled}));
    EXPECT_EQ(fHooks.TakeLog(), (std::vector<std::string>{"enter 1", "exit 1"}));
    EXPECT_TRUE(io->Aborting());
    EXPECT_EQ(fDir.Entries().count("never.rsat"), 0u);
    // The request was for those calls only.
    EXPECT_TRUE(Load(*io, f3)->WaitFor());
    io->WaitThreads(false);
    EXPECT_FALSE(io->Aborting());
    EXPECT_EQ(AsyncPixels(target), Foreground(f3));
}

// WaitThreads (true) asks the running call to stop at its next step (here the worker stands
// paused at that step) and drops the queued ones; afterwards Aborting is set.
TEST_F(RastrumIOAsync, WaitThreadsWithAbortAllStopsAtTheNextStep) {
    const std::string f1 = MakeFile(1), f2 = MakeFile(2);
    TRSBitmap target;
    auto io = AsyncIO(target);
    fHooks.CloseGate(4, 1);
    auto c1 = Load(*io, f1);
    auto c2 = Load(*io, f2);
    fHooks.WaitAtGate();
    io->SuspendThreads(); // the reader will stand still at its next progress step
    fHooks.OpenGate();
    io->WaitThreads(true);
    EXPECT_EQ(fHooks.StoppedAtRow, 4);
    EXPECT_EQ(c1->State(), S::rsasAborted);
    EXPECT_EQ(c2->State(), S::rsasCancelled);
    EXPECT_EQ(io->AsyncRunning(), 0);
    EXPECT_TRUE(io->Aborting());
}

// ---------------------------------------------------------------------------
// Waiting from a worker

TEST_F(RastrumIOAsync, WaitThreadsFromAWorkerDoesNotWaitForItself) {
    const std::string f1 = MakeFile(1), f2 = MakeFile(2);
    TRSBitmap target;
    auto io = AsyncIO(target);
    TRastrumIO* raw = io.get();
    std::atomic<int> waitsReturned{0};
    std::atomic<bool> onWorker{false};
    io->OnProgress = [&, raw](TObject*, int32_t Percent) {
        if (Percent == 10) {
            onWorker = raw->IsCalledFromWorker();
            raw->WaitThreads(false); // the second call is queued behind this one
            ++waitsReturned;
        }
    };
    auto c1 = Load(*io, f1);
    auto c2 = Load(*io, f2);
    EXPECT_TRUE(c2->WaitFor());
    io->WaitThreads(false);
    EXPECT_TRUE(onWorker);
    EXPECT_EQ(waitsReturned.load(), 2);
    EXPECT_EQ(c1->State(), S::rsasSucceeded);
    EXPECT_EQ(AsyncPixels(target), Foreground(f2));
}

TEST_F(RastrumIOAsync, WaitThreadsWithAbortAllFromAWorkerStopsItAndDropsTheRest) {
    const std::string f1 = MakeFile(1), f2 = MakeFile(2);
    TRSBitmap target;
    auto io = AsyncIO(target);
    TRastrumIO* raw = io.get();
    io->OnProgress = [raw](TObject*, int32_t Percent) {
        if (Percent == 50)
            raw->WaitThreads(true);
    };
    auto c1 = Load(*io, f1);
    auto c2 = Load(*io, f2);
    io->WaitThreads(false);
    EXPECT_EQ(fHooks.StoppedAtRow, 4);
    EXPECT_EQ(c1->State(), S::rsasAborted);
    EXPECT_EQ(c2->State(), S::rsasCancelled);
    EXPECT_TRUE(io->Aborting());
}

// A worker waiting for a call of its own component would wait for itself: it is refused.
TEST_F(RastrumIOAsync, AWorkerCannotWaitForAnUnfinishedCallOfItsComponent) {
    const std::string f1 = MakeFile(1), f2 = MakeFile(2);
    TRSBitmap target;
    auto io = AsyncIO(target);
    std::shared_ptr<TRSIOAsyncCall> c1, c2;
    std::atomic<int> refused{0};
    fHooks.CloseGate(0, 1); // both calls are handed over before the first one goes on
    io->OnProgress = [&](TObject*, int32_t Percent) {
        if (Percent != 10)
            return;
        for (auto* c : {&c1, &c2}) {
            try {
                (*c)->WaitFor();
            } catch (const ERSException&) {
                ++refused;
            }
        }
    };
    c1 = Load(*io, f1);
    c2 = Load(*io, f2);
    fHooks.OpenGate();
    io->WaitThreads(false);
    // Call 1 refuses both (its own and the one queued behind it); call 2 finds call 1
    // finished (no wait) and refuses only itself.
    EXPECT_EQ(refused.load(), 3);
    EXPECT_EQ(c2->State(), S::rsasSucceeded);
}

// ---------------------------------------------------------------------------
// Destruction

TEST_F(RastrumIOAsync, DestroyingTheComponentWaitsForItsWorkers) {
    const std::string f1 = MakeFile(1), f2 = MakeFile(2);
    TRSBitmap target;
    auto io = AsyncIO(target);
    fHooks.CloseGate(1, 1);
    Load(*io, f1);
    auto c2 = Load(*io, f2);
    fHooks.WaitAtGate();
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        fHooks.OpenGate();
    });
    io.reset(); // returns only when both calls have ended
    EXPECT_EQ(fHooks.TakeLog(), (std::vector<std::string>{"enter 1", "exit 1", "enter 2", "exit 2"}));
    EXPECT_TRUE(c2->Finished()); // the handle outlives the component
    EXPECT_EQ(c2->State(), S::rsasSucceeded);
    opener.join();
    EXPECT_EQ(AsyncPixels(target), Foreground(f2));
}

// ---------------------------------------------------------------------------
// Exceptions

TEST_F(RastrumIOAsync, WorkerExceptionsReachTheCaller) {
    const std::string bad = MakeFile(7, 3), good = MakeFile(8);
    TRSBitmap target;
    auto io = AsyncIO(target);
    std::mutex lock;
    std::vector<TRSIOAsyncResult> results;
    io->OnAsyncCallDone = [&](TObject*, const TRSIOAsyncResult& R) {
        std::lock_guard l(lock);
        results.push_back(R);
        throw std::runtime_error("handler failure"); // swallowed
    };
    auto failing = Load(*io, bad); // started: the failure comes later
    auto next = Load(*io, good);
    try {
        failing->WaitFor();
        ADD_FAILURE() << "the reader's exception was not raised again";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "test reader failure 7");
    }
    EXPECT_THROW(failing->WaitFor(), std::runtime_error); // every waiter gets it
    EXPECT_EQ(failing->State(), S::rsasFailed);
    EXPECT_EQ(failing->Result().ErrorMessage, "test reader failure 7");
    // A failed call does not spoil the ones queued behind it.
    EXPECT_TRUE(next->WaitFor());
    io->WaitThreads(false);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].State, S::rsasFailed);
    EXPECT_EQ(results[0].ErrorMessage, "test reader failure 7");
    EXPECT_TRUE(results[0].Error != nullptr);
    EXPECT_EQ(results[1].State, S::rsasSucceeded);
    EXPECT_EQ(AsyncPixels(target), Foreground(good));
}

TEST_F(RastrumIOAsync, AFailedLastCallLeavesAbortingSet) {
    const std::string bad = MakeFile(9, 0);
    TRSBitmap target;
    auto io = AsyncIO(target);
    Load(*io, bad);
    io->WaitThreads(false); // never raises: the outcome is in the handle and in Aborting
    EXPECT_TRUE(io->Aborting());
    EXPECT_EQ(io->LastAsyncCall()->State(), S::rsasFailed);
}

// ---------------------------------------------------------------------------
// Suspension

TEST_F(RastrumIOAsync, SuspendedWorkersMakeNoProgressUntilResumed) {
    const std::string f1 = MakeFile(1), f2 = MakeFile(2);
    TRSBitmap target;
    auto io = AsyncIO(target);
    std::atomic<int> progressCalls{0};
    io->OnProgress = [&](TObject*, int32_t) { ++progressCalls; };
    fHooks.CloseGate(1, 1);
    auto c1 = Load(*io, f1);
    auto c2 = Load(*io, f2);
    fHooks.WaitAtGate();
    io->SuspendThreads();
    const int before = progressCalls.load();
    fHooks.OpenGate();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    // The reader finished row 1 and stands at its progress step; the next call waits.
    EXPECT_EQ(progressCalls.load(), before);
    {
        std::lock_guard l(fHooks.Lock);
        EXPECT_EQ(fHooks.RowsRead, 2);
    }
    EXPECT_EQ(c1->State(), S::rsasRunning);
    EXPECT_EQ(c2->State(), S::rsasQueued);
    io->ResumeThreads();
    EXPECT_TRUE(c2->WaitFor());
    io->WaitThreads(false);
    EXPECT_EQ(c1->State(), S::rsasSucceeded);
    EXPECT_EQ(AsyncPixels(target), Foreground(f2));
}

TEST_F(RastrumIOAsync, WaitingOrDestroyingEndsASuspension) {
    const std::string f1 = MakeFile(1);
    TRSBitmap target;
    auto io = AsyncIO(target);
    io->SuspendThreads();
    auto c1 = Load(*io, f1);
    EXPECT_EQ(c1->State(), S::rsasQueued); // nothing starts while suspended
    io->WaitThreads(false);
    EXPECT_EQ(c1->State(), S::rsasSucceeded);
    // Resuming what is not suspended changes nothing.
    io->ResumeThreads();
    EXPECT_EQ(io->AsyncRunning(), 0);
    // Destroying a suspended component does not hang.
    io->SuspendThreads();
    auto c2 = Load(*io, f1);
    io.reset();
    EXPECT_EQ(c2->State(), S::rsasSucceeded);
}

} // namespace rastrumio_async_test
} // namespace rs
