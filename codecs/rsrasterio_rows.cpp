// Row helpers the writers share (rsrasterio_p.h).
#include <unistd.h>

#include <cerrno>
#include <typeinfo>

#include "handleio.h"
#include "rscpufeatures.h"
#include "rsfilebuffer.h"
#include "rsrasterio_p.h"
#include "rsstreams.h"

namespace rs::codec_detail {

void TCodecInput::FindPlace(TStream& Source) {
    // Only the library's own plain streams, whose positions are the descriptor's offsets or
    // the block's indexes: a stream of another kind may read its bytes some other way.
    const std::type_info& t = typeid(Source);
    if (t == typeid(TRSWideFileStream) || t == typeid(TFileStream) || t == typeid(THandleStream) ||
        t == typeid(TRSTemporaryFileStream))
        fFd = static_cast<THandleStream&>(Source).Handle();
    else if (t == typeid(TMemoryStream) || t == typeid(TBytesStream) || t == typeid(TStringStream) ||
             t == typeid(TRSMemStream))
        fMemory = static_cast<const uint8_t*>(static_cast<TCustomMemoryStream&>(Source).Memory());
}

int64_t TCodecInput::ReadAt(int64_t Offset, void* Dest, int64_t Count) const {
    const int64_t at = fStart + fTaken + Offset;
    const int64_t n = std::min<int64_t>(Count, fEnd - at);
    if (Offset < 0 || n <= 0)
        return 0;
    auto* out = static_cast<uint8_t*>(Dest);
    if (fMemory) {
        std::memcpy(out, fMemory + at, static_cast<size_t>(n));
        return n;
    }
    int64_t got = 0;
    while (got < n) {
        const int64_t r = HandleRead(fFd, out + got, n - got, at + got);
        if (r <= 0)
            break;
        got += r;
    }
    return got;
}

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
