#include "rstiffwrite.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "byteorder.h"
#include "rsccitt.h"
#include "rsdrawhelpers.h"
#include "rsexactpalette_p.h"
#include "rsexif.h"
#include "rsioparams.h"
#include "rsjpeg.h"
#include "rsquantizer.h"
#include "rsrasterio_p.h"
#include "rsrowengine.h"
#include "rssettings.h"
#include "rstifflzw.h"
#include "rstiffmeta.h"
#include "rstifftags_p.h"
#include "rsutils_sys.h"
#include "rsxbitmaps.h"
#include "rsxbitmaps_convert.h"
#include "rsxclasses.h"
#include "rsxclasses_handler.h"
#include "zwhole.h"

namespace rs {

namespace {

using namespace tifftag;
// Deflate is written with the format's code 8 (32946 is the obsolete code; both are read).
constexpr uint16_t kDeflateCode = 8;

constexpr uint16_t kPhWhiteIsZero = 0;
constexpr uint16_t kPhBlackIsZero = 1;
constexpr uint16_t kPhRGB = 2;
constexpr uint16_t kPhPalette = 3;
constexpr uint16_t kPhCMYK = 5;
constexpr uint16_t kPhYCbCr = 6;
constexpr uint16_t kPhCIELab = 8;

using TIOPh = TIOTIFFPhotometInterpret;
using TIOC = TIOTIFFCompression;

// True when the bitmap has an alpha channel with a byte below 255 (the channel is only
// read: the caller's bitmap keeps it).
bool AlphaNotFull(TRSBitmap& B) {
    TRSBitmap* a = B.AlphaChannelOpt();
    if (!a || a->IsEmpty() || a->Width() != B.Width() || a->Height() != B.Height() ||
        a->PixelFormat() != TRSPixelFormat::rs8g)
        return false;
    for (int32_t y = 0; y < a->Height(); ++y) {
        const auto* p = static_cast<const uint8_t*>(a->GetScanLine(y));
        for (int32_t x = 0; x < a->Width(); ++x)
            if (p[x] != 255)
                return true;
    }
    return false;
}

// A copy of Source in Format, sharing nothing with it.
std::unique_ptr<TRSBitmap> TiffConvertedCopy(TRSBitmap& Source, TRSPixelFormat Format) {
    auto copy = std::make_unique<TRSBitmap>();
    if (!copy->Allocate(Source.Width(), Source.Height(), Format))
        return nullptr;
    CopyAndConvertFormat(*copy, Source);
    return copy;
}

// How one page is written.
struct TPagePlan {
    TRSBitmap* bmp = nullptr; // the working bitmap: the caller's or copy
    std::unique_ptr<TRSBitmap> copy;
    TRSBitmap* alpha = nullptr; // the alpha written as an extra sample, or none
    uint16_t photometric = kPhRGB;
    int32_t bps = 8;
    int32_t colorSamples = 3;
    uint16_t compression = 1;
    int32_t predictor = 1;
    int32_t t4options = 0;
    int32_t fillOrder = 1;
    bool isFloat = false;
    bool fromQuantizer = false; // rs24RGB rows mapped to indexes
    bool invertBits = false;    // CCITT rows: white 0
    std::vector<TRGB> palette;  // photometric 3: 2^bps entries
    std::array<TRGB, 256> qpal{};
    std::unique_ptr<TRSQuantizer> qt;
    std::optional<codec_detail::TExactPalette> exact; // rs24RGB rows of few colours, exactly
    int64_t rowBytes = 0;
    TIOParams* params = nullptr;

