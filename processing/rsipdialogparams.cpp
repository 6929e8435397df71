// The effects dialog's remembered settings: defaults, the binary record and the text keys.
#include "rsipdialogparams.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "rssettings.h"
#include "rsutils_sys.h"
#include "syscolors.h"
#include "sysutils.h"

namespace rs {

namespace {

// ---- binary helpers (little-endian) ----

void PutI32(TStream& S, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    const uint8_t b[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8),
                          static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 24)};
    S.WriteBuffer(b, 4);
}
void PutBool(TStream& S, bool v) {
    const uint8_t b = v ? 1 : 0;
    S.WriteBuffer(&b, 1);
}
void PutByte(TStream& S, uint8_t v) {
    S.WriteBuffer(&v, 1);
}
void PutDouble(TStream& S, double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    uint8_t b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = static_cast<uint8_t>(u >> (8 * i));
    S.WriteBuffer(b, 8);
}
void PutRGB(TStream& S, TRGB c) {
    const uint8_t b[3] = {c.b, c.g, c.r};
    S.WriteBuffer(b, 3);
}

// Reads of missing data leave the field as it is.
bool GetI32(TStream& S, int32_t& v) {
    uint8_t b[4];
    if (S.ReadFully(b, 4) != 4)
        return false;
    v = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                             (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24));
    return true;
}
bool GetBool(TStream& S, bool& v) {
    uint8_t b;
    if (S.ReadFully(&b, 1) != 1)
        return false;
    v = b != 0;
    return true;
}
bool GetByte(TStream& S, uint8_t& v) {
    return S.ReadFully(&v, 1) == 1;
}
bool GetDouble(TStream& S, double& v) {
    uint8_t b[8];
    if (S.ReadFully(b, 8) != 8)
        return false;
    uint64_t u = 0;
    for (int i = 0; i < 8; ++i)
        u |= static_cast<uint64_t>(b[i]) << (8 * i);
    std::memcpy(&v, &u, 8);
    return true;
}
bool GetRGB(TStream& S, TRGB& c) {
    uint8_t b[3];
    if (S.ReadFully(b, 3) != 3)
        return false;
    c = TRGB{b[0], b[1], b[2]};
    return true;
}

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
    const char* Key;
    std::function<std::string(const TIPDialogParams&)> Get;
    std::function<void(TIPDialogParams&, const std::string&)> Set;
};

#define RS_INT(KEY, FIELD, DEF)                                                                              \
    TKeyField {                                                                                              \
        KEY, [](const TIPDialogParams& p) { return std::to_string(p.FIELD); },                               \
            [](TIPDialogParams& p, const std::string& v) { p.FIELD = ParseIntDef(v, DEF); }                  \
    }
#define RS_BYTE(KEY, FIELD, DEF)                                                                             \
    TKeyField {                                                                                              \
        KEY, [](const TIPDialogParams& p) { return std::to_string(p.FIELD); },                               \
            [](TIPDialogParams& p, const std::string& v) {                                                   \
                p.FIELD = static_cast<uint8_t>(ParseIntDef(v, DEF));                                         \
            }                                                                                                \
    }
#define RS_BOOL(KEY, FIELD)                                                                                  \
    TKeyField {                                                                                              \
        KEY, [](const TIPDialogParams& p) { return BoolText(p.FIELD); },                                     \
            [](TIPDialogParams& p, const std::string& v) { p.FIELD = ParseBool(v); }                         \
    }
#define RS_DBL(KEY, FIELD, DEF)                                                                              \
    TKeyField {                                                                                              \
        KEY, [](const TIPDialogParams& p) { return FloatToStrDot(p.FIELD); },                                \
            [](TIPDialogParams& p, const std::string& v) { p.FIELD = ParseDoubleDef(v, DEF); }               \
    }
#define RS_RGB(KEY, FIELD)                                                                                   \
    TKeyField {                                                                                              \
        KEY, [](const TIPDialogParams& p) { return RGBText(p.FIELD); },                                      \
            [](TIPDialogParams& p, const std::string& v) { p.FIELD = ParseRGB(v); }                          \
    }
#define RS_FFT(KEY, GETTER, SETTER)                                                                          \
    TKeyField {                                                                                              \
        KEY, [](const TIPDialogParams& p) { return std::to_string(p.GETTER()); },                            \
            [](TIPDialogParams& p, const std::string& v) { p.SETTER(ParseIntDef(v, 0)); }                    \
    }

