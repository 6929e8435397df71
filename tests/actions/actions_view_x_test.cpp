// The image view's clipboard and undo shortcuts typed on a real keyboard under a virtual X
// display (xdotool), with the desktop's clipboard read and filled by another program (xclip):
// Ctrl+C puts the selection on the clipboard as PNG (decoded by Pillow), Ctrl+X cuts it with
// one undo entry, Ctrl+Z and Ctrl+Y bring the pixels back and forth exactly, and Ctrl+V pastes
// a picture xclip put there.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "actions.h"
#include "bitmap_test_util.h"
#include "clipboard.h"
#include "codecs_started.h"
#include "formhost.h"
#include "forms.h"
#include "printers.h"
#include "qtapp.h"
#include "rastrumproc.h"
#include "rastrumview.h"
#include "required_tool.h"
#include "rsiopreviews.h"
#include "rsproc_register.h"
#include "rsviewcommands.h"
#include "rsxactions_view.h"
#include "rsxbitmaps.h"
#include "run_serving.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "xvfb_rerun.h"

namespace rs::actions_view_x_test {

// Runs the window's events until Done holds (true) or 10 s have passed (false).
template <class F> bool WaitUntil(F Done) {
    for (int i = 0; i < 1000 && !Done(); ++i)
        ProcessGuiEvents(10);
    return Done();
}

using test::RunServing;

class ViewActionsX : public test::CodecsStarted {
  protected:
    void SetUp() override {
        RegisterProcessingUnit();
        CodecsStarted::SetUp();
        EnsureGuiApplication();
        RegisterViewCommands();
        fPrevious = SetClipboard(CreateQtClipboard());
    }
    void TearDown() override {
        SetClipboard(std::move(fPrevious));
        CodecsStarted::TearDown();
    }

  private:
    std::unique_ptr<TClipboard> fPrevious;
};

TEST(ViewActionsXRun, ShortcutsUnderXvfb) {
    RS_REQUIRE_TOOLS("Xvfb", "xdotool", "xclip", "convert", "identify", "timeout");
    RS_REQUIRE_PYTHON("PIL.Image");
    test::RerunUnderXvfb("ViewActionsXXChild.*", "RS_VIEW_ACTIONS_X_CHILD", "-screen 0 1024x768x24",
                         {{"QT_STYLE_OVERRIDE", "Fusion"}});
}

RS_XVFB_CHILD_TEST_F(ViewActionsX, ClipboardAndUndoKeys, "RS_VIEW_ACTIONS_X_CHILD") {
    test::TempDir dir;
    TForm form;
    form.SetCaption("View commands under test");
    form.SetBounds(0, 0, 320, 240);
    TRastrumView* v = TRastrumView::Create().release();
    form.InsertComponent(v);
    v->SetParent(&form);
    v->SetBorderStyle(TBorderStyle::bsNone);
    v->SetScrollBars(TScrollStyle::ssNone);
    v->SetImageHorizAlignment(TRSHAlign::rshLeft);
    v->SetImageVertAlignment(TRSVAlign::rsvTop);
    v->SetBounds(0, 0, 320, 240);
    TRSBitmap& b = *v->RSBitmap();
    b.Allocate(64, 48, TRSPixelFormat::rs24RGB);
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 64; ++x)
            b.SetPixels(x, y, TRGB{200, static_cast<uint8_t>(y * 5), static_cast<uint8_t>(x * 4)});
    v->Update();
    auto& proc = dynamic_cast<TRastrumProc&>(v->Proc());
    proc.SetAutoUndo(true);
    proc.SetUndoLimit(5);
    // The actions belong to the window: their keys work there.
    new TRastrumViewCopyToClipboard(&form);
    new TRastrumViewCutToClipboard(&form);
    new TRastrumViewPasteFromClipboard(&form);
    new TRastrumViewUndo(&form);
    new TRastrumViewRedo(&form);
    ActionDispatcher::Instance().SetIdleUpdates(true);
    form.Show();
    ProcessGuiEvents(300);
    std::string out;
    ASSERT_EQ(
        test::RunToolCapture({"xdotool", "search", "--sync", "--name", "^View commands under test$"}, out),
        0);
    test::Xdo({"windowfocus", "--sync", out.substr(0, out.find('\n'))}, 200);
    const TPoint p = v->ClientToScreen(TPoint{100, 100});
    test::Xdo({"mousemove", std::to_string(p.X), std::to_string(p.Y)}, 50);
    test::Xdo({"click", "1"}, 100);
    ASSERT_TRUE(WaitUntil([&] { return v->Focused(); }));

