// TCanvas drawing operations: GDI pixel rules over QPainter.
//
// Shapes are built in logical pixel coordinates and mapped to device pixels with the
// canvas's pixel transform; fills are painted aliased (Qt samples pixel (i, j) at the
// integer point (i, j)), so an edge on a pixel boundary never leaves a pixel to chance.
// One-pixel outlines and lines are rasterised here (Bresenham on device pixels), so they
// follow GDI: LineTo leaves out its end point, outlines stay inside their box, and dash
// patterns run on across the segments of one figure.
#include <QFontMetrics>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>

#include "graphics.h"
#include "graphics_p.h"
#include "qt_p.h"
#include "qtapp.h"
#include "rsmath.h"

namespace rs {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Qt's aliased rasteriser samples pixel (i, j) just above and left of the centre of the
// square [i, i + 1) x [j, j + 1). Shapes in pixel coordinates (pixel i at the point i) are
// moved by this much before filling: edges on pixel centres then keep the pixels on the
// left and top edges and drop those on the right and bottom edges (the GDI rule), and
// edges on pixel boundaries are not ties at all.
constexpr double kFillShift = 0.5 - 1.0 / 32;

// ----------------------------------------------------------------------------------------
// Pens and brushes as the painter needs them

struct PenSpec {
    bool visible = false;
    QColor color;
    int width = 1;
    TPenStyle style = TPenStyle::psSolid;
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
};

struct ModeSpec {
    bool visible = true;
    bool forceColor = false;
    QColor color;
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
};

ModeSpec ModeOf(TPenMode m) {
    using enum TPenMode;
    using QP = QPainter;
    ModeSpec s;
    switch (m) {
    case pmBlack:
        s.forceColor = true, s.color = QColor(0, 0, 0);
        break;
    case pmWhite:
        s.forceColor = true, s.color = QColor(255, 255, 255);
        break;
    case pmNop:
        s.visible = false;
        break;
    case pmNot:
        s.mode = QP::RasterOp_NotDestination;
        break;
    case pmCopy:
        break;
    case pmNotCopy:
        s.mode = QP::RasterOp_NotSource;
        break;
    case pmMergePenNot:
        s.mode = QP::RasterOp_SourceOrNotDestination;
        break;
    case pmMaskPenNot:
        s.mode = QP::RasterOp_SourceAndNotDestination;
        break;
    case pmMergeNotPen:
        s.mode = QP::RasterOp_NotSourceOrDestination;
        break;
    case pmMaskNotPen:
        s.mode = QP::RasterOp_NotSourceAndDestination;
        break;
    case pmMerge:
        s.mode = QP::RasterOp_SourceOrDestination;
        break;
    case pmNotMerge:
        s.mode = QP::RasterOp_NotSourceAndNotDestination;
        break;
    case pmMask:
        s.mode = QP::RasterOp_SourceAndDestination;
        break;
    case pmNotMask:
        s.mode = QP::RasterOp_NotSourceOrNotDestination;
        break;
    case pmXor:
        s.mode = QP::RasterOp_SourceXorDestination;
        break;
    case pmNotXor:
        s.mode = QP::RasterOp_NotSourceXorDestination;
        break;
    }
    return s;
}

PenSpec PenOf(TCanvas& c) {
    PenSpec p;
    TPen& pen = c.Pen();
    const ModeSpec m = ModeOf(pen.Mode());
    if (pen.Style() == TPenStyle::psClear || !m.visible || pen.Color() == clNone)
        return p;
    p.visible = true;
    p.color = m.forceColor ? m.color : ToQColor(pen.Color());
    p.mode = m.mode;
    p.width = std::max(1, pen.Width());
    p.style = pen.Style();
    // Wide pens draw solid lines (dash styles apply to one-pixel pens only).
    if (p.width > 1 && p.style != TPenStyle::psInsideFrame)
        p.style = TPenStyle::psSolid;
    return p;
}

struct BrushSpec {
    bool visible = false;
    QBrush brush;
    bool opaqueBackground = false;
    QColor background;
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
};

// The colour behind text and dash gaps: the brush colour (its background colour for
// hatches). Nothing while the background mode is transparent or the brush is bsClear.
bool TextBackground(TCanvas& c, QColor& color) {
    TBrush& b = c.Brush();
    if (c.BkMode() != TBackgroundMode::OPAQUE || b.Style() == TBrushStyle::bsClear)
        return false;
    const TColor col = b.Style() == TBrushStyle::bsSolid ? b.Color() : b.BackColor();
    if (col == clNone)
        return false;
    color = ToQColor(col);
    return true;
}

BrushSpec BrushOf(TCanvas& c, bool usePenMode) {
    BrushSpec s;
    TBrush& b = c.Brush();
    ModeSpec m;
    if (usePenMode) {
        m = ModeOf(c.Pen().Mode());
        if (!m.visible)
            return s;
        s.mode = m.mode;
    }
    if (b.Bitmap() != nullptr && !b.Bitmap()->Empty()) {
        s.visible = true;
        s.brush = QBrush(TBitmapAccess::ToImage32(*b.Bitmap()));
        return s;
    }
    if (b.Style() == TBrushStyle::bsClear || b.Color() == clNone)
        return s;
    s.visible = true;
    const QColor col = m.forceColor ? m.color : ToQColor(b.Color());
    Qt::BrushStyle qs = Qt::SolidPattern;
    switch (b.Style()) {
    case TBrushStyle::bsHorizontal:
        qs = Qt::HorPattern;
        break;
    case TBrushStyle::bsVertical:
        qs = Qt::VerPattern;
        break;
    case TBrushStyle::bsFDiagonal:
        qs = Qt::FDiagPattern;
        break;
    case TBrushStyle::bsBDiagonal:
        qs = Qt::BDiagPattern;
        break;
    case TBrushStyle::bsCross:
        qs = Qt::CrossPattern;
        break;
    case TBrushStyle::bsDiagCross:
        qs = Qt::DiagCrossPattern;
        break;
    default:
        break;
    }
    s.brush = QBrush(col, qs);
    if (qs != Qt::SolidPattern && c.BkMode() == TBackgroundMode::OPAQUE && b.BackColor() != clNone) {
        s.opaqueBackground = true;
        s.background = ToQColor(b.BackColor());
    }
    return s;
}

// ----------------------------------------------------------------------------------------
// Geometry helpers

// Device area that a path may touch, with a margin for rounding.
QRect BoundsOf(const QRectF& r, double margin) {
    if (!r.isValid() && r.isNull())
        return QRect();
    const double l = std::floor(r.left() - margin), t = std::floor(r.top() - margin);
    const double rr = std::ceil(r.right() + margin), b = std::ceil(r.bottom() + margin);
    const double lim = 1 << 30;
    return QRect(QPoint(int(std::clamp(l, -lim, lim)), int(std::clamp(t, -lim, lim))),
                 QPoint(int(std::clamp(rr, -lim, lim)), int(std::clamp(b, -lim, lim))));
}

// Sutherland-Hodgman: the part of a closed polygon inside a rectangle. Winding numbers of
// points inside the rectangle stay as they were, so both fill rules keep their meaning.
QPolygonF ClipPolygon(const QPolygonF& in, const QRectF& r) {
    QPolygonF poly = in;
    for (int edge = 0; edge < 4 && !poly.isEmpty(); ++edge) {
        auto inside = [&](const QPointF& p) {
            switch (edge) {
            case 0:
                return p.x() >= r.left();
            case 1:
                return p.x() <= r.right();
            case 2:
                return p.y() >= r.top();
            default:
                return p.y() <= r.bottom();
            }
        };
        auto cut = [&](const QPointF& a, const QPointF& b) {
            double t;
            switch (edge) {
            case 0:
                t = (r.left() - a.x()) / (b.x() - a.x());
                break;
            case 1:
                t = (r.right() - a.x()) / (b.x() - a.x());
                break;
            case 2:
                t = (r.top() - a.y()) / (b.y() - a.y());
                break;
            default:
                t = (r.bottom() - a.y()) / (b.y() - a.y());
                break;
            }
            return a + (b - a) * t;
        };
        QPolygonF out;
        for (qsizetype i = 0; i < poly.size(); ++i) {
            const QPointF& cur = poly[i];
            const QPointF& prev = poly[(i + poly.size() - 1) % poly.size()];
            const bool ci = inside(cur), pi = inside(prev);
            if (ci) {
                if (!pi)
                    out << cut(prev, cur);
                out << cur;
            } else if (pi) {
                out << cut(prev, cur);
            }
        }
        poly = out;
    }
    return poly;
}

// Keeps a device path within reach of the rasteriser: far-away geometry is cut to a
// generous frame around the device first.
QPainterPath LimitPath(const QPainterPath& path, const QSize& device) {
    const QRectF br = path.boundingRect();
    const double lim = 1 << 20;
    if (br.left() > -lim && br.top() > -lim && br.right() < lim && br.bottom() < lim)
        return path;
    const QRectF frame(-16, -16, device.width() + 32.0, device.height() + 32.0);
    QPainterPath out;
    out.setFillRule(path.fillRule());
    for (const QPolygonF& poly : path.toSubpathPolygons()) {
        const QPolygonF c = ClipPolygon(poly, frame);
        if (c.size() >= 3) {
            out.addPolygon(c);
            out.closeSubpath();
        }
    }
    return out;
}

struct Ipt {
    int64_t x, y;
};

// Collects the pixels of one-pixel lines, with the dash pattern of the pen, as runs.
class PixelSink {
  public:
    PixelSink(TPenStyle style, QRect device) : fDevice(device) {
        switch (style) {
        case TPenStyle::psDash:
            fPattern = {18, 6};
            break;
        case TPenStyle::psDot:
        case TPenStyle::psAlternate:
            fPattern = {3, 3};
            break;
        case TPenStyle::psDashDot:
            fPattern = {9, 6, 3, 6};
            break;
        case TPenStyle::psDashDotDot:
            fPattern = {9, 3, 3, 3, 3, 3};
            break;
        default:
            break;
        }
        if (style == TPenStyle::psAlternate)
            fPattern = {1, 1};
        for (int v : fPattern)
            fPeriod += v;
    }

