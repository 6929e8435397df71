// The scanner engine's non-modal run against the main thread (run under ThreadSanitizer with
// the other concurrency tests): the run's worker asks a scripted source for events, transfers
// pages and queues them, and may end the run itself when the source asks to close, while the
// main thread takes the queued pages and closes the run at any moment. The close is told once,
// on the main thread, and nothing queued reaches a run that is gone.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "../acquire/twain_fake_source.h"
#include "rssettings.h"
#include "rstwain.h"
#include "rsxbitmaps.h"
#include "threads.h"

namespace rs::twain_threads_test {

using namespace twain;

rs::test::TFakeTwainPage Page() {
    rs::test::TFakeTwainPage p;
    p.Info.ImageWidth = 4;
    p.Info.ImageLength = 2;
    p.Info.BitsPerPixel = 8;
    p.Info.PixelType = TWPT_GRAY;
    rs::test::TFakeTwainStrip s;
    s.Data.assign(8, 7);
    s.BytesPerRow = 4;
    s.Columns = 4;
    s.Rows = 2;
    s.Rc = TWRC_XFERDONE;
    p.Strips = {s};
    return p;
}

TEST(TwainThreads, NonModalRunsClosedWhilePagesFlow) {
    GetGlobalSettings()->SetIsInsideTwain(false);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        auto src = std::make_shared<rs::test::TFakeTwainSource>();
        src->Cap(ICAP_XFERMECH, TWON_ENUMERATION, TwainEnumeration(TWTY_UINT16, {0, 2}, 0, 0));
        src->Pages = {Page(), Page(), Page()};
        // Every other round the source closes itself after the batch, racing the owner's close.
        src->Events = round % 2 ? std::vector<uint16_t>{MSG_XFERREADY, MSG_CLOSEDSREQ}
                                : std::vector<uint16_t>{MSG_XFERREADY};
        TRSTwainShared shared;
        shared.Loader = [src]() { return std::static_pointer_cast<TwainTransport>(src); };
        TRSTwainRunSettings settings;
        TW_IDENTITY id;
        id.ProductName = "Fake Scanner";
        settings.Sources = {id};
        settings.SourceListValid = settings.CapabilitiesValid = true;
        int pages = 0, closed = 0;
        auto run = RSTWAINAcquireOpen(
            settings, &shared, nullptr, false,
            [&](TRSBitmap* B, TObject*&, int32_t, int32_t) {
                EXPECT_TRUE(TThread::IsMainThread());
                EXPECT_EQ(B->Width(), 4);
                ++pages;
            },
            [&]() {
                EXPECT_TRUE(TThread::IsMainThread());
                ++closed;
            });
        ASSERT_TRUE(run);
        // A few turns of the main thread's queue, from none to many.
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(300 * (round % 7));
        while (std::chrono::steady_clock::now() < until)
            CheckSynchronize(0);
        RSTWAINAcquireClose(run);
        CheckSynchronize(0);
        EXPECT_EQ(closed, 1);
        EXPECT_LE(pages, 3);
        EXPECT_EQ(src->Opened, 0);
    }
    EXPECT_FALSE(GetGlobalSettings()->IsInsideTwain());
}

} // namespace rs::twain_threads_test