    int32_t Samples() const { return colorSamples + (alpha ? 1 : 0); }
};

uint16_t CompressionCode(TIOC C) {
    switch (C) {
    case TIOC::ioTIFF_CCITT1D:
        return 2;
    case TIOC::ioTIFF_G3FAX1D:
    case TIOC::ioTIFF_G3FAX2D:
        return 3;
    case TIOC::ioTIFF_G4FAX:
        return 4;
    case TIOC::ioTIFF_LZW:
        return 5;
    case TIOC::ioTIFF_OLDJPEG:
        return 6;
    case TIOC::ioTIFF_JPEG:
        return 7;
    case TIOC::ioTIFF_PACKBITS:
        return 32773;
    case TIOC::ioTIFF_ZIP:
    case TIOC::ioTIFF_DEFLATE:
        return kDeflateCode;
    default:
        return 1;
    }
}

// The coding of a palette page: LZW, PackBits and Deflate (under either of its names: a
// Deflate file read back reports the current one) are kept, anything else is stored.
TIOC PaletteCompression(TIOC C) {
    return C == TIOC::ioTIFF_LZW || C == TIOC::ioTIFF_PACKBITS || C == TIOC::ioTIFF_ZIP ||
                   C == TIOC::ioTIFF_DEFLATE
               ? C
               : TIOC::ioTIFF_UNCOMPRESSED;
}

// Settles the output of a page from the bitmap and the parameters (which are updated to
// what is written). False when the bitmap cannot be written.
bool PlanPage(TRSBitmap& B, TIOParams& P, TPagePlan& plan) {
    plan.params = &P;
    TRSBitmap* w = &B;
    TRSPixelFormat f = B.PixelFormat();
    // Formats without a direct layout go through 24-bit colour.
    if (f != TRSPixelFormat::rs1g && f != TRSPixelFormat::rs8g && f != TRSPixelFormat::rs16g &&
        f != TRSPixelFormat::rs8p && f != TRSPixelFormat::rs24RGB && f != TRSPixelFormat::rs32f &&
        f != TRSPixelFormat::rsCMYK && f != TRSPixelFormat::rs48RGB && f != TRSPixelFormat::rsCIELab) {
        plan.copy = TiffConvertedCopy(B, TRSPixelFormat::rs24RGB);
        if (!plan.copy)
            return false;
        w = plan.copy.get();
        f = TRSPixelFormat::rs24RGB;
    }
    const bool alphaNotFull = AlphaNotFull(B);
    TIOC comp = P.TIFF_Compression();
    int32_t bps = P.BitsPerSample(), spp = P.SamplesPerPixel();
    TIOPh ph = P.TIFF_PhotometInterpret();
    const bool jpeg = comp == TIOC::ioTIFF_JPEG || comp == TIOC::ioTIFF_OLDJPEG;
    if (jpeg) {
        bps = 8;
        if (spp != 1 && spp != 3)
            spp = 3;
    }
    // Transparency that one sample cannot carry: colour with alpha.
    if (alphaNotFull && !jpeg &&
        (f == TRSPixelFormat::rs1g || f == TRSPixelFormat::rs8g || f == TRSPixelFormat::rs8p ||
         (f == TRSPixelFormat::rs24RGB && spp <= 2 && bps != 8))) {
        if (f != TRSPixelFormat::rs24RGB) {
            plan.copy = TiffConvertedCopy(B, TRSPixelFormat::rs24RGB);
            if (!plan.copy)
                return false;
            w = plan.copy.get();
            f = TRSPixelFormat::rs24RGB;
        }
        bps = 8;
        spp = 4;
        ph = TIOPh::ioTIFF_RGB;
    }
    // An image of at most 2^bits colours asked for with one sample keeps exactly its colours
    // as a palette (two colours that are not black and white too). Black and white stays
    // bilevel and 8-bit grey stays grey, as with the quantiser.
    if (!jpeg && f == TRSPixelFormat::rs24RGB && spp == 1 && bps >= 1 && bps <= 8 && !alphaNotFull &&
        ph != TIOPh::ioTIFF_CMYK && ph != TIOPh::ioTIFF_CIELAB) {
        bps = bps > 4 ? 8 : bps > 2 ? 4 : bps;
        plan.exact = codec_detail::FindExactPalette(
            *w, {}, codec_detail::TExactAlpha::Ignore, 1 << bps,
            std::span<const TRGB>(P.ColorMap(), static_cast<size_t>(P.ColorMapCount())));
        if (plan.exact && (plan.exact->IsBlackWhite() || (bps == 8 && plan.exact->AllGrey())))
            plan.exact.reset();
        if (plan.exact)
            ph = TIOPh::ioTIFF_RGBPALETTE;
    }
    if ((f == TRSPixelFormat::rs1g || f == TRSPixelFormat::rs24RGB) && spp == 1 && bps == 1 &&
        ph != TIOPh::ioTIFF_RGBPALETTE)
        ph = TIOPh::ioTIFF_BLACKISZERO;
    if (f == TRSPixelFormat::rs24RGB && spp <= 2 && bps == 8) {
        if (!alphaNotFull) {
            ph = TIOPh::ioTIFF_RGBPALETTE;
            spp = 1;
        } else {
            ph = TIOPh::ioTIFF_RGB;
            spp = 4;
            comp = TIOC::ioTIFF_UNCOMPRESSED;
        }
    }
    const bool bilevel =
        spp == 1 && bps == 1 && (ph == TIOPh::ioTIFF_WHITEISZERO || ph == TIOPh::ioTIFF_BLACKISZERO);
    if (!bilevel && f == TRSPixelFormat::rs1g) {
        plan.copy = TiffConvertedCopy(*w, TRSPixelFormat::rs24RGB);
        if (!plan.copy)
            return false;
        w = plan.copy.get();
        f = TRSPixelFormat::rs24RGB;
    } else if (bilevel && f != TRSPixelFormat::rs1g) {
        plan.copy = TiffConvertedCopy(*w, TRSPixelFormat::rs1g);
        if (!plan.copy)
            return false;
        w = plan.copy.get();
        f = TRSPixelFormat::rs1g;
    }
    const uint16_t code = CompressionCode(comp);
    const bool ccitt = code >= 2 && code <= 4;
    if (ccitt && f != TRSPixelFormat::rs1g)
        comp = TIOC::ioTIFF_UNCOMPRESSED;

    plan.bmp = w;
    plan.isFloat = false;
    switch (f) {
    case TRSPixelFormat::rs1g:
        plan.photometric = ccitt ? kPhWhiteIsZero : kPhBlackIsZero;
        plan.invertBits = ccitt;
        bps = 1;
        spp = 1;
        plan.colorSamples = 1;
        ph = ccitt ? TIOPh::ioTIFF_WHITEISZERO : TIOPh::ioTIFF_BLACKISZERO;
        break;
    case TRSPixelFormat::rs8g:
    case TRSPixelFormat::rs16g:
        plan.photometric = kPhBlackIsZero;
        bps = f == TRSPixelFormat::rs8g ? 8 : 16;
        spp = 1;
        plan.colorSamples = 1;
        ph = TIOPh::ioTIFF_BLACKISZERO;
        break;
    case TRSPixelFormat::rs32f:
        plan.photometric = kPhBlackIsZero;
        plan.isFloat = true;
        bps = 32;
        spp = 1;
        plan.colorSamples = 1;
        ph = TIOPh::ioTIFF_BLACKISZERO;
        if (jpeg)
            comp = TIOC::ioTIFF_UNCOMPRESSED;
        break;
    case TRSPixelFormat::rs8p: {
        plan.photometric = kPhPalette;
        bps = 8;
        spp = 1;
        plan.colorSamples = 1;
        ph = TIOPh::ioTIFF_RGBPALETTE;
        plan.palette.assign(256, TRGB{});
        for (int32_t i = 0; i < std::min(w->PaletteLength(), 256); ++i)
            plan.palette[static_cast<size_t>(i)] = w->GetPalette(i);
        if (jpeg)
            comp = TIOC::ioTIFF_UNCOMPRESSED;
        break;
    }
    case TRSPixelFormat::rs48RGB:
        plan.photometric = kPhRGB;
        bps = 16;
        spp = 3;
        plan.colorSamples = 3;
        ph = TIOPh::ioTIFF_RGB;
        if (jpeg)
            comp = TIOC::ioTIFF_UNCOMPRESSED;
        break;
    case TRSPixelFormat::rsCMYK:
        plan.photometric = kPhCMYK;
        bps = 8;
        spp = 4;
        plan.colorSamples = 4;
        ph = TIOPh::ioTIFF_CMYK;
        if (jpeg)
            comp = TIOC::ioTIFF_UNCOMPRESSED;
        break;
    case TRSPixelFormat::rsCIELab:
        plan.photometric = kPhCIELab;
        bps = 8;
        spp = 3;
        plan.colorSamples = 3;
        ph = TIOPh::ioTIFF_CIELAB;
        if (jpeg)
            comp = TIOC::ioTIFF_UNCOMPRESSED;
        break;
    default: { // rs24RGB
        if (plan.exact) {
            plan.photometric = kPhPalette;
            spp = plan.colorSamples = 1;
            comp = PaletteCompression(comp);
            plan.palette.assign(static_cast<size_t>(1) << bps, TRGB{});
            std::copy(plan.exact->Colours().begin(), plan.exact->Colours().end(), plan.palette.begin());
            break;
        }
        const bool indexed =
            spp == 1 && ((bps >= 2 && bps <= 8) || bps == 16 || (bps == 1 && ph == TIOPh::ioTIFF_RGBPALETTE));
        if (jpeg) {
            TIOJPEGColorspace space = P.TIFF_JPEGColorSpace();
            // Old-style JPEG readers decode colour only as YCbCr: RGB samples would be
            // taken for YCbCr ones.
            if (comp == TIOC::ioTIFF_OLDJPEG && space != TIOJPEGColorspace::ioJPEG_GRAYLEV)
                space = TIOJPEGColorspace::ioJPEG_YCbCr;
            switch (space) {
            case TIOJPEGColorspace::ioJPEG_GRAYLEV:
                plan.photometric = kPhBlackIsZero;
                spp = plan.colorSamples = 1;
                ph = TIOPh::ioTIFF_BLACKISZERO;
                break;
            case TIOJPEGColorspace::ioJPEG_YCbCr:
                plan.photometric = kPhYCbCr;
                spp = plan.colorSamples = 3;
                ph = TIOPh::ioTIFF_YCBCR;
                break;
            default:
                plan.photometric = kPhRGB;
                spp = plan.colorSamples = 3;
                ph = TIOPh::ioTIFF_RGB;
                break;
            }
            bps = 8;
        } else if (indexed && ph != TIOPh::ioTIFF_CMYK && ph != TIOPh::ioTIFF_CIELAB) {
            const int32_t ncol = std::min(1 << std::min(bps, 8), 256);
            plan.qt = std::make_unique<TRSQuantizer>(w, std::span<TRGB>(plan.qpal.data(), 256), ncol);
            plan.fromQuantizer = true;
            spp = plan.colorSamples = 1;
            if (plan.qt->GrayScale()) {
                plan.photometric = kPhBlackIsZero;
                ph = TIOPh::ioTIFF_BLACKISZERO;
            } else {
                plan.photometric = kPhPalette;
                ph = TIOPh::ioTIFF_RGBPALETTE;
                if (bps == 16)
                    bps = 8;
                comp = PaletteCompression(comp);
                plan.palette.assign(static_cast<size_t>(1) << bps, TRGB{});
                for (int32_t i = 0; i < ncol; ++i)
                    plan.palette[static_cast<size_t>(i)] = plan.qpal[static_cast<size_t>(i)];
            }
        } else if (ph == TIOPh::ioTIFF_CMYK) {
            plan.photometric = kPhCMYK;
            bps = 8;
            spp = plan.colorSamples = 4;
        } else if (ph == TIOPh::ioTIFF_CIELAB) {
            plan.photometric = kPhCIELab;
            bps = 8;
            spp = plan.colorSamples = 3;
        } else {
            plan.photometric = kPhRGB;
            bps = 8;
            spp = plan.colorSamples = 3;
            ph = TIOPh::ioTIFF_RGB;
        }
        break;
    }
    }
    plan.compression = CompressionCode(comp);
    if ((plan.compression == 6 || plan.compression == 7) && f != TRSPixelFormat::rs24RGB &&
        f != TRSPixelFormat::rs8g) {
        plan.compression = 1;
        comp = TIOC::ioTIFF_UNCOMPRESSED;
    }
    if (plan.compression >= 2 && plan.compression <= 4 && f != TRSPixelFormat::rs1g) {
        plan.compression = 1;
        comp = TIOC::ioTIFF_UNCOMPRESSED;
    }
    plan.bps = bps;
    // Straight alpha as one more sample, where the row layouts carry it.
    const uint16_t c = plan.compression;
    if (alphaNotFull && !plan.fromQuantizer && (plan.colorSamples == 3 || plan.colorSamples == 4) &&
        (c == 1 || c == 5 || c == 32773 || c == kDeflateCode) &&
        (f == TRSPixelFormat::rs24RGB || f == TRSPixelFormat::rsCMYK || f == TRSPixelFormat::rs48RGB) &&
        plan.photometric != kPhCIELab)
        plan.alpha = B.AlphaChannelOpt();
    if (c == 5 && bps == 8 && plan.colorSamples == 3 && plan.photometric == kPhRGB && !alphaNotFull)
        plan.predictor = 2;
    if (c == 3 && comp == TIOC::ioTIFF_G3FAX2D)
        plan.t4options = 1;
    plan.fillOrder = P.TIFF_FillOrder() == 2 && c >= 2 && c <= 4 ? 2 : 1;
    plan.rowBytes = (int64_t{w->Width()} * bps * plan.Samples() + 7) / 8;

    P.SetBitsPerSample(bps);
    P.SetSamplesPerPixel(plan.Samples());
    P.SetTIFF_PhotometInterpret(ph);
    P.SetTIFF_Compression(comp);
    return true;
}

// Row y of the page in the file's sample layout (before the predictor).
void PrepareRow(const TPagePlan& plan, const uint8_t* src, const uint8_t* alpha, int32_t width, uint8_t* out,
                std::vector<uint8_t>& scratch) {
    const TRSPixelFormat f = plan.bmp->PixelFormat();
    switch (f) {
    case TRSPixelFormat::rs1g: {
        const size_t n = static_cast<size_t>((width + 7) / 8);
        if (plan.invertBits) {
            for (size_t i = 0; i < n; ++i)
                out[i] = static_cast<uint8_t>(~src[i]);
        } else {
            std::memcpy(out, src, n);
        }
        if (width % 8) // the pad bits stay 0 whatever the row held
            out[n - 1] &= static_cast<uint8_t>(0xFF00 >> (width % 8));
        break;
    }
    case TRSPixelFormat::rs8g:
    case TRSPixelFormat::rs8p:
        std::memcpy(out, src, static_cast<size_t>(width));
        break;
    case TRSPixelFormat::rs16g:
        for (int32_t x = 0; x < width; ++x)
            PutWordLE(out + 2 * x, reinterpret_cast<const uint16_t*>(src)[x]);
        break;
    case TRSPixelFormat::rs32f:
        std::memcpy(out, src, static_cast<size_t>(width) * 4);
        break;
    case TRSPixelFormat::rs48RGB: {
        const auto* p = reinterpret_cast<const TRGB48*>(src);
        const int32_t n = plan.alpha ? 4 : 3;
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* o = out + 2 * n * x;
            PutWordLE(o, p[x].r);
            PutWordLE(o + 2, p[x].g);
            PutWordLE(o + 4, p[x].b);
            if (plan.alpha)
                PutWordLE(o + 6, static_cast<uint16_t>(alpha[x] * 257));
        }
        break;
    }
    case TRSPixelFormat::rsCMYK: {
        const int32_t n = plan.alpha ? 5 : 4;
        for (int32_t x = 0; x < width; ++x) {
            for (int32_t k = 0; k < 4; ++k)
                out[n * x + k] = static_cast<uint8_t>(255 - src[4 * x + k]);
            if (plan.alpha)
                out[n * x + 4] = alpha[x];
        }
        break;
    }
    case TRSPixelFormat::rsCIELab:
        std::memcpy(out, src, static_cast<size_t>(width) * 3);
        break;
    default: { // rs24RGB
        const auto* p = reinterpret_cast<const TRGB*>(src);
        if (plan.fromQuantizer || plan.exact) {
            scratch.resize(static_cast<size_t>(width));
            codec_detail::MapOpaqueRow(plan.exact, plan.qt.get(), p, width, scratch.data());
            if (plan.bps == 8) {
                std::memcpy(out, scratch.data(), static_cast<size_t>(width));
            } else if (plan.bps == 16) {
                for (int32_t x = 0; x < width; ++x)
                    PutWordLE(out + 2 * x, static_cast<uint16_t>(scratch[static_cast<size_t>(x)] * 257));
            } else {
                codec_detail::PackIndices(scratch.data(), width, plan.bps, out);
            }
        } else if (plan.photometric == kPhCMYK) {
            scratch.resize(static_cast<size_t>(width) * 4);
            GetGlobalSettings()->ConvertColorFunction()(src, TRSCMSColorSpace::rscmsBGR, scratch.data(),
                                                        TRSCMSColorSpace::rscmsCMYK, width, plan.params);
            const int32_t n = plan.alpha ? 5 : 4;
            for (int32_t x = 0; x < width; ++x) {
                for (int32_t k = 0; k < 4; ++k)
                    out[n * x + k] = static_cast<uint8_t>(255 - scratch[static_cast<size_t>(4 * x + k)]);
                if (plan.alpha)
                    out[n * x + 4] = alpha[x];
            }
        } else if (plan.photometric == kPhCIELab) {
            GetGlobalSettings()->ConvertColorFunction()(src, TRSCMSColorSpace::rscmsBGR, out,
                                                        TRSCMSColorSpace::rscmsCIELab, width, plan.params);
        } else if (plan.alpha) {
            for (int32_t x = 0; x < width; ++x) {
                out[4 * x] = p[x].r;
                out[4 * x + 1] = p[x].g;
                out[4 * x + 2] = p[x].b;
                out[4 * x + 3] = alpha[x];
            }
        } else {
            codec_detail::SwapRedBlue24(src, out, width);
        }
        break;
    }
    }
}

// Horizontal differencing of 8-bit samples, from the right so every difference uses the
// original left neighbour.
void ApplyPredictor(uint8_t* row, int64_t rowBytes, int32_t samples) {
    for (int64_t i = rowBytes - 1; i >= samples; --i)
        row[i] = static_cast<uint8_t>(row[i] - row[i - samples]);
}

// PackBits: runs of 4 to 128 equal bytes as (1 - n, byte), everything else as literals of
// at most 128 bytes.
void PackBitsEncodeRow(const uint8_t* row, int64_t n, std::vector<uint8_t>& out) {
    int64_t i = 0, litStart = 0;
    auto flushLiteral = [&](int64_t end) {
        while (litStart < end) {
            const int64_t len = std::min<int64_t>(end - litStart, 128);
            out.push_back(static_cast<uint8_t>(len - 1));
            out.insert(out.end(), row + litStart, row + litStart + len);
            litStart += len;
        }
    };
    while (i < n) {
        int64_t run = 1;
        while (i + run < n && run < 128 && row[i + run] == row[i])
            ++run;
        if (run >= 4) {
            flushLiteral(i);
            out.push_back(static_cast<uint8_t>(1 - run));
            out.push_back(row[i]);
            i += run;
            litStart = i;
        } else {
            i += run;
        }
    }
    flushLiteral(n);
}

int ZLevel(int32_t ZIPCompression) {
    switch (ZIPCompression) {
    case 0:
        return 1;
    case 2:
        return 9;
    default:
        return ZIPCompression >= 3 && ZIPCompression <= 9 ? ZIPCompression : 6;
    }
}

// A growable memory stream over a byte vector (the coders' output of one strip).
class TVectorStream : public TStream {
  public:
    explicit TVectorStream(std::vector<uint8_t>& V) : v(V) {}
    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void* Buffer, int64_t Count) override {
        if (Count <= 0)
            return 0;
        const auto* b = static_cast<const uint8_t*>(Buffer);
        v.insert(v.end(), b, b + Count);
        return Count;
    }
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
        if (Origin == TSeekOrigin::soBeginning && Offset == static_cast<int64_t>(v.size()))
            return Offset;
        if (Origin != TSeekOrigin::soBeginning && Offset == 0)
            return static_cast<int64_t>(v.size());
        return -1;
    }

  private:
    std::vector<uint8_t>& v;
};

