#pragma once
// What the image benchmarks share: the 24-megapixel sources (rs24RGB and rs1g), the thread
// limit, a private folder in /dev/shm holding the sources as files (src.ppm, src.pbm), and
// the other programs timed beside ours, always on the same pixels and like for like:
//
//  - In the same process: our call against Pillow's (pillow_time.py), which loads the same
//    file first and times the median of several calls inside python, the load not
//    counted. Both sides make a new output image on every call. Pillow runs on one thread.
//  - Whole processes on both sides: rastrum_peerbench (built next to the benchmark
//    programs) against vips, ImageMagick and netpbm, each reading the same file of the
//    folder and writing its result into it, timed from start to exit. These rows are
//    Process/<operation>/<program>/threads:<n>. ImageMagick is RS_BENCH_MAGICK when set
//    (a path or a name on PATH), else magick, else convert.
//
// Every row states its thread count: "threads:N" in its name (0 = every core) and the
// counter "threads" with the number that ran. Run a program with
// --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true to have the rows
// take turns and read the medians.
#include <benchmark/benchmark.h>
#include <unistd.h>
#ifdef RS_BENCH_HAVE_VIPS
#include <vips/vips.h>
#endif

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench_folder.h"
#include "rscodecs_register.h"
#include "rssettings.h"
#include "rsstartup.h"
#include "rsutils_sys.h"
#include "rsxbitmaps.h"
#include "scoped_env.h"
#include "tool_runner.h"

namespace rs::bench {

constexpr int32_t kW = 6000;
constexpr int32_t kH = 4000;

inline void KeepInMemory(TRSBitmap& b) {
    b.SetMinFileSize(std::numeric_limits<int64_t>::max());
}

// Makes B a kW x kH image of Format kept in memory and fills it row by row through
// Fill(row, y, rng), rng seeded with Seed and carried from row to row.
template <class TFill> void MakeSourceImage(TRSBitmap& B, TRSPixelFormat Format, uint32_t Seed, TFill Fill) {
    KeepInMemory(B);
    B.Allocate(kW, kH, Format);
    std::mt19937 rng(Seed);
    for (int32_t y = 0; y < kH; ++y)
        Fill(B.GetScanLine(y), y, rng);
}

// The rs24RGB source: smooth gradients with a little noise.
inline TRSBitmap& Source() {
    static TRSBitmap s;
    if (s.IsEmpty())
        MakeSourceImage(s, TRSPixelFormat::rs24RGB, 7, [](void* Row, int32_t y, std::mt19937& rng) {
            auto* row = static_cast<uint8_t*>(Row);
            for (int32_t x = 0; x < kW; ++x) {
                row[3 * x] = static_cast<uint8_t>(x * 255 / kW + (rng() & 7));
                row[3 * x + 1] = static_cast<uint8_t>(y * 255 / kH + (rng() & 7));
                row[3 * x + 2] = static_cast<uint8_t>((x + y) * 255 / (kW + kH) + (rng() & 7));
            }
        });
    return s;
}

// The rs24RGB source as R, G, B rows without padding (the sample order of the other
// libraries), made once.
inline const std::vector<uint8_t>& SourceRGB() {
    static const std::vector<uint8_t> rgb = [] {
        std::vector<uint8_t> v(size_t{kW} * kH * 3);
        for (int32_t y = 0; y < kH; ++y) {
            const auto* row = static_cast<const uint8_t*>(Source().GetScanLine(y));
            uint8_t* o = v.data() + size_t{kW} * 3 * static_cast<size_t>(y);
            for (int32_t x = 0; x < kW; ++x) {
                o[3 * x] = row[3 * x + 2];
                o[3 * x + 1] = row[3 * x + 1];
                o[3 * x + 2] = row[3 * x];
            }
        }
        return v;
    }();
    return rgb;
}

#ifdef RS_BENCH_HAVE_VIPS
// libvips writing the source (SourceRGB as a memory image; the operation cache off) into
// memory: Save(image, &buffer, &size) each iteration, on the row's thread count
// (vips_concurrency_set). The counters threads and bytes_out.
template <class TSave> void RunVipsSave(benchmark::State& state, TSave Save) {
    static VipsImage* image = [] {
        if (VIPS_INIT("rastrum_bench"))
            return static_cast<VipsImage*>(nullptr);
        vips_cache_set_max(0);
        const std::vector<uint8_t>& rgb = SourceRGB();
        return vips_image_new_from_memory(rgb.data(), rgb.size(), kW, kH, 3, VIPS_FORMAT_UCHAR);
    }();
    if (!image) {
        state.SkipWithError("libvips failed to start");
        return;
    }
    const int32_t threads = state.range(0) > 0 ? static_cast<int32_t>(state.range(0)) : GetCoreCount();
    vips_concurrency_set(threads);
    size_t size = 0;
    for (auto _ : state) {
        void* buf = nullptr;
        if (Save(image, &buf, &size) != 0) {
            state.SkipWithError("libvips failed to save");
            break;
        }
        g_free(buf);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kW * kH * 3);
    state.counters["threads"] = threads;
    state.counters["bytes_out"] = static_cast<double>(size);
}
#endif

// The codec units, started once for the whole program (the writers' conversions need them).
inline void StartCodecUnits() {
    static const bool started = [] {
        RegisterCodecsUnits();
        static TRSStaticUnitsScope scope;
        return true;
    }();
    (void)started;
}

// Bytes processed: the source's bytes once per iteration.
inline void SetSourceBytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * Source().ImageSize());
}

