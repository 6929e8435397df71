// The selection's outline over the painted image: the dashed vector outline of the polygon
// list or the marching ants of the mask, the grips, the grid and the centre cross, drawn into
// the front buffer while the view paints; the timer that moves the dashes; the grip hit test
// and the resizing of the selection by a grip.
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>

#include "graphics.h"
#include "rsgeometry.h"
#include "rsmath.h"
#include "rssettings.h"
#include "rsutils_sys.h"
#include "rsvectorizedselection.h"
#include "rsviewselection.h"
#include "rsxbitmaps.h"
#include "rsxlayers_layer.h"
#include "timers.h"

namespace rs {

namespace {

// Every point of the line but its last, in order.
template <class F> void WalkLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, F&& Point) {
    // Leaving the end point out lets edges that share a corner be walked one after another without
    // stamping it twice or spending two steps of the dash phase on it.
    ForEachLinePixel(x0, y0, x1, y1, false, Point);
}

// Used when a resize turns the box over: once its left and right edges change places, the pointer
// holds the grip on the other side. The top and bottom side grips come back unchanged.
TRSGrip MirrorX(TRSGrip G) {
    switch (G) {
    case TRSGrip::rsTopLeft:
        return TRSGrip::rsTopRight;
    case TRSGrip::rsTopRight:
        return TRSGrip::rsTopLeft;
    case TRSGrip::rsBottomLeft:
        return TRSGrip::rsBottomRight;
    case TRSGrip::rsBottomRight:
        return TRSGrip::rsBottomLeft;
    case TRSGrip::rsLeftSide:
        return TRSGrip::rsRightSide;
    case TRSGrip::rsRightSide:
        return TRSGrip::rsLeftSide;
    default:
        return G;
    }
}

// The vertical counterpart of MirrorX. A box turned over both ways goes through both, so rsTopLeft
// ends as rsBottomRight.
TRSGrip MirrorY(TRSGrip G) {
    switch (G) {
    case TRSGrip::rsTopRight:
        return TRSGrip::rsBottomRight;
    case TRSGrip::rsBottomRight:
        return TRSGrip::rsTopRight;
    case TRSGrip::rsTopLeft:
        return TRSGrip::rsBottomLeft;
    case TRSGrip::rsBottomLeft:
        return TRSGrip::rsTopLeft;
    case TRSGrip::rsTopSide:
        return TRSGrip::rsBottomSide;
    case TRSGrip::rsBottomSide:
        return TRSGrip::rsTopSide;
    default:
        return G;
    }
}

// Tells which edge of the box a grip carries along. A corner matches one horizontal and one
// vertical test and moves two edges, a side grip matches one test and moves a single edge.
bool MovesRight(TRSGrip G) {
    return G == TRSGrip::rsTopRight || G == TRSGrip::rsBottomRight || G == TRSGrip::rsRightSide;
}
bool MovesLeft(TRSGrip G) {
    return G == TRSGrip::rsTopLeft || G == TRSGrip::rsBottomLeft || G == TRSGrip::rsLeftSide;
}
bool MovesTop(TRSGrip G) {
    return G == TRSGrip::rsTopLeft || G == TRSGrip::rsTopRight || G == TRSGrip::rsTopSide;
}
bool MovesBottom(TRSGrip G) {
    return G == TRSGrip::rsBottomRight || G == TRSGrip::rsBottomLeft || G == TRSGrip::rsBottomSide;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Settings

void TRSViewSelection::SetSelColor1(TColor Value) {
    fSelection->Outline().Color1 = Value;
    // The colours are looked up when the pixels are stamped, so a traced mask border stays valid
    // and a repaint is enough.
    InvalidateOutline();
}

void TRSViewSelection::SetSelColor2(TColor Value) {
    fSelection->Outline().Color2 = Value;
    InvalidateOutline();
}

void TRSViewSelection::SetGripStyle(TColor GripColor1, TColor GripColor2, TBrushStyle GripBrushStyle,
                                    int32_t GripSize, bool Extended, TRSGripShape Shape) {
    GripStyle.Color = GripColor1;
    GripStyle.FillColor = GripColor2;
    GripStyle.BrushStyle = GripBrushStyle;
    // Size is the reach from a grip's centre, not its full width: 4 gives a rectangle from x - 4
    // to x + 4. GetGripAt uses the same reach for a rectangle's corners.
    GripStyle.Size = GripSize;
    GripStyle.Shape = Shape;
    ExtendedGrips = Extended;
}

void TRSViewSelection::GetGripStyle(TColor& GripColor1, TColor& GripColor2, TBrushStyle& GripBrushStyle,
                                    int32_t& GripSize, bool& Extended, TRSGripShape& Shape) const {
    GripColor1 = GripStyle.Color;
    GripColor2 = GripStyle.FillColor;
    GripBrushStyle = GripStyle.BrushStyle;
    GripSize = GripStyle.Size;
    Extended = ExtendedGrips;
    Shape = GripStyle.Shape;
}

void TRSViewSelection::SetDelayTimer(int32_t Value) {
    // A positive value is a fixed interval in milliseconds. A negative one makes
    // PaintSelectionOutline work the interval out from the drawing time, so the current interval
    // stays until the ants are next painted.
    fDelayTimer = Value;
    if (Value > 0)
        SelectionTimer().SetInterval(Value);
}

void TRSViewSelection::SetSelectionGridSize(int32_t Value) {
    // A value of 1 or less means no grid lines, as DrawSelectionGrid draws only inner divisions.
    SelectionGridWidth = SelectionGridHeight = Value;
    InvalidateOutline();
}

// Creates the timer on first use. It stays off until UpkeepSelectionTimer wants it, so asking for
// the interval starts nothing.
TTimer& TRSViewSelection::SelectionTimer() {
    if (!fAnimPolyTimer) {
        fAnimPolyTimer = std::make_unique<TTimer>();
        fAnimPolyTimer->SetEnabled(false);
        fAnimPolyTimer->SetInterval(fDelayTimer > 0 ? fDelayTimer : 210);
        // The timer belongs to this object and goes with it, which keeps the captured pointer
        // valid. The sender is passed on because DrawSelectionOutline compares it with the timer.
        fAnimPolyTimer->OnTimer = [this](TObject* Sender) { DrawSelectionOutline(Sender); };
    }
    return *fAnimPolyTimer;
}

int32_t TRSViewSelection::SelectionTimerInterval() {
    return SelectionTimer().Interval();
}

bool TRSViewSelection::SelectionTimerRunning() const {
    // Tests the pointer instead of calling SelectionTimer(), so a query does not create the timer.
    return fAnimPolyTimer && fAnimPolyTimer->Enabled();
}

void TRSViewSelection::StopTimer() {
    if (fAnimPolyTimer)
        fAnimPolyTimer->SetEnabled(false);
}

// ---------------------------------------------------------------------------------------
// Drawing

bool TRSViewSelection::OutlineIsVector() const {
    // While a shape is edited the polygon is drawn even if the mask holds something, because the
    // mask still has the state from before the gesture.
    return fSelection->Mask().IsEmpty() || OutlineBeingEdited();
}

bool TRSViewSelection::OutlineShown() const {
    const TRSVectorizedSelection& v = fSelection->Outline();
    if (!v.Enabled || !fHost.Visible())
        return false;
    // A single point has no line to draw, so a polygon just begun is not shown yet.
    if (OutlineIsVector())
        return v.PointsCount() > 1;
    return fSelection->Selected();
}

TRect TRSViewSelection::OutlineClientRect() {
    if (!OutlineIsVector()) {
        // The ants' own pixels when they are traced for the present drawing, else the client.
        const TMaskOutlineTrace* t = !fHost.PaintLocked() ? MaskOutlineTrace() : nullptr;
        // A trace without border pixels has an empty Bounds, so the result is then an empty
        // rectangle, not the whole client.
        return t != nullptr ? t->Bounds : TRect{0, 0, fHost.ClientWidth(), fHost.ClientHeight()};
    }
    const TRSVectorizedSelection& v = fSelection->Outline();
    // The cross reaches 11 pixels from the centre whatever the box's size, so for a tiny box it
    // sticks out by nearly that much. A longer cross in PaintSelectionOutline needs a larger
    // margin here.
    const int32_t m = GripStyle.Size + 12; // grips and the centre cross reach past the box
    // The extra 1 makes the right and bottom edges exclusive.
    return TRect{fHost.XBmp2Scr(v.RX1) - m, fHost.YBmp2Scr(v.RY1) - m, fHost.XBmp2Scr(v.RX2) + m + 1,
                 fHost.YBmp2Scr(v.RY2) + m + 1};
}

void TRSViewSelection::InvalidateOutline() {
    if (fHost.PaintLocked() || !fHost.CanPaint())
        return;
    // The ants of a traced mask: only the tiles they cross.
    if (!OutlineIsVector())
        if (const TMaskOutlineTrace* t = MaskOutlineTrace()) {
            // If the traced border has no pixels in the client there are no tiles, and nothing is
            // asked to repaint. The wider request below is for a missing trace or a vector
            // outline.
            for (const TRect& r : t->Rects)
                fHost.InvalidateClientRect(r);
            return;
        }
    fHost.InvalidateClientRect(OutlineClientRect());
}

void TRSViewSelection::DrawSelectionOutline(TObject* Sender) {
    // Returning here also skips the countdowns below, so they stand still while the view is hidden
    // or cannot paint.
    if (!fHost.CanPaint() || !fHost.Visible())
        return;
    TRSVectorizedSelection& v = fSelection->Outline();
    // Calls from elsewhere repaint the outline without moving the dashes, so their speed depends
    // on the timer alone.
    const bool fromTimer = fAnimPolyTimer && Sender == fAnimPolyTimer.get();
    // The phase is frozen during these gestures, so the dashes do not crawl while the outline
    // itself follows the mouse.
    const bool interacting = RectSelecting || PolySelecting || CircSelecting ||
                             SelectResizing != TRSGrip::rsNone || SelectMoving == 0;
    if (v.Enabled && v.Animated && fromTimer && !interacting) {
        // AniFt is the starting phase of the vector dashes and fAniCounter that of the mask's
        // ants. Both advance together, so either kind of outline can take over at any tick.
        v.AniFt = v.AniFt >= 9 ? 0 : v.AniFt + 1;
        ++fAniCounter;
    }
    // The outline is drawn by the next paint, into the front buffer.
    if (OutlineShown())
        InvalidateOutline();
    // Runs before the countdowns are lowered: with SelStable at 1 the timer stays on for this
    // tick, the count then drops to 0, and the next tick can stop the timer.
    UpkeepSelectionTimer();
    fHost.ViewSettleTick();
    // A tool's preview that waited for the countdown (a feathered brush stroke) shows now.
    if (SelStable > 0 && --SelStable == 0 && fHost.ToolsNeedBackBufferUpdate())
        fHost.InvalidateClient();
}

void TRSViewSelection::RestartSettling() {
    // Set before the call below, which reads SelStable to decide whether the timer is needed.
    SelStable = fHost.SettleTicks();
    UpkeepSelectionTimer();
}

void TRSViewSelection::UpkeepSelectionTimer() {
    if (!fHost.HasParentWindow())
        return;
    const TRSVectorizedSelection& v = fSelection->Outline();
    const bool want =
        fHost.Visible() && (fHost.ViewSettling() || SelStable != 0 || (v.Animated && OutlineShown()));
    // When the timer is not wanted and does not exist yet, it is not created just to be switched
    // off.
    if (want || fAnimPolyTimer)
        SelectionTimer().SetEnabled(want);
}

void TRSViewSelection::SelectionTimerTick() {
    // Passing the timer as the sender makes this call count as a real tick, so the dashes advance.
    DrawSelectionOutline(&SelectionTimer());
}

void TRSViewSelection::PaintSelectionOutline(TBitmap& Dest, const TRect& Clip) {
    if (fHost.PaintLocked() || Clip.Right <= Clip.Left || Clip.Bottom <= Clip.Top)
        return;
    auto stampRgb = [&](int32_t x, int32_t y, const TRGB& rgb) {
        if (x < Clip.Left || y < Clip.Top || x >= Clip.Right || y >= Clip.Bottom)
            return;
        // Writes three bytes per pixel in blue, green, red order. The test above checks against
        // Clip alone, so Dest must have 24-bit rows and Clip must lie inside it.
        uint8_t* px = Dest.ScanLine(y) + 3 * x;
        px[0] = rgb.b;
        px[1] = rgb.g;
        px[2] = rgb.r;
    };
    auto stamp = [&](int32_t x, int32_t y, TColor c) { stampRgb(x, y, ColorToTRGB(c)); };
    TRSVectorizedSelection& v = fSelection->Outline();
    if (OutlineIsVector()) {
        // C1 is set once per paint and runs on across corners and polygons. From a phase of 2 the
        // first two pixels take Color1, the next four Color2, and then the pattern starts again at
        // 0.
        v.C1 = v.AniFt;
        // Four pixels of each colour, the phase shifting the start.
        auto dash = [&](int32_t x, int32_t y) {
            TColor c;
            if (v.C1 <= 3) {
                c = v.Color1;
            } else {
                c = v.Color2;
                // The -1 becomes 0 through the increment at the end, which begins the next run of
                // Color1.
                if (v.C1 >= 7)
                    v.C1 = -1;
            }
            stamp(x, y, c);
            // Pixels outside Clip advance the phase too, so a partly repainted outline meets its
            // untouched pixels without a break in the pattern.
            ++v.C1;
        };
        const int32_t n = v.PointsCount();
        const TPoint* p = v.Points();
        auto cx = [&](int32_t i) { return fHost.XBmp2Scr(p[i].X); };
        auto cy = [&](int32_t i) { return fHost.YBmp2Scr(p[i].Y); };
        // While a polygon is still being drawn it goes to the other branch even if its points form
        // a rectangle, because that branch can leave the shape open.
        if (v.IsRectangle() && !PolySelecting) {
            // Points 0 and 2 are opposite corners. The right and bottom edges are exclusive, so 1
            // is taken off to draw on the last pixel inside: at 100% without scrolling, a box from
            // 10 to 20 is drawn from column 10 to 19.
            const int32_t x1 = cx(0), y1 = cy(0), x2 = cx(2) - 1, y2 = cy(2) - 1;
            fHost.OutlineDrawnAt(TRect{x1, y1, x2, y2});
            const TPoint corners[4] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
            for (int32_t e = 0; e < 4; ++e) {
                const TPoint a = corners[e], b = corners[(e + 1) % 4];
                WalkLine(a.X, a.Y, b.X, b.Y, dash);
                // PaintSelectionGrips leaves early while RectSelecting is set, so the grid of a
                // rectangle being drawn comes from here, once, after its last side.
                if (e == 3 && (RectSelecting || RectMoving))
                    fHost.DrawSelectionGrid(Dest, x1, y1, x2, y2);
                fHost.DrawPolygon(0, (e + 1) % 4, b.X, b.Y);
            }
        } else {
            int32_t first = 0;
            for (int32_t i = 1; i < n; ++i) {
                // A separator closes the polygon before it. For A B C | D E F the walk is AB, BC,
                // then CA at the separator, then DE and EF, and the code after the loop closes FD.
                if (TRSVectorizedSelection::IsSeparator(p[i])) {
                    WalkLine(cx(i - 1), cy(i - 1), cx(first), cy(first), dash);
                    first = i + 1;
                    ++i; // the next polygon starts after the separator
                    continue;
                }
                WalkLine(cx(i - 1), cy(i - 1), cx(i), cy(i), dash);
                fHost.DrawPolygon(0, i - 1, cx(i - 1), cy(i - 1));
            }
            // A polygon still being drawn stays open. The test of first skips a list that ends in
            // a separator, whose last polygon was already closed in the loop.
            if (!PolySelecting && first < n)
                WalkLine(cx(n - 1), cy(n - 1), cx(first), cy(first), dash);
            const int32_t bx1 = fHost.XBmp2Scr(v.RX1), by1 = fHost.YBmp2Scr(v.RY1);
            const int32_t bx2 = fHost.XBmp2Scr(v.RX2), by2 = fHost.YBmp2Scr(v.RY2);
            if (v.ShowCenter && n > 1 && bx2 > bx1 && by2 > by1) {
                const int32_t mx = (bx1 + bx2) / 2, my = (by1 + by2) / 2;
                WalkLine(mx - 11, my, mx + 11, my, dash);
                WalkLine(mx, my - 11, mx, my + 11, dash);
            }
        }
    } else {
        // The grips wait together with the ants, since this return also skips PaintSelectionGrips.
        if (DelayDisplaySelection && SelStable != 0)
            return;
        // The measured time includes tracing the border when the trace is stale, so the first
        // paint after a change can give a longer interval than those that follow.
        const auto t0 = std::chrono::steady_clock::now();
        const TMaskOutlineTrace* t = MaskOutlineTrace();
        if (t == nullptr)
            return;
        const TRGB c1 = ColorToTRGB(v.Color1), c2 = ColorToTRGB(v.Color2);
        // The colour depends on the pixel's position and the counter, not on its place in the
        // list, so a clipped repaint matches the ants around it.
        for (const TPoint& p : t->Points)
            stampRgb(p.X, p.Y, TRSMask::OutlineSecondColor(p.X, p.Y, fAniCounter) ? c2 : c1);
        fHost.OutlineDrawnAt(t->Scanned);
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
        fOutlineDrawTime = static_cast<int32_t>(std::min<int64_t>(ms.count(), INT32_MAX));
        // A negative fDelayTimer is the percentage of the time drawing may take. At -20 a draw of
        // 60 ms gives 60 * 100 / 20 = 300 ms between ticks, while draws of up to 42 ms stay at the
        // minimum of 210.
        if (fDelayTimer < 0 && fHost.HasParentWindow())
            SelectionTimer().SetInterval(
                std::max<int32_t>(210, TruncToInt32(fOutlineDrawTime * 100.0 / -fDelayTimer)));
    }
    // Painted last so that the grips lie over the dashes.
    PaintSelectionGrips(Dest);
}

// The result points into fMaskOutline, so it holds until the next trace overwrites it.
const TRSViewSelection::TMaskOutlineTrace* TRSViewSelection::MaskOutlineTrace() {
    const TRSDrawingInfo* drawing = fHost.CurrentLayerDrawing();
    if (drawing == nullptr)
        return nullptr;
    const TRSDrawingInfo& d = *drawing;
    const TRSMask& m = fSelection->Mask();
    // The key sees the mask's size, depth and box but not its pixels. An edit inside the same box
    // leaves the key equal, so code that changes mask pixels has to call DropMaskOutline.
    const std::array<int32_t, 15> key{d.XDst,           d.YDst,     d.WidthDst,  d.HeightDst, d.XSrc,
                                      d.YSrc,           d.WidthSrc, d.HeightSrc, m.Width(),   m.Height(),
                                      m.BitsPerPixel(), m.X1(),     m.Y1(),      m.X2(),      m.Y2()};
    TMaskOutlineTrace& t = fMaskOutline;
    if (t.Valid && t.Key == key)
        return &t;
    t.Points.clear();
    t.Scanned = TRect{0, 0, 0, 0};
    int32_t x1 = INT32_MAX, y1 = INT32_MAX, x2 = INT32_MIN, y2 = INT32_MIN;
    // Only positions are kept, so the colours passed in do not matter and the callback ignores the
    // one it gets. This lets a timer step recolour the points without tracing again.
    fSelection->Mask().EnumOutline(d.XDst, d.YDst, d.WidthDst, d.HeightDst, d.XSrc, d.YSrc, d.WidthSrc,
                                   d.HeightSrc, 0, clBlack, clBlack, &t.Scanned,
                                   [&](int32_t x, int32_t y, TColor) {
                                       t.Points.push_back(TPoint(x, y));
                                       x1 = std::min(x1, x);
                                       y1 = std::min(y1, y);
                                       x2 = std::max(x2, x);
                                       y2 = std::max(y2, y);
                                   });
    // Without points the extremes still hold their starting values, so an empty box is stored in
    // place of them.
    t.Bounds = t.Points.empty() ? TRect{0, 0, 0, 0} : TRect{x1, y1, x2 + 1, y2 + 1};
    // The tiles the ants cross, each row of tiles as runs of neighbouring tiles.
    t.Rects.clear();
    if (!t.Points.empty()) {
        constexpr int32_t kTile = 32;
        // Rounds down for negative values as well, where plain division would round towards zero
        // and put -1 into tile 0. Here -1 and -32 give tile -1 and -33 gives tile -2.
        auto tileOf = [](int32_t v) { return v >= 0 ? v / kTile : -((-v + kTile - 1) / kTile); };
        const int32_t tx0 = tileOf(x1), ty0 = tileOf(y1);
        const int32_t cols = tileOf(x2) - tx0 + 1, rows = tileOf(y2) - ty0 + 1;
        // One flag per tile of the border's box. Subtracting tx0 and ty0 keeps the indices from 0
        // even when the border starts left of or above the client.
        std::vector<uint8_t> hit(static_cast<size_t>(cols) * static_cast<size_t>(rows), 0);
        for (const TPoint& p : t.Points)
            hit[static_cast<size_t>(tileOf(p.Y) - ty0) * cols + (tileOf(p.X) - tx0)] = 1;
        for (int32_t ty = 0; ty < rows; ++ty)
            for (int32_t tx = 0; tx < cols;) {
                if (!hit[static_cast<size_t>(ty) * cols + tx]) {
                    ++tx;
                    continue;
                }
                const int32_t start = tx;
                while (tx < cols && hit[static_cast<size_t>(ty) * cols + tx])
                    ++tx;
                const int32_t top = (ty0 + ty) * kTile;
                // The run is cut to the border's own box. With border pixels from x = 40 to 100 in
                // tiles 1 to 3, the run 32..128 becomes 40..101, the right edge being exclusive.
                t.Rects.push_back(TRect{std::max((tx0 + start) * kTile, x1), std::max(top, y1),
                                        std::min((tx0 + tx) * kTile, x2 + 1), std::min(top + kTile, y2 + 1)});
            }
    }
    t.Key = key;
    t.Valid = true;
    return &t;
}

bool TRSViewSelection::SideGrips() const {
    const TRSVectorizedSelection& v = fSelection->Outline();
    // A rectangle has corner grips anyway, so this adds to them. The other shapes have nothing but
    // side grips, so false means they cannot be resized by a grip at all.
    if (v.IsRectangle())
        return ExtendedGrips;
    if (v.Layout == RS_SEL_LAYOUT_ELLIPSE)
        return fSelectionOptions.Contains(TRSSelectionOption::rssoCircleSizeable);
    return fSelectionOptions.Contains(TRSSelectionOption::rssoPolygonSizeable);
}

void TRSViewSelection::PaintSelectionGrips(TBitmap& Dest) {
    const TRSVectorizedSelection& v = fSelection->Outline();
    const bool rect = v.IsRectangle();
    if (!v.Sizeable || !(rect || SideGrips()) || RectSelecting || PolySelecting || CircSelecting ||
        SelectMoving == 0 || v.PointsCount() < 2)
        return;
    TCanvas& c = *Dest.Canvas();
    const int32_t s = GripStyle.Size;
    auto grip = [&](int32_t x, int32_t y) {
        PaintGripShape(c, GripStyle, TRect{x - s, y - s, x + s, y + s});
    };
    int32_t x1 = 10000000, y1 = 10000000, x2 = -1000000, y2 = -1000000;
    // A rectangle gets a grip on each point. For every shape the loop also gathers the box in
    // client pixels that the side grips and the grid need. A separator is no position and would
    // distort that box.
    for (const TPoint& p : v.PointSpan()) {
        if (TRSVectorizedSelection::IsSeparator(p))
            continue;
        const int32_t x = fHost.XBmp2Scr(p.X), y = fHost.YBmp2Scr(p.Y);
        if (rect)
            grip(x, y);
        x1 = std::min(x1, x);
        y1 = std::min(y1, y);
        x2 = std::max(x2, x);
        y2 = std::max(y2, y);
    }
    if (SideGrips()) {
        const int32_t mx = (x1 + x2) / 2, my = (y1 + y2) / 2;
        grip(mx, y1);
        grip(x1, my);
        grip(x2, my);
        grip(mx, y2);
    }
    fHost.DrawSelectionGrid(Dest, x1, y1, x2, y2);
}

void TRSViewSelection::DrawSelectionGrid(TBitmap& Dest, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const int32_t cols = SelectionGridWidth, rows = SelectionGridHeight;
    // A count of 1 or less in one direction draws no lines that way, since both loops start at 1.
    if (cols <= 1 && rows <= 1)
        return;
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    TCanvas& c = *Dest.Canvas();
    c.Pen().SetColor(GetGlobalSettings()->SelectionGridColor());
    c.Pen().SetMode(TPenMode::pmCopy);
    c.Pen().SetStyle(TPenStyle::psSolid);
    c.Pen().SetWidth(1);
    for (int32_t e = 1; e < rows; ++e) {
        // Each line is worked out from the start of the box, so rounding does not add up: three
        // rows over 0 to 100 give lines at 33 and 66. The outer edges are left to the outline.
        const int32_t y = y1 + TruncToInt32(double(e) * (y2 - y1) / rows);
        c.MoveTo(x1, y);
        c.LineTo(x2, y);
    }
    for (int32_t f = 1; f < cols; ++f) {
        const int32_t x = x1 + TruncToInt32(double(f) * (x2 - x1) / cols);
        c.MoveTo(x, y1);
        c.LineTo(x, y2);
    }
}

// ---------------------------------------------------------------------------------------
// Grips under the pointer

TRSGrip TRSViewSelection::GetGripAt(int32_t x, int32_t y) {
    const TRSVectorizedSelection& v = fSelection->Outline();
    const bool rect = v.IsRectangle();
    if (!v.Enabled || !v.Sizeable || !(rect || SideGrips()) || RectSelecting || PolySelecting ||
        CircSelecting || v.PointsCount() < 2)
        return TRSGrip::rsNone;
    const int32_t s = GripStyle.Size;
    if (rect) {
        for (int32_t i = 0; i < 4; ++i) {
            const int32_t gx = fHost.XBmp2Scr(v.Point(i).X), gy = fHost.YBmp2Scr(v.Point(i).Y);
            // The cast needs TRSGrip to number the corners 1 to 4 in the order of the points.
            // RebuildSelectionBox keeps that order by adding top left, top right, bottom right,
            // bottom left, even after the box was turned over.
            if (x >= gx - s && x <= gx + s && y >= gy - s && y <= gy + s)
                return static_cast<TRSGrip>(i + 1);
        }
        return TRSGrip::rsNone;
    }
    const int32_t x1 = fHost.XBmp2Scr(v.RX1), y1 = fHost.YBmp2Scr(v.RY1), x2 = fHost.XBmp2Scr(v.RX2),
                  y2 = fHost.YBmp2Scr(v.RY2);
    auto near = [&](int32_t ax, int32_t ay, int32_t bx, int32_t by) {
        // For shapes other than rectangles the whole edge of the box acts as the grip, within 3
        // pixels and whatever the grip size. Left and right are tested first, so a point close to
        // a corner counts as one of them.
        return PointToSegmentDistance(x, y, ax, ay, bx, by) < 3;
    };
    if (near(x1, y1, x1, y2))
        return TRSGrip::rsLeftSide;
    if (near(x2, y1, x2, y2))
        return TRSGrip::rsRightSide;
    if (near(x1, y1, x2, y1))
        return TRSGrip::rsTopSide;
    if (near(x1, y2, x2, y2))
        return TRSGrip::rsBottomSide;
    return TRSGrip::rsNone;
}

TRSGrip TRSViewSelection::SelectionGripAt(int32_t x, int32_t y, const TShiftState& Shift) {
    if (Shift.Contains(TShiftStateItem::ssShift))
        return TRSGrip::rsNone;
    return GetGripAt(x, y);
}

int32_t TRSViewSelection::CanMoveSelectionAt(int32_t x, int32_t y, const TShiftState& Shift) {
    // Ctrl blocks moving but not the grips, while Shift blocks both. The result is coded like
    // SelectMoving: 0 for a move, -1 for none.
    if (Shift.Contains(TShiftStateItem::ssShift) || Shift.Contains(TShiftStateItem::ssCtrl) ||
        fSelection->Mask().IsEmpty() || RectSelecting || PolySelecting || CircSelecting)
        return -1;
    const int32_t bx = fHost.XScr2Bmp(x), by = fHost.YScr2Bmp(y);
    // Tests the mask and not the box, so a point in a hole or beside an irregular shape does not
    // start a move.
    if (fSelection->Mask().GetPixel(bx, by) == 0)
        return -1;
    return fSelectionOptions.Contains(TRSSelectionOption::rssoMoveable) ? 0 : -1;
}

// ---------------------------------------------------------------------------------------
// Resizing by a grip

void TRSViewSelection::BeginSelectionGripDrag(TRSGrip Grip) {
    const TRSVectorizedSelection& v = fSelection->Outline();
    SelectResizing = Grip;
    // The box is kept as it was when the drag began, so the proportions are not taken from boxes
    // already rounded. The right and bottom values are the last pixels inside: a box from 10 to 30
    // is stored as 10 and 29, width 29 - 10 + 1 = 20.
    flx1 = v.RX1;
    fly1 = v.RY1;
    flx2 = v.RX2 - 1;
    fly2 = v.RY2 - 1;
}

void TRSViewSelection::EndSelectionGripDrag() {
    if (SelectResizing == TRSGrip::rsNone)
        return;
    SelectResizing = TRSGrip::rsNone;
    // The drag changed the polygon alone, so the mask still holds the old shape. It is emptied
    // before EndSelect finishes the new one.
    fSelection->Mask().Empty();
    fHost.EndSelect();
    SelectionRepaint();
}

// Moves the edges that belong to the grip to the pointer and leaves the opposite ones in place.
// The returned grip can differ from the one given, when the box turns over or KeepAspect makes a
// corner of a side, and the caller has to continue the drag with it.
TRSGrip TRSViewSelection::SelectionGripResize(TRSGrip Grip, int32_t x, int32_t y, bool Exact,
                                              bool KeepAspect) {
    TRSBitmap* bmp = SelectionBitmap();
    TRSVectorizedSelection& v = fSelection->Outline();
    if (bmp == nullptr || v.PointsCount() < 2 || Grip == TRSGrip::rsNone)
        return Grip;
    const int32_t W = bmp->Width(), H = bmp->Height();
    // W and H themselves are allowed because box edges are exclusive: an edge at W includes the
    // last column.
    int32_t bx = std::clamp(fHost.XScr2Bmp(x), 0, W), by = std::clamp(fHost.YScr2Bmp(y), 0, H);
    double d = 1;
    if (KeepAspect) {
        // The stored box has no height, so its proportions cannot be computed.
        if (fly1 == fly2 + 1)
            return Grip;
        // d is width over height, the inverse of SelectionAspectRatio. A box 40 wide and 20 high
        // gives 2, as does a ratio of 0.5.
        d = SelectionAspectRatio > 0 ? 1 / SelectionAspectRatio : double(flx2 - flx1 + 1) / (fly2 - fly1 + 1);
        switch (Grip) {
        case TRSGrip::rsLeftSide:
        case TRSGrip::rsTopLeft: {
            // Starts at the bottom edge and goes up by the width divided by d. With d = 2, the
            // right edge at 50 and the bottom edge at 30, X = 20 gives a width of 30 and so by =
            // 15.
            auto f = [&](int32_t X) { return RoundToInt32((d + X - flx2 - 1 + d * fly2) / d); };
            by = f(bx);
            // If the matching top edge would lie above the image, the left edge steps inward until
            // the height fits.
            while (by < 0 && bx < W) {
                ++bx;
                by = f(bx);
            }
            Grip = TRSGrip::rsTopLeft;
            break;
        }
        case TRSGrip::rsTopRight: {
            auto f = [&](int32_t X) { return RoundToInt32((flx1 - X - 1 + d * fly2) / d); };
            by = f(bx);
            while (by < 0 && bx > 0) {
                --bx;
                by = f(bx);
            }
            break;
        }
        // Gives the last row inside, which the step after the switch turns into an edge. With d =
        // 2 and the box starting at (10, 10), bx = 29 is a width of 20, so by = 19 and the final
        // box is 20 by 10.
        case TRSGrip::rsRightSide:
        case TRSGrip::rsBottomRight:
            by = RoundToInt32((bx - flx1 + 1 + d * fly1 - d) / d);
            Grip = TRSGrip::rsBottomRight;
            break;
        case TRSGrip::rsBottomLeft: {
            auto f = [&](int32_t X) { return RoundToInt32((d + flx2 - X + 1 + d * fly1) / d); };
            by = f(bx);
            while (by > H && bx < W) {
                ++bx;
                by = f(bx);
            }
            break;
        }
        // The top and bottom sides work the other way round: the pointer's row sets the height and
        // the column follows from it. Since that moves a vertical edge too, the grip becomes a
        // corner.
        case TRSGrip::rsTopSide: {
            auto f = [&](int32_t Y) { return RoundToInt32(-d * fly2 + d * Y - d + flx2 + 1); };
            bx = f(by);
            while (bx < 0 && by < H) {
                ++by;
                bx = f(by);
            }
            Grip = TRSGrip::rsTopLeft;
            break;
        }
        case TRSGrip::rsBottomSide: {
            auto f = [&](int32_t Y) { return RoundToInt32(d + d * Y - d * fly1 + flx1 - 1); };
            bx = f(by);
            while (bx > W && by > 0) {
                --by;
                bx = f(by);
            }
            Grip = TRSGrip::rsBottomRight;
            break;
        }
        default:
            break;
        }
    }
    // The pointer names a pixel that should be inside, so an exclusive edge goes one further:
    // pixel 29 gives edge 30. With Exact the position is the edge itself. This has to follow the
    // switch, which may have turned a side into a corner.
    if (!Exact) {
        if (MovesRight(Grip))
            ++bx;
        if (MovesBottom(Grip))
            ++by;
    }
    int32_t x1 = v.RX1, y1 = v.RY1, x2 = v.RX2, y2 = v.RY2;
    const bool minSize = SelectionAspectRatio == -2;
    if (MovesRight(Grip)) {
        // An edge dragged exactly onto the opposite one stays a pixel away, so the box keeps some
        // width.
        x2 = bx == x1 ? x1 + 1 : bx;
        // The minimum is applied on the side where the pointer is. With x1 = 100 and a minimum of
        // 50, a pointer at 120 gives 150 and one at 80 gives 50.
        if (minSize && SelectionAbsWidth > 0 && std::abs(x2 - x1) < SelectionAbsWidth)
            x2 = x2 >= x1 ? x1 + SelectionAbsWidth : x1 - SelectionAbsWidth;
    } else if (MovesLeft(Grip)) {
        x1 = bx == x2 ? x2 - 1 : bx;
        if (minSize && SelectionAbsWidth > 0 && std::abs(x2 - x1) < SelectionAbsWidth)
            x1 = x1 <= x2 ? x2 - SelectionAbsWidth : x2 + SelectionAbsWidth;
    }
    if (MovesBottom(Grip)) {
        y2 = by == y1 ? y1 + 1 : by;
        if (minSize && SelectionAbsHeight > 0 && std::abs(y2 - y1) < SelectionAbsHeight)
            y2 = y2 >= y1 ? y1 + SelectionAbsHeight : y1 - SelectionAbsHeight;
    } else if (MovesTop(Grip)) {
        y1 = by == y2 ? y2 - 1 : by;
        if (minSize && SelectionAbsHeight > 0 && std::abs(y2 - y1) < SelectionAbsHeight)
            y1 = y1 <= y2 ? y2 - SelectionAbsHeight : y2 + SelectionAbsHeight;
    }
    // The edge was dragged past the opposite one. With the left edge at 100, pulling the right one
    // to 60 gives a box from 60 to 100, now held by its left side.
    if (x1 > x2) {
        Grip = MirrorX(Grip);
        std::swap(x1, x2);
    }
    if (y1 > y2) {
        Grip = MirrorY(Grip);
        std::swap(y1, y2);
    }
    // Clamping one edge alone would change the proportions, so the other dimension is shortened
    // first. With r = 0.5, x2 = 100, y2 = 40 and y1 above the image, x1 becomes 20; the clamp then
    // sets y1 to 0, leaving 80 by 40. The first matching case is the one applied.
    if (KeepAspect) {
        const double r = 1 / d;
        if (y2 >= H)
            x2 = RoundToInt32((H - y1 - 1 + r * x1) / r);
        else if (y1 < 0)
            x1 = RoundToInt32((r * x2 - y2) / r);
        else if (x2 < W && x1 < 0)
            y1 = RoundToInt32(y2 - r * x2);
        else if (x2 >= W)
            y2 = RoundToInt32(y1 + r * (W - x1 - 1));
    }
    x1 = std::clamp(x1, 0, W);
    x2 = std::clamp(x2, 0, W);
    y1 = std::clamp(y1, 0, H);
    y2 = std::clamp(y2, 0, H);
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    // A box clamped flat at an edge still keeps one pixel.
    if (x2 == x1)
        x1 > 0 ? --x1 : ++x2;
    if (y2 == y1)
        y1 > 0 ? --y1 : ++y2;
    // Asked for twice: here for the place the outline is leaving, and after the rebuild for the
    // place it moves to. Without the first call, old dashes could stay on the screen.
    InvalidateOutline();
    RebuildSelectionBox(x1, y1, x2, y2);
    ShowSelectionOutline();
    InvalidateOutline();
    return Grip;
}

void TRSViewSelection::RebuildSelectionBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    TRSVectorizedSelection& v = fSelection->Outline();
    // Read before Clear so that the resized shape keeps its selection value. Intensity stands in
    // when no value is stored.
    const int32_t value = v.Values.empty() ? fSelection->Intensity() : v.Values.back();
    if (v.IsRectangle()) {
        v.Clear();
        v.Values.assign(1, value);
        v.AddPt(x1, y1);
        v.AddPt(x2, y1);
        v.AddPt(x2, y2);
        v.AddPt(x1, y2);
        v.Layout = RS_SEL_LAYOUT_RECTANGLE;
        return;
    }
    if (v.Layout == RS_SEL_LAYOUT_ELLIPSE) {
        v.Clear();
        v.Values.assign(1, value);
        // The ellipse is generated again from the new box instead of stretching its points, and a
        // count of 0 lets the number of points follow the new size.
        AddEllipseSelPoints(x1 + (x2 - x1) / 2, y1 + (y2 - y1) / 2, 0, y2 - y1, x2 - x1);
        v.Layout = RS_SEL_LAYOUT_ELLIPSE;
        // The box is set from the arguments because the points may not reach it exactly: the
        // centre is rounded down, so a box from 10 to 21 is centred on 15. The next resize step
        // starts from these fields.
        v.RX1 = x1;
        v.RY1 = y1;
        v.RX2 = x2;
        v.RY2 = y2;
        return;
    }
    // Other shapes: every real point mapped from the old box onto the new one.
    const double ow = std::max(1, v.RX2 - v.RX1), oh = std::max(1, v.RY2 - v.RY1);
    const int32_t ox = v.RX1, oy = v.RY1;
    // Copied because Clear empties the list the span refers to.
    std::vector<TPoint> pts(v.PointSpan().begin(), v.PointSpan().end());
    const std::vector<int32_t> values = v.Values;
    v.Clear();
    for (const TPoint& p : pts) {
        if (TRSVectorizedSelection::IsSeparator(p)) {
            // Each further polygon starts with its own value. The index is held at the last entry,
            // so a value list shorter than the number of polygons still gives a value.
            v.BeginNewPolygon(values.empty()
                                  ? value
                                  : values[std::min<size_t>(size_t(v.CountPolygons()), values.size() - 1)]);
            continue;
        }
        // The distance from the old corner is scaled by new size over old size. When a box from 10
        // to 30 grows to 10 to 50, x = 20 becomes 10 + 10 * 40 / 20 = 30.
        v.AddPt(x1 + RoundToInt32((p.X - ox) * (x2 - x1) / ow),
                y1 + RoundToInt32((p.Y - oy) * (y2 - y1) / oh));
    }
    v.Values = values;
    // Set exactly, since rounded points could leave the box a pixel off from what the grip was
    // dragged to.
    v.RX1 = x1;
    v.RY1 = y1;
    v.RX2 = x2;
    v.RY2 = y2;
}

// ---------------------------------------------------------------------------------------
// Selection fill and outer dimming, in the composed image

void TRSViewSelection::SetMarkOuterColor(TColor Value) {
    if (fMarkOuterColor == Value)
        return;
    fMarkOuterColor = Value;
    // While the outer marking is off, the new colour is stored without an update, as it does not
    // show.
    if (fSelectionOptions.Contains(TRSSelectionOption::rssoMarkOuter))
        fHost.Update(false);
}

void TRSViewSelection::SetMarkOuterAlpha(int32_t Value) {
    // Limited before the comparison, so 300 counts as 255 and causes no update when 255 is already
    // set.
    Value = std::clamp(Value, -1, 255);
    if (fMarkOuterAlpha == Value)
        return;
    fMarkOuterAlpha = Value;
    if (fSelectionOptions.Contains(TRSSelectionOption::rssoMarkOuter))
        fHost.Update(false);
}

void TRSViewSelection::PaintSelectionOverlay(TRSBitmap& ABitmap) {
    const bool filled = fSelectionOptions.Contains(TRSSelectionOption::rssoFilled);
    const bool outer = fSelectionOptions.Contains(TRSSelectionOption::rssoMarkOuter);
    // The overlay is made from the mask, so a first shape still being drawn, whose mask is empty,
    // shows its outline without fill or dimming.
    if ((!filled && !outer) || !fSelection->Selected() || !fSelection->Outline().Enabled ||
        fSelection->Mask().IsEmpty())
        return;
    const TRSDrawingInfo* drawing = fHost.CurrentLayerDrawing();
    if (drawing == nullptr)
        return;
    // Uses the same layer rectangles as MaskOutlineTrace, which keeps the fill and the dimming
    // aligned with the ants.
    const TRSDrawingInfo& d = *drawing;
    if (filled)
        fSelection->Mask().InvertCanvas(ABitmap.Canvas(), d.XDst, d.YDst, d.WidthDst, d.HeightDst, d.XSrc,
                                        d.YSrc, d.WidthSrc, d.HeightSrc);
    if (outer)
        fSelection->Mask().DrawOuter(&ABitmap, d.XDst, d.YDst, d.WidthDst, d.HeightDst, d.XSrc, d.YSrc,
                                     d.WidthSrc, d.HeightSrc, fMarkOuterAlpha, fMarkOuterColor);
}

} // namespace rs
