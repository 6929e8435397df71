// Packed DIBs and raw YUV frames against other programs: Pillow (Debian python3-pil) and
// ImageMagick (imagemagick) read the DIBs we make once a file header is put in front, we
// read the BMP files ImageMagick writes, and ffmpeg (ffmpeg) converts the raw frames our
// decoders read. Each test skips when its program is missing.
//
// ffmpeg converts YUV to RGB with BT.601 coefficients over the studio range (Y 16..235,
// chroma 16..240) unless told otherwise, which is what our decoders use, so its default
// matrix and range are the matching options; -sws_flags accurate_rnd+full_chroma_int keeps
// its rounding and chroma placement close to a per-pixel conversion. The frames have
// smooth chroma so that chroma interpolation (ffmpeg) and chroma repetition (ours) agree.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "required_tool.h"
#include "rsdib_test_util.h"
#include "rsdibhelpers.h"
#include "temp_dir.h"

namespace rs {
namespace rsdib_crosscheck_test {

using test::Bytes;

std::string ConvertTool() {
    return test::FindTool("convert");
}

// A DIB we make and what it must show.
struct MadeDIB {
    std::string name;
    Bytes dib;
    uint32_t pixelOffset; // from the start of the DIB
    int tolerance;        // 5- and 6-bit fields: the programs round them differently
};

Bytes RandomImageBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& v : b)
        v = static_cast<uint8_t>(rng());
    return b;
}

std::vector<MadeDIB> MadeDIBs() {
    std::vector<MadeDIB> v;
    const int w = 29, h = 11; // odd width: padded rows
    // By the writer: 1, 8 (grey and palette) and 24 bits.
    {
        TRSBitmap b(w, h, TRSPixelFormat::rs1g);
        const Bytes r = RandomImageBytes(w * h, 1);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                b.SetPixels_rs1g(x, y, r[y * w + x] & 1);
        v.push_back({"writer_1bit", CopyBitmaptoDIBEx(&b, 0, 0, 0, 0, 96, 96), 48, 0});
    }
    {
        TRSBitmap b(w, h, TRSPixelFormat::rs8g);
        const Bytes r = RandomImageBytes(w * h, 2);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                b.SetPixels_rs8(x, y, r[y * w + x]);
        v.push_back({"writer_8grey", CopyBitmaptoDIBEx(&b, 0, 0, 0, 0, 96, 96), 1064, 0});
    }
    {
        TRSBitmap b(w, h, TRSPixelFormat::rs8p);
        const Bytes r = RandomImageBytes(w * h + 768, 3);
        for (int i = 0; i < 256; ++i)
            b.SetPalette(i, TRGB{r[w * h + 3 * i], r[w * h + 3 * i + 1], r[w * h + 3 * i + 2]});
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                b.SetPixels_rs8(x, y, r[y * w + x]);
        v.push_back({"writer_8palette", CopyBitmaptoDIBEx(&b, 0, 0, 0, 0, 96, 96), 1064, 0});
    }
    {
        TRSBitmap b(w, h, TRSPixelFormat::rs24RGB);
        const Bytes r = RandomImageBytes(w * h * 3, 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = &r[3 * (y * w + x)];
                b.SetPixels_rs24RGB(x, y, TRGB{p[0], p[1], p[2]});
            }
        v.push_back({"writer_24bit", CopyBitmaptoDIBEx(&b, 0, 0, 0, 0, 96, 96), 40, 0});
    }
    // Built by hand: the layouts the writer does not make.
    auto raw = [&](int bits, uint32_t compression, const std::vector<uint32_t>& extra, uint32_t clrUsed,
                   uint32_t seed) {
        Bytes d = test::InfoHeader(w, h, bits, compression, clrUsed);
        for (uint32_t e : extra)
            test::Put32(d, e);
        const auto offset = static_cast<uint32_t>(d.size());
        const Bytes px = RandomImageBytes(static_cast<size_t>(CalcRowLength(w, bits, 32)) * h, seed);
        d.insert(d.end(), px.begin(), px.end());
        return std::make_pair(d, offset);
    };
    {
        std::vector<uint32_t> table;
        std::mt19937 rng(5);
        for (int i = 0; i < 16; ++i)
            table.push_back(rng() & 0x00FFFFFF);
        auto [d, off] = raw(4, BI_RGB, table, 16, 6);
        v.push_back({"hand_4bit", d, off, 0});
    }
    {
        auto [d, off] = raw(16, BI_RGB, {}, 0, 7);
        for (size_t i = off + 1; i < d.size(); i += 2)
            d[i] &= 0x7F; // top bit unused
        v.push_back({"hand_16bit_555", d, off, 1});
    }
    {
        auto [d, off] = raw(16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, 0, 8);
        v.push_back({"hand_16bit_565", d, off, 1});
    }
    {
        auto [d, off] = raw(32, BI_RGB, {}, 0, 9);
        v.push_back({"hand_32bit", d, off, 0});
    }
    {
        auto [d, off] = raw(32, BI_BITFIELDS, {0x00FF0000, 0x0000FF00, 0x000000FF}, 0, 10);
        v.push_back({"hand_32bit_fields", d, off, 0});
    }
    return v;
}