const std::vector<TKeyField>& KeyTable() {
    static const std::vector<TKeyField> table = {
        RS_INT("DIALOGWIDTH", DialogWidth, -1),
        RS_INT("DIALOGHEIGHT", DialogHeight, -1),
        RS_INT("CONTRAST_CONTRAST", CONTRAST_Contrast, 0),
        RS_INT("CONTRAST_BRIGHTNESS", CONTRAST_Brightness, 0),
        RS_INT("HSV_H", HSV_H, 0),
        RS_INT("HSV_S", HSV_S, 0),
        RS_INT("HSV_V", HSV_V, 0),
        RS_INT("HSL_H", HSL_H, 0),
        RS_INT("HSL_S", HSL_S, 0),
        RS_INT("HSL_L", HSL_L, 0),
        RS_INT("RGB_R", RGB_R, 0),
        RS_INT("RGB_G", RGB_G, 0),
        RS_INT("RGB_B", RGB_B, 0),
        // USERFILTER_VALUESrc is handled before the table.
        RS_INT("USERFILTER_DIVISOR", USERFILTER_Values.Divisor, 0),
        RS_RGB("EQUALIZATION_THRESHOLDDOWN", EQUALIZATION_ThresholdDown),
        RS_RGB("EQUALIZATION_THRESHOLDUP", EQUALIZATION_ThresholdUp),
        RS_RGB("EQUALIZATION_EQDOWN", EQUALIZATION_EqDown),
        RS_RGB("EQUALIZATION_EQUP", EQUALIZATION_EqUp),
        RS_BOOL("EQUALIZATION_EQUALIZEBUTTON", EQUALIZATION_EqualizeButton),
        RS_BOOL("EQUALIZATION_GRAY", EQUALIZATION_Gray),
        RS_BOOL("EQUALIZATION_BLUE", EQUALIZATION_Blue),
        RS_BOOL("EQUALIZATION_GREEN", EQUALIZATION_Green),
        RS_BOOL("EQUALIZATION_RED", EQUALIZATION_Red),
        RS_INT("BUMPMAP_LEFT", BUMPMAP_Left, 0),
        RS_INT("BUMPMAP_TOP", BUMPMAP_Top, 0),
        RS_INT("BUMPMAP_WIDTH", BUMPMAP_Width, 0),
        RS_INT("BUMPMAP_HEIGHT", BUMPMAP_Height, 0),
        RS_RGB("BUMPMAP_COL", BUMPMAP_Col),
        RS_INT("BUMPMAP_SRC", BUMPMAP_Src, 0),
        RS_BOOL("BUMPMAP_AUTO", BUMPMAP_Auto),
        RS_INT("LENS_LEFT", LENS_Left, 0),
        RS_INT("LENS_TOP", LENS_Top, 0),
        RS_INT("LENS_WIDTH", LENS_Width, 0),
        RS_INT("LENS_HEIGHT", LENS_Height, 0),
        RS_DBL("LENS_REF", LENS_Ref, 1.7),
        RS_BOOL("LENS_AUTO", LENS_Auto),
        RS_INT("WAVE_AMPLITUDE", WAVE_Amplitude, 0),
        RS_INT("WAVE_WAVELENGTH", WAVE_WaveLength, 0),
        RS_INT("WAVE_PHASE", WAVE_Phase, 0),
        RS_BOOL("WAVE_REFLECT", WAVE_Reflect),
        RS_INT("MORPH_FILTER", MORPH_Filter, 0),
        RS_INT("MORPH_WINSIZE", MORPH_WinSize, 0),
        RS_DBL("ROTATE_ANGLE", ROTATE_Angle, 0),
        RS_BOOL("ROTATE_ANDCROP", ROTATE_AndCrop),
        TKeyField{
            "ROTATE_CROPALGORITHM",
            [](const TIPDialogParams& p) { return std::to_string(static_cast<int>(p.ROTATE_CropAlgorithm)); },
            [](TIPDialogParams& p, const std::string& v) {
                // Only the two known ordinals; anything else is the default.
                const int32_t o = ParseIntDef(v, 1);
                p.ROTATE_CropAlgorithm =
                    o == 0 ? TRSCropAlgorithm::rscaSkewedDocument : TRSCropAlgorithm::rscaAngledPhoto;
            }},
        RS_BOOL("FLIP_HORZ", FLIP_Horz),
        RS_BOOL("FLIP_VERT", FLIP_Vert),
        RS_DBL("GAMMACORRECTION_VALUE", GAMMACORRECTION_Value, 0),
        RS_INT("SHARPEN_SHARPEN", SHARPEN_Sharpen, 0),
        RS_INT("SHARPEN_SIZE", SHARPEN_Size, 0),
        RS_INT("SMOOTH_RADIUS", Smooth_Radius, 6),
        RS_FFT("FFT_LEFT", FFT_Left, SetFFT_Left),
        RS_FFT("FFT_TOP", FFT_Top, SetFFT_Top),
        RS_FFT("FFT_RIGHT", FFT_Right, SetFFT_Right),
        RS_FFT("FFT_BOTTOM", FFT_Bottom, SetFFT_Bottom),
        RS_BOOL("FFT_GRAYSCALE", FFT_GrayScale),
        RS_INT("SHADOW_RADIUS", Shadow_Radius, 3),
        RS_INT("SHADOW_OFFSET", Shadow_Offset, 3),
        RS_BOOL("GAMMACORRECTION_RED", GAMMACORRECTION_Red),
        RS_BOOL("GAMMACORRECTION_GREEN", GAMMACORRECTION_Green),
        RS_BOOL("GAMMACORRECTION_BLUE", GAMMACORRECTION_Blue),
        RS_INT("RESIZE_HEIGHTPERCENT", Resize_HeightPercent, 50),
        RS_INT("RESIZE_WIDTHPERCENT", Resize_WidthPercent, 50),
        RS_BOOL("RESIZE_MAINTAINAR", Resize_MaintainAR),
        RS_BOOL("RESIZE_QUALITYFILTER", Resize_QualityFilter),
        RS_INT("SHADOW_POSITION", Shadow_Position, -1),
        TKeyField{"SHADOW_COLOR", [](const TIPDialogParams& p) { return ColorToString(p.Shadow_Color); },
                  [](TIPDialogParams& p, const std::string& v) { p.Shadow_Color = StringToColorDef(v, 0); }},
        TKeyField{"IPP_COLORCURVE_POINTS", [](const TIPDialogParams& p) { return p.ColorCurve_CurvePoints; },
                  [](TIPDialogParams& p, const std::string& v) { p.ColorCurve_CurvePoints = v; }},
        RS_INT("IPP_COLORCURVE_CHANNEL", ColorCurve_Channel, 0),
        RS_BYTE("LEVELS_SHADOW", Levels_Shadow, 0),
        RS_BYTE("LEVELS_MIDTONE", Levels_MidTone, 128),
        RS_BYTE("LEVELS_HIGHLIGHT", Levels_Highlight, 255),
        RS_BYTE("LEVELS_OUTSHADOW", Levels_OutShadow, 0),
        RS_BYTE("LEVELS_OUTHIGHLIGHT", Levels_OutHighlight, 255),
        RS_DBL("PIXELIZE_BLOCKSIZE", Pixelize_BlockSize, 0.02),
    };
    return table;
}

