// The layer property commands as command rows: what each writes through
// LayersSetPropertiesEx (a spy view records every call), when it is enabled and checked, what
// it asks and what a cancelled prompt leaves.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "dialogs.h"
#include "graphics.h"
#include "layer_stack_util.h"
#include "offscreen_view.h"
#include "rastrumproc.h"
#include "rscommands.h"
#include "rslayerpropcommands.h"
#include "rssettings.h"
#include "rsxlayers_line.h"
#include "rsxlayers_polyline.h"
#include "rsxlayers_text.h"
#include "sysutils.h"

namespace rs {
namespace layerprop_commands_test {

// One call of LayersSetPropertiesEx.
struct TWrite {
    // The index as the command passed it, before any lookup: -2 stands for the selected layers,
    // not for one layer.
    int32_t Index;
    std::string Key, Value;
    // Tells which write carries the undo entry. A command that writes two properties sets it on
    // the first write only, so one Undo takes back both.
    bool SaveUndo;
    std::string UndoMsg;
};

// A view that notes each property write and then carries it out, so a test can check both the text
// a command sent and what the layer made of it.
class TSpyView : public TRastrumView {
  public:
    // Grows for the whole test in call order. A test that checks a later phase by itself clears it
    // first.
    std::vector<TWrite> Writes;
    void LayersSetPropertiesEx(int32_t LayerIndex, TStrings* Props, const std::string& PropName,
                               const std::string& Value, bool SaveUndo, const std::string& UndoMsg) override {
        // Noted before the base call, so the list keeps the order of the calls and holds the
        // arguments exactly as they came in.
        Writes.push_back({LayerIndex, PropName, Value, SaveUndo, UndoMsg});
        TRastrumView::LayersSetPropertiesEx(LayerIndex, Props, PropName, Value, SaveUndo, UndoMsg);
    }
};

// Gives each test its own view, with helpers that run a command row or ask for its state by name.
// The rows act on the selected or current layer, so a test adds or selects its layers first.
class LayerPropCommands : public test::TLayerStackTest {
  protected:
    // The rows must be registered before a test looks one up by name. The undo list is cleared
    // last, so that the counts in the tests start from 0 whatever the preparation of the bitmap
    // recorded.
    void SetUp() override {
        test::TLayerStackTest::SetUp();
        RegisterLayerPropertyCommands();
        v = test::OffscreenView<TSpyView>(300, 200);
        v->RSBitmap()->Allocate(300, 200, TRSPixelFormat::rs24RGB);
        v->RSBitmap()->Fill(static_cast<double>(0xFFFFFF));
        ProcOf(*v).ClearAllUndo();
    }
    // A layer of Kind added, made current and the only selected one.
    int32_t Add(TRSLayerKind Kind) {
        // Selecting the new layer alone means that a command run next does not touch layers added
        // earlier in the same test.
        const int32_t i = v->LayersAdd(Kind, 20, 20, 120, 60);
        SelectOnly(i);
        return i;
    }
    // Clears the selection of every other layer as well as setting the one at I. A layer left
    // selected would also receive the writes addressed to -2.
    void SelectOnly(int32_t I) {
        for (int32_t k = 0; k < v->LayersCount(); ++k)
            v->GetLayer(k)->SetSelected(k == I);
        v->SetLayersCurrent(I);
    }
    // Wraps P in the parameter record that the command table takes; the record lives only for this
    // call. The result is false when the row is disabled, and also when its prompt is cancelled or
    // the answer is refused.
    bool Run(const std::string& Name, const TRSLayerPropCommandParams& P = {}) {
        TRSCommandParamsOf<TRSLayerPropCommandParams> rec;
        rec.Record = P;
        return RunCommand(Name, {v.get(), &rec});
    }
    // Asks for the enabled state without running the row, so nothing is written. Name must be a
    // registered row, because the result of Find is dereferenced directly.
    bool Enabled(const std::string& Name, const TRSLayerPropCommandParams& P = {}) {
        TRSCommandParamsOf<TRSLayerPropCommandParams> rec;
        rec.Record = P;
        return CommandEnabled(*Commands().Find(Name), {v.get(), &rec});
    }
    // The parameters matter here too: a row such as layer.LineStartShape is checked or not
    // depending on the Shape it is given.
    bool Checked(const std::string& Name, const TRSLayerPropCommandParams& P = {}) {
        TRSCommandParamsOf<TRSLayerPropCommandParams> rec;
        rec.Record = P;
        return CommandChecked(*Commands().Find(Name), {v.get(), &rec});
    }
    TRSLineLayer* Line(int32_t I) { return dynamic_cast<TRSLineLayer*>(v->GetLayer(I)); }
    TRSTextLayer* Text(int32_t I) { return dynamic_cast<TRSTextLayer*>(v->GetLayer(I)); }
    // The values written with Key, in order.
    std::vector<std::string> Written(const std::string& Key) const {
        // Picks out one key, so that a test can follow one property even when a command writes
        // several.
        std::vector<std::string> out;
        for (const TWrite& w : v->Writes)
            if (w.Key == Key)
                out.push_back(w.Value);
        return out;
    }

