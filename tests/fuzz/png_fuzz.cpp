// libFuzzer target for the PNG reader: arbitrary bytes are read from a memory stream, with
// and without the native layouts, and from a stream that cannot seek or tell its size (as a
// pipe); the two must agree. What reads successfully is written again in the layout it was
// read in and must read back to the same pixels.
//
// Build and run (from the repository root), with the libFuzzer build of tests/fuzz:
//   cmake -S . -B build/fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
//     -DRS_FUZZ=ON -DRS_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
//   cmake --build build/fuzz --target png_fuzz
//   build/fuzz/tests/fuzz/png_fuzz -max_total_time=600 -rss_limit_mb=2048 tests/fuzz/corpus/png
#include <cstddef>
#include <cstdint>

#include "codec_fuzz_util.h"
#include "rsimagecheck.h"
#include "rspng.h"
#include "rsxbitmaps_convert.h"

using namespace rs;
using namespace rs::fuzz;
using enum rs::TRSPixelFormat;

namespace {

// The alpha channel as a mask, or nullptr.
std::unique_ptr<TRSMask> AlphaOf(TRSBitmap& B) {
    if (!B.HasAlphaChannel())
        return nullptr;
    auto m = std::make_unique<TRSMask>();
    B.AlphaChannel()->CopyToTRSMask(m.get());
    m->SetFull(false);
    return m;
}

} // namespace

// The writer converts copies of some pixel formats.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    InstallPixelFormatConversion();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    for (const bool native : {false, true}) {
        TRSBitmap b;
        TIOParams p;
        const auto read = [](TStream& S, TRSBitmap& B, TIOParams& P, TProgressRec& R) {
            ReadPNGStream(S, B, P, R, false);
        };
        if (!ReadFromMemoryAndPipe(Data, Size, native, read, b, p))
            continue;

        // Written in the layout it was read in, with its transparency, and read back.
        std::unique_ptr<TRSMask> mask = AlphaOf(b);
        const TRSPixelFormat pf = b.PixelFormat();
        TIOParams wp;
        wp.SetBitsPerSample(pf == rs1g ? 1 : pf == rs16g || pf == rs48RGB ? 16 : 8);
        wp.SetSamplesPerPixel(pf == rs24RGB || pf == rs48RGB ? 3 : 1);
        TMemoryStream out;
        FuzzProgress wr;
        WritePNGStream(out, b, wp, wr.Rec, mask.get());
        if (wr.Aborting)
            Fail();
        out.SetPosition(0);
        TRSBitmap back;
        TIOParams bp;
        bp.SetNativePixelFormat(true);
        FuzzProgress br;
        ReadPNGStream(out, back, bp, br.Rec, false);
        if (br.Aborting || back.Width() != b.Width() || back.Height() != b.Height())
            Fail();
        // Without transparency every layout comes back exactly. With it, colour images come
        // back with the same alpha; the others change layout (grey and palette images get a
        // palette with a transparent entry 0, 16-bit colour with alpha reads as 8-bit).
        if (!mask) {
            if (!SameRows(b, back))
                Fail();
        } else if (pf == rs24RGB) {
            std::unique_ptr<TRSMask> backMask = AlphaOf(back);
            if (!backMask || Pixels(b, mask.get()) != Pixels(back, backMask.get()))
                Fail();
        }
    }
    return 0;
}
