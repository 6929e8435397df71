// The layer property actions on real views (offscreen): their table values, their Enabled,
// Checked and Visible in every view state against the reviewed table
// tests/actions/data/layprop_states.tsv, and what they write through LayersSetPropertiesEx (a
// spy view records every call), which notice they raise, and what a cancelled prompt leaves.
#include <gtest/gtest.h>

#include <clocale>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dialogs.h"
#include "graphics.h"
#include "layer_stack_util.h"
#include "offscreen_view.h"
#include "pdf_viewer_kind.h"
#include "qtapp.h"
#include "rastrumio.h"
#include "rastrumproc.h"
#include "rsformats.h"
#include "rsiopreviews.h"
#include "rssettings.h"
#include "rsviewtools_register.h"
#include "rsxactionslayers_props.h"
#include "rsxlayers_image.h"
#include "rsxlayers_line.h"
#include "rsxlayers_polyline.h"
#include "rsxlayers_shape.h"
#include "rsxlayers_text.h"
#include "rsxrichedit.h"
#include "scoped_env.h"
#include "sysutils.h"

namespace rs {
namespace actions_layerprops_test {

// Runs the layer property actions against offscreen views and checks what each one writes,
// notifies and records for undo. A spy view sits between action and view: it notes each property
// write and layer notice, then lets the real handling go on, so a test can read both the calls and
// their effect. The fixture builds the views, from a plain picture to a stack with one layer of
// each kind, and a test picks its layer there. The usual course is then UpdateTarget, which
// refreshes Enabled, Checked and Visible from the view, followed by ExecuteTarget. Prompts are
// answered by scripted dialogs or a replaced file dialog function.
constexpr TRSInteractionTool kPdfKey{71};

// One call of LayersSetPropertiesEx, and one layer notice.
struct TWrite {
    // Both are kept as the text handed over, so a test sees the exact spelling of a value, for
    // example "$00A1B2C3" for a colour or "5" for a curve.
    std::string Key, Value;
    bool SaveUndo;
    std::string UndoMsg;
};

// Both overrides record first and forward afterwards, so the layer really changes and a call made
// from within the base method is listed after the one that caused it.
class TSpyView : public TRastrumView {
  public:
    // Grows over the whole life of the view. A test that checks a second command has to clear it
    // first or expect the earlier entries as well.
    std::vector<TWrite> Writes;
    std::vector<std::pair<int32_t, TRSLayerEvent>> Notices;
    void LayersSetPropertiesEx(int32_t LayerIndex, TStrings* Props, const std::string& PropName,
                               const std::string& Value, bool SaveUndo, const std::string& UndoMsg) override {
        // The layer index is not kept here. Which layer was changed has to be read from the layer
        // itself or from Notices.
        Writes.push_back({PropName, Value, SaveUndo, UndoMsg});
        TRastrumView::LayersSetPropertiesEx(LayerIndex, Props, PropName, Value, SaveUndo, UndoMsg);
    }
    void DoLayerNotify(int32_t Layer, TRSLayerEvent Event) override {
        Notices.emplace_back(Layer, Event);
        TRastrumView::DoLayerNotify(Layer, Event);
    }
    // Picks the values written under one property name, in call order with repeats kept. Two flips
    // give {"2", "0"}; a property that was not written gives an empty list.
    std::vector<std::string> Written(const std::string& Key) const {
        std::vector<std::string> out;
        for (const TWrite& w : Writes)
            if (w.Key == Key)
                out.push_back(w.Value);
        return out;
    }
};

class LayerPropActions : public test::TLayerStackTest {
  protected:
    void SetUp() override {
        // The application object comes before the rest, since Qt widgets cannot be made without
        // one.
        EnsureGuiApplication();
        test::TLayerStackTest::SetUp();
        RegisterViewTools();
        RegisterDialogsUnit();
    }
    // A 640 x 480 view with a picture (not empty).
    std::unique_ptr<TSpyView> ImageView() {
        auto v = test::OffscreenView<TSpyView>(640, 480);
        v->RSBitmap()->Allocate(640, 480, TRSPixelFormat::rs24RGB);
        v->RSBitmap()->Fill(static_cast<double>(0x80A0C0));
        // Modified on and a colour other than white keep this view apart from the "blank" state in
        // StateView, which is white with Modified off.
        v->RSBitmap()->SetModified(true);
        v->GetLayer(0)->SetBorderWidth(0);
        v->GetLayer(0)->SetSelected(false);
        v->Update();
        // Last, so that the set-up above leaves no entry behind. KindsView adds its layers after
        // this without clearing again, and tests on it still count from zero, so building the
        // layers from code must not record undo steps either.
        ProcOf(*v).ClearAllUndo();
        return v;
    }
    // ImageView with one layer of each kind above the background (indexes in kKindIndex order):
    // an image layer shown at 200 x 60 from a 120 x 60 bitmap; a shape with a red border of 3
    // and a blue fill, flipped horizontally; a line with the label "12 mm" at its start
    // (centred), no start shape and an arrow at the end; a closed polyline; a plain text in
    // bold, aligned right; an angle. Borders 0 and no fill where not said.
    std::unique_ptr<TSpyView> KindsView() {
        auto v = ImageView();
        // The order fixes the layer indexes: the background is 0, so the first kind here becomes
        // layer 1 and the angle layer 6. The casts below, kindIndex in StateView and the numbers
        // in the tests all rely on it.
        const TRSLayerKind kinds[] = {TRSLayerKind::rslkImage, TRSLayerKind::rslkShape,
                                      TRSLayerKind::rslkLine,  TRSLayerKind::rslkPolyline,
                                      TRSLayerKind::rslkText,  TRSLayerKind::rslkAngle};
        for (TRSLayerKind k : kinds) {
            const int32_t i = v->LayersAdd(k, 40, 40, 120, 60);
            v->GetLayer(i)->SetBorderWidth(0);
            // The line keeps the fill colour it was created with; the other kinds start without a
            // fill.
            if (k != TRSLayerKind::rslkLine)
                v->GetLayer(i)->SetFillColor(clNone);
        }
        // The bitmap is 120 x 60, a ratio of 2 to 1, while the layer now shows at 200 x 60, about
        // 3.3 to 1. That leaves the layer with a distorted aspect ratio for the actions that
        // depend on it.
        v->GetLayer(1)->SetWidth(200);
        TRSLayer& shape = *v->GetLayer(2);
        shape.SetBorderWidth(3);
        // TColor holds red in the lowest byte and blue in the third, so 0x000000FF is red and
        // 0x00FF0000 below is blue.
        shape.SetBorderColor(static_cast<TColor>(0x000000FF));
        shape.SetFillColor(static_cast<TColor>(0x00FF0000));
        shape.SetFlip(TFlipDir::fdHorizontal);
        // The cast is to a reference, so a layer of another kind at this index throws
        // std::bad_cast instead of letting the set-up go on with the wrong layer.
        auto& line = dynamic_cast<TRSLineLayer&>(*v->GetLayer(3));
        line.SetLabelText("12 mm");
        // A label at the start takes the place of the start shape, which disables Line Start
        // Shape. A test of that action has to move the label first.
        line.SetLabelPosition(TRSLineLabelPos::rslpAtStart);
        line.SetLabelAlignment(TRSAlignment::rsjCenter);
        line.SetStartShape(TRSLineEndShape::rsesNone);
        line.SetEndShape(TRSLineEndShape::rsesArrow);
        dynamic_cast<TRSPolylineLayer&>(*v->GetLayer(4)).SetPolylineClosed(true);
        auto& text = dynamic_cast<TRSTextLayer&>(*v->GetLayer(5));
        text.SetText("Hello");
        text.RS_Font()->SetStyle(TFontStyles{TFontStyle::fsBold});
        text.SetAlignment(TRSAlignment::rsjRight);
        v->Update();
        return v;
    }
    static void SelectOnly(TRastrumView& V, int32_t I) {
        for (int32_t k = 0; k < V.LayersCount(); ++k)
            V.GetLayer(k)->SetSelected(k == I);
        V.SetLayersCurrent(I);
    }
    // The view of a state of the table.
    std::unique_ptr<TSpyView> StateView(const std::string& State) {
        // Has to match the order in which KindsView adds its layers.
        const std::map<std::string, int32_t> kindIndex{{"image_layer", 1}, {"shape", 2}, {"line", 3},
                                                       {"polyline", 4},    {"text", 5},  {"angle", 6}};
        if (State == "empty" || State == "blank") {
            auto v = test::OffscreenView<TSpyView>(640, 480);
            // Only a switch between the two sizes: 1 gives the 1 x 1 bitmap of "empty", 0 the 640
            // x 480 one of "blank".
            const int32_t side = State == "empty" ? 1 : 0;
            v->RSBitmap()->Allocate(side ? 1 : 640, side ? 1 : 480, TRSPixelFormat::rs24RGB);
            v->RSBitmap()->Fill(static_cast<double>(0xFFFFFF));
            v->RSBitmap()->SetModified(false);
            v->GetLayer(0)->SetSelected(false);
            v->Update();
            return v;
        }
        if (State == "image")
            return ImageView();
        if (State == "selection") {
            auto v = ImageView();
            v->Select(10, 10, 200, 150);
            return v;
        }
        // The states from here on share the full stack and differ in the selected layer, the
        // text's formatting or the PDF viewer.
        auto v = KindsView();
        if (auto k = kindIndex.find(State); k != kindIndex.end())
            SelectOnly(*v, k->second);
        else if (State == "text_formatted") {
            // Same layer as the state "text", but with formatting on and its text given as RTF, so
            // the two states show what formatting alone changes.
            auto& text = dynamic_cast<TRSTextLayer&>(*v->GetLayer(5));
            text.SetEnableFormatting(true);
            text.SetRichText("{\\rtf1 {\\b Hello}}");
            SelectOnly(*v, 5);
        } else if (State == "background")
            SelectOnly(*v, 0);
        else if (State == "pdf") {
            // The shape is selected as in the state "shape", so a difference between those two
            // columns comes from the PDF viewer being enabled.
            SelectOnly(*v, 2);
            // The kind has to be registered before the view is asked for its interaction by that
            // key.
            test::RegisterPdfViewerKind(kPdfKey);
            v->UserInteraction(kPdfKey)->SetEnabled(true);
        } else
            ADD_FAILURE() << "no state " << State;
        // An unknown name is reported but still returns the full stack, so callers get a view to
        // work on and not null.
        return v;
    }
};

// Every table entry makes its class with its values, names a registered row, and the texts
// follow the words ("..." after a prompting command).
TEST_F(LayerPropActions, ClassesCarryTheirTableValues) {
    for (const TRSLayerPropActionDef& e : LayerPropActionDefs()) {
        const TRSActionDef& d = e.Def;
        auto a = CreateLayerPropAction(d.ClassName);
        // Fatal, because the lines below dereference the action.
        ASSERT_NE(a, nullptr) << d.ClassName;
        // Compares addresses: the action has to point at the table entry itself. The loop variable
        // must therefore stay a reference, as a copy would have another address.
        EXPECT_EQ(&a->PropDef(), &e) << d.ClassName;
        EXPECT_NE(a->CommandRow(), nullptr) << d.ClassName;
        EXPECT_EQ(a->ImageIndex(), d.ImageIndex) << d.ClassName;
        EXPECT_EQ(a->ActionType(), d.Type) << d.ClassName;
        EXPECT_EQ(a->ActionProperties(), d.Props) << d.ClassName;
        EXPECT_EQ(a->ShortCut(), d.ShortCut) << d.ClassName;
        EXPECT_EQ(a->Caption(), GetMsgWord(d.Caption) + (d.Dots ? "..." : "")) << d.ClassName;
        // An entry without a hint word is left unchecked here.
        if (d.Hint != rsNoMsgWord) {
            EXPECT_EQ(a->Hint(), GetMsgWord(d.Hint)) << d.ClassName;
        }
    }
    EXPECT_EQ(CreateLayerPropAction("TRSNoSuchAction"), nullptr);
    // Invert Angle's hint: the fixed English text in English, the caption's word in another
    // language (also after a change of language).
    const TMsgLanguage language = GetGlobalSettings()->MsgLanguage();
    GetGlobalSettings()->SetMsgLanguage(TMsgLanguage::msEnglish);
    TRSAngleLayerInvertAngle invert;
    EXPECT_EQ(invert.Hint(), "Invert the direction of the angle");
    GetGlobalSettings()->SetMsgLanguage(TMsgLanguage::msSystem);
    {
        // With the language set to msSystem the environment decides, so German applies only while
        // this object lives. The assertion below makes sure the switch took effect before the hint
        // is compared.
        test::ScopedEnv german("LC_ALL", "de_DE.UTF-8");
        ASSERT_FALSE(MsgLanguage_IsEnglish());
        // The object was made while the language was English, so its texts have to be refreshed
        // before the new hint can show.
        invert.UpdateLanguage();
        EXPECT_EQ(invert.Hint(), GetMsgWord(TMsgLanguageWords::RSMsg_InvertAngle));
    }
    // The setting is global, so the value found at the start is put back for the tests that
    // follow.
    GetGlobalSettings()->SetMsgLanguage(language);
    EXPECT_EQ(ShortCutToKeySequence(TRSLayerRename().ShortCut()), "F2");
    // The published settings and their defaults.
    EXPECT_EQ(TRSLayerRotateLeft().RotateDegrees(), 45);
    // The same width that BorderAsksAndWritesWidthAndColourText later sees written as "2".
    EXPECT_EQ(TRSLayerBorder().BorderWidth(), 2);
    EXPECT_EQ(TRSLineLayerIncreaseCurve().AdjustAmount(), 0.2);
    // With this default the action steps to the next shape on each run, as
    // LineStartShapeCyclesTheEightShapes shows.
    EXPECT_EQ(TRSLineLayerStartShape().Shape(), -1);
    EXPECT_EQ(TRSAngleLayerIncreaseAngle().Step(), 5);
    EXPECT_TRUE(TRSLayerRestoreAspectRatio().PreferredOnly());
    EXPECT_TRUE(TRSLayerEditText().UseDialogForLineLayers());
    EXPECT_FALSE(TRSLayerEditText().UseDialogForTextLayers());
    TRSLayerConvertToImageLayer c;
    EXPECT_EQ(c.QualityFactor(), 2.0);
    EXPECT_TRUE(c.CropAlpha());
    EXPECT_TRUE(c.ConvertImages());
}

// Enabled, Checked and Visible of every action in every state, against the reviewed table.
TEST_F(LayerPropActions, StateTable) {
    std::ifstream in(RS_TEST_DATA "/../actions/data/layprop_states.tsv");
    ASSERT_TRUE(in.good());
    std::vector<std::string> states;
    std::map<std::pair<std::string, std::string>, std::string> expected;
    std::vector<std::string> actions;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream cells(line);
        std::string first, cell;
        std::getline(cells, first, '\t');
        // The header row names the states and has to come before the action rows, whose cells are
        // matched to the states by position alone.
        if (first == "action") {
            while (std::getline(cells, cell, '\t'))
                states.push_back(cell);
            continue;
        }
        actions.push_back(first);
        for (const std::string& s : states) {
            std::getline(cells, cell, '\t');
            expected[{first, s}] = cell;
        }
    }
    ASSERT_EQ(actions.size(), LayerPropActionDefs().size()) << "every action has a row";
    std::string live = "action";
    for (const std::string& s : states)
        live += "\t" + s;
    live += "\n";
    std::map<std::string, std::unique_ptr<TSpyView>> views;
    // One view per state serves every action. That works only because this test calls UpdateTarget
    // and not ExecuteTarget: an update that altered the view would spoil the results of the
    // actions after it.
    for (const std::string& s : states)
        views[s] = StateView(s);
    int mismatches = 0;
    for (const std::string& name : actions) {
        auto a = CreateLayerPropAction(name);
        ASSERT_NE(a, nullptr) << name;
        live += name;
        for (const std::string& s : states) {
            a->UpdateTarget(views[s].get());
            std::string got;
            // One letter per property, upper case for on and lower case for off. "EcV" means
            // enabled, not checked, visible.
            got += a->Enabled() ? 'E' : 'e';
            got += a->Checked() ? 'C' : 'c';
            got += a->Visible() ? 'V' : 'v';
            live += "\t" + got;
            // A pair missing from the table reads as an empty string and so counts as a mismatch.
            if (got != expected[{name, s}]) {
                ++mismatches;
                // Not fatal, so one run lists each differing cell. The full live table, in the
                // tab-separated layout of the file, is then printed once at the end.
                ADD_FAILURE() << name << " in " << s << ": " << got << ", table " << expected[{name, s}];
            }
        }
        live += "\n";
    }
    if (mismatches != 0)
        std::cout << live;
}

TEST_F(LayerPropActions, FlipHorizontalWritesTwoThenZeroAndNotifies) {
    auto v = KindsView();
    SelectOnly(*v, 2); // flipped horizontally
    TRSLayerFlipHorz a;
    std::vector<int32_t> ids;
    v->OnActionExecute = [&](TObject*, TObject*, int32_t ID) { ids.push_back(ID); };
    // The shape starts flipped, so the first run finds Checked on and writes "2", which takes the
    // flip away. The second finds it off and writes "0", which flips again. The state is refreshed
    // before each run.
    for (int k = 0; k < 2; ++k) {
        a.UpdateTarget(v.get());
        ASSERT_TRUE(a.Enabled());
        EXPECT_EQ(a.Checked(), k == 0);
        a.ExecuteTarget(v.get());
    }
    EXPECT_EQ(v->Written("RSLP_Flip"), (std::vector<std::string>{"2", "0"}));
    EXPECT_EQ(v->Writes[0].UndoMsg, "Flip Horizontal");
    ASSERT_EQ(v->Notices.size(), 2u);
    EXPECT_EQ(v->Notices[0], std::make_pair(2, TRSLayerEvent::rslAction));
    EXPECT_EQ(ids, (std::vector<int32_t>{16, 16})) << "the image index as ID";
    // Each run leaves its own entry; the two are not joined although they change the same
    // property.
    EXPECT_EQ(ProcOf(*v).UndoCount(), 2);
}

TEST_F(LayerPropActions, LineStartShapeCyclesTheEightShapes) {
    auto v = KindsView();
    SelectOnly(*v, 3);
    // Frees the start of the line, where KindsView puts the label; with the label there the action
    // would be disabled.
    dynamic_cast<TRSLineLayer&>(*v->GetLayer(3)).SetLabelPosition(TRSLineLabelPos::rslpAbove);
    TRSLineLayerStartShape a;
    // The line starts with no shape, value 0. Seven runs write 1 to 7, the eighth wraps round to 0
    // and the ninth shows the cycle beginning again with 1.
    for (int k = 0; k < 9; ++k) {
        a.UpdateTarget(v.get());
        ASSERT_TRUE(a.Enabled()) << k;
        a.ExecuteTarget(v.get());
    }
    EXPECT_EQ(v->Written("RSLP_LineStartShape"),
              (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "0", "1"}));
    // The label back at the start takes the end's place.
    dynamic_cast<TRSLineLayer&>(*v->GetLayer(3)).SetLabelPosition(TRSLineLabelPos::rslpAtStart);
    a.UpdateTarget(v.get());
    EXPECT_FALSE(a.Enabled());
    EXPECT_FALSE(a.Checked());
}

