// Saving the 24-megapixel photo as a PDF page (JPEG and LZW) and as a PostScript page
// (run-length and JPEG): the whole job, from the JPEG file to the written file, beside
// ghostscript doing the same job in its own process (ImageMagick's PDF and PostScript writers
// are refused by its system policy on this platform). And a 50-page document of 24-MP pages:
// its peak resident size over one page's bitmap, which the pages' temporary files keep low.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench_common.h"
#include "rastrumio.h"
#include "rscodecs_register.h"
#include "rspdfwrite_register.h"
#include "rsstartup.h"

using namespace rs;
using namespace rs::bench;

namespace pdf_bench {

void Start() {
    static const bool started = [] {
        RegisterCodecsUnits();
        RegisterPDFWriteUnit();
        static TRSStaticUnitsScope scope;
        return true;
    }();
    (void)started;
}

// The photo as a JPEG file at quality 90, written once.
const std::string& Photo() {
    static const std::string path = [] {
        Start();
        const std::string p = Files().Path("photo.jpg");
        TRastrumIO io;
        io.SetAttachedRSBitmap(&Source());
        io.Params().SetJPEG_Quality(90);
        io.SaveToFile(p, ft::JPEG);
        return p;
    }();
    return path;
}

enum class TJob : uint8_t { PdfJpeg, PdfLzw, PsRle, PsJpeg };

const char* Extension(TJob J) {
    return J == TJob::PdfJpeg || J == TJob::PdfLzw ? "pdf" : "ps";
}

void BM_Ours(benchmark::State& state, TJob Job) {
    const std::string in = Photo(), out = Files().Path(std::string("ours.") + Extension(Job));
    for (auto _ : state) {
        TRSBitmap image;
        TRastrumIO io;
        io.SetAttachedRSBitmap(&image);
        if (!io.LoadFromFile(in, ft::JPEG)) {
            state.SkipWithError("the photo did not load");
            break;
        }
        TIOParams& p = io.Params();
        p.SetJPEG_Quality(90);
        switch (Job) {
        case TJob::PdfJpeg:
            p.SetPDF_Compression(TIOPDFCompression::ioPDF_JPEG);
            break;
        case TJob::PdfLzw:
            p.SetPDF_Compression(TIOPDFCompression::ioPDF_LZW);
            break;
        case TJob::PsRle:
            p.SetPS_Compression(TIOPSCompression::ioPS_RLE);
            break;
        case TJob::PsJpeg:
            p.SetPS_Compression(TIOPSCompression::ioPS_JPEG);
            break;
        }
        io.SaveToFile(out, Job == TJob::PdfJpeg || Job == TJob::PdfLzw ? ft::PDF : ft::PS);
        if (io.Aborting()) {
            state.SkipWithError("the save failed");
            break;
        }
    }
}

// ghostscript's own JPEG reader draws the photo on an A4 page and its PDF or PostScript
// writer encodes it again: JPEG at quality 90 (QFactor 0.2), or its lossless filter where we
// write LZW or run-length (it writes neither): Flate in PDF, its own choice in PostScript.
void BM_Ghostscript(benchmark::State& state, TJob Job) {
    const std::string gs = test::FindTool("gs");
    const std::string viewjpeg = GhostscriptViewJpeg();
    if (gs.empty() || viewjpeg.empty()) {
        state.SkipWithError("ghostscript or its viewjpeg.ps not found");
        return;
    }
    const std::string in = Photo(), out = Files().Path(std::string("gs.") + Extension(Job));
    const bool jpeg = Job == TJob::PdfJpeg || Job == TJob::PsJpeg;
    const bool pdf = Job == TJob::PdfJpeg || Job == TJob::PdfLzw;
    std::vector<std::string> args = {gs, "-q", "-dBATCH", "-dNOPAUSE", "--permit-file-read=" + in,
                                     pdf ? "-sDEVICE=pdfwrite" : "-sDEVICE=ps2write", "-o", out,
                                     "-sPAPERSIZE=a4", "-dFIXEDMEDIA", "-dPassThroughJPEGImages=false",
                                     "-dAutoFilterColorImages=false", "-dDownsampleColorImages=false",
                                     // JPEG, or Flate in PDF; the PostScript writer takes no filter but JPEG
                                     // and chooses its own lossless one.
                                     jpeg  ? "-dColorImageFilter=/DCTEncode"
                                     : pdf ? "-dColorImageFilter=/FlateEncode"
                                           : "-dNOPAUSE",
                                     "-c",
                                     "<< /ColorImageDict << /QFactor 0.2 /Blend 1 /HSamples [1 1 1 1] "
                                     "/VSamples [1 1 1 1] >> >> setdistillerparams",
                                     "-f", viewjpeg, "-c", "(" + in + ") viewJPEG"};
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (test::RunTool(args) != 0) {
            state.SkipWithError("ghostscript failed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
}

BENCHMARK_CAPTURE(BM_Ours, pdf_jpeg, TJob::PdfJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Ghostscript, pdf_jpeg, TJob::PdfJpeg)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_Ours, pdf_lzw, TJob::PdfLzw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Ghostscript, pdf_flate, TJob::PdfLzw)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_Ours, ps_rle, TJob::PsRle)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Ghostscript, ps_lossless, TJob::PsRle)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_Ours, ps_jpeg, TJob::PsJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Ghostscript, ps_jpeg, TJob::PsJpeg)->Unit(benchmark::kMillisecond)->UseManualTime();

// Peak resident size (ru_maxrss) in bytes.
int64_t PeakRss() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<int64_t>(u.ru_maxrss) * 1024;
}

// 50 pages of the 24-MP bitmap in one PDF document (JPEG pages): the growth of the peak
// resident size over the bitmap's own size. Run it alone (the peak is the process's).
void BM_Document50Pages(benchmark::State& state) {
    Start();
    TRSBitmap& page = Source();
    const int64_t before = PeakRss();
    for (auto _ : state) {
        TRastrumIO io;
        io.SetAttachedRSBitmap(&page);
        io.Params().SetPDF_Compression(TIOPDFCompression::ioPDF_JPEG);
        io.Params().SetJPEG_Quality(90);
        io.CreatePDFFile(Files().Path("fifty.pdf"));
        for (int32_t i = 0; i < 50; ++i)
            io.SaveToPDF();
        io.ClosePDFFile();
    }
    const double bitmap = static_cast<double>(page.ImageSize());
    state.counters["bitmap_MiB"] = bitmap / (1 << 20);
    state.counters["peak_growth_MiB"] = static_cast<double>(PeakRss() - before) / (1 << 20);
    state.counters["peak_over_bitmap"] = static_cast<double>(PeakRss() - before + page.ImageSize()) / bitmap;
}
BENCHMARK(BM_Document50Pages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace pdf_bench
