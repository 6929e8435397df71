// The imaging layer's bitmap source, format converter and scaler: every palette type and
// dither gives valid indices into a palette of the promised size, dithering keeps the mean
// level, the caller's bitmap stays as it was, and each scaler mode is exactly our
// resampler's kernel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "codecs_started.h"
#include "rsimagingsource.h"
#include "rsresample.h"
#include "rsxbitmaps.h"

namespace rs {
namespace imagingsource_test {

using namespace rs::test;

// Each test builds small synthetic bitmaps with MakeRamp or MakeFlat, runs one of the imaging
// classes over them, and compares results as byte vectors taken by Rows. The converter is
// configured first (palette type, dither, custom palette) and Convert then writes a separate
// destination. The wrapper only presents a bitmap, optionally with a separate alpha bitmap,
// through size, layout, palette and pixel copies. The scaler is held byte for byte to
// ResampleBitmap run on an equivalent reference. Refusals are checked as closely as successes, so
// destinations and buffers are filled with known values beforehand.
class ImagingSource : public CodecsStarted {};

// A colour ramp of W x H with many distinct colours and, with Alpha, a transparency ramp.
void MakeRamp(TRSBitmap& B, int32_t W, int32_t H, bool Alpha) {
    // A fatal assertion in a void helper leaves only the helper, so after a failed allocation the
    // calling test still runs on.
    ASSERT_TRUE(B.Allocate(W, H, TRSPixelFormat::rs24RGB));
    for (int32_t y = 0; y < H; ++y) {
        auto* row = static_cast<TRGB*>(B.GetScanLine(y));
        // Both dimensions must be at least 2, because the ramps divide by W - 1 and H - 1. With W
        // = 67 the first component runs from 0 at x = 0 to 255 at x = 66, while the third wraps at
        // 256 and so gives sharp jumps as well as smooth slopes.
        for (int32_t x = 0; x < W; ++x)
            row[x] = TRGB{static_cast<uint8_t>(x * 255 / (W - 1)), static_cast<uint8_t>(y * 255 / (H - 1)),
                          static_cast<uint8_t>((x * 7 + y * 13) & 255)};
    }
    if (Alpha) {
        // Asking for the channel is what creates it; the allocation above makes a plain 24-bit
        // bitmap.
        TRSBitmap* a = B.AlphaChannel();
        // Alpha is constant along a row, from 0 in the top row to 255 in the bottom one.
        for (int32_t y = 0; y < H; ++y)
            std::memset(a->GetScanLine(y), y * 255 / (H - 1), static_cast<size_t>(W));
    }
}

void MakeFlat(TRSBitmap& B, int32_t W, int32_t H, TRGB C) {
    ASSERT_TRUE(B.Allocate(W, H, TRSPixelFormat::rs24RGB));
    for (int32_t y = 0; y < H; ++y) {
        auto* row = static_cast<TRGB*>(B.GetScanLine(y));
        for (int32_t x = 0; x < W; ++x)
            row[x] = C;
    }
}

// Copies only the bytes that hold pixels, so padding at the end of a scan line cannot make equal
// images differ. Unused low bits in the last byte of a 1-bit row are still included.
std::vector<uint8_t> Rows(TRSBitmap& B) {
    std::vector<uint8_t> v;
    // Rounds a row up to whole bytes: 20 pixels of 1 bit give (20 + 7) / 8 = 3, and 67 pixels of
    // 24 bits give 201. The 64-bit product keeps wide bitmaps from overflowing.
    const size_t n = static_cast<size_t>((static_cast<int64_t>(B.Width()) * B.BitCount() + 7) / 8);
    for (int32_t y = 0; y < B.Height(); ++y) {
        const auto* r = static_cast<const uint8_t*>(B.GetScanLine(y));
        v.insert(v.end(), r, r + n);
    }
    return v;
}

// The palette size each type promises (type 1 on an image of more than 256 colours: 256).
struct TPaletteCase {
    uint32_t Type;
    // The exact number of entries expected, which the tests also require to be distinct.
    int32_t Size;
    // Set where every entry must have equal red, green and blue; the black and white palette
    // counts as one of these.
    bool Grey;
};
const TPaletteCase kPalettes[] = {{1, 256, false}, {2, 2, true},    {3, 8, false},   {4, 27, false},
                                  {5, 64, false},  {6, 125, false}, {7, 216, false}, {8, 252, false},
                                  {9, 256, false}, {10, 4, true},   {11, 16, true},  {12, 256, true}};

TEST_F(ImagingSource, EveryPaletteTypeAndDitherGivesValidIndicesAndThePromisedSize) {
    TRSBitmap src;
    // The 67 x 41 ramp has 2,747 distinct colours, since no two columns share a first component
    // and no two rows a second. The palette computed from the image therefore has enough colours
    // to fill all 256 entries.
    MakeRamp(src, 67, 41, true);
    for (const TPaletteCase& c : kPalettes)
        for (uint32_t dither = 0; dither <= 8; ++dither) {
            SCOPED_TRACE("palette type " + std::to_string(c.Type) + ", dither " + std::to_string(dither));
            TRSWICFormatConverter conv;
            conv.SetPaletteType(c.Type);
            conv.SetDitherType(dither);
            TRSBitmap dst;
            ASSERT_TRUE(conv.Convert(src, dst, TRSPixelFormat::rs8p, false));
            ASSERT_EQ(dst.PixelFormat(), TRSPixelFormat::rs8p);
            ASSERT_EQ(dst.Width(), 67);
            ASSERT_EQ(dst.Height(), 41);
            EXPECT_EQ(dst.PaletteUsed(), c.Size);
            EXPECT_FALSE(dst.HasAlphaChannel());
            // Packing each entry into one integer lets the set drop duplicates, so a set as large
            // as the palette proves that no entry is repeated.
            std::set<uint32_t> entries;
            for (int32_t i = 0; i < dst.PaletteUsed(); ++i) {
                const TRGB e = dst.GetPalette(i);
                entries.insert(e.r << 16 | e.g << 8 | e.b);
                if (c.Grey) {
                    EXPECT_TRUE(e.r == e.g && e.g == e.b) << i;
                }
            }
            EXPECT_EQ(static_cast<int32_t>(entries.size()), c.Size) << "palette entries are distinct";
            // Checks against the used count rather than 256, because an index beyond the used
            // entries would still fit in a byte.
            for (uint8_t v : Rows(dst))
                ASSERT_LT(v, dst.PaletteUsed());
        }
}

TEST_F(ImagingSource, FixedPalettesSpanBlackToWhite) {
    TRSBitmap src;
    // An all-black source shows that the fixed palettes do not depend on the image: white must
    // still be the last entry.
    MakeFlat(src, 4, 4, TRGB{0, 0, 0});
    for (const TPaletteCase& c : kPalettes) {
        // Type 1 is derived from the image, and a flat black one offers neither 256 colours nor
        // white.
        if (c.Type == 1)
            continue;
        SCOPED_TRACE(c.Type);
        TRSWICFormatConverter conv;
        conv.SetPaletteType(c.Type);
        std::vector<TRGB> pal;
        ASSERT_TRUE(conv.PaletteFor(src, pal));
        ASSERT_EQ(static_cast<int32_t>(pal.size()), c.Size);
        EXPECT_EQ(pal.front(), (TRGB{0, 0, 0}));
        EXPECT_EQ(pal.back(), (TRGB{255, 255, 255}));
    }
}

TEST_F(ImagingSource, OptimalPaletteOfAFewColoursIsThoseColours) {
    TRSBitmap src;
    MakeFlat(src, 8, 8, TRGB{10, 20, 30});
    // One pixel in 64 has the second colour, so a palette builder that ignored rare colours would
    // fail here.
    static_cast<TRGB*>(src.GetScanLine(3))[5] = TRGB{200, 100, 50};
    // No palette type or dither is set, so this test also relies on the converter's defaults
    // giving an image-derived palette and exact colours.
    TRSWICFormatConverter conv;
    TRSBitmap dst;
    ASSERT_TRUE(conv.Convert(src, dst, TRSPixelFormat::rs8p, false));
    ASSERT_EQ(dst.PaletteUsed(), 2);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            // The order of the two entries is left open: each index is looked up in the palette
            // and the colour compared, not the index itself.
            const uint8_t i = static_cast<const uint8_t*>(dst.GetScanLine(y))[x];
            EXPECT_EQ(dst.GetPalette(i), static_cast<TRGB*>(src.GetScanLine(y))[x]);
        }
}

// A flat level between two palette entries: without dither every pixel takes the nearest
// entry; each matrix and the error diffusion mix the two so the mean stays near the level
// (within the matrix's own granularity: a cell of N thresholds shows N + 1 levels).
TEST_F(ImagingSource, DitheringKeepsTheMeanLevel) {
    struct TLevel {
        uint8_t Level;
        uint32_t PaletteType;
    };
    // The 64, 128 and 191 levels use the two-entry palette, where mixing is coarsest; the other
    // two try four greys and eight colours.
    const TLevel levels[] = {{64, 2}, {128, 2}, {191, 2}, {100, 10}, {40, 3}};
    // Thresholds of each dither type's cell (error diffusion: none, it carries the error).
    const double kCells[] = {1, 16, 64, 256, 16, 64, 8, 32, 0};
    for (const TLevel& l : levels)
        for (uint32_t dither = 0; dither <= 8; ++dither) {
            SCOPED_TRACE("level " + std::to_string(l.Level) + ", palette " + std::to_string(l.PaletteType) +
                         ", dither " + std::to_string(dither));
            TRSBitmap src;
            MakeFlat(src, 64, 64, TRGB{l.Level, l.Level, l.Level});
            TRSWICFormatConverter conv;
            conv.SetPaletteType(l.PaletteType);
            conv.SetDitherType(dither);
            TRSBitmap dst;
            ASSERT_TRUE(conv.Convert(src, dst, TRSPixelFormat::rs8p, false));
            double sum = 0;
            std::set<uint8_t> used;
            for (int32_t y = 0; y < 64; ++y)
                for (int32_t x = 0; x < 64; ++x) {
                    const uint8_t i = static_cast<const uint8_t*>(dst.GetScanLine(y))[x];
                    used.insert(i);
                    // One component is enough for the mean because the source level is the same in
                    // all three.
                    sum += dst.GetPalette(i).r;
                }
            const double mean = sum / (64 * 64);
            if (dither == 0) {
                EXPECT_EQ(used.size(), 1u);
            } else {
                EXPECT_GE(used.size(), 2u);
                // A cell of 16 thresholds allows 255 / 16, about 15.9 levels of error, and one of
                // 8 allows about 31.9. For 64 or 256 thresholds and for error diffusion the result
                // is below 4, so the floor of 4 in the next line decides.
                const double tolerance = kCells[dither] > 0 ? 255.0 / kCells[dither] : 2.0;
                EXPECT_NEAR(mean, l.Level, std::max(tolerance, 4.0));
            }
        }
}

TEST_F(ImagingSource, OneBitTargetsMapOntoBlackAndWhite) {
    TRSBitmap src;
    // Level 128 is 127 away from white and 128 from black, so the undithered result has a single
    // right answer while dithering must give about half of each.
    MakeFlat(src, 32, 32, TRGB{128, 128, 128});
    for (uint32_t dither : {0u, 2u, 8u}) {
        SCOPED_TRACE(dither);
        TRSWICFormatConverter conv;
        conv.SetDitherType(dither);
        TRSBitmap dst;
        ASSERT_TRUE(conv.Convert(src, dst, TRSPixelFormat::rs1g, false));
        ASSERT_EQ(dst.PixelFormat(), TRSPixelFormat::rs1g);
        int32_t white = 0;
        for (int32_t y = 0; y < 32; ++y)
            for (int32_t x = 0; x < 32; ++x)
                white += dst.GetPixels_rs1g(x, y) ? 1 : 0;
        // Of 1,024 pixels, a share of 128 / 255 is about 514 white ones, well inside the accepted
        // 480 to 544.
        if (dither == 0)
            EXPECT_EQ(white, 32 * 32); // 128 is nearer white than black
        else
            EXPECT_NEAR(white, 32 * 32 / 2, 32);
    }
}

TEST_F(ImagingSource, CustomPaletteGivesIndicesIntoItAndIsCopied) {
    TRSBitmap src;
    MakeRamp(src, 40, 30, true);
    // The entries are in no brightness order and black comes last, so a converter that sorted them
    // or assumed black at index 0 would be noticed.
    const std::vector<TRGB> pal = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}, {0, 0, 0}};
    for (uint32_t dither : {0u, 1u, 8u}) {
        TRSWICFormatConverter conv;
        // Type 0 selects the palette given through SetPalette; without one the conversion is
        // refused, as the next test shows.
        conv.SetPaletteType(0);
        conv.SetDitherType(dither);
        conv.SetPalette(pal);
        TRSBitmap dst;
        ASSERT_TRUE(conv.Convert(src, dst, TRSPixelFormat::rs8p, false));
        ASSERT_EQ(dst.PaletteUsed(), 5);
        for (int32_t i = 0; i < 5; ++i)
            EXPECT_EQ(dst.GetPalette(i), pal[static_cast<size_t>(i)]);
        for (uint8_t v : Rows(dst))
            ASSERT_LT(v, 5);
    }
}

