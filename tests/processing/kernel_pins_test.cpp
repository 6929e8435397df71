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
#include "random.h"
#include "rsadjust.h"
#include "rsbwshadow.h"
#include "rscolour2.h"
#include "rsconvolve.h"
#include "rscrop.h"
#include "rsdistort.h"
#include "rsedges.h"
#include "rseffects.h"
#include "rsenhance.h"
#include "rsfft.h"
#include "rsmerge.h"
#include "rsmorph.h"
#include "rsorient.h"
#include "rsprocconvert.h"
#include "rsprojection.h"

namespace rs {
namespace kernel_pins_test {

using enum TRSPixelFormat;

// The order here is the order in which the test visits formats inside one pin, and so the order of
// the printed rows. The enumerators need no qualifier because of the using enum above. Each format
// added to this list needs a row in kExpected for every pin, since the test looks up each pair of
// pin and format and stops at the first key it can't find.
constexpr TRSPixelFormat kFormats[] = {rs1g,  rs8p,   rs8g,    rs16g,    rs24RGB,
                                       rs32f, rsCMYK, rs48RGB, rsCIELab, rs32RGB};

// FNV-1a over the bytes, as 16 hexadecimal digits.
std::string Digest(const std::vector<uint8_t>& Bytes, const std::string& Answer) {
    // The running hash starts from this fixed value and passes through the bytes first and the
    // answer second, with no marker between them. The start value, the multiplier and this order
    // are all baked into the listed digests, so altering one of them means taking the whole table
    // again. Empty bytes with an empty answer would give the start value itself.
    uint64_t h = 1469598103934665603ull;
    // Captures h by reference so that both loops below go on from the same running value, which
    // makes the digest cover one continuous stream and not two separate hashes.
    auto add = [&h](uint8_t b) {
        // The exclusive or comes before the multiplication, which is what sets FNV-1a apart from
        // plain FNV-1. It touches the low eight bits of h only; the multiplication then carries
        // the change into the higher bits. Swapping the two lines would give other digests for the
        // same data.
        h ^= b;
        // The product overflows 64 bits nearly at once. That is well defined for an unsigned type:
        // it wraps modulo 2 to the power 64, so the result is the same on any platform.
        h *= 1099511628211ull;
    };
    for (uint8_t b : Bytes)
        add(b);
    // The answer is hashed character by character without a terminator. The cast fixes the value
    // of characters above 127, because plain char is signed on some platforms and unsigned on
    // others.
    for (char c : Answer)
        add(static_cast<uint8_t>(c));
    // Sixteen digits and the terminating zero; snprintf would drop the last digit if the buffer
    // were one shorter.
    char s[17];
    // The zero padding keeps the text at 16 digits: a hash of 0x1f prints as fourteen zeros and
    // then 1f. The table has digests that begin with 0, and they would not match without it. The
    // cast is there because uint64_t is not unsigned long long on every platform, while the llx
    // format demands that type.
    std::snprintf(s, sizeof s, "%016llx", static_cast<unsigned long long>(h));
    return s;
}

// A kernel on the image; answers what it returned, as text.
using TKernel = std::function<std::string(TRSBitmap&)>;

// One row of kPins. Name is the first half of the lookup key, as in Lens+/rs8g, so it must be
// unique: two pins with one name would be compared with the same row. Run receives the image by
// reference and may change it in place; the text it returns is hashed together with what it left
// in the image, so a pin can cover results that never reach the image.
struct TPin {
    const char* Name;
    TKernel Run;
};

// One character is enough to give two different digests for the same pixels. A kernel that leaves
// the image alone but goes from refusing to accepting a format is therefore still noticed.
std::string B(bool v) {
    return v ? "t" : "f";
}

// The rectangle the rectangle kernels get: a margin on every side.
constexpr int32_t X1 = 3, Y1 = 2, X2 = 34, Y2 = 22;

// Pins two results of one transform. The spectrum picture is rendered and digested, and that
// digest becomes the answer; then the coefficients are low-pass filtered and turned back into Bm,
// which the test hashes itself. A mismatch can thus come from the forward transform, the picture,
// the filter or the way back.
std::string Fourier(TRSBitmap& Bm, TRSFtImageType Type) {
    TRSFtImage ft;
    ft.BuildFT(Bm, Type);
    TRSBitmap spectrum;
    ft.GetFTImage(spectrum);
    // The spectrum is rendered and its bytes are copied before LoPass runs, so this half of the
    // pin describes the unfiltered transform. Moving it below the filter would alter the answer
    // though no kernel had changed.
    const auto s = test::Bytes(spectrum);
    ft.LoPass(9);
    // Writes into the image under test and not into a local bitmap, which is how the filtered
    // result gets into the digest that the test takes after the pin returns.
    ft.BuildBitmap(Bm);
    return Digest(s, "");
}

// The digest of a second bitmap a kernel wrote (its bytes and palette).
std::string Of(TRSBitmap& Bm) {
    // Hashes in the same order as the test does for the main image: pixel bytes, then palette,
    // then format name. The palette has to be included because a palette image can keep its
    // indices while the colours behind them change. With a palette length of 0 the loop adds
    // nothing.
    auto bytes = test::Bytes(Bm);
    for (int32_t i = 0; i < Bm.PaletteLength(); ++i) {
        const TRGB c = Bm.GetPalette(i);
        bytes.insert(bytes.end(), {c.r, c.g, c.b});
    }
    // The format name goes in as the answer part, so two bitmaps with the same bytes in different
    // formats don't share a digest.
    return Digest(bytes, test::FormatName(Bm.PixelFormat()));
}

// Writes the colours as decimal text with a comma after the first two components and a semicolon
// after the third. The separators keep neighbours apart: 1, 23, 4 becomes "1,23,4;" and 12, 3, 4
// becomes "12,3,4;", which would both read 1234 without them. N of 0 gives an empty text. P must
// point to at least N colours.
std::string Colours(const TRGB* P, int32_t N) {
    std::string s;
    for (int32_t i = 0; i < N; ++i)
        s += std::to_string(P[i].r) + "," + std::to_string(P[i].g) + "," + std::to_string(P[i].b) + ";";
    return s;
}

// A second image of the pinned image's size in another format.
std::unique_ptr<TRSBitmap> Other(const TRSBitmap& Like, TRSPixelFormat F, uint32_t Seed) {
    // Takes only the size from Like, not its pixels. The seed given by the pin belongs to what is
    // pinned, so changing a seed changes the digests of that pin. The caller owns the new image
    // and has to keep the pointer for as long as a kernel uses the bitmap.
    return test::MakeImage(Like.Width(), Like.Height(), F, Seed);
}

// Runs the pencil sketch on Bm in place and answers with its success flag and two figures read
// back from the sketch object. For four steps and sixteen textures the text would read t4/16 after
// a successful run. The two pins that use it differ in GrayScale alone.
std::string Sketch(TRSBitmap& Bm, bool Grey) {
    // RandSeed is shared state that outlives this call. Setting it here makes each run start from
    // the same point, whatever pins ran before and whether this is the pass with one band or with
    // five. Without this line the digests would depend on the order of kPins wherever random
    // numbers are drawn.
    RandSeed = 4321;
    TRSPencilSketchParams p;
    p.GrayScale = Grey;
    p.LevelSteps = 4;
    p.MaxTextures = 16;
    // The parameters are handed over at construction, so they have to be filled in before this
    // line.
    TRSPencilSketch s(Bm, p);
    // Kept in a variable so that the run is finished before the two figures are read. The order in
    // which the operands of a + are evaluated is not fixed, so calling Run inside the expression
    // below could read them too early.
    const bool ok = s.Run();
    return B(ok) + std::to_string(s.LevelSteps()) + "/" + std::to_string(s.TextureCount());
}

// Pins the preparation of the bitmap for skew detection and the scoring that works on it. Bm is
// the input; the copy goes to work, and its digest and two scores form the answer. The corner 36,
// 22 is the last column and row index of the 37 by 23 image, so this pin reaches further out than
// the shared rectangle does.
std::string SkewWork(TRSBitmap& Bm, bool MaxQuality) {
    TRSBitmap work;
    // When no copy was made there is nothing meaningful to score, so the answer is the flag alone
    // and SkewScore is not called on an unfilled bitmap.
    const bool made = MakeSkewWorkCopy(Bm, 1, 1, 36, 22, MaxQuality, work);
    if (!made)
        return "f";
    // The same copy is scored twice with the same colour, once at 4.5 and once at 0, so both a
    // slanted and a straight pass over it are pinned. The digest of the copy stands in front,
    // which means that a change in the copy alters the answer even if both scores stay equal.
    return "t" + Of(work) + " " + std::to_string(SkewScore(work, 4.5, RGB(200, 190, 180))) + " " +
           std::to_string(SkewScore(work, 0, RGB(200, 190, 180)));
}

// Shared by both calls in the MorphWarp pin, so the single frame and the frame sequence are warped
// along the same lines. kMorphTo below has the same number of entries. Editing a coordinate in
// either array invalidates the MorphWarp digests in all formats.
const TRSMorphLine kMorphFrom[] = {{4, 3, 30, 5}, {6, 18, 8, 2}};
const TRSMorphLine kMorphTo[] = {{6, 5, 28, 9}, {3, 20, 12, 4}};

// Turns measurements into text with twelve significant digits, so 1.0 / 3 becomes 0.333333333333.
// Differences in the last bits of a double, which can come from another compiler or instruction
// set, are normally rounded away, while a real change in the result still shows. The space after
// each number keeps neighbours apart.
std::string Numbers(std::initializer_list<double> V) {
    std::string s;
    for (double v : V) {
        char b[40];
        // Twelve significant digits with sign, point and a three digit exponent take at most 19
        // characters, so the number, the space and the terminator fit easily in 40.
        std::snprintf(b, sizeof b, "%.12g ", v);
        s += b;
    }
    return s;
}

// A channel image of the pinned image.
template <class Fn> std::string ChannelOf(TRSBitmap& Bm, Fn&& Make) {
    // Starts out as a fresh bitmap, so nothing from another pin can leak in. Make receives the
    // pinned image as its source and this one as its destination.
    TRSBitmap dst;
    // Runs in its own statement so that dst is filled before Of reads it below; the operands of a
    // + may be evaluated in either order.
    const bool ok = Make(Bm, dst);
    // The destination is hashed even when Make answers false, so what a refusing kernel leaves in
    // it is pinned along with the refusal.
    return B(ok) + Of(dst);
}

// Each entry is a name and a lambda that captures nothing, so all the arguments of a pin stand in
// the entry itself and are part of what is pinned. Entries don't depend on one another, because
// the test gives each a new image. A new entry needs ten rows in kExpected, one for each format;
// print mode writes them in the order of this array. Renaming an entry means renaming its ten rows
// as well.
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
         // The tables come from LevelsTables and not from literal data, so this pin covers the
         // building of the tables and their application together, and a mismatch can come from
         // either.
         return B(ApplyChannelTables(b, X1, Y1, X2, Y2, LevelsTables(20, 110, 230, 5, 250)));
     }},
    {"HSLvar", [](TRSBitmap& b) { return B(HSLvarBitmap(b, X1, Y1, X2, Y2, 40, -20, 15)); }},
    {"HSVvar", [](TRSBitmap& b) { return B(HSVvarBitmap(b, X1, Y1, X2, Y2, -70, 30, -10)); }},
    {"CastColorRange",
     [](TRSBitmap& b) {
         // All three colours have three different components, so a kernel that exchanged two
         // channels can show up here, which grey values would hide.
         return B(
             CastColorRangeBitmap(b, X1, Y1, X2, Y2, TRGB{30, 40, 50}, TRGB{200, 220, 210}, TRGB{1, 2, 3}));
     }},
    {"MatchHSVRange",
     [](TRSBitmap& b) {
         // The answer is the returned number as text and not t or f, so the value itself is
         // pinned. It is also why digests of this pin differ from those of flag-returning kernels
         // for formats whose pixels stay the same.
         return std::to_string(MatchHSVRangeBitmap(b, X1, Y1, X2, Y2, 20, 200, 10, 90, 5, 95, true,
                                                   TRGB{9, 8, 7}, true, TRGB{70, 80, 90}));
     }},
    {"Sepia", [](TRSBitmap& b) { return B(SepiaBitmap(b, X1, Y1, X2, Y2, 40)); }},
    {"Gamma",
     [](TRSBitmap& b) {
         // The set names red and blue and leaves out green. The digest therefore pins both the
         // change to the listed channels and what happens to the one left out.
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
         // Fills three ramps that differ from one another, so mixing up the channels can't go
         // unnoticed. The first falls, the second climbs at half speed, and the third wraps,
         // because the cast keeps the low eight bits. For i = 100 the entry is 155, 50 and 188,
         // since 700 less 512 is 188; for i = 200 it is 55, 100 and 120.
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
         // A measurement, so its result reaches the digest through the text alone. The image bytes
         // are hashed by the test as well, which means that a measuring kernel that began to write
         // into its input would also be caught. The spaces keep 1 23 4 and 12 3 4 apart.
         const TRGB c = AverageRGBExact(b, nullptr, X1, Y1, X2, Y2);
         return std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b);
     }},
    {"WhiteBalance",
     [](TRSBitmap& b) {
         // Three ways of finding white balance coefficients are pinned in one text. They read the
         // same image one after another, and the bars in the format below separate the first two
         // groups from the rest.
         const auto g = GrayWorldCoefs(b, X1, Y1, X2, Y2);
         const auto a = AutoWhiteCoefs(b, X1, Y1, X2, Y2);
         // Zeroed so that the text is well defined even if WhiteAtCoefs answers false without
         // filling it; all three values are printed whatever the flag says.
         std::array<double, 3> w{};
         const bool at = WhiteAtCoefs(b, X1, Y1, X2, Y2, 10, 9, w);
         char s[200];
         // Nine numbers of at most 19 characters, nine separators, the flag and the terminator
         // make 182, which fits in 200. The flag is a bool that is promoted to int in the variable
         // arguments, hence the %d.
         std::snprintf(s, sizeof s, "%.12g %.12g %.12g|%.12g %.12g %.12g|%d %.12g %.12g %.12g", g[0], g[1],
                       g[2], a[0], a[1], a[2], at, w[0], w[1], w[2]);
         return std::string(s);
     }},
    {"Convolve",
     [](TRSBitmap& b) {
         // The nine weights add up to 16 and the factor is 1/16, so the overall gain is 1. The
         // weights are the same when mirrored or transposed, so this pin says nothing about the
         // orientation of the kernel.
         const double k[] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
         return B(ConvolveBitmap(b, k, 3, 3, 1.0 / 16, X1, Y1, X2, Y2));
     }},
    {"ConvolveWide",
     [](TRSBitmap& b) {
         // Covers what the small kernel doesn't. The matrix is wider than high, so exchanging its
         // two sizes matters. The outer rows add up to 0 and the middle one to 5, which gives a
         // gain of 2.5 with the factor 0.5 and pushes bright values towards the limit. The
         // rectangle from -4, -3 to 60, 40 sticks out of the 37 by 23 image on all sides, so the
         // handling of such a rectangle is pinned too.
         const double k[] = {-1, 0, 2, 0, -1, 0, 1, 3, 1, 0, -1, 0, 2, 0, -1};
         return B(ConvolveBitmap(b, k, 5, 3, 0.5, -4, -3, 60, 40));
     }},
    {"GraphFilter24",
     [](TRSBitmap& b) {
         // The eight neighbours weigh -1 and the centre 12, so the weights add up to 4 and not to
         // 0. The filter runs on the shared rectangle, so the untouched margin is part of the pin
         // as well.
         TGraphFilter f{{{-1, -1, -1}, {-1, 12, -1}, {-1, -1, -1}}, 3};
         return B(ApplyGraphFilter24(b, f, X1, Y1, X2, Y2));
     }},
    {"GraphFilter8",
     [](TRSBitmap& b) {
         // The top row is positive, the bottom row negative and the middle row 0, so the weights
         // cancel out on even areas and respond to changes from row to row.
         TGraphFilter f{{{1, 2, 1}, {0, 0, 0}, {-1, -2, -1}}, 0};
         ApplyGraphFilter8(b, f, 0, 0, b.Width(), b.Height());
         // No result is taken from the call, so the answer is empty and the digest rests on what
         // the test finds in the image afterwards.
         return std::string();
     }},
    {"Wallis",
     [](TRSBitmap& b) {
         // The fields not set here keep the defaults of TRSWallisParams, so changing a default in
         // that struct can change these digests without any change in the kernel. The window
         // values, 40 and 60, are both greater than the width and height of the image, 37 and 23,
         // so this pin exercises an oversized window.
         TRSWallisParams p;
         p.WinWidth = 40;
         p.WinHeight = 60;
         return B(WallisBitmap(b, X1, Y1, X2, Y2, p));
     }},
    {"WallisThreshold",
     [](TRSBitmap& b) {
         // Here the window stays at its default while the thresholding branch is switched on. The
         // call covers the whole image and not the shared rectangle, so the borders are included.
         TRSWallisParams p;
         p.Thresholding = true;
         p.Mean = 40;
         return B(WallisBitmap(b, 0, 0, b.Width(), b.Height(), p));
     }},
    {"AutoSharp", [](TRSBitmap& b) { return B(AutoSharpBitmap(b, X1, Y1, X2, Y2, 40, 0.9)); }},
    {"Reflection", [](TRSBitmap& b) { return B(ReflectionBitmap(b, 10, 200, 60)); }},
    {"PenMarker",
     [](TRSBitmap& b) {
         return B(PaintPenMarkerBitmap(b, 15, 10, 9, TRGB{1, 2, 3}, TRGB{128, 128, 128}, 120));
     }},
    {"PencilSketch", [](TRSBitmap& b) { return Sketch(b, false); }},
    {"PencilSketchGrey", [](TRSBitmap& b) { return Sketch(b, true); }},
    {"MergePercent",
     [](TRSBitmap& b) {
         // The source has the same format as the pinned image, but at 19 by 13 it is smaller than
         // the 31 by 20 rectangle it is merged into, so the pin covers sizes that don't match.
         auto src = test::MakeImage(19, 13, b.PixelFormat(), 7);
         return B(MergeBitmapPercent(b, *src, 35, X1, Y1, X2, Y2)) + Of(*src);
     }},
    {"MergePercentSource",
     [](TRSBitmap& b) {
         // The roles are turned round: the pinned image is the source and the destination is fixed
         // to rs24RGB. That lets the source format vary while the destination is the same for all
         // ten cases.
         auto dst = Other(b, rs24RGB, 8);
         // The merge stands in a statement of its own so that dst is complete before Of reads it.
         // Inside the return expression the compiler would be free to take the digest first.
         const bool merged = MergeBitmapPercent(*dst, b, 60, X1, Y1, X2, Y2);
         return B(merged) + Of(*dst);
     }},
    {"MergeMask",
     [](TRSBitmap& b) {
         // The source follows the format of the pinned image, while the mask is rs8g for all
         // formats. The seeds 7 and 9 differ from the 11 of the pinned image, so the three images
         // don't carry the same content.
         auto src = Other(b, b.PixelFormat(), 7);
         auto mask = Other(b, rs8g, 9);
         return B(MergeBitmapMask(b, *src, *mask, X1, Y1, X2, Y2, 1, 2));
     }},
    {"MergeMaskSource",
     [](TRSBitmap& b) {
         // Passes the pinned image first as the source and then as the mask, with one rs24RGB
         // destination for both. The second merge works on what the first has left, so a change in
         // the first can alter both halves of the answer.
         auto dst = Other(b, rs24RGB, 8);
         auto mask = Other(b, rs8g, 9);
         const bool asSource = MergeBitmapMask(*dst, b, *mask, X1, Y1, X2, Y2, 0, 0);
         // Taken between the two merges; later the state after the first one would be lost under
         // the second.
         const std::string s = Of(*dst);
         // The unnamed source lives until the end of this full statement, so it outlasts the call.
         // The pinned image is the third argument here and thus serves as the mask.
         const bool asMask = MergeBitmapMask(*dst, *Other(b, rs24RGB, 3), b, X1, Y1, X2, Y2, 0, 0);
         return B(asSource) + s + B(asMask) + Of(*dst);
     }},
    {"Gray", [](TRSBitmap& b) { return B(GrayBitmap(b, X1, Y1, X2, Y2, {})); }},
    {"Quantize",
     [](TRSBitmap& b) {
         // Zeroed so that the seven colours have defined values to print even if the kernel
         // refuses the format and leaves the array alone. The same holds for the five colours in
         // BuildPalette.
         TRGB pal[7] = {};
         // The call must be finished before Colours reads pal, hence the separate statement.
         // Whatever the kernel does to the image itself goes into the digest that the test takes.
         const bool made = QuantizeToPalette(b, 7, pal, {});
         return B(made) + Colours(pal, 7);
     }},
    {"Diffuse",
     [](TRSBitmap& b) {
         // The result goes to a second bitmap. Its bytes, palette and format name enter the answer
         // through Of, while the test separately pins the state of the source.
         TRSBitmap dst;
         const bool made = DiffuseToPalette(b, dst, 6, {});
         return B(made) + Of(dst);
     }},
    {"BuildPalette",
     [](TRSBitmap& b) {
         TRGB pal[5] = {};
         BuildPaletteForBitmap(b, pal, 5);
         return Colours(pal, 5);
     }},
    {"Expand1Bit", [](TRSBitmap& b) { return B(Expand1BitTo24(b, {})); }},
    {"ProjectiveDraw",
     [](TRSBitmap& b) {
         auto src = test::MakeImage(15, 11, b.PixelFormat(), 3);
         return B(ProjectiveDraw(*src, b, 2, 1, 33, 4, 5, 20, 30, 22, -1, -1, false, 200));
     }},
    {"ProjectiveDrawSource",
     [](TRSBitmap& b) {
         // The pinned image is drawn twice onto the same rs24RGB bitmap, with a different set of
         // coordinates, flag and last value each time. The first result is digested in between,
         // because the second drawing goes on top of it and the final digest alone would not show
         // which of the two had changed.
         auto dst = Other(b, rs24RGB, 8);
         const bool copied = ProjectiveDraw(b, *dst, 30, 2, 3, 1, 33, 21, 1, 19, 40, 220, false, 255);
         const std::string s = Of(*dst);
         const bool merged = ProjectiveDraw(b, *dst, 4, 4, 20, 2, 6, 20, 25, 18, -1, -1, true, 150);
         return B(copied) + s + B(merged) + Of(*dst);
     }},
    {"MatchColors",
     [](TRSBitmap& b) {
         // The pinned image is the reference and the fixed rs24RGB image is the one whose digest
         // is returned. Its size, 30 by 20, differs from 37 by 23, so the two images are not
         // matched in size. MatchColorsTarget below swaps the arguments; there the changed image
         // is the pinned one, so its answer can be empty.
         auto target = test::MakeImage(30, 20, rs24RGB, 4);
         MatchColorsToReference(b, *target);
         return Of(*target);
     }},
    {"MatchColorsTarget",
     [](TRSBitmap& b) {
         auto ref = test::MakeImage(30, 20, rs24RGB, 4);
         MatchColorsToReference(*ref, b);
         return std::string();
     }},
    {"TextOrientation",
     [](TRSBitmap& b) {
         // Asked twice, for the shared rectangle and for the whole image, so both a partial and a
         // full area are pinned. The image is only input here and the two results travel in the
         // text.
         return std::to_string(TextOrientation(b, X1, Y1, X2, Y2)) + " " +
                std::to_string(TextOrientation(b, 0, 0, b.Width(), b.Height()));
     }},
    {"SkewWork", [](TRSBitmap& b) { return SkewWork(b, false); }},
    {"SkewWorkMaxQuality", [](TRSBitmap& b) { return SkewWork(b, true); }},
    {"MorphWarp",
     [](TRSBitmap& b) {
         // Pins the single frame and the frame sequence together. The answer is the flag and
         // digest of the single frame, then the flag of the sequence, then one digest for each
         // frame in order. A changed number of frames alters the length of the text and so the
         // digest.
         TRSBitmap dst;
         const bool ok = MorphWarpFrame(b, kMorphFrom, kMorphTo, 0.6, dst);
         std::vector<std::unique_ptr<TRSBitmap>> frames;
         const bool made = CreateMorphWarpFrames(b, kMorphFrom, kMorphTo, frames, 3, 2);
         std::string s = B(ok) + Of(dst) + B(made);
         // When the sequence was refused and the vector is empty, this loop adds nothing and the
         // flag before it tells the story.
         for (auto& f : frames)
             s += Of(*f);
         return s;
     }},
    {"HistAutoEqualize", [](TRSBitmap& b) { return B(HistAutoEqualizeBitmap(b, X1, Y1, X2, Y2)); }},
    {"PaintTransparent",
     [](TRSBitmap& b) {
         PaintTransparentPixels(b, TRGB{9, 99, 199});
         return std::string();
     }},
    {"RGBChannel",
     [](TRSBitmap& b) {
         return ChannelOf(b, [](TRSBitmap& s, TRSBitmap& d) { return RGBChannelBitmap(s, d, 1); });
     }},
    {"HSVChannel",
     [](TRSBitmap& b) {
         return ChannelOf(b, [](TRSBitmap& s, TRSBitmap& d) { return HSVChannelBitmap(s, d, 1); });
     }},
    {"CMYKChannel",
     [](TRSBitmap& b) {
         return ChannelOf(b, [](TRSBitmap& s, TRSBitmap& d) { return CMYKChannelBitmap(s, d, 2); });
     }},
    {"MergeRGBChannels",
     [](TRSBitmap& b) {
         TRSBitmap dst;
         // The pinned image is the first of the three inputs and the other two are fixed to
         // rs24RGB, so a format that doesn't fit meets two that stay the same.
         auto g = Other(b, rs24RGB, 5), bl = Other(b, rs24RGB, 6);
         // For this kernel an exception is a result to be pinned and not a failure of the test.
         // Uncaught it would leave the test body, and the pins that follow would not run. Other
         // exception types are not caught here.
         try {
             MergeRGBChannels(dst, b, *g, *bl);
         } catch (const ERSException& e) {
             // The message is part of the answer, so rewording it in the library changes the
             // digest. The destination is not hashed on this path.
             return std::string("raised ") + e.what();
         }
         return Of(dst);
     }},
    {"ChannelStdDev",
     [](TRSBitmap& b) {
         const auto d = ChannelStdDev(b, nullptr, X1, Y1, X2, Y2);
         return Numbers({d[0], d[1], d[2]});
     }},
    {"HoughSkew", [](TRSBitmap& b) { return Numbers({HoughSkewAngle(b, {}, 20, 0.5)}); }},
    {"LocalThreshold",
     [](TRSBitmap& b) { return B(LocalThresholdBitmap(b, 5, TRSThreshMode::rstMedian, 3)); }},
    {"SoftShadow",
     [](TRSBitmap& b) {
         SoftShadowBitmap(b, 3, 2, nullptr, {}, 0, RGB(10, 20, 30), true, 60, 1.5);
         return std::string();
     }},
    {"InnerShadow",
     [](TRSBitmap& b) {
         InnerShadowBitmap(b, 2, -1, nullptr, {}, RGB(200, 10, 10), 1.2);
         return std::string();
     }},
    {"SoftShadowRect",
     [](TRSBitmap& b) {
         // The far corner is passed as 33, 21 and not as the 34, 22 that the other users of the
         // shared rectangle pass. Using X2 and Y2 directly would ask for a larger rectangle and
         // give other digests.
         SoftShadowRect(b, 1, 2, X1, Y1, X2 - 1, Y2 - 1, 50, RGB(40, 0, 90), 0);
         return std::string();
     }},
    {"RemoveIsolatedPixels",
     [](TRSBitmap& b) { return B(RemoveIsolatedPixelsBitmap(b, X1, Y1, X2, Y2, false, 3, true)); }},
    {"ImageErrors",
     [](TRSBitmap& b) {
         auto o = Other(b, rs24RGB, 6);
         // Two separate results, because the comparison runs in both directions and the second
         // call must not overwrite what the first one found.
         TRSImageErrors e, f;
         // The pinned image is the first operand in one call and the second in the other, so its
         // format is tested in both positions.
         const bool first = ImageErrors(b, *o, e), second = ImageErrors(*o, b, f);
         // Samples each measure in one channel instead of listing all of them, and takes MSE and
         // PSNR from the reverse comparison in another channel. A change limited to a value that
         // isn't listed here doesn't show in this pin.
         return B(first) + B(second) +
                Numbers({e.MSE[0], e.RMSE[1], e.PSNR[2], e.MAE[0], e.PAE[1], f.MSE[2], f.PSNR[0]});
     }},
    {"CompareGrey",
     [](TRSBitmap& b) {
         auto o = Other(b, rs24RGB, 6);
         TRSBitmap diff;
         // Gives Of a bitmap of known size and format to read even if the kernel refuses the pair
         // and leaves diff as it is.
         diff.Allocate(1, 1, rs8g);
         // Has to run before the return expression, which hashes diff. The second comparison there
         // swaps the operands and passes no difference bitmap, so the path without one is pinned
         // as well.
         const double d = CompareGrey(b, *o, &diff);
         return Numbers({d, CompareGrey(*o, b, nullptr)}) + Of(diff);
     }},
    {"DominantColor",
     [](TRSBitmap& b) {
         TRGB c{};
         // The colour comes back through the reference and the share as the return value, so the
         // call has to be complete before both are turned into text. Colours takes an array, and
         // the address of a single colour serves as an array of one.
         const double share = DominantColor(b, c);
         return Numbers({share}) + Colours(&c, 1);
     }},
    {"DensityProfiles",
     [](TRSBitmap& b) {
         std::vector<int32_t> v, h;
         // The text begins with the flag and the two vectors are appended afterwards. They start
         // empty, so if the kernel refuses without touching them the answer is just that flag.
         std::string s = B(DensityProfiles(b, X1, Y1, X2, Y2, v, h, 1000, 700));
         // The entries of v end with a comma and those of h with a semicolon, so a value that
         // moved from the end of one profile to the start of the other would still change the
         // text.
         for (int32_t x : v)
             s += std::to_string(x) + ",";
         for (int32_t x : h)
             s += std::to_string(x) + ";";
         return s;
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
    // The filter, edge, effect, merge, conversion, projection, orientation and warp kernels,
    // taken before their format tests went to the format sets and layouts.
    {"Convolve/rs1g", "49de03ab0bc61af1"},
    {"Convolve/rs8p", "faba78dbb5f493c3"},
    {"Convolve/rs8g", "bb341ec182295018"},
    {"Convolve/rs16g", "1efd85a9d016b7e7"},
    {"Convolve/rs24RGB", "b3ae02c0eb5857cf"},
    {"Convolve/rs32f", "0bec7de18b0aaf1c"},
    {"Convolve/rsCMYK", "c066b28de2738239"},
    {"Convolve/rs48RGB", "03ef7882dcc97065"},
    {"Convolve/rsCIELab", "01723911e2fd1164"},
    {"Convolve/rs32RGB", "16c6cdd7a15c290f"},
    {"ConvolveWide/rs1g", "49de03ab0bc61af1"},
    {"ConvolveWide/rs8p", "faba78dbb5f493c3"},
    {"ConvolveWide/rs8g", "bb341ec182295018"},
    {"ConvolveWide/rs16g", "1efd85a9d016b7e7"},
    {"ConvolveWide/rs24RGB", "962a5f3398d79d4f"},
    {"ConvolveWide/rs32f", "0bec7de18b0aaf1c"},
    {"ConvolveWide/rsCMYK", "c066b28de2738239"},
    {"ConvolveWide/rs48RGB", "03ef7882dcc97065"},
    {"ConvolveWide/rsCIELab", "01723911e2fd1164"},
    {"ConvolveWide/rs32RGB", "16c6cdd7a15c290f"},
    {"GraphFilter24/rs1g", "49de03ab0bc61af1"},
    {"GraphFilter24/rs8p", "faba78dbb5f493c3"},
    {"GraphFilter24/rs8g", "bb341ec182295018"},
    {"GraphFilter24/rs16g", "1efd85a9d016b7e7"},
    {"GraphFilter24/rs24RGB", "4c33d3a5d4f31ea7"},
    {"GraphFilter24/rs32f", "0bec7de18b0aaf1c"},
    {"GraphFilter24/rsCMYK", "c066b28de2738239"},
    {"GraphFilter24/rs48RGB", "03ef7882dcc97065"},
    {"GraphFilter24/rsCIELab", "01723911e2fd1164"},
    {"GraphFilter24/rs32RGB", "16c6cdd7a15c290f"},
    {"GraphFilter8/rs1g", "c92c85b8987336ad"},
    {"GraphFilter8/rs8p", "170023c510e57dd7"},
    {"GraphFilter8/rs8g", "5d64a16bb713aff5"},
    {"GraphFilter8/rs16g", "6d933bc0d4edce9b"},
    {"GraphFilter8/rs24RGB", "ffde50285e2182dd"},
    {"GraphFilter8/rs32f", "3e6eedc76ef56e12"},
    {"GraphFilter8/rsCMYK", "02c2015c2210be05"},
    {"GraphFilter8/rs48RGB", "a4a3b11b5f41c9e1"},
    {"GraphFilter8/rsCIELab", "207c1bc36cce8f6a"},
    {"GraphFilter8/rs32RGB", "9fc71a3ee0977553"},
    {"Wallis/rs1g", "49de03ab0bc61af1"},
    {"Wallis/rs8p", "faba78dbb5f493c3"},
    {"Wallis/rs8g", "bb341ec182295018"},
    {"Wallis/rs16g", "1efd85a9d016b7e7"},
    {"Wallis/rs24RGB", "8e7f84dd2b8de9a8"},
    {"Wallis/rs32f", "0bec7de18b0aaf1c"},
    {"Wallis/rsCMYK", "c066b28de2738239"},
    {"Wallis/rs48RGB", "03ef7882dcc97065"},
    {"Wallis/rsCIELab", "01723911e2fd1164"},
    {"Wallis/rs32RGB", "16c6cdd7a15c290f"},
    {"WallisThreshold/rs1g", "49de03ab0bc61af1"},
    {"WallisThreshold/rs8p", "faba78dbb5f493c3"},
    {"WallisThreshold/rs8g", "bb341ec182295018"},
    {"WallisThreshold/rs16g", "1efd85a9d016b7e7"},
    {"WallisThreshold/rs24RGB", "8564a21d8dd04873"},
    {"WallisThreshold/rs32f", "0bec7de18b0aaf1c"},
    {"WallisThreshold/rsCMYK", "c066b28de2738239"},
    {"WallisThreshold/rs48RGB", "03ef7882dcc97065"},
    {"WallisThreshold/rsCIELab", "01723911e2fd1164"},
    {"WallisThreshold/rs32RGB", "16c6cdd7a15c290f"},
    {"AutoSharp/rs1g", "49de03ab0bc61af1"},
    {"AutoSharp/rs8p", "faba78dbb5f493c3"},
    {"AutoSharp/rs8g", "bb341ec182295018"},
    {"AutoSharp/rs16g", "1efd85a9d016b7e7"},
    {"AutoSharp/rs24RGB", "2c880a7f228102e2"},
    {"AutoSharp/rs32f", "0bec7de18b0aaf1c"},
    {"AutoSharp/rsCMYK", "c066b28de2738239"},
    {"AutoSharp/rs48RGB", "03ef7882dcc97065"},
    {"AutoSharp/rsCIELab", "01723911e2fd1164"},
    {"AutoSharp/rs32RGB", "16c6cdd7a15c290f"},
    {"Reflection/rs1g", "49de03ab0bc61af1"},
    {"Reflection/rs8p", "faba78dbb5f493c3"},
    {"Reflection/rs8g", "bb341ec182295018"},
    {"Reflection/rs16g", "1efd85a9d016b7e7"},
    {"Reflection/rs24RGB", "8e034b08215fafd7"},
    {"Reflection/rs32f", "0bec7de18b0aaf1c"},
    {"Reflection/rsCMYK", "c066b28de2738239"},
    {"Reflection/rs48RGB", "03ef7882dcc97065"},
    {"Reflection/rsCIELab", "01723911e2fd1164"},
    {"Reflection/rs32RGB", "16c6cdd7a15c290f"},
    {"PenMarker/rs1g", "49de03ab0bc61af1"},
    {"PenMarker/rs8p", "faba78dbb5f493c3"},
    {"PenMarker/rs8g", "bb341ec182295018"},
    {"PenMarker/rs16g", "1efd85a9d016b7e7"},
    {"PenMarker/rs24RGB", "378f3915dfb6a681"},
    {"PenMarker/rs32f", "0bec7de18b0aaf1c"},
    {"PenMarker/rsCMYK", "c066b28de2738239"},
    {"PenMarker/rs48RGB", "03ef7882dcc97065"},
    {"PenMarker/rsCIELab", "01723911e2fd1164"},
    {"PenMarker/rs32RGB", "16c6cdd7a15c290f"},
    {"PencilSketch/rs1g", "7a6c821c93c40f6c"},
    {"PencilSketch/rs8p", "c19b5a4c81098d26"},
    {"PencilSketch/rs8g", "8c74c4eee2d90d9f"},
    {"PencilSketch/rs16g", "81331f43c900451a"},
    {"PencilSketch/rs24RGB", "ddc26afbf71fb90b"},
    {"PencilSketch/rs32f", "df493cfd3b1560d3"},
    {"PencilSketch/rsCMYK", "5f1368b75893ddd4"},
    {"PencilSketch/rs48RGB", "9c8602ff082dfbd0"},
    {"PencilSketch/rsCIELab", "b9d7dac9a891db1b"},
    {"PencilSketch/rs32RGB", "0dcf4ef06d920302"},
    {"PencilSketchGrey/rs1g", "7a6c821c93c40f6c"},
    {"PencilSketchGrey/rs8p", "c19b5a4c81098d26"},
    {"PencilSketchGrey/rs8g", "8c74c4eee2d90d9f"},
    {"PencilSketchGrey/rs16g", "81331f43c900451a"},
    {"PencilSketchGrey/rs24RGB", "a15634adc3298640"},
    {"PencilSketchGrey/rs32f", "df493cfd3b1560d3"},
    {"PencilSketchGrey/rsCMYK", "5f1368b75893ddd4"},
    {"PencilSketchGrey/rs48RGB", "9c8602ff082dfbd0"},
    {"PencilSketchGrey/rsCIELab", "b9d7dac9a891db1b"},
    {"PencilSketchGrey/rs32RGB", "0dcf4ef06d920302"},
    {"MergePercent/rs1g", "a0ac33f8c480ffef"},
    {"MergePercent/rs8p", "6bd9abd95ea5c317"},
    {"MergePercent/rs8g", "5a37a568ef6cf52a"},
    {"MergePercent/rs16g", "b0e4fa7b71d20213"},
    {"MergePercent/rs24RGB", "1583cb29a33c504b"},
    {"MergePercent/rs32f", "8b06fed9421ae40e"},
    {"MergePercent/rsCMYK", "9e9cb263b057de41"},
    {"MergePercent/rs48RGB", "e964b8f5381bbff1"},
    {"MergePercent/rsCIELab", "9fea8195f7b57b3e"},
    {"MergePercent/rs32RGB", "898150491a48df6a"},
    {"MergePercentSource/rs1g", "29c057666ba23c8d"},
    {"MergePercentSource/rs8p", "3ddd8ee76cfff5cc"},
    {"MergePercentSource/rs8g", "5d425934e6d73ce7"},
    {"MergePercentSource/rs16g", "250cd928c23ec538"},
    {"MergePercentSource/rs24RGB", "072c52570386674f"},
    {"MergePercentSource/rs32f", "95157d1d4739947a"},
    {"MergePercentSource/rsCMYK", "ea9ef768fb52a237"},
    {"MergePercentSource/rs48RGB", "0adaa27b4206d2ae"},
    {"MergePercentSource/rsCIELab", "222a4a36a89bdc1d"},
    {"MergePercentSource/rs32RGB", "2c81c433a19055f1"},
    {"MergeMask/rs1g", "49de03ab0bc61af1"},
    {"MergeMask/rs8p", "faba78dbb5f493c3"},
    {"MergeMask/rs8g", "bb341ec182295018"},
    {"MergeMask/rs16g", "1efd85a9d016b7e7"},
    {"MergeMask/rs24RGB", "72048c46eafeefd7"},
    {"MergeMask/rs32f", "0bec7de18b0aaf1c"},
    {"MergeMask/rsCMYK", "c066b28de2738239"},
    {"MergeMask/rs48RGB", "03ef7882dcc97065"},
    {"MergeMask/rsCIELab", "01723911e2fd1164"},
    {"MergeMask/rs32RGB", "16c6cdd7a15c290f"},
    {"MergeMaskSource/rs1g", "6677a840450fed6f"},
    {"MergeMaskSource/rs8p", "ef7e76390ee15631"},
    {"MergeMaskSource/rs8g", "b23be6ad46238cc4"},
    {"MergeMaskSource/rs16g", "bc6eca869673f495"},
    {"MergeMaskSource/rs24RGB", "fd5e2867627dc3f1"},
    {"MergeMaskSource/rs32f", "a21fa6e858998de8"},
    {"MergeMaskSource/rsCMYK", "d014f5f9bef32767"},
    {"MergeMaskSource/rs48RGB", "fa45c2f00f5e17b3"},
    {"MergeMaskSource/rsCIELab", "b46928e84a5054a0"},
    {"MergeMaskSource/rs32RGB", "09ad08624303916d"},
    {"Gray/rs1g", "49de11ab0bc632bb"},
    {"Gray/rs8p", "faba6adbb5f47bf9"},
    {"Gray/rs8g", "bb3430c182296eae"},
    {"Gray/rs16g", "1efd77a9d016a01d"},
    {"Gray/rs24RGB", "fa705e7dec311d36"},
    {"Gray/rs32f", "0bec6fe18b0a9752"},
    {"Gray/rsCMYK", "c066c08de2739a03"},
    {"Gray/rs48RGB", "03ef8682dcc9882f"},
    {"Gray/rsCIELab", "01724b11e2fd2ffa"},
    {"Gray/rs32RGB", "16c6bfd7a15c1145"},
    {"Quantize/rs1g", "4eb21fd63eb35fe0"},
    {"Quantize/rs8p", "dfc980796b16dabe"},
    {"Quantize/rs8g", "7438614721605ff1"},
    {"Quantize/rs16g", "3327ce7f1e0c1512"},
    {"Quantize/rs24RGB", "c2d58fb1f0292430"},
    {"Quantize/rs32f", "f07c370ec32f3765"},
    {"Quantize/rsCMYK", "591445af4c32ec18"},
    {"Quantize/rs48RGB", "eebfbe267d14f264"},
    {"Quantize/rsCIELab", "d1a87cf0dd75541d"},
    {"Quantize/rs32RGB", "fe90796b10d3128a"},
    {"Diffuse/rs1g", "ce683554a3a6300c"},
    {"Diffuse/rs8p", "2bd9dd03629011a2"},
    {"Diffuse/rs8g", "f56ef7d84d495bed"},
    {"Diffuse/rs16g", "bc49f422f2837f3e"},
    {"Diffuse/rs24RGB", "a70c0f1030a053b5"},
    {"Diffuse/rs32f", "a6e8efb2f2ae7859"},
    {"Diffuse/rsCMYK", "9fe5f6473736ddd4"},
    {"Diffuse/rs48RGB", "060d47ab80477e18"},
    {"Diffuse/rsCIELab", "8086a589af7200e1"},
    {"Diffuse/rs32RGB", "d188deb7e4c39026"},
    {"BuildPalette/rs1g", "0c1babc95094e424"},
    {"BuildPalette/rs8p", "f915b324c09f4a8a"},
    {"BuildPalette/rs8g", "d7b47513e42768a3"},
    {"BuildPalette/rs16g", "30bda4c845f2d32e"},
    {"BuildPalette/rs24RGB", "f6601f10e6f201ba"},
    {"BuildPalette/rs32f", "1c936ad7a59e1637"},
    {"BuildPalette/rsCMYK", "c2120d1548cbdbec"},
    {"BuildPalette/rs48RGB", "c10f7787d7277cf8"},
    {"BuildPalette/rsCIELab", "4ab63ac5fc8387bf"},
    {"BuildPalette/rs32RGB", "1f37a3518d8b62d6"},
    {"Expand1Bit/rs1g", "942e0687d0431cef"},
    {"Expand1Bit/rs8p", "faba78dbb5f493c3"},
    {"Expand1Bit/rs8g", "bb341ec182295018"},
    {"Expand1Bit/rs16g", "1efd85a9d016b7e7"},
    {"Expand1Bit/rs24RGB", "e844ef97f2f123c1"},
    {"Expand1Bit/rs32f", "0bec7de18b0aaf1c"},
    {"Expand1Bit/rsCMYK", "c066b28de2738239"},
    {"Expand1Bit/rs48RGB", "03ef7882dcc97065"},
    {"Expand1Bit/rsCIELab", "01723911e2fd1164"},
    {"Expand1Bit/rs32RGB", "16c6cdd7a15c290f"},
    {"ProjectiveDraw/rs1g", "49de03ab0bc61af1"},
    {"ProjectiveDraw/rs8p", "faba78dbb5f493c3"},
    {"ProjectiveDraw/rs8g", "bb341ec182295018"},
    {"ProjectiveDraw/rs16g", "1efd85a9d016b7e7"},
    {"ProjectiveDraw/rs24RGB", "f7d6895ec3aab079"},
    {"ProjectiveDraw/rs32f", "0bec7de18b0aaf1c"},
    {"ProjectiveDraw/rsCMYK", "c066b28de2738239"},
    {"ProjectiveDraw/rs48RGB", "03ef7882dcc97065"},
    {"ProjectiveDraw/rsCIELab", "01723911e2fd1164"},
    {"ProjectiveDraw/rs32RGB", "16c6cdd7a15c290f"},
    {"ProjectiveDrawSource/rs1g", "6677a840450fed6f"},
    {"ProjectiveDrawSource/rs8p", "ef7e76390ee15631"},
    {"ProjectiveDrawSource/rs8g", "5931b5ee2ed87fe4"},
    {"ProjectiveDrawSource/rs16g", "bc6eca869673f495"},
    {"ProjectiveDrawSource/rs24RGB", "2297bd83981f7a98"},
    {"ProjectiveDrawSource/rs32f", "a21fa6e858998de8"},
    {"ProjectiveDrawSource/rsCMYK", "d014f5f9bef32767"},
    {"ProjectiveDrawSource/rs48RGB", "fa45c2f00f5e17b3"},
    {"ProjectiveDrawSource/rsCIELab", "b46928e84a5054a0"},
    {"ProjectiveDrawSource/rs32RGB", "09ad08624303916d"},
    {"MatchColors/rs1g", "93862f2878db24b3"},
    {"MatchColors/rs8p", "0508f7cfebc32a1d"},
    {"MatchColors/rs8g", "adf1f47144cb5ab0"},
    {"MatchColors/rs16g", "c0de91052014d179"},
    {"MatchColors/rs24RGB", "dfcbcfe534ba2f73"},
    {"MatchColors/rs32f", "96313dec25d7a8bc"},
    {"MatchColors/rsCMYK", "6a934a5d82cd924b"},
    {"MatchColors/rs48RGB", "546bd30e542e863f"},
    {"MatchColors/rsCIELab", "db3ad2588662c8d4"},
    {"MatchColors/rs32RGB", "44cb9f8cee56d931"},
    {"MatchColorsTarget/rs1g", "c92c85b8987336ad"},
    {"MatchColorsTarget/rs8p", "170023c510e57dd7"},
    {"MatchColorsTarget/rs8g", "81007156f48773ee"},
    {"MatchColorsTarget/rs16g", "6d933bc0d4edce9b"},
    {"MatchColorsTarget/rs24RGB", "e5127363f839eb13"},
    {"MatchColorsTarget/rs32f", "3e6eedc76ef56e12"},
    {"MatchColorsTarget/rsCMYK", "02c2015c2210be05"},
    {"MatchColorsTarget/rs48RGB", "5df1f356d34d5760"},
    {"MatchColorsTarget/rsCIELab", "207c1bc36cce8f6a"},
    {"MatchColorsTarget/rs32RGB", "9fc71a3ee0977553"},
    {"TextOrientation/rs1g", "c33d876dfe36e5cd"},
    {"TextOrientation/rs8p", "75150d723403cb9d"},
    {"TextOrientation/rs8g", "a0c6d009617e2704"},
    {"TextOrientation/rs16g", "db72db29753c12e7"},
    {"TextOrientation/rs24RGB", "57c00aba39422a1d"},
    {"TextOrientation/rs32f", "a3c6cb2d86df8680"},
    {"TextOrientation/rsCMYK", "70ce8b128f535c55"},
    {"TextOrientation/rs48RGB", "a91d84e262da1bf9"},
    {"TextOrientation/rsCIELab", "573baf892488ae48"},
    {"TextOrientation/rs32RGB", "ddb11a4a54a356af"},
    {"SkewWork/rs1g", "6a82a80b43fa39f0"},
    {"SkewWork/rs8p", "130f28e6fa7a34c5"},
    {"SkewWork/rs8g", "3b69d4c510bf4e8f"},
    {"SkewWork/rs16g", "15caa6289c559713"},
    {"SkewWork/rs24RGB", "88cd40675d12f9ac"},
    {"SkewWork/rs32f", "79959e9842330650"},
    {"SkewWork/rsCMYK", "b73dd3ab0fb96f7a"},
    {"SkewWork/rs48RGB", "467417ab0050e2d6"},
    {"SkewWork/rsCIELab", "49b9cf2dd31cc8e6"},
    {"SkewWork/rs32RGB", "a301dcc31b5f3a3d"},
    {"SkewWorkMaxQuality/rs1g", "999c122c1a431c78"},
    {"SkewWorkMaxQuality/rs8p", "21fa28bb21faa3c5"},
    {"SkewWorkMaxQuality/rs8g", "1316577e06d8f37c"},
    {"SkewWorkMaxQuality/rs16g", "18b326b281b7df28"},
    {"SkewWorkMaxQuality/rs24RGB", "e31d6b40b0724f46"},
    {"SkewWorkMaxQuality/rs32f", "e53d26b8f6e0016f"},
    {"SkewWorkMaxQuality/rsCMYK", "f7f8d38c86e16851"},
    {"SkewWorkMaxQuality/rs48RGB", "b0493bc070c77ab6"},
    {"SkewWorkMaxQuality/rsCIELab", "0d84321eb0e5a24c"},
    {"SkewWorkMaxQuality/rs32RGB", "0adc76075f43da71"},
    {"MorphWarp/rs1g", "614308d21364441e"},
    {"MorphWarp/rs8p", "134450c07ace300c"},
    {"MorphWarp/rs8g", "54eaaf8b53a68d31"},
    {"MorphWarp/rs16g", "75292f6215716288"},
    {"MorphWarp/rs24RGB", "82ab21b62aa6c168"},
    {"MorphWarp/rs32f", "4c478c125e76530d"},
    {"MorphWarp/rsCMYK", "ea9f2d02d23ab576"},
    {"MorphWarp/rs48RGB", "900f466af97bf01a"},
    {"MorphWarp/rsCIELab", "d6cbcff51eb6e565"},
    {"MorphWarp/rs32RGB", "cf22b279b84e1cc0"},
    // The channel, measurement, shadow, threshold, noise and comparison kernels, taken before
    // their format tests went to the format sets and layouts.
    {"HistAutoEqualize/rs1g", "49de11ab0bc632bb"},
    {"HistAutoEqualize/rs8p", "faba6adbb5f47bf9"},
    {"HistAutoEqualize/rs8g", "bb3430c182296eae"},
    {"HistAutoEqualize/rs16g", "1efd77a9d016a01d"},
    {"HistAutoEqualize/rs24RGB", "f7cd43bad23b8f65"},
    {"HistAutoEqualize/rs32f", "0bec6fe18b0a9752"},
    {"HistAutoEqualize/rsCMYK", "c066c08de2739a03"},
    {"HistAutoEqualize/rs48RGB", "03ef8682dcc9882f"},
    {"HistAutoEqualize/rsCIELab", "01724b11e2fd2ffa"},
    {"HistAutoEqualize/rs32RGB", "16c6bfd7a15c1145"},
    {"PaintTransparent/rs1g", "c92c85b8987336ad"},
    {"PaintTransparent/rs8p", "170023c510e57dd7"},
    {"PaintTransparent/rs8g", "81007156f48773ee"},
    {"PaintTransparent/rs16g", "6d933bc0d4edce9b"},
    {"PaintTransparent/rs24RGB", "5dbe968e0f304a5a"},
    {"PaintTransparent/rs32f", "3e6eedc76ef56e12"},
    {"PaintTransparent/rsCMYK", "02c2015c2210be05"},
    {"PaintTransparent/rs48RGB", "a4a3b11b5f41c9e1"},
    {"PaintTransparent/rsCIELab", "207c1bc36cce8f6a"},
    {"PaintTransparent/rs32RGB", "9fc71a3ee0977553"},
    {"RGBChannel/rs1g", "ce683554a3a6300c"},
    {"RGBChannel/rs8p", "2bd9dd03629011a2"},
    {"RGBChannel/rs8g", "f56ef7d84d495bed"},
    {"RGBChannel/rs16g", "bc49f422f2837f3e"},
    {"RGBChannel/rs24RGB", "5a8036d5b751a031"},
    {"RGBChannel/rs32f", "a6e8efb2f2ae7859"},
    {"RGBChannel/rsCMYK", "9fe5f6473736ddd4"},
    {"RGBChannel/rs48RGB", "060d47ab80477e18"},
    {"RGBChannel/rsCIELab", "8086a589af7200e1"},
    {"RGBChannel/rs32RGB", "d188deb7e4c39026"},
    {"HSVChannel/rs1g", "ce683554a3a6300c"},
    {"HSVChannel/rs8p", "2bd9dd03629011a2"},
    {"HSVChannel/rs8g", "f56ef7d84d495bed"},
    {"HSVChannel/rs16g", "bc49f422f2837f3e"},
    {"HSVChannel/rs24RGB", "576824f224607265"},
    {"HSVChannel/rs32f", "a6e8efb2f2ae7859"},
    {"HSVChannel/rsCMYK", "9fe5f6473736ddd4"},
    {"HSVChannel/rs48RGB", "060d47ab80477e18"},
    {"HSVChannel/rsCIELab", "8086a589af7200e1"},
    {"HSVChannel/rs32RGB", "d188deb7e4c39026"},
    {"CMYKChannel/rs1g", "ce683554a3a6300c"},
    {"CMYKChannel/rs8p", "2bd9dd03629011a2"},
    {"CMYKChannel/rs8g", "f56ef7d84d495bed"},
    {"CMYKChannel/rs16g", "bc49f422f2837f3e"},
    {"CMYKChannel/rs24RGB", "0098a5727c62414b"},
    {"CMYKChannel/rs32f", "a6e8efb2f2ae7859"},
    {"CMYKChannel/rsCMYK", "9fe5f6473736ddd4"},
    {"CMYKChannel/rs48RGB", "060d47ab80477e18"},
    {"CMYKChannel/rsCIELab", "8086a589af7200e1"},
    {"CMYKChannel/rs32RGB", "d188deb7e4c39026"},
    {"MergeRGBChannels/rs1g", "cbd899019fafd713"},
    {"MergeRGBChannels/rs8p", "b7b744cc1d7a0d69"},
    {"MergeRGBChannels/rs8g", "2c9b21ef93143488"},
    {"MergeRGBChannels/rs16g", "ae05611ae51aad6d"},
    {"MergeRGBChannels/rs24RGB", "8eff075cd293e390"},
    {"MergeRGBChannels/rs32f", "711cf33c0223106c"},
    {"MergeRGBChannels/rsCMYK", "8191e21242c4e52b"},
    {"MergeRGBChannels/rs48RGB", "340b03fd23f00ab7"},
    {"MergeRGBChannels/rsCIELab", "1b25f5765d220e24"},
    {"MergeRGBChannels/rs32RGB", "ed7cd2af0e7cba85"},
    {"ChannelStdDev/rs1g", "6056ff9341e01015"},
    {"ChannelStdDev/rs8p", "3db6d8804e0ba10f"},
    {"ChannelStdDev/rs8g", "f0de6acc254d2cae"},
    {"ChannelStdDev/rs16g", "1357bf186c51e653"},
    {"ChannelStdDev/rs24RGB", "befe648004c78e9b"},
    {"ChannelStdDev/rs32f", "22e1adb55a4d2552"},
    {"ChannelStdDev/rsCMYK", "eeb341e51a3400cd"},
    {"ChannelStdDev/rs48RGB", "d382f991ae626ec9"},
    {"ChannelStdDev/rsCIELab", "0cffe1ab5f8f024a"},
    {"ChannelStdDev/rs32RGB", "b5ee726cde883beb"},
    {"HoughSkew/rs1g", "1505114d3e86e0e5"},
    {"HoughSkew/rs8p", "0026c4562f33355f"},
    {"HoughSkew/rs8g", "44047ed02d2b322e"},
    {"HoughSkew/rs16g", "be6b7a8c95adf0c3"},
    {"HoughSkew/rs24RGB", "9ef0ac31d04fe895"},
    {"HoughSkew/rs32f", "4c72763f423affd2"},
    {"HoughSkew/rsCMYK", "61676c17c9c1abdd"},
    {"HoughSkew/rs48RGB", "7a55875d2b1f6f19"},
    {"HoughSkew/rsCIELab", "73315164b4e58d0a"},
    {"HoughSkew/rs32RGB", "10950867301e5f7b"},
    {"LocalThreshold/rs1g", "256c78cb641ec714"},
    {"LocalThreshold/rs8p", "ff9d6ab15a74fd4b"},
    {"LocalThreshold/rs8g", "9db3507f6183ab78"},
    {"LocalThreshold/rs16g", "4e2c84583e13e5e6"},
    {"LocalThreshold/rs24RGB", "7be644b7757a1201"},
    {"LocalThreshold/rs32f", "196d97acc182d263"},
    {"LocalThreshold/rsCMYK", "eb7997552b82798e"},
    {"LocalThreshold/rs48RGB", "adf798b748cc25b7"},
    {"LocalThreshold/rsCIELab", "971a6f37d77dbf4e"},
    {"LocalThreshold/rs32RGB", "04e68912e4e035f0"},
    {"SoftShadow/rs1g", "e74a2f3d28297e7d"},
    {"SoftShadow/rs8p", "71552b2d31398c41"},
    {"SoftShadow/rs8g", "8e40bbd49a0fbac4"},
    {"SoftShadow/rs16g", "e581d2e584e86577"},
    {"SoftShadow/rs24RGB", "b3cfe1105d46f31d"},
    {"SoftShadow/rs32f", "cbde2e2a9f5275de"},
    {"SoftShadow/rsCMYK", "ba5968de27ae6fd6"},
    {"SoftShadow/rs48RGB", "6a8ecee93c23df6b"},
    {"SoftShadow/rsCIELab", "0b463093c5953370"},
    {"SoftShadow/rs32RGB", "d9aa0ebe52e5131f"},
    {"InnerShadow/rs1g", "c92c85b8987336ad"},
    {"InnerShadow/rs8p", "170023c510e57dd7"},
    {"InnerShadow/rs8g", "81007156f48773ee"},
    {"InnerShadow/rs16g", "6d933bc0d4edce9b"},
    {"InnerShadow/rs24RGB", "75902aa7eb086a7c"},
    {"InnerShadow/rs32f", "3e6eedc76ef56e12"},
    {"InnerShadow/rsCMYK", "02c2015c2210be05"},
    {"InnerShadow/rs48RGB", "a4a3b11b5f41c9e1"},
    {"InnerShadow/rsCIELab", "207c1bc36cce8f6a"},
    {"InnerShadow/rs32RGB", "9fc71a3ee0977553"},
    {"SoftShadowRect/rs1g", "7d9723f28861aaa4"},
    {"SoftShadowRect/rs8p", "d830595bcf3efb4d"},
    {"SoftShadowRect/rs8g", "4c7340ebb6c6cc38"},
    {"SoftShadowRect/rs16g", "fa42b39e9f2c94e5"},
    {"SoftShadowRect/rs24RGB", "abd0abf74748555d"},
    {"SoftShadowRect/rs32f", "226295b476e0f170"},
    {"SoftShadowRect/rsCMYK", "397a8f212206d283"},
    {"SoftShadowRect/rs48RGB", "f5cb47e8ab749583"},
    {"SoftShadowRect/rsCIELab", "b3c457ecba189594"},
    {"SoftShadowRect/rs32RGB", "38d58512c461a309"},
    {"RemoveIsolatedPixels/rs1g", "49de11ab0bc632bb"},
    {"RemoveIsolatedPixels/rs8p", "faba78dbb5f493c3"},
    {"RemoveIsolatedPixels/rs8g", "bb341ec182295018"},
    {"RemoveIsolatedPixels/rs16g", "1efd85a9d016b7e7"},
    {"RemoveIsolatedPixels/rs24RGB", "e844ef97f2f123c1"},
    {"RemoveIsolatedPixels/rs32f", "0bec7de18b0aaf1c"},
    {"RemoveIsolatedPixels/rsCMYK", "c066b28de2738239"},
    {"RemoveIsolatedPixels/rs48RGB", "03ef7882dcc97065"},
    {"RemoveIsolatedPixels/rsCIELab", "01723911e2fd1164"},
    {"RemoveIsolatedPixels/rs32RGB", "16c6cdd7a15c290f"},
    {"ImageErrors/rs1g", "c92732039d98a41d"},
    {"ImageErrors/rs8p", "7dd88d1a6a6f4b97"},
    {"ImageErrors/rs8g", "cb2a5f0c83d10b1a"},
    {"ImageErrors/rs16g", "947c8c0d9a97a22b"},
    {"ImageErrors/rs24RGB", "df7191d6455a532a"},
    {"ImageErrors/rs32f", "a5dea1b241ae4c0e"},
    {"ImageErrors/rsCMYK", "4e313d9cf0405375"},
    {"ImageErrors/rs48RGB", "7b9526a6fbf60821"},
    {"ImageErrors/rsCIELab", "b2e85c5a34416d66"},
    {"ImageErrors/rs32RGB", "496eb7cf3a3d07e3"},
    {"CompareGrey/rs1g", "13693de551c5d7f6"},
    {"CompareGrey/rs8p", "f6ab4b30c222f06f"},
    {"CompareGrey/rs8g", "b7de398b530fb668"},
    {"CompareGrey/rs16g", "4b7540e99aa340f4"},
    {"CompareGrey/rs24RGB", "e02271e5eeba4e4c"},
    {"CompareGrey/rs32f", "d954a0c323ac36b9"},
    {"CompareGrey/rsCMYK", "9a2b0e433447f4dc"},
    {"CompareGrey/rs48RGB", "7a7e96b6f01ed8f9"},
    {"CompareGrey/rsCIELab", "f1021266ac597d9a"},
    {"CompareGrey/rs32RGB", "0a8b4ec633b9a59b"},
    {"DominantColor/rs1g", "127cc2011cf33fbc"},
    {"DominantColor/rs8p", "abe3c8f51a25d0ba"},
    {"DominantColor/rs8g", "f119160db78c1f49"},
    {"DominantColor/rs16g", "50e0f454352b46ce"},
    {"DominantColor/rs24RGB", "c4c193478ed04ca8"},
    {"DominantColor/rs32f", "3e4bac61f9ae84ad"},
    {"DominantColor/rsCMYK", "5828e2c9637f9898"},
    {"DominantColor/rs48RGB", "74fa7c16c3fb2424"},
    {"DominantColor/rsCIELab", "ed3c588030398135"},
    {"DominantColor/rs32RGB", "04187231ac583b36"},
    {"DensityProfiles/rs1g", "13fc16d92dd73fe7"},
    {"DensityProfiles/rs8p", "faba78dbb5f493c3"},
    {"DensityProfiles/rs8g", "bb341ec182295018"},
    {"DensityProfiles/rs16g", "1efd85a9d016b7e7"},
    {"DensityProfiles/rs24RGB", "16198c8033674c51"},
    {"DensityProfiles/rs32f", "0bec7de18b0aaf1c"},
    {"DensityProfiles/rsCMYK", "c066b28de2738239"},
    {"DensityProfiles/rs48RGB", "03ef7882dcc97065"},
    {"DensityProfiles/rsCIELab", "01723911e2fd1164"},
    {"DensityProfiles/rs32RGB", "16c6cdd7a15c290f"},
};

// Runs the full product of band counts, pins and formats. For each case it makes a new image, runs
// the kernel, hashes the image and the answer, and compares the result with the row under the
// pin's name and the format. Both band counts are held to the same row, which is what demands that
// splitting the rows has no influence on the result.
TEST(KernelPins, EveryKernelInEveryFormat) {
    // A named object, so it lives until the end of the test and spans all kernel calls; an unnamed
    // temporary would be destroyed at the end of its own statement.
    test::TConversionInstalled conversion;
    // Only the presence of the variable counts and its value is never looked at, so
    // RS_PRINT_PINS=0 switches printing on just as 1 does. Unset it to get the comparison back.
    const bool print = std::getenv("RS_PRINT_PINS") != nullptr;
    // The 23 rows don't divide evenly by 5, so the second pass also has to cope with bands of
    // unequal height.
    for (int32_t bands : {1, 5}) {
        // Declared inside the loop, so the setting for one band is destroyed before the one for
        // five is made.
        test::TBands threads(bands);
        for (const TPin& pin : kPins)
            for (TRSPixelFormat f : kFormats) {
                // Built from the format that was asked for and not from the one the kernel leaves
                // behind, so a converting kernel is still found under its input format. The text
                // from FormatName has to match the second half of the keys in kExpected.
                const std::string key = std::string(pin.Name) + "/" + test::FormatName(f);
                // Made anew for each case, because kernels write in place and a reused image would
                // pass the changes of one pin to the next. A width of 37 is not a multiple of 8,
                // so an rs1g row ends in a partly used byte: four full bytes and five pixels more.
                // The size and the seed are part of every digest.
                auto img = test::MakeImage(37, 23, f, 11);
                // The pointer is dereferenced without a check, so each format listed in kFormats
                // must give an image with an alpha channel. The pattern makes a kernel that moves,
                // drops or rewrites the alpha values visible in the digest.
                test::FillPattern(*img->AlphaChannel(), 5);
                // Has to come before the bytes are collected, since the pins describe the image as
                // the kernel leaves it.
                const std::string answer = pin.Run(*img);
                auto bytes = test::Bytes(*img);
                // Reads the palette after the kernel has run, so changed colours and a changed
                // palette length both count. Formats without a palette have nothing to add here.
                for (int32_t i = 0; i < img->PaletteLength(); ++i) {
                    const TRGB c = img->GetPalette(i);
                    bytes.insert(bytes.end(), {c.r, c.g, c.b});
                }
                // Uses the format the image has now and not f, so a kernel that converts in place
                // changes the digest even where the bytes happen to agree. The hashed order is
                // pixels, palette, format name and answer, and the table depends on it.
                const std::string got = Digest(bytes, test::FormatName(img->PixelFormat()) + answer);
                if (print) {
                    // Both passes share one table, so printing in the second as well would give
                    // each row twice. The kernels still run there, but their digests are dropped.
                    if (bands > 1)
                        continue;
                    // Prints a line that can be pasted into kExpected as it is, with the same
                    // indent, quotes and final comma. The continue after it skips the comparison,
                    // so a printing run doesn't report mismatches.
                    std::printf("    {\"%s\", \"%s\"},\n", key.c_str(), got.c_str());
                    continue;
                }
                // The table is const, so operator[] is not available; find also tells a missing
                // row apart from a wrong digest.
                const auto it = kExpected.find(key);
                // An ASSERT because the next line dereferences the iterator, which is undefined
                // for end(). It leaves the whole test function, so a pin or format without a row
                // also ends the checks of those that follow.
                ASSERT_NE(it, kExpected.end()) << key;
                // An EXPECT, so the loop goes on and one run lists all the digests that differ.
                // The band count is in the message because the key doesn't hold it: a case that
                // fails with 5 bands but passes with 1 points to the splitting of rows and not to
                // the arithmetic of the kernel.
                EXPECT_EQ(got, it->second) << key << " in " << bands << " bands";
            }
    }
}

} // namespace kernel_pins_test
} // namespace rs
