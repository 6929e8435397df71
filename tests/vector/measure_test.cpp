// Measuring with vector objects and reshaping them: lengths, areas, centroids and angles,
// the scale from a known distance, extents, aligning, rotating about the object and about the
// image (against the image turned by the bitmap itself), polygons from a selection and an
// image edge, and simplifying until few points remain.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "rsmask.h"
#include "rsvectdraw.h"
#include "rsvectmeasure.h"
#include "rsvectobjects.h"
#include "rsxbitmaps.h"

namespace rs::test::measure_test {

using enum TRSVObjectKind;

// Adds a polyline with all its points set in one call and returns its handle. It is closed unless
// stated otherwise, though the closed flag does not affect every measurement, as the length below
// shows.
int32_t Polyline(TRSVObjectStore& S, const std::vector<TPoint>& P, bool Closed = true) {
    const int32_t h = S.AddNewObject(rskPOLYLINE, {0, 0, 0, 0}, 0, false);
    S.SetObjPolylinePoints(h, P);
    S.SetObjPolylineClosed(h, Closed);
    return h;
}

TEST(VectMeasure, SquareAreaCentroidLengthAndUnitsUntouched) {
    TRSVObjectStore S;
    TRSVMeasure M(S);
    M.SetMUnit(TRSUnits::rsuMillimeters); // no DPI: still one unit per pixel
    const int32_t h = Polyline(S, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    // The area is taken between the points themselves, 10 * 10 = 100, not over the 11 x 11 pixels
    // that an inclusive rectangle would cover.
    EXPECT_DOUBLE_EQ(M.GetPolylineArea(h), 100);
    EXPECT_EQ(M.GetPolylineCentroid(h), TPoint(5, 5));
    // Measuring must leave the chosen unit as it was. The unit is also visible in the store's
    // template, so new rulers follow it.
    EXPECT_EQ(M.MUnit(), TRSUnits::rsuMillimeters);
    EXPECT_EQ(S.Template().RulerUnit, TRSUnits::rsuMillimeters);
    // Three sides of 10 each; the side from the last point back to the first is not counted even
    // though the polyline is closed.
    EXPECT_DOUBLE_EQ(M.GetPolylineLen(h), 30); // not closing
    // Resized to twice the size, the points follow.
    S.SetObjRect(h, {0, 0, 20, 20}, false);
    EXPECT_DOUBLE_EQ(M.GetPolylineArea(h), 400);
    const int32_t b = S.AddNewObject(rskBOX, {0, 0, 5, 5}, 0, false);
    // An object that is not a polyline yields 0 and the point (0, 0) instead of an error.
    EXPECT_EQ(M.GetPolylineArea(b), 0);
    EXPECT_EQ(M.GetPolylineCentroid(b), TPoint(0, 0));
}

TEST(VectMeasure, DiagonalExtentsAngleAndSelectionFigures) {
    TRSVObjectStore S;
    TRSVMeasure M(S);
    EXPECT_EQ(M.ObjectsExtents(), TRect(0, 0, 0, 0));
    const int32_t l = S.AddNewObject(rskLINE, {0, 0, 3, 4}, 0, false);
    // The diagonal counts pixels inclusively: from (0, 0) to (3, 4) is 4 wide and 5 high, so
    // sqrt(16 + 25). MeasureObjLength at the end of this test uses the plain differences and gets
    // 5 for the same points.
    EXPECT_DOUBLE_EQ(M.GetObjDiagLen(l), std::sqrt(41.0));
    S.RemoveObject(l);
    // Drawn from bottom right to top left, so the extents must use the larger coordinate of each
    // pair: 10 + 1 and 20 + 1. They start at (0, 0) and not at the object.
    S.AddNewObject(rskLINE, {10, 20, 5, 8}, 0, false);
    EXPECT_EQ(M.ObjectsExtents(), TRect(0, 0, 11, 21));
    const int32_t a = S.AddNewObject(rskANGLE, {0, 0, 1, 1}, 0, false);
    S.SetObjAnglePoints(a, {{100, 50}, {50, 50}, {50, 0}});
    EXPECT_NEAR(M.GetAngleValue(a), 90, 1e-9);
    S.GetObjRecord(a).AnglePoints[2].X = -1000000; // incomplete
    EXPECT_EQ(M.GetAngleValue(a), 0);
    const std::vector<TPoint> Square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // Unlike the length of a polyline, the length of a selection includes the closing side, so
    // four sides of 10 are counted.
    EXPECT_DOUBLE_EQ(M.GetSelectionLen(Square), 40);
    EXPECT_DOUBLE_EQ(M.GetSelectionArea(Square), 100);
    std::vector<TPoint> Two = Square;
    // The break entry separates two polygons in one list. Lengths and areas are added up, and the
    // jump between the squares is not measured.
    Two.push_back({RSV_POLYGON_BREAK, 0});
    for (const TPoint& p : Square)
        Two.push_back({p.X + 20, p.Y});
    EXPECT_DOUBLE_EQ(M.GetSelectionLen(Two), 80);
    EXPECT_DOUBLE_EQ(M.GetSelectionArea(Two), 200);
    EXPECT_DOUBLE_EQ(M.MeasureObjLength(0, 0, 3, 4, TRSUnits::rsuPixels), 5);
}

TEST(VectMeasure, ScaleFactorCoefficientsAndScaleFromPixels) {
    TRSVObjectStore S;
    TRSVMeasure M(S);
    M.SetScaleFactor(2);
    // Without a DPI the coefficients are the scale factor alone.
    EXPECT_DOUBLE_EQ(M.MeasureCoefX(), 2);
    EXPECT_DOUBLE_EQ(M.MeasureCoefY(), 2);
    M.SetScaleFactor(1);
    M.SetScaleFromPixels(100, 25.4);
    // The scale is the real length divided by the pixels it spans, 25.4 / 100.
    EXPECT_DOUBLE_EQ(M.ScaleFactor(), 0.254);
    M.SetScaleFromPixels(0, 25.4); // no length: the scale stays
    EXPECT_DOUBLE_EQ(M.ScaleFactor(), 0.254);
    EXPECT_TRUE(std::isfinite(M.MeasureCoefX()));
    // Inches at 100 DPI: a pixel is a hundredth.
    M.SetScaleFactor(1);
    M.SetMUnit(TRSUnits::rsuInches);
    // With the scale back at 1 the coefficient is 1 / 100 inch per pixel; the 0.254 from above
    // would otherwise be multiplied in.
    M.SetDpi(100, 100);
    EXPECT_DOUBLE_EQ(M.MeasureCoefX(), 0.01);
}

TEST(VectMeasure, AligningNeedsASelection) {
    TRSVObjectStore S;
    TRSVMeasure M(S);
    const int32_t a = S.AddNewObject(rskBOX, {10, 0, 50, 10}, 0, false);
    const int32_t b = S.AddNewObject(rskBOX, {60, 20, 80, 30}, 0, false);
    M.AlignObjects(TRSAlignLayers::ilaAlignToLeft, false, 200, 100);
    EXPECT_EQ(S.GetObjLeft(a), 10); // nothing selected: nothing moves
    S.AddSelObject(a);
    M.AlignObjects(TRSAlignLayers::ilaAlignRightEdges, true, 200, 100);
    EXPECT_EQ(S.GetObjRight(a), 50); // one selected: edges need two
    S.AddSelObject(b);
    M.AlignObjects(TRSAlignLayers::ilaAlignRightEdges, true, 200, 100);
    // Box a is moved and not stretched: its width is still 50 - 10 + 1 = 41.
    EXPECT_EQ(S.GetObjRight(a), 79);
    EXPECT_EQ(S.GetObjRight(b), 79);
    EXPECT_EQ(S.GetObjWidth(a), 41);
    M.AlignObjects(TRSAlignLayers::ilaMatchHeight, true, 200, 100);
    EXPECT_EQ(S.GetObjHeight(b), 11);
    M.AlignObjects(TRSAlignLayers::ilaAlignToBottom, true, 200, 100);
    // Aligned to the image of 200 x 100, whose last row is 99.
    EXPECT_EQ(S.GetObjBottom(a), 99);
    M.AlignObjects(TRSAlignLayers::ilaAlignToVerticalCenter, false, 200, 100);
    // Centring on the vertical axis moves objects sideways. The halves are whole numbers: 100 - 20
    // puts the left edge at 80.
    EXPECT_EQ(S.GetObjLeft(a), 100 - 41 / 2);
}

TEST(VectMeasure, RotatingAboutTheObject) {
    TRSVObjectStore S;
    TRSVMeasure M(S);
    const int32_t b = S.AddNewObject(rskBOX, {0, 0, 10, 20}, 0, false);
    M.RotateObject(b, 90, TRSRotateCenter::rsrObject, 100, 100);
    TRect R;
    S.GetObjRect(b, R);
    // The centre (5, 10) stays and the half sizes 5 and 10 change places: 5 - 10 = -5, 10 - 5 = 5,
    // 5 + 10 = 15, 10 + 5 = 15. The result may reach outside the image.
    EXPECT_EQ(R, TRect(-5, 5, 15, 15));
    M.RotateObject(b, -270, TRSRotateCenter::rsrObject, 100, 100); // the same quarter turn
    S.GetObjRect(b, R);
    EXPECT_EQ(R, TRect(0, 0, 10, 20));
    // A line keeps its direction; a polyline's points turn with it.
    const int32_t p = S.AddNewObject(rskPOLYLINE, {0, 0, 0, 0}, 0, false);
    S.SetObjPolylinePoints(p, {{0, 0}, {10, 0}, {10, 4}});
    M.RotateObject(p, 180, TRSRotateCenter::rsrObject, 100, 100);
    // Half a turn about the centre (5, 2) maps (x, y) to (10 - x, 4 - y), and the order of the
    // points is kept.
    EXPECT_EQ(S.GetObjPolylinePoints(p, 0), TPoint(10, 4));
    EXPECT_EQ(S.GetObjPolylinePoints(p, 2), TPoint(0, 0));
}

// Objects drawn into an image and then turned about the image land on the pixels of the
// drawing turned by the bitmap itself.
TEST(VectMeasure, RotatingAboutTheImageFollowsTheTurnedImage) {
    for (const int32_t Angle : {90, 180, 270}) {
        TRSVObjectStore S;
        TRSVObjectDrawer D(S);
        TRSVMeasure M(S);
        // The sides differ so that a quarter turn swaps them, and box b touches the last column
        // and row, where an error of one pixel would show.
        const int32_t W = 40, H = 30;
        const int32_t a = S.AddNewObject(rskBOX, {3, 2, 12, 7}, 0, false);
        const int32_t b = S.AddNewObject(rskBOX, {30, 20, 39, 29}, 0, false);
        for (const int32_t h : {a, b}) {
            S.SetObjBrushStyle(h, TBrushStyle::bsSolid);
            S.SetObjBrushColor(h, 0);
        }
        TRSBitmap Drawn;
        Drawn.Allocate(W, H, TRSPixelFormat::rs24RGB);
        Drawn.Fill(static_cast<double>(0xFFFFFF));
        D.DrawObjectsToBitmap(Drawn, false, false);
        // Turned without antialiasing, so that pixels are only moved and can be compared exactly.
        Drawn.Rotate(Angle, TRSAntialiasMode::rsrNone, 0xFFFFFF);
        // Takes the size of the image before the turn; the second drawing below then uses the size
        // after it, 30 x 40 for a quarter turn.
        M.RotateAllObjects(Angle, TRSRotateCenter::rsrImage, W, H);
        TRSBitmap Turned;
        Turned.Allocate(Drawn.Width(), Drawn.Height(), TRSPixelFormat::rs24RGB);
        Turned.Fill(static_cast<double>(0xFFFFFF));
        D.DrawObjectsToBitmap(Turned, false, false);
        // Differences are counted and checked once per angle, which avoids a separate failure
        // message for each pixel.
        int Diff = 0;
        for (int32_t y = 0; y < Turned.Height(); ++y)
            for (int32_t x = 0; x < Turned.Width(); ++x)
                Diff += !(Turned.GetPixels(x, y) == Drawn.GetPixels(x, y));
        EXPECT_EQ(Diff, 0) << Angle;
    }
}

TEST(VectMeasure, PolygonsFromSelectionIslandsAndAnEdge) {
    TRSVObjectStore S;
    TRSVMeasure M(S);
    TRSMask Mask;
    Mask.AllocateBits(60, 40, 1, true);
    Mask.SetRectangle(5, 5, 15, 15, 255);
    Mask.SetRectangle(30, 10, 50, 30, 255);
    // The two rectangles do not touch, so each island gives a polygon of its own.
    EXPECT_EQ(M.CreatePolygonsFromSelection(Mask), 2);
    EXPECT_EQ(S.ObjectsCount(), 2);
    for (const int32_t h : S.Objects()) {
        EXPECT_EQ(S.GetObjKind(h), rskPOLYLINE);
        EXPECT_GE(S.GetObjPolylinePointsCount(h), 3);
    }
    TRSMask None;
    // A mask that was never allocated counts as an empty selection.
    EXPECT_EQ(M.CreatePolygonsFromSelection(None), 0);
    // An image edge: a dark square on white is traced and closed.
    TRSBitmap Img;
    Img.Allocate(40, 40, TRSPixelFormat::rs24RGB);
    Img.Fill(static_cast<double>(0xFFFFFF));
    for (int32_t y = 10; y < 20; ++y)
        for (int32_t x = 10; x < 20; ++x)
            Img.SetPixels_rs24RGB(x, y, TRGB{0, 0, 0});
    // The trace starts from a point inside the dark square.
    const int32_t e = M.CreatePolygonFromEdge(Img, 15, 15, false, 10);
    ASSERT_GE(e, 0);
    const int32_t n = S.GetObjPolylinePointsCount(e);
    EXPECT_EQ(S.GetObjPolylinePoints(e, 0), S.GetObjPolylinePoints(e, n - 1));
    // The outline runs along the outer edges of the 10 x 10 pixels; through their centres it would
    // enclose only 9 * 9 = 81.
    EXPECT_DOUBLE_EQ(M.GetPolylineArea(e), 100);
    // A starting point outside the image gives -1, which is not a handle.
    EXPECT_EQ(M.CreatePolygonFromEdge(Img, 99, 99, false, 10), -1);
}

TEST(VectMeasure, SimplifyingEndsEvenBelowThreePoints) {
    TRSVObjectStore S;
    TRSVMeasure M(S);
    std::vector<TPoint> Circle;
    // 64 steps of pi/32 make one full turn of radius 50 about (100, 100), rounded to whole pixels.
    // Each case below gets a fresh polyline because simplifying changes the object itself.
    for (int i = 0; i < 64; ++i)
        Circle.push_back({int32_t(100 + std::lround(50 * std::cos(i * M_PI / 32))),
                          int32_t(100 + std::lround(50 * std::sin(i * M_PI / 32)))});
    const int32_t h = Polyline(S, Circle);
    M.SimplifyPolygon(h, 1); // ends, with at least the 3 points a polygon needs... or fewer
    EXPECT_LE(S.GetObjPolylinePointsCount(h), 3);
    const int32_t k = Polyline(S, Circle);
    M.SimplifyPolygon(k, 1000); // once, at tolerance 0.1
    // The limit of 1000 is already met by 64 points, yet one pass still runs; it must be gentle
    // enough to keep more than half of them.
    EXPECT_GT(S.GetObjPolylinePointsCount(k), 32);
    const int32_t j = Polyline(S, Circle);
    M.SimplifyPolygon(j, 12);
    EXPECT_LE(S.GetObjPolylinePointsCount(j), 12);
    EXPECT_GE(S.GetObjPolylinePointsCount(j), 3);
}

TEST(VectMeasure, JaggedEdgesBecomeSmooth) {
    TRSVObjectStore S;
    TRSVMeasure M(S);
    // A staircase outline as a selection trace gives it.
    std::vector<TPoint> Stairs{{0, 0}, {4, 0}, {4, 2}, {8, 2}, {8, 4}, {12, 4}, {12, 12}, {0, 12}};
    const int32_t h = Polyline(S, Stairs);
    EXPECT_TRUE(M.RemovePolygonJaggedEdges(h));
    // Smoothing may drop steps but has to leave a polygon; for an object that is not a polyline it
    // reports false.
    EXPECT_GE(S.GetObjPolylinePointsCount(h), 3);
    const int32_t b = S.AddNewObject(rskBOX, {0, 0, 5, 5}, 0, false);
    EXPECT_FALSE(M.RemovePolygonJaggedEdges(b));
}

} // namespace rs::test::measure_test
