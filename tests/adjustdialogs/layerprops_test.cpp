// The layer-properties editor and dialog: edits through the controls compared with the
// layer's property text, the geometry tags, the line curve, the soft shadow over an outer
// glow, one apply for quick changes, Cancel giving the text back exactly, the dialog opened by
// the view with its remembered page, and a layer removed before the apply.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "classes.h"
#include "formhost.h"
#include "golden_png.h"
#include "graphics.h"
#include "layer_stack_util.h"
#include "offscreen_view.h"
#include "rastrumio.h"
#include "rastrumview.h"
#include "richedit.h"
#include "rsbrushprops.h"
#include "rsdefs.h"
#include "rslayerprops.h"
#include "rsmath.h"
#include "rssettings.h"
#include "rsviewhooks.h"
#include "rsxbitmaps.h"
#include "rsxcanvasutils_pickers.h"
#include "rsxlayers_angle.h"
#include "rsxlayers_layer.h"
#include "rsxlayers_text.h"
#include "rsxrichedit.h"
#include "syscolors.h"
#include "temp_dir.h"

namespace rs::layerprops_test {

std::vector<std::string> Props(TRSLayer& L) {
    TStringList p;
    L.GetProperties(p);
    std::vector<std::string> out;
    for (int32_t i = 0; i < p.Count(); ++i)
        out.push_back(p.Strings(i));
    return out;
}

std::string Prop(TRSLayer& L, const std::string& Key) {
    for (const std::string& line : Props(L))
        if (line.rfind("RSLP_" + Key + "=", 0) == 0)
            return line.substr(Key.size() + 6);
    return "?";
}

class LayerProps : public test::TLayerStackTest {
  protected:
    void SetUp() override {
        test::TLayerStackTest::SetUp();
        v = test::ViewOverBackground(300, 240, 200, 150, 0);
        shape = v->LayersAddKind(TRSLayerKind::rslkShape, 20, 30, 80, 50);
        line = v->LayersAddKind(TRSLayerKind::rslkLine, 10, 10, 100, 60);
        editor = std::make_unique<TRSLayerProps>(host);
        editor->Clock = [this] { return now; };
        editor->SetAttachedRastrumView(v.get());
    }
    void TearDown() override {
        TFormHost::SetAutomation(nullptr);
        SetLayerPropertiesDialog(nullptr);
        editor.reset();
        v.reset();
    }
    // A user's change of a control, then the pause that applies it.
    void Change(const std::string& Name, const std::function<void(TFormControl&)>& Set) {
        TFormControl& c = editor->Control(Name);
        Set(c);
        c.OnChange();
        now += 300;
        editor->ApplyTimer();
    }
    std::unique_ptr<TRastrumView> v;
    int32_t shape = -1, line = -1;
    TFormHost host;
    std::unique_ptr<TRSLayerProps> editor;
    int64_t now = 0;
};

TEST_F(LayerProps, EditsThroughTheControlsReachThePropertyText) {
    editor->SetLayerIndex(shape);
    TRSLayer& L = *v->GetLayer(shape);
    EXPECT_EQ(editor->Control("edtPosX").Text, "20");
    struct TEdit {
        const char* Control;
        std::function<void(TFormControl&)> Set;
        const char* Key;
        const char* Expected;
    };
    const std::vector<TEdit> edits = {
        {"edtName", [](TFormControl& c) { c.Text = "roof"; }, "Name", "roof"},
        {"chkLayerLocked", [](TFormControl& c) { c.Checked = true; }, "Locked", "True"},
        {"trkOpacity", [](TFormControl& c) { c.Position = 40; }, "Opacity", "0.4"},
        {"edtWidth", [](TFormControl& c) { c.Text = "120"; }, "Width", "120"},
        {"edtModifier", [](TFormControl& c) { c.Text = "7"; }, "ShapeModifier", "7"},
        {"cmbOperation", [](TFormControl& c) { c.ItemIndex = 4; }, "Operation", "4"},
        {"chkFill", [](TFormControl& c) { c.Checked = false; }, "FillColor", "clNone"},
    };
    for (const TEdit& e : edits) {
        SCOPED_TRACE(e.Control);
        Change(e.Control, e.Set);
        EXPECT_EQ(Prop(L, e.Key), e.Expected);
    }
    // Typing a position applies only X: a Y changed in the layer meanwhile stays.
    L.SetProperties("RSLP_PosY", "77");
    editor->Control("edtPosY").Text = "5";
    Change("edtPosX", [](TFormControl& c) { c.Text = "44"; });
    EXPECT_EQ(Prop(L, "PosX"), "44");
    EXPECT_EQ(Prop(L, "PosY"), "77");
}

// The style rows beyond border and fill, and the text page, per layer kind: each edit through
// its control against the layer's property text afterwards.
TEST_F(LayerProps, StyleAndTextRowsPerLayerKind) {
    const int32_t text = v->LayersAddKind(TRSLayerKind::rslkText, 30, 40, 90, 30);
    struct TEdit {
        int32_t* Layer;
        const char* Control;
        std::function<void(TRSLayerProps&, TFormControl&)> Set;
        std::vector<std::pair<const char*, const char*>> Expected; // key, text
    };
    const auto color = [](const char* Name, TColor C) {
        return [Name, C](TRSLayerProps& E, TFormControl&) { E.ColorButton(Name).SetSelectedColor(C); };
    };
    int32_t textIndex = text;
    int32_t polyline = v->LayersAddKind(TRSLayerKind::rslkPolyline, 5, 5, 60, 40);
    v->GetLayer(line)->SetProperties("RSLP_LabelPosition", "0"); // the label hidden
    const std::vector<TEdit> edits = {
        {&shape,
         "chkMaskInverted",
         [](TRSLayerProps&, TFormControl& c) { c.Checked = true; },
         {{"MaskInverted", "True"}}},
        {&shape,
         "chkAspectRatio",
         [](TRSLayerProps&, TFormControl& c) { c.Checked = true; },
         {{"AspectRatioLocked", "True"}}},
        {&shape,
         "cmbGradient",
         [](TRSLayerProps& E, TFormControl& c) {
             E.ColorButton("btnFillColor2").SetSelectedColor(MakeColor(0, 0, 255));
             c.ItemIndex = 2;
         },
         {{"FillGradient", "2"}, {"FillColor2", "clBlue"}}},
        {&shape,
         "cmbGradient",
         [](TRSLayerProps&, TFormControl& c) { c.ItemIndex = 0; },
         {{"FillColor2", "clNone"}}},
        {&shape,
         "chkInnerGlow",
         [](TRSLayerProps& E, TFormControl& c) {
             c.Checked = true;
             E.Control("edtInnerGlow").Text = "6";
             E.ColorButton("btnInnerGlowColor").SetSelectedColor(MakeColor(255, 0, 0));
         },
         {{"InnerGlowEnabled", "True"}, {"InnerGlowRadius", "6"}, {"InnerGlowColor", "clRed"}}},
        {&shape,
         "chkInnerGlow",
         [](TRSLayerProps&, TFormControl& c) { c.Checked = false; },
         {{"InnerGlowEnabled", "False"}}},
        {&shape,
         "chkFeather",
         [](TRSLayerProps& E, TFormControl& c) {
             c.Checked = true;
             E.Control("edtEdgeFeather").Text = "4";
         },
         {{"AlphaEdgeFeathering", "4"}}},
        {&shape,
         "chkFeather",
         [](TRSLayerProps&, TFormControl& c) { c.Checked = false; },
         {{"AlphaEdgeFeathering", "0"}}},
        {&textIndex,
         "memText",
         [](TRSLayerProps&, TFormControl& c) { c.Text = "Hello there"; },
         {{"Text", "Hello there"}}},
        {&textIndex,
         "edtFontSize",
         [](TRSLayerProps&, TFormControl& c) { c.Text = "31"; },
         {{"FontSize", "31"}}},
        {&textIndex, "btnFontColor", color("btnFontColor", MakeColor(0, 128, 0)), {{"FontColor", "clGreen"}}},
        {&textIndex,
         "cmbAlignment",
         [](TRSLayerProps&, TFormControl& c) { c.ItemIndex = 2; },
         {{"TextAlignment", "2"}}},
        {&textIndex,
         "cmbTextLayout",
         [](TRSLayerProps&, TFormControl& c) { c.ItemIndex = 1; },
         {{"TextLayout", "1"}}},
        {&textIndex,
         "chkWordWrap",
         [](TRSLayerProps&, TFormControl& c) { c.Checked = true; },
         {{"WordWrap", "True"}}},
        {&textIndex,
         "chkReadOnly",
         [](TRSLayerProps&, TFormControl& c) { c.Checked = true; },
         {{"ReadOnly", "True"}}},
        {&shape, "lbxShape", [](TRSLayerProps&, TFormControl& c) { c.ItemIndex = 5; }, {{"Shape", "5"}}},
        {&line,
         "cmbStartShape",
         [](TRSLayerProps&, TFormControl& c) { c.ItemIndex = 1; },
         {{"LineStartShape", "1"}}},
        {&line,
         "cmbEndShape",
         [](TRSLayerProps&, TFormControl& c) { c.ItemIndex = 3; },
         {{"LineEndShape", "3"}}},
        {&line,
         "edtShapeSize",
         [](TRSLayerProps&, TFormControl& c) { c.Text = "9"; },
         {{"LineShapeSize", "9"}}},
        {&line,
         "chkRulerMode",
         [](TRSLayerProps&, TFormControl& c) { c.Checked = true; },
         {{"RulerMode", "1"}}},
        {&line,
         "chkRulerMode",
         [](TRSLayerProps&, TFormControl& c) { c.Checked = false; },
         {{"RulerMode", "0"}}},
        {&textIndex,
         "cmbTextShape",
         [](TRSLayerProps&, TFormControl& c) { c.ItemIndex = 2; },
         {{"BorderShape", "2"}}},
        {&textIndex,
         "edtTextBorder",
         [](TRSLayerProps&, TFormControl& c) { c.Text = "3"; },
         {{"TextBorderWidth", "3"}}},
        {&line,
         "btnTextBorder",
         color("btnTextBorder", MakeColor(255, 0, 0)),
         {{"TextBorderColor", "clRed"}}},
        {&polyline,
         "chkPolylineClosed",
         [](TRSLayerProps&, TFormControl& c) { c.Checked = true; },
         {{"PolylineClosed", "True"}}},
        // A label typed into a line whose label is hidden shows it at the start.
        {&line,
         "edtLabelText",
         [](TRSLayerProps&, TFormControl& c) { c.Text = "span"; },
         {{"LabelText", "span"}, {"LabelPosition", "1"}}},
    };
    for (const TEdit& e : edits) {
        SCOPED_TRACE(e.Control);
        editor->SetLayerIndex(*e.Layer);
        editor->Update();
        TRSLayer& L = *v->GetLayer(*e.Layer);
        TFormControl& c = editor->Control(e.Control);
        EXPECT_TRUE(c.Enabled);
        e.Set(*editor, c);
        if (c.OnChange)
            c.OnChange();
        else
            editor->ColorButton(e.Control).OnChange(nullptr);
        now += 300;
        editor->ApplyTimer();
        for (const auto& [key, expected] : e.Expected) {
            const std::string got = Prop(L, key);
            if (std::string(expected).rfind("cl", 0) == 0)
                EXPECT_EQ(StringToColor(got), StringToColor(expected)) << key << " = " << got;
            else
                EXPECT_EQ(got, expected) << key;
        }
    }
    // The text page: for text and line layers only; its rows of the other kind stay off.
    editor->SetLayerIndex(shape);
    EXPECT_FALSE(host.Tabs[4].Visible);
    editor->SetLayerIndex(textIndex);
    EXPECT_TRUE(host.Tabs[4].Visible);
    EXPECT_EQ(editor->Control("memText").Text, "Hello there");
    EXPECT_FALSE(editor->Control("edtLabelText").Enabled);
    editor->SetLayerIndex(line);
    EXPECT_TRUE(host.Tabs[4].Visible);
    EXPECT_FALSE(editor->Control("memText").Enabled);
    EXPECT_EQ(editor->Control("edtLabelText").Text, "span");
}

// A position typed and a box clicked within the pause: one apply writes both, and only the
// typed geometry field (a Y changed in the layer meanwhile stays).
TEST_F(LayerProps, ATypedPositionFollowedByAnotherChangeIsKept) {
    editor->SetLayerIndex(shape);
    TRSLayer& L = *v->GetLayer(shape);
    L.SetProperties("RSLP_PosY", "77");
    editor->Control("edtPosY").Text = "5";
    const int32_t applies = editor->ApplyCount();
    editor->Control("edtPosX").Text = "61";
    editor->Control("edtPosX").OnChange();
    now += 50;
    editor->Control("chkLayerLocked").Checked = true;
    editor->Control("chkLayerLocked").OnChange();
    now += 300;
    editor->ApplyTimer();
    EXPECT_EQ(editor->ApplyCount(), applies + 1);
    EXPECT_EQ(Prop(L, "PosX"), "61");
    EXPECT_EQ(Prop(L, "Locked"), "True");
    EXPECT_EQ(Prop(L, "PosY"), "77");
}

// The restore-size action acts at once and the controls show the result.
TEST_F(LayerProps, RestoreSizeActsAtOnceAndCancelStillGoesBack) {
    const int32_t image = v->LayersAddKind(TRSLayerKind::rslkImage, 5, 5, 40, 20);
    TRSLayer& L = *v->GetLayer(image);
    L.GetBitmap()->Allocate(40, 20, TRSPixelFormat::rs24RGB); // the picture's own size
    L.SetProperties("RSLP_Width", "90");
    editor->SetLayerIndex(image);
    editor->Update();
    ASSERT_EQ(editor->Control("edtWidth").Text, "90");
    ASSERT_TRUE(editor->Control("btnRestoreSize").Enabled);
    editor->Control("btnRestoreSize").OnClick();
    EXPECT_EQ(Prop(L, "Width"), "40");
    EXPECT_EQ(editor->Control("edtWidth").Text, "40");
    EXPECT_FALSE(editor->Control("btnRestoreSize").Enabled) << "at its size again";
    // Cancel still goes back to the text the editor read first.
    editor->CancelChanges();
    EXPECT_EQ(Prop(L, "Width"), "90");

    editor->SetLayerIndex(shape);
    EXPECT_FALSE(editor->Control("btnRestoreSize").Enabled) << "image layers only";
}

// The Angle page: a typed start angle moves the angle and the other fields follow; Invert
// Angle acts at once.
TEST_F(LayerProps, TheAnglePageSetsTheAnglesAndInvertsThem) {
    const int32_t index = v->LayersAddKind(TRSLayerKind::rslkAngle, 20, 20, 100, 100);
    auto& A = static_cast<TRSAngleLayer&>(*v->GetLayer(index));
    const TPoint p[3] = {{0, 300}, {400, 1000}, {1000, 0}};
    A.SetPoints(p, TRSPointBase::rspbRange);
    editor->SetLayerIndex(index);
    editor->Update();
    EXPECT_TRUE(host.Tabs[5].Visible);
    EXPECT_FALSE(host.Tabs[4].Visible);
    EXPECT_EQ(editor->Control("edtStartAngle").Text, IntToStr(RoundToInt32(A.StartAngle())));
    EXPECT_EQ(editor->Control("edtSweepAngle").Text, IntToStr(RoundToInt32(A.SweepAngle())));
    const int32_t start = RoundToInt32(A.StartAngle()) + 20;
    Change("edtStartAngle", [start](TFormControl& c) { c.Text = IntToStr(start); });
    EXPECT_EQ(RoundToInt32(A.StartAngle()), start);
    EXPECT_EQ(editor->Control("edtSweepAngle").Text, IntToStr(RoundToInt32(A.SweepAngle())))
        << "read again after the move";
    // The font of the angle's label.
    Change("edtAngleFontSize", [](TFormControl& c) { c.Text = "17"; });
    EXPECT_EQ(Prop(A, "FontSize"), "17");
    // Inverted: the first and third points change places, and the fields show it.
    const TDPoint first = A.GetPointEx(0, TRSPointBase::rspbBitmap);
    const TDPoint third = A.GetPointEx(2, TRSPointBase::rspbBitmap);
    editor->Control("btnInvertAngle").OnClick();
    EXPECT_EQ(A.GetPointEx(0, TRSPointBase::rspbBitmap).X, third.X);
    EXPECT_EQ(A.GetPointEx(2, TRSPointBase::rspbBitmap).X, first.X);
    EXPECT_EQ(editor->Control("edtStartAngle").Text, IntToStr(RoundToInt32(A.StartAngle())));
}

// The Advanced page shows the whole property text; Update sets what was typed into it.
TEST_F(LayerProps, TheAdvancedPageSetsTypedProperties) {
    editor->SetLayerIndex(shape);
    EXPECT_FALSE(host.Tabs[6].Visible) << "offered only when asked";
    editor->ShowAdvanced = true;
    editor->Update();
    ASSERT_TRUE(host.Tabs[6].Visible);
    TRSLayer& L = *v->GetLayer(shape);
    std::string text = editor->memProps().Text();
    EXPECT_NE(text.find("RSLP_PosX=20"), std::string::npos);
    const size_t at = text.find("RSLP_PosX=20");
    text.replace(at, std::string("RSLP_PosX=20").size(), "RSLP_PosX=57");
    editor->memProps().SetText(text + "not a property\nRSLP_Opacity=0.5\n");
    editor->btnUpdatePropsClick();
    EXPECT_EQ(Prop(L, "PosX"), "57");
    EXPECT_EQ(Prop(L, "Opacity"), "0.5");
    EXPECT_EQ(editor->Control("edtPosX").Text, "57") << "the controls show it";
    editor->CancelChanges();
    EXPECT_EQ(Prop(L, "PosX"), "20") << "Cancel still goes back";
}

// A formatted text layer is edited in the rich-text editor: its formatting stays through edits
// of its other properties, typed text reaches the layer, and Remove Formatting makes it plain.
TEST_F(LayerProps, AFormattedTextLayerKeepsItsFormatting) {
    const int32_t text = v->LayersAddKind(TRSLayerKind::rslkText, 30, 40, 90, 30);
    TRSLayer& L = *v->GetLayer(text);
    L.SetProperties("RSLP_EnableFormatting", "True");
    L.SetProperties("RSLP_RichText", "{\\rtf1\\ansi {\\b bold} and plain\\par}");
    const std::string rich = Prop(L, "RichText");
    ASSERT_NE(rich.find("\\b"), std::string::npos) << rich;
    editor->SetLayerIndex(text);
    editor->Update();
    // The rich-text editor stands where the memo was.
    EXPECT_FALSE(editor->Control("memText").Visible);
    EXPECT_TRUE(editor->Control("RichEdit").Visible);
    EXPECT_TRUE(editor->Control("btnRemoveFormatting").Visible);
    EXPECT_EQ(editor->RichEditor().Text().rfind("bold and plain", 0), 0u) << editor->RichEditor().Text();
    Change("trkOpacity", [](TFormControl& c) { c.Position = 60; });
    EXPECT_EQ(Prop(L, "Opacity"), "0.6");
    EXPECT_EQ(Prop(L, "RichText"), rich) << "untouched, the formatting stays as it was";
    // Typed into the editor: the layer takes the editor's rich text.
    editor->RichEditor().SetText("new words");
    now += 300;
    editor->ApplyTimer();
    auto& T = static_cast<TRSTextLayer&>(L);
    EXPECT_NE(T.RichText(), rich);
    EXPECT_EQ(T.Text().rfind("new words", 0), 0u) << T.Text();
    // Remove Formatting: a plain text layer, edited in the memo again.
    editor->Control("btnRemoveFormatting").OnClick();
    EXPECT_FALSE(T.EnableFormatting());
    EXPECT_TRUE(editor->Control("memText").Visible);
    EXPECT_FALSE(editor->Control("RichEdit").Visible);
}

// A text layer's turn follows the view's text rotate mode: the text, the border shape or both.
TEST_F(LayerProps, ATextLayersTurnFollowsTheViewsRotateMode) {
    const int32_t text = v->LayersAddKind(TRSLayerKind::rslkText, 30, 40, 90, 30);
    TRSLayer& L = *v->GetLayer(text);
    struct TCase {
        TRSRotateMode Mode;
        const char* Typed;
        const char* Rotate;
        const char* BorderRotate;
    };
    const TCase cases[] = {{TRSRotateMode::rsrmTextOnly, "10", "10", "0"},
                           {TRSRotateMode::rsrmShapeOnly, "20", "10", "20"},
                           {TRSRotateMode::rsrmBoth, "30", "30", "30"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Mode));
        v->SetLayersTextRotateMode(c.Mode);
        editor->SetLayerIndex(text);
        editor->Update();
        Change("edtRotate", [&c](TFormControl& e) { e.Text = c.Typed; });
        EXPECT_EQ(Prop(L, "Rotate"), c.Rotate);
        EXPECT_EQ(Prop(L, "BorderRotate"), c.BorderRotate);
    }
    // With only the shape turning, the field shows the border's turn.
    v->SetLayersTextRotateMode(TRSRotateMode::rsrmShapeOnly);
    L.SetProperties("RSLP_BorderRotate", "45");
    editor->Update();
    EXPECT_EQ(editor->Control("edtRotate").Text, "45");
    v->SetLayersTextRotateMode(TRSRotateMode::rsrmTextOnly);
}

