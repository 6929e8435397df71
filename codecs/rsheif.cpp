// HEIC/HEIF and AVIF through libheif: every top-level image is a frame (sequences read as
// stills), the library applies the container's rotation, mirror and crop, and the EXIF
// block of an image skips its 4-byte offset field. libheif lives in a module of its own
// (rsheif_module_p.h), opened at the first file read; the content test reads the file type
// box itself.
#include <algorithm>
#include <climits>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "byteorder.h"
#include "rsheif_module_p.h"
#include "rsheifgrid.h"
#include "rsimaging_p.h"
#include "rsioparams.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

struct THeifContextFree {
    void operator()(heif_context* C) const { heif_context_free(C); }
};
struct THeifHandleFree {
    void operator()(heif_image_handle* H) const { heif_image_handle_release(H); }
};
struct THeifImageFree {
    void operator()(heif_image* I) const { heif_image_release(I); }
};
struct THeifOptionsFree {
    void operator()(heif_decoding_options* O) const { heif_decoding_options_free(O); }
};
using THeifContext = std::unique_ptr<heif_context, THeifContextFree>;
using THeifHandle = std::unique_ptr<heif_image_handle, THeifHandleFree>;
using THeifImage = std::unique_ptr<heif_image, THeifImageFree>;

bool HeifOk(const heif_error& E) {
    return E.code == heif_error_Ok;
}

// The file parsed (not decoded) with no image side of SideLimit or more (0: the library's own
// limit), or nullptr.
THeifContext ReadHeifContext(const std::vector<uint8_t>& Bytes, int64_t SideLimit) {
    THeifContext ctx(heif_context_alloc());
    if (!ctx)
        return nullptr;
    if (SideLimit > 0)
        heif_context_set_maximum_image_size_limit(ctx.get(),
                                                  static_cast<int>(std::min<int64_t>(SideLimit, INT_MAX)));
    if (!HeifOk(heif_context_read_from_memory_without_copy(ctx.get(), Bytes.data(), Bytes.size(), nullptr)))
        return nullptr;
    return ctx;
}

std::vector<heif_item_id> HeifTopLevelImages(heif_context* Ctx);

// How much longer than the longest side of a file's pictures a side of an image it is made of
// may be: the tiles of a grid that crops its picture reach past it, coded to whole coding
// units (at most 64 pixels in HEVC, 128 in AV1).
constexpr int64_t kHeifSideReach = 128;

// The file parsed (not decoded), or nullptr. The library decodes the images a picture is
// made of (a grid's tiles, the hidden images of derived pictures) at their own size whatever
// the picture's, so a 40 x 24 grid of one 16384 x 16384 tile would take a gigabyte and
// minutes before any check of ours sees a size: the file is parsed once for the sides of its
// pictures, then again with every image limited to those sides.
//
// The library's parsing takes time that grows with the square of the count of items (16 s for
// a grid of 19,600 tiles, 2.7 s for 8,000 thumbnail items): a file with more items, references or
// property associations than `HeifItemCountsFit` allows, and a grid or overlay whose canvas,
// even at a byte a pixel, is more than its coded input data may make us commit, are refused
// before the library sees the file.
THeifContext OpenHeif(const std::vector<uint8_t>& Bytes) {
    // The library's decoders are plug-ins, loaded once for the process. The HEVC decoder's
    // memory comes zero-filled (rsheif_module_p.h), so the parts of a damaged picture it does
    // not reach hold nothing of the process's memory; without that no file is decoded.
    static const bool started = HeifOk(heif_init(nullptr)) && RsHeifZeroFillDecoderMemory() == 1;
    if (!started)
        return nullptr;
    if (!HeifItemCountsFit(ReadHeifItemCounts(Bytes.data(), Bytes.size())))
        return nullptr;
    for (const THeifGridInfo& grid : ReadEveryHeifGrid(Bytes.data(), Bytes.size()))
        if (!HeifGridFits(grid, 1))
            return nullptr;
    THeifContext first = ReadHeifContext(Bytes, 0);
    if (!first)
        return nullptr;
    int64_t side = 0;
    for (const heif_item_id id : HeifTopLevelImages(first.get())) {
        heif_image_handle* raw = nullptr;
        if (!HeifOk(heif_context_get_image_handle(first.get(), id, &raw)))
            continue;
        THeifHandle h(raw);
        for (const int s :
             {heif_image_handle_get_width(h.get()), heif_image_handle_get_height(h.get()),
              heif_image_handle_get_ispe_width(h.get()), heif_image_handle_get_ispe_height(h.get())})
            side = std::max<int64_t>(side, s);
    }
    if (side <= 0)
        return first;
    first.reset();
    // The library refuses a side equal to the limit.
    return ReadHeifContext(Bytes, side + kHeifSideReach + 1);
}

