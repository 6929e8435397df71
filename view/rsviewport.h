#pragma once
// The image view's viewport (TRSViewport): the zoom, where the zoomed layers lie in the client
// (placement by alignment, the offsets and extents of the drawn image), the scroll origin and
// its limits, and the coordinate tables between client and bitmap pixels. It keeps the zoom
// settings the view reads (filter, fit, display options) as plain public values.
//
// It asks its holder (IRSViewportHost: the image view) only for sizes: the image area, the
// control, the rulers' areas and whether scroll bars are on. It repaints nothing and tells
// nobody: the view's zoom and scroll operations call it and then update, repaint and notify.
#include <cstdint>
#include <vector>

#include "graphics_types.h"
#include "rsdefs.h"
#include "rsviewaxis.h"
#include "rsviewlutinfo.h"
#include "rsviewtypes.h"
#include "uitypes.h"

namespace rs {

// What the viewport asks of the view that holds it.
class IRSViewportHost {
  public:
    virtual ~IRSViewportHost() = default;
    // The part of the client the image may cover (the client less the rulers).
    virtual TSize ViewportArea() const = 0;
    // The control's whole size (scroll bars and borders included).
    virtual TSize ViewportControl() const = 0;
    // The client pixels the rulers take on each side (Left, Top, Right, Bottom).
    virtual TRect ViewportRulers() const = 0;
    // Scroll bars are on (they may still be hidden while nothing scrolls).
    virtual bool ViewportScrollBars() const = 0;
};

class TRSViewport {
  public:
    explicit TRSViewport(IRSViewportHost& Host) : fHost(Host) {}
    TRSViewport(const TRSViewport&) = delete;
    TRSViewport& operator=(const TRSViewport&) = delete;

    // ---- settings ----
    TRSHAlign HorizAlignment = TRSHAlign::rshCenter;
    TRSVAlign VertAlignment = TRSVAlign::rsvCenter;
    TResampleFilter ZoomFilter = TResampleFilter::rfNone;
    // The filter in effect: none while a pan runs with DelayZoomFilter.
    TResampleFilter ActualZoomFilter = TResampleFilter::rfNone;
    bool DelayZoomFilter = false;
    // Ticks of the view's settling countdown after a zoom or scroll (filter, selection outline).
    int32_t DelayZoomTicks = 4, DelayAniSelTicks = 2;
    bool AutoStretch = false, AutoShrink = false;
    double FitCropping = 0;
    // A zoom by hand suspends the automatic fit until it is set again.
    bool TempDisableAutoFit = false;
    TRSDisplayOptions DisplayOptions;

    // ---- zoom (percent) ----
    double ZoomX() const { return fZoomX; }
    double ZoomY() const { return fZoomY; }
    void SetZoom(double ZX, double ZY);
    // The zoom applied (both axes, or one by UpdateDir) keeping the bitmap point under the
    // image area's centre where it is; the origin is kept within its limits.
    void ZoomKeepCentre(double Value, TScrollStyle UpdateDir);

    // ---- placement ----
    // The layers' rectangle in bitmap pixels (what is placed and scrolled); true when it changed.
    bool SetLayersRect(const TRSRectangle& Rect);
    const TRSRectangle& LayersRect() const { return fLayersRect; }
    // Places the zoomed layers in the image area by the alignments: the offsets and extents.
    void Place();
    // The client point of the image's top-left corner at origin 0, and the client extent of
    // the drawn image.
    int32_t OffsetX() const { return fOffX; }
    int32_t OffsetY() const { return fOffY; }
    int32_t ExtentX() const { return fExtX; }
    int32_t ExtentY() const { return fExtY; }

    // ---- scroll origin ----
    int32_t ViewX() const { return fViewX; }
    int32_t ViewY() const { return fViewY; }
    // Sets the origin as given (the caller clamps: ClampOrigin).
    void SetOrigin(int32_t X, int32_t Y) {
        fViewX = X;
        fViewY = Y;
    }
    // The origin's limits: the least (0, 0; layers left of or above layer 0 are not
    // scrolled to) and the largest (0 where less than a bitmap pixel would scroll).
    void MinOrigin(int32_t& X, int32_t& Y, bool AllowNegative) const;
    void MaxOrigin(int32_t& X, int32_t& Y) const;
    // (X, Y) brought within the limits.
    void ClampOrigin(int32_t& X, int32_t& Y) const;

    // The visible source window: its first layer pixel and its width in layer pixels, and
    // the client pixels they cover, on each axis (made by BuildTables).
    struct TSourceWindow {
        int32_t o1x, o1y, o2x, o2y, rx, ry;
    };
    TSourceWindow SourceWindow() const { return {fX.o1, fY.o1, fX.o2, fY.o2, fX.r, fY.r}; }

    // ---- coordinate tables ----
    // Recomputes the visible source window and, when zoom or extent changed, the tables.
    void BuildTables();
    TRSViewLutInfo LutInfo() const;
    // A client x or y to the bitmap (truncating) and back (rounding), over the whole extent.
    int32_t XScr2Bmp(int32_t X) const { return Scr2Bmp(X, false); }
    int32_t YScr2Bmp(int32_t Y) const { return Scr2Bmp(Y, true); }
    int32_t XBmp2Scr(int32_t X) const { return Bmp2Scr(X, false); }
    int32_t YBmp2Scr(int32_t Y) const { return Bmp2Scr(Y, true); }

  private:
    // One axis of the tables: the whole tables (empty when the axis is too long to hold them
    // whole) and the window into them the visible part uses.
    struct TAxisTables {
        TRSViewAxis Axis;
        std::vector<int32_t> Scr2Bmp, Bmp2Scr;
        int32_t Scr2BmpEntries = 0;
        int32_t Scr2BmpStart = 0, Bmp2ScrStart = 0, Bmp2ScrBase = 0;
        int32_t Scr2BmpSize = 0, Bmp2ScrSize = 0;
        // The visible source window: its first layer pixel, its width and the client pixels
        // they cover.
        int32_t o1 = 0, o2 = 0, r = 0;
        // What the tables were made for.
        double LastZoom = -1;
        int32_t LastR = -1, LastLayers = -1;
    };
    int32_t Scr2Bmp(int32_t V, bool Vertical) const;
    int32_t Bmp2Scr(int32_t V, bool Vertical) const;
    int32_t ScrEntry(bool Vertical, int32_t Index) const;
    int32_t BmpEntry(bool Vertical, int32_t Index) const;
    // The client offset snapped to the first offset that shows the same bitmap column.
    int32_t Snapped(int32_t Offset, bool Vertical) const;
    void SourceWindowAxis(bool Vertical);
    const TAxisTables& Tables(bool Vertical) const { return Vertical ? fY : fX; }

    IRSViewportHost& fHost;
    double fZoomX = 100, fZoomY = 100;
    int32_t fOffX = 0, fOffY = 0, fExtX = 0, fExtY = 0;
    // The layers' zoomed extent.
    int32_t fZZWW = 0, fZZHH = 0;
    int32_t fViewX = 0, fViewY = 0;
    TRSRectangle fLayersRect{0, 0, 1, 1};
    TAxisTables fX, fY;
};

} // namespace rs
