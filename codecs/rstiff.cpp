#include "rstiff.h"
#include "rsframereader.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <numeric>

#include "byteorder.h"
#include "rastrumio.h"
#include "rsannot.h"
#include "rsccitt.h"
#include "rsdibhelpers.h"
#include "rsexif.h"
#include "rsfileframes.h"
#include "rsfloatsamples_p.h"
#include "rsimagecheck.h"
#include "rsioinject.h"
#include "rsioparams.h"
#include "rsjpeg.h"
#include "rsmarkers.h"
#include "rsmask.h"
#include "rsmath.h"
#include "rsrasterio_p.h"
#include "rsrowengine.h"
#include "rsrowsink.h"
#include "rssettings.h"
#include "rssignatures.h"
#include "rstifflzw.h"
#include "rstiffmeta.h"
#include "rstifftags_p.h"
#include "rstiffwrite.h"
#include "rsutils_sys.h"
#include "rsxbitmaps.h"
#include "rsxbitmaps_convert.h"
#include "rsxclasses.h"
#include "rsxicc.h"
#include "zwhole.h"

namespace rs {

namespace {

// Bytes that are written before they are read: growing the vector leaves them
// uninitialised (no page is touched twice for a large block).
template <class T> struct TNoInitAllocator : std::allocator<T> {
    template <class U> struct rebind { using other = TNoInitAllocator<U>; };
    TNoInitAllocator() = default;
    template <class U> TNoInitAllocator(const TNoInitAllocator<U>&) noexcept {}
    template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <class U, class... A> void construct(U* p, A&&... a) {
        ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
};
using TRawBytes = std::vector<uint8_t, TNoInitAllocator<uint8_t>>;

using namespace tifftag;

// How a decoded row is written into the bitmap; chosen once per image.
enum class TLayout : uint8_t {
    None,
    RGB8,      // RGB (or palette-less 3/4 samples) of 8 bits, optional alpha sample
    RGB16,     // RGB of 16 bits, optional alpha sample
    RGBF32,    // RGB of 32-bit floats
    RGB555,    // one 16-bit sample of 5-5-5 RGB
    Palette1,  // 1-bit palette indices
    Palette8,  // palette indices up to 8 bits (unpacked)
    Palette16, // 16-bit palette indices
    PaletteA,  // palette index and an inverted alpha sample
    Grey8,     // one grey sample up to 8 bits (unpacked, scaled)
    GreyA8,    // grey and alpha of 8 bits
    Grey16,    // one grey sample of 16 bits (or unpacked to 16), optional alpha sample
    GreyF32,   // float grey (unpacked to 32 bits) into rs32f
    Bilevel,   // 1-bit grey into rs1g
    CMYK8,     // CMYK of 8 bits, optional alpha
    CMYK16,    // CMYK of 16 bits
    Lab8,      // CIE Lab of 8 bits
    YCbCr21,   // YCbCr 8 bits subsampled 2 x 1
};

// How stored samples are brought to whole bytes before the row writers see them: as they
// stand, palette indices of fewer than 8 bits, integers scaled to 8 bits (at most 8 bits
// stored) or to 16 bits (9 to 32 bits stored; signed samples offset to unsigned first), and
// 16- and 64-bit floats as 32-bit floats.
// Float CMYK (which has no mapping of its own) goes to 16 bits as the ink 0..1.
enum class TUnpack : uint8_t { None, Index8, Int8, Int16, Float32, FloatTo16 };

// What the row writers need besides the row.
struct TWriteEnv {
    TLayout Layout = TLayout::None;
    TRSPixelFormat Format = TRSPixelFormat::rs24RGB;
    int32_t Spp = 1;
    int32_t Bps = 8;
    int32_t Photometric = 1;
    int32_t SampleFormat = 1;
    int32_t Compression = 1;
    int32_t AlphaSample = -1;     // sample index of the alpha, -1 none
    bool Associated = false;      // the alpha sample is premultiplied
    bool InvertIndexAlpha = true; // palette + alpha sample: the sample is 255 - alpha
    int32_t Grey16Shift = 8;
    const TRGB* Palette = nullptr;
    int32_t PaletteCount = 0;
    TIOParams* Params = nullptr;
    TRSConvertColorFunction Convert;
    bool RedFirst = false; // RGB8 into rows in a file's R, G, B order (rows for a writer)
};

uint8_t Unpremultiply(uint8_t c, uint8_t a) {
    if (a == 255)
        return c;
    const int32_t v = c * 255 / std::max<int32_t>(a, 1);
    return static_cast<uint8_t>(std::min(v, 255));
}

uint16_t Unpremultiply16(uint16_t c, uint16_t a) {
    if (a == 65535)
        return c;
    const int64_t v = int64_t{c} * 65535 / std::max<int64_t>(a, 1);
    return static_cast<uint16_t>(std::min<int64_t>(v, 65535));
}

TRGB PaletteAt(const TWriteEnv& e, int32_t i) {
    return i < e.PaletteCount ? e.Palette[i] : TRGB{};
}

// Writes n pixels of the unpacked row src to dst (the bitmap row at the block's column)
// and mask (the mask row at that column, or nullptr). scratch is a per-thread buffer.
void WriteRow(const TWriteEnv& e, const uint8_t* src, int32_t n, uint8_t* dst, uint8_t* mask,
              std::vector<uint8_t>& scratch) {
    using enum TRSPixelFormat;
    const int32_t spp = e.Spp;
    auto convert = [&](const void* in, TRSCMSColorSpace cs) {
        if (e.Convert)
            e.Convert(in, cs, dst, TRSCMSColorSpace::rscmsBGR, n, e.Params);
    };
    switch (e.Layout) {
    case TLayout::None:
        return;
    case TLayout::RGB8:
        if (e.RedFirst && spp == 3 && e.AlphaSample < 0) {
            std::memcpy(dst, src, static_cast<size_t>(n) * 3);
            return;
        }
        for (int32_t i = 0; i < n; ++i) {
            const uint8_t* s = src + static_cast<size_t>(i) * spp;
            uint8_t r = s[0], g = s[1], b = s[2];
            if (e.AlphaSample >= 0) {
                const uint8_t a = s[e.AlphaSample];
                if (mask)
                    mask[i] = a;
                if (e.Associated) {
                    r = Unpremultiply(r, a);
                    g = Unpremultiply(g, a);
                    b = Unpremultiply(b, a);
                }
            }
            if (e.RedFirst)
                std::swap(r, b);
            dst[i * 3] = b;
            dst[i * 3 + 1] = g;
            dst[i * 3 + 2] = r;
        }
        return;
    case TLayout::RGB16: {
        const auto* s = reinterpret_cast<const uint16_t*>(src);
        if (mask && e.AlphaSample >= 0)
            for (int32_t i = 0; i < n; ++i)
                mask[i] = static_cast<uint8_t>(s[static_cast<size_t>(i) * spp + e.AlphaSample] >> 8);
        // Three 16-bit samples of pixel i, straight (associated alpha divided out).
        auto rgb = [&](int32_t i, uint16_t* out) {
            const uint16_t* q = s + static_cast<size_t>(i) * spp;
            for (int32_t k = 0; k < 3; ++k)
                out[k] = e.Associated && e.AlphaSample >= 0 ? Unpremultiply16(q[k], q[e.AlphaSample]) : q[k];
        };
        if (e.Format == rs48RGB) {
            auto* d = reinterpret_cast<uint16_t*>(dst);
            for (int32_t i = 0; i < n; ++i)
                rgb(i, d + i * 3);
            return;
        }
        const uint16_t* in = s;
        if (spp != 3) {
            scratch.resize(static_cast<size_t>(n) * 6);
            auto* t = reinterpret_cast<uint16_t*>(scratch.data());
            for (int32_t i = 0; i < n; ++i)
                rgb(i, t + i * 3);
            in = t;
        }
        convert(in, TRSCMSColorSpace::rscmsRGB48);
        return;
    }
    case TLayout::RGBF32: {
        for (int32_t i = 0; i < n; ++i)
            for (int32_t k = 0; k < 3; ++k) {
                float v;
                std::memcpy(&v, src + (static_cast<size_t>(i) * spp + k) * 4, 4);
                if (e.Format == rs48RGB) {
                    const double w = std::min(FloatRGBGamma(v) * 65535.0, 65535.0);
                    reinterpret_cast<uint16_t*>(dst)[i * 3 + k] = static_cast<uint16_t>(w);
                } else {
                    dst[i * 3 + (2 - k)] = FloatRGBSampleTo8(v);
                }
            }
        return;
    }
    case TLayout::RGB555:
        for (int32_t i = 0; i < n; ++i) {
            const uint16_t v = static_cast<uint16_t>(src[i * 2] | (src[i * 2 + 1] << 8));
            dst[i * 3 + 2] = static_cast<uint8_t>(((v >> 10) & 31) * 8);
            dst[i * 3 + 1] = static_cast<uint8_t>(((v >> 5) & 31) * 8);
            dst[i * 3] = static_cast<uint8_t>((v & 31) * 8);
        }
        return;
    case TLayout::Palette1:
        for (int32_t i = 0; i < n; ++i) {
            const int32_t idx = (src[i >> 3] >> (7 - (i & 7))) & 1;
            if (e.Format == rs8p) {
                dst[i] = static_cast<uint8_t>(idx);
            } else {
                const TRGB c = PaletteAt(e, idx);
                std::memcpy(dst + i * 3, &c, 3);
            }
        }
        return;
    case TLayout::Palette8:
    case TLayout::PaletteA:
        for (int32_t i = 0; i < n; ++i) {
            const uint8_t idx = src[static_cast<size_t>(i) * spp];
            if (e.Format == rs8p) {
                dst[i] = idx;
            } else {
                const TRGB c = PaletteAt(e, idx);
                std::memcpy(dst + i * 3, &c, 3);
            }
            if (e.Layout == TLayout::PaletteA && mask) {
                const uint8_t a = src[static_cast<size_t>(i) * spp + 1];
                mask[i] = e.InvertIndexAlpha ? static_cast<uint8_t>(255 - a) : a;
            }
        }
        return;
    case TLayout::Palette16: {
        const auto* s = reinterpret_cast<const uint16_t*>(src);
        for (int32_t i = 0; i < n; ++i) {
            const TRGB c = PaletteAt(e, s[static_cast<size_t>(i) * spp]);
            std::memcpy(dst + i * 3, &c, 3);
        }
        return;
    }
    case TLayout::Grey8:
    case TLayout::GreyA8:
        for (int32_t i = 0; i < n; ++i) {
            uint8_t v = src[static_cast<size_t>(i) * spp];
            if (e.Layout == TLayout::GreyA8) {
                const uint8_t a = src[static_cast<size_t>(i) * spp + 1];
                if (mask)
                    mask[i] = a;
                if (e.Associated)
                    v = Unpremultiply(v, a);
            }
            // White-is-zero is turned round for every destination: the bitmap holds light.
            if (e.Photometric == 0)
                v = static_cast<uint8_t>(255 - v);
            if (e.Format == rs8g) {
                dst[i] = v;
                continue;
            }
            dst[i * 3] = dst[i * 3 + 1] = dst[i * 3 + 2] = v;
        }
        return;
    case TLayout::Grey16: {
        const auto* s = reinterpret_cast<const uint16_t*>(src);
        for (int32_t i = 0; i < n; ++i) {
            uint16_t v = s[static_cast<size_t>(i) * spp];
            if (e.AlphaSample >= 0) {
                const uint16_t a = s[static_cast<size_t>(i) * spp + e.AlphaSample];
                if (mask)
                    mask[i] = static_cast<uint8_t>(a >> 8);
                if (e.Associated)
                    v = Unpremultiply16(v, a);
            }
            if (e.Photometric == 0)
                v = static_cast<uint16_t>(~v);
            if (e.Format == rs16g) {
                reinterpret_cast<uint16_t*>(dst)[i] = v;
            } else {
                const auto g = static_cast<uint8_t>(v >> e.Grey16Shift);
                dst[i * 3] = dst[i * 3 + 1] = dst[i * 3 + 2] = g;
            }
        }
        return;
    }
    case TLayout::GreyF32:
        for (int32_t i = 0; i < n; ++i) {
            float v;
            std::memcpy(&v, src + static_cast<size_t>(i) * spp * 4, 4);
            if (e.Photometric == 0)
                v = 1.0f - v;
            std::memcpy(dst + i * 4, &v, 4);
        }
        return;
    case TLayout::Bilevel: {
        const bool invert = (e.Photometric == 0 && (e.Compression == 1 || e.Compression >= 5)) ||
                            (e.Photometric == 1 && e.Compression >= 2 && e.Compression <= 4);
        const int32_t bytes = (n + 7) / 8;
        for (int32_t i = 0; i < bytes; ++i)
            dst[i] = invert ? static_cast<uint8_t>(~src[i]) : src[i];
        return;
    }
    case TLayout::CMYK8:
    case TLayout::CMYK16: {
        scratch.resize(static_cast<size_t>(n) * 4);
        uint8_t* t = e.Format == rsCMYK ? dst : scratch.data();
        for (int32_t i = 0; i < n; ++i) {
            for (int32_t k = 0; k < 4; ++k) {
                const size_t at = static_cast<size_t>(i) * spp + k;
                const uint8_t v = e.Layout == TLayout::CMYK8
                                      ? src[at]
                                      : static_cast<uint8_t>(reinterpret_cast<const uint16_t*>(src)[at] >> 8);
                t[i * 4 + k] = static_cast<uint8_t>(255 - v);
            }
            if (mask && e.AlphaSample >= 0 && e.Layout == TLayout::CMYK8)
                mask[i] = src[static_cast<size_t>(i) * spp + e.AlphaSample];
        }
        if (e.Format != rsCMYK)
            convert(t, TRSCMSColorSpace::rscmsCMYK);
        return;
    }
    case TLayout::Lab8: {
        const uint8_t* in = src;
        if (spp != 3) {
            scratch.resize(static_cast<size_t>(n) * 3);
            for (int32_t i = 0; i < n; ++i)
                std::memcpy(scratch.data() + i * 3, src + static_cast<size_t>(i) * spp, 3);
            in = scratch.data();
        }
        convert(in, TRSCMSColorSpace::rscmsCIELab);
        return;
    }
    case TLayout::YCbCr21: {
        scratch.resize(static_cast<size_t>(n) * 3 + 6);
        for (int32_t i = 0; i < n; i += 2) {
            const uint8_t* q = src + (i / 2) * 4;
            for (int32_t k = 0; k < 2 && i + k < n; ++k) {
                scratch[(i + k) * 3] = q[k];
                scratch[(i + k) * 3 + 1] = q[2];
                scratch[(i + k) * 3 + 2] = q[3];
            }
        }
        convert(scratch.data(), TRSCMSColorSpace::rscmsYCBCR);
        return;
    }
    }
}

// ---------------------------------------------------------------------------
// Reader context

struct TBlock {
    int64_t Row = 0, Col = 0;    // where the block goes in the image
    int32_t Width = 0, Rows = 0; // its size in pixels (tiles: the whole tile)
    int64_t Offset[16] = {};     // per plane: stream position of the data
    int64_t Count[16] = {};      // per plane: bytes
    int32_t SkipRows = 0;        // rows of the (uncompressed) strip before this piece
    TRawBytes Data[16];          // per plane: the bytes read
    // The bitmap and mask rows the block's rows go to (from its first row, up to the
    // image's last); set on the reading thread just before the block is decoded.
    std::vector<uint8_t*> Dst, MaskDst;
};

// What the head of an old-style JPEG interchange stream holds: the segments a decoder needs
// (tables, frame header, restart interval, the JFIF and Adobe markers that tell the colour
// space, and a closing scan header), where the frame header keeps the frame height (so that
// one strip can be decoded as a frame of its own), and whether a scan with its data follows
// inside the stream (it is then a whole JPEG, read as it stands).
struct TJPEGHeaderScan {
    std::vector<uint8_t> Tables; // from the start of image
    size_t FrameHeight = 0;      // offset of the frame's 16-bit height in Tables; 0 without one
    bool WholeStream = false;
};

// Tables above this size are no JPEG header: they would be copied before every strip.
constexpr size_t kMaxJPEGTables = size_t{1} << 20;

TJPEGHeaderScan ScanJPEGHeader(const std::vector<uint8_t>& J) {
    TJPEGHeaderScan r;
    if (J.size() < 2 || J[0] != 0xFF || J[1] != 0xD8) {
        r.WholeStream = true; // no tables of ours: the stream is taken as it stands
        return r;
    }
    r.Tables = {0xFF, 0xD8};
    size_t p = 2;
    while (p + 4 <= J.size() && J[p] == 0xFF) {
        const uint8_t code = J[p + 1];
        if (code == 0xFF) { // fill byte
            ++p;
            continue;
        }
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD8)) {
            p += 2;
            continue;
        }
        if (code == 0xD9)
            break;
        const size_t len = (size_t{J[p + 2]} << 8) | J[p + 3];
        if (len < 2 || p + 2 + len > J.size())
            break;
        const bool frame = code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
        const bool needed = frame || code == 0xC4 || code == 0xCC || code == 0xDB || code == 0xDD ||
                            code == 0xE0 || code == 0xEE || code == 0xDA;
        if (code == 0xDA && p + 2 + len < J.size()) {
            r.WholeStream = true;
            break;
        }
        if (needed) {
            if (frame && len >= 7)
                r.FrameHeight = r.Tables.size() + 5;
            r.Tables.insert(r.Tables.end(), J.begin() + static_cast<std::ptrdiff_t>(p),
                            J.begin() + static_cast<std::ptrdiff_t>(p + 2 + len));
        }
        if (code == 0xDA)
            break;
        p += 2 + len;
    }
    return r;
}

class TTIFFReaderContext {
  public:
    int32_t ImageWidth = 0, ImageHeight = 0;
    int32_t SamplesPerPixel = 1, BitsPerSample = 1;
    int32_t RowsPerStrip = 0, TileWidth = -1, TileLength = -1;
    int32_t Photometric = 2, PlanarConfiguration = 1, Orientation = 1, Compression = 1, SampleFormat = 1;
    std::vector<int64_t> StripOffsets, StripByteCounts, TileOffsets, TileByteCounts;
    std::vector<TRGB> ColorMap;
    int32_t Predictor = 1, T4Options = 0, T6Options = 0, FillOrder = 1;
    std::vector<uint8_t> JPEGTables;
    std::string Software;
    int32_t YCbCrSubSampling[2] = {2, 2};
    int64_t JPEGProc = 0, JPEGInterchangeFormat = 0, JPEGInterchangeFormatLength = 0, JPEGRestartInterval = 0;
    std::vector<int64_t> JPEGQTables, JPEGDCTables, JPEGACTables;
    bool LittleEndian = true;
    TIOParams* RefParams = nullptr;
    TRSMask* AlphaChannel = nullptr;
    bool IgnoreAlpha = false;
    int32_t ExtraSamples = 0;
    std::vector<int32_t> ExtraSamplesVal;
    TRSTIFFIFDReader MainIFD;
    int64_t StreamSize = 0;

