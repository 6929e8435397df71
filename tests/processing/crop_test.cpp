// Cropping, auto-crop, tiling and perspective drawing through the component.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "proc_test_util.h"
#include "rastrumproc.h"
#include "required_tool.h"
#include "rscrop.h"
#include "rscrop_p.h"
#include "rsprojection.h"

namespace rs {
namespace crop_test {

using test::Bytes;
using test::MakeImage;
using test::Px;

const test::TConversionInstalled kConv;

std::unique_ptr<TRSBitmap> WhiteImage(int32_t W, int32_t H) {
    auto b = std::make_unique<TRSBitmap>();
    b->Allocate(W, H, TRSPixelFormat::rs24RGB);
    b->Fill(static_cast<double>(0xFFFFFF));
    return b;
}

struct TProcOn {
    TComponent owner;
    TRastrumProc proc{&owner};
    explicit TProcOn(TRSBitmap* B) {
        proc.SetAttachedRSBitmap(B);
        proc.SetUndoLocation(TRSLocation::rsMemory);
    }
};

bool SameBlock(TRSBitmap& A, int32_t ax, int32_t ay, TRSBitmap& B, int32_t bx, int32_t by, int32_t W,
               int32_t H) {
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            if (!(Px(A, ax + x, ay + y) == Px(B, bx + x, by + y)))
                return false;
    return true;
}

TEST(ProcCrop, RectangleCases) {
    struct TCase {
        const char* Name;
        int32_t x1, y1, x2, y2;
        bool Changes;
        int32_t W, H;
    };
    const TCase cases[] = {
        {"whole image", 0, 0, 39, 29, false, 40, 30},       {"inverted x", 10, 5, 9, 20, false, 40, 30},
        {"inverted y", 0, 10, 5, 9, false, 40, 30},         {"inner", 5, 7, 24, 19, true, 20, 13},
        {"outside margin", -10, -10, 49, 39, true, 60, 50},
    };
    for (const TCase& c : cases) {
        auto img = MakeImage(40, 30, TRSPixelFormat::rs24RGB, 7);
        auto orig = MakeImage(40, 30, TRSPixelFormat::rs24RGB, 7);
        TProcOn p(img.get());
        int finished = 0;
        p.proc.OnFinishWork = [&](TObject*) { ++finished; };
        p.proc.Crop(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(img->Width(), c.W) << c.Name;
        EXPECT_EQ(img->Height(), c.H) << c.Name;
        EXPECT_EQ(p.proc.UndoCount(), c.Changes ? 1 : 0) << c.Name;
        if (!c.Changes) {
            EXPECT_EQ(Bytes(*img), Bytes(*orig)) << c.Name;
            continue;
        }
        EXPECT_EQ(p.proc.UndoCaptions(0), "Crop Image");
        EXPECT_EQ(finished, 1);
        const int32_t ox = std::max(0, -c.x1), oy = std::max(0, -c.y1);
        EXPECT_TRUE(SameBlock(*img, ox, oy, *orig, std::max(0, c.x1), std::max(0, c.y1),
                              std::min(40, c.W - ox), std::min(30, c.H - oy)))
            << c.Name;
        if (ox > 0) {
            // the margin outside the image is white
            for (TRGB m : {Px(*img, 0, 0), Px(*img, c.W - 1, c.H - 1), Px(*img, 5, 25), Px(*img, 55, 45)})
                EXPECT_EQ(m, (TRGB{255, 255, 255})) << c.Name;
        }
        p.proc.Undo(false);
        EXPECT_EQ(Bytes(*img), Bytes(*orig)) << c.Name << ": undo";
    }
}

TEST(ProcCrop, AutoCropFindsContentAndLeavesBlankImagesAlone) {
    // One black pixel on white, found at tolerance 0 and cropped to 1 x 1.
    {
        auto img = WhiteImage(20, 15);
        img->SetPixels(5, 7, TRGB{0, 0, 0});
        TProcOn p(img.get());
        const TRect r = p.proc.AutoCrop(0, TRGB{255, 255, 255}, true);
        EXPECT_EQ(r.Left, 5);
        EXPECT_EQ(r.Top, 7);
        EXPECT_EQ(r.Right, 5);
        EXPECT_EQ(r.Bottom, 7);
        ASSERT_EQ(img->Width(), 1);
        ASSERT_EQ(img->Height(), 1);
        EXPECT_EQ(Px(*img, 0, 0), (TRGB{0, 0, 0}));
    }
    // Tolerance decides what counts as background; the bounds span several pixels.
    struct TCase {
        int32_t Tol;
        TRect Expect;
    };
    const TCase cases[] = {{0, TRect(2, 3, 17, 12)},
                           {10, TRect(2, 3, 17, 12)},
                           {40, TRect(4, 3, 17, 12)},
                           {200, TRect(4, 3, 17, 12)},
                           {255, TRect(0, 0, -1, -1)}};
    for (const TCase& c : cases) {
        auto img = WhiteImage(20, 15);
        img->SetPixels(4, 3, TRGB{0, 0, 0});        // top
        img->SetPixels(17, 8, TRGB{10, 10, 10});    // right
        img->SetPixels(9, 12, TRGB{50, 50, 50});    // bottom
        img->SetPixels(2, 10, TRGB{220, 220, 220}); // pale, left
        TProcOn p(img.get());
        const TRect r = p.proc.AutoCrop(c.Tol, TRGB{255, 255, 255}, false);
        EXPECT_EQ(r.Left, c.Expect.Left) << c.Tol;
        EXPECT_EQ(r.Top, c.Expect.Top) << c.Tol;
        EXPECT_EQ(r.Right, c.Expect.Right) << c.Tol;
        EXPECT_EQ(r.Bottom, c.Expect.Bottom) << c.Tol;
        EXPECT_EQ(img->Width(), 20); // DoCrop off
    }
    // All background: an empty answer, nothing cropped (not a one-pixel column), no undo.
    for (bool doCrop : {false, true}) {
        auto img = WhiteImage(20, 15);
        TProcOn p(img.get());
        const TRect r = p.proc.AutoCrop(0, static_cast<TColor>(0xFFFFFF), doCrop);
        EXPECT_LT(r.Right, r.Left);
        EXPECT_EQ(img->Width(), 20);
        EXPECT_EQ(img->Height(), 15);
        EXPECT_EQ(p.proc.UndoCount(), 0);
    }
}

TEST(ProcCrop, AutoCrop2TrimsDarkBorders) {
    auto img = WhiteImage(40, 30);
    img->FillRect(0, 0, 39, 4, 0.0);   // dark top band
    img->FillRect(0, 0, 2, 29, 0.0);   // dark left band
    img->FillRect(36, 0, 39, 29, 0.0); // dark right band
    TProcOn p(img.get());
    EXPECT_LT(p.proc.AutoCrop2(0.0, true).Right, 0); // rate 0: nothing
    EXPECT_EQ(img->Width(), 40);
    const TRect r = p.proc.AutoCrop2(3.0, false);
    EXPECT_EQ(r.Left, 3);
    EXPECT_EQ(r.Right, 35);
    EXPECT_EQ(r.Top, 5);
    EXPECT_EQ(r.Bottom, 29);
}

TEST(ProcCrop, CropTransparentBorder) {
    // No alpha channel: the whole image, nothing changes.
    auto plain = MakeImage(12, 9, TRSPixelFormat::rs24RGB, 3);
    const auto plainBytes = Bytes(*plain);
    TProcOn p1(plain.get());
    p1.proc.CropTransparentBorder();
    EXPECT_EQ(Bytes(*plain), plainBytes);
    // Fully transparent: nothing.
    auto clear = MakeImage(12, 9, TRSPixelFormat::rs24RGB, 3);
    clear->AlphaChannel()->Fill(0.0);
    clear->AlphaChannel()->SetFull(false);
    TProcOn p2(clear.get());
    p2.proc.CropTransparentBorder();
    EXPECT_EQ(clear->Width(), 12);
    // Transparent margins go, without an undo entry.
    auto img = MakeImage(12, 9, TRSPixelFormat::rs24RGB, 3);
    TRSBitmap* a = img->AlphaChannel();
    a->Fill(0.0);
    a->FillRect(2, 3, 8, 6, 255.0);
    a->SetFull(false);
    TProcOn p3(img.get());
    p3.proc.CropTransparentBorder();
    EXPECT_EQ(img->Width(), 7);
    EXPECT_EQ(img->Height(), 4);
    EXPECT_EQ(p3.proc.UndoCount(), 0);
}

TEST(ProcCrop, MakeTileRepeatsTheImage) {
    auto img = MakeImage(10, 10, TRSPixelFormat::rs24RGB, 11);
    test::FillPattern(*img->AlphaChannel(), 12);
    img->AlphaChannel()->SetFull(false);
    auto orig = MakeImage(10, 10, TRSPixelFormat::rs24RGB, 11);
    TProcOn p(img.get());
    p.proc.MakeTile(3, 2);
    ASSERT_EQ(img->Width(), 30);
    ASSERT_EQ(img->Height(), 20);
    EXPECT_EQ(p.proc.UndoCaptions(0), "Tile Image");
    TRSBitmap* a = img->AlphaChannelOpt();
    ASSERT_NE(a, nullptr);
    for (int32_t r = 0; r < 2; ++r)
        for (int32_t c = 0; c < 3; ++c) {
            EXPECT_TRUE(SameBlock(*img, c * 10, r * 10, *orig, 0, 0, 10, 10)) << c << "," << r;
            for (int32_t y = 0; y < 10; ++y)
                for (int32_t x = 0; x < 10; ++x)
                    ASSERT_EQ(a->GetPixels_rs8(c * 10 + x, r * 10 + y), a->GetPixels_rs8(x, y));
        }
    // Counts below 1 (and 1 x 1) change nothing and record nothing.
    for (auto [c, r] : {std::pair{0, 2}, std::pair{3, 0}, std::pair{-1, -1}, std::pair{1, 1}}) {
        auto b = MakeImage(10, 10, TRSPixelFormat::rs24RGB, 11);
        TProcOn q(b.get());
        q.proc.MakeTile(c, r);
        EXPECT_EQ(b->Width(), 10);
        EXPECT_EQ(q.proc.UndoCount(), 0);
    }
}

TEST(ProcCrop, TurnedRectangle) {
    // No turn: the plain crop's pixels and no alpha channel left behind.
    auto img = MakeImage(40, 30, TRSPixelFormat::rs24RGB, 5);
    auto orig = MakeImage(40, 30, TRSPixelFormat::rs24RGB, 5);
    TProcOn p(img.get());
    p.proc.Crop(TRect(5, 4, 24, 19), 0.0, TRSAntialiasMode::rsrNone);
    ASSERT_EQ(img->Width(), 20);
    ASSERT_EQ(img->Height(), 16);
    EXPECT_TRUE(SameBlock(*img, 0, 0, *orig, 5, 4, 20, 16));
    EXPECT_FALSE(img->HasAlphaChannel());
    // A quarter turn of a rectangle in the middle keeps the size and shows the turned pixels.
    auto img2 = MakeImage(40, 40, TRSPixelFormat::rs24RGB, 6);
    auto orig2 = MakeImage(40, 40, TRSPixelFormat::rs24RGB, 6);
    TProcOn p2(img2.get());
    p2.proc.Crop(TRect(10, 10, 29, 29), 90.0, TRSAntialiasMode::rsrNone);
    ASSERT_EQ(img2->Width(), 20);
    ASSERT_EQ(img2->Height(), 20);
    int32_t same = 0;
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 20; ++x)
            same += Px(*img2, x, y) == Px(*orig2, 10 + x, 10 + y);
    EXPECT_LT(same, 40); // turned, not the plain rectangle
    // A rectangle reaching outside the image leaves that part transparent.
    auto img3 = MakeImage(20, 20, TRSPixelFormat::rs24RGB, 8);
    TProcOn p3(img3.get());
    p3.proc.Crop(TRect(-10, 0, 9, 19), 0.0, TRSAntialiasMode::rsrNone);
    ASSERT_TRUE(img3->HasAlphaChannel());
    EXPECT_EQ(img3->AlphaChannel()->GetPixels_rs8(0, 5), 0);
    EXPECT_EQ(img3->AlphaChannel()->GetPixels_rs8(15, 5), 255);
    // Inverted rectangles are refused.
    auto img4 = MakeImage(20, 20, TRSPixelFormat::rs24RGB, 8);
    TProcOn p4(img4.get());
    p4.proc.Crop(TRect(10, 0, 9, 19), 30.0, TRSAntialiasMode::rsrBilinear);
    EXPECT_EQ(img4->Width(), 20);
    EXPECT_EQ(p4.proc.UndoCount(), 0);
}

// Reads a binary PPM written by ImageMagick.
std::unique_ptr<TRSBitmap> ReadPPM(const std::string& Path) {
    FILE* f = std::fopen(Path.c_str(), "rb");
    if (!f)
        return nullptr;
    int w = 0, h = 0, mx = 0;
    if (std::fscanf(f, "P6 %d %d %d", &w, &h, &mx) != 3 || mx != 255 || w <= 0 || h <= 0) {
        std::fclose(f);
        return nullptr;
    }
    std::fgetc(f);
    auto b = std::make_unique<TRSBitmap>();
    b->Allocate(w, h, TRSPixelFormat::rs24RGB);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t rgb[3] = {};
            if (std::fread(rgb, 1, 3, f) != 3) {
                std::fclose(f);
                return nullptr;
            }
            b->SetPixels(x, y, TRGB{rgb[2], rgb[1], rgb[0]});
        }
    std::fclose(f);
    return b;
}

TEST(ProcCrop, QuadrilateralUndoesAPerspectiveWarp) {
    RS_REQUIRE_TOOLS("convert");
    // An 8 x 8 checkerboard of 25-pixel squares, warped by ImageMagick onto the corners a
    // pinhole camera centred on the 300 x 300 canvas sees of a square turned 25 degrees
    // about the vertical and 15 about the horizontal axis.
    auto board = std::make_unique<TRSBitmap>();
    board->Allocate(200, 200, TRSPixelFormat::rs24RGB);
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 200; ++x) {
            const uint8_t v = ((x / 25 + y / 25) % 2) ? 255 : 0;
            board->SetPixels(x, y, TRGB{v, v, v});
        }
    const std::string dir = ::testing::TempDir();
    const std::string in = dir + "crop_board_" + std::to_string(getpid()) + ".ppm";
    const std::string out = dir + "crop_warp_" + std::to_string(getpid()) + ".ppm";
    ASSERT_TRUE(test::WritePPM(*board, in));
    const std::string cmd =
        "convert " + in +
        " -virtual-pixel gray -define distort:viewport=300x300+0+0 -distort Perspective "
        "'0,0 42.66,48.55  200,0 231.18,53.69  200,200 220.31,216.45  0,200 60.87,255.75' -depth 8 ppm:" +
        out;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    auto warped = ReadPPM(out);
    std::remove(in.c_str());
    std::remove(out.c_str());
    ASSERT_TRUE(warped);
    TProcOn p(warped.get());
    p.proc.Crop(std::array<TDPoint, 4>{TDPoint{42.66, 48.55}, TDPoint{231.18, 53.69}, TDPoint{220.31, 216.45},
                                       TDPoint{60.87, 255.75}});
    const int32_t W = warped->Width(), H = warped->Height();
    ASSERT_GT(W, 150);
    ASSERT_GT(H, 150);
    EXPECT_NEAR(static_cast<double>(W) / H, 1.0, 0.03); // the board was square
    EXPECT_EQ(p.proc.UndoCaptions(0), "Crop Image");
    // Every square edge crossed along the middle of each row and column of squares lies
    // within 2 pixels of where the board puts it.
    auto level = [&](int32_t x, int32_t y) { return Px(*warped, x, y).g >= 128; };
    double worst = 0.0;
    for (int32_t j = 0; j < 8; ++j) {
        const int32_t y = static_cast<int32_t>((j + 0.5) * H / 8),
                      x = static_cast<int32_t>((j + 0.5) * W / 8);
        int32_t edges = 0;
        for (int32_t i = 1; i < W; ++i)
            if (level(i, y) != level(i - 1, y)) {
                const double expect = std::round(i * 8.0 / W) * W / 8.0;
                worst = std::max(worst, std::fabs(i - expect));
                ++edges;
            }
        EXPECT_EQ(edges, 7) << "row " << j;
        edges = 0;
        for (int32_t i = 1; i < H; ++i)
            if (level(x, i) != level(x, i - 1)) {
                const double expect = std::round(i * 8.0 / H) * H / 8.0;
                worst = std::max(worst, std::fabs(i - expect));
                ++edges;
            }
        EXPECT_EQ(edges, 7) << "column " << j;
    }
    EXPECT_LE(worst, 2.0);
    std::printf("quad crop of the warped board: %d x %d, worst edge offset %.2f px\n", W, H, worst);
}