TEST_F(LayerProps, TheFillColourAndOpacityOfAShape) {
    editor->SetLayerIndex(shape);
    TRSLayer& L = *v->GetLayer(shape);
    Change("chkFill", [](TFormControl& c) { c.Checked = true; });
    editor->ColorButton("btnFillColor").SetSelectedColor(MakeColor(10, 200, 40));
    Change("trkFillOpacity", [](TFormControl& c) { c.Position = 25; });
    EXPECT_EQ(StringToColor(Prop(L, "FillColor")), MakeColor(10, 200, 40));
    EXPECT_EQ(Prop(L, "FillOpacity"), "0.25");
}

// A click on the shape list gives the layer its shape without the pause; with the aspect
// ratio locked the layer also goes back to its natural proportions, as the same two calls
// made in code give them. Other kinds and a refresh of the list write nothing.
TEST_F(LayerProps, AClickOnTheShapeListActsAtOnce) {
    const int32_t twin = v->LayersAddKind(TRSLayerKind::rslkShape, 20, 30, 80, 50);
    editor->SetLayerIndex(shape);
    TRSLayer& L = *v->GetLayer(shape);
    TFormControl& list = editor->Control("lbxShape");
    list.ItemIndex = 7;
    list.OnChange();
    EXPECT_EQ(Prop(L, "Shape"), "7");
    EXPECT_FALSE(editor->ApplyPending());
    EXPECT_EQ(editor->ApplyCount(), 0);

    L.SetProperties("RSLP_Width", "160");
    L.SetProperties("RSLP_AspectRatioLocked", "True");
    editor->Update();
    ASSERT_TRUE(editor->Control("chkAspectRatio").Checked);
    list.ItemIndex = 3;
    list.OnChange();
    TRSLayer& T = *v->GetLayer(twin);
    T.SetProperties("RSLP_Width", "160");
    T.SetProperties("RSLP_Shape", "3");
    T.RestoreAspectRatio(true);
    EXPECT_EQ(Prop(L, "Shape"), "3");
    EXPECT_EQ(Prop(L, "Width"), Prop(T, "Width"));
    EXPECT_EQ(Prop(L, "Height"), Prop(T, "Height"));
    EXPECT_EQ(editor->Control("edtWidth").Text, Prop(T, "Width")) << "the controls read the layer again";
    // Cancel still goes back to the text of the last refresh.
    editor->CancelChanges();
    EXPECT_EQ(Prop(L, "Shape"), "7");
    EXPECT_EQ(Prop(L, "Width"), "160");

    // A line layer has no shape list to act on; the refresh sets the list without writing.
    editor->SetLayerIndex(line);
    const std::vector<std::string> before = Props(*v->GetLayer(line));
    list.ItemIndex = 5;
    list.OnChange();
    EXPECT_EQ(Props(*v->GetLayer(line)), before);
}

