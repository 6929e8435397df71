// The layer-properties editor's rows through the form binder over the layer's property text:
// for every row, a property set on a layer of the row's kind shows in the row's control when
// the editor opens the layer, and the control changed and applied reaches the property. And
// the property-text record on its own: a page of three fields over a layer, loaded, edited and
// stored like any record.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "classes.h"
#include "formhost.h"
#include "graphics.h"
#include "layer_stack_util.h"
#include "offscreen_view.h"
#include "rastrumview.h"
#include "rsformbinder.h"
#include "rslayerprops.h"
#include "rslayerproptext.h"
#include "rsmath.h"
#include "rsxlayers_layer.h"
#include "syscolors.h"
#include "sysutils.h"

namespace rs::layerproprows_test {

// Runs a table of editor rows, and then a hand-built page, against layers of an offscreen view.
// The fixture owns the view, the host, the editor and a counter that stands in for the clock, so a
// pending edit is applied when a test moves the time and calls ApplyTimer. For each table row the
// order is fixed: add a layer, set its properties, let the editor read it, compare the control,
// change the control, let the pause pass, then read the layer. Shown and Change translate between
// a control's state and plain strings, which lets one loop serve edits, boxes, lists, bars and
// colour buttons.
std::string Prop(TRSLayer& L, const std::string& Key) {
    TStringList p;
    L.GetProperties(p);
    // The rfind call with position 0 is a prefix test, so a key found later in a line does not
    // match. The value starts after "RSLP_" (5 characters), the key and "=" (1 character): for
    // Name that is 4 + 6 = 10, which leaves "roof" of "RSLP_Name=roof".
    for (int32_t i = 0; i < p.Count(); ++i)
        if (p.Strings(i).rfind("RSLP_" + Key + "=", 0) == 0)
            return p.Strings(i).substr(Key.size() + 6);
    // A key that is absent gives "?", which keeps it distinct from a key that is present with an
    // empty value.
    return "?";
}

// Members are destroyed in reverse order of declaration, so the editor would go before the host it
// was built on even without TearDown. Keep host declared above editor.
class LayerPropRows : public test::TLayerStackTest {
  protected:
    void SetUp() override {
        test::TLayerStackTest::SetUp();
        v = test::ViewOverBackground(300, 240, 200, 150, 0);
        editor = std::make_unique<TRSLayerProps>(host);
        // The editor takes its time from the fixture's counter, so pauses pass without real
        // waiting and a slow machine cannot change the result.
        editor->Clock = [this] { return now; };
        editor->SetAttachedRastrumView(v.get());
    }
    void TearDown() override {
        // The editor is released before the view it is attached to, because it was given only a
        // raw pointer and the fixture keeps the ownership.
        editor.reset();
        v.reset();
    }
    // What a control shows: an edit its text, a box "1" or "0", a list its entry, a bar its
    // position, a colour button its colour's name.
    std::string Shown(const std::string& Name) {
        const TFormControl& c = editor->Control(Name);
        // The name's prefix is tested before the control's kind, and a "btn" name is taken to be a
        // colour button. A row for a plain push button, such as btnRestoreSize, would need a
        // branch of its own here and in Change.
        if (Name.rfind("btn", 0) == 0)
            return ColorToString(editor->ColorButton(Name).SelectedColor());
        switch (c.Kind) {
        case TFormControlKind::fckCheckBox:
            return c.Checked ? "1" : "0";
        case TFormControlKind::fckComboBox:
        case TFormControlKind::fckListBox:
            return IntToStr(c.ItemIndex);
        // A bar gives its position in the bar's own scale, not the property's: Opacity 0.8 is
        // expected as "80", and LineCurve 2 as "5".
        case TFormControlKind::fckTrackBar:
            return IntToStr(c.Position);
        default:
            return c.Text;
        }
    }
    // The user's change of a control in the same terms, then the pause that applies it.
    void Change(const std::string& Name, const std::string& To) {
        TFormControl& c = editor->Control(Name);
        if (Name.rfind("btn", 0) == 0) {
            // This branch does not call OnChange, unlike the one below, so the editor has to
            // notice the new colour without that call.
            editor->ColorButton(Name).SetSelectedColor(StringToColor(To));
        } else {
            switch (c.Kind) {
            case TFormControlKind::fckCheckBox:
                // Only "1" ticks the box; other text unticks it, so a table entry must use "1" or
                // "0" and not "True".
                c.Checked = To == "1";
                break;
            case TFormControlKind::fckComboBox:
            case TFormControlKind::fckListBox:
                c.ItemIndex = StrToInt(To);
                break;
            case TFormControlKind::fckTrackBar:
                c.Position = StrToInt(To);
                break;
            default:
                c.Text = To;
                break;
            }
            // The new value is stored before the handler runs, so what the handler reads from the
            // control is already the user's change.
            c.OnChange();
        }
        // The 300 added here is longer than the editor's pause, so the one ApplyTimer call is
        // enough to write the change. With a shorter step the edit would still be waiting when the
        // test reads the layer.
        now += 300;
        editor->ApplyTimer();
    }
    std::unique_ptr<TRastrumView> v;
    TFormHost host;
    std::unique_ptr<TRSLayerProps> editor;
    // The counter is not reset between rows, so time only moves forward while one editor serves
    // the whole table.
    int64_t now = 0;
};

using LK = TRSLayerKind;
using TKeys = std::vector<std::pair<const char*, const char*>>;

// One row: the layer kind, the properties set before the editor opens it, what the control
// shows then, what the user changes it to, and the properties afterwards. Read, when given,
// takes the value a row writes outside the property text (the font's style, an angle's arm).
struct TRowCase {
    LK Kind;
    const char* Control;
    // Keys are written without "RSLP_"; the loop adds it when it sets them. An empty list leaves
    // the new layer at its defaults, as the bold and italic rows do.
    TKeys Before;
    const char* Shows;
    const char* ChangeTo;
    // Besides the changed property this may list neighbours that must survive the edit: the
    // edtBorderWidth row expects width 5 and also BorderColor still clRed.
    TKeys After;
    // When this is set, the key in After is not looked up in the property text and serves only as
    // the label of a failure message.
    std::function<std::string(TRSLayer&)> Read{};
};

// The font pointer is used without a test, so this reader fits only layer kinds that have a font;
// the table uses it for text and angle layers.
std::string StyleOf(TRSLayer& L, TFontStyle S) {
    return L.RS_Font()->Style().Contains(S) ? "1" : "0";
}
// ArmAngles fills both values in one call and Start picks which is returned. Rounding to a whole
// number lets the result be compared with typed text such as "37", even if the computed angle is
// slightly off it.
std::string AngleOf(TRSLayer& L, bool Start) {
    double start = 0, sweep = 0;
    L.ArmAngles(start, sweep);
    return IntToStr(RoundToInt32(Start ? start : sweep));
}

TEST_F(LayerPropRows, EveryRowShowsItsPropertyAndWritesItBack) {
    const auto bold = [](TRSLayer& L) { return StyleOf(L, TFontStyle::fsBold); };
    const auto italic = [](TRSLayer& L) { return StyleOf(L, TFontStyle::fsItalic); };
    // The border has no on/off key in these rows: unticking chkBorder is expected to set
    // BorderColor to clNone, so the starting colour must be a real one for the box to show ticked.
    const TKeys border = {{"BorderColor", "clRed"}, {"BorderWidth", "3"}};
    // Entry 0 of the gradient list means no gradient, and the expected trace of it is FillColor2
    // becoming clNone. That is why a second colour is set here along with the gradient number.
    const TKeys gradient = {{"FillColor2", "clBlue"}, {"FillGradient", "3"}};
    // Shadow and outer glow share the SoftShadow keys. Offsets of 4 make the layer show as a soft
    // shadow, while the zero offsets in the next set make it show as an outer glow.
    const TKeys shadow = {{"SoftShadowEnabled", "True"},
                          {"SoftShadowOffsetX", "4"},
                          {"SoftShadowOffsetY", "4"},
                          {"SoftShadowIntensity", "70"}};
    const TKeys glow = {{"SoftShadowEnabled", "True"},
                        {"SoftShadowOffsetX", "0"},
                        {"SoftShadowOffsetY", "0"},
                        {"SoftShadowRadius", "8"},
                        {"SoftShadowColor", "clRed"}};
    const TKeys inner = {{"InnerGlowEnabled", "True"}, {"InnerGlowRadius", "7"}, {"InnerGlowColor", "clRed"}};
    // clang-format off
    const std::vector<TRowCase> cases = {
        {LK::rslkShape, "edtName", {{"Name", "roof"}}, "roof", "eave", {{"Name", "eave"}}},
        {LK::rslkShape, "chkLayerVisible", {{"Visible", "False"}}, "0", "1", {{"Visible", "True"}}},
        {LK::rslkShape, "chkLayerCropped", {{"Cropped", "True"}}, "1", "0", {{"Cropped", "False"}}},
        {LK::rslkShape, "chkIsMask", {{"IsMask", "False"}}, "0", "1", {{"IsMask", "True"}}},
        {LK::rslkShape, "chkLayerLocked", {{"Locked", "True"}}, "1", "0", {{"Locked", "False"}}},
        {LK::rslkShape, "chkMaskInverted", {{"MaskInverted", "True"}}, "1", "0", {{"MaskInverted", "False"}}},
        {LK::rslkShape, "chkAspectRatio", {{"AspectRatioLocked", "True"}}, "1", "0", {{"AspectRatioLocked", "False"}}},
        {LK::rslkPolyline, "chkPolylineClosed", {{"PolylineClosed", "True"}}, "1", "0", {{"PolylineClosed", "False"}}},
        {LK::rslkShape, "edtRotate", {{"Rotate", "30"}}, "30", "45", {{"Rotate", "45"}}},
        {LK::rslkShape, "edtPosX", {{"PosX", "21"}}, "21", "44", {{"PosX", "44"}}},
        {LK::rslkShape, "edtPosY", {{"PosY", "33"}}, "33", "12", {{"PosY", "12"}}},
        {LK::rslkShape, "edtWidth", {{"Width", "81"}}, "81", "120", {{"Width", "120"}}},
        {LK::rslkShape, "edtHeight", {{"Height", "51"}}, "51", "64", {{"Height", "64"}}},
        {LK::rslkShape, "chkBorder", border, "1", "0", {{"BorderColor", "clNone"}}},
        {LK::rslkShape, "edtBorderWidth", border, "3", "5", {{"BorderColor", "clRed"}, {"BorderWidth", "5"}}},
        {LK::rslkShape, "btnBorderColor", border, "clRed", "clBlue", {{"BorderColor", "clBlue"}, {"BorderWidth", "3"}}},
        {LK::rslkShape, "chkFill", {{"FillColor", "clYellow"}}, "1", "0", {{"FillColor", "clNone"}}},
        {LK::rslkShape, "btnFillColor", {{"FillColor", "clYellow"}}, "clYellow", "clLime", {{"FillColor", "clLime"}}},
        {LK::rslkShape, "cmbGradient", gradient, "3", "5", {{"FillGradient", "5"}, {"FillColor2", "clBlue"}}},
        {LK::rslkShape, "cmbGradient", gradient, "3", "0", {{"FillColor2", "clNone"}}},
        {LK::rslkShape, "btnFillColor2", gradient, "clBlue", "clRed", {{"FillColor2", "clRed"}, {"FillGradient", "3"}}},
        {LK::rslkShape, "trkFillOpacity", {{"FillOpacity", "0.5"}}, "50", "30", {{"FillOpacity", "0.3"}}},
        {LK::rslkShape, "trkOpacity", {{"Opacity", "0.8"}}, "80", "40", {{"Opacity", "0.4"}}},
        {LK::rslkShape, "cmbOperation", {{"Operation", "2"}}, "2", "4", {{"Operation", "4"}}},
        {LK::rslkShape, "chkSoftShadow", shadow, "1", "0", {{"SoftShadowEnabled", "False"}}},
        {LK::rslkShape, "edtSoftShadow", shadow, "4", "6", {{"SoftShadowOffsetX", "6"}, {"SoftShadowOffsetY", "6"}}},
        {LK::rslkShape, "edtSSIntensity", shadow, "70", "30", {{"SoftShadowIntensity", "30"}, {"SoftShadowOffsetX", "4"}}},
        {LK::rslkShape, "chkOuterGlow", glow, "1", "0", {{"SoftShadowEnabled", "False"}}},
        {LK::rslkShape, "edtOuterGlow", glow, "8", "12", {{"SoftShadowRadius", "12"}, {"SoftShadowOffsetX", "0"}}},
        {LK::rslkShape, "btnOuterGlowColor", glow, "clRed", "clBlue", {{"SoftShadowColor", "clBlue"}}},
        {LK::rslkShape, "chkInnerGlow", inner, "1", "0", {{"InnerGlowEnabled", "False"}}},
        {LK::rslkShape, "edtInnerGlow", inner, "7", "9", {{"InnerGlowRadius", "9"}, {"InnerGlowColor", "clRed"}}},
        {LK::rslkShape, "btnInnerGlowColor", inner, "clRed", "clBlue", {{"InnerGlowColor", "clBlue"}}},
        {LK::rslkShape, "chkFeather", {{"AlphaEdgeFeathering", "4"}}, "1", "0", {{"AlphaEdgeFeathering", "0"}}},
        {LK::rslkShape, "edtEdgeFeather", {{"AlphaEdgeFeathering", "4"}}, "4", "6", {{"AlphaEdgeFeathering", "6"}}},
        {LK::rslkShape, "lbxShape", {{"Shape", "3"}}, "3", "5", {{"Shape", "5"}}},
        {LK::rslkShape, "edtModifier", {{"ShapeModifier", "5"}}, "5", "7", {{"ShapeModifier", "7"}}},
        {LK::rslkLine, "cmbLabelPosition", {{"LabelPosition", "2"}}, "2", "3", {{"LabelPosition", "3"}}},
        {LK::rslkLine, "cmbStartShape", {{"LineStartShape", "1"}}, "1", "2", {{"LineStartShape", "2"}}},
        {LK::rslkLine, "cmbEndShape", {{"LineEndShape", "1"}}, "1", "3", {{"LineEndShape", "3"}}},
        {LK::rslkLine, "edtShapeSize", {{"LineShapeSize", "12"}}, "12", "20", {{"LineShapeSize", "20"}}},
        {LK::rslkLine, "chkRulerMode", {{"RulerMode", "1"}}, "1", "0", {{"RulerMode", "0"}}},
        {LK::rslkLine, "chkLineCurve", {{"LineCurve", "2"}}, "1", "0", {{"LineCurve", "0"}}},
        {LK::rslkLine, "trkLineCurve", {{"LineCurve", "2"}}, "5", "10", {{"LineCurve", "1"}}},
        {LK::rslkText, "memText", {{"Text", "Hello"}}, "Hello", "Bye", {{"Text", "Bye"}}},
        {LK::rslkLine, "edtLabelText", {{"LabelText", "span"}}, "span", "arc", {{"LabelText", "arc"}}},
        {LK::rslkText, "edtFontSize", {{"FontSize", "14"}}, "14", "22", {{"FontSize", "22"}}},
        {LK::rslkText, "btnFontColor", {{"FontColor", "clRed"}}, "clRed", "clBlue", {{"FontColor", "clBlue"}}},
        {LK::rslkText, "chkFontBold", {}, "0", "1", {{"Bold", "1"}}, bold},
        {LK::rslkText, "chkFontItalics", {}, "0", "1", {{"Italic", "1"}}, italic},
        {LK::rslkText, "cmbAlignment", {{"TextAlignment", "2"}}, "2", "3", {{"TextAlignment", "3"}}},
        {LK::rslkText, "cmbTextLayout", {{"TextLayout", "1"}}, "1", "2", {{"TextLayout", "2"}}},
        {LK::rslkText, "chkWordWrap", {{"WordWrap", "False"}}, "0", "1", {{"WordWrap", "True"}}},
        {LK::rslkText, "chkAutoSize", {{"AutoSize", "False"}}, "0", "1", {{"AutoSize", "True"}}},
        {LK::rslkText, "chkReadOnly", {{"ReadOnly", "True"}}, "1", "0", {{"ReadOnly", "False"}}},
        {LK::rslkText, "cmbTextShape", {{"BorderShape", "2"}}, "2", "4", {{"BorderShape", "4"}}},
        {LK::rslkText, "edtTextBorder", {{"TextBorderWidth", "2"}}, "2", "3", {{"TextBorderWidth", "3"}}},
        {LK::rslkText, "btnTextBorder", {{"TextBorderColor", "clRed"}}, "clRed", "clBlue", {{"TextBorderColor", "clBlue"}}},
        {LK::rslkAngle, "edtStartAngle", {{"StartAngle", "20"}}, "20", "37", {{"RSLP_StartAngle", "37"}},
         [](TRSLayer& L) { return AngleOf(L, true); }},
        {LK::rslkAngle, "edtSweepAngle", {{"SweepAngle", "40"}}, "40", "50", {{"RSLP_SweepAngle", "50"}},
         [](TRSLayer& L) { return AngleOf(L, false); }},
        {LK::rslkAngle, "edtAngleFontSize", {{"FontSize", "14"}}, "14", "20", {{"FontSize", "20"}}},
        {LK::rslkAngle, "btnAngleFontColor", {{"FontColor", "clRed"}}, "clRed", "clBlue", {{"FontColor", "clBlue"}}},
        {LK::rslkAngle, "chkAngleFontBold", {}, "0", "1", {{"Bold", "1"}}, bold},
        {LK::rslkAngle, "chkAngleFontItalics", {}, "0", "1", {{"Italic", "1"}}, italic},
    };
    // clang-format on
    for (const TRowCase& c : cases) {
        SCOPED_TRACE(c.Control);
        // Each row gets a new layer, so properties left by an earlier row cannot affect it. The
        // layers pile up in the view, which is why the returned index is used from here on.
        const int32_t index = v->LayersAddKind(c.Kind, 20, 30, 80, 50);
        TRSLayer& layer = *v->GetLayer(index);
        for (const auto& [key, value] : c.Before)
            layer.SetProperties(std::string("RSLP_") + key, value);
        // The layer is opened only after its properties are set, because the controls show what
        // the editor last read and would otherwise hold the defaults.
        editor->SetLayerIndex(index);
        editor->Update();
        // A failure here leaves the whole test, so later rows are not run; the EXPECT checks below
        // record a failure and go on.
        ASSERT_TRUE(editor->Control(c.Control).Enabled) << "the row applies to the layer";
        EXPECT_EQ(Shown(c.Control), c.Shows);
        Change(c.Control, c.ChangeTo);
        for (const auto& [key, value] : c.After)
            EXPECT_EQ(c.Read ? c.Read(layer) : Prop(layer, key), value) << key;
    }
}

// The property text as a record: a page of three fields over a layer, the page's own
// controls loaded from the layer's keys and stored back into them.
TEST_F(LayerPropRows, APageOfThreeFieldsOverTheLayersText) {
    const int32_t index = v->LayersAddKind(LK::rslkShape, 20, 30, 80, 50);
    TRSLayer& layer = *v->GetLayer(index);
    layer.SetProperties("RSLP_Name", "roof");
    layer.SetProperties("RSLP_Locked", "True");
    layer.SetProperties("RSLP_Opacity", "0.25");
    TRSLayerPropText text;
    // The record takes its values from the layer at this call. A later change made to the layer
    // directly needs another Read before a page can load it.
    text.Read(&layer);
    TFormHost page;
    using IK = TRSFormItemKind;
    // The page is built on its own host with controls made from the three field descriptions, so
    // the fixture's editor plays no part in this test.
    TRSFormPage p(page, "", text.Record(),
                  {{.Field = "Name", .Kind = IK::fikEdit, .Caption = "Name"},
                   {.Field = "Locked", .Kind = IK::fikCheckBox, .Caption = "Locked"},
                   {.Field = "Opacity", .Kind = IK::fikTrackBar, .Caption = "Opacity"}});
    p.Load();
    EXPECT_EQ(p.ControlOf("Name").Text, "roof");
    EXPECT_TRUE(p.ControlOf("Locked").Checked);
    // The bar works in hundredths: 0.25 in the text becomes position 25, and position 60 is stored
    // below as "0.6".
    EXPECT_EQ(p.ControlOf("Opacity").Position, 25);
    EXPECT_EQ(p.ControlOf("Opacity").Max, 100) << "the bar's range from the field's limits";
    // Loading must only fill the controls, so the layer's name is checked again before anything is
    // edited.
    EXPECT_EQ(Prop(layer, "Name"), "roof");
    // The controls are set without calling OnChange; Store collects their values itself when it is
    // called.
    p.ControlOf("Name").Text = "eave";
    p.ControlOf("Locked").Checked = false;
    p.ControlOf("Opacity").Position = 60;
    // Store returns true when it changed something, as here with three edited fields, and false
    // when the controls still match what was read.
    EXPECT_TRUE(p.Store());
    EXPECT_EQ(Prop(layer, "Name"), "eave");
    EXPECT_EQ(Prop(layer, "Locked"), "False");
    EXPECT_EQ(Prop(layer, "Opacity"), "0.6");
    // Read again, the record shows the layer as it is now.
    text.Read(&layer);
    // Read refreshes the record and Load then refreshes the controls, so the order matters:
    // loading first would show the record's earlier values.
    p.Load();
    EXPECT_EQ(p.ControlOf("Opacity").Position, 60);
    EXPECT_FALSE(p.Store()) << "storing what was read changes nothing";
    // A page naming a field the record has not is refused when it is built.
    EXPECT_THROW(TRSFormPage(page, "", text.Record(), {{.Field = "Colour", .Kind = IK::fikEdit}}),
                 ERSException);
}

} // namespace rs::layerproprows_test
