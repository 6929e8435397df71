// The mode and tool switches of the view as command rows: a mode switched on beside the modes
// that survive it, or alone when exclusive; switched off by a second run unless deselecting is
// barred, with zoom and scroll as the fall-back; tools switched on and off giving back both
// interaction sets exactly; the brush size stepped or asked for; a colour handed to its places.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dialogs.h"
#include "rscommands.h"
#include "rsvectorizedselection.h"
#include "rsviewtools_keys.h"
#include "rsviewtools_modes.h"
#include "rsxbrushtool.h"
#include "rsxfilltool.h"
#include "rsxlayers_layer.h"
#include "rsxrotatetool.h"
#include "tool_view.h"

namespace rs::test::view_mode_switch_test {

using enum TRSMouseInteractItems;
using L = TRSMouseInteractLayerItems;
using G_t = TRSMouseInteract;
using L_t = TRSMouseInteractLayers;

// Each command row gets the view as its first argument and a parameter record as its second, and
// the outcome is read back from the view's two interaction sets. ViewToolSwitches builds on the
// same helpers.
class ViewModeSwitches : public TToolViewTest {
  protected:
    // Runs the mode row Name on the view with the given switch settings.
    void RunMode(const char* Name, bool Exclusive = false, bool AllowDeselect = true) {
        // The record lives for one run only, so a mode run has nothing but the view's own sets to
        // tell it whether the mode is already on.
        TRSCommandParamsOf<TRSMouseModeParams> p;
        p.Record.Exclusive = Exclusive;
        p.Record.AllowDeselect = AllowDeselect;
        // A failed ASSERT leaves only this helper, not the test that called it, so the
        // expectations after the call still run and report the sets as they stand.
        ASSERT_TRUE(RunCommand(Name, {v.get(), &p}));
    }
    // Both sets are assigned on every call, an empty one included, because the cases of a test
    // share one view and would otherwise start from what the case before left there.
    void SetModes(const G_t& G, const L_t& Layers) {
        v->SetMouseInteractGeneral(G);
        v->SetMouseInteractLayers(Layers);
    }
};

TEST_F(ViewModeSwitches, ModeRunsGiveTheSetsOfTheModeRules) {
    // StartG and StartL are the sets before the run, G and Layers the full sets expected after a
    // single run of Row.
    struct Case {
        const char* What;
        G_t StartG;
        L_t StartL;
        const char* Row;
        bool Exclusive;
        bool AllowDeselect;
        G_t G;
        L_t Layers;
    };
    // The third and fourth cases differ only in AllowDeselect: both start from {miSelect} and run
    // Select, which gives {miZoom, miScroll} when deselecting is allowed and leaves {miSelect}
    // when it is not. The two layer-moving cases show that the rule depends on the mode: Select
    // empties the layer set, while PdfSelect adds its two items and leaves mlMoveLayers in place.
    const Case cases[] = {
        {"a selection beside zoom and scroll keeps the zoom",
         {miZoom, miScroll},
         {},
         "tool.mode.Select",
         false,
         true,
         {miZoom, miSelect},
         {}},
        {"exclusive zoom and scroll clears every other mode",
         {miSelect},
         {L::mlMoveLayers},
         "tool.mode.ZoomAndScroll",
         true,
         true,
         {miZoom, miScroll},
         {}},
        {"a second run switches the mode off; nothing left: zoom and scroll",
         {miSelect},
         {},
         "tool.mode.Select",
         false,
         true,
         {miZoom, miScroll},
         {}},
        {"without deselecting a second run keeps the mode",
         {miSelect},
         {},
         "tool.mode.Select",
         false,
         false,
         {miSelect},
         {}},
        {"a selection mode gives up layer moving",
         {},
         {L::mlMoveLayers, L::mlResizeLayers},
         "tool.mode.Select",
         false,
         true,
         {miSelect},
         {}},
        {"PDF selection beside layer moving keeps it",
         {},
         {L::mlMoveLayers},
         "tool.mode.PdfSelect",
         false,
         true,
         {miPdfSelectText, miPdfSelectRgn},
         {L::mlMoveLayers}},
        {"a measure replaces a selection and keeps the zoom",
         {miZoom, miSelect},
         {},
         "tool.mode.MeasureLength",
         false,
         true,
         {miZoom, miMeasureLength},
         {}},
        {"switching off the active measure falls back to zoom and scroll",
         {miMeasureAngle},
         {},
         "tool.mode.MeasureAngle",
         false,
         true,
         {miZoom, miScroll},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        SetModes(c.StartG, c.StartL);
        RunMode(c.Row, c.Exclusive, c.AllowDeselect);
        // Comparing the bits covers the whole set, so an item left over fails the case just as a
        // missing one does.
        EXPECT_EQ(v->MouseInteractGeneral().ToBits(), c.G.ToBits());
        EXPECT_EQ(v->MouseInteractLayers().ToBits(), c.Layers.ToBits());
    }
}

// This mode stands for two items, so having one of them counts as off. That decides which way the
// next run goes.
TEST_F(ViewModeSwitches, ZoomAndScrollIsOnOnlyWithBothItemsAndDropsMovingScroll) {
    const TRSCommand* row = Commands().Find("tool.mode.ZoomAndScroll");
    ASSERT_NE(row, nullptr);
    SetModes({miZoom}, {});
    EXPECT_FALSE(CommandChecked(*row, {v.get()}));
    SetModes({miZoom, miScroll}, {});
    EXPECT_TRUE(CommandChecked(*row, {v.get()}));
    // Switched off: both items go, and with nothing left the fall-back does not apply to it.
    RunMode("tool.mode.ZoomAndScroll");
    EXPECT_TRUE(v->MouseInteractGeneral().Empty());
    // miScroll is missing here, so the run switches the mode on instead of off: it adds miScroll
    // and takes miMovingScroll out, leaving {miZoom, miScroll}.
    SetModes({miZoom, miMovingScroll}, {});
    RunMode("tool.mode.ZoomAndScroll");
    EXPECT_EQ(v->MouseInteractGeneral().ToBits(), (G_t{miZoom, miScroll}).ToBits());
}

TEST_F(ViewModeSwitches, ModeRowsAskForAnImageViewAndARegisteredTool) {
    // A plain TObject is no image view. The rows must report themselves disabled for it, and a run
    // must return false without doing anything that needs a view.
    TObject other;
    for (const TRSCommand* r : Commands().InCategory("view modes")) {
        SCOPED_TRACE(r->Name);
        EXPECT_FALSE(CommandEnabled(*r, {&other}));
        EXPECT_FALSE(RunCommand(*r, {&other}));
    }
    EXPECT_TRUE(CommandEnabled(*Commands().Find("tool.mode.ColorFill"), {v.get()}));
    // The fill tool's factory taken away: its mode cannot be set.
    RegisterUserInteraction(rsitFill, nullptr);
    // A new view is made after the factory is gone, so it cannot be holding a fill tool created
    // earlier. The fixture's own view was enabled for the same row just before, which shows that
    // the missing factory makes the difference.
    auto bare = ToolView();
    EXPECT_FALSE(CommandEnabled(*Commands().Find("tool.mode.ColorFill"), {bare.get()}));
    // Without the brush tool neither its switch nor the brush size can run, and asking made none.
    RegisterUserInteraction(rsitBrush, nullptr);
    auto noBrush = ToolView();
    EXPECT_FALSE(CommandEnabled(*Commands().Find("tool.toggle.Brush"), {noBrush.get()}));
    EXPECT_FALSE(CommandEnabled(*Commands().Find("tool.BrushSize"), {noBrush.get()}));
    EXPECT_EQ(noBrush->FindUserInteraction(rsitBrush), nullptr);
}

// The switch records are kept as members because a record carries memory between runs: switching
// on stores the view's sets in it, and switching off with the same record gives them back. A
// second record for the same tool knows nothing of those sets.
class ViewToolSwitches : public ViewModeSwitches {
  protected:
    TRSCommandParamsOf<TRSToolSwitchParams> brush, eraser;
    void SetUp() override {
        ViewModeSwitches::SetUp();
        // Brush and eraser share one row and one tool, and the fill is what tells them apart. The
        // brush record keeps its defaults.
        eraser.Record.BrushFill = TRSBrushFill::rsbfEraser;
        eraser.Record.EraserOpacity = 40;
    }
    // The answer depends on the record as well as the view: the tool must be active and set up as
    // P describes, so the same row can be checked for one record and unchecked for another.
    bool Checked(TRSCommandParams& P) {
        return CommandChecked(*Commands().Find("tool.toggle.Brush"), {v.get(), &P});
    }
};

TEST_F(ViewToolSwitches, OnAndOffGivesBackBothSetsExactly) {
    struct Case {
        const char* What;
        G_t G;
        L_t Layers;
    };
    const Case cases[] = {
        {"zoom and scroll", {miZoom, miScroll}, {}},
        {"a selection beside zoom", {miZoom, miSelect}, {}},
        {"layer moving and resizing", {}, {L::mlMoveLayers, L::mlResizeLayers, L::mlRotateLayers}},
        {"a measure", {miMeasurePath}, {}},
        {"drawing shape layers", {}, {L::mlCreateShapeLayers}},
        {"clicking polylines with point editing", {}, {L::mlClickCreatePolylineLayers, L::mlEditLayerPoints}},
        {"a polygon selection", {miSelectPolygon}, {}},
    };
    // One brush record serves all the cases, so each switching on must overwrite what it
    // remembered before. Were the first case's memory kept, the second would end with {miZoom,
    // miScroll} instead of {miZoom, miSelect}.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        SetModes(c.G, c.Layers);
        // The sets are read back from the view after both setters have run, so the comparison
        // below is with what the view really held, not with what the case asked for.
        const G_t g0 = v->MouseInteractGeneral();
        const L_t l0 = v->MouseInteractLayers();
        ASSERT_TRUE(RunCommand("tool.toggle.Brush", {v.get(), &brush}));
        // The general set now holds the brush alone, so the earlier modes can come back only from
        // the record.
        EXPECT_EQ(v->MouseInteractGeneral().ToBits(), (G_t{miBrushTool}).ToBits());
        EXPECT_TRUE(Checked(brush));
        ASSERT_TRUE(RunCommand("tool.toggle.Brush", {v.get(), &brush}));
        EXPECT_EQ(v->MouseInteractGeneral().ToBits(), g0.ToBits());
        EXPECT_EQ(v->MouseInteractLayers().ToBits(), l0.ToBits());
        EXPECT_FALSE(Checked(brush));
    }
}

// Both switches put miBrushTool in the general set, so the set alone cannot say which one is on.
// The tool's fill decides it.
TEST_F(ViewToolSwitches, BrushAndEraserAreNeverBothOnAndTheEraserSetsItsOpacity) {
    ASSERT_TRUE(RunCommand("tool.toggle.Brush", {v.get(), &brush}));
    EXPECT_TRUE(Checked(brush));
    EXPECT_FALSE(Checked(eraser));
    // The eraser run while the brush is on switches the eraser on (the brush is not its own).
    ASSERT_TRUE(RunCommand("tool.toggle.Brush", {v.get(), &eraser}));
    EXPECT_FALSE(Checked(brush));
    EXPECT_TRUE(Checked(eraser));
    auto* tool = dynamic_cast<TRSCursorToolInteraction*>(v->BrushTool());
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->BrushFill(), TRSBrushFill::rsbfEraser);
    EXPECT_EQ(tool->BrushShape(), TRSCursorShape::rscsCircle);
    // The record gives the opacity in percent and the tool holds it as a fraction: 40 becomes 0.4.
    EXPECT_DOUBLE_EQ(tool->EraserOpacity(), 0.4);
}