    // Ctrl+C: the selection (10, 5)-(30, 25) as PNG on the desktop's clipboard.
    v->Select(10, 5, 30, 25);
    ASSERT_TRUE(v->Selected());
    const auto before = test::Snapshot(b);
    test::Xdo({"key", "ctrl+c"}, 200);
    const std::string png = dir.File("copied.png");
    ASSERT_TRUE(WaitUntil([&] {
        return RunServing({"xclip", "-selection", "clipboard", "-t", "image/png", "-o"}, png) == 0;
    }));
    const std::string py = test::FindPython("PIL.Image");
    ASSERT_EQ(
        test::RunToolCapture({py, "-c",
                              "import sys, PIL.Image\n"
                              "im = PIL.Image.open(sys.argv[1]).convert('RGB')\n"
                              "print(im.size[0], im.size[1], *im.getpixel((0, 0)), *im.getpixel((19, 19)))",
                              png},
                             out),
        0);
    const TRGB first = b.GetPixels(10, 5), last = b.GetPixels(29, 24);
    EXPECT_EQ(out, "20 20 " + std::to_string(first.r) + " " + std::to_string(first.g) + " " +
                       std::to_string(first.b) + " " + std::to_string(last.r) + " " + std::to_string(last.g) +
                       " " + std::to_string(last.b) + "\n");

    // Ctrl+X: the selection cut with one undo entry; Ctrl+Z and Ctrl+Y exactly back and forth.
    const int32_t undos = proc.UndoCount();
    test::Xdo({"key", "ctrl+x"}, 200);
    ASSERT_TRUE(WaitUntil([&] { return proc.UndoCount() == undos + 1; }));
    const auto cut = test::Snapshot(*v->RSBitmap());
    EXPECT_NE(cut, before);
    test::Xdo({"key", "ctrl+z"}, 200);
    ASSERT_TRUE(WaitUntil([&] { return test::Snapshot(*v->RSBitmap()) == before; }));
    test::Xdo({"key", "ctrl+y"}, 200);
    ASSERT_TRUE(WaitUntil([&] { return test::Snapshot(*v->RSBitmap()) == cut; }));
    test::Xdo({"key", "ctrl+z"}, 200);
    ASSERT_TRUE(WaitUntil([&] { return test::Snapshot(*v->RSBitmap()) == before; }));

    // Ctrl+V: a 16 x 12 picture xclip put on the clipboard is pasted.
    const std::string in = dir.File("in.png");
    ASSERT_EQ(test::RunTool({py, "-c",
                             "import sys, PIL.Image\n"
                             "PIL.Image.new('RGB', (16, 12), (10, 220, 30)).save(sys.argv[1])",
                             in}),
              0);
    ASSERT_EQ(test::RunTool({"xclip", "-selection", "clipboard", "-t", "image/png", "-i", in}), 0);
    v->Deselect();
    const int32_t layers = v->LayersCount();
    const auto beforePaste = test::Snapshot(*v->RSBitmap());
    test::Xdo({"key", "ctrl+v"}, 300);
    ASSERT_TRUE(WaitUntil(
        [&] { return v->LayersCount() != layers || test::Snapshot(*v->RSBitmap()) != beforePaste; }));
    const TRGB pasted = v->RSBitmap()->GetPixels(0, 0);
    EXPECT_EQ(pasted, (TRGB{30, 220, 10})) << "the pasted picture's colour";
}

