// libFuzzer target for the TIFF reader: arbitrary bytes are read as a TIFF stream, page 0
// and page 1, in preview, with the file's own pixel format, with one and with several
// decoding threads, and its pages as a conversion back to TIFF reads them. An image that reads
// has a sane size; one and several threads give the same pixels.
//
// Build and run (from the repository root):
//   cmake -S . -B build/fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
//     -DRS_FUZZ=ON -DRS_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
//   cmake --build build/fuzz --target tiff_fuzz
//   build/fuzz/tests/fuzz/tiff_fuzz -max_total_time=600 -rss_limit_mb=2048 tests/fuzz/corpus/tiff
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "classes.h"
#include "codec_fuzz_util.h"
#include "frames_fuzz_util.h"
#include "rscodecs_register.h"
#include "rsimagecheck.h"
#include "rsioparams.h"
#include "rsmask.h"
#include "rssettings.h"
#include "rsstartup.h"
#include "rstiff.h"
#include "rsxbitmaps.h"

using namespace rs;
using namespace rs::fuzz;

namespace {

struct Read {
    bool ok = false;
    int32_t pages = 0;
    TRSBitmap bitmap;
    std::unique_ptr<TRSMask> mask;
};

void ReadInto(const uint8_t* Data, size_t Size, Read& R, int32_t Page, bool Preview, bool Native) {
    TMemoryStream s;
    FillStream(s, Data, Size);
    TIOParams p;
    p.SetNativePixelFormat(Native);
    p.SetTIFF_ImageIndex(Page);
    bool aborting = false;
    TProgressRec prog;
    prog.Aborting = &aborting;
    ReadTIFFStream(s, R.bitmap, R.pages, p, prog, Preview, R.mask, true, false, false, false, nullptr);
    R.ok = !aborting;
}

// Reads on Threads processing threads (the settings' count, whatever the size and cores).
void SetThreads(int32_t Threads) {
    TRSRastrumGlobalSettings* s = GetGlobalSettings();
    s->SetImageProcMaxThreads(Threads);
    s->SetImageProcThreadsMinSize(1);
    s->SetDefaultCoresCount(std::max(Threads, 4));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    // The real default limits: what a header may ask for is bounded by the data the input
    // holds, not by a lowered budget.
    {
        Read pre;
        ReadInto(Data, Size, pre, 0, true, false);
        if (!pre.bitmap.IsEmpty())
            Fail(); // a preview never touches the bitmap
    }
    SetThreads(1);
    Read one;
    ReadInto(Data, Size, one, 0, false, false);
    if (one.ok && (one.bitmap.Width() <= 0 || one.bitmap.Height() <= 0 ||
                   int64_t{one.bitmap.Width()} * one.bitmap.Height() > ImagePixelBudget()))
        Fail();
    SetThreads(4);
    Read many;
    ReadInto(Data, Size, many, 0, false, false);
    SetThreads(1);
    if (one.ok != many.ok || (one.ok && Pixels(one.bitmap) != Pixels(many.bitmap)))
        Fail();
    Read native, second;
    ReadInto(Data, Size, native, 0, false, true);
    ReadInto(Data, Size, second, 1, false, false);
    // The pages as a conversion back to TIFF reads them (the codecs registered once, for the
    // process): a page kept as its strips is one whose strips decoded whole.
    static const bool started = [] {
        RegisterCodecsUnits();
        static TRSStaticUnitsScope units;
        return true;
    }();
    (void)started;
    ReadFramesAsBytes(Data, Size, ft::TIFF, 3);
    return 0;
}