#undef RS_INT
#undef RS_BYTE
#undef RS_BOOL
#undef RS_DBL
#undef RS_RGB
#undef RS_FFT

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
    SetFFT_Left(-1);
    SetFFT_Top(-1);
    SetFFT_Right(-1);
    SetFFT_Bottom(-1);
    DialogWidth = DialogHeight = -1;
    CONTRAST_Contrast = CONTRAST_Brightness = 0;
    HSV_H = HSV_S = HSV_V = 0;
    HSL_H = HSL_S = HSL_L = 0;
    RGB_R = RGB_G = RGB_B = 0;
    USERFILTER_Values = TGraphFilter{};
    USERFILTER_Values.Values[1][1] = 1;
    EQUALIZATION_ThresholdDown = TRGB{0, 0, 0};
    EQUALIZATION_ThresholdUp = TRGB{255, 255, 255};
    EQUALIZATION_EqDown = TRGB{0, 0, 0};
    EQUALIZATION_EqUp = TRGB{255, 255, 255};
    EQUALIZATION_EqualizeButton = false;
    EQUALIZATION_Gray = true;
    EQUALIZATION_Blue = EQUALIZATION_Green = EQUALIZATION_Red = false;
    BUMPMAP_Left = BUMPMAP_Top = 0;
    BUMPMAP_Width = BUMPMAP_Height = 150;
    BUMPMAP_Col = TRGB{255, 255, 255};
    BUMPMAP_Src = 0;
    BUMPMAP_Auto = true;
    LENS_Left = LENS_Top = 0;
    LENS_Width = LENS_Height = 150;
    LENS_Ref = 1.7;
    LENS_Auto = true;
    WAVE_Amplitude = 10;
    WAVE_WaveLength = 10;
    WAVE_Phase = 0;
    WAVE_Reflect = false;
    MORPH_Filter = 0;
    MORPH_WinSize = 1;
    ROTATE_Angle = 0;
    ROTATE_AndCrop = false;
    ROTATE_CropAlgorithm = TRSCropAlgorithm::rscaAngledPhoto;
    FLIP_Horz = FLIP_Vert = false;
    GAMMACORRECTION_Red = GAMMACORRECTION_Green = GAMMACORRECTION_Blue = true;
    GAMMACORRECTION_Value = 1.0;
    SHARPEN_Sharpen = 1;
    SHARPEN_Size = 4;
    Smooth_Radius = 6;
    FFT_GrayScale = true;
    Resize_MaintainAR = true;
    Resize_QualityFilter = GetGlobalSettings()->DefaultResampleFilter() != TResampleFilter::rfNone;
    Resize_HeightPercent = Resize_WidthPercent = 50;
    Shadow_Color = 0;
    Shadow_Position = -1;
    Shadow_Radius = 3;
    Shadow_Offset = 3;
    AutoEnhance1_Slope = 20;
    AutoEnhance1_Range = 25;
    AutoEnhance1_Quality = 5;
    AutoEnhance3_Gamma = 0;
    AutoEnhance3_Saturation = 0;
    BackgroundColor = 0;
    ColorCurve_CurvePoints.clear();
    ColorCurve_Channel = 0;
    Levels_Shadow = 0;
    Levels_MidTone = 128;
    Levels_Highlight = 255;
    Levels_OutShadow = 0;
    Levels_OutHighlight = 255;
    Pixelize_BlockSize = 0.02;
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
    PutI32(S, kStreamVersion);
    PutI32(S, DialogWidth);
    PutI32(S, DialogHeight);
    PutI32(S, Resize_WidthPercent);
    PutI32(S, Resize_HeightPercent);
    PutBool(S, Resize_MaintainAR);
    PutBool(S, Resize_QualityFilter);
    PutI32(S, Shadow_Radius);
    PutI32(S, Shadow_Offset);
    PutI32(S, Shadow_Position);
    PutI32(S, static_cast<int32_t>(Shadow_Color));
    for (const int32_t v : {CONTRAST_Contrast, CONTRAST_Brightness, HSV_H, HSV_S, HSV_V, HSL_H, HSL_S, HSL_L,
                            RGB_R, RGB_G, RGB_B})
        PutI32(S, v);
    for (const auto& row : USERFILTER_Values.Values)
        for (const int32_t v : row)
            PutI32(S, v);
    PutI32(S, USERFILTER_Values.Divisor);
    PutRGB(S, EQUALIZATION_ThresholdDown);
    PutRGB(S, EQUALIZATION_ThresholdUp);
    PutRGB(S, EQUALIZATION_EqDown);
    PutRGB(S, EQUALIZATION_EqUp);
    PutBool(S, EQUALIZATION_EqualizeButton);
    PutBool(S, EQUALIZATION_Gray);
    PutBool(S, EQUALIZATION_Blue);
    PutBool(S, EQUALIZATION_Green);
    PutBool(S, EQUALIZATION_Red);
    PutI32(S, BUMPMAP_Left);
    PutI32(S, BUMPMAP_Top);
    PutI32(S, BUMPMAP_Width);
    PutI32(S, BUMPMAP_Height);
    PutRGB(S, BUMPMAP_Col);
    PutI32(S, BUMPMAP_Src);
    PutBool(S, BUMPMAP_Auto);
    PutI32(S, LENS_Left);
    PutI32(S, LENS_Top);
    PutI32(S, LENS_Width);
    PutI32(S, LENS_Height);
    PutDouble(S, LENS_Ref);
    PutBool(S, LENS_Auto);
    PutI32(S, WAVE_Amplitude);
    PutI32(S, WAVE_WaveLength);
    PutI32(S, WAVE_Phase);
    PutBool(S, WAVE_Reflect);
    PutI32(S, MORPH_Filter);
    PutI32(S, MORPH_WinSize);
    PutDouble(S, ROTATE_Angle);
    PutBool(S, ROTATE_AndCrop);
    PutI32(S, static_cast<int32_t>(ROTATE_CropAlgorithm));
    PutBool(S, FLIP_Horz);
    PutBool(S, FLIP_Vert);
    PutDouble(S, GAMMACORRECTION_Value);
    PutBool(S, GAMMACORRECTION_Red);
    PutBool(S, GAMMACORRECTION_Green);
    PutBool(S, GAMMACORRECTION_Blue);
    PutI32(S, SHARPEN_Sharpen);
    PutI32(S, SHARPEN_Size);
    PutI32(S, Smooth_Radius);
    PutI32(S, fFFT_Left);
    PutI32(S, fFFT_Top);
    PutI32(S, fFFT_Right);
    PutI32(S, fFFT_Bottom);
    PutBool(S, FFT_GrayScale);
    const int64_t selSize = fFFT_Selection->Size();
    PutI32(S, static_cast<int32_t>(selSize));
    if (selSize > 0)
        S.WriteBuffer(fFFT_Selection->Memory(), selSize);
    PutI32(S, AutoEnhance1_Slope);
    PutI32(S, AutoEnhance1_Range);
    PutI32(S, AutoEnhance1_Quality);
    PutDouble(S, AutoEnhance3_Gamma);
    PutI32(S, AutoEnhance3_Saturation);
    PutI32(S, Crop_Left);
    PutI32(S, Crop_Top);
    PutI32(S, Crop_Right);
    PutI32(S, Crop_Bottom);
    PutI32(S, static_cast<int32_t>(BackgroundColor));
    PutI32(S, static_cast<int32_t>(ColorCurve_CurvePoints.size()));
    if (!ColorCurve_CurvePoints.empty())
        S.WriteBuffer(ColorCurve_CurvePoints.data(), static_cast<int64_t>(ColorCurve_CurvePoints.size()));
    PutI32(S, ColorCurve_Channel);
    PutByte(S, Levels_Shadow);
    PutByte(S, Levels_MidTone);
    PutByte(S, Levels_Highlight);
    PutByte(S, Levels_OutShadow);
    PutByte(S, Levels_OutHighlight);
    PutDouble(S, Pixelize_BlockSize);
}

