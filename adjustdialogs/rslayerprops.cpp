#include "rslayerprops.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>

#include "classes.h"
#include "forms.h"
#include "rastrumview.h"
#include "richedit.h"
#include "rsdrawhelpers.h"
#include "rsmath.h"
#include "rsmsgwords.h"
#include "rsrenderops.h"
#include "rssettings.h"
#include "rsutils_gui.h"
#include "rsutils_sys.h"
#include "rsview.h"
#include "rsviewhooks.h"
#include "rsxcanvasutils_pickers.h"
#include "rsxcanvasutils_shapes.h"
#include "rsxlayers_angle.h"
#include "rsxlayers_draw.h"
#include "rsxlayers_layer.h"
#include "rsxlayers_text.h"
#include "rsxrichedit.h"
#include "syscolors.h"
#include "sysutils.h"
#include "timers.h"

namespace rs {

// The rows and their readers and writers (a namespace of their own: the folder builds in batches).
namespace layerprops {

using FK = TFormControlKind;
using LK = TRSLayerKind;

constexpr const char* kTabs[TRSLayerProps::kTabCount] = {"tabGeneral", "tabStyle", "tabShape",   "tabLine",
                                                         "tabText",    "tabAngle", "tabAdvanced"};
constexpr const char* kTabCaptions[TRSLayerProps::kTabCount] = {"General", "Style", "Shape",   "Line",
                                                                "Text",    "Angle", "Advanced"};

// Layer kinds as bits; 0 in a row: every kind.
constexpr uint8_t Bit(LK K) {
    return static_cast<uint8_t>(1u << static_cast<unsigned>(K));
}
constexpr uint8_t kShapeOnly = Bit(LK::rslkShape);
constexpr uint8_t kLineOnly = Bit(LK::rslkLine);
constexpr uint8_t kTextOnly = Bit(LK::rslkText);
constexpr uint8_t kTextAndLine = Bit(LK::rslkText) | Bit(LK::rslkLine);
constexpr uint8_t kAngleOnly = Bit(LK::rslkAngle);
constexpr uint8_t kPolylineOnly = Bit(LK::rslkPolyline);

std::string Key(const char* Name) {
    return std::string("RSLP_") + Name;
}

bool IsTrue(const std::string& V) {
    return SameText(V, "True") || V == "1";
}

// Numbers of the property text are written with "." whatever the locale.
double Number(const std::string& V) {
    double d = 0;
    const std::string t = Trim(V);
    const auto r = std::from_chars(t.data(), t.data() + t.size(), d);
    return r.ec == std::errc() ? d : 0;
}

std::string Dot(double V) {
    return FloatToStrDot(V);
}

// ---- the rows ----

struct TPropRow;
using TReader = void (*)(TRSLayerProps& E, const TPropRow& R);
using TWriter = void (*)(TRSLayerProps& E, const TPropRow& R, TRSLayer& L);

struct TPropRow {
    const char* Name; // the control
    FK Kind;
    int Tab;
    const char* Key; // the property key without its prefix ("" : a row of several keys)
    int32_t Tag;     // geometry: written only when this tag started the apply
    uint8_t Kinds;   // the layer kinds it applies to (0: all)
    TReader Read;
    TWriter Write;
    const char* Caption;
    int32_t Min, Max;
};

void ReadText(TRSLayerProps& E, const TPropRow& R) {
    E.Control(R.Name).Text = E.Value(Key(R.Key));
}
void WriteText(TRSLayerProps& E, const TPropRow& R, TRSLayer& L) {
    // Only a changed text: setting a formatted text layer's text, even to what it holds,
    // may drop its formatting.
    if (E.Control(R.Name).Text != E.Value(Key(R.Key)))
        L.SetProperties(Key(R.Key), E.Control(R.Name).Text);
}
void ReadCheck(TRSLayerProps& E, const TPropRow& R) {
    E.Control(R.Name).Checked = IsTrue(E.Value(Key(R.Key)));
}
void WriteCheck(TRSLayerProps& E, const TPropRow& R, TRSLayer& L) {
    L.SetProperties(Key(R.Key), E.Control(R.Name).Checked ? "True" : "False");
}
// Whole numbers in an edit with up-down (rounded from the layer's value).
void ReadInt(TRSLayerProps& E, const TPropRow& R) {
    TFormControl& c = E.Control(R.Name);
    c.Position = std::clamp(RoundToInt32(Number(E.Value(Key(R.Key)))), c.Min, c.Max);
    c.Text = IntToStr(c.Position);
}
void WriteInt(TRSLayerProps& E, const TPropRow& R, TRSLayer& L) {
    TFormControl& c = E.Control(R.Name);
    L.SetProperties(Key(R.Key), IntToStr(StrToIntDef(Trim(c.Text), c.Position)));
}
// Opacities 0..1 on a bar of 0..100.
void ReadPercent(TRSLayerProps& E, const TPropRow& R) {
    E.Control(R.Name).Position = static_cast<int32_t>(std::trunc(Number(E.Value(Key(R.Key))) * 100 + 1e-9));
}
void WritePercent(TRSLayerProps& E, const TPropRow& R, TRSLayer& L) {
    L.SetProperties(Key(R.Key), Dot(E.Control(R.Name).Position / 100.0));
}
void ReadIndex(TRSLayerProps& E, const TPropRow& R) {
    E.Control(R.Name).ItemIndex = static_cast<int32_t>(Number(E.Value(Key(R.Key))));
}
void WriteIndex(TRSLayerProps& E, const TPropRow& R, TRSLayer& L) {
    if (E.Control(R.Name).ItemIndex >= 0)
        L.SetProperties(Key(R.Key), IntToStr(E.Control(R.Name).ItemIndex));
}

// Border: checked when the colour is a colour and the width above 0.
void ReadBorder(TRSLayerProps& E, const TPropRow&) {
    const TColor c = StringToColor(E.Value(Key("BorderColor")));
    const int32_t w = RoundToInt32(Number(E.Value(Key("BorderWidth"))));
    const bool on = c != clNone && w > 0;
    E.Control("chkBorder").Checked = on;
    E.ColorButton("btnBorderColor").SetSelectedColor(on ? c : clBlack);
    TFormControl& width = E.Control("edtBorderWidth");
    width.Position = on ? std::clamp(w, width.Min, width.Max) : 1;
    width.Text = IntToStr(width.Position);
}
void WriteBorder(TRSLayerProps& E, const TPropRow&, TRSLayer& L) {
    if (!E.Control("chkBorder").Checked) {
        L.SetProperties(Key("BorderColor"), "clNone");
        return;
    }
    L.SetProperties(Key("BorderColor"), ColorToString(E.ColorButton("btnBorderColor").SelectedColor()));
    TFormControl& width = E.Control("edtBorderWidth");
    L.SetProperties(Key("BorderWidth"), IntToStr(StrToIntDef(Trim(width.Text), width.Position)));
}
void ReadFill(TRSLayerProps& E, const TPropRow&) {
    const TColor c = StringToColor(E.Value(Key("FillColor")));
    E.Control("chkFill").Checked = c != clNone;
    E.ColorButton("btnFillColor").SetSelectedColor(c != clNone ? c : clWhite);
}
void WriteFill(TRSLayerProps& E, const TPropRow&, TRSLayer& L) {
    L.SetProperties(Key("FillColor"), E.Control("chkFill").Checked
                                          ? ColorToString(E.ColorButton("btnFillColor").SelectedColor())
                                          : std::string("clNone"));
}
// The line curve: the bar shows 10 / Curve.
void ReadCurve(TRSLayerProps& E, const TPropRow&) {
    const double curve = Number(E.Value(Key("LineCurve")));
    E.LineCurve() = curve == 0 ? 0 : RoundToInt32(10 / curve);
    E.Control("trkLineCurve").Position = E.LineCurve();
    E.Control("chkLineCurve").Checked = E.LineCurve() != 0;
}
void WriteCurve(TRSLayerProps& E, const TPropRow&, TRSLayer& L) {
    L.SetProperties(Key("LineCurve"), E.LineCurve() == 0 ? "0" : Dot(10.0 / E.LineCurve()));
}
// The soft shadow as an outer glow (no offsets) or as a drop shadow (offsets).
void ReadShadow(TRSLayerProps& E, const TPropRow&) {
    const bool on = IsTrue(E.Value(Key("SoftShadowEnabled")));
    const int32_t ox = RoundToInt32(Number(E.Value(Key("SoftShadowOffsetX"))));
    const int32_t oy = RoundToInt32(Number(E.Value(Key("SoftShadowOffsetY"))));
    const bool glow = on && ox == 0 && oy == 0;
    E.Control("chkOuterGlow").Checked = glow;
    E.Control("chkSoftShadow").Checked = on && !glow;
    TFormControl& g = E.Control("edtOuterGlow");
    g.Position = glow ? RoundToInt32(Number(E.Value(Key("SoftShadowRadius")))) : 10;
    g.Text = IntToStr(g.Position);
    if (glow)
        E.ColorButton("btnOuterGlowColor").SetSelectedColor(StringToColor(E.Value(Key("SoftShadowColor"))));
    TFormControl& s = E.Control("edtSoftShadow");
    s.Position = on && !glow ? ox : 10;
    s.Text = IntToStr(s.Position);
    TFormControl& i = E.Control("edtSSIntensity");
    i.Position = on && !glow ? RoundToInt32(Number(E.Value(Key("SoftShadowIntensity")))) : 50;
    i.Text = IntToStr(i.Position);
}
void WriteShadow(TRSLayerProps& E, const TPropRow&, TRSLayer& L) {
    if (E.Control("chkOuterGlow").Checked) {
        L.SetProperties(Key("SoftShadowEnabled"), "True");
        L.SetProperties(Key("SoftShadowOffsetX"), "0");
        L.SetProperties(Key("SoftShadowOffsetY"), "0");
        L.SetProperties(Key("SoftShadowColor"),
                        ColorToString(E.ColorButton("btnOuterGlowColor").SelectedColor()));
        L.SetProperties(Key("SoftShadowRadius"), IntToStr(E.Control("edtOuterGlow").Position));
        return;
    }
    if (!E.Control("chkSoftShadow").Checked) {
        L.SetProperties(Key("SoftShadowEnabled"), "False");
        return;
    }
    const std::string size = IntToStr(E.Control("edtSoftShadow").Position);
    L.SetProperties(Key("SoftShadowEnabled"), "True");
    L.SetProperties(Key("SoftShadowOffsetX"), size);
    L.SetProperties(Key("SoftShadowOffsetY"), size);
    L.SetProperties(Key("SoftShadowIntensity"), IntToStr(E.Control("edtSSIntensity").Position));
}
// The gradient: entry 0 when the second colour is none (the button then offers blue).
void ReadGradient(TRSLayerProps& E, const TPropRow&) {
    const TColor c2 = StringToColor(E.Value(Key("FillColor2")));
    TFormControl& g = E.Control("cmbGradient");
    if (c2 == clNone) {
        g.ItemIndex = 0;
        E.ColorButton("btnFillColor2").SetSelectedColor(static_cast<TColor>(0xFF0000));
    } else {
        g.ItemIndex = std::clamp(static_cast<int32_t>(Number(E.Value(Key("FillGradient")))), 0,
                                 static_cast<int32_t>(g.Items.size()) - 1);
        E.ColorButton("btnFillColor2").SetSelectedColor(c2);
    }
}
void WriteGradient(TRSLayerProps& E, const TPropRow&, TRSLayer& L) {
    const int32_t g = E.Control("cmbGradient").ItemIndex;
    if (g > 0) {
        L.SetProperties(Key("FillColor2"), ColorToString(E.ColorButton("btnFillColor2").SelectedColor()));
        L.SetProperties(Key("FillGradient"), IntToStr(g));
    } else {
        L.SetProperties(Key("FillColor2"), "clNone");
    }
}
void ReadInnerGlow(TRSLayerProps& E, const TPropRow&) {
    const bool on = IsTrue(E.Value(Key("InnerGlowEnabled")));
    E.Control("chkInnerGlow").Checked = on;
    TFormControl& r = E.Control("edtInnerGlow");
    if (!on) {
        // The radius and colour offered when the box is checked.
        r.Position = 10;
        r.Text = "10";
        E.ColorButton("btnInnerGlowColor").SetSelectedColor(clWhite);
        return;
    }
    r.Position = std::clamp(RoundToInt32(Number(E.Value(Key("InnerGlowRadius")))), r.Min, r.Max);
    r.Text = IntToStr(r.Position);
    E.ColorButton("btnInnerGlowColor").SetSelectedColor(StringToColor(E.Value(Key("InnerGlowColor"))));
}
void WriteInnerGlow(TRSLayerProps& E, const TPropRow&, TRSLayer& L) {
    const bool on = E.Control("chkInnerGlow").Checked;
    L.SetProperties(Key("InnerGlowEnabled"), on ? "True" : "False");
    if (!on)
        return;
    TFormControl& r = E.Control("edtInnerGlow");
    L.SetProperties(Key("InnerGlowRadius"), IntToStr(StrToIntDef(Trim(r.Text), r.Position)));
    L.SetProperties(Key("InnerGlowColor"), ColorToString(E.ColorButton("btnInnerGlowColor").SelectedColor()));
}
// Feathered edges: checked when the width is above 0.
void ReadFeather(TRSLayerProps& E, const TPropRow&) {
    const int32_t v = RoundToInt32(Number(E.Value(Key("AlphaEdgeFeathering"))));
    E.Control("chkFeather").Checked = v > 0;
    // Without feathering the width offered when the box is checked.
    TFormControl& f = E.Control("edtEdgeFeather");
    f.Position = std::clamp(v > 0 ? v : 3, f.Min, f.Max);
    f.Text = IntToStr(f.Position);
}
void WriteFeather(TRSLayerProps& E, const TPropRow&, TRSLayer& L) {
    TFormControl& f = E.Control("edtEdgeFeather");
    L.SetProperties(Key("AlphaEdgeFeathering"),
                    E.Control("chkFeather").Checked ? IntToStr(StrToIntDef(Trim(f.Text), f.Position)) : "0");
}
void ReadColor(TRSLayerProps& E, const TPropRow& R) {
    E.ColorButton(R.Name).SetSelectedColor(StringToColor(E.Value(Key(R.Key))));
}
void WriteColor(TRSLayerProps& E, const TPropRow& R, TRSLayer& L) {
    L.SetProperties(Key(R.Key), ColorToString(E.ColorButton(R.Name).SelectedColor()));
}
// A line's label: typing one into a line whose label is hidden shows it at the start.
void WriteLabelText(TRSLayerProps& E, const TPropRow& R, TRSLayer& L) {
    const std::string text = E.Control(R.Name).Text;
    L.SetProperties(Key(R.Key), text);
    if (!text.empty() && Trim(E.Value(Key("LabelPosition"))) == "0")
        L.SetProperties(Key("LabelPosition"), "1");
}
// The turn: a text layer turns its text, its border shape or both, as the view's text rotate
// mode says; the field shows the border's turn when only the shape turns.
TRSRotateMode TextRotateMode(TRSLayerProps& E, const TRSLayer* L) {
    if (!L || L->Kind() != LK::rslkText || !E.AttachedRastrumView())
        return TRSRotateMode::rsrmTextOnly;
    return E.AttachedRastrumView()->LayersTextRotateMode();
}
void ReadRotate(TRSLayerProps& E, const TPropRow& R) {
    TFormControl& c = E.Control(R.Name);
    const bool shape = TextRotateMode(E, E.EditingLayer()) == TRSRotateMode::rsrmShapeOnly;
    c.Position = std::clamp(RoundToInt32(Number(E.Value(Key(shape ? "BorderRotate" : R.Key)))), c.Min, c.Max);
    c.Text = IntToStr(c.Position);
}
void WriteRotate(TRSLayerProps& E, const TPropRow& R, TRSLayer& L) {
    TFormControl& c = E.Control(R.Name);
    const std::string v = IntToStr(StrToIntDef(Trim(c.Text), c.Position));
    const TRSRotateMode m = TextRotateMode(E, &L);
    if (m != TRSRotateMode::rsrmTextOnly)
        L.SetProperties(Key("BorderRotate"), v);
    if (m != TRSRotateMode::rsrmShapeOnly)
        L.SetProperties(Key(R.Key), v);
}
// Ruler mode: checked for the label ruler (1), written as it or as none (0).
void ReadRulerMode(TRSLayerProps& E, const TPropRow& R) {
    E.Control(R.Name).Checked = Trim(E.Value(Key(R.Key))) == "1";
}
void WriteRulerMode(TRSLayerProps& E, const TPropRow& R, TRSLayer& L) {
    L.SetProperties(Key(R.Key), E.Control(R.Name).Checked ? "1" : "0");
}
// An angle layer's start and sweep, in whole degrees; written only when the typed value
// differs from the layer's (rounded), as moving one angle moves the layer's points.
TRSAngleLayer* AngleOf(TRSLayer* L) {
    return L && L->Kind() == LK::rslkAngle ? static_cast<TRSAngleLayer*>(L) : nullptr;
}
void ReadAngle(TRSLayerProps& E, const TPropRow& R) {
    TRSAngleLayer* a = AngleOf(E.EditingLayer());
    if (!a)
        return;
    TFormControl& c = E.Control(R.Name);
    c.Position = RoundToInt32(R.Tag == 5 ? a->StartAngle() : a->SweepAngle());
    c.Text = IntToStr(c.Position);
}
void WriteAngle(TRSLayerProps& E, const TPropRow& R, TRSLayer& L) {
    TRSAngleLayer* a = AngleOf(&L);
    if (!a)
        return;
    TFormControl& c = E.Control(R.Name);
    const int32_t v = StrToIntDef(Trim(c.Text), c.Position);
    if (R.Tag == 5 && v != RoundToInt32(a->StartAngle()))
        a->SetStartAngle(v);
    else if (R.Tag == 6 && v != RoundToInt32(a->SweepAngle()))
        a->SetSweepAngle(v);
}
// A formatted text layer's rich text in the rich-text editor; written back only after the
// user changed it (the editor's own form of an untouched text is left out).
TRSTextLayer* FormattedOf(TRSLayer* L) {
    auto* t = L && L->Kind() == LK::rslkText ? static_cast<TRSTextLayer*>(L) : nullptr;
    return t && t->EnableFormatting() ? t : nullptr;
}
void ReadRich(TRSLayerProps& E, const TPropRow&) {
    TRSTextLayer* t = FormattedOf(E.EditingLayer());
    if (!t)
        return;
    if (!t->RichText().empty())
        E.RichEditor().SetRTFText(t->RichText());
    else
        E.RichEditor().SetText(t->Text());
    E.RichChanged() = false;
}
void WriteRich(TRSLayerProps& E, const TPropRow&, TRSLayer& L) {
    TRSTextLayer* t = FormattedOf(&L);
    if (!t || !E.RichChanged())
        return;
    t->SetRichText(E.RichEditor().RTFText());
    E.RichChanged() = false;
}
// Bold and italic: the layer's own font (its property text has no style), other style flags
// kept. The caption tells which flag.
TFontStyle StyleOf(const TPropRow& R) {
    return std::string(R.Caption) == "Bold" ? TFontStyle::fsBold : TFontStyle::fsItalic;
}
void ReadFontStyle(TRSLayerProps& E, const TPropRow& R) {
    TRSLayer* l = E.EditingLayer();
    const TFont* f = l ? l->RS_Font() : nullptr;
    E.Control(R.Name).Checked = f && f->Style().Contains(StyleOf(R));
}
void WriteFontStyle(TRSLayerProps& E, const TPropRow& R, TRSLayer& L) {
    TFont* f = L.RS_Font();
    if (!f)
        return;
    TFontStyles style = f->Style();
    if (E.Control(R.Name).Checked)
        style.Include(StyleOf(R));
    else
        style.Exclude(StyleOf(R));
    if (style == f->Style())
        return;
    f->SetStyle(style);
    L.LayerChange(true);
}
void ReadNothing(TRSLayerProps&, const TPropRow&) {}
void WriteNothing(TRSLayerProps&, const TPropRow&, TRSLayer&) {}

// Tabs: 0 General, 1 Style, 2 Shape, 3 Line, 4 Text. Rows without a key belong to a compound
// row; button rows are colour buttons.
// clang-format off
const TPropRow kPropRows[] = {
    {"edtName", FK::fckEdit, 0, "Name", 0, 0, ReadText, WriteText, "Layer Name:", 0, 0},
    {"chkLayerVisible", FK::fckCheckBox, 0, "Visible", 0, 0, ReadCheck, WriteCheck, "Visible", 0, 0},
    {"chkLayerCropped", FK::fckCheckBox, 0, "Cropped", 0, 0, ReadCheck, WriteCheck, "Crop to Background", 0, 0},
    {"chkIsMask", FK::fckCheckBox, 0, "IsMask", 0, 0, ReadCheck, WriteCheck, "Use as Mask", 0, 0},
    {"chkLayerLocked", FK::fckCheckBox, 0, "Locked", 0, 0, ReadCheck, WriteCheck, "Lock Position", 0, 0},
    {"chkMaskInverted", FK::fckCheckBox, 0, "MaskInverted", 0, 0, ReadCheck, WriteCheck, "Invert Mask", 0, 0},
    {"chkAspectRatio", FK::fckCheckBox, 0, "AspectRatioLocked", 0, 0, ReadCheck, WriteCheck, "Lock Aspect Ratio", 0, 0},
    {"chkPolylineClosed", FK::fckCheckBox, 0, "PolylineClosed", 0, kPolylineOnly, ReadCheck, WriteCheck, "Closed Polyline", 0, 0},
    {"edtRotate", FK::fckEdit, 0, "Rotate", 0, 0, ReadRotate, WriteRotate, "Rotation:", -1000, 1000},
    {"edtPosX", FK::fckEdit, 0, "PosX", 1, 0, ReadInt, WriteInt, "Left:", 0, 30000},
    {"edtPosY", FK::fckEdit, 0, "PosY", 2, 0, ReadInt, WriteInt, "Top:", 0, 30000},
    {"edtWidth", FK::fckEdit, 0, "Width", 3, 0, ReadInt, WriteInt, "Width:", 1, 30000},
    {"edtHeight", FK::fckEdit, 0, "Height", 4, 0, ReadInt, WriteInt, "Height:", 1, 30000},
    {"chkBorder", FK::fckCheckBox, 1, "", 0, 0, ReadBorder, WriteBorder, "Border:", 0, 0},
    {"edtBorderWidth", FK::fckEdit, 1, "", 0, 0, ReadNothing, WriteNothing, "Thickness:", 1, 100},
    {"chkFill", FK::fckCheckBox, 1, "", 0, 0, ReadFill, WriteFill, "Fill:", 0, 0},
    {"cmbGradient", FK::fckComboBox, 1, "FillGradient", 0, 0, ReadGradient, WriteGradient, "Gradient:", 0, 0},
    {"btnFillColor2", FK::fckButton, 1, "FillColor2", 0, 0, ReadNothing, WriteNothing, "Second Color:", 0, 0},
    {"trkFillOpacity", FK::fckTrackBar, 1, "FillOpacity", 0, 0, ReadPercent, WritePercent, "Fill Opacity:", 0, 100},
    {"trkOpacity", FK::fckTrackBar, 1, "Opacity", 0, 0, ReadPercent, WritePercent, "Opacity:", 0, 100},
    {"cmbOperation", FK::fckComboBox, 1, "Operation", 0, 0, ReadIndex, WriteIndex, "Operation:", 0, 0},
    {"chkSoftShadow", FK::fckCheckBox, 1, "", 0, 0, ReadShadow, WriteShadow, "Soft Shadow:", 0, 0},
    {"edtSoftShadow", FK::fckEdit, 1, "", 0, 0, ReadNothing, WriteNothing, "", -100, 100},
    {"edtSSIntensity", FK::fckEdit, 1, "", 0, 0, ReadNothing, WriteNothing, "Intensity:", 0, 100},
    {"chkOuterGlow", FK::fckCheckBox, 1, "", 0, 0, ReadNothing, WriteNothing, "Outer Glow:", 0, 0},
    {"edtOuterGlow", FK::fckEdit, 1, "", 0, 0, ReadNothing, WriteNothing, "", 0, 100},
    {"chkInnerGlow", FK::fckCheckBox, 1, "InnerGlowEnabled", 0, 0, ReadInnerGlow, WriteInnerGlow, "Inner Glow:", 0, 0},
    {"edtInnerGlow", FK::fckEdit, 1, "", 0, 0, ReadNothing, WriteNothing, "", 0, 100},
    {"chkFeather", FK::fckCheckBox, 1, "AlphaEdgeFeathering", 0, 0, ReadFeather, WriteFeather, "Feather Edges:", 0, 0},
    {"edtEdgeFeather", FK::fckEdit, 1, "", 0, 0, ReadNothing, WriteNothing, "", 1, 100},
    {"lbxShape", FK::fckListBox, 2, "Shape", 0, kShapeOnly, ReadIndex, WriteNothing, "Shape:", 0, 0},
    {"edtModifier", FK::fckEdit, 2, "ShapeModifier", 0, kShapeOnly, ReadInt, WriteInt, "Points:", 0, 360},
    {"cmbLabelPosition", FK::fckComboBox, 3, "LabelPosition", 0, kLineOnly, ReadIndex, WriteIndex, "Label:", 0, 0},
    {"cmbStartShape", FK::fckComboBox, 3, "LineStartShape", 0, kLineOnly, ReadIndex, WriteIndex, "Start:", 0, 0},
    {"cmbEndShape", FK::fckComboBox, 3, "LineEndShape", 0, kLineOnly, ReadIndex, WriteIndex, "End:", 0, 0},
    {"edtShapeSize", FK::fckEdit, 3, "LineShapeSize", 0, kLineOnly, ReadInt, WriteInt, "End Size:", 1, 1000},
    {"chkRulerMode", FK::fckCheckBox, 3, "RulerMode", 0, kLineOnly, ReadRulerMode, WriteRulerMode, "Ruler", 0, 0},
    {"chkLineCurve", FK::fckCheckBox, 3, "", 0, kLineOnly, ReadCurve, WriteCurve, "Curve:", 0, 0},
    {"trkLineCurve", FK::fckTrackBar, 3, "", 0, kLineOnly, ReadNothing, WriteNothing, "", -50, 50},
    {"memText", FK::fckEdit, 4, "Text", 0, kTextOnly, ReadText, WriteText, "Text:", 0, 0},
    {"RichEdit", FK::fckWinControl, 4, "RichText", 0, kTextOnly, ReadRich, WriteRich, "", 0, 0},
    {"edtLabelText", FK::fckEdit, 4, "LabelText", 0, kLineOnly, ReadText, WriteLabelText, "Label:", 0, 0},
    {"edtFontSize", FK::fckEdit, 4, "FontSize", 0, kTextAndLine, ReadInt, WriteInt, "Font Size:", 1, 1000},
    {"btnFontColor", FK::fckButton, 4, "FontColor", 0, kTextAndLine, ReadColor, WriteColor, "Font Color:", 0, 0},
    {"chkFontBold", FK::fckCheckBox, 4, "FontSize", 0, kTextAndLine, ReadFontStyle, WriteFontStyle, "Bold", 0, 0},
    {"chkFontItalics", FK::fckCheckBox, 4, "FontSize", 0, kTextAndLine, ReadFontStyle, WriteFontStyle, "Italic", 0, 0},
    {"cmbAlignment", FK::fckComboBox, 4, "TextAlignment", 0, kTextOnly, ReadIndex, WriteIndex, "Alignment:", 0, 0},
    {"cmbTextLayout", FK::fckComboBox, 4, "TextLayout", 0, kTextOnly, ReadIndex, WriteIndex, "Layout:", 0, 0},
    {"chkWordWrap", FK::fckCheckBox, 4, "WordWrap", 0, kTextOnly, ReadCheck, WriteCheck, "Word Wrap", 0, 0},
    {"chkAutoSize", FK::fckCheckBox, 4, "AutoSize", 0, kTextOnly, ReadCheck, WriteCheck, "Auto Size", 0, 0},
    {"chkReadOnly", FK::fckCheckBox, 4, "ReadOnly", 0, 0, ReadCheck, WriteCheck, "Read Only", 0, 0},
    {"cmbTextShape", FK::fckComboBox, 4, "BorderShape", 0, kTextAndLine, ReadIndex, WriteIndex, "Text Shape:", 0, 0},
    {"edtTextBorder", FK::fckEdit, 4, "TextBorderWidth", 0, kTextAndLine, ReadInt, WriteInt, "Text Border:", 0, 100},
    {"btnTextBorder", FK::fckButton, 4, "TextBorderColor", 0, kTextAndLine, ReadColor, WriteColor, "Text Border Color:", 0, 0},
    {"edtStartAngle", FK::fckEdit, 5, "", 5, kAngleOnly, ReadAngle, WriteAngle, "Start Angle:", 0, 359},
    {"edtSweepAngle", FK::fckEdit, 5, "", 6, kAngleOnly, ReadAngle, WriteAngle, "Sweep Angle:", 0, 359},
    {"edtAngleFontSize", FK::fckEdit, 5, "FontSize", 0, kAngleOnly, ReadInt, WriteInt, "Font Size:", 1, 1000},
    {"btnAngleFontColor", FK::fckButton, 5, "FontColor", 0, kAngleOnly, ReadColor, WriteColor, "Font Color:", 0, 0},
    {"chkAngleFontBold", FK::fckCheckBox, 5, "FontSize", 0, kAngleOnly, ReadFontStyle, WriteFontStyle, "Bold", 0, 0},
    {"chkAngleFontItalics", FK::fckCheckBox, 5, "FontSize", 0, kAngleOnly, ReadFontStyle, WriteFontStyle, "Italic", 0, 0},
};
// clang-format on

// The gradients, in their stored order (entry 0: a plain fill).
const char* const kGradients[] = {
    "None",        "Horizontal",  "Vertical",        "Horizontal Center", "Vertical Center",
    "Diagonal",    "Diagonal 2",  "Diagonal Center", "Diagonal Center 2", "Left",
    "Right",       "Top",         "Bottom",          "Top Left",          "Top Right",
    "Bottom Left", "Bottom Right"};
static_assert(std::size(kGradients) == TRSGDIPlusGradientCount);

// The key a row needs in the layer's text: its own, or the first of its group's.
std::string NeedKey(const TPropRow& R) {
    if (R.Key[0] != '\0')
        return R.Key;
    const std::string n = R.Name;
    if (n.find("Border") != std::string::npos)
        return "BorderColor";
    if (n.find("Fill") != std::string::npos)
        return "FillColor";
    if (n.find("Shadow") != std::string::npos || n.find("SSIntensity") != std::string::npos ||
        n.find("OuterGlow") != std::string::npos)
        return "SoftShadowEnabled";
    if (n.find("InnerGlow") != std::string::npos)
        return "InnerGlowEnabled";
    if (n.find("Feather") != std::string::npos)
        return "AlphaEdgeFeathering";
    if (n == "edtStartAngle" || n == "edtSweepAngle")
        return "AnglePoints";
    return "LineCurve";
}

// A row edits the layer when the layer is of its kinds and its text has the row's key.
bool Applies(const TPropRow& R, const TRSLayer& L, const TRSLayerProps& E) {
    return (R.Kinds == 0 || (R.Kinds & Bit(L.Kind())) != 0) && E.Has(Key(NeedKey(R).c_str()));
}

// The shape list's size on its page and the height of one entry.
constexpr int32_t kShapeListHeight = 270;
constexpr int32_t kShapeItemHeight = 24;
// The entries of an opened picture combo box: above the text height, so the pictures show.
constexpr int32_t kPictureComboItemHeight = 20;
// The width of a list or combo box beside its label.
constexpr int32_t kPictureListWidth = 170;

int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace layerprops

using layerprops::Applies;
using layerprops::Bit;
using layerprops::IsTrue;
using layerprops::Key;
using layerprops::kGradients;
using layerprops::kPictureComboItemHeight;
using layerprops::kPictureListWidth;
using layerprops::kPropRows;
using layerprops::kShapeItemHeight;
using layerprops::kShapeListHeight;
using layerprops::kTabCaptions;
using layerprops::kTabs;
using layerprops::SteadyMs;
using layerprops::TPropRow;
using FK = TFormControlKind;
using LK = TRSLayerKind;

// ---- the editor ----

TRSLayerProps::TRSLayerProps(TFormHost& Host)
    : fHost(Host), fTimer(std::make_unique<TTimer>()), fUpdateTimer(std::make_unique<TTimer>()),
      fMemProps(std::make_unique<TRichEditBox>()), fRichEditor(std::make_unique<TRSRichEdit>()) {
    // The editor's own change handler stays; a user's change is applied after the pause.
    fRichEditor->OnChange = [this, own = fRichEditor->OnChange](TObject* Sender) {
        if (own)
            own(Sender);
        if (Internal())
            return;
        fRichChanged = true;
        ScheduleApply(0, 100);
    };
    Clock = SteadyMs;
    fTimer->SetEnabled(false);
    fTimer->OnTimer = [this](TObject*) { ApplyTimer(); };
    fUpdateTimer->SetEnabled(false);
    fUpdateTimer->OnTimer = [this](TObject*) { UpdateTimer(); };
    Build();
    Update();
}

TRSLayerProps::~TRSLayerProps() {
    if (fView && fViewHandle)
        fView->RemoveBitmapChangeEvent(fViewHandle);
    if (OnDestroy) {
        try {
            OnDestroy(this, fHost);
        } catch (...) {
        }
    }
}

void TRSLayerProps::SetHeadingMode(TRSHeadingMode Value) {
    if (Value == fHeadingMode)
        return;
    fHeadingMode = Value;
    Update();
}

void TRSLayerProps::SetHeading(const std::string& Value) {
    if (Value == fCustomHeading)
        return;
    fCustomHeading = Value;
    Update();
}

void TRSLayerProps::UnlockUpdate() {
    if (fLockUpdateCount > 0 && --fLockUpdateCount == 0)
        Update();
}

void TRSLayerProps::DebugShowAllTabs() {
    for (TFormTab& t : fHost.Tabs)
        t.Visible = true;
    if (fHost.Showing())
        fHost.SyncAll();
}

void TRSLayerProps::Build() {
    ++fInternal;
    for (int t = 0; t < kTabCount; ++t)
        fHost.Tabs.push_back(TFormTab{kTabs[t], kTabCaptions[t], true});
    std::array<int32_t, kTabCount> rows{};
    int32_t besides = 0;
    for (const TPropRow& r : kPropRows) {
        // A row's label and control, one below the other per tab; an edit beside the check box
        // before it shares its line.
        // The font's bold and italic boxes stand beside its colour button.
        const bool styleBox = r.Read == layerprops::ReadFontStyle;
        const bool beside = r.Caption[0] == '\0' || styleBox ||
                            (r.Kind != FK::fckCheckBox && std::string(r.Key).empty() && r.Tag == 0);
        int32_t& row = rows[static_cast<size_t>(r.Tab)];
        if (!beside) {
            ++row;
            besides = 0;
        }
        const int32_t y = 8 + (row - 1) * 26;
        const std::string tab = kTabs[r.Tab];
        // The row's caption left of its control.
        const auto addLabel = [&] {
            auto l = std::make_unique<TFormControl>();
            // A colour button's label names the colour (the text border has an edit's label too).
            l->Name = std::string("lbl") + (r.Name + 3);
            if (r.Kind == FK::fckButton && !l->Name.ends_with("Color"))
                l->Name += "Color";
            l->Kind = FK::fckLabel;
            l->Parent = tab;
            l->Caption = r.Caption;
            l->Bounds = TRect{8, y + 2, 150, y + 20};
            fHost.Controls.push_back(l.get());
            fControls.push_back(std::move(l));
        };
        if (r.Kind == FK::fckButton) {
            // A colour button with its label.
            addLabel();
            auto btn = std::make_unique<TRSColorButton>();
            TFormControl& bc = btn->Control();
            bc.Name = r.Name;
            bc.Parent = tab;
            bc.Bounds = TRect{156, y, 206, y + 22};
            btn->OnChange = [this](TObject*) {
                if (!Internal()) {
                    UpdateControlStates();
                    ScheduleApply(0, 100);
                }
            };
            fHost.Controls.push_back(&bc);
            fButtons.push_back(std::move(btn));
            continue;
        }
        if (r.Kind == FK::fckWinControl) {
            // The rich-text editor at the text's place, as high as the rows it stands over
            // (the rows it covers are hidden while it shows).
            auto c = std::make_unique<TFormControl>();
            c->Name = r.Name;
            c->Kind = r.Kind;
            c->Parent = tab;
            c->WinControl = fRichEditor.get();
            c->Visible = false;
            c->Bounds = TRect{156, y, 356, y + 4 * 26 - 4};
            fHost.Controls.push_back(c.get());
            fControls.push_back(std::move(c));
            continue;
        }
        auto c = std::make_unique<TFormControl>();
        c->Name = r.Name;
        c->Kind = r.Kind;
        c->Parent = tab;
        c->Min = r.Min;
        c->Max = r.Max;
        const std::string name = r.Name;
        if (styleBox) {
            c->Caption = r.Caption;
            const int32_t x = besides++ == 0 ? 216 : 290;
            c->Bounds = TRect{x, y, x + 68, y + 22};
        } else if (r.Kind == FK::fckCheckBox) {
            c->Caption = r.Caption;
            c->Bounds = TRect{8, y, 150, y + 22};
        } else if (r.Kind == FK::fckListBox) {
            // A list of pictures under its label, across the page; the rows after it follow
            // below it.
            addLabel();
            c->Bounds = TRect{8, y + 22, 355, y + 22 + kShapeListHeight};
            c->ItemHeight = kShapeItemHeight;
            row += (22 + kShapeListHeight) / 26;
        } else {
            if (r.Caption[0] != '\0' && !beside) {
                addLabel();
            }
            // A second field beside the box goes where a colour button would (the soft
            // shadow's intensity after its size; they overlapped).
            const int32_t x = !beside ? 156 : besides++ == 0 ? 160 : 250;
            const int32_t w = r.Kind == FK::fckTrackBar   ? 170
                              : r.Kind == FK::fckComboBox ? kPictureListWidth
                                                          : 80;
            c->Bounds = TRect{x, y, x + w, y + (r.Kind == FK::fckTrackBar ? 26 : 22)};
        }
        // Boxes, lists and bars apply after 100 ms, typed values after 250 ms.
        const int32_t tag = r.Tag;
        if (r.Kind == FK::fckEdit)
            c->OnChange = [this, tag] {
                if (!Internal())
                    ScheduleApply(tag, 250);
            };
        else if (name == "chkSoftShadow" || name == "chkOuterGlow")
            c->OnChange = [this, name] { EffectClick(name); };
        else if (name == "trkLineCurve")
            c->OnChange = [this] {
                if (Internal())
                    return;
                fLineCurve = Control("trkLineCurve").Position;
                Control("chkLineCurve").Checked = fLineCurve != 0;
                fHost.Sync(Control("chkLineCurve"));
                ScheduleApply(0, 100);
            };
        else if (name == "lbxShape")
            c->OnChange = [this] { ShapeListClick(); };
        else if (name == "chkLineCurve")
            c->OnChange = [this] {
                if (Internal())
                    return;
                if (!Control("chkLineCurve").Checked) {
                    fLineCurve = 0;
                    Control("trkLineCurve").Position = 0;
                    fHost.Sync(Control("trkLineCurve"));
                }
                ScheduleApply(0, 100);
            };
        else
            c->OnChange = [this] {
                if (Internal())
                    return;
                UpdateControlStates();
                ScheduleApply(0, 100);
            };
        if (name == "cmbOperation") {
            c->Items.clear();
            for (int32_t op = 0; op < TRSRenderOperationCount; ++op)
                c->Items.push_back(RenderOperationCaption(static_cast<TRSRenderOperation>(op)));
        } else if (name == "cmbGradient")
            c->Items.assign(std::begin(kGradients), std::end(kGradients));
        else if (name == "lbxShape" || name == "cmbTextShape")
            for (int32_t k = 0; k < TRSShapeCount; ++k)
                c->Items.push_back(GetShapeName(static_cast<TRSShape>(k)));
        else if (name == "cmbLabelPosition")
            c->Items = {"Hide", "At Start", "At End", "Above", "Below", "Auto Above", "Auto Below"};
        else if (name == "cmbStartShape" || name == "cmbEndShape")
            c->Items = {"None", "Arrow", "Circle", "Diamond", "Arrow 2", "Reverse Arrow", "Bar", "Dot"};
        else if (name == "cmbAlignment")
            c->Items = {"Left", "Right", "Center", "Justify"};
        else if (name == "cmbTextLayout")
            c->Items = {"Top", "Bottom", "Center"};
        // The picture lists draw their entries themselves.
        if (name == "lbxShape" || name == "cmbTextShape" || name == "cmbStartShape" ||
            name == "cmbEndShape" || name == "cmbGradient") {
            const TFormControl* list = c.get();
            c->OnDrawItem = [this, list](TCanvas& Canvas, int32_t Index, const TRect& Rect, bool) {
                DrawListItem(*list, Canvas, Index, Rect);
            };
            if (r.Kind == FK::fckComboBox)
                c->ItemHeight = kPictureComboItemHeight;
        }
        fHost.Controls.push_back(c.get());
        fControls.push_back(std::move(c));
    }
    // The colour buttons beside their boxes.
    struct TB {
        const char* Name;
        const char* Beside;
    };
    for (const TB& b : {TB{"btnBorderColor", "chkBorder"}, TB{"btnFillColor", "chkFill"},
                        TB{"btnOuterGlowColor", "chkOuterGlow"}, TB{"btnInnerGlowColor", "chkInnerGlow"}}) {
        auto btn = std::make_unique<TRSColorButton>();
        TFormControl& c = btn->Control();
        const TFormControl& box = Control(b.Beside);
        c.Name = b.Name;
        c.Parent = box.Parent;
        c.Bounds = TRect{250, box.Bounds.Top, 300, box.Bounds.Top + 22};
        btn->OnChange = [this](TObject*) {
            if (!Internal())
                ScheduleApply(0, 100);
        };
        fHost.Controls.push_back(&c);
        fButtons.push_back(std::move(btn));
    }
    // The heading above the pages: the layer and its kind, or why there is none (its hint).
    {
        auto h = std::make_unique<TFormControl>();
        h->Name = "lblHeading";
        h->Kind = FK::fckLabel;
        h->Bounds = TRect{6, 6, 381, 22};
        fHost.Controls.push_back(h.get());
        fControls.push_back(std::move(h));
    }
    // The Advanced page: the property text in a memo and the button that sets it.
    {
        fMemProps->SetWordWrap(false);
        auto m = std::make_unique<TFormControl>();
        m->Name = "memProps";
        m->Kind = FK::fckWinControl;
        m->Parent = kTabs[6];
        m->Bounds = TRect{8, 8, 360, 306};
        m->WinControl = fMemProps.get();
        fHost.Controls.push_back(m.get());
        fControls.push_back(std::move(m));
        auto b = std::make_unique<TFormControl>();
        b->Name = "btnUpdateProps";
        b->Kind = FK::fckButton;
        b->Parent = kTabs[6];
        b->Caption = "Update";
        b->Bounds = TRect{8, 312, 108, 337};
        b->OnClick = [this] { btnUpdatePropsClick(); };
        fHost.Controls.push_back(b.get());
        fControls.push_back(std::move(b));
    }
    // Actions at once: an image layer back to its picture's size and a layer back to its
    // natural proportions (beside the width and the height), an angle inverted, a text layer
    // made plain.
    const int32_t yw = Control("edtWidth").Bounds.Top - 1, yh = Control("edtHeight").Bounds.Top - 1;
    const int32_t ya = 8 + rows[5] * 26;
    const int32_t yt = 8 + rows[4] * 26;
    const int32_t yf = Control("edtFontSize").Bounds.Top - 1,
                  yaf = Control("edtAngleFontSize").Bounds.Top - 1;
    const struct {
        const char* Name;
        const char* Caption;
        int Tab;
        TRect At;
    } actions[] = {{"btnRestoreSize", "Restore Size", 0, TRect{250, yw, 365, yw + 24}},
                   {"btnResetAR", "Reset Aspect Ratio", 0, TRect{250, yh, 365, yh + 24}},
                   {"btnInvertAngle", "Invert Angle", 5, TRect{8, ya, 128, ya + 25}},
                   {"btnRemoveFormatting", "Remove Formatting", 4, TRect{8, yt, 158, yt + 25}},
                   {"btnSetFont", "Select Font", 4, TRect{250, yf, 365, yf + 24}},
                   {"btnSetAngleFont", "Select Font", 5, TRect{250, yaf, 365, yaf + 24}}};
    for (const auto& a : actions) {
        auto b = std::make_unique<TFormControl>();
        b->Name = a.Name;
        b->Kind = FK::fckButton;
        b->Parent = kTabs[a.Tab];
        b->Caption = a.Caption;
        b->Bounds = a.At;
        const std::string name = a.Name;
        b->OnClick = [this, name] {
            if (name == "btnRestoreSize")
                RestoreSizeClick();
            else if (name == "btnResetAR")
                ResetAspectRatioClick();
            else if (name == "btnRemoveFormatting")
                RemoveFormattingClick();
            else if (name == "btnSetFont" || name == "btnSetAngleFont")
                SetFontClick(name);
            else
                InvertAngleClick();
        };
        fHost.Controls.push_back(b.get());
        fControls.push_back(std::move(b));
    }
    // What follows the pages' right edge.
    for (const char* n : {"edtName", "memText", "RichEdit", "edtLabelText"})
        fAnchored.push_back({&Control(n), Control(n).Bounds.Right, true});
    for (const char* n :
         {"btnRestoreSize", "btnResetAR", "btnRemoveFormatting", "btnSetFont", "btnSetAngleFont"})
        fAnchored.push_back({&Control(n), Control(n).Bounds.Right, false});
    --fInternal;
}

int32_t TRSLayerProps::TabWidth() const {
    // The page control's frame takes two pixels each side.
    return fHost.PageBounds.Width() > 0 ? fHost.PageBounds.Width() - 4 : kDesignTabWidth;
}

void TRSLayerProps::FrameResize() {
    const int32_t tab = TabWidth(), grown = tab - kDesignTabWidth;
    for (const TAnchored& a : fAnchored) {
        TRect& b = a.Control->Bounds;
        if (a.Stretch) {
            // Wider: the margin kept; narrower: no further than 8 pixels from the edge.
            b.Right = std::max(std::max(std::min(a.DesignRight, tab - 8), a.DesignRight + grown), b.Left + 1);
        } else {
            const int32_t w = b.Width();
            b.Right = a.DesignRight + grown;
            b.Left = b.Right - w;
        }
    }
    // The heading stands above the pages, as wide.
    if (fHost.PageBounds.Width() > 0)
        Control("lblHeading").Bounds.Right = fHost.PageBounds.Right;
    UpdateControlStates();
    if (fHost.Showing())
        fHost.SyncAll();
}

void TRSLayerProps::SetFontClick(const std::string& Button) {
    TRSLayer* layer = EditingLayer();
    if (!layer || !layer->RS_Font())
        return;
    const TPoint below = fHost.ScreenPointBelow(Button);
    {
        const TOwnChange own(*this);
        layer->SetTextProperties(TRSTextAdjustment::rstaPromptForFont, PackScreenPos(below.X, below.Y));
    }
    fView->Update();
    RefreshControls();
}

void TRSLayerProps::RestoreSizeClick() {
    const TOwnChange own(*this);
    TRSLayer* layer = EditingLayer();
    if (!layer || layer->Kind() != LK::rslkImage)
        return;
    layer->SetProperties(Key("RestoreSize"), "True");
    fView->Update();
    RefreshControls();
}

void TRSLayerProps::ShapeListClick() {
    const TOwnChange own(*this);
    if (Internal())
        return;
    TRSLayer* layer = EditingLayer();
    const int32_t shape = Control("lbxShape").ItemIndex;
    if (!layer || layer->Kind() != LK::rslkShape || shape < 0)
        return;
    layer->SetProperties(Key("Shape"), IntToStr(shape));
    if (Control("chkAspectRatio").Checked)
        layer->RestoreAspectRatio(true);
    fView->Update();
    RefreshControls();
}

void TRSLayerProps::RemoveFormattingClick() {
    const TOwnChange own(*this);
    TRSTextLayer* t = layerprops::FormattedOf(EditingLayer());
    if (!t)
        return;
    t->SetEnableFormatting(false);
    fView->Update();
    RefreshControls();
}

void TRSLayerProps::InvertAngleClick() {
    const TOwnChange own(*this);
    TRSAngleLayer* a = layerprops::AngleOf(EditingLayer());
    if (!a)
        return;
    a->InvertAngle();
    fView->Update();
    RefreshControls();
}

void TRSLayerProps::ResetAspectRatioClick() {
    const TOwnChange own(*this);
    TRSLayer* layer = EditingLayer();
    if (!layer || !layer->SupportsFeature(TRSLayerFeatures::rslfAspectRatio))
        return;
    layer->RestoreAspectRatio(true);
    fView->Update();
    RefreshControls();
}

TFormControl& TRSLayerProps::Control(const std::string& Name) {
    for (const auto& c : fControls)
        if (c->Name == Name)
            return *c;
    for (const auto& b : fButtons)
        if (b->Control().Name == Name)
            return b->Control();
    throw ERSException("No control " + Name);
}

TRSColorButton& TRSLayerProps::ColorButton(const std::string& Name) {
    for (const auto& b : fButtons)
        if (b->Control().Name == Name)
            return *b;
    throw ERSException("No colour button " + Name);
}

void TRSLayerProps::SetAttachedRastrumView(TRastrumView* View) {
    if (fView && fViewHandle)
        fView->RemoveBitmapChangeEvent(fViewHandle);
    fViewHandle = nullptr;
    fView = View;
    if (fView)
        fViewHandle = fView->RegisterBitmapChangeEvent(
            [this](IRSView*, TRSChangeType Change) { ViewBitmapChanged(Change); });
    Update();
}

void TRSLayerProps::ViewBitmapChanged(TRSChangeType Change) {
    if (Change == TRSChangeType::rsctDestroying) {
        // The view is going: its registration goes with it.
        fView = nullptr;
        fViewHandle = nullptr;
        Update();
        return;
    }
    if (!LiveUpdate || fLockUpdate > 0)
        return;
    if (Change != TRSChangeType::rsctImageChange &&
        !(Change == TRSChangeType::rsctLayerSelection && fLayerIdx < 0))
        return;
    Arm(*fUpdateTimer, fUpdateDueAt, std::max(GetGlobalSettings()->ProcessingDelayInterval(), 1));
}

void TRSLayerProps::Arm(TTimer& Timer, int64_t& DueAt, int32_t DelayMs) {
    DueAt = Clock() + DelayMs;
    Timer.SetEnabled(false);
    Timer.SetInterval(DelayMs);
    Timer.SetEnabled(true);
}

bool TRSLayerProps::Due(TTimer& Timer, int64_t DueAt) {
    if (DueAt < 0) {
        Timer.SetEnabled(false);
        return false;
    }
    return Clock() >= DueAt; // else a later change moved the time
}

void TRSLayerProps::UpdateTimer() {
    if (!Due(*fUpdateTimer, fUpdateDueAt))
        return;
    // What the user changed and still waits for its pause is not lost to the new reading.
    if (ApplyPending())
        ApplyToLayer();
    Update();
}

void TRSLayerProps::SetLayerIndex(int32_t Index) {
    if (Index == fLayerIdx)
        return;
    fLayerIdx = Index;
    Update();
}

int32_t TRSLayerProps::EditingLayerIndex() const {
    if (!fView || fLayerIdx >= fView->LayersCount())
        return -1;
    if (fLayerIdx >= 0)
        return fLayerIdx;
    const int32_t current = fView->LayersCurrent();
    if (current < 0)
        return -1;
    if (StrictSelection && !fView->GetLayer(current)->Selected())
        return -1;
    return current;
}

TRSLayer* TRSLayerProps::EditingLayer() const {
    const int32_t i = EditingLayerIndex();
    return i >= 0 ? fView->GetLayer(i) : nullptr;
}

std::string TRSLayerProps::Value(const std::string& Key) const {
    const std::string prefix = Key + "=";
    for (const std::string& line : fCurrent)
        if (line.size() >= prefix.size() && SameText(line.substr(0, prefix.size()), prefix))
            return line.substr(prefix.size());
    return {};
}

std::string TRSLayerProps::Original(const std::string& Key) const {
    const std::string prefix = Key + "=";
    for (const std::string& line : fOriginal)
        if (line.size() >= prefix.size() && SameText(line.substr(0, prefix.size()), prefix))
            return line.substr(prefix.size());
    return {};
}

bool TRSLayerProps::Has(const std::string& Key) const {
    const std::string prefix = Key + "=";
    return std::any_of(fCurrent.begin(), fCurrent.end(), [&](const std::string& Line) {
        return Line.size() >= prefix.size() && SameText(Line.substr(0, prefix.size()), prefix);
    });
}

void TRSLayerProps::Update() {
    fUpdateTimer->SetEnabled(false);
    fUpdateDueAt = -1;
    if (fLockUpdateCount > 0)
        return;
    fTimer->SetEnabled(false);
    fDueAt = -1;
    fPendingTags = 0;
    TRSLayer* layer = EditingLayer();
    fOriginal.clear();
    fIdentity = 0;
    if (layer) {
        TStringList props;
        layer->GetProperties(props);
        for (int32_t i = 0; i < props.Count(); ++i)
            fOriginal.push_back(props.Strings(i));
        fHasOriginalStyle = layer->RS_Font() != nullptr;
        if (fHasOriginalStyle)
            fOriginalStyle = layer->RS_Font()->Style();
        fIdentity = fView->LayerIdentity(EditingLayerIndex());
    }
    // The heading: the layer and its kind, or why there is none.
    fHeadingHint.clear();
    if (!layer) {
        fHeading = "---";
        fHeadingHint = !fView          ? "No attached viewer"
                       : fLayerIdx < 0 ? "No selected layer"
                                       : "Specified layer is invalid";
    } else if (EditingLayerIndex() == 0) {
        fHeading = GetMsgWord(TMsgLanguageWords::RSMsg_BackgroundLayer) + " (" + layer->KindStr() + ")";
    } else {
        fHeading = GetMsgWord(TMsgLanguageWords::RSMsg_Layer) + " " + IntToStr(EditingLayerIndex()) + " (" +
                   layer->KindStr() + ")";
    }
    if (fHeadingMode == TRSHeadingMode::rshCustom)
        fHeading = fCustomHeading;
    TFormControl& heading = Control("lblHeading");
    heading.Visible = fHeadingMode != TRSHeadingMode::rshNone;
    heading.Caption = " " + fHeading;
    heading.Hint = fHeadingHint;
    heading.Enabled = layer != nullptr;
    if (fHost.Showing())
        fHost.Sync(heading);
    // The tabs the layer has.
    const bool active = layer != nullptr;
    const LK kind = layer ? layer->Kind() : LK::rslkImage;
    fHost.Tabs[1].Visible = active;
    fHost.Tabs[2].Visible = active && kind == LK::rslkShape;
    fHost.Tabs[3].Visible = active && kind == LK::rslkLine;
    fHost.Tabs[4].Visible = active && (kind == LK::rslkText || kind == LK::rslkLine);
    fHost.Tabs[5].Visible = active && kind == LK::rslkAngle;
    fHost.Tabs[6].Visible = active && (ShowAdvanced || GetGlobalSettings()->LayerPropertiesAdvancedTab());
    // Pictures without names: the shape list in columns as wide as an entry is high, and the
    // line-end boxes no more than four times their height.
    TFormControl& shapes = Control("lbxShape");
    shapes.Columns = ComboBoxShowText ? 0 : std::max(shapes.Bounds.Width() / shapes.ItemHeight, 1);
    for (const char* n : {"cmbStartShape", "cmbEndShape"}) {
        TRect& b = Control(n).Bounds;
        b.Right = b.Left + (ComboBoxShowText ? kPictureListWidth : 4 * b.Height());
    }
    RefreshControls();
}

void TRSLayerProps::RefreshControls() {
    if (fLockUpdateCount > 0)
        return;
    TRSLayer* layer = EditingLayer();
    fCurrent.clear();
    if (!layer)
        return;
    // The controls show the layer as it is now (Cancel goes back to the text kept at Update).
    TStringList props;
    layer->GetProperties(props);
    for (int32_t i = 0; i < props.Count(); ++i)
        fCurrent.push_back(props.Strings(i));
    ++fInternal;
    for (const TPropRow& r : kPropRows)
        if (Applies(r, *layer, *this))
            r.Read(*this, r);
    // The Advanced page: the whole property text, one line each.
    if (fHost.Tabs[6].Visible) {
        std::string text;
        for (const std::string& line : fCurrent)
            text += line + "\n";
        fMemProps->SetText(text);
    }
    --fInternal;
    UpdateControlStates();
    if (fHost.Showing())
        fHost.SyncAll();
    if (OnUpdate)
        OnUpdate(this, fHost);
}

void TRSLayerProps::btnUpdatePropsClick() {
    const TOwnChange own(*this);
    TRSLayer* layer = EditingLayer();
    if (!layer)
        return;
    // Every line of the memo as a property (the layer's reader leaves what it does not know).
    TStringList props;
    const std::string text = fMemProps->Text();
    size_t at = 0;
    while (at <= text.size()) {
        const size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!Trim(line).empty())
            props.Add(line);
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    layer->SetProperties(props);
    fView->Update();
    RefreshControls();
}

void TRSLayerProps::UpdateControlStates() {
    TRSLayer* layer = EditingLayer();
    if (!layer)
        return;
    for (const TPropRow& r : kPropRows)
        Control(r.Name).Enabled = Applies(r, *layer, *this);
    Control("chkLayerCropped").Enabled = EditingLayerIndex() > 0;
    Control("btnRestoreSize").Enabled = layer->Kind() == LK::rslkImage && !layer->IsOriginalSize();
    Control("btnResetAR").Enabled = layer->SupportsFeature(TRSLayerFeatures::rslfAspectRatio);
    Control("chkIsMask").Enabled = EditingLayerIndex() > 0 || IsTrue(Original(Key("IsMask")));
    const bool border = Control("chkBorder").Checked;
    Control("edtBorderWidth").Enabled = border;
    ColorButton("btnBorderColor").Control().Enabled = border;
    ColorButton("btnFillColor").Control().Enabled = Control("chkFill").Checked;
    Control("trkFillOpacity").Enabled = Control("chkFill").Checked;
    Control("edtSoftShadow").Enabled = Control("edtSSIntensity").Enabled = Control("chkSoftShadow").Checked;
    Control("edtOuterGlow").Enabled = Control("chkOuterGlow").Checked;
    ColorButton("btnOuterGlowColor").Control().Enabled = Control("chkOuterGlow").Checked;
    // Fields of a box that takes part only while the box is checked.
    const auto follow = [this](const char* Box, std::initializer_list<const char*> Names) {
        const bool on = Control(Box).Enabled && Control(Box).Checked;
        for (const char* n : Names)
            Control(n).Enabled = Control(n).Enabled && on;
    };
    follow("chkInnerGlow", {"edtInnerGlow", "btnInnerGlowColor"});
    follow("chkFeather", {"edtEdgeFeather"});
    follow("chkFill", {"cmbGradient"});
    Control("btnFillColor2").Enabled = Control("cmbGradient").Enabled && Control("cmbGradient").ItemIndex > 0;
    // A formatted text layer is edited in the rich-text editor, which stands over the memo
    // and the font and text-border controls (the text's own formatting holds those).
    const bool formatted = layerprops::FormattedOf(layer) != nullptr;
    Control("RichEdit").Visible = formatted;
    Control("RichEdit").Enabled = formatted;
    for (const char* n : {"memText", "lblText", "edtLabelText", "lblLabelText", "edtFontSize", "lblFontSize",
                          "btnFontColor", "lblFontColor", "chkFontBold", "chkFontItalics", "btnSetFont",
                          "edtTextBorder", "lblTextBorder", "btnTextBorder", "lblTextBorderColor"})
        Control(n).Visible = !formatted;
    Control("btnRemoveFormatting").Visible = formatted;
    // Room: in a narrow frame what would cross the pages' edge or come within 8 pixels of
    // the field left of it is hidden (the opacity bar of the fill below 360 pixels).
    const auto room = [this](const char* Name, bool Fits) {
        TFormControl& c = Control(Name);
        // (what the formatted layer's rule hid above stays hidden)
        const std::string_view n = Name;
        c.Visible = Fits && ((n != "btnRemoveFormatting" && n != "btnSetFont" && !n.starts_with("chkFont")) ||
                             c.Visible);
    };
    room("btnRestoreSize",
         FitsInTab(Control("btnRestoreSize")) && ClearOf(Control("btnRestoreSize"), Control("edtWidth")));
    room("btnResetAR", ClearOf(Control("btnResetAR"), Control("edtHeight")));
    room("trkFillOpacity", TabWidth() > 360);
    room("lblFillOpacity", TabWidth() > 360);
    for (const char* n :
         {"btnOuterGlowColor", "btnInnerGlowColor", "edtSSIntensity", "btnInvertAngle", "btnRemoveFormatting",
          "chkFontBold", "chkFontItalics", "chkAngleFontBold", "chkAngleFontItalics", "btnSetAngleFont"})
        room(n, FitsInTab(Control(n)));
    room("btnSetFont",
         FitsInTab(Control("btnSetFont")) && ClearOf(Control("btnSetFont"), Control("edtFontSize")));
    if (fHost.Showing())
        fHost.SyncAll();
}

void TRSLayerProps::DrawListItem(const TFormControl& List, TCanvas& Canvas, int32_t Index,
                                 const TRect& Rect) {
    if (Index < 0 || Index >= static_cast<int32_t>(List.Items.size()))
        return;
    if (List.Name == "cmbGradient") {
        TColor first = GradientColor1, second = GradientColor2;
        const TRSLayer* layer = EditingLayer();
        if (layer && first == kDefaultGradientColor1 && second == kDefaultGradientColor2) {
            if (layer->FillColor() != clNone)
                first = layer->FillColor();
            if (layer->FillColor2() != clNone)
                second = layer->FillColor2();
        }
        DrawGradientListItem(Canvas, Rect, List.Enabled, static_cast<TRSGDIPlusGradient>(Index), first,
                             second, List.Items[static_cast<size_t>(Index)]);
    } else if (List.Name == "cmbStartShape" || List.Name == "cmbEndShape") {
        if (Index < TRSLineEndShapeCount)
            DrawLineEndShapeItem(Canvas, Rect, List.Enabled, static_cast<TRSLineEndShape>(Index),
                                 ComboBoxShapeColor, clBlack, ComboBoxShowText, List.Name == "cmbEndShape");
    } else if (Index < TRSShapeCount) {
        DrawShapeListItem(Canvas, Rect, List.Enabled, static_cast<TRSShape>(Index), ComboBoxShapeColor,
                          ComboBoxShowText);
    }
}

// Checking the soft shadow makes it black with radius 3 and turns the outer glow off;
// checking the outer glow gives the shadow full intensity and turns the soft shadow off.
void TRSLayerProps::EffectClick(const std::string& Name) {
    const TOwnChange own(*this);
    if (Internal())
        return;
    TRSLayer* layer = EditingLayer();
    if (layer && Control(Name).Checked) {
        ++fInternal;
        if (Name == "chkSoftShadow") {
            layer->SetProperties(Key("SoftShadowColor"), "clBlack");
            layer->SetProperties(Key("SoftShadowRadius"), "3");
            Control("chkOuterGlow").Checked = false;
        } else {
            layer->SetProperties(Key("SoftShadowIntensity"), "100");
            Control("chkSoftShadow").Checked = false;
        }
        --fInternal;
    }
    UpdateControlStates();
    ScheduleApply(0, 100);
}

void TRSLayerProps::ScheduleApply(int32_t Tag, int32_t DelayMs) {
    // The geometry fields typed since the last apply all go (a position typed, then a box
    // clicked within the pause, lost the position when only the last tag was kept).
    if (Tag > 0 && Tag < 32)
        fPendingTags |= 1u << Tag;
    Arm(*fTimer, fDueAt, DelayMs);
}

void TRSLayerProps::ApplyTimer() {
    if (Due(*fTimer, fDueAt))
        ApplyToLayer();
}

void TRSLayerProps::ApplyToLayer() {
    fTimer->SetEnabled(false);
    fDueAt = -1;
    const uint32_t tags = fPendingTags;
    fPendingTags = 0;
    if (Internal() || !fView)
        return;
    // The layer the controls show, found again: it may have gone (or moved) since.
    int32_t index = -1;
    for (int32_t i = 0; i < fView->LayersCount(); ++i)
        if (fView->LayerIdentity(i) == fIdentity)
            index = i;
    if (index < 0 || fIdentity == 0)
        return;
    TRSLayer& layer = *fView->GetLayer(index);
    const TOwnChange own(*this);
    ++fInternal;
    try {
        for (const TPropRow& r : kPropRows) {
            if (!Applies(r, layer, *this) || (r.Tag != 0 && (tags & (1u << r.Tag)) == 0))
                continue;
            r.Write(*this, r, layer);
        }
    } catch (...) {
        --fInternal;
        fView->Update();
        throw;
    }
    --fInternal;
    ++fApplyCount;
    fView->Update();
    // A moved angle moves the layer's points: position, size and the other angle follow.
    if (tags & ((1u << 5) | (1u << 6)))
        RefreshControls();
    else
        UpdateControlStates();
}

void TRSLayerProps::ApplyChanges() {
    const TOwnChange own(*this);
    if (EditingLayer()) {
        fOriginal.clear();
        fView->Update();
    }
}

void TRSLayerProps::CancelChanges() {
    const TOwnChange own(*this);
    fTimer->SetEnabled(false);
    fDueAt = -1;
    fPendingTags = 0;
    TRSLayer* layer = EditingLayer();
    if (!layer)
        return;
    TStringList props;
    for (const std::string& line : fOriginal)
        props.Add(line);
    if (fHasOriginalStyle && layer->RS_Font())
        layer->RS_Font()->SetStyle(fOriginalStyle);
    layer->SetProperties(props);
    fOriginal.clear();
    fView->Update();
}

// ---- the dialog ----

int32_t& LastLayerPropertiesPage() {
    static int32_t page = 0;
    return page;
}

TRSLayerPropertiesDlg::TRSLayerPropertiesDlg() : fEditor(std::make_unique<TRSLayerProps>(Host)) {
    Host.Caption = GetMsgWord(TMsgLanguageWords::RSMsg_SetLayerProperties);
    Host.ClientWidth = 387;
    Host.ClientHeight = 463;
    Host.PageBounds = TRect{6, 24, 381, 412};
    btnOK.Name = "btnOK";
    btnOK.Kind = TFormControlKind::fckButton;
    btnOK.Caption = GetMsgWord(TMsgLanguageWords::RSMSG_OK);
    btnOK.ModalResult = TModalResult::mrOk;
    btnOK.Default = true;
    btnOK.Bounds = TRect{220, 426, 295, 451};
    btnCancel.Name = "btnCancel";
    btnCancel.Kind = TFormControlKind::fckButton;
    btnCancel.Caption = GetMsgWord(TMsgLanguageWords::RSMSG_CANCEL);
    btnCancel.ModalResult = TModalResult::mrCancel;
    btnCancel.Bounds = TRect{303, 426, 378, 451};
    SetDialogButtonGlyphs({{&btnOK, TFormGlyph::fgOK}, {&btnCancel, TFormGlyph::fgCancel}});
    Host.Controls.push_back(&btnOK);
    Host.Controls.push_back(&btnCancel);
}

TRSLayerPropertiesDlg::~TRSLayerPropertiesDlg() = default;

void TRSLayerPropertiesDlg::Layout(int32_t W, int32_t H) {
    // The pages fill the client area within a 6-pixel border above the 45-pixel button
    // panel; the buttons keep to its right and bottom.
    Host.PageBounds = TRect{6, 24, std::max(W - 6, 7), std::max(H - 51, 25)};
    btnOK.Bounds = TRect{W - 167, H - 37, W - 92, H - 12};
    btnCancel.Bounds = TRect{W - 84, H - 37, W - 9, H - 12};
    fEditor->FrameResize();
}

bool TRSLayerPropertiesDlg::ShowProperties(TRastrumView& View, int32_t LayerIdx, bool RevertOnCancel,
                                           const std::string& Caption) {
    TRSLayerPropertiesDlg d;
    const double scale = GetDPIScale(&View);
    TRSRastrumGlobalSettings* g = GetGlobalSettings();
    if (g->LayerPropertiesDialogWidth() > 0)
        d.Host.ClientWidth = RoundToInt32(g->LayerPropertiesDialogWidth() * scale);
    if (g->LayerPropertiesDialogHeight() > 0)
        d.Host.ClientHeight = RoundToInt32(g->LayerPropertiesDialogHeight() * scale);
    int32_t w = d.Host.ClientWidth, h = d.Host.ClientHeight;
    d.Host.OnResize = [&w, &h, &d](int32_t W, int32_t H, bool) {
        w = W, h = H;
        d.Layout(W, H);
    };
    d.Layout(w, h);
    if (!Caption.empty()) {
        // A caption given replaces the window's and the heading's.
        d.Host.Caption = Caption;
        d.Editor().SetHeading(Caption);
        d.Editor().SetHeadingMode(TRSHeadingMode::rshCustom);
    }
    // The modal dialog does not follow the view (its own editor's changes are all it shows).
    d.Editor().LiveUpdate = false;
    d.Editor().SetAttachedRastrumView(&View);
    d.Editor().SetLayerIndex(LayerIdx);
    d.Editor().Update();
    const int32_t last = LastLayerPropertiesPage();
    d.Host.ActiveTab =
        last >= 0 && last < TRSLayerProps::kTabCount && d.Host.Tabs[static_cast<size_t>(last)].Visible ? last
                                                                                                       : 0;
    d.Host.OnShow = [&d, &View] {
        if (View.OnShowDialog)
            View.OnShowDialog(&View, TRSDlgType::rsfLayerProperties, d.Host);
    };
    const bool ok = d.Host.ShowModal() != TModalResult::mrCancel;
    // What is still waiting for its pause is the user's too.
    if (ok && d.Editor().ApplyPending())
        d.Editor().ApplyToLayer();
    LastLayerPropertiesPage() = d.Host.ActiveTab;
    if (!ok && RevertOnCancel)
        d.Editor().CancelChanges();
    else
        d.Editor().ApplyChanges();
    g->SetLayerPropertiesDialogWidth(RoundToInt32(w / scale));
    g->SetLayerPropertiesDialogHeight(RoundToInt32(h / scale));
    return ok;
}

void RegisterLayerPropertiesDialog() {
    SetLayerPropertiesDialog(TRSLayerPropertiesDlg::ShowProperties);
}

} // namespace rs