// The image a program decoded from File into raw RGB bytes (Out), false on failure.
bool ImageMagickToRGB(const std::string& convert, const std::string& File, const std::string& Out) {
    return test::RunTool({convert, File, "-depth", "8", "rgb:" + Out}) == 0;
}

TEST(DIBCrossCheck, OurDIBsReadAlikeInPillowAndImageMagick) {
    RS_REQUIRE_TOOLS("convert");
    RS_REQUIRE_PYTHON("PIL.Image");
    const std::string py = test::PillowPython();
    const std::string convert = ConvertTool();
    test::TempDir tmp;
    for (const MadeDIB& m : MadeDIBs()) {
        SCOPED_TRACE(m.name);
        ASSERT_FALSE(m.dib.empty());
        TRSBitmap ours;
        ASSERT_NE(CopyDIBToBitmap(m.dib, &ours), 0);
        const Bytes want = test::RGBOf(ours);
        const std::string file = tmp.File(m.name + ".bmp");
        test::WriteAll(file, test::BmpFileOf(m.dib, m.pixelOffset));
        if (!py.empty()) {
            ASSERT_TRUE(test::PillowToRGB(py, file, tmp.File("pil.rgb")));
            EXPECT_LE(test::MaxDiff(test::ReadBytes(tmp.File("pil.rgb")), want), m.tolerance) << "Pillow";
        }
        if (!convert.empty()) {
            ASSERT_TRUE(ImageMagickToRGB(convert, file, tmp.File("im.rgb")));
            EXPECT_LE(test::MaxDiff(test::ReadBytes(tmp.File("im.rgb")), want), m.tolerance) << "ImageMagick";
        }
    }
}

// The writer's DIBs show the source image itself (not only what our reader makes of it).
TEST(DIBCrossCheck, WriterDIBsShowTheSourceInImageMagick) {
    RS_REQUIRE_TOOLS("convert");
    const std::string convert = ConvertTool();
    test::TempDir tmp;
    TRSBitmap b(31, 17, TRSPixelFormat::rs24RGB);
    const Bytes r = RandomImageBytes(31 * 17 * 3, 12);
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 31; ++x) {
            const uint8_t* p = &r[3 * (y * 31 + x)];
            b.SetPixels_rs24RGB(x, y, TRGB{p[2], p[1], p[0]}); // r, g, b = p[0..2]
        }
    // A rectangle: columns 3..27, rows 2..14.
    const TRSPackedDIB dib = CopyBitmaptoDIBEx(&b, 3, 2, 28, 15, 96, 96);
    test::WriteAll(tmp.File("rect.bmp"), test::BmpFileOf(dib, 40));
    ASSERT_TRUE(ImageMagickToRGB(convert, tmp.File("rect.bmp"), tmp.File("rect.rgb")));
    Bytes want;
    for (int y = 2; y < 15; ++y)
        want.insert(want.end(), &r[3 * (y * 31 + 3)], &r[3 * (y * 31 + 28)]);
    EXPECT_EQ(test::ReadBytes(tmp.File("rect.rgb")), want);
}

// BMP files written by ImageMagick in the classic layout read back exactly as ImageMagick
// reads them.
TEST(DIBCrossCheck, ImageMagickBMP3ReadsBackExactly) {
    RS_REQUIRE_TOOLS("convert");
    const std::string convert = ConvertTool();
    test::TempDir tmp;
    const int w = 45, h = 21;
    Bytes ppm;
    const std::string head = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    ppm.assign(head.begin(), head.end());
    const Bytes px = RandomImageBytes(w * h * 3, 13);
    ppm.insert(ppm.end(), px.begin(), px.end());
    test::WriteAll(tmp.File("src.ppm"), ppm);
    struct Variant {
        const char* name;
        std::vector<std::string> options;
        int bitCount;
    };
    const Variant variants[] = {
        {"24bit", {}, 24},
        {"8bit", {"-colors", "200", "-type", "Palette"}, 8},
        {"4bit", {"-colors", "16", "-type", "Palette"}, 4},
        {"1bit", {"-type", "Bilevel"}, 1},
        {"8bit_rle", {"-colors", "100", "-type", "Palette", "-compress", "RLE"}, 8},
        {"grey", {"-colorspace", "Gray", "-type", "Grayscale"}, 0}, // bit count left to the program
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        std::vector<std::string> args = {convert, tmp.File("src.ppm")};
        args.insert(args.end(), v.options.begin(), v.options.end());
        args.push_back("bmp3:" + tmp.File("out.bmp"));
        ASSERT_EQ(test::RunTool(args), 0);
        ASSERT_TRUE(ImageMagickToRGB(convert, tmp.File("out.bmp"), tmp.File("im.rgb")));
        const Bytes file = test::ReadBytes(tmp.File("out.bmp"));
        ASSERT_GT(file.size(), 54u);
        const uint32_t off = test::Get32(file, 10);
        ASSERT_LE(off, file.size());
        const Bytes dib(file.begin() + 14, file.end());
        TRSBitmap ours;
        const uint16_t bc =
            CopyDIBToBitmap(dib.data(), dib.size(), &ours, dib.data() + (off - 14), file.size() - off);
        if (v.bitCount != 0) {
            EXPECT_EQ(bc, v.bitCount);
        }
        EXPECT_NE(bc, 0);
        EXPECT_EQ(test::RGBOf(ours), test::ReadBytes(tmp.File("im.rgb")));
        if (v.bitCount == 24) {
            EXPECT_EQ(test::RGBOf(ours), px);
        }
    }
}

