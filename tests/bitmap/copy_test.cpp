// Copying between containers: rectangles between bitmaps (clipping, ellipse, alpha, merge),
// selection masks, DIB sections, packed DIBs and the clipboard.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "bitmap_test_util.h"
#include "clipboard.h"
#include "rsdibhelpers.h"
#include "rsdibsection.h"
#include "rsgeometry.h"
#include "rsmask.h"
#include "rsmath.h"
#include "rsutils_sys.h"
#include "rsxbitmaps.h"

namespace rs {
namespace copy_test {

using test::MakeBitmap;
using test::PixelAt;
using enum TRSPixelFormat;

// A bitmap of random bytes (padding included) in memory or in a file.
void RandomBitmap(TRSBitmap& b, int32_t w, int32_t h, TRSPixelFormat pf, bool file, uint32_t seed) {
    MakeBitmap(b, w, h, pf, file);
    std::mt19937 rng(seed);
    test::FillRandom(b, rng);
}

// The reference of a rectangle copy: destination pixel (x, y) takes source pixel
// (x - DstX + SrcX, y - DstY + SrcY) when that lies inside the source and inside the
// rectangle; every other destination pixel keeps its value.
struct RectCase {
    int32_t SrcX, SrcY, DstX, DstY, W, H;
};

void ExpectCopied(TRSBitmap& src, const std::vector<std::vector<uint8_t>>& before, TRSBitmap& dst,
                  const RectCase& c) {
    for (int32_t y = 0; y < dst.Height(); ++y)
        for (int32_t x = 0; x < dst.Width(); ++x) {
            const int64_t rx = int64_t{x} - c.DstX, ry = int64_t{y} - c.DstY;
            const int64_t sx = rx + c.SrcX, sy = ry + c.SrcY;
            const bool inside = rx >= 0 && ry >= 0 && rx < c.W && ry < c.H && sx >= 0 && sy >= 0 &&
                                sx < src.Width() && sy < src.Height();
            const auto expect = inside ? PixelAt(src, static_cast<int32_t>(sx), static_cast<int32_t>(sy))
                                       : before[static_cast<size_t>(y * dst.Width() + x)];
            ASSERT_EQ(PixelAt(dst, x, y), expect)
                << "pixel " << x << "," << y << " rect " << c.SrcX << "," << c.SrcY << " -> " << c.DstX << ","
                << c.DstY << " " << c.W << "x" << c.H;
        }
}

const RectCase kRects[] = {
    {0, 0, 0, 0, 100, 100}, // larger than both
    {3, 2, 5, 4, 6, 5},     // inside both
    {3, 2, -5, 1, 12, 4},   // destination left of the image: 5 narrower, source moves in
    {2, 3, 1, -4, 5, 9},    // destination above the image
    {-3, -2, 4, 5, 8, 6},   // source left of and above the image: destination moves in
    {10, 9, 10, 9, 40, 40}, // reaching past the right and bottom edges of both
    {17, 1, 0, 0, 5, 5},    // source beyond the right edge: nothing
    {0, 0, 13, 0, 5, 5},    // destination beyond the right edge: nothing
    {0, 0, 0, 11, 5, 5},    // destination below the bottom: nothing
    {-20, 0, 0, 0, 5, 5},   // wholly left of the source: nothing
    {1, 1, 2, 2, 0, 5},     // empty
    {5, 1, 2, 3, 1, 1},     // one pixel
    {-2147483647, 0, 2147483647, 0, 2147483647, 5}, // extreme values do not overflow
};

struct FormatFile {
    TRSPixelFormat pf;
    bool srcFile, dstFile;
};

class CopyRectClip : public ::testing::TestWithParam<FormatFile> {};

TEST_P(CopyRectClip, EqualsTheReferenceForEveryRectangle) {
    const auto p = GetParam();
    TRSBitmap src;
    RandomBitmap(src, 17, 13, p.pf, p.srcFile, 1);
    uint32_t seed = 2;
    for (const RectCase& c : kRects) {
        TRSBitmap dst;
        RandomBitmap(dst, 13, 11, p.pf, p.dstFile, seed++);
        const auto before = test::Snapshot(dst);
        src.CopyRectTo(&dst, c.SrcX, c.SrcY, c.DstX, c.DstY, c.W, c.H, false);
        ExpectCopied(src, before, dst, c);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, CopyRectClip,
                         ::testing::Values(FormatFile{rs1g, false, false}, FormatFile{rs1g, true, false},
                                           FormatFile{rs8g, false, false}, FormatFile{rs8p, false, true},
                                           FormatFile{rs24RGB, false, false}, FormatFile{rs24RGB, true, true},
                                           FormatFile{rs48RGB, false, false}, FormatFile{rs32f, true, false},
                                           FormatFile{rs32RGB, false, false}));

// Copies inside one bitmap whose rectangles overlap read every source pixel before it is
// overwritten (memory and file storage).
TEST(CopyRect, OverlappingCopyInsideOneBitmap) {
    const RectCase cases[] = {
        {0, 0, 2, 3, 10, 8}, {2, 3, 0, 0, 10, 8}, {0, 2, 3, 0, 9, 9}, {4, 0, 0, 1, 9, 9}};
    for (bool file : {false, true})
        for (TRSPixelFormat pf : {rs8g, rs24RGB, rs1g})
            for (const RectCase& c : cases) {
                TRSBitmap b, ref;
                RandomBitmap(b, 15, 12, pf, file, 7);
                ref.Assign(&b);
                const auto before = test::Snapshot(b);
                b.CopyRectTo(&b, c.SrcX, c.SrcY, c.DstX, c.DstY, c.W, c.H, false);
                ExpectCopied(ref, before, b, c);
            }
}

// Nothing is written outside the destination rectangle: a destination wrapped around the
// middle of a guarded buffer keeps every guard byte, whatever the rectangle.
TEST(CopyRect, NoWriteOutsideTheDestination) {
    for (TRSPixelFormat pf : {rs1g, rs8g, rs24RGB, rs48RGB}) {
        TRSBitmap src;
        RandomBitmap(src, 40, 30, pf, false, 3);
        TRSBitmap probe(9, 7, pf);
        const size_t bytes = static_cast<size_t>(probe.RowLen()) * 7;
        std::vector<uint8_t> buf(bytes + 2 * 256, 0xA5);
        TRSBitmap dst;
        dst.EncapsulateMemory(buf.data() + 256, 9, 7, pf, true, TRSBitmapOrigin::rsboTOPLEFT);
        for (const RectCase& c : kRects) {
            src.CopyRectTo(&dst, c.SrcX, c.SrcY, c.DstX, c.DstY, c.W, c.H, false);
            src.CopyToEx(&dst, c.SrcX, c.SrcY, c.DstX, c.DstY, c.W, c.H, false,
                         TRSMergeMethod::rsmmReplaceWithSrc, true);
        }
        for (size_t i = 0; i < 256; ++i) {
            ASSERT_EQ(buf[i], 0xA5) << test::FormatName(pf);
            ASSERT_EQ(buf[256 + bytes + i], 0xA5) << test::FormatName(pf);
        }
        // Padding bits past the width of 1-bit rows stay as they were.
        if (pf == rs1g) {
            for (int32_t y = 0; y < 7; ++y)
                EXPECT_EQ(static_cast<uint8_t*>(dst.GetScanLine(y))[1] & 0x7F, 0xA5 & 0x7F);
        }
    }
}

TEST(CopyRect, UnsupportedPairsCopyNothingButFireChanged) {
    const std::pair<TRSPixelFormat, TRSPixelFormat> pairs[] = {
        {rs8g, rs24RGB}, {rs24RGB, rs8g}, {rs24RGB, rs1g}, {rs16g, rs48RGB}, {rs8g, rs1g}};
    for (auto [sf, df] : pairs) {
        TRSBitmap src, dst;
        RandomBitmap(src, 6, 6, sf, false, 4);
        RandomBitmap(dst, 6, 6, df, false, 5);
        const auto before = test::Snapshot(dst);
        int changed = 0;
        dst.OnChanged = [&](TObject*) { ++changed; };
        src.CopyRectTo(&dst, 0, 0, 0, 0, 6, 6, false);
        EXPECT_EQ(test::Snapshot(dst), before) << test::FormatName(sf) << "->" << test::FormatName(df);
        EXPECT_EQ(changed, 1);
    }
}

TEST(CopyRect, OneBitIntoRgbIsBlackAndWhite) {
    TRSBitmap src, dst;
    RandomBitmap(src, 21, 5, rs1g, false, 6);
    RandomBitmap(dst, 21, 5, rs24RGB, true, 8);
    src.CopyRectTo(&dst, 3, 1, 2, 0, 15, 4, false);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 15; ++x) {
            const uint8_t v = PixelAt(src, 3 + x, 1 + y)[0] ? 255 : 0;
            ASSERT_EQ(PixelAt(dst, 2 + x, y), (std::vector<uint8_t>{v, v, v}));
        }
}

// Each row of an elliptical copy covers the chord Round(w * Sqrt(1 - 4t^2 / (h + 1)^2)),
// t = i + 1 - (h + 1) / 2, starting (w - chord) div 2 in.
TEST(CopyRect, EllipticalCopyCoversTheRowChords) {
    TRSBitmap src(10, 10, rs8g), dst(14, 12, rs8g);
    src.Fill(200.0);
    dst.Fill(0.0);
    src.CopyToEx(&dst, 0, 0, 2, 1, 10, 10, false, TRSMergeMethod::rsmmReplaceWithSrc, true);
    int32_t widths[10];
    for (int32_t i = 0; i < 10; ++i) {
        const double t = i + 1 - 11 / 2.0;
        const auto g = static_cast<int32_t>(Round(10 * std::sqrt(1 - 4 * t * t / 121.0)));
        widths[i] = 0;
        for (int32_t x = 0; x < 14; ++x) {
            const bool in = x >= 2 + (10 - g) / 2 && x < 2 + (10 - g) / 2 + g;
            ASSERT_EQ(PixelAt(dst, x, 1 + i)[0], in ? 200 : 0) << "row " << i << " col " << x;
            widths[i] += in;
        }
    }
    EXPECT_EQ(widths[4], 10);
    EXPECT_EQ(widths[5], 10);
    EXPECT_LT(widths[0], widths[4]);
    EXPECT_LT(widths[9], widths[5]);
    for (int32_t x = 0; x < 14; ++x)
        EXPECT_EQ(PixelAt(dst, x, 0)[0], 0);
}

TEST(CopyRect, VirtualSourceFillsRgbThroughItsEvent) {
    TRSBitmap src(8, 6, rs24RGB), dst(8, 6, rs24RGB);
    src.OnRenderVirtualPixel = [](TObject*, int32_t x, int32_t y, void* d) {
        auto* p = static_cast<uint8_t*>(d);
        p[0] = static_cast<uint8_t>(x);
        p[1] = static_cast<uint8_t>(y);
        p[2] = 99;
    };
    src.CopyRectTo(&dst, 2, 1, 0, 0, 4, 3, false);
    EXPECT_EQ(PixelAt(dst, 0, 0), (std::vector<uint8_t>{2, 1, 99}));
    EXPECT_EQ(PixelAt(dst, 3, 2), (std::vector<uint8_t>{5, 3, 99}));
    EXPECT_EQ(PixelAt(dst, 4, 0), (std::vector<uint8_t>{0, 0, 0}));
}

TEST(CopyRect, AlphaChannelIsCopiedOrMerged) {
    TRSBitmap src(6, 6, rs24RGB), dst(6, 6, rs24RGB);
    src.AlphaChannel()->Fill(40.0);
    src.AlphaChannel()->SetFull(false);
    // Copy: the destination's alpha is created, takes the rectangle and is no longer Full.
    src.CopyRectTo(&dst, 0, 0, 1, 1, 3, 3, true);
    ASSERT_NE(dst.AlphaChannelOpt(), nullptr);
    EXPECT_EQ(dst.GetAlpha(1, 1), 40);
    EXPECT_EQ(dst.GetAlpha(0, 0), 255);
    EXPECT_FALSE(dst.AlphaChannel()->Full());
    // Merge by maximum keeps the larger value.
    TRSBitmap dst2(6, 6, rs24RGB);
    dst2.AlphaChannel()->Fill(10.0);
    src.CopyToEx(&dst2, 0, 0, 0, 0, 2, 2, true, TRSMergeMethod::rsmmMax, false);
    EXPECT_EQ(dst2.GetAlpha(0, 0), 40);
    EXPECT_EQ(dst2.GetAlpha(3, 3), 10);
    // Without CopyAlpha the destination's alpha stays away.
    TRSBitmap dst3(6, 6, rs24RGB);
    src.CopyRectTo(&dst3, 0, 0, 0, 0, 6, 6, false);
    EXPECT_EQ(dst3.AlphaChannelOpt(), nullptr);
    // Two fully opaque channels stay Full.
    TRSBitmap a(4, 4, rs24RGB), b(4, 4, rs24RGB);
    a.AlphaChannel();
    a.CopyRectTo(&b, 0, 0, 0, 0, 4, 4, true);
    EXPECT_TRUE(b.AlphaChannel()->Full());
}

// ---------------------------------------------------------------------------
// Merging grey images

struct MergeCase {
    TRSMergeMethod m;
    double percent;
    uint8_t s, d, expect;
};

TEST(MergeRect, FormulasPerMethod) {
    using enum TRSMergeMethod;
    const MergeCase cases[] = {
        {rsmmMax, 1.0, 100, 200, 200},
        {rsmmMax, 1.0, 201, 200, 201},
        {rsmmMin, 1.0, 100, 200, 100},
        {rsmmAdd, 0.5, 100, 200, 250},
        {rsmmAdd, 1.0, 100, 200, 255},
        {rsmmAdd, 0.5, 5, 10, 12}, // Round(2.5) = 2
        {rsmmAdd, 0.5, 7, 10, 14}, // Round(3.5) = 4
        {rsmmSubtract, 1.0, 100, 60, 0},
        {rsmmSubtract, 0.5, 100, 200, 150},
        {rsmmReplaceWithSrc, 1.0, 0, 77, 77},
        {rsmmReplaceWithSrc, 0.5, 90, 77, 45},
        {rsmmReplaceWithSrc, 3.0, 90, 77, 255}, // clamped
        {rsmmAdd, -2.0, 90, 77, 0},             // clamped
        {rsmmAdd, std::nan(""), 90, 77, 77},    // a factor that is no number counts as 0
    };
    for (const MergeCase& c : cases) {
        TRSBitmap src(3, 3, rs8g), dst(3, 3, rs8g);
        src.Fill(static_cast<double>(c.s));
        dst.Fill(static_cast<double>(c.d));
        src.MergeRectTo(&dst, 0, 0, 0, 0, 3, 3, c.m, c.percent, false);
        EXPECT_EQ(PixelAt(dst, 1, 1)[0], c.expect)
            << static_cast<int>(c.m) << " " << c.percent << " s=" << int(c.s) << " d=" << int(c.d);
    }
}

TEST(MergeRect, ClippedEllipticalMergeAndOtherFormats) {
    TRSBitmap src(9, 7, rs8g), dst(12, 10, rs8g);
    src.Fill(200.0);
    dst.Fill(10.0);
    src.MergeRectTo(&dst, 0, 0, -2, 1, 9, 7, TRSMergeMethod::rsmmMax, 1.0, true);
    // Clipped: 7 x 7 at (0, 1); inside the ellipse of (0, 0, 6, 6) the source wins.
    const TRect e(0, 0, 6, 6);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 12; ++x) {
            const bool in = x < 7 && y >= 1 && y < 8 && PointInEllipse(x, y - 1, e);
            ASSERT_EQ(PixelAt(dst, x, y)[0], in ? 200 : 10) << x << "," << y;
        }
    // An rs24RGB destination receives an rs8g source in its alpha channel instead.
    TRSBitmap rgb(5, 5, rs24RGB);
    src.MergeRectTo(&rgb, 0, 0, 0, 0, 5, 5, TRSMergeMethod::rsmmMin, 1.0, false);
    ASSERT_NE(rgb.AlphaChannelOpt(), nullptr);
    EXPECT_EQ(rgb.GetAlpha(2, 2), 200);
    EXPECT_EQ(PixelAt(rgb, 2, 2), (std::vector<uint8_t>{0, 0, 0}));
}

TEST(MergeRect, AlphaIntoAlpha) {
    TRSBitmap src(4, 4, rs24RGB), dst(4, 4, rs24RGB);
    src.AlphaChannel()->Fill(100.0);
    dst.AlphaChannel()->Fill(200.0);
    src.MergeAlphaRectTo(&dst, 0, 0, 1, 1, 4, 4, TRSMergeMethod::rsmmAdd, 0.5);
    EXPECT_EQ(dst.GetAlpha(0, 0), 200);
    EXPECT_EQ(dst.GetAlpha(1, 1), 250);
    // Missing channels are created fully opaque first.
    TRSBitmap a(3, 3, rs24RGB), b(3, 3, rs24RGB);
    a.MergeAlphaRectTo(&b, 0, 0, 0, 0, 3, 3, TRSMergeMethod::rsmmSubtract, 0.1);
    EXPECT_EQ(b.GetAlpha(1, 1), 255 - 26);
}

// ---------------------------------------------------------------------------
// Selection masks

TEST(CopyMask, BitmapToMaskAndBack) {
    // rs24RGB white gives 255 with the default weights; grey by the weights otherwise.
    TRSBitmap rgb(5, 4, clWhite, 255);
    rgb.SetPixels_rs24RGB(1, 2, TRGB{10, 20, 30}); // b, g, r
    TRSMask m;
    rgb.CopyToTRSMask(&m);
    EXPECT_EQ(m.BitsPerPixel(), 8);
    EXPECT_EQ(m.GetPixel(0, 0), 255);
    EXPECT_EQ(m.GetPixel(1, 2), (30 * 21 + 20 * 71 + 10 * 8) / 100);
    EXPECT_FALSE(m.IsEmpty());

    // rs1g: a 1-bit mask with the same bits and the bitmap's Full.
    TRSBitmap bw;
    RandomBitmap(bw, 19, 6, rs1g, true, 11);
    TRSMask m1;
    bw.CopyToTRSMask(&m1);
    ASSERT_EQ(m1.BitsPerPixel(), 1);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 19; ++x)
            ASSERT_EQ(m1.GetPixel(x, y) != 0, PixelAt(bw, x, y)[0] != 0);