// Encodes rows [y0, y0 + n) as one strip.
// Raw is the band's scratch; Out keeps its capacity from strip to strip (fresh large
// blocks cost a page fault per page).
bool EncodeStrip(const TPagePlan& plan, const std::vector<const uint8_t*>& rows,
                 const std::vector<const uint8_t*>& alphaRows, int32_t y0, int32_t n,
                 std::vector<uint8_t>& raw, std::vector<uint8_t>& out) {
    const int32_t width = plan.bmp->Width();
    const int64_t rb = plan.rowBytes;
    const uint16_t c = plan.compression;
    std::vector<uint8_t> scratch;
    bool aborting = false;
    out.clear();
    TVectorStream vs(out);
    if (c == 5 || c == kDeflateCode) {
        raw.resize(static_cast<size_t>(rb * n));
        for (int32_t i = 0; i < n; ++i) {
            uint8_t* r = raw.data() + rb * i;
            PrepareRow(plan, rows[static_cast<size_t>(y0 + i)],
                       plan.alpha ? alphaRows[static_cast<size_t>(y0 + i)] : nullptr, width, r, scratch);
            if (plan.predictor == 2)
                ApplyPredictor(r, rb, plan.Samples());
        }
        if (c == 5) {
            void* id = nullptr;
            // One code stream per strip: the strings run across rows, so the strip is coded
            // at once (as row by row with the state kept).
            const int64_t chunk = int64_t{1} << 30;
            for (int64_t at = 0; at < static_cast<int64_t>(raw.size()); at += chunk)
                TIFFLZWCompress(
                    raw.data() + at,
                    static_cast<int32_t>(std::min<int64_t>(chunk, static_cast<int64_t>(raw.size()) - at)), vs,
                    id);
            TIFFLZWCompress(nullptr, 0, vs, id);
        } else if (c == kDeflateCode) {
            // One whole stream per strip, appended to out (its capacity reused from strip to
            // strip); each worker keeps its own compressors.
            if (!ZDeflateWhole(raw.data(), raw.size(), ZLevel(plan.params->TIFF_ZIPCompression()), out))
                return false;
        }
        return true;
    }
    std::vector<uint8_t>& row = raw;
    row.resize(static_cast<size_t>(rb));
    std::vector<uint8_t> ref;
    int32_t bitCount = 0;
    uint8_t partial = 0;
    for (int32_t i = 0; i < n; ++i) {
        PrepareRow(plan, rows[static_cast<size_t>(y0 + i)],
                   plan.alpha ? alphaRows[static_cast<size_t>(y0 + i)] : nullptr, width, row.data(), scratch);
        switch (c) {
        case 32773:
            PackBitsEncodeRow(row.data(), rb, out);
            break;
        case 2:
            CCITTEncodeMHAlignedRow(row.data(), width, vs, plan.fillOrder, aborting);
            break;
        case 3:
            if (plan.t4options & 1)
                CCITTG3Encode2DRow(row.data(), width, vs, plan.fillOrder, aborting, ref, bitCount, partial);
            else
                CCITTG3Encode1DRow(row.data(), width, vs, true, plan.fillOrder, aborting, bitCount, partial);
            break;
        case 4:
            CCITTG4EncodeRow(row.data(), width, vs, plan.fillOrder, aborting, ref, bitCount, partial);
            break;
        default:
            return false;
        }
    }
    if (c == 3) {
        if (plan.t4options & 1)
            CCITTG3Encode2DRow(nullptr, 0, vs, plan.fillOrder, aborting, ref, bitCount, partial);
        else
            CCITTG3Encode1DRow(nullptr, 0, vs, true, plan.fillOrder, aborting, bitCount, partial);
    } else if (c == 4) {
        CCITTG4EncodeRow(nullptr, 0, vs, plan.fillOrder, aborting, ref, bitCount, partial);
    }
    return !aborting;
}

