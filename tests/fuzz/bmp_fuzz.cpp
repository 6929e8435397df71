// libFuzzer target for the BMP reader: arbitrary bytes are read as a BMP file (from a
// memory stream and from a stream that cannot tell its size or seek), as a bare DIB, in
// preview, with the file's own pixel format and with the alpha kept. An image that reads
// must have a sane size and, when small, write as 24 bits and read back to the same
// colours; a stream that cannot seek must give the same image as the memory stream.
//
// Build and run (from the repository root):
//   cmake -S . -B build/fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
//     -DRS_FUZZ=ON -DRS_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
//   cmake --build build/fuzz --target bmp_fuzz
//   build/fuzz/tests/fuzz/bmp_fuzz -max_total_time=600 -rss_limit_mb=2048 tests/fuzz/corpus/bmp
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "../common/trickle_stream.h"
#include "classes.h"
#include "codec_fuzz_util.h"
#include "fuzz_check.h"
#include "rsbmp.h"
#include "rsimagecheck.h"
#include "rsioparams.h"
#include "rsmask.h"
#include "rsxbitmaps.h"

using namespace rs;

namespace {

using rs::fuzz::Fail;
using rs::fuzz::SameColours;

// The input as a pipe: a few bytes per read, no seeking.
using rs::test::PipeStream;

struct Read {
    bool ok = false;
    TRSBitmap bitmap;
    std::unique_ptr<TRSMask> mask;
};

void ReadInto(TStream& S, Read& R, bool Preview, bool NoFileHeader, bool Native, bool IgnoreAlpha) {
    TIOParams p;
    p.SetNativePixelFormat(Native);
    bool aborting = false;
    TProgressRec prog;
    prog.Aborting = &aborting;
    ReadBMPStream(S, R.bitmap, 0, p, prog, Preview, NoFileHeader, R.mask, IgnoreAlpha);
    R.ok = !aborting;
    if (!R.ok)
        return;
    if (Preview) {
        if (!R.bitmap.IsEmpty())
            Fail(); // a preview allocates nothing
        return;
    }
    if (R.bitmap.IsEmpty() || p.Width() != R.bitmap.Width() || p.Height() != R.bitmap.Height())
        Fail();
    if (R.mask && (R.mask->Width() != R.bitmap.Width() || R.mask->Height() != R.bitmap.Height()))
        Fail();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const uint8_t opt = Size > 0 ? Data[Size - 1] : 0;
    Read whole;
    {
        TMemoryStream s;
        s.WriteBuffer(Data, static_cast<int64_t>(Size));
        s.SetPosition(0);
        ReadInto(s, whole, false, false, (opt & 1) != 0, (opt & 2) != 0);
    }
    {
        TMemoryStream s;
        s.WriteBuffer(Data, static_cast<int64_t>(Size));
        s.SetPosition(0);
        Read preview;
        ReadInto(s, preview, true, false, false, false);
    }
    // A bare DIB: the input after a file header, or as it is.
    {
        const size_t skip = Size >= 14 && Data[0] == 'B' && Data[1] == 'M' ? 14 : 0;
        TMemoryStream s;
        s.WriteBuffer(Data + skip, static_cast<int64_t>(Size - skip));
        s.SetPosition(0);
        Read bare;
        ReadInto(s, bare, false, true, (opt & 4) != 0, false);
    }
    // The same file from a pipe gives the same image (small ones: the pipe is slow).
    if (Size < 20000) {
        PipeStream pipe(Data, Size, 13, true, true);
        Read piped;
        ReadInto(pipe, piped, false, false, (opt & 1) != 0, (opt & 2) != 0);
        if (whole.ok && piped.ok && !SameColours(whole.bitmap, piped.bitmap))
            Fail();
    }
    // Written as 24 bits and read back.
    if (whole.ok && int64_t{whole.bitmap.Width()} * whole.bitmap.Height() <= 1 << 16) {
        TIOParams p;
        p.SetBitsPerSample(8);
        p.SetSamplesPerPixel(3);
        TMemoryStream out;
        bool aborting = false;
        TProgressRec prog;
        prog.Aborting = &aborting;
        whole.bitmap.RemoveAlphaChannel(false, 0);
        WriteBMPStream(out, whole.bitmap, p, false, prog);
        if (aborting)
            Fail();
        out.SetPosition(0);
        Read back;
        ReadInto(out, back, false, false, false, true);
        if (!back.ok || !SameColours(whole.bitmap, back.bitmap))
            Fail();
    }
    return 0;
}