std::vector<heif_item_id> HeifTopLevelImages(heif_context* Ctx) {
    const int n = heif_context_get_number_of_top_level_images(Ctx);
    if (n <= 0)
        return {};
    std::vector<heif_item_id> ids(static_cast<size_t>(n));
    ids.resize(static_cast<size_t>(heif_context_get_list_of_top_level_image_IDs(Ctx, ids.data(), n)));
    // The primary image is frame 0, the others follow in the file's order.
    heif_item_id primary = 0;
    if (HeifOk(heif_context_get_primary_image_ID(Ctx, &primary))) {
        const auto at = std::find(ids.begin(), ids.end(), primary);
        if (at != ids.end())
            std::rotate(ids.begin(), at, at + 1);
    }
    return ids;
}

// The metadata blocks of one type (and content type, when given) of an image, joined in
// order of their IDs; the first block only.
std::vector<uint8_t> HeifMetadata(const heif_image_handle* H, const char* Type, const char* ContentType,
                                  size_t Limit) {
    const int n = heif_image_handle_get_number_of_metadata_blocks(H, Type);
    if (n <= 0)
        return {};
    std::vector<heif_item_id> ids(static_cast<size_t>(n));
    const int got = heif_image_handle_get_list_of_metadata_block_IDs(H, Type, ids.data(), n);
    for (int i = 0; i < got; ++i) {
        if (ContentType) {
            const char* ct = heif_image_handle_get_metadata_content_type(H, ids[static_cast<size_t>(i)]);
            if (!ct || std::strcmp(ct, ContentType) != 0)
                continue;
        }
        const size_t size = heif_image_handle_get_metadata_size(H, ids[static_cast<size_t>(i)]);
        if (size == 0 || size > Limit)
            continue;
        std::vector<uint8_t> data(size);
        if (HeifOk(heif_image_handle_get_metadata(H, ids[static_cast<size_t>(i)], data.data())))
            return data;
    }
    return {};
}

void ReadHeifMetadata(const heif_image_handle* H, TIOParams& Params, size_t Limit) {
    std::vector<uint8_t> exif = HeifMetadata(H, "Exif", nullptr, Limit);
    const uint8_t* exifData = nullptr;
    size_t exifSize = 0;
    if (exif.size() > 4) {
        // A big-endian offset from the end of the field to the TIFF header.
        const uint32_t skip =
            uint32_t{exif[0]} << 24 | uint32_t{exif[1]} << 16 | uint32_t{exif[2]} << 8 | exif[3];
        if (skip < exif.size() - 4) {
            exifData = exif.data() + 4 + skip;
            exifSize = exif.size() - 4 - skip;
        }
    }
    const std::vector<uint8_t> xmp = HeifMetadata(H, "mime", "application/rdf+xml", Limit);
    std::vector<uint8_t> icc;
    const heif_color_profile_type kind = heif_image_handle_get_color_profile_type(H);
    if (kind == heif_color_profile_type_prof || kind == heif_color_profile_type_rICC) {
        const size_t size = heif_image_handle_get_raw_color_profile_size(H);
        if (size > 0 && size <= Limit) {
            icc.resize(size);
            if (!HeifOk(heif_image_handle_get_raw_color_profile(H, icc.data())))
                icc.clear();
        }
    }
    LoadImagingMetadata(Params, exifData, exifSize, std::string(xmp.begin(), xmp.end()), icc.data(),
                        icc.size());
}

