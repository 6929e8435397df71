// libFuzzer target for the imaging layer's WebP reader: arbitrary bytes are read as
// file type 34, for the parameters only and whole, in and out of native mode, from memory
// and through a pipe (the same result both ways).
//
// Build and run: see tests/fuzz/CMakeLists.txt (target webp_fuzz, seeds in corpus/webp).
#include <cstddef>
#include <cstdint>

#include "imaging_fuzz_util.h"

using namespace rs;
using namespace rs::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TRSBitmap image;
    ReadImagingEveryWay(data, size, 34, image);
    return 0;
}