    // The pixels from a to b; b itself only when includeEnd.
    void Line(Ipt a, Ipt b, bool includeEnd) {
        const int64_t dx = b.x - a.x, dy = b.y - a.y;
        const int64_t adx = std::llabs(dx), ady = std::llabs(dy);
        const bool xMajor = adx >= ady;
        const int64_t n = xMajor ? adx : ady; // steps; pixels 0 .. n - 1 (+ n)
        const int64_t last = includeEnd ? n : n - 1;
        if (last < 0)
            return;
        const int64_t sMaj = (xMajor ? dx : dy) >= 0 ? 1 : -1;
        const int64_t dMin = xMajor ? dy : dx;
        const int64_t maj0 = xMajor ? a.x : a.y, min0 = xMajor ? a.y : a.x;
        auto minorAt = [&](int64_t i) -> int64_t {
            if (n == 0)
                return min0;
            // Exact in 128 bits: coordinates are limited to 2^40.
            const __int128 num = __int128(2) * i * dMin + n, den = __int128(2) * n;
            __int128 q = num / den;
            if ((num % den != 0) && ((num < 0) != (den < 0)))
                --q;
            return min0 + static_cast<int64_t>(q);
        };
        // The visible range of steps: the major axis limits it directly, the minor axis
        // (monotonic in i) by search.
        const int64_t majLo = (xMajor ? fDevice.left() : fDevice.top()) - 1;
        const int64_t majHi = (xMajor ? fDevice.right() : fDevice.bottom()) + 1;
        const int64_t minLo = (xMajor ? fDevice.top() : fDevice.left()) - 1;
        const int64_t minHi = (xMajor ? fDevice.bottom() : fDevice.right()) + 1;
        int64_t i0 = 0, i1 = last;
        if (sMaj > 0) {
            i0 = std::max(i0, majLo - maj0);
            i1 = std::min(i1, majHi - maj0);
        } else {
            i0 = std::max(i0, maj0 - majHi);
            i1 = std::min(i1, maj0 - majLo);
        }
        if (i0 > i1) {
            fCount += last + 1;
            return;
        }
        if (dMin != 0) {
            const bool inc = dMin > 0;
            // first i with minor inside, last i with minor inside
            auto inside = [&](int64_t i) {
                const int64_t m = minorAt(i);
                return m >= minLo && m <= minHi;
            };
            auto beforeRange = [&](int64_t i) { return inc ? minorAt(i) < minLo : minorAt(i) > minHi; };
            auto afterRange = [&](int64_t i) { return inc ? minorAt(i) > minHi : minorAt(i) < minLo; };
            int64_t lo = i0, hi = i1 + 1; // first i not before range
            while (lo < hi) {
                const int64_t mid = lo + (hi - lo) / 2;
                if (beforeRange(mid))
                    lo = mid + 1;
                else
                    hi = mid;
            }
            const int64_t f = lo;
            lo = f, hi = i1 + 1; // first i after range
            while (lo < hi) {
                const int64_t mid = lo + (hi - lo) / 2;
                if (afterRange(mid))
                    hi = mid;
                else
                    lo = mid + 1;
            }
            const int64_t l = lo - 1;
            if (f > l || !inside(f)) {
                fCount += last + 1;
                return;
            }
            i0 = f;
            i1 = l;
        }
        for (int64_t i = i0; i <= i1; ++i) {
            const int64_t maj = maj0 + sMaj * i, mn = minorAt(i);
            Put(xMajor ? maj : mn, xMajor ? mn : maj, fCount + i);
        }
        fCount += last + 1;
    }

    const std::vector<QRect>& On() const { return fOn; }
    const std::vector<QRect>& Off() const { return fOff; }

  private:
    void Put(int64_t x, int64_t y, int64_t count) {
        if (x < fDevice.left() || x > fDevice.right() || y < fDevice.top() || y > fDevice.bottom())
            return;
        bool on = true;
        if (fPeriod > 0) {
            int64_t pos = count % fPeriod;
            for (size_t k = 0; k < fPattern.size(); ++k) {
                if (pos < fPattern[k]) {
                    on = (k % 2) == 0;
                    break;
                }
                pos -= fPattern[k];
            }
        }
        std::vector<QRect>& v = on ? fOn : fOff;
        // A pixel next to the last run, in the run's direction (either way along a row or
        // a column), lengthens it: an outline then costs a fill per straight stretch rather
        // than one per pixel. The pixels filled stay exactly the same.
        if (!v.empty()) {
            QRect& r = v.back();
            const int xi = static_cast<int>(x), yi = static_cast<int>(y);
            int l = r.left(), t = r.top(), rt = r.right(), b = r.bottom();
            if ((r.height() == 1 && t == yi && ExtendRun(l, rt, xi)) ||
                (r.width() == 1 && l == xi && ExtendRun(t, b, yi))) {
                r.setCoords(l, t, rt, b);
                return;
            }
        }
        v.emplace_back(static_cast<int>(x), static_cast<int>(y), 1, 1);
    }

    // Lo..Hi grows by Pos when Pos lies just past either end.
    static bool ExtendRun(int& Lo, int& Hi, int Pos) {
        if (Hi + 1 == Pos)
            Hi = Pos;
        else if (Lo - 1 == Pos)
            Lo = Pos;
        else
            return false;
        return true;
    }

    QRect fDevice;
    std::vector<int> fPattern;
    int fPeriod = 0;
    int64_t fCount = 0;
    std::vector<QRect> fOn, fOff;
};

// Device coordinates are kept within 2^40: far beyond any bitmap, small enough for exact
// integer line stepping.
constexpr double kCoordLimit = double(int64_t(1) << 40);

Ipt ToIpt(QPointF p) {
    const double lim = kCoordLimit;
    const auto l = static_cast<int64_t>(lim);
    return {std::clamp(Round(p.x()), -l, l), std::clamp(Round(p.y()), -l, l)};
}

// A curved outline in logical pixel coordinates. Each point is rounded to a device pixel
// towards the centre of its curve, so that outlines stay inside their box and come out
// symmetric.
struct Figure {
    std::vector<QPointF> pts;
    std::vector<QPointF> centres;
    void Add(QPointF p, QPointF c) {
        pts.push_back(p);
        centres.push_back(c);
    }
    // Points on the ellipse e from parametric angle a0 (degrees, counter-clockwise on
    // screen) sweeping sweep degrees, both ends included.
    void AddArc(const QRectF& e, double a0, double sweep) {
        const double rx = e.width() / 2, ry = e.height() / 2;
        const QPointF c = e.center();
        // About a point per pixel of outline, at most 65536 per full turn (far-off giant
        // ellipses then deviate by under two pixels).
        const double want = std::abs(sweep) / 360.0 * std::min(rx + ry, 16384.0) * 4;
        const int n = std::max(2, static_cast<int>(std::ceil(std::isfinite(want) ? want : 2)));
        pts.reserve(pts.size() + static_cast<size_t>(n) + 1);
        centres.reserve(centres.size() + static_cast<size_t>(n) + 1);
        for (int i = 0; i <= n; ++i) {
            const double t = (a0 + sweep * i / n) * kPi / 180;
            Add(QPointF(c.x() + rx * std::cos(t), c.y() - ry * std::sin(t)), c);
        }
    }
    QPainterPath Path(bool closed) const {
        QPainterPath path;
        if (pts.empty())
            return path;
        path.moveTo(pts[0]);
        for (size_t i = 1; i < pts.size(); ++i)
            path.lineTo(pts[i]);
        if (closed)
            path.closeSubpath();
        return path;
    }
};

int64_t RoundTowards(double v, double c) {
    const double lim = kCoordLimit;
    double r;
    if (std::isnan(v) || std::isnan(c))
        return 0;
    if (v > c + 1e-9)
        r = std::ceil(v - 0.5 - 1e-7);
    else if (v < c - 1e-9)
        r = std::floor(v + 0.5 + 1e-7);
    else
        r = static_cast<double>(Round(v));
    return static_cast<int64_t>(std::clamp(r, -lim, lim));
}

std::vector<Ipt> DevicePoints(const Figure& f, const QTransform& m) {
    std::vector<Ipt> out;
    for (size_t i = 0; i < f.pts.size(); ++i) {
        const QPointF d = m.map(f.pts[i]), c = m.map(f.centres[i]);
        const Ipt q{RoundTowards(d.x(), c.x()), RoundTowards(d.y(), c.y())};
        if (out.empty() || out.back().x != q.x || out.back().y != q.y)
            out.push_back(q);
    }
    while (out.size() > 1 && out.front().x == out.back().x && out.front().y == out.back().y)
        out.pop_back();
    return out;
}

// Rows per band of a large path fill (see FillDevicePath): a ring (a wide outline) gives
// two spans a row, still below the hand-off.
constexpr int kFillBandRows = 32;

// Everything a drawing call needs: the painter (nullptr when there is nothing to paint
// on), the transform and the device size.
class Session {
  public:
    Session(TCanvas& c, const QRect& bounds)
        : fCanvas(c), fNotify(c), fScope(c, bounds), fM(TCanvasAccess::PixelTransform(c)),
          fF(fM * QTransform::fromTranslate(kFillShift, kFillShift)) {
        if (TBitmap* b = TCanvasAccess::Target(c))
            fDevice = QRect(0, 0, b->Width(), b->Height());
    }
    ~Session() {
        try {
            fScope.End();
        } catch (...) {
            // Only an allocation failure while mapping back; the drawing is lost.
        }
    }
    QPainter* P() { return fScope.Painter(); }
    const QTransform& M() const { return fM; }
    const QTransform& F() const { return fF; }
    const QRect& Device() const { return fDevice; }

