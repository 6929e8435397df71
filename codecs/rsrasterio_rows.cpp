// Row helpers the writers share (rsrasterio_p.h).
#include "rscpufeatures.h"
#include "rsrasterio_p.h"

namespace rs::codec_detail {

// Compiled for AVX2 beside the baseline (rscpufeatures.h): the byte moves vectorise as
// shuffles there.
RS_AVX2_CLONES void SwapRedBlue24(const uint8_t* __restrict Src, uint8_t* __restrict Out, int32_t Width) {
    for (int32_t x = 0; x < Width; ++x) {
        const uint8_t b = Src[3 * x], g = Src[3 * x + 1], r = Src[3 * x + 2];
        Out[3 * x] = r;
        Out[3 * x + 1] = g;
        Out[3 * x + 2] = b;
    }
}

} // namespace rs::codec_detail
