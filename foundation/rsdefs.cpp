/*
 * Supplies the low-level arithmetic of imaging code: sample layouts and row lengths, bit and byte
 * reordering, powers, colour values, points and rectangles, and progress reports. The functions
 * are largely independent and hand results back by value or through reference parameters.
 * Functions that read channels from a TColor resolve system colours first. For progress, a setup
 * function fills a TProgressRec, which a working loop then passes to DoProgress or
 * DoProgressIfChanged; a false result tells the loop to stop. The record holds only the address of
 * the abort flag, so the flag must outlive it.
 */
#include "rsdefs.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "random.h"
#include "syscolors.h"

namespace rs {

// ---------------------------------------------------------------------------
// Pixel-format facts

void PixelFormatToBitsAndSamples(TRSPixelFormat F, int32_t& BitsPerSample, int32_t& SamplesPerPixel) {
    const TRSPixelLayout& L = PixelLayout(F);
    BitsPerSample = L.ParamsBitsPerSample;
    SamplesPerPixel = L.ParamsSamplesPerPixel;
}

void BitCountToBitsAndSamples(int32_t BitCount, bool HasAlpha, int32_t& BitsPerSample,
                              int32_t& SamplesPerPixel) {
    // The product of the two results need not equal BitCount: 32 bits without alpha give 3 samples
    // of 8, leaving one byte unused. Counts not listed, 24 among them, are taken as 3 samples of
    // 8.
    switch (BitCount) {
    case 1:
        BitsPerSample = 1;
        SamplesPerPixel = 1;
        break;
    case 4:
        BitsPerSample = 4;
        SamplesPerPixel = 1;
        break;
    case 8:
        BitsPerSample = 8;
        SamplesPerPixel = 1;
        break;
    case 15:
        BitsPerSample = 5;
        SamplesPerPixel = 3;
        break;
    case 32:
        BitsPerSample = 8;
        SamplesPerPixel = HasAlpha ? 4 : 3;
        break;
    default:
        BitsPerSample = 8;
        SamplesPerPixel = 3;
        break;
    }
}

int64_t CalcRowLength(int32_t Width, int32_t BitsPerPixel, int32_t AlignBits) {
    // Formed in 64 bits: a row length that wrapped at 32 bits would make callers allocate
    // rows shorter than the pixels they then write.
    const int64_t bits = int64_t{Width} * BitsPerPixel;
    // A zero or negative width or depth yields an empty row.
    if (bits <= 0)
        return 0;
    // A row must hold its bits: an alignment below a byte, or between multiples of a
    // byte, would give rows too short for the pixels (or divide by zero).
    int64_t align = AlignBits;
    // The alignment is raised to whole bytes: 1 becomes 8 and 12 becomes 16.
    if (align < 8)
        align = 8;
    else if (align % 8 != 0)
        align += 8 - align % 8;
    // Rounds up to whole alignment units, then converts them to bytes: 10 pixels of 24 bits
    // aligned to 32 are 240 bits, (240 + 31) / 32 = 8 units, 8 x 4 = 32 bytes.
    return (bits + align - 1) / align * (align / 8);
}

int32_t CalcColorCount(int32_t BitsPerSample, int32_t SamplesPerPixel) {
    // The mask keeps the shift defined for any input; 32 bits per sample therefore shift by 0 and
    // give a factor of 1.
    const uint32_t factor = 1u << (static_cast<uint32_t>(BitsPerSample) & 31u);
    uint32_t result = 1;
    // The product of powers of two wraps to 0 within 32 factors, and a factor of 1 never
    // changes it: stop there instead of looping over a huge count.
    for (int32_t i = 0; i < SamplesPerPixel && result != 0 && factor != 1; ++i)
        result *= factor;
    // 8 bits and 3 samples give 16777216; with 4 samples the product is 2^32, which wraps to 0, so
    // callers must expect 0 for such formats.
    return static_cast<int32_t>(result);
}

TRSPixelFormat TBitmapFormatToPixelFormat(TPixelFormat F) {
    switch (F) {
    case TPixelFormat::pf1bit:
        return TRSPixelFormat::rs1g;
    case TPixelFormat::pf4bit:
    case TPixelFormat::pf8bit:
        return TRSPixelFormat::rs8p;
    default:
        return TRSPixelFormat::rs24RGB;
    }
}

int64_t TBitmapRowLength(int32_t Width, TPixelFormat F) {
    // Rows are padded to 4 bytes: 3 pixels of 24 bits are 72 bits and take 12 bytes.
    return CalcRowLength(Width, PixelFormatBitCount(F), 32);
}

// ---------------------------------------------------------------------------
// Bits and bytes

int32_t MaskBitCount(uint32_t Mask) {
    // The search below ends at bit 30, so 31 stands both for a mask with only the top bit and for
    // an empty one; the counting loop tests the bit again and returns 1 or 0.
    int32_t start = 31;
    for (int32_t i = 0; i < 31; ++i) {
        if (Mask & (1u << i)) {
            start = i;
            break;
        }
    }
    int32_t count = 0;
    // Counts only the lowest unbroken run of ones: 0x7E0 gives 6, and 0xF0F gives 4 because the
    // gap ends the run.
    for (int32_t i = start; i <= 31 && (Mask & (1u << i)); ++i)
        ++count;
    return count;
}

int32_t LowestSetBitPosition(uint32_t Mask) {
    // Positions count from 1, so 8 gives 4 and 0 is free to mean an empty mask.
    for (int32_t i = 0; i < 32; ++i)
        if (Mask & (1u << i))
            return i + 1;
    return 0;
}

int32_t CeilLog2(int32_t Value) {
    // Read as unsigned, so a negative Value counts as 2^31 or more: -1 gives 32.
    const uint32_t v = static_cast<uint32_t>(Value);
    int32_t highest = -1;
    int32_t count = 0;
    for (int32_t i = 0; i < 32; ++i) {
        if (v & (1u << i)) {
            highest = i;
            ++count;
        }
    }
    // A single set bit is an exact power of two and needs no rounding up: 8 gives 3, while 5 has
    // its highest bit at 2 and also gives 3. Zero has no bit and returns -1.
    if (count <= 1)
        return highest;
    return highest + 1;
}

namespace {
constexpr std::array<uint8_t, 256> MakeReverseBitsTable() {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
        int r = 0;
        // Bit b moves to bit 7 - b, so 0x01 becomes 0x80 and 0x06 becomes 0x60.
        for (int b = 0; b < 8; ++b)
            if (i & (1 << b))
                r |= 0x80 >> b;
        t[static_cast<std::size_t>(i)] = static_cast<uint8_t>(r);
    }
    return t;
}
} // namespace

