// The mode and tool actions on real tool bar buttons under a virtual X display (Fusion style,
// 1280 x 1024 screen), clicked by xdotool as a person clicks them. Brush Size: the upper half of
// its button steps the size up, the lower half down and never below 1, and a click with Shift
// held asks for the size (through the scripted dialog service). The modes: Rectangular Select
// chosen on the bar and a box dragged on the shown view selects it; the Paint Brush paints a
// dragged stroke; the Eraser takes over from the brush (never both down) and, switched off,
// gives back the selection mode.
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
#include "viewcontrol.h"
#include "xvfb_rerun.h"

namespace rs::test::actions_modes_x_test {

constexpr const char* kChildVar = "RS_ACTIONS_MODES_X_CHILD";

TEST(ActionsModesXRun, RealInputUnderXvfb) {
    RS_REQUIRE_TOOLS("xdotool");
    RerunUnderXvfb("BrushSizeButtonXChild.*", kChildVar, "-screen 0 1280x1024x24",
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

// A bar of check buttons, each running its action on the view as a tool bar does with a bound
// action, and showing the action's Checked after every update.
struct TModeBar {
    TToolBar Bar;
    std::vector<std::pair<std::unique_ptr<TToolButton>, TBaseRastrumViewAction*>> Buttons;
    TRastrumView* View;
    explicit TModeBar(TRastrumView* V) : View(V) { Bar.SetShowCaptions(true); }
    TToolButton& Add(TBaseRastrumViewAction& A) {
        auto b = std::make_unique<TToolButton>(&Bar, &Bar, TToolButtonStyle::tbsCheck);
        b->SetCaption(A.Caption());
        TToolButton* raw = b.get();
        b->OnClick = [this, &A, raw](TObject*) {
            A.SetActionComponent(raw);
            A.UpdateTarget(View);
            if (A.Enabled())
                A.ExecuteTarget(View);
            A.SetActionComponent(nullptr);
            Sync();
        };
        Buttons.emplace_back(std::move(b), &A);
        return *raw;
    }
    void Sync() {
        for (auto& [b, a] : Buttons) {
            a->UpdateTarget(View);
            b->SetDown(a->Checked());
        }
    }
};

// A click in the middle of a control, by screen coordinates.
void ClickMiddle(TControl& C) {
    const TPoint p = C.ClientToScreen(TPoint{C.Width() / 2, C.Height() / 2});
    Xdo({"mousemove", "--sync", std::to_string(p.X), std::to_string(p.Y)}, 100);
    Xdo({"click", "1"}, 200);
}

// A left-button drag on the view's window from A to B (client points).
void DragOn(TRastrumView& V, TPoint A, TPoint B) {
    const std::string win = std::to_string(V.WindowId());
    Xdo({"mousemove", "--window", win, std::to_string(A.X), std::to_string(A.Y)}, 100);
    Xdo({"mousedown", "1"}, 100);
    Xdo({"mousemove", "--window", win, std::to_string((A.X + B.X) / 2), std::to_string((A.Y + B.Y) / 2)},
        100);
    Xdo({"mousemove", "--window", win, std::to_string(B.X), std::to_string(B.Y)}, 100);
    Xdo({"mouseup", "1"}, 200);
}

RS_XVFB_CHILD_TEST_F(BrushSizeButton, ModesAndBrushesFromABar, "RS_ACTIONS_MODES_X_CHILD") {
    RS_REQUIRE_TOOLS("xdotool");
    v->SetZoom(100);
    v->Show();
    v->Update();
    ProcessGuiEvents(300);
    ASSERT_NE(v->WindowId(), 0u);
    TRastrumViewMouseSelect select;
    TRastrumViewBrushTool brush;
    TRastrumViewEraserTool eraser;
    TModeBar bar(v.get());
    TToolButton& selectButton = bar.Add(select);
    TToolButton& brushButton = bar.Add(brush);
    TToolButton& eraserButton = bar.Add(eraser);
    bar.Bar.SetBounds(600, 100, 400, 60);
    bar.Bar.Show();
    ProcessGuiEvents(300);
    v->SetMouseInteractGeneral({TRSMouseInteractItems::miZoom, TRSMouseInteractItems::miScroll});
    bar.Sync();

    // Rectangular Select beside the zoom; a dragged box is the selection.
    ClickMiddle(selectButton);
    EXPECT_TRUE(selectButton.Down());
    EXPECT_TRUE(v->MouseInteractGeneral().Contains(TRSMouseInteractItems::miSelect));
    DragOn(*v, {20, 20}, {100, 80});
    ASSERT_TRUE(v->Selected());
    EXPECT_NEAR(v->SelX1(), 20, 1);
    EXPECT_NEAR(v->SelY1(), 20, 1);
    const auto selectSets = v->MouseInteractGeneral().ToBits();
    v->Deselect();
    // Caption and hint say what a click does: the bar shows the action's texts.
    EXPECT_EQ(selectButton.Caption(), select.Caption());

    // The brush paints a dragged stroke (black on the grey image).
    ClickMiddle(brushButton);
    EXPECT_TRUE(brushButton.Down());
    EXPECT_FALSE(selectButton.Down());
    EXPECT_EQ(v->RSBitmap()->GetPixels(60, 100).r, 0x80);
    DragOn(*v, {30, 100}, {130, 100});
    EXPECT_LT(v->RSBitmap()->GetPixels(80, 100).r, 0x40);

    // Switched off, the brush gives back the selection mode.
    ClickMiddle(brushButton);
    EXPECT_FALSE(brushButton.Down());
    EXPECT_EQ(v->MouseInteractGeneral().ToBits(), selectSets);
    EXPECT_TRUE(selectButton.Down());

    // The eraser takes over from the brush: never both down. Switched off, it is off: it gives
    // back what it remembered (plain zooming, never switched on before), not the brush tool
    // still erasing.
    ClickMiddle(brushButton);
    ClickMiddle(eraserButton);
    EXPECT_TRUE(eraserButton.Down());
    EXPECT_FALSE(brushButton.Down());
    ClickMiddle(eraserButton);
    EXPECT_FALSE(eraserButton.Down());
    EXPECT_FALSE(brushButton.Down());
    EXPECT_EQ(v->MouseInteractGeneral().ToBits(), (TRSMouseInteract{TRSMouseInteractItems::miZoom}).ToBits());
}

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
