// Resampling, canvas resize, flip and rotation through the component: the same pixels as
// the bitmap-level routines, plus undo and the finishing events.
#include <gtest/gtest.h>

#include "proc_test_util.h"
#include "rastrumproc.h"
#include "rsbitmapflip.h"
#include "rsresample.h"

namespace rs {
namespace geometry_test {

using test::Bytes;
using test::MakeImage;
using test::Px;

// Internal linkage makes this object separate from any of the same name elsewhere; it is
// constructed before the first test runs.
const test::TConversionInstalled kConv;

TEST(ProcGeometry, ResampleMatchesTheBitmapRoutine) {
    const TResampleFilter filters[] = {TResampleFilter::rfNone, TResampleFilter::rfTriangle,
                                       TResampleFilter::rfLanczos3, TResampleFilter::rfBilinear,
                                       TResampleFilter::rfFastLinear};
    for (TResampleFilter f : filters) {
        // Going from 57 x 31 to 23 x 70 shrinks the width and enlarges the height, so each filter
        // is tried in both directions at once.
        auto img = MakeImage(57, 31, TRSPixelFormat::rs24RGB, 4);
        test::FillPattern(*img->AlphaChannel(), 5);
        img->AlphaChannel()->SetFull(false);
        TRSBitmap expect;
        expect.Allocate(23, 70, TRSPixelFormat::rs24RGB);
        // The expected pixels are computed while img still holds the source; after proc.Resample
        // the same bitmap contains the result.
        ResampleBitmap(*img, expect, f);
        // The owner switches AutoUndo on, which the caption, Undo and Redo checks below depend on.
        TComponent owner;
        TRastrumProc proc(&owner);
        proc.SetAttachedRSBitmap(img.get());
        proc.SetUndoLocation(TRSLocation::rsMemory);
        int finished = 0;
        proc.OnFinishWork = [&](TObject*) { ++finished; };
        const auto before = Bytes(*img);
        proc.Resample(23, 70, f, false);
        EXPECT_EQ(img->Width(), 23);
        EXPECT_EQ(img->Height(), 70);
        EXPECT_EQ(Bytes(*img), Bytes(expect)) << static_cast<int>(f);
        EXPECT_EQ(finished, 1); // the operation finishes once
        EXPECT_EQ(proc.UndoCaptions(0), "Resize Image");
        proc.Undo(true);
        EXPECT_EQ(Bytes(*img), before);
        proc.Redo(true);
        EXPECT_EQ(Bytes(*img), Bytes(expect));
    }
    // ResampleTo leaves the image alone and finishes once.
    auto img = MakeImage(10, 10, TRSPixelFormat::rs8g, 1);
    const auto before = Bytes(*img);
    auto proc = TRastrumProc::CreateFromBitmap(img.get());
    int finished = 0;
    proc->OnFinishWork = [&](TObject*) { ++finished; };
    TRSBitmap out;
    // A width of -1 is derived from the height so that the proportions stay: 10 * 5 / 10 = 5.
    proc->ResampleTo(out, -1, 5, TResampleFilter::rfTriangle, false);
    EXPECT_EQ(out.Width(), 5);
    EXPECT_EQ(out.Height(), 5);
    EXPECT_EQ(Bytes(*img), before);
    EXPECT_EQ(finished, 1);
    // Scale factors round half to even: 10 x 0.25 = 2.5 -> 2.
    proc->Resample(0.25, TResampleFilter::rfNone);
    EXPECT_EQ(img->Width(), 2);
}

TEST(ProcGeometry, RotateMatchesTheBitmapRoutine) {
    struct Case {
        double Angle;
        TRSAntialiasMode Mode;
        const char* Caption;
    };
    // The caption carries the opposite sign of the angle passed in: 90 is shown as -90 and -30 as
    // 30. The bytes C2 B0 are the degree sign in UTF-8.
    const Case cases[] = {{90, TRSAntialiasMode::rsrNone, "Rotate -90\xC2\xB0"},
                          {-30, TRSAntialiasMode::rsrBilinear, "Rotate 30\xC2\xB0"},
                          {45, TRSAntialiasMode::rsrFast, "Rotate -45\xC2\xB0"}};
    for (const Case& c : cases) {
        auto img = MakeImage(40, 25, TRSPixelFormat::rs24RGB, 8);
        TRSBitmap expect(img.get());
        // The fill colour is given directly here, while the component takes it from SetBackground,
        // because Rotate receives -1. The turns by -30 and 45 degrees expose corners, so a
        // different background would show up in the comparison.
        expect.RotateEx(c.Angle, c.Mode, 0x00123456, nullptr, nullptr);
        TComponent owner;
        TRastrumProc proc(&owner);
        proc.SetAttachedRSBitmap(img.get());
        proc.SetUndoLocation(TRSLocation::rsMemory);
        proc.SetBackground(0x00123456);
        std::vector<TRSTask> tasks;
        proc.OnProgress = [&](TObject*, int32_t) { tasks.push_back(proc.ProgressTask()); };
        proc.Rotate(c.Angle, c.Mode, -1);
        EXPECT_EQ(Bytes(*img), Bytes(expect)) << c.Angle;
        EXPECT_EQ(proc.UndoCaptions(0), c.Caption);
        // The task must be reset once Rotate has returned, not stay at the value used during the
        // work.
        EXPECT_EQ(proc.ProgressTask(), TRSTask::rstUnknown);
    }
}

TEST(ProcGeometry, FlipKeepsPaletteAndAlpha) {
    // rs8p: the palette survives a horizontal flip through the component.
    auto img = MakeImage(10, 3, TRSPixelFormat::rs8p, 6);
    for (int i = 0; i < 256; ++i)
        img->SetPalette(i, TRGB{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 7});
    test::FillPattern(*img->AlphaChannel(), 2);
    TRSBitmap orig(img.get());
    auto proc = TRastrumProc::CreateFromBitmap(img.get());
    proc->Flip(TFlipDir::fdHorizontal);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(img->GetPalette(i), orig.GetPalette(i)) << i;
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 10; ++x) {
            // Column x must hold what was in column 9 - x, and colour index and alpha have to move
            // together.
            EXPECT_EQ(img->GetPixels_rs8(x, y), orig.GetPixels_rs8(9 - x, y));
            EXPECT_EQ(img->GetAlpha(x, y), orig.GetAlpha(9 - x, y));
        }
    // rs1g of width 10: pixel 0 becomes pixel 9.
    TRSBitmap bw(10, 2, TRSPixelFormat::rs1g);
    // Ten one-bit pixels take two bytes, with 6 bits of the second unused. Reversing whole bytes
    // would carry pixel 0 to position 15; the flip has to allow for the padding and put it at 9.
    bw.SetPixels_rs1g(0, 1, true);
    auto p2 = TRastrumProc::CreateFromBitmap(&bw);
    p2->Flip(TFlipDir::fdHorizontal);
    EXPECT_TRUE(bw.GetPixels_rs1g(9, 1));
    EXPECT_FALSE(bw.GetPixels_rs1g(0, 1));
    p2->Flip(TFlipDir::fdVertical);
    EXPECT_TRUE(bw.GetPixels_rs1g(9, 0));
}

TEST(ProcGeometry, CanvasResize) {
    auto img = MakeImage(100, 100, TRSPixelFormat::rs24RGB, 3);
    TRSBitmap orig(img.get());
    TComponent owner;
    TRastrumProc proc(&owner);
    proc.SetAttachedRSBitmap(img.get());
    proc.SetUndoLocation(TRSLocation::rsMemory);
    proc.SetBackground(0x0000FF);
    // With plain integers the first four arguments are margins: 100 + 10 gives the width 110 and
    // 100 + 5 the height 105. The old pixel (0, 0) moves to (10, 0), so the 10 is added on the
    // left and the 5 at the bottom.
    proc.ImageResize(10, 0, 0, 5, 255);
    ASSERT_EQ(img->Width(), 110);
    ASSERT_EQ(img->Height(), 105);
    EXPECT_EQ(Px(*img, 10, 0), Px(orig, 0, 0));
    EXPECT_EQ(Px(*img, 109, 99), Px(orig, 99, 99));
    // One sample lies in the new left strip and the next in the new bottom strip. TRGB is ordered
    // b, g, r, so the background 0x0000FF appears as 255 in the last field.
    EXPECT_EQ(Px(*img, 5, 50), (TRGB{0, 0, 255}));
    EXPECT_EQ(Px(*img, 50, 102), (TRGB{0, 0, 255}));
    EXPECT_EQ(proc.UndoCaptions(0), "Resize Canvas to 110x105");
    EXPECT_FALSE(img->HasAlphaChannel());
    // The alignment arguments select the overload that takes a final size. Centred, 110 columns in
    // 120 start at 5; bottom-aligned, 105 rows in 120 start at 15. Pixel (0, 0) is therefore new
    // area with alpha 0, while (60, 60) belongs to the old picture and stays opaque. New area with
    // alpha 255 needed no alpha channel.
    proc.ImageResize(120, 120, TRSHAlign::rshCenter, TRSVAlign::rsvBottom, 0);
    ASSERT_TRUE(img->HasAlphaChannel());
    EXPECT_EQ(img->GetAlpha(0, 0), 0);
    EXPECT_EQ(img->GetAlpha(60, 60), 255);
    // One Undo takes back only the second resize, so the width returns to 110 and not to 100.
    proc.Undo(true);
    EXPECT_EQ(img->Width(), 110);
}

} // namespace geometry_test
} // namespace rs
