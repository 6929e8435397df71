// Routines that draw on class-library bitmaps and canvases: shading around a rectangle,
// the painted dialog backgrounds, the program's resource registry, 1-bit plane rotation
// and cursors read from resources and turned by an angle.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "cursors.h"
#include "graphics.h"
#include "rsdrawhelpers.h"
#include "rsgeometry.h"
#include "rsmath.h"
#include "rsresources.h"
#include "rssettings.h"
#include "rsutils_cursor.h"
#include "rsutils_enc.h"
#include "rsutils_gui.h"

namespace rs {
namespace canvasbits_test {

// ---------------------------------------------------------------------------
// Helpers

void FillGrey(TBitmap& Bmp, uint8_t V) {
    // Writes three bytes per pixel, so the bitmap has to be pf24bit already; the row's padding
    // bytes are left as they were.
    for (int32_t y = 0; y < Bmp.Height(); ++y)
        std::memset(Bmp.ScanLine(y), V, static_cast<size_t>(Bmp.Width()) * 3);
}

// B, G, R of a pf24bit pixel.
std::array<uint8_t, 3> Px(TBitmap& Bmp, int32_t X, int32_t Y) {
    // Nothing checks X and Y here, so callers stay within the bitmap; the pointer is good only for
    // a 24-bit row.
    const uint8_t* p = Bmp.ScanLine(Y) + static_cast<ptrdiff_t>(X) * 3;
    return {p[0], p[1], p[2]};
}

// Restores the global UseGDIPlus setting when the test ends.
struct TUseGDIPlusGuard {
    // Read when the guard is constructed, so a test has to declare the guard before it changes the
    // setting.
    bool Saved = GetGlobalSettings()->UseGDIPlus();
    // Runs on an early return from a failed ASSERT as well, so a failing test doesn't pass its
    // setting on to the next one.
    ~TUseGDIPlusGuard() { GetGlobalSettings()->SetUseGDIPlus(Saved); }
};

// ---------------------------------------------------------------------------
// ShadeOutsideRect

class ShadeOutsideRectTest : public ::testing::Test {
  protected:
    // The format is set before the fill because FillGrey counts on 3 bytes per pixel. A mid grey
    // of 200 shows both a blend (about 82) and solid black (0) as a change.
    void SetUp() override {
        Bmp.SetPixelFormat(TPixelFormat::pf24bit);
        Bmp.SetSize(40, 30);
        FillGrey(Bmp, 200);
    }
    TBitmap Bmp;
};

TEST_F(ShadeOutsideRectTest, DarkensFourBandsOnceAndLeavesTheInsideAlone) {
    // With these numbers the outer rectangle covers x 2..32 and y 3..23, both ends included, and
    // the unshaded inside is x 10..19 and y 11..15.
    const int32_t X = 2, Y = 3, W = 30, H = 20, L = 8, T = 9, R = 20, B = 15;
    ShadeOutsideRect(*Bmp.Canvas(), X, Y, W, H, L, T, R, B);
    // Black at transparency (alpha) 150 over 200: 200 * 105 / 255 = 82.4.
    std::set<int> darkValues;
    for (int32_t y = 0; y < Bmp.Height(); ++y) {
        for (int32_t x = 0; x < Bmp.Width(); ++x) {
            const auto p = Px(Bmp, x, y);
            // Once the three channels are known to be equal, comparing the first one is enough for
            // the checks below.
            ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]) << x << "," << y;
            // The right and bottom edges belong to the shaded area: X + W = 32 is still a band
            // column.
            const bool inOuter = x >= X && x <= X + W && y >= Y && y <= Y + H;
            // The inside isn't symmetric about L, T, R, B: the left and top bands run on through L
            // + 1 and T + 1, the right band starts at R itself and the bottom band at B + 1.
            const bool inInner = x >= L + 2 && x <= R - 1 && y >= T + 2 && y <= B;
            if (!inOuter || inInner) {
                EXPECT_EQ(p[0], 200) << "untouched pixel changed at " << x << "," << y;
            } else {
                // The tolerance covers rounding in the blend. A pixel shaded twice would be far
                // outside it: 82 * 105 / 255 is about 34.
                EXPECT_NEAR(p[0], 82, 1) << "band pixel at " << x << "," << y;
                // Collecting the exact values catches a difference of one level between bands,
                // which the tolerance above would let through.
                darkValues.insert(p[0]);
            }
        }
    }
    // Every band pixel darkened exactly once: the corners where bands meet are no darker.
    EXPECT_EQ(darkValues.size(), 1u);
}

// The outer rectangle 0, 0, 39, 29 covers the whole 40 x 30 bitmap, so shading drawn anywhere on
// it would be noticed.
TEST_F(ShadeOutsideRectTest, EmptyInnerRectanglesDrawNothing) {
    struct Case {
        int32_t L, T, R, B;
    };
    // In order: zero width, right before left, zero height, bottom before top, and all zero.
    const Case cases[] = {
        {10, 10, 10, 20}, {12, 10, 11, 20}, {10, 10, 20, 10}, {10, 12, 20, 11}, {0, 0, 0, 0}};
    // The bitmap isn't refilled between cases; that works because each case has to leave it at 200
    // for the next.
    for (const Case& c : cases) {
        ShadeOutsideRect(*Bmp.Canvas(), 0, 0, 39, 29, c.L, c.T, c.R, c.B);
        for (int32_t y = 0; y < Bmp.Height(); ++y)
            for (int32_t x = 0; x < Bmp.Width(); ++x)
                ASSERT_EQ(Px(Bmp, x, y)[0], 200)
                    << c.L << "," << c.T << "," << c.R << "," << c.B << " at " << x << "," << y;
    }
}

