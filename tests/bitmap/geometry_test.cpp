// TRSBitmap geometry: canvas resize with alignment, crop, region moves, flip, rotation and
// resampling, each with its alpha channel; new areas always take the stated fill.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "bitmap_test_util.h"
#include "rsrotate.h"
#include "rsxbitmaps.h"

namespace rs {
namespace geometry_test {

using test::FormatName;
using test::PixelAt;
using Pixel = std::vector<uint8_t>;

// Every pixel a different value (rs1g: a pseudo-random bit), so moves are visible.
std::unique_ptr<TRSBitmap> Pattern(int32_t W, int32_t H, TRSPixelFormat Fmt, uint32_t Seed = 3) {
    auto b = std::make_unique<TRSBitmap>(W, H, Fmt);
    std::mt19937 rng(Seed);
    test::FillRandom(*b, rng);
    if (Fmt == TRSPixelFormat::rs8p)
        for (int32_t i = 0; i < 256; ++i)
            b->SetPalette(i, TRGB{uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)});
    return b;
}

// Alpha channel with a value per pixel, never 0 (so CropAlpha keeps everything).
void AddAlpha(TRSBitmap& b) {
    TRSBitmap* a = b.AlphaChannel();
    for (int32_t y = 0; y < b.Height(); ++y)
        for (int32_t x = 0; x < b.Width(); ++x)
            a->SetPixels_rs8(x, y, static_cast<uint8_t>(1 + (x * 7 + y * 13) % 250));
}

// The pixel bytes that Fill writes for Value, read back from a 1 x 1 bitmap.
Pixel FillPixel(TRSPixelFormat Fmt, double Value) {
    TRSBitmap one(1, 1, Fmt);
    one.Fill(Value);
    return PixelAt(one, 0, 0);
}

// Copies of every pixel of the image and of its alpha channel.
struct Shot {
    int32_t W, H;
    std::vector<Pixel> Px;
    std::vector<int32_t> A; // empty without alpha channel
    const Pixel& At(int32_t x, int32_t y) const { return Px[size_t(y) * W + x]; }
    int32_t AlphaAt(int32_t x, int32_t y) const { return A[size_t(y) * W + x]; }
};
Shot Take(TRSBitmap& b) {
    Shot s{b.Width(), b.Height(), test::Snapshot(b), {}};
    if (TRSBitmap* a = b.AlphaChannelOpt())
        for (int32_t y = 0; y < b.Height(); ++y)
            for (int32_t x = 0; x < b.Width(); ++x)
                s.A.push_back(a->GetPixels_rs8(x, y));
    return s;
}

// Checks that b is Old moved by (dx, dy) with Bg (and FillAlpha in the alpha channel)
// wherever Old does not reach.
void ExpectShifted(TRSBitmap& b, const Shot& Old, int32_t dx, int32_t dy, const Pixel& Bg,
                   int32_t FillAlpha) {
    const Shot now = Take(b);
    for (int32_t y = 0; y < now.H; ++y)
        for (int32_t x = 0; x < now.W; ++x) {
            const int32_t ox = x - dx, oy = y - dy;
            const bool inside = ox >= 0 && oy >= 0 && ox < Old.W && oy < Old.H;
            ASSERT_EQ(now.At(x, y), inside ? Old.At(ox, oy) : Bg) << "pixel " << x << "," << y;
            if (!Old.A.empty()) {
                ASSERT_EQ(now.AlphaAt(x, y), inside ? Old.AlphaAt(ox, oy) : FillAlpha)
                    << "alpha " << x << "," << y;
            }
        }
}

int32_t Offset(int32_t Old, int32_t New, int Align /* 0 start, 1 centre, 2 end */) {
    if (Align == 0)
        return 0;
    if (New >= Old)
        return Align == 1 ? (New - Old) / 2 : New - Old;
    return Align == 1 ? -((Old - New) / 2) : -(Old - New);
}

struct ResizeCase {
    int32_t W, H, NW, NH;
};

TEST(BitmapGeometryTest, ResizeKeepsTheImageAtTheAlignmentAndFillsTheRest) {
    const TRSPixelFormat formats[] = {
        TRSPixelFormat::rs24RGB, TRSPixelFormat::rs8g,    TRSPixelFormat::rs1g, TRSPixelFormat::rs16g,
        TRSPixelFormat::rs32RGB, TRSPixelFormat::rs48RGB, TRSPixelFormat::rs8p};
    const ResizeCase sizes[] = {
        {10, 8, 17, 13}, {10, 8, 5, 3}, {10, 8, 15, 4}, {9, 7, 4, 12}, {10, 8, 11, 8}};
    for (TRSPixelFormat fmt : formats)
        for (const auto& c : sizes)
            for (int ha = 0; ha < 3; ++ha)
                for (int va = 0; va < 3; ++va) {
                    SCOPED_TRACE(testing::Message() << FormatName(fmt) << " " << c.W << "x" << c.H << " -> "
                                                    << c.NW << "x" << c.NH << " align " << ha << "," << va);
                    auto b = Pattern(c.W, c.H, fmt);
                    if (fmt != TRSPixelFormat::rs1g)
                        AddAlpha(*b);
                    const Shot old = Take(*b);
                    const double bg =
                        fmt == TRSPixelFormat::rs1g ? 1 : (fmt == TRSPixelFormat::rs8g ? 77 : 0x336699);
                    b->Resize(c.NW, c.NH, bg, 200, static_cast<TRSHAlign>(ha), static_cast<TRSVAlign>(va));
                    ASSERT_EQ(b->Width(), c.NW);
                    ASSERT_EQ(b->Height(), c.NH);
                    ASSERT_EQ(b->PixelFormat(), fmt);
                    Pixel bgPixel = FillPixel(fmt, bg);
                    if (fmt == TRSPixelFormat::rs32RGB)
                        bgPixel[3] = 200; // the fourth byte of uncovered pixels is FillAlpha
                    ExpectShifted(*b, old, Offset(c.W, c.NW, ha), Offset(c.H, c.NH, va), bgPixel, 200);
                    if (fmt == TRSPixelFormat::rs8p) {
                        EXPECT_EQ(b->GetPalette(10), (TRGB{10, 245, 5}));
                    }
                }
}

TEST(BitmapGeometryTest, ResizeWorkedExamples) {
    // 100 x 100 into 200 x 100 centred: columns 50..149, white both sides, alpha 255 there.
    auto b = Pattern(100, 100, TRSPixelFormat::rs24RGB);
    AddAlpha(*b);
    const Shot old = Take(*b);
    b->Resize(200, 100, clWhite, 255, TRSHAlign::rshCenter, TRSVAlign::rsvCenter);
    ExpectShifted(*b, old, 50, 0, Pixel{255, 255, 255}, 255);

    // 50 x 100 right-aligned keeps columns 50..99.
    auto r = Pattern(100, 100, TRSPixelFormat::rs24RGB);
    const Shot oldR = Take(*r);
    r->Resize(50, 100, clWhite, 255, TRSHAlign::rshRight, TRSVAlign::rsvTop);
    ExpectShifted(*r, oldR, -50, 0, Pixel{}, 255);

    // Adding 10 pixels on the left: a red band, the image keeps its right edge.
    auto l = Pattern(100, 100, TRSPixelFormat::rs24RGB);
    AddAlpha(*l);
    const Shot oldL = Take(*l);
    l->Resize(10, 0, 0, 0, clRed, 255);
    ASSERT_EQ(l->Width(), 110);
    ExpectShifted(*l, oldL, 10, 0, Pixel{0, 0, 255}, 255);

    // All four sides at once: left/top grow, right/bottom shrink.
    auto s = Pattern(20, 20, TRSPixelFormat::rs8g);
    const Shot oldS = Take(*s);
    s->Resize(3, 2, -5, -4, 9, 255);
    ASSERT_EQ(s->Width(), 18);
    ASSERT_EQ(s->Height(), 18);
    ExpectShifted(*s, oldS, 3, 2, Pixel{9}, 255);

    // Removing the whole width clears the image and leaves it 0 pixels wide.
    auto z = Pattern(100, 100, TRSPixelFormat::rs24RGB);
    z->Resize(-100, 0, 0, 0, clRed, 255);
    EXPECT_EQ(z->Width(), 0);
    EXPECT_TRUE(z->IsEmpty());

    // Removing more than the width on the left but adding on the right: a new image of the
    // remaining size, all background, its alpha channel FillAlpha.
    auto n = Pattern(30, 10, TRSPixelFormat::rs24RGB);
    AddAlpha(*n);
    n->Resize(-40, 0, 15, 0, clBlue, 99);
    ASSERT_EQ(n->Width(), 5);
    ASSERT_EQ(n->Height(), 10);
    Shot empty{0, 0, {}, {}};
    ExpectShifted(*n, empty, 0, 0, Pixel{255, 0, 0}, 99);

    // Same size and negative sizes do nothing.
    auto u = Pattern(12, 9, TRSPixelFormat::rs24RGB);
    const Shot oldU = Take(*u);
    int changes = 0;
    u->OnChanged = [&](TObject*) { ++changes; };
    u->Resize(12, 9, clRed, 0, TRSHAlign::rshCenter, TRSVAlign::rsvCenter);
    u->Resize(-3, 9, clRed, 0, TRSHAlign::rshCenter, TRSVAlign::rsvCenter);
    EXPECT_EQ(changes, 0);
    ExpectShifted(*u, oldU, 0, 0, Pixel{}, 0);
}

struct CropCase {
    int32_t x1, y1, x2, y2;
    TColor Fill;
};

TEST(BitmapGeometryTest, CropCopiesTheInsideAndFillsTheOutside) {
    const CropCase cases[] = {
        {-10, -10, 9, 9, clBlack}, // the worked example
        {5, 3, 14, 11, clRed},     // inside
        {20, 15, 40, 30, clLime},  // beyond the bottom-right corner
        {-3, 4, 25, 6, clNone},    // wider than the image, outside left as zero
        {-5, -5, -1, -1, clBlue},  // nothing of the image
    };
    for (TRSPixelFormat fmt : {TRSPixelFormat::rs24RGB, TRSPixelFormat::rs8p, TRSPixelFormat::rs1g}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << FormatName(fmt) << " " << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2);
            auto b = Pattern(24, 18, fmt);
            if (fmt != TRSPixelFormat::rs1g)
                AddAlpha(*b);
            const Shot old = Take(*b);
            b->Crop(c.x1, c.y1, c.x2, c.y2, c.Fill);
            ASSERT_EQ(b->Width(), c.x2 - c.x1 + 1);
            ASSERT_EQ(b->Height(), c.y2 - c.y1 + 1);
            const Pixel bg = c.Fill == clNone ? FillPixel(fmt, 0) : FillPixel(fmt, c.Fill);
            // The alpha channel outside the image is opaque whatever the fill.
            ExpectShifted(*b, old, -c.x1, -c.y1, bg, 255);
            if (fmt == TRSPixelFormat::rs8p) {
                EXPECT_EQ(b->GetPalette(200), (TRGB{200, 55, 100}));
            }
        }
    }
    // The worked example by its words: black top-left block, image corner bottom-right.
    auto e = Pattern(100, 100, TRSPixelFormat::rs24RGB);
    const Pixel corner = PixelAt(*e, 0, 0);
    e->Crop(TRect(-10, -10, 9, 9), clBlack);
    EXPECT_EQ(PixelAt(*e, 9, 9), (Pixel{0, 0, 0}));
    EXPECT_EQ(PixelAt(*e, 10, 10), corner);

    // The whole image and empty rectangles do nothing.
    auto s = Pattern(10, 10, TRSPixelFormat::rs24RGB);
    const Shot old = Take(*s);
    int changes = 0;
    s->OnChanged = [&](TObject*) { ++changes; };
    s->Crop(0, 0, 9, 9, clRed);
    s->Crop(5, 5, 4, 9, clRed);
    s->Crop(5, 5, 9, 4, clRed);
    EXPECT_EQ(changes, 0);
    ExpectShifted(*s, old, 0, 0, Pixel{}, 0);
}

