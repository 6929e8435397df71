// Layer property actions in a real window under a virtual X display (1024 x 768 x 24, Fusion),
// driven by xdotool: Border Width run from a tool button steps the selected layer's border by
// one for a click on the button's upper half, down for its lower half, never below 0, and asks
// for a value on a click with Shift held; F2 typed on the focused view renames the current
// layer (the name asked through the dialog service) and an empty answer renames nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "actions.h"
#include "codecs_started.h"
#include "controls.h"
#include "dialogs.h"
#include "forms.h"
#include "qtapp.h"
#include "rastrumview.h"
#include "required_tool.h"
#include "rsproc_register.h"
#include "rsxactionslayers_props.h"
#include "rsxbitmaps.h"
#include "stdctrls.h"
#include "tool_runner.h"
#include "xvfb_rerun.h"

namespace rs::layerprops_x_test {

// Runs the window's events until Done holds (true) or 5 s have passed (false).
template <class F> bool WaitFor(F Done) {
    for (int i = 0; i < 500 && !Done(); ++i)
        ProcessGuiEvents(10);
    return Done();
}

class LayerPropsX : public test::CodecsStarted {
  protected:
    void SetUp() override {
        RegisterProcessingUnit();
        CodecsStarted::SetUp();
        EnsureGuiApplication();
    }
};

TEST(LayerPropsXRun, RealInputUnderXvfb) {
    RS_REQUIRE_TOOLS("Xvfb", "xdotool");
    test::RerunUnderXvfb("LayerPropsXXChild.*", "RS_LAYERPROPS_X_CHILD", "-screen 0 1024x768x24",
                         {{"QT_STYLE_OVERRIDE", "Fusion"}});
}

RS_XVFB_CHILD_TEST_F(LayerPropsX, BorderWidthStepsAndF2Renames, "RS_LAYERPROPS_X_CHILD") {
    RS_REQUIRE_TOOLS("xdotool");
    TForm form;
    form.SetCaption("Layer properties under test");
    form.SetBounds(0, 0, 500, 400);
    TToolBar bar(&form);
    bar.SetParent(&form);
    bar.SetBounds(0, 0, 500, 40);
    TToolButton button(&form, &bar);
    button.SetCaption("Border Width");
    TRastrumView* view = TRastrumView::Create().release();
    form.InsertComponent(view);
    view->SetParent(&form);
    view->SetBounds(0, 50, 500, 350);
    view->RSBitmap()->Allocate(300, 200, TRSPixelFormat::rs24RGB);
    view->RSBitmap()->Fill(static_cast<double>(clWhite));
    const int32_t shape = view->LayersAdd(TRSLayerKind::rslkShape, 20, 20, 100, 60);
    for (int32_t k = 0; k < view->LayersCount(); ++k)
        view->GetLayer(k)->SetSelected(k == shape);
    view->SetLayersCurrent(shape);
    view->GetLayer(shape)->SetBorderWidth(1);
    view->GetLayer(shape)->SetName("Box");
    view->Update();

    // The actions belong to the window (F2 works there); the button runs Border Width as a bar
    // does: the button is the action's component while it runs.
    auto* width = new TRSLayerBorderWidth(&form);
    auto* rename = new TRSLayerRename(&form);
    (void)rename;
    button.OnClick = [&](TObject*) {
        width->SetActionComponent(&button);
        width->Execute();
        width->SetActionComponent(nullptr);
    };
    TScopedDialogs dlg;

    form.Show();
    ProcessGuiEvents(300);
    std::string out;
    ASSERT_EQ(
        test::RunToolCapture({"xdotool", "search", "--sync", "--name", "^Layer properties under test$"}, out),
        0);
    test::Xdo({"windowfocus", "--sync", out.substr(0, out.find('\n'))}, 200);

    const auto clickButtonAt = [&](int32_t Y, bool Shift) {
        const TPoint p = button.ClientToScreen(TPoint{button.Width() / 2, Y});
        test::Xdo({"mousemove", std::to_string(p.X), std::to_string(p.Y)}, 50);
        ASSERT_TRUE(WaitFor([&] { return MouseCursorPos() == p; }));
        if (Shift)
            test::Xdo({"keydown", "shift"}, 50);
        test::Xdo({"click", "1"}, 150);
        if (Shift)
            test::Xdo({"keyup", "shift"}, 50);
    };
    const int32_t upper = 2, lower = button.Height() - 3;
    TRSLayer& layer = *view->GetLayer(shape);
    clickButtonAt(upper, false);
    EXPECT_TRUE(WaitFor([&] { return layer.BorderWidth() == 2; })) << layer.BorderWidth();
    clickButtonAt(upper, false);
    EXPECT_TRUE(WaitFor([&] { return layer.BorderWidth() == 3; })) << layer.BorderWidth();
    for (int k = 0; k < 4; ++k)
        clickButtonAt(lower, false);
    EXPECT_TRUE(WaitFor([&] { return layer.BorderWidth() == 0; }))
        << "never below 0: " << layer.BorderWidth();
    EXPECT_TRUE(dlg->Requests().empty()) << "a click on the button asks nothing";
    dlg->AnswerText("6");
    clickButtonAt(upper, true);
    EXPECT_TRUE(WaitFor([&] { return layer.BorderWidth() == 6; })) << layer.BorderWidth();
    ASSERT_EQ(dlg->Requests().size(), 1U);
    EXPECT_EQ(dlg->Requests()[0].Kind, TDialogKind::dkInput);

    // F2 on the focused view: an empty answer renames nothing, a name renames the layer.
    const TPoint centre = view->ClientToScreen(TPoint{view->Width() - 20, view->Height() - 20});
    test::Xdo({"mousemove", std::to_string(centre.X), std::to_string(centre.Y)}, 50);
    test::Xdo({"click", "1"}, 150);
    ASSERT_TRUE(WaitFor([&] { return view->Focused(); }));
    view->SetLayersCurrent(shape);
    view->GetLayer(shape)->SetSelected(true);
    dlg->AnswerText("   ");
    test::Xdo({"key", "F2"}, 150);
    ASSERT_TRUE(WaitFor([&] { return dlg->Requests().size() == 2; }));
    EXPECT_EQ(view->GetLayer(shape)->Name(), "Box");
    dlg->AnswerText("Frame");
    test::Xdo({"key", "F2"}, 150);
    EXPECT_TRUE(WaitFor([&] { return view->GetLayer(shape)->Name() == "Frame"; }))
        << view->GetLayer(shape)->Name();
}

} // namespace rs::layerprops_x_test
