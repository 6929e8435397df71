// The viewport part alone, through a host that gives fixed sizes: placement by alignment,
// the scroll origin's limits, zooming about the centre and the coordinate conversions.
#include <gtest/gtest.h>

#include "rsviewport.h"

namespace rs {
namespace viewport_test {

struct TFakeHost final : IRSViewportHost {
    TSize Area{300, 200};
    TSize Control{300, 200};
    TRect Rulers{0, 0, 0, 0};
    bool Bars = true;
    TSize ViewportArea() const override { return Area; }
    TSize ViewportControl() const override { return Control; }
    TRect ViewportRulers() const override { return Rulers; }
    bool ViewportScrollBars() const override { return Bars; }
};

TEST(Viewport, PlacementByAlignment) {
    struct TCase {
        const char* Name;
        TRSHAlign H;
        TRSVAlign V;
        TRect Rulers;
        double Zoom;
        int32_t OffX, OffY, ExtX, ExtY;
    };
    const TCase cases[] = {
        {"centred", TRSHAlign::rshCenter, TRSVAlign::rsvCenter, {0, 0, 0, 0}, 100, 100, 75, 100, 50},
        {"top left", TRSHAlign::rshLeft, TRSVAlign::rsvTop, {0, 0, 0, 0}, 100, 0, 0, 100, 50},
        {"bottom right", TRSHAlign::rshRight, TRSVAlign::rsvBottom, {0, 0, 0, 0}, 100, 200, 150, 100, 50},
        {"centred, rulers move it",
         TRSHAlign::rshCenter,
         TRSVAlign::rsvCenter,
         {20, 10, 0, 0},
         100,
         120,
         85,
         100,
         50},
        {"zoomed past the area: extent clipped",
         TRSHAlign::rshCenter,
         TRSVAlign::rsvCenter,
         {0, 0, 0, 0},
         400,
         0,
         0,
         300,
         200},
        {"zoomed out", TRSHAlign::rshCenter, TRSVAlign::rsvCenter, {0, 0, 0, 0}, 50, 125, 87, 50, 25},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFakeHost host;
        host.Rulers = c.Rulers;
        TRSViewport vp(host);
        EXPECT_TRUE(vp.SetLayersRect(TRSRectangle{0, 0, 100, 50}));
        EXPECT_FALSE(vp.SetLayersRect(TRSRectangle{0, 0, 100, 50}));
        vp.HorizAlignment = c.H;
        vp.VertAlignment = c.V;
        vp.SetZoom(c.Zoom, c.Zoom);
        vp.Place();
        EXPECT_EQ(vp.OffsetX(), c.OffX);
        EXPECT_EQ(vp.OffsetY(), c.OffY);
        EXPECT_EQ(vp.ExtentX(), c.ExtX);
        EXPECT_EQ(vp.ExtentY(), c.ExtY);
    }
}

TEST(Viewport, OriginLimits) {
    struct TCase {
        const char* Name;
        int32_t LayersW, LayersH;
        double ZoomX, ZoomY;
        TSize Area, Control;
        TRect Rulers;
        bool Bars;
        int32_t MaxX, MaxY;
    };
    const TCase cases[] = {
        // Scroll bars on and both sides past the area: one more zoomed pixel to scroll to.
        {"larger, bars", 1000, 500, 100, 100, {300, 200}, {300, 200}, {0, 0, 0, 0}, true, 701, 301},
        {"larger, no bars", 1000, 500, 100, 100, {300, 200}, {300, 200}, {0, 0, 0, 0}, false, 700, 300},
        {"fits", 1000, 500, 25, 25, {300, 200}, {300, 200}, {0, 0, 0, 0}, true, 0, 0},
        // Zooms that differ: each side gets its extra pixel on its own.
        {"unequal zooms", 1000, 500, 50, 200, {300, 200}, {300, 200}, {0, 0, 0, 0}, true, 200, 802},
        // 4 client pixels at 800 % are less than one bitmap pixel: nothing to scroll.
        {"less than a bitmap pixel", 38, 25, 800, 800, {300, 200}, {300, 200}, {0, 0, 0, 0}, true, 0, 0},
        // The area is narrower than the control (a bar shown), but the image fits the control.
        {"fits once the bars go", 295, 150, 100, 100, {290, 200}, {300, 200}, {0, 0, 0, 0}, false, 0, 0},
        {"rulers take room", 290, 150, 100, 100, {280, 180}, {300, 200}, {20, 20, 0, 0}, false, 10, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFakeHost host;
        host.Area = c.Area;
        host.Control = c.Control;
        host.Rulers = c.Rulers;
        host.Bars = c.Bars;
        TRSViewport vp(host);
        vp.SetLayersRect(TRSRectangle{0, 0, c.LayersW, c.LayersH});
        vp.SetZoom(c.ZoomX, c.ZoomY);
        int32_t mx = -1, my = -1;
        vp.MaxOrigin(mx, my);
        EXPECT_EQ(mx, c.MaxX);
        EXPECT_EQ(my, c.MaxY);
        // Clamping keeps an origin within 0 .. the limit.
        int32_t x = 100000, y = -5;
        vp.ClampOrigin(x, y);
        EXPECT_EQ(x, c.MaxX);
        EXPECT_EQ(y, 0);
    }
}

TEST(Viewport, ZoomKeepsTheCentre) {
    TFakeHost host;
    host.Area = host.Control = TSize{200, 100};
    TRSViewport vp(host);
    vp.SetLayersRect(TRSRectangle{0, 0, 1000, 1000});
    vp.Place();
    // The area's centre is bitmap point (100, 50); at 200 % it stays there.
    vp.ZoomKeepCentre(200, TScrollStyle::ssBoth);
    EXPECT_EQ(vp.ZoomX(), 200);
    EXPECT_EQ(vp.ZoomY(), 200);
    EXPECT_EQ(vp.ViewX(), 100);
    EXPECT_EQ(vp.ViewY(), 50);
    vp.Place();
    vp.ZoomKeepCentre(100, TScrollStyle::ssBoth);
    EXPECT_EQ(vp.ViewX(), 0);
    EXPECT_EQ(vp.ViewY(), 0);
    // Zooming out from the corner would put the origin before the image: it stays at 0.
    vp.Place();
    vp.ZoomKeepCentre(50, TScrollStyle::ssBoth);
    EXPECT_EQ(vp.ViewX(), 0);
    EXPECT_EQ(vp.ViewY(), 0);
    // One axis only: the other keeps its zoom.
    vp.Place();
    vp.ZoomKeepCentre(300, TScrollStyle::ssHorizontal);
    EXPECT_EQ(vp.ZoomX(), 300);
    EXPECT_EQ(vp.ZoomY(), 50);
}

TEST(Viewport, ConversionsMatchTheZoom) {
    for (const double zoom : {100.0, 300.0, 50.0, 250.0}) {
        SCOPED_TRACE(zoom);
        TFakeHost host;
        TRSViewport vp(host);
        vp.HorizAlignment = TRSHAlign::rshLeft;
        vp.VertAlignment = TRSVAlign::rsvTop;
        vp.SetLayersRect(TRSRectangle{0, 0, 400, 400});
        vp.SetZoom(zoom, zoom);
        vp.Place();
        int32_t x = 30, y = 20;
        vp.ClampOrigin(x, y);
        vp.SetOrigin(x, y);
        vp.BuildTables();
        const TRSViewport::TSourceWindow w = vp.SourceWindow();
        EXPECT_GT(w.rx, 0);
        // Zoomed out, every client pixel shows the lowest column under it, which maps back to it.
        for (int32_t p = vp.OffsetX(); zoom < 100 && p < vp.OffsetX() + w.rx; ++p)
            EXPECT_EQ(vp.XBmp2Scr(vp.XScr2Bmp(p)), p) << "client " << p;
        // Zoomed in, every visible bitmap column maps to a client pixel that maps back to it,
        // and the client pixels between two columns belong to the first.
        for (int32_t c = w.o1x; zoom >= 100 && c < w.o1x + w.o2x - 1; ++c) {
            const int32_t s = vp.XBmp2Scr(c), next = vp.XBmp2Scr(c + 1);
            EXPECT_LE(s, next);
            for (int32_t p = s; p < next; ++p) {
                EXPECT_EQ(vp.XScr2Bmp(p), c) << "client " << p;
            }
        }
        // The origin's offset: the first client pixel shows the column the origin falls on.
        EXPECT_EQ(vp.XScr2Bmp(vp.OffsetX()), static_cast<int32_t>(x * 100 / zoom));
    }
}

} // namespace viewport_test
} // namespace rs