TEST(ProcCrop, QuadrilateralChecksComeFirst) {
    using Q = std::array<TDPoint, 4>;
    const Q refused[] = {
        Q{TDPoint{0, 0}, TDPoint{10, 0}, TDPoint{20, 0}, TDPoint{5, 10}},   // three corners on a line
        Q{TDPoint{0, 0}, TDPoint{10, 0}, TDPoint{10, 0}, TDPoint{0, 0}},    // zero height
        Q{TDPoint{5, 5}, TDPoint{5, 5}, TDPoint{5, 5}, TDPoint{5, 5}},      // a point
        Q{TDPoint{0, 0}, TDPoint{NAN, 0}, TDPoint{10, 10}, TDPoint{0, 10}}, // not a number
    };
    for (const Q& q : refused) {
        auto img = MakeImage(30, 30, TRSPixelFormat::rs24RGB, 9);
        const auto before = Bytes(*img);
        TProcOn p(img.get());
        p.proc.Crop(q);
        EXPECT_EQ(Bytes(*img), before);
        EXPECT_EQ(p.proc.UndoCount(), 0); // refused before the undo entry
    }
    // The image corners of a square image photographed head-on: nearly the same image.
    auto img = MakeImage(50, 50, TRSPixelFormat::rs24RGB, 10);
    auto orig = MakeImage(50, 50, TRSPixelFormat::rs24RGB, 10);
    TProcOn p(img.get());
    p.proc.Crop(std::array<TDPoint, 4>{TDPoint{0, 0}, TDPoint{50, 0}, TDPoint{50, 50}, TDPoint{0, 50}});
    EXPECT_EQ(img->Width(), 50);
    EXPECT_EQ(img->Height(), 50);
    int32_t worst = 0;
    for (int32_t y = 0; y < 49; ++y)
        for (int32_t x = 0; x < 49; ++x) {
            const TRGB a = Px(*img, x, y), b = Px(*orig, x, y);
            worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
        }
    EXPECT_LE(worst, 1);
    // Formats without one byte per channel are refused when they cannot be converted.
    auto bw = MakeImage(30, 30, TRSPixelFormat::rs1g, 9);
    TProcOn pb(bw.get());
    pb.proc.SetAutoConvertFormat(false);
    pb.proc.Crop(std::array<TDPoint, 4>{TDPoint{2, 2}, TDPoint{20, 3}, TDPoint{22, 25}, TDPoint{1, 20}});
    EXPECT_EQ(bw->Width(), 30);
}

