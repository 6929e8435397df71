// Regions joined from rectangle lists and combined with each other.
#include <gtest/gtest.h>

#include "regions.h"

namespace regions_combine_test {
using namespace rs;

// Builds regions from plain coordinates and checks them by area and by probing single points, so
// the tests don't depend on how a region splits its area into rectangles. One test joins a list in
// a single call. The other combines two overlapping squares in each mode of its table, then shifts
// a region in place.
TEST(RegionsCombine, RectListJoinsOverlapsAndSkipsEmptyRectangles) {
    const std::vector<TRect> rects = {{0, 0, 10, 10}, {5, 5, 15, 15}, {20, 0, 20, 5}, {30, 10, 25, 0}};
    const HRGN r = CreateRectListRgn(rects);
    // 100 + 100 - 25 overlapping, the empty one nothing, the reversed one 5 x 10.
    EXPECT_EQ(r->Area(), 175 + 50);
    EXPECT_TRUE(r->Contains(14, 14));
    EXPECT_FALSE(r->Contains(20, 2));
    EXPECT_TRUE(r->Contains(27, 5));
    EXPECT_TRUE(CreateRectListRgn({})->IsEmpty());
}

TEST(RegionsCombine, CombineModesAndOffset) {
    const HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(5, 0, 15, 10);
    struct Case {
        TRegionCombineMode Mode;
        int64_t Area;
        bool At2, At7, At12;
    };
    // a spans x 0 to 10 and b x 5 to 15, so x = 2 lies in a alone, 7 in both and 12 in b alone.
    // RGN_DIFF is a without b, and RGN_COPY ignores b.
    const Case cases[] = {{TRegionCombineMode::RGN_AND, 50, false, true, false},
                          {TRegionCombineMode::RGN_OR, 150, true, true, true},
                          {TRegionCombineMode::RGN_XOR, 100, true, false, true},
                          {TRegionCombineMode::RGN_DIFF, 50, true, false, false},
                          {TRegionCombineMode::RGN_COPY, 100, true, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Mode));
        const HRGN r = CombineRgn(*a, *b, c.Mode);
        EXPECT_EQ(r->Area(), c.Area);
        EXPECT_EQ(r->Contains(2, 5), c.At2);
        EXPECT_EQ(r->Contains(7, 5), c.At7);
        EXPECT_EQ(r->Contains(12, 5), c.At12);
    }
    HRGN m = CreateRectRgn(0, 0, 4, 4);
    OffsetRgn(*m, 10, -2);
    // Left 0 + 10, top 0 - 2, right 4 + 10, bottom 4 - 2.
    EXPECT_EQ(m->Bounds(), TRect(10, -2, 14, 2));
}

} // namespace regions_combine_test
