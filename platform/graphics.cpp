// Graphics objects (font, pen, brush) and the Qt conversions shared by the platform.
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

// ----------------------------------------------------------------------------------------
// TGraphicsObject

void TGraphicsObject::Changed() {
    if (OnChange)
        OnChange(this);
}

// ----------------------------------------------------------------------------------------
// TFont

TFont::TFont() : fName("DejaVu Sans"), fHeight(-MulDiv(8, 96, 72)) {}

void TFont::Assign(const TFont& Source) {
    if (&Source == this)
        return;
    fName = Source.fName;
    fHeight = Source.fHeight;
    fPixelsPerInch = Source.fPixelsPerInch;
    fColor = Source.fColor;
    fStyle = Source.fStyle;
    fPitch = Source.fPitch;
    fCharset = Source.fCharset;
    fQuality = Source.fQuality;
    fOrientation = Source.fOrientation;
    Changed();
}

void TFont::SetName(const std::string& Value) {
    if (Value.empty() || Value == fName)
        return;
    fName = Value;
    Changed();
}

void TFont::SetHeight(int32_t Value) {
    if (Value == fHeight)
        return;
    fHeight = Value;
    Changed();
}

int32_t TFont::Size() const {
    return -MulDiv(fHeight, 72, fPixelsPerInch);
}

void TFont::SetSize(int32_t Value) {
    SetHeight(-MulDiv(Value, fPixelsPerInch, 72));
}

void TFont::SetPixelsPerInch(int32_t Value) {
    if (Value < 1 || Value == fPixelsPerInch)
        return;
    fPixelsPerInch = Value;
    Changed();
}

void TFont::SetColor(TColor Value) {
    if (Value == fColor)
        return;
    fColor = Value;
    Changed();
}

void TFont::SetStyle(const TFontStyles& Value) {
    if (Value == fStyle)
        return;
    fStyle = Value;
    Changed();
}

void TFont::SetPitch(TFontPitch Value) {
    if (Value == fPitch)
        return;
    fPitch = Value;
    Changed();
}

void TFont::SetCharset(TFontCharset Value) {
    if (Value == fCharset)
        return;
    fCharset = Value;
    Changed();
}

void TFont::SetQuality(TFontQuality Value) {
    if (Value == fQuality)
        return;
    fQuality = Value;
    Changed();
}

void TFont::SetOrientation(int32_t Value) {
    if (Value == fOrientation)
        return;
    fOrientation = Value;
    Changed();
}

// ----------------------------------------------------------------------------------------
// TPen

void TPen::Assign(const TPen& Source) {
    if (&Source == this)
        return;
    fColor = Source.fColor;
    fWidth = Source.fWidth;
    fStyle = Source.fStyle;
    fMode = Source.fMode;
    Changed();
}

void TPen::SetColor(TColor Value) {
    if (Value == fColor)
        return;
    fColor = Value;
    Changed();
}

void TPen::SetWidth(int32_t Value) {
    if (Value == fWidth)
        return;
    fWidth = Value;
    Changed();
}

void TPen::SetStyle(TPenStyle Value) {
    if (Value == fStyle)
        return;
    fStyle = Value;
    Changed();
}

void TPen::SetMode(TPenMode Value) {
    if (Value == fMode)
        return;
    fMode = Value;
    Changed();
}

// ----------------------------------------------------------------------------------------
// TBrush

void TBrush::Assign(const TBrush& Source) {
    if (&Source == this)
        return;
    fColor = Source.fColor;
    fStyle = Source.fStyle;
    fBackColor = Source.fBackColor;
    fBitmap = Source.fBitmap;
    Changed();
}

void TBrush::SetColor(TColor Value) {
    const TBrushStyle style = fStyle == TBrushStyle::bsClear ? TBrushStyle::bsSolid : fStyle;
    if (Value == fColor && style == fStyle)
        return;
    fColor = Value;
    fStyle = style;
    Changed();
}

void TBrush::SetStyle(TBrushStyle Value) {
    if (Value == fStyle)
        return;
    fStyle = Value;
    Changed();
}

void TBrush::SetBackColor(TColor Value) {
    if (Value == fBackColor)
        return;
    fBackColor = Value;
    Changed();
}

void TBrush::SetBitmap(TBitmap* Value) {
    if (Value == fBitmap)
        return;
    fBitmap = Value;
    Changed();
}

} // namespace rs
