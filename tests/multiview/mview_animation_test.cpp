// The thumbnail view with an animated presentation: the animation is given the view's
// entries, size and current image, painted in place of the grid, asked for the image under
// the pointer, follows insertions and removals, and is freed when replaced.
#include <gtest/gtest.h>

#include <memory>

#include "codecs_started.h"
#include "graphics.h"
#include "mview_test_util.h"
#include "rsmview.h"
#include "rsxbitmaps.h"
#include "tbitmap_pixels.h"
#include "tilted_row.h"

namespace rs::test::mview_animation_test {

// A tilted row that tells when it is freed.
class TWatchedRow : public TTiltedRow {
  public:
    explicit TWatchedRow(bool& Freed) : fFreed(Freed) {}
    ~TWatchedRow() override { fFreed = true; }

  private:
    bool& fFreed;
};

class MViewAnimation : public CodecsStarted {};

TEST_F(MViewAnimation, ViewDrivesItsAnimation) {
    auto v = OffscreenMView(400, 200);
    v->SetScrollBars(TScrollStyle::ssBoth);
    const uint32_t colors[] = {0x0000FF, 0x00FF00, 0xFF0000};
    for (uint32_t c : colors) {
        TRSBitmap b(40, 30, TRSPixelFormat::rs24RGB);
        b.Fill(static_cast<double>(c));
        v->AppendImage(&b);
    }
    v->Show();
    bool freed = false;
    auto owned = std::make_unique<TWatchedRow>(freed);
    TWatchedRow* a = owned.get();
    v->SetAnimation(std::move(owned));
    ASSERT_EQ(v->Animation(), a);
    EXPECT_EQ(a->ImageCount(), 3);
    EXPECT_EQ(a->ViewWidth(), v->ClientWidth());
    EXPECT_EQ(a->ViewHeight(), v->ClientHeight());
    EXPECT_FALSE(v->ScrollBarShown(TScrollBarKind::sbHorizontal));
    EXPECT_FALSE(v->ScrollBarShown(TScrollBarKind::sbVertical));

    // The current image follows the selection.
    v->SetSelectedImage(2);
    EXPECT_EQ(a->CurrentImage(), 2);
    a->Ms += 10000;
    TBitmap out(v->ClientWidth(), v->ClientHeight());
    v->PaintTo(out);
    // Entry 2 (blue) in the middle, drawn by the animation; the hit test asks it.
    const InkRgb mid = InkPixel(out, v->ClientWidth() / 2, v->ClientHeight() / 2);
    EXPECT_GT(mid.b, 200);
    EXPECT_LT(mid.r, 60);
    EXPECT_EQ(v->ImageAtPos(v->ClientWidth() / 2, v->ClientHeight() / 2), 2);
    EXPECT_EQ(v->ImageAtPos(2, 2), -1);
    // The animation timer repaints only while the scene moves.
    EXPECT_FALSE(a->NeedRefresh());
    v->TimerMessage(TRSCustomMView::kAnimationTimerId);

    // Insertions and removals reach the animation.
    v->AppendImage();
    EXPECT_EQ(a->ImageCount(), 4);
    v->DeleteImage(0);
    v->DeleteImage(0);
    EXPECT_EQ(a->ImageCount(), 2);
    EXPECT_LE(a->CurrentImage(), 1);

    // Another animation (or none) frees the one set before; the grid comes back.
    v->SetAnimation(nullptr);
    EXPECT_TRUE(freed);
    EXPECT_EQ(v->Animation(), nullptr);
    EXPECT_EQ(v->ImageAtPos(v->GetImageX(0) + 5, v->GetImageY(0) + 5), 0);
}

// A tilted row with a scroll bar along the bottom: 400 wide, its slider 40 wide at the
// current image's slot.
class TRowWithBar : public TTiltedRow {
  public:
    void Display(TRSBitmap& dest) override {
        TTiltedRow::Display(dest);
        m_lastScrollbarBoundRect = TRSRectangle{0, 180, 400, 20};
        const int32_t slot = ImageCount() > 0 ? 400 / ImageCount() : 0;
        m_lastScrollbarSlideRect = TRSRectangle{CurrentImage() * slot, 180, 40, 20};
    }
};

TEST_F(MViewAnimation, ClicksPickImagesAndTheSliderMovesTheCurrentOne) {
    auto v = OffscreenMView(400, 200);
    for (int32_t i = 0; i < 4; ++i) {
        TRSBitmap b(40, 30, TRSPixelFormat::rs24RGB);
        b.Fill(static_cast<double>(0x203040 * (i + 1)));
        v->AppendImage(&b);
    }
    v->Show();
    auto owned = std::make_unique<TRowWithBar>();
    TRowWithBar* a = owned.get();
    v->SetAnimation(std::move(owned));
    v->SetSelectedImage(1);
    a->Ms += 10000;
    TBitmap out(400, 200);
    v->PaintTo(out);
    // A click on the centre of the image right of the current one (50 pixels further) makes it
    // current.
    const TPoint right{v->ClientWidth() / 2 + 50, v->ClientHeight() / 2};
    v->SendMouseDown(TMouseButton::mbLeft, right);
    v->SendMouseUp(TMouseButton::mbLeft, right, TShiftState{TShiftStateItem::ssLeft});
    EXPECT_EQ(v->SelectedImage(), 2);
    EXPECT_EQ(a->CurrentImage(), 2);
    a->Ms += 10000;
    v->PaintTo(out);
    // A click on the bar away from the slider: slot (330 - 20) / 100, rounded: 3.
    v->SendMouseDown(TMouseButton::mbLeft, {330, 190});
    v->SendMouseUp(TMouseButton::mbLeft, {330, 190}, TShiftState{TShiftStateItem::ssLeft});
    EXPECT_EQ(v->SelectedImage(), 3);
    EXPECT_EQ(a->CurrentImage(), 3);
    v->PaintTo(out);
    // The slider (now at 300) dragged to the left end.
    v->SendMouseDown(TMouseButton::mbLeft, {310, 190});
    v->SendMouseMove({20, 190}, TShiftState{TShiftStateItem::ssLeft});
    v->SendMouseUp(TMouseButton::mbLeft, {20, 190}, TShiftState{TShiftStateItem::ssLeft});
    EXPECT_EQ(v->SelectedImage(), 0);
    EXPECT_EQ(a->CurrentImage(), 0);
}

} // namespace rs::test::mview_animation_test
