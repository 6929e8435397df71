// The rich-text editor's keys as a person presses them: a child run under a virtual X display
// where xdotool types into a shown, focused editor. Ctrl+B in the editor gives the same text as
// the Bold action run by code on a twin editor; Ctrl+S, the Save action's shortcut, saves the
// opened document where it came from with no dialog, the same bytes the action run by code
// writes; Ctrl+N, Clear's shortcut, empties the editor and forgets its file; Font Size run
// from a button steps by the half of it the pointer is over.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "actions.h"
#include "dialogs.h"
#include "qtapp.h"
#include "required_tool.h"
#include "rscommands.h"
#include "rsxactions_richedit.h"
#include "rsxrichedit.h"
#include "rsxrichedit_commands.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "xvfb_rerun.h"

namespace rs {
namespace actions_richedit_x_test {

using namespace rs::test;

constexpr const char* kChildVar = "RS_RICHEDIT_ACTIONS_X_CHILD";

std::string ReadBytes(const std::string& FileName) {
    std::ifstream f(FileName, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

class RichEditKeys : public ::testing::Test {
  protected:
    void SetUp() override {
        if (Commands().Find("richedit.Bold") == nullptr)
            RegisterRichEditCommands();
    }
    // An editor holding "alpha beta" saved to File and opened from it, "alpha" selected.
    static void Prepare(TRSRichEdit& E, const std::string& File) {
        E.SetText("alpha beta");
        ASSERT_TRUE(E.SaveToFile(File));
        ASSERT_TRUE(E.OpenFromFile(File));
        E.SetSelection(0, 5, false);
    }
};

// The child run itself (registered only under the virtual display).
TEST(RichEditKeysXRun, RealKeysUnderXvfb) {
    RS_REQUIRE_TOOLS("xdotool");
    RerunUnderXvfb("RichEditKeysXChild.*", kChildVar, "-screen 0 1280x1024x24",
                   {{"QT_STYLE_OVERRIDE", "Fusion"}, {"QT_SCALE_FACTOR", "1"}});
}

RS_XVFB_CHILD_TEST_F(RichEditKeys, CtrlBCtrlSAndCtrlNAsTheActionsByCode, "RS_RICHEDIT_ACTIONS_X_CHILD") {
    RS_REQUIRE_TOOLS("xdotool");
    TempDir dir;
    const std::string keyFile = dir.File("keys.rtf"), codeFile = dir.File("code.rtf");

    // The twin, formatted and saved by the actions run by code.
    TRSRichEdit twin;
    Prepare(twin, codeFile);
    TRSRichEditBold bold;
    TRSRichEditSave save;
    TRSRichEditNewDocument clear;
    bold.SetChecked(!bold.Checked());
    bold.ExecuteTarget(&twin);
    save.UpdateTarget(&twin);
    ASSERT_TRUE(save.Enabled());
    save.ExecuteTarget(&twin);

    // The editor a person types into; the actions' shortcuts work in its window.
    TRSRichEdit e;
    Prepare(e, keyFile);
    e.SetBounds(0, 0, 400, 200);
    save.AddTo(e);
    clear.AddTo(e);
    e.Show();
    ProcessGuiEvents(200);
    // The editor's window: the one window of this process on the screen.
    std::string win;
    ASSERT_EQ(RunToolCapture({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(getpid())}, win),
              0);
    win = win.substr(0, win.find('\n'));
    ASSERT_FALSE(win.empty());
    const auto xdo = [](std::vector<std::string> Args) { Xdo(std::move(Args), 200); };
    xdo({"windowfocus", "--sync", win});
    e.SetFocus();
    ProcessGuiEvents(100);
    ASSERT_TRUE(e.Focused());

    xdo({"key", "ctrl+b"});
    e.SetSelection(0, 5, false);
    EXPECT_TRUE(e.SelAttributes().Bold());
    e.SetSelection(6, 10, false);
    EXPECT_FALSE(e.SelAttributes().Bold());
    EXPECT_EQ(e.RTFText(), twin.RTFText());
    EXPECT_TRUE(e.Modified());

    TScopedDialogs dlg;
    ActionDispatcher::Instance().UpdateAll();
    ASSERT_TRUE(save.Enabled());
    xdo({"key", "ctrl+s"});
    EXPECT_TRUE(dlg->Requests().empty()) << "saved where it came from";
    EXPECT_FALSE(e.Modified());
    EXPECT_EQ(ReadBytes(keyFile), ReadBytes(codeFile));

    ActionDispatcher::Instance().UpdateAll();
    xdo({"key", "ctrl+n"});
    clear.ExecuteTarget(&twin);
    EXPECT_EQ(e.TextLength(), 0);
    EXPECT_EQ(e.Filename(), "");
    EXPECT_EQ(e.Filename(), twin.Filename());
    EXPECT_EQ(e.RTFText(), twin.RTFText());
    save.RemoveFrom(e);
    clear.RemoveFrom(e);
}

} // namespace actions_richedit_x_test
} // namespace rs

namespace rs {
namespace actions_richedit_x_test {

// Font Size run from a button: the pointer over its upper half steps the size up a point, over
// its lower half down, and a size of 1 stepped down stays 1; from no control it asks for a font.
RS_XVFB_CHILD_TEST_F(RichEditKeys, FontSizeStepsByTheHalfOfTheButton, "RS_RICHEDIT_ACTIONS_X_CHILD") {
    RS_REQUIRE_TOOLS("xdotool");
    TRSRichEdit e;
    e.SetText("sized");
    e.SelectAll();
    e.SelAttributes().SetSize(12);
    TWinControl button;
    button.SetBounds(40, 300, 80, 40);
    button.Show();
    ProcessGuiEvents(200);
    const TPoint origin = button.ClientOrigin();
    const auto pointAt = [&](int32_t Y) {
        Xdo({"mousemove", std::to_string(origin.X + 40), std::to_string(origin.Y + Y)}, 150);
    };
    TRSRichEditFontSize size;
    size.SetActionComponent(&button);
    const struct {
        int32_t From, PointerY, To;
    } steps[] = {{12, 5, 13}, {12, 35, 11}, {2, 35, 1}, {1, 35, 1}, {1, 5, 2}};
    for (const auto& s : steps) {
        e.SelAttributes().SetSize(s.From);
        pointAt(s.PointerY);
        size.UpdateTarget(&e);
        ASSERT_TRUE(size.Enabled());
        size.ExecuteTarget(&e);
        EXPECT_EQ(e.SelAttributes().Size(), s.To) << s.From << " with the pointer at " << s.PointerY;
    }
    size.SetActionComponent(nullptr);
    TScopedDialogs dlg;
    dlg->Cancel();
    size.ExecuteTarget(&e);
    ASSERT_EQ(dlg->Requests().size(), 1u);
    EXPECT_EQ(dlg->Requests().back().Kind, TDialogKind::dkFont);
}

} // namespace actions_richedit_x_test
} // namespace rs
