// TBitmap: pixel storage in DIB row layout, colour tables and format changes, in plain
// memory (no Qt: programs that only read, process and write images use bitmaps too). The
// canvas comes from the drawing back end that the GUI part registers (RegisterCanvasFactory).
#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "graphics.h"
#include "graphics_store_p.h"
#include "rtlconsts.h"
#include "syscolors.h"

namespace rs {

namespace {

// Sizes beyond these are refused (EOutOfMemory): coordinates of the rasteriser stay in
// range and a bad size from a file cannot ask for an absurd allocation.
constexpr int32_t kMaxSide = 1 << 18;
// The side limit alone would still allow 2^18 x 2^18 pixels of 4 bytes, which is 2^38 bytes; this
// limit stops at 2^34.
constexpr int64_t kMaxBytes = int64_t(1) << 34;

// Bytes in one row, rounded up to a multiple of four. Three 24-bit pixels are 72 bits: (72 + 31) /
// 32 is 3, so the row takes 12 bytes, 3 of them padding. The 64-bit product keeps a huge width
// from overflowing before the limits are checked.
int64_t RowLen(int32_t width, int32_t bits) {
    return ((int64_t(width) * bits + 31) / 32) * 4;
}

// The order is part of the meaning: pf4bit pixels store positions in this list, and Halftone256
// begins with the same 16 entries.
const std::vector<TArgb>& Vga16() {
    static const std::vector<TArgb> t = {
        ArgbOf(0, 0, 0),          ArgbOf(0x80, 0, 0),    ArgbOf(0, 0x80, 0),    ArgbOf(0x80, 0x80, 0),
        ArgbOf(0, 0, 0x80),       ArgbOf(0x80, 0, 0x80), ArgbOf(0, 0x80, 0x80), ArgbOf(0xC0, 0xC0, 0xC0),
        ArgbOf(0x80, 0x80, 0x80), ArgbOf(0xFF, 0, 0),    ArgbOf(0, 0xFF, 0),    ArgbOf(0xFF, 0xFF, 0),
        ArgbOf(0, 0, 0xFF),       ArgbOf(0xFF, 0, 0xFF), ArgbOf(0, 0xFF, 0xFF), ArgbOf(0xFF, 0xFF, 0xFF),
    };
    return t;
}

// 256 colours: the 16 standard colours, a 6 x 6 x 6 colour cube and 24 greys.
const std::vector<TArgb>& Halftone256() {
    static const std::vector<TArgb> t = [] {
        // 16 + 216 + 24 entries make exactly the 256 that TableSizeOf gives for pf8bit. The cube
        // steps are 0, 51 up to 255, the greys run from 15 to 255 in steps of 10. Some colours
        // occur twice, such as white; NearestIn then returns the first, here index 15.
        std::vector<TArgb> v = Vga16();
        for (uint32_t r = 0; r < 6; ++r)
            for (uint32_t g = 0; g < 6; ++g)
                for (uint32_t b = 0; b < 6; ++b)
                    v.push_back(ArgbOf(r * 51, g * 51, b * 51));
        for (uint32_t i = 1; i <= 24; ++i)
            v.push_back(ArgbOf(i * 10 + 5, i * 10 + 5, i * 10 + 5));
        return v;
    }();
    return t;
}

// clNone and clDefault stand for no RGB value and give zero. In a colour table that reads as
// black, because the readers of the table force the alpha byte to 0xFF.
TArgb ColorToArgb(TColor Color) {
    if (Color == clNone || Color == clDefault)
        return 0;
    // System colours resolve to their RGB; the upper byte of other colours (palette-
    // relative and palette-index flags) does not change the RGB.
    const uint32_t c = static_cast<uint32_t>(ColorToRGB(Color));
    return ArgbOf(GetRValue(c), GetGValue(c), GetBValue(c));
}

TColor ArgbToColor(TArgb c) {
    return RGB(static_cast<uint8_t>(ArgbRed(c)), static_cast<uint8_t>(ArgbGreen(c)),
               static_cast<uint8_t>(ArgbBlue(c)));
}

// 5- and 6-bit fields widened to 8 bits by repeating their top bits.
constexpr uint32_t Widen5(uint32_t v) {
    // 31 becomes 248 | 7 = 255 and 16 becomes 128 | 4 = 132. A plain shift would end at 248, so
    // white would turn slightly grey.
    return (v << 3) | (v >> 2);
}
constexpr uint32_t Widen6(uint32_t v) {
    // 63 becomes 252 | 3 = 255, and 32 becomes 128 | 2 = 130.
    return (v << 2) | (v >> 4);
}

// c x a / 255, rounded (exact for 8-bit values).
constexpr uint32_t MulAlpha(uint32_t c, uint32_t a) {
    // For c = 200 and a = 128, t is 25728, t >> 8 is 100, and 25828 >> 8 gives 100; the true value
    // is 100.39. With a = 255 the colour comes back unchanged.
    const uint32_t t = c * a + 0x80;
    return (t + (t >> 8)) >> 8;
}

// Scales the colours by alpha and keeps alpha itself. Low alpha loses detail for good: 200 at
// alpha 1 is stored as 1, and Unpremultiply turns that into 255.
TArgb Premultiply(TArgb c) {
    const uint32_t a = ArgbAlpha(c);
    return ArgbOf(MulAlpha(ArgbRed(c), a), MulAlpha(ArgbGreen(c), a), MulAlpha(ArgbBlue(c), a), a);
}

TArgb Unpremultiply(TArgb c) {
    const uint32_t a = ArgbAlpha(c);
    if (a == 255)
        return c;
    // No colour can be recovered at alpha 0, and the division below needs a nonzero alpha.
    if (a == 0)
        return 0;
    // c x 255 / a, rounded; 0x00FF00FF / a is 255 / a in 16.16 fixed point.
    const uint32_t inv = 0x00FF00FFu / a;
    // For a = 128, inv is 130561, and v = 100 gives 199. The largest sum, 255 x 0x00FF00FF +
    // 0x8000, still fits in 32 bits. The limit of 255 catches pixels whose colour is greater than
    // their alpha, which correct premultiplied data does not contain.
    auto f = [inv](uint32_t v) { return std::min<uint32_t>((v * inv + 0x8000u) >> 16, 255); };
    return ArgbOf(f(ArgbRed(c)), f(ArgbGreen(c)), f(ArgbBlue(c)), a);
}

// The pointer lives inside a function so that a back end can register itself during static
// initialisation, whatever the order in which the source files are initialised.
TCanvasFactory& CanvasFactory() {
    static TCanvasFactory f = nullptr;
    return f;
}

} // namespace

int32_t BitsOf(TPixelFormat f) {
    // 15-bit pixels take 16 bits; a device or custom format is kept as 24-bit pixels.
    const int32_t bits = PixelFormatBitCount(f);
    return bits == 15 ? 16 : bits == 0 ? 24 : bits;
}

bool IsIndexed(TPixelFormat f) {
    return f == TPixelFormat::pf1bit || f == TPixelFormat::pf4bit || f == TPixelFormat::pf8bit;
}

int32_t TableSizeOf(TPixelFormat f) {
    switch (f) {
    case TPixelFormat::pf1bit:
        return 2;
    case TPixelFormat::pf4bit:
        return 16;
    case TPixelFormat::pf8bit:
        return 256;
    default:
        return 0;
    }
}

// The table for a bitmap that gets no colours from elsewhere. Its length equals TableSizeOf for
// the same format: 2, 16, 256 or none.
std::vector<TArgb> DefaultTable(TPixelFormat f) {
    switch (f) {
    case TPixelFormat::pf1bit:
        return {ArgbOf(0, 0, 0), ArgbOf(0xFF, 0xFF, 0xFF)};
    case TPixelFormat::pf4bit:
        return Vga16();
    case TPixelFormat::pf8bit:
        return Halftone256();
    default:
        return {};
    }
}

// Compares by squared RGB distance and ignores alpha. The first of equally near entries wins, and
// an exact match ends the search. Against black and white, grey 128 is at 49152 from black and
// 48387 from white, so it gives index 1, while grey 127 gives 0. An empty table gives 0, so the
// readers check an index against the table size.
int NearestIn(const std::vector<TArgb>& table, TArgb c) {
    const int r = ArgbRed(c), g = ArgbGreen(c), b = ArgbBlue(c);
    int best = 0;
    int64_t bestD = INT64_MAX;
    for (size_t i = 0; i < table.size(); ++i) {
        const int dr = int(ArgbRed(table[i])) - r, dg = int(ArgbGreen(table[i])) - g,
                  db = int(ArgbBlue(table[i])) - b;
        const int64_t d = int64_t(dr) * dr + int64_t(dg) * dg + int64_t(db) * db;
        if (d < bestD) {
            bestD = d;
            best = static_cast<int>(i);
            if (d == 0)
                break;
        }
    }
    return best;
}

// ----------------------------------------------------------------------------------------
// The canvas back end

void RegisterCanvasFactory(TCanvasFactory Factory) {
    // A later registration replaces the earlier one, and nullptr takes the back end away again.
    // Canvases that bitmaps already hold are not touched.
    CanvasFactory() = Factory;
}

bool CanvasFactoryRegistered() {
    return CanvasFactory() != nullptr;
}

// The factory is asked when a canvas is first needed, so a program without a drawing back end can
// use bitmaps freely and gets the exception only when it asks for a canvas.
std::unique_ptr<TCanvas> NewCanvas(TBitmap* Owner) {
    if (CanvasFactory() == nullptr)
        throw EInvalidGraphicOperation(SNoDrawingBackEnd());
    return CanvasFactory()(Owner);
}

TCanvas::TCanvas(TBitmap* Owner)
    : fBitmap(Owner), fFont(std::make_unique<TFont>()), fPen(std::make_unique<TPen>()),
      fBrush(std::make_unique<TBrush>()) {}

TCanvas::~TCanvas() = default;

// ----------------------------------------------------------------------------------------
// Storage

void TBitmapData::Allocate(int32_t w, int32_t h, TPixelFormat f) {
    // Replaces the rows with zeroed ones of the given size; negative sides count as 0. The new
    // memory is obtained before any member changes, so an exception leaves the bitmap as it was.
    // Table and alpha mode are not touched: the caller has to supply a table that suits the new
    // format.
    w = std::max(w, 0);
    h = std::max(h, 0);
    const int32_t bpp = BitsOf(f);
    const int64_t len = RowLen(w, bpp);
    // The sides are tested first. Once both are within 2^18 the product len * h cannot overflow.
    if (w > kMaxSide || h > kMaxSide || len * h > kMaxBytes)
        throw EOutOfMemory(SBitmapOutOfMemory(w, h));
    std::vector<uint8_t> nb;
    try {
        nb.resize(static_cast<size_t>(len * h));
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory(SBitmapOutOfMemory(w, h));
    }
    gui.reset(); // drop the wrapper of the old rows first
    bits = std::move(nb);
    width = w;
    height = h;
    format = f;
    rowLen = static_cast<int32_t>(len);
}

// Reads one pixel without checking x and y, which must lie inside the bitmap. A 32-bit pixel is
// returned with its bytes as stored, so premultiplied colours stay premultiplied here; ToArgb
// undoes that.
TArgb TBitmapData::PixelRgb(int x, int y) const {
    const uint8_t* row = bits.data() + size_t(y) * rowLen;
    switch (format) {
    case TPixelFormat::pf1bit:
    case TPixelFormat::pf4bit:
    case TPixelFormat::pf8bit: {
        const int i = GetIndex(row, x, BitsOf(format));
        // A table may be shorter than the format allows; indices beyond it read as black.
        return i < static_cast<int>(table.size()) ? (table[i] | 0xFF000000u) : ArgbOf(0, 0, 0);
    }
    case TPixelFormat::pf32bit: {
        const uint8_t* p = row + x * 4;
        return ArgbOf(p[2], p[1], p[0], p[3]);
    }
    case TPixelFormat::pf15bit: {
        // Putting the two bytes together low byte first gives the same value on any processor.
        // 0x7C00 has red 31 and nothing else, which widens to 255, 0, 0.
        const uint32_t v = row[x * 2] | (row[x * 2 + 1] << 8);
        return ArgbOf(Widen5((v >> 10) & 0x1F), Widen5((v >> 5) & 0x1F), Widen5(v & 0x1F));
    }
    case TPixelFormat::pf16bit: {
        const uint32_t v = row[x * 2] | (row[x * 2 + 1] << 8);
        return ArgbOf(Widen5((v >> 11) & 0x1F), Widen6((v >> 5) & 0x3F), Widen5(v & 0x1F));
    }
    default: {
        const uint8_t* p = row + x * 3;
        return ArgbOf(p[2], p[1], p[0]);
    }
    }
}

// Makes all pixels white by filling the rows, padding included, with one byte. The table must be
// set before, since an indexed format takes the entry nearest to white. 32-bit pixels get alpha
// 0xFF too and so are opaque.
void TBitmapData::FillWhite() {
    if (bits.empty())
        return;
    if (IsIndexed(format)) {
        const int idx = NearestIn(table, ArgbOf(255, 255, 255));
        const int b = BitsOf(format);
        // One byte holds several pixels in the small formats, so the index is repeated: at 4 bits
        // index 7 becomes 0x77, at 1 bit index 1 becomes 0xFF.
        uint8_t byte = 0;
        if (b == 1)
            byte = idx ? 0xFF : 0x00;
        else if (b == 4)
            byte = static_cast<uint8_t>((idx << 4) | idx);
        else
            byte = static_cast<uint8_t>(idx);
        std::memset(bits.data(), byte, bits.size());
    } else {
        std::memset(bits.data(), 0xFF, bits.size());
        // The top bit of a 15-bit pixel carries no colour. It is cleared so that white is 0x7FFF,
        // the same value WriteArgb produces.
        if (format == TPixelFormat::pf15bit)
            for (int y = 0; y < height; ++y) {
                uint8_t* row = bits.data() + size_t(y) * rowLen;
                for (int x = 0; x < width; ++x)
                    row[x * 2 + 1] = 0x7F; // 0x7FFF
            }
    }
}

// Copies a rectangle out as 32-bit pixels with straight alpha. Unlike WriteArgb it does not clip:
// the rectangle must lie inside the bitmap. Alpha in the result tells the receiver whether the
// fourth byte means anything.
TArgbPixels TBitmapData::ToArgb(int x, int y, int w, int h) const {
    TArgbPixels out;
    out.Alpha = format == TPixelFormat::pf32bit && alpha != TAlphaFormat::afIgnored;
    try {
        out.Px.resize(size_t(std::max(w, 0)) * std::max(h, 0));
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory(SBitmapCopyOutOfMemory());
    }
    out.Width = w;
    out.Height = h;
    const bool premultiplied = format == TPixelFormat::pf32bit && alpha == TAlphaFormat::afPremultiplied;
    for (int j = 0; j < h; ++j) {
        TArgb* o = out.Px.data() + size_t(j) * w;
        if (IsIndexed(format)) {
            const uint8_t* row = bits.data() + size_t(y + j) * rowLen;
            const int bpp = BitsOf(format);
            for (int i = 0; i < w; ++i) {
                const int k = GetIndex(row, x + i, bpp);
                o[i] = k < static_cast<int>(table.size()) ? (table[k] | 0xFF000000u) : 0xFF000000u;
            }
        } else if (format == TPixelFormat::pf32bit) {
            // Without alpha the fourth byte stays as it is (an RGB32 image's).
            for (int i = 0; i < w; ++i)
                o[i] = premultiplied ? Unpremultiply(PixelRgb(x + i, y + j)) : PixelRgb(x + i, y + j);
        } else {
            for (int i = 0; i < w; ++i)
                o[i] = PixelRgb(x + i, y + j);
        }
    }
    return out;
}

// Writes Src with its top left corner at (x, y), clipped to the bitmap. Src holds straight alpha,
// as ToArgb delivers it. For an indexed format the table must already be the final one, because
// each colour is replaced by the index of its nearest entry.
void TBitmapData::WriteArgb(const TArgbPixels& Src, int x, int y) {
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    // The sums are made in 64 bits, so a position near the end of the int range does not wrap
    // round and pass the clipping.
    const int x1 = std::min<int64_t>(int64_t(x) + Src.Width, width);
    const int y1 = std::min<int64_t>(int64_t(y) + Src.Height, height);
    if (x1 <= x0 || y1 <= y0)
        return;
    const int bpp = BitsOf(format);
    NearestCache nearest(table);
    for (int j = y0; j < y1; ++j) {
        // Shifted by -x so that s can be indexed with the target column. With x = -2 the first
        // target column 0 reads source column 2; with x = 5 target column 5 reads source column 0.
        const TArgb* s = Src.Px.data() + size_t(j - y) * Src.Width - x;
        uint8_t* row = bits.data() + size_t(j) * rowLen;
        for (int i = x0; i < x1; ++i) {
            // The alpha of the source counts only where the target keeps alpha; a source
            // without alpha is opaque.
            const TArgb c = Src.Alpha ? s[i] : (s[i] | 0xFF000000u);
            switch (format) {
            case TPixelFormat::pf1bit:
            case TPixelFormat::pf4bit:
            case TPixelFormat::pf8bit:
                SetIndex(row, i, bpp, nearest(c));
                break;
            case TPixelFormat::pf15bit: {
                // The low three bits of each colour are dropped. Red 200 is stored as 25 and reads
                // back as 206 through Widen5. Colours that came from a 15-bit bitmap survive
                // unchanged, since widening keeps their top five bits.
                const uint32_t v =
                    ((ArgbRed(c) >> 3) << 10) | ((ArgbGreen(c) >> 3) << 5) | (ArgbBlue(c) >> 3);
                row[i * 2] = static_cast<uint8_t>(v);
                row[i * 2 + 1] = static_cast<uint8_t>(v >> 8);
                break;
            }
            case TPixelFormat::pf16bit: {
                // Green has six bits here, so it loses two bits where red and blue lose three.
                const uint32_t v =
                    ((ArgbRed(c) >> 3) << 11) | ((ArgbGreen(c) >> 2) << 5) | (ArgbBlue(c) >> 3);
                row[i * 2] = static_cast<uint8_t>(v);
                row[i * 2 + 1] = static_cast<uint8_t>(v >> 8);
                break;
            }
            case TPixelFormat::pf32bit: {
                // Straight alpha is turned into what the target stores. Opaque pixels come out of
                // Premultiply unchanged, and a target that ignores alpha gets 0xFF in the fourth
                // byte.
                const TArgb v = alpha == TAlphaFormat::afPremultiplied ? Premultiply(c)
                                : alpha == TAlphaFormat::afDefined     ? c
                                                                       : (c | 0xFF000000u);
                uint8_t* p = row + i * 4;
                p[0] = static_cast<uint8_t>(ArgbBlue(v));
                p[1] = static_cast<uint8_t>(ArgbGreen(v));
                p[2] = static_cast<uint8_t>(ArgbRed(v));
                p[3] = static_cast<uint8_t>(ArgbAlpha(v));
                break;
            }
            default: {
                uint8_t* p = row + i * 3;
                p[0] = static_cast<uint8_t>(ArgbBlue(c));
                p[1] = static_cast<uint8_t>(ArgbGreen(c));
                p[2] = static_cast<uint8_t>(ArgbRed(c));
                break;
            }
            }
        }
    }
}

// ----------------------------------------------------------------------------------------
// TBitmap

TBitmap::TBitmap() : fData(std::make_unique<TBitmapData>()) {}

// The format is set while the bitmap is still empty, so the rows are allocated once in their final
// format and no pixels need converting.
TBitmap::TBitmap(int32_t Width, int32_t Height, TPixelFormat Format) : TBitmap() {
    SetPixelFormat(Format);
    SetSize(Width, Height);
}

// Makes a 32-bit bitmap on the caller's rows. Rows must hold Width x 4 x Height bytes, top row
// first and without gaps; a 32-bit row needs no padding. Bad arguments give nullptr, not an
// exception. A later change of size or format puts newly allocated storage in place of these rows.
std::unique_ptr<TBitmap> TBitmap::OverRows(uint8_t* Rows, int32_t Width, int32_t Height) {
    const int64_t len = RowLen(Width, 32);
    if (!Rows || Width <= 0 || Height <= 0 || Width > kMaxSide || Height > kMaxSide ||
        len * Height > kMaxBytes)
        return nullptr;
    auto b = std::make_unique<TBitmap>();
    TBitmapData& d = *b->fData;
    d.format = TPixelFormat::pf32bit;
    d.table.clear();
    d.width = Width;
    d.height = Height;
    d.rowLen = static_cast<int32_t>(len);
    d.bits.Lend(Rows, static_cast<size_t>(len * Height));
    d.Rewrap();
    return b;
}

TBitmap::~TBitmap() = default;

// The copy is completed before fData is replaced, so running out of memory leaves this bitmap as
// it was. The canvas is not copied: this bitmap keeps its own, with its own state.
void TBitmap::Assign(const TBitmap& Source) {
    if (&Source == this)
        return;
    const TBitmapData& s = *Source.fData;
    auto d = std::make_unique<TBitmapData>();
    d->Allocate(s.width, s.height, s.format);
    d->alpha = s.alpha;
    d->table = s.table;
    // Both buffers have the same size, because the row length follows from width and format alone.
    // Empty bitmaps are skipped, as memcpy must not be given null pointers.
    if (!s.bits.empty())
        std::memcpy(d->bits.data(), s.bits.data(), s.bits.size());
    d->Rewrap();
    fData = std::move(d);
    fTransparent = Source.fTransparent;
    fTransparentColor = Source.fTransparentColor;
    Changed();
}

int32_t TBitmap::Width() const {
    return fData->width;
}
int32_t TBitmap::Height() const {
    return fData->height;
}
bool TBitmap::Empty() const {
    return fData->width <= 0 || fData->height <= 0;
}
void TBitmap::SetWidth(int32_t Value) {
    SetSize(Value, fData->height);
}
void TBitmap::SetHeight(int32_t Value) {
    SetSize(fData->width, Value);
}

// Keeps the pixels of the common top left part and makes the rest white. Negative sides count as
// 0, and an unchanged size returns without a call of Changed. The new storage is built aside, so a
// failed allocation keeps the old pixels.
void TBitmap::SetSize(int32_t Width, int32_t Height) {
    Width = std::max(Width, 0);
    Height = std::max(Height, 0);
    TBitmapData& old = *fData;
    if (Width == old.width && Height == old.height)
        return;
    auto d = std::make_unique<TBitmapData>();
    d->alpha = old.alpha;
    // The table goes in before FillWhite, which searches it for the entry nearest to white.
    d->table = old.table;
    d->Allocate(Width, Height, old.format);
    d->FillWhite();
    const int w = std::min(Width, old.width);
    const int h = w > 0 ? std::min(Height, old.height) : 0; // a zero-width side has no rows
    const int bpp = BitsOf(old.format);
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = old.bits.data() + size_t(y) * old.rowLen;
        uint8_t* t = d->bits.data() + size_t(y) * d->rowLen;
        // Pixels of less than a byte are moved one by one. When a 1-bit bitmap grows from 3 to 10
        // columns, copying the whole first byte would also overwrite the new white pixels 3 to 7.
        if (bpp >= 8) {
            std::memcpy(t, s, size_t(w) * (bpp / 8));
        } else {
            for (int x = 0; x < w; ++x)
                SetIndex(t, x, bpp, GetIndex(s, x, bpp));
        }
    }
    d->Rewrap();
    fData = std::move(d);
    Changed();
}