// The rs1g source of the same size: random bits.
inline TRSBitmap& BitsSource() {
    static TRSBitmap s;
    if (s.IsEmpty())
        MakeSourceImage(s, TRSPixelFormat::rs1g, 3, [](void* Row, int32_t, std::mt19937& rng) {
            auto* row = static_cast<uint8_t*>(Row);
            for (int32_t i = 0; i < (kW + 7) / 8; ++i)
                row[i] = static_cast<uint8_t>(rng());
        });
    return s;
}

// Threads 0 means all cores.
inline int32_t Threads(int64_t Arg) {
    return Arg > 0 ? static_cast<int32_t>(Arg) : GetCoreCount();
}

// Band threads of the processing routines for one benchmark.
class TThreadLimit {
  public:
    explicit TThreadLimit(int32_t N) : fOld(GetGlobalSettings()->ImageProcMaxThreads()) {
        GetGlobalSettings()->SetImageProcMaxThreads(N);
    }
    ~TThreadLimit() { GetGlobalSettings()->SetImageProcMaxThreads(fOld); }
    TThreadLimit(const TThreadLimit&) = delete;
    TThreadLimit& operator=(const TThreadLimit&) = delete;

  private:
    int32_t fOld;
};

// A private folder (in /dev/shm when there is one, so the tools' reads and writes stay in
// memory) with the source as PPM and, once asked, the 1-bit source as PBM; removed at exit.
class TFiles {
  public:
    TFiles() {
        if (!Ok())
            return;
        std::ofstream f(Ppm(), std::ios::binary);
        f << "P6\n" << kW << " " << kH << "\n255\n";
        std::vector<char> rgb(static_cast<size_t>(kW) * 3);
        for (int32_t y = 0; y < kH; ++y) {
            const auto* row = static_cast<const uint8_t*>(Source().GetScanLine(y));
            for (int32_t x = 0; x < kW; ++x) {
                rgb[3 * x] = static_cast<char>(row[3 * x + 2]);
                rgb[3 * x + 1] = static_cast<char>(row[3 * x + 1]);
                rgb[3 * x + 2] = static_cast<char>(row[3 * x]);
            }
            f.write(rgb.data(), static_cast<std::streamsize>(rgb.size()));
        }
    }
    bool Ok() const { return !fDir.Path().empty(); }
    std::string Ppm() const { return fDir.File("src.ppm"); }
    std::string Path(const std::string& Name) const { return fDir.File(Name); }
    // The 1-bit source as a binary PBM (written on first call); empty when it failed.
    std::string Pbm();

