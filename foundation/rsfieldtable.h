#pragma once
// Field tables: a record's fields declared once (type, name, limits, default), and from that
// one list its properties, its stream record, and a table to reach each field by name.
//
// A record lists its fields in an X-macro, one F(...) per field (the lines joined with
// backslashes), and expands it with RS_FIELD_TABLE:
//
//     #define RS_SAVEOPTIONS_FIELDS(F)
//         F(int32_t, Quality, FieldRange(1, 100), 80)
//         F(TRSDitherMethod, Dither, FieldRange(TRSDitherMethod::rsOrdered,
//           TRSDitherMethod::rsDithering), TRSDitherMethod::rsThreshold)
//         F(TColor, Background, kColorValue, clWhite)
//
//     class TRSSaveOptions : public TObject {
//         RS_FIELD_TABLE(TRSSaveOptions, RS_SAVEOPTIONS_FIELDS)
//     };
//
// Each F(Type, Name, Limits, Default...) gives, like RS_PROPERTY:
// - the field fName, initialised with Default (everything after Limits, so a default may
//   hold commas: TFontStyles{TFontStyle::fsBold, TFontStyle::fsItalic});
// - Name(), by value for numbers, enumerations and Booleans, by const reference otherwise;
// - SetName(v), which keeps the value within Limits.
// Limits is one of
// - kAnyValue: every value of the type;
// - kColorValue: every value; the field is a colour (TColor), so dialogs offer a colour;
// - FieldRange(Min, Max): numbers and enumerations; SetName clamps into Min..Max (a NaN
//   becomes Min). Reading a stream and setting by name pass through SetName too, so a
//   stored or typed value outside the range comes in clamped. Give every enumeration its
//   range, so that no ordinal outside it comes in.
// Every Limits also takes options, chained after it (kAnyValue.Since(23).Alias("OLDNAME")):
// - .Since(v) / .Before(v): the first version of the enclosing stored record that holds the
//   field, and the first that no longer holds it in this form (ReadFieldsVersioned);
// - .NotStored(): the field is no part of the stored record;
// - .Ansi(): a text stored in the 8-bit form (Int32 byte count, bytes) instead of the
//   Unicode one; the read context decides how old 8-bit texts are decoded;
// - .Ordinals(n): an enumeration whose ordinals 0..n-1 are valid: the setter stores what it
//   is given, but a stored or typed ordinal outside is refused (the field keeps its value);
// - .Alias("NAME"): a second name FindField answers to (old or misspelt names kept).
// - for a record with a by-name interface of its own (text forms of its own, set through
//   the record's properties): .Named() the field has a name there (its Alias, else its
//   Name in upper case), .ReadOnlyByName() a name that only reads, .BadText(v) what a
//   text that is no number stores, .KeepOnBadText() such a text changes nothing,
//   .CatchSetter() an error of the setter is swallowed, .TrueAsMinusOne() a Boolean read
//   as "-1", .AsDate() a date-time named by its date. The record's own unit reads these.
// The record also gets Fields(), its field table in declaration order (TRSFieldInfo),
// and the type alias TFieldOwner. The record must be default-constructible.
//
// Free routines over any record with a table (below): FindField, GetFieldText,
// SetFieldText, WriteFieldRecord, ReadFieldRecord, ResetFields, AssignFields.
//
// Text forms (independent of the C locale): Booleans "1" / "0" (reading also takes "true"
// and "false" in any case); integers, enumerations (their ordinal), colours and sets (the
// bit pattern, bit i = ordinal i) in decimal; numbers in the shortest form that reads back
// exactly, with "." (reading takes "." or ","); text as it is; TRGB "r,g,b"; arrays their
// elements joined by ",".
//
// Stream record: the fields in declaration order, little-endian, with no header, count or
// padding (the enclosing format versions it): Booleans 1 byte, integers and enumerations
// in the size of their type, float 4 and double 8 bytes (IEEE 754), sets 8 bytes (the bit
// pattern), text in the Unicode string form (Int32 UTF-16 length, UTF-16LE), TRGB 3 bytes
// (b, g, r), std::array its elements in order, byte arrays an Int32 count and the bytes
// (the count checked against the bytes left). Appending a
// field changes the record, so a stored record gains fields only with a new version of
// its enclosing format.
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <vector>

