// The layer commands as rows of the command registry, on a view of four layers (an image
// background, an image layer, a shape layer and a text layer): when each may run, where
// sending back puts the layers, one undo entry per command that undoes to the same merged
// picture, saving flattened or layered files, and files that do not load or save.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "classes.h"
#include "dialogs.h"
#include "file_util.h"
#include "layer_stack_util.h"
#include "offscreen_view.h"
#include "rastrumio.h"
#include "required_tool.h"
#include "rscommands.h"
#include "rsformats.h"
#include "rslayercommands.h"
#include "rsxlayers.h"
#include "sysutils.h"
#include "tool_runner.h"

namespace rs {
namespace layer_commands_test {

using LO = TRSLayerOption;

class LayerCommands : public test::TLayerStackTest {
  protected:
    void SetUp() override {
        test::TLayerStackTest::SetUp();
        RegisterLayerCommands();
        fPrevDialog = SetIOFileDialog([this](TRastrumIO&, const TIOFileDialogRequest& R, int32_t& Frame) {
            Frame = 0;
            fRequests.push_back(R);
            std::string answer;
            if (!fAnswers.empty()) {
                answer = fAnswers.front();
                fAnswers.erase(fAnswers.begin());
            }
            return answer;
        });
        v = test::OffscreenView(200, 160);
        BuildFourLayers(*v);
    }
    void TearDown() override {
        v.reset();
        SetIOFileDialog(std::move(fPrevDialog));
        UnregisterLayerCommands();
    }