// The eraser switched on while the brush paints takes over the brush tool; switched off it must
// not give back "the brush tool" (now erasing): the eraser would stay on and no click could end
// it. It gives back what it remembered before (a fresh record: plain zooming).
TEST_F(ViewToolSwitches, ASwitchTakingOverItsToolCanBeSwitchedOff) {
    // The start has miSelect so that the two possible results differ. The brush record remembers
    // {miZoom, miSelect}, but the eraser record is the one switched off, and it never saw those
    // sets, so the end is {miZoom} alone.
    SetModes({miZoom, miSelect}, {});
    ASSERT_TRUE(RunCommand("tool.toggle.Brush", {v.get(), &brush}));
    ASSERT_TRUE(RunCommand("tool.toggle.Brush", {v.get(), &eraser}));
    ASSERT_TRUE(Checked(eraser));
    ASSERT_TRUE(RunCommand("tool.toggle.Brush", {v.get(), &eraser}));
    EXPECT_FALSE(Checked(eraser));
    EXPECT_FALSE(Checked(brush));
    EXPECT_EQ(v->MouseInteractGeneral().ToBits(), (G_t{miZoom}).ToBits());
    // The same for two retouch brushes.
    TRSCommandParamsOf<TRSToolSwitchParams> blur, smudge;
    // The smudge record keeps the default retouch mode, so the two records differ in that one
    // setting, as brush and eraser differ in their fill.
    blur.Record.RetouchMode = TRSRetouchMode::rsrmBlur;
    const TRSCommand* retouch = Commands().Find("tool.toggle.Retouch");
    SetModes({miZoom, miScroll}, {});
    ASSERT_TRUE(RunCommand(*retouch, {v.get(), &smudge}));
    ASSERT_TRUE(RunCommand(*retouch, {v.get(), &blur}));
    ASSERT_TRUE(RunCommand(*retouch, {v.get(), &blur}));
    EXPECT_FALSE(CommandChecked(*retouch, {v.get(), &blur}));
    EXPECT_EQ(v->MouseInteractGeneral().ToBits(), (G_t{miZoom}).ToBits());
}