TPixelFormat TBitmap::PixelFormat() const {
    return fData->format;
}

// Converts the pixels to another format; pfDevice is stored as pf24bit and pfCustom is refused.
// The alpha mode is carried over even to formats that do not use it. Pixels that come from a
// format without alpha arrive in pf32bit opaque.
void TBitmap::SetPixelFormat(TPixelFormat Value) {
    if (Value == TPixelFormat::pfDevice)
        Value = TPixelFormat::pf24bit;
    if (Value == TPixelFormat::pfCustom)
        throw EInvalidGraphicOperation(SUnsupportedPixelFormat());
    TBitmapData& old = *fData;
    if (Value == old.format)
        return;
    auto d = std::make_unique<TBitmapData>();
    d->alpha = old.alpha;
    d->Allocate(old.width, old.height, Value);
    const bool bothIndexed = IsIndexed(old.format) && IsIndexed(Value);
    // From pf1bit to pf4bit the two colours stay, 14 black ones are added, and index 1 remains 1.
    // From pf8bit to pf4bit the 256 entries do not fit, so the pixels go through their colours to
    // the default table, which may change them.
    if (bothIndexed && static_cast<int32_t>(old.table.size()) <= TableSizeOf(Value)) {
        // Growing the index size keeps the table and the indices.
        d->table = old.table;
        d->table.resize(TableSizeOf(Value), ArgbOf(0, 0, 0));
        const int ob = BitsOf(old.format), nb = BitsOf(Value);
        for (int y = 0; y < old.height; ++y) {
            const uint8_t* s = old.bits.data() + size_t(y) * old.rowLen;
            uint8_t* t = d->bits.data() + size_t(y) * d->rowLen;
            for (int x = 0; x < old.width; ++x)
                SetIndex(t, x, nb, GetIndex(s, x, ob));
        }
        d->Rewrap();
        fData = std::move(d);
    } else {
        // The table has to be there before WriteArgb looks for the nearest entries.
        d->table = DefaultTable(Value);
        if (old.width > 0 && old.height > 0)
            d->WriteArgb(old.ToArgb(0, 0, old.width, old.height), 0, 0);
        fData = std::move(d);
    }
    Changed();
}

