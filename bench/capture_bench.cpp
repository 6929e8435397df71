// A 1920 x 1080 screen capture on a virtual X display: the I/O component's CaptureFromScreen of
// the whole desktop into its rs24RGB bitmap beside ImageMagick's `import -window root` of the
// same screen (its process start and the picture written included, as a user of the tool pays
// them), in the same run. Run it on the display it measures:
//   xvfb-run -a -s "-screen 0 1920x1080x24" env QT_QPA_PLATFORM=xcb build/bench/bench/capture_bench
#include <benchmark/benchmark.h>

#include <string>

#include "qtapp.h"
#include "rastrumio.h"
#include "rsxbitmaps.h"
#include "screencapture.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace capture_bench {

void BM_CaptureScreen_Ours(benchmark::State& state) {
    rs::EnsureGuiApplication();
    rs::TRSBitmap b;
    rs::TRastrumIO io;
    io.SetAttachedRSBitmap(&b);
    if (!io.CaptureFromScreen(rs::TRSCSSource::rscsScreen, -1, 0)) {
        state.SkipWithError("the screen cannot be read (run under xvfb-run with QT_QPA_PLATFORM=xcb)");
        return;
    }
    for (auto _ : state) {
        if (!io.CaptureFromScreen(rs::TRSCSSource::rscsScreen, -1, 0)) {
            state.SkipWithError("capture failed");
            return;
        }
        benchmark::DoNotOptimize(b.GetScanLine(0));
    }
    state.counters["width"] = b.Width();
    state.counters["height"] = b.Height();
}
BENCHMARK(BM_CaptureScreen_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CaptureScreen_Import(benchmark::State& state) {
    static rs::test::TempDir dir;
    const std::string out = dir.File("root.ppm");
    for (auto _ : state) {
        if (rs::test::RunTool({"import", "-window", "root", out}) != 0) {
            state.SkipWithError("import failed or is missing");
            return;
        }
    }
}
BENCHMARK(BM_CaptureScreen_Import)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace capture_bench