const std::array<uint8_t, 256> ReverseBitsTable = MakeReverseBitsTable();

void ReverseBits32(uint32_t& V) {
    uint32_t v = V;
    // Bits are reversed within each byte by the table while the bytes trade places, the lowest
    // going to the top: 0x00000001 becomes 0x80000000.
    V = (static_cast<uint32_t>(ReverseBitsTable[v & 0xFF]) << 24) |
        (static_cast<uint32_t>(ReverseBitsTable[(v >> 8) & 0xFF]) << 16) |
        (static_cast<uint32_t>(ReverseBitsTable[(v >> 16) & 0xFF]) << 8) |
        static_cast<uint32_t>(ReverseBitsTable[v >> 24]);
}

void ByteSwap16Array(void* P, int32_t Count) {
    auto* p = static_cast<uint8_t*>(P);
    for (int32_t i = 0; i < Count; ++i, p += 2) {
        uint16_t v;
        // Copying through memcpy allows P to be unaligned. Count is the number of 16-bit values,
        // not of bytes.
        std::memcpy(&v, p, 2);
        v = ByteSwap16(v);
        std::memcpy(p, &v, 2);
    }
}

void ByteSwap32Array(void* P, int32_t Count) {
    auto* p = static_cast<uint8_t*>(P);
    for (int32_t i = 0; i < Count; ++i, p += 4) {
        // As in ByteSwap16Array, P may be unaligned; Count is in 4-byte values.
        uint32_t v;
        std::memcpy(&v, p, 4);
        v = ByteSwap32(v);
        std::memcpy(p, &v, 4);
    }
}