bool TBitmap::Monochrome() const {
    return fData->format == TPixelFormat::pf1bit;
}

// Switching off gives 24-bit pixels, not the format the bitmap had before it became monochrome.
// Any format but pf1bit already counts as off and is kept.
void TBitmap::SetMonochrome(bool Value) {
    if (Value == Monochrome())
        return;
    SetPixelFormat(Value ? TPixelFormat::pf1bit : TPixelFormat::pf24bit);
}

TAlphaFormat TBitmap::AlphaFormat() const {
    return fData->alpha;
}

// Stored colours are not rescaled. Red 100 at alpha 128 reads as 100 under afDefined and as 199
// under afPremultiplied.
void TBitmap::SetAlphaFormat(TAlphaFormat Value) {
    if (Value == fData->alpha)
        return;
    fData->alpha = Value;
    if (fData->format == TPixelFormat::pf32bit)
        fData->Rewrap(); // same bytes, other meaning
    Changed();
}

// Row 0 is the top row. The pointer is good until the rows are replaced, for example by SetSize,
// SetPixelFormat or Assign. Writing through it notifies nobody, so the writer has to call Modified
// afterwards, as TQtPaintScope::End does.
uint8_t* TBitmap::ScanLine(int32_t Row) {
    if (Row < 0 || Row >= fData->height)
        throw EInvalidGraphicOperation(SScanLineError());
    return fData->bits.data() + size_t(Row) * fData->rowLen;
}

