// The viewport part alone, through a host that gives fixed sizes: placement by alignment,
// the scroll origin's limits, zooming about the centre or a point, the fit, scrolling by
// command and by wheel, and the coordinate conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fake_viewport_host.h"
#include "rsmath.h"
#include "rsviewport.h"

namespace rs {
namespace viewport_test {

// A viewport over its fake host, laid out for layers of W x H.
struct TFixture {
    TFakeViewportHost Host;
    TRSViewport Vp{Host};
    TFixture(int32_t W, int32_t H, TSize Area) {
        Host.Area = Host.Control = Area;
        Host.Viewport = &Vp;
        Vp.SetLayersRect(TRSRectangle{0, 0, W, H});
        Vp.Place();
        Vp.BuildTables();
    }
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
        TFakeViewportHost host;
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
        TFakeViewportHost host;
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
    TFakeViewportHost host;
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
        TFakeViewportHost host;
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

TEST(Viewport, ZoomAtKeepsThePointUnderTheCursor) {
    struct TCase {
        const char* Name;
        double From, To;
        int32_t X, Y;
    };
    const TCase cases[] = {
        {"in from 100 %", 100, 400, 150, 100},
        {"in near the corner", 100, 300, 10, 7},
        {"further in", 200, 800, 222, 33},
        {"out", 400, 200, 60, 180},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFixture f(1000, 800, TSize{300, 200});
        f.Vp.SetZoomEx(c.From, TScrollStyle::ssBoth);
        f.Vp.ScrollTo(120, 90);
        const int32_t bx = f.Vp.XScr2Bmp(c.X), by = f.Vp.YScr2Bmp(c.Y);
        f.Vp.ZoomAt(c.X, c.Y, c.To, false);
        EXPECT_EQ(f.Vp.ZoomX(), c.To);
        // The bitmap pixel under the cursor is the one that was there, or (the origin is
        // truncated to whole client pixels, then moved by one zoomed pixel) its neighbour.
        EXPECT_NEAR(f.Vp.XScr2Bmp(c.X), bx, 1);
        EXPECT_NEAR(f.Vp.YScr2Bmp(c.Y), by, 1);
    }
    // Centred: the point comes to the middle of the area.
    TFixture f(1000, 800, TSize{300, 200});
    f.Vp.ZoomAt(40, 30, 400, true);
    EXPECT_NEAR(f.Vp.XScr2Bmp(150), 40, 1);
    EXPECT_NEAR(f.Vp.YScr2Bmp(100), 30, 1);
}

// Zooming about a point far from the edges keeps the very bitmap pixel under it at every whole
// zoom factor, its neighbour at most at other zooms in, and within the bitmap pixels one
// client pixel covers when zooming out.
TEST(Viewport, ZoomAtKeepsThePixelUnderThePointAtEveryZoom) {
    const double zooms[] = {25, 50, 66.6, 100, 108, 125, 150, 175, 200, 233.3, 250, 300, 350, 400, 800, 1600};
    const TPoint points[] = {{0, 0}, {1, 1}, {37, 23}, {150, 100}, {151, 99}, {299, 199}};
    for (const double from : zooms)
        for (const double to : zooms)
            for (const TPoint& p : points) {
                SCOPED_TRACE(testing::Message() << from << " % -> " << to << " % at " << p.X << "," << p.Y);
                TFixture f(4000, 3000, TSize{300, 200});
                f.Vp.SetZoomEx(from, TScrollStyle::ssBoth);
                // Origins well inside the image at both zooms, so nothing clamps.
                f.Vp.ScrollTo(TruncToInt32(1200 * from / 100), TruncToInt32(900 * from / 100));
                f.Vp.BuildTables();
                const int32_t bx = f.Vp.XScr2Bmp(p.X), by = f.Vp.YScr2Bmp(p.Y);
                f.Vp.ZoomAt(p.X, p.Y, to, false);
                ASSERT_EQ(f.Vp.ZoomX(), to);
                // At a whole multiple of 100 % every column starts on a client pixel, so any
                // column can be brought under any point; between them the origin snaps to
                // columns of unequal widths, which can leave the wanted one out at a point.
                const bool whole = std::fmod(to, 100) == 0;
                const int32_t slack = whole ? 0 : to > 100 ? 1 : TruncToInt32(std::ceil(100 / to));
                EXPECT_NEAR(f.Vp.XScr2Bmp(p.X), bx, slack);
                EXPECT_NEAR(f.Vp.YScr2Bmp(p.Y), by, slack);
            }
}

// A percentage wheel step in and the step back out (and out, then in) return to the zoom
// they started from, from any zoom, also after several steps one way.
TEST(Viewport, PercentageWheelZoomIsReversible) {
    struct TCase {
        const char* Name;
        double Start;
        int32_t Percent;
        std::vector<int32_t> Steps; // +1 in, -1 out; then the same steps undone in reverse
    };
    const TCase cases[] = {
        {"in, out from 100 %", 100, 8, {1}},
        {"out, in from 100 %", 100, 8, {-1}},
        {"three in from a fit zoom", 73.170731707317, 8, {1, 1, 1}},
        {"two out from 33.3 %", 33.333333333333, 8, {-1, -1}},
        {"large step", 100, 50, {1, 1, -1}},
        {"small zoom, step under one percent", 3, 10, {1, -1, -1}},
        {"in and out mixed", 250, 25, {1, -1, -1, 1, 1}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFixture f(1000, 800, TSize{300, 200});
        f.Host.Wheel.Value = c.Percent;
        f.Vp.SetZoomEx(c.Start, TScrollStyle::ssBoth);
        std::vector<double> seen{f.Vp.ZoomX()};
        for (const int32_t d : c.Steps) {
            f.Vp.WheelAction(d, 10, 10);
            seen.push_back(f.Vp.ZoomX());
        }
        for (size_t i = c.Steps.size(); i-- > 0;) {
            f.Vp.WheelAction(-c.Steps[i], 10, 10);
            EXPECT_EQ(f.Vp.ZoomX(), seen[i]) << "undoing step " << i;
        }
    }
    // Another zoom in between: the next step starts from there.
    TFixture f(1000, 800, TSize{300, 200});
    f.Vp.WheelAction(1, 10, 10);
    f.Vp.SetZoomEx(200, TScrollStyle::ssBoth);
    f.Vp.WheelAction(-1, 10, 10);
    EXPECT_EQ(f.Vp.ZoomX(), 184);
}

TEST(Viewport, FitZooms) {
    struct TCase {
        const char* Name;
        int32_t W, H;
        bool Shrink, Stretch;
        double Auto, Ideal;
    };
    // The area is 300 x 200: the side the layers overrun most decides.
    const TCase cases[] = {
        {"wide, shrinking", 600, 200, true, false, 50, 50},
        {"wide, not shrinking", 600, 200, false, true, 100, 50},
        {"tall, shrinking", 300, 400, true, false, 50, 50},
        {"small, stretching", 100, 50, false, true, 300, 300},
        {"small, not stretching", 100, 50, true, false, 100, 300},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFixture f(c.W, c.H, TSize{300, 200});
        f.Vp.AutoShrink = c.Shrink;
        f.Vp.AutoStretch = c.Stretch;
        EXPECT_DOUBLE_EQ(f.Vp.AutoFitZoom(), c.Auto);
        EXPECT_DOUBLE_EQ(f.Vp.IdealZoom(0), c.Ideal);
    }
    // A border and rulers are kept free of the image.
    TFixture f(100, 100, TSize{300, 200});
    f.Host.Frame.Border = true;
    f.Host.Frame.BorderWidth = 1;
    f.Host.Rulers = TRect{20, 18, 0, 0};
    EXPECT_DOUBLE_EQ(f.Vp.IdealZoom(0), 180);
    EXPECT_EQ(f.Vp.IdealImageWidth(), 300 - 22);
    // A zoom by hand suspends the automatic fit.
    f.Vp.AutoShrink = f.Vp.AutoStretch = true;
    f.Vp.SetZoomEx(150, TScrollStyle::ssBoth);
    EXPECT_TRUE(f.Vp.TempDisableAutoFit);
    f.Vp.SetAutoFit(false);
    EXPECT_FALSE(f.Vp.AutoShrink || f.Vp.AutoStretch);
}

TEST(Viewport, ScrollCommandsAndBars) {
    // Layers of 1000 x 600 at 200 %: the origin runs to 1702 x 1002 in a 300 x 200 area (one
    // zoomed bitmap pixel past the end).
    struct TCase {
        const char* Name;
        TRSScrollCommand Command;
        int32_t LineStep, PageStep, Position;
        int32_t ExpectY;
    };
    const TCase cases[] = {
        {"line down, automatic: one zoomed pixel", TRSScrollCommand::rsscLineDown, -1, -1, 0, 102},
        {"line down, 5 pixels", TRSScrollCommand::rsscLineDown, 5, -1, 0, 110},
        {"line up", TRSScrollCommand::rsscLineUp, -1, -1, 0, 98},
        {"page down, automatic: the area", TRSScrollCommand::rsscPageDown, -1, -1, 0, 300},
        {"page up, 20 pixels", TRSScrollCommand::rsscPageUp, -1, 20, 0, 60},
        {"top", TRSScrollCommand::rsscTop, -1, -1, 0, 0},
        {"bottom", TRSScrollCommand::rsscBottom, -1, -1, 0, 1002},
        {"position past the end", TRSScrollCommand::rsscPosition, -1, -1, 5000, 1002},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFixture f(1000, 600, TSize{300, 200});
        f.Host.Frame.Bars = TScrollStyle::ssBoth;
        f.Vp.SetZoomEx(200, TScrollStyle::ssBoth);
        f.Vp.ScrollTo(0, 100);
        f.Vp.ApplyScrollBars();
        f.Host.BarParams.LineStep = c.LineStep;
        f.Host.BarParams.PageStep = c.PageStep;
        EXPECT_EQ(f.Vp.Scroll(true, c.Command, c.Position), c.ExpectY != 100);
        EXPECT_EQ(f.Vp.ViewY(), c.ExpectY);
        EXPECT_EQ(f.Vp.ViewX(), 0);
        // The bar follows on its 0..65535 scale: the origin over the area and the limit.
        EXPECT_EQ(f.Host.BarPos[1], static_cast<int32_t>(c.ExpectY / ((200 + 1002) / 65535.0)));
    }
}

TEST(Viewport, ShowingABitmapRectShowsIt) {
    struct TCase {
        const char* Name;
        TRect Show;
        double Zoom;
        TRect Visible;
    };
    // A 300 x 200 area over a 1000 x 800 bitmap.
    const TCase cases[] = {
        {"the area's aspect, at the corner", {0, 0, 150, 100}, 200, {0, 0, 149, 99}},
        {"inside", {200, 100, 350, 200}, 200, {200, 100, 349, 199}},
        // Too tall for the area: widened about its middle to the area's aspect.
        {"tall, widened", {400, 300, 460, 400}, 200, {355, 300, 504, 399}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFixture f(1000, 800, TSize{300, 200});
        f.Host.Bitmap = TSize{1000, 800};
        f.Vp.ShowBitmapRect(c.Show);
        EXPECT_DOUBLE_EQ(f.Vp.ZoomX(), c.Zoom);
        EXPECT_EQ(f.Vp.VisibleBitmapRect(), c.Visible);
    }
    // An empty rectangle changes nothing.
    TFixture f(1000, 800, TSize{300, 200});
    f.Vp.ShowBitmapRect(TRect{10, 10, 10, 40});
    EXPECT_EQ(f.Vp.ZoomX(), 100);
}

TEST(Viewport, WheelActions) {
    {
        // Zoom by 8 % of the zoom about the centre, with the application asked first; the step
        // back returns to the start (not 8 % of 108 back, which gave 99).
        TFixture f(1000, 800, TSize{300, 200});
        f.Vp.WheelAction(1, 10, 10);
        EXPECT_EQ(f.Vp.ZoomX(), 108);
        f.Vp.WheelAction(-1, 10, 10);
        EXPECT_EQ(f.Vp.ZoomX(), 100);
        EXPECT_EQ(f.Host.Log, (std::vector<std::string>{"in", "zoomed", "out", "zoomed"}));
    }
    {
        // Scrolling by a tenth of the area; a picture that only scrolls sideways is scrolled so.
        TFixture f(1000, 150, TSize{300, 200});
        f.Host.Wheel.SetAction(TRSMouseWheelParamsAction::rsmwVScroll);
        f.Host.Wheel.Value = 10;
        f.Vp.WheelAction(2, 0, 0);
        EXPECT_EQ(f.Vp.ViewX(), 60);
        EXPECT_EQ(f.Vp.ViewY(), 0);
    }
    {
        TFixture f(100, 100, TSize{300, 200});
        f.Host.Wheel.SetAction(TRSMouseWheelParamsAction::rsmwNavigate);
        f.Host.Wheel.InvertDirection = true;
        f.Vp.WheelAction(1, 0, 0);
        EXPECT_EQ(f.Host.Log, (std::vector<std::string>{"prior"}));
    }
}

} // namespace viewport_test
} // namespace rs
