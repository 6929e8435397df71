// An A4 colour page at 300 dpi from the scanner library's virtual test scanner: through our
// path (the device module, the page reader, the strips into an rs24RGB bitmap; and the same
// through the scanner engine's modal run, as the front end acquires) beside the
// library's own command-line front end writing the same page as PNM, in the same run. The
// library reads a private configuration that lists the test scanner alone, with a bed large
// enough for A4.
//   build/bench/bench/scan_bench --benchmark_min_time=2
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <string>

#include "rsscanner.h"
#include "rstwain.h"
#include "rsxbitmaps.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace scan_bench {

// A4 in millimetres.
constexpr double kWidth = 210, kHeight = 297;

const rs::test::TempDir& Folder() {
    static rs::test::TempDir dir;
    static const bool made = [] {
        std::FILE* f = std::fopen(dir.File("dll.conf").c_str(), "w");
        std::fputs("test\n", f);
        std::fclose(f);
        f = std::fopen(dir.File("test.conf").c_str(), "w");
        std::fputs("number_of_devices 1\ngeometry_min 0.0\ngeometry_max 300.0\ngeometry_quant 1.0\n", f);
        std::fclose(f);
        ::setenv("SANE_CONFIG_DIR", dir.Path().c_str(), 1);
        return true;
    }();
    (void)made;
    return dir;
}

void BM_ScanA4_Ours(benchmark::State& state) {
    Folder();
    rs::TRSScanner scanner;
    if (!scanner.Open("test:0")) {
        state.SkipWithError(scanner.LastErrorStr().c_str());
        return;
    }
    scanner.Device()->SetText("test-picture", "Color pattern");
    rs::TRSScanSettings s;
    s.PixelType = rs::TRSAcquirePixelType::rsapFullColor;
    s.XResolution = s.YResolution = 300;
    s.AcquireFrameEnabled = true;
    s.AcquireFrame = {0, 0, kWidth / 25.4, kHeight / 25.4};
    if (!scanner.Apply(s)) {
        state.SkipWithError(scanner.LastErrorStr().c_str());
        return;
    }
    rs::TRSBitmap b;
    for (auto _ : state) {
        if (scanner.AcquirePage(b, false, nullptr, nullptr) != rs::TRSScanEnd::rsseDone) {
            state.SkipWithError(scanner.LastErrorStr().c_str());
            return;
        }
        benchmark::DoNotOptimize(b.GetScanLine(0));
    }
    state.counters["width"] = b.Width();
    state.counters["height"] = b.Height();
}
BENCHMARK(BM_ScanA4_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same page through the scanner engine, as the front end acquires: a modal run over the
// scanner library's source (manager, source, capabilities, memory strips, the states back),
// the manager kept between runs as by default.
void BM_ScanA4_Engine(benchmark::State& state) {
    Folder();
    {
        rs::TRSScanner scanner;
        if (scanner.Open("test:0"))
            scanner.Device()->SetText("test-picture", "Color pattern");
    }
    rs::TRSTwainShared shared;
    rs::TRSTwainRunSettings p;
    p.FillSourceList(&shared);
    if (!p.SourceListValid || !p.GetFromScanner(&shared)) {
        state.SkipWithError("no test scanner");
        return;
    }
    p.Caps.fPixelType.SetCurrentValue(rs::twain::TWPT_RGB);
    p.Caps.fPixelType.SetChanged({rs::TRSListChange::rslCurrentValue});
    p.Caps.fBitDepth.SetCurrentValue(8);
    p.Caps.fXResolution.SetCurrentValue(300);
    p.Caps.fYResolution.SetCurrentValue(300);
    p.Caps.fAcquireFrameEnabled = true;
    p.Caps.fAcquireFrame = {0, 0, kWidth / 25.4, kHeight / 25.4};
    rs::TRSBitmap b;
    for (auto _ : state) {
        if (!rs::RSTW_Acquire(&b, false, p, false, &shared, nullptr, nullptr, nullptr)) {
            state.SkipWithError(p.LastErrorStr.c_str());
            return;
        }
        benchmark::DoNotOptimize(b.GetScanLine(0));
    }
    state.counters["width"] = b.Width();
    state.counters["height"] = b.Height();
}
BENCHMARK(BM_ScanA4_Engine)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScanA4_Scanimage(benchmark::State& state) {
    const std::string out = Folder().File("page.pnm");
    for (auto _ : state) {
        if (rs::test::RunTool({"scanimage",
                               "-d",
                               "test:0",
                               "--format=pnm",
                               "--test-picture",
                               "Color pattern",
                               "--mode",
                               "Color",
                               "--depth",
                               "8",
                               "--resolution",
                               "300",
                               "-l",
                               "0",
                               "-t",
                               "0",
                               "-x",
                               "210",
                               "-y",
                               "297"},
                              out) != 0) {
            state.SkipWithError("scanimage failed or is missing");
            return;
        }
    }
}
BENCHMARK(BM_ScanA4_Scanimage)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace scan_bench
