/*
 * Keeps polygons as one flat point list split by separators, beside a list of mask values indexed
 * by polygon number. A caller starts a polygon with BeginNewPolygon, which fixes its value, then
 * feeds AddPt, which appends points and widens the box. Move reads that box to decide how far a
 * shift may go, and Rasterize hands points and values to the mask together. Adding, removing,
 * moving or loading points sets Layout back to free, as the points need no longer form the marked
 * shape; AssignPolygons copies the mark instead.
 */
#include "rsvectorizedselection.h"

#include <algorithm>
#include <string>

#include "byteorder.h"
#include "rsstreamrecords.h"
#include "rtlconsts.h"

namespace rs {

namespace {

// The version from which the polygon block carries the polygon values.
constexpr int32_t kValuesVersion = 100001;

// Reads Count int32 values after checking Count against the bytes left.
std::vector<int32_t> ReadInt32Array(TStream& Stream, int64_t Count) {
    if (Count < 0)
        throw EReadError(SReadError());
    // Count is 64 bits wide, so Count * 4 cannot overflow even for twice the largest int32 count.
    const std::string bytes = ReadStreamBytes(Stream, Count * 4);
    std::vector<int32_t> out(static_cast<size_t>(Count));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = GetInt32LE(bytes.data() + i * 4);
    return out;
}

// The upper bound is inclusive: a point on the right or bottom edge has the image's full width or
// height as its coordinate.
bool RealCoordinate(int32_t v) {
    return v >= 0 && v <= RS_MAX_SELECTION_SIDE;
}

} // namespace

TRSVectorizedSelection::TRSVectorizedSelection(TColor VColor1, TColor VColor2, bool VAnimated, bool VSizeable)
    : Color1(VColor1), Color2(VColor2), Animated(VAnimated), Sizeable(VSizeable) {}

void TRSVectorizedSelection::Clear() {
    // Swapping with an empty vector releases the storage; clear() would leave the capacity as it
    // was.
    std::vector<TPoint>().swap(fPoints);
    Layout = RS_SEL_LAYOUT_FREE;
}

// Doubling keeps repeated AddPt calls cheap: with capacity 4 and N = 5 it reserves 8. The product
// is formed in 64 bits so that a large capacity cannot overflow.
void TRSVectorizedSelection::EnsureCapacity(int32_t N) {
    if (N > PointsCapacity())
        fPoints.reserve(
            static_cast<size_t>(std::max<int64_t>(2 * static_cast<int64_t>(PointsCapacity()), N)));
}

void TRSVectorizedSelection::BeginNewPolygon(int32_t Intensity) {
    // Counted before the separator goes in. For three points and no separator k is 1, so Values[1]
    // is set; a second call without points in between finds k = 1 again and overwrites that entry.
    const int32_t k = CountPolygons();
    Values.resize(static_cast<size_t>(k) + 1);
    Values[static_cast<size_t>(k)] = Intensity;
    if (!fPoints.empty() && !IsSeparator(fPoints.back()))
        fPoints.emplace_back(RS_POLY_SEPARATOR, RS_POLY_SEPARATOR);
    Layout = RS_SEL_LAYOUT_FREE;
}

void TRSVectorizedSelection::AddPt(int32_t x, int32_t y) {
    EnsureCapacity(PointsCount() + 1);
    fPoints.emplace_back(x, y);
    if (fPoints.size() == 2) {
        const TPoint& a = fPoints[0];
        RX1 = std::min(a.X, x);
        RY1 = std::min(a.Y, y);
        RX2 = std::max(a.X, x);
        RY2 = std::max(a.Y, y);
    } else if (fPoints.size() > 2) {
        RX1 = std::min(RX1, x);
        RY1 = std::min(RY1, y);
        RX2 = std::max(RX2, x);
        RY2 = std::max(RY2, y);
    }
    Layout = RS_SEL_LAYOUT_FREE;
}

void TRSVectorizedSelection::RemoveLastPoint() {
    if (!fPoints.empty())
        fPoints.pop_back();
    while (!fPoints.empty() && IsSeparator(fPoints.back()))
        fPoints.pop_back();
    Layout = RS_SEL_LAYOUT_FREE;
}

void TRSVectorizedSelection::RemoveLastPolygon() {
    // Cutting at the last separator drops it along with what follows. If the list ends in a
    // separator, just that separator goes.
    for (int32_t i = PointsCount() - 1; i > 0; --i) {
        if (IsSeparator(fPoints[static_cast<size_t>(i)])) {
            fPoints.resize(static_cast<size_t>(i));
            Layout = RS_SEL_LAYOUT_FREE;
            return;
        }
    }
    Clear();
}

int32_t TRSVectorizedSelection::CountPolygons() const {
    const int32_t n = PointsCount();
    int32_t count = 0;
    // A separator closes the polygon before it and the last point closes the final one. Points A A
    // A, separator, B B give 2; a separator in last place is counted once.
    for (int32_t i = 0; i < n; ++i)
        if (i == n - 1 || IsSeparator(fPoints[static_cast<size_t>(i)]))
            ++count;
    return count;
}

bool TRSVectorizedSelection::IsRectangle() const {
    if (fPoints.size() != 4)
        return false;
    auto vertical = [](const TPoint& a, const TPoint& b) { return a.X == b.X && a.Y != b.Y; };
    auto horizontal = [](const TPoint& a, const TPoint& b) { return a.Y == b.Y && a.X != b.X; };
    const TPoint &p0 = fPoints[0], &p1 = fPoints[1], &p2 = fPoints[2], &p3 = fPoints[3];
    return (vertical(p0, p1) && horizontal(p1, p2) && vertical(p2, p3) && horizontal(p3, p0)) ||
           (horizontal(p0, p1) && vertical(p1, p2) && horizontal(p2, p3) && vertical(p3, p0));
}

void TRSVectorizedSelection::Move(int32_t ox, int32_t oy, int32_t max_x, int32_t max_y, bool CutSel) {
    if (ox == 0 && oy == 0)
        return;
    // In 64 bits: a box read from a stream may hold any values.
    int64_t dx = ox, dy = oy;
    // Captures dx and dy by reference, so the second call below tests the offsets after limiting.
    auto leaves = [&] { return RX1 + dx >= max_x || RY1 + dy >= max_y || RX2 + dx <= 0 || RY2 + dy <= 0; };
    // The far edge is checked last and wins when both apply. For a box 10..30 and a limit of 100,
    // d = 80 becomes 70 (box 80..100) and d = -20 becomes -10 (box 0..20).
    auto limit = [](int64_t& d, int64_t lo, int64_t hi, int64_t mx) {
        if (lo + d < 0)
            d = -lo;
        if (hi + d >= mx)
            d = mx - hi;
    };
    if (!CutSel || leaves()) {
        limit(dx, RX1, RX2, max_x);
        limit(dy, RY1, RY2, max_y);
        if (!CutSel && leaves())
            return;
    }
    auto mx = [&](int32_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(v + dx, 0, std::max(max_x, 0)));
    };
    auto my = [&](int32_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(v + dy, 0, std::max(max_y, 0)));
    };
    RX1 = mx(RX1);
    RX2 = mx(RX2);
    RY1 = my(RY1);
    RY2 = my(RY2);
    for (TPoint& p : fPoints) {
        // A shifted separator would turn into a real point and join two polygons.
        if (IsSeparator(p))
            continue;
        p.X = mx(p.X);
        p.Y = my(p.Y);
    }
    Layout = RS_SEL_LAYOUT_FREE;
}

