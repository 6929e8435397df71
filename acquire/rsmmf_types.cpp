// Media-type descriptions: the 23 keys, the name tables and the two directions.
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <utility>

#include "rsmmf.h"
#include "rsutils_text.h"

namespace rs {

namespace {

struct TNamedCode {
    uint32_t Code;
    const char* Name;
};

// Codes and names are each unique here, so a subtype found in this table keeps its code when it
// goes to a name and back. MFSubTypeName and MFSubTypeFromName both search it before they try the
// four-character form.
constexpr TNamedCode kSubTypes[] = {
    {1, "PCM"},
    {3, "Float"},
    {8, "DTS"},
    {9, "DRM"},
    {10, "MSP1"},
    {20, "RGB24"},
    {21, "ARGB32"},
    {22, "RGB32"},
    {23, "RGB565"},
    {24, "RGB555"},
    {41, "RGB8"},
    {80, "MPEG"},
    {85, "MP3"},
    {146, "Dolby_AC3_SPDIF"},
    {353, "WMAudioV8"},
    {354, "WMAudioV9"},
    {355, "WMAudio_Lossless"},
    {356, "WMASPDIF"},
    {5632, "ADTS"},
    {5648, "AAC"},
};

// Several subtypes may share one FFmpeg name, so going out and back can change the subtype: "IYUV"
// gives "yuv420p", which comes back as "I420". SubType must match the text of MFSubTypeName
// exactly, including the trailing space in "Y16 ".
struct TFFmpegName {
    const char* SubType;
    const char* FFmpeg;
};

// In the order the way back takes them: the first row of an FFmpeg name gives its code.
constexpr TFFmpegName kFFmpegNames[] = {
    {"RGB24", "bgr24"},     {"RGB32", "bgr0"},        {"ARGB32", "bgra"},     {"RGB565", "rgb565le"},
    {"RGB555", "rgb555le"}, {"ARGB1555", "rgb555le"}, {"RGB8", "pal8"},       {"YUY2", "yuyv422"},
    {"YUYV", "yuyv422"},    {"UYVY", "uyvy422"},      {"YVYU", "yvyu422"},    {"I420", "yuv420p"},
    {"IYUV", "yuv420p"},    {"YV12", "yuv420p"},      {"NV12", "nv12"},       {"NV21", "nv21"},
    {"YVU9", "yuv410p"},    {"Y411", "uyyvyy411"},    {"Y800", "gray"},       {"GREY", "gray"},
    {"Y16 ", "gray16le"},   {"P010", "p010le"},       {"MJPG", "mjpeg"},      {"H264", "h264"},
    {"HEVC", "hevc"},       {"H265", "hevc"},         {"MP4V", "mpeg4"},      {"XVID", "mpeg4"},
    {"DIVX", "mpeg4"},      {"DVSD", "dvvideo"},      {"MPG2", "mpeg2video"}, {"VP80", "vp8"},
    {"VP90", "vp9"},        {"AV01", "av1"},          {"WMV3", "wmv3"},
};

// No row uses code 0, which leaves 0 free for MFInterlaceModeFromName to return when a name is not
// found. kLightings keeps the same rule.
constexpr TNamedCode kInterlaceModes[] = {
    {2, "Progressive"},      {3, "FieldInterleavedUpperFirst"}, {4, "FieldInterleavedLowerFirst"},
    {5, "FieldSingleUpper"}, {6, "FieldSingleLower"},           {7, "MixedInterlaceOrProgressive"},
};

constexpr TNamedCode kLightings[] = {{1, "Bright"}, {2, "Office"}, {3, "Dim"}, {4, "Dark"}};

// mtDefault has no row: it is shown as "Unknown", and any name missing from the table, "Unknown"
// included, reads back as mtDefault.
constexpr std::pair<TRSMFMajorType, const char*> kMajorTypes[] = {
    {TRSMFMajorType::mtAudio, "Audio"},
    {TRSMFMajorType::mtVideo, "Video"},
    {TRSMFMajorType::mtProtected, "Protected"},
    {TRSMFMajorType::mtSAMI, "SAMI"},
    {TRSMFMajorType::mtScript, "Script"},
    {TRSMFMajorType::mtImage, "Image"},
    {TRSMFMajorType::mtHTML, "HTML"},
    {TRSMFMajorType::mtBinary, "Binary"},
    {TRSMFMajorType::mtFileTransfer, "FileTransfer"},
};

// Taking the table as an array reference lets the compiler supply its length, so a new row needs
// no count to be updated. Other is the caller's text for a code without a row.
template <size_t N> std::string NameOf(const TNamedCode (&Table)[N], uint32_t Code, const char* Other) {
    for (const auto& e : Table)
        if (e.Code == Code)
            return e.Name;
    return Other;
}

// Code is written only on a match, so after false it still holds what the caller put there. Names
// compare exactly, case included.
template <size_t N> bool CodeOf(const TNamedCode (&Table)[N], std::string_view Name, uint32_t& Code) {
    for (const auto& e : Table)
        if (Name == e.Name) {
            Code = e.Code;
            return true;
        }
    return false;
}

// The numerator sits in the high 32 bits and the denominator in the low 32. For example, 30000
// above 1001 gives about 29.97.
double Ratio(uint64_t Packed) {
    const auto num = static_cast<uint32_t>(Packed >> 32), den = static_cast<uint32_t>(Packed);
    // A zero denominator has no rate: 0 rather than an infinity that JSON cannot hold.
    return den ? static_cast<double>(num) / den : 0.0;
}

// A value of the description read as the kind a key wants; a value of another kind, out of
// range or not a number leaves the attribute unset.
bool ReadNumber(const TRSDictionary& D, std::string_view Key, double& Value) {
    if (!D.HasKey(Key, true))
        return false;
    // A number in text counts only when the whole text is the number ("16", not "wide").
    if (auto* text = dynamic_cast<TRSDictionaryValueWideString*>(D.Get(Key, true, true))) {
        const std::string& s = text->value;
        // from_chars ignores the locale and skips no leading blanks, so " 16" fails. It may still
        // write Value when the text is then refused ("16px" leaves 16 there), so callers must test
        // the result before using Value. It also accepts "inf" and "nan", which is why the finite
        // test follows.
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), Value);
        return ec == std::errc() && end == s.data() + s.size() && std::isfinite(Value);
    }
    // A getter that throws on a value it cannot give as a number counts as "not given", so one bad
    // entry does not stop the rest of the description from being read.
    try {
        Value = D.GetDouble(Key, true);
    } catch (const std::exception&) {
        return false;
    }
    return std::isfinite(Value);
}

