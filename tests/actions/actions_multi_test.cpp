// The thumbnail view's ready-made commands on real views: a turn with AutoSaveChanges changes
// the file as jpegtran would and reports what the file could not take (through
// OnAutoSaveError, else in an error box, never silently); the layout presets, sorting and
// columns set the view as their tables say; OnActionExecute receives the action's picture.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "codecs_started.h"
#include "dialogs.h"
#include "qtapp.h"
#include "rastrumio.h"
#include "required_tool.h"
#include "rsmviewcommands.h"
#include "rsxactionsmulti.h"
#include "rsxfoldermview.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs::test::actions_multi_test {

namespace fs = std::filesystem;
using enum TRSRastrumMViewDefaultText;

std::string Bytes(const std::string& Name) {
    std::ifstream in(Name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Decoded(const std::string& Name) {
    std::string out;
    EXPECT_EQ(RunToolCapture({"djpeg", "-ppm", Name}, out), 0) << Name;
    return out;
}

class MViewActions : public CodecsStarted {
  protected:
    void SetUp() override {
        CodecsStarted::SetUp();
        EnsureGuiApplication();
        RegisterRastrumIOForBitmaps();
        // No row is registered here: the views register theirs when they are made, as in a
        // program.
    }
    void TearDown() override {
        // The next test's first view registers them again.
        UnregisterMViewCommands();
        CodecsStarted::TearDown();
    }
    std::string Picture(const std::string& Name) {
        const std::string path = fDir.File(Name);
        EXPECT_EQ(RunTool({"convert", "-size", "640x480", "gradient:red-blue", "(", "-size", "200x100",
                           "xc:yellow", ")", "-geometry", "+30+40", "-composite", path}),
                  0);
        return path;
    }
    std::unique_ptr<TRastrumMView> ViewOf(const std::vector<std::string>& Names) {
        auto v = TRastrumMView::Create();
        for (const std::string& n : Names)
            v->AppendImage(n, true, false);
        v->SetSelectedImage(0);
        return v;
    }
    // Runs A on V as the dispatcher does: offered, updated, executed when enabled.
    static bool Run(TAction& A, TRSCustomMView& V) {
        if (!A.HandlesTarget(&V))
            return false;
        A.UpdateTarget(&V);
        if (!A.Enabled())
            return false;
        A.ExecuteTarget(&V);
        return true;
    }
    TempDir fDir;
};

TEST_F(MViewActions, RotateRightWithAutoSaveTurnsTheJpegFileWithoutLoss) {
    RS_REQUIRE_TOOLS("convert", "jpegtran", "djpeg", "exiftool");
    const std::string name = Picture("photo.jpg"), expected = fDir.File("expected.jpg");
    ASSERT_EQ(RunTool({"exiftool", "-q", "-overwrite_original", "-n", "-Orientation=3", name}), 0);
    ASSERT_EQ(RunTool({"jpegtran", "-copy", "all", "-rotate", "90", "-outfile", expected, name}), 0);
    auto v = ViewOf({name});
    std::vector<int32_t> ids;
    v->OnActionExecute = [&](TObject* Sender, TObject*, int32_t ID) {
        EXPECT_EQ(Sender, v.get());
        ids.push_back(ID);
    };
    TRastrumMViewRotateRight rotate;
    rotate.SetAutoSaveChanges(true);
    ASSERT_TRUE(Run(rotate, *v));
    EXPECT_EQ(Decoded(name), Decoded(expected));
    std::string orientation;
    ASSERT_EQ(RunToolCapture({"exiftool", "-s3", "-n", "-Orientation", name}, orientation), 0);
    EXPECT_EQ(orientation, "1\n");
    EXPECT_EQ(ids, std::vector<int32_t>{15});
    // Without AutoSaveChanges only the view's copy turns.
    const std::string before = Bytes(name);
    rotate.SetAutoSaveChanges(false);
    ASSERT_TRUE(Run(rotate, *v));
    EXPECT_EQ(Bytes(name), before);
}

// A change the file cannot take is reported with the file's name, through the event or, when
// the program set none, in an error box; the file stays byte for byte.
TEST_F(MViewActions, AutoSaveRefusalsAreReportedNeverDropped) {
    RS_REQUIRE_TOOLS("convert");
    const std::string photo = Picture("readonly.jpg"), a = Picture("a.png"), pages = fDir.File("pages.tif");
    ASSERT_EQ(RunTool({"convert", a, a, pages}), 0);
    ::chmod(photo.c_str(), 0444);
    for (const std::string& name : {photo, pages}) {
        SCOPED_TRACE(name);
        const std::string before = Bytes(name);
        auto v = ViewOf({name});
        TRastrumMViewFlipHorizontal flip;
        flip.SetAutoSaveChanges(true);
        std::vector<std::string> reported;
        flip.OnAutoSaveError = [&](TObject* Sender, const std::string& File, const std::string& Msg) {
            EXPECT_EQ(Sender, v.get());
            reported.push_back(File + ": " + Msg);
        };
        ASSERT_TRUE(Run(flip, *v));
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_EQ(reported[0].rfind(name + ": ", 0), 0u) << reported[0];
        EXPECT_EQ(Bytes(name), before);

        TScopedDialogs dialogs;
        flip.OnAutoSaveError = nullptr;
        ASSERT_TRUE(Run(flip, *v));
        ASSERT_EQ(dialogs->Requests().size(), 1u);
        EXPECT_EQ(dialogs->Requests()[0].Kind, TDialogKind::dkMessage);
        EXPECT_EQ(dialogs->Requests()[0].MsgType, TMsgDlgType::mtError);
        EXPECT_EQ(Bytes(name), before);
    }
    const std::string message = "Unexpected error while performing lossless transformation";
    auto v = ViewOf({photo});
    TRastrumMViewRotateLeft rotate;
    rotate.SetAutoSaveChanges(true);
    std::string got;
    rotate.OnAutoSaveError = [&](TObject*, const std::string&, const std::string& Msg) { got = Msg; };
    ASSERT_TRUE(Run(rotate, *v));
    EXPECT_EQ(got, message);
}

TEST_F(MViewActions, LayoutPresetsSetTheViewAsTheirTableSays) {
    struct TCase {
        std::unique_ptr<TRastrumMViewBaseStyleAction> Action;
        TRSMStyle Style;
        double Zoom; // -1: the zoom stays
    };
    std::vector<TCase> cases;
    cases.push_back({std::make_unique<TRastrumMViewStyleShowLargeThumbs>(), TRSMStyle::rsmsFlat, 200});
    cases.push_back({std::make_unique<TRastrumMViewStyleShowThumbs>(), TRSMStyle::rsmsFlat, 100});
    cases.push_back({std::make_unique<TRastrumMViewStyleShowDetails>(), TRSMStyle::rsmsFlatAndWide, 50});
    cases.push_back({std::make_unique<TRastrumMViewStyleShowColumns>(), TRSMStyle::rsmsColumns, -1});
    cases.push_back({std::make_unique<TRastrumMViewStyleShowFileList>(), TRSMStyle::rsmsFilenames, -1});
    auto v = ViewOf({fDir.File("x.png"), fDir.File("y.png")});
    v->SetShowText(false);
    v->SetDisplayMode(TRSMDisplayMode::mdSingle);
    for (TCase& c : cases) {
        SCOPED_TRACE(c.Action->Caption());
        // A preset that keeps the zoom keeps it when the style brings none of its own.
        c.Action->SetAutoAdjustStyle(c.Zoom > 0);
        v->SetAutoAdjustStyle(false);
        const double zoomBefore = v->Zoom();
        ASSERT_TRUE(Run(*c.Action, *v));
        EXPECT_EQ(v->Style(), c.Style);
        EXPECT_EQ(v->Zoom(), c.Zoom > 0 ? c.Zoom : zoomBefore);
        EXPECT_EQ(v->DisplayMode(), TRSMDisplayMode::mdGrid);
        EXPECT_EQ(v->AutoAdjustStyle(), c.Zoom > 0);
        if (c.Style != TRSMStyle::rsmsFlat) {
            EXPECT_TRUE(v->ShowText());
        }
        // Checked is the one preset the view now shows.
        for (TCase& other : cases) {
            other.Action->UpdateTarget(v.get());
            EXPECT_EQ(other.Action->Checked(), &other == &c) << other.Action->Caption();
        }
    }
    // The large preset is checked at any zoom above 100 in the flat style.
    v->SetStyle(TRSMStyle::rsmsFlat);
    v->SetZoom(150);
    cases[0].Action->UpdateTarget(v.get());
    cases[1].Action->UpdateTarget(v.get());
    EXPECT_TRUE(cases[0].Action->Checked());
    EXPECT_FALSE(cases[1].Action->Checked());
    // A program sets the zoom a preset brings; 0 or less keeps the view's. (With the view's
    // AutoAdjustStyle on, a change of style then brings the style's own zoom after it.)
    cases[0].Action->SetAutoAdjustStyle(false);
    cases[2].Action->SetAutoAdjustStyle(false);
    v->SetAutoAdjustStyle(false);
    for (const double zoom : {300.0, 75.0, 0.0}) {
        SCOPED_TRACE(zoom);
        EXPECT_EQ(cases[2].Action->ThumbnailZoom(), zoom == 300.0 ? 50.0 : zoom == 75.0 ? 300.0 : 75.0);
        cases[2].Action->SetThumbnailZoom(zoom);
        v->SetZoom(120);
        ASSERT_TRUE(Run(*cases[2].Action, *v));
        EXPECT_EQ(v->Style(), TRSMStyle::rsmsFlatAndWide);
        EXPECT_EQ(v->Zoom(), zoom > 0 ? zoom : 120);
    }
    cases[0].Action->SetThumbnailZoom(250);
    ASSERT_TRUE(Run(*cases[0].Action, *v));
    EXPECT_EQ(v->Zoom(), 250);
}

TEST_F(MViewActions, SortKeepsTheLastDirectionOfAPlainViewAndTheFolderViewsOrder) {
    const std::vector<std::string> names{fDir.File("b.png"), fDir.File("a.jpg"), fDir.File("c.gif")};
    for (const std::string& n : names)
        std::ofstream(n) << "x";
    auto v = ViewOf(names);
    v->Sort(TRSRastrumMViewSortBy::rssbFilenameWithoutPath, false, false);
    TRastrumMViewSortByFileType byType;
    TRastrumMViewSortByFilename byName;
    ASSERT_TRUE(Run(byType, *v));
    TRSRastrumMViewSortBy order{};
    bool ascending = true, caseSensitive = true;
    v->ProbeLastSort(order, ascending, caseSensitive);
    EXPECT_EQ(order, TRSRastrumMViewSortBy::rssbFileType);
    EXPECT_FALSE(ascending);
    EXPECT_FALSE(caseSensitive);
    // gif, jpg, png backwards
    EXPECT_EQ(fs::path(v->GetImageFileName(0)).filename(), "b.png");
    byType.UpdateTarget(v.get());
    byName.UpdateTarget(v.get());
    EXPECT_TRUE(byType.Checked());
    EXPECT_FALSE(byName.Checked());

    auto folder = TRastrumFolderMView::Create();
    folder->SetFolder(fDir.Path());
    folder->SetSelectedImage(0);
    ASSERT_TRUE(Run(byType, *folder));
    EXPECT_EQ(folder->SortOrder(), TRSRastrumMViewSortBy::rssbFileType);
    byType.UpdateTarget(folder.get());
    EXPECT_TRUE(byType.Checked());
}

// Show Column with Filename, Size, Type shown adds a new column as the third, replacing Type;
// for Size it takes Size away and leaves Filename, Type. (The column style shows the top text,
// then the bottom text, then the info text.)
TEST_F(MViewActions, ShowColumnAddsAtTheEndOrTakesAway) {
    auto v = ViewOf({fDir.File("x.png")});
    const auto shown = [&] {
        std::vector<TRSRastrumMViewDefaultText> r;
        for (auto t : {v->DefaultTopText(), v->DefaultBottomText(), v->DefaultInfoText()})
            if (t != rsdtNone)
                r.push_back(t);
        return r;
    };
    const auto reset = [&] {
        v->SetStyleEx(TRSMStyle::rsmsColumns, rsdtFilename, rsdtFileType, rsdtFileSize);
        ASSERT_EQ(shown(), (std::vector{rsdtFilename, rsdtFileSize, rsdtFileType}));
    };
    reset();
    TRastrumMViewShowColumn dims(nullptr, rsdtImageDimensions), size(nullptr, rsdtFileSize);
    EXPECT_EQ(size.Caption(), TRSCustomMView::DefaultTextCaption(rsdtFileSize));
    EXPECT_EQ(size.Hint(), "Show " + size.Caption() + " Column");
    size.UpdateTarget(v.get());
    dims.UpdateTarget(v.get());
    EXPECT_TRUE(size.Checked());
    EXPECT_FALSE(dims.Checked());
    ASSERT_TRUE(Run(dims, *v));
    EXPECT_EQ(shown(), (std::vector{rsdtFilename, rsdtFileSize, rsdtImageDimensions}));
    reset();
    ASSERT_TRUE(Run(size, *v));
    EXPECT_EQ(shown(), (std::vector{rsdtFilename, rsdtFileType}));
    // Outside the column style the command is off.
    v->SetStyle(TRSMStyle::rsmsFlat);
    size.UpdateTarget(v.get());
    EXPECT_FALSE(size.Enabled());
}

// In single display the commands act on the frame shown, which first becomes the selected
// image; a freed linked view leaves the action unlinked.
TEST_F(MViewActions, SingleDisplayActsOnTheShownFrameAndFreedViewsUnlink) {
    RS_REQUIRE_TOOLS("convert");
    const std::string a = Picture("a.png"), b = Picture("b.png");
    auto v = ViewOf({a, b});
    v->SetDisplayMode(TRSMDisplayMode::mdSingle);
    v->SetVisibleFrame(1);
    v->SetSelectedImage(0);
    TRastrumMViewRotateRight rotate;
    rotate.SetAutoSaveChanges(true);
    const std::string firstBefore = Bytes(a);
    ASSERT_TRUE(Run(rotate, *v));
    EXPECT_EQ(v->SelectedImage(), 1);
    EXPECT_EQ(Bytes(a), firstBefore);
    std::string size;
    ASSERT_EQ(RunToolCapture({"identify", "-format", "%wx%h", b}, size), 0);
    EXPECT_EQ(size, "480x640");

    auto linked = TRastrumMView::Create();
    rotate.SetRastrumMView(linked.get());
    EXPECT_FALSE(rotate.HandlesTarget(v.get())) << "a linked action ignores other views";
    EXPECT_TRUE(rotate.HandlesTarget(linked.get()));
    linked.reset();
    EXPECT_EQ(rotate.RastrumMView(), nullptr);
    EXPECT_TRUE(rotate.HandlesTarget(v.get()));
}

TEST_F(MViewActions, SelectAllHiddenWithoutMultiSelectionOrInSingleDisplay) {
    auto v = ViewOf({fDir.File("x.png"), fDir.File("y.png")});
    TRastrumMViewSelectAll all;
    EXPECT_EQ(all.ShortCut(), scCtrl | 'A');
    struct TCase {
        bool Multi;
        TRSMDisplayMode Mode;
        bool Visible;
    };
    for (const TCase& c :
         {TCase{true, TRSMDisplayMode::mdGrid, true}, TCase{false, TRSMDisplayMode::mdGrid, false},
          TCase{true, TRSMDisplayMode::mdSingle, false}}) {
        v->SetEnableMultiSelect(c.Multi);
        v->SetDisplayMode(c.Mode);
        all.UpdateTarget(v.get());
        EXPECT_EQ(all.Visible(), c.Visible) << c.Multi << static_cast<int>(c.Mode);
    }
}

} // namespace rs::test::actions_multi_test
