// libFuzzer target for the imaging layer's DDS reader: arbitrary bytes are read as
// file type 32, for the parameters only and whole, in and out of native mode, from memory
// and through a pipe (the same result both ways). An image that reads is written again
// (stored pixels) and must read back the same.
//
// Build and run: see tests/fuzz/CMakeLists.txt (target dds_fuzz, seeds in corpus/dds).
#include <cstddef>
#include <cstdint>

#include "imaging_fuzz_util.h"

using namespace rs;
using namespace rs::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return ImagingLosslessRoundTrip(data, size, 32);
}