TEST(BitmapGeometryTest, CropAlphaFindsTheVisiblePart) {
    auto b = Pattern(20, 16, TRSPixelFormat::rs24RGB);
    b->AlphaChannel()->Fill(0.0);
    const Shot old = Take(*b);
    EXPECT_FALSE(b->CropAlpha());
    ExpectShifted(*b, old, 0, 0, Pixel{}, 0);

    b->AlphaChannel()->FillRect(4, 3, 11, 9, 128);
    b->SetAlpha(15, 12, 1);
    const Shot before = Take(*b);
    EXPECT_TRUE(b->CropAlpha());
    ASSERT_EQ(b->Width(), 12);  // columns 4..15
    ASSERT_EQ(b->Height(), 10); // rows 3..12
    ExpectShifted(*b, before, -4, -3, Pixel{}, 0);

    auto plain = Pattern(6, 5, TRSPixelFormat::rs8g);
    EXPECT_TRUE(plain->CropAlpha());
    EXPECT_EQ(plain->Width(), 6);
    EXPECT_FALSE(plain->HasAlphaChannel());
}

TEST(BitmapGeometryTest, MoveRegionCopiesFillsAndClips) {
    struct C {
        int32_t x1, y1, x2, y2, dx, dy;
        bool fill;
    };
    const C cases[] = {
        {2, 2, 5, 4, 8, 6, true},   // apart
        {2, 2, 7, 6, 4, 3, true},   // overlapping
        {2, 2, 7, 6, 4, 3, false},  // overlapping, source kept
        {-3, -2, 4, 3, 6, 5, true}, // region reaching outside: only its inside part moves
        {8, 6, 11, 9, -2, -1, false}, {1, 1, 3, 3, 50, 50, true}, // lands outside: the source is still filled
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2 << " -> " << c.dx << "," << c.dy);
        auto b = Pattern(12, 10, TRSPixelFormat::rs24RGB);
        AddAlpha(*b);
        const Shot old = Take(*b);
        b->MoveRegion(c.x1, c.y1, c.x2, c.y2, c.dx, c.dy, clYellow, c.fill);
        const Shot now = Take(*b);
        const Pixel yellow = FillPixel(TRSPixelFormat::rs24RGB, clYellow);
        for (int32_t y = 0; y < 10; ++y)
            for (int32_t x = 0; x < 12; ++x) {
                const int32_t sx = x - c.dx + c.x1, sy = y - c.dy + c.y1;
                const bool fromRegion = sx >= std::max(c.x1, 0) && sx <= std::min(c.x2, 11) &&
                                        sy >= std::max(c.y1, 0) && sy <= std::min(c.y2, 9);
                const bool inSource = x >= c.x1 && x <= c.x2 && y >= c.y1 && y <= c.y2;
                const Pixel want = fromRegion ? old.At(sx, sy) : (c.fill && inSource ? yellow : old.At(x, y));
                ASSERT_EQ(now.At(x, y), want) << x << "," << y;
                ASSERT_EQ(now.AlphaAt(x, y), old.AlphaAt(x, y)); // the alpha channel stays
            }
    }
}

