// The fifteen background styles painted into 64 x 64 bitmaps against committed goldens, and
// the rules of the second background colour.
#include <gtest/gtest.h>

#include "golden_png.h"
#include "graphics.h"
#include "rsview.h"
#include "rsxbitmaps.h"
#include "syscolors.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs {
namespace background_test {

// Name is both the name of the drawn file and part of the golden's, so changing it means renaming
// the golden as well.
struct TStyleCase {
    TRSBackgroundStyle Style;
    const char* Name;
};

const TStyleCase kStyles[] = {
    {TRSBackgroundStyle::rsbsSolid, "solid"},
    {TRSBackgroundStyle::rsbsHorizontal, "horizontal"},
    {TRSBackgroundStyle::rsbsVertical, "vertical"},
    {TRSBackgroundStyle::rsbsFDiagonal, "fdiagonal"},
    {TRSBackgroundStyle::rsbsBDiagonal, "bdiagonal"},
    {TRSBackgroundStyle::rsbsCross, "cross"},
    {TRSBackgroundStyle::rsbsDiagCross, "diagcross"},
    {TRSBackgroundStyle::rsbsChessboard, "chessboard"},
    {TRSBackgroundStyle::rsbsDiagonals, "diagonals"},
    {TRSBackgroundStyle::rsbsCropped, "cropped"},
    {TRSBackgroundStyle::rsbsCropShadow, "cropshadow"},
    {TRSBackgroundStyle::rsbsGradient, "gradient"},
    {TRSBackgroundStyle::rsbsSoftShadow, "softshadow"},
    {TRSBackgroundStyle::rsbsPhotoLike, "photolike"},
    {TRSBackgroundStyle::rsbsBlurredImage, "blurredimage"},
};

// One set of values serves all the styles. The image rectangle leaves 16, 12, 20 and 24 pixels at
// the left, top, right and bottom, so swapped sides or axes change the result.
TRSViewBackgroundParams Params(TRSBackgroundStyle Style) {
    TRSViewBackgroundParams p;
    p.Style = Style;
    p.A = ToColor(0x30A0E0);
    p.B = ToColor(0x204060);
    p.GradientEndColor = ToColor(0x102030);
    p.ChessboardSize = 8;
    p.ImageRect = TRect{16, 12, 44, 40};
    p.Width = 64;
    p.Height = 64;
    return p;
}

// Paints each style to a file, then compares all the pairs in one Python run that allows a
// difference of 2 in each colour channel.
TEST(ViewBackground, FifteenStylesMatchGoldens) {
    // Drawn first, compared in one run of the independent reader (one process for all).
    std::string python;
    ASSERT_TRUE(test::FoundPython("PIL.Image, numpy", python));
    test::TempDir dir;
    // With -c the script's arguments start at sys.argv[1], so the files must be appended strictly
    // as drawn, golden, drawn, golden. The pixels are widened to signed 32 bits because a
    // difference of unsigned bytes would wrap.
    std::vector<std::string> args{python, "-c",
                                  "import sys, numpy as np\n"
                                  "from PIL import Image\n"
                                  "bad = []\n"
                                  "for drawn, golden in zip(sys.argv[1::2], sys.argv[2::2]):\n"
                                  "    a = np.asarray(Image.open(drawn).convert('RGB'), dtype=np.int32)\n"
                                  "    b = np.asarray(Image.open(golden).convert('RGB'), dtype=np.int32)\n"
                                  "    if a.shape != b.shape or np.abs(a - b).max() > 2: bad.append(golden)\n"
                                  "print(' '.join(bad))\n"
                                  "sys.exit(1 if bad else 0)\n"};
    // The variable is tested for null before its first character is read. With '1' the goldens are
    // rewritten, and the comparison at the end then reads the new files.
    const bool update = std::getenv("RS_UPDATE_GOLDEN") && *std::getenv("RS_UPDATE_GOLDEN") == '1';
    for (const auto& c : kStyles) {
        TBitmap bmp(64, 64, TPixelFormat::pf24bit);
        TRSViewBackgroundParams p = Params(c.Style);
        // Declared outside the if because the parameters only point to it, and it has to live
        // until the painting is done.
        TRSBitmap blurred;
        if (c.Style == TRSBackgroundStyle::rsbsBlurredImage) {
            // The blurred image: a ramp, drawn 1:1 at the origin.
            blurred.Allocate(40, 30, TRSPixelFormat::rs24RGB);
            for (int y = 0; y < 30; ++y) {
                auto* row = static_cast<uint8_t*>(blurred.GetScanLine(y));
                for (int x = 0; x < 40; ++x) {
                    // The ramp never wraps: the largest values are 39 x 6 = 234 and 29 x 8 = 232.
                    row[3 * x] = static_cast<uint8_t>(x * 6);
                    row[3 * x + 1] = static_cast<uint8_t>(y * 8);
                    row[3 * x + 2] = 128;
                }
            }
            p.Blurred = &blurred;
        }
        PaintViewBackground(bmp, p);
        const std::string drawn = dir.File(std::string(c.Name) + ".ppm");
        const std::string golden = std::string(RS_TEST_DATA) + "/view/background_" + c.Name + ".png";
        test::WriteTBitmapPPM(bmp, drawn);
        if (update) {
            ASSERT_EQ(
                test::RunTool({python, "-c",
                               "import sys; from PIL import Image; Image.open(sys.argv[1]).save(sys.argv[2])",
                               drawn, golden}),
                0);
        }
        args.push_back(drawn);
        args.push_back(golden);
    }
    std::string out;
    // A failure lists the golden files that differ, as printed by the script.
    EXPECT_EQ(test::RunToolCapture(args, out), 0) << "differ: " << out;
}

TEST(ViewBackground, SecondColourRules) {
    // Button face pairs with white, another system colour with light grey, an RGB colour
    // with the complement of its colour bits only (never a system colour index).
    EXPECT_EQ(BackgroundSecondColor(clBtnFace, clNone), clWhite);
    EXPECT_EQ(BackgroundSecondColor(clWindow, clNone), ToColor(0xEEEEEE));
    // The complement is taken channel by channel: 0xFFFFFF - 0x123456 = 0xEDCBA9. Black gives
    // white by the same rule.
    EXPECT_EQ(BackgroundSecondColor(ToColor(0x123456), clNone), ToColor(0xEDCBA9));
    EXPECT_EQ(BackgroundSecondColor(clBlack, clNone), clWhite);
    // A second colour that is given wins over the rules, which apply only to clNone.
    EXPECT_EQ(BackgroundSecondColor(ToColor(0x123456), clRed), clRed);
}

// Leaves the second colour unset, so the painted squares show that the chessboard uses the rules
// for it. Squares of 16 in a 32 x 32 bitmap make a 2 x 2 board.
TEST(ViewBackground, ChessboardInSystemColours) {
    struct TCase {
        TColor A;
        uint32_t Second;
    } cases[] = {{clBtnFace, 0xFFFFFF}, {clWindow, 0xEEEEEE}};
    for (const auto& c : cases) {
        TBitmap bmp(32, 32, TPixelFormat::pf24bit);
        TRSViewBackgroundParams p;
        p.Style = TRSBackgroundStyle::rsbsChessboard;
        p.A = c.A;
        p.ChessboardSize = 16;
        p.Width = p.Height = 32;
        PaintViewBackground(bmp, p);
        // ColorToRGB replaces the system colour by its real value; the mask keeps the three colour
        // bytes.
        const uint32_t a = static_cast<uint32_t>(ColorToRGB(c.A)) & 0xFFFFFF;
        auto px = [&](int x, int y) {
            // A scan line stores blue, green, red. Placing red in the lowest byte gives the layout
            // of a TColor, so the result compares directly with a.
            const uint8_t* r = bmp.ScanLine(y) + 3 * x;
            return static_cast<uint32_t>(r[2]) | r[1] << 8 | r[0] << 16;
        };
        EXPECT_EQ(px(0, 0), a);
        EXPECT_EQ(px(16, 0), c.Second);
        EXPECT_EQ(px(0, 16), c.Second);
        // The far corner lies in the square diagonal to the first, so it has the first colour
        // again.
        EXPECT_EQ(px(31, 31), a);
    }
}

} // namespace background_test
} // namespace rs