TEST_F(LayerPropActions, BorderAsksAndWritesWidthAndColourText) {
    auto v = KindsView();
    // The angle has a border of 0, so the action turns the border on and asks for its colour.
    SelectOnly(*v, 6);
    TScopedDialogs dlg;
    dlg->AcceptColor(static_cast<TColor>(0x00A1B2C3));
    TRSLayerBorder a;
    a.UpdateTarget(v.get());
    ASSERT_TRUE(a.Enabled());
    a.ExecuteTarget(v.get());
    EXPECT_EQ(v->Written("RSLP_BorderWidth"), std::vector<std::string>{"2"});
    EXPECT_EQ(v->Written("RSLP_BorderColor"), std::vector<std::string>{"$00A1B2C3"});
    // Two properties were written, but the command as a whole raises a single notice.
    EXPECT_EQ(v->Notices.size(), 1u);
    // Cancelled on a layer without border: nothing written, no notice.
    SelectOnly(*v, 1);
    // Only Writes is cleared. Notices keeps the entry from the first run, so the count below
    // staying at 1 shows that the cancelled run added none.
    v->Writes.clear();
    dlg->Cancel();
    a.ExecuteTarget(v.get());
    EXPECT_TRUE(v->Writes.empty());
    EXPECT_EQ(v->Notices.size(), 1u);
}

