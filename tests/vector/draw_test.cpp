// Drawing vector objects into bitmaps: arrowheads, the highlighter box, the scratch path and
// when it is taken, hidden objects, the drawing events, layer anchoring, extents, polylines
// without size, and a table of objects drawn here and by librsvg from the same geometry
// written as SVG, compared by the coverage of each object.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "bitmap_test_util.h"
#include "golden_png.h"
#include "required_tool.h"
#include "rsgdiplus.h"
#include "rssettings.h"
#include "rsvectdraw.h"
#include "rsvectobjects.h"
#include "rsxbitmaps.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs::test::draw_test {

using enum TRSVObjectKind;

// A plain rs24RGB image without alpha channel.
std::unique_ptr<TRSBitmap> Plain(int32_t w, int32_t h, uint8_t v) {
    auto B = std::make_unique<TRSBitmap>();
    B->Allocate(w, h, TRSPixelFormat::rs24RGB);
    B->Fill(static_cast<double>(RGB(v, v, v)));
    return B;
}

TRGB At(TRSBitmap& B, int32_t x, int32_t y) {
    return static_cast<TRGB*>(B.GetScanLine(y))[x];
}

TEST(VectDraw, ArrowHeads) {
    struct Case {
        TPoint O, E;
        TRSVArrowShape Shape;
        std::vector<TPoint> Head;
    };
    const Case Cases[] = {
        {{0, 0}, {100, 0}, TRSVArrowShape::rssOutArrow, {{100, 0}, {80, -5}, {80, 5}}},
        {{0, 0}, {100, 0}, TRSVArrowShape::rssInArrow, {{80, 0}, {100, -5}, {100, 5}}},
        {{100, 0}, {0, 0}, TRSVArrowShape::rssOutArrow, {{0, 0}, {20, 5}, {20, -5}}},
        {{5, 5}, {5, 5}, TRSVArrowShape::rssOutArrow, {{5, 5}, {10, -15}, {0, -15}}}, // no length
    };
    for (const Case& c : Cases) {
        TPoint H[3];
        ASSERT_TRUE(CalcArrowHead(c.O, c.E, c.Shape, 10, 20, H));
        std::vector<TPoint> Got(H, H + 3);
        EXPECT_EQ(Got, c.Head) << c.E.X << "," << c.E.Y;
    }
    TPoint H[3];
    ASSERT_TRUE(CalcArrowHead({0, 0}, {100, 100}, TRSVArrowShape::rssOutArrow, 10, 20, H));
    EXPECT_EQ(TPoint((H[1].X + H[2].X) / 2, (H[1].Y + H[2].Y) / 2), TPoint(86, 86)); // base centre
    EXPECT_FALSE(CalcArrowHead({0, 0}, {1, 1}, TRSVArrowShape::rssNone, 10, 20, H));
}

TEST(VectDraw, HighlighterTintsWhiteAndLeavesBlack) {
    TRSVObjectStore S;
    TRSVObjectDrawer D(S);
    auto T = Plain(40, 20, 255);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 20; x < 40; ++x)
            T->SetPixels_rs24RGB(x, y, TRGB{0, 0, 0});
    const int32_t h = S.AddNewObject(rskBOX, {5, 5, 34, 14}, 0, false);
    S.SetObjBoxHighLight(h, true);
    S.SetObjBrushColor(h, 0x00FFFF); // yellow
    S.SetObjPenWidth(h, 4);
    D.DrawObjectsToBitmap(*T, true, false);
    EXPECT_EQ(At(*T, 10, 10), (TRGB{0, 255, 255})); // b, g, r: yellow
    EXPECT_EQ(At(*T, 30, 10), (TRGB{0, 0, 0}));
    EXPECT_EQ(At(*T, 2, 2), (TRGB{255, 255, 255})); // outside the box
    EXPECT_EQ(At(*T, 34, 14), (TRGB{0, 0, 0}));
    EXPECT_EQ(At(*T, 5, 5), (TRGB{0, 255, 255}));
    EXPECT_EQ(S.GetObjPenWidth(h), 1);
}

// What cannot reach the target is left out before drawing: boxes, ellipses and polylines
// wholly beyond it are not drawn (an off-target polyline keeps no drawn points), while a
// line whose corners lie outside but whose arrowhead reaches in is drawn, and so is a box
// whose wide pen reaches in.
TEST(VectDraw, ObjectsThatCannotReachTheTargetAreLeftOut) {
    TRSVObjectStore S;
    TRSVObjectDrawer D(S);
    auto T = Plain(100, 60, 255);
    S.AddNewObject(rskBOX, {200, 10, 260, 50}, 0, false);
    S.AddNewObject(rskELLIPSE, {-80, -80, -20, -20}, 0, false);
    const int32_t poly = S.AddNewObject(rskPOLYLINE, {0, 0, 10, 10}, 0, false);
    S.SetObjPolylinePoints(poly, {{300, 300}, {340, 320}, {310, 350}});
    // A vertical line right of the target; its head's base, 40 wide, reaches 20 to the left.
    const int32_t line = S.AddNewObject(rskLINE, {110, 10, 110, 50}, 0x0000FF, false);
    S.SetObjEndShape(line, TRSVArrowShape::rssOutArrow);
    S.SetObjShapeWidth(line, 40);
    S.SetObjShapeHeight(line, 30);
    S.SetObjBrushStyle(line, TBrushStyle::bsSolid);
    S.SetObjBrushColor(line, 0x0000FF);
    // A box 2 pixels beyond the bottom edge, its pen 9 wide.
    const int32_t wide = S.AddNewObject(rskBOX, {10, 62, 40, 90}, 0x00FF00, false);
    S.SetObjPenWidth(wide, 9);
    // A polyline with its corners right of the target and a point beyond its base box that
    // maps into the target: (-30, 5) of the base (0, 0)-(10, 10) goes to (60, 30).
    const int32_t stray = S.AddNewObject(rskPOLYLINE, {0, 0, 10, 10}, 0xFF0000, false);
    {
        TRSVObject& O = S.GetObjRecord(stray);
        O.PolyPoints = {{-30, 5}, {10, 10}};
        O.PolyBaseX1 = O.PolyBaseY1 = 0, O.PolyBaseX2 = O.PolyBaseY2 = 10;
        O.x1 = 120, O.y1 = 20, O.x2 = 140, O.y2 = 40;
    }
    D.DrawObjects(*T, false, -1, RSV_ALL, false);
    EXPECT_EQ(D.ObjDrawed(), 3);
    int32_t Blue = 0;
    for (int32_t y = 28; y < 38; ++y)
        Blue += At(*T, 80, y) == TRGB{255, 0, 0};
    EXPECT_GT(Blue, 0);
    EXPECT_TRUE(S.GetObjRecord(poly).DrawnPoints.empty());
    EXPECT_EQ(At(*T, 95, 22), (TRGB{0, 0, 255})); // the head, red
    EXPECT_EQ(At(*T, 20, 59), (TRGB{0, 255, 0})); // the pen, green
    EXPECT_EQ(At(*T, 50, 10), (TRGB{255, 255, 255}));
}

// A drawing event may draw on the target itself: what it draws stays beside the objects
// drawn through the canvas over the whole target (the view's way), before and after it.
TEST(VectDraw, EventsDrawingOnTheTargetKeepTheirPixels) {
    TRSVObjectStore S;
    TRSVObjectDrawer D(S);
    auto T = Plain(60, 20, 255);
    const int32_t a = S.AddNewObject(rskBOX, {0, 0, 9, 9}, 0, false);
    const int32_t b = S.AddNewObject(rskELLIPSE, {20, 0, 39, 19}, 0xFF0000, false);
    const int32_t c = S.AddNewObject(rskLINE, {45, 2, 58, 2}, 0x00FF00, false);
    D.OnBeforeDrawObject = [&](TObject*, int32_t h, TRSBitmap& Dest, TRSCanvas*, const TRect&, bool, bool&) {
        if (h == b)
            Dest.SetPixels_rs24RGB(15, 15, TRGB{1, 2, 3});
    };
    D.OnAfterDrawObject = [&](TObject*, int32_t h, TRSBitmap& Dest, TRSCanvas*, const TRect&, bool, bool&) {
        if (h == b)
            Dest.SetPixels_rs24RGB(42, 15, TRGB{4, 5, 6});
    };
    D.DrawObjects(*T, false, -1, RSV_ALL, true);
    EXPECT_EQ(At(*T, 15, 15), (TRGB{1, 2, 3}));
    EXPECT_EQ(At(*T, 42, 15), (TRGB{4, 5, 6}));
    EXPECT_EQ(At(*T, 0, 5), (TRGB{0, 0, 0}));         // a's pen
    EXPECT_EQ(At(*T, 50, 2), (TRGB{0, 255, 0}));      // c
    EXPECT_NE(At(*T, 20, 10), (TRGB{255, 255, 255})); // b's pen
    (void)a, (void)c;
}