TEST(ProcCrop, QuadrilateralFormatsAndUndo) {
    // Every one-byte-per-channel format: the image's own corners give the image back (within
    // one level of rounding), and undo restores the original.
    for (TRSPixelFormat f :
         {TRSPixelFormat::rs8g, TRSPixelFormat::rs24RGB, TRSPixelFormat::rs32RGB, TRSPixelFormat::rsCMYK}) {
        auto img = MakeImage(24, 24, f, 41);
        const auto before = Bytes(*img);
        const int32_t n = img->BitCount() / 8;
        TProcOn p(img.get());
        p.proc.Crop(std::array<TDPoint, 4>{TDPoint{0, 0}, TDPoint{24, 0}, TDPoint{24, 24}, TDPoint{0, 24}});
        ASSERT_EQ(img->Width(), 24) << static_cast<int>(f);
        ASSERT_EQ(img->PixelFormat(), f);
        const auto after = Bytes(*img);
        int32_t worst = 0;
        for (int32_t y = 0; y < 23; ++y)
            for (int32_t i = 0; i < 23 * n; ++i) {
                const size_t k = static_cast<size_t>(y) * 24 * n + i;
                worst = std::max(worst, std::abs(after[k] - before[k]));
            }
        EXPECT_LE(worst, 1) << static_cast<int>(f);
        p.proc.Undo(false);
        EXPECT_EQ(Bytes(*img), before) << static_cast<int>(f);
    }
}

