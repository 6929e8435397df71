// The viewport's operations: the client and the fit, zooming, placement by alignment,
// scrolling by command and by wheel, and the scroll bars.
#include <algorithm>
#include <cmath>

#include "rsmath.h"
#include "rsutils_fit.h"
#include "rsviewport.h"

namespace rs {

namespace {

bool HasHorizontalBar(TScrollStyle S) {
    return S == TScrollStyle::ssHorizontal || S == TScrollStyle::ssBoth;
}

bool HasVerticalBar(TScrollStyle S) {
    return S == TScrollStyle::ssVertical || S == TScrollStyle::ssBoth;
}

// Paint held for a block; let go without a repaint unless Unlock is called.
class TPaintHold {
  public:
    explicit TPaintHold(IRSViewportHost& Host) : fHost(Host) { fHost.ViewportLockPaint(); }
    // A copy would let go of the same lock a second time in its destructor, so a hold cannot be
    // copied.
    TPaintHold(const TPaintHold&) = delete;
    TPaintHold& operator=(const TPaintHold&) = delete;
    ~TPaintHold() {
        if (!fReleased)
            fHost.ViewportUnlockPaint(false);
    }
    // Called at most once, when the work went through. Marking the hold as released first keeps
    // the destructor from unlocking again, and an early return that skips this call still lets the
    // lock go, only without a repaint.
    void Unlock() {
        fReleased = true;
        fHost.ViewportUnlockPaint(true);
    }