// With R = 35 beyond the outer edge at 20 there is no right band left to draw; a band computed as
// outer edge minus R would have a negative width.
TEST_F(ShadeOutsideRectTest, InnerRectangleReachingPastTheOuterOneShadesOnlyInside) {
    // The inner rectangle's right part lies beyond the outer rectangle's right edge (x 20):
    // nothing right of the outer rectangle may change.
    ShadeOutsideRect(*Bmp.Canvas(), 5, 5, 15, 15, 8, 8, 35, 14);
    // Pixels inside the outer rectangle are skipped here and sampled one by one below.
    for (int32_t y = 0; y < Bmp.Height(); ++y) {
        for (int32_t x = 0; x < Bmp.Width(); ++x) {
            const bool inOuter = x >= 5 && x <= 20 && y >= 5 && y <= 20;
            if (!inOuter) {
                ASSERT_EQ(Px(Bmp, x, y)[0], 200) << x << "," << y;
            }
        }
    }
    // The inside starts at x 10 and y 10 (8 + 2) and ends at y 14, so these samples lie clear of
    // the band borders.
    EXPECT_NEAR(Px(Bmp, 6, 10)[0], 82, 1);  // left band
    EXPECT_NEAR(Px(Bmp, 15, 6)[0], 82, 1);  // top band
    EXPECT_NEAR(Px(Bmp, 15, 18)[0], 82, 1); // bottom band
    EXPECT_EQ(Px(Bmp, 15, 12)[0], 200);     // inside
}

// The same call with UseGDIPlus off: the transparency has no effect and the bands come out as 0
// instead of about 82.
TEST_F(ShadeOutsideRectTest, WithoutTheAntialiasedBackEndTheBandsAreSolidBlack) {
    TUseGDIPlusGuard guard;
    GetGlobalSettings()->SetUseGDIPlus(false);
    ShadeOutsideRect(*Bmp.Canvas(), 0, 0, 20, 20, 5, 5, 15, 15);
    EXPECT_EQ(Px(Bmp, 1, 10)[0], 0);
    EXPECT_EQ(Px(Bmp, 10, 1)[0], 0);
    EXPECT_EQ(Px(Bmp, 10, 10)[0], 200);
    // Beyond the outer rectangle's right edge at x 20, so it keeps the fill.
    EXPECT_EQ(Px(Bmp, 25, 10)[0], 200);
}

// ---------------------------------------------------------------------------
// Painted backgrounds

TEST(PaintedBackgrounds, PaperRepeatsFourGreyRows) {
    // Starts with another size and format on purpose: the routine has to set both itself.
    TBitmap bmp(5, 5, TPixelFormat::pf8bit);
    PaintPaperBackground(bmp, 7, 9);
    ASSERT_EQ(bmp.PixelFormat(), TPixelFormat::pf24bit);
    ASSERT_EQ(bmp.Width(), 7);
    ASSERT_EQ(bmp.Height(), 9);
    // Indexed by y % 4, so rows 0, 4 and 8 are the darkest at 240. Nine rows show two whole
    // periods and the start of a third.
    const uint8_t levels[4] = {240, 251, 255, 251};
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 7; ++x)
            EXPECT_EQ(Px(bmp, x, y), (std::array<uint8_t, 3>{levels[y % 4], levels[y % 4], levels[y % 4]}))
                << x << "," << y;

    // A negative width empties the bitmap altogether; the height of 4 that was asked for isn't
    // kept either.
    PaintPaperBackground(bmp, -3, 4);
    EXPECT_TRUE(bmp.Empty());
    EXPECT_EQ(bmp.Height(), 0);
}

TEST(PaintedBackgrounds, MetalFollowsTheColumnProfileWithStreakOffsets) {
    const int32_t W = 300, H = 40;
    TBitmap bmp;
    PaintMetalBackground(bmp, W, H);
    ASSERT_EQ(bmp.PixelFormat(), TPixelFormat::pf24bit);
    ASSERT_EQ(bmp.Width(), W);
    ASSERT_EQ(bmp.Height(), H);
    std::vector<double> curve;
    // The expected column profile, from the same curve routine with ends at 160 and a peak of 208.
    // With the largest offset of 10 a pixel reaches at most 218, so a byte holds it without
    // wrapping.
    GaussianCurve(W, 160, 208, curve, 3);

    // In pixel order (rows carried on), the offset over the profile stays in 0..10 and
    // changes only after runs of more than 100 pixels.
    std::set<int> offsets;
    // Both are declared outside the row loop because a streak may go on from the end of one row
    // into the next. The -1 means that no pixel has been seen, so the first one doesn't count as a
    // change.
    int32_t prevOffset = -1, run = 0;
    for (int32_t y = 0; y < H; ++y) {
        for (int32_t x = 0; x < W; ++x) {
            const auto p = Px(bmp, x, y);
            ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]);
            // The profile is truncated before the subtraction, which leaves the whole-number
            // streak offset alone; rounding it would shift the result by one in some columns.
            const int32_t o = p[0] - static_cast<int32_t>(Trunc(curve[static_cast<size_t>(x)]));
            ASSERT_GE(o, 0) << x << "," << y;
            ASSERT_LE(o, 10) << x << "," << y;
            // At a change, run holds the length of the streak just ended. The last streak is cut
            // off by the end of the picture, so its length isn't checked.
            if (prevOffset >= 0 && o != prevOffset) {
                EXPECT_GE(run, 101) << "offset changed after " << run << " pixels at " << x << "," << y;
                // Back to 0, and the increment below then counts the current pixel as the first of
                // the new streak.
                run = 0;
            }
            prevOffset = o;
            ++run;
            offsets.insert(o);
        }
    }
    EXPECT_GE(offsets.size(), 3u); // streaks of several shades
    // The first pixels carry offset 0: the profile's ends and peak exactly.
    EXPECT_EQ(Px(bmp, 0, 0)[0], static_cast<uint8_t>(Trunc(curve[0])));
    EXPECT_EQ(Trunc(curve[W / 2]), 208);

    // The same size paints the same picture.
    TBitmap again;
    // The streak lengths and shades have to be repeatable, or a repainted background would change
    // its look. Rows are compared over W * 3 bytes, which leaves out any padding.
    PaintMetalBackground(again, W, H);
    for (int32_t y = 0; y < H; ++y)
        ASSERT_EQ(std::memcmp(bmp.ScanLine(y), again.ScanLine(y), static_cast<size_t>(W) * 3), 0) << y;

    PaintMetalBackground(bmp, 0, 0);
    EXPECT_TRUE(bmp.Empty());
}