#include "classes.h"
#include "rsdefs.h"
#include "rsstreamrecords.h"
#include "sysutils.h"
#include "tset.h"

namespace rs {

// ---------------------------------------------------------------------------
// Limits

// How a field is stored and named besides its type (see the top of this header).
struct TRSFieldOptions {
    int32_t Since = 0;
    int32_t Before = std::numeric_limits<int32_t>::max();
    const char* Alias = nullptr;
    int32_t Ordinals = 0; // 0: every value
    bool Stored = true;
    bool Ansi = false;
    // The record's by-name interface, where it has one of its own (text forms of its own,
    // set through the record's properties): whether the field has a name there (its Alias,
    // else its Name in upper case) and how that name treats texts.
    bool Named = false;
    bool ReadOnlyByName = false;
    bool KeepOnBadText = false;  // a text that is no value leaves the field as it is
    bool CatchSetter = false;    // an error the property's setter raises is swallowed
    bool TrueAsMinusOne = false; // a Boolean that reads "-1" for true
    bool AsDate = false;         // a date-time named by its date
    double BadText = 0;          // a number's or integer's value for a text that is none
};

// The chained options of every Limits value.
template <class D> struct TRSFieldOptionSetters {
    TRSFieldOptions Opt{};
    constexpr D Since(int32_t V) const {
        return With([&](TRSFieldOptions& o) { o.Since = V; });
    }
    constexpr D Before(int32_t V) const {
        return With([&](TRSFieldOptions& o) { o.Before = V; });
    }
    constexpr D Alias(const char* Name) const {
        return With([&](TRSFieldOptions& o) { o.Alias = Name; });
    }
    constexpr D Ordinals(int32_t N) const {
        return With([&](TRSFieldOptions& o) { o.Ordinals = N; });
    }
    constexpr D NotStored() const {
        return With([](TRSFieldOptions& o) { o.Stored = false; });
    }
    constexpr D Ansi() const {
        return With([](TRSFieldOptions& o) { o.Ansi = true; });
    }
    constexpr D Named() const {
        return With([](TRSFieldOptions& o) { o.Named = true; });
    }
    constexpr D ReadOnlyByName() const {
        return With([](TRSFieldOptions& o) { o.Named = o.ReadOnlyByName = true; });
    }
    constexpr D KeepOnBadText() const {
        return With([](TRSFieldOptions& o) { o.KeepOnBadText = true; });
    }
    constexpr D CatchSetter() const {
        return With([](TRSFieldOptions& o) { o.CatchSetter = true; });
    }
    constexpr D TrueAsMinusOne() const {
        return With([](TRSFieldOptions& o) { o.TrueAsMinusOne = true; });
    }
    constexpr D AsDate() const {
        return With([](TRSFieldOptions& o) { o.AsDate = true; });
    }
    constexpr D BadText(double V) const {
        return With([&](TRSFieldOptions& o) { o.BadText = V; });
    }

  private:
    template <class Fn> constexpr D With(Fn f) const {
        D d = static_cast<const D&>(*this);
        f(d.Opt);
        return d;
    }
};

struct TRSAnyValue : TRSFieldOptionSetters<TRSAnyValue> {};
inline constexpr TRSAnyValue kAnyValue{};
struct TRSColorValue : TRSFieldOptionSetters<TRSColorValue> {};
inline constexpr TRSColorValue kColorValue{};

template <class N> struct TRSFieldRange : TRSFieldOptionSetters<TRSFieldRange<N>> {
    N Min;
    N Max;
    constexpr TRSFieldRange(N Lo, N Hi) : Min(Lo), Max(Hi) {}
};
template <class A, class B> constexpr TRSFieldRange<std::common_type_t<A, B>> FieldRange(A Min, B Max) {
    return {Min, Max};
}

// How a record's stored form is read: its version, and how an 8-bit text of that version
// becomes UTF-8 (null: it is UTF-8 already).
struct TRSFieldReadContext {
    int32_t Version = std::numeric_limits<int32_t>::max();
    std::string (*Text8)(std::string Raw, int32_t Version) = nullptr;
};

// What a dialog or a test table needs to know of a field's type.
enum class TRSFieldKind : uint8_t {
    fkBoolean,
    fkInteger,
    fkNumber,
    fkEnum,
    fkColor,
    fkSet,
    fkText,
    fkArray,
    fkRecord
};

namespace field_detail {

template <class T> struct IsSet : std::false_type {};
template <class E, std::size_t N> struct IsSet<TSet<E, N>> : std::true_type {};

template <class T> constexpr bool kScalar = std::is_arithmetic_v<T> || std::is_enum_v<T>;

// The value as a number, for the range a dialog shows.
template <class T> constexpr double AsDouble(T V) {
    if constexpr (std::is_enum_v<T>)
        return static_cast<double>(static_cast<std::underlying_type_t<T>>(V));
    else
        return static_cast<double>(V);
}

template <class T> constexpr T Clamp(T V, TRSAnyValue) {
    return V;
}
template <class T> constexpr T Clamp(T V, TRSColorValue) {
    return V;
}
template <class T, class N> constexpr T Clamp(T V, TRSFieldRange<N> R) {
    static_assert(kScalar<T> && !std::is_same_v<T, bool>, "FieldRange applies to numbers and enumerations");
    if constexpr (std::is_enum_v<T>) {
        using U = std::underlying_type_t<T>;
        const U lo = static_cast<U>(R.Min), hi = static_cast<U>(R.Max), v = static_cast<U>(V);
        return static_cast<T>(v < lo ? lo : v > hi ? hi : v);
    } else {
        const T lo = static_cast<T>(R.Min), hi = static_cast<T>(R.Max);
        if (!(V >= lo)) // also a NaN
            return lo;
        return V > hi ? hi : V;
    }
}
// Non-scalar fields (text, sets) take every value.
template <class T, class L> const T& ClampRef(const T& V, L) {
    return V;
}

// Type facts and forms of one field type.
template <class T, class Enable = void> struct TTraits;

template <> struct TTraits<bool> {
    static constexpr TRSFieldKind Kind = TRSFieldKind::fkBoolean;
    static void Write(TStream& S, bool V) { WriteByte(S, V ? 1 : 0); }
    static void Read(TStream& S, bool& V) { V = ReadByte(S) != 0; }
    static std::string ToText(bool V) { return V ? "1" : "0"; }
    static bool FromText(std::string_view S, bool& V) {
        if (S == "1" || SameText(S, "true"))
            V = true;
        else if (S == "0" || SameText(S, "false"))
            V = false;
        else
            return false;
        return true;
    }
};

// Integers and enumerations: the bytes of the integer type, little-endian.
template <class T>
struct TTraits<T,
               std::enable_if_t<(std::is_integral_v<T> && !std::is_same_v<T, bool>) || std::is_enum_v<T>>> {
    using I =
        typename std::conditional_t<std::is_enum_v<T>, std::underlying_type<T>, std::type_identity<T>>::type;
    using U = std::make_unsigned_t<I>;
    static constexpr TRSFieldKind Kind = std::is_enum_v<T> ? TRSFieldKind::fkEnum : TRSFieldKind::fkInteger;
    static void Write(TStream& S, T V) {
        uint8_t b[sizeof(I)];
        U u = static_cast<U>(static_cast<I>(V));
        for (std::size_t i = 0; i < sizeof(I); ++i, u = static_cast<U>(u >> 8))
            b[i] = static_cast<uint8_t>(u & 0xFF);
        S.WriteBuffer(b, sizeof b);
    }
    static void Read(TStream& S, T& V) {
        uint8_t b[sizeof(I)];
        S.ReadBuffer(b, sizeof b);
        U u = 0;
        for (std::size_t i = sizeof(I); i-- > 0;)
            u = static_cast<U>(static_cast<U>(u << 8) | b[i]);
        V = static_cast<T>(static_cast<I>(u));
    }
    static std::string ToText(T V) {
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<I>(V));
        return std::string(buf, r.ptr);
    }
    static bool FromText(std::string_view S, T& V) {
        I v{};
        const auto r = std::from_chars(S.data(), S.data() + S.size(), v);
        if (r.ec != std::errc() || r.ptr != S.data() + S.size() || S.empty())
            return false;
        V = static_cast<T>(v);
        return true;
    }
};

template <class T> struct TTraits<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static_assert(std::numeric_limits<T>::is_iec559 && (sizeof(T) == 4 || sizeof(T) == 8));
    using U = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
    static constexpr TRSFieldKind Kind = TRSFieldKind::fkNumber;
    static void Write(TStream& S, T V) { TTraits<U>::Write(S, std::bit_cast<U>(V)); }
    static void Read(TStream& S, T& V) {
        U u;
        TTraits<U>::Read(S, u);
        V = std::bit_cast<T>(u);
    }
    static std::string ToText(T V) {
        char buf[40];
        const auto r = std::to_chars(buf, buf + sizeof buf, V);
        return std::string(buf, r.ptr);
    }
    static bool FromText(std::string_view S, T& V) {
        double d;
        if (!TryStrToFloat(S, d))
            return false;
        V = static_cast<T>(d);
        return true;
    }
};