    void ReadStream(TRSBitmap& Bitmap, TStream& Stream, int32_t& numi, TIOParams& IOParams,
                    TProgressRec& Progress, bool Preview, std::unique_ptr<TRSMask>& Alpha, bool TranslateBase,
                    bool IgnoreAlpha_, bool IsExifThumb, bool IsEXIFData, const TTIFFHeader* ProvidedHeader);

    // The checks of the sample layout and of the declared image against the data the file
    // holds, before anything is allocated; false: no image (the abort flag is for the caller).
    bool CheckLayout(TIOParams& p);
    // Leaves in the parameters the bits and samples of the bitmap (and alpha) delivered.
    void ReportDelivered(TIOParams& p, const TRSBitmap& Bitmap) const;
    // The data bytes of the image's blocks that the stream holds (what a count claims
    // beyond the end of the stream is not there).
    int64_t HeldBytes() const;
    // Whether the stored bytes of a block are bit-reversed before they are decoded
    // (FillOrder 2; the fax decoders and JPEG take the order themselves).
    bool ReversesRawBytes() const {
        return FillOrder == 2 && !(Compression >= 2 && Compression <= 4) && Compression != 6 &&
               Compression != 7;
    }
    // The unpacking of the stored samples and the sample size and format it gives.
    void PlanUnpack();
    int32_t UnpackedBits() const;
    int32_t UnpackedSampleFormat() const;
    TUnpack Unpacking() const { return fUnpack; }
    const TWriteEnv& Env() const { return fEnv; }
    TRSPixelFormat ChoosePixelFormat(bool Native) const;
    void ChooseLayout(TRSPixelFormat Format, bool WithAlpha);

  private:
    TWriteEnv fEnv;
    TUnpack fUnpack = TUnpack::None;

    void ReadTags(TIOParams& p);
    void ReadColorMap();
    int64_t RowBytesOf(int64_t Width) const;
    bool DecodePixels(TRSBitmap& Bitmap, TStream& Stream, TProgressRec& Progress);
    // The image's strips or tiles in file order; false (and the abort flag) when it has none
    // or a block's size is impossible. Missing: data outside the file.
    bool ListBlocks(std::vector<TBlock>& Blocks, bool& Missing, TProgressRec& Progress) const;
    // Reads and decodes Blocks[First .. End) on the row engine's ordered job, each block
    // into the rows MapRows gives it; Target the bitmap written (nullptr: rows in memory, and
    // no JPEG blocks). False (and the abort flag) when a block failed.
    struct TDecodeProgress {
        int64_t RowsDone = 0;
        int32_t LastPercent = -1;
    };
    bool DecodeBlocks(std::vector<TBlock>& Blocks, size_t First, size_t End, TStream& Stream,
                      TProgressRec& Progress, TRSBitmap* Target, const std::function<void(TBlock&)>& MapRows,
                      TDecodeProgress& Done);
    // Reports the rows Done decoded as progress (on the calling thread); false once the read
    // is to stop.
    bool ReportRows(TProgressRec& Progress, TDecodeProgress& Done) const;

  public:
    // Set before ReadStream: receives the page's strips and layout when the page was read whole
    // and its strips can be written back as they are (else its Width stays 0).
    TRSTIFFStoredPage* Stored = nullptr;
    // With Stored: a page that would be kept but whose compressed strips do not decode whole
    // (an undefined LZW code, data that end before the page's rows, which a read fills with
    // zeros) fails the read when set, and is read as usual but not kept when not.
    bool FailShortStrips = false;
    // Fills Stored from the page read; Turned: the picture was turned to its orientation.
    void KeepStoredPage(TStream& Stream, bool Turned) const;
    // Rows instead of a bitmap: set before ReadStream, which then hands the rows to the sink
    // (or declines the image, Declined set, before any row is read).
    TRSRowSink* RowSink = nullptr;
    bool Declined = false;
    bool Started = false;  // the sink took the image
    bool Finished = false; // and was told the rows ended

  private:
    // Set by a block whose compressed data decoded to fewer bytes than its rows hold.
    mutable std::atomic<bool> fShortBlock{false};
    // The image's rows, decoded in bands of whole strips or tile rows, to RowSink.
    bool DecodeToSink(TStream& Stream, TProgressRec& Progress);
    class TRowDecoder;
    void UndoPredictor(uint8_t* row, int32_t pixels, int32_t samples) const;
    void SwapSamples(uint8_t* row, int64_t bytes) const;
    const uint8_t* Unpack(const uint8_t* row, int32_t pixels, std::vector<uint8_t>& buf) const;
    bool DecodeBlock(TBlock& b, std::vector<uint8_t>& scratch) const;
    // Writes Rows decoded rows of block b (row r at r x RowBytesOf(b.Width) in each plane) to
    // the image rows Dst[0 .. Rows) (a null row is passed over) and the alpha rows MaskDst
    // (null: none): samples in host order, predictor undone, unpacked, in the bitmap's layout.
    void WriteBlockRows(const TBlock& b, TRawBytes* Plane, int32_t Rows, uint8_t* const* Dst,
                        uint8_t* const* MaskDst, std::vector<uint8_t>& scratch) const;
    // Reads the bytes of block b's planes into b.Data (bits turned round where the fill order
    // asks it); the stream is read on the calling thread only.
    void ReadBlockData(TBlock& b, TStream& Stream) const;
    // The rows of a block's planes (the bytes read, in b.Data) decoded a piece at a time, at
    // most about PieceBytes a piece: the decoders' state is kept between pieces.
    class TBlockRows {
      public:
        TBlockRows(const TTIFFReaderContext& C, const TBlock& B, int64_t PieceBytes = int64_t{8} << 20);
        ~TBlockRows();
        TBlockRows(const TBlockRows&) = delete;
        TBlockRows& operator=(const TBlockRows&) = delete;
        // The rows of a piece.
        int32_t PieceRows() const { return fPieceRows; }
        // Decodes the next Count rows (at most PieceRows) of every plane into Planes(); false
        // when a plane's data cannot be decoded (its rows from there on are zeros).
        bool Next(int32_t Count);
        TRawBytes* Planes() { return fPlane; }
        // Whether every row so far came whole from the data.
        bool Whole() const;

      private:
        int32_t fPlanes = 1, fPieceRows = 1;
        int64_t fRowBytes = 0;
        std::unique_ptr<TRowDecoder> fDecoders[16];
        TRawBytes fPlane[16];
    };
    bool DecodeJPEGBlock(TBlock& b, TRSBitmap& Bitmap) const;
    void ReadOldJPEG(TRSBitmap& Bitmap, TStream& Stream, TProgressRec& Progress);
    void ReadOldJPEGStrips(TRSBitmap& Bitmap, TStream& Stream, TProgressRec& Progress,
                           const TJPEGHeaderScan& Head);
    std::vector<uint8_t> BuildJPEGFromTIFFTables(TStream& Stream, int32_t Width, int32_t Height,
                                                 const std::vector<uint8_t>& Data) const;
};

int64_t TTIFFReaderContext::RowBytesOf(int64_t Width) const {
    const int64_t spp = PlanarConfiguration == 2 ? 1 : SamplesPerPixel;
    if (Photometric == 6 && Compression != 7 && YCbCrSubSampling[0] == 2 && YCbCrSubSampling[1] == 1 &&
        BitsPerSample == 8 && SamplesPerPixel == 3)
        return (Width + 1) / 2 * 4;
    const int64_t bits = Width * spp * BitsPerSample;
    return (bits + 7) / 8;
}

void TTIFFReaderContext::ReadColorMap() {
    ColorMap.clear();
    const int32_t t = MainIFD.FindTAG(kColorMap);
    if (t < 0 || BitsPerSample < 1 || BitsPerSample > 16)
        return;
    // Never more entries than the tag holds.
    const int64_t n = std::min<int64_t>(int64_t{1} << BitsPerSample, MainIFD.GetDataNum(t) / 3);
    if (n < 1)
        return;
    std::vector<int64_t> v;
    if (MainIFD.ReadArrayIntegers(v, kColorMap) < 3 * n)
        return;
    int64_t biggest = 0;
    for (int64_t i = 0; i < 3 * n; ++i)
        biggest = std::max(biggest, v[static_cast<size_t>(i)] & 0xFFFF);
    const int shift = biggest < 256 ? 0 : 8;
    ColorMap.resize(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) {
        auto& c = ColorMap[static_cast<size_t>(i)];
        c.r = static_cast<uint8_t>((v[static_cast<size_t>(i)] & 0xFFFF) >> shift);
        c.g = static_cast<uint8_t>((v[static_cast<size_t>(n + i)] & 0xFFFF) >> shift);
        c.b = static_cast<uint8_t>((v[static_cast<size_t>(2 * n + i)] & 0xFFFF) >> shift);
    }
}

std::string CutAtNul(std::string s) {
    const auto z = s.find('\0');
    if (z != std::string::npos)
        s.resize(z);
    return s;
}

} // namespace

// ---------------------------------------------------------------------------
// Directory

namespace {

void TTIFFReaderContext::ReadTags(TIOParams& p) {
    const TRSTIFFIFDReader& m = MainIFD;
    auto i32 = [&](uint16_t tag, int64_t def) {
        return static_cast<int32_t>(std::clamp<int64_t>(m.ReadInteger(tag, 0, def), INT32_MIN, INT32_MAX));
    };
    // A size is one integer (SHORT or LONG as written; any integer type as libraries read
    // it); a tag of another type or count holds no size, and the image is refused rather
    // than given a side read from its first value.
    auto size = [&](uint16_t tag, int32_t missing, int32_t misfit) {
        const int32_t t = m.FindTAG(tag);
        if (t < 0)
            return missing;
        const uint16_t type = m.GetDataType(t);
        const bool integer = type == TIFF_BYTE || type == TIFF_SHORT || type == TIFF_LONG ||
                             type == TIFF_SBYTE || type == TIFF_SSHORT || type == TIFF_SLONG ||
                             type == TIFF_LONG8 || type == TIFF_SLONG8;
        if (m.GetDataNum(t) != 1 || !integer)
            return misfit;
        return i32(tag, misfit);
    };
    TileWidth = size(kTileWidth, -1, 0);
    TileLength = size(kTileLength, -1, 0);
    ImageWidth = size(kImageWidth, 0, 0);
    ImageHeight = size(kImageLength, 0, 0);
    if (p.TIFF_GetTile() != -1 && TileWidth > 0 && TileLength > 0) {
        ImageWidth = TileWidth;
        ImageHeight = TileLength;
    }
    SamplesPerPixel = std::max(1, i32(kSamplesPerPixel, 1));
    {
        // One value per sample; values beyond SamplesPerPixel describe nothing and are not
        // looked at.
        std::vector<int64_t> b;
        const int32_t n = std::min(m.ReadArrayIntegers(b, kBitsPerSample), SamplesPerPixel);
        BitsPerSample = n > 0 ? static_cast<int32_t>(b[0]) : (m.FindTAG(kBitsPerSample) >= 0 ? 0 : 1);
        for (int32_t k = 0; k < n; ++k)
            if (b[static_cast<size_t>(k)] != b[0])
                BitsPerSample = -1; // differing sizes: refused below
    }
    const int64_t rps = m.ReadInteger(kRowsPerStrip, 0, ImageHeight) & 0xFFFFFFFF;
    RowsPerStrip =
        (rps == 0 || rps == 0xFFFFFFFF || rps > ImageHeight) ? ImageHeight : static_cast<int32_t>(rps);
    SampleFormat = i32(kSampleFormat, 1);
    Photometric = i32(kPhotometric, 2);
    // Without the tag, fewer samples than RGB needs are grey (as the common readers take
    // them); a one-sample RGB stated in the file stays 5-5-5 RGB.
    if (m.FindTAG(kPhotometric) < 0 && SamplesPerPixel < 3 && BitsPerSample != 1)
        Photometric = 1;
    PlanarConfiguration = i32(kPlanarConfiguration, 1);
    Orientation = i32(kOrientation, 1);
    Compression = i32(kCompression, 1);
    Predictor = i32(kPredictor, 1);
    T4Options = i32(kT4Options, 0);
    T6Options = i32(kT6Options, 0);
    FillOrder = i32(kFillOrder, 1);
    if (FillOrder != 1 && FillOrder != 2)
        FillOrder = 1;
    Software = CutAtNul(m.ReadString(kSoftware, true));
    JPEGProc = m.ReadInteger(kJPEGProc, 0, 0);
    JPEGInterchangeFormat = m.ReadInteger(kJPEGInterchangeFormat, 0, 0);
    JPEGInterchangeFormatLength = m.ReadInteger(kJPEGInterchangeFormatLength, 0, 0);
    JPEGRestartInterval = m.ReadInteger(kJPEGRestartInterval, 0, 0);
    m.ReadArrayIntegers(JPEGQTables, 519);
    m.ReadArrayIntegers(JPEGDCTables, 520);
    m.ReadArrayIntegers(JPEGACTables, 521);
    {
        std::vector<int64_t> x;
        const int32_t n = std::min(m.ReadArrayIntegers(x, kExtraSamples), 10);
        ExtraSamplesVal.assign(x.begin(), x.begin() + std::max(n, 0));
        ExtraSamples = n > 0 ? static_cast<int32_t>(x[0]) : 0;
    }
    for (int k = 0; k < 2; ++k) {
        YCbCrSubSampling[k] = static_cast<int32_t>(m.ReadInteger(kYCbCrSubSampling, k, 2));
        if (YCbCrSubSampling[k] == 0)
            YCbCrSubSampling[k] = 2;
    }
    m.ReadArrayIntegers(StripOffsets, kStripOffsets);
    m.ReadArrayIntegers(StripByteCounts, kStripByteCounts);
    m.ReadArrayIntegers(TileOffsets, kTileOffsets);
    m.ReadArrayIntegers(TileByteCounts, kTileByteCounts);
    if (auto t = m.ReadRawData(kJPEGTables))
        JPEGTables.assign(t->begin(), t->end());
    if (SamplesPerPixel == 1 && BitsPerSample == 1 && Compression >= 1 && Compression <= 4 &&
        Photometric == 2)
        Photometric = 0;
    ReadColorMap();
}

} // namespace

// ---------------------------------------------------------------------------
// Reading

