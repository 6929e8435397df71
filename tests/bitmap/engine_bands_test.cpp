// Every whole-image operation on the row engine, run with 1 to 8 row bands in memory and
// in file storage: the pixels (and the answers of the questions) must be the same each time.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bitmap_test_util.h"
#include "rsblur.h"
#include "rsbwconvert.h"
#include "rsmask.h"
#include "rsresample.h"
#include "rsresamplefast.h"
#include "rsrotate.h"
#include "rssettings.h"
#include "rsstreams.h"
#include "rsxbitmaps.h"
#include "rsxbitmaps_convert.h"

namespace rs {
namespace engine_bands_test {

using enum TRSPixelFormat;
using test::FormatName;

// Band count and storage for one run; the settings come back afterwards.
class TRunEnv {
  public:
    // The old values are read before the first setter runs, because the destructor has nothing
    // else to restore from. The settings object is shared, so two of these objects must nest and
    // never overlap: the inner one gives back what the outer one had set.
    TRunEnv(int32_t Bands, bool File) {
        TRSRastrumGlobalSettings* s = GetGlobalSettings();
        fThreads = s->ImageProcMaxThreads();
        fMinSize = s->ImageProcThreadsMinSize();
        fFileSize = s->DefMinFileSize();
        fCores = s->DefaultCoresCount();
        s->SetImageProcMaxThreads(Bands);
        // A minimum of 1 keeps the size limit from ruling out bands for sources as small as 67 x
        // 53 pixels.
        s->SetImageProcThreadsMinSize(1);
        // Every bitmap made during the run (sources, results, temporaries) goes to file
        // storage, or stays in memory.
        s->SetDefMinFileSize(File ? 1 : std::numeric_limits<int64_t>::max());
        // As many cores as bands, whatever the machine has.
        s->SetDefaultCoresCount(std::max(Bands, 8));
    }
    // This runs at the end of the enclosing block, so the next TRunEnv saves the original settings
    // again and not those of the run before it.
    ~TRunEnv() {
        TRSRastrumGlobalSettings* s = GetGlobalSettings();
        s->SetImageProcMaxThreads(fThreads);
        s->SetImageProcThreadsMinSize(fMinSize);
        s->SetDefMinFileSize(fFileSize);
        s->SetDefaultCoresCount(fCores);
    }
    // A copy would write the saved values back a second time when it is destroyed, possibly in the
    // middle of a later run.
    TRunEnv(const TRunEnv&) = delete;
    TRunEnv& operator=(const TRunEnv&) = delete;

