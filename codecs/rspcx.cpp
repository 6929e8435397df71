// PCX and DCX reading and writing.
#include "rspcx.h"
#include "rsalphaflatten.h"
#include "rsframereader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "byteorder.h"
#include "classes.h"
#include "rastrumio.h"
#include "rsdrawhelpers.h"
#include "rsexactpalette_p.h"
#include "rsimagecheck.h"
#include "rsioparams.h"
#include "rsquantizer.h"
#include "rssettings.h"
#include "rssignatures.h"
#include "rsstreamrecords.h"
#include "rsxbitmaps.h"
#include "rsxbitmaps_convert.h"

namespace rs {

namespace {

constexpr int32_t kPcxHeaderSize = 128;
constexpr uint8_t kManufacturer = 10;
constexpr uint32_t kDCXMagic = 987654321;
// The byte in front of the 256-colour palette at the end of 8-bit data, and the palette.
constexpr int32_t kPaletteMarker = 12;
constexpr int32_t kPalette256Bytes = 768;

TRGB RGBAt(const uint8_t* p) {
    return TRGB{p[2], p[1], p[0]};
}

// The fields of the 128-byte header that the codec uses.
struct TPCXHeader {
    uint8_t Manufacturer = 0;
    uint8_t Version = 0;
    uint8_t Encoding = 0;
    uint8_t BitsPerPixel = 0;
    int32_t XMin = 0, YMin = 0, XMax = 0, YMax = 0;
    int32_t HRes = 0, VRes = 0;
    std::array<TRGB, 16> Palette16{};
    int32_t Planes = 0;
    int32_t BytesPerLine = 0;

    int64_t Width() const { return int64_t{XMax} - XMin + 1; }
    int64_t Height() const { return int64_t{YMax} - YMin + 1; }
};

TPCXHeader ParseHeader(const uint8_t* h) {
    TPCXHeader r;
    r.Manufacturer = h[0];
    r.Version = h[1];
    r.Encoding = h[2];
    r.BitsPerPixel = h[3];
    r.XMin = GetWordLE(h + 4);
    r.YMin = GetWordLE(h + 6);
    r.XMax = GetWordLE(h + 8);
    r.YMax = GetWordLE(h + 10);
    r.HRes = GetWordLE(h + 12);
    r.VRes = GetWordLE(h + 14);
    for (int i = 0; i < 16; ++i)
        r.Palette16[i] = RGBAt(h + 16 + 3 * i);
    r.Planes = h[65];
    r.BytesPerLine = GetWordLE(h + 66);
    return r;
}

// How the rows of an image are stored.
enum class TPCXLayout : uint8_t {
    Unsupported,
    Mono,    // 1 bit, 1 plane: rs1g
    Packed,  // 2, 4 or 8 bits in 1 plane: palette indexes
    Planar,  // 1 bit in 2 to 4 planes: the planes give the bits of a palette index
    TrueRGB, // 8 bits in 3 or 4 planes: red, green, blue (a fourth plane is not shown)
};

TPCXLayout LayoutOf(const TPCXHeader& H) {
    const int bits = H.BitsPerPixel, planes = H.Planes;
    if (planes == 1 && bits == 1)
        return TPCXLayout::Mono;
    if (planes == 1 && (bits == 2 || bits == 4 || bits == 8))
        return TPCXLayout::Packed;
    if (bits == 1 && planes >= 2 && planes <= 4)
        return TPCXLayout::Planar;
    if (bits == 8 && (planes == 3 || planes == 4))
        return TPCXLayout::TrueRGB;
    return TPCXLayout::Unsupported;
}

// Decodes plane lines from the image data. A run may continue from one line into the
// next: what is left of it is carried over.
class TLineDecoder {
  public:
    TLineDecoder(const uint8_t* Data, size_t Size, bool RLE) : fP(Data), fEnd(Data + Size), fRLE(RLE) {}

    // Fills Count bytes; false (the rest zero) when the data end first.
    bool Line(uint8_t* Dest, int32_t Count) {
        int32_t i = 0;
        if (!fRLE) {
            const auto n = static_cast<int32_t>(std::min<ptrdiff_t>(Count, fEnd - fP));
            // No data at all has no address to copy from (an image of a header alone).
            if (n > 0)
                std::memcpy(Dest, fP, static_cast<size_t>(n));
            fP += n;
            i = n;
        }
        while (i < Count) {
            if (fRun > 0) {
                const int32_t k = std::min(fRun, Count - i);
                std::memset(Dest + i, fValue, static_cast<size_t>(k));
                fRun -= k;
                i += k;
                continue;
            }
            if (fP >= fEnd)
                break;
            const uint8_t b = *fP++;
            if (b >= 0xC0) {
                if (fP >= fEnd)
                    break;
                fRun = b & 0x3F;
                fValue = *fP++;
            } else {
                Dest[i++] = b;
            }
        }
        if (i < Count) {
            std::memset(Dest + i, 0, static_cast<size_t>(Count - i));
            return false;
        }
        return true;
    }

