// The selection's polygon list: building polygons point by point, the rectangle test,
// moving inside the bitmap, rasterising, and the stored polygon block with the checks that
// keep a bad block from reaching the list. Also the chroma-key options' defaults.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "byte_fields.h"
#include "rsmask.h"
#include "rsvectorizedselection.h"

namespace rs {
namespace vectorized_selection_test {

constexpr TPoint kSep{RS_POLY_SEPARATOR, RS_POLY_SEPARATOR};

std::vector<TPoint> PointsOf(const TRSVectorizedSelection& v) {
    return {v.PointSpan().begin(), v.PointSpan().end()};
}

void AddAll(TRSVectorizedSelection& v, std::initializer_list<TPoint> pts) {
    for (const TPoint& p : pts)
        v.AddPt(p.X, p.Y);
}

// A block in memory, field by field.
class TBlock {
  public:
    TBlock& I32(int32_t v) {
        test::Put32(fBytes, static_cast<uint32_t>(v));
        return *this;
    }
    TBlock& Pts(std::initializer_list<TPoint> pts) {
        for (const TPoint& p : pts)
            I32(p.X).I32(p.Y);
        return *this;
    }
    // The stream s holds the block, positioned at its start.
    void Into(TMemoryStream& s) const {
        if (!fBytes.empty())
            s.WriteBuffer(fBytes.data(), static_cast<int64_t>(fBytes.size()));
        s.SetPosition(0);
    }

