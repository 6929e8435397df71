/*
 * Exercises the growable typed lists, the bucketed integer and colour maps, the string list and
 * the byte buffer, checking contents together with capacity or reserved size. The lists also carry
 * change flags that add up until SetChanged({}) empties them, so a test clears them before
 * checking what the next call marks. The maps are walked by calling IterateBegin once and then
 * IterateNext for as long as they return true, reading the current key in between. Failures are
 * part of the contract too: some bad indexes raise, others are ignored, and the tests say which.
 */
#include "rslists.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "classes.h"

using namespace rs;

namespace {

std::vector<int32_t> Items(const TRSIntegerList& L) {
    std::vector<int32_t> v;
    for (int32_t i = 0; i < L.Count(); ++i)
        v.push_back(L.GetItem(i));
    return v;
}

} // namespace

// Capacity doubles when Add finds no free slot (1, 2, 4, 8), so the fifth item takes it from 4 to
// 8. Delete instead cuts the storage to the number of items left: from 5 items in 8 slots to 4 in
// 4.
TEST(RSListTest, GrowthDoublesAndDeleteShrinksToExactCount) {
    TRSIntegerList L;
    std::vector<int32_t> caps;
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(L.Add(i * 10), i);
        caps.push_back(L.Capacity());
    }
    EXPECT_EQ(caps, (std::vector<int32_t>{1, 2, 4, 4, 8}));
    EXPECT_TRUE(L.Changed().Contains(TRSListChange::rslItems));

    L.Delete(2);
    EXPECT_EQ(L.Count(), 4);
    EXPECT_EQ(L.Capacity(), 4);
    EXPECT_EQ(Items(L), (std::vector<int32_t>{0, 10, 30, 40}));

    // Both indexes lie outside 0..3. Delete ignores them, whereas GetItem and ExchangeItems raise
    // for a bad index.
    L.Delete(10);
    L.Delete(-1);
    EXPECT_EQ(Items(L), (std::vector<int32_t>{0, 10, 30, 40}));

    // Index 0 works four times because the remaining items move down after each deletion. The last
    // call also gives up the storage, leaving capacity 0.
    L.Delete(0), L.Delete(0), L.Delete(0), L.Delete(0);
    EXPECT_EQ(L.Count(), 0);
    EXPECT_EQ(L.Capacity(), 0);
}

