// TRSBitmap: single-pixel access and fills for every pixel format.
#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#include "rspixelrows.h"
#include "rsrowengine.h"
#include "rssettings.h"
#include "rsxbitmaps.h"
#include "rsxbitmaps_convert_p.h"
#include "rsxbitmaps_p.h"

namespace rs {

namespace pixdetail {

// Grey weights from the settings, per cent of red, green and blue.
uint8_t GrayOf(TRGB c) {
    const TRSRastrumGlobalSettings* s = GetGlobalSettings();
    // The weights are percentages: with a sum of 100 the quotient stays in 0..255 and the cast
    // below loses nothing. For example, weights of 30, 59 and 11 turn pure red (255, 0, 0) into
    // 7650 / 100 = 76, the fraction being cut off.
    const int32_t g =
        (c.r * s->RedToGrayCoef() + c.g * s->GreenToGrayCoef() + c.b * s->BlueToGrayCoef()) / 100;
    return static_cast<uint8_t>(g);
}

} // namespace pixdetail

namespace {

using enum TRSPixelFormat;

bool IsPureWhite(TRGB c) {
    return c.r == 255 && c.g == 255 && c.b == 255;
}

// Formats whose values are levels (a fill value is stored as a number, not as a colour).
bool IsLevelFormat(const TRSPixelLayout& L) {
    // The rectangle fills branch on this: level formats go through MakeValuePixel, the others
    // through MakeColourPixel. An indexed format counts as levels, so a fill value there is a
    // palette index.
    return L.Kind == TRSPixelKind::rspkBilevel || L.Kind == TRSPixelKind::rspkIndexed ||
           L.Kind == TRSPixelKind::rspkGrey || L.Kind == TRSPixelKind::rspkFloat;
}

// One byte per pixel, one sample: rs8p and rs8g (alpha channels).
bool IsByteLevels(const TRSPixelLayout& L) {
    return L.Sample == TRSSampleType::rsstByte && L.Channels == 1;
}

// One pixel of a level format from an integer value: the low byte, the low 16 bits or the
// value as Single.
void MakeValuePixel(TRSPixelFormat pf, int32_t v, uint8_t* out) {
    // WithSampleType calls the lambda with the format's sample type, and T picks the store. For
    // byte samples 300 becomes 44 and -1 becomes 255. A bool sample stores nothing; the fills
    // treat 1-bit rows separately with bit masks.
    WithSampleType(pf, [&]<class T>(T) {
        if constexpr (std::is_same_v<T, float>)
            convdetail::Store<float>(out, static_cast<float>(v));
        else if constexpr (!std::is_same_v<T, bool>)
            convdetail::Store<T>(out, static_cast<T>(v));
    });
}

// One pixel of a colour format from a colour, by the rules of pixel access (rs32RGB: b, g,
// r and a fourth byte 255; the callers that keep the fourth byte write only three bytes).
void MakeColourPixel(TRSPixelFormat pf, TRGB c, uint8_t* out) {
    // A format without a write function leaves out untouched, so a caller that cannot rule this
    // out has to initialise the buffer first.
    if (const TRSPixelWrite write = PixelRows(pf).WritePixel)
        write(out, 0, c);
}

// Sets (On) or clears the bits of pixels x1..x2 of a 1-bit row.
void SetBitRange(uint8_t* row, int32_t x1, int32_t x2, bool On) {
    // Needs x1 <= x2. The leftmost pixel of a byte is its highest bit. For x1 = 3 and x2 = 12 the
    // bytes are 0 and 1, m1 is 0x1F (pixels 3..7) and m2 is 0xF8 (pixels 8..12).
    const int32_t b1 = x1 >> 3, b2 = x2 >> 3;
    const uint8_t m1 = static_cast<uint8_t>(0xFF >> (x1 & 7));
    const uint8_t m2 = static_cast<uint8_t>(0xFF << (7 - (x2 & 7)));
    auto apply = [On](uint8_t& b, uint8_t m) {
        b = On ? static_cast<uint8_t>(b | m) : static_cast<uint8_t>(b & ~m);
    };
    // When both ends fall into one byte the masks must be intersected, or pixels outside the range
    // would change: x1 = 2 and x2 = 5 give 0x3F & 0xFC = 0x3C.
    if (b1 == b2) {
        apply(row[b1], static_cast<uint8_t>(m1 & m2));
        return;
    }
    apply(row[b1], m1);
    if (b2 > b1 + 1)
        std::memset(row + b1 + 1, On ? 0xFF : 0x00, static_cast<size_t>(b2 - b1 - 1));
    apply(row[b2], m2);
}

inline void SetRowBit(uint8_t* row, int32_t x, bool On) {
    const uint8_t m = static_cast<uint8_t>(0x80 >> (x & 7));
    if (On)
        row[x >> 3] |= m;
    else
        row[x >> 3] &= static_cast<uint8_t>(~m);
}

// Writes Count pixels of Bpp bytes each from Src (a run of pixels) into Dst; for rs32RGB
// only b, g, r of each pixel, so the fourth byte stays.
void WriteRun(TRSPixelFormat pf, uint8_t* dst, const uint8_t* src, int32_t count, int32_t bpp) {
    if (PixelLayout(pf).Alpha == TRSAlphaRule::rsarFourthByte) {
        static_assert(std::endian::native == std::endian::little, "the fourth byte is the high byte");
        for (int32_t i = 0; i < count; ++i, dst += 4, src += 4) {
            uint32_t d, v;
            std::memcpy(&d, dst, 4);
            std::memcpy(&v, src, 4);
            // The low three bytes are b, g and r. With 0x80112233 in the row and 0xFF445566 in the
            // run the result is 0x80445566. Going through memcpy keeps this valid for pointers
            // that are not aligned for uint32_t.
            d = (d & 0xFF000000u) | (v & 0x00FFFFFFu);
            std::memcpy(dst, &d, 4);
        }
    } else {
        std::memcpy(dst, src, static_cast<size_t>(count) * bpp);
    }
}

// Repeats one pixel Count times into Dst: one copy, then doubling block copies.
void ReplicateInto(uint8_t* dst, const uint8_t* pix, int32_t bpp, int32_t count) {
    if (count <= 0)
        return;
    const size_t total = static_cast<size_t>(count) * bpp;
    std::memcpy(dst, pix, bpp);
    size_t done = static_cast<size_t>(bpp);
    // The finished part serves as the source, so it doubles per pass: 5 pixels of 3 bytes are
    // written as 3, 3, 6 and 3 bytes. n is at most done, so source and target do not overlap, as
    // memcpy requires.
    while (done < total) {
        const size_t n = std::min(done, total - done);
        std::memcpy(dst + done, dst, n);
        done += n;
    }
}

std::vector<uint8_t> Replicate(const uint8_t* pix, int32_t bpp, int32_t count) {
    std::vector<uint8_t> run(static_cast<size_t>(count) * bpp);
    ReplicateInto(run.data(), pix, bpp, count);
    return run;
}

} // namespace

// ---------------------------------------------------------------------------
// Typed single-pixel access

bool TRSBitmap::GetPixels_rs1g(int32_t x, int32_t y) {
    // For 1-bit pixels GetSegment returns the start of the row, so the byte still has to be found
    // through x >> 3. A missing row reads as false.
    const auto* row = static_cast<const uint8_t*>(GetSegment(y, x, 1));
    return row && (row[x >> 3] & (0x80 >> (x & 7))) != 0;
}

// The typed setters do not call Changed; that is left to the caller, as SetAlpha does after
// SetPixels_rs8.
void TRSBitmap::SetPixels_rs1g(int32_t x, int32_t y, bool Value) {
    auto* row = static_cast<uint8_t*>(GetScanLine(y));
    if (!row)
        return;
    SetRowBit(row, x, Value);
    // fFull says that the samples are at their maximum. One lower pixel disproves that, but one
    // full pixel cannot prove it, so the setters clear the flag and leave raising it to code that
    // knows the whole bitmap.
    if (!Value)
        fFull = false;
}

uint8_t TRSBitmap::GetPixels_rs8(int32_t x, int32_t y) {
    // With this handler set the pixel is computed on demand and no row is read. v starts at 0,
    // which is the result if the handler leaves it alone.
    if (OnRenderVirtualPixel) {
        uint8_t v = 0;
        OnRenderVirtualPixel(this, x, y, &v);
        return v;
    }
    const auto* p = static_cast<const uint8_t*>(GetSegment(y, x, 1));
    return p ? *p : 0;
}

void TRSBitmap::SetPixels_rs8(int32_t x, int32_t y, uint8_t Value) {
    auto* row = static_cast<uint8_t*>(GetScanLine(y));
    if (!row)
        return;
    row[x] = Value;
    if (Value != 255)
        fFull = false;
}

namespace {
// T must have exactly the size of one pixel, because the pointer from GetSegment already addresses
// pixel x. Without a segment the zeroed v is returned.
template <typename T> T ReadSeg(TRSBitmap& b, int32_t x, int32_t y) {
    T v{};
    if (const void* p = b.GetSegment(y, x, 1))
        std::memcpy(&v, p, sizeof(T));
    return v;
}
// The result tells the setter whether the pixel was stored; if not, fFull is left as it is. The
// size of T is also the distance between pixels, and x is widened before the multiplication.
template <typename T> bool WriteRow(TRSBitmap& b, int32_t x, int32_t y, const T& v) {
    auto* row = static_cast<uint8_t*>(b.GetScanLine(y));
    if (!row)
        return false;
    std::memcpy(row + static_cast<size_t>(x) * sizeof(T), &v, sizeof(T));
    return true;
}
} // namespace

uint16_t TRSBitmap::GetPixels_rs16g(int32_t x, int32_t y) {
    return ReadSeg<uint16_t>(*this, x, y);
}

void TRSBitmap::SetPixels_rs16g(int32_t x, int32_t y, uint16_t Value) {
    if (WriteRow(*this, x, y, Value) && Value != 65535)
        fFull = false;
}

float TRSBitmap::GetPixels_rs32f(int32_t x, int32_t y) {
    return ReadSeg<float>(*this, x, y);
}

void TRSBitmap::SetPixels_rs32f(int32_t x, int32_t y, float Value) {
    // The negated comparison also clears the flag for NaN, which a test for Value < 1.0f would let
    // pass. Values above 1 count as full.
    if (WriteRow(*this, x, y, Value) && !(Value >= 1.0f))
        fFull = false;
}

TCMYK TRSBitmap::GetPixels_rsCMYK(int32_t x, int32_t y) {
    return ReadSeg<TCMYK>(*this, x, y);
}

void TRSBitmap::SetPixels_rsCMYK(int32_t x, int32_t y, TCMYK Value) {
    WriteRow(*this, x, y, Value);
}

TCIELab TRSBitmap::GetPixels_rsCIELab(int32_t x, int32_t y) {
    return ReadSeg<TCIELab>(*this, x, y);
}

void TRSBitmap::SetPixels_rsCIELab(int32_t x, int32_t y, TCIELab Value) {
    WriteRow(*this, x, y, Value);
}

TRGB TRSBitmap::GetPixels_rs24RGB(int32_t x, int32_t y) {
    return ReadSeg<TRGB>(*this, x, y);
}

void TRSBitmap::SetPixels_rs24RGB(int32_t x, int32_t y, TRGB Value) {
    if (WriteRow(*this, x, y, Value) && !IsPureWhite(Value))
        fFull = false;
}

TRGBA TRSBitmap::GetPixels_rs32RGB(int32_t x, int32_t y) {
    return ReadSeg<TRGBA>(*this, x, y);
}

void TRSBitmap::SetPixels_rs32RGB(int32_t x, int32_t y, TRGBA Value) {
    // The whole TRGBA is stored, fourth byte included, but fFull depends on the three colours
    // alone, as it does in the fills.
    if (WriteRow(*this, x, y, Value) && !(Value.b == 255 && Value.g == 255 && Value.r == 255))
        fFull = false;
}

TRGB48 TRSBitmap::GetPixels_rs48RGB(int32_t x, int32_t y) {
    TRGB48 v{};
    if (const auto* row = static_cast<const uint8_t*>(GetScanLine(y)))
        std::memcpy(&v, row + static_cast<size_t>(x) * sizeof(TRGB48), sizeof(TRGB48));
    return v;
}

void TRSBitmap::SetPixels_rs48RGB(int32_t x, int32_t y, TRGB48 Value) {
    if (WriteRow(*this, x, y, Value) && !(Value.r == 65535 && Value.g == 65535 && Value.b == 65535))
        fFull = false;
}

// The pointer leads straight into the row, so writing through it bypasses the fFull update of
// SetPixels_rs24RGB. The caller has to check for null. The same holds for the two variants below.
TRGB* TRSBitmap::GetPPixels_rs24RGB(int32_t x, int32_t y) {
    auto* row = static_cast<uint8_t*>(GetScanLine(y));
    return row ? reinterpret_cast<TRGB*>(row + static_cast<size_t>(x) * 3) : nullptr;
}

TRGBA* TRSBitmap::GetPPixels_rs32RGB(int32_t x, int32_t y) {
    auto* row = static_cast<uint8_t*>(GetScanLine(y));
    return row ? reinterpret_cast<TRGBA*>(row + static_cast<size_t>(x) * 4) : nullptr;
}

TRGB48* TRSBitmap::GetPPixels_rs48RGB(int32_t x, int32_t y) {
    auto* row = static_cast<uint8_t*>(GetScanLine(y));
    return row ? reinterpret_cast<TRGB48*>(row + static_cast<size_t>(x) * 6) : nullptr;
}

// ---------------------------------------------------------------------------
// Generic access through TRGB

TRGB TRSBitmap::GetPixels(int32_t x, int32_t y) {
    const TRSPixelLayout& L = PixelLayout(fPixelFormat);
    if (L.Kind == TRSPixelKind::rspkNone)
        return TRGB{};
    // The segment of the pixel; for 1-bit pixels that is the start of the row.
    const auto* p = static_cast<const uint8_t*>(GetSegment(y, x, 1));
    if (!p)
        return TRGB{};
    TRSRowContext c;
    c.Palette = fRGBPalette.data();
    c.PaletteLen = static_cast<int32_t>(fRGBPalette.size());
    // For formats of whole bytes p already points at the pixel, hence index 0. For bits p is the
    // row start and the reader needs x to find the bit.
    return PixelRows(fPixelFormat).ReadPixel(p, L.Sample == TRSSampleType::rsstBit ? x : 0, c);
}

void TRSBitmap::SetPixels(int32_t x, int32_t y, TRGB Value) {
    // rs8p is not written (no colour matching against the palette).
    const TRSPixelWrite write = PixelRows(fPixelFormat).WritePixel;
    if (!write)
        return;
    auto* row = static_cast<uint8_t*>(GetScanLine(y));
    if (!row)
        return;
    write(row, x, Value);
    const TRSPixelLayout& L = PixelLayout(fPixelFormat);
    // The test reads back the pixel just written, so it judges the stored samples and not the TRGB
    // passed in.
    if (L.BytesPerPixel > 0 && !PixelKeepsFull(L, row + static_cast<size_t>(x) * L.BytesPerPixel))
        fFull = false;
}

// ---------------------------------------------------------------------------
// Alpha of single pixels

uint8_t TRSBitmap::GetAlpha(int32_t x, int32_t y) {
    // An alpha bitmap is its own channel. For an image, AlphaChannel creates a missing channel, so
    // even this read can allocate one.
    if (fIsAlpha)
        return GetPixels_rs8(x, y);
    TRSBitmap* ch = AlphaChannel();
    // A channel that could not be allocated (or does not cover the pixel) is opaque.
    if (!ch || x >= ch->Width() || y >= ch->Height())
        return 255;
    return ch->GetPixels_rs8(x, y);
}

void TRSBitmap::SetAlpha(int32_t x, int32_t y, uint8_t Value) {
    if (fIsAlpha) {
        SetPixels_rs8(x, y, Value);
    } else {
        TRSBitmap* ch = AlphaChannel();
        if (ch && x < ch->Width() && y < ch->Height())
            ch->SetPixels_rs8(x, y, Value);
        // A pixel that is not opaque also ends the full state of the image itself; the flag of the
        // channel is handled by SetPixels_rs8.
        if (Value < 255)
            fFull = false;
    }
    Changed();
}

// ---------------------------------------------------------------------------
// Fills

void TRSBitmap::Fill(double Value) {
    if (fPixelFormat == rsNull || IsEmpty() || IsVirtual()) {
        Changed();
        return;
    }
    const int32_t v = TruncLow32(Value);
    const int64_t len = fRowLen;
    const TRSPixelLayout& L = PixelLayout(fPixelFormat);
    std::vector<uint8_t> rowTemplate;
    int fillByte = -1; // formats of one byte (or bit) per pixel fill each row with one byte
    bool full = false;
    if (L.Kind == TRSPixelKind::rspkBilevel) {
        fillByte = v != 0 ? 0xFF : 0x00;
        full = v != 0;
    } else if (IsByteLevels(L)) {
        fillByte = static_cast<uint8_t>(v);
        full = v == 255;
    } else if (L.Kind == TRSPixelKind::rspkFloat) {
        // Value itself is stored, not the truncated v, so a fill with 0.5 keeps its fraction.
        const float f = static_cast<float>(Value);
        uint8_t pix[4];
        std::memcpy(pix, &f, 4);
        rowTemplate = Replicate(pix, 4, fWidth);
        full = Value == 1.0;
    } else if (IsLevelFormat(L)) { // rs16g
        uint8_t pix[8];
        MakeValuePixel(fPixelFormat, v, pix);
        rowTemplate = Replicate(pix, L.BytesPerPixel, fWidth);
        full = static_cast<int64_t>(v) == static_cast<int64_t>(L.MaxSample);
    } else if (L.Alpha == TRSAlphaRule::rsarFourthByte) {
        // The fourth byte takes the colour's top byte.
        const uint32_t q = ColorToRGBAValue(v);
        // Lowest byte first gives the memory order b, g, r, fourth byte: q = 0x80FF0000 becomes 0,
        // 0, 255, 128, which is red with a fourth byte of 128.
        uint8_t pix[4] = {static_cast<uint8_t>(q), static_cast<uint8_t>(q >> 8),
                          static_cast<uint8_t>(q >> 16), static_cast<uint8_t>(q >> 24)};
        rowTemplate = Replicate(pix, 4, fWidth);
        full = pix[0] == 255 && pix[1] == 255 && pix[2] == 255;
    } else { // the other colour formats
        const TRGB c = ColorToTRGB(v);
        uint8_t pix[8];
        MakeColourPixel(fPixelFormat, c, pix);
        rowTemplate = Replicate(pix, L.BytesPerPixel, fWidth);
        full = IsPureWhite(c);
    }
    // The template holds fWidth pixels and can be shorter than a row. Growing it to fRowLen lets
    // the loop copy whole rows without reading past its end.
    if (fillByte < 0)
        rowTemplate.resize(static_cast<size_t>(len), 0); // padding zero
    {
        // Write access is enough because whole rows are replaced. The enclosing block ends the
        // access before fFull is set and Changed is fired.
        TRSRowAccess access(*this, kRowsWrite);
        for (int32_t y = 0; y < fHeight; ++y) {
            if (auto* row = static_cast<uint8_t*>(GetRow(y))) {
                if (fillByte >= 0)
                    std::memset(row, fillByte, static_cast<size_t>(len));
                else
                    std::memcpy(row, rowTemplate.data(), static_cast<size_t>(len));
            }
            FreeRow(y);
        }
    }
    fFull = full;
    Changed();
}

// A missing channel is created here. An rs32RGB image also takes the alpha into the fourth byte of
// its pixels; the other formats take the colour through Fill(double), which fires Changed itself.
void TRSBitmap::Fill(TRGBA Value) {
    // The alpha channel first, so that Changed of the image comes when both are done.
    if (TRSBitmap* ch = AlphaChannel())
        ch->Fill(static_cast<double>(Value.a));
    if (PixelLayout(fPixelFormat).Alpha == TRSAlphaRule::rsarFourthByte) {
        if (!IsEmpty() && !IsVirtual()) {
            uint8_t pix[4] = {Value.b, Value.g, Value.r, Value.a};
            std::vector<uint8_t> rowTemplate = Replicate(pix, 4, fWidth);
            rowTemplate.resize(static_cast<size_t>(fRowLen), 0);
            TRSRowAccess access(*this, kRowsWrite);
            for (int32_t y = 0; y < fHeight; ++y) {
                if (auto* row = static_cast<uint8_t*>(GetRow(y)))
                    std::memcpy(row, rowTemplate.data(), static_cast<size_t>(fRowLen));
                FreeRow(y);
            }
        }
        fFull = Value.b == 255 && Value.g == 255 && Value.r == 255;
        Changed();
    } else {
        Fill(static_cast<double>(RGB(Value.r, Value.g, Value.b)));
    }
}

void TRSBitmap::FillRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double Value) {
    if (fPixelFormat == rsNull || IsEmpty() || IsVirtual())
        return;
    // Clipping adjusts the coordinates in place and must come before w is computed: with INT32_MAX
    // as a corner, x2 - x1 + 1 would overflow. The corners are inclusive, so columns 2..5 give w =
    // 4.
    if (!pixdetail::ClipInclusiveRect(*this, x1, y1, x2, y2))
        return;
    const int32_t v = TruncLow32(Value);
    const int32_t w = x2 - x1 + 1;
    const TRSPixelLayout& L = PixelLayout(fPixelFormat);
    {
        // Reading is needed as well, since the pixels outside the rectangle must survive, whereas
        // Fill replaces whole rows.
        TRSRowAccess access(*this, kRowsReadWrite);
        if (L.Sample == TRSSampleType::rsstBit) {
            for (int32_t y = y1; y <= y2; ++y) {
                if (auto* row = static_cast<uint8_t*>(GetRow(y)))
                    SetBitRange(row, x1, x2, v != 0);
                FreeRow(y);
            }
        } else {
            const int32_t bpp = L.BytesPerPixel;
            uint8_t pix[8] = {};
            if (IsLevelFormat(L))
                MakeValuePixel(fPixelFormat, v, pix);
            else
                MakeColourPixel(fPixelFormat, ColorToTRGB(v), pix);
            // One run serves all rows of the rectangle. WriteRun keeps the fourth byte of rs32RGB
            // pixels, which Fill overwrites.
            const std::vector<uint8_t> run = Replicate(pix, bpp, w);
            for (int32_t y = y1; y <= y2; ++y) {
                if (auto* row = static_cast<uint8_t*>(GetRow(y)))
                    WriteRun(fPixelFormat, row + static_cast<size_t>(x1) * bpp, run.data(), w, bpp);
                FreeRow(y);
            }
        }
    }
    // A partial fill can break the full state or complete it. The value alone does not tell which,
    // so an alpha bitmap is scanned again.
    if (fIsAlpha && IsByteLevels(PixelLayout(fPixelFormat)))
        SyncFull();
    Changed();
}