    // Background 80 x 60 (blue), "image" 30 x 20 at (5, 5) (red), "shape" 30 x 30 at
    // (20, 10), "text" at (40, 30); the text layer is current.
    static void BuildFourLayers(TRastrumView& V) {
        V.RSBitmap()->Allocate(80, 60, TRSPixelFormat::rs24RGB);
        V.RSBitmap()->Fill(static_cast<double>(0x00FF0000));
        V.GetLayer(0)->SetName("background");
        TRSBitmap red;
        red.Allocate(30, 20, TRSPixelFormat::rs24RGB);
        red.Fill(static_cast<double>(0x000000FF));
        V.GetLayer(V.LayersAdd(&red, 5, 5, true))->SetName("image");
        V.GetLayer(V.LayersAdd(TRSShape::rssEllipse, 20, 10, 30, 30))->SetName("shape");
        V.GetLayer(V.LayersAdd("Ab", 12, clBlack, "DejaVu Sans", TFontStyles{}, 40, 30))->SetName("text");
        V.Update();
    }
    // The layers' names bottom first.
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (int32_t i = 0; i < v->LayersCount(); ++i)
            out.push_back(v->GetLayer(i)->Name());
        return out;
    }
    // Makes layer Index current and the only selected one (with Also selected besides).
    void Pick(int32_t Index, std::vector<int32_t> Also = {}) {
        v->LayersDeselectAll();
        v->SetLayersCurrentEx(Index, false, true, false);
        v->GetLayer(Index)->SetSelected(true);
        for (int32_t i : Also)
            v->GetLayer(i)->SetSelected(true);
    }
    void SetOption(LO Option, bool On) {
        TRSLayerOptions o = v->LayerOptions();
        v->SetLayerOptions(On ? o.Include(Option) : o.Exclude(Option));
    }
    bool Enabled(const std::string& Name, TRSCommandParams* Params = nullptr) {
        const TRSCommand* row = Commands().Find(Name);
        EXPECT_NE(row, nullptr) << Name;
        return row != nullptr && CommandEnabled(*row, TRSCommandContext{v.get(), Params});
    }
    bool Run(const std::string& Name, TRSCommandParams* Params = nullptr) {
        return RunCommand(Name, TRSCommandContext{v.get(), Params});
    }
    // The current layer and the selected ones: "current: i j ...".
    std::string Selection() const {
        std::string out = std::to_string(v->LayersCurrent()) + ":";
        for (int32_t i = 0; i < v->LayersCount(); ++i)
            if (v->GetLayer(i)->Selected())
                out += " " + std::to_string(i);
        return out;
    }
    // The merged picture of every layer as PNG bytes.
    std::string MergedPng() {
        TMemoryStream s;
        EXPECT_TRUE(v->LayersSaveMergedTo(s, ft::PNG));
        return std::string(static_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
    }

    std::unique_ptr<TRastrumView> v;
    std::vector<std::string> fAnswers;
    std::vector<TIOFileDialogRequest> fRequests;
    TIOFileDialog fPrevDialog;
};

// Each row's own condition, case by case, with the layer current (and the others selected)
// and the options the case names.
TEST_F(LayerCommands, EnableRulesOfTheRows) {
    struct TCase {
        const char* Row;
        int32_t Current;
        std::vector<int32_t> AlsoSelected;
        std::vector<LO> Options;
        bool Enabled;
    };
    const std::vector<TCase> cases{
        {"layer.Merge", 3, {}, {}, false},
        {"layer.Merge", 3, {2}, {}, true},
        {"layer.Merge", 0, {1}, {}, true}, // the selected background counts
        {"layer.MergeToBackground", 0, {}, {}, false},
        {"layer.MergeToBackground", 1, {}, {}, true},
        {"layer.MergeAll", 0, {}, {}, true},
        {"layer.Remove", 0, {}, {}, false}, // only the background selected
        {"layer.Remove", 2, {}, {}, true},
        {"layer.Remove", 2, {}, {LO::loPreventLayerDelete}, false},
        {"layer.SendBackward", 2, {}, {}, true}, // a shape at 2 may go to 1
        {"layer.SendToBack", 1, {}, {}, true},   // an image at 1 may go to 0
        {"layer.SendToBack", 1, {}, {LO::loProtectBackground}, false},
        {"layer.BringForward", 3, {}, {}, false}, // already on top
        {"layer.BringToFront", 2, {}, {}, true},
        {"layer.SelectAll", 0, {}, {}, true},
        {"layer.Group", 2, {}, {}, false},
        {"layer.Group", 2, {3}, {}, true},
        {"layer.Ungroup", 2, {}, {}, false}, // in no group
        {"layer.CropBackground", 0, {}, {}, false},
        {"layer.CropBackground", 3, {}, {}, true},
        {"layer.Properties", 0, {}, {}, true},
        {"layer.AlignLeftEdges", 2, {}, {}, false},
        {"layer.AlignLeftEdges", 2, {1}, {}, true},
        {"layer.MatchHeight", 2, {1, 3}, {}, true},
        {"layer.Save", 0, {}, {}, false}, // no file name yet
    };
    for (const TCase& c : cases) {
        v->SetLayerOptions(DefaultLayerOptions());
        for (LO o : c.Options)
            SetOption(o, true);
        Pick(c.Current, c.AlsoSelected);
        EXPECT_EQ(Enabled(c.Row), c.Enabled) << c.Row << " current " << c.Current;
    }
    // The shape moved down to 1: neither send-back command may run, with or without the
    // protected background.
    Pick(2);
    ASSERT_TRUE(Run("layer.SendBackward"));
    ASSERT_EQ(Names(), (std::vector<std::string>{"background", "shape", "image", "text"}));
    Pick(1);
    EXPECT_FALSE(Enabled("layer.SendBackward"));
    EXPECT_FALSE(Enabled("layer.SendToBack"));
    // Grouped layers may be ungrouped.
    Pick(2, {3});
    ASSERT_TRUE(Run("layer.Group"));
    Pick(3);
    EXPECT_TRUE(Enabled("layer.Ungroup"));
    // No view: nothing is enabled and nothing runs.
    TComponent other(nullptr);
    for (const TRSCommand* row : Commands().WithPrefix("layer.")) {
        EXPECT_FALSE(CommandEnabled(*row, TRSCommandContext{&other, nullptr})) << row->Name;
        EXPECT_FALSE(CommandEnabled(*row, TRSCommandContext{nullptr, nullptr})) << row->Name;
    }
}

// Send to Back: an image layer goes to 0 and becomes the background, unless the background is
// protected; a shape layer stops at 1 either way.
TEST_F(LayerCommands, SendToBackPlacesByKindAndProtection) {
    struct TCase {
        bool Protect;
        int32_t Layer;
        std::vector<std::string> After;
    };
    const std::vector<TCase> cases{
        {false, 1, {"image", "background", "shape", "text"}},
        {true, 1, {"background", "image", "shape", "text"}}, // not enabled: stays
        {false, 2, {"background", "shape", "image", "text"}},
        {true, 2, {"background", "shape", "image", "text"}},
        {true, 3, {"background", "text", "image", "shape"}},
    };
    for (const TCase& c : cases) {
        v = test::OffscreenView(200, 160);
        BuildFourLayers(*v);
        SetOption(LO::loProtectBackground, c.Protect);
        Pick(c.Layer);
        if (Enabled("layer.SendToBack")) {
            ASSERT_TRUE(Run("layer.SendToBack"));
        }
        EXPECT_EQ(Names(), c.After) << "layer " << c.Layer << (c.Protect ? " protected" : "");
    }
}

// With the code's changes recorded, each command leaves one undo entry with its caption, and
// undoing it gives back the merged picture byte for byte and the layers that were current and
// selected before.
TEST_F(LayerCommands, EachCommandIsOneUndoStepBackToTheSamePicture) {
    struct TCase {
        const char* Row;
        int32_t Current;
        std::vector<int32_t> AlsoSelected;
        const char* Caption;
    };
    const std::vector<TCase> cases{
        {"layer.Merge", 2, {1}, "Merge Layers"},
        {"layer.MergeToBackground", 1, {}, "Merge Layers"},
        {"layer.MergeAll", 1, {}, "Merge Layers"},
        {"layer.Remove", 2, {}, "Remove Layer"},
        {"layer.SendToBack", 3, {}, "Arrange Layers"},
        {"layer.SendBackward", 3, {}, "Arrange Layers"},
        {"layer.BringForward", 1, {}, "Arrange Layers"},
        {"layer.BringToFront", 1, {}, "Arrange Layers"},
        {"layer.CropBackground", 3, {}, "Crop Background to Selection"},
        {"layer.AlignLeftEdges", 2, {1, 3}, "Move Layers"},
        {"layer.MatchWidth", 2, {1, 3}, "Resize Layers"},
        {"layer.Add", 1, {}, "New Image Layer"},
    };
    for (const TCase& c : cases) {
        v = test::OffscreenView(200, 160);
        BuildFourLayers(*v);
        TRastrumProc& proc = ProcOf(*v);
        SetOption(LO::loAutoUndoChangesByCode, true);
        SetOption(LO::loAutoPromptForImage, false);
        Pick(c.Current, c.AlsoSelected);
        const std::string before = MergedPng();
        const std::string selected = Selection();
        const int32_t entries = proc.UndoCount();
        ASSERT_TRUE(Enabled(c.Row)) << c.Row;
        ASSERT_TRUE(Run(c.Row)) << c.Row;
        ASSERT_EQ(proc.UndoCount(), entries + 1) << c.Row;
        EXPECT_EQ(proc.UndoCaptions(0), c.Caption) << c.Row;
        proc.Undo(false);
        EXPECT_TRUE(MergedPng() == before) << c.Row << ": the merged picture differs after Undo";
        EXPECT_EQ(Selection(), selected) << c.Row << ": the selection differs after Undo";
    }
}

// Save with a JPEG name writes the merged picture, the same file LayersSaveMergedTo writes
// (Pillow reads it at the background's size), keeps the four layers and clears Modified.
TEST_F(LayerCommands, SaveIntoAFormatWithoutLayersWritesTheMergedPicture) {
    RS_REQUIRE_PYTHON("PIL.Image");
    const std::string out = tmp.File("out.jpg"), ref = tmp.File("ref.jpg");
    v->IO().Params().SetFileName(out);
    v->SetModified(true);
    auto params = Commands().Find("layer.Save")->MakeParams();
    ASSERT_TRUE(Enabled("layer.Save", params.get()));
    ASSERT_TRUE(Run("layer.Save", params.get()));
    EXPECT_EQ(v->LayersCount(), 4);
    EXPECT_FALSE(v->Modified());
    EXPECT_EQ(params->FieldText("FileName"), out);
    EXPECT_FALSE(Enabled("layer.Save", params.get())); // unchanged since
    ASSERT_TRUE(v->LayersSaveMergedTo(ref));
    EXPECT_TRUE(test::ReadAll(out) == test::ReadAll(ref));
    std::string size;
    ASSERT_EQ(test::RunToolCapture({test::FindPython("PIL.Image"), "-c",
                                    "import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
                                    "print(im.format, im.size[0], im.size[1])",
                                    out},
                                   size),
              0);
    EXPECT_EQ(size, "JPEG 80 60\n");
}

// A layer file written by Save As and read back by Open gives the same stack; the open
// forgets the old steps.
TEST_F(LayerCommands, LayerFileSavedAndReopenedRestoresTheStack) {
    const std::string file = tmp.File("stack.rsn");
    v->LayersDeselectAll(); // which layer is selected is no part of the stack compared
    const auto saved = test::StackRecords(*v);
    auto params = Commands().Find("layer.SaveAs")->MakeParams();
    ASSERT_TRUE(params->SetFieldText("LockToRSN", "True"));
    fAnswers = {file};
    ASSERT_TRUE(Run("layer.SaveAs", params.get()));
    ASSERT_EQ(fRequests.size(), 1u);
    EXPECT_TRUE(fRequests[0].Save);
    EXPECT_EQ(fRequests[0].LimitToFileType, ft::RSN);
    EXPECT_EQ(fRequests[0].DefaultFileType, ft::RSN);

    auto other = test::OffscreenView(200, 160);
    std::swap(v, other);
    TRastrumProc& proc = ProcOf(*v);
    v->LayersAdd(TRSLayerKind::rslkShape);
    proc.SaveUndo("step", TRSUndoSource::rsuLayer, true, 0);
    ASSERT_EQ(proc.UndoCount(), 1);
    fAnswers = {file};
    auto openParams = Commands().Find("layer.Open")->MakeParams();
    ASSERT_TRUE(Run("layer.Open", openParams.get()));
    v->LayersDeselectAll();
    EXPECT_TRUE(test::SameStack(test::StackRecords(*v), saved));
    EXPECT_EQ(proc.UndoCount(), 0);
    EXPECT_EQ(openParams->FieldText("FileName"), file);
}

// A file that does not load leaves the view's undo steps and the last opened name as they
// were and tells the user; a cancelled dialog does nothing at all.
TEST_F(LayerCommands, AFailedOpenKeepsUndoAndTheLastName) {
    const std::string bad = tmp.File("bad.rsn");
    test::WriteAll(bad, "RASTRUMLAYERS not really");
    TRastrumProc& proc = ProcOf(*v);
    proc.SaveUndo("step", TRSUndoSource::rsuLayer, true, 0);
    const auto stack = test::StackRecords(*v);
    auto params = Commands().Find("layer.Open")->MakeParams();
    ASSERT_TRUE(params->SetFieldText("FileName", "earlier.rsn"));
    TScopedDialogs dialogs;
    dialogs->AnswerMessage(TModalResult::mrOk);
    fAnswers = {bad};
    EXPECT_FALSE(Run("layer.Open", params.get()));
    EXPECT_EQ(proc.UndoCount(), 1);
    EXPECT_EQ(proc.UndoCaptions(0), "step");
    EXPECT_EQ(params->FieldText("FileName"), "earlier.rsn");
    EXPECT_TRUE(test::SameStack(test::StackRecords(*v), stack));
    ASSERT_EQ(dialogs->Requests().size(), 1u);
    EXPECT_NE(dialogs->Requests()[0].Message.find(bad), std::string::npos);
    fAnswers.clear(); // cancelled
    EXPECT_FALSE(Run("layer.Open", params.get()));
    EXPECT_EQ(proc.UndoCount(), 1);
    EXPECT_EQ(dialogs->Requests().size(), 1u);
}

// A save that cannot write its file leaves the image changed and the name as it was, whether
// the merged picture or the I/O component writes it.
TEST_F(LayerCommands, AFailedSaveKeepsModified) {
    for (const std::string name : {"out.jpg", "out.rsn"}) {
        const std::string file = tmp.File("missing-folder/" + name);
        v->IO().Params().SetFileName(file);
        v->SetModified(true);
        auto params = Commands().Find("layer.Save")->MakeParams();
        TScopedDialogs dialogs;
        dialogs->AnswerMessage(TModalResult::mrOk);
        bool saved = true;
        try {
            saved = Run("layer.Save", params.get());
        } catch (const std::exception&) {
            saved = false;
        }
        EXPECT_FALSE(saved) << name;
        EXPECT_TRUE(v->Modified()) << name;
        EXPECT_EQ(params->FieldText("FileName"), "") << name;
        EXPECT_FALSE(FileExists(file)) << name;
    }
}

// Save of a file in a format this program only reads asks for a name, as Save As does, and
// never writes over the original in another format.
TEST_F(LayerCommands, SaveOfAReadOnlyFormatAsksForAName) {
    const std::string original = tmp.File("shot.cr2"), chosen = tmp.File("shot.rsn");
    ASSERT_FALSE(TRastrumIO::CanWriteFileType(TRastrumIO::FileNameToFileType(original, false, true), true));
    test::WriteAll(original, "camera bytes");
    v->IO().Params().SetFileName(original);
    v->SetModified(true);
    auto params = Commands().Find("layer.Save")->MakeParams();
    fAnswers = {chosen};
    ASSERT_TRUE(Run("layer.Save", params.get()));
    ASSERT_EQ(fRequests.size(), 1u);
    EXPECT_TRUE(fRequests[0].Save);
    EXPECT_EQ(test::ReadAll(original), "camera bytes");
    EXPECT_TRUE(FileExists(chosen));
    EXPECT_EQ(params->FieldText("FileName"), chosen);
    EXPECT_FALSE(v->Modified());
}

} // namespace layer_commands_test
} // namespace rs