TEST(VectDraw, ScratchPathOnlyForObjectsThatNeedIt) {
    TRSVObjectStore S;
    TRSVObjectDrawer D(S);
    auto T = Plain(60, 60, 255);
    const int32_t h = S.AddNewObject(rskBOX, {10, 10, 40, 40}, 0x0000FF, false);
    S.SetObjBrushStyle(h, TBrushStyle::bsSolid);
    S.SetObjBrushColor(h, 0xFF0000);
    D.DrawObjectsToBitmap(*T, true, false);
    EXPECT_EQ(D.ScratchDraws(), 0);
    EXPECT_EQ(D.ObjDrawed(), 1);
    EXPECT_EQ(At(*T, 25, 25), (TRGB{255, 0, 0})); // blue fill, drawn straight
    // A blend operation, a soft shadow and a target with alpha each take the scratch path.
    S.SetObjBlendOperation(h, TRSRenderOperation::rslAdd);
    D.DrawObjectsToBitmap(*T, true, false);
    EXPECT_EQ(D.ScratchDraws(), 1);
    S.SetObjBlendOperation(h, TRSRenderOperation::rslNormal);
    S.GetObjSoftShadow(h).Enabled = true;
    S.GetObjSoftShadow(h).SetOffsetX(4);
    S.GetObjSoftShadow(h).SetOffsetY(4);
    auto T2 = Plain(60, 60, 255);
    D.DrawObjectsToBitmap(*T2, true, false);
    EXPECT_EQ(D.ScratchDraws(), 2);
    EXPECT_EQ(At(*T2, 25, 25), (TRGB{255, 0, 0}));
    EXPECT_LT(At(*T2, 43, 43).r, 250); // the shadow beyond the box
    EXPECT_EQ(At(*T2, 2, 2), (TRGB{255, 255, 255}));
    S.GetObjSoftShadow(h).Enabled = false;
    auto TA = Plain(60, 60, 255);
    TA->AlphaChannel()->Fill(0.0);
    D.DrawObjectsToBitmap(*TA, true, false);
    EXPECT_EQ(D.ScratchDraws(), 3);
    EXPECT_EQ(TA->AlphaChannel()->GetPixels(25, 25).b, 255); // merged with alpha
    EXPECT_EQ(TA->AlphaChannel()->GetPixels(2, 2).b, 0);
    // While dragging, the scratch path is skipped.
    D.FastDrawing = true;
    S.SetObjBlendOperation(h, TRSRenderOperation::rslAdd);
    D.DrawObjects(*T, true, -1, RSV_ALL, true);
    EXPECT_EQ(D.ScratchDraws(), 3);
}

TEST(VectDraw, TransparencyBlendsHalfWay) {
    TRSVObjectStore S;
    TRSVObjectDrawer D(S);
    const int32_t h = S.AddNewObject(rskBOX, {10, 10, 40, 40}, 0, false);
    S.SetObjBrushStyle(h, TBrushStyle::bsSolid);
    S.SetObjBrushColor(h, 0);
    S.SetObjTransparency(h, 128);
    auto Direct = Plain(60, 60, 255);
    D.DrawObjectsToBitmap(*Direct, true, false);
    // The same through the scratch path (a blend that changes nothing on its own).
    S.SetObjBlendOperation(h, TRSRenderOperation::rslNormal);
    auto Alpha = Plain(60, 60, 255);
    Alpha->AlphaChannel()->Fill(255.0);
    Alpha->AlphaChannel()->SetFull(false);
    D.DrawObjectsToBitmap(*Alpha, true, false);
    EXPECT_NEAR(At(*Direct, 25, 25).r, 127, 2);
    EXPECT_NEAR(At(*Alpha, 25, 25).r, 127, 2);
}

TEST(VectDraw, HiddenHandledAnchoredAndSizeless) {
    TRSVObjectStore S;
    TRSVObjectDrawer D(S);
    const int32_t a = S.AddNewObject(rskBOX, {0, 0, 9, 9}, 0, false);
    const int32_t b = S.AddNewObject(rskBOX, {20, 0, 29, 9}, 0, false);
    for (const int32_t h : {a, b}) {
        S.SetObjBrushStyle(h, TBrushStyle::bsSolid);
        S.SetObjBrushColor(h, 0);
    }
    D.AllObjectsHidden = true;
    auto T = Plain(40, 10, 255);
    D.DrawObjectsToBitmap(*T, false, false);
    EXPECT_EQ(At(*T, 5, 5), (TRGB{255, 255, 255}));
    EXPECT_FALSE(D.ObjIsVisible(a));
    D.AllObjectsHidden = false;
    EXPECT_TRUE(D.ObjIsVisible(a));
    // A handled object is not drawn; the after event still comes, for both.
    std::vector<int32_t> After;
    D.OnBeforeDrawObject = [&](TObject*, int32_t h, TRSBitmap&, TRSCanvas*, const TRect&, bool,
                               bool& Handled) { Handled = h == a; };
    D.OnAfterDrawObject = [&](TObject*, int32_t h, TRSBitmap&, TRSCanvas*, const TRect&, bool, bool&) {
        After.push_back(h);
    };
    D.DrawObjectsToBitmap(*T, false, false);
    EXPECT_EQ(At(*T, 5, 5), (TRGB{255, 255, 255}));
    EXPECT_EQ(At(*T, 25, 5), (TRGB{0, 0, 0}));
    EXPECT_EQ(After, (std::vector<int32_t>{a, b}));
    EXPECT_EQ(D.ObjDrawed(), 1);
    D.OnBeforeDrawObject = nullptr;
    D.OnAfterDrawObject = nullptr;
    // Anchored to layers: an object on layer 2 is drawn only with the layer-2 pass.
    D.ObjAnchorToLayers = true;
    S.SetObjLayer(a, 2);
    auto L0 = Plain(40, 10, 255), L2 = Plain(40, 10, 255);
    D.DrawToBitmap(*L0, false, false, 0, RSV_ALL);
    D.DrawToBitmap(*L2, false, false, 2, RSV_ALL);
    EXPECT_EQ(At(*L0, 5, 5), (TRGB{255, 255, 255}));
    EXPECT_EQ(At(*L0, 25, 5), (TRGB{0, 0, 0}));
    EXPECT_EQ(At(*L2, 5, 5), (TRGB{0, 0, 0}));
    EXPECT_EQ(At(*L2, 25, 5), (TRGB{255, 255, 255}));
    D.ObjAnchorToLayers = false;
    // An empty target takes the objects' extents.
    TRSBitmap Empty;
    D.DrawObjectsToBitmap(Empty, false, true);
    EXPECT_EQ(Empty.Width(), 31); // the extents (0, 0, 30, 10), one more each way
    EXPECT_EQ(Empty.Height(), 11);
    // A polyline whose base box is one point draws nothing and keeps its drawn points.
    const int32_t p = S.AddNewObject(rskPOLYLINE, {3, 3, 3, 3}, 0, false);
    S.AddPolyLinePoint(p, 3, 3);
    S.GetObjRecord(p).DrawnPoints = {{7, 7}};
    auto T3 = Plain(40, 10, 255);
    D.DrawOneObjectToBitmap(p, *T3, false, false);
    EXPECT_EQ(S.GetObjRecord(p).DrawnPoints, (std::vector<TPoint>{{7, 7}}));
}

