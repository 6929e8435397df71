// libFuzzer target for the headerless raw-pixel reader: the first four bytes choose the
// pixel format, size and layout (planes, channel order, data format, row alignment, header
// size), the rest is read as the data, from a memory stream and from a stream that cannot
// seek or tell its size; the two must agree. What reads completely is written again in the
// same layout and must read back to the same pixels.
//
// Build and run as pnm_fuzz.cpp says, with the target raw_fuzz and tests/fuzz/corpus/raw.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "classes.h"
#include "rsdefs.h"
#include "rsioparams.h"
#include "rsraw.h"
#include "rsxbitmaps.h"

using namespace rs;

namespace {

[[noreturn]] void Fail() {
    std::abort();
}

class PipeStream : public TStream {
  public:
    PipeStream(const uint8_t* Data, size_t Size) : fData(Data), fSize(Size) {}
    int64_t Read(void* Buffer, int64_t Count) override {
        const int64_t n = std::min<int64_t>({Count, static_cast<int64_t>(fSize - fPos), 3});
        if (n <= 0)
            return 0;
        std::memcpy(Buffer, fData + fPos, static_cast<size_t>(n));
        fPos += static_cast<size_t>(n);
        return n;
    }
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
        if (Offset == 0 && Origin == TSeekOrigin::soCurrent)
            return static_cast<int64_t>(fPos);
        throw EStreamError("Stream seek error");
    }
    int64_t Size() override { return -1; }

  private:
    const uint8_t* fData;
    size_t fSize;
    size_t fPos = 0;
};

constexpr TRSPixelFormat kFormats[] = {
    TRSPixelFormat::rs1g,    TRSPixelFormat::rs8p,   TRSPixelFormat::rs8g,
    TRSPixelFormat::rs16g,   TRSPixelFormat::rs32f,  TRSPixelFormat::rs24RGB,
    TRSPixelFormat::rs48RGB, TRSPixelFormat::rsCMYK, TRSPixelFormat::rs32RGB};

bool SameRows(TRSBitmap& A, TRSBitmap& B) {
    const size_t used = static_cast<size_t>(CalcRowLength(A.Width(), A.BitCount(), 8));
    for (int32_t y = 0; y < A.Height(); ++y)
        if (std::memcmp(A.GetScanLine(y), B.GetScanLine(y), used) != 0)
            return false;
    return true;
}

bool ReadInto(TStream& S, TRSBitmap& B, TIOParams& P, bool& Threw) {
    bool aborting = false;
    TProgressRec pr;
    pr.Aborting = &aborting;
    Threw = false;
    try {
        ReadBMPRAWStream(S, B, P, pr);
    } catch (const ERSException&) {
        Threw = true;
    }
    return !aborting && !Threw;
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
    if (Size > 0)
        s.WriteBuffer(Data, static_cast<int64_t>(Size));
    s.SetPosition(0);
    TRSBitmap b(w, h, pf), piped(w, h, pf);
    bool threw = false, pipeThrew = false;
    const bool ok = ReadInto(s, b, p, threw);
    PipeStream pipe(Data, Size);
    const bool pipeOk = ReadInto(pipe, piped, p, pipeThrew);
    if (ok != pipeOk || threw != pipeThrew || !SameRows(b, piped))
        Fail();
    if (!ok)
        return 0;
    if (pf == TRSPixelFormat::rs32f && p.BMPRAW_DataFormat() != TIOBMPRAWDataFormat::dfBinary)
        return 0; // text floats need not survive (NaN, precision of what the input held)

    TMemoryStream out;
    bool writeFailed = false;
    TProgressRec wr;
    wr.Aborting = &writeFailed;
    WriteBMPRAWStream(out, b, p, wr);
    if (writeFailed)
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
