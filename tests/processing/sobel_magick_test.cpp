// The Sobel edge map against ImageMagick's Sobel kernels on a real photo.
//
// Both sides read the same grey pixels: ImageMagick turns the photo into an 8-bit graymap
// once, and that file is what our filter and ImageMagick's convolutions work on (so the
// grey conversion, whose weights differ, takes no part). ImageMagick has no gradient
// magnitude of its own and, in a build without floating-point pixels, clips negative
// convolution results; so it is asked for each directional gradient scaled by 1/8 and
// lifted by half the range, written as 16 bits. Every gradient is an integer in
// -1020 .. 1020, and one 16-bit step is 2040 / 65535 = 0.031 of a gradient unit, so
// rounding recovers ImageMagick's exact integer gradient (the test checks the rounding
// error stays below 0.05). From those, ours must equal min(255, floor(sqrt(gx^2 + gy^2)
// / 4)) exactly - tolerance 0 - at every pixel with all eight neighbours inside the image.
// The outer rows and columns are left out: ours sets them to 0, ImageMagick repeats the
// edge pixels there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bitmap_test_util.h"
#include "file_util.h"
#include "rastrumproc.h"
#include "required_tool.h"
#include "rsmath.h"
#include "rssettings.h"
#include "rsxbitmaps.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs {
namespace sobel_magick_test {

// A binary graymap (P5) of 8 or 16 bits a sample; Samples holds the values.
struct TGraymap {
    int32_t Width = 0, Height = 0, MaxVal = 0;
    std::vector<int32_t> Samples;
    int32_t At(int32_t x, int32_t y) const { return Samples[static_cast<size_t>(y) * Width + x]; }
};

bool ReadGraymap(const std::string& File, TGraymap& G) {
    const std::vector<uint8_t> b = test::ReadBytes(File);
    size_t i = 0;
    const auto token = [&]() {
        std::string t;
        for (;;) {
            while (i < b.size() && std::isspace(b[i]))
                ++i;
            if (i < b.size() && b[i] == '#') {
                while (i < b.size() && b[i] != '\n')
                    ++i;
                continue;
            }
            break;
        }
        while (i < b.size() && !std::isspace(b[i]))
            t += static_cast<char>(b[i++]);
        return t;
    };
    if (token() != "P5")
        return false;
    G.Width = std::atoi(token().c_str());
    G.Height = std::atoi(token().c_str());
    G.MaxVal = std::atoi(token().c_str());
    if (G.Width <= 0 || G.Height <= 0 || G.MaxVal <= 0 || G.MaxVal > 65535 || i >= b.size())
        return false;
    ++i;
    const size_t bytes = G.MaxVal > 255 ? 2 : 1;
    const size_t n = static_cast<size_t>(G.Width) * G.Height;
    if (b.size() - i < n * bytes)
        return false;
    G.Samples.resize(n);
    for (size_t k = 0; k < n; ++k)
        G.Samples[k] = bytes == 2 ? (b[i + 2 * k] << 8) | b[i + 2 * k + 1] : b[i + k];
    return true;
}

using test::TBands;

std::string ImageMagick() {
    for (const char* p : {"/usr/bin/convert-im6.q16", "/usr/bin/convert"})
        if (!test::FindTool(p).empty())
            return p;
    return "";
}

TEST(ProcSobelPeer, MagnitudeEqualsImageMagickGradientsAwayFromTheBorder) {
    const std::string im = ImageMagick();
    ASSERT_FALSE(im.empty()) << test::NotInstalled("ImageMagick's convert", "imagemagick");
    test::TempDir dir;
    const std::string grey = dir.File("grey.pgm");
    ASSERT_EQ(test::RunTool({im, RS_TEST_DATA "/processing/photo_testorig.jpg", "-colorspace", "gray",
                             "-depth", "8", grey}),
              0);
    TGraymap g;
    ASSERT_TRUE(ReadGraymap(grey, g));
    ASSERT_EQ(g.MaxVal, 255);

    // The gradients, 1/8 of the kernel's sum lifted by half the range, as 16-bit samples.
    TGraymap gr[2];
    const char* kernels[2] = {"Sobel:0", "Sobel:90"};
    for (int k = 0; k < 2; ++k) {
        const std::string out = dir.File(std::string("g") + std::to_string(k) + ".pgm");
        ASSERT_EQ(test::RunTool({im, grey, "-define", "convolve:scale=0.125", "-define", "convolve:bias=50%",
                                 "-morphology", "Convolve", kernels[k], "-depth", "16", out}),
                  0);
        ASSERT_TRUE(ReadGraymap(out, gr[k]));
        ASSERT_EQ(gr[k].MaxVal, 65535);
        ASSERT_EQ(gr[k].Width, g.Width);
        ASSERT_EQ(gr[k].Height, g.Height);
    }

    // Ours on the same grey pixels, with one band and with eight.
    TRSBitmap src;
    ASSERT_TRUE(src.Allocate(g.Width, g.Height, TRSPixelFormat::rs8g));
    for (int32_t y = 0; y < g.Height; ++y)
        for (int32_t x = 0; x < g.Width; ++x)
            static_cast<uint8_t*>(src.GetScanLine(y))[x] = static_cast<uint8_t>(g.At(x, y));
    std::vector<uint8_t> first;
    for (const int32_t bands : {1, 8}) {
        const TBands use(bands);
        TRSBitmap ours;
        ours.Assign(&src);
        TRastrumProc::CreateFromBitmap(&ours)->EdgeDetect_Sobel();
        ASSERT_EQ(ours.PixelFormat(), TRSPixelFormat::rs8g);
        std::vector<uint8_t> bytes;
        double worstRounding = 0;
        int64_t compared = 0, edges = 0, saturated = 0;
        for (int32_t y = 1; y < g.Height - 1; ++y)
            for (int32_t x = 1; x < g.Width - 1; ++x) {
                int32_t grad[2];
                for (int k = 0; k < 2; ++k) {
                    const double exact = (gr[k].At(x, y) - 32767.5) * 2040.0 / 65535.0;
                    grad[k] = static_cast<int32_t>(Round(exact));
                    worstRounding = std::max(worstRounding, std::abs(exact - grad[k]));
                }
                const int32_t expect =
                    std::min(255, static_cast<int32_t>(std::floor(
                                      std::sqrt(double(grad[0]) * grad[0] + double(grad[1]) * grad[1]) / 4)));
                const int32_t got = static_cast<const uint8_t*>(ours.GetScanLine(y))[x];
                ASSERT_EQ(got, expect) << "at " << x << "," << y << " (gx " << grad[0] << ", gy " << grad[1]
                                       << ", bands " << bands << ")";
                ++compared;
                edges += got >= 16;
                saturated += got == 255;
                bytes.push_back(static_cast<uint8_t>(got));
            }
        EXPECT_LT(worstRounding, 0.05);
        // The photo has real edges: the comparison is not one of flat areas.
        EXPECT_GT(edges, compared / 50);
        if (bands == 1) {
            std::printf("[ figure ] Sobel vs ImageMagick Sobel:0/90 gradients: all %lld interior pixels of "
                        "%dx%d equal, %lld at 16 or more, %lld saturated; worst 16-bit rounding %.4f\n",
                        static_cast<long long>(compared), g.Width, g.Height, static_cast<long long>(edges),
                        static_cast<long long>(saturated), worstRounding);
            first = bytes;
        } else {
            EXPECT_EQ(bytes, first);
        }
    }
}

} // namespace sobel_magick_test
} // namespace rs