// The graphic render (supersampled scratch pictures, for a canvas without the antialiased
// back end) and the normal drawing agree away from the edges.
TEST(VectDraw, GraphicRenderAgreesWithTheNormalDrawing) {
    TRSVObjectStore S;
    const int32_t a = S.AddNewObject(rskBOX, {10, 10, 90, 60}, 0x2040C0, false);
    const int32_t b = S.AddNewObject(rskELLIPSE, {50, 30, 150, 110}, 0x10A010, false);
    const int32_t c = S.AddNewObject(rskLINE, {20, 100, 180, 20}, 0x802020, false);
    S.SetObjBrushStyle(a, TBrushStyle::bsSolid);
    S.SetObjBrushColor(a, 0x30C0F0);
    S.SetObjPenWidth(a, 4);
    S.SetObjBrushStyle(b, TBrushStyle::bsSolid);
    S.SetObjBrushColor(b, 0xC03060);
    S.SetObjTransparency(b, 128);
    S.SetObjPenWidth(c, 7);
    const auto Draw = [&](bool BackEnd) {
        TRSVObjectDrawer D(S);
        auto T = Plain(200, 120, 255);
        GetGlobalSettings()->SetUseGDIPlus(BackEnd);
        D.DrawObjectsToBitmap(*T, true, false);
        GetGlobalSettings()->SetUseGDIPlus(true);
        EXPECT_EQ(D.ScratchDraws(), BackEnd ? 0 : 3);
        return T;
    };
    auto B = Draw(true), A = Draw(false);
    int32_t Compared = 0, Worst = 0;
    for (int32_t y = 3; y < 117; ++y)
        for (int32_t x = 3; x < 197; ++x) {
            bool Flat = true; // away from edges: the 7 x 7 neighbourhood is one colour
            for (int32_t dy = -3; dy <= 3 && Flat; ++dy)
                for (int32_t dx = -3; dx <= 3 && Flat; ++dx)
                    Flat = At(*B, x + dx, y + dy) == At(*B, x, y);
            if (!Flat)
                continue;
            const TRGB p = At(*A, x, y), q = At(*B, x, y);
            Worst = std::max({Worst, std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
            ++Compared;
        }
    EXPECT_GT(Compared, 10000);
    EXPECT_LE(Worst, 1);
    // Along the edges the two antialias differently (the supersampled canvas puts its pixel
    // centres a quarter of a target pixel apart), but not far apart on the whole.
    double Sum = 0;
    for (int32_t y = 0; y < 120; ++y)
        for (int32_t x = 0; x < 200; ++x) {
            const TRGB p = At(*A, x, y), q = At(*B, x, y);
            Sum += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
        }
    std::printf("  mean difference %.3f levels\n", Sum / (3 * 200 * 120));
    if (const char* Dump = std::getenv("RS_VECT_DUMP"))
        for (const auto& [Name, Img] : {std::pair{"pathA", A.get()}, std::pair{"pathB", B.get()}}) {
            std::ofstream f(std::string(Dump) + "/" + Name + ".ppm", std::ios::binary);
            f << "P6 200 120 255\n";
            for (int32_t y = 0; y < 120; ++y)
                for (int32_t x = 0; x < 200; ++x) {
                    const TRGB p = At(*Img, x, y);
                    f.put(char(p.r)).put(char(p.g)).put(char(p.b));
                }
        }
    EXPECT_LT(Sum / (3 * 200 * 120), 6.0);
}

// ---- against librsvg ----

struct Shape {
    std::string Name;
    TRSVObjectKind Kind;
    TRect Corners;
    int32_t Pen = 1;
    bool Filled = false;
    TRSVArrowShape Begin = TRSVArrowShape::rssNone, End = TRSVArrowShape::rssNone;
    double a1 = 0, a2 = 0;
    std::vector<TPoint> Points{};
    bool Closed = false;
    int32_t Transparency = 255;
    double MinIoU = 0.99;

    Shape(std::string N, TRSVObjectKind K, TRect C, int32_t P = 1, bool F = false,
          TRSVArrowShape B = TRSVArrowShape::rssNone, TRSVArrowShape E = TRSVArrowShape::rssNone,
          double s1 = 0, double s2 = 0)
        : Name(std::move(N)), Kind(K), Corners(C), Pen(P), Filled(F), Begin(B), End(E), a1(s1), a2(s2) {}
};

std::vector<Shape> Table() {
    std::vector<Shape> T;
    using A = TRSVArrowShape;
    for (int32_t w : {1, 3, 5, 9})
        T.push_back({"line w" + std::to_string(w),
                     rskLINE,
                     {40, 60, 340, 220},
                     w,
                     false,
                     A::rssInArrow,
                     A::rssOutArrow});
    T.push_back({"line flat w2", rskLINE, {30, 150, 370, 150}, 2, false, A::rssNone, A::rssOutArrow});
    T.push_back({"box clear w3", rskBOX, {50, 40, 330, 250}, 3});
    T.push_back({"box filled w1", rskBOX, {60, 50, 300, 200}, 1, true});
    T.push_back({"box half", rskBOX, {60, 50, 300, 200}, 1, true});
    T.back().Transparency = 128;
    T.push_back({"ellipse clear w4", rskELLIPSE, {40, 30, 360, 270}, 4});
    T.push_back({"ellipse filled", rskELLIPSE, {80, 60, 320, 240}, 1, true});
    T.push_back({"arc 0-pi w5", rskARC, {60, 40, 340, 260}, 5, false, A::rssNone, A::rssNone, 0, M_PI});
    T.push_back({"arc 1-5 w5", rskARC, {60, 40, 340, 260}, 5, false, A::rssNone, A::rssNone, 1, 5});
    T.push_back({"arc 4-2 w7", rskARC, {60, 40, 340, 260}, 7, false, A::rssNone, A::rssNone, 4, 2});
    T.push_back({"polyline open w5", rskPOLYLINE, {}, 5});
    T.back().Points = {{30, 40}, {200, 260}, {250, 60}, {370, 250}};
    T.push_back({"polygon filled w3", rskPOLYLINE, {}, 3, true});
    T.back().Points = {{40, 250}, {200, 30}, {360, 250}, {200, 180}};
    T.back().Closed = true;
    // Thin strokes are mostly edge. A 1-pixel pen puts one pixel of ink on every step along
    // the line (see OnePixelLinesHaveOnePixelPerStep), an SVG stroke of width 1 puts
    // sqrt(1 + slope^2) of a pixel on every column (8 % more here), and librsvg spreads a
    // row-filling stroke into the rows beside it.
    for (Shape& s : T) {
        if (s.Name == "line w1")
            s.MinIoU = 0.885;
        else if (s.Name == "line flat w2")
            s.MinIoU = 0.96;
        else if (s.Name == "line w3" || s.Name == "ellipse clear w4" || s.Name == "box half" ||
                 s.Name == "arc 4-2 w7")
            s.MinIoU = 0.985;
    }
    return T;
}

// The same geometry with pixel centres at half-pixel positions.
std::string Svg(const Shape& s) {
    std::ostringstream o;
    const double op = s.Transparency / 255.0;
    o << "<svg xmlns='http://www.w3.org/2000/svg' width='400' height='300'>"
      << "<rect width='400' height='300' fill='white'/>";
    const double x1 = s.Corners.Left + 0.5, y1 = s.Corners.Top + 0.5, x2 = s.Corners.Right + 0.5,
                 y2 = s.Corners.Bottom + 0.5;
    const std::string Stroke = "stroke='black' stroke-width='" + std::to_string(s.Pen) + "'";
    const std::string Fill = s.Filled ? "fill='black'" : "fill='none'";
    o << "<g opacity='" << op << "'>";
    switch (s.Kind) {
    case rskLINE: {
        o << "<line x1='" << x1 << "' y1='" << y1 << "' x2='" << x2 << "' y2='" << y2 << "' " << Stroke
          << (s.Pen > 1 ? " stroke-linecap='round'" : "") << "/>";
        for (const auto& [From, To, Sh] : {std::tuple{TPoint(s.Corners.Right, s.Corners.Bottom),
                                                      TPoint(s.Corners.Left, s.Corners.Top), s.Begin},
                                           std::tuple{TPoint(s.Corners.Left, s.Corners.Top),
                                                      TPoint(s.Corners.Right, s.Corners.Bottom), s.End}}) {
            TPoint H[3];
            if (!CalcArrowHead(From, To, Sh, 10, 20, H))
                continue;
            o << "<polygon points='";
            for (const TPoint& p : H)
                o << p.X + 0.5 << "," << p.Y + 0.5 << " ";
            o << "' fill='none' stroke='black' stroke-width='" << s.Pen << "' stroke-linejoin='"
              << (s.Pen > 1 ? "round" : "miter") << "'/>";
        }
        break;
    }
    case rskBOX:
        if (s.Filled)
            o << "<rect x='" << s.Corners.Left << "' y='" << s.Corners.Top << "' width='"
              << s.Corners.Width() + 1 << "' height='" << s.Corners.Height() + 1 << "' fill='black'/>";
        o << "<rect x='" << x1 << "' y='" << y1 << "' width='" << s.Corners.Width() << "' height='"
          << s.Corners.Height() << "' fill='none' " << Stroke << "/>";
        break;
    case rskELLIPSE:
        o << "<ellipse cx='" << (x1 + x2) / 2 << "' cy='" << (y1 + y2) / 2 << "' rx='" << (x2 - x1) / 2
          << "' ry='" << (y2 - y1) / 2 << "' " << Fill << " " << Stroke << "/>";
        break;
    case rskARC: {
        const double rx = (x2 - x1) / 2, ry = (y2 - y1) / 2, cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
        // Counter-clockwise on the screen from the start angle's ray to the end angle's.
        const auto Ray = [&](double a) {
            const double px = s.Corners.Left + std::trunc(std::cos(a) * rx + rx) + 0.5 - cx;
            const double py = s.Corners.Top + std::trunc(std::sin(a) * ry + ry) + 0.5 - cy;
            return std::atan2(py, px);
        };
        double t1 = Ray(s.a1), t2 = Ray(s.a2);
        double sweep = t1 - t2; // screen angles grow clockwise
        while (sweep <= 0)
            sweep += 2 * M_PI;
        const auto Pt = [&](double t) {
            // The point of the ellipse on the ray of screen angle t.
            const double c = std::cos(t), sn = std::sin(t);
            const double r = 1 / std::sqrt(c * c / (rx * rx) + sn * sn / (ry * ry));
            return std::pair{cx + r * c, cy + r * sn};
        };
        const auto [sx, sy] = Pt(t1);
        const auto [ex, ey] = Pt(t2);
        o << "<path stroke-linecap='" << (s.Pen > 1 ? "round" : "butt") << "' d='M" << sx << "," << sy << " A"
          << rx << "," << ry << " 0 " << (sweep > M_PI ? 1 : 0) << " 0 " << ex << "," << ey
          << "' fill='none' " << Stroke << "/>";
        break;
    }
    case rskPOLYLINE: {
        o << "<" << (s.Closed ? "polygon" : "polyline") << " points='";
        for (const TPoint& p : s.Points)
            o << p.X + 0.5 << "," << p.Y + 0.5 << " ";
        o << "' " << Fill << " " << Stroke << " stroke-linejoin='round'/>";
        break;
    }
    default:
        break;
    }
    o << "</g></svg>";
    return o.str();
}

// The darkness of every pixel (the coverage on white, times the opacity).
std::vector<int32_t> Darkness(TRSBitmap& B) {
    std::vector<int32_t> M;
    for (int32_t y = 0; y < B.Height(); ++y)
        for (int32_t x = 0; x < B.Width(); ++x)
            M.push_back(255 - At(B, x, y).g);
    return M;
}

// Intersection over union of two coverages: the sum of the smaller over the sum of the
// larger, pixel by pixel. A hard mask would hang on the half-covered pixels along every
// edge, where two good renderers differ by a few levels around one half.
double IoU(const std::vector<int32_t>& A, const std::vector<int32_t>& B) {
    int64_t I = 0, U = 0;
    for (size_t i = 0; i < A.size(); ++i) {
        I += std::min(A[i], B[i]);
        U += std::max(A[i], B[i]);
    }
    return U ? double(I) / double(U) : 1.0;
}

TEST(VectDraw, CoverageMatchesLibrsvg) {
    RS_REQUIRE_TOOLS("rsvg-convert", "convert");
    TempDir Tmp;
    double Lowest = 1;
    std::string LowestName;
    for (const Shape& s : Table()) {
        TRSVObjectStore S;
        TRSVObjectDrawer D(S);
        const int32_t h = S.AddNewObject(s.Kind, s.Corners, 0, false);
        S.SetObjPenWidth(h, s.Pen);
        S.SetObjBeginShape(h, s.Begin);
        S.SetObjEndShape(h, s.End);
        S.SetObjBrushColor(h, 0);
        S.SetObjBrushStyle(h, s.Filled ? TBrushStyle::bsSolid : TBrushStyle::bsClear);
        S.SetObjArcStartingAngle(h, s.a1);
        S.SetObjArcEndingAngle(h, s.a2);
        S.SetObjTransparency(h, s.Transparency);
        if (!s.Points.empty()) {
            S.SetObjPolylinePoints(h, s.Points);
            S.SetObjPolylineClosed(h, s.Closed);
        }
        auto Ours = Plain(400, 300, 255);
        D.DrawObjectsToBitmap(*Ours, true, false);
        const std::string SvgPath = Tmp.Path() + "/o.svg", Png = Tmp.Path() + "/o.png",
                          Ppm = Tmp.Path() + "/o.ppm";
        std::ofstream(SvgPath) << Svg(s);
        ASSERT_EQ(RunTool({"rsvg-convert", "-o", Png, SvgPath}), 0);
        ASSERT_EQ(RunTool({"convert", Png, "-background", "white", "-flatten", "-depth", "8", "PPM:" + Ppm}),
                  0);
        TRSBitmap Ref;
        ASSERT_TRUE(ReadPPM(Ppm, Ref));
        const double v = IoU(Darkness(*Ours), Darkness(Ref));
        std::printf("  %-20s IoU %.4f\n", s.Name.c_str(), v);
        if (const char* Dump = std::getenv("RS_VECT_DUMP")) {
            const std::string Base = std::string(Dump) + "/" + s.Name;
            std::ofstream f(Base + " ours.ppm", std::ios::binary);
            f << "P6 400 300 255\n";
            for (int32_t y = 0; y < 300; ++y)
                for (int32_t x = 0; x < 400; ++x) {
                    const TRGB p = At(*Ours, x, y);
                    f.put(char(p.r)).put(char(p.g)).put(char(p.b));
                }
            std::ofstream(Base + ".svg") << Svg(s);
        }
        if (v < Lowest)
            Lowest = v, LowestName = s.Name;
        EXPECT_GE(v, s.MinIoU) << s.Name;
    }
    std::printf("  lowest IoU %.4f (%s)\n", Lowest, LowestName.c_str());
}

// A picture stretched without resampling lands on the pixels ImageMagick's point filter
// picks for the same box.
TEST(VectDraw, PictureWithoutResamplingMatchesPointResize) {
    RS_REQUIRE_TOOLS("convert");
    TempDir Tmp;
    TRSBitmap Pic;
    Pic.Allocate(7, 5, TRSPixelFormat::rs24RGB);
    std::ofstream f(Tmp.Path() + "/p.ppm", std::ios::binary);
    f << "P6 7 5 255\n";
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 7; ++x) {
            const TRGB c{uint8_t(x * 36), uint8_t(y * 60), uint8_t((x * 7 + y * 13) * 5)};
            Pic.SetPixels_rs24RGB(x, y, c);
            f.put(char(c.r)).put(char(c.g)).put(char(c.b));
        }
    f.close();
    for (const TSize Size : {TSize{23, 17}, TSize{5, 3}, TSize{14, 10}}) {
        TRSVObjectStore S;
        TRSVObjectDrawer D(S);
        D.BitmapResampleFilter = TResampleFilter::rfNone;
        const int32_t h = S.AddNewObject(rskBITMAP, {3, 2, 3 + Size.cx - 1, 2 + Size.cy - 1}, 0, false);
        S.SetObjBitmap(h, &Pic);
        auto Ours = Plain(40, 30, 255);
        D.DrawObjectsToBitmap(*Ours, false, false);
        const std::string Out = Tmp.Path() + "/r.ppm";
        ASSERT_EQ(RunTool({"convert", Tmp.Path() + "/p.ppm", "-filter", "point", "-resize",
                           std::to_string(Size.cx) + "x" + std::to_string(Size.cy) + "!", "PPM:" + Out}),
                  0);
        TRSBitmap Ref;
        ASSERT_TRUE(ReadPPM(Out, Ref));
        int Diff = 0;
        for (int32_t y = 0; y < Size.cy; ++y)
            for (int32_t x = 0; x < Size.cx; ++x)
                Diff += !(At(*Ours, x + 3, y + 2) == At(Ref, x, y));
        EXPECT_EQ(Diff, 0) << Size.cx << "x" << Size.cy;
        EXPECT_EQ(At(*Ours, 2, 2), (TRGB{255, 255, 255}));
    }
}

// Pictures whose box reaches far past the target, up to the ends of the integers, draw the
// part inside it, each pixel the picture pixel under its centre (a box past +-2^29 drawn as if
// it ended there, which moves no pixel of these), with their border rings, and
// take no memory or time for the rest (the coordinate tables once covered the whole box: 5 GB
// for one box; its rings were walked pixel by pixel; the next pixel after the integers' last
// overflowed).
TEST(VectDraw, PicturesFarPastTheTargetDrawTheirVisiblePart) {
    TRSBitmap Pic;
    Pic.Allocate(7, 5, TRSPixelFormat::rs24RGB);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 7; ++x)
            Pic.SetPixels_rs24RGB(x, y, TRGB{uint8_t(x * 36), uint8_t(y * 60), uint8_t(200 - x * 20 - y)});
    const int32_t kMax = 2147483647, kMin = -2147483647 - 1;
    struct TCase {
        TRect Box;
        bool Border, Antialias;
    };
    const TCase cases[] = {
        {{-20, -10, 59, 39}, false, false},
        {{-500000000, -450000000, 500000000, 530000000}, false, false},
        {{kMin, kMin, kMax, kMax}, false, false},
        {{kMin, kMin, kMax, kMax}, true, false},
        {{-5, -7, kMax, kMax}, true, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Box.Left) + ", " + std::to_string(c.Box.Top) + ", " +
                     std::to_string(c.Box.Right) + ", " + std::to_string(c.Box.Bottom));
        TRSVObjectStore S;
        TRSVObjectDrawer D(S);
        D.BitmapResampleFilter = TResampleFilter::rfNone;
        const int32_t h = S.AddNewObject(rskBITMAP, c.Box, 0x0000FF, false);
        S.SetObjBitmap(h, &Pic);
        S.SetObjBitmapBorder(h, c.Border);
        S.SetObjPenWidth(h, 2);
        auto T = Plain(40, 30, 255);
        D.DrawObjectsToBitmap(*T, c.Antialias, false);
        if (c.Antialias)
            continue; // drawn, in its time and memory; the pixels are the supersampled ones
        const int64_t dw = int64_t{c.Box.Right} - c.Box.Left + 1, dh = int64_t{c.Box.Bottom} - c.Box.Top + 1;
        int bad = 0;
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t x = 0; x < 40; ++x) {
                // The rings lie on the box's edges, all outside the target here but for the
                // first case, which has none.
                const int64_t i = x - int64_t{c.Box.Left}, j = y - int64_t{c.Box.Top};
                const int32_t sx = int32_t(std::min<__int128>((__int128(2 * i + 1) * 7) / (2 * dw), 6));
                const int32_t sy = int32_t(std::min<__int128>((__int128(2 * j + 1) * 5) / (2 * dh), 4));
                bad += !(At(*T, x, y) == Pic.GetPixels(sx, sy));
            }
        EXPECT_EQ(bad, 0);
    }
}