TEST_F(ImagingSource, RefusedSetupsLeaveTheDestination) {
    TRSBitmap src;
    MakeRamp(src, 16, 16, false);
    TRSBitmap dst;
    // The destination starts as a recognisable 3 x 3 image and is shared by all the cases, so its
    // size, format and first pixel reveal any write by a refused or check-only call.
    MakeFlat(dst, 3, 3, TRGB{1, 2, 3});
    struct TCase {
        const char* Name;
        uint32_t PaletteType;
        uint32_t DitherType;
        bool ClearPalette;
        // With this set Convert only answers whether the setup would work; even a true answer must
        // leave the destination alone.
        bool CheckOnly;
        bool Result;
    };
    const TCase cases[] = {
        {"custom without palette", 0, 0, true, false, false},
        {"unknown palette type", 13, 0, false, false, false},
        {"unknown dither type", 1, 9, false, false, false},
        {"check only, valid", 7, 8, false, true, true},
        {"check only, invalid", 0, 0, true, true, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRSWICFormatConverter conv;
        conv.SetPaletteType(c.PaletteType);
        conv.SetDitherType(c.DitherType);
        // The cases with an unknown type still get a one-entry palette, so they are refused for
        // the number and not for a missing palette.
        if (!c.ClearPalette)
            conv.SetPalette(std::vector<TRGB>{{1, 1, 1}});
        else
            conv.SetPalette({});
        EXPECT_EQ(conv.Convert(src, dst, TRSPixelFormat::rs8p, c.CheckOnly), c.Result);
        EXPECT_EQ(dst.Width(), 3);
        EXPECT_EQ(dst.PixelFormat(), TRSPixelFormat::rs24RGB);
        EXPECT_EQ(static_cast<TRGB*>(dst.GetScanLine(0))[0], (TRGB{1, 2, 3}));
    }
    TRSWICFormatConverter conv;
    // An unsupported target format raises, unlike a bad palette or dither setup, which returns
    // false. Callers have to handle both.
    for (TRSPixelFormat f : {TRSPixelFormat::rs32RGB, TRSPixelFormat::rs32f, TRSPixelFormat::rsCIELab}) {
        try {
            conv.Convert(src, dst, f, false);
            ADD_FAILURE() << "no exception for " << static_cast<int>(f);
        } catch (const ERSException& e) {
            EXPECT_STREQ(e.what(), "Unsupported pixel format");
        }
    }
    // An empty source is an ordinary refusal: false and no exception.
    TRSBitmap empty;
    EXPECT_FALSE(conv.Convert(empty, dst, TRSPixelFormat::rs8p, false));
}

TEST_F(ImagingSource, ConversionLeavesTheSourceAndDropsItsAlpha) {
    TRSBitmap src;
    MakeRamp(src, 20, 10, true);
    // Colour and alpha are saved separately because Rows reads only the bitmap's own scan lines,
    // not its alpha channel.
    const std::vector<uint8_t> before = Rows(src);
    const std::vector<uint8_t> alphaBefore = Rows(*src.AlphaChannel());
    for (TRSPixelFormat f :
         {TRSPixelFormat::rs8p, TRSPixelFormat::rs1g, TRSPixelFormat::rs8g, TRSPixelFormat::rs16g,
          TRSPixelFormat::rs24RGB, TRSPixelFormat::rsCMYK, TRSPixelFormat::rs48RGB}) {
        SCOPED_TRACE(static_cast<int>(f));
        TRSWICFormatConverter conv;
        conv.SetDitherType(8);
        TRSBitmap dst;
        std::vector<int32_t> progress;
        ASSERT_TRUE(conv.Convert(src, dst, f, false, [&](TObject*, int32_t p) { progress.push_back(p); }));
        EXPECT_EQ(dst.PixelFormat(), f);
        EXPECT_FALSE(dst.HasAlphaChannel());
        EXPECT_FALSE(progress.empty());
        // Progress must rise strictly, so reporting the same value twice fails too.
        for (size_t i = 1; i < progress.size(); ++i)
            EXPECT_GT(progress[i], progress[i - 1]);
        EXPECT_EQ(src.PixelFormat(), TRSPixelFormat::rs24RGB);
        EXPECT_EQ(Rows(src), before);
        ASSERT_TRUE(src.HasAlphaChannel());
        EXPECT_EQ(Rows(*src.AlphaChannel()), alphaBefore);
    }
    // The plain targets are the library's own conversion.
    TRSWICFormatConverter conv;
    TRSBitmap dst;
    ASSERT_TRUE(conv.Convert(src, dst, TRSPixelFormat::rs8g, false));
    TRSBitmap ref;
    // Assign brings the alpha channel along, so it is removed before the format change; the
    // reference then converts the same colours without alpha, as the converter does.
    ref.Assign(&src);
    ref.RemoveAlphaChannel(false, 0);
    ref.SetPixelFormat(TRSPixelFormat::rs8g);
    EXPECT_EQ(Rows(dst), Rows(ref));
}

// ---- the source -------------------------------------------------------------------------

TEST_F(ImagingSource, SourceLayoutsAndPalette) {
    struct TCase {
        TRSPixelFormat Format;
        bool WithAlpha;
        // The expected layout, checked for refused formats too: GetPixelFormat must then set its
        // output to wpfUnknown and not leave it unwritten.
        TRSWICPixelFormat Layout;
        uint32_t Status;
    };
    const TCase cases[] = {
        {TRSPixelFormat::rs1g, false, TRSWICPixelFormat::wpfBlackWhite, kWICSuccess},
        {TRSPixelFormat::rs8p, false, TRSWICPixelFormat::wpf8bppIndexed, kWICSuccess},
        {TRSPixelFormat::rs8g, false, TRSWICPixelFormat::wpf8bppGray, kWICSuccess},
        {TRSPixelFormat::rs16g, false, TRSWICPixelFormat::wpf16bppGray, kWICSuccess},
        {TRSPixelFormat::rs24RGB, false, TRSWICPixelFormat::wpf24bppBGR, kWICSuccess},
        {TRSPixelFormat::rs24RGB, true, TRSWICPixelFormat::wpf32bppBGRA, kWICSuccess},
        {TRSPixelFormat::rsCMYK, false, TRSWICPixelFormat::wpf32bppCMYK, kWICSuccess},
        {TRSPixelFormat::rs48RGB, false, TRSWICPixelFormat::wpf48bppRGB, kWICSuccess},
        {TRSPixelFormat::rs32RGB, false, TRSWICPixelFormat::wpfUnknown, kWICNotImplemented},
        {TRSPixelFormat::rs32f, false, TRSWICPixelFormat::wpfUnknown, kWICNotImplemented},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Format));
        TRSBitmap b, a;
        ASSERT_TRUE(b.Allocate(5, 3, c.Format));
        ASSERT_TRUE(a.Allocate(5, 3, TRSPixelFormat::rs8g));
        // The alpha bitmap is always allocated but passed only where the case asks for it. That
        // alone turns the 24-bit layout from BGR into BGRA.
        TRSWICBitmapWrapper w(&b, c.WithAlpha ? &a : nullptr);
        TRSWICPixelFormat f;
        EXPECT_EQ(w.GetPixelFormat(f), c.Status);
        EXPECT_EQ(f, c.Layout);
        uint32_t ww = 0, hh = 0;
        w.GetSize(ww, hh);
        EXPECT_EQ(ww, 5u);
        EXPECT_EQ(hh, 3u);
        std::vector<TRGB> pal;
        EXPECT_EQ(w.CopyPalette(pal),
                  c.Format == TRSPixelFormat::rs8p ? kWICSuccess : kWICPaletteUnavailable);
        // The reverse mapping is tried only for supported layouts, since several formats share
        // wpfUnknown and could not be told apart. BGRA must come back as rs24RGB with the alpha
        // flag set.
        if (c.Status == kWICSuccess) {
            bool alpha = false;
            EXPECT_EQ(WICPixelFormatToRS(f, alpha), c.Format);
            EXPECT_EQ(alpha, c.WithAlpha);
        }
    }
}

