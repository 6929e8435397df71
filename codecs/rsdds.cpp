// DDS textures: our own header parser and writer; compressed blocks BC1 to BC5 go through
// libsquish, which lives in a module of its own (rssquish_module_p.h), BC6H and BC7 through
// our own block decoders (rsbcblocks_p.h). The first surface (mip level 0, the first face or
// slice or array element) is the image.
#include <algorithm>
#include <cstring>
#include <vector>

#include "byteorder.h"
#include "classes.h"
#include "rsbcblocks_p.h"
#include "rsimaging_p.h"
#include "rsioparams.h"
#include "rssquish_module_p.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

constexpr size_t kDdsHeaderEnd = 128; // "DDS " and the 124-byte header
constexpr size_t kDdsDx10End = 148;   // and the 20-byte extension

// Pixel-format flags.
constexpr uint32_t kDdsAlphaPixels = 0x1;
constexpr uint32_t kDdsAlphaOnly = 0x2;
constexpr uint32_t kDdsFourCC = 0x4;
constexpr uint32_t kDdsRGB = 0x40;
constexpr uint32_t kDdsLuminance = 0x20000;

enum class TDdsCoding : uint8_t { Blocks, Masks, Unsupported };

// Who decodes a block coding: the DXT block library, or our own decoders.
enum class TDdsBlockDecoder : uint8_t { Squish, BC6HUnsigned, BC6HSigned, BC7 };

// How the first surface is stored.
struct TDdsLayout {
    TDdsCoding Coding = TDdsCoding::Unsupported;
    int SquishFlags = 0; // Blocks: kDxt1 ... kBc5
    TDdsBlockDecoder Decoder = TDdsBlockDecoder::Squish;
    int BlockBytes = 0;     // Blocks: 8 or 16
    int Bits = 0;           // Masks: 8, 16, 24 or 32 bits per pixel
    uint32_t Mask[4] = {};  // Masks: red, green, blue, alpha (luminance in red)
    bool Luminance = false; // Masks: grey in the red mask
    bool Alpha = false;     // the layout carries alpha
    size_t DataOffset = kDdsHeaderEnd;
};

uint32_t DdsField(const uint8_t* Data, size_t Offset) {
    return GetCardinalLE(Data + Offset);
}

TDdsLayout DdsBlocks(int Flags, bool Alpha) {
    TDdsLayout l;
    l.Coding = TDdsCoding::Blocks;
    l.SquishFlags = Flags;
    l.BlockBytes = (Flags == squish::kDxt1 || Flags == squish::kBc4) ? 8 : 16;
    l.Alpha = Alpha;
    return l;
}

// BC6H or BC7: 16-byte blocks of our own decoders.
TDdsLayout DdsOwnBlocks(TDdsBlockDecoder Decoder) {
    TDdsLayout l;
    l.Coding = TDdsCoding::Blocks;
    l.Decoder = Decoder;
    l.BlockBytes = kBcBlockBytes;
    l.Alpha = Decoder == TDdsBlockDecoder::BC7;
    return l;
}

TDdsLayout DdsMasks(int Bits, uint32_t R, uint32_t G, uint32_t B, uint32_t A, bool Luminance) {
    TDdsLayout l;
    l.Coding = TDdsCoding::Masks;
    l.Bits = Bits;
    l.Mask[0] = R;
    l.Mask[1] = G;
    l.Mask[2] = B;
    l.Mask[3] = A;
    l.Luminance = Luminance;
    l.Alpha = A != 0;
    return l;
}

