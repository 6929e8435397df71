// The pixels of the row kernels pinned for every pixel format: each kernel runs on the same
// fixed image (with an alpha channel) in each format, and the digest of what it leaves (the
// used bytes of every row and of the alpha channel, and the kernel's answer) must be the one
// listed below. Formats a kernel does not take are pinned too (they must stay as they were).
// The kernels run in 1 and in 5 row bands. Set RS_PRINT_PINS=1 to print the table as it stands.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>

#include "proc_test_util.h"
#include "rsadjust.h"
#include "rscolour2.h"
#include "rsdistort.h"
#include "rsenhance.h"
#include "rsfft.h"

namespace rs {
namespace kernel_pins_test {

using enum TRSPixelFormat;

constexpr TRSPixelFormat kFormats[] = {rs1g,  rs8p,   rs8g,    rs16g,    rs24RGB,
                                       rs32f, rsCMYK, rs48RGB, rsCIELab, rs32RGB};

// FNV-1a over the bytes, as 16 hexadecimal digits.
std::string Digest(const std::vector<uint8_t>& Bytes, const std::string& Answer) {
    uint64_t h = 1469598103934665603ull;
    auto add = [&h](uint8_t b) {
        h ^= b;
        h *= 1099511628211ull;
    };
    for (uint8_t b : Bytes)
        add(b);
    for (char c : Answer)
        add(static_cast<uint8_t>(c));
    char s[17];
    std::snprintf(s, sizeof s, "%016llx", static_cast<unsigned long long>(h));
    return s;
}

// A kernel on the image; answers what it returned, as text.
using TKernel = std::function<std::string(TRSBitmap&)>;

struct TPin {
    const char* Name;
    TKernel Run;
};

std::string B(bool v) {
    return v ? "t" : "f";
}

// The rectangle the rectangle kernels get: a margin on every side.
constexpr int32_t X1 = 3, Y1 = 2, X2 = 34, Y2 = 22;

std::string Fourier(TRSBitmap& Bm, TRSFtImageType Type) {
    TRSFtImage ft;
    ft.BuildFT(Bm, Type);
    TRSBitmap spectrum;
    ft.GetFTImage(spectrum);
    const auto s = test::Bytes(spectrum);
    ft.LoPass(9);
    ft.BuildBitmap(Bm);
    return Digest(s, "");
}

const TPin kPins[] = {
    {"Lens+", [](TRSBitmap& b) { return B(LensBitmap(b, 20, 11, 1.3, 21, 33)); }},
    {"Lens-", [](TRSBitmap& b) { return B(LensBitmap(b, 10, 15, -4.0, 30, 19)); }},
    {"Wave", [](TRSBitmap& b) { return B(WaveBitmap(b, 3, 7, false, 30, {})); }},
    {"WaveReflective", [](TRSBitmap& b) { return B(WaveBitmap(b, 2, 5, true, 0, {})); }},
    {"BumpMap",
     [](TRSBitmap& b) {
         return B(BumpMapBitmap(b, 9, 7, X1, Y1, X2, Y2, TRGB{200, 120, 40}, 35, 20, 30, {}));
     }},
    {"FourierRGB", [](TRSBitmap& b) { return Fourier(b, TRSFtImageType::rsitRGB); }},
    {"FourierGrey", [](TRSBitmap& b) { return Fourier(b, TRSFtImageType::rsitGrayscale); }},
    {"ChannelTables",
     [](TRSBitmap& b) {
         return B(ApplyChannelTables(b, X1, Y1, X2, Y2, LevelsTables(20, 110, 230, 5, 250)));
     }},
    {"HSLvar", [](TRSBitmap& b) { return B(HSLvarBitmap(b, X1, Y1, X2, Y2, 40, -20, 15)); }},
    {"HSVvar", [](TRSBitmap& b) { return B(HSVvarBitmap(b, X1, Y1, X2, Y2, -70, 30, -10)); }},
    {"CastColorRange",
     [](TRSBitmap& b) {
         return B(
             CastColorRangeBitmap(b, X1, Y1, X2, Y2, TRGB{30, 40, 50}, TRGB{200, 220, 210}, TRGB{1, 2, 3}));
     }},
    {"MatchHSVRange",
     [](TRSBitmap& b) {
         return std::to_string(MatchHSVRangeBitmap(b, X1, Y1, X2, Y2, 20, 200, 10, 90, 5, 95, true,
                                                   TRGB{9, 8, 7}, true, TRGB{70, 80, 90}));
     }},
    {"Sepia", [](TRSBitmap& b) { return B(SepiaBitmap(b, X1, Y1, X2, Y2, 40)); }},
    {"Gamma",
     [](TRSBitmap& b) {
         return B(GammaBitmap(b, X1, Y1, X2, Y2, 1.7, TRSChannels{TRSChannel::rscRed, TRSChannel::rscBlue}));
     }},
    {"GainOffset", [](TRSBitmap& b) { return B(GainOffsetBitmap(b, X1, Y1, X2, Y2)); }},
    {"Saturation", [](TRSBitmap& b) { return B(SaturationBitmap(b, X1, Y1, X2, Y2, 45)); }},
    {"Tint",
     [](TRSBitmap& b) {
         return B(TintBitmap(b, X1, Y1, X2, Y2, 75, true, TRGB{0, 0, 0}, TRGB{60, 60, 60}));
     }},
    {"BrightnessContrastSaturation",
     [](TRSBitmap& b) { return B(BrightnessContrastSaturationBitmap(b, X1, Y1, X2, Y2, 20, -15, 30)); }},
    {"IntensityTent",
     [](TRSBitmap& b) {
         return B(IntensityTentBitmap(b, X1, Y1, X2, Y2, 40, 200, 35, false, true, true, false));
     }},
    {"DisposeChannels",
     [](TRSBitmap& b) {
         return B(DisposeChannelsBitmap(b, X1, Y1, X2, Y2, {2, 3, 0}));
     }},
    {"ShiftChannel", [](TRSBitmap& b) { return B(ShiftChannelBitmap(b, 3, -2, 1, -1)); }},
    {"ShiftChannelFill", [](TRSBitmap& b) { return B(ShiftChannelBitmap(b, -4, 5, 2, 77)); }},
    {"MapGrayToColor",
     [](TRSBitmap& b) {
         std::array<TRGB, 256> map{};
         for (int i = 0; i < 256; ++i)
             map[i] = TRGB{static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i / 2),
                           static_cast<uint8_t>(i * 7)};
         return B(MapGrayToColorBitmap(b, X1, Y1, X2, Y2, map));
     }},
    {"Colorize", [](TRSBitmap& b) { return B(ColorizeBitmap(b, X1, Y1, X2, Y2, 120, 60, 0.8)); }},
    {"HistogramPower",
     [](TRSBitmap& b) { return B(HistogramPowerBitmap(b, X1, Y1, X2, Y2, true, 0.4, 0.6)); }},
    {"RemoveRedEyes", [](TRSBitmap& b) { return B(RemoveRedEyesBitmap(b, X1, Y1, X2, Y2)); }},
    {"RadialStretch",
     [](TRSBitmap& b) {
         return B(
             RadialStretchBitmap(b, {0.01, -0.02, 0.0, 1.01, 0.0, 0.01, -0.01, 1.0, -0.01, 0.0, 0.02, 0.99}));
     }},
    {"EnhanceEqualize", [](TRSBitmap& b) { return B(AutoEnhanceEqualizeBitmap(b, 9, 35, 60, 2)); }},
    {"EnhanceRetinex", [](TRSBitmap& b) { return B(AutoEnhanceRetinexBitmap(b, 3, 1, 4.0, 30, false)); }},
    {"EnhanceRetinexLuminance",
     [](TRSBitmap& b) { return B(AutoEnhanceRetinexBitmap(b, 2, 0, 3.0, 20, true)); }},
    {"EnhanceAdapt", [](TRSBitmap& b) { return B(AutoEnhanceAdaptBitmap(b, 1.4, 30)); }},
    {"AverageRGBExact",
     [](TRSBitmap& b) {
         const TRGB c = AverageRGBExact(b, nullptr, X1, Y1, X2, Y2);
         return std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b);
     }},
    {"WhiteBalance",
     [](TRSBitmap& b) {
         const auto g = GrayWorldCoefs(b, X1, Y1, X2, Y2);
         const auto a = AutoWhiteCoefs(b, X1, Y1, X2, Y2);
         std::array<double, 3> w{};
         const bool at = WhiteAtCoefs(b, X1, Y1, X2, Y2, 10, 9, w);
         char s[200];
         std::snprintf(s, sizeof s, "%.12g %.12g %.12g|%.12g %.12g %.12g|%d %.12g %.12g %.12g", g[0], g[1],
                       g[2], a[0], a[1], a[2], at, w[0], w[1], w[2]);
         return std::string(s);
     }},
};