// ---------------------------------------------------------------------------
// Resource registry

std::vector<uint8_t> ReadAll(TStream& S) {
    // Asks for Size() bytes from the current position, so the stream must not have been read
    // before. An empty stream gives an empty vector without a read.
    std::vector<uint8_t> v(static_cast<size_t>(S.Size()));
    if (!v.empty())
        S.ReadBuffer(v.data(), static_cast<int64_t>(v.size()));
    return v;
}

TEST(ResourceRegistry, NamesByNumberOrText) {
    // A '#' followed by digits is a number; without the '#' the same digits are a text, and texts
    // compare without regard to case.
    EXPECT_TRUE(TRSResourceName("#13").IsInt());
    EXPECT_EQ(TRSResourceName("#13").Id(), 13);
    EXPECT_TRUE(TRSResourceName("#13").SameAs(13));
    EXPECT_TRUE(TRSResourceName("Arrow").SameAs("ARROW"));
    EXPECT_FALSE(TRSResourceName("13").SameAs(13));  // a text, not a number
    EXPECT_FALSE(TRSResourceName("#70000").IsInt()); // out of range: stays a text
    EXPECT_FALSE(TRSResourceName("#1x").IsInt());
    EXPECT_EQ(TRSResourceName(7).ToString(), "#7");
}

TEST(ResourceRegistry, RegisterOpenReplaceAndUnregister) {
    const uint8_t a[] = {1, 2, 3};
    const uint8_t b[] = {9, 8};
    // Registered in lower case and looked up in upper case below. The type is part of the key, so
    // the same name isn't found as a cursor.
    RegisterResource("canvasbits-data", RT_RCDATA, a);
    ASSERT_TRUE(ResourceExists("CANVASBITS-DATA", RT_RCDATA));
    EXPECT_FALSE(ResourceExists("canvasbits-data", RT_CURSOR));
    {
        // The type can be written as text too: "#10" finds what was registered under RT_RCDATA.
        auto s = OpenResource("canvasbits-data", "#10");
        ASSERT_TRUE(s);
        // An open stream counts as one use of its entry.
        EXPECT_EQ(ResourceUseCount("canvasbits-data", RT_RCDATA), 1);
        EXPECT_EQ(s->Write(b, 2), 0); // read-only
        EXPECT_EQ(ReadAll(*s), (std::vector<uint8_t>{1, 2, 3}));

        // Replaced and then removed while open: the open stream keeps its bytes.
        RegisterResource("canvasbits-data", RT_RCDATA, b);
        // The count belongs to the entry and not to the name: the stream s still holds the
        // replaced entry, while the new one hasn't been opened.
        EXPECT_EQ(ResourceUseCount("canvasbits-data", RT_RCDATA), 0); // the new entry
        auto s2 = OpenResource("canvasbits-data", RT_RCDATA);
        ASSERT_TRUE(s2);
        EXPECT_EQ(ReadAll(*s2), (std::vector<uint8_t>{9, 8}));
        // Succeeds although s2 still has the entry open; removal doesn't wait for the streams to
        // close.
        EXPECT_TRUE(UnregisterResource("canvasbits-data", RT_RCDATA));
        EXPECT_FALSE(ResourceExists("canvasbits-data", RT_RCDATA));
        // Looks at the bytes directly, since s has already been read to its end above.
        EXPECT_EQ(std::vector<uint8_t>(s->Bytes().begin(), s->Bytes().end()),
                  (std::vector<uint8_t>{1, 2, 3}));
    }
    // A second removal reports false and doesn't throw, and opening the missing name gives an
    // empty result.
    EXPECT_FALSE(UnregisterResource("canvasbits-data", RT_RCDATA));
    EXPECT_FALSE(OpenResource("canvasbits-data", RT_RCDATA));

    // Registration throws for the number 0, for an empty name and for a type number out of range.
    EXPECT_THROW(RegisterResource(0, RT_RCDATA, a), ERSException);
    EXPECT_THROW(RegisterResource("", RT_RCDATA, a), ERSException);
    EXPECT_THROW(RegisterResource("x", 70000, a), ERSException);
}

