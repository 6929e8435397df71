// The image view's selection: building shapes, combining them, the mask operations and the
// selection measures. Coordinates handed in follow SelectionBase; everything kept is in
// bitmap coordinates (top row 0). Mask rows are reached only through the mask's own
// GetScanLine / GetPixel / SetPixel, which take bitmap rows.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "rastrumview.h"
#include "rsblur.h"
#include "rsdrawhelpers.h"
#include "rsgeometry.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rsutils_sys.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

// Builds and edits the image's selection, held in two forms: polygons in fVectorizedSelection and
// pixel strengths in fSelectionMask. Shapes go through SelectionBitmap, BeginSelShape, their
// points and EndSelect, which rasterises the polygons into the mask. Colour and other mask
// operations end in FinishMaskOp, which derives fSelected from the mask. SelectionBitmap comes
// first because it sizes the mask to the image and turns unusable images away. Magic wand, chroma
// key and polygon copying rely on registered kernels, kept in one static for all views.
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
    // The smaller radius decides: radii 100 and 50 give Trunc(314.16) = 314, and with a Divisor of
    // 4 that makes 78 points.
    const int64_t n = Trunc(std::min(rx, ry) * 2 * std::numbers::pi) / Divisor;
    return static_cast<int32_t>(
        std::clamp<int64_t>(n, Least, std::max<int64_t>(Least, 8 * RS_MAX_SELECTION_SIDE)));
}

// Copies the rectangle x1..x2 by y1..y2 (inclusive) of an 8-bit mask to an rs8g bitmap of
// its size (top row first) or, with Back, from it into the mask.
void CopyMaskRect(TRSMask& Mask, TRSBitmap& Gray, int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool Back) {
    for (int32_t y = y1; y <= y2; ++y) {
        // Adding x1 to a byte pointer counts pixels only at 8 bits per pixel, so callers set the
        // mask depth to 8 first.
        auto* m = static_cast<uint8_t*>(Mask.GetScanLine(y)) + x1;
        auto* g = static_cast<uint8_t*>(Gray.GetScanLine(y - y1));
        if (Back)
            std::copy_n(g, x2 - x1 + 1, m);
        else
            std::copy_n(m, x2 - x1 + 1, g);
    }
}

const TRSViewSelectionKernels& RequireKernels() {
    const TRSViewSelectionKernels& k = Kernels();
    // All or nothing: one absent kernel throws even if the caller needs another, so code past this
    // check may call each of them untested.
    if (!k.MagicWandTrace || !k.MagicWandFillMask || !k.MagicWandGlobalMask || !k.DetectChromaKeyColor ||
        !k.BuildChromaKeyMask || !k.CopyPolygonToPosition || !k.CopyPositionToPolygon)
        throw ERSException(SProcessingNotAvailable());
    return k;
}

} // namespace

void SetViewSelectionKernels(TRSViewSelectionKernels K) {
    Kernels() = std::move(K);
}

const TRSViewSelectionKernels& ViewSelectionKernels() {
    return Kernels();
}

// ---------------------------------------------------------------------------------------
// The selection as a part of its view

TRSViewSelection::TRSViewSelection() = default;
TRSViewSelection::~TRSViewSelection() = default;

// ---------------------------------------------------------------------------------------
// Helpers

TRSBitmap* TRSViewSelection::SelectionBitmap() {
    TRastrumView& V = View();
    // Comes before the bitmap is looked at, so the checks below see the state after the wait.
    V.WaitForImageReady();
    if (!V.fRSBitmapValid || V.fRSBitmap == nullptr)
        return nullptr;
    const int32_t w = V.fRSBitmap->Width(), h = V.fRSBitmap->Height();
    // Callers take the null result as a sign to do nothing, which leaves the present selection as
    // it was.
    if (w <= 0 || h <= 0 || w > RS_MAX_SELECTION_SIDE || h > RS_MAX_SELECTION_SIDE)
        return nullptr;
    // From here on the mask has the bitmap's size, so callers can use bitmap coordinates in it
    // directly.
    SyncSelectionMaskSize();
    return V.fRSBitmap;
}

void TRSViewSelection::SyncSelectionMaskSize() {
    TRastrumView& V = View();
    if (!V.fRSBitmapValid || V.fRSBitmap == nullptr)
        return;
    const int32_t w = V.fRSBitmap->Width(), h = V.fRSBitmap->Height();
    TRSMask& m = *fSelectionMask;
    if (m.Width() == w && m.Height() == h)
        return;
    // A mask with content is resized to carry the selection over; an empty one is simply allocated
    // anew at the current depth.
    if (!m.IsEmpty()) {
        m.Resize(w, h);
        // The full flag and the bounding box still describe the old size until they are worked out
        // again.
        m.SyncFull();
        m.SyncRect();
    } else {
        m.AllocateBits(w, h, fSelectionMaskDepth, true);
    }
    // The polygons have to follow too, or their points could lie outside an image that became
    // smaller.
    fVectorizedSelection->ClampTo(w, h);
}

void TRSViewSelection::ShowSelectionOutline() {
    // Asks for no repaint, unlike HideSelectionOutline; callers see to that themselves.
    fVectorizedSelection->Enabled = true;
}

void TRSViewSelection::HideSelectionOutline() {
    TRastrumView& V = View();
    fVectorizedSelection->Enabled = false;
    if (V.fLockPaint == 0)
        V.InvalidateClient();
}

void TRSViewSelection::SelectionRepaint() {
    TRastrumView& V = View();
    DropMaskOutline();
    // Set even while painting is locked, so the change is not forgotten when painting resumes.
    V.fUpdateBackBuffer = true;
    if (V.fLockPaint == 0 && V.CanPaint())
        V.InvalidateClient();
}

