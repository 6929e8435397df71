// WebP through libwebp and its demuxer: a still image is one frame; an animation has as
// many frames as it stores, and frame i is the canvas after frames 0..i were drawn by
// their blending and disposal rules.
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "rsimaging_p.h"
#include "rsioparams.h"
#include "rsutils_sys.h"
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

// libwebp's own worker (the in-loop filter beside the decode) when the processing-thread rule
// gives the image more than one thread; its output is the same either way.
int WebPUseThreads(int32_t Width, int32_t Height) {
    return GetProcessingThreadCount(Width, Height) > 1 ? 1 : 0;
}

// The bitmap's rows as one block the library can write itself: the lowest row address, the
// distance of the rows and the block's size. Rows stored bottom-up (the bitmaps' usual order)
// are written through the library's vertical flip. False for storage that is not one block in
// memory (fragments, a file).
struct TWebPRows {
    uint8_t* Lowest = nullptr;
    int Stride = 0;
    size_t Size = 0;
    bool Flip = false;
};

bool WebPRowsOf(TRSBitmap& Bitmap, TWebPRows& Rows) {
    const int32_t h = Bitmap.Height();
    const int64_t len = Bitmap.RowLen64();
    if (!Bitmap.Memory() || h <= 0 || len <= 0 || len > INT32_MAX)
        return false;
    auto* top = static_cast<uint8_t*>(Bitmap.GetScanLine(0));
    auto* bottom = static_cast<uint8_t*>(Bitmap.GetScanLine(h - 1));
    const ptrdiff_t span = static_cast<ptrdiff_t>(len) * (h - 1);
    if (bottom - top == span) {
        Rows.Lowest = top;
    } else if (top - bottom == span) {
        Rows.Lowest = bottom;
        Rows.Flip = true;
    } else {
        return false;
    }
    Rows.Stride = static_cast<int>(len);
    Rows.Size = static_cast<size_t>(len) * static_cast<size_t>(h);
    return true;
}

// A still image into the bitmap by the layer's rules (DeliverRGBA8). Colour, and colour whose
// alpha stays in the fourth bytes (Native), are decoded straight into the bitmap's rows as
// B, G, R(, A); colour with a separate alpha channel, and bitmaps not held in one block, pass
// one buffer of R, G, B(, A) rows.
bool DecodeWebPStill(const std::vector<uint8_t>& Bytes, bool Alpha, bool Native, int32_t Width,
                     int32_t Height, TRSBitmap& Bitmap) {
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        return false;
    config.options.use_threads = WebPUseThreads(Width, Height);
    config.output.is_external_memory = 1;
    const int channels = Alpha ? 4 : 3;
    TWebPRows rows;
    std::unique_ptr<uint8_t[]> buffer;
    if ((!Alpha || Native) &&
        Bitmap.Allocate(Width, Height, Alpha ? TRSPixelFormat::rs32RGB : TRSPixelFormat::rs24RGB) &&
        WebPRowsOf(Bitmap, rows)) {
        config.output.colorspace = Alpha ? MODE_BGRA : MODE_BGR;
        config.output.u.RGBA.rgba = rows.Lowest;
        config.output.u.RGBA.stride = rows.Stride;
        config.output.u.RGBA.size = rows.Size;
        config.options.flip = rows.Flip ? 1 : 0;
    } else {
        // Every byte is written by the decode: no need to clear it first.
        const size_t size = static_cast<size_t>(Width) * static_cast<size_t>(Height) * channels;
        buffer.reset(new (std::nothrow) uint8_t[size]);
        if (!buffer)
            return false;
        config.output.colorspace = Alpha ? MODE_RGBA : MODE_RGB;
        config.output.u.RGBA.rgba = buffer.get();
        config.output.u.RGBA.stride = Width * channels;
        config.output.u.RGBA.size = size;
    }
    const VP8StatusCode status = WebPDecode(Bytes.data(), Bytes.size(), &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK)
        return false;
    if (buffer)
        return DeliverRGBA8(Bitmap, buffer.get(), int64_t{Width} * channels, Width, Height, channels, Alpha,
                            Native);
    if (Alpha) {
        // The alpha channel holds the fourth bytes as well.
        TRSBitmap* a = Bitmap.AlphaChannel();
        for (int32_t y = 0; y < Height; ++y) {
            const auto* s = static_cast<const uint8_t*>(Bitmap.GetScanLine(y));
            auto* d = static_cast<uint8_t*>(a->GetScanLine(y));
            for (int32_t x = 0; x < Width; ++x)
                d[x] = s[4 * x + 3];
        }
        a->SyncFull();
    }
    return true;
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
        ok = features.width == info.FrameWidth && features.height == info.FrameHeight &&
             DecodeWebPStill(Bytes, alpha, Params.NativePixelFormat(), info.FrameWidth, info.FrameHeight,
                             Bitmap);
    } else {
        WebPAnimDecoderOptions options;
        if (WebPAnimDecoderOptionsInit(&options)) {
            options.color_mode = MODE_RGBA;
            options.use_threads = WebPUseThreads(info.FrameWidth, info.FrameHeight);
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