TEST_F(ImagingSource, CopyPixelsTakesTheRectangleAndRefusesShortBuffers) {
    // 1 bit: a rectangle starting at bit 3 lands at bit 0 of each buffer row.
    TRSBitmap bw;
    ASSERT_TRUE(bw.Allocate(16, 2, TRSPixelFormat::rs1g));
    static_cast<uint8_t*>(bw.GetScanLine(0))[0] = 0x1F; // bits 3..7 set
    static_cast<uint8_t*>(bw.GetScanLine(0))[1] = 0x80; // bit 8 set
    TRSWICBitmapWrapper wbw(&bw, nullptr);
    // Left 3 and right 12, with the right edge excluded, make 9 pixels and so need 2 bytes. Source
    // bits 00011111 10000000 move left by three to 11111100 00000000.
    const TRect r(3, 0, 12, 1);
    // The 0xAA filling makes the zero expected in the second byte meaningful: the unused bits
    // after the ninth pixel must be cleared, not left as they were.
    std::vector<uint8_t> buf(2, 0xAA);
    ASSERT_EQ(wbw.CopyPixels(&r, 2, 2, buf.data()), kWICSuccess);
    EXPECT_EQ(buf[0], 0xFC); // source bits 3..8 are the first six
    EXPECT_EQ(buf[1], 0x00);

    // CMYK complemented; colour with alpha as B, G, R, A.
    TRSBitmap cmyk;
    ASSERT_TRUE(cmyk.Allocate(2, 1, TRSPixelFormat::rsCMYK));
    // The length is given explicitly because the sample data begin with a zero byte, which would
    // end a C string.
    std::memcpy(cmyk.GetScanLine(0), "\x00\x10\x20\xFF\x01\x02\x03\x04", 8);
    std::vector<uint8_t> c(8);
    // A null rectangle means the whole bitmap. Each sample comes out as 255 minus its value, so
    // 0x10 becomes 0xEF.
    ASSERT_EQ(TRSWICBitmapWrapper(&cmyk, nullptr).CopyPixels(nullptr, 8, 8, c.data()), kWICSuccess);
    EXPECT_EQ(c, (std::vector<uint8_t>{0xFF, 0xEF, 0xDF, 0x00, 0xFE, 0xFD, 0xFC, 0xFB}));

    TRSBitmap rgb, alpha;
    MakeFlat(rgb, 2, 2, TRGB{1, 2, 3});
    ASSERT_TRUE(alpha.Allocate(2, 2, TRSPixelFormat::rs8g));
    static_cast<uint8_t*>(alpha.GetScanLine(1))[1] = 77;
    TRSWICBitmapWrapper wrgb(&rgb, &alpha);
    std::vector<uint8_t> px(16);
    ASSERT_EQ(wrgb.CopyPixels(nullptr, 8, 16, px.data()), kWICSuccess);
    // Rows are 8 bytes long, so bytes 12 to 15 are the pixel at (1, 1), the only one whose alpha
    // was set.
    EXPECT_EQ(std::vector<uint8_t>(px.begin() + 12, px.end()), (std::vector<uint8_t>{1, 2, 3, 77}));

    struct TBad {
        const char* Name;
        TRect Rect;
        uint32_t Stride, Size;
    };
    // Each case breaks a single rule. A 2 x 2 BGRA copy needs a stride of 8 and 16 bytes in all,
    // so 15 is one short, while the stride of 7 comes with an ample 64-byte buffer.
    const TBad bad[] = {
        {"buffer one byte short", TRect(0, 0, 2, 2), 8, 15},
        {"stride below a row", TRect(0, 0, 2, 2), 7, 64},
        {"rectangle past the right edge", TRect(1, 0, 3, 2), 8, 64},
        {"rectangle above the top", TRect(0, -1, 2, 1), 8, 64},
        {"reversed rectangle", TRect(2, 0, 1, 2), 8, 64},
    };
    for (const TBad& b : bad) {
        SCOPED_TRACE(b.Name);
        // The arguments must be checked before anything is copied: a refused call leaves every
        // byte of the filling in place.
        std::vector<uint8_t> out(64, 0x5A);
        EXPECT_EQ(wrgb.CopyPixels(&b.Rect, b.Stride, b.Size, out.data()), kWICInvalidArgument);
        EXPECT_EQ(out, std::vector<uint8_t>(64, 0x5A));
    }
}