// Increase Curve on a straight line writes "5", Decrease brings it back to 0; the same under a
// locale with a decimal comma.
TEST_F(LayerPropActions, CurveInAnyLocale) {
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        // Copied into a string, because the buffer setlocale returns may be overwritten by the
        // next call.
        const std::string saved = std::setlocale(LC_ALL, nullptr);
        if (std::setlocale(LC_ALL, locale) == nullptr)
            FAIL() << "the locale " << locale << " is not installed (Debian package locales-all)";
        auto v = KindsView();
        SelectOnly(*v, 3);
        TRSLineLayerIncreaseCurve up;
        TRSLineLayerDecreaseCurve down;
        up.UpdateTarget(v.get());
        EXPECT_TRUE(up.Visible());
        up.ExecuteTarget(v.get());
        // The first step from a straight line goes to 5 and not to the AdjustAmount of 0.2.
        EXPECT_DOUBLE_EQ(dynamic_cast<TRSLineLayer&>(*v->GetLayer(3)).Curve(), 5) << locale;
        down.ExecuteTarget(v.get());
        EXPECT_EQ(dynamic_cast<TRSLineLayer&>(*v->GetLayer(3)).Curve(), 0) << locale;
        // The texts have to be the same under both locales: values are passed as strings, so
        // locale-dependent formatting or reading would show up here.
        EXPECT_EQ(v->Written("RSLP_LineCurve"), (std::vector<std::string>{"5", "0"})) << locale;
        std::setlocale(LC_ALL, saved.c_str());
    }
}