  private:
    // The settings as they were before the constructor changed them; they are not the values used
    // during the run.
    int32_t fThreads, fCores;
    int64_t fMinSize, fFileSize;
};

// What a run leaves: the result image (format, size, palette, used row bytes) and any
// answers, as text.
struct TOutcome {
    // Compared before Bytes. Operations that only answer questions fill this field alone.
    std::string Text;
    std::vector<uint8_t> Bytes;
};

// Appends to O and never clears it, so one outcome can hold several images in call order. The size
// and format go into the text because two images of different shape could have the same bytes.
void AddImage(TOutcome& O, TRSBitmap& B) {
    std::ostringstream t;
    t << FormatName(B.PixelFormat()) << " " << B.Width() << "x" << B.Height() << " full " << B.Full()
      << " bw " << B.BlackValue() << "/" << B.WhiteValue() << ";";
    O.Text += t.str();
    // Only the bytes that hold pixels are taken, as padding at the end of a row may differ between
    // storages without any pixel being different.
    const auto used = test::UsedRowBytes(B);
    O.Bytes.insert(O.Bytes.end(), used.begin(), used.end());
    if (B.PixelFormat() == rs8p)
        for (int32_t i = 0; i < B.PaletteLength(); ++i) {
            // The palette follows the pixels, so a run that gives equal indexes but other colours
            // still counts as different.
            const TRGB c = B.GetPalette(i);
            O.Bytes.insert(O.Bytes.end(), {c.b, c.g, c.r});
        }
    // The pointer is null when there is no alpha channel, and then nothing is added. The "alpha;"
    // mark makes a channel that exists in just one of two runs show up as a text difference.
    if (TRSBitmap* a = B.AlphaChannelOpt()) {
        O.Text += "alpha;";
        const auto au = test::UsedRowBytes(*a);
        O.Bytes.insert(O.Bytes.end(), au.begin(), au.end());
    }
}

// Random pixels in format F (Singles spread over -0.25 .. 1.25 with a NaN now and then).
void FillPixels(TRSBitmap& B, uint32_t Seed) {
    // The generator starts from the seed on each call, so each run of an operation gets the same
    // pixels although it builds its source anew.
    std::mt19937 rng(Seed);
    // Bits are rounded up to whole bytes: 67 pixels give (67 + 7) / 8 = 9 bytes at 1 bit and (1608
    // + 7) / 8 = 201 at 24 bits. The product is taken in 64 bits so that it cannot overflow.
    const int32_t used = static_cast<int32_t>((int64_t(B.Width()) * B.BitCount() + 7) / 8);
    for (int32_t y = 0; y < B.Height(); ++y) {
        auto* row = static_cast<uint8_t*>(B.GetScanLine(y));
        if (B.PixelFormat() == rs32f) {
            for (int32_t x = 0; x < B.Width(); ++x) {
                float v = static_cast<float>(std::uniform_real_distribution<double>(-0.25, 1.25)(rng));
                // About one sample in 97 becomes NaN, some 37 of the 3551 in a 67 x 53 image. The
                // draw happens for every pixel, so the sequence does not depend on the values.
                if (rng() % 97 == 0)
                    v = std::numeric_limits<float>::quiet_NaN();
                // Copying the four bytes avoids treating the byte row as an array of floats.
                std::memcpy(row + 4 * x, &v, 4);
            }
        } else {
            // At 1 bit per pixel the spare bits of the last byte become random too: 9 bytes hold
            // 72 bits, of which 67 are pixels. Padding after the used bytes is not written.
            for (int32_t i = 0; i < used; ++i)
                row[i] = static_cast<uint8_t>(rng());
        }
    }
    // The three draws for an entry stand in a braced list, which is evaluated from left to right,
    // so the palette does not depend on the compiler.
    if (B.PixelFormat() == rs8p)
        for (int32_t i = 0; i < B.PaletteLength(); ++i)
            B.SetPalette(i, TRGB{static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()),
                                 static_cast<uint8_t>(rng())});
}

// A W x H image of format F in the storage of the run, filled from Seed.
std::unique_ptr<TRSBitmap> Source(TRSPixelFormat F, uint32_t Seed, int32_t W = 67, int32_t H = 53) {
    // The default sizes are awkward on purpose of the comparison: 67 leaves 3 pixels in the last
    // byte of a 1-bit row, and 53 rows cannot be split equally into 2 to 8 bands.
    auto b = std::make_unique<TRSBitmap>();
    // ASSERT_TRUE cannot be used here because it returns without a value, so a failed allocation
    // is recorded and the function goes on.
    EXPECT_TRUE(b->Allocate(W, H, F));
    FillPixels(*b, Seed);
    return b;
}

// A grey-looking colour image (every channel of a pixel within 3 levels).
std::unique_ptr<TRSBitmap> GreyishSource(TRSPixelFormat F, uint32_t Seed) {
    // The image is built in rs24RGB whatever F is, since the loop needs direct access to the three
    // channels.
    auto b = Source(rs24RGB, Seed);
    for (int32_t y = 0; y < b->Height(); ++y)
        for (int32_t x = 0; x < b->Width(); ++x) {
            const TRGB c = b->GetPixels_rs24RGB(x, y);
            // The cap at 250 leaves room for the remainders added below, which are at most 2. With
            // g = 255, b = 5 and r = 7, v is 250 and the other two channels become 252 and 251,
            // with no wrap past 255.
            const uint8_t v = static_cast<uint8_t>(std::min(c.g, uint8_t(250)));
            b->SetPixels_rs24RGB(
                x, y, TRGB{v, static_cast<uint8_t>(v + c.b % 3), static_cast<uint8_t>(v + c.r % 3)});
        }
    // The conversion happens inside the run, so for other formats it too uses the band count and
    // storage being tested.
    if (F != rs24RGB)
        b->SetPixelFormat(F);
    return b;
}

// A named operation that is run many times. Run has to build its own source on each call, both to
// pick up the current storage setting and to keep one run from changing the input of the next.
// Names must differ from each other, as they become test names.
struct TOp {
    std::string Name;
    std::function<TOutcome()> Run;
};

// An operation that makes Out from a source image.
TOp Into(const std::string& Name, TRSPixelFormat F, std::function<void(TRSBitmap&, TRSBitmap&)> Fn) {
    // F and Fn are captured by value because the lambda is called long after this function has
    // returned.
    return {Name + "_" + FormatName(F), [F, Fn] {
                auto s = Source(F, 11);
                // The target starts without a size or format; Fn either allocates it or leaves
                // that to the operation it calls.
                TRSBitmap out;
                Fn(*s, out);
                TOutcome o;
                AddImage(o, out);
                return o;
            }};
}

// An operation that changes its source image in place.
TOp InPlace(const std::string& Name, TRSPixelFormat F, std::function<void(TRSBitmap&)> Fn) {
    // The result is read from the source itself, so an operation that replaces size or format in
    // place is recorded with its new ones.
    return {Name + "_" + FormatName(F), [F, Fn] {
                auto s = Source(F, 23);
                Fn(*s);
                TOutcome o;
                AddImage(o, *s);
                return o;
            }};
}

// A conversion by CopyAndConvertFormat into a target allocated in format To.
TOp Convert(TRSPixelFormat From, TRSPixelFormat To, TRSDitherMethod Dither = TRSDitherMethod::rsThreshold,
            double Black = 0, double White = 0) {
    std::string name = std::string("Convert_") + FormatName(From) + "_" + FormatName(To);
    // Three conversions from rs24RGB to rs1g differ only in their dither method, so the method has
    // to be part of the name there.
    if (To == rs1g)
        name += "_dither" + std::to_string(static_cast<int>(Dither));
    // Equal values, such as the default 0 and 0, count as no stretch, and the name stays plain.
    if (Black != White)
        name += "_stretch";
    return {name, [=] {
                auto s = Source(From, 31);
                TRSBitmap d;
                EXPECT_TRUE(d.Allocate(s->Width(), s->Height(), To));
                // CopyAndConvertFormat receives just the two bitmaps, so the dither method and the
                // black and white values must be on the target before the call.
                d.SetDefaultDitherMethod(Dither);
                d.SetBlackValue(Black);
                d.SetWhiteValue(White);
                CopyAndConvertFormat(d, *s);
                TOutcome o;
                AddImage(o, d);
                return o;
            }};
}

// Only builds the list; no image is made until Run is called. The lambdas copy the loop variables
// they use, since those are gone by then.
std::vector<TOp> AllOps() {
    std::vector<TOp> ops;
    // ---- conversion ----
    for (TRSPixelFormat to : {rs1g, rs8p, rs8g, rs16g, rs32f, rsCMYK, rs48RGB, rsCIELab, rs32RGB})
        ops.push_back(Convert(rs24RGB, to, TRSDitherMethod::rsOrdered));
    // The ordered method is missing here because the loop above already converts to rs1g with it.
    for (TRSDitherMethod m : {TRSDitherMethod::rsThreshold, TRSDitherMethod::rsDithering})
        ops.push_back(Convert(rs24RGB, rs1g, m));
    for (TRSPixelFormat from : {rs1g, rs8p, rs8g, rs16g, rs32f, rsCMYK, rs48RGB, rsCIELab, rs32RGB})
        ops.push_back(Convert(from, rs24RGB));
    ops.push_back(Convert(rs8g, rs24RGB, TRSDitherMethod::rsThreshold, 40, 200));
    ops.push_back(Convert(rs16g, rs24RGB, TRSDitherMethod::rsThreshold, 1000, 60000));
    ops.push_back(Convert(rs16g, rs1g, TRSDitherMethod::rsOrdered));
    ops.push_back(Convert(rs48RGB, rs1g, TRSDitherMethod::rsThreshold));
    ops.push_back(Convert(rs48RGB, rs16g));
    ops.push_back(Convert(rs32f, rs8g));
    ops.push_back(Convert(rsCMYK, rs32RGB));
    ops.push_back(Convert(rsCIELab, rs32RGB));
    ops.push_back(Convert(rs8p, rsCMYK));
    ops.push_back(Convert(rs32RGB, rs8g));
    ops.push_back(Convert(rs8g, rs8p));
    ops.push_back(InPlace("SetPixelFormat_rs8g", rs24RGB, [](TRSBitmap& b) { b.SetPixelFormat(rs8g); }));

    // ---- black and white ----
    for (int32_t t : {128, kBWThresholdAverage, kBWThresholdMaxEntropy})
        for (TRSPixelFormat f : {rs24RGB, rs16g, rsCIELab})
            ops.push_back(Into("BWThreshold" + std::to_string(t), f, [t](TRSBitmap& s, TRSBitmap& d) {
                // On failure ASSERT_TRUE leaves just this lambda. Into then still records whatever
                // the target holds, and the test carries on as failed.
                ASSERT_TRUE(d.Allocate(s.Width(), s.Height(), rs1g));
                TProgressRec p;
                ConvertToBWThreshold(s, d, t, p);
            }));
    ops.push_back(InPlace("BWOrdered", rs24RGB, [](TRSBitmap& b) {
        TProgressRec p;
        ConvertToBWOrderedInPlace(b, p);
    }));
    for (TRSPixelFormat f : {rs8g, rs32f})
        ops.push_back(InPlace("BWFloydSteinberg", f, [](TRSBitmap& b) {
            TProgressRec p;
            ConvertToBWFloydSteinbergInPlace(b, p);
        }));
    for (TRSPixelFormat f : {rs1g, rs8p, rs8g, rs16g, rs24RGB, rs32f, rsCMYK, rs48RGB, rsCIELab, rs32RGB})
        ops.push_back({std::string("GreyHistogramAndAverage_") + FormatName(f), [f] {
                           auto s = Source(f, 5);
                           // The counts start from zero, so the text never contains leftover stack
                           // values.
                           std::array<int32_t, 256> h{};
                           CalcGrayHistogram(*s, h);
                           const TRGB avg = CalcAverageColor(*s);
                           TOutcome o;
                           for (int32_t v : h)
                               o.Text += std::to_string(v) + ",";
                           o.Text += " avg " + std::to_string(avg.r) + "," + std::to_string(avg.g) + "," +
                                     std::to_string(avg.b);
                           return o;
                       }});

    // ---- analysis and tone operations ----
    for (TRSPixelFormat f : {rs8p, rs24RGB, rs32RGB, rs48RGB, rs8g})
        for (bool greyish : {false, true})
            ops.push_back(
                {std::string("Questions_") + FormatName(f) + (greyish ? "_greyish" : ""), [f, greyish] {
                     // The greyish source has channels at most 2 apart before conversion to f, so
                     // the questions asked with 0, 2 and 4 lie below, at and above that spread.
                     auto s = greyish ? GreyishSource(f, 3) : Source(f, 3);
                     TOutcome o;
                     o.Text = std::to_string(s->IsGrayScale(0)) + std::to_string(s->IsGrayScale(2)) +
                              std::to_string(s->IsGrayScale(4)) + std::to_string(s->IsBlank()) +
                              std::to_string(s->IsAllBlack()) + " " + s->GetHash(CALG_MD5);
                     // Random pixels are practically never uniform, so the blank and black
                     // questions are put again to a filled image, to compare that kind of answer
                     // as well.
                     s->Fill(0.0);
                     o.Text += std::to_string(s->IsBlank()) + std::to_string(s->IsAllBlack());
                     return o;
                 }});
    for (TRSPixelFormat f : {rs8g, rs16g, rs24RGB, rs32f})
        ops.push_back({std::string("AutoCalcAndStretch_") + FormatName(f), [f] {
                           auto b = Source(f, 17);
                           b->AutoCalcBWValues();
                           TOutcome o;
                           std::ostringstream t;
                           t << b->BlackValue() << "/" << b->WhiteValue() << ";";
                           o.Text = t.str();
                           // A narrower range than found, so that samples are clamped.
                           const double lo = b->BlackValue(), hi = b->WhiteValue();
                           // Both new limits come from the saved lo and hi, so the first setter
                           // does not affect the second. If 10 and 220 were found, black becomes
                           // 10 + 210 / 5 = 52 and white 220 - 210 / 7 = 190.
                           b->SetBlackValue(lo + (hi - lo) / 5);
                           b->SetWhiteValue(hi - (hi - lo) / 7);
                           b->StretchValues();
                           AddImage(o, *b);
                           return o;
                       }});
    for (TRSPixelFormat f : {rs24RGB, rs32RGB, rs48RGB})
        for (int32_t c : {-30, 45})
            ops.push_back(InPlace("ContrastAndOffsets" + std::to_string(c), f, [c](TRSBitmap& b) {
                // The value c is used twice, as the contrast and as the offset of channel 2, so
                // both get a negative and a positive run. Each setting is made before its own Fix
                // call.
                b.SetContrast(c);
                b.FixContrast();
                b.SetChannelOffset(0, 17);
                b.SetChannelOffset(1, -40);
                b.SetChannelOffset(2, c);
                b.FixChannelOffset();
            }));
    // The rs32f source has samples below 0, above 1 and NaNs, so the search for its range meets
    // all of these in different bands.
    ops.push_back(InPlace("Normalize", rs32f, [](TRSBitmap& b) { b.Normalize(); }));

    // ---- rotation ----
    for (TRSPixelFormat f : test::kAllFormats) {
        // The target arrives unallocated, so the rotator has to size it: a 67 x 53 source turns
        // into 53 x 67.
        ops.push_back(
            Into("QuarterClockwise", f, [](TRSBitmap& s, TRSBitmap& d) { RotateQuarter(s, d, true); }));
        ops.push_back(Into("QuarterCounterClockwise", f,
                           [](TRSBitmap& s, TRSBitmap& d) { RotateQuarter(s, d, false); }));
        ops.push_back(Into("Half", f, [](TRSBitmap& s, TRSBitmap& d) { RotateHalf(s, d); }));
        ops.push_back(Into("Nearest30", f, [](TRSBitmap& s, TRSBitmap& d) {
            RotateNearestTo(s, d, clYellow, nullptr, nullptr, 30);
        }));
        // For the 67 x 53 source the arguments are 3, 2, 62 and 52. Column 3 lies inside the first
        // byte of a 1-bit row, and the rows start below the top of the image.
        ops.push_back(InPlace("Negative", f, [](TRSBitmap& b) {
            NegativeBitmap(b, 3, 2, b.Width() - 5, b.Height() - 1,
                           TRSChannels{TRSChannel::rscRed, TRSChannel::rscBlue}, nullptr, nullptr);
        }));
    }
    // The 24-bit and the 8-bit rotator are separate functions, so both are run, with turns of
    // opposite sign and neither at a right angle.
    for (TRSAntialiasMode m : {TRSAntialiasMode::rsrBilinear, TRSAntialiasMode::rsrBicubic}) {
        ops.push_back(Into("Antialiased" + std::to_string(int(m)), rs24RGB, [m](TRSBitmap& s, TRSBitmap& d) {
            RotateAntialiased24To(s, d, clRed, nullptr, nullptr, m, 31.5);
        }));
        ops.push_back(Into("Antialiased" + std::to_string(int(m)), rs8g,
                           [m](TRSBitmap& s, TRSBitmap& d) { RotateAntialiased8To(s, d, 77, m, -12.25); }));
    }
    // Two right angles, one each way, and one oblique angle.
    for (double a : {90.0, -90.0, 33.0})
        ops.push_back(InPlace("Bits" + std::to_string(int(a)), rs1g, [a](TRSBitmap& b) {
            TProgressRec p;
            RotateBitmapBits(b, true, p, a);
        }));
    ops.push_back(InPlace("Bytes21", rs8g, [](TRSBitmap& b) { RotateBitmapBytes(b, 9, 21); }));
    // Odd 1-bit sizes: partial bytes on both sides of the turn.
    for (auto [w, h] : {std::pair{9, 17}, std::pair{17, 9}, std::pair{8, 8}, std::pair{1, 13}})
        ops.push_back({"QuarterBits_" + std::to_string(w) + "x" + std::to_string(h), [w = w, h = h] {
                           // A row of 9 pixels uses one bit of its second byte, and 17 pixels one
                           // bit of the third. The 8 x 8 image has no partial byte. The 1 x 13
                           // image turns into a single row of 13 pixels, fewer rows than bands.
                           auto s = Source(rs1g, 8, w, h);
                           TRSBitmap cw, ccw;
                           RotateQuarter(*s, cw, true);
                           RotateQuarter(*s, ccw, false);
                           // Both turns share one outcome, so a byte index in a failure message
                           // counts through the clockwise image first and then on into the other.
                           TOutcome o;
                           AddImage(o, cw);
                           AddImage(o, ccw);
                           return o;
                       }});

    // ---- blur ----
    for (TRSPixelFormat f : {rs8g, rs24RGB})
        ops.push_back(InPlace("Blur", f, [](TRSBitmap& b) { BlurBitmap(b, nullptr, nullptr, 2.5); }));
    ops.push_back(InPlace("BlurGrayRect", rs8g, [](TRSBitmap& b) { BlurGrayRect(b, 5, 3, 50, 40, 3.0); }));

    // ---- resampling ----
    for (auto [w2, h2] : {std::pair{150, 97}, std::pair{30, 20}}) {
        // Against the 67 x 53 source, 150 x 97 enlarges on both sides and 30 x 20 shrinks on both,
        // so each resampler in this loop works in both directions.
        const std::string size = std::to_string(w2) + "x" + std::to_string(h2);
        for (TRSPixelFormat f : {rs24RGB, rs8g, rs16g})
            ops.push_back(Into("FastLinear" + size, f, [f, w2 = w2, h2 = h2](TRSBitmap& s, TRSBitmap& d) {
                ASSERT_TRUE(d.Allocate(w2, h2, f));
                // Exactly one of the three tests holds for each format in the loop, as each
                // function handles one pixel layout.
                if (f == rs24RGB)
                    ResampleFastLinear24(s, d);
                if (f == rs8g)
                    ResampleFastLinear8(s, d);
                if (f == rs16g)
                    ResampleFastLinear16(s, d);
            }));
        for (bool bicubic : {false, true}) {
            for (TRSPixelFormat f : {rs24RGB, rs8g, rs32RGB})
                ops.push_back(Into("Area" + std::to_string(bicubic) + "_" + size, f,
                                   [f, w2 = w2, h2 = h2, bicubic](TRSBitmap& s, TRSBitmap& d) {
                                       ASSERT_TRUE(d.Allocate(w2, h2, f));
                                       // An alpha channel brings in the alpha rule of enlargements.
                                       std::unique_ptr<TRSBitmap> a;
                                       // For the other formats the pointer stays null and the
                                       // resampler is called without an alpha channel. The channel
                                       // has the size of the source, not of the target, and lives
                                       // until the call has returned.
                                       if (f == rs24RGB)
                                           a = Source(rs8g, 99, s.Width(), s.Height());
                                       ResampleAreaInterpolated8(s, d, a.get(), nullptr, nullptr, bicubic);
                                   }));
            for (TRSPixelFormat f : {rs16g, rs48RGB})
                ops.push_back(Into("Area16_" + std::to_string(bicubic) + "_" + size, f,
                                   [f, w2 = w2, h2 = h2, bicubic](TRSBitmap& s, TRSBitmap& d) {
                                       ASSERT_TRUE(d.Allocate(w2, h2, f));
                                       ResampleAreaInterpolated16(s, d, bicubic);
                                   }));
        }
        for (TResampleFilter fl : {TResampleFilter::rfLanczos3, TResampleFilter::rfTriangle})
            for (TRSPixelFormat f : {rs24RGB, rs8g, rs16g, rs1g})
                ops.push_back(Into("Kernel" + std::to_string(int(fl)) + "_" + "_" + size, f,
                                   [f, w2 = w2, h2 = h2, fl](TRSBitmap& s, TRSBitmap& d) {
                                       // Sources in rs1g get an rs24RGB target, while the other
                                       // formats are resampled into their own.
                                       ASSERT_TRUE(d.Allocate(w2, h2, f == rs1g ? rs24RGB : f));
                                       ResampleBitmap(s, d, fl);
                                   }));
        for (bool white : {false, true}) {
            ops.push_back(Into("ProjectRGB" + std::to_string(white) + "_" + size, rs24RGB,
                               [white, w2 = w2, h2 = h2](TRSBitmap& s, TRSBitmap& d) {
                                   // The target is 1-bit although the source is rs24RGB, so this
                                   // reduction and the resizing happen in one call.
                                   ASSERT_TRUE(d.Allocate(w2, h2, rs1g));
                                   ProjectRGBToBW(s, d, white);
                               }));
            ops.push_back(Into("ProjectBW" + std::to_string(white) + "_" + size, rs1g,
                               [white, w2 = w2, h2 = h2](TRSBitmap& s, TRSBitmap& d) {
                                   ASSERT_TRUE(d.Allocate(w2, h2, rs1g));
                                   ProjectBWBitmap(s, d, white);
                               }));
        }
        ops.push_back(Into("BWToGray" + size, rs1g, [w2 = w2, h2 = h2](TRSBitmap& s, TRSBitmap& d) {
            ASSERT_TRUE(d.Allocate(w2, h2, rs24RGB));
            ResampleBWToGray(s, d);
        }));
    }
    ops.push_back(Into("ShrinkBWToGray", rs1g, [](TRSBitmap& s, TRSBitmap& d) {
        // The source rectangle starts at column 3, inside a byte, and the target has its own size
        // of 23 x 19.
        ASSERT_TRUE(d.Allocate(23, 19, rs24RGB));
        ShrinkBWToGray(s, 3, 2, 60, 50, d);
    }));
    // Only the columns and rows of a rectangle are resampled; the rest of the target stays.
    ops.push_back(Into("FastLinearRect", rs8g, [](TRSBitmap& s, TRSBitmap& d) {
        ASSERT_TRUE(d.Allocate(120, 90, rs8g));
        // The whole target is compared, including what lies outside the rectangle. Known pixels
        // there make a stray write by one band visible, and without them the untouched part could
        // differ from run to run.
        FillPixels(d, 4);
        const TRect r(20, 10, 70, 60);
        ResampleFastLinear8(s, d, &r);
    }));
    ops.push_back(Into("KernelRect", rs8g, [](TRSBitmap& s, TRSBitmap& d) {
        ASSERT_TRUE(d.Allocate(120, 90, rs8g));
        FillPixels(d, 4);
        const TRect r(20, 10, 70, 60);
        ResampleGrayBitmap(s, d, TResampleFilter::rfLanczos3, &r);
    }));

    // ---- rendering onto rs24RGB, with the display adjustments ----
    for (TRSPixelFormat f : test::kAllFormats)
        for (bool adjusted : {false, true})
            ops.push_back(Into(std::string("Render") + (adjusted ? "Adjusted" : ""), f,
                               [adjusted](TRSBitmap& s, TRSBitmap& d) {
                                   ASSERT_TRUE(d.Allocate(90, 70, rs24RGB));
                                   // Pixels already in the target can take part in the result or
                                   // stay as they are, so they have to be the same in every run.
                                   FillPixels(d, 6);
                                   if (adjusted) {
                                       s.SetContrast(20);
                                       s.SetChannelOffset(1, 30);
                                       // Samples in rs32f lie around 0 to 1, so they need limits
                                       // on that scale. The other formats share 20 and 30000,
                                       // where 30000 is within the range of 16-bit samples but far
                                       // above that of 8-bit ones.
                                       s.SetBlackValue(s.PixelFormat() == rs32f ? 0.1 : 20);
                                       s.SetWhiteValue(s.PixelFormat() == rs32f ? 0.8 : 30000);
                                       s.AdjustmentsMask()->SetRectangle(10, 5, 40, 45, 255);
                                   }
                                   s.RenderToTRSBitmapEx(&d, 3, 4, 80, 61, 2, 1, 60, 50, true, 200,
                                                         TResampleFilter::rfNone,
                                                         TRSRenderOperation::rslNormal, adjusted ? 0.7 : 1.0);
                               }));
    return ops;
}

// The first index at which two byte runs differ, for the failure message.
std::string FirstDifference(const TOutcome& A, const TOutcome& B) {
    // The checks go from text to sizes to bytes. Equal sizes must be settled before the loop,
    // which uses one index for both runs. The text is cut to 200 characters only in the message,
    // so a later difference is still found but not shown.
    if (A.Text != B.Text)
        return "text \"" + A.Text.substr(0, 200) + "\" vs \"" + B.Text.substr(0, 200) + "\"";
    if (A.Bytes.size() != B.Bytes.size())
        return "sizes " + std::to_string(A.Bytes.size()) + " vs " + std::to_string(B.Bytes.size());
    for (size_t i = 0; i < A.Bytes.size(); ++i)
        if (A.Bytes[i] != B.Bytes[i])
            return "byte " + std::to_string(i) + ": " + std::to_string(A.Bytes[i]) + " vs " +
                   std::to_string(B.Bytes[i]);
    // An empty string means that the outcomes are equal, which is what the test expects.
    return "";
}

// The list is built at the first call and kept, so it is ready whenever the suite asks for its
// size, and an index means the same operation in the test body and in the name function.
const std::vector<TOp>& Ops() {
    static const std::vector<TOp> ops = AllOps();
    return ops;
}

// The parameter is an index into Ops().
class EngineBands : public ::testing::TestWithParam<size_t> {};

TEST_P(EngineBands, SamePixelsForOneToEightBandsAndInFileStorage) {
    // Done before the reference run, so that all runs work with the same conversion in place.
    InstallPixelFormatConversion();
    const TOp& op = Ops()[GetParam()];
    TOutcome ref;
    {
        // The reference is the plainest case, one band in memory. The block ends the environment
        // before the next one is made.
        TRunEnv env(1, false);
        ref = op.Run();
    }
    // An operation that records nothing would agree with itself in every run and pass without
    // testing anything.
    ASSERT_FALSE(ref.Text.empty() && ref.Bytes.empty());
    for (int32_t bands = 2; bands <= 8; ++bands) {
        // The environment must exist before Run is called, because the source is allocated inside
        // it. EXPECT_EQ lets the remaining band counts run after a failure.
        TRunEnv env(bands, false);
        EXPECT_EQ(FirstDifference(op.Run(), ref), "") << bands << " bands";
    }
    // One band in file storage differs from the reference by storage alone, and eight bands add
    // the split, so a failure of only the second points to the bands. With these, each operation
    // runs ten times.
    for (int32_t bands : {1, 8}) {
        TRunEnv env(bands, true);
        EXPECT_EQ(FirstDifference(op.Run(), ref), "") << "file storage, " << bands << " bands";
    }
}

// The end of the range is excluded, so the indexes go from 0 to the size less one.
INSTANTIATE_TEST_SUITE_P(EveryOperation, EngineBands, ::testing::Range<size_t>(0, Ops().size()),
                         [](const ::testing::TestParamInfo<size_t>& i) {
                             // A copy is changed, as the list itself is constant. Test names may
                             // hold only letters, digits and underscores, so the minus sign in
                             // "Bits-90" becomes an underscore, which still differs from "Bits90".
                             std::string n = Ops()[i.param].Name;
                             for (char& c : n)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return n;
                         });

} // namespace engine_bands_test
} // namespace rs