    // Created anew in SetUp for each test, so layers, recorded writes and undo entries do not
    // carry over from one test to the next.
    std::unique_ptr<TSpyView> v;
};

TEST_F(LayerPropCommands, FlipWritesTheDirectionOrNoneAndUnflips) {
    // Flip Horizontal on a horizontally flipped layer writes "2" (none) and unflips it, then
    // "0" (horizontal) flips it again; Flip Vertical on a horizontal flip replaces it ("1").
    const int32_t s = Add(TRSLayerKind::rslkShape);
    // Set on the layer itself, which adds nothing to the writes; the list checked below holds the
    // three command runs alone.
    v->GetLayer(s)->SetFlip(TFlipDir::fdHorizontal);
    EXPECT_TRUE(Checked("layer.FlipHorizontal"));
    EXPECT_FALSE(Checked("layer.FlipVertical"));
    ASSERT_TRUE(Run("layer.FlipHorizontal"));
    EXPECT_EQ(v->GetLayer(s)->Flip(), TFlipDir::fdNone);
    ASSERT_TRUE(Run("layer.FlipHorizontal"));
    EXPECT_EQ(v->GetLayer(s)->Flip(), TFlipDir::fdHorizontal);
    ASSERT_TRUE(Run("layer.FlipVertical"));
    EXPECT_EQ(v->GetLayer(s)->Flip(), TFlipDir::fdVertical);
    EXPECT_EQ(Written("RSLP_Flip"), (std::vector<std::string>{"2", "0", "1"}));
    for (const TWrite& w : v->Writes) {
        EXPECT_EQ(w.Index, -2) << "the selected layers";
        EXPECT_TRUE(w.SaveUndo) << "loAutoUndoChangesByUser is on";
    }
    // The first run took the flip away, yet the caption is still that of the command: it names the
    // row and not the result.
    EXPECT_EQ(v->Writes[0].UndoMsg, "Flip Horizontal");
    EXPECT_EQ(v->Writes[2].UndoMsg, "Flip Vertical");
}

TEST_F(LayerPropCommands, EachWriteIsOneUndoEntryWithTheCommandsCaption) {
    const int32_t s = Add(TRSLayerKind::rslkShape);
    TRastrumProc& p = ProcOf(*v);
    ASSERT_TRUE(Run("layer.FlipVertical"));
    // Exactly one entry shows that adding the layer recorded none and the command recorded one.
    ASSERT_EQ(p.UndoCount(), 1);
    EXPECT_EQ(p.UndoCaptions(0), "Flip Vertical");
    p.Undo(false);
    EXPECT_EQ(v->GetLayer(s)->Flip(), TFlipDir::fdNone);
    // Without loAutoUndoChangesByUser nothing is recorded.
    TRSLayerOptions o = v->LayerOptions();
    o.Exclude(TRSLayerOption::loAutoUndoChangesByUser);
    v->SetLayerOptions(o);
    // Read at this point instead of assumed, because an entry has already been recorded and undone
    // above. Only the difference over the next run counts.
    const int32_t entries = p.UndoCount();
    ASSERT_TRUE(Run("layer.FlipVertical"));
    EXPECT_FALSE(v->Writes.back().SaveUndo);
    EXPECT_EQ(p.UndoCount(), entries);
}

TEST_F(LayerPropCommands, LineStartShapeCyclesTogglesAndSets) {
    const int32_t l = Add(TRSLayerKind::rslkLine);
    // A known start, so that the first step writes "1" whatever shape a new line comes with.
    Line(l)->SetStartShape(TRSLineEndShape::rsesNone);
    // Shape -1: through the eight shapes and back to none.
    for (int32_t step = 0; step < 8; ++step)
        ASSERT_TRUE(Run("layer.LineStartShape"));
    // Each run starts from the shape the run before it set: from 0 the first seven runs write 1 to
    // 7, and the eighth passes the last shape and writes 0.
    EXPECT_EQ(Written("RSLP_LineStartShape"),
              (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "0"}));
    EXPECT_EQ(Line(l)->StartShape(), TRSLineEndShape::rsesNone);
    EXPECT_FALSE(Checked("layer.LineStartShape")) << "-1 is checked while the line has a start shape";
    // Shape 1 toggles between the arrow and none; Shape 0 on a bare end sets the arrow.
    v->Writes.clear();
    TRSLayerPropCommandParams arrow;
    // With a fixed Shape the row is a switch. The line is bare, so the first run writes "1"; the
    // second finds the arrow already there and writes "0".
    arrow.Shape = 1;
    ASSERT_TRUE(Run("layer.LineStartShape", arrow));
    EXPECT_TRUE(Checked("layer.LineStartShape", arrow));
    ASSERT_TRUE(Run("layer.LineStartShape", arrow));
    TRSLayerPropCommandParams none;
    // Shape 0 is checked while the end is bare, and running it then must still change something,
    // so it writes "1" instead of repeating 0.
    none.Shape = 0;
    EXPECT_TRUE(Checked("layer.LineStartShape", none));
    ASSERT_TRUE(Run("layer.LineStartShape", none));
    EXPECT_EQ(Written("RSLP_LineStartShape"), (std::vector<std::string>{"1", "0", "1"}));
    // The end row writes its own key.
    ASSERT_TRUE(Run("layer.LineEndShape"));
    // Only the number of writes is checked, since the test does not set the end shape the line
    // starts with.
    EXPECT_EQ(Written("RSLP_LineEndShape").size(), 1u);
}

// The rules behind the start and end rows. A negative Shape, -5 as well as -1, steps to the next
// shape and wraps: bar gives 7, dot gives 0. A Shape equal to the current one turns it off, so
// circle with 2 gives 0. Another Shape is taken as it is, so circle with 5 gives 5. None with 0 is
// the exception and gives the arrow, 1.
TEST_F(LayerPropCommands, NextLineEndShapeTable) {
    struct Case {
        TRSLineEndShape Current;
        int32_t Shape;
        const char* Next;
    } const cases[] = {
        {TRSLineEndShape::rsesNone, -1, "1"},  {TRSLineEndShape::rsesBar, -1, "7"},
        {TRSLineEndShape::rsesDot, -1, "0"},   {TRSLineEndShape::rsesDot, -5, "0"},
        {TRSLineEndShape::rsesNone, 0, "1"},   {TRSLineEndShape::rsesCircle, 2, "0"},
        {TRSLineEndShape::rsesCircle, 5, "5"}, {TRSLineEndShape::rsesArrow, 0, "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NextLineEndShape(c.Current, c.Shape), c.Next)
            << static_cast<int>(c.Current) << " with Shape " << c.Shape;
}

TEST_F(LayerPropCommands, LineEndRowsGiveWayToALabelAtTheirEnd) {
    const int32_t l = Add(TRSLayerKind::rslkLine);
    TRSLineLayer& line = *Line(l);
    line.SetLabelText("");
    line.SetLabelPosition(TRSLineLabelPos::rslpAtStart);
    EXPECT_TRUE(Enabled("layer.LineStartShape")) << "an empty label takes no place";
    // The position is already at the start, so the text alone now makes the label occupy that end
    // and disables the start row; the other end stays free.
    line.SetLabelText("12 mm");
    EXPECT_FALSE(Enabled("layer.LineStartShape"));
    EXPECT_TRUE(Enabled("layer.LineEndShape"));
    // Moving the same label to the other end swaps the two rows, so each row looks only at its own
    // end.
    line.SetLabelPosition(TRSLineLabelPos::rslpAtEnd);
    EXPECT_TRUE(Enabled("layer.LineStartShape"));
    EXPECT_FALSE(Enabled("layer.LineEndShape"));
    // Not a line: neither row runs.
    Add(TRSLayerKind::rslkShape);
    EXPECT_FALSE(Enabled("layer.LineStartShape"));
    EXPECT_FALSE(Run("layer.LineStartShape"));
    // Run was refused because the row is disabled, and asking for the enabled state writes
    // nothing, so the list has stayed empty for the whole test.
    EXPECT_TRUE(v->Writes.empty());
}

TEST_F(LayerPropCommands, BorderAsksForAColourAndWritesWidthThenColour) {
    const int32_t s = Add(TRSLayerKind::rslkShape);
    // Width 0 is what counts as having no border; the check mark follows the width and not the
    // colour.
    v->GetLayer(s)->SetBorderWidth(0);
    EXPECT_FALSE(Checked("layer.Border"));
    TScopedDialogs dlg;
    // The answer has to be queued before the command runs, because the prompt opens and is
    // answered inside Run.
    dlg->AcceptColor(static_cast<TColor>(0x00336699));
    ASSERT_TRUE(Run("layer.Border"));
    // The order matters: the width comes first and carries the undo entry, the colour follows
    // without one. With the flag on both writes, taking back one border would need two undo steps.
    ASSERT_EQ(v->Writes.size(), 2u);
    EXPECT_EQ(v->Writes[0].Key, "RSLP_BorderWidth");
    EXPECT_EQ(v->Writes[0].Value, "2");
    EXPECT_TRUE(v->Writes[0].SaveUndo);
    EXPECT_EQ(v->Writes[0].UndoMsg, "Border");
    EXPECT_EQ(v->Writes[1].Key, "RSLP_BorderColor");
    // A colour travels as text, a dollar sign and eight hex digits, so 0x00336699 becomes
    // "$00336699".
    EXPECT_EQ(v->Writes[1].Value, "$00336699");
    EXPECT_FALSE(v->Writes[1].SaveUndo) << "one undo entry for the command";
    EXPECT_EQ(v->GetLayer(s)->BorderWidth(), 2);
    EXPECT_EQ(v->GetLayer(s)->BorderColor(), static_cast<TColor>(0x00336699));
    EXPECT_TRUE(Checked("layer.Border"));
    EXPECT_EQ(ProcOf(*v).UndoCount(), 1);
    // With a border: removed without asking.
    const size_t asked = dlg->Requests().size();
    ASSERT_TRUE(Run("layer.Border"));
    EXPECT_EQ(dlg->Requests().size(), asked);
    EXPECT_EQ(Written("RSLP_BorderWidth").back(), "0");
    // Cancelled: nothing written, false.
    v->Writes.clear();
    // The border was removed just above, so the row asks for a colour again and meets this cancel.
    dlg->Cancel();
    EXPECT_FALSE(Run("layer.Border"));
    EXPECT_TRUE(v->Writes.empty());
}

TEST_F(LayerPropCommands, BorderWidthStepsFromAButtonAndAsksFromAMenu) {
    const int32_t s = Add(TRSLayerKind::rslkShape);
    // From 1 the step up writes 2, and the three steps down write 1, 0 and 0. The last one is held
    // at 0 instead of reaching -1, but it still writes and still returns true.
    v->GetLayer(s)->SetBorderWidth(1);
    TRSLayerPropCommandParams up, down;
    up.Direction = 1;
    down.Direction = -1;
    ASSERT_TRUE(Run("layer.BorderWidth", up));
    ASSERT_TRUE(Run("layer.BorderWidth", down));
    ASSERT_TRUE(Run("layer.BorderWidth", down));
    ASSERT_TRUE(Run("layer.BorderWidth", down)) << "a step at 0 stays at 0";
    EXPECT_EQ(Written("RSLP_BorderWidth"), (std::vector<std::string>{"2", "1", "0", "0"}));
    TScopedDialogs dlg;
    // Without a Direction the row asks for the width. The spaces around the 7 are dropped before
    // the number is read.
    dlg->AnswerText(" 7 ");
    ASSERT_TRUE(Run("layer.BorderWidth"));
    EXPECT_EQ(v->GetLayer(s)->BorderWidth(), 7);
    ASSERT_FALSE(dlg->Requests().empty());
    EXPECT_EQ(dlg->Requests().back().Kind, TDialogKind::dkInput);
    v->Writes.clear();
    // Text that is not a number counts as 0 here. The prompt refuses a 0, while the step buttons
    // above may reach it. The width is 7 at this point, so a write would show in the list.
    dlg->AnswerText("none");
    EXPECT_FALSE(Run("layer.BorderWidth")) << "a prompted width of 0 changes nothing";
    dlg->Cancel();
    EXPECT_FALSE(Run("layer.BorderWidth"));
    EXPECT_TRUE(v->Writes.empty());
}

TEST_F(LayerPropCommands, FillAsksStartingWhiteAndRemovesAFill) {
    const int32_t s = Add(TRSLayerKind::rslkShape);
    // clNone means no fill, which makes the first run ask for a colour.
    v->GetLayer(s)->SetFillColor(clNone);
    TScopedDialogs dlg;
    dlg->AcceptColor(static_cast<TColor>(0x00123456));
    ASSERT_TRUE(Run("layer.Fill"));
    EXPECT_EQ(v->GetLayer(s)->FillColor(), static_cast<TColor>(0x00123456));
    EXPECT_TRUE(Checked("layer.Fill"));
    // No answer is queued for this run: a layer that has a fill loses it without a prompt, and the
    // colour is written by name as "clNone".
    ASSERT_TRUE(Run("layer.Fill"));
    EXPECT_EQ(v->GetLayer(s)->FillColor(), clNone);
    EXPECT_EQ(Written("RSLP_FillColor"), (std::vector<std::string>{"$00123456", "clNone"}));
    EXPECT_EQ(v->Writes[0].UndoMsg, "Fill");
}

// Increase Curve on a straight line writes 1 / 0.2 = "5"; Decrease brings the reciprocal
// back to 0 and the line is straight again. The values are locale-free text.
void CurveRoundTrip(TSpyView& V, TRSLineLayer& Line) {
    // Line must be the selected layer of V, since the commands find their layer through the view.
    // V must have no writes yet, because the checks below count from the first one.
    Line.SetCurve(0);
    // No parameter record is passed, so the row has to run without one.
    ASSERT_TRUE(RunCommand("layer.IncreaseCurve", {&V, nullptr}));
    EXPECT_DOUBLE_EQ(Line.Curve(), 5);
    // The step is 0.2 on the reciprocal, not on the curve. From 5 the reciprocal goes from 0.2 to
    // 0.4, which gives 2.5; the two steps down lead through 0.2, which is 5 again, to 0.
    ASSERT_TRUE(RunCommand("layer.IncreaseCurve", {&V, nullptr}));
    ASSERT_TRUE(RunCommand("layer.DecreaseCurve", {&V, nullptr}));
    ASSERT_TRUE(RunCommand("layer.DecreaseCurve", {&V, nullptr}));
    // Compared exactly, because 0 is the value that stands for a straight line and has no
    // reciprocal; a tiny remainder would give a huge curve instead.
    EXPECT_EQ(Line.Curve(), 0);
    std::vector<std::string> values;
    for (const TWrite& w : V.Writes)
        values.push_back(w.Value);
    EXPECT_EQ(values, (std::vector<std::string>{"5", "2.5", "5", "0"}));
    EXPECT_EQ(V.Writes[0].UndoMsg, "Increase Curve");
    EXPECT_EQ(V.Writes[3].UndoMsg, "Decrease Curve");
}

TEST_F(LayerPropCommands, CurveStepsTheReciprocal) {
    const int32_t l = Add(TRSLayerKind::rslkLine);
    CurveRoundTrip(*v, *Line(l));
    // Only lines have a bend.
    Add(TRSLayerKind::rslkPolyline);
    // Adding the polyline made it the only selected layer, so the line that is still in the view
    // does not keep the row enabled.
    EXPECT_FALSE(Enabled("layer.IncreaseCurve"));
    EXPECT_FALSE(Run("layer.DecreaseCurve"));
}

TEST_F(LayerPropCommands, CurveUnderADecimalCommaLocale) {
    // Copied into a string, because a later call of setlocale may overwrite the text that the
    // returned pointer refers to.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    // When setlocale fails it returns null and leaves the locale as it was, so leaving the test
    // here needs no restoring.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr)
        FAIL() << "the locale de_DE.UTF-8 is not installed (Debian package locales-all)";
    const int32_t l = Add(TRSLayerKind::rslkLine);
    // In this locale the C library prints a decimal comma. The expected "2.5" would come out as
    // "2,5" if the value were formatted through the locale.
    CurveRoundTrip(*v, *Line(l));
    // The locale belongs to the whole process, so tests that run later would inherit it.
    std::setlocale(LC_ALL, saved.c_str());
}

TEST_F(LayerPropCommands, BoldTogglesEachSelectedTextLayerOnce) {
    std::vector<int32_t> texts;
    for (int32_t k = 0; k < 3; ++k)
        texts.push_back(v->LayersAdd(TRSLayerKind::rslkText, 10 + 40 * k, 10, 100, 30));
    // The middle layer starts bold while its neighbours do not. Copying the current layer's state
    // to all would leave all three alike, and toggling a layer twice would leave it unchanged;
    // both would show below.
    Text(texts[1])->RS_Font()->SetStyle(TFontStyles{TFontStyle::fsBold});
    for (int32_t k = 0; k < v->LayersCount(); ++k)
        v->GetLayer(k)->SetSelected(k > 0);
    v->SetLayersCurrent(texts[0]);
    // The check mark follows the current layer, which is not bold, although another selected layer
    // is.
    EXPECT_FALSE(Checked("layer.FontBold"));
    ASSERT_TRUE(Run("layer.FontBold"));
    EXPECT_TRUE(Text(texts[0])->RS_Font()->Style().Contains(TFontStyle::fsBold));
    EXPECT_FALSE(Text(texts[1])->RS_Font()->Style().Contains(TFontStyle::fsBold));
    EXPECT_TRUE(Text(texts[2])->RS_Font()->Style().Contains(TFontStyle::fsBold));
    EXPECT_TRUE(Checked("layer.FontBold"));
    // Three layers changed by one command still make one entry.
    EXPECT_EQ(ProcOf(*v).UndoCount(), 1);
    EXPECT_EQ(ProcOf(*v).UndoCaptions(0), "Edit Layer Text");
}

// The prompts of the text rows ask first: a cancelled prompt records no undo entry and changes
// nothing, and the font size is asked once for all the selected layers.
TEST_F(LayerPropCommands, TextPromptsAskBeforeTheUndoEntry) {
    std::vector<int32_t> texts;
    for (int32_t k = 0; k < 3; ++k)
        texts.push_back(v->LayersAdd(TRSLayerKind::rslkText, 10 + 40 * k, 10, 100, 30));
    for (int32_t k = 0; k < v->LayersCount(); ++k)
        v->GetLayer(k)->SetSelected(k > 0);
    v->SetLayersCurrent(texts[0]);
    TRastrumProc& p = ProcOf(*v);
    TScopedDialogs dlg;
    struct Case {
        const char* Row;
    } const cancelled[] = {{"layer.FontColor"}, {"layer.FontSelect"}, {"layer.FontSize"}};
    for (const Case& c : cancelled) {
        // One cancel for each row, used up by the prompt that the row opens.
        dlg->Cancel();
        EXPECT_FALSE(Run(c.Row)) << c.Row;
        EXPECT_EQ(p.UndoCount(), 0) << c.Row;
    }
    // Each row took its cancel, which proves that it did ask, and none is left over to answer the
    // size prompt below.
    EXPECT_EQ(dlg->Pending(), 0u);
    // The size: asked once, preset with the current layer's, given to every selected layer.
    const std::string preset = IntToStr(std::abs(Text(texts[0])->RS_Font()->Size()));
    dlg->AnswerText("31");
    ASSERT_TRUE(Run("layer.FontSize"));
    EXPECT_EQ(dlg->Requests().back().Text, preset);
    for (int32_t t : texts)
        EXPECT_EQ(Text(t)->RS_Font()->Size(), 31) << t;
    // Three cancelled prompts from the loop and this one make four. Asking for each layer would
    // have made six.
    EXPECT_EQ(dlg->Requests().size(), 4u) << "one prompt for three layers";
    EXPECT_EQ(p.UndoCount(), 1);
    // The colour: the current layer's, one entry.
    dlg->AcceptColor(static_cast<TColor>(0x00204060));
    ASSERT_TRUE(Run("layer.FontColor"));
    EXPECT_EQ(Text(texts[0])->RS_Font()->Color(), static_cast<TColor>(0x00204060));
    EXPECT_EQ(p.UndoCount(), 2);
    // The font: the current layer takes name, size, colour and style; the others keep theirs.
    TFontData f;
    f.Name = "DejaVu Serif";
    f.SetSize(18);
    f.Style = TFontStyles{TFontStyle::fsItalic};
    f.Color = static_cast<TColor>(0x00102030);
    dlg->AcceptFont(f);
    ASSERT_TRUE(Run("layer.FontSelect"));
    const TFont& got = *Text(texts[0])->RS_Font();
    EXPECT_EQ(got.Name(), "DejaVu Serif");
    EXPECT_EQ(got.Size(), 18);
    EXPECT_EQ(got.Color(), static_cast<TColor>(0x00102030));
    EXPECT_EQ(got.Style(), TFontStyles{TFontStyle::fsItalic});
    // Still the 31 from the size prompt: this layer is selected but not current, so the chosen
    // font passes it by.
    EXPECT_EQ(Text(texts[1])->RS_Font()->Size(), 31);
    EXPECT_EQ(p.UndoCount(), 3);
}

TEST_F(LayerPropCommands, TextRowsAreOffOnAFormattedTextLayer) {
    const int32_t t = Add(TRSLayerKind::rslkText);
    const char* const rows[] = {"layer.FontSelect",    "layer.FontColor",      "layer.FontSize",
                                "layer.FontBold",      "layer.FontItalic",     "layer.FontUnderline",
                                "layer.TextAlignLeft", "layer.TextAlignRight", "layer.TextAlignCenter"};
    // Checked first on plain text, so that a disabled row further down can only be due to the
    // formatting.
    for (const char* r : rows)
        EXPECT_TRUE(Enabled(r)) << r;
    Text(t)->SetEnableFormatting(true);
    Text(t)->SetRichText("{\\rtf1 {\\b Bold} text}");
    // The rest of the test relies on this: with the text not counted as formatted, the rows would
    // rightly stay enabled.
    ASSERT_TRUE(Text(t)->IsFormatted());
    for (const char* r : rows) {
        EXPECT_FALSE(Enabled(r)) << r;
        // The check mark goes too, so a row that is off does not show a state taken from the plain
        // font.
        EXPECT_FALSE(Checked(r)) << r;
    }
    // Image layers have no text.
    Add(TRSLayerKind::rslkImage);
    EXPECT_FALSE(Enabled("layer.FontBold"));
}

TEST_F(LayerPropCommands, AlignmentRowsFollowTheTextAndTheLabel) {
    const int32_t t = Add(TRSLayerKind::rslkText);
    ASSERT_TRUE(Run("layer.TextAlignCenter"));
    EXPECT_EQ(Text(t)->Alignment(), TRSAlignment::rsjCenter);
    EXPECT_TRUE(Checked("layer.TextAlignCenter"));
    EXPECT_FALSE(Checked("layer.TextAlignLeft"));
    const int32_t l = Add(TRSLayerKind::rslkLine);
    // A line's label takes text commands once it is drawn.
    Line(l)->SetLabelText("label");
    Line(l)->SetLabelPosition(TRSLineLabelPos::rslpAbove);
    v->Update();
    // Makes sure that the drawing above has made the label editable; otherwise the next row would
    // be disabled and fail for another reason.
    ASSERT_TRUE(v->GetLayer(l)->SupportsFeature(TRSLayerFeatures::rslfTextEditing));
    ASSERT_TRUE(Run("layer.TextAlignRight"));
    // The same row writes a different property here: on a line the label's alignment, on a text
    // layer the alignment of the text.
    EXPECT_EQ(Line(l)->LabelAlignment(), TRSAlignment::rsjRight);
    EXPECT_TRUE(Checked("layer.TextAlignRight"));
}

// The answer is trimmed first and compared afterwards. " Box " becomes "Box", equals the present
// name and is refused, while "  Frame " is stored as "Frame". Only spaces count as empty.
TEST_F(LayerPropCommands, RenameRefusesAnEmptyOrUnchangedName) {
    const int32_t s = Add(TRSLayerKind::rslkShape);
    v->GetLayer(s)->SetName("Box");
    TScopedDialogs dlg;
    struct Case {
        const char* Answer;
        bool Renamed;
        const char* Name;
    } const cases[] = {{"", false, "Box"},
                       {"   ", false, "Box"},
                       {"Box", false, "Box"},
                       {" Box ", false, "Box"},
                       {"  Frame ", true, "Frame"}};
    for (const Case& c : cases) {
        dlg->AnswerText(c.Answer);
        EXPECT_EQ(Run("layer.Rename"), c.Renamed) << "'" << c.Answer << "'";
        EXPECT_EQ(v->GetLayer(s)->Name(), c.Name) << "'" << c.Answer << "'";
        // Puts the old name back, as the later checks expect to start from "Box".
        if (c.Renamed)
            v->GetLayer(s)->SetName("Box");
    }
    ASSERT_FALSE(dlg->Requests().empty());
    EXPECT_EQ(dlg->Requests().back().Title, "Rename Layer");
    dlg->Cancel();
    EXPECT_FALSE(Run("layer.Rename"));
    EXPECT_EQ(v->GetLayer(s)->Name(), "Box");
}

TEST_F(LayerPropCommands, KindRowsEnableOnTheirKindsOnly) {
    // Row -> the kinds it is enabled on (image, shape, line, polyline, text, angle).
    struct Case {
        const char* Row;
        // Indexed by the position of the kind in the kinds array below, so the two orders must be
        // changed together.
        bool On[6];
    } const cases[] = {
        {"layer.EditText", {false, false, true, false, true, false}},
        {"layer.ShowLabel", {false, false, true, false, false, false}},
        {"layer.IncreaseCurve", {false, false, true, false, false, false}},
        {"layer.SizeToFit", {false, false, false, false, true, false}},
        {"layer.InvertAngle", {false, false, false, false, false, true}},
        {"layer.IncreaseAngle", {false, false, false, false, false, true}},
        {"layer.PolylineClosed", {false, false, false, true, false, false}},
        {"layer.FlipHorizontal", {true, true, true, true, true, true}},
    };
    const TRSLayerKind kinds[] = {TRSLayerKind::rslkImage, TRSLayerKind::rslkShape,
                                  TRSLayerKind::rslkLine,  TRSLayerKind::rslkPolyline,
                                  TRSLayerKind::rslkText,  TRSLayerKind::rslkAngle};
    for (int k = 0; k < 6; ++k) {
        // The layers pile up in the view, but only the newest is selected and current, so each
        // round judges the rows on one kind.
        Add(kinds[k]);
        for (const Case& c : cases)
            EXPECT_EQ(Enabled(c.Row), c.On[k]) << c.Row << " on kind " << k;
    }
}

TEST_F(LayerPropCommands, AngleAndPolylineRowsWriteTheirKeys) {
    Add(TRSLayerKind::rslkAngle);
    TRSLayerPropCommandParams p;
    // The step goes out as a plain number, and the key tells the direction. The decrease below is
    // run without a step of its own and writes 5, again without a sign.
    p.Step = 15;
    ASSERT_TRUE(Run("layer.IncreaseAngle", p));
    ASSERT_TRUE(Run("layer.DecreaseAngle"));
    ASSERT_TRUE(Run("layer.InvertAngle"));
    EXPECT_EQ(Written("RSLP_IncreaseAngle"), std::vector<std::string>{"15"});
    EXPECT_EQ(Written("RSLP_DecreaseAngle"), std::vector<std::string>{"5"});
    EXPECT_EQ(Written("RSLP_InvertAngle"), std::vector<std::string>{"1"});
    const int32_t pl = Add(TRSLayerKind::rslkPolyline);
    auto* poly = dynamic_cast<TRSPolylineLayer*>(v->GetLayer(pl));
    // Starts open, so the first run writes "1" and closes it, and the second writes "0".
    poly->SetPolylineClosed(false);
    ASSERT_TRUE(Run("layer.PolylineClosed"));
    EXPECT_TRUE(poly->PolylineClosed());
    EXPECT_TRUE(Checked("layer.PolylineClosed"));
    ASSERT_TRUE(Run("layer.PolylineClosed"));
    EXPECT_FALSE(poly->PolylineClosed());
    EXPECT_EQ(Written("RSLP_PolylineClosed"), (std::vector<std::string>{"1", "0"}));
}

TEST_F(LayerPropCommands, ShowLabelTurnsEverySelectedLineOnThenOff) {
    // The settings are shared by the whole process, so the default text is kept here and put back
    // at the end. It is emptied because a new label would otherwise take its text from there.
    const std::string savedText = GetGlobalSettings()->DefaultLayerText();
    GetGlobalSettings()->SetDefaultLayerText("");
    const int32_t a = v->LayersAdd(TRSLayerKind::rslkLine, 10, 10, 80, 20);
    const int32_t b = v->LayersAdd(TRSLayerKind::rslkLine, 10, 60, 80, 20);
    const int32_t c = v->LayersAdd(TRSLayerKind::rslkShape, 10, 90, 80, 20);
    // The selection is mixed: a hides its label, b already shows one, and c is a shape without a
    // label. The first run must turn on a alone and leave the place and text of b untouched; the
    // second finds both shown and hides both.
    Line(a)->SetLabelPosition(TRSLineLabelPos::rslpHide);
    Line(a)->SetLabelText("");
    Line(b)->SetLabelPosition(TRSLineLabelPos::rslpBelow);
    Line(b)->SetLabelText("b");
    for (int32_t i : {a, b, c})
        v->GetLayer(i)->SetSelected(true);
    v->SetLayersCurrent(a);
    EXPECT_FALSE(Checked("layer.ShowLabel"));
    ASSERT_TRUE(Run("layer.ShowLabel"));
    EXPECT_EQ(Line(a)->LabelPosition(), TRSLineLabelPos::rslpAtEnd);
    EXPECT_EQ(Line(a)->LabelText(), " ") << "no default layer text: one space";
    EXPECT_EQ(Line(b)->LabelPosition(), TRSLineLabelPos::rslpBelow);
    EXPECT_EQ(Line(b)->LabelText(), "b");
    EXPECT_TRUE(Checked("layer.ShowLabel"));
    ASSERT_TRUE(Run("layer.ShowLabel"));
    EXPECT_EQ(Line(a)->LabelPosition(), TRSLineLabelPos::rslpHide);
    EXPECT_EQ(Line(b)->LabelPosition(), TRSLineLabelPos::rslpHide);
    // One entry for each run, not for each line.
    EXPECT_EQ(ProcOf(*v).UndoCount(), 2);
    EXPECT_EQ(ProcOf(*v).UndoCaptions(0), "Show Label");
    GetGlobalSettings()->SetDefaultLayerText(savedText);
}

TEST_F(LayerPropCommands, EditTextAsksForALineLabel) {
    const int32_t l = Add(TRSLayerKind::rslkLine);
    Line(l)->SetLabelText("");
    Line(l)->SetLabelPosition(TRSLineLabelPos::rslpHide);
    TScopedDialogs dlg;
    // The label is already empty, so this answer changes nothing and the run counts as refused.
    dlg->AnswerText("");
    EXPECT_FALSE(Run("layer.EditText")) << "unchanged";
    dlg->AnswerText("34 mm");
    ASSERT_TRUE(Run("layer.EditText"));
    EXPECT_EQ(Line(l)->LabelText(), "34 mm");
    // The label was hidden. Giving it text also gives it a place, or the new text would not be
    // seen.
    EXPECT_EQ(Line(l)->LabelPosition(), TRSLineLabelPos::rslpAtEnd);
    // The refused run before it left no entry behind.
    EXPECT_EQ(ProcOf(*v).UndoCount(), 1);
    EXPECT_EQ(ProcOf(*v).UndoCaptions(0), "Edit Layer Text");
    // A plain text layer opens the in-place editor instead (UseDialogForTextLayers off).
    const int32_t t = Add(TRSLayerKind::rslkText);
    // Only the decision is asked for and the row is not run, so no in-place editor opens in this
    // test.
    EXPECT_FALSE(LayerEditTextAsks(*v->GetLayer(t), {}));
    TRSLayerPropCommandParams ask;
    ask.UseDialogForTextLayers = true;
    EXPECT_TRUE(LayerEditTextAsks(*v->GetLayer(t), ask));
    dlg->AnswerText("Hello");
    ASSERT_TRUE(Run("layer.EditText", ask));
    EXPECT_EQ(Text(t)->Text(), "Hello");
}

// Converting a layer to an image layer is one undo entry, and Undo gives the layer of its own
// kind back; a conversion that changes nothing records nothing.
TEST_F(LayerPropCommands, ConvertToImageIsUndone) {
    // The layer is fetched by its index after each step, so no pointer from before the conversion
    // or the undo is used.
    const int32_t s = Add(TRSLayerKind::rslkShape);
    TRastrumProc& p = ProcOf(*v);
    ASSERT_TRUE(Run("layer.ConvertToImage"));
    ASSERT_TRUE(v->GetLayer(s)->IsImage());
    ASSERT_EQ(p.UndoCount(), 1);
    EXPECT_EQ(p.UndoCaptions(0), "Convert to Image Layer");
    p.Undo(false);
    EXPECT_FALSE(v->GetLayer(s)->IsImage());
    EXPECT_EQ(v->GetLayer(s)->Kind(), TRSLayerKind::rslkShape);
    // An opaque image layer with ConvertImages off: nothing to convert, nothing recorded.
    Add(TRSLayerKind::rslkImage);
    TRSLayerOptions o = v->LayerOptions();
    // Switched on so that a change made through this direct call would be recorded. With it off,
    // an unchanged count would prove nothing.
    o.Include(TRSLayerOption::loAutoUndoChangesByCode);
    v->SetLayerOptions(o);
    const int32_t entries = p.UndoCount();
    // The -2 addresses the selected layers, here just the image layer added above.
    v->LayersConvertToImageLayers(-2, 2.0, true, false);
    EXPECT_EQ(p.UndoCount(), entries);
}

TEST_F(LayerPropCommands, RotateRecordsOneEntryAndTheOptionsComeBack) {
    const int32_t s = Add(TRSLayerKind::rslkShape);
    const TRSLayerOptions before = v->LayerOptions();
    // Known to be off beforehand, so the comparison with the saved options would show if a command
    // left it switched on.
    ASSERT_FALSE(before.Contains(TRSLayerOption::loAutoUndoChangesByCode));
    ASSERT_TRUE(Run("layer.RotateLeft"));
    // One run without parameters turns by 45 degrees, and a turn to the left counts as positive.
    EXPECT_DOUBLE_EQ(v->GetLayer(s)->Rotate(), 45);
    EXPECT_EQ(ProcOf(*v).UndoCount(), 1);
    EXPECT_EQ(v->LayerOptions(), before);
    // A lock disables rotation. It is taken off again before the conversion that follows.
    v->GetLayer(s)->SetLocked(true);
    EXPECT_FALSE(Enabled("layer.RotateRight"));
    v->GetLayer(s)->SetLocked(false);
    ASSERT_TRUE(Run("layer.ConvertToImage"));
    EXPECT_TRUE(v->GetLayer(s)->IsImage());
    EXPECT_EQ(v->LayerOptions(), before);
    TRSLayerPropCommandParams noImages;
    // The layer is an image by now, and with this off there is nothing left for the row to
    // convert.
    noImages.ConvertImages = false;
    EXPECT_FALSE(Enabled("layer.ConvertToImage", noImages)) << "an image layer stays";
}

} // namespace layerprop_commands_test
} // namespace rs
