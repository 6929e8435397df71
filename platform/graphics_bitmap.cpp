// The Qt side of TBitmap: its rows as a QImage, copies to and from QImage, and the paint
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

// Picks the QImage format whose memory layout equals that of the rows, so an image can lie
// directly over them. The alpha mode matters for pf32bit alone. QImage has no 4-bit layout, hence
// Format_Invalid for pf4bit, and its users must branch off before they ask. The default covers
// pf24bit, whose bytes run blue, green, red as SetPixelRgb writes them.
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

} // namespace

// ----------------------------------------------------------------------------------------
// TBitmapAccess

QImage& TBitmapAccess::Image(TBitmap& Bitmap) {
    TBitmapData& d = *Bitmap.fData;
    // The wrapper is built on first use and kept in gui. It does not copy the pixels: the QImage
    // points into d.bits, so it must be dropped whenever the rows are replaced, as Allocate does.
    // An empty or a pf4bit bitmap gets a null QImage.
    if (!d.gui) {
        auto w = std::make_unique<TQtBitmapImage>();
        if (d.width > 0 && d.height > 0 && d.format != TPixelFormat::pf4bit) {
            w->image = QImage(d.bits.data(), d.width, d.height, d.rowLen, QtFormatOf(d.format, d.alpha));
            if (IsIndexed(d.format))
                w->image.setColorTable(QList<QRgb>(d.table.begin(), d.table.end()));
        }
        d.gui = std::move(w);
    }
    return static_cast<TQtBitmapImage&>(*d.gui).image;
}

// Returns a deep copy of Area, with Area's top left corner at (0, 0) of the result. A null Area
// means the whole bitmap; one that misses the bitmap gives a null image. Colours come back with
// straight alpha if the bitmap keeps alpha, otherwise as RGB32.
QImage TBitmapAccess::ToImage32(const TBitmap& Bitmap, const QRect& Area) {
    const TBitmapData& d = *Bitmap.fData;
    const QRect full(0, 0, d.width, d.height);
    const QRect a = Area.isNull() ? full : (Area & full);
    const bool alpha = d.format == TPixelFormat::pf32bit && d.alpha != TAlphaFormat::afIgnored;
    if (a.isEmpty())
        return QImage();
    // Indexed rows are expanded by hand, since pf4bit has no QImage to convert from. An index past
    // the end of the table becomes opaque black instead of reading beyond it.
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
    // The const_cast is there because Image may have to build the wrapper; the pixels are not
    // changed. The copy cuts the result loose from the bitmap's rows, which may be freed while the
    // result lives on.
    QImage out = Image(const_cast<TBitmap&>(Bitmap))
                     .copy(a)
                     .convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (out.isNull())
        throw EOutOfMemory(SBitmapCopyOutOfMemory());
    return out;
}

// Draws Image with its top left corner at Pos, clipped to the bitmap, straight into the rows.
// Modified is not called here, so that is left to the caller, as in AssignImage.
void TBitmapAccess::WriteImage(TBitmap& Bitmap, const QImage& Image, QPoint Pos) {
    TBitmapData& d = *Bitmap.fData;
    const QRect dst = QRect(Pos, Image.size()) & QRect(0, 0, d.width, d.height);
    if (dst.isEmpty())
        return;
    // The first source pixel that lands inside. With Pos at (-3, 0) the target starts at column 0
    // and srcOrg.x() is 3, so three source columns are skipped.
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
        // After this conversion source and target pixels have the same bytes, so whole row pieces
        // can be copied. BitsOf counts 15-bit pixels as 16, which makes bytes 2 for both of the
        // 16-bit layouts.
        const QImage src = Image.convertToFormat(QtFormatOf(d.format, d.alpha));
        const int bytes = BitsOf(d.format) / 8;
        for (int y = 0; y < dst.height(); ++y) {
            const uchar* s = src.constScanLine(srcOrg.y() + y) + srcOrg.x() * bytes;
            uint8_t* row = d.bits.data() + size_t(dst.top() + y) * d.rowLen + size_t(dst.left()) * bytes;
            std::memcpy(row, s, size_t(dst.width()) * bytes);
        }
    }
}

// Replaces size, format, table and pixels, but keeps the alpha mode. The order matters: the table
// must be in place before WriteImage, which looks up the nearest entries in it. Image must not be
// the wrapper of this same bitmap, because Allocate destroys that.
void TBitmapAccess::AssignImage(TBitmap& Bitmap, const QImage& Image, TPixelFormat Format) {
    if (Format == TPixelFormat::pfDevice)
        Format = TPixelFormat::pf24bit;
    if (Format == TPixelFormat::pfCustom)
        throw EInvalidGraphicOperation(SUnsupportedPixelFormat());
    TBitmapData& d = *Bitmap.fData;
    d.Allocate(Image.width(), Image.height(), Format);
    d.table = DefaultTable(Format);
    // An indexed source keeps its own colours if they fit, padded with black: a two-colour mono
    // image put into pf8bit gets 254 black entries. A source with 200 colours going to pf4bit
    // falls back on the 16 default colours and is matched by nearest colour.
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

// Sets one opaque pixel; positions outside the bitmap are ignored. Modified is left to the caller.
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
        // Full alpha makes the same bytes right for straight and for premultiplied alpha.
        row[X * 4 + 3] = 0xFF;
        break;
    default:
        Image(Bitmap).setPixel(X, Y, Color | 0xFF000000u);
        break;
    }
}

int32_t TBitmapAccess::NearestIndex(const TBitmap& Bitmap, QRgb Color) {
    return NearestIn(Bitmap.fData->table, Color);
}

// ----------------------------------------------------------------------------------------
// TQtPaintScope

TQtPaintScope::TQtPaintScope(TBitmap& Target, const QRect& Bounds) {
    Begin(Target, Bounds);
}

// A canvas without a bitmap leaves the scope without a painter. The clip is in device coordinates,
// so it has to be set here, before the caller gives the painter a world transform.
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
    // QPainter cannot paint on Format_Indexed8, and pf4bit has no QImage at all, so every indexed
    // format is painted on a 32-bit scratch image that End translates back.
    fScratch = IsIndexed(f);
    if (fScratch) {
        // A 32-bit copy of the touched area only; the window-to-viewport mapping moves
        // device coordinates onto it, under whatever world transform the caller sets.
        fBefore = TBitmapAccess::ToImage32(Target, fBounds);
        fImage = fBefore.copy();
        if (fImage.isNull())
            throw EOutOfMemory(SCanvasOutOfMemory());
        fPainter = std::make_unique<QPainter>(&fImage);
        // Window and viewport have the same size, so this only shifts. With bounds starting at
        // (10, 20) the viewport starts at (-10, -20), and device point (10, 20) lands on (0, 0) of
        // the scratch image.
        fPainter->setWindow(full);
        fPainter->setViewport(full.translated(-fBounds.topLeft()));
    } else {
        fPainter = std::make_unique<QPainter>(&TBitmapAccess::Image(Target));
    }
    if (fBounds != full)
        fPainter->setClipRect(fBounds);
}

// Finishes the painting; a second call finds no painter and returns. The bitmap must keep its size
// and format between Begin and End, because fBounds and fScratch were worked out from them.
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
        // Just the pixels whose colour differs from the copy taken in Begin are written back. An
        // untouched pixel thus keeps its exact index, even where the table holds the same colour
        // twice. The mask leaves alpha out of the comparison.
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