    TRSBitmap back;
    back.CopyFromTRSMask(&m1);
    EXPECT_EQ(back.PixelFormat(), rs1g);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 19; ++x)
            ASSERT_EQ(PixelAt(back, x, y), PixelAt(bw, x, y));

    // Formats without a mask form change nothing.
    TRSBitmap f(3, 3, rs16g);
    TRSMask m2;
    m2.AllocateBits(2, 2, 8, true);
    f.CopyToTRSMask(&m2);
    EXPECT_EQ(m2.Width(), 2);
}

TEST(CopyMask, AlphaBitmapsEndGreyAndNullFills) {
    TRSMask m;
    m.AllocateBits(10, 3, 1, true);
    m.SetRectangle(2, 0, 4, 2, 1);
    auto alpha = TRSBitmap::CreateAsAlphaChannel(1, 1, TRSLocation::rsMemory);
    alpha->CopyFromTRSMask(&m);
    EXPECT_EQ(alpha->PixelFormat(), rs8g);
    EXPECT_EQ(PixelAt(*alpha, 3, 1)[0], 255);
    EXPECT_EQ(PixelAt(*alpha, 5, 1)[0], 0);

    TRSBitmap g(7, 5, rs8g);
    g.CopyFromTRSMask(nullptr);
    EXPECT_EQ(g.Width(), 7);
    EXPECT_EQ(g.Height(), 5);
    EXPECT_EQ(PixelAt(g, 6, 4)[0], 255);
}

