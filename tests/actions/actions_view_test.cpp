// The image view's one-shot commands on real views (offscreen): the table's values and texts,
// the state table (tests/actions/data/viewcmd_states.tsv: every action in every view state),
// the undo caption, the events after running, the file commands with a scripted dialog and
// code running an action with no view.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "actions.h"
#include "bitmap_test_util.h"
#include "clipboard.h"
#include "codecs_started.h"
#include "offscreen_view.h"
#include "pdf_viewer_kind.h"
#include "qtapp.h"
#include "rastrumio.h"
#include "rastrumproc.h"
#include "rastrumview.h"
#include "required_tool.h"
#include "rsdialogcommands.h"
#include "rspdfium.h"
#include "rspdfviewer.h"
#include "rsproc_register.h"
#include "rsproccommands.h"
#include "rsviewcommands.h"
#include "rsxactions_view.h"
#include "scripted_file_dialog.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs {
namespace actions_view_test {

using Make = std::function<std::unique_ptr<TBaseRSViewAction>()>;

template <class T> Make Maker() {
    return [] { return std::make_unique<T>(); };
}

// Every class of the family by its name.
const std::map<std::string, Make>& Classes() {
    static const std::map<std::string, Make> m = {
        {"TRastrumViewDeselect", Maker<TRastrumViewDeselect>()},
        {"TRastrumViewInvertSelection", Maker<TRastrumViewInvertSelection>()},
        {"TRastrumViewFit", Maker<TRastrumViewFit>()},
        {"TRastrumViewFitToWidth", Maker<TRastrumViewFitToWidth>()},
        {"TRastrumViewZoomIn", Maker<TRastrumViewZoomIn>()},
        {"TRastrumViewZoomOut", Maker<TRastrumViewZoomOut>()},
        {"TRastrumViewZoomFullSize", Maker<TRastrumViewZoomFullSize>()},
        {"TRastrumViewDoAdjustPreviews", Maker<TRastrumViewDoAdjustPreviews>()},
        {"TRastrumViewDoEffectPreviews", Maker<TRastrumViewDoEffectPreviews>()},
        {"TRastrumViewDoEditPreviews", Maker<TRastrumViewDoEditPreviews>()},
        {"TRastrumViewConvertToGray", Maker<TRastrumViewConvertToGray>()},
        {"TRastrumViewHistAutoEqualize", Maker<TRastrumViewHistAutoEqualize>()},
        {"TRastrumViewAutoSharp", Maker<TRastrumViewAutoSharp>()},
        {"TRastrumViewAutoVevirUdhance", Maker<TRastrumViewAutoVevirUdhance>()},
        {"TRastrumViewNegative", Maker<TRastrumViewNegative>()},
        {"TRastrumViewFlipHorizontal", Maker<TRastrumViewFlipHorizontal>()},
        {"TRastrumViewFlipVertical", Maker<TRastrumViewFlipVertical>()},
        {"TRastrumViewRotateRight", Maker<TRastrumViewRotateRight>()},
        {"TRastrumViewRotateLeft", Maker<TRastrumViewRotateLeft>()},
        {"TRastrumViewCrop", Maker<TRastrumViewCrop>()},
        {"TRastrumViewCutToClipboard", Maker<TRastrumViewCutToClipboard>()},
        {"TRastrumViewCopyToClipboard", Maker<TRastrumViewCopyToClipboard>()},
        {"TRastrumViewPasteFromClipboard", Maker<TRastrumViewPasteFromClipboard>()},
        {"TRastrumViewUndo", Maker<TRastrumViewUndo>()},
        {"TRastrumViewRedo", Maker<TRastrumViewRedo>()},
        {"TRastrumViewPromptToOpen", Maker<TRastrumViewPromptToOpen>()},
        {"TRastrumViewSave", Maker<TRastrumViewSave>()},
        {"TRastrumViewPromptToSave", Maker<TRastrumViewPromptToSave>()},
        {"TRastrumViewDoPrintPreviewDialog", Maker<TRastrumViewDoPrintPreviewDialog>()},
        {"TRastrumViewSeekFirst", Maker<TRastrumViewSeekFirst>()},
        {"TRastrumViewSeekPrior", Maker<TRastrumViewSeekPrior>()},
        {"TRastrumViewSeekNext", Maker<TRastrumViewSeekNext>()},
        {"TRastrumViewSeekLast", Maker<TRastrumViewSeekLast>()},
    };
    return m;
}

constexpr TRSInteractionTool kViewerKey{61};

class ViewActions : public test::CodecsStarted {
  protected:
    void SetUp() override {
        EnsureGuiApplication();
        RegisterProcessingUnit();
        CodecsStarted::SetUp();
        RegisterViewCommands();
        RegisterDialogCommands();
        RegisterPdfEngine();
        test::RegisterPdfViewerKind(kViewerKey);
        RegisterPdfViewerCommands();
        EmptyClipboard();
    }
    void TearDown() override {
        UnregisterInteractionToolKind(kViewerKey);
        CodecsStarted::TearDown();
    }