// Out is assigned only on success, so an optional that was empty stays empty after a failure. The
// range is tested before the cast because converting an out-of-range double to an unsigned integer
// is undefined. Fractions are cut off: 16.9 becomes 16.
bool ReadUInt32(const TRSDictionary& D, std::string_view Key, std::optional<uint32_t>& Out) {
    double v = 0;
    if (!ReadNumber(D, Key, v) || v < 0 || v > 4294967295.0)
        return false;
    Out = static_cast<uint32_t>(v);
    return true;
}

// An absent key leaves Out unset, which keeps "not given" distinct from a given false, stored as
// 0. If GetBoolean throws, the assignment never happens and Out is likewise unchanged.
void ReadFlag(const TRSDictionary& D, std::string_view Key, std::optional<uint32_t>& Out) {
    if (!D.HasKey(Key, true))
        return;
    try {
        Out = D.GetBoolean(Key, true) ? 1u : 0u;
    } catch (const std::exception&) {
    }
}

// On false, Text keeps its earlier content. BuildMediaType reuses one string for several keys, so
// it must look at the result before using the text.
bool ReadText(const TRSDictionary& D, std::string_view Key, std::string& Text) {
    if (!D.HasKey(Key, true))
        return false;
    try {
        Text = D.GetString(Key, true);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// Zero stands both for a real 0 and for text that is not a plain decimal number, which suits a
// ratio where neither half may be zero.
uint32_t DecimalOrZero(const std::string& S) {
    // Ten digits are enough for any 32-bit value and keep the 64-bit sum far from overflow. The
    // final test then turns away values such as 4294967296.
    if (S.empty() || S.size() > 10)
        return 0;
    uint64_t v = 0;
    for (char c : S) {
        if (c < '0' || c > '9')
            return 0;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    return v > 0xFFFFFFFFu ? 0 : static_cast<uint32_t>(v);
}

} // namespace

std::string MFMajorTypeName(TRSMFMajorType Type) {
    for (const auto& [t, name] : kMajorTypes)
        if (t == Type)
            return name;
    return "Unknown";
}

TRSMFMajorType MFMajorTypeFromName(std::string_view Name) {
    for (const auto& [t, name] : kMajorTypes)
        if (Name == name)
            return t;
    return TRSMFMajorType::mtDefault;
}

// A subtype not in the common form has no name here and gives empty text. Otherwise the table is
// tried first, because its small numeric codes would make no readable letters.
std::string MFSubTypeName(const TRSMFSubType& SubType) {
    if (!SubType.CommonForm)
        return {};
    for (const auto& e : kSubTypes)
        if (e.Code == SubType.Code)
            return e.Name;
    // A four-character code in memory order; the text ends at the first zero byte, and a byte
    // outside ASCII reads as '?', so that the name is always valid text.
    std::string s;
    // The lowest byte is the first letter: 0x32595559 gives 0x59, 0x55, 0x59, 0x32, which reads
    // "YUY2". A code of 0 stops at once and gives empty text.
    for (int i = 0; i < 4; ++i) {
        const auto c = static_cast<uint8_t>(SubType.Code >> (8 * i));
        if (c == 0)
            break;
        s += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return s;
}

// A name in the table gives its numeric code, so "PCM" becomes 1 and is not packed as letters. Any
// other name is packed from its first four characters: a longer one is cut, a shorter one leaves
// the upper bytes zero, and an empty one gives code 0.
TRSMFSubType MFSubTypeFromName(std::string_view Name) {
    TRSMFSubType t;
    if (CodeOf(kSubTypes, Name, t.Code))
        return t;
    t.Code = 0;
    // The cast through uint8_t keeps a character above 0x7F from being sign-extended, which would
    // set the bits of the later letters.
    for (size_t i = 0; i < 4 && i < Name.size(); ++i)
        t.Code |= static_cast<uint32_t>(static_cast<uint8_t>(Name[i])) << (8 * i);
    return t;
}

// Empty text means that no FFmpeg format is listed for the name; PCM and the other audio subtypes
// end here.
std::string FFmpegFormatOfSubType(std::string_view SubTypeName) {
    for (const auto& e : kFFmpegNames)
        if (SubTypeName == e.SubType)
            return e.FFmpeg;
    return {};
}

std::string SubTypeOfFFmpegFormat(std::string_view FFmpegName) {
    // A red-first layout the devices and the test pattern give has no code of its own: it is
    // shown as the blue-first one of its size.
    if (FFmpegName == "rgb24")
        FFmpegName = "bgr24";
    else if (FFmpegName == "rgb0" || FFmpegName == "0rgb" || FFmpegName == "0bgr")
        FFmpegName = "bgr0";
    else if (FFmpegName == "rgba" || FFmpegName == "argb" || FFmpegName == "abgr")
        FFmpegName = "bgra";
    // The first matching row wins, so row order decides the answer: "rgb555le" gives "RGB555" and
    // not "ARGB1555", and "mpeg4" gives "MP4V". Moving rows changes these results.
    for (const auto& e : kFFmpegNames)
        if (FFmpegName == e.FFmpeg)
            return e.SubType;
    return {};
}

std::string MFInterlaceModeName(uint32_t Code) {
    return NameOf(kInterlaceModes, Code, "Unknown");
}
uint32_t MFInterlaceModeFromName(std::string_view Name) {
    uint32_t c = 0;
    return CodeOf(kInterlaceModes, Name, c) ? c : 0;
}
std::string MFVideoLightingName(uint32_t Code) {
    return NameOf(kLightings, Code, "Unknown");
}
uint32_t MFVideoLightingFromName(std::string_view Name) {
    uint32_t c = 0;
    return CodeOf(kLightings, Name, c) ? c : 0;
}

// Gives the bytes per row for the uncompressed layouts it knows, and leaves Stride untouched when
// it returns false. The RGB rows are rounded up to four bytes: RGB24 at width 101 needs 303 bytes
// and gets 304. Packed 4:2:2 stores two pixels in four bytes, so width 101 counts as 102 and gives
// 204. The planar formats give the row of the luma plane, one byte per pixel.
bool MFStrideForSubType(uint32_t Code, uint32_t Width, int32_t& Stride) {
    auto fourCC = [](const char* s) { return MFSubTypeFromName(s).Code; };
    // The value -1 marks a subtype without a rule, since 0 is a valid result for width 0. The
    // arithmetic is 64-bit because a large 32-bit width times four would wrap before the limit
    // test below.
    int64_t bytes = -1;
    if (Code == 20)
        bytes = (int64_t{Width} * 3 + 3) / 4 * 4;
    else if (Code == 21 || Code == 22)
        bytes = int64_t{Width} * 4;
    else if (Code == 23 || Code == 24)
        bytes = (int64_t{Width} * 2 + 3) / 4 * 4;
    else if (Code == 41)
        bytes = (int64_t{Width} + 3) / 4 * 4;
    else if (Code == fourCC("YUY2") || Code == fourCC("UYVY") || Code == fourCC("YVYU"))
        bytes = (int64_t{Width} + 1) / 2 * 4;
    else if (Code == fourCC("NV12") || Code == fourCC("I420") || Code == fourCC("IYUV") ||
             Code == fourCC("YV12"))
        bytes = Width;
    if (bytes < 0 || bytes > 0x7FFFFFFF)
        return false;
    Stride = static_cast<int32_t>(bytes);
    return true;
}

// The result is never null: a null M, or one without a major type, gives an empty dictionary.
// Apart from the stride, which is always written once there is a major type, an attribute that is
// unset gets no key.
std::unique_ptr<TRSDictionary> DescribeMediaType(const TRSMediaType* M) {
    auto d = std::make_unique<TRSDictionary>(103, false);
    if (!M || !M->MajorType)
        return d;
    d->Insert(mfkey::MajorType, MFMajorTypeName(*M->MajorType));
    if (M->SubType)
        d->Insert(mfkey::SubType, MFSubTypeName(*M->SubType));
    if (M->Compressed)
        d->Insert(mfkey::Compressed, *M->Compressed != 0);
    if (M->AvgBitrate)
        d->Insert(mfkey::AvgBitrate, static_cast<double>(*M->AvgBitrate));
    // Kept outside the block because the stride below is worked out from it; without a frame size
    // it stays 0.
    uint32_t width = 0;
    if (M->FrameSize) {
        width = static_cast<uint32_t>(*M->FrameSize >> 32);
        d->Insert(mfkey::FrameWidth, static_cast<double>(width));
        d->Insert(mfkey::FrameHeight, static_cast<double>(static_cast<uint32_t>(*M->FrameSize)));
    }
    int32_t stride = 0;
    // A stride given by the media type wins over the computed one. Without one, a missing subtype,
    // one not in the common form, or one without a stride rule gives 0.
    if (M->DefaultStride)
        stride = *M->DefaultStride;
    else if (!M->SubType || !M->SubType->CommonForm || !MFStrideForSubType(M->SubType->Code, width, stride))
        stride = 0;
    d->Insert(mfkey::DefaultStride, stride);
    if (M->FrameRate)
        d->Insert(mfkey::FrameRate, Ratio(*M->FrameRate));
    if (M->FrameRateMax)
        d->Insert(mfkey::FrameRateMax, Ratio(*M->FrameRateMax));
    if (M->FrameRateMin)
        d->Insert(mfkey::FrameRateMin, Ratio(*M->FrameRateMin));
    if (M->InterlaceMode)
        d->Insert(mfkey::InterlaceMode, MFInterlaceModeName(*M->InterlaceMode));
    if (M->VideoLighting)
        d->Insert(mfkey::VideoLighting, MFVideoLightingName(*M->VideoLighting));
    // Numbers are stored as double, which holds every 32-bit unsigned value exactly.
    auto number = [&](std::string_view Key, const std::optional<uint32_t>& V) {
        if (V)
            d->Insert(Key, static_cast<double>(*V));
    };
    number(mfkey::AudioBitsPerSample, M->AudioBitsPerSample);
    // NaN and infinities are dropped here for the same reason that Ratio avoids them.
    if (M->AudioFloatSamplesPerSecond && std::isfinite(*M->AudioFloatSamplesPerSecond))
        d->Insert(mfkey::AudioFloatSamplesPerSecond, *M->AudioFloatSamplesPerSecond);
    number(mfkey::AudioNumChannels, M->AudioNumChannels);
    number(mfkey::AudioSamplesPerSecond, M->AudioSamplesPerSecond);
    number(mfkey::AudioBlockAlignment, M->AudioBlockAlignment);
    if (M->AllSamplesIndependent)
        d->Insert(mfkey::AllSamplesIndependent, *M->AllSamplesIndependent != 0);
    if (M->AudioPreferWaveFormatEx)
        d->Insert(mfkey::AudioPreferWaveFormatEx, *M->AudioPreferWaveFormatEx != 0);
    number(mfkey::AudioAvgBytesPerSecond, M->AudioAvgBytesPerSecond);
    number(mfkey::VideoRotation, M->VideoRotation);
    // Written as "numerator:denominator" with the high half first, for example "4:3", the form
    // that BuildMediaType splits at the colon.
    if (M->PixelAspectRatio)
        d->Insert(mfkey::PixelAspectRatio, std::to_string(*M->PixelAspectRatio >> 32) + ":" +
                                               std::to_string(static_cast<uint32_t>(*M->PixelAspectRatio)));
    if (M->SourceContentHint) {
        const uint32_t h = *M->SourceContentHint;
        d->Insert(mfkey::SourceContentHint, h == 0 ? "None" : h == 1 ? "16:9" : h == 2 ? "2.35:1" : "");
    }
    return d;
}

// Each attribute is read on its own, so a missing or unreadable value leaves just that attribute
// unset and the result is never null. An unknown name is different: it still sets its attribute,
// to mtDefault for the major type and to 0 for the interlace mode or lighting.
std::unique_ptr<TRSMediaType> BuildMediaType(const TRSDictionary& D) {
    auto m = std::make_unique<TRSMediaType>();
    std::string text;
    if (ReadText(D, mfkey::MajorType, text))
        m->MajorType = MFMajorTypeFromName(text);
    if (ReadText(D, mfkey::SubType, text))
        m->SubType = MFSubTypeFromName(text);
    ReadFlag(D, mfkey::Compressed, m->Compressed);
    double rate = 0;
    // Rates a 32-bit fraction can hold; others are left out.
    if (ReadNumber(D, mfkey::FrameRate, rate) && rate >= 0 && rate < 2147483647.0) {
        int32_t num = 0, den = 1;
        FloatToFraction(num, den, rate, 5e-9);
        // The signs are checked before the casts, since a negative half would turn into a huge
        // unsigned one, and a zero denominator is never stored.
        if (num >= 0 && den > 0)
            m->FrameRate = PackHalves(static_cast<uint32_t>(num), static_cast<uint32_t>(den));
    }
    std::optional<uint32_t> w, h;
    // Both halves are needed: a width without a height leaves FrameSize unset. The && also ensures
    // that w and h hold values when they are dereferenced.
    if (ReadUInt32(D, mfkey::FrameWidth, w) && ReadUInt32(D, mfkey::FrameHeight, h))
        m->FrameSize = PackHalves(*w, *h);
    if (ReadText(D, mfkey::InterlaceMode, text))
        m->InterlaceMode = MFInterlaceModeFromName(text);
    if (ReadText(D, mfkey::VideoLighting, text))
        m->VideoLighting = MFVideoLightingFromName(text);
    // The results can be ignored here because ReadUInt32 leaves the field unset on failure.
    ReadUInt32(D, mfkey::AudioSamplesPerSecond, m->AudioSamplesPerSecond);
    ReadUInt32(D, mfkey::AudioBitsPerSample, m->AudioBitsPerSample);
    ReadUInt32(D, mfkey::AudioNumChannels, m->AudioNumChannels);
    ReadUInt32(D, mfkey::AudioBlockAlignment, m->AudioBlockAlignment);
    ReadUInt32(D, mfkey::AudioAvgBytesPerSecond, m->AudioAvgBytesPerSecond);
    ReadUInt32(D, mfkey::VideoRotation, m->VideoRotation);
    ReadFlag(D, mfkey::AllSamplesIndependent, m->AllSamplesIndependent);
    ReadFlag(D, mfkey::AudioPreferWaveFormatEx, m->AudioPreferWaveFormatEx);
    if (ReadText(D, mfkey::PixelAspectRatio, text)) {
        const size_t colon = text.find(':');
        // Without a colon, substr takes the whole text and den becomes 0, so the ratio stays
        // unset. "16:9" gives 16 and 9, while in "4:3:2" the second part "3:2" is not a number and
        // counts as 0.
        const uint32_t num = DecimalOrZero(text.substr(0, colon));
        const uint32_t den = colon == std::string::npos ? 0 : DecimalOrZero(text.substr(colon + 1));
        if (num && den)
            m->PixelAspectRatio = PackHalves(num, den);
    }
    return m;
}

// Null means that the text could not be parsed, whether Parse returned false or threw. Text that
// parses but holds none of the known keys gives an object with nothing set, so callers should tell
// the two apart.
std::unique_ptr<TRSMediaType> BuildMediaTypeFromJSON(std::string_view Json) {
    TRSDictionary d(103, false);
    try {
        if (!d.Parse(Json))
            return nullptr;
    } catch (const std::exception&) {
        return nullptr;
    }
    return BuildMediaType(d);
}

// Empty text means there is no media type or no major type, while a major type without a name in
// the table gives "Unknown".
std::string MediaTypeMajorTypeName(const TRSMediaType* MediaType) {
    if (!MediaType || !MediaType->MajorType)
        return {};
    return MFMajorTypeName(*MediaType->MajorType);
}

} // namespace rs
