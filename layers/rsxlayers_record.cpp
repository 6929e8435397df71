// Layer records: the stored form of one layer (a size-prefixed common part and a tail per
// kind), written and read through one table of fields with the record versions that hold
// each of them. The same table reads the legacy records of the oldest layer files, whose
// header versions (below LayerRecordOldestVersion) never meet the record versions.
//
// Reading runs the table twice over the record: a check pass that reads every field into
// nothing (counts and lengths checked against the bytes the record has left, an image
// layer's pixels decoded into a bitmap of their own), then, only when the whole record
// holds, the pass that applies the fields. A bad record therefore changes nothing.
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "classes.h"
#include "graphics.h"
#include "rastrumio.h"
#include "rsformats.h"
#include "rsgdiplus.h"
#include "rsgeometry.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rsstreamrecords.h"
#include "rsxbitmaps_raw.h"
#include "rsxlayers_angle.h"
#include "rsxlayers_image.h"
#include "rsxlayers_layer.h"
#include "rsxlayers_line.h"
#include "rsxlayers_polyline.h"
#include "rsxlayers_shape.h"
#include "rsxlayers_text.h"
#include "zcompress.h"

namespace rs {

namespace {

// Versions at which fields joined the record or changed form.
constexpr int32_t kRecV7001 = 7001;
constexpr int32_t kRecV7004 = 7004;
constexpr int32_t kRecV8000 = 8000;
constexpr int32_t kRecV8002 = 8002;
constexpr int32_t kRecV8003 = 8003;
constexpr int32_t kRecV8005 = 8005;
constexpr int32_t kRecV8006 = 8006;
constexpr int32_t kRecV9000 = 9000;
constexpr int32_t kRecV9025 = 9025;
constexpr int32_t kRecV10210 = 10210;
constexpr int32_t kRecV9010 = 9010;
constexpr int32_t kRecV10000 = 10000;
constexpr int32_t kRecV10100 = 10100;
constexpr int32_t kRecV10101 = 10101;
// Versions 10311 to this one are newer records; anything else out of range is damage.
constexpr int32_t kRecNewestKnownFuture = 50000;
// Every version the table knows: legacy header versions lie below the record versions.
constexpr int32_t kRecAnyVersion = std::numeric_limits<int32_t>::max();

// The largest coordinate, size or real a record may hold.
constexpr int32_t kRecCoordLimit = 1 << 28;
// The largest font height, line width or end-shape size: the layout multiplies them into
// margins, which must stay within the coordinate limit for the record to read back.
constexpr int32_t kRecExtentLimit = 1 << 16;

// Image data forms of the image tail and of legacy records.
constexpr int32_t kImageRawZlib = -1;
constexpr int32_t kImageRaw = -2;

// The little-endian Int32 at byte At of B.
int32_t RecordLEInt32(const std::string& B, size_t At) {
    uint32_t v = 0;
    for (size_t i = 4; i-- > 0;)
        v = v << 8 | static_cast<uint8_t>(B[At + i]);
    return static_cast<int32_t>(v);
}

[[noreturn]] void RaiseRecordCorrupted() {
    throw ERSException(SRSNFileCorrupted());
}

int32_t RecordInt32(double V) {
    return static_cast<int32_t>(std::clamp<int64_t>(V == V ? static_cast<int64_t>(V) : 0,
                                                    std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

} // namespace

// Which part of a record a field belongs to.
enum class TRSRecordPart : uint8_t { rpLegacy = 0, rpCommon = 1, rpTail = 2 };

// One stream of one record, in one of three modes. Writing stores the layer's values;
// checking reads every field and keeps nothing; applying reads into the layer. Every read
// is bounded by the record's end: a field, count or length that reaches past it raises
// "RSN File has been corrupted" before anything is allocated.
class TRSLayerRecordIO {
  public:
    enum class TMode : uint8_t { Write, Check, Apply };

    TRSLayerRecordIO(TStream& Stream, TMode Mode, int32_t Version, int64_t End)
        : fS(Stream), fMode(Mode), fVersion(Version), fEnd(End) {}

    TStream& Stream() { return fS; }
    TMode Mode() const { return fMode; }
    bool Writing() const { return fMode == TMode::Write; }
    bool Applying() const { return fMode == TMode::Apply; }
    int32_t Version() const { return fVersion; }
    int64_t End() const { return fEnd; }
    // Bytes the record has left after the stream's position.
    int64_t Left() { return fEnd - fS.Position(); }
    // Raises when fewer than Count bytes are left (or Count is negative).
    void Need(int64_t Count) {
        if (Count < 0 || Count > Left())
            RaiseRecordCorrupted();
    }
    void Skip(int64_t Count) {
        if (Writing())
            return;
        Need(Count);
        fS.Seek(Count, TSeekOrigin::soCurrent);
    }

    // ---- fields of the layer (applied only in the applying pass) ----
    void Int32(int32_t& V) { Io(V, false); }
    // A coordinate or size in pixels: beyond +-2^28 (no picture is that large) is damage.
    void Coord(int32_t& V) {
        int32_t v = V;
        Io(v, true);
        if (!Writing() && (v > kRecCoordLimit || v < -kRecCoordLimit))
            RaiseRecordCorrupted();
        if (Applying())
            V = v;
    }
    // A font height, line width or shape size: beyond +-2^16 is damage.
    void Extent(int32_t& V) {
        int32_t v = V;
        Io(v, true);
        if (!Writing() && (v > kRecExtentLimit || v < -kRecExtentLimit))
            RaiseRecordCorrupted();
        if (Applying())
            V = v;
    }
    // Every real of a record is finite and within +-2^28: others are damage, which the
    // geometry that follows could not take.
    void Double(double& V) { Io(V, false); }
    void Bool(bool& V) { Io(V, false); }
    // An enumeration stored as a byte; an ordinal of Count or more keeps the field's value.
    template <class E> void Enum(E& V, int32_t Count) {
        uint8_t b = static_cast<uint8_t>(V);
        Io(b, true);
        if (Applying() && b < Count)
            V = static_cast<E>(b);
    }
    void Guid(TGUID& G) {
        uint8_t b[16];
        if (Writing()) {
            PutGuid(G, b);
            fS.WriteBuffer(b, 16);
            return;
        }
        Need(16);
        fS.ReadBuffer(b, 16);
        if (Applying())
            G = GetGuid(b);
    }
    // The Unicode string form; the 8-bit form with Ansi (legacy records).
    void Text(std::string& V, bool Ansi = false) {
        if (Writing())
            return Ansi ? WriteAnsiStringToStream(fS, V) : WriteStringToStream(fS, V);
        const int32_t n = PeekCount(Ansi ? 1 : 2, 0);
        (void)n;
        std::string s;
        if (Ansi)
            ReadAnsiStringFromStream(fS, s);
        else
            ReadStringFromStream(fS, s);
        if (Applying())
            V = std::move(s);
    }
    void Font(TFont& F) {
        if (Writing()) {
            TRSFontRecord r{F.Name(), F.Charset(), F.Color(), F.Height(), F.Style()};
            return WriteFontToStream(fS, r);
        }
        PeekCount(2, 10);
        TRSFontRecord r;
        ReadFontFromStream(fS, r);
        if (r.Height > kRecExtentLimit || r.Height < -kRecExtentLimit)
            RaiseRecordCorrupted();
        if (Applying()) {
            F.SetName(r.Name);
            F.SetCharset(r.Charset);
            F.SetColor(r.Color);
            F.SetHeight(r.Height);
            F.SetStyle(r.Style);
        }
    }
    // The soft-shadow form with its colour: offsets as Doubles or (older records) Int32.
    void Shadow(TRSVSoftShadow& V, bool Doubles) {
        if (Writing())
            return V.WriteToStream(fS, Doubles, true);
        Need(Doubles ? 32 : 24);
        TRSVSoftShadow s;
        s.ReadFromStream(fS, Doubles, true);
        if (Applying()) {
            V.Enabled = s.Enabled;
            V.Radius = s.Radius;
            V.SetOffsetXD(s.OffsetXD());
            V.SetOffsetYD(s.OffsetYD());
            V.Intensity = s.Intensity;
            V.ShadowColor = s.ShadowColor;
        }
    }
    // Int32 count, then that many bytes.
    void Bytes(std::vector<uint8_t>& V) {
        int32_t n = static_cast<int32_t>(V.size());
        Local(n);
        if (Writing()) {
            if (n > 0)
                fS.WriteBuffer(V.data(), n);
            return;
        }
        if (n < 0)
            RaiseRecordCorrupted();
        Need(n);
        std::string raw = n > 0 ? ReadStreamBytes(fS, n) : std::string();
        if (Applying())
            V.assign(raw.begin(), raw.end());
    }

    void Rect(TRect& R) {
        Coord(R.Left);
        Coord(R.Top);
        Coord(R.Right);
        Coord(R.Bottom);
    }
    void Point(TPoint& P) {
        Coord(P.X);
        Coord(P.Y);
    }
    void Point(TDPoint& P) {
        Double(P.X);
        Double(P.Y);
    }

    // ---- values the field routine keeps itself (read in every reading pass) ----
    template <class T> void Local(T& V) { Io(V, true); }

    // An image layer's pixels decoded by the check pass, put in place by the applying one.
    std::unique_ptr<TRSBitmap> StagedBitmap;
    // Writing: the image data form chosen for the record and whether pixels are left out.
    // Reading a legacy record: the layer file's image data form.
    int32_t ImageFormat = 0;
    bool MetaOnly = false;

  private:
    template <class T> void Io(T& V, bool Always) {
        if (Writing())
            return Put(V);
        Need(sizeof(T) == 1 ? 1 : static_cast<int64_t>(sizeof(T)));
        T v = Get(V);
        if constexpr (std::is_same_v<T, double>)
            if (!(v >= -kRecCoordLimit && v <= kRecCoordLimit))
                RaiseRecordCorrupted();
        if (Always || Applying())
            V = v;
    }
    void Put(int32_t V) { WriteInt32LE(fS, V); }
    void Put(uint8_t V) { WriteByte(fS, V); }
    void Put(bool V) { WriteByte(fS, V ? 1 : 0); }
    void Put(double V) { WriteDoubleLE(fS, V); }
    void Put(int64_t V) { WriteInt64LE(fS, V); }
    int32_t Get(int32_t) { return ReadInt32LE(fS); }
    uint8_t Get(uint8_t) { return ReadByte(fS); }
    bool Get(bool) { return ReadByte(fS) != 0; }
    double Get(double) { return ReadDoubleLE(fS); }
    int64_t Get(int64_t) { return ReadInt64LE(fS); }

    // Reads the Int32 count at the position without consuming it and checks that the
    // count's UnitSize-byte units and Extra bytes after them fit; a negative count is damage.
    int32_t PeekCount(int32_t UnitSize, int32_t Extra) {
        Need(4);
        const int32_t n = ReadInt32LE(fS);
        fS.Seek(-4, TSeekOrigin::soCurrent);
        if (n < 0)
            RaiseRecordCorrupted();
        Need(4 + static_cast<int64_t>(n) * UnitSize + Extra);
        return n;
    }
    static void PutGuid(const TGUID& G, uint8_t* b) {
        for (int i = 0; i < 4; ++i)
            b[i] = static_cast<uint8_t>(G.D1 >> (8 * i));
        b[4] = static_cast<uint8_t>(G.D2);
        b[5] = static_cast<uint8_t>(G.D2 >> 8);
        b[6] = static_cast<uint8_t>(G.D3);
        b[7] = static_cast<uint8_t>(G.D3 >> 8);
        std::memcpy(b + 8, G.D4, 8);
    }
    static TGUID GetGuid(const uint8_t* b) {
        TGUID G;
        G.D1 = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        G.D2 = static_cast<uint16_t>(b[4] | b[5] << 8);
        G.D3 = static_cast<uint16_t>(b[6] | b[7] << 8);
        std::memcpy(G.D4, b + 8, 8);
        return G;
    }

    TStream& fS;
    TMode fMode;
    int32_t fVersion;
    int64_t fEnd;
};

// One field (or group of fields that go together) of the record table.
struct TRSLayerRecordField {
    TRSRecordPart Part;
    uint8_t Kinds; // bit i: TRSLayerKind ordinal i
    int32_t Since;
    int32_t Before;
    void (*Io)(TRSLayerRecordIO& io, TRSLayer& L);
};

// The record table and the walks over it (a friend of the layer classes).
struct TRSLayerRecordAccess {
    static std::span<const TRSLayerRecordField> Fields();
    // Runs the fields of Part that a record of the io's version holds for L's kind.
    static void Walk(TRSLayerRecordIO& io, TRSLayer& L, TRSRecordPart Part) {
        const uint8_t bit = static_cast<uint8_t>(1u << static_cast<uint8_t>(L.fKind));
        for (const TRSLayerRecordField& f : Fields())
            if (f.Part == Part && (f.Kinds & bit) && io.Version() >= f.Since && io.Version() < f.Before)
                f.Io(io, L);
    }
    static void WriteHeader(TStream& S, TRSLayer& L, int64_t Start);
    static int64_t PatchSize(TStream& S, TRSLayer& L, int64_t Start);
    static int32_t ReadHeader(TStream& S, TRSLayer& L, int64_t& End);
    static void ReadChecked(TStream& S, TRSLayer& L, int64_t Start, int64_t End, int32_t Version,
                            bool TailToo);
    static void ImageTail(TRSLayerRecordIO& io, TRSLayer& L);
    static void PolylinePoints(TRSLayerRecordIO& io, TRSLayer& L);
    static void OldRuler(TRSLayerRecordIO& io, TRSLayer& L);
    static void LegacyImage(TRSLayerRecordIO& io, TRSLayer& L);
    static void DecodeImageData(TRSLayerRecordIO& io, TRSLayer& L, int32_t Format, int64_t Count);
    static void WriteImageData(TRSLayerRecordIO& io, TRSLayer& L, int32_t Format);
};

namespace {

constexpr uint8_t RecordKindBit(TRSLayerKind K) {
    return static_cast<uint8_t>(1u << static_cast<uint8_t>(K));
}
constexpr uint8_t kRecAllKinds = (1u << TRSLayerKindCount) - 1;

// The old gradient enumeration of records below 10000: 8 was "none", every other value
// one below today's.
TRSGDIPlusGradient RecordOldGradient(uint8_t B) {
    if (B == 8 || B + 1 >= TRSGDIPlusGradientCount)
        return TRSGDIPlusGradient::gpgNone;
    return static_cast<TRSGDIPlusGradient>(B + 1);
}

// The legacy header version at which each optional field joined.
constexpr int32_t kLegV3 = 3, kLegV4 = 4, kLegV6 = 6, kLegV7 = 7, kLegV8 = 8, kLegV9 = 9;

// Shorthands for the table.
constexpr TRSRecordPart kRecCommon = TRSRecordPart::rpCommon;
constexpr TRSRecordPart kRecTail = TRSRecordPart::rpTail;
constexpr TRSRecordPart kRecLegacy = TRSRecordPart::rpLegacy;
constexpr int32_t kRecOld = LayerRecordOldestVersion;
constexpr int32_t kRecEnd = LayerRecordVersion + 1;

} // namespace

std::span<const TRSLayerRecordField> TRSLayerRecordAccess::Fields() {
    using io_t = TRSLayerRecordIO;
    using L_t = TRSLayer;
    static const TRSLayerRecordField kFields[] = {
        // ---- the common part (after size, version and kind) ----
        {kRecCommon, kRecAllKinds, kRecOld, kRecEnd, [](io_t& io, L_t& L) { io.Guid(L.fGuid); }},
        {kRecCommon, kRecAllKinds, kRecOld, kRecEnd,
         [](io_t& io, L_t& L) {
             int32_t w = RecordInt32(Round(L.fResizedWidth)), h = RecordInt32(Round(L.fResizedHeight));
             io.Coord(w);
             io.Coord(h);
             if (io.Applying()) {
                 L.fResizedWidth = w;
                 L.fResizedHeight = h;
             }
             io.Bool(L.fVisible);
             io.Bool(L.fVisibleBox);
             io.Bool(L.fSelectable);
             io.Int32(L.fTransparency);
             io.Double(L.fOpacity);
         }},
        {kRecCommon, kRecAllKinds, kRecV8003, kRecEnd, [](io_t& io, L_t& L) { io.Double(L.fFillOpacity); }},
        {kRecCommon, kRecAllKinds, kRecOld, kRecEnd,
         [](io_t& io, L_t& L) {
             int32_t x = RecordInt32(Trunc(L.fPosX)), y = RecordInt32(Trunc(L.fPosY));
             io.Coord(x);
             io.Coord(y);
             if (io.Applying()) {
                 L.fPosX = x;
                 L.fPosY = y;
             }
             TRect box = io.Writing() ? L.ClientAreaBox() : L.fClientAreaBox;
             io.Int32(box.Left);
             io.Int32(box.Top);
             io.Int32(box.Right);
             io.Int32(box.Bottom);
             if (io.Applying())
                 L.fClientAreaBox = box;
             io.Bool(L.fCropped);
             io.Bool(L.fLocked);
             io.Enum(L.fOperation, TRSRenderOperationCount);
             io.Bytes(L.fUserData);
             io.Text(L.fName);
         }},
        {kRecCommon, kRecAllKinds, kRecV10100, kRecEnd, [](io_t& io, L_t& L) { io.Text(L.fHint); }},
        {kRecCommon, kRecAllKinds, kRecV10000, kRecEnd, [](io_t& io, L_t& L) { io.Text(L.fURL); }},
        {kRecCommon, kRecAllKinds, kRecOld, kRecEnd, [](io_t& io, L_t& L) { io.Bool(L.fIsMask); }},
        {kRecCommon, kRecAllKinds, kRecV8003, kRecEnd, [](io_t& io, L_t& L) { io.Bool(L.fMaskInverted); }},
        {kRecCommon, kRecAllKinds, kRecOld, kRecEnd,
         [](io_t& io, L_t& L) {
             io.Bool(L.fDrawOuter);
             io.Double(L.fRotate);
             io.Double(L.fRotateCenterX);
             io.Double(L.fRotateCenterY);
         }},
        {kRecCommon, kRecAllKinds, kRecV9000, kRecEnd,
         [](io_t& io, L_t& L) { io.Enum(L.fFlip, TFlipDirCount); }},
        {kRecCommon, kRecAllKinds, kRecOld, kRecEnd,
         [](io_t& io, L_t& L) {
             io.Int32(L.fAlphaEdgeFeathering);
             io.Bool(L.fSelected);
             io.Int32(L.fGroupIndex);
             io.Bool(L.fAspectRatioLocked);
             io.Bool(L.fAntiAlias);
             io.Double(L.fOriginalAspectRatio);
         }},
        {kRecCommon, kRecAllKinds, kRecV7001, kRecEnd, [](io_t& io, L_t& L) { io.Int32(L.fTag); }},
        {kRecCommon, kRecAllKinds, kRecOld, kRecEnd,
         [](io_t& io, L_t& L) {
             io.Int32(L.fBorderColor);
             io.Int32(L.fBorderWidth);
             io.Int32(L.fFillColor);
             io.Int32(L.fFillColor2);
         }},
        {kRecCommon, kRecAllKinds, kRecV10000, kRecEnd,
         [](io_t& io, L_t& L) { io.Enum(L.fFillGradient, TRSGDIPlusGradientCount); }},
        {kRecCommon, kRecAllKinds, kRecOld, kRecV10000,
         [](io_t& io, L_t& L) {
             uint8_t b = 0;
             io.Local(b);
             if (io.Applying())
                 L.fFillGradient = RecordOldGradient(b);
         }},
        {kRecCommon, kRecAllKinds, kRecV10101, kRecEnd,
         [](io_t& io, L_t& L) { io.Shadow(*L.fSoftShadow, true); }},
        {kRecCommon, kRecAllKinds, kRecOld, kRecV10101,
         [](io_t& io, L_t& L) { io.Shadow(*L.fSoftShadow, false); }},
        {kRecCommon, kRecAllKinds, kRecV9010, kRecEnd,
         [](io_t& io, L_t& L) { io.Shadow(*L.fInnerGlow, io.Version() >= kRecV10101); }},
        {kRecCommon, kRecAllKinds, kRecV10000, kRecEnd,
         [](io_t& io, L_t& L) {
             TRSCanvasTextStyling& t = *L.fTextStyling;
             int32_t w = t.BorderWidth();
             io.Int32(w);
             io.Int32(t.BorderColor);
             io.Enum(t.BorderLineJoin, TRSCanvasPenLineJoinCount);
             io.Int32(t.FillTransparency1);
             io.Int32(t.FillTransparency2);
             io.Int32(t.FillColor2);
             io.Enum(t.FillGradient, TRSGDIPlusGradientCount);
             if (io.Applying())
                 t.SetBorderWidth(w);
         }},
        {kRecCommon, kRecAllKinds, kRecV10101, kRecEnd,
         [](io_t& io, L_t& L) {
             io.Enum(L.fRulerMode, TRSRulerModeCount);
             io.Enum(L.fRulerUnits, TRSUnitsCount);
         }},
        {kRecCommon, kRecAllKinds, LayerRecordVersion, kRecEnd, [](io_t& io, L_t& L) { io.Bool(L.fScaled); }},
        {kRecCommon, kRecAllKinds, kRecOld, LayerRecordVersion,
         [](io_t& io, L_t& L) {
             if (io.Applying())
                 L.fScaled = true;
         }},

        // ---- the image layer's tail ----
        {kRecTail, RecordKindBit(TRSLayerKind::rslkImage), kRecOld, kRecEnd,
         &TRSLayerRecordAccess::ImageTail},

        // ---- the shape layer's tail ----
        {kRecTail, RecordKindBit(TRSLayerKind::rslkShape), kRecOld, kRecEnd,
         [](io_t& io, L_t& L) {
             auto& k = static_cast<TRSShapeLayer&>(L);
             io.Enum(k.fShape, TRSShapeCount);
             io.Int32(k.fShapeModifier);
         }},

        // ---- the line layer's tail ----
        {kRecTail, RecordKindBit(TRSLayerKind::rslkLine), kRecOld, kRecEnd,
         [](io_t& io, L_t& L) {
             auto& k = static_cast<TRSLineLayer&>(L);
             io.Int32(k.fLineColor);
             io.Extent(k.fLineWidth);
             io.Int32(k.fLineFillColor);
             io.Font(*L.fFont);
             io.Text(k.fLabelText);
             io.Enum(k.fLabelAlignment, TRSAlignmentCount);
             io.Enum(k.fLabelPosition, TRSLineLabelPosCount);
             io.Enum(k.fLabelShape, TRSShapeCount);
             io.Bool(k.fReadOnly);
             io.Extent(k.fShapeSize);
             io.Enum(k.fStartShape, TRSLineEndShapeCount);
             io.Enum(k.fEndShape, TRSLineEndShapeCount);
         }},
        {kRecTail, RecordKindBit(TRSLayerKind::rslkLine), kRecV9000, kRecEnd,
         [](io_t& io, L_t& L) { io.Double(static_cast<TRSLineLayer&>(L).fCurve); }},
        {kRecTail, RecordKindBit(TRSLayerKind::rslkLine), kRecOld, kRecV7001 + 1, [](io_t& io, L_t&) { io.Skip(8); }},
        {kRecTail, RecordKindBit(TRSLayerKind::rslkLine), kRecOld, kRecV9000, [](io_t& io, L_t&) { io.Skip(8); }},
        {kRecTail, RecordKindBit(TRSLayerKind::rslkLine), kRecV7001, kRecV9000, [](io_t& io, L_t&) { io.Skip(1); }},
        {kRecTail, RecordKindBit(TRSLayerKind::rslkLine), kRecV7004, kRecV10101, &TRSLayerRecordAccess::OldRuler},
        {kRecTail, RecordKindBit(TRSLayerKind::rslkLine), kRecV8000, kRecEnd,
         [](io_t& io, L_t& L) {
             auto& k = static_cast<TRSLineLayer&>(L);
             io.Double(k.fLabelHorzMargin);
             io.Double(k.fLabelVertMargin);
             io.Enum(k.fTextOverflow, TRSTextOverflowCount);
         }},
        {kRecTail, RecordKindBit(TRSLayerKind::rslkLine), kRecV9000, kRecEnd,
         [](io_t& io, L_t& L) {
             auto& k = static_cast<TRSLineLayer&>(L);
             io.Point(k.fPoints[0]);
             io.Point(k.fPoints[1]);
             io.Rect(k.fOffset);
         }},
        {kRecTail, RecordKindBit(TRSLayerKind::rslkLine), kRecOld, kRecV9000,
         [](io_t& io, L_t& L) {
             // The points of older records: the line through the box's centre at the
             // layer's angle, reaching the box's edges.
             if (!io.Applying())
                 return;
             auto& k = static_cast<TRSLineLayer&>(L);
             const double x = L.fPosX, y = L.fPosY, w = L.fResizedWidth, h = L.fResizedHeight;
             const TRect box{RecordInt32(Round(x)), RecordInt32(Round(y)), RecordInt32(Round(x + w)),
                             RecordInt32(Round(y + h))};
             TPoint p1, p2;
             GetLineEndsFromAngle(box, RecordInt32(Round(L.fRotate)), p1, p2);
             if (p1.X == -1 && p1.Y == -1 && p2.X == -1 && p2.Y == -1) {
                 k.fPoints = {TDPoint{x, y}, TDPoint{x + w, y + h}};
             } else {
                 k.fPoints = {TDPoint{static_cast<double>(p1.X), static_cast<double>(p1.Y)},
                              TDPoint{static_cast<double>(p2.X), static_cast<double>(p2.Y)}};
             }
         }},
        {kRecTail, RecordKindBit(TRSLayerKind::rslkLine), kRecOld, kRecEnd,
         [](io_t& io, L_t& L) {
             if (io.Applying())
                 static_cast<TRSLineLayer&>(L).fUpdatePending = true;
         }},

        // ---- the polyline layer's tail ----
        {kRecTail, RecordKindBit(TRSLayerKind::rslkPolyline), kRecOld, kRecEnd, &TRSLayerRecordAccess::PolylinePoints},
        {kRecTail, RecordKindBit(TRSLayerKind::rslkPolyline), kRecOld, kRecEnd,
         [](io_t& io, L_t& L) { io.Bool(static_cast<TRSPolylineLayer&>(L).fPolylineClosed); }},
        {kRecTail, RecordKindBit(TRSLayerKind::rslkPolyline), kRecV8000, kRecEnd,
         [](io_t& io, L_t& L) { io.Bool(static_cast<TRSPolylineLayer&>(L).fAutoSize); }},

        // ---- the angle layer's tail ----
        {kRecTail, RecordKindBit(TRSLayerKind::rslkAngle), kRecOld, kRecV8005,
         [](io_t&, L_t&) { throw ERSException(SUnexpectedVersion()); }},
        {kRecTail, RecordKindBit(TRSLayerKind::rslkAngle), kRecV8005, kRecEnd,
         [](io_t& io, L_t& L) {
             auto& k = static_cast<TRSAngleLayer&>(L);
             io.Font(*L.fFont);
             io.Text(k.fLabelText);
             io.Int32(k.fLabelDecimalPlaces);
             io.Enum(k.fAngleMode, TRSAngleModeCount);
             for (TPoint& p : k.fPoints)
                 io.Point(p);
             io.Double(k.fRealPosX);
             io.Double(k.fRealPosY);
             io.Double(k.fRealWidth);
             io.Double(k.fRealHeight);
             io.Double(k.fWasRotate);
             io.Rect(k.fOffset);
         }},
        {kRecTail, RecordKindBit(TRSLayerKind::rslkAngle), kRecV10210, kRecEnd,
         [](io_t& io, L_t& L) { io.Double(static_cast<TRSAngleLayer&>(L).fSweepAngle); }},
        {kRecTail, RecordKindBit(TRSLayerKind::rslkAngle), kRecV8005, kRecV10210,
         [](io_t& io, L_t& L) {
             if (io.Applying())
                 static_cast<TRSAngleLayer&>(L).fSweepAngle = -999.0; // not measured yet
         }},
        {kRecTail, RecordKindBit(TRSLayerKind::rslkAngle), kRecV8005, kRecEnd,
         [](io_t& io, L_t& L) {
             auto& k = static_cast<TRSAngleLayer&>(L);
             if (!io.Applying())
                 return;
             k.fLine1Len = k.fLine2Len = 0;
             k.fUpdatePending = true;
         }},

        // ---- the text layer's tail ----
        {kRecTail, RecordKindBit(TRSLayerKind::rslkText), kRecOld, kRecEnd,
         [](io_t& io, L_t& L) { io.Text(static_cast<TRSTextLayer&>(L).fText); }},
        {kRecTail, RecordKindBit(TRSLayerKind::rslkText), kRecV8006, kRecEnd,
         [](io_t& io, L_t& L) {
             auto& k = static_cast<TRSTextLayer&>(L);
             io.Text(k.fRichText);
             io.Bool(k.fEnableFormatting);
         }},
        {kRecTail, RecordKindBit(TRSLayerKind::rslkText), kRecOld, kRecV8006,
         [](io_t& io, L_t& L) {
             if (io.Applying())
                 static_cast<TRSTextLayer&>(L).fEnableFormatting = false;
         }},
        {kRecTail, RecordKindBit(TRSLayerKind::rslkText), kRecOld, kRecEnd,
         [](io_t& io, L_t& L) {
             auto& k = static_cast<TRSTextLayer&>(L);
             io.Enum(k.fBorderShape, TRSShapeCount);
             io.Font(*L.fFont);
             io.Bool(k.fAutoSize);
             io.Bool(k.fReadOnly);
             io.Enum(k.fAlignment, TRSAlignmentCount);
             io.Enum(k.fLayout, TRSLayoutCount);
         }},
        {kRecTail, RecordKindBit(TRSLayerKind::rslkText), kRecV8000, kRecEnd,
         [](io_t& io, L_t& L) {
             auto& k = static_cast<TRSTextLayer&>(L);
             io.Bool(k.fWordWrap);
             io.Double(k.fHorzMargin);
             io.Double(k.fVertMargin);
             io.Enum(k.fTextOverflow, TRSTextOverflowCount);
         }},
        {kRecTail, RecordKindBit(TRSLayerKind::rslkText), kRecV8000, kRecV10101, &TRSLayerRecordAccess::OldRuler},
        {kRecTail, RecordKindBit(TRSLayerKind::rslkText), kRecV8002, kRecEnd,
         [](io_t& io, L_t& L) { io.Double(static_cast<TRSTextLayer&>(L).fBorderRotate); }},
        {kRecTail, RecordKindBit(TRSLayerKind::rslkText), kRecV9025, kRecEnd,
         [](io_t& io, L_t& L) {
             auto& k = static_cast<TRSTextLayer&>(L);
             io.Double(k.fTextOffsetX);
             io.Double(k.fTextOffsetY);
         }},

        // ---- legacy records (layer-file header versions below the record versions) ----
        {kRecLegacy, kRecAllKinds, 0, kRecOld,
         [](io_t& io, L_t& L) {
             io.Bool(L.fVisible);
             io.Bool(L.fVisibleBox);
             io.Int32(L.fTransparency);
         }},
        {kRecLegacy, kRecAllKinds, kLegV7, kRecOld, [](io_t& io, L_t& L) { io.Double(L.fOpacity); }},
        {kRecLegacy, kRecAllKinds, 0, kRecOld,
         [](io_t& io, L_t& L) {
             int32_t x = 0, y = 0;
             io.Local(x);
             io.Local(y);
             if (io.Applying()) {
                 L.fPosX = x;
                 L.fPosY = y;
                 L.fClientAreaBox = {};
             }
             io.Bool(L.fCropped);
             io.Bool(L.fLocked);
             io.Bool(L.fMagnify.Enabled);
             io.Double(L.fMagnify.Rate);
             io.Enum(L.fMagnify.Style, TRSMagnifyStyleCount);
         }},
        {kRecLegacy, kRecAllKinds, kLegV3, kRecOld,
         [](io_t& io, L_t& L) { io.Enum(L.fMagnify.Source, TRSMagnifySourceCount); }},
        {kRecLegacy, kRecAllKinds, 0, kRecOld,
         [](io_t& io, L_t& L) {
             io.Enum(L.fOperation, TRSRenderOperationCount);
             int32_t w = 0, h = 0;
             io.Local(w);
             io.Local(h);
             if (io.Applying()) {
                 L.SetWidthD(w);
                 L.SetHeightD(h);
             }
         }},
        {kRecLegacy, kRecAllKinds, kLegV3, kRecOld,
         [](io_t& io, L_t& L) {
             io.Enum(L.fResampleFilter, TResampleFilterCount);
             io.Bool(L.fUseResampleFilter);
             io.Text(L.fName, true);
             io.Bytes(L.fUserData);
             io.Bool(L.fIsMask);
         }},
        {kRecLegacy, kRecAllKinds, kLegV4, kRecOld, [](io_t& io, L_t& L) { io.Bool(L.fSelectable); }},
        {kRecLegacy, kRecAllKinds, kLegV6, kRecOld, [](io_t& io, L_t& L) { io.Bool(L.fDrawOuter); }},
        {kRecLegacy, kRecAllKinds, kLegV8, kRecOld,
         [](io_t& io, L_t& L) { io.Int32(L.fAlphaEdgeFeathering); }},
        {kRecLegacy, kRecAllKinds, kLegV9, kRecOld,
         [](io_t& io, L_t& L) {
             io.Double(L.fRotateCenterX);
             io.Double(L.fRotateCenterY);
             io.Double(L.fRotate);
             io.Int32(L.fGroupIndex);
             io.Bool(L.fSelected);
         }},
        {kRecLegacy, kRecAllKinds, 0, kRecOld, &TRSLayerRecordAccess::LegacyImage},
    };
    return kFields;
}

// ---------------------------------------------------------------------------
// Kind tails with forms of their own

// The ruler of line and text records before 10101: a flag (the layer is a ruler label)
// and the units.
void TRSLayerRecordAccess::OldRuler(TRSLayerRecordIO& io, TRSLayer& L) {
    bool ruler = false;
    io.Local(ruler);
    if (io.Applying())
        L.fRulerMode = ruler ? TRSRulerMode::rsrmLabel : TRSRulerMode::rsrmNone;
    io.Enum(L.fRulerUnits, TRSUnitsCount);
}

// The point count and the points: Doubles in bitmap pixels, or (before 8006) Int32 pairs in
// range units of the box just read.
void TRSLayerRecordAccess::PolylinePoints(TRSLayerRecordIO& io, TRSLayer& L) {
    auto& k = static_cast<TRSPolylineLayer&>(L);
    int32_t n = k.fPoints.PtCount;
    io.Local(n);
    if (io.Writing()) {
        for (TDPoint p : k.fPoints.Used())
            io.Point(p);
        return;
    }
    const bool doubles = io.Version() >= kRecV8006;
    if (n < 0)
        RaiseRecordCorrupted();
    io.Need(static_cast<int64_t>(n) * (doubles ? 16 : 8));
    std::vector<TDPoint> pts(static_cast<size_t>(n));
    for (TDPoint& p : pts) {
        if (doubles) {
            io.Local(p.X);
            io.Local(p.Y);
        } else {
            int32_t x = 0, y = 0;
            io.Coord(x);
            io.Coord(y);
            p.X = L.fPosX + x / 1000.0 * std::max(L.fResizedWidth, 1.0);
            p.Y = L.fPosY + y / 1000.0 * std::max(L.fResizedHeight, 1.0);
        }
    }
    if (io.Applying())
        k.SetRS_Points(pts);
}

// ---------------------------------------------------------------------------
// Image data

void TRSLayerRecordAccess::ImageTail(TRSLayerRecordIO& io, TRSLayer& L) {
    auto& img = static_cast<TRSImageLayer&>(L);
    // The magnifier's 24 bytes: Enabled, 7 reserved, Rate, Style, Source, 6 reserved.
    io.Bool(L.fMagnify.Enabled);
    io.Skip(7);
    if (io.Writing())
        io.Stream().WriteBuffer("\0\0\0\0\0\0\0", 7);
    io.Double(L.fMagnify.Rate);
    io.Enum(L.fMagnify.Style, TRSMagnifyStyleCount);
    io.Enum(L.fMagnify.Source, TRSMagnifySourceCount);
    io.Skip(6);
    if (io.Writing())
        io.Stream().WriteBuffer("\0\0\0\0\0\0", 6);
    io.Enum(L.fResampleFilter, TResampleFilterCount);
    io.Bool(L.fUseResampleFilter);

    bool has = false;
    int32_t format = io.ImageFormat;
    if (io.Writing()) {
        const TRSBitmap* b = img.fBitmap;
        has = !io.MetaOnly && b && b->Width() >= 1 && b->Height() >= 1;
    }
    io.Local(has);
    io.Local(format);
    if (!has)
        return;
    if (io.Writing())
        return WriteImageData(io, L, format);
    if (io.Applying()) {
        // The check pass decoded the pixels: skip them and put the bitmap in place.
        io.Stream().Seek(io.End(), TSeekOrigin::soBeginning);
        if (io.StagedBitmap && img.fBitmap) {
            img.fBitmap->Swap(io.StagedBitmap.get());
            img.fBitmap->SetModified(false);
        }
        return;
    }
    int64_t count = io.Left();
    if (format == kImageRawZlib || format == kImageRaw) {
        int32_t n = 0;
        io.Local(n);
        count = n;
    }
    DecodeImageData(io, L, format, count);
}

void TRSLayerRecordAccess::DecodeImageData(TRSLayerRecordIO& io, TRSLayer& L, int32_t Format, int64_t Count) {
    io.Need(Count);
    const std::string raw = ReadStreamBytes(io.Stream(), Count);
    auto staged = std::make_unique<TRSBitmap>();
    bool ok = false;
    if (Format == kImageRaw) {
        ok = LoadRAWFromBufferOrStream(*staged, raw.data(), static_cast<int64_t>(raw.size()), nullptr);
    } else if (Format == kImageRawZlib) {
        TZDecompressionStream z(raw.data(), raw.size());
        ok = LoadRAWFromBufferOrStream(*staged, nullptr, 0, &z) && !z.Damaged();
    } else {
        TBytesStream file(std::vector<uint8_t>(raw.begin(), raw.end()));
        std::unique_ptr<TRastrumIO> rio = TRastrumIO::CreateFromBitmap(staged.get());
        rio->SetNativePixelFormat(L.fIsMask);
        ok = rio->LoadFromStream(file, Format) && !rio->Aborting();
    }
    if (!ok || staged->Width() < 1 || staged->Height() < 1)
        RaiseRecordCorrupted();
    io.StagedBitmap = std::move(staged);
}

void TRSLayerRecordAccess::WriteImageData(TRSLayerRecordIO& io, TRSLayer& L, int32_t Format) {
    TRSBitmap& b = *static_cast<TRSImageLayer&>(L).fBitmap;
    TStream& s = io.Stream();
    if (Format == kImageRawZlib || Format == kImageRaw) {
        const int64_t size = CalcRAWSize(b);
        std::vector<uint8_t> raw(static_cast<size_t>(size));
        if (!SaveRAWToBufferOrStream(b, raw.data(), size, nullptr, false))
            throw EWriteError(SWriteError());
        if (Format == kImageRawZlib)
            raw = ZCompress(raw.data(), raw.size());
        if (raw.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
            throw EWriteError(SWriteError());
        WriteInt32LE(s, static_cast<int32_t>(raw.size()));
        if (!raw.empty())
            s.WriteBuffer(raw.data(), static_cast<int64_t>(raw.size()));
        return;
    }
    std::unique_ptr<TRastrumIO> rio = TRastrumIO::CreateFromBitmap(&b);
    TIOParams& p = rio->Params();
    if (b.PixelFormat() == TRSPixelFormat::rs1g) {
        p.SetBitsPerSample(1);
        p.SetSamplesPerPixel(1);
    } else if (b.PixelFormat() == TRSPixelFormat::rs8g) {
        p.SetBitsPerSample(8);
        p.SetSamplesPerPixel(1);
        p.SetJPEG_ColorSpace(TIOJPEGColorspace::ioJPEG_GRAYLEV);
    } else {
        p.SetBitsPerSample(8);
        p.SetSamplesPerPixel(3);
        p.SetJPEG_ColorSpace(TIOJPEGColorspace::ioJPEG_YCbCr);
    }
    rio->SaveToStream(s, Format);
    if (rio->Aborting())
        throw EWriteError(SWriteError());
}

// ---------------------------------------------------------------------------
// Legacy records

void TRSLayerRecordAccess::LegacyImage(TRSLayerRecordIO& io, TRSLayer& L) {
    int64_t pos = 0;
    io.Local(pos);
    TStream& s = io.Stream();
    const int64_t after = s.Position();
    // The image data lies anywhere in the stream (io.End() is the stream's end).
    if (pos < 0 || pos > io.End())
        RaiseRecordCorrupted();
    const int32_t format = io.ImageFormat;
    if (io.Applying()) {
        auto& img = static_cast<TRSImageLayer&>(L);
        if (io.StagedBitmap && img.fBitmap) {
            img.fBitmap->Swap(io.StagedBitmap.get());
            img.fBitmap->SetModified(false);
        }
        return;
    }
    if (L.fKind != TRSLayerKind::rslkImage)
        return;
    s.SetPosition(pos);
    if (format == kImageRawZlib || format == kImageRaw) {
        int32_t n = 0;
        io.Local(n);
        DecodeImageData(io, L, format, n);
    } else {
        DecodeImageData(io, L, format, io.End() - pos);
    }
    s.SetPosition(after);
}

// ---------------------------------------------------------------------------
// The frame of a record: size, version and kind

void TRSLayerRecordAccess::WriteHeader(TStream& S, TRSLayer& L, int64_t Start) {
    WriteInt32LE(S, static_cast<int32_t>(static_cast<uint32_t>(Start))); // patched by PatchSize
    WriteInt32LE(S, LayerRecordVersion);
    WriteInt32LE(S, static_cast<int32_t>(L.fKind));
}

int64_t TRSLayerRecordAccess::PatchSize(TStream& S, TRSLayer& L, int64_t Start) {
    const int64_t size = S.Position() - Start;
    if (size > std::numeric_limits<int32_t>::max())
        throw EWriteError(SWriteError());
    S.SetPosition(Start);
    WriteInt32LE(S, static_cast<int32_t>(size));
    S.SetPosition(Start + size);
    L.fLayerSize = static_cast<int32_t>(size);
    return size;
}

// Reads size, version and kind of the record at the stream's position (whose bytes are
// all there: the caller made sure) and checks them; End becomes the record's end.
int32_t TRSLayerRecordAccess::ReadHeader(TStream& S, TRSLayer& L, int64_t& End) {
    const int64_t start = S.Position();
    const int64_t left = StreamBytesLeft(S);
    if (left >= 0 && left < 8)
        RaiseRecordCorrupted();
    const int32_t size = ReadInt32LE(S);
    const int32_t version = ReadInt32LE(S);
    L.fLayerSize = size;
    if (version > LayerRecordVersion && version <= kRecNewestKnownFuture)
        throw ERSException(SUnsupportedRSNVersion());
    if (version < LayerRecordOldestVersion || version > LayerRecordVersion)
        RaiseRecordCorrupted();
    if (size < 12 || (left >= 0 && size > left))
        RaiseRecordCorrupted();
    // The kind must be the layer's own: the tail of another kind is no data of this one.
    if (ReadInt32LE(S) != static_cast<int32_t>(L.fKind))
        RaiseRecordCorrupted();
    End = start + size;
    return version;
}

// Checks the record whole, then applies it (see the top of this file).
void TRSLayerRecordAccess::ReadChecked(TStream& S, TRSLayer& L, int64_t Start, int64_t End, int32_t Version,
                                       bool TailToo) {
    (void)Start;
    const int64_t fields = S.Position();
    TRSLayerRecordIO check(S, TRSLayerRecordIO::TMode::Check, Version, End);
    Walk(check, L, TRSRecordPart::rpCommon);
    if (TailToo)
        Walk(check, L, TRSRecordPart::rpTail);
    S.SetPosition(fields);
    TRSLayerRecordIO apply(S, TRSLayerRecordIO::TMode::Apply, Version, End);
    apply.StagedBitmap = std::move(check.StagedBitmap);
    {
        TRSScopedFlag updating(L.fUpdating);
        Walk(apply, L, TRSRecordPart::rpCommon);
        if (TailToo)
            Walk(apply, L, TRSRecordPart::rpTail);
    }
    if (TailToo)
        S.SetPosition(End);
}

// ---------------------------------------------------------------------------
// The layer's record routines

void TRSLayer::SaveToStream(TStream& Stream, bool MetaOnly, int32_t CompressionFormat) {
    if (fKind == TRSLayerKind::rslkPolyline)
        Update(); // pending moves and rescales belong in the written points
    int32_t format = CompressionFormat;
    if (format == 1 || format == 10001)
        format = kImageRawZlib;
    if (format > 9997) {
        TRSBitmap* b = GetBitmap();
        TRSBitmap* a = fKind == TRSLayerKind::rslkImage && b ? b->AlphaChannelOpt() : nullptr;
        format = !a || a->SyncFull() ? ft::JPEG : format - 10000;
    }
    const int64_t start = Stream.Position();
    TRSLayerRecordIO io(Stream, TRSLayerRecordIO::TMode::Write, LayerRecordVersion, 0);
    io.MetaOnly = MetaOnly;
    io.ImageFormat = format;
    TRSLayerRecordAccess::WriteHeader(Stream, *this, start);
    TRSLayerRecordAccess::Walk(io, *this, TRSRecordPart::rpCommon);
    TRSLayerRecordAccess::Walk(io, *this, TRSRecordPart::rpTail);
    TRSLayerRecordAccess::PatchSize(Stream, *this, start);
}

void TRSLayer::SaveCommonToStream(TStream& Stream) {
    const int64_t start = Stream.Position();
    TRSLayerRecordIO io(Stream, TRSLayerRecordIO::TMode::Write, LayerRecordVersion, 0);
    TRSLayerRecordAccess::WriteHeader(Stream, *this, start);
    TRSLayerRecordAccess::Walk(io, *this, TRSRecordPart::rpCommon);
}

void TRSLayer::LoadFromStream(TStream& Stream) {
    if (StreamBytesLeft(Stream) < 0) {
        // A stream that cannot tell its length: the record comes into memory first, growing
        // only with the bytes that arrive.
        TBytesStream head;
        const std::string h = ReadStreamBytes(Stream, 4);
        const int32_t size = RecordLEInt32(h, 0);
        if (size < 12)
            RaiseRecordCorrupted();
        const std::string rest = ReadStreamBytes(Stream, size - 4);
        head.WriteBuffer(h.data(), 4);
        head.WriteBuffer(rest.data(), static_cast<int64_t>(rest.size()));
        head.SetPosition(0);
        return LoadFromStream(head);
    }
    const int64_t start = Stream.Position();
    int64_t end = 0;
    const int32_t version = TRSLayerRecordAccess::ReadHeader(Stream, *this, end);
    TRSLayerRecordAccess::ReadChecked(Stream, *this, start, end, version, true);
    fModified = false;
    ClearLayerCache();
}

int32_t TRSLayer::LoadCommonFromStream(TStream& Stream) {
    const int64_t start = Stream.Position();
    int64_t end = 0;
    const int32_t version = TRSLayerRecordAccess::ReadHeader(Stream, *this, end);
    TRSLayerRecordAccess::ReadChecked(Stream, *this, start, end, version, false);
    return version;
}

void TRSLayer::LoadFromLegacyStream(TStream& Stream, int32_t HdrVersion, int32_t FileFormat) {
    if (!fOwner)
        throw ERSException(SOwnerNotAssigned());
    if (HdrVersion < 0 || HdrVersion >= LayerRecordOldestVersion)
        RaiseRecordCorrupted();
    const int64_t size = Stream.Size();
    if (size < 0)
        RaiseRecordCorrupted();
    const int64_t fields = Stream.Position();
    TRSLayerRecordIO check(Stream, TRSLayerRecordIO::TMode::Check, HdrVersion, size);
    check.ImageFormat = FileFormat;
    TRSLayerRecordAccess::Walk(check, *this, TRSRecordPart::rpLegacy);
    const int64_t after = Stream.Position();
    Stream.SetPosition(fields);
    TRSLayerRecordIO apply(Stream, TRSLayerRecordIO::TMode::Apply, HdrVersion, size);
    apply.ImageFormat = FileFormat;
    apply.StagedBitmap = std::move(check.StagedBitmap);
    {
        TRSScopedFlag updating(fUpdating);
        TRSLayerRecordAccess::Walk(apply, *this, TRSRecordPart::rpLegacy);
    }
    Stream.SetPosition(after);
    fModified = false;
    ClearLayerCache();
}

void TRSLayer::PeekLayerRecordHeader(TStream& Stream, bool Rewind, int32_t& Size, TGUID& Guid,
                                     uint8_t& Kind) {
    const int64_t start = Stream.Position();
    const std::string b = ReadStreamBytes(Stream, 28);
    Size = RecordLEInt32(b, 0);
    Kind = static_cast<uint8_t>(b[8]);
    TBytesStream g(std::vector<uint8_t>(b.begin() + 12, b.end()));
    TRSLayerRecordIO io(g, TRSLayerRecordIO::TMode::Apply, LayerRecordVersion, 16);
    io.Guid(Guid);
    if (Rewind)
        Stream.SetPosition(start);
}

} // namespace rs
