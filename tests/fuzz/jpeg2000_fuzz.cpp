// libFuzzer target for the JPEG 2000 reader: arbitrary bytes are read as a JP2 file or code
// stream (for the parameters only, whole, and reduced), from memory and through a pipe. An
// image that reads is written again losslessly and must read back the same.
//
// Build and run: see tests/fuzz/CMakeLists.txt (target jpeg2000_fuzz, seeds in corpus/jpeg2000).
#include <cstddef>
#include <cstdint>

#include "codec_fuzz_util.h"
#include "rsjpeg2000.h"

using namespace rs;
using namespace rs::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        TMemoryStream s;
        FillStream(s, data, size);
        TRSBitmap b;
        TIOParams p;
        FuzzProgress pr;
        ReadJ2000Stream(s, b, p, true, pr.Rec);
        if (!b.IsEmpty())
            Fail(); // the parameters only never touch the bitmap
    }
    {
        // Reduced once: never larger than the full image.
        TMemoryStream s;
        FillStream(s, data, size);
        TRSBitmap b;
        TIOParams p;
        p.SetJ2000_Reduce(1);
        FuzzProgress pr;
        ReadJ2000Stream(s, b, p, false, pr.Rec);
        if (!pr.Aborting && !b.IsEmpty() && (b.Width() > p.OriginalWidth() || b.Width() < 1))
            Fail();
    }
    TRSBitmap bitmap;
    TIOParams params;
    const bool read = ReadFromMemoryAndPipe(
        data, size, size % 2 == 1,
        [](TStream& S, TRSBitmap& B, TIOParams& P, TProgressRec& Pr) { ReadJ2000Stream(S, B, P, false, Pr); },
        bitmap, params);
    if (!read || int64_t{bitmap.Width()} * bitmap.Height() > (int64_t{1} << 22))
        return 0;
    const TRSPixelFormat f = bitmap.PixelFormat();
    if (f != TRSPixelFormat::rs8g && f != TRSPixelFormat::rs16g && f != TRSPixelFormat::rs24RGB &&
        f != TRSPixelFormat::rs1g && f != TRSPixelFormat::rs48RGB)
        Fail();
    TIOParams out;
    out.SetJ2000_Rate(1.0);
    out.SetBitsPerSample(f == TRSPixelFormat::rs48RGB ? 16 : 8);
    if (bitmap.HasAlphaChannel())
        bitmap.RemoveAlphaChannel(false, 0);
    TMemoryStream w;
    FuzzProgress wp;
    WriteJ2000Stream(w, bitmap, out, static_cast<int32_t>(size % 2), wp.Rec);
    if (wp.Aborting)
        Fail();
    w.SetPosition(0);
    TRSBitmap back;
    TIOParams bp;
    bp.SetNativePixelFormat(true);
    ReadJ2000Stream(w, back, bp, false, wp.Rec);
    if (wp.Aborting || !SameRows(back, bitmap))
        Fail();
    return 0;
}
