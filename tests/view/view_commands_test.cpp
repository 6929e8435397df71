// The image view's command rows ("view.*") and the processing component's editing rows
// ("proc.Undo", the clipboard, the quarter turns) run on real views.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bitmap_test_util.h"
#include "codecs_started.h"
#include "forked_child.h"
#include "offscreen_view.h"
#include "rastrumio.h"
#include "rastrumproc.h"
#include "rastrumview.h"
#include "rscommands.h"
#include "rsdefs.h"
#include "rsproc_register.h"
#include "rsproccommands.h"
#include "rsviewcommands.h"
#include "rsxbitmaps.h"
#include "scripted_file_dialog.h"
#include "temp_dir.h"

namespace rs {
namespace view_commands_test {

class ViewCommands : public test::CodecsStarted {
  protected:
    void SetUp() override {
        RegisterProcessingUnit();
        CodecsStarted::SetUp();
        RegisterViewCommands();
    }
};

const TRSCommand& Row(const char* Name) {
    const TRSCommand* r = Commands().Find(Name);
    if (r == nullptr)
        throw std::runtime_error(std::string("no row ") + Name);
    return *r;
}

bool RunRow(const char* Name, TObject* Target, TRSCommandParams* Params = nullptr) {
    return RunCommand(Row(Name), TRSCommandContext{Target, Params});
}

bool RowEnabled(const char* Name, TObject* Target) {
    return CommandEnabled(Row(Name), TRSCommandContext{Target, nullptr});
}

bool RowChecked(const char* Name, TObject* Target) {
    return CommandChecked(Row(Name), TRSCommandContext{Target, nullptr});
}

std::unique_ptr<TRastrumView> ImageView(int32_t ViewW, int32_t ViewH, int32_t ImgW, int32_t ImgH) {
    auto v = test::OffscreenView(ViewW, ViewH);
    v->RSBitmap()->Allocate(ImgW, ImgH, TRSPixelFormat::rs24RGB);
    for (int32_t y = 0; y < ImgH; ++y)
        for (int32_t x = 0; x < ImgW; ++x)
            v->RSBitmap()->SetPixels(x, y, TRGB{7, static_cast<uint8_t>(y), static_cast<uint8_t>(x)});
    v->Update();
    return v;
}

TRastrumProc& ProcOf(TRastrumView& V) {
    return dynamic_cast<TRastrumProc&>(V.Proc());
}

// Each zoom toggle goes between its own zoom and 100 per cent, checked at its own zoom.
TEST_F(ViewCommands, ZoomTogglesGoBetweenTheirZoomAndFullSize) {
    struct TCase {
        const char* Row;
        int32_t ImgW, ImgH; // in a 200 x 100 view
        double Start;       // the zoom before the first run
        double First, Second;
        bool CheckedAtStart, CheckedAtEnd;
    } cases[] = {
        {"view.Fit", 400, 100, 50, 100, 50, true, true},               // at the fit zoom: to 100, then fit
        {"view.Fit", 400, 100, 100, 50, 100, false, false},            // elsewhere: fit first
        {"view.Fit", 400, 100, 50.4, 100, 50, true, true},             // compared after rounding
        {"view.FitToWidth", 400, 1000, 50, 100, 50, true, true},       // the width zoom ignores the bars
        {"view.ZoomFullSize", 400, 100, 100, 50, 100, true, true},     // at exactly 100: fit
        {"view.ZoomFullSize", 20, 10, 100, 100, 100, true, true},      // a small image is not enlarged
        {"view.ZoomFullSize", 400, 100, 100.4, 100, 50, false, false}, // exactly, not rounded
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Row) + " from " + std::to_string(c.Start));
        auto v = ImageView(200, 100, c.ImgW, c.ImgH);
        v->SetZoomEx(c.Start, TScrollStyle::ssBoth, true);
        EXPECT_EQ(RowChecked(c.Row, v.get()), c.CheckedAtStart) << v->ZoomX();
        ASSERT_TRUE(RunRow(c.Row, v.get()));
        EXPECT_DOUBLE_EQ(v->ZoomX(), c.First);
        ASSERT_TRUE(RunRow(c.Row, v.get()));
        EXPECT_DOUBLE_EQ(v->ZoomX(), c.Second);
        EXPECT_EQ(RowChecked(c.Row, v.get()), c.CheckedAtEnd);
    }
}

TEST_F(ViewCommands, ZoomInAndOutAboutTheCentre) {
    auto v = ImageView(200, 100, 400, 200);
    v->SetZoomEx(100, TScrollStyle::ssBoth, true);
    ASSERT_TRUE(RunRow("view.ZoomIn", v.get()));
    const double in = v->ZoomX();
    EXPECT_GT(in, 100);
    ASSERT_TRUE(RunRow("view.ZoomOut", v.get()));
    EXPECT_LT(v->ZoomX(), in);
}

