// Thumbnails of a folder of photos: a 1280 x 1024 thumbnail view with 128-pixel cells over a
// folder of mixed JPEG (4 to 12 megapixels, four sizes) and PNG (1920 x 1080) files made at
// run time, beside vipsthumbnail --size 128 and ImageMagick's convert -thumbnail 128x128 over
// the same files in the same run, all with the same number of threads.
//
// Rows (each once: they measure whole runs, with counters):
// - BM_ThumbnailViewColdRun: the view's loaders (ThreadPoolSize = threads) to the first full
//   screen of thumbnails, then to every file's (paged through the grid, each page complete
//   before the next, as a person paging down waits for it), the peak resident size of the
//   run, and the repaint of a full screen of cached thumbnails while scrolling one row at a
//   time (mean, median and slowest of 60 steps, after a first pass that made every display
//   copy on the way). The disk cache is on and written meanwhile (one 128-pixel JPEG per
//   file, as vipsthumbnail writes one); the loaders read RS_MVIEW_LOAD_LOOKAHEAD entries
//   (default 100, about two screens) past the screen. While waiting for a screen the
//   program paints the cells that arrived, as the window would after their invalidations;
//   RS_MVIEW_LOAD_FULL_REPAINT=1 repaints the whole screen on every arrival instead.
// - BM_ThumbnailViewDiskCacheRun: the same view in a new process over the same files, its
//   cells read from the disk cache the first run wrote: first screen, all, decodes (0 when
//   every cell came from the cache). The files' pages stay in the system's file cache.
// - BM_VipsThumbnail, BM_MagickConvertThumbnail: the peers over the same files, the files split
//   into as many parts as threads, each part run by one process at a time (vipsthumbnail one
//   process per part with VIPS_CONCURRENCY=1, convert one process per file with
//   MAGICK_THREAD_LIMIT=1).
//
// Size: RS_MVIEW_LOAD_FILES files (default 600; the full run is 10000, which takes about
// 15 GB in the temporary folder and, with every row, most of an hour); RS_MVIEW_LOAD_THREADS
// threads (default 3).
// The files go to a private folder under $TMPDIR (default /var/tmp), removed at exit, or to
// RS_MVIEW_LOAD_DIR, kept for the next run (runs in turn then read the same files).
//
// Run (Release build, pinned, as many cores as threads, rows in turn):
//   RS_MVIEW_LOAD_THREADS=2 RS_MVIEW_LOAD_FILES=10000 RS_MVIEW_LOAD_DIR=/var/tmp/photos
//   taskset -c 6,7 build/rel/bench/mview_load_bench --benchmark_filter=BM_VipsThumbnail
//   (one command line; then BM_ThumbnailViewColdRun, and the two again). The full run's 15 GB
//   take about five minutes to make on two cores.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_folder.h"
#include "bench_gui_start.h"
#include "graphics.h"
#include "qtapp.h"
#include "rastrumio.h"
#include "rscodecs_register.h"
#include "rsmcaches.h"
#include "rsmultibitmap.h"
#include "rsmview.h"
#include "rsstartup.h"
#include "rsxbitmaps.h"
#include "tool_runner.h"

namespace rs::bench::mview_load_bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using test::FindTool;
using test::RunTool;

constexpr int32_t kClientW = 1280, kClientH = 1024, kCell = 128;
constexpr const char* kChildVar = "RS_MVIEW_LOAD_CHILD";

int32_t EnvInt(const char* Name, int32_t Default) {
    const char* v = std::getenv(Name);
    const int32_t n = v ? std::atoi(v) : 0;
    return n > 0 ? n : Default;
}
int32_t FileCount() {
    return EnvInt("RS_MVIEW_LOAD_FILES", 600);
}
int32_t Threads() {
    return EnvInt("RS_MVIEW_LOAD_THREADS", 3);
}
// Entries past the screen the loaders read ahead (about two screens of 128-pixel cells).
int32_t LookAhead() {
    return EnvInt("RS_MVIEW_LOAD_LOOKAHEAD", 100);
}

double Ms(Clock::time_point T0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - T0).count();
}

