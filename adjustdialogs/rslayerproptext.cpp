/*
 * Shows a layer's property text as a table of named fields that dialog controls read and set. Read
 * takes the "RSLP_Key=value" lines from the layer, then runs each row's reader in table order to
 * fill both the current and the loaded values. SetAt tidies the new text, stores it and calls the
 * row's writer, which goes through Put to the layer, or for bold and italic straight to its font.
 * Fields that belong together only store their values until the last row of their group writes
 * them. TOps wraps this as plain functions over void pointers for the record type.
 */
#include "rslayerproptext.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <span>

#include "classes.h"
#include "graphics.h"
#include "rsdefs.h"
#include "rslayerowner.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rsutils_sys.h"
#include "rsxlayers_layer.h"
#include "syscolors.h"
#include "sysutils.h"

namespace rs {

// The field table (a namespace of its own: the folder builds in batches).
namespace layerproptext {

using T = TRSLayerPropText;

// Text that is neither of these, the empty text of a missing key included, counts as false.
bool IsTrue(const std::string& V) {
    return SameText(V, "True") || V == "1";
}
std::string Flag(bool V) {
    return V ? "1" : "0";
}
// Numbers of the property text are written with "." whatever the locale.
double Number(const std::string& V) {
    double d = 0;
    const std::string t = Trim(V);
    // from_chars stops at the first character that cannot belong to the number, so "12px" gives
    // 12. Empty text, text that does not start with a number and a value out of range give 0.
    const auto r = std::from_chars(t.data(), t.data() + t.size(), d);
    return r.ec == std::errc() ? d : 0;
}
int32_t Whole(const std::string& V) {
    return RoundToInt32(Number(V));
}
// Fields carry a colour as a decimal number, while the layer's text takes what ColorToString makes
// of it; ColorOf turns the number back before a write.
std::string ColorText(TColor C) {
    return IntToStr(static_cast<int64_t>(C));
}
TColor ColorOf(const std::string& V) {
    // Text that is no number gives 0, which is black.
    return static_cast<TColor>(StrToInt64Def(V, 0));
}
// The colour of a key; clNone for a key the layer has not.
TColor ColorIn(const TRSLayerPropText& P, std::string_view Key) {
    // A key that is present with an empty value also ends as clNone, since Value returns "" for
    // both cases.
    const std::string v = P.Value(Key);
    return v.empty() ? clNone : StringToColor(v);
}

struct TField;
// The field's value from the text read (Before: its value until then).
using TRead = std::string (*)(const T& P, const TField& F, const std::string& Before);
// The field's value V written to the layer (or kept, for a group).
using TWrite = void (*)(T& P, const TField& F, const std::string& V);

// One row of the table; its place is the field's index in fValue and fLoaded. Rows of a group have
// an empty Key, and their readers name the keys themselves. Min and Max serve the readers that
// clamp and are reported by Facts; a writer gets the value as SetAt leaves it, with no clamp.
struct TField {
    const char* Name;
    TRSFieldKind Kind;
    bool Limited;
    int32_t Min, Max;
    const char* Key; // the key without "RSLP_"
    TRead Read;
    TWrite Write;
    bool WholeText = false; // a whole number typed: one that is none is the value read
};

// ---- single keys ----

std::string ReadText(const T& P, const TField& F, const std::string&) {
    return P.Value(F.Key);
}
void WriteText(T& P, const TField& F, const std::string& V) {
    if (V != P.Value(F.Key))
        P.Put(F.Key, V);
}
std::string ReadBool(const T& P, const TField& F, const std::string&) {
    return Flag(IsTrue(P.Value(F.Key)));
}
void WriteBool(T& P, const TField& F, const std::string& V) {
    // Only exactly "1", the form Flag makes, writes True; other text writes False.
    P.Put(F.Key, V == "1" ? "True" : "False");
}
// Ruler mode: checked for the label ruler (1), written as it or as none (0).
std::string ReadRuler(const T& P, const TField& F, const std::string&) {
    return Flag(Trim(P.Value(F.Key)) == "1");
}
void WriteRuler(T& P, const TField& F, const std::string& V) {
    P.Put(F.Key, V == "1" ? "1" : "0");
}
std::string ReadInt(const T& P, const TField& F, const std::string&) {
    // The number is rounded first and clamped after, so a PosX of "-12.4" shows 0. A missing key
    // counts as 0, so Width then shows its minimum, 1.
    return IntToStr(std::clamp(Whole(P.Value(F.Key)), F.Min, F.Max));
}
void WriteAsIs(T& P, const TField& F, const std::string& V) {
    P.Put(F.Key, V);
}
// Opacities 0..1 in percent.
std::string ReadPercent(const T& P, const TField& F, const std::string&) {
    // The small addend offsets binary rounding before the cut: 0.29 * 100 comes out just under 29
    // and would otherwise show as 28.
    return IntToStr(static_cast<int32_t>(std::trunc(Number(P.Value(F.Key)) * 100 + 1e-9)));
}
void WritePercent(T& P, const TField& F, const std::string& V) {
    // Dividing by 100.0 keeps the fraction: 40 is written as 0.4, where a whole division would
    // give 0.
    P.Put(F.Key, FloatToStrDot(StrToIntDef(V, 0) / 100.0));
}
std::string ReadIndex(const T& P, const TField& F, const std::string&) {
    // An ordinal is cut, not rounded, and not clamped: these rows hold no range in the table.
    return IntToStr(static_cast<int32_t>(Number(P.Value(F.Key))));
}
std::string ReadColor(const T& P, const TField& F, const std::string&) {
    return ColorText(ColorIn(P, F.Key));
}
void WriteColor(T& P, const TField& F, const std::string& V) {
    P.Put(F.Key, ColorToString(ColorOf(V)));
}
// A line's label: typing one into a line whose label is hidden shows it at the start.
void WriteLabelText(T& P, const TField& F, const std::string& V) {
    P.Put(F.Key, V);
    // The position comes from the text read. A layer without the key gives "" there, not "0", so
    // no LabelPosition is put on it.
    if (!V.empty() && Trim(P.Value("LabelPosition")) == "0")
        P.Put("LabelPosition", "1");
}
// The turn: a text layer (the one kind with a border turn) turns its text, its border shape or
// both, as the view's text rotate mode says; the field shows the border's turn when only the
// shape turns.
TRSRotateMode RotateMode(const T& P) {
    // Has is asked, not Value, so a border turn that is present but empty still counts. Without
    // the key the mode falls back to text only, which keeps WriteRotate from putting BorderRotate
    // on other kinds of layer.
    return P.Has("BorderRotate") ? P.TextRotateMode : TRSRotateMode::rsrmTextOnly;
}
std::string ReadRotate(const T& P, const TField& F, const std::string&) {
    // When text and shape both turn, the text's own turn is the one shown.
    const bool shape = RotateMode(P) == TRSRotateMode::rsrmShapeOnly;
    return IntToStr(std::clamp(Whole(P.Value(shape ? "BorderRotate" : F.Key)), F.Min, F.Max));
}
void WriteRotate(T& P, const TField& F, const std::string& V) {
    const TRSRotateMode m = RotateMode(P);
    // The two tests are not exclusive: in the mode that turns both, each one passes and the same
    // value goes to both keys.
    if (m != TRSRotateMode::rsrmTextOnly)
        P.Put("BorderRotate", V);
    if (m != TRSRotateMode::rsrmShapeOnly)
        P.Put(F.Key, V);
}
// An angle layer's start and sweep in whole degrees (ArmAngles: its text does not hold them);
// written only when the value differs from the layer's (rounded), as moving one angle moves
// the layer's points.
bool ArmAngle(const T& P, const TField& F, int32_t& Value) {
    double start = 0, sweep = 0;
    // On false, Value is left untouched; the callers must test the result before using it.
    if (!P.Layer() || !P.Layer()->ArmAngles(start, sweep))
        return false;
    // Any key but "StartAngle" means the sweep, so a further row using this helper needs a case of
    // its own.
    Value = RoundToInt32(std::string_view(F.Key) == "StartAngle" ? start : sweep);
    return true;
}
std::string ReadAngle(const T& P, const TField& F, const std::string&) {
    int32_t v = 0;
    return ArmAngle(P, F, v) ? IntToStr(v) : std::string();
}
void WriteAngle(T& P, const TField& F, const std::string& V) {
    // The comparison is with the layer's present angle, not the loaded one. A start of 44.6 shows
    // as 45; setting 45 again writes nothing and the 44.6 survives.
    if (int32_t v = 0; ArmAngle(P, F, v) && StrToIntDef(V, 0) != v)
        P.Put(F.Key, V);
}
// Bold and italic: the layer's own font (its property text has no style), other style flags
// kept.
TFontStyle StyleOf(const TField& F) {
    // The choice goes by Key ("Bold", "Italic"), not by the field names FontBold and FontItalic.
    return std::string_view(F.Key) == "Bold" ? TFontStyle::fsBold : TFontStyle::fsItalic;
}
std::string ReadFontStyle(const T& P, const TField& F, const std::string&) {
    const TFont* f = P.Layer() ? P.Layer()->RS_Font() : nullptr;
    // No layer, or a layer without a font, reads as unchecked.
    return Flag(f && f->Style().Contains(StyleOf(F)));
}
void WriteFontStyle(T& P, const TField& F, const std::string& V) {
    TFont* f = P.Layer() ? P.Layer()->RS_Font() : nullptr;
    if (!f)
        return;
    // Works on a copy of the whole set, so that only the one flag changes and the result can be
    // compared with the font's style below.
    TFontStyles style = f->Style();
    if (V == "1")
        style.Include(StyleOf(F));
    else
        style.Exclude(StyleOf(F));
    // A style that stays the same must not reach LayerChange, or merely setting the field would
    // report a change.
    if (style == f->Style())
        return;
    f->SetStyle(style);
    // The font was changed directly and not through Put, so the layer has to be told here.
    P.Layer()->LayerChange(true);
}

// ---- groups: read from their keys, kept until the group's last field writes them ----

void Keep(T&, const TField&, const std::string&) {}

// Border: on when the colour is a colour and the width above 0.
bool BorderOn(const T& P) {
    // Missing keys read as clNone and 0, so a layer without them counts as having no border.
    return ColorIn(P, "BorderColor") != clNone && Whole(P.Value("BorderWidth")) > 0;
}
std::string ReadBorderOn(const T& P, const TField&, const std::string&) {
    return Flag(BorderOn(P));
}
std::string ReadBorderColor(const T& P, const TField&, const std::string&) {
    // Black, and a width of 1 in the next reader, are what the controls offer while there is no
    // border.
    return ColorText(BorderOn(P) ? ColorIn(P, "BorderColor") : clBlack);
}
std::string ReadBorderWidth(const T& P, const TField& F, const std::string&) {
    return IntToStr(BorderOn(P) ? std::clamp(Whole(P.Value("BorderWidth")), F.Min, F.Max) : 1);
}
// Runs when Border.Color is set, the last row of its group. The other two values were stored by
// SetAt before, so they must be set first; setting Border.On alone reaches the layer only with the
// next write of the colour.
void WriteBorder(T& P, const TField&, const std::string&) {
    if (P.Get("Border.On") != "1") {
        P.Put("BorderColor", "clNone");
        return;
    }
    P.Put("BorderColor", ColorToString(ColorOf(P.Get("Border.Color"))));
    P.Put("BorderWidth", P.Get("Border.Width"));
}

std::string ReadFillOn(const T& P, const TField&, const std::string&) {
    return Flag(ColorIn(P, "FillColor") != clNone);
}
std::string ReadFillColor(const T& P, const TField&, const std::string&) {
    const TColor c = ColorIn(P, "FillColor");
    // White is offered while there is no fill, as clNone is no colour a button could usefully
    // show.
    return ColorText(c != clNone ? c : clWhite);
}
void WriteFill(T& P, const TField&, const std::string&) {
    // Fill has no key for on and off: clNone in FillColor is the off state, and ReadFillOn tests
    // for just that.
    P.Put("FillColor",
          P.Get("Fill.On") == "1" ? ColorToString(ColorOf(P.Get("Fill.Color"))) : std::string("clNone"));
}

// The gradient: entry 0 when the second colour is none (the button then offers blue).
std::string ReadGradient(const T& P, const TField& F, const std::string&) {
    if (ColorIn(P, "FillColor2") == clNone)
        return "0";
    return IntToStr(std::clamp(static_cast<int32_t>(Number(P.Value("FillGradient"))), F.Min, F.Max));
}
std::string ReadGradientColor(const T& P, const TField&, const std::string&) {
    const TColor c2 = ColorIn(P, "FillColor2");
    // TColor keeps blue in the high byte, so 0xFF0000 is blue and not red.
    return ColorText(c2 == clNone ? static_cast<TColor>(0xFF0000) : c2);
}
void WriteGradient(T& P, const TField&, const std::string&) {
    // Text that is no number counts as 0 and so removes the gradient.
    const int32_t g = StrToIntDef(P.Get("Gradient.Index"), 0);
    if (g > 0) {
        P.Put("FillColor2", ColorToString(ColorOf(P.Get("Gradient.Color2"))));
        P.Put("FillGradient", IntToStr(g));
    } else {
        // FillGradient keeps its old value here; ReadGradient looks at the second colour first and
        // returns 0 without it.
        P.Put("FillColor2", "clNone");
    }
}

// The soft shadow as an outer glow (no offsets) or as a drop shadow (offsets).
struct TShadow {
    // Glow implies On, so "On && !Glow" is the test for a drop shadow in the readers below.
    bool On, Glow;
    int32_t OffsetX;
};
TShadow ShadowOf(const T& P) {
    const bool on = IsTrue(P.Value("SoftShadowEnabled"));
    const int32_t ox = Whole(P.Value("SoftShadowOffsetX")), oy = Whole(P.Value("SoftShadowOffsetY"));
    // Enabled with offsets 4 and 4 gives a drop shadow of size 4; with 0 and 0 it is a glow. The
    // size shown is the X offset alone, so 0 and 5 give a drop shadow that shows 0.
    return {on, on && ox == 0 && oy == 0, ox};
}
std::string ReadShadowOn(const T& P, const TField&, const std::string&) {
    const TShadow s = ShadowOf(P);
    return Flag(s.On && !s.Glow);
}
std::string ReadShadowSize(const T& P, const TField&, const std::string&) {
    const TShadow s = ShadowOf(P);
    // 10, like the intensity of 50 below, is the value offered while there is no drop shadow,
    // which includes the case of a glow.
    return IntToStr(s.On && !s.Glow ? s.OffsetX : 10);
}
std::string ReadShadowIntensity(const T& P, const TField&, const std::string&) {
    const TShadow s = ShadowOf(P);
    return IntToStr(s.On && !s.Glow ? Whole(P.Value("SoftShadowIntensity")) : 50);
}
std::string ReadGlowOn(const T& P, const TField&, const std::string&) {
    return Flag(ShadowOf(P).Glow);
}
std::string ReadGlowRadius(const T& P, const TField&, const std::string&) {
    return IntToStr(ShadowOf(P).Glow ? Whole(P.Value("SoftShadowRadius")) : 10);
}
// Without a glow the colour stays what it was (the one offered when the box is checked).
std::string ReadGlowColor(const T& P, const TField&, const std::string& Before) {
    // Before is the field's value from an earlier read or setting, or the white the constructor
    // stored.
    return ShadowOf(P).Glow ? ColorText(ColorIn(P, "SoftShadowColor")) : Before;
}
void WriteShadow(T& P, const TField&, const std::string&) {
    // Glow and drop shadow share one set of keys, so the layer can hold only one of them. The glow
    // is tested first and wins when both boxes are checked.
    if (P.Get("Glow.On") == "1") {
        P.Put("SoftShadowEnabled", "True");
        // Both offsets must be 0, or ShadowOf would read the result back as a drop shadow.
        P.Put("SoftShadowOffsetX", "0");
        P.Put("SoftShadowOffsetY", "0");
        P.Put("SoftShadowColor", ColorToString(ColorOf(P.Get("Glow.Color"))));
        P.Put("SoftShadowRadius", P.Get("Glow.Radius"));
        return;
    }
    if (P.Get("Shadow.On") != "1") {
        // Only the switch is cleared; offsets, colour and radius stay in the layer.
        P.Put("SoftShadowEnabled", "False");
        return;
    }
    const std::string size = P.Get("Shadow.Size");
    P.Put("SoftShadowEnabled", "True");
    // One size serves both directions, so the shadow falls along the diagonal; a negative size
    // turns it the other way. Colour and radius are not touched by this branch.
    P.Put("SoftShadowOffsetX", size);
    P.Put("SoftShadowOffsetY", size);
    P.Put("SoftShadowIntensity", P.Get("Shadow.Intensity"));
}

// Without an inner glow the radius and colour offered when the box is checked.
std::string ReadInnerGlowOn(const T& P, const TField&, const std::string&) {
    return Flag(IsTrue(P.Value("InnerGlowEnabled")));
}
std::string ReadInnerGlowRadius(const T& P, const TField& F, const std::string&) {
    // The stored radius is looked at only while the glow is on; a switched-off glow shows 10 even
    // when the layer still holds another radius.
    return IsTrue(P.Value("InnerGlowEnabled"))
               ? IntToStr(std::clamp(Whole(P.Value("InnerGlowRadius")), F.Min, F.Max))
               : std::string("10");
}
std::string ReadInnerGlowColor(const T& P, const TField&, const std::string&) {
    return ColorText(IsTrue(P.Value("InnerGlowEnabled")) ? ColorIn(P, "InnerGlowColor") : clWhite);
}
void WriteInnerGlow(T& P, const TField&, const std::string&) {
    const bool on = P.Get("InnerGlow.On") == "1";
    P.Put("InnerGlowEnabled", on ? "True" : "False");
    // Switched off, the layer's radius and colour are left as they are.
    if (!on)
        return;
    P.Put("InnerGlowRadius", P.Get("InnerGlow.Radius"));
    P.Put("InnerGlowColor", ColorToString(ColorOf(P.Get("InnerGlow.Color"))));
}

// Feathered edges: on when the width is above 0; without, the width offered is 3.
std::string ReadFeatherOn(const T& P, const TField&, const std::string&) {
    return Flag(Whole(P.Value("AlphaEdgeFeathering")) > 0);
}
std::string ReadFeatherWidth(const T& P, const TField& F, const std::string&) {
    const int32_t v = Whole(P.Value("AlphaEdgeFeathering"));
    // A stored 0 shows 3, and 250 is held at the limit of 100.
    return IntToStr(std::clamp(v > 0 ? v : 3, F.Min, F.Max));
}
void WriteFeather(T& P, const TField&, const std::string&) {
    // The one key holds both the switch and the width, so off is written as a width of 0.
    P.Put("AlphaEdgeFeathering", P.Get("Feather.On") == "1" ? P.Get("Feather.Width") : std::string("0"));
}

// The line curve: the bar shows 10 / Curve (0: straight).
int32_t CurveOf(const T& P) {
    const double curve = Number(P.Value("LineCurve"));
    // The test keeps the division from 0. A LineCurve of 0.4 gives 25, and -0.5 gives -20.
    return curve == 0 ? 0 : RoundToInt32(10 / curve);
}
std::string ReadCurveOn(const T& P, const TField&, const std::string&) {
    // Goes by the rounded bar value, not the key: a LineCurve of 30 gives 0.33, rounds to 0 and
    // shows as straight.
    return Flag(CurveOf(P) != 0);
}
std::string ReadCurve(const T& P, const TField&, const std::string&) {
    return IntToStr(CurveOf(P));
}
void WriteCurve(T& P, const TField&, const std::string&) {
    // The bar's value alone decides what is written; 0, or text that is no number, makes the line
    // straight.
    const int32_t c = StrToIntDef(P.Get("Curve.Value"), 0);
    // The inverse of CurveOf: 25 is written as 0.4. The 10.0 keeps the division from being a whole
    // one, which would give 0.
    P.Put("LineCurve", c == 0 ? std::string("0") : FloatToStrDot(10.0 / c));
}

using K = TRSFieldKind;
// Ordinals start at 0, so the last one is the count less one.
constexpr int32_t kGradientLast = TRSGDIPlusGradientCount - 1;

// clang-format off
const TField kFields[] = {
    {"Name", K::fkText, false, 0, 0, "Name", ReadText, WriteText},
    {"Visible", K::fkBoolean, false, 0, 0, "Visible", ReadBool, WriteBool},
    {"Cropped", K::fkBoolean, false, 0, 0, "Cropped", ReadBool, WriteBool},
    {"IsMask", K::fkBoolean, false, 0, 0, "IsMask", ReadBool, WriteBool},
    {"Locked", K::fkBoolean, false, 0, 0, "Locked", ReadBool, WriteBool},
    {"MaskInverted", K::fkBoolean, false, 0, 0, "MaskInverted", ReadBool, WriteBool},
    {"AspectRatioLocked", K::fkBoolean, false, 0, 0, "AspectRatioLocked", ReadBool, WriteBool},
    {"PolylineClosed", K::fkBoolean, false, 0, 0, "PolylineClosed", ReadBool, WriteBool},
    {"Rotate", K::fkText, false, -1000, 1000, "Rotate", ReadRotate, WriteRotate, true},
    {"PosX", K::fkText, false, 0, 30000, "PosX", ReadInt, WriteAsIs, true},
    {"PosY", K::fkText, false, 0, 30000, "PosY", ReadInt, WriteAsIs, true},
    {"Width", K::fkText, false, 1, 30000, "Width", ReadInt, WriteAsIs, true},
    {"Height", K::fkText, false, 1, 30000, "Height", ReadInt, WriteAsIs, true},
    {"Border.On", K::fkBoolean, false, 0, 0, "", ReadBorderOn, Keep},
    {"Border.Width", K::fkText, false, 1, 100, "", ReadBorderWidth, Keep, true},
    {"Border.Color", K::fkColor, false, 0, 0, "", ReadBorderColor, WriteBorder},
    {"Fill.On", K::fkBoolean, false, 0, 0, "", ReadFillOn, Keep},
    {"Fill.Color", K::fkColor, false, 0, 0, "", ReadFillColor, WriteFill},
    {"Gradient.Index", K::fkInteger, false, 0, kGradientLast, "", ReadGradient, Keep},
    {"Gradient.Color2", K::fkColor, false, 0, 0, "", ReadGradientColor, WriteGradient},
    {"FillOpacity", K::fkInteger, true, 0, 100, "FillOpacity", ReadPercent, WritePercent},
    {"Opacity", K::fkInteger, true, 0, 100, "Opacity", ReadPercent, WritePercent},
    {"Operation", K::fkInteger, false, 0, 0, "Operation", ReadIndex, WriteAsIs},
    {"Shadow.On", K::fkBoolean, false, 0, 0, "", ReadShadowOn, Keep},
    {"Shadow.Size", K::fkText, false, -100, 100, "", ReadShadowSize, Keep, true},
    {"Shadow.Intensity", K::fkText, false, 0, 100, "", ReadShadowIntensity, Keep, true},
    {"Glow.On", K::fkBoolean, false, 0, 0, "", ReadGlowOn, Keep},
    {"Glow.Radius", K::fkText, false, 0, 100, "", ReadGlowRadius, Keep, true},
    {"Glow.Color", K::fkColor, false, 0, 0, "", ReadGlowColor, WriteShadow},
    {"InnerGlow.On", K::fkBoolean, false, 0, 0, "", ReadInnerGlowOn, Keep},
    {"InnerGlow.Radius", K::fkText, false, 0, 100, "", ReadInnerGlowRadius, Keep, true},
    {"InnerGlow.Color", K::fkColor, false, 0, 0, "", ReadInnerGlowColor, WriteInnerGlow},
    {"Feather.On", K::fkBoolean, false, 0, 0, "", ReadFeatherOn, Keep},
    {"Feather.Width", K::fkText, false, 1, 100, "", ReadFeatherWidth, WriteFeather, true},
    {"Shape", K::fkInteger, false, 0, 0, "Shape", ReadIndex, WriteAsIs},
    {"ShapeModifier", K::fkText, false, 0, 360, "ShapeModifier", ReadInt, WriteAsIs, true},
    {"LabelPosition", K::fkInteger, false, 0, 0, "LabelPosition", ReadIndex, WriteAsIs},
    {"LineStartShape", K::fkInteger, false, 0, 0, "LineStartShape", ReadIndex, WriteAsIs},
    {"LineEndShape", K::fkInteger, false, 0, 0, "LineEndShape", ReadIndex, WriteAsIs},
    {"LineShapeSize", K::fkText, false, 1, 1000, "LineShapeSize", ReadInt, WriteAsIs, true},
    {"RulerMode", K::fkBoolean, false, 0, 0, "RulerMode", ReadRuler, WriteRuler},
    {"Curve.On", K::fkBoolean, false, 0, 0, "", ReadCurveOn, Keep},
    {"Curve.Value", K::fkInteger, true, -50, 50, "", ReadCurve, WriteCurve},
    {"Text", K::fkText, false, 0, 0, "Text", ReadText, WriteText},
    {"LabelText", K::fkText, false, 0, 0, "LabelText", ReadText, WriteLabelText},
    {"FontSize", K::fkText, false, 1, 1000, "FontSize", ReadInt, WriteAsIs, true},
    {"FontColor", K::fkColor, false, 0, 0, "FontColor", ReadColor, WriteColor},
    {"FontBold", K::fkBoolean, false, 0, 0, "Bold", ReadFontStyle, WriteFontStyle},
    {"FontItalic", K::fkBoolean, false, 0, 0, "Italic", ReadFontStyle, WriteFontStyle},
    {"TextAlignment", K::fkInteger, false, 0, 0, "TextAlignment", ReadIndex, WriteAsIs},
    {"TextLayout", K::fkInteger, false, 0, 0, "TextLayout", ReadIndex, WriteAsIs},
    {"WordWrap", K::fkBoolean, false, 0, 0, "WordWrap", ReadBool, WriteBool},
    {"AutoSize", K::fkBoolean, false, 0, 0, "AutoSize", ReadBool, WriteBool},
    {"ReadOnly", K::fkBoolean, false, 0, 0, "ReadOnly", ReadBool, WriteBool},
    {"BorderShape", K::fkInteger, false, 0, 0, "BorderShape", ReadIndex, WriteAsIs},
    {"TextBorderWidth", K::fkText, false, 0, 100, "TextBorderWidth", ReadInt, WriteAsIs, true},
    {"TextBorderColor", K::fkColor, false, 0, 0, "TextBorderColor", ReadColor, WriteColor},
    {"StartAngle", K::fkText, false, 0, 0, "StartAngle", ReadAngle, WriteAngle, true},
    {"SweepAngle", K::fkText, false, 0, 0, "SweepAngle", ReadAngle, WriteAngle, true},
};
// clang-format on

// The record type's view of the table.
struct TOps {
    // The size is taken from the table itself, so a new row needs no count changed. Its place
    // still matters: rows of a group must stay in order with the writing row last, and a new row
    // shifts the indexes of those after it.
    static std::size_t Count() { return std::size(kFields); }
    static TRSFieldFacts Facts(std::size_t I) {
        const TField& f = kFields[I];
        return {f.Name, f.Kind, f.Limited, static_cast<double>(f.Min), static_cast<double>(f.Max), {}};
    }
    static std::string DefaultText(std::size_t) { return {}; }
    // The record type knows its object only as void*, so O must point to a TRSLayerPropText.
    static std::string GetText(const void* O, std::size_t I) { return static_cast<const T*>(O)->GetAt(I); }
    static bool SetText(void* O, std::size_t I, std::string_view Text) {
        static_cast<T*>(O)->SetAt(I, Text);
        // No text is refused: SetAt replaces a bad whole number instead of failing.
        return true;
    }
    // An object made here has no layer yet, so setting its fields only stores values until Read or
    // SetLayer gives it one. It must be released through Delete.
    static void* New() { return new T(); }
    static void Delete(void* O) { delete static_cast<T*>(O); }
};

// The functions are passed by position, so their order has to follow the members of TRSRecordType.
const TRSRecordType kType{"TRSLayerPropText", &TOps::Count,   &TOps::Facts, &TOps::DefaultText,
                          &TOps::GetText,     &TOps::SetText, &TOps::New,   &TOps::Delete};

// Names are matched exactly, case included, unlike the keys in Value. An unknown name throws, so
// callers can cast the result to an unsigned index without a test.
int32_t FieldIndex(std::string_view Name) {
    for (std::size_t i = 0; i < std::size(kFields); ++i)
        if (Name == kFields[i].Name)
            return static_cast<int32_t>(i);
    throw ERSException(SNoLayerPropertyField(Name));
}

} // namespace layerproptext

// The glow colour's button offers white until a glow is read.
TRSLayerPropText::TRSLayerPropText()
    : TextRotateMode(TRSRotateMode::rsrmTextOnly), fLoaded(std::size(layerproptext::kFields)),
      fValue(std::size(layerproptext::kFields)) {
    // Held as the decimal text 16777215. The first Read hands it to ReadGlowColor as Before, which
    // returns it when the layer has no glow.
    fValue[static_cast<std::size_t>(layerproptext::FieldIndex("Glow.Color"))] =
        layerproptext::ColorText(clWhite);
}

const TRSRecordType& TRSLayerPropText::Type() {
    return layerproptext::kType;
}

void TRSLayerPropText::Read(TRSLayer* Layer) {
    // The layer and its lines must be in place before the loop below: the readers look up keys
    // through Value, and those for angles and font style ask the layer itself.
    fLayer = Layer;
    fLines.clear();
    if (Layer) {
        TStringList props;
        Layer->GetProperties(props);
        for (int32_t i = 0; i < props.Count(); ++i)
            fLines.push_back(props.Strings(i));
    }
    if (!Layer)
        return; // the fields keep what they held
    for (std::size_t i = 0; i < std::size(layerproptext::kFields); ++i) {
        const layerproptext::TField& f = layerproptext::kFields[i];
        // Before refers to fValue[i] itself; the reader returns a new string, so the old value is
        // replaced only after it has been used. Both arrays start equal, and later settings change
        // fValue alone.
        fValue[i] = fLoaded[i] = f.Read(*this, f, fValue[i]);
    }
}

std::string TRSLayerPropText::Value(std::string_view Key) const {
    // The "=" belongs to the prefix, so FillColor does not match a line of FillColor2. Case is
    // ignored, the first matching line wins, and a value may itself hold "=": "RSLP_Name=a=b"
    // gives "a=b".
    const std::string prefix = "RSLP_" + std::string(Key) + "=";
    for (const std::string& line : fLines)
        if (line.size() >= prefix.size() && SameText(std::string_view(line).substr(0, prefix.size()), prefix))
            return line.substr(prefix.size());
    return {};
}

// Unlike a test of Value against "", this is also true for a key whose value is empty.
bool TRSLayerPropText::Has(std::string_view Key) const {
    const std::string prefix = "RSLP_" + std::string(Key) + "=";
    return std::any_of(fLines.begin(), fLines.end(), [&](const std::string& Line) {
        return Line.size() >= prefix.size() &&
               SameText(std::string_view(Line).substr(0, prefix.size()), prefix);
    });
}

std::string TRSLayerPropText::Get(std::string_view Field) const {
    // The value as last set, which for a field of a group may not have reached the layer yet.
    return fValue[static_cast<std::size_t>(layerproptext::FieldIndex(Field))];
}

std::string TRSLayerPropText::Loaded(std::string_view Field) const {
    return fLoaded[static_cast<std::size_t>(layerproptext::FieldIndex(Field))];
}

// Index is not checked here; it must be below TOps::Count().
void TRSLayerPropText::SetAt(std::size_t Index, std::string_view Text) {
    const layerproptext::TField& f = layerproptext::kFields[Index];
    std::string v(Text);
    // Text that is no whole number falls back to the loaded value, not the last one set: with
    // Width loaded as 300 and then set to 250, "abc" gives 300. If the loaded value is no number
    // either, the result is 0.
    if (f.WholeText)
        v = IntToStr(StrToIntDef(Trim(v), StrToIntDef(fLoaded[Index], 0)));
    // Stored before the writer runs, because the group writers fetch their fields through Get; the
    // other way round, the last field of a group would write its old value.
    fValue[Index] = v;
    if (fLayer)
        f.Write(*this, f, v);
}

// fLines is not updated, so Value and Has go on answering from the text read until the next Read.
// Without a layer nothing happens.
void TRSLayerPropText::Put(std::string_view Key, const std::string& Text) {
    if (fLayer)
        fLayer->SetProperties("RSLP_" + std::string(Key), Text);
}

} // namespace rs