bool TIPDialogParams::LoadFromStream(TStream& S) {
    const int64_t start = S.Position();
    int32_t V = 0;
    if (!GetI32(S, V))
        return true;
    if (V < 10000) {
        // The oldest layout has no version word.
        S.SetPosition(start);
    }
    if (V > 10000) {
        GetI32(S, DialogWidth);
        GetI32(S, DialogHeight);
        GetI32(S, Resize_WidthPercent);
    }
    if (V >= 10004) {
        GetI32(S, Resize_HeightPercent);
        GetBool(S, Resize_MaintainAR);
    } else {
        Resize_HeightPercent = Resize_WidthPercent;
        Resize_MaintainAR = true;
    }
    if (V > 10007)
        GetBool(S, Resize_QualityFilter);
    if (V > 10001) {
        GetI32(S, Shadow_Radius);
        GetI32(S, Shadow_Offset);
    }
    if (V > 10003) {
        GetI32(S, Shadow_Position);
        int32_t c = static_cast<int32_t>(Shadow_Color);
        if (GetI32(S, c))
            Shadow_Color = static_cast<TColor>(c);
    }
    for (int32_t* f : {&CONTRAST_Contrast, &CONTRAST_Brightness, &HSV_H, &HSV_S, &HSV_V, &HSL_H, &HSL_S,
                       &HSL_L, &RGB_R, &RGB_G, &RGB_B})
        GetI32(S, *f);
    for (auto& row : USERFILTER_Values.Values)
        for (int32_t& v : row)
            GetI32(S, v);
    GetI32(S, USERFILTER_Values.Divisor);
    GetRGB(S, EQUALIZATION_ThresholdDown);
    GetRGB(S, EQUALIZATION_ThresholdUp);
    GetRGB(S, EQUALIZATION_EqDown);
    GetRGB(S, EQUALIZATION_EqUp);
    if (V > 9999)
        GetBool(S, EQUALIZATION_EqualizeButton);
    if (V > 10003) {
        GetBool(S, EQUALIZATION_Gray);
        GetBool(S, EQUALIZATION_Blue);
        GetBool(S, EQUALIZATION_Green);
        GetBool(S, EQUALIZATION_Red);
    }
    GetI32(S, BUMPMAP_Left);
    GetI32(S, BUMPMAP_Top);
    GetI32(S, BUMPMAP_Width);
    GetI32(S, BUMPMAP_Height);
    GetRGB(S, BUMPMAP_Col);
    GetI32(S, BUMPMAP_Src);
    GetBool(S, BUMPMAP_Auto);
    GetI32(S, LENS_Left);
    GetI32(S, LENS_Top);
    GetI32(S, LENS_Width);
    GetI32(S, LENS_Height);
    GetDouble(S, LENS_Ref);
    GetBool(S, LENS_Auto);
    GetI32(S, WAVE_Amplitude);
    GetI32(S, WAVE_WaveLength);
    GetI32(S, WAVE_Phase);
    GetBool(S, WAVE_Reflect);
    GetI32(S, MORPH_Filter);
    GetI32(S, MORPH_WinSize);
    GetDouble(S, ROTATE_Angle);
    if (V > 10299) {
        GetBool(S, ROTATE_AndCrop);
        int32_t o = 0;
        // An unknown ordinal leaves the field as it is.
        if (GetI32(S, o) && (o == 0 || o == 1))
            ROTATE_CropAlgorithm = static_cast<TRSCropAlgorithm>(o);
    }
    if (V > 10002) {
        GetBool(S, FLIP_Horz);
        GetBool(S, FLIP_Vert);
    }
    GetDouble(S, GAMMACORRECTION_Value);
    if (V > 10003) {
        GetBool(S, GAMMACORRECTION_Red);
        GetBool(S, GAMMACORRECTION_Green);
        GetBool(S, GAMMACORRECTION_Blue);
    }
    GetI32(S, SHARPEN_Sharpen);
    GetI32(S, SHARPEN_Size);
    if (V > 10299)
        GetI32(S, Smooth_Radius);
    GetI32(S, fFFT_Left);
    GetI32(S, fFFT_Top);
    GetI32(S, fFFT_Right);
    GetI32(S, fFFT_Bottom);
    GetBool(S, FFT_GrayScale);
    fFFT_Selection->Clear();
    int32_t n = 0;
    if (GetI32(S, n) && n > 0) {
        std::vector<uint8_t> block;
        if (!GetBlock(S, n, block))
            return false;
        fFFT_Selection->WriteBuffer(block.data(), static_cast<int64_t>(block.size()));
        fFFT_Selection->SetPosition(0);
    }
    if (V > 10003) {
        GetI32(S, AutoEnhance1_Slope);
        GetI32(S, AutoEnhance1_Range);
        if (V > 10005)
            GetI32(S, AutoEnhance1_Quality);
        GetDouble(S, AutoEnhance3_Gamma);
        GetI32(S, AutoEnhance3_Saturation);
        GetI32(S, Crop_Left);
        GetI32(S, Crop_Top);
        GetI32(S, Crop_Right);
        GetI32(S, Crop_Bottom);
        int32_t c = static_cast<int32_t>(BackgroundColor);
        if (GetI32(S, c))
            BackgroundColor = static_cast<TColor>(c);
    }
    if (V > 10004) {
        int32_t len = 0;
        if (GetI32(S, len)) {
            std::vector<uint8_t> block;
            if (!GetBlock(S, len, block))
                return false;
            ColorCurve_CurvePoints.assign(block.begin(), block.end());
        }
        GetI32(S, ColorCurve_Channel);
    }
    if (V > 10006) {
        GetByte(S, Levels_Shadow);
        GetByte(S, Levels_MidTone);
        GetByte(S, Levels_Highlight);
        GetByte(S, Levels_OutShadow);
        GetByte(S, Levels_OutHighlight);
    }
    if (V >= 10300)
        GetDouble(S, Pixelize_BlockSize);
    return true;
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