// The peak resident size since the last reset (VmHWM), in MiB; ResetPeak starts it anew
// from the current size.
double PeakRssMiB() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}
void ResetPeak() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

// File k: every fifth a 1920 x 1080 PNG, the others JPEGs of 4, 6, 8 and 12 megapixels in
// turn; smooth gradients with a grid of blocks, different for every file.
void MakePhoto(const std::string& Name, int32_t k) {
    static const int32_t sizes[4][2] = {{2448, 1632}, {3000, 2000}, {3264, 2448}, {4000, 3000}};
    const bool png = k % 5 == 4;
    const int32_t w = png ? 1920 : sizes[k % 4][0], h = png ? 1080 : sizes[k % 4][1];
    TRSBitmap b(w, h, TRSPixelFormat::rs24RGB);
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = static_cast<uint8_t*>(b.GetScanLine(y));
        for (int32_t x = 0; x < w; ++x) {
            const bool block = ((x / 97 + y / 89 + k) % 7) == 0;
            row[3 * x] = static_cast<uint8_t>((x * 255 / w + k * 37) & 0xFF);
            row[3 * x + 1] =
                static_cast<uint8_t>(block ? 255 - (y * 255 / h) : (y * 255 / h + k * 11) & 0xFF);
            row[3 * x + 2] = static_cast<uint8_t>(((x + y) * 255 / (w + h) + k * 53) & 0xFF);
        }
    }
    TRastrumIO io(nullptr);
    io.SetAttachedRSBitmap(&b);
    io.SaveToFile(Name, 0);
    io.SetAttachedRSBitmap(nullptr);
}

// The photos: in a private folder removed at exit, or in RS_MVIEW_LOAD_DIR when set (kept,
// so that runs in turn read the same files; a file already there is not made again).
struct TPhotos {
    std::unique_ptr<TBenchFolder> Own;
    std::string Folder;
    std::vector<std::string> Files;
    std::string Error;
    TPhotos() {
        StartGuiWithCodecs(); // the peers' rows may come first: the photos are written by our codecs
        if (const char* kept = std::getenv("RS_MVIEW_LOAD_DIR"); kept && *kept) {
            Folder = kept;
            std::error_code ec;
            fs::create_directories(Folder, ec);
        } else {
            Own = std::make_unique<TBenchFolder>(TBenchFolder::DiskBase(), "rs_mview_load");
            Folder = Own->Path();
        }
        if (Folder.empty() || !fs::is_directory(Folder)) {
            Error = "no folder for the photos";
            return;
        }
        const int32_t n = FileCount();
        for (int32_t k = 0; k < n; ++k)
            Files.push_back(Folder + "/photo" + std::to_string(100000 + k) + (k % 5 == 4 ? ".png" : ".jpg"));
        std::atomic<int32_t> next{0};
        std::vector<std::thread> pool;
        for (int32_t t = 0; t < Threads(); ++t)
            pool.emplace_back([&] {
                for (int32_t k = next++; k < n; k = next++) {
                    // Written under a passing name first: a run stopped midway leaves no
                    // half-written photo that a later run would take as made.
                    const std::string& name = Files[static_cast<size_t>(k)];
                    if (fs::exists(name))
                        continue;
                    const std::string part = name + ".part" + fs::path(name).extension().string();
                    MakePhoto(part, k);
                    std::error_code ec;
                    fs::rename(part, name, ec);
                }
            });
        for (std::thread& t : pool)
            t.join();
        for (const std::string& f : Files)
            if (!fs::exists(f))
                Error = "not written: " + f;
    }
};
TPhotos& Photos() {
    static TPhotos p;
    return p;
}
const std::string& CacheFolder() {
    static TBenchFolder d(TBenchFolder::DiskBase(), "rs_mview_load_cache");
    return d.Path();
}

