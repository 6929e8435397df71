// The I/O component's acquisition calls: without the acquisition library's maker they find no
// source; with it they select the virtual test scanner's devices and acquire a page into the
// working bitmap, telling the handlers and handing the call to a worker in asynchronous mode.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "rastrumio.h"
#include "rsacquireparams.h"
#include "rsioparams.h"
#include "rsxbitmaps.h"
#include "sane_test_util.h"
#include "scanners.h"
#include "threads.h"

namespace rs::ioacquire_test {

using namespace rs::test;
using enum TRSAcquireApi;

// Installs a maker for the test's span and restores the previous one.
class TScopedMaker {
  public:
    explicit TScopedMaker(TIOAcquisitionMaker Maker) : fPrevious(SetIOAcquisitionMaker(std::move(Maker))) {}
    ~TScopedMaker() { SetIOAcquisitionMaker(std::move(fPrevious)); }

  private:
    TIOAcquisitionMaker fPrevious;
};

TEST(IOAcquire, WithoutTheAcquisitionLibraryThereIsNoSource) {
    TScopedMaker none(nullptr);
    TRSBitmap b;
    b.Allocate(3, 2, TRSPixelFormat::rs24RGB);
    TRastrumIO io;
    io.SetAttachedRSBitmap(&b);
    int finished = 0;
    io.OnFinishWork = [&](TObject*) { ++finished; };
    EXPECT_FALSE(io.Acquire(true));
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(b.Width(), 3);
    EXPECT_EQ(io.SelectedAcquireSource(), TRSAcquireSource{});
    EXPECT_FALSE(io.SetAcquireSource(rsaTwain, 0));
    EXPECT_FALSE(io.SetAcquireSource(rsaTwain, "anything"));
    EXPECT_FALSE(io.SelectAcquireSource({}));
    EXPECT_EQ(io.AcquireLastError(), "");
    // No front end, no non-modal run.
    EXPECT_FALSE(io.TwainAcquireOpen());
    EXPECT_FALSE(io.TwainAcquireIsOpen());
}

TEST(IOAcquire, AnAcquiredImageReplacesTheWorkingBitmapUnlessAHandlerTakesIt) {
    TRSBitmap work, page;
    work.Allocate(2, 2, TRSPixelFormat::rs24RGB);
    page.Allocate(5, 4, TRSPixelFormat::rs24RGB);
    TRastrumIO io;
    io.SetAttachedRSBitmap(&work);
    bool take = true;
    int32_t seenDpi = 0;
    io.OnAcquireBitmap = [&](TObject*, TRSBitmap* B, int32_t DpiX, int32_t, bool& Handled) {
        EXPECT_EQ(B, &page);
        seenDpi = DpiX;
        Handled = take;
    };
    TObject* params = nullptr;
    io.NotifyAcquiredBitmap(&page, params, 150, 150);
    EXPECT_EQ(seenDpi, 150);
    EXPECT_EQ(params, nullptr);
    EXPECT_EQ(work.Width(), 2);
    take = false;
    io.NotifyAcquiredBitmap(&page, params, 150, 150);
    EXPECT_EQ(params, &io.Params());
    EXPECT_EQ(work.Width(), 5);
    EXPECT_EQ(work.Height(), 4);
    int closed = 0;
    io.OnAcquireClose = [&](TObject* Sender) { closed += Sender == &io; };
    io.NotifyAcquireClose();
    EXPECT_EQ(closed, 1);
}

class IOAcquireScanner : public ::testing::Test {
  protected:
    void SetUp() override {
        RS_REQUIRE_TOOLS("scanimage");
        ConfigFolder();
        fPrevious = SetIOAcquisitionMaker(nullptr);
        RegisterIOAcquisition();
        TScanStatus st;
        auto d = TScanner::Open("test:0", st);
        ASSERT_TRUE(d);
        // The test scanner keeps options from one opening to the next: the settings the
        // reference is made with, set whatever an earlier test left.
        d->SetText("test-picture", "Color pattern");
        d->SetText("source", "Flatbed");
        d->SetText("mode", "Color");
        d->SetNumber("depth", 8);
        d->SetNumber("resolution", 50);
        d->SetNumber("tl-x", 0);
        d->SetNumber("tl-y", 0);
        d->SetNumber("br-x", 40);
        d->SetNumber("br-y", 30);
    }
    void TearDown() override {
        SetIOAcquisitionMaker(std::move(fPrevious));
        TScanStatus st;
        if (auto d = TScanner::Open("test:0", st))
            d->SetText("test-picture", "Solid black");
    }
    // The scanner front end's picture at the settings the page was read with.
    TPnm Reference() {
        return ScanimagePicture(fDir, {"--test-picture", "Color pattern", "--source", "Flatbed", "--mode",
                                       "Color", "--depth", "8", "--resolution", "50", "-l", "0", "-t", "0",
                                       "-x", "40", "-y", "30"});
    }
    TempDir fDir;
    TIOAcquisitionMaker fPrevious;
};

TEST_F(IOAcquireScanner, OnePageIntoTheWorkingBitmapWithTheHandlersTold) {
    TRSBitmap b;
    TRastrumIO io;
    io.SetAttachedRSBitmap(&b);
    // The scanners are the interface, their first device the default source.
    EXPECT_EQ(io.SelectedAcquireSource().Api, rsaTwain);
    EXPECT_FALSE(io.SetAcquireSource(rsaTwain, 7));
    EXPECT_EQ(io.AcquireLastError(), "Source not found");
    ASSERT_TRUE(io.SetAcquireSource(rsaTwain, 1));
    EXPECT_EQ(io.SelectedAcquireSource().Location, 1);
    ASSERT_TRUE(io.SetAcquireSource(rsaTwain, 0));
    int told = 0, finished = 0, lastPercent = -1;
    int32_t dpi = 0;
    io.OnAcquireBitmap = [&](TObject* Sender, TRSBitmap* B, int32_t DpiX, int32_t, bool&) {
        told += Sender == &io && B == &b;
        dpi = DpiX;
    };
    io.OnProgress = [&](TObject*, int32_t Percent) { lastPercent = Percent; };
    io.OnFinishWork = [&](TObject*) { ++finished; };
    io.Params().SetDpiX(1234);
    ASSERT_TRUE(io.Acquire(true)) << io.AcquireLastError();
    EXPECT_EQ(told, 1);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(lastPercent, 100);
    EXPECT_EQ(dpi, io.Params().DpiX());
    EXPECT_NE(dpi, 1234);
    EXPECT_EQ(io.ProgressTask(), TRSTask::rstUnknown);
    ExpectSamePixels(b, Reference());
}

TEST_F(IOAcquireScanner, InAsynchronousModeAWorkerAcquires) {
    TRSBitmap b;
    auto io = TRastrumIO::CreateFromBitmap(&b);
    io->SetAsyncMode(true);
    ASSERT_TRUE(io->Acquire(true)); // started
    auto call = io->LastAsyncCall();
    ASSERT_TRUE(call);
    io->WaitThreads(false);
    EXPECT_FALSE(io->Aborting());
    ExpectSamePixels(b, Reference());
}

// Runs the main thread's queue until Done or a minute has passed; whether Done came.
bool RunQueueUntil(const std::function<bool()>& Done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!Done() && std::chrono::steady_clock::now() < end)
        CheckSynchronize(20);
    return Done();
}

