// The dispatch in a real window under a virtual X display (1024 x 768 x 24, Fusion), driven by
// xdotool: two image views side by side in one window, focused by clicks. An unlinked action
// follows the focused view; one linked to the left view ignores the right one even when it has
// the focus; a RequiresFocus action takes only the focused view; the shortcut typed on the
// keyboard runs the action on the focused view and OnActionExecute gets the image index as ID; a
// disabled view makes the action disabled and fires nothing; freeing the linked view unlinks the
// action, which then works with the other view. The actions are updated by the idle passes alone.
// Then the step direction of a click on a control, from the pointer's place and the Shift key.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "actions.h"
#include "codecs_started.h"
#include "forms.h"
#include "qtapp.h"
#include "rastrumview.h"
#include "required_tool.h"
#include "rsproc_register.h"
#include "rsxactions.h"
#include "rsxbitmaps.h"
#include "test_actions.h"
#include "tool_runner.h"
#include "xvfb_rerun.h"

namespace rs::action_dispatch_x_test {

using namespace test_actions;

// Runs the window's events until Done holds (true) or 5 s have passed (false): what xdotool
// sent reaches the window later on a loaded machine.
template <class F> bool WaitFor(F Done) {
    for (int i = 0; i < 500 && !Done(); ++i)
        ProcessGuiEvents(10);
    return Done();
}

class ActionDispatchX : public test::CodecsStarted {
  protected:
    void SetUp() override {
        RegisterProcessingUnit();
        CodecsStarted::SetUp();
        EnsureGuiApplication();
        RegisterTestRows();
        gRuns = 0;
        gLastTarget = nullptr;
    }
    void TearDown() override {
        UnregisterTestRows();
        CodecsStarted::TearDown();
    }
};

TEST(ActionDispatchXRun, RealInputUnderXvfb) {
    RS_REQUIRE_TOOLS("Xvfb", "xdotool");
    test::RerunUnderXvfb("ActionDispatchXXChild.*", "RS_ACTION_DISPATCH_X_CHILD", "-screen 0 1024x768x24",
                         {{"QT_STYLE_OVERRIDE", "Fusion"}});
}

RS_XVFB_CHILD_TEST_F(ActionDispatchX, FocusLinksAndShortcuts, "RS_ACTION_DISPATCH_X_CHILD") {
    RS_REQUIRE_TOOLS("xdotool");
    TForm form;
    form.SetCaption("Action dispatch under test");
    form.SetBounds(0, 0, 600, 300);
    TRastrumView* views[2] = {};
    for (int i = 0; i < 2; ++i) {
        views[i] = TRastrumView::Create().release();
        form.InsertComponent(views[i]);
        views[i]->SetParent(&form);
        views[i]->SetBounds(i * 310, 0, 290, 300);
        views[i]->RSBitmap()->Allocate(200, 150, TRSPixelFormat::rs24RGB);
        views[i]->RSBitmap()->Fill(static_cast<double>(i == 0 ? clRed : clBlue));
        views[i]->Update();
    }
    TRastrumView* left = views[0];
    TRastrumView* right = views[1];
    // What OnActionExecute saw: the view, the sender and the ID.
    struct Fired {
        TRastrumView* View;
        TObject* Sender;
        int32_t ID;
    };
    std::vector<Fired> fired;
    for (TRastrumView* v : views)
        v->OnActionExecute = [&fired, v](TObject* Sender, TObject*, int32_t ID) {
            fired.push_back({v, Sender, ID});
        };

    // The actions belong to the window: their shortcut works there.
    auto* unlinked = new TTestAction("TTestCount", &form);
    auto* linked = new TTestAction("TTestImage", &form);
    linked->SetRastrumView(left);
    auto* focusOnly = new TTestAction("TTestImage", &form);
    focusOnly->SetRequiresFocus(true);
    auto* linkedFocus = new TTestAction("TTestImage", &form);
    linkedFocus->SetRastrumView(left);
    linkedFocus->SetRequiresFocus(true);
    ActionDispatcher::Instance().SetIdleUpdates(true);

    form.Show();
    ProcessGuiEvents(300);
    std::string out;
    ASSERT_EQ(
        test::RunToolCapture({"xdotool", "search", "--sync", "--name", "^Action dispatch under test$"}, out),
        0);
    const std::string win = out.substr(0, out.find('\n'));
    test::Xdo({"windowfocus", "--sync", win}, 200);

    auto& d = ActionDispatcher::Instance();
    const auto clickOn = [&](TRastrumView* V) {
        const TPoint p = V->ClientToScreen(TPoint{V->Width() / 2, V->Height() / 2});
        test::Xdo({"mousemove", std::to_string(p.X), std::to_string(p.Y)}, 50);
        test::Xdo({"click", "1"}, 100);
        ASSERT_TRUE(WaitFor([&] { return V->Focused(); }));
        ProcessGuiEvents(100);
    };

    for (TRastrumView* focus : {left, right}) {
        SCOPED_TRACE(focus == left ? "left focused" : "right focused");
        clickOn(focus);
        EXPECT_EQ(d.FindTarget(*unlinked), static_cast<TObject*>(focus));
        EXPECT_EQ(d.FindTarget(*linked), static_cast<TObject*>(left))
            << "a linked action ignores other views";
        EXPECT_EQ(d.FindTarget(*focusOnly), static_cast<TObject*>(focus));
        EXPECT_EQ(d.FindTarget(*linkedFocus), focus == left ? static_cast<TObject*>(left) : nullptr);
        EXPECT_TRUE(unlinked->Enabled());
        EXPECT_TRUE(linked->Execute());
        EXPECT_EQ(gLastTarget, static_cast<TObject*>(left));
        EXPECT_EQ(linkedFocus->Execute(), focus == left);

        // The shortcut (Ctrl+T) runs the unlinked action on the focused view.
        fired.clear();
        gLastTarget = nullptr;
        test::Xdo({"key", "ctrl+t"}, 100);
        ASSERT_TRUE(WaitFor([&] { return !fired.empty(); }));
        EXPECT_EQ(gLastTarget, static_cast<TObject*>(focus));
        ASSERT_EQ(fired.size(), 1U);
        EXPECT_EQ(fired[0].View, focus);
        EXPECT_EQ(fired[0].Sender, static_cast<TObject*>(focus));
        EXPECT_EQ(fired[0].ID, unlinked->ImageIndex());
        EXPECT_EQ(fired[0].ID, 42);
    }

    // A disabled view: the idle pass after the next input disables its actions, and nothing
    // fires for it, whether run by the key, by Execute or by ExecuteTarget.
    left->SetEnabled(false);
    clickOn(right);
    EXPECT_TRUE(WaitFor([&] { return !linked->Enabled(); }));
    fired.clear();
    EXPECT_FALSE(linked->Execute());
    linked->ExecuteTarget(left);
    EXPECT_TRUE(fired.empty());
    EXPECT_FALSE(linked->BaseEnabled(left));
    left->SetEnabled(true);

    // Freeing the linked view unlinks the action; it then follows the focused right view.
    delete left;
    EXPECT_EQ(linked->RastrumView(), nullptr);
    EXPECT_EQ(linkedFocus->RastrumView(), nullptr);
    clickOn(right);
    EXPECT_TRUE(WaitFor([&] { return linked->Enabled(); }));
    EXPECT_EQ(d.FindTarget(*linked), static_cast<TObject*>(right));
    gLastTarget = nullptr;
    EXPECT_TRUE(linked->Execute());
    EXPECT_EQ(gLastTarget, static_cast<TObject*>(right));
    ActionDispatcher::Instance().SetIdleUpdates(true);
}

// A click's step direction from where the pointer is on a control: its upper half steps up, its
// lower half down (the half rounds down for an odd height), Shift held asks for a value.
RS_XVFB_CHILD_TEST_F(ActionDispatchX, CursorStepDirectionFollowsThePointer, "RS_ACTION_DISPATCH_X_CHILD") {
    RS_REQUIRE_TOOLS("xdotool");
    TForm form;
    form.SetCaption("Step direction under test");
    form.SetBounds(0, 0, 300, 200);
    TEdit button(&form);
    button.SetParent(&form);
    button.SetBounds(40, 50, 120, 31);
    form.Show();
    ProcessGuiEvents(300);
    std::string out;
    ASSERT_EQ(
        test::RunToolCapture({"xdotool", "search", "--sync", "--name", "^Step direction under test$"}, out),
        0);
    test::Xdo({"windowfocus", "--sync", out.substr(0, out.find('\n'))}, 200);
    struct Case {
        int32_t Y;
        int32_t Expected;
    };
    // Height 31: 31 div 2 = 15, so row 14 is the upper half and row 15 the lower one.
    for (const Case& c : {Case{0, 1}, Case{14, 1}, Case{15, -1}, Case{30, -1}}) {
        const TPoint p = button.ClientToScreen(TPoint{60, c.Y});
        test::Xdo({"mousemove", std::to_string(p.X), std::to_string(p.Y)}, 50);
        ASSERT_TRUE(WaitFor([&] { return MouseCursorPos() == p; }));
        EXPECT_EQ(CursorStepDirection(&button), c.Expected) << "row " << c.Y;
    }
    test::Xdo({"keydown", "shift"}, 50);
    EXPECT_TRUE(WaitFor([] { return KeyIsDown(vkShift); }));
    EXPECT_EQ(CursorStepDirection(&button), 0) << "Shift asks for a value";
    test::Xdo({"keyup", "shift"}, 50);
    EXPECT_TRUE(WaitFor([] { return !KeyIsDown(vkShift); }));
    EXPECT_EQ(CursorStepDirection(&button), -1);
}

} // namespace rs::action_dispatch_x_test
