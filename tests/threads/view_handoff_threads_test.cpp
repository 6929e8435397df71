// Work a load's worker hands an image view (run under ThreadSanitizer with the other
// concurrency tests): it runs on the main thread, once, after the load has ended (never
// beside the worker that still writes the image), and a view that goes while a load runs
// drops what was handed to it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "async_io_test_util.h"
#include "async_view.h"
#include "file_util.h"
#include "qtapp.h"
#include "rastrumio.h"
#include "rastrumview.h"
#include "rscodecs_register.h"
#include "rsstartup.h"
#include "temp_dir.h"

namespace rs {
namespace view_handoff_threads_test {

using namespace rs::test;

constexpr int kRounds = 12;

class ViewHandoffThreads : public ::testing::Test {
  protected:
    void SetUp() override {
        for (int f = 0; f < 3; ++f) {
            fFiles.push_back(fDir.File("h" + std::to_string(f) + ".rsat"));
            WriteAll(fFiles.back(), AsyncTestImage(f, 30 + 7 * f, 120 + 9 * f));
            TRastrumIO io;
            ASSERT_TRUE(io.LoadFromFile(fFiles.back(), kAsyncTestFormat));
            fPixels.push_back(AsyncPixels(*io.RSBitmap()));
        }
    }

    struct TRegistered {
        TRegistered() { RegisterCodecsUnits(); }
    } fRegistered;
    TRSStaticUnitsScope fStarted;
    TAsyncTestFormat fFormat;
    TempDir fDir;
    std::vector<std::string> fFiles;
    std::vector<std::vector<uint8_t>> fPixels;
};

// Each load hands the view a piece of work from its worker: halfway through the read (a view
// without a window, which the main thread runs in WaitForImageReady) or as the call ends (a
// view in a window, whose event loop runs it once the call has left). The work sees the
// whole image of its own load, on the main thread.
TEST_F(ViewHandoffThreads, HandedWorkRunsOnTheMainThreadAfterTheLoad) {
    const std::thread::id main = std::this_thread::get_id();
    for (const bool windowed : {false, true}) {
        SCOPED_TRACE(ViewPlace(windowed));
        auto v = AsyncLoadingView(windowed);
        TRastrumView* view = v.get();
        int ran = 0, offMain = 0;
        std::vector<std::vector<uint8_t>> seen;
        auto work = [view, main, &ran, &offMain, &seen] {
            ++ran;
            offMain += std::this_thread::get_id() != main;
            seen.push_back(AsyncPixels(*view->RSBitmap()));
        };
        // Once per load: the round's number is set before its load starts.
        std::atomic<int> handed{0}, round{0};
        auto handOnWorker = [view, main, work, &handed, &round] {
            if (std::this_thread::get_id() != main && handed.load() == round.load()) {
                handed.fetch_add(1);
                view->HandToMainThread(work);
            }
        };
        if (windowed)
            v->IO().OnAsyncCallDone = [handOnWorker](TObject*, const TRSIOAsyncResult&) { handOnWorker(); };
        else
            v->IO().OnProgress = [handOnWorker](TObject*, int32_t Percent) {
                if (Percent >= 50 && Percent < 100)
                    handOnWorker();
            };
        for (int r = 0; r < kRounds; ++r) {
            SCOPED_TRACE(r);
            const size_t f = static_cast<size_t>(r) % fFiles.size();
            round.store(r);
            ASSERT_TRUE(v->IO().LoadFromFile(fFiles[f], kAsyncTestFormat));
            if (windowed) {
                // The worker's notices are taken from the event queue only after its call has
                // finished: Qt's queue lock is invisible to the thread sanitizer, the call's
                // end is not. The work still waits for the worker to leave (the view polls).
                ASSERT_TRUE(v->IO().LastAsyncCall());
                v->IO().LastAsyncCall()->WaitFor();
                for (int i = 0; i < 1000 && ran <= r; ++i)
                    ProcessGuiEvents(5);
            } else {
                v->WaitForImageReady();
            }
            ASSERT_EQ(ran, r + 1);
            EXPECT_EQ(seen.back(), fPixels[f]);
            EXPECT_FALSE(v->HasHandedWork());
        }
        EXPECT_EQ(handed.load(), kRounds);
        EXPECT_EQ(offMain, 0);
        v->IO().OnAsyncCallDone = nullptr;
    }
}

// A view destroyed while its load stands halfway: its component waits for the worker, which
// hands its work to the view going away; the work never runs.
TEST_F(ViewHandoffThreads, AViewGoingDuringALoadDropsTheHandedWork) {
    const std::thread::id main = std::this_thread::get_id();
    for (const bool windowed : {false, true}) {
        SCOPED_TRACE(ViewPlace(windowed));
        auto v = AsyncLoadingView(windowed);
        TRastrumView* view = v.get();
        std::atomic<bool> ran{false}, handed{false};
        v->IO().OnAsyncCallDone = [view, main, &ran, &handed](TObject*, const TRSIOAsyncResult&) {
            if (std::this_thread::get_id() != main) {
                handed.store(true);
                view->HandToMainThread([&ran] { ran.store(true); });
            }
        };
        TAsyncTestHooks& hooks = AsyncHooks();
        hooks.CloseGate(10);
        ASSERT_TRUE(v->IO().LoadFromFile(fFiles[0], kAsyncTestFormat));
        hooks.WaitAtGate();
        std::thread opener([&hooks] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            hooks.OpenGate();
        });
        v.reset();
        opener.join();
        ProcessGuiEvents(20);
        EXPECT_TRUE(handed.load());
        EXPECT_FALSE(ran.load());
    }
}

} // namespace view_handoff_threads_test
} // namespace rs
