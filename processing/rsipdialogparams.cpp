// The effects dialog's remembered settings: defaults, the binary record and the text keys,
// all made from the field list of rsipdialogparams.h.
#include "rsipdialogparams.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <type_traits>
#include <vector>

#include "rssettings.h"
#include "rsutils_sys.h"
#include "rtlconsts.h"
#include "syscolors.h"
#include "sysutils.h"

namespace rs {

namespace field_detail {
// The user filter: its nine values row by row, then the divisor; text the ten numbers
// joined by ",".
template <> struct TTraits<TGraphFilter> {
    using A = std::array<int32_t, 10>;
    static constexpr TRSFieldKind Kind = TRSFieldKind::fkArray;
    static A Flat(const TGraphFilter& V) {
        A a{};
        std::copy(&V.Values[0][0], &V.Values[0][0] + 9, a.begin());
        a[9] = V.Divisor;
        return a;
    }
    static TGraphFilter Filter(const A& a) {
        TGraphFilter f;
        std::copy(a.begin(), a.begin() + 9, &f.Values[0][0]);
        f.Divisor = a[9];
        return f;
    }
    static void Write(TStream& S, const TGraphFilter& V) { TTraits<A>::Write(S, Flat(V)); }
    static void Read(TStream& S, TGraphFilter& V) {
        A a{};
        TTraits<A>::Read(S, a);
        V = Filter(a);
    }
    static std::string ToText(const TGraphFilter& V) { return TTraits<A>::ToText(Flat(V)); }
    static bool FromText(std::string_view S, TGraphFilter& V) {
        A a{};
        if (!TTraits<A>::FromText(S, a))
            return false;
        V = Filter(a);
        return true;
    }
};
} // namespace field_detail

namespace {

// Bytes left in S, or -1 when the stream cannot tell.
int64_t BytesLeft(TStream& S) {
    const int64_t pos = S.Position();
    const int64_t size = pos < 0 ? -1 : S.Size();
    return size < 0 ? -1 : std::max<int64_t>(0, size - pos);
}

// Reads a count-prefixed block whose count N was already read. Refuses (false, nothing
// read) a count above the bytes left; on a stream that cannot tell its size the block is
// read in steps, so memory grows only with bytes that really arrive.
bool GetBlock(TStream& S, int32_t N, std::vector<uint8_t>& Out) {
    Out.clear();
    if (N <= 0)
        return true;
    const int64_t left = BytesLeft(S);
    if (left >= 0) {
        if (N > left)
            return false;
        Out.resize(static_cast<size_t>(N));
        return S.ReadFully(Out.data(), N) == N;
    }
    constexpr int64_t kStep = 64 * 1024;
    int64_t done = 0;
    while (done < N) {
        const int64_t want = std::min<int64_t>(kStep, N - done);
        Out.resize(static_cast<size_t>(done + want));
        const int64_t got = S.ReadFully(Out.data() + done, want);
        done += got;
        if (got < want) {
            Out.clear();
            return false;
        }
    }
    return true;
}

// ---- text helpers ----

std::string WithoutControls(const std::string& S) {
    std::string r;
    r.reserve(S.size());
    for (const char c : S) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 32 && u != 127)
            r.push_back(c);
    }
    return r;
}

int32_t ParseIntDef(const std::string& S, int32_t Def) {
    const std::string t = Trim(S);
    int32_t v = 0;
    const char* b = t.data();
    const char* e = t.data() + t.size();
    if (b != e && *b == '+')
        ++b;
    const auto [p, ec] = std::from_chars(b, e, v);
    return ec == std::errc() && p == e && b != e ? v : Def;
}

double ParseDoubleDef(const std::string& S, double Def) {
    const std::string t = Trim(S);
    double v = 0;
    const char* b = t.data();
    const char* e = t.data() + t.size();
    if (b != e && *b == '+')
        ++b;
    const auto [p, ec] = std::from_chars(b, e, v, std::chars_format::general);
    return ec == std::errc() && p == e && b != e && std::isfinite(v) ? v : Def;
}

bool ParseBool(const std::string& S) {
    const std::string u = UpperCase(Trim(S));
    return u == "1" || u == "TRUE" || u == "T";
}

std::string RGBText(TRGB c) {
    return std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b);
}

// "R, G, B": split at every comma and trimmed, so "10,20,30" reads as written too. Bad
// pieces give 0; values are limited to 0..255.
TRGB ParseRGB(const std::string& S) {
    int32_t v[3] = {0, 0, 0};
    size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        const size_t comma = S.find(',', start);
        const std::string piece =
            S.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        v[i] = std::clamp(ParseIntDef(piece, 0), 0, 255);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return TRGB{static_cast<uint8_t>(v[2]), static_cast<uint8_t>(v[1]), static_cast<uint8_t>(v[0])};
}