// Objects spanning the integers' whole range: a polyline gives its points back (the scale of
// its width overflowed), a memo draws (its size overflowed), an ellipse and a box draw.
TEST(VectDraw, ObjectsSpanningTheIntegersDrawAndGiveTheirPointsBack) {
    const int32_t kMax = 2147483647, kMin = -2147483647 - 1;
    TRSVObjectStore S;
    TRSVObjectDrawer D(S);
    const int32_t poly = S.AddNewObject(rskPOLYLINE, TRect(0, 0, 1, 1), 0xFF0000, false);
    S.SetObjPolylinePoints(poly, {{kMin + 5, 3}, {10, kMax - 5}, {kMax - 3, kMin + 1}});
    EXPECT_EQ(S.GetObjPolylinePoints(poly, 0), (TPoint{kMin + 5, 3}));
    EXPECT_EQ(S.GetObjPolylinePoints(poly, 2), (TPoint{kMax - 3, kMin + 1}));
    S.AddNewObject(rskMEMO, TRect(kMin, kMin, kMax, kMax), 0x00FF00, false);
    S.AddNewObject(rskELLIPSE, TRect(kMin, -10, kMax, 50), 0x0000FF, false);
    S.AddNewObject(rskBOX, TRect(-3, kMin, kMax, 20), 0x00FFFF, false);
    for (const bool Antialias : {false, true}) {
        auto T = Plain(40, 30, 255);
        D.DrawObjectsToBitmap(*T, Antialias, false);
    }
}