  private:
    IRSViewportHost& fHost;
    bool fReleased = false;
};

// The view's notice before an origin change, on a whole pixel.
void Changing(IRSViewportHost& Host, int32_t Change, int32_t& Value) {
    double v = Value;
    Host.ViewportChanging(Change, v);
    // Whatever the handler left in v is rounded back to a whole pixel, so a handler that sets 12.4
    // gives an origin of 12.
    Value = RoundToInt32(v);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Coordinates past the host's own mappings

int32_t TRSViewport::ToBitmap(int32_t V, bool Vertical, bool CurrentLayer) const {
    // The host is asked first. Its answer counts only when it returns true, otherwise r is dropped
    // and the viewport's own mapping is used. CurrentLayer reaches only the host, so it makes no
    // difference on the fallback.
    if (int32_t r = 0; fHost.ViewportMapCoord(Vertical, false, CurrentLayer, V, r))
        return r;
    return Scr2Bmp(V, Vertical);
}

int32_t TRSViewport::ToClient(int32_t V, bool Vertical, bool CurrentLayer) const {
    if (int32_t r = 0; fHost.ViewportMapCoord(Vertical, true, CurrentLayer, V, r))
        return r;
    return Bmp2Scr(V, Vertical);
}

// ---------------------------------------------------------------------------------------
// The client and the fit

TSize TRSViewport::ClientSize() const {
    if (DisplayOptions.Contains(TRSDisplayOptionsItem::rsdoPaintWhenOffScreen))
        return fHost.ViewportControl();
    // A host that cannot paint gets a fixed size, so callers still have a client that is not empty
    // to calculate with.
    if (!fHost.ViewportCanPaint())
        return TSize{50, 50};
    return fHost.ViewportClientArea();
}

// The pixels taken from each side by the frame or shadow, plus the ruler areas. The two flags
// matter only for a plain border: they choose its nominal width over the measured one.
TRect TRSViewport::Edges(bool NoVertSB, bool NoHorizSB) const {
    using enum TRSBackgroundStyle;
    const IRSViewportHost::TFrame f = fHost.ViewportFrame();
    int32_t ex, ey;
    switch (f.Background) {
    case rsbsCropped:
        ex = ey = 2;
        break;
    case rsbsCropShadow:
        ex = ey = 5;
        break;
    case rsbsSoftShadow:
        ex = ey = 9;
        break;
    default:
        if (!f.Border) {
            ex = ey = 0;
        } else {
            const TSize control = fHost.ViewportControl(), client = fHost.ViewportClient();
            // Measured, the border is half of what the control has over its client: 204 against
            // 200 gives 2 a side. Anything else that makes the client smaller is counted in that
            // half too, which the nominal width avoids.
            ex = NoVertSB ? f.BorderWidth : (control.cx - client.cx) / 2;
            ey = NoHorizSB ? f.BorderWidth : (control.cy - client.cy) / 2;
        }
        break;
    }
    const TRect rulers = fHost.ViewportRulers();
    return TRect{ex + rulers.Left, ey + rulers.Top, ex + rulers.Right, ey + rulers.Bottom};
}

// The zoom in percent at which the whole of the layers fits the control, or 0 when there are no
// layers. Cropping above 0 moves the result from that fit towards the zoom that fills the control,
// where the longer side is cut.
double TRSViewport::IdealZoom(double Cropping) const {
    const int32_t w = fLayersRect.width, h = fLayersRect.height;
    if (w == 0 || h == 0)
        return 0;
    const IRSViewportHost::TFrame f = fHost.ViewportFrame();
    const bool hb = f.BarsAlwaysVisible && HasHorizontalBar(f.Bars);
    const bool vb = f.BarsAlwaysVisible && HasVerticalBar(f.Bars);
    TRect e = Edges(!hb, !vb);
    if (Cropping != 0) {
        if (HasHorizontalBar(f.Bars) && !f.BarsAlwaysVisible)
            e.Left += f.BarThickness;
        if (HasVerticalBar(f.Bars) && !f.BarsAlwaysVisible)
            e.Bottom += f.BarThickness;
    }
    const TSize control = fHost.ViewportControl();
    // Dividing by a hundredth of the size gives percent at once: 800 free pixels for a width of
    // 1600 give 50.
    const double zx = (control.cx - e.Left - e.Right) / (w / 100.0);
    const double zy = (control.cy - e.Top - e.Bottom) / (h / 100.0);
    double r = std::min(zx, zy);
    // With zx 50, zy 75 and a Cropping of 0.5 the result is 50 + 0.5 * 25 = 62.5. The bar
    // thickness taken off above can push this below the plain fit, so the fit without cropping is
    // the lower limit. The inner call passes 0 and so does not recurse again.
    if (Cropping > 0)
        r = std::max(IdealZoom(0), r + Cropping * (std::max(zx, zy) - std::min(zx, zy)));
    return r;
}

// Fits each axis by itself, so the two zooms can differ and the proportions are not kept. Both are
// 0 when there are no layers, a value SetZoomEx ignores.
void TRSViewport::IdealZoom(double& X, double& Y, bool IgnoreScrollBars) const {
    X = Y = 0;
    const int32_t w = fLayersRect.width, h = fLayersRect.height;
    if (w == 0 || h == 0)
        return;
    const TRect e = Edges(true, true);
    const TSize c = IgnoreScrollBars ? fHost.ViewportArea() : fHost.ViewportControl();
    X = (c.cx - e.Left - e.Right) / (w / 100.0);
    Y = (c.cy - e.Top - e.Bottom) / (h / 100.0);
}

double TRSViewport::AutoFitZoom() const {
    const TRect e = Edges(false, false);
    const TSize client = fHost.ViewportClient();
    const int32_t aw = client.cx - e.Left - e.Right, ah = client.cy - e.Top - e.Bottom;
    const int32_t w = fLayersRect.width, h = fLayersRect.height;
    // With no room left, or layers less than two pixels wide or high, there is nothing sensible to
    // fit and the zoom stays at 100.
    if (aw <= 0 || ah <= 0 || w <= 1 || h <= 1)
        return 100;
    const double z = IdealZoom(FitCropping);
    if (!std::isfinite(z))
        return 100;
    // The side the layers overrun (or fill) most decides between shrinking and stretching.
    const bool wider = static_cast<double>(w) / aw > static_cast<double>(h) / ah;
    // Only the deciding side is compared. Layers of 2000 by 500 in a room of 1000 by 1000 overrun
    // by 2 in width against 0.5 in height, so the width decides, 1000 < 2000 holds and AutoShrink
    // chooses between the fit and 100. Layers that fit exactly come under AutoStretch.
    if (wider ? aw < w : ah < h)
        return AutoShrink ? z : 100;
    return AutoStretch ? z : 100;
}

int32_t TRSViewport::IdealComponentWidth() const {
    // The extra pixel covers the fraction cut off: 333 pixels at 150 percent are 499.5, which
    // becomes 499 + 1 = 500. An exact size gets it as well, so 200 at 100 percent gives 201.
    int32_t r = static_cast<int32_t>(Trunc(fLayersRect.width * fZoomX / 100)) + 1;
    const TRect rulers = fHost.ViewportRulers();
    if (HasHorizontalBar(fHost.ViewportFrame().Bars) || rulers.Left + rulers.Right > 0)
        r += fHost.ViewportControl().cx - fHost.ViewportArea().cx;
    return r;
}

int32_t TRSViewport::IdealComponentHeight() const {
    int32_t r = static_cast<int32_t>(Trunc(fLayersRect.height * fZoomY / 100)) + 1;
    const TRect rulers = fHost.ViewportRulers();
    if (HasVerticalBar(fHost.ViewportFrame().Bars) || rulers.Top + rulers.Bottom > 0)
        r += fHost.ViewportControl().cy - fHost.ViewportArea().cy;
    return r;
}

int32_t TRSViewport::IdealImageWidth() const {
    const TRect e = Edges(true, true);
    return fHost.ViewportControl().cx - e.Left - e.Right;
}

int32_t TRSViewport::IdealImageHeight() const {
    const TRect e = Edges(true, true);
    return fHost.ViewportControl().cy - e.Top - e.Bottom;
}

bool TRSViewport::HasScrollableExtent() const {
    int32_t mx, my;
    MaxOrigin(mx, my);
    return mx > 0 || my > 0;
}

// The right and bottom edges are inclusive: they are the bitmap position of the first client pixel
// past the extent, less one.
TRect TRSViewport::VisibleBitmapRect() const {
    // The part of the client the image is drawn on, from the offset for the extent's pixels:
    // that is the shown part however the image is aligned or scrolled.
    return TRect{ToBitmap(fOffX, false, false), ToBitmap(fOffY, true, false),
                 ToBitmap(fOffX + fExtX, false, false) - 1, ToBitmap(fOffY + fExtY, true, false) - 1};
}

TRect TRSViewport::VisibleClientRect() const {
    const TSize area = fHost.ViewportArea();
    const int32_t a = std::abs(std::min(fOffX, 0)), b = std::abs(std::min(fOffY, 0));
    return TRect{a, b, area.cx - a - 1, area.cy - b - 1};
}

// ---------------------------------------------------------------------------------------
// Zoom

void TRSViewport::SetZoomEx(double V, TScrollStyle UpdateDir) {
    // The host sees the zoom first and may replace it, so the checks below work on the value it
    // leaves. Code 2 stands for the zoom here, while 0 and 1 are the origin's x and y.
    fHost.ViewportChanging(2, V);
    bool changed;
    if (UpdateDir == TScrollStyle::ssHorizontal)
        changed = V != fZoomX;
    else if (UpdateDir == TScrollStyle::ssVertical)
        changed = V != fZoomY;
    else
        changed = V != fZoomX || V != fZoomY;
    // Written as a negation so that NaN is turned away along with zero and negative values. An
    // unchanged zoom ends here too, before auto fit is touched.
    if (!(V > 0) || !changed)
        return;
    // A zoom set by hand must not be undone by the automatic fit. With the option both fit
    // settings are switched off for good. Without it they keep their values and are only
    // suspended, until one of the auto-fit setters clears the flag.
    if (DisplayOptions.Contains(TRSDisplayOptionsItem::rsdoDisableAutoFitWhenZoom))
        AutoShrink = AutoStretch = false;
    else
        TempDisableAutoFit = true;
    fHost.ViewportRestartStable();
    {
        // This hold is never unlocked by hand: it ends with the block and without a repaint, so
        // the one repaint comes after the tables are built.
        TPaintHold hold(fHost);
        ZoomKeepCentre(V, UpdateDir);
        // The first update may bring up or take away a scroll bar: the second places again
        // in the image area that leaves.
        fHost.ViewportUpdateFor(TRSUpdateReason::rsurZoomed);
        fHost.ViewportUpdateFor(TRSUpdateReason::rsurZoomed);
        BuildTables();
    }
    fHost.ViewportRepaint();
    // These codes are not those of ViewportChanging: here 1 reports a zoom, and ScrollTo reports a
    // move of the origin with 0.
    fHost.ViewportChanged(1);
}

void TRSViewport::ZoomAt(int32_t X, int32_t Y, double Zoom, bool Center) {
    Changing(fHost, 0, X);
    Changing(fHost, 1, Y);
    // Covers both the zoom and the scroll, so the new zoom is not painted with an origin that is
    // still to be corrected. SetZoomEx takes a hold of its own inside this one, so the host has to
    // cope with nested locks.
    TPaintHold hold(fHost);
    // The point of the whole extent (with the PDF viewer's continuous layout, of the document,
    // not of its current page) stays under X, Y: the bitmap position under it, with the part of
    // its pixel, is found before the zoom and shown at the same client pixel after it.
    const int32_t bx = XScr2Bmp(X), by = YScr2Bmp(Y);
    const int32_t dx = X - fOffX, dy = Y - fOffY;
    // The exact position under the point: a snapped origin of 300 and a point 50 pixels into the
    // image at 200 percent give 350 * 100 / 200 = 175.
    const double ax = (Snapped(fViewX, false) + dx) * 100.0 / fZoomX;
    const double ay = (Snapped(fViewY, true) + dy) * 100.0 / fZoomY;
    // The part of the pixel only while it lies inside the pixel found (the tables round).
    const double px = ax >= bx && ax < bx + 1 ? ax : bx + 0.5;
    // With by 33, a position of 33.3 is kept, while 34.0 lies outside that pixel and becomes its
    // middle, 33.5.
    const double py = ay >= by && ay < by + 1 ? ay : by + 0.5;
    // The host may alter or refuse this zoom, so the code below reads the resulting fZoomX and not
    // the value asked for.
    SetZoomEx(Zoom, TScrollStyle::ssBoth);
    if (Center) {
        // Puts the pixel in the middle of the area: pixel 400 at 200 percent in an area 600 wide
        // gives an origin of 800 - 300 = 500.
        const double f = fZoomX / 100;
        const TSize area = fHost.ViewportArea();
        ScrollTo(TruncToInt32(bx * f - area.cx / 2), TruncToInt32(by * f - area.cy / 2));
    } else {
        // fOffX and fOffY are read again here and not taken from dx and dy, as the zoom can change
        // where the image starts in the client.
        ScrollTo(OriginShowing(false, px, X - fOffX), OriginShowing(true, py, Y - fOffY));
    }
    hold.Unlock();
    BuildTables();
}

// Tells which bitmap column or row would lie under Client if Origin were set, without setting it.
// Positions outside the table, negative ones included, are worked out from the zoom.
int32_t TRSViewport::ColumnAt(bool Vertical, int32_t Origin, int32_t Client) const {
    const TAxisTables& t = Tables(Vertical);
    const int32_t i = Snapped(Origin, Vertical) + Client;
    if (i >= 0 && i < t.Scr2BmpEntries)
        return ScrEntry(Vertical, i);
    return TruncToInt32(i * 100.0 / (Vertical ? fZoomY : fZoomX));
}

// Finds an origin that shows the bitmap position At under the client pixel Client: first a direct
// estimate, then small steps checked with ColumnAt.
int32_t TRSViewport::OriginShowing(bool Vertical, double At, int32_t Client) const {
    const double f = (Vertical ? fZoomY : fZoomX) / 100;
    const auto column = static_cast<int32_t>(std::floor(At));
    int32_t o = RoundToInt32(At * f) - Client;
    // The origin snaps to the start of its column, so the column under Client can differ by
    // one from the one wanted: step the origin by a client pixel until it is the one (a
    // column at most a few pixels wide at these zooms; the limit only guards the loop).
    const int32_t limit = 4 + TruncToInt32(f);
    // Say At is 33.33 at 600 percent with Client 100. The estimate is 200 - 100 = 100. If that
    // snaps to 96, pixel 196 shows column 32, so the origin steps to 102, where pixel 202 shows
    // column 33. The limit is 4 + 6 = 10 steps.
    for (int32_t i = 0; i < limit; ++i) {
        const int32_t c = ColumnAt(Vertical, o, Client);
        if (c == column)
            break;
        o += c < column ? 1 : -1;
    }
    // The result may lie outside the scroll range. ScrollTo, which gets it, does the clamping.
    return o;
}

void TRSViewport::ZoomIn(bool FitAndFullOnly, int32_t X, int32_t Y) {
    double z;
    const double fit = IdealZoom(0);
    if (FitAndFullOnly) {
        // From 30 percent with a fit of 60 the first call goes to 60, the next to 100, and a
        // further one does nothing.
        if (fit > fZoomX)
            z = fit;
        else if (fZoomX < 100)
            z = 100;
        else
            return;
    } else {
        z = NextZoomValue(true, fZoomX, fit);
    }
    // The host can still change the step, so z is compared with the current zoom only after this
    // call.
    fHost.ViewportZoomStepping(true, z);
    if (X == -1 && Y == -1) {
        SetZoomEx(z, TScrollStyle::ssBoth);
        return;
    }
    if (z == fZoomX && z == fZoomY)
        return;
    ZoomStepAt(X, Y, z);
}

void TRSViewport::ZoomOut(bool FitAndFullOnly, int32_t X, int32_t Y) {
    double z;
    const double fit = IdealZoom(0);
    if (FitAndFullOnly) {
        // From 150 percent a fit of 60 is taken at once. With a fit of 200 the step goes to 100
        // instead.
        if (fit < fZoomX)
            z = fit;
        else if (fZoomX > 100)
            z = 100;
        else
            return;
    } else {
        z = NextZoomValue(false, fZoomX, 0);
    }
    fHost.ViewportZoomStepping(false, z);
    if (X == -1 || Y == -1) {
        SetZoomEx(z, TScrollStyle::ssBoth);
        return;
    }
    if (z == fZoomX || z == fZoomY)
        return;
    ZoomStepAt(X, Y, z);
}

void TRSViewport::ZoomStepAt(int32_t X, int32_t Y, double Zoom) {
    // With smooth zoom on, the host carries out the whole step, and nothing is zoomed or scrolled
    // here.
    if (fHost.ViewportSmoothZoom())
        fHost.ViewportZoomSmooth(Zoom, X, Y);
    else
        ZoomAt(X, Y, Zoom, false);
}

void TRSViewport::ShowBitmapRect(const TRect& Rect) {
    TPaintHold hold(fHost);
    TRect r = Rect;
    const TSize area = fHost.ViewportArea(), bitmap = fHost.ViewportBitmap();
    if (bitmap.cx > 0 && bitmap.cy > 0)
        r = AdjustRectToAspectRatio(r, bitmap.cx, bitmap.cy, area.cx, area.cy, 0);
    // An empty rectangle gives no zoom.
    if (r.Right - r.Left <= 0 || r.Bottom - r.Top <= 0)
        return;
    const TSize client = fHost.ViewportClient();
    // A factor and not a percentage, hence the times 100 below. The smaller ratio keeps the whole
    // rectangle in view: 200 by 100 pixels at (100, 50) in a client of 800 by 600 give min(4, 6) =
    // 4, so a zoom of 400 and an origin of (400, 200).
    const double z = std::min(static_cast<double>(client.cx) / (r.Right - r.Left),
                              static_cast<double>(client.cy) / (r.Bottom - r.Top));
    if (!(z > 0))
        return;
    SetZoomEx(z * 100, TScrollStyle::ssBoth);
    ScrollTo(RoundToInt32(r.Left * z), RoundToInt32(r.Top * z));
    hold.Unlock();
}

void TRSViewport::Fit(bool StretchSmall, double Cropping) {
    if (fLayersRect.width < 2 || fLayersRect.height < 2)
        return;
    fHost.ViewportHideBar(TScrollStyle::ssBoth);
    double z = IdealZoom(Cropping);
    // Without StretchSmall a small image is not enlarged: a fit of 250 becomes 100, and a fit of
    // 60 stays.
    if (!StretchSmall)
        z = std::min(z, 100.0);
    SetZoomEx(z, TScrollStyle::ssBoth);
}

void TRSViewport::Stretch() {
    if (fLayersRect.width < 2 || fLayersRect.height < 2)
        return;
    fHost.ViewportHideBar(TScrollStyle::ssBoth);
    double x, y;
    IdealZoom(x, y, false);
    {
        // The two axes are set one after the other, each with its own update and repaint request.
        // The hold around both keeps the half-stretched state off the screen.
        TPaintHold hold(fHost);
        SetZoomEx(x, TScrollStyle::ssHorizontal);
        SetZoomEx(y, TScrollStyle::ssVertical);
        hold.Unlock();
    }
    // The updates made while zooming may have brought a bar up again, so the bars are hidden a
    // second time.
    fHost.ViewportHideBar(TScrollStyle::ssBoth);
}

void TRSViewport::SetAutoFit(bool V) {
    if (V == (AutoShrink && AutoStretch))
        return;
    AutoShrink = AutoStretch = V;
    TempDisableAutoFit = false;
}

void TRSViewport::SetAutoShrink(bool V) {
    // Setting the same value again still goes through while auto fit is suspended, which makes it
    // a way to resume the fit after a zoom by hand.
    if (V == AutoShrink && !TempDisableAutoFit)
        return;
    AutoShrink = V;
    TempDisableAutoFit = false;
    if (!DisplayOptions.Contains(TRSDisplayOptionsItem::rsdoDisableAutoFitWhenZoom))
        return;
    // Switched off, only an image shown below 100 percent goes back to 100, as shrinking cannot
    // have caused a larger zoom.
    if (V)
        fHost.ViewportUpdate();
    else if (fZoomX < 100)
        SetZoomEx(100, TScrollStyle::ssBoth);
}

void TRSViewport::SetAutoStretch(bool V) {
    if (V == AutoStretch && !TempDisableAutoFit)
        return;
    AutoStretch = V;
    TempDisableAutoFit = false;
    if (!DisplayOptions.Contains(TRSDisplayOptionsItem::rsdoDisableAutoFitWhenZoom))
        return;
    // The mirror of SetAutoShrink: switched off, only a zoom above 100 goes back to 100.
    if (V)
        fHost.ViewportUpdate();
    else if (fZoomX > 100)
        SetZoomEx(100, TScrollStyle::ssBoth);
}

void TRSViewport::SetZoomFilter(TResampleFilter V) {
    if (V == ZoomFilter)
        return;
    ZoomFilter = ActualZoomFilter = V;
    fHost.ViewportUpdate();
}

// ---------------------------------------------------------------------------------------
// Placement and scrolling

void TRSViewport::SetHorizAlignment(TRSHAlign V) {
    if (V == HorizAlignment)
        return;
    HorizAlignment = V;
    fHost.ViewportUpdateFor(TRSUpdateReason::rsurScrolled);
}

void TRSViewport::SetVertAlignment(TRSVAlign V) {
    if (V == VertAlignment)
        return;
    VertAlignment = V;
    fHost.ViewportUpdateFor(TRSUpdateReason::rsurScrolled);
}

// False means left and top, not the alignment used before. Each setter asks for its own update, so
// a change of both gives two.
void TRSViewport::SetCenter(bool V) {
    SetHorizAlignment(V ? TRSHAlign::rshCenter : TRSHAlign::rshLeft);
    SetVertAlignment(V ? TRSVAlign::rsvCenter : TRSVAlign::rsvTop);
}

// Every scroll command, wheel scroll and zoom placement here ends in this method, so callers may
// pass targets outside the range. The host can alter the target before it is clamped.
void TRSViewport::ScrollTo(int32_t X, int32_t Y) {
    Changing(fHost, 0, X);
    Changing(fHost, 1, Y);
    if (X == fViewX && Y == fViewY)
        return;
    int32_t minX, minY, maxX, maxY;
    MinOrigin(minX, minY, true);
    MaxOrigin(maxX, maxY);
    // std::clamp needs a lower bound no greater than the upper. Where the maximum falls below the
    // minimum, the minimum is used for both and the origin is fixed there.
    const int32_t nx = std::clamp(X, minX, std::max(minX, maxX));
    const int32_t ny = std::clamp(Y, minY, std::max(minY, maxY));
    // Checked again because clamping can lead back to the present origin, for example when
    // scrolling on at the end. Then no notice is sent.
    if (nx == fViewX && ny == fViewY)
        return;
    const int32_t oldY = fViewY;
    SetOrigin(nx, ny);
    fHost.ViewportRestartStable();
    fHost.ViewportOriginMoved();
    const TScrollStyle bars = fHost.ViewportFrame().Bars;
    // The bar's position is the origin divided by the ratio that ApplyScrollBar last stored for
    // that axis.
    if (HasHorizontalBar(bars))
        fHost.ViewportBarPosition(false, TruncToInt32(fViewX / fBarRatioX));
    if (HasVerticalBar(bars))
        fHost.ViewportBarPosition(true, TruncToInt32(fViewY / fBarRatioY));
    fHost.ViewportChanged(0);
    // Only a vertical move is reported as scrolled rows, with true when the origin went down the
    // image.
    if (ny != oldY)
        fHost.ViewportScrolledRows(ny > oldY);
}

bool TRSViewport::Scroll(bool Vertical, TRSScrollCommand Command, int32_t Position) {
    // One bitmap pixel in whole client pixels, and at least 1 so that a line step moves at small
    // zooms: 350 percent gives 3, and 40 percent gives 1.
    const int32_t s = std::max(TruncToInt32((Vertical ? fZoomY : fZoomX) / 100), 1);
    const TRSScrollBarParams& p = fHost.ViewportBarParams(Vertical);
    const TSize area = fHost.ViewportArea();
    const int32_t page = Vertical ? area.cy : area.cx;
    const int32_t cur = Vertical ? fViewY : fViewX;
    int32_t target = cur;
    switch (Command) {
    case TRSScrollCommand::rsscPosition:
        target = Position;
        break;
    case TRSScrollCommand::rsscBottom: {
        int32_t mx, my;
        MaxOrigin(mx, my);
        target = Vertical ? my : mx;
        break;
    }
    case TRSScrollCommand::rsscTop:
        target = 0;
        break;
    case TRSScrollCommand::rsscLineDown:
        // A LineStep of -1 means one bitmap pixel. Otherwise it counts bitmap pixels, so 5 at 300
        // percent moves 15 client pixels.
        target = cur + (p.LineStep == -1 ? s : s * p.LineStep);
        break;
    case TRSScrollCommand::rsscLineUp:
        target = cur - (p.LineStep == -1 ? s : s * p.LineStep);
        break;
    case TRSScrollCommand::rsscPageDown:
        // A PageStep of -1 means the whole visible area, and other values count bitmap pixels as
        // for lines.
        target = cur + (p.PageStep == -1 ? page : s * p.PageStep);
        break;
    case TRSScrollCommand::rsscPageUp:
        target = cur - (p.PageStep == -1 ? page : s * p.PageStep);
        break;
    }
    if (Vertical)
        ScrollTo(fViewX, target);
    else
        ScrollTo(target, fViewY);
    // Compares the origin after ScrollTo has clamped it, so the result is false at the end of the
    // range even though a step was asked for.
    return (Vertical ? fViewY : fViewX) != cur;
}

void TRSViewport::WheelAction(int32_t Direction, int32_t X, int32_t Y) {
    using enum TRSMouseWheelParamsAction;
    const bool ctrl = fHost.ViewportKeyDown(vkControl);
    const TRSMouseWheelParams& main = fHost.ViewportWheel(false);
    const TRSMouseWheelParams& alt = fHost.ViewportWheel(true);
    // The second set of wheel settings applies only with Ctrl held and an action set in it.
    // Otherwise the main set is used, with or without Ctrl.
    const TRSMouseWheelParams& p = ctrl && alt.Action() != rsmwNone ? alt : main;
    if (p.Action() == rsmwNone)
        return;
    const int32_t d = p.InvertDirection ? -Direction : Direction;
    switch (p.Action()) {
    case rsmwVScroll: {
        // When both sets scroll, Ctrl would change nothing, so it turns the scroll sideways. The
        // Alt key then swaps the direction, and an image with room only sideways scrolls sideways
        // whatever the keys.
        bool horiz = ctrl && main.Action() == rsmwVScroll && alt.Action() == rsmwVScroll;
        if (fHost.ViewportKeyDown(vkMenu))
            horiz = !horiz;
        int32_t mx, my;
        MaxOrigin(mx, my);
        if (mx > 0 && my == 0)
            horiz = true;
        const double zoom = horiz ? fZoomX : fZoomY;
        const TSize area = fHost.ViewportArea();
        const int32_t extent = horiz ? area.cx : area.cy;
        // Absolute values count bitmap pixels: 10 at 300 percent moves 30. Otherwise the value is
        // a percentage of the visible area: 5 of 800 moves 40, and at least one pixel.
        const int32_t step = p.Variation == TRSMouseWheelParamsVariation::rsmwAbsolute
                                 ? p.Value * d * std::max(TruncToInt32(zoom / 100), 1)
                                 : d * std::max(RoundToInt32(extent * p.Value / 100.0), 1);
        if (horiz)
            ScrollTo(fViewX + step, fViewY);
        else
            ScrollTo(fViewX, fViewY + step);
        break;
    }
    case rsmwZoom:
    case rsmwZoomView: {
        const bool percentage = p.Variation == TRSMouseWheelParamsVariation::rsmwPercentage;
        // Kept because the zoom call overwrites fZoomX, and WheelStepDone needs the zoom the step
        // started from.
        const double from = fZoomX;
        double z = percentage ? WheelZoom(fZoomX, d, p.Value) : fZoomX + p.Value * d;
        if (z != fZoomX)
            fHost.ViewportZoomStepping(z > fZoomX, z);
        if (p.ZoomPosition == TRSMouseWheelParamsZoomPosition::rsmwCenter)
            SetZoomEx(z, TScrollStyle::ssBoth);
        else
            ZoomAt(X, Y, z, false);
        if (percentage)
            WheelStepDone(from, z, d);
        break;
    }
    case rsmwNavigate:
        fHost.ViewportNavigate(d >= 0);
        break;
    default:
        break;
    }
}

// Gives the zoom for one wheel step. Percentages do not undo each other: 15 percent up from 100
// gives 115, but 15 percent down from there gives 98. A step against the last one therefore
// returns the recorded starting zoom, 100.
double TRSViewport::WheelZoom(double Zoom, int32_t Direction, int32_t Percent) {
    // Steps that did not leave the zoom here are no longer the way back.
    if (!fWheelSteps.empty() && fWheelSteps.back().To != Zoom)
        fWheelSteps.clear();
    if (!fWheelSteps.empty() && fWheelSteps.back().Direction == -Direction)
        return fWheelSteps.back().From;
    // The step is at least 1, so small zooms still move. Downwards the result can reach 0, which
    // SetZoomEx ignores and WheelStepDone then treats as refused.
    return Zoom + Direction * std::max(RoundToInt32(Zoom * Percent / 100), 1);
}

void TRSViewport::WheelStepDone(double From, double Asked, int32_t Direction) {
    // A handler that changed the zoom asked for, or refused it, ends the run.
    if (fZoomX != Asked) {
        fWheelSteps.clear();
        return;
    }
    // A step back removes the record it undid and adds none: after 100 to 115 and back to 100 the
    // list is empty again, and longer runs unwind in the same way.
    if (!fWheelSteps.empty() && fWheelSteps.back().Direction == -Direction &&
        fWheelSteps.back().From == fZoomX) {
        fWheelSteps.pop_back();
        return;
    }
    // A long run forgets its first steps.
    constexpr size_t kMaxSteps = 256;
    // At the limit the oldest record goes before the new one is added, so the last 256 steps can
    // still be retraced exactly.
    if (fWheelSteps.size() == kMaxSteps)
        fWheelSteps.erase(fWheelSteps.begin());
    fWheelSteps.push_back({From, fZoomX, Direction});
}

void TRSViewport::ApplyScrollBars() {
    int32_t mx, my;
    MaxOrigin(mx, my);
    const IRSViewportHost::TFrame f = fHost.ViewportFrame();
    if (HasHorizontalBar(f.Bars))
        ApplyScrollBar(false, mx, f.BarsAlwaysVisible);
    // The area is measured again for the second bar: the first may have taken some of it.
    if (HasVerticalBar(f.Bars))
        ApplyScrollBar(true, my, f.BarsAlwaysVisible);
}

void TRSViewport::ApplyScrollBar(bool Vertical, int32_t Limit, bool AlwaysVisible) {
    // With nothing to scroll, a bar that must stay visible is set disabled and any other is
    // hidden. The stored ratio keeps its earlier value.
    if (Limit < 1) {
        if (AlwaysVisible)
            fHost.ViewportSetBar(Vertical, false, 0, 0);
        else
            fHost.ViewportHideBar(Vertical ? TScrollStyle::ssVertical : TScrollStyle::ssHorizontal);
        return;
    }
    const TSize size = fHost.ViewportArea();
    const int32_t area = Vertical ? size.cy : size.cx;
    double& ratio = Vertical ? fBarRatioY : fBarRatioX;
    // Maps the whole extent to a bar range of 65535. An area of 500 with a limit of 1500 gives
    // 2000 / 65535, so the thumb is about 16384 long and the last origin, 1500, lies at about
    // 49151. Together they just fill the range.
    ratio = (area + Limit) / 65535.0;
    fHost.ViewportSetBar(Vertical, true, (Vertical ? fViewY : fViewX) / ratio, area / ratio);
}

} // namespace rs
