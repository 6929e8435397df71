// libFuzzer target for the TGA reader: arbitrary bytes are read as a TGA image (with and
// without alpha, and for the parameters only). An image that reads without the abort flag
// is written again (24 bits, or 32 with its alpha; a bilevel one as 8-bit grey) and must read
// back the same.
//
// Build and run: see tests/fuzz/CMakeLists.txt (target tga_fuzz, seeds in corpus/tga).
#include <cstddef>
#include <cstdint>
#include <memory>

#include "codec_fuzz_util.h"
#include "rstga.h"

using namespace rs;
using namespace rs::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TMemoryStream s;
    s.WriteBuffer(data, static_cast<int64_t>(size));

    for (const bool paramsOnly : {true, false}) {
        s.SetPosition(0);
        TRSBitmap bitmap;
        TIOParams params;
        FuzzProgress prog;
        std::unique_ptr<TRSMask> mask;
        ReadTGAStream(s, bitmap, params, prog.Rec, paramsOnly, mask, size % 2 == 1);
        if (paramsOnly || prog.Aborting || bitmap.IsEmpty())
            continue;
        if (mask && (mask->Width() != bitmap.Width() || mask->Height() != bitmap.Height()))
            Fail();
        TIOParams out;
        const bool mono = bitmap.PixelFormat() == TRSPixelFormat::rs1g;
        out.SetBitsPerSample(mono ? 1 : 8);
        out.SetSamplesPerPixel(mono ? 1 : 3);
        out.SetTGA_Compressed(size % 3 == 0);
        TMemoryStream w;
        FuzzProgress wProg;
        WriteTGAStream(w, bitmap, out, wProg.Rec, mono ? nullptr : mask.get());
        if (wProg.Aborting)
            Fail();
        w.SetPosition(0);
        TRSBitmap back;
        TIOParams backParams;
        std::unique_ptr<TRSMask> backMask;
        ReadTGAStream(w, back, backParams, wProg.Rec, false, backMask, false);
        if (wProg.Aborting)
            Fail();
        // A bilevel image goes out as 8-bit grey (the format has no 1-bit pixels) and comes
        // back as colour: the same colours, not the same bytes.
        if (mono ? !SameColours(back, bitmap) : Pixels(back, backMask.get()) != Pixels(bitmap, mask.get()))
            Fail();
    }
    return 0;
}
