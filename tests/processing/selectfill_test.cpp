// Clearing and cropping selections, colour, gradient and alpha fills, transparent colours and
// the chroma key.
#include <gtest/gtest.h>

#include <cstring>

#include "graphics.h"
#include "proc_test_util.h"
#include "rastrumproc.h"
#include "rsmagicwand.h"
#include "rsmask.h"
#include "rspolycopy.h"

namespace rs {
namespace selectfill_test {

using test::Bytes;
using test::Px;
using test::TTestView;

const test::TConversionInstalled kConv;

TEST(ProcSelection, CropToAnEllipticalSelection) {
    TTestView view(30, 20);
    TRSBitmap& img = *view.GetRSBitmap();
    test::FillPattern(img, 2);
    TRSBitmap orig(&img);
    view.Mask().SetEllipse(15, 10, 16, 10, 1); // box about 8 x 5 around the centre
    view.Mask().SyncRect();
    view.Select(true);
    view.SetBackground(0x0000FF);
    const int32_t bx = view.Mask().X1(), by = view.Mask().Y1();
    const int32_t bw = view.Mask().X2() - bx + 1, bh = view.Mask().Y2() - by + 1;
    TRSMask mask;
    mask.Assign(&view.Mask());
    TRastrumProc proc(&view);
    proc.SetAttachedRastrum(&view);
    proc.SetUndoLocation(TRSLocation::rsMemory);
    proc.CropSel(false);
    ASSERT_EQ(img.Width(), bw);
    ASSERT_EQ(img.Height(), bh);
    ASSERT_TRUE(img.HasAlphaChannel());
    for (int32_t y = 0; y < bh; ++y)
        for (int32_t x = 0; x < bw; ++x) {
            const bool sel = mask.GetPixel(x + bx, y + by) != 0;
            const TRGB want = sel ? Px(orig, x + bx, y + by) : TRGB{0, 0, 255};
            EXPECT_EQ(Px(img, x, y), want) << x << "," << y;
            EXPECT_EQ(img.GetAlpha(x, y), sel ? 255 : 0);
        }
    EXPECT_FALSE(view.Selected());
    EXPECT_EQ(proc.UndoCaptions(0), "Crop to Selection");
    proc.Undo(true);
    EXPECT_EQ(img.Width(), 30);
}

TEST(ProcSelection, TransparencyOnlyCropAndClear) {
    TTestView view(12, 8);
    TRSBitmap& img = *view.GetRSBitmap();
    test::FillPattern(img, 6);
    TRSBitmap orig(&img);
    view.Mask().SetRectangle(2, 2, 5, 4, 1);
    view.Select(true);
    TRastrumProc proc;
    proc.SetAttachedRastrum(&view);
    proc.CropSel(true);
    EXPECT_EQ(img.Width(), 12);
    EXPECT_EQ(Bytes(img).size(), Bytes(orig).size() + 1 + 12 * 8); // colours plus alpha
    EXPECT_EQ(img.GetAlpha(3, 3), 255);
    EXPECT_EQ(img.GetAlpha(0, 0), 0);
    EXPECT_EQ(Px(img, 0, 0), Px(orig, 0, 0));
    // Clear with alpha: colour and alpha of the selection.
    view.Mask().SetRectangle(2, 2, 5, 4, 1);
    view.Select(true);
    view.SetBackground(0x00FF00);
    proc.ClearSel(true, 0);
    EXPECT_EQ(Px(img, 3, 3), (TRGB{0, 255, 0}));
    EXPECT_EQ(img.GetAlpha(3, 3), 0);
    EXPECT_EQ(Px(img, 7, 3), Px(orig, 7, 3));
}

TEST(ProcFill, ColourAndGradientFills) {
    // rs1g: only the red of the colour counts.
    TRSBitmap bw(9, 2, TRSPixelFormat::rs1g);
    bw.Fill(255.0);
    auto p = TRastrumProc::CreateFromBitmap(&bw);
    p->Fill(TRGB{0, 255, 0});
    EXPECT_FALSE(bw.GetPixels_rs1g(8, 1));
    p->Fill(TRGB{0, 0, 1});
    EXPECT_TRUE(bw.GetPixels_rs1g(4, 0));
    // A lasso: only the selected pixels change.
    TTestView view(16, 16);
    TRSBitmap& img = *view.GetRSBitmap();
    test::FillPattern(img, 1);
    TRSBitmap orig(&img);
    const TPoint lasso[] = {{2, 2}, {14, 3}, {8, 14}};
    view.Mask().DrawPolygon(1, lasso, 3);
    view.Select(true);
    TRastrumProc proc;
    proc.SetAttachedRastrum(&view);
    proc.GradientFill(0x000000, 0x0000FF, TRSGradientDir::gdHorizontal);
    int changed = 0;
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            const TRGB c = Px(img, x, y);
            if (view.Mask().GetPixel(x, y)) {
                EXPECT_EQ(c.g, 0);
                EXPECT_EQ(c.b, 0);
                ++changed;
            } else {
                EXPECT_EQ(c, Px(orig, x, y)) << x << "," << y;
            }
        }
    EXPECT_GT(changed, 40);
}

TEST(ProcAlpha, FillsAndTransparentColours) {
    TRSBitmap img(8, 4, TRSPixelFormat::rs24RGB);
    img.FillRect(0, 0, 3, 3, static_cast<double>(0x00FF00));
    auto p = TRastrumProc::CreateFromBitmap(&img);
    p->SetSelected(true);
    p->SetSelectedRect(TRect{1, 1, 3, 3});
    p->AlphaFill(10);
    EXPECT_EQ(img.GetAlpha(1, 1), 10);
    EXPECT_EQ(img.GetAlpha(2, 2), 10);
    EXPECT_EQ(img.GetAlpha(3, 3), 255);
    p->SetSelected(false);
    p->SetTransparentColors(TRGB{0, 255, 0}, TRGB{0, 255, 0}, 0);
    EXPECT_EQ(img.GetAlpha(0, 0), 0);
    EXPECT_EQ(img.GetAlpha(2, 2), 0);
    EXPECT_EQ(img.GetAlpha(5, 0), 255); // black stays
    // rs32RGB: the fourth bytes follow the alpha channel.
    TRSBitmap rgba(3, 1, TRSPixelFormat::rs32RGB);
    rgba.SetPixels_rs32RGB(1, 0, TRGBA{9, 9, 9, 255});
    auto p2 = TRastrumProc::CreateFromBitmap(&rgba);
    p2->SetTransparentColors(TRGB{8, 8, 8}, 1, 33);
    EXPECT_EQ(rgba.GetPixels_rs32RGB(1, 0).a, 33);
    EXPECT_EQ(rgba.GetAlpha(1, 0), 33);
}

TEST(ProcAlpha, ChromaKey) {
    TRSBitmap img(6, 2, TRSPixelFormat::rs24RGB);
    img.Fill(static_cast<double>(0x00C800));        // green backdrop
    img.SetPixels_rs24RGB(5, 1, TRGB{200, 30, 40}); // a blue subject pixel
    img.SetPixels_rs24RGB(4, 1, TRGB{0, 190, 10});  // near the key
    auto p = TRastrumProc::CreateFromBitmap(&img);
    p->RemoveChromaKey(0, 0, 0.3, 20, 0, 0);
    EXPECT_EQ(img.GetAlpha(0, 0), 0);
    EXPECT_EQ(Px(img, 0, 0), (TRGB{255, 255, 255}));
    EXPECT_EQ(img.GetAlpha(4, 1), 0);
    EXPECT_EQ(img.GetAlpha(5, 1), 255);
    EXPECT_EQ(Px(img, 5, 1), (TRGB{200, 30, 40}));
    // With a selection the key pixel is taken in image coordinates.
    TTestView view(10, 4);
    TRSBitmap& v = *view.GetRSBitmap();
    v.Fill(static_cast<double>(0x0000C8)); // red
    v.FillRect(6, 0, 9, 3, static_cast<double>(0x00C800));
    view.Mask().SetRectangle(4, 0, 9, 3, 1);
    view.Select(true);
    TRastrumProc proc;
    proc.SetAttachedRastrum(&view);
    proc.RemoveChromaKey(7, 1, 0.3, 20, 0, 0); // green
    EXPECT_EQ(v.GetAlpha(8, 2), 0);
    EXPECT_EQ(v.GetAlpha(4, 2), 255); // red inside the selection stays
}

// A sampled reference unlike the seed pixel may leave the seed itself out: an empty region,
// never a reversed box.
TEST(MagicWand, SampledReferenceThatMissesTheSeed) {
    TRSBitmap img(9, 9, TRSPixelFormat::rs24RGB);
    img.Fill(static_cast<double>(0x646464));
    img.SetPixels_rs24RGB(4, 4, TRGB{250, 250, 250});
    const TRSRegion r = FloodFillRegion(img, 4, 4, 0, 5);
    EXPECT_TRUE(r.Empty());
    EXPECT_EQ(r.Count(), 0);
    EXPECT_TRUE(MagicWandTrace(img, 4, 4, true, 0, 5).empty());
    TRSMask m;
    m.AllocateBits(9, 9, 8, true);
    MagicWandFillMask(img, 4, 4, true, 0, m, 255, 5);
    EXPECT_TRUE(m.IsEmpty());
    const auto before = Bytes(img);
    auto p = TRastrumProc::CreateFromBitmap(&img);
    p->CastColor(4, 4, TRGB{1, 1, 1}, 0, 5, true);
    EXPECT_EQ(Bytes(img), before);
}

} // namespace selectfill_test
} // namespace rs