void TTIFFReaderContext::ReadStream(TRSBitmap& Bitmap, TStream& Stream, int32_t& numi, TIOParams& IOParams,
                                    TProgressRec& Progress, bool Preview, std::unique_ptr<TRSMask>& Alpha,
                                    bool TranslateBase, bool IgnoreAlpha_, bool IsExifThumb, bool IsEXIFData,
                                    const TTIFFHeader* ProvidedHeader) {
    numi = 0;
    RefParams = &IOParams;
    TIOParams& p = IOParams;
    const int64_t base = TranslateBase ? Stream.Position() : 0;
    StreamSize = Stream.Size();
    MainIFD.Stream = &Stream;
    MainIFD.StreamBase = base;
    bool le = true, big = false;
    int64_t first = 0;
    int32_t vfs = 4;
    if (StreamSize < 0 || !ReadTIFFHeader(Stream, ProvidedHeader, le, first, vfs, big))
        return SetAbort(Progress);
    LittleEndian = le;
    MainIFD.LittleEndian = le;
    MainIFD.IsBigTIFF = big;
    MainIFD.DataPosSize = vfs;
    const bool loaded = MainIFD.ReadIFD(p.TIFF_ImageIndex(), first, numi);
    p.SetImageCount(numi);
    if (!loaded)
        return SetAbort(Progress);
    if (p.TIFF_SubIndex() >= 0) {
        const int64_t off = MainIFD.ReadInteger(kSubIFDs, p.TIFF_SubIndex(), 0);
        if (off != 0) {
            int32_t cnt = 0;
            MainIFD.Clear();
            if (!MainIFD.ReadIFD(0, off, cnt))
                return SetAbort(Progress);
        }
    }
    ReadTags(p);
    if (BitsPerSample <= 0)
        return SetAbort(Progress);

    // Parameters.
    p.SetBitsPerSample(BitsPerSample);
    p.SetSamplesPerPixel(SamplesPerPixel);
    p.SetWidth(ImageWidth);
    p.SetHeight(ImageHeight);
    p.SetOriginalWidth(ImageWidth);
    p.SetOriginalHeight(ImageHeight);
    p.SetTIFF_BigTIFF(big);
    p.SetTIFF_ByteOrder(le ? TIOByteOrder::ioLittleEndian : TIOByteOrder::ioBigEndian);
    p.SetImageCount(numi);
    p.SetTIFF_PlanarConf(PlanarConfiguration);
    p.SetTIFF_FillOrder(FillOrder);
    p.SetTIFF_Compression(TIFFCompressionToParam(Compression, T4Options));
    p.SetTIFF_PhotometInterpret(TIFFPhotometricToParam(Photometric));
    p.SetTIFF_DocumentName(CutAtNul(MainIFD.ReadString(kDocumentName, true)));
    p.SetTIFF_ImageDescription(CutAtNul(MainIFD.ReadString(kImageDescription, true)));
    p.SetTIFF_PageName(CutAtNul(MainIFD.ReadString(kPageName, true)));
    p.SetTIFF_PageNumber(static_cast<int32_t>(MainIFD.ReadInteger(kPageNumber, 0, 0)));
    p.SetTIFF_PageCount(static_cast<int32_t>(MainIFD.ReadInteger(kPageNumber, 1, 0)));
    p.SetTIFF_NewSubfileType(static_cast<int32_t>(MainIFD.ReadInteger(kNewSubfileType, 0, 0)));
    // EXIF, GPS, interoperability and the image fields of the main directory.
    ReadTIFFEXIFTags(MainIFD, p, IsEXIFData, p.GetMetaData());
    p.SetTIFF_Orientation(Orientation);
    auto raw = [&](uint16_t tag) { return MainIFD.ReadRawData(tag).value_or(TRSArrayOfByte{}); };
    p.SetTIFF_PhotoshopImageResources(raw(kPhotoshopResources));
    p.SetTIFF_PhotoshopImageSourceData(raw(kPhotoshopSourceData));
    if (auto a = MainIFD.ReadRawData(kImagingAnnot); a && !a->empty())
        p.ImagingAnnot()->LoadFromStandardBuffer(a->data(), static_cast<int32_t>(a->size()));
    if (auto icc = MainIFD.ReadRawData(kICCProfile); icc && !icc->empty())
        p.InputICCProfile()->LoadFromBuffer(icc->data(), static_cast<int32_t>(icc->size()));
    if (p.GetMetaData()) {
        if (auto* iptc = p.IPTC_Info()) {
            iptc->Clear();
            if (auto b = MainIFD.ReadRawData(kIPTC); b && !b->empty())
                iptc->LoadFromStandardBuffer(std::span<const uint8_t>(b->data(), b->size()));
        }
    }
    p.InitColorMap(static_cast<int32_t>(ColorMap.size()), ColorMap.empty() ? nullptr : ColorMap.data());
    // Resolution: the EXIF fields already hold dots per inch.
    auto* gs = GetGlobalSettings();
    const double factor = p.EXIF_ResolutionUnit() == 3 ? 2.54 : 1.0;
    {
        const double xr = p.EXIF_XResolution(), yr = p.EXIF_YResolution();
        const int64_t dx = Round(xr), dy = Round(yr);
        // DpiX and DpiY rounded (setting them also sets the EXIF fields, which keep their
        // whole value in dots per inch).
        p.SetDpiX(dx > 0 && dx <= INT32_MAX ? static_cast<int32_t>(dx) : gs->DefaultDPIX());
        p.SetDpiY(dy > 0 && dy <= INT32_MAX ? static_cast<int32_t>(dy) : gs->DefaultDPIY());
    }
    auto pos = [&](uint16_t tag) {
        const double v = MainIFD.ReadURational(tag, 0, 0) * factor;
        return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
    };
    p.SetTIFF_XPos(pos(kXPosition));
    p.SetTIFF_YPos(pos(kYPosition));

    if ((ImageWidth <= 0 || ImageHeight <= 0) && !IsExifThumb)
        return SetAbort(Progress);
    IgnoreAlpha = IgnoreAlpha_;
    if (Preview)
        return;

    if (IsExifThumb && (ImageWidth > 1024 || ImageHeight > 1024))
        return SetAbort(Progress);
    const bool oldJPEG =
        (Compression == 6 || (JPEGInterchangeFormat != 0 && Compression != 5 && Compression != 7)) &&
        JPEGProc < 2;
    if (oldJPEG) {
        // The JPEG reader checks its frame; the mask below is bounded by the data first.
        TRSImageHeader h;
        h.Width = ImageWidth;
        h.Height = ImageHeight;
        h.BitsPerPixel = 24;
        h.Compression = TRSCompressionKind::ckJPEG;
        if (ImageWidth > 0 && ImageHeight > 0 &&
            CheckImageHeader(h, StreamSize - MainIFD.StreamBase).Result == TRSReadResult::irFailed)
            return SetAbort(Progress);
    } else if (!CheckLayout(p)) {
        return SetAbort(Progress);
    }

    // Alpha.
    // Extra samples that ExtraSamples marks as neither associated nor unassociated alpha are
    // data of unspecified meaning: they stay out of the alpha channel.
    const bool unspecifiedExtras =
        !ExtraSamplesVal.empty() && std::none_of(ExtraSamplesVal.begin(), ExtraSamplesVal.end(),
                                                 [](int32_t v) { return v == 1 || v == 2; });
    const bool wantsAlpha =
        !IgnoreAlpha && !unspecifiedExtras &&
        ((SamplesPerPixel == 4 && ExtraSamples == 2) || (SamplesPerPixel >= 4 && !ExtraSamplesVal.empty()) ||
         (SamplesPerPixel == 2 && BitsPerSample == 8) ||
         (SamplesPerPixel >= 2 && !ExtraSamplesVal.empty() && ExtraSamplesVal[0] == 1) ||
         (SamplesPerPixel == 4 && Photometric == 2));
    if (RowSink) {
        // Rows go to a writer only where the image is its rows as decoded into 24-bit
        // colour: no alpha, no turn, no colour profile, no JPEG, float or native layout.
        const bool turn = p.TIFF_EnableAdjustOrientation() && Orientation > 1 && Orientation <= 8;
        const bool profile = p.InputICCProfile_Assigned() && p.InputICCProfile()->IsValid();
        if (oldJPEG || Compression == 7 || wantsAlpha || Alpha || turn || profile || p.TIFF_GetTile() >= 0 ||
            ChoosePixelFormat(p.NativePixelFormat()) != TRSPixelFormat::rs24RGB) {
            Declined = true;
            return;
        }
        if (!DecodeToSink(Stream, Progress))
            SetAbort(Progress);
        return;
    }
    if (wantsAlpha && !Alpha)
        Alpha = std::make_unique<TRSMask>();
    if (Alpha && ImageWidth > 0 && ImageHeight > 0) {
        Alpha->AllocateBits(ImageWidth, ImageHeight, 8, true);
        Alpha->Fill(255);
        Alpha->SetFull(true);
    } else {
        IgnoreAlpha = true;
    }
    AlphaChannel = IgnoreAlpha ? nullptr : Alpha.get();

    // Pixels.
    const TRSDataAccess savedAccess = Bitmap.Access();
    struct TRestore {
        TRSBitmap& B;
        TRSDataAccess A;
        ~TRestore() { B.SetAccess(A); }
    } restore{Bitmap, savedAccess};
    if (oldJPEG) {
        ReadOldJPEG(Bitmap, Stream, Progress);
        ReportDelivered(p, Bitmap);
        return;
    }

    const TRSPixelFormat pf = ChoosePixelFormat(p.NativePixelFormat());
    const bool floatTemp = !p.NativePixelFormat() && pf == TRSPixelFormat::rs32f;
    TRSBitmap temp;
    TRSBitmap& target = floatTemp ? temp : Bitmap;
    {
        TRSDataAccess writeOnly;
        writeOnly.Include(TRSDataAccessItem::rsdWrite);
        target.SetAccess(writeOnly);
    }
    if (!target.Allocate(ImageWidth, ImageHeight, pf))
        return SetAbort(Progress);
    if (IsExifThumb)
        target.Fill(0.0);
    if (pf == TRSPixelFormat::rs8p) {
        for (int32_t i = 0; i < 256; ++i)
            target.SetPalette(i, i < static_cast<int32_t>(ColorMap.size()) ? ColorMap[static_cast<size_t>(i)]
                                                                           : TRGB{});
        target.SetPaletteUsed(std::clamp<int32_t>(static_cast<int32_t>(ColorMap.size()), 1, 256));
    }
    ChooseLayout(pf, AlphaChannel != nullptr);
    DecodePixels(target, Stream, Progress);
    if (pf == TRSPixelFormat::rs32f && p.TIFF_Normalize32fImages())
        target.Normalize();
    if (floatTemp) {
        Bitmap.Allocate(ImageWidth, ImageHeight, TRSPixelFormat::rs24RGB);
        CopyAndConvertFormat(Bitmap, temp);
    }
    Bitmap.SetAccess(savedAccess);
    target.Changed();
    if (AlphaChannel)
        AlphaChannel->SyncFull();
    const bool turned = p.TIFF_EnableAdjustOrientation() && Orientation > 1 && Orientation <= 8;
    if (turned)
        ApplyExifOrientation(Bitmap, Orientation);
    ReportDelivered(p, Bitmap);
    if (Stored && !Aborted(Progress) && p.TIFF_SubIndex() < 0) {
        KeepStoredPage(Stream, turned);
        if (fShortBlock && Stored->Width > 0) {
            // Strips written back as they are must hold the page the read gave, not less.
            *Stored = {};
            if (FailShortStrips)
                SetAbort(Progress);
        }
        Stored->ReadCompression = static_cast<int32_t>(p.TIFF_Compression());
        Stored->ReadPhotometric = static_cast<int32_t>(p.TIFF_PhotometInterpret());
        Stored->ReadBits = p.BitsPerSample();
        Stored->ReadSamples = p.SamplesPerPixel();
    }
}

void TTIFFReaderContext::KeepStoredPage(TStream& Stream, bool Turned) const {
    TRSTIFFStoredPage& page = *Stored;
    page = {};
    const int32_t colour = Photometric == 2 ? 3 : 1;
    const int64_t rows = std::max(RowsPerStrip, 1);
    const int64_t strips = (ImageHeight + rows - 1) / rows;
    const bool layout = !Turned && TileWidth <= 0 && TileLength <= 0 && TileOffsets.empty() &&
                        (PlanarConfiguration == 1 || SamplesPerPixel == 1) && FillOrder == 1 &&
                        (Compression == 1 || Compression == 5 || Compression == 8 || Compression == 32946 ||
                         Compression == 32773) &&
                        (Photometric == 0 || Photometric == 1 || Photometric == 2) &&
                        (BitsPerSample <= 8 || LittleEndian) &&
                        SamplesPerPixel == colour + static_cast<int32_t>(ExtraSamplesVal.size()) &&
                        SamplesPerPixel <= 16 && BitsPerSample <= 64 && ImageWidth > 0 && ImageHeight > 0 &&
                        static_cast<int64_t>(StripOffsets.size()) == strips &&
                        static_cast<int64_t>(StripByteCounts.size()) == strips;
    if (!layout)
        return;
    // Each strip's bytes (stored rows: the rows' size, as reading takes them), all inside the
    // stream; a page that holds more than its pixels would need is not worth keeping.
    const int64_t base = MainIFD.StreamBase, rowBytes = RowBytesOf(ImageWidth);
    std::vector<uint32_t> counts(static_cast<size_t>(strips));
    int64_t total = 0;
    for (int64_t i = 0; i < strips; ++i) {
        const int64_t off = StripOffsets[static_cast<size_t>(i)] + base;
        const int64_t cnt = Compression == 1 ? rowBytes * std::min<int64_t>(rows, ImageHeight - i * rows)
                                             : StripByteCounts[static_cast<size_t>(i)];
        if (off < 0 || cnt <= 0 || cnt > 0xFFFFFFFFLL || cnt > StreamSize - off)
            return;
        counts[static_cast<size_t>(i)] = static_cast<uint32_t>(cnt);
        total += cnt;
    }
    if (total > 2 * rowBytes * ImageHeight + 4096)
        return;
    std::vector<uint8_t> data(static_cast<size_t>(total));
    int64_t at = 0;
    for (int64_t i = 0; i < strips; ++i) {
        Stream.SetPosition(StripOffsets[static_cast<size_t>(i)] + base);
        const int64_t n = counts[static_cast<size_t>(i)];
        if (Stream.ReadFully(data.data() + at, n) != n)
            return;
        at += n;
    }
    page.Width = ImageWidth;
    page.Height = ImageHeight;
    page.BitsPerSample = static_cast<uint16_t>(BitsPerSample);
    page.SamplesPerPixel = static_cast<uint16_t>(SamplesPerPixel);
    page.Compression = static_cast<uint16_t>(Compression);
    page.Photometric = static_cast<uint16_t>(Photometric);
    page.Predictor = static_cast<uint16_t>(std::clamp(Predictor, 0, 0xFFFF));
    page.SampleFormat = static_cast<uint16_t>(std::clamp(SampleFormat, 0, 0xFFFF));
    for (const int32_t v : ExtraSamplesVal)
        page.ExtraSamples.push_back(static_cast<uint16_t>(std::clamp(v, 0, 0xFFFF)));
    page.RowsPerStrip = static_cast<int32_t>(rows);
    page.Counts = std::move(counts);
    page.Data = std::move(data);
}

bool TTIFFReaderContext::CheckLayout(TIOParams& p) {
    if (ImageWidth <= 0 || ImageHeight <= 0)
        return false;
    if (SamplesPerPixel == 1 && BitsPerSample == 1 && Photometric == 2) {
        Photometric = 1;
        p.SetTIFF_PhotometInterpret(TIOTIFFPhotometInterpret::ioTIFF_BLACKISZERO);
    }
    if (SamplesPerPixel > 16 || BitsPerSample > 64)
        return false;
    // The declared image against the data the file holds, before anything is allocated.
    // Tiles are decoded whole: the image counts as whole tiles.
    TRSImageHeader h;
    const bool tiled = TileWidth > 0 && TileLength > 0;
    h.Width = tiled ? (int64_t{ImageWidth} + TileWidth - 1) / TileWidth * TileWidth : ImageWidth;
    h.Height = tiled ? (int64_t{ImageHeight} + TileLength - 1) / TileLength * TileLength : ImageHeight;
    h.BitsPerPixel = static_cast<int32_t>(std::min<int64_t>(int64_t{SamplesPerPixel} * BitsPerSample, 1024));
    switch (Compression) {
    case 1:
        h.Compression = TRSCompressionKind::ckNone;
        break;
    case 5:
        h.Compression = TRSCompressionKind::ckLZW;
        break;
    case 8:
    case 32946:
        h.Compression = TRSCompressionKind::ckDeflate;
        break;
    case 32773:
        h.Compression = TRSCompressionKind::ckRLE;
        break;
    case 6:
    case 7:
        h.Compression = TRSCompressionKind::ckJPEG;
        break;
    default:
        h.Compression = TRSCompressionKind::ckUnbounded;
        break;
    }
    // A compression this reader cannot decode gives no image rather than an empty one.
    static constexpr int32_t kKnown[] = {1, 2, 3, 4, 5, 6, 7, 8, 32773, 32946};
    if (std::find(std::begin(kKnown), std::end(kKnown), Compression) == std::end(kKnown))
        return false;
    // The fax codings give one bit per pixel: rows of any other sample layout would be read
    // past the decoded bytes.
    if (Compression >= 2 && Compression <= 4 && (BitsPerSample != 1 || SamplesPerPixel != 1))
        return false;

    PlanUnpack();
    const TRSPixelFormat pf = ChoosePixelFormat(p.NativePixelFormat());
    // A sample layout no row writer takes gives no image rather than a blank one.
    if (Compression != 7) {
        ChooseLayout(pf, false);
        if (fEnv.Layout == TLayout::None)
            return false;
    }
    const int64_t held = HeldBytes();
    const TRSImageCheck c = CheckImageHeader(h, held);
    if (c.Result == TRSReadResult::irFailed)
        return false;
    // What the image costs once delivered: the bitmap (and a float image's 24-bit copy) and
    // an alpha mask. A small image passes on its own; a large one needs the data: stored
    // rows at least half there, coded data within the coding's ratio, fax data within
    // kFaxRatio and one bit per row at the least.
    constexpr int64_t kFreeDelivered = int64_t{64} << 20;
    constexpr int64_t kFaxRatio = 4096;
    const int64_t pixels = int64_t{ImageWidth} * ImageHeight;
    int64_t bpp = PixelFormatToBitsPerPixel(pf) + 8;
    if (!p.NativePixelFormat() && pf == TRSPixelFormat::rs32f)
        bpp += 24;
    const int64_t delivered = pixels / 8 * bpp;
    const int64_t stored = c.DataBytes;
    switch (h.Compression) {
    case TRSCompressionKind::ckNone:
        if (stored > 2 * held + RSRatioFreeBytes || (delivered > kFreeDelivered && stored > 2 * held))
            return false;
        break;
    case TRSCompressionKind::ckUnbounded:
        if ((stored > RSRatioFreeBytes || delivered > kFreeDelivered) &&
            (stored > held * kFaxRatio || ImageHeight > held * 8))
            return false;
        break;
    default:
        if (delivered > kFreeDelivered && stored > held * MaxCompressionRatio(h.Compression))
            return false;
        break;
    }
    return true;
}

