// The shape catalogue: the worked numbers of the geometry (point counts, fits, turns,
// variants, modifiers), names and ratios, failures, and regions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "polygon_test_util.h"
#include "regions.h"
#include "rsmessages.h"
#include "rssettings.h"
#include "rsxcanvasutils.h"

namespace rs {
namespace shapes_test {

using enum TRSShape;

TRSShape ShapeAt(int I) {
    return static_cast<TRSShape>(I);
}

// Sets LayerCurveQuality for the life of the object.
class TCurveQuality {
  public:
    explicit TCurveQuality(int32_t Q) : fOld(GetGlobalSettings()->LayerCurveQuality()) {
        GetGlobalSettings()->SetLayerCurveQuality(Q);
    }
    ~TCurveQuality() { GetGlobalSettings()->SetLayerCurveQuality(fOld); }

  private:
    int32_t fOld;
};

size_t UnitCount(TRSShape Shape, int32_t Modifier = 0) {
    TRSDPointArray pts;
    TRSShapeFlags flags;
    GetShapeUnitOutline(Shape, Modifier, 1, 1, pts, flags);
    return pts.size();
}

std::vector<TPoint> Box(TRSShape Shape, int32_t W, int32_t H, int32_t Angle = 0, int32_t Modifier = 0) {
    return GetShapePoints(Shape, 0, 0, W, H, Angle, false, Modifier, 1.0);
}

TRect Bounds(const std::vector<TPoint>& Pts) {
    TRect r(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
    for (const TPoint& p : Pts) {
        r.Left = std::min(r.Left, p.X);
        r.Top = std::min(r.Top, p.Y);
        r.Right = std::max(r.Right, p.X);
        r.Bottom = std::max(r.Bottom, p.Y);
    }
    return r;
}

std::string ErrorOf(auto&& F) {
    try {
        F();
    } catch (const ERSException& e) {
        return e.Message();
    }
    return "(no exception)";
}

// ---------------------------------------------------------------------------

TEST(ShapeCatalogue, PointCountsFollowTheCurveQuality) {
    struct {
        int32_t Quality;
        size_t Ellipse, Cloud;
    } cases[] = {
        {4, 91, 361},                // 1 + 90; 1 + 8 * 45
        {10, 37, 145},               // 1 + 36; 1 + 8 * 18
        {1, 361, 993},               // N = 180 capped: 8 * 180 >= 1000 gives 999 div 8 = 124
        {0, 361, 993},               // below 1 counts as 1 (a division by zero otherwise)
        {-7, 361, 993}, {400, 2, 9}, // at least one segment
    };
    for (const auto& c : cases) {
        TCurveQuality q(c.Quality);
        EXPECT_EQ(UnitCount(rssEllipse), c.Ellipse) << c.Quality;
        EXPECT_EQ(UnitCount(rssCloud), c.Cloud) << c.Quality;
        EXPECT_EQ(Box(rssEllipse, 200, 200).size(), c.Ellipse) << c.Quality;
    }
}

TEST(ShapeCatalogue, EveryShapeFillsItsBoxAndEveryQuarterTurnOfAMultipleOf360IsNone) {
    for (int i = 0; i < RSShapeCount; ++i) {
        const TRSShape s = ShapeAt(i);
        const auto base = Box(s, 200, 150);
        ASSERT_GE(base.size(), 3u) << GetShapeName(s);
        ASSERT_LE(base.size(), static_cast<size_t>(RSMaxShapePoints)) << GetShapeName(s);
        // (the lightning keeps to the middle square of a wide box)
        const bool lightning = s == rssLightningLeft || s == rssLightningRight;
        EXPECT_EQ(Bounds(base), lightning ? TRect(25, 0, 174, 149) : TRect(0, 0, 199, 149))
            << GetShapeName(s);
        for (int32_t a : {360, -90, 450, 720, -360})
            EXPECT_EQ(Box(s, 200, 150, a), base) << GetShapeName(s) << " at " << a;
    }
}

TEST(ShapeCatalogue, PentagonTouchesAllFourSides) {
    const auto p = Box(rssPentagon, 100, 100);
    ASSERT_EQ(p.size(), 5u);
    EXPECT_NEAR(p[0].X, 49.5, 0.5); // the top vertex
    EXPECT_EQ(p[0].Y, 0);
    EXPECT_EQ(Bounds(p), TRect(0, 0, 99, 99));
    // each side of the box holds a vertex
    EXPECT_TRUE(std::any_of(p.begin(), p.end(), [](TPoint q) { return q.X == 0; }));
    EXPECT_TRUE(std::any_of(p.begin(), p.end(), [](TPoint q) { return q.X == 99; }));
    EXPECT_TRUE(std::any_of(p.begin(), p.end(), [](TPoint q) { return q.Y == 99; }));
}

TEST(ShapeCatalogue, RightAnglesTurnByFlagsThatToggleTheVariants) {
    // Angle 90 turns the up arrow to the right: the same points as the right arrow.
    const auto up90 = Box(rssArrowUp, 120, 120, 90);
    EXPECT_EQ(up90, Box(rssArrowRight, 120, 120));
    // its tip (the unit point (0.5, 0)) is the rightmost point, at mid height
    const auto tip = std::max_element(up90.begin(), up90.end(), [](TPoint a, TPoint b) { return a.X < b.X; });
    EXPECT_EQ(tip->X, 119);
    EXPECT_NEAR(tip->Y, 59.5, 1);
    // swap off, mirror Y on: the left arrow at 90 points down
    EXPECT_EQ(Box(rssArrowLeft, 120, 120, 90), Box(rssArrowDown, 120, 120));
    // 180 mirrors both axes: the up arrow's tip goes to the bottom
    const auto down = Box(rssArrowUp, 120, 120, 180);
    EXPECT_EQ(std::max_element(down.begin(), down.end(), [](TPoint a, TPoint b) { return a.Y < b.Y; })->X,
              60);
}

TEST(ShapeCatalogue, FreeAnglesRotateClockwiseAboutTheCentreAndRefit) {
    // A rectangle at 45 is a diamond filling the box again.
    const auto d = Box(rssRectangle, 101, 101, 45);
    EXPECT_EQ(Bounds(d), TRect(0, 0, 100, 100));
    for (const TPoint& p : d) // every corner lies on the middle of a side
        EXPECT_TRUE(p.X == 0 || p.X == 100 || p.Y == 0 || p.Y == 100);
    EXPECT_TRUE(std::any_of(d.begin(), d.end(), [](TPoint p) { return p == TPoint(50, 0); }));
    // clockwise: the up arrow at 30 has its tip right of the centre at the top
    const auto a = Box(rssArrowUp, 200, 200, 30);
    const auto top = std::min_element(a.begin(), a.end(), [](TPoint p, TPoint q) { return p.Y < q.Y; });
    EXPECT_GT(top->X, 100);
    // KeepAspect: the same scale on both axes, centred
    const auto k = GetShapePoints(rssRectangle, 0, 0, 201, 101, 45, true, 0, 1.0);
    const TRect b = Bounds(k);
    EXPECT_EQ(b.Bottom - b.Top, 100);
    EXPECT_NEAR(b.Right - b.Left, 100, 2);
    EXPECT_NEAR((b.Left + b.Right) / 2.0, 100, 1.5);
}

TEST(ShapeCatalogue, LightningKeepsTheMiddleSquareOfAWideBox) {
    for (TRSShape s : {rssLightningLeft, rssLightningRight}) {
        const auto p = Box(s, 300, 100);
        EXPECT_EQ(Bounds(p), TRect(100, 0, 199, 99)) << GetShapeName(s);
    }
    // a tall box is left alone
    EXPECT_EQ(Bounds(Box(rssLightningLeft, 100, 300)), TRect(0, 0, 99, 299));
}

// Teeth of a radial shape: runs of outline points beyond the middle radius, counted round
// the closed outline.
int Teeth(TRSShape Shape, int32_t Modifier, double Threshold) {
    TRSDPointArray pts;
    TRSShapeFlags flags;
    GetShapeUnitOutline(Shape, Modifier, 1, 1, pts, flags);
    int runs = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        const TDPoint& p = pts[i];
        const TDPoint& q = pts[(i + pts.size() - 1) % pts.size()];
        const bool out = std::hypot(p.X - 0.5, p.Y - 0.5) > Threshold;
        const bool prevOut = std::hypot(q.X - 0.5, q.Y - 0.5) > Threshold;
        runs += out && !prevOut ? 1 : 0;
    }
    return runs;
}

TEST(ShapeCatalogue, ModifiersChooseCountsWithinTheirLimits) {
    struct {
        TRSShape Shape;
        int32_t Modifier;
        double Threshold;
        int Expected;
    } teeth[] = {
        {rssCustomCog, 7, 0.44, 8},     {rssCustomCog, 1, 0.44, 12},     {rssCustomCog, 31, 0.44, 12},
        {rssCustomCog, 2, 0.44, 3},     {rssCustomCog, 13, 0.44, 15},    {rssCustomCog, 30, 0.44, 30},
        {rssCog, 99, 0.44, 8},          {rssCog2, 0, 0.45, 15},          {rssCandy, 0, 0.3, 2},
        {rssSun, 0, 0.36, 24},          {rssBrooch, 0, 0.45, 2},         {rssAsterisk, 0, 0.3, 8},
        {rssCustomAsterisk, 5, 0.3, 5}, {rssClover, 0, 0.3, 4},          {rssFlower, 0, 0.3, 5},
        {rssFlower2, 0, 0.55, 6},       {rssCustomFlower, 9, 0.55, 9},   {rssRadiance, 0, 0.3, 15},
        {rssCustomRadiance, 7, 0.3, 8}, {rssCustomRadiance2, 4, 0.3, 4},
    };
    for (const auto& t : teeth)
        EXPECT_EQ(Teeth(t.Shape, t.Modifier, t.Threshold), t.Expected)
            << GetShapeName(t.Shape) << " " << t.Modifier;

    struct {
        TRSShape Shape;
        int32_t Modifier;
        size_t Points;
    } counts[] = {
        {rssCustomShape, 3, 10},
        {rssCustomShape, 60, 50},
        {rssCustomShape, 4, 4},
        {rssCustomShape, -5, 10},
        {rssCustomStar, 5, 10},
        {rssCustomStar, 0, 20},
        {rssCustomStar, 99, 100},
        {rssCustomExplosion, 0, 25},
        {rssCustomExplosion, 7, 15},
        {rssPentagon, 12, 5},
        {rssOctagon, 0, 8},
        {rssEllipseSegment, 0, 13}, // 1 + 45 div 4 + the centre
        {rssEllipseSegment, 400, 91},
        {rssEllipseSegment, 360, 91},
        {rssEllipseSegment, 90, 24},
        {rssEllipseSegment, -90, 3}, // a counter-clockwise sweep: one segment
        {rssSplat, 0, 577},          // 12 teeth of 45 + 1 + 2 points, and the closing arc's extra point
        {rssCog2, 0, 736},           // 15 * (45 + 2 + 2) + 1
    };
    for (const auto& c : counts)
        EXPECT_EQ(UnitCount(c.Shape, c.Modifier), c.Points) << GetShapeName(c.Shape) << " " << c.Modifier;

    struct {
        int32_t N, Divisor;
    } divisors[] = {{-3, 12}, {0, 12},  {1, 12},  {2, 3},   {5, 5},   {7, 8},   {11, 12}, {13, 15}, {14, 15},
                    {16, 18}, {17, 18}, {19, 20}, {21, 24}, {23, 24}, {25, 30}, {30, 30}, {31, 12}};
    for (const auto& d : divisors)
        EXPECT_EQ(NextDivisorOf360(d.N), d.Divisor) << d.N;
}

TEST(ShapeCatalogue, EllipseSegmentIsAPieFromTheTopClockwise) {
    const auto p = Box(rssEllipseSegment, 101, 101);
    ASSERT_EQ(p.size(), 13u);
    EXPECT_EQ(p.front(), TPoint(0, 0));  // the top of the ellipse, stretched to the left edge
    EXPECT_EQ(p.back(), TPoint(0, 100)); // the centre, stretched to the bottom-left
    EXPECT_EQ(Bounds(p), TRect(0, 0, 100, 100));
    // the full ellipse has no centre point
    TRSDPointArray u;
    TRSShapeFlags f;
    GetShapeUnitOutline(rssEllipseSegment, 400, 1, 1, u, f);
    for (const TDPoint& q : u)
        EXPECT_NEAR(std::hypot(q.X - 0.5, q.Y - 0.5), 0.5, 1e-9);
}

TEST(ShapeCatalogue, RoundRectCornersFollowTheShorterSide) {
    // 200 x 100 with AspectRatio 1: sx = 0.5, so the corner arcs are 10 x 10 px.
    const auto p = Box(rssRoundRect, 200, 100);
    ASSERT_EQ(p.size(), 93u);
    EXPECT_NEAR(p[0].X, 5, 1); // L(w/2, 0): the top edge starts half a corner in
    EXPECT_EQ(p[0].Y, 0);
    EXPECT_NEAR(p[1].X, 194, 1);
    const auto left = std::find_if(p.begin(), p.end(), [](TPoint q) { return q.X == 0; });
    ASSERT_NE(left, p.end());
    EXPECT_NEAR(left->Y, 95, 1); // L(0, 1 - h/2)... the left edge ends half a corner from the bottom
}

TEST(ShapeCatalogue, NamesAndRatios) {
    EXPECT_EQ(GetShapeName(rssTag2Up), "Shopping Tag Up");
    struct {
        TRSShape Shape;
        const char* Name;
        double Ratio;
    } cases[] = {
        {rssEllipse, "Ellipse", 0},
        {rssHalfEllipse, "Half Ellipse", 0.5},
        {rssRoundRect, "Round Rectangle", 0},
        {rssStar5, "5-Point Star", 1},
        {rssArrowLeftRight, "Arrow Left and Right", 0},
        {rssArrowUpDown, "Arrow Up and Down", 0},
        {rssShootingArrowSE, "Shooting Arrow SE", 1},
        {rssCustomExplosion, "Custom Explosion", 0},
        {rssSpeechBubbleLeftOutShort, "Small Left Speech Bubble Out", 0},
        {rssSpeechBubbleRightInLong, "Wide Right Speech Bubble In", 0},
        {rssThoughtBubbleRight, "Right Thought Bubble", 0},
        {rssNamePlate, "Name Plate", 0},
        {rssMarker, "Marker", 2.0 / 3.0},
        {rssFemale, "Female", 0.45},
        {rssMale, "Male", 0.375},
        {rssSmile, "Smile", 2},
        {rssBrooch, "Brooch", 1.25},
        {rssCog2, "Cog 2", 1},
        {rssCustomRadiance2, "Custom Radiance 2", 1},
        {rssSplat, "Splat", 0},
        {rssCrown, "Crown", 5.0 / 3.0},
        {rssHandPointLeft, "Hand Pointing Left", 2},
        {rssTag2Down, "Shopping Tag Down", 0.5},
        {rssChevronRight, "Chevron Right", 0.5},
        {rssSimpleArrowSE, "Simple Arrow SE", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetShapeName(c.Shape), c.Name);
        EXPECT_DOUBLE_EQ(GetShapeAspectRatio(c.Shape), c.Ratio) << c.Name;
    }
    for (int i = 0; i < RSShapeCount; ++i)
        EXPECT_FALSE(GetShapeName(ShapeAt(i)).empty()) << i;
    EXPECT_EQ(GetShapeName(ShapeAt(112)), "");
    EXPECT_EQ(GetShapeAspectRatio(ShapeAt(255)), 0.0);
}

TEST(ShapeCatalogue, FailuresRaiseBeforeAnythingIsWritten) {
    std::vector<TPoint> pts(RSShapePointArraySize, TPoint(-7, -7));
    int32_t count = -1;
    EXPECT_EQ(ErrorOf([&] { GetShapePoints(pts, count, ShapeAt(112), 0, 0, 10, 10, 0, false, 0, 1); }),
              "Unexpected Shape");
    EXPECT_EQ(
        ErrorOf([&] { GetShapePoints(pts, count, rssEllipseSegment, 0, 0, 10, 10, 0, false, -400, 1); }),
        "Unexpected SweepAngle");
    {
        TCurveQuality q(1);
        EXPECT_EQ(ErrorOf([&] { GetShapePoints(pts, count, rssFlower2, 0, 0, 10, 10, 0, false, 0, 1); }),
                  "Too many points to generate shape array (1099)");
    }
    EXPECT_EQ(ErrorOf([&] { GetShapePoints(pts, count, rssEllipse, 0, 0, 1 << 29, 10, 0, false, 0, 1); }),
              "Shape box out of range");
    std::vector<TPoint> small(5);
    EXPECT_EQ(ErrorOf([&] { GetShapePoints(small, count, rssEllipse, 0, 0, 10, 10, 0, false, 0, 1); }),
              "Shape point array too small (91)");
    EXPECT_EQ(count, -1);
    EXPECT_EQ(pts[0], TPoint(-7, -7));
    // the count checks no fixed outline reaches (an arc-to between equal points)
    EXPECT_EQ(std::string(SUnexpectedPointCount(3, 4)), "Unexpected point count (3<>4)");
    EXPECT_EQ(std::string(SUnexpectedRadialPointCount(3, 4)), "Unexpected point count (3<>4))");
}

TEST(ShapeCatalogue, DegenerateBoxesGiveOutlinesWithoutFaults) {
    for (int i = 0; i < RSShapeCount; ++i)
        for (int32_t w : {0, 1, 2, -5})
            for (int32_t a : {0, 90, 33})
                EXPECT_NO_THROW(Box(ShapeAt(i), w, 3 - w, a)) << i;
}

TEST(ShapeCatalogue, FitRectToShapeUsesTheTurnedNaturalRatio) {
    int32_t l = 0, t = 0, w = 300, h = 300;
    FitRectToShape(l, t, w, h, rssHalfEllipse, 2, 0); // 0.5: 150 x 300, centred
    EXPECT_EQ(TRect(l, t, w, h), TRect(75, 0, 150, 300));
    l = 0, t = 0, w = 300, h = 300;
    FitRectToShape(l, t, w, h, rssHalfEllipse, 2, 90); // turned: 2
    EXPECT_EQ(TRect(l, t, w, h), TRect(0, 75, 300, 150));
    l = 0, t = 0, w = 300, h = 100;
    FitRectToShape(l, t, w, h, rssRectangle, 2, 0); // no natural ratio: unchanged
    EXPECT_EQ(TRect(l, t, w, h), TRect(0, 0, 300, 100));
    FitRectToShape(l, t, w, h, rssRectangle, 1, 0); // ratio 1
    EXPECT_EQ(TRect(l, t, w, h), TRect(100, 0, 100, 100));
}

double Shoelace(const std::vector<TPoint>& P) {
    return test::ShoelaceArea(P);
}

TEST(ShapeRegions, EllipseAndRectangleAreTheirOwnRegions) {
    // rssEllipse at 30 is the upright ellipse of the box
    const HRGN e = CreateShapeRegion(rssEllipse, 10, 20, 200, 100, 0, 30, false);
    const HRGN ref = CreateEllipticRgn(10, 20, 210, 120);
    EXPECT_EQ(e->Rects(), ref->Rects());
    EXPECT_EQ(e->Bounds(), TRect(10, 20, 210, 120));
    const HRGN r = CreateShapeRegion(rssRectangle, 10, 20, 200, 100, 0, 90, false);
    EXPECT_EQ(r->Area(), 200 * 100);
    EXPECT_EQ(r->Bounds(), TRect(10, 20, 210, 120));
    // at 45 the turned 199 x 99 outline is stretched from its bounds back onto the box
    const HRGN rr = CreateShapeRegionInRect(rssRectangle, TRect(10, 20, 210, 120), 0, 45, false);
    const double side = (199 + 99) / std::sqrt(2.0);
    EXPECT_NEAR(static_cast<double>(rr->Area()), 199.0 * 99 / (side * side) * 199 * 99, 200);
    // the fitted box of a shape with a natural ratio
    const HRGN h = CreateShapeRegionInRect(rssHalfEllipse, TRect(0, 0, 300, 300), 2, 0, false);
    EXPECT_EQ(h->Bounds().Left, 75);
}

// The polygon's area under the winding rule: the shoelace area where every covered point
// winds once, otherwise (frames, the shopping tags' eyelet) the pixel centres that wind.
double WindingPolygonArea(const std::vector<TPoint>& P, bool& Sampled) {
    const test::TWindingSample w = test::SampleWinding(P, 0, 0, 200, 200);
    Sampled = w.Multiple;
    return Sampled ? static_cast<double>(w.Winding) : Shoelace(P);
}

TEST(ShapeRegions, AreaMatchesTheOutlineUnderTheWindingRule) {
    double worst = 0;
    std::string worstName, sampled;
    for (int i = 0; i < RSShapeCount; ++i) {
        const TRSShape s = ShapeAt(i);
        const HRGN rgn = CreateShapeRegion(s, 0, 0, 200, 200, 0, 0, false);
        // the ellipse and the rectangle are no polygon regions: compare their 200 x 200 outline
        double poly = 0;
        bool bySampling = false;
        if (s == rssRectangle)
            poly = 200.0 * 200.0;
        else if (s == rssEllipse)
            poly = Shoelace(Box(rssEllipse, 201, 201));
        else
            poly = WindingPolygonArea(GetShapePoints(s, 0, 0, 200, 200, 0, false, 0, 1), bySampling);
        if (bySampling)
            sampled += GetShapeName(s) + "; ";
        const double err = std::fabs(static_cast<double>(rgn->Area()) - poly) / poly;
        if (err > worst) {
            worst = err;
            worstName = GetShapeName(s);
        }
        EXPECT_LE(err, 0.01) << GetShapeName(s) << " region " << rgn->Area() << " polygon " << poly;
    }
    std::printf("region area vs polygon area: worst %.3f %% (%s); by winding samples: %s\n", worst * 100,
                worstName.c_str(), sampled.c_str());
}

TEST(ShapeRegions, PolygonRegionsFollowTheFillRule) {
    // a 10 x 10 square: 100 pixels, right and bottom edges excluded
    const std::vector<TPoint> sq = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    EXPECT_EQ(CreatePolygonRgn(sq, 4, TPolyFillMode::WINDING)->Area(), 100);
    EXPECT_TRUE(CreatePolygonRgn(sq, 4, TPolyFillMode::WINDING)->Contains(0, 0));
    EXPECT_FALSE(CreatePolygonRgn(sq, 4, TPolyFillMode::WINDING)->Contains(10, 5));
    // a square traced twice: solid under winding, empty under alternate
    const std::vector<TPoint> twice = {{0, 0}, {10, 0}, {10, 10}, {0, 10},
                                       {0, 0}, {10, 0}, {10, 10}, {0, 10}};
    EXPECT_EQ(CreatePolygonRgn(twice, 8, TPolyFillMode::WINDING)->Area(), 100);
    EXPECT_TRUE(CreatePolygonRgn(twice, 8, TPolyFillMode::ALTERNATE)->IsEmpty());
    EXPECT_TRUE(CreatePolygonRgn(sq, 2, TPolyFillMode::WINDING)->IsEmpty());
    EXPECT_TRUE(CreateRectRgn(5, 5, 5, 9)->IsEmpty());
    EXPECT_EQ(CreateRectRgn(9, 9, 5, 5)->Area(), 16);
}

} // namespace shapes_test
} // namespace rs
