// The common field table of the layers: the common part of a record in stored order, the
// legacy records of the oldest layer files, and the property keys every kind has.
#include <algorithm>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "classes.h"
#include "rsgdiplus.h"
#include "rsmath.h"
#include "rsxlayers_fields_p.h"
#include "rsxlayers_layer.h"
#include "syscolors.h"

namespace rs {

namespace {

// Versions at which common fields joined the record or changed form.
constexpr int32_t kBaseV7001 = 7001;
// Each number is the first record version that has the new form. A field that changed form has two
// entries which meet at the same number, one with Since and one with Before, so a record matches
// exactly one of them: a 9010 record takes the old gradient byte, a 10000 record the new one.
constexpr int32_t kBaseV8003 = 8003;
constexpr int32_t kBaseV9000 = 9000;
constexpr int32_t kBaseV9010 = 9010;
constexpr int32_t kBaseV10000 = 10000;
constexpr int32_t kBaseV10100 = 10100;
constexpr int32_t kBaseV10101 = 10101;
// The legacy header versions at which optional fields joined.
constexpr int32_t kLegV3 = 3, kLegV4 = 4, kLegV6 = 6, kLegV7 = 7, kLegV8 = 8, kLegV9 = 9;

// The old gradient enumeration of records below 10000: 8 was "none", every other value
// one below today's.
TRSGDIPlusGradient RecordOldGradient(uint8_t B) {
    // B + 1 is computed as int, so 255 gives 256 and is caught by the range test instead of
    // wrapping to 0. A stored 0 becomes 1 and a stored 3 becomes 4; 8 and whatever would land past
    // the last gradient become gpgNone.
    if (B == 8 || B + 1 >= TRSGDIPlusGradientCount)
        return TRSGDIPlusGradient::gpgNone;
    return static_cast<TRSGDIPlusGradient>(B + 1);
}

// Two reals stored as Int32 coordinates: truncated (a position) or rounded (a size).
void CoordPair(TRSLayerRecordIO& io, double& A, double& B, bool Truncated) {
    // The record holds whole numbers while the layer keeps reals, so the values pass through
    // locals: 10.7 is stored as 10 when Truncated and as 11 when not.
    int32_t a = RecordInt32(Truncated ? Trunc(A) : Round(A)),
            b = RecordInt32(Truncated ? Trunc(B) : Round(B));
    io.Coord(a);
    io.Coord(b);
    // The reals are replaced only when a record is being applied. Writing therefore leaves the
    // layer's fractions as they were, although they are lost in the stored copy.
    if (io.Applying()) {
        A = a;
        B = b;
    }
}

using io_t = TRSLayerRecordIO;
using L_t = TRSLayer;
using S_t = const std::string&;
// The lower bound of the record versions. The legacy header versions are small numbers below it,
// so Since(kOld) keeps an "old form" entry from matching a legacy file as well.
constexpr int32_t kOld = LayerRecordOldestVersion;

} // namespace

// The common part of a record (after size, version and kind), in stored order.
std::vector<TRSLayerField> TRSLayerFields::CommonRecord() {
    // The order of the entries is the byte order of the record, so moving, inserting or removing
    // one shifts everything read after it. A new field needs a Since with a new version, so that
    // older records, which lack its bytes, skip it. Place entries move data by their own code;
    // Field entries also carry the property key of the same member.
    return {
        Place(
            "Guid", [](io_t& io, L_t& L) { io.Guid(L.fGuid); }, kLayerStored),
        Place(
            "Size", [](io_t& io, L_t& L) { CoordPair(io, L.fResizedWidth, L.fResizedHeight, false); },
            kLayerStored),
        Field<&L_t::fVisible>("RSLP_Visible", kLayerStored),
        Field<&L_t::fVisibleBox>("RSLP_VisibleBox", kLayerStored),
        Field<&L_t::fSelectable>("RSLP_Selectable", kLayerStored),
        Field<&L_t::fTransparency>("RSLP_Transparency", kLayerStored),
        Field<&L_t::fOpacity>("RSLP_Opacity", kLayerStored),
        Field<&L_t::fFillOpacity>("RSLP_FillOpacity", kAnyValue.Since(kBaseV8003)),
        Place(
            "Position", [](io_t& io, L_t& L) { CoordPair(io, L.fPosX, L.fPosY, true); }, kLayerStored),
        Place(
            "ClientAreaBox",
            [](io_t& io, L_t& L) {
                // Writing stores what the ClientAreaBox() accessor returns, which need not be the
                // raw field. Reading goes through the local box and reaches fClientAreaBox only
                // when the record is applied.
                TRect box = io.Writing() ? L.ClientAreaBox() : L.fClientAreaBox;
                io.Int32(box.Left);
                io.Int32(box.Top);
                io.Int32(box.Right);
                io.Int32(box.Bottom);
                if (io.Applying())
                    L.fClientAreaBox = box;
            },
            kLayerStored),
        Field<&L_t::fCropped>("RSLP_Cropped", kLayerStored),
        Field<&L_t::fLocked>("RSLP_Locked", kLayerStored),
        Field<&L_t::fOperation, TRSRenderOperationCount>("RSLP_Operation", kLayerStored),
        Place(
            "UserData", [](io_t& io, L_t& L) { io.Bytes(L.fUserData); }, kLayerStored),
        Field<&L_t::fName>("RSLP_Name", kLayerStored),
        Field<&L_t::fHint>("RSLP_Hint", kAnyValue.Since(kBaseV10100)),
        Field<&L_t::fURL>("RSLP_URL", kAnyValue.Since(kBaseV10000)),
        Field<&L_t::fIsMask>("RSLP_IsMask", kLayerStored),
        Field<&L_t::fMaskInverted>("RSLP_MaskInverted", kAnyValue.Since(kBaseV8003)),
        Field<&L_t::fDrawOuter>("RSLP_DrawOuter", kLayerStored),
        Field<&L_t::fRotate, 0, &L_t::SetRotate>("RSLP_Rotate", kLayerStored),
        // Written by the image layer's keys only.
        InputOnly(Field<&L_t::fRotateCenterX>("RSLP_RotateCenterX", kLayerStored)),
        InputOnly(Field<&L_t::fRotateCenterY>("RSLP_RotateCenterY", kLayerStored)),
        Field<&L_t::fFlip, TFlipDirCount>("RSLP_Flip", kAnyValue.Since(kBaseV9000)),
        Field<&L_t::fAlphaEdgeFeathering>("RSLP_AlphaEdgeFeathering", kLayerStored),
        Field<&L_t::fSelected>("RSLP_Selected", kLayerStored),
        Field<&L_t::fGroupIndex>("RSLP_GroupIndex", kLayerStored),
        Field<&L_t::fAspectRatioLocked, 0, &L_t::SetAspectRatioLocked>("RSLP_AspectRatioLocked",
                                                                       kLayerStored),
        Field<&L_t::fAntiAlias>("RSLP_AntiAlias", kLayerStored),
        Field<&L_t::fOriginalAspectRatio>("OriginalAspectRatio", kLayerStored),
        Field<&L_t::fTag>("Tag", kAnyValue.Since(kBaseV7001)),
        // The keys read and write the kind's accessors (a line's are its line's).
        Field<&L_t::fBorderColor, kLayerColorField, &L_t::SetBorderColor, &L_t::BorderColor>(
            "RSLP_BorderColor", kLayerStored),
        Field<&L_t::fBorderWidth, kLayerExtentField, &L_t::SetBorderWidth, &L_t::BorderWidth>(
            "RSLP_BorderWidth", kLayerStored),
        Field<&L_t::fFillColor, kLayerColorField, &L_t::SetFillColor, &L_t::FillColor>("RSLP_FillColor",
                                                                                       kLayerStored),
        Field<&L_t::fFillColor2, kLayerColorField>("RSLP_FillColor2", kLayerStored),
        Field<&L_t::fFillGradient, TRSGDIPlusGradientCount>("RSLP_FillGradient",
                                                            kAnyValue.Since(kBaseV10000)),
        Place(
            "FillGradientBefore10000",
            [](io_t& io, L_t& L) {
                // The old byte cannot go straight into fFillGradient, because its numbering
                // differs from today's. It is taken into a local and translated by
                // RecordOldGradient first.
                uint8_t b = 0;
                io.Local(b);
                if (io.Applying())
                    L.fFillGradient = RecordOldGradient(b);
            },
            kAnyValue.Since(kOld).Before(kBaseV10000)),
        Place(
            "SoftShadow", [](io_t& io, L_t& L) { io.Shadow(*L.fSoftShadow, true); },
            kAnyValue.Since(kBaseV10101)),
        Place(
            "SoftShadowBefore10101", [](io_t& io, L_t& L) { io.Shadow(*L.fSoftShadow, false); },
            kAnyValue.Since(kOld).Before(kBaseV10101)),
        Place(
            "InnerGlow", [](io_t& io, L_t& L) { io.Shadow(*L.fInnerGlow, io.Version() >= kBaseV10101); },
            kAnyValue.Since(kBaseV9010)),
        Place(
            "TextStyling",
            [](io_t& io, L_t& L) {
                // The border width is reachable only through its accessor pair, so it travels in a
                // local and is set at the end. The other members are handed to io directly, and
                // their order here is their stored order.
                TRSCanvasTextStyling& t = *L.fTextStyling;
                int32_t w = t.BorderWidth();
                io.Extent(w);
                io.Int32(t.BorderColor);
                io.Enum(t.BorderLineJoin, TRSCanvasPenLineJoinCount);
                io.Int32(t.FillTransparency1);
                io.Int32(t.FillTransparency2);
                io.Int32(t.FillColor2);
                io.Enum(t.FillGradient, TRSGDIPlusGradientCount);
                if (io.Applying())
                    t.SetBorderWidth(w);
            },
            kAnyValue.Since(kBaseV10000)),
        Field<&L_t::fRulerMode, TRSRulerModeCount>("RSLP_RulerMode", kAnyValue.Since(kBaseV10101)),
        Field<&L_t::fRulerUnits, TRSUnitsCount>("RSLP_RulerUnits", kAnyValue.Since(kBaseV10101)),
        Field<&L_t::fScaled>("Scaled", kAnyValue.Since(LayerRecordVersion)),
        Place(
            "ScaledBefore10310",
            [](io_t& io, L_t& L) {
                // This entry takes no bytes. Records from before the Scaled field have nothing to
                // say about it, so applying one turns fScaled on; without this the layer would
                // keep whatever value it had before.
                if (io.Applying())
                    L.fScaled = true;
            },
            kAnyValue.Since(kOld).Before(LayerRecordVersion)),
    };
}

// The legacy records (layer-file header versions below the record versions).
std::vector<TRSLayerField> TRSLayerFields::LegacyRecord() {
    // The versions compared here are those of the layer-file header, not of a record. The entries
    // follow the order of the bytes, not the order in which the fields joined: opacity came with
    // version 7 but lies second. A version 6 header thus skips LegacyOpacity, still takes
    // LegacySelectable (from 4) and LegacyDrawOuter (from 6), and skips the feathering and
    // rotation entries.
    return {
        Place(
            "LegacyVisibility",
            [](io_t& io, L_t& L) {
                io.Bool(L.fVisible);
                io.Bool(L.fVisibleBox);
                io.Int32(L.fTransparency);
            },
            kLayerLegacy),
        Place(
            "LegacyOpacity", [](io_t& io, L_t& L) { io.Double(L.fOpacity); },
            kAnyValue.Since(kLegV7).Before(kOld)),
        Place(
            "LegacyPlacement",
            [](io_t& io, L_t& L) {
                // The position is stored as two whole numbers while the layer keeps reals, hence
                // the locals.
                int32_t x = 0, y = 0;
                io.Local(x);
                io.Local(y);
                if (io.Applying()) {
                    L.fPosX = x;
                    L.fPosY = y;
                    // The legacy layout has no client area box, so the box is emptied to keep one
                    // from an earlier state of the layer from surviving the load.
                    L.fClientAreaBox = {};
                }
                io.Bool(L.fCropped);
                io.Bool(L.fLocked);
                // The magnifier's settings sit in the middle of the placement bytes and must be
                // taken here for every kind, or the fields after them would be read from the wrong
                // offset. Its Source follows in an entry of its own because only headers from
                // version 3 on have it.
                io.Bool(L.fMagnify.Enabled);
                io.Double(L.fMagnify.Rate);
                io.Enum(L.fMagnify.Style, TRSMagnifyStyleCount);
            },
            kLayerLegacy),
        Place(
            "LegacyMagnifySource",
            [](io_t& io, L_t& L) { io.Enum(L.fMagnify.Source, TRSMagnifySourceCount); },
            kAnyValue.Since(kLegV3).Before(kOld)),
        Place(
            "LegacySize",
            [](io_t& io, L_t& L) {
                io.Enum(L.fOperation, TRSRenderOperationCount);
                // Both numbers are taken before either setter runs, so the stream position does
                // not depend on what the setters do. Unlike the Size entry of the common record,
                // this one goes through SetWidthD and SetHeightD instead of assigning the fields.
                int32_t w = 0, h = 0;
                io.Local(w);
                io.Local(h);
                if (io.Applying()) {
                    L.SetWidthD(w);
                    L.SetHeightD(h);
                }
            },
            kLayerLegacy),
        Place(
            "LegacyNameAndData",
            [](io_t& io, L_t& L) {
                // These five share one entry because they all joined at version 3. Changing their
                // order would break the reading of such files.
                io.Enum(L.fResampleFilter, TResampleFilterCount);
                io.Bool(L.fUseResampleFilter);
                io.Text(L.fName, true);
                io.Bytes(L.fUserData);
                io.Bool(L.fIsMask);
            },
            kAnyValue.Since(kLegV3).Before(kOld)),
        Place(
            "LegacySelectable", [](io_t& io, L_t& L) { io.Bool(L.fSelectable); },
            kAnyValue.Since(kLegV4).Before(kOld)),
        Place(
            "LegacyDrawOuter", [](io_t& io, L_t& L) { io.Bool(L.fDrawOuter); },
            kAnyValue.Since(kLegV6).Before(kOld)),
        Place(
            "LegacyFeathering", [](io_t& io, L_t& L) { io.Int32(L.fAlphaEdgeFeathering); },
            kAnyValue.Since(kLegV8).Before(kOld)),
        Place(
            "LegacyRotation",
            [](io_t& io, L_t& L) {
                // The centre comes before the angle in the stored bytes. The angle is placed
                // directly in fRotate, without SetRotate.
                io.Double(L.fRotateCenterX);
                io.Double(L.fRotateCenterY);
                io.Double(L.fRotate);
                io.Int32(L.fGroupIndex);
                io.Bool(L.fSelected);
            },
            kAnyValue.Since(kLegV9).Before(kOld)),
        // Where the image data lies in the stream (an image layer reads it from there).
        Place(
            "LegacyImagePosition",
            [](io_t& io, L_t&) {
                // The offset is kept in io, not in the layer, because it matters only while this
                // stream is being read. An offset equal to io.End() passes the test below; a
                // negative one or one beyond the end raises the corrupted-record error.
                io.Local(io.LegacyImagePos);
                // The image data lies anywhere in the stream (io.End() is the stream's end).
                if (io.LegacyImagePos < 0 || io.LegacyImagePos > io.End())
                    RaiseRecordCorrupted();
            },
            kLayerLegacy),
    };
}

// The keys every kind has that no record stores as such, and the commands.
// The keys of a shadow record (the soft shadow's and the inner glow's): Names are those of
// Enabled, Radius, OffsetX, OffsetY, Intensity (null: no key) and the colour.
template <std::unique_ptr<TRSVSoftShadow> TRSLayer::*M>
void TRSLayerFields::ShadowKeys(std::vector<TRSLayerField>& Keys, const char* const (&Names)[6]) {
    using enum TRSFieldKind;
    // M is a template argument, so the lambdas reach the right shadow without capturing anything,
    // and one body serves both the soft shadow and the inner glow. They dereference the pointer
    // without a test, so the layer must own both shadow objects whenever a key is used. Names is
    // read only while the keys are being built.
    Keys.push_back(Key(
        Names[0], fkBoolean, [](L_t& L) { return PropBoolText((L.*M)->Enabled); },
        [](L_t& L, S_t V) { (L.*M)->Enabled = ParseBoolStr(V); }));
    Keys.push_back(Key(
        Names[1], fkNumber, [](L_t& L) { return PropFloatText((L.*M)->Radius); },
        [](L_t& L, S_t V) { (L.*M)->Radius = PropFloat(V); }));
    Keys.push_back(Key(
        Names[2], fkInteger, [](L_t& L) { return PropIntText((L.*M)->OffsetX()); },
        [](L_t& L, S_t V) { (L.*M)->SetOffsetX(PropInt(V)); }));
    Keys.push_back(Key(
        Names[3], fkInteger, [](L_t& L) { return PropIntText((L.*M)->OffsetY()); },
        [](L_t& L, S_t V) { (L.*M)->SetOffsetY(PropInt(V)); }));
    // A null name leaves the key out altogether. The inner glow uses this, so its intensity cannot
    // be reached by a property key from this table.
    if (Names[4])
        Keys.push_back(Key(
            Names[4], fkInteger, [](L_t& L) { return PropIntText((L.*M)->Intensity); },
            [](L_t& L, S_t V) { (L.*M)->Intensity = PropInt(V); }));
    // ShadowColor is held as RGB and not as a TColor. On input ColorToRGB first resolves a system
    // colour to its actual value, so such a colour reads back as the plain colour it had at that
    // moment.
    Keys.push_back(Key(
        Names[5], fkColor, [](L_t& L) { return PropColorText(PropRGBToColor((L.*M)->ShadowColor)); },
        [](L_t& L, S_t V) { (L.*M)->ShadowColor = PropColorToRGB(ColorToRGB(PropColor(V))); }));
}

std::vector<TRSLayerField> TRSLayerFields::CommonKeys() {
    using enum TRSFieldKind;
    // The values behind these keys are stored by Place entries that have no key of their own:
    // width and height by Size, the two positions by Position, the text members by TextStyling.
    // The keys offer them one by one, and sizes and positions as integers through the layer's
    // accessors. The InKey entries at the end have no getter, since they act when assigned. The
    // first three of them ignore the value, so assigning false to the cache-clear key clears the
    // cache too; RSLP_IsRuler does parse its value.
    std::vector<TRSLayerField> keys = {
        Key(
            "RSLP_Width", fkInteger, [](L_t& L) { return PropIntText(L.Width()); },
            [](L_t& L, S_t V) { L.SetWidth(PropInt(V)); }),
        Key(
            "RSLP_Height", fkInteger, [](L_t& L) { return PropIntText(L.Height()); },
            [](L_t& L, S_t V) { L.SetHeight(PropInt(V)); }),
        Key(
            "RSLP_PosX", fkInteger, [](L_t& L) { return PropIntText(L.PosX()); },
            [](L_t& L, S_t V) { L.SetPosX(PropInt(V)); }),
        Key(
            "RSLP_PosY", fkInteger, [](L_t& L) { return PropIntText(L.PosY()); },
            [](L_t& L, S_t V) { L.SetPosY(PropInt(V)); }),
        Key(
            "RSLP_TextBorderWidth", fkInteger,
            [](L_t& L) { return PropIntText(L.fTextStyling->BorderWidth()); },
            [](L_t& L, S_t V) { L.fTextStyling->SetBorderWidth(PropInt(V)); }),
        Key(
            "RSLP_TextBorderColor", fkColor,
            [](L_t& L) { return PropColorText(L.fTextStyling->BorderColor); },
            [](L_t& L, S_t V) { L.fTextStyling->BorderColor = PropColor(V); }),
        Key(
            "RSLP_TextBorderLineJoin", fkEnum,
            [](L_t& L) { return PropIntText(static_cast<int32_t>(L.fTextStyling->BorderLineJoin)); },
            [](L_t& L, S_t V) {
                // The count goes to PropEnum as the limit for the parsed number, and again to the
                // key itself below; both must name the same enumeration.
                L.fTextStyling->BorderLineJoin = PropEnum<TRSCanvasPenLineJoin>(V, TRSCanvasPenLineJoinCount);
            },
            TRSCanvasPenLineJoinCount),
        Key(
            "RSLP_TextFillTransparency1", fkInteger,
            [](L_t& L) { return PropIntText(L.fTextStyling->FillTransparency1); },
            [](L_t& L, S_t V) { L.fTextStyling->FillTransparency1 = PropInt(V); }),
        Key(
            "RSLP_TextFillTransparency2", fkInteger,
            [](L_t& L) { return PropIntText(L.fTextStyling->FillTransparency2); },
            [](L_t& L, S_t V) { L.fTextStyling->FillTransparency2 = PropInt(V); }),
        Key(
            "RSLP_TextFillColor2", fkColor, [](L_t& L) { return PropColorText(L.fTextStyling->FillColor2); },
            [](L_t& L, S_t V) { L.fTextStyling->FillColor2 = PropColor(V); }),
        Key(
            "RSLP_TextFillGradient", fkEnum,
            [](L_t& L) { return PropIntText(static_cast<int32_t>(L.fTextStyling->FillGradient)); },
            [](L_t& L, S_t V) {
                L.fTextStyling->FillGradient = PropEnum<TRSGDIPlusGradient>(V, TRSGDIPlusGradientCount);
            },
            TRSGDIPlusGradientCount),

        // ---- commands ----
        InKey("RSLP_LAYER_CACHE_CLEAR", fkBoolean, [](L_t& L, S_t) { L.ClearLayerCache(); }),
        InKey("RSLP_RestorePreferredAspectRatio", fkBoolean, [](L_t& L, S_t) { L.RestoreAspectRatio(true); }),
        InKey("RSLP_RestoreAspectRatio", fkBoolean, [](L_t& L, S_t) { L.RestoreAspectRatio(false); }),
        InKey("RSLP_IsRuler", fkBoolean, [](L_t& L, S_t V) { L.SetIsRuler(ParseBoolStr(V)); }),
    };
    // The names must stand in the order ShadowKeys expects, because it picks them by index. Two
    // swapped names would compile and quietly tie a key to the wrong member.
    ShadowKeys<&L_t::fSoftShadow>(keys, {"RSLP_SoftShadowEnabled", "RSLP_SoftShadowRadius",
                                         "RSLP_SoftShadowOffsetX", "RSLP_SoftShadowOffsetY",
                                         "RSLP_SoftShadowIntensity", "RSLP_SoftShadowColor"});
    // The null stands in the place of the intensity name; dropping it instead would move the
    // colour name into that place.
    ShadowKeys<&L_t::fInnerGlow>(keys,
                                 {"RSLP_InnerGlowEnabled", "RSLP_InnerGlowRadius", "RSLP_InnerGlowOffsetX",
                                  "RSLP_InnerGlowOffsetY", nullptr, "RSLP_InnerGlowColor"});
    return keys;
}

// Returns one table for all layers: the common record, then the legacy record, then the keys
// without a stored field. Both record layouts can share it because their version ranges do not
// overlap, so a reader going through it in order meets only the entries of its own version.
std::span<const TRSLayerField> TRSLayerFields::Base() {
    // The table is built on the first call, and the language makes that initialisation safe across
    // threads. It is const and lives until the program ends, so the returned span stays valid
    // between calls.
    static const std::vector<TRSLayerField> kFields = [] {
        std::vector<TRSLayerField> f = CommonRecord();
        // The braced list keeps both temporary vectors alive for the whole loop. Its elements are
        // const, so the entries are copied, not moved, which happens just once.
        for (const std::vector<TRSLayerField>& part : {LegacyRecord(), CommonKeys()})
            f.insert(f.end(), part.begin(), part.end());
        return f;
    }();
    return kFields;
}

} // namespace rs