int64_t TTIFFReaderContext::HeldBytes() const {
    const bool tiled = TileWidth > 0 && TileLength > 0;
    const bool useTiles = tiled && !TileOffsets.empty();
    const std::vector<int64_t>& offsets = useTiles ? TileOffsets : StripOffsets;
    const std::vector<int64_t>& counts = useTiles ? TileByteCounts : StripByteCounts;
    // The union of the blocks' byte ranges inside the stream: blocks that share their bytes
    // count once.
    std::vector<std::pair<int64_t, int64_t>> ranges;
    ranges.reserve(offsets.size());
    const int64_t base = MainIFD.StreamBase;
    for (size_t i = 0; i < offsets.size(); ++i) {
        const int64_t off = offsets[i] + base;
        if (offsets[i] < 0 || off >= StreamSize)
            continue;
        int64_t cnt = i < counts.size() ? counts[i] : 0;
        if (cnt <= 0 || cnt > StreamSize - off)
            cnt = StreamSize - off;
        ranges.emplace_back(off, off + cnt);
    }
    return codec_detail::CoveredBytes(ranges);
}

void TTIFFReaderContext::ReportDelivered(TIOParams& p, const TRSBitmap& Bitmap) const {
    using enum TRSPixelFormat;
    if (Bitmap.Width() <= 0 || Bitmap.Height() <= 0)
        return;
    int32_t bits = 8, samples = 3;
    switch (Bitmap.PixelFormat()) {
    case rs1g:
        bits = 1, samples = 1;
        break;
    case rs8p: // the palette's indices: as many bits as the file's (the palette is kept)
        bits = std::clamp(BitsPerSample, 1, 8), samples = 1;
        break;
    case rs8g:
        samples = 1;
        break;
    case rs16g:
        bits = 16, samples = 1;
        break;
    case rs32f:
        bits = 32, samples = 1;
        break;
    case rs48RGB:
        bits = 16;
        break;
    case rsCMYK:
        samples = 4;
        break;
    default:
        break;
    }
    if (AlphaChannel)
        ++samples;
    p.SetBitsPerSample(bits);
    p.SetSamplesPerPixel(samples);
}

namespace {

TRSPixelFormat TTIFFReaderContext::ChoosePixelFormat(bool Native) const {
    using enum TRSPixelFormat;
    // The sample size and format once unpacked (sub-byte samples as bytes, odd sizes as 16
    // bits, 16- and 64-bit floats as 32-bit ones).
    const int32_t b = UnpackedBits(), s = SamplesPerPixel, ph = Photometric;
    const int32_t sf = UnpackedSampleFormat();
    if (BitsPerSample == 1 && s == 1 && ph != 3)
        return rs1g;
    if (!Native)
        return (b == 32 && ph < 2 && sf == 3) ? rs32f : rs24RGB;
    // Palettes of up to 8 bits keep their indices (and so their exact colours).
    if (b == 8 && (s == 1 || s == 2) && ph == 3)
        return rs8p;
    if (b == 8 && s == 1 && ph < 2)
        return rs8g;
    if (b == 16 && ph < 2)
        return rs16g;
    if (b == 32 && ph < 2 && sf == 3)
        return rs32f;
    if (b == 8 && s >= 4 && ph == 5)
        return rsCMYK;
    if (b == 16 && s == 4 && ph == 5)
        return rsCMYK;
    if (b == 16 && s == 3 && ph == 2)
        return rs48RGB;
    if (b == 32 && s == 3 && ph == 2 && sf == 3)
        return rs48RGB;
    return rs24RGB;
}

void TTIFFReaderContext::ChooseLayout(TRSPixelFormat Format, bool WithAlpha) {
    TWriteEnv& e = fEnv;
    e = TWriteEnv{};
    e.Format = Format;
    e.Spp = SamplesPerPixel;
    e.Bps = UnpackedBits();
    e.Photometric = Photometric;
    e.SampleFormat = UnpackedSampleFormat();
    e.Compression = Compression;
    e.Palette = ColorMap.data();
    e.PaletteCount = static_cast<int32_t>(ColorMap.size());
    e.Params = RefParams;
    e.Convert = GetGlobalSettings()->ConvertColorFunction();
    e.Grey16Shift = Software.compare(0, 15, "Look@Molli v1.1") == 0 ? 4 : 8;
    const int32_t b = e.Bps, s = SamplesPerPixel, ph = Photometric, sf = e.SampleFormat;
    // The alpha sample: the first extra sample that is associated (1) or unassociated (2).
    int32_t alpha = -1;
    bool associated = false;
    const int32_t colours = ph == 5 ? 4 : (ph == 2 || ph == 8 || ph == 6 ? 3 : (ph == 3 && s >= 3 ? 3 : 1));
    for (size_t k = 0; k < ExtraSamplesVal.size(); ++k)
        if (ExtraSamplesVal[k] == 1 || ExtraSamplesVal[k] == 2) {
            alpha = colours + static_cast<int32_t>(k);
            associated = ExtraSamplesVal[k] == 1;
            break;
        }
    if (alpha >= s)
        alpha = -1;
    using L = TLayout;
    L l = L::None;
    if (Compression == 7)
        l = L::None; // JPEG blocks are decoded whole
    else if ((ph == 2 || ph == 3) && s >= 3 && b == 8)
        l = L::RGB8;
    else if (ph == 2 && s >= 3 && b == 16)
        l = L::RGB16;
    else if (sf == 3 && ph == 2 && s >= 3 && b == 32)
        l = L::RGBF32;
    else if (ph == 2 && s == 1 && BitsPerSample == 16 && fUnpack == TUnpack::None)
        l = L::RGB555;
    else if (ph == 3 && b == 1 && s == 1)
        l = L::Palette1;
    else if (ph == 3 && b <= 8 && s == 2 && b == 8)
        l = L::PaletteA;
    else if (ph == 3 && b <= 8)
        l = L::Palette8;
    else if (ph == 3 && b == 16)
        l = L::Palette16;
    else if (ph < 2 && s == 1 && b >= 2 && b <= 8)
        l = L::Grey8;
    else if (ph < 2 && s >= 2 && b == 8)
        l = L::GreyA8;
    else if (ph < 2 && b == 16)
        l = L::Grey16;
    else if (ph < 2 && b == 32 && sf == 3 && Format == TRSPixelFormat::rs32f)
        l = L::GreyF32;
    else if (ph < 2 && s == 1 && b == 1)
        l = L::Bilevel;
    else if (ph == 5 && s >= 4 && b == 8)
        l = L::CMYK8;
    else if (ph == 5 && s >= 4 && b == 16)
        l = L::CMYK16;
    else if (ph == 8 && s >= 3 && b == 8)
        l = L::Lab8;
    else if (ph == 6 && s == 3 && b == 8 && YCbCrSubSampling[0] == 2 && YCbCrSubSampling[1] == 1)
        l = L::YCbCr21;
    e.Layout = l;
    if (WithAlpha) {
        if (l == L::RGB8 || l == L::RGB16 || l == L::CMYK8 || l == L::RGBF32) {
            e.AlphaSample = alpha;
            e.Associated = associated && (l == L::RGB8 || l == L::RGB16);
        }
        // Grey with more samples: the second is the alpha (associated when the file says so),
        // unless the file calls it data of unspecified meaning.
        if ((l == L::GreyA8 || l == L::Grey16) && s >= 2 && (ExtraSamplesVal.empty() || alpha == 1)) {
            e.AlphaSample = 1;
            e.Associated = associated && alpha == 1;
        }
    }
    // A palette with an alpha sample the file calls alpha holds the alpha as it stands; an
    // unexplained second sample is taken as a transparency (255 - alpha).
    e.InvertIndexAlpha = ExtraSamplesVal.empty() || (ExtraSamplesVal[0] != 1 && ExtraSamplesVal[0] != 2);
    // RGB of 3 samples read as 4 with no alpha keep the first three.
    if (l == L::RGB8 && ph == 3 && s < 3)
        e.Layout = L::None;
}

// ---------------------------------------------------------------------------
// Decompression of one block (or one plane of it) into rows x rowBytes bytes.

// Decodes one row; false when the data ended before the row did.
bool PackBitsRow(const uint8_t* data, int64_t size, int64_t& in, uint8_t* out, int64_t rowBytes,
                 bool reverse) {
    int64_t o = 0;
    while (o < rowBytes && in < size) {
        uint8_t c = data[in++];
        if (reverse)
            c = ReverseBitsTable[c];
        if (c < 128) {
            const int64_t n = c + 1;
            for (int64_t k = 0; k < n && in < size; ++k, ++o) {
                uint8_t v = data[in++];
                if (reverse)
                    v = ReverseBitsTable[v];
                if (o < rowBytes)
                    out[o] = v;
            }
        } else if (c > 128) {
            if (in >= size)
                break;
            uint8_t v = data[in++];
            if (reverse)
                v = ReverseBitsTable[v];
            const int64_t n = 257 - c;
            for (int64_t k = 0; k < n; ++k, ++o)
                if (o < rowBytes)
                    out[o] = v;
        }
    }
    return o >= rowBytes;
}

} // namespace

namespace {

// Inflates from Src (SrcLen bytes, InDone of them used) into Dest until OutDone reaches Limit, the
// stream ends or fails, or the data run out; InDone and OutDone are moved on. False when nothing
// more can come (the end of the stream, damage, or no more data).
bool InflateOn(z_stream& z, const uint8_t* Src, int64_t SrcLen, int64_t& InDone, uint8_t* Dest, int64_t Limit,
               int64_t& OutDone) {
    for (;;) {
        const int64_t inChunk = std::min<int64_t>(SrcLen - InDone, 1 << 30);
        const int64_t outChunk = std::min<int64_t>(Limit - OutDone, 1 << 30);
        z.next_in = const_cast<Bytef*>(Src + InDone);
        z.avail_in = static_cast<uInt>(inChunk);
        z.next_out = Dest + OutDone;
        z.avail_out = static_cast<uInt>(outChunk);
        const int r = inflate(&z, Z_NO_FLUSH);
        InDone += inChunk - z.avail_in;
        OutDone += outChunk - z.avail_out;
        if (r != Z_OK || (InDone >= SrcLen && z.avail_out > 0))
            return false;
        if (OutDone >= Limit)
            return true;
    }
}

// Inflates into Dest, never beyond Limit bytes; the bytes produced. A whole, sound stream that
// fits goes through libdeflate in one call; anything else (cut short, damaged, longer than
// Limit) is inflated again by zlib, which gives the bytes before the fault as it always did.
int64_t InflateRaw(const uint8_t* Src, int64_t SrcLen, uint8_t* Dest, int64_t Limit) {
    if (Limit <= 0 || SrcLen <= 0)
        return 0;
    size_t produced = 0;
    if (ZInflateWhole(Src, static_cast<size_t>(SrcLen), Dest, static_cast<size_t>(Limit), produced) ==
        TZWholeResult::zwOk)
        return static_cast<int64_t>(produced);
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return 0;
    int64_t inDone = 0, outDone = 0;
    InflateOn(z, Src, SrcLen, inDone, Dest, Limit, outDone);
    inflateEnd(&z);
    return outDone;
}

} // namespace

int64_t InflateToBuffer(const uint8_t* Src, int64_t SrcLen, std::vector<uint8_t>& Buffer, int64_t Limit) {
    Buffer.assign(static_cast<size_t>(std::max<int64_t>(Limit, 0)), 0);
    return InflateRaw(Src, SrcLen, Buffer.data(), Limit);
}

namespace {

// The rows of one plane of a block decoded a few at a time: the coder's state (the LZW table,
// the inflate window, the fax coder's reference row, the place in the data) is kept from one
// call to the next, so a block of a whole page never needs a buffer of its size.
class TTIFFReaderContext::TRowDecoder {
  public:
    TRowDecoder(const TTIFFReaderContext& C, const uint8_t* Data, int64_t Size, int32_t Width, int32_t Rows,
                int64_t RowBytes)
        : fC(C), fData(Data), fSize(Size), fWidth(Width), fRows(Rows), fRowBytes(RowBytes) {}
    ~TRowDecoder() {
        if (fLZW)
            TIFFLZWDecompress(nullptr, 0, 0, 0, fLZW, 1);
        if (fZOpen)
            inflateEnd(&fZ);
    }
    TRowDecoder(const TRowDecoder&) = delete;
    TRowDecoder& operator=(const TRowDecoder&) = delete;

    // The next Count rows (RowBytes each) into Out; rows or parts of rows the data do not
    // hold are zeros. False when the data cannot be decoded (an LZW code not yet defined
    // after a Clear, a table beyond its size): the rows from there on are zeros.
    bool Next(uint8_t* Out, int32_t Count);
    // Whether every row handed out so far came whole from the data (coded data that end
    // early, or a code not yet defined, leave the rest of a block zeros).
    bool Whole() const { return !fShort; }

  private:
    const TTIFFReaderContext& fC;
    const uint8_t* fData;
    int64_t fSize;
    int32_t fWidth, fRows;
    int64_t fRowBytes;
    int32_t fDone = 0; // rows handed out
    int64_t fIn = 0;   // bytes (fax and PackBits: bit or byte position) of the data used
    bool fShort = false;
    bool fFailed = false;
    void* fLZW = nullptr;
    z_stream fZ{};
    bool fZOpen = false;
    bool fZEnded = false;
    std::vector<int32_t> fChanges; // the fax coder's reference row: all white at first

