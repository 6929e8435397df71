#pragma once
// The image view's viewport (TRSViewport): the zoom, where the zoomed layers lie in the client
// (placement by alignment, the offsets and extents of the drawn image), the scroll origin and
// its limits, the coordinate tables between client and bitmap pixels, and the operations on
// them (zooming at a point, fitting, scrolling by command or wheel, the scroll bars). It keeps
// the zoom settings the view reads (filter, fit, display options) as plain public values.
//
// It asks its holder (IRSViewportHost: the image view) for sizes (the image area, the control,
// the rulers' areas, the frame around the client), for the scroll bars, and to do what follows
// a change: the view's notices, its update and repaint. The geometry alone (placement, limits,
// tables) calls none of that.
#include <cstdint>
#include <vector>

#include "graphics_types.h"
#include "rsdefs.h"
#include "rsview.h"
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

    // ---- the frame around the image ----
    // What lies between the control's edge and the image when it is fitted.
    struct TFrame {
        TRSBackgroundStyle Background = TRSBackgroundStyle::rsbsSolid;
        bool Border = false;
        int32_t BorderWidth = 0;
        TScrollStyle Bars = TScrollStyle::ssNone;
        bool BarsAlwaysVisible = false;
        int32_t BarThickness = 0;
    };
    virtual TFrame ViewportFrame() const = 0;
    // The client the view paints: its size as the window has it, and whether it can paint.
    virtual TSize ViewportClientArea() const = 0;
    virtual bool ViewportCanPaint() const = 0;
    // The client as the view measures it (a descendant may measure it otherwise).
    virtual TSize ViewportClient() const = 0;
    // The image bitmap's size (0 x 0 for none or an empty one).
    virtual TSize ViewportBitmap() const = 0;

    // ---- scroll bars ----
    virtual const TRSScrollBarParams& ViewportBarParams(bool Vertical) const = 0;
    // One bar enabled at a position over a page (in bar units), or disabled.
    virtual void ViewportSetBar(bool Vertical, bool Enabled, double Position, double Page) = 0;
    virtual void ViewportHideBar(TScrollStyle Which) = 0;
    virtual void ViewportBarPosition(bool Vertical, int32_t Position) = 0;

    // ---- what follows a change ----
    // The view's notice before a change (0 origin x, 1 origin y, 2 zoom): it may alter Value.
    virtual void ViewportChanging(int32_t Change, double& Value) = 0;
    // The view's notice after a change (0 scrolled, 1 zoomed).
    virtual void ViewportChanged(int32_t Change) = 0;
    // A zoom or scroll starts the settling countdown again.
    virtual void ViewportRestartStable() = 0;
    // Paint held while the operation places and updates; let go with a repaint, or without
    // one (Repaint false).
    virtual void ViewportLockPaint() = 0;
    virtual void ViewportUnlockPaint(bool Repaint) = 0;
    // The view laid out again, for the reason it has, or for the given reason.
    virtual void ViewportUpdate() = 0;
    virtual void ViewportUpdateFor(TRSUpdateReason Reason) = 0;
    // The whole client painted again.
    virtual void ViewportRepaint() = 0;
    // The origin moved: the back buffer is composed again at the next paint.
    virtual void ViewportOriginMoved() = 0;
    // The origin moved down (or up) by rows: the tools follow.
    virtual void ViewportScrolledRows(bool Down) = 0;

    // ---- input ----
    // The application's say on a zoom step in or out (it may alter Zoom).
    virtual void ViewportZoomStepping(bool In, double& Zoom) = 0;
    // Zoom steps run smoothly, and a smooth zoom to Zoom about (X, Y).
    virtual bool ViewportSmoothZoom() const = 0;
    virtual void ViewportZoomSmooth(double Zoom, int32_t X, int32_t Y) = 0;
    virtual const TRSMouseWheelParams& ViewportWheel(bool Alternative) const = 0;
    virtual bool ViewportKeyDown(TVirtualKey Key) const = 0;
    // The wheel's navigation: the next (or prior) image.
    virtual void ViewportNavigate(bool Next) = 0;
    // A coordinate mapped by something other than the extent's tables (the current layer's
    // own conversion, or a tool's layer mapping): true with R set.
    virtual bool ViewportMapCoord(bool Vertical, bool ToClient, bool CurrentLayer, int32_t V,
                                  int32_t& R) const = 0;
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
    // The same past any other mapping the host knows (the current layer's, a tool's).
    int32_t ToBitmap(int32_t V, bool Vertical, bool CurrentLayer) const;
    int32_t ToClient(int32_t V, bool Vertical, bool CurrentLayer) const;

    // ---- the client and the fit (rsviewport_zoom.cpp) ----
    // The client the view paints: the control with rsdoPaintWhenOffScreen, 50 x 50 while it
    // cannot paint, else the window's client.
    TSize ClientSize() const;
    // The margins the fitted image keeps at each side: the background style's own or the
    // border (or the scroll bar's half, where NoVertSB / NoHorizSB is false), plus the rulers.
    TRect Edges(bool NoVertSB, bool NoHorizSB) const;
    void Edges(int32_t& Left, int32_t& Top, int32_t& Right, int32_t& Bottom, bool NoVertSB,
               bool NoHorizSB) const {
        const TRect e = Edges(NoVertSB, NoHorizSB);
        Left = e.Left;
        Top = e.Top;
        Right = e.Right;
        Bottom = e.Bottom;
    }
    // The zoom that fits the layers into the control; Cropping in [0, 1] moves it towards the
    // zoom that fills it.
    double IdealZoom(double Cropping) const;
    // The zoom of each axis that fills the control (the image area with IgnoreScrollBars).
    void IdealZoom(double& X, double& Y, bool IgnoreScrollBars) const;
    // The zoom the automatic fit asks for (100 where shrinking or stretching is off).
    double AutoFitZoom() const;
    // The control's size showing the layers whole at this zoom, and the image's fitted size.
    int32_t IdealComponentWidth() const;
    int32_t IdealComponentHeight() const;
    int32_t IdealImageWidth() const;
    int32_t IdealImageHeight() const;
    bool HasScrollableExtent() const;

    // ---- operations (rsviewport_zoom.cpp) ----
    // The zoom set on both axes or one, keeping the image area's centre; a zoom by hand
    // suspends the automatic fit (or ends it with rsdoDisableAutoFitWhenZoom).
    void SetZoomEx(double V, TScrollStyle UpdateDir);
    // The zoom set with the extent's point under (X, Y) kept there (or brought to the centre).
    void ZoomAt(int32_t X, int32_t Y, double Zoom, bool Center);
    // One step in or out (only to the fit and to 100% with FitAndFullOnly) about (X, Y), or
    // about the centre when X or Y is -1.
    void ZoomIn(bool FitAndFullOnly, int32_t X, int32_t Y);
    void ZoomOut(bool FitAndFullOnly, int32_t X, int32_t Y);
    void ZoomStepAt(int32_t X, int32_t Y, double Zoom);
    void Fit(bool StretchSmall, double Cropping);
    void Stretch();
    void SetAutoFit(bool V);
    void SetAutoShrink(bool V);
    void SetAutoStretch(bool V);
    void SetZoomFilter(TResampleFilter V);
    void SetHorizAlignment(TRSHAlign V);
    void SetVertAlignment(TRSVAlign V);
    void SetCenter(bool V);
    // The origin moved within its limits, the bars and the view told.
    void ScrollTo(int32_t X, int32_t Y);
    // A scroll command on one axis; true when the origin moved.
    bool Scroll(bool Vertical, TRSScrollCommand Command, int32_t Position);
    // A wheel step by the wheel's parameters. A percentage zoom step back the other way,
    // right after steps that left the zoom where it is, returns to the zoom they started
    // from, so any run of steps in is undone by as many steps out (and the other way round).
    void WheelAction(int32_t Direction, int32_t X, int32_t Y);
    // The scroll bars set to the origin and its limits.
    void ApplyScrollBars();
    // The bitmap pixels shown (first to last), and the part of the image area the image
    // covers (past a negative offset).
    TRect VisibleBitmapRect() const;
    TRect VisibleClientRect() const;
    // The zoom and origin that show Rect (bitmap pixels; widened to the image area's aspect
    // ratio within the bitmap).
    void ShowBitmapRect(const TRect& Rect);
    // Client pixels per scroll bar unit (the bars run over 0..65535).
    double BarRatio(bool Vertical) const { return Vertical ? fBarRatioY : fBarRatioX; }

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
    void ApplyScrollBar(bool Vertical, int32_t Limit, bool AlwaysVisible);
    // The bitmap column client offset Client (from the image's offset) shows with the origin
    // at Origin, after the tables of the current zoom were made.
    int32_t ColumnAt(bool Vertical, int32_t Origin, int32_t Client) const;
    // The origin on one axis that puts bitmap coordinate At (a column and the part of it) under
    // client offset Client at the current zoom, nudged until the column under Client is
    // At's own.
    int32_t OriginShowing(bool Vertical, double At, int32_t Client) const;
    // The zoom a percentage wheel step in (Direction 1) or out (-1) gives from Zoom: back to
    // where the last step started when it went the other way and left the zoom at Zoom,
    // else Percent of Zoom (at least 1) further.
    double WheelZoom(double Zoom, int32_t Direction, int32_t Percent);
    // Remembers a percentage step from From that asked for Asked (a step undone is forgotten).
    void WheelStepDone(double From, double Asked, int32_t Direction);

    IRSViewportHost& fHost;
    double fZoomX = 100, fZoomY = 100;
    int32_t fOffX = 0, fOffY = 0, fExtX = 0, fExtY = 0;
    // The layers' zoomed extent.
    int32_t fZZWW = 0, fZZHH = 0;
    int32_t fViewX = 0, fViewY = 0;
    TRSRectangle fLayersRect{0, 0, 1, 1};
    TAxisTables fX, fY;
    double fBarRatioX = 1.0, fBarRatioY = 1.0;
    // The percentage wheel steps in a row: the zoom each started from and the one it left,
    // and its direction (the last step last).
    struct TWheelStep {
        double From, To;
        int32_t Direction;
    };
    std::vector<TWheelStep> fWheelSteps;
};

} // namespace rs
