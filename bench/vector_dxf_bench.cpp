// Importing a DXF drawing of 10,000 entities (lines, circles and arcs in thirds) written by
// ezdxf (R2000), fitted to a 1920 x 1080 image.
//
// Rows:
// - Import: the drawing read from memory into an empty store (parsing, fitting, the objects).
// The counter ezdxf_readfile_ms is ezdxf.readfile of the same file in the same run (the median
// of 3), the reader another program offers; 0 when python3 with ezdxf is missing (the row
// then runs on a drawing of our own writer). Read the medians of --benchmark_repetitions=5.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "bench_common.h"
#include "classes.h"
#include "rsvectdxf.h"
#include "rsvectobjects.h"
#include "temp_dir.h"
#include "tool_runner.h"

using namespace rs;

namespace rs::bench::vector_dxf_bench {

constexpr int32_t kEntities = 10000;

struct TDrawing {
    std::string Text;
    double EzdxfMs = 0;
};

// Our own writer, when ezdxf is not there: the same entities in the plain pair form.
std::string OwnDrawing() {
    std::ostringstream o;
    o << "0\nSECTION\n2\nHEADER\n9\n$EXTMIN\n10\n0\n20\n0\n9\n$EXTMAX\n10\n1000\n20\n1000\n0\nENDSEC\n";
    o << "0\nSECTION\n2\nENTITIES\n";
    for (int32_t i = 0; i < kEntities; ++i) {
        const int32_t x = (i * 37) % 1000, y = (i * 53) % 1000;
        if (i % 3 == 0)
            o << "0\nLINE\n8\n0\n10\n"
              << x << "\n20\n"
              << y << "\n11\n"
              << (x + 50) % 1000 << "\n21\n"
              << (y + 70) % 1000 << "\n";
        else if (i % 3 == 1)
            o << "0\nCIRCLE\n8\n0\n10\n" << x << ".5\n20\n" << y << ".25\n40\n" << 5 + i % 40 << "\n";
        else
            o << "0\nARC\n8\n0\n10\n"
              << x << "\n20\n"
              << y << "\n40\n"
              << 10 + i % 30 << "\n50\n"
              << i % 360 << "\n51\n"
              << (i * 7) % 360 << "\n";
    }
    o << "0\nENDSEC\n0\nEOF\n";
    return o.str();
}

const TDrawing& Drawing() {
    static const TDrawing D = [] {
        TDrawing d;
        test::TempDir Dir;
        const std::string File = Dir.File("bench.dxf"), Out = Dir.File("ms.txt");
        const char* script = R"(
import statistics, sys, time, ezdxf
n = int(sys.argv[2])
doc = ezdxf.new('R2000')
msp = doc.modelspace()
msp.dxf.extmin = (0, 0, 0)
msp.dxf.extmax = (1000, 1000, 0)
for i in range(n):
    x, y = (i * 37) % 1000, (i * 53) % 1000
    if i % 3 == 0:
        msp.add_line((x, y), ((x + 50) % 1000, (y + 70) % 1000))
    elif i % 3 == 1:
        msp.add_circle((x + 0.5, y + 0.25), 5 + i % 40)
    else:
        msp.add_arc((x, y), 10 + i % 30, i % 360, (i * 7) % 360)
doc.saveas(sys.argv[1])
times = []
for _ in range(3):
    t = time.perf_counter(); ezdxf.readfile(sys.argv[1]); times.append(time.perf_counter() - t)
print(statistics.median(times) * 1000)
)";
        bool Written = false;
        for (const char* Py : {"/usr/bin/python3", "python3"})
            if (!Written)
                Written = test::RunTool({Py, "-c", script, File, std::to_string(kEntities)}, Out,
                                        Dir.File("err.txt")) == 0;
        if (Written) {
            std::ifstream f(File, std::ios::binary);
            d.Text.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
            std::ifstream m(Out);
            m >> d.EzdxfMs;
        }
        if (d.Text.empty())
            d.Text = OwnDrawing();
        return d;
    }();
    return D;
}

void BM_ImportDXF(benchmark::State& State) {
    StartCodecUnits();
    const TDrawing& D = Drawing();
    int32_t Objects = 0;
    for (auto _ : State) {
        TRSVObjectStore S;
        TMemoryStream M;
        M.WriteBuffer(D.Text.data(), static_cast<int64_t>(D.Text.size()));
        M.SetPosition(0);
        if (!ImportDXFObjects(S, DXFPrototype(S.Template()), M, 1920, 1080))
            State.SkipWithError("the drawing does not import");
        Objects = S.ObjectsCount();
    }
    State.counters["objects"] = Objects;
    State.counters["ezdxf_readfile_ms"] = D.EzdxfMs;
    State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(D.Text.size()));
}
BENCHMARK(BM_ImportDXF)->Unit(benchmark::kMillisecond);

} // namespace rs::bench::vector_dxf_bench
