// Shape, line, polyline and angle layers drawn in a shown image view and grabbed from its
// window: each kind with border, fill, gradient, drop shadow, label and line ends at zoom
// 100 and 250 and turned by 0, 30 and 90 degrees, as one contact sheet per kind compared
// with a golden PNG (on a virtual X display also the X server's own picture of the window);
// and a shape and a polyline against ImageMagick's drawing of the same outline.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "golden_png.h"
#include "graphics.h"
#include "offscreen_view.h"
#include "qtapp.h"
#include "required_tool.h"
#include "rsproc_register.h"
#include "rsxlayers.h"
#include "shape_standin.h"
#include "tbitmap_pixels.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "x_window_shot.h"
#include "xvfb_rerun.h"

namespace rs {
namespace kind_layers_view_test {

constexpr int32_t kViewW = 200, kViewH = 150;
// The image of the contact sheets fills the view at zoom 250.
constexpr int32_t kImgW = 80, kImgH = 60;

class KindLayersView : public test::TCodecsStartedTest {
  protected:
    void SetUp() override {
        RegisterProcessingUnit();
        TCodecsStartedTest::SetUp();
        fSaved = ShapeCatalogueHooks();
        SetShapeCatalogueHooks(test::StandInCatalogue());
    }
    void TearDown() override { SetShapeCatalogueHooks(fSaved); }
    TRSShapeCatalogueHooks fSaved;

