// libFuzzer target for the TIFF page editors: the input is taken as a TIFF file; page 0
// and then pages 1 and 2 are deleted from copies of it, and a small page is inserted as page
// 1 of another copy.
//
// Checked (with the sanitizers): nothing raises, nothing reads outside the input, every
// directory chain ends; a deletion that reports kept pages leaves a file in which the reader
// counts no more pages than that.
//
// Build and run (from the repository root; each command on one line):
//   cmake -S . -B build/fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
//     -DRS_FUZZ=ON -DRS_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
//   cmake --build build/fuzz --target tiffedit_fuzz
//   build/fuzz/tests/fuzz/tiffedit_fuzz -max_total_time=600 tests/fuzz/corpus/tiffedit
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "classes.h"
#include "rsdefs.h"
#include "rsioparams.h"
#include "rstiff.h"
#include "rstiffwrite.h"
#include "rsxbitmaps.h"

using namespace rs;

namespace {

void Fill(TMemoryStream& M, const uint8_t* Data, size_t Size) {
    if (Size)
        M.WriteBuffer(Data, static_cast<int64_t>(Size));
    M.SetPosition(0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size > (1u << 20))
        return 0;
    for (const std::vector<int32_t>& drop : {std::vector<int32_t>{0}, std::vector<int32_t>{1, 2}}) {
        TMemoryStream m;
        Fill(m, Data, Size);
        const int32_t kept = DeleteTIFFPages(m, drop);
        if (kept > 0) {
            m.SetPosition(0);
            // The reader may count fewer (it also ends a chain at a directory it cannot
            // use), never more.
            if (GetTIFFImageCount(m) > kept)
                std::abort();
        }
    }
    TMemoryStream m;
    Fill(m, Data, Size);
    TRSBitmap b;
    if (!b.Allocate(3, 2, TRSPixelFormat::rs8g))
        return 0;
    TIOParams p;
    p.SetTIFF_ImageIndex(1);
    bool aborting = false;
    TProgressRec pr;
    pr.Aborting = &aborting;
    WriteTIFFStream(m, true, &b, pr, p);
    return 0;
}