// ---- the scaler -------------------------------------------------------------------------

TEST_F(ImagingSource, ScalerModesAreOurResamplerKernels) {
    struct TMode {
        TResampleFilter Filter;
        uint32_t Mode;
    };
    const TMode modes[] = {{TResampleFilter::rfWICNearestNeighbor, 0},
                           {TResampleFilter::rfWICLinear, 1},
                           {TResampleFilter::rfWICCubic, 2},
                           {TResampleFilter::rfWICFant, 3},
                           {TResampleFilter::rfWICCubicHQ, 4}};
    // From a 50 x 40 source these cover shrinking, enlarging and a width reduced to a single
    // column.
    const std::pair<int32_t, int32_t> sizes[] = {{23, 17}, {97, 61}, {1, 5}};
    for (const TMode& m : modes) {
        EXPECT_EQ(WICScalerMode(m.Filter), m.Mode);
        for (auto [w, h] : sizes)
            for (bool withAlpha : {false, true}) {
                SCOPED_TRACE("mode " + std::to_string(m.Mode) + " " + std::to_string(w) + "x" +
                             std::to_string(h) + (withAlpha ? " alpha" : ""));
                TRSBitmap src;
                MakeRamp(src, 50, 40, false);
                TRSBitmap alpha;
                ASSERT_TRUE(alpha.Allocate(50, 40, TRSPixelFormat::rs8g));
                // The product wraps at 256, giving the alpha abrupt steps that would show a kernel
                // differing from the one used for colour.
                for (int32_t y = 0; y < 40; ++y)
                    for (int32_t x = 0; x < 50; ++x)
                        static_cast<uint8_t*>(alpha.GetScanLine(y))[x] = static_cast<uint8_t>((x * y) & 255);

                TRSBitmap dst, dstAlpha;
                TRSWICBitmapScaler scaler;
                ASSERT_TRUE(scaler.Resample(src, withAlpha ? &alpha : nullptr, dst, &dstAlpha, w, h, m.Mode));

                TRSBitmap ref, refSrc;
                refSrc.Assign(&src);
                // ResampleBitmap takes alpha from the bitmap itself, so the separate alpha is
                // copied into the reference's own channel.
                if (withAlpha)
                    refSrc.AlphaChannel()->Assign(&alpha);
                // The reference must be allocated first, because its size tells ResampleBitmap
                // what to scale to.
                ASSERT_TRUE(ref.Allocate(w, h, TRSPixelFormat::rs24RGB));
                if (withAlpha)
                    ref.AlphaChannel();
                ResampleBitmap(refSrc, ref, m.Filter);
                ASSERT_EQ(dst.Width(), w);
                ASSERT_EQ(dst.Height(), h);
                EXPECT_EQ(Rows(dst), Rows(ref));
                ASSERT_EQ(dstAlpha.Width(), w);
                // An alpha destination is passed in both cases. With no source alpha it must still
                // be sized like the image and filled with 255, fully opaque.
                if (withAlpha)
                    EXPECT_EQ(Rows(dstAlpha), Rows(*ref.AlphaChannel()));
                else
                    EXPECT_EQ(Rows(dstAlpha), std::vector<uint8_t>(static_cast<size_t>(w) * h, 255));
                EXPECT_FALSE(dst.HasAlphaChannel());
            }
    }
    // Filters outside the imaging set map to mode 0, the same number as nearest neighbour, so the
    // mode alone does not show whether a filter belongs to the set.
    EXPECT_EQ(WICScalerMode(TResampleFilter::rfLanczos3), 0u);
    EXPECT_EQ(WICScalerMode(TResampleFilter::rfNone), 0u);
}

