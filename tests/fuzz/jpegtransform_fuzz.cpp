// libFuzzer target for the lossless JPEG transforms: arbitrary bytes go through one of the
// transforms (chosen by the last byte, with a crop rectangle and the grey option from the
// bytes before it). A transform that succeeds must give a complete JPEG, and transposing
// the same input must succeed too. (A double transposition is not compared with the input:
// damaged progressive data can hold coefficients that no sequential JPEG can carry, which
// the library writes as it can, as it does for jpegtran.)
//
// Build and run: see tests/fuzz/CMakeLists.txt (target jpegtransform_fuzz, seeds in
// corpus/jpegtransform).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec_fuzz_util.h"
#include "rsjpegmarkers.h"
#include "rsjpegtransform.h"

using namespace rs;
using namespace rs::fuzz;

namespace {

std::vector<uint8_t> Run(const uint8_t* Data, size_t Size, int Code, bool Grey, int Markers,
                         const TRect& Crop, bool& Ok) {
    TMemoryStream in, out;
    FillStream(in, Data, Size);
    Ok = TransformJpegStream(in, out, static_cast<uint8_t>(Code), Grey, static_cast<uint8_t>(Markers), Crop,
                             false);
    const auto* p = static_cast<const uint8_t*>(out.Memory());
    return std::vector<uint8_t>(p, p + out.Size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4)
        return 0;
    const uint8_t opts = data[size - 1];
    const int code = opts % 9;
    const bool grey = (opts & 0x10) != 0;
    const TRect crop(data[size - 2] % 32, data[size - 3] % 32, 8 + data[size - 2] % 64,
                     8 + data[size - 3] % 64);
    bool ok = false;
    const std::vector<uint8_t> out = Run(data, size, code, grey, 2, crop, ok);
    if (!ok)
        return 0;
    TMemoryStream check;
    FillStream(check, out.data(), out.size());
    if (!JPEGHasEOI(check))
        Fail();
    // Transposing needs no trimming: it never fails where another transform worked.
    bool again = false;
    (void)Run(data, size, 4, false, 0, {}, again);
    if (!again)
        Fail();

    return 0;
}