// ---------------------------------------------------------------------------
// Raw frames against ffmpeg

struct FrameCase {
    const char* name;
    const char* ffmpegFormat;
    bool (*decode)(const void*, size_t, TRSBitmap*, bool);
    bool swapChromaPlanes; // YV12: our V-first planes given to ffmpeg as U-first yuv420p
};

// Y noisy, U and V smooth (slow waves), over the studio range.
void PlanesOf(int w, int h, Bytes& Y, Bytes& U, Bytes& V) {
    std::mt19937 rng(21);
    Y.resize(static_cast<size_t>(w) * h);
    U.resize(Y.size());
    V.resize(Y.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = static_cast<size_t>(y) * w + x;
            Y[i] = static_cast<uint8_t>(16 + rng() % 220);
            U[i] = static_cast<uint8_t>(128 + std::lround(100 * std::sin(x / 150.0 + y / 170.0)));
            V[i] = static_cast<uint8_t>(128 + std::lround(100 * std::cos(x / 160.0 - y / 140.0)));
        }
}

// The frame in the named layout (chroma of 2 x 1 or 2 x 2 blocks from the block's first pixel).
Bytes FrameOf(const std::string& layout, int w, int h, const Bytes& Y, const Bytes& U, const Bytes& V) {
    Bytes f;
    auto at = [&](const Bytes& p, int x, int y) { return p[static_cast<size_t>(y) * w + x]; };
    if (layout == "YUY2" || layout == "UYVY") {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; x += 2) {
                const uint8_t y0 = at(Y, x, y), y1 = at(Y, x + 1, y), u = at(U, x, y), v = at(V, x, y);
                if (layout == "YUY2")
                    f.insert(f.end(), {y0, u, y1, v});
                else
                    f.insert(f.end(), {u, y0, v, y1});
            }
        return f;
    }
    f = Y;
    Bytes u, v, uv;
    for (int y = 0; y < h; y += 2)
        for (int x = 0; x < w; x += 2) {
            u.push_back(at(U, x, y));
            v.push_back(at(V, x, y));
            uv.insert(uv.end(), {at(U, x, y), at(V, x, y)});
        }
    if (layout == "NV12") {
        f.insert(f.end(), uv.begin(), uv.end());
    } else if (layout == "YV12") {
        f.insert(f.end(), v.begin(), v.end());
        f.insert(f.end(), u.begin(), u.end());
    } else {
        f.insert(f.end(), u.begin(), u.end());
        f.insert(f.end(), v.begin(), v.end());
    }
    return f;
}

TEST(YUVCrossCheck, DecodersAgreeWithFFmpeg) {
    RS_REQUIRE_TOOLS("ffmpeg");
    const std::string ffmpeg = test::FindTool("ffmpeg");
    const int w = 64, h = 48; // rows of luma and chroma without padding
    Bytes Y, U, V;
    PlanesOf(w, h, Y, U, V);
    const FrameCase cases[] = {
        {"YUY2", "yuyv422", DecodeYUY2, false}, {"UYVY", "uyvy422", DecodeUYVY, false},
        {"I420", "yuv420p", DecodeI420, false}, {"YV12", "yuv420p", DecodeYV12, true},
        {"NV12", "nv12", nullptr, false},
    };
    test::TempDir tmp;
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes frame = FrameOf(c.name, w, h, Y, U, V);
        // ffmpeg gets the same samples; for YV12 in its own U-first plane order.
        const Bytes forFFmpeg = c.swapChromaPlanes ? FrameOf("I420", w, h, Y, U, V) : frame;
        test::WriteAll(tmp.File("in.yuv"), forFFmpeg);
        ASSERT_EQ(test::RunTool({ffmpeg, "-v", "error", "-f", "rawvideo", "-pix_fmt", c.ffmpegFormat, "-s",
                                 std::to_string(w) + "x" + std::to_string(h), "-i", tmp.File("in.yuv"),
                                 "-sws_flags", "accurate_rnd+full_chroma_int", "-f", "rawvideo", "-pix_fmt",
                                 "rgb24", "-y", tmp.File("out.rgb")}),
                  0);
        TRSBitmap b(w, h, TRSPixelFormat::rs24RGB);
        const bool ok = c.decode ? c.decode(frame.data(), frame.size(), &b, true)
                                 : DecodeNV12(frame.data(), frame.size(), &b, true, 0, 0);
        ASSERT_TRUE(ok);
        EXPECT_LE(test::MaxDiff(test::RGBOf(b), test::ReadBytes(tmp.File("out.rgb"))), 2);
    }
}

} // namespace rsdib_crosscheck_test
} // namespace rs