std::unique_ptr<TRastrumMView> NewView(const std::vector<std::string>& Files, const std::string& Cache) {
    auto v = TRastrumMView::Create();
    v->SetPaintWhenOffScreen(true);
    v->SetBorderStyle(TBorderStyle::bsNone);
    v->SetScrollBars(TScrollStyle::ssNone);
    v->SetBounds(0, 0, kClientW, kClientH);
    v->SetThumbWidth(kCell);
    v->SetThumbHeight(kCell);
    v->SetStoreType(TRSStoreType::rstThumb);
    v->SetThreadPoolSize(Threads());
    v->SetLookAhead(LookAhead());
    v->DiskCache().Enabled = true;
    v->DiskCache().SetFolder(Cache);
    v->LockUpdate();
    for (const std::string& f : Files)
        v->AppendImage(f, true, false);
    v->UnlockUpdate();
    return v;
}

// Columns of the grid and the height of a row.
struct TGrid {
    int32_t Cols = 1, RowH = kClientH;
};
TGrid GridOf(TRastrumMView& V) {
    TGrid g;
    while (g.Cols < V.ImageCount() && V.GetImageY(g.Cols) == V.GetImageY(0))
        ++g.Cols;
    if (V.ImageCount() > g.Cols)
        g.RowH = std::max(1, V.GetImageY(g.Cols) - V.GetImageY(0));
    return g;
}

// The entries the screen at the view's origin shows (whole or in part).
std::vector<int32_t> ShownEntries(TRastrumMView& V) {
    const TGrid g = GridOf(V);
    const int32_t first = V.ViewY() / g.RowH * g.Cols;
    const int32_t last = std::min(V.ImageCount() - 1, first + (kClientH / g.RowH + 2) * g.Cols - 1);
    std::vector<int32_t> shown;
    for (int32_t i = first; i <= last; ++i) {
        const int32_t top = V.GetImageY(i) - V.ViewY(); // grid to client
        if (top < kClientH && top + g.RowH > 0)
            shown.push_back(i);
    }
    return shown;
}

// Paints and runs the events until every cell of the screen has its thumbnail; false after
// 10 minutes. As a window would, it paints when pixels arrived, not while waiting, and only
// where they arrived: each completion invalidates its own cell and the window's paint covers
// the bounding box of what was invalidated (RS_MVIEW_LOAD_FULL_REPAINT=1 repaints the whole
// screen each time instead, the harder and less faithful model the first figures used).
bool CompleteScreen(TRastrumMView& V, TBitmap& Screen) {
    const std::vector<int32_t> shown = ShownEntries(V);
    const bool full = EnvInt("RS_MVIEW_LOAD_FULL_REPAINT", 0) != 0;
    const TPoint cell = V.ThumbSizeInfo(TRSThumbSizeType::itsCell);
    const auto end = Clock::now() + std::chrono::minutes(10);
    V.PaintTo(Screen);
    for (;;) {
        bool done = true;
        TRect dirty{0, 0, 0, 0};
        for (int32_t i : shown) {
            const TRSImageInfo* info = V.ImageInfo(i);
            done = done && info->cacheImage != nullptr;
            if (info->cacheImage == nullptr && info->image != nullptr) {
                const TRect r{V.GetImageX(i) - V.ViewX(), V.GetImageY(i) - V.ViewY(),
                              V.GetImageX(i) - V.ViewX() + cell.X, V.GetImageY(i) - V.ViewY() + cell.Y};
                dirty = dirty.IsEmpty()
                            ? r
                            : TRect{std::min(dirty.Left, r.Left), std::min(dirty.Top, r.Top),
                                    std::max(dirty.Right, r.Right), std::max(dirty.Bottom, r.Bottom)};
            }
        }
        if (done)
            return true;
        if (Clock::now() > end)
            return false;
        if (dirty.IsEmpty())
            ProcessGuiEvents(2);
        else if (full)
            V.PaintTo(Screen);
        else
            V.PaintToEx(Screen, dirty);
    }
}

struct TRunFigures {
    double FirstMs = 0, AllMs = 0, PeakMiB = 0;
    int32_t Decodes = 0;
    bool Ok = false;
};