TEST_F(LayerPropActions, BoldOnThreeTextLayersTogglesEachOnce) {
    auto v = ImageView();
    std::vector<TRSTextLayer*> texts;
    for (int32_t k = 0; k < 3; ++k) {
        const int32_t i = v->LayersAdd(TRSLayerKind::rslkText, 20 + 100 * k, 20, 90, 30);
        texts.push_back(dynamic_cast<TRSTextLayer*>(v->GetLayer(i)));
    }
    texts[2]->RS_Font()->SetStyle(TFontStyles{TFontStyle::fsBold});
    // Starts at 1 to leave the background out of the selection.
    for (int32_t k = 1; k < v->LayersCount(); ++k)
        v->GetLayer(k)->SetSelected(true);
    v->SetLayersCurrent(1);
    TRSLayerFontBold a;
    a.UpdateTarget(v.get());
    ASSERT_TRUE(a.Enabled());
    // The current layer, 1, is not bold, and Checked stays off although the third selected text is
    // bold.
    EXPECT_FALSE(a.Checked());
    a.ExecuteTarget(v.get());
    // Each layer is toggled from its own state and not set to a common one: plain, plain, bold
    // becomes bold, bold, plain.
    EXPECT_TRUE(texts[0]->RS_Font()->Style().Contains(TFontStyle::fsBold));
    EXPECT_TRUE(texts[1]->RS_Font()->Style().Contains(TFontStyle::fsBold));
    EXPECT_FALSE(texts[2]->RS_Font()->Style().Contains(TFontStyle::fsBold));
    ASSERT_EQ(v->Notices.size(), 1u);
    EXPECT_EQ(v->Notices[0].second, TRSLayerEvent::rslEdited);
    // Three layers changed, yet the command counts as one step, with one notice above.
    EXPECT_EQ(ProcOf(*v).UndoCount(), 1);
}

