// Class-library bitmap routines: grey colour tables, copies, 1-bit and grey conversions and
// drawing packed DIBs onto a canvas.
#include "rsdibtbitmap.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "rsdibhelpers.h"
#include "rsmath.h"
#include "rssettings.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

// Builds the value byte by byte, lowest byte first, so p needs no alignment and the result does
// not depend on the machine's byte order.
inline uint32_t ReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint16_t ReadU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Makes Dest an empty bitmap of Format before it gets its size, so that no old pixels are
// converted on the way.
void ResetTo(TBitmap& Dest, TPixelFormat Format) {
    Dest.SetSize(0, 0);
    Dest.SetPixelFormat(Format);
}

} // namespace

void SetGrayColorTable(TBitmap& Bitmap) {
    if (Bitmap.ColorTableSize() > 0) {
        std::vector<TColor> table(static_cast<size_t>(Bitmap.ColorTableSize()));
        for (size_t i = 0; i < table.size(); ++i) {
            // The byte cast cannot wrap for the 256 entries an 8-bit bitmap can have.
            const auto v = static_cast<uint8_t>(i);
            table[i] = RGB(v, v, v);
        }
        Bitmap.SetColorTable(table);
    }
    Bitmap.Canvas()->SetStretchBltMode(TStretchBltMode::COLORONCOLOR);
}

bool IsGrayColorTable(const TBitmap& Bitmap) {
    const std::vector<TColor> table = Bitmap.ColorTable();
    for (size_t i = 0; i < table.size() && i < 256; ++i) {
        // The loop stops at 256 because v is a byte and would start again at 0 beyond that.
        const auto v = static_cast<uint8_t>(i);
        if (table[i] != RGB(v, v, v))
            return false;
    }
    return true;
}

void CopyColorTableToPalette(const TBitmap& Bitmap, TRSBitmap& Dest) {
    if (Bitmap.PixelFormat() != TPixelFormat::pf8bit || Dest.PixelFormat() != TRSPixelFormat::rs8p)
        return;
    TRGB* pal = Dest.PaletteBuffer();
    if (!pal)
        return;
    const std::vector<TColor> table = Bitmap.ColorTable();
    // Bounds the loop by the shorter of the two tables; palette entries past the colour table keep
    // their old values.
    const size_t n = std::min(table.size(), static_cast<size_t>(Dest.PaletteLength()));
    for (size_t i = 0; i < n; ++i) {
        const TColor c = table[i];
        // TColor keeps red in its lowest byte, while the palette entry is filled from the highest
        // colour byte down: 0x112233 gives 0x11, 0x22, 0x33.
        pal[i] = TRGB{static_cast<uint8_t>((c >> 16) & 0xFF), static_cast<uint8_t>((c >> 8) & 0xFF),
                      static_cast<uint8_t>(c & 0xFF)};
    }
    Dest.Changed();
}

void CopyTBitmapBits(const TBitmap& Source, TBitmap& Dest) {
    if (&Source == &Dest)
        return;
    if (Source.Empty()) {
        ResetTo(Dest, Source.PixelFormat());
        Dest.SetSize(1, 1);
        return;
    }
    // A Dest that already matches keeps its storage; its rows are simply overwritten below.
    if (Dest.Width() != Source.Width() || Dest.Height() != Source.Height() ||
        Dest.PixelFormat() != Source.PixelFormat()) {
        ResetTo(Dest, Source.PixelFormat());
        Dest.SetSize(Source.Width(), Source.Height());
    }
    // Copied even when size and format matched, because the tables of two equal-sized bitmaps can
    // still differ.
    if (Source.ColorTableSize() > 0)
        Dest.SetColorTable(Source.ColorTable());
    if (Source.PixelFormat() == TPixelFormat::pf32bit)
        Dest.SetAlphaFormat(Source.AlphaFormat());
    // The smaller row length keeps memcpy inside both rows.
    const auto n = static_cast<size_t>(std::min(Source.RowLength(), Dest.RowLength()));
    for (int32_t y = 0; y < Source.Height(); ++y)
        std::memcpy(Dest.ScanLine(y), Source.ScanLine(y), n);
    // The rows were written directly through ScanLine, so the bitmap is told of the change
    // afterwards.
    Dest.Modified();
}

std::unique_ptr<TBitmap> CloneTBitmap(const TBitmap& Source) {
    auto b = std::make_unique<TBitmap>();
    CopyTBitmapBits(Source, *b);
    return b;
}

void ConvertTBitmap1To24(const TBitmap& Source, TBitmap& Dest, TProgressRec* Progress) {
    if (Source.PixelFormat() != TPixelFormat::pf1bit || &Source == &Dest)
        return;
    const int32_t w = Source.Width(), h = Source.Height();
    ResetTo(Dest, TPixelFormat::pf24bit);
    Dest.SetSize(w, h);
    // The table holds eight ready-made 24-bit pixels for each byte value, so one source byte
    // selects 24 bytes to copy.
    const TRGB* expand = BitExpansionTable();
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* s = Source.ScanLine(y);
        uint8_t* d = Dest.ScanLine(y);
        for (int32_t x = 0; x < w; x += 8) {
            // The last byte of a row may be used in part: at width 10 the step x = 8 has n = 2 and
            // copies 6 bytes, which keeps the write inside the pixels of the row.
            const int32_t n = std::min(8, w - x);
            std::memcpy(d + static_cast<size_t>(x) * 3, expand + static_cast<size_t>(s[x >> 3]) * 8,
                        static_cast<size_t>(n) * 3);
        }
        // The half added to h keeps the value below 100 even on the last row: with h = 4 the
        // reports are 22, 44, 66 and 88. A stop leaves the remaining rows unconverted, but
        // Modified is still called.
        if (Progress && !DoProgress(*Progress, Trunc(100.0 / (h + 0.5) * (y + 1))))
            break;
    }
    Dest.Modified();
}

