// libFuzzer target for the wireless-bitmap reader: arbitrary bytes are read from a memory
// stream and from a stream that cannot seek or tell its size; the two must agree. What
// reads successfully is written again: the same header and rows must come back.
//
// Build and run as pnm_fuzz.cpp says, with the target wbmp_fuzz and tests/fuzz/corpus/wbmp.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "classes.h"
#include "rsimagecheck.h"
#include "rsioparams.h"
#include "rswbmp.h"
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
        const int64_t n = std::min<int64_t>({Count, static_cast<int64_t>(fSize - fPos), 5});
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

bool SameRows(TRSBitmap& A, TRSBitmap& B) {
    if (A.Width() != B.Width() || A.Height() != B.Height() || A.PixelFormat() != B.PixelFormat())
        return false;
    const size_t used = (static_cast<size_t>(A.Width()) + 7) / 8;
    for (int32_t y = 0; y < A.Height(); ++y)
        if (std::memcmp(A.GetScanLine(y), B.GetScanLine(y), used) != 0)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    SetImagePixelBudget(int64_t{1} << 18);
    TMemoryStream s;
    if (Size > 0)
        s.WriteBuffer(Data, static_cast<int64_t>(Size));
    s.SetPosition(0);
    TRSBitmap b;
    TIOParams p;
    bool aborting = false;
    TProgressRec pr;
    pr.Aborting = &aborting;
    ReadWBMPStream(s, b, p, pr, false);

    TRSBitmap piped;
    bool pipeAborting = false;
    TProgressRec ppr;
    ppr.Aborting = &pipeAborting;
    PipeStream pipe(Data, Size);
    ReadWBMPStream(pipe, piped, p, ppr, false);
    if (pipeAborting != aborting || !SameRows(b, piped))
        Fail();
    if (aborting || b.IsEmpty())
        return 0;
    if (b.PixelFormat() != TRSPixelFormat::rs1g)
        Fail();

    TMemoryStream out;
    bool writeFailed = false;
    TProgressRec wr;
    wr.Aborting = &writeFailed;
    WriteWBMPStream(out, b, wr);
    out.SetPosition(0);
    TRSBitmap back;
    bool backAborting = false;
    TProgressRec br;
    br.Aborting = &backAborting;
    ReadWBMPStream(out, back, p, br, false);
    if (writeFailed || backAborting || !SameRows(b, back))
        Fail();
    return 0;
}
