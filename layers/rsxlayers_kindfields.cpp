// The field tables of the layer kinds: each kind's record tail in stored order (after the
// common part) and the property keys of its own, including those that stand for a common
// key on this kind.
#include <algorithm>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "classes.h"
#include "graphics.h"
#include "rsgeometry.h"
#include "rsmath.h"
#include "rsxlayers_angle.h"
#include "rsxlayers_fields_p.h"
#include "rsxlayers_image.h"
#include "rsxlayers_line.h"
#include "rsxlayers_polyline.h"
#include "rsxlayers_shape.h"
#include "rsxlayers_text.h"
#include "sysutils.h"

namespace rs {

namespace {

// Versions at which fields of the kinds joined the record or changed form.
constexpr int32_t kKindV7001 = 7001;
// A record's version decides which entries of a table apply to it. An existing number must stay as
// it is, because changing it would shift the reading of records already stored.
constexpr int32_t kKindV7004 = 7004;
constexpr int32_t kKindV8000 = 8000;
constexpr int32_t kKindV8002 = 8002;
constexpr int32_t kKindV8005 = 8005;
constexpr int32_t kKindV8006 = 8006;
constexpr int32_t kKindV9000 = 9000;
constexpr int32_t kKindV9025 = 9025;
constexpr int32_t kKindV10101 = 10101;
constexpr int32_t kKindV10210 = 10210;
// The lower bound for records in the present layout; the image kind uses a separate legacy entry
// below it.
constexpr int32_t kKindOld = LayerRecordOldestVersion;

using io_t = TRSLayerRecordIO;
using L_t = TRSLayer;
using S_t = const std::string&;

// The versions of a kind's fields.
TRSAnyValue Since(int32_t V) {
    // Open at the top: the field is present from version V onwards.
    return kAnyValue.Since(V);
}
// The lower bound belongs to the range and the upper one does not. Between(kKindOld, kKindV9000)
// therefore ends at 8999, and the matching Since(kKindV9000) takes over without a gap or an
// overlap. A range that is to include its last version adds 1, as kKindV7001 + 1 does.
TRSAnyValue Between(int32_t Since, int32_t Before) {
    return kAnyValue.Since(Since).Before(Before);
}

// The font keys of the kinds with a font.
TRSLayerField FontNameKey() {
    // The font keys go through RS_Font(), so the line, angle and text kinds can share them
    // although each stores its font under its own entry.
    return TRSLayerFields::Key(
        "RSLP_FontName", TRSFieldKind::fkText, [](L_t& L) { return L.RS_Font()->Name(); },
        [](L_t& L, S_t V) { L.RS_Font()->SetName(V); });
}
TRSLayerField FontSizeKey() {
    return TRSLayerFields::Key(
        "RSLP_FontSize", TRSFieldKind::fkInteger, [](L_t& L) { return PropIntText(L.RS_Font()->Size()); },
        [](L_t& L, S_t V) { L.RS_Font()->SetSize(PropInt(V)); });
}
TRSLayerField FontColorKey() {
    return TRSLayerFields::Key(
        "RSLP_FontColor", TRSFieldKind::fkColor, [](L_t& L) { return PropColorText(L.RS_Font()->Color()); },
        [](L_t& L, S_t V) { L.RS_Font()->SetColor(PropColor(V)); });
}

// Three points as the key's text: range units of the box.
template <class K> std::string RangePointsText(K& k, int32_t Count) {
    // The points are laid out flat as x0, y0, x1, y1 and so on, so three points give six numbers.
    // K needs nothing but a GetPointR. The polyline passes its own count and the angle passes 3; a
    // count of 0 gives an empty list.
    std::vector<int32_t> v;
    for (int32_t i = 0; i < Count; ++i) {
        const TPoint p = k.GetPointR(i);
        v.push_back(p.X);
        v.push_back(p.Y);
    }
    return PropPointsText(v);
}

} // namespace

// ---------------------------------------------------------------------------

std::span<const TRSLayerField> TRSImageLayer::FieldTable() const {
    using K = TRSImageLayer;
    using F = TRSLayerFields;
    // Entries with a place in the record are listed in its byte order, so moving one or inserting
    // one without a version bound shifts whatever follows it. The kLayerKeyOnly fields and the
    // InKey entry are reached by property key. RSLP_RestoreSize acts on being set and ignores its
    // value. The array is static, so the returned span stays valid after the call; the other
    // tables are built the same way.
    static const TRSLayerField kFields[] = {
        F::Place(
            "Magnifier",
            [](io_t& io, L_t& L) {
                // 24 bytes: Enabled, 7 reserved, Rate, Style, Source, 6 reserved.
                TRSLayerMagnification& m = static_cast<K&>(L).fMagnify;
                // The calls follow the byte layout. Enabled and 7 skipped bytes put Rate at offset
                // 8, and the two one-byte enums with 6 skipped bytes fill the last 8. Dropping a
                // Skip would misplace the resample filter and everything after it.
                io.Bool(m.Enabled);
                io.Skip(7);
                io.Double(m.Rate);
                io.Enum(m.Style, TRSMagnifyStyleCount);
                io.Enum(m.Source, TRSMagnifySourceCount);
                io.Skip(6);
            },
            kLayerStored),
        F::Field<&K::fResampleFilter, TResampleFilterCount>("RSLP_ImageResampleFilter", kLayerStored),
        F::Field<&K::fUseResampleFilter>("RSLP_ImageUseResampleFilter", kLayerStored),
        F::Place(
            "ImageData", [](io_t& io, L_t& L) { TRSLayerFields::ImageData(io, L); }, kLayerStored),
        F::Place(
            "LegacyImageData", [](io_t& io, L_t& L) { TRSLayerFields::LegacyImageData(io, L); },
            kAnyValue.Before(kKindOld)),
        // The turning centre is written for image layers only.
        F::Field<&K::fRotateCenterX>("RSLP_RotateCenterX", kLayerKeyOnly),
        F::Field<&K::fRotateCenterY>("RSLP_RotateCenterY", kLayerKeyOnly),
        F::InKey("RSLP_RestoreSize", TRSFieldKind::fkBoolean,
                 [](L_t& L, S_t) { static_cast<TRSImageLayer&>(L).RestoreSize(); }),
    };
    return kFields;
}

std::span<const TRSLayerField> TRSShapeLayer::FieldTable() const {
    using K = TRSShapeLayer;
    using F = TRSLayerFields;
    // The shape comes before its modifier in the record, and neither has a version bound. Both are
    // named together with their setters, SetShape and SetShapeModifier.
    static const TRSLayerField kFields[] = {
        F::Field<&K::fShape, TRSShapeCount, &K::SetShape>("RSLP_Shape", kLayerStored),
        F::Field<&K::fShapeModifier, 0, &K::SetShapeModifier>("RSLP_ShapeModifier", kLayerStored),
    };
    return kFields;
}

std::span<const TRSLayerField> TRSLineLayer::FieldTable() const {
    using K = TRSLineLayer;
    using F = TRSLayerFields;
    // Several entries exist to step over bytes of older records. Version 7001 matches all three
    // reserved entries and skips 8 + 8 + 1 = 17 bytes, while version 8000 skips 8 + 1 = 9 and then
    // reads the old ruler, the margins and the overflow mode. From 9000 on the reserved entries no
    // longer apply, and the curve flag and the stored points come in.
    static const TRSLayerField kFields[] = {
        F::Field<&K::fLineColor, kLayerColorField, &K::SetLineColor>("RSLP_LineColor", kLayerStored),
        F::Field<&K::fLineWidth, kLayerExtentField, &K::SetLineWidth>("RSLP_LineWidth", kLayerStored),
        F::Field<&K::fLineFillColor, kLayerColorField, &K::SetShapeFillColor>("RSLP_LineFillColor", kLayerStored),
        F::Place("Font", [](io_t& io, L_t& L) { io.Font(*static_cast<K&>(L).fFont); }, kLayerStored),
        F::Field<&K::fLabelText, 0, &K::SetLabelText>("RSLP_LabelText", kLayerStored),
        F::Field<&K::fLabelAlignment, TRSAlignmentCount, &K::SetLabelAlignment>("RSLP_LabelAlignment", kLayerStored),
        F::Field<&K::fLabelPosition, TRSLineLabelPosCount, &K::SetLabelPosition>("RSLP_LabelPosition", kLayerStored),
        F::Field<&K::fLabelShape, TRSShapeCount, &K::SetLabelShape>("RSLP_BorderShape", kLayerStored),
        F::Field<&K::fReadOnly, 0, &K::SetReadOnly>("RSLP_ReadOnly", kLayerStored),
        F::Field<&K::fShapeSize, kLayerExtentField, &K::SetShapeSize>("RSLP_LineShapeSize", kLayerStored),
        F::Field<&K::fStartShape, TRSLineEndShapeCount, &K::SetStartShape>("RSLP_LineStartShape", kLayerStored),
        F::Field<&K::fEndShape, TRSLineEndShapeCount, &K::SetEndShape>("RSLP_LineEndShape", kLayerStored),
        F::Field<&K::fCurve, 0, &K::SetCurve>("RSLP_LineCurve", Since(kKindV9000)),
        F::Place(
            "Reserved7001", [](io_t& io, L_t&) { io.Skip(8); }, Between(kKindOld, kKindV7001 + 1)),
        F::Place(
            "Reserved9000", [](io_t& io, L_t&) { io.Skip(8); }, Between(kKindOld, kKindV9000)),
        F::Place(
            "Reserved7001To9000", [](io_t& io, L_t&) { io.Skip(1); }, Between(kKindV7001, kKindV9000)),
        F::Place(
            "RulerBefore10101", [](io_t& io, L_t& L) { TRSLayerFields::OldRuler(io, L); },
            Between(kKindV7004, kKindV10101)),
        F::Field<&K::fLabelHorzMargin, 0, &K::SetLabelHorzMargin>("RSLP_HorzMargin", Since(kKindV8000)),
        F::Field<&K::fLabelVertMargin, 0, &K::SetLabelVertMargin>("RSLP_VertMargin", Since(kKindV8000)),
        F::Field<&K::fTextOverflow, TRSTextOverflowCount, &K::SetTextOverflow>("RSLP_TextOverflow",
                                                                              Since(kKindV8000)),
        F::Place(
            "Points",
            [](io_t& io, L_t& L) {
                // Both ends come first and then the offset rectangle. Records before 9000 have
                // none of these, and the next entry derives the ends instead.
                auto& k = static_cast<K&>(L);
                io.Point(k.fPoints[0]);
                io.Point(k.fPoints[1]);
                io.Rect(k.fOffset);
            },
            Since(kKindV9000)),
        F::Place(
            "PointsBefore9000",
            [](io_t& io, L_t& L) {
                // The points of older records: the line through the box's centre at the
                // layer's angle, reaching the box's edges.
                if (!io.Applying())
                    return;
                auto& k = static_cast<K&>(L);
                // Position, size and angle belong to the common part, which precedes this tail, so
                // they are already set at this point.
                const double x = k.fPosX, y = k.fPosY, w = k.fResizedWidth, h = k.fResizedHeight;
                // The right and bottom edges are rounded from the sums, not from rounded parts: x
                // = 0.4 and w = 10.4 give 11, where rounding first would give 10.
                const TRect box{RecordInt32(Round(x)), RecordInt32(Round(y)), RecordInt32(Round(x + w)),
                                RecordInt32(Round(y + h))};
                TPoint p1, p2;
                GetLineEndsFromAngle(box, RecordInt32(Round(k.fRotate)), p1, p2);
                // All four coordinates at -1 mean that no ends were found. The line then falls
                // back to the box's diagonal: a box at (10, 20) of 100 x 50 gives (10, 20) to
                // (110, 70).
                if (p1.X == -1 && p1.Y == -1 && p2.X == -1 && p2.Y == -1) {
                    k.fPoints = {TDPoint{x, y}, TDPoint{x + w, y + h}};
                } else {
                    k.fPoints = {TDPoint{static_cast<double>(p1.X), static_cast<double>(p1.Y)},
                                 TDPoint{static_cast<double>(p2.X), static_cast<double>(p2.Y)}};
                }
            },
            Between(kKindOld, kKindV9000)),
        F::Place(
            "LayoutPending",
            [](io_t& io, L_t& L) {
                // This entry takes no bytes. It marks the layout as out of date after a load, so
                // that it is worked out again from the values just read.
                if (io.Applying())
                    static_cast<K&>(L).fUpdatePending = true;
            },
            kLayerStored),

        // ---- keys ----
        F::Field<&K::fBorderColor, kLayerColorField, &K::SetLabelBorderColor>("RSLP_LabelColor",
                                                                              kLayerKeyOnly),
        F::Field<&K::fBorderWidth, 0, &K::SetLabelBorderWidth>("RSLP_LabelWidth", kLayerKeyOnly),
        F::Key(
            "RSLP_LinePoints", TRSFieldKind::fkText,
            [](L_t& L) {
                // The ends are given in bitmap coordinates as x0, y0, x1, y1, the same order in
                // which the setter takes them back.
                TRSLineIPoints p;
                static_cast<K&>(L).GetPointEx(p, TRSPointBase::rspbBitmap);
                const int32_t v[] = {p[0].X, p[0].Y, p[1].X, p[1].Y};
                return PropPointsText(v);
            },
            [](L_t& L, S_t V) {
                const std::vector<int32_t> v = ParsePropPoints(V);
                // Fewer than four numbers are refused before the layer is touched. Numbers after
                // the fourth are ignored.
                if (v.size() < 4)
                    throw TRSPropValueError{};
                static_cast<K&>(L).SetLinePointsEx(v[0], v[1], v[2], v[3], false, true);
            }),
        // The border keys: the line and the label border, each value read on its own.
        F::InKey("RSLP_BorderColor", TRSFieldKind::fkColor,
                 [](L_t& L, S_t V) {
                     // One value colours both the line and the label's border. This key can be set
                     // but not read; RSLP_LineColor and RSLP_LabelColor give the two values
                     // separately.
                     static_cast<K&>(L).SetLineColor(PropColor(V));
                     static_cast<K&>(L).SetLabelBorderColor(PropColor(V));
                 }),
        F::InKey("RSLP_BorderWidth", TRSFieldKind::fkInteger,
                 [](L_t& L, S_t V) {
                     // One number goes to both widths, so a value of 5 makes the line and the
                     // label's border 5 wide. To set them apart, RSLP_LineWidth and
                     // RSLP_LabelWidth are used.
                     static_cast<K&>(L).SetLineWidth(PropInt(V));
                     static_cast<K&>(L).SetLabelBorderWidth(PropInt(V));
                 }),
        FontNameKey(),
        FontSizeKey(),
        FontColorKey(),
        F::InKey("RSLP_LineLength", TRSFieldKind::fkInteger,
                 [](L_t& L, S_t V) { static_cast<K&>(L).SetLineLength(PropInt(V)); }),
    };
    return kFields;
}

std::span<const TRSLayerField> TRSPolylineLayer::FieldTable() const {
    using K = TRSPolylineLayer;
    using F = TRSLayerFields;
    static const TRSLayerField kFields[] = {
        F::Place(
            "Points", [](io_t& io, L_t& L) { TRSLayerFields::PolylinePoints(io, L); }, kLayerStored),
        F::Field<&K::fPolylineClosed>("RSLP_PolylineClosed", kLayerStored),
        F::Field<&K::fAutoSize>("RSLP_AutoSize", Since(kKindV8000)),
        F::Key(
            "RSLP_PolylinePoints", TRSFieldKind::fkText,
            [](L_t& L) {
                // The points are written in range units of the box and not in pixels, so the text
                // does not depend on where the layer stands or how large it is. The setter
                // converts them back against the box it finds.
                K& k = static_cast<K&>(L);
                return RangePointsText(k, k.PointCount());
            },
            [](L_t& L, S_t V) {
                // The pairs are read against the box as it stands; the points are cleared,
                // then the pairs read before a bad number (if any) are put in place, in order.
                K& k = static_cast<K&>(L);
                // Pending changes are applied first, because the conversion below reads the
                // position and size fields directly.
                k.Update();
                std::vector<TDPoint> pts;
                bool bad = false;
                // The added comma ends the last number too, so find always succeeds and the loop
                // stops when from reaches the end of the text. An empty piece between two commas
                // counts as a bad number.
                const std::string t = V + ",";
                for (size_t from = 0; from < t.size() && !bad;) {
                    double xy[2] = {0, 0};
                    int32_t got = 0;
                    // One pass reads one x, y pair. The counter got stays below 2 when the text
                    // ends after an x or when a number cannot be read.
                    for (; got < 2 && from < t.size(); ++got) {
                        const size_t comma = t.find(',', from);
                        int32_t v = 0;
                        bad = !TryStrToInt(Trim(std::string_view(t).substr(from, comma - from)), v);
                        if (bad)
                            break;
                        xy[got] = v;
                        from = comma + 1;
                    }
                    // For "1,2,3" the first pass gives the point 1, 2 and the second stops with
                    // got = 1. The 3 is dropped without an error, because bad is still false.
                    if (got < 2)
                        break; // an odd number, or a bad one: the last has no partner
                    // The pair is converted in place from range units to bitmap coordinates.
                    // Height and top are passed before width and left.
                    k.ConvertPointBase(xy[0], xy[1], k.fResizedHeight, k.fResizedWidth, k.fPosY, k.fPosX,
                                       TRSPointBase::rspbRange, TRSPointBase::rspbBitmap);
                    // Repeats are judged after the conversion and against the previous point
                    // alone. Neighbours that fall on the same spot become one, while a last point
                    // equal to the first is kept.
                    if (pts.empty() || pts.back().X != xy[0] || pts.back().Y != xy[1])
                        pts.push_back(TDPoint{xy[0], xy[1]});
                }
                k.ClearAllPoints();
                // The list goes in as a whole and already in bitmap coordinates, so no further
                // conversion against the box is needed.
                k.SetPointsD(pts, static_cast<int32_t>(pts.size()), TRSPointBase::rspbBitmap);
                // The error is raised after the points are set, so the good part stays:
                // "0,0,10,10,x" leaves two points in place and then reports the bad value.
                if (bad)
                    throw TRSPropValueError{};
            }),
    };
    return kFields;
}

std::span<const TRSLayerField> TRSAngleLayer::FieldTable() const {
    using K = TRSAngleLayer;
    using F = TRSLayerFields;
    // The box keys are the inner ("real") box, which the arms span (Part 0 x, 1 y, 2
    // width, 3 height); Read is the common key's value, read first as it always was.
    struct TReal {
        // The array follows the numbering of Part and must match the one in Set. The stored values
        // are doubles and the key gives whole numbers, so 12.6 is read as 13.
        static std::string Get(L_t& L, int32_t Part, int32_t Read) {
            (void)Read;
            K& k = static_cast<K&>(L);
            const double real[] = {k.fRealPosX, k.fRealPosY, k.fRealWidth, k.fRealHeight};
            return PropIntText(Round(real[Part]));
        }
        static void Set(L_t& L, int32_t Part, int32_t Value) {
            K& k = static_cast<K&>(L);
            double* real[] = {&k.fRealPosX, &k.fRealPosY, &k.fRealWidth, &k.fRealHeight};
            // Moving the box leaves the arm lengths and the angle alone, since neither depends on
            // the position.
            if (Part < 2) {
                *real[Part] = Value;
            } else {
                // A size: the arms change their lengths and the angle its value.
                *real[Part] = std::max(Value, 1);
                // Zero lengths and a sweep of -999 stand for values not measured yet. They have to
                // go together with the size, or the old measures would outlive the box they were
                // taken from. A size of 0 or less has been raised to 1 by now.
                k.fLine1Len = k.fLine2Len = 0;
                k.fSweepAngle = -999;
            }
            // The layout is only marked as out of date, so several of these keys can be set in a
            // row without a new layout inside each call.
            k.fUpdatePending = true;
        }
    };
    // The first entry refuses records from kKindOld up to 8004 before any byte of the tail is
    // read, which is why the stored entries after it start at 8005 or later. The four box keys
    // near the end take the place of the common ones and go through TReal, so they show and change
    // the inner box and not the outer one.
    static const TRSLayerField kFields[] = {
        F::Place(
            "Before8005", [](io_t&, L_t&) { throw ERSException(SUnexpectedVersion()); },
            Between(kKindOld, kKindV8005)),
        F::Place(
            "Font", [](io_t& io, L_t& L) { io.Font(*static_cast<K&>(L).fFont); }, Since(kKindV8005)),
        F::Field<&K::fLabelText, 0, &K::SetLabelText>("RSLP_LabelText", Since(kKindV8005)),
        F::Field<&K::fLabelDecimalPlaces>("LabelDecimalPlaces", Since(kKindV8005)),
        F::Field<&K::fAngleMode, TRSAngleModeCount, &K::SetAngleMode>("RSLP_AngleMode", Since(kKindV8005)),
        F::Place(
            "Arms",
            [](io_t& io, L_t& L) {
                // The points, the inner box, the rotation and the offset are stored as one block
                // in this order. The inner box is stored as doubles, although its keys show whole
                // numbers.
                auto& k = static_cast<K&>(L);
                for (TPoint& p : k.fPoints)
                    io.Point(p);
                io.Double(k.fRealPosX);
                io.Double(k.fRealPosY);
                io.Double(k.fRealWidth);
                io.Double(k.fRealHeight);
                io.Double(k.fWasRotate);
                io.Rect(k.fOffset);
            },
            Since(kKindV8005)),
        F::Field<&K::fSweepAngle>("SweepAngle", Since(kKindV10210)),
        F::Place(
            "SweepAngleBefore10210",
            [](io_t& io, L_t& L) {
                // Records from 8005 to 10209 hold no sweep. The marker has it measured from the
                // arms, and no bytes are consumed.
                if (io.Applying())
                    static_cast<K&>(L).fSweepAngle = -999.0; // not measured yet
            },
            Between(kKindV8005, kKindV10210)),
        F::Place(
            "LayoutPending",
            [](io_t& io, L_t& L) {
                auto& k = static_cast<K&>(L);
                if (!io.Applying())
                    return;
                // The arm lengths are not stored, so they are cleared to be measured again. Unlike
                // TReal::Set, this leaves the sweep alone: from 10210 on it has just been read,
                // and for older records the entry above has already marked it.
                k.fLine1Len = k.fLine2Len = 0;
                k.fUpdatePending = true;
            },
            Since(kKindV8005)),

        // ---- keys ----
        F::Key(
            "RSLP_Width", TRSFieldKind::fkInteger, [](L_t& L) { return TReal::Get(L, 2, L.Width()); },
            [](L_t& L, S_t V) { TReal::Set(L, 2, PropInt(V)); }),
        F::Key(
            "RSLP_Height", TRSFieldKind::fkInteger, [](L_t& L) { return TReal::Get(L, 3, L.Height()); },
            [](L_t& L, S_t V) { TReal::Set(L, 3, PropInt(V)); }),
        F::Key(
            "RSLP_PosX", TRSFieldKind::fkInteger, [](L_t& L) { return TReal::Get(L, 0, L.PosX()); },
            [](L_t& L, S_t V) { TReal::Set(L, 0, PropInt(V)); }),
        F::Key(
            "RSLP_PosY", TRSFieldKind::fkInteger, [](L_t& L) { return TReal::Get(L, 1, L.PosY()); },
            [](L_t& L, S_t V) { TReal::Set(L, 1, PropInt(V)); }),
        F::Key(
            "RSLP_AnglePoints", TRSFieldKind::fkText,
            [](L_t& L) { return RangePointsText(static_cast<K&>(L), 3); },
            [](L_t& L, S_t V) {
                const std::vector<int32_t> v = ParsePropPoints(V);
                // Three points need six numbers. The check stands before Clear, so a value that is
                // too short leaves the present arms as they were; numbers after the sixth are
                // ignored.
                if (v.size() < 6)
                    throw TRSPropValueError{};
                const TPoint p[3] = {{v[0], v[1]}, {v[2], v[3]}, {v[4], v[5]}};
                // The old points are cleared first, so the three new ones replace them and are not
                // added to them. They are given in range units, as the getter writes them.
                static_cast<K&>(L).Clear();
                static_cast<K&>(L).SetPoints(p, TRSPointBase::rspbRange);
            }),
        FontNameKey(),
        FontSizeKey(),
        FontColorKey(),
        F::InKey("RSLP_StartAngle", TRSFieldKind::fkNumber,
                 [](L_t& L, S_t V) { static_cast<K&>(L).SetStartAngle(PropFloat(V)); }),
        F::InKey("RSLP_SweepAngle", TRSFieldKind::fkNumber,
                 [](L_t& L, S_t V) { static_cast<K&>(L).SetSweepAngle(PropFloat(V)); }),
        F::InKey("RSLP_EndAngle", TRSFieldKind::fkNumber,
                 [](L_t& L, S_t V) { static_cast<K&>(L).SetEndAngle(PropFloat(V)); }),
        F::InKey("RSLP_InvertAngle", TRSFieldKind::fkBoolean,
                 [](L_t& L, S_t) { static_cast<K&>(L).InvertAngle(); }),
        F::InKey("RSLP_IncreaseAngle", TRSFieldKind::fkInteger,
                 [](L_t& L, S_t V) {
                     // The step is a whole number added to the present sweep: 15 on a sweep of 30
                     // passes 45 to the setter. RSLP_SweepAngle takes the angle itself and accepts
                     // fractions.
                     K& k = static_cast<K&>(L);
                     k.SetSweepAngle(k.SweepAngle() + PropInt(V));
                 }),
        F::InKey("RSLP_DecreaseAngle", TRSFieldKind::fkInteger,
                 [](L_t& L, S_t V) {
                     // The counterpart of the key above: 15 on a sweep of 30 passes 15, and a
                     // negative step widens the angle.
                     K& k = static_cast<K&>(L);
                     k.SetSweepAngle(k.SweepAngle() - PropInt(V));
                 }),
    };
    return kFields;
}

std::span<const TRSLayerField> TRSTextLayer::FieldTable() const {
    using K = TRSTextLayer;
    using F = TRSLayerFields;
    // Entries joined the record at 8000, 8002, 8006 and 9025, each at its place in the byte order
    // and not at the end. A record of version 8000 thus has word wrap, margins, overflow mode and
    // the old ruler, but no rich text, no border rotation and no text offsets. The keys RSLP_Text
    // and RSLP_RichText escape line breaks on the way out and restore them on the way in.
    // RSLP_SizeToFit acts whatever its value is.
    static const TRSLayerField kFields[] = {
        F::Place(
            "Text", [](io_t& io, L_t& L) { io.Text(static_cast<K&>(L).fText); }, kLayerStored),
        F::Place(
            "RichText", [](io_t& io, L_t& L) { io.Text(static_cast<K&>(L).fRichText); }, Since(kKindV8006)),
        F::Field<&K::fEnableFormatting>("RSLP_EnableFormatting", Since(kKindV8006)),
        F::Place(
            "NoFormattingBefore8006",
            [](io_t& io, L_t& L) {
                // Records before 8006 hold plain text and no formatting flag. Formatting is
                // switched off for them, so that a value the layer had before the load cannot
                // remain in force.
                if (io.Applying())
                    static_cast<K&>(L).fEnableFormatting = false;
            },
            Between(kKindOld, kKindV8006)),
        F::Field<&K::fBorderShape, TRSShapeCount, &K::SetBorderShape>("RSLP_BorderShape", kLayerStored),
        F::Place(
            "Font", [](io_t& io, L_t& L) { io.Font(*static_cast<K&>(L).fFont); }, kLayerStored),
        F::Field<&K::fAutoSize, 0, &K::SetAutoSize>("RSLP_AutoSize", kLayerStored),
        F::Field<&K::fReadOnly, 0, &K::SetReadOnly>("RSLP_ReadOnly", kLayerStored),
        F::Field<&K::fAlignment, TRSAlignmentCount>("RSLP_TextAlignment", kLayerStored),
        F::Field<&K::fLayout, TRSLayoutCount>("RSLP_TextLayout", kLayerStored),
        F::Field<&K::fWordWrap>("RSLP_WordWrap", Since(kKindV8000)),
        F::Field<&K::fHorzMargin, 0, &K::SetHorzMargin>("RSLP_HorzMargin", Since(kKindV8000)),
        F::Field<&K::fVertMargin, 0, &K::SetVertMargin>("RSLP_VertMargin", Since(kKindV8000)),
        F::Field<&K::fTextOverflow, TRSTextOverflowCount, &K::SetTextOverflow>("RSLP_TextOverflow",
                                                                               Since(kKindV8000)),
        F::Place(
            "RulerBefore10101", [](io_t& io, L_t& L) { TRSLayerFields::OldRuler(io, L); },
            Between(kKindV8000, kKindV10101)),
        F::Field<&K::fBorderRotate>("RSLP_BorderRotate", Since(kKindV8002)),
        F::Field<&K::fTextOffsetX>("RSLP_TextOffsetX", Since(kKindV9025)),
        F::Field<&K::fTextOffsetY>("RSLP_TextOffsetY", Since(kKindV9025)),

        // ---- keys ----
        F::Key(
            "RSLP_Text", TRSFieldKind::fkText,
            [](L_t& L) { return EscapePropLineBreaks(static_cast<K&>(L).Text()); },
            [](L_t& L, S_t V) { static_cast<K&>(L).SetText(UnescapePropLineBreaks(V)); }),
        F::Key(
            "RSLP_RichText", TRSFieldKind::fkText,
            [](L_t& L) { return EscapePropLineBreaks(static_cast<K&>(L).RichText()); },
            [](L_t& L, S_t V) { static_cast<K&>(L).SetRichText(UnescapePropLineBreaks(V)); }),
        FontNameKey(),
        FontSizeKey(),
        FontColorKey(),
        F::InKey("RSLP_SizeToFit", TRSFieldKind::fkBoolean,
                 [](L_t& L, S_t) { static_cast<K&>(L).SizeToText(false); }),
    };
    return kFields;
}

} // namespace rs