// ---------------------------------------------------------------------------
// DIB sections and packed DIBs

TEST(CopyDib, SectionsInAndOut) {
    TRSDibbitmap sec;
    ASSERT_TRUE(sec.AllocateBits(11, 4, 24));
    for (int32_t y = 0; y < 4; ++y) {
        auto* r = static_cast<uint8_t*>(sec.GetScanLine(y));
        for (int32_t i = 0; i < 33; ++i)
            r[i] = static_cast<uint8_t>(y * 40 + i);
    }
    TRSBitmap b;
    b.CopyFromTDibBitmap(&sec);
    ASSERT_EQ(b.PixelFormat(), rs24RGB);
    ASSERT_EQ(b.Width(), 11);
    EXPECT_EQ(PixelAt(b, 2, 3), (std::vector<uint8_t>{126, 127, 128}));

    // Merging back at a negative position skips the columns left of the image.
    TRSBitmap canvas(6, 6, rs24RGB);
    canvas.MergeFromTDibBitmap(&sec, -2, 3);
    EXPECT_EQ(PixelAt(canvas, 0, 3), PixelAt(b, 2, 0));
    EXPECT_EQ(PixelAt(canvas, 5, 5), PixelAt(b, 7, 2));
    EXPECT_EQ(PixelAt(canvas, 0, 2), (std::vector<uint8_t>{0, 0, 0}));

    // Out: a rectangle clipped to both.
    TRSDibbitmap out;
    ASSERT_TRUE(out.AllocateBits(5, 5, 24));
    b.CopyToTDibBitmap(&out, 8, 1, 10, 10);
    auto* o = static_cast<uint8_t*>(out.GetScanLine(2));
    const auto expect = PixelAt(b, 10, 3);
    EXPECT_EQ((std::vector<uint8_t>(o + 6, o + 9)), expect);
    EXPECT_EQ(o[9], 0); // column 3 lies beyond the source

    // 1-bit sections with bit offsets; a format that does not match copies nothing.
    TRSBitmap bw;
    RandomBitmap(bw, 20, 3, rs1g, false, 12);
    TRSDibbitmap bits;
    ASSERT_TRUE(bits.AllocateBits(9, 3, 1));
    bw.CopyToTDibBitmap(&bits, 5, 0, 9, 3);
    for (int32_t x = 0; x < 9; ++x)
        EXPECT_EQ(GetBit(bits.GetScanLine(1), x) != 0, PixelAt(bw, 5 + x, 1)[0] != 0);
    TRSDibbitmap untouched;
    ASSERT_TRUE(untouched.AllocateBits(3, 3, 24));
    bw.CopyToTDibBitmap(&untouched, 0, 0, 3, 3);
    EXPECT_EQ(static_cast<uint8_t*>(untouched.GetScanLine(0))[0], 0);
}

