/*
 * Compresses and decompresses complete zlib streams through libdeflate, with thread-local codec
 * objects that later calls on the same thread reuse and that are freed when the thread ends.
 */
#include "rsdeflate_p.h"

#include <libdeflate.h>

#include <algorithm>

namespace rs::codec_detail {

namespace {

struct TDecompressor {
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    ~TDecompressor() {
        if (d)
            libdeflate_free_decompressor(d);
    }
};

struct TCompressors {
    // Indexed directly by level, so slot 0 stays empty: levels are clamped to 1..12 first.
    libdeflate_compressor* byLevel[13] = {};
    ~TCompressors() {
        for (libdeflate_compressor* c : byLevel)
            if (c)
                libdeflate_free_compressor(c);
    }
};

} // namespace

bool InflateWholeStream(const uint8_t* Src, size_t SrcLen, uint8_t* Dest, size_t Limit, size_t& Produced) {
    Produced = 0;
    thread_local TDecompressor one;
    return one.d &&
           libdeflate_zlib_decompress(one.d, Src, SrcLen, Dest, Limit, &Produced) == LIBDEFLATE_SUCCESS;
}

bool DeflateWholeStream(const uint8_t* Data, size_t Size, int Level, std::vector<uint8_t>& Out) {
    thread_local TCompressors compressors;
    Level = std::clamp(Level, 1, 12);
    libdeflate_compressor*& c = compressors.byLevel[Level];
    if (!c)
        c = libdeflate_alloc_compressor(Level);
    if (!c)
        return false;
    const size_t start = Out.size();
    Out.resize(start + libdeflate_zlib_compress_bound(c, Size));
    const size_t n = libdeflate_zlib_compress(c, Data, Size, Out.data() + start, Out.size() - start);
    // A failed compression gives n = 0, so this cuts Out back to the length it had on entry; the
    // bytes before start are kept either way.
    Out.resize(start + n);
    return n > 0;
}

} // namespace rs::codec_detail
