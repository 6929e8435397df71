// libFuzzer target for the portable-anymap reader: arbitrary bytes are read from a memory
// stream, with and without the native 16-bit formats, and from a stream that cannot seek
// or tell its size (as a pipe); the two must agree. What reads successfully is written
// again and must read back to the same pixels.
//
// Build and run (from the repository root), with the libFuzzer build of tests/fuzz:
//   cmake -S . -B build/fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
//     -DRS_FUZZ=ON -DRS_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
//   cmake --build build/fuzz --target pnm_fuzz
//   build/fuzz/tests/fuzz/pnm_fuzz -max_total_time=600 -rss_limit_mb=2048 tests/fuzz/corpus/pnm
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "codec_fuzz_util.h"
#include "rsimagecheck.h"
#include "rspnm.h"
#include "rssettings.h"

using namespace rs;
using namespace rs::fuzz;

namespace {

// Whether every pixel of the one-byte grey image G equals the grey colour pixel of C.
bool GreyRowsMatchColour(TRSBitmap& G, TRSBitmap& C) {
    for (int32_t y = 0; y < G.Height(); ++y) {
        const auto* g = static_cast<const uint8_t*>(G.GetScanLine(y));
        const auto* c = static_cast<const uint8_t*>(C.GetScanLine(y));
        for (int32_t x = 0; x < G.Width(); ++x)
            for (int k = 0; k < 3; ++k)
                if (c[3 * x + k] != g[x])
                    return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    for (const bool native : {false, true}) {
        TRSBitmap b;
        TIOParams p;
        const auto read = [](TStream& S, TRSBitmap& B, TIOParams& P, TProgressRec& R) {
            ReadPXMStream(S, B, P, R, false);
        };
        const bool readOk = ReadFromMemoryAndPipe(Data, Size, native, read, b, p);
        // From a file descriptor and from memory the binary rows are read where they lie, in
        // bands on the processing threads (from the first pixel on here): the same image and
        // outcome as the serial read through a pipe.
        {
            TRSRastrumGlobalSettings* settings = GetGlobalSettings();
            const int64_t minSize = settings->ImageProcThreadsMinSize();
            settings->SetImageProcThreadsMinSize(1);
            const int fd = ::memfd_create("pnm_fuzz", MFD_CLOEXEC);
            if (fd < 0 || (Size > 0 && ::write(fd, Data, Size) != static_cast<ssize_t>(Size)) ||
                ::lseek(fd, 0, SEEK_SET) != 0)
                Fail();
            THandleStream file(fd, true);
            TMemoryStream memory;
            FillStream(memory, Data, Size);
            TRSBitmap fb, mb, pb;
            TIOParams fp, mp, pp;
            FuzzProgress fr, mr, pr;
            for (TIOParams* q : {&fp, &mp, &pp})
                q->SetNativePixelFormat(native);
            ReadPXMStream(file, fb, fp, fr.Rec, false);
            ReadPXMStream(memory, mb, mp, mr.Rec, false);
            PipeStream pipe(Data, Size, 7);
            ReadPXMStream(pipe, pb, pp, pr.Rec, false);
            settings->SetImageProcThreadsMinSize(minSize);
            if (fr.Aborting != pr.Aborting || mr.Aborting != pr.Aborting || !SameRows(fb, pb) ||
                !SameRows(mb, pb) || !SameRows(b, pb))
                Fail();
        }
        if (!readOk)
            continue;

        // Written in the layout it was read in (16-bit grey goes out as such), read back.
        TMemoryStream out;
        FuzzProgress wr;
        WritePXMStream(out, b, p, wr.Rec);
        if (wr.Aborting)
            Fail();
        out.SetPosition(0);
        TRSBitmap back;
        TIOParams bp;
        bp.SetNativePixelFormat(native);
        FuzzProgress br;
        ReadPXMStream(out, back, bp, br.Rec, false);
        if (br.Aborting || back.Width() != b.Width() || back.Height() != b.Height())
            Fail();
        // Bilevel, colour and 16-bit images come back exactly; grey 8-bit ones through the
        // grey conversion, which keeps a grey pixel. A plain graymap read as colour goes out
        // binary and, in the native layout, comes back one byte a pixel: compared in the
        // first read's layout (grey to colour is exact).
        if (native && back.PixelFormat() == TRSPixelFormat::rs8g &&
            b.PixelFormat() == TRSPixelFormat::rs24RGB) {
            if (!GreyRowsMatchColour(back, b))
                Fail();
            continue;
        }
        if (!SameRows(b, back))
            Fail();
    }
    return 0;
}