std::string BoolText(bool v) {
    return v ? "1" : "0";
}

// One keyed field: how to read it as text and how to set it from text.
struct TKeyField {
    std::string Key;
    std::function<std::string(const TIPDialogParams&)> Get;
    std::function<void(TIPDialogParams&, const std::string&)> Set;
};

template <class> constexpr bool kNoKeyForm = false;

// The key of a field whose options say .Named(): Get(p) reads it, Set(p, v) writes it.
template <class T, bool Named, class Get, class Set>
void AddKey(std::vector<TKeyField>& Table, const char* FieldName, const TRSFieldOptions& O, Get G, Set S) {
    if constexpr (Named) {
        TKeyField k{O.Alias ? std::string(O.Alias) : UpperCase(FieldName), nullptr, nullptr};
        const double bad = O.BadText;
        if constexpr (std::is_same_v<T, bool>) {
            k.Get = [G](const TIPDialogParams& p) { return BoolText(G(p)); };
            k.Set = [S](TIPDialogParams& p, const std::string& v) { S(p, ParseBool(v)); };
        } else if constexpr (std::is_integral_v<T>) {
            k.Get = [G](const TIPDialogParams& p) { return std::to_string(G(p)); };
            k.Set = [S, bad](TIPDialogParams& p, const std::string& v) {
                S(p, static_cast<T>(ParseIntDef(v, static_cast<int32_t>(bad))));
            };
        } else if constexpr (std::is_floating_point_v<T>) {
            k.Get = [G](const TIPDialogParams& p) { return FloatToStrDot(G(p)); };
            k.Set = [S, bad](TIPDialogParams& p, const std::string& v) { S(p, ParseDoubleDef(v, bad)); };
        } else if constexpr (std::is_same_v<T, TRGB>) {
            k.Get = [G](const TIPDialogParams& p) { return RGBText(G(p)); };
            k.Set = [S](TIPDialogParams& p, const std::string& v) { S(p, ParseRGB(v)); };
        } else if constexpr (std::is_same_v<T, std::string>) {
            k.Get = [G](const TIPDialogParams& p) { return G(p); };
            k.Set = [S](TIPDialogParams& p, const std::string& v) { S(p, v); };
        } else {
            static_assert(kNoKeyForm<T>, "no key form for this type");
        }
        Table.push_back(std::move(k));
    }
}

