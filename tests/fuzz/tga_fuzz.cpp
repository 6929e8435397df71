// libFuzzer target for the TGA reader: arbitrary bytes are read as a TGA image (with and
// without alpha, and for the parameters only). An image that reads without the abort flag
// is written again (24 bits, or 32 with its alpha) and must read back the same.
//
// Build and run: see tests/fuzz/CMakeLists.txt (target tga_fuzz, seeds in corpus/tga).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "classes.h"
#include "rsioparams.h"
#include "rsmask.h"
#include "rstga.h"
#include "rsxbitmaps.h"

using namespace rs;

namespace {

[[noreturn]] void Fail() {
    std::abort();
}

std::vector<uint8_t> Pixels(TRSBitmap& B, TRSMask* Mask) {
    std::vector<uint8_t> v;
    for (int32_t y = 0; y < B.Height(); ++y) {
        const auto* row = static_cast<const uint8_t*>(B.GetScanLine(y));
        v.insert(v.end(), row, row + (static_cast<int64_t>(B.Width()) * B.BitCount() + 7) / 8);
        if (Mask) {
            const auto* a = static_cast<const uint8_t*>(Mask->GetScanLine(y));
            v.insert(v.end(), a, a + B.Width());
        }
    }
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TMemoryStream s;
    s.WriteBuffer(data, static_cast<int64_t>(size));

    for (const bool paramsOnly : {true, false}) {
        s.SetPosition(0);
        TRSBitmap bitmap;
        TIOParams params;
        bool aborted = false;
        TProgressRec prog;
        prog.Aborting = &aborted;
        std::unique_ptr<TRSMask> mask;
        ReadTGAStream(s, bitmap, params, prog, paramsOnly, mask, size % 2 == 1);
        if (paramsOnly || aborted || bitmap.IsEmpty())
            continue;
        if (mask && (mask->Width() != bitmap.Width() || mask->Height() != bitmap.Height()))
            Fail();
        TIOParams out;
        const bool mono = bitmap.PixelFormat() == TRSPixelFormat::rs1g;
        out.SetBitsPerSample(mono ? 1 : 8);
        out.SetSamplesPerPixel(mono ? 1 : 3);
        out.SetTGA_Compressed(size % 3 == 0);
        TMemoryStream w;
        bool wAborted = false;
        TProgressRec wProg;
        wProg.Aborting = &wAborted;
        WriteTGAStream(w, bitmap, out, wProg, mono ? nullptr : mask.get());
        if (wAborted)
            Fail();
        w.SetPosition(0);
        TRSBitmap back;
        TIOParams backParams;
        std::unique_ptr<TRSMask> backMask;
        ReadTGAStream(w, back, backParams, wProg, false, backMask, false);
        if (wAborted || Pixels(back, backMask.get()) != Pixels(bitmap, mono ? nullptr : mask.get()))
            Fail();
    }
    return 0;
}