// Deselect and Invert need a selection; a target that is no view is never enabled.
TEST_F(ViewCommands, SelectionRowsNeedASelection) {
    auto v = ImageView(40, 30, 40, 30);
    TRSBitmap other;
    for (const char* r : {"view.Deselect", "view.InvertSelection"}) {
        EXPECT_FALSE(RowEnabled(r, v.get())) << r;
        EXPECT_FALSE(RowEnabled(r, &other)) << r;
        EXPECT_FALSE(RunRow(r, &other)) << r;
    }
    v->Select(2, 2, 10, 10);
    ASSERT_TRUE(v->Selected());
    EXPECT_TRUE(RowEnabled("view.InvertSelection", v.get()));
    ASSERT_TRUE(RunRow("view.InvertSelection", v.get()));
    EXPECT_TRUE(v->Selected());
    ASSERT_TRUE(RunRow("view.Deselect", v.get()));
    EXPECT_FALSE(v->Selected());
    EXPECT_FALSE(RowEnabled("view.Deselect", v.get()));
}

// The frame rows are enabled where the step can be made.
TEST_F(ViewCommands, FrameRowsFollowCanSeek) {
    auto v = test::OffscreenView(100, 100);
    ASSERT_TRUE(v->IO().LoadFromFile(std::string(RS_TEST_DATA) + "/gif/any-disposal.gif", false));
    struct TStep {
        const char* Run; // "" checks the start
        int32_t Index;
        bool First, Prior, Next, Last;
    } steps[] = {
        {"", 0, false, false, true, true},
        {"view.SeekNext", 1, true, true, true, true},
        {"view.SeekLast", 4, true, true, false, false},
        {"view.SeekPrior", 3, true, true, true, true},
        {"view.SeekFirst", 0, false, false, true, true},
    };
    for (const TStep& s : steps) {
        SCOPED_TRACE(s.Run);
        if (*s.Run) {
            ASSERT_TRUE(RunRow(s.Run, v.get()));
        }
        EXPECT_EQ(v->IO().Params().ImageIndex(), s.Index);
        EXPECT_EQ(RowEnabled("view.SeekFirst", v.get()), s.First);
        EXPECT_EQ(RowEnabled("view.SeekPrior", v.get()), s.Prior);
        EXPECT_EQ(RowEnabled("view.SeekNext", v.get()), s.Next);
        EXPECT_EQ(RowEnabled("view.SeekLast", v.get()), s.Last);
    }
}

using test::ScriptedFileDialog;

std::unique_ptr<TRSCommandParamsOf<TRSViewFileCommandParams>> FileParams() {
    return std::make_unique<TRSCommandParamsOf<TRSViewFileCommandParams>>();
}

void WritePng(TRastrumView& V, const std::string& Name) {
    V.IO().SaveToFile(Name, 0);
    ASSERT_FALSE(V.IO().Aborting());
}

void WriteBytes(const std::string& Name, const std::string& Bytes) {
    std::ofstream(Name, std::ios::binary) << Bytes;
}

// Open: the dialog's choice loaded, its name kept, both undo lists cleared when the
// component records undo; cancelled, nothing changes.
TEST_F(ViewCommands, OpenLoadsTheChosenFile) {
    test::TempDir dir;
    const std::string file = dir.File("in.png");
    {
        auto src = ImageView(50, 50, 30, 20);
        WritePng(*src, file);
    }
    for (bool autoUndo : {true, false}) {
        SCOPED_TRACE(autoUndo ? "AutoUndo" : "no AutoUndo");
        auto v = ImageView(200, 100, 8, 8);
        ProcOf(*v).SetAutoUndo(autoUndo);
        ProcOf(*v).SaveUndo("mark", TRSUndoSource::rsuImage, true, 0);
        ASSERT_EQ(ProcOf(*v).UndoCount(), 1);
        ScriptedFileDialog dialog;
        auto p = FileParams();
        p->Record.DialogTitle = "Pick";
        p->Record.DefaultFilter = 3;
        p->Record.LimitToFileType = 8;
        EXPECT_FALSE(RunRow("view.PromptToOpen", v.get(), p.get())); // cancelled
        EXPECT_EQ(p->Record.FileName, "");
        EXPECT_EQ(v->RSBitmap()->Width(), 8);
        ASSERT_EQ(dialog.Requests.size(), 1u);
        EXPECT_FALSE(dialog.Requests[0].Save);
        EXPECT_EQ(dialog.Requests[0].Title, "Pick");
        EXPECT_EQ(dialog.Requests[0].DefaultFileType, 3);
        EXPECT_EQ(dialog.Requests[0].LimitToFileType, 8);
        EXPECT_EQ(dialog.Requests[0].ShowFormats, TRSShowFormats::rssfImagesOnly);
        dialog.Answers = {file};
        ASSERT_TRUE(RunRow("view.PromptToOpen", v.get(), p.get()));
        EXPECT_EQ(p->Record.FileName, file);
        EXPECT_EQ(v->RSBitmap()->Width(), 30);
        EXPECT_EQ(ProcOf(*v).UndoCount(), autoUndo ? 0 : 1);
    }
}