TEST_F(ImagingSource, ScalerIntoTheDestinationsOwnAlphaAndRefusals) {
    TRSBitmap src, alpha;
    MakeRamp(src, 30, 20, false);
    // Flat black turned into 8-bit grey is a quick way to an all-zero alpha; only row 5 is then
    // given another value.
    MakeFlat(alpha, 30, 20, TRGB{0, 0, 0});
    alpha.SetPixelFormat(TRSPixelFormat::rs8g);
    std::memset(alpha.GetScanLine(5), 100, 30);

    TRSBitmap dst;
    MakeFlat(dst, 2, 2, TRGB{});
    TRSWICBitmapScaler scaler;
    // The alpha destination belongs to dst, which the same call resizes from 2 x 2 to 15 x 10. The
    // channel must survive that and end up with the new width.
    ASSERT_TRUE(scaler.Resample(src, &alpha, dst, dst.AlphaChannel(), 15, 10, 3));
    ASSERT_TRUE(dst.HasAlphaChannel());
    ASSERT_EQ(dst.AlphaChannel()->Width(), 15);
    // At half size, row 2 corresponds to source rows 4 and 5, whose alpha is 0 and 100. A value of
    // 255 would mean an opaque filling instead of scaled alpha.
    EXPECT_LT(static_cast<uint8_t*>(dst.AlphaChannel()->GetScanLine(2))[0], 255);

    TRSBitmap d2;
    // Mode 5 is one past the last mode. This call, the zero width and the alpha whose size differs
    // from the source must all be refused before d2 is allocated.
    EXPECT_FALSE(scaler.Resample(src, nullptr, d2, nullptr, 10, 10, 5));
    EXPECT_FALSE(scaler.Resample(src, nullptr, d2, nullptr, 0, 10, 1));
    TRSBitmap smallAlpha;
    ASSERT_TRUE(smallAlpha.Allocate(3, 3, TRSPixelFormat::rs8g));
    EXPECT_FALSE(scaler.Resample(src, &smallAlpha, d2, nullptr, 10, 10, 1));
    EXPECT_TRUE(d2.IsEmpty());

    // WICResample takes Dest's size.
    TRSBitmap d3;
    // No size is passed to WICResample, so the destination has to be allocated beforehand and must
    // keep its 12 x 7.
    ASSERT_TRUE(d3.Allocate(12, 7, TRSPixelFormat::rs24RGB));
    ASSERT_TRUE(WICResample(src, d3, nullptr, nullptr, nullptr, TResampleFilter::rfWICFant));
    EXPECT_EQ(d3.Width(), 12);
    EXPECT_EQ(d3.Height(), 7);
}

} // namespace imagingsource_test
} // namespace rs
