// The row engine's ordered job: blocks made in order on the calling thread, worked on by any
// thread, used in order on the calling thread, with a bound on the blocks in flight; stops
// and failures of any stage end the job without a deadlock and reach the caller.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bitmap_test_util.h"
#include "rsrowengine.h"

namespace rs {
namespace ordered_job_test {

// A value only block I's work gives (so a block worked twice, or out of its slot, shows).
uint64_t Mix(int32_t I) {
    uint64_t v = static_cast<uint64_t>(I) * 0x9E3779B97F4A7C15ull;
    for (int k = 0; k < 200; ++k)
        v = (v ^ (v >> 29)) * 0xBF58476D1CE4E5B9ull;
    return v;
}

// What one run saw.
struct Seen {
    std::vector<uint64_t> Out; // consumed values, in consumption order
    int32_t Threads = 0, Slots = 0;
    bool Done = false;
};

// Runs a job of Count blocks on Bands threads with InFlight slots (0: the default) and checks
// every rule it must keep on the way.
Seen RunChecked(int32_t Bands, int32_t Count, int32_t InFlight) {
    test::TBands bands(Bands);
    TRSOrderedJob job(Count);
    if (InFlight > 0)
        job.InFlight(InFlight);
    Seen s;
    s.Threads = job.Threads();
    s.Slots = job.Slots();
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<uint64_t> slot(static_cast<size_t>(std::max(s.Slots, 1)), 0);
    std::vector<std::atomic<int>> busy(static_cast<size_t>(std::max(s.Threads, 1)));
    std::vector<std::atomic<int>> worked(static_cast<size_t>(Count));
    int32_t produced = 0, consumed = 0;
    s.Done = job.Run(
        [&](const TRSOrderedBlock& B) {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            EXPECT_EQ(B.Index, produced++);
            EXPECT_EQ(B.Slot, B.Index % s.Slots);
            EXPECT_LT(B.Index - consumed, s.Slots) << "more blocks in flight than slots";
            slot[static_cast<size_t>(B.Slot)] = 0;
            return true;
        },
        [&](const TRSOrderedBlock& B) {
            EXPECT_GE(B.Thread, 0);
            EXPECT_LT(B.Thread, s.Threads);
            EXPECT_EQ(busy[static_cast<size_t>(B.Thread)].fetch_add(1), 0)
                << "two blocks on one thread index";
            worked[static_cast<size_t>(B.Index)]++;
            slot[static_cast<size_t>(B.Slot)] = Mix(B.Index);
            busy[static_cast<size_t>(B.Thread)]--;
            return true;
        },
        [&](const TRSOrderedBlock& B) {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            EXPECT_EQ(B.Index, consumed++);
            s.Out.push_back(slot[static_cast<size_t>(B.Slot)]);
            return true;
        });
    for (int32_t i = 0; i < Count; ++i)
        EXPECT_EQ(worked[static_cast<size_t>(i)].load(), 1) << "block " << i;
    return s;
}

TEST(OrderedJobTest, EveryThreadCountGivesTheSameResultInOrder) {
    struct Case {
        int32_t Count, InFlight;
    };
    const Case cases[] = {{0, 0}, {1, 0}, {2, 1}, {7, 0}, {100, 3}, {1000, 0}, {1000, 1}, {333, 64}};
    for (const Case& c : cases) {
        std::vector<uint64_t> want;
        for (int32_t i = 0; i < c.Count; ++i)
            want.push_back(Mix(i));
        for (int32_t bands = 1; bands <= 8; ++bands) {
            SCOPED_TRACE("count " + std::to_string(c.Count) + " in flight " + std::to_string(c.InFlight) +
                         " threads " + std::to_string(bands));
            const Seen s = RunChecked(bands, c.Count, c.InFlight);
            EXPECT_TRUE(s.Done);
            EXPECT_EQ(s.Threads, std::clamp(bands, 1, std::max(c.Count, 1)));
            EXPECT_TRUE(s.Out == want);
        }
    }
}

// Where a stage stops the job, and how.
enum class Stage { Produce, Work, Consume };
enum class How { False, Throw, Stop };

TEST(OrderedJobTest, AStageThatStopsOrFailsEndsTheJobCleanly) {
    constexpr int32_t kCount = 200;
    for (Stage stage : {Stage::Produce, Stage::Work, Stage::Consume})
        for (How how : {How::False, How::Throw, How::Stop})
            for (int32_t at : {0, 1, 57, kCount - 1})
                for (int32_t bands : {1, 2, 5, 8}) {
                    SCOPED_TRACE("stage " + std::to_string(int(stage)) + " how " + std::to_string(int(how)) +
                                 " at " + std::to_string(at) + " threads " + std::to_string(bands));
                    test::TBands scope(bands);
                    TRSOrderedJob job(kCount);
                    std::atomic<int> inside{0}, calls{0};
                    int32_t consumed = -1;
                    // Stops at block `at` of this stage; true when it let the block through.
                    auto act = [&](Stage S, const TRSOrderedBlock& B) {
                        if (S != stage || B.Index != at)
                            return true;
                        if (how == How::Throw)
                            throw std::runtime_error("block " + std::to_string(B.Index));
                        if (how == How::Stop)
                            job.Stop();
                        return how == How::Stop;
                    };
                    auto enter = [&](Stage S, const TRSOrderedBlock& B) {
                        ++inside;
                        ++calls;
                        bool r = false;
                        try {
                            r = act(S, B);
                        } catch (...) {
                            --inside;
                            throw;
                        }
                        --inside;
                        return r;
                    };
                    bool done = true, raised = false;
                    try {
                        done = job.Run([&](const TRSOrderedBlock& B) { return enter(Stage::Produce, B); },
                                       [&](const TRSOrderedBlock& B) {
                                           // Slow work: the other threads are busy when the stop comes.
                                           std::this_thread::sleep_for(
                                               std::chrono::microseconds(B.Index % 3 * 50));
                                           return enter(Stage::Work, B);
                                       },
                                       [&](const TRSOrderedBlock& B) {
                                           consumed = B.Index;
                                           return enter(Stage::Consume, B);
                                       });
                    } catch (const std::runtime_error& e) {
                        raised = true;
                        EXPECT_EQ(std::string(e.what()), "block " + std::to_string(at));
                    }
                    EXPECT_EQ(raised, how == How::Throw);
                    if (!raised) {
                        EXPECT_FALSE(done);
                    }
                    EXPECT_TRUE(job.Stopped());
                    // Nothing is left running, and nothing is used past the stop.
                    EXPECT_EQ(inside.load(), 0);
                    const int before = calls.load();
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    EXPECT_EQ(calls.load(), before);
                    EXPECT_LE(consumed, at);
                }
}

// Of several failed blocks, the lowest one's exception reaches the caller, whichever thread
// failed first.
TEST(OrderedJobTest, TheLowestFailedBlockIsRaised) {
    for (int32_t bands = 1; bands <= 8; ++bands) {
        test::TBands scope(bands);
        for (int round = 0; round < 20; ++round) {
            TRSOrderedJob job(64);
            try {
                job.Run(
                    nullptr,
                    [&](const TRSOrderedBlock& B) {
                        if (B.Index == 9)
                            std::this_thread::sleep_for(std::chrono::microseconds(300));
                        if (B.Index == 9 || B.Index == 11)
                            throw std::runtime_error(std::to_string(B.Index));
                        return true;
                    },
                    nullptr);
                ADD_FAILURE() << "no exception";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "9") << bands << " threads";
            }
        }
    }
}

// Stages may run jobs of their own (nested ordered jobs and band jobs), however many are in
// flight: no thread waits for work nobody has started.
TEST(OrderedJobTest, NestedJobsFinish) {
    test::TBands scope(8);
    std::vector<std::thread> callers;
    std::atomic<int64_t> total{0};
    for (int c = 0; c < 3; ++c)
        callers.emplace_back([&] {
            TRSOrderedJob outer(40);
            std::vector<int64_t> sums(static_cast<size_t>(outer.Slots()));
            outer.Run(
                nullptr,
                [&](const TRSOrderedBlock& B) {
                    std::atomic<int64_t> sum{0};
                    TRSOrderedJob inner(16);
                    inner.Run(
                        nullptr,
                        [&](const TRSOrderedBlock& I) {
                            TRSRowJob rows(0, 8, 1 << 16);
                            rows.ForEachRow([&](int32_t y) { sum += y + I.Index; });
                            return true;
                        },
                        nullptr);
                    sums[static_cast<size_t>(B.Slot)] = sum.load();
                    return true;
                },
                [&](const TRSOrderedBlock& B) {
                    total += sums[static_cast<size_t>(B.Slot)];
                    return true;
                });
        });
    for (std::thread& t : callers)
        t.join();
    // Each inner block: rows 0..7 (28) plus 8 x its index; 16 inner blocks per outer block.
    EXPECT_EQ(total.load(), 3 * 40 * (16 * 28 + 8 * (15 * 16 / 2)));
}

// A bitmap whose rows may not be shared between threads keeps the job on one thread.
TEST(OrderedJobTest, FileStoredBitmapsKeepOneThread) {
    test::TBands scope(8);
    TRSBitmap file;
    test::MakeBitmap(file, 64, 64, TRSPixelFormat::rs24RGB, true);
    TRSOrderedJob job(10);
    EXPECT_EQ(job.Threads(), 8);
    job.Uses(&file);
    EXPECT_EQ(job.Threads(), 1);
    EXPECT_EQ(job.Slots(), 1);
}

TEST(OrderedJobTest, AnAreaFloorPerThreadLimitsTheThreads) {
    test::TBands scope(8);
    struct Case {
        int64_t Area, Floor;
        int32_t Blocks, Threads;
    };
    const Case cases[] = {
        {int64_t{24} << 20, int64_t{1} << 20, 100, 8}, // enough work for every thread
        {int64_t{3} << 20, int64_t{1} << 20, 100, 3},  // three floors' worth
        {(int64_t{3} << 20) - 1, int64_t{1} << 20, 100, 2},
        {int64_t{1} << 19, int64_t{1} << 20, 100, 1}, // less than one floor: the calling thread
        {int64_t{24} << 20, int64_t{1} << 20, 2, 2},  // never more threads than blocks
        {int64_t{24} << 20, 0, 100, 8},               // no floor
    };
    for (const Case& c : cases) {
        TRSOrderedJob job(c.Blocks);
        job.Area(c.Area).MinAreaPerThread(c.Floor);
        EXPECT_EQ(job.Threads(), c.Threads) << c.Area << " / " << c.Floor;
    }
}

} // namespace ordered_job_test
} // namespace rs
