// Layer property text: every layer describes itself as "key=value" lines and takes
// properties back from them, one table of keys for all kinds. Numbers are written with "."
// and read with "." or ",", whatever the locale; a value that cannot be read applies
// nothing more of its key and gives no notice.
#include <algorithm>
#include <cmath>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "classes.h"
#include "graphics.h"
#include "random.h"
#include "rsgdiplus.h"
#include "rsmath.h"
#include "rsstreamrecords.h"
#include "rsutils_sys.h"
#include "rsxlayers_angle.h"
#include "rsxlayers_image.h"
#include "rsxlayers_layer.h"
#include "rsxlayers_line.h"
#include "rsxlayers_polyline.h"
#include "rsxlayers_shape.h"
#include "rsxlayers_text.h"
#include "syscolors.h"
#include "sysutils.h"

namespace rs {

namespace {

// A value that is no value of its key's form.
struct TRSPropValueError {};

// ---- text forms of the values ----

std::string PropIntText(int64_t V) {
    return std::to_string(V);
}
std::string PropBoolText(bool V) {
    return V ? "True" : "False";
}
std::string PropFloatText(double V) {
    return FloatToStr(V);
}
std::string PropColorText(TColor V) {
    return ColorToString(V);
}

int32_t PropInt(const std::string& S) {
    int32_t v = 0;
    if (!TryStrToInt(S, v))
        throw TRSPropValueError{};
    return v;
}
// An ordinal of an enumeration with Count values.
template <class E> E PropEnum(const std::string& S, int32_t Count) {
    const int32_t v = PropInt(S);
    if (v < 0 || v >= Count)
        throw TRSPropValueError{};
    return static_cast<E>(v);
}
double PropFloat(const std::string& S) {
    double v = 0;
    if (!TryStrToFloat(S, v) || !std::isfinite(v))
        throw TRSPropValueError{};
    return v;
}
// "-1": a random colour, each channel 0..254; "-2": a light one, each channel 105..254;
// otherwise a colour name or an integer text.
TColor PropColor(const std::string& S) {
    auto channels = [](int32_t Lo) {
        const int32_t r = Lo + Random(255 - Lo), g = Lo + Random(255 - Lo), b = Lo + Random(255 - Lo);
        return static_cast<TColor>(r | g << 8 | b << 16);
    };
    if (S == "-1")
        return channels(0);
    if (S == "-2")
        return channels(105);
    TColor c = 0;
    if (IdentToColor(S, c))
        return c;
    int32_t v = 0;
    if (!TryStrToInt(S, v))
        throw TRSPropValueError{};
    return v;
}
TRGB PropColorToRGB(TColor C) {
    return TRGB{static_cast<uint8_t>(C >> 16), static_cast<uint8_t>(C >> 8), static_cast<uint8_t>(C)};
}
TColor PropRGBToColor(const TRGB& C) {
    return static_cast<TColor>(C.r | C.g << 8 | C.b << 16);
}

// Line breaks in one-line values: every carriage return and line feed pair is "/**/".
std::string EscapePropLineBreaks(const std::string& S) {
    std::string r;
    for (size_t i = 0; i < S.size(); ++i) {
        if (S[i] == '\r' && i + 1 < S.size() && S[i + 1] == '\n') {
            r += "/**/";
            ++i;
        } else {
            r += S[i];
        }
    }
    return r;
}
std::string UnescapePropLineBreaks(const std::string& S) {
    std::string r;
    for (size_t i = 0; i < S.size(); ++i) {
        if (S.compare(i, 4, "/**/") == 0) {
            r += "\r\n";
            i += 3;
        } else {
            r += S[i];
        }
    }
    return r;
}

// Integers separated by commas; the value with a comma appended is read number by number
// up to each comma. Raises the value error for a text that is no integer.
std::vector<int32_t> ParsePropPoints(const std::string& S) {
    std::vector<int32_t> r;
    const std::string t = S + ",";
    size_t from = 0;
    while (from < t.size()) {
        const size_t comma = t.find(',', from);
        r.push_back(PropInt(Trim(std::string_view(t).substr(from, comma - from))));
        from = comma + 1;
    }
    return r;
}
std::string PropPointsText(std::span<const int32_t> V) {
    std::string r;
    for (size_t i = 0; i < V.size(); ++i)
        r += (i ? "," : "") + std::to_string(V[i]);
    return r;
}

TRSLineLayer& AsLine(TRSLayer& L) {
    return static_cast<TRSLineLayer&>(L);
}
TRSPolylineLayer& AsPolyline(TRSLayer& L) {
    return static_cast<TRSPolylineLayer&>(L);
}
TRSAngleLayer& AsAngle(TRSLayer& L) {
    return static_cast<TRSAngleLayer&>(L);
}
TRSTextLayer& AsText(TRSLayer& L) {
    return static_cast<TRSTextLayer&>(L);
}
bool IsAngle(const TRSLayer& L) {
    return L.Kind() == TRSLayerKind::rslkAngle;
}

} // namespace

// One key of the property text.
struct TRSLayerPropKey {
    const char* Name;
    uint8_t OutKinds; // kinds whose GetProperties writes the key (0: a command)
    uint8_t InKinds;  // kinds that take the key
    bool FontOnly;    // only layers with a font
    bool ResetOnStop; // a key that stops after its notice (no kind check)
    std::string (*Get)(TRSLayer& L);
    // Applies Value; raises TRSPropValueError for a value that cannot be read.
    void (*Set)(TRSLayer& L, const std::string& Value);
};

struct TRSLayerPropsAccess {
    static std::span<const TRSLayerPropKey> Keys();
    // The border keys: a line layer's line and label border, each value read on its own.
    static void SetBorderColor(TRSLayer& L, const std::string& Value) {
        if (L.Kind() != TRSLayerKind::rslkLine)
            return L.SetBorderColor(PropColor(Value));
        AsLine(L).SetLineColor(PropColor(Value));
        AsLine(L).SetLabelBorderColor(PropColor(Value));
    }
    static void SetBorderWidth(TRSLayer& L, const std::string& Value) {
        if (L.Kind() != TRSLayerKind::rslkLine)
            return L.SetBorderWidth(PropInt(Value));
        AsLine(L).SetLineWidth(PropInt(Value));
        AsLine(L).SetLabelBorderWidth(PropInt(Value));
    }
    // The size and position keys: an angle layer's real box (Part 0 x, 1 y, 2 width, 3
    // height), every other kind's box.
    static std::string AngleOr(TRSLayer& L, int32_t Part, int32_t Value);
    static void SetAngleOr(TRSLayer& L, int32_t Part, int32_t Value, void (TRSLayer::*Setter)(int32_t));
    static bool Applies(const TRSLayerPropKey& K, TRSLayer& L, bool Output) {
        const uint8_t bit = static_cast<uint8_t>(1u << static_cast<uint8_t>(L.fKind));
        if (K.FontOnly && !L.fFont)
            return false;
        return ((Output ? K.OutKinds : K.InKinds) & bit) != 0;
    }
};

namespace {

constexpr uint8_t PropKind(TRSLayerKind K) {
    return static_cast<uint8_t>(1u << static_cast<uint8_t>(K));
}
constexpr uint8_t kPropAll = (1u << TRSLayerKindCount) - 1;
constexpr uint8_t kPropImage = PropKind(TRSLayerKind::rslkImage);
constexpr uint8_t kPropLine = PropKind(TRSLayerKind::rslkLine);
constexpr uint8_t kPropAngle = PropKind(TRSLayerKind::rslkAngle);
constexpr uint8_t kPropShape = PropKind(TRSLayerKind::rslkShape);
constexpr uint8_t kPropPolyline = PropKind(TRSLayerKind::rslkPolyline);
constexpr uint8_t kPropText = PropKind(TRSLayerKind::rslkText);
constexpr uint8_t kPropLineText = kPropLine | kPropText;

} // namespace

std::span<const TRSLayerPropKey> TRSLayerPropsAccess::Keys() {
    using L_t = TRSLayer;
    using S_t = const std::string&;
    // Shorthands of the table: output and input kinds alike, or a command.
    static const TRSLayerPropKey kKeys[] = {
        {"RSLP_Width", kPropAll, kPropAll, false, true, [](L_t& L) { return AngleOr(L, 2, L.Width()); },
         [](L_t& L, S_t V) { SetAngleOr(L, 2, PropInt(V), &TRSLayer::SetWidth); }},
        {"RSLP_Height", kPropAll, kPropAll, false, true, [](L_t& L) { return AngleOr(L, 3, L.Height()); },
         [](L_t& L, S_t V) { SetAngleOr(L, 3, PropInt(V), &TRSLayer::SetHeight); }},
        {"RSLP_PosX", kPropAll, kPropAll, false, true, [](L_t& L) { return AngleOr(L, 0, L.PosX()); },
         [](L_t& L, S_t V) { SetAngleOr(L, 0, PropInt(V), &TRSLayer::SetPosX); }},
        {"RSLP_PosY", kPropAll, kPropAll, false, true, [](L_t& L) { return AngleOr(L, 1, L.PosY()); },
         [](L_t& L, S_t V) { SetAngleOr(L, 1, PropInt(V), &TRSLayer::SetPosY); }},
        {"RSLP_Visible", kPropAll, kPropAll, false, true, [](L_t& L) { return PropBoolText(L.fVisible); },
         [](L_t& L, S_t V) { L.fVisible = ParseBoolStr(V); }},
        {"RSLP_VisibleBox", kPropAll, kPropAll, false, true,
         [](L_t& L) { return PropBoolText(L.fVisibleBox); },
         [](L_t& L, S_t V) { L.fVisibleBox = ParseBoolStr(V); }},
        {"RSLP_Selectable", kPropAll, kPropAll, false, true,
         [](L_t& L) { return PropBoolText(L.fSelectable); },
         [](L_t& L, S_t V) { L.fSelectable = ParseBoolStr(V); }},
        {"RSLP_Transparency", kPropAll, kPropAll, false, true,
         [](L_t& L) { return PropIntText(L.fTransparency); },
         [](L_t& L, S_t V) { L.fTransparency = PropInt(V); }},
        {"RSLP_Opacity", kPropAll, kPropAll, false, true, [](L_t& L) { return PropFloatText(L.fOpacity); },
         [](L_t& L, S_t V) { L.fOpacity = PropFloat(V); }},
        {"RSLP_FillOpacity", kPropAll, kPropAll, false, true,
         [](L_t& L) { return PropFloatText(L.fFillOpacity); },
         [](L_t& L, S_t V) { L.fFillOpacity = PropFloat(V); }},
        {"RSLP_Cropped", kPropAll, kPropAll, false, true, [](L_t& L) { return PropBoolText(L.fCropped); },
         [](L_t& L, S_t V) { L.fCropped = ParseBoolStr(V); }},
        {"RSLP_Locked", kPropAll, kPropAll, false, true, [](L_t& L) { return PropBoolText(L.fLocked); },
         [](L_t& L, S_t V) { L.fLocked = ParseBoolStr(V); }},
        {"RSLP_Operation", kPropAll, kPropAll, false, true,
         [](L_t& L) { return PropIntText(static_cast<int32_t>(L.fOperation)); },
         [](L_t& L, S_t V) { L.fOperation = PropEnum<TRSRenderOperation>(V, TRSRenderOperationCount); }},
        {"RSLP_Name", kPropAll, kPropAll, false, true, [](L_t& L) { return L.fName; },
         [](L_t& L, S_t V) { L.fName = V; }},
        {"RSLP_Hint", kPropAll, kPropAll, false, true, [](L_t& L) { return L.fHint; },
         [](L_t& L, S_t V) { L.fHint = V; }},
        {"RSLP_URL", kPropAll, kPropAll, false, true, [](L_t& L) { return L.fURL; },
         [](L_t& L, S_t V) { L.fURL = V; }},
        {"RSLP_IsMask", kPropAll, kPropAll, false, true, [](L_t& L) { return PropBoolText(L.fIsMask); },
         [](L_t& L, S_t V) { L.fIsMask = ParseBoolStr(V); }},
        {"RSLP_MaskInverted", kPropAll, kPropAll, false, true,
         [](L_t& L) { return PropBoolText(L.fMaskInverted); },
         [](L_t& L, S_t V) { L.fMaskInverted = ParseBoolStr(V); }},
        {"RSLP_DrawOuter", kPropAll, kPropAll, false, true, [](L_t& L) { return PropBoolText(L.fDrawOuter); },
         [](L_t& L, S_t V) { L.fDrawOuter = ParseBoolStr(V); }},
        {"RSLP_AlphaEdgeFeathering", kPropAll, kPropAll, false, false,
         [](L_t& L) { return PropIntText(L.fAlphaEdgeFeathering); },
         [](L_t& L, S_t V) { L.fAlphaEdgeFeathering = PropInt(V); }},
        {"RSLP_GroupIndex", kPropAll, kPropAll, false, false,
         [](L_t& L) { return PropIntText(L.fGroupIndex); },
         [](L_t& L, S_t V) { L.fGroupIndex = PropInt(V); }},
        {"RSLP_Selected", kPropAll, kPropAll, false, false, [](L_t& L) { return PropBoolText(L.fSelected); },
         [](L_t& L, S_t V) { L.fSelected = ParseBoolStr(V); }},
        {"RSLP_AspectRatioLocked", kPropAll, kPropAll, false, false,
         [](L_t& L) { return PropBoolText(L.fAspectRatioLocked); },
         [](L_t& L, S_t V) { L.SetAspectRatioLocked(ParseBoolStr(V)); }},
        {"RSLP_RulerMode", kPropAll, kPropAll, false, false,
         [](L_t& L) { return PropIntText(static_cast<int32_t>(L.fRulerMode)); },
         [](L_t& L, S_t V) { L.fRulerMode = PropEnum<TRSRulerMode>(V, TRSRulerModeCount); }},
        {"RSLP_RulerUnits", kPropAll, kPropAll, false, false,
         [](L_t& L) { return PropIntText(static_cast<int32_t>(L.fRulerUnits)); },
         [](L_t& L, S_t V) { L.fRulerUnits = PropEnum<TRSUnits>(V, TRSUnitsCount); }},
        {"RSLP_BorderColor", kPropAll & ~kPropLine, kPropAll, false, false,
         [](L_t& L) { return PropColorText(L.BorderColor()); }, &TRSLayerPropsAccess::SetBorderColor},
        {"RSLP_BorderWidth", kPropAll & ~kPropLine, kPropAll, false, false,
         [](L_t& L) { return PropIntText(L.BorderWidth()); }, &TRSLayerPropsAccess::SetBorderWidth},
        {"RSLP_FillColor", kPropAll, kPropAll, false, false,
         [](L_t& L) { return PropColorText(L.FillColor()); },
         [](L_t& L, S_t V) { L.SetFillColor(PropColor(V)); }},
        {"RSLP_FillColor2", kPropAll, kPropAll, false, false,
         [](L_t& L) { return PropColorText(L.fFillColor2); },
         [](L_t& L, S_t V) { L.fFillColor2 = PropColor(V); }},
        {"RSLP_FillGradient", kPropAll, kPropAll, false, false,
         [](L_t& L) { return PropIntText(static_cast<int32_t>(L.fFillGradient)); },
         [](L_t& L, S_t V) { L.fFillGradient = PropEnum<TRSGDIPlusGradient>(V, TRSGDIPlusGradientCount); }},
        {"RSLP_AntiAlias", kPropAll, kPropAll, false, false,
         [](L_t& L) { return PropBoolText(L.fAntiAlias); },
         [](L_t& L, S_t V) { L.fAntiAlias = ParseBoolStr(V); }},
        {"RSLP_Rotate", kPropAll, kPropAll, false, false, [](L_t& L) { return PropFloatText(L.fRotate); },
         [](L_t& L, S_t V) { L.SetRotate(PropFloat(V)); }},
        {"RSLP_RotateCenterX", kPropImage, kPropAll, false, false,
         [](L_t& L) { return PropFloatText(L.fRotateCenterX); },
         [](L_t& L, S_t V) { L.fRotateCenterX = PropFloat(V); }},
        {"RSLP_RotateCenterY", kPropImage, kPropAll, false, false,
         [](L_t& L) { return PropFloatText(L.fRotateCenterY); },
         [](L_t& L, S_t V) { L.fRotateCenterY = PropFloat(V); }},
        {"RSLP_Flip", kPropAll, kPropAll, false, false,
         [](L_t& L) { return PropIntText(static_cast<int32_t>(L.fFlip)); },
         [](L_t& L, S_t V) { L.fFlip = PropEnum<TFlipDir>(V, TFlipDirCount); }},
        {"RSLP_SoftShadowEnabled", kPropAll, kPropAll, false, false,
         [](L_t& L) { return PropBoolText(L.fSoftShadow->Enabled); },
         [](L_t& L, S_t V) { L.fSoftShadow->Enabled = ParseBoolStr(V); }},
        {"RSLP_SoftShadowRadius", kPropAll, kPropAll, false, false,
         [](L_t& L) { return PropFloatText(L.fSoftShadow->Radius); },
         [](L_t& L, S_t V) { L.fSoftShadow->Radius = PropFloat(V); }},
        {"RSLP_SoftShadowOffsetX", kPropAll, kPropAll, false, false,
         [](L_t& L) { return PropIntText(L.fSoftShadow->OffsetX()); },
         [](L_t& L, S_t V) { L.fSoftShadow->SetOffsetX(PropInt(V)); }},
        {"RSLP_SoftShadowOffsetY", kPropAll, kPropAll, false, false,
         [](L_t& L) { return PropIntText(L.fSoftShadow->OffsetY()); },
         [](L_t& L, S_t V) { L.fSoftShadow->SetOffsetY(PropInt(V)); }},
        {"RSLP_SoftShadowIntensity", kPropAll, kPropAll, false, false,
         [](L_t& L) { return PropIntText(L.fSoftShadow->Intensity); },
         [](L_t& L, S_t V) { L.fSoftShadow->Intensity = PropInt(V); }},
        {"RSLP_SoftShadowColor", kPropAll, kPropAll, false, false,
         [](L_t& L) { return PropColorText(PropRGBToColor(L.fSoftShadow->ShadowColor)); },
         [](L_t& L, S_t V) { L.fSoftShadow->ShadowColor = PropColorToRGB(ColorToRGB(PropColor(V))); }},
        {"RSLP_InnerGlowEnabled", kPropAll, kPropAll, false, false,
         [](L_t& L) { return PropBoolText(L.fInnerGlow->Enabled); },
         [](L_t& L, S_t V) { L.fInnerGlow->Enabled = ParseBoolStr(V); }},
        {"RSLP_InnerGlowRadius", kPropAll, kPropAll, false, false,
         [](L_t& L) { return PropFloatText(L.fInnerGlow->Radius); },
         [](L_t& L, S_t V) { L.fInnerGlow->Radius = PropFloat(V); }},
        {"RSLP_InnerGlowOffsetX", kPropAll, kPropAll, false, false,
         [](L_t& L) { return PropIntText(L.fInnerGlow->OffsetX()); },
         [](L_t& L, S_t V) { L.fInnerGlow->SetOffsetX(PropInt(V)); }},
        {"RSLP_InnerGlowOffsetY", kPropAll, kPropAll, false, false,
         [](L_t& L) { return PropIntText(L.fInnerGlow->OffsetY()); },
         [](L_t& L, S_t V) { L.fInnerGlow->SetOffsetY(PropInt(V)); }},
        {"RSLP_InnerGlowColor", kPropAll, kPropAll, false, false,
         [](L_t& L) { return PropColorText(PropRGBToColor(L.fInnerGlow->ShadowColor)); },
         [](L_t& L, S_t V) { L.fInnerGlow->ShadowColor = PropColorToRGB(ColorToRGB(PropColor(V))); }},
        {"RSLP_FontName", kPropAll, kPropAll, true, false, [](L_t& L) { return L.fFont->Name(); },
         [](L_t& L, S_t V) { L.fFont->SetName(V); }},
        {"RSLP_FontSize", kPropAll, kPropAll, true, false,
         [](L_t& L) { return PropIntText(L.fFont->Size()); },
         [](L_t& L, S_t V) { L.fFont->SetSize(PropInt(V)); }},
        {"RSLP_FontColor", kPropAll, kPropAll, true, false,
         [](L_t& L) { return PropColorText(L.fFont->Color()); },
         [](L_t& L, S_t V) { L.fFont->SetColor(PropColor(V)); }},
        {"RSLP_TextBorderWidth", kPropAll, kPropAll, false, false,
         [](L_t& L) { return PropIntText(L.fTextStyling->BorderWidth()); },
         [](L_t& L, S_t V) { L.fTextStyling->SetBorderWidth(PropInt(V)); }},
        {"RSLP_TextBorderColor", kPropAll, kPropAll, false, false,
         [](L_t& L) { return PropColorText(L.fTextStyling->BorderColor); },
         [](L_t& L, S_t V) { L.fTextStyling->BorderColor = PropColor(V); }},
        {"RSLP_TextBorderLineJoin", kPropAll, kPropAll, false, false,
         [](L_t& L) { return PropIntText(static_cast<int32_t>(L.fTextStyling->BorderLineJoin)); },
         [](L_t& L, S_t V) {
             L.fTextStyling->BorderLineJoin = PropEnum<TRSCanvasPenLineJoin>(V, TRSCanvasPenLineJoinCount);
         }},
        {"RSLP_TextFillTransparency1", kPropAll, kPropAll, false, false,
         [](L_t& L) { return PropIntText(L.fTextStyling->FillTransparency1); },
         [](L_t& L, S_t V) { L.fTextStyling->FillTransparency1 = PropInt(V); }},
        {"RSLP_TextFillTransparency2", kPropAll, kPropAll, false, false,
         [](L_t& L) { return PropIntText(L.fTextStyling->FillTransparency2); },
         [](L_t& L, S_t V) { L.fTextStyling->FillTransparency2 = PropInt(V); }},
        {"RSLP_TextFillColor2", kPropAll, kPropAll, false, false,
         [](L_t& L) { return PropColorText(L.fTextStyling->FillColor2); },
         [](L_t& L, S_t V) { L.fTextStyling->FillColor2 = PropColor(V); }},
        {"RSLP_TextFillGradient", kPropAll, kPropAll, false, false,
         [](L_t& L) { return PropIntText(static_cast<int32_t>(L.fTextStyling->FillGradient)); },
         [](L_t& L, S_t V) {
             L.fTextStyling->FillGradient = PropEnum<TRSGDIPlusGradient>(V, TRSGDIPlusGradientCount);
         }},
        {"RSLP_ImageResampleFilter", kPropImage, kPropImage, false, false,
         [](L_t& L) { return PropIntText(static_cast<int32_t>(L.fResampleFilter)); },
         [](L_t& L, S_t V) { L.fResampleFilter = PropEnum<TResampleFilter>(V, TResampleFilterCount); }},
        {"RSLP_ImageUseResampleFilter", kPropImage, kPropImage, false, false,
         [](L_t& L) { return PropBoolText(L.fUseResampleFilter); },
         [](L_t& L, S_t V) { L.fUseResampleFilter = ParseBoolStr(V); }},

        {"RSLP_Shape", kPropShape, kPropShape, false, false,
         [](L_t& L) { return PropIntText(static_cast<int32_t>(static_cast<TRSShapeLayer&>(L).Shape())); },
         [](L_t& L, S_t V) {
             static_cast<TRSShapeLayer&>(L).SetShape(PropEnum<TRSShape>(V, TRSShapeCount));
         }},
        {"RSLP_ShapeModifier", kPropShape, kPropShape, false, false,
         [](L_t& L) { return PropIntText(static_cast<TRSShapeLayer&>(L).ShapeModifier()); },
         [](L_t& L, S_t V) { static_cast<TRSShapeLayer&>(L).SetShapeModifier(PropInt(V)); }},
        {"RSLP_LineColor", kPropLine, kPropLine, false, false,
         [](L_t& L) { return PropColorText(AsLine(L).LineColor()); },
         [](L_t& L, S_t V) { AsLine(L).SetLineColor(PropColor(V)); }},
        {"RSLP_LineWidth", kPropLine, kPropLine, false, false,
         [](L_t& L) { return PropIntText(AsLine(L).LineWidth()); },
         [](L_t& L, S_t V) { AsLine(L).SetLineWidth(PropInt(V)); }},
        {"RSLP_LineFillColor", kPropLine, kPropLine, false, false,
         [](L_t& L) { return PropColorText(AsLine(L).ShapeFillColor()); },
         [](L_t& L, S_t V) { AsLine(L).SetShapeFillColor(PropColor(V)); }},
        {"RSLP_LabelText", kPropLine | kPropAngle, kPropLine | kPropAngle, false, false,
         [](L_t& L) { return IsAngle(L) ? AsAngle(L).LabelText() : AsLine(L).LabelText(); },
         [](L_t& L, S_t V) { IsAngle(L) ? AsAngle(L).SetLabelText(V) : AsLine(L).SetLabelText(V); }},
        {"RSLP_LabelAlignment", kPropLine, kPropLine, false, false,
         [](L_t& L) { return PropIntText(static_cast<int32_t>(AsLine(L).LabelAlignment())); },
         [](L_t& L, S_t V) { AsLine(L).SetLabelAlignment(PropEnum<TRSAlignment>(V, TRSAlignmentCount)); }},
        {"RSLP_LabelPosition", kPropLine, kPropLine, false, false,
         [](L_t& L) { return PropIntText(static_cast<int32_t>(AsLine(L).LabelPosition())); },
         [](L_t& L, S_t V) {
             AsLine(L).SetLabelPosition(PropEnum<TRSLineLabelPos>(V, TRSLineLabelPosCount));
         }},
        {"RSLP_LabelColor", kPropLine, kPropLine, false, false,
         [](L_t& L) { return PropColorText(AsLine(L).LabelBorderColor()); },
         [](L_t& L, S_t V) { AsLine(L).SetLabelBorderColor(PropColor(V)); }},
        {"RSLP_LabelWidth", kPropLine, kPropLine, false, false,
         [](L_t& L) { return PropIntText(AsLine(L).LabelBorderWidth()); },
         [](L_t& L, S_t V) { AsLine(L).SetLabelBorderWidth(PropInt(V)); }},
        {"RSLP_BorderShape", kPropLineText, kPropLineText, false, false,
         [](L_t& L) {
             return PropIntText(static_cast<int32_t>(
                 L.Kind() == TRSLayerKind::rslkLine ? AsLine(L).LabelShape() : AsText(L).BorderShape()));
         },
         [](L_t& L, S_t V) {
             const TRSShape v = PropEnum<TRSShape>(V, TRSShapeCount);
             L.Kind() == TRSLayerKind::rslkLine ? AsLine(L).SetLabelShape(v) : AsText(L).SetBorderShape(v);
         }},
        {"RSLP_ReadOnly", kPropLineText, kPropLineText, false, false,
         [](L_t& L) {
             return PropBoolText(L.Kind() == TRSLayerKind::rslkLine ? AsLine(L).ReadOnly()
                                                                    : AsText(L).ReadOnly());
         },
         [](L_t& L, S_t V) {
             L.Kind() == TRSLayerKind::rslkLine ? AsLine(L).SetReadOnly(ParseBoolStr(V))
                                                : AsText(L).SetReadOnly(ParseBoolStr(V));
         }},
        {"RSLP_TextOverflow", kPropLineText, kPropLineText, false, false,
         [](L_t& L) {
             return PropIntText(static_cast<int32_t>(
                 L.Kind() == TRSLayerKind::rslkLine ? AsLine(L).TextOverflow() : AsText(L).TextOverflow()));
         },
         [](L_t& L, S_t V) {
             const TRSTextOverflow v = PropEnum<TRSTextOverflow>(V, TRSTextOverflowCount);
             L.Kind() == TRSLayerKind::rslkLine ? AsLine(L).SetTextOverflow(v) : AsText(L).SetTextOverflow(v);
         }},
        {"RSLP_HorzMargin", kPropLineText, kPropLineText, false, false,
         [](L_t& L) {
             return PropFloatText(L.Kind() == TRSLayerKind::rslkLine ? AsLine(L).LabelHorzMargin()
                                                                     : AsText(L).HorzMargin());
         },
         [](L_t& L, S_t V) {
             const double v = PropFloat(V);
             L.Kind() == TRSLayerKind::rslkLine ? AsLine(L).SetLabelHorzMargin(v)
                                                : AsText(L).SetHorzMargin(v);
         }},
        {"RSLP_VertMargin", kPropLineText, kPropLineText, false, false,
         [](L_t& L) {
             return PropFloatText(L.Kind() == TRSLayerKind::rslkLine ? AsLine(L).LabelVertMargin()
                                                                     : AsText(L).VertMargin());
         },
         [](L_t& L, S_t V) {
             const double v = PropFloat(V);
             L.Kind() == TRSLayerKind::rslkLine ? AsLine(L).SetLabelVertMargin(v)
                                                : AsText(L).SetVertMargin(v);
         }},
        {"RSLP_LineEndShape", kPropLine, kPropLine, false, false,
         [](L_t& L) { return PropIntText(static_cast<int32_t>(AsLine(L).EndShape())); },
         [](L_t& L, S_t V) { AsLine(L).SetEndShape(PropEnum<TRSLineEndShape>(V, TRSLineEndShapeCount)); }},
        {"RSLP_LineShapeSize", kPropLine, kPropLine, false, false,
         [](L_t& L) { return PropIntText(AsLine(L).ShapeSize()); },
         [](L_t& L, S_t V) { AsLine(L).SetShapeSize(PropInt(V)); }},
        {"RSLP_LineStartShape", kPropLine, kPropLine, false, false,
         [](L_t& L) { return PropIntText(static_cast<int32_t>(AsLine(L).StartShape())); },
         [](L_t& L, S_t V) { AsLine(L).SetStartShape(PropEnum<TRSLineEndShape>(V, TRSLineEndShapeCount)); }},
        {"RSLP_LineCurve", kPropLine, kPropLine, false, false,
         [](L_t& L) { return PropFloatText(AsLine(L).Curve()); },
         [](L_t& L, S_t V) { AsLine(L).SetCurve(PropFloat(V)); }},
        {"RSLP_LinePoints", kPropLine, kPropLine, false, false,
         [](L_t& L) {
             TRSLineIPoints p;
             AsLine(L).GetPointEx(p, TRSPointBase::rspbBitmap);
             const int32_t v[] = {p[0].X, p[0].Y, p[1].X, p[1].Y};
             return PropPointsText(v);
         },
         [](L_t& L, S_t V) {
             const std::vector<int32_t> v = ParsePropPoints(V);
             if (v.size() < 4)
                 throw TRSPropValueError{};
             AsLine(L).SetLinePointsEx(v[0], v[1], v[2], v[3], false, true);
         }},
        {"RSLP_PolylinePoints", kPropPolyline, kPropPolyline, false, false,
         [](L_t& L) {
             TRSPolylineLayer& k = AsPolyline(L);
             std::vector<int32_t> v;
             for (int32_t i = 0; i < k.PointCount(); ++i) {
                 const TPoint p = k.GetPointR(i);
                 v.push_back(p.X);
                 v.push_back(p.Y);
             }
             return PropPointsText(v);
         },
         [](L_t& L, S_t V) {
             // The pairs are read against the box as it stands; the points are cleared, then
             // the pairs read before a bad number (if any) are put in place, in order.
             TRSPolylineLayer& k = AsPolyline(L);
             k.Update();
             std::vector<TDPoint> pts;
             bool bad = false;
             const std::string t = V + ",";
             for (size_t from = 0; from < t.size() && !bad;) {
                 double xy[2] = {0, 0};
                 int32_t got = 0;
                 for (; got < 2 && from < t.size(); ++got) {
                     const size_t comma = t.find(',', from);
                     int32_t v = 0;
                     bad = !TryStrToInt(Trim(std::string_view(t).substr(from, comma - from)), v);
                     if (bad)
                         break;
                     xy[got] = v;
                     from = comma + 1;
                 }
                 if (got < 2)
                     break; // an odd number, or a bad one: the last has no partner
                 k.ConvertPointBase(xy[0], xy[1], k.fResizedHeight, k.fResizedWidth, k.fPosY, k.fPosX,
                                    TRSPointBase::rspbRange, TRSPointBase::rspbBitmap);
                 if (pts.empty() || pts.back().X != xy[0] || pts.back().Y != xy[1])
                     pts.push_back(TDPoint{xy[0], xy[1]});
             }
             k.ClearAllPoints();
             k.SetPointsD(pts, static_cast<int32_t>(pts.size()), TRSPointBase::rspbBitmap);
             if (bad)
                 throw TRSPropValueError{};
         }},
        {"RSLP_PolylineClosed", kPropPolyline, kPropPolyline, false, false,
         [](L_t& L) { return PropBoolText(AsPolyline(L).PolylineClosed()); },
         [](L_t& L, S_t V) { AsPolyline(L).fPolylineClosed = ParseBoolStr(V); }},
        {"RSLP_AutoSize", kPropPolyline | kPropText, kPropPolyline | kPropText, false, false,
         [](L_t& L) {
             return PropBoolText(L.Kind() == TRSLayerKind::rslkText ? AsText(L).AutoSize()
                                                                    : AsPolyline(L).AutoSize());
         },
         [](L_t& L, S_t V) {
             if (L.Kind() == TRSLayerKind::rslkText)
                 AsText(L).SetAutoSize(ParseBoolStr(V));
             else
                 AsPolyline(L).fAutoSize = ParseBoolStr(V);
         }},
        {"RSLP_AnglePoints", kPropAngle, kPropAngle, false, false,
         [](L_t& L) {
             std::vector<int32_t> v;
             for (int32_t i = 0; i < 3; ++i) {
                 const TPoint p = AsAngle(L).GetPointR(i);
                 v.push_back(p.X);
                 v.push_back(p.Y);
             }
             return PropPointsText(v);
         },
         [](L_t& L, S_t V) {
             const std::vector<int32_t> v = ParsePropPoints(V);
             if (v.size() < 6)
                 throw TRSPropValueError{};
             const TPoint p[3] = {{v[0], v[1]}, {v[2], v[3]}, {v[4], v[5]}};
             AsAngle(L).Clear();
             AsAngle(L).SetPoints(p, TRSPointBase::rspbRange);
         }},
        {"RSLP_AngleMode", kPropAngle, kPropAngle, false, false,
         [](L_t& L) { return PropIntText(static_cast<int32_t>(AsAngle(L).AngleMode())); },
         [](L_t& L, S_t V) { AsAngle(L).SetAngleMode(PropEnum<TRSAngleMode>(V, TRSAngleModeCount)); }},
        {"RSLP_Text", kPropText, kPropText, false, false,
         [](L_t& L) { return EscapePropLineBreaks(AsText(L).Text()); },
         [](L_t& L, S_t V) { AsText(L).SetText(UnescapePropLineBreaks(V)); }},
        {"RSLP_RichText", kPropText, kPropText, false, false,
         [](L_t& L) { return EscapePropLineBreaks(AsText(L).RichText()); },
         [](L_t& L, S_t V) { AsText(L).SetRichText(UnescapePropLineBreaks(V)); }},
        {"RSLP_EnableFormatting", kPropText, kPropText, false, false,
         [](L_t& L) { return PropBoolText(AsText(L).EnableFormatting()); },
         [](L_t& L, S_t V) { AsText(L).fEnableFormatting = ParseBoolStr(V); }},
        {"RSLP_TextAlignment", kPropText, kPropText, false, false,
         [](L_t& L) { return PropIntText(static_cast<int32_t>(AsText(L).Alignment())); },
         [](L_t& L, S_t V) { AsText(L).fAlignment = PropEnum<TRSAlignment>(V, TRSAlignmentCount); }},
        {"RSLP_TextLayout", kPropText, kPropText, false, false,
         [](L_t& L) { return PropIntText(static_cast<int32_t>(AsText(L).Layout())); },
         [](L_t& L, S_t V) { AsText(L).fLayout = PropEnum<TRSLayout>(V, TRSLayoutCount); }},
        {"RSLP_WordWrap", kPropText, kPropText, false, false,
         [](L_t& L) { return PropBoolText(AsText(L).WordWrap()); },
         [](L_t& L, S_t V) { AsText(L).fWordWrap = ParseBoolStr(V); }},
        {"RSLP_BorderRotate", kPropText, kPropText, false, false,
         [](L_t& L) { return PropFloatText(AsText(L).BorderRotate()); },
         [](L_t& L, S_t V) { AsText(L).fBorderRotate = PropFloat(V); }},
        {"RSLP_TextOffsetX", kPropText, kPropText, false, false,
         [](L_t& L) { return PropFloatText(AsText(L).TextOffsetX()); },
         [](L_t& L, S_t V) { AsText(L).fTextOffsetX = PropFloat(V); }},
        {"RSLP_TextOffsetY", kPropText, kPropText, false, false,
         [](L_t& L) { return PropFloatText(AsText(L).TextOffsetY()); },
         [](L_t& L, S_t V) { AsText(L).fTextOffsetY = PropFloat(V); }},

        // ---- commands (input only) ----
        {"RSLP_LAYER_CACHE_CLEAR", 0, kPropAll, false, true, nullptr,
         [](L_t& L, S_t) { L.ClearLayerCache(); }},
        {"RSLP_RestorePreferredAspectRatio", 0, kPropAll, false, false, nullptr,
         [](L_t& L, S_t) { L.RestoreAspectRatio(true); }},
        {"RSLP_RestoreAspectRatio", 0, kPropAll, false, false, nullptr,
         [](L_t& L, S_t) { L.RestoreAspectRatio(false); }},
        {"RSLP_IsRuler", 0, kPropAll, false, false, nullptr,
         [](L_t& L, S_t V) { L.SetIsRuler(ParseBoolStr(V)); }},
        {"RSLP_RestoreSize", 0, kPropImage, false, false, nullptr,
         [](L_t& L, S_t) { static_cast<TRSImageLayer&>(L).RestoreSize(); }},
        {"RSLP_LineLength", 0, kPropLine, false, false, nullptr,
         [](L_t& L, S_t V) { AsLine(L).SetLineLength(PropInt(V)); }},
        {"RSLP_StartAngle", 0, kPropAngle, false, false, nullptr,
         [](L_t& L, S_t V) { AsAngle(L).SetStartAngle(PropFloat(V)); }},
        {"RSLP_EndAngle", 0, kPropAngle, false, false, nullptr,
         [](L_t& L, S_t V) { AsAngle(L).SetEndAngle(PropFloat(V)); }},
        {"RSLP_InvertAngle", 0, kPropAngle, false, false, nullptr,
         [](L_t& L, S_t) { AsAngle(L).InvertAngle(); }},
        {"RSLP_IncreaseAngle", 0, kPropAngle, false, false, nullptr,
         [](L_t& L, S_t V) { AsAngle(L).SetSweepAngle(AsAngle(L).SweepAngle() + PropInt(V)); }},
        {"RSLP_DecreaseAngle", 0, kPropAngle, false, false, nullptr,
         [](L_t& L, S_t V) { AsAngle(L).SetSweepAngle(AsAngle(L).SweepAngle() - PropInt(V)); }},
        {"RSLP_SizeToFit", 0, kPropText, false, false, nullptr,
         [](L_t& L, S_t) { AsText(L).SizeToText(false); }},
    };
    return kKeys;
}

std::string TRSLayerPropsAccess::AngleOr(TRSLayer& L, int32_t Part, int32_t Value) {
    if (!IsAngle(L))
        return PropIntText(Value);
    TRSAngleLayer& k = AsAngle(L);
    const double real[] = {k.fRealPosX, k.fRealPosY, k.fRealWidth, k.fRealHeight};
    return PropIntText(Round(real[Part]));
}

void TRSLayerPropsAccess::SetAngleOr(TRSLayer& L, int32_t Part, int32_t Value,
                                     void (TRSLayer::*Setter)(int32_t)) {
    if (!IsAngle(L))
        return (L.*Setter)(Value);
    TRSAngleLayer& k = AsAngle(L);
    double* real[] = {&k.fRealPosX, &k.fRealPosY, &k.fRealWidth, &k.fRealHeight};
    if (Part < 2) {
        *real[Part] = Value;
    } else {
        // A size: the arms change their lengths and the angle its value.
        *real[Part] = std::max(Value, 1);
        k.fLine1Len = k.fLine2Len = 0;
        k.fSweepAngle = -999;
    }
    k.fUpdatePending = true;
}

// ---------------------------------------------------------------------------

void TRSLayer::GetProperties(TStrings& Props) {
    // Pending moves, rescales and layouts first, so that the box written is the one the
    // points give.
    Update();
    Props.BeginUpdate();
    try {
        Props.Clear();
        for (const TRSLayerPropKey& k : TRSLayerPropsAccess::Keys())
            if (k.Get && TRSLayerPropsAccess::Applies(k, *this, true))
                Props.Add(std::string(k.Name) + "=" + k.Get(*this));
    } catch (...) {
        Props.EndUpdate();
        throw;
    }
    Props.EndUpdate();
}

void TRSLayer::SetProperties(TStrings& Props) {
    // A list holds the points and the box as they stand after the layer's turn. A turn moves
    // the points of some kinds (an angle's arms turn by the change), so it is applied first,
    // wherever it stands in the list: the points and the box read after it stay as written.
    for (const bool turn : {true, false})
        for (int32_t i = 0; i < Props.Count(); ++i)
            if (SameText(Trim(Props.Names(i)), "RSLP_Rotate") == turn)
                SetProperties(Props.Names(i), Props.ValueFromIndex(i));
}

void TRSLayer::SetProperties(const std::string& PropName, const std::string& Value) {
    const std::string name = Trim(PropName), value = Trim(Value);
    if (name.empty())
        return;
    try {
        for (const TRSLayerPropKey& k : TRSLayerPropsAccess::Keys()) {
            if (!SameText(k.Name, name))
                continue;
            if (k.ResetOnStop || TRSLayerPropsAccess::Applies(k, *this, false))
                k.Set(*this, value);
            break;
        }
    } catch (const TRSPropValueError&) {
        return; // nothing more of this key, and no notice
    } catch (const std::exception&) {
        return;
    }
    LayerChange(true);
}

} // namespace rs