// A block of bytes reused from block to block that grows without being filled: every byte
// of it is written before it is read.
class TRowBlock {
  public:
    uint8_t* Reserve(size_t Bytes) {
        if (Bytes > fCapacity) {
            fData = std::make_unique_for_overwrite<uint8_t[]>(Bytes);
            fCapacity = Bytes;
        }
        return fData.get();
    }
    const uint8_t* Data() const { return fData.get(); }

  private:
    std::unique_ptr<uint8_t[]> fData;
    size_t fCapacity = 0;
};

// Stored strips (compression 1). Their rows follow one another in the file whatever the
// strips, so the strips only cut the offset table: the rows are made in blocks of about
// kStoredBlockBytes, which stay in the processor's cache between being made and written
// (a strip is 512 KiB and the writing thread would read it back from memory). A block is
// made on any thread (B, G, R turned to R, G, B on the way) in its slot's buffer and goes
// out with one write call, in file order; nothing else copies the image.
constexpr int64_t kStoredBlockBytes = 128 * 1024;

bool WriteStoredStrips(TStream& S, const TPagePlan& plan, TProgressRec& Progress, int32_t rowsPerStrip,
                       int32_t strips, std::vector<uint32_t>& offsets, std::vector<uint32_t>& counts) {
    TRSBitmap& b = *plan.bmp;
    const int32_t h = b.Height(), width = b.Width();
    const int64_t rb = plan.rowBytes, start = S.Position();
    if (start < 0 || start + rb * h > 0xFFFFFFFFLL)
        return false; // the offsets would not fit: nothing is written
    for (int32_t s = 0; s < strips; ++s) {
        const int32_t y0 = s * rowsPerStrip;
        offsets.push_back(static_cast<uint32_t>(start + rb * y0));
        counts.push_back(static_cast<uint32_t>(rb * std::min(rowsPerStrip, h - y0)));
    }
    const auto blockRows = static_cast<int32_t>(std::clamp<int64_t>(kStoredBlockBytes / rb, 1, h));
    // Rows of a bitmap in memory are read in place on several threads; a bitmap kept
    // elsewhere lends one row at a time on this thread alone.
    const bool inMemory = b.Location() == TRSLocation::rsMemory &&
                          (!plan.alpha || plan.alpha->Location() == TRSLocation::rsMemory);
    TRSOrderedJob job((h + blockRows - 1) / blockRows);
    job.Serial(!inMemory).Uses(&b).Uses(plan.alpha).Area(int64_t{width} * h);
    job.InFlight(4 * job.Threads());
    std::vector<TRowBlock> blocks(static_cast<size_t>(job.Slots()));
    std::vector<std::vector<uint8_t>> scratch(static_cast<size_t>(job.Threads())),
        alphaRow(static_cast<size_t>(job.Threads()));
    auto rowsOf = [&](int32_t Block) { return std::min(blockRows, h - Block * blockRows); };
    // Makes the rows of block B in its slot's buffer.
    auto make = [&](const TRSOrderedBlock& B) {
        const int32_t y0 = B.Index * blockRows, n = rowsOf(B.Index);
        uint8_t* out = blocks[static_cast<size_t>(B.Slot)].Reserve(static_cast<size_t>(rb * n));
        std::vector<uint8_t>& a = alphaRow[static_cast<size_t>(B.Thread)];
        for (int32_t i = 0; i < n; ++i) {
            const uint8_t* alpha = nullptr;
            if (plan.alpha) {
                alpha = static_cast<const uint8_t*>(plan.alpha->GetScanLine(y0 + i));
                if (!inMemory) { // a lent row lasts until the next is asked for: kept aside
                    a.assign(alpha, alpha + width);
                    alpha = a.data();
                }
            }
            PrepareRow(plan, static_cast<const uint8_t*>(b.GetScanLine(y0 + i)), alpha, width, out + rb * i,
                       scratch[static_cast<size_t>(B.Thread)]);
        }
        return true;
    };
    Progress.per1 = 100.0 / std::max(h, 1);
    int32_t lastPercent = -1;
    bool failed = false;
    // Writes block B at the stream's position.
    auto put = [&](const TRSOrderedBlock& B) {
        const int32_t n = rowsOf(B.Index);
        codec_detail::WriteAll(S, failed, blocks[static_cast<size_t>(B.Slot)].Data(), rb * n);
        const int64_t rowsDone = int64_t{B.Index} * blockRows + n;
        DoProgressIfChanged(Progress, static_cast<int32_t>(rowsDone * Progress.per1), lastPercent);
        return !failed && !Aborted(Progress);
    };
    const bool done = job.Run([&](const TRSOrderedBlock&) { return !Aborted(Progress); }, make, put);
    return done && !failed && !Aborted(Progress);
}