// The quadrilateral crop's pixels are pinned: the hashes (FNV-1a over the size and the used
// bytes of the image and its alpha) were taken from the first version of the sampler. The
// quadrilaterals reach past every edge of the 64 x 48 source (where samples are 0 or
// blend with 0), lie inside it, or are its own corners.
uint64_t QuadHash(TRSBitmap& B) {
    uint64_t h = 0xcbf29ce484222325ULL;
    std::vector<uint8_t> data = Bytes(B);
    for (int32_t v : {B.Width(), B.Height()})
        for (int s = 0; s < 32; s += 8)
            data.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> s));
    for (uint8_t v : data) {
        h ^= v;
        h *= 0x100000001b3ULL;
    }
    return h;
}

TEST(ProcCrop, QuadrilateralPixelsStayThoseOfTheFirstSampler) {
    const std::array<TDPoint, 4> kQuads[] = {
        {TDPoint{5.5, 3.2}, TDPoint{60.1, 8.7}, TDPoint{57.3, 41.9}, TDPoint{2.2, 44.4}},
        {TDPoint{-7.3, -4.1}, TDPoint{70.6, 2.0}, TDPoint{66.0, 55.5}, TDPoint{-3.0, 50.2}},
        {TDPoint{0, 0}, TDPoint{64, 0}, TDPoint{64, 48}, TDPoint{0, 48}},
        {TDPoint{20.25, -0.75}, TDPoint{63.5, 20.0}, TDPoint{40.0, 47.9}, TDPoint{-0.6, 25.5}},
        {TDPoint{0.4, 0.4}, TDPoint{12.0, 1.0}, TDPoint{11.0, 9.5}, TDPoint{1.0, 10.0}},
    };
    const struct {
        TRSPixelFormat Fmt;
        bool Alpha;
        uint64_t Hash;
    } kCases[] = {
        {TRSPixelFormat::rs8g, false, 0x1B1AC799B50E171BULL},
        {TRSPixelFormat::rs24RGB, false, 0x5743196E2CB040F7ULL},
        {TRSPixelFormat::rs24RGB, true, 0x37548EA895AE813CULL},
        {TRSPixelFormat::rsCMYK, false, 0x5A9060DCD436720FULL},
        {TRSPixelFormat::rsCIELab, true, 0x37548EA895AE813CULL},
        {TRSPixelFormat::rs32RGB, false, 0x5A9060DCD436720FULL},
    };
    for (bool simd : {true, false}) {
        SetQuadCropSimdEnabled(simd);
        for (const auto& c : kCases) {
            uint64_t h = 0;
            uint32_t seed = 3;
            for (const auto& q : kQuads) {
                auto img = MakeImage(64, 48, c.Fmt, seed++);
                if (c.Alpha)
                    test::FillPattern(*img->AlphaChannel(), seed * 13);
                TRSBitmap out;
                ASSERT_TRUE(CropQuadBitmap(*img, q.data(), out)) << static_cast<int>(c.Fmt);
                h = h * 31 + QuadHash(out);
            }
            EXPECT_EQ(h, c.Hash) << std::hex << "simd " << simd << " format " << static_cast<int>(c.Fmt)
                                 << " alpha " << c.Alpha << " hash 0x" << h;
        }
    }
    SetQuadCropSimdEnabled(true);
}

