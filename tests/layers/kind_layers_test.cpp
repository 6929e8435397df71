// Shape, line, polyline and angle layers: their numbers (curve limits, turning a line, the
// polyline's box, measures and simplification, the angles of an angle layer), point
// editing, the lazy layouts, copying and exchanging, and the cases that used to loop or
// divide by zero.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "layer_owner_fake.h"
#include "rsdefs.h"
#include "rssettings.h"
#include "rsxbitmaps.h"
#include "rsxlayers.h"
#include "shape_standin.h"

namespace rs {
namespace kind_layers_test {

using test::TFakeLayerOwner;

// The stand-in catalogue for the drawing tests of this file, put back afterwards.
class KindLayers : public ::testing::Test {
  protected:
    void SetUp() override {
        fSaved = ShapeCatalogueHooks();
        SetShapeCatalogueHooks(test::StandInCatalogue());
        fQuality = GetGlobalSettings()->LayerCurveQuality();
    }
    void TearDown() override {
        SetShapeCatalogueHooks(fSaved);
        GetGlobalSettings()->SetLayerCurveQuality(fQuality);
    }
    TRSShapeCatalogueHooks fSaved;
    int32_t fQuality = 4;
};

// ---------------------------------------------------------------------------
// Line layer

TEST_F(KindLayers, CurveIsZeroOrAtLeastAQuarterOfAHundredth) {
    struct Case {
        double Before, Set, Stored;
    };
    const Case cases[] = {
        {0, 0.01, 0.025}, {0, -0.01, -0.025}, {0, 12, 0},  {0, -10.5, 0},
        {0.5, 0, 0},      {0, 0.5, 0.5},      {0, 10, 10}, {0, -0.025, -0.025},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Set);
        TRSLineLayer l(nullptr);
        l.SetCurve(c.Before);
        l.SetCurve(c.Set);
        EXPECT_EQ(l.Curve(), c.Stored);
    }
}

TEST_F(KindLayers, RotateLineKeepsTheFixedPoint) {
    struct Case {
        int32_t Fixed;
        TPoint Start, End;
    };
    // A line from (0, 0) to (100, 0) turned to 90 degrees (upwards on the screen).
    const Case cases[] = {
        {1, {0, 0}, {0, -100}},    // the start stays
        {2, {100, 100}, {100, 0}}, // the end stays
        {-1, {50, 50}, {50, -50}}, // about the middle
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Fixed);
        TRSLineLayer l(nullptr);
        l.RotateLine(90, c.Fixed);
        EXPECT_EQ(l.LinePoint1(), c.Start);
        EXPECT_EQ(l.LinePoint2(), c.End);
        EXPECT_NEAR(l.Rotate(), 90, 1e-9);
    }
}

TEST_F(KindLayers, WrittenRotationTurnsThePointsWhenTheyAreRead) {
    TRSLineLayer l(nullptr);
    EXPECT_EQ(l.Rotate(), 0);
    l.SetRotate(90);
    EXPECT_EQ(l.LinePoint2(), (TPoint{50, -50}));
    EXPECT_EQ(l.LinePoint1(), (TPoint{50, 50}));
    EXPECT_EQ(l.LineLength(), 100);
    l.SetRotate(180);
    EXPECT_EQ(l.LinePoint2(), (TPoint{0, 0}));
    EXPECT_NEAR(l.Rotate(), 180, 1e-9);
}

TEST_F(KindLayers, LinePointsAndTheirErrors) {
    TRSLineLayer l(nullptr);
    // A new line is horizontal and 100 long.
    EXPECT_EQ(l.LinePoint1(), (TPoint{0, 0}));
    EXPECT_EQ(l.LinePoint2(), (TPoint{100, 0}));
    EXPECT_EQ(l.LineLength(), 100);
    l.SetLinePointsEx(50, 80, 10, 20, false, false);
    EXPECT_EQ(l.LinePoints(), (TRect{10, 20, 50, 80}));
    l.SetLineLength(50);
    EXPECT_EQ(l.LinePoint1(), (TPoint{50, 80}));
    EXPECT_EQ(l.LinePoint2(), (TPoint{22, 38}));
    // Range units are 0..1000 of the points' box.
    EXPECT_EQ(l.GetPointR(0), (TPoint{1000, 1000}));
    EXPECT_EQ(l.GetPointR(1), (TPoint{0, 0}));

    std::vector<TPoint> three(3);
    EXPECT_THROW(
        try {
            l.GetPointEx(std::span<TPoint>(three), TRSPointBase::rspbBitmap);
        } catch (const ERSException& e) {
            EXPECT_STREQ(e.what(), "Array length invalid");
            throw;
        },
        ERSException);
    EXPECT_THROW(l.GetPointEx(2, TRSPointBase::rspbBitmap), ERSException);
    EXPECT_THROW(l.GetPointEx(-1, TRSPointBase::rspbBitmap), ERSException);
    EXPECT_THROW(l.SetPoints(2, 0, 0, TRSPointBase::rspbBitmap, false), ERSException);
    const TDPoint one[1] = {{1, 1}};
    EXPECT_THROW(l.SetPointsD(one, TRSPointBase::rspbBitmap, false, false), ERSException);
    // Nothing changed by the refused calls.
    EXPECT_EQ(l.LinePoint1(), (TPoint{50, 80}));
}