// A picture object whose box spans nearly the whole Integer range, drawn without resampling
// and with a border far wider than the target: only the box's pixels inside the target are
// visited (the tables of the whole box took gigabytes, the rings billions of steps). The
// left half of a red-and-blue picture lies left of x = 0, so the target is all blue; a
// border of a billion pixels covers it all.
TEST(VectDraw, PictureBoxesBeyondTheTarget) {
    TRSBitmap Pic;
    Pic.Allocate(2, 1, TRSPixelFormat::rs24RGB);
    Pic.SetPixels_rs24RGB(0, 0, TRGB{255, 0, 0});
    Pic.SetPixels_rs24RGB(1, 0, TRGB{0, 0, 255});
    TRSVObjectStore S;
    TRSVObjectDrawer D(S);
    D.BitmapResampleFilter = TResampleFilter::rfNone;
    const int32_t h = S.AddNewObject(rskBITMAP, {-2000000000, -5, 1999999999, 14}, 0, false);
    S.SetObjBitmap(h, &Pic);
    auto T = Plain(20, 10, 255);
    D.DrawObjectsToBitmap(*T, false, false);
    for (const TPoint P : {TPoint{0, 0}, TPoint{19, 9}, TPoint{7, 4}})
        EXPECT_EQ(At(*T, P.X, P.Y), (TRGB{0, 0, 255})) << P.X << "," << P.Y;
    S.SetObjBitmapBorder(h, true);
    S.SetObjPenWidth(h, 1000000000);
    S.SetObjPenColor(h, 0x00FF00);
    D.DrawObjectsToBitmap(*T, false, false);
    EXPECT_EQ(At(*T, 7, 4), (TRGB{0, 255, 0}));
    EXPECT_EQ(At(*T, 19, 0), (TRGB{0, 255, 0}));
}

// A pen of width 1 follows the window system's thin line: every step along the major axis
// carries exactly one pixel of ink, split between the two pixels the line's centre falls
// between in proportion to where it passes (the box filter of a band one pixel high). An SVG
// stroke of width 1 carries sqrt(1 + slope^2) pixels a column instead, which is why a
// drawing by librsvg matches thin lines less well than wide ones.
TEST(VectDraw, OnePixelLinesHaveOnePixelPerStep) {
    for (const TRect Line : {TRect(40, 60, 340, 220), TRect(40, 220, 340, 60), TRect(60, 20, 180, 280)}) {
        TRSVObjectStore S;
        TRSVObjectDrawer D(S);
        S.AddNewObject(rskLINE, Line, 0, false);
        auto B = Plain(400, 300, 255);
        D.DrawObjectsToBitmap(*B, true, false);
        const bool XMajor = std::abs(Line.Right - Line.Left) >= std::abs(Line.Bottom - Line.Top);
        const int32_t From = XMajor ? std::min(Line.Left, Line.Right) : std::min(Line.Top, Line.Bottom);
        const int32_t To = XMajor ? std::max(Line.Left, Line.Right) : std::max(Line.Top, Line.Bottom);
        for (int32_t m = From + 10; m <= To - 10; ++m) {
            // The line's centre on this step, in the minor axis.
            const double t = XMajor ? double(m - Line.Left) / (Line.Right - Line.Left)
                                    : double(m - Line.Top) / (Line.Bottom - Line.Top);
            const double c =
                XMajor ? Line.Top + t * (Line.Bottom - Line.Top) : Line.Left + t * (Line.Right - Line.Left);
            double Ink = 0, Moment = 0;
            for (int32_t n = 0; n < (XMajor ? 300 : 400); ++n) {
                const int32_t v = 255 - At(*B, XMajor ? m : n, XMajor ? n : m).g;
                Ink += v, Moment += double(v) * n;
            }
            ASSERT_NEAR(Ink, 255, 3) << m;
            EXPECT_NEAR(Moment / Ink, c, 0.03) << m;
        }
    }
}

