// Worker threads hand an image view their update, progress and finish notices (run under
// ThreadSanitizer with the other concurrency tests): every handler runs on the main thread,
// each notice exactly once and in the order one worker posted them.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "qtapp.h"
#include "rastrumio.h"
#include "rastrumview.h"
#include "rscodecs_register.h"
#include "rsstartup.h"

namespace rs {
namespace view_notice_threads_test {

constexpr int kWorkers = 4;
constexpr int kRounds = 50;

TEST(ViewNoticeThreads, EveryHandlerRunsOnTheMainThread) {
    RegisterCodecsUnits();
    TRSStaticUnitsScope started;
    auto v = TRastrumView::Create();
    v->SetBounds(0, 0, 120, 90);
    v->Show();
    const std::thread::id main = std::this_thread::get_id();
    int updates = 0, finishes = 0, offMain = 0;
    std::vector<std::vector<int32_t>> progress(kWorkers);
    v->OnImageChangeEx = [&](TObject*, int32_t Source) {
        offMain += std::this_thread::get_id() != main;
        updates += Source == 0;
    };
    v->OnProgress = [&](TObject* Sender, int32_t Percent) {
        offMain += std::this_thread::get_id() != main;
        EXPECT_EQ(Sender, v.get());
        // Worker w posts w * 1000 + round: one worker's notices keep their order.
        progress[static_cast<size_t>(Percent / 1000)].push_back(Percent % 1000);
    };
    v->OnFinishWork = [&](TObject*) {
        offMain += std::this_thread::get_id() != main;
        ++finishes;
    };
    std::atomic<int> ready{0};
    std::vector<std::thread> workers;
    TRastrumView* view = v.get();
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back([view, w, &ready] {
            ready.fetch_add(1);
            while (ready.load() < kWorkers) {
            }
            for (int r = 0; r < kRounds; ++r) {
                view->PostIONotice(TRSIOViewNotice::ionUpdate, 0);
                view->PostIONotice(TRSIOViewNotice::ionProgress, w * 1000 + r);
                view->PostIONotice(TRSIOViewNotice::ionFinishWork, 0);
            }
        });
    for (auto& t : workers)
        t.join();
    for (int i = 0; i < 200 && finishes < kWorkers * kRounds; ++i)
        ProcessGuiEvents(10);
    EXPECT_EQ(offMain, 0);
    EXPECT_EQ(updates, kWorkers * kRounds);
    EXPECT_EQ(finishes, kWorkers * kRounds);
    std::vector<int32_t> rounds;
    for (int r = 0; r < kRounds; ++r)
        rounds.push_back(r);
    for (int w = 0; w < kWorkers; ++w)
        EXPECT_EQ(progress[static_cast<size_t>(w)], rounds) << w;
}

} // namespace view_notice_threads_test
} // namespace rs