  private:
    TBenchFolder fDir{TBenchFolder::MemoryBase(), "rs_bench"};
    int fPbmReady = -1;
};

inline TFiles& Files() {
    static TFiles f;
    return f;
}

inline std::string TFiles::Pbm() {
    if (fPbmReady < 0) {
        fPbmReady = 0;
        if (Ok()) {
            TRSBitmap& b = BitsSource();
            std::ofstream f(Path("src.pbm"), std::ios::binary);
            f << "P4\n" << kW << " " << kH << "\n";
            for (int32_t y = 0; y < kH; ++y)
                f.write(static_cast<const char*>(b.GetScanLine(y)), (kW + 7) / 8);
            fPbmReady = f.good() ? 1 : 0;
        }
    }
    return fPbmReady > 0 ? Path("src.pbm") : std::string();
}

// ---------------------------------------------------------------------------
// Pillow in the same process

// Pillow doing Op (pillow_time.py's operation and its arguments) on Input, a file of the
// folder: the script reports the median of its calls (the load not counted), which is the
// iteration's time, and their median processor time (the counter cpu_ms, for comparing
// with our rows' CPU column on a busy machine). Pillow works on one thread. Returns the last
// median in milliseconds (0 when the script did not run).
inline double RunPillow(benchmark::State& state, const std::string& Input,
                        const std::vector<std::string>& Op) {
    const std::string py = test::FindPython("PIL.Image");
    const std::string script = (std::filesystem::path(__FILE__).parent_path() / "pillow_time.py").string();
    if (py.empty() || Input.empty()) {
        state.SkipWithError("python3 with Pillow not found, or no input file");
        return 0;
    }
    std::vector<std::string> args{py, script, Input, "5"};
    double cpu = 0, ms = 0;
    args.insert(args.end(), Op.begin(), Op.end());
    for (auto _ : state) {
        std::string out;
        if (test::RunToolCapture(args, out) != 0 || out.empty()) {
            state.SkipWithError("Pillow script failed");
            break;
        }
        char* end = nullptr;
        ms = std::strtod(out.c_str(), &end);
        state.SetIterationTime(ms / 1000.0);
        cpu = std::strtod(end, nullptr);
    }
    state.counters["threads"] = 1;
    state.counters["cpu_ms"] = cpu;
    return ms;
}

// ---------------------------------------------------------------------------
// Whole processes

enum class TPeer : uint8_t { Rastrum, Vips, Magick, Netpbm };

inline const char* PeerName(TPeer P) {
    switch (P) {
    case TPeer::Rastrum:
        return "rastrum";
    case TPeer::Vips:
        return "vips";
    case TPeer::Magick:
        return "magick";
    case TPeer::Netpbm:
        return "netpbm";
    }
    return "?";
}

// rastrum_peerbench of the same build (next to this program), or empty.
inline std::string PeerbenchProgram() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return std::string();
    const std::filesystem::path p = self.parent_path() / "rastrum_peerbench";
    return ::access(p.c_str(), X_OK) == 0 ? p.string() : std::string();
}

// ghostscript's JPEG page program (viewjpeg.ps in the installed version's library folder), or
// empty.
inline std::string GhostscriptViewJpeg() {
    std::error_code ec;
    for (const auto& dir : std::filesystem::directory_iterator("/usr/share/ghostscript", ec))
        if (std::filesystem::exists(dir.path() / "lib" / "viewjpeg.ps"))
            return (dir.path() / "lib" / "viewjpeg.ps").string();
    return std::string();
}

// ImageMagick: RS_BENCH_MAGICK, else magick, else convert.
inline std::string MagickProgram() {
    if (const char* e = std::getenv("RS_BENCH_MAGICK"); e != nullptr && *e != 0)
        return test::FindTool(e);
    const std::string magick = test::FindTool("magick");
    return magick.empty() ? test::FindTool("convert") : magick;
}