TEST(ProcCrop, QuadrilateralSamplerGivesTheSameBytesEveryWay) {
    // With and without the vector loop, in one band or five, and from a file-stored source:
    // random quadrilaterals around and across a 53 x 41 image, pixels of 1, 3 and 4 bytes.
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> at(-20.0, 75.0);
    for (TRSPixelFormat f : {TRSPixelFormat::rs8g, TRSPixelFormat::rs24RGB, TRSPixelFormat::rs32RGB}) {
        for (int32_t i = 0; i < 25; ++i) {
            const std::array<TDPoint, 4> q = {
                TDPoint{at(rng) * 0.4, at(rng) * 0.4}, TDPoint{50 + at(rng) * 0.3, at(rng) * 0.3},
                TDPoint{50 + at(rng) * 0.3, 38 + at(rng) * 0.3}, TDPoint{at(rng) * 0.4, 38 + at(rng) * 0.3}};
            auto img = MakeImage(53, 41, f, 100 + i);
            test::FillPattern(*img->AlphaChannel(), 200 + i);
            TRSBitmap plain, vector, fromFile;
            bool ok = false;
            {
                test::TBands one(1);
                SetQuadCropSimdEnabled(false);
                ok = CropQuadBitmap(*img, q.data(), plain);
                SetQuadCropSimdEnabled(true);
            }
            {
                test::TBands five(5);
                ASSERT_EQ(CropQuadBitmap(*img, q.data(), vector), ok);
            }
            if (!ok)
                continue;
            EXPECT_EQ(Bytes(vector), Bytes(plain)) << static_cast<int>(f) << " quad " << i;
            img->SetMinFileSize(0);
            img->SetLocation(TRSLocation::rsFile);
            ASSERT_TRUE(CropQuadBitmap(*img, q.data(), fromFile));
            EXPECT_EQ(Bytes(fromFile), Bytes(plain)) << static_cast<int>(f) << " quad " << i;
        }
    }
}