// The extension's DXGI formats we read: BC1 to BC7 (UNORM, sRGB and typeless; BC6H unsigned
// and signed) and the 8-bit, 10-bit and 16-bit integer layouts. Float and signed integer
// layouts are not.
TDdsLayout DdsDxgiLayout(uint32_t Format) {
    switch (Format) {
    case 70:
    case 71:
    case 72:
        return DdsBlocks(squish::kDxt1, true);
    case 73:
    case 74:
    case 75:
        return DdsBlocks(squish::kDxt3, true);
    case 76:
    case 77:
    case 78:
        return DdsBlocks(squish::kDxt5, true);
    case 79:
    case 80:
        return DdsBlocks(squish::kBc4, false);
    case 82:
    case 83:
        return DdsBlocks(squish::kBc5, false);
    case 94:
    case 95:
        return DdsOwnBlocks(TDdsBlockDecoder::BC6HUnsigned);
    case 96:
        return DdsOwnBlocks(TDdsBlockDecoder::BC6HSigned);
    case 97:
    case 98:
    case 99:
        return DdsOwnBlocks(TDdsBlockDecoder::BC7);
    case 27:
    case 28:
    case 29:
        return DdsMasks(32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, false);
    case 87:
    case 90:
    case 91:
        return DdsMasks(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, false);
    case 88:
    case 92:
    case 93:
        return DdsMasks(32, 0xFF0000, 0xFF00, 0xFF, 0, false);
    case 23:
    case 24:
        return DdsMasks(32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000, false);
    case 56:
        return DdsMasks(16, 0xFFFF, 0, 0, 0, true);
    case 60:
    case 61:
        return DdsMasks(8, 0xFF, 0, 0, 0, true);
    case 65:
        return DdsMasks(8, 0, 0, 0, 0xFF, false);
    default:
        return TDdsLayout{};
    }
}

TDdsLayout DdsLayoutOf(const uint8_t* D, size_t Size) {
    const uint32_t flags = DdsField(D, 80);
    if (flags & kDdsFourCC) {
        const uint8_t* cc = D + 84;
        auto is = [cc](const char* F) { return std::memcmp(cc, F, 4) == 0; };
        if (is("DXT1"))
            return DdsBlocks(squish::kDxt1, true);
        if (is("DXT2") || is("DXT3"))
            return DdsBlocks(squish::kDxt3, true);
        if (is("DXT4") || is("DXT5"))
            return DdsBlocks(squish::kDxt5, true);
        if (is("ATI1") || is("BC4U"))
            return DdsBlocks(squish::kBc4, false);
        if (is("ATI2") || is("BC5U"))
            return DdsBlocks(squish::kBc5, false);
        if (is("DX10") && Size >= kDdsDx10End) {
            TDdsLayout l = DdsDxgiLayout(DdsField(D, 128));
            l.DataOffset = kDdsDx10End;
            return l;
        }
        return TDdsLayout{};
    }
    const int bits = static_cast<int>(DdsField(D, 88));
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return TDdsLayout{};
    uint32_t a = (flags & (kDdsAlphaPixels | kDdsAlphaOnly)) ? DdsField(D, 104) : 0;
    if (flags & kDdsLuminance) {
        // Writers that leave a luminance layout's masks empty store the grey level in the low
        // byte (or both bytes of a 16-bit pixel without alpha), alpha in the high byte.
        uint32_t l = DdsField(D, 92);
        // A mask beyond the pixel's bits (8-bit grey named 0xff000000, the high byte of a
        // word) names nothing the pixel holds: the pixel's bits are the grey, as if unsaid.
        if (bits < 32)
            l &= (uint32_t{1} << bits) - 1;
        if (bits == 16 && a == 0 && l == 0 && (flags & kDdsAlphaPixels))
            a = 0xFF00;
        if (l == 0)
            l = bits == 8 ? 0xFF : bits == 16 ? (a != 0 ? 0xFF : 0xFFFF) : 0;
        // Still no grey: a layout of nothing, not a black picture.
        return l != 0 ? DdsMasks(bits, l, 0, 0, a, true) : TDdsLayout{};
    }
    if (flags & kDdsRGB) {
        const uint32_t r = DdsField(D, 92), g = DdsField(D, 96), b = DdsField(D, 100);
        return (r | g | b | a) != 0 ? DdsMasks(bits, r, g, b, a, false) : TDdsLayout{};
    }
    if ((flags & kDdsAlphaOnly) && a != 0)
        return DdsMasks(bits, 0, 0, 0, a, false);
    return TDdsLayout{};
}

