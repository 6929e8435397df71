// libFuzzer target for the imaging layer's HEIC/HEIF and AVIF reader: arbitrary bytes are read as
// file type 33, for the parameters only and whole, in and out of native mode, from memory
// and through a pipe (the same result both ways).
//
// Build and run: see tests/fuzz/CMakeLists.txt (target heif_fuzz, seeds in corpus/heif).
#include <cstddef>
#include <cstdint>

#include "imaging_fuzz_util.h"

using namespace rs;
using namespace rs::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TRSBitmap image;
    ReadImagingEveryWay(data, size, 33, image);
    return 0;
}