// With the formatted in-place editor open, Bold works on the editor's selection alone: the
// layers keep their fonts and are not notified.
TEST_F(LayerPropActions, BoldInTheRichEditorTouchesOnlyItsSelection) {
    auto v = ImageView();
    const int32_t i = v->LayersAdd(TRSLayerKind::rslkText, 20, 20, 200, 40);
    auto* text = dynamic_cast<TRSTextLayer*>(v->GetLayer(i));
    text->SetEnableFormatting(true);
    text->SetText("Hello world");
    SelectOnly(*v, i);
    v->Show();
    v->LayersActivateTextEditor(i);
    auto* ed = dynamic_cast<TRSRichEdit*>(v->LayersRichTextEditor());
    ASSERT_NE(ed, nullptr);
    // Selects "Hello", the first five characters of "Hello world".
    ed->SetSelection(0, 5, false);
    // Drops the notices raised while the layer was added and the editor opened, so that the loop
    // below sees only those that follow the Bold command.
    v->Notices.clear();
    // A baseline instead of zero, as the test does not depend on what the set-up recorded.
    const int32_t entries = ProcOf(*v).UndoCount();
    TRSLayerFontBold a;
    a.UpdateTarget(v.get());
    ASSERT_TRUE(a.Enabled());
    EXPECT_FALSE(a.Checked());
    a.ExecuteTarget(v.get());
    EXPECT_TRUE(ed->SelAttributes().Bold());
    // Checked now comes from the editor's selection; the layer's own font is still not bold.
    a.UpdateTarget(v.get());
    EXPECT_TRUE(a.Checked());
    EXPECT_FALSE(text->RS_Font()->Style().Contains(TFontStyle::fsBold));
    for (const auto& n : v->Notices) // the editor's own change notice only
        EXPECT_EQ(n.second, TRSLayerEvent::rslTextEditorChange);
    EXPECT_EQ(ProcOf(*v).UndoCount(), entries) << "the editor records its edit when it closes";
    TRSLayerTextAlignCenter c;
    c.ExecuteTarget(v.get());
    EXPECT_EQ(ed->Paragraph().Alignment(), TRSParaAlignment::paCenter);
    c.UpdateTarget(v.get());
    EXPECT_TRUE(c.Checked());
    v->LayersCancelEditor(false);
}