    void FillDevicePath(const QPainterPath& devicePath, const BrushSpec& b) {
        QPainter* p = P();
        if (!p || !b.visible)
            return;
        p->save();
        p->setPen(Qt::NoPen);
        p->setBrush(b.brush);
        p->setCompositionMode(b.mode);
        if (b.opaqueBackground) {
            p->setBackgroundMode(Qt::OpaqueMode);
            p->setBackground(b.background);
        }
        const QPainterPath path = LimitPath(devicePath, fDevice.size());
        // Qt's raster engine hands a fill of more than about a hundred spans to its thread
        // pool and waits for it; a cell-sized shape costs more in that hand-off than in
        // its pixels. Filled in bands of rows under a rectangle clip, each band stays on
        // this thread; every pixel is decided by the same path, so the pixels are the same
        // and no row is touched twice.
        const QRectF box = path.controlPointRect();
        if (box.height() <= kFillBandRows || !(box.width() > 0)) {
            p->drawPath(path);
        } else {
            const int top = static_cast<int>(std::floor(std::max(box.top(), -1.0)));
            const int bottom =
                static_cast<int>(std::ceil(std::min(box.bottom(), double(fDevice.height()) + 1)));
            for (int y = top; y < bottom; y += kFillBandRows) {
                p->save();
                p->setClipRect(QRect(fDevice.left() - 1, y, fDevice.width() + 2, kFillBandRows),
                               Qt::IntersectClip);
                p->drawPath(path);
                p->restore();
            }
        }
        p->restore();
    }

    void FillLogicalPath(const QPainterPath& logical, const BrushSpec& b) {
        if (!P() || !b.visible)
            return;
        QPainterPath d = fF.map(logical);
        d.setFillRule(logical.fillRule());
        FillDevicePath(d, b);
    }

    // One-pixel lines through device points; closed figures return to the start.
    void ThinLines(const std::vector<std::vector<Ipt>>& polys, bool closed, bool includeLastPoint,
                   const PenSpec& pen) {
        QPainter* p = P();
        if (!p || !pen.visible)
            return;
        PixelSink sink(pen.style, fDevice);
        for (const auto& raw : polys) {
            std::vector<Ipt> poly;
            for (const Ipt& q : raw)
                if (poly.empty() || poly.back().x != q.x || poly.back().y != q.y)
                    poly.push_back(q);
            if (closed)
                while (poly.size() > 1 && poly.front().x == poly.back().x && poly.front().y == poly.back().y)
                    poly.pop_back();
            if (poly.empty())
                continue;
            if (poly.size() == 1) {
                // A figure shrunk to one pixel shows it; a line of no length shows
                // nothing.
                if (closed)
                    sink.Line(poly[0], poly[0], true);
                continue;
            }
            for (size_t i = 0; i + 1 < poly.size(); ++i) {
                const bool lastSeg = !closed && i + 2 == poly.size();
                sink.Line(poly[i], poly[i + 1], lastSeg && includeLastPoint);
            }
            if (closed && (poly.front().x != poly.back().x || poly.front().y != poly.back().y))
                sink.Line(poly.back(), poly.front(), false);
        }
        p->save();
        p->setCompositionMode(pen.mode);
        for (const QRect& r : sink.On())
            p->fillRect(r, pen.color);
        QColor bg;
        if (!sink.Off().empty() && TextBackground(fCanvas, bg))
            for (const QRect& r : sink.Off())
                p->fillRect(r, bg);
        p->restore();
    }

    // Wide pens: the stroke of the logical path (round caps and joins), filled.
    void WideStroke(const QPainterPath& logical, const PenSpec& pen, Qt::PenJoinStyle join = Qt::RoundJoin) {
        if (!P() || !pen.visible)
            return;
        QPainterPathStroker st;
        st.setWidth(pen.width);
        st.setCapStyle(Qt::RoundCap);
        st.setJoinStyle(join);
        QPainterPath s = st.createStroke(logical);
        s.setFillRule(Qt::WindingFill);
        BrushSpec b;
        b.visible = true;
        b.brush = QBrush(pen.color);
        b.mode = pen.mode;
        QPainterPath d = fF.map(s);
        d.setFillRule(Qt::WindingFill);
        FillDevicePath(d, b);
    }

    // Keeps the drawing inside a logical area (psInsideFrame pens wider than their box).
    void ClipToArea(const QRectF& area, bool ellipse) {
        QPainter* p = P();
        if (!p)
            return;
        QPainterPath path;
        if (ellipse)
            path.addEllipse(area);
        else
            path.addRect(area);
        p->setClipPath(fF.map(path), Qt::IntersectClip);
    }

    // A wide pen whose outline collapsed (the box is not wider than the pen): the pen
    // covers the whole area.
    bool CollapsedOutline(const QRectF& o, const PenSpec& pen, const QPainterPath& areaPath) {
        if (!pen.visible || pen.width <= 1 || (o.width() > 0 && o.height() > 0))
            return false;
        BrushSpec b;
        b.visible = true;
        b.brush = QBrush(pen.color);
        b.mode = pen.mode;
        FillLogicalPath(areaPath, b);
        return true;
    }

    // A curved figure: the brush fills it, the pen outlines it. With a one-pixel pen the
    // fill covers the polygon of the outline pixels, so that no gap stays between them;
    // without a pen areaPath (the whole box of the shape) is filled.
    void Shape(const Figure& f, bool closed, const PenSpec& pen, const BrushSpec& b,
               const QPainterPath& areaPath) {
        if (!P())
            return;
        if (b.visible && closed) {
            if (!pen.visible) {
                FillLogicalPath(areaPath, b);
            } else if (pen.width <= 1) {
                const std::vector<Ipt> d = DevicePoints(f, fM);
                QPolygonF poly;
                for (const Ipt& q : d)
                    poly << QPointF(double(q.x) + kFillShift, double(q.y) + kFillShift);
                QPainterPath path;
                path.addPolygon(poly);
                path.closeSubpath();
                FillDevicePath(path, b);
            } else {
                FillLogicalPath(f.Path(true), b);
            }
        }
        if (pen.visible) {
            if (pen.width <= 1)
                ThinLines({DevicePoints(f, fM)}, closed, !closed, pen);
            else
                WideStroke(f.Path(closed), pen);
        }
    }