  private:
    test::Bytes fBytes;
};

TEST(VectorizedSelection, BeginNewPolygonAddsValuesAndOneSeparator) {
    TRSVectorizedSelection v;
    v.BeginNewPolygon(7);
    EXPECT_TRUE(v.IsEmpty()); // no separator on an empty list
    ASSERT_EQ(v.Values.size(), 1u);
    EXPECT_EQ(v.Values[0], 7);
    AddAll(v, {{1, 1}, {5, 1}, {5, 5}});
    v.BeginNewPolygon(0);
    v.BeginNewPolygon(3); // overwrites the coming polygon's value, no second separator
    EXPECT_EQ(PointsOf(v), (std::vector<TPoint>{{1, 1}, {5, 1}, {5, 5}, kSep}));
    EXPECT_EQ(v.Values, (std::vector<int32_t>{7, 3}));
    v.AddPt(2, 2);
    EXPECT_EQ(v.CountPolygons(), 2);
}

TEST(VectorizedSelection, BoxFollowsFromTheSecondPoint) {
    TRSVectorizedSelection v;
    v.RX1 = v.RY1 = v.RX2 = v.RY2 = 99; // the first point leaves the box alone
    v.AddPt(10, 20);
    EXPECT_EQ(v.RX1, 99);
    v.AddPt(4, 30);
    EXPECT_EQ((std::vector<int32_t>{v.RX1, v.RY1, v.RX2, v.RY2}), (std::vector<int32_t>{4, 20, 10, 30}));
    v.AddPt(12, 1);
    EXPECT_EQ((std::vector<int32_t>{v.RX1, v.RY1, v.RX2, v.RY2}), (std::vector<int32_t>{4, 1, 12, 30}));
    v.Clear(); // the box stays
    EXPECT_EQ(v.RX2, 12);
    EXPECT_EQ(v.PointsCapacity(), 0);
}

TEST(VectorizedSelection, RemovingPointsAndPolygons) {
    TRSVectorizedSelection v;
    AddAll(v, {{1, 1}, {2, 2}});
    v.BeginNewPolygon(1);
    v.AddPt(3, 3);
    v.RemoveLastPoint(); // the separator goes with C
    EXPECT_EQ(PointsOf(v), (std::vector<TPoint>{{1, 1}, {2, 2}}));

    v.BeginNewPolygon(1);
    AddAll(v, {{4, 4}, {5, 5}});
    v.RemoveLastPolygon();
    EXPECT_EQ(PointsOf(v), (std::vector<TPoint>{{1, 1}, {2, 2}}));
    v.Layout = RS_SEL_LAYOUT_ELLIPSE;
    v.RemoveLastPolygon(); // a single polygon empties the list
    EXPECT_TRUE(v.IsEmpty());
    EXPECT_EQ(v.Layout, RS_SEL_LAYOUT_FREE);
    EXPECT_EQ(v.CountPolygons(), 0);
}

TEST(VectorizedSelection, IsRectangleTable) {
    struct Case {
        std::vector<TPoint> pts;
        bool rect;
    };
    const Case cases[] = {
        {{{0, 0}, {10, 0}, {10, 5}, {0, 5}}, true},
        {{{0, 0}, {0, 5}, {10, 5}, {10, 0}}, true},  // starting vertically
        {{{0, 0}, {10, 0}, {10, 0}, {0, 0}}, false}, // two sides coincide
        {{{0, 0}, {10, 0}, {12, 5}, {0, 5}}, false}, // a diagonal edge
        {{{0, 0}, {10, 0}, {10, 5}}, false},
        {{{0, 0}, {10, 0}, {10, 5}, {0, 5}, {0, 0}}, false},
    };
    for (const Case& c : cases) {
        TRSVectorizedSelection v;
        for (const TPoint& p : c.pts)
            v.AddPt(p.X, p.Y);
        EXPECT_EQ(v.IsRectangle(), c.rect)
            << c.pts.size() << " points from (" << c.pts[1].X << "," << c.pts[1].Y;
    }
}

TEST(VectorizedSelection, MoveLimitsAndCuts) {
    struct Case {
        int32_t ox;
        bool cut;
        int32_t x1, x2; // box afterwards
    };
    // Box 0..10 in a 100 x 100 area.
    const Case cases[] = {
        {-20, false, 0, 10},                       // limited, does not move
        {-20, true, 0, 10},                        // would leave entirely: limited the same way
        {-5, true, 0, 5},                          // partly over the border: clamped at 0
        {-5, false, 0, 10},  {95, false, 90, 100}, // the box may end on max_x
        {95, true, 95, 100}, {200, true, 90, 100},
    };
    for (const Case& c : cases) {
        TRSVectorizedSelection v;
        AddAll(v, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
        v.Move(c.ox, 0, 100, 100, c.cut);
        EXPECT_EQ(v.RX1, c.x1) << c.ox << " cut " << c.cut;
        EXPECT_EQ(v.RX2, c.x2) << c.ox << " cut " << c.cut;
        EXPECT_EQ(v.Point(0).X, c.x1) << c.ox << " cut " << c.cut;
        EXPECT_EQ(v.Point(1).X, c.x2) << c.ox << " cut " << c.cut;
    }
}

TEST(VectorizedSelection, MoveWithAnyStoredBoxStaysInside) {
    // A box read from a stream may hold anything; moving must neither overflow nor leave
    // the area.
    for (int32_t extreme : {INT32_MIN, INT32_MAX}) {
        TRSVectorizedSelection v;
        AddAll(v, {{1, 1}, {5, 5}});
        v.RX1 = v.RY1 = extreme;
        v.RX2 = v.RY2 = extreme == INT32_MIN ? INT32_MAX : INT32_MIN;
        v.Move(-4, 7, 60, 40, true);
        v.Move(3, -9, 60, 40, false);
        for (const TPoint& p : v.PointSpan()) {
            EXPECT_GE(p.X, 0);
            EXPECT_LE(p.X, 60);
            EXPECT_GE(p.Y, 0);
            EXPECT_LE(p.Y, 40);
        }
    }
}

TEST(VectorizedSelection, MoveLeavesSeparators) {
    TRSVectorizedSelection v;
    AddAll(v, {{10, 10}, {20, 10}, {20, 20}});
    v.BeginNewPolygon(1);
    AddAll(v, {{30, 30}, {40, 30}, {40, 40}});
    v.Move(3, 4, 100, 100, false);
    EXPECT_EQ(v.Point(3), kSep);
    EXPECT_EQ(v.Point(4), TPoint(33, 34));
}

TEST(VectorizedSelection, RasterizePaintsEachPolygonWithItsValue) {
    TRSMask m;
    m.AllocateBits(20, 20, 8, true);
    TRSVectorizedSelection v;
    v.BeginNewPolygon(200);
    AddAll(v, {{2, 2}, {12, 2}, {12, 12}, {2, 12}});
    v.BeginNewPolygon(0); // carves a hole
    AddAll(v, {{5, 5}, {8, 5}, {8, 8}, {5, 8}});
    v.BeginNewPolygon(90);
    AddAll(v, {{10, 10}, {15, 10}, {15, 15}, {10, 15}});
    v.Rasterize(m);
    EXPECT_EQ(m.GetPixel(2, 2), 200);
    EXPECT_EQ(m.GetPixel(11, 11), 90); // the later polygon paints over
    EXPECT_EQ(m.GetPixel(6, 6), 0);
    EXPECT_EQ(m.GetPixel(12, 2), 0); // right edge exclusive
    EXPECT_EQ(m.GetPixel(14, 14), 90);
}

// ---- the stored block

TEST(VectorizedSelectionBlock, RoundTripIsByteIdentical) {
    TRSVectorizedSelection v;
    v.BeginNewPolygon(255);
    AddAll(v, {{0, 0}, {7, 0}, {7, 9}});
    v.BeginNewPolygon(0);
    AddAll(v, {{1, 1}, {3, 1}, {3, 3}});
    TMemoryStream a;
    v.SavePointsToStream(a);
    EXPECT_EQ(a.Size(), 4 + 7 * 8 + 16 + 4 + 2 * 4);
    a.SetPosition(0);
    TRSVectorizedSelection w;
    w.LoadPointsFromStream(a, 100001);
    EXPECT_EQ(a.Position(), a.Size());
    TMemoryStream b;
    w.SavePointsToStream(b);
    ASSERT_EQ(a.Size(), b.Size());
    EXPECT_EQ(std::memcmp(a.Memory(), b.Memory(), static_cast<size_t>(a.Size())), 0);
    EXPECT_EQ(w.PointsCapacity(), 7);
}

TEST(VectorizedSelectionBlock, OldBlocksAndShortValueListsGetValueOne) {
    // Two polygons; the old form has no values field at all.
    TBlock old;
    old.I32(7).Pts({{0, 0}, {5, 0}, {5, 5}, kSep, {1, 1}, {2, 1}, {2, 2}}).I32(0).I32(0).I32(5).I32(5);
    for (int32_t version : {0, 100000}) {
        TMemoryStream s;
        old.Into(s);
        TRSVectorizedSelection v;
        v.Layout = RS_SEL_LAYOUT_RECTANGLE;
        v.LoadPointsFromStream(s, version);
        EXPECT_EQ(v.Values, (std::vector<int32_t>{1, 1})) << version;
        EXPECT_EQ(v.Layout, RS_SEL_LAYOUT_FREE);
    }
    // A current block with one value for two polygons: the second is padded.
    TBlock shortValues;
    shortValues.I32(7)
        .Pts({{0, 0}, {5, 0}, {5, 5}, kSep, {1, 1}, {2, 1}, {2, 2}})
        .I32(0)
        .I32(0)
        .I32(5)
        .I32(5);
    shortValues.I32(1).I32(0);
    TMemoryStream s;
    shortValues.Into(s);
    TRSVectorizedSelection v;
    v.LoadPointsFromStream(s, 100001);
    EXPECT_EQ(v.Values, (std::vector<int32_t>{0, 1}));
}

TEST(VectorizedSelectionBlock, BadBlocksRaiseAndChangeNothing) {
    auto head = [](int32_t count) {
        TBlock b;
        b.I32(count);
        return b;
    };
    struct Case {
        const char* what;
        TBlock block;
    };
    std::vector<Case> cases;
    cases.push_back({"negative count", head(-1)});
    cases.push_back({"count beyond the bytes", head(1000000).Pts({{1, 1}})});
    cases.push_back({"huge count", head(0x7FFFFFFF)});
    {
        TBlock b = head(1);
        b.Pts({{-3, 1}}).I32(0).I32(0).I32(0).I32(0).I32(0);
        cases.push_back({"negative point", b});
    }
    {
        TBlock b = head(1);
        b.Pts({{5, RS_POLY_SEPARATOR}}).I32(0).I32(0).I32(0).I32(0).I32(0);
        cases.push_back({"point on the separator value", b});
    }
    {
        TBlock b = head(1);
        b.Pts({{5, 5}}).I32(0).I32(0).I32(0).I32(0).I32(-2);
        cases.push_back({"negative value count", b});
    }
    {
        TBlock b = head(1);
        b.Pts({{5, 5}}).I32(0).I32(0).I32(0).I32(0).I32(3).I32(1);
        cases.push_back({"values beyond the bytes", b});
    }
    {
        TBlock b = head(1);
        b.Pts({{5, 5}}).I32(0).I32(0).I32(0).I32(0).I32(1).I32(300);
        cases.push_back({"value above 255", b});
    }
    {
        TBlock b = head(2);
        b.Pts({{5, 5}, {6, 6}}).I32(0).I32(0);
        cases.push_back({"box cut short", b});
    }
    for (Case& c : cases) {
        TRSVectorizedSelection v;
        v.BeginNewPolygon(9);
        AddAll(v, {{1, 2}, {3, 4}, {5, 6}});
        TMemoryStream s;
        c.block.Into(s);
        EXPECT_THROW(v.LoadPointsFromStream(s, 100001), EReadError) << c.what;
        EXPECT_EQ(PointsOf(v), (std::vector<TPoint>{{1, 2}, {3, 4}, {5, 6}})) << c.what;
        EXPECT_EQ(v.Values, (std::vector<int32_t>{9})) << c.what;
        EXPECT_EQ(v.RX2, 5) << c.what;
    }
}

TEST(ChromaKeyOptions, Defaults) {
    TRSChromaKeyOptions o;
    EXPECT_EQ(o.KeyColor(), 0x1FFFFFFF);
    EXPECT_EQ(o.Mode(), TRSChromaKeySelectionMode::rscSubject);
    EXPECT_DOUBLE_EQ(o.Tolerance(), 0.21);
    EXPECT_EQ(o.Saturation(), 30);
    o.SetKeyColor(0x00FF00);
    EXPECT_EQ(o.KeyColor(), 0x00FF00);
}

} // namespace vectorized_selection_test
} // namespace rs
