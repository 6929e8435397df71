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

#define RS_WEBP_ENTRIES(X, A)                                                                                \
    X(A, WebPGetDecoderVersion)                                                                              \
    X(A, WebPGetFeatures)                                                                                    \
    X(A, WebPInitDecoderConfig)                                                                              \
    X(A, WebPDecode)                                                                                         \
    X(A, WebPFreeDecBuffer)                                                                                  \
    X(A, WebPDemux)                                                                                          \
    X(A, WebPDemuxDelete)                                                                                    \
    X(A, WebPDemuxGetI)                                                                                      \
    X(A, WebPDemuxGetChunk)                                                                                  \
    X(A, WebPDemuxReleaseChunkIterator)                                                                      \
    X(A, WebPAnimDecoderOptionsInit)                                                                         \
    X(A, WebPAnimDecoderNew)                                                                                 \
    X(A, WebPAnimDecoderGetNext)                                                                             \
    X(A, WebPAnimDecoderDelete)

RS_DECLARE_LIBRARY_MODULE(TRsWebPTable, TWebPModule, "rswebp.so", "RsWebPTable", RS_WEBP_ENTRIES)