TEST_F(KindLayers, LineBoxFollowsPointsAndLabel) {
    TRSLineLayer l(nullptr);
    l.SetLinePointsEx(10, 20, 110, 20, false, false);
    l.SetLineWidth(3);
    l.Update();
    // The box is the points' box grown by what the line's width needs.
    EXPECT_LT(l.PosX(), 10);
    EXPECT_LT(l.PosY(), 20);
    EXPECT_GT(l.Width(), 100);
    const int32_t h0 = l.Height();
    EXPECT_LT(h0, 20);
    // An end arrow needs more room, a label at the end more again.
    l.SetEndShape(TRSLineEndShape::rsesArrow);
    const int32_t h1 = l.Height();
    EXPECT_GT(h1, h0);
    l.SetEndShape(TRSLineEndShape::rsesNone);
    const int32_t w0 = l.Width();
    l.LabelFont().SetName("DejaVu Sans");
    l.SetLabelText("A long label");
    l.Update();
    // The label sits centred on an end: half of it widens the box.
    const TRect lr = l.LabelRect();
    EXPECT_GT(lr.Right - lr.Left, 40);
    EXPECT_GE(l.Width(), w0 + (lr.Right - lr.Left) / 2 - 3);
    EXPECT_GT(l.Height(), h0);
    // Moving the box moves the points.
    const int32_t x = l.PosX();
    l.SetPosX(x + 7);
    EXPECT_EQ(l.LinePoint1(), (TPoint{17, 20}));
    EXPECT_EQ(l.LinePoint2(), (TPoint{117, 20}));
    EXPECT_EQ(l.PosX(), x + 7);
}

TEST_F(KindLayers, LineResizeMovesTheFartherPoint) {
    TRSLineLayer l(nullptr);
    l.SetLinePointsEx(100, 50, 0, 0, false, false);
    l.Update();
    const int32_t w = l.Width(), h = l.Height();
    l.SetWidth(w + 20);
    l.SetHeight(h + 10);
    EXPECT_EQ(l.LinePoint1(), (TPoint{120, 60}));
    EXPECT_EQ(l.LinePoint2(), (TPoint{0, 0}));
    EXPECT_EQ(l.Width(), w + 20);
    // Shrinking stops at the margins plus the line width.
    l.SetWidth(0);
    EXPECT_GE(l.Width(), l.MinWidth());
}

TEST_F(KindLayers, LineBorderAndFillAccessorsServeTheLine) {
    TRSLineLayer l(nullptr);
    l.SetBorderColor(clRed);
    l.SetBorderWidth(5);
    l.SetFillColor(clBlue);
    EXPECT_EQ(l.LineColor(), clRed);
    EXPECT_EQ(l.LineWidth(), 5);
    EXPECT_EQ(l.ShapeFillColor(), clBlue);
    // The label keeps its border; its fill is the common fill, which the writer set too.
    EXPECT_EQ(l.LabelBorderColor(), clBlack);
    EXPECT_EQ(l.LabelBorderWidth(), 1);
    EXPECT_EQ(l.LabelFillColor(), clBlue);
    EXPECT_EQ(l.BorderColor(), clRed);
}

// ---------------------------------------------------------------------------
// Polyline layer

std::vector<TPoint> PolyPoints(TRSPolylineLayer& P) {
    std::vector<TPoint> v;
    P.GetPointEx(v, TRSPointBase::rspbBitmap);
    return v;
}

