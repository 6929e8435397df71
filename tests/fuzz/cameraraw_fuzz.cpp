// libFuzzer target for the camera RAW bridge: arbitrary bytes go through the content test,
// a parameters-only read and a full 8-bit and 16-bit read by both engines. A read that does
// not abort gives an image of the size its parameters state, in the pixel format they name.
// The decoder reads the stream in place from where it stands: the same bytes behind others
// give the same answer and the same image.
//
// Build and run: see tests/fuzz/CMakeLists.txt (target cameraraw_fuzz, seeds in
// corpus/cameraraw).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codec_fuzz_util.h"
#include "formats_fuzz_start.h"
#include "rscameraraw.h"
#include "rsplugins.h"
#include "rssettings.h"

using namespace rs;
using namespace rs::fuzz;

// The camera library's lossy DNG decoder leaks its JPEG decompressor (the JPEG library's memory
// manager and its pools, 70 to 140 KB) when a tile's JPEG data is damaged: its error handler
// throws past the decompressor's destruction. That leak is the library's, not ours, and is
// suppressed in this harness's own fuzzing program only; its reports name nothing above the
// JPEG library (built without frame pointers). The JPEG harness keeps checking our own use of
// that library, and the replay program (where the entry points are renamed) suppresses nothing.
#if !defined(LLVMFuzzerTestOneInput)
extern "C" const char* __lsan_default_suppressions() {
    return "leak:jinit_memory_mgr\n"
           "leak:libjpeg.so.62\n";
}
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    rs::fuzz::StartFormatsOnce();
    TMemoryStream s;
    FillStream(s, data, size);
    IsCameraRAWStream(s);
    if (s.Position() != 0)
        Fail();
    for (const bool legacy : {false, true}) {
        GetGlobalSettings()->SetCameraRawEngine(legacy ? TRSImagingEngine::rsenLegacy
                                                       : TRSImagingEngine::rsenNative);
        ActiveCameraRawEngine(true);
        for (int pass = 0; pass < 3; ++pass) {
            s.SetPosition(0);
            TRSBitmap b;
            TIOParams p;
            p.SetNativePixelFormat(pass == 2);
            p.SetRAW_HalfSize(size % 2 == 1);
            FuzzProgress prog;
            ReadRAWStream(s, b, p, pass == 0, prog.Rec);
            if (pass == 0 && !b.IsEmpty())
                Fail();
            if (pass == 0 || prog.Aborting || b.IsEmpty())
                continue;
            const TRSPixelFormat want = pass == 2 ? TRSPixelFormat::rs48RGB : TRSPixelFormat::rs24RGB;
            if (b.PixelFormat() != want && b.PixelFormat() != TRSPixelFormat::rs8g)
                Fail();
            if (b.Width() != p.Width() || b.Height() != p.Height())
                Fail();
            if (pass != 1 || legacy)
                continue;
            // The same file behind a few other bytes.
            TMemoryStream behind;
            behind.WriteBuffer("RS-RAW!", 7);
            behind.WriteBuffer(data, static_cast<int64_t>(size));
            behind.SetPosition(7);
            TRSBitmap c;
            TIOParams q;
            q.SetRAW_HalfSize(p.RAW_HalfSize());
            FuzzProgress again;
            ReadRAWStream(behind, c, q, false, again.Rec);
            if (again.Aborting || c.Width() != b.Width() || c.Height() != b.Height() ||
                c.PixelFormat() != b.PixelFormat())
                Fail();
            const size_t row = UsedRowBytes(b);
            for (int32_t y = 0; y < b.Height(); ++y)
                if (std::memcmp(b.GetScanLine(y), c.GetScanLine(y), row) != 0)
                    Fail();
        }
    }
    return 0;
}
