// The antialiased drawing back end over QPainter.
//
// Geometry model: fills cover pixel squares (a filled rectangle (X, Y, W, H) covers the
// pixels X .. X + W - 1 with smoothing off, like a GDI fill with exclusive right and bottom
// edges), strokes are centred on pixel centres (a 1-pixel line at y = 5 covers row 5). So a
// user point u goes to the square space of the target as W(u) for fills and W(u) + (0.5,
// 0.5) for strokes, then through the target canvas's device transform. Qt's aliased
// rasteriser samples pixel centres, which gives exactly these pixel sets.
#include "gdiplus.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QTextLayout>

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>

#include "qt_p.h"
#include "qtapp.h"
#include "rsmath.h"

namespace rs {

// ---------------------------------------------------------------------------
// Helpers

namespace {

// Draws shapes, text and images through QPainter, with failures reported as status codes.
// Factories hand out pens, brushes, fonts, paths, images and graphics objects once GPStarted()
// holds and the arguments pass. A drawing call checks its input, builds a path or text layout in
// user space and hands it to PaintWith, which sets up the painter and picks the route: an image
// directly, a 24-bit bitmap through a 32-bit copy, other bitmaps through a paint scope. In a
// batch, pixels for a 24-bit bitmap can wait in a separate picture until Flush, EndBatch or
// destruction writes them back.
QTransform ToQ(const TGPMatrix& M) {
    return QTransform(M.M11, M.M12, M.M21, M.M22, M.Dx, M.Dy);
}
// Qt calculates in double while the matrix stores float, so each operation that passes through
// here rounds its result once.
TGPMatrix FromQ(const QTransform& T) {
    return TGPMatrix(static_cast<float>(T.m11()), static_cast<float>(T.m12()), static_cast<float>(T.m21()),
                     static_cast<float>(T.m22()), static_cast<float>(T.dx()), static_cast<float>(T.dy()));
}

bool Finite(float v) {
    return std::isfinite(v);
}
bool Finite(const TGPRectF& r) {
    return Finite(r.X) && Finite(r.Y) && Finite(r.Width) && Finite(r.Height);
}
// An empty list passes, so callers that need a minimum number of points test the size themselves.
bool FinitePoints(const std::vector<TGPPointF>& pts) {
    for (const auto& p : pts)
        if (!Finite(p.X) || !Finite(p.Y))
            return false;
    return true;
}

QColor ToQ(TGPARGB c) {
    // fromRgba keeps the alpha byte; building a QColor straight from a QRgb would make the colour
    // opaque.
    return QColor::fromRgba(static_cast<QRgb>(c));
}

// Dash patterns of the predefined styles, in multiples of the pen width.
QList<qreal> DashPatternOf(TGPDashStyle s, const std::vector<float>& custom) {
    switch (s) {
    case TGPDashStyle::Dash:
        // A Dash pen 2 wide draws 6 units and skips 2, since the numbers are multiplied by the pen
        // width.
        return {3, 1};
    case TGPDashStyle::Dot:
        return {1, 1};
    case TGPDashStyle::DashDot:
        return {3, 1, 1, 1};
    case TGPDashStyle::DashDotDot:
        return {3, 1, 1, 1, 1, 1};
    case TGPDashStyle::Custom: {
        QList<qreal> r;
        for (float v : custom)
            r.push_back(v);
        // A custom pattern of 2, 1, 3 becomes 2, 1, 3, 3. An empty pattern has an even size, so
        // back() is not reached for it.
        if (r.size() % 2)
            r.push_back(r.back()); // Qt wants on/off pairs
        return r;
    }
    default:
        // An empty list tells ToQPen to leave the pen solid.
        return {};
    }
}

// Caps that a Qt pen can draw alone. NoAnchor counts among them because ToQtCap turns it into a
// flat end.
bool QtNativeCap(TGPLineCap c) {
    return c == TGPLineCap::Flat || c == TGPLineCap::Square || c == TGPLineCap::Round ||
           c == TGPLineCap::NoAnchor;
}

Qt::PenCapStyle ToQtCap(TGPLineCap c) {
    switch (c) {
    case TGPLineCap::Square:
        return Qt::SquareCap;
    case TGPLineCap::Round:
        return Qt::RoundCap;
    default:
        return Qt::FlatCap;
    }
}

QPen ToQPen(const TGPPen& pen) {
    // A width of 0 becomes Qt's cosmetic pen, which is one pixel wide whatever the transform.
    QPen p(QBrush(ToQ(pen.Color())), pen.Width());
    // Both caps the same and Qt has it: the pen draws them; otherwise caps are added as
    // shapes (see DrawCaps).
    if (pen.StartCap() == pen.EndCap() && QtNativeCap(pen.StartCap()))
        p.setCapStyle(ToQtCap(pen.StartCap()));
    else
        p.setCapStyle(Qt::FlatCap);
    switch (pen.LineJoin()) {
    case TGPLineJoin::Miter:
        p.setJoinStyle(Qt::SvgMiterJoin);
        break; // bevel beyond the limit
    case TGPLineJoin::Bevel:
        p.setJoinStyle(Qt::BevelJoin);
        break;
    case TGPLineJoin::Round:
        p.setJoinStyle(Qt::RoundJoin);
        break;
    case TGPLineJoin::MiterClipped:
        p.setJoinStyle(Qt::MiterJoin);
        break; // clipped at the limit
    }
    p.setMiterLimit(10);
    auto dashes = DashPatternOf(pen.DashStyle(), pen.DashPattern());
    // Setting a pattern also switches the Qt pen to a custom dash style, so this is left out for
    // solid lines.
    if (!dashes.isEmpty())
        p.setDashPattern(dashes);
    return p;
}

// The 8 x 8 cell of a hatch style: true where the line colour goes.
bool HatchBit(TGPHatchStyle s, int x, int y) {
    // The coordinates run from 0 to 7 and the cell repeats every 8 pixels. For DiagonalCross, row
    // 2 sets columns 2 and 5, one on each diagonal.
    switch (s) {
    case TGPHatchStyle::Horizontal:
        return y == 0;
    case TGPHatchStyle::Vertical:
        return x == 0;
    case TGPHatchStyle::ForwardDiagonal:
        return x == y;
    case TGPHatchStyle::BackwardDiagonal:
        return x == 7 - y;
    case TGPHatchStyle::Cross:
        return x == 0 || y == 0;
    case TGPHatchStyle::DiagonalCross:
        return x == y || x == 7 - y;
    }
    return false;
}

// Brush in Qt terms. DeviceFromUser maps user space to device space; hatches are fixed to
// the device grid, gradients live in user space (they turn with the world transform).
QBrush ToQBrush(const TGPBrush& b, const QTransform& DeviceFromUser) {
    switch (b.Type()) {
    case TGPBrushType::SolidColor:
        return QBrush(ToQ(b.Color()));
    case TGPBrushType::HatchFill: {
        QImage cell(8, 8, QImage::Format_ARGB32);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                cell.setPixel(x, y, HatchBit(b.HatchStyle(), x, y) ? b.Color() : b.BackColor());
        QBrush qb(cell);
        bool invertible = false;
        // The painter applies its transform to the brush as well, so the inverse cancels it: under
        // a world scale of 2 the cell is halved first and comes out 8 pixels wide again. Without
        // it the hatch would stretch and turn with the shape.
        QTransform inv = DeviceFromUser.inverted(&invertible);
        if (invertible)
            qb.setTransform(inv);
        return qb;
    }
    case TGPBrushType::LinearGradient: {
        // The end points stay in user coordinates and no inverse is set, so the painter's
        // transform carries the gradient along with the shape.
        QLinearGradient g(QPointF(b.Point1().X, b.Point1().Y), QPointF(b.Point2().X, b.Point2().Y));
        g.setColorAt(0, ToQ(b.Color()));
        g.setColorAt(1, ToQ(b.BackColor()));
        // Beyond the two end points Clamp continues the end colours, Tile starts the ramp again,
        // and every other mode runs it back and forth.
        switch (b.WrapMode()) {
        case TGPWrapMode::Clamp:
            g.setSpread(QGradient::PadSpread);
            break;
        case TGPWrapMode::Tile:
            g.setSpread(QGradient::RepeatSpread);
            break;
        default:
            g.setSpread(QGradient::ReflectSpread);
            break;
        }
        return QBrush(g);
    }
    }
    // Reached for a type without a case above; an empty QBrush fills nothing.
    return QBrush();
}

// Qt angles run counter-clockwise; ours clockwise on the screen.
QRectF Box(float X, float Y, float W, float H) {
    return QRectF(X, Y, W, H);
}

// Both angles are negated on the way to Qt: start 0 and sweep 90 run from three o'clock down to
// six o'clock. A pie starts at the centre, so arcTo adds the first radius and closing adds the
// second; a plain arc moves to its start first and gets no radius.
QPainterPath ArcPath(float X, float Y, float W, float H, float Start, float Sweep, bool Pie) {
    QPainterPath p;
    QRectF r = Box(X, Y, W, H);
    if (Pie) {
        p.moveTo(r.center());
        p.arcTo(r, -Start, -Sweep);
        p.closeSubpath();
    } else {
        p.arcMoveTo(r, -Start);
        p.arcTo(r, -Start, -Sweep);
    }
    return p;
}

QPolygonF ToPolygon(const std::vector<TGPPointF>& pts) {
    QPolygonF poly;
    poly.reserve(static_cast<qsizetype>(pts.size()));
    for (const auto& p : pts)
        poly.push_back(QPointF(p.X, p.Y));
    return poly;
}

// Cardinal spline through the points as cubic Bezier segments.
void AddCardinal(QPainterPath& path, const std::vector<TGPPointF>& pts, float tension, bool startNew) {
    if (pts.empty())
        return;
    QPolygonF p = ToPolygon(pts);
    // When the figure continues, a straight line links the current end to the first point. An
    // empty path always starts with a move, as Qt would otherwise draw from the origin.
    if (startNew || path.elementCount() == 0)
        path.moveTo(p[0]);
    else
        path.lineTo(p[0]);
    // Each control point lies a third of the tension along the chord between the neighbouring
    // points. For (0, 0), (3, 0), (6, 3) with tension 0.5, the first segment's controls are (0.5,
    // 0) and (2, -0.5). Tension 0 gives straight segments.
    const qreal t = tension / 3.0;
    const qsizetype n = p.size();
    for (qsizetype i = 0; i + 1 < n; ++i) {
        // An end point has no outer neighbour, so it stands in for its own; the curve then begins
        // and ends without looking past the list.
        QPointF p0 = p[i > 0 ? i - 1 : 0];
        QPointF p1 = p[i];
        QPointF p2 = p[i + 1];
        QPointF p3 = p[i + 2 < n ? i + 2 : n - 1];
        path.cubicTo(p1 + t * (p2 - p0), p2 - t * (p3 - p1), p2);
    }
}

// Pixel size of a font of EmSize pixels.
QFont MakeQFont(const std::string& family, float emSize, int32_t style, TGPTextRenderingHint hint) {
    QFont f(QString::fromStdString(family));
    // Sizes are whole pixels and at least 1, because Qt refuses a pixel size of 0 or less: an em
    // size of 0.3 still gives a font of 1 pixel.
    f.setPixelSize(std::max<int>(1, static_cast<int>(Round(emSize))));
    f.setBold(style & GPFontStyleBold);
    f.setItalic(style & GPFontStyleItalic);
    f.setUnderline(style & GPFontStyleUnderline);
    f.setStrikeOut(style & GPFontStyleStrikeout);
    // The two single-bit hints turn glyph smoothing off; any other hint asks for it.
    if (hint == TGPTextRenderingHint::SingleBitPerPixel ||
        hint == TGPTextRenderingHint::SingleBitPerPixelGridFit)
        f.setStyleStrategy(QFont::NoAntialias);
    else
        f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

// Text laid out in a box: lines with their baselines.
struct TextLine {
    QString Text;
    QPointF Baseline;
    qreal Width;
};
struct TextLayoutResult {
    std::vector<TextLine> Lines;
    QRectF Bounds; // union of the line boxes (including the padding of the default format)
};

TextLayoutResult LayoutText(const std::string& text, const QFont& font, const TGPRectF& layout,
                            const TGPStringFormat* format) {
    TextLayoutResult r;
    // Metrics and line breaking both use this device, so a layout does not depend on the bitmap or
    // image that is painted afterwards.
    static QImage device(1, 1, QImage::Format_ARGB32); // 96 dpi reference device
    QFontMetricsF fm(font, &device);
    const bool typographic = format && format->Typographic();
    const int32_t flags = format ? format->Flags() : 0;
    // A layout rectangle without width or height is just an anchor: its X and Y place the text,
    // and nothing wraps.
    const bool box = layout.Width > 0 && layout.Height > 0;
    const bool wrap = box && !(flags & GPStringFormatFlagsNoWrap);
    // The default format leaves a sixth of the em on each side, the typographic none.
    const qreal pad = typographic ? 0.0 : font.pixelSize() / 6.0;
    // Without wrapping the width is practically unlimited. With it at least 1 remains, even where
    // the padding is wider than the box.
    const qreal avail = wrap ? std::max<qreal>(1.0, layout.Width - 2 * pad) : 1e9;
    QString all = QString::fromStdString(text);
    // The pair must go first: if single carriage returns were replaced before it, one line break
    // of two characters would turn into two.
    all.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    all.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList paragraphs = all.split(QLatin1Char('\n'));
    qreal y = layout.Y;
    qreal maxW = 0;
    // The box height does not stop this loop. Lines below the box are still laid out and counted
    // in the bounds; DrawString clips them and MeasureString limits the reported height.
    for (const QString& para : paragraphs) {
        QTextLayout tl(para, font, &device);
        QTextOption opt;
        opt.setWrapMode(wrap ? QTextOption::WordWrap : QTextOption::NoWrap);
        tl.setTextOption(opt);
        tl.beginLayout();
        bool any = false;
        for (;;) {
            QTextLine line = tl.createLine();
            if (!line.isValid())
                break;
            any = true;
            // The width has to be set before the line is asked for its text range and natural
            // width, because it decides where the line breaks.
            line.setLineWidth(avail);
            TextLine out;
            out.Text = para.mid(line.textStart(), line.textLength());
            // y is the top of the line, while drawText and addText expect the baseline, hence the
            // added ascent.
            out.Baseline = QPointF(layout.X + pad, y + line.ascent());
            out.Width = line.naturalTextWidth();
            maxW = std::max(maxW, out.Width);
            // Lines advance by the font's own spacing and not by the measured height of each line,
            // which keeps the rows evenly spaced.
            y += fm.lineSpacing();
            r.Lines.push_back(out);
        }
        tl.endLayout();
        if (!any)
            y += fm.lineSpacing(); // empty paragraph
    }
    // The widest line plus padding on both sides: 92 of text with a padding of 4 gives a width of
    // 100.
    r.Bounds = QRectF(layout.X, layout.Y, maxW + 2 * pad, y - layout.Y);
    return r;
}

} // namespace

// ---------------------------------------------------------------------------
// Matrix

void TGPMatrix::Multiply(const TGPMatrix& M, TGPMatrixOrder Order) {
    *this = FromQ(Order == TGPMatrixOrder::Prepend ? ToQ(M) * ToQ(*this) : ToQ(*this) * ToQ(M));
}

void TGPMatrix::Translate(float X, float Y, TGPMatrixOrder Order) {
    // Multiply decides on which side the step goes. On a matrix that scales by 2, a shift of 10
    // moves the result by 20 when prepended, since it is scaled afterwards, and by 10 otherwise.
    Multiply(TGPMatrix(1, 0, 0, 1, X, Y), Order);
}

void TGPMatrix::Scale(float SX, float SY, TGPMatrixOrder Order) {
    Multiply(TGPMatrix(SX, 0, 0, SY, 0, 0), Order);
}

void TGPMatrix::Rotate(float Angle, TGPMatrixOrder Order) {
    // Degrees become radians. With y pointing down, a positive angle turns clockwise on the
    // screen: 90 takes (1, 0) to (0, 1).
    const double a = Angle * M_PI / 180.0;
    const float c = static_cast<float>(std::cos(a)), s = static_cast<float>(std::sin(a));
    Multiply(TGPMatrix(c, s, -s, c, 0, 0), Order);
}

TGPPointF TGPMatrix::Map(TGPPointF P) const {
    // The point is a row vector multiplied from the left, the same convention QTransform uses, so
    // Map agrees with what ToQ hands to the painter.
    return {P.X * M11 + P.Y * M21 + Dx, P.X * M12 + P.Y * M22 + Dy};
}

// ---------------------------------------------------------------------------
// Pen

TGPStatus TGPPen::Create(TGPARGB Color, float Width, std::unique_ptr<TGPPen>& Pen) {
    // The factories clear their result before any check, so after a failure the caller holds null
    // and not an object from an earlier call.
    Pen.reset();
    if (!GPStarted())
        return TGPStatus::GdiplusNotInitialized;
    // Width 0 is allowed. The finite test is needed on its own, because a NaN is not less than 0
    // and would slip past the second condition.
    if (!Finite(Width) || Width < 0)
        return TGPStatus::InvalidParameter;
    Pen.reset(new TGPPen());
    Pen->fColor = Color;
    Pen->fWidth = Width;
    return TGPStatus::Ok;
}

TGPPen::~TGPPen() = default;

TGPStatus TGPPen::SetColor(TGPARGB Color) {
    fColor = Color;
    return TGPStatus::Ok;
}

TGPStatus TGPPen::SetWidth(float Width) {
    if (!Finite(Width) || Width < 0)
        return TGPStatus::InvalidParameter;
    fWidth = Width;
    return TGPStatus::Ok;
}

TGPStatus TGPPen::SetDashStyle(TGPDashStyle Style) {
    if (static_cast<int32_t>(Style) < 0 || static_cast<int32_t>(Style) > 5)
        return TGPStatus::InvalidParameter;
    // Custom without a stored pattern has nothing to repeat and becomes Solid. A pattern that was
    // set stays stored while other styles are in use, so switching back to Custom finds it again.
    fDashStyle = (Style == TGPDashStyle::Custom && fDashPattern.empty()) ? TGPDashStyle::Solid : Style;
    return TGPStatus::Ok;
}

TGPStatus TGPPen::SetDashPattern(const std::vector<float>& Pattern) {
    if (Pattern.empty())
        return TGPStatus::InvalidParameter;
    // The whole list is checked before anything is stored, so a bad entry leaves the earlier
    // pattern and style in force.
    for (float v : Pattern)
        if (!Finite(v) || v <= 0)
            return TGPStatus::InvalidParameter;
    fDashPattern = Pattern;
    fDashStyle = TGPDashStyle::Custom;
    return TGPStatus::Ok;
}

TGPStatus TGPPen::SetLineJoin(TGPLineJoin Join) {
    // ToQPen switches over the join without a default branch, so a number outside the range is
    // turned away here.
    if (static_cast<int32_t>(Join) < 0 || static_cast<int32_t>(Join) > 3)
        return TGPStatus::InvalidParameter;
    fLineJoin = Join;
    return TGPStatus::Ok;
}

namespace {
// Each cap listed is covered later: the Qt pen draws it, DrawCap has a shape for it, or, like Flat
// and NoAnchor, it adds nothing to the line end.
bool ValidCap(TGPLineCap c) {
    switch (c) {
    case TGPLineCap::Flat:
    case TGPLineCap::Square:
    case TGPLineCap::Round:
    case TGPLineCap::Triangle:
    case TGPLineCap::NoAnchor:
    case TGPLineCap::SquareAnchor:
    case TGPLineCap::RoundAnchor:
    case TGPLineCap::DiamondAnchor:
    case TGPLineCap::ArrowAnchor:
        return true;
    default:
        return false;
    }
}
} // namespace

TGPStatus TGPPen::SetStartCap(TGPLineCap Cap) {
    if (!ValidCap(Cap))
        return TGPStatus::InvalidParameter;
    fStartCap = Cap;
    return TGPStatus::Ok;
}

TGPStatus TGPPen::SetEndCap(TGPLineCap Cap) {
    if (!ValidCap(Cap))
        return TGPStatus::InvalidParameter;
    fEndCap = Cap;
    return TGPStatus::Ok;
}

// ---------------------------------------------------------------------------
// Brush

TGPStatus TGPBrush::CreateSolid(TGPARGB Color, std::unique_ptr<TGPBrush>& Brush) {
    Brush.reset();
    if (!GPStarted())
        return TGPStatus::GdiplusNotInitialized;
    Brush.reset(new TGPBrush());
    Brush->fType = TGPBrushType::SolidColor;
    Brush->fColor1 = Color;
    return TGPStatus::Ok;
}

TGPStatus TGPBrush::CreateHatch(TGPHatchStyle Style, TGPARGB Fore, TGPARGB Back,
                                std::unique_ptr<TGPBrush>& Brush) {
    Brush.reset();
    if (!GPStarted())
        return TGPStatus::GdiplusNotInitialized;
    if (static_cast<int32_t>(Style) < 0 || static_cast<int32_t>(Style) > 5)
        return TGPStatus::InvalidParameter;
    Brush.reset(new TGPBrush());
    Brush->fType = TGPBrushType::HatchFill;
    Brush->fHatch = Style;
    // The two colour fields change their meaning with the type: lines and ground for a hatch, the
    // colours at the two end points for a gradient.
    Brush->fColor1 = Fore;
    Brush->fColor2 = Back;
    return TGPStatus::Ok;
}

TGPStatus TGPBrush::CreateLinearGradient(TGPPointF P1, TGPPointF P2, TGPARGB Color1, TGPARGB Color2,
                                         TGPWrapMode Wrap, std::unique_ptr<TGPBrush>& Brush) {
    Brush.reset();
    if (!GPStarted())
        return TGPStatus::GdiplusNotInitialized;
    // Two equal points give a gradient no direction, so they are refused along with coordinates
    // that are not finite.
    if (!Finite(P1.X) || !Finite(P1.Y) || !Finite(P2.X) || !Finite(P2.Y) || P1 == P2)
        return TGPStatus::InvalidParameter;
    if (static_cast<int32_t>(Wrap) < 0 || static_cast<int32_t>(Wrap) > 4)
        return TGPStatus::InvalidParameter;
    Brush.reset(new TGPBrush());
    Brush->fType = TGPBrushType::LinearGradient;
    Brush->fColor1 = Color1;
    Brush->fColor2 = Color2;
    Brush->fP1 = P1;
    Brush->fP2 = P2;
    Brush->fWrap = Wrap;
    return TGPStatus::Ok;
}

TGPBrush::~TGPBrush() = default;

// ---------------------------------------------------------------------------
// Fonts and formats

TGPStatus TGPFontFamily::Create(const std::string& Name, std::unique_ptr<TGPFontFamily>& Family) {
    Family.reset();
    if (!GPStarted())
        return TGPStatus::GdiplusNotInitialized;
    // Any non-blank name resolves through the font system's substitution (fontconfig maps
    // "Arial" to a metric-compatible family); a blank one names no family.
    if (Name.find_first_not_of(" \t\r\n") == std::string::npos)
        return TGPStatus::FontFamilyNotFound;
    Family.reset(new TGPFontFamily());
    Family->fName = Name;
    return TGPStatus::Ok;
}

TGPStatus TGPFontFamily::GenericSansSerif(std::unique_ptr<TGPFontFamily>& Family) {
    Family.reset();
    if (!GPStarted())
        return TGPStatus::GdiplusNotInitialized;
    // The font database can be asked only when a Qt application object exists.
    EnsureGuiApplication();
    Family.reset(new TGPFontFamily());
    Family->fName = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family().toStdString();
    if (Family->fName.empty())
        Family->fName = "DejaVu Sans";
    return TGPStatus::Ok;
}

TGPStatus TGPFont::Create(const TGPFontFamily& Family, float EmSize, int32_t Style,
                          std::unique_ptr<TGPFont>& Font) {
    Font.reset();
    if (!GPStarted())
        return TGPStatus::GdiplusNotInitialized;
    // The mask lets the lowest four bits through: a style of 3 passes, while 16 is refused.
    if (!Finite(EmSize) || EmSize <= 0 || (Style & ~15))
        return TGPStatus::InvalidParameter;
    Font.reset(new TGPFont());
    Font->fFamily = Family.Name();
    Font->fEmSize = EmSize;
    Font->fStyle = Style;
    return TGPStatus::Ok;
}

TGPStatus TGPFont::CreateFromCanvas(TCanvas& Canvas, std::unique_ptr<TGPFont>& Font) {
    Font.reset();
    if (!GPStarted())
        return TGPStatus::GdiplusNotInitialized;
    EnsureGuiApplication();
    const TFont& f = Canvas.Font();
    QFont q = ToQFont(f);
    Font.reset(new TGPFont());
    Font->fFamily = q.family().toStdString();
    // pixelSize() is -1 when the Qt font is sized in points. The em size is then worked out at 96
    // pixels per inch: 9 points times 96 / 72 is 12 pixels.
    Font->fEmSize = q.pixelSize() > 0 ? static_cast<float>(q.pixelSize())
                                      : static_cast<float>(q.pointSizeF() * 96.0 / 72.0);
    int32_t style = 0;
    if (f.Style().Contains(TFontStyle::fsBold))
        style |= GPFontStyleBold;
    if (f.Style().Contains(TFontStyle::fsItalic))
        style |= GPFontStyleItalic;
    if (f.Style().Contains(TFontStyle::fsUnderline))
        style |= GPFontStyleUnderline;
    if (f.Style().Contains(TFontStyle::fsStrikeOut))
        style |= GPFontStyleStrikeout;
    Font->fStyle = style;
    // Covers a font that reports no usable size in either unit; Create would refuse an em size of
    // 0 or less as well.
    if (Font->fEmSize <= 0)
        Font->fEmSize = 12;
    return TGPStatus::Ok;
}

TGPStatus TGPStringFormat::Create(int32_t Flags, std::unique_ptr<TGPStringFormat>& Format) {
    Format.reset();
    if (!GPStarted())
        return TGPStatus::GdiplusNotInitialized;
    Format.reset(new TGPStringFormat());
    // The flags are taken unchecked. LayoutText looks at the no-wrap bit and DrawString at the
    // no-clip bit.
    Format->fFlags = Flags;
    return TGPStatus::Ok;
}

TGPStatus TGPStringFormat::GenericTypographic(std::unique_ptr<TGPStringFormat>& Format) {
    Format.reset();
    if (!GPStarted())
        return TGPStatus::GdiplusNotInitialized;
    Format.reset(new TGPStringFormat());
    // The no-clip flag lets DrawString paint beyond the layout box, and fTypographic makes
    // LayoutText drop the padding at the sides.
    Format->fFlags = GPStringFormatFlagsNoClip | GPStringFormatFlagsLineLimit;
    Format->fTypographic = true;
    return TGPStatus::Ok;
}

// ---------------------------------------------------------------------------
// Path

struct TGPPath::Impl {
    QPainterPath Path;
    // True means the next open shape starts a subpath of its own; false means it is joined to the
    // end of the current one.
    bool NewFigure = true;