void TRSBitmap::GradientFill(double StartValue, double EndValue, TRSGradientDir Direction) {
    // The oversized corners are cut to the last column and row by the clipping in
    // GradientFillRect.
    GradientFillRect(0, 0, INT32_MAX, INT32_MAX, StartValue, EndValue, Direction);
}

void TRSBitmap::GradientFillRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double StartValue,
                                 double EndValue, TRSGradientDir Direction) {
    if (fPixelFormat == rsNull || IsEmpty() || IsVirtual())
        return;
    if (!pixdetail::ClipInclusiveRect(*this, x1, y1, x2, y2))
        return;
    const bool horizontal = Direction == TRSGradientDir::gdHorizontal;
    // The span is taken after clipping, so the gradient runs over the visible part: columns 0..999
    // on an image 100 pixels wide reach the end of the gradient at column 99.
    const int32_t span = horizontal ? x2 - x1 : y2 - y1;
    const int32_t w = x2 - x1 + 1;
    const TRSPixelLayout& L = PixelLayout(fPixelFormat);
    const bool valueFormat = IsLevelFormat(L);
    // Value at position t (0..span). A gradient one pixel long is its start value.
    const int32_t s = TruncLow32(StartValue);
    const int32_t d = TruncLow32(EndValue - StartValue);
    const TRGB c0 = ColorToTRGB(TruncLow32(StartValue));
    const TRGB c1 = ColorToTRGB(TruncLow32(EndValue));
    auto lerp = [span](int32_t t, int32_t delta, int32_t start) {
        // With start 10, delta 240 and span 4, position 1 gives 240 / 4 + 10 = 70. A span of 0
        // would mean a division by zero, hence the early result.
        return span == 0 ? start : MulDiv(t, delta, span) + start;
    };
    auto valueAt = [&](int32_t t) { return lerp(t, d, s); };
    auto colourAt = [&](int32_t t) {
        // The differences are int and may be negative: blue from 200 to 100 over a span of 2 gives
        // 150 at position 1. As t stays within 0..span, the results lie between the two colours
        // and fit a byte.
        return TRGB{static_cast<uint8_t>(lerp(t, c1.b - c0.b, c0.b)),
                    static_cast<uint8_t>(lerp(t, c1.g - c0.g, c0.g)),
                    static_cast<uint8_t>(lerp(t, c1.r - c0.r, c0.r))};
    };
    const int32_t bpp = L.BytesPerPixel;
    auto makePixel = [&](int32_t t, uint8_t* out) {
        if (valueFormat)
            MakeValuePixel(fPixelFormat, valueAt(t), out);
        else
            MakeColourPixel(fPixelFormat, colourAt(t), out);
    };
    {
        TRSRowAccess access(*this, kRowsReadWrite);
        if (L.Sample == TRSSampleType::rsstBit) {
            std::vector<uint8_t> bits;
            // In a horizontal gradient the rows are alike, so the bits are worked out once. A
            // vertical one has a single value per row, which SetBitRange can write at once.
            if (horizontal) {
                bits.resize(static_cast<size_t>(w));
                for (int32_t i = 0; i < w; ++i)
                    bits[i] = valueAt(i) != 0;
            }
            for (int32_t y = y1; y <= y2; ++y) {
                if (auto* row = static_cast<uint8_t*>(GetRow(y))) {
                    if (horizontal)
                        for (int32_t i = 0; i < w; ++i)
                            SetRowBit(row, x1 + i, bits[i] != 0);
                    else
                        SetBitRange(row, x1, x2, valueAt(y - y1) != 0);
                }
                FreeRow(y);
            }
        } else {
            // A horizontal gradient fills the run once before the loop, a vertical one refills it
            // for each row, so the copy into the row is the same for both.
            std::vector<uint8_t> run(static_cast<size_t>(w) * bpp);
            if (horizontal)
                for (int32_t i = 0; i < w; ++i)
                    makePixel(i, run.data() + static_cast<size_t>(i) * bpp);
            for (int32_t y = y1; y <= y2; ++y) {
                if (!horizontal) {
                    uint8_t pix[8] = {};
                    makePixel(y - y1, pix);
                    ReplicateInto(run.data(), pix, bpp, w);
                }
                if (auto* row = static_cast<uint8_t*>(GetRow(y)))
                    WriteRun(fPixelFormat, row + static_cast<size_t>(x1) * bpp, run.data(), w, bpp);
                FreeRow(y);
            }
        }
    }
    if (fIsAlpha && IsByteLevels(PixelLayout(fPixelFormat)))
        SyncFull();
    Changed();
}