TEST_F(KindLayers, PolylineAutoSizeGrowsByTheBorder) {
    TRSPolylineLayer p(nullptr);
    p.SetBorderWidth(4);
    const TPoint pts[] = {{10, 10}, {110, 60}};
    p.SetPoints(pts, TRSPointBase::rspbBitmap);
    p.Update();
    EXPECT_EQ(p.PosX(), 8);
    EXPECT_EQ(p.PosY(), 8);
    EXPECT_EQ(p.Width(), 104);
    EXPECT_EQ(p.Height(), 54);
    // Without AutoSize the points are fitted into a box the user sized (inset by half the
    // border).
    p.SetAutoSize(false);
    p.SetBounds(0, 0, 204, 104);
    p.Update();
    EXPECT_EQ(PolyPoints(p), (std::vector<TPoint>{{2, 2}, {202, 102}}));
    // Moving moves the points.
    p.SetPosX(10);
    EXPECT_EQ(PolyPoints(p), (std::vector<TPoint>{{12, 2}, {212, 102}}));
}

// A polyline's measuring passes (modes 2 and 3) draw nothing but record the points they
// would draw; a shape layer's return at once.
TEST_F(KindLayers, MeasuringPassesRecordThePolylinesDrawnPoints) {
    const auto nonWhite = [](TRSBitmap& B) {
        int32_t n = 0;
        for (int32_t y = 0; y < B.Height(); ++y)
            for (int32_t x = 0; x < B.Width(); ++x)
                n += B.GetPixels(x, y) != TRGB{255, 255, 255};
        return n;
    };
    const auto drawn = [&](TRSLayer& L, uint8_t Mode, int32_t& Ink) {
        TRSBitmap b;
        L.DrawLayer(b, L.Width(), L.Height(), false, false, false, Mode, false);
        Ink = nonWhite(b);
        std::vector<TPoint> r;
        for (int32_t i = 0; i < L.DrawnPointCount(); ++i)
            r.push_back(L.GetDrawnPoints(i));
        return r;
    };
    for (const double turn : {0.0, 30.0}) {
        std::vector<TPoint> got[4];
        int32_t ink[4] = {};
        for (const uint8_t mode : {3, 2, 0}) {
            TFakeLayerOwner V;
            V.AddImage(200, 200);
            auto* p = static_cast<TRSPolylineLayer*>(V.Add(std::make_unique<TRSPolylineLayer>(&V)));
            const TPoint pts[] = {{10, 10}, {90, 15}, {60, 70}, {20, 50}};
            p->SetPoints(pts, true, TRSPointBase::rspbBitmap);
            p->SetRotate(turn);
            got[mode] = drawn(*p, mode, ink[mode]);
        }
        ASSERT_EQ(got[0].size(), 4u) << turn;
        EXPECT_EQ(got[3], got[0]) << turn;
        EXPECT_EQ(got[2], got[0]) << turn;
        EXPECT_EQ(ink[3], 0);
        EXPECT_EQ(ink[2], 0);
        EXPECT_GT(ink[0], 0);
    }
    TFakeLayerOwner V;
    V.AddImage(200, 200);
    auto* s = static_cast<TRSShapeLayer*>(V.Add(std::make_unique<TRSShapeLayer>(&V)));
    s->SetShape(static_cast<TRSShape>(17));
    s->SetRotate(30);
    int32_t ink = 0;
    EXPECT_TRUE(drawn(*s, 3, ink).empty());
    EXPECT_TRUE(drawn(*s, 2, ink).empty());
    EXPECT_FALSE(drawn(*s, 0, ink).empty());
}

TEST_F(KindLayers, PolylineMeasures) {
    struct Case {
        bool Closed;
        double Length, Area;
    };
    const Case cases[] = {{false, 20, 50}, {true, 20 + std::sqrt(200.0), 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Closed);
        TRSPolylineLayer p(nullptr);
        const TPoint pts[] = {{0, 0}, {10, 0}, {10, 10}};
        p.SetPoints(pts, c.Closed, TRSPointBase::rspbBitmap);
        EXPECT_NEAR(p.CalculateLength(TRSUnits::rsuPixels), c.Length, 1e-9);
        EXPECT_NEAR(p.CalculateArea(TRSUnits::rsuPixels), c.Area, 1e-9);
    }
    TRSPolylineLayer sq(nullptr);
    const TPoint s[] = {{0, 0}, {20, 0}, {20, 10}, {0, 10}};
    sq.SetPoints(s, TRSPointBase::rspbBitmap);
    EXPECT_EQ(sq.CalculateCentroid(TRSPointBase::rspbBitmap), (TPoint{10, 5}));
    // Fewer than three points have no area; no points no length.
    TRSPolylineLayer e(nullptr);
    EXPECT_EQ(e.CalculateLength(TRSUnits::rsuPixels), 0);
    EXPECT_EQ(e.CalculateArea(TRSUnits::rsuPixels), 0);
}