    // Inflates into Out (Bytes) from where the last call stopped; the bytes produced.
    int64_t Inflate(uint8_t* Out, int64_t Bytes);
};

int64_t TTIFFReaderContext::TRowDecoder::Inflate(uint8_t* Out, int64_t Bytes) {
    if (fZEnded)
        return 0;
    if (!fZOpen) {
        if (inflateInit(&fZ) != Z_OK) {
            fZEnded = true;
            return 0;
        }
        fZOpen = true;
    }
    int64_t outDone = 0;
    if (!InflateOn(fZ, fData, fSize, fIn, Out, Bytes, outDone))
        fZEnded = true;
    return outDone;
}

bool TTIFFReaderContext::TRowDecoder::Next(uint8_t* Out, int32_t Count) {
    Count = std::clamp(Count, 0, fRows - fDone);
    const int64_t bytes = fRowBytes * Count;
    if (Count == 0)
        return !fFailed;
    if (fFailed) {
        std::memset(Out, 0, static_cast<size_t>(bytes));
        fDone += Count;
        return false;
    }
    const uint8_t* data = fData;
    const int64_t size = fSize;
    // Bit order: the reader has turned the stored bytes round already, but for the fax codings.
    const int32_t fillOrder = fC.ReversesRawBytes() ? 1 : fC.FillOrder;
    switch (fC.Compression) {
    case 5: {
        // Every row is written by the decoder; what a failure leaves is zero.
        int32_t r = 0;
        if (fRowBytes <= INT32_MAX && size <= INT32_MAX)
            for (; r < Count; ++r) {
                const uint8_t* row = TIFFLZWDecompress(data, static_cast<int32_t>(size), fRows,
                                                       static_cast<int32_t>(fRowBytes), fLZW, fillOrder);
                if (!row)
                    break;
                std::memcpy(Out + r * fRowBytes, row, static_cast<size_t>(fRowBytes));
            }
        std::memset(Out + r * fRowBytes, 0, static_cast<size_t>((Count - r) * fRowBytes));
        fFailed = r < Count;
        if (fFailed || !TIFFLZWRowsWhole(fLZW))
            fShort = true;
        break;
    }
    case 8:
    case 32946: {
        // A whole block in one call goes through the fast whole-stream inflater.
        const int64_t n =
            fDone == 0 && Count == fRows ? InflateRaw(data, size, Out, bytes) : Inflate(Out, bytes);
        if (n < bytes)
            fShort = true;
        std::memset(Out + n, 0, static_cast<size_t>(bytes - n));
        break;
    }
    default: {
        std::memset(Out, 0, static_cast<size_t>(bytes));
        for (int32_t r = 0; r < Count; ++r) {
            uint8_t* row = Out + r * fRowBytes;
            switch (fC.Compression) {
            case 1: {
                const int64_t n = std::clamp<int64_t>(size - fIn, 0, fRowBytes);
                if (n > 0)
                    std::memcpy(row, data + fIn, static_cast<size_t>(n));
                fIn += fRowBytes;
                break;
            }
            case 2: {
                const int64_t left = std::max<int64_t>(size - fIn, 0);
                const int64_t used =
                    CCITTDecodeMHAlignedRow(row, data + std::min(fIn, size), left, fC.FillOrder, fWidth);
                fIn += std::min(used, left);
                break;
            }
            case 3:
            case 4:
                if (fC.Compression == 4 || (fC.T4Options & 1))
                    fIn = CCITTDecode2DRowRuns(row, data, size, fC.Compression == 3 || (fC.T4Options & 4),
                                               fC.FillOrder, fIn, fChanges, fWidth);
                else
                    fIn = CCITTDecodeMHRow(row, data, size, fC.FillOrder, fIn, fWidth);
                break;
            case 32773:
                if (!PackBitsRow(data, size, fIn, row, fRowBytes, fillOrder == 2))
                    fShort = true;
                break;
            default:
                break; // a coding without a decoder: zeros
            }
        }
        break;
    }
    }
    fDone += Count;
    return !fFailed;
}

// Brings 16-, 32- and 64-bit samples of a big-endian file into host order.
void TTIFFReaderContext::SwapSamples(uint8_t* row, int64_t bytes) const {
    const int32_t b = BitsPerSample;
    // Samples of whole bytes other than 16, 32 and 64 bits are unpacked most significant byte
    // first: in a little-endian file their bytes are turned (they are stored in the file's
    // byte order, as every multi-byte sample is).
    if (LittleEndian && b > 8 && b % 8 == 0 && b != 16 && b != 32 && b != 64) {
        const int64_t n = b / 8;
        for (int64_t i = 0; i + n <= bytes; i += n)
            std::reverse(row + i, row + i + n);
        return;
    }
    if (LittleEndian || (Predictor == 3 && SampleFormat == 3))
        return;
    if (b == 16)
        for (int64_t i = 0; i + 1 < bytes; i += 2)
            std::swap(row[i], row[i + 1]);
    else if (b == 32)
        for (int64_t i = 0; i + 3 < bytes; i += 4) {
            std::swap(row[i], row[i + 3]);
            std::swap(row[i + 1], row[i + 2]);
        }
    else if (b == 64)
        for (int64_t i = 0; i + 7 < bytes; i += 8)
            std::reverse(row + i, row + i + 8);
}

void TTIFFReaderContext::UndoPredictor(uint8_t* row, int32_t pixels, int32_t samples) const {
    if (Compression != 5 && Compression != 8 && Compression != 32946)
        return;
    if (Predictor == 2) {
        const int64_t n = int64_t{pixels} * samples;
        if (BitsPerSample == 8 && samples == 3 && n >= 3) {
            // The running sums in registers: the common RGB case without a chain through memory.
            uint8_t r = row[0], g = row[1], b = row[2];
            for (int64_t i = 3; i + 2 < n; i += 3) {
                r = static_cast<uint8_t>(r + row[i]);
                g = static_cast<uint8_t>(g + row[i + 1]);
                b = static_cast<uint8_t>(b + row[i + 2]);
                row[i] = r;
                row[i + 1] = g;
                row[i + 2] = b;
            }
        } else if (BitsPerSample == 8) {
            for (int64_t i = samples; i < n; ++i)
                row[i] = static_cast<uint8_t>(row[i] + row[i - samples]);
        } else if (BitsPerSample == 16) {
            auto* w = reinterpret_cast<uint16_t*>(row);
            for (int64_t i = samples; i < n; ++i)
                w[i] = static_cast<uint16_t>(w[i] + w[i - samples]);
        } else if (BitsPerSample == 32) {
            auto* w = reinterpret_cast<uint32_t*>(row);
            for (int64_t i = samples; i < n; ++i)
                w[i] = w[i] + w[i - samples];
        }
    } else if (Predictor == 3 && SampleFormat == 3 &&
               (BitsPerSample == 32 || BitsPerSample == 64 || BitsPerSample == 16)) {
        const int32_t bs = BitsPerSample / 8;
        const int64_t count = int64_t{pixels} * samples;
        const int64_t bytes = count * bs;
        std::vector<uint8_t> t(row, row + bytes);
        for (int64_t i = samples; i < bytes; ++i)
            t[static_cast<size_t>(i)] =
                static_cast<uint8_t>(t[static_cast<size_t>(i)] + t[static_cast<size_t>(i - samples)]);
        for (int64_t i = 0; i < count; ++i)
            for (int32_t j = 0; j < bs; ++j)
                row[i * bs + j] = t[static_cast<size_t>((bs - 1 - j) * count + i)];
        if (bs == 4)
            for (int64_t i = 0; i < count; ++i) {
                float v;
                std::memcpy(&v, row + i * 4, 4);
                if (!std::isfinite(v) || v > 1.0f)
                    v = 1.0f;
                else if (!(v >= 0.0f))
                    v = 0.0f;
                std::memcpy(row + i * 4, &v, 4);
            }
    }
}

void TTIFFReaderContext::PlanUnpack() {
    const int32_t b = BitsPerSample;
    const int32_t sf = SampleFormat == 2 || SampleFormat == 3 ? SampleFormat : 1;
    using enum TUnpack;
    fUnpack = None;
    if ((Compression >= 2 && Compression <= 4) || Compression == 6 || Compression == 7)
        return; // fax rows are 1-bit rows; JPEG blocks are decoded whole
    if (Photometric == 3) {
        if (b < 8 && !(b == 1 && SamplesPerPixel == 1))
            fUnpack = Index8;
        return;
    }
    if (sf == 3) {
        if (Photometric == 5 && (b == 16 || b == 32 || b == 64))
            fUnpack = FloatTo16;
        else if (b == 16 || b == 64)
            fUnpack = Float32;
        return;
    }
    if (b == 1 && SamplesPerPixel == 1)
        return; // bilevel rows
    if ((b == 8 || b == 16) && sf == 1)
        return;
    if (b <= 8)
        fUnpack = Int8;
    else if (b <= 64)
        fUnpack = Int16;
}

int32_t TTIFFReaderContext::UnpackedBits() const {
    switch (fUnpack) {
    case TUnpack::Index8:
    case TUnpack::Int8:
        return 8;
    case TUnpack::Int16:
    case TUnpack::FloatTo16:
        return 16;
    case TUnpack::Float32:
        return 32;
    case TUnpack::None:
        break;
    }
    return BitsPerSample;
}

int32_t TTIFFReaderContext::UnpackedSampleFormat() const {
    switch (fUnpack) {
    case TUnpack::Index8:
    case TUnpack::Int8:
    case TUnpack::Int16:
    case TUnpack::FloatTo16:
        return 1;
    case TUnpack::Float32:
        return 3;
    case TUnpack::None:
        break;
    }
    return SampleFormat;
}

// Samples of BitsPerSample bits as whole bytes (see TUnpack). 16-, 32- and 64-bit samples
// are in host order already; other sizes are packed most significant bit first, as TIFF
// packs them whatever the byte order.
const uint8_t* TTIFFReaderContext::Unpack(const uint8_t* row, int32_t pixels,
                                          std::vector<uint8_t>& buf) const {
    if (fUnpack == TUnpack::None)
        return row;
    const int32_t b = BitsPerSample;
    const int64_t spp = PlanarConfiguration == 2 ? 1 : SamplesPerPixel;
    const int64_t n = int64_t{pixels} * spp;
    const bool whole = b == 16 || b == 32 || b == 64;
    const bool isSigned = SampleFormat == 2;
    // Unsigned 12-bit grey keeps its bits as they stand: the 8-bit delivery drops the low 4,
    // the 16-bit one puts them at the top (no rounding, no scaling).
    const bool grey12 = b == 12 && !isSigned && Photometric < 2 && SamplesPerPixel == 1;
    const uint64_t maxv = b < 64 ? (uint64_t{1} << b) - 1 : ~uint64_t{0};
    const uint64_t signBit = uint64_t{1} << (std::clamp(b, 1, 64) - 1);
    // Reads sample i (unsigned, signed ones offset by half the range).
    auto sample = [&](int64_t i) -> uint64_t {
        uint64_t v = 0;
        if (b == 8) {
            v = row[i];
        } else if (whole && b == 16) {
            uint16_t w;
            std::memcpy(&w, row + i * 2, 2);
            v = w;
        } else if (whole && b == 32) {
            uint32_t w;
            std::memcpy(&w, row + i * 4, 4);
            v = w;
        } else if (whole) {
            std::memcpy(&v, row + i * 8, 8);
        } else {
            const int64_t bit = i * b;
            for (int32_t k = 0; k < b;) {
                const int64_t q = bit + k;
                const int32_t in = static_cast<int32_t>(q & 7);
                const int32_t take = std::min(8 - in, b - k);
                const uint32_t byte = row[q >> 3];
                v = (v << take) | ((byte >> (8 - in - take)) & ((1u << take) - 1));
                k += take;
            }
        }
        return isSigned ? (v ^ signBit) & maxv : v;
    };
    switch (fUnpack) {
    case TUnpack::None:
        break;
    case TUnpack::Index8:
        buf.resize(static_cast<size_t>(n));
        for (int64_t i = 0; i < n; ++i)
            buf[static_cast<size_t>(i)] = static_cast<uint8_t>(sample(i));
        break;
    case TUnpack::Int8:
        buf.resize(static_cast<size_t>(n));
        if (grey12) // the high 8 of the 12 bits
            for (int64_t i = 0; i < n; ++i)
                buf[static_cast<size_t>(i)] = static_cast<uint8_t>(sample(i) >> 4);
        else
            for (int64_t i = 0; i < n; ++i)
                buf[static_cast<size_t>(i)] = static_cast<uint8_t>((sample(i) * 255 + maxv / 2) / maxv);
        break;
    case TUnpack::Int16: {
        buf.resize(static_cast<size_t>(n) * 2);
        auto* d = reinterpret_cast<uint16_t*>(buf.data());
        if (grey12) // the 12 bits at the top of the 16
            for (int64_t i = 0; i < n; ++i)
                d[i] = static_cast<uint16_t>(sample(i) << 4);
        else
            for (int64_t i = 0; i < n; ++i)
                d[i] = static_cast<uint16_t>((static_cast<unsigned __int128>(sample(i)) * 65535 + maxv / 2) /
                                             maxv);
        break;
    }
    case TUnpack::FloatTo16: {
        buf.resize(static_cast<size_t>(n) * 2);
        auto* d = reinterpret_cast<uint16_t*>(buf.data());
        for (int64_t i = 0; i < n; ++i) {
            double v;
            if (b == 16) {
                uint16_t h;
                std::memcpy(&h, row + i * 2, 2);
                v = HalfToFloat(h);
            } else if (b == 32) {
                float f;
                std::memcpy(&f, row + i * 4, 4);
                v = f;
            } else {
                std::memcpy(&v, row + i * 8, 8);
            }
            d[i] = static_cast<uint16_t>(Round(std::clamp(std::isnan(v) ? 0.0 : v, 0.0, 1.0) * 65535.0));
        }
        break;
    }
    case TUnpack::Float32: {
        buf.resize(static_cast<size_t>(n) * 4);
        for (int64_t i = 0; i < n; ++i) {
            float f;
            if (b == 16) {
                uint16_t h;
                std::memcpy(&h, row + i * 2, 2);
                f = HalfToFloat(h);
            } else {
                double d;
                std::memcpy(&d, row + i * 8, 8);
                f = static_cast<float>(d);
            }
            std::memcpy(buf.data() + i * 4, &f, 4);
        }
        break;
    }
    }
    return buf.data();
}

// Decodes the bytes read for block b into the rows of the image (b.Dst[r] points at the image
// row of the block's row r, already offset to nothing: the column is added here). A large
// block is decoded a piece of rows at a time, so its decoded bytes are never held whole.
bool TTIFFReaderContext::DecodeBlock(TBlock& b, std::vector<uint8_t>& scratch) const {
    if (Compression == 1) {
        // Stored rows are used where they were read (zeros for what the file lacks).
        const bool planar = PlanarConfiguration == 2 && SamplesPerPixel > 1;
        const int64_t bytes = RowBytesOf(b.Width) * b.Rows;
        TRawBytes plane[16];
        for (int32_t p = 0; p < (planar ? SamplesPerPixel : 1); ++p) {
            plane[p].swap(b.Data[p]);
            plane[p].resize(static_cast<size_t>(bytes), 0);
        }
        WriteBlockRows(b, plane,
                       static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(b.Rows), b.Dst.size())),
                       b.Dst.data(), b.MaskDst.empty() ? nullptr : b.MaskDst.data(), scratch);
        return true;
    }
    // Rows of the block past the image's last row have no destination (b.Dst is shorter).
    TBlockRows rows(*this, b);
    bool ok = true;
    for (int32_t r = 0; r < b.Rows; r += rows.PieceRows()) {
        const int32_t n = std::min(rows.PieceRows(), b.Rows - r);
        ok &= rows.Next(n);
        const int32_t to =
            static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(b.Dst.size()) - r, 0, n));
        if (to > 0)
            WriteBlockRows(b, rows.Planes(), to, b.Dst.data() + r,
                           b.MaskDst.empty() ? nullptr : b.MaskDst.data() + r, scratch);
    }
    if (!rows.Whole())
        fShortBlock = true;
    return ok;
}

TTIFFReaderContext::TBlockRows::TBlockRows(const TTIFFReaderContext& C, const TBlock& B, int64_t PieceBytes) {
    const bool planar = C.PlanarConfiguration == 2 && C.SamplesPerPixel > 1;
    fPlanes = planar ? C.SamplesPerPixel : 1;
    fRowBytes = C.RowBytesOf(B.Width);
    fPieceRows = static_cast<int32_t>(
        std::clamp<int64_t>(PieceBytes / std::max<int64_t>(fRowBytes * fPlanes, 1), 1, std::max(B.Rows, 1)));
    for (int32_t p = 0; p < fPlanes; ++p)
        fDecoders[p] = std::make_unique<TRowDecoder>(
            C, B.Data[p].data(), static_cast<int64_t>(B.Data[p].size()), B.Width, B.Rows, fRowBytes);
}

TTIFFReaderContext::TBlockRows::~TBlockRows() = default;

bool TTIFFReaderContext::TBlockRows::Next(int32_t Count) {
    bool ok = true;
    for (int32_t p = 0; p < fPlanes; ++p) {
        fPlane[p].resize(static_cast<size_t>(fRowBytes * Count));
        ok &= fDecoders[p]->Next(fPlane[p].data(), Count);
    }
    return ok;
}

bool TTIFFReaderContext::TBlockRows::Whole() const {
    for (int32_t p = 0; p < fPlanes; ++p)
        if (!fDecoders[p]->Whole())
            return false;
    return true;
}

void TTIFFReaderContext::WriteBlockRows(const TBlock& b, TRawBytes* Plane, int32_t Rows, uint8_t* const* Dst,
                                        uint8_t* const* MaskDst, std::vector<uint8_t>& scratch) const {
    const bool planar = PlanarConfiguration == 2 && SamplesPerPixel > 1;
    const int32_t planes = planar ? SamplesPerPixel : 1;
    const int64_t rowBytes = RowBytesOf(b.Width);
    const int32_t pxBytes = PixelLayout(fEnv.Format).BitsPerPixel;
    const int64_t visible = std::min<int64_t>(b.Width, ImageWidth - b.Col);
    if (visible <= 0)
        return;
    std::vector<uint8_t> chunky, unpacked;
    // Planes are unpacked one by one and then interleaved, sample by sample.
    const int32_t bytesPerSample = std::max(UnpackedBits() / 8, 1);
    for (int32_t r = 0; r < Rows; ++r) {
        const uint8_t* src;
        if (!planar) {
            uint8_t* row = Plane[0].data() + r * rowBytes;
            SwapSamples(row, rowBytes);
            UndoPredictor(row, b.Width, SamplesPerPixel);
            src = Unpack(row, b.Width, unpacked);
        } else {
            chunky.resize(static_cast<size_t>(b.Width) * planes * bytesPerSample);
            for (int32_t p = 0; p < planes; ++p) {
                uint8_t* row = Plane[p].data() + r * rowBytes;
                SwapSamples(row, rowBytes);
                UndoPredictor(row, b.Width, 1);
                const uint8_t* u = Unpack(row, b.Width, unpacked);
                for (int64_t i = 0; i < b.Width; ++i)
                    std::memcpy(chunky.data() + (i * planes + p) * bytesPerSample, u + i * bytesPerSample,
                                static_cast<size_t>(bytesPerSample));
            }
            src = chunky.data();
        }
        uint8_t* dst = Dst[r];
        if (!dst)
            continue;
        dst += fEnv.Format == TRSPixelFormat::rs1g ? b.Col / 8 : b.Col * (pxBytes / 8);
        uint8_t* mask = MaskDst && MaskDst[r] ? MaskDst[r] + b.Col : nullptr;
        WriteRow(fEnv, src, static_cast<int32_t>(visible), dst, mask, scratch);
    }
}

