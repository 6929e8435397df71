// libFuzzer target for the wireless-bitmap reader: arbitrary bytes are read from a memory
// stream and from a stream that cannot seek or tell its size; the two must agree. What
// reads successfully is written again: the same header and rows must come back.
//
// Build and run as pnm_fuzz.cpp says, with the target wbmp_fuzz and tests/fuzz/corpus/wbmp.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "codec_fuzz_util.h"
#include "rsimagecheck.h"
#include "rswbmp.h"

using namespace rs;
using namespace rs::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    TMemoryStream s;
    FillStream(s, Data, Size);
    TRSBitmap b;
    TIOParams p;
    FuzzProgress pr;
    ReadWBMPStream(s, b, p, pr.Rec, false);

    TRSBitmap piped;
    FuzzProgress ppr;
    PipeStream pipe(Data, Size, 5);
    ReadWBMPStream(pipe, piped, p, ppr.Rec, false);
    if (ppr.Aborting != pr.Aborting || !SameRows(b, piped))
        Fail();
    if (pr.Aborting || b.IsEmpty())
        return 0;
    if (b.PixelFormat() != TRSPixelFormat::rs1g)
        Fail();

    TMemoryStream out;
    FuzzProgress wr;
    WriteWBMPStream(out, b, wr.Rec);
    out.SetPosition(0);
    TRSBitmap back;
    FuzzProgress br;
    ReadWBMPStream(out, back, p, br.Rec, false);
    if (wr.Aborting || br.Aborting)
        Fail();
    // A picture over 255 pixels comes back at the writer's limit (the longer side 255, the
    // other in proportion, at least 1) as its top-left part; a smaller one whole.
    int32_t w = b.Width(), h = b.Height();
    if (w > 255 || h > 255) {
        if (w >= h) {
            h = std::max<int32_t>(1, static_cast<int32_t>(int64_t{h} * 255 / w));
            w = 255;
        } else {
            w = std::max<int32_t>(1, static_cast<int32_t>(int64_t{w} * 255 / h));
            h = 255;
        }
    }
    if (back.Width() != w || back.Height() != h || back.PixelFormat() != TRSPixelFormat::rs1g)
        Fail();
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if (!(back.GetPixels(x, y) == b.GetPixels(x, y)))
                Fail();
    return 0;
}