TEST_F(KindLayers, PolylinePointEditing) {
    TRSPolylineLayer p(nullptr);
    p.AddPoint(5, 5, TRSPointBase::rspbBitmap, false);
    p.AddPoint(5, 5, TRSPointBase::rspbBitmap, false);
    EXPECT_EQ(p.PointCount(), 1);
    for (int i = 1; i < 5; ++i)
        p.AddPoint(5 + 10 * i, 5, TRSPointBase::rspbBitmap, false);
    EXPECT_EQ(p.PointCount(), 5);
    p.InsertPoint(-1, 0, 0, TRSPointBase::rspbBitmap);
    p.InsertPoint(1, 7, 7, TRSPointBase::rspbBitmap);
    EXPECT_EQ(PolyPoints(p),
              (std::vector<TPoint>{{0, 0}, {5, 5}, {7, 7}, {15, 5}, {25, 5}, {35, 5}, {45, 5}}));
    p.RemovePoint(0);
    p.RemovePoint(1);
    EXPECT_EQ(p.PointCount(), 5);
    p.RemovePoint(2, 100);
    EXPECT_EQ(PolyPoints(p), (std::vector<TPoint>{{5, 5}, {15, 5}}));
    // Outside indexes do nothing; reading gives (-1, -1).
    p.RemovePoint(7);
    p.SetPoint(9, 1, 1, TRSPointBase::rspbBitmap, false);
    EXPECT_EQ(p.PointCount(), 2);
    EXPECT_EQ(p.GetPoint(2, TRSPointBase::rspbBitmap), (TPoint{-1, -1}));
    EXPECT_EQ(p.GetPoint(-1, TRSPointBase::rspbBitmap), (TPoint{-1, -1}));
    // Consecutive duplicates are dropped by SetPoints.
    const TPoint d[] = {{1, 1}, {1, 1}, {2, 2}, {2, 2}, {1, 1}};
    p.SetPoints(d, TRSPointBase::rspbBitmap);
    EXPECT_EQ(PolyPoints(p), (std::vector<TPoint>{{1, 1}, {2, 2}, {1, 1}}));
    p.ClearAllPoints();
    EXPECT_EQ(p.PointCount(), 0);
}

TEST_F(KindLayers, PolylineArcsInRangeUnits) {
    GetGlobalSettings()->SetLayerCurveQuality(10);
    TRSPolylineLayer p(nullptr);
    p.SetPoints(0, 90, 0);
    ASSERT_EQ(p.PointCount(), 10);
    // A quarter of the circle of radius 500 about (500, 500), counter-clockwise from the
    // right: from (1000, 500) up to (500, 0).
    // Read before the box follows the points (Update), while range units are those of the
    // box the arc was added in.
    const TPoint first = p.GetPoint(0, TRSPointBase::rspbRange);
    const TPoint last = p.GetPoint(9, TRSPointBase::rspbRange);
    EXPECT_EQ(first, (TPoint{1000, 500}));
    EXPECT_NEAR(last.X, 500, 1);
    EXPECT_NEAR(last.Y, 0, 1);
    for (int i = 0; i < 10; ++i) {
        const TPoint q = p.GetPoint(i, TRSPointBase::rspbRange);
        EXPECT_NEAR(std::hypot(q.X - 500.0, q.Y - 500.0), 500, 2) << i;
        EXPECT_LE(q.X, 1000) << i;
        EXPECT_LE(q.Y, 500) << i;
    }
}

TEST_F(KindLayers, CurveQualityZeroCountsAsOne) {
    GetGlobalSettings()->SetLayerCurveQuality(0);
    TRSPolylineLayer p(nullptr);
    p.SetPoints(0, 90, 0);
    EXPECT_EQ(p.PointCount(), 91);
    // A half circle between two points: 180 segments of one degree.
    TRSPolylineLayer q(nullptr);
    const TPoint pts[] = {{0, 0}, {100, 0}};
    q.SetPoints(pts, TRSPointBase::rspbBitmap);
    q.InsertCurvePoints(0, 1, 0);
    EXPECT_EQ(q.PointCount(), 2 + 180);
}