TEST(BitmapGeometryTest, FlipMirrorsImageAndAlpha) {
    auto b = Pattern(9, 6, TRSPixelFormat::rs24RGB);
    AddAlpha(*b);
    const Shot old = Take(*b);
    int changes = 0;
    b->OnChanged = [&](TObject*) { ++changes; };
    b->Flip(TFlipDir::fdNone);
    EXPECT_EQ(changes, 0);
    b->Flip(TFlipDir::fdHorizontal);
    EXPECT_GE(changes, 1);
    const Shot h = Take(*b);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 9; ++x) {
            ASSERT_EQ(h.At(x, y), old.At(8 - x, y));
            ASSERT_EQ(h.AlphaAt(x, y), old.AlphaAt(8 - x, y));
        }
    b->Flip(TFlipDir::fdVertical);
    const Shot v = Take(*b);
    EXPECT_EQ(v.At(0, 0), old.At(8, 5));
    EXPECT_EQ(v.AlphaAt(0, 0), old.AlphaAt(8, 5));
}

TEST(BitmapGeometryTest, RotateChoosesTheRotatorAndTurnsTheAlpha) {
    // Angle 0: nothing at all.
    auto z = Pattern(8, 6, TRSPixelFormat::rs24RGB);
    int changes = 0;
    z->OnChanged = [&](TObject*) { ++changes; };
    z->Rotate(0, TRSAntialiasMode::rsrBicubic, clWhite);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(z->Width(), 8);

    // 90 degrees with bicubic antialiasing is a right angle: the 24-bit rotator's exact
    // quarter turn (counter-clockwise), alpha alike.
    auto b = Pattern(8, 6, TRSPixelFormat::rs24RGB);
    AddAlpha(*b);
    const Shot old = Take(*b);
    b->OnChanged = [&](TObject*) { ++changes; };
    b->Rotate(90, TRSAntialiasMode::rsrBicubic, clWhite);
    EXPECT_GE(changes, 1);
    auto ref = Pattern(8, 6, TRSPixelFormat::rs24RGB);
    RotateBitmap24(*ref, true, nullptr, nullptr, TRGB{255, 255, 255}, 90);
    ASSERT_EQ(b->Width(), 6);
    ASSERT_EQ(b->Height(), 8);
    const Shot now = Take(*b);
    EXPECT_EQ(now.Px, Take(*ref).Px);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            // Counter-clockwise: (x, y) goes to (y, W - 1 - x).
            ASSERT_EQ(now.At(y, 7 - x), old.At(x, y));
            ASSERT_EQ(now.AlphaAt(y, 7 - x), old.AlphaAt(x, y));
        }

    // 30 degrees antialiased: the antialiased rotator; the alpha channel has the image's
    // size and transparent corners, opaque centre.
    auto t = Pattern(40, 30, TRSPixelFormat::rs24RGB);
    t->AlphaChannel()->Fill(255.0);
    auto tref = Pattern(40, 30, TRSPixelFormat::rs24RGB);
    t->Rotate(30, true, TRSAntialiasMode::rsrBilinear, clWhite);
    RotateAntialiased(*tref, clWhite, TRSAntialiasMode::rsrBilinear, nullptr, nullptr, 30);
    ASSERT_EQ(t->Width(), tref->Width());
    ASSERT_EQ(t->Height(), tref->Height());
    EXPECT_EQ(Take(*t).Px, Take(*tref).Px);
    TRSBitmap* a = t->AlphaChannelOpt();
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->Width(), t->Width());
    ASSERT_EQ(a->Height(), t->Height());
    EXPECT_EQ(a->GetPixels_rs8(0, 0), 0);
    EXPECT_EQ(a->GetPixels_rs8(t->Width() / 2, t->Height() / 2), 255);
    EXPECT_FALSE(a->Full());

    // rs1g with antialiasing goes to the 24-bit rotator too (bit by bit); its alpha copy
    // turns by the byte rotator with the same geometry.
    for (double angle : {90.0, 30.0}) {
        auto bw = Pattern(17, 11, TRSPixelFormat::rs1g);
        bw->AlphaChannel()->Fill(255.0);
        auto bref = Pattern(17, 11, TRSPixelFormat::rs1g);
        bw->Rotate(angle, TRSAntialiasMode::rsrBilinear, clWhite);
        RotateBitmap24(*bref, true, nullptr, nullptr, TRGB{255, 255, 255}, angle);
        EXPECT_EQ(Take(*bw).Px, Take(*bref).Px) << angle;
        ASSERT_EQ(bw->AlphaChannelOpt()->Width(), bw->Width()) << angle;
        ASSERT_EQ(bw->AlphaChannelOpt()->Height(), bw->Height()) << angle;
    }

    // Without antialiasing, and for formats the 24-bit rotators do not take: the general
    // rotation, alpha alike.
    for (TRSPixelFormat fmt : {TRSPixelFormat::rs8g, TRSPixelFormat::rs24RGB}) {
        auto g = Pattern(21, 13, fmt);
        g->AlphaChannel()->Fill(255.0);
        auto gref = Pattern(21, 13, fmt);
        g->Rotate(30, false, TRSAntialiasMode::rsrBicubic, clBlack);
        RotateGeneral(*gref, clBlack, nullptr, nullptr, 30);
        EXPECT_EQ(Take(*g).Px, Take(*gref).Px) << FormatName(fmt);
        ASSERT_EQ(g->AlphaChannelOpt()->Width(), g->Width());
        EXPECT_EQ(g->AlphaChannelOpt()->GetPixels_rs8(0, 0), 0);
    }
}