const uint8_t* TBitmap::ScanLine(int32_t Row) const {
    if (Row < 0 || Row >= fData->height)
        throw EInvalidGraphicOperation(SScanLineError());
    return fData->bits.data() + size_t(Row) * fData->rowLen;
}

int32_t TBitmap::RowLength() const {
    return fData->rowLen;
}
int32_t TBitmap::BitsPerPixel() const {
    return BitsOf(fData->format);
}

std::vector<TColor> TBitmap::ColorTable() const {
    std::vector<TColor> r;
    r.reserve(fData->table.size());
    for (TArgb c : fData->table)
        r.push_back(ArgbToColor(c));
    return r;
}

// The table always ends up with the full number of entries for the format: missing ones are black,
// surplus ones are ignored. Pixels keep their indices and so change colour. For formats without a
// table the call does nothing.
void TBitmap::SetColorTable(const std::vector<TColor>& Table) {
    const int32_t n = TableSizeOf(fData->format);
    if (n == 0)
        return;
    std::vector<TArgb> t(n, ArgbOf(0, 0, 0));
    for (int32_t i = 0; i < n && i < static_cast<int32_t>(Table.size()); ++i)
        t[i] = ColorToArgb(Table[i]);
    fData->table = std::move(t);
    fData->Rewrap();
    Changed();
}