bool TTIFFReaderContext::DecodeJPEGBlock(TBlock& b, TRSBitmap& Bitmap) const {
    TMemoryStream block;
    block.Write(b.Data[0].data(), static_cast<int64_t>(b.Data[0].size()));
    block.SetPosition(0);
    std::unique_ptr<TMemoryStream> tables;
    if (!JPEGTables.empty()) {
        tables = std::make_unique<TMemoryStream>();
        tables->Write(JPEGTables.data(), static_cast<int64_t>(JPEGTables.size()));
        tables->SetPosition(0);
    }
    TIOParams scratch;
    scratch.SetNativePixelFormat(RefParams->NativePixelFormat());
    TRSBitmap temp;
    bool aborted = false;
    TProgressRec pr;
    pr.Aborting = &aborted;
    const bool keepYCbCr = tables && Photometric == 2;
    const bool invertCMYK = !tables || Photometric == 5;
    ReadJPEGStream(block, tables.get(), temp, scratch, pr, false, keepYCbCr, false, invertCMYK, false, true,
                   -1, RefParams->NativePixelFormat());
    b.Data[0].clear();
    // A block the decoder cannot read leaves its rows as they are (a stop of the read is the
    // caller's to see).
    if (aborted || temp.Width() <= 0 || temp.Height() <= 0)
        return true;
    const TRSPixelFormat pf = Bitmap.PixelFormat();
    if (temp.PixelFormat() != pf) {
        TRSBitmap conv;
        conv.Allocate(temp.Width(), temp.Height(), pf);
        CopyAndConvertFormat(conv, temp);
        conv.SwitchTo(&temp);
    }
    const int32_t bpp = PixelLayout(pf).BitsPerPixel;
    const int64_t w = std::min<int64_t>({temp.Width(), b.Width, ImageWidth - b.Col});
    // Samples kept undecoded (RGB data the library took for YCbCr) come in file order.
    const bool swapRB = keepYCbCr && pf == TRSPixelFormat::rs24RGB &&
                        scratch.JPEG_ColorSpace() == TIOJPEGColorspace::ioJPEG_YCbCr;
    for (int32_t r = 0; r < std::min(temp.Height(), b.Rows); ++r) {
        const int64_t y = b.Row + r;
        if (y >= ImageHeight || w <= 0)
            break;
        auto* s = static_cast<uint8_t*>(temp.GetScanLine(r));
        if (swapRB)
            for (int64_t i = 0; i < w; ++i)
                std::swap(s[i * 3], s[i * 3 + 2]);
        // Rows mapped by the thread that read the block, when it is decoded on another one.
        auto* row = static_cast<size_t>(r) < b.Dst.size()
                        ? b.Dst[static_cast<size_t>(r)]
                        : static_cast<uint8_t*>(Bitmap.GetScanLine(static_cast<int32_t>(y)));
        auto* d = row + b.Col * bpp / 8;
        std::memcpy(d, s, static_cast<size_t>(w * bpp / 8));
    }
    return true;
}

// The YCbCr model of the directory where it differs from the JPEG one (ReferenceBlackWhite
// other than full range, or other luma coefficients): old-style JPEG samples then go to RGB
// through it instead of through the JPEG library.
struct TYCbCrReference {
    bool Active = false;
    double Black[3] = {0, 128, 128}, Scale[3] = {1, 1, 1}; // per Y, Cb, Cr
    double LumaRed = 0.299, LumaGreen = 0.587, LumaBlue = 0.114;
};

TYCbCrReference YCbCrReferenceOf(const TIOParams& P, int32_t Photometric) {
    TYCbCrReference r;
    if (Photometric != 6)
        return r;
    double rbw[6], luma[3];
    bool hasRBW = true, hasLuma = true;
    for (int32_t i = 0; i < 6; ++i) {
        rbw[i] = P.EXIF_ReferenceBlackWhite(i);
        hasRBW = hasRBW && std::isfinite(rbw[i]) && rbw[i] >= 0 && rbw[i] <= 65535;
    }
    for (int32_t i = 0; i < 3; ++i) {
        luma[i] = P.EXIF_YCbCrCoefficients(i);
        hasLuma = hasLuma && std::isfinite(luma[i]) && luma[i] > 0 && luma[i] < 1;
    }
    bool differs = false;
    if (hasRBW) {
        // The full-range value of a code: (code - black) x coding range / (white - black),
        // the coding range 255 for Y and 127 for the chroma (black 128 = 0).
        for (int32_t c = 0; c < 3; ++c) {
            const double black = rbw[2 * c], white = rbw[2 * c + 1];
            // No usable range, or chroma not centred on 128 (a writer's slip): the JPEG
            // model stays.
            if (white - black < 1 || (c > 0 && std::abs(black - 128) > 32))
                return r;
            r.Black[c] = black;
            r.Scale[c] = (c == 0 ? 255.0 : 127.0) / (white - black);
            differs = differs || black != (c == 0 ? 0 : 128) || white != 255;
        }
    }
    if (hasLuma) {
        r.LumaRed = luma[0];
        r.LumaGreen = luma[1];
        r.LumaBlue = luma[2];
        differs = differs || std::abs(luma[0] - 0.299) > 1e-6 || std::abs(luma[1] - 0.587) > 1e-6 ||
                  std::abs(luma[2] - 0.114) > 1e-6;
    }
    r.Active = differs && r.LumaGreen > 0.01;
    return r;
}

// Rows of Y, Cb, Cr bytes (as the JPEG reader keeps them) to B, G, R through the model; the
// full-range Y, Cb and Cr are whole numbers (truncated), as libtiff takes them.
void YCbCrRowsToBGR(TRSBitmap& B, const TYCbCrReference& M) {
    for (int32_t y = 0; y < B.Height(); ++y) {
        auto* p = static_cast<uint8_t*>(B.GetScanLine(y));
        for (int32_t x = 0; x < B.Width(); ++x, p += 3) {
            const double Y = std::trunc((p[0] - M.Black[0]) * M.Scale[0]);
            const double Cb = std::trunc((p[1] - M.Black[1]) * M.Scale[1]);
            const double Cr = std::trunc((p[2] - M.Black[2]) * M.Scale[2]);
            const double R = Cr * (2 - 2 * M.LumaRed) + Y;
            const double Bl = Cb * (2 - 2 * M.LumaBlue) + Y;
            const double G = (Y - M.LumaBlue * Bl - M.LumaRed * R) / M.LumaGreen;
            auto byte = [](double v) { return static_cast<uint8_t>(Round(std::clamp(v, 0.0, 255.0))); };
            p[0] = byte(Bl);
            p[1] = byte(G);
            p[2] = byte(R);
        }
    }
}

// A complete JPEG stream for old-style JPEG data that keeps its tables in the directory
// (JPEGQTables, JPEGDCTables, JPEGACTables): the tables, a baseline frame of Width x Height
// with the directory's subsampling, and Data as the scan. Empty when a table cannot be read.
// The rs24RGB image of old-style JPEG data, once its size passes the size check against the
// bytes the data can hold.
bool AllocateJPEGImage(TRSBitmap& Bitmap, int32_t Width, int32_t Height, int64_t Available) {
    TRSImageHeader h;
    h.Width = Width;
    h.Height = Height;
    h.BitsPerPixel = 24;
    h.Compression = TRSCompressionKind::ckJPEG;
    return Width > 0 && Height > 0 && CheckImageHeader(h, Available).Result != TRSReadResult::irFailed &&
           Bitmap.Allocate(Width, Height, TRSPixelFormat::rs24RGB);
}

std::vector<uint8_t> TTIFFReaderContext::BuildJPEGFromTIFFTables(TStream& Stream, int32_t Width,
                                                                 int32_t Height,
                                                                 const std::vector<uint8_t>& Data) const {
    std::vector<uint8_t> j;
    auto put16 = [&](uint32_t v) {
        j.push_back(static_cast<uint8_t>(v >> 8));
        j.push_back(static_cast<uint8_t>(v));
    };
    auto marker = [&](uint8_t code, const std::vector<uint8_t>& body) {
        j.push_back(0xFF);
        j.push_back(code);
        put16(static_cast<uint32_t>(body.size() + 2));
        j.insert(j.end(), body.begin(), body.end());
    };
    auto readAt = [&](int64_t off, int64_t len, std::vector<uint8_t>& out) {
        off += MainIFD.StreamBase;
        if (off <= 0 || len <= 0 || off + len > StreamSize)
            return false;
        out.resize(static_cast<size_t>(len));
        Stream.SetPosition(off);
        return Stream.ReadFully(out.data(), len) == len;
    };
    const int32_t n = std::min(SamplesPerPixel, 4);
    if (n < 1 || static_cast<int32_t>(JPEGQTables.size()) < n ||
        static_cast<int32_t>(JPEGDCTables.size()) < n || static_cast<int32_t>(JPEGACTables.size()) < n)
        return {};
    for (uint8_t v : {0xFF, 0xD8})
        j.push_back(v);
    if (Photometric == 6 || n == 1)
        marker(0xE0, {'J', 'F', 'I', 'F', 0, 1, 2, 1, 0, 72, 0, 72, 0, 0});
    for (int32_t i = 0; i < n; ++i) {
        std::vector<uint8_t> q;
        if (!readAt(JPEGQTables[static_cast<size_t>(i)], 64, q))
            return {};
        q.insert(q.begin(), static_cast<uint8_t>(i));
        marker(0xDB, q);
    }
    {
        std::vector<uint8_t> f = {8,
                                  static_cast<uint8_t>(Height >> 8),
                                  static_cast<uint8_t>(Height),
                                  static_cast<uint8_t>(Width >> 8),
                                  static_cast<uint8_t>(Width),
                                  static_cast<uint8_t>(n)};
        for (int32_t i = 0; i < n; ++i) {
            uint8_t sampling = 0x11;
            if (i == 0 && Photometric == 6 && n == 3)
                sampling = static_cast<uint8_t>((std::clamp(YCbCrSubSampling[0], 1, 4) << 4) |
                                                std::clamp(YCbCrSubSampling[1], 1, 4));
            for (uint8_t v : {static_cast<uint8_t>(i + 1), sampling, static_cast<uint8_t>(i)})
                f.push_back(v);
        }
        marker(0xC0, f);
    }
    for (int32_t i = 0; i < n; ++i)
        for (int32_t cls = 0; cls < 2; ++cls) {
            const int64_t off = (cls == 0 ? JPEGDCTables : JPEGACTables)[static_cast<size_t>(i)];
            std::vector<uint8_t> counts;
            if (!readAt(off, 16, counts))
                return {};
            int64_t total = 0;
            for (uint8_t c : counts)
                total += c;
            std::vector<uint8_t> values;
            if (total > 256 || (total > 0 && !readAt(off + 16, total, values)))
                return {};
            std::vector<uint8_t> h = {static_cast<uint8_t>((cls << 4) | i)};
            h.insert(h.end(), counts.begin(), counts.end());
            h.insert(h.end(), values.begin(), values.end());
            marker(0xC4, h);
        }
    if (JPEGRestartInterval > 0 && JPEGRestartInterval < 65536)
        marker(0xDD,
               {static_cast<uint8_t>(JPEGRestartInterval >> 8), static_cast<uint8_t>(JPEGRestartInterval)});
    {
        std::vector<uint8_t> sos = {static_cast<uint8_t>(n)};
        for (int32_t i = 0; i < n; ++i)
            for (uint8_t v : {static_cast<uint8_t>(i + 1), static_cast<uint8_t>((i << 4) | i)})
                sos.push_back(v);
        for (uint8_t v : {0, 63, 0})
            sos.push_back(v);
        marker(0xDA, sos);
    }
    j.insert(j.end(), Data.begin(), Data.end());
    for (uint8_t v : {0xFF, 0xD9})
        j.push_back(v);
    return j;
}

// Old-style JPEG whose interchange stream holds the tables and the frame header, the strips
// the scan data: each strip is decoded as a frame of its own (the header with the frame
// height set to the strip's rows, the scan header that opens the first strip, the strip's
// data), so strips coded independently each start afresh. When that gives corrupt-data
// warnings and the strips read as one continuous scan give none, they are that scan.
void TTIFFReaderContext::ReadOldJPEGStrips(TRSBitmap& Bitmap, TStream& Stream, TProgressRec& Progress,
                                           const TJPEGHeaderScan& Head) {
    const int64_t base = MainIFD.StreamBase;
    auto readAt = [&](int64_t off, int64_t len, std::vector<uint8_t>& out) {
        out.clear();
        off += base;
        if (off < 0 || off >= StreamSize || len <= 0)
            return;
        len = std::min(len, StreamSize - off);
        out.resize(static_cast<size_t>(len));
        Stream.SetPosition(off);
        out.resize(static_cast<size_t>(Stream.ReadFully(out.data(), len)));
    };
    if (!AllocateJPEGImage(Bitmap, ImageWidth, ImageHeight, StreamSize - base))
        return SetAbort(Progress);
    const int32_t rps = std::clamp(RowsPerStrip, 1, ImageHeight);
    const size_t strips =
        std::min(StripOffsets.size(), static_cast<size_t>((ImageHeight + int64_t{rps} - 1) / rps));
    auto stripBytes = [&](size_t i, std::vector<uint8_t>& out) {
        const int64_t off = StripOffsets[i];
        const int64_t n = i < StripByteCounts.size() && StripByteCounts[i] > 0 ? StripByteCounts[i]
                                                                               : StreamSize - base - off;
        readAt(off, n, out);
    };
    // A marker segment (not entropy data, not a restart marker) at the start of a strip.
    auto opensWithSegment = [](const uint8_t* d, size_t n) {
        return n >= 4 && d[0] == 0xFF && d[1] != 0 && d[1] != 0xFF && !(d[1] >= 0xD0 && d[1] <= 0xD9);
    };
    if (strips == 0 || Head.Tables.size() > kMaxJPEGTables)
        return SetAbort(Progress);
    // The marker segments that open the first strip, up to its scan header: the strips after
    // it that start with bare scan data get them too.
    std::vector<uint8_t> data, opening;
    stripBytes(0, data);
    for (size_t at = 0; at + 4 <= data.size() && at < 4096 && data[at] == 0xFF;) {
        const size_t len = (size_t{data[at + 2]} << 8) | data[at + 3];
        if (!opensWithSegment(data.data() + at, data.size() - at) || len < 2 || at + 2 + len > data.size())
            break;
        if (data[at + 1] == 0xDA) {
            opening.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(at + 2 + len));
            break;
        }
        at += 2 + len;
    }
    const TYCbCrReference ycc = YCbCrReferenceOf(*RefParams, Photometric);
    auto decode = [&](const std::vector<uint8_t>& jpeg, TRSBitmap& into, int32_t maxRows, int32_t& warnings) {
        TMemoryStream ms;
        ms.Write(jpeg.data(), static_cast<int64_t>(jpeg.size()));
        ms.SetPosition(0);
        TIOParams scratch;
        bool aborted = false;
        TProgressRec pr;
        pr.Aborting = &aborted;
        const int32_t got = ReadJPEGStream(ms, nullptr, into, scratch, pr, false, ycc.Active, false, false,
                                           true, false, maxRows, false, false);
        warnings = scratch.JPEG_WarningTot();
        if (ycc.Active && scratch.JPEG_ColorSpace() == TIOJPEGColorspace::ioJPEG_YCbCr &&
            into.PixelFormat() == TRSPixelFormat::rs24RGB)
            YCbCrRowsToBGR(into, ycc);
        return into.PixelFormat() == TRSPixelFormat::rs24RGB ? got : 0;
    };
    auto place = [&](TRSBitmap& from, int64_t row, int32_t rows) {
        const int64_t w = std::min<int64_t>(from.Width(), ImageWidth);
        for (int32_t r = 0; r < std::min(from.Height(), rows) && row + r < ImageHeight; ++r)
            std::memcpy(Bitmap.GetScanLine(static_cast<int32_t>(row + r)), from.GetScanLine(r),
                        static_cast<size_t>(w * 3));
    };
    bool failed = false;
    int64_t warnings = 0;
    int32_t lastPercent = -1;
    std::vector<uint8_t> jpeg;
    for (size_t i = 0; i < strips && !Aborted(Progress); ++i) {
        const int64_t row = static_cast<int64_t>(i) * rps;
        const int32_t rows = static_cast<int32_t>(std::min<int64_t>(rps, ImageHeight - row));
        stripBytes(i, data);
        jpeg = Head.Tables;
        if (Head.FrameHeight) {
            jpeg[Head.FrameHeight] = static_cast<uint8_t>(rows >> 8);
            jpeg[Head.FrameHeight + 1] = static_cast<uint8_t>(rows);
        }
        if (i > 0 && !opensWithSegment(data.data(), data.size()))
            jpeg.insert(jpeg.end(), opening.begin(), opening.end());
        jpeg.insert(jpeg.end(), data.begin(), data.end());
        jpeg.insert(jpeg.end(), {0xFF, 0xD9}); // a strip need not end its scan itself
        TRSBitmap temp;
        int32_t w = 0;
        if (decode(jpeg, temp, rows, w) > rows / 2)
            place(temp, row, rows);
        else
            failed = true;
        warnings += w;
        if (!DoProgressIfChanged(Progress, static_cast<int32_t>((i + 1) * 100 / strips), lastPercent))
            break;
    }
    if (strips > 1 && (warnings > 0 || failed) && !Aborted(Progress)) {
        jpeg = Head.Tables;
        for (size_t i = 0; i < strips; ++i) {
            stripBytes(i, data);
            jpeg.insert(jpeg.end(), data.begin(), data.end());
        }
        TRSBitmap whole;
        int32_t w = 0;
        if (decode(jpeg, whole, -1, w) >= ImageHeight && w == 0) {
            place(whole, 0, ImageHeight);
            failed = false;
        }
    }
    if (failed)
        SetAbort(Progress);
}

