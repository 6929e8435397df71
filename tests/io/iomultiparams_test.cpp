// TIOMultiParams: lazy slots that take the previous page's write settings, Assign, the
// duplicate of page 0's settings, and the list edits of UpdateEx.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rsiomultiparams.h"
#include "stringlist.h"

namespace rs {
namespace iomultiparams_test {

// The pages named by their FileName ("" for an empty slot), without filling any slot.
std::vector<std::string> Names(const TIOMultiParams& L) {
    // Params fills an empty slot as a side effect, so Filled has to be asked first; otherwise
    // reading the names would itself change the list under test. Params is not const, hence the
    // cast.
    std::vector<std::string> r;
    for (int32_t i = 0; i < L.Count(); ++i)
        r.push_back(L.Filled(i) ? const_cast<TIOMultiParams&>(L).Params(i)->FileName() : "");
    return r;
}

// A list of pages named A, B, C ... (each filled).
void MakePages(TIOMultiParams& L, const std::string& Letters) {
    // Params answers null outside the list, so the slots must exist before the loop dereferences
    // them. The pages are then created in rising order, each starting from the write settings of
    // the one before it.
    L.Allocate(static_cast<int32_t>(Letters.size()));
    for (std::size_t i = 0; i < Letters.size(); ++i)
        L.Params(static_cast<int32_t>(i))->SetFileName(std::string(1, Letters[i]));
}

using V = std::vector<std::string>;

TEST(IOMultiParams, SlotsAreFilledLazily) {
    TIOMultiParams l;
    EXPECT_EQ(l.Count(), 0);
    EXPECT_EQ(l.Params(0), nullptr);
    l.Allocate(3);
    EXPECT_EQ(l.Count(), 3);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_FALSE(l.Filled(i));
    // Page 2 alone: slot 1 is still empty, so page 2 starts from the defaults.
    TIOParams* p2 = l.Params(2);
    // Stops the test here on null, because the checks below dereference p2.
    ASSERT_NE(p2, nullptr);
    EXPECT_TRUE(l.Filled(2));
    EXPECT_FALSE(l.Filled(1));
    EXPECT_EQ(p2->TIFF_Compression(), TIOTIFFCompression::ioTIFF_UNCOMPRESSED);
    EXPECT_EQ(l.Params(2), p2); // a filled slot is returned as it is
    EXPECT_EQ(l.Params(3), nullptr);
    EXPECT_EQ(l.Params(-1), nullptr);
    EXPECT_EQ(p2->RastrumIO(), nullptr);
    EXPECT_EQ(p2->AttachedBitmap(), nullptr);
}

// The settings pass over at the moment a slot is filled, so page 0 must be set up completely
// before Params(1) is called for the first time.
TEST(IOMultiParams, NewPageTakesThePreviousPagesWriteSettings) {
    TIOMultiParams l;
    l.Allocate(3);
    TIOParams* p0 = l.Params(0);
    p0->SetTIFF_Compression(TIOTIFFCompression::ioTIFF_G4FAX);
    p0->SetPDF_PaperWidth(100);
    p0->SetFileName("first");
    TIOParams* p1 = l.Params(1);
    EXPECT_EQ(p1->TIFF_Compression(), TIOTIFFCompression::ioTIFF_G4FAX);
    EXPECT_EQ(p1->PDF_PaperWidth(), 100); // with the PDF settings
    EXPECT_EQ(p1->FileName(), "");        // write settings only
    // Must precede the first Params(2): page 2 takes 33 from page 1, and the TIFF compression that
    // page 1 itself took from page 0.
    p1->SetJPEG_Quality(33);
    EXPECT_EQ(l.Params(2)->JPEG_Quality(), 33); // chained through page 1
    EXPECT_EQ(l.Params(2)->TIFF_Compression(), TIOTIFFCompression::ioTIFF_G4FAX);
}

TEST(IOMultiParams, AllocateNeverShrinks) {
    TIOMultiParams l;
    MakePages(l, "ABCDE");
    l.Allocate(2);
    EXPECT_EQ(l.Count(), 5);
    // Operation 7 takes the wanted count from Extra and ignores a smaller one: 2 leaves five
    // pages, while 7 adds two slots, which stay empty until they are asked for.
    l.UpdateEx(7, 0, 2);
    EXPECT_EQ(l.Count(), 5);
    l.UpdateEx(7, 0, 7);
    EXPECT_EQ(Names(l), (V{"A", "B", "C", "D", "E", "", ""}));
}

TEST(IOMultiParams, Assign) {
    TIOMultiParams src, dst;
    MakePages(src, "AB");
    src.Params(1)->SetTIFF_Compression(TIOTIFFCompression::ioTIFF_LZW);
    // Four target pages against two source pages: Assign copies by index, so w and x become A and
    // B while y and z remain.
    MakePages(dst, "wxyz");
    dst.Assign(&src);
    EXPECT_EQ(Names(dst), (V{"A", "B", "y", "z"})); // pages beyond the source stay
    EXPECT_EQ(dst.Params(1)->TIFF_Compression(), TIOTIFFCompression::ioTIFF_LZW);
    EXPECT_NE(dst.Params(0), src.Params(0)); // copies

    TIOMultiParams lazy, target;
    lazy.Allocate(2); // empty source slots are filled by the copy
    target.Assign(&lazy);
    EXPECT_EQ(target.Count(), 2);
    EXPECT_TRUE(lazy.Filled(0));
    EXPECT_TRUE(target.Filled(1));

    // An object of another class is refused by an exception with a fixed text, and null is refused
    // as well. Both must leave the target as it was, which the name check after them shows.
    TStringList other;
    try {
        dst.Assign(&other);
        FAIL() << "no error";
    } catch (const ERSException& e) {
        EXPECT_STREQ(e.what(), "Not a TIOMultiParams");
    }
    EXPECT_THROW(dst.Assign(nullptr), ERSException);
    EXPECT_EQ(Names(dst), (V{"A", "B", "y", "z"})); // unchanged
    dst.Assign(&dst);
    EXPECT_EQ(Names(dst), (V{"A", "B", "y", "z"}));
}

TEST(IOMultiParams, DuplicateCompressionInfo) {
    TIOMultiParams empty;
    // Without a page 0 there is nothing to copy from, and the call must not create one.
    empty.DuplicateCompressionInfo(true);
    EXPECT_EQ(empty.Count(), 0);

    for (bool withPDF : {false, true}) {
        TIOMultiParams l;
        MakePages(l, "ABC");
        // Page 1 gets a compression of its own, to show that the copy from page 0 overwrites a
        // page that is already filled.
        l.Params(1)->SetTIFF_Compression(TIOTIFFCompression::ioTIFF_ZIP);
        l.Params(0)->SetTIFF_Compression(TIOTIFFCompression::ioTIFF_PACKBITS);
        l.Params(0)->SetPDF_PageMargin(9);
        // Adds an unfilled fourth slot, so the duplicate is checked for filled and empty slots
        // alike.
        l.Allocate(4);
        l.DuplicateCompressionInfo(withPDF);
        // The margin of 9 was set after pages 1 and 2 were created, so they hold 0 unless the PDF
        // settings are copied too. File names stay with their pages in both cases.
        for (int32_t i = 1; i < 4; ++i) {
            EXPECT_EQ(l.Params(i)->TIFF_Compression(), TIOTIFFCompression::ioTIFF_PACKBITS) << i;
            EXPECT_EQ(l.Params(i)->PDF_PageMargin(), withPDF ? 9 : 0) << i;
        }
        EXPECT_EQ(Names(l), (V{"A", "B", "C", ""}));
    }
}

TEST(IOMultiParams, UpdateExEdits) {
    struct Row {
        const char* Name;
        int32_t Operation, Idx, Extra;
        V Expected;
    };
    // The target of a move counts in the list after the page was taken out: moving 0 to 2 turns
    // ABCD into BCD and puts A at index 2, giving BCAD. A target past the end appends, whereas a
    // source outside the list or a negative index changes nothing.
    const Row rows[] = {
        {"insert at 1", 1, 1, 0, {"A", "", "B", "C", "D"}},
        {"insert past the end appends", 1, 9, 0, {"A", "B", "C", "D", ""}},
        {"insert at a negative index", 1, -1, 0, {"A", "B", "C", "D"}},
        {"delete 2", 2, 2, 0, {"A", "B", "D"}},
        {"delete past the end", 2, 4, 0, {"A", "B", "C", "D"}},
        {"delete at a negative index", 2, -1, 0, {"A", "B", "C", "D"}},
        {"move 1 to 10: to the end", 3, 1, 10, {"A", "C", "D", "B"}},
        {"move 3 to 0", 3, 3, 0, {"D", "A", "B", "C"}},
        {"move 0 to 2", 3, 0, 2, {"B", "C", "A", "D"}},
        {"move 0 to 3 (the last index)", 3, 0, 3, {"B", "C", "D", "A"}},
        {"move to itself", 3, 2, 2, {"A", "B", "C", "D"}},
        {"move from past the end", 3, 4, 0, {"A", "B", "C", "D"}},
        {"move to a negative index", 3, 1, -1, {"A", "B", "C", "D"}},
        {"exchange 0 and 3", 4, 0, 3, {"D", "B", "C", "A"}},
        {"exchange outside the list", 4, 0, 4, {"A", "B", "C", "D"}},
        {"clear", 6, 0, 0, {}},
        {"allocate 6", 7, 0, 6, {"A", "B", "C", "D", "", ""}},
        {"unknown operation", 8, 0, 0, {"A", "B", "C", "D"}},
        {"operation 0", 0, 0, 0, {"A", "B", "C", "D"}},
    };
    for (const Row& r : rows) {
        TIOMultiParams l;
        MakePages(l, "ABCD");
        l.UpdateEx(r.Operation, r.Idx, r.Extra);
        EXPECT_EQ(Names(l), r.Expected) << r.Name;
    }
}

TEST(IOMultiParams, UpdateExGroupMove) {
    struct Row {
        const char* Name;
        int32_t Extra;
        std::vector<int32_t> Group;
        V Expected;
    };
    // The target index counts in the list before the move. For pages 0 and 2 to index 1, A and C
    // go in front of B, their old slots are left empty and then dropped, giving ACBD. The group's
    // own order is kept, a page listed twice moves once, and one bad index cancels the whole move.
    const Row rows[] = {
        // After the inserts the slots are: empty, A, C, B, empty, D.
        {"pages 0 and 2 to index 1", 1, {0, 2}, {"A", "C", "B", "D"}},
        {"pages 2 and 0 to index 0", 0, {2, 0}, {"C", "A", "B", "D"}},
        {"page 3 to index 0", 0, {3}, {"D", "A", "B", "C"}},
        {"pages 0 and 1 to the end", 4, {0, 1}, {"C", "D", "A", "B"}},
        {"pages 1 and 3 far past the end", 40, {1, 3}, {"A", "C", "B", "D"}},
        {"an empty group", 2, {}, {"A", "B", "C", "D"}},
        {"a page twice", 0, {2, 2}, {"C", "A", "B", "D"}},
        {"a page outside the list: nothing", 1, {0, 4}, {"A", "B", "C", "D"}},
        {"a negative page: nothing", 1, {-1}, {"A", "B", "C", "D"}},
        {"a negative target: nothing", -1, {0}, {"A", "B", "C", "D"}},
    };
    for (const Row& r : rows) {
        TIOMultiParams l;
        MakePages(l, "ABCD");
        // Idx lies outside the list on purpose: the group move works from Extra and Group alone.
        l.UpdateEx(5, 99, r.Extra, r.Group);
        EXPECT_EQ(Names(l), r.Expected) << r.Name;
    }

    // The group move gives every page its parameters first (empty slots included), each
    // taking the previous page's write settings, and keeps the objects.
    TIOMultiParams l;
    l.Allocate(3);
    l.Params(0)->SetFileName("A");
    l.Params(0)->SetTIFF_Compression(TIOTIFFCompression::ioTIFF_LZW);
    TIOParams* a = l.Params(0);
    const std::vector<int32_t> group{0};
    // Page 0 goes to the end, so the former pages 1 and 2 move up to slots 0 and 1.
    l.UpdateEx(5, 0, 3, group);
    ASSERT_EQ(l.Count(), 3);
    EXPECT_EQ(l.Params(2), a);
    // Has to be checked before Params(0) below, which would fill the slot. The LZW there was taken
    // from the old page 0 before the move; a slot first filled afterwards would have no page
    // before it and start uncompressed.
    EXPECT_TRUE(l.Filled(0));
    EXPECT_EQ(l.Params(0)->TIFF_Compression(), TIOTIFFCompression::ioTIFF_LZW);
}

} // namespace iomultiparams_test
} // namespace rs