namespace {

// Multiplies the bytes of an rs8p or rs8g bitmap inside the rectangle by Factor (rounded
// half to even, limited to 255).
void ScaleAlphaRect(TRSBitmap& bmp, int32_t x1, int32_t y1, int32_t x2, int32_t y2, double Factor) {
    if (!IsByteLevels(PixelLayout(bmp.PixelFormat())))
        return;
    if (bmp.IsEmpty() || bmp.IsVirtual())
        return;
    if (!pixdetail::ClipInclusiveRect(bmp, x1, y1, x2, y2))
        return;
    uint8_t table[256];
    for (int i = 0; i < 256; ++i) {
        // The table holds the new value of each level, so a pixel costs one lookup. With the
        // factor 128 / 255 level 100 becomes 50.196, rounded to 50. Without the limits a result
        // above 255 would wrap in the cast.
        const int64_t r = Round(i * Factor);
        table[i] = static_cast<uint8_t>(r < 0 ? 0 : (r > 255 ? 255 : r));
    }
    {
        TRSRowAccess access(bmp, kRowsReadWrite);
        for (int32_t y = y1; y <= y2; ++y) {
            if (auto* row = static_cast<uint8_t*>(bmp.GetRow(y)))
                for (int32_t x = x1; x <= x2; ++x)
                    row[x] = table[row[x]];
            bmp.FreeRow(y);
        }
    }
    if (bmp.IsAlpha())
        bmp.SyncFull();
    bmp.Changed();
}

} // namespace