namespace {
// 2 ^ (Exponent * log2 Base) at extended precision, without special cases.
double PowerByLog(double Base, double Exponent) {
    long double b = Base;
    long double e = Exponent;
    // The logarithm of a negative Base is a NaN, which is why FloatPower keeps whole exponents
    // away from here.
    return static_cast<double>(std::exp2l(e * std::log2l(b)));
}

// Base ^ N for N >= 0 by square-and-multiply over the bits of N.
long double IntPower(long double Base, uint32_t N) {
    long double result = 1.0L;
    long double square = Base;
    // Before each pass, result x square^N equals the power wanted. For N = 5 (binary 101) result
    // takes Base, square grows to Base^4, and result ends as Base^5.
    while (N != 0) {
        if (N & 1u)
            result *= square;
        N >>= 1;
        // After the last bit another squaring would never be used.
        if (N != 0)
            square *= square;
    }
    return result;
}
} // namespace

double FloatPower(double Base, double Exponent) {
    constexpr double kLimit = 2147483647.0;
    // Below this limit a whole exponent fits an int32_t. Larger, infinite and NaN exponents fail
    // the test and go to the end of the function.
    if (std::fabs(Exponent) < kLimit) {
        // Whole exponents are multiplied out, so a negative Base works: -2 to the 3rd is -8. A
        // fractional exponent with a negative Base gives a NaN.
        if (static_cast<double>(Round(Exponent)) == Exponent) {
            const auto n = static_cast<int32_t>(Round(Exponent));
            // Settled before the divisions below: zero to a negative whole power returns 0, not
            // infinity, and zero to the power 0 returns 1.
            if (Base == 0.0)
                return n == 0 ? 1.0 : 0.0;
            switch (n) {
            case 0:
                return 1.0;
            case 1:
                return Base;
            case 2:
                return Base * Base;
            case -1:
                return 1.0 / Base;
            case -2:
                return 1.0 / (Base * Base);
            default:
                break;
            }
            if (n > 2)
                return static_cast<double>(IntPower(Base, static_cast<uint32_t>(n)));
            // The reciprocal is formed in extended precision and rounded to double once: 2 to the
            // power -3 is 1 / 8 = 0.125.
            return static_cast<double>(1.0L /
                                       IntPower(Base, static_cast<uint32_t>(-static_cast<int64_t>(n))));
        }
        return PowerByLog(Base, Exponent);
    }
    if (Base == 0.0)
        return 0.0;
    return PowerByLog(Base, Exponent);
}

// ---------------------------------------------------------------------------
// Colour values

TColor ResolveSystemColor(TColor C) {
    return ColorToRGB(C);
}

TRGB ColorToTRGB(TColor C) {
    const auto c = static_cast<uint32_t>(ResolveSystemColor(C));
    return CreateRGB(GetRValue(c), GetGValue(c), GetBValue(c));
}

uint32_t ColorToRGBAValue(TColor C) {
    const auto c = static_cast<uint32_t>(ResolveSystemColor(C));
    // Swaps the red and blue bytes and leaves green and the top byte in place: 0x00112233 becomes
    // 0x00332211.
    return ((c & 0xFFu) << 16) | (c & 0xFF00FF00u) | ((c >> 16) & 0xFFu);
}

TColor AverageColors(TColor A, TColor B) {
    // Both colours are resolved before averaging, since a system colour's number holds no channels
    // to average.
    return RGBToColor(AverageRGB(ColorToTRGB(A), ColorToTRGB(B)));
}

TColor RandomColor(bool Light) {
    // Drawn in this order: red, green, blue.
    const int32_t base = Light ? 105 : 0;
    const int32_t range = Light ? 150 : 255;
    // Separate statements fix the order of the draws; as arguments of one call they could be
    // evaluated in any order, and one seed could give different colours.
    const auto r = static_cast<uint8_t>(base + Random(range));
    const auto g = static_cast<uint8_t>(base + Random(range));
    const auto b = static_cast<uint8_t>(base + Random(range));
    return MakeColor(r, g, b);
}