  public:
    static void EmptyClipboard() {
        ASSERT_TRUE(Clipboard().Open());
        Clipboard().Clear();
        Clipboard().Close();
    }
};

TRastrumProc& ProcOf(TRastrumView& V) {
    return dynamic_cast<TRastrumProc&>(V.Proc());
}

// Every def has its class, and the class carries the def's values and texts; the shortcuts
// are the class library's codes and read back from their key sequences.
TEST_F(ViewActions, ClassesCarryTheirTableValues) {
    ASSERT_EQ(ViewActionDefs().size(), Classes().size());
    for (const TRSActionDef& d : ViewActionDefs()) {
        SCOPED_TRACE(d.ClassName);
        ASSERT_TRUE(Classes().count(d.ClassName));
        auto a = Classes().at(d.ClassName)();
        EXPECT_EQ(a->Def(), &d);
        EXPECT_EQ(a->Caption(), GetMsgWord(d.Caption) + (d.Dots ? "..." : ""));
        EXPECT_EQ(a->Hint(), GetMsgWord(d.Hint));
        EXPECT_EQ(a->ImageIndex(), d.ImageIndex);
        EXPECT_EQ(a->ShortCut(), d.ShortCut);
        EXPECT_EQ(a->ActionType(), d.Type);
        EXPECT_EQ(a->ActionProperties(), d.Props);
        EXPECT_NE(a->CommandRow(), nullptr) << d.Command;
        if (d.ShortCut != 0) {
            EXPECT_EQ(KeySequenceToShortCut(ShortCutToKeySequence(d.ShortCut)), d.ShortCut);
        }
    }
    struct TKey {
        const char* Class;
        TShortCut Code;
        const char* Sequence;
    } keys[] = {
        {"TRastrumViewCutToClipboard", 0x4058, "Ctrl+X"},
        {"TRastrumViewCopyToClipboard", 0x4043, "Ctrl+C"},
        {"TRastrumViewPasteFromClipboard", 0x4056, "Ctrl+V"},
        {"TRastrumViewUndo", 0x405A, "Ctrl+Z"},
        {"TRastrumViewRedo", 0x4059, "Ctrl+Y"},
        {"TRastrumViewPromptToOpen", 0x404F, "Ctrl+O"},
        {"TRastrumViewSave", 0x4053, "Ctrl+S"},
        {"TRastrumViewPromptToSave", 0xC053, "Ctrl+Alt+S"},
        {"TRastrumViewDoPrintPreviewDialog", 0x4050, "Ctrl+P"},
    };
    for (const TKey& k : keys) {
        SCOPED_TRACE(k.Class);
        EXPECT_EQ(FindActionDef(ViewActionDefs(), k.Class).ShortCut, k.Code);
        EXPECT_EQ(ShortCutToKeySequence(k.Code), k.Sequence);
    }
}

// ---- the state table

void FillGradient(TRSBitmap& B, int32_t W, int32_t H) {
    B.Allocate(W, H, TRSPixelFormat::rs24RGB);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            B.SetPixels(x, y, TRGB{9, static_cast<uint8_t>(y), static_cast<uint8_t>(x)});
}

// A 200 x 100 view in each state the table names. An image is the view's size, so the zoom
// toggles are at their own zoom.
std::unique_ptr<TRastrumView> ViewInState(const std::string& State, const test::TempDir& Dir) {
    auto v = test::OffscreenView(200, 100);
    const std::string png = Dir.File("state.png");
    if (State == "empty")
        return v;
    if (State == "blank640") {
        // A new canvas in one colour that nobody has drawn on.
        v->RSBitmap()->Allocate(640, 480, TRSPixelFormat::rs24RGB);
        v->RSBitmap()->Fill(0xFFFFFF);
        v->Update();
        v->RSBitmap()->SetModified(false);
        v->SetModified(false);
        EXPECT_TRUE(v->IsEmpty(false));
        return v;
    }
    if (State == "frames") {
        EXPECT_TRUE(v->IO().LoadFromFile(std::string(RS_TEST_DATA) + "/gif/any-disposal.gif", false));
        return v;
    }
    if (State == "pdf") {
        TRSPdfViewerInteraction* pdf = PdfViewerOf(*v, kViewerKey);
        EXPECT_NE(pdf, nullptr);
        pdf->SetEnabled(true);
        pdf->LoadFromFile(std::string(RS_TEST_DATA) + "/pdf/gs_6pages.pdf");
        // The shown page as the view's picture, as the I/O component's load leaves it.
        v->SyncPdfViewerToBitmap(72, 72);
        EXPECT_TRUE(v->IsPdfViewerEnabled());
        return v;
    }
    {
        auto src = test::OffscreenView(50, 50);
        FillGradient(*src->RSBitmap(), 200, 100);
        src->IO().SaveToFile(png, 0);
    }
    EXPECT_TRUE(v->IO().LoadFromFile(png, false));
    if (State == "selection")
        v->Select(10, 10, 60, 40);
    if (State == "edited") {
        ProcOf(*v).SetAutoUndo(true);
        ProcOf(*v).Negative();
    }
    if (State == "disabled")
        v->SetEnabled(false);
    if (State == "copied") {
        EXPECT_TRUE(RunCommand("proc.CopyToClipboard", {v.get()}));
    }
    return v;
}

const std::vector<std::string>& States() {
    static const std::vector<std::string> s = {"empty",  "blank640", "image",    "selection", "edited",
                                               "frames", "pdf",      "disabled", "copied"};
    return s;
}

std::string Flag(bool B) {
    return B ? "1" : "0";
}

std::string TablePath() {
    return std::string(RS_TEST_DATA) + "/../actions/data/viewcmd_states.tsv";
}

// The live table: one line per action and state, "action state Enabled Checked Visible".
std::map<std::string, std::string> LiveTable() {
    test::TempDir dir;
    ViewActions::EmptyClipboard();
    std::map<std::string, std::string> live;
    for (const std::string& state : States()) {
        auto v = ViewInState(state, dir);
        for (const TRSActionDef& d : ViewActionDefs()) {
            auto a = Classes().at(d.ClassName)();
            a->SetEnabled(true);
            a->SetChecked(false);
            if (a->HandlesTarget(v.get()))
                a->UpdateTarget(v.get());
            live[std::string(d.ClassName) + "\t" + state] =
                Flag(a->Enabled()) + "\t" + Flag(a->Checked()) + "\t" + Flag(a->Visible());
        }
    }
    return live;
}

// Each action in each state gives the Enabled, Checked and Visible the checked-in table
// (derived from the commands' rules) says. RS_WRITE_STATES=<file> writes the live table.
TEST_F(ViewActions, StateTableMatchesTheRules) {
    const std::map<std::string, std::string> live = LiveTable();
    if (const char* out = std::getenv("RS_WRITE_STATES")) {
        std::ofstream f(out);
        f << "# action\tstate\tEnabled\tChecked\tVisible\n";
        for (const TRSActionDef& d : ViewActionDefs())
            for (const std::string& s : States())
                f << d.ClassName << "\t" << s << "\t" << live.at(std::string(d.ClassName) + "\t" + s) << "\n";
    }
    std::ifstream in(TablePath());
    ASSERT_TRUE(in.good()) << TablePath();
    std::map<std::string, std::string> table;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream l(line);
        std::string cls, state, e, c, vis;
        ASSERT_TRUE(std::getline(l, cls, '\t') && std::getline(l, state, '\t') && std::getline(l, e, '\t') &&
                    std::getline(l, c, '\t') && std::getline(l, vis, '\t'))
            << line;
        table[cls + "\t" + state] = e + "\t" + c + "\t" + vis;
    }
    EXPECT_EQ(table.size(), live.size());
    for (const auto& [key, value] : live) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(table.count(key)) << "missing in the table";
        EXPECT_EQ(value, table.at(key)) << "live (Enabled Checked Visible) against the table";
    }
}