  private:
    const uint8_t* fP;
    const uint8_t* fEnd;
    bool fRLE;
    int32_t fRun = 0;
    uint8_t fValue = 0;
};

// The bytes left in Stream after its position, or -1 when it cannot tell.
int64_t BytesLeft(TStream& Stream) {
    try {
        return StreamBytesLeft(Stream);
    } catch (const std::exception&) {
        return -1;
    }
}

// The header check for stored or coded data; data shorter than a stored image are taken
// (the rows there are kept) only while the image is no larger than a coded one could be.
bool HeaderAcceptable(TRSImageHeader Header, int64_t DataBytes) {
    const TRSImageCheck check = CheckImageHeader(Header, DataBytes);
    if (check.Result == TRSReadResult::irOK)
        return true;
    if (check.Result == TRSReadResult::irFailed)
        return false;
    Header.Compression = TRSCompressionKind::ckRLE;
    return CheckImageHeader(Header, DataBytes).Result != TRSReadResult::irFailed;
}

// Reads up to Count bytes (Count < 0: to the end) into Out, growing with what arrives.
void ReadAvailable(TStream& Stream, int64_t Count, std::vector<uint8_t>& Out) {
    TRSStagedBytes staged;
    staged.Append(Stream, Count < 0 ? INT64_MAX : Count);
    Out.resize(static_cast<size_t>(staged.Size()));
    if (!Out.empty())
        staged.Take(Out.data(), staged.Size());
}

// Reads Count bytes, taking as many reads as the stream needs (a pipe hands out pieces).
bool ReadFull(TStream& Stream, uint8_t* Dest, int64_t Count) {
    while (Count > 0) {
        const int64_t n = Stream.Read(Dest, Count);
        if (n <= 0)
            return false;
        Dest += n;
        Count -= n;
    }
    return true;
}

void ReadPCXCore(TStream& Stream, TRSBitmap& Bitmap, TIOParams& P, int64_t Size, TProgressRec& Progress,
                 bool Preview) {
    const int64_t start = Stream.Position();
    uint8_t raw[kPcxHeaderSize];
    if (!ReadFull(Stream, raw, kPcxHeaderSize)) {
        SetAbort(Progress);
        return;
    }
    const TPCXHeader h = ParseHeader(raw);
    const TPCXLayout layout = LayoutOf(h);
    const int64_t width = h.Width(), height = h.Height();
    const int64_t lineNeed = (width * h.BitsPerPixel + 7) / 8;
    // The header must describe an image this reader can decode, with plane lines long
    // enough for the width (shorter ones would be read past their end).
    if (h.Manufacturer != kManufacturer || h.BitsPerPixel > 8 || h.Encoding > 1 ||
        layout == TPCXLayout::Unsupported || width <= 0 || height <= 0 || h.BytesPerLine < lineNeed) {
        SetAbort(Progress);
        return;
    }
    // The data after the header: Size less the header, bounded by what the stream holds.
    int64_t dataLen = Size >= 0 ? Size - kPcxHeaderSize : -1;
    const int64_t left = BytesLeft(Stream);
    if (left >= 0)
        dataLen = dataLen < 0 ? left : std::min(dataLen, left);
    if (Size >= 0 && dataLen < 0)
        dataLen = 0;

    P.SetImageCount(1);
    int32_t dpiX = h.HRes, dpiY = h.VRes;
    if (dpiX == 0 || dpiY == 0 || dpiX == width || dpiX == height) {
        dpiX = GetGlobalSettings()->DefaultDPIX();
        dpiY = GetGlobalSettings()->DefaultDPIY();
    }
    P.SetDpiX(dpiX);
    P.SetDpiY(dpiY);
    P.SetBitsPerSample(h.BitsPerPixel);
    P.SetSamplesPerPixel(h.Planes);
    P.SetWidth(static_cast<int32_t>(width));
    P.SetHeight(static_cast<int32_t>(height));
    P.SetOriginalWidth(static_cast<int32_t>(width));
    P.SetOriginalHeight(static_cast<int32_t>(height));
    P.SetPCX_Version(h.Version);
    P.SetPCX_Compression(h.Encoding == 1 ? TIOPCXCompression::ioPCX_RLE
                                         : TIOPCXCompression::ioPCX_UNCOMPRESSED);

    const bool has256 = layout == TPCXLayout::Packed && h.BitsPerPixel == 8;
    std::array<TRGB, 256> pal256{};
    std::vector<uint8_t> data;
    bool dataRead = false;
    if (has256) {
        // The 256-colour palette ends the data; a file too short to hold it has none.
        if (dataLen >= 0 && dataLen < kPalette256Bytes + 1) {
            SetAbort(Progress);
            return;
        }
        uint8_t pal[kPalette256Bytes];
        if (dataLen >= 0 && (Preview || left >= 0)) {
            Stream.SetPosition(start + kPcxHeaderSize + dataLen - kPalette256Bytes);
            if (!ReadFull(Stream, pal, kPalette256Bytes)) {
                SetAbort(Progress);
                return;
            }
            Stream.SetPosition(start + kPcxHeaderSize);
        } else {
            // A stream that cannot tell its size: the data first, the palette at its end.
            ReadAvailable(Stream, dataLen, data);
            dataRead = true;
            if (data.size() < size_t{kPalette256Bytes + 1}) {
                SetAbort(Progress);
                return;
            }
            std::memcpy(pal, data.data() + data.size() - kPalette256Bytes, kPalette256Bytes);
            dataLen = static_cast<int64_t>(data.size());
        }
        for (int i = 0; i < 256; ++i)
            pal256[i] = RGBAt(pal + 3 * i);
    }

    switch (layout) {
    case TPCXLayout::Packed:
        if (h.BitsPerPixel == 8)
            P.InitColorMap(256, pal256.data());
        else
            P.InitColorMap(1 << h.BitsPerPixel, h.Palette16.data());
        break;
    case TPCXLayout::Mono:
        P.InitColorMap(2, h.Palette16.data());
        break;
    case TPCXLayout::Planar:
        // The planes are the bits of one palette index.
        P.SetBitsPerSample(h.Planes);
        P.SetSamplesPerPixel(1);
        P.InitColorMap(1 << h.Planes, h.Palette16.data());
        break;
    default:
        P.FreeColorMap();
        break;
    }
    if (Preview)
        return;

    // Nothing is allocated for a header the data cannot fill.
    TRSImageHeader ih;
    ih.Width = width;
    ih.Height = height;
    ih.BitsPerPixel = h.Planes * h.BytesPerLine * 8;
    ih.StoredBytes = height * h.Planes * h.BytesPerLine;
    ih.Compression = h.Encoding == 1 ? TRSCompressionKind::ckRLE : TRSCompressionKind::ckNone;
    ih.OutputBitsPerPixel = layout == TPCXLayout::Mono ? 0 : 24; // colour becomes 24-bit
    int64_t pixelBytes = dataLen >= 0 && has256 ? dataLen - kPalette256Bytes - 1 : dataLen;
    if (!HeaderAcceptable(ih, pixelBytes)) {
        SetAbort(Progress);
        return;
    }
    if (!dataRead) {
        ReadAvailable(Stream, dataLen, data);
        if (dataLen < 0) {
            // Now that the data are there, the check can weigh them.
            pixelBytes = static_cast<int64_t>(data.size()) - (has256 ? kPalette256Bytes + 1 : 0);
            if (pixelBytes < 0 || !HeaderAcceptable(ih, pixelBytes)) {
                SetAbort(Progress);
                return;
            }
        }
    }
    const size_t usable = has256 ? data.size() - (kPalette256Bytes + 1) : data.size();

    const bool mono = layout == TPCXLayout::Mono;
    const auto w = static_cast<int32_t>(width), hgt = static_cast<int32_t>(height);
    if (!Bitmap.Allocate(w, hgt, mono ? TRSPixelFormat::rs1g : TRSPixelFormat::rs24RGB)) {
        SetAbort(Progress);
        return;
    }
    const int32_t bpl = h.BytesPerLine;
    std::vector<uint8_t> lines(static_cast<size_t>(bpl) * h.Planes);
    const size_t rowBytes = mono ? static_cast<size_t>((w + 7) / 8) : static_cast<size_t>(w) * 3;
    std::vector<uint8_t> row(rowBytes);
    TLineDecoder dec(data.data(), usable, h.Encoding == 1);
    Progress.per1 = 100.0 / hgt;
    int32_t lastPercent = -1;
    for (int32_t y = 0; y < hgt; ++y) {
        bool complete = true;
        for (int32_t pl = 0; pl < h.Planes; ++pl)
            complete = dec.Line(lines.data() + static_cast<size_t>(pl) * bpl, bpl) && complete;
        const uint8_t* l0 = lines.data();
        auto* out = reinterpret_cast<TRGB*>(row.data());
        switch (layout) {
        case TPCXLayout::Mono:
            std::memcpy(row.data(), l0, rowBytes);
            break;
        case TPCXLayout::Packed:
            if (h.BitsPerPixel == 8) {
                for (int32_t x = 0; x < w; ++x)
                    out[x] = pal256[l0[x]];
            } else {
                const int bits = h.BitsPerPixel, perByte = 8 / bits, mask = (1 << bits) - 1;
                for (int32_t x = 0; x < w; ++x) {
                    const int shift = 8 - bits * (x % perByte + 1);
                    out[x] = h.Palette16[(l0[x / perByte] >> shift) & mask];
                }
            }
            break;
        case TPCXLayout::Planar:
            for (int32_t x = 0; x < w; ++x) {
                int idx = 0;
                for (int32_t pl = 0; pl < h.Planes; ++pl)
                    idx |= ((lines[static_cast<size_t>(pl) * bpl + x / 8] >> (7 - x % 8)) & 1) << pl;
                out[x] = h.Palette16[idx];
            }
            break;
        case TPCXLayout::TrueRGB: {
            const uint8_t* r = l0;
            const uint8_t* g = l0 + bpl;
            const uint8_t* b = l0 + 2 * static_cast<size_t>(bpl);
            for (int32_t x = 0; x < w; ++x)
                out[x] = TRGB{b[x], g[x], r[x]};
            break;
        }
        default:
            break;
        }
        std::memcpy(Bitmap.GetScanLine(y), row.data(), rowBytes);
        if (!complete) {
            // The data ended inside this row: what was decoded stays.
            SetAbort(Progress);
            break;
        }
        if (!DoProgressIfChanged(Progress, static_cast<int32_t>(int64_t{y} * 100 / hgt), lastPercent))
            break;
    }
    Stream.SetPosition(start + kPcxHeaderSize + static_cast<int64_t>(data.size()));
}

// ---------------------------------------------------------------------------
// Writing

// Appends the run-length coding of one plane line: runs of 2 to 63 equal bytes and
// single bytes of 192 or more become (192 + count, byte), other bytes stay as they are.
void EncodeLine(const uint8_t* Line, int32_t Count, std::vector<uint8_t>& Out) {
    int32_t i = 0;
    while (i < Count) {
        const uint8_t v = Line[i];
        int32_t run = 1;
        while (i + run < Count && run < 63 && Line[i + run] == v)
            ++run;
        if (run > 1 || v >= 0xC0) {
            Out.push_back(static_cast<uint8_t>(0xC0 + run));
            Out.push_back(v);
        } else {
            Out.push_back(v);
        }
        i += run;
    }
}

uint8_t GreyOf(TRGB c) {
    const TRSRastrumGlobalSettings& s = *GetGlobalSettings();
    const int32_t g = (c.r * s.RedToGrayCoef() + c.g * s.GreenToGrayCoef() + c.b * s.BlueToGrayCoef()) / 100;
    return static_cast<uint8_t>(std::clamp(g, 0, 255));
}

// A copy of Source in Format (Source itself when it already is).
TRSBitmap* PcxInFormat(TRSBitmap& Source, TRSPixelFormat Format, std::unique_ptr<TRSBitmap>& Copy) {
    if (Source.PixelFormat() == Format)
        return &Source;
    Copy = std::make_unique<TRSBitmap>();
    Copy->SetMinFileSize(Source.MinFileSize());
    if (!Copy->Allocate(Source.Width(), Source.Height(), Format))
        return nullptr;
    CopyAndConvertFormat(*Copy, Source);
    return Copy.get();
}

// The 1-bit image of Source: a bitmap of two colours keeps them (the darker as 0, the
// lighter as 1), any other is converted to black and white. Colours gives entries 0, 1.
TRSBitmap* ToOneBit(TRSBitmap& Source, std::unique_ptr<TRSBitmap>& Copy, TRGB (&Colours)[2]) {
    Colours[0] = TRGB{0, 0, 0};
    Colours[1] = TRGB{255, 255, 255};
    if (Source.PixelFormat() == TRSPixelFormat::rs1g)
        return &Source;
    if (Source.PixelFormat() == TRSPixelFormat::rs24RGB) {
        TRGB found[2];
        int32_t n = 0;
        bool two = true;
        const int32_t w = Source.Width();
        for (int32_t y = 0; y < Source.Height() && two; ++y) {
            const auto* p = static_cast<const TRGB*>(Source.GetScanLine(y));
            for (int32_t x = 0; x < w; ++x) {
                if ((n > 0 && p[x] == found[0]) || (n > 1 && p[x] == found[1]))
                    continue;
                if (n == 2) {
                    two = false;
                    break;
                }
                found[n++] = p[x];
            }
        }
        if (two && n > 0) {
            if (n == 1)
                found[1] = found[0];
            if (GreyOf(found[0]) > GreyOf(found[1]))
                std::swap(found[0], found[1]);
            Copy = std::make_unique<TRSBitmap>();
            Copy->SetMinFileSize(Source.MinFileSize());
            if (!Copy->Allocate(w, Source.Height(), TRSPixelFormat::rs1g))
                return nullptr;
            // One colour only: it is white when light, black when dark.
            const bool singleLight = n == 1 && GreyOf(found[0]) >= 128;
            std::vector<uint8_t> bits(static_cast<size_t>((w + 7) / 8));
            std::vector<TRGB> src(static_cast<size_t>(w));
            for (int32_t y = 0; y < Source.Height(); ++y) {
                std::memcpy(src.data(), Source.GetScanLine(y), src.size() * sizeof(TRGB));
                std::fill(bits.begin(), bits.end(), 0);
                for (int32_t x = 0; x < w; ++x)
                    if ((n == 2 && src[static_cast<size_t>(x)] == found[1]) || singleLight)
                        bits[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
                std::memcpy(Copy->GetScanLine(y), bits.data(), bits.size());
            }
            Colours[0] = found[0];
            Colours[1] = found[1];
            return Copy.get();
        }
    }
    return PcxInFormat(Source, TRSPixelFormat::rs1g, Copy);
}

void PutRGB(uint8_t* p, TRGB c) {
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
}

void WritePCXCore(TStream& S, TRSBitmap& Picture, TIOParams& P, TProgressRec& Progress) {
    // PCX has no transparency: the picture goes over white.
    std::unique_ptr<TRSBitmap> flat;
    TRSBitmap* opaque = OpaquePictureToWrite(Picture, flat, Progress);
    if (!opaque)
        return;
    TRSBitmap& Bitmap = *opaque;
    if (P.SamplesPerPixel() > 3)
        P.SetSamplesPerPixel(3);
    int32_t depth = P.BitsPerSample() * P.SamplesPerPixel();
    // Indices of 2, 3, 5, 6 or 7 bits go into the next layout that holds them.
    if (P.SamplesPerPixel() == 1 && depth > 1 && depth < 8)
        depth = depth <= 4 ? 4 : 8;
    // Depths PCX has no layout for are reduced as the other writers reduce them: one
    // sample (16-bit grey) to 8 bits, several (16-bit or 5-bit colour, grey with
    // alpha: PCX holds no alpha) to 24.
    if (depth != 1 && depth != 4 && depth != 8 && depth != 24)
        depth = P.SamplesPerPixel() == 1 ? 8 : 24;
    const int32_t w = Bitmap.Width(), hgt = Bitmap.Height();
    // The header's window is 16 bits wide.
    if (w > 65536 || hgt > 65536) {
        SetAbort(Progress);
        return;
    }
    // Formats other than these two become rs24RGB first (on a copy).
    std::unique_ptr<TRSBitmap> copy24, copy;
    TRSBitmap* src = &Bitmap;
    if (src->PixelFormat() != TRSPixelFormat::rs1g)
        src = PcxInFormat(*src, TRSPixelFormat::rs24RGB, copy24);
    TRGB two[2];
    std::array<TRGB, 256> pal{};
    std::unique_ptr<TRSQuantizer> quant;
    std::optional<codec_detail::TExactPalette> exact;
    // Two colours that are not black and white keep their colours: 1-bit readers take black
    // and white, the 16-colour layout has a palette.
    if (src && depth == 1 && src->PixelFormat() != TRSPixelFormat::rs1g) {
        exact = codec_detail::FindExactPalette(*src, {}, codec_detail::TExactAlpha::Ignore, 2);
        if (exact && !exact->IsBlackWhite())
            depth = 4;
    }
    if (src && depth == 1) {
        src = ToOneBit(*src, copy, two);
    } else if (src) {
        src = PcxInFormat(*src, TRSPixelFormat::rs24RGB, copy);
        if (src && depth != 24) {
            // An image of few colours keeps exactly its colours.
            codec_detail::ChoosePalette(*src, P, depth == 4 ? 16 : 256, pal, exact, quant);
        }
    }
    if (!src) {
        SetAbort(Progress);
        return;
    }

    int32_t bits = 8, planes = 1, bpl = w;
    switch (depth) {
    case 1:
        bits = 1;
        bpl = (w + 7) / 8;
        break;
    case 4:
        // Sixteen colours go into four bit planes, the layout every reader takes.
        bits = 1;
        planes = 4;
        bpl = (w + 7) / 8;
        break;
    case 24:
        planes = 3;
        break;
    default:
        break;
    }
    const int32_t used = bpl; // the line's real bytes
    if (bpl % 2 != 0)
        ++bpl;
    const bool rle = P.PCX_Compression() != TIOPCXCompression::ioPCX_UNCOMPRESSED;

    uint8_t h[kPcxHeaderSize] = {};
    h[0] = kManufacturer;
    h[1] = static_cast<uint8_t>(P.PCX_Version());
    h[2] = rle ? 1 : 0;
    h[3] = static_cast<uint8_t>(bits);
    PutWordLE(h + 8, static_cast<uint16_t>(w - 1));
    PutWordLE(h + 10, static_cast<uint16_t>(hgt - 1));
    PutWordLE(h + 12, static_cast<uint16_t>(std::clamp(P.DpiX(), 0, 65535)));
    PutWordLE(h + 14, static_cast<uint16_t>(std::clamp(P.DpiY(), 0, 65535)));
    if (depth == 1) {
        PutRGB(h + 16, two[0]);
        PutRGB(h + 19, two[1]);
    } else if (depth == 4) {
        for (int i = 0; i < 16; ++i)
            PutRGB(h + 16 + 3 * i, pal[static_cast<size_t>(i)]);
    }
    h[65] = static_cast<uint8_t>(planes);
    PutWordLE(h + 66, static_cast<uint16_t>(bpl));
    PutWordLE(h + 68, depth == 24 ? 0 : 1);
    bool failed = false;
    SafeStreamWrite(S, failed, h, kPcxHeaderSize);

    std::vector<TRGB> pix(depth == 1 ? 0 : static_cast<size_t>(w));
    std::vector<uint8_t> idx(depth == 4 || depth == 8 ? static_cast<size_t>(w) : 0);
    std::vector<uint8_t> lines(static_cast<size_t>(bpl) * planes);
    std::vector<uint8_t> out;
    out.reserve(lines.size() * 2 + 2);
    Progress.per1 = 100.0 / hgt;
    for (int32_t y = 0; y < hgt && !failed; ++y) {
        std::fill(lines.begin(), lines.end(), 0);
        if (depth == 1) {
            std::memcpy(lines.data(), src->GetScanLine(y), static_cast<size_t>(used));
        } else {
            std::memcpy(pix.data(), src->GetScanLine(y), pix.size() * sizeof(TRGB));
            if (depth == 24) {
                for (int32_t x = 0; x < w; ++x) {
                    lines[static_cast<size_t>(x)] = pix[static_cast<size_t>(x)].r;
                    lines[static_cast<size_t>(bpl + x)] = pix[static_cast<size_t>(x)].g;
                    lines[static_cast<size_t>(2 * bpl + x)] = pix[static_cast<size_t>(x)].b;
                }
            } else {
                codec_detail::MapOpaqueRow(exact, quant.get(), pix.data(), w, idx.data());
                if (depth == 8) {
                    std::memcpy(lines.data(), idx.data(), idx.size());
                } else {
                    // Bit p of each index goes to plane p.
                    for (int32_t x = 0; x < w; ++x)
                        for (int32_t pl = 0; pl < 4; ++pl)
                            if ((idx[static_cast<size_t>(x)] >> pl) & 1)
                                lines[static_cast<size_t>(pl) * bpl + static_cast<size_t>(x / 8)] |=
                                    static_cast<uint8_t>(0x80 >> (x % 8));
                }
            }
        }
        if (rle) {
            out.clear();
            for (int32_t pl = 0; pl < planes; ++pl) {
                EncodeLine(lines.data() + static_cast<size_t>(pl) * bpl, used, out);
                if (used != bpl)
                    out.push_back(0);
            }
            SafeStreamWrite(S, failed, out.data(), static_cast<int32_t>(out.size()));
        } else {
            SafeStreamWrite(S, failed, lines.data(), static_cast<int32_t>(lines.size()));
        }
        if (!DoProgress(Progress, static_cast<int32_t>(int64_t{y} * 100 / hgt)))
            break;
    }
    if (depth == 8 && !failed && !Aborted(Progress)) {
        uint8_t tail[1 + kPalette256Bytes];
        tail[0] = kPaletteMarker;
        for (int i = 0; i < 256; ++i)
            PutRGB(tail + 1 + 3 * i, pal[static_cast<size_t>(i)]);
        SafeStreamWrite(S, failed, tail, sizeof tail);
    }
    if (failed)
        SetAbort(Progress);
}

// ---------------------------------------------------------------------------
// DCX

// The page offsets of the DCX at the stream's position (relative to it), and the page
// sizes; false when the stream is no DCX.
bool ReadDCXTable(TStream& S, std::vector<int64_t>& Offsets, std::vector<int64_t>& Sizes) {
    if (!IsDCXStream(S))
        return false;
    const int64_t start = S.Position();
    const int64_t end = S.Size();
    const int32_t count = GetDCXImageCount(S);
    std::vector<uint8_t> table(4 * static_cast<size_t>(count + 1));
    S.SetPosition(start);
    if (S.Read(table.data(), static_cast<int64_t>(table.size())) != static_cast<int64_t>(table.size()))
        return false;
    Offsets.clear();
    Sizes.clear();
    for (int32_t i = 0; i < count; ++i)
        Offsets.push_back(GetCardinalLE(table.data() + 4 + 4 * i));
    // A page runs to the nearest larger offset of another page, or to the end.
    for (int32_t i = 0; i < count; ++i) {
        int64_t next = end - start;
        for (int64_t o : Offsets)
            if (o > Offsets[static_cast<size_t>(i)] && o < next)
                next = o;
        Sizes.push_back(std::max<int64_t>(0, next - Offsets[static_cast<size_t>(i)]));
    }
    S.SetPosition(start);
    return true;
}

} // namespace

void ReadPCXStream(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, int64_t Size,
                   TProgressRec& Progress, bool Preview) {
    try {
        ReadPCXCore(Stream, Bitmap, IOParams, Size, Progress, Preview);
    } catch (const std::exception&) {
        SetAbort(Progress);
    }
}

void WritePCXStream(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress) {
    WritePCXCore(Stream, Bitmap, IOParams, Progress);
}

void ReadDCXStream(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                   bool Preview, int32_t* PageCount) {
    try {
        const int64_t start = Stream.Position();
        std::vector<int64_t> offsets, sizes;
        if (!ReadDCXTable(Stream, offsets, sizes) || offsets.empty()) {
            SetAbort(Progress);
            return;
        }
        const auto count = static_cast<int32_t>(offsets.size());
        const int32_t index = std::clamp(IOParams.DCX_ImageIndex(), 0, count - 1);
        Stream.SetPosition(start + offsets[static_cast<size_t>(index)]);
        ReadPCXStream(Stream, Bitmap, IOParams, sizes[static_cast<size_t>(index)], Progress, Preview);
        IOParams.SetImageIndex(index);
        IOParams.SetImageCount(count);
        if (PageCount)
            *PageCount = count;
    } catch (const std::exception&) {
        SetAbort(Progress);
    }
}

void WriteDCXStream(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                    bool Insert, int32_t* PageCount) {
    std::vector<int64_t> offsets, sizes;
    int64_t base = Stream.Position();
    if (Insert) {
        base = 0;
        Stream.SetPosition(0);
        if (Stream.Size() > 0 && !ReadDCXTable(Stream, offsets, sizes)) {
            SetAbort(Progress); // not a DCX: left as it is
            return;
        }
    }
    const auto count = static_cast<int32_t>(offsets.size());
    if (count >= DCXMaxPages) {
        SetAbort(Progress);
        return;
    }
    // An index beyond the pages there are appends the page.
    const int32_t index = std::clamp(IOParams.DCX_ImageIndex(), 0, count);
    TMemoryStream out;
    std::vector<uint8_t> head(4 * static_cast<size_t>(count + 3), 0);
    PutCardinalLE(head.data(), kDCXMagic);
    out.WriteBuffer(head.data(), static_cast<int64_t>(head.size()));
    std::vector<uint32_t> positions;
    for (int32_t p = 0; p <= count; ++p) {
        if (p == index) {
            positions.push_back(static_cast<uint32_t>(out.Position()));
            WritePCXStream(out, Bitmap, IOParams, Progress);
            if (Aborted(Progress))
                return; // the target stays as it was
        }
        if (p == count)
            break;
        positions.push_back(static_cast<uint32_t>(out.Position()));
        Stream.SetPosition(base + offsets[static_cast<size_t>(p)]);
        if (out.CopyFrom(Stream, sizes[static_cast<size_t>(p)]) != sizes[static_cast<size_t>(p)]) {
            SetAbort(Progress);
            return;
        }
    }
    if (out.Size() > INT32_MAX) {
        SetAbort(Progress); // beyond what the table's offsets can state
        return;
    }
    for (size_t i = 0; i < positions.size(); ++i)
        PutCardinalLE(head.data() + 4 + 4 * i, positions[i]);
    // The table has room for the pages and its closing zero.
    head.resize(4 * (positions.size() + 2));
    std::memcpy(static_cast<uint8_t*>(out.Memory()), head.data(), head.size());
    bool failed = false;
    if (Insert) {
        Stream.SetPosition(0);
        Stream.SetSize(0);
    } else {
        Stream.SetPosition(base);
    }
    SafeStreamWrite(Stream, failed, out.Memory(), static_cast<int32_t>(out.Size()));
    if (failed)
        SetAbort(Progress);
    if (PageCount)
        *PageCount = static_cast<int32_t>(positions.size());
}

namespace {

// "Uncompressed" for a file without run-length coding.
std::string PCXInfoDetail(const TIOParams& P) {
    return P.PCX_Compression() == TIOPCXCompression::ioPCX_UNCOMPRESSED ? "Uncompressed" : "";
}

} // namespace

namespace {

// The pages of a DCX: the page table's count (none read when it is 0).
class TDCXFrameReader final : public TRSFrameReaderBase {
  public:
    TDCXFrameReader(TStream& Stream, TProgressRec& Progress, const TRSFrameReadOptions& Options)
        : TRSFrameReaderBase(Stream, Progress, Options, {.ReadsFirst = false}) {
        fCount = Bounded(GetDCXImageCount(Stream));
        Stream.SetPosition(fStart);
    }

