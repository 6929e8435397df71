// Rich text: reading and writing a 5 MB RTF document, and rendering a full A4 page at 150
// pixels per inch with the alpha pass beside Qt's drawing of the same document alone.
// Targets: reading no slower than unrtf; the alpha rendering at most 2.5 times the plain
// drawing, a repaint of unchanged text at most 1.3 times.
//
// The reading rows, one thread each: ours in this process (the text in memory, and the file
// read and parsed), and unrtf --html on the same file as a whole process (its start, reading,
// and writing HTML to /dev/null: more work than our parse, which builds the document model
// and writes nothing). Run with --benchmark_repetitions=5
// --benchmark_enable_random_interleaving=true and compare the medians.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "richedit.h"
#include "rsxbitmaps.h"
#include "rsxrichedit.h"
#include "rtfreader.h"
#include "tool_runner.h"

namespace richtext_bench {

using namespace rs;

// About Bytes of RTF: paragraphs of mixed runs (fonts, sizes, styles, colours).
std::string Document(size_t Bytes) {
    std::string s = "{\\rtf1\\ansi{\\fonttbl{\\f0 DejaVu Sans;}{\\f1 DejaVu Serif;}}"
                    "{\\colortbl;\\red200\\green0\\blue0;\\red0\\green0\\blue160;}\n";
    int i = 0;
    while (s.size() < Bytes) {
        s += "\\pard\\li" + std::to_string(i % 5 * 120) + " {\\f0\\fs22 Plain text of paragraph " +
             std::to_string(i) +
             " with }{\\f1\\fs22\\b bold serif}{\\f0\\fs22  and }{\\f0\\fs22\\i\\cf1 red italic}{\\f0\\fs22  "
             "words, "
             "caf\\'e9 and \\u8364? signs.}\\par\n";
        ++i;
    }
    return s + "}";
}

void BM_RichText_Read5MB(benchmark::State& State) {
    const std::string rtf = Document(5u << 20);
    for (auto _ : State)
        benchmark::DoNotOptimize(ParseRTF(rtf));
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(rtf.size()));
}
BENCHMARK(BM_RichText_Read5MB)->Unit(benchmark::kMillisecond);

// The 5 MB document as a file (in /dev/shm where there is one), written once.
const std::string& DocumentFile() {
    static const std::string path = [] {
        const std::filesystem::path dir =
            std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
        const std::string p = (dir / ("rs_richtext_bench_" + std::to_string(::getpid()) + ".rtf")).string();
        std::ofstream(p, std::ios::binary) << Document(5u << 20);
        return p;
    }();
    static const struct TRemove {
        ~TRemove() { std::remove(path.c_str()); }
    } remove;
    return path;
}

void BM_RichText_ReadFile5MB(benchmark::State& State) {
    const std::string& file = DocumentFile();
    for (auto _ : State) {
        std::ifstream in(file, std::ios::binary);
        const std::string rtf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        benchmark::DoNotOptimize(ParseRTF(rtf));
    }
    State.counters["threads"] = 1;
}
BENCHMARK(BM_RichText_ReadFile5MB)->Unit(benchmark::kMillisecond);

void BM_Unrtf_Html5MB(benchmark::State& State) {
    const std::string& file = DocumentFile();
    const std::string unrtf = rs::test::FindTool("unrtf");
    if (unrtf.empty()) {
        State.SkipWithError("unrtf is not installed");
        return;
    }
    for (auto _ : State) {
        const auto t0 = std::chrono::steady_clock::now();
        if (rs::test::RunTool({unrtf, "--html", file}) != 0)
            State.SkipWithError("unrtf failed");
        State.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    State.counters["threads"] = 1;
}
BENCHMARK(BM_Unrtf_Html5MB)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RichText_Write5MB(benchmark::State& State) {
    const TRTFDocument d = ParseRTF(Document(5u << 20));
    for (auto _ : State)
        benchmark::DoNotOptimize(WriteRTF(d));
}
BENCHMARK(BM_RichText_Write5MB)->Unit(benchmark::kMillisecond);

// An A4 page at 150 pixels per inch: 1240 x 1754.
constexpr int32_t kPageW = 1240, kPageH = 1754;

void BM_RichText_A4_DrawContents(benchmark::State& State) {
    TRichEditBox box;
    box.SetDocument(ParseRTF(Document(6000)));
    TRichPixels p;
    p.Width = kPageW;
    p.Height = kPageH;
    for (auto _ : State) {
        p.Pixels.assign(static_cast<size_t>(kPageW) * kPageH, 0xFFFFFFFFu);
        box.DrawPlainInto(p, TRect{0, 0, kPageW, kPageH}, 150.0 / 96, 150.0 / 96);
    }
}
BENCHMARK(BM_RichText_A4_DrawContents)->Unit(benchmark::kMillisecond);

void BM_RichText_A4_PaintToAlpha(benchmark::State& State) {
    TRSRichEdit e;
    e.SetRTFText(Document(6000));
    e.SetRenderDPI(150, 150);
    TRSBitmap b;
    b.Allocate(kPageW, kPageH, TRSPixelFormat::rs24RGB);
    const bool repaint = State.range(0) != 0;
    for (auto _ : State) {
        if (!repaint) {
            // A change of the text: the kept copies are made again.
            State.PauseTiming();
            e.SetSelection(0, 0, false);
            e.SetSelText(" ");
            State.ResumeTiming();
        }
        e.PaintTo(b, TRect{0, 0, 0, 0}, TRSHAlign::rshLeft, TRSVAlign::rsvTop, false, true, 1, 1);
    }
}
BENCHMARK(BM_RichText_A4_PaintToAlpha)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace richtext_bench