    // After a line from (0, 0) to (10, 0), adding one from (10, 10) to (0, 10) also draws the link
    // from (10, 0) to (10, 10). A StartFigure() between them leaves the link out.
    void Begin(QPointF p) {
        if (NewFigure || Path.elementCount() == 0)
            Path.moveTo(p);
        else
            Path.lineTo(p);
        NewFigure = false;
    }
};

TGPStatus TGPPath::Create(TGPFillMode FillMode, std::unique_ptr<TGPPath>& Path) {
    Path.reset();
    if (!GPStarted())
        return TGPStatus::GdiplusNotInitialized;
    if (FillMode != TGPFillMode::Alternate && FillMode != TGPFillMode::Winding)
        return TGPStatus::InvalidParameter;
    Path.reset(new TGPPath());
    Path->fFillMode = FillMode;
    Path->fImpl = std::make_unique<Impl>();
    // The rule decides about overlapping parts: odd-even leaves a hole where two figures overlap,
    // while winding fills the overlap if both run the same way round.
    Path->fImpl->Path.setFillRule(FillMode == TGPFillMode::Winding ? Qt::WindingFill : Qt::OddEvenFill);
    return TGPStatus::Ok;
}

TGPPath::~TGPPath() = default;

TGPStatus TGPPath::AddLine(float X1, float Y1, float X2, float Y2) {
    if (!Finite(X1) || !Finite(Y1) || !Finite(X2) || !Finite(Y2))
        return TGPStatus::InvalidParameter;
    fImpl->Begin(QPointF(X1, Y1));
    fImpl->Path.lineTo(X2, Y2);
    return TGPStatus::Ok;
}

TGPStatus TGPPath::AddLines(const std::vector<TGPPointF>& Points) {
    if (Points.empty() || !FinitePoints(Points))
        return TGPStatus::InvalidParameter;
    fImpl->Begin(QPointF(Points[0].X, Points[0].Y));
    for (size_t i = 1; i < Points.size(); ++i)
        fImpl->Path.lineTo(Points[i].X, Points[i].Y);
    return TGPStatus::Ok;
}

TGPStatus TGPPath::AddArc(float X, float Y, float Width, float Height, float StartAngle, float SweepAngle) {
    // Unlike the ellipse and rectangle, an arc needs a positive width and height.
    if (!Finite(TGPRectF{X, Y, Width, Height}) || !Finite(StartAngle) || !Finite(SweepAngle) || Width <= 0 ||
        Height <= 0)
        return TGPStatus::InvalidParameter;
    QRectF r = Box(X, Y, Width, Height);
    // A throwaway path finds the arc's first point. Begin() moves or draws a line to it, after
    // which arcTo starts exactly at the current position and adds no link of its own.
    QPainterPath start;
    start.arcMoveTo(r, -StartAngle);
    fImpl->Begin(start.currentPosition());
    fImpl->Path.arcTo(r, -StartAngle, -SweepAngle);
    return TGPStatus::Ok;
}

TGPStatus TGPPath::AddRectangle(const TGPRectF& Rect) {
    if (!Finite(Rect))
        return TGPStatus::InvalidParameter;
    fImpl->Path.addRect(QRectF(Rect.X, Rect.Y, Rect.Width, Rect.Height));
    // The rectangle is a closed subpath. Without this flag the next open shape would be tied to
    // its corner by a line.
    fImpl->NewFigure = true;
    return TGPStatus::Ok;
}

TGPStatus TGPPath::AddEllipse(float X, float Y, float Width, float Height) {
    if (!Finite(TGPRectF{X, Y, Width, Height}))
        return TGPStatus::InvalidParameter;
    fImpl->Path.addEllipse(Box(X, Y, Width, Height));
    fImpl->NewFigure = true;
    return TGPStatus::Ok;
}

TGPStatus TGPPath::AddPolygon(const std::vector<TGPPointF>& Points) {
    if (Points.size() < 3 || !FinitePoints(Points))
        return TGPStatus::InvalidParameter;
    // The explicit move starts a separate subpath whatever NewFigure says, so a polygon is never
    // joined to what came before.
    fImpl->Path.moveTo(Points[0].X, Points[0].Y);
    for (size_t i = 1; i < Points.size(); ++i)
        fImpl->Path.lineTo(Points[i].X, Points[i].Y);
    fImpl->Path.closeSubpath();
    fImpl->NewFigure = true;
    return TGPStatus::Ok;
}

TGPStatus TGPPath::AddCurve(const std::vector<TGPPointF>& Points, float Tension) {
    if (Points.size() < 2 || !FinitePoints(Points) || !Finite(Tension))
        return TGPStatus::InvalidParameter;
    // AddCardinal does the joining itself, so Begin() is not used. The flag is cleared afterwards,
    // which lets a following open shape continue from the curve's last point.
    AddCardinal(fImpl->Path, Points, Tension, fImpl->NewFigure);
    fImpl->NewFigure = false;
    return TGPStatus::Ok;
}

TGPStatus TGPPath::AddString(const std::string& Text, const TGPFontFamily& Family, int32_t Style,
                             float EmSize, const TGPRectF& Layout, const TGPStringFormat* Format) {
    if (!Finite(Layout) || !Finite(EmSize) || EmSize <= 0)
        return TGPStatus::InvalidParameter;
    EnsureGuiApplication();
    QFont font = MakeQFont(Family.Name(), EmSize, Style, TGPTextRenderingHint::AntiAlias);
    // The same layout as for DrawString, so outlines and drawn text break into the same lines for
    // the same font and box. The outlines are added whole; the box does not clip them.
    TextLayoutResult lay = LayoutText(Text, font, Layout, Format);
    for (const auto& line : lay.Lines)
        fImpl->Path.addText(line.Baseline, font, line.Text);
    fImpl->NewFigure = true;
    return TGPStatus::Ok;
}

TGPStatus TGPPath::StartFigure() {
    fImpl->NewFigure = true;
    return TGPStatus::Ok;
}

TGPStatus TGPPath::CloseFigure() {
    if (fImpl->Path.elementCount() > 0)
        fImpl->Path.closeSubpath();
    fImpl->NewFigure = true;
    return TGPStatus::Ok;
}

TGPStatus TGPPath::Reset() {
    // A new QPainterPath starts with the odd-even rule, so the old rule is carried over; otherwise
    // a winding path would change its filling after a reset.
    Qt::FillRule rule = fImpl->Path.fillRule();
    fImpl->Path = QPainterPath();
    fImpl->Path.setFillRule(rule);
    fImpl->NewFigure = true;
    return TGPStatus::Ok;
}

TGPStatus TGPPath::GetBounds(TGPRectF& Bounds, const TGPMatrix* Matrix, const TGPPen* Pen) const {
    QPainterPath p = fImpl->Path;
    // The matrix is applied before the stroke is made, so it moves and scales the shape but leaves
    // the pen width as it is.
    if (Matrix)
        p = ToQ(*Matrix).map(p);
    QRectF r;
    if (Pen && Pen->Width() > 0) {
        // Stroking turns the outline into an area that can be measured: a flat-capped line at y =
        // 5 with a pen 4 wide gives a top of 3 and a height of 4. A pen of width 0 is left out and
        // the plain bounds are used.
        QPainterPathStroker st(ToQPen(*Pen));
        r = st.createStroke(p).boundingRect().united(p.boundingRect());
    } else {
        r = p.boundingRect();
    }
    Bounds = {static_cast<float>(r.x()), static_cast<float>(r.y()), static_cast<float>(r.width()),
              static_cast<float>(r.height())};
    return TGPStatus::Ok;
}

bool TGPPath::IsEmpty() const {
    // Qt also calls a path empty when it holds nothing but a starting move.
    return fImpl->Path.isEmpty();
}

// ---------------------------------------------------------------------------
// Image

struct TGPImage::Impl {
    QImage Image; // Format_ARGB32
};

TGPStatus TGPImage::FromBitmap(TBitmap& Bitmap, std::unique_ptr<TGPImage>& Image) {
    Image.reset();
    if (!GPStarted())
        return TGPStatus::GdiplusNotInitialized;
    if (Bitmap.Empty())
        return TGPStatus::InvalidParameter;
    QImage img = TBitmapAccess::ToImage32(Bitmap).convertToFormat(QImage::Format_ARGB32);
    // Qt reports a failed allocation by returning a null image.
    if (img.isNull())
        return TGPStatus::OutOfMemory;
    Image.reset(new TGPImage());
    Image->fImpl = std::make_unique<Impl>();
    Image->fImpl->Image = std::move(img);
    return TGPStatus::Ok;
}

TGPStatus TGPImage::Create(int32_t Width, int32_t Height, std::unique_ptr<TGPImage>& Image) {
    Image.reset();
    if (!GPStarted())
        return TGPStatus::GdiplusNotInitialized;
    if (Width <= 0 || Height <= 0)
        return TGPStatus::InvalidParameter;
    QImage img(Width, Height, QImage::Format_ARGB32);
    if (img.isNull())
        return TGPStatus::OutOfMemory;
    // The memory of a new QImage is not initialised; zeros make each pixel transparent black.
    img.fill(0);
    Image.reset(new TGPImage());
    Image->fImpl = std::make_unique<Impl>();
    Image->fImpl->Image = std::move(img);
    return TGPStatus::Ok;
}

TGPStatus TGPImage::FromScan0(int32_t Width, int32_t Height, int32_t Stride, const uint8_t* Scan0,
                              std::unique_ptr<TGPImage>& Image) {
    Image.reset();
    if (!GPStarted())
        return TGPStatus::GdiplusNotInitialized;
    // A row needs 4 bytes per pixel, so a width of 3 requires a stride of at least 12. Negative
    // strides are refused by the same test.
    if (Width <= 0 || Height <= 0 || !Scan0 || Stride < Width * 4)
        return TGPStatus::InvalidParameter;
    TGPStatus s = Create(Width, Height, Image);
    if (s != TGPStatus::Ok)
        return s;
    // Copying row by row skips padding: with a width of 3 and a stride of 16, 12 bytes are taken
    // and 4 passed over. The image holds its own pixels afterwards, so the caller may release the
    // source.
    for (int32_t y = 0; y < Height; ++y)
        std::memcpy(Image->fImpl->Image.scanLine(y), Scan0 + static_cast<ptrdiff_t>(y) * Stride,
                    static_cast<size_t>(Width) * 4);
    return TGPStatus::Ok;
}

TGPImage::~TGPImage() = default;
int32_t TGPImage::Width() const {
    return fImpl->Image.width();
}
int32_t TGPImage::Height() const {
    return fImpl->Image.height();
}
TGPARGB TGPImage::Pixel(int32_t X, int32_t Y) const {
    // Outside the image the result is 0, the same value as a fully transparent black pixel inside
    // it.
    if (X < 0 || Y < 0 || X >= Width() || Y >= Height())
        return 0;
    return fImpl->Image.pixel(X, Y);
}

// ---------------------------------------------------------------------------
// Graphics

// An open batch on a 24-bit bitmap: the 32-bit picture of the bitmap's rows painted so far
// (a row is widened when a call first touches it) and the painter kept on it.
struct TGPBatch {
    // While false, PaintWith uses a scratch picture for each call and writes it back at once.
    bool Open = false;
    QImage Image;                // Format_RGB32, the bitmap's size
    std::vector<uint8_t> Loaded; // per row: widened from the bitmap
    std::unique_ptr<QPainter> Painter;
    QPainter::RenderHints FreshHints;   // a new painter's hints
    // Left greater than Right, as in the initial 0 and -1, means that nothing has been painted.
    // One span of columns serves all loaded rows.
    int DirtyLeft = 0, DirtyRight = -1; // the columns painted, inclusive
};

struct TGPGraphics::Impl {
    // The factories set one of these two pointers. Neither target is owned, so it has to outlive
    // the graphics object.
    TBitmap* Bitmap = nullptr;         // target bitmap, or
    TGPImage* Image = nullptr;         // target image
    // Stays the identity for bitmap and image targets. For a canvas it is read once, at creation,
    // so later changes to the canvas's transform are not followed.
    QTransform Device;                 // target square space -> device pixels (squares)
    std::optional<QRegion> DeviceClip; // the canvas's clip at creation
    // Since it is stored in device space, a later change of the world transform does not move it.
    std::optional<QPainterPath> Clip;  // our clip, in device space
    QSize DeviceSize;
    TGPBatch Batch;
};

namespace {

enum class Space { Fill, Stroke };

// User space to device square space. Strokes are centred on pixel centres; without
// smoothing a little less than half a pixel, so that the aliased rasteriser, which breaks
// ties of pixel centres on a line end towards the far side, takes the start point and
// leaves out the end point of a line, as the class-library canvas does.
QTransform UserToDevice(const TGPMatrix& world, const TGPGraphics::Impl& impl, Space space, bool aa = true) {
    // The order matters: world transform first, then the half-pixel shift, then the device
    // transform. The shift is therefore half a unit of the target's square space, however strongly
    // the world transform scales.
    QTransform t = ToQ(world);
    if (space == Space::Stroke) {
        // Without smoothing the shift is 0.484375. A line from x = 2 to x = 5 then spans 2.484 ..
        // 5.484 and contains the centres 2.5, 3.5 and 4.5: pixels 2 to 4 are painted and 5 is left
        // out.
        const qreal o = aa ? 0.5 : 0.5 - 1.0 / 64;
        t = t * QTransform::fromTranslate(o, o);
    }
    return t * impl.Device;
}

} // namespace

TGPStatus TGPGraphics::FromCanvas(TCanvas& Canvas, std::unique_ptr<TGPGraphics>& Graphics) {
    Graphics.reset();
    if (!GPStarted())
        return TGPStatus::GdiplusNotInitialized;
    // A canvas without a bitmap behind it cannot be drawn on here.
    TBitmap* target = TCanvasAccess::Target(Canvas);
    if (!target)
        return TGPStatus::InvalidParameter;
    Graphics.reset(new TGPGraphics());
    Graphics->fImpl = std::make_unique<Impl>();
    Graphics->fImpl->Bitmap = target;
    Graphics->fImpl->Device = TCanvasAccess::CanvasQtTransform(Canvas);
    Graphics->fImpl->DeviceClip = TCanvasAccess::DeviceClip(Canvas);
    return TGPStatus::Ok;
}

TGPStatus TGPGraphics::FromBitmap(TBitmap& Bitmap, std::unique_ptr<TGPGraphics>& Graphics) {
    Graphics.reset();
    if (!GPStarted())
        return TGPStatus::GdiplusNotInitialized;
    Graphics.reset(new TGPGraphics());
    Graphics->fImpl = std::make_unique<Impl>();
    Graphics->fImpl->Bitmap = &Bitmap;
    return TGPStatus::Ok;
}

TGPStatus TGPGraphics::FromImage(TGPImage& Image, std::unique_ptr<TGPGraphics>& Graphics) {
    Graphics.reset();
    if (!GPStarted())
        return TGPStatus::GdiplusNotInitialized;
    Graphics.reset(new TGPGraphics());
    Graphics->fImpl = std::make_unique<Impl>();
    Graphics->fImpl->Image = &Image;
    return TGPStatus::Ok;
}

TGPGraphics::~TGPGraphics() {
    // An open batch is written back even if EndBatch() was not called, so the bitmap must still
    // exist at this point.
    if (fImpl)
        EndBatch();
}

namespace {

// The 3-byte rows (blue, green, red) of a bitmap widened into a 32-bit picture and narrowed
// back (the bytes keep their order; the fourth byte is opaque).
void WidenRow(const uint8_t* src, uint8_t* dst, int w) {
    for (int x = 0; x < w; ++x, src += 3, dst += 4)
        dst[0] = src[0], dst[1] = src[1], dst[2] = src[2], dst[3] = 0xFF;
}
void NarrowRow(const uint8_t* src, uint8_t* dst, int w) {
    for (int x = 0; x < w; ++x, src += 4, dst += 3)
        dst[0] = src[0], dst[1] = src[1], dst[2] = src[2];
}

// Writes a batch's painted columns of its widened rows back into the bitmap and forgets the
// rows (the painter ends first, so that everything it drew is in the picture).
void WriteBackBatch(TGPBatch& b, TBitmap* bitmap) {
    // The painter also has to be gone before the picture is replaced or moved, because it refers
    // to that picture.
    if (b.Painter)
        b.Painter->end();
    b.Painter.reset();
    // The rows go back only while the bitmap still has the picture's size; after a resize the row
    // and column offsets would point at other pixels.
    if (bitmap && b.DirtyLeft <= b.DirtyRight && bitmap->Width() == b.Image.width() &&
        bitmap->Height() == b.Image.height()) {
        // With columns 10 to 19 painted, 10 pixels per row are copied, starting at byte 40 of the
        // picture and byte 30 of the bitmap.
        const int l = b.DirtyLeft, w = b.DirtyRight - b.DirtyLeft + 1;
        for (int y = 0; y < b.Image.height(); ++y)
            if (b.Loaded[static_cast<size_t>(y)])
                NarrowRow(b.Image.constScanLine(y) + size_t(l) * 4, bitmap->ScanLine(y) + size_t(l) * 3, w);
        bitmap->Modified();
    }
    // With the flags cleared, the next call reads its rows from the bitmap again. Flush() relies
    // on this: the batch stays open and picks up what was drawn on the bitmap in between.
    std::fill(b.Loaded.begin(), b.Loaded.end(), uint8_t{0});
    b.DirtyLeft = 0, b.DirtyRight = -1;
}

} // namespace

void TGPGraphics::BeginBatch() {
    // Just raises the flag; the picture and painter are made by the first call that needs them.
    // Code that reads or changes the bitmap by another way during the batch needs a Flush() first,
    // as the bitmap lags behind.
    fImpl->Batch.Open = true;
}

namespace {
// The picture of the thread's last batch, kept for its next batch of the same size: a view
// repaints in one batch per frame, and a new picture of a client area costs the page faults
// of its memory at every frame (a fifth of a fast repaint of a thousand shapes).
thread_local QImage tSpareBatchImage;
} // namespace

void TGPGraphics::EndBatch() {
    TGPBatch& b = fImpl->Batch;
    if (!b.Open)
        return;
    // Must come before the picture is given away below: it ends the painter and copies the pixels
    // out.
    WriteBackBatch(b, fImpl->Bitmap);
    b.Open = false;
    // A batch that painted nothing has no picture, and the test keeps it from replacing a useful
    // spare with an empty one.
    if (!b.Image.isNull())
        tSpareBatchImage = std::move(b.Image);
    // Resetting the picture and the row flags makes the next batch see a size mismatch and set
    // itself up afresh.
    b.Image = QImage();
    b.Loaded.clear();
}

bool TGPGraphics::InBatch() const {
    return fImpl->Batch.Open;
}

TGPStatus TGPGraphics::SetSmoothingMode(TGPSmoothingMode Mode) {
    if (static_cast<int32_t>(Mode) < 0 || static_cast<int32_t>(Mode) > 4)
        return TGPStatus::InvalidParameter;
    fSmoothing = Mode;
    return TGPStatus::Ok;
}

TGPStatus TGPGraphics::SetInterpolationMode(TGPInterpolationMode Mode) {
    if (static_cast<int32_t>(Mode) < 0 || static_cast<int32_t>(Mode) > 7)
        return TGPStatus::InvalidParameter;
    fInterpolation = Mode;
    return TGPStatus::Ok;
}

TGPStatus TGPGraphics::SetTextRenderingHint(TGPTextRenderingHint Hint) {
    if (static_cast<int32_t>(Hint) < 0 || static_cast<int32_t>(Hint) > 5)
        return TGPStatus::InvalidParameter;
    fTextHint = Hint;
    return TGPStatus::Ok;
}

TGPStatus TGPGraphics::SetCompositingMode(TGPCompositingMode Mode) {
    if (Mode != TGPCompositingMode::SourceOver && Mode != TGPCompositingMode::SourceCopy)
        return TGPStatus::InvalidParameter;
    fCompositing = Mode;
    return TGPStatus::Ok;
}

TGPStatus TGPGraphics::SetCompositingQuality(TGPCompositingQuality Quality) {
    if (static_cast<int32_t>(Quality) < 0 || static_cast<int32_t>(Quality) > 4)
        return TGPStatus::InvalidParameter;
    fCompositingQuality = Quality;
    return TGPStatus::Ok;
}

TGPStatus TGPGraphics::SetWorldTransform(const TGPMatrix& M) {
    // A matrix that flattens the plane to a line or a point is refused, which leaves the previous
    // transform in force. ScaleWorldTransform turns away a factor of 0 to the same end.
    if (!ToQ(M).isInvertible())
        return TGPStatus::InvalidParameter;
    fWorld = M;
    return TGPStatus::Ok;
}

TGPStatus TGPGraphics::GetWorldTransform(TGPMatrix& M) const {
    M = fWorld;
    return TGPStatus::Ok;
}

TGPStatus TGPGraphics::ResetWorldTransform() {
    fWorld.Reset();
    return TGPStatus::Ok;
}

TGPStatus TGPGraphics::RotateWorldTransform(float Angle, TGPMatrixOrder Order) {
    if (!Finite(Angle))
        return TGPStatus::InvalidParameter;
    // The order is passed on to the matrix: prepended, the turn happens in the coordinates the
    // caller draws in; otherwise it acts on the result of the transform so far.
    fWorld.Rotate(Angle, Order);
    return TGPStatus::Ok;
}

TGPStatus TGPGraphics::TranslateWorldTransform(float DX, float DY, TGPMatrixOrder Order) {
    if (!Finite(DX) || !Finite(DY))
        return TGPStatus::InvalidParameter;
    fWorld.Translate(DX, DY, Order);
    return TGPStatus::Ok;
}

TGPStatus TGPGraphics::ScaleWorldTransform(float SX, float SY, TGPMatrixOrder Order) {
    if (!Finite(SX) || !Finite(SY) || SX == 0 || SY == 0)
        return TGPStatus::InvalidParameter;
    fWorld.Scale(SX, SY, Order);
    return TGPStatus::Ok;
}

TGPStatus TGPGraphics::SetClipRect(const TGPRectF& Rect, TGPCombineMode Mode) {
    if (!Finite(Rect))
        return TGPStatus::InvalidParameter;
    QPainterPath p;
    // Negative sizes are turned round: X = 10 with a width of -4 becomes the span 6 .. 10.
    p.addRect(QRectF(Rect.X, Rect.Y, Rect.Width, Rect.Height).normalized());
    // The rectangle is mapped with the world transform of this moment. Fill space is used, without
    // the half-pixel shift, so whole coordinates fall on pixel edges.
    p = UserToDevice(fWorld, *fImpl, Space::Fill).map(p);
    // Intersecting with no clip set is the same as setting one. Every mode other than Intersect
    // replaces the old clip.
    if (Mode == TGPCombineMode::Intersect && fImpl->Clip)
        fImpl->Clip = fImpl->Clip->intersected(p);
    else
        fImpl->Clip = p;
    return TGPStatus::Ok;
}

TGPStatus TGPGraphics::ResetClip() {
    // Removes the clip set through SetClipRect; the clip taken from the canvas at creation
    // remains.
    fImpl->Clip.reset();
    return TGPStatus::Ok;
}

TGPStatus TGPGraphics::Flush() {
    // The batch remains open afterwards; its picture is kept and filled again row by row as
    // needed.
    if (fImpl->Batch.Open)
        WriteBackBatch(fImpl->Batch, fImpl->Bitmap);
    return TGPStatus::Ok;
}

// ---------------------------------------------------------------------------
// Painting

namespace {

// Line-end decorations for caps Qt has no pen style for.
void DrawCap(QPainterPath& out, QPointF end, QPointF dir, TGPLineCap cap, qreal w) {
    qreal len = std::hypot(dir.x(), dir.y());
    // Two coinciding points give no direction to place a cap along, and dividing by the length
    // would fail.
    if (len <= 0)
        return;
    QPointF u = dir / len;    // pointing outwards, along the line
    QPointF n(-u.y(), u.x()); // normal
    // Half the pen width but at least 0.5, so that caps of very thin pens keep a visible size.
    const qreal h = std::max<qreal>(w, 1.0) / 2;
    QPainterPath s;
    switch (cap) {
    case TGPLineCap::Square:
        // With a width of 4, h is 2: the square begins at the line's end and reaches 2 beyond it.
        s.addPolygon(QPolygonF({end + n * h, end + n * h + u * h, end - n * h + u * h, end - n * h}));
        break;
    case TGPLineCap::Round:
        s.addEllipse(end, h, h);
        break;
    case TGPLineCap::Triangle:
        s.addPolygon(QPolygonF({end + n * h, end + u * h, end - n * h}));
        break;
    case TGPLineCap::SquareAnchor: {
        // The anchor is one and a half pen widths across: a width of 4 gives a square with sides
        // of 6, centred on the line's end. The round anchor gets the matching radius of 3.
        const qreal a = 2 * h * 1.5;
        s.addPolygon(QPolygonF(
            {end + (n + u) * a / 2, end + (n - u) * a / 2, end - (n + u) * a / 2, end - (n - u) * a / 2}));
        break;
    }
    case TGPLineCap::RoundAnchor:
        s.addEllipse(end, 2 * h * 1.5 / 2 * 1.0, 2 * h * 1.5 / 2 * 1.0);
        break;
    case TGPLineCap::DiamondAnchor: {
        // Here a is the distance from the centre to each corner, so a width of 4 gives a diamond
        // 12 from tip to tip.
        const qreal a = 2 * h * 1.5;
        s.addPolygon(QPolygonF({end + u * a, end + n * a, end - u * a, end - n * a}));
        break;
    }
    case TGPLineCap::ArrowAnchor: {
        // Two pen widths long and wide: for a width of 4, the tip lies 4 beyond the line's end and
        // the base 4 behind it, reaching 4 to each side.
        const qreal a = 4 * h;
        s.addPolygon(QPolygonF({end + u * a / 2, end - u * a / 2 + n * a / 2, end - u * a / 2 - n * a / 2}));
        break;
    }
    default:
        return;
    }
    s.closeSubpath();
    out.addPath(s);
}

// Shapes for the caps that the Qt pen does not draw, at the open ends of every subpath.
QPainterPath CapShapes(const QPainterPath& path, const TGPPen& pen) {
    QPainterPath out;
    // The same condition as in ToQPen, so a cap is drawn either by the pen or by the shapes here.
    // If the two tests drifted apart, caps would appear twice or vanish.
    if (pen.StartCap() == pen.EndCap() && QtNativeCap(pen.StartCap()))
        return out;
    const qreal w = pen.Width();
    const int n = path.elementCount();
    int i = 0;
    while (i < n) {
        int start = i;
        int end = i + 1;
        // A subpath runs until the next move element, so every figure of a path gets its own pair
        // of caps.
        while (end < n && !path.elementAt(end).isMoveTo())
            ++end;
        // subpath elements [start, end)
        if (end - start >= 2) {
            QPointF first = path.elementAt(start), second = path.elementAt(start + 1);
            QPointF last = path.elementAt(end - 1), before = path.elementAt(end - 2);
            // A figure that returns to its first point has no open ends. Two equal points alone do
            // not count as closed.
            const bool closed = first == last && end - start > 2;
            if (!closed) {
                int k = start + 1;
                // Points equal to the end are skipped, since they would give no direction. On a
                // curve the neighbouring elements are control points, so the cap follows the
                // tangent there.
                while (k < end - 1 && QPointF(path.elementAt(k)) == first)
                    second = path.elementAt(++k);
                k = end - 2;
                while (k > start && QPointF(path.elementAt(k)) == last)
                    before = path.elementAt(--k);
                // Both differences point away from the line, as DrawCap expects.
                DrawCap(out, first, first - second, pen.StartCap(), w);
                DrawCap(out, last, last - before, pen.EndCap(), w);
            }
        }
        i = end;
    }
    return out;
}

} // namespace

// Runs Paint with a painter set up for this graphics object (clip, modes, transform
// UserToDevice(space)). UserBounds bounds what will be painted, in user space.
template <typename F>
static TGPStatus PaintWith(TGPGraphics& g, TGPGraphics::Impl& impl, const TGPMatrix& world, Space space,
                           QRectF UserBounds, TGPSmoothingMode smoothing, TGPInterpolationMode interp,
                           TGPCompositingMode comp, F&& Paint) {
    // Just these two modes smooth edges; the result also selects the stroke shift in UserToDevice.
    const bool aa = smoothing == TGPSmoothingMode::AntiAlias || smoothing == TGPSmoothingMode::HighQuality;
    const QTransform t = UserToDevice(world, impl, space, aa);
    const QSize size = impl.Image
                           ? impl.Image->Data().Image.size()
                           : (impl.Bitmap ? QSize(impl.Bitmap->Width(), impl.Bitmap->Height()) : QSize());
    // The touched device area, clamped in floating point first (coordinates may be huge).
    const QRectF limit(-4, -4, size.width() + 8.0, size.height() + 8.0);
    QRectF devF = t.mapRect(UserBounds);
    // When the mapped bounds are no longer finite numbers, the whole target is assumed to be
    // touched.
    if (!std::isfinite(devF.left()) || !std::isfinite(devF.top()) || !std::isfinite(devF.width()) ||
        !std::isfinite(devF.height()))
        devF = limit;
    devF = devF.intersected(limit);
    // The area is rounded outwards and widened by 2 pixels, so that smoothed edges are not cut off
    // at its border.
    QRect devBounds = devF.toAlignedRect().adjusted(-2, -2, 2, 2);
    // A smaller area means fewer pixels to copy on the scratch routes. The clip itself is still
    // applied by the painter, as its outline need not be a rectangle.
    if (impl.Clip)
        devBounds &= impl.Clip->boundingRect().intersected(limit).toAlignedRect().adjusted(-1, -1, 1, 1);
    if (impl.DeviceClip)
        devBounds &= impl.DeviceClip->boundingRect();

    auto setup = [&](QPainter& p) {
        // Clips are in device space and are set before the transform below; on a scratch picture
        // the offset already on the painter shifts them into place. The first clip replaces, later
        // ones intersect, including one the painter arrives with.
        if (impl.DeviceClip)
            p.setClipRegion(*impl.DeviceClip, p.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
        if (impl.Clip)
            p.setClipPath(*impl.Clip, p.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
        p.setRenderHint(QPainter::Antialiasing, aa);
        p.setRenderHint(QPainter::SmoothPixmapTransform, interp != TGPInterpolationMode::NearestNeighbor &&
                                                             interp != TGPInterpolationMode::LowQuality);
        p.setCompositionMode(comp == TGPCompositingMode::SourceCopy ? QPainter::CompositionMode_Source
                                                                    : QPainter::CompositionMode_SourceOver);
        // Passing true combines t with the transform already on the painter, so the offset of a
        // scratch picture is kept.
        p.setTransform(t, true);
        Paint(p, t);
    };

    if (impl.Image) {
        QImage& img = impl.Image->Data().Image;
        // Images already have 32 bits per pixel, so they are painted in place without a copy.
        devBounds &= img.rect();
        if (devBounds.isEmpty())
            return TGPStatus::Ok;
        QPainter p(&img);
        setup(p);
        return TGPStatus::Ok;
    }
    if (!impl.Bitmap)
        return TGPStatus::WrongState;
    // After this cut the rows and columns used below lie inside the bitmap, which the direct
    // pointer arithmetic on its scan lines depends on.
    devBounds &= QRect(0, 0, impl.Bitmap->Width(), impl.Bitmap->Height());
    if (devBounds.isEmpty())
        return TGPStatus::Ok;
    if (impl.Bitmap->PixelFormat() == TPixelFormat::pf24bit) {
        // Qt paints 3-byte rows span by span through conversions; a 32-bit copy of the
        // touched area painted and written back is several times faster.
        QImage& rows = TBitmapAccess::Image(*impl.Bitmap);
        if (rows.isNull())
            return TGPStatus::Ok;
        const int w = devBounds.width(), h = devBounds.height();
        if (rows.format() == QImage::Format_BGR888 && impl.Batch.Open) {
            TGPBatch& b = impl.Batch;
            const int W = impl.Bitmap->Width(), H = impl.Bitmap->Height();
            // True for the first call of a batch and after the bitmap has changed size. The
            // write-back also ends a painter that still refers to the old picture.
            if (b.Image.width() != W || b.Image.height() != H) {
                WriteBackBatch(b, impl.Bitmap);
                // A spare picture holds old pixels, which does no harm: each row is loaded from
                // the bitmap before it is painted, and rows not loaded are not written back.
                if (tSpareBatchImage.width() == W && tSpareBatchImage.height() == H)
                    b.Image = std::move(tSpareBatchImage);
                else
                    b.Image = QImage(W, H, QImage::Format_RGB32);
                tSpareBatchImage = QImage();
                if (b.Image.isNull())
                    return TGPStatus::OutOfMemory;
                b.Loaded.assign(static_cast<size_t>(H), 0);
            }
            // The rows this call touches come from the bitmap when they are new to the batch
            // (written through the picture's own pointer: the painter may be active on it).
            uchar* const bits = b.Image.bits();
            const qsizetype stride = b.Image.bytesPerLine();
            for (int y = devBounds.top(); y <= devBounds.bottom(); ++y) {
                if (b.Loaded[static_cast<size_t>(y)])
                    continue;
                // The full row is widened and not just the touched columns, because the flag
                // stands for the whole row and a later call may paint elsewhere in it.
                WidenRow(impl.Bitmap->ScanLine(y), bits + stride * y, W);
                b.Loaded[static_cast<size_t>(y)] = 1;
            }
            // Painting columns 10 to 19 and then 40 to 49 gives the span 10 to 49; the columns
            // between hold the bitmap's own values and go back unchanged.
            if (b.DirtyLeft > b.DirtyRight)
                b.DirtyLeft = devBounds.left(), b.DirtyRight = devBounds.right();
            else
                b.DirtyLeft = std::min(b.DirtyLeft, devBounds.left()),
                b.DirtyRight = std::max(b.DirtyRight, devBounds.right());
            if (!b.Painter) {
                b.Painter = std::make_unique<QPainter>();
                if (!b.Painter->begin(&b.Image)) {
                    b.Painter.reset();
                    return TGPStatus::GenericError;
                }
                b.FreshHints = b.Painter->renderHints();
            }
            // Each call finds the painter in the state a new one would be in after the set-up
            // above; only what differs from the previous call is changed (each change makes Qt
            // recompute its blending state, which a row of shapes in one state need not pay).
            // No clip to the call's area: the area bounds what the call paints, and a clip
            // rectangle takes Qt's clipped blending, which rounds translucent colours a level
            // differently.
            QPainter& p = *b.Painter;
            // Drops the clip of the previous call, including the layout box that DrawString sets
            // inside its paint step.
            if (p.hasClipping())
                p.setClipping(false);
            if (impl.DeviceClip || impl.Clip) {
                // Clips are set as on a new painter: device space, the new painter's hints.
                p.resetTransform();
                // setRenderHints with false clears the hints that are on, and the second call
                // switches on the wanted ones. Setting alone would leave old hints active.
                p.setRenderHints(p.renderHints(), false);
                p.setRenderHints(b.FreshHints, true);
                if (impl.DeviceClip)
                    p.setClipRegion(*impl.DeviceClip, p.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
                if (impl.Clip)
                    p.setClipPath(*impl.Clip, p.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
            }
            QPainter::RenderHints hints = b.FreshHints;
            hints.setFlag(QPainter::Antialiasing, aa);
            hints.setFlag(QPainter::SmoothPixmapTransform, interp != TGPInterpolationMode::NearestNeighbor &&
                                                               interp != TGPInterpolationMode::LowQuality);
            // Also undoes hints that a paint step changed by itself, such as the text smoothing in
            // DrawString.
            if (p.renderHints() != hints) {
                p.setRenderHints(p.renderHints(), false);
                p.setRenderHints(hints, true);
            }
            const QPainter::CompositionMode mode = comp == TGPCompositingMode::SourceCopy
                                                       ? QPainter::CompositionMode_Source
                                                       : QPainter::CompositionMode_SourceOver;
            if (p.compositionMode() != mode)
                p.setCompositionMode(mode);
            // Set outright and not combined: the batch picture has the bitmap's size and origin,
            // so there is no offset to keep.
            if (p.transform() != t)
                p.setTransform(t);
            // The bitmap is not marked as modified here, since its pixels change only when
            // WriteBackBatch copies them.
            Paint(p, t);
            return TGPStatus::Ok;
        }
        if (rows.format() == QImage::Format_BGR888) {
            // The area's rows widened straight into the 32-bit picture and narrowed back (the
            // bytes keep their order: blue, green, red, then an opaque fourth byte), without
            // a copy of the area first or the general conversions.
            QImage scratch(w, h, QImage::Format_RGB32);
            if (scratch.isNull())
                return TGPStatus::OutOfMemory;
            for (int y = 0; y < h; ++y)
                WidenRow(impl.Bitmap->ScanLine(devBounds.top() + y) + size_t(devBounds.left()) * 3,
                         scratch.scanLine(y), w);
            {
                // The inner block ends the painter before the rows are read back. The translation
                // puts the area's top left corner at (0, 0) of the scratch picture.
                QPainter p(&scratch);
                p.translate(-devBounds.left(), -devBounds.top());
                setup(p);
            }
            // Just the columns of the area are replaced: with a left edge of 10, writing starts at
            // byte 30 of each row.
            for (int y = 0; y < h; ++y)
                NarrowRow(scratch.constScanLine(y),
                          impl.Bitmap->ScanLine(devBounds.top() + y) + size_t(devBounds.left()) * 3, w);
            impl.Bitmap->Modified();
            return TGPStatus::Ok;
        }
        // Rows in another 24-bit layout go through Qt's own conversions to 32 bits and back.
        QImage scratch = rows.copy(devBounds).convertToFormat(QImage::Format_RGB32);
        if (scratch.isNull())
            return TGPStatus::OutOfMemory;
        {
            QPainter p(&scratch);
            p.translate(-devBounds.left(), -devBounds.top());
            setup(p);
        }
        const QImage back = scratch.convertToFormat(QImage::Format_BGR888);
        const size_t bytes = static_cast<size_t>(w) * 3;
        for (int y = 0; y < h; ++y)
            std::memcpy(impl.Bitmap->ScanLine(devBounds.top() + y) +
                            static_cast<size_t>(devBounds.left()) * 3,
                        back.constScanLine(y), bytes);
        impl.Bitmap->Modified();
        return TGPStatus::Ok;
    }
    // Bitmaps of other pixel formats are painted through the scope, limited to the touched area.
    TQtPaintScope scope(*impl.Bitmap, devBounds);
    QPainter* p = scope.Painter();
    if (!p)
        return TGPStatus::Ok;
    setup(*p);
    // The scope is ended before the bitmap is marked as modified, so the painting is over by then.
    scope.End();
    impl.Bitmap->Modified();
    (void)g;
    return TGPStatus::Ok;
}

namespace {
qreal StrokeMargin(const TGPPen& pen) {
    // Miter joins reach up to the miter limit (10) times half the width; anchors 2 widths.
    return std::max<qreal>(1.0, pen.Width()) * 6 + 2;
}
} // namespace

// For use inside TGPGraphics methods, whose fields it names; body can use p and t. A comma in body
// outside round brackets would be taken as the start of another macro argument.
#define RS_GP_PAINT(space, bounds, body)                                                                     \
    PaintWith(*this, *fImpl, fWorld, space, bounds, fSmoothing, fInterpolation, fCompositing,                \
              [&](QPainter& p, const QTransform& t) {                                                        \
                  (void)t;                                                                                   \
                  body;                                                                                      \
              })

// A fully transparent colour blended over the pixels leaves them as they are (a clear brush
// or pen is one): nothing to paint, and no picture of the area to make.
static bool LeavesPixels(TGPARGB Color, TGPCompositingMode cm) {
    // The top byte is the alpha. With SourceCopy a transparent colour does replace the pixels, so
    // that mode may not be skipped.
    return (Color >> 24) == 0 && cm != TGPCompositingMode::SourceCopy;
}

static TGPStatus StrokePath(TGPGraphics& g, TGPGraphics::Impl& impl, const TGPMatrix& world,
                            TGPSmoothingMode sm, TGPInterpolationMode im, TGPCompositingMode cm,
                            const TGPPen& pen, const QPainterPath& path) {
    if (path.isEmpty() || LeavesPixels(pen.Color(), cm))
        return TGPStatus::Ok;
    const qreal m = StrokeMargin(pen);
    // The control points enclose a curve, so their rectangle is a cheap upper bound; the margin
    // adds the width, joins and caps of the pen.
    QRectF b = path.controlPointRect().adjusted(-m, -m, m, m);
    return PaintWith(g, impl, world, Space::Stroke, b, sm, im, cm, [&](QPainter& p, const QTransform&) {
        QPen qp = ToQPen(pen);
        p.strokePath(path, qp);
        // Caps without a Qt style are filled under the same transform as the stroke and in the
        // pen's colour, so they line up with the ends of the line.
        QPainterPath caps = CapShapes(path, pen);
        if (!caps.isEmpty())
            p.fillPath(caps, qp.brush());
    });
}

static TGPStatus FillPathWith(TGPGraphics& g, TGPGraphics::Impl& impl, const TGPMatrix& world,
                              TGPSmoothingMode sm, TGPInterpolationMode im, TGPCompositingMode cm,
                              const TGPBrush& brush, const QPainterPath& path) {
    // The shortcut applies to solid brushes alone, since a hatch or gradient has a second colour
    // that may still be visible.
    if (path.isEmpty() || (brush.Type() == TGPBrushType::SolidColor && LeavesPixels(brush.Color(), cm)))
        return TGPStatus::Ok;
    QRectF b = path.controlPointRect();
    // The brush is built inside the paint step because a hatch needs the final transform t in
    // order to cancel it.
    return PaintWith(g, impl, world, Space::Fill, b, sm, im, cm,
                     [&](QPainter& p, const QTransform& t) { p.fillPath(path, ToQBrush(brush, t)); });
}

#define RS_GP_STROKE(path)                                                                                   \
    StrokePath(*this, *fImpl, fWorld, fSmoothing, fInterpolation, fCompositing, *Pen, path)
#define RS_GP_FILL(path)                                                                                     \
    FillPathWith(*this, *fImpl, fWorld, fSmoothing, fInterpolation, fCompositing, *Brush, path)

TGPStatus TGPGraphics::DrawLine(const TGPPen* Pen, float X1, float Y1, float X2, float Y2) {
    if (!Pen || !Finite(X1) || !Finite(Y1) || !Finite(X2) || !Finite(Y2))
        return TGPStatus::InvalidParameter;
    QPainterPath path(QPointF(X1, Y1));
    path.lineTo(X2, Y2);
    return RS_GP_STROKE(path);
}

TGPStatus TGPGraphics::DrawLines(const TGPPen* Pen, const std::vector<TGPPointF>& Points) {
    if (!Pen || Points.size() < 2 || !FinitePoints(Points))
        return TGPStatus::InvalidParameter;
    QPainterPath path;
    // The polygon is added as an open subpath, so both ends can carry caps.
    path.addPolygon(ToPolygon(Points));
    return RS_GP_STROKE(path);
}

TGPStatus TGPGraphics::DrawRectangle(const TGPPen* Pen, float X, float Y, float Width, float Height) {
    if (!Pen || !Finite(TGPRectF{X, Y, Width, Height}))
        return TGPStatus::InvalidParameter;
    QPainterPath path;
    // The outline is centred on pixel centres: a rectangle of width 10 at X = 0 with a 1-pixel pen
    // marks columns 0 and 10, while filling it covers 0 to 9.
    path.addRect(Box(X, Y, Width, Height));
    return RS_GP_STROKE(path);
}

TGPStatus TGPGraphics::FillRectangle(const TGPBrush* Brush, float X, float Y, float Width, float Height) {
    if (!Brush || !Finite(TGPRectF{X, Y, Width, Height}))
        return TGPStatus::InvalidParameter;
    // An empty or negative size is not an error; there is simply nothing to fill.
    if (Width <= 0 || Height <= 0)
        return TGPStatus::Ok;
    QPainterPath path;
    path.addRect(Box(X, Y, Width, Height));
    return RS_GP_FILL(path);
}

TGPStatus TGPGraphics::DrawEllipse(const TGPPen* Pen, float X, float Y, float Width, float Height) {
    if (!Pen || !Finite(TGPRectF{X, Y, Width, Height}))
        return TGPStatus::InvalidParameter;
    QPainterPath path;
    path.addEllipse(Box(X, Y, Width, Height));
    return RS_GP_STROKE(path);
}

TGPStatus TGPGraphics::FillEllipse(const TGPBrush* Brush, float X, float Y, float Width, float Height) {
    if (!Brush || !Finite(TGPRectF{X, Y, Width, Height}))
        return TGPStatus::InvalidParameter;
    if (Width <= 0 || Height <= 0)
        return TGPStatus::Ok;
    QPainterPath path;
    path.addEllipse(Box(X, Y, Width, Height));
    return RS_GP_FILL(path);
}

TGPStatus TGPGraphics::DrawArc(const TGPPen* Pen, float X, float Y, float Width, float Height,
                               float StartAngle, float SweepAngle) {
    if (!Pen || !Finite(TGPRectF{X, Y, Width, Height}) || !Finite(StartAngle) || !Finite(SweepAngle))
        return TGPStatus::InvalidParameter;
    return RS_GP_STROKE(ArcPath(X, Y, Width, Height, StartAngle, SweepAngle, false));
}

TGPStatus TGPGraphics::DrawPie(const TGPPen* Pen, float X, float Y, float Width, float Height,
                               float StartAngle, float SweepAngle) {
    if (!Pen || !Finite(TGPRectF{X, Y, Width, Height}) || !Finite(StartAngle) || !Finite(SweepAngle))
        return TGPStatus::InvalidParameter;
    return RS_GP_STROKE(ArcPath(X, Y, Width, Height, StartAngle, SweepAngle, true));
}

TGPStatus TGPGraphics::FillPie(const TGPBrush* Brush, float X, float Y, float Width, float Height,
                               float StartAngle, float SweepAngle) {
    if (!Brush || !Finite(TGPRectF{X, Y, Width, Height}) || !Finite(StartAngle) || !Finite(SweepAngle))
        return TGPStatus::InvalidParameter;
    return RS_GP_FILL(ArcPath(X, Y, Width, Height, StartAngle, SweepAngle, true));
}

TGPStatus TGPGraphics::DrawPolygon(const TGPPen* Pen, const std::vector<TGPPointF>& Points) {
    if (!Pen || Points.size() < 2 || !FinitePoints(Points))
        return TGPStatus::InvalidParameter;
    QPainterPath path;
    path.addPolygon(ToPolygon(Points));
    // Joins the last point to the first, so the corner there gets a line join and CapShapes sees a
    // closed figure.
    path.closeSubpath();
    return RS_GP_STROKE(path);
}

TGPStatus TGPGraphics::FillPolygon(const TGPBrush* Brush, const std::vector<TGPPointF>& Points,
                                   TGPFillMode FillMode) {
    if (!Brush || Points.size() < 2 || !FinitePoints(Points))
        return TGPStatus::InvalidParameter;
    QPainterPath path;
    // In a five-pointed star drawn in one stroke, the winding rule fills the middle and the
    // odd-even rule leaves it open.
    path.setFillRule(FillMode == TGPFillMode::Winding ? Qt::WindingFill : Qt::OddEvenFill);
    path.addPolygon(ToPolygon(Points));
    path.closeSubpath();
    return RS_GP_FILL(path);
}

TGPStatus TGPGraphics::DrawCurve(const TGPPen* Pen, const std::vector<TGPPointF>& Points, float Tension) {
    if (!Pen || Points.size() < 2 || !FinitePoints(Points) || !Finite(Tension))
        return TGPStatus::InvalidParameter;
    QPainterPath path;
    AddCardinal(path, Points, Tension, true);
    return RS_GP_STROKE(path);
}

TGPStatus TGPGraphics::DrawPath(const TGPPen* Pen, const TGPPath* Path) {
    if (!Pen || !Path)
        return TGPStatus::InvalidParameter;
    return RS_GP_STROKE(Path->Data().Path);
}

TGPStatus TGPGraphics::FillPath(const TGPBrush* Brush, const TGPPath* Path) {
    if (!Brush || !Path)
        return TGPStatus::InvalidParameter;
    return RS_GP_FILL(Path->Data().Path);
}

TGPStatus TGPGraphics::DrawImage(const TGPImage* Image, float X, float Y) {
    if (!Image)
        return TGPStatus::InvalidParameter;
    // One image pixel takes one user unit, so the world transform still scales the picture. The
    // null test above has to come first because the size is read from the image.
    return DrawImageRect(Image, X, Y, static_cast<float>(Image->Width()),
                         static_cast<float>(Image->Height()));
}

TGPStatus TGPGraphics::DrawImageRect(const TGPImage* Image, float X, float Y, float Width, float Height) {
    if (!Image || !Finite(TGPRectF{X, Y, Width, Height}))
        return TGPStatus::InvalidParameter;
    if (Width == 0 || Height == 0)
        return TGPStatus::Ok;
    QRectF dst = QRectF(X, Y, Width, Height);
    const QImage& src = Image->Data().Image;
    // The bounds are normalised, as the area arithmetic in PaintWith expects positive sizes, while
    // the picture itself is drawn with dst as given.
    return RS_GP_PAINT(Space::Fill, dst.normalized(), p.drawImage(dst, src));
}

TGPStatus TGPGraphics::DrawString(const std::string& Text, const TGPFont* Font, const TGPRectF& Layout,
                                  const TGPStringFormat* Format, const TGPBrush* Brush) {
    if (!Font || !Brush || !Finite(Layout))
        return TGPStatus::InvalidParameter;
    if (Text.empty())
        return TGPStatus::Ok;
    EnsureGuiApplication();
    QFont font = MakeQFont(Font->FamilyName(), Font->EmSize(), Font->Style(), fTextHint);
    TextLayoutResult lay = LayoutText(Text, font, Layout, Format);
    const bool box = Layout.Width > 0 && Layout.Height > 0;
    // Clipping needs a real box and a format that does not switch it off; without a format the
    // text is clipped.
    const bool clip = box && !(Format && (Format->Flags() & GPStringFormatFlagsNoClip));
    // Glyphs may reach outside their line boxes, as slanted letters do, so one em is added on each
    // side before the area is computed.
    QRectF bounds = lay.Bounds.adjusted(-Font->EmSize(), -Font->EmSize(), Font->EmSize(), Font->EmSize());
    if (clip)
        bounds &= QRectF(Layout.X, Layout.Y, Layout.Width, Layout.Height);
    const bool aaText = fTextHint != TGPTextRenderingHint::SingleBitPerPixel &&
                        fTextHint != TGPTextRenderingHint::SingleBitPerPixelGridFit;
    // The layout box is clipped here in user space, under the transform already set, so it turns
    // with the text. The pen carries the converted brush, which lets hatches and gradients colour
    // the glyphs.
    return RS_GP_PAINT(Space::Fill, bounds, {
        p.setRenderHint(QPainter::TextAntialiasing, aaText);
        if (clip)
            p.setClipRect(QRectF(Layout.X, Layout.Y, Layout.Width, Layout.Height), Qt::IntersectClip);
        p.setFont(font);
        p.setPen(QPen(ToQBrush(*Brush, t), 0));
        for (const auto& line : lay.Lines)
            p.drawText(line.Baseline, line.Text);
    });
}

TGPStatus TGPGraphics::MeasureString(const std::string& Text, const TGPFont* Font, const TGPRectF& Layout,
                                     const TGPStringFormat* Format, TGPRectF& Bounds) {
    Bounds = {};
    if (!Font || !Finite(Layout))
        return TGPStatus::InvalidParameter;
    EnsureGuiApplication();
    QFont font = MakeQFont(Font->FamilyName(), Font->EmSize(), Font->Style(), fTextHint);
    // The same font and layout steps as in DrawString, so the measured box fits the text that is
    // drawn with the same arguments.
    TextLayoutResult lay = LayoutText(Text, font, Layout, Format);
    // Empty text would still get padding and a line's height from LayoutText, so it is reported as
    // an empty rectangle at the layout's corner.
    QRectF r = Text.empty() ? QRectF(Layout.X, Layout.Y, 0, 0) : lay.Bounds;
    if (Layout.Width > 0 && Layout.Height > 0) {
        // Text 140 wide in a box of 100 is reported as 100. A layout without width or height sets
        // no limit.
        r.setWidth(std::min(r.width(), static_cast<qreal>(Layout.Width)));
        r.setHeight(std::min(r.height(), static_cast<qreal>(Layout.Height)));
    }
    Bounds = {static_cast<float>(r.x()), static_cast<float>(r.y()), static_cast<float>(r.width()),
              static_cast<float>(r.height())};
    return TGPStatus::Ok;
}

} // namespace rs