namespace rs {
namespace selectfill_test {

std::unique_ptr<TBitmap> Pattern24(int32_t W, int32_t H, int Seed) {
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(TPixelFormat::pf24bit);
    b->SetSize(W, H);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W * 3; ++x)
            b->ScanLine(y)[x] = static_cast<uint8_t>(x * 7 + y * 13 + Seed);
    return b;
}

bool Same(TBitmap& A, int32_t ax, int32_t ay, TBitmap& B, int32_t bx, int32_t by) {
    return std::memcmp(A.ScanLine(ay) + ax * 3, B.ScanLine(by) + bx * 3, 3) == 0;
}

TEST(ProcPolygonCopy, BetweenClassLibraryBitmaps) {
    const TPoint tri[] = {{2, 2}, {12, 2}, {2, 12}};
    auto src = Pattern24(20, 20, 1);
    auto dst = Pattern24(10, 10, 99);
    auto before = Pattern24(10, 10, 99);
    CopyPolygonToPosition(src.get(), tri, 3, TPoint{5, 6}, dst.get());
    ASSERT_EQ(dst->Width(), 15); // grown to hold (5, 6) .. (15, 16)
    ASSERT_EQ(dst->Height(), 16);
    EXPECT_TRUE(Same(*dst, 6, 7, *src, 3, 3));      // inside the triangle
    EXPECT_TRUE(Same(*dst, 11, 7, *src, 8, 3));     //
    EXPECT_FALSE(Same(*dst, 13, 14, *src, 10, 10)); // outside it: untouched
    EXPECT_TRUE(Same(*dst, 2, 3, *before, 2, 3));   // outside the rectangle
    // Back: the area at (5, 6) of dst into the triangle of a third bitmap.
    auto third = Pattern24(8, 8, 50);
    CopyPositionToPolygon(dst.get(), tri, 3, TPoint{5, 6}, third.get());
    EXPECT_EQ(third->Width(), 12);
    EXPECT_TRUE(Same(*third, 3, 3, *src, 3, 3));
    // Fewer than three points, or formats that differ: nothing.
    auto untouched = Pattern24(10, 10, 5);
    CopyPolygonToPosition(src.get(), tri, 2, TPoint{0, 0}, untouched.get());
    TBitmap grey;
    grey.SetPixelFormat(TPixelFormat::pf8bit);
    grey.SetSize(20, 20);
    CopyPolygonToPosition(&grey, tri, 3, TPoint{0, 0}, untouched.get());
    auto ref = Pattern24(10, 10, 5);
    for (int32_t y = 0; y < 10; ++y)
        EXPECT_EQ(std::memcmp(untouched->ScanLine(y), ref->ScanLine(y), 30), 0);
}

} // namespace selectfill_test
} // namespace rs