// ---- behaviour after running

// Undo reads "Undo " and the entry's caption with ShowUndoAction, the word alone without
// (and when there is nothing to undo); the layer notification and OnActionExecute follow a run
// with the action's picture as ID.
TEST_F(ViewActions, UndoCaptionAndEvents) {
    test::TempDir dir;
    auto v = ViewInState("image", dir);
    ProcOf(*v).SetAutoUndo(true);
    TRastrumViewUndo undo;
    TRastrumViewRedo redo;
    TRastrumViewRotateRight rotate;
    undo.SetShowUndoAction(true);
    redo.SetShowRedoAction(true);
    undo.UpdateTarget(v.get());
    EXPECT_FALSE(undo.Enabled());
    EXPECT_EQ(undo.Caption(), GetMsgWord(TMsgLanguageWords::RSMsg_Undo));
    std::vector<std::string> events;
    v->OnActionExecute = [&](TObject* Sender, TObject* Action, int32_t ID) {
        EXPECT_EQ(Sender, static_cast<TObject*>(v.get()));
        events.push_back("action " + std::to_string(ID));
        (void)Action;
    };
    v->OnLayerNotify = [&](TObject*, int32_t Layer, TRSLayerEvent E) {
        if (E == TRSLayerEvent::rslAction)
            events.push_back("layer " + std::to_string(Layer));
    };
    rotate.UpdateTarget(v.get());
    ASSERT_TRUE(rotate.Enabled());
    rotate.ExecuteTarget(v.get());
    EXPECT_EQ(v->RSBitmap()->Width(), 100);
    undo.UpdateTarget(v.get());
    ASSERT_TRUE(undo.Enabled());
    EXPECT_EQ(undo.Caption(), GetMsgWord(TMsgLanguageWords::RSMsg_Undo) + " " + ProcOf(*v).UndoCaptions(0));
    EXPECT_EQ(ProcOf(*v).UndoCaptions(0).rfind(GetMsgWord(TMsgLanguageWords::RSMSG_ROTATE), 0), 0u);
    undo.SetShowUndoAction(false);
    undo.UpdateTarget(v.get());
    EXPECT_EQ(undo.Caption(), GetMsgWord(TMsgLanguageWords::RSMsg_Undo));
    undo.ExecuteTarget(v.get());
    EXPECT_EQ(v->RSBitmap()->Width(), 200);
    redo.UpdateTarget(v.get());
    EXPECT_EQ(redo.Caption(), GetMsgWord(TMsgLanguageWords::RSMsg_Redo) + " " + ProcOf(*v).RedoCaptions(0));
    const std::vector<std::string> expected = {"action 15", "layer 0", "action 3"};
    EXPECT_EQ(events, expected);
}

