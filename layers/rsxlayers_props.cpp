// Layer property text: every layer describes itself as "key=value" lines and takes
// properties back from them. The keys are entries of the layers' field tables (the common
// table and the kind's own, rsxlayers_fields_p.h); one list of names gives the order in
// which GetProperties writes them. Numbers are written with "." and read with "." or ",",
// whatever the locale; a value that cannot be read applies nothing more of its key and
// gives no notice.
#include <cmath>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "classes.h"
#include "graphics.h"
#include "random.h"
#include "rsutils_sys.h"
#include "rsxlayers_fields_p.h"
#include "rsxlayers_layer.h"
#include "syscolors.h"
#include "sysutils.h"

namespace rs {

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
double PropFloat(const std::string& S) {
    double v = 0;
    if (!TryStrToFloat(S, v) || !std::isfinite(v))
        throw TRSPropValueError{};
    return v;
}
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

// The value with a comma appended is read number by number up to each comma.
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

namespace {

// The keys in the order GetProperties writes them (each after "RSLP_"); a layer writes
// those its tables have with a text form.
constexpr std::string_view kPropertyOrder =
    "Width Height PosX PosY Visible VisibleBox Selectable Transparency Opacity FillOpacity Cropped "
    "Locked Operation Name Hint URL IsMask MaskInverted DrawOuter AlphaEdgeFeathering GroupIndex "
    "Selected AspectRatioLocked RulerMode RulerUnits BorderColor BorderWidth FillColor FillColor2 "
    "FillGradient AntiAlias Rotate RotateCenterX RotateCenterY Flip SoftShadowEnabled "
    "SoftShadowRadius SoftShadowOffsetX SoftShadowOffsetY SoftShadowIntensity SoftShadowColor "
    "InnerGlowEnabled InnerGlowRadius InnerGlowOffsetX InnerGlowOffsetY InnerGlowColor FontName "
    "FontSize FontColor TextBorderWidth TextBorderColor TextBorderLineJoin TextFillTransparency1 "
    "TextFillTransparency2 TextFillColor2 TextFillGradient ImageResampleFilter "
    "ImageUseResampleFilter Shape ShapeModifier LineColor LineWidth LineFillColor LabelText "
    "LabelAlignment LabelPosition LabelColor LabelWidth BorderShape ReadOnly TextOverflow "
    "HorzMargin VertMargin LineEndShape LineShapeSize LineStartShape LineCurve LinePoints "
    "PolylinePoints PolylineClosed AutoSize AnglePoints AngleMode Text RichText EnableFormatting "
    "TextAlignment TextLayout WordWrap BorderRotate TextOffsetX TextOffsetY";

} // namespace

// ---------------------------------------------------------------------------

void TRSLayer::GetProperties(TStrings& Props) {
    // Pending moves, rescales and layouts first, so that the box written is the one the
    // points give.
    Update();
    Props.BeginUpdate();
    try {
        Props.Clear();
        for (size_t from = 0; from < kPropertyOrder.size();) {
            const size_t space = std::min(kPropertyOrder.find(' ', from), kPropertyOrder.size());
            const std::string key = "RSLP_" + std::string(kPropertyOrder.substr(from, space - from));
            from = space + 1;
            const TRSLayerField* f = TRSLayerFields::FindKey(*this, key);
            if (f && f->GetText)
                Props.Add(key + "=" + f->GetText(*this));
        }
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
        if (const TRSLayerField* f = TRSLayerFields::FindKey(*this, name); f && f->SetText)
            f->SetText(*this, value);
    } catch (const TRSPropValueError&) {
        return; // nothing more of this key, and no notice
    } catch (const std::exception&) {
        return;
    }
    LayerChange(true);
}

} // namespace rs