TEST(ResourceRegistry, RegisteredResourceOverridesBuiltInUntilRemoved) {
    ASSERT_TRUE(ResourceExists(RS_RES_CURSOR_ROTATE, RT_CURSOR));
    // The stream is a temporary that closes at the end of the statement, so the built-in entry
    // isn't in use when it is overridden.
    const size_t builtinSize = static_cast<size_t>(OpenResource(RS_RES_CURSOR_ROTATE, RT_CURSOR)->Size());
    const uint8_t other[] = {0};
    RegisterResource(RS_RES_CURSOR_ROTATE, RT_CURSOR, other);
    EXPECT_EQ(OpenResource(RS_RES_CURSOR_ROTATE, RT_CURSOR)->Size(), 1);
    // Also needed by the cursor tests further down, which read the built-in cursor under this same
    // name in the same process.
    EXPECT_TRUE(UnregisterResource(RS_RES_CURSOR_ROTATE, RT_CURSOR));
    EXPECT_EQ(static_cast<size_t>(OpenResource(RS_RES_CURSOR_ROTATE, RT_CURSOR)->Size()), builtinSize);
}

// ---------------------------------------------------------------------------
// RotateBitPlane

// A picture of '#' (1) and '.' (0) as a packed plane with rows padded to Align bits.
std::vector<uint8_t> PackPlane(const std::vector<std::string>& Pic, int32_t Align) {
    // The width comes from the first line, so Pic needs at least one line and all of them must be
    // equally long.
    const auto w = static_cast<int32_t>(Pic[0].size());
    // Bytes per row, with Align given in bits: 9 pixels take 4 bytes at 32 and 2 bytes at 8 or 16.
    const auto row = static_cast<size_t>(CalcRowLength(w, 1, Align));
    std::vector<uint8_t> p(row * Pic.size(), 0);
    // The leftmost pixel is the highest bit: x = 4 sets 0x08 in byte 0 and x = 8 sets 0x80 in byte
    // 1. Padding bits stay 0 from the initial fill, which the whole-vector comparisons rely on.
    for (size_t y = 0; y < Pic.size(); ++y)
        for (int32_t x = 0; x < w; ++x)
            if (Pic[y][static_cast<size_t>(x)] == '#')
                p[y * row + static_cast<size_t>(x / 8)] |= 0x80 >> (x % 8);
    return p;
}

// Reads back what PackPlane writes. Width and Align must be the ones the plane was made with,
// since the row length is worked out from them again; coordinates aren't checked.
bool Bit(const std::vector<uint8_t>& Plane, int32_t Width, int32_t Align, int32_t X, int32_t Y) {
    const auto row = static_cast<size_t>(CalcRowLength(Width, 1, Align));
    return (Plane[static_cast<size_t>(Y) * row + static_cast<size_t>(X / 8)] >> (7 - X % 8)) & 1;
}

// Without any symmetry, so a mirrored picture or a turn the wrong way can't pass. The ninth column
// puts one pixel of each row into a second byte.
const std::vector<std::string> kPic = {
    "#........", //
    "#...##...", //
    "#........", //
    "####...#.", //
    ".........", //
    "..#......", //
    "........#", //
};

TEST(RotateBitPlane, QuarterTurnsMatchIndexMapping) {
    // The centre (4, 3) is the exact middle pixel of 9 x 7, so quarter turns land on whole pixels
    // and the results can be compared exactly.
    const int32_t W = 9, H = 7, cx = 4, cy = 3;
    const auto plane = PackPlane(kPic, 32);
    struct Case {
        double angle;
        // Source of output pixel (x, y) relative to the centre: (dx, dy) -> source offset.
        int sxx, sxy, syx, syy;
    };
    // Clockwise on the screen for positive angles: output (dx, dy) reads source
    // (cos dx + sin dy, -sin dx + cos dy).
    const Case cases[] = {
        {90, 0, 1, -1, 0}, {180, -1, 0, 0, -1}, {-90, 0, -1, 1, 0}, {270, 0, -1, 1, 0}, {360, 1, 0, 0, 1},
    };
    // Both fill values are tried so that a pixel filled from outside can be told from one copied
    // out of the plane.
    for (const int32_t fill : {0, 1}) {
        for (const Case& c : cases) {
            // Start values that no valid result has, so the call must set both sizes.
            int32_t nw = -1, nh = -1;
            std::vector<uint8_t> out;
            // The height comes before the width in the output arguments; swapping them would go
            // unnoticed by the compiler, as both are int32_t.
            RotateBitPlane(plane, W, H, nh, nw, out, true, fill, c.angle, TDPoint{double(cx), double(cy)},
                           32);
            ASSERT_EQ(nw, W);
            ASSERT_EQ(nh, H);
            ASSERT_EQ(out.size(), plane.size());
            for (int32_t y = 0; y < H; ++y) {
                for (int32_t x = 0; x < W; ++x) {
                    const int32_t dx = x - cx, dy = y - cy;
                    // At 90 degrees output (0, 3) has dx -4 and reads source (4, 7). That is below
                    // the last row, 6, so the fill value is expected there.
                    const int32_t sx = cx + c.sxx * dx + c.sxy * dy, sy = cy + c.syx * dx + c.syy * dy;
                    const bool want =
                        (sx < 0 || sy < 0 || sx >= W || sy >= H) ? fill != 0 : Bit(plane, W, 32, sx, sy);
                    ASSERT_EQ(Bit(out, W, 32, x, y), want)
                        << c.angle << " fill " << fill << " at " << x << "," << y;
                }
            }
        }
    }
}

