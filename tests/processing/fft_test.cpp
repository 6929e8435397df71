// The Fourier transform: sizes, the centred spectrum, the round trip, the pass filters,
// zones and the component's methods (undo, nearest-neighbour shrink).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "proc_test_util.h"
#include "rastrumio.h"
#include "rscodecs_register.h"
#include "rsfft.h"
#include "rspixelrows.h"
#include "rsstartup.h"

namespace rs {
namespace fft_test {

using test::Bytes;
using test::MakeImage;

// The tests build small bitmaps, pass them to TRSFtImage::BuildFT, and then either read single
// coefficients through GetComplexImage or turn the spectrum back into pixels with BuildBitmap. A
// padded transform is square, with the image placed in its middle and the zero frequency at (n/2,
// n/2). Inverse results are compared with the source to within one level, while untouched or
// cleared coefficients are compared exactly. The later tests drive the same transform through
// TRastrumProc, where undo and the attached bitmap come in, and on a decoded photograph.
std::unique_ptr<TRSBitmap> Flat(int32_t W, int32_t H, uint8_t V) {
    auto b = std::make_unique<TRSBitmap>();
    b->Allocate(W, H, TRSPixelFormat::rs24RGB);
    // Filling W * 3 bytes gives all three channels the same value, so the image is grey. Going
    // through GetScanLine for each row avoids assuming anything about row padding or row order.
    for (int32_t y = 0; y < H; ++y)
        std::memset(b->GetScanLine(y), V, static_cast<size_t>(W) * 3);
    return b;
}

// Both pointers are dereferenced unchecked, so a caller must know that the plane exists for the
// type of transform it built.
float Mag(const float* re, const float* im) {
    return std::sqrt(*re * *re + *im * *im);
}

TEST(FourierTransform, Sizes) {
    // n is the smallest power of two that holds the longer side, and the offsets centre the image
    // with the half rounded down. For 129 x 1, n is 256, ox = (256 - 129) / 2 = 63 and oy = (256 -
    // 1) / 2 = 127.
    struct Case {
        int32_t w, h, n, ox, oy;
    } cases[] = {{100, 60, 128, 14, 34}, {128, 128, 128, 0, 0}, {129, 1, 256, 63, 127}, {1, 1, 1, 0, 0}};
    for (const Case& c : cases) {
        int32_t n = 0;
        TRSFtImage::CalcFFTImageSize(c.w, c.h, n);
        EXPECT_EQ(n, c.n);
        auto img = MakeImage(c.w, c.h, TRSPixelFormat::rs24RGB, 1);
        TRSFtImage ft;
        ft.BuildFT(*img, TRSFtImageType::rsitGrayscale);
        EXPECT_EQ(ft.ComplexWidth(), c.n);
        EXPECT_EQ(ft.OX(), c.ox);
        EXPECT_EQ(ft.OY(), c.oy);
    }
    // The longer side becomes a third of itself but at least 128, and the other side keeps the
    // ratio, truncated. 900 gives 300; 300 would give 100, so it becomes 128 and 200 becomes 200 *
    // 128 / 300 = 85.
    struct Suit {
        int32_t w, h, nw, nh;
    } suits[] = {{300, 200, 128, 85}, {900, 600, 300, 200}, {200, 300, 85, 128}};
    for (const Suit& s : suits) {
        int32_t nw = 0, nh = 0;
        TRSFtImage::CalcSuitableSourceSize(s.w, s.h, nw, nh);
        EXPECT_EQ(nw, s.nw);
        EXPECT_EQ(nh, s.nh);
    }
}

TEST(FourierTransform, UniformGreyHasOnlyTheCentre) {
    for (TRSFtImageType t : {TRSFtImageType::rsitGrayscale, TRSFtImageType::rsitRGB}) {
        // The level 137 does not appear in the expected magnitude: the centre must come out as 64
        // whatever the grey.
        auto img = Flat(64, 64, 137);
        TRSFtImage ft;
        ft.BuildFT(*img, t);
        ASSERT_EQ(ft.ComplexWidth(), 64);
        float centre = 0, others = 0;
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 64; ++x) {
                const TRSComplexColor c = ft.GetComplexImage(x, y);
                // Which pointers are usable depends on the transform type. Green stands for the
                // three colour planes here; red and blue are not checked.
                const float* re = t == TRSFtImageType::rsitRGB ? c.real_Green : c.real_gray;
                const float* im = t == TRSFtImageType::rsitRGB ? c.imag_Green : c.imag_gray;
                ASSERT_NE(re, nullptr);
                const float m = Mag(re, im);
                if (x == 32 && y == 32)
                    centre = m;
                else
                    others = std::max(others, m);
            }
        // Normalised to 1 and unitary: the sum 4096 / 64.
        EXPECT_NEAR(centre, 64.0f, 1e-3);
        // The other coefficients are zero in theory; the small limit leaves room for float
        // rounding.
        EXPECT_LT(others, 1e-4f);
    }
}

TEST(FourierTransform, RoundTripGivesTheImageBack) {
    struct Case {
        int32_t w, h;
        // The sizes cover no padding (64 x 64), even and odd padding (37 in 64 leaves 27, so the
        // two sides differ), and the smallest transforms of size 1 and 2.
        TRSFtImageType t;
    } cases[] = {{64, 64, TRSFtImageType::rsitRGB},
                 {100, 60, TRSFtImageType::rsitRGB},
                 {37, 5, TRSFtImageType::rsitRGB},
                 {1, 1, TRSFtImageType::rsitRGB},
                 {2, 1, TRSFtImageType::rsitGrayscale}};
    for (const Case& c : cases) {
        auto img = MakeImage(c.w, c.h, TRSPixelFormat::rs24RGB, 42);
        // Black and white pixels too.
        img->SetPixels_rs24RGB(0, 0, TRGB{0, 0, 0});
        // 0 and 255 are the ends of the range, where a slight overshoot of the inverse that
        // wrapped instead of clamping would show as a huge difference. In the 1 x 1 case both
        // writes hit the same pixel and white remains.
        TRGB white;
        white.r = white.g = white.b = 255;
        img->SetPixels_rs24RGB(c.w - 1, c.h - 1, white);
        TRSFtImage ft;
        ft.BuildFT(*img, c.t);
        TRSBitmap back;
        ft.BuildBitmap(back);
        ASSERT_EQ(back.Width(), c.w);
        ASSERT_EQ(back.Height(), c.h);
        ASSERT_EQ(back.PixelFormat(), TRSPixelFormat::rs24RGB);
        const TRSGreyWeights w = TRSGreyWeights::FromSettings();
        int32_t worst = 0;
        for (int32_t y = 0; y < c.h; ++y)
            for (int32_t x = 0; x < c.w; ++x) {
                const TRGB a = img->GetPixels_rs24RGB(x, y), b = back.GetPixels_rs24RGB(x, y);
                if (c.t == TRSFtImageType::rsitRGB) {
                    worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
                } else {
                    // A grey transform cannot return the colours, so the source is first reduced
                    // with the weights from the settings. The result is still rs24RGB, with three
                    // equal channels.
                    worst = std::max(worst, std::abs(w.Grey(a) - b.r));
                    EXPECT_EQ(b.r, b.g);
                    EXPECT_EQ(b.r, b.b);
                }
            }
        EXPECT_LE(worst, 1) << c.w << "x" << c.h;
        // A second inverse reads the same planes (they are not changed).
        TRSBitmap again;
        ft.BuildBitmap(again);
        EXPECT_EQ(Bytes(again), Bytes(back));
    }
}

TEST(FourierTransform, PassFiltersAndZones) {
    auto img = MakeImage(32, 32, TRSPixelFormat::rs24RGB, 5);
    TRSFtImage base;
    base.BuildFT(*img, TRSFtImageType::rsitGrayscale);
    // Flattens the grey plane row by row, real part before imaginary, so the coefficient at (x, y)
    // starts at index 2 * (y * width + x).
    auto planeOf = [](TRSFtImage& f) {
        std::vector<float> v;
        for (int32_t y = 0; y < f.ComplexHeight(); ++y)
            for (int32_t x = 0; x < f.ComplexWidth(); ++x) {
                const TRSComplexColor c = f.GetComplexImage(x, y);
                v.push_back(*c.real_gray);
                v.push_back(*c.imag_gray);
            }
        return v;
    };
    const std::vector<float> orig = planeOf(base);
    auto zeroAt = [](TRSFtImage& f, int32_t x, int32_t y) {
        const TRSComplexColor c = f.GetComplexImage(x, y);
        return *c.real_gray == 0 && *c.imag_gray == 0;
    };
    // Filters that remove nothing leave every coefficient as it was.
    {
        TRSFtImage f;
        f.Assign(base);
        // The centre has distance 0, so a radius of -1 spares even that. The farthest corner is
        // about 22.6 from (16, 16), well inside 100.
        f.HiPass(-1);
        f.LoPass(100);
        EXPECT_EQ(planeOf(f), orig);
    }
    // HiPass 0 removes only the centre; LoPass 0 keeps only the centre.
    {
        TRSFtImage f;
        f.Assign(base);
        f.HiPass(0);
        const std::vector<float> p = planeOf(f);
        int changed = 0;
        for (size_t i = 0; i < p.size(); ++i)
            changed += p[i] != orig[i];
        EXPECT_TRUE(zeroAt(f, 16, 16));
        // One coefficient is two floats, hence at most 2 changes. It is not exactly 2 because the
        // centre's imaginary part may already be 0.
        EXPECT_LE(changed, 2);
        TRSFtImage g;
        g.Assign(base);
        g.LoPass(0);
        int nonzero = 0;
        for (int32_t y = 0; y < 32; ++y)
            for (int32_t x = 0; x < 32; ++x)
                nonzero += !zeroAt(g, x, y);
        EXPECT_EQ(nonzero, 1);
        EXPECT_FALSE(zeroAt(g, 16, 16));
    }
    // Zones are limited to the square; a mask zone follows the mask's pixels.
    {
        TRSFtImage f;
        f.Assign(base);
        // The lower bound is inclusive: row 3 is cleared and row 4 survives. The other bounds lie
        // outside the 32 x 32 square and must be clipped.
        f.ClearZone(-10, -10, 1000, 3, 0, 0);
        for (int32_t x = 0; x < 32; ++x)
            EXPECT_TRUE(zeroAt(f, x, 3));
        EXPECT_FALSE(zeroAt(f, 5, 4));
        TRSMask m;
        m.AllocateBits(32, 32, 1, true);
        m.SetRectangle(20, 20, 22, 21, 1);
        m.SyncRect();
        TRSFtImage g;
        g.Assign(base);
        g.ClearZone(m, 0, 0);
        // Row 21 is the rectangle's last row, so this also checks that its lower bound is
        // inclusive. Column 22, the right bound, is not tested.
        EXPECT_TRUE(zeroAt(g, 21, 21));
        EXPECT_FALSE(zeroAt(g, 23, 21));
        EXPECT_FALSE(zeroAt(g, 19, 20));
    }
    // The low-passed image is smoother: its inverse differs from the original.
    {
        TRSFtImage f;
        f.Assign(base);
        f.LoPass(4);
        TRSBitmap b;
        f.BuildBitmap(b);
        // With an equal size, the byte comparison below speaks about pixel content and not about
        // different dimensions.
        EXPECT_EQ(b.Width(), 32);
        EXPECT_NE(Bytes(b), Bytes(*img));
    }
}

TEST(FourierTransform, SpectrumPicture) {
    // A smooth image: the brightest point of the spectrum is its centre.
    TRSBitmap img;
    img.Allocate(64, 64, TRSPixelFormat::rs24RGB);
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            TRGB c;
            // Values stay between 68 and 188, around a mean near 128, so the zero frequency
            // outweighs every wave in the image.
            c.r = c.g = c.b = static_cast<uint8_t>(128 + 60 * std::sin(x * 0.2) * std::cos(y * 0.15));
            img.SetPixels_rs24RGB(x, y, c);
        }
    TRSFtImage ft;
    ft.BuildFT(img, TRSFtImageType::rsitRGB);
    TRSBitmap pic;
    ft.GetFTImage(pic);
    ASSERT_EQ(pic.Width(), 64);
    ASSERT_EQ(pic.Height(), 64);
    // The brightest coefficient is expected at full level, which for size 64 means pixel (32, 32).
    EXPECT_EQ(pic.GetPixels_rs24RGB(32, 32).g, 255);
}

