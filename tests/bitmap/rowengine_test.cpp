// The row engine (bands, progress, stopping, failures, access of file rows), the pixel
// layout records and their row routines, and the blocked quarter turns against a pixel map.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "bitmap_test_util.h"
#include "rspixelrows.h"
#include "rsrotate.h"
#include "rsrowengine.h"
#include "rssettings.h"
#include "rsxbitmaps.h"

namespace rs {
namespace rowengine_test {

using enum TRSPixelFormat;

using test::TBands;

// ---------------------------------------------------------------------------
// Layout records

TEST(PixelLayout, RecordsHoldTheFormatsFacts) {
    struct Row {
        TRSPixelFormat F;
        int32_t Bits, Channels, Bytes;
        TRSPixelKind Kind;
        int32_t ParamsBits, ParamsSamples;
    };
    using K = TRSPixelKind;
    const Row rows[] = {
        {rsNull, 0, 0, 0, K::rspkNone, 8, 3},     {rs1g, 1, 1, 0, K::rspkBilevel, 1, 1},
        {rs8p, 8, 1, 1, K::rspkIndexed, 8, 1},    {rs8g, 8, 1, 1, K::rspkGrey, 8, 1},
        {rs16g, 16, 1, 2, K::rspkGrey, 16, 1},    {rs24RGB, 24, 3, 3, K::rspkColour, 8, 3},
        {rs32f, 32, 1, 4, K::rspkFloat, 8, 3},    {rsCMYK, 32, 4, 4, K::rspkCMYK, 8, 3},
        {rs48RGB, 48, 3, 6, K::rspkColour, 8, 3}, {rsCIELab, 24, 3, 3, K::rspkLab, 8, 3},
        {rs32RGB, 32, 4, 4, K::rspkColour, 8, 4},
    };
    for (const Row& r : rows) {
        const TRSPixelLayout& L = PixelLayout(r.F);
        SCOPED_TRACE(L.Name);
        EXPECT_EQ(L.Format, r.F);
        EXPECT_EQ(std::string(L.Name), test::FormatName(r.F));
        EXPECT_EQ(L.BitsPerPixel, r.Bits);
        EXPECT_EQ(PixelFormatToBitsPerPixel(r.F), r.Bits);
        EXPECT_EQ(L.Channels, r.Channels);
        EXPECT_EQ(PixelFormatToChannelCount(r.F), r.Channels);
        EXPECT_EQ(L.BytesPerPixel, r.Bytes);
        EXPECT_EQ(L.Kind, r.Kind);
        int32_t bits = 0, samples = 0;
        PixelFormatToBitsAndSamples(r.F, bits, samples);
        EXPECT_EQ(bits, r.ParamsBits);
        EXPECT_EQ(samples, r.ParamsSamples);
    }
    // An ordinal outside the enumeration reads as rsNull.
    EXPECT_EQ(PixelLayout(static_cast<TRSPixelFormat>(200)).Format, rsNull);
    EXPECT_EQ(PixelFormatToBitsPerPixel(static_cast<TRSPixelFormat>(200)), 0);
    // Channel positions of the colour formats: b, g, r in 8-bit pixels, r, g, b in 16-bit.
    EXPECT_EQ(PixelLayout(rs24RGB).Red, 2);
    EXPECT_EQ(PixelLayout(rs32RGB).Blue, 0);
    EXPECT_EQ(PixelLayout(rs48RGB).Red, 0);
    EXPECT_EQ(PixelLayout(rs32RGB).Alpha, TRSAlphaRule::rsarFourthByte);
}

TEST(PixelRows, ReadAndWriteOfEveryFormatRoundTripAColourTheFormatHolds) {
    for (TRSPixelFormat f : test::kAllFormats) {
        const TRSPixelRows& r = PixelRows(f);
        SCOPED_TRACE(test::FormatName(f));
        EXPECT_EQ(r.Format, f);
        ASSERT_NE(r.ToPivot, nullptr);
        ASSERT_NE(r.ToGrey, nullptr);
        ASSERT_NE(r.ReadPixel, nullptr);
        EXPECT_EQ(r.FromPivot == nullptr, f == rs8p);  // a palette needs the whole image
        EXPECT_EQ(r.WritePixel == nullptr, f == rs8p); // pixel access never writes rs8p
        if (!r.WritePixel)
            continue;
        // Black and white survive every format.
        for (TRGB c : {TRGB{0, 0, 0}, TRGB{255, 255, 255}}) {
            uint8_t px[8] = {};
            r.WritePixel(px, 0, c);
            EXPECT_EQ(r.ReadPixel(px, 0, TRSRowContext{}), c);
        }
    }
}

TEST(PixelRows, VectorGreyRowGivesThePlainLoopsBytes) {
    std::mt19937 rng(4);
    const TRSGreyWeights weightSets[] = {{21, 71, 8}, {30, 59, 11}, {0, 0, 100},
                                         {128, 0, 0}, {99, 99, 99}, {-5, 50, 55}};
    for (const TRSGreyWeights& w : weightSets)
        for (int32_t width : {0, 1, 15, 16, 17, 31, 32, 33, 48, 63, 100, 1001}) {
            std::vector<uint8_t> src(static_cast<size_t>(width) * 3 + 1);
            for (auto& b : src)
                b = static_cast<uint8_t>(rng());
            // Extremes inside the row.
            if (width > 2) {
                std::fill_n(src.begin(), 3, uint8_t(255));
                std::fill_n(src.begin() + 3, 3, uint8_t(0));
            }
            TRSRowContext c;
            c.Weights = w;
            std::vector<uint8_t> fast(static_cast<size_t>(width)), plain(static_cast<size_t>(width));
            PixelRows(rs8g).FromPivot(src.data(), fast.data(), width, 0, c);
            SetPixelRowSimdEnabled(false);
            PixelRows(rs8g).FromPivot(src.data(), plain.data(), width, 0, c);
            SetPixelRowSimdEnabled(true);
            ASSERT_EQ(fast, plain) << w.r << "/" << w.g << "/" << w.b << " width " << width;
            for (int32_t x = 0; x < width; ++x)
                ASSERT_EQ(plain[x], w.Grey(src[3 * x + 2], src[3 * x + 1], src[3 * x])) << x;
        }
    // Weights above 100 in all, or negative, saturate instead of wrapping.
    const TRSGreyWeights over{99, 99, 99}, negative{-50, 50, 0};
    EXPECT_EQ(over.Grey(255, 255, 255), 255);
    EXPECT_EQ(over.Grey(100, 100, 100), 255);
    EXPECT_EQ(over.Grey(50, 50, 50), 148);
    EXPECT_EQ(negative.Grey(255, 0, 0), 0);
    std::printf("vector grey rows %s on this processor\n",
                PixelRowSimdEnabled() ? "available" : "not available");
}

TEST(WithSampleType, OneSwitchGivesEachFormatsSampleType) {
    auto size = [](TRSPixelFormat f) { return WithSampleType(f, []<class T>(T) { return int(sizeof(T)); }); };
    EXPECT_EQ(size(rs8g), 1);
    EXPECT_EQ(size(rs24RGB), 1);
    EXPECT_EQ(size(rs16g), 2);
    EXPECT_EQ(size(rs48RGB), 2);
    EXPECT_EQ(size(rs32f), 4);
    EXPECT_EQ(size(rs1g), int(sizeof(bool)));
}

TEST(FormatRules, FindsTheRuleOfAFormatOrNone) {
    constexpr TRSFormatRule rules[] = {{rs8g, rs8g}, {rsCMYK, rs24RGB}};
    ASSERT_NE(FindFormatRule(rules, rsCMYK), nullptr);
    EXPECT_EQ(FindFormatRule(rules, rsCMYK)->Work, rs24RGB);
    EXPECT_EQ(FindFormatRule(rules, rs8g)->Work, rs8g);
    EXPECT_EQ(FindFormatRule(rules, rs16g), nullptr);
}

// ---------------------------------------------------------------------------
// The engine

TEST(RowEngine, BandsOnlyForMemoryRowsAndNeverMoreThanUnits) {
    TBands bands(6);
    TRSBitmap mem(40, 30, rs8g), file;
    test::MakeBitmap(file, 40, 30, rs8g, true);
    TRSBitmap virt;
    virt.OnRenderVirtualPixel = [](TObject*, int32_t, int32_t, void*) {};
    // Threads, then bands: several bands a thread, never more than the units (or the units
    // a band must have) allow.
    struct Case {
        const char* What;
        TRSRowJob Job;
        int32_t Threads, Bands;
    };
    Case cases[] = {
        {"memory", TRSRowJob(0, 30, 40), 6, 24},
        {"few units", TRSRowJob(0, 4, 40), 4, 4},
        {"units a band", TRSRowJob(0, 30, 40), 3, 3},
        {"units a band, more units", TRSRowJob(0, 100, 40), 6, 12},
        {"file rows", TRSRowJob(0, 30, 40), 1, 1},
        {"virtual rows", TRSRowJob(0, 30, 40), 1, 1},
        {"serial", TRSRowJob(0, 30, 40), 1, 1},
        {"no units", TRSRowJob(0, 0, 40), 1, 1},
    };
    cases[0].Job.Reads(&mem);
    cases[2].Job.MinUnitsPerBand(8);
    cases[3].Job.MinUnitsPerBand(8);
    cases[4].Job.Reads(&mem).Writes(&file);
    cases[5].Job.Uses(&virt);
    cases[6].Job.Reads(&mem).Serial();
    for (Case& c : cases) {
        EXPECT_EQ(c.Job.Threads(), c.Threads) << c.What;
        EXPECT_EQ(c.Job.Bands(), c.Bands) << c.What;
    }
    EXPECT_TRUE(RowsMayBand(&mem));
    EXPECT_FALSE(RowsMayBand(&file));
    EXPECT_FALSE(RowsMayBand(&virt));
    EXPECT_TRUE(RowsMayBand(nullptr));
    // Below the size threshold of the settings: one band.
    GetGlobalSettings()->SetImageProcThreadsMinSize(10000);
    EXPECT_EQ(TRSRowJob(0, 30, 40).Bands(), 1);
    EXPECT_EQ(TRSRowJob(0, 30, 40).Area(10000).Threads(), 6);
}

TEST(RowEngine, EveryUnitRunsOnceInContiguousBandsAndBandZeroOnTheCallingThread) {
    for (int32_t n = 1; n <= 8; ++n) {
        TBands bands(n);
        TRSRowJob job(5, 37, 100);
        std::vector<std::atomic<int>> hits(50);
        std::mutex m;
        std::vector<std::pair<int32_t, int32_t>> seen;
        std::thread::id band0;
        job.Run([&](TRSRowBand& b) {
            {
                std::lock_guard g(m);
                seen.emplace_back(b.First, b.Count);
                if (b.Index == 0)
                    band0 = std::this_thread::get_id();
            }
            for (int32_t y = b.First; y < b.First + b.Count; ++y) {
                ++hits[static_cast<size_t>(y)];
                EXPECT_TRUE(b.Done());
            }
        });
        EXPECT_EQ(band0, std::this_thread::get_id());
        const int32_t nb = job.Bands();
        EXPECT_EQ(nb, n == 1 ? 1 : std::min(n * TRSRowJob::kBandsPerThread, 37));
        EXPECT_EQ(static_cast<int32_t>(seen.size()), nb);
        for (int32_t y = 0; y < 50; ++y)
            EXPECT_EQ(hits[static_cast<size_t>(y)], (y >= 5 && y < 42) ? 1 : 0) << y;
        std::sort(seen.begin(), seen.end());
        int32_t next = 5;
        for (auto [first, count] : seen) {
            EXPECT_EQ(first, next);
            EXPECT_GE(count, 37 / nb);
            EXPECT_LE(count, 37 / nb + 1);
            next = first + count;
        }
    }
}

TEST(RowEngine, ProgressOnTheCallingThreadRisingToTheLastUnit) {
    for (int32_t n : {1, 3, 8}) {
        TBands bands(n);
        TRSRowJob job(0, 200, 100);
        std::vector<int32_t> got;
        bool otherThread = false;
        const auto me = std::this_thread::get_id();
        job.Progress([&](int32_t done) {
            otherThread = otherThread || std::this_thread::get_id() != me;
            got.push_back(done);
            return true;
        });
        job.ForEachRow([](int32_t) {});
        EXPECT_FALSE(otherThread);
        ASSERT_FALSE(got.empty());
        EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
        EXPECT_EQ(got.back(), 200);
        if (n == 1) {
            std::vector<int32_t> every(200);
            for (int32_t i = 0; i < 200; ++i)
                every[static_cast<size_t>(i)] = i + 1;
            EXPECT_EQ(got, every);
        }
    }
}

TEST(RowEngine, AFalseProgressAnswerStopsEveryBand) {
    for (int32_t n : {1, 4}) {
        TBands bands(n);
        TRSRowJob job(0, 4000, 100);
        std::atomic<int32_t> done{0};
        job.Progress([](int32_t units) { return units < 3; });
        job.ForEachRow([&](int32_t) {
            ++done;
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        });
        EXPECT_TRUE(job.Stopped());
        if (n == 1)
            EXPECT_EQ(done.load(), 3); // the third answer says stop
        else
            EXPECT_LT(done.load(), 4000);
    }
    // A kernel that found its answer stops the others too.
    TBands bands(4);
    TRSRowJob job(0, 4000, 100);
    std::atomic<int32_t> done{0};
    job.Run([&](TRSRowBand& b) {
        for (int32_t y = b.First; y < b.First + b.Count; ++y) {
            ++done;
            if (y == b.First && b.Index == 1)
                job.Stop();
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            if (!b.Done())
                return;
        }
    });
    EXPECT_LT(done.load(), 4000);
}

TEST(RowEngine, AFailedBandIsRaisedAfterTheOtherBandsKeptTheirUnits) {
    TBands bands(4);
    std::vector<std::atomic<int>> hits(400);
    TRSRowJob job(0, 400, 100);
    const int32_t per = 400 / job.Bands(); // units a band
    ASSERT_EQ(per * job.Bands(), 400);
    try {
        job.Run([&](TRSRowBand& b) {
            for (int32_t y = b.First; y < b.First + b.Count; ++y) {
                if (b.Index >= 2 && y == b.First + 5)
                    throw std::runtime_error("band " + std::to_string(b.Index));
                ++hits[static_cast<size_t>(y)];
                b.Done();
            }
        });
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "band 2"); // the lowest band that failed
    }
    for (int32_t y = 0; y < 2 * per; ++y)
        EXPECT_EQ(hits[static_cast<size_t>(y)], 1) << y; // bands 0 and 1 complete
    for (int32_t b = 2; b < job.Bands(); ++b) {
        EXPECT_EQ(hits[static_cast<size_t>(b * per + 4)], 1) << b;
        EXPECT_EQ(hits[static_cast<size_t>(b * per + 5)], 0) << b;
    }
    // Band 0 (the calling thread) failing: raised likewise, the others finish.
    std::atomic<int> others{0};
    EXPECT_THROW(TRSRowJob(0, 400, 100).Run([&](TRSRowBand& b) {
        if (b.Index == 0)
            throw std::logic_error("band 0");
        others += b.Count;
    }),
                 std::logic_error);
    EXPECT_EQ(others.load(), 400 - per);
}

// Band workers outlive their job: over many short jobs some worker thread runs bands of
// more than one job (a thread made per job would run exactly one band in its life).
TEST(RowEngine, WorkerThreadsAreKeptBetweenJobs) {
    TBands bands(4);
    thread_local int32_t bandsOnThisThread = 0;
    const auto me = std::this_thread::get_id();
    std::atomic<int32_t> mostOnOneWorker{0};
    for (int32_t j = 0; j < 20; ++j) {
        std::atomic<bool> otherStarted{false};
        TRSRowJob(0, 4, 10).Run([&](TRSRowBand& b) {
            if (b.Index == 0) {
                // Give the workers the chance to take their bands before band 0 ends.
                for (int32_t i = 0; i < 1000 && !otherStarted.load(); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                return;
            }
            otherStarted = true;
            if (std::this_thread::get_id() == me)
                return;
            const int32_t n = ++bandsOnThisThread;
            int32_t seen = mostOnOneWorker.load();
            while (n > seen && !mostOnOneWorker.compare_exchange_weak(seen, n)) {
            }
        });
    }
    EXPECT_GT(mostOnOneWorker.load(), 1);
}

// A worker held up in its first band (a thread that lost its core) leaves the other bands
// to the calling thread instead of a fixed half of the job: the calling thread runs every
// band but the held one, and only then is the held band let go. With one band a thread the
// calling thread would wait for the held thread's share and the release below would never
// come (the wait's bound only keeps a fault from hanging the suite).
TEST(RowEngine, ALateThreadTakesFewerBands) {
    TBands bands(2);
    TRSRowJob job(0, 64, 100);
    const int32_t n = job.Bands();
    ASSERT_GT(n, 2);
    const auto me = std::this_thread::get_id();
    std::atomic<int32_t> onCaller{0}, held{0};
    std::atomic<bool> release{false};
    job.Run([&](TRSRowBand& b) {
        if (std::this_thread::get_id() == me) {
            if (++onCaller == n - 1 && held.load() == 1)
                release = true;
            return;
        }
        if (held.fetch_add(1) == 0) {
            // The worker may have claimed its band before the calling thread ran the others
            // yet reach this point after them: then the calling thread saw no held band, and
            // this sees its count complete (one of the two sees the other's step).
            if (onCaller.load() == n - 1)
                release = true;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!release.load() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // The worker may also start after every band was claimed (then it holds nothing).
    EXPECT_TRUE(release.load() || held.load() == 0);
    EXPECT_EQ(onCaller.load() + held.load(), n);
    EXPECT_GE(onCaller.load(), n - 1);
}

// Bands beyond the thread count never raise the threads a job runs on: workers left over
// from a job of more threads sit out.
TEST(RowEngine, AJobRunsOnAtMostItsThreadCount) {
    {
        TBands many(8);
        TRSRowJob(0, 64, 100).ForEachRow([](int32_t) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        });
    }
    TBands bands(2);
    std::atomic<int32_t> running{0}, most{0};
    TRSRowJob job(0, 64, 100);
    ASSERT_EQ(job.Bands(), 2 * TRSRowJob::kBandsPerThread);
    job.Run([&](TRSRowBand&) {
        const int32_t now = ++running;
        int32_t seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        --running;
    });
    EXPECT_LE(most.load(), 2);
}

// Bands that run jobs of their own, three deep, from several calling threads at once: every
// unit of every job runs once, band 0 of each job on the thread that ran it, and nothing
// waits for ever (a worker waiting for queued work would hang here).
TEST(RowEngine, NestedJobsFromSeveralThreadsEachRunEveryUnitOnce) {
    for (int32_t n : {2, 4, 8}) {
        SCOPED_TRACE(n);
        TBands bands(n);
        constexpr int32_t kUnits = 6;
        std::atomic<int32_t> leaves{0}, wrongThread{0};
        auto job = [&](auto& self, int32_t depth) -> void {
            const auto caller = std::this_thread::get_id();
            TRSRowJob(0, kUnits, 100).Run([&](TRSRowBand& b) {
                if (b.Index == 0 && std::this_thread::get_id() != caller)
                    ++wrongThread;
                for (int32_t y = b.First; y < b.First + b.Count; ++y) {
                    if (depth == 2)
                        ++leaves;
                    else
                        self(self, depth + 1);
                    b.Done();
                }
            });
        };
        std::vector<std::thread> callers;
        for (int32_t t = 0; t < 3; ++t)
            callers.emplace_back([&] { job(job, 0); });
        job(job, 0);
        for (std::thread& t : callers)
            t.join();
        EXPECT_EQ(leaves.load(), 4 * kUnits * kUnits * kUnits);
        EXPECT_EQ(wrongThread.load(), 0);
    }
}

// A nested job's failure travels out through its band to the outer job, which raises it
// after its other bands finished; the workers stay usable afterwards.
TEST(RowEngine, AFailureInANestedJobIsRaisedByTheOuterJob) {
    TBands bands(4);
    std::atomic<int32_t> outerUnits{0};
    EXPECT_THROW(TRSRowJob(0, 8, 100).Run([&](TRSRowBand& b) {
        for (int32_t y = b.First; y < b.First + b.Count; ++y) {
            if (b.Index == 3)
                TRSRowJob(0, 8, 100).Run([](TRSRowBand& inner) {
                    if (inner.Index == 1)
                        throw std::out_of_range("inner");
                });
            ++outerUnits;
            b.Done();
        }
    }),
                 std::out_of_range);
    // Eight bands of one unit: every band but band 3 completes.
    EXPECT_EQ(TRSRowJob(0, 8, 100).Bands(), 8);
    EXPECT_EQ(outerUnits.load(), 7);
    std::atomic<int32_t> units{0};
    TRSRowJob(0, 40, 100).ForEachRow([&](int32_t) { ++units; });
    EXPECT_EQ(units.load(), 40);
}

// A fork after banded jobs: the child starts with no engine workers (free to start
// threads of its own) and its jobs still run every unit; the parent's next jobs band again.
TEST(RowEngine, AForkedChildRunsJobsAndTheParentKeepsBanding) {
    TBands bands(4);
    std::atomic<int32_t> units{0};
    TRSRowJob(0, 40, 100).ForEachRow([&](int32_t) { ++units; });
    ASSERT_EQ(units.load(), 40);
    const pid_t pid = ::fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
        std::atomic<int32_t> childUnits{0};
        TRSRowJob(0, 40, 100).ForEachRow([&](int32_t) { ++childUnits; });
        std::thread t([] {});
        t.join();
        ::_exit(childUnits.load() == 40 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::mutex m;
    std::vector<std::thread::id> ids;
    TRSRowJob(0, 4, 100).Run([&](TRSRowBand&) {
        std::lock_guard g(m);
        ids.push_back(std::this_thread::get_id());
    });
    EXPECT_EQ(ids.size(), 4u);
}

TEST(RowAccess, SetsTheAccessOfFileRowsOnlyAndPutsItBack) {
    const TRSDataAccess rw{TRSDataAccessItem::rsdRead, TRSDataAccessItem::rsdWrite};
    TRSBitmap file, mem(10, 10, rs8g);
    test::MakeBitmap(file, 10, 10, rs8g, true);
    {
        TRSRowAccess a(file, kRowsRead);
        EXPECT_EQ(file.Access(), kRowsRead);
        {
            TRSRowAccess b(file, false, true);
            EXPECT_EQ(file.Access(), kRowsWrite);
        }
        EXPECT_EQ(file.Access(), kRowsRead);
        TRSRowAccess c(file, kRowsWrite, false); // inactive
        EXPECT_EQ(file.Access(), kRowsRead);
        TRSRowAccess d(mem, kRowsWrite); // memory rows: untouched
        EXPECT_EQ(mem.Access(), rw);
    }
    EXPECT_EQ(file.Access(), rw);
    {
        TRSRowJob job(0, 10, 10);
        job.Reads(&file);
        EXPECT_EQ(file.Access(), kRowsRead);
    }
    EXPECT_EQ(file.Access(), rw);
}

// Mapped rows: every row once, written rows kept in file storage, and a row that answers
// false ends the walk (the walk says so) with the rows before it kept.
TEST(RowEngine, MappedRowsVisitEveryRowOnceAndAFalseAnswerStopsTheWalk) {
    for (bool inFile : {false, true})
        for (int32_t n : {1, 3, 8}) {
            SCOPED_TRACE(std::to_string(n) + (inFile ? " file" : " memory"));
            TBands bands(n);
            TRSBitmap b;
            test::MakeBitmap(b, 9, 40, rs8g, inFile);
            std::vector<std::atomic<int>> hits(40);
            {
                TRSRowJob job(0, 40, 9);
                job.Updates(&b);
                EXPECT_TRUE(job.ForEachMappedRow(b, [&](void* p, int32_t y) {
                    hits[static_cast<size_t>(y)]++;
                    static_cast<uint8_t*>(p)[0] = static_cast<uint8_t>(y + 1);
                    return true;
                }));
            }
            for (int32_t y = 0; y < 40; ++y) {
                EXPECT_EQ(hits[static_cast<size_t>(y)].load(), 1) << y;
                EXPECT_EQ(static_cast<const uint8_t*>(b.GetScanLine(y))[0], y + 1) << y;
            }
            std::atomic<int32_t> visited{0};
            TRSRowJob job(0, 40, 9);
            job.Reads(&b);
            EXPECT_FALSE(job.ForEachMappedRow(b, [&](void*, int32_t y) {
                visited++;
                return y != 0;
            }));
            EXPECT_TRUE(job.Stopped());
            EXPECT_LT(visited.load(), 40);
        }
}

// ---------------------------------------------------------------------------
// Blocked quarter turns against the pixel map, across tile and byte edges

TEST(RotateQuarterBlocks, EveryPixelLandsWhereTheMapSaysInMemoryAndFile) {
    struct Case {
        TRSPixelFormat F;
        int32_t W, H;
    };
    // Colour cases also cross tiles in both directions with sizes not a multiple of the
    // 4 x 4 blocks, and turn sources narrower than one block load.
    const Case cases[] = {{rs24RGB, 70, 45},
                          {rs8g, 33, 65},
                          {rs48RGB, 40, 31},
                          {rs32RGB, 64, 64},
                          {rs1g, 77, 45},
                          {rs1g, 64, 17},
                          {rs1g, 13, 90},
                          {rs16g, 1, 50},
                          {rs24RGB, 131, 150},
                          {rs32RGB, 69, 133},
                          {rs24RGB, 5, 70},
                          {rs24RGB, 7, 6},
                          // 1-bit: destination rows over two groups of 64 and source bytes
                          // over several 8 x 8 blocks, a height of whole bytes, and blocks
                          // all set or all clear among the random ones.
                          {rs1g, 150, 131},
                          {rs1g, 200, 8},
                          {rs1g, 9, 9}};
    for (const Case& c : cases)
        for (bool file : {false, true})
            for (int32_t n : {1, 3}) {
                TBands bands(n);
                SCOPED_TRACE(test::FormatName(c.F) + " " + std::to_string(c.W) + "x" + std::to_string(c.H) +
                             (file ? " file" : " memory") + " bands " + std::to_string(n));
                TRSBitmap src;
                test::MakeBitmap(src, c.W, c.H, c.F, file);
                std::mt19937 rng(c.W * 31 + c.H);
                test::FillRandom(src, rng);
                // 1-bit: runs of rows all set and all clear, which turn without a transpose.
                for (int32_t y = 8; c.F == rs1g && !file && y < std::min(c.H, 40); ++y)
                    std::memset(src.GetScanLine(y), y < 24 ? 0xFF : 0x00, static_cast<size_t>(src.RowLen()));
                for (bool cw : {true, false}) {
                    TRSBitmap dst;
                    if (file)
                        dst.SetMinFileSize(1);
                    RotateQuarter(src, dst, cw);
                    // The same rows handed out in groups, without a turned bitmap.
                    if (!file) {
                        int32_t next = 0;
                        const size_t bytes =
                            c.F == rs1g ? (c.H + 7) / 8 : size_t(c.H) * PixelLayout(c.F).BytesPerPixel;
                        ASSERT_TRUE(RotateQuarterToRows(src, cw, [&](uint8_t* const* Rows, int32_t Count) {
                            EXPECT_LE(Count, 64);
                            for (int32_t i = 0; i < Count; ++i, ++next)
                                EXPECT_EQ(std::memcmp(Rows[i], dst.GetScanLine(next), bytes), 0)
                                    << "row " << next;
                            return true;
                        }));
                        EXPECT_EQ(next, c.W);
                    }
                    ASSERT_EQ(dst.Width(), c.H);
                    ASSERT_EQ(dst.Height(), c.W);
                    for (int32_t y = 0; y < dst.Height(); ++y)
                        for (int32_t x = 0; x < dst.Width(); ++x) {
                            const int32_t sx = cw ? y : c.W - 1 - y;
                            const int32_t sy = cw ? c.H - 1 - x : x;
                            ASSERT_EQ(test::PixelAt(dst, x, y), test::PixelAt(src, sx, sy))
                                << (cw ? "clockwise" : "counter-clockwise") << " at " << x << "," << y;
                        }
                    // The unused bits of a partial last byte stay clear.
                    if (c.F == rs1g && c.H % 8 != 0)
                        for (int32_t y = 0; y < dst.Height(); ++y) {
                            const auto* row = static_cast<const uint8_t*>(dst.GetScanLine(y));
                            ASSERT_EQ(row[c.H / 8] & (0xFF >> (c.H % 8)), 0) << y;
                        }
                }
            }
}

} // namespace rowengine_test
} // namespace rs