// Neither the off-centre point nor the size mode may matter at angle 0. The whole vectors are
// compared, so a fill of 1 must not get into the padding bits either.
TEST(RotateBitPlane, ZeroAngleCopiesWhateverTheSizeMode) {
    for (const int32_t align : {8, 16, 32}) {
        const auto plane = PackPlane(kPic, align);
        for (const bool keep : {true, false}) {
            int32_t nw = 0, nh = 0;
            std::vector<uint8_t> out;
            RotateBitPlane(plane, 9, 7, nh, nw, out, keep, 1, 0.0, TDPoint{1.5, 2.5}, align);
            EXPECT_EQ(nw, 9);
            EXPECT_EQ(nh, 7);
            EXPECT_EQ(out, plane) << align;
        }
    }
}

TEST(RotateBitPlane, OddAnglesTurnClockwiseAboutTheCentre) {
    // A ray from the centre (15, 15) to the right, 10 pixels long.
    std::vector<std::string> pic(31, std::string(31, '.'));
    // Both ends are included: 11 set pixels, the last one 10 away from the centre.
    for (int x = 15; x <= 25; ++x)
        pic[15][static_cast<size_t>(x)] = '#';
    const auto plane = PackPlane(pic, 32);
    int32_t nw = 0, nh = 0;
    std::vector<uint8_t> out;

    // 45 degrees: the ray points down-right, along the diagonal.
    RotateBitPlane(plane, 31, 31, nh, nw, out, true, 0, 45, TDPoint{15, 15}, 32);
    // The far end lies at 10 * cos 45 = 7.07 on each axis, so 7 is the last step along the
    // diagonal that has to be set.
    for (int k = 0; k <= 7; ++k)
        EXPECT_TRUE(Bit(out, 31, 32, 15 + k, 15 + k)) << k;
    // The up-right diagonal would be set by a counterclockwise turn. The loop starts at 1 because
    // the centre pixel itself is set.
    for (int k = 1; k <= 7; ++k) {
        EXPECT_FALSE(Bit(out, 31, 32, 15 + k, 15 - k)) << k;
        EXPECT_FALSE(Bit(out, 31, 32, 15 - k, 15 + k)) << k;
    }

    // 30 degrees: every set pixel lies near the turned ray (at most a pixel off), and the
    // far end (10 cos 30, 10 sin 30) = (8.66, 5) is reached.
    RotateBitPlane(plane, 31, 31, nh, nw, out, true, 0, 30, TDPoint{15, 15}, 32);
    // The unit vector along the turned ray, with y growing downwards as on the screen.
    const double ux = std::cos(std::numbers::pi / 6), uy = std::sin(std::numbers::pi / 6);
    int count = 0;
    for (int32_t y = 0; y < 31; ++y) {
        for (int32_t x = 0; x < 31; ++x) {
            if (!Bit(out, 31, 32, x, y))
                continue;
            ++count;
            const double dx = x - 15, dy = y - 15;
            // Splits the pixel's offset into the distance along the ray and the distance to its
            // side. For (24, 20), offset (9, 5), that is 9 * 0.866 + 5 * 0.5 = 10.3 along and
            // -0.17 across.
            const double along = dx * ux + dy * uy, across = -dx * uy + dy * ux;
            EXPECT_LE(std::abs(across), 1.0) << x << "," << y;
            EXPECT_GE(along, -0.8) << x << "," << y;
            EXPECT_LE(along, 10.8) << x << "," << y;
        }
    }
    EXPECT_TRUE(Bit(out, 31, 32, 24, 20)); // (15 + 8.66, 15 + 5) rounded
    // The ray had 11 pixels; sampling at an odd angle can gain or lose a few, so a range is
    // accepted.
    EXPECT_GE(count, 10);
    EXPECT_LE(count, 14);
}

TEST(RotateBitPlane, GrownOutputHoldsTheWholeTurnedPlane) {
    // An all-set 20 x 10 plane turned about a corner-near point: without KeepSize nothing
    // may be cut off, and the turned plane fills its bounds out to every edge.
    const std::vector<std::string> pic(10, std::string(20, '#'));
    const auto plane = PackPlane(pic, 32);
    struct Case {
        double angle;
        TDPoint centre;
    };
    // The centres include corners and one between pixels. The centre may shift the picture but
    // must not cut off any part of the grown output.
    const Case cases[] = {{90, {2, 3}}, {45, {0, 0}}, {-30, {19, 9}}, {200, {7.5, 4.5}}};
    for (const Case& c : cases) {
        int32_t nw = 0, nh = 0;
        std::vector<uint8_t> out;
        RotateBitPlane(plane, 20, 10, nh, nw, out, false, 0, c.angle, c.centre, 32);
        int32_t ew = 0, eh = 0;
        // This routine gives the width first and then the height, the reverse of RotateBitPlane.
        CalcRotatedBoundsSize(20, 10, c.centre, c.angle, ew, eh);
        ASSERT_EQ(nw, ew) << c.angle;
        ASSERT_EQ(nh, eh) << c.angle;
        // The minimums start past the far edge and the maximums at -1, so an output with no set
        // pixel fails the edge checks below.
        int count = 0, minX = nw, minY = nh, maxX = -1, maxY = -1;
        for (int32_t y = 0; y < nh; ++y)
            for (int32_t x = 0; x < nw; ++x)
                if (Bit(out, nw, 32, x, y)) {
                    ++count;
                    minX = std::min(minX, x), maxX = std::max(maxX, x);
                    minY = std::min(minY, y), maxY = std::max(maxY, y);
                }
        // A turn keeps the area of 20 * 10 = 200 pixels; the margin allows for what sampling adds
        // or drops along the slanted edges.
        EXPECT_NEAR(count, 200, 30) << c.angle;
        // One clear row or column is tolerated at each edge, because a corner of the turned plane
        // may be too thin to hit a pixel centre.
        EXPECT_LE(minX, 1) << c.angle;
        EXPECT_LE(minY, 1) << c.angle;
        EXPECT_GE(maxX, nw - 2) << c.angle;
        EXPECT_GE(maxY, nh - 2) << c.angle;
    }
    // A quarter turn is exact: 10 x 20, every pixel set.
    int32_t nw = 0, nh = 0;
    std::vector<uint8_t> out;
    RotateBitPlane(plane, 20, 10, nh, nw, out, false, 0, 90, TDPoint{2, 3}, 32);
    for (int32_t y = 0; y < nh; ++y)
        for (int32_t x = 0; x < nw; ++x)
            ASSERT_TRUE(Bit(out, nw, 32, x, y)) << x << "," << y;
}

