/*
 * Edits one selection that lives both as mask pixels and as a polygon list, and measures it.
 * Shapes take one of two routes: BeginShape opens a polygon that reaches the mask only through
 * Rasterize, while PrepareOp and FinishOp bracket code that writes the mask directly. The direct
 * route empties the list, because its polygons would no longer match the pixels. The measuring
 * methods choose whichever form holds the data they need.
 */
#include "rsselectionmodel.h"

#include <algorithm>
#include <cmath>

#include "classes.h"
#include "rsmask.h"
#include "rsmath.h"
#include "rsvectorizedselection.h"

namespace rs {

TRSSelectionModel::TRSSelectionModel()
    : fMask(std::make_unique<TRSMask>()), fOutline(std::make_unique<TRSVectorizedSelection>()) {}

// Defined here because the header only forward-declares the mask and outline classes, and
// unique_ptr needs the complete types to delete them.
TRSSelectionModel::~TRSSelectionModel() = default;

bool TRSSelectionModel::SetMaskDepth(int32_t Value) {
    if ((Value != 1 && Value != 8) || Value == fMaskDepth)
        return false;
    fMaskDepth = Value;
    fMask->SetBitsPerPixel(Value);
    fIntensity = Value == 1 ? 1 : 255;
    return true;
}

bool TRSSelectionModel::SetIntensity(int32_t Value) {
    // 0 would turn every added shape into a cut, values above 255 would wrap.
    fIntensity = std::clamp(Value, 1, 255);
    TRSMask& m = *fMask;
    if (!fSelected || m.BitsPerPixel() != 8 || m.IsEmpty())
        return false;
    // Both box limits are inclusive. Zero pixels stay unselected, and every other pixel gets the
    // same new strength whatever it held before.
    for (int32_t y = m.Y1(); y <= m.Y2(); ++y) {
        auto* row = static_cast<uint8_t*>(m.GetScanLine(y));
        if (row == nullptr)
            continue;
        for (int32_t x = m.X1(); x <= m.X2(); ++x)
            if (row[x] != 0)
                row[x] = static_cast<uint8_t>(fIntensity);
    }
    m.SyncFull();
    // The polygons paint the same strength when they are rasterised again.
    for (int32_t& v : fOutline->Values)
        if (v != 0)
            v = fIntensity;
    return true;
}

void TRSSelectionModel::FitTo(int32_t W, int32_t H) {
    TRSMask& m = *fMask;
    if (m.Width() == W && m.Height() == H)
        return;
    if (!m.IsEmpty()) {
        m.Resize(W, H);
        m.SyncFull();
        m.SyncRect();
    } else {
        // An empty mask has no pixels worth keeping, so it is allocated at the current depth
        // instead of resized.
        m.AllocateBits(W, H, fMaskDepth, true);
    }
    fOutline->ClampTo(W, H);
}

// Add and subtract touch only the list here. The value given to the polygon is what it paints
// later, so 0 carves out of what lies below it.
void TRSSelectionModel::BeginShape(TRSSelOp Op) {
    switch (Op) {
    case TRSSelOp::rsspReplace:
        fOutline->Clear();
        fMask->Empty();
        fOutline->BeginNewPolygon(fIntensity);
        break;
    case TRSSelOp::rsspAdd:
        fOutline->BeginNewPolygon(fIntensity);
        break;
    case TRSSelOp::rsspSubtract:
        fOutline->BeginNewPolygon(0);
        break;
    }
}

int32_t TRSSelectionModel::PrepareOp(TRSSelOp Op) {
    switch (Op) {
    case TRSSelOp::rsspReplace:
        fOutline->Clear();
        fMask->Empty();
        return fIntensity;
    case TRSSelOp::rsspAdd:
        // The polygons are in the mask already (Rasterize): the selection goes on as a mask.
        fOutline->Clear();
        return fIntensity;
    case TRSSelOp::rsspSubtract:
        // Polygons not yet in the mask must land there before the list is cleared, or the caller
        // would cut from a mask that lacks them.
        fOutline->Rasterize(*fMask);
        fOutline->Clear();
        return 0;
    }
    return fIntensity;
}

// The caller's direct writes can leave the box and fullness out of date, so both are made again
// before emptiness is tested. A subtract that removed the last pixel ends with Selected false.
void TRSSelectionModel::FinishOp() {
    fMask->SyncRect();
    fMask->SyncFull();
    fSelected = !fMask->IsEmpty();
    if (!fSelected)
        fOutline->Clear();
}

void TRSSelectionModel::Rasterize() {
    if (!fOutline->IsEmpty()) {
        fOutline->Rasterize(*fMask);
        // Value-0 polygons carve: the box must shrink with them.
        fMask->SyncRect();
    }
    // Selected is only ever turned off here; a mask with pixels leaves the flag as it was.
    if (fMask->IsEmpty()) {
        fSelected = false;
        fOutline->Clear();
    }
}

void TRSSelectionModel::Clear() {
    fOutline->Clear();
    fMask->Empty();
    fMask->SetFull(false);
    fSelected = false;
}

bool TRSSelectionModel::Invert() {
    TRSMask& m = *fMask;
    m.SyncRect();
    if (m.SyncFull())
        return false;
    // The old polygons would outline the wrong side after the inversion. Shapes not yet rasterised
    // are not taken into account, so Rasterize has to come first for them.
    fOutline->Clear();
    // Nothing selected: everything is (a 1-bit mask's bytes hold eight pixels each).
    if (m.IsEmpty())
        m.Fill(m.BitsPerPixel() == 1 ? 0xFF : fIntensity);
    else
        m.Negative(fIntensity);
    FinishOp();
    return true;
}

int32_t TRSSelectionModel::Shape() const {
    if (fOutline->IsRectangle())
        return RS_SEL_LAYOUT_RECTANGLE;
    return fOutline->Layout == RS_SEL_LAYOUT_ELLIPSE ? RS_SEL_LAYOUT_ELLIPSE : RS_SEL_LAYOUT_FREE;
}

TPoint TRSSelectionModel::Point(int32_t Index) const {
    if (Index < 0 || Index >= fOutline->PointsCount())
        return TPoint(0, 0);
    return fOutline->Point(Index);
}

double TRSSelectionModel::Area(double ux, double uy) {
    TRSMask& m = *fMask;
    const TRSVectorizedSelection& v = *fOutline;
    if (m.IsEmpty() && v.PointsCount() > 2) {
        // A polygon still being drawn is not in the mask yet: its area as drawn.
        double sum = 0;
        const auto pts = v.PointSpan();
        size_t start = 0;
        // The index runs one past the end so that the last polygon is summed even without a
        // separator after it. Corners (0,0), (4,0), (4,3), (0,3) sum to 24, which halves to an
        // area of 12.
        for (size_t i = 0; i <= pts.size(); ++i) {
            if (i < pts.size() && !TRSVectorizedSelection::IsSeparator(pts[i]))
                continue;
            for (size_t k = start; k < i; ++k) {
                const TPoint& a = pts[k];
                const TPoint& b = pts[k + 1 < i ? k + 1 : start];
                sum += static_cast<double>(a.X) * b.Y - static_cast<double>(b.X) * a.Y;
            }
            start = i + 1;
        }
        return std::abs(sum / 2) * ux * uy;
    }
    if (m.IsEmpty())
        return 0;
    // Each selected pixel counts as one whole pixel, whatever its strength.
    int64_t n = 0;
    for (int32_t y = m.Y1(); y <= m.Y2(); ++y)
        for (int32_t x = m.X1(); x <= m.X2(); ++x)
            if (m.GetPixel(x, y) != 0)
                ++n;
    return static_cast<double>(n) * ux * uy;
}

TPoint TRSSelectionModel::Centroid() {
    const TRSVectorizedSelection& v = *fOutline;
    if (v.PointsCount() >= 3) {
        int32_t end = 0;
        while (end < v.PointsCount() && !TRSVectorizedSelection::IsSeparator(v.Point(end)))
            ++end;
        double sx = 0, sy = 0, sc = 0;
        // Each point is paired with the one before it, the first with the last. For (0,0), (6,0),
        // (0,6) only the last pair counts: c is 36, both sums are 216, and 216 / (3 * 36) gives
        // (2, 2). The winding doesn't matter, as its sign cancels in the division.
        for (int32_t i = 0; i < end; ++i) {
            const int32_t j = i == 0 ? end - 1 : i - 1;
            const TPoint &pi = v.Point(i), &pj = v.Point(j);
            const double c = static_cast<double>(pi.Y) * pj.X - static_cast<double>(pi.X) * pj.Y;
            sx += (pi.X + pj.X) * c;
            sy += (pi.Y + pj.Y) * c;
            sc += c;
        }
        // Points on one line enclose no area, and dividing by the zero sum must be avoided.
        if (sc == 0)
            return TPoint(0, 0);
        return TPoint(TruncToInt32(sx / (3 * sc)), TruncToInt32(sy / (3 * sc)));
    }
    TRSMask& m = *fMask;
    if (m.IsEmpty())
        return TPoint(0, 0);
    double sx = 0, sy = 0;
    int64_t n = 0;
    for (int32_t y = m.Y1(); y <= m.Y2(); ++y)
        for (int32_t x = m.X1(); x <= m.X2(); ++x)
            if (m.GetPixel(x, y) != 0) {
                sx += x;
                sy += y;
                ++n;
            }
    if (n == 0)
        return TPoint(0, 0);
    // Pixel coordinates counted from 1, as the selection's callers have always had them.
    return TPoint(RoundToInt32(sx / n + 1), RoundToInt32(sy / n + 1));
}

double TRSSelectionModel::Length(double ux, double uy, bool Open) const {
    const TRSVectorizedSelection& v = *fOutline;
    const int32_t n = v.PointsCount();
    if (n < 2)
        return 0;
    // Each axis is scaled by its own unit before the distance is taken, so units that differ in x
    // and y are measured correctly.
    auto seg = [&](const TPoint& a, const TPoint& b) {
        return std::hypot((b.X - a.X) * ux, (b.Y - a.Y) * uy);
    };
    double len = 0;
    int32_t start = 0;
    for (int32_t i = 0; i < n; ++i) {
        // A separator closes the polygon before it, whatever Open says.
        if (TRSVectorizedSelection::IsSeparator(v.Point(i))) {
            if (i > start)
                len += seg(v.Point(i - 1), v.Point(start));
            start = i + 1;
            continue;
        }
        if (i > start)
            len += seg(v.Point(i - 1), v.Point(i));
    }
    // After a trailing separator start equals n, and the last polygon is closed already. With
    // units of 1, the points (0,0), (4,0), (4,3) measure 7 when open and 12 when closed.
    if (!Open && n >= 3 && start < n)
        len += seg(v.Point(n - 1), v.Point(start));
    return len;
}

} // namespace rs