// The tool is made active and set up by hand to match the brush record, so the row is checked
// although the switch never ran. The next run therefore switches off, with no remembered sets to
// give back.
TEST_F(ViewToolSwitches, AFreshRecordSwitchingOffGivesPlainZoom) {
    SetModes({miBrushTool}, {});
    auto* tool = dynamic_cast<TRSCursorToolInteraction*>(v->BrushTool());
    tool->SetBrushFill(TRSBrushFill::rsbfSolid);
    tool->SetBrushShape(TRSCursorShape::rscsCircle);
    ASSERT_TRUE(Checked(brush));
    ASSERT_TRUE(RunCommand("tool.toggle.Brush", {v.get(), &brush}));
    EXPECT_EQ(v->MouseInteractGeneral().ToBits(), (G_t{miZoom}).ToBits());
}

// Each switch has its own record and is turned off before the next goes on, so every step starts
// again from {miZoom, miScroll}, and a switch that failed to restore it would show up in the
// checks further down.
TEST_F(ViewToolSwitches, RetouchCloneAndRotateSwitches) {
    TRSCommandParamsOf<TRSToolSwitchParams> blur, rotate, clone;
    blur.Record.RetouchMode = TRSRetouchMode::rsrmBlur;
    rotate.Record.ShowGuidelines = true;
    rotate.Record.BackgroundColor = ToColor(0x00FF00);
    SetModes({miZoom, miScroll}, {});
    // The grid kind is set to a known value first, because the rotate switch changes it as well
    // and has to put it back.
    v->SetDisplayGridKind(TRSGridKind::rsdgNone);

    ASSERT_TRUE(RunCommand("tool.toggle.Retouch", {v.get(), &blur}));
    EXPECT_EQ(dynamic_cast<TRSRetouchToolInteraction*>(v->RetouchTool())->RetouchMode(),
              TRSRetouchMode::rsrmBlur);
    EXPECT_TRUE(CommandChecked(*Commands().Find("tool.toggle.Retouch"), {v.get(), &blur}));
    ASSERT_TRUE(RunCommand("tool.toggle.Retouch", {v.get(), &blur}));
    EXPECT_EQ(v->MouseInteractGeneral().ToBits(), (G_t{miZoom, miScroll}).ToBits());

    ASSERT_TRUE(RunCommand("tool.toggle.Rotate", {v.get(), &rotate}));
    auto* rt = dynamic_cast<TRSRotateToolInteraction*>(v->RotateTool());
    EXPECT_EQ(rt->BackgroundColor(), ToColor(0x00FF00));
    EXPECT_EQ(v->DisplayGridKind(), TRSGridKind::rsdgGuideLines); // no rulers shown
    ASSERT_TRUE(RunCommand("tool.toggle.Rotate", {v.get(), &rotate}));
    EXPECT_EQ(v->DisplayGridKind(), TRSGridKind::rsdgNone);
    EXPECT_EQ(v->MouseInteractGeneral().ToBits(), (G_t{miZoom, miScroll}).ToBits());

    // With rulers shown the guides are the rulers' own; switched off, the grid kind before.
    v->SetShowRulers({TRulerDir::rdHorizontal});
    // A grid kind other than the first round's is used, so the rotate record must remember afresh.
    // Holding on to the old memory would bring back rsdgNone instead of rsdgSnapPoints.
    v->SetDisplayGridKind(TRSGridKind::rsdgSnapPoints);
    ASSERT_TRUE(RunCommand("tool.toggle.Rotate", {v.get(), &rotate}));
    EXPECT_EQ(v->DisplayGridKind(), TRSGridKind::rsdgRulerGuides);
    rt->SetAutoCrop(true); // the tool no longer as the switch set it up: the switch is off
    EXPECT_FALSE(CommandChecked(*Commands().Find("tool.toggle.Rotate"), {v.get(), &rotate}));
    // The setting goes back before the run, since a run on an unchecked row would switch the tool
    // on again and not off.
    rt->SetAutoCrop(false);
    ASSERT_TRUE(RunCommand("tool.toggle.Rotate", {v.get(), &rotate}));
    EXPECT_EQ(v->DisplayGridKind(), TRSGridKind::rsdgSnapPoints);
    v->SetShowRulers({});

    ASSERT_TRUE(RunCommand("tool.toggle.Clone", {v.get(), &clone}));
    EXPECT_EQ(v->MouseInteractGeneral().ToBits(), (G_t{miCloneTool}).ToBits());
    ASSERT_TRUE(RunCommand("tool.toggle.Clone", {v.get(), &clone}));
    EXPECT_EQ(v->MouseInteractGeneral().ToBits(), (G_t{miZoom, miScroll}).ToBits());
}