// First screen, then page by page to the end.
TRunFigures ViewRun(std::unique_ptr<TRastrumMView>& V, const std::vector<std::string>& Files,
                    const std::string& Cache) {
    TRunFigures r;
    TBitmap screen(kClientW, kClientH);
    const auto t0 = Clock::now();
    V = NewView(Files, Cache);
    if (!CompleteScreen(*V, screen))
        return r;
    r.FirstMs = Ms(t0);
    while (V->ViewY() < V->MaxViewXY().Y) {
        V->SetViewY(std::min(V->ViewY() + kClientH, V->MaxViewXY().Y));
        if (!CompleteScreen(*V, screen))
            return r;
    }
    r.AllMs = Ms(t0);
    r.Decodes = V->DecodeCount();
    r.PeakMiB = PeakRssMiB();
    r.Ok = true;
    return r;
}

void Report(benchmark::State& State, const TRunFigures& R) {
    const double n = static_cast<double>(Photos().Files.size());
    State.counters["files"] = n;
    State.counters["threads"] = Threads();
    State.counters["first_screen_ms"] = R.FirstMs;
    State.counters["all_ms"] = R.AllMs;
    State.counters["files_per_s"] = n / (R.AllMs / 1000.0);
    State.counters["peak_rss_MiB"] = R.PeakMiB;
    State.counters["decodes"] = R.Decodes;
}