TEST(BitmapGeometryTest, ResampleSizesAndEvents) {
    // ShrinkOnly with a size that is not smaller on both sides: nothing but Changed.
    auto b = Pattern(40, 60, TRSPixelFormat::rs24RGB);
    const Shot old = Take(*b);
    int changes = 0;
    b->OnChanged = [&](TObject*) { ++changes; };
    b->Resample(50, 50, TResampleFilter::rfBicubic, false, true);
    EXPECT_EQ(changes, 1);
    ExpectShifted(*b, old, 0, 0, Pixel{}, 0);
    // The current size: nothing, not even the event.
    changes = 0;
    b->Resample(40, 60, TResampleFilter::rfBicubic, false, false);
    EXPECT_EQ(changes, 0);

    struct C {
        int32_t NW, NH;
        bool Keep;
        int32_t EW, EH;
    };
    const C cases[] = {{20, 30, false, 20, 30},  {-1, 30, false, 20, 30}, {10, 0, false, 10, 60},
                       {-20, -1, false, 20, 30}, {30, 30, true, 20, 30},  {80, 90, false, 80, 90}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.NW << "x" << c.NH);
        auto r = Pattern(40, 60, TRSPixelFormat::rs24RGB);
        AddAlpha(*r);
        r->Resample(c.NW, c.NH, TResampleFilter::rfBilinear, c.Keep, false);
        EXPECT_EQ(r->Width(), c.EW);
        EXPECT_EQ(r->Height(), c.EH);
        TRSBitmap* a = r->AlphaChannelOpt();
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->Width(), c.EW);
        EXPECT_EQ(a->Height(), c.EH);
    }
    auto s = Pattern(40, 60, TRSPixelFormat::rs24RGB);
    s->Resample(0.25, TResampleFilter::rfBilinear);
    EXPECT_EQ(s->Width(), 10);
    EXPECT_EQ(s->Height(), 15);
    s->Resample(0.0, TResampleFilter::rfBilinear);
    EXPECT_EQ(s->Width(), 10);
    // A flat image stays flat: resampling reads only real pixels.
    auto flat = std::make_unique<TRSBitmap>(17, 9, TRSPixelFormat::rs24RGB);
    flat->Fill(static_cast<double>(0x204060));
    flat->Resample(3.0, TResampleFilter::rfBilinear);
    const Shot f = Take(*flat);
    for (const auto& p : f.Px)
        ASSERT_EQ(p, (Pixel{0x20, 0x40, 0x60}));
}

TEST(BitmapGeometryTest, RectangleDrawsPenAndBrush) {
    struct C {
        TColor Pen, Brush;
        Pixel Centre, Edge;
    };
    const Pixel black{0, 0, 0}, red{0, 0, 255}, blue{255, 0, 0};
    const C cases[] = {
        {clRed, clBlue, blue, red},     // outline and fill
        {clNone, clBlue, blue, blue},   // fill only
        {clRed, clNone, black, red},    // outline only
        {clNone, clNone, black, black}, // nothing
    };
    for (const auto& c : cases) {
        TRSBitmap b(40, 30, TRSPixelFormat::rs24RGB);
        b.Fill(static_cast<double>(clBlack));
        b.Rectangle(10, 8, 30, 22, c.Pen, 3, 255, c.Brush, 255); // transparency is the alpha: 255 opaque
        EXPECT_EQ(PixelAt(b, 20, 15), c.Centre);
        EXPECT_EQ(PixelAt(b, 20, 8), c.Edge);
        EXPECT_EQ(PixelAt(b, 2, 2), black);
        EXPECT_EQ(PixelAt(b, 37, 27), black);
    }
}

} // namespace geometry_test
} // namespace rs
