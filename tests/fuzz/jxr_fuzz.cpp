// libFuzzer target for the imaging layer's JPEG XR reader: arbitrary bytes are read as
// file type 29, for the parameters only and whole, in and out of native mode, from memory
// and through a pipe (the same result both ways). An image that reads is written again
// (losslessly) and must read back the same.
//
// Build and run: see tests/fuzz/CMakeLists.txt (target jxr_fuzz, seeds in corpus/jxr).
#include <cstddef>
#include <cstdint>

#include "imaging_fuzz_util.h"

using namespace rs;
using namespace rs::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return ImagingLosslessRoundTrip(data, size, 29);
}
