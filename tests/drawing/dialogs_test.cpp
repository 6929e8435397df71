// The dialog service: the scripted double, the class library's dialog components on top of
// it, and the real Qt dialogs driven through the automation handle (offscreen under ctest,
// or on a virtual X display with QT_QPA_PLATFORM=xcb).
#include "dialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "controls.h"
#include "file_util.h"
#include "graphics.h"
#include "required_tool.h"
#include "scoped_env.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "xvfb_rerun.h"

namespace rs {
namespace dialogs_test {

// ---------------------------------------------------------------------------------------
// Plain helpers

TEST(DialogFilter, SplitsIntoPairs) {
    // A row holds one filter string and the pairs expected from it, in order. Descriptions and
    // patterns alternate between bars, while semicolons stay inside one pattern, so "*.jpg;*.png"
    // is a single second element.
    struct Case {
        const char* Filter;
        std::vector<std::pair<std::string, std::string>> Expected;
    };
    const Case cases[] = {
        {"", {}},
        {"All|*.*", {{"All", "*.*"}}},
        {"All|*.jpg;*.png|JPEG (*.jpg)|*.jpg|PNG (*.png)|*.png",
         {{"All", "*.jpg;*.png"}, {"JPEG (*.jpg)", "*.jpg"}, {"PNG (*.png)", "*.png"}}},
        {"Dangling|*.a|NoPatterns", {{"Dangling", "*.a"}}}, // a description without patterns is dropped
        {"Empty||Next|*.n", {{"Empty", ""}, {"Next", "*.n"}}},
    };
    // The filter is streamed into the message because one assertion serves every row and its
    // position in the source would not tell which row failed.
    for (const auto& c : cases)
        EXPECT_EQ(SplitDialogFilter(c.Filter), c.Expected) << c.Filter;
}

// The letter after "Color" picks the slot, from A for 0 to P for 15, so ColorC lands at index 2.
// ColorQ would be slot 16 and is ignored like the garbage line, and slots without a usable line
// stay white.
TEST(DialogCustomColors, ParseAndFormat) {
    // Blue first: "ColorA=D670DA" is the TColor $00D670DA.
    const std::vector<std::string> lines = {"ColorA=D670DA", "ColorC=ff901e", "garbage", "ColorQ=123456",
                                            "ColorB=XYZ"};
    const std::vector<TColor> colors = ParseCustomColors(lines);
    ASSERT_EQ(colors.size(), 16u);
    EXPECT_EQ(colors[0], static_cast<TColor>(0xD670DA));
    EXPECT_EQ(colors[1], clWhite); // bad digits: left at the default
    EXPECT_EQ(colors[2], static_cast<TColor>(0xFF901E));
    EXPECT_EQ(colors[15], clWhite);
    // Formatting writes all 16 slots in upper case, including those left at the default, which is
    // why ff901e comes back as FF901E.
    const std::vector<std::string> back = FormatCustomColors(colors);
    ASSERT_EQ(back.size(), 16u);
    EXPECT_EQ(back[0], "ColorA=D670DA");
    EXPECT_EQ(back[2], "ColorC=FF901E");
    EXPECT_EQ(back[15], "ColorP=FFFFFF");
    // Parsing the formatted lines must give the same 16 colours, so a list can be stored and read
    // back without drifting.
    EXPECT_EQ(ParseCustomColors(back), colors);
}

TEST(DialogFontData, SizeFollowsHeightAt96Dpi) {
    TFontData f;
    // A negative height is a character height in pixels. At 96 dpi the size is 16 x 72 / 96 = 12
    // points, and in the other direction 9 x 96 / 72 = 12 pixels, stored as -12.
    f.Height = -16;
    EXPECT_EQ(f.Size(), 12);
    f.SetSize(9);
    EXPECT_EQ(f.Height, -12);
}

// ---------------------------------------------------------------------------------------
// Scripted double and the dialog components

TEST(ScriptedDialogs, OpenDialogTakesTheAnswerAndRecordsTheRequest) {
    test::TempDir dir;
    TScopedDialogs dlg;
    // Answers are queued before Execute, which takes the next one from the queue. The name has
    // neither folder nor extension, so the dialog has to complete both.
    dlg->AcceptFile("picture", 2);

    TOpenDialog d;
    d.SetFilter("All|*.*|JPEG|*.jpg");
    d.SetTitle("Pick one");
    d.SetInitialDir(dir.Path());
    d.SetDefaultExt(".jpg");
    ASSERT_TRUE(d.Execute());
    EXPECT_EQ(d.FileName(), dir.File("picture.jpg")); // typed into the folder shown, default extension added
    // Filter indexes count from 1, so 2 is the JPEG entry.
    EXPECT_EQ(d.FilterIndex(), 2);
    ASSERT_EQ(d.Files().Count(), 1);
    EXPECT_EQ(d.Files().Strings(0), d.FileName());

    ASSERT_EQ(dlg->Requests().size(), 1u);
    const TDialogRequest& r = dlg->Requests()[0];
    EXPECT_EQ(r.Kind, TDialogKind::dkOpen);
    EXPECT_EQ(r.Title, "Pick one");
    EXPECT_EQ(r.Filter, "All|*.*|JPEG|*.jpg");
    EXPECT_EQ(r.InitialDir, dir.Path());
    // The extension was set as ".jpg" but reaches the service without its dot.
    EXPECT_EQ(r.DefaultExt, "jpg");
    // The test sets no options, so this one belongs to the defaults of the component.
    EXPECT_TRUE(r.Options.Contains(TOpenOption::ofHideReadOnly));
    EXPECT_EQ(dlg->Pending(), 0u);
}

TEST(ScriptedDialogs, CancelAndAnEmptyQueueLeaveTheDialogUnchanged) {
    TScopedDialogs dlg;
    dlg->Cancel();
    TSaveDialog d;
    d.SetFileName("/keep/me.png");
    d.SetFilterIndex(3);
    EXPECT_FALSE(d.Execute()); // queued Cancel
    EXPECT_FALSE(d.Execute()); // nothing queued: Cancel too
    EXPECT_EQ(d.FileName(), "/keep/me.png");
    EXPECT_EQ(d.FilterIndex(), 3);
    // A request is recorded for each Execute, even when no answer is waiting for it.
    ASSERT_EQ(dlg->Requests().size(), 2u);
    EXPECT_EQ(dlg->Requests()[1].Kind, TDialogKind::dkSave);
}

TEST(ScriptedDialogs, MultiSelectNeedsTheOption) {
    TScopedDialogs dlg;
    // The same answer is queued twice because each Execute uses one up. The option is then the
    // sole difference between the two runs.
    dlg->AcceptFiles({"/a/1.png", "/a/2.png"});
    dlg->AcceptFiles({"/a/1.png", "/a/2.png"});
    TOpenDialog d;
    ASSERT_TRUE(d.Execute());
    EXPECT_EQ(d.Files().Count(), 1); // a single-choice dialog gives one file
    // The options are read, extended and written back, so the defaults stay in force beside the
    // new one.
    TOpenOptions o = d.Options();
    o.Include(TOpenOption::ofAllowMultiSelect);
    d.SetOptions(o);
    ASSERT_TRUE(d.Execute());
    ASSERT_EQ(d.Files().Count(), 2);
    EXPECT_EQ(d.Files().Strings(1), "/a/2.png");
    // With several files chosen, FileName is the first of them.
    EXPECT_EQ(d.FileName(), "/a/1.png");
}

TEST(ScriptedDialogs, AnswerOfTheWrongKindIsReported) {
    TScopedDialogs dlg;
    // A colour cannot answer an open dialog. The mismatch raises an exception instead of passing
    // as a Cancel, so a wrongly ordered script shows up in the test.
    dlg->AcceptColor(clRed);
    TOpenDialog d;
    EXPECT_THROW(d.Execute(), Exception);
}

TEST(ScriptedDialogs, ColorDialogPassesAndStoresCustomColors) {
    TScopedDialogs dlg;
    dlg->AcceptColor(static_cast<TColor>(0x123456), {"ColorA=010203"});
    dlg->Cancel();

    TColorDialog d;
    d.SetColor(clBlue);
    d.CustomColors().Add("ColorA=D670DA");
    ASSERT_TRUE(d.Execute());
    EXPECT_EQ(d.Color(), static_cast<TColor>(0x123456));
    // The list in the answer replaces the one in the component and is not merged with it: one line
    // went in, and one different line is there afterwards.
    ASSERT_EQ(d.CustomColors().Count(), 1);
    EXPECT_EQ(d.CustomColors().Strings(0), "ColorA=010203");
    // The request keeps the colours as they were when the dialog was opened, although the
    // component's own list has been replaced since.
    ASSERT_EQ(dlg->Requests()[0].CustomColors, std::vector<std::string>{"ColorA=D670DA"});
    EXPECT_EQ(dlg->Requests()[0].Color, clBlue);

    // Cancel keeps the colour and the custom colours.
    EXPECT_FALSE(d.Execute());
    EXPECT_EQ(d.Color(), static_cast<TColor>(0x123456));
    EXPECT_EQ(d.CustomColors().Strings(0), "ColorA=010203");
}

TEST(ScriptedDialogs, FontDialogWorksOnItsOwnFont) {
    TScopedDialogs dlg;
    TFontData chosen;
    chosen.Name = "Liberation Sans";
    chosen.Height = -20;
    chosen.Style = TFontStyles{TFontStyle::fsItalic};
    chosen.Color = clRed;
    dlg->AcceptFont(chosen);

    TFont source;
    source.SetName("DejaVu Sans");
    source.SetHeight(-13);
    source.SetStyle(TFontStyles{TFontStyle::fsBold});
    TFontDialog d;
    d.SetFont(source);
    ASSERT_TRUE(d.Execute());
    // The request carries the font from before the answer, so these checks show what the dialog
    // would have offered as its starting choice.
    EXPECT_EQ(dlg->Requests()[0].Font.Name, "DejaVu Sans");
    EXPECT_EQ(dlg->Requests()[0].Font.Height, -13);
    EXPECT_TRUE(dlg->Requests()[0].Font.Style.Contains(TFontStyle::fsBold));
    EXPECT_EQ(d.Font().Name(), "Liberation Sans");
    EXPECT_EQ(d.Font().Height(), -20);
    EXPECT_TRUE(d.Font().Style().Contains(TFontStyle::fsItalic));
    // The style is replaced as a whole: bold from the starting font does not survive beside the
    // chosen italic.
    EXPECT_FALSE(d.Font().Style().Contains(TFontStyle::fsBold));
    EXPECT_EQ(d.Font().Color(), clRed);
    EXPECT_EQ(source.Name(), "DejaVu Sans"); // the caller's font is not touched
}

TEST(ScriptedDialogs, OnShowMovesTheDialogWindow) {
    TScopedDialogs dlg;
    dlg->SetWindowSize(200, 100);
    dlg->Cancel();
    TColorDialog d;
    TWinControl* seen = nullptr;
    // The handler runs inside Execute, and it is the place where Window() can be used to move the
    // dialog. The locals it captures by reference outlive that call.
    d.OnShow = [&](TObject* Sender) {
        EXPECT_EQ(Sender, &d);
        seen = d.Window();
        // A failed ASSERT in a lambda leaves the lambda alone and the test carries on, so the
        // pointer is checked again after Execute.
        ASSERT_NE(seen, nullptr);
        EXPECT_EQ(seen->Width(), 200);
        seen->SetBounds(30, 40, seen->Width(), seen->Height());
    };
    int closed = 0;
    d.OnClose = [&](TObject*) { ++closed; };
    EXPECT_FALSE(d.Execute());
    EXPECT_NE(seen, nullptr);
    EXPECT_EQ(d.Window(), nullptr); // only while OnShow runs
    // OnClose fires once for the Execute, even though the dialog was cancelled.
    EXPECT_EQ(closed, 1);
    ASSERT_EQ(dlg->WindowBounds().size(), 1u);
    // SetBounds takes a width and height while TRect holds edges: 30 + 200 = 230 and 40 + 100 =
    // 140.
    EXPECT_EQ(dlg->WindowBounds()[0], (TRect{30, 40, 230, 140}));
}

TEST(ScriptedDialogs, PromptForFileName) {
    TScopedDialogs dlg;
    dlg->AcceptFile("/data/out/new.txt");
    dlg->Cancel();
    std::string name = "/data/in/old.txt";
    // The name is both input and output. Its old path is split into the starting folder "/data/in"
    // and the file name "old.txt", and an accepted path then replaces it.
    ASSERT_TRUE(PromptForFileName(name, "Text|*.txt", "txt", "Save as", "", true));
    EXPECT_EQ(name, "/data/out/new.txt");
    const TDialogRequest& r = dlg->Requests()[0];
    EXPECT_EQ(r.Kind, TDialogKind::dkSave);
    EXPECT_EQ(r.InitialDir, "/data/in");
    EXPECT_EQ(r.FileName, "old.txt");
    EXPECT_TRUE(r.Options.Contains(TOpenOption::ofOverwritePrompt));
    // This call takes the queued Cancel: it returns false and must leave the name from the first
    // call alone.
    EXPECT_FALSE(PromptForFileName(name));
    EXPECT_EQ(name, "/data/out/new.txt");
}

TEST(ScriptedDialogs, ScopeRestoresThePreviousService) {
    TDialogService* before = &Dialogs();
    {
        TScopedDialogs dlg;
        EXPECT_EQ(&Dialogs(), &*dlg);
    }
    EXPECT_EQ(&Dialogs(), before);
}

// ---------------------------------------------------------------------------------------
// The Qt dialogs

// Installs the Qt service with an automation handler for a scope.
class QtDialogsScope {
  public:
    // Keeps the service it displaces, so that the destructor can put it back. The handler is
    // called while a dialog is executing, so whatever it captures by reference must live as long
    // as this scope.
    explicit QtDialogsScope(std::function<void(TDialogAutomation&)> Handler) {
        TQtDialogsOptions o;
        o.Automation = std::move(Handler);
        fPrevious = SetDialogs(CreateQtDialogs(std::move(o)));
    }
    // Reinstalling the old service also takes the Qt one out, together with the handler it holds.
    ~QtDialogsScope() { SetDialogs(std::move(fPrevious)); }