TEST(CopyDib, PackedDibRoundTrip) {
    TRSBitmap b;
    RandomBitmap(b, 13, 7, rs24RGB, false, 13);
    const auto dib = b.CreateDIB();
    ASSERT_FALSE(dib.empty());
    TRSBitmap c;
    EXPECT_EQ(c.CopyFromDIB(dib.data(), dib.size()), 24);
    ASSERT_EQ(c.Width(), 13);
    EXPECT_EQ(test::Snapshot(c), test::Snapshot(b));
    // A rectangle, and the separate header and pixel form.
    const auto part = b.CreateDIB(2, 1, 6, 4);
    TRSBitmap d;
    ASSERT_EQ(d.CopyFromDIB(part.data(), 40, part.data() + 40, part.size() - 40), 24);
    EXPECT_EQ(d.Width(), 4);
    EXPECT_EQ(d.Height(), 3);
    EXPECT_EQ(PixelAt(d, 0, 0), PixelAt(b, 2, 1));
    // A truncated DIB is refused and changes nothing.
    TRSBitmap e(2, 2, rs8g);
    EXPECT_EQ(e.CopyFromDIB(dib.data(), 30), 0);
    EXPECT_EQ(e.PixelFormat(), rs8g);
}

// ---------------------------------------------------------------------------
// Clipboard

