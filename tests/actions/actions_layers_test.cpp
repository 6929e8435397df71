// The layer management actions on views made offscreen: the table's values on every class, the
// checked-in state table (every action against every view state), one undo step per command
// through the auto-undo bracket, the bracket across an exception, the add family, the mouse's
// layer modes and a failed open that fires nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "actions.h"
#include "dialogs.h"
#include "file_util.h"
#include "formhost.h"
#include "layer_stack_util.h"
#include "offscreen_view.h"
#include "pdf_viewer_kind.h"
#include "qtapp.h"
#include "rastrumio.h"
#include "rastrumproc.h"
#include "rsbrushprops.h"
#include "rsformats.h"
#include "rslayercommands.h"
#include "rssettings.h"
#include "rsviewhooks.h"
#include "rsviewtools_register.h"
#include "rsxactionslayers.h"
#include "rsxlayers.h"

namespace rs {
namespace actions_layers_test {

using LO = TRSLayerOption;
using ML = TRSMouseInteractLayerItems;
using MI = TRSMouseInteractItems;

constexpr TRSInteractionTool kPdfKey{63};

class LayerActions : public test::TLayerStackTest {
  protected:
    void SetUp() override {
        EnsureGuiApplication();
        RegisterViewTools(); // the layer modes' tools
        test::TLayerStackTest::SetUp();
        RegisterLayerCommands();
    }
    void TearDown() override { UnregisterLayerCommands(); }