// The digests on the code before the kernels moved onto the engine's pixel walker.
const std::map<std::string, std::string> kExpected = {
    {"AverageRGBExact/rs1g", "e8910088df31f337"},
    {"AverageRGBExact/rs8p", "6c94117149be1d15"},
    {"AverageRGBExact/rs8g", "59d64aa1b849bdba"},
    {"AverageRGBExact/rs16g", "d7575122c729f8c1"},
    {"AverageRGBExact/rs24RGB", "7d4f8d31d1ff13e9"},
    {"AverageRGBExact/rs32f", "a775d5343495a846"},
    {"AverageRGBExact/rsCMYK", "8a961183c371b35f"},
    {"AverageRGBExact/rs48RGB", "f13b061eefec37b3"},
    {"AverageRGBExact/rsCIELab", "3bf7a917ef272bae"},
    {"AverageRGBExact/rs32RGB", "fb9f1c906f2690c9"},
    {"EnhanceEqualize/rs1g", "49de11ab0bc632bb"},
    {"EnhanceEqualize/rs8p", "faba6adbb5f47bf9"},
    {"EnhanceEqualize/rs8g", "bb3430c182296eae"},
    {"EnhanceEqualize/rs16g", "1efd77a9d016a01d"},
    {"EnhanceEqualize/rs24RGB", "7dd19647c4348c2b"},
    {"EnhanceEqualize/rs32f", "0bec6fe18b0a9752"},
    {"EnhanceEqualize/rsCMYK", "c066c08de2739a03"},
    {"EnhanceEqualize/rs48RGB", "03ef8682dcc9882f"},
    {"EnhanceEqualize/rsCIELab", "01724b11e2fd2ffa"},
    {"EnhanceEqualize/rs32RGB", "16c6bfd7a15c1145"},
    {"EnhanceRetinex/rs1g", "49de11ab0bc632bb"},
    {"EnhanceRetinex/rs8p", "faba6adbb5f47bf9"},
    {"EnhanceRetinex/rs8g", "bb3430c182296eae"},
    {"EnhanceRetinex/rs16g", "1efd77a9d016a01d"},
    {"EnhanceRetinex/rs24RGB", "0b5ee8494943c0e0"},
    {"EnhanceRetinex/rs32f", "0bec6fe18b0a9752"},
    {"EnhanceRetinex/rsCMYK", "c066c08de2739a03"},
    {"EnhanceRetinex/rs48RGB", "03ef8682dcc9882f"},
    {"EnhanceRetinex/rsCIELab", "01724b11e2fd2ffa"},
    {"EnhanceRetinex/rs32RGB", "16c6bfd7a15c1145"},
    {"EnhanceRetinexLuminance/rs1g", "49de11ab0bc632bb"},
    {"EnhanceRetinexLuminance/rs8p", "faba6adbb5f47bf9"},
    {"EnhanceRetinexLuminance/rs8g", "bb3430c182296eae"},
    {"EnhanceRetinexLuminance/rs16g", "1efd77a9d016a01d"},
    {"EnhanceRetinexLuminance/rs24RGB", "393e52c36776e719"},
    {"EnhanceRetinexLuminance/rs32f", "0bec6fe18b0a9752"},
    {"EnhanceRetinexLuminance/rsCMYK", "c066c08de2739a03"},
    {"EnhanceRetinexLuminance/rs48RGB", "03ef8682dcc9882f"},
    {"EnhanceRetinexLuminance/rsCIELab", "01724b11e2fd2ffa"},
    {"EnhanceRetinexLuminance/rs32RGB", "16c6bfd7a15c1145"},
    {"EnhanceAdapt/rs1g", "49de11ab0bc632bb"},
    {"EnhanceAdapt/rs8p", "faba6adbb5f47bf9"},
    {"EnhanceAdapt/rs8g", "bb3430c182296eae"},
    {"EnhanceAdapt/rs16g", "1efd77a9d016a01d"},
    {"EnhanceAdapt/rs24RGB", "ecbf921f27252af2"},
    {"EnhanceAdapt/rs32f", "0bec6fe18b0a9752"},
    {"EnhanceAdapt/rsCMYK", "c066c08de2739a03"},
    {"EnhanceAdapt/rs48RGB", "03ef8682dcc9882f"},
    {"EnhanceAdapt/rsCIELab", "01724b11e2fd2ffa"},
    {"EnhanceAdapt/rs32RGB", "16c6bfd7a15c1145"},
    {"Lens+/rs1g", "49de11ab0bc632bb"},
    {"Lens+/rs8p", "faba6adbb5f47bf9"},
    {"Lens+/rs8g", "bb3430c182296eae"},
    {"Lens+/rs16g", "1efd77a9d016a01d"},
    {"Lens+/rs24RGB", "804594fe3bb6cf97"},
    {"Lens+/rs32f", "0bec6fe18b0a9752"},
    {"Lens+/rsCMYK", "c066c08de2739a03"},
    {"Lens+/rs48RGB", "03ef8682dcc9882f"},
    {"Lens+/rsCIELab", "01724b11e2fd2ffa"},
    {"Lens+/rs32RGB", "16c6bfd7a15c1145"},
    {"Lens-/rs1g", "49de11ab0bc632bb"},
    {"Lens-/rs8p", "faba6adbb5f47bf9"},
    {"Lens-/rs8g", "bb3430c182296eae"},
    {"Lens-/rs16g", "1efd77a9d016a01d"},
    {"Lens-/rs24RGB", "5d1af8943d2de5b6"},
    {"Lens-/rs32f", "0bec6fe18b0a9752"},
    {"Lens-/rsCMYK", "c066c08de2739a03"},
    {"Lens-/rs48RGB", "03ef8682dcc9882f"},
    {"Lens-/rsCIELab", "01724b11e2fd2ffa"},
    {"Lens-/rs32RGB", "16c6bfd7a15c1145"},
    {"Wave/rs1g", "49de11ab0bc632bb"},
    {"Wave/rs8p", "faba6adbb5f47bf9"},
    {"Wave/rs8g", "050ffa610854caa7"},
    {"Wave/rs16g", "1efd77a9d016a01d"},
    {"Wave/rs24RGB", "fcad0f835822108f"},
    {"Wave/rs32f", "0bec6fe18b0a9752"},
    {"Wave/rsCMYK", "c22d8aebdb00361a"},
    {"Wave/rs48RGB", "03ef8682dcc9882f"},
    {"Wave/rsCIELab", "01724b11e2fd2ffa"},
    {"Wave/rs32RGB", "5e6998f69d467706"},
    {"WaveReflective/rs1g", "49de11ab0bc632bb"},
    {"WaveReflective/rs8p", "faba6adbb5f47bf9"},
    {"WaveReflective/rs8g", "6e9086df9525e8fa"},
    {"WaveReflective/rs16g", "1efd77a9d016a01d"},
    {"WaveReflective/rs24RGB", "9bd27cf6f32b6426"},
    {"WaveReflective/rs32f", "0bec6fe18b0a9752"},
    {"WaveReflective/rsCMYK", "3f36bd624b3cc916"},
    {"WaveReflective/rs48RGB", "03ef8682dcc9882f"},
    {"WaveReflective/rsCIELab", "01724b11e2fd2ffa"},
    {"WaveReflective/rs32RGB", "52d71bd5b49a636a"},
    {"BumpMap/rs1g", "49de11ab0bc632bb"},
    {"BumpMap/rs8p", "faba6adbb5f47bf9"},
    {"BumpMap/rs8g", "bb3430c182296eae"},
    {"BumpMap/rs16g", "1efd77a9d016a01d"},
    {"BumpMap/rs24RGB", "c2c135078ff3472b"},
    {"BumpMap/rs32f", "0bec6fe18b0a9752"},
    {"BumpMap/rsCMYK", "c066c08de2739a03"},
    {"BumpMap/rs48RGB", "03ef8682dcc9882f"},
    {"BumpMap/rsCIELab", "01724b11e2fd2ffa"},
    {"BumpMap/rs32RGB", "16c6bfd7a15c1145"},
    {"FourierRGB/rs1g", "a5bcd5473e0576bf"},
    {"FourierRGB/rs8p", "0c5bb17fc423de41"},
    {"FourierRGB/rs8g", "8003a85c607a67e2"},
    {"FourierRGB/rs16g", "d18bff9cf6a41725"},
    {"FourierRGB/rs24RGB", "c3c5db67323a4dec"},
    {"FourierRGB/rs32f", "43a453010e2cbd03"},
    {"FourierRGB/rsCMYK", "b9dfc08798200838"},
    {"FourierRGB/rs48RGB", "d7801277bc8e2f69"},
    {"FourierRGB/rsCIELab", "77711f599955a965"},
    {"FourierRGB/rs32RGB", "b880ffdc960d6b35"},
    {"FourierGrey/rs1g", "a5bcd5473e0576bf"},
    {"FourierGrey/rs8p", "0c5bb17fc423de41"},
    {"FourierGrey/rs8g", "8003a85c607a67e2"},
    {"FourierGrey/rs16g", "d18bff9cf6a41725"},
    {"FourierGrey/rs24RGB", "a5a9b59127f5bbdf"},
    {"FourierGrey/rs32f", "43a453010e2cbd03"},
    {"FourierGrey/rsCMYK", "3b5a468add568e92"},
    {"FourierGrey/rs48RGB", "00271ba2f71eaed5"},
    {"FourierGrey/rsCIELab", "068d6a1687b42961"},
    {"FourierGrey/rs32RGB", "dff38ac84c99dd80"},
    {"ChannelTables/rs1g", "49de11ab0bc632bb"},
    {"ChannelTables/rs8p", "faba6adbb5f47bf9"},
    {"ChannelTables/rs8g", "bb3430c182296eae"},
    {"ChannelTables/rs16g", "1efd77a9d016a01d"},
    {"ChannelTables/rs24RGB", "bbc9e59fe8fc624a"},
    {"ChannelTables/rs32f", "0bec6fe18b0a9752"},
    {"ChannelTables/rsCMYK", "c066c08de2739a03"},
    {"ChannelTables/rs48RGB", "03ef8682dcc9882f"},
    {"ChannelTables/rsCIELab", "01724b11e2fd2ffa"},
    {"ChannelTables/rs32RGB", "354a5c63ecb94c2d"},
    {"HSLvar/rs1g", "49de11ab0bc632bb"},
    {"HSLvar/rs8p", "faba6adbb5f47bf9"},
    {"HSLvar/rs8g", "bb3430c182296eae"},
    {"HSLvar/rs16g", "1efd77a9d016a01d"},
    {"HSLvar/rs24RGB", "3efa9e2c8fac4645"},
    {"HSLvar/rs32f", "0bec6fe18b0a9752"},
    {"HSLvar/rsCMYK", "c066c08de2739a03"},
    {"HSLvar/rs48RGB", "03ef8682dcc9882f"},
    {"HSLvar/rsCIELab", "01724b11e2fd2ffa"},
    {"HSLvar/rs32RGB", "f3eb6163fa81af92"},
    {"HSVvar/rs1g", "49de11ab0bc632bb"},
    {"HSVvar/rs8p", "faba6adbb5f47bf9"},
    {"HSVvar/rs8g", "bb3430c182296eae"},
    {"HSVvar/rs16g", "1efd77a9d016a01d"},
    {"HSVvar/rs24RGB", "21b781707a74bb3d"},
    {"HSVvar/rs32f", "0bec6fe18b0a9752"},
    {"HSVvar/rsCMYK", "c066c08de2739a03"},
    {"HSVvar/rs48RGB", "03ef8682dcc9882f"},
    {"HSVvar/rsCIELab", "01724b11e2fd2ffa"},
    {"HSVvar/rs32RGB", "8cf48d6140bf3664"},
    {"CastColorRange/rs1g", "49de11ab0bc632bb"},
    {"CastColorRange/rs8p", "faba6adbb5f47bf9"},
    {"CastColorRange/rs8g", "bb3430c182296eae"},
    {"CastColorRange/rs16g", "1efd77a9d016a01d"},
    {"CastColorRange/rs24RGB", "037ab3a75e94f7ca"},
    {"CastColorRange/rs32f", "0bec6fe18b0a9752"},
    {"CastColorRange/rsCMYK", "c066c08de2739a03"},
    {"CastColorRange/rs48RGB", "03ef8682dcc9882f"},
    {"CastColorRange/rsCIELab", "01724b11e2fd2ffa"},
    {"CastColorRange/rs32RGB", "16c6bfd7a15c1145"},
    {"MatchHSVRange/rs1g", "49ddd5ab0bc5ccc7"},
    {"MatchHSVRange/rs8p", "fabaaedbb5f4ef85"},
    {"MatchHSVRange/rs8g", "bb3474c18229e23a"},
    {"MatchHSVRange/rs16g", "1efd33a9d0162c91"},
    {"MatchHSVRange/rs24RGB", "ba2450a51065a10c"},
    {"MatchHSVRange/rs32f", "0bec2be18b0a23c6"},
    {"MatchHSVRange/rsCMYK", "c066848de273340f"},
    {"MatchHSVRange/rs48RGB", "03efc282dcc9ee23"},
    {"MatchHSVRange/rsCIELab", "01728711e2fd95ee"},
    {"MatchHSVRange/rs32RGB", "16c6fbd7a15c7739"},
    {"Sepia/rs1g", "49de11ab0bc632bb"},
    {"Sepia/rs8p", "faba6adbb5f47bf9"},
    {"Sepia/rs8g", "bb3430c182296eae"},
    {"Sepia/rs16g", "1efd77a9d016a01d"},
    {"Sepia/rs24RGB", "4186ee2248745ac2"},
    {"Sepia/rs32f", "0bec6fe18b0a9752"},
    {"Sepia/rsCMYK", "c066c08de2739a03"},
    {"Sepia/rs48RGB", "03ef8682dcc9882f"},
    {"Sepia/rsCIELab", "01724b11e2fd2ffa"},
    {"Sepia/rs32RGB", "16c6bfd7a15c1145"},
    {"Gamma/rs1g", "49de11ab0bc632bb"},
    {"Gamma/rs8p", "faba6adbb5f47bf9"},
    {"Gamma/rs8g", "bb3430c182296eae"},
    {"Gamma/rs16g", "1efd77a9d016a01d"},
    {"Gamma/rs24RGB", "eee801a8bb623abb"},
    {"Gamma/rs32f", "0bec6fe18b0a9752"},
    {"Gamma/rsCMYK", "c066c08de2739a03"},
    {"Gamma/rs48RGB", "a075af9710615f77"},
    {"Gamma/rsCIELab", "01724b11e2fd2ffa"},
    {"Gamma/rs32RGB", "9e02bdd1a98d04e9"},
    {"GainOffset/rs1g", "49de11ab0bc632bb"},
    {"GainOffset/rs8p", "faba6adbb5f47bf9"},
    {"GainOffset/rs8g", "bb3430c182296eae"},
    {"GainOffset/rs16g", "1efd77a9d016a01d"},
    {"GainOffset/rs24RGB", "60beacb63e31e9fe"},
    {"GainOffset/rs32f", "0bec6fe18b0a9752"},
    {"GainOffset/rsCMYK", "c066c08de2739a03"},
    {"GainOffset/rs48RGB", "1c44589424ecdbf0"},
    {"GainOffset/rsCIELab", "01724b11e2fd2ffa"},
    {"GainOffset/rs32RGB", "16c6bfd7a15c1145"},
    {"Saturation/rs1g", "49de11ab0bc632bb"},
    {"Saturation/rs8p", "faba6adbb5f47bf9"},
    {"Saturation/rs8g", "bb3430c182296eae"},
    {"Saturation/rs16g", "1efd77a9d016a01d"},
    {"Saturation/rs24RGB", "dd3ed5961fb46270"},
    {"Saturation/rs32f", "0bec6fe18b0a9752"},
    {"Saturation/rsCMYK", "c066c08de2739a03"},
    {"Saturation/rs48RGB", "03ef8682dcc9882f"},
    {"Saturation/rsCIELab", "01724b11e2fd2ffa"},
    {"Saturation/rs32RGB", "ed9713d7175254cc"},
    {"Tint/rs1g", "49de11ab0bc632bb"},
    {"Tint/rs8p", "faba6adbb5f47bf9"},
    {"Tint/rs8g", "bb3430c182296eae"},
    {"Tint/rs16g", "1efd77a9d016a01d"},
    {"Tint/rs24RGB", "7532d2b68ba37b8f"},
    {"Tint/rs32f", "0bec6fe18b0a9752"},
    {"Tint/rsCMYK", "c066c08de2739a03"},
    {"Tint/rs48RGB", "03ef8682dcc9882f"},
    {"Tint/rsCIELab", "01724b11e2fd2ffa"},
    {"Tint/rs32RGB", "5606d182d8c464c9"},
    {"BrightnessContrastSaturation/rs1g", "49de11ab0bc632bb"},
    {"BrightnessContrastSaturation/rs8p", "faba6adbb5f47bf9"},
    {"BrightnessContrastSaturation/rs8g", "bb3430c182296eae"},
    {"BrightnessContrastSaturation/rs16g", "1efd77a9d016a01d"},
    {"BrightnessContrastSaturation/rs24RGB", "35445a51e6bf7522"},
    {"BrightnessContrastSaturation/rs32f", "0bec6fe18b0a9752"},
    {"BrightnessContrastSaturation/rsCMYK", "c066c08de2739a03"},
    {"BrightnessContrastSaturation/rs48RGB", "03ef8682dcc9882f"},
    {"BrightnessContrastSaturation/rsCIELab", "01724b11e2fd2ffa"},
    {"BrightnessContrastSaturation/rs32RGB", "18f53d70ec30b410"},
    {"IntensityTent/rs1g", "49de11ab0bc632bb"},
    {"IntensityTent/rs8p", "faba6adbb5f47bf9"},
    {"IntensityTent/rs8g", "bb3430c182296eae"},
    {"IntensityTent/rs16g", "1efd77a9d016a01d"},
    {"IntensityTent/rs24RGB", "c567924db72e0c90"},
    {"IntensityTent/rs32f", "0bec6fe18b0a9752"},
    {"IntensityTent/rsCMYK", "c066c08de2739a03"},
    {"IntensityTent/rs48RGB", "03ef8682dcc9882f"},
    {"IntensityTent/rsCIELab", "01724b11e2fd2ffa"},
    {"IntensityTent/rs32RGB", "0c3ea9f748bd1cb5"},
    {"DisposeChannels/rs1g", "49de11ab0bc632bb"},
    {"DisposeChannels/rs8p", "faba6adbb5f47bf9"},
    {"DisposeChannels/rs8g", "bb3430c182296eae"},
    {"DisposeChannels/rs16g", "1efd77a9d016a01d"},
    {"DisposeChannels/rs24RGB", "c05186a0639f4ac5"},
    {"DisposeChannels/rs32f", "0bec6fe18b0a9752"},
    {"DisposeChannels/rsCMYK", "c066c08de2739a03"},
    {"DisposeChannels/rs48RGB", "f1e3944232be3178"},
    {"DisposeChannels/rsCIELab", "01724b11e2fd2ffa"},
    {"DisposeChannels/rs32RGB", "16c6bfd7a15c1145"},
    {"ShiftChannel/rs1g", "49de11ab0bc632bb"},
    {"ShiftChannel/rs8p", "faba6adbb5f47bf9"},
    {"ShiftChannel/rs8g", "bb3430c182296eae"},
    {"ShiftChannel/rs16g", "1efd77a9d016a01d"},
    {"ShiftChannel/rs24RGB", "d07928b04a7556cd"},
    {"ShiftChannel/rs32f", "0bec6fe18b0a9752"},
    {"ShiftChannel/rsCMYK", "c066c08de2739a03"},
    {"ShiftChannel/rs48RGB", "fcf6b66ffaf22863"},
    {"ShiftChannel/rsCIELab", "01724b11e2fd2ffa"},
    {"ShiftChannel/rs32RGB", "16c6bfd7a15c1145"},
    {"ShiftChannelFill/rs1g", "49de11ab0bc632bb"},
    {"ShiftChannelFill/rs8p", "faba6adbb5f47bf9"},
    {"ShiftChannelFill/rs8g", "bb3430c182296eae"},
    {"ShiftChannelFill/rs16g", "1efd77a9d016a01d"},
    {"ShiftChannelFill/rs24RGB", "946259e67b36f0e0"},
    {"ShiftChannelFill/rs32f", "0bec6fe18b0a9752"},
    {"ShiftChannelFill/rsCMYK", "c066c08de2739a03"},
    {"ShiftChannelFill/rs48RGB", "0ae3633b01048266"},
    {"ShiftChannelFill/rsCIELab", "01724b11e2fd2ffa"},
    {"ShiftChannelFill/rs32RGB", "16c6bfd7a15c1145"},
    {"MapGrayToColor/rs1g", "49de11ab0bc632bb"},
    {"MapGrayToColor/rs8p", "faba6adbb5f47bf9"},
    {"MapGrayToColor/rs8g", "bb3430c182296eae"},
    {"MapGrayToColor/rs16g", "1efd77a9d016a01d"},
    {"MapGrayToColor/rs24RGB", "53d638ae319474b1"},
    {"MapGrayToColor/rs32f", "0bec6fe18b0a9752"},
    {"MapGrayToColor/rsCMYK", "c066c08de2739a03"},
    {"MapGrayToColor/rs48RGB", "03ef8682dcc9882f"},
    {"MapGrayToColor/rsCIELab", "01724b11e2fd2ffa"},
    {"MapGrayToColor/rs32RGB", "273711c76ed6d172"},
    {"Colorize/rs1g", "49de11ab0bc632bb"},
    {"Colorize/rs8p", "faba6adbb5f47bf9"},
    {"Colorize/rs8g", "bb3430c182296eae"},
    {"Colorize/rs16g", "1efd77a9d016a01d"},
    {"Colorize/rs24RGB", "190f59e9a35e8753"},
    {"Colorize/rs32f", "0bec6fe18b0a9752"},
    {"Colorize/rsCMYK", "c066c08de2739a03"},
    {"Colorize/rs48RGB", "03ef8682dcc9882f"},
    {"Colorize/rsCIELab", "01724b11e2fd2ffa"},
    {"Colorize/rs32RGB", "9724ceea5007daa6"},
    {"HistogramPower/rs1g", "49de11ab0bc632bb"},
    {"HistogramPower/rs8p", "faba6adbb5f47bf9"},
    {"HistogramPower/rs8g", "bb3430c182296eae"},
    {"HistogramPower/rs16g", "1efd77a9d016a01d"},
    {"HistogramPower/rs24RGB", "74816a0070d46e34"},
    {"HistogramPower/rs32f", "0bec6fe18b0a9752"},
    {"HistogramPower/rsCMYK", "c066c08de2739a03"},
    {"HistogramPower/rs48RGB", "03ef8682dcc9882f"},
    {"HistogramPower/rsCIELab", "01724b11e2fd2ffa"},
    {"HistogramPower/rs32RGB", "a5c5bd4ec6dce573"},
    {"RemoveRedEyes/rs1g", "49de11ab0bc632bb"},
    {"RemoveRedEyes/rs8p", "faba6adbb5f47bf9"},
    {"RemoveRedEyes/rs8g", "bb3430c182296eae"},
    {"RemoveRedEyes/rs16g", "1efd77a9d016a01d"},
    {"RemoveRedEyes/rs24RGB", "4b1988aadbb00004"},
    {"RemoveRedEyes/rs32f", "0bec6fe18b0a9752"},
    {"RemoveRedEyes/rsCMYK", "c066c08de2739a03"},
    {"RemoveRedEyes/rs48RGB", "03ef8682dcc9882f"},
    {"RemoveRedEyes/rsCIELab", "01724b11e2fd2ffa"},
    {"RemoveRedEyes/rs32RGB", "77f2c7d79b8444b7"},
    {"RadialStretch/rs1g", "49de11ab0bc632bb"},
    {"RadialStretch/rs8p", "faba6adbb5f47bf9"},
    {"RadialStretch/rs8g", "bb3430c182296eae"},
    {"RadialStretch/rs16g", "1efd77a9d016a01d"},
    {"RadialStretch/rs24RGB", "008b651ca5e723f2"},
    {"RadialStretch/rs32f", "0bec6fe18b0a9752"},
    {"RadialStretch/rsCMYK", "c066c08de2739a03"},
    {"RadialStretch/rs48RGB", "03ef8682dcc9882f"},
    {"RadialStretch/rsCIELab", "01724b11e2fd2ffa"},
    {"RadialStretch/rs32RGB", "9c12086b69c3155e"},
    {"WhiteBalance/rs1g", "46ffb19abe873b97"},
    {"WhiteBalance/rs8p", "9e13ad46932355dd"},
    {"WhiteBalance/rs8g", "45631970990ca8ca"},
    {"WhiteBalance/rs16g", "8399b8853c405a89"},
    {"WhiteBalance/rs24RGB", "ed6c9f8fa49682b8"},
    {"WhiteBalance/rs32f", "dae4f3b7941ac716"},
    {"WhiteBalance/rsCMYK", "312170c5098290ff"},
    {"WhiteBalance/rs48RGB", "650aa4b8d197b7f3"},
    {"WhiteBalance/rsCIELab", "0aca890fffa17d1e"},
    {"WhiteBalance/rs32RGB", "b394e4f5a457b6ba"},
};