// Writes the strips of the page; fills offsets and counts. False on a write failure or an
// offset beyond 32 bits.
//
// Strips are coded independently of each other (an ordered job of the row engine): this
// thread lends the rows of each strip in order, any thread codes it into the buffer of its
// slot, and this thread writes the coded strips in file order, so the file is the same for
// any thread count. At most a window of strips is coded ahead of the writing, each in a
// buffer that is reused (fresh large blocks cost a page fault per page).
bool WriteStrips(TStream& S, const TPagePlan& plan, TProgressRec& Progress, std::vector<uint32_t>& offsets,
                 std::vector<uint32_t>& counts, int32_t& rowsPerStrip) {
    TRSBitmap& b = *plan.bmp;
    const int32_t h = b.Height();
    int64_t stripCount = plan.params->TIFF_StripCount();
    if (stripCount <= 0)
        stripCount = std::max<int64_t>(int64_t{h} * b.RowLen() / 524288, 1);
    stripCount = std::clamp<int64_t>(stripCount, 1, h);
    rowsPerStrip = static_cast<int32_t>(std::max<int64_t>(h / stripCount, 1));
    const int32_t strips = (h + rowsPerStrip - 1) / rowsPerStrip;
    if (plan.compression == 1)
        return WriteStoredStrips(S, plan, Progress, rowsPerStrip, strips, offsets, counts);

    // Rows of a bitmap in memory are read in place on several threads; a bitmap kept
    // elsewhere lends one row at a time, so its strips are copied out one by one.
    const bool inMemory = b.Location() == TRSLocation::rsMemory &&
                          (!plan.alpha || plan.alpha->Location() == TRSLocation::rsMemory);
    TRSOrderedJob job(strips);
    job.Serial(!inMemory).Uses(&b).Uses(plan.alpha).Area(int64_t{b.Width()} * h);
    job.InFlight(4 * job.Threads());
    std::vector<const uint8_t*> rows(static_cast<size_t>(h)),
        alphaRows(plan.alpha ? static_cast<size_t>(h) : 0);
    if (inMemory) {
        for (int32_t y = 0; y < h; ++y)
            rows[static_cast<size_t>(y)] = static_cast<const uint8_t*>(b.GetScanLine(y));
        for (int32_t y = 0; plan.alpha && y < h; ++y)
            alphaRows[static_cast<size_t>(y)] = static_cast<const uint8_t*>(plan.alpha->GetScanLine(y));
    }
    std::vector<uint8_t> stripCopy, alphaCopy;
    // Makes the rows of strip s readable (file storage: copies them out).
    auto lend = [&](int32_t s) {
        if (inMemory)
            return;
        const int32_t y0 = s * rowsPerStrip, n = std::min(rowsPerStrip, h - y0);
        const size_t rl = static_cast<size_t>(b.RowLen());
        stripCopy.resize(rl * static_cast<size_t>(n));
        alphaCopy.resize(plan.alpha ? static_cast<size_t>(b.Width()) * static_cast<size_t>(n) : 0);
        for (int32_t i = 0; i < n; ++i) {
            std::memcpy(stripCopy.data() + rl * static_cast<size_t>(i), b.GetScanLine(y0 + i), rl);
            rows[static_cast<size_t>(y0 + i)] = stripCopy.data() + rl * static_cast<size_t>(i);
            if (plan.alpha) {
                uint8_t* a = alphaCopy.data() + static_cast<size_t>(b.Width()) * static_cast<size_t>(i);
                std::memcpy(a, plan.alpha->GetScanLine(y0 + i), static_cast<size_t>(b.Width()));
                alphaRows[static_cast<size_t>(y0 + i)] = a;
            }
        }
    };
    // Codes strip s into Out with Raw as scratch; false when its coder failed.
    auto code = [&](int32_t s, std::vector<uint8_t>& Raw, std::vector<uint8_t>& Out) {
        const int32_t y0 = s * rowsPerStrip;
        return EncodeStrip(plan, rows, alphaRows, y0, std::min(rowsPerStrip, h - y0), Raw, Out);
    };
    Progress.per1 = 100.0 / std::max(h, 1);
    int32_t lastPercent = -1;
    bool failed = false;
    // Writes the coded strip s at the stream's position.
    auto put = [&](int32_t s, const std::vector<uint8_t>& data) {
        const int64_t at = S.Position();
        if (at < 0 || at + static_cast<int64_t>(data.size()) > 0xFFFFFFFFLL) {
            failed = true;
            return;
        }
        offsets.push_back(static_cast<uint32_t>(at));
        counts.push_back(static_cast<uint32_t>(data.size()));
        codec_detail::WriteAll(S, failed, data.data(), static_cast<int64_t>(data.size()));
        const int64_t rowsDone = std::min<int64_t>(int64_t{s + 1} * rowsPerStrip, h);
        DoProgressIfChanged(Progress, static_cast<int32_t>(rowsDone * Progress.per1), lastPercent);
    };

    std::vector<std::vector<uint8_t>> coded(static_cast<size_t>(job.Slots())),
        raw(static_cast<size_t>(job.Threads()));
    const bool done = job.Run(
        [&](const TRSOrderedBlock& B) {
            if (Aborted(Progress))
                return false;
            lend(B.Index);
            return true;
        },
        [&](const TRSOrderedBlock& B) {
            return code(B.Index, raw[static_cast<size_t>(B.Thread)], coded[static_cast<size_t>(B.Slot)]);
        },
        [&](const TRSOrderedBlock& B) {
            put(B.Index, coded[static_cast<size_t>(B.Slot)]);
            return !failed && !Aborted(Progress);
        });
    return done && !failed && !Aborted(Progress);
}

// A page read unchanged: its strips copied as they are, one write each, with the tags of
// their layout. False on a write failure, strips that do not cover the page, or an offset
// beyond 32 bits.
bool WriteStoredPage(TStream& S, TRSTIFFIFDWriter& w, const TRSTIFFStoredPage& Page, const TIOParams& P,
                     TProgressRec& Progress, bool& failed) {
    const int64_t rows = Page.RowsPerStrip;
    if (Page.Width < 1 || Page.Height < 1 || rows < 1 ||
        static_cast<int64_t>(Page.Counts.size()) != (Page.Height + rows - 1) / rows)
        return false;
    std::vector<uint32_t> offsets;
    offsets.reserve(Page.Counts.size());
    int64_t at = S.Position(), taken = 0;
    for (const uint32_t n : Page.Counts) {
        if (at < 0 || at + n > 0xFFFFFFFFLL || taken + n > static_cast<int64_t>(Page.Data.size()))
            return false;
        offsets.push_back(static_cast<uint32_t>(at));
        codec_detail::WriteAll(S, failed, Page.Data.data() + taken, n);
        if (failed || Aborted(Progress))
            return false;
        at += n;
        taken += n;
    }
    w.WriteSingleLong(kImageWidth, static_cast<uint32_t>(Page.Width));
    w.WriteSingleLong(kImageLength, static_cast<uint32_t>(Page.Height));
    const std::vector<uint16_t> bits(Page.SamplesPerPixel, Page.BitsPerSample);
    w.WriteMultiShort(S, kBitsPerSample, bits, failed);
    w.WriteSingleShort(kCompression, Page.Compression);
    w.WriteSingleShort(kPhotometric, Page.Photometric);
    w.WriteString(S, kDocumentName, P.TIFF_DocumentName(), failed);
    w.WriteSingleShort(kPlanarConfiguration, 1);
    if (Page.SampleFormat != 1)
        w.WriteSingleShort(kSampleFormat, Page.SampleFormat);
    w.WriteSingleLong(kRowsPerStrip, static_cast<uint32_t>(rows));
    w.WriteMultiLongEx(S, kStripOffsets, offsets, failed);
    w.WriteMultiLongEx(S, kStripByteCounts, Page.Counts, failed);
    w.WriteSingleShort(kSamplesPerPixel, Page.SamplesPerPixel);
    if (!Page.ExtraSamples.empty())
        w.WriteMultiShort(S, kExtraSamples, Page.ExtraSamples, failed);
    if (Page.Predictor != 1)
        w.WriteSingleShort(kPredictor, Page.Predictor);
    return !failed;
}

// The whole page as one JPEG stream (compressions 6 and 7), in the colour space of the
// photometric interpretation. False when the encoder fails.
bool EncodePageJPEG(const TPagePlan& plan, TIOParams& P, TProgressRec& Progress, TMemoryStream& jpeg) {
    TIOParams scratch;
    scratch.SetJPEG_Quality(P.TIFF_JPEGQuality());
    scratch.SetJPEG_ColorSpace(plan.photometric == kPhBlackIsZero ? TIOJPEGColorspace::ioJPEG_GRAYLEV
                               : plan.photometric == kPhYCbCr     ? TIOJPEGColorspace::ioJPEG_YCbCr
                                                                  : TIOJPEGColorspace::ioJPEG_RGB);
    // Old-style JPEG readers take a strip's rows in whole chroma rows: an odd height gets
    // chroma at full vertical resolution.
    scratch.SetJPEG_CromaSubsampling(plan.compression == 6 && plan.bmp->Height() % 2
                                         ? TIOJPEGCromaSubsampling::ioJPEG_MEDIUM
                                         : TIOJPEGCromaSubsampling::ioJPEG_HIGH);
    scratch.SetDpiX(P.DpiX());
    scratch.SetDpiY(P.DpiY());
    bool aborting = false;
    TProgressRec pr = Progress;
    pr.Aborting = &aborting;
    WriteJPEGStream(jpeg, *plan.bmp, scratch, pr);
    return !aborting && jpeg.Size() > 0 && jpeg.Size() <= INT32_MAX; // written with one call
}