TPoint TRSViewSelection::SelToBmp(int32_t x, int32_t y, bool Clamp) {
    TRastrumView& V = View();
    TPoint p(x, y);
    if (fSelectionBase == TRSSelectionBase::rssbClientArea) {
        p.X = V.XScr2Bmp(x);
        p.Y = V.YScr2Bmp(y);
    }
    // The limit is the width itself, not width - 1, because polygon points lie on pixel edges: in
    // an image 100 wide, x = 100 closes the last column. Clamping reads the bitmap, so
    // SelectionBitmap must have succeeded before.
    if (Clamp) {
        p.X = std::clamp(p.X, 0, V.fRSBitmap->Width());
        p.Y = std::clamp(p.Y, 0, V.fRSBitmap->Height());
    }
    return p;
}

int32_t TRSViewSelection::SelSizeToBmpX(int32_t v) const {
    const TRastrumView& V = View();
    // Lengths are only scaled, without the scroll origin that positions need: 101 screen pixels at
    // zoom 200 become 50, the fraction being cut off.
    return fSelectionBase == TRSSelectionBase::rssbClientArea ? TruncToInt32(v * 100.0 / V.ZoomX()) : v;
}

int32_t TRSViewSelection::SelSizeToBmpY(int32_t v) const {
    const TRastrumView& V = View();
    return fSelectionBase == TRSSelectionBase::rssbClientArea ? TruncToInt32(v * 100.0 / V.ZoomY()) : v;
}

void TRSViewSelection::BeginSelShape(TRSSelOp Op) {
    switch (Op) {
    case TRSSelOp::rsspReplace:
        // Both forms are emptied, otherwise the old selection would survive in the mask and come
        // back with the new shape.
        fVectorizedSelection->Clear();
        fSelectionMask->Empty();
        fVectorizedSelection->BeginNewPolygon(fSelectionIntensity);
        break;
    case TRSSelOp::rsspAdd:
        fVectorizedSelection->BeginNewPolygon(fSelectionIntensity);
        break;
    case TRSSelOp::rsspSubtract:
        // A polygon of value 0 is drawn into the mask like the others, but clears what it covers.
        fVectorizedSelection->BeginNewPolygon(0);
        break;
    }
}

void TRSViewSelection::AddClampedSelPoint(int32_t x, int32_t y) {
    TRastrumView& V = View();
    // Clamped here as well, since ellipses and curves are computed from their centre or corners
    // and can run past the image.
    fVectorizedSelection->AddPt(std::clamp(x, 0, V.fRSBitmap->Width()),
                                std::clamp(y, 0, V.fRSBitmap->Height()));
}

// Readies both forms for an operation that writes the mask directly, and returns the value to
// write: the intensity to select, 0 to cut. The polygons are gone afterwards, since they would no
// longer match the mask.
int32_t TRSViewSelection::PrepareMaskOp(TRSSelOp Op) {
    switch (Op) {
    case TRSSelOp::rsspReplace:
        fVectorizedSelection->Clear();
        fSelectionMask->Empty();
        return fSelectionIntensity;
    case TRSSelOp::rsspAdd:
        // The polygons are in the mask already (EndSelect): the selection goes on as a mask.
        fVectorizedSelection->Clear();
        return fSelectionIntensity;
    case TRSSelOp::rsspSubtract:
        // What is to be cut must be in the mask before the polygons are dropped.
        fVectorizedSelection->Rasterize(*fSelectionMask);
        fVectorizedSelection->Clear();
        return 0;
    }
    return fSelectionIntensity;
}

void TRSViewSelection::FinishMaskOp() {
    // Pixels were written without regard to the box and the full flag, so both are renewed before
    // IsEmpty decides whether anything is selected.
    fSelectionMask->SyncRect();
    fSelectionMask->SyncFull();
    fSelected = !fSelectionMask->IsEmpty();
    // A cut may have removed the last pixel; leftover polygons would then outline nothing.
    if (!fSelected)
        fVectorizedSelection->Clear();
    ShowSelectionOutline();
    SelectionRepaint();
}

// ---------------------------------------------------------------------------------------
// Properties

std::vector<TPoint> TRastrumView::PolySelection() {
    // The copy stays usable when the selection changes. It holds the separator points between
    // polygons too, so not each entry is a corner.
    const auto pts = fVectorizedSelection->PointSpan();
    return std::vector<TPoint>(pts.begin(), pts.end());
}

void TRSViewSelection::SetSelectionMaskDepth(int32_t Value) {
    // Depths other than 1 and 8 are ignored without notice.
    if ((Value != 1 && Value != 8) || Value == fSelectionMaskDepth)
        return;
    fSelectionMaskDepth = Value;
    fSelectionMask->SetBitsPerPixel(Value);
    // A strength set earlier is lost with the depth: 128 at depth 8, then a switch to 1 and back
    // to 8, ends at 255.
    fSelectionIntensity = Value == 1 ? 1 : 255;
    // The fill shows 1-bit masks only: what is shown may change.
    if (fSelected)
        SelectionRepaint();
}

void TRSViewSelection::SetSelectionIntensity(int32_t Value) {
    // 0 would turn every added shape into a cut, values above 255 would wrap.
    fSelectionIntensity = std::clamp(Value, 1, 255);
    TRSMask& m = *fSelectionMask;
    // The new strength is kept for later shapes even when there is no 8-bit selection to change
    // now.
    if (!fSelected || m.BitsPerPixel() != 8 || m.IsEmpty())
        return;
    for (int32_t y = m.Y1(); y <= m.Y2(); ++y) {
        auto* row = static_cast<uint8_t*>(m.GetScanLine(y));
        if (row == nullptr)
            continue;
        // Each selected pixel gets the same strength, so soft edges left by feathering become
        // uniform; unselected pixels stay 0.
        for (int32_t x = m.X1(); x <= m.X2(); ++x)
            if (row[x] != 0)
                row[x] = static_cast<uint8_t>(fSelectionIntensity);
    }
    m.SyncFull();
    // The polygons paint the same strength when they are rasterised again.
    for (int32_t& v : fVectorizedSelection->Values)
        if (v != 0)
            v = fSelectionIntensity;
    SelectionRepaint();
}