// An angle shows its value by its turn and draws its arc on the side of that value; with
// the small side shown a reflex angle reads as its smaller one and the arc turns round.
TEST(VectDraw, AnglesShowTheirValueOnTheirArcSide) {
    TRSVObjectStore S;
    TRSVObjectDrawer D(S);
    const int32_t h = S.AddNewObject(rskANGLE, {0, 0, 0, 0}, 0, false);
    S.SetObjAnglePoints(h, {{250, 150}, {150, 150}, {150, 250}});
    for (const bool Small : {false, true}) {
        D.ObjAngleShowSmall = Small;
        auto B = Plain(300, 300, 255);
        D.DrawObjectsToBitmap(*B, true, false);
        const std::string Label = D.AngleLabel(S.GetObjRecord(h));
        ASSERT_TRUE(Label == "90.00\xC2\xB0" || Label == "270.00\xC2\xB0") << Label;
        EXPECT_TRUE(!Small || Label == "90.00\xC2\xB0");
        // The arc, a quarter of the arms (25 pixels), between the arms or round the outside.
        const bool Inner = Label == "90.00\xC2\xB0";
        const auto Darkest = [&](int32_t x, int32_t y) { // of the 2 x 2 pixels from (x, y)
            return std::min({At(*B, x, y).g, At(*B, x + 1, y).g, At(*B, x, y + 1).g, At(*B, x + 1, y + 1).g});
        };
        EXPECT_LT(Darkest(Inner ? 167 : 131, Inner ? 167 : 131), 220) << Small;
        EXPECT_EQ(Darkest(Inner ? 131 : 167, Inner ? 131 : 167), 255) << Small;
        EXPECT_LT(At(*B, 200, 150).g, 100); // the arms
        EXPECT_LT(At(*B, 150, 200).g, 100);
    }
    // An angle being entered draws only the arms it has.
    S.SetObjAnglePoints(h, {{250, 150}, {-1000000, -1000000}, {-1000000, -1000000}});
    auto B = Plain(300, 300, 255);
    D.DrawObjectsToBitmap(*B, true, false);
    EXPECT_EQ(At(*B, 200, 150).g, 255);
}

// A text is placed in its box by its alignment, centred vertically, turned by its
// escapement; the one edited in place shows only a frame.
TEST(VectDraw, TextsByAlignmentAndEscapement) {
    struct Case {
        TRSAlignment Align;
        int32_t Escapement;
        int32_t InkLeftMin, InkLeftMax, InkRightMin, InkRightMax;
        bool Upright; // taller than wide
    };
    using enum TRSAlignment;
    const Case Cases[] = {
        {rsjLeft, 0, 10, 16, 0, 200, false},
        {rsjRight, 0, 0, 300, 190, 200, false},
        {rsjCenter, 0, 30, 300, 0, 180, false},
        {rsjLeft, 900, 10, 40, 0, 60, true},
    };
    for (const Case& c : Cases) {
        TRSVObjectStore S;
        TRSVObjectDrawer D(S);
        const int32_t h = S.AddNewObject(rskTEXT, {10, 10, 200, 90}, 0, false);
        S.SetObjText(h, u"Hello");
        S.SetObjFontName(h, u"DejaVu Sans");
        TLogFontW F = *S.GetObjRecord(h).LogFont;
        F.lfHeight = -20;
        F.lfEscapement = c.Escapement;
        S.SetObjFont(h, F, 0);
        S.SetObjPenStyle(h, TPenStyle::psClear);
        S.SetObjTextAlign(h, c.Align);
        auto B = Plain(300, 100, 255);
        D.DrawObjectsToBitmap(*B, true, false);
        TRect Ink(1000, 1000, -1, -1);
        for (int32_t y = 0; y < 100; ++y)
            for (int32_t x = 0; x < 300; ++x)
                if (At(*B, x, y).g < 128)
                    Ink = {std::min(Ink.Left, x), std::min(Ink.Top, y), std::max(Ink.Right, x),
                           std::max(Ink.Bottom, y)};
        ASSERT_GE(Ink.Right, Ink.Left) << int(c.Align) << " " << c.Escapement;
        EXPECT_GE(Ink.Left, c.InkLeftMin);
        EXPECT_LE(Ink.Left, c.InkLeftMax);
        EXPECT_GE(Ink.Right, c.InkRightMin);
        EXPECT_LE(Ink.Right, c.InkRightMax);
        EXPECT_GE(Ink.Top, 10); // inside the box
        EXPECT_LE(Ink.Bottom, 90);
        EXPECT_EQ(Ink.Bottom - Ink.Top > Ink.Right - Ink.Left, c.Upright);
        if (c.Escapement == 0) { // centred vertically
            EXPECT_NEAR((Ink.Top + Ink.Bottom) / 2.0, 50, 6);
        }
        if (c.Align == rsjCenter) {
            EXPECT_NEAR((Ink.Left + Ink.Right) / 2.0, 105, 4);
        }
        // Being edited: the frame around the box and no text.
        D.EditingObject = h;
        B = Plain(300, 100, 255);
        D.DrawObjectsToBitmap(*B, true, false);
        EXPECT_EQ(At(*B, 40, 50).g, 255);
    }
}

// A line label's box lies beside the end it labels, away from the other end, holds the text
// and is kept in bitmap pixels for picking.
TEST(VectDraw, LineLabelsBesideTheirEnd) {
    for (const TRSLabelPos Pos : {TRSLabelPos::rslEnd, TRSLabelPos::rslBegin}) {
        TRSVObjectStore S;
        TRSVObjectDrawer D(S);
        const int32_t h = S.AddNewObject(rskLINELABEL, {60, 60, 160, 90}, 0, false);
        S.SetObjText(h, u"Label");
        S.SetObjFontName(h, u"DejaVu Sans");
        S.SetObjLabelPos(h, Pos);
        S.SetObjLabelBrushColor(h, 0x00FFFF); // yellow
        auto B = Plain(300, 200, 255);
        D.DrawObjectsToBitmap(*B, true, false);
        const TRect L = S.GetObjRecord(h).DrawnLabelBox;
        ASSERT_GT(L.Right - L.Left, 20);
        ASSERT_GT(L.Bottom - L.Top, 8);
        if (Pos == TRSLabelPos::rslEnd) {
            EXPECT_EQ(L.Left, 160);
            EXPECT_EQ(L.Top, 90);
        } else {
            EXPECT_EQ(L.Right, 60);
            EXPECT_EQ(L.Bottom, 60);
        }
        // Yellow inside, some text in it, white outside.
        int32_t Yellow = 0, Text = 0;
        for (int32_t y = L.Top + 1; y < L.Bottom; ++y)
            for (int32_t x = L.Left + 1; x < L.Right; ++x) {
                const TRGB p = At(*B, x, y);
                Yellow += p.b < 50 && p.g > 200 && p.r > 200;
                Text += p.g < 100;
            }
        EXPECT_GT(Yellow, (L.Right - L.Left) * (L.Bottom - L.Top) / 3);
        EXPECT_GT(Text, 10);
        EXPECT_EQ(At(*B, L.Right + 3, L.Bottom + 3).g, 255);
    }
}

