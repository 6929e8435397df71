// TCanvas: device-context state (save/restore, transforms, viewport, clip, modes).
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "graphics.h"
#include "graphics_p.h"
#include "qt_p.h"
#include "rsmath.h"

namespace rs {

// ----------------------------------------------------------------------------------------
// TCanvasAccess

TBitmap* TCanvasAccess::Target(const TCanvas& Canvas) {
    // Null for a canvas without a bitmap, so users have to test it.
    return Canvas.fBitmap;
}

// Maps logical to device pixel coordinates: the world transform first, then the viewport origin.
// With a scale of 2 and an origin of 10, x = 3 gives 16. Outside GM_ADVANCED the world transform
// is left out. The cast requires the canvas to be a TQtCanvas.
QTransform TCanvasAccess::PixelTransform(const TCanvas& Canvas) {
    const TDCState& s = static_cast<const TQtCanvas&>(Canvas).state;
    QTransform t = s.graphicsMode == TGraphicsMode::GM_ADVANCED ? ToQTransform(s.xform) : QTransform();
    if (s.viewportOrg.X != 0 || s.viewportOrg.Y != 0)
        t = t * QTransform::fromTranslate(s.viewportOrg.X, s.viewportOrg.Y);
    return t;
}

// Pixel coordinates name pixel centres, which Qt places at .5, hence the half-pixel shifts on both
// sides. At scale 2 the centre of pixel 3, 3.5 for Qt, becomes 3, then 6, then 6.5: the centre of
// device pixel 6. For pure translations the shifts cancel out.
QTransform TCanvasAccess::CanvasQtTransform(const TCanvas& Canvas) {
    return QTransform::fromTranslate(-0.5, -0.5) * PixelTransform(Canvas) *
           QTransform::fromTranslate(0.5, 0.5);
}

// No value means that nothing is clipped, while an empty region clips everything away; users must
// keep the two apart.
std::optional<QRegion> TCanvasAccess::DeviceClip(const TCanvas& Canvas) {
    return static_cast<const TQtCanvas&>(Canvas).state.clip;
}

// ----------------------------------------------------------------------------------------
// State

TPoint TQtCanvas::PenPos() const {
    return state.penPos;
}
void TQtCanvas::SetPenPos(TPoint Value) {
    state.penPos = Value;
}
void TQtCanvas::MoveTo(int32_t X, int32_t Y) {
    state.penPos = {X, Y};
}

bool TQtCanvas::ArcDirectionClockwise() const {
    return state.arcClockwise;
}
void TQtCanvas::SetArcDirectionClockwise(bool Value) {
    state.arcClockwise = Value;
}
uint32_t TQtCanvas::TextAlign() const {
    return state.textAlign;
}
void TQtCanvas::SetTextAlign(uint32_t Value) {
    state.textAlign = Value;
}
TStretchBltMode TQtCanvas::StretchBltMode() const {
    return state.stretchMode;
}
void TQtCanvas::SetStretchBltMode(TStretchBltMode Value) {
    state.stretchMode = Value;
}
TBackgroundMode TQtCanvas::BkMode() const {
    return state.bkMode;
}

TBackgroundMode TQtCanvas::SetBkMode(TBackgroundMode Mode) {
    const TBackgroundMode old = state.bkMode;
    state.bkMode = Mode;
    return old;
}

TPolyFillMode TQtCanvas::PolyFillMode() const {
    return state.polyFillMode;
}
void TQtCanvas::SetPolyFillMode(TPolyFillMode Mode) {
    state.polyFillMode = Mode;
}

// Returns the new depth of the stack, so the first save is level 1. Font, pen and brush are not
// part of state and are copied separately.
int32_t TQtCanvas::SaveDC() {
    auto s = std::make_unique<TCanvasSaved>();
    s->state = state;
    s->font.Assign(*fFont);
    s->pen.Assign(*fPen);
    s->brush.Assign(*fBrush);
    saved.push_back(std::move(s));
    return static_cast<int32_t>(saved.size());
}

// Positive numbers name a level, negative ones count back from the top. With three saves, -1 is
// level 3 and -3 is level 1. Zero or a level that does not exist changes nothing and returns
// false.
bool TQtCanvas::RestoreDC(int32_t SavedDC) {
    const int32_t n = static_cast<int32_t>(saved.size());
    const int32_t level = SavedDC < 0 ? n + 1 + SavedDC : SavedDC;
    if (SavedDC == 0 || level < 1 || level > n)
        return false;
    // Taken out before the resize, which destroys this level and all those above it.
    std::unique_ptr<TCanvasSaved> s = std::move(saved[level - 1]);
    saved.resize(level - 1);
    state = s->state;
    fFont->Assign(s->font);
    fPen->Assign(s->pen);
    fBrush->Assign(s->brush);
    return true;
}

TGraphicsMode TQtCanvas::GraphicsMode() const {
    return state.graphicsMode;
}

// Going back to GM_COMPATIBLE also resets the world transform, so a later switch to GM_ADVANCED
// starts from the identity. Unknown modes are ignored.
TGraphicsMode TQtCanvas::SetGraphicsMode(TGraphicsMode Mode) {
    const TGraphicsMode old = state.graphicsMode;
    if (Mode != TGraphicsMode::GM_ADVANCED && Mode != TGraphicsMode::GM_COMPATIBLE)
        return old;
    state.graphicsMode = Mode;
    if (Mode == TGraphicsMode::GM_COMPATIBLE)
        state.xform = TXForm{};
    return old;
}

namespace {
// A transform must be finite and invertible, because DeviceToLogical and ClipRect need its
// inverse. The matrix 1, 2, 2, 4 has determinant 0, squeezes the plane onto a line and is refused.
bool Usable(const TXForm& x) {
    const double det = x.eM11 * x.eM22 - x.eM12 * x.eM21;
    return std::isfinite(x.eM11) && std::isfinite(x.eM12) && std::isfinite(x.eM21) && std::isfinite(x.eM22) &&
           std::isfinite(x.eDx) && std::isfinite(x.eDy) && std::isfinite(det) && std::abs(det) > 1e-12;
}
} // namespace

bool TQtCanvas::SetWorldTransform(const TXForm& XForm) {
    if (state.graphicsMode != TGraphicsMode::GM_ADVANCED || !Usable(XForm))
        return false;
    state.xform = XForm;
    return true;
}

bool TQtCanvas::ModifyWorldTransform(const TXForm& XForm, TModifyWorldTransformMode Mode) {
    if (state.graphicsMode != TGraphicsMode::GM_ADVANCED)
        return false;
    TXForm r;
    switch (Mode) {
    case TModifyWorldTransformMode::MWT_IDENTITY:
        r = TXForm{};
        break;
    case TModifyWorldTransformMode::MWT_LEFTMULTIPLY:
        // The new transform applies first.
        r = FromQTransform(ToQTransform(XForm) * ToQTransform(state.xform));
        break;
    // The new transform applies last. With a world shift of 10 and a new scale of 2, x = 3 becomes
    // 26 here but 16 with MWT_LEFTMULTIPLY.
    case TModifyWorldTransformMode::MWT_RIGHTMULTIPLY:
        r = FromQTransform(ToQTransform(state.xform) * ToQTransform(XForm));
        break;
    default:
        return false;
    }
    // The product is tested, not XForm alone, since two usable transforms can multiply to one that
    // is not. On failure the old transform stays.
    if (!Usable(r))
        return false;
    state.xform = r;
    return true;
}

TXForm TQtCanvas::GetWorldTransform() const {
    return state.xform;
}
TPoint TQtCanvas::ViewportOrg() const {
    return state.viewportOrg;
}

bool TQtCanvas::SetViewportOrgEx(int32_t X, int32_t Y, TPoint* Old) {
    if (Old)
        *Old = state.viewportOrg;
    state.viewportOrg = {X, Y};
    return true;
}

bool TQtCanvas::OffsetViewportOrgEx(int32_t DX, int32_t DY, TPoint* Old) {
    TPoint& o = state.viewportOrg;
    if (Old)
        *Old = o;
    // Added in 64 bits and held at the ends of the int32 range, so a large offset does not wrap
    // round.
    o.X = static_cast<int32_t>(std::clamp<int64_t>(int64_t(o.X) + DX, INT32_MIN, INT32_MAX));
    o.Y = static_cast<int32_t>(std::clamp<int64_t>(int64_t(o.Y) + DY, INT32_MIN, INT32_MAX));
    return true;
}

TPoint TQtCanvas::LogicalToDevice(TPoint P) const {
    const QPointF d = TCanvasAccess::PixelTransform(*this).map(QPointF(P.X, P.Y));
    return {static_cast<int32_t>(std::clamp<int64_t>(Round(d.x()), INT32_MIN, INT32_MAX)),
            static_cast<int32_t>(std::clamp<int64_t>(Round(d.y()), INT32_MIN, INT32_MAX))};
}

TPoint TQtCanvas::DeviceToLogical(TPoint P) const {
    bool ok = false;
    const QTransform inv = TCanvasAccess::PixelTransform(*this).inverted(&ok);
    // Without an inverse the point is returned unchanged.
    if (!ok)
        return P;
    const QPointF d = inv.map(QPointF(P.X, P.Y));
    return {static_cast<int32_t>(std::clamp<int64_t>(Round(d.x()), INT32_MIN, INT32_MAX)),
            static_cast<int32_t>(std::clamp<int64_t>(Round(d.y()), INT32_MIN, INT32_MAX))};
}

namespace {
// Device pixels covered by a logical rectangle (pixel squares through the transform).
QRegion DeviceRegionOf(const TCanvas& c, const TRect& r) {
    // Swapped corners are put in order. Right and bottom are exclusive.
    TRect o{std::min(r.Left, r.Right), std::min(r.Top, r.Bottom), std::max(r.Left, r.Right),
            std::max(r.Top, r.Bottom)};
    const QTransform t = TCanvasAccess::CanvasQtTransform(c);
    const QRectF lr(QPointF(o.Left, o.Top), QPointF(o.Right, o.Bottom));
    // Without rotation or shear the result is one rectangle, also for mirrored axes, which mapRect
    // puts in order.
    if (t.type() <= QTransform::TxScale) {
        const QRectF d = t.mapRect(lr);
        const int64_t lim = 1 << 30;
        const int64_t l = std::clamp(Round(d.left()), -lim, lim), tp = std::clamp(Round(d.top()), -lim, lim);
        const int64_t rr = std::clamp(Round(d.right()), -lim, lim),
                      b = std::clamp(Round(d.bottom()), -lim, lim);
        if (rr <= l || b <= tp)
            return QRegion();
        // This QRect constructor takes an inclusive bottom right corner: edges 2 and 5 must give
        // columns 2 to 4.
        return QRegion(QRect(QPoint(int(l), int(tp)), QPoint(int(rr - 1), int(b - 1))));
    }
    // Rotated or sheared: the pixels whose centres lie in the mapped parallelogram, row by
    // row over the bitmap's rows (clipping matters nowhere else).
    const TBitmap* b = TCanvasAccess::Target(c);
    if (b == nullptr)
        return QRegion();
    const QPolygonF q = t.map(QPolygonF(lr)); // closed: 5 points
    const double lim = 1 << 30;
    std::vector<QRect> rows;
    for (int y = 0; y < b->Height(); ++y) {
        const double yc = y + 0.5;
        double x0 = std::numeric_limits<double>::infinity(), x1 = -x0;
        for (int i = 0; i + 1 < q.size(); ++i) {
            const QPointF a = q[i], e = q[i + 1];
            // One end of an edge counts and the other does not, so a corner lying exactly on the
            // line is not taken twice when the outline runs on through it. Horizontal edges never
            // pass, which keeps the divisor below from being zero.
            if ((a.y() <= yc && e.y() > yc) || (e.y() <= yc && a.y() > yc)) {
                const double x = a.x() + (yc - a.y()) * (e.x() - a.x()) / (e.y() - a.y());
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
            }
        }
        if (!(x1 > x0))
            continue;
        // The first pixel whose centre is at or beyond the crossing. Crossings at 2.3 and 5.5 give
        // 2 and 5, so columns 2 to 4 are covered; the centre of pixel 5 lies on the right edge and
        // stays out.
        const double l = std::clamp(std::ceil(x0 - 0.5), -lim, lim),
                     r = std::clamp(std::ceil(x1 - 0.5), -lim, lim);
        if (r > l)
            rows.emplace_back(int(l), y, int(r - l), 1);
    }
    QRegion region;
    // setRects expects sorted rectangles that do not overlap; one per row from top to bottom meets
    // that.
    region.setRects(rows.data(), static_cast<int>(rows.size()));
    return region;
}
} // namespace

// The bounding box of the clip, or of the whole bitmap without one, in logical coordinates. It can
// be larger than the clip itself. An empty area gives an empty rectangle.
TRect TQtCanvas::ClipRect() const {
    const TDCState& s = state;
    QRect dev = fBitmap ? QRect(0, 0, fBitmap->Width(), fBitmap->Height()) : QRect();
    if (s.clip)
        dev = fBitmap ? (s.clip->boundingRect() & dev) : s.clip->boundingRect();
    if (dev.isEmpty())
        return TRect();
    bool ok = false;
    const QTransform inv = TCanvasAccess::CanvasQtTransform(*this).inverted(&ok);
    if (!ok)
        return TRect();
    const QRectF l = inv.mapRect(QRectF(dev));
    // Rounded outwards so that the box covers the whole clip. The small allowance absorbs rounding
    // errors: a right edge of 10.0000000001 gives 10, not 11.
    return TRect(static_cast<int32_t>(std::floor(l.left() + 1e-9)),
                 static_cast<int32_t>(std::floor(l.top() + 1e-9)),
                 static_cast<int32_t>(std::ceil(l.right() - 1e-9)),
                 static_cast<int32_t>(std::ceil(l.bottom() - 1e-9)));
}

// The rectangle is turned into device pixels at once, so later changes of the transform do not
// move the clip. If there was no clip, the rectangle becomes the clip.
bool TQtCanvas::IntersectClipRect(const TRect& Rect) {
    QRegion r = DeviceRegionOf(*this, Rect);
    TDCState& s = state;
    s.clip = s.clip ? (*s.clip & r) : r;
    return true;
}

// Null removes the clip; a rectangle replaces it without regard to the old one, and so can widen
// it.
bool TQtCanvas::SelectClipRect(const TRect* Rect) {
    if (Rect == nullptr)
        state.clip.reset();
    else
        state.clip = DeviceRegionOf(*this, *Rect);
    return true;
}

} // namespace rs