// Live update: a change the view reports is read after the settings' pause (fake clock), the
// editor's own applies are not reported back to it, a typed value still waiting is applied
// before the layer is read again, the current layer is followed when the selection moves, and
// a view that goes leaves the editor with nothing to edit.
TEST_F(LayerProps, TheEditorFollowsChangesMadeInTheView) {
    GetGlobalSettings()->SetProcessingDelayInterval(100);
    editor->SetLayerIndex(shape);
    TRSLayer& L = *v->GetLayer(shape);
    L.SetProperties("RSLP_PosX", "90");
    v->ImageChange(3);
    ASSERT_TRUE(editor->UpdatePending());
    now += 99;
    editor->UpdateTimer();
    EXPECT_EQ(editor->Control("edtPosX").Text, "20") << "before the pause is over";
    now += 1;
    editor->UpdateTimer();
    EXPECT_EQ(editor->Control("edtPosX").Text, "90");
    EXPECT_FALSE(editor->UpdatePending());
    EXPECT_EQ(editor->Original("RSLP_PosX"), "90") << "Cancel goes back to what was read last";

    // The editor's own change reaches the view and is not read back as a change of the view's.
    Change("trkOpacity", [](TFormControl& c) { c.Position = 40; });
    EXPECT_EQ(Prop(L, "Opacity"), "0.4");
    EXPECT_FALSE(editor->UpdatePending());
    EXPECT_EQ(editor->Original("RSLP_Opacity"), "1");

    // A name typed and waiting for its pause when the view changes is applied first.
    TFormControl& name = editor->Control("edtName");
    name.Text = "typed";
    name.OnChange();
    L.SetProperties("RSLP_PosY", "66");
    v->ImageChange(3);
    now += 100;
    editor->UpdateTimer();
    EXPECT_EQ(Prop(L, "Name"), "typed");
    EXPECT_EQ(editor->Control("edtName").Text, "typed");
    EXPECT_EQ(editor->Control("edtPosY").Text, "66");

    // Following the current layer: another layer selected in the view is read after the pause;
    // an editor of a layer by index does not follow the selection.
    editor->SetLayerIndex(-1);
    int32_t selected = line;
    v->LayersSelectEx(selected, false);
    now += 100;
    editor->UpdateTimer();
    EXPECT_EQ(editor->EditingLayerIndex(), line);
    EXPECT_EQ(editor->HeadingText(), "Layer " + std::to_string(line) + " (Line)");
    editor->SetLayerIndex(shape);
    selected = line;
    v->LayersSelectEx(selected, false);
    EXPECT_FALSE(editor->UpdatePending());

    // Off, nothing is followed.
    editor->LiveUpdate = false;
    L.SetProperties("RSLP_PosX", "12");
    v->ImageChange(3);
    EXPECT_FALSE(editor->UpdatePending());
    EXPECT_EQ(editor->Control("edtPosX").Text, "90");

    // The view goes first: the editor forgets it and says so.
    v.reset();
    EXPECT_EQ(editor->AttachedRastrumView(), nullptr);
    EXPECT_EQ(editor->HeadingHint(), "No attached viewer");
}