template <> struct TTraits<std::string> {
    static constexpr TRSFieldKind Kind = TRSFieldKind::fkText;
    static void Write(TStream& S, const std::string& V) { WriteStringToStream(S, V); }
    static void Read(TStream& S, std::string& V) { ReadStringFromStream(S, V); }
    static std::string ToText(const std::string& V) { return V; }
    static bool FromText(std::string_view S, std::string& V) {
        V.assign(S);
        return true;
    }
};

template <class E, std::size_t N> struct TTraits<TSet<E, N>> {
    using T = TSet<E, N>;
    static constexpr TRSFieldKind Kind = TRSFieldKind::fkSet;
    static void Write(TStream& S, const T& V) { TTraits<uint64_t>::Write(S, V.ToBits()); }
    static void Read(TStream& S, T& V) {
        uint64_t b;
        TTraits<uint64_t>::Read(S, b);
        V = T::FromBits(b);
    }
    static std::string ToText(const T& V) { return TTraits<uint64_t>::ToText(V.ToBits()); }
    static bool FromText(std::string_view S, T& V) {
        uint64_t b;
        if (!TTraits<uint64_t>::FromText(S, b))
            return false;
        V = T::FromBits(b);
        return true;
    }
};

// Fixed arrays: the elements in order; text the elements joined by ",".
template <class T, std::size_t N> struct TTraits<std::array<T, N>> {
    using A = std::array<T, N>;
    static constexpr TRSFieldKind Kind = TRSFieldKind::fkArray;
    static void Write(TStream& S, const A& V) {
        for (const T& e : V)
            TTraits<T>::Write(S, e);
    }
    static void Read(TStream& S, A& V) {
        for (T& e : V)
            TTraits<T>::Read(S, e);
    }
    static std::string ToText(const A& V) {
        std::string t;
        for (std::size_t i = 0; i < N; ++i)
            t += (i ? "," : "") + TTraits<T>::ToText(V[i]);
        return t;
    }
    static bool FromText(std::string_view S, A& V) {
        A r{};
        std::size_t i = 0;
        for (;;) {
            const std::size_t comma = S.find(',');
            if (i == N || !TTraits<T>::FromText(Trim(std::string(S.substr(0, comma))), r[i]))
                return false;
            ++i;
            if (comma == std::string_view::npos)
                break;
            S.remove_prefix(comma + 1);
        }
        if (i != N)
            return false;
        V = r;
        return true;
    }
};

