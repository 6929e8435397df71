// Regions over QRegion. Qt's polygon regions follow the same pixel rule as the system's:
// a pixel belongs when its centre is inside, left and top edges inclusive.
#include "regions.h"

#include <QPolygon>
#include <QRegion>

#include <algorithm>

namespace rs {

// Keeps the Qt type out of the class declaration, which names TImpl without defining it.
struct TRegion::TImpl {
    QRegion Region;
};

TRegion::TRegion() : fImpl(std::make_unique<TImpl>()) {}
// Defined here because destroying the unique pointer needs the complete TImpl.
TRegion::~TRegion() = default;

bool TRegion::IsEmpty() const {
    return fImpl->Region.isEmpty();
}

int64_t TRegion::Area() const {
    int64_t area = 0;
    // QRegion's rectangles do not overlap, so the sum counts a pixel once; the width is widened
    // first so that the product is made in 64 bits.
    for (const QRect& r : fImpl->Region)
        area += int64_t{r.width()} * r.height();
    return area;
}

TRect TRegion::Bounds() const {
    if (fImpl->Region.isEmpty())
        return TRect(0, 0, 0, 0);
    const QRect b = fImpl->Region.boundingRect();
    // QRect's right() is left + width - 1, so the exclusive edge is built from the width: left 5
    // and width 10 give Right 15, where right() says 14.
    return TRect(b.left(), b.top(), b.left() + b.width(), b.top() + b.height());
}

bool TRegion::Contains(int32_t X, int32_t Y) const {
    return fImpl->Region.contains(QPoint(X, Y));
}

std::vector<TRect> TRegion::Rects() const {
    std::vector<TRect> out;
    // Same edge rule as in Bounds; an empty region yields an empty vector.
    for (const QRect& r : fImpl->Region)
        out.emplace_back(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
    return out;
}

namespace {

// The rectangle as a QRect, or an empty one; sizes beyond the 32-bit range are clamped.
QRect ToQRect(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) {
    // Sorting the edges makes a reversed rectangle equal to its upright twin; 64 bits hold
    // differences such as INT32_MAX - INT32_MIN, which are then cut to INT32_MAX.
    const int64_t l = std::min(Left, Right), r = std::max(Left, Right);
    const int64_t t = std::min(Top, Bottom), b = std::max(Top, Bottom);
    const int64_t w = std::min<int64_t>(r - l, INT32_MAX), h = std::min<int64_t>(b - t, INT32_MAX);
    if (w <= 0 || h <= 0)
        return QRect();
    return QRect(static_cast<int>(l), static_cast<int>(t), static_cast<int>(w), static_cast<int>(h));
}

} // namespace

HRGN CreateRectRgn(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) {
    auto rgn = std::make_unique<TRegion>();
    const QRect r = ToQRect(Left, Top, Right, Bottom);
    if (!r.isEmpty())
        rgn->Impl().Region = QRegion(r);
    return rgn;
}

HRGN CreateEllipticRgn(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) {
    auto rgn = std::make_unique<TRegion>();
    const QRect r = ToQRect(Left, Top, Right, Bottom);
    if (!r.isEmpty())
        rgn->Impl().Region = QRegion(r, QRegion::Ellipse);
    return rgn;
}

HRGN CreatePolygonRgn(std::span<const TPoint> Points, int32_t Count, TPolyFillMode FillMode) {
    auto rgn = std::make_unique<TRegion>();
    // A negative Count is caught before the cast, which would turn it into a huge size.
    const size_t n = Count <= 0 ? 0 : std::min(static_cast<size_t>(Count), Points.size());
    if (n < 3)
        return rgn;
    QPolygon poly(static_cast<int>(n));
    for (size_t i = 0; i < n; ++i)
        poly.setPoint(static_cast<int>(i), Points[i].X, Points[i].Y);
    rgn->Impl().Region =
        QRegion(poly, FillMode == TPolyFillMode::WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    return rgn;
}

HRGN CreateRectListRgn(std::span<const TRect> Rects) {
    auto rgn = std::make_unique<TRegion>();
    std::vector<QRect> list;
    list.reserve(Rects.size());
    for (const TRect& r : Rects) {
        const QRect q = ToQRect(r.Left, r.Top, r.Right, r.Bottom);
        if (!q.isEmpty())
            list.push_back(q);
    }
    // setRects wants disjoint rectangles; overlapping ones are joined band by band instead.
    QRegion joined;
    for (const QRect& q : list)
        joined += q;
    rgn->Impl().Region = joined;
    return rgn;
}

HRGN CombineRgn(const TRegion& A, const TRegion& B, TRegionCombineMode Mode) {
    // The result goes into a new region and the operands are just read, so A and B may be the same
    // object: XOR or DIFF of a region with itself gives an empty one. A Mode outside the five
    // cases also leaves the result empty.
    auto rgn = std::make_unique<TRegion>();
    const QRegion& a = A.Impl().Region;
    const QRegion& b = B.Impl().Region;
    switch (Mode) {
    case TRegionCombineMode::RGN_AND:
        rgn->Impl().Region = a.intersected(b);
        break;
    case TRegionCombineMode::RGN_OR:
        rgn->Impl().Region = a.united(b);
        break;
    case TRegionCombineMode::RGN_XOR:
        rgn->Impl().Region = a.xored(b);
        break;
    case TRegionCombineMode::RGN_DIFF:
        rgn->Impl().Region = a.subtracted(b);
        break;
    case TRegionCombineMode::RGN_COPY:
        rgn->Impl().Region = a;
        break;
    }
    return rgn;
}

void OffsetRgn(TRegion& Region, int32_t DX, int32_t DY) {
    // Moves in place, unlike CombineRgn, so whoever else refers to this region sees it moved.
    Region.Impl().Region.translate(DX, DY);
}

} // namespace rs