// The application's dialog service is replaced by a scripted one for each test, so the row can ask
// for a size without a window opening, and the test can see whether it asked.
class BrushSizeRow : public TToolViewTest {
  protected:
    // This pointer does not own the service. SetDialogs takes the ownership, and the pointer is
    // good only until TearDown puts the previous service back.
    TScriptedDialogs* dialogs = nullptr;
    std::unique_ptr<TDialogService> previous;
    void SetUp() override {
        TToolViewTest::SetUp();
        auto d = std::make_unique<TScriptedDialogs>();
        dialogs = d.get();
        // SetDialogs hands back the service it replaces, which is held here for TearDown to
        // restore.
        previous = SetDialogs(std::move(d));
    }
    void TearDown() override {
        SetDialogs(std::move(previous));
        TToolViewTest::TearDown();
    }
    // A step other than zero changes the size by that amount, while zero asks for it in a dialog.
    // The result is the row's own, false when nothing was set.
    bool Run(int32_t Step) {
        TRSCommandParamsOf<TRSBrushSizeStepParams> p;
        p.Record.Step = Step;
        return RunCommand("tool.BrushSize", {v.get(), &p});
    }
};

TEST_F(BrushSizeRow, StepsNeverBelowOneAndSetsEveryCursorTool) {
    SetViewBrushSize(*v, 2);
    EXPECT_TRUE(Run(+1));
    EXPECT_EQ(ViewBrushSize(*v), 3);
    // From 3 the four steps give 2, 1, 1 and 1. A step held at the lower limit still counts as a
    // successful run.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(Run(-1));
    EXPECT_EQ(ViewBrushSize(*v), 1);
    // The size is one value for the view but is stored in each cursor tool, so all three must
    // follow.
    for (TRSUserInteraction* t : {v->BrushTool(), v->CloneTool(), v->RetouchTool()})
        EXPECT_EQ(dynamic_cast<TRSCursorToolInteraction*>(t)->BrushSize(), 1);
    EXPECT_TRUE(dialogs->Requests().empty());
}