using test::ScriptedFileDialog;

// A real file through the actions: ImageMagick's 300 x 200 picture opened, turned right and
// saved as JPEG reads 200 x 300 in ImageMagick; the Undo caption names the turn. A damaged
// file keeps undo, redo and Filename, fires nothing and raises naming the file. Cancelled,
// Open fires nothing, Save As fires the event.
TEST_F(ViewActions, OpenRotateSaveAsWithRealFiles) {
    RS_REQUIRE_TOOLS("convert", "identify");
    test::TempDir dir;
    const std::string in = dir.File("in.png"), out = dir.File("out.jpg"), bad = dir.File("bad.png");
    ASSERT_EQ(test::RunTool({"convert", "-size", "300x200", "gradient:red-blue", in}), 0);
    { std::ofstream(bad, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDRxx", 20); }
    auto v = test::OffscreenView(400, 300);
    ProcOf(*v).SetAutoUndo(true);
    ProcOf(*v).SetUndoLimit(5);
    std::vector<int32_t> fired;
    v->OnActionExecute = [&](TObject*, TObject*, int32_t ID) { fired.push_back(ID); };
    ScriptedFileDialog dialog;
    TRastrumViewPromptToOpen open;
    TRastrumViewRotateRight rotate;
    TRastrumViewPromptToSave saveAs;
    TRastrumViewUndo undo;
    undo.SetShowUndoAction(true);

    open.ExecuteTarget(v.get()); // cancelled
    EXPECT_TRUE(fired.empty());
    EXPECT_EQ(open.Filename(), "");
    dialog.Answers = {in};
    open.ExecuteTarget(v.get());
    EXPECT_EQ(open.Filename(), in);
    EXPECT_EQ(v->RSBitmap()->Width(), 300);
    rotate.ExecuteTarget(v.get());
    rotate.ExecuteTarget(v.get());
    ASSERT_TRUE(RunCommand("proc.Undo", {v.get()}));
    undo.UpdateTarget(v.get());
    EXPECT_EQ(undo.Caption(), "Undo " + ProcOf(*v).UndoCaptions(0));
    EXPECT_EQ(undo.Caption().rfind("Undo Rotate", 0), 0u) << undo.Caption();
    const int32_t undos = ProcOf(*v).UndoCount(), redos = ProcOf(*v).RedoCount();
    ASSERT_GT(redos, 0);
    fired.clear();
    dialog.Answers = {bad};
    EXPECT_THROW(open.ExecuteTarget(v.get()), ERSException);
    EXPECT_TRUE(fired.empty());
    EXPECT_EQ(open.Filename(), in);
    EXPECT_EQ(ProcOf(*v).UndoCount(), undos);
    EXPECT_EQ(ProcOf(*v).RedoCount(), redos);

    saveAs.ExecuteTarget(v.get()); // cancelled: the event all the same
    EXPECT_EQ(fired, std::vector<int32_t>{9});
    dialog.Answers = {out};
    saveAs.ExecuteTarget(v.get());
    EXPECT_EQ(saveAs.Filename(), out);
    std::string size;
    ASSERT_EQ(test::RunToolCapture({"identify", "-format", "%w x %h", out}, size), 0);
    EXPECT_EQ(size, "200 x 300");
}

// Save with EnableOnlyWhenChanged follows Modified; off, any image can be saved.
TEST_F(ViewActions, SaveFollowsModified) {
    test::TempDir dir;
    auto v = ViewInState("image", dir);
    TRastrumViewSave save;
    save.UpdateTarget(v.get());
    EXPECT_FALSE(save.Enabled());
    save.SetEnableOnlyWhenChanged(false);
    save.UpdateTarget(v.get());
    EXPECT_TRUE(save.Enabled());
    save.SetEnableOnlyWhenChanged(true);
    RunCommand("proc.Negative", {v.get()});
    save.UpdateTarget(v.get());
    EXPECT_TRUE(save.Enabled());
    save.ExecuteTarget(v.get()); // back to its own PNG, no dialog
    EXPECT_FALSE(v->Modified());
    EXPECT_EQ(save.Filename(), dir.File("state.png"));
}

// The effects dialogs cancelled, and the clipboard commands while another program holds the
// clipboard (each processing call answers false): nothing changes, and the application hears
// of every command all the same (the layer notification first for Cut and Paste), as after a
// cancelled Save As.
TEST_F(ViewActions, CancelledDialogsAndRefusedClipboardStillTellTheApplication) {
    test::TempDir dir;
    auto v = ViewInState("copied", dir);
    v->Select(10, 10, 60, 40);
    std::vector<std::string> events;
    v->OnActionExecute = [&](TObject*, TObject*, int32_t ID) {
        events.push_back("action " + std::to_string(ID));
    };
    v->OnLayerNotify = [&](TObject*, int32_t, TRSLayerEvent E) {
        if (E == TRSLayerEvent::rslAction)
            events.push_back("layer");
    };
    const auto before = test::Snapshot(*v->RSBitmap());
    const int32_t layers = v->LayersCount();

    int shown = 0;
    const TProcPreviewsDialog previous = SetProcPreviewsDialog([&](TRastrumProc&, TProcPreviewsRequest&) {
        ++shown;
        return false; // Cancel
    });
    TRastrumViewDoAdjustPreviews adjust;
    TRastrumViewDoEffectPreviews effects;
    TRastrumViewDoEditPreviews edit;
    for (TBaseRSViewAction* a : std::initializer_list<TBaseRSViewAction*>{&adjust, &effects, &edit}) {
        a->UpdateTarget(v.get());
        ASSERT_TRUE(a->Enabled()) << a->Caption();
        a->ExecuteTarget(v.get());
    }
    SetProcPreviewsDialog(previous);
    EXPECT_EQ(shown, 3);
    EXPECT_EQ(events, (std::vector<std::string>{"action 28", "action 29", "action 111"}));

    events.clear();
    TRastrumViewCutToClipboard cut;
    TRastrumViewCopyToClipboard copy;
    TRastrumViewPasteFromClipboard paste;
    int another = 0;
    ASSERT_TRUE(Clipboard().Open(&another));
    for (TBaseRSViewAction* a : std::initializer_list<TBaseRSViewAction*>{&cut, &copy, &paste}) {
        a->UpdateTarget(v.get());
        ASSERT_TRUE(a->Enabled()) << a->Caption();
        a->ExecuteTarget(v.get());
    }
    EXPECT_FALSE(ProcOf(*v).CopyToClipboard(TRSCopyPasteType::rscpAuto)) << "the clipboard is another's";
    Clipboard().Close(&another);
    EXPECT_EQ(events, (std::vector<std::string>{"layer", "action 0", "action 1", "layer", "action 2"}));
    EXPECT_EQ(test::Snapshot(*v->RSBitmap()), before);
    EXPECT_EQ(v->LayersCount(), layers);
}

// Code running any action while no view can be resolved touches nothing and fires nothing.
TEST_F(ViewActions, NoViewNoWork) {
    for (const TRSActionDef& d : ViewActionDefs()) {
        SCOPED_TRACE(d.ClassName);
        auto a = Classes().at(d.ClassName)();
        EXPECT_NO_THROW(a->ExecuteTarget(nullptr));
    }
}

} // namespace actions_view_test
} // namespace rs