TEST(FourierTransform, ThroughTheComponent) {
    test::TConversionInstalled conv;
    TComponent owner;
    TRastrumProc proc(&owner);
    auto img = MakeImage(200, 100, TRSPixelFormat::rs24RGB, 6);
    const auto orig = Bytes(*img);
    proc.SetAttachedRSBitmap(img.get());
    // A 64 x 32 nearest-neighbour copy is transformed.
    auto ft = proc.FTCreateImage(TRSFtImageType::rsitRGB, 64, -1);
    ASSERT_NE(ft, nullptr);
    EXPECT_EQ(ft->ComplexWidth(), 64);
    EXPECT_EQ(ft->OrigBitmapWidth(), 64);
    EXPECT_EQ(ft->OrigBitmapHeight(), 32);
    // Creating the transform only reads the attached bitmap, so neither its pixels nor the undo
    // list may change.
    EXPECT_EQ(Bytes(*img), orig);
    EXPECT_EQ(proc.UndoCount(), 0);
    // The inverse replaces the attached image at the size that was transformed, without padding,
    // and records one undo step.
    proc.FTConvertFrom(*ft);
    EXPECT_EQ(img->Width(), 64);
    EXPECT_EQ(img->Height(), 32);
    ASSERT_EQ(proc.UndoCount(), 1);
    // Undo brings back the old size as well as the pixels, so the next part starts from the
    // original 200 x 100 image.
    proc.Undo(false);
    EXPECT_EQ(img->Width(), 200);
    EXPECT_EQ(Bytes(*img), orig);

    // The whole image (both sizes negative), back unchanged within one level.
    auto whole = proc.FTCreateImage(TRSFtImageType::rsitRGB, -1, -1);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->ComplexWidth(), 256);
    proc.FTConvertFrom(*whole);
    // This must stop the test on failure, because the loop below indexes orig by the size of the
    // new image.
    ASSERT_EQ(img->Width(), 200);
    const auto after = Bytes(*img);
    int32_t worst = 0;
    for (size_t i = 0; i < after.size(); ++i)
        worst = std::max(worst, std::abs(after[i] - orig[i]));
    EXPECT_LE(worst, 1);
    // The displayed spectrum is the whole padded square, so the width becomes 256 and not 200.
    proc.FTDisplayFrom(*whole);
    EXPECT_EQ(img->Width(), 256);

    // Without a convertible image nothing is made.
    auto grey = MakeImage(10, 10, TRSPixelFormat::rs8g, 1);
    auto p2 = TRastrumProc::CreateFromBitmap(grey.get());
    // With automatic conversion off, the 8-bit grey image is not accepted and the result is null,
    // which callers have to check for.
    p2->SetAutoConvertFormat(false);
    EXPECT_EQ(p2->FTCreateImage(TRSFtImageType::rsitRGB, -1, -1), nullptr);
}