// A dimension line shows bars across its ends and its measured length along it; a scale
// shows ticks of three lengths every tenth of the unit.
TEST(VectDraw, RulersAsDimensionLinesAndScales) {
    TRSVObjectStore S;
    TRSVObjectDrawer D(S);
    const int32_t h = S.AddNewObject(rskRULER, {40, 100, 240, 100}, 0, false);
    S.SetObjFontName(h, u"DejaVu Sans");
    double Measured = -1;
    D.PresentMeasure = [&](std::string& Text, double Value) {
        Measured = Value;
        Text = "WWWW";
    };
    auto B = Plain(300, 200, 255);
    D.DrawObjectsToBitmap(*B, true, false);
    EXPECT_DOUBLE_EQ(Measured, 200);
    EXPECT_LT(At(*B, 40, 93).g, 100); // the bars across the ends
    EXPECT_LT(At(*B, 240, 107).g, 100);
    TRect Ink(1000, 1000, -1, -1);
    for (int32_t y = 102; y < 200; ++y)
        for (int32_t x = 0; x < 300; ++x)
            if (At(*B, x, y).g < 128 && !(x <= 41 || x >= 239))
                Ink = {std::min(Ink.Left, x), std::min(Ink.Top, y), std::max(Ink.Right, x),
                       std::max(Ink.Bottom, y)};
    ASSERT_GE(Ink.Right, Ink.Left); // the text below the line, in its middle
    EXPECT_NEAR((Ink.Left + Ink.Right) / 2.0, 140, 4);
    EXPECT_LT(Ink.Top, 115);

    // A scale whose unit is 100 pixels: a tick every 10 pixels.
    S.SetObjRulerType(h, TRSVRulerType::rsrtRuler);
    D.MeasureLength = [](int32_t, int32_t, int32_t x2, int32_t y2, TRSUnits) { return 0.01 * (x2 + y2); };
    B = Plain(300, 200, 255);
    D.DrawObjectsToBitmap(*B, true, false);
    struct Tick {
        int32_t x, Half;
    };
    for (const Tick t : {Tick{40, 12}, Tick{50, 6}, Tick{90, 8}, Tick{140, 12}}) {
        EXPECT_LT(At(*B, t.x, 100 - t.Half + 1).g, 128) << t.x;
        EXPECT_EQ(At(*B, t.x, 100 - t.Half - 2).g, 255) << t.x;
    }
}

// The ink box of the pixels darker than half.
TRect InkBox(TRSBitmap& B) {
    TRect Ink(1000000, 1000000, -1, -1);
    for (int32_t y = 0; y < B.Height(); ++y)
        for (int32_t x = 0; x < B.Width(); ++x)
            if (At(B, x, y).g < 128)
                Ink = {std::min(Ink.Left, x), std::min(Ink.Top, y), std::max(Ink.Right, x),
                       std::max(Ink.Bottom, y)};
    return Ink;
}

// A text object in DejaVu Sans of height -20 at the given corners.
int32_t PinnedText(TRSVObjectStore& S, const TRect& Corners, const std::u16string& Text) {
    const int32_t h = S.AddNewObject(rskTEXT, Corners, 0, false);
    S.SetObjFontName(h, u"DejaVu Sans");
    S.SetObjFontHeight(h, -20);
    S.SetObjText(h, Text);
    S.SetObjPenStyle(h, TPenStyle::psClear);
    return h;
}

// Texts on a curve: stretched along it, every character lies on the curve from end to end;
// without stretching, a curve shorter than the text drops the tail; a vertical curve turns
// the characters with it.
TEST(VectDraw, CurvedTextsFollowTheirCurve) {
    struct Case {
        const char* Name;
        TRSCurve Shape;
        bool Forward, Stretch;
        int32_t InkRightMin, InkRightMax;
        bool Upright;
    };
    using enum TRSCurve;
    // The box runs from x 20 to 220; "ABCDEFGHKL" is about 130 pixels wide in this font.
    const Case Cases[] = {
        {"stretched", rscHorizontal, true, true, 201, 232, false},
        {"own width", rscHorizontal, true, false, 130, 165, false},
        {"vertical", rscVertical, false, true, 0, 1000, true},
    };
    for (const Case& c : Cases) {
        TRSVObjectStore S;
        TRSVObjectDrawer D(S);
        const int32_t h = PinnedText(S, {20, 20, 220, 180}, u"ABCDEFGHKL");
        S.SetObjTextCurveShape(h, c.Shape, 0, c.Forward);
        S.SetObjTextCurveStretch(h, c.Stretch);
        auto B = Plain(300, 220, 255);
        D.DrawObjectsToBitmap(*B, true, false);
        const TRect Ink = InkBox(*B);
        ASSERT_GE(Ink.Right, Ink.Left) << c.Name;
        EXPECT_GE(Ink.Right, c.InkRightMin) << c.Name;
        EXPECT_LE(Ink.Right, c.InkRightMax) << c.Name;
        EXPECT_EQ(Ink.Bottom - Ink.Top > Ink.Right - Ink.Left, c.Upright) << c.Name;
        if (c.Shape == rscHorizontal) { // baselines on the middle line, starting at the left
            EXPECT_LE(Ink.Bottom, 102) << c.Name;
            EXPECT_GE(Ink.Bottom, 96) << c.Name;
            EXPECT_LE(Ink.Left, 30) << c.Name;
        } else { // the column reads upwards along x 120, the tops of the glyphs to the left
            EXPECT_LE(Ink.Right, 122) << c.Name;
            EXPECT_GE(Ink.Left, 96) << c.Name;
            EXPECT_GT(Ink.Bottom - Ink.Top, 140) << c.Name;
        }
        // The drawn bounds hold the ink.
        const TRect DB = D.GetObjDrawnBounds(h);
        EXPECT_LE(DB.Left, Ink.Left) << c.Name;
        EXPECT_GE(DB.Right, Ink.Right) << c.Name;
        EXPECT_LE(DB.Top, Ink.Top) << c.Name;
        EXPECT_GE(DB.Bottom, Ink.Bottom) << c.Name;
    }
    // Without stretching the characters keep their own advance: the same text on a longer
    // straight curve ends where the one on the exact curve ended, whatever the curve's length.
    TRSVObjectStore S;
    TRSVObjectDrawer D(S);
    const int32_t h = PinnedText(S, {20, 20, 420, 180}, u"ABCDEFGHKL");
    S.SetObjTextCurveShape(h, TRSCurve::rscHorizontal, 0, true);
    S.SetObjTextCurveStretch(h, false);
    auto B = Plain(450, 220, 255);
    D.DrawObjectsToBitmap(*B, true, false);
    EXPECT_LT(InkBox(*B).Right, 170);
}

// The curve shapes: one point per degree with both ends, in the box's fractions.
TEST(VectDraw, TextCurveShapes) {
    using enum TRSCurve;
    TRSVObjectStore S;
    const int32_t h = S.AddNewObject(rskTEXT, {0, 0, 100, 100}, 0, false);
    struct Case {
        TRSCurve Shape;
        int32_t Phase;
        bool Forward;
        size_t Count;
        TDPoint First, Last;
    };
    const Case Cases[] = {
        {rscEllipse, 0, false, 361, {0.5, 1}, {0.5, 1}},
        {rscEllipse, 90, true, 361, {1, 0.5}, {1, 0.5}},
        {rscArc, 0, false, 181, {0, 0.5}, {1, 0.5}},
        {rscArc, 0, true, 181, {1, 0.5}, {0, 0.5}},
        {rscCosine, 0, true, 361, {1 / 360.0, 1}, {361 / 360.0, 1}},
        {rscVertical, 0, true, 2, {0.5, 0}, {0.5, 1}},
        {rscHorizontal, 0, false, 2, {1, 0.5}, {0, 0.5}},
        {rscNone, 0, false, 0, {}, {}},
    };
    for (const Case& c : Cases) {
        S.SetObjTextCurveShape(h, c.Shape, c.Phase, c.Forward);
        const auto& P = S.GetObjRecord(h).CurvedPos;
        ASSERT_EQ(P.size(), c.Count) << int(c.Shape);
        if (P.empty())
            continue;
        EXPECT_NEAR(P.front().X, c.First.X, 1e-9) << int(c.Shape);
        EXPECT_NEAR(P.front().Y, c.First.Y, 1e-9) << int(c.Shape);
        EXPECT_NEAR(P.back().X, c.Last.X, 1e-9) << int(c.Shape);
        EXPECT_NEAR(P.back().Y, c.Last.Y, 1e-9) << int(c.Shape);
    }
    // From a polyline: fractions of its base box; a flat base box maps that axis to 0.
    const int32_t p = S.AddNewObject(rskPOLYLINE, {}, 0, false);
    S.SetObjPolylinePoints(p, {{10, 20}, {30, 20}, {50, 20}});
    S.SetObjTextCurveFromPolyline(h, p);
    const auto& P = S.GetObjRecord(h).CurvedPos;
    ASSERT_EQ(P.size(), 3u);
    EXPECT_DOUBLE_EQ(P[1].X, 0.5);
    EXPECT_DOUBLE_EQ(P[2].X, 1.0);
    EXPECT_DOUBLE_EQ(P[1].Y, 0.0);
    S.SetObjTextCurve(h, 0.25, 0.75);
    EXPECT_EQ(S.GetObjRecord(h).CurvedLen(), 4);
}