// One channel of a masked pixel scaled to 0..255 (rounded); Zero when the mask is empty.
uint8_t DdsChannel(uint32_t Pixel, uint32_t Mask, uint8_t Zero) {
    if (Mask == 0)
        return Zero;
    int shift = 0;
    while (((Mask >> shift) & 1) == 0)
        ++shift;
    const uint64_t max = Mask >> shift;
    const uint64_t v = (Pixel & Mask) >> shift;
    return static_cast<uint8_t>((v * 255 + max / 2) / max);
}

// The bytes mip level 0 takes.
int64_t DdsSurfaceBytes(const TDdsLayout& L, int64_t W, int64_t H) {
    if (L.Coding == TDdsCoding::Blocks)
        return ((W + 3) / 4) * ((H + 3) / 4) * L.BlockBytes;
    return (W * L.Bits + 7) / 8 * H;
}

// BC4 (one channel: grey) and BC5 (two: red and green, blue 0) blocks. Each channel block
// is coded as the alpha block of BC3, which the library decodes: it gets a BC3 block of
// that alpha and a black colour block.
void DdsDecodeChannelBlocks(int Channels, const uint8_t* Src, int32_t W, int32_t H,
                            std::vector<uint8_t>& Rgba) {
    const int32_t bw = (W + 3) / 4, bh = (H + 3) / 4;
    for (int32_t by = 0; by < bh; ++by)
        for (int32_t bx = 0; bx < bw; ++bx, Src += 8 * Channels) {
            uint8_t values[2][16] = {};
            for (int c = 0; c < Channels; ++c) {
                uint8_t block[16] = {};
                std::memcpy(block, Src + 8 * c, 8);
                uint8_t px[64];
                squish::Decompress(px, block, squish::kDxt5);
                for (int i = 0; i < 16; ++i)
                    values[c][i] = px[4 * i + 3];
            }
            for (int i = 0; i < 16; ++i) {
                const int32_t x = bx * 4 + i % 4, y = by * 4 + i / 4;
                if (x >= W || y >= H)
                    continue;
                uint8_t* d = Rgba.data() + (static_cast<size_t>(y) * W + x) * 4;
                d[0] = values[0][i];
                d[1] = Channels == 2 ? values[1][i] : values[0][i];
                d[2] = Channels == 2 ? 0 : values[0][i];
                d[3] = 255;
            }
        }
}

// BC6H and BC7 blocks through our own decoders.
void DdsDecodeOwnBlocks(TDdsBlockDecoder Decoder, const uint8_t* Src, int32_t W, int32_t H,
                        std::vector<uint8_t>& Rgba) {
    const int32_t bw = (W + 3) / 4, bh = (H + 3) / 4;
    uint8_t px[64];
    for (int32_t by = 0; by < bh; ++by)
        for (int32_t bx = 0; bx < bw; ++bx, Src += kBcBlockBytes) {
            if (Decoder == TDdsBlockDecoder::BC7)
                DecodeBC7Block(Src, px);
            else
                DecodeBC6HBlock(Src, Decoder == TDdsBlockDecoder::BC6HSigned, px);
            const int32_t cols = std::min(4, W - bx * 4), rows = std::min(4, H - by * 4);
            for (int32_t y = 0; y < rows; ++y)
                std::memcpy(Rgba.data() + ((static_cast<size_t>(by) * 4 + y) * W + bx * 4) * 4, px + y * 16,
                            static_cast<size_t>(cols) * 4);
        }
}