TEST_F(LayerPropActions, RenameRefusesEmptyOrUnchangedNames) {
    auto v = KindsView();
    SelectOnly(*v, 2);
    v->GetLayer(2)->SetName("Box");
    TScopedDialogs dlg;
    TRSLayerRename a;
    // Nothing, blanks only, and the name the layer already has: each leaves the name alone and
    // raises no notice, which is checked after the loop.
    for (const char* answer : {"", "  ", "Box"}) {
        dlg->AnswerText(answer);
        a.ExecuteTarget(v.get());
        EXPECT_EQ(v->GetLayer(2)->Name(), "Box") << "'" << answer << "'";
    }
    EXPECT_TRUE(v->Notices.empty());
    // The blanks around the name are trimmed before it is stored.
    dlg->AnswerText(" Frame ");
    a.ExecuteTarget(v.get());
    EXPECT_EQ(v->GetLayer(2)->Name(), "Frame");
    EXPECT_EQ(v->Notices.size(), 1u);
}

TEST_F(LayerPropActions, EditTextNoticeFollowsTheWayItEdits) {
    auto v = KindsView();
    SelectOnly(*v, 3);
    std::vector<int32_t> ids;
    v->OnActionExecute = [&](TObject*, TObject*, int32_t ID) { ids.push_back(ID); };
    TScopedDialogs dlg;
    dlg->AnswerText("20 mm");
    TRSLayerEditText a;
    // UseDialogForLineLayers is on by default and UseDialogForTextLayers is off, so the line is
    // asked in a dialog while the text layer below is edited in place.
    a.ExecuteTarget(v.get()); // a line: asked in an input box
    EXPECT_EQ(dynamic_cast<TRSLineLayer&>(*v->GetLayer(3)).LabelText(), "20 mm");
    ASSERT_EQ(v->Notices.size(), 1u);
    EXPECT_EQ(v->Notices[0].second, TRSLayerEvent::rslEdited);
    // A plain text: the in-place editor opens, and only OnActionExecute fires.
    SelectOnly(*v, 5);
    v->Show();
    a.ExecuteTarget(v.get());
    EXPECT_EQ(v->LayersEditingLayer(), 5);
    EXPECT_EQ(v->Notices.size(), 1u);
    // Both ways fire OnActionExecute with the same ID; only the dialog way adds a layer notice, so
    // the count stays at 1.
    EXPECT_EQ(ids, (std::vector<int32_t>{173, 173}));
    // Run again while the editor is open: it closes, keeping what was typed.
    ASSERT_NE(v->LayersTextEditor(), nullptr);
    v->LayersTextEditor()->SetText("Typed");
    a.ExecuteTarget(v.get());
    // Zero or below both count as no layer being edited.
    EXPECT_LE(v->LayersEditingLayer(), 0);
    EXPECT_EQ(dynamic_cast<TRSTextLayer&>(*v->GetLayer(5)).Text(), "Typed");
}

