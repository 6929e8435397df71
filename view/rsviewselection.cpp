// The image view's selection: building shapes, combining them, the mask operations and the
// selection measures. Coordinates handed in follow SelectionBase; everything kept is in
// bitmap coordinates (top row 0). Mask rows are reached only through the mask's own
// GetScanLine / GetPixel / SetPixel, which take bitmap rows.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "rsblur.h"
#include "rsdrawhelpers.h"
#include "rsgeometry.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rsutils_sys.h"
#include "rsvectorizedselection.h"
#include "rsviewselection.h"
#include "rsxbitmaps.h"
#include "timers.h"

namespace rs {

namespace {

// A function-local static is built on the first call, so kernels handed over while other units
// still initialise their statics find the table ready.
TRSViewSelectionKernels& Kernels() {
    static TRSViewSelectionKernels k;
    return k;
}

// A mask value as a strength 0..255 (1-bit masks: 255 when selected).
int32_t Strength(TRSMask& Mask, int32_t x, int32_t y) {
    const int32_t v = Mask.GetPixel(x, y);
    return Mask.BitsPerPixel() == 1 ? (v != 0 ? 255 : 0) : v;
}

// Trunc (min (rx, ry) x 2 pi) div Divisor points, at least Least; no more than a curve of
// the largest bitmap can show.
int32_t EllipsePointCount(int32_t rx, int32_t ry, int32_t Divisor, int32_t Least) {
    // With rx 100, ry 50 and Divisor 4, 50 x 2 pi gives 314 and so 78 points. The inner max keeps
    // the upper bound from falling below Least, which std::clamp requires.
    const int64_t n = Trunc(std::min(rx, ry) * 2 * std::numbers::pi) / Divisor;
    return static_cast<int32_t>(
        std::clamp<int64_t>(n, Least, std::max<int64_t>(Least, 8 * RS_MAX_SELECTION_SIDE)));
}

// Copies the rectangle x1..x2 by y1..y2 (inclusive) of an 8-bit mask to an rs8g bitmap of
// its size (top row first) or, with Back, from it into the mask.
void CopyMaskRect(TRSMask& Mask, TRSBitmap& Gray, int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool Back) {
    // Both ends count, so a row takes x2 - x1 + 1 bytes. One byte per pixel is assumed on both
    // sides, which is why the callers raise the mask to 8 bits first. The rows of Gray start at 0,
    // hence y - y1.
    for (int32_t y = y1; y <= y2; ++y) {
        auto* m = static_cast<uint8_t*>(Mask.GetScanLine(y)) + x1;
        auto* g = static_cast<uint8_t*>(Gray.GetScanLine(y - y1));
        if (Back)
            std::copy_n(g, x2 - x1 + 1, m);
        else
            std::copy_n(m, x2 - x1 + 1, g);
    }
}

// All or nothing: a table that lacks one of these functions counts as none and throws. The
// selecting methods ask before they prepare the mask or begin a shape, so a throw comes before the
// new operation starts, and afterwards they call any kernel without testing it.
const TRSViewSelectionKernels& RequireKernels() {
    const TRSViewSelectionKernels& k = Kernels();
    if (!k.MagicWandTrace || !k.MagicWandFillMask || !k.MagicWandGlobalMask || !k.DetectChromaKeyColor ||
        !k.BuildChromaKeyMask || !k.CopyPolygonToPosition || !k.CopyPositionToPolygon)
        throw ERSException(SProcessingNotAvailable());
    return k;
}

} // namespace

// The table is shared by all selection parts and replaced as a whole: a function left out of K is
// unset afterwards, even if an earlier call had set it.
void SetViewSelectionKernels(TRSViewSelectionKernels K) {
    Kernels() = std::move(K);
}

const TRSViewSelectionKernels& ViewSelectionKernels() {
    return Kernels();
}

// ---------------------------------------------------------------------------------------
// The part

TRSViewSelection::TRSViewSelection(IRSViewSelectionHost& Host)
    : fHost(Host), fSelection(std::make_unique<TRSSelectionModel>()),
      fChromaKeyOptions(std::make_unique<TRSChromaKeyOptions>()) {}

TRSViewSelection::~TRSViewSelection() = default;

// ---------------------------------------------------------------------------------------
// Helpers

TRSBitmap* TRSViewSelection::SelectionBitmap() {
    // A non-null answer means that the image is ready and valid, that both sides lie in
    // 1..RS_MAX_SELECTION_SIDE and that the mask has been fitted to the bitmap. Methods here start
    // with this call because the helpers below use the host's bitmap without a null test.
    fHost.WaitForImageReady();
    TRSBitmap* bmp = fHost.ImageBitmap();
    if (!fHost.ImageValid() || bmp == nullptr)
        return nullptr;
    const int32_t w = bmp->Width(), h = bmp->Height();
    if (w <= 0 || h <= 0 || w > RS_MAX_SELECTION_SIDE || h > RS_MAX_SELECTION_SIDE)
        return nullptr;
    SyncSelectionMaskSize();
    return bmp;
}

void TRSViewSelection::SyncSelectionMaskSize() {
    TRSBitmap* bmp = fHost.ImageBitmap();
    if (!fHost.ImageValid() || bmp == nullptr)
        return;
    fSelection->FitTo(bmp->Width(), bmp->Height());
}

// Only sets the flag and, unlike hiding, asks for no repaint; that is left to the caller.
void TRSViewSelection::ShowSelectionOutline() {
    fSelection->Outline().Enabled = true;
}

void TRSViewSelection::HideSelectionOutline() {
    fSelection->Outline().Enabled = false;
    if (!fHost.PaintLocked())
        fHost.InvalidateClient();
}

// The cached mask outline goes first, since it was made from the mask before the change. While
// painting is locked the back buffer is still marked as changed; only the invalidation is left
// out.
void TRSViewSelection::SelectionRepaint() {
    DropMaskOutline();
    fHost.BackBufferChanged();
    if (!fHost.PaintLocked() && fHost.CanPaint())
        fHost.InvalidateClient();
    // A hover toolbar follows the selection.
    fHost.RequestToolbarRefresh();
}

TPoint TRSViewSelection::SelToBmp(int32_t x, int32_t y, bool Clamp) {
    TPoint p(x, y);
    if (SelectionBase == TRSSelectionBase::rssbClientArea) {
        p.X = fHost.XScr2Bmp(x);
        p.Y = fHost.YScr2Bmp(y);
    }
    // The upper limits are Width and Height, not one less, because outline points lie on pixel
    // edges: on a bitmap 100 wide, x = 250 becomes 100, the right edge of the last column. Without
    // Clamp the point may lie outside the bitmap, and the caller has to deal with that.
    if (Clamp) {
        p.X = std::clamp(p.X, 0, fHost.ImageBitmap()->Width());
        p.Y = std::clamp(p.Y, 0, fHost.ImageBitmap()->Height());
    }
    return p;
}

// Zoom is in percent: at 200, 50 client pixels are 25 bitmap pixels. The result is cut, not
// rounded, so 1 client pixel at 200 becomes 0 and callers must test sizes after converting them.
int32_t TRSViewSelection::SelSizeToBmpX(int32_t v) {
    return SelectionBase == TRSSelectionBase::rssbClientArea ? TruncToInt32(v * 100.0 / fHost.ZoomX()) : v;
}

int32_t TRSViewSelection::SelSizeToBmpY(int32_t v) {
    return SelectionBase == TRSSelectionBase::rssbClientArea ? TruncToInt32(v * 100.0 / fHost.ZoomY()) : v;
}

void TRSViewSelection::BeginSelShape(TRSSelOp Op) {
    fSelection->BeginShape(Op);
}

void TRSViewSelection::AddClampedSelPoint(int32_t x, int32_t y) {
    fSelection->Outline().AddPt(std::clamp(x, 0, fHost.ImageBitmap()->Width()),
                                std::clamp(y, 0, fHost.ImageBitmap()->Height()));
}

// First half of a mask operation. The result is the value to write into each pixel that matches;
// once the mask is filled, FinishMaskOp has to follow.
int32_t TRSViewSelection::PrepareMaskOp(TRSSelOp Op) {
    return fSelection->PrepareOp(Op);
}

void TRSViewSelection::FinishMaskOp() {
    fSelection->FinishOp();
    ShowSelectionOutline();
    SelectionRepaint();
}

// ---------------------------------------------------------------------------------------
// Properties

void TRSViewSelection::SetMaskDepth(int32_t Value) {
    // The fill shows 1-bit masks only: what is shown may change.
    if (fSelection->SetMaskDepth(Value) && fSelection->Selected())
        SelectionRepaint();
}

void TRSViewSelection::SetIntensity(int32_t Value) {
    if (fSelection->SetIntensity(Value))
        SelectionRepaint();
}

// The outline keeps copies of three options and gets them only here, so options must be changed
// through this method. The others, such as rssoCutBorders and rssoFilled, are read from
// fSelectionOptions when they are needed.
void TRSViewSelection::SetOptions(const TRSSelectionOptions& Value) {
    fSelectionOptions = Value;
    fSelection->Outline().Animated = Value.Contains(TRSSelectionOption::rssoAnimated);
    fSelection->Outline().Sizeable = Value.Contains(TRSSelectionOption::rssoSizeable);
    fSelection->Outline().ShowCenter = Value.Contains(TRSSelectionOption::rssoShowCenter);
    fHost.Update(true);
}

void TRSViewSelection::SetVisible(bool Value) {
    if (Value)
        ShowSelectionOutline();
    else
        HideSelectionOutline();
    fHost.Update(true);
}

// The ratio takes over rssoSizeable: a value other than 0, -1 included, switches it on and 0
// switches it off, whatever was set before. An unchanged ratio leaves the options alone.
void TRSViewSelection::SetSelectionAspectRatio(double V) {
    if (V == SelectionAspectRatio)
        return;
    SelectionAspectRatio = V;
    TRSSelectionOptions o = fSelectionOptions;
    if (V != 0)
        o.Include(TRSSelectionOption::rssoSizeable);
    else
        o.Exclude(TRSSelectionOption::rssoSizeable);
    SetOptions(o);
}

// ---------------------------------------------------------------------------------------
// Finishing and removing

void TRSViewSelection::EndSelect() {
    // Turns the finished outline into the mask. Methods that add outline points call for this once
    // the shape is complete; until then the mask does not know the new shape.
    DropMaskOutline();
    // A navigator's frame stays an outline: nothing is rasterised, and its empty mask does
    // not end it.
    if (fHost.IsNavigator())
        return;
    fSelection->Rasterize();
    // The fill and the dimming are drawn into the composed image from the mask.
    if (fSelectionOptions.Contains(TRSSelectionOption::rssoMarkOuter) ||
        fSelectionOptions.Contains(TRSSelectionOption::rssoFilled)) {
        fHost.BackBufferChanged();
        if (fHost.CanPaint())
            fHost.InvalidateClient();
    }
}

// Only the hiding depends on there being a selection. The points, the mask and the flags of
// drawing and moving are reset in either case, so a shape that was only begun is dropped too.
void TRSViewSelection::Deselect() {
    if (fSelection->Selected()) {
        fSelection->SetSelected(false);
        HideSelectionOutline();
    }
    fSelection->Outline().Clear();
    SelectionRepaint();
    fSelection->Clear();
    PolySelecting = LassoSelecting = RectSelecting = CircSelecting = false;
    SelectMoving = -1;
    RectMoving = false;
    fHost.Update(true);
}

// The closing half of a mask operation alone, for a mask that the caller has already filled.
void TRSViewSelection::SelectCustom() {
    if (SelectionBitmap() == nullptr)
        return;
    FinishMaskOp();
}

// ---------------------------------------------------------------------------------------
// Shapes

void TRSViewSelection::SelectRectCore(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TRSSelOp Op,
                                      bool Square, bool PushInside) {
    // Lays down the outline only and does not rasterise it, so it can serve a shape still being
    // drawn; the caller ends it with EndSelect.
    if (x1 == x2 || y1 == y2)
        return;
    if (SelectionBitmap() == nullptr)
        return;
    const int32_t w = fHost.ImageBitmap()->Width(), h = fHost.ImageBitmap()->Height();
    // Not clamped yet: the ratio and the push below need the true corners, and clamping first
    // would distort the shape. The limits are applied after both.
    const TPoint a = SelToBmp(x1, y1, false), b = SelToBmp(x2, y2, false);
    x1 = a.X;
    y1 = a.Y;
    x2 = b.X;
    y2 = b.Y;
    fSelection->SetSelected(true);
    BeginSelShape(Op);
    const double ratio = SelectionAspectRatio;
    // The height is copied from the signed width and the given y2 is ignored: (10, 20) to (40, 25)
    // becomes (10, 20) to (40, 50).
    if (Square && ratio == -1) {
        y2 = y1 + (x2 - x1);
    } else if (ratio > 0) {
        // The ratio is height over width. When the derived y2 leaves the bitmap, x2 is solved
        // again for the height that is left: with ratio 0.5, x1 = 100, y1 = 20 and x2 = 40, y2
        // would be -10, so x2 becomes (50 - 20) / 0.5 = 60. The clamp below then puts y2 at 0, and
        // 40 by 20 keeps the ratio.
        y2 = y1 + RoundToInt32(ratio * (x2 - x1));
        if (y2 >= h)
            x2 = RoundToInt32((h - y1 - 1 + x1 * ratio) / ratio);
        else if (y2 < 0)
            x2 = RoundToInt32((x1 * ratio - y1) / ratio);
    }
    if (PushInside) {
        // Shifts both ends by the same amount, so the size is kept: with size 100, 90..120 moves
        // by -21 to 69..99. The low end is tested first, so a span that sticks out on both sides
        // is set to start at 0 and the clamp cuts its far end.
        auto push = [](int32_t& lo, int32_t& hi, int32_t size) {
            const int32_t l = std::min(lo, hi), r = std::max(lo, hi);
            int32_t d = 0;
            if (l < 0)
                d = -l;
            else if (r >= size)
                d = size - 1 - r;
            lo += d;
            hi += d;
        };
        push(x1, x2, w);
        push(y1, y2, h);
    }
    // Sorted before clamping, because the two corners have different limits: the first is a pixel,
    // at most w - 1 and h - 1, the second an edge past the last pixel, at most w and h. A full
    // selection of 100 columns is 0..100.
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    x1 = std::clamp(x1, 0, w - 1);
    y1 = std::clamp(y1, 0, h - 1);
    x2 = std::clamp(x2, 0, w);
    y2 = std::clamp(y2, 0, h);
    TRSVectorizedSelection& v = fSelection->Outline();
    v.AddPt(x1, y1);
    v.AddPt(x2, y1);
    v.AddPt(x2, y2);
    v.AddPt(x1, y2);
    ShowSelectionOutline();
    // Asked of the whole outline, which may hold earlier shapes besides the new one.
    if (v.IsRectangle())
        v.Layout = RS_SEL_LAYOUT_RECTANGLE;
    SelectionRepaint();
}

void TRSViewSelection::Select(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TRSSelOp Op) {
    // The same tests stand in SelectRectCore, but they are needed here as well: when the core
    // returns early, the host must not be told to end a selection that was never begun.
    if (x1 == x2 || y1 == y2 || SelectionBitmap() == nullptr)
        return;
    SelectRectCore(x1, y1, x2, y2, Op, false, false);
    fHost.EndSelect();
    SelectionRepaint();
}

// Expects the centre and sizes in bitmap pixels and the shape already begun. Half sizes are cut,
// so a width of 21 gives rx 10. With n of 0 or less it takes about one point per pixel of the
// smaller radius' circle, at least 50.
void TRSViewSelection::AddEllipseSelPoints(int32_t cx, int32_t cy, int32_t n, int32_t Height, int32_t Width) {
    TRSVectorizedSelection& v = fSelection->Outline();
    const bool wasEmpty = v.IsEmpty();
    const int32_t rx = Width / 2, ry = Height / 2;
    if (n <= 0)
        n = EllipsePointCount(rx, ry, 1, 50);
    v.EnsureCapacity(v.PointsCount() + n);
    // Equal steps of angle from the rightmost point, with no repeated end point. For n 4, rx 10,
    // ry 5 and centre (50, 50) the points are (60, 50), (50, 55), (40, 50) and (50, 45). Each is
    // clamped by itself, so an ellipse over the border is flattened there.
    for (int32_t g = 0; g < n; ++g) {
        const double t = 2 * std::numbers::pi / n * g;
        AddClampedSelPoint(RoundToInt32(std::cos(t) * rx + cx), RoundToInt32(std::sin(t) * ry + cy));
    }
    // Read before the points were added: the ellipse layout holds only when this ellipse is the
    // sole shape in the outline.
    if (wasEmpty)
        v.Layout = RS_SEL_LAYOUT_ELLIPSE;
    fSelection->SetSelected(true);
}

void TRSViewSelection::SelectEllipse(int32_t CenterX, int32_t CenterY, int32_t Width, int32_t Height,
                                     TRSSelOp Op) {
    if (SelectionBitmap() == nullptr)
        return;
    // The centre is clamped, so one given outside the image moves to its border. Sizes are tested
    // after conversion, since a small client size can shrink to 0 at a high zoom.
    const TPoint c = SelToBmp(CenterX, CenterY, true);
    Width = SelSizeToBmpX(Width);
    Height = SelSizeToBmpY(Height);
    if (Width <= 0 || Height <= 0)
        return;
    fSelection->SetSelected(true);
    BeginSelShape(Op);
    const int32_t n = EllipsePointCount(Width / 2, Height / 2, 4, 3);
    AddEllipseSelPoints(c.X, c.Y, n, Height, Width);
    fHost.EndSelect();
    SelectionRepaint();
    // Rasterising may leave an empty mask and so end the selection; the outline is shown only if
    // it survived.
    if (fSelection->Selected())
        ShowSelectionOutline();
}

void TRSViewSelection::SelectRoundRect(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom,
                                       int32_t RoundWidth, int32_t RoundHeight, TRSSelOp Op) {
    if (SelectionBitmap() == nullptr)
        return;
    const TPoint a = SelToBmp(Left, Top, false), b = SelToBmp(Right, Bottom, false);
    const int32_t rw = SelSizeToBmpX(RoundWidth), rh = SelSizeToBmpY(RoundHeight);
    fSelection->SetSelected(true);
    BeginSelShape(Op);
    // Each corner is a Bezier curve of rw x rh points: at least one (no rounding gives the
    // corner itself), and no more than a curve can show.
    const int64_t want = static_cast<int64_t>(std::max(rw, 0)) * std::max(rh, 0);
    // 10 x 10 rounding gives 100 points a corner, 0 gives 1. The product is formed in 64 bits, and
    // the cap of 65536 keeps 4 * n below within int32_t.
    const auto n = static_cast<int32_t>(std::clamp<int64_t>(want, 1, 1 << 16));
    const int32_t L = a.X, T = a.Y, R = b.X, B = b.Y;
    // The corner of the rectangle is the control point that pulls the curve. Every curve is
    // computed from the vertical side towards the horizontal one; reverse turns the points round
    // for corners that the outline passes the other way.
    auto corner = [&](TPoint p0, TPoint p1, TPoint p2, TPoint p3, bool reverse) {
        std::vector<TPoint> pts = BezierCurvePoints(p0, p1, p2, p3, n);
        if (reverse)
            std::reverse(pts.begin(), pts.end());
        for (const TPoint& p : pts)
            AddClampedSelPoint(p.X, p.Y);
    };
    fSelection->Outline().EnsureCapacity(fSelection->Outline().PointsCount() + 4 * n);
    // The order runs clockwise on the screen: up the left side, along the top, down the right side
    // and back along the bottom. Without the two reversals the outline would cross itself.
    corner({L, T + rh}, {L, T}, {L + rw, T}, {L + rw, T}, false);
    corner({R, T + rh}, {R, T}, {R - rw, T}, {R - rw, T}, true);
    corner({R, B - rh}, {R, B}, {R - rw, B}, {R - rw, B}, false);
    corner({L, B - rh}, {L, B}, {L + rw, B}, {L + rw, B}, true);
    fHost.EndSelect();
    SelectionRepaint();
    if (fSelection->Selected())
        ShowSelectionOutline();
}

// ---------------------------------------------------------------------------------------
// Colour regions

void TRSViewSelection::SelectMagicWand(int32_t x, int32_t y, TRSSelOp Op) {
    TRSBitmap* bmp = SelectionBitmap();
    if (bmp == nullptr)
        return;
    // Not clamped, so a point outside the image selects nothing instead of being taken as a border
    // pixel.
    const TPoint p = SelToBmp(x, y, false);
    if (p.X < 0 || p.Y < 0 || p.X >= bmp->Width() || p.Y >= bmp->Height())
        return;
    const TRSViewSelectionKernels& k = RequireKernels();
    if (MagicWandMode == TRSMagicWandMode::rswInclusive) {
        // The shapes drawn so far are put into the mask and the outline is emptied, so that the
        // traced shape stands alone in the outline and is what gets subtracted.
        if (Op == TRSSelOp::rsspSubtract) {
            fSelection->Outline().Rasterize(fSelection->Mask());
            fSelection->Outline().Clear();
        }
        const std::vector<TPoint> pts =
            k.MagicWandTrace(*bmp, p.X, p.Y, MagicWandMaxFilter, MagicWandTolerance, MagicWandSize);
        if (!pts.empty()) {
            fSelection->SetSelected(true);
            BeginSelShape(Op);
            fSelection->Outline().EnsureCapacity(fSelection->Outline().PointsCount() +
                                                 static_cast<int32_t>(pts.size()));
            for (const TPoint& q : pts)
                AddClampedSelPoint(q.X, q.Y);
            fHost.EndSelect();
            if (fSelection->Selected())
                ShowSelectionOutline();
        }
        SelectionRepaint();
        return;
    }
    // The other modes write straight into the mask and build no outline points: rswExclusive uses
    // the fill kernel, any further mode the global one.
    const int32_t value = PrepareMaskOp(Op);
    if (MagicWandMode == TRSMagicWandMode::rswExclusive)
        k.MagicWandFillMask(*bmp, p.X, p.Y, MagicWandMaxFilter, MagicWandTolerance, fSelection->Mask(), value,
                            MagicWandSize);
    else
        k.MagicWandGlobalMask(*bmp, p.X, p.Y, MagicWandTolerance, fSelection->Mask(), value, MagicWandSize);
    FinishMaskOp();
}

void TRSViewSelection::SelectColors(TRGB StartColor, TRGB EndColor, TRSSelOp Op) {
    TRSBitmap* bmp = SelectionBitmap();
    if (bmp == nullptr)
        return;
    const int32_t value = PrepareMaskOp(Op);
    // Both bounds belong to the range and all three components must fit: with 100..200, 0..50 and
    // 0..50 a pixel of 150, 20, 50 is taken and 150, 20, 51 is not. A start above its end matches
    // nothing.
    auto in = [](uint8_t v, uint8_t lo, uint8_t hi) { return v >= lo && v <= hi; };
    const bool rgb24 = bmp->PixelFormat() == TRSPixelFormat::rs24RGB;
    TRSMask& m = fSelection->Mask();
    for (int32_t y = 0; y < bmp->Height(); ++y) {
        // Rows of 24-bit bitmaps are read directly; other formats go through GetPixels, pixel by
        // pixel.
        const auto* row = rgb24 ? static_cast<const TRGB*>(bmp->GetScanLine(y)) : nullptr;
        for (int32_t x = 0; x < bmp->Width(); ++x) {
            const TRGB c = rgb24 ? row[x] : bmp->GetPixels(x, y);
            if (in(c.r, StartColor.r, EndColor.r) && in(c.g, StartColor.g, EndColor.g) &&
                in(c.b, StartColor.b, EndColor.b))
                m.SetPixel(x, y, value);
        }
    }
    FinishMaskOp();
}

void TRSViewSelection::SelectColors(int32_t ColorIndex, TRSSelOp Op) {
    TRSBitmap* bmp = SelectionBitmap();
    // Works on palette indexes, so other formats leave the selection untouched. Two entries of
    // equal colour remain distinct: only the pixels with this very index are taken.
    if (bmp == nullptr || bmp->PixelFormat() != TRSPixelFormat::rs8p)
        return;
    const int32_t value = PrepareMaskOp(Op);
    for (int32_t y = 0; y < bmp->Height(); ++y)
        for (int32_t x = 0; x < bmp->Width(); ++x)
            if (bmp->GetPixels_rs8(x, y) == ColorIndex)
                fSelection->Mask().SetPixel(x, y, value);
    FinishMaskOp();
}

void TRSViewSelection::SelectNonAlpha(TRSSelOp Op) {
    TRSBitmap* bmp = SelectionBitmap();
    if (bmp == nullptr || !fHost.AlphaEnabled())
        return;
    // The value returned is not used, because each pixel gets a strength of its own from its
    // alpha.
    PrepareMaskOp(Op);
    TRSMask& m = fSelection->Mask();
    TRSBitmap* alpha = bmp->AlphaChannelOpt();
    for (int32_t y = 0; y < bmp->Height(); ++y) {
        const auto* arow = alpha != nullptr ? static_cast<const uint8_t*>(alpha->GetScanLine(y)) : nullptr;
        for (int32_t x = 0; x < bmp->Width(); ++x) {
            // Without an alpha channel each pixel counts as opaque: adding or replacing then gives
            // 255 everywhere and subtracting gives 0.
            const int32_t a = arow != nullptr ? arow[x] : 255;
            int32_t v = a;
            // Adding keeps the stronger of the two values. Subtracting scales the old one by the
            // transparency: strength 200 under alpha 128 becomes 200 * 127 / 255 = 99. Any other
            // operation stores the alpha itself.
            if (Op == TRSSelOp::rsspAdd)
                v = std::max(Strength(m, x, y), a);
            else if (Op == TRSSelOp::rsspSubtract)
                v = Strength(m, x, y) * (255 - a) / 255;
            m.SetPixel(x, y, v);
        }
    }
    FinishMaskOp();
}

void TRSViewSelection::SelectChromaKey(TRSSelOp Op) {
    TRSBitmap* bmp = SelectionBitmap();
    if (bmp == nullptr || !fHost.AlphaEnabled())
        return;
    const TRSViewSelectionKernels& k = RequireKernels();
    const TRSChromaKeyOptions& o = *fChromaKeyOptions;
    // The key is settled before the mask is prepared: a stored colour is converted, while
    // DetectKeyColor has the kernel find one in the bitmap.
    const TRGB key = o.KeyColor() == TRSChromaKeyOptions::DetectKeyColor ? k.DetectChromaKeyColor(*bmp)
                                                                         : ColorToTRGB(o.KeyColor());
    const int32_t value = PrepareMaskOp(Op);
    k.BuildChromaKeyMask(*bmp, fSelection->Mask(), key, o.Tolerance(), o.Saturation(),
                         o.Mode() == TRSChromaKeySelectionMode::rscSubject, value);
    FinishMaskOp();
}

void TRSViewSelection::SelectChromaKey(int32_t KeyPixelX, int32_t KeyPixelY, TRSSelOp Op) {
    TRSBitmap* bmp = SelectionBitmap();
    if (bmp == nullptr)
        return;
    // A -1 in either coordinate asks for detection. It must not go through SelToBmp, which in
    // client coordinates would turn the marker into some other number.
    const bool detect = KeyPixelX == -1 || KeyPixelY == -1;
    const TPoint p = detect ? TPoint(KeyPixelX, KeyPixelY) : SelToBmp(KeyPixelX, KeyPixelY, false);
    if (p.X < -1 || p.Y < -1 || p.X >= bmp->Width() || p.Y >= bmp->Height())
        return;
    // The key is stored in the options and not just used once, so later calls without a pixel go
    // on with it.
    fChromaKeyOptions->SetKeyColor(detect ? TRSChromaKeyOptions::DetectKeyColor
                                          : RGBToColor(bmp->GetPixels(p.X, p.Y)));
    SelectChromaKey(Op);
}

// ---------------------------------------------------------------------------------------
// Polygons drawn point by point

void TRSViewSelection::AddSelPointBmp(int32_t x, int32_t y) {
    // Takes bitmap coordinates and asks for no repaint, so that AddSelCurve can add many points in
    // a row.
    AddClampedSelPoint(x, y);
    fSelection->SetSelected(true);
    ShowSelectionOutline();
}

void TRSViewSelection::AddSelPoint(int32_t x, int32_t y) {
    if (SelectionBitmap() == nullptr)
        return;
    // The first point needs a polygon to belong to; later points continue the current one until
    // AddSelBreak starts another. The mask follows only at EndSelect.
    if (fSelection->Outline().IsEmpty())
        fSelection->Outline().BeginNewPolygon(fSelection->Intensity());
    const TPoint p = SelToBmp(x, y, true);
    AddSelPointBmp(p.X, p.Y);
    SelectionRepaint();
}

void TRSViewSelection::AddSelBreak() {
    fSelection->Outline().BeginNewPolygon(fSelection->Intensity());
}

void TRSViewSelection::DelLastSelPoint() {
    if (fSelection->Outline().IsEmpty())
        return;
    // Only the outline gets shorter; the mask is not rasterised again here.
    fSelection->Outline().RemoveLastPoint();
    SelectionRepaint();
}

void TRSViewSelection::AddSelCurve(int32_t EndX, int32_t EndY, double RadiusMult, int32_t PtCount) {
    if (SelectionBitmap() == nullptr || fSelection->Outline().IsEmpty())
        return;
    // The arc starts at the last point drawn, so an empty outline, or one that ends in a separator
    // after AddSelBreak, gives it no start and nothing is added.
    const TPoint from = fSelection->Outline().Point(fSelection->Outline().PointsCount() - 1);
    if (TRSVectorizedSelection::IsSeparator(from))
        return;
    const TPoint to = SelToBmp(EndX, EndY, true);
    double start = 0, radius = 0, sweep = 0;
    CalcCurveArc(from, to, start, radius, sweep, RadiusMult);
    // Written as a negation so that a radius that is not a number throws as well.
    if (!(radius >= 1))
        throw ERSException(SCannotGenerateSelectionCurve());
    // Angles count anticlockwise on the screen (upwards positive).
    const double a0 = (start - 180) * std::numbers::pi / 180;
    // The centre lies opposite the start angle as seen from the last point: for from (100, 50),
    // start 0 and radius 10 it is (90, 50), and angle 0 leads back to (100, 50). Sines are
    // subtracted because bitmap rows grow downwards.
    const double cx = from.X + radius * std::cos(a0), cy = from.Y - radius * std::sin(a0);
    fHost.LockPaint();
    // Starts at 1 because the first point is already in the outline; k = PtCount lands on the end
    // of the sweep. With sweep 90 and PtCount 4 the steps are 22.5 degrees. A PtCount of 0 or less
    // adds nothing.
    for (int32_t k = 1; k <= PtCount; ++k) {
        const double a = (start + k * sweep / PtCount) * std::numbers::pi / 180;
        AddSelPointBmp(RoundToInt32(cx + radius * std::cos(a)), RoundToInt32(cy - radius * std::sin(a)));
    }
    fHost.UnlockPaint();
}

// ---------------------------------------------------------------------------------------
// Moving, testing, feathering, inverting

void TRSViewSelection::MoveSelectionBy(int32_t ox, int32_t oy) {
    // Offsets are in bitmap pixels. A lone rectangle leaves the mask empty, even for a move by 0,
    // so the caller has to finish with EndSelect, which fills it again. The bounds are compared
    // before v.Move, while mask and outline still share the old place. The mask's X2 is its last
    // column, the outline's RX2 the edge after it: for 10..20 they are 19 and 20.
    TRSVectorizedSelection& v = fSelection->Outline();
    TRSMask& m = fSelection->Mask();
    const bool cut = fSelectionOptions.Contains(TRSSelectionOption::rssoCutBorders);
    RectMoving = v.IsRectangle();
    // A rectangle is rasterised again where it lands. The mask is emptied for it only when
    // it holds nothing but that rectangle; anything else in it moves along.
    const bool onlyRect =
        RectMoving && !m.IsEmpty() && m.X1() >= v.RX1 && m.Y1() >= v.RY1 && m.X2() < v.RX2 && m.Y2() < v.RY2;
    if (onlyRect)
        m.Empty();
    else
        m.TranslateBitmap(ox, oy, cut);
    if (ox == 0 && oy == 0)
        return;
    v.Move(ox, oy, fHost.ImageBitmap()->Width(), fHost.ImageBitmap()->Height(), cut);
    SelectionRepaint();
}

void TRSViewSelection::MoveSelection(int32_t MoveX, int32_t MoveY, bool Sizing) {
    if (SelectionBitmap() == nullptr || !fSelection->Selected())
        return;
    if (Sizing) {
        // Only a drawn shape has a corner to drag: a selection that lives only in the mask
        // (magic wand, colours, feathering) would be emptied and lost, so it stays as it is.
        const TRSVectorizedSelection& v = fSelection->Outline();
        if (v.PointsCount() < 2)
            return;
        // Sizing is played as a drag of the bottom right grip. The corner is converted to client
        // pixels before MoveX and MoveY are added, whereas the plain move below takes them as
        // bitmap pixels.
        BeginSelectionGripDrag(TRSGrip::rsBottomRight);
        SelectionGripResize(TRSGrip::rsBottomRight, fHost.XBmp2Scr(v.RX2) + MoveX,
                            fHost.YBmp2Scr(v.RY2) + MoveY, true, false);
        EndSelectionGripDrag();
        return;
    }
    MoveSelectionBy(MoveX, MoveY);
    fHost.EndSelect();
    // MoveSelectionBy sets this flag for a rectangle; it is cleared only after EndSelect, once the
    // move is complete.
    RectMoving = false;
    SelectionRepaint();
}

bool TRSViewSelection::IsPointInsideSelection(int32_t x, int32_t y) {
    if (SelectionBitmap() == nullptr)
        return false;
    const TPoint p = SelToBmp(x, y, false);
    // Asks the mask and not the outline, so a shape that has not been rasterised yet does not
    // count.
    return fSelection->Mask().IsPointInside(p.X, p.Y);
}

void TRSViewSelection::MakeSelectionFeather(double radius) {
    // The negated test turns away a radius that is not a number, along with 0 and negative ones.
    if (!fSelection->Selected() || !(radius > 0) || SelectionBitmap() == nullptr)
        return;
    // Soft edges need 8 bits, and CopyMaskRect relies on them. The outline is dropped because its
    // hard edge would no longer describe the mask.
    SetMaskDepth(8);
    fSelection->Outline().Clear();
    TRSMask& m = fSelection->Mask();
    // The mask's bounds are worked out again before it is taken as empty; if they stay empty there
    // is nothing to blur.
    if (m.IsEmpty())
        m.SyncRect();
    if (m.IsEmpty())
        return;
    // The blur reaches beyond the old bounds, so five radii are added on each side: radius 2.5
    // gives 12 pixels. The cap of 1e6 keeps a huge radius within int32_t; the limits of the mask
    // then cut the margin.
    const int32_t a = std::max(TruncToInt32(std::min(radius * 5, 1e6)), 1);
    const int32_t x1 = std::max(m.X1() - a, 0), y1 = std::max(m.Y1() - a, 0);
    const int32_t x2 = std::min(m.X2() + a, m.Width() - 1), y2 = std::min(m.Y2() + a, m.Height() - 1);
    // The rectangle goes through an 8-bit grey bitmap and back.
    TRSBitmap work;
    work.Allocate(x2 - x1 + 1, y2 - y1 + 1, TRSPixelFormat::rs8g);
    CopyMaskRect(m, work, x1, y1, x2, y2, false);
    // The bounds are inclusive, so the last column is x2 - x1 although the bitmap is one wider.
    BlurGrayRect(work, 0, 0, x2 - x1, y2 - y1, radius);
    CopyMaskRect(m, work, x1, y1, x2, y2, true);
    FinishMaskOp();
}

void TRSViewSelection::MakeSelectionAntiAliased(TResampleFilter Filter) {
    if (!fSelection->Selected() || SelectionBitmap() == nullptr)
        return;
    SetMaskDepth(8);
    fSelection->Outline().Clear();
    TRSMask& m = fSelection->Mask();
    const int32_t w = m.Width(), h = m.Height();
    TRSBitmap work;
    work.Allocate(w, h, TRSPixelFormat::rs8g);
    CopyMaskRect(m, work, 0, 0, w - 1, h - 1, false);
    // Doubled without a filter and brought back to size with Filter, which mixes neighbouring
    // pixels into grey steps at the edges. This covers the whole mask, not just the selected part:
    // 4000 by 3000 needs 48 million pixels in between.
    work.Resample(2 * w, 2 * h, TResampleFilter::rfNone, false, false);
    work.Resample(w, h, Filter, false, false);
    CopyMaskRect(m, work, 0, 0, w - 1, h - 1, true);
    FinishMaskOp();
}

void TRSViewSelection::InvertSelection() {
    if (SelectionBitmap() == nullptr)
        return;
    // A false answer is taken to mean that nothing is left selected, so the host deselects instead
    // of showing an outline.
    if (!fSelection->Invert()) {
        fHost.Deselect();
        return;
    }
    ShowSelectionOutline();
    SelectionRepaint();
}

// ---------------------------------------------------------------------------------------
// Polygon copies between class-library bitmaps and the image

bool TRSViewSelection::WithImageTBitmap(TBitmap* Other, const std::function<void(TBitmap* Image)>& Copy) {
    TRSBitmap* bmp = SelectionBitmap();
    if (bmp == nullptr || Other == nullptr)
        return false;
    // Checked once here, so the Copy functions below call their kernels without a test of their
    // own.
    RequireKernels();
    // Asking for the class-library bitmap may move the image's storage, so the place it was in is
    // noted first and restored at the end, even when no such bitmap was given.
    const TRSLocation location = bmp->Location();
    TBitmap* image = bmp->VclBitmap();
    if (image != nullptr) {
        Copy(image);
        // What Copy drew is in the class-library bitmap; this brings it back into the image and
        // has to come before the location is restored.
        bmp->UpdateFromTBitmap();
    }
    bmp->SetLocation(location);
    return image != nullptr;
}

void TRSViewSelection::CopyFromPolygon(TBitmap* Source, const TPoint* Polygon, int32_t PolygonLen,
                                       TPoint Position) {
    // The view is updated only when the copy really ran; no image or a null Source leaves it
    // alone.
    if (WithImageTBitmap(Source, [&](TBitmap* Image) {
            Kernels().CopyPolygonToPosition(Source, Polygon, PolygonLen, Position, Image);
        }))
        fHost.Update(false);
}

void TRSViewSelection::CopyToPolygon(TBitmap* Dest, const TPoint* Polygon, int32_t PolygonLen,
                                     TPoint Position) {
    // Here the image is the source and Dest receives the pixels, so the view needs no update.
    WithImageTBitmap(Dest, [&](TBitmap* Image) {
        Kernels().CopyPositionToPolygon(Image, Polygon, PolygonLen, Position, Dest);
    });
}

// ---------------------------------------------------------------------------------------
// Measures

double TRSViewSelection::CalcSelectionArea(TRSUnits Units) {
    // Each axis has its own factor, so images with unequal DPI are measured properly. With 0.01
    // units per pixel both ways, 10000 selected pixels make an area of 1.
    double ux = 1, uy = 1;
    GetUnitsPerPixel(Units, ux, uy, fHost.DpiX(), fHost.DpiY());
    return fSelection->Area(ux, uy);
}

TPoint TRSViewSelection::CalcSelectionCentroid() {
    return fSelection->Centroid();
}

double TRSViewSelection::CalcSelectionLen(TRSUnits Units) {
    double ux = 1, uy = 1;
    GetUnitsPerPixel(Units, ux, uy, fHost.DpiX(), fHost.DpiY());
    // PolySelecting tells the model whether a polygon is still being drawn.
    return fSelection->Length(ux, uy, PolySelecting);
}

std::vector<TPoint> TRSViewSelection::PolySelection() const {
    // The caller gets a copy that later changes to the outline do not touch. With several polygons
    // it may hold separators, to be told apart with TRSVectorizedSelection::IsSeparator before the
    // points are used as coordinates.
    const auto pts = Model().Outline().PointSpan();
    return std::vector<TPoint>(pts.begin(), pts.end());
}

} // namespace rs