// Decodes level 0 into R, G, B, A rows.
void DdsDecode(const TDdsLayout& L, const uint8_t* Src, int32_t W, int32_t H, std::vector<uint8_t>& Rgba) {
    Rgba.assign(static_cast<size_t>(W) * H * 4, 0);
    if (L.Coding == TDdsCoding::Blocks) {
        if (L.Decoder != TDdsBlockDecoder::Squish)
            DdsDecodeOwnBlocks(L.Decoder, Src, W, H, Rgba);
        else if (L.SquishFlags == squish::kBc4 || L.SquishFlags == squish::kBc5)
            DdsDecodeChannelBlocks(L.SquishFlags == squish::kBc5 ? 2 : 1, Src, W, H, Rgba);
        else
            squish::DecompressImage(Rgba.data(), W, H, W * 4, Src, L.SquishFlags);
        return;
    }
    const int bpp = L.Bits / 8;
    const int64_t pitch = (int64_t{W} * L.Bits + 7) / 8;
    for (int32_t y = 0; y < H; ++y) {
        const uint8_t* s = Src + y * pitch;
        uint8_t* d = Rgba.data() + static_cast<size_t>(y) * W * 4;
        for (int32_t x = 0; x < W; ++x, s += bpp, d += 4) {
            uint32_t p = 0;
            for (int i = 0; i < bpp; ++i)
                p |= uint32_t{s[i]} << (8 * i);
            if (L.Luminance) {
                d[0] = d[1] = d[2] = DdsChannel(p, L.Mask[0], 0);
            } else {
                d[0] = DdsChannel(p, L.Mask[0], 0);
                d[1] = DdsChannel(p, L.Mask[1], 0);
                d[2] = DdsChannel(p, L.Mask[2], 0);
            }
            d[3] = DdsChannel(p, L.Mask[3], 255);
        }
    }
}

} // namespace

bool IsDDSContent(const uint8_t* Data, size_t Size) {
    return Size >= kDdsHeaderEnd && std::memcmp(Data, "DDS ", 4) == 0 && DdsField(Data, 4) == 124;
}

void ReadDDS(const std::vector<uint8_t>& Bytes, TRSBitmap& Bitmap, TIOParams& Params, TProgressRec& Progress,
             bool Preview) {
    const uint8_t* d = Bytes.data();
    if (!IsDDSContent(d, Bytes.size()) || DdsField(d, 76) != 32 || Params.ImageIndex() != 0) {
        SetAbort(Progress);
        return;
    }
    const int64_t h = DdsField(d, 12);
    const int64_t w = DdsField(d, 16);
    const TDdsLayout layout = DdsLayoutOf(d, Bytes.size());
    // A mip chain longer than the halvings of the larger side is no texture.
    int64_t levels = 1;
    for (int64_t s = std::max(w, h); s > 1; s /= 2)
        ++levels;
    const int64_t mips = DdsField(d, 28);
    // At the peak: the RGBA rows and the bitmap with its alpha channel.
    if (layout.Coding == TDdsCoding::Unsupported || mips > levels ||
        !ImagingHeaderFits(w, h, 9, static_cast<int64_t>(Bytes.size())) ||
        DdsSurfaceBytes(layout, w, h) >
            static_cast<int64_t>(Bytes.size() - std::min(Bytes.size(), layout.DataOffset))) {
        SetAbort(Progress);
        return;
    }
    TRSImagingLoadInfo info;
    info.FileType = kImagingDDS;
    info.CodecName = "DDS decoder";
    info.CodecVersion = "1.0";
    info.FrameWidth = static_cast<int32_t>(w);
    info.FrameHeight = static_cast<int32_t>(h);
    if (Preview) {
        PreviewImagingParams(Params, info, 8, layout.Alpha ? 4 : 3);
        return;
    }
    std::vector<uint8_t> rgba;
    DdsDecode(layout, d + layout.DataOffset, info.FrameWidth, info.FrameHeight, rgba);
    // A layout with alpha gives an alpha channel only when a pixel is not opaque (BC1 has
    // alpha only where a block uses its transparent colour; a surface of opaque alpha values
    // is an opaque picture), as the writer decides: so a surface read, written and read again
    // comes back the same.
    bool alpha = false;
    for (size_t i = 3; layout.Alpha && i < rgba.size() && !alpha; i += 4)
        alpha = rgba[i] != 255;
    if (!DeliverRGBA8(Bitmap, rgba.data(), int64_t{info.FrameWidth} * 4, info.FrameWidth, info.FrameHeight, 4,
                      alpha, Params.NativePixelFormat())) {
        SetAbort(Progress);
        return;
    }
    FinishImagingParams(Params, Bitmap, info);
}