// Colours of three bytes: stored b, g, r; text "r,g,b".
template <> struct TTraits<TRGB> {
    static constexpr TRSFieldKind Kind = TRSFieldKind::fkColor;
    static void Write(TStream& S, const TRGB& V) {
        const uint8_t b[3] = {V.b, V.g, V.r};
        S.WriteBuffer(b, 3);
    }
    static void Read(TStream& S, TRGB& V) {
        uint8_t b[3];
        S.ReadBuffer(b, 3);
        V = TRGB{b[0], b[1], b[2]};
    }
    static std::string ToText(const TRGB& V) {
        return std::to_string(V.r) + "," + std::to_string(V.g) + "," + std::to_string(V.b);
    }
    static bool FromText(std::string_view S, TRGB& V) {
        std::array<int32_t, 3> c{};
        if (!TTraits<std::array<int32_t, 3>>::FromText(S, c))
            return false;
        for (int32_t x : c)
            if (x < 0 || x > 255)
                return false;
        V = TRGB{static_cast<uint8_t>(c[2]), static_cast<uint8_t>(c[1]), static_cast<uint8_t>(c[0])};
        return true;
    }
};

// Byte arrays: an Int32 count and the bytes (a count beyond the bytes left fails the read
// before anything is allocated); text the bytes in hexadecimal.
template <> struct TTraits<std::vector<uint8_t>> {
    using A = std::vector<uint8_t>;
    static constexpr TRSFieldKind Kind = TRSFieldKind::fkArray;
    static void Write(TStream& S, const A& V) {
        TTraits<int32_t>::Write(S, static_cast<int32_t>(V.size()));
        if (!V.empty())
            S.WriteBuffer(V.data(), static_cast<int64_t>(V.size()));
    }
    static void Read(TStream& S, A& V) {
        int32_t n = 0;
        TTraits<int32_t>::Read(S, n);
        const std::string raw = n > 0 ? ReadStreamBytes(S, n) : std::string();
        V.assign(raw.begin(), raw.end());
    }
    static std::string ToText(const A& V) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        std::string t;
        for (uint8_t b : V) {
            t += kHex[b >> 4];
            t += kHex[b & 15];
        }
        return t;
    }
    static bool FromText(std::string_view S, A& V) {
        if (S.size() % 2)
            return false;
        A r;
        for (std::size_t i = 0; i < S.size(); i += 2) {
            uint8_t b = 0;
            const auto res = std::from_chars(S.data() + i, S.data() + i + 2, b, 16);
            if (res.ec != std::errc() || res.ptr != S.data() + i + 2)
                return false;
            r.push_back(b);
        }
        V = std::move(r);
        return true;
    }
};

} // namespace field_detail

