#pragma once
// ImageMagick as an in-process peer of the benchmarks (Magick++, Q16 as Debian builds it).
// Its headers define macros other files use as names: include this only from files that
// compile alone (see bench/CMakeLists.txt), after the other headers.
#include <Magick++.h>

#include <cstdint>

#include "bench_common.h"

namespace rs::bench {

// Starts ImageMagick once for the program, limits its threads to Threads (its
// ThreadResource) and returns the photo read from the shared PPM.
inline Magick::Image MagickPhoto(int32_t Threads) {
    static const bool started = (Magick::InitializeMagick(nullptr), true);
    (void)started;
    MagickCore::SetMagickResourceLimit(MagickCore::ThreadResource,
                                       static_cast<MagickCore::MagickSizeType>(Threads));
    Magick::Image photo;
    photo.read(Files().Ppm());
    return photo;
}

} // namespace rs::bench
