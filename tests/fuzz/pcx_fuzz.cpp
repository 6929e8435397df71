// libFuzzer target for the PCX and DCX readers: arbitrary bytes are read as a PCX image from
// a memory stream and from a stream that cannot seek or tell its size (as a pipe, handing
// out odd-sized pieces; both must give the same pixels), and as a DCX. An image that reads
// without the abort flag is written again (stored as 24 bits) and must read back the same.
//
// Build and run: see tests/fuzz/CMakeLists.txt (target pcx_fuzz, seeds in corpus/pcx).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "classes.h"
#include "rsioparams.h"
#include "rspcx.h"
#include "rsxbitmaps.h"

using namespace rs;

namespace {

[[noreturn]] void Fail() {
    std::abort();
}

class PipeLike : public TStream {
  public:
    PipeLike(const uint8_t* Data, size_t Size, int64_t Step) : fData(Data), fSize(Size), fStep(Step) {}
    int64_t Read(void* Buffer, int64_t Count) override {
        const int64_t left = static_cast<int64_t>(fSize) - fPos;
        int64_t n = Count < fStep ? Count : fStep;
        n = n < left ? n : left;
        if (n <= 0)
            return 0;
        std::memcpy(Buffer, fData + fPos, static_cast<size_t>(n));
        fPos += n;
        return n;
    }
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t, TSeekOrigin) override { return -1; }

  private:
    const uint8_t* fData;
    size_t fSize;
    int64_t fStep;
    int64_t fPos = 0;
};

std::vector<uint8_t> Pixels(TRSBitmap& B) {
    std::vector<uint8_t> v;
    for (int32_t y = 0; y < B.Height(); ++y) {
        const auto* row = static_cast<const uint8_t*>(B.GetScanLine(y));
        v.insert(v.end(), row, row + (static_cast<int64_t>(B.Width()) * B.BitCount() + 7) / 8);
    }
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TMemoryStream s;
    s.WriteBuffer(data, static_cast<int64_t>(size));
    s.SetPosition(0);
    TRSBitmap bitmap;
    TIOParams params;
    bool aborted = false;
    TProgressRec prog;
    prog.Aborting = &aborted;
    ReadPCXStream(s, bitmap, params, static_cast<int64_t>(size), prog, false);

    PipeLike pipe(data, size, 1 + static_cast<int64_t>(size % 509));
    TRSBitmap fromPipe;
    TIOParams pipeParams;
    bool pipeAborted = false;
    TProgressRec pipeProg;
    pipeProg.Aborting = &pipeAborted;
    ReadPCXStream(pipe, fromPipe, pipeParams, -1, pipeProg, false);
    if (pipeAborted != aborted || Pixels(fromPipe) != Pixels(bitmap))
        Fail();

    if (!aborted && !bitmap.IsEmpty()) {
        TIOParams out;
        out.SetPCX_Compression(TIOPCXCompression::ioPCX_UNCOMPRESSED);
        out.SetBitsPerSample(bitmap.PixelFormat() == TRSPixelFormat::rs1g ? 1 : 8);
        out.SetSamplesPerPixel(bitmap.PixelFormat() == TRSPixelFormat::rs1g ? 1 : 3);
        TMemoryStream w;
        bool wAborted = false;
        TProgressRec wProg;
        wProg.Aborting = &wAborted;
        WritePCXStream(w, bitmap, out, wProg);
        if (wAborted)
            Fail();
        w.SetPosition(0);
        TRSBitmap back;
        TIOParams backParams;
        ReadPCXStream(w, back, backParams, w.Size(), wProg, false);
        if (wAborted || Pixels(back) != Pixels(bitmap))
            Fail();
    }

    s.SetPosition(0);
    TRSBitmap page;
    TIOParams pageParams;
    pageParams.SetDCX_ImageIndex(size > 4 ? data[4] % 4 : 0);
    bool dcxAborted = false;
    TProgressRec dcxProg;
    dcxProg.Aborting = &dcxAborted;
    ReadDCXStream(s, page, pageParams, dcxProg, false);
    return 0;
}
