// The printer's canvas over the QPainter of a print job.
#include <QFontMetrics>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cstdlib>

#include "printers_canvas_p.h"
#include "qt_p.h"

namespace rs {

namespace {

// Styles without a case here print as solid lines, so an unlisted pen style still leaves a visible
// line.
Qt::PenStyle QtPenStyle(TPenStyle Style) {
    switch (Style) {
    case TPenStyle::psDash:
        return Qt::DashLine;
    case TPenStyle::psDot:
        return Qt::DotLine;
    case TPenStyle::psDashDot:
        return Qt::DashDotLine;
    case TPenStyle::psDashDotDot:
        return Qt::DashDotDotLine;
    case TPenStyle::psClear:
        return Qt::NoPen;
    default:
        return Qt::SolidLine;
    }
}

// A TRect leaves out its right and bottom edges, while a QRect made from two corner points
// includes both, hence the 1 taken off. {0, 0, 10, 5} becomes the corners (0, 0) and (9, 4), which
// is 10 wide and 5 high; Left equal to Right gives width 0.
QRect QtRect(const TRect& R) {
    return QRect(QPoint(R.Left, R.Top), QPoint(R.Right - 1, R.Bottom - 1));
}

} // namespace

TPrinterCanvas::TPrinterCanvas(QPainter& Painter, int32_t PixelsPerInch, const TRect& Page)
    : TCanvas(nullptr), fPainter(Painter), fPage(Page) {
    // ToQFont works out the pixel size from Height and this value, so it must be the device's
    // resolution before text is measured or drawn.
    fFont->SetPixelsPerInch(PixelsPerInch);
    fPainter.setRenderHint(QPainter::Antialiasing, false);
}

// Origin, clip, pen and brush live in this object and reach the painter only here, so each method
// that paints calls this first. It rebuilds the state from scratch, which also removes what the
// last call left behind, such as the narrower clip of ExtTextOut.
void TPrinterCanvas::Prepare(bool Outline, bool Fill) {
    fPainter.resetTransform();
    fPainter.translate(fOrigin.X, fOrigin.Y);
    // fClip is in device pixels, but the painter is already translated, so the origin is taken off
    // again. With origin 100 and a clip starting at 120, the painter gets 20 and lands on 120.
    if (fClipped)
        fPainter.setClipRect(QtRect(fClip).translated(-fOrigin.X, -fOrigin.Y));
    else
        fPainter.setClipping(false);
    if (Outline && fPen->Style() != TPenStyle::psClear) {
        QPen pen(ToQColor(fPen->Color()));
        // Qt treats width 0 as a cosmetic pen, so the width is at least 1.
        pen.setWidth(std::max(1, fPen->Width()));
        pen.setStyle(QtPenStyle(fPen->Style()));
        fPainter.setPen(pen);
    } else {
        fPainter.setPen(Qt::NoPen);
    }
    if (Fill && fBrush->Style() != TBrushStyle::bsClear)
        fPainter.setBrush(ToQColor(fBrush->Color()));
    else
        fPainter.setBrush(Qt::NoBrush);
}

// The line starts where MoveTo or the last LineTo ended and leaves the pen at its own end, so
// calls chain. The position moves even when a clear pen draws nothing.
void TPrinterCanvas::LineTo(int32_t X, int32_t Y) {
    Prepare(true, false);
    fPainter.drawLine(fPenPos.X, fPenPos.Y, X, Y);
    fPenPos = {X, Y};
}

void TPrinterCanvas::Rectangle(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
    Prepare(true, true);
    fPainter.drawRect(QRect(QPoint(X1, Y1), QPoint(X2 - 1, Y2 - 1)));
}

void TPrinterCanvas::Ellipse(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
    Prepare(true, true);
    fPainter.drawEllipse(QRect(QPoint(X1, Y1), QPoint(X2 - 1, Y2 - 1)));
}

void TPrinterCanvas::RoundRect(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3, int32_t Y3) {
    Prepare(true, true);
    // X3 and Y3 are the full width and height of the corner ellipse, while Qt wants radii.
    // Dividing by 2.0 keeps the half of odd values: 5 gives 2.5.
    fPainter.drawRoundedRect(QRect(QPoint(X1, Y1), QPoint(X2 - 1, Y2 - 1)), X3 / 2.0, Y3 / 2.0);
}

void TPrinterCanvas::Polygon(const TPoint* Points, int32_t Count) {
    if (!Points || Count < 2)
        return;
    Prepare(true, true);
    QPolygon poly;
    for (int32_t i = 0; i < Count; ++i)
        poly << QPoint(Points[i].X, Points[i].Y);
    // The mode matters where the outline crosses itself: a five-pointed star drawn in one stroke
    // keeps a hollow centre with OddEvenFill and is filled throughout with WindingFill.
    fPainter.drawPolygon(poly, fFillMode == TPolyFillMode::WINDING ? Qt::WindingFill : Qt::OddEvenFill);
}

void TPrinterCanvas::Polyline(const TPoint* Points, int32_t Count) {
    if (!Points || Count < 2)
        return;
    Prepare(true, false);
    QPolygon poly;
    for (int32_t i = 0; i < Count; ++i)
        poly << QPoint(Points[i].X, Points[i].Y);
    fPainter.drawPolyline(poly);
}

void TPrinterCanvas::FillRect(const TRect& Rect) {
    if (fBrush->Style() == TBrushStyle::bsClear)
        return;
    Prepare(false, false);
    fPainter.fillRect(QtRect(Rect), ToQColor(fBrush->Color()));
}

// The frame is four filled strips one pixel thick in the brush's colour; the pen plays no part.
// QRect's right and bottom are the last pixels inside, so {0, 0, 10, 5} gets its right strip at x
// = 9 and its bottom strip at y = 4.
void TPrinterCanvas::FrameRect(const TRect& Rect) {
    Prepare(false, false);
    const QColor c = ToQColor(fBrush->Color());
    const QRect r = QtRect(Rect);
    fPainter.fillRect(QRect(r.left(), r.top(), r.width(), 1), c);
    fPainter.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), c);
    fPainter.fillRect(QRect(r.left(), r.top(), 1, r.height()), c);
    fPainter.fillRect(QRect(r.right(), r.top(), 1, r.height()), c);
}

