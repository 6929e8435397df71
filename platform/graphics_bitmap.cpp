// TBitmap: pixel storage in DIB row layout, colour tables, format changes, and the paint
// scope that lets QPainter draw on every pixel format.
#include <QPainter>

#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_map>

#include "graphics.h"
#include "graphics_p.h"
#include "qt_p.h"
#include "qtapp.h"
#include "rtlconsts.h"

namespace rs {

namespace {

// Sizes beyond these are refused (EOutOfMemory): coordinates of the rasteriser stay in
// range and a bad size from a file cannot ask for an absurd allocation.
constexpr int32_t kMaxSide = 1 << 18;
constexpr int64_t kMaxBytes = int64_t(1) << 34;

int32_t BitsOf(TPixelFormat f) {
    switch (f) {
    case TPixelFormat::pf1bit:
        return 1;
    case TPixelFormat::pf4bit:
        return 4;
    case TPixelFormat::pf8bit:
        return 8;
    case TPixelFormat::pf15bit:
    case TPixelFormat::pf16bit:
        return 16;
    case TPixelFormat::pf32bit:
        return 32;
    default:
        return 24;
    }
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

int64_t RowLen(int32_t width, int32_t bits) {
    return ((int64_t(width) * bits + 31) / 32) * 4;
}

const std::vector<QRgb>& Vga16() {
    static const std::vector<QRgb> t = {
        qRgb(0, 0, 0),          qRgb(0x80, 0, 0),    qRgb(0, 0x80, 0),    qRgb(0x80, 0x80, 0),
        qRgb(0, 0, 0x80),       qRgb(0x80, 0, 0x80), qRgb(0, 0x80, 0x80), qRgb(0xC0, 0xC0, 0xC0),
        qRgb(0x80, 0x80, 0x80), qRgb(0xFF, 0, 0),    qRgb(0, 0xFF, 0),    qRgb(0xFF, 0xFF, 0),
        qRgb(0, 0, 0xFF),       qRgb(0xFF, 0, 0xFF), qRgb(0, 0xFF, 0xFF), qRgb(0xFF, 0xFF, 0xFF),
    };
    return t;
}

// 256 colours: the 16 standard colours, a 6 x 6 x 6 colour cube and 24 greys.
const std::vector<QRgb>& Halftone256() {
    static const std::vector<QRgb> t = [] {
        std::vector<QRgb> v = Vga16();
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    v.push_back(qRgb(r * 51, g * 51, b * 51));
        for (int i = 1; i <= 24; ++i)
            v.push_back(qRgb(i * 10 + 5, i * 10 + 5, i * 10 + 5));
        return v;
    }();
    return t;
}

std::vector<QRgb> DefaultTable(TPixelFormat f) {
    switch (f) {
    case TPixelFormat::pf1bit:
        return {qRgb(0, 0, 0), qRgb(0xFF, 0xFF, 0xFF)};
    case TPixelFormat::pf4bit:
        return Vga16();
    case TPixelFormat::pf8bit:
        return Halftone256();
    default:
        return {};
    }
}

QImage::Format QtFormatOf(TPixelFormat f, TAlphaFormat a) {
    switch (f) {
    case TPixelFormat::pf1bit:
        return QImage::Format_Mono;
    case TPixelFormat::pf8bit:
        return QImage::Format_Indexed8;
    case TPixelFormat::pf15bit:
        return QImage::Format_RGB555;
    case TPixelFormat::pf16bit:
        return QImage::Format_RGB16;
    case TPixelFormat::pf32bit:
        return a == TAlphaFormat::afDefined         ? QImage::Format_ARGB32
               : a == TAlphaFormat::afPremultiplied ? QImage::Format_ARGB32_Premultiplied
                                                    : QImage::Format_RGB32;
    case TPixelFormat::pf4bit:
        return QImage::Format_Invalid;
    default:
        return QImage::Format_BGR888;
    }
}

int NearestIn(const std::vector<QRgb>& table, QRgb c) {
    const int r = qRed(c), g = qGreen(c), b = qBlue(c);
    int best = 0;
    int64_t bestD = INT64_MAX;
    for (size_t i = 0; i < table.size(); ++i) {
        const int dr = qRed(table[i]) - r, dg = qGreen(table[i]) - g, db = qBlue(table[i]) - b;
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

// Maps colours to table indices, remembering the answers.
class NearestCache {
  public:
    explicit NearestCache(const std::vector<QRgb>& t) : fTable(t) {}
    int operator()(QRgb c) {
        c |= 0xFF000000u;
        if (c == fLast)
            return fLastIndex;
        auto it = fMap.find(c);
        const int idx = it != fMap.end() ? it->second : (fMap[c] = NearestIn(fTable, c));
        fLast = c;
        fLastIndex = idx;
        return idx;
    }

  private:
    const std::vector<QRgb>& fTable;
    std::unordered_map<QRgb, int> fMap;
    QRgb fLast = 0;
    int fLastIndex = -1;
};

inline int GetIndex(const uint8_t* row, int x, int bits) {
    switch (bits) {
    case 1:
        return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4:
        return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
    default:
        return row[x];
    }
}

inline void SetIndex(uint8_t* row, int x, int bits, int v) {
    switch (bits) {
    case 1: {
        const uint8_t m = static_cast<uint8_t>(0x80 >> (x & 7));
        if (v & 1)
            row[x >> 3] |= m;
        else
            row[x >> 3] &= static_cast<uint8_t>(~m);
        break;
    }
    case 4:
        if (x & 1)
            row[x >> 1] = static_cast<uint8_t>((row[x >> 1] & 0xF0) | (v & 0x0F));
        else
            row[x >> 1] = static_cast<uint8_t>((row[x >> 1] & 0x0F) | ((v & 0x0F) << 4));
        break;
    default:
        row[x] = static_cast<uint8_t>(v);
    }
}

} // namespace

// ----------------------------------------------------------------------------------------
// Storage

void TBitmapData::Rewrap() {
    image = QImage();
    if (width <= 0 || height <= 0 || format == TPixelFormat::pf4bit)
        return;
    image = QImage(bits.data(), width, height, rowLen, QtFormatOf(format, alpha));
    if (IsIndexed(format))
        image.setColorTable(QList<QRgb>(table.begin(), table.end()));
}

void TBitmapData::Allocate(int32_t w, int32_t h, TPixelFormat f) {
    w = std::max(w, 0);
    h = std::max(h, 0);
    const int32_t bpp = BitsOf(f);
    const int64_t len = RowLen(w, bpp);
    if (w > kMaxSide || h > kMaxSide || len * h > kMaxBytes)
        throw EOutOfMemory(SBitmapOutOfMemory(w, h));
    std::vector<uint8_t> nb;
    try {
        nb.resize(static_cast<size_t>(len * h));
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory(SBitmapOutOfMemory(w, h));
    }
    image = QImage(); // drop the wrapper of the old rows first
    bits = std::move(nb);
    width = w;
    height = h;
    format = f;
    rowLen = static_cast<int32_t>(len);
}

QRgb TBitmapData::PixelRgb(int x, int y) const {
    const uint8_t* row = bits.data() + size_t(y) * rowLen;
    switch (format) {
    case TPixelFormat::pf1bit:
    case TPixelFormat::pf4bit:
    case TPixelFormat::pf8bit: {
        const int i = GetIndex(row, x, BitsOf(format));
        return i < static_cast<int>(table.size()) ? (table[i] | 0xFF000000u) : qRgb(0, 0, 0);
    }
    case TPixelFormat::pf32bit: {
        const uint8_t* p = row + x * 4;
        return qRgba(p[2], p[1], p[0], p[3]);
    }
    case TPixelFormat::pf15bit:
    case TPixelFormat::pf16bit:
        return image.pixel(x, y);
    default: {
        const uint8_t* p = row + x * 3;
        return qRgb(p[2], p[1], p[0]);
    }
    }
}

void TBitmapData::FillWhite() {
    if (bits.empty())
        return;
    if (IsIndexed(format)) {
        const int idx = NearestIn(table, qRgb(255, 255, 255));
        const int b = BitsOf(format);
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
        if (format == TPixelFormat::pf15bit)
            for (int y = 0; y < height; ++y) {
                uint8_t* row = bits.data() + size_t(y) * rowLen;
                for (int x = 0; x < width; ++x)
                    row[x * 2 + 1] = 0x7F; // 0x7FFF
            }
    }
}

// ----------------------------------------------------------------------------------------
// TBitmapAccess

QImage& TBitmapAccess::Image(TBitmap& Bitmap) {
    return Bitmap.fData->image;
}

QImage TBitmapAccess::ToImage32(const TBitmap& Bitmap, const QRect& Area) {
    const TBitmapData& d = *Bitmap.fData;
    const QRect full(0, 0, d.width, d.height);
    const QRect a = Area.isNull() ? full : (Area & full);
    const bool alpha = d.format == TPixelFormat::pf32bit && d.alpha != TAlphaFormat::afIgnored;
    if (a.isEmpty())
        return QImage();
    if (d.format == TPixelFormat::pf4bit || IsIndexed(d.format)) {
        QImage out(a.size(), QImage::Format_RGB32);
        if (out.isNull())
            throw EOutOfMemory(SBitmapCopyOutOfMemory());
        const int bpp = BitsOf(d.format);
        for (int y = 0; y < a.height(); ++y) {
            const uint8_t* row = d.bits.data() + size_t(a.top() + y) * d.rowLen;
            auto* o = reinterpret_cast<QRgb*>(out.scanLine(y));
            for (int x = 0; x < a.width(); ++x) {
                const int i = GetIndex(row, a.left() + x, bpp);
                o[x] = i < static_cast<int>(d.table.size()) ? (d.table[i] | 0xFF000000u) : 0xFF000000u;
            }
        }
        return out;
    }
    QImage out = d.image.copy(a).convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (out.isNull())
        throw EOutOfMemory(SBitmapCopyOutOfMemory());
    return out;
}

void TBitmapAccess::WriteImage(TBitmap& Bitmap, const QImage& Image, QPoint Pos) {
    TBitmapData& d = *Bitmap.fData;
    const QRect dst = QRect(Pos, Image.size()) & QRect(0, 0, d.width, d.height);
    if (dst.isEmpty())
        return;
    const QPoint srcOrg = dst.topLeft() - Pos;
    if (IsIndexed(d.format)) {
        const QImage src = Image.convertToFormat(QImage::Format_ARGB32);
        NearestCache nearest(d.table);
        const int bpp = BitsOf(d.format);
        for (int y = 0; y < dst.height(); ++y) {
            const auto* s = reinterpret_cast<const QRgb*>(src.constScanLine(srcOrg.y() + y)) + srcOrg.x();
            uint8_t* row = d.bits.data() + size_t(dst.top() + y) * d.rowLen;
            for (int x = 0; x < dst.width(); ++x)
                SetIndex(row, dst.left() + x, bpp, nearest(s[x]));
        }
    } else {
        const QImage src = Image.convertToFormat(QtFormatOf(d.format, d.alpha));
        const int bytes = BitsOf(d.format) / 8;
        for (int y = 0; y < dst.height(); ++y) {
            const uchar* s = src.constScanLine(srcOrg.y() + y) + srcOrg.x() * bytes;
            uint8_t* row = d.bits.data() + size_t(dst.top() + y) * d.rowLen + size_t(dst.left()) * bytes;
            std::memcpy(row, s, size_t(dst.width()) * bytes);
        }
    }
}

void TBitmapAccess::AssignImage(TBitmap& Bitmap, const QImage& Image, TPixelFormat Format) {
    if (Format == TPixelFormat::pfDevice)
        Format = TPixelFormat::pf24bit;
    if (Format == TPixelFormat::pfCustom)
        throw EInvalidGraphicOperation(SUnsupportedPixelFormat());
    TBitmapData& d = *Bitmap.fData;
    d.Allocate(Image.width(), Image.height(), Format);
    d.table = DefaultTable(Format);
    if (IsIndexed(Format) &&
        (Image.format() == QImage::Format_Indexed8 || Image.format() == QImage::Format_Mono ||
         Image.format() == QImage::Format_MonoLSB)) {
        const QList<QRgb> t = Image.colorTable();
        if (static_cast<int32_t>(t.size()) <= TableSizeOf(Format)) {
            d.table.assign(t.begin(), t.end());
            d.table.resize(TableSizeOf(Format), qRgb(0, 0, 0));
        }
    }
    d.Rewrap();
    WriteImage(Bitmap, Image);
    Bitmap.Modified();
}

void TBitmapAccess::SetPixelRgb(TBitmap& Bitmap, int X, int Y, QRgb Color) {
    TBitmapData& d = *Bitmap.fData;
    if (X < 0 || Y < 0 || X >= d.width || Y >= d.height)
        return;
    uint8_t* row = d.bits.data() + size_t(Y) * d.rowLen;
    switch (d.format) {
    case TPixelFormat::pf1bit:
    case TPixelFormat::pf4bit:
    case TPixelFormat::pf8bit:
        SetIndex(row, X, BitsOf(d.format), NearestIn(d.table, Color));
        break;
    case TPixelFormat::pf24bit:
        row[X * 3] = static_cast<uint8_t>(qBlue(Color));
        row[X * 3 + 1] = static_cast<uint8_t>(qGreen(Color));
        row[X * 3 + 2] = static_cast<uint8_t>(qRed(Color));
        break;
    case TPixelFormat::pf32bit:
        row[X * 4] = static_cast<uint8_t>(qBlue(Color));
        row[X * 4 + 1] = static_cast<uint8_t>(qGreen(Color));
        row[X * 4 + 2] = static_cast<uint8_t>(qRed(Color));
        row[X * 4 + 3] = 0xFF;
        break;
    default:
        d.image.setPixel(X, Y, Color | 0xFF000000u);
        break;
    }
}

int32_t TBitmapAccess::NearestIndex(const TBitmap& Bitmap, QRgb Color) {
    return NearestIn(Bitmap.fData->table, Color);
}

// ----------------------------------------------------------------------------------------
// TBitmap

TBitmap::TBitmap() : fData(std::make_unique<TBitmapData>()) {}

TBitmap::TBitmap(int32_t Width, int32_t Height, TPixelFormat Format) : TBitmap() {
    SetPixelFormat(Format);
    SetSize(Width, Height);
}

TBitmap::~TBitmap() = default;

void TBitmap::Assign(const TBitmap& Source) {
    if (&Source == this)
        return;
    const TBitmapData& s = *Source.fData;
    auto d = std::make_unique<TBitmapData>();
    d->Allocate(s.width, s.height, s.format);
    d->alpha = s.alpha;
    d->table = s.table;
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

void TBitmap::SetSize(int32_t Width, int32_t Height) {
    Width = std::max(Width, 0);
    Height = std::max(Height, 0);
    TBitmapData& old = *fData;
    if (Width == old.width && Height == old.height)
        return;
    auto d = std::make_unique<TBitmapData>();
    d->alpha = old.alpha;
    d->table = old.table;
    d->Allocate(Width, Height, old.format);
    d->FillWhite();
    const int w = std::min(Width, old.width);
    const int h = w > 0 ? std::min(Height, old.height) : 0; // a zero-width side has no rows
    const int bpp = BitsOf(old.format);
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = old.bits.data() + size_t(y) * old.rowLen;
        uint8_t* t = d->bits.data() + size_t(y) * d->rowLen;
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
    if (bothIndexed && static_cast<int32_t>(old.table.size()) <= TableSizeOf(Value)) {
        // Growing the index size keeps the table and the indices.
        d->table = old.table;
        d->table.resize(TableSizeOf(Value), qRgb(0, 0, 0));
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
        d->table = DefaultTable(Value);
        d->Rewrap();
        const QImage content = old.width > 0 && old.height > 0 ? TBitmapAccess::ToImage32(*this) : QImage();
        fData = std::move(d);
        if (!content.isNull())
            TBitmapAccess::WriteImage(*this, content);
    }
    Changed();
}

bool TBitmap::Monochrome() const {
    return fData->format == TPixelFormat::pf1bit;
}

void TBitmap::SetMonochrome(bool Value) {
    if (Value == Monochrome())
        return;
    SetPixelFormat(Value ? TPixelFormat::pf1bit : TPixelFormat::pf24bit);
}

TAlphaFormat TBitmap::AlphaFormat() const {
    return fData->alpha;
}

void TBitmap::SetAlphaFormat(TAlphaFormat Value) {
    if (Value == fData->alpha)
        return;
    fData->alpha = Value;
    if (fData->format == TPixelFormat::pf32bit)
        fData->Rewrap(); // same bytes, other meaning
    Changed();
}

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
    for (QRgb c : fData->table)
        r.push_back(FromQRgb(c));
    return r;
}

void TBitmap::SetColorTable(const std::vector<TColor>& Table) {
    const int32_t n = TableSizeOf(fData->format);
    if (n == 0)
        return;
    std::vector<QRgb> t(n, qRgb(0, 0, 0));
    for (int32_t i = 0; i < n && i < static_cast<int32_t>(Table.size()); ++i)
        t[i] = ToQRgb(Table[i]);
    fData->table = std::move(t);
    fData->Rewrap();
    Changed();
}

int32_t TBitmap::ColorTableSize() const {
    return static_cast<int32_t>(fData->table.size());
}

int32_t TBitmap::GetPaletteEntries(int32_t Start, int32_t Count, TPaletteEntry* Entries) const {
    const int32_t n = ColorTableSize();
    if (Start < 0 || Count <= 0 || Start >= n || Entries == nullptr)
        return 0;
    const int32_t c = std::min(Count, n - Start);
    for (int32_t i = 0; i < c; ++i) {
        const QRgb v = fData->table[Start + i];
        Entries[i] = {static_cast<uint8_t>(qRed(v)), static_cast<uint8_t>(qGreen(v)),
                      static_cast<uint8_t>(qBlue(v)), 0};
    }
    return c;
}

int32_t TBitmap::SetPaletteEntries(int32_t Start, int32_t Count, const TPaletteEntry* Entries) {
    const int32_t n = ColorTableSize();
    if (Start < 0 || Count <= 0 || Start >= n || Entries == nullptr)
        return 0;
    const int32_t c = std::min(Count, n - Start);
    for (int32_t i = 0; i < c; ++i)
        fData->table[Start + i] = qRgb(Entries[i].peRed, Entries[i].peGreen, Entries[i].peBlue);
    fData->Rewrap();
    Changed();
    return c;
}

TColor TBitmap::TransparentColor() const {
    if (fTransparentColor != clDefault)
        return fTransparentColor;
    if (Empty())
        return clDefault;
    return FromQRgb(fData->PixelRgb(0, fData->height - 1));
}

TCanvas* TBitmap::Canvas() {
    if (!fCanvas)
        fCanvas.reset(new TCanvas(this));
    return fCanvas.get();
}

// ----------------------------------------------------------------------------------------
// TQtPaintScope

TQtPaintScope::TQtPaintScope(TBitmap& Target, const QRect& Bounds) {
    Begin(Target, Bounds);
}

TQtPaintScope::TQtPaintScope(TCanvas& Canvas, const QRect& Bounds) {
    TBitmap* target = TCanvasAccess::Target(Canvas);
    if (target == nullptr)
        return;
    Begin(*target, Bounds);
    if (fPainter) {
        if (auto clip = TCanvasAccess::DeviceClip(Canvas))
            fPainter->setClipRegion(*clip, Qt::IntersectClip);
    }
}

void TQtPaintScope::Begin(TBitmap& Target, const QRect& Bounds) {
    EnsureGuiApplication();
    const QRect full(0, 0, Target.Width(), Target.Height());
    fBounds = Bounds.isNull() ? full : (Bounds & full);
    if (fBounds.isEmpty())
        return;
    fTarget = &Target;
    const TPixelFormat f = Target.PixelFormat();
    fScratch = IsIndexed(f);
    if (fScratch) {
        // A 32-bit copy of the touched area only; the window-to-viewport mapping moves
        // device coordinates onto it, under whatever world transform the caller sets.
        fBefore = TBitmapAccess::ToImage32(Target, fBounds);
        fImage = fBefore.copy();
        if (fImage.isNull())
            throw EOutOfMemory(SCanvasOutOfMemory());
        fPainter = std::make_unique<QPainter>(&fImage);
        fPainter->setWindow(full);
        fPainter->setViewport(full.translated(-fBounds.topLeft()));
    } else {
        fPainter = std::make_unique<QPainter>(&TBitmapAccess::Image(Target));
    }
    if (fBounds != full)
        fPainter->setClipRect(fBounds);
}

void TQtPaintScope::End() {
    if (!fPainter)
        return;
    fPainter->end();
    fPainter.reset();
    if (fScratch && fTarget != nullptr) {
        TBitmap& t = *fTarget;
        const int bpp = t.BitsPerPixel();
        std::vector<QRgb> table;
        for (TColor c : t.ColorTable())
            table.push_back(ToQRgb(c));
        NearestCache nearest(table);
        for (int y = 0; y < fBounds.height(); ++y) {
            const auto* a = reinterpret_cast<const QRgb*>(fImage.constScanLine(y));
            const auto* b = reinterpret_cast<const QRgb*>(fBefore.constScanLine(y));
            uint8_t* row = t.ScanLine(fBounds.top() + y);
            for (int x = 0; x < fBounds.width(); ++x)
                if ((a[x] ^ b[x]) & 0x00FFFFFFu)
                    SetIndex(row, fBounds.left() + x, bpp, nearest(a[x]));
        }
    }
    if (fTarget != nullptr)
        fTarget->Modified();
    fTarget = nullptr;
}

TQtPaintScope::~TQtPaintScope() {
    try {
        End();
    } catch (...) {
        // A destructor must not throw; End only throws on allocation failures, and
        // then the drawing is lost.
    }
}

} // namespace rs
