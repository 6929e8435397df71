// WebP through libwebp and its demuxer: a still image is one frame; an animation has as
// many frames as it stores, and frame i is the canvas after frames 0..i were drawn by
// their blending and disposal rules.
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "rsimaging_p.h"
#include "rsioparams.h"
#include "rsxbitmaps.h"

// The library's entry points, through its module.
#include "rswebp_module_p.h"

namespace rs {

namespace {

struct TWebPDemuxFree {
    void operator()(WebPDemuxer* D) const { WebPDemuxDelete(D); }
};
struct TWebPAnimFree {
    void operator()(WebPAnimDecoder* D) const { WebPAnimDecoderDelete(D); }
};
using TWebPDemux = std::unique_ptr<WebPDemuxer, TWebPDemuxFree>;

TWebPDemux OpenWebPDemux(const std::vector<uint8_t>& Bytes) {
    WebPData data{Bytes.data(), Bytes.size()};
    return TWebPDemux(WebPDemux(&data));
}

std::string WebPVersionText() {
    const int v = WebPGetDecoderVersion();
    return std::to_string(v >> 16) + "." + std::to_string((v >> 8) & 255) + "." + std::to_string(v & 255);
}

// The bytes of the first chunk of a kind, or empty.
std::vector<uint8_t> WebPChunk(WebPDemuxer* Demux, const char* FourCC) {
    WebPChunkIterator it;
    std::vector<uint8_t> bytes;
    if (WebPDemuxGetChunk(Demux, FourCC, 1, &it)) {
        bytes.assign(it.chunk.bytes, it.chunk.bytes + it.chunk.size);
        WebPDemuxReleaseChunkIterator(&it);
    }
    return bytes;
}

void ReadWebPMetadata(WebPDemuxer* Demux, TIOParams& Params) {
    const std::vector<uint8_t> exif = WebPChunk(Demux, "EXIF");
    const std::vector<uint8_t> xmp = WebPChunk(Demux, "XMP ");
    const std::vector<uint8_t> icc = WebPChunk(Demux, "ICCP");
    LoadImagingMetadata(Params, exif.data(), exif.size(), std::string(xmp.begin(), xmp.end()), icc.data(),
                        icc.size());
}

// A still image decoded as R, G, B(, A) rows.
bool DecodeWebPStill(const std::vector<uint8_t>& Bytes, bool Alpha, int32_t Width, int32_t Height,
                     std::vector<uint8_t>& Rows) {
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        return false;
    const int channels = Alpha ? 4 : 3;
    Rows.assign(static_cast<size_t>(Width) * Height * channels, 0);
    config.output.colorspace = Alpha ? MODE_RGBA : MODE_RGB;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = Rows.data();
    config.output.u.RGBA.stride = Width * channels;
    config.output.u.RGBA.size = Rows.size();
    const VP8StatusCode status = WebPDecode(Bytes.data(), Bytes.size(), &config);
    WebPFreeDecBuffer(&config.output);
    return status == VP8_STATUS_OK;
}

} // namespace

bool IsWebPContent(const uint8_t* Data, size_t Size) {
    return Size >= 16 && std::memcmp(Data, "RIFF", 4) == 0 && std::memcmp(Data + 8, "WEBP", 4) == 0 &&
           (std::memcmp(Data + 12, "VP8 ", 4) == 0 || std::memcmp(Data + 12, "VP8L", 4) == 0 ||
            std::memcmp(Data + 12, "VP8X", 4) == 0);
}

int32_t WebPFrameCount(const std::vector<uint8_t>& Bytes) {
    TWebPDemux demux = OpenWebPDemux(Bytes);
    return demux ? static_cast<int32_t>(WebPDemuxGetI(demux.get(), WEBP_FF_FRAME_COUNT)) : 0;
}

void ReadWebP(const std::vector<uint8_t>& Bytes, TRSBitmap& Bitmap, TIOParams& Params, TProgressRec& Progress,
              bool Preview) {
    WebPBitstreamFeatures features;
    TWebPDemux demux = OpenWebPDemux(Bytes);
    if (!demux || WebPGetFeatures(Bytes.data(), Bytes.size(), &features) != VP8_STATUS_OK) {
        SetAbort(Progress);
        return;
    }
    TRSImagingLoadInfo info;
    info.FileType = kImagingWEBP;
    info.CodecName = "WebP decoder (libwebp)";
    info.CodecVersion = WebPVersionText();
    info.FrameWidth = static_cast<int32_t>(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH));
    info.FrameHeight = static_cast<int32_t>(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT));
    info.FrameCount = static_cast<int32_t>(WebPDemuxGetI(demux.get(), WEBP_FF_FRAME_COUNT));
    const bool animated = features.has_animation != 0;
    const bool alpha = features.has_alpha != 0;
    const int32_t index = Params.ImageIndex();
    // At the peak: the library's planes or canvases (up to 8 bytes for an animation), our
    // rows (4) and the bitmap with its alpha channel (5).
    const int64_t work = animated ? 20 : 12;
    if (info.FrameCount <= 0 || index < 0 || index >= info.FrameCount ||
        !ImagingHeaderFits(info.FrameWidth, info.FrameHeight, work, static_cast<int64_t>(Bytes.size()))) {
        SetAbort(Progress);
        return;
    }
    if (Params.GetMetaData())
        ReadWebPMetadata(demux.get(), Params);
    if (Preview) {
        PreviewImagingParams(Params, info, 8, alpha ? 4 : 3);
        return;
    }
    bool ok = false;
    if (!animated) {
        std::vector<uint8_t> rows;
        ok = features.width == info.FrameWidth && features.height == info.FrameHeight &&
             DecodeWebPStill(Bytes, alpha, info.FrameWidth, info.FrameHeight, rows) &&
             DeliverRGBA8(Bitmap, rows.data(), int64_t{info.FrameWidth} * (alpha ? 4 : 3), info.FrameWidth,
                          info.FrameHeight, alpha ? 4 : 3, alpha, Params.NativePixelFormat());
    } else {
        WebPAnimDecoderOptions options;
        if (WebPAnimDecoderOptionsInit(&options)) {
            options.color_mode = MODE_RGBA;
            options.use_threads = 0;
            WebPData data{Bytes.data(), Bytes.size()};
            std::unique_ptr<WebPAnimDecoder, TWebPAnimFree> dec(WebPAnimDecoderNew(&data, &options));
            uint8_t* canvas = nullptr;
            int timestamp = 0;
            int32_t drawn = 0;
            while (dec && drawn <= index && WebPAnimDecoderGetNext(dec.get(), &canvas, &timestamp))
                ++drawn;
            ok = drawn == index + 1 && canvas &&
                 DeliverRGBA8(Bitmap, canvas, int64_t{info.FrameWidth} * 4, info.FrameWidth, info.FrameHeight,
                              4, alpha, Params.NativePixelFormat());
        }
    }
    if (!ok) {
        Bitmap.FreeImage(true);
        SetAbort(Progress);
        return;
    }
    FinishImagingParams(Params, Bitmap, info);
}

} // namespace rs