TEST(ProcPerspective, BandsDrawTheSameBytesAsOneBand) {
    // A tilted quadrilateral partly outside the destination, copying (the coverage into the
    // destination's alpha) and merging with a ramp: the rows of the drawing are independent.
    auto src = MakeImage(60, 45, TRSPixelFormat::rs24RGB, 23);
    test::FillPattern(*src->AlphaChannel(), 24);
    for (bool merge : {false, true}) {
        std::vector<uint8_t> want;
        for (int32_t bands : {1, 6}) {
            test::TBands b(bands);
            auto dst = MakeImage(90, 70, TRSPixelFormat::rs24RGB, 25);
            ASSERT_TRUE(
                ProjectiveDraw(*src, *dst, -8, 3, 80, -5, 95, 66, 4, 60, merge ? 30 : -1, 220, merge, 200));
            if (bands == 1)
                want = Bytes(*dst);
            else
                EXPECT_EQ(Bytes(*dst), want) << "merge " << merge;
        }
    }
}

TEST(ProcCrop, AspectEstimate) {
    // An upright rectangle: its own ratio. A square seen in perspective (a trapezoid made by
    // a true pinhole view about the centre) comes back square.
    double a = 0;
    const TDPoint rect[4] = {{10, 10}, {70, 10}, {70, 40}, {10, 40}};
    ASSERT_TRUE(EstimateQuadAspect(50, 50, rect, a));
    EXPECT_NEAR(a, 2.0, 1e-9);
    // Square of side 2 at depth 5, turned 30 degrees about the vertical axis and 20 about
    // the horizontal one, focal length 400.
    const double f = 400, c = 200, t = 30 * 3.14159265358979 / 180, s = 20 * 3.14159265358979 / 180;
    TDPoint sq[4];
    const double X[4] = {-1, 1, 1, -1}, Y[4] = {-1, -1, 1, 1};
    for (int i = 0; i < 4; ++i) {
        const double x = X[i] * std::cos(t), z0 = X[i] * std::sin(t);
        const double y = Y[i] * std::cos(s) - z0 * std::sin(s), z = 5 + Y[i] * std::sin(s) + z0 * std::cos(s);
        sq[i] = {c + f * x / z, c + f * y / z};
    }
    ASSERT_TRUE(EstimateQuadAspect(c, c, sq, a));
    EXPECT_NEAR(a, 1.0, 1e-6);
    const TDPoint line[4] = {{0, 0}, {10, 0}, {20, 0}, {0, 10}};
    EXPECT_FALSE(EstimateQuadAspect(5, 5, line, a));
}

TEST(ProcCrop, RotateAndCrop) {
    // 370 degrees turns by 10; the caption shows the clockwise -10; three undo entries.
    {
        auto img = MakeImage(60, 40, TRSPixelFormat::rs24RGB, 4);
        TProcOn p(img.get());
        p.proc.SetUndoLimit(5);
        p.proc.RotateAndCrop(370.0, TRSAntialiasMode::rsrNone, 1.0, TRSCropAlgorithm::rscaAngledPhoto);
        EXPECT_EQ(p.proc.UndoCount(), 3);
        EXPECT_EQ(p.proc.UndoCaptions(2), "Rotate and Crop -10\xC2\xB0");
        EXPECT_LT(img->Width(), 60);
        EXPECT_LT(img->Height(), 40);
        EXPECT_NEAR(static_cast<double>(img->Width()) / img->Height(), 1.5, 0.05);
    }
    // Skewed document: Rate counts at 45 degrees, not at 30; near 45 the sizes stay sane.
    struct TCase {
        double Angle, Rate1, Rate2;
        bool RateMatters;
    };
    const TCase cases[] = {{45, 1.0, 2.0, true},
                           {30, 1.0, 2.0, false},
                           {44.999, 1.0, 1.0, false},
                           {-45.0001, 1.0, 1.0, false},
                           {135, 1.0, 2.0, true}};
    for (const TCase& c : cases) {
        int32_t w1, h1, w2, h2;
        const int32_t rw = 200, rh = 200;
        RotateCropSize(c.Angle, 100, 80, c.Rate1, true, rw, rh, w1, h1);
        RotateCropSize(c.Angle, 100, 80, c.Rate2, true, rw, rh, w2, h2);
        EXPECT_GE(w1, 1) << c.Angle;
        EXPECT_GE(h1, 1) << c.Angle;
        EXPECT_LE(w1, rw) << c.Angle;
        EXPECT_LE(h1, rh) << c.Angle;
        EXPECT_EQ(c.RateMatters, w1 != w2 || h1 != h2) << c.Angle;
    }
    // Small angle: (W cos a - H sin a) / cos 2a by (H cos a - W sin a) / cos 2a.
    int32_t w, h;
    const double a = 5 * 3.14159265358979323846 / 180;
    RotateCropSize(5, 100, 80, 1.0, true, 500, 500, w, h);
    EXPECT_NEAR(w, (100 * std::cos(a) - 80 * std::sin(a)) / std::cos(2 * a), 1.0);
    EXPECT_NEAR(h, (80 * std::cos(a) - 100 * std::sin(a)) / std::cos(2 * a), 1.0);
}