void TPrinterCanvas::SetPixels(int32_t X, int32_t Y, TColor Value) {
    Prepare(false, false);
    fPainter.fillRect(QRect(X, Y, 1, 1), ToQColor(Value));
}

bool TPrinterCanvas::ExtTextOut(int32_t X, int32_t Y, uint32_t Options, const TRect* Rect,
                                const std::string& Text) {
    Prepare(false, false);
    // Without a clip of its own the canvas has just switched clipping off, so Rect becomes the
    // clip; otherwise Rect may only narrow the existing one. It lasts until the next Prepare.
    if (Rect && (Options & ETO_CLIPPED))
        fPainter.setClipRect(QtRect(*Rect), fClipped ? Qt::IntersectClip : Qt::ReplaceClip);
    if (Rect && (Options & ETO_OPAQUE))
        fPainter.fillRect(QtRect(*Rect), ToQColor(fBrush->Color()));
    const QFont font = ToQFont(*fFont);
    fPainter.setFont(font);
    // Measuring against the painter's device gives widths at the printer's resolution, not the
    // screen's.
    const QFontMetrics fm(font, fPainter.device());
    const QString text = QString::fromStdString(Text);
    const int w = fm.horizontalAdvance(text);
    // drawText takes the baseline, while Y names the top of the text by default. With Y = 1000,
    // ascent 80 and descent 20, the baseline is 1080; TA_BASELINE gives 1000 and TA_BOTTOM 980.
    int x = X, y = Y + fm.ascent();
    // TA_CENTER includes the bit of TA_RIGHT, and TA_BASELINE that of TA_BOTTOM, so the wider
    // masks are compared whole and tested first.
    if ((fTextAlign & TA_CENTER) == TA_CENTER)
        x -= w / 2;
    else if (fTextAlign & TA_RIGHT)
        x -= w;
    if ((fTextAlign & TA_BASELINE) == TA_BASELINE)
        y = Y;
    else if (fTextAlign & TA_BOTTOM)
        y = Y - fm.descent();
    // The background covers just the text's own cell, and is skipped when ETO_OPAQUE has already
    // filled Rect.
    if (fBkMode == TBackgroundMode::OPAQUE && fBrush->Style() != TBrushStyle::bsClear &&
        !(Rect && (Options & ETO_OPAQUE)))
        fPainter.fillRect(QRect(x, y - fm.ascent(), w, fm.height()), ToQColor(fBrush->Color()));
    // Prepare left the painter without a pen, and drawText draws with the pen, so the font's
    // colour is set here.
    fPainter.setPen(ToQColor(fFont->Color()));
    fPainter.drawText(QPoint(x, y), text);
    return true;
}

void TPrinterCanvas::TextOut(int32_t X, int32_t Y, const std::string& Text) {
    ExtTextOut(X, Y, 0, nullptr, Text);
}

// A clear brush leaves out ETO_OPAQUE, so the text prints over what is already on the page.
void TPrinterCanvas::TextRect(const TRect& Rect, int32_t X, int32_t Y, const std::string& Text) {
    ExtTextOut(X, Y, ETO_CLIPPED | (fBrush->Style() != TBrushStyle::bsClear ? ETO_OPAQUE : 0), &Rect, Text);
}