// One operation as each program does it. A program whose part is empty gets no row.
struct TProcessOp {
    std::string Name;                // the row's operation
    std::string Ours;                // rastrum_peerbench's operation
    bool Bits = false;               // input src.pbm (else src.ppm)
    std::string Ext = "ppm";         // of the output file
    std::vector<std::string> Vips;   // vips' operation, then its arguments after OUTPUT
    std::vector<std::string> Magick; // ImageMagick's options between input and output
    std::vector<std::string> Netpbm; // a netpbm program and its options (input last, output on stdout)

    TProcessOp(std::string RowName, std::string OurOp) : Name(std::move(RowName)), Ours(std::move(OurOp)) {}
    TProcessOp& Output(std::string Extension) {
        Ext = std::move(Extension);
        return *this;
    }
    TProcessOp& FromBits() {
        Bits = true;
        Ext = "pbm";
        return *this;
    }
    TProcessOp& WithVips(std::vector<std::string> Args) {
        Vips = std::move(Args);
        return *this;
    }
    TProcessOp& WithMagick(std::vector<std::string> Args) {
        Magick = std::move(Args);
        return *this;
    }
    TProcessOp& WithNetpbm(std::vector<std::string> Args) {
        Netpbm = std::move(Args);
        return *this;
    }
};

inline bool HasPart(const TProcessOp& Op, TPeer P) {
    switch (P) {
    case TPeer::Rastrum:
        return !Op.Ours.empty();
    case TPeer::Vips:
        return !Op.Vips.empty();
    case TPeer::Magick:
        return !Op.Magick.empty();
    case TPeer::Netpbm:
        return !Op.Netpbm.empty();
    }
    return false;
}

