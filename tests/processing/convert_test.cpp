// Conversions of the processing component: dithering, palettes, colour counting, two-colour
// detection, row packing and grey levels.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "proc_test_util.h"
#include "rastrumproc.h"
#include "required_tool.h"
#include "rsprocconvert.h"
#include "rsquantizer.h"
#include "rssettings.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs {
namespace convert_test {

using test::Px;

// Builds small bitmaps, converts them and compares pixels, palettes and row bytes with values
// worked out by hand or read back through Pillow. The conversions run either through free
// functions or through a TRastrumProc attached to a bitmap. The component changes that bitmap in
// place, so results are read from the bitmap itself. TRGB braces list blue, green, red throughout.
// The grey weights are process-wide settings, so a test that changes them must put them back.
const test::TConversionInstalled kConv;

// The ordered-dither matrix, first index x mod 8.
const int kM[8][8] = {{0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
                      {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
                      {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
                      {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};

TEST(ProcConvert, OrderedDitherOfMidGreyReproducesTheMatrix) {
    // Neither side is a multiple of 8, so the 8 x 8 matrix has to wrap in both directions, and
    // each row ends inside a byte.
    TRSBitmap img(19, 13, TRSPixelFormat::rs24RGB);
    // Grey 128 div 4 is 32, and a pixel turns white where that exceeds its matrix entry, so
    // entries below 32 give white.
    img.Fill(static_cast<double>(0x808080));
    TComponent owner;
    TRastrumProc proc(&owner);
    proc.SetAttachedRSBitmap(&img);
    proc.SetUndoLocation(TRSLocation::rsMemory);
    proc.ConvertTo(2, TRSDitherMethod::rsOrdered);
    ASSERT_EQ(img.PixelFormat(), TRSPixelFormat::rs1g);
    // At this grey the expected picture is a checkerboard, white where x + y is even: kM[1][1] =
    // 16 gives white, kM[1][0] = 48 gives black.
    for (int32_t y = 0; y < 13; ++y)
        for (int32_t x = 0; x < 19; ++x)
            EXPECT_EQ(img.GetPixels_rs1g(x, y), kM[x % 8][y % 8] < 32) << x << "," << y;
    EXPECT_EQ(proc.UndoCaptions(0), "Convert to 2 colors");
    // White stays white in every cell; a near-white pixel uses its grey level.
    TRSBitmap w(8, 8, TRSPixelFormat::rs24RGB);
    w.Fill(static_cast<double>(0xFFFFFF));
    w.SetPixels_rs24RGB(0, 0, TRGB{255, 255, 250});
    auto p2 = TRastrumProc::CreateFromBitmap(&w);
    p2->ConvertToBWOrdered();
    // 255 div 4 is 63, above kM[7][7] = 21.
    EXPECT_TRUE(w.GetPixels_rs1g(7, 7));
    EXPECT_TRUE(w.GetPixels_rs1g(0, 0)); // grey 252 div 4 = 63 > M[0][0] = 0
}

// 256 colours with error diffusion: an rs8p image that Pillow reads back pixel for pixel.
TEST(ProcConvert, DiffusedPaletteImageOpensInPillow) {
    // 37 x 23 is 851 pixels, enough to hold more than 256 colours. The odd width also makes each
    // 8-bit DIB row carry padding, 37 bytes stored as 40.
    auto img = test::MakeImage(37, 23, TRSPixelFormat::rs24RGB, 9);
    auto proc = TRastrumProc::CreateFromBitmap(img.get());
    proc->ConvertTo(256, TRSDitherMethod::rsDithering);
    ASSERT_EQ(img->PixelFormat(), TRSPixelFormat::rs8p);
    // The BMP offset computed further down counts on a full table of 256 entries.
    EXPECT_EQ(img->PaletteUsed(), 256);
    // 512 colours keep 24 bits with at most 512 colours.
    auto big = test::MakeImage(40, 40, TRSPixelFormat::rs24RGB, 3);
    auto p2 = TRastrumProc::CreateFromBitmap(big.get());
    p2->ConvertTo(512, TRSDitherMethod::rsDithering);
    EXPECT_EQ(big->PixelFormat(), TRSPixelFormat::rs24RGB);
    EXPECT_LE(CountColors(*big, 0, 0, 40, 40), 512);

    // The checks above need no Python, so they run before this requirement is tested.
    RS_REQUIRE_PYTHON("PIL.Image");
    const std::string py = test::FindPython("PIL.Image");
    test::TempDir dir;
    std::vector<uint8_t> dib = img->CreateDIB();
    ASSERT_GE(dib.size(), 40u);
    // File header of 14 bytes, info header of 40 and 256 palette entries of 4 bytes: the pixels
    // start at byte 1078.
    const uint32_t offset = 14 + 40 + 256 * 4;
    std::vector<uint8_t> bmp{'B', 'M'};
    // BMP fields are little-endian, so the bytes are written low first whatever the host's order:
    // 1078 = 0x436 becomes 36 04 00 00.
    auto le32 = [&bmp](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bmp.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    // CreateDIB returns no file header, so its 14 bytes are added to the size here.
    le32(static_cast<uint32_t>(14 + dib.size()));
    // The two reserved 16-bit fields, written as one zero.
    le32(0);
    le32(offset);
    bmp.insert(bmp.end(), dib.begin(), dib.end());
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before Python opens it.
    std::ofstream(dir.File("p.bmp"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
    // A failed assert in the script ends Python with a non-zero exit code, which the RunTool check
    // catches. The output is a text line with width and height, then raw RGB rows without padding.
    const std::string script = "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                               "assert im.mode == 'P', im.mode\nopen(sys.argv[2], 'wb').write("
                               "bytes(str(im.size[0]) + ' ' + str(im.size[1]) + '\\n', 'ascii') + "
                               "im.convert('RGB').tobytes())\n";
    ASSERT_EQ(test::RunTool({py, "-c", script, dir.File("p.bmp"), dir.File("out.rgb")}), 0);
    std::ifstream in(dir.File("out.rgb"), std::ios::binary);
    int w = 0, h = 0;
    in >> w >> h;
    // Reading h stops in front of the newline. Exactly one byte is dropped here, because skipping
    // white space could also swallow pixel bytes with such values.
    in.get();
    ASSERT_EQ(w, 37);
    ASSERT_EQ(h, 23);
    for (int32_t y = 0; y < 23; ++y)
        for (int32_t x = 0; x < 37; ++x) {
            uint8_t rgb[3];
            in.read(reinterpret_cast<char*>(rgb), 3);
            const TRGB c = img->GetPalette(img->GetPixels_rs8(x, y));
            // The file holds red first while TRGB takes blue first, hence the reversed indices.
            ASSERT_EQ((TRGB{rgb[2], rgb[1], rgb[0]}), c) << x << "," << y;
        }
}

// ---------------------------------------------------------------------------
// Error diffusion into a palette.

// A photograph to 256 colours beside Pillow's Floyd-Steinberg to the same palette: the PSNR
// against the picture, plain and after a 5 x 5 mean of both (what the eye averages). Measured
// on testorig: ours 35.81 and 46.25 dB, Pillow's 34.60 and 46.30; a wrong look-up, lost or
// runaway errors (sums not held inside 0 .. 255: 4 dB less after the mean) fall far below.
TEST(ProcConvert, DiffusionOfAPhotographBesidePillow) {
    std::string py;
    ASSERT_TRUE(test::FoundPython("PIL.Image, numpy", py));
    const std::string src = std::string(RS_TEST_DATA) + "/pnm/testorig.ppm";
    TRSBitmap b;
    ASSERT_TRUE(test::ReadPPM(src, b));
    TRSBitmap d;
    ASSERT_TRUE(DiffuseToPalette(b, d, 256, {}));
    test::TempDir dir;
    // Writes a binary PPM, asking At for each pixel by its running index, row by row. The file is
    // closed when the lambda returns, so it is complete before the script reads it.
    const auto ppm = [](const std::string& Path, int32_t W, int32_t H,
                        const std::function<TRGB(int32_t)>& At) {
        std::ofstream f(Path, std::ios::binary);
        f << "P6\n" << W << " " << H << "\n255\n";
        for (int32_t i = 0; i < W * H; ++i) {
            const TRGB c = At(i);
            f.put(static_cast<char>(c.r)).put(static_cast<char>(c.g)).put(static_cast<char>(c.b));
        }
    };
    const int32_t w = d.Width();
    ppm(dir.File("ours.ppm"), w, d.Height(),
        [&](int32_t i) { return d.GetPalette(d.GetPixels_rs8(i % w, i / w)); });
    // The palette travels as a 256 x 1 picture, so Pillow quantizes to the very same colours and
    // only the look-up and the diffusion can differ.
    ppm(dir.File("pal.ppm"), 256, 1, [&](int32_t i) { return d.GetPalette(i); });
    // box() takes 5 x 5 means from a running sum. Padding of 3 before and 2 after gives each
    // output pixel the window from 2 before to 2 after it, and keeps the picture's size. The
    // getattr line serves Pillow versions with and without the Dither class.
    const std::string script =
        "import sys, math\n"
        "import numpy as np\n"
        "from PIL import Image\n"
        "im = Image.open(sys.argv[1]).convert('RGB')\n"
        "pal = Image.new('P', (1, 1))\n"
        "pal.putpalette([v for c in Image.open(sys.argv[3]).convert('RGB').getdata() for v in c])\n"
        "D = getattr(Image, 'Dither', Image)\n"
        "theirs = im.quantize(palette=pal, dither=D.FLOYDSTEINBERG).convert('RGB')\n"
        "def box(a):\n"
        "    a = np.asarray(a, dtype=np.float64)\n"
        "    c = np.cumsum(np.cumsum(np.pad(a, ((3, 2), (3, 2), (0, 0)), mode='edge'), 0), 1)\n"
        "    return (c[5:, 5:] - c[:-5, 5:] - c[5:, :-5] + c[:-5, :-5]) / 25\n"
        "def psnr(a, b):\n"
        "    a, b = np.asarray(a, dtype=np.float64), np.asarray(b, dtype=np.float64)\n"
        "    return 10 * math.log10(255 * 255 / ((a - b) ** 2).mean())\n"
        "ours = Image.open(sys.argv[2]).convert('RGB')\n"
        "print(psnr(im, ours), psnr(box(im), box(ours)), psnr(im, theirs), psnr(box(im), box(theirs)))\n";
    std::string out;
    ASSERT_EQ(test::RunToolCapture({py, "-c", script, src, dir.File("ours.ppm"), dir.File("pal.ppm")}, out),
              0);
    double ours = 0, oursMean = 0, pillow = 0, pillowMean = 0;
    ASSERT_EQ(std::sscanf(out.c_str(), "%lf %lf %lf %lf", &ours, &oursMean, &pillow, &pillowMean), 4) << out;
    std::printf("ours %.2f dB (5 x 5 mean %.2f), Pillow %.2f dB (%.2f)\n", ours, oursMean, pillow,
                pillowMean);
    // The limits follow Pillow's result instead of fixed numbers. With the figures measured above
    // they are 33.80 and 45.80 dB, so a loss of 4 dB after the mean (46.25 to 42.25) fails the
    // second check.
    EXPECT_GE(ours, pillow - 0.8);
    EXPECT_GE(oursMean, pillowMean - 0.5);
}

TEST(ProcConvert, ColourCounting) {
    TRSBitmap rgb(5, 4, TRSPixelFormat::rs24RGB);
    // FillRect includes its last column and row, so this fills columns 0 and 1 over all four rows.
    rgb.FillRect(0, 0, 1, 3, static_cast<double>(0x0000FF));
    rgb.SetPixels_rs24RGB(4, 3, TRGB{1, 2, 3});
    EXPECT_EQ(CountColors(rgb, 0, 0, 5, 4), 3);
    // The last two bounds of CountColors are exclusive: columns 2 to 4 and rows 0 to 2, which
    // leaves out the pixel set at (4, 3).
    EXPECT_EQ(CountColors(rgb, 2, 0, 5, 3), 1); // only black in that rectangle
    TRSBitmap rgba(3, 1, TRSPixelFormat::rs32RGB);
    rgba.SetPixels_rs32RGB(1, 0, TRGBA{0, 0, 0, 200}); // same colour, other alpha
    EXPECT_EQ(CountColors(rgba, 0, 0, 3, 1), 1);
    TRSBitmap bw(9, 2, TRSPixelFormat::rs1g);
    EXPECT_EQ(CountColors(bw, 0, 0, 9, 2), 1);
    // Pixel 8 is the first bit of the row's second byte, so the count must look past the first
    // byte.
    bw.SetPixels_rs1g(8, 1, true);
    EXPECT_EQ(CountColors(bw, 0, 0, 9, 2), 2);
    TRSBitmap grey(3, 3, TRSPixelFormat::rs8g);
    // 8-bit grey gives 0 even for a bitmap with pixels, so 0 does not mean an empty picture.
    EXPECT_EQ(CountColors(grey, 0, 0, 3, 3), 0);
    auto proc = TRastrumProc::CreateFromBitmap(&bw);
    EXPECT_EQ(proc->CalcImageNumColors(), 2);
}

TEST(ProcConvert, TwoColourDetection) {
    // White first, black second: black becomes the clear bit.
    TRSBitmap img(10, 3, TRSPixelFormat::rs24RGB);
    img.Fill(static_cast<double>(0xFFFFFF));
    img.FillRect(3, 1, 6, 2, static_cast<double>(0x000000));
    TRGB c0, c1;
    auto bw = ConvertTwoColorToBW(img, c0, c1);
    ASSERT_NE(bw, nullptr);
    EXPECT_EQ(c0, (TRGB{0, 0, 0}));
    EXPECT_EQ(c1, (TRGB{255, 255, 255}));
    EXPECT_TRUE(bw->GetPixels_rs1g(0, 0));
    EXPECT_FALSE(bw->GetPixels_rs1g(4, 1));
    EXPECT_TRUE(bw->GetPixels_rs1g(9, 2));
    // One colour, three colours: none.
    TRSBitmap one(4, 4, TRSPixelFormat::rs8g);
    EXPECT_EQ(ConvertTwoColorToBW(one, c0, c1), nullptr);
    // The third colour sits in the very last pixel, so the scan must reach the end before it
    // accepts two colours.
    img.SetPixels_rs24RGB(9, 2, TRGB{0, 0, 255});
    EXPECT_EQ(ConvertTwoColorToBW(img, c0, c1), nullptr);
    // Dark red first, light grey second: no inversion.
    TRSBitmap two(2, 1, TRSPixelFormat::rs24RGB);
    two.SetPixels_rs24RGB(0, 0, TRGB{0, 0, 90});
    two.SetPixels_rs24RGB(1, 0, TRGB{200, 200, 200});
    bw = ConvertTwoColorToBW(two, c0, c1);
    ASSERT_NE(bw, nullptr);
    EXPECT_EQ(c0, (TRGB{0, 0, 90}));
    EXPECT_FALSE(bw->GetPixels_rs1g(0, 0));
    EXPECT_TRUE(bw->GetPixels_rs1g(1, 0));
}

TEST(ProcConvert, RowBits) {
    const uint8_t bits[] = {0xA5, 0x80}; // 1010 0101 1
    uint8_t out[64] = {};
    struct Case {
        int32_t SrcBits, DstBits, Width, Bytes;
        std::vector<uint8_t> Want;
    };
    const TRGB pal[2] = {{0, 0, 0}, {255, 255, 255}};
    // Bytes is the expected return value, the row's length without padding. For 1 to 4 bits, two
    // pixels share a byte with the first in the high half: 1010 0101 1 becomes 10 10 01 01 10, the
    // ninth pixel alone in the fifth byte. The 24-bit case looks its bits up in pal, and 32 to 24
    // drops each fourth byte (77).
    const Case cases[] = {
        {1, 8, 9, 9, {1, 0, 1, 0, 0, 1, 0, 1, 1}},
        {1, 4, 9, 5, {0x10, 0x10, 0x01, 0x01, 0x10}},
        {1, 1, 9, 2, {0xA5, 0x80}},
        {1, 24, 2, 6, {255, 255, 255, 0, 0, 0}},
        {32, 24, 2, 6, {0xA5, 0x80, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // The filler 0xEE occurs in no expected row, so bytes left by an earlier case cannot pass
        // as output.
        std::fill(std::begin(out), std::end(out), 0xEE);
        std::vector<uint8_t> src(bits, bits + 2);
        // Two 32-bit pixels need eight source bytes, more than the shared two-byte pattern holds.
        if (c.SrcBits == 32)
            src = {0xA5, 0x80, 0, 77, 0, 0, 0, 77};
        EXPECT_EQ(ConvertRowBits(src.data(), out, c.SrcBits, nullptr, pal, c.Width, c.DstBits), c.Bytes)
            << c.SrcBits << "->" << c.DstBits;
        EXPECT_EQ(std::vector<uint8_t>(out, out + c.Want.size()), c.Want) << c.SrcBits << "->" << c.DstBits;
    }
    // The first eight values pack high bit first into 1011 0001 = 0xB1, and the ninth becomes the
    // top bit of 0x80.
    const uint8_t bytes8[] = {1, 0, 1, 1, 0, 0, 0, 1, 1};
    EXPECT_EQ(ConvertRowBits(bytes8, out, 8, nullptr, nullptr, 9, 1), 2);
    EXPECT_EQ(out[0], 0xB1);
    EXPECT_EQ(out[1], 0x80);
    // A 16-bit target is not handled for this source, and the return value 0 reports it.
    EXPECT_EQ(ConvertRowBits(bytes8, out, 8, nullptr, nullptr, 9, 16), 0);
}

// Grey weights that sum above 100 must not wrap: white stays white.
TEST(ProcConvert, GreyLevelIsLimitedTo255) {
    auto* s = GetGlobalSettings();
    const int32_t r = s->RedToGrayCoef(), g = s->GreenToGrayCoef(), b = s->BlueToGrayCoef();
    // The weights now add up to 150 percent: white comes to 382, which would wrap to 126 in a byte
    // if it were not limited.
    s->SetRedToGrayCoef(50);
    s->SetGreenToGrayCoef(50);
    s->SetBlueToGrayCoef(50);
    TRSBitmap img(3, 2, TRSPixelFormat::rs24RGB);
    img.Fill(static_cast<double>(0xFFFFFF));
    img.SetPixels_rs24RGB(0, 0, TRGB{10, 20, 30});
    auto proc = TRastrumProc::CreateFromBitmap(&img);
    proc->ConvertToGray();
    TRSBitmap grey(2, 1, TRSPixelFormat::rs8g);
    auto p2 = TRastrumProc::CreateFromBitmap(&grey);
    p2->Fill(TRGB{255, 255, 255});
    // Both conversions under the raised weights are done by now. The old weights go back before
    // the checks, and the last Fill of this test depends on them.
    s->SetRedToGrayCoef(r);
    s->SetGreenToGrayCoef(g);
    s->SetBlueToGrayCoef(b);
    EXPECT_EQ(Px(img, 2, 1), (TRGB{255, 255, 255}));
    EXPECT_EQ(Px(img, 0, 0), (TRGB{30, 30, 30})); // (30 + 20 + 10) x 50 div 100
    EXPECT_EQ(grey.GetPixels_rs8(1, 0), 255);
    // Default weights: (100, 200, 50) gives (2100 + 14200 + 400) div 100.
    p2->Fill(TRGB{50, 200, 100});
    EXPECT_EQ(grey.GetPixels_rs8(0, 0), 167);
}

TEST(ProcConvert, OneBitExpandsToBlackAndWhite) {
    TRSBitmap bw(11, 2, TRSPixelFormat::rs1g);
    // Set bits in both bytes of an 11-pixel row. Row 0 stays clear, which shows that the rows do
    // not mix.
    for (int32_t x : {0, 3, 8, 10})
        bw.SetPixels_rs1g(x, 1, true);
    TComponent owner;
    TRastrumProc proc(&owner);
    proc.SetAttachedRSBitmap(&bw);
    proc.SetUndoLocation(TRSLocation::rsMemory);
    proc.ConvertTo24Bit();
    ASSERT_EQ(bw.PixelFormat(), TRSPixelFormat::rs24RGB);
    for (int32_t x = 0; x < 11; ++x) {
        const bool on = x == 0 || x == 3 || x == 8 || x == 10;
        const TRGB want = on ? TRGB{255, 255, 255} : TRGB{0, 0, 0};
        EXPECT_EQ(Px(bw, x, 1), want) << x;
        EXPECT_EQ(Px(bw, x, 0), (TRGB{0, 0, 0}));
    }
    EXPECT_EQ(proc.UndoCaptions(0), "Convert to 24bit");
    // Undo must bring back the 1-bit format as well as the pixels.
    proc.Undo(false);
    EXPECT_EQ(bw.PixelFormat(), TRSPixelFormat::rs1g);
}

TEST(ProcConvert, ToAPixelFormat) {
    auto img = test::MakeImage(12, 7, TRSPixelFormat::rs24RGB, 5);
    TComponent owner;
    TRastrumProc proc(&owner);
    proc.SetAttachedRSBitmap(img.get());
    proc.SetUndoLocation(TRSLocation::rsMemory);
    // With true as second argument the call only answers whether the conversion is possible: the
    // format stays and no undo entry appears.
    EXPECT_TRUE(proc.ConvertTo(TRSPixelFormat::rs8p, true));
    EXPECT_EQ(img->PixelFormat(), TRSPixelFormat::rs24RGB);
    EXPECT_EQ(proc.UndoCount(), 0);
    EXPECT_FALSE(proc.ConvertTo(TRSPixelFormat::rs32f, false)); // not a target of this operation
    EXPECT_TRUE(proc.ConvertTo(TRSPixelFormat::rs8g, false));
    EXPECT_EQ(img->PixelFormat(), TRSPixelFormat::rs8g);
    EXPECT_EQ(proc.UndoCaptions(0), "Convert Pixels");
    TRSUndoSource src;
    int32_t op;
    proc.GetUndoInfo(0, src, op);
    EXPECT_EQ(op, 27);
    proc.Undo(true);
    EXPECT_EQ(img->PixelFormat(), TRSPixelFormat::rs24RGB);
}

TEST(ProcConvert, PaletteOfFewColours) {
    TRSBitmap img(4, 4, TRSPixelFormat::rs24RGB);
    img.FillRect(0, 0, 1, 3, static_cast<double>(0x102030));
    std::vector<TRGB> pal(8);
    auto proc = TRastrumProc::CreateFromBitmap(&img);
    proc->CalcImagePalette(pal.data(), 8);
    // A set, because the order of the two colours in the palette is not part of the check.
    const std::set<uint32_t> got{static_cast<uint32_t>(RGBToColor(pal[0])),
                                 static_cast<uint32_t>(RGBToColor(pal[1]))};
    EXPECT_TRUE(got.count(0x102030));
    EXPECT_TRUE(got.count(0));
    std::vector<TRGB> two(2);
    proc->ConvertToPalette(2, two.data(), TRSDitherMethod::rsThreshold);
    // For two colours the array is overwritten with black and white, not with the picture's own
    // pair, and the bitmap becomes 1-bit.
    EXPECT_EQ(two[0], (TRGB{0, 0, 0}));
    EXPECT_EQ(two[1], (TRGB{255, 255, 255}));
    EXPECT_EQ(img.PixelFormat(), TRSPixelFormat::rs1g);
}

} // namespace convert_test
} // namespace rs
