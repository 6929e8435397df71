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
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "classes.h"
#include "rsimagecheck.h"
#include "rsioparams.h"
#include "rspnm.h"
#include "rsxbitmaps.h"

using namespace rs;

namespace {

[[noreturn]] void Fail() {
    std::abort();
}

// A stream that cannot tell its size or seek.
class PipeStream : public TStream {
  public:
    PipeStream(const uint8_t* Data, size_t Size) : fData(Data), fSize(Size) {}
    int64_t Read(void* Buffer, int64_t Count) override {
        const int64_t n = std::min<int64_t>({Count, static_cast<int64_t>(fSize - fPos), 7});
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
    const size_t used = static_cast<size_t>(CalcRowLength(A.Width(), A.BitCount(), 8));
    for (int32_t y = 0; y < A.Height(); ++y)
        if (std::memcmp(A.GetScanLine(y), B.GetScanLine(y), used) != 0)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    SetImagePixelBudget(int64_t{1} << 18);
    for (const bool native : {false, true}) {
        TMemoryStream s;
        if (Size > 0)
            s.WriteBuffer(Data, static_cast<int64_t>(Size));
        s.SetPosition(0);
        TRSBitmap b;
        TIOParams p;
        p.SetNativePixelFormat(native);
        bool aborting = false;
        TProgressRec pr;
        pr.Aborting = &aborting;
        ReadPXMStream(s, b, p, pr, false);
        if (s.Position() > static_cast<int64_t>(Size))
            Fail();

        TRSBitmap piped;
        TIOParams pp;
        pp.SetNativePixelFormat(native);
        bool pipeAborting = false;
        TProgressRec ppr;
        ppr.Aborting = &pipeAborting;
        PipeStream pipe(Data, Size);
        ReadPXMStream(pipe, piped, pp, ppr, false);
        if (pipeAborting != aborting || !SameRows(b, piped))
            Fail();
        if (aborting || b.IsEmpty())
            continue;

        // Written in the layout it was read in (16-bit grey goes out as such), read back.
        TMemoryStream out;
        bool writeFailed = false;
        TProgressRec wr;
        wr.Aborting = &writeFailed;
        WritePXMStream(out, b, p, wr);
        if (writeFailed)
            Fail();
        out.SetPosition(0);
        TRSBitmap back;
        TIOParams bp;
        bp.SetNativePixelFormat(native);
        bool backAborting = false;
        TProgressRec br;
        br.Aborting = &backAborting;
        ReadPXMStream(out, back, bp, br, false);
        if (backAborting || back.Width() != b.Width() || back.Height() != b.Height())
            Fail();
        // Bilevel, colour and 16-bit images come back exactly; grey 8-bit ones through the
        // grey conversion, which keeps a grey pixel.
        if (!SameRows(b, back))
            Fail();
    }
    return 0;
}
