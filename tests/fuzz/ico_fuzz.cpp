// libFuzzer target for the icon and cursor readers: arbitrary bytes are read as an icon file
// (several image indexes, native pixel formats, the large-icon checks, as resource data) and
// as a cursor file. An icon that reads is written again by the icon writer at its own size
// and must read back at that size.
//
// Build and run (from the repository root), see tests/fuzz/CMakeLists.txt:
//   cmake --build build/fuzz --target ico_fuzz
//   build/fuzz/tests/fuzz/ico_fuzz -max_total_time=600 -rss_limit_mb=2048 tests/fuzz/corpus/ico
#include <cstddef>
#include <cstdint>
#include <memory>

#include "codec_fuzz_util.h"
#include "rsico.h"
#include "rsstreams.h"
#include "rsxbitmaps_convert.h"

using namespace rs;
using namespace rs::fuzz;

namespace {

bool ReadIcon(const uint8_t* Data, size_t Size, int32_t Index, bool Native, bool Resource, int32_t Type,
              TRSBitmap& Bitmap, std::unique_ptr<TRSMask>& Mask) {
    TRSMemStream s(Data, static_cast<int64_t>(Size));
    TIOParams p;
    p.SetICO_ImageIndex(Index);
    p.SetNativePixelFormat(Native);
    p.SetIsResource(Resource);
    FuzzProgress prog;
    ReadICOStream(s, Bitmap, p, prog.Rec, false, Mask, false, Type);
    if (!prog.Aborting && Mask && (Mask->Width() != Bitmap.Width() || Mask->Height() != Bitmap.Height()))
        Fail();
    return !prog.Aborting;
}

} // namespace

// The writer converts pixel formats (1-bit entries of colour images and the reverse).
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    InstallPixelFormatConversion();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const uint8_t sel = Size ? Data[Size - 1] : 0;
    for (int32_t index = 0; index < 3; ++index) {
        TRSBitmap b;
        std::unique_ptr<TRSMask> mask;
        const bool ok = ReadIcon(Data, Size, index, (sel & 1) != 0, false, sel % 3, b, mask);
        if (ok && index == 0 && !b.IsEmpty() && b.Width() <= 256 && b.Height() <= 256) {
            if (mask) {
                b.AlphaChannel()->CopyFromTRSMask(mask.get());
                b.SyncAlphaChannel(false);
            }
            TMemoryStream out;
            TIOParams p;
            FuzzProgress prog;
            const int32_t bits[] = {(sel >> 1) % 2 ? 32 : 8};
            const TIOICOSize sizes[] = {{b.Width(), b.Height()}};
            WriteICOStream(out, b, p, bits, sizes, prog.Rec);
            if (prog.Aborting)
                Fail();
            out.SetPosition(0);
            TRSBitmap back;
            std::unique_ptr<TRSMask> m2;
            TIOParams q;
            ReadICOStream(out, back, q, prog.Rec, false, m2, false, RSIcoNoCheck);
            if (prog.Aborting || back.Width() != b.Width() || back.Height() != b.Height())
                Fail();
        }
    }
    {
        TRSBitmap b;
        std::unique_ptr<TRSMask> mask;
        ReadIcon(Data, Size, 0, false, true, RSIcoCropLarge, b, mask);
    }
    {
        TRSMemStream s(Data, static_cast<int64_t>(Size));
        TIOParams p;
        TRSBitmap b;
        std::unique_ptr<TRSMask> mask;
        FuzzProgress prog;
        p.SetIsResource((sel & 4) != 0);
        ReadCURStream(s, b, p, prog.Rec, false, mask, false);
    }
    return 0;
}