// Compression 7: the whole page as one JPEG stream in one strip.
bool WriteJPEGStrip(TStream& S, const TPagePlan& plan, TIOParams& P, TProgressRec& Progress,
                    std::vector<uint32_t>& offsets, std::vector<uint32_t>& counts) {
    TMemoryStream jpeg;
    if (!EncodePageJPEG(plan, P, Progress, jpeg))
        return false;
    const int64_t at = S.Position();
    if (at < 0 || at + jpeg.Size() > 0xFFFFFFFFLL)
        return false;
    bool failed = false;
    SafeStreamWrite(S, failed, jpeg.Memory(), static_cast<int32_t>(jpeg.Size()));
    offsets.push_back(static_cast<uint32_t>(at));
    counts.push_back(static_cast<uint32_t>(jpeg.Size()));
    return !failed;
}

// Where the first scan of a JPEG stream starts (its start-of-scan marker), found by walking
// the marker segments; the chroma sampling of its frame's first component. False when the
// stream has no scan.
bool FindJPEGScan(const uint8_t* J, int64_t Size, int64_t& Scan, uint8_t& Sampling) {
    Sampling = 0x11;
    if (Size < 4 || J[0] != 0xFF || J[1] != 0xD8)
        return false;
    int64_t p = 2;
    while (p + 4 <= Size && J[p] == 0xFF) {
        const uint8_t code = J[p + 1];
        if (code == 0xFF) {
            ++p;
            continue;
        }
        if (code == 0xDA) {
            Scan = p;
            return true;
        }
        const int64_t len = (int64_t{J[p + 2]} << 8) | J[p + 3];
        if (len < 2 || p + 2 + len > Size)
            return false;
        if (code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC && len >= 11 &&
            J[p + 9] >= 1)
            Sampling = J[p + 11]; // first component: id, sampling, table
        p += 2 + len;
    }
    return false;
}

// Compression 6 (old-style JPEG): the whole page as one JPEG stream, copied as it stands at
// position J. JPEGInterchangeFormat and its length cover all of it; the one strip of all
// rows is its scan, from the start-of-scan marker to the end, inside the same bytes.
bool WriteTIFFOldJPEG(TStream& S, TRSTIFFIFDWriter& w, const TPagePlan& plan, TIOParams& P,
                      TProgressRec& Progress, bool& failed) {
    TMemoryStream jpeg;
    if (!EncodePageJPEG(plan, P, Progress, jpeg))
        return false;
    const auto* j = static_cast<const uint8_t*>(jpeg.Memory());
    int64_t scan = 0;
    uint8_t sampling = 0x11;
    if (!FindJPEGScan(j, jpeg.Size(), scan, sampling))
        return false;
    const int64_t at = AlignStreamToWord(S, failed);
    if (failed || at < 0 || at + jpeg.Size() > 0xFFFFFFFFLL)
        return false;
    SafeStreamWrite(S, failed, j, static_cast<int32_t>(jpeg.Size()));
    if (failed)
        return false;
    w.WriteSingleShort(kJPEGProc, 1); // baseline
    w.WriteSingleLong(kJPEGInterchangeFormat, static_cast<uint32_t>(at));
    w.WriteSingleLong(kJPEGInterchangeFormatLength, static_cast<uint32_t>(jpeg.Size()));
    w.WriteSingleLong(kRowsPerStrip, static_cast<uint32_t>(plan.bmp->Height()));
    w.WriteSingleLong(kStripOffsets, static_cast<uint32_t>(at + scan));
    w.WriteSingleLong(kStripByteCounts, static_cast<uint32_t>(jpeg.Size() - scan));
    if (plan.photometric == kPhYCbCr) {
        const uint16_t sub[2] = {static_cast<uint16_t>(std::clamp(sampling >> 4, 1, 4)),
                                 static_cast<uint16_t>(std::clamp(sampling & 0x0F, 1, 4))};
        w.WriteMultiShort(S, kYCbCrSubSampling, sub, failed);
    }
    return !failed;
}

// Little-endian chain walk of an existing file for an insert: the position of the link that
// must point to the new page, the offset it held, and the page count. False when the
// stream is no little-endian classic TIFF.
bool FindInsertLink(TStream& S, int32_t Index, int64_t& LinkPos, uint32_t& LinkValue, int32_t& Pages) {
    uint8_t h[8];
    S.SetPosition(0);
    if (S.Read(h, 8) != 8 || h[0] != 'I' || h[1] != 'I' || GetWordLE(h + 2) != 42)
        return false;
    const int64_t size = S.Size();
    std::set<uint32_t> visited;
    int64_t link = 4;
    uint32_t off = GetCardinalLE(h + 4);
    Pages = 0;
    bool found = false;
    for (;;) {
        const bool end = off == 0 || off < 8 || off + 2 > size || !visited.insert(off).second;
        if (Pages == Index || (end && !found)) {
            LinkPos = link;
            LinkValue = end ? 0 : off;
            found = true;
        }
        if (end)
            break;
        uint8_t cnt[2];
        S.SetPosition(off);
        if (S.Read(cnt, 2) != 2)
            break;
        const int64_t next = int64_t{off} + 2 + 12 * int64_t{GetWordLE(cnt)};
        if (next + 4 > size)
            break; // a directory that does not fit ends the chain; the page counts
        ++Pages;
        uint8_t nb[4];
        S.SetPosition(next);
        if (S.Read(nb, 4) != 4)
            break;
        link = next;
        off = GetCardinalLE(nb);
        if (Pages > 65535)
            break;
    }
    if (!found) {
        LinkPos = link;
        LinkValue = 0;
    }
    return true;
}

void PutLE32At(TStream& S, int64_t Pos, uint32_t V, bool& Failed) {
    uint8_t b[4];
    PutCardinalLE(b, V);
    S.SetPosition(Pos);
    SafeStreamWrite(S, Failed, b, 4);
}

// ---------------------------------------------------------------------------
// Page removal: the kept pages are copied into a new layout in memory.

class TTIFFRebuilder {
  public:
    TTIFFRebuilder(const std::vector<uint8_t>& Src, bool BigEndian) : src(Src), be(BigEndian) {}

    std::vector<uint8_t> out;
    // Maker notes copied (new position, displacement): their own offsets may count from the
    // TIFF header and move with the note.
    std::vector<std::pair<int64_t, int64_t>> makerNotes;

    uint16_t R16(uint64_t at) const { return be ? GetWordBE(&src[at]) : GetWordLE(&src[at]); }
    uint32_t R32(uint64_t at) const { return be ? GetCardinalBE(&src[at]) : GetCardinalLE(&src[at]); }
    bool Fits(uint64_t at, uint64_t len) const { return at <= src.size() && len <= src.size() - at; }
    void Put16(uint8_t* p, uint16_t v) const { be ? PutWordBE(p, v) : PutWordLE(p, v); }
    void Put32(uint8_t* p, uint32_t v) const { be ? PutCardinalBE(p, v) : PutCardinalLE(p, v); }
    void Align() {
        if (out.size() & 1)
            out.push_back(0);
    }
    // Appends bytes at an even position; their offset, or nothing past 32 bits.
    bool Append(const uint8_t* p, uint64_t n, uint32_t& at) {
        Align();
        if (out.size() + n > 0xFFFFFFFFULL)
            return false;
        at = static_cast<uint32_t>(out.size());
        out.insert(out.end(), p, p + n);
        return true;
    }
    // Element i of an entry (SHORT, LONG or IFD values, inline or out of line).
    bool Element(const uint8_t* e, uint32_t i, uint32_t& v) const {
        const uint16_t type = R16Raw(e + 2);
        const uint32_t count = R32Raw(e + 4);
        const int32_t es = (type == TIFF_SHORT) ? 2 : (type == TIFF_LONG || type == TIFF_IFD) ? 4 : 0;
        if (es == 0 || i >= count)
            return false;
        const uint64_t size = uint64_t{count} * es;
        const uint8_t* base = e + 8;
        if (size > 4) {
            const uint64_t off = R32Raw(e + 8);
            if (!Fits(off, size))
                return false;
            base = &src[off];
        }
        v = es == 2 ? (be ? GetWordBE(base + 2 * i) : GetWordLE(base + 2 * i))
                    : (be ? GetCardinalBE(base + 4 * i) : GetCardinalLE(base + 4 * i));
        return true;
    }
    uint16_t R16Raw(const uint8_t* p) const { return be ? GetWordBE(p) : GetWordLE(p); }
    uint32_t R32Raw(const uint8_t* p) const { return be ? GetCardinalBE(p) : GetCardinalLE(p); }

