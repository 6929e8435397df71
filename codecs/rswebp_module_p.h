#pragma once
// The WebP module (rswebp_module.cpp, built as rswebp.so): libwebp and its demuxer are mapped
// at the first WebP file a program reads. Its one entry returns the table of the entry points
// rswebp.cpp calls (the headers' inline forms, which pass the headers' interface version, are
// the module's); there they keep their names (rsmodulelib_p.h). The content test needs no
// module.
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstdint>

#include "rsmodulelib_p.h"

#define RS_WEBP_ENTRIES(X)                                                                                   \
    X(WebPGetDecoderVersion)                                                                                 \
    X(WebPGetFeatures)                                                                                       \
    X(WebPInitDecoderConfig)                                                                                 \
    X(WebPDecode)                                                                                            \
    X(WebPFreeDecBuffer)                                                                                     \
    X(WebPDemux)                                                                                             \
    X(WebPDemuxDelete)                                                                                       \
    X(WebPDemuxGetI)                                                                                         \
    X(WebPDemuxGetChunk)                                                                                     \
    X(WebPDemuxReleaseChunkIterator)                                                                         \
    X(WebPAnimDecoderOptionsInit)                                                                            \
    X(WebPAnimDecoderNew)                                                                                    \
    X(WebPAnimDecoderGetNext)                                                                                \
    X(WebPAnimDecoderDelete)

extern "C" {
typedef struct TRsWebPTable {
    uint32_t Size; // sizeof(TRsWebPTable) of the module's build
    RS_WEBP_ENTRIES(RS_MODULE_TABLE_FIELD)
} TRsWebPTable;
}

namespace rs {

struct TWebPModule {
    using Table = TRsWebPTable;
    static constexpr const char* File = "rswebp.so";
    static constexpr const char* Entry = "RsWebPTable";
};

#define RS_WEBP_CALL(Name) RS_MODULE_CALL(TWebPModule, Name)
RS_WEBP_ENTRIES(RS_WEBP_CALL)
#undef RS_WEBP_CALL

} // namespace rs
