#pragma once
// The components' shared vocabulary (rsdeftypes.h: pixel formats and pixel records, the
// progress record, the exception class, the enumerations several subsystems share, the
// double-precision geometry records) and the small routines that go with it (format
// tables, row length, bit and byte order, colour packing, clamping, progress).
//
// Every routine here is free of allocation and locking and may be called from any thread.
// Apart from RandomColor (the class library's random generator), ResolveSystemColor and
// the colour routines built on it (the system-colour table) and the progress routines
// (which call the caller's event), each depends only on its arguments.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "graphics_types.h"
#include "pixelformat_vcl.h"
#include "rsdeftypes.h"
#include "rsmath.h"
#include "sysutils.h"
#include "tset.h"
#include "uitypes.h"

namespace rs {

// ---------------------------------------------------------------------------
// Pixel-format facts: one layout record per format. Code that needs to know how a format
// stores its pixels asks its record (PixelLayout) instead of switching over the formats.

// What the samples of a format stand for.
enum class TRSPixelKind : uint8_t {
    rspkNone,    // rsNull: no pixels
    rspkBilevel, // one bit per pixel: set is white
    rspkIndexed, // an index into the bitmap's palette
    rspkGrey,    // grey levels, integer samples
    rspkColour,  // red, green and blue, integer samples
    rspkFloat,   // one Single, 0 .. 1 the displayed range
    rspkCMYK,    // four bytes, each 255 minus an ink amount
    rspkLab,     // L*a*b*: l a byte, a and b signed bytes
};

// How one sample is stored.
enum class TRSSampleType : uint8_t { rsstNone, rsstBit, rsstByte, rsstWord, rsstSingle };

// Where the alpha of a pixel lives.
enum class TRSAlphaRule : uint8_t {
    rsarChannel,    // only in the bitmap's separate alpha channel
    rsarFourthByte, // also in the pixel's fourth byte, which colour writes keep (rs32RGB)
};

struct TRSPixelLayout {
    TRSPixelFormat Format = TRSPixelFormat::rsNull;
    const char* Name = ""; // the format's name as written in code ("rs24RGB")
    TRSPixelKind Kind = TRSPixelKind::rspkNone;
    TRSSampleType Sample = TRSSampleType::rsstNone;
    int32_t BitsPerPixel = 0;
    int32_t Channels = 0;       // samples per pixel (the fourth byte of rs32RGB counts)
    int32_t BytesPerSample = 0; // 0 for 1-bit pixels
    int32_t BytesPerPixel = 0;  // 0 for 1-bit pixels
    bool Palette = false;       // colours come from the bitmap's palette
    TRSAlphaRule Alpha = TRSAlphaRule::rsarChannel;
    // Sample index of red, green and blue in a colour pixel; -1 for the other kinds.
    int8_t Red = -1, Green = -1, Blue = -1;
    // The largest integer sample (the white of grey and colour kinds); 0 without one.
    uint32_t MaxSample = 0;
    // The bits per sample and samples per pixel that image parameters take from the format.
    int32_t ParamsBitsPerSample = 8;
    int32_t ParamsSamplesPerPixel = 3;
    // How colour management reads and writes rows of the format (a TRSCMSColorSpace); -1
    // for formats it does not convert.
    int8_t CMSLayout = -1;
};

namespace layoutdetail {

// The records, each filled by its format's name (a record left out keeps Format rsNull and
// fails its check below).
constexpr std::array<TRSPixelLayout, TRSPixelFormatCount> MakePixelLayouts() {
    using enum TRSPixelFormat;
    using K = TRSPixelKind;
    using S = TRSSampleType;
    std::array<TRSPixelLayout, TRSPixelFormatCount> t{};
    auto set = [&t](const TRSPixelLayout& L) { t[static_cast<std::size_t>(L.Format)] = L; };
    auto Cms = [](TRSCMSColorSpace C) { return static_cast<int8_t>(C); };
    set({.Format = rsNull, .Name = "rsNull", .ParamsBitsPerSample = 8, .ParamsSamplesPerPixel = 3});
    set({.Format = rs1g,
         .Name = "rs1g",
         .Kind = K::rspkBilevel,
         .Sample = S::rsstBit,
         .BitsPerPixel = 1,
         .Channels = 1,
         .MaxSample = 1,
         .ParamsBitsPerSample = 1,
         .ParamsSamplesPerPixel = 1});
    set({.Format = rs8p,
         .Name = "rs8p",
         .Kind = K::rspkIndexed,
         .Sample = S::rsstByte,
         .BitsPerPixel = 8,
         .Channels = 1,
         .BytesPerSample = 1,
         .BytesPerPixel = 1,
         .Palette = true,
         .MaxSample = 255,
         .ParamsBitsPerSample = 8,
         .ParamsSamplesPerPixel = 1});
    set({.Format = rs8g,
         .Name = "rs8g",
         .Kind = K::rspkGrey,
         .Sample = S::rsstByte,
         .BitsPerPixel = 8,
         .Channels = 1,
         .BytesPerSample = 1,
         .BytesPerPixel = 1,
         .MaxSample = 255,
         .ParamsBitsPerSample = 8,
         .ParamsSamplesPerPixel = 1,
         .CMSLayout = Cms(TRSCMSColorSpace::rscmsGray8)});
    set({.Format = rs16g,
         .Name = "rs16g",
         .Kind = K::rspkGrey,
         .Sample = S::rsstWord,
         .BitsPerPixel = 16,
         .Channels = 1,
         .BytesPerSample = 2,
         .BytesPerPixel = 2,
         .MaxSample = 65535,
         .ParamsBitsPerSample = 16,
         .ParamsSamplesPerPixel = 1,
         .CMSLayout = Cms(TRSCMSColorSpace::rscmsGray16)});
    set({.Format = rs24RGB,
         .Name = "rs24RGB",
         .Kind = K::rspkColour,
         .Sample = S::rsstByte,
         .BitsPerPixel = 24,
         .Channels = 3,
         .BytesPerSample = 1,
         .BytesPerPixel = 3,
         .Red = 2,
         .Green = 1,
         .Blue = 0,
         .MaxSample = 255,
         .CMSLayout = Cms(TRSCMSColorSpace::rscmsBGR)});
    set({.Format = rs32f,
         .Name = "rs32f",
         .Kind = K::rspkFloat,
         .Sample = S::rsstSingle,
         .BitsPerPixel = 32,
         .Channels = 1,
         .BytesPerSample = 4,
         .BytesPerPixel = 4});
    set({.Format = rsCMYK,
         .Name = "rsCMYK",
         .Kind = K::rspkCMYK,
         .Sample = S::rsstByte,
         .BitsPerPixel = 32,
         .Channels = 4,
         .BytesPerSample = 1,
         .BytesPerPixel = 4,
         .MaxSample = 255,
         .CMSLayout = Cms(TRSCMSColorSpace::rscmsCMYK)});
    set({.Format = rs48RGB,
         .Name = "rs48RGB",
         .Kind = K::rspkColour,
         .Sample = S::rsstWord,
         .BitsPerPixel = 48,
         .Channels = 3,
         .BytesPerSample = 2,
         .BytesPerPixel = 6,
         .Red = 0,
         .Green = 1,
         .Blue = 2,
         .MaxSample = 65535,
         .CMSLayout = Cms(TRSCMSColorSpace::rscmsRGB48)});
    set({.Format = rsCIELab,
         .Name = "rsCIELab",
         .Kind = K::rspkLab,
         .Sample = S::rsstByte,
         .BitsPerPixel = 24,
         .Channels = 3,
         .BytesPerSample = 1,
         .BytesPerPixel = 3,
         .MaxSample = 255,
         .CMSLayout = Cms(TRSCMSColorSpace::rscmsCIELab)});
    set({.Format = rs32RGB,
         .Name = "rs32RGB",
         .Kind = K::rspkColour,
         .Sample = S::rsstByte,
         .BitsPerPixel = 32,
         .Channels = 4,
         .BytesPerSample = 1,
         .BytesPerPixel = 4,
         .Alpha = TRSAlphaRule::rsarFourthByte,
         .Red = 2,
         .Green = 1,
         .Blue = 0,
         .MaxSample = 255,
         .ParamsBitsPerSample = 8,
         .ParamsSamplesPerPixel = 4});
    return t;
}

} // namespace layoutdetail

inline constexpr std::array<TRSPixelLayout, TRSPixelFormatCount> PixelLayouts =
    layoutdetail::MakePixelLayouts();

// The record of F; rsNull's for an ordinal outside the enumeration.
constexpr const TRSPixelLayout& PixelLayout(TRSPixelFormat F) {
    const auto i = static_cast<std::size_t>(F);
    return i < PixelLayouts.size() ? PixelLayouts[i] : PixelLayouts[0];
}

// A record agrees with itself: it sits at its format's ordinal, and bits, bytes, samples
// and channel positions fit together.
constexpr bool PixelLayoutRowValid(TRSPixelFormat F) {
    const TRSPixelLayout& L = PixelLayouts[static_cast<std::size_t>(F)];
    if (L.Format != F || L.Name[0] != 'r')
        return false;
    if (F == TRSPixelFormat::rsNull)
        return L.BitsPerPixel == 0 && L.Channels == 0 && L.Kind == TRSPixelKind::rspkNone;
    if (L.Sample == TRSSampleType::rsstBit)
        return L.BitsPerPixel == 1 && L.BytesPerPixel == 0 && L.Kind == TRSPixelKind::rspkBilevel;
    const int32_t sampleBytes = L.Sample == TRSSampleType::rsstByte     ? 1
                                : L.Sample == TRSSampleType::rsstWord   ? 2
                                : L.Sample == TRSSampleType::rsstSingle ? 4
                                                                        : 0;
    const bool colour = L.Kind == TRSPixelKind::rspkColour;
    const bool channelsPlaced =
        colour ? (L.Red >= 0 && L.Green >= 0 && L.Blue >= 0 && L.Red < L.Channels && L.Green < L.Channels &&
                  L.Blue < L.Channels && L.Red != L.Green && L.Green != L.Blue && L.Red != L.Blue)
               : (L.Red < 0 && L.Green < 0 && L.Blue < 0);
    const bool maxFits = L.Sample == TRSSampleType::rsstSingle ? L.MaxSample == 0
                                                               : L.MaxSample == (1u << (8 * sampleBytes)) - 1;
    return sampleBytes == L.BytesPerSample && L.BytesPerPixel == L.Channels * L.BytesPerSample &&
           L.BitsPerPixel == 8 * L.BytesPerPixel && channelsPlaced && maxFits &&
           L.Palette == (L.Kind == TRSPixelKind::rspkIndexed) &&
           (L.Alpha == TRSAlphaRule::rsarChannel || (colour && L.Channels == 4));
}
static_assert(PixelLayoutRowValid(TRSPixelFormat::rsNull));
static_assert(PixelLayoutRowValid(TRSPixelFormat::rs1g));
static_assert(PixelLayoutRowValid(TRSPixelFormat::rs8p));
static_assert(PixelLayoutRowValid(TRSPixelFormat::rs8g));
static_assert(PixelLayoutRowValid(TRSPixelFormat::rs16g));
static_assert(PixelLayoutRowValid(TRSPixelFormat::rs24RGB));
static_assert(PixelLayoutRowValid(TRSPixelFormat::rs32f));
static_assert(PixelLayoutRowValid(TRSPixelFormat::rsCMYK));
static_assert(PixelLayoutRowValid(TRSPixelFormat::rs48RGB));
static_assert(PixelLayoutRowValid(TRSPixelFormat::rsCIELab));
static_assert(PixelLayoutRowValid(TRSPixelFormat::rs32RGB));
static_assert(TRSPixelFormatCount == 11, "a new format needs its layout record and its check above");

// Bits per pixel of F (0 for rsNull and for an ordinal outside the enumeration).
constexpr int32_t PixelFormatToBitsPerPixel(TRSPixelFormat F) {
    return PixelLayout(F).BitsPerPixel;
}
// Channels of F (0 for rsNull and for an ordinal outside the enumeration).
constexpr int32_t PixelFormatToChannelCount(TRSPixelFormat F) {
    return PixelLayout(F).Channels;
}

// The bits per sample and samples per pixel that image parameters take from a pixel
// format: rs1g 1,1; rs8p and rs8g 8,1; rs16g 16,1; rs32RGB 8,4; every other format 8,3
// (rs48RGB included: its parameters say 8 bits).
void PixelFormatToBitsAndSamples(TRSPixelFormat F, int32_t& BitsPerSample, int32_t& SamplesPerPixel);

// The same pair for the bit count of a device-independent bitmap header: 1 gives 1,1;
// 4 gives 4,1; 8 gives 8,1; 15 gives 5,3; 32 with alpha 8,4; any other count 8,3.
void BitCountToBitsAndSamples(int32_t BitCount, bool HasAlpha, int32_t& BitsPerSample,
                              int32_t& SamplesPerPixel);

// Bytes of one row of Width pixels of BitsPerPixel bits, padded to a multiple of
// AlignBits bits. AlignBits is 8 (byte-aligned rows) or 32 (DWORD-aligned rows, as
// device-independent bitmaps require). Computed in 64 bits, so very wide rows never wrap.
// A Width or BitsPerPixel of 0 or less gives 0. An alignment that is not a positive
// multiple of 8 is taken as the next multiple of 8 (at least 8), so a row always holds
// its pixels.
int64_t CalcRowLength(int32_t Width, int32_t BitsPerPixel, int32_t AlignBits);

// 2 ^ (BitsPerSample * SamplesPerPixel) in 32-bit arithmetic: each factor is
// 1 shl (BitsPerSample mod 32) and the product wraps (so 8 bits x 4 samples gives 0).
// 1 when SamplesPerPixel <= 0.
int32_t CalcColorCount(int32_t BitsPerSample, int32_t SamplesPerPixel);

// How the pixel container sees a wrapped class-library bitmap: pf1bit is rs1g, pf4bit and
// pf8bit are rs8p, everything else rs24RGB.
TRSPixelFormat TBitmapFormatToPixelFormat(TPixelFormat F);
// Row bytes of a class-library bitmap (DWORD-aligned rows).
int64_t TBitmapRowLength(int32_t Width, TPixelFormat F);

// ---------------------------------------------------------------------------
// Bits and bytes.

// Width of a bit field mask: the run of set bits that starts at the lowest set bit
// (0 for a zero mask). $F800 gives 5, $07E0 gives 6.
int32_t MaskBitCount(uint32_t Mask);
// 1-based position of the lowest set bit, 0 for a zero mask ($F800 gives 12).
int32_t LowestSetBitPosition(uint32_t Mask);
// Bits needed to index Value colours: -1 for 0, the bit index for a power of two, else
// the index of the highest set bit plus 1 (1 -> 0, 3 -> 2, 256 -> 8, 257 -> 9). A negative
// Value is seen as its 32-bit pattern.
int32_t CeilLog2(int32_t Value);

// Byte with its bit order reversed, indexed by the byte.
extern const std::array<uint8_t, 256> ReverseBitsTable;
// Reverses the bit order of B in place (bit 7 becomes bit 0 and so on).
inline void ReverseBits(uint8_t& B) {
    B = ReverseBitsTable[B];
}
// Reverses the bit order of a 32-bit value in place.
void ReverseBits32(uint32_t& V);

constexpr uint16_t ByteSwap16(uint16_t V) {
    return static_cast<uint16_t>((V >> 8) | (V << 8));
}
constexpr uint32_t ByteSwap32(uint32_t V) {
    return (V >> 24) | ((V >> 8) & 0x0000FF00u) | ((V << 8) & 0x00FF0000u) | (V << 24);
}
constexpr int64_t ByteSwap64(int64_t V) {
    auto u = static_cast<uint64_t>(V);
    uint64_t r = (static_cast<uint64_t>(ByteSwap32(static_cast<uint32_t>(u))) << 32) |
                 ByteSwap32(static_cast<uint32_t>(u >> 32));
    return static_cast<int64_t>(r);
}
// Swap the bytes of each of Count 16-bit (32-bit) values at P in place; P need not be
// aligned. Count <= 0 does nothing.
void ByteSwap16Array(void* P, int32_t Count);
void ByteSwap32Array(void* P, int32_t Count);

// Base raised to Exponent.
// - Exponent an integer N with |N| < 2147483647: a zero Base gives 1 for N = 0 and 0 for
//   every other N (negative ones too); otherwise exact repeated squaring, and for N < 0 the
//   reciprocal of Base ^ |N|.
// - Exponent not an integer: 2 ^ (Exponent * log2 Base) at extended precision; a zero base
//   gives 0 or +inf, a negative base NaN (no exception is raised).
// - |Exponent| >= 2147483647 (or NaN): 0 for a zero Base, otherwise the formula above.
double FloatPower(double Base, double Exponent);

// ---------------------------------------------------------------------------
// Colour values.

constexpr TRGB CreateRGB(uint8_t R, uint8_t G, uint8_t B) {
    return TRGB{B, G, R};
}
constexpr TRGB48 CreateRGB48(uint16_t R, uint16_t G, uint16_t B) {
    return TRGB48{R, G, B};
}
constexpr TRGBA CreateRGBA(uint8_t R, uint8_t G, uint8_t B, uint8_t A) {
    return TRGBA{B, G, R, A};
}
// The 32-bit value of a TRGBA: b in bits 0-7, g 8-15, r 16-23, a 24-31.
constexpr uint32_t RGBAToValue(TRGBA C) {
    return C.b | (static_cast<uint32_t>(C.g) << 8) | (static_cast<uint32_t>(C.r) << 16) |
           (static_cast<uint32_t>(C.a) << 24);
}

constexpr TColor RGBToColor(TRGB C) {
    return static_cast<TColor>(C.r | (static_cast<uint32_t>(C.g) << 8) | (static_cast<uint32_t>(C.b) << 16));
}
constexpr TColor MakeColor(uint8_t R, uint8_t G, uint8_t B) {
    return static_cast<TColor>(R | (static_cast<uint32_t>(G) << 8) | (static_cast<uint32_t>(B) << 16));
}

// C with a system colour replaced by its current RGB value; other colours unchanged.
TColor ResolveSystemColor(TColor C);
// TRGB of the resolved colour.
TRGB ColorToTRGB(TColor C);
// The resolved colour as a 32-bit value in TRGBA byte order (b, g, r, then the colour's
// top byte as a); fills 32-bit rows.
uint32_t ColorToRGBAValue(TColor C);

constexpr bool SameRGB(TRGB A, TRGB B) {
    return A.r == B.r && A.g == B.g && A.b == B.b;
}

// Delta added to each channel, clamped only on the side Delta moves toward: at 0 when
// Delta is negative, at 255 otherwise.
constexpr TRGB OffsetRGB(int32_t Delta, TRGB C) {
    auto one = [Delta](uint8_t v) -> uint8_t {
        int64_t n = static_cast<int64_t>(v) + Delta;
        if (Delta < 0)
            return static_cast<uint8_t>(n < 0 ? 0 : n);
        return static_cast<uint8_t>(n > 255 ? 255 : n);
    };
    return TRGB{one(C.b), one(C.g), one(C.r)};
}

constexpr TRGB AverageRGB(TRGB A, TRGB B) {
    return TRGB{static_cast<uint8_t>((A.b + B.b) >> 1), static_cast<uint8_t>((A.g + B.g) >> 1),
                static_cast<uint8_t>((A.r + B.r) >> 1)};
}
// The average of two colours (system colours resolved first).
TColor AverageColors(TColor A, TColor B);

// A random colour: red, green and blue drawn in that order from the class library's
// generator (random.h), each 105..254 when Light, else 0..254. The generator is one global
// without a lock, so call it from one thread at a time; not for anything secret.
TColor RandomColor(bool Light);

// ---------------------------------------------------------------------------
// Minimum, maximum, clamping.

constexpr int32_t MinInteger(int32_t A, int32_t B) {
    return A < B ? A : B;
}
constexpr int32_t MaxInteger(int32_t A, int32_t B) {
    return A > B ? A : B;
}
constexpr uint32_t MaxCardinal(uint32_t A, uint32_t B) {
    return A > B ? A : B;
}
constexpr int64_t MinInt64(int64_t A, int64_t B) {
    return A < B ? A : B;
}
constexpr int64_t MaxInt64(int64_t A, int64_t B) {
    return A > B ? A : B;
}
constexpr uint64_t MinUInt64(uint64_t A, uint64_t B) {
    return A < B ? A : B;
}
// B when B <= A, else A (so A when either is a NaN).
constexpr double MinDouble(double A, double B) {
    return B <= A ? B : A;
}
// B when B >= A, else A (so A when either is a NaN).
constexpr double MaxDouble(double A, double B) {
    return B >= A ? B : A;
}

// Min when Value <= Min, else Max when Value >= Max, else Value. The Min test comes
// first, so with Min > Max a Value at or below Min gives Min and any other gives Max.
constexpr int32_t ClampInteger(int32_t Value, int32_t Min, int32_t Max) {
    if (Value <= Min)
        return Min;
    if (Value >= Max)
        return Max;
    return Value;
}
// Min when Value < Min or either is a NaN, else Value when Value <= Max, else Max.
constexpr double ClampDouble(double Value, double Min, double Max) {
    if (!(Value >= Min))
        return Min;
    if (Value <= Max)
        return Value;
    return Max;
}
constexpr uint8_t ClampByte(int32_t Value) {
    return static_cast<uint8_t>(Value < 0 ? 0 : (Value > 255 ? 255 : Value));
}
constexpr uint16_t ClampWord(int32_t Value) {
    return static_cast<uint16_t>(Value < 0 ? 0 : (Value > 65535 ? 65535 : Value));
}

// Exchanges X1 and X2 when X2 < X1, and Y1 and Y2 when Y2 < Y1.
void OrderCorners(int32_t& X1, int32_t& Y1, int32_t& X2, int32_t& Y2);

// ---------------------------------------------------------------------------
// Points and rectangles.

constexpr TDPoint MakeDPoint(double X, double Y) {
    return TDPoint{X, Y};
}
constexpr TDPoint PointToDPoint(TPoint P) {
    return TDPoint{static_cast<double>(P.X), static_cast<double>(P.Y)};
}
// Each coordinate rounded to the nearest integer, halves to even.
TPoint RoundDPoint(TDPoint P);
void OffsetDPoint(TDPoint& P, double DX, double DY);
void EmptyDPoint(TDPoint& P);
// DX added to Left and Right, DY to Top and Bottom.
void OffsetDRect(TDRect& R, double DX, double DY);
void EmptyDRect(TDRect& R);
// Each of the four coordinates rounded (halves to even).
TRect DRectToRect(const TDRect& R);
// True when all four coordinates are 0.
constexpr bool IsRectZero(const TRect& R) {
    return R.Left == 0 && R.Right == 0 && R.Top == 0 && R.Bottom == 0;
}

// ---------------------------------------------------------------------------
// Progress.

// Stores Sender, Aborting and OnProgress; val, tot, per1 and per2 stay as they are.
void SetupProgress(TObject* Sender, pboolean Aborting, TProgressRec& Progress, TRSProgressEvent OnProgress);
// The same with the abort flag given by reference.
void SetupProgress(TObject* Sender, bool& Aborting, TProgressRec& Progress, TRSProgressEvent OnProgress);

// No event and no sender, only the abort flag; when Reset the flag is first set to false.
void SetupProgressAbortOnly(bool& Aborting, bool Reset, TProgressRec& Progress);
// The same; a null Aborting is stored as it is and never written.
void SetupProgressAbortOnly(pboolean Aborting, bool Reset, TProgressRec& Progress);

// Reports Percent through the event (when set) and returns false when the abort flag is
// set. An exception raised by the event never reaches the caller.
bool DoProgress(TProgressRec& Progress, int32_t Percent);
// As DoProgress, but the event fires only when Percent differs from LastPercent, which is
// then updated (not when the event raised). Start LastPercent at a value that is no
// percent (such as -1).
bool DoProgressIfChanged(TProgressRec& Progress, int32_t Percent, int32_t& LastPercent);

} // namespace rs