// ---------------------------------------------------------------------------
// Clamping and geometry

void OrderCorners(int32_t& X1, int32_t& Y1, int32_t& X2, int32_t& Y2) {
    // Each axis is ordered on its own: (10, 2) and (4, 8) become (4, 2) and (10, 8).
    if (X2 < X1)
        std::swap(X1, X2);
    if (Y2 < Y1)
        std::swap(Y1, Y2);
}

TPoint RoundDPoint(TDPoint P) {
    // Halves go to the even neighbour, 2.5 to 2 and 3.5 to 4. The coordinates must fit 32 bits, as
    // the casts do not clamp.
    return TPoint{static_cast<int32_t>(Round(P.X)), static_cast<int32_t>(Round(P.Y))};
}

void OffsetDPoint(TDPoint& P, double DX, double DY) {
    P.X += DX;
    P.Y += DY;
}

void EmptyDPoint(TDPoint& P) {
    P = TDPoint{};
}

void OffsetDRect(TDRect& R, double DX, double DY) {
    R.Left += DX;
    R.Right += DX;
    R.Top += DY;
    R.Bottom += DY;
}

void EmptyDRect(TDRect& R) {
    R = TDRect{};
}

TRect DRectToRect(const TDRect& R) {
    // Each edge is rounded by itself, so the size can change: Left 0.5 and Right 1.5 become 0 and
    // 2, a width of 2 instead of 1.
    return TRect(static_cast<int32_t>(Round(R.Left)), static_cast<int32_t>(Round(R.Top)),
                 static_cast<int32_t>(Round(R.Right)), static_cast<int32_t>(Round(R.Bottom)));
}

// ---------------------------------------------------------------------------
// Progress

void SetupProgress(TObject* Sender, pboolean Aborting, TProgressRec& Progress, TRSProgressEvent OnProgress) {
    Progress.Sender = Sender;
    Progress.Aborting = Aborting;
    Progress.OnProgress = std::move(OnProgress);
}

void SetupProgress(TObject* Sender, bool& Aborting, TProgressRec& Progress, TRSProgressEvent OnProgress) {
    SetupProgress(Sender, &Aborting, Progress, std::move(OnProgress));
}

void SetupProgressAbortOnly(bool& Aborting, bool Reset, TProgressRec& Progress) {
    // Clears a request left from an earlier run, which would otherwise stop the new work at its
    // first report.
    if (Reset)
        Aborting = false;
    Progress.Sender = nullptr;
    Progress.OnProgress = nullptr;
    Progress.Aborting = &Aborting;
}

void SetupProgressAbortOnly(pboolean Aborting, bool Reset, TProgressRec& Progress) {
    // A null flag is accepted; the work then cannot be aborted, and DoProgress returns true.
    if (Reset && Aborting)
        *Aborting = false;
    Progress.Sender = nullptr;
    Progress.OnProgress = nullptr;
    Progress.Aborting = Aborting;
}

bool DoProgress(TProgressRec& Progress, int32_t Percent) {
    // Starts outside the percent range, so DoProgress reports repeated values too and remembers
    // nothing between calls.
    int32_t last = -99;
    return DoProgressIfChanged(Progress, Percent, last);
}

bool DoProgressIfChanged(TProgressRec& Progress, int32_t Percent, int32_t& LastPercent) {
    if (Progress.OnProgress && Percent != LastPercent) {
        bool raised = false;
        try {
            Progress.OnProgress(Progress.Sender, Percent);
        } catch (...) {
            // A failing progress display must not stop the work; the abort flag below
            // still decides whether the loop goes on.
            raised = true;
        }
        // After a handler has thrown, the old value stays, so the same percentage is offered again
        // at the next call.
        if (!raised)
            LastPercent = Percent;
    }
    // Read after the handler, so an abort it requests counts in this very call, and read even when
    // the percentage has not changed.
    if (Progress.Aborting)
        return !*Progress.Aborting;
    return true;
}

} // namespace rs
