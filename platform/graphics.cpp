// The Qt conversions of colours, transforms and fonts shared by the GUI part.
#include "graphics.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

#include "qt_p.h"
#include "qtapp.h"
#include "rsmath.h"
#include "syscolors.h"

namespace rs {

// ----------------------------------------------------------------------------------------
// Conversions

QColor ToQColor(TColor Color) {
    if (Color == clNone || Color == clDefault)
        return QColor(Qt::transparent);
    const uint32_t c = static_cast<uint32_t>(ColorToRGB(Color));
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

TColor FromQColor(const QColor& Color) {
    const QRgb v = Color.rgb();
    return RGB(static_cast<uint8_t>(qRed(v)), static_cast<uint8_t>(qGreen(v)),
               static_cast<uint8_t>(qBlue(v)));
}

QRgb ToQRgb(TColor Color) {
    if (Color == clNone || Color == clDefault)
        return 0;
    // System colours resolve to their RGB; the upper byte of other colours (palette-
    // relative and palette-index flags) does not change the RGB.
    const uint32_t c = static_cast<uint32_t>(ColorToRGB(Color));
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

TColor FromQRgb(QRgb Value) {
    return RGB(static_cast<uint8_t>(qRed(Value)), static_cast<uint8_t>(qGreen(Value)),
               static_cast<uint8_t>(qBlue(Value)));
}

QTransform ToQTransform(const TXForm& X) {
    return QTransform(X.eM11, X.eM12, X.eM21, X.eM22, X.eDx, X.eDy);
}

TXForm FromQTransform(const QTransform& T) {
    TXForm x;
    x.eM11 = T.m11();
    x.eM12 = T.m12();
    x.eM21 = T.m21();
    x.eM22 = T.m22();
    x.eDx = T.dx();
    x.eDy = T.dy();
    return x;
}

namespace {

// Largest em size we ask a font engine for: glyphs beyond it are not useful and very
// large sizes make rasterisers slow.
constexpr int kMaxPixelSize = 8192;

int EmPixels(const TFont& f, const QFont& base) {
    int32_t h = f.Height();
    if (h == 0)
        h = -MulDiv(8, f.PixelsPerInch(), 72);
    if (h < 0)
        return std::clamp(h == INT32_MIN ? kMaxPixelSize : -h, 1, kMaxPixelSize);
    // Positive: the cell height (ascent + descent). Measure the cell of a 100-pixel em.
    QFont probe(base);
    probe.setPixelSize(100);
    const QFontMetricsF m(probe);
    const double cell = m.ascent() + m.descent();
    if (cell <= 0)
        return std::clamp(h, 1, kMaxPixelSize);
    const int64_t em = Round(h * 100.0 / cell);
    return static_cast<int>(std::clamp<int64_t>(em, 1, kMaxPixelSize));
}

} // namespace

QFont ToQFont(const TFont& Font) {
    EnsureGuiApplication();
    QFont q;
    q.setFamily(QString::fromStdString(Font.Name()));
    using enum TFontStyle;
    q.setWeight(Font.Style().Contains(fsBold) ? QFont::Bold : QFont::Normal);
    q.setItalic(Font.Style().Contains(fsItalic));
    q.setUnderline(Font.Style().Contains(fsUnderline));
    q.setStrikeOut(Font.Style().Contains(fsStrikeOut));
    if (Font.Pitch() == TFontPitch::fpFixed) {
        q.setFixedPitch(true);
        q.setStyleHint(QFont::TypeWriter);
    }
    // Grey antialiasing only: bitmaps are pictures, not screens, and colour fringes would
    // turn into stray palette entries on indexed bitmaps. The same pixels on every display.
    switch (Font.Quality()) {
    case TFontQuality::fqNonAntialiased:
    case TFontQuality::fqDraft:
        q.setStyleStrategy(QFont::NoAntialias);
        break;
    default:
        q.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias));
        break;
    }
    q.setKerning(false); // GDI text advances glyph by glyph
    q.setPixelSize(EmPixels(Font, q));
    return q;
}

} // namespace rs