TEST(RotateBitPlane, FillCornersAndZeroPadding) {
    // An empty 9 x 9 plane turned by 45 with fill 1: the corners come from outside, the
    // middle from inside; the padding bits of each 32-bit row stay 0.
    const std::vector<std::string> pic(9, std::string(9, '.'));
    const auto plane = PackPlane(pic, 32);
    int32_t nw = 0, nh = 0;
    std::vector<uint8_t> out;
    // Output (0, 0) reads from about (-1.7, 4), outside the plane, and gets the fill; (4, 0) reads
    // from about (1.2, 1.2), which is inside and 0.
    RotateBitPlane(plane, 9, 9, nh, nw, out, true, 1, 45, TDPoint{4, 4}, 32);
    EXPECT_TRUE(Bit(out, 9, 32, 0, 0));
    EXPECT_TRUE(Bit(out, 9, 32, 8, 8));
    EXPECT_FALSE(Bit(out, 9, 32, 4, 4));
    EXPECT_FALSE(Bit(out, 9, 32, 4, 0));
    for (int32_t y = 0; y < 9; ++y) {
        const uint8_t* row = out.data() + y * 4;
        // Nine pixels use byte 0 and the top bit of byte 1. The mask 0x7F picks the seven padding
        // bits after it; bytes 2 and 3 are all padding.
        EXPECT_EQ(row[1] & 0x7F, 0) << y;
        EXPECT_EQ(row[2], 0) << y;
        EXPECT_EQ(row[3], 0) << y;
    }
}

TEST(RotateBitPlane, BadSizesAndShortPlanesGiveNothing) {
    const auto plane = PackPlane(kPic, 32); // 7 rows of 4 bytes
    struct Case {
        int32_t w, h;
        size_t bytes;
    };
    // The last three ask for more than they supply: 9 x 8 needs 32 bytes, 9 x 7 is one byte short
    // of its 28, and 64 x 7 needs 56. The others have a zero or negative size.
    const Case cases[] = {{0, 7, 28}, {9, 0, 28}, {-1, 7, 28}, {9, 8, 28}, {9, 7, 27}, {64, 7, 28}};
    for (const Case& c : cases) {
        // Sizes and output hold old values on purpose: a refused call has to clear them and not
        // just return.
        int32_t nw = 5, nh = 5;
        std::vector<uint8_t> out{1, 2};
        RotateBitPlane(std::span<const uint8_t>(plane.data(), c.bytes), c.w, c.h, nh, nw, out, true, 0, 30,
                       TDPoint{1, 1}, 32);
        EXPECT_EQ(nw, 0) << c.w << "x" << c.h;
        EXPECT_EQ(nh, 0);
        EXPECT_TRUE(out.empty());
    }
}

// ---------------------------------------------------------------------------
// Cursors

// A cursor resource: hot spot, 40-byte header, two colours, XOR then AND plane. Pic uses
// '#' black, 'o' white, '.' transparent, '^' inverted.
std::vector<uint8_t> MakeCursorResource(const std::vector<std::string>& Pic, int32_t HotX, int32_t HotY,
                                        bool TopDown = false, uint16_t BitCount = 1) {
    const auto w = static_cast<int32_t>(Pic[0].size()), h = static_cast<int32_t>(Pic.size());
    std::vector<uint8_t> r;
    // Appends the low byte first, as the resource format wants; u32 below writes the low half and
    // then the high half through this one.
    const auto u16 = [&](uint32_t v) {
        r.push_back(v & 0xFF);
        r.push_back((v >> 8) & 0xFF);
    };
    const auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    u16(static_cast<uint32_t>(HotX));
    u16(static_cast<uint32_t>(HotY));
    u32(40);
    u32(static_cast<uint32_t>(w));
    // The header's height counts both planes, so a 3-row picture is stored as 6. A negative height
    // marks rows stored from the top.
    u32(static_cast<uint32_t>(TopDown ? -2 * h : 2 * h));
    u16(1);
    // Goes into the header alone: the planes below are written with 1 bit per pixel whatever is
    // passed, which is enough for a test of a refused depth.
    u16(BitCount);
    // The remaining six fields of the header; with the 16 bytes before them they make up the 40
    // announced.
    for (int i = 0; i < 6; ++i)
        u32(0);
    // The colour table: entry 0 is black and entry 1 is white.
    u32(0);
    u32(0x00FFFFFF);
    const auto row = static_cast<size_t>(CalcRowLength(w, 1, 32));
    // The order matters: the first pass writes the whole XOR plane, the second the AND plane.
    for (const bool andPlane : {false, true}) {
        for (int32_t r0 = 0; r0 < h; ++r0) {
            const std::string& line = Pic[static_cast<size_t>(TopDown ? r0 : h - 1 - r0)];
            std::vector<uint8_t> bytes(row, 0);
            for (int32_t x = 0; x < w; ++x) {
                const char c = line[static_cast<size_t>(x)];
                // As AND/XOR bits: '#' is 0/0, 'o' is 0/1, '.' is 1/0 and '^' is 1/1.
                const bool bit = andPlane ? (c == '.' || c == '^') : (c == 'o' || c == '^');
                if (bit)
                    bytes[static_cast<size_t>(x / 8)] |= 0x80 >> (x % 8);
            }
            r.insert(r.end(), bytes.begin(), bytes.end());
        }
    }
    return r;
}