// Each iteration runs the program of P on Op from start to exit; its time is the
// iteration's. Thread counts: ours --threads, vips VIPS_CONCURRENCY, ImageMagick
// MAGICK_THREAD_LIMIT; netpbm has one thread.
inline void RunProcess(benchmark::State& state, const TProcessOp& Op, TPeer P) {
    const int32_t threads = P == TPeer::Netpbm ? 1 : Threads(state.range(0));
    const std::string input = Op.Bits ? Files().Pbm() : (Files().Ok() ? Files().Ppm() : std::string());
    const std::string output = Files().Path("out_" + std::string(PeerName(P)) + "." + Op.Ext);
    std::string program;
    std::vector<std::string> args;
    std::string toStdout = "/dev/null";
    switch (P) {
    case TPeer::Rastrum:
        program = PeerbenchProgram();
        args = {program, "--threads", std::to_string(threads), Op.Ours, input, output};
        break;
    case TPeer::Vips:
        program = test::FindTool("vips");
        args = {program, Op.Vips[0], input, output};
        args.insert(args.end(), Op.Vips.begin() + 1, Op.Vips.end());
        break;
    case TPeer::Magick:
        program = MagickProgram();
        args = {program, input};
        args.insert(args.end(), Op.Magick.begin(), Op.Magick.end());
        args.push_back(output);
        break;
    case TPeer::Netpbm:
        program = test::FindTool(Op.Netpbm[0]);
        args = Op.Netpbm;
        args[0] = program;
        args.push_back(input);
        toStdout = output;
        break;
    }
    if (program.empty() || input.empty()) {
        state.SkipWithError((std::string(PeerName(P)) + " not found, or no input file").c_str());
        return;
    }
    const std::string n = std::to_string(threads);
    test::ScopedEnv vips("VIPS_CONCURRENCY", n.c_str());
    test::ScopedEnv magick("MAGICK_THREAD_LIMIT", n.c_str());
    const std::string log = Files().Path("process.log");
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (const int status = test::RunTool(args, toStdout, log); status != 0) {
            // rastrum_peerbench answers 3 for what the library cannot do yet.
            state.SkipWithError((std::string(PeerName(P)) +
                                 (P == TPeer::Rastrum && status == 3 ? ": not built yet" : " failed"))
                                    .c_str());
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    state.counters["threads"] = threads;
}

// Registers Process/<op>/<program> rows for every program with a part in an operation,
// threads 1 and every core (netpbm 1 only). Returns a value for a static to hold.
inline int RegisterProcessRows(const std::vector<TProcessOp>& Ops) {
    for (const TProcessOp& op : Ops)
        for (const TPeer p : {TPeer::Rastrum, TPeer::Vips, TPeer::Magick, TPeer::Netpbm}) {
            if (!HasPart(op, p))
                continue;
            const std::string name = "Process/" + op.Name + "/" + PeerName(p);
            auto* b = benchmark::RegisterBenchmark(name.c_str(),
                                                   [op, p](benchmark::State& s) { RunProcess(s, op, p); });
            b->ArgName("threads")->Arg(1);
            if (p != TPeer::Netpbm)
                b->Arg(0);
            b->Unit(benchmark::kMillisecond)->UseManualTime();
        }
    return 0;
}

// ---------------------------------------------------------------------------
// Resampling the source

struct TResampleOp {
    const char* Name;
    int32_t W2, H2;
};
// 2000 / 6000 exactly; 4000 / 3 rounds to 1333.
inline constexpr TResampleOp kResampleOps[] = {{"down3", 2000, 1333}, {"up2", 12000, 8000}};

// Each iteration allocates an rs24RGB destination of Op's size kept in memory and runs
// Resample(source, destination) with Threads band threads (the allocation timed too, as
// Pillow's is).
template <class TResample>
void RunResample(benchmark::State& state, const TResampleOp& Op, int32_t Threads, TResample Resample) {
    TThreadLimit limit(Threads);
    TRSBitmap& src = Source();
    for (auto _ : state) {
        TRSBitmap dst;
        KeepInMemory(dst);
        dst.Allocate(Op.W2, Op.H2, TRSPixelFormat::rs24RGB);
        Resample(src, dst);
        benchmark::DoNotOptimize(dst.GetScanLine(0));
    }
    SetSourceBytes(state);
    state.counters["threads"] = Threads;
}

// Pillow resizing the source to Op's size with Filter (a PIL.Image filter name).
inline void RunPillowResize(benchmark::State& state, const TResampleOp& Op, const char* Filter) {
    RunPillow(state, Files().Ok() ? Files().Ppm() : std::string(),
              {"resize", std::to_string(Op.W2), std::to_string(Op.H2), Filter});
    state.SetLabel(Op.Name);
    SetSourceBytes(state);
}

// Registers "BM_Pillow/<Label>": Pillow resizing the source to each of kResampleOps with
// Filter, once per op, in milliseconds. Returns 0 (for a namespace-scope constant).
inline int RegisterPillowResize(const std::string& Label, const char* Filter) {
    benchmark::RegisterBenchmark(
        ("BM_Pillow/" + Label).c_str(),
        [Filter](benchmark::State& state) { RunPillowResize(state, kResampleOps[state.range(0)], Filter); })
        ->ArgName("op")
        ->Arg(0)
        ->Arg(1)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);
    return 0;
}

// ---------------------------------------------------------------------------
// Drawing

// Each iteration draws an ellipse, a rectangle and a line (navy pen, yellow brush) on
// Canvas at a place that walks over SpanX x SpanY; three items per iteration.
template <class TCanvasLike>
void DrawShapes(benchmark::State& state, TCanvasLike& Canvas, int SpanX, int SpanY) {
    Canvas.Pen().SetColor(clNavy);
    Canvas.Brush().SetColor(clYellow);
    int i = 0;
    for (auto _ : state) {
        const int x = (i * 37) % SpanX, y = (i * 53) % SpanY;
        Canvas.Ellipse(x, y, x + 100, y + 90);
        Canvas.Rectangle(x + 10, y + 10, x + 60, y + 40);
        Canvas.MoveTo(x, y);
        Canvas.LineTo(x + 120, y + 100);
        ++i;
    }
    state.SetItemsProcessed(state.iterations() * 3);
}

} // namespace rs::bench