// An array with every element V (the default of an array field whose elements are alike).
template <class T, std::size_t N> constexpr std::array<T, N> FilledArray(T V) {
    std::array<T, N> a{};
    a.fill(V);
    return a;
}

// How the generated property passes a value: scalars by value, the rest by const reference.
template <class T> using TRSFieldArg = std::conditional_t<field_detail::kScalar<T>, T, const T&>;

template <class T, class L> constexpr TRSFieldArg<T> ClampField(TRSFieldArg<T> V, L Limits) {
    if constexpr (field_detail::kScalar<T>)
        return field_detail::Clamp<T>(V, Limits);
    else
        return field_detail::ClampRef<T>(V, Limits);
}

// One entry of a record's field table.
template <class Owner> struct TRSFieldInfo {
    const char* Name; // the property name ("Transparency")
    TRSFieldKind Kind;
    bool Limited;    // FieldRange given: Min and Max hold it
    double Min, Max; // the range as numbers (enumerations: ordinals)
    std::string (*DefaultText)();
    std::string (*GetText)(const Owner& Obj);
    // False, with nothing changed, when Text is no value of the field's type; else sets
    // the value through the property (so it is kept within the limits).
    bool (*SetText)(Owner& Obj, std::string_view Text);
    void (*Write)(const Owner& Obj, TStream& Stream);
    // Reads the field's stored form and sets it through the property (an ordinal outside
    // .Ordinals leaves the field as it was).
    void (*Read)(Owner& Obj, TStream& Stream, const TRSFieldReadContext& Context);
    void (*Reset)(Owner& Obj); // sets the default
    void (*Copy)(Owner& Dest, const Owner& Source);
    TRSFieldOptions Options; // versions, alias, stored form
};