// The major brand of the file type box at the start of Data (Size >= 12) is one of Brands.
bool HeifMainBrandIs(const uint8_t* Data, std::initializer_list<const char*> Brands) {
    for (const char* b : Brands)
        if (std::memcmp(Data + 8, b, 4) == 0)
            return true;
    return false;
}

// Brand is among the compatible brands of the file type box at the start of Data: a box that
// lies wholly in Data (a 32-bit size, or 1 and a 64-bit size), whose brands follow the major
// brand and minor version. The library's own test answers the same; a box cut short, or one
// whose size is below its own header, lists none.
bool HeifHasCompatibleBrand(const uint8_t* Data, size_t Size, const char* Brand) {
    if (Size < 8)
        return false;
    uint64_t box = GetCardinalBE(Data);
    uint64_t at = 8;
    if (box == 1) {
        if (Size < 16)
            return false;
        box = uint64_t{GetCardinalBE(Data + 8)} << 32 | GetCardinalBE(Data + 12);
        at = 16;
    }
    if (box < at + 8 || box > Size)
        return false;
    for (at += 8; at + 4 <= box; at += 4)
        if (std::memcmp(Data + at, Brand, 4) == 0)
            return true;
    return false;
}

} // namespace

bool IsHEIFContent(const uint8_t* Data, size_t Size, bool Avif) {
    // A file type box whose major brand is one the library knows (the brands libheif's own
    // file type test answers for; it refuses every other brand).
    if (Size < 12 || std::memcmp(Data + 4, "ftyp", 4) != 0 ||
        !HeifMainBrandIs(Data, {"heic", "heix", "hevc", "hevx", "heim", "heis", "hevm", "hevs", "mif1",
                                "msf1", "avif", "avis", "vvic"}))
        return false;
    const size_t len = std::min<size_t>(Size, 4096);
    const bool avif = HeifMainBrandIs(Data, {"avif", "avis"}) ||
                      (HeifMainBrandIs(Data, {"mif1", "msf1"}) && HeifHasCompatibleBrand(Data, len, "avif") &&
                       !HeifHasCompatibleBrand(Data, len, "heic"));
    return Avif == avif;
}

int32_t HEIFFrameCount(const std::vector<uint8_t>& Bytes) {
    THeifContext ctx = OpenHeif(Bytes);
    return ctx ? static_cast<int32_t>(HeifTopLevelImages(ctx.get()).size()) : 0;
}

