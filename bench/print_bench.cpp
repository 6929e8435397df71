// Printing one image: the 24-megapixel photo fitted to an A4 page at 600 DPI into a PDF file
// through the PDF printer, beside ImageMagick and ghostscript writing the same page from the
// same picture (resized to the printed size, placed on A4), and the print preview redrawn after
// a margin change (what a keystroke in the print dialog costs).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench_common.h"
#include "graphics.h"
#include "printers.h"
#include "rastrumio.h"

namespace rs::bench {
namespace print_bench {

// A4 at 600 DPI with 1-inch margins: 6.2677 x 9.6929 inches printable; the 6000 x 4000
// photo fitted: 6.2677 x 4.1785 inches, 3760 x 2507 device pixels.
constexpr const char* kMagickSize = "3760x2507";

void BM_PrintFitA4Pdf(benchmark::State& state) {
    TRastrumIO io;
    io.SetAttachedRSBitmap(&Source());
    const std::string pdf = Files().Path("print_ours.pdf");
    Printer().SetOutputFileName(pdf);
    Printer().SetResolution(600);
    Printer().SetPaperName("A4");
    for (auto _ : state)
        io.PrintImage(nullptr, 1, 1, 1, 1, TRSVerticalPos::rsvpCenter, TRSHorizontalPos::rshpCenter,
                      TRSSize::rssFitToPage, 0, 0, 1);
    Printer().SetOutputFileName("");
}
BENCHMARK(BM_PrintFitA4Pdf)->Unit(benchmark::kMillisecond)->UseRealTime();

// ImageMagick's PDF writer is refused by its system policy on this platform, so the peer is
// two processes doing the same work: ImageMagick resizes the picture to the printed size in
// device pixels and compresses it as JPEG (as the PDF printer does), and ghostscript's
// JPEG reader places that on an A4 PDF page, copying the compressed data as it stands.
void BM_PrintFitA4MagickGhostscript(benchmark::State& state) {
    const std::string program = MagickProgram(), gs = test::FindTool("gs");
    const std::string viewjpeg = GhostscriptViewJpeg();
    if (program.empty() || gs.empty() || viewjpeg.empty() || !Files().Ok()) {
        state.SkipWithError("ImageMagick, ghostscript or its viewjpeg.ps not found, or no input file");
        return;
    }
    const std::string jpeg = Files().Path("print_fit.jpg");
    const std::vector<std::string> resize = {program, Files().Ppm(), "-resize", kMagickSize, "-density",
                                             "600",   "-quality",    "92",      jpeg};
    const std::vector<std::string> place = {gs,
                                            "-q",
                                            "-dBATCH",
                                            "-dNOPAUSE",
                                            "--permit-file-read=" + jpeg,
                                            "-sDEVICE=pdfwrite",
                                            "-o",
                                            Files().Path("print_peer.pdf"),
                                            "-sPAPERSIZE=a4",
                                            "-dFIXEDMEDIA",
                                            "-f",
                                            viewjpeg,
                                            "-c",
                                            "(" + jpeg + ") viewJPEG"};
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (test::RunTool(resize) != 0 || test::RunTool(place) != 0) {
            state.SkipWithError("ImageMagick or ghostscript failed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
}
BENCHMARK(BM_PrintFitA4MagickGhostscript)->Unit(benchmark::kMillisecond)->UseManualTime();

// The dialog's preview box (295 x 289, the dialog-sized form) redrawn with another top
// margin each time.
void BM_PreviewRedrawAfterMarginChange(benchmark::State& state) {
    TRastrumIO io;
    io.SetAttachedRSBitmap(&Source());
    Printer().SetOutputFileName(Files().Path("preview.pdf"));
    Printer().SetResolution(600);
    Printer().SetPaperName("A4");
    TBitmap preview;
    double margin = 1;
    for (auto _ : state) {
        margin = margin >= 2 ? 0.5 : margin + 0.01;
        io.PreviewPrintImageEx(&Source(), &preview, 295, 289, &Printer(), margin, margin, 1, 1,
                               TRSVerticalPos::rsvpCenter, TRSHorizontalPos::rshpCenter,
                               TRSSize::rssFitToPage, 0, 0, 1, "", 5, 0, -1);
    }
    Printer().SetOutputFileName("");
}
BENCHMARK(BM_PreviewRedrawAfterMarginChange)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace print_bench
} // namespace rs::bench