  private:
    // OnChanging before a drawing call, OnChange after it (when the pixels are back).
    struct Notify {
        TCanvas& c;
        explicit Notify(TCanvas& canvas) : c(canvas) {
            if (c.OnChanging)
                c.OnChanging(&c);
        }
        ~Notify() {
            if (c.OnChange)
                c.OnChange(&c);
        }
    };
    TCanvas& fCanvas;
    Notify fNotify;
    TQtPaintScope fScope;
    QTransform fM;
    QTransform fF;
    QRect fDevice;
};

QRect DeviceBoundsOf(TCanvas& c, const QRectF& logical, double margin) {
    return BoundsOf(TCanvasAccess::PixelTransform(c).mapRect(logical), margin + 1);
}

struct DrawBox {
    int64_t l, t, r, b; // ordered, r and b exclusive
};

DrawBox Ordered(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    return {std::min<int64_t>(x1, x2), std::min<int64_t>(y1, y2), std::max<int64_t>(x1, x2),
            std::max<int64_t>(y1, y2)};
}

// The pixel-centre rectangle of a box's outline ([l, r - 1] x [t, b - 1]), inset for
// psInsideFrame pens.
QRectF OutlineRect(const DrawBox& bx, const PenSpec& pen) {
    double inset = 0;
    if (pen.visible && pen.style == TPenStyle::psInsideFrame && pen.width > 1)
        inset = (pen.width - 1) / 2.0;
    const double l = bx.l + inset, t = bx.t + inset;
    const double r = std::max(l, bx.r - 1 - inset), b = std::max(t, bx.b - 1 - inset);
    return QRectF(QPointF(l, t), QPointF(r, b));
}

// Parametric angle (degrees, counter-clockwise on screen) of the ray from the centre of
// ellipse e through (x, y).
double RayAngle(const QRectF& e, double x, double y) {
    const double cx = e.center().x(), cy = e.center().y();
    const double rx = std::max(e.width() / 2, 1e-9), ry = std::max(e.height() / 2, 1e-9);
    const double dx = (x - cx) / rx, dy = -(y - cy) / ry;
    if (dx == 0 && dy == 0)
        return 0;
    return std::atan2(dy, dx) * 180 / kPi;
}

} // namespace

// ----------------------------------------------------------------------------------------
// Lines

void TQtCanvas::LineTo(int32_t X, int32_t Y) {
    const TPoint from = state.penPos;
    state.penPos = {X, Y};
    const PenSpec pen = PenOf(*this);
    if (!pen.visible || !fBitmap)
        return;
    const QRectF lr = QRectF(QPointF(from.X, from.Y), QPointF(X, Y)).normalized();
    Session s(*this, DeviceBoundsOf(*this, lr, pen.width));
    if (pen.width <= 1) {
        s.ThinLines({{ToIpt(s.M().map(QPointF(from.X, from.Y))), ToIpt(s.M().map(QPointF(X, Y)))}}, false,
                    false, pen);
    } else {
        QPainterPath path(QPointF(from.X, from.Y));
        path.lineTo(X, Y);
        s.WideStroke(path, pen);
    }
}

void TQtCanvas::Polyline(const TPoint* Points, int32_t Count) {
    if (Points == nullptr || Count < 2)
        return;
    const PenSpec pen = PenOf(*this);
    if (!pen.visible || !fBitmap)
        return;
    QPolygonF poly;
    for (int32_t i = 0; i < Count; ++i)
        poly << QPointF(Points[i].X, Points[i].Y);
    Session s(*this, DeviceBoundsOf(*this, poly.boundingRect(), pen.width));
    if (pen.width <= 1) {
        std::vector<Ipt> pts;
        for (const QPointF& p : poly)
            pts.push_back(ToIpt(s.M().map(p)));
        s.ThinLines({pts}, false, false, pen);
    } else {
        QPainterPath path;
        path.addPolygon(poly);
        s.WideStroke(path, pen);
    }
}

// ----------------------------------------------------------------------------------------
// Shapes

// The pixels of Rect filled with the brush (its pen mode not used); with Frame only the
// one-pixel border (the inside left out when there is one).
static void FillRectPixels(TCanvas& c, const TRect& Rect, bool Frame) {
    if (!TCanvasAccess::Target(c) || Rect.IsEmpty())
        return;
    const BrushSpec b = BrushOf(c, false);
    if (!b.visible)
        return;
    const QRectF area(QPointF(Rect.Left - 0.5, Rect.Top - 0.5), QPointF(Rect.Right - 0.5, Rect.Bottom - 0.5));
    Session s(c, DeviceBoundsOf(c, area, 0));
    QPainterPath path;
    if (Frame)
        path.setFillRule(Qt::OddEvenFill);
    path.addRect(area);
    if (Frame && int64_t(Rect.Right) - Rect.Left > 2 && int64_t(Rect.Bottom) - Rect.Top > 2)
        path.addRect(area.adjusted(1, 1, -1, -1));
    s.FillLogicalPath(path, b);
}

void TQtCanvas::FillRect(const TRect& Rect) {
    FillRectPixels(*this, Rect, false);
}

void TQtCanvas::FrameRect(const TRect& Rect) {
    FillRectPixels(*this, Rect, true);
}

void TQtCanvas::DrawFocusRect(const TRect& Rect) {
    if (!fBitmap || Rect.IsEmpty())
        return;
    PenSpec pen;
    pen.visible = true;
    pen.color = QColor(255, 255, 255);
    pen.mode = QPainter::RasterOp_SourceXorDestination;
    pen.style = TPenStyle::psAlternate;
    const QRectF area(QPointF(Rect.Left, Rect.Top), QPointF(Rect.Right - 1, Rect.Bottom - 1));
    Session s(*this, DeviceBoundsOf(*this, area, 1));
    if (!s.P())
        return;
    std::vector<Ipt> pts = {ToIpt(s.M().map(area.topLeft())), ToIpt(s.M().map(area.topRight())),
                            ToIpt(s.M().map(area.bottomRight())), ToIpt(s.M().map(area.bottomLeft()))};
    // A light background mode would paint the gaps: XOR them with nothing instead.
    const TBackgroundMode old = SetBkMode(TBackgroundMode::TRANSPARENT);
    s.ThinLines({pts}, true, false, pen);
    SetBkMode(old);
}

namespace {

// What the shapes bounded by a box share: nothing is drawn when the box (X1, Y1)-(X2, Y2),
// corners in either order, is empty; else a painting session opens over it (the pen's
// width around), a wide inside-frame pen clips to it, and Draw(s, o, area, pen, b) draws:
// s the Session, o the pen's outline rectangle, area the box's pixel area, pen and b the
// PenSpec and BrushSpec (an invisible brush without WithBrush).
template <class TDraw>
void BoxShape(TCanvas& c, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, bool WithBrush, TDraw Draw) {
    if (!TCanvasAccess::Target(c))
        return;
    const DrawBox bx = Ordered(X1, Y1, X2, Y2);
    if (bx.r <= bx.l || bx.b <= bx.t)
        return;
    const PenSpec pen = PenOf(c);
    const BrushSpec b = WithBrush ? BrushOf(c, true) : BrushSpec{};
    const QRectF area(QPointF(bx.l - 0.5, bx.t - 0.5), QPointF(bx.r - 0.5, bx.b - 0.5));
    Session s(c, DeviceBoundsOf(c, area, pen.width));
    if (!s.P())
        return;
    const QRectF o = OutlineRect(bx, pen);
    if (pen.visible && pen.style == TPenStyle::psInsideFrame && pen.width > 1)
        s.ClipToArea(area, false);
    Draw(s, o, area, pen, b);
}

} // namespace

void TQtCanvas::Rectangle(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
    BoxShape(*this, X1, Y1, X2, Y2, true, [](auto& s, auto& o, auto& area, auto& pen, auto& b) {
        {
            QPainterPath ap;
            ap.addRect(area);
            if (s.CollapsedOutline(o, pen, ap))
                return;
        }
        if (b.visible) {
            QPainterPath fill;
            // The interior only: the outline covers the rest, and XOR modes must not touch
            // a pixel twice.
            if (pen.visible && pen.width <= 1) {
                const QRectF in = o.adjusted(0.5, 0.5, -0.5, -0.5);
                if (in.width() > 0 && in.height() > 0)
                    fill.addRect(in);
            } else if (pen.visible) {
                fill.addRect(o); // the wide outline covers the edges
            } else {
                fill.addRect(area);
            }
            s.FillLogicalPath(fill, b);
        }
        if (pen.visible) {
            QPainterPath path;
            path.addRect(o);
            if (pen.width <= 1) {
                const QTransform& m = s.M();
                s.ThinLines({{ToIpt(m.map(o.topLeft())), ToIpt(m.map(o.topRight())),
                              ToIpt(m.map(o.bottomRight())), ToIpt(m.map(o.bottomLeft()))}},
                            true, false, pen);
            } else {
                s.WideStroke(path, pen, Qt::MiterJoin);
            }
        }
    });
}

void TQtCanvas::Ellipse(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
    BoxShape(*this, X1, Y1, X2, Y2, true, [](auto& s, auto& o, auto& area, auto& pen, auto& b) {
        Figure f;
        f.AddArc(o, 0, 360);
        QPainterPath areaPath;
        areaPath.addEllipse(area);
        if (s.CollapsedOutline(o, pen, areaPath))
            return;
        s.Shape(f, true, pen, b, areaPath);
    });
}

