// The thumbnail view shown under a virtual X display (1280 x 1024 x 24, Fusion, DejaVu) and
// driven by xdotool: clicks with Ctrl and Shift, a rubber band from (5, 5) to (230, 120) over
// a 4-column grid, F2, typing and Enter on the current image's caption, a drag left at rest
// past the bottom edge (the view goes on scrolling) and a column border dragged in the details
// list. The selection, the caption, the origin and the column width are checked after each
// step, and the X server's picture of the window is compared with golden pictures. Then the
// same grid with its vertical scroll bar, scrolled by the wheel and by its thumb dragged down,
// to the end and back to the top.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "codecs_started.h"
#include "golden_png.h"
#include "menus.h"
#include "mview_test_util.h"
#include "qtapp.h"
#include "required_tool.h"
#include "rsmview.h"
#include "rssettings.h"
#include "rsxbitmaps.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "xvfb_rerun.h"

namespace rs::test::mview_xinput_test {

using List = std::vector<int32_t>;

// A shown 4-column grid (442 x 330 at the screen's top left) of 16 coloured pictures whose
// custom bottom captions read "pic N", in DejaVu Sans 9.
std::unique_ptr<TRastrumMView> ShownColouredGrid() {
    auto v = TRastrumMView::Create();
    v->SetBorderStyle(TBorderStyle::bsNone);
    v->SetScrollBars(TScrollStyle::ssNone);
    v->SetBackground(clWhite);
    v->SetBounds(0, 0, 4 * 108 + 10, 330);
    v->SetEnableMultiSelect(true);
    for (TFont* f : {&v->TopTextFont(), &v->InfoTextFont(), &v->BottomTextFont()}) {
        f->SetName("DejaVu Sans");
        f->SetSize(9);
        f->SetColor(clBlack);
    }
    v->SetDefaultBottomText(TRSRastrumMViewDefaultText::rsdtCustom);
    for (int32_t i = 0; i < 16; ++i) {
        TRSBitmap b(60, 45, TRSPixelFormat::rs24RGB);
        b.Fill(static_cast<double>(((i * 53) & 0xFF) | (((i * 97 + 80) & 0xFF) << 8) |
                                   (((200 - i * 11) & 0xFF) << 16)));
        v->AppendImage(&b);
        v->SetImageBottomText(i, "pic " + std::to_string(i));
    }
    v->Deselect();
    v->Show();
    v->Update();
    ProcessGuiEvents(300);
    return v;
}

void xdo(std::vector<std::string> Args) {
    test::Xdo(std::move(Args), 150);
}

// Runs the window's events until Done holds (true) or 5 s have passed (false): what xdotool
// sent reaches the view later on a loaded machine.
template <class F> bool WaitFor(F Done) {
    for (int i = 0; i < 500 && !Done(); ++i)
        ProcessGuiEvents(10);
    return Done();
}

class MViewX : public CodecsStarted {};

TEST(MViewXRun, RealInputUnderXvfb) {
    RS_REQUIRE_TOOLS("Xvfb", "xdotool", "import");
    test::RerunUnderXvfb("MViewXXChild.*", "RS_MVIEW_X_CHILD", "-screen 0 1280x1024x24",
                         {{"QT_STYLE_OVERRIDE", "Fusion"}});
}

RS_XVFB_CHILD_TEST_F(MViewX, ClicksBandAndRename, "RS_MVIEW_X_CHILD") {
    RS_REQUIRE_TOOLS("xdotool", "import");
    auto v = ShownColouredGrid();
    ASSERT_NE(v->WindowId(), 0u);
    const std::string win = std::to_string(v->WindowId());
    xdo({"windowfocus", "--sync", win});
    const auto clickOn = [&](int32_t idx, const std::vector<std::string>& Keys) {
        xdo({"mousemove", "--window", win, std::to_string(v->GetImageX(idx) + 40),
             std::to_string(v->GetImageY(idx) + 40)});
        for (const std::string& k : Keys)
            xdo({"keydown", k});
        xdo({"click", "1"});
        for (const std::string& k : Keys)
            xdo({"keyup", k});
        ProcessGuiEvents(400); // past the double-click time: the next click is a click of its own
    };
    TempDir dir;
    const auto shot = [&](const std::string& Golden) {
        ProcessGuiEvents(200);
        const std::string file = dir.File("shot.png");
        ASSERT_EQ(RunTool({"import", "-window", win, "-depth", "8", file}), 0);
        ExpectFileMatchesGolden(file, "multiview/" + Golden);
    };

    // A click selects; Ctrl adds; Shift runs from the anchor.
    clickOn(1, {});
    EXPECT_TRUE(WaitFor([&] { return v->MultiSelectedImagesList() == List{1}; }));
    clickOn(3, {"ctrl"});
    EXPECT_TRUE(WaitFor([&] { return v->MultiSelectedImagesList() == List{1, 3}; }));
    clickOn(6, {"shift"});
    EXPECT_TRUE(WaitFor([&] { return v->MultiSelectedImagesList() == List{3, 4, 5, 6}; }));
    EXPECT_EQ(v->SelectedImage(), 6);
    shot("mview_x_clicks.png");

    // The band from (5, 5) to (230, 120) meets the first three columns of two rows.
    v->SetMultiSelectionOptions({TRSMultiSelectionOption::rsmoRegion});
    xdo({"mousemove", "--window", win, "5", "5"});
    xdo({"mousedown", "1"});
    xdo({"mousemove", "--window", win, "100", "60"});
    xdo({"mousemove", "--window", win, "230", "120"});
    xdo({"mouseup", "1"});
    ProcessGuiEvents(300);
    EXPECT_TRUE(WaitFor([&] { return v->MultiSelectedImagesList() == List{0, 1, 2, 4, 5, 6}; }))
        << "the band selected " << ::testing::PrintToString(v->MultiSelectedImagesList());
    shot("mview_x_band.png");

    // F2 on the current image edits its caption; typing replaces it and Enter stores it.
    clickOn(9, {});
    ASSERT_TRUE(WaitFor([&] { return v->SelectedImage() == 9; }));
    xdo({"key", "F2"});
    ProcessGuiEvents(200);
    ASSERT_TRUE(WaitFor([&] { return v->TextEditorShown(); }));
    xdo({"key", "ctrl+a"});
    xdo({"type", "--delay", "40", "sunset"});
    shot("mview_x_editing.png");
    xdo({"key", "Return"});
    ProcessGuiEvents(300);
    EXPECT_TRUE(WaitFor([&] { return !v->TextEditorShown(); }));
    EXPECT_EQ(v->GetImageBottomText(9), "sunset");
    EXPECT_EQ(v->GetImageBottomText(8), "pic 8");
}

RS_XVFB_CHILD_TEST_F(MViewX, RestingDragScrollsAndAColumnBorderDrags, "RS_MVIEW_X_CHILD") {
    RS_REQUIRE_TOOLS("xdotool", "import");
    auto v = ShownColouredGrid();
    for (int32_t i = 16; i < 60; ++i) {
        TRSBitmap b(60, 45, TRSPixelFormat::rs24RGB);
        b.Fill(static_cast<double>(0x406080 + i));
        v->AppendImage(&b);
        v->SetImageBottomText(i, "pic " + std::to_string(i));
    }
    v->Deselect();
    v->Update();
    v->SetViewY(0);
    ProcessGuiEvents(200);
    const std::string win = std::to_string(v->WindowId());
    xdo({"windowfocus", "--sync", win});

    // Pressed on a cell and carried below the window, the pointer then rests: posted steps go
    // on scrolling until the release.
    ASSERT_EQ(v->ViewY(), 0);
    xdo({"mousemove", "--window", win, std::to_string(v->GetImageX(1) + 40),
         std::to_string(v->GetImageY(1) + 40)});
    xdo({"mousedown", "1"});
    xdo({"mousemove", "--window", win, "60", std::to_string(v->ClientHeight() + 30)});
    const int32_t first = v->ViewY();
    EXPECT_GT(first, 0);
    ProcessGuiEvents(400);
    const int32_t later = v->ViewY();
    EXPECT_GT(later, first);
    xdo({"mouseup", "1"});
    const int32_t stopped = v->ViewY();
    ProcessGuiEvents(300);
    EXPECT_EQ(v->ViewY(), stopped);

    // The details list: the first column's right border dragged 40 pixels to the right.
    v->SetStyleEx(TRSMStyle::rsmsColumns, TRSRastrumMViewDefaultText::rsdtFilename,
                  TRSRastrumMViewDefaultText::rsdtImageDimAndSize, TRSRastrumMViewDefaultText::rsdtCustom);
    // The drag selected a run of a length that depends on how long it scrolled: nothing stays
    // selected and the list starts at its top, so the picture does not depend on it.
    v->Deselect();
    v->SetViewY(0);
    v->Update();
    ProcessGuiEvents(300);
    ASSERT_EQ(v->ViewY(), 0);
    const int32_t r0 = v->TextColumnRight(0), w0 = v->ColumnWidth(0);
    ASSERT_GT(r0, 0);
    xdo({"mousemove", "--window", win, std::to_string(r0 + 2), "3"});
    EXPECT_TRUE(WaitFor([&] { return v->ResizingTextColumn() == 0; }));
    xdo({"mousedown", "1"});
    xdo({"mousemove", "--window", win, std::to_string(r0 + 22), "3"});
    xdo({"mousemove", "--window", win, std::to_string(r0 + 42), "3"});
    xdo({"mouseup", "1"});
    ProcessGuiEvents(300);
    EXPECT_TRUE(WaitFor([&] { return v->ColumnWidth(0) == w0 + 40; }))
        << v->ColumnWidth(0) << " after " << w0;
    xdo({"mousemove", "900", "900"}); // off the window: no hover colour
    ProcessGuiEvents(200);
    TempDir dir;
    const std::string file = dir.File("shot.png");
    ASSERT_EQ(RunTool({"import", "-window", win, "-depth", "8", file}), 0);
    ExpectFileMatchesGolden(file, "multiview/mview_x_columns.png");
}

// A right click on a selected picture opens the view's built-in menu as a real pop-up; the
// keyboard picks its first command, which turns the picture.
RS_XVFB_CHILD_TEST_F(MViewX, RightClickOpensTheBuiltInMenu, "RS_MVIEW_X_CHILD") {
    RS_REQUIRE_TOOLS("xdotool");
    struct TItems {
        TRastrumMViewButtons Was = GetGlobalSettings()->MViewSelectionPopupMenu();
        ~TItems() { GetGlobalSettings()->SetMViewSelectionPopupMenu(Was); }
    } items;
    GetGlobalSettings()->SetMViewSelectionPopupMenu(
        TRastrumMViewButtons{TRastrumMViewButton::imbImageRotate});
    auto v = ShownColouredGrid();
    v->SetPopupMenus({TRSMPopupMode::impSelection});
    const std::string win = std::to_string(v->WindowId());
    xdo({"windowfocus", "--sync", win});
    xdo({"mousemove", "--window", win, std::to_string(v->GetImageX(2) + 40),
         std::to_string(v->GetImageY(2) + 40)});
    xdo({"click", "1"});
    ASSERT_TRUE(WaitFor([&] { return v->SelectedImage() == 2; }));
    ProcessGuiEvents(400);
    xdo({"click", "3"});
    ASSERT_TRUE(WaitFor([&] { return v->AutoPopupMenu() != nullptr && v->AutoPopupMenu()->IsShowing(); }));
    EXPECT_EQ(v->AutoPopupMenu()->Items().Items(0)->Caption(), "Rotate Left");
    xdo({"key", "Down"});
    xdo({"key", "Return"});
    EXPECT_TRUE(WaitFor([&] { return v->GetImageWidth(2) == 45; })) << v->GetImageWidth(2);
    EXPECT_EQ(v->GetImageHeight(2), 60);
    EXPECT_EQ(v->GetImageWidth(1), 60);
}

// Pressed on the vertical bar's thumb, carried to each of the window points in turn and
// released there.
void DragThumb(TRastrumMView& V, const std::string& Win, const std::vector<TPoint>& To) {
    const TRect thumb = V.ScrollBarThumbRect(TScrollBarKind::sbVertical);
    ASSERT_GT(thumb.Bottom - thumb.Top, 0) << "no thumb to drag";
    xdo({"mousemove", "--window", Win, std::to_string((thumb.Left + thumb.Right) / 2),
         std::to_string((thumb.Top + thumb.Bottom) / 2)});
    xdo({"mousedown", "1"});
    for (const TPoint& p : To)
        xdo({"mousemove", "--window", Win, std::to_string(p.X), std::to_string(p.Y)});
    xdo({"mouseup", "1"});
    ProcessGuiEvents(200);
}

RS_XVFB_CHILD_TEST_F(MViewX, ScrolledByTheWheelAndByTheBarsThumb, "RS_MVIEW_X_CHILD") {
    RS_REQUIRE_TOOLS("xdotool", "import");
    auto v = ShownColouredGrid();
    for (int32_t i = 16; i < 60; ++i) {
        TRSBitmap b(60, 45, TRSPixelFormat::rs24RGB);
        b.Fill(static_cast<double>(((i * 41) & 0xFF) | (((i * 23 + 60) & 0xFF) << 8) |
                                   (((i * 7) & 0xFF) << 16)));
        v->AppendImage(&b);
        v->SetImageBottomText(i, "pic " + std::to_string(i));
    }
    v->SetScrollBars(TScrollStyle::ssVertical);
    v->SetBounds(0, 0, 4 * 108 + 10 + TCustomViewControl::ScrollBarThickness(), 330);
    v->Deselect();
    v->SetViewY(0);
    v->Update();
    ProcessGuiEvents(300);
    const std::string win = std::to_string(v->WindowId());
    xdo({"windowfocus", "--sync", win});
    ASSERT_TRUE(v->ScrollBarShown(TScrollBarKind::sbVertical));
    // The bar takes its room beside four columns.
    ASSERT_EQ(v->GetImageY(3), v->GetImageY(0));
    ASSERT_GT(v->GetImageY(4), v->GetImageY(0));
    TempDir dir;
    const auto shot = [&](const std::string& Golden) {
        xdo({"mousemove", "900", "900"}); // off the window: no hover colour
        ProcessGuiEvents(200);
        const std::string file = dir.File("shot.png");
        ASSERT_EQ(RunTool({"import", "-window", win, "-depth", "8", file}), 0);
        ExpectFileMatchesGolden(file, "multiview/" + Golden);
    };
    // The bar's thumb follows the view: it starts lower the further the view is down.
    const auto thumbTop = [&] { return v->ScrollBarThumbRect(TScrollBarKind::sbVertical).Top; };
    const int32_t firstTop = thumbTop();
    const auto state = [&] {
        const TRect t = v->ScrollBarThumbRect(TScrollBarKind::sbVertical);
        return "view " + std::to_string(v->ViewY()) + " of " + std::to_string(v->MaxViewXY().Y) + ", bar " +
               std::to_string(v->ScrollBarPosition(TScrollBarKind::sbVertical)) + " of " +
               std::to_string(v->ScrollBarMax(TScrollBarKind::sbVertical)) + " page " +
               std::to_string(v->ScrollBarPage(TScrollBarKind::sbVertical)) + ", thumb " +
               std::to_string(t.Left) + "," + std::to_string(t.Top) + "-" + std::to_string(t.Right) + "," +
               std::to_string(t.Bottom);
    };

    // The wheel: one notch down scrolls a step, three notches three steps.
    xdo({"mousemove", "--window", win, "200", "150"});
    xdo({"click", "5"});
    ASSERT_TRUE(WaitFor([&] { return v->ViewY() > 0; }));
    const int32_t step = v->ViewY();
    xdo({"click", "5"});
    xdo({"click", "5"});
    EXPECT_TRUE(WaitFor([&] { return v->ViewY() == 3 * step; })) << v->ViewY() << " after steps of " << step;
    EXPECT_GT(thumbTop(), firstTop) << state();
    shot("mview_x_wheel.png");
    xdo({"mousemove", "--window", win, "200", "150"});
    xdo({"click", "4"});
    EXPECT_TRUE(WaitFor([&] { return v->ViewY() == 2 * step; }));

    // The thumb dragged 80 pixels down: the view follows the bar.
    v->SetViewY(0);
    ProcessGuiEvents(200);
    const TRect thumb = v->ScrollBarThumbRect(TScrollBarKind::sbVertical);
    const int32_t cx = (thumb.Left + thumb.Right) / 2, cy = (thumb.Top + thumb.Bottom) / 2;
    DragThumb(*v, win, {{cx, cy + 30}, {cx, cy + 60}, {cx, cy + 80}});
    EXPECT_TRUE(WaitFor([&] { return v->ViewY() > 0; })) << state();
    const int32_t dragged = v->ViewY();
    EXPECT_GT(dragged, 3 * step);
    EXPECT_LT(dragged, v->MaxViewXY().Y);
    shot("mview_x_bar_drag.png");

    // Past the window's bottom: the last rows; past its top: the first again.
    DragThumb(*v, win, {{cx, 200}, {cx, 500}});
    EXPECT_TRUE(WaitFor([&] { return v->ViewY() == v->MaxViewXY().Y; })) << state();
    EXPECT_GT(thumbTop(), cy) << state();
    shot("mview_x_bar_end.png");
    DragThumb(*v, win, {{cx, 100}, {cx, -200}});
    EXPECT_TRUE(WaitFor([&] { return v->ViewY() == 0; })) << v->ViewY();
}

} // namespace rs::test::mview_xinput_test