// A file that cannot be read keeps the undo and redo lists and the last name, and raises
// naming the file.
TEST_F(ViewCommands, FailedOpenKeepsUndoAndTheLastName) {
    test::TempDir dir;
    const std::string good = dir.File("good.png");
    const std::string bad = dir.File("bad.png");
    {
        auto src = ImageView(50, 50, 30, 20);
        WritePng(*src, good);
    }
    WriteBytes(bad, std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDRxx", 20));
    auto v = ImageView(200, 100, 8, 8);
    ScriptedFileDialog dialog;
    auto p = FileParams();
    dialog.Answers = {good};
    ProcOf(*v).SetAutoUndo(true);
    ProcOf(*v).SetUndoLimit(5);
    ASSERT_TRUE(RunRow("view.PromptToOpen", v.get(), p.get()));
    ASSERT_TRUE(RunRow("proc.RotateRight", v.get()));
    ASSERT_TRUE(RunRow("proc.RotateRight", v.get()));
    ASSERT_TRUE(RunRow("proc.Undo", v.get()));
    ASSERT_EQ(ProcOf(*v).UndoCount(), 1);
    ASSERT_EQ(ProcOf(*v).RedoCount(), 1);
    dialog.Answers = {bad};
    try {
        RunRow("view.PromptToOpen", v.get(), p.get());
        ADD_FAILURE() << "no exception";
    } catch (const ERSException& e) {
        EXPECT_NE(std::string(e.what()).find(bad), std::string::npos) << e.what();
    }
    EXPECT_EQ(ProcOf(*v).UndoCount(), 1);
    EXPECT_EQ(ProcOf(*v).RedoCount(), 1);
    EXPECT_EQ(p->Record.FileName, good);
}

// Save writes back to the image's own file without a dialog and clears Modified; a new
// image, or one from a format this program only reads, is saved through the dialog.
TEST_F(ViewCommands, SaveWritesInPlaceOnlyWhereItCan) {
    test::TempDir dir;
    struct TCase {
        const char* Loaded; // the image's file name ("" new image)
        bool AsksForName;   // the save dialog is shown
    } cases[] = {
        {"", true},
        {"own.png", false},
        {"photo.cr2", true}, // camera RAW: read only
        {"doc.pdf", true},   // a page read as a picture, no viewer
        {"http://example.invalid/a.png", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Loaded);
        auto v = ImageView(200, 100, 30, 20);
        const std::string loaded =
            std::string(c.Loaded).empty() || std::string(c.Loaded).find("://") != std::string::npos
                ? std::string(c.Loaded)
                : dir.File(c.Loaded);
        v->IO().Params().SetFileName(loaded);
        v->SetModified(true);
        ScriptedFileDialog dialog;
        const std::string chosen = dir.File("chosen.png");
        std::filesystem::remove(chosen);
        dialog.Answers = {chosen};
        auto p = FileParams();
        ASSERT_TRUE(RunRow("view.Save", v.get(), p.get()));
        ASSERT_EQ(dialog.Requests.size(), c.AsksForName ? 1u : 0u);
        const std::string written = c.AsksForName ? chosen : loaded;
        EXPECT_TRUE(std::filesystem::exists(written)) << written;
        EXPECT_EQ(p->Record.FileName, written);
        EXPECT_FALSE(v->Modified());
        if (c.AsksForName) {
            EXPECT_TRUE(dialog.Requests[0].Save);
            EXPECT_TRUE(dialog.Requests[0].OverwritePrompt);
            EXPECT_EQ(dialog.Requests[0].ShowFormats, TRSShowFormats::rssfImagesOnly);
        }
        if (c.AsksForName && !loaded.empty() && loaded.find("://") == std::string::npos) {
            EXPECT_FALSE(std::filesystem::exists(loaded)); // the original is never overwritten
        }
    }
}

// A save that is cancelled, refused by the writer or that cannot create its file leaves
// Modified set and the last name as it was.
TEST_F(ViewCommands, FailedOrCancelledSaveKeepsModified) {
    test::TempDir dir;
    auto v = ImageView(200, 100, 30, 20);
    v->SetModified(true);
    ScriptedFileDialog dialog;
    auto p = FileParams();
    p->Record.FileName = "before";
    EXPECT_FALSE(RunRow("view.PromptToSave", v.get(), p.get())); // cancelled
    EXPECT_TRUE(v->Modified());
    dialog.Answers = {dir.File("unknown.zzq")}; // no writer for the extension
    EXPECT_THROW(RunRow("view.PromptToSave", v.get(), p.get()), ERSException);
    EXPECT_TRUE(v->Modified());
    EXPECT_EQ(p->Record.FileName, "before");
    EXPECT_FALSE(std::filesystem::exists(dir.File("unknown.zzq")));
    // A folder the user may not write (checked as an ordinary user: the superuser writes
    // anywhere).
    const std::string ro = dir.File("ro");
    ASSERT_EQ(::mkdir(ro.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    const test::ChildOutcome out = test::RunAsOrdinaryUser([&] {
        ScriptedFileDialog inner;
        inner.Answers = {ro + "/out.png"};
        try {
            RunRow("view.PromptToSave", v.get(), p.get());
            return 1;
        } catch (const std::exception&) {
        }
        if (!v->Modified())
            return 2;
        if (p->Record.FileName != "before")
            return 3;
        return std::filesystem::exists(ro + "/out.png") ? 4 : 0;
    });
    ASSERT_TRUE(out.Exited);
    EXPECT_EQ(out.ExitCode, 0);
}

// Save As writes where the dialog says and keeps that name.
TEST_F(ViewCommands, SaveAsWritesTheChosenFile) {
    test::TempDir dir;
    auto v = ImageView(200, 100, 30, 20);
    v->SetModified(true);
    ScriptedFileDialog dialog;
    dialog.Answers = {dir.File("out.jpg")};
    auto p = FileParams();
    p->Record.DialogTitle = "Where";
    ASSERT_TRUE(RunRow("view.PromptToSave", v.get(), p.get()));
    ASSERT_EQ(dialog.Requests.size(), 1u);
    EXPECT_EQ(dialog.Requests[0].Title, "Where");
    EXPECT_EQ(p->Record.FileName, dir.File("out.jpg"));
    EXPECT_FALSE(v->Modified());
    auto back = test::OffscreenView(50, 50);
    ASSERT_TRUE(back->IO().LoadFromFile(dir.File("out.jpg"), false));
    EXPECT_EQ(back->RSBitmap()->Width(), 30);
}

// Undo and redo rows: enabled by the lists, a quarter turn undone to the same pixels.
TEST_F(ViewCommands, QuarterTurnsUndoneAndRedone) {
    auto v = ImageView(200, 100, 30, 20);
    ProcOf(*v).SetAutoUndo(true);
    const auto before = test::Snapshot(*v->RSBitmap());
    const TRGB bottomLeft = v->RSBitmap()->GetPixels(0, 19);
    EXPECT_FALSE(RowEnabled("proc.Undo", v.get()));
    EXPECT_FALSE(RowEnabled("proc.Redo", v.get()));
    ASSERT_TRUE(RunRow("proc.RotateRight", v.get()));
    EXPECT_EQ(v->RSBitmap()->Width(), 20);
    EXPECT_EQ(v->RSBitmap()->Height(), 30);
    // clockwise: the old bottom-left pixel is now the top-left one
    EXPECT_EQ(v->RSBitmap()->GetPixels(0, 0), bottomLeft);
    EXPECT_TRUE(RowEnabled("proc.Undo", v.get()));
    EXPECT_FALSE(ProcOf(*v).UndoCaptions(0).empty());
    ASSERT_TRUE(RunRow("proc.Undo", v.get()));
    EXPECT_EQ(test::Snapshot(*v->RSBitmap()), before);
    EXPECT_TRUE(RowEnabled("proc.Redo", v.get()));
    ASSERT_TRUE(RunRow("proc.Redo", v.get()));
    EXPECT_EQ(v->RSBitmap()->Width(), 20);
    ASSERT_TRUE(RunRow("proc.RotateLeft", v.get()));
    EXPECT_EQ(test::Snapshot(*v->RSBitmap()), before);
}

// The clipboard rows: copy needs an image; what was copied can be pasted.
TEST_F(ViewCommands, ClipboardRowsFollowTheComponent) {
    auto empty = test::OffscreenView(100, 100);
    TRSCommandParamsOf<TRSClipboardCommandParams> full;
    full.Record.Source = TRSCopyPasteType::rscpFullImage;
    EXPECT_FALSE(CommandEnabled(Row("proc.CopyToClipboard"), {empty.get(), &full}));
    auto v = ImageView(200, 100, 30, 20);
    ASSERT_TRUE(CommandEnabled(Row("proc.CopyToClipboard"), {v.get(), &full}));
    ASSERT_TRUE(RunCommand(Row("proc.CopyToClipboard"), {v.get(), &full}));
    EXPECT_TRUE(RowEnabled("proc.PasteFromClipboard", v.get()));
}

} // namespace view_commands_test
} // namespace rs