TEST(RSListTest, InsertShiftsOrAppends) {
    TRSIntegerList L;
    L.Add(1), L.Add(3);
    L.Insert(1, 2);
    EXPECT_EQ(Items(L), (std::vector<int32_t>{1, 2, 3}));
    // Insert on the full two-slot list grows to exactly 3, where Add would have doubled to 4.
    EXPECT_EQ(L.Capacity(), 3);
    L.Insert(3, 4); // index equal to Count appends
    // An index beyond Count is treated as an append, so the 5 lands at index 4 and no gap is left.
    L.Insert(100, 5);
    EXPECT_EQ(Items(L), (std::vector<int32_t>{1, 2, 3, 4, 5}));
    L.Insert(0, 0);
    EXPECT_EQ(Items(L), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_THROW(L.Insert(-1, 9), ERSException);
}

TEST(RSListTest, IndexChecks) {
    TRSIntegerList L;
    L.Add(1), L.Add(2), L.Add(3);
    struct Case {
        int32_t a, b;
        const char* msg;
    };
    // The first index is checked before the second: with 7 and -2 both wrong, the message names 7.
    // The second is reported only when the first is good, as with 0 and 5.
    for (const Case& c :
         {Case{0, 5, "List index out of bounds (5)"}, Case{-1, 0, "List index out of bounds (-1)"},
          Case{7, -2, "List index out of bounds (7)"}}) {
        try {
            L.ExchangeItems(c.a, c.b);
            ADD_FAILURE() << "no exception for " << c.a << ", " << c.b;
        } catch (const ERSException& e) {
            EXPECT_EQ(e.Message(), c.msg);
        }
    }
    L.ExchangeItems(0, 2);
    EXPECT_EQ(Items(L), (std::vector<int32_t>{3, 2, 1}));
    // Reads out of range fail cleanly; writes out of range are ignored.
    EXPECT_THROW(L.GetItem(3), ERSException);
    // The Add calls have already set rslItems. Only after emptying the flags does an empty set
    // prove that the write to index 3, one past the end, was dropped.
    L.SetChanged({});
    L.SetItem(3, 99);
    EXPECT_TRUE(L.Changed().Empty());
    L.SetItem(1, 99);
    EXPECT_EQ(L.GetItem(1), 99);
    EXPECT_TRUE(L.Changed().Contains(TRSListChange::rslItems));
    EXPECT_THROW(L.SetCount(-1), ERSException);
}

TEST(RSListTest, AssignCopiesItemsRangeAndFlags) {
    TRSIntegerList src;
    src.Add(7), src.Add(8), src.Add(9);
    src.SetRangeMin(1), src.SetRangeMax(10), src.SetRangeStep(2), src.SetCurrentValue(5);

    TRSIntegerList dst;
    // SetCount allocates exactly ten slots. Assign then brings the capacity down to the three
    // items of the source instead of keeping the larger storage.
    dst.SetCount(10);
    EXPECT_EQ(dst.Capacity(), 10);
    dst.SetChanged({});
    dst.Assign(&src);
    EXPECT_EQ(dst.Capacity(), 3);
    EXPECT_EQ(dst.Changed(), src.Changed());
    EXPECT_EQ(dst.RangeMin(), 1);
    EXPECT_EQ(dst.RangeMax(), 10);
    EXPECT_EQ(dst.RangeStep(), 2);
    EXPECT_EQ(dst.CurrentValue(), 5);
    // Growing dst while src keeps its three items shows that the two lists do not share storage
    // after Assign.
    dst.Add(10);
    EXPECT_EQ(Items(dst), (std::vector<int32_t>{7, 8, 9, 10}));
    EXPECT_EQ(Items(src), (std::vector<int32_t>{7, 8, 9}));

    // A null source leaves the list as it was, with its four items, while a list of another item
    // type raises EInvalidCast.
    dst.Assign(nullptr);
    EXPECT_EQ(dst.Count(), 4);
    TRSDoubleList other;
    EXPECT_THROW(dst.Assign(&other), EInvalidCast);

    // Clear resets the range and the change flags along with the items, but the item size stays,
    // since it belongs to the list type.
    dst.Clear();
    EXPECT_EQ(dst.Count(), 0);
    EXPECT_EQ(dst.RangeMax(), 0);
    EXPECT_TRUE(dst.Changed().Empty());
    EXPECT_EQ(dst.ItemSize(), 4);
}

TEST(RSListTest, CurrentValueEventsAndFlags) {
    int gets = 0, sets = 0;
    // The getter adds 0.0, which leaves the value alone, so only the number of calls matters. The
    // setter handler casts its sender back to the list and reads RangeMin, which is 0 here, so the
    // value it receives must be 1.5.
    TRSDoubleList L([&](TObject*, void* v) { ++gets, *static_cast<double*>(v) += 0.0; },
                    [&](TObject* sender, void* v) {
                        ++sets;
                        EXPECT_EQ(*static_cast<double*>(v),
                                  static_cast<TRSDoubleList*>(sender)->RangeMin() + 1.5);
                    });
    EXPECT_EQ(L.ItemSize(), 8);
    L.SetCurrentValue(1.5);
    EXPECT_EQ(sets, 1);
    EXPECT_TRUE(L.Changed().Contains(TRSListChange::rslCurrentValue));
    L.SetChanged({});
    L.SetCurrentValue(1.5); // same value: nothing
    EXPECT_EQ(sets, 1);
    EXPECT_TRUE(L.Changed().Empty());
    EXPECT_EQ(L.CurrentValue(), 1.5);
    // Two SetCurrentValue calls came before this, yet the getter ran once. Only reading
    // CurrentValue fires it; the check for an unchanged value does not.
    EXPECT_EQ(gets, 1);

    // NaN never equals: each write counts.
    TRSDoubleList N;
    N.SetCurrentValue(std::numeric_limits<double>::quiet_NaN());
    N.SetChanged({});
    N.SetCurrentValue(std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(N.Changed().Contains(TRSListChange::rslCurrentValue));

    // The getter lets the owner refresh the value.
    TRSIntegerList I([](TObject*, void* v) { *static_cast<int32_t*>(v) = 42; }, nullptr);
    EXPECT_EQ(I.CurrentValue(), 42);
    I.SetRangeStep(3);
    EXPECT_TRUE(I.Changed().Contains(TRSListChange::rslRange));
}

// IndexOf matches bits, not numbers. The search for -0.0 skips the 0.0 at index 0, although the
// two compare equal, and a NaN is found at 2, although it equals nothing, not even itself.
TEST(RSListTest, DoubleIndexOfComparesBitPatterns) {
    TRSDoubleList L;
    L.Add(0.0), L.Add(-0.0), L.Add(std::numeric_limits<double>::quiet_NaN()), L.Add(2.5);
    EXPECT_EQ(L.IndexOf(-0.0), 1);
    EXPECT_EQ(L.IndexOf(std::numeric_limits<double>::quiet_NaN()), 2);
    EXPECT_EQ(L.IndexOf(2.5), 3);
    EXPECT_EQ(L.IndexOf(3.0), -1);
}

TEST(RSListTest, SortOrdersItems) {
    TRSIntegerList L;
    for (int32_t v : {5, 3, 9, 1, 5, 7, 2, 8, 0, 6, 4, -3})
        L.Add(v);
    // The comparer receives untyped pointers to two items and copies them out before comparing.
    // Returning -1, 0 or 1 instead of a difference avoids overflow for values far apart.
    auto cmp = [](const void* a, const void* b) {
        int32_t x, y;
        std::memcpy(&x, a, 4), std::memcpy(&y, b, 4);
        return x < y ? -1 : x > y ? 1 : 0;
    };
    L.Sort(cmp);
    EXPECT_EQ(Items(L), (std::vector<int32_t>{-3, 0, 1, 2, 3, 4, 5, 5, 6, 7, 8, 9}));
    TRSIntegerList one;
    one.Add(1);
    one.Sort(cmp);
    EXPECT_EQ(one.GetItem(0), 1);
}

TEST(RSListTest, RecordList) {
    struct Rec {
        int16_t a;
        uint8_t b[5];
    };
    // The record size is given in bytes at construction. The fields of Rec add up to 7, but
    // alignment may pad the struct, so sizeof is used throughout.
    TRSRecordList L(sizeof(Rec));
    EXPECT_EQ(L.ItemSize(), static_cast<int32_t>(sizeof(Rec)));
    Rec r1{1, {1, 2, 3, 4, 5}}, r2{2, {6, 7, 8, 9, 10}}, r3{3, {0, 0, 0, 0, 0}};
    L.Add(&r1), L.Add(&r3), L.Insert(1, &r2);
    EXPECT_EQ(L.Count(), 3);
    EXPECT_EQ(static_cast<Rec*>(L.GetItem(1))->b[4], 10);
    EXPECT_EQ(L.IndexOf(&r3), 2);
    L.Clear();
    EXPECT_EQ(L.ItemSize(), static_cast<int32_t>(sizeof(Rec)));
    EXPECT_THROW(TRSRecordList(0), ERSException);

    // The copy starts with 4-byte records and must take over the record size of its source, even
    // though L is empty by now.
    TRSRecordList copy(4);
    copy.Assign(&L);
    EXPECT_EQ(copy.ItemSize(), static_cast<int32_t>(sizeof(Rec)));
}

TEST(RSIntegerMapTest, BucketsAndInsert) {
    // One bucket fewer than the argument is used, so a key goes to |key rem 262143|: 262143 gives
    // 0 and -5 gives 5.
    TRSIntegerMap M(0x40000);
    EXPECT_EQ(M.BucketOf(0), 0);
    EXPECT_EQ(M.BucketOf(262143), 0);
    EXPECT_EQ(M.BucketOf(-5), 5);
    EXPECT_EQ(M.BucketOf(std::numeric_limits<int32_t>::min()), 8192); // |-2^31 rem (2^18 - 1)| = 2^13

    TRSIntegerMapItem* a = nullptr;
    TRSIntegerMapItem* b = nullptr;
    // Insert hands the item back either way: true means it was created, false that the key was
    // there already. The second call returns the same item with its 99 untouched.
    EXPECT_TRUE(M.Insert(17, a));
    a->value = 99;
    EXPECT_FALSE(M.Insert(17, b));
    EXPECT_EQ(a, b);
    EXPECT_EQ(b->value, 99);
    EXPECT_EQ(M.KeysCount(), 1);
    EXPECT_TRUE(M.KeyExists(17));
    EXPECT_FALSE(M.KeyExists(18));
    M.Clear();
    EXPECT_EQ(M.KeysCount(), 0);
    EXPECT_FALSE(M.KeyExists(17));
    EXPECT_FALSE(M.IterateBegin());
    // One bucket less than 1 would leave a divisor of 0 for the remainder, so the constructor
    // refuses it.
    EXPECT_THROW(TRSIntegerMap(1), ERSException);
}

TEST(RSIntegerMapTest, DumpStatsAndIterationOrder) {
    TRSIntegerMap M(0x40000);
    M.Insert(1);
    M.Insert(262144); // same bucket as 1
    M.Insert(0);
    // 262144 rem 262143 is 1, so it shares a bucket with key 1. Empty buckets are left out of the
    // dump.
    EXPECT_EQ(M.DumpStats(), "0 => 1\r\n1 => 2\r\n");

    std::vector<int32_t> keys;
    for (bool ok = M.IterateBegin(); ok; ok = M.IterateNext())
        keys.push_back(M.IterateGetKey());
    // Bucket order, newest first within a bucket.
    EXPECT_EQ(keys, (std::vector<int32_t>{0, 262144, 1}));
    EXPECT_FALSE(M.IterateNext());

    // The divisor is 1 here, so all seven keys from -3 to 3 end up in bucket 0 and must still be
    // told apart.
    TRSIntegerMap small(2); // one usable bucket
    for (int32_t k = -3; k <= 3; ++k)
        EXPECT_TRUE(small.Insert(k));
    EXPECT_EQ(small.DumpStats(), "0 => 7\r\n");
}

TEST(RSIntegerMapTest, RGBMap) {
    TRSRGBMap M(0x40000);
    TRGB red;
    red.r = 255;
    TRGB c;
    c.r = 1, c.g = 2, c.b = 3;
    EXPECT_EQ(TRSRGBMap::KeyOf(c), 0x010203);
    EXPECT_TRUE(M.Insert(c, 5));
    // A repeated key returns false but still replaces the value, so the walk below finds 7 and not
    // 5.
    EXPECT_FALSE(M.Insert(c, 7));
    EXPECT_TRUE(M.Insert(red));
    EXPECT_TRUE(M.KeyExists(red));
    int found = 0;
    for (bool ok = M.IterateBegin(); ok; ok = M.IterateNext()) {
        if (M.IterateGetKey() == c) {
            EXPECT_EQ(M.IterateGetValue(), 7);
            ++found;
        } else {
            EXPECT_EQ(M.IterateGetKey(), red);
            EXPECT_EQ(M.IterateGetValue(), 0);
            ++found;
        }
    }
    EXPECT_EQ(found, 2);
}

TEST(RSWideStringsTest, AddGetSet) {
    TRSWideStrings S;
    EXPECT_EQ(S.Add("a"), 0);
    // The length is passed explicitly because a plain literal would end at the embedded zero byte.
    EXPECT_EQ(S.Add(std::string("b\0c", 3)), 1);
    EXPECT_EQ(S.GetString(1).size(), 3u);
    S.SetString(0, "zz");
    EXPECT_EQ(S.GetString(0), "zz");
    EXPECT_EQ(S.Count(), 2);
    EXPECT_THROW(S.GetString(2), EListError);
    EXPECT_THROW(S.SetString(-1, "x"), EListError);
    S.Clear();
    EXPECT_EQ(S.Count(), 0);
}

// When the bytes no longer fit, the reserve becomes the new size plus the block size: the 101st
// byte gives 101 + 100 = 201. It then stays there until that is used up.
TEST(RSByteArrayTest, ReserveFollowsBlockSize) {
    TRSByteArray A(100);
    EXPECT_EQ(A.Reserved(), 100);
    for (int i = 0; i < 150; ++i) {
        A.AddByte(static_cast<uint8_t>(i));
        if (i == 99) {
            EXPECT_EQ(A.Reserved(), 100);
        }
        if (i == 100) {
            EXPECT_EQ(A.Reserved(), 201);
        }
    }
    EXPECT_EQ(A.Size(), 150);
    EXPECT_EQ(A.Reserved(), 201);
    for (int i = 0; i < 150; ++i)
        ASSERT_EQ(A.Data()[i], static_cast<uint8_t>(i));
    // Shrinking recomputes the reserve as 10 + 100 and keeps the bytes that remain. Clear goes
    // back to the initial 100.
    A.SetSize(10);
    EXPECT_EQ(A.Reserved(), 110);
    EXPECT_EQ(A.Data()[9], 9);
    EXPECT_THROW(A.SetSize(-1), ERSException);
    A.Clear();
    EXPECT_EQ(A.Size(), 0);
    EXPECT_EQ(A.Reserved(), 100);

    TRSByteArray Z(0); // no reserve: still grows
    Z.AddByte(1), Z.AddByte(2);
    EXPECT_EQ(Z.Size(), 2);
    EXPECT_EQ(Z.Data()[1], 2);
}

TEST(RSByteArrayTest, AppendFromStreamStopsAtEnd) {
    TMemoryStream S;
    std::vector<uint8_t> bytes(200);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7);
    S.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    S.SetPosition(160);

    TRSByteArray A(16);
    A.AddByte(0xEE);
    // The stream stands at 160 of 200 bytes, so a request for 100 delivers 40. The size grows by
    // what was read, not by what was asked for, giving 1 + 40 = 41.
    EXPECT_EQ(A.AppendFromStream(S, 100), 40);
    EXPECT_EQ(A.Size(), 41);
    EXPECT_EQ(A.Data()[0], 0xEE);
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(A.Data()[1 + i], bytes[160 + static_cast<size_t>(i)]);
    EXPECT_EQ(A.AppendFromStream(S, 100), 0);
    EXPECT_EQ(A.Size(), 41);
}