TEST_F(LayerProps, LineCurveSoftShadowAndQuickChanges) {
    editor->SetLayerIndex(line);
    TRSLayer& L = *v->GetLayer(line);
    Change("trkLineCurve", [](TFormControl& c) { c.Position = 5; });
    EXPECT_EQ(Prop(L, "LineCurve"), "2");
    EXPECT_TRUE(editor->Control("chkLineCurve").Checked);
    Change("trkLineCurve", [](TFormControl& c) { c.Position = 0; });
    EXPECT_EQ(Prop(L, "LineCurve"), "0");
    EXPECT_FALSE(editor->Control("chkLineCurve").Checked);

    // A soft shadow over an outer glow: black, radius 3, both offsets the size field.
    editor->SetLayerIndex(shape);
    TRSLayer& S = *v->GetLayer(shape);
    S.SetProperties("RSLP_SoftShadowEnabled", "True");
    S.SetProperties("RSLP_SoftShadowOffsetX", "0");
    S.SetProperties("RSLP_SoftShadowOffsetY", "0");
    S.SetProperties("RSLP_SoftShadowColor", "clRed");
    S.SetProperties("RSLP_SoftShadowRadius", "9");
    editor->Update();
    EXPECT_TRUE(editor->Control("chkOuterGlow").Checked);
    editor->Control("edtSoftShadow").Text = "6";
    editor->Control("edtSoftShadow").Position = 6;
    Change("chkSoftShadow", [](TFormControl& c) { c.Checked = true; });
    EXPECT_FALSE(editor->Control("chkOuterGlow").Checked);
    EXPECT_EQ(Prop(S, "SoftShadowColor"), "clBlack");
    EXPECT_EQ(Prop(S, "SoftShadowRadius"), "3");
    EXPECT_EQ(Prop(S, "SoftShadowOffsetX"), "6");
    EXPECT_EQ(Prop(S, "SoftShadowOffsetY"), "6");

    // Three changes within 100 ms: one apply.
    const int32_t before = editor->ApplyCount();
    for (int k = 0; k < 3; ++k) {
        TFormControl& c = editor->Control("trkOpacity");
        c.Position = 50 + k;
        c.OnChange();
        now += 40;
        editor->ApplyTimer();
    }
    EXPECT_EQ(editor->ApplyCount(), before);
    now += 100;
    editor->ApplyTimer();
    EXPECT_EQ(editor->ApplyCount(), before + 1);
    EXPECT_EQ(Prop(S, "Opacity"), "0.52");
}

// Bold and italic on the text page (text and line layers) and the angle page: the layer's
// font takes or loses the one flag, its other style flags stay, and Cancel gives the style
// back with the text. A formatted text layer keeps its formatting in its text: no boxes.
TEST_F(LayerProps, BoldAndItalicSetTheLayersFontStyle) {
    const int32_t text = v->LayersAddKind(TRSLayerKind::rslkText, 30, 40, 90, 30);
    const int32_t angle = v->LayersAddKind(TRSLayerKind::rslkAngle, 20, 20, 100, 100);
    struct Case {
        int32_t Layer;
        const char* Box;
        TFontStyle Style;
    };
    const Case cases[] = {{text, "chkFontBold", TFontStyle::fsBold},
                          {text, "chkFontItalics", TFontStyle::fsItalic},
                          {line, "chkFontBold", TFontStyle::fsBold},
                          {angle, "chkAngleFontBold", TFontStyle::fsBold},
                          {angle, "chkAngleFontItalics", TFontStyle::fsItalic}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Box);
        TRSLayer& L = *v->GetLayer(c.Layer);
        ASSERT_NE(L.RS_Font(), nullptr);
        L.RS_Font()->SetStyle(TFontStyles{TFontStyle::fsUnderline});
        editor->SetLayerIndex(c.Layer);
        editor->Update(); // the same layer as the case before: read it again
        EXPECT_FALSE(editor->Control(c.Box).Checked);
        EXPECT_TRUE(editor->Control(c.Box).Visible);
        Change(c.Box, [](TFormControl& b) { b.Checked = true; });
        EXPECT_EQ(L.RS_Font()->Style().ToBits(), (TFontStyles{TFontStyle::fsUnderline, c.Style}).ToBits());
        Change(c.Box, [](TFormControl& b) { b.Checked = false; });
        EXPECT_EQ(L.RS_Font()->Style().ToBits(), (TFontStyles{TFontStyle::fsUnderline}).ToBits());
        Change(c.Box, [](TFormControl& b) { b.Checked = true; });
        // Cancel: the style of the last refresh, with the text.
        editor->CancelChanges();
        EXPECT_EQ(L.RS_Font()->Style().ToBits(), (TFontStyles{TFontStyle::fsUnderline}).ToBits());
        L.RS_Font()->SetStyle(TFontStyles{c.Style});
        editor->Update();
        EXPECT_TRUE(editor->Control(c.Box).Checked) << "read back from the font";
        L.RS_Font()->SetStyle(TFontStyles{});
    }
    v->GetLayer(text)->SetProperties("RSLP_EnableFormatting", "True");
    editor->SetLayerIndex(text);
    EXPECT_FALSE(editor->Control("chkFontBold").Visible);
    EXPECT_FALSE(editor->Control("chkFontItalics").Visible);
}

// The font prompts of a layer with a font: the font dialog (also from the page's Select Font
// button), the colour dialog for the font colour and the size's input box; a cancelled
// prompt or a size of 0 changes nothing.
TEST_F(LayerProps, SelectFontAndTheLayersOtherFontPrompts) {
    const int32_t text = v->LayersAddKind(TRSLayerKind::rslkText, 30, 40, 90, 30);
    TRSLayer& L = *v->GetLayer(text);
    TScopedDialogs dlg;
    TFontData f;
    f.Name = "DejaVu Serif";
    f.SetSize(18);
    f.Style = TFontStyles{TFontStyle::fsItalic};
    dlg->AcceptFont(f);
    editor->SetLayerIndex(text);
    editor->Control("btnSetFont").OnClick();
    ASSERT_EQ(dlg->Requests().size(), 1u);
    EXPECT_EQ(dlg->Requests()[0].Kind, TDialogKind::dkFont);
    EXPECT_EQ(L.RS_Font()->Name(), "DejaVu Serif");
    EXPECT_EQ(L.RS_Font()->Size(), 18);
    EXPECT_TRUE(L.RS_Font()->Style().Contains(TFontStyle::fsItalic));
    EXPECT_EQ(editor->Control("edtFontSize").Text, "18") << "the page reads the layer again";
    EXPECT_TRUE(editor->Control("chkFontItalics").Checked);

    dlg->AcceptColor(static_cast<TColor>(0x0000C8));
    L.SetTextProperties(TRSTextAdjustment::rstaPromptForColor, 0);
    EXPECT_EQ(L.RS_Font()->Color(), static_cast<TColor>(0x0000C8));
    dlg->AnswerText("24");
    L.SetTextProperties(TRSTextAdjustment::rstaPromptForFontSize, 0);
    EXPECT_EQ(L.RS_Font()->Size(), 24);
    EXPECT_EQ(dlg->Requests().back().Title, "Font Size");
    for (const char* answer : {"0", "many"}) {
        dlg->AnswerText(answer);
        L.SetTextProperties(TRSTextAdjustment::rstaPromptForFontSize, 0);
        EXPECT_EQ(L.RS_Font()->Size(), 24) << answer;
    }
    dlg->Cancel();
    L.SetTextProperties(TRSTextAdjustment::rstaPromptForFont, 0);
    EXPECT_EQ(L.RS_Font()->Name(), "DejaVu Serif");
    EXPECT_EQ(dlg->Pending(), 0u);
}