class CopyClipboard : public ::testing::Test {
  protected:
    void SetUp() override { previous_ = SetClipboard(std::make_unique<TMemoryClipboard>()); }
    void TearDown() override { SetClipboard(std::move(previous_)); }
    std::unique_ptr<TClipboard> previous_;
};

TEST_F(CopyClipboard, RoundTripWithAndWithoutTheRawFormat) {
    TRSBitmap b;
    RandomBitmap(b, 9, 5, rs8g, false, 14);
    b.AlphaChannel()->Fill(33.0);
    ASSERT_TRUE(b.CopyToClipboard(true, false, 96, 96));
    EXPECT_TRUE(Clipboard().HasFormat(CF_DIB));
    EXPECT_TRUE(Clipboard().HasFormat(RegisterClipboardFormat("RASTRUM RAW FORMAT")));
    TRSBitmap p;
    ASSERT_TRUE(p.PasteFromClipboard());
    EXPECT_EQ(p.PixelFormat(), rs8g); // the raw record keeps format and alpha
    EXPECT_EQ(test::Snapshot(p), test::Snapshot(b));
    EXPECT_EQ(p.GetAlpha(4, 4), 33);

    // Only the DIB: 8-bit grey comes back as rs24RGB grey pixels, without alpha.
    ASSERT_TRUE(b.CopyToClipboard(false, false, 96, 96));
    EXPECT_FALSE(Clipboard().HasFormat(RegisterClipboardFormat("RASTRUM RAW FORMAT")));
    TRSBitmap q;
    ASSERT_TRUE(q.PasteFromClipboard());
    EXPECT_EQ(q.PixelFormat(), rs24RGB);
    const uint8_t v = PixelAt(b, 3, 2)[0];
    EXPECT_EQ(PixelAt(q, 3, 2), (std::vector<uint8_t>{v, v, v}));
    EXPECT_EQ(q.AlphaChannelOpt(), nullptr);
}

TEST_F(CopyClipboard, FailuresChangeNothing) {
    TRSBitmap tiny(1, 5, rs24RGB);
    EXPECT_FALSE(tiny.CopyToClipboard(true, false, 96, 96));
    ASSERT_TRUE(Clipboard().Open());
    Clipboard().Clear();
    // An empty clipboard pastes nothing.
    ASSERT_TRUE(Clipboard().Close());
    TRSBitmap b(3, 3, rs8g);
    EXPECT_FALSE(b.PasteFromClipboard());
    EXPECT_EQ(b.PixelFormat(), rs8g);
    // A clipboard held by someone else cannot be opened.
    int owner = 0;
    ASSERT_TRUE(Clipboard().Open(&owner));
    TRSBitmap c(4, 4, rs24RGB);
    EXPECT_FALSE(c.CopyToClipboard(false, false, 96, 96));
    EXPECT_FALSE(c.PasteFromClipboard());
    Clipboard().Close(&owner);
}

} // namespace copy_test
} // namespace rs