void TRSBitmap::AlphaFill(uint8_t Value, bool Scaled) {
    AlphaFillRect(0, 0, INT32_MAX, INT32_MAX, Value, Scaled);
}

void TRSBitmap::AlphaFill(uint8_t StartValue, uint8_t EndValue, TRSGradientDir Direction) {
    AlphaFillRect(0, 0, INT32_MAX, INT32_MAX, StartValue, EndValue, Direction);
}

void TRSBitmap::AlphaFillRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t Value, bool Scaled) {
    TRSBitmap* target = fIsAlpha ? this : AlphaChannel();
    if (!target)
        return;
    // When scaled, Value is a proportion of 255: 255 keeps the levels, 0 clears them and 128
    // roughly halves them. Otherwise Value replaces them.
    if (Scaled)
        ScaleAlphaRect(*target, x1, y1, x2, y2, Value / 255.0);
    else
        target->FillRect(x1, y1, x2, y2, Value);
    // The fill notifies for the target itself, so a second call is needed just for an image whose
    // separate channel was changed.
    if (target != this)
        Changed();
}

void TRSBitmap::AlphaFillRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t StartValue,
                              uint8_t EndValue, TRSGradientDir Direction) {
    TRSBitmap* target = fIsAlpha ? this : AlphaChannel();
    if (!target)
        return;
    // The channel holds levels, so the two bytes are interpolated as numbers: 0 to 255 across 256
    // columns gives level t at column t.
    target->GradientFillRect(x1, y1, x2, y2, StartValue, EndValue, Direction);
    if (target != this)
        Changed();
}

} // namespace rs