TEST_F(LayerPropActions, SelectImageLoadsThePickedFile) {
    auto v = KindsView();
    SelectOnly(*v, 1);
    TRSBitmap pic;
    pic.Allocate(30, 10, TRSPixelFormat::rs24RGB);
    pic.Fill(static_cast<double>(0x0000FF));
    const std::string file = tmp.Path() + "/pick.png";
    {
        TRastrumIO io;
        io.SetAttachedRSBitmap(&pic);
        io.SaveToFile(file, 8); // PNG
        ASSERT_FALSE(io.Aborting());
    }
    // The file dialog answers from a list (empty: cancelled) and records what it was asked.
    std::vector<std::string> answers{file, ""};
    std::vector<TIOFileDialogRequest> asked;
    const TIOFileDialog old =
        SetIOFileDialog([&](TRastrumIO&, const TIOFileDialogRequest& R, int32_t& Frame) {
            asked.push_back(R);
            Frame = 0;
            // Each prompt uses up one answer, so the list needs an entry for every ExecuteTarget
            // call that asks: here the file first, then the empty string as cancel.
            const std::string a = answers.front();
            answers.erase(answers.begin());
            return a;
        });
    TRSImageLayerExecuteOpenDialog a;
    a.UpdateTarget(v.get());
    ASSERT_TRUE(a.Enabled());
    a.ExecuteTarget(v.get());
    EXPECT_EQ(v->GetLayer(1)->GetBitmap()->Width(), 30);
    EXPECT_EQ(v->GetLayer(1)->GetBitmap()->Height(), 10);
    EXPECT_EQ(v->Notices.size(), 1u);
    EXPECT_EQ(ProcOf(*v).UndoCount(), 1);
    ProcOf(*v).Undo(false);
    // The bitmap goes from 120 wide to 30 by the pick and back to 120 by the undo.
    EXPECT_EQ(v->GetLayer(1)->GetBitmap()->Width(), 120) << "undo puts the old picture back";
    // Cancelled: nothing.
    a.ExecuteTarget(v.get());
    EXPECT_EQ(v->Notices.size(), 1u);
    SetIOFileDialog(old);
    // The cancelled run asked as well, so two requests are recorded.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_FALSE(asked[0].Save);
    EXPECT_EQ(asked[0].ShowFormats, TRSShowFormats::rssfImagesOnly);
}