int32_t TBitmap::ColorTableSize() const {
    return static_cast<int32_t>(fData->table.size());
}

// Returns how many entries were copied, and Entries needs room for that many. With 256 colours,
// Start 250 and Count 10 give 6. Bad arguments give 0.
int32_t TBitmap::GetPaletteEntries(int32_t Start, int32_t Count, TPaletteEntry* Entries) const {
    const int32_t n = ColorTableSize();
    if (Start < 0 || Count <= 0 || Start >= n || Entries == nullptr)
        return 0;
    const int32_t c = std::min(Count, n - Start);
    for (int32_t i = 0; i < c; ++i) {
        const TArgb v = fData->table[Start + i];
        Entries[i] = {static_cast<uint8_t>(ArgbRed(v)), static_cast<uint8_t>(ArgbGreen(v)),
                      static_cast<uint8_t>(ArgbBlue(v)), 0};
    }
    return c;
}

// Changes a part of the table with the same limits as GetPaletteEntries; the other entries and all
// pixel indices stay.
int32_t TBitmap::SetPaletteEntries(int32_t Start, int32_t Count, const TPaletteEntry* Entries) {
    const int32_t n = ColorTableSize();
    if (Start < 0 || Count <= 0 || Start >= n || Entries == nullptr)
        return 0;
    const int32_t c = std::min(Count, n - Start);
    for (int32_t i = 0; i < c; ++i)
        fData->table[Start + i] = ArgbOf(Entries[i].peRed, Entries[i].peGreen, Entries[i].peBlue);
    // An existing QImage wrapper has its own copy of the colour table, so changing the vector
    // alone would not reach it.
    fData->Rewrap();
    Changed();
    return c;
}

// Without an explicit colour, the bottom left pixel decides: in a bitmap 10 rows high that is row
// 9. The answer therefore follows the pixels as they change.
TColor TBitmap::TransparentColor() const {
    if (fTransparentColor != clDefault)
        return fTransparentColor;
    if (Empty())
        return clDefault;
    return ArgbToColor(fData->PixelRgb(0, fData->height - 1));
}

// Created on the first call and owned by the bitmap, so callers must not delete it. Resizing and
// Assign replace the storage but keep this canvas. If NewCanvas throws, fCanvas stays empty and a
// later call tries again.
TCanvas* TBitmap::Canvas() {
    if (!fCanvas)
        fCanvas = NewCanvas(this);
    return fCanvas.get();
}

} // namespace rs