void TQtCanvas::RoundRect(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3, int32_t Y3) {
    BoxShape(*this, X1, Y1, X2, Y2, true, [X3, Y3](auto& s, auto& o, auto& area, auto& pen, auto& b) {
        // Corner ellipses of X3 x Y3 pixels: radii (X3 - 1) / 2 between pixel centres.
        const double rx = std::clamp((std::abs(double(X3)) - 1) / 2.0, 0.0, o.width() / 2);
        const double ry = std::clamp((std::abs(double(Y3)) - 1) / 2.0, 0.0, o.height() / 2);
        Figure f;
        const double l = o.left(), t = o.top(), r = o.right(), btm = o.bottom();
        f.AddArc(QRectF(QPointF(r - 2 * rx, t), QPointF(r, t + 2 * ry)), 0, 90);
        f.AddArc(QRectF(QPointF(l, t), QPointF(l + 2 * rx, t + 2 * ry)), 90, 90);
        f.AddArc(QRectF(QPointF(l, btm - 2 * ry), QPointF(l + 2 * rx, btm)), 180, 90);
        f.AddArc(QRectF(QPointF(r - 2 * rx, btm - 2 * ry), QPointF(r, btm)), 270, 90);
        QPainterPath areaPath;
        areaPath.addRoundedRect(area, rx + 0.5, ry + 0.5);
        if (s.CollapsedOutline(o, pen, areaPath))
            return;
        s.Shape(f, true, pen, b, areaPath);
    });
}

void TQtCanvas::Polygon(const TPoint* Points, int32_t Count) {
    if (!fBitmap || Points == nullptr || Count < 2)
        return;
    const PenSpec pen = PenOf(*this);
    const BrushSpec b = BrushOf(*this, true);
    QPolygonF poly;
    for (int32_t i = 0; i < Count; ++i)
        poly << QPointF(Points[i].X, Points[i].Y);
    Session s(*this, DeviceBoundsOf(*this, poly.boundingRect(), pen.width));
    if (!s.P())
        return;
    if (b.visible) {
        QPainterPath fill;
        fill.addPolygon(poly);
        fill.closeSubpath();
        fill.setFillRule(PolyFillMode() == TPolyFillMode::WINDING ? Qt::WindingFill : Qt::OddEvenFill);
        QPainterPath d = s.F().map(fill);
        d.setFillRule(fill.fillRule());
        s.FillDevicePath(d, b);
    }
    if (pen.visible) {
        if (pen.width <= 1) {
            std::vector<Ipt> pts;
            for (const QPointF& p : poly)
                pts.push_back(ToIpt(s.M().map(p)));
            s.ThinLines({pts}, true, false, pen);
        } else {
            QPainterPath path;
            path.addPolygon(poly);
            path.closeSubpath();
            s.WideStroke(path, pen);
        }
    }
}

namespace {
enum class ArcKind { Arc, Pie, Chord };
}

static void ArcShape(TCanvas& c, ArcKind kind, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3,
                     int32_t Y3, int32_t X4, int32_t Y4) {
    const bool filled = kind != ArcKind::Arc;
    BoxShape(c, X1, Y1, X2, Y2, filled, [&](auto& s, auto& o, auto& area, auto& pen, auto& b) {
        const double a0 = RayAngle(o, X3, Y3), a1 = RayAngle(o, X4, Y4);
        double sweep = a1 - a0;
        if (!std::isfinite(sweep))
            sweep = 0;
        if (c.ArcDirectionClockwise()) {
            while (sweep >= 0)
                sweep -= 360;
        } else {
            while (sweep <= 0)
                sweep += 360;
        }
        Figure f;
        if (kind == ArcKind::Pie)
            f.Add(o.center(), o.center());
        f.AddArc(o, a0, sweep);
        QPainterPath areaPath;
        if (kind == ArcKind::Pie) {
            areaPath.moveTo(area.center());
            areaPath.arcTo(area, a0, sweep);
        } else {
            areaPath.arcMoveTo(area, a0);
            areaPath.arcTo(area, a0, sweep);
        }
        areaPath.closeSubpath();
        if (s.CollapsedOutline(o, pen, areaPath))
            return;
        s.Shape(f, filled, pen, b, areaPath);
    });
}

void TQtCanvas::Arc(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3, int32_t Y3, int32_t X4,
                    int32_t Y4) {
    ArcShape(*this, ArcKind::Arc, X1, Y1, X2, Y2, X3, Y3, X4, Y4);
}

void TQtCanvas::Pie(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3, int32_t Y3, int32_t X4,
                    int32_t Y4) {
    ArcShape(*this, ArcKind::Pie, X1, Y1, X2, Y2, X3, Y3, X4, Y4);
}

void TQtCanvas::Chord(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3, int32_t Y3, int32_t X4,
                      int32_t Y4) {
    ArcShape(*this, ArcKind::Chord, X1, Y1, X2, Y2, X3, Y3, X4, Y4);
}

// ----------------------------------------------------------------------------------------
// Pixels and flood fill

namespace {
bool DevicePixel(const TCanvas& c, int32_t X, int32_t Y, QPoint& d) {
    const TBitmap* b = TCanvasAccess::Target(c);
    if (b == nullptr)
        return false;
    const Ipt p = ToIpt(TCanvasAccess::PixelTransform(c).map(QPointF(X, Y)));
    if (p.x < 0 || p.y < 0 || p.x >= b->Width() || p.y >= b->Height())
        return false;
    d = QPoint(static_cast<int>(p.x), static_cast<int>(p.y));
    if (auto clip = TCanvasAccess::DeviceClip(c))
        return clip->contains(d);
    return true;
}
} // namespace

TColor TQtCanvas::Pixels(int32_t X, int32_t Y) const {
    QPoint d;
    if (!DevicePixel(*this, X, Y, d))
        return -1;
    const QImage one = TBitmapAccess::ToImage32(*fBitmap, QRect(d, QSize(1, 1)));
    return FromQRgb(one.pixel(0, 0));
}

void TQtCanvas::SetPixels(int32_t X, int32_t Y, TColor Value) {
    QPoint d;
    if (Value == clNone || !DevicePixel(*this, X, Y, d))
        return;
    if (OnChanging)
        OnChanging(this);
    TBitmapAccess::SetPixelRgb(*fBitmap, d.x(), d.y(), ToQRgb(Value));
    fBitmap->Modified();
    if (OnChange)
        OnChange(this);
}

void TQtCanvas::FloodFill(int32_t X, int32_t Y, TColor Color, TFillStyle FillStyle) {
    QPoint seed;
    if (!DevicePixel(*this, X, Y, seed))
        return;
    const BrushSpec b = BrushOf(*this, false);
    if (!b.visible)
        return;
    const QImage img = TBitmapAccess::ToImage32(*fBitmap);
    const QRgb ref = ToQRgb(Color) & 0xFFFFFFu;
    const int w = img.width(), h = img.height();
    auto rgb = [&](int x, int y) {
        return reinterpret_cast<const QRgb*>(img.constScanLine(y))[x] & 0xFFFFFFu;
    };
    auto member = [&](int x, int y) {
        const bool same = rgb(x, y) == ref;
        return FillStyle == TFillStyle::fsSurface ? same : !same;
    };
    if (!member(seed.x(), seed.y()))
        return;
    const std::optional<QRegion> clip = TCanvasAccess::DeviceClip(*this);
    std::vector<uint8_t> seen(size_t(w) * h, 0);
    QRegion region;
    std::vector<QRect> spans;
    std::deque<QPoint> todo{seed};
    while (!todo.empty()) {
        const QPoint p = todo.front();
        todo.pop_front();
        if (seen[size_t(p.y()) * w + p.x()] || !member(p.x(), p.y()))
            continue;
        int l = p.x(), r = p.x();
        while (l > 0 && !seen[size_t(p.y()) * w + l - 1] && member(l - 1, p.y()))
            --l;
        while (r + 1 < w && !seen[size_t(p.y()) * w + r + 1] && member(r + 1, p.y()))
            ++r;
        for (int x = l; x <= r; ++x)
            seen[size_t(p.y()) * w + x] = 1;
        spans.emplace_back(l, p.y(), r - l + 1, 1);
        for (int dy : {-1, 1}) {
            const int y = p.y() + dy;
            if (y < 0 || y >= h)
                continue;
            for (int x = l; x <= r; ++x)
                if (!seen[size_t(y) * w + x] && member(x, y))
                    todo.emplace_back(x, y);
        }
    }
    // QRegion wants its rectangles banded: sorted by row, then by column.
    std::sort(spans.begin(), spans.end(), [](const QRect& a, const QRect& b) {
        return a.top() != b.top() ? a.top() < b.top() : a.left() < b.left();
    });
    region.setRects(spans.data(), static_cast<int>(spans.size()));
    if (clip)
        region &= *clip;
    TQtPaintScope scope(*fBitmap, region.boundingRect());
    if (QPainter* p = scope.Painter()) {
        p->setClipRegion(region, Qt::IntersectClip);
        p->setPen(Qt::NoPen);
        p->setBrush(b.brush);
        if (b.opaqueBackground) {
            p->setBackgroundMode(Qt::OpaqueMode);
            p->setBackground(b.background);
        }
        p->drawRect(region.boundingRect());
    }
}

