// PDF pages on screen and into bitmaps:
// - a page rendered at 150 and 300 DPI in process (the document opened and the page drawn
//   each time) beside pdftoppm drawing the same page at the same resolution in its own
//   process, and pdftoppm at 1 DPI (its start-up and parsing alone, to set against the
//   whole-process row);
// - the time from loading a 1,000-page document into a shown viewer to its first page on the
//   view's back buffer (continuous layout);
// - one repaint step of a continuous scroll (40 pixels down, then the whole client painted)
//   with the visible pages in the page-bitmap cache.
// Targets: within 1.1 x pdftoppm, first page in 300 ms, a repaint step in 16 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_common.h"
#include "minimal_pdf.h"
#include "offscreen_view.h"
#include "pdf_viewer_kind.h"
#include "rastrumview.h"
#include "rspdfium.h"
#include "rspdfrender.h"
#include "rspdfviewer.h"
#include "rsxbitmaps.h"
#include "tool_runner.h"

using namespace rs;
using namespace rs::bench;

namespace pdfview_bench {

constexpr TRSInteractionTool kViewerKey{61};

void Start() {
    static const bool started = [] {
        RegisterPdfEngine();
        test::RegisterPdfViewerKind(kViewerKey);
        return true;
    }();
    (void)started;
}

// The three-page test document (text, vector shapes, a link) and a 1,000-page one.
std::string Fixture() {
    return std::string(RS_BENCH_DATA) + "/pdf/gs_3pages.pdf";
}

const std::string& Thousand() {
    static const std::string path = [] {
        std::vector<test::TPageSpec> pages;
        for (int i = 0; i < 1000; ++i)
            pages.push_back({612, 792, "Page " + std::to_string(i)});
        const std::vector<uint8_t> bytes = test::MakePdf(pages);
        const std::string p = Files().Path("thousand.pdf");
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return p;
    }();
    return path;
}

void BM_RenderInProcess(benchmark::State& state) {
    Start();
    const auto dpi = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        TPdfDocument doc;
        doc.LoadFromFile(Fixture());
        TRSBitmap b;
        TRSPdfRenderInfo info;
        RenderPdfPage(&b, doc, 0, kPdfRenderAnnotations, 0xFFFFFFFF, TPdfPageRotation::prNormal, info, 0, 0,
                      dpi);
        benchmark::DoNotOptimize(b.GetScanLine(0));
    }
}
BENCHMARK(BM_RenderInProcess)->ArgName("dpi")->Arg(150)->Arg(300)->Unit(benchmark::kMillisecond);

void BM_RenderPdftoppm(benchmark::State& state) {
    const std::string tool = test::FindTool("pdftoppm");
    if (tool.empty()) {
        state.SkipWithError("pdftoppm not found");
        return;
    }
    const std::string dpi = std::to_string(state.range(0)), out = Files().Path("ppm");
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (test::RunTool({tool, "-r", dpi, "-f", "1", "-l", "1", "-singlefile", Fixture(), out}) != 0) {
            state.SkipWithError("pdftoppm failed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
}
BENCHMARK(BM_RenderPdftoppm)
    ->ArgName("dpi")
    ->Arg(1)
    ->Arg(150)
    ->Arg(300)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

std::unique_ptr<TRastrumView> ShownViewer(TRSPdfViewerInteraction*& Viewer) {
    auto v = test::OffscreenView(800, 600);
    Viewer = PdfViewerOf(*v, kViewerKey);
    Viewer->SetEnabled(true);
    Viewer->SetShowAllPages(true);
    Viewer->SetBufferedDraw(true);
    return v;
}

void BM_FirstPageOfAThousand(benchmark::State& state) {
    Start();
    const std::string file = Thousand();
    for (auto _ : state) {
        state.PauseTiming();
        TRSPdfViewerInteraction* pdf = nullptr;
        auto v = ShownViewer(pdf);
        state.ResumeTiming();
        pdf->LoadFromFile(file);
        v->PaintWindow(TRect{0, 0, 800, 600});
        state.PauseTiming();
        v.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstPageOfAThousand)->Unit(benchmark::kMillisecond);

void BM_ContinuousScrollStep(benchmark::State& state) {
    Start();
    TRSPdfViewerInteraction* pdf = nullptr;
    auto v = ShownViewer(pdf);
    pdf->LoadFromFile(Thousand());
    v->SetZoom(50);
    // Each page is drawn once; then every step scrolls within the first pages and paints.
    for (int y = 0; y <= 2000; y += 40) {
        v->SetViewY(y);
        v->PaintWindow(TRect{0, 0, 800, 600});
    }
    int32_t y = 0;
    for (auto _ : state) {
        y = (y + 40) % 2000;
        v->SetViewY(y);
        v->PaintWindow(TRect{0, 0, 800, 600});
    }
}
BENCHMARK(BM_ContinuousScrollStep)->Unit(benchmark::kMillisecond);

} // namespace pdfview_bench
