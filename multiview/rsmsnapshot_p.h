#pragma once
// What the container's and the view's snapshot readers share: the header, the smallest entry
// record of a version, and the body of a compressed snapshot inflated into memory (so that
// every count is weighed against the true length).
#include <cstdint>
#include <memory>
#include <string_view>

namespace rs {

class TStream;
class TRSStateReader;

namespace snapshot {

// The most a compressed snapshot body may inflate to: a larger one is refused rather than
// held in memory (a few hundred bytes of zlib can claim gigabytes).
inline constexpr int64_t kMaxInflatedBody = int64_t{1} << 30;

// Reads a snapshot's header: Int32 length and the magic text, the version byte and, from
// version FirstClassIdVersion on, the Int32 class identifier. The version read (1 ..
// NewestVersion), or 0 for another kind of stream, a version this reader does not know,
// another class's snapshot or a stream too short for the header.
int32_t ReadHeader(TStream& S, std::string_view Magic, int32_t NewestVersion, int32_t FirstClassIdVersion,
                   int32_t ClassID);
// Writes the header in the newest version, then the compressed byte.
void WriteHeader(TStream& S, std::string_view Magic, int32_t Version, int32_t ClassID, bool Compressed);

// The smallest entry record (TRSImageInfo) of snapshot version V: every field at its
// shortest; WithCache when the record carries a cache index.
int64_t MinRecordSize(int32_t V, bool WithCache);

// Inflates the zlib stream that runs from the stream's position to its end into memory and
// gives a reader over it, at its start; nullptr for a damaged stream or one that holds or
// inflates to more than Limit bytes. The packed stream may be one that cannot tell its size.
std::unique_ptr<TRSStateReader> InflateRest(TStream& S, int64_t Limit = kMaxInflatedBody);

} // namespace snapshot
} // namespace rs