void TBitmap24ToGray8(const TBitmap& Source, TBitmap& Dest) {
    if (Source.PixelFormat() != TPixelFormat::pf24bit || &Source == &Dest)
        return;
    const int32_t w = Source.Width(), h = Source.Height();
    ResetTo(Dest, TPixelFormat::pf8bit);
    SetGrayColorTable(Dest);
    Dest.SetSize(w, h);
    const auto* st = GetGlobalSettings();
    // The weights are percentages, read once before the loops.
    const int32_t cr = st->RedToGrayCoef(), cg = st->GreenToGrayCoef(), cb = st->BlueToGrayCoef();
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* s = Source.ScanLine(y);
        uint8_t* d = Dest.ScanLine(y);
        // Source bytes lie blue, green, red. With weights 30, 59 and 11, red 200, green 100 and
        // blue 50 give 12450 / 100 = 124. The clamp matters when the weights add up to more than
        // 100.
        for (int32_t x = 0; x < w; ++x, s += 3)
            d[x] = static_cast<uint8_t>(std::clamp((s[2] * cr + s[1] * cg + s[0] * cb) / 100, 0, 255));
    }
    Dest.Modified();
}

bool DrawDIBToCanvas(TCanvas& Canvas, const void* DIB, size_t DIBSize, const TRect& Src, const TRect& Dst) {
    // The fixed header fields read below all lie within the first 40 bytes, so this check has to
    // come before them.
    if (!DIB || DIBSize < 40 || Src.IsEmpty() || Dst.IsEmpty())
        return false;
    const auto* p = static_cast<const uint8_t*>(DIB);
    const uint32_t hdr = ReadU32(p);
    // Longer headers are accepted; the colour table is then looked for after hdr bytes, not after
    // 40.
    if (hdr < 40 || hdr > DIBSize)
        return false;
    const auto width = static_cast<int32_t>(ReadU32(p + 4));
    const auto height = static_cast<int32_t>(ReadU32(p + 8));
    const int32_t bits = ReadU16(p + 14);
    const uint32_t compression = ReadU32(p + 16);
    const uint32_t used = ReadU32(p + 32);
    // A negative height means top-down rows. INT32_MIN is refused because its magnitude does not
    // fit in 32 bits.
    if (width <= 0 || height == 0 || height == INT32_MIN || compression != BI_RGB)
        return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return false;
    TDIBDescription info;
    info.Width = width;
    info.Height = height;
    info.BitCount = bits;
    uint64_t colours = 0;
    if (bits <= 8) {
        colours = used != 0 ? std::min<uint64_t>(used, uint64_t{1} << bits) : uint64_t{1} << bits;
        // Tested before the entries are read. The sum is formed in 64 bits, so a large hdr cannot
        // wrap it.
        if (hdr + colours * 4 > DIBSize)
            return false;
        for (uint64_t i = 0; i < colours; ++i) {
            const uint8_t* q = p + hdr + i * 4;
            // Table entries are stored blue, green, red, while RGB takes red first.
            info.ColorTable.push_back(RGB(q[2], q[1], q[0]));
        }
    }
    // Rows are padded to 4 bytes: 10 pixels of 24 bits are 240 bits, which become 8 words or 32
    // bytes.
    const uint64_t rowLen = ((static_cast<uint64_t>(width) * bits + 31) / 32) * 4;
    const uint64_t rows = static_cast<uint64_t>(height < 0 ? -static_cast<int64_t>(height) : height);
    const uint64_t offset = hdr + colours * 4;
    // The checks above ensure offset is at most DIBSize, so the subtraction cannot wrap. The
    // product fits in 64 bits, as rowLen is below 2^33 and rows below 2^31.
    if (rowLen * rows > DIBSize - offset)
        return false;
    Canvas.SetStretchBltMode(TStretchBltMode::COLORONCOLOR);
    // The canvas takes the source's Y from the bottom of a bottom-up DIB.
    const int32_t sh = Src.Height();
    // In a bottom-up DIB of 100 rows, a source rectangle with Top 10 and height 20 starts at 100 -
    // 10 - 20 = 70.
    const int32_t ySrc = height > 0 ? static_cast<int32_t>(rows) - Src.Top - sh : Src.Top;
    return Canvas.StretchDIBits(Dst.Left, Dst.Top, Dst.Width(), Dst.Height(), Src.Left, ySrc, Src.Width(), sh,
                                p + offset, info, cmSrcCopy) > 0;
}

} // namespace rs