  protected:
    void Decode(int32_t, TRSBitmap& Bitmap, TIOParams& Params, std::unique_ptr<TRSMask>&) override {
        ReadDCXStream(fStream, Bitmap, Params, fProgress, false);
    }
};

} // namespace

void RegisterPCXCodec() {
    TRSIOCodec pcx;
    pcx.Read = [](TStream& S, TRSBitmap& B, TIOParams& P, TProgressRec& Prog, bool Preview,
                  TRSCodecReadArgs& Args) { ReadPCXStream(S, B, P, Args.DataLength, Prog, Preview); };
    pcx.Write = [](TStream& S, TRSBitmap& B, TIOParams& P, TProgressRec& Prog, TRSCodecWriteArgs&) {
        WritePCXStream(S, B, P, Prog);
    };
    RegisterFormatRecord(TRSFormatDescriptor{.FileType = ft::PCX,
                                             .FullName = "PaintBrush",
                                             .Extensions = "PCX",
                                             .DialogPage = TPreviewParams{TPreviewParamsItem::ppPCX},
                                             .CanRead = true,
                                             .CanWrite = true,
                                             .SaveRoute = TRSSaveRoute::rssrCodec,
                                             .FileConvert = TRSSaveConvert::scTo24,
                                             .StreamConvert = TRSSaveConvert::scTo24,
                                             .AdaptCode = ft::PCX,
                                             .BlockMagic = "PCX2",
                                             .LoadRoute = TRSLoadRoute::rslrCodec,
                                             .NamePatterns = "*.PCX",
                                             .BlockHeaderLoad = TRSBlockHeaderLoad::rsbhPCX,
                                             .InfoDetail = PCXInfoDetail,
                                             .Place = 40,
                                             .Detect = {{30, IsPCXHeadStream}},
                                             .Codec = pcx});
    TRSIOCodec dcx;
    dcx.Frames.Count = [](TStream& S) { return GetDCXImageCount(S); };
    dcx.Frames.OpenReader = [](TStream& S, TProgressRec& P,
                               const TRSFrameReadOptions& O) -> std::unique_ptr<IRSFrameReader> {
        return std::make_unique<TDCXFrameReader>(S, P, O);
    };
    // Each page added after those before it.
    dcx.Frames.OpenWriter =
        PageAppendingWriter([](TStream& S, TRSBitmap& B, TIOParams& P, TProgressRec& Prog, bool Append,
                               const TRSFrameSource*) { WriteDCXStream(S, B, P, Prog, Append); });
    dcx.Frames.Insert = [](TStream& S, TRSBitmap& B, TIOParams& P, TProgressRec& Prog) {
        int32_t count = 0;
        WriteDCXStream(S, B, P, Prog, true, &count);
        return count;
    };
    dcx.Read = [](TStream& S, TRSBitmap& B, TIOParams& P, TProgressRec& Prog, bool Preview,
                  TRSCodecReadArgs& Args) { ReadDCXStream(S, B, P, Prog, Preview, &Args.PageCount); };
    dcx.Write = [](TStream& S, TRSBitmap& B, TIOParams& P, TProgressRec& Prog, TRSCodecWriteArgs& Args) {
        WriteDCXStream(S, B, P, Prog, Args.Insert, &Args.PageCount);
    };
    RegisterFormatRecord(
        TRSFormatDescriptor{.FileType = ft::DCX,
                            .FullName = "Multipage PCX",
                            .Extensions = "DCX",
                            .CanRead = true,
                            .CanWrite = true,
                            .SaveRoute = TRSSaveRoute::rssrCodec,
                            .AdaptCode = ft::DCX,
                            .MultiImageRead = true,
                            .MultiImageWrite = true,
                            .LoadRoute = TRSLoadRoute::rslrCodec,
                            .FrameCount = TRSFrameCount::rsfcDCX,
                            .NamePatterns = "*.DCX",
                            .Place = 200,
                            .Detect = {{160, [](TStream& S, int32_t) { return IsDCXStream(S); }}},
                            .Codec = dcx});
}

void UnregisterPCXCodec() {
    UnregisterFormatRecord(ft::PCX);
    UnregisterFormatRecord(ft::DCX);
}

} // namespace rs