// Another program's keys for a window this one shows modally: waits (30 s at most) for a
// visible window named Title, focuses it and sends each xdotool command of Steps.
std::future<int> TypeIntoWindow(const std::string& Title, std::vector<std::vector<std::string>> Steps) {
    return std::async(std::launch::async, [Title, Steps] {
        std::string out;
        if (test::RunToolCapture({"timeout", "30", "xdotool", "search", "--sync", "--onlyvisible", "--name",
                                  "^" + Title + "$"},
                                 out) != 0)
            return 1;
        const std::string win = out.substr(0, out.find('\n'));
        test::RunTool({"xdotool", "windowfocus", "--sync", win});
        test::RunTool({"sleep", "0.5"});
        for (std::vector<std::string> s : Steps) {
            s.insert(s.begin(), "xdotool");
            if (test::RunTool(s) != 0)
                return 2;
            test::RunTool({"sleep", "0.3"});
        }
        return 0;
    });
}

// Ctrl+P on the focused view opens the real print preview (its window is seen on the display by
// its title, then closed with Escape as a user would), and the view hears the command ran.
RS_XVFB_CHILD_TEST_F(ViewActionsX, PrintPreviewKeyOpensTheRealPreview, "RS_VIEW_ACTIONS_X_CHILD") {
    RegisterDialogsUnit();
    test::TempDir dir;
    // A PDF file is the printer (the display has none installed).
    Printer().SetOutputFileName(dir.File("printed.pdf"));
    struct TNoPrinterAfter {
        ~TNoPrinterAfter() { Printer().SetOutputFileName(""); }
    } noPrinterAfter;
    TForm form;
    form.SetCaption("View print under test");
    form.SetBounds(0, 0, 320, 240);
    TRastrumView* v = TRastrumView::Create().release();
    form.InsertComponent(v);
    v->SetParent(&form);
    v->SetBounds(0, 0, 320, 240);
    v->RSBitmap()->Allocate(64, 48, TRSPixelFormat::rs24RGB);
    v->RSBitmap()->Fill(static_cast<double>(clWhite));
    v->Update();
    auto* preview = new TRastrumViewDoPrintPreviewDialog(&form);
    int executed = 0;
    int32_t id = -2;
    v->OnActionExecute = [&](TObject*, TObject* Action, int32_t ID) {
        if (Action == preview) {
            ++executed;
            id = ID;
        }
    };
    ActionDispatcher::Instance().SetIdleUpdates(true);
    form.Show();
    ProcessGuiEvents(300);
    std::string found;
    ASSERT_EQ(
        test::RunToolCapture({"xdotool", "search", "--sync", "--name", "^View print under test$"}, found), 0);
    test::Xdo({"windowfocus", "--sync", found.substr(0, found.find('\n'))}, 200);
    const TPoint p = v->ClientToScreen(TPoint{100, 100});
    test::Xdo({"mousemove", std::to_string(p.X), std::to_string(p.Y)}, 50);
    test::Xdo({"click", "1"}, 100);
    ASSERT_TRUE(WaitUntil([&] { return v->Focused(); }));
    ASSERT_TRUE(WaitUntil([&] { return preview->Enabled(); }));

    // The preview's window is titled "Print" (then " - " and the printer's name, once the
    // preview has laid out its pages). Another program waits for it (30 s at most), reads its title and
    // presses Escape there; a window that never came is closed with Escape all the same, so the key's modal
    // loop ends and the test fails instead of waiting.
    static constexpr const char* kTitle = "^Print( - .*)?$";
    auto closed = std::async(std::launch::async, [] {
        std::string out, name;
        const bool seen = test::RunToolCapture({"timeout", "30", "xdotool", "search", "--sync",
                                                "--onlyvisible", "--name", kTitle},
                                               out) == 0;
        if (seen) {
            const std::string win = out.substr(0, out.find('\n'));
            test::RunToolCapture({"xdotool", "getwindowname", win}, name);
            test::RunTool({"xdotool", "windowfocus", "--sync", win});
            test::RunTool({"sleep", "0.5"});
        }
        test::RunTool({"xdotool", "key", "Escape"});
        return name;
    });
    test::Xdo({"key", "ctrl+p"}, 200);
    ASSERT_TRUE(WaitUntil([&] { return executed > 0; })) << "the preview did not run or did not close";
    EXPECT_EQ(closed.get().rfind("Print", 0), 0U) << "the preview's window was not seen";
    EXPECT_EQ(executed, 1);
    EXPECT_EQ(id, preview->ImageIndex());
    // Closed: no window of that title is shown any more.
    std::string left;
    EXPECT_NE(test::RunToolCapture({"xdotool", "search", "--onlyvisible", "--name", kTitle}, left), 0)
        << left;
}

