#pragma once
// Private to codecs/: the one-call deflate library, whose entries are bound at the first
// deflated TIFF strip read or written (systemlib.h), so a program that meets none does not
// map the library at start-up. Without the library the strips go through zlib, which gives
// the same image (a written strip may then differ in its compressed bytes).
#include <libdeflate.h>

#include "systemlib.h"

namespace rs::codec_detail {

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
inline const TDeflateApi* DeflateApi() {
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

} // namespace rs::codec_detail
