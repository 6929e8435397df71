// Tool bars and their buttons: a button freed before its bar leaves the bar's list, and a bar
// freed before its buttons leaves them without a bar.
#include <gtest/gtest.h>

#include <memory>

#include "stdctrls.h"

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

} // namespace toolbuttons_test
} // namespace rs