void TRSViewSelection::SetSelectionOptions(const TRSSelectionOptions& Value) {
    TRastrumView& V = View();
    fSelectionOptions = Value;
    // The outline keeps its own copies of these three options, so they must be passed on with each
    // change.
    fVectorizedSelection->Animated = Value.Contains(TRSSelectionOption::rssoAnimated);
    fVectorizedSelection->Sizeable = Value.Contains(TRSSelectionOption::rssoSizeable);
    fVectorizedSelection->ShowCenter = Value.Contains(TRSSelectionOption::rssoShowCenter);
    // Must be set before Update, which runs with this reason.
    V.fUpdateReason = TRSUpdateReason::rsurSelectionChanged;
    V.Update();
}

void TRSViewSelection::SetVisibleSelection(bool Value) {
    TRastrumView& V = View();
    // Only the outline is switched: mask, polygons and fSelected stay, so a hidden selection is
    // still in force.
    if (Value)
        ShowSelectionOutline();
    else
        HideSelectionOutline();
    V.fUpdateReason = TRSUpdateReason::rsurSelectionChanged;
    V.Update();
}

TPoint TRSViewSelection::GetPolySel(int32_t idx) const {
    // An index out of range gives (0, 0), which can also be a real point; compare with the number
    // of points to tell them apart.
    if (idx < 0 || idx >= fVectorizedSelection->PointsCount())
        return TPoint(0, 0);
    return fVectorizedSelection->Point(idx);
}

int32_t TRSViewSelection::SelectionShape() const {
    // The geometry is asked before the stored layout, so four points forming a rectangle report as
    // one whatever Layout says.
    if (fVectorizedSelection->IsRectangle())
        return RS_SEL_LAYOUT_RECTANGLE;
    return fVectorizedSelection->Layout == RS_SEL_LAYOUT_ELLIPSE ? RS_SEL_LAYOUT_ELLIPSE : RS_SEL_LAYOUT_FREE;
}

// ---------------------------------------------------------------------------------------
// Finishing and removing

void TRSViewSelection::EndSelect() {
    // Needed after the last point of a shape: until then the polygons are just an outline, and
    // whatever reads the mask does not see them.
    TRastrumView& V = View();
    DropMaskOutline();
    // A navigator's frame stays an outline: nothing is rasterised, and its empty mask does
    // not end it.
    if (V.fIsNavigator)
        return;
    // A selection that lives only in the mask has no polygons, and its mask is left alone.
    if (!fVectorizedSelection->IsEmpty()) {
        fVectorizedSelection->Rasterize(*fSelectionMask);
        // Value-0 polygons carve: the box must shrink with them.
        fSelectionMask->SyncRect();
    }
    // Happens when a cut took everything, or when a shape was too thin to cover a pixel; fSelected
    // was set in advance and is taken back here.
    if (fSelectionMask->IsEmpty()) {
        fSelected = false;
        fVectorizedSelection->Clear();
    }
    // The fill and the dimming are drawn into the composed image from the mask.
    if (fSelectionOptions.Contains(TRSSelectionOption::rssoMarkOuter) ||
        fSelectionOptions.Contains(TRSSelectionOption::rssoFilled)) {
        V.fUpdateBackBuffer = true;
        if (V.CanPaint())
            V.InvalidateClient();
    }
}

void TRastrumView::Deselect() {
    if (fSelected) {
        fSelected = false;
        HideSelectionOutline();
    }
    fVectorizedSelection->Clear();
    SelectionRepaint();
    fSelectionMask->Empty();
    fSelectionMask->SetFull(false);
    fSelected = false;
    // Drawing and moving under way are dropped too, or the next pointer move would carry on with a
    // selection that is gone.
    fPolySelecting = fLassoSelecting = fRectSelecting = fCircSelecting = false;
    fSelectMoving = -1;
    fRectMoving = false;
    fUpdateReason = TRSUpdateReason::rsurSelectionChanged;
    Update();
}

void TRSViewSelection::SelectCustom() {
    if (SelectionBitmap() == nullptr)
        return;
    // For a mask whose pixels were written from outside: bounds, fSelected and outline are derived
    // from what it holds now.
    FinishMaskOp();
}

// ---------------------------------------------------------------------------------------
// Shapes