    // A shown view without border and bars over a white image.
    std::unique_ptr<TRastrumView> Shown(int32_t ImgW = kImgW, int32_t ImgH = kImgH) {
        auto v = TRastrumView::Create();
        v->SetBorderStyle(TBorderStyle::bsNone);
        v->SetScrollBars(TScrollStyle::ssNone);
        v->SetCenter(false);
        v->SetBackground(TColor(0x00C0C0C0));
        v->SetBounds(0, 0, kViewW, kViewH);
        v->RSBitmap()->Allocate(ImgW, ImgH, TRSPixelFormat::rs24RGB);
        v->RSBitmap()->Fill(static_cast<double>(0xFFFFFF));
        v->Show();
        v->Update();
        ProcessGuiEvents(30);
        return v;
    }
    static void Grab(TRastrumView& V, TBitmap& Shot) {
        V.Update();
        V.RepaintNow();
        ProcessGuiEvents(20);
        V.GrabClient(Shot);
        test::ExpectXShotEquals(V.WindowId(), Shot);
    }
    // The layer made by Make drawn at zoom 100 and 250 (rows) and turned by 0, 30 and 90
    // degrees (columns), one grab per cell.
    void Sheet(const std::function<TRSLayer*(TRastrumView&)>& Make, TBitmap& Out) {
        Out.SetPixelFormat(TPixelFormat::pf24bit);
        Out.SetSize(3 * kViewW, 2 * kViewH);
        const double zooms[2] = {100, 250};
        const double angles[3] = {0, 30, 90};
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c) {
                auto v = Shown();
                TRSLayer* L = Make(*v);
                L->SetRotate(angles[c]);
                v->SetZoom(zooms[r]);
                TBitmap shot;
                Grab(*v, shot);
                ASSERT_EQ(shot.Width(), kViewW);
                ASSERT_EQ(shot.Height(), kViewH);
                for (int y = 0; y < kViewH; ++y)
                    std::copy_n(shot.ScanLine(y), 3 * kViewW, Out.ScanLine(r * kViewH + y) + 3 * c * kViewW);
            }
    }
};

void Shadow(TRSLayer& L) {
    L.SoftShadow().Enabled = true;
    L.SoftShadow().SetOffsetX(4);
    L.SoftShadow().SetOffsetY(4);
    L.SoftShadow().Radius = 2;
}

TRSLayer* MakeShape(TRastrumView& V) {
    auto l = std::make_unique<TRSShapeLayer>(&V);
    l->SetShape(TRSShape::rssStar5);
    l->SetBounds(10, 8, 50, 42);
    l->SetBorderColor(TColor(0x00800000)); // navy
    l->SetBorderWidth(3);
    l->SetFillColor(TColor(0x0000FFFF));  // yellow
    l->SetFillColor2(TColor(0x000000FF)); // red
    l->SetFillGradient(TRSGDIPlusGradient::gpgVertical);
    Shadow(*l);
    TRSLayer* p = l.get();
    V.LayersAdd(std::move(l));
    return p;
}

TRSLayer* MakeLine(TRastrumView& V) {
    auto l = std::make_unique<TRSLineLayer>(&V);
    l->SetLinePointsEx(12, 30, 62, 30, false, false);
    l->SetLineColor(TColor(0x00008000)); // green
    l->SetLineWidth(3);
    l->SetStartShape(TRSLineEndShape::rsesCircle);
    l->SetEndShape(TRSLineEndShape::rsesArrow);
    l->SetShapeSize(8);
    l->SetShapeFillColor(TColor(0x0000FFFF));
    l->LabelFont().SetName("DejaVu Sans");
    l->LabelFont().SetSize(8);
    l->SetLabelText("Line");
    l->SetLabelPosition(TRSLineLabelPos::rslpAbove);
    l->SetLabelFillColor(TColor(0x00FFFF00)); // cyan
    l->SetLabelFillColor2(TColor(0x00FFFFFF));
    l->SetLabelFillGradient(TRSGDIPlusGradient::gpgHorizontal);
    Shadow(*l);
    TRSLayer* p = l.get();
    V.LayersAdd(std::move(l));
    return p;
}

TRSLayer* MakePolyline(TRastrumView& V) {
    auto l = std::make_unique<TRSPolylineLayer>(&V);
    const TPoint pts[] = {{10, 10}, {45, 8}, {55, 42}, {30, 30}, {8, 48}};
    l->SetPoints(pts, true, TRSPointBase::rspbBitmap);
    l->SetBorderColor(TColor(0x00000080)); // maroon
    l->SetBorderWidth(2);
    l->SetFillColor(TColor(0x00FF8000)); // azure
    l->SetFillColor2(TColor(0x00FFFFFF));
    l->SetFillGradient(TRSGDIPlusGradient::gpgHorizontal);
    Shadow(*l);
    TRSLayer* p = l.get();
    V.LayersAdd(std::move(l));
    return p;
}

TRSLayer* MakeAngle(TRastrumView& V) {
    auto l = std::make_unique<TRSAngleLayer>(&V);
    const TPoint pts[] = {{15, 8}, {15, 40}, {50, 40}};
    l->SetPoints(pts, TRSPointBase::rspbBitmap);
    l->SetLineColor(TColor(0x00FF0000)); // blue
    l->SetLineWidth(2);
    l->LabelFont().SetName("DejaVu Sans");
    l->LabelFont().SetSize(8);
    Shadow(*l);
    TRSLayer* p = l.get();
    V.LayersAdd(std::move(l));
    return p;
}

struct KindCase {
    const char* Name;
    TRSLayer* (*Make)(TRastrumView&);
};
const KindCase kKinds[] = {
    {"shape", MakeShape},
    {"line", MakeLine},
    {"polyline", MakePolyline},
    {"angle", MakeAngle},
};

TEST_F(KindLayersView, ContactSheetsMatchTheirGoldens) {
    for (const KindCase& k : kKinds) {
        SCOPED_TRACE(k.Name);
        TBitmap sheet;
        Sheet(k.Make, sheet);
        // Something of the layer shows in every cell.
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c) {
                int ink = 0;
                for (int y = r * kViewH; y < (r + 1) * kViewH; ++y)
                    for (int x = c * kViewW; x < (c + 1) * kViewW; ++x) {
                        const test::InkRgb p = test::InkPixel(sheet, x, y);
                        ink += !(p.r == 255 && p.g == 255 && p.b == 255) && !(p.r == 0xC0 && p.g == 0xC0);
                    }
                EXPECT_GT(ink, 200) << r << " " << c;
            }
        test::ExpectMatchesGolden(sheet, std::string("view/kinds_") + k.Name + ".png", 24, 0.01);
    }
}

// The turned line keeps its length and turns about its middle on the screen.
TEST_F(KindLayersView, TurnedLineOnScreen) {
    auto v = Shown(kViewW, kViewH);
    auto l = std::make_unique<TRSLineLayer>(v.get());
    l->SetLinePointsEx(50, 75, 150, 75, false, false);
    l->SetLineColor(clBlack);
    l->SetLineWidth(1);
    TRSLineLayer* L = l.get();
    v->LayersAdd(std::move(l));
    L->SetRotate(90);
    TBitmap shot;
    Grab(*v, shot);
    const TRect box = test::InkBox(shot, [](test::InkRgb p) { return p.r < 128 && p.g < 128 && p.b < 128; });
    EXPECT_NEAR(box.Left, 100, 1);
    EXPECT_NEAR(box.Right - box.Left, 1, 1);
    EXPECT_NEAR(box.Top, 25, 1);
    EXPECT_NEAR(box.Bottom, 126, 1);
}