// A text that follows its size takes the extent of its text in its font whenever its text
// is set; one on a curve keeps its box.
TEST(VectDraw, SelfSizingTextTakesItsTextExtent) {
    TRSVObjectStore S;
    const int32_t h = PinnedText(S, {30, 40, 31, 41}, u"");
    S.SetObjTextAutoSize(h, true);
    S.SetObjText(h, u"Hello, world");
    TRSEmptyCanvas C;
    SelectObjectFont(C, *S.GetObjRecord(h).LogFont, -20, 0);
    const TSize Ext = C.TextExtent("Hello, world");
    ASSERT_GT(Ext.cx, 60);
    EXPECT_EQ(S.GetObjRecord(h).x2, 30 + Ext.cx);
    EXPECT_EQ(S.GetObjRecord(h).y2, 40 + Ext.cy);
    S.SetObjTextCurveShape(h, TRSCurve::rscHorizontal, 0, true);
    S.SetObjText(h, u"Hi");
    EXPECT_EQ(S.GetObjRecord(h).x2, 30 + Ext.cx);
    // Without the flag the box stays.
    const int32_t k = PinnedText(S, {30, 40, 50, 60}, u"Hello, world");
    EXPECT_EQ(S.GetObjRecord(k).x2, 50);
}

// The drawn bounds of kinds that draw beyond their corners hold what they draw; the other
// kinds answer their ordered corners, and the record's last drawn area stays.
TEST(VectDraw, DrawnBoundsOfTextKinds) {
    TRSVObjectStore S;
    TRSVObjectDrawer D(S);
    const int32_t Text = PinnedText(S, {20, 20, 60, 50}, u"A text wider than its box");
    const int32_t Label = S.AddNewObject(rskLINELABEL, {100, 100, 150, 120}, 0, false);
    S.SetObjFontName(Label, u"DejaVu Sans");
    S.SetObjText(Label, u"Label");
    const int32_t Ruler = S.AddNewObject(rskRULER, {40, 150, 240, 150}, 0, false);
    S.SetObjFontName(Ruler, u"DejaVu Sans");
    const int32_t Angle = S.AddNewObject(rskANGLE, {}, 0, false);
    S.SetObjFontName(Angle, u"DejaVu Sans");
    S.SetObjAnglePoints(Angle, {{200, 60}, {150, 60}, {150, 10}});
    const int32_t Box = S.AddNewObject(rskBOX, {90, 80, 10, 5}, 0, false);
    S.GetObjRecord(Text).plim = TRect(1, 2, 3, 4);
    const TRect T = D.GetObjDrawnBounds(Text);
    EXPECT_EQ(S.GetObjRecord(Text).plim, TRect(1, 2, 3, 4));
    EXPECT_EQ(T.Left, 20);
    EXPECT_GT(T.Right, 150); // the text reaches past the box
    const TRect L = D.GetObjDrawnBounds(Label);
    EXPECT_GT(L.Right, 170); // the label beyond the end
    EXPECT_GT(L.Bottom, 125);
    const TRect R = D.GetObjDrawnBounds(Ruler);
    EXPECT_LE(R.Top, 141); // the bars across the ends
    EXPECT_GE(R.Bottom, 159);
    const TRect A = D.GetObjDrawnBounds(Angle);
    EXPECT_LE(A.Left, 150);
    EXPECT_GT(A.Right, 199);
    EXPECT_GT(A.Bottom, 60); // the value below the vertex
    EXPECT_EQ(D.GetObjDrawnBounds(Box), TRect(10, 5, 90, 80));
}

// Writes a 24-bit picture as a binary PPM (Pillow reads it for the golden comparison).
void WritePPM(TRSBitmap& B, const std::string& Name) {
    std::ofstream F(Name, std::ios::binary);
    F << "P6\n" << B.Width() << " " << B.Height() << "\n255\n";
    for (int32_t y = 0; y < B.Height(); ++y)
        for (int32_t x = 0; x < B.Width(); ++x) {
            const TRGB p = At(B, x, y);
            const char rgb[3] = {static_cast<char>(p.r), static_cast<char>(p.g), static_cast<char>(p.b)};
            F.write(rgb, 3);
        }
}

// Every text kind in DejaVu Sans in one picture against a golden one: a scale whose unit is
// 100 pixels (ticks every 10, numbered every 100), dimension lines drawn both ways reading
// horizontally, a right angle with its arc and value, labels at a line's start and end, a text
// of height 0 filling its box, a text on an arc and a two-line memo.
TEST(VectDraw, TextKindsMatchTheirGolden) {
    TRSVObjectStore S;
    TRSVObjectDrawer D(S);
    D.MeasureLength = [](int32_t x1, int32_t y1, int32_t x2, int32_t y2, TRSUnits) {
        return std::hypot(double(x2) - x1, double(y2) - y1) / 100;
    };
    S.SetObjFontName(RSV_TEMPLATE, u"DejaVu Sans");
    S.SetObjFontHeight(RSV_TEMPLATE, -13);
    S.SetObjPenColor(RSV_TEMPLATE, 0);
    const int32_t Scale = S.AddNewObject(rskRULER, {20, 40, 220, 40}, 0x800000, false);
    S.SetObjRulerType(Scale, TRSVRulerType::rsrtRuler);
    S.AddNewObject(rskRULER, {20, 90, 200, 90}, 0x000080, false);
    S.AddNewObject(rskRULER, {200, 130, 20, 130}, 0x000080, false);
    const int32_t Angle = S.AddNewObject(rskANGLE, {0, 0, 1, 1}, 0x008000, false);
    S.SetObjAnglePoints(Angle, {{330, 250}, {250, 250}, {250, 170}});
    for (const auto& [R, Pos, Text] : {std::tuple{TRect(80, 180, 200, 200), TRSLabelPos::rslBegin, u"begin"},
                                       std::tuple{TRect(20, 230, 140, 270), TRSLabelPos::rslEnd, u"end"}}) {
        const int32_t h = S.AddNewObject(rskLINELABEL, R, 0, false);
        S.SetObjLabelPos(h, Pos);
        S.SetObjText(h, Text);
    }
    const int32_t Fill = S.AddNewObject(rskTEXT, {300, 15, 410, 55}, 0x0000C0, false);
    S.SetObjFontHeight(Fill, 0);
    S.SetObjText(Fill, u"Fill");
    S.SetObjPenStyle(Fill, TPenStyle::psClear);
    const int32_t Curved = S.AddNewObject(rskTEXT, {240, 70, 410, 150}, 0x800080, false);
    S.SetObjText(Curved, u"Curved text");
    S.SetObjPenStyle(Curved, TPenStyle::psClear);
    S.SetObjTextCurveShape(Curved, TRSCurve::rscArc, 0, false); // left to right along the bottom
    const int32_t Memo = S.AddNewObject(rskMEMO, {300, 170, 415, 235}, 0, false);
    S.SetObjText(Memo, u"Memo of\ntwo lines");
    auto B = Plain(420, 300, 255);
    D.DrawObjectsToBitmap(*B, true, false);
    // Probes: the scale's long tick at 100 pixels, the angle's two arms.
    const auto Darkest = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        int32_t m = 255;
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x)
                m = std::min<int32_t>(m, At(*B, x, y).g + At(*B, x, y).r);
        return m;
    };
    EXPECT_LT(Darkest(120, 29, 120, 31), 200);
    EXPECT_LT(Darkest(300, 248, 300, 252), 200);
    EXPECT_LT(Darkest(248, 210, 252, 210), 200);
    TempDir Dir;
    const std::string Shot = Dir.File("textkinds.ppm");
    WritePPM(*B, Shot);
    ExpectFileMatchesGolden(Shot, "vector/vect_textkinds.png");
}

} // namespace rs::test::draw_test