TEST(ProcCrop, MatchColorsToReference) {
    // A darkened, flattened copy takes back the reference's distribution; black borders of
    // the reference are ignored and the reference itself is left alone.
    auto ref = MakeImage(64, 48, TRSPixelFormat::rs24RGB, 31);
    auto framed = std::make_unique<TRSBitmap>();
    framed->Allocate(64 + 20, 48 + 15, TRSPixelFormat::rs24RGB); // black frame
    ref->CopyRectTo(framed.get(), 0, 0, 10, 7, 64, 48, false);
    const auto framedBefore = Bytes(*framed);
    auto target = MakeImage(64, 48, TRSPixelFormat::rs24RGB, 31);
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            const TRGB c = Px(*target, x, y);
            target->SetPixels(x, y, TRGB{uint8_t(c.b / 3), uint8_t(c.g / 3 + 10), uint8_t(c.r / 4)});
        }
    auto target2 = std::make_unique<TRSBitmap>();
    target2->AssignEx(target.get(), false);
    MatchColorsToReference(*ref, *target);
    MatchColorsToReference(*framed, *target2);
    EXPECT_EQ(Bytes(*framed), framedBefore);
    EXPECT_EQ(Bytes(*target), Bytes(*target2)); // the frame made no difference
    int32_t worst = 0;
    int64_t sum[2] = {};
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            sum[0] += Px(*target, x, y).r;
            sum[1] += Px(*ref, x, y).r;
        }
    worst = static_cast<int32_t>(std::llabs(sum[0] - sum[1]) / (64 * 48));
    EXPECT_LE(worst, 3);
    // 48-bit pixels follow their high byte: the same levels times 257.
    TRSBitmap deep;
    deep.Allocate(4, 1, TRSPixelFormat::rs48RGB);
    auto* w = static_cast<uint16_t*>(deep.GetScanLine(0));
    TRSBitmap flat;
    flat.Allocate(4, 1, TRSPixelFormat::rs24RGB);
    for (int32_t x = 0; x < 4; ++x) {
        w[x * 3] = w[x * 3 + 1] = w[x * 3 + 2] = static_cast<uint16_t>(x * 60 * 257 + 7);
        flat.SetPixels(x, 0, TRGB{uint8_t(x * 60), uint8_t(x * 60), uint8_t(x * 60)});
    }
    int64_t hist[256] = {};
    hist[20] = 1, hist[100] = 2, hist[250] = 1;
    for (int32_t ch = 0; ch < 3; ++ch) {
        MatchChannelHistogram(deep, ch, hist, 4);
        MatchChannelHistogram(flat, ch, hist, 4);
    }
    for (int32_t x = 0; x < 4; ++x) {
        const TRGB f = Px(flat, x, 0);
        EXPECT_EQ(w[x * 3], f.r * 257);
        EXPECT_EQ(w[x * 3 + 2], f.b * 257);
    }
    EXPECT_EQ(Px(flat, 0, 0).r, 20);
    EXPECT_EQ(Px(flat, 3, 0).r, 250);
}

// The one square-to-quadrilateral solver of the perspective drawing and the quadrilateral crop:
// the unit square's corners land on the quadrilateral's, affine for a parallelogram.
TEST(ProcPerspective, SquareToQuadMapsTheCorners) {
    const struct {
        double x[4], y[4];
        bool affine;
    } kQuads[] = {
        {{0, 1, 1, 0}, {0, 0, 1, 1}, true},                  // the unit square itself
        {{10, 30, 35, 15}, {5, 5, 25, 25}, true},            // a parallelogram
        {{0, 100, 80, 20}, {0, 0, 60, 60}, false},           // a trapezoid (a tilted page)
        {{12.5, 310, 290, -4}, {7, 30, 255.25, 199}, false}, // a general convex quadrilateral
        {{-50, 20, 40, -30}, {10, -40, 60, 90}, false},      // a turned one, corners outside the image
    };
    for (const auto& q : kQuads) {
        TRSSquareToQuad M;
        ASSERT_TRUE(SquareToQuad(q.x, q.y, M)) << q.x[0];
        EXPECT_EQ(M.G == 0.0 && M.H == 0.0, q.affine) << q.x[0];
        const double u[4] = {0, 1, 1, 0}, v[4] = {0, 0, 1, 1};
        for (int i = 0; i < 4; ++i) {
            const double w = M.G * u[i] + M.H * v[i] + 1.0;
            EXPECT_NEAR((M.A * u[i] + M.B * v[i] + M.C) / w, q.x[i], 1e-9) << q.x[0] << " corner " << i;
            EXPECT_NEAR((M.D * u[i] + M.E * v[i] + M.F) / w, q.y[i], 1e-9) << q.x[0] << " corner " << i;
        }
    }
    // Three corners on a vertical line, the fourth off it: no map.
    const double X[4] = {0, 1, 1, 1}, Y[4] = {0, 0, 1, 2};
    TRSSquareToQuad M;
    EXPECT_FALSE(SquareToQuad(X, Y, M));
}

