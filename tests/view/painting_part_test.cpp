// The image view's painting part on its own: the invalidation it gathers over several changes
// (united, a rectangle with Left and Right both 0 counting as none, a rectangle that ends at
// x = 0 kept, handed over once and emptied).
#include <gtest/gtest.h>

#include <vector>

#include "rsviewpainting.h"

namespace rs::test::painting_part_test {

void ExpectRect(const TRect& Got, const TRect& Want) {
    EXPECT_EQ(Got.Left, Want.Left);
    EXPECT_EQ(Got.Top, Want.Top);
    EXPECT_EQ(Got.Right, Want.Right);
    EXPECT_EQ(Got.Bottom, Want.Bottom);
}

TEST(PendingRect, UnitesUntilTakenAndThenIsEmpty) {
    struct TCase {
        std::vector<TRect> Added;
        TRect Taken;
    } cases[] = {
        {{}, {0, 0, 0, 0}},
        {{{0, 3, 0, 9}}, {0, 0, 0, 0}},                                        // none
        {{{-10, -4, 0, 2}}, {-10, -4, 0, 2}},                                  // ends at x = 0: kept
        {{{10, 20, 30, 40}, {0, 1, 0, 99}, {5, 30, 20, 60}}, {5, 20, 30, 60}}, // the none skipped
        {{{-10, -4, 0, 2}, {4, 4, 8, 8}}, {-10, -4, 8, 8}},
    };
    for (const TCase& c : cases) {
        TRSPendingRect p;
        for (const TRect& r : c.Added)
            p.Add(r);
        ExpectRect(p.Take(), c.Taken);
        EXPECT_TRUE(p.Empty());
        ExpectRect(p.Take(), TRect{0, 0, 0, 0});
    }
}

TEST(PendingRect, ResetDropsWhatWasGathered) {
    TRSPendingRect p;
    p.Add(TRect{1, 2, 3, 4});
    p.Reset();
    EXPECT_TRUE(p.Empty());
    p.Add(TRect{7, 8, 9, 10});
    ExpectRect(p.Rect(), TRect{7, 8, 9, 10});
}

} // namespace rs::test::painting_part_test