// Turns the two plane bits back into the picture characters of MakeCursorResource, so a cursor can
// be compared with its picture directly.
char CursorPixel(const TCursorData& C, int32_t X, int32_t Y) {
    const bool a = C.ANDBit(X, Y), x = C.XORBit(X, Y);
    return a ? (x ? '^' : '.') : (x ? 'o' : '#');
}

TEST(RotatedCursor, BuiltInRotateCursorReadsTheRightWayUp) {
    const HCURSOR c = CreateRotatedCursor(RS_RES_CURSOR_ROTATE, 0);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Width(), 32);
    EXPECT_EQ(c->Height(), 32);
    EXPECT_EQ(c->HotSpotX(), 15);
    EXPECT_EQ(c->HotSpotY(), 15);
    // 32 rows of 4 bytes.
    EXPECT_EQ(c->ANDPlane().size(), 128u);
    // Rows from the top: the arrow head's tip row is near the top, the cross on the hot
    // spot, the bottom rows transparent.
    EXPECT_EQ(CursorPixel(*c, 15, 15), '#');
    EXPECT_EQ(CursorPixel(*c, 15, 2), '#');
    EXPECT_EQ(CursorPixel(*c, 14, 1), 'o');
    EXPECT_EQ(CursorPixel(*c, 0, 0), '.');
    EXPECT_EQ(CursorPixel(*c, 15, 30), '.');
    EXPECT_EQ(CursorPixel(*c, 15, 25), '#');
    // Creating the cursor must have closed the resource again, or its use count would stay above
    // 0.
    EXPECT_EQ(ResourceUseCount(RS_RES_CURSOR_ROTATE, RT_CURSOR), 0);
}

TEST(RotatedCursor, TurnsAboutTheHotSpotWithTransparentCorners) {
    const HCURSOR c0 = CreateRotatedCursor(RS_RES_CURSOR_ROTATE, 0);
    const HCURSOR c90 = CreateRotatedCursor(RS_RES_CURSOR_ROTATE, 90);
    ASSERT_TRUE(c0);
    ASSERT_TRUE(c90);
    EXPECT_EQ(c90->HotSpotX(), 15);
    EXPECT_EQ(c90->HotSpotY(), 15);
    for (int32_t y = 0; y < 32; ++y) {
        for (int32_t x = 0; x < 32; ++x) {
            // This comes to sx = y and sy = 30 - x. The black pixel at (15, 2) above the hot spot
            // is thus expected at (28, 15), to its right. Column 31 reads row -1 and has to be
            // transparent.
            const int32_t sx = 15 + (y - 15), sy = 15 - (x - 15);
            const char want = (sx < 0 || sy < 0 || sx >= 32 || sy >= 32) ? '.' : CursorPixel(*c0, sx, sy);
            ASSERT_EQ(CursorPixel(*c90, x, y), want) << x << "," << y;
        }
    }
}

class RotatedCursorResources : public ::testing::Test {
  protected:
    // Notes the name for TearDown, so a test registers its cursors through this and doesn't have
    // to remove them itself.
    void Register(const std::string& Name, const std::vector<uint8_t>& Bytes) {
        RegisterResource(Name, RT_CURSOR, Bytes);
        Names.push_back(Name);
    }
    // Runs after a failed ASSERT too, which keeps the test cursors out of the tests that follow.
    void TearDown() override {
        for (const auto& n : Names)
            UnregisterResource(n, RT_CURSOR);
    }
    std::vector<std::string> Names;
};

