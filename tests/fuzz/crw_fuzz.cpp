// libFuzzer target for the CRW heap parser: arbitrary bytes are walked for the description,
// the smallest JPEG (the thumbnail) and the maker note, and for the largest JPEG. The walk
// ends, restores the stream's position, and leaves the bitmap as it was when it fails.
//
// Build and run: see tests/fuzz/CMakeLists.txt (target crw_fuzz, seeds in corpus/crw).
#include <cstddef>
#include <cstdint>

#include "codec_fuzz_util.h"
#include "formats_fuzz_start.h"
#include "rscrw.h"
#include "rsxclasses.h"

using namespace rs;
using namespace rs::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    rs::fuzz::StartFormatsOnce();
    TMemoryStream s;
    FillStream(s, data, size);
    TIOParams p;
    ParseCRWHeap(s, p);
    if (s.Position() != 0)
        Fail();
    if (p.EXIF_MakerNote() != nullptr && p.EXIF_MakerNote()->TagsCount() > 1024)
        Fail();
    TRSBitmap b;
    if (!LoadCRWLargestJPEG(b, s) && !b.IsEmpty())
        Fail();
    if (s.Position() != 0)
        Fail();
    return 0;
}