// The heading's modes, the update lock (the last unlock reads the layer once) with OnUpdate,
// every page shown on request, and OnDestroy with the pages.
TEST_F(LayerProps, HeadingModesUpdateLockAndEvents) {
    editor->SetLayerIndex(shape);
    const std::string automatic = "Layer " + std::to_string(shape) + " (Shape)";
    EXPECT_EQ(editor->HeadingMode(), TRSHeadingMode::rshAuto);
    editor->SetHeading("Roof");
    EXPECT_EQ(editor->HeadingText(), automatic) << "a heading of its own shows only in rshCustom";
    editor->SetHeadingMode(TRSHeadingMode::rshCustom);
    EXPECT_EQ(editor->HeadingText(), "Roof");
    EXPECT_EQ(editor->Control("lblHeading").Caption, " Roof");
    EXPECT_TRUE(editor->Control("lblHeading").Visible);
    editor->SetHeadingMode(TRSHeadingMode::rshNone);
    EXPECT_FALSE(editor->Control("lblHeading").Visible);
    editor->SetHeadingMode(TRSHeadingMode::rshAuto);
    EXPECT_EQ(editor->HeadingText(), automatic);
    EXPECT_TRUE(editor->Control("lblHeading").Visible);

    int updates = 0;
    editor->OnUpdate = [&](TRSLayerProps* Sender, TFormHost& Frame) {
        EXPECT_EQ(Sender, editor.get());
        EXPECT_EQ(&Frame, &editor->Frame());
        ++updates;
    };
    editor->LockUpdate();
    editor->LockUpdate();
    v->GetLayer(shape)->SetProperties("RSLP_PosX", "61");
    editor->Update();
    editor->UnlockUpdate();
    EXPECT_EQ(updates, 0);
    EXPECT_EQ(editor->Control("edtPosX").Text, "20") << "nothing read while locked";
    editor->UnlockUpdate();
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(editor->Control("edtPosX").Text, "61");

    EXPECT_FALSE(editor->Frame().Tabs[5].Visible); // the angle page, for a shape
    editor->DebugShowAllTabs();
    for (const TFormTab& t : editor->Frame().Tabs)
        EXPECT_TRUE(t.Visible) << t.Name;

    bool destroyed = false;
    editor->OnDestroy = [&](TRSLayerProps*, TFormHost& Frame) { destroyed = &Frame == &host; };
    editor.reset();
    EXPECT_TRUE(destroyed);
}

TEST_F(LayerProps, CancelGivesTheTextBackAndAGoneLayerGetsNothing) {
    editor->SetLayerIndex(shape);
    TRSLayer& L = *v->GetLayer(shape);
    const std::vector<std::string> before = Props(L);
    Change("edtName", [](TFormControl& c) { c.Text = "changed"; });
    Change("trkOpacity", [](TFormControl& c) { c.Position = 10; });
    ASSERT_NE(Props(L), before);
    editor->CancelChanges();
    EXPECT_EQ(Props(L), before);

    // The layer goes while a change waits: the apply finds nothing and writes nothing.
    editor->Update();
    TFormControl& c = editor->Control("edtName");
    c.Text = "late";
    c.OnChange();
    v->LayersRemove(shape);
    now += 300;
    editor->ApplyTimer();
    for (int32_t i = 0; i < v->LayersCount(); ++i)
        EXPECT_NE(Prop(*v->GetLayer(i), "Name"), "late");
}

TEST_F(LayerProps, HeadingSaysWhatIsEdited) {
    TFormHost h;
    TRSLayerProps e(h);
    EXPECT_EQ(e.HeadingText(), "---");
    EXPECT_EQ(e.HeadingHint(), "No attached viewer");
    e.SetAttachedRastrumView(v.get());
    e.SetLayerIndex(9);
    EXPECT_EQ(e.HeadingHint(), "Specified layer is invalid");
    e.SetLayerIndex(shape);
    EXPECT_EQ(e.HeadingText(), "Layer " + std::to_string(shape) + " (Shape)");
    EXPECT_TRUE(h.Tabs[2].Visible) << "the shape page";
    EXPECT_FALSE(h.Tabs[3].Visible) << "no line page for a shape";
    EXPECT_EQ(e.Control("lblHeading").Caption, " Layer " + std::to_string(shape) + " (Shape)");

    // A caption given to the dialog replaces the window's caption and the heading.
    RegisterAdjustDialogsUnit();
    std::string caption, heading;
    TFormHost::SetAutomation([&](TFormHost& H) {
        caption = H.Caption;
        for (TFormControl* c : H.Controls)
            if (c->Name == "lblHeading")
                heading = c->Caption;
        H.UserClick("btnCancel");
    });
    EXPECT_FALSE(TRSLayerPropertiesDlg::ShowProperties(*v, shape, true, "Roof Shape"));
    EXPECT_EQ(caption, "Roof Shape");
    EXPECT_EQ(heading, " Roof Shape");
}

TEST_F(LayerProps, TheViewsDialogRemembersItsPageAndCancelRevertsWithoutAnUndoEntry) {
    RegisterAdjustDialogsUnit();
    auto& proc = ProcOf(*v);
    proc.SetAutoUndo(true);
    const int32_t undos = proc.UndoCount();
    TRSLayer& L = *v->GetLayer(shape);
    const std::vector<std::string> before = Props(L);
    TFormHost::SetAutomation([](TFormHost& H) {
        H.UserSelectTab(1);
        H.UserSetPosition("trkOpacity", 30);
        H.UserWait([] { return false; }, 300);
        H.UserClick("btnCancel");
    });
    EXPECT_FALSE(v->LayersShowPropertiesDialog(shape));
    EXPECT_EQ(Props(L), before);
    EXPECT_EQ(proc.UndoCount(), undos);
    EXPECT_EQ(LastLayerPropertiesPage(), 1);

    int32_t openedOn = -1;
    TFormHost::SetAutomation([&](TFormHost& H) {
        openedOn = H.ActiveTab;
        H.UserSetPosition("trkOpacity", 30);
        H.UserClick("btnOK");
    });
    EXPECT_TRUE(v->LayersShowPropertiesDialog(shape));
    EXPECT_EQ(openedOn, 1) << "the page shown last";
    EXPECT_EQ(Prop(L, "Opacity"), "0.3");
    EXPECT_EQ(proc.UndoCount(), undos + 1);
    EXPECT_EQ(proc.UndoCaptions(0), "Layer Properties");
}

TEST_F(LayerProps, ANewLayerCancelledLeavesLayersAndUndoAsBefore) {
    RegisterAdjustDialogsUnit();
    auto& proc = ProcOf(*v);
    proc.SetAutoUndo(true);
    const int32_t undos = proc.UndoCount();
    const int32_t count = v->LayersCount();
    std::string caption;
    TFormHost::SetAutomation([&](TFormHost& H) {
        caption = H.Caption;
        H.UserClick("btnCancel");
    });
    EXPECT_FALSE(v->LayersNewLayerDialog(TRSLayerKind::rslkShape, false, -1));
    EXPECT_EQ(caption, "New Shape Layer");
    EXPECT_EQ(v->LayersCount(), count);
    EXPECT_EQ(proc.UndoCount(), undos);

    TFormHost::SetAutomation([](TFormHost& H) {
        H.UserSetText("edtName", "fresh");
        H.UserClick("btnOK");
    });
    EXPECT_TRUE(v->LayersNewLayerDialog(TRSLayerKind::rslkShape, false, -1));
    ASSERT_EQ(v->LayersCount(), count + 1);
    EXPECT_EQ(Prop(*v->GetLayer(v->LayersCurrent()), "Name"), "fresh");
    ASSERT_EQ(proc.UndoCount(), undos + 1);
    proc.Undo(false);
    EXPECT_EQ(v->LayersCount(), count) << "the entry undoes the insertion";
}

// With loAutoPromptForImage a new image layer asks for its picture through the I/O component's
// open dialog before the properties dialog: the file chosen becomes the layer's picture, the
// layer at the picture's aspect ratio; no file chosen makes no layer and shows nothing. Without
// the option nothing is asked.
TEST_F(LayerProps, ANewImageLayerAsksForItsPicture) {
    RegisterAdjustDialogsUnit();
    RegisterRastrumIOForBitmaps();
    test::TempDir dir;
    const std::string png = dir.File("wide.png");
    uint8_t colour[3] = {};
    {
        TRSBitmap b(40, 10, TRSPixelFormat::rs24RGB);
        b.Fill(static_cast<double>(0x2040C0));
        std::memcpy(colour, b.GetScanLine(5), 3);
        ASSERT_TRUE(b.Write(png, -1, nullptr));
    }
    std::string picked;
    int32_t asked = 0, shown = 0;
    const TIOFileDialog previous =
        SetIOFileDialog([&](TRastrumIO& IO, const TIOFileDialogRequest& R, int32_t& Frame) {
            ++asked;
            EXPECT_EQ(&IO, &v->IO());
            EXPECT_FALSE(R.Save);
            Frame = 0;
            return picked;
        });
    TFormHost::SetAutomation([&](TFormHost& H) {
        ++shown;
        H.UserClick("btnOK");
    });
    TRSLayerOptions options = v->LayerOptions();
    options.Include(TRSLayerOption::loAutoPromptForImage);
    v->SetLayerOptions(options);
    const int32_t count = v->LayersCount();
    EXPECT_FALSE(v->LayersNewLayerDialog(TRSLayerKind::rslkImage, false, -1));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(v->LayersCount(), count);

    picked = png;
    EXPECT_TRUE(v->LayersNewLayerDialog(TRSLayerKind::rslkImage, false, -1));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(shown, 1);
    ASSERT_EQ(v->LayersCount(), count + 1);
    TRSLayer* made = v->GetLayer(v->LayersCurrent());
    ASSERT_NE(made->GetBitmap(), nullptr);
    EXPECT_EQ(made->GetBitmap()->Width(), 40);
    EXPECT_EQ(made->GetBitmap()->Height(), 10);
    EXPECT_EQ(std::memcmp(made->GetBitmap()->GetScanLine(5), colour, 3), 0) << "the file's picture";
    ASSERT_GT(made->Height(), 0);
    EXPECT_NEAR(static_cast<double>(made->Width()) / made->Height(), 4.0, 0.15);

    // Shapes never ask; nor does an image layer without the option.
    EXPECT_TRUE(v->LayersNewLayerDialog(TRSLayerKind::rslkShape, false, -1));
    options.Exclude(TRSLayerOption::loAutoPromptForImage);
    v->SetLayerOptions(options);
    EXPECT_TRUE(v->LayersNewLayerDialog(TRSLayerKind::rslkImage, true, -1));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(shown, 3);
    SetIOFileDialog(previous);
}