namespace field_detail {

template <class T, class L> constexpr TRSFieldKind KindOf() {
    if constexpr (std::is_same_v<L, TRSColorValue>)
        return TRSFieldKind::fkColor;
    else
        return TTraits<T>::Kind;
}

// The operations of one field: Get returns the field, Set calls the property, Def makes
// the default, Lim gives the limits with their options (all captureless lambdas of the
// record's table).
template <class Owner, class T, class Get, class Set, class Def, class Lim> struct TOps {
    static constexpr TRSFieldOptions Opt() { return Lim{}().Opt; }
    // An ordinal outside .Ordinals is no value of the field.
    static bool Valid(const T& V) {
        if constexpr (std::is_enum_v<T>)
            return Opt().Ordinals == 0 || static_cast<uint64_t>(static_cast<std::underlying_type_t<T>>(V)) <
                                              static_cast<uint64_t>(Opt().Ordinals);
        else
            return true;
    }
    static std::string DefaultText() { return TTraits<T>::ToText(Def{}()); }
    static std::string GetText(const Owner& O) { return TTraits<T>::ToText(Get{}(O)); }
    static bool SetText(Owner& O, std::string_view S) {
        T v{};
        if (!TTraits<T>::FromText(S, v) || !Valid(v))
            return false;
        Set{}(O, v);
        return true;
    }
    static void Write(const Owner& O, TStream& S) {
        if constexpr (std::is_same_v<T, std::string>)
            if (Opt().Ansi)
                return WriteAnsiStringToStream(S, Get{}(O));
        TTraits<T>::Write(S, Get{}(O));
    }
    static void Read(Owner& O, TStream& S, const TRSFieldReadContext& C) {
        T v{};
        if constexpr (std::is_same_v<T, std::string>) {
            if (Opt().Ansi) {
                ReadAnsiStringFromStream(S, v);
                if (C.Text8)
                    v = C.Text8(std::move(v), C.Version);
                return Set{}(O, v);
            }
        }
        TTraits<T>::Read(S, v);
        if (Valid(v))
            Set{}(O, v);
    }
    static void Reset(Owner& O) { Set{}(O, Def{}()); }
    static void Copy(Owner& D, const Owner& S) { Set{}(D, Get{}(S)); }
};

// Not constexpr, on purpose: a table of these entries is built by code at its first use.
// A constant table would hold eight pointers per field that the loader relocates at every
// start (the program's largest relocated tables), though most programs never read them.
template <class Owner, class T, class L, class Get, class Set, class Def, class Lim>
TRSFieldInfo<Owner> MakeInfo(const char* Name, L Limits, Get, Set, Def, Lim) {
    using O = TOps<Owner, T, Get, Set, Def, Lim>;
    TRSFieldInfo<Owner> f{Name,        KindOf<T, L>(), false,     0.0,      0.0,       &O::DefaultText,
                          &O::GetText, &O::SetText,    &O::Write, &O::Read, &O::Reset, &O::Copy,
                          Limits.Opt};
    if constexpr (!std::is_same_v<L, TRSAnyValue> && !std::is_same_v<L, TRSColorValue>) {
        f.Limited = true;
        f.Min = AsDouble(static_cast<T>(Limits.Min));
        f.Max = AsDouble(static_cast<T>(Limits.Max));
    } else if (Limits.Opt.Ordinals > 0) {
        f.Limited = true;
        f.Max = Limits.Opt.Ordinals - 1;
    }
    return f;
}

} // namespace field_detail

