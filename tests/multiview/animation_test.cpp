// The animated presentation's engine with a small layout of its own (a row of images, the
// ones beside the current image turned away), on a millisecond clock the test moves: the
// eased transitions, the reset and restart rules, the hit test over overlapping images and
// the drawing.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "rsanimation.h"
#include "rsdefs.h"
#include "rsxbitmaps.h"
#include "tilted_row.h"

namespace rs::test::animation_test {

TEST(Animation, EasingCurve) {
    struct Case {
        double T, E;
    } cases[] = {{0, 0}, {0.25, 0.1984375}, {0.5, 0.5375}, {0.75, 0.8578125}, {1, 1}};
    for (const Case& c : cases)
        EXPECT_NEAR(AnimationEase(c.T), c.E, 1e-12) << c.T;
}

TEST(Animation, ImagesGrowFromTheOriginAlongTheCurve) {
    TTiltedRow a;
    a.SetViewWidth(400);
    a.SetViewHeight(200);
    a.SetImageCount(3);
    TRSBitmap dest(400, 200, TRSPixelFormat::rs24RGB);
    TRSBitmap red(8, 8, TRSPixelFormat::rs24RGB);
    red.Fill(TRGBA{0, 0, 255, 255}); // b, g, r, a
    a.SetupEvents([&](TObject*, int32_t, TRSBitmap*& Image, std::string&) { Image = &red; }, nullptr,
                  nullptr);
    // At t = 0.5 of 800 ms the current image is 0.5375 of the way from (0, 0, 0 x 0).
    a.Ms += 400;
    EXPECT_TRUE(a.DrawImage(dest, 0));
    const TRSAnimationImageInfo& m = *a.GetImages(0);
    EXPECT_EQ(m.lastWidth, static_cast<int32_t>(80 * 0.5375));
    EXPECT_EQ(m.lastCenterX, static_cast<int32_t>(200 * 0.5375));
    a.Ms += 400;
    EXPECT_FALSE(a.DrawImage(dest, 0));
    EXPECT_EQ(m.lastWidth, 80);
    EXPECT_EQ(m.lastCenterX, 200);
    a.Display(dest);
    a.Display(dest);
    EXPECT_FALSE(a.NeedRefresh());
    // The current image lies in the middle, drawn on top, red (rows hold b, g, r).
    const auto* row = static_cast<const uint8_t*>(dest.GetScanLine(100));
    EXPECT_GT(row[200 * 3 + 2], 200);
    EXPECT_LT(row[200 * 3 + 1], 60);

    // A new current image: the images glide from where they are.
    a.SetCurrentImage(2);
    EXPECT_TRUE(a.NeedRefresh());
    EXPECT_EQ(a.GetImages(2)->startCenterX, 300);
    EXPECT_EQ(a.GetImages(2)->endCenterX, 200);
    a.SetCurrentImage(9);
    EXPECT_EQ(a.CurrentImage(), 2);
    // The same count again starts every image over, and the first is current.
    a.SetImageCount(3);
    EXPECT_EQ(a.CurrentImage(), 0);
    EXPECT_EQ(a.GetImages(1)->startWidth, 0);
    EXPECT_EQ(a.GetImages(3), nullptr);
    EXPECT_EQ(a.GetImages(-1), nullptr);
}

TEST(Animation, LimitsDeletionAndMissingHandler) {
    TTiltedRow a;
    a.SetViewWidth(0); // ignored
    a.SetDepth(-5);    // ignored
    EXPECT_EQ(a.ViewWidth(), 0);
    EXPECT_EQ(a.Depth(), 500);
    a.SetViewWidth(300);
    a.SetViewHeight(100);
    a.SetImageCount(2);
    a.SetCurrentImage(1);
    a.DeleteImage(1);
    EXPECT_EQ(a.CurrentImage(), 0);
    a.DeleteImage(0);
    EXPECT_EQ(a.CurrentImage(), -1);
    a.InsertImage(0);
    EXPECT_EQ(a.CurrentImage(), 0);
    // A visible image without a get-image handler.
    TRSBitmap dest(300, 100, TRSPixelFormat::rs24RGB);
    a.Ms += 800;
    try {
        a.DrawImage(dest, 0);
        FAIL() << "no exception";
    } catch (const ERSException& e) {
        EXPECT_STREQ(e.what(), "GetImageEvent not assigned");
    }
    // Without a duration the end state comes at once.
    a.SetAnimDuration(0);
    a.RestartAnimation();
    a.SetupEvents([](TObject*, int32_t, TRSBitmap*& Image, std::string&) { Image = nullptr; }, nullptr,
                  nullptr);
    EXPECT_FALSE(a.DrawImage(dest, 0));
}

TEST(Animation, FindImageAtOverlappingImages) {
    TTiltedRow a;
    a.SetViewWidth(400);
    a.SetViewHeight(200);
    a.SetImageCount(5);
    a.SetupEvents([](TObject*, int32_t, TRSBitmap*& Image, std::string&) { Image = nullptr; }, nullptr,
                  nullptr);
    a.SetCurrentImage(2);
    a.Ms += 10000;
    TRSBitmap dest(400, 200, TRSPixelFormat::rs24RGB);
    a.Display(dest);
    // 80-pixel images 50 apart overlap: between the centres of 1 and 2 the current wins,
    // between 0 and 1 the one nearer to the current image (on the left side first).
    EXPECT_EQ(a.FindImageAt(200, 100), 2);
    EXPECT_EQ(a.FindImageAt(170, 100), 2);
    EXPECT_EQ(a.FindImageAt(125, 100), 1);
    EXPECT_EQ(a.FindImageAt(275, 100), 3);
    EXPECT_EQ(a.FindImageAt(95, 100), 0);
    EXPECT_EQ(a.FindImageAt(5, 5), -1);
}

TEST(Animation, BorderOutlinesTheDrawnQuadAndFontIsCopied) {
    TTiltedRow a;
    a.SetViewWidth(400);
    a.SetViewHeight(200);
    a.SetImageCount(1);
    TRSBitmap red(8, 8, TRSPixelFormat::rs24RGB);
    red.Fill(TRGBA{0, 0, 255, 255});
    a.SetupEvents([&](TObject*, int32_t, TRSBitmap*& Image, std::string&) { Image = &red; }, nullptr,
                  nullptr);
    a.BorderPen().SetColor(ToColor(0x00FF00)); // green
    a.Ms += 800;
    const auto drawn = [&](bool Border) {
        a.SetShowBorder(Border);
        TRSBitmap dest(400, 200, TRSPixelFormat::rs24RGB);
        dest.Fill(0.0);
        a.DrawImage(dest, 0);
        return dest.GetPixels(200, a.GetImages(0)->lastCoords.y0);
    };
    // The top edge of the 80 x 60 image centred at (200, 100): red inside, green outline.
    const TRGB plain = drawn(false), outlined = drawn(true);
    EXPECT_GT(plain.r, 200);
    EXPECT_LT(plain.g, 60);
    EXPECT_GT(outlined.g, 200);
    EXPECT_LT(outlined.r, 60);
    // A font given is copied; the scene is drawn again.
    a.SetNeedRefresh(false);
    TFont f;
    f.SetName("DejaVu Sans");
    f.SetHeight(-11);
    a.SetFont(f);
    EXPECT_EQ(a.Font().Name(), "DejaVu Sans");
    EXPECT_EQ(a.Font().Height(), -11);
    EXPECT_TRUE(a.NeedRefresh());
}

} // namespace rs::test::animation_test