// Per layer kind, edits through the shown dialog's widgets, then OK: the layer's property text
// afterwards.
TEST_F(LayerProps, EditsThroughTheShownDialogPerLayerKind) {
    RegisterAdjustDialogsUnit();
    const int32_t text = v->LayersAddKind(TRSLayerKind::rslkText, 30, 40, 90, 30);
    v->GetLayer(line)->SetProperties("RSLP_LabelPosition", "0");
    struct TCase {
        int32_t Layer;
        std::function<void(TFormHost&)> Edit;
        std::vector<std::pair<const char*, const char*>> Expected;
    };
    const std::vector<TCase> cases = {
        {shape,
         [](TFormHost& H) {
             H.UserSetText("edtPosX", "44");
             H.UserSelectTab(1);
             H.UserSetChecked("chkFill", false);
             H.UserSetItemIndex("cmbOperation", 4);
             H.UserSetChecked("chkFeather", true);
         },
         {{"PosX", "44"}, {"PosY", "30"}, {"FillColor", "clNone"}, {"Operation", "4"}}},
        {text,
         [](TFormHost& H) {
             H.UserSelectTab(4);
             H.UserSetText("memText", "typed");
             H.UserSetText("edtFontSize", "22");
             H.UserSetItemIndex("cmbAlignment", 2);
         },
         {{"Text", "typed"}, {"FontSize", "22"}, {"TextAlignment", "2"}}},
        {line,
         [](TFormHost& H) {
             H.UserSelectTab(3);
             H.UserSetPosition("trkLineCurve", 5);
             H.UserSelectTab(4);
             H.UserSetText("edtLabelText", "span");
         },
         {{"LineCurve", "2"}, {"LabelText", "span"}, {"LabelPosition", "1"}}},
    };
    LastLayerPropertiesPage() = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Layer);
        TFormHost::SetAutomation([&c](TFormHost& H) {
            c.Edit(H);
            H.UserWait([] { return false; }, 400); // past the pauses
            H.UserClick("btnOK");
        });
        EXPECT_TRUE(v->LayersShowPropertiesDialog(c.Layer));
        TRSLayer& L = *v->GetLayer(c.Layer);
        for (const auto& [key, expected] : c.Expected)
            EXPECT_EQ(Prop(L, key), expected) << key;
    }
    EXPECT_GT(std::stoi(Prop(*v->GetLayer(shape), "AlphaEdgeFeathering")), 0);
}

// On a screen at 150 %: a remembered width of 400 opens the dialog 600 wide, and closing it at
// that width stores 400 again.
TEST_F(LayerProps, ARememberedSizeIsScaledOnAScaledScreen) {
    RegisterAdjustDialogsUnit();
    v->ScaleForPPI(144);
    GetGlobalSettings()->SetLayerPropertiesDialogWidth(400);
    GetGlobalSettings()->SetLayerPropertiesDialogHeight(320);
    TBitmap seen;
    TFormHost::SetAutomation([&](TFormHost& H) {
        H.UserWait([] { return false; }, 50);
        H.Grab(seen);
        H.UserClick("btnCancel");
    });
    EXPECT_FALSE(v->LayersShowPropertiesDialog(shape));
    v->ScaleForPPI(0);
    EXPECT_EQ(seen.Width(), 600);
    EXPECT_EQ(seen.Height(), 480);
    EXPECT_EQ(GetGlobalSettings()->LayerPropertiesDialogWidth(), 400);
    EXPECT_EQ(GetGlobalSettings()->LayerPropertiesDialogHeight(), 320);
    GetGlobalSettings()->SetLayerPropertiesDialogWidth(0);
    GetGlobalSettings()->SetLayerPropertiesDialogHeight(0);
}

// The frame's layout by the dialog's width: at the designed width nothing moves; narrower,
// the name ends 8 pixels before the pages' edge and what has no room is hidden (the General
// page's buttons that would come within 8 pixels of the fields beside them, the fill's opacity
// bar below 360 pixels, the glow colour and shadow intensity fields that would cross the
// edge); wider, the name grows and the buttons stay at the right edge.
TEST_F(LayerProps, TheFramesLayoutFollowsTheDialogsWidth) {
    RegisterAdjustDialogsUnit();
    LastLayerPropertiesPage() = 0;
    struct TSeen {
        int32_t Width, NameRight, RestoreRight;
        bool Restore, ResetAR, FillOpacity, GlowColor, Intensity, OK;
    };
    std::vector<TSeen> seen;
    TFormHost::SetAutomation([&](TFormHost& H) {
        const auto find = [&H](const std::string& Name) -> const TFormControl& {
            for (const TFormControl* c : H.Controls)
                if (c->Name == Name)
                    return *c;
            throw ERSException("no " + Name);
        };
        for (const int32_t w : {387, 300, 220, 487, 387}) {
            H.UserResize(w, 463);
            H.UserSelectTab(0);
            TSeen s{w,
                    find("edtName").Bounds.Right,
                    find("btnRestoreSize").Bounds.Right,
                    H.UserSees("btnRestoreSize"),
                    H.UserSees("btnResetAR"),
                    false,
                    false,
                    false,
                    false};
            H.UserSelectTab(1);
            s.FillOpacity = H.UserSees("trkFillOpacity") && H.UserSees("lblFillOpacity");
            s.GlowColor = H.UserSees("btnOuterGlowColor") && H.UserSees("btnInnerGlowColor");
            s.Intensity = H.UserSees("edtSSIntensity");
            s.OK = H.UserSees("btnOK") && find("btnOK").Bounds.Right == w - 92;
            seen.push_back(s);
        }
        H.UserClick("btnCancel");
    });
    const std::vector<std::string> before = Props(*v->GetLayer(shape));
    EXPECT_FALSE(v->LayersShowPropertiesDialog(shape));
    EXPECT_EQ(Props(*v->GetLayer(shape)), before);
    ASSERT_EQ(seen.size(), 5u);
    // Pages 12 pixels narrower than the client area, less their frame.
    const int32_t restoreDesign = 365;
    for (const TSeen& s : seen) {
        SCOPED_TRACE(s.Width);
        const int32_t tab = s.Width - 16;
        const bool roomy = s.Width >= 387;
        EXPECT_EQ(s.NameRight, std::max(std::min(236, tab - 8), 236 + tab - 371));
        EXPECT_EQ(s.RestoreRight, restoreDesign + tab - 371);
        EXPECT_EQ(s.Restore, roomy);
        EXPECT_EQ(s.ResetAR, roomy);
        EXPECT_EQ(s.FillOpacity, tab > 360);
        EXPECT_EQ(s.GlowColor, roomy);
        EXPECT_EQ(s.Intensity, roomy);
        EXPECT_TRUE(s.OK);
    }
    EXPECT_EQ(seen[0].NameRight, 236) << "designed";
    EXPECT_EQ(seen[2].NameRight, 196) << "8 pixels before the edge of 204";
    EXPECT_EQ(seen[3].NameRight, 336) << "100 pixels wider";
    // The width the user left is remembered.
    EXPECT_EQ(GetGlobalSettings()->LayerPropertiesDialogWidth(), 387);
    GetGlobalSettings()->SetLayerPropertiesDialogWidth(0);
    GetGlobalSettings()->SetLayerPropertiesDialogHeight(0);
}

TEST_F(LayerProps, TheDialogMatchesItsGolden) {
    RegisterAdjustDialogsUnit();
    const int32_t text = v->LayersAddKind(TRSLayerKind::rslkText, 30, 40, 90, 30);
    const int32_t angle = v->LayersAddKind(TRSLayerKind::rslkAngle, 20, 20, 100, 100);
    const TPoint points[3] = {{0, 300}, {400, 1000}, {1000, 0}};
    static_cast<TRSAngleLayer*>(v->GetLayer(angle))->SetPoints(points, TRSPointBase::rspbRange);
    const int32_t formatted = v->LayersAddKind(TRSLayerKind::rslkText, 30, 80, 120, 40);
    v->GetLayer(formatted)->SetProperties("RSLP_EnableFormatting", "True");
    v->GetLayer(formatted)->SetProperties("RSLP_RichText", "{\\rtf1\\ansi {\\b bold} and plain\\par}");
    // The General page first, then the Style page of the shape, the Text page of a text layer
    // the Line page of the line, the Angle page of an angle, the shape's Advanced page and the
    // Text page of a formatted text layer.
    const struct {
        int32_t Layer;
        int Page;
        const char* Golden;
    } shots[] = {{shape, 0, "adjustdialogs/layer_properties.png"},
                 {shape, 1, "adjustdialogs/layer_properties_style.png"},
                 {text, 4, "adjustdialogs/layer_properties_text.png"},
                 {line, 3, "adjustdialogs/layer_properties_line.png"},
                 {angle, 5, "adjustdialogs/layer_properties_angle.png"},
                 {shape, 6, "adjustdialogs/layer_properties_advanced.png"},
                 {formatted, 4, "adjustdialogs/layer_properties_formatted.png"}};
    for (const auto& shot : shots) {
        SCOPED_TRACE(shot.Golden);
        LastLayerPropertiesPage() = shot.Page;
        GetGlobalSettings()->SetLayerPropertiesAdvancedTab(shot.Page == 6);
        GetGlobalSettings()->SetLayerPropertiesDialogWidth(0);
        GetGlobalSettings()->SetLayerPropertiesDialogHeight(0);
        TBitmap seen;
        TFormHost::SetAutomation([&](TFormHost& H) {
            H.UserWait([] { return false; }, 100);
            H.Grab(seen);
            H.UserClick("btnCancel");
        });
        EXPECT_FALSE(v->LayersShowPropertiesDialog(shot.Layer));
        ASSERT_FALSE(seen.Empty());
        test::ExpectMatchesGolden(seen, shot.Golden);
    }
    GetGlobalSettings()->SetLayerPropertiesAdvancedTab(false);
}