void TRSViewSelection::SelectRectCore(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TRSSelOp Op,
                                      bool Square, bool PushInside) {
    // Adds the rectangle as a polygon only. Select calls EndSelect afterwards to bring it into the
    // mask.
    TRastrumView& V = View();
    if (x1 == x2 || y1 == y2)
        return;
    if (SelectionBitmap() == nullptr)
        return;
    const int32_t w = V.fRSBitmap->Width(), h = V.fRSBitmap->Height();
    // Not clamped yet, so that the aspect ratio and the push below work with the corners as given.
    const TPoint a = SelToBmp(x1, y1, false), b = SelToBmp(x2, y2, false);
    x1 = a.X;
    y1 = a.Y;
    x2 = b.X;
    y2 = b.Y;
    fSelected = true;
    BeginSelShape(Op);
    const double ratio = fSelectionAspectRatio;
    // The height takes the sign of the width as well: from (10, 10) to (30, 15) y2 becomes 30,
    // while an x2 left of x1 puts y2 above y1.
    if (Square && ratio == -1) {
        y2 = y1 + (x2 - x1);
    } else if (ratio > 0) {
        // The ratio is height by width: with 0.5, x from 10 to 110 and y1 = 20, y2 becomes 70. If
        // the image is only 60 high, x2 is drawn back to (39 + 5) / 0.5 = 88 and the clamp further
        // down brings y2 to 60.
        y2 = y1 + RoundToInt32(ratio * (x2 - x1));
        if (y2 >= h)
            x2 = RoundToInt32((h - y1 - 1 + x1 * ratio) / ratio);
        else if (y2 < 0)
            x2 = RoundToInt32((x1 * ratio - y1) / ratio);
    }
    if (PushInside) {
        // Shifts both ends by the same amount, so size and drag direction are kept. In a width of
        // 100, -5..20 becomes 0..25 and 90..110 becomes 79..99. A span wider than the image is cut
        // by the clamp below.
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
    // The order matters from here on, because the two ends are clamped to different limits.
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    // Right and bottom edges are exclusive and may reach the full size, while left and top stop
    // one pixel before it. With a width of 100, 90..130 becomes 90..100, which covers columns 90
    // to 99.
    x1 = std::clamp(x1, 0, w - 1);
    y1 = std::clamp(y1, 0, h - 1);
    x2 = std::clamp(x2, 0, w);
    y2 = std::clamp(y2, 0, h);
    TRSVectorizedSelection& v = *fVectorizedSelection;
    v.AddPt(x1, y1);
    v.AddPt(x2, y1);
    v.AddPt(x2, y2);
    v.AddPt(x1, y2);
    ShowSelectionOutline();
    // Asked of the whole selection, earlier polygons included, not just of the four points added
    // here.
    if (v.IsRectangle())
        v.Layout = RS_SEL_LAYOUT_RECTANGLE;
    SelectionRepaint();
}

void TRSViewSelection::Select(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TRSSelOp Op) {
    if (x1 == x2 || y1 == y2 || SelectionBitmap() == nullptr)
        return;
    // Without the push, a rectangle reaching over the border is cut off there. An
    // fSelectionAspectRatio above 0 applies all the same.
    SelectRectCore(x1, y1, x2, y2, Op, false, false);
    EndSelect();
    SelectionRepaint();
}

void TRSViewSelection::AddEllipseSelPoints(int32_t cx, int32_t cy, int32_t n, int32_t Height, int32_t Width) {
    TRSVectorizedSelection& v = *fVectorizedSelection;
    // Noted before points are added, because the ellipse layout is given only if this ellipse is
    // the whole selection. Mind that Height precedes Width in the arguments.
    const bool wasEmpty = v.IsEmpty();
    const int32_t rx = Width / 2, ry = Height / 2;
    // Zero or less asks for an automatic count: about one point per pixel of the smaller radius's
    // circumference, at least 50.
    if (n <= 0)
        n = EllipsePointCount(rx, ry, 1, 50);
    v.EnsureCapacity(v.PointsCount() + n);
    for (int32_t g = 0; g < n; ++g) {
        // Equal steps of angle, starting at the right end. Y grows downwards, so with n = 4 the
        // points are right, bottom, left and top.
        const double t = 2 * std::numbers::pi / n * g;
        AddClampedSelPoint(RoundToInt32(std::cos(t) * rx + cx), RoundToInt32(std::sin(t) * ry + cy));
    }
    if (wasEmpty)
        v.Layout = RS_SEL_LAYOUT_ELLIPSE;
    fSelected = true;
}

void TRSViewSelection::SelectEllipse(int32_t CenterX, int32_t CenterY, int32_t Width, int32_t Height,
                                     TRSSelOp Op) {
    if (SelectionBitmap() == nullptr)
        return;
    // A centre outside the image is moved to its border, and the ellipse with it.
    const TPoint c = SelToBmp(CenterX, CenterY, true);
    Width = SelSizeToBmpX(Width);
    Height = SelSizeToBmpY(Height);
    // Tested after scaling, since a size of 1 at zoom 400 truncates to 0, and before
    // BeginSelShape, so a refused ellipse leaves the old selection.
    if (Width <= 0 || Height <= 0)
        return;
    fSelected = true;
    BeginSelShape(Op);
    const int32_t n = EllipsePointCount(Width / 2, Height / 2, 4, 3);
    AddEllipseSelPoints(c.X, c.Y, n, Height, Width);
    EndSelect();
    SelectionRepaint();
    // EndSelect may have found the mask empty and ended the selection.
    if (fSelected)
        ShowSelectionOutline();
}

void TRSViewSelection::SelectRoundRect(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom,
                                       int32_t RoundWidth, int32_t RoundHeight, TRSSelOp Op) {
    if (SelectionBitmap() == nullptr)
        return;
    const TPoint a = SelToBmp(Left, Top, false), b = SelToBmp(Right, Bottom, false);
    const int32_t rw = SelSizeToBmpX(RoundWidth), rh = SelSizeToBmpY(RoundHeight);
    fSelected = true;
    BeginSelShape(Op);
    // Each corner is a Bezier curve of rw x rh points: at least one (no rounding gives the
    // corner itself), and no more than a curve can show.
    const int64_t want = static_cast<int64_t>(std::max(rw, 0)) * std::max(rh, 0);
    // Rounding of 20 x 10 gives 200 points for each corner. The product is formed in 64 bits, so
    // large sizes cannot overflow before the limit applies.
    const auto n = static_cast<int32_t>(std::clamp<int64_t>(want, 1, 1 << 16));
    const int32_t L = a.X, T = a.Y, R = b.X, B = b.Y;
    auto corner = [&](TPoint p0, TPoint p1, TPoint p2, TPoint p3, bool reverse) {
        std::vector<TPoint> pts = BezierCurvePoints(p0, p1, p2, p3, n);
        if (reverse)
            std::reverse(pts.begin(), pts.end());
        for (const TPoint& p : pts)
            AddClampedSelPoint(p.X, p.Y);
    };
    fVectorizedSelection->EnsureCapacity(fVectorizedSelection->PointsCount() + 4 * n);
    // Each curve is given from its vertical side to its horizontal one. Reversing the second and
    // fourth makes the contour run round in one direction: up the left side, along the top, down
    // the right side, back along the bottom. Otherwise it would cross itself.
    corner({L, T + rh}, {L, T}, {L + rw, T}, {L + rw, T}, false);
    corner({R, T + rh}, {R, T}, {R - rw, T}, {R - rw, T}, true);
    corner({R, B - rh}, {R, B}, {R - rw, B}, {R - rw, B}, false);
    corner({L, B - rh}, {L, B}, {L + rw, B}, {L + rw, B}, true);
    EndSelect();
    SelectionRepaint();
    if (fSelected)
        ShowSelectionOutline();
}

// ---------------------------------------------------------------------------------------
// Colour regions

void TRSViewSelection::SelectMagicWand(int32_t x, int32_t y, TRSSelOp Op) {
    TRSBitmap* bmp = SelectionBitmap();
    if (bmp == nullptr)
        return;
    // Left unclamped so that a point outside the image is refused below instead of picking a
    // border pixel.
    const TPoint p = SelToBmp(x, y, false);
    if (p.X < 0 || p.Y < 0 || p.X >= bmp->Width() || p.Y >= bmp->Height())
        return;
    // Called before the selection is touched, so a throw leaves it as it was.
    const TRSViewSelectionKernels& k = RequireKernels();
    // The inclusive mode gets a traced contour and becomes a polygon like a drawn shape; the other
    // modes write straight into the mask.
    if (fMagicWandMode == TRSMagicWandMode::rswInclusive) {
        // Earlier polygons go into the mask first, so the contour, added with value 0, has
        // something to cut from.
        if (Op == TRSSelOp::rsspSubtract) {
            fVectorizedSelection->Rasterize(*fSelectionMask);
            fVectorizedSelection->Clear();
        }
        const std::vector<TPoint> pts =
            k.MagicWandTrace(*bmp, p.X, p.Y, fMagicWandMaxFilter, fMagicWandTolerance, fMagicWandSize);
        // With no contour found nothing is begun, and even a replace keeps the old selection.
        if (!pts.empty()) {
            fSelected = true;
            BeginSelShape(Op);
            fVectorizedSelection->EnsureCapacity(fVectorizedSelection->PointsCount() +
                                                 static_cast<int32_t>(pts.size()));
            for (const TPoint& q : pts)
                AddClampedSelPoint(q.X, q.Y);
            EndSelect();
            if (fSelected)
                ShowSelectionOutline();
        }
        SelectionRepaint();
        return;
    }
    const int32_t value = PrepareMaskOp(Op);
    if (fMagicWandMode == TRSMagicWandMode::rswExclusive)
        k.MagicWandFillMask(*bmp, p.X, p.Y, fMagicWandMaxFilter, fMagicWandTolerance, *fSelectionMask, value,
                            fMagicWandSize);
    else
        k.MagicWandGlobalMask(*bmp, p.X, p.Y, fMagicWandTolerance, *fSelectionMask, value, fMagicWandSize);
    FinishMaskOp();
}

void TRSViewSelection::SelectColors(TRGB StartColor, TRGB EndColor, TRSSelOp Op) {
    TRSBitmap* bmp = SelectionBitmap();
    if (bmp == nullptr)
        return;
    const int32_t value = PrepareMaskOp(Op);
    // Both limits count and each channel is tested by itself: from (100, 0, 0) to (200, 50, 50),
    // the colour (150, 20, 60) fails on blue. A start above its end in one channel matches no
    // pixel.
    auto in = [](uint8_t v, uint8_t lo, uint8_t hi) { return v >= lo && v <= hi; };
    const bool rgb24 = bmp->PixelFormat() == TRSPixelFormat::rs24RGB;
    TRSMask& m = *fSelectionMask;
    for (int32_t y = 0; y < bmp->Height(); ++y) {
        // Rows are read directly only for 24-bit images, whose pixels are laid out as TRGB; other
        // formats go through GetPixels.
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

void TRSViewSelection::SelectColors(TRGB Color, TRSSelOp Op) {
    SelectColors(Color, Color, Op);
}

void TRSViewSelection::SelectColors(int32_t ColorIndex, TRSSelOp Op) {
    TRSBitmap* bmp = SelectionBitmap();
    // Indexes mean something only in a palette image; with other formats the selection stays as it
    // is, even for a replace.
    if (bmp == nullptr || bmp->PixelFormat() != TRSPixelFormat::rs8p)
        return;
    const int32_t value = PrepareMaskOp(Op);
    for (int32_t y = 0; y < bmp->Height(); ++y)
        for (int32_t x = 0; x < bmp->Width(); ++x)
            if (bmp->GetPixels_rs8(x, y) == ColorIndex)
                fSelectionMask->SetPixel(x, y, value);
    FinishMaskOp();
}

void TRSViewSelection::SelectNonAlpha(TRSSelOp Op) {
    TRastrumView& V = View();
    TRSBitmap* bmp = SelectionBitmap();
    if (bmp == nullptr || !V.fEnableAlphaChannel)
        return;
    // The returned value is not used, because here each pixel gets a strength of its own from the
    // alpha channel.
    PrepareMaskOp(Op);
    TRSMask& m = *fSelectionMask;
    TRSBitmap* alpha = bmp->AlphaChannelOpt();
    for (int32_t y = 0; y < bmp->Height(); ++y) {
        const auto* arow = alpha != nullptr ? static_cast<const uint8_t*>(alpha->GetScanLine(y)) : nullptr;
        for (int32_t x = 0; x < bmp->Width(); ++x) {
            const int32_t a = arow != nullptr ? arow[x] : 255;
            int32_t v = a;
            // Adding keeps the stronger value: 80 in the mask and alpha 200 give 200. Subtracting
            // scales by what is transparent: strength 200 at alpha 102 leaves 200 * 153 / 255 =
            // 120, and full alpha leaves 0. A replace takes the alpha as it is.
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
    TRastrumView& V = View();
    TRSBitmap* bmp = SelectionBitmap();
    if (bmp == nullptr || !V.fEnableAlphaChannel)
        return;
    const TRSViewSelectionKernels& k = RequireKernels();
    const TRSChromaKeyOptions& o = *fChromaKeyOptions;
    // DetectKeyColor stands for no fixed colour, and the kernel then finds the key in the image.
    // This happens before PrepareMaskOp changes the selection.
    const TRGB key = o.KeyColor() == TRSChromaKeyOptions::DetectKeyColor ? k.DetectChromaKeyColor(*bmp)
                                                                         : ColorToTRGB(o.KeyColor());
    const int32_t value = PrepareMaskOp(Op);
    k.BuildChromaKeyMask(*bmp, *fSelectionMask, key, o.Tolerance(), o.Saturation(),
                         o.Mode() == TRSChromaKeySelectionMode::rscSubject, value);
    FinishMaskOp();
}

void TRSViewSelection::SelectChromaKey(int32_t KeyPixelX, int32_t KeyPixelY, TRSSelOp Op) {
    TRSBitmap* bmp = SelectionBitmap();
    if (bmp == nullptr)
        return;
    // A -1 in either coordinate asks for detection. It is tested on the values as passed, because
    // conversion from the client area would alter it.
    const bool detect = KeyPixelX == -1 || KeyPixelY == -1;
    const TPoint p = detect ? TPoint(KeyPixelX, KeyPixelY) : SelToBmp(KeyPixelX, KeyPixelY, false);
    if (p.X < -1 || p.Y < -1 || p.X >= bmp->Width() || p.Y >= bmp->Height())
        return;
    // The key is stored in the options, so later calls without a pixel go on using it.
    fChromaKeyOptions->SetKeyColor(detect ? TRSChromaKeyOptions::DetectKeyColor
                                          : RGBToColor(bmp->GetPixels(p.X, p.Y)));
    SelectChromaKey(Op);
}

// ---------------------------------------------------------------------------------------
// Polygons drawn point by point

void TRSViewSelection::AddSelPointBmp(int32_t x, int32_t y) {
    AddClampedSelPoint(x, y);
    // Set although the mask may still be empty; EndSelect settles it once the polygon is finished.
    fSelected = true;
    ShowSelectionOutline();
}

void TRSViewSelection::AddSelPoint(int32_t x, int32_t y) {
    if (SelectionBitmap() == nullptr)
        return;
    // The first point opens a polygon of its own, later ones continue it until AddSelBreak starts
    // another.
    if (fVectorizedSelection->IsEmpty())
        fVectorizedSelection->BeginNewPolygon(fSelectionIntensity);
    const TPoint p = SelToBmp(x, y, true);
    AddSelPointBmp(p.X, p.Y);
    SelectionRepaint();
}

void TRSViewSelection::AddSelBreak() {
    fVectorizedSelection->BeginNewPolygon(fSelectionIntensity);
}

void TRSViewSelection::DelLastSelPoint() {
    if (fVectorizedSelection->IsEmpty())
        return;
    fVectorizedSelection->RemoveLastPoint();
    SelectionRepaint();
}

void TRSViewSelection::AddSelCurve(int32_t EndX, int32_t EndY, double RadiusMult, int32_t PtCount) {
    TRastrumView& V = View();
    if (SelectionBitmap() == nullptr || fVectorizedSelection->IsEmpty())
        return;
    const TPoint from = fVectorizedSelection->Point(fVectorizedSelection->PointsCount() - 1);
    // Right after a break there is no point for the curve to start from.
    if (TRSVectorizedSelection::IsSeparator(from))
        return;
    const TPoint to = SelToBmp(EndX, EndY, true);
    double start = 0, radius = 0, sweep = 0;
    CalcCurveArc(from, to, start, radius, sweep, RadiusMult);
    // Written as a negation so that a radius that is not a number throws too.
    if (!(radius >= 1))
        throw ERSException(SCannotGenerateSelectionCurve());
    // Angles count anticlockwise on the screen (upwards positive).
    const double a0 = (start - 180) * std::numbers::pi / 180;
    // The start angle looks from the centre to the first point, so the half turn in a0 leads back
    // to the centre. With start 0, radius 50 and from at (150, 100), the centre is (100, 100).
    const double cx = from.X + radius * std::cos(a0), cy = from.Y - radius * std::sin(a0);
    V.LockPaint();
    // Begins at 1 because the starting point is in the polygon already. A sweep of 90 in 4 points
    // adds steps of 22.5, 45, 67.5 and 90 degrees, the last being the curve's end.
    for (int32_t k = 1; k <= PtCount; ++k) {
        const double a = (start + k * sweep / PtCount) * std::numbers::pi / 180;
        AddSelPointBmp(RoundToInt32(cx + radius * std::cos(a)), RoundToInt32(cy - radius * std::sin(a)));
    }
    V.UnlockPaint();
}

// ---------------------------------------------------------------------------------------
// Moving, testing, feathering, inverting

void TRSViewSelection::MoveSelectionBy(int32_t ox, int32_t oy) {
    TRastrumView& V = View();
    TRSVectorizedSelection& v = *fVectorizedSelection;
    TRSMask& m = *fSelectionMask;
    const bool cut = fSelectionOptions.Contains(TRSSelectionOption::rssoCutBorders);
    fRectMoving = v.IsRectangle();
    // A rectangle is rasterised again where it lands. The mask is emptied for it only when
    // it holds nothing but that rectangle; anything else in it moves along.
    const bool onlyRect =
        fRectMoving && !m.IsEmpty() && m.X1() >= v.RX1 && m.Y1() >= v.RY1 && m.X2() < v.RX2 && m.Y2() < v.RY2;
    // The rectangle's right and bottom are exclusive and the mask's bounds inclusive: a rectangle
    // from 10 to 20 fills columns 10 to 19, hence the test for less.
    if (onlyRect)
        m.Empty();
    else
        m.TranslateBitmap(ox, oy, cut);
    // The mask may have been emptied even for a move by nothing, so the caller must run EndSelect
    // to fill it again, as MoveSelection does.
    if (ox == 0 && oy == 0)
        return;
    v.Move(ox, oy, V.fRSBitmap->Width(), V.fRSBitmap->Height(), cut);
    SelectionRepaint();
}

void TRSViewSelection::MoveSelection(int32_t MoveX, int32_t MoveY, bool Sizing) {
    TRastrumView& V = View();
    if (SelectionBitmap() == nullptr || !fSelected)
        return;
    if (Sizing) {
        // Only a drawn shape has a corner to drag: a selection that lives only in the mask
        // (magic wand, colours, feathering) would be emptied and lost, so it stays as it is.
        const TRSVectorizedSelection& v = *fVectorizedSelection;
        if (v.PointsCount() < 2)
            return;
        // Resizing is carried out as a drag of the bottom-right grip, with begin and end around
        // it. The offsets are added to the corner's screen position here, while a plain move takes
        // them in bitmap pixels.
        BeginSelectionGripDrag(TRSGrip::rsBottomRight);
        SelectionGripResize(TRSGrip::rsBottomRight, V.XBmp2Scr(v.RX2) + MoveX, V.YBmp2Scr(v.RY2) + MoveY,
                            true, false);
        EndSelectionGripDrag();
        return;
    }
    MoveSelectionBy(MoveX, MoveY);
    EndSelect();
    fRectMoving = false;
    SelectionRepaint();
}

bool TRSViewSelection::IsPointInsideSelection(int32_t x, int32_t y) {
    if (SelectionBitmap() == nullptr)
        return false;
    const TPoint p = SelToBmp(x, y, false);
    // Only the mask is asked, so a polygon not yet finished by EndSelect does not count.
    return fSelectionMask->IsPointInside(p.X, p.Y);
}

void TRSViewSelection::MakeSelectionFeather(double radius) {
    if (!fSelected || !(radius > 0) || SelectionBitmap() == nullptr)
        return;
    // A 1-bit mask has no room for the partial strengths a blur produces. The selection stays at 8
    // bits afterwards.
    SetSelectionMaskDepth(8);
    // Polygons kept here would be rasterised again by a later EndSelect and bring the hard edges
    // back.
    fVectorizedSelection->Clear();
    TRSMask& m = *fSelectionMask;
    // The box may be out of date, so it is worked out once more before giving up.
    if (m.IsEmpty())
        m.SyncRect();
    if (m.IsEmpty())
        return;
    // The blur spreads outwards and needs room: radius 2 widens the box by 10 pixels on each side,
    // as far as the image goes. The cap of a million keeps the additions below within 32 bits.
    const int32_t a = std::max(TruncToInt32(std::min(radius * 5, 1e6)), 1);
    const int32_t x1 = std::max(m.X1() - a, 0), y1 = std::max(m.Y1() - a, 0);
    const int32_t x2 = std::min(m.X2() + a, m.Width() - 1), y2 = std::min(m.Y2() + a, m.Height() - 1);
    // The rectangle goes through an 8-bit grey bitmap and back.
    TRSBitmap work;
    work.Allocate(x2 - x1 + 1, y2 - y1 + 1, TRSPixelFormat::rs8g);
    CopyMaskRect(m, work, x1, y1, x2, y2, false);
    // The limits are inclusive and relative to the work bitmap, whose (0, 0) is the mask's (x1,
    // y1).
    BlurGrayRect(work, 0, 0, x2 - x1, y2 - y1, radius);
    CopyMaskRect(m, work, x1, y1, x2, y2, true);
    FinishMaskOp();
}

void TRSViewSelection::MakeSelectionAntiAliased(TResampleFilter Filter) {
    if (!fSelected || SelectionBitmap() == nullptr)
        return;
    SetSelectionMaskDepth(8);
    fVectorizedSelection->Clear();
    TRSMask& m = *fSelectionMask;
    const int32_t w = m.Width(), h = m.Height();
    TRSBitmap work;
    work.Allocate(w, h, TRSPixelFormat::rs8g);
    CopyMaskRect(m, work, 0, 0, w - 1, h - 1, false);
    // Doubling without a filter only repeats pixels; the smoothing comes from scaling back with
    // the chosen filter, which mixes neighbours along the edges.
    work.Resample(2 * w, 2 * h, TResampleFilter::rfNone, false, false);
    work.Resample(w, h, Filter, false, false);
    CopyMaskRect(m, work, 0, 0, w - 1, h - 1, true);
    FinishMaskOp();
}

void TRSViewSelection::InvertSelection() {
    TRastrumView& V = View();
    if (SelectionBitmap() == nullptr)
        return;
    TRSMask& m = *fSelectionMask;
    m.SyncRect();
    // The inverse of everything is nothing, so this ends as a plain deselect.
    if (m.SyncFull()) {
        V.Deselect();
        return;
    }
    fVectorizedSelection->Clear();
    // With nothing selected, the inverse is the whole image at the current intensity.
    if (m.IsEmpty())
        m.Fill(fSelectionIntensity);
    else
        m.Negative(fSelectionIntensity);
    FinishMaskOp();
}

// ---------------------------------------------------------------------------------------
// Polygon copies between class-library bitmaps and the image

bool TRSViewSelection::WithImageTBitmap(TBitmap* Other, const std::function<void(TBitmap* Image)>& Copy) {
    TRSBitmap* bmp = SelectionBitmap();
    if (bmp == nullptr || Other == nullptr)
        return false;
    // Checked once here, so the callbacks passed in may use the kernels without a test of their
    // own.
    RequireKernels();
    // Asking for the class-library bitmap can change where the pixels are kept, so the location is
    // noted and put back at the end.
    const TRSLocation location = bmp->Location();
    TBitmap* image = bmp->VclBitmap();
    if (image != nullptr) {
        Copy(image);
        bmp->UpdateFromTBitmap();
    }
    bmp->SetLocation(location);
    return image != nullptr;
}

void TRSViewSelection::CopyFromPolygon(TBitmap* Source, const TPoint* Polygon, int32_t PolygonLen,
                                       TPoint Position) {
    TRastrumView& V = View();
    // The view is updated only if the copy ran. CopyToPolygon needs no update, as the image is
    // just its source.
    if (WithImageTBitmap(Source, [&](TBitmap* Image) {
            Kernels().CopyPolygonToPosition(Source, Polygon, PolygonLen, Position, Image);
        }))
        V.Update();
}

void TRSViewSelection::CopyToPolygon(TBitmap* Dest, const TPoint* Polygon, int32_t PolygonLen,
                                     TPoint Position) {
    WithImageTBitmap(Dest, [&](TBitmap* Image) {
        Kernels().CopyPositionToPolygon(Image, Polygon, PolygonLen, Position, Dest);
    });
}

// ---------------------------------------------------------------------------------------
// Measures

double TRSViewSelection::CalcSelectionArea(TRSUnits Units) {
    TRastrumView& V = View();
    double ux = 1, uy = 1;
    GetUnitsPerPixel(Units, ux, uy, V.DpiX(), V.DpiY());
    TRSMask& m = *fSelectionMask;
    const TRSVectorizedSelection& v = *fVectorizedSelection;
    if (m.IsEmpty() && v.PointsCount() > 2) {
        // A polygon still being drawn is not in the mask yet: its area as drawn.
        double sum = 0;
        const auto pts = v.PointSpan();
        size_t start = 0;
        for (size_t i = 0; i <= pts.size(); ++i) {
            // The step past the last point acts as a final separator, so the last polygon is
            // summed as well.
            if (i < pts.size() && !TRSVectorizedSelection::IsSeparator(pts[i]))
                continue;
            for (size_t k = start; k < i; ++k) {
                // The shoelace formula, with the last point joined to the first: a square with
                // corners (0, 0), (10, 0), (10, 10) and (0, 10) sums to 200, and half of that is
                // its area of 100.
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
    int64_t n = 0;
    // A pixel counts whole at whatever strength, so a feathered border adds its full width to the
    // area.
    for (int32_t y = m.Y1(); y <= m.Y2(); ++y)
        for (int32_t x = m.X1(); x <= m.X2(); ++x)
            if (m.GetPixel(x, y) != 0)
                ++n;
    return static_cast<double>(n) * ux * uy;
}

TPoint TRSViewSelection::CalcSelectionCentroid() {
    const TRSVectorizedSelection& v = *fVectorizedSelection;
    if (v.PointsCount() >= 3) {
        int32_t end = 0;
        // Only the first polygon counts; points after a separator are left out.
        while (end < v.PointsCount() && !TRSVectorizedSelection::IsSeparator(v.Point(end)))
            ++end;
        double sx = 0, sy = 0, sc = 0;
        for (int32_t i = 0; i < end; ++i) {
            const int32_t j = i == 0 ? end - 1 : i - 1;
            const TPoint &pi = v.Point(i), &pj = v.Point(j);
            // Each edge is weighted by its cross product. For (0, 0), (6, 0), (0, 6) only one edge
            // counts, with c = 36: both sums are 216, and 216 / 108 gives (2, 2). Drawing
            // direction does not matter, since the sign cancels in the division.
            const double c = static_cast<double>(pi.Y) * pj.X - static_cast<double>(pi.X) * pj.Y;
            sx += (pi.X + pj.X) * c;
            sy += (pi.Y + pj.Y) * c;
            sc += c;
        }
        // Points on one line enclose no area and would mean dividing by zero.
        if (sc == 0)
            return TPoint(0, 0);
        return TPoint(TruncToInt32(sx / (3 * sc)), TruncToInt32(sy / (3 * sc)));
    }
    TRSMask& m = *fSelectionMask;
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

double TRSViewSelection::CalcSelectionLen(TRSUnits Units) {
    TRastrumView& V = View();
    const TRSVectorizedSelection& v = *fVectorizedSelection;
    const int32_t n = v.PointsCount();
    if (n < 2)
        return 0;
    double ux = 1, uy = 1;
    GetUnitsPerPixel(Units, ux, uy, V.DpiX(), V.DpiY());
    auto seg = [&](const TPoint& a, const TPoint& b) {
        // Each axis is scaled before the length is taken, because horizontal and vertical
        // resolution can differ.
        return std::hypot((b.X - a.X) * ux, (b.Y - a.Y) * uy);
    };
    double len = 0;
    int32_t start = 0;
    for (int32_t i = 0; i < n; ++i) {
        // A separator closes the polygon before it, so the side back to its first point is added.
        if (TRSVectorizedSelection::IsSeparator(v.Point(i))) {
            if (i > start)
                len += seg(v.Point(i - 1), v.Point(start));
            start = i + 1;
            continue;
        }
        if (i > start)
            len += seg(v.Point(i - 1), v.Point(i));
    }
    // The last polygon has no separator after it and is closed here, unless it is still being
    // drawn. The points (0, 0), (3, 0), (3, 4) measure 7 pixels while drawing and 12 once
    // finished.
    if (!fPolySelecting && n >= 3 && start < n)
        len += seg(v.Point(n - 1), v.Point(start));
    return len;
}

} // namespace rs
