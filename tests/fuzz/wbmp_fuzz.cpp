// libFuzzer target for the wireless-bitmap reader: arbitrary bytes are read from a memory
// stream and from a stream that cannot seek or tell its size; the two must agree. What
// reads successfully is written again: the same header and rows must come back.
//
// Build and run as pnm_fuzz.cpp says, with the target wbmp_fuzz and tests/fuzz/corpus/wbmp.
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
    if (wr.Aborting || br.Aborting || !SameRows(b, back))
        Fail();
    return 0;
}