// The non-modal run: the page reaches the component on the main thread, the close comes once
// after it, and a handler may close the run or open the next one from inside its call.
TEST_F(IOAcquireScanner, NonModalRunHandsPagesToTheMainThreadAndClosesOnce) {
    TRSBitmap b;
    TRastrumIO io;
    io.SetAttachedRSBitmap(&b);
    int pages = 0, closed = 0, reopened = 0;
    bool onMain = true;
    io.OnAcquireBitmap = [&](TObject*, TRSBitmap*, int32_t, int32_t, bool&) {
        ++pages;
        onMain = onMain && TThread::IsMainThread();
    };
    io.OnAcquireClose = [&](TObject* Sender) {
        closed += Sender == &io;
        EXPECT_FALSE(io.TwainAcquireIsOpen());
    };
    ASSERT_TRUE(io.TwainAcquireOpen());
    EXPECT_TRUE(io.TwainAcquireIsOpen());
    EXPECT_FALSE(io.TwainAcquireOpen()) << "one run at a time";
    EXPECT_TRUE(io.Acquire(true)) << "a modal call while a run is open answers without acquiring";
    EXPECT_FALSE(io.SetAcquireSource(rsaTwain, 1)) << "the run's scanner stays selected";
    EXPECT_EQ(io.SelectedAcquireSource().Location, 0);
    ASSERT_TRUE(RunQueueUntil([&] { return closed > 0; }));
    EXPECT_EQ(pages, 1) << "a flatbed gives one page";
    EXPECT_TRUE(onMain);
    ExpectSamePixels(b, Reference());
    for (int i = 0; i < 5; ++i)
        CheckSynchronize(10);
    EXPECT_EQ(closed, 1);

    // Closed from inside the page's handler, and the next run opened from inside the close.
    pages = closed = 0;
    io.OnAcquireBitmap = [&](TObject*, TRSBitmap*, int32_t, int32_t, bool&) {
        ++pages;
        io.TwainAcquireClose();
    };
    io.OnAcquireClose = [&](TObject*) {
        if (++closed == 1)
            reopened += io.TwainAcquireOpen();
    };
    ASSERT_TRUE(io.TwainAcquireOpen());
    ASSERT_TRUE(RunQueueUntil([&] { return closed == 2; }));
    EXPECT_EQ(reopened, 1);
    EXPECT_EQ(pages, 2);
    EXPECT_FALSE(io.TwainAcquireIsOpen());
}

// A component destroyed with its run open: the worker is stopped and joined, and what the run
// had queued does nothing.
TEST_F(IOAcquireScanner, AComponentGoesWithItsRunOpen) {
    int told = 0;
    {
        TRSBitmap b;
        TRastrumIO io;
        io.SetAttachedRSBitmap(&b);
        io.OnAcquireBitmap = [&](TObject*, TRSBitmap*, int32_t, int32_t, bool&) { ++told; };
        io.OnAcquireClose = [&](TObject*) { ++told; };
        ASSERT_TRUE(io.TwainAcquireOpen());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (int i = 0; i < 10; ++i)
        CheckSynchronize(10);
    EXPECT_EQ(told, 0);
}

} // namespace rs::ioacquire_test