void ReadHEIF(const std::vector<uint8_t>& Bytes, TRSBitmap& Bitmap, TIOParams& Params, TProgressRec& Progress,
              bool Preview) {
    THeifContext ctx = OpenHeif(Bytes);
    const std::vector<heif_item_id> ids = ctx ? HeifTopLevelImages(ctx.get()) : std::vector<heif_item_id>{};
    const int32_t index = Params.ImageIndex();
    if (ids.empty() || index < 0 || index >= static_cast<int32_t>(ids.size())) {
        SetAbort(Progress);
        return;
    }
    heif_image_handle* raw = nullptr;
    if (!HeifOk(heif_context_get_image_handle(ctx.get(), ids[static_cast<size_t>(index)], &raw))) {
        SetAbort(Progress);
        return;
    }
    THeifHandle frame(raw);
    TRSImagingLoadInfo info;
    info.FileType = IsHEIFContent(Bytes.data(), Bytes.size(), true) ? kImagingOther : kImagingHEIC;
    info.CodecName = "HEIF decoder (libheif)";
    info.CodecVersion = heif_get_version();
    info.FrameWidth = heif_image_handle_get_width(frame.get());
    info.FrameHeight = heif_image_handle_get_height(frame.get());
    info.FrameCount = static_cast<int32_t>(ids.size());
    const bool alpha = heif_image_handle_has_alpha_channel(frame.get()) != 0;
    const bool high =
        Params.NativePixelFormat() && heif_image_handle_get_luma_bits_per_pixel(frame.get()) > 8;
    if (!ImagingHeaderFits(info.FrameWidth, info.FrameHeight, 1, static_cast<int64_t>(Bytes.size()))) {
        SetAbort(Progress);
        return;
    }
    if (Params.GetMetaData())
        ReadHeifMetadata(frame.get(), Params, Bytes.size());
    if (Preview) {
        PreviewImagingParams(Params, info, high ? 16 : 8, alpha ? 4 : 3);
        return;
    }
    // The first thumbnail stands for the image when asked for.
    THeifHandle thumb;
    if (Params.GetThumbnail() && heif_image_handle_get_number_of_thumbnails(frame.get()) > 0) {
        heif_item_id tid = 0;
        heif_image_handle* t = nullptr;
        if (heif_image_handle_get_list_of_thumbnail_IDs(frame.get(), &tid, 1) == 1 &&
            HeifOk(heif_image_handle_get_thumbnail(frame.get(), tid, &t)))
            thumb.reset(t);
    }
    heif_image_handle* source = thumb ? thumb.get() : frame.get();
    const bool sourceAlpha = heif_image_handle_has_alpha_channel(source) != 0;
    // At the peak: the coded planes (up to 3 or 6 bytes), the interleaved image (4 or 8)
    // and our bitmap with its alpha channel (4 or 7).
    const int64_t work = high ? 24 : 12;
    if (!ImagingHeaderFits(heif_image_handle_get_width(source), heif_image_handle_get_height(source), work,
                           static_cast<int64_t>(Bytes.size()))) {
        SetAbort(Progress);
        return;
    }
    // A grid or overlay (and one of its alpha) is made on its whole canvas and from every
    // image it references, however few coded images the file holds: both are weighed
    // against the coded data present before the library decodes anything.
    if (!thumb)
        for (const THeifGridInfo& grid :
             ReadHeifGrids(Bytes.data(), Bytes.size(), ids[static_cast<size_t>(index)]))
            if (!HeifGridFits(grid, work)) {
                SetAbort(Progress);
                return;
            }
    std::unique_ptr<heif_decoding_options, THeifOptionsFree> options(heif_decoding_options_alloc());
    if (!options) {
        SetAbort(Progress);
        return;
    }
    options->ignore_transformations = 0;
    options->convert_hdr_to_8bit = high ? 0 : 1;
    // Damaged coded data is an error, not a picture patched over.
    options->strict_decoding = 1;
    const heif_chroma chroma =
        high ? (sourceAlpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
             : (sourceAlpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    heif_image* decoded = nullptr;
    if (!HeifOk(heif_decode_image(source, &decoded, heif_colorspace_RGB, chroma, options.get()))) {
        if (decoded)
            heif_image_release(decoded);
        SetAbort(Progress);
        return;
    }
    THeifImage image(decoded);
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int w = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int h = heif_image_get_height(image.get(), heif_channel_interleaved);
    const int channels = sourceAlpha ? 4 : 3;
    if (!plane || w <= 0 || h <= 0 || stride < w * channels * (high ? 2 : 1)) {
        SetAbort(Progress);
        return;
    }
    bool ok;
    if (high) {
        // Samples of fewer bits are widened to 16 by repeating their high bits.
        const int bits = heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved);
        std::vector<uint16_t> rows(static_cast<size_t>(w) * channels * h);
        for (int y = 0; y < h; ++y) {
            const uint8_t* s = plane + static_cast<int64_t>(y) * stride;
            uint16_t* d = rows.data() + static_cast<size_t>(y) * w * channels;
            for (int i = 0; i < w * channels; ++i) {
                uint32_t v = uint32_t{s[2 * i]} | uint32_t{s[2 * i + 1]} << 8;
                if (bits > 0 && bits < 16)
                    v = (v << (16 - bits)) | (v >> (2 * bits - 16 > 0 ? 2 * bits - 16 : 0));
                d[i] = static_cast<uint16_t>(v);
            }
        }
        ok = DeliverRGB16(Bitmap, rows.data(), static_cast<int64_t>(w) * channels, w, h, sourceAlpha);
    } else {
        ok = DeliverRGBA8(Bitmap, plane, stride, w, h, channels, sourceAlpha, Params.NativePixelFormat());
    }
    if (!ok) {
        SetAbort(Progress);
        return;
    }
    FinishImagingParams(Params, Bitmap, info);
}

} // namespace rs
