// Browsing folders and contact sheets: a folder of 10,000 files read by the folder view to its
// sorted listing and first painted screen, beside `ls -l --sort=time` and `find -printf` on
// the same folder; 1,000 files made by another process until the watching view lists them
// all (the latency after the last one); and 1,000 images made into 50 contact sheets of
// 4 x 5 written as PNG files, beside ImageMagick's montage doing the same with the same
// images (-tile 4x5 -geometry 150x150+6+6). Every row works in a private folder in /dev/shm.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_folder.h"
#include "bench_gui_start.h"
#include "graphics.h"
#include "qtapp.h"
#include "rastrumio.h"
#include "rscodecs_register.h"
#include "rsmio.h"
#include "rsmultibitmap.h"
#include "rsstartup.h"
#include "rsxbitmaps.h"
#include "rsxfoldermview.h"
#include "tool_runner.h"

namespace rs::bench {
namespace multiview_bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A private folder in memory, removed at the end.
struct TDir : TBenchFolder {
    TDir() : TBenchFolder(MemoryBase(), "rs_mview_bench") {}
};

double Seconds(Clock::time_point T0) {
    return std::chrono::duration<double>(Clock::now() - T0).count();
}

// ---------------------------------------------------------------------------
// A folder of 10,000 files

const std::string& BigFolder() {
    static TDir dir;
    static const bool made = [] {
        for (int32_t i = 0; i < 10000; ++i)
            std::ofstream(dir.Path() + "/f" + std::to_string(i) + ".jpg") << i;
        return true;
    }();
    (void)made;
    return dir.Path();
}

void BM_FolderViewListing10000(benchmark::State& state) {
    StartGuiWithCodecs();
    const std::string folder = BigFolder();
    TBitmap screen;
    screen.SetSize(800, 600);
    for (auto _ : state) {
        auto v = TRastrumFolderMView::Create();
        v->SetPaintWhenOffScreen(true);
        v->SetBounds(0, 0, 800, 600);
        v->SetFileTypes(TRSFolderFileTypes::rsfAllFiles);
        v->SetSortOrder(TRSRastrumMViewSortBy::rssbEditDate);
        v->SetFolder(folder);
        v->PaintTo(screen);
        if (v->ImageCount() != 10000) {
            state.SkipWithError("not every file listed");
            break;
        }
    }
}
BENCHMARK(BM_FolderViewListing10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void RunPeer(benchmark::State& state, const std::vector<std::string>& Args) {
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (test::RunTool(Args) != 0) {
            state.SkipWithError((Args[0] + " failed").c_str());
            break;
        }
        state.SetIterationTime(Seconds(t0));
    }
}

void BM_LsLongSortTime10000(benchmark::State& state) {
    RunPeer(state, {"ls", "-l", "--sort=time", BigFolder()});
}
BENCHMARK(BM_LsLongSortTime10000)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_FindPrintf10000(benchmark::State& state) {
    RunPeer(state, {"find", BigFolder(), "-maxdepth", "1", "-printf", "%f %s %T@\n"});
}
BENCHMARK(BM_FindPrintf10000)->Unit(benchmark::kMillisecond)->UseManualTime();

// ---------------------------------------------------------------------------
// 1,000 files made by another process while the view watches

void BM_WatchedFolder1000New(benchmark::State& state) {
    StartGuiWithCodecs();
    for (auto _ : state) {
        state.PauseTiming();
        TDir dir;
        auto v = TRastrumFolderMView::Create();
        v->SetBounds(0, 0, 800, 600);
        v->SetFileTypes(TRSFolderFileTypes::rsfAllFiles);
        v->SetFolder(dir.Path());
        v->SetAutoRefresh(true);
        // One process makes the files: touch with every name.
        std::vector<std::string> args{"touch"};
        for (int32_t i = 0; i < 1000; ++i)
            args.push_back(dir.Path() + "/n" + std::to_string(i) + ".png");
        state.ResumeTiming();
        if (test::RunTool(args) != 0) {
            state.SkipWithError("touch failed");
            break;
        }
        // From the last file made to the view listing it (the event loop runs meanwhile).
        const auto last = Clock::now();
        while (v->ImageCount() < 1000 && Seconds(last) < 30)
            ProcessGuiEvents(1);
        state.counters["latency_ms"] = Seconds(last) * 1000;
        if (v->ImageCount() < 1000) {
            state.SkipWithError("not every new file listed within 30 s");
            break;
        }
        state.PauseTiming();
        v.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WatchedFolder1000New)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// ---------------------------------------------------------------------------
// 1,000 images to 50 contact sheets of 4 x 5

// 1,000 JPEG files of 320 x 240 in four colours with a stripe each.
const std::vector<std::string>& SheetImages() {
    static TDir dir;
    static std::vector<std::string> files;
    if (files.empty()) {
        StartGuiWithCodecs();
        TRSBitmap b(320, 240, TRSPixelFormat::rs24RGB);
        for (int32_t i = 0; i < 1000; ++i) {
            for (int32_t y = 0; y < 240; ++y) {
                auto* row = static_cast<uint8_t*>(b.GetScanLine(y));
                for (int32_t x = 0; x < 320; ++x) {
                    const bool stripe = (x / 16 + i) % 5 == 0;
                    row[3 * x] = static_cast<uint8_t>(stripe ? 255 : (i * 37) & 255);
                    row[3 * x + 1] = static_cast<uint8_t>((y + i) & 255);
                    row[3 * x + 2] = static_cast<uint8_t>((x * 3 + i * 11) & 255);
                }
            }
            TRastrumIO io;
            io.SetAttachedRSBitmap(&b);
            const std::string name = dir.Path() + "/img" + std::to_string(1000 + i) + ".jpg";
            io.SaveToFile(name, 0);
            files.push_back(name);
        }
    }
    return files;
}

void BM_ContactSheets1000Ours(benchmark::State& state) {
    const std::vector<std::string>& images = SheetImages();
    TDir out;
    for (auto _ : state) {
        // Loading the images counts, as montage reads them too.
        TRastrumMIO mio;
        for (const std::string& f : images)
            mio.RSMBitmap()->AppendImage(f);
        // Cells of 150 x 150 with 6 pixels around each, as montage's geometry makes them.
        mio.PrintImagesToFile(out.Path() + "/sheet.png", 80, 4 * 162, 5 * 162, 4, 5, 12, 12, false, 6, 6,
                              false, false, false, clWhite, 0, "", 5, 0, -1, false);
        if (mio.Aborting() || !fs::exists(out.Path() + "/sheet_50.png")) {
            state.SkipWithError("sheets not written");
            break;
        }
    }
}
BENCHMARK(BM_ContactSheets1000Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ContactSheets1000Montage(benchmark::State& state) {
    const std::vector<std::string>& images = SheetImages();
    const std::string montage = test::FindTool("montage");
    if (montage.empty()) {
        state.SkipWithError("ImageMagick's montage not found");
        return;
    }
    TDir out;
    std::vector<std::string> args{montage};
    args.insert(args.end(), images.begin(), images.end());
    for (const char* a : {"-tile", "4x5", "-geometry", "150x150+6+6"})
        args.push_back(a);
    args.push_back(out.Path() + "/sheet-%d.png");
    RunPeer(state, args);
}
BENCHMARK(BM_ContactSheets1000Montage)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace multiview_bench
} // namespace rs::bench
