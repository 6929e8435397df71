#pragma once
// Private to the platform layer: only platform/*.cpp include this header. It lets the
// platform units reach the Qt objects behind TBitmap, TCanvas and TFont.
//
// Coordinates. A canvas maps a logical pixel P to the device pixel M (P), M being its world
// transform followed by its viewport origin (PixelTransform: integer points name pixels).
// QPainter works on pixel squares: device pixel (i, j) covers [i, i + 1) x [j, j + 1),
// and aliased fills take the pixels whose centre (sampled a hair above and left of
// (i + 0.5, j + 0.5)) lies inside. CanvasQtTransform = translate (-0.5) . M .
// translate (+0.5) is M for such painting: a logical rectangle [L, R) x [T, B) drawn with
// it covers exactly the device pixels of its logical pixels, whatever the flips; use it
// for antialiased shapes, text and images. The canvas's own aliased shapes are built in
// pixel coordinates and mapped with M followed by a shift of 0.5 - 1/32, so that edges
// through pixel centres keep the left and top pixels and drop the right and bottom ones.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QRegion>
#include <QTransform>

#include <memory>
#include <optional>

#include "graphics.h"

namespace rs {

// Colours. System colours are resolved; clNone and clDefault give a transparent colour.
QColor ToQColor(TColor Color);
// The colour's RGB as a TColor (alpha dropped).
TColor FromQColor(const QColor& Color);
// The same on packed 0xAARRGGBB values.
QRgb ToQRgb(TColor Color);
TColor FromQRgb(QRgb Value);

// The font as Qt sees it: family, pixel size (from Height and PixelsPerInch), weight,
// italic, underline, strike-out, pitch and quality (antialiasing off for
// fqNonAntialiased). Orientation is not part of a QFont: rotate the painter.
QFont ToQFont(const TFont& Font);

// The part Inside (top-down row coordinates, clipped to the memory) of DIB memory as an
// opaque RGB32 image; a null image for a description StretchDIBits refuses or an empty part.
QImage DIBToImage(const void* Bits, const TDIBDescription& Info, const QRect& Inside);

// A world transform as a QTransform (on pixel indices).
QTransform ToQTransform(const TXForm& XForm);
TXForm FromQTransform(const QTransform& T);

// Bitmap internals.
struct TBitmapAccess {
    // A QImage over the bitmap's own rows (no copy; writes land in the bitmap). Formats:
    // pf1bit Format_Mono, pf8bit Format_Indexed8 (both with the colour table), pf15bit
    // Format_RGB555, pf16bit Format_RGB16, pf24bit Format_BGR888, pf32bit Format_RGB32 /
    // ARGB32 / ARGB32_Premultiplied by AlphaFormat. pf4bit has no Qt format: a null image
    // (use ToImage32 or TQtPaintScope). Valid until the bitmap's size, format or colour
    // table changes. Never copy it into a longer-lived QImage (it would share the rows).
    static QImage& Image(TBitmap& Bitmap);
    // A 32-bit (Format_RGB32, or ARGB32 with the bitmap's alpha) deep copy of Area
    // (clipped to the bitmap; the whole bitmap when Area is null).
    static QImage ToImage32(const TBitmap& Bitmap, const QRect& Area = QRect());
    // Writes Image into the bitmap at Pos, converting it to the bitmap's format (nearest
    // colour-table entry for indexed formats). Only pixels inside the bitmap change.
    static void WriteImage(TBitmap& Bitmap, const QImage& Image, QPoint Pos = QPoint(0, 0));
    // Makes the bitmap a copy of Image in the pixel format Format (pfDevice: pf24bit).
    static void AssignImage(TBitmap& Bitmap, const QImage& Image, TPixelFormat Format);
    // Sets one device pixel (inside the bitmap) to Color: the nearest colour-table entry
    // in indexed formats; opaque alpha in pf32bit. Fires no change event.
    static void SetPixelRgb(TBitmap& Bitmap, int X, int Y, QRgb Color);
    // Index of the colour-table entry nearest to Color (exact match first).
    static int32_t NearestIndex(const TBitmap& Bitmap, QRgb Color);
};

inline QImage& QtImage(TBitmap& Bitmap) {
    return TBitmapAccess::Image(Bitmap);
}

// Canvas internals.
struct TCanvasAccess {
    // The bitmap the canvas draws on, or nullptr.
    static TBitmap* Target(const TCanvas& Canvas);
    // Logical pixel to device pixel (world transform, then viewport origin).
    static QTransform PixelTransform(const TCanvas& Canvas);
    // The same as a QPainter transform on pixel squares (see the top of this file).
    static QTransform CanvasQtTransform(const TCanvas& Canvas);
    // The clip region in device pixels; nullopt when nothing clips.
    static std::optional<QRegion> DeviceClip(const TCanvas& Canvas);
};

// A QPainter on a bitmap of any pixel format. 15-, 16-, 24- and 32-bit bitmaps are
// painted in place; pf1bit, pf4bit and pf8bit on a 32-bit copy of Bounds, whose changed
// pixels go back to the bitmap, mapped to the nearest colour-table entry, when the scope
// ends (End or the destructor). Bounds is in device pixels (clipped to the bitmap; a null
// rectangle means the whole bitmap); nothing outside it may change. The painter starts
// in device coordinates (identity world transform), no antialiasing, no clip; Painter()
// is nullptr when there is nothing to paint on (empty bitmap or bounds). For the 32-bit
// copy the painter's window and viewport map device coordinates onto the copy: set world
// transforms with setTransform / setWorldTransform, never resetTransform, setWindow or
// setViewport; narrow the clip with Qt::IntersectClip only.
class TQtPaintScope {
  public:
    TQtPaintScope(TBitmap& Target, const QRect& Bounds = QRect());
    // On a canvas's bitmap, with the canvas's device clip already set on the painter.
    TQtPaintScope(TCanvas& Canvas, const QRect& Bounds = QRect());
    ~TQtPaintScope();
    TQtPaintScope(const TQtPaintScope&) = delete;
    TQtPaintScope& operator=(const TQtPaintScope&) = delete;

    QPainter* Painter() { return fPainter.get(); }
    // Ends painting and writes back (once); the painter is gone afterwards.
    void End();

  private:
    void Begin(TBitmap& Target, const QRect& Bounds);
    TBitmap* fTarget = nullptr;
    QRect fBounds;         // device area, clipped to the bitmap
    bool fScratch = false; // painting on a 32-bit copy
    QImage fBefore;        // the copy as it was (scratch mode)
    QImage fImage;         // the scratch image
    std::unique_ptr<QPainter> fPainter;
};

} // namespace rs