// Ctrl+O and Ctrl+Alt+S with the real file dialogs (names typed with xdotool):
// ImageMagick's 300 x 200 picture opened, turned right, saved as JPEG reads 200 x 300.
RS_XVFB_CHILD_TEST_F(ViewActionsX, FileKeysWithTheRealDialogs, "RS_VIEW_ACTIONS_X_CHILD") {
    RegisterDialogsUnit();
    test::TempDir dir;
    const std::string in = dir.File("in.png"), out = dir.File("out.jpg");
    ASSERT_EQ(test::RunTool({"convert", "-size", "300x200", "gradient:red-blue", in}), 0);
    TForm form;
    form.SetCaption("View files under test");
    form.SetBounds(0, 0, 400, 300);
    TRastrumView* v = TRastrumView::Create().release();
    form.InsertComponent(v);
    v->SetParent(&form);
    v->SetBounds(0, 0, 400, 300);
    auto* open = new TRastrumViewPromptToOpen(&form);
    open->SetDialogTitle("Open under test");
    auto* saveAs = new TRastrumViewPromptToSave(&form);
    saveAs->SetDialogTitle("Save under test");
    auto* rotate = new TRastrumViewRotateRight(&form);
    ActionDispatcher::Instance().SetIdleUpdates(true);
    form.Show();
    ProcessGuiEvents(300);
    std::string found;
    ASSERT_EQ(
        test::RunToolCapture({"xdotool", "search", "--sync", "--name", "^View files under test$"}, found), 0);
    test::Xdo({"windowfocus", "--sync", found.substr(0, found.find('\n'))}, 200);
    const auto focusView = [&] {
        const TPoint p = v->ClientToScreen(TPoint{100, 100});
        test::Xdo({"mousemove", std::to_string(p.X), std::to_string(p.Y)}, 50);
        test::Xdo({"click", "1"}, 100);
        return WaitUntil([&] { return v->Focused(); });
    };
    ASSERT_TRUE(focusView());

    auto typed = TypeIntoWindow("Open under test",
                                {{"key", "ctrl+a"}, {"type", "--delay", "30", in}, {"key", "Return"}});
    test::Xdo({"key", "ctrl+o"}, 200);
    ASSERT_TRUE(WaitUntil([&] { return open->Filename() == in; })) << "typing: " << typed.get();
    EXPECT_EQ(typed.get(), 0);
    EXPECT_EQ(v->RSBitmap()->Width(), 300);
    ASSERT_TRUE(focusView());
    ASSERT_TRUE(rotate->Execute());
    EXPECT_EQ(v->RSBitmap()->Width(), 200);

    typed = TypeIntoWindow("Save under test",
                           {{"key", "ctrl+a"}, {"type", "--delay", "30", out}, {"key", "Return"}});
    test::Xdo({"key", "ctrl+alt+s"}, 200);
    ASSERT_TRUE(WaitUntil([&] { return saveAs->Filename() == out; })) << "typing: " << typed.get();
    EXPECT_EQ(typed.get(), 0);
    std::string size;
    ASSERT_EQ(test::RunToolCapture({"identify", "-format", "%w x %h", out}, size), 0);
    EXPECT_EQ(size, "200 x 300");
}

} // namespace rs::actions_view_x_test