#define RS_KEY_DATA(Type, Name, Options, ...)                                                                \
    AddKey<Type, (Options).Opt.Named>(                                                                       \
        t, #Name, (Options).Opt, [](const auto& p) { return p.Name; }, [](auto& p, Type v) { p.Name = v; });
#define RS_KEY_HAND(Type, Name, Options, ...)                                                                \
    AddKey<Type, (Options).Opt.Named>(                                                                       \
        t, #Name, (Options).Opt, [](const auto& p) { return p.Name(); },                                     \
        [](auto& p, Type v) { p.Set##Name(v); });
#define RS_KEY_NONE(Name, Options)

// The keys of the named fields, then the keys that are no one field. USERFILTER_VALUESrc
// (a cell of the user filter) is handled before the table.
const std::vector<TKeyField>& KeyTable() {
    static const std::vector<TKeyField> table = [] {
        std::vector<TKeyField> t;
        RS_IPDIALOG_FIELDS(RS_KEY_DATA, RS_KEY_HAND, RS_KEY_NONE)
        t.push_back({"USERFILTER_DIVISOR",
                     [](const TIPDialogParams& p) { return std::to_string(p.USERFILTER_Values.Divisor); },
                     [](TIPDialogParams& p, const std::string& v) {
                         p.USERFILTER_Values.Divisor = ParseIntDef(v, 0);
                     }});
        t.push_back({"ROTATE_CROPALGORITHM",
                     [](const TIPDialogParams& p) {
                         return std::to_string(static_cast<int>(p.ROTATE_CropAlgorithm));
                     },
                     [](TIPDialogParams& p, const std::string& v) {
                         // Only the two known ordinals; anything else is the default.
                         const int32_t o = ParseIntDef(v, 1);
                         p.ROTATE_CropAlgorithm = o == 0 ? TRSCropAlgorithm::rscaSkewedDocument
                                                         : TRSCropAlgorithm::rscaAngledPhoto;
                     }});
        t.push_back(
            {"SHADOW_COLOR", [](const TIPDialogParams& p) { return ColorToString(p.Shadow_Color); },
             [](TIPDialogParams& p, const std::string& v) { p.Shadow_Color = StringToColorDef(v, 0); }});
        return t;
    }();
    return table;
}

#undef RS_KEY_DATA
#undef RS_KEY_HAND
#undef RS_KEY_NONE

const TKeyField* FindKey(const std::string& Key) {
    for (const TKeyField& f : KeyTable())
        if (Key == f.Key)
            return &f;
    return nullptr;
}

constexpr const char kFilterKey[] = "USERFILTER_VALUES";
constexpr size_t kFilterKeyLen = sizeof(kFilterKey) - 1;

// For USERFILTER_VALUESrc: the row and column (a non-digit counts as 0); false for a key of
// another shape or a digit above 2 (there is no such value).
bool FilterCell(const std::string& Key, int& Row, int& Col) {
    if (Key.size() != kFilterKeyLen + 2 || Key.compare(0, kFilterKeyLen, kFilterKey) != 0)
        return false;
    auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : 0; };
    Row = digit(Key[kFilterKeyLen]);
    Col = digit(Key[kFilterKeyLen + 1]);
    return Row <= 2 && Col <= 2;
}

bool IsFilterKey(const std::string& Key) {
    return Key.size() == kFilterKeyLen + 2 && Key.compare(0, kFilterKeyLen, kFilterKey) == 0;
}

} // namespace

// ---- the table ----

#define RS_DLG_HAND_INFO(Type, Name, Options, ...)                                                           \
    field_detail::MakeInfo<TIPDialogParams, Type>(                                                           \
        #Name, Options, [](const TIPDialogParams& o) -> const Type& { return o.f##Name; },                   \
        [](TIPDialogParams& o, const Type& v) { o.Set##Name(v); }, [] { return Type{__VA_ARGS__}; },         \
        [] { return Options; }),
#define RS_DLG_PLACE_INFO(Name, Options)                                                                     \
    PlaceInfo<TIPDialogParams>(#Name, (Options).Opt, &TIPDialogParams::StoredWrite_##Name,                   \
                               &TIPDialogParams::StoredRead_##Name),

std::span<const TRSFieldInfo<TIPDialogParams>> TIPDialogParams::Fields() {
    static const TRSFieldInfo<TIPDialogParams> kFields[] = {
        RS_IPDIALOG_FIELDS(RS_FIELD_DATA_INFO, RS_DLG_HAND_INFO, RS_DLG_PLACE_INFO)};
    return kFields;
}

#undef RS_DLG_HAND_INFO
#undef RS_DLG_PLACE_INFO

// ---- places stored in forms of their own ----

void TIPDialogParams::StoredRead_ROTATE_CropAlgorithm(TIPDialogParams& P, TStream& S,
                                                      const TRSFieldReadContext&) {
    int32_t o = 0;
    field_detail::TTraits<int32_t>::Read(S, o);
    // An unknown ordinal leaves the field as it is.
    if (o == 0 || o == 1)
        P.ROTATE_CropAlgorithm = static_cast<TRSCropAlgorithm>(o);
}
void TIPDialogParams::StoredWrite_ROTATE_CropAlgorithm(const TIPDialogParams& P, TStream& S) {
    field_detail::TTraits<int32_t>::Write(S, static_cast<int32_t>(P.ROTATE_CropAlgorithm));
}

// The selection: an Int32 byte count and the bytes (none for a count of 0 or less).
void TIPDialogParams::StoredRead_FFT_Selection(TIPDialogParams& P, TStream& S, const TRSFieldReadContext&) {
    P.fFFT_Selection->Clear();
    int32_t n = 0;
    field_detail::TTraits<int32_t>::Read(S, n);
    if (n <= 0)
        return;
    std::vector<uint8_t> block;
    if (!GetBlock(S, n, block))
        throw EReadError(SReadError());
    P.fFFT_Selection->WriteBuffer(block.data(), static_cast<int64_t>(block.size()));
    P.fFFT_Selection->SetPosition(0);
}
void TIPDialogParams::StoredWrite_FFT_Selection(const TIPDialogParams& P, TStream& S) {
    const int64_t size = P.fFFT_Selection->Size();
    field_detail::TTraits<int32_t>::Write(S, static_cast<int32_t>(size));
    if (size > 0)
        S.WriteBuffer(P.fFFT_Selection->Memory(), size);
}

// ---- the object ----

TIPDialogParams::TIPDialogParams() : fFFT_Selection(std::make_unique<TMemoryStream>()) {
    SetDefaultParams();
}

TIPDialogParams::~TIPDialogParams() = default;

void TIPDialogParams::SetFFT_Left(int32_t v) {
    fFFT_Left = v;
    fFFT_Selection->Clear();
}
void TIPDialogParams::SetFFT_Top(int32_t v) {
    fFFT_Top = v;
    fFFT_Selection->Clear();
}
void TIPDialogParams::SetFFT_Right(int32_t v) {
    fFFT_Right = v;
    fFFT_Selection->Clear();
}
void TIPDialogParams::SetFFT_Bottom(int32_t v) {
    fFFT_Bottom = v;
    fFFT_Selection->Clear();
}

void TIPDialogParams::SetDefaultParams() {
    // The crop rectangle is the one field the defaults leave alone.
    const int32_t crop[] = {Crop_Left, Crop_Top, Crop_Right, Crop_Bottom};
    for (const TRSFieldInfo<TIPDialogParams>& f : Fields())
        if (f.Reset)
            f.Reset(*this);
    fFFT_Selection->Clear();
    ROTATE_CropAlgorithm = TRSCropAlgorithm::rscaAngledPhoto;
    Crop_Left = crop[0];
    Crop_Top = crop[1];
    Crop_Right = crop[2];
    Crop_Bottom = crop[3];
    Resize_QualityFilter = GetGlobalSettings()->DefaultResampleFilter() != TResampleFilter::rfNone;
}

void TIPDialogParams::SaveToFile(const std::string& FileName) {
    TFileStream f(FileName, fmCreate);
    SaveToStream(f);
}

bool TIPDialogParams::LoadFromFile(const std::string& FileName) {
    TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
    return LoadFromStream(f);
}

void TIPDialogParams::SaveToStream(TStream& S) {
    field_detail::TTraits<int32_t>::Write(S, kStreamVersion);
    WriteFieldsVersioned(S, *this, Fields(), kStreamVersion);
}

bool TIPDialogParams::LoadFromStream(TStream& S) {
    const int64_t start = S.Position();
    uint8_t vb[4];
    if (S.ReadFully(vb, 4) != 4)
        return true;
    const int32_t V =
        static_cast<int32_t>(static_cast<uint32_t>(vb[0]) | (static_cast<uint32_t>(vb[1]) << 8) |
                             (static_cast<uint32_t>(vb[2]) << 16) | (static_cast<uint32_t>(vb[3]) << 24));
    // The oldest layout has no version word: it holds only the fields of every version.
    const int32_t version = V < 10000 ? 0 : V;
    if (V < 10000)
        S.SetPosition(start);
    bool whole = true;
    for (const TRSFieldInfo<TIPDialogParams>& f : Fields()) {
        if (!StoredIn(f, version))
            continue;
        const int64_t left = BytesLeft(S);
        try {
            f.Read(*this, S, TRSFieldReadContext{version, nullptr});
        } catch (const EReadError&) {
            // A count read whole (texts and the places that hold counts) but larger than
            // the bytes left is a damaged record: the load stops there. Otherwise the stream ended: the
            // fields after keep their values (the selection is still cleared, as reaching it always did).
            const bool counted = f.Kind == TRSFieldKind::fkText || f.Kind == TRSFieldKind::fkRecord;
            if (counted && (left < 0 || left >= 4)) {
                whole = false;
                break;
            }
            S.Seek(0, TSeekOrigin::soEnd);
        }
    }
    if (V < 10004) {
        Resize_HeightPercent = Resize_WidthPercent;
        Resize_MaintainAR = true;
    }
    return whole;
}

std::string TIPDialogParams::GetProperty(const std::string& Prop) const {
    const std::string key = UpperCase(WithoutControls(Prop));
    if (IsFilterKey(key)) {
        int r = 0, c = 0;
        if (!FilterCell(key, r, c))
            return "INVALID PROPERTY";
        return std::to_string(USERFILTER_Values.Values[r][c]);
    }
    if (const TKeyField* f = FindKey(key))
        return f->Get(*this);
    return "INVALID PROPERTY";
}

void TIPDialogParams::SetProperty(const std::string& Prop, const std::string& Value) {
    const std::string key = UpperCase(WithoutControls(Prop));
    const std::string value = WithoutControls(Value);
    if (IsFilterKey(key)) {
        int r = 0, c = 0;
        if (FilterCell(key, r, c))
            USERFILTER_Values.Values[r][c] = ParseIntDef(value, 0);
        return;
    }
    if (const TKeyField* f = FindKey(key))
        f->Set(*this, value);
}

} // namespace rs