// The entry of a place of a record stored in a form of its own: read and written by the
// record's own routines; no text form, default or copy. Built at run time, as MakeInfo.
template <class Owner>
TRSFieldInfo<Owner> PlaceInfo(const char* Name, const TRSFieldOptions& Options,
                              void (*Write)(const Owner&, TStream&),
                              void (*Read)(Owner&, TStream&, const TRSFieldReadContext&)) {
    return {Name,    TRSFieldKind::fkRecord,
            false,   0.0,
            0.0,     nullptr,
            nullptr, nullptr,
            Write,   Read,
            nullptr, nullptr,
            Options};
}

// Whether a record of Version holds the field in this form.
template <class Owner> constexpr bool StoredIn(const TRSFieldInfo<Owner>& F, int32_t Version) {
    return F.Options.Stored && Version >= F.Options.Since && Version < F.Options.Before;
}

// The field named Name or aliased so (ASCII case ignored), or null.
template <class Owner> const TRSFieldInfo<Owner>* FindField(std::string_view Name) {
    for (const TRSFieldInfo<Owner>& f : Owner::Fields())
        if (SameText(f.Name, Name) || (f.Options.Alias && SameText(f.Options.Alias, Name)))
            return &f;
    return nullptr;
}

// The text form of the field named Name; "" for an unknown name and for a place with a
// stored form of its own (PlaceInfo: no text form).
template <class Owner> std::string GetFieldText(const Owner& Obj, std::string_view Name) {
    const TRSFieldInfo<Owner>* f = FindField<Owner>(Name);
    return f && f->GetText ? f->GetText(Obj) : std::string();
}

// Sets the field named Name from its text form; false, with nothing changed, for an
// unknown name, a place (no text form) or a text that is no value of the field's type.
template <class Owner> bool SetFieldText(Owner& Obj, std::string_view Name, std::string_view Text) {
    const TRSFieldInfo<Owner>* f = FindField<Owner>(Name);
    return f && f->SetText && f->SetText(Obj, Text);
}

// The stream record (see the top of this header): the stored fields in order.
template <class Owner> void WriteFieldRecord(TStream& Stream, const Owner& Obj) {
    for (const TRSFieldInfo<Owner>& f : Owner::Fields())
        if (f.Options.Stored)
            f.Write(Obj, Stream);
}

// Reads the whole record first; a failed read (EReadError "Stream read error" for a short
// stream) changes nothing in Obj.
template <class Owner> void ReadFieldRecord(TStream& Stream, Owner& Obj) {
    Owner read;
    for (const TRSFieldInfo<Owner>& f : Owner::Fields())
        if (f.Options.Stored)
            f.Read(read, Stream, {});
    for (const TRSFieldInfo<Owner>& f : Owner::Fields())
        if (f.Copy)
            f.Copy(Obj, read);
}

// A versioned record (or a part of one): the fields a record of Context.Version holds, in
// table order, read straight into Obj (a failed read leaves the fields read before it
// changed); the others keep their values. Writing gives the form of Version.
template <class Owner>
void ReadFieldsVersioned(TStream& Stream, Owner& Obj, std::span<const TRSFieldInfo<Owner>> Fields,
                         const TRSFieldReadContext& Context) {
    for (const TRSFieldInfo<Owner>& f : Fields)
        if (StoredIn(f, Context.Version))
            f.Read(Obj, Stream, Context);
}
template <class Owner>
void WriteFieldsVersioned(TStream& Stream, const Owner& Obj, std::span<const TRSFieldInfo<Owner>> Fields,
                          int32_t Version) {
    for (const TRSFieldInfo<Owner>& f : Fields)
        if (StoredIn(f, Version))
            f.Write(Obj, Stream);
}

