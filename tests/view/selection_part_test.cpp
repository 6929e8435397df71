// The selection model part alone (no view): shapes combined into the mask, direct mask
// operations, inverting, depth and strength, fitting to a new bitmap size and the measures.
#include <gtest/gtest.h>

#include <initializer_list>

#include "rsmask.h"
#include "rsselectionmodel.h"
#include "rsvectorizedselection.h"

namespace rs {
namespace selection_part_test {

// A polygon of the rectangle's corners (the fill takes columns x1 .. x2 - 1, rows y1 .. y2 - 1).
void AddRect(TRSSelectionModel& M, TRSSelOp Op, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    M.BeginShape(Op);
    for (const TPoint& p : {TPoint(x1, y1), TPoint(x2, y1), TPoint(x2, y2), TPoint(x1, y2)})
        M.Outline().AddPt(p.X, p.Y);
    M.Rasterize();
}

TEST(SelectionPart, ShapesCombine) {
    struct TCase {
        const char* Name;
        TRSSelOp Second;
        double Area;
    };
    // A: 4 x 3 pixels, B: 6 x 5 pixels, overlapping in 2 x 2.
    const TCase cases[] = {
        {"replace", TRSSelOp::rsspReplace, 30},
        {"add", TRSSelOp::rsspAdd, 38},
        {"subtract", TRSSelOp::rsspSubtract, 8},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRSSelectionModel m;
        m.FitTo(20, 10);
        AddRect(m, TRSSelOp::rsspReplace, 2, 2, 6, 5);
        m.SetSelected(true);
        EXPECT_EQ(m.Area(1, 1), 12);
        AddRect(m, c.Second, 4, 3, 10, 8);
        EXPECT_TRUE(m.Selected());
        EXPECT_EQ(m.Area(1, 1), c.Area);
        EXPECT_EQ(m.Area(2, 0.5), c.Area);
    }
    // Cutting everything away deselects and clears the list.
    TRSSelectionModel m;
    m.FitTo(20, 10);
    AddRect(m, TRSSelOp::rsspReplace, 2, 2, 6, 5);
    m.SetSelected(true);
    AddRect(m, TRSSelOp::rsspSubtract, 0, 0, 20, 10);
    EXPECT_FALSE(m.Selected());
    EXPECT_TRUE(m.Mask().IsEmpty());
    EXPECT_EQ(m.Outline().PointsCount(), 0);
}

TEST(SelectionPart, DirectMaskOperations) {
    TRSSelectionModel m;
    m.FitTo(10, 10);
    // Replace: list and mask emptied, the strength to write.
    EXPECT_EQ(m.PrepareOp(TRSSelOp::rsspReplace), 1);
    m.Mask().SetRectangle(0, 0, 4, 4, 1);
    m.FinishOp();
    EXPECT_TRUE(m.Selected());
    EXPECT_EQ(m.Area(1, 1), 25);
    // Subtract: a polygon still in the list goes into the mask before the cut (value 0).
    m.BeginShape(TRSSelOp::rsspAdd);
    for (const TPoint& p : {TPoint(5, 5), TPoint(8, 5), TPoint(8, 8), TPoint(5, 8)})
        m.Outline().AddPt(p.X, p.Y);
    EXPECT_EQ(m.PrepareOp(TRSSelOp::rsspSubtract), 0);
    EXPECT_EQ(m.Outline().PointsCount(), 0);
    EXPECT_EQ(m.Area(1, 1), 25 + 9);
    m.Mask().SetRectangle(0, 0, 9, 9, 0);
    m.FinishOp();
    EXPECT_FALSE(m.Selected());
}

TEST(SelectionPart, Invert) {
    TRSSelectionModel m;
    m.FitTo(8, 4);
    // Nothing selected: inverting selects everything.
    EXPECT_TRUE(m.Invert());
    EXPECT_TRUE(m.Selected());
    EXPECT_EQ(m.Area(1, 1), 32);
    // Everything selected: refused, the caller deselects.
    EXPECT_FALSE(m.Invert());
    m.Clear();
    EXPECT_FALSE(m.Selected());
    EXPECT_TRUE(m.Mask().IsEmpty());
    AddRect(m, TRSSelOp::rsspReplace, 0, 0, 2, 4);
    m.SetSelected(true);
    EXPECT_TRUE(m.Invert());
    EXPECT_EQ(m.Area(1, 1), 24);
    EXPECT_EQ(m.Mask().GetPixel(0, 0), 0);
    EXPECT_NE(m.Mask().GetPixel(2, 0), 0);
}

TEST(SelectionPart, DepthAndStrength) {
    TRSSelectionModel m;
    m.FitTo(10, 10);
    EXPECT_FALSE(m.SetMaskDepth(3));
    EXPECT_FALSE(m.SetMaskDepth(1));
    EXPECT_TRUE(m.SetMaskDepth(8));
    EXPECT_EQ(m.Mask().BitsPerPixel(), 8);
    EXPECT_EQ(m.Intensity(), 255);
    // The strength stays within 1 .. 255; nothing selected, nothing rewritten.
    EXPECT_FALSE(m.SetIntensity(0));
    EXPECT_EQ(m.Intensity(), 1);
    EXPECT_FALSE(m.SetIntensity(300));
    EXPECT_EQ(m.Intensity(), 255);
    // An 8-bit selection takes a new strength in its pixels and its polygons.
    AddRect(m, TRSSelOp::rsspReplace, 1, 1, 4, 4);
    m.SetSelected(true);
    EXPECT_EQ(m.Mask().GetPixel(2, 2), 255);
    EXPECT_TRUE(m.SetIntensity(100));
    EXPECT_EQ(m.Mask().GetPixel(2, 2), 100);
    EXPECT_EQ(m.Mask().GetPixel(0, 0), 0);
    for (const int32_t v : m.Outline().Values)
        EXPECT_EQ(v, 100);
    // Back to one bit: the strength is 1 again.
    EXPECT_TRUE(m.SetMaskDepth(1));
    EXPECT_EQ(m.Intensity(), 1);
    EXPECT_NE(m.Mask().GetPixel(2, 2), 0);
}

TEST(SelectionPart, FitToANewSize) {
    TRSSelectionModel m;
    m.FitTo(20, 20);
    AddRect(m, TRSSelOp::rsspReplace, 10, 10, 18, 18);
    m.SetSelected(true);
    m.FitTo(14, 12);
    EXPECT_EQ(m.Mask().Width(), 14);
    EXPECT_EQ(m.Mask().Height(), 12);
    // The pixels that still fit are kept, the polygons clamped to the new size.
    EXPECT_EQ(m.Area(1, 1), 4 * 2);
    for (int32_t i = 0; i < m.Outline().PointsCount(); ++i) {
        EXPECT_LE(m.Outline().Point(i).X, 14);
        EXPECT_LE(m.Outline().Point(i).Y, 12);
    }
}

TEST(SelectionPart, Measures) {
    TRSSelectionModel m;
    m.FitTo(40, 40);
    m.BeginShape(TRSSelOp::rsspReplace);
    for (const TPoint& p : {TPoint(0, 0), TPoint(10, 0), TPoint(10, 10), TPoint(0, 10)})
        m.Outline().AddPt(p.X, p.Y);
    // A polygon not yet in the mask: its own area, centroid and length.
    EXPECT_EQ(m.Area(1, 1), 100);
    EXPECT_EQ(m.Centroid(), TPoint(5, 5));
    EXPECT_EQ(m.Length(1, 1, false), 40);
    EXPECT_EQ(m.Length(1, 1, true), 30);
    EXPECT_EQ(m.Length(2, 1, false), 60);
    EXPECT_EQ(m.Shape(), RS_SEL_LAYOUT_RECTANGLE);
    EXPECT_EQ(m.Point(1), TPoint(10, 0));
    EXPECT_EQ(m.Point(99), TPoint(0, 0));
    m.Outline().AddPt(0, 5);
    EXPECT_EQ(m.Shape(), RS_SEL_LAYOUT_FREE);
}

} // namespace selection_part_test
} // namespace rs