TEST_F(KindLayers, SimplifyPolygonCases) {
    // A zig-zag of 41 points with teeth 10 high.
    std::vector<TPoint> zig;
    for (int i = 0; i <= 40; ++i)
        zig.push_back({i * 10, i % 2 ? 10 : 0});
    struct Case {
        int32_t MaxPoints;
        size_t Expected; // 0: unchanged
    };
    const Case cases[] = {{2, 2}, {41, 41}, {1, 0}, {0, 0}, {-5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.MaxPoints);
        TRSPolylineLayer p(nullptr);
        p.SetPoints(zig, TRSPointBase::rspbBitmap);
        p.SimplifyPolygon(c.MaxPoints);
        const auto got = PolyPoints(p);
        if (c.Expected == 0) {
            EXPECT_EQ(got, zig);
            continue;
        }
        ASSERT_EQ(got.size(), c.Expected);
        EXPECT_EQ(got.front(), zig.front());
        EXPECT_EQ(got.back(), zig.back());
    }
    // An empty polyline and one of two points are left alone.
    TRSPolylineLayer e(nullptr);
    e.SimplifyPolygon(2);
    EXPECT_EQ(e.PointCount(), 0);
    // A zig-zag with a limit of 10 keeps at most 10 points, first and last among them.
    TRSPolylineLayer p(nullptr);
    p.SetPoints(zig, TRSPointBase::rspbBitmap);
    p.SimplifyPolygon(10);
    const auto got = PolyPoints(p);
    EXPECT_LE(got.size(), 10u);
    EXPECT_EQ(got.front(), zig.front());
    EXPECT_EQ(got.back(), zig.back());
}

TEST_F(KindLayers, SimplifyPointListPasses) {
    // The radial pass drops points closer than the tolerance to the last kept one; the
    // last point always stays.
    const std::vector<TPoint> close{{0, 0}, {1, 0}, {2, 0}, {10, 0}, {11, 0}};
    EXPECT_EQ(SimplifyPointList(close, 5), (std::vector<TPoint>{{0, 0}, {11, 0}}));
    // Douglas-Peucker keeps a point farther than the tolerance from the chord only.
    const std::vector<TPoint> bump{{0, 0}, {50, 3}, {100, 0}, {150, 40}, {200, 0}};
    EXPECT_EQ(SimplifyPointList(bump, 5), (std::vector<TPoint>{{0, 0}, {100, 0}, {150, 40}, {200, 0}}));
    EXPECT_EQ(SimplifyPointList(bump, 2.9), bump);
}

TEST_F(KindLayers, SmoothJaggedEdgesStraightensAStaircase) {
    // A staircase of one-pixel steps along a diagonal, closed back along the axes.
    std::vector<TPoint> st{{0, 0}};
    for (int i = 1; i <= 20; ++i) {
        st.push_back({i, i - 1});
        st.push_back({i, i});
    }
    st.push_back({0, 20});
    TRSPolylineLayer p(nullptr);
    p.SetPoints(st, true, TRSPointBase::rspbBitmap);
    ASSERT_TRUE(p.SmoothJaggedEdges());
    EXPECT_LT(p.PointCount(), static_cast<int32_t>(st.size()));
    EXPECT_GT(p.PointCount(), 2);
    // The steps became one straight diagonal: every vertex lies on it or on the closing
    // edges, within a pixel.
    for (int i = 0; i < p.PointCount(); ++i) {
        const TPoint q = p.GetPoint(i, TRSPointBase::rspbBitmap);
        EXPECT_GE(q.X, -1);
        EXPECT_LE(q.Y, 21);
        EXPECT_LE(q.X - q.Y, 1);
    }
}

TEST_F(KindLayers, PolylineFromShapeAndLine) {
    TFakeLayerOwner owner;
    owner.AddImage(200, 200);
    auto* s = owner.Add(std::make_unique<TRSShapeLayer>(&owner));
    s->SetShape(TRSShape::rssDiamond);
    s->SetBounds(10, 20, 100, 50);
    TRSPolylineLayer p(&owner, s);
    EXPECT_TRUE(p.PolylineClosed());
    ASSERT_EQ(p.PointCount(), 4);
    p.Update();
    // The diamond's corners lie on the middles of the box's edges.
    const auto pts = PolyPoints(p);
    // Fitted into the box less half the border (1 pixel).
    EXPECT_EQ(pts[0].Y, 21);
    EXPECT_NEAR(pts[0].X, 60, 1);
    EXPECT_NEAR(pts[2].Y, 70, 1);
}

// ---------------------------------------------------------------------------
// Angle layer

