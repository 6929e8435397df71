// The image view's default context menu as a real pop-up under a virtual X display (xdotool):
// a right click in viewing mode opens print preview and the zoom commands, and the keyboard
// chooses Zoom In, which zooms the view.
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
#include "rsviewcommands.h"
#include "rsxpopupmenus.h"
#include "tool_runner.h"
#include "xvfb_rerun.h"

namespace rs::popupmenus_x_test {

// Runs the window's events until Done holds (true) or 10 s have passed (false).
template <class F> bool WaitUntil(F Done) {
    for (int i = 0; i < 1000 && !Done(); ++i)
        ProcessGuiEvents(10);
    return Done();
}

class ViewPopupMenuX : public test::CodecsStarted {
  protected:
    void SetUp() override {
        CodecsStarted::SetUp();
        EnsureGuiApplication();
        RegisterViewCommands();
        InstallDefaultPopupMenus();
    }
    void TearDown() override {
        UninstallDefaultPopupMenus();
        CodecsStarted::TearDown();
    }
};

TEST(ViewPopupMenuXRun, RightClickUnderXvfb) {
    RS_REQUIRE_TOOLS("Xvfb", "xdotool", "timeout");
    test::RerunUnderXvfb("ViewPopupMenuXXChild.*", "RS_VIEW_POPUP_X_CHILD", "-screen 0 1024x768x24",
                         {{"QT_STYLE_OVERRIDE", "Fusion"}});
}

RS_XVFB_CHILD_TEST_F(ViewPopupMenuX, RightClickShowsTheViewingMenuAndZoomInRuns, "RS_VIEW_POPUP_X_CHILD") {
    TForm form;
    form.SetCaption("View menu under test");
    form.SetBounds(0, 0, 320, 240);
    TRastrumView* v = TRastrumView::Create().release();
    form.InsertComponent(v);
    v->SetParent(&form);
    v->SetBorderStyle(TBorderStyle::bsNone);
    v->SetBounds(0, 0, 320, 240);
    v->RSBitmap()->Allocate(64, 48, TRSPixelFormat::rs24RGB);
    v->Update();
    v->SetPopupMenus(TRSViewModes{TRSViewMode::rsvViewing});
    ActionDispatcher::Instance().SetIdleUpdates(true);
    form.Show();
    ProcessGuiEvents(300);
    std::string out;
    ASSERT_EQ(test::RunToolCapture({"xdotool", "search", "--sync", "--name", "^View menu under test$"}, out),
              0);
    test::Xdo({"windowfocus", "--sync", out.substr(0, out.find('\n'))}, 200);
    const TPoint p = v->ClientToScreen(TPoint{100, 100});
    test::Xdo({"mousemove", std::to_string(p.X), std::to_string(p.Y)}, 50);
    test::Xdo({"click", "3"}, 300);
    ASSERT_TRUE(WaitUntil([&] { return v->AutoPopupMenu() != nullptr && v->AutoPopupMenu()->IsShowing(); }));

    // Print preview, a separator, zoom in, zoom out, full size, a separator.
    const TPopupMenu& menu = *v->AutoPopupMenu();
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < menu.Items().Count(); ++i)
        ids.push_back(menu.Items().Items(i)->IsLine() ? -1
                                                      : static_cast<int32_t>(menu.Items().Items(i)->Tag()));
    ASSERT_EQ(ids, (std::vector<int32_t>{1007, -1, 1009, 1010, 1011, -1}));
    ASSERT_TRUE(menu.Items().Items(2)->Enabled());

    // The keyboard skips separators and disabled items: Zoom In is one step further when print
    // preview can be chosen.
    const double before = v->Zoom();
    test::Xdo({"key", "Down"}, 100);
    if (menu.Items().Items(0)->Enabled())
        test::Xdo({"key", "Down"}, 100);
    test::Xdo({"key", "Return"}, 200);
    EXPECT_TRUE(WaitUntil([&] { return v->Zoom() > before; })) << before << " -> " << v->Zoom();
}

} // namespace rs::popupmenus_x_test