void BM_ThumbnailViewColdRun(benchmark::State& State) {
    StartGuiWithCodecs();
    if (!Photos().Error.empty()) {
        State.SkipWithError(Photos().Error.c_str());
        return;
    }
    for (auto _ : State) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(CacheFolder(), ec))
            fs::remove(e.path(), ec);
        ResetPeak();
        std::unique_ptr<TRastrumMView> v;
        const TRunFigures r = ViewRun(v, Photos().Files, CacheFolder());
        if (!r.Ok) {
            State.SkipWithError("a screen did not complete in 10 minutes");
            return;
        }
        Report(State, r);
        // Scrolling one row at a time over cached thumbnails: each step a full repaint.
        TBitmap screen(kClientW, kClientH);
        const int32_t rowH = GridOf(*v).RowH;
        // A first pass makes every display copy on the way; the second is measured.
        std::vector<double> times;
        for (int pass = 0; pass < 2; ++pass) {
            v->SetViewY(0);
            CompleteScreen(*v, screen);
            for (int32_t step = 0; step < 60 && v->ViewY() < v->MaxViewXY().Y; ++step) {
                v->SetViewY(v->ViewY() + rowH);
                if (pass == 0) {
                    CompleteScreen(*v, screen);
                    continue;
                }
                const auto t = Clock::now();
                v->PaintTo(screen);
                times.push_back(Ms(t));
            }
        }
        std::sort(times.begin(), times.end());
        double sum = 0;
        for (double t : times)
            sum += t;
        State.counters["scroll_row_repaint_ms"] = times.empty() ? 0 : sum / static_cast<double>(times.size());
        State.counters["scroll_row_repaint_median_ms"] = times.empty() ? 0 : times[times.size() / 2];
        State.counters["scroll_row_repaint_worst_ms"] = times.empty() ? 0 : times.back();
        v->DiskCache().WaitForPending();
    }
}
BENCHMARK(BM_ThumbnailViewColdRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The second run, in a process of its own (this program again, with the child row only).
void BM_ThumbnailViewDiskCacheRun(benchmark::State& State) {
    StartGuiWithCodecs();
    if (!Photos().Error.empty()) {
        State.SkipWithError(Photos().Error.c_str());
        return;
    }
    std::error_code ec;
    const std::string self = fs::read_symlink("/proc/self/exe", ec).string();
    const std::string out = CacheFolder() + "/figures.txt";
    for (auto _ : State) {
        std::ostringstream list;
        for (const std::string& f : Photos().Files)
            list << f << '\n';
        std::ofstream(CacheFolder() + "/files.txt") << list.str();
        const int rc = RunTool({"env", std::string(kChildVar) + "=" + CacheFolder(), self,
                                "--benchmark_filter=^BM_ThumbnailViewChild/"},
                               CacheFolder() + "/child-out.txt", CacheFolder() + "/child-err.txt");
        TRunFigures r;
        std::ifstream f(out);
        f >> r.FirstMs >> r.AllMs >> r.PeakMiB >> r.Decodes;
        if (rc != 0 || !f) {
            std::ifstream err(CacheFolder() + "/child-err.txt");
            std::string text((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
            const std::string why = "the second run failed (" + std::to_string(rc) +
                                    "): " + text.substr(text.size() > 300 ? text.size() - 300 : 0);
            State.SkipWithError(why.c_str());
            return;
        }
        Report(State, r);
    }
}
BENCHMARK(BM_ThumbnailViewDiskCacheRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void ChildRun(benchmark::State& State) {
    StartGuiWithCodecs();
    const std::string cache = std::getenv(kChildVar);
    std::vector<std::string> files;
    std::ifstream in(cache + "/files.txt");
    for (std::string line; std::getline(in, line);)
        files.push_back(line);
    for (auto _ : State) {
        ResetPeak();
        std::unique_ptr<TRastrumMView> v;
        const TRunFigures r = ViewRun(v, files, cache);
        if (!r.Ok)
            std::exit(2);
        std::ofstream(cache + "/figures.txt")
            << r.FirstMs << ' ' << r.AllMs << ' ' << r.PeakMiB << ' ' << r.Decodes << '\n';
    }
}
[[maybe_unused]] const bool kChildRegistered =
    std::getenv(kChildVar) != nullptr &&
    (benchmark::RegisterBenchmark("BM_ThumbnailViewChild", ChildRun)->Iterations(1), true);

// A peer over the files: Threads() workers, each running Command over its part of the files.
// Command(part) gives the argument vectors of one part.
template <class F> void RunPeer(benchmark::State& State, const std::string& Tool, F Commands) {
    if (!Photos().Error.empty()) {
        State.SkipWithError(Photos().Error.c_str());
        return;
    }
    if (FindTool(Tool).empty()) {
        State.SkipWithError((Tool + " is missing").c_str());
        return;
    }
    const std::vector<std::string>& files = Photos().Files;
    const int32_t threads = Threads();
    for (auto _ : State) {
        TBenchFolder out(TBenchFolder::DiskBase(), "rs_mview_load_peer");
        const auto t0 = Clock::now();
        std::atomic<int32_t> failed{0};
        std::vector<std::thread> pool;
        for (int32_t t = 0; t < threads; ++t)
            pool.emplace_back([&, t] {
                std::vector<std::string> part;
                for (size_t i = static_cast<size_t>(t); i < files.size(); i += static_cast<size_t>(threads))
                    part.push_back(files[i]);
                for (const std::vector<std::string>& args : Commands(part, out.Path()))
                    if (RunTool(args) != 0)
                        ++failed;
            });
        for (std::thread& t : pool)
            t.join();
        const double ms = Ms(t0);
        if (failed > 0) {
            State.SkipWithError((Tool + " failed").c_str());
            return;
        }
        State.SetIterationTime(ms / 1000.0);
        State.counters["files"] = static_cast<double>(files.size());
        State.counters["threads"] = threads;
        State.counters["all_ms"] = ms;
        State.counters["files_per_s"] = static_cast<double>(files.size()) / (ms / 1000.0);
    }
}

void BM_VipsThumbnail(benchmark::State& State) {
    RunPeer(State, "vipsthumbnail", [](const std::vector<std::string>& Part, const std::string& Out) {
        std::vector<std::string> args = {"env", "VIPS_CONCURRENCY=1", "vipsthumbnail", "--size", "128",
                                         "-o",  Out + "/%s.jpg"};
        args.insert(args.end(), Part.begin(), Part.end());
        return std::vector<std::vector<std::string>>{args};
    });
}
BENCHMARK(BM_VipsThumbnail)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_MagickConvertThumbnail(benchmark::State& State) {
    RunPeer(State, "convert", [](const std::vector<std::string>& Part, const std::string& Out) {
        std::vector<std::vector<std::string>> runs;
        for (const std::string& f : Part)
            runs.push_back({"env", "MAGICK_THREAD_LIMIT=1", "convert", f, "-thumbnail", "128x128",
                            Out + "/" + fs::path(f).stem().string() + ".jpg"});
        return runs;
    });
}
BENCHMARK(BM_MagickConvertThumbnail)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace rs::bench::mview_load_bench