    // Copies the directory at Off with its data; its new offset, 0 when it cannot be read.
    // NextField receives the output position of its next-directory field.
    uint32_t CopyDirectory(uint32_t Off, int32_t Depth, uint64_t& NextField) {
        if (Depth > 4 || !Fits(Off, 2))
            return 0;
        const uint32_t n = R16(Off);
        if (!Fits(uint64_t{Off} + 2, uint64_t{n} * 12 + 4))
            return 0;
        std::vector<std::array<uint8_t, 12>> entries;
        const uint8_t* dir = &src[Off + 2];
        auto find = [&](uint16_t tag) -> const uint8_t* {
            for (uint32_t k = 0; k < n; ++k)
                if (R16Raw(dir + 12 * k) == tag)
                    return dir + 12 * k;
            return nullptr;
        };
        // Strip, tile and JPEG blocks: new offsets and the lengths actually copied.
        std::vector<uint32_t> newLens[3];
        for (uint32_t k = 0; k < n; ++k) {
            const uint8_t* e = dir + 12 * k;
            std::array<uint8_t, 12> ne;
            std::memcpy(ne.data(), e, 12);
            const uint16_t tag = R16Raw(e);
            const uint16_t type = R16Raw(e + 2);
            const uint32_t count = R32Raw(e + 4);
            const int32_t es = TIFFDataTypeSize(type);
            const uint64_t size = uint64_t{count} * static_cast<uint64_t>(std::max(es, 0));
            const int block = tag == kStripOffsets            ? 0
                              : tag == kTileOffsets           ? 1
                              : tag == kJPEGInterchangeFormat ? 2
                                                              : -1;
            const bool isLength =
                tag == kStripByteCounts || tag == kTileByteCounts || tag == kJPEGInterchangeFormatLength;
            if (isLength)
                continue; // written with its offsets below
            if (block >= 0) {
                const uint16_t lenTag = block == 0   ? kStripByteCounts
                                        : block == 1 ? kTileByteCounts
                                                     : kJPEGInterchangeFormatLength;
                const uint8_t* le = find(lenTag);
                if (!le || count == 0 || count > src.size())
                    continue; // blocks without lengths cannot be moved
                std::vector<uint32_t> offs;
                auto& lens = newLens[block];
                for (uint32_t i = 0; i < count; ++i) {
                    uint32_t o = 0, l = 0;
                    if (!Element(e, i, o))
                        o = 0;
                    if (!Element(le, i, l))
                        l = 0;
                    if (!Fits(o, 0))
                        l = 0;
                    l = static_cast<uint32_t>(
                        std::min<uint64_t>(l, src.size() - std::min<uint64_t>(o, src.size())));
                    uint32_t at = 0;
                    if (!Append(l ? &src[o] : nullptr, l, at))
                        return 0;
                    offs.push_back(at);
                    lens.push_back(l);
                }
                if (!WriteLongs(ne, tag, offs) || !WriteLongs(entries, lenTag, lens))
                    return 0;
                entries.push_back(ne);
                continue;
            }
            const bool subDir = tag == kExifIFD || tag == kGPSIFD || tag == kInteropIFD || tag == kSubIFDs;
            if (subDir && (type == TIFF_LONG || type == TIFF_IFD) && count >= 1 && count <= 64) {
                std::vector<uint32_t> offs;
                for (uint32_t i = 0; i < count; ++i) {
                    uint32_t o = 0;
                    if (!Element(e, i, o) || !visitedSub.insert(o).second)
                        continue;
                    uint64_t nextField = 0;
                    const uint32_t at = CopyDirectory(o, Depth + 1, nextField);
                    if (at)
                        offs.push_back(at);
                }
                if (offs.empty())
                    continue; // a sub-directory that cannot be read is dropped with its pointer
                if (!WriteLongs(ne, tag, offs, type))
                    return 0;
                entries.push_back(ne);
                continue;
            }
            if (es <= 0) {
                entries.push_back(ne); // an unknown type: its value field is kept as it is
                continue;
            }
            if (size > 4) {
                const uint32_t o = R32Raw(e + 8);
                if (!Fits(o, size))
                    continue; // data outside the file: nothing to keep
                uint32_t at = 0;
                if (!Append(&src[o], size, at))
                    return 0;
                if (tag == kMakerNote)
                    makerNotes.emplace_back(at, int64_t{at} - int64_t{o});
                Put32(ne.data() + 8, at);
            }
            entries.push_back(ne);
        }
        std::sort(entries.begin(), entries.end(),
                  [&](const auto& a, const auto& b) { return R16Raw(a.data()) < R16Raw(b.data()); });
        Align();
        if (out.size() + 2 + entries.size() * 12 + 4 > 0xFFFFFFFFULL)
            return 0;
        const uint32_t at = static_cast<uint32_t>(out.size());
        uint8_t cnt[2];
        Put16(cnt, static_cast<uint16_t>(entries.size()));
        out.insert(out.end(), cnt, cnt + 2);
        for (const auto& e : entries)
            out.insert(out.end(), e.begin(), e.end());
        NextField = out.size();
        out.insert(out.end(), 4, 0);
        return at;
    }

  private:
    // An entry of LONG values (type kept when it is IFD), inline for one value.
    bool WriteLongs(std::array<uint8_t, 12>& e, uint16_t tag, const std::vector<uint32_t>& v,
                    uint16_t type = TIFF_LONG) {
        Put16(e.data(), tag);
        Put16(e.data() + 2, type == TIFF_IFD ? TIFF_IFD : TIFF_LONG);
        Put32(e.data() + 4, static_cast<uint32_t>(v.size()));
        if (v.size() == 1) {
            Put32(e.data() + 8, v[0]);
            return true;
        }
        std::vector<uint8_t> bytes(v.size() * 4);
        for (size_t i = 0; i < v.size(); ++i)
            Put32(bytes.data() + 4 * i, v[i]);
        uint32_t at = 0;
        if (!Append(bytes.data(), bytes.size(), at))
            return false;
        Put32(e.data() + 8, at);
        return true;
    }
    bool WriteLongs(std::vector<std::array<uint8_t, 12>>& list, uint16_t tag,
                    const std::vector<uint32_t>& v) {
        std::array<uint8_t, 12> e{};
        if (!WriteLongs(e, tag, v))
            return false;
        list.push_back(e);
        return true;
    }

    const std::vector<uint8_t>& src;
    bool be;
    std::set<uint32_t> visitedSub;
};

} // namespace

bool StoredPageSuits(const TRSTIFFStoredPage& Stored, const TIOParams& IOParams) {
    return static_cast<int32_t>(IOParams.TIFF_Compression()) == Stored.ReadCompression &&
           static_cast<int32_t>(IOParams.TIFF_PhotometInterpret()) == Stored.ReadPhotometric &&
           IOParams.BitsPerSample() == Stored.ReadBits && IOParams.SamplesPerPixel() == Stored.ReadSamples;
}