  public:
    // Layer 0 W x H filled with Color (a blank canvas when Color is white and Modified is off).
    static std::unique_ptr<TRastrumView> ImageView(int32_t W, int32_t H, uint32_t Color) {
        auto v = test::OffscreenView(200, 160);
        v->RSBitmap()->Allocate(W, H, TRSPixelFormat::rs24RGB);
        v->RSBitmap()->Fill(static_cast<double>(Color));
        v->SetModified(false);
        v->Update();
        return v;
    }
    // Background 80 x 60 and three layers of the kinds given; Current current and selected
    // alone (with Also selected besides).
    static std::unique_ptr<TRastrumView> FourLayers(std::vector<TRSLayerKind> Kinds, int32_t Current,
                                                    std::vector<int32_t> Also = {}) {
        auto v = ImageView(80, 60, 0x00FF0000);
        int32_t x = 5;
        for (TRSLayerKind k : Kinds) {
            if (k == TRSLayerKind::rslkImage) {
                TRSBitmap red;
                red.Allocate(30, 20, TRSPixelFormat::rs24RGB);
                red.Fill(static_cast<double>(0x000000FF));
                v->LayersAdd(&red, x, 5, true);
            } else {
                v->LayersAdd(k, x, 10, 30, 30);
            }
            x += 12;
        }
        v->LayersDeselectAll();
        v->SetLayersCurrentEx(Current, false, true, false);
        v->GetLayer(Current)->SetSelected(true);
        for (int32_t i : Also)
            v->GetLayer(i)->SetSelected(true);
        v->Update();
        return v;
    }
    static void SetOption(TRastrumView& V, LO Option, bool On) {
        TRSLayerOptions o = V.LayerOptions();
        V.SetLayerOptions(On ? o.Include(Option) : o.Exclude(Option));
    }
    // Every layer's record with the selection left out (which layers are selected is no
    // content an undo step has to give back).
    static std::vector<std::string> RecordsUnselected(TRastrumView& V) {
        std::vector<bool> selected;
        for (int32_t i = 0; i < V.LayersCount(); ++i) {
            selected.push_back(V.GetLayer(i)->Selected());
            V.GetLayer(i)->SetSelected(false);
        }
        auto out = test::StackRecords(V);
        for (int32_t i = 0; i < V.LayersCount(); ++i)
            V.GetLayer(i)->SetSelected(selected[static_cast<size_t>(i)]);
        return out;
    }
    static std::string MergedPng(TRastrumView& V) {
        TMemoryStream s;
        EXPECT_TRUE(V.LayersSaveMergedTo(s, ft::PNG));
        return std::string(static_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
    }
};

// Every class carries its table entry: caption (with "..." for a dialog) and hint in the
// current language, picture, type, properties and shortcut, and its row is registered; the
// shortcuts are the class library's codes and the row's keys.
TEST_F(LayerActions, TableValuesReachEveryClass) {
    for (const TRSLayerActionDef& d : LayerActionDefs()) {
        auto a = CreateLayerAction(d.Def.ClassName, nullptr);
        ASSERT_NE(a, nullptr) << d.Def.ClassName;
        EXPECT_EQ(a->Caption(), GetMsgWord(d.Def.Caption) + (d.Def.Dots ? "..." : "")) << d.Def.ClassName;
        EXPECT_EQ(a->Hint(), GetMsgWord(d.Def.Hint)) << d.Def.ClassName;
        EXPECT_EQ(a->ImageIndex(), d.Def.ImageIndex) << d.Def.ClassName;
        EXPECT_EQ(a->ShortCut(), d.Def.ShortCut) << d.Def.ClassName;
        EXPECT_EQ(a->ActionType(), d.Def.Type) << d.Def.ClassName;
        EXPECT_TRUE(a->ActionProperties() == d.Def.Props) << d.Def.ClassName;
        EXPECT_FALSE(a->DisableIfNoHandler()) << d.Def.ClassName;
        ASSERT_NE(a->CommandRow(), nullptr) << d.Def.ClassName;
        // Run by code with no view to act on: nothing happens.
        EXPECT_NO_THROW(a->ExecuteTarget(nullptr)) << d.Def.ClassName;
        if (d.Def.ShortCut != 0) {
            ASSERT_EQ(a->CommandRow()->Keys.Sequences.size(), 1u) << d.Def.ClassName;
            EXPECT_EQ(ShortCutToKeySequence(d.Def.ShortCut), a->CommandRow()->Keys.Sequences[0])
                << d.Def.ClassName;
            EXPECT_EQ(KeySequenceToShortCut(a->CommandRow()->Keys.Sequences[0]), d.Def.ShortCut)
                << d.Def.ClassName;
        }
    }
    struct TKey {
        const char* Class;
        TShortCut Code;
    };
    for (const TKey& k :
         {TKey{"TRastrumViewLayersPromptToOpen", 0x404F}, TKey{"TRastrumViewLayersSave", 0x4053},
          TKey{"TRastrumViewLayersPromptToSave", 0xC053},
          TKey{"TRastrumViewLayersShowPropertiesDialog", 0x800D}})
        EXPECT_EQ(FindLayerActionDef(k.Class).Def.ShortCut, k.Code) << k.Class;
    // The add family: the kind's caption, "New Layer" on the base whatever kind it is given.
    TRastrumViewLayersAdd add;
    add.SetLayerKind(TRSLayerKind::rslkText);
    EXPECT_EQ(add.LayerKind(), TRSLayerKind::rslkText);
    EXPECT_EQ(add.Caption(), GetMsgWord(TMsgLanguageWords::RSMsg_NewLayer));
    TRastrumViewTextLayersAdd text;
    text.SetLayerKind(TRSLayerKind::rslkShape);
    EXPECT_EQ(text.LayerKind(), TRSLayerKind::rslkText);
    EXPECT_EQ(text.DefaultText(), "Double-click to edit text");
    EXPECT_EQ(TRastrumViewShapeLayersAdd().Shape(), TRSShape::rssRectangle);
    EXPECT_TRUE(TRastrumViewLayersSave().EnableOnlyWhenChanged());
    EXPECT_EQ(TRastrumViewLayersCropBackground().FillAlpha(), 255);
    EXPECT_TRUE(TRastrumViewMouseCreateImageLayers().PromptForImage());
    EXPECT_TRUE(TRastrumViewMouseInteractLayers::CreateEx<TRastrumViewMouseEditLayers>(nullptr, true)
                    ->AllowPointEditing());
}

// The view states of the state table, by name.
std::unique_ptr<TRastrumView> MakeState(const std::string& Name) {
    using enum TRSLayerKind;
    const std::vector<TRSLayerKind> mixed{rslkImage, rslkShape, rslkText};
    const std::vector<TRSLayerKind> points{rslkLine, rslkPolyline, rslkAngle};
    if (Name == "empty")
        return LayerActions::ImageView(1, 1, 0x00FFFFFF);
    if (Name == "blank")
        return LayerActions::ImageView(640, 480, 0x00FFFFFF);
    if (Name == "image" || Name == "image_sel" || Name == "pdf") {
        auto v = LayerActions::ImageView(640, 480, 0x00336699);
        v->SetModified(true);
        if (Name == "image_sel")
            v->Select(10, 10, 50, 40);
        if (Name == "pdf") {
            test::RegisterPdfViewerKind(kPdfKey);
            v->UserInteraction(kPdfKey)->SetEnabled(true);
        }
        return v;
    }
    if (Name == "layers_background")
        return LayerActions::FourLayers(mixed, 0);
    if (Name == "layers_image")
        return LayerActions::FourLayers(mixed, 1);
    if (Name == "layers_shape")
        return LayerActions::FourLayers(mixed, 2);
    if (Name == "layers_text")
        return LayerActions::FourLayers(mixed, 3);
    if (Name == "layers_two_selected")
        return LayerActions::FourLayers(mixed, 3, {2});
    if (Name == "layers_line")
        return LayerActions::FourLayers(points, 1);
    if (Name == "layers_polyline")
        return LayerActions::FourLayers(points, 2);
    if (Name == "layers_angle")
        return LayerActions::FourLayers(points, 3);
    if (Name == "shape_at_1")
        return LayerActions::FourLayers({rslkShape, rslkImage, rslkText}, 1);
    if (Name == "protected_image" || Name == "protected_text") {
        auto v = LayerActions::FourLayers(mixed, Name == "protected_image" ? 1 : 3);
        LayerActions::SetOption(*v, TRSLayerOption::loProtectBackground, true);
        return v;
    }
    if (Name == "prevent_delete") {
        auto v = LayerActions::FourLayers(mixed, 2);
        LayerActions::SetOption(*v, TRSLayerOption::loPreventLayerDelete, true);
        return v;
    }
    if (Name == "grouped") {
        auto v = LayerActions::FourLayers(mixed, 3, {2});
        v->LayersGroup(true);
        return v;
    }
    if (Name == "file_changed" || Name == "file_unchanged") {
        auto v = LayerActions::FourLayers(mixed, 3);
        v->IO().Params().SetFileName("/nowhere/picture.rsn");
        v->SetModified(Name == "file_changed");
        return v;
    }
    if (Name == "mode_edit" || Name == "mode_shape") {
        auto v = LayerActions::FourLayers(mixed, 3);
        TRSMouseInteractLayers l{ML::mlMoveLayers, ML::mlResizeLayers, ML::mlRotateLayers};
        if (Name == "mode_shape")
            l.Include(ML::mlCreateShapeLayers);
        v->SetMouseInteractLayers(l);
        return v;
    }
    return nullptr;
}

// The live table: "class state enabled checked visible" per line, in the order of the checked-in
// file.
std::string LiveStates(const std::vector<std::string>& States) {
    std::ostringstream out;
    for (const TRSLayerActionDef& d : LayerActionDefs())
        for (const std::string& s : States) {
            auto v = MakeState(s);
            EXPECT_NE(v, nullptr) << s;
            auto a = CreateLayerAction(d.Def.ClassName, nullptr);
            if (v == nullptr)
                continue;
            EXPECT_TRUE(a->HandlesTarget(v.get()));
            a->UpdateTarget(v.get());
            out << d.Def.ClassName << '\t' << s << '\t' << a->Enabled() << '\t' << a->Checked() << '\t'
                << a->Visible() << '\n';
            a.reset();
            v.reset();
            if (s == "pdf")
                UnregisterInteractionToolKind(kPdfKey);
        }
    return out.str();
}

// Enabled, Checked and Visible of every action in every state, against the table derived from
// the commands' rules (tests/actions/data/laymgmt_states.tsv, written by laymgmt_states.py
// beside it; RS_WRITE_LAYER_STATES=<file> writes the live table for review).
TEST_F(LayerActions, StateTable) {
    const std::string path = std::string(RS_TEST_DATA) + "/../actions/data/laymgmt_states.tsv";
    std::ifstream in(path);
    ASSERT_TRUE(in) << path;
    std::string line, expected;
    std::vector<std::string> states;
    std::getline(in, line); // header
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        expected += line + "\n";
        const size_t a = line.find('\t'), b = line.find('\t', a + 1);
        const std::string state = line.substr(a + 1, b - a - 1);
        if (std::find(states.begin(), states.end(), state) == states.end())
            states.push_back(state);
    }
    const std::string live = LiveStates(states);
    if (const char* out = std::getenv("RS_WRITE_LAYER_STATES"))
        test::WriteAll(out, "class\tstate\tenabled\tchecked\tvisible\n" + live);
    std::istringstream l(live), e(expected);
    std::string ll, el;
    int lineNo = 1;
    while (std::getline(e, el)) {
        ++lineNo;
        ASSERT_TRUE(std::getline(l, ll)) << "the live table ends before line " << lineNo;
        EXPECT_EQ(ll, el) << "line " << lineNo;
    }
    EXPECT_FALSE(std::getline(l, ll)) << "the live table has more lines: " << ll;
}

// Through the actions, with undo recorded for the user's layer edits only (not the code's),
// each command leaves one entry with its caption, and Undo gives back the merged picture byte
// for byte.
TEST_F(LayerActions, EachCommandRecordsOneUndoStep) {
    using enum TRSLayerKind;
    struct TCase {
        const char* Class;
        int32_t Current;
        std::vector<int32_t> Also;
        const char* Caption;
    };
    const std::vector<TCase> cases{
        {"TRastrumViewLayersMerge", 2, {1}, "Merge Layers"},
        {"TRastrumViewLayersMergeToBackground", 1, {}, "Merge Layers"},
        {"TRastrumViewLayersMergeAll", 1, {}, "Merge Layers"},
        {"TRastrumViewLayersRemoveCurrent", 2, {}, "Remove Layer"},
        {"TRastrumViewLayersMoveSendToBack", 3, {}, "Arrange Layers"},
        {"TRastrumViewLayersMoveSendBackward", 3, {}, "Arrange Layers"},
        {"TRastrumViewLayersMoveBringForward", 1, {}, "Arrange Layers"},
        {"TRastrumViewLayersMoveBringToFront", 1, {}, "Arrange Layers"},
        {"TRastrumViewLayersCropBackground", 3, {}, "Crop Background to Selection"},
        {"TRastrumViewLayersAlignLeftEdges", 2, {1, 3}, "Move Layers"},
        {"TRastrumViewLayersMatchHeight", 2, {1, 3}, "Resize Layers"},
        {"TRastrumViewShapeLayersAdd", 1, {}, "New Shape Layer"},
        {"TRastrumViewTextLayersAdd", 1, {}, "New Text Layer"},
        {"TRastrumViewLayersGroup", 2, {3}, "Group Layers"},
    };
    for (const TCase& c : cases) {
        auto v = FourLayers({rslkImage, rslkShape, rslkText}, c.Current, c.Also);
        TRastrumProc& proc = ProcOf(*v);
        ASSERT_TRUE(v->LayerOptions().Contains(LO::loAutoUndoChangesByUser));
        ASSERT_FALSE(v->LayerOptions().Contains(LO::loAutoUndoChangesByCode));
        const TRSLayerOptions options = v->LayerOptions();
        const std::string before = MergedPng(*v);
        const auto records = RecordsUnselected(*v);
        auto a = CreateLayerAction(c.Class, nullptr);
        a->UpdateTarget(v.get());
        ASSERT_TRUE(a->Enabled()) << c.Class;
        a->ExecuteTarget(v.get());
        ASSERT_EQ(proc.UndoCount(), 1) << c.Class;
        EXPECT_EQ(proc.UndoCaptions(0), c.Caption) << c.Class;
        EXPECT_TRUE(v->LayerOptions() == options) << c.Class << ": the bracket left the options changed";
        proc.Undo(false);
        EXPECT_TRUE(MergedPng(*v) == before) << c.Class << ": the merged picture differs after Undo";
        EXPECT_TRUE(test::SameStack(RecordsUnselected(*v), records)) << c.Class;
    }
}

bool ThrowingPropertiesDialog(TRastrumView&, int32_t, bool, const std::string&) {
    throw std::runtime_error("dialog failed");
}

// A bracketed command that raises leaves the view's layer options as they were; the error
// reaches the caller and no event follows.
TEST_F(LayerActions, AnExceptionInsideTheBracketRestoresTheOptions) {
    auto v = FourLayers({TRSLayerKind::rslkImage, TRSLayerKind::rslkShape, TRSLayerKind::rslkText}, 2);
    const TRSLayerOptions options = v->LayerOptions();
    int events = 0;
    v->OnActionExecute = [&](TObject*, TObject*, int32_t) { ++events; };
    v->OnLayerNotify = [&](TObject*, int32_t, TRSLayerEvent) { ++events; };
    const TLayerPropertiesDialog previous = SetLayerPropertiesDialog(&ThrowingPropertiesDialog);
    TRastrumViewLayersShowPropertiesDialog a;
    EXPECT_THROW(a.ExecuteTarget(v.get()), std::runtime_error);
    SetLayerPropertiesDialog(previous);
    EXPECT_TRUE(v->LayerOptions() == options);
    EXPECT_FALSE(v->LayerOptions().Contains(LO::loAutoUndoChangesByCode));
    EXPECT_EQ(events, 0);
}

// Send to Back through the action: an image layer to 0 and a shape to 1 without a protected
// background, both to 1 with it; the action's event carries its picture number.
TEST_F(LayerActions, SendToBackIndexes) {
    using enum TRSLayerKind;
    // Layers: 0 background, 1 image, 2 shape, 3 image; Layer current, Also selected besides;
    // Order: the indexes (before the move) of the layers bottom first after it.
    struct TCase {
        bool Protect;
        int32_t Layer;
        std::vector<int32_t> Also;
        std::vector<int32_t> Order;
    };
    const std::vector<TCase> cases{
        {false, 1, {}, {1, 0, 2, 3}}, {true, 1, {}, {0, 1, 2, 3}}, // not enabled: nothing moves
        {false, 2, {}, {0, 2, 1, 3}}, {true, 2, {}, {0, 2, 1, 3}},   {false, 3, {}, {3, 0, 1, 2}},
        {true, 3, {}, {0, 3, 1, 2}},  {false, 3, {2}, {0, 2, 3, 1}}, // a selection holding a shape stops at 1
    };
    for (const TCase& c : cases) {
        auto v = FourLayers({rslkImage, rslkShape, rslkImage}, c.Layer, c.Also);
        SetOption(*v, LO::loProtectBackground, c.Protect);
        std::vector<TRSLayer*> before;
        for (int32_t i = 0; i < 4; ++i)
            before.push_back(v->GetLayer(i));
        int32_t id = -1;
        v->OnActionExecute = [&](TObject*, TObject*, int32_t ID) { id = ID; };
        TRastrumViewLayersMoveSendToBack a;
        a.UpdateTarget(v.get());
        if (a.Enabled())
            a.ExecuteTarget(v.get());
        std::vector<int32_t> order;
        for (int32_t i = 0; i < v->LayersCount(); ++i)
            order.push_back(static_cast<int32_t>(std::find(before.begin(), before.end(), v->GetLayer(i)) -
                                                 before.begin()));
        EXPECT_EQ(order, c.Order) << "layer " << c.Layer << (c.Protect ? " protected" : "");
        EXPECT_EQ(id, a.Enabled() ? 91 : -1);
    }
}

// The layer modes: on and off again, zoom and scroll once nothing is left, point editing keeps
// "Edit Layers" from showing checked, and without the rotation grip the companions stop
// turning layers for good.
TEST_F(LayerActions, MouseModesToggleAndFallBack) {
    auto v = ImageView(80, 60, 0x00FF0000);
    v->SetMouseInteractGeneral(TRSMouseInteract{MI::miScroll});
    v->SetMouseInteractLayers({});
    TRastrumViewMouseCreateShapeLayers shape;
    shape.ExecuteTarget(v.get());
    shape.UpdateTarget(v.get());
    EXPECT_TRUE(shape.Checked());
    EXPECT_TRUE(v->MouseInteractLayers().Contains(ML::mlCreateShapeLayers));
    EXPECT_TRUE(v->MouseInteractGeneral().Empty()); // plain scrolling goes
    shape.ExecuteTarget(v.get());
    shape.UpdateTarget(v.get());
    EXPECT_FALSE(shape.Checked());
    EXPECT_TRUE(v->MouseInteractLayers().Empty());
    EXPECT_TRUE(v->MouseInteractGeneral().Contains(MI::miZoom));
    EXPECT_TRUE(v->MouseInteractGeneral().Contains(MI::miScroll));

    TRastrumViewMouseEditLayers edit;
    edit.SetAllowPointEditing(true);
    edit.ExecuteTarget(v.get());
    edit.UpdateTarget(v.get());
    EXPECT_TRUE(v->MouseInteractLayers().Contains(ML::mlEditLayerPoints));
    EXPECT_FALSE(edit.Checked());

    SetOption(*v, LO::loShowRotationGrip, false);
    auto image = TRastrumViewMouseInteractLayers::CreateEx<TRastrumViewMouseCreateImageLayers>(nullptr, true);
    image->SetPromptForImage(false);
    image->ExecuteTarget(v.get());
    EXPECT_FALSE(v->MouseInteractLayers().Contains(ML::mlRotateLayers));
    EXPECT_TRUE(v->MouseInteractLayers().Contains(ML::mlMoveLayers));
    EXPECT_FALSE(v->LayerOptions().Contains(LO::loAutoPromptForImage));
    image->ExecuteTarget(v.get()); // off
    SetOption(*v, LO::loShowRotationGrip, true);
    image->ExecuteTarget(v.get()); // on again, the grip back: still no turning
    EXPECT_FALSE(v->MouseInteractLayers().Contains(ML::mlRotateLayers));
}

// A file that does not load: no notification, no event, the last name kept, the undo steps
// kept; a cancelled image prompt of "New Image Layer" adds nothing and fires nothing.
TEST_F(LayerActions, NothingFollowsAFailedOpenOrACancelledPrompt) {
    auto v = FourLayers({TRSLayerKind::rslkImage, TRSLayerKind::rslkShape, TRSLayerKind::rslkText}, 2);
    TRastrumProc& proc = ProcOf(*v);
    proc.SaveUndo("step", TRSUndoSource::rsuLayer, true, 0);
    int events = 0;
    v->OnActionExecute = [&](TObject*, TObject*, int32_t) { ++events; };
    v->OnLayerNotify = [&](TObject*, int32_t, TRSLayerEvent) { ++events; };
    const std::string bad = tmp.File("bad.png");
    test::WriteAll(bad, "\x89PNG\r\n\x1a\n broken");
    std::vector<std::string> answers{bad};
    const TIOFileDialog previous =
        SetIOFileDialog([&](TRastrumIO&, const TIOFileDialogRequest&, int32_t& Frame) {
            Frame = 0;
            std::string a = answers.empty() ? std::string() : answers.front();
            if (!answers.empty())
                answers.erase(answers.begin());
            return a;
        });
    TScopedDialogs dialogs;
    dialogs->AnswerMessage(TModalResult::mrOk);
    TRastrumViewLayersPromptToOpen open;
    open.ExecuteTarget(v.get());
    EXPECT_EQ(events, 0);
    EXPECT_EQ(open.Filename(), "");
    EXPECT_EQ(proc.UndoCount(), 1);
    EXPECT_EQ(dialogs->Requests().size(), 1u);

    SetOption(*v, LO::loAutoPromptForImage, true);
    TRastrumViewImageLayersAdd add;
    add.ExecuteTarget(v.get()); // the prompt is cancelled (no answer left)
    EXPECT_EQ(v->LayersCount(), 4);
    EXPECT_EQ(events, 0);
    EXPECT_FALSE(v->LayerOptions().Contains(LO::loAutoUndoChangesByCode));
    SetIOFileDialog(previous);
}

// Save As a layer file and Open it again through the actions: the stack comes back, each action
// keeps the file as its Filename, Save As fires OnActionExecute with its picture number and Open
// the layer notification rslAction for the current layer.
TEST_F(LayerActions, LayerFileThroughSaveAsAndOpen) {
    auto v = FourLayers({TRSLayerKind::rslkImage, TRSLayerKind::rslkShape, TRSLayerKind::rslkText}, 2);
    v->LayersDeselectAll();
    const auto saved = test::StackRecords(*v);
    const std::string file = tmp.File("stack.rsn");
    std::vector<std::string> answers{file, file};
    const TIOFileDialog previous =
        SetIOFileDialog([&](TRastrumIO&, const TIOFileDialogRequest&, int32_t& Frame) {
            Frame = 0;
            std::string a = answers.empty() ? std::string() : answers.front();
            if (!answers.empty())
                answers.erase(answers.begin());
            return a;
        });
    std::vector<int32_t> ids;
    v->OnActionExecute = [&](TObject*, TObject*, int32_t ID) { ids.push_back(ID); };
    TRastrumViewLayersPromptToSave saveAs;
    saveAs.SetLockToRSN(true);
    saveAs.ExecuteTarget(v.get());
    EXPECT_EQ(saveAs.Filename(), file);
    EXPECT_EQ(ids, std::vector<int32_t>{9});

    auto w = ImageView(10, 10, 0x00FFFFFF);
    std::vector<TRSLayerEvent> events;
    w->OnLayerNotify = [&](TObject*, int32_t, TRSLayerEvent E) { events.push_back(E); };
    TRastrumViewLayersPromptToOpen open;
    open.ExecuteTarget(w.get());
    SetIOFileDialog(previous);
    EXPECT_EQ(open.Filename(), file);
    EXPECT_EQ(events, std::vector<TRSLayerEvent>{TRSLayerEvent::rslAction});
    w->LayersDeselectAll();
    EXPECT_TRUE(test::SameStack(test::StackRecords(*w), saved));
}

// "Layer Properties..." through the real dialog: OK records one "Layer Properties" step and
// fires nothing; the bracket leaves the options as they were.
TEST_F(LayerActions, LayerPropertiesThroughTheDialog) {
    RegisterAdjustDialogsUnit();
    auto v = FourLayers({TRSLayerKind::rslkImage, TRSLayerKind::rslkShape, TRSLayerKind::rslkText}, 2);
    TRastrumProc& proc = ProcOf(*v);
    const TRSLayerOptions options = v->LayerOptions();
    int events = 0;
    v->OnActionExecute = [&](TObject*, TObject*, int32_t) { ++events; };
    TFormHost::SetAutomation([](TFormHost& H) {
        H.UserSelectTab(1);
        H.UserSetPosition("trkOpacity", 30);
        H.UserClick("btnOK");
    });
    TRastrumViewLayersShowPropertiesDialog a;
    a.UpdateTarget(v.get());
    ASSERT_TRUE(a.Enabled());
    a.ExecuteTarget(v.get());
    TFormHost::SetAutomation(nullptr);
    EXPECT_DOUBLE_EQ(v->GetLayer(2)->Opacity(), 0.3);
    ASSERT_EQ(proc.UndoCount(), 1);
    EXPECT_EQ(proc.UndoCaptions(0), "Layer Properties");
    EXPECT_TRUE(v->LayerOptions() == options);
    EXPECT_EQ(events, 0);
}

// The add family with the new-layer dialog: the dialog sees the action's shape and text as the
// settings' defaults, which are put back afterwards; Cancel adds nothing, OK adds the layer;
// nothing is fired either way.
TEST_F(LayerActions, NewLayerDialogTakesTheActionsDefaults) {
    RegisterAdjustDialogsUnit();
    auto v = FourLayers({TRSLayerKind::rslkImage, TRSLayerKind::rslkShape, TRSLayerKind::rslkText}, 1);
    TRSRastrumGlobalSettings& settings = *GetGlobalSettings();
    const TRSShape shapeBefore = settings.DefaultLayerShape();
    const std::string textBefore = settings.DefaultLayerText();
    int events = 0;
    v->OnActionExecute = [&](TObject*, TObject*, int32_t) { ++events; };
    v->OnLayerNotify = [&](TObject*, int32_t, TRSLayerEvent) { ++events; };
    struct TCase {
        bool Confirm;
        int32_t Count;
    };
    for (const TCase c : {TCase{false, 4}, TCase{true, 5}}) {
        TRSShape seenShape = TRSShape::rssEllipse;
        std::string caption;
        TFormHost::SetAutomation([&](TFormHost& H) {
            seenShape = GetGlobalSettings()->DefaultLayerShape();
            caption = H.Caption;
            H.UserClick(c.Confirm ? "btnOK" : "btnCancel");
        });
        TRastrumViewShapeLayersAdd add;
        add.SetShape(TRSShape::rssStar5);
        add.SetUseNewLayerDialog(true);
        add.ExecuteTarget(v.get());
        TFormHost::SetAutomation(nullptr);
        EXPECT_EQ(seenShape, TRSShape::rssStar5);
        EXPECT_EQ(caption, "New Shape Layer");
        EXPECT_EQ(v->LayersCount(), c.Count) << c.Confirm;
        EXPECT_EQ(settings.DefaultLayerShape(), shapeBefore);
        EXPECT_EQ(settings.DefaultLayerText(), textBefore);
    }
    EXPECT_EQ(events, 0);

    std::string seenText;
    TFormHost::SetAutomation([&](TFormHost& H) {
        seenText = GetGlobalSettings()->DefaultLayerText();
        H.UserClick("btnCancel");
    });
    TRastrumViewTextLayersAdd text;
    text.SetDefaultText("greeting");
    text.SetUseNewLayerDialog(true);
    text.ExecuteTarget(v.get());
    TFormHost::SetAutomation(nullptr);
    EXPECT_EQ(seenText, "greeting");
    EXPECT_EQ(settings.DefaultLayerText(), textBefore);
}

} // namespace actions_layers_test
} // namespace rs