// The merged picture of every layer as PNG bytes.
std::string MergedPng(TRastrumView& V) {
    TMemoryStream s;
    EXPECT_TRUE(V.LayersSaveMergedTo(s, ft::PNG));
    // Built with an explicit length, since PNG data contains zero bytes that would end a plain C
    // string early.
    return std::string(static_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
}

// Each command that changes what is shown records one undo entry named after it, and Undo puts
// the merged picture back byte for byte.
TEST_F(LayerPropActions, OneUndoEntryThatRestoresThePicture) {
    // No dialog answers are set up for this test, so the listed actions have to run without
    // asking. Border and Fill use the shape, which already has a border of 3 and a fill.
    struct Case {
        const char* Action;
        int32_t Layer; // 2 shape, 3 line, 4 polyline, 5 text, 6 angle
        const char* Caption;
    } const cases[] = {
        {"TRSLayerFlipHorz", 2, "Flip Horizontal"},
        {"TRSLayerFlipVert", 5, "Flip Vertical"},
        {"TRSLayerBorder", 2, "Border"},
        {"TRSLayerFill", 2, "Fill"},
        {"TRSLineLayerIncreaseCurve", 3, "Increase Curve"},
        {"TRSLineLayerEndShape", 3, "Line End Shape"},
        {"TRSAngleLayerIncreaseAngle", 6, "Increase Angle"},
        {"TRSAngleLayerInvertAngle", 6, "Invert Angle"},
        {"TRSPolylineLayerPolylineClosed", 4, "Polyline Closed"},
        {"TRSLayerFontBold", 5, "Edit Layer Text"},
        {"TRSLayerTextAlignLeft", 5, "Edit Layer Text"},
        {"TRSLayerRotateLeft", 2, "Rotate Layers"},
        {"TRSLineLayerShowLabel", 3, "Show Label"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Action);
        // A fresh view per case, so undo entries and changes of one command cannot reach the next.
        auto v = KindsView();
        SelectOnly(*v, c.Layer);
        TRastrumProc& p = ProcOf(*v);
        p.ClearAllUndo();
        // Taken after the selection is set, so a later difference comes from the command alone.
        const std::string before = MergedPng(*v);
        auto a = CreateLayerPropAction(c.Action);
        a->UpdateTarget(v.get());
        ASSERT_TRUE(a->Enabled());
        a->ExecuteTarget(v.get());
        ASSERT_EQ(p.UndoCount(), 1);
        // The caption is not always the action's own: the bold and the alignment command are both
        // recorded as "Edit Layer Text".
        EXPECT_EQ(p.UndoCaptions(0), c.Caption);
        if (c.Layer != 4) { // the polyline has no points to draw yet
            EXPECT_TRUE(MergedPng(*v) != before) << "the command shows";
        }
        p.Undo(false);
        // Compared inside EXPECT_TRUE, which keeps the raw PNG bytes out of a failure message.
        EXPECT_TRUE(MergedPng(*v) == before) << "undo gives the picture back";
    }
}

TEST_F(LayerPropActions, NothingHappensWithoutAView) {
    // There is nothing to compare: the test passes if no action crashes or throws on a null
    // target. UpdateTarget is left out, so the actions also have to cope without an earlier
    // update.
    for (const TRSLayerPropActionDef& e : LayerPropActionDefs()) {
        auto a = CreateLayerPropAction(e.Def.ClassName);
        a->ExecuteTarget(nullptr); // code running the action while no view can be resolved
    }
}

} // namespace actions_layerprops_test
} // namespace rs