TEST_F(KindLayers, NewAngleLayerMeasures270) {
    TRSAngleLayer a(nullptr);
    EXPECT_EQ(a.PointCount(), 3);
    EXPECT_DOUBLE_EQ(a.StartAngle(), 90);
    EXPECT_DOUBLE_EQ(a.EndAngle(), 0);
    EXPECT_DOUBLE_EQ(a.SweepAngle(), 270);
    EXPECT_EQ(a.FormattedLabel(), "270\xC2\xB0");
    EXPECT_EQ(a.GetDescription(), "270\xC2\xB0");
    EXPECT_TRUE(a.AspectRatioLocked());
}

TEST_F(KindLayers, AngleModesAndLabelDecimals) {
    struct Case {
        TRSAngleMode Mode;
        double Sweep;
    };
    // The new layer's angle is 270 (the reflex side of the right angle).
    const Case cases[] = {{TRSAngleMode::rsaNormal, 270},
                          {TRSAngleMode::rsaInverted, 90},
                          {TRSAngleMode::rsaSmallOnly, 90},
                          {TRSAngleMode::rsaLargeOnly, 270}};
    for (const Case& c : cases) {
        TRSAngleLayer a(nullptr);
        EXPECT_DOUBLE_EQ(a.SweepAngle(), 270);
        a.SetAngleMode(c.Mode);
        EXPECT_DOUBLE_EQ(a.SweepAngle(), c.Sweep) << static_cast<int>(c.Mode);
    }
    TRSAngleLayer a(nullptr);
    a.SetLabelDecimalPlaces(2);
    a.SetSweepAngle(45.5);
    EXPECT_DOUBLE_EQ(a.SweepAngle(), 45.5);
    EXPECT_EQ(a.FormattedLabel(), "45.5\xC2\xB0");
    // Writing the sweep in inverted mode reads back what was written.
    TRSAngleLayer inv(nullptr);
    inv.SetAngleMode(TRSAngleMode::rsaInverted);
    inv.SetSweepAngle(100);
    EXPECT_DOUBLE_EQ(inv.SweepAngle(), 100);
}

TEST_F(KindLayers, AnglePointsNormaliseOntoTheRealBox) {
    TRSAngleLayer a(nullptr);
    const TPoint pts[] = {{200, 300}, {200, 700}, {600, 700}};
    a.SetPoints(pts, TRSPointBase::rspbRange);
    a.Update();
    EXPECT_EQ(a.RS_Points(), (TRSAnglePoints{TPoint{0, 0}, TPoint{0, 1000}, TPoint{1000, 1000}}));
    EXPECT_DOUBLE_EQ(a.RS_RealPosX(), 20);
    EXPECT_DOUBLE_EQ(a.RS_RealPosY(), 30);
    EXPECT_DOUBLE_EQ(a.RS_RealWidth(), 40);
    EXPECT_DOUBLE_EQ(a.RS_RealHeight(), 40);
    // The box is the real box grown by what arms and label need.
    EXPECT_LE(a.PosX(), 20);
    EXPECT_GE(a.Width(), 40);

    const TPoint two[] = {{0, 0}, {1, 1}};
    EXPECT_THROW(
        try { a.SetPoints(two, TRSPointBase::rspbRange); } catch (const ERSException& e) {
            EXPECT_STREQ(e.what(), "Invalid Points array size");
            throw;
        },
        ERSException);
    EXPECT_THROW(a.SetPoints(3, 0, 0, TRSPointBase::rspbRange, false), ERSException);
    EXPECT_THROW(a.GetPointEx(3, TRSPointBase::rspbRange), ERSException);
}

TEST_F(KindLayers, StartAngleKeepsTheArmLength) {
    TRSAngleLayer a(nullptr);
    const TPoint pts[] = {{100, 0}, {100, 100}, {200, 100}};
    a.SetPoints(pts, TRSPointBase::rspbBitmap);
    for (double ang : {10.0, 37.0, 123.0, 200.0, 91.0}) {
        a.SetStartAngle(ang);
        const TDPoint v = a.GetPointEx(1, TRSPointBase::rspbBitmap);
        const TDPoint p = a.GetPointEx(0, TRSPointBase::rspbBitmap);
        EXPECT_NEAR(std::hypot(p.X - v.X, p.Y - v.Y), 100, 1.5) << ang;
        EXPECT_NEAR(a.StartAngle(), ang, 1.5) << ang;
    }
    // Clearing leaves no points and no angle.
    a.Clear();
    EXPECT_EQ(a.PointCount(), 0);
    EXPECT_EQ(a.SweepAngle(), 0);
    EXPECT_EQ(a.StartAngle(), 0);
}

