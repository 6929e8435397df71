// Tool bars and their buttons: a button freed before its bar leaves the bar's list, and a bar
// freed before its buttons leaves them without a bar. Paint boxes stand in a bar in the order
// they were made, keep their size, paint on a face-filled canvas and click only when enabled.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "graphics.h"
#include "paintbox.h"
#include "qtapp.h"
#include "stdctrls.h"
#include "syscolors.h"

namespace rs {
namespace toolbuttons_test {

TEST(ToolButtons, FreedButtonsLeaveTheBarAndAFreedBarLeavesItsButtons) {
    auto bar = std::make_unique<TToolBar>();
    auto a = std::make_unique<TToolButton>(nullptr, bar.get(), TToolButtonStyle::tbsCheck);
    auto b = std::make_unique<TToolButton>(nullptr, bar.get(), TToolButtonStyle::tbsCheck);
    auto c = std::make_unique<TToolButton>(nullptr, bar.get(), TToolButtonStyle::tbsCheck);
    for (TToolButton* t : {a.get(), b.get(), c.get()})
        t->SetGrouped(true);
    b.reset();
    ASSERT_EQ(bar->ButtonCount(), 2);
    EXPECT_EQ(bar->Buttons(0), a.get());
    EXPECT_EQ(bar->Buttons(1), c.get());
    // The group walks the bar's list: only live buttons are in it.
    c->SetDown(true);
    a->SetDown(true);
    EXPECT_FALSE(c->Down());
    bar.reset();
    a->SetDown(false);
    a->SetDown(true);
    EXPECT_TRUE(a->Down());
}

TEST(ToolButtons, PaintBoxesStandInTheBarPaintAndClick) {
    TToolBar bar;
    TToolButton first(nullptr, &bar);
    TPaintBox box(nullptr, &bar);
    TToolButton last(nullptr, &bar);
    box.SetBounds(0, 0, 26, 30);
    EXPECT_EQ(bar.ControlCount(), 3);
    EXPECT_EQ(bar.Controls(1), &box);
    EXPECT_EQ(bar.ButtonCount(), 2) << "the buttons' list holds buttons alone";
    bar.SetBounds(0, 0, 300, 34);
    bar.Show();
    ProcessGuiEvents(50);
    EXPECT_EQ(box.Width(), 26);
    EXPECT_EQ(box.Height(), 30);
    EXPECT_LT(first.Left(), box.Left());
    EXPECT_LT(box.Left(), last.Left());

    // The canvas comes filled with the button face; OnPaint draws over it.
    std::vector<std::pair<int32_t, int32_t>> sizes;
    box.OnPaint = [&](TObject* Sender, TCanvas& Canvas, int32_t W, int32_t H) {
        EXPECT_EQ(Sender, &box);
        sizes.emplace_back(W, H);
        Canvas.Brush().SetColor(clRed);
        Canvas.FillRect(TRect{0, 0, 4, 4});
    };
    TBitmap shot;
    box.PaintTo(shot);
    EXPECT_EQ(sizes, (std::vector<std::pair<int32_t, int32_t>>{{26, 30}}));
    ASSERT_EQ(shot.Width(), 26);
    const uint8_t* p = shot.ScanLine(1) + 3;
    EXPECT_EQ(p[2], 0xFF);
    EXPECT_EQ(p[1], 0);
    const TColor face = ColorToRGB(clBtnFace);
    const uint8_t* q = shot.ScanLine(20) + 3 * 20;
    EXPECT_EQ(q[2], face & 0xFF);
    EXPECT_EQ(q[1], (face >> 8) & 0xFF);
    EXPECT_EQ(q[0], (face >> 16) & 0xFF);

    int clicks = 0;
    box.OnClick = [&](TObject* Sender) {
        EXPECT_EQ(Sender, &box);
        ++clicks;
    };
    box.Click();
    box.SetEnabled(false);
    box.Click();
    EXPECT_EQ(clicks, 1) << "a disabled box takes no click";
}

} // namespace toolbuttons_test
} // namespace rs