TEST(ProcPerspective, DrawsAndRefuses) {
    auto src = MakeImage(10, 10, TRSPixelFormat::rs24RGB, 21);
    // Affine: an axis-aligned rectangle gets the source stretched into it.
    {
        auto dst = WhiteImage(40, 40);
        TProcOn p(dst.get());
        p.proc.PerspectiveDraw(src.get(), 0, 0, 19, 0, 19, 19, 0, 19, -1, -1, true);
        EXPECT_EQ(p.proc.UndoCaptions(0), "Perspective Draw");
        int32_t diff = 0;
        for (int32_t y = 0; y < 19; ++y)
            for (int32_t x = 0; x < 19; ++x) {
                const int32_t sx = static_cast<int32_t>(10.0 * x / 20 + 0.5),
                              sy = static_cast<int32_t>(10.0 * y / 20 + 0.5);
                if (sx < 10 && sy < 10)
                    diff += !(Px(*dst, x, y) == Px(*src, sx, sy));
            }
        EXPECT_EQ(diff, 0);
        EXPECT_EQ(Px(*dst, 30, 30), (TRGB{255, 255, 255})); // outside untouched
    }
    // x0 = x1 draws nothing and records nothing.
    {
        auto dst = WhiteImage(40, 40);
        const auto before = Bytes(*dst);
        TProcOn p(dst.get());
        p.proc.PerspectiveDraw(src.get(), 5, 0, 5, 0, 19, 19, 0, 19, -1, -1, true);
        EXPECT_EQ(Bytes(*dst), before);
        EXPECT_EQ(p.proc.UndoCount(), 0);
    }
    // Merging a fully transparent source pixel with alphaMin 40 blends 40/256 of it.
    {
        TRSBitmap s;
        s.Allocate(4, 4, TRSPixelFormat::rs24RGB);
        s.Fill(0.0); // black
        s.AlphaChannel()->Fill(0.0);
        s.AlphaChannel()->SetFull(false);
        auto dst = WhiteImage(20, 20);
        ProjectiveDraw(s, *dst, 0, 0, 9, 0, 9, 9, 0, 9, 40, 255, true, 255);
        EXPECT_EQ(Px(*dst, 2, 2).r, 255 + ((40 * -255) >> 8)); // 215: the shift floors
    }
}

TEST(ProcPerspective, ProjectDraw) {
    auto src = MakeImage(20, 10, TRSPixelFormat::rs24RGB, 22);
    // No turn, no translation: the fitted box centred on the point.
    {
        auto dst = WhiteImage(100, 100);
        TProcOn p(dst.get());
        const TRSQuadCoords q =
            p.proc.ProjectDraw(src.get(), 50, 40, 40, 40, 500.0, 0, 0, 0.0, 0.0, -1, -1, true);
        EXPECT_EQ(q, (TRSQuadCoords{30, 30, 70, 30, 70, 50, 30, 50}));
        EXPECT_EQ(p.proc.UndoCaptions(0), "Project Draw");
        EXPECT_EQ(Px(*dst, 50, 80), (TRGB{255, 255, 255})); // no reflection
    }
    // A reflection (not merging) never gets alpha above its upper limit.
    {
        auto dst = WhiteImage(100, 100);
        TProcOn p(dst.get());
        const TRSQuadCoords q =
            p.proc.ProjectDraw(src.get(), 50, 40, 40, 40, 500.0, 0, 0, 0.0, 0.0, 0, 128, false);
        TRSBitmap* a = dst->AlphaChannelOpt();
        ASSERT_NE(a, nullptr);
        int32_t drawn = 0;
        for (int32_t y = q.y3 + 1; y < q.y3 + 19; ++y)
            for (int32_t x = q.x0 + 1; x < q.x1 - 1; ++x) {
                EXPECT_LE(a->GetPixels_rs8(x, y), 128);
                drawn += a->GetPixels_rs8(x, y) > 0;
            }
        EXPECT_GT(drawn, 0);
        EXPECT_EQ(a->GetPixels_rs8(50, 40), 255);
    }
    // A depth that puts a corner behind the eye draws nothing (no division by zero).
    for (double depth : {0.0, -5.0, 10.0}) {
        auto dst = WhiteImage(100, 100);
        const auto before = Bytes(*dst);
        TProcOn p(dst.get());
        const TRSQuadCoords q =
            p.proc.ProjectDraw(src.get(), 50, 50, 40, 40, depth, 0, 0, 0.0, 80.0, -1, -1, true);
        EXPECT_EQ(q, TRSQuadCoords{}) << depth;
        EXPECT_EQ(Bytes(*dst), before) << depth;
        EXPECT_EQ(p.proc.UndoCount(), 0) << depth;
    }
}

} // namespace crop_test
} // namespace rs