// The cases run in order on one view, and each refused answer must leave the size of the last
// accepted one: 25 stands through every refusal until " 12 " is taken. Spaces around a number are
// allowed, but "12x" is refused whole and not read as 12.
TEST_F(BrushSizeRow, StepZeroAsksAndRefusesWhatIsNoSize) {
    SetViewBrushSize(*v, 7);
    struct Case {
        const char* Answer; // nullptr: cancelled
        bool Ran;
        int32_t Size;
    };
    const Case cases[] = {{"25", true, 25},     {"abc", false, 25}, {"", false, 25},
                          {nullptr, false, 25}, {"0", false, 25},   {"12x", false, 25},
                          {" 12 ", true, 12},   {"-3", true, -3},   {"3", true, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Answer ? c.Answer : "(cancel)");
        // The answer is queued before the run, because the dialog is asked for and answered within
        // the call to Run.
        if (c.Answer)
            dialogs->AnswerText(c.Answer);
        else
            dialogs->Cancel();
        EXPECT_EQ(Run(0), c.Ran);
        EXPECT_EQ(ViewBrushSize(*v), c.Size);
    }
    ASSERT_FALSE(dialogs->Requests().empty());
    // The first request was made before any answer was accepted, so it offers the starting size,
    // 7, as its text.
    EXPECT_EQ(dialogs->Requests().front().Text, "7");
    EXPECT_EQ(dialogs->Requests().front().Message, GetMsgWord(TMsgLanguageWords::RSMsg_BrushSize) + ":");
}

