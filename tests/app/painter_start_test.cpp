// The painter's first start, its settings file, the recent-files list and the status bar.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "file_util.h"
#include "frmhelp.h"
#include "graphics.h"
#include "menus.h"
#include "painter_window.h"
#include "painterfiles.h"
#include "required_tool.h"
#include "rssettings.h"
#include "scoped_env.h"
#include "stringlist.h"
#include "syscolors.h"
#include "tool_runner.h"

namespace rs {
namespace painter_start_test {

using test::PainterWindow;

// Reads in binary mode so that "\r\n" line ends reach the comparisons unchanged. A file that
// cannot be opened gives an empty string, the same result as an empty file.
std::string ReadText(const std::string& Path) {
    std::ifstream f(Path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// The keys of section "Settings" as Python's configparser reads them, "key=value" a line.
std::string ConfigParserView(const std::string& IniFile) {
    std::string py;
    EXPECT_TRUE(test::FoundPython("configparser", py));
    std::string out;
    // The parser lowercases keys by default; optionxform=str keeps "Undo Limit" as written. c.read
    // passes silently over a file it cannot open, but c['Settings'] then raises, so a missing file
    // or section shows up as a nonzero exit code in the check below. The parser keeps the file's
    // order, so a comparison with this output checks the order of the keys too.
    const char* script = "import configparser,sys\n"
                         "c=configparser.ConfigParser()\n"
                         "c.optionxform=str\n"
                         "c.read(sys.argv[1])\n"
                         "for k,v in c['Settings'].items(): print(k+'='+v)\n";
    EXPECT_EQ(test::RunToolCapture({py, "-c", script, IniFile}, out), 0) << out;
    return out;
}

TEST_F(PainterWindow, FirstStartShowsTheDefaultWindowAndWritesTwelveKeys) {
    TFrmMain& w = Start();
    EXPECT_EQ(w.Left(), 0);
    EXPECT_EQ(w.Top(), 0);
    EXPECT_EQ(w.Width(), 800);
    EXPECT_EQ(w.Height(), 600);
    // The canvas: 640 x 480 in the caption-gradient colour, also the transparent colour.
    ASSERT_EQ(Image().Width(), 640);
    ASSERT_EQ(Image().Height(), 480);
    // The pixels hold plain RGB values, so the system colour is resolved before they are compared.
    // TransparentColor further down keeps the unresolved constant and is compared with that.
    const TColor caption = ColorToRGB(clGradientActiveCaption);
    // The first pixel, the last one (639 and 479 are the highest column and row of 640 x 480) and
    // the centre stand for the whole canvas.
    for (const auto& p : {TPoint{0, 0}, TPoint{639, 479}, TPoint{320, 240}}) {
        const TRGB c = Image().GetPixels(p.X, p.Y);
        EXPECT_EQ(RGB(c.r, c.g, c.b), caption) << p.X << "," << p.Y;
    }
    EXPECT_EQ(w.TransparentColor->Color(), clGradientActiveCaption);
    // The settings' defaults switched the grid and the alpha display off again.
    EXPECT_EQ(w.View().DisplayGridKind(), TRSGridKind::rsdgNone);
    EXPECT_FALSE(w.EnableAlphaChannel1->Checked());
    EXPECT_EQ(w.View().BackgroundStyle(), TRSBackgroundStyle::rsbsSolid);
    EXPECT_TRUE(w.BMP_HandleTransparency1->Checked());
    EXPECT_TRUE(w.AutoFitOnLoad1->Checked());
    // New images are white: the view's background around them is the button face.
    EXPECT_EQ(w.BackGroundColor->Color(), clWhite);
    EXPECT_EQ(w.View().Background(), clBtnFace);
    // The status bar, its colour count made once the event loop runs.
    EXPECT_EQ(ColorsPanel(), "Colors: 1");
    const std::vector<std::string> panels = {
        "", "", "640 x 480", "24 bit", "Colors: 1", "Zoom: 100.0%", "Undo Count: 0", "Undo Limit: 25",
        "", "", ""};
    // Fatal on a mismatch, because the loop below asks for panels 0 to 10 by index.
    ASSERT_EQ(w.StatusBar1->PanelCount(), 11);
    // Each as wide as its longest text ("Colors: 16,777,216", "Zoom: 1234.5%"), all within the
    // default window.
    const std::vector<int32_t> widths = {120, 100, 95, 45, 125, 100, 110, 105, 0, 0, 0};
    // The widths add up to 120 + 100 + 95 + 45 + 125 + 100 + 110 + 105 = 800, exactly the default
    // window width. A panel that needs more room has to take it from another. The last three
    // panels have no text and no width.
    for (int32_t i = 0; i < 11; ++i) {
        EXPECT_EQ(w.StatusBar1->PanelText(i), panels[static_cast<size_t>(i)]) << "panel " << i;
        EXPECT_EQ(w.StatusBar1->PanelWidth(i), widths[static_cast<size_t>(i)]) << "panel " << i;
    }
    EXPECT_FALSE(w.Undo1->Enabled());
    EXPECT_FALSE(w.Redo2->Enabled());

    // The settings file is read only after the window has been stopped, so it holds what a
    // complete session leaves behind.
    Stop();
    const std::string ini = fSettings.File("RastrumPainter.ini");
    ASSERT_TRUE(std::filesystem::exists(ini));
    // One string compares names, order and values at once, so a new, renamed or moved key has to
    // be entered here as well. Switches are stored as 0 or 1, and colours as decimal numbers:
    // 16777215 is 0xFFFFFF, the white checked above.
    EXPECT_EQ(ConfigParserView(ini), "Left=0\nTop=0\nHeight=600\nWidth=800\nDisplay Grid=0\n"
                                     "BMP HandleTransparency=1\nEnable AlphaChannel=0\nAutoFitOnLoad=1\n"
                                     "New Image Width=640\nNew Image Height=480\n"
                                     "New Image BackGround Color=16777215\nUndo Limit=25\n");
}

// At the default size the status bar shows every panel whole: each panel as wide as the
// longest text it shows, and all of them within the window.
TEST_F(PainterWindow, TheStatusBarFitsTheDefaultWindow) {
    TFrmMain& w = Start();
    ASSERT_EQ(w.Width(), 800);
    w.Show();
    // The bar's own width is compared below, so the window is shown and its pending events are
    // handled first.
    ProcessGuiEvents(10);
    int32_t total = 0;
    for (int32_t i = 0; i < w.StatusBar1->PanelCount(); ++i)
        total += w.StatusBar1->PanelWidth(i);
    EXPECT_LE(total, w.StatusBar1->Width());
    // Each pair is a panel index and the longest text expected there. 16,777,216 is 2 to the power
    // of 24, the number of different colours 24 bits can hold.
    const std::vector<std::pair<int32_t, std::string>> longest = {
        {2, "12345 x 12345"}, {3, "64 bit"},          {4, "Colors: 16,777,216"},
        {5, "Zoom: 8000.0%"}, {6, "Undo Count: 100"}, {7, "Undo Limit: 100"}};
    // One pixel is enough, since the bitmap only supplies a canvas for measuring and nothing is
    // drawn on it.
    TBitmap measure;
    measure.SetSize(1, 1);
    // The bitmap's canvas measures in the application's font, which the panels show.
    TCanvas* canvas = measure.Canvas();
    ASSERT_NE(canvas, nullptr);
    // Four pixels must remain beside the text. The bit-depth panel is 45 wide in the first-start
    // test, so "64 bit" may measure 41 at most.
    for (const auto& [panel, text] : longest)
        EXPECT_LE(canvas->TextWidth(text) + 4, w.StatusBar1->PanelWidth(panel)) << text;
}

// One version everywhere: the About box, the help text and the program's --version.
TEST_F(PainterWindow, OneVersionInTheAboutBoxTheHelpAndVersionOption) {
    const std::string version = GetGlobalSettings()->RastrumVersion().VersionStr;
    // An empty version would leave just "Version " to search for, which nearly any help text would
    // satisfy.
    ASSERT_FALSE(version.empty());
    TFrmMain& w = Start();
    TfrmAbout about(&w, w.Options().DataFolder);
    EXPECT_EQ(about.Version->Caption(), "Version " + version);
    TFrmHelp help(&w, w.Options().DataFolder);
    // The form is never shown here, so its activation handler is called directly before the text
    // is read.
    help.FormActivate();
    const std::string text = help.RichEdit1->PlainText();
    EXPECT_NE(text.find("Version " + version), std::string::npos) << text;
    // The placeholder must have been replaced by the real version. The next check rejects a fixed
    // "Version 2.0" in the text, so it agrees with the search above only while the version string
    // does not itself begin with 2.0.
    EXPECT_EQ(text.find("@VERSION@"), std::string::npos);
    EXPECT_EQ(text.find("Version 2.0"), std::string::npos);
    std::string out;
    EXPECT_EQ(test::RunToolCapture({RS_PAINTER_PROGRAM, "--version"}, out), 0) << out;
    EXPECT_EQ(out, "rastrum-painter " + version + "\n");
}

// The plain wheel and Ctrl with the wheel zoom in the same direction: a notch away from the
// user zooms out as the view's wheel settings say, towards the user in; inverted settings turn
// both. (Ctrl zooms about the pointer, the plain wheel about the centre.)
TEST_F(PainterWindow, ThePlainWheelAndCtrlWheelZoomTheSameWay) {
    TFrmMain& w = Start();
    TRastrumView& v = w.View();
    const TPoint at{100, 80};
    // Sets the zoom back to 100 before the wheel message, so each result is independent of the one
    // before, and above 100 means zoomed in.
    auto zoomAfter = [&](int32_t Delta, const TShiftState& Shift) {
        v.SetZoom(100);
        v.WheelMessage(Delta, at, Shift);
        return v.Zoom();
    };
    for (const bool inverted : {false, true}) {
        v.MouseWheelParams().InvertDirection = inverted;
        for (const int32_t delta : {120, -120}) {
            // Inverting flips the outcome: -120 zooms in normally (true != false), but out when
            // inverted (true != true).
            const bool zoomsIn = (delta < 0) != inverted;
            SCOPED_TRACE(std::string(inverted ? "inverted, " : "") + (delta > 0 ? "away" : "towards"));
            EXPECT_EQ(zoomAfter(delta, {}) > 100, zoomsIn);
            EXPECT_EQ(zoomAfter(delta, {TShiftStateItem::ssCtrl}) > 100, zoomsIn);
            // "Not above 100" would also hold if the wheel did nothing, so Ctrl with the wheel
            // must really change the zoom.
            EXPECT_NE(zoomAfter(delta, {TShiftStateItem::ssCtrl}), 100);
        }
    }
}

TEST_F(PainterWindow, SettingsComeBackAfterARestart) {
    Start();
    // The values set here differ from the first-start defaults, so a restart that merely fell back
    // to defaults would fail the checks.
    W().DisplayGrid1->SetChecked(true);
    W().EnableAlphaChannel1->SetChecked(true);
    W().NewWidth1->SetText("320");
    W().UndoLimit1->SetText("7");
    W().SetBounds(10, 20, 700, 500);
    Stop();
    TFrmMain& w = Start();
    // SetBounds took a width and a height, while the rectangle holds right and bottom edges: 10 +
    // 700 = 710 and 20 + 500 = 520.
    EXPECT_EQ(w.BoundsRect(), (TRect{10, 20, 710, 520}));
    EXPECT_TRUE(w.DisplayGrid1->Checked());
    // The restored check marks must also reach the view: the grid is drawn, and the alpha display
    // brings the chessboard background.
    EXPECT_EQ(w.View().DisplayGridKind(), TRSGridKind::rsdgPixelGrid);
    EXPECT_EQ(w.View().BackgroundStyle(), TRSBackgroundStyle::rsbsChessboard);
    EXPECT_EQ(w.NewWidth1->Text(), "320");
    EXPECT_EQ(w.Proc().UndoLimit(), 7);
    EXPECT_EQ(w.StatusBar1->PanelText(7), "Undo Limit: 7");
}

TEST_F(PainterWindow, TheRecentFilesListKeepsDuplicatesSurvivesARestartAndClears) {
    const std::string photo = fFiles.File("a.bmp");
    {
        // The block ends the lives of the bitmap and its writer before the painter starts. The
        // writer is declared second, so it is destroyed before the bitmap it was made from.
        TRSBitmap b;
        b.Allocate(8, 6, TRSPixelFormat::rs24RGB);
        b.Fill(static_cast<double>(clWhite));
        auto io = TRastrumIO::CreateFromBitmap(&b);
        io->SaveToFile(photo, 0);
        // Saving reports trouble through this flag, and the rest of the test needs the file on
        // disk.
        ASSERT_FALSE(io->Aborting());
    }
    Start();
    for (int k = 0; k < 2; ++k) {
        // The dialog's answer is supplied before the click that asks for it. The same file is
        // opened twice to get a duplicate entry.
        Dlg().AcceptFile(photo);
        W().Open1Click();
    }
    // Two fixed items, the disabled heading and "Clear", come before the two file entries, so
    // files start at index 2.
    ASSERT_EQ(W().PopupMenuMRU->Items().Count(), 4);
    EXPECT_EQ(W().PopupMenuMRU->Items().Items(0)->Caption(), "Recent Files");
    EXPECT_FALSE(W().PopupMenuMRU->Items().Items(0)->Enabled());
    EXPECT_EQ(W().PopupMenuMRU->Items().Items(1)->Caption(), "Clear");
    Stop();
    // The file holds one path per line, each ended by "\r\n" including the last, without the
    // menu's fixed items.
    EXPECT_EQ(ReadText(fSettings.File("RastrumPainterMRU.txt")), photo + "\r\n" + photo + "\r\n");

    Start();
    ASSERT_EQ(W().PopupMenuMRU->Items().Count(), 4);
    EXPECT_EQ(W().PopupMenuMRU->Items().Items(2)->Caption(), photo);
    EXPECT_EQ(W().PopupMenuMRU->Items().Items(3)->Caption(), photo);
    // A recent file opens without changing the list.
    W().PopupMenuMRU->Items().Items(3)->Click();
    EXPECT_EQ(W().Caption(), "a.bmp - Rastrum Painter");
    // The saved picture is 8 wide and a new canvas 640, so this shows that the file was really
    // loaded.
    EXPECT_EQ(Image().Width(), 8);
    // MRUFiles counts only the paths, 2 here, while the menu has 4 items.
    EXPECT_EQ(W().MRUFiles->Count(), 2);
    W().Clear1Click();
    // Only the heading and "Clear" remain. The emptied list must also reach the file, or the old
    // paths would return at the next start.
    EXPECT_EQ(W().PopupMenuMRU->Items().Count(), 2);
    Stop();
    EXPECT_EQ(ReadText(fSettings.File("RastrumPainterMRU.txt")), "");
}

TEST_F(PainterWindow, ABadUndoLimitInTheSettingsNeitherStopsTheStartNorLosesRecentFiles) {
    {
        // Both files are written inside a block so that the streams are closed, and their contents
        // flushed, before the painter starts and reads them.
        std::ofstream ini(fSettings.File("RastrumPainter.ini"), std::ios::binary);
        ini << "[Settings]\r\nUndo Limit=many\r\nWidth=wide\r\nDisplay Grid=yes\r\n";
        std::ofstream mru(fSettings.File("RastrumPainterMRU.txt"), std::ios::binary);
        mru << "/nowhere/one.png\r\n/nowhere/two.png\r\n";
    }
    TFrmMain& w = Start();
    // Each unreadable value falls back to its own default: "many" to 25, "wide" to 800 and "yes"
    // to unchecked.
    EXPECT_EQ(w.Proc().UndoLimit(), 25);
    EXPECT_EQ(w.UndoLimit1->Text(), "25");
    EXPECT_EQ(w.Width(), 800);
    EXPECT_FALSE(w.DisplayGrid1->Checked());
    // Two fixed items and two paths: a file need not exist to be listed.
    EXPECT_EQ(w.PopupMenuMRU->Items().Count(), 4);
    // A recent file that is gone does nothing and says nothing.
    w.PopupMenuMRU->Items().Items(2)->Click();
    // The list of requests covers the start too, so the bad settings raised no message either.
    EXPECT_TRUE(Dlg().Requests().empty());
    Stop();
    EXPECT_EQ(ReadText(fSettings.File("RastrumPainterMRU.txt")), "/nowhere/one.png\r\n/nowhere/two.png\r\n");
}

TEST(PainterFiles, TheSettingsFolderIsTheXdgConfigurationFolderNeverTheRoot) {
    struct TCase {
        // A null pointer here stands for the variable being unset.
        const char* Xdg;
        const char* Home;
        std::string Expected;
    };
    // The result ends in exactly one slash, whether or not the configured folder already had one.
    const std::vector<TCase> cases = {
        {"/tmp/cfg", "/home/u", "/tmp/cfg/RastrumPainter/"},
        {"/tmp/cfg/", "/home/u", "/tmp/cfg/RastrumPainter/"},
        // A relative XDG folder is not used.
        {"relative", "/home/u", "/home/u/.config/RastrumPainter/"},
        {nullptr, "/home/u", "/home/u/.config/RastrumPainter/"},
    };
    for (const auto& c : cases) {
        test::ScopedEnv xdg("XDG_CONFIG_HOME", c.Xdg);
        test::ScopedEnv home("HOME", c.Home);
        EXPECT_EQ(PainterSettingsFolder(), c.Expected) << (c.Xdg ? c.Xdg : "(unset)");
    }
    // HOME is not set for this case, so the resulting folder depends on the surroundings. Only the
    // forbidden result, a folder directly under the root, is named.
    test::ScopedEnv xdg("XDG_CONFIG_HOME", "/");
    EXPECT_NE(PainterSettingsFolder(), "/RastrumPainter/");
}

TEST(PainterFiles, ThousandsSeparatorsAndStrictNumbers) {
    const std::vector<std::pair<std::string, std::string>> separators = {{"1000000", "1,000,000"},
                                                                         {"1234567", "1,234,567"},
                                                                         {"123", "123"},
                                                                         {"1234", "1,234"},
                                                                         {"12", "12"},
                                                                         {"", ""},
                                                                         {"123456", "123,456"}};
    // Groups are counted from the right: "1234567" splits into 1, 234 and 567. A length divisible
    // by three must not gain a leading separator, so "123456" gives "123,456".
    for (const auto& [in, out] : separators)
        EXPECT_EQ(InsertThousandsSeparators(in, ','), out) << in;
    // The whole text must be a number: a sign is allowed but not alone, and trailing characters
    // are refused rather than ignored. 99999999999 exceeds the 32-bit maximum of 2147483647 and
    // gives no value instead of a wrapped one.
    const std::vector<std::pair<std::string, std::optional<int32_t>>> numbers = {
        {"25", 25},
        {"-3", -3},
        {"+4", 4},
        {"", std::nullopt},
        {"2.5", std::nullopt},
        {"abc", std::nullopt},
        {"12a", std::nullopt},
        {"99999999999", std::nullopt},
        {"-", std::nullopt}};
    for (const auto& [in, out] : numbers)
        EXPECT_EQ(StrToIntStrict(in), out) << in;
}

TEST_F(PainterWindow, TheZoomBarAndTheStatusBarFollowEachOther) {
    TFrmMain& w = Start();
    w.ScrollBar1->SetPosition(250);
    EXPECT_DOUBLE_EQ(w.View().Zoom(), 250);
    EXPECT_EQ(w.StatusBar1->PanelText(5), "Zoom: 250.0%");
    // A fractional zoom is shown with one decimal and rounded on the bar, and stays as it is.
    w.View().SetZoom(12.34);
    w.UpdateStatusBar();
    EXPECT_EQ(w.StatusBar1->PanelText(5), "Zoom: 12.3%");
    EXPECT_EQ(w.ScrollBar1->Hint(), "Zoom - 12%");
    EXPECT_EQ(w.ScrollBar1->Position(), 12);
    // Moving the bar sets the zoom, as the first step showed. Updating the bar from the view must
    // therefore not send its rounded 12 back as the new zoom.
    EXPECT_DOUBLE_EQ(w.View().Zoom(), 12.34);
    // 100 % and Fit.
    w.N100->Click();
    // The second click finds the zoom at 100 already and must leave it there.
    w.N100->Click();
    EXPECT_DOUBLE_EQ(w.View().Zoom(), 100);
    EXPECT_EQ(w.StatusBar1->PanelText(5), "Zoom: 100.0%");
}

TEST_F(PainterWindow, TheUndoLimitEditSetsTheLimitAndRefusesNonNumbers) {
    TFrmMain& w = Start();
    w.UndoLimit1->SetText("0");
    EXPECT_EQ(w.Proc().UndoLimit(), 0);
    EXPECT_EQ(w.StatusBar1->PanelText(7), "Undo Limit: 0");
    // Zero is a valid limit and means that nothing is kept: the saved step leaves the count at 0.
    w.Proc().SaveUndo("Step 0", TRSUndoSource::rsuImage, true, 0);
    EXPECT_EQ(w.Proc().UndoCount(), 0);
    w.UndoLimit1->SetText("x");
    // The refused text leaves the previous limit of 0 in force.
    EXPECT_EQ(w.Proc().UndoLimit(), 0);
    // Exactly one request also shows that entering "0" raised no message. The check is fatal
    // because the entry is indexed next.
    ASSERT_EQ(Dlg().Requests().size(), 1u);
    EXPECT_EQ(Dlg().Requests()[0].Kind, TDialogKind::dkMessage);
    EXPECT_EQ(Dlg().Requests()[0].Message, "'x' is not a valid integer value");
}

TEST_F(PainterWindow, UndoAndRedoButtonsNameTheNewestEntries) {
    TFrmMain& w = Start();
    w.Proc().SaveUndo("Crop 0", TRSUndoSource::rsuImage, true, 0);
    w.Proc().SaveUndo("Fill 1", TRSUndoSource::rsuImage, true, 0);
    // The hints are read after an explicit update. "Fill 1" was saved last, so it is the step the
    // next undo would take back.
    w.UpdateUndoRedoButtons();
    for (TToolButton* b : {w.Undo1, w.Undo2}) {
        EXPECT_TRUE(b->Enabled());
        EXPECT_EQ(b->Hint(), "Undo Fill 1");
    }
    for (TToolButton* b : {w.Redo1, w.Redo2}) {
        EXPECT_FALSE(b->Enabled());
        // With nothing to redo, the hint is the bare prefix with its trailing space.
        EXPECT_EQ(b->Hint(), "Redo ");
    }
}

TEST_F(PainterWindow, PagesOfTheRibbonAndTheOptionsFollowEachOther) {
    TFrmMain& w = Start();
    // The index comes from the page itself, so the test does not depend on the two controls having
    // their pages in the same order.
    w.PageControl2->SelectPage(w.DrawTab2->PageIndex());
    EXPECT_EQ(w.PageControl1->ActivePage(), w.DrawTab);
    w.PageControl1->SelectPage(w.PaintTab->PageIndex());
    EXPECT_EQ(w.PageControl2->ActivePage(), w.PaintTab2);
    // Changing pages must leave the view's grid setting alone.
    EXPECT_EQ(w.View().DisplayGridKind(), TRSGridKind::rsdgNone);
    w.PageControl2->SelectPage(w.FileTab2->PageIndex());
    // The option page stays where it was: only Draw and Paint are shared.
    EXPECT_EQ(w.PageControl1->ActivePage(), w.PaintTab);
}

TEST_F(PainterWindow, TheComponentTreeHasItsNamedControls) {
    TFrmMain& w = Start();
    EXPECT_EQ(w.Caption(), "Rastrum Painter");
    for (const char* name : {"Undo2",
                             "Redo2",
                             "ToolButton8",
                             "ToolButton3",
                             "ToolButton4",
                             "ToolButton6",
                             "New1",
                             "Open2",
                             "Save1",
                             "SaveAs",
                             "Exit",
                             "PaintPoint",
                             "PickTransparent1",
                             "PointsButton",
                             "Flip1",
                             "SelectMagicWand1",
                             "RestoreSelection1",
                             "ConvertTo4Bit1",
                             "N100",
                             "Fit1",
                             "Help1",
                             "RastrumView1",
                             "RastrumView2",
                             "ScrollBar1",
                             "StatusBar1",
                             "PopupMenuMRU",
                             "chkContinuous",
                             "DrawBorderOpague1",
                             "UndoLimit1",
                             "BackGroundColor"})
        EXPECT_NE(w.FindComponent(name), nullptr) << name;
    // A single ampersand in a caption marks the shortcut letter, so a visible one is written
    // twice.
    EXPECT_EQ(w.Filled1->Caption(), "Draw Filled Rect && Ellipse");
    EXPECT_TRUE(w.SelectNone1->Down());
    EXPECT_TRUE(w.N100->Down());
    EXPECT_EQ(w.Open2->Hint(), "Open image");
    EXPECT_EQ(w.ToolButton6->Hint(), "Exit Rastrum Painter");
    // The Draw group lets every button be up; the Select group keeps one down.
    w.PaintLine->Click();
    EXPECT_TRUE(w.PaintLine->Down());
    // Pressing another button of the group releases the first. Pressing the same one again, as
    // below, releases it and leaves none down.
    w.PaintEllipse->Click();
    EXPECT_FALSE(w.PaintLine->Down());
    w.PaintEllipse->Click();
    EXPECT_FALSE(w.PaintEllipse->Down());
    // This button was down from the start, so the click tests that it cannot be released by
    // pressing it again.
    w.SelectNone1->Click();
    EXPECT_TRUE(w.SelectNone1->Down());
}

} // namespace painter_start_test
} // namespace rs