// Uses the same font and device metrics as ExtTextOut, so the width matches what is printed. The
// painter must be active, since its device is asked for.
TSize TPrinterCanvas::TextExtent(const std::string& Text) const {
    const QFontMetrics fm(ToQFont(*fFont), fPainter.device());
    return TSize{fm.horizontalAdvance(QString::fromStdString(Text)), fm.height()};
}

int32_t TPrinterCanvas::DrawText(const std::string& Text, TRect& Rect, uint32_t Format) {
    const QFont font = ToQFont(*fFont);
    const QFontMetrics fm(font, fPainter.device());
    int flags = 0;
    flags |= (Format & DT_CENTER) ? Qt::AlignHCenter : (Format & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
    flags |= (Format & DT_VCENTER) ? Qt::AlignVCenter : (Format & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
    if (Format & DT_WORDBREAK)
        flags |= Qt::TextWordWrap;
    const QString text = QString::fromStdString(Text);
    // With DT_WORDBREAK the lines wrap at the width of Rect, so the caller sets that width even
    // when only measuring.
    const QRect r = fm.boundingRect(QtRect(Rect), flags, text);
    // Measuring only: Left and Top stay, Right and Bottom move to fit the text, and nothing is
    // printed.
    if (Format & DT_CALCRECT) {
        Rect.Right = Rect.Left + r.width();
        Rect.Bottom = Rect.Top + r.height();
        return r.height();
    }
    Prepare(false, false);
    fPainter.setFont(font);
    fPainter.setPen(ToQColor(fFont->Color()));
    fPainter.drawText(QtRect(Rect), flags, text);
    return r.height();
}

bool TPrinterCanvas::GetTextMetrics(TTextMetric& Metric) const {
    const QFontMetrics fm(ToQFont(*fFont), fPainter.device());
    Metric.tmHeight = fm.height();
    Metric.tmAscent = fm.ascent();
    Metric.tmDescent = fm.descent();
    Metric.tmInternalLeading = std::max(0, fm.height() - fm.ascent() - fm.descent());
    Metric.tmExternalLeading = fm.leading();
    Metric.tmAveCharWidth = fm.averageCharWidth();
    Metric.tmMaxCharWidth = fm.maxWidth();
    return true;
}

void TPrinterCanvas::DrawImage(const QRect& Dest, const QImage& Image, const QRect& Source) {
    // A rectangle with its sides swapped counts as empty too, so StretchDraw prints nothing for
    // it.
    if (Image.isNull() || Dest.isEmpty())
        return;
    Prepare(false, false);
    fPainter.drawImage(Dest, Image, Source);
}

// One bitmap pixel becomes one device pixel, so the printed size depends on the resolution: 300
// pixels are an inch wide at 300 per inch and a quarter of an inch at 1200.
void TPrinterCanvas::Draw(int32_t X, int32_t Y, TBitmap& Graphic) {
    const QImage img = TBitmapAccess::ToImage32(Graphic);
    DrawImage(QRect(X, Y, img.width(), img.height()), img, img.rect());
}

void TPrinterCanvas::StretchDraw(const TRect& Rect, TBitmap& Graphic) {
    const QImage img = TBitmapAccess::ToImage32(Graphic);
    DrawImage(QtRect(Rect), img, img.rect());
}

int32_t TPrinterCanvas::StretchDIBits(int32_t XDest, int32_t YDest, int32_t DestWidth, int32_t DestHeight,
                                      int32_t XSrc, int32_t YSrc, int32_t SrcWidth, int32_t SrcHeight,
                                      const void* Bits, const TDIBDescription& Info, TCopyMode Rop) {
    // A printer takes plain copies only; mirrored rectangles are not printed.
    if (Rop != cmSrcCopy || DestWidth <= 0 || DestHeight <= 0 || SrcWidth <= 0 || SrcHeight <= 0)
        return 0;
    const int h = std::abs(Info.Height);
    // A positive Height means the rows are stored bottom-up and YSrc counts from the bottom. With
    // Height 100, YSrc 10 and SrcHeight 20, the top row is 70.
    const int top = Info.Height > 0 ? h - YSrc - SrcHeight : YSrc;
    const QRect want(XSrc, top, SrcWidth, SrcHeight);
    const QImage img = DIBToImage(Bits, Info, want);
    if (img.isNull())
        return 0;
    const QRect inside = want & QRect(0, 0, Info.Width, h);
    // The part of the destination the readable source covers.
    const double sx = double(DestWidth) / SrcWidth, sy = double(DestHeight) / SrcHeight;
    // Asking for 100 columns from XSrc = -10 across 200 pixels gives sx = 2: the 90 columns that
    // exist start 20 pixels in and cover 180, so the scale stays as asked.
    const QRectF dest(XDest + (inside.left() - want.left()) * sx, YDest + (inside.top() - want.top()) * sy,
                      inside.width() * sx, inside.height() * sy);
    Prepare(false, false);
    fPainter.drawImage(dest, img, QRectF(img.rect()));
    // The result counts source rows, not printed ones.
    return inside.height();
}

// The result is the new level, counted from 1, which RestoreDC accepts. Font, pen and brush are
// copied with Assign, so later changes to the canvas leave the saved ones alone.
int32_t TPrinterCanvas::SaveDC() {
    fSaved.push_back(TSaved{fOrigin, fClip, fClipped, fBkMode, fTextAlign, TFont(), TPen(), TBrush()});
    fSaved.back().Font.Assign(*fFont);
    fSaved.back().Pen.Assign(*fPen);
    fSaved.back().Brush.Assign(*fBrush);
    return static_cast<int32_t>(fSaved.size());
}

bool TPrinterCanvas::RestoreDC(int32_t SavedDC) {
    const int32_t n = static_cast<int32_t>(fSaved.size());
    // Negative values count back from the newest level: with three saved, -1 is level 3 and -3 is
    // level 1, while -4 gives 0 and is refused.
    const int32_t level = SavedDC < 0 ? n + 1 + SavedDC : SavedDC;
    if (SavedDC == 0 || level < 1 || level > n)
        return false;
    const TSaved& s = fSaved[static_cast<size_t>(level - 1)];
    fOrigin = s.Origin;
    fClip = s.Clip;
    fClipped = s.Clipped;
    fBkMode = s.BkMode;
    fTextAlign = s.TextAlign;
    fFont->Assign(s.Font);
    fPen->Assign(s.Pen);
    fBrush->Assign(s.Brush);
    // Drops the restored level and those above it. This comes last because s refers into fSaved.
    fSaved.resize(static_cast<size_t>(level - 1));
    return true;
}

// Only later drawing moves; the clip is held in device pixels and stays where it is on the sheet.
bool TPrinterCanvas::SetViewportOrgEx(int32_t X, int32_t Y, TPoint* Old) {
    if (Old)
        *Old = fOrigin;
    fOrigin = {X, Y};
    return true;
}

bool TPrinterCanvas::OffsetViewportOrgEx(int32_t DX, int32_t DY, TPoint* Old) {
    return SetViewportOrgEx(fOrigin.X + DX, fOrigin.Y + DY, Old);
}

TBackgroundMode TPrinterCanvas::SetBkMode(TBackgroundMode Mode) {
    const TBackgroundMode old = fBkMode;
    fBkMode = Mode;
    return old;
}

// The answer is in logical coordinates: a page {0, 0, 4800, 6600} with origin (100, 200) gives
// {-100, -200, 4700, 6400}.
TRect TPrinterCanvas::ClipRect() const {
    const TRect r = fClipped ? fClip : fPage;
    return TRect{r.Left - fOrigin.X, r.Top - fOrigin.Y, r.Right - fOrigin.X, r.Bottom - fOrigin.Y};
}

bool TPrinterCanvas::IntersectClipRect(const TRect& Rect) {
    const TRect d{Rect.Left + fOrigin.X, Rect.Top + fOrigin.Y, Rect.Right + fOrigin.X,
                  Rect.Bottom + fOrigin.Y};
    const TRect c = fClipped ? fClip : fPage;
    fClip = TRect{std::max(c.Left, d.Left), std::max(c.Top, d.Top), std::min(c.Right, d.Right),
                  std::min(c.Bottom, d.Bottom)};
    // Rectangles that do not meet would give swapped sides: 0..100 with 200..300 makes Left 200
    // and Right 100. Right is raised to 200, an empty clip.
    if (fClip.Right < fClip.Left)
        fClip.Right = fClip.Left;
    if (fClip.Bottom < fClip.Top)
        fClip.Bottom = fClip.Top;
    fClipped = true;
    return true;
}

// Replaces the clip instead of narrowing it, and null removes it. Rect is fixed to the sheet with
// the origin of this moment.
bool TPrinterCanvas::SelectClipRect(const TRect* Rect) {
    if (!Rect) {
        fClipped = false;
        return true;
    }
    fClip = TRect{Rect->Left + fOrigin.X, Rect->Top + fOrigin.Y, Rect->Right + fOrigin.X,
                  Rect->Bottom + fOrigin.Y};
    fClipped = true;
    return true;
}

} // namespace rs
