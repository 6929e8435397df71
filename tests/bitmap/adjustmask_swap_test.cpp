// The adjustments mask travels with the other display adjustments when a bitmap is moved
// or assigned: a moved or copied bitmap renders its adjustments on the same pixels.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "rsmask.h"
#include "rsxbitmaps.h"

namespace rs {
namespace adjustmask_swap_test {

// The pixels the mask selects, row by row ('#' inside), with its size first.
std::string MaskPicture(const TRSMask* M) {
    if (!M)
        return "none";
    TRSMask& m = const_cast<TRSMask&>(*M);
    std::string s = std::to_string(m.Width()) + "x" + std::to_string(m.Height()) + ":";
    for (int32_t y = 0; y < m.Height(); ++y) {
        for (int32_t x = 0; x < m.Width(); ++x)
            s += m.IsPointInside(x, y) ? '#' : '.';
        s += '/';
    }
    return s;
}

// An 8 x 6 image whose contrast applies to a 4 x 3 block only.
void MakeAdjusted(TRSBitmap& B, int32_t Left = 1, int32_t Top = 1) {
    B.Allocate(8, 6, TRSPixelFormat::rs24RGB);
    B.SetContrast(40);
    B.AdjustmentsMask()->AllocateBits(8, 6, 8, true);
    B.AdjustmentsMask()->SetRectangle(Left, Top, Left + 3, Top + 2, 255);
    B.AdjustmentsMask()->SyncRect();
}

TEST(AdjustmentsMask, TravelsWithMovesAndAssigns) {
    TRSBitmap reference;
    MakeAdjusted(reference);
    const std::string want = MaskPicture(reference.AdjustmentsMaskOpt());
    ASSERT_NE(want.find('#'), std::string::npos);

    struct Case {
        const char* name;
        // Makes the destination from Source (which it may consume) and hands it to Check.
        std::function<void(TRSBitmap& Source, const std::function<void(TRSBitmap&)>& Check)> run;
    };
    const Case cases[] = {
        {"move constructor",
         [](TRSBitmap& S, const auto& Check) {
             TRSBitmap d(std::move(S));
             Check(d);
         }},
        {"move assignment over a bitmap with its own mask",
         [](TRSBitmap& S, const auto& Check) {
             TRSBitmap d;
             MakeAdjusted(d, 4, 3);
             d = std::move(S);
             Check(d);
         }},
        {"Assign",
         [](TRSBitmap& S, const auto& Check) {
             TRSBitmap d;
             MakeAdjusted(d, 4, 3);
             d.Assign(&S);
             Check(d);
         }},
        {"copy from a pointer",
         [](TRSBitmap& S, const auto& Check) {
             TRSBitmap d(&S);
             Check(d);
         }},
    };
    for (const Case& c : cases) {
        TRSBitmap src;
        MakeAdjusted(src);
        bool checked = false;
        c.run(src, [&](TRSBitmap& d) {
            checked = true;
            EXPECT_EQ(d.Contrast(), 40) << c.name;
            EXPECT_EQ(MaskPicture(d.AdjustmentsMaskOpt()), want) << c.name;
        });
        EXPECT_TRUE(checked) << c.name;
    }
}

TEST(AdjustmentsMask, AssignCopiesTheMaskAndDropsAStaleOne) {
    TRSBitmap src;
    MakeAdjusted(src);
    TRSBitmap dst;
    dst.Assign(&src);
    ASSERT_NE(dst.AdjustmentsMaskOpt(), nullptr);
    EXPECT_NE(dst.AdjustmentsMaskOpt(), src.AdjustmentsMaskOpt()); // a copy, not shared
    const std::string copied = MaskPicture(dst.AdjustmentsMaskOpt());
    src.AdjustmentsMask()->Fill(0);
    EXPECT_EQ(MaskPicture(dst.AdjustmentsMaskOpt()), copied);

    // A source without a mask leaves the copy without one: its adjustments apply
    // everywhere, as the source's do.
    TRSBitmap plain(8, 6, TRSPixelFormat::rs24RGB);
    dst.Assign(&plain);
    EXPECT_EQ(dst.AdjustmentsMaskOpt(), nullptr);
}

TEST(AdjustmentsMask, SelfMoveAndSelfAssignKeepTheMask) {
    TRSBitmap b;
    MakeAdjusted(b);
    const std::string want = MaskPicture(b.AdjustmentsMaskOpt());
    b.Assign(&b);
    EXPECT_EQ(MaskPicture(b.AdjustmentsMaskOpt()), want);
    TRSBitmap& alias = b;
    b = std::move(alias);
    EXPECT_EQ(MaskPicture(b.AdjustmentsMaskOpt()), want);
}

} // namespace adjustmask_swap_test
} // namespace rs
