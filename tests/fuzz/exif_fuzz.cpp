// libFuzzer target for the EXIF block reader: arbitrary bytes are read as an EXIF block
// (with and without the "Exif" prefix), searched for an EXIF header, and read as a
// TIFF-structured camera stream. What was read is written again as a block, which must
// read back to the same texts.
//
// Build and run (from the repository root; the libraries of a clang build with RS_FUZZ=ON,
// see tests/fuzz/CMakeLists.txt):
//   cmake --build build/fuzz --target exif_fuzz
//   mkdir -p /tmp/exif_corpus && cp tests/fuzz/corpus/exif/* /tmp/exif_corpus/ &&
//   build/fuzz/tests/fuzz/exif_fuzz -max_total_time=600 -rss_limit_mb=2048 /tmp/exif_corpus
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_check.h"
#include "rsexif.h"
#include "rsioparams.h"
#include "rsstreams.h"

using namespace rs;

namespace {

using rs::fuzz::Fail;

void ExpectSameTexts(const TIOParams& a, const TIOParams& b) {
    if (a.EXIF_Make() != b.EXIF_Make() || a.EXIF_Model() != b.EXIF_Model() ||
        a.EXIF_Artist() != b.EXIF_Artist() || a.EXIF_DateTimeOriginal() != b.EXIF_DateTimeOriginal() ||
        a.EXIF_LensModel() != b.EXIF_LensModel() || a.EXIF_XPTitle() != b.EXIF_XPTitle() ||
        a.EXIF_GPSMapDatum() != b.EXIF_GPSMapDatum() ||
        // The orientation goes out as a SHORT.
        (a.TIFF_Orientation() & 0xFFFF) != b.TIFF_Orientation())
        Fail();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const bool prefixed = size >= 6 && std::memcmp(data, "Exif\0\0", 6) == 0;
    TIOParams p;
    if (!LoadEXIFFromBuffer(data, static_cast<int64_t>(size), p, prefixed))
        Fail();

    // Written again and read back: the texts survive.
    TRSArrayOfByte block;
    SaveEXIFToBuffer(p, block, true);
    TIOParams back;
    if (!LoadEXIFFromBuffer(block.data(), static_cast<int64_t>(block.size()), back, true))
        Fail();
    ExpectSameTexts(p, back);

    // The same bytes as a stream: searched and read as a camera file.
    TRSMemStream s(data, static_cast<int64_t>(size));
    const int64_t at = FindEXIFInStream(s);
    if (s.Position() != 0 || at < -1 || at >= static_cast<int64_t>(size) + 1)
        Fail();
    if (at >= 0) {
        s.SetPosition(at);
        TIOParams cam;
        LoadEXIFFromTIFFStream(s, cam, true);
        if (s.Position() != at)
            Fail();
    }
    return 0;
}