int32_t WriteTIFFStream(TStream& Stream, bool Insert, TRSBitmap* Bitmap, TProgressRec& Progress,
                        TIOParams& IOParams, const TRSTIFFStoredPage* Stored) {
    TStream& S = Stream;
    // The strips read are written back only while the parameters still ask for that page.
    if (Stored && (!Bitmap || !StoredPageSuits(*Stored, IOParams)))
        Stored = nullptr;
    bool failed = false;
    int64_t linkPos = 0;
    uint32_t linkValue = 0;
    int32_t result = 1;
    int64_t headerPos = 0;
    try {
        if (Bitmap && !Stored && Bitmap->IsEmpty()) {
            SetAbort(Progress);
            return 0;
        }
        if (Insert) {
            int32_t pages = 0;
            if (!FindInsertLink(S, IOParams.TIFF_ImageIndex(), linkPos, linkValue, pages)) {
                SetAbort(Progress);
                return 0;
            }
            result = pages + 1;
            S.Seek(0, TSeekOrigin::soEnd);
        } else {
            headerPos = S.Position();
            const uint8_t reserve[8] = {};
            SafeStreamWrite(S, failed, reserve, 8);
        }
        TPagePlan plan;
        if (Bitmap && !Stored && !PlanPage(*Bitmap, IOParams, plan)) {
            SetAbort(Progress);
            return 0;
        }
        TRSTIFFIFDWriter w;
        WriteTIFFLeadingMetaTags(S, w, IOParams, failed);
        if (Stored) {
            if (!WriteStoredPage(S, w, *Stored, IOParams, Progress, failed)) {
                SetAbort(Progress);
                return 0;
            }
        } else if (Bitmap) {
            TRSBitmap& b = *plan.bmp;
            w.WriteSingleLong(kImageWidth, static_cast<uint32_t>(b.Width()));
            w.WriteSingleLong(kImageLength, static_cast<uint32_t>(b.Height()));
            std::vector<uint16_t> bits(static_cast<size_t>(plan.Samples()), static_cast<uint16_t>(plan.bps));
            w.WriteMultiShort(S, kBitsPerSample, bits, failed);
            w.WriteSingleShort(kCompression, plan.compression);
            w.WriteSingleShort(kPhotometric, plan.photometric);
            w.WriteString(S, kDocumentName, IOParams.TIFF_DocumentName(), failed);
            if (plan.compression >= 2 && plan.compression <= 4) {
                w.WriteSingleShort(kFillOrder, plan.fillOrder);
                w.WriteSingleShort(kCleanFaxData, 0);
            }
            w.WriteSingleShort(kPlanarConfiguration, 1);
            if (plan.isFloat)
                w.WriteSingleShort(kSampleFormat, 3);

            std::vector<uint32_t> offsets, counts;
            int32_t rowsPerStrip = b.Height();
            const TRSDataAccess access = b.Access();
            TRSDataAccess readOnly;
            readOnly.Include(TRSDataAccessItem::rsdRead);
            b.SetAccess(readOnly);
            const bool ok = plan.compression == 6 ? WriteTIFFOldJPEG(S, w, plan, IOParams, Progress, failed)
                            : plan.compression == 7
                                ? WriteJPEGStrip(S, plan, IOParams, Progress, offsets, counts)
                                : WriteStrips(S, plan, Progress, offsets, counts, rowsPerStrip);
            b.SetAccess(access);
            if (plan.compression == 7 && plan.photometric == kPhYCbCr) {
                const uint16_t sub[2] = {2, 2}; // the JPEG engine's default 4:2:0
                w.WriteMultiShort(S, kYCbCrSubSampling, sub, failed);
            }
            if (!ok || failed) {
                SetAbort(Progress);
                return 0;
            }
            if (plan.compression != 6) { // the old-style JPEG tags are written with its data
                w.WriteSingleLong(kRowsPerStrip, static_cast<uint32_t>(rowsPerStrip));
                w.WriteMultiLongEx(S, kStripOffsets, offsets, failed);
                w.WriteMultiLongEx(S, kStripByteCounts, counts, failed);
            }
            w.WriteSingleShort(kSamplesPerPixel, plan.Samples());
            if (plan.alpha)
                w.WriteSingleShort(kExtraSamples, 2); // unassociated: colours are not premultiplied
            if (plan.predictor == 2)
                w.WriteSingleShort(kPredictor, 2);
            if (plan.compression == 3)
                w.WriteSingleLong(kT4Options, static_cast<uint32_t>(plan.t4options));
            if (plan.compression == 4)
                w.WriteSingleLong(kT6Options, 0);
            if (plan.photometric == kPhPalette) {
                const size_t n = plan.palette.size();
                std::vector<uint16_t> map(3 * n);
                for (size_t i = 0; i < n; ++i) {
                    map[i] = static_cast<uint16_t>(plan.palette[i].r * 257);
                    map[n + i] = static_cast<uint16_t>(plan.palette[i].g * 257);
                    map[2 * n + i] = static_cast<uint16_t>(plan.palette[i].b * 257);
                }
                w.WriteMultiShort(S, kColorMap, map, failed);
            }
        } else {
            w.WriteString(S, kDocumentName, IOParams.TIFF_DocumentName(), failed);
        }
        WriteTIFFTrailingMetaTags(S, w, IOParams, failed);
        if (failed || Aborted(Progress)) {
            SetAbort(Progress);
            return 0;
        }
        const int64_t dir = w.WriteIFD(S, Insert ? linkValue : 0, failed);
        if (failed) {
            SetAbort(Progress);
            return 0;
        }
        const int64_t end = S.Position();
        if (Insert) {
            PutLE32At(S, linkPos, static_cast<uint32_t>(dir), failed);
        } else {
            uint8_t h[8] = {'I', 'I', 42, 0};
            PutCardinalLE(h + 4, static_cast<uint32_t>(dir));
            S.SetPosition(headerPos);
            SafeStreamWrite(S, failed, h, 8);
        }
        S.SetPosition(end);
        if (failed) {
            SetAbort(Progress);
            return 0;
        }
        return result;
    } catch (const EStreamError&) {
        SetAbort(Progress);
        return 0;
    }
}

} // namespace rs

namespace rs {

int32_t DeleteTIFFPages(TStream& Stream, std::span<const int32_t> Indexes) {
    try {
        const int64_t start = Stream.Position();
        const int64_t size = Stream.Size();
        if (start < 0 || size - start < 8 || size - start > 0xFFFFFFFFLL)
            return 0;
        std::vector<uint8_t> src(static_cast<size_t>(size - start));
        Stream.ReadBuffer(src.data(), static_cast<int64_t>(src.size()));
        const bool be = src[0] == 'M' && src[1] == 'M';
        if (!be && !(src[0] == 'I' && src[1] == 'I'))
            return 0;
        TTIFFRebuilder r(src, be);
        if (r.R16(2) != 42)
            return 0;       // classic directories only
        r.out.assign(8, 0); // the byte-order mark and version, then the first offset (set below)
        std::copy_n(src.begin(), 4, r.out.begin());
        uint64_t pending = 4;
        std::set<uint32_t> visited;
        const std::set<int32_t> drop(Indexes.begin(), Indexes.end());
        uint32_t off = r.R32(4);
        int32_t page = 0, kept = 0;
        while (off >= 8 && r.Fits(off, 2) && visited.insert(off).second) {
            const uint32_t n = r.R16(off);
            if (!r.Fits(uint64_t{off} + 2, uint64_t{n} * 12 + 4))
                break;
            const uint32_t next = r.R32(uint64_t{off} + 2 + uint64_t{n} * 12);
            if (n == 0) { // an empty directory is no page (the readers skip it too)
                off = next;
                continue;
            }
            if (!drop.count(page)) {
                uint64_t nextField = 0;
                const uint32_t at = r.CopyDirectory(off, 0, nextField);
                if (at == 0)
                    return 0; // the rebuilt file would not fit classic offsets
                r.Put32(r.out.data() + pending, at);
                pending = nextField;
                ++kept;
            }
            ++page;
            off = next;
        }
        if (kept == 0)
            return 0; // nothing would be left: the file stays as it is
        TMemoryStream m;
        m.WriteBuffer(r.out.data(), static_cast<int64_t>(r.out.size()));
        for (const auto& [at, delta] : r.makerNotes)
            if (delta != 0)
                TRSTagsHandlerRelocator(m, at, delta, !be).Relocate();
        Stream.SetPosition(start);
        Stream.WriteBuffer(m.Memory(), m.Size());
        Stream.SetSize(start + m.Size());
        return kept;
    } catch (const EStreamError&) {
        return 0;
    }
}

int32_t DeleteTIFFPage(TStream& Stream, int32_t Index) {
    const int32_t one[1] = {Index};
    return DeleteTIFFPages(Stream, one);
}

} // namespace rs

namespace rs {

bool InjectTIFFEXIFTags(TStream* InputStream, TStream* OutputStream, const std::string& InputFileName,
                        TIOParams& IOParams, int32_t PageIndex, const std::string& OutputFileName) {
    TRSArrayOfByte exifBytes;
    SaveEXIFToBuffer(IOParams, exifBytes, false);
    TMemoryStream exifStream;
    if (!exifBytes.empty())
        exifStream.WriteBuffer(exifBytes.data(), static_cast<int64_t>(exifBytes.size()));
    exifStream.SetPosition(0);
    TRSTIFFHandler exif(exifStream);
    TRSTIFFHandler target;
    int64_t inputPos = 0;
    if (InputStream) {
        inputPos = InputStream->Position();
        if (!target.ReadStream(*InputStream))
            return false;
    } else if (!target.ReadFile(InputFileName)) {
        return false;
    }
    if (PageIndex < 0 || PageIndex >= target.GetPagesCount() || !target.LittleEndian() ||
        exif.GetPagesCount() == 0)
        return false;
    static constexpr uint16_t kTags[] = {271,   272,   306,   274,   282,   283,   296,   305,
                                         315,   318,   531,   319,   529,   532,   33432, 18246,
                                         40091, 40092, 40093, 40094, 40095, 34665, 34853};
    for (uint16_t tag : kTags) {
        const int32_t t = exif.FindTag(0, tag);
        if (t >= 0)
            target.CopyTag(0, t, exif, PageIndex);
    }
    if (OutputStream) {
        if (OutputStream == InputStream)
            OutputStream->SetPosition(inputPos);
        target.WriteStream(*OutputStream);
        if (OutputStream == InputStream)
            OutputStream->SetSize(OutputStream->Position());
    } else {
        target.WriteFile(OutputFileName);
    }
    return true;
}

} // namespace rs