TEST_F(RotatedCursorResources, MissingEmptyOrUnreadableResourcesGiveNoCursor) {
    const std::vector<std::string> pic = {"#o..", ".^#.", "..o#"};
    auto truncated = MakeCursorResource(pic, 1, 1);
    // Drops the last byte of the AND plane, so the data is one byte shorter than the header
    // promises.
    truncated.pop_back();
    auto hugeWidth = MakeCursorResource(pic, 1, 1);
    // Bytes 8 to 11 hold the width, low byte first, which makes it 0x7FFFFFFF. Row and plane sizes
    // computed from it in 32 bits would overflow.
    hugeWidth[8] = 0xFF, hugeWidth[9] = 0xFF, hugeWidth[10] = 0xFF, hugeWidth[11] = 0x7F;
    auto compressed = MakeCursorResource(pic, 1, 1);
    compressed[20] = 1; // biCompression
    auto shortHeader = MakeCursorResource(pic, 1, 1);
    // The header's size field follows the 4 bytes of the hot spot; it now says 12 instead of 40.
    shortHeader[4] = 12;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // In the last case the hot spot's x of 4 is just past the 4-pixel picture, whose columns are
    // 0..3.
    const Case cases[] = {
        {"cb-empty", {}},
        {"cb-tiny", {1, 0, 1, 0, 40}},
        {"cb-4bit", MakeCursorResource(pic, 1, 1, false, 4)},
        {"cb-truncated", truncated},
        {"cb-hugewidth", hugeWidth},
        {"cb-compressed", compressed},
        {"cb-shortheader", shortHeader},
        {"cb-hotspot-outside", MakeCursorResource(pic, 4, 1)},
    };
    for (const Case& c : cases) {
        Register(c.name, c.bytes);
        // Tried without a turn and with one, since a bad resource has to be refused in both cases.
        for (const double angle : {0.0, 33.0}) {
            EXPECT_FALSE(CreateRotatedCursor(c.name, angle)) << c.name << " " << angle;
            // A refusal must release the resource as well, just like a success.
            EXPECT_EQ(ResourceUseCount(c.name, RT_CURSOR), 0) << c.name;
        }
    }
    EXPECT_FALSE(CreateRotatedCursor("cb-no-such-cursor", 0));
    EXPECT_FALSE(CreateRotatedCursor(999, 0));
    // The right name under another type is not a cursor.
    const uint8_t data[] = {0};
    // Registered directly because Register uses RT_CURSOR for its type; that is why it is also
    // removed by hand below.
    RegisterResource("cb-rcdata", RT_RCDATA, data);
    EXPECT_FALSE(CreateRotatedCursor("cb-rcdata", 0));
    UnregisterResource("cb-rcdata", RT_RCDATA);
}

TEST_F(RotatedCursorResources, OddSizesAndBothRowOrdersReadAlike) {
    // 20 x 3 (rows of 4 bytes in the resource, 4 in the cursor) and 17 x 2 (4 and 4)
    // and 9 x 2 (4 and 2: the cursor's rows are narrower than the resource's).
    const std::vector<std::vector<std::string>> pics = {
        {"#o..^..............#", "....#o.........o#...", "o..................."},
        {"#o..^...........o", "....#o.........o#"},
        {"#o..^..o#", "....#o..."},
    };
    // Gives each picture and row order a name of its own, so no registration replaces an earlier
    // one.
    int n = 0;
    for (const auto& pic : pics) {
        for (const bool topDown : {false, true}) {
            const std::string name = "cb-odd-" + std::to_string(n++);
            Register(name, MakeCursorResource(pic, 1, 0, topDown));
            const HCURSOR c = CreateRotatedCursor(name, 0);
            ASSERT_TRUE(c) << name;
            ASSERT_EQ(c->Width(), static_cast<int32_t>(pic[0].size()));
            ASSERT_EQ(c->Height(), static_cast<int32_t>(pic.size()));
            // For the 9 x 2 picture this is 2 * 2 = 4 bytes, where the resource has 8. Rows
            // therefore have to be copied one at a time and not as a block.
            EXPECT_EQ(c->ANDPlane().size(), static_cast<size_t>(CursorRowBytes(c->Width()) * c->Height()));
            // The picture as written is the expected result for both row orders, so a reader that
            // ignores the sign of the height fails for one of them.
            for (int32_t y = 0; y < c->Height(); ++y)
                for (int32_t x = 0; x < c->Width(); ++x)
                    EXPECT_EQ(CursorPixel(*c, x, y), pic[static_cast<size_t>(y)][static_cast<size_t>(x)])
                        << name << " at " << x << "," << y;
            EXPECT_EQ(ResourceUseCount(name, RT_CURSOR), 0);
        }
    }
}

TEST(Cursors, CreateCursorRefusesBadArguments) {
    // Eight zero bytes, more than the 4 that a 16 x 2 plane takes at 2 bytes per row.
    const uint8_t plane[4 * 2] = {};
    struct Case {
        int32_t hx, hy, w, h;
        bool planes;
    };
    // In order: no width, no height, hot spot one past the right edge, one past the bottom, a
    // negative hot spot, a width that is too large, and a null plane.
    const Case cases[] = {{0, 0, 0, 2, true},  {0, 0, 16, 0, true},  {16, 0, 16, 2, true},
                          {0, 2, 16, 2, true}, {-1, 0, 16, 2, true}, {0, 0, 300, 2, true},
                          {0, 0, 16, 2, false}};
    for (const Case& c : cases)
        EXPECT_FALSE(CreateCursor(c.hx, c.hy, c.w, c.h, c.planes ? plane : nullptr, plane))
            << c.hx << "," << c.hy << " " << c.w << "x" << c.h;
    // The hot spot (15, 1) is the last pixel of 16 x 2, the largest position that is still
    // accepted.
    HCURSOR ok = CreateCursor(15, 1, 16, 2, plane, plane);
    ASSERT_TRUE(ok);
    // Zero bits in both planes mean black.
    EXPECT_EQ(CursorPixel(*ok, 3, 1), '#');
    // Empties the caller's handle as well, which the next check and the second call depend on.
    DestroyCursor(ok);
    EXPECT_FALSE(ok);
    DestroyCursor(ok); // an empty handle is left alone
}

} // namespace canvasbits_test
} // namespace rs