void TRSVectorizedSelection::Rasterize(TRSMask& SelectionMask) const {
    SelectionMask.DrawPolygon(-1, Values, fPoints.data(), PointsCount());
}

void TRSVectorizedSelection::ClampTo(int32_t max_x, int32_t max_y) {
    // std::clamp needs a lower bound not above the upper one, hence the max with 0 for a negative
    // limit.
    auto cx = [&](int32_t& v) { v = std::clamp(v, 0, std::max(max_x, 0)); };
    auto cy = [&](int32_t& v) { v = std::clamp(v, 0, std::max(max_y, 0)); };
    cx(RX1);
    cx(RX2);
    cy(RY1);
    cy(RY2);
    for (TPoint& p : fPoints)
        if (!IsSeparator(p)) {
            cx(p.X);
            cy(p.Y);
        }
}

void TRSVectorizedSelection::AssignPolygons(const TRSVectorizedSelection& Source) {
    fPoints = Source.fPoints;
    Values = Source.Values;
    RX1 = Source.RX1;
    RY1 = Source.RY1;
    RX2 = Source.RX2;
    RY2 = Source.RY2;
    Layout = Source.Layout;
}

void TRSVectorizedSelection::SavePointsToStream(TStream& Stream) const {
    WriteInt32LE(Stream, PointsCount());
    for (const TPoint& p : fPoints) {
        WriteInt32LE(Stream, p.X);
        WriteInt32LE(Stream, p.Y);
    }
    WriteInt32LE(Stream, RX1);
    WriteInt32LE(Stream, RY1);
    WriteInt32LE(Stream, RX2);
    WriteInt32LE(Stream, RY2);
    // The value list is written every time, so the block must be loaded with a version of at least
    // kValuesVersion.
    WriteInt32LE(Stream, static_cast<int32_t>(Values.size()));
    for (int32_t v : Values)
        WriteInt32LE(Stream, v);
}

void TRSVectorizedSelection::LoadPointsFromStream(TStream& Stream, int32_t LoadingVersion) {
    const int32_t count = ReadInt32LE(Stream);
    // A negative count throws here, before it is used to size the point vector.
    const std::vector<int32_t> raw = ReadInt32Array(Stream, 2 * static_cast<int64_t>(count));
    std::vector<TPoint> points(static_cast<size_t>(count));
    for (size_t i = 0; i < points.size(); ++i) {
        points[i] = TPoint(raw[2 * i], raw[2 * i + 1]);
        if (!IsSeparator(points[i]) && !(RealCoordinate(points[i].X) && RealCoordinate(points[i].Y)))
            throw EReadError(SReadError());
    }
    int32_t box[4];
    for (int32_t& b : box)
        b = ReadInt32LE(Stream);
    std::vector<int32_t> values;
    if (LoadingVersion >= kValuesVersion) {
        values = ReadInt32Array(Stream, ReadInt32LE(Stream));
        for (int32_t v : values)
            if (v < 0 || v > 255)
                throw EReadError(SReadError());
    }
    // Every polygon has a value; missing ones (old blocks, short value lists) select fully.
    fPoints = std::move(points);
    // CountPolygons reads fPoints, so the new points must be in place first. Everything that can
    // reject the block has run by now.
    const auto polygons = static_cast<size_t>(CountPolygons());
    if (values.size() < polygons)
        values.resize(polygons, 1);
    Values = std::move(values);
    RX1 = box[0];
    RY1 = box[1];
    RX2 = box[2];
    RY2 = box[3];
    Layout = RS_SEL_LAYOUT_FREE;
}

} // namespace rs
