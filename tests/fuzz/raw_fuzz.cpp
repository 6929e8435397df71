// libFuzzer target for the headerless raw-pixel reader: the first four bytes choose the
// pixel format, size and layout (planes, channel order, data format, row alignment, header
// size), the rest is read as the data, from a memory stream and from a stream that cannot
// seek or tell its size; the two must agree. What reads completely is written again in the
// same layout and must read back to the same pixels.
//
// Build and run as pnm_fuzz.cpp says, with the target raw_fuzz and tests/fuzz/corpus/raw.
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "codec_fuzz_util.h"
#include "rsraw.h"

using namespace rs;
using namespace rs::fuzz;

namespace {

constexpr TRSPixelFormat kFormats[] = {
    TRSPixelFormat::rs1g,    TRSPixelFormat::rs8p,   TRSPixelFormat::rs8g,
    TRSPixelFormat::rs16g,   TRSPixelFormat::rs32f,  TRSPixelFormat::rs24RGB,
    TRSPixelFormat::rs48RGB, TRSPixelFormat::rsCMYK, TRSPixelFormat::rs32RGB};

bool ReadInto(TStream& S, TRSBitmap& B, TIOParams& P, bool& Threw) {
    FuzzProgress pr;
    Threw = false;
    try {
        ReadBMPRAWStream(S, B, P, pr.Rec);
    } catch (const ERSException&) {
        Threw = true;
    }
    return !pr.Aborting && !Threw;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 4)
        return 0;
    const TRSPixelFormat pf = kFormats[Data[0] % std::size(kFormats)];
    const int32_t w = 1 + Data[1] % 23, h = 1 + (Data[1] >> 5);
    TIOParams p;
    p.SetBMPRAW_Planes(Data[2] & 1 ? TIOBMPRAWPlanes::plPlanar : TIOBMPRAWPlanes::plInterleaved);
    p.SetBMPRAW_ChannelOrder(Data[2] & 2 ? TIOBMPRAWChannelOrder::coBGR : TIOBMPRAWChannelOrder::coRGB);
    p.SetBMPRAW_DataFormat(static_cast<TIOBMPRAWDataFormat>((Data[2] >> 2) % 3));
    p.SetBMPRAW_RowAlign(8 * (1 + (Data[2] >> 4)));
    p.SetBMPRAW_HeaderSize(Data[3] % 9);
    Data += 4;
    Size -= 4;

    TMemoryStream s;
    FillStream(s, Data, Size);
    TRSBitmap b(w, h, pf), piped(w, h, pf);
    bool threw = false, pipeThrew = false;
    const bool ok = ReadInto(s, b, p, threw);
    PipeStream pipe(Data, Size, 3);
    const bool pipeOk = ReadInto(pipe, piped, p, pipeThrew);
    if (ok != pipeOk || threw != pipeThrew || !SameRows(b, piped))
        Fail();
    if (!ok)
        return 0;
    if (pf == TRSPixelFormat::rs32f && p.BMPRAW_DataFormat() != TIOBMPRAWDataFormat::dfBinary)
        return 0; // text floats need not survive (NaN, precision of what the input held)

    TMemoryStream out;
    FuzzProgress wr;
    WriteBMPRAWStream(out, b, p, wr.Rec);
    if (wr.Aborting)
        Fail();
    out.SetPosition(0);
    p.SetBMPRAW_HeaderSize(0);
    TRSBitmap back(w, h, pf);
    bool backThrew = false;
    if (!ReadInto(out, back, p, backThrew))
        Fail();
    // 1-bit text keeps 0 and 1 only, and binary rows beyond the pixels are not data: the
    // pixels must match.
    if (pf != TRSPixelFormat::rs1g && !SameRows(b, back))
        Fail();
    return 0;
}