TEST_F(KindLayers, TurningTheAngleLayerTurnsBothArms) {
    TRSAngleLayer a(nullptr);
    const TPoint pts[] = {{100, 0}, {100, 100}, {200, 100}};
    a.SetPoints(pts, TRSPointBase::rspbBitmap);
    a.SetRotate(30);
    EXPECT_NEAR(a.StartAngle(), 120, 1);
    EXPECT_NEAR(a.EndAngle(), 30, 1);
    EXPECT_NEAR(a.SweepAngle(), 270, 1);
    a.InvertAngle();
    EXPECT_NEAR(a.SweepAngle(), 90, 1);
}

// ---------------------------------------------------------------------------
// Shape layer

TEST_F(KindLayers, ShapeDrawsDirectOrThroughItsOutline) {
    struct Case {
        TRSShape Shape;
        double Rotate;
        bool Locked;
        bool Direct;
    };
    const Case cases[] = {
        {TRSShape::rssEllipse, 0, false, true},   {TRSShape::rssEllipse, 180, false, true},
        {TRSShape::rssEllipse, 90, false, false}, {TRSShape::rssEllipse, 0, true, false},
        {TRSShape::rssRectangle, 0, false, true}, {TRSShape::rssRoundRect, 0, false, true},
        {TRSShape::rssStar5, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Shape) * 1000 + c.Rotate);
        TRSShapeLayer s(nullptr);
        s.SetShape(c.Shape);
        s.SetRotate(c.Rotate);
        if (c.Locked) {
            s.SetAspectRatioLocked(true);
            s.SetOriginalAspectRatio(1.5);
        }
        TRSBitmap b;
        s.DrawLayer(b, 0, 0, false, true, false, 0, false);
        EXPECT_EQ(s.RS_LastDrawnDirect(), c.Direct);
        EXPECT_EQ(b.Width(), 100);
        // Something red was drawn in the middle, and the corner stays transparent.
        EXPECT_EQ(b.PixelFormat(), TRSPixelFormat::rs24RGB);
        EXPECT_EQ(b.GetPixels_rs24RGB(50, 50).r, 255);
        EXPECT_EQ(b.GetPixels_rs24RGB(50, 50).b, 0);
        EXPECT_GT(b.GetAlpha(50, 50), 200);
        if (c.Shape != TRSShape::rssRectangle) {
            EXPECT_EQ(b.GetAlpha(0, 0), 0);
        }
    }
}

TEST_F(KindLayers, ShapeCopySupersamplesBelowAMillionPixels) {
    TFakeLayerOwner owner;
    owner.AddImage(100, 100);
    auto* s = owner.Add(std::make_unique<TRSShapeLayer>(&owner));
    std::vector<int32_t> drawn;
    owner.OnBeforeDrawLayer = [&](TRSBitmap* B, int32_t) { drawn.push_back(B->Width()); };
    TRSBitmap b;
    s->CopyToBitmap(b, 800, 800, true, false);
    s->CopyToBitmap(b, 1000, 1000, true, false);
    EXPECT_EQ(drawn, (std::vector<int32_t>{1600, 1000}));
    EXPECT_EQ(b.Width(), 1000);
    s->SetAntiAlias(false);
    s->CopyToBitmap(b, 800, 800, true, false);
    EXPECT_EQ(drawn.back(), 800);
}

TEST_F(KindLayers, ShapeChangeRebuildsTheOutline) {
    TRSShapeLayer s(nullptr);
    s.SetShape(TRSShape::rssTriangle);
    TRSBitmap b;
    s.DrawLayer(b, 100, 100, false, true, false, 0, false);
    // The triangle's apex is at the top middle: the top corners are empty, the bottom
    // middle filled.
    EXPECT_EQ(b.GetAlpha(5, 5), 0);
    EXPECT_GT(b.GetAlpha(50, 90), 200);
    s.SetShape(TRSShape::rssDiamond);
    s.DrawLayer(b, 100, 100, false, true, false, 0, false);
    // The diamond leaves the bottom-left corner region empty.
    EXPECT_EQ(b.GetAlpha(5, 95), 0);
    EXPECT_GT(b.GetAlpha(50, 50), 200);
}

// ---------------------------------------------------------------------------
// Copying and exchanging

