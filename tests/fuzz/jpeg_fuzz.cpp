// libFuzzer target for the JPEG reader: arbitrary bytes are read from a memory stream in
// full size and scaled, with and without the native pixel formats, as a preview, and
// through the stand-alone ICC profile scan, and by the 12-bit reader. What reads successfully is written
// again and must read back at the same size.
//
// Build and run (from the repository root), with the libFuzzer build of tests/fuzz:
//   cmake -S . -B build/fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
//     -DRS_FUZZ=ON -DRS_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
//   cmake --build build/fuzz --target jpeg_fuzz
//   build/fuzz/tests/fuzz/jpeg_fuzz -max_total_time=600 -rss_limit_mb=2048 tests/fuzz/corpus/jpeg
#include <cstddef>
#include <cstdint>

#include "codec_fuzz_util.h"
#include "rsimagecheck.h"
#include "rsioparams.h"
#include "rsjpeg.h"

using namespace rs;
using namespace rs::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    {
        TMemoryStream s;
        FillStream(s, Data, Size);
        TIOParams p;
        ReadJPEGICCProfile(s, p);
        if (s.Position() != 0)
            Fail();
    }
    for (const bool native : {false, true}) {
        TMemoryStream s;
        FillStream(s, Data, Size);
        TRSBitmap b;
        TIOParams p;
        FuzzProgress pr;
        const int32_t rows = ReadJPEG12Stream(s, b, p, pr.Rec, native);
        if (rows < 0 || rows > b.Height() || (rows > 0 && pr.Aborting))
            Fail();
    }
    struct Pass {
        bool Native;
        TIOJPEGScale Scale;
        bool Preview;
    };
    for (const Pass& pass :
         {Pass{false, TIOJPEGScale::ioJPEG_FULLSIZE, false}, Pass{true, TIOJPEGScale::ioJPEG_FULLSIZE, false},
          Pass{false, TIOJPEGScale::ioJPEG_QUARTER, false},
          Pass{true, TIOJPEGScale::ioJPEG_FULLSIZE, true}}) {
        TMemoryStream s;
        FillStream(s, Data, Size);
        TRSBitmap b;
        TIOParams p;
        p.SetJPEG_Scale(pass.Scale);
        p.SetJPEG_EnableAdjustOrientation(true);
        FuzzProgress pr;
        const int32_t rows = ReadJPEGStream(s, nullptr, b, p, pr.Rec, pass.Preview, false, true, false, true,
                                            true, -1, pass.Native);
        if (rows < 0 || rows > b.Height())
            Fail();
        if (pass.Preview || pr.Aborting || b.IsEmpty())
            continue;
        // Written with its markers and read back at the same size.
        TMemoryStream out;
        FuzzProgress wr;
        try {
            WriteJPEGStream(out, b, p, wr.Rec);
        } catch (const std::exception&) {
            continue; // a marker list the library refuses to write (too long a segment)
        }
        if (wr.Aborting)
            Fail();
        out.SetPosition(0);
        TRSBitmap back;
        TIOParams bp;
        FuzzProgress br;
        ReadJPEGStream(out, nullptr, back, bp, br.Rec, false, false, false, false, true, false, -1,
                       pass.Native);
        if (br.Aborting || back.Width() != b.Width() || back.Height() != b.Height())
            Fail();
    }
    return 0;
}
