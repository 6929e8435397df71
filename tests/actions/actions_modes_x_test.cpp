// Brush Size on a real tool bar button under a virtual X display (Fusion style, 1280 x 1024
// screen), clicked by xdotool as a person clicks it: the upper half steps the size up, the
// lower half down and never below 1, and a click with Shift held asks for the size (through the
// scripted dialog service).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dialogs.h"
#include "offscreen_view.h"
#include "qtapp.h"
#include "rastrumview.h"
#include "required_tool.h"
#include "rsviewtools_register.h"
#include "rsxactions_modes.h"
#include "rsxuserinteractions.h"
#include "stdctrls.h"
#include "xvfb_rerun.h"

namespace rs::test::actions_modes_x_test {

constexpr const char* kChildVar = "RS_ACTIONS_MODES_X_CHILD";

TEST(ActionsModesXRun, RealInputUnderXvfb) {
    RS_REQUIRE_TOOLS("xdotool");
    RerunUnderXvfb("BrushSizeButtonXChild.*", kChildVar, {"-s", "-screen 0 1280x1024x24"},
                   {{"QT_STYLE_OVERRIDE", "Fusion"}, {"QT_SCALE_FACTOR", "1"}});
}

class BrushSizeButton : public TCodecsStartedTest {
  protected:
    void SetUp() override {
        TCodecsStartedTest::SetUp();
        RegisterViewTools();
        auto d = std::make_unique<TScriptedDialogs>();
        dialogs = d.get();
        previous = SetDialogs(std::move(d));
        v = ViewOverBackground(200, 160, 160, 120, 0x808080);
        size.SetRastrumView(v.get());
        v->OnActionExecute = [this](TObject*, TObject*, int32_t ID) { ids.push_back(ID); };
    }
    void TearDown() override {
        v.reset();
        SetDialogs(std::move(previous));
        for (const TRSInteractionToolKind* k : InteractionToolKinds())
            RegisterUserInteraction(k->Tool, nullptr);
        TCodecsStartedTest::TearDown();
    }
    TScriptedDialogs* dialogs = nullptr;
    std::unique_ptr<TDialogService> previous;
    std::unique_ptr<TRastrumView> v;
    TRastrumViewBrushSize size;
    std::vector<int32_t> ids;
};

RS_XVFB_CHILD_TEST_F(BrushSizeButton, ClickedInItsHalvesAndWithShift, "RS_ACTIONS_MODES_X_CHILD") {
    RS_REQUIRE_TOOLS("xdotool");
    TToolBar bar;
    bar.SetShowCaptions(true);
    bar.SetIconSize(32);
    TToolButton button(&bar, &bar);
    button.SetCaption(size.Caption());
    // What a tool bar does with a bound action: the button is the component that ran it.
    button.OnClick = [this, &button](TObject*) {
        size.SetActionComponent(&button);
        size.UpdateTarget(v.get());
        if (size.Enabled())
            size.ExecuteTarget(v.get());
        size.SetActionComponent(nullptr);
    };
    bar.SetBounds(100, 100, 240, 80);
    bar.Show();
    ProcessGuiEvents(300);
    ASSERT_GE(button.Height(), 16);
    const auto clickAt = [&](int32_t Y, bool Shift) {
        const TPoint p = button.ClientToScreen(TPoint{button.Width() / 2, Y});
        Xdo({"mousemove", "--sync", std::to_string(p.X), std::to_string(p.Y)}, 100);
        if (Shift)
            Xdo({"keydown", "shift"}, 50);
        Xdo({"click", "1"}, 150);
        if (Shift)
            Xdo({"keyup", "shift"}, 50);
    };
    const int32_t upper = 3, lower = button.Height() - 4;

    SetViewBrushSize(*v, 5);
    clickAt(upper, false);
    EXPECT_EQ(ViewBrushSize(*v), 6);
    clickAt(lower, false);
    clickAt(lower, false);
    EXPECT_EQ(ViewBrushSize(*v), 4);
    EXPECT_TRUE(dialogs->Requests().empty());
    // Never below 1.
    SetViewBrushSize(*v, 1);
    clickAt(lower, false);
    EXPECT_EQ(ViewBrushSize(*v), 1);
    // With Shift it asks, starting from the size.
    dialogs->AnswerText("23");
    clickAt(upper, true);
    EXPECT_EQ(ViewBrushSize(*v), 23);
    ASSERT_EQ(dialogs->Requests().size(), 1u);
    EXPECT_EQ(dialogs->Requests()[0].Text, "1");
    // Each change told the application (the refused step to 0 is still a change to 1).
    EXPECT_EQ(ids.size(), 5u);
}

} // namespace rs::test::actions_modes_x_test
