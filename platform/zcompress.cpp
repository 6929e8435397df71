/*
 * Packs and unpacks zlib data held in memory, as a whole buffer in one call or piece by piece
 * through a stream object. The whole-buffer functions fill a vector and leave it empty on failure.
 * The stream object keeps its inflate state between reads, so a read goes on where the last one
 * stopped, until the end marker or a fault makes later reads give 0.
 */
#include "zcompress.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace rs {

std::vector<uint8_t> ZCompress(const void* Data, size_t Size, int Level) {
    std::vector<uint8_t> out;
    if (Size > std::numeric_limits<uLong>::max())
        return out;
    // compressBound gives the worst-case size. compress2 takes n as the room available and puts
    // the bytes written in it, hence the second resize.
    uLongf n = compressBound(static_cast<uLong>(Size));
    out.resize(n);
    if (compress2(out.data(), &n, static_cast<const Bytef*>(Data), static_cast<uLong>(Size), Level) != Z_OK) {
        out.clear();
        return out;
    }
    out.resize(n);
    return out;
}

bool ZDecompress(const void* Src, size_t SrcSize, size_t ExpectedSize, std::vector<uint8_t>& Dest) {
    Dest.clear();
    if (!Src || SrcSize > std::numeric_limits<uInt>::max() || ExpectedSize > std::numeric_limits<uInt>::max())
        return false;
    Dest.resize(ExpectedSize);
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) {
        Dest.clear();
        return false;
    }
    zs.next_in = const_cast<Bytef*>(static_cast<const Bytef*>(Src));
    zs.avail_in = static_cast<uInt>(SrcSize);
    // One spare byte tells a stream that would inflate to more than ExpectedSize.
    uint8_t spare = 0;
    // inflate refuses a null output pointer even with no room to fill, and an empty vector may
    // give one.
    zs.next_out = ExpectedSize ? Dest.data() : &spare;
    zs.avail_out = static_cast<uInt>(ExpectedSize);
    int rc = inflate(&zs, Z_FINISH);
    // With 10 bytes expected, the first call can fill all 10 and stop before the end marker and
    // checksum. A second call with one byte of room reads them; if that byte gets filled, the
    // stream holds at least 11.
    if (rc != Z_STREAM_END && zs.avail_out == 0 && ExpectedSize > 0) {
        zs.next_out = &spare;
        zs.avail_out = 1;
        rc = inflate(&zs, Z_FINISH);
        if (zs.avail_out == 0)
            rc = Z_DATA_ERROR; // more data than expected
    }
    const bool ok = rc == Z_STREAM_END && zs.total_out == ExpectedSize;
    inflateEnd(&zs);
    if (!ok)
        Dest.clear();
    return ok;
}

struct TZDecompressionStream::TState {
    z_stream zs{};
    bool Ready = false;
};

TZDecompressionStream::TZDecompressionStream(const void* Src, size_t SrcSize)
    : fState(std::make_unique<TState>()) {
    // inflateInit stands last so that no state is set up for refused input; Ready tells the
    // destructor whether there is one to end.
    if (!Src || SrcSize > std::numeric_limits<uInt>::max() || inflateInit(&fState->zs) != Z_OK) {
        fDamaged = true;
        return;
    }
    fState->Ready = true;
    fState->zs.next_in = const_cast<Bytef*>(static_cast<const Bytef*>(Src));
    fState->zs.avail_in = static_cast<uInt>(SrcSize);
}

TZDecompressionStream::~TZDecompressionStream() {
    if (fState->Ready)
        inflateEnd(&fState->zs);
}

int64_t TZDecompressionStream::Read(void* Buffer, int64_t Count) {
    if (Count <= 0 || fEnded || fDamaged)
        return 0;
    z_stream& zs = fState->zs;
    auto* out = static_cast<Bytef*>(Buffer);
    int64_t done = 0;
    while (done < Count) {
        // avail_out is narrower than Count, so a large read goes in several chunks.
        const int64_t chunk = std::min<int64_t>(Count - done, std::numeric_limits<uInt>::max());
        zs.next_out = out + done;
        zs.avail_out = static_cast<uInt>(chunk);
        const int rc = inflate(&zs, Z_NO_FLUSH);
        const int64_t got = chunk - static_cast<int64_t>(zs.avail_out);
        done += got;
        if (rc == Z_STREAM_END) {
            fEnded = true;
            break;
        }
        if (rc != Z_OK || (got == 0 && zs.avail_in == 0)) {
            // A damaged stream, or one that ends before its end marker.
            fDamaged = true;
            break;
        }
    }
    // Bytes inflated before a fault still count and are returned; the next call gives 0.
    fPosition += done;
    return done;
}

int64_t TZDecompressionStream::Write(const void*, int64_t) {
    return 0;
}

int64_t TZDecompressionStream::Seek(int64_t Offset, TSeekOrigin Origin) {
    return Offset == 0 && Origin == TSeekOrigin::soCurrent ? fPosition : -1;
}

} // namespace rs