TEST(FourierTransform, RealPhotoRoundTrip) {
    // A photograph (227 x 149, FFTN 256): colour and grey round trips within one level.
    RegisterCodecsUnits();
    TRSStaticUnitsScope started;
    TRSBitmap photo;
    {
        // The loader lives only in this block; photo is declared outside because the rest of the
        // test works on it.
        TRastrumIO io;
        io.SetAttachedRSBitmap(&photo);
        ASSERT_TRUE(io.LoadFromFile(std::string(RS_TEST_DATA) + "/processing/photo_testorig.jpg", 0));
    }
    ASSERT_EQ(photo.Width(), 227);
    ASSERT_EQ(photo.PixelFormat(), TRSPixelFormat::rs24RGB);
    const TRSGreyWeights w = TRSGreyWeights::FromSettings();
    for (TRSFtImageType t : {TRSFtImageType::rsitRGB, TRSFtImageType::rsitGrayscale}) {
        TRSFtImage ft;
        ft.BuildFT(photo, t);
        ASSERT_EQ(ft.ComplexWidth(), 256);
        TRSBitmap back;
        ft.BuildBitmap(back);
        int32_t worst = 0;
        int64_t off = 0;
        for (int32_t y = 0; y < photo.Height(); ++y)
            for (int32_t x = 0; x < photo.Width(); ++x) {
                const TRGB a = photo.GetPixels_rs24RGB(x, y), b = back.GetPixels_rs24RGB(x, y);
                // The colour error is the worst of the three channels. For grey one channel is
                // enough, since the inverse writes them equal.
                const int32_t d =
                    t == TRSFtImageType::rsitRGB
                        ? std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)})
                        : std::abs(w.Grey(a) - b.g);
                worst = std::max(worst, d);
                off += d != 0;
            }
        EXPECT_LE(worst, 1);
        // Integer division: 227 * 149 / 100 = 338, so at most 337 pixels may differ. This catches
        // a general drift of one level that the limit on worst would let through.
        EXPECT_LT(off, photo.Width() * photo.Height() / 100) << "more than 1% of the pixels off by one";
        // The spectrum of a photograph is brightest at its centre.
        TRSBitmap pic;
        ft.GetFTImage(pic);
        EXPECT_EQ(pic.GetPixels_rs24RGB(128, 128).g, 255);
    }
}

} // namespace fft_test
} // namespace rs
