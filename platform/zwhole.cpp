/*
 * Handles complete zlib buffers with libdeflate, whose functions are looked up at run time and
 * kept in one table. Holders local to each thread take their handles from that table, and the two
 * public functions work through these holders. When the table cannot be had, inflating reports
 * that and deflating falls back to zlib's compress2.
 */
#include "zwhole.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>

#include "systemlib.h"

namespace rs {

namespace {

// The pointer types come from libdeflate.h through decltype, which does not evaluate its operand,
// so the program needs no link to the library.
struct TDeflateApi {
    decltype(&::libdeflate_alloc_decompressor) AllocDecompressor = nullptr;
    decltype(&::libdeflate_free_decompressor) FreeDecompressor = nullptr;
    decltype(&::libdeflate_zlib_decompress) ZlibDecompress = nullptr;
    decltype(&::libdeflate_alloc_compressor) AllocCompressor = nullptr;
    decltype(&::libdeflate_free_compressor) FreeCompressor = nullptr;
    decltype(&::libdeflate_zlib_compress_bound) ZlibCompressBound = nullptr;
    decltype(&::libdeflate_zlib_compress) ZlibCompress = nullptr;
};

// The entries, or nullptr when the library or one of them is missing.
const TDeflateApi* DeflateApi() {
    return BindSystemLibraryOnce<TDeflateApi>(
        "libdeflate.so.0", [](TSystemLibraryBinder& b, TDeflateApi& api) {
            b.Bind(api.AllocDecompressor, "libdeflate_alloc_decompressor");
            b.Bind(api.FreeDecompressor, "libdeflate_free_decompressor");
            b.Bind(api.ZlibDecompress, "libdeflate_zlib_decompress");
            b.Bind(api.AllocCompressor, "libdeflate_alloc_compressor");
            b.Bind(api.FreeCompressor, "libdeflate_free_compressor");
            b.Bind(api.ZlibCompressBound, "libdeflate_zlib_compress_bound");
            b.Bind(api.ZlibCompress, "libdeflate_zlib_compress");
        });
}

// Members are initialised in declaration order, so api must stay before d. A null d means either
// no library or a failed allocation.
struct TDecompressor {
    const TDeflateApi* api = DeflateApi();
    libdeflate_decompressor* d = api ? api->AllocDecompressor() : nullptr;
    ~TDecompressor() {
        if (d)
            api->FreeDecompressor(d);
    }
};

// Indexed by level 1 to 12, with slot 0 unused; a slot is filled when its level is first asked for
// on the thread.
struct TCompressors {
    const TDeflateApi* api = DeflateApi();
    libdeflate_compressor* byLevel[13] = {};
    ~TCompressors() {
        for (libdeflate_compressor* c : byLevel)
            if (c)
                api->FreeCompressor(c);
    }
};

} // namespace

TZWholeResult ZInflateWhole(const uint8_t* Src, size_t SrcLen, uint8_t* Dest, size_t Limit,
                            size_t& Produced) {
    Produced = 0;
    thread_local TDecompressor one;
    if (!one.d)
        return TZWholeResult::zwUnavailable;
    size_t made = 0;
    // Passing &made lets the output be shorter than Limit; with a null pointer libdeflate would
    // demand an exact fill.
    switch (one.api->ZlibDecompress(one.d, Src, SrcLen, Dest, Limit, &made)) {
    case LIBDEFLATE_SUCCESS:
        Produced = made;
        return TZWholeResult::zwOk;
    case LIBDEFLATE_INSUFFICIENT_SPACE:
        return TZWholeResult::zwNoRoom;
    default:
        return TZWholeResult::zwDamaged;
    }
}

bool ZDeflateWhole(const uint8_t* Data, size_t Size, int Level, std::vector<uint8_t>& Out) {
    thread_local TCompressors compressors;
    Level = std::clamp(Level, 1, 12);
    const size_t start = Out.size();
    if (!compressors.api) {
        // Without the one-call library: zlib, at its nearest level.
        uLongf n = compressBound(static_cast<uLong>(Size));
        Out.resize(start + n);
        const bool ok =
            compress2(Out.data() + start, &n, Data, static_cast<uLong>(Size), std::min(Level, 9)) == Z_OK;
        Out.resize(start + (ok ? n : 0));
        return ok;
    }
    // A reference to the slot, so that a new compressor is kept for the thread's next call.
    libdeflate_compressor*& c = compressors.byLevel[Level];
    if (!c)
        c = compressors.api->AllocCompressor(Level);
    if (!c)
        return false;
    // Room for the worst case is added behind the existing bytes, then cut to what was written. A
    // result of 0 means failure and puts Out back to its old length.
    Out.resize(start + compressors.api->ZlibCompressBound(c, Size));
    const size_t n = compressors.api->ZlibCompress(c, Data, Size, Out.data() + start, Out.size() - start);
    Out.resize(start + n);
    return n > 0;
}

} // namespace rs