// ---- the picture lists ----

// One picture list: its page and the picker routine an entry of it is drawn with, given the
// editor's defaults (names shown, shapes in $3539E5, line ends filled black).
struct TPictureList {
    const char* Name;
    int Page;
    int32_t Count;
    std::function<void(TRSLayer& L, TCanvas& C, const TRect& R, int32_t Index, bool Enabled,
                       const std::string& Text)>
        Draw;
};

const TColor kShapeColor = static_cast<TColor>(0x3539E5);

void DrawShapeEntry(TRSLayer&, TCanvas& C, const TRect& R, int32_t I, bool E, const std::string&) {
    DrawShapeListItem(C, R, E, static_cast<TRSShape>(I), kShapeColor, true);
}
const TPictureList kShapeList = {"lbxShape", 2, TRSShapeCount, DrawShapeEntry};
// The gradient samples in the layer's fill colours (the second one's default while it has none).
const TPictureList kGradientList = {
    "cmbGradient", 1, TRSGDIPlusGradientCount,
    [](TRSLayer& L, TCanvas& C, const TRect& R, int32_t I, bool E, const std::string& Text) {
        const TColor second = L.FillColor2() == clNone ? static_cast<TColor>(0xFF7842) : L.FillColor2();
        DrawGradientListItem(C, R, E, static_cast<TRSGDIPlusGradient>(I), L.FillColor(), second, Text);
    }};
const TPictureList kLineEndLists[] = {
    {"cmbStartShape", 3, TRSLineEndShapeCount,
     [](TRSLayer&, TCanvas& C, const TRect& R, int32_t I, bool E, const std::string&) {
         DrawLineEndShapeItem(C, R, E, static_cast<TRSLineEndShape>(I), kShapeColor, clBlack, true, false);
     }},
    {"cmbEndShape", 3, TRSLineEndShapeCount,
     [](TRSLayer&, TCanvas& C, const TRect& R, int32_t I, bool E, const std::string&) {
         DrawLineEndShapeItem(C, R, E, static_cast<TRSLineEndShape>(I), kShapeColor, clBlack, true, true);
     }}};
const TPictureList kTextShapeList = {"cmbTextShape", 4, TRSShapeCount, DrawShapeEntry};

// The dialogs that show the picture lists: a shape filled from red to blue, the line and a new
// text layer.
struct TPictureDialog {
    int32_t Layer;
    std::vector<const TPictureList*> Lists;
};
std::vector<TPictureDialog> PictureListDialogs(TRastrumView& V, int32_t Shape, int32_t Line) {
    TRSLayer& S = *V.GetLayer(Shape);
    S.SetFillColor(MakeColor(200, 40, 40));
    S.SetFillColor2(MakeColor(30, 90, 220));
    S.SetFillGradient(static_cast<TRSGDIPlusGradient>(3));
    const int32_t text = V.LayersAddKind(TRSLayerKind::rslkText, 30, 40, 90, 30);
    V.GetLayer(text)->SetFillColor(clWhite);
    return {{Shape, {&kShapeList, &kGradientList}},
            {Line, {&kLineEndLists[0], &kLineEndLists[1]}},
            {text, {&kTextShapeList}}};
}

// The pixels of an entry the window had drawn against the picker routine on a bitmap of the
// same size, brush and font: the number of pixels that differ.
int32_t DifferingPixels(const TCanvas& Drawn, const TRect& R, const std::function<void(TCanvas&)>& Want,
                        TColor Brush, const TFont& Font) {
    TBitmap want(R.Width(), R.Height(), TPixelFormat::pf24bit);
    want.Canvas()->Brush().SetColor(Brush);
    want.Canvas()->Font().Assign(Font);
    Want(*want.Canvas());
    int32_t bad = 0;
    for (int32_t y = 0; y < R.Height(); ++y)
        for (int32_t x = 0; x < R.Width(); ++x)
            bad += Drawn.Pixels(x, y) != want.Canvas()->Pixels(x, y);
    return bad;
}

// The shown dialog's picture lists, each entry chosen in turn through the widgets with its list
// open: the window asks for every entry selected and not, and each is what the picker routine
// draws for it.
TEST_F(LayerProps, PictureListsDrawEveryEntryWithThePickerRoutinesInTheWindow) {
    RegisterAdjustDialogsUnit();
    const std::vector<TPictureDialog> dialogs = PictureListDialogs(*v, shape, line);
    for (const auto& d : dialogs) {
        TRSLayer& L = *v->GetLayer(d.Layer);
        const std::vector<std::string> before = Props(L);
        TFormHost::SetAutomation([&](TFormHost& H) {
            for (const TPictureList* list : d.Lists) {
                SCOPED_TRACE(list->Name);
                TFormControl* c = nullptr;
                for (TFormControl* k : H.Controls)
                    if (k->Name == list->Name)
                        c = k;
                ASSERT_NE(c, nullptr);
                ASSERT_TRUE(c->OnDrawItem) << "drawn by its owner";
                ASSERT_EQ(static_cast<int32_t>(c->Items.size()), list->Count);
                // Every entry the window asks for, compared as it is drawn.
                std::vector<std::array<int32_t, 2>> drawn(static_cast<size_t>(list->Count), {0, 0});
                std::vector<std::string> faults;
                std::array<std::vector<TColor>, 2> backgrounds;
                const auto own = c->OnDrawItem;
                c->OnDrawItem = [&, own, c, list](TCanvas& Canvas, int32_t Index, const TRect& R,
                                                  bool Selected) {
                    const TColor brush = Canvas.Brush().Color();
                    TFont font;
                    font.Assign(Canvas.Font());
                    own(Canvas, Index, R, Selected);
                    if (Index < 0 || Index >= list->Count) {
                        faults.push_back("entry " + std::to_string(Index) + " out of the list");
                        return;
                    }
                    // Each entry is compared once selected and once not.
                    if (drawn[static_cast<size_t>(Index)][Selected]++ > 0)
                        return;
                    backgrounds[Selected].push_back(brush);
                    const std::string itemText = c->Items[static_cast<size_t>(Index)];
                    const int32_t bad = DifferingPixels(
                        Canvas, R, [&](TCanvas& W) { list->Draw(L, W, R, Index, c->Enabled, itemText); },
                        brush, font);
                    if (bad != 0 || !c->Enabled)
                        faults.push_back("entry " + std::to_string(Index) + (Selected ? " selected" : "") +
                                         ": " + std::to_string(bad) + " pixels differ" +
                                         (c->Enabled ? "" : ", disabled"));
                };
                H.UserSelectTab(list->Page);
                for (int32_t i = 0; i < list->Count; ++i) {
                    H.UserSetItemIndex(list->Name, i);
                    TBitmap open;
                    ASSERT_TRUE(H.GrabList(list->Name, open)) << i;
                }
                c->OnDrawItem = own;
                for (int32_t i = 0; i < list->Count; ++i) {
                    EXPECT_GT(drawn[static_cast<size_t>(i)][1], 0) << "entry " << i << " selected";
                    EXPECT_GT(drawn[static_cast<size_t>(i)][0], 0) << "entry " << i << " not selected";
                }
                EXPECT_TRUE(faults.empty()) << faults.size() << " entries, first: " << faults.front();
                // Selected entries stand on the highlight, the others on the list's background.
                ASSERT_FALSE(backgrounds[0].empty());
                ASSERT_FALSE(backgrounds[1].empty());
                for (const TColor selected : backgrounds[1])
                    EXPECT_EQ(std::count(backgrounds[0].begin(), backgrounds[0].end(), selected), 0);
            }
            H.UserClick("btnCancel");
        });
        EXPECT_FALSE(v->LayersShowPropertiesDialog(d.Layer));
        EXPECT_EQ(Props(L), before) << "Cancel takes back the entries chosen";
    }
}

