// libFuzzer target for the camera RAW bridge: arbitrary bytes go through the content test,
// a parameters-only read and a full 8-bit and 16-bit read by both engines. A read that does
// not abort gives an image of the size its parameters state, in the pixel format they name.
//
// Build and run: see tests/fuzz/CMakeLists.txt (target cameraraw_fuzz, seeds in
// corpus/cameraraw).
#include <cstddef>
#include <cstdint>

#include "codec_fuzz_util.h"
#include "formats_fuzz_start.h"
#include "rscameraraw.h"
#include "rsplugins.h"
#include "rssettings.h"

using namespace rs;
using namespace rs::fuzz;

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
        }
    }
    return 0;
}
