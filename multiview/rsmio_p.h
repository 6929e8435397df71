#pragma once
// What the files of the multi-image I/O component share.
#include <cstdint>

namespace rs::mio {

// The smallest a page or frame of any multi-image format takes in its file: a count read
// from a header is never believed beyond the bytes left over this.
inline constexpr int64_t kMinFrameBytes = 8;
// The delay of a frame whose file gives none, in milliseconds.
inline constexpr double kDefaultDelay = 100;

} // namespace rs::mio