void TTIFFReaderContext::ReadOldJPEG(TRSBitmap& Bitmap, TStream& Stream, TProgressRec& Progress) {
    const int64_t base = MainIFD.StreamBase;
    std::vector<uint8_t> bytes;
    auto append = [&](int64_t off, int64_t len) {
        off += base;
        if (off < 0 || off >= StreamSize || len <= 0)
            return;
        len = std::min(len, StreamSize - off);
        const size_t at = bytes.size();
        bytes.resize(at + static_cast<size_t>(len));
        Stream.SetPosition(off);
        bytes.resize(at + static_cast<size_t>(Stream.ReadFully(bytes.data() + at, len)));
    };
    const TYCbCrReference ycc = YCbCrReferenceOf(*RefParams, Photometric);
    auto decode = [&](const std::vector<uint8_t>& data, TRSBitmap& Into, TProgressRec& Pr) {
        TMemoryStream ms;
        ms.Write(data.data(), static_cast<int64_t>(data.size()));
        ms.SetPosition(0);
        TIOParams scratch;
        const int32_t got = ReadJPEGStream(ms, nullptr, Into, scratch, Pr, false, ycc.Active, false, false,
                                           true, true, -1, false, false);
        if (ycc.Active && scratch.JPEG_ColorSpace() == TIOJPEGColorspace::ioJPEG_YCbCr &&
            Into.PixelFormat() == TRSPixelFormat::rs24RGB)
            YCbCrRowsToBGR(Into, ycc);
        return got;
    };
    const bool tiled = TileWidth > 0 && TileLength > 0 && !TileOffsets.empty();
    const std::vector<int64_t>& offs = tiled ? TileOffsets : StripOffsets;
    const std::vector<int64_t>& cnts = tiled ? TileByteCounts : StripByteCounts;
    const bool tables = !JPEGQTables.empty() && JPEGQTables[0] != 0 && !JPEGDCTables.empty() &&
                        JPEGDCTables[0] != 0 && !JPEGACTables.empty() && JPEGACTables[0] != 0;
    if (JPEGInterchangeFormat == 0 && tables && !offs.empty()) {
        // Every strip or tile a scan of its own under the directory's tables.
        if (!AllocateJPEGImage(Bitmap, ImageWidth, ImageHeight, StreamSize - base))
            return SetAbort(Progress);
        const int32_t bw = tiled ? TileWidth : ImageWidth;
        const int32_t bh = tiled ? TileLength : std::max(RowsPerStrip, 1);
        const int64_t across = tiled ? (ImageWidth + int64_t{bw} - 1) / bw : 1;
        bool any = false;
        for (size_t i = 0; i < offs.size() && !Aborted(Progress); ++i) {
            const int64_t col = static_cast<int64_t>(i % static_cast<size_t>(across)) * bw;
            const int64_t row = static_cast<int64_t>(i / static_cast<size_t>(across)) * bh;
            if (row >= ImageHeight)
                break;
            bytes.clear();
            append(offs[i], i < cnts.size() && cnts[i] > 0 ? cnts[i] : StreamSize - base - offs[i]);
            const int32_t rows = tiled ? bh : static_cast<int32_t>(std::min<int64_t>(bh, ImageHeight - row));
            const std::vector<uint8_t> jpeg = BuildJPEGFromTIFFTables(Stream, bw, rows, bytes);
            if (jpeg.empty())
                continue;
            TRSBitmap temp;
            bool aborted = false;
            TProgressRec pr;
            pr.Aborting = &aborted;
            const int32_t got = decode(jpeg, temp, pr);
            if (got <= rows / 2 || temp.PixelFormat() != TRSPixelFormat::rs24RGB)
                continue;
            any = true;
            const int64_t w = std::min<int64_t>(temp.Width(), ImageWidth - col);
            for (int32_t r = 0; r < std::min(temp.Height(), rows) && row + r < ImageHeight; ++r)
                std::memcpy(static_cast<uint8_t*>(Bitmap.GetScanLine(static_cast<int32_t>(row + r))) +
                                col * 3,
                            temp.GetScanLine(r), static_cast<size_t>(w * 3));
        }
        if (!any)
            SetAbort(Progress);
        return;
    }
    if (JPEGInterchangeFormat != 0 && JPEGInterchangeFormatLength > 0 && !StripOffsets.empty() &&
        !StripByteCounts.empty()) {
        // The interchange stream holds the tables and the frame header; a stream that is a
        // whole JPEG (a scan with its data) is read as it stands, below.
        append(JPEGInterchangeFormat, std::min(JPEGInterchangeFormatLength, StreamSize));
        const TJPEGHeaderScan head = ScanJPEGHeader(bytes);
        if (!head.WholeStream) {
            bytes.clear();
            ReadOldJPEGStrips(Bitmap, Stream, Progress, head);
            return;
        }
        bytes.clear();
    }
    if (JPEGInterchangeFormat != 0) {
        append(JPEGInterchangeFormat, StreamSize - base - JPEGInterchangeFormat);
    } else if (!StripOffsets.empty()) {
        append(StripOffsets[0], StreamSize - base - StripOffsets[0]);
    }
    if (bytes.empty())
        return SetAbort(Progress);
    TProgressRec pr = Progress;
    decode(bytes, Bitmap, pr);
}

} // namespace

// ---------------------------------------------------------------------------
// Strips and tiles

bool TTIFFReaderContext::ListBlocks(std::vector<TBlock>& blocks, bool& missing,
                                    TProgressRec& Progress) const {
    const int64_t base = MainIFD.StreamBase;
    const bool tiled = TileWidth > 0 && TileLength > 0;
    const std::vector<int64_t>* offsets = tiled ? &TileOffsets : &StripOffsets;
    const std::vector<int64_t>* counts = tiled ? &TileByteCounts : &StripByteCounts;
    if (tiled && TileOffsets.empty() && !StripOffsets.empty()) {
        offsets = &StripOffsets;
        counts = &StripByteCounts;
    }
    if (offsets->empty()) {
        if (!tiled)
            SetAbort(Progress);
        return false;
    }
    const bool planar = PlanarConfiguration == 2 && SamplesPerPixel > 1;
    const int32_t planes = planar ? SamplesPerPixel : 1;
    const int32_t bw = tiled ? TileWidth : ImageWidth;
    const int32_t bh = tiled ? TileLength : std::max(RowsPerStrip, 1);
    if (int64_t{bw} * 16 > INT32_MAX || int64_t{bh} > INT32_MAX / 2)
        return SetAbort(Progress), false;
    const int64_t across = (ImageWidth + int64_t{bw} - 1) / bw;
    const int64_t down = (ImageHeight + int64_t{bh} - 1) / bh;
    const int64_t perPlane = across * down;
    const int64_t rowBytes = RowBytesOf(bw);

    // The list of blocks, in file order of the first plane.
    blocks.clear();
    missing = false;
    const int32_t getTile = RefParams->TIFF_GetTile();
    int64_t first = 0, last = perPlane;
    if (tiled && getTile >= 0) {
        first = getTile;
        last = getTile + 1;
    }
    // Blocks without an offset are not there (and a declared count of millions of them
    // costs nothing to skip).
    last = std::min<int64_t>(last, static_cast<int64_t>(offsets->size()));
    blocks.reserve(static_cast<size_t>(std::clamp<int64_t>(last - first, 0, 1 << 20)));
    for (int64_t i = first; i < last; ++i) {
        TBlock b;
        const int64_t at = tiled && getTile >= 0 ? 0 : i;
        b.Col = tiled ? (at % across) * bw : 0;
        b.Row = tiled ? (at / across) * bh : at * bh;
        b.Width = bw;
        b.Rows = tiled ? bh : static_cast<int32_t>(std::min<int64_t>(bh, ImageHeight - b.Row));
        bool any = false;
        for (int32_t p = 0; p < planes; ++p) {
            const int64_t k = p * perPlane + i;
            if (k >= static_cast<int64_t>(offsets->size()))
                continue;
            const int64_t off = (*offsets)[static_cast<size_t>(k)] + base;
            int64_t cnt = k < static_cast<int64_t>(counts->size()) ? (*counts)[static_cast<size_t>(k)] : 0;
            if (off < 0 || off >= StreamSize) {
                missing = true; // data outside the file: the image cannot be complete
                continue;
            }
            // Stored rows need their bytes whatever the count says (a wrong count is taken
            // as the rows' size); coded data that run past the end of the stream are cut:
            // what is there is decoded, and the image is incomplete.
            if (Compression == 1)
                cnt = rowBytes * b.Rows;
            if (cnt > StreamSize - off)
                missing = true;
            if (cnt <= 0 || cnt > StreamSize - off)
                cnt = StreamSize - off;
            b.Offset[p] = off;
            b.Count[p] = cnt;
            any = true;
        }
        if (any)
            blocks.push_back(std::move(b));
    }
    // Large uncompressed strips are cut into pieces of whole rows, so that no strip needs
    // a second whole-image buffer and the pieces decode in parallel.
    if (Compression == 1 && !tiled && !planar && rowBytes > 0) {
        const int64_t pieceRows = std::max<int64_t>(1, (int64_t{1} << 20) / rowBytes);
        std::vector<TBlock> cut;
        for (auto& b : blocks) {
            if (b.Rows <= pieceRows) {
                cut.push_back(std::move(b));
                continue;
            }
            for (int64_t r = 0; r < b.Rows; r += pieceRows) {
                TBlock c;
                c.Col = 0;
                c.Row = b.Row + r;
                c.Width = b.Width;
                c.Rows = static_cast<int32_t>(std::min<int64_t>(pieceRows, b.Rows - r));
                c.Offset[0] = b.Offset[0] + r * rowBytes;
                c.Count[0] =
                    std::min<int64_t>(c.Rows * rowBytes, std::max<int64_t>(StreamSize - c.Offset[0], 0));
                if (c.Count[0] > 0)
                    cut.push_back(std::move(c));
            }
        }
        blocks = std::move(cut);
        // Small strips that follow each other in the file are read and decoded together,
        // up to the size of a piece.
        std::vector<TBlock> joined;
        for (auto& b : blocks) {
            if (!joined.empty()) {
                TBlock& j = joined.back();
                const int64_t bytes = j.Rows * rowBytes;
                if (j.Count[0] == bytes && b.Row == j.Row + j.Rows && b.Offset[0] == j.Offset[0] + bytes &&
                    b.Count[0] == b.Rows * rowBytes && j.Rows + b.Rows <= pieceRows) {
                    j.Rows += b.Rows;
                    j.Count[0] += b.Count[0];
                    continue;
                }
            }
            joined.push_back(std::move(b));
        }
        blocks = std::move(joined);
    }
    return true;
}

bool TTIFFReaderContext::ReportRows(TProgressRec& Progress, TDecodeProgress& Done) const {
    const bool tiled = TileWidth > 0 && TileLength > 0;
    // A row of tiles is counted tile by tile: each adds its share of the rows.
    const int64_t done =
        tiled ? Done.RowsDone * std::min(TileWidth, ImageWidth) / std::max(ImageWidth, 1) : Done.RowsDone;
    Progress.per1 = 100.0 / std::max(ImageHeight, 1);
    return DoProgressIfChanged(Progress, static_cast<int32_t>(std::min<double>(done * Progress.per1, 100.0)),
                               Done.LastPercent) &&
           !Aborted(Progress);
}

void TTIFFReaderContext::ReadBlockData(TBlock& b, TStream& Stream) const {
    const int32_t planes = PlanarConfiguration == 2 && SamplesPerPixel > 1 ? SamplesPerPixel : 1;
    for (int32_t p = 0; p < planes; ++p) {
        if (b.Count[p] <= 0)
            continue;
        b.Data[p].resize(static_cast<size_t>(b.Count[p]));
        Stream.SetPosition(b.Offset[p]);
        const int64_t got = Stream.ReadFully(b.Data[p].data(), b.Count[p]);
        b.Data[p].resize(static_cast<size_t>(got));
        if (ReversesRawBytes())
            for (auto& v : b.Data[p])
                v = ReverseBitsTable[v];
    }
}

bool TTIFFReaderContext::DecodeBlocks(std::vector<TBlock>& blocks, size_t First, size_t End, TStream& Stream,
                                      TProgressRec& Progress, TRSBitmap* Target,
                                      const std::function<void(TBlock&)>& mapRows, TDecodeProgress& Done) {
    // Blocks are read in file order on this thread, decoded on any thread into their own
    // rows and counted in order (an ordered job of the row engine), so the image does not
    // depend on the thread count. Layouts that go through the colour converter (16-bit RGB,
    // CMYK, Lab, YCbCr) decode in parallel too: the converter makes its profiles and
    // transform once and shares them. Bitmaps outside memory take one thread.
    TRSOrderedJob job(static_cast<int32_t>(std::min<size_t>(End - First, INT32_MAX)));
    job.Uses(Target).Area(int64_t{ImageWidth} * ImageHeight);
    const int32_t threads = job.Threads();
    // At most kInFlight bytes wait for a decoder (many small strips may all be read ahead), but
    // never fewer blocks than keep every thread busy.
    constexpr int64_t kInFlight = int64_t{48} << 20;
    int64_t biggest = 1;
    for (size_t i = First; i < End; ++i)
        biggest = std::max(
            biggest, std::accumulate(std::begin(blocks[i].Count), std::end(blocks[i].Count), int64_t{0}));
    job.InFlight(static_cast<int32_t>(std::clamp<int64_t>(kInFlight / biggest, threads + 1, 1024)));

    std::atomic<bool> failed{false};
    std::vector<std::vector<uint8_t>> scratch(static_cast<size_t>(threads));
    job.Run(
        // Reads the bytes of a block (the stream is read on the calling thread only).
        [&](const TRSOrderedBlock& B) {
            if (Aborted(Progress))
                return false;
            TBlock& b = blocks[First + static_cast<size_t>(B.Index)];
            ReadBlockData(b, Stream);
            if (Compression != 7 || threads > 1)
                mapRows(b);
            return true;
        },
        // Decodes it into its rows and gives its memory back.
        [&](const TRSOrderedBlock& B) {
            TBlock& b = blocks[First + static_cast<size_t>(B.Index)];
            const bool ok = Compression == 7 ? DecodeJPEGBlock(b, *Target)
                                             : DecodeBlock(b, scratch[static_cast<size_t>(B.Thread)]);
            for (auto& d : b.Data)
                TRawBytes().swap(d);
            std::vector<uint8_t*>().swap(b.Dst);
            std::vector<uint8_t*>().swap(b.MaskDst);
            if (!ok)
                failed = true;
            return ok;
        },
        [&](const TRSOrderedBlock& B) {
            Done.RowsDone += blocks[First + static_cast<size_t>(B.Index)].Rows;
            return ReportRows(Progress, Done);
        });
    if (failed)
        SetAbort(Progress);
    return !failed;
}

bool TTIFFReaderContext::DecodePixels(TRSBitmap& Bitmap, TStream& Stream, TProgressRec& Progress) {
    std::vector<TBlock> blocks;
    bool missing = false;
    if (!ListBlocks(blocks, missing, Progress))
        return false;
    // Destination rows: each block takes the pointers of its own rows when it is read.
    const int64_t imageRows = Bitmap.Height();
    auto mapRows = [&](TBlock& b) {
        const int64_t n = std::clamp<int64_t>(imageRows - b.Row, 0, b.Rows);
        b.Dst.resize(static_cast<size_t>(n));
        for (int64_t r = 0; r < n; ++r)
            b.Dst[static_cast<size_t>(r)] =
                static_cast<uint8_t*>(Bitmap.GetScanLine(static_cast<int32_t>(b.Row + r)));
        if (AlphaChannel) {
            b.MaskDst.resize(static_cast<size_t>(n));
            for (int64_t r = 0; r < n; ++r)
                b.MaskDst[static_cast<size_t>(r)] =
                    static_cast<uint8_t*>(AlphaChannel->GetScanLine(static_cast<int32_t>(b.Row + r)));
        }
    };
    TDecodeProgress done;
    const bool ok = DecodeBlocks(blocks, 0, blocks.size(), Stream, Progress, &Bitmap, mapRows, done);
    if (missing)
        SetAbort(Progress);
    return ok && !missing;
}

