#pragma once
// The layers' field tables (private to the layers library): every field of a layer that a
// record stores or a property key names is one entry of a field table (TRSFieldInfo of
// TRSLayer), the common ones in TRSLayerFields::Base(), each kind's own in the kind's
// FieldTable(). An entry carries
// - the record versions that store it (Options.Since / Before; NotStored: a key only), in
//   stored order: a record is the common table's stored fields, then the kind's;
// - its property key (Name, with Options.Named) and the key's text forms (GetText: the
//   value as GetProperties writes it, null for a key that is only read; SetText: raises
//   TRSPropValueError for a text that is no value of the key's form).
// A kind's entry of the same name as a common one stands for it on that kind (an angle's
// box keys, a line's border keys). The record's stored form goes through the layer's
// current TRSLayerRecordIO, which serves writing, checking and applying alike.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "classes.h"
#include "graphics.h"
#include "rsfieldtable.h"
#include "rsgdiplus.h"
#include "rsmessages.h"
#include "rsstreamrecords.h"
#include "rsutils_sys.h"
#include "rsxlayers_layer.h"

namespace rs {

// The largest coordinate, size or real a record may hold.
inline constexpr int32_t kRecCoordLimit = 1 << 28;
// The largest font height, line width or end-shape size: the layout multiplies them into
// margins, which must stay within the coordinate limit for the record to read back.
inline constexpr int32_t kRecExtentLimit = 1 << 16;

[[noreturn]] inline void RaiseRecordCorrupted() {
    throw ERSException(SRSNFileCorrupted());
}

// A real as a record's Int32: toward zero, clamped to the Int32 range (a NaN gives 0).
inline int32_t RecordInt32(double V) {
    return static_cast<int32_t>(std::clamp<int64_t>(V == V ? static_cast<int64_t>(V) : 0,
                                                    std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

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
    // Count bytes passed over (reading) or written as zeros (writing).
    void Skip(int64_t Count) {
        if (Writing()) {
            for (int64_t i = 0; i < Count; ++i)
                WriteByte(fS, 0);
            return;
        }
        Need(Count);
        fS.Seek(Count, TSeekOrigin::soCurrent);
    }

    // ---- fields of the layer (applied only in the applying pass) ----
    void Int32(int32_t& V) { Io(V, false); }
    // A coordinate or size in pixels: beyond +-2^28 (no picture is that large) is damage.
    void Coord(int32_t& V) { Bounded(V, kRecCoordLimit); }
    // A font height, line width or shape size: beyond +-2^16 is damage.
    void Extent(int32_t& V) { Bounded(V, kRecExtentLimit); }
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
    void Guid(TGUID& G);
    // The Unicode string form; the 8-bit form with Ansi (legacy records).
    void Text(std::string& V, bool Ansi = false);
    void Font(TFont& F);
    // The soft-shadow form with its colour: offsets as Doubles or (older records) Int32.
    void Shadow(TRSVSoftShadow& V, bool Doubles);
    // Int32 count, then that many bytes.
    void Bytes(std::vector<uint8_t>& V);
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
    // A legacy record: where in the stream the image data lies (read with the common
    // fields, used by the image layer's own).
    int64_t LegacyImagePos = 0;

  private:
    // Writing clamps to the limit: a value the layer grew to past it (a layout's margins
    // around a box at the limit) is stored as the limit, so that what is written reads back.
    void Bounded(int32_t& V, int32_t Limit) {
        int32_t v = Writing() ? std::clamp(V, -Limit, Limit) : V;
        Io(v, true);
        if (!Writing() && (v > Limit || v < -Limit))
            RaiseRecordCorrupted();
        if (Applying())
            V = v;
    }
    template <class T> void Io(T& V, bool Always) {
        if (Writing()) {
            // A real is written within the limits its reader takes, as Bounded writes a
            // coordinate (a line moved by a property text can hold points past them).
            if constexpr (std::is_same_v<T, double>)
                return Put(std::isnan(V) ? 0.0
                                         : std::clamp(V, -static_cast<double>(kRecCoordLimit),
                                                      static_cast<double>(kRecCoordLimit)));
            return Put(V);
        }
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
    int32_t PeekCount(int32_t UnitSize, int32_t Extra);

    TStream& fS;
    TMode fMode;
    int32_t fVersion;
    int64_t fEnd;
};

// ---- text forms of the property keys ----

// A value that is no value of its key's form.
struct TRSPropValueError {};

std::string PropIntText(int64_t V);
std::string PropBoolText(bool V);
std::string PropFloatText(double V);
std::string PropColorText(TColor V);
int32_t PropInt(const std::string& S);
double PropFloat(const std::string& S);
// "-1": a random colour, each channel 0..254; "-2": a light one, each channel 105..254;
// otherwise a colour name or an integer text.
TColor PropColor(const std::string& S);
TRGB PropColorToRGB(TColor C);
TColor PropRGBToColor(const TRGB& C);
// An ordinal of an enumeration with Count values.
template <class E> E PropEnum(const std::string& S, int32_t Count) {
    const int32_t v = PropInt(S);
    if (v < 0 || v >= Count)
        throw TRSPropValueError{};
    return static_cast<E>(v);
}
// Integers separated by commas; raises the value error for a text that is no integer.
std::vector<int32_t> ParsePropPoints(const std::string& S);
std::string PropPointsText(std::span<const int32_t> V);

// ---- the tables ----

using TRSLayerField = TRSFieldInfo<TRSLayer>;

// The record versions of a field: every record version, the legacy records only, none (a
// key alone).
inline constexpr TRSAnyValue kLayerStored = kAnyValue.Since(LayerRecordOldestVersion);
inline constexpr TRSAnyValue kLayerLegacy = kAnyValue.Before(LayerRecordOldestVersion);
inline constexpr TRSAnyValue kLayerKeyOnly = kAnyValue.NotStored();

// The ordinal count's place of a plain field that is a colour (an Int32 written as a
// colour name or number, read with the random forms).
inline constexpr int32_t kLayerColorField = -1;
// ... of a plain Int32 field that is a line width, font height or shape size (a record
// holding one beyond +-2^16 is damaged).
inline constexpr int32_t kLayerExtentField = -2;

// Makers of the entries and the walks over them (a friend of the layer classes).
struct TRSLayerFields {
    // The common fields: the common part of a record, the legacy records of the oldest
    // layer files (header versions below the record versions, which they never meet), and
    // the keys every kind has.
    static std::span<const TRSLayerField> Base();

    // Runs the stored fields that a record of io's version holds, in table order.
    static void Walk(TRSLayerRecordIO& io, TRSLayer& L, std::span<const TRSLayerField> Fields) {
        TRSLayerRecordIO* const outer = L.fRecordIO;
        L.fRecordIO = &io;
        struct TRestore {
            TRSLayer& L;
            TRSLayerRecordIO* Outer;
            ~TRestore() { L.fRecordIO = Outer; }
        } restore{L, outer};
        const TRSFieldReadContext context{io.Version(), nullptr};
        for (const TRSLayerField& f : Fields)
            if (StoredIn(f, io.Version())) {
                if (io.Writing())
                    f.Write(L, io.Stream());
                else
                    f.Read(L, io.Stream(), context);
            }
    }
    // L's kind's own table.
    static std::span<const TRSLayerField> KindTable(const TRSLayer& L) { return L.FieldTable(); }
    // The entry of L's key Name (its kind's first, then the common one), or null.
    static const TRSLayerField* FindKey(TRSLayer& L, std::string_view Name) {
        for (std::span<const TRSLayerField> t : {KindTable(L), Base()})
            for (const TRSLayerField& f : t)
                if (f.Options.Named && SameText(f.Name, Name))
                    return &f;
        return nullptr;
    }

    // A place of the record with a form of its own, written and read by Io(io, L) (a
    // captureless lambda): no key.
    template <class Io> static TRSLayerField Place(const char* Name, Io, TRSAnyValue Limits = kAnyValue) {
        return PlaceInfo<TRSLayer>(Name, Limits.Opt, &WriteVia<Io>, &ReadVia<Io>);
    }
    // A key that no record stores: Get(L) gives its text, Set(L, Text) takes one (an
    // enumeration's ordinals 0..Ordinals-1).
    template <class Get, class Set>
    static TRSLayerField Key(const char* Name, TRSFieldKind Kind, Get, Set, int32_t Ordinals = 0) {
        TRSLayerField f =
            PlaceInfo<TRSLayer>(Name, kAnyValue.NotStored().Named().Ordinals(Ordinals).Opt, nullptr, nullptr);
        f.Kind = Kind;
        f.Limited = Ordinals > 0;
        f.Max = Ordinals > 0 ? Ordinals - 1 : 0;
        f.GetText = &GetVia<Get>;
        f.SetText = &SetVia<Set>;
        return f;
    }
    // A key only read (a command, or a key a kind takes but does not write).
    template <class Set> static TRSLayerField InKey(const char* Name, TRSFieldKind Kind, Set) {
        TRSLayerField f = PlaceInfo<TRSLayer>(Name, kAnyValue.NotStored().Named().Opt, nullptr, nullptr);
        f.Kind = Kind;
        f.SetText = &SetVia<Set>;
        return f;
    }
    // A field of the layer (M: &Class::fMember) that the record stores in its plain form
    // (Boolean byte, Int32, Double, Unicode string, enumeration byte with Ordinals values)
    // and the key Name names (Name without "RSLP_": no key): the key reads the member, or
    // Get when given, and writes the member, or calls Set when given. Ordinals
    // kLayerColorField: an Int32 colour; kLayerExtentField: an Int32 extent.
    template <auto M, int32_t Ordinals = 0, auto Set = nullptr, auto Get = nullptr>
    static TRSLayerField Field(const char* Name, TRSAnyValue Limits = kAnyValue) {
        using G = TPlain<M, Ordinals, Set, Get>;
        TRSFieldOptions o = Limits.Opt;
        o.Ordinals = Ordinals > 0 ? Ordinals : 0;
        const bool named = std::strncmp(Name, "RSLP_", 5) == 0;
        o.Named = named;
        TRSLayerField f = PlaceInfo<TRSLayer>(Name, o, &G::Write, &G::Read);
        f.Kind = G::Kind();
        if (o.Ordinals > 0) {
            f.Limited = true;
            f.Max = o.Ordinals - 1;
        }
        if (named) {
            f.GetText = &G::GetText;
            f.SetText = &G::SetText;
        }
        return f;
    }
    // Record forms of their own (rsxlayers_record.cpp).
    static void OldRuler(TRSLayerRecordIO& io, TRSLayer& L);
    static void PolylinePoints(TRSLayerRecordIO& io, TRSLayer& L);
    static void ImageData(TRSLayerRecordIO& io, TRSLayer& L);
    static void LegacyImageData(TRSLayerRecordIO& io, TRSLayer& L);
    static void DecodeImageData(TRSLayerRecordIO& io, TRSLayer& L, int32_t Format, int64_t Count);
    static void WriteImageData(TRSLayerRecordIO& io, TRSLayer& L, int32_t Format);
    // The frame of a record and the two reading passes.
    static void WriteHeader(TStream& S, TRSLayer& L, int64_t Start);
    static int64_t PatchSize(TStream& S, TRSLayer& L, int64_t Start);
    static int32_t ReadHeader(TStream& S, TRSLayer& L, int64_t& End);
    static void ReadChecked(TStream& S, TRSLayer& L, int64_t End, int32_t Version, bool TailToo,
                            int32_t ImageFormat);

    // Entry F with a key that GetProperties does not write.
    static TRSLayerField InputOnly(TRSLayerField F) {
        F.GetText = nullptr;
        return F;
    }

  private:
    // The parts of Base(), in its order.
    static std::vector<TRSLayerField> CommonRecord();
    static std::vector<TRSLayerField> LegacyRecord();
    static std::vector<TRSLayerField> CommonKeys();
    template <std::unique_ptr<TRSVSoftShadow> TRSLayer::*M>
    static void ShadowKeys(std::vector<TRSLayerField>& Keys, const char* const (&Names)[6]);

    // The entry's stream routines reach the record stream through the layer (the entry's
    // signatures carry none); one routine serves both directions, and writing changes
    // nothing of the layer.
    template <class Io> static void WriteVia(const TRSLayer& L, TStream&) {
        Io{}(*L.fRecordIO, const_cast<TRSLayer&>(L));
    }
    template <class Io> static void ReadVia(TRSLayer& L, TStream&, const TRSFieldReadContext&) {
        Io{}(*L.fRecordIO, L);
    }
    template <class Get> static std::string GetVia(const TRSLayer& L) {
        return Get{}(const_cast<TRSLayer&>(L));
    }
    template <class Set> static bool SetVia(TRSLayer& L, std::string_view Text) {
        Set{}(L, std::string(Text));
        return true;
    }

    template <class T> struct TMember;
    template <class C, class T> struct TMember<T C::*> {
        using Class = C;
        using Type = T;
    };
    // The class whose accessor P is (Fallback for none): a kind's accessor of a common field.
    template <auto P, class Fallback> struct TAccessorOf { using Class = Fallback; };
    template <class X, class R, class... A, R (X::*P)(A...)> struct TAccessorOf<P, TRSLayer> {
        using Class = X;
    };
    template <class X, class R, class... A, R (X::*P)(A...) const> struct TAccessorOf<P, TRSLayer> {
        using Class = X;
    };

    template <auto M, int32_t Ordinals, auto Set, auto Get> struct TPlain {
        using C = typename TAccessorOf<
            Set, typename TAccessorOf<Get, typename TMember<decltype(M)>::Class>::Class>::Class;
        using T = typename TMember<decltype(M)>::Type;
        static constexpr bool kColor = Ordinals == kLayerColorField;

        static TRSFieldKind Kind() {
            if constexpr (kColor)
                return TRSFieldKind::fkColor;
            else if constexpr (std::is_same_v<T, bool>)
                return TRSFieldKind::fkBoolean;
            else if constexpr (std::is_enum_v<T>)
                return TRSFieldKind::fkEnum;
            else if constexpr (std::is_integral_v<T>)
                return TRSFieldKind::fkInteger;
            else if constexpr (std::is_floating_point_v<T>)
                return TRSFieldKind::fkNumber;
            else
                return TRSFieldKind::fkText;
        }
        static void Io(TRSLayerRecordIO& io, TRSLayer& L) {
            T& v = static_cast<C&>(L).*M;
            if constexpr (std::is_same_v<T, bool>)
                io.Bool(v);
            else if constexpr (std::is_enum_v<T>)
                io.Enum(v, Ordinals);
            else if constexpr (std::is_same_v<T, int32_t> && Ordinals == kLayerExtentField)
                io.Extent(v);
            else if constexpr (std::is_same_v<T, int32_t>)
                io.Int32(v);
            else if constexpr (std::is_same_v<T, double>)
                io.Double(v);
            else
                io.Text(v);
        }
        static void Write(const TRSLayer& L, TStream&) { Io(*L.fRecordIO, const_cast<TRSLayer&>(L)); }
        static void Read(TRSLayer& L, TStream&, const TRSFieldReadContext&) { Io(*L.fRecordIO, L); }

        static std::string GetText(const TRSLayer& L) {
            C& k = static_cast<C&>(const_cast<TRSLayer&>(L));
            T v;
            if constexpr (std::is_null_pointer_v<decltype(Get)>)
                v = k.*M;
            else
                v = std::invoke(Get, k);
            if constexpr (kColor)
                return PropColorText(v);
            else if constexpr (std::is_same_v<T, bool>)
                return PropBoolText(v);
            else if constexpr (std::is_enum_v<T>)
                return PropIntText(static_cast<int32_t>(v));
            else if constexpr (std::is_integral_v<T>)
                return PropIntText(v);
            else if constexpr (std::is_floating_point_v<T>)
                return PropFloatText(v);
            else
                return v;
        }
        static bool SetText(TRSLayer& L, std::string_view Text) {
            const std::string s(Text);
            T v;
            if constexpr (kColor)
                v = PropColor(s);
            else if constexpr (std::is_same_v<T, bool>)
                v = ParseBoolStr(s);
            else if constexpr (std::is_enum_v<T>)
                v = PropEnum<T>(s, Ordinals);
            else if constexpr (std::is_integral_v<T>)
                v = PropInt(s);
            else if constexpr (std::is_floating_point_v<T>)
                v = PropFloat(s);
            else
                v = s;
            C& k = static_cast<C&>(L);
            if constexpr (std::is_null_pointer_v<decltype(Set)>)
                k.*M = v;
            else
                std::invoke(Set, k, v);
            return true;
        }
    };
};

} // namespace rs