TEST(KernelPins, EveryKernelInEveryFormat) {
    test::TConversionInstalled conversion;
    const bool print = std::getenv("RS_PRINT_PINS") != nullptr;
    for (int32_t bands : {1, 5}) {
        test::TBands threads(bands);
        for (const TPin& pin : kPins)
            for (TRSPixelFormat f : kFormats) {
                const std::string key = std::string(pin.Name) + "/" + test::FormatName(f);
                auto img = test::MakeImage(37, 23, f, 11);
                test::FillPattern(*img->AlphaChannel(), 5);
                const std::string answer = pin.Run(*img);
                auto bytes = test::Bytes(*img);
                for (int32_t i = 0; i < img->PaletteLength(); ++i) {
                    const TRGB c = img->GetPalette(i);
                    bytes.insert(bytes.end(), {c.r, c.g, c.b});
                }
                const std::string got = Digest(bytes, test::FormatName(img->PixelFormat()) + answer);
                if (print) {
                    if (bands > 1)
                        continue;
                    std::printf("    {\"%s\", \"%s\"},\n", key.c_str(), got.c_str());
                    continue;
                }
                const auto it = kExpected.find(key);
                ASSERT_NE(it, kExpected.end()) << key;
                EXPECT_EQ(got, it->second) << key << " in " << bands << " bands";
            }
    }
}

} // namespace kernel_pins_test
} // namespace rs