  private:
    // Owns the displaced service while the Qt one is installed. Being a unique_ptr, it also makes
    // the scope non-copyable, so the restore cannot happen twice.
    std::unique_ptr<TDialogService> fPrevious;
};

void Touch(const std::string& Path) {
    // The temporary stream is closed at the end of the statement, so the file exists on disk when
    // the function returns.
    std::ofstream(Path) << "x";
}

TEST(QtDialogs, WithoutAUserOrAutomationTheyAnswerCancel) {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!platform || std::string(platform) != "offscreen")
        GTEST_SKIP() << "only meaningful offscreen";
    // Installed by hand, since QtDialogsScope would supply an automation handler and this test
    // needs a service without one.
    auto previous = SetDialogs(CreateQtDialogs());
    TOpenDialog d;
    EXPECT_FALSE(d.Execute()); // returns at once instead of waiting for ever
    SetDialogs(std::move(previous));
}

TEST(QtDialogs, OpenDialogChoosesAnExistingFile) {
    test::TempDir dir;
    Touch(dir.File("a.png"));
    Touch(dir.File("b.jpg"));
    std::string shownDir, caption;
    QtDialogsScope scope([&](TDialogAutomation& a) {
        EXPECT_EQ(a.Kind(), TDialogKind::dkOpen);
        shownDir = a.Directory();
        caption = a.Caption();
        // Index 2 is the JPEG entry, whose patterns match b.jpg. The name selected next has no
        // folder and is resolved against the directory shown.
        a.SelectFilterIndex(2);
        a.SelectFiles({"b.jpg"});
        EXPECT_TRUE(a.Accept());
    });
    TOpenDialog d;
    d.SetFilter("PNG|*.png|JPEG|*.jpg;*.jpeg");
    d.SetInitialDir(dir.Path());
    d.SetTitle("Open a picture");
    d.SetOptions(TOpenOptions{TOpenOption::ofFileMustExist});
    ASSERT_TRUE(d.Execute());
    EXPECT_EQ(d.FileName(), dir.File("b.jpg"));
    EXPECT_EQ(d.FilterIndex(), 2);
    EXPECT_EQ(shownDir, dir.Path());
    EXPECT_EQ(caption, "Open a picture");
}

TEST(QtDialogs, OpenDialogRefusesAMissingFileLikeForAUser) {
    test::TempDir dir;
    // Starts as true so that the check at the end also fails if the handler never runs.
    bool accepted = true;
    QtDialogsScope scope([&](TDialogAutomation& a) {
        a.SelectFiles({"missing.png"});
        accepted = a.Accept(); // refused: the file must exist
        // A refused Accept leaves the dialog open, so it has to be rejected for Execute to return.
        a.Reject();
    });
    TOpenDialog d;
    d.SetInitialDir(dir.Path());
    d.SetOptions(TOpenOptions{TOpenOption::ofFileMustExist});
    EXPECT_FALSE(d.Execute());
    EXPECT_FALSE(accepted);
}

TEST(QtDialogs, SaveDialogAddsTheDefaultExtension) {
    test::TempDir dir;
    QtDialogsScope scope([&](TDialogAutomation& a) {
        EXPECT_EQ(a.Kind(), TDialogKind::dkSave);
        a.SelectFiles({"picture"});
        a.Accept();
    });
    TSaveDialog d;
    d.SetFilter("All|*.*|JPEG (*.jpg)|*.jpg");
    d.SetInitialDir(dir.Path());
    // The name typed has no extension and the file does not exist yet; "picture" becomes
    // "picture.jpg" through this setting.
    d.SetDefaultExt("jpg");
    ASSERT_TRUE(d.Execute());
    EXPECT_EQ(d.FileName(), dir.File("picture.jpg"));
}

TEST(QtDialogs, SaveDialogAsksBeforeReplacingAFile) {
    // With the prompt, the existing file is refused and Execute returns false. Without it, the
    // same name is accepted at once.
    struct Case {
        bool Prompt;
        bool Accepted;
    };
    for (const Case c : {Case{true, false}, Case{false, true}}) {
        test::TempDir dir;
        Touch(dir.File("there.txt"));
        bool accepted = false;
        QtDialogsScope scope([&](TDialogAutomation& a) {
            a.SelectFiles({"there.txt"});
            accepted = a.Accept(); // the question is answered No
            if (!accepted)
                a.Reject();
        });
        TSaveDialog d;
        d.SetInitialDir(dir.Path());
        if (c.Prompt)
            d.SetOptions(TOpenOptions{TOpenOption::ofOverwritePrompt});
        EXPECT_EQ(d.Execute(), c.Accepted) << c.Prompt;
        EXPECT_EQ(accepted, c.Accepted) << c.Prompt;
    }
}

TEST(QtDialogs, OnlyTheMainThreadShowsDialogs) {
    auto previous = SetDialogs(CreateQtDialogs());
    bool raised = false;
    // The exception is caught inside the thread, because one that escapes a std::thread function
    // ends the whole process. The join makes the plain bool readable afterwards.
    std::thread t([&] {
        try {
            Dialogs().Execute(TDialogRequest{});
        } catch (const Exception&) {
            raised = true;
        }
    });
    t.join();
    SetDialogs(std::move(previous));
    EXPECT_TRUE(raised);
}

TEST(QtDialogs, FolderDialogChoosesAFolderWithOrWithoutTheNewFolderButton) {
    test::TempDir dir;
    std::filesystem::create_directories(dir.File("sub"));
    Touch(dir.File("picture.png"));
    for (const bool newFolder : {false, true}) {
        SCOPED_TRACE(newFolder);
        std::string shownDir, caption;
        QtDialogsScope scope([&](TDialogAutomation& a) {
            EXPECT_EQ(a.Kind(), TDialogKind::dkFolder);
            shownDir = a.Directory();
            caption = a.Caption();
            a.SelectFiles({"sub"});
            EXPECT_TRUE(a.Accept());
        });
        // The request goes straight to the service, without a dialog component, so the fields are
        // filled in by hand and the raw answer is checked.
        TDialogRequest r;
        r.Kind = TDialogKind::dkFolder;
        r.Title = "Where to?";
        r.InitialDir = dir.Path();
        r.NewFolderButton = newFolder;
        const TDialogAnswer a = Dialogs().Execute(r);
        ASSERT_TRUE(a.Accepted);
        ASSERT_EQ(a.Files.size(), 1u);
        EXPECT_EQ(a.Files[0], dir.File("sub"));
        EXPECT_EQ(shownDir, dir.Path());
        EXPECT_EQ(caption, "Where to?");
    }
}

TEST(QtDialogs, MultiSelectReturnsEveryFile) {
    test::TempDir dir;
    Touch(dir.File("one.png"));
    Touch(dir.File("two.png"));
    QtDialogsScope scope([&](TDialogAutomation& a) {
        a.SelectFiles({"one.png", "two.png"});
        a.Accept();
    });
    TOpenDialog d;
    d.SetInitialDir(dir.Path());
    d.SetOptions(TOpenOptions{TOpenOption::ofAllowMultiSelect, TOpenOption::ofFileMustExist});
    ASSERT_TRUE(d.Execute());
    ASSERT_EQ(d.Files().Count(), 2);
    std::vector<std::string> files = {d.Files().Strings(0), d.Files().Strings(1)};
    // Sorted first, so the test does not depend on the order in which the dialog returns the
    // selection.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{dir.File("one.png"), dir.File("two.png")}));
}

TEST(QtDialogs, ColorDialogAnswersTheChosenColorAndCustomColors) {
    QtDialogsScope scope([&](TDialogAutomation& a) {
        EXPECT_EQ(a.Kind(), TDialogKind::dkColor);
        // Blue comes first in a TColor, so this is blue 40, green 80 and red FF. A swap of red and
        // blue on the way through Qt would change the value.
        a.SelectColor(static_cast<TColor>(0x4080FF));
        a.Accept();
    });
    TColorDialog d;
    d.SetColor(clBlack);
    d.CustomColors().Add("ColorB=8B3D48");
    ASSERT_TRUE(d.Execute());
    EXPECT_EQ(d.Color(), static_cast<TColor>(0x4080FF));
    // One line went in, but the Qt dialog answers with all 16 slots. ColorB is the second slot and
    // therefore at index 1.
    ASSERT_EQ(d.CustomColors().Count(), 16);
    EXPECT_EQ(d.CustomColors().Strings(1), "ColorB=8B3D48");
}

TEST(QtDialogs, FontDialogAnswersTheChosenFont) {
    QtDialogsScope scope([&](TDialogAutomation& a) {
        TFontData f;
        f.Name = "DejaVu Sans";
        // 15 points at 96 dpi are 15 x 96 / 72 = 20 pixels, hence the height of -20 checked below.
        f.SetSize(15);
        f.Style = TFontStyles{TFontStyle::fsBold};
        a.SelectFont(f);
        a.Accept();
    });
    TFontDialog d;
    d.Font().SetName("Liberation Sans");
    d.Font().SetColor(clGreen);
    ASSERT_TRUE(d.Execute());
    EXPECT_EQ(d.Font().Name(), "DejaVu Sans");
    EXPECT_EQ(d.Font().Height(), -20);
    EXPECT_TRUE(d.Font().Style().Contains(TFontStyle::fsBold));
    EXPECT_EQ(d.Font().Color(), clGreen); // the dialog has no colour choice: kept
}

TEST(QtDialogs, OnShowPlacesTheRealWindow) {
    TRect bounds{};
    QtDialogsScope scope([&](TDialogAutomation& a) {
        // Read in the automation handler, so the check holds only if OnShow has already moved the
        // window by then.
        bounds = a.BoundsRect();
        a.Reject();
    });
    TColorDialog d;
    // The width and height are passed back unchanged, so the window is moved but not resized.
    d.OnShow = [&](TObject*) { d.Window()->SetBounds(37, 41, d.Window()->Width(), d.Window()->Height()); };
    EXPECT_FALSE(d.Execute());
    EXPECT_EQ(bounds.Left, 37);
    EXPECT_EQ(bounds.Top, 41);
    EXPECT_GT(bounds.Right - bounds.Left, 0);
}

// The same real dialogs once more on a virtual X display (Xvfb), as on a desktop: this
// test runs the QtDialogs tests of this program in a child process on a virtual X display with
// the xcb platform.
TEST(QtDialogsOnX, RealDialogsUnderAVirtualDisplay) {
    // The filter has a dot right after QtDialogs, so it does not match the suite QtDialogsOnX and
    // the child does not start this test again. The test that needs the offscreen platform skips
    // itself there.
    test::RerunUnderXvfb("QtDialogs.*", "RS_DIALOGS_CHILD_RUN");
}

} // namespace dialogs_test
} // namespace rs
