// The thumbnail view at 10,000 entries: sorting by natural name, by date and by size (the
// view's refresh included) beside GNU sort on the same keys (sort -V, sort -n) as whole
// processes; holding Down and Page Down through the whole grid with every cell's thumbnail
// cached (each step a key and a repaint; the slowest step, in wall and in the main thread's
// processor time, is a counter); a rubber band over 2,000 cells; and saving and loading a
// snapshot of 10,000 cached thumbnails beside dd writing the same bytes.
//
// Run: build/rel/bench/mview_bench --benchmark_repetitions=3 (Release build for figures).
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_folder.h"
#include "classes.h"
#include "graphics.h"
#include "rsmultibitmap.h"
#include "rsmview.h"
#include "rsxbitmaps.h"
#include "stringlist.h"
#include "tool_runner.h"

namespace rs::bench::mview_bench {

constexpr int32_t kEntries = 10000;
constexpr int32_t kClientW = 1280, kClientH = 1024;

// A private folder in memory for the key files and snapshots, removed at exit.
TBenchFolder& Folder() {
    static TBenchFolder f(TBenchFolder::MemoryBase(), "rs_mview_bench");
    return f;
}

std::unique_ptr<TRastrumMView> NewView(int32_t W, int32_t H) {
    auto v = TRastrumMView::Create();
    v->SetPaintWhenOffScreen(true);
    v->SetBorderStyle(TBorderStyle::bsNone);
    v->SetScrollBars(TScrollStyle::ssNone);
    v->SetBounds(0, 0, W, H);
    v->SetThreadPoolSize(0);
    return v;
}

// The keys of the sorting rows: names like "shot12.jpg", "Shot3_b.png" (mixed case and
// numbers of every length), sizes and dates; the same keys are written for GNU sort.
struct TKeys {
    std::vector<std::string> Names;
    std::vector<int64_t> Sizes;
    std::vector<double> Dates;
    TKeys() {
        std::mt19937 rng(11);
        const char* stems[] = {"img", "IMG_", "shot", "Shot", "scan-", "photo"};
        for (int32_t i = 0; i < kEntries; ++i) {
            Names.push_back(std::string(stems[rng() % 6]) + std::to_string(rng() % 100000) +
                            ((rng() & 3) == 0 ? "_b" : "") + ((rng() & 1) ? ".jpg" : ".png"));
            Sizes.push_back(static_cast<int64_t>(rng() % 50000000));
            Dates.push_back(40000 + (rng() % 1000000) / 97.0);
        }
        Write("names.txt", [&](std::ofstream& f, int32_t i) { f << Names[i]; });
        Write("sizes.txt", [&](std::ofstream& f, int32_t i) { f << Sizes[i]; });
        Write("dates.txt",
              [&](std::ofstream& f, int32_t i) { f << static_cast<int64_t>(Dates[i] * 86400000.0); });
    }
    template <class F> void Write(const std::string& Name, F Line) {
        std::ofstream f(Folder().File(Name));
        for (int32_t i = 0; i < kEntries; ++i) {
            Line(f, i);
            f << '\n';
        }
    }
};
TKeys& Keys() {
    static TKeys k;
    return k;
}

// A view of the 10,000 entries: names, sizes and dates only.
std::unique_ptr<TRastrumMView> KeyedView() {
    auto v = NewView(kClientW, kClientH);
    TStringList names;
    for (const std::string& n : Keys().Names)
        names.Add(n);
    v->FillFromList(names, "", true, TRSRastrumMViewDefaultText::rsdtNone,
                    TRSRastrumMViewDefaultText::rsdtNone, TRSRastrumMViewDefaultText::rsdtFilename, false);
    for (int32_t i = 0; i < kEntries; ++i) {
        TRSImageInfo* r = v->ImageInfo(i);
        r->FileSize = Keys().Sizes[static_cast<size_t>(i)];
        r->CreateDate = r->EditDate = Keys().Dates[static_cast<size_t>(i)];
    }
    return v;
}

void SortRow(benchmark::State& State, TRSRastrumMViewSortBy By, TRSMSortOptions Options) {
    auto v = KeyedView();
    uint32_t seed = 1;
    for (auto _ : State) {
        State.PauseTiming();
        // A new shuffled order before every sort.
        ++seed;
        v->Sort([&](int32_t a, int32_t b) {
            const uint32_t ha = static_cast<uint32_t>(a) * 2654435761u ^ seed,
                           hb = static_cast<uint32_t>(b) * 2654435761u ^ seed;
            return ha < hb ? -1 : ha > hb ? 1 : 0;
        });
        State.ResumeTiming();
        v->Sort(By, Options);
    }
    State.counters["entries"] = kEntries;
}

void BM_SortNaturalName(benchmark::State& State) {
    SortRow(State, TRSRastrumMViewSortBy::rssbFilenameWithoutPath, {TRSMSortOption::rssNaturalSorting});
}
BENCHMARK(BM_SortNaturalName)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SortEditDate(benchmark::State& State) {
    SortRow(State, TRSRastrumMViewSortBy::rssbEditDate, {});
}
BENCHMARK(BM_SortEditDate)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SortFileSize(benchmark::State& State) {
    SortRow(State, TRSRastrumMViewSortBy::rssbFileSize, {});
}
BENCHMARK(BM_SortFileSize)->Unit(benchmark::kMillisecond)->UseRealTime();

// GNU sort on the same keys, start to exit.
void GnuSortRow(benchmark::State& State, const std::vector<std::string>& Args) {
    Keys();
    const std::string sort = test::FindTool("sort");
    if (sort.empty()) {
        State.SkipWithError("sort not found");
        return;
    }
    std::vector<std::string> argv{sort};
    argv.insert(argv.end(), Args.begin(), Args.end());
    for (auto _ : State)
        if (test::RunTool(argv, Folder().File("sorted.txt")) != 0) {
            State.SkipWithError("sort failed");
            break;
        }
}
void BM_GnuSortV(benchmark::State& State) {
    GnuSortRow(State, {"-V", Folder().File("names.txt")});
}
BENCHMARK(BM_GnuSortV)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_GnuSortNDates(benchmark::State& State) {
    GnuSortRow(State, {"-n", Folder().File("dates.txt")});
}
BENCHMARK(BM_GnuSortNDates)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_GnuSortNSizes(benchmark::State& State) {
    GnuSortRow(State, {"-n", Folder().File("sizes.txt")});
}
BENCHMARK(BM_GnuSortNSizes)->Unit(benchmark::kMillisecond)->UseRealTime();

// 10,000 entries of small pictures, every cell's display thumbnail made once (a paint of
// each screenful). Made for each benchmark: a view must go before the GUI part ends.
std::unique_ptr<TRastrumMView> CachedView() {
    auto w = NewView(kClientW, kClientH);
    w->LockUpdate();
    for (int32_t i = 0; i < kEntries; ++i) {
        TRSBitmap b(48, 36, TRSPixelFormat::rs24RGB);
        b.Fill(static_cast<double>((i * 2654435761u) & 0xFFFFFF));
        w->AppendImage(&b);
    }
    w->UnlockUpdate();
    w->SetImageCacheSize(kEntries);
    TBitmap out(kClientW, kClientH);
    for (int32_t y = 0;; y += kClientH) {
        w->SetViewY(y);
        w->PaintTo(out);
        if (y >= w->MaximumViewY())
            break;
    }
    w->SetViewY(0);
    return w;
}

// One key held from the first image to the last: each step a key and a repaint.
void KeyRow(benchmark::State& State, TVirtualKey Key) {
    auto view = CachedView();
    TRastrumMView& v = *view;
    v.Show();
    TBitmap out(kClientW, kClientH);
    double slowest = 0, total = 0, slowestCpu = 0;
    int64_t steps = 0;
    // The main thread's processor time of a step: on a shared machine the wall time of a
    // step also holds the time other processes had the core.
    const auto cpuMs = [] {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
    };
    for (auto _ : State) {
        v.SetSelectedImage(0);
        v.SetViewY(0);
        while (v.SelectedImage() < kEntries - 1) {
            const int32_t was = v.SelectedImage();
            const auto t0 = std::chrono::steady_clock::now();
            const double c0 = cpuMs();
            v.SendKey(Key);
            v.PaintTo(out);
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            slowestCpu = std::max(slowestCpu, cpuMs() - c0);
            slowest = std::max(slowest, ms);
            total += ms;
            ++steps;
            if (v.SelectedImage() == was)
                break; // the last row: Down goes no further
        }
    }
    State.counters["steps"] = static_cast<double>(steps) / std::max<int64_t>(1, State.iterations());
    State.counters["slowest_step_ms"] = slowest;
    State.counters["slowest_step_cpu_ms"] = slowestCpu;
    State.counters["mean_step_ms"] = steps ? total / steps : 0;
}
void BM_HoldDown(benchmark::State& State) {
    KeyRow(State, vkDown);
}
BENCHMARK(BM_HoldDown)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
void BM_HoldPageDown(benchmark::State& State) {
    KeyRow(State, vkNext);
}
BENCHMARK(BM_HoldPageDown)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A rubber band from the first cell over 2,000 cells of small thumbnails, with repaints.
void BM_RubberBand2000(benchmark::State& State) {
    auto v = NewView(kClientW, kClientH);
    v->SetEnableMultiSelect(true);
    v->SetMultiSelectionOptions({TRSMultiSelectionOption::rsmoRegion});
    v->SetThumbnailSize(24, 18);
    v->LockUpdate();
    TRSBitmap b(24, 18, TRSPixelFormat::rs24RGB);
    for (int32_t i = 0; i < 3000; ++i)
        v->AppendImage(&b);
    v->UnlockUpdate();
    const TPoint outer = v->ThumbSizeInfo(TRSThumbSizeType::itsOuter);
    // Whole rows: the band from the first cell to the last cell of the last row.
    const int32_t cols = v->CalcGridWidth();
    const int32_t rows = (2000 + cols - 1) / cols;
    v->SetBounds(0, 0, kClientW, rows * outer.Y + 40);
    v->Show();
    v->UpdateEx(false, false);
    TBitmap out(v->ClientWidth(), v->ClientHeight());
    const int32_t last = rows * cols - 1;
    const TPoint from{v->GetImageX(0) + 2, v->GetImageY(0) + 2};
    const TPoint to{v->GetImageX(last) + 2, v->GetImageY(last) + 2};
    int32_t selected = 0;
    for (auto _ : State) {
        v->Deselect();
        v->SendMouseDown(TMouseButton::mbLeft, from);
        for (int32_t k = 1; k <= 8; ++k) {
            v->SendMouseMove({from.X + (to.X - from.X) * k / 8, from.Y + (to.Y - from.Y) * k / 8},
                             TShiftState{TShiftStateItem::ssLeft});
            v->PaintTo(out);
        }
        v->SendMouseUp(TMouseButton::mbLeft, to, TShiftState{TShiftStateItem::ssLeft});
        selected = v->MultiSelectedImagesCount();
    }
    State.counters["cells_selected"] = selected;
}
BENCHMARK(BM_RubberBand2000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SnapshotSave(benchmark::State& State) {
    auto view = CachedView();
    TRastrumMView& v = *view;
    const std::string file = Folder().File("view.snap");
    for (auto _ : State)
        v.SaveSnapshot(file, true, false, false);
    State.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file));
}
BENCHMARK(BM_SnapshotSave)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SnapshotLoad(benchmark::State& State) {
    auto view = CachedView();
    TRastrumMView& v = *view;
    const std::string file = Folder().File("view.snap");
    v.SaveSnapshot(file, true, false, false);
    auto w = NewView(kClientW, kClientH);
    for (auto _ : State)
        if (!w->LoadSnapshot(file)) {
            State.SkipWithError("the snapshot did not load");
            break;
        }
    State.counters["entries"] = w->ImageCount();
}
BENCHMARK(BM_SnapshotLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

// dd writing the snapshot's bytes to another file of the same folder.
void BM_DdSameBytes(benchmark::State& State) {
    CachedView()->SaveSnapshot(Folder().File("view.snap"), true, false, false);
    const std::string dd = test::FindTool("dd");
    if (dd.empty()) {
        State.SkipWithError("dd not found");
        return;
    }
    for (auto _ : State)
        if (test::RunTool(
                {dd, "if=" + Folder().File("view.snap"), "of=" + Folder().File("copy.snap"), "bs=1M"},
                "/dev/null", "/dev/null") != 0) {
            State.SkipWithError("dd failed");
            break;
        }
}
BENCHMARK(BM_DdSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace rs::bench::mview_bench
