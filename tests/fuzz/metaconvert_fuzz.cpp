// libFuzzer target for metafiles on the converter's path: a program that only converts files
// links no player; the formats' start binds the player of the players' module, which the
// import maps at the first metafile and hands the bytes and the picture's rows across its
// plain table. The input is imported as the load dispatch imports a metafile (its own size,
// transparent where nothing is drawn), with the picture's sides held to 256 pixels so that a
// run tries many inputs. Nothing may crash; a successful import gives a picture within them.
//
// Build and run: see tests/fuzz/CMakeLists.txt (target metaconvert_fuzz, seeds in
// corpus/metaconvert).
#include <cstddef>
#include <cstdint>

#include "classes.h"
#include "formats_fuzz_start.h"
#include "fuzz_check.h"
#include "rastrumio.h"
#include "rssettings.h"
#include "rsxbitmaps.h"

using namespace rs;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    rs::fuzz::StartFormatsOnce();
    static const bool small = [] {
        TRSRastrumGlobalSettings& g = *GetGlobalSettings();
        g.SetMaxImageEMFSize(256);
        g.SetMaxImageEMFMatrixSize(256 * 256);
        return true;
    }();
    (void)small;
    TMemoryStream s;
    if (Size > 0)
        s.WriteBuffer(Data, static_cast<int64_t>(Size));
    s.SetPosition(0);
    TRSBitmap b;
    TRastrumIO io;
    io.SetAttachedRSBitmap(&b);
    if (io.ImportMetafile(s, -1, -1, true, clNone, true) && (b.Width() > 256 || b.Height() > 256))
        rs::fuzz::Fail();
    return 0;
}