// ----------------------------------------------------------------------------------------
// Text

namespace {

QString QText(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Paints one line of text with its top-left cell corner at logical (x, y), rotated by
// the font's orientation, with the opaque background when the canvas asks for it.
void PaintTextLine(TCanvas& c, QPainter* p, const QFont& font, double x, double y, const QString& text,
                   int underlineIndex = -1) {
    const QFontMetrics fm(font);
    const double w = fm.horizontalAdvance(text), h = fm.height();
    p->save();
    p->setTransform(TCanvasAccess::CanvasQtTransform(c));
    p->translate(x, y);
    if (c.Font().Orientation() != 0)
        p->rotate(-c.Font().Orientation() / 10.0);
    QColor bg;
    if (TextBackground(c, bg))
        p->fillRect(QRectF(0, 0, w, h), bg);
    p->setFont(font);
    p->setPen(ToQColor(c.Font().Color()));
    p->drawText(QPointF(0, fm.ascent()), text);
    if (underlineIndex >= 0 && underlineIndex < text.size()) {
        const double ux = fm.horizontalAdvance(text.left(underlineIndex));
        const double uw = fm.horizontalAdvance(text.mid(underlineIndex, 1));
        const double uy = fm.ascent() + std::max(1, fm.underlinePos());
        p->fillRect(QRectF(ux, uy, uw, std::max(1.0, double(fm.lineWidth()))), ToQColor(c.Font().Color()));
    }
    p->restore();
}

QRect TextDeviceBounds(TCanvas& c, const QFont& font, double x, double y, double w, double h) {
    QTransform t;
    t.translate(x, y);
    if (c.Font().Orientation() != 0)
        t.rotate(-c.Font().Orientation() / 10.0);
    const QRectF r = (t * TCanvasAccess::CanvasQtTransform(c)).mapRect(QRectF(0, 0, w, h));
    return BoundsOf(r, 2 + font.pixelSize() / 4.0);
}

} // namespace

TSize TQtCanvas::TextExtent(const std::string& Text) const {
    const QFont font = ToQFont(*fFont);
    const QFontMetrics fm(font);
    return {fm.horizontalAdvance(QText(Text)), fm.height()};
}

bool TQtCanvas::GetTextMetrics(TTextMetric& Metric) const {
    const QFont font = ToQFont(*fFont);
    const QFontMetrics fm(font);
    Metric.tmAscent = fm.ascent();
    Metric.tmDescent = fm.descent();
    Metric.tmHeight = fm.height();
    Metric.tmInternalLeading = std::max(0, fm.height() - font.pixelSize());
    Metric.tmExternalLeading = std::max(0, fm.leading());
    Metric.tmAveCharWidth = fm.averageCharWidth();
    Metric.tmMaxCharWidth = fm.maxWidth();
    return true;
}

bool TQtCanvas::ExtTextOut(int32_t X, int32_t Y, uint32_t Options, const TRect* Rect,
                           const std::string& Text) {
    if (!fBitmap)
        return false;
    const QFont font = ToQFont(*fFont);
    const QFontMetrics fm(font);
    const QString text = QText(Text);
    double x = X, y = Y;
    const double w = fm.horizontalAdvance(text), h = fm.height();
    const uint32_t align = TextAlign();
    if (align & TA_UPDATECP) {
        x = state.penPos.X;
        y = state.penPos.Y;
    }
    if ((align & TA_CENTER) == TA_CENTER)
        x -= w / 2;
    else if (align & TA_RIGHT)
        x -= w;
    if ((align & TA_BASELINE) == TA_BASELINE)
        y -= fm.ascent();
    else if (align & TA_BOTTOM)
        y -= h;
    if (align & TA_UPDATECP)
        state.penPos.X += static_cast<int32_t>(Round(w));

    QRect bounds = TextDeviceBounds(*this, font, x, y, w, h);
    QRectF rectArea;
    if (Rect != nullptr) {
        rectArea = QRectF(QPointF(Rect->Left - 0.5, Rect->Top - 0.5),
                          QPointF(Rect->Right - 0.5, Rect->Bottom - 0.5));
        const QRect rb = DeviceBoundsOf(*this, rectArea, 0);
        if (Options & ETO_CLIPPED)
            bounds &= rb;
        if (Options & ETO_OPAQUE)
            bounds |= rb;
    }
    Session s(*this, bounds);
    QPainter* p = s.P();
    if (!p)
        return true;
    if (Rect != nullptr && !Rect->IsEmpty() && (Options & (ETO_OPAQUE | ETO_CLIPPED))) {
        QPainterPath clipPath;
        clipPath.addRect(rectArea);
        const QPainterPath dev = s.F().map(clipPath);
        if (Options & ETO_OPAQUE) {
            const TBrush& br = Brush();
            if (br.Color() != clNone) {
                p->save();
                p->setPen(Qt::NoPen);
                p->setBrush(ToQColor(br.Color()));
                p->drawPath(LimitPath(dev, s.Device().size()));
                p->restore();
            }
        }
        if (Options & ETO_CLIPPED)
            p->setClipPath(dev, Qt::IntersectClip);
    }
    // With ETO_OPAQUE the rectangle is the background; the text adds none of its own.
    const TBackgroundMode old = BkMode();
    if (Options & ETO_OPAQUE)
        SetBkMode(TBackgroundMode::TRANSPARENT);
    PaintTextLine(*this, p, font, x, y, text);
    SetBkMode(old);
    return true;
}

void TQtCanvas::TextOut(int32_t X, int32_t Y, const std::string& Text) {
    ExtTextOut(X, Y, fTextFlags & ~(ETO_OPAQUE | ETO_CLIPPED), nullptr, Text);
}

void TQtCanvas::TextRect(const TRect& Rect, int32_t X, int32_t Y, const std::string& Text) {
    uint32_t options = fTextFlags | ETO_CLIPPED;
    if (fBrush->Style() != TBrushStyle::bsClear)
        options |= ETO_OPAQUE;
    ExtTextOut(X, Y, options, &Rect, Text);
}

namespace {

struct DrawTextLine {
    QString text;
    int underline = -1; // index of the prefixed character
};

// Removes "&" prefixes ("&&" is one "&"); the index of the last prefixed character.
DrawTextLine StripPrefix(const QString& s, bool keepUnderline) {
    DrawTextLine l;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == u'&' && i + 1 < s.size()) {
            ++i;
            if (s[i] != u'&' && keepUnderline)
                l.underline = static_cast<int>(l.text.size());
        }
        l.text += s[i];
    }
    return l;
}

QString ExpandTabs(const QString& s, int tabChars) {
    QString r;
    for (QChar ch : s) {
        if (ch == u'\t') {
            const int n = tabChars - static_cast<int>(r.size() % tabChars);
            r += QString(n, u' ');
        } else {
            r += ch;
        }
    }
    return r;
}

// Breaks a line at spaces so that each part fits Width (a word wider than Width stays
// whole on its own line).
std::vector<QString> WordWrap(const QString& line, const QFontMetrics& fm, int width) {
    std::vector<QString> out;
    if (line.isEmpty()) {
        out.push_back(line);
        return out;
    }
    QString cur;
    qsizetype i = 0;
    while (i < line.size()) {
        qsizetype j = i;
        while (j < line.size() && line[j] != u' ')
            ++j;
        qsizetype k = j;
        while (k < line.size() && line[k] == u' ')
            ++k;
        const QString word = line.mid(i, j - i);
        const QString spaces = line.mid(j, k - j);
        if (cur.isEmpty()) {
            cur = word;
        } else if (fm.horizontalAdvance(cur + word) <= width) {
            cur += word;
        } else {
            while (cur.endsWith(u' '))
                cur.chop(1);
            out.push_back(cur);
            cur = word;
        }
        cur += spaces;
        i = k;
    }
    while (cur.endsWith(u' '))
        cur.chop(1);
    out.push_back(cur);
    return out;
}

} // namespace

