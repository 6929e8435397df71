// Morph warp frames: the frames at the ends (t = 0 is the source, t = 1 the full warp of
// moved lines), known in-between frames (a moved line, a turned line, two lines pulling
// different parts), refused and degenerate arguments, storage and band independence, and the
// component's form.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "proc_test_util.h"
#include "rsmorph.h"
#include "rssettings.h"

namespace rs {
namespace morph_test {

using test::Bytes;
using test::MakeImage;
using test::Px;

// Dest(x, y) == Source(Map(x, y)) with the mapped point limited to the image.
template <class MapFn> void ExpectWarp(TRSBitmap& Source, TRSBitmap& Dest, MapFn Map) {
    ASSERT_EQ(Dest.Width(), Source.Width());
    ASSERT_EQ(Dest.Height(), Source.Height());
    ASSERT_EQ(Dest.PixelFormat(), TRSPixelFormat::rs24RGB);
    const int32_t w = Source.Width(), h = Source.Height();
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            auto [sx, sy] = Map(x, y);
            sx = std::clamp(sx, 0, w - 1);
            sy = std::clamp(sy, 0, h - 1);
            ASSERT_EQ(Px(Dest, x, y), Px(Source, sx, sy))
                << "pixel " << x << "," << y << " should come from " << sx << "," << sy;
        }
}

std::vector<std::unique_ptr<TRSBitmap>> Frames(TRSBitmap& Source, const std::vector<TRSMorphLine>& Src,
                                               const std::vector<TRSMorphLine>& Dst, int32_t Count) {
    std::vector<std::unique_ptr<TRSBitmap>> out;
    EXPECT_TRUE(CreateMorphWarpFrames(Source, Src, Dst, out, Count, static_cast<int32_t>(Src.size())));
    return out;
}

const std::vector<TRSMorphLine> kSomeLines = {{5, 5, 40, 12}, {30, 50, 8, 33}, {60, 10, 61, 55}};
const std::vector<TRSMorphLine> kOtherLines = {{9, 2, 44, 20}, {25, 52, 2, 40}, {50, 15, 66, 50}};

TEST(MorphWarp, EndsAreTheSourceAndTheFullWarp) {
    auto src = MakeImage(70, 60, TRSPixelFormat::rs24RGB, 1);
    // t = 0: every interpolated line is its source line, so every pixel maps to itself.
    TRSBitmap f0;
    ASSERT_TRUE(MorphWarpFrame(*src, kSomeLines, kOtherLines, 0.0, f0));
    EXPECT_EQ(Bytes(f0), Bytes(*src));
    // Lines that do not move give the source in every frame.
    for (const auto& f : Frames(*src, kSomeLines, kSomeLines, 4))
        EXPECT_EQ(Bytes(*f), Bytes(*src));
    // t = 1 with every line moved by (7, -4): the whole image moves by (7, -4).
    std::vector<TRSMorphLine> moved = kSomeLines;
    for (auto& l : moved)
        l = {l.X1 + 7, l.Y1 - 4, l.X2 + 7, l.Y2 - 4};
    TRSBitmap f1;
    ASSERT_TRUE(MorphWarpFrame(*src, kSomeLines, moved, 1.0, f1));
    ExpectWarp(*src, f1, [](int32_t x, int32_t y) { return std::pair{x - 7, y + 4}; });
}

TEST(MorphWarp, InBetweenFramesOfKnownWarps) {
    auto src = MakeImage(64, 48, TRSPixelFormat::rs24RGB, 2);
    // One horizontal line moved down by 10: frame t shows the image 10 t lower.
    const std::vector<TRSMorphLine> line = {{10, 20, 50, 20}}, lower = {{10, 30, 50, 30}};
    auto two = Frames(*src, line, lower, 2);
    ASSERT_EQ(two.size(), 1u); // FramesCount 2: one frame, at t = 0.5
    ExpectWarp(*src, *two[0], [](int32_t x, int32_t y) { return std::pair{x, y - 5}; });
    auto five = Frames(*src, line, lower, 5);
    ASSERT_EQ(five.size(), 4u);
    for (int32_t f = 1; f <= 4; ++f) {
        SCOPED_TRACE(f);
        ExpectWarp(*src, *five[f - 1], [f](int32_t x, int32_t y) { return std::pair{x, y - 2 * f}; });
    }
    // One line turned a quarter (downwards onto rightwards about different points): with a
    // single line the warp is that turn, a rotation and not a mirror image:
    // X' = P' + R (X - P) with R (a, b) = (-b, a), here (40 - y, x).
    const std::vector<TRSMorphLine> down = {{20, 10, 20, 30}}, right = {{10, 20, 30, 20}};
    TRSBitmap turned;
    ASSERT_TRUE(MorphWarpFrame(*src, down, right, 1.0, turned));
    ExpectWarp(*src, turned, [](int32_t x, int32_t y) { return std::pair{40 - y, x}; });
}

TEST(MorphWarp, NearerLinesWeighMore) {
    // A line at the top moves right by 12, one at the bottom stays: pixels on the top line
    // follow it almost wholly, pixels on the bottom line stay, the middle moves part way.
    auto src = MakeImage(120, 100, TRSPixelFormat::rs24RGB, 3);
    const std::vector<TRSMorphLine> s = {{20, 5, 100, 5}, {20, 95, 100, 95}};
    const std::vector<TRSMorphLine> d = {{32, 5, 112, 5}, {20, 95, 100, 95}};
    TRSBitmap f;
    ASSERT_TRUE(MorphWarpFrame(*src, s, d, 1.0, f));
    // Columns of the source rows carry a pattern: find which source column a result pixel
    // took by matching a run of 5 pixels along its row.
    auto shiftAt = [&](int32_t x, int32_t y) {
        for (int32_t k = -20; k <= 20; ++k) {
            bool same = true;
            for (int32_t i = 0; i < 5 && same; ++i)
                same = Px(f, x + i, y) == Px(*src, x + i - k, y);
            if (same)
                return k;
        }
        return -99;
    };
    EXPECT_EQ(shiftAt(60, 5), 12);
    EXPECT_EQ(shiftAt(60, 95), 0);
    const int32_t mid = shiftAt(60, 50);
    EXPECT_GT(mid, 0);
    EXPECT_LT(mid, 12);
}

TEST(MorphWarp, RefusedAndDegenerateArguments) {
    auto src = MakeImage(40, 30, TRSPixelFormat::rs24RGB, 4);
    const auto orig = Bytes(*src);
    const std::vector<TRSMorphLine> s = {{5, 5, 30, 5}}, d = {{5, 15, 30, 15}};
    std::vector<std::unique_ptr<TRSBitmap>> out;

    // Sources that are not rs24RGB or empty: refused, nothing appended.
    auto grey = MakeImage(40, 30, TRSPixelFormat::rs8g, 4);
    TRSBitmap empty;
    for (TRSBitmap* b : {grey.get(), &empty}) {
        EXPECT_FALSE(CreateMorphWarpFrames(*b, s, d, out, 3, 1));
        TRSBitmap f;
        EXPECT_FALSE(MorphWarpFrame(*b, s, d, 0.5, f));
        EXPECT_TRUE(f.IsEmpty());
    }
    // t outside 0..1.
    TRSBitmap f;
    EXPECT_FALSE(MorphWarpFrame(*src, s, d, -0.1, f));
    EXPECT_FALSE(MorphWarpFrame(*src, s, d, 1.5, f));
    // Fewer than two frames: nothing to make.
    for (const int32_t count : {1, 0, -3})
        EXPECT_TRUE(CreateMorphWarpFrames(*src, s, d, out, count, 1));
    EXPECT_TRUE(out.empty());

    // Lines that would divide by zero are left out; without a usable line every frame is a
    // copy: no lines at all, a negative count, a point as source line, and a line whose two
    // ends swap (at t = 0.5 it shrinks to a point).
    struct Case {
        const char* Name;
        std::vector<TRSMorphLine> Src, Dst;
        int32_t LineCount;
    };
    const Case copies[] = {
        {"no lines", {}, {}, 0},
        {"count 0", s, d, 0},
        {"negative count", s, d, -5},
        {"point source line", {{7, 7, 7, 7}}, {{7, 17, 20, 17}}, 1},
        {"ends swap", {{10, 10, 30, 10}}, {{30, 10, 10, 10}}, 1},
    };
    for (const Case& c : copies) {
        SCOPED_TRACE(c.Name);
        out.clear();
        ASSERT_TRUE(CreateMorphWarpFrames(*src, c.Src, c.Dst, out, 2, c.LineCount));
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(Bytes(*out[0]), orig);
    }
    // A degenerate line beside a good one: the good one alone decides.
    out.clear();
    ASSERT_TRUE(CreateMorphWarpFrames(*src, std::vector<TRSMorphLine>{{7, 7, 7, 7}, s[0]},
                                      std::vector<TRSMorphLine>{{7, 17, 20, 17}, d[0]}, out, 2, 2));
    ExpectWarp(*src, *out[0], [](int32_t x, int32_t y) { return std::pair{x, y - 5}; });
    // A count beyond the arrays uses the lines there are.
    std::vector<std::unique_ptr<TRSBitmap>> exact, beyond;
    ASSERT_TRUE(CreateMorphWarpFrames(*src, kSomeLines, kOtherLines, exact, 3, 3));
    ASSERT_TRUE(CreateMorphWarpFrames(*src, kSomeLines, kOtherLines, beyond, 3, 1000));
    ASSERT_EQ(beyond.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(Bytes(*beyond[i]), Bytes(*exact[i]));
    // Lines far outside the image and of extreme coordinates stay finite and in the image.
    out.clear();
    ASSERT_TRUE(CreateMorphWarpFrames(*src, std::vector<TRSMorphLine>{{INT32_MIN, 0, INT32_MAX, 5}},
                                      std::vector<TRSMorphLine>{{0, INT32_MIN, 5, INT32_MAX}}, out, 3, 1));
    EXPECT_EQ(out.size(), 2u);
    // The source never changes; a frame into the source itself reads a copy.
    EXPECT_EQ(Bytes(*src), orig);
    auto self = MakeImage(64, 48, TRSPixelFormat::rs24RGB, 2);
    auto ref = MakeImage(64, 48, TRSPixelFormat::rs24RGB, 2);
    ASSERT_TRUE(MorphWarpFrame(*self, s, d, 1.0, *self));
    ExpectWarp(*ref, *self, [](int32_t x, int32_t y) { return std::pair{x, y - 10}; });
}

TEST(MorphWarp, SameFramesForAnyBandCountStorageAndVectorPath) {
    auto* settings = GetGlobalSettings();
    const int32_t threads = settings->ImageProcMaxThreads(), minSize = settings->ImageProcThreadsMinSize();
    const bool simd = MorphSimdEnabled();
    std::vector<std::vector<uint8_t>> results;
    for (const int32_t bands : {1, 3, 8})
        for (const bool file : {false, true}) {
            SetMorphSimdEnabled(bands != 3); // the plain loop alone in the 3-band runs
            settings->SetImageProcMaxThreads(bands);
            settings->SetImageProcThreadsMinSize(1);
            TRSBitmap src;
            if (file) {
                src.SetMinFileSize(0);
                src.SetLocation(TRSLocation::rsFile);
            }
            ASSERT_TRUE(src.Allocate(90, 70, TRSPixelFormat::rs24RGB));
            test::FillPattern(src, 5);
            std::vector<std::unique_ptr<TRSBitmap>> out;
            ASSERT_TRUE(CreateMorphWarpFrames(src, kSomeLines, kOtherLines, out, 3, 3));
            std::vector<uint8_t> all;
            for (auto& f : out) {
                const auto b = Bytes(*f);
                all.insert(all.end(), b.begin(), b.end());
            }
            results.push_back(all);
        }
    settings->SetImageProcMaxThreads(threads);
    settings->SetImageProcThreadsMinSize(minSize);
    SetMorphSimdEnabled(simd);
    for (size_t i = 1; i < results.size(); ++i)
        EXPECT_EQ(results[i], results[0]) << "run " << i;
}

TEST(MorphWarp, ComponentMakesFramesOfItsImageWithoutChangingIt) {
    static test::TConversionInstalled conversion;
    const std::vector<TRSMorphLine> s = {{10, 20, 50, 20}}, d = {{10, 30, 50, 30}};
    // rs24RGB: the frames of the image; another format goes through an rs24RGB copy.
    for (const auto format : {TRSPixelFormat::rs24RGB, TRSPixelFormat::rs8g}) {
        SCOPED_TRACE(int(format));
        auto img = MakeImage(64, 48, format, 6);
        const auto orig = Bytes(*img);
        TRastrumProc proc(nullptr);
        proc.SetAttachedRSBitmap(img.get());
        proc.SetAutoUndo(true);
        std::vector<std::unique_ptr<TRSBitmap>> frames;
        ASSERT_TRUE(proc.CreateMorphWarpFrames(s, d, frames, 2));
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(img->PixelFormat(), format);
        EXPECT_EQ(Bytes(*img), orig);
        EXPECT_EQ(proc.UndoCount(), 0);
        TRSBitmap as24(img.get());
        ASSERT_TRUE(as24.CheckFormat(TRSPixelFormatSet{TRSPixelFormat::rs24RGB}, true));
        ExpectWarp(as24, *frames[0], [](int32_t x, int32_t y) { return std::pair{x, y - 5}; });
    }
    // No image: nothing.
    TRSBitmap none;
    TRastrumProc proc(nullptr);
    proc.SetAttachedRSBitmap(&none);
    std::vector<std::unique_ptr<TRSBitmap>> frames;
    EXPECT_FALSE(proc.CreateMorphWarpFrames(s, d, frames, 3));
    EXPECT_TRUE(frames.empty());
}

} // namespace morph_test
} // namespace rs