// The colours of the gradient samples (the editor's own, or the layer's fill while the
// editor's are the defaults), names left out on request, and grey entries of a disabled list.
TEST_F(LayerProps, PictureListEntriesTakeTheirColoursNamesAndState) {
    editor->SetLayerIndex(shape);
    TRSLayer& S = *v->GetLayer(shape);
    const TColor red = MakeColor(200, 40, 40), blue = MakeColor(30, 90, 220);
    const TColor own1 = MakeColor(10, 160, 10), own2 = MakeColor(240, 220, 0);
    const TColor default1 = static_cast<TColor>(0x3539E5), default2 = static_cast<TColor>(0xFF7842);
    const TRect R{0, 0, 150, 22};
    const auto draw = [&](const char* List, int32_t Index, const std::function<void(TCanvas&)>& Want) {
        TBitmap got(R.Width(), R.Height(), TPixelFormat::pf24bit);
        got.Canvas()->Brush().SetColor(clWindow);
        TFormControl& c = editor->Control(List);
        c.OnDrawItem(*got.Canvas(), Index, R, false);
        return DifferingPixels(*got.Canvas(), R, Want, clWindow, got.Canvas()->Font());
    };
    struct TCase {
        const char* What;
        TColor Editor1, Editor2, Fill, Fill2;
        TColor Want1, Want2;
    };
    const TCase cases[] = {
        {"the layer's fill colours", default1, default2, red, blue, red, blue},
        {"no fill: the defaults", default1, default2, clNone, clNone, default1, default2},
        {"no second colour", default1, default2, red, clNone, red, default2},
        {"the editor's own colours", own1, own2, red, blue, own1, own2},
        {"one own colour is enough", own1, default2, red, blue, own1, default2},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.What);
        editor->GradientColor1 = k.Editor1;
        editor->GradientColor2 = k.Editor2;
        S.SetFillColor(k.Fill);
        S.SetFillColor2(k.Fill2);
        EXPECT_EQ(draw("cmbGradient", 5,
                       [&](TCanvas& W) {
                           DrawGradientListItem(W, R, true, static_cast<TRSGDIPlusGradient>(5), k.Want1,
                                                k.Want2, "Diagonal");
                       }),
                  0);
    }
    // Entries past the list draw nothing.
    EXPECT_EQ(draw("cmbGradient", TRSGDIPlusGradientCount, [](TCanvas&) {}), 0);
    EXPECT_EQ(draw("lbxShape", -1, [](TCanvas&) {}), 0);

    // A disabled list is greyed; without names only the pictures, in the colour asked for.
    const struct {
        const char* List;
        bool Enabled, ShowText;
        TColor Color;
        std::function<void(TCanvas&, bool, bool, TColor)> Want;
    } states[] = {
        {"lbxShape", false, true, kShapeColor,
         [&](TCanvas& W, bool E, bool T, TColor C) {
             DrawShapeListItem(W, R, E, TRSShape::rssHexagon, C, T);
         }},
        {"cmbTextShape", true, false, clTeal,
         [&](TCanvas& W, bool E, bool T, TColor C) {
             DrawShapeListItem(W, R, E, TRSShape::rssHexagon, C, T);
         }},
        {"cmbEndShape", false, false, clTeal,
         [&](TCanvas& W, bool E, bool T, TColor C) {
             DrawLineEndShapeItem(W, R, E, TRSLineEndShape::rsesDiamond, C, clBlack, T, true);
         }},
        {"cmbStartShape", true, false, clTeal,
         [&](TCanvas& W, bool E, bool T, TColor C) {
             DrawLineEndShapeItem(W, R, E, TRSLineEndShape::rsesDiamond, C, clBlack, T, false);
         }},
    };
    for (const auto& k : states) {
        SCOPED_TRACE(k.List);
        editor->ComboBoxShowText = k.ShowText;
        editor->ComboBoxShapeColor = k.Color;
        editor->Control(k.List).Enabled = k.Enabled;
        const int32_t index =
            std::string(k.List).ends_with("EndShape") || std::string(k.List) == "cmbStartShape"
                ? static_cast<int32_t>(TRSLineEndShape::rsesDiamond)
                : static_cast<int32_t>(TRSShape::rssHexagon);
        EXPECT_EQ(draw(k.List, index, [&](TCanvas& W) { k.Want(W, k.Enabled, k.ShowText, k.Color); }), 0);
        EXPECT_GT(draw(k.List, index, [&](TCanvas& W) { k.Want(W, !k.Enabled, k.ShowText, k.Color); }), 0)
            << "the state shows";
    }
    // Without names the line-end boxes shrink to four times their height, and grow back.
    editor->ComboBoxShowText = false;
    editor->Update();
    TRect b = editor->Control("cmbEndShape").Bounds;
    EXPECT_EQ(b.Width(), 4 * b.Height());
    const TFormControl& shapes = editor->Control("lbxShape");
    EXPECT_EQ(shapes.Columns, shapes.Bounds.Width() / shapes.ItemHeight) << "as many as its width holds";
    editor->ComboBoxShowText = true;
    editor->Update();
    b = editor->Control("cmbStartShape").Bounds;
    EXPECT_GT(b.Width(), 4 * b.Height());
    EXPECT_EQ(shapes.Columns, 0);
}

// Without names the shape list shows its pictures in columns of square entries: the window
// draws every shape at once where one column showed a dozen.
TEST_F(LayerProps, WithoutNamesTheShapeListShowsItsPicturesInColumns) {
    editor->SetLayerIndex(shape);
    editor->ComboBoxShowText = false;
    editor->Update();
    host.ClientWidth = 387;
    host.ClientHeight = 420;
    host.PageBounds = TRect{6, 24, 381, 412};
    TFormControl& list = editor->Control("lbxShape");
    std::vector<int32_t> drawn(TRSShapeCount, 0);
    std::vector<std::string> faults;
    const auto own = list.OnDrawItem;
    list.OnDrawItem = [&](TCanvas& Canvas, int32_t Index, const TRect& R, bool Selected) {
        own(Canvas, Index, R, Selected);
        if (Index >= 0 && Index < TRSShapeCount)
            ++drawn[static_cast<size_t>(Index)];
        if (R.Height() != list.ItemHeight || R.Width() > list.ItemHeight + list.ItemHeight / 2)
            faults.push_back(std::to_string(R.Width()) + " x " + std::to_string(R.Height()));
    };
    TBitmap seen;
    TFormHost::SetAutomation([&](TFormHost& H) {
        H.UserSelectTab(2);
        H.UserWait([] { return false; }, 50);
        EXPECT_TRUE(H.GrabList("lbxShape", seen));
        H.Close(TModalResult::mrCancel);
    });
    host.ShowModal();
    list.OnDrawItem = own;
    for (int32_t i = 0; i < TRSShapeCount; ++i)
        EXPECT_GT(drawn[static_cast<size_t>(i)], 0) << "shape " << i;
    EXPECT_TRUE(faults.empty()) << faults.size() << " entries not square, first " << faults.front();
    ASSERT_FALSE(seen.Empty());
    test::ExpectMatchesGolden(seen, "adjustdialogs/layer_properties_shape_columns.png");
}

// The open picture lists of a shape, a line and a text layer side by side.
TEST_F(LayerProps, TheOpenPictureListsMatchTheirGolden) {
    RegisterAdjustDialogsUnit();
    v->GetLayer(shape)->SetProperties("RSLP_Shape", "20");
    v->GetLayer(line)->SetProperties("RSLP_LineEndShape", "1");
    const std::vector<TPictureDialog> dialogs = PictureListDialogs(*v, shape, line);
    std::vector<std::unique_ptr<TBitmap>> shots;
    for (const auto& d : dialogs) {
        TFormHost::SetAutomation([&](TFormHost& H) {
            for (const TPictureList* list : d.Lists) {
                TBitmap hidden;
                if (H.ActiveTab != list->Page) {
                    EXPECT_FALSE(H.GrabList(list->Name, hidden)) << "not on the page shown";
                }
                H.UserSelectTab(list->Page);
                H.UserWait([] { return false; }, 50);
                auto shot = std::make_unique<TBitmap>();
                ASSERT_TRUE(H.GrabList(list->Name, *shot)) << list->Name;
                shots.push_back(std::move(shot));
            }
            H.UserClick("btnCancel");
        });
        EXPECT_FALSE(v->LayersShowPropertiesDialog(d.Layer));
    }
    ASSERT_EQ(shots.size(), 5u);
    int32_t w = 4, h = 0;
    for (const auto& s : shots) {
        w += s->Width() + 4;
        h = std::max(h, s->Height() + 8);
    }
    TBitmap all(w, h, TPixelFormat::pf24bit);
    all.Canvas()->Brush().SetColor(clWhite);
    all.Canvas()->FillRect(TRect{0, 0, w, h});
    int32_t x = 4;
    for (const auto& s : shots) {
        all.Canvas()->Draw(x, 4, *s);
        x += s->Width() + 4;
    }
    test::ExpectMatchesGolden(all, "adjustdialogs/layer_properties_lists.png");
}

} // namespace rs::layerprops_test