// Every field back to its default (places, which have none, are passed over).
template <class Owner> void ResetFields(Owner& Obj) {
    for (const TRSFieldInfo<Owner>& f : Owner::Fields())
        if (f.Reset)
            f.Reset(Obj);
}

// Every field of Source into Dest, through the properties (places are passed over).
template <class Owner> void AssignFields(Owner& Dest, const Owner& Source) {
    for (const TRSFieldInfo<Owner>& f : Owner::Fields())
        if (f.Copy)
            f.Copy(Dest, Source);
}

} // namespace rs

// ---------------------------------------------------------------------------
// The generating macros (see the top of this header).

#define RS_FIELD_MEMBER(Type, Name, Limits, ...)                                                             \
  private:                                                                                                   \
    Type f##Name{__VA_ARGS__};                                                                               \
                                                                                                             \
  public:                                                                                                    \
    ::rs::TRSFieldArg<Type> Name() const {                                                                   \
        return f##Name;                                                                                      \
    }                                                                                                        \
    void Set##Name(::rs::TRSFieldArg<Type> v) {                                                              \
        f##Name = ::rs::ClampField<Type>(v, Limits);                                                         \
    }

#define RS_FIELD_INFO(Type, Name, Limits, ...)                                                               \
    ::rs::field_detail::MakeInfo<TFieldOwner, Type>(                                                         \
        #Name, Limits, [](const TFieldOwner& o) -> const Type& { return o.f##Name; },                        \
        [](TFieldOwner& o, const Type& v) { o.Set##Name(v); }, [] { return Type{__VA_ARGS__}; },             \
        [] { return Limits; }),

// A record of plain public data fields (an aggregate: callers fill it by name, with
// designated initialisers or assignments): each F(Type, Name, Limits, Default...) gives
// the public field Name, initialised with Default, and its entry in Fields(). The limits
// apply where the table sets a field (by name, from a stream); a caller's own assignment
// stores what it is given.
#define RS_FIELD_DATA_MEMBER(Type, Name, Limits, ...) Type Name{__VA_ARGS__};

#define RS_FIELD_DATA_INFO(Type, Name, Limits, ...)                                                          \
    ::rs::field_detail::MakeInfo<TFieldOwner, Type>(                                                         \
        #Name, Limits, [](const TFieldOwner& o) -> const Type& { return o.Name; },                           \
        [](TFieldOwner& o, const Type& v) { o.Name = ::rs::ClampField<Type>(v, Limits); },                   \
        [] { return Type{__VA_ARGS__}; }, [] { return Limits; }),

#define RS_FIELD_DATA_TABLE(Class, LIST)                                                                     \
    LIST(RS_FIELD_DATA_MEMBER)                                                                               \
    using TFieldOwner = Class;                                                                               \
    static std::span<const ::rs::TRSFieldInfo<Class>> Fields() {                                             \
        static const ::rs::TRSFieldInfo<Class> kFields[] = {LIST(RS_FIELD_DATA_INFO)};                       \
        return kFields;                                                                                      \
    }

#define RS_FIELD_TABLE(Class, LIST)                                                                          \
    LIST(RS_FIELD_MEMBER)                                                                                    \
                                                                                                             \
  public:                                                                                                    \
    using TFieldOwner = Class;                                                                               \
    static std::span<const ::rs::TRSFieldInfo<Class>> Fields() {                                             \
        static const ::rs::TRSFieldInfo<Class> kFields[] = {LIST(RS_FIELD_INFO)};                            \
        return kFields;                                                                                      \
    }
