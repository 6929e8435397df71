// TIOParams: the parameters by name (GetProperty, SetProperty). One table holds every
// name with its kind, its accessors and the default that a bad text stores; both
// directions work from it. The names of fields come from the field lists: a field whose
// options say .Named() has a name (its Alias, else its own name in upper case), and its
// options give the rest (read-only, bad-text default, tolerance). Names that are no one
// field follow by hand. The lookup compares whole names first, then the one prefix
// (COLORMAPITEM).
#include "rsioparams_props.h"

#include <iterator>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "datetime.h"
#include "rsioparams.h"
#include "rsutils_sys.h"
#include "rsutils_text.h"
#include "sysutils.h"

namespace rs {

namespace {

// The accessors are plain functions: the index is the element of a named array (0 for any
// other name).
using TGetI = int32_t (*)(TIOParams&, int32_t);
using TSetI = void (*)(TIOParams&, int32_t, int32_t);
using TGetD = double (*)(TIOParams&, int32_t);
using TSetD = void (*)(TIOParams&, int32_t, double);
using TGetC = TRGB (*)(TIOParams&, int32_t);
using TSetC = void (*)(TIOParams&, int32_t, TRGB);
using TGetS = std::string (*)(TIOParams&, int32_t);
using TSetS = void (*)(TIOParams&, int32_t, const std::string&);

enum : uint8_t {
    pfPrefix = 1,        // COLORMAPITEM followed by a palette index
    pfCatchSetter = 2,   // an error raised by the setter is swallowed
    pfKeepOnBadText = 4, // a text that is no integer leaves the value as it is
};

// How one name reads and writes. Exactly one accessor pair is set for the kind (integer
// and both Boolean kinds use GetI/SetI, number and date GetD/SetD, colour GetC/SetC, text
// GetS/SetS); a string pair on another kind replaces the kind's conversion (ABORTING). A
// null setter makes the name read-only.
struct TPropAccess {
    TIOPropKind Kind = TIOPropKind::pkInteger;
    uint8_t Flags = 0;
    double Default = 0;       // integer and number kinds: what a bad text stores
    int32_t OrdinalCount = 0; // enumerations: ordinals 0..OrdinalCount-1 are valid
    TGetI GetI = nullptr;
    TSetI SetI = nullptr;
    TGetD GetD = nullptr;
    TSetD SetD = nullptr;
    TGetC GetC = nullptr;
    TSetC SetC = nullptr;
    TGetS GetS = nullptr;
    TSetS SetS = nullptr;
};

// A line of the constant table the names are made from: a name (null for a field without
// one), whether it is a field's name to turn to upper case, and the elements of an array
// (one name each, the index after the name; 0 for a single value).
struct TPropRow {
    const char* Name = nullptr;
    bool UpperName = false;
    int32_t Elements = 0;
    TPropAccess Access;
};

// One name of the lookup.
struct TPropEntry {
    std::string Name;
    int32_t Index = 0; // the element of a named array
    TPropAccess Access;
};

// ---- names of fields: made from the field lists (rsioparams_fields.h) ----

template <class> constexpr bool kNoNameForm = false;

// The row of a field (Elements > 0: an array): a field whose options say .Named() gets a
// name, any other an empty row. Get{}(p, i) reads the property, Set{}(p, i, v) writes it
// (the setters carry the couplings; i is the element of an array). Both are lambdas without
// captures, so each accessor is a plain function. Set is never instantiated for a name that
// only reads, nor anything for a field without a name. Not constexpr, on purpose: the rows
// are made by code when the names are first needed (Props), so the program carries no table
// of accessor pointers for the loader to relocate at every start.
template <class T, bool Named, bool ReadOnly, class Get, class Set>
TPropRow FieldRow(const char* FieldName, const TRSFieldOptions& O, int32_t Elements, Get, Set) {
    if constexpr (!Named) {
        return {};
    } else {
        TPropRow r;
        r.Name = O.Alias ? O.Alias : FieldName;
        r.UpperName = O.Alias == nullptr;
        r.Elements = Elements;
        TPropAccess& e = r.Access;
        e.Flags = static_cast<uint8_t>((O.CatchSetter ? pfCatchSetter : 0) |
                                       (O.KeepOnBadText ? pfKeepOnBadText : 0));
        e.Default = O.BadText;
        if constexpr (std::is_same_v<T, bool>) {
            e.Kind = O.TrueAsMinusOne ? TIOPropKind::pkBooleanNeg : TIOPropKind::pkBoolean;
            e.GetI = [](TIOParams& p, int32_t i) -> int32_t { return Get{}(p, i) ? 1 : 0; };
            if constexpr (!ReadOnly)
                e.SetI = [](TIOParams& p, int32_t i, int32_t v) { Set{}(p, i, v != 0); };
        } else if constexpr (std::is_enum_v<T> || std::is_integral_v<T>) {
            e.OrdinalCount = std::is_enum_v<T> ? O.Ordinals : 0;
            e.GetI = [](TIOParams& p, int32_t i) { return static_cast<int32_t>(Get{}(p, i)); };
            if constexpr (!ReadOnly)
                e.SetI = [](TIOParams& p, int32_t i, int32_t v) { Set{}(p, i, static_cast<T>(v)); };
        } else if constexpr (std::is_floating_point_v<T>) {
            e.Kind = O.AsDate ? TIOPropKind::pkDate : TIOPropKind::pkNumber;
            e.GetD = [](TIOParams& p, int32_t i) -> double { return Get{}(p, i); };
            if constexpr (!ReadOnly)
                e.SetD = [](TIOParams& p, int32_t i, double v) { Set{}(p, i, static_cast<T>(v)); };
        } else if constexpr (std::is_same_v<T, TRGB>) {
            e.Kind = TIOPropKind::pkColor;
            e.GetC = [](TIOParams& p, int32_t i) -> TRGB { return Get{}(p, i); };
            if constexpr (!ReadOnly)
                e.SetC = [](TIOParams& p, int32_t i, TRGB v) { Set{}(p, i, v); };
        } else if constexpr (std::is_same_v<T, std::string>) {
            e.Kind = TIOPropKind::pkText;
            e.GetS = [](TIOParams& p, int32_t i) -> std::string { return Get{}(p, i); };
            if constexpr (!ReadOnly)
                e.SetS = [](TIOParams& p, int32_t i, const std::string& v) { Set{}(p, i, v); };
        } else {
            static_assert(kNoNameForm<T>, "no by-name form for this type");
        }
        return r;
    }
}

#define RS_NAMED_FIELD(Type, Name, Options, ...)                                                             \
    FieldRow<Type, (Options).Opt.Named, (Options).Opt.ReadOnlyByName>(                                       \
        #Name, (Options).Opt, 0, [](auto& p, int32_t) { return p.Name(); },                                  \
        [](auto& p, int32_t, auto v) { p.Set##Name(v); }),
#define RS_NAMED_TAGGED(Type, Name, Tag, Options, ...) RS_NAMED_FIELD(Type, Name, Options, __VA_ARGS__)
#define RS_NAMED_ARRAY(Type, Name, N, Options, Absent)                                                       \
    FieldRow<Type, (Options).Opt.Named, false>(                                                              \
        #Name, (Options).Opt, N, [](auto& p, int32_t i) { return p.Name(i); },                               \
        [](auto& p, int32_t i, auto v) { p.Set##Name(i, v); }),
#define RS_NO_NAME(Name, Options)

// ---- names that are no one field ----

#define RS_INT(N, P, D)                                                                                      \
    {                                                                                                        \
        .Name = N, .Access = {                                                                               \
            .Kind = TIOPropKind::pkInteger,                                                                  \
            .Default = D,                                                                                    \
            .GetI = [](TIOParams& p, int32_t) -> int32_t { return p.P(); },                                  \
            .SetI = [](TIOParams& p, int32_t, int32_t v) { p.Set##P(v); },                                   \
        }                                                                                                    \
    }
#define RS_INT_R(N, P)                                                                                       \
    {                                                                                                        \
        .Name = N, .Access = {                                                                               \
            .Kind = TIOPropKind::pkInteger,                                                                  \
            .GetI = [](TIOParams& p, int32_t) -> int32_t { return p.P(); },                                  \
        }                                                                                                    \
    }
#define RS_NUM(N, P)                                                                                         \
    {                                                                                                        \
        .Name = N, .Access = {                                                                               \
            .Kind = TIOPropKind::pkNumber,                                                                   \
            .GetD = [](TIOParams& p, int32_t) -> double { return p.P(); },                                   \
            .SetD = [](TIOParams& p, int32_t, double v) { p.Set##P(v); },                                    \
        }                                                                                                    \
    }
#define RS_TEXT_R(N, P)                                                                                      \
    {                                                                                                        \
        .Name = N, .Access = {                                                                               \
            .Kind = TIOPropKind::pkText,                                                                     \
            .GetS = [](TIOParams& p, int32_t) -> std::string { return p.P(); },                              \
        }                                                                                                    \
    }
#define RS_WIC(N, Part)                                                                                      \
    {                                                                                                        \
        .Name = N, .Access = {                                                                               \
            .Kind = TIOPropKind::pkText,                                                                     \
            .GetS = [](TIOParams& p, int32_t) -> std::string { return p.WIC_CodecInfo().Part; },             \
            .SetS =                                                                                          \
                [](TIOParams& p, int32_t, const std::string& v) {                                            \
                    TRSWicCodecInfo info = p.WIC_CodecInfo();                                                \
                    info.Part = v;                                                                           \
                    p.SetWIC_CodecInfo(info);                                                                \
                },                                                                                           \
        }                                                                                                    \
    }

std::string TIFFCompressionText(TIOParams& p, int32_t) {
    static constexpr const char* Names[] = {"UNCOMPRESSED", "CCITT1D", "G3FAX1D",  "G3FAX2D", "G4FAX",  "LZW",
                                            "OLDJPEG",      "JPEG",    "PACKBITS", "ZIP",     "DEFLATE"};
    const auto i = static_cast<std::size_t>(p.TIFF_Compression());
    return i < std::size(Names) ? Names[i] : "UNKNOWN";
}

std::string TIFFPhotometText(TIOParams& p, int32_t) {
    static constexpr const char* Names[] = {"WB",         "BW",   "RGB",   "RGBPAL",
                                            "TRANSPMASK", "CMYK", "YCBCR", "CIELAB"};
    const auto i = static_cast<std::size_t>(p.TIFF_PhotometInterpret());
    return i < std::size(Names) ? Names[i] : "UNKNOWN";
}

// The abort flag of the owning I/O component; free parameters have none.
std::string AbortingText(TIOParams& p, int32_t) {
    const IRSIOParamsOwner* io = p.RastrumIO();
    return io ? BoolToStr01W(io->IOParamsAborting()) : std::string();
}

void SetAbortingText(TIOParams& p, int32_t, const std::string& v) {
    if (IRSIOParamsOwner* io = p.RastrumIO())
        io->SetIOParamsAborting(ParseBoolStrW(v));
}

// Every name: the named fields in list order, then the names that are no one field (texts
// of other fields, the palette, the owner's abort flag, the parts of the system codec's
// record, values kept outside the lists, couplings that only a name has). The rows are made
// here, at the first lookup, not held as a constant table (see FieldRow). As names: a
// field's name in upper case, one name per element of an array, the rows of fields without
// a name left out.
const std::vector<TPropEntry>& Props() {
    static const std::vector<TPropEntry> kTable = [] {
        const TPropRow rows[] = {
            RS_IOP_ALL_FIELDS(RS_NAMED_FIELD, RS_NAMED_FIELD, RS_NO_NAME)
                RS_IOP_EXIF_FIELDS(RS_NAMED_FIELD, RS_NAMED_FIELD, RS_NAMED_TAGGED, RS_NAMED_ARRAY)
                    RS_TEXT_R("FILETYPESTR", FileTypeStr),
            RS_TEXT_R("IMAGEINFOSTR", ImageInfoStr),
            {.Name = "COLORMAPITEM", .Access = {.Kind = TIOPropKind::pkColor, .Flags = pfPrefix}},
            RS_INT_R("COLORMAPCOUNT", ColorMapCount),
            {.Name = "ABORTING",
             .Access = {.Kind = TIOPropKind::pkBoolean, .GetS = AbortingText, .SetS = SetAbortingText}},
            {.Name = "TIFF_COMPRESSIONSTR",
             .Access = {.Kind = TIOPropKind::pkText, .GetS = TIFFCompressionText}},
            {.Name = "TIFF_PHOTOMETINTEPRETSTR",
             .Access = {.Kind = TIOPropKind::pkText, .GetS = TIFFPhotometText}},
            RS_INT("JPEG_WARNINGTOT", JPEG_WarningTot, 0),
            RS_INT("JPEG_WARNINGCODE", JPEG_WarningCode, 0),
            RS_INT("JPEG_ORIGINALWIDTH", JPEG_OriginalWidth, 0),
            RS_INT("JPEG_ORIGINALHEIGHT", JPEG_OriginalHeight, 0),
            RS_NUM("EXIF_GPSLATITUDE", EXIF_GPSLatitude),
            RS_NUM("EXIF_GPSLONGITUDE", EXIF_GPSLongitude),
            {.Name = "RSN_LAYERCOUNT",
             .Access = {
                 .Kind = TIOPropKind::pkInteger,
                 .GetI = [](TIOParams& p, int32_t) -> int32_t { return p.RSN_LayerCount(); },
                 .SetI = [](TIOParams& p, int32_t, int32_t v) { p.RS_UpdateRSNProps(p.RSN_Version(), v); }}},
            {.Name = "RSN_VERSION",
             .Access = {.Kind = TIOPropKind::pkInteger,
                        .GetI = [](TIOParams& p, int32_t) -> int32_t { return p.RSN_Version(); },
                        .SetI = [](TIOParams& p, int32_t,
                                   int32_t v) { p.RS_UpdateRSNProps(v, p.RSN_LayerCount()); }}},
            RS_WIC("WIC_CODECINFONAME", Name),
            RS_WIC("WIC_CODECINFOAUTHOR", Author),
            RS_WIC("WIC_CODECINFOVERSION", Version),
        };
        std::vector<TPropEntry> Table;
        for (const TPropRow& r : rows) {
            if (!r.Name)
                continue;
            const std::string name = r.UpperName ? UpperCase(r.Name) : std::string(r.Name);
            if (r.Elements == 0)
                Table.push_back({name, 0, r.Access});
            for (int32_t i = 0; i < r.Elements; ++i)
                Table.push_back({name + std::to_string(i), i, r.Access});
        }
        return Table;
    }();
    return kTable;
}

#undef RS_NAMED_FIELD
#undef RS_NAMED_TAGGED
#undef RS_NAMED_ARRAY
#undef RS_NO_NAME
#undef RS_INT
#undef RS_INT_R
#undef RS_NUM
#undef RS_TEXT_R
#undef RS_WIC

constexpr std::string_view kColorMapItem = "COLORMAPITEM";

bool Writable(const TPropAccess& e) {
    return (e.Flags & pfPrefix) != 0 || e.SetI || e.SetD || e.SetC || e.SetS;
}

// The entry of an upper-case name without control characters; nullptr when none.
const TPropEntry* FindProp(std::string_view Name) {
    for (const TPropEntry& e : Props())
        if (!(e.Access.Flags & pfPrefix) && Name == e.Name)
            return &e;
    for (const TPropEntry& e : Props())
        if ((e.Access.Flags & pfPrefix) && Name.starts_with(e.Name))
            return &e;
    return nullptr;
}

// The palette entry that COLORMAPITEM<n> addresses: the rest of the name read as an
// integer (0 when it is none); nullptr outside the palette, or with no palette.
TRGB* ColorMapItem(TIOParams& p, std::string_view Name) {
    const int32_t index = StrToIntDef(Name.substr(kColorMapItem.size()), 0);
    if (index < 0 || index >= p.ColorMapCount())
        return nullptr;
    return p.ColorMap() + index;
}

// The date form of TGA_DATE: "yyyy-mm-dd" (the year padded to four digits), the same in
// every locale.
std::string DateText(TDateTime D) {
    int32_t y, m, d;
    DecodeDate(D, y, m, d);
    auto pad = [](int32_t v, std::size_t width) {
        std::string s = std::to_string(v);
        return s.size() < width ? std::string(width - s.size(), '0') + s : s;
    };
    return pad(y, 4) + "-" + pad(m, 2) + "-" + pad(d, 2);
}

// Reads "y-m-d" (year 1 to 4 digits, month and day 1 or 2, blanks around); false for any
// other text or an impossible date.
bool TryTextToDate(const std::string& S, TDateTime& D) {
    const std::string t = Trim(S);
    int32_t parts[3] = {0, 0, 0};
    std::size_t pos = 0;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (pos >= t.size() || t[pos] != '-')
                return false;
            ++pos;
        }
        const std::size_t start = pos;
        while (pos < t.size() && t[pos] >= '0' && t[pos] <= '9' && pos - start < 4) {
            parts[i] = parts[i] * 10 + (t[pos] - '0');
            ++pos;
        }
        const std::size_t digits = pos - start;
        if (digits == 0 || (i > 0 && digits > 2))
            return false;
    }
    if (pos != t.size())
        return false;
    return TryEncodeDate(parts[0], parts[1], parts[2], D);
}

std::string ReadValue(TIOParams& p, const TPropEntry& Entry, std::string_view Name) {
    const TPropAccess& e = Entry.Access;
    if (e.Flags & pfPrefix) {
        const TRGB* c = ColorMapItem(p, Name);
        return c ? RGBToTextW(*c) : std::string();
    }
    if (e.GetS)
        return e.GetS(p, Entry.Index);
    switch (e.Kind) {
    case TIOPropKind::pkInteger:
        return IntToStr(e.GetI(p, Entry.Index));
    case TIOPropKind::pkBoolean:
        return BoolToStr01W(e.GetI(p, Entry.Index) != 0);
    case TIOPropKind::pkBooleanNeg:
        return e.GetI(p, Entry.Index) != 0 ? "-1" : "0";
    case TIOPropKind::pkNumber:
        return FloatToStrDotW(e.GetD(p, Entry.Index));
    case TIOPropKind::pkColor:
        return RGBToTextW(e.GetC(p, Entry.Index));
    case TIOPropKind::pkDate:
        return DateText(e.GetD(p, Entry.Index));
    case TIOPropKind::pkText:
        break;
    }
    return std::string();
}

void WriteValue(TIOParams& p, const TPropEntry& Entry, std::string_view Name, const std::string& Value) {
    const TPropAccess& e = Entry.Access;
    if (e.Flags & pfPrefix) {
        if (TRGB* c = ColorMapItem(p, Name))
            TextToRGBW(Value, *c);
        return;
    }
    if (e.SetS) {
        e.SetS(p, Entry.Index, Value);
        return;
    }
    switch (e.Kind) {
    case TIOPropKind::pkInteger: {
        if (!e.SetI)
            return;
        int32_t v;
        if (!TryStrToInt(Value, v) || (e.OrdinalCount > 0 && (v < 0 || v >= e.OrdinalCount))) {
            if (e.Flags & pfKeepOnBadText)
                return;
            v = static_cast<int32_t>(e.Default);
        }
        e.SetI(p, Entry.Index, v);
        return;
    }
    case TIOPropKind::pkBoolean:
        if (e.SetI)
            e.SetI(p, Entry.Index, ParseBoolStrW(Value) ? 1 : 0);
        return;
    case TIOPropKind::pkBooleanNeg:
        // This kind reads "-1" for true; that text writes true again.
        if (e.SetI)
            e.SetI(p, Entry.Index, ParseBoolStrW(Value) || Value == "-1" ? 1 : 0);
        return;
    case TIOPropKind::pkNumber: {
        if (!e.SetD)
            return;
        const double v = ParseFloatDefW(Value, e.Default);
        if (e.Flags & pfCatchSetter) {
            try {
                e.SetD(p, Entry.Index, v);
            } catch (...) {
                // The value is stored before a notification raises; the error is not the
                // caller's to see.
            }
        } else {
            e.SetD(p, Entry.Index, v);
        }
        return;
    }
    case TIOPropKind::pkColor:
        if (e.SetC) {
            TRGB c;
            TextToRGBW(Value, c);
            e.SetC(p, Entry.Index, c);
        }
        return;
    case TIOPropKind::pkDate: {
        TDateTime d;
        if (e.SetD && TryTextToDate(Value, d))
            e.SetD(p, Entry.Index, d);
        return;
    }
    case TIOPropKind::pkText:
        return;
    }
}

} // namespace

std::vector<TIOPropertyInfo> IOParamsPropertyList() {
    std::vector<TIOPropertyInfo> r;
    r.reserve(Props().size());
    for (const TPropEntry& e : Props())
        r.push_back({e.Name, e.Access.Kind, Writable(e.Access), (e.Access.Flags & pfPrefix) != 0});
    return r;
}

std::string TIOParams::GetProperty(const std::string& Prop) {
    const std::string name = UpperCase(StripControlCharsW(Prop));
    const TPropEntry* e = FindProp(name);
    if (!e)
        return "INVALID PROPERTY";
    return ReadValue(*this, *e, name);
}

void TIOParams::SetProperty(const std::string& Prop, const std::string& Value) {
    const std::string name = UpperCase(StripControlCharsW(Prop));
    if (const TPropEntry* e = FindProp(name))
        WriteValue(*this, *e, name, StripControlCharsW(Value));
}

} // namespace rs