int32_t TQtCanvas::DrawText(const std::string& Text, TRect& Rect, uint32_t Format) {
    const QFont font = ToQFont(*fFont);
    const QFontMetrics fm(font);
    QString all = QText(Text);
    const bool single = (Format & DT_SINGLELINE) != 0;
    if (Format & DT_EXPANDTABS)
        all = ExpandTabs(all, 8);

    std::vector<QString> raw;
    if (single) {
        QString s = all;
        s.replace(u'\r', u' ').replace(u'\n', u' ');
        raw.push_back(s);
    } else {
        QString cur;
        for (qsizetype i = 0; i < all.size(); ++i) {
            if (all[i] == u'\r' || all[i] == u'\n') {
                raw.push_back(cur);
                cur.clear();
                if (all[i] == u'\r' && i + 1 < all.size() && all[i + 1] == u'\n')
                    ++i;
            } else {
                cur += all[i];
            }
        }
        raw.push_back(cur);
    }

    const bool prefix = (Format & DT_NOPREFIX) == 0;
    const bool showUnderline = prefix && (Format & DT_HIDEPREFIX) == 0;
    const int width = static_cast<int>(std::clamp<int64_t>(int64_t(Rect.Right) - Rect.Left, 0, INT32_MAX));
    const int64_t rectH = int64_t(Rect.Bottom) - Rect.Top;
    std::vector<DrawTextLine> lines;
    for (const QString& r : raw) {
        std::vector<QString> parts;
        if ((Format & DT_WORDBREAK) && !single)
            parts = WordWrap(r, fm, width);
        else
            parts.push_back(r);
        for (const QString& part : parts)
            lines.push_back(prefix ? StripPrefix(part, showUnderline) : DrawTextLine{part, -1});
    }
    if (Format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS)) {
        const Qt::TextElideMode mode = (Format & DT_PATH_ELLIPSIS) ? Qt::ElideMiddle : Qt::ElideRight;
        for (DrawTextLine& l : lines)
            if (fm.horizontalAdvance(l.text) > width) {
                l.text = fm.elidedText(l.text, mode, width);
                l.underline = -1;
            }
    }
    const int lineH = fm.height() + ((Format & DT_EXTERNALLEADING) ? std::max(0, fm.leading()) : 0);
    const int total = lineH * static_cast<int>(lines.size());
    int widest = 0;
    for (const DrawTextLine& l : lines)
        widest = std::max(widest, fm.horizontalAdvance(l.text));

    if (Format & DT_CALCRECT) {
        Rect.Right = static_cast<int32_t>(std::min<int64_t>(int64_t(Rect.Left) + widest, INT32_MAX));
        Rect.Bottom = static_cast<int32_t>(std::min<int64_t>(int64_t(Rect.Top) + total, INT32_MAX));
        return total;
    }
    if (!fBitmap)
        return total;

    int64_t top = Rect.Top;
    if (single) {
        if (Format & DT_BOTTOM)
            top = int64_t(Rect.Bottom) - lineH;
        else if (Format & DT_VCENTER)
            top = Rect.Top + (rectH - lineH) / 2;
    }
    const QRectF clipArea(QPointF(Rect.Left - 0.5, Rect.Top - 0.5),
                          QPointF(Rect.Right - 0.5, Rect.Bottom - 0.5));
    QRect bounds = DeviceBoundsOf(*this,
                                  QRectF(double(Rect.Left) - widest, double(top) - lineH,
                                         double(width) + 2.0 * widest, total + 2.0 * lineH),
                                  lineH);
    if (!(Format & DT_NOCLIP))
        bounds &= DeviceBoundsOf(*this, clipArea, 0);
    Session s(*this, bounds);
    QPainter* p = s.P();
    if (!p)
        return static_cast<int32_t>(std::min<int64_t>(top - Rect.Top + total, INT32_MAX));
    if (!(Format & DT_NOCLIP)) {
        QPainterPath cp;
        cp.addRect(clipArea);
        p->setClipPath(s.F().map(cp), Qt::IntersectClip);
    }
    double y = double(top);
    for (const DrawTextLine& l : lines) {
        const int lw = fm.horizontalAdvance(l.text);
        double x = Rect.Left;
        if (Format & DT_CENTER)
            x = Rect.Left + double((int64_t(width) - lw) / 2);
        else if (Format & DT_RIGHT)
            x = double(Rect.Right) - lw;
        if (!(Format & DT_PREFIXONLY))
            PaintTextLine(*this, p, font, x, y, l.text, l.underline);
        y += lineH;
    }
    return static_cast<int32_t>(std::min<int64_t>(top - Rect.Top + total, INT32_MAX));
}

// ----------------------------------------------------------------------------------------
// Copies

namespace {

struct RopSpec {
    bool ok = true;
    enum Kind { Source, Fill, Brush } kind = Source;
    QPainter::CompositionMode mode = QPainter::CompositionMode_Source;
    QColor fill;
};

RopSpec RopOf(TCopyMode rop) {
    using QP = QPainter;
    RopSpec r;
    switch (rop) {
    case cmSrcCopy:
        break;
    case cmSrcPaint:
        r.mode = QP::RasterOp_SourceOrDestination;
        break;
    case cmSrcAnd:
        r.mode = QP::RasterOp_SourceAndDestination;
        break;
    case cmSrcInvert:
        r.mode = QP::RasterOp_SourceXorDestination;
        break;
    case cmSrcErase:
        r.mode = QP::RasterOp_SourceAndNotDestination;
        break;
    case cmNotSrcCopy:
        r.mode = QP::RasterOp_NotSource;
        break;
    case cmNotSrcErase:
        r.mode = QP::RasterOp_NotSourceAndNotDestination;
        break;
    case cmMergePaint:
        r.mode = QP::RasterOp_NotSourceOrDestination;
        break;
    case cmDstInvert:
        r.kind = RopSpec::Fill, r.mode = QP::RasterOp_NotDestination, r.fill = QColor(0, 0, 0);
        break;
    case cmBlackness:
        r.kind = RopSpec::Fill, r.fill = QColor(0, 0, 0);
        break;
    case cmWhiteness:
        r.kind = RopSpec::Fill, r.fill = QColor(255, 255, 255);
        break;
    case cmPatCopy:
        r.kind = RopSpec::Brush;
        break;
    case cmPatInvert:
        r.kind = RopSpec::Brush, r.mode = QP::RasterOp_SourceXorDestination;
        break;
    default:
        r.ok = false;
        break;
    }
    return r;
}

// The source pixels as a 32-bit image: the transparent colour cut out when asked.
QImage SourceImage(TBitmap& src, const QRect& area, bool transparent) {
    QImage img = TBitmapAccess::ToImage32(src, area);
    if (img.isNull())
        return img;
    // A bitmap with alpha arrives as straight ARGB32 (premultiplied pixels converted).
    if (transparent) {
        img = img.convertToFormat(QImage::Format_ARGB32);
        const QRgb key = ToQRgb(src.TransparentColor()) & 0xFFFFFFu;
        for (int y = 0; y < img.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x)
                if ((row[x] & 0xFFFFFFu) == key)
                    row[x] = 0;
        }
    }
    return img;
}

// Paints img scaled onto the logical destination rectangle (negative sizes mirror).
void Blit(TCanvas& dst, double x, double y, double w, double h, const QImage& img, const RopSpec& rop,
          bool blend) {
    if (w == 0 || h == 0)
        return;
    const double nx = w < 0 ? x + w + 1 : x, ny = h < 0 ? y + h + 1 : y, aw = std::abs(w), ah = std::abs(h);
    const QRectF area(nx - 0.5, ny - 0.5, aw, ah);
    Session s(dst, DeviceBoundsOf(dst, area, 1));
    QPainter* p = s.P();
    if (!p)
        return;
    if (rop.kind == RopSpec::Fill || rop.kind == RopSpec::Brush) {
        BrushSpec b;
        if (rop.kind == RopSpec::Fill) {
            b.visible = true;
            b.brush = QBrush(rop.fill);
        } else {
            b = BrushOf(dst, false);
        }
        b.mode = rop.mode;
        QPainterPath path;
        path.addRect(area);
        s.FillLogicalPath(path, b);
        return;
    }
    if (img.isNull())
        return;
    const QImage im = (w < 0 || h < 0) ? img.mirrored(w < 0, h < 0) : img;
    p->setTransform(TCanvasAccess::CanvasQtTransform(dst));
    p->setCompositionMode(blend ? QPainter::CompositionMode_SourceOver : rop.mode);
    if (dst.StretchBltMode() == TStretchBltMode::HALFTONE)
        p->setRenderHint(QPainter::SmoothPixmapTransform);
    p->drawImage(QRectF(nx, ny, aw, ah), im);
}

} // namespace

void TQtCanvas::Draw(int32_t X, int32_t Y, TBitmap& Graphic) {
    if (!fBitmap || Graphic.Empty())
        return;
    const QImage img = SourceImage(Graphic, QRect(), Graphic.Transparent());
    const bool blend = Graphic.Transparent() || (Graphic.PixelFormat() == TPixelFormat::pf32bit &&
                                                 Graphic.AlphaFormat() != TAlphaFormat::afIgnored);
    Blit(*this, X, Y, Graphic.Width(), Graphic.Height(), img, RopOf(cmSrcCopy), blend);
}

void TQtCanvas::StretchDraw(const TRect& Rect, TBitmap& Graphic) {
    if (!fBitmap || Graphic.Empty() || Rect.IsEmpty())
        return;
    const QImage img = SourceImage(Graphic, QRect(), Graphic.Transparent());
    const bool blend = Graphic.Transparent() || (Graphic.PixelFormat() == TPixelFormat::pf32bit &&
                                                 Graphic.AlphaFormat() != TAlphaFormat::afIgnored);
    Blit(*this, Rect.Left, Rect.Top, double(Rect.Right) - Rect.Left, double(Rect.Bottom) - Rect.Top, img,
         RopOf(cmSrcCopy), blend);
}

