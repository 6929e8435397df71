// The thumbnail view's load queue as a part of its own: the order the loaders take the
// requests in, the large files and look-ahead requests waiting behind the others, what a
// paint still wants and how the indexes follow an insertion or a removal.
#include <gtest/gtest.h>

#include <vector>

#include "rsmloadqueue.h"

namespace rs {
namespace {

// The entries in the order the loaders would take them (the queue is emptied).
std::vector<int32_t> Drain(TRSMLoadQueue& Q) {
    std::vector<int32_t> out;
    while (!Q.Empty())
        out.push_back(Q.Take());
    return out;
}

std::vector<int32_t> Entries(const TRSMLoadQueue& Q) {
    std::vector<int32_t> out;
    for (int32_t p = 0; p < Q.Count(); ++p)
        out.push_back(Q.Entry(p));
    return out;
}

TEST(MViewLoadQueue, LargeAndLookAheadRequestsWaitBehindTheOthersOnlyWhileLargeFilesWait) {
    for (const bool largeWait : {false, true}) {
        TRSMLoadQueue q;
        q.DeproritizeLargeImages = largeWait ? 1000 : 0;
        q.Add(7, -1, false); // look-ahead: at the end, behind the others
        q.Add(1, 0, false);
        q.Add(2, 0, true);  // a large file, in front but waiting
        q.Add(3, 5, false); // past the end: clamped into the queue (before its last)
        EXPECT_EQ(Entries(q), (std::vector<int32_t>{2, 1, 3, 7})) << largeWait;
        // While large files wait the first request not waiting goes first; the waiting
        // ones follow in their order. Otherwise the head always goes.
        EXPECT_EQ(Drain(q),
                  largeWait ? (std::vector<int32_t>{1, 3, 2, 7}) : (std::vector<int32_t>{2, 1, 3, 7}));
    }
}

TEST(MViewLoadQueue, AQueuedRequestMovesAndStopsWaitingUnlessLarge) {
    TRSMLoadQueue q;
    q.DeproritizeLargeImages = 1;
    q.Add(2, 0, false);
    q.Add(1, 0, false);
    q.Add(5, -1, false);
    q.Add(6, -1, false);
    EXPECT_FALSE(q.Move(9, 0, false)) << "not queued";
    EXPECT_TRUE(q.Move(5, -1, false)) << "queued; -1 leaves it where it is";
    EXPECT_EQ(Entries(q), (std::vector<int32_t>{1, 2, 5, 6}));
    // Painting reached entry 5: it comes to the front and no longer waits.
    EXPECT_TRUE(q.Move(5, 0, false));
    // Entry 6 is a large file: it moves but keeps waiting.
    EXPECT_TRUE(q.Move(6, 0, true));
    EXPECT_EQ(Entries(q), (std::vector<int32_t>{6, 5, 1, 2}));
    EXPECT_EQ(q.Find(1), 2);
    EXPECT_EQ(q.Find(6), 0);
    EXPECT_EQ(q.Entry(4), -1);
    EXPECT_EQ(q.Entry(-1), -1);
    EXPECT_EQ(Drain(q), (std::vector<int32_t>{5, 1, 2, 6}));
}

TEST(MViewLoadQueue, IndexesFollowAnInsertionOrARemoval) {
    TRSMLoadQueue q;
    q.Add(2, 0, false);
    q.Add(8, -1, false);
    q.Add(5, 1, true);
    q.AddLookAhead(9);
    q.AddLookAhead(3);
    q.Shift(5, 2); // two entries inserted in front of entry 5
    EXPECT_EQ(Entries(q), (std::vector<int32_t>{2, 7, 10}));
    EXPECT_TRUE(q.InLookAhead(11));
    EXPECT_TRUE(q.InLookAhead(3));
    EXPECT_FALSE(q.InLookAhead(9));
    q.Shift(3, -1); // entry 2 stays, the others move down
    EXPECT_EQ(Entries(q), (std::vector<int32_t>{2, 6, 9}));
    // A deferred request keeps waiting after its shift.
    q.DeproritizeLargeImages = 1;
    EXPECT_EQ(q.Take(), 2);
    EXPECT_EQ(Drain(q), (std::vector<int32_t>{6, 9}));
}

TEST(MViewLoadQueue, CancelAndPruneDropWhatNoPaintWants) {
    TRSMLoadQueue q;
    for (int32_t i : {1, 2, 3, 4})
        q.Add(i, 0, false);
    q.Add(20, -1, false);
    q.AddLookAhead(20);
    q.SetShown(2, 3);
    EXPECT_TRUE(q.Wanted(2));
    EXPECT_TRUE(q.Wanted(20));
    EXPECT_FALSE(q.Wanted(4));
    // -1 keeps every request.
    q.MaintainInvisibleImages = -1;
    q.Prune();
    EXPECT_EQ(q.Count(), 5);
    q.MaintainInvisibleImages = 0;
    q.Prune();
    EXPECT_EQ(Entries(q), (std::vector<int32_t>{3, 2, 20}));
    // A cancelled entry leaves the queue and the look-ahead (deferred or not).
    q.Cancel(20);
    EXPECT_EQ(Entries(q), (std::vector<int32_t>{3, 2}));
    EXPECT_FALSE(q.InLookAhead(20));
    q.Clear();
    EXPECT_TRUE(q.Empty());
}

} // namespace
} // namespace rs