using ApplyColorRow = TToolViewTest;

// One run carries the colour to all the targets named. They live in different objects: the view
// itself, its chroma key options and three separate tools.
TEST_F(ApplyColorRow, ColourGoesToEveryNamedPlace) {
    using A = TRSColorSelectAction;
    TRSCommandParamsOf<TRSApplyColorParams> p;
    p.Record.Color = ToColor(0x123456);
    p.Record.Targets = {A::rsccBackground, A::rsccChromaKeyColor, A::rsccBrushColor, A::rsccFillColor,
                        A::rsccRotateBackground};
    ASSERT_TRUE(RunCommand("tool.ApplyColor", {v.get(), &p}));
    EXPECT_EQ(v->Background(), ToColor(0x123456));
    EXPECT_EQ(v->ChromaKeyOptions().KeyColor(), ToColor(0x123456));
    EXPECT_EQ(dynamic_cast<TRSCursorToolInteraction*>(v->BrushTool())->BrushColor(), ToColor(0x123456));
    EXPECT_EQ(dynamic_cast<TRSFillToolInteraction*>(v->FillTool())->ColorFillValue(), ToColor(0x123456));
    EXPECT_EQ(dynamic_cast<TRSRotateToolInteraction*>(v->RotateTool())->BackgroundColor(), ToColor(0x123456));
}

TEST_F(ApplyColorRow, LayerPlacesNeedACurrentLayerAboveTheBackgroundWithTheFeature) {
    using A = TRSColorSelectAction;
    const TRSCommand* row = Commands().Find("tool.ApplyColor");
    // Enabling depends on the targets in the record, so the same row is asked with four records.
    // The colour is needed only for the run at the end.
    TRSCommandParamsOf<TRSApplyColorParams> fill, border, both, brushOnly;
    fill.Record.Targets = {A::rsccLayerFill};
    border.Record.Targets = {A::rsccLayerBorder};
    both.Record.Targets = {A::rsccLayerBorder, A::rsccLayerFill};
    brushOnly.Record.Targets = {A::rsccBrushColor};
    // Only the background: the layer places are not offered, other places are.
    EXPECT_FALSE(CommandEnabled(*row, {v.get(), &fill}));
    EXPECT_FALSE(CommandEnabled(*row, {v.get(), &border}));
    EXPECT_FALSE(CommandEnabled(*row, {v.get(), &both}));
    EXPECT_TRUE(CommandEnabled(*row, {v.get(), &brushOnly}));
    // Index 1 is directly above the background at 0. The check that it became the current layer
    // matters, since the layer targets act on the current layer only.
    v->LayersInsert(1, TRSLayerKind::rslkShape, 10, 10, 40, 30);
    ASSERT_EQ(v->LayersCurrent(), 1);
    TRSLayer* shape = v->CurrentLayer();
    // The expected value is taken from the layer's own answer about the feature, so the test ties
    // the row to that answer and not to a fixed list of layer kinds.
    EXPECT_EQ(CommandEnabled(*row, {v.get(), &fill}), shape->SupportsFeature(TRSLayerFeatures::rslfFill));
    EXPECT_EQ(CommandEnabled(*row, {v.get(), &border}), shape->SupportsFeature(TRSLayerFeatures::rslfBorder));
    EXPECT_TRUE(CommandEnabled(*row, {v.get(), &both}));
    both.Record.Color = ToColor(0x0000FF);
    ASSERT_TRUE(RunCommand(*row, {v.get(), &both}));
    EXPECT_EQ(shape->FillColor(), ToColor(0x0000FF));
    EXPECT_EQ(shape->BorderColor(), ToColor(0x0000FF));
}

} // namespace rs::test::view_mode_switch_test