// ---------------------------------------------------------------------------
// Writing

namespace {

void PutDdsField(std::vector<uint8_t>& H, size_t Offset, uint32_t V) {
    PutCardinalLE(H.data() + Offset, V);
}

// The image as R, G, B, A rows, and whether any alpha is below 255.
bool DdsSourceRGBA(TRSBitmap& B, std::vector<uint8_t>& Rgba) {
    const int32_t w = B.Width(), h = B.Height();
    Rgba.resize(static_cast<size_t>(w) * h * 4);
    TRSBitmap* alpha = B.AlphaChannelOpt();
    bool translucent = false;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const TRGB c = B.GetPixels(x, y);
            uint8_t* d = Rgba.data() + (static_cast<size_t>(y) * w + x) * 4;
            d[0] = c.r;
            d[1] = c.g;
            d[2] = c.b;
            d[3] = alpha ? alpha->GetPixels_rs8(x, y) : 255;
            translucent = translucent || d[3] != 255;
        }
    return translucent;
}

} // namespace

void WriteDDS(TStream& Stream, TRSBitmap& Bitmap, TIOParams& Params, TProgressRec& Progress) {
    if (Bitmap.IsEmpty()) {
        SetAbort(Progress);
        return;
    }
    const int32_t w = Bitmap.Width(), h = Bitmap.Height();
    std::vector<uint8_t> rgba;
    const bool alpha = DdsSourceRGBA(Bitmap, rgba);
    const bool lossless = Params.HDP_Lossless();
    std::vector<uint8_t> head(kDdsHeaderEnd, 0);
    std::memcpy(head.data(), "DDS ", 4);
    PutDdsField(head, 4, 124);
    // Caps, height, width, pixel format; pitch or linear size.
    PutDdsField(head, 8, 0x1 | 0x2 | 0x4 | 0x1000 | (lossless ? 0x8 : 0x80000));
    PutDdsField(head, 12, static_cast<uint32_t>(h));
    PutDdsField(head, 16, static_cast<uint32_t>(w));
    PutDdsField(head, 28, 1);
    PutDdsField(head, 76, 32);
    PutDdsField(head, 108, 0x1000); // a texture
    std::vector<uint8_t> data;
    if (lossless) {
        // 32-bit B, G, R, A (or X) pixels.
        PutDdsField(head, 20, static_cast<uint32_t>(w) * 4);
        PutDdsField(head, 80, kDdsRGB | (alpha ? kDdsAlphaPixels : 0));
        PutDdsField(head, 88, 32);
        PutDdsField(head, 92, 0xFF0000);
        PutDdsField(head, 96, 0xFF00);
        PutDdsField(head, 100, 0xFF);
        PutDdsField(head, 104, alpha ? 0xFF000000 : 0);
        data.resize(rgba.size());
        for (size_t i = 0; i < rgba.size(); i += 4) {
            data[i] = rgba[i + 2];
            data[i + 1] = rgba[i + 1];
            data[i + 2] = rgba[i];
            data[i + 3] = rgba[i + 3];
        }
    } else {
        // BC1 without alpha, BC3 with; the colour fit follows the quality.
        const int kind = alpha ? squish::kDxt5 : squish::kDxt1;
        const double q = Params.HDP_ImageQuality();
        const int fit = q >= 0.9   ? squish::kColourIterativeClusterFit
                        : q >= 0.5 ? squish::kColourClusterFit
                                   : squish::kColourRangeFit;
        data.resize(static_cast<size_t>(squish::GetStorageRequirements(w, h, kind)));
        squish::CompressImage(rgba.data(), w, h, data.data(), kind | fit);
        PutDdsField(head, 20, static_cast<uint32_t>(data.size()));
        PutDdsField(head, 80, kDdsFourCC);
        std::memcpy(head.data() + 84, alpha ? "DXT5" : "DXT1", 4);
    }
    Stream.WriteBuffer(head.data(), static_cast<int64_t>(head.size()));
    Stream.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
}

} // namespace rs