TEST_F(KindLayers, AssignAndSwapCarryTheKindData) {
    TRSLineLayer a(nullptr), b(nullptr);
    a.SetLinePointsEx(1, 2, 30, 40, false, false);
    a.SetCurve(0.5);
    a.SetLabelText("a");
    a.SetEndShape(TRSLineEndShape::rsesDot);
    b.Assign(&a);
    EXPECT_EQ(b.LinePoint2(), (TPoint{30, 40}));
    EXPECT_EQ(b.Curve(), 0.5);
    EXPECT_EQ(b.LabelText(), "a");
    EXPECT_EQ(b.EndShape(), TRSLineEndShape::rsesDot);
    TRSLineLayer c(nullptr);
    c.Swap(&b);
    EXPECT_EQ(c.LabelText(), "a");
    EXPECT_EQ(b.LabelText(), "");
    EXPECT_EQ(b.LinePoint2(), (TPoint{100, 0}));
    // The fonts follow the swap, and their changes lay out their new layers.
    c.Update();
    const int32_t w = c.LabelRect().Right - c.LabelRect().Left;
    c.LabelFont().SetSize(40);
    c.Update();
    EXPECT_GT(c.LabelRect().Right - c.LabelRect().Left, w);

    TRSAngleLayer x(nullptr), y(nullptr);
    x.SetLabelText("%s deg");
    y.Assign(&x);
    EXPECT_EQ(y.FormattedLabel(), "270 deg");
    TRSShapeLayer s(nullptr);
    EXPECT_THROW(s.Swap(&x), ERSException);

    TRSPolylineLayer p(nullptr), q(nullptr);
    const TPoint pts[] = {{0, 0}, {5, 5}, {9, 0}};
    p.SetPoints(pts, true, TRSPointBase::rspbBitmap);
    q.Assign(&p);
    EXPECT_EQ(PolyPoints(q), PolyPoints(p));
    EXPECT_TRUE(q.PolylineClosed());
}

TEST_F(KindLayers, FeaturesPerKind) {
    TRSPolylineLayer p(nullptr);
    EXPECT_FALSE(p.SupportsFeature(TRSLayerFeatures::rslfFill));
    p.SetPolylineClosed(true);
    EXPECT_TRUE(p.SupportsFeature(TRSLayerFeatures::rslfFill));
    TRSLineLayer l(nullptr);
    EXPECT_FALSE(l.SupportsFeature(TRSLayerFeatures::rslfFill));
    l.SetStartShape(TRSLineEndShape::rsesCircle);
    EXPECT_TRUE(l.SupportsFeature(TRSLayerFeatures::rslfFill));
    EXPECT_FALSE(l.SupportsFeature(TRSLayerFeatures::rslfGradient));
    l.SetLabelText("x");
    EXPECT_TRUE(l.SupportsFeature(TRSLayerFeatures::rslfGradient));
    TRSAngleLayer a(nullptr);
    EXPECT_TRUE(a.SupportsFeature(TRSLayerFeatures::rslfFont));
    EXPECT_FALSE(a.SupportsFeature(TRSLayerFeatures::rslfFill));
    TRSShapeLayer s(nullptr);
    EXPECT_TRUE(s.SupportsFeature(TRSLayerFeatures::rslfShape));
}

} // namespace kind_layers_test
} // namespace rs

namespace rs {
namespace kind_layers_test {

// Lines are drawn opaque in their colour into a drawing with alpha: the middle of a
// 3-pixel arm is the line colour at full alpha.
TEST_F(KindLayers, ArmsAndLinesAreOpaqueInTheirColour) {
    TRSAngleLayer a(nullptr);
    a.SetLineColor(clBlue);
    a.SetLineWidth(3);
    a.SetRS_RealBox(0, 0, 100, 100);
    a.Update();
    TRSBitmap b;
    a.DrawLayer(b, 0, 0, false, true, false, 0, false);
    // The first arm runs up from the vertex at the left of the real box.
    const int32_t x = a.RS_Offset().Left, y = a.RS_Offset().Top + 50;
    int best = 0;
    for (int dx = -2; dx <= 2; ++dx)
        best = std::max(best, static_cast<int>(b.GetAlpha(x + dx, y)));
    EXPECT_EQ(best, 255);
    for (int dx = -2; dx <= 2; ++dx)
        if (b.GetAlpha(x + dx, y) == 255) {
            const TRGB p = b.GetPixels_rs24RGB(x + dx, y);
            EXPECT_EQ(p.b, 255) << dx;
            EXPECT_EQ(p.r, 0) << dx;
        }
}

} // namespace kind_layers_test
} // namespace rs