// ImageMagick draws the same outlines: the fills overlap with an intersection over union of
// at least 0.95 and differ only along the rim (within 2 pixels of ImageMagick's edge: our
// outline maps the points' box onto the last pixel column and row, one pixel in from where
// ImageMagick puts the vertices), and the solid fill colour is exact inside.
TEST_F(KindLayersView, FillsAgreeWithImageMagick) {
    RS_REQUIRE_TOOLS("convert");
    struct Case {
        const char* Name;
        std::function<TRSLayer*(TRastrumView&)> Make;
        std::string Draw;
    };
    const Case cases[] = {
        {"polygon",
         [](TRastrumView& V) -> TRSLayer* {
             auto l = std::make_unique<TRSPolylineLayer>(&V);
             const TPoint pts[] = {{20, 20}, {170, 30}, {120, 130}, {40, 110}};
             l->SetPoints(pts, true, TRSPointBase::rspbBitmap);
             l->SetBorderColor(clNone);
             l->SetBorderWidth(0);
             l->SetFillColor(clRed);
             l->SetAntiAlias(false);
             TRSLayer* p = l.get();
             V.LayersAdd(std::move(l));
             return p;
         },
         "polygon 20,20 170,30 120,130 40,110"},
        {"ellipse",
         [](TRastrumView& V) -> TRSLayer* {
             auto l = std::make_unique<TRSShapeLayer>(&V);
             l->SetShape(TRSShape::rssEllipse);
             l->SetBounds(30, 20, 140, 100);
             l->SetBorderColor(clNone);
             l->SetBorderWidth(0);
             l->SetFillColor(clRed);
             l->SetAntiAlias(false);
             TRSLayer* p = l.get();
             V.LayersAdd(std::move(l));
             return p;
         },
         "ellipse 100,70 70,50 0,360"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto v = Shown(kViewW, kViewH);
        c.Make(*v);
        TBitmap ours;
        Grab(*v, ours);
        test::TempDir dir;
        const std::string file = dir.File("im.ppm");
        ASSERT_EQ(test::RunTool({"convert", "-size", std::to_string(kViewW) + "x" + std::to_string(kViewH),
                                 "xc:white", "+antialias", "-fill", "red", "-stroke", "none", "-draw", c.Draw,
                                 "-depth", "8", "PPM:" + file}),
                  0);
        TRSBitmap im;
        ASSERT_TRUE(test::ReadPPM(file, im));
        ASSERT_EQ(im.Width(), kViewW);
        auto RedOurs = [&](int x, int y) {
            const test::InkRgb p = test::InkPixel(ours, x, y);
            return p.r > 200 && p.g < 100 && p.b < 100;
        };
        auto RedIm = [&](int x, int y) {
            const TRGB p = im.GetPixels_rs24RGB(x, y);
            return p.r > 200 && p.g < 100 && p.b < 100;
        };
        int both = 0, either = 0, offRim = 0;
        for (int y = 0; y < kViewH; ++y)
            for (int x = 0; x < kViewW; ++x) {
                const bool a = RedOurs(x, y), b = RedIm(x, y);
                both += a && b;
                either += a || b;
                if (a != b) {
                    // A disagreement must lie on the rim: within 2 pixels of ImageMagick's edge.
                    bool rim = false;
                    for (int dy = -2; dy <= 2 && !rim; ++dy)
                        for (int dx = -2; dx <= 2 && !rim; ++dx) {
                            const int nx = x + dx, ny = y + dy;
                            if (nx >= 0 && ny >= 0 && nx < kViewW && ny < kViewH && RedIm(nx, ny) != b)
                                rim = true;
                        }
                    offRim += !rim;
                }
            }
        ASSERT_GT(either, 1000);
        EXPECT_GE(static_cast<double>(both) / either, 0.95);
        EXPECT_EQ(offRim, 0);
        // Inside, our solid fill is pure red.
        const test::InkRgb mid = test::InkPixel(ours, 100, 70);
        EXPECT_EQ(mid.r, 255);
        EXPECT_EQ(mid.g, 0);
        EXPECT_EQ(mid.b, 0);
    }
}

// The drawn kinds once more as a real X client on a virtual display (pinned style, fonts
// and screen), grabbed by the X server itself.
TEST(KindLayersViewOnX, UnderAVirtualDisplay) {
    RS_REQUIRE_TOOLS("import");
    test::RerunUnderXvfb("KindLayersView.*", "RS_VIEW_CHILD_RUN", "-screen 0 1280x1024x24",
                         {{"QT_STYLE_OVERRIDE", "Fusion"}});
}

} // namespace kind_layers_view_test
} // namespace rs