namespace rs {
namespace selectfill_test {

TEST(ProcAlpha, GuessedChromaKey) {
    auto img = test::MakeImage(60, 60, TRSPixelFormat::rs24RGB, 31);
    img->FillRect(0, 0, 19, 19, static_cast<double>(0x00C800)); // the top-left cell: green
    auto p = TRastrumProc::CreateFromBitmap(img.get());
    double tol = -1;
    EXPECT_EQ(p->GuessChromaKeyColor(&tol), (TRGB{0, 200, 0}));
    EXPECT_EQ(tol, 0.0);
    // A key guessed by the removal itself: the green cell becomes transparent.
    p->RemoveChromaKey(-1, -1, 0.05, 20, 0, 0);
    EXPECT_EQ(img->GetAlpha(5, 5), 0);
    // With a selection: the average of the selected pixels.
    test::TTestView view(30, 30);
    view.GetRSBitmap()->FillRect(10, 10, 29, 29, static_cast<double>(0xFF0000)); // blue
    view.Mask().SetRectangle(12, 12, 20, 20, 1);
    view.Select(true);
    TRastrumProc proc;
    proc.SetAttachedRastrum(&view);
    int finished = 0;
    proc.OnFinishWork = [&](TObject*) { ++finished; };
    EXPECT_EQ(proc.GuessChromaKeyColor(&tol), (TRGB{255, 0, 0}));
    EXPECT_EQ(tol, 0.0);
    EXPECT_EQ(finished, 1);
}

} // namespace selectfill_test
} // namespace rs