namespace {

// Draws the part Inside of the source rectangle Want (source pixels; Part holds Inside's
// pixels as stored) where the whole of Want maps onto the destination rectangle (X, Y, W,
// H); MX / MY mirror the source (so do negative W / H). Pixels of Want outside the source
// leave the destination alone.
void BlitPart(TCanvas& dst, const QRect& want, const QRect& inside, const QImage& part, bool mx, bool my,
              double x, double y, double w, double h, const RopSpec& rop) {
    if (inside.isEmpty() || part.isNull() || w == 0 || h == 0)
        return;
    mx = mx != (w < 0);
    my = my != (h < 0);
    // A negative size runs from the given pixel backwards (x + w + 1 .. x), so that
    // (Width - 1, -Width) mirrors a whole picture in place.
    const double nx = w < 0 ? x + w + 1 : x, ny = h < 0 ? y + h + 1 : y, aw = std::abs(w), ah = std::abs(h);
    double px = inside.left() - want.left(), py = inside.top() - want.top();
    if (mx)
        px = want.width() - px - inside.width();
    if (my)
        py = want.height() - py - inside.height();
    const double sx = aw / want.width(), sy = ah / want.height();
    const QImage im = (mx || my) ? part.mirrored(mx, my) : part;
    Blit(dst, nx + px * sx, ny + py * sy, inside.width() * sx, inside.height() * sy, im, rop, false);
}

} // namespace

bool TQtCanvas::StretchBlt(int32_t X, int32_t Y, int32_t Width, int32_t Height, TCanvas& Source, int32_t XSrc,
                           int32_t YSrc, int32_t WidthSrc, int32_t HeightSrc, TCopyMode Rop) {
    const RopSpec rop = RopOf(Rop);
    if (!rop.ok || !fBitmap)
        return false;
    if (rop.kind != RopSpec::Source) {
        Blit(*this, X, Y, Width, Height, QImage(), rop, false);
        return true;
    }
    TBitmap* src = Source.Bitmap();
    if (src == nullptr || WidthSrc == 0 || HeightSrc == 0)
        return false;
    // The source rectangle in the source's device pixels.
    const QTransform st = TCanvasAccess::PixelTransform(Source);
    // Negative sizes run backwards from the given pixel, as on the destination side.
    const double sx0 = WidthSrc < 0 ? double(XSrc) + WidthSrc + 1 : XSrc;
    const double sy0 = HeightSrc < 0 ? double(YSrc) + HeightSrc + 1 : YSrc;
    const QRectF srcArea(sx0 - 0.5, sy0 - 0.5, std::abs(double(WidthSrc)), std::abs(double(HeightSrc)));
    const QRectF exact = st.mapRect(srcArea);
    const int64_t lim = 1 << 30;
    const QRect want(QPoint(int(std::clamp<int64_t>(Round(exact.left() + 0.5), -lim, lim)),
                            int(std::clamp<int64_t>(Round(exact.top() + 0.5), -lim, lim))),
                     QSize(int(std::min<int64_t>(std::abs(int64_t(WidthSrc)), lim)),
                           int(std::min<int64_t>(std::abs(int64_t(HeightSrc)), lim))));
    const QRect inside = want & QRect(0, 0, src->Width(), src->Height());
    if (inside.isEmpty())
        return true;
    const QImage part = TBitmapAccess::ToImage32(*src, inside).convertToFormat(QImage::Format_RGB32);
    // A flipped source transform shows the rows the other way up.
    const bool fx = (st.m11() < 0) != (WidthSrc < 0), fy = (st.m22() < 0) != (HeightSrc < 0);
    BlitPart(*this, want, inside, part, fx, fy, X, Y, Width, Height, rop);
    return true;
}

bool TQtCanvas::BitBlt(int32_t X, int32_t Y, int32_t Width, int32_t Height, TCanvas& Source, int32_t XSrc,
                       int32_t YSrc, TCopyMode Rop) {
    return StretchBlt(X, Y, Width, Height, Source, XSrc, YSrc, Width, Height, Rop);
}

void TQtCanvas::CopyRect(const TRect& Dest, TCanvas& Source, const TRect& SourceRect) {
    auto span = [](int32_t a, int32_t b) {
        return static_cast<int32_t>(std::clamp<int64_t>(int64_t(b) - a, INT32_MIN, INT32_MAX));
    };
    StretchBlt(Dest.Left, Dest.Top, span(Dest.Left, Dest.Right), span(Dest.Top, Dest.Bottom), Source,
               SourceRect.Left, SourceRect.Top, span(SourceRect.Left, SourceRect.Right),
               span(SourceRect.Top, SourceRect.Bottom), fCopyMode);
}

QImage DIBToImage(const void* Bits, const TDIBDescription& Info, const QRect& Inside) {
    const int bc = Info.BitCount;
    if (Bits == nullptr || Info.Width <= 0 || Info.Height == 0 ||
        (bc != 1 && bc != 4 && bc != 8 && bc != 24 && bc != 32))
        return QImage();
    const int w = Info.Width, h = std::abs(Info.Height);
    if (w > (1 << 18) || h > (1 << 18))
        return QImage();
    const QRect inside = Inside & QRect(0, 0, w, h);
    if (inside.isEmpty())
        return QImage();
    const int64_t rowLen = ((int64_t(w) * bc + 31) / 32) * 4;
    const bool bottomUp = Info.Height > 0;
    QImage img(inside.size(), QImage::Format_RGB32);
    if (img.isNull())
        return img;
    const auto* base = static_cast<const uint8_t*>(Bits);
    std::vector<QRgb> table;
    for (TColor c : Info.ColorTable)
        table.push_back(ToQRgb(c) | 0xFF000000u);
    for (int y = 0; y < inside.height(); ++y) {
        const int row = inside.top() + y;
        const uint8_t* s = base + (bottomUp ? (h - 1 - row) : row) * rowLen;
        auto* o = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < inside.width(); ++x) {
            const int sx = inside.left() + x;
            QRgb v = 0xFF000000u;
            switch (bc) {
            case 1:
            case 4:
            case 8: {
                int idx = bc == 8   ? s[sx]
                          : bc == 4 ? ((sx & 1) ? s[sx >> 1] & 0xF : s[sx >> 1] >> 4)
                                    : (s[sx >> 3] >> (7 - (sx & 7))) & 1;
                v = idx < static_cast<int>(table.size()) ? table[idx] : 0xFF000000u;
                break;
            }
            case 24:
                v = qRgb(s[sx * 3 + 2], s[sx * 3 + 1], s[sx * 3]);
                break;
            default:
                v = qRgb(s[sx * 4 + 2], s[sx * 4 + 1], s[sx * 4]);
                break;
            }
            o[x] = v;
        }
    }
    return img;
}

int32_t TQtCanvas::StretchDIBits(int32_t XDest, int32_t YDest, int32_t DestWidth, int32_t DestHeight,
                                 int32_t XSrc, int32_t YSrc, int32_t SrcWidth, int32_t SrcHeight,
                                 const void* Bits, const TDIBDescription& Info, TCopyMode Rop) {
    const RopSpec rop = RopOf(Rop);
    if (!rop.ok || !fBitmap || Bits == nullptr || Info.Width <= 0 || Info.Height == 0)
        return 0;
    const int bc = Info.BitCount;
    if (bc != 1 && bc != 4 && bc != 8 && bc != 24 && bc != 32)
        return 0;
    const int w = Info.Width, h = std::abs(Info.Height);
    if (w > (1 << 18) || h > (1 << 18))
        return 0;
    const bool bottomUp = Info.Height > 0;
    // Source rectangle in top-down rows; only its part inside the memory is read.
    if (SrcWidth == 0 || SrcHeight == 0)
        return 0;
    const int64_t lim = 1 << 30;
    const int64_t sw = std::min<int64_t>(std::abs(int64_t(SrcWidth)), lim);
    const int64_t sh = std::min<int64_t>(std::abs(int64_t(SrcHeight)), lim);
    const int64_t sx0 = std::clamp<int64_t>(SrcWidth < 0 ? int64_t(XSrc) + SrcWidth + 1 : XSrc, -lim, lim);
    const int64_t sy0 = std::clamp<int64_t>(SrcHeight < 0 ? int64_t(YSrc) + SrcHeight + 1 : YSrc, -lim, lim);
    const int64_t sy = bottomUp ? h - sy0 - sh : sy0;
    const QRect want(int(sx0), int(std::clamp(sy, -lim, lim)), int(sw), int(sh));
    const QRect inside = want & QRect(0, 0, w, h);
    if (inside.isEmpty())
        return 0;
    const QImage img = DIBToImage(Bits, Info, inside);
    if (img.isNull())
        return 0;
    BlitPart(*this, want, inside, img, SrcWidth < 0, SrcHeight < 0, XDest, YDest, DestWidth, DestHeight, rop);
    return inside.height();
}

} // namespace rs