bool TTIFFReaderContext::DecodeToSink(TStream& Stream, TProgressRec& Progress) {
    std::vector<TBlock> blocks;
    bool missing = false;
    if (!ListBlocks(blocks, missing, Progress) || blocks.empty()) {
        // No data to stream (a tiled image without offsets is blank): the whole-image way.
        Declined = !Aborted(Progress);
        return false;
    }
    // Data outside the file: the image is not complete, as the whole-image read finds.
    if (missing)
        return false;
    const TRSPixelFormat pf = TRSPixelFormat::rs24RGB;
    ChooseLayout(pf, false);
    fEnv.RedFirst = true;
    // As the whole-image read leaves the parameters: the bitmap's bits and samples.
    RefParams->SetBitsPerSample(8);
    RefParams->SetSamplesPerPixel(3);
    if (!RowSink->Start(ImageWidth, ImageHeight, pf, *RefParams)) {
        Declined = true;
        return false;
    }
    Started = true;
    // Bands of whole strips or tile rows, at least kBandBytes of rows (or one block's rows); a
    // strip longer than a band (one strip for the whole page) is decoded a band at a time.
    constexpr int64_t kBandBytes = int64_t{8} << 20;
    const int64_t rowLen = int64_t{ImageWidth} * 3;
    const bool tiled = TileWidth > 0 && TileLength > 0;
    const int64_t across = tiled ? (ImageWidth + int64_t{TileWidth} - 1) / TileWidth : 1;
    const int64_t bandRows = std::max<int64_t>(kBandBytes / rowLen, 1);
    auto longStrip = [&](const TBlock& b) { return !tiled && b.Rows > bandRows; };
    TRawBytes band;
    std::vector<uint8_t*> rows;
    // Hands the N rows of the band to the sink, in the file's colour order.
    auto putBand = [&](int64_t N) {
        if (fEnv.Layout != TLayout::RGB8)
            for (int64_t r = 0; r < N; ++r)
                SwapRGB(band.data() + r * rowLen, ImageWidth);
        rows.resize(static_cast<size_t>(N));
        for (int64_t r = 0; r < N; ++r)
            rows[static_cast<size_t>(r)] = band.data() + r * rowLen;
        return RowSink->Put(rows.data(), static_cast<int32_t>(N));
    };
    TDecodeProgress done;
    bool ok = true;
    int64_t next = 0; // the first image row not handed to the sink
    // Rows no block writes (a strip the file lacks) up to row Until are black, as in a fresh bitmap.
    auto putBlack = [&](int64_t Until) {
        if (next >= Until)
            return true;
        const int64_t n = std::min<int64_t>(Until - next, bandRows);
        band.assign(static_cast<size_t>(n * rowLen), 0);
        rows.assign(static_cast<size_t>(n), nullptr);
        for (int64_t r = 0; r < n; ++r)
            rows[static_cast<size_t>(r)] = band.data() + r * rowLen;
        bool put = true;
        for (; put && next < Until; next += n)
            put = RowSink->Put(rows.data(), static_cast<int32_t>(std::min<int64_t>(n, Until - next)));
        next = std::min(next, Until);
        return put;
    };
    std::vector<uint8_t> scratch;
    for (size_t first = 0; first < blocks.size() && ok;) {
        if (longStrip(blocks[first])) {
            // Its rows a band at a time from one decoder, which keeps its state between bands.
            TBlock& b = blocks[first++];
            ok = putBlack(b.Row);
            if (!ok || Aborted(Progress))
                break;
            ReadBlockData(b, Stream);
            TBlockRows decoded(*this, b);
            band.resize(static_cast<size_t>(bandRows * rowLen));
            rows.resize(static_cast<size_t>(bandRows));
            for (int32_t r = 0; r < b.Rows && ok;) {
                const int32_t n = static_cast<int32_t>(std::min<int64_t>(bandRows, b.Rows - r));
                ok = decoded.Next(n);
                for (int32_t k = 0; k < n; ++k)
                    rows[static_cast<size_t>(k)] = band.data() + k * rowLen;
                WriteBlockRows(b, decoded.Planes(), n, rows.data(), nullptr, scratch);
                done.RowsDone += n;
                ok = ok && ReportRows(Progress, done) && putBand(n);
                r += n;
                next = b.Row + r;
            }
            for (auto& d : b.Data)
                TRawBytes().swap(d);
            continue;
        }
        // The band: every block that starts before bandStart + bandRows (blocks in row order),
        // up to a strip longer than a band.
        const int64_t bandStart = next;
        size_t end = first;
        int64_t bandEnd = bandStart;
        while (end < blocks.size() &&
               (end == first || (blocks[end].Row < bandStart + bandRows && !longStrip(blocks[end])))) {
            bandEnd = std::max(bandEnd, blocks[end].Row + blocks[end].Rows);
            ++end;
        }
        bandEnd = std::min<int64_t>(bandEnd, ImageHeight);
        const int64_t n = bandEnd - bandStart;
        // Rows no block writes (a strip or tile the file lacks) are black, as in a fresh bitmap.
        bool covered = blocks[first].Row == bandStart;
        if (tiled) {
            covered =
                covered && static_cast<int64_t>(end - first) == across * ((n + TileLength - 1) / TileLength);
        } else {
            for (size_t i = first + 1; i < end && covered; ++i)
                covered = blocks[i].Row == blocks[i - 1].Row + blocks[i - 1].Rows;
        }
        band.resize(static_cast<size_t>(n * rowLen));
        if (!covered)
            std::memset(band.data(), 0, band.size());
        auto mapRows = [&](TBlock& b) {
            const int64_t m = std::clamp<int64_t>(bandEnd - b.Row, 0, b.Rows);
            b.Dst.resize(static_cast<size_t>(m));
            for (int64_t r = 0; r < m; ++r)
                b.Dst[static_cast<size_t>(r)] = band.data() + (b.Row - bandStart + r) * rowLen;
        };
        ok = DecodeBlocks(blocks, first, end, Stream, Progress, nullptr, mapRows, done) && !Aborted(Progress);
        if (!ok)
            break;
        ok = putBand(n);
        next = bandEnd;
        first = end;
    }
    // Rows past the last block (fewer strips than the image needs) are black, as in a bitmap.
    if (ok)
        ok = putBlack(ImageHeight);
    if (!ok)
        SetAbort(Progress);
    Finished = true;
    const bool finished = RowSink->Finish();
    return ok && finished;
}

namespace {

// ReadTIFFStream, with the page's strips kept in Stored (when given) as the context keeps them,
// only when they decode whole; with FailShortStrips a page whose strips do not fails.
void ReadTIFFPage(TStream& Stream, TRSBitmap& Bitmap, int32_t& numi, TIOParams& IOParams,
                  TProgressRec& Progress, bool Preview, std::unique_ptr<TRSMask>& AlphaChannel,
                  bool TranslateBase, bool IgnoreAlpha, bool IsExifThumb, bool IsEXIFData,
                  const TTIFFHeader* ProvidedHeader, TRSTIFFStoredPage* Stored, bool FailShortStrips) {
    try {
        TTIFFReaderContext ctx;
        ctx.Stored = Stored;
        ctx.FailShortStrips = FailShortStrips;
        ctx.ReadStream(Bitmap, Stream, numi, IOParams, Progress, Preview, AlphaChannel, TranslateBase,
                       IgnoreAlpha, IsExifThumb, IsEXIFData, ProvidedHeader);
    } catch (const std::bad_alloc&) {
        // Memory ran out on the way: a failed read like any other, nothing half-made kept.
        Bitmap.FreeImage(true);
        SetAbort(Progress);
    } catch (const std::length_error&) {
        Bitmap.FreeImage(true);
        SetAbort(Progress);
    }
    // An open colour transform of the input profile is dropped; otherwise the bitmap gets
    // the profile.
    if (IOParams.InputICCProfile_Assigned() && !Preview && IOParams.InputICCProfile()->IsValid())
        Bitmap.ColorProfile()->Assign(IOParams.InputICCProfile());
}

} // namespace

void ReadTIFFStream(TStream& Stream, TRSBitmap& Bitmap, int32_t& numi, TIOParams& IOParams,
                    TProgressRec& Progress, bool Preview, std::unique_ptr<TRSMask>& AlphaChannel,
                    bool TranslateBase, bool IgnoreAlpha, bool IsExifThumb, bool IsEXIFData,
                    const TTIFFHeader* ProvidedHeader) {
    ReadTIFFPage(Stream, Bitmap, numi, IOParams, Progress, Preview, AlphaChannel, TranslateBase, IgnoreAlpha,
                 IsExifThumb, IsEXIFData, ProvidedHeader, nullptr, false);
}

TRSRowReadResult ReadTIFFRows(TStream& Stream, TIOParams& IOParams, TProgressRec& Progress,
                              TRSRowSink& Sink) {
    TRSRowReadProgress rows(Progress);
    TProgressRec& progress = rows.Rec;
    TTIFFReaderContext ctx;
    ctx.RowSink = &Sink;
    TRSBitmap unused;
    std::unique_ptr<TRSMask> alpha;
    int32_t numi = 0;
    try {
        // As the registered reader reads a file.
        ctx.ReadStream(unused, Stream, numi, IOParams, progress, false, alpha, true, false, false, false,
                       nullptr);
    } catch (const std::bad_alloc&) {
        SetAbortFlag(progress.Aborting);
    } catch (const std::length_error&) {
        SetAbortFlag(progress.Aborting);
    }
    if (ctx.Started && !ctx.Finished) // memory ran out part way: the output is not kept
        Sink.Finish();
    if (ctx.Declined && !ctx.Started)
        return TRSRowReadResult::rrrDeclined;
    if (!ctx.Started) {
        // Refused or failed before a row: what the whole-image read refuses too.
        SetAbortFlag(progress.Aborting);
        Sink.Finish();
        return TRSRowReadResult::rrrFailed;
    }
    return *progress.Aborting ? TRSRowReadResult::rrrFailed : TRSRowReadResult::rrrDone;
}

int32_t GetTIFFImageCount(TStream& Stream) {
    const int64_t pos = Stream.Position();
    int32_t count = 0;
    try {
        TRSTIFFIFDReader r;
        LoadTIFFIFDChain(Stream, count, -1, r, true);
    } catch (...) {
        count = 0;
    }
    Stream.SetPosition(pos);
    return std::max(count, 0);
}

namespace {

// The compression, as the type text names it.
std::string TIFFInfoDetail(const TIOParams& P) {
    static constexpr const char* kNames[] = {"Uncompressed", "Huffman", "Group 3 Fax", "Group 3 Fax 2D",
                                             "Group 4 Fax",  "LZW",     "Jpeg v5",     "Jpeg",
                                             "PackBits RLE", "ZIP",     "Deflate"};
    return InfoDetailName(kNames, P.TIFF_Compression());
}

} // namespace

namespace {

// A TIFF page as it was read: its strips, written back as they are while its image is
// unchanged. Pages do not draw over one another: any page may follow any other.
struct TTIFFFrameSource final : TRSFrameSource {
    TRSTIFFStoredPage Page;
    bool Follows(const TRSFrameSource*) const override { return true; }
    bool Suits(const TIOParams& Params) const override { return StoredPageSuits(Page, Params); }
};

// The strips a reader keeps for the holder at most (a holder keeps them as long as the
// images), unless the holder writes each page straight back.
constexpr int64_t kKeptTIFFBytes = int64_t{64} << 20;

// The pages of a TIFF, read from the first, each kept with its strips where they can be
// written back as they are; a page that decoded in part is kept when malformed pages are
// allowed (without its strips).
class TTIFFFrameReader final : public TRSFrameReaderBase {
  public:
    TTIFFFrameReader(TStream& Stream, TProgressRec& Progress, const TRSFrameReadOptions& Options)
        : TRSFrameReaderBase(Stream, Progress, Options, {.KeepsMalformed = true}) {}

  protected:
    void Decode(int32_t, TRSBitmap& Bitmap, TIOParams& Params, std::unique_ptr<TRSMask>& Mask) override {
        int32_t count = fCount;
        fPage = std::make_shared<TTIFFFrameSource>();
        ReadTIFFPage(fStream, Bitmap, count, Params, fProgress, false, Mask, false, false, false, false,
                     nullptr, &fPage->Page, fOptions.BytesSuffice);
        fCount = Bounded(count);
        if (Aborted() || fPage->Page.Width < 1)
            fPage.reset();
    }
    void Finish(int32_t, TRSBitmap&, TIOParams&, TRSFrameExtras& Extras, bool Resampled) override {
        std::shared_ptr<TTIFFFrameSource> page = std::move(fPage);
        if (!page || Resampled)
            return;
        const auto bytes = static_cast<int64_t>(page->Page.Data.size());
        if (!fOptions.BytesSuffice && fKept + bytes > kKeptTIFFBytes)
            return;
        fKept += bytes;
        page->FileType = ft::TIFF;
        Extras.Source = std::move(page);
    }

  private:
    std::shared_ptr<TTIFFFrameSource> fPage;
    int64_t fKept = 0;
};

} // namespace

void RegisterTIFFCodec() {
    TRSIOCodec codec;
    codec.Frames.Count = [](TStream& S) { return GetTIFFImageCount(S); };
    codec.Frames.OpenReader = [](TStream& S, TProgressRec& P,
                                 const TRSFrameReadOptions& O) -> std::unique_ptr<IRSFrameReader> {
        return std::make_unique<TTIFFFrameReader>(S, P, O);
    };
    // Each page linked in after those before it; an unchanged page as the strips it was read
    // from. A page without a page count of its own (a file without page numbers reads as page
    // 0 of 0) is numbered by its place among the pages of the new file, and their count.
    codec.Frames.OpenWriter = [](TStream& S, TProgressRec& Prog,
                                 const TRSFrameWriteOptions& Options) -> std::unique_ptr<IRSFrameWriter> {
        const int32_t count = Options.Count;
        return PageAppendingWriter([count](TStream& S, TRSBitmap& B, TIOParams& P, TProgressRec& Prog,
                                           bool Append, const TRSFrameSource* Source) {
            if (count > 0 && P.TIFF_PageCount() <= 0) {
                P.SetTIFF_PageNumber(P.ImageIndex());
                P.SetTIFF_PageCount(count);
            }
            const auto* page = dynamic_cast<const TTIFFFrameSource*>(Source);
            WriteTIFFStream(S, Append, &B, Prog, P, page ? &page->Page : nullptr);
        })(S, Prog, Options);
    };
    codec.Frames.Insert = [](TStream& S, TRSBitmap& B, TIOParams& P, TProgressRec& Prog) {
        return WriteTIFFStream(S, true, &B, Prog, P);
    };
    codec.ReadRows = ReadTIFFRows;
    codec.Read = [](TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                    bool Preview, TRSCodecReadArgs& Args) {
        int32_t numi = 0;
        ReadTIFFStream(Stream, Bitmap, numi, IOParams, Progress, Preview, Args.AlphaMask, Args.TranslateBase,
                       Args.IgnoreAlpha, false, false, nullptr);
        Args.PageCount = numi;
    };
    codec.Write = [](TStream& S, TRSBitmap& B, TIOParams& P, TProgressRec& Prog, TRSCodecWriteArgs& Args) {
        Args.PageCount = WriteTIFFStream(S, Args.Insert, &B, Prog, P);
    };
    codec.DeletePage = [](TStream& S, int32_t Index) { return DeleteTIFFPage(S, Index) > 0; };
    RegisterFormatRecord(TRSFormatDescriptor{.FileType = ft::TIFF,
                                             .FullName = "TIFF Image",
                                             .Extensions = "TIFF;TIF;FAX;G3N;G3F;XIF",
                                             .DialogPage = TPreviewParams{TPreviewParamsItem::ppTIFF},
                                             .CanRead = true,
                                             .CanWrite = true,
                                             .SaveRoute = TRSSaveRoute::rssrCodec,
                                             .AdaptCode = ft::TIFF,
                                             .BlockMagic = "TIFF",
                                             .FileReadBuffer = 8192,
                                             .MultiImageRead = true,
                                             .MultiImageWrite = true,
                                             .LoadRoute = TRSLoadRoute::rslrCodecPages,
                                             .FrameCount = TRSFrameCount::rsfcTIFF,
                                             .NamePatterns = "*.TIF;*.TIFF;*.FAX;*.G3F;*.G3N",
                                             .BlockHeaderLoad = TRSBlockHeaderLoad::rsbhTIFF,
                                             .InfoDetail = TIFFInfoDetail,
                                             .Place = 10,
                                             .Detect = {{40, IsTIFFBlockStream}, {60, IsPlainTIFFStream}},
                                             .Codec = std::move(codec)});
    SetTIFFImageCountHook([](TStream& S) { return GetTIFFImageCount(S); });
    SetDeleteTIFFPageHook([](TStream& S, int32_t Index) { return DeleteTIFFPage(S, Index); });
    SetTIFFEXIFInjector(InjectTIFFEXIFTags);
}

void UnregisterTIFFCodec() {
    UnregisterFormatRecord(ft::TIFF);
    SetTIFFImageCountHook(nullptr);
    SetDeleteTIFFPageHook(nullptr);
    SetTIFFEXIFInjector(nullptr);
}

} // namespace rs
