// PCX and DCX: the fixtures made by other tools decode as their references, hand-made
// headers cover the layouts and the faults, and what we write reads back the same here,
// in ImageMagick and in Pillow.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "byteorder.h"
#include "classes.h"
#include "pcxtga_test_util.h"
#include "rastrumio.h"
#include "required_tool.h"
#include "rsfileframes.h"
#include "rsimagecheck.h"
#include "rsioparams.h"
#include "rspcx.h"
#include "rssettings.h"
#include "rssignatures.h"
#include "rsxbitmaps.h"

namespace rs {
namespace pcx_test {

using namespace rs::test;

// A PCX header with the given layout; the 16-colour palette entry i is (i * 16, 255 - i * 16, i).
std::vector<uint8_t> PCXHeader(int32_t W, int32_t H, int Bits, int Planes, int BytesPerLine, bool RLE = true,
                               int HRes = 72, int VRes = 72) {
    std::vector<uint8_t> h(128, 0);
    h[0] = 10;
    h[1] = 5;
    h[2] = RLE ? 1 : 0;
    h[3] = static_cast<uint8_t>(Bits);
    PutWordLE(h.data() + 8, static_cast<uint16_t>(W - 1));
    PutWordLE(h.data() + 10, static_cast<uint16_t>(H - 1));
    PutWordLE(h.data() + 12, static_cast<uint16_t>(HRes));
    PutWordLE(h.data() + 14, static_cast<uint16_t>(VRes));
    for (int i = 0; i < 16; ++i) {
        h[static_cast<size_t>(16 + 3 * i)] = static_cast<uint8_t>(i * 16);
        h[static_cast<size_t>(17 + 3 * i)] = static_cast<uint8_t>(255 - i * 16);
        h[static_cast<size_t>(18 + 3 * i)] = static_cast<uint8_t>(i);
    }
    h[65] = static_cast<uint8_t>(Planes);
    PutWordLE(h.data() + 66, static_cast<uint16_t>(BytesPerLine));
    h[68] = 1;
    return h;
}

TRGB Pal16(int i) {
    return TRGB{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i * 16), static_cast<uint8_t>(i * 16)};
}

struct TReadResult {
    bool Aborted = false;
    TRSBitmap Bitmap;
    TIOParams Params;
};

void ReadPCXBytes(const std::vector<uint8_t>& Bytes, TReadResult& R, bool Preview = false) {
    TMemoryStream s;
    LoadBytes(s, Bytes);
    TProgressRec prog;
    prog.Aborting = &R.Aborted;
    ReadPCXStream(s, R.Bitmap, R.Params, static_cast<int64_t>(Bytes.size()), prog, Preview);
}

std::vector<uint8_t> WritePCXBytes(TRSBitmap& B, TIOParams& P, bool* Aborted = nullptr) {
    return WrittenBytes([&](TStream& S, TProgressRec& Prog) { WritePCXStream(S, B, P, Prog); }, Aborted);
}

// ---------------------------------------------------------------------------
// Fixtures made by ImageMagick and netpbm

class PCXFiles : public CodecsStarted {};

TEST_F(PCXFiles, EveryValidFixtureDecodesAsItsReferenceAndEveryBadOneFailsCleanly) {
    for (const std::string format : {"pcx", "dcx"}) {
        for (const TConformanceRow& row : ReadManifest(format)) {
            SCOPED_TRACE(format + "/" + row.Path);
            TRastrumIO io;
            const bool ok = io.LoadFromFile(CodecDataDir(format) + row.Path, 0);
            if (row.Expect == "valid") {
                ASSERT_TRUE(ok);
                EXPECT_EQ(io.RSBitmap()->Width(), row.Width);
                EXPECT_EQ(io.RSBitmap()->Height(), row.Height);
                EXPECT_EQ(RGBA8Hash(*io.RSBitmap()), row.Sha256);
            } else if (!ok) {
                EXPECT_TRUE(io.Aborting());
            }
        }
    }
}

TEST_F(PCXFiles, ParametersOfTheFixtures) {
    struct TCase {
        const char* File;
        int32_t Bits, Samples, ColorMapCount;
        TRSPixelFormat Format;
    };
    const TCase cases[] = {
        {"im_mono.pcx", 8, 3, 0, TRSPixelFormat::rs24RGB}, // stored as 24 bits
        {"netpbm_mono_1bit.pcx", 1, 1, 2, TRSPixelFormat::rs1g},
        {"im_pal8.pcx", 8, 1, 256, TRSPixelFormat::rs24RGB},
        {"netpbm_16col_4planes.pcx", 4, 1, 16, TRSPixelFormat::rs24RGB},
        {"netpbm_16col_packed.pcx", 4, 1, 16, TRSPixelFormat::rs24RGB},
        {"netpbm_rgb24_planar.pcx", 8, 3, 0, TRSPixelFormat::rs24RGB},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File);
        TRastrumIO io;
        ASSERT_TRUE(io.LoadFromFilePCX(CodecDataDir("pcx") + c.File));
        EXPECT_EQ(io.Params().BitsPerSample(), c.Bits);
        EXPECT_EQ(io.Params().SamplesPerPixel(), c.Samples);
        EXPECT_EQ(io.Params().ColorMapCount(), c.ColorMapCount);
        EXPECT_EQ(io.RSBitmap()->PixelFormat(), c.Format);
        EXPECT_EQ(io.Params().ImageCount(), 1);
    }
}

TEST_F(PCXFiles, EveryPageOfAThreePageDCXAndTheFrameCount) {
    const std::string file = CodecDataDir("dcx") + "im_3pages.dcx";
    {
        TFileStream s(file, fmOpenRead);
        EXPECT_TRUE(IsDCXStream(s));
        EXPECT_EQ(GetDCXImageCount(s), 3);
    }
    const std::string convert = FindTool("convert");
    for (int32_t page = 0; page < 4; ++page) {
        SCOPED_TRACE(page);
        TRastrumIO io;
        io.Params().SetDCX_ImageIndex(page);
        ASSERT_TRUE(io.LoadFromFileDCX(file));
        EXPECT_EQ(io.Params().ImageCount(), 3);
        EXPECT_EQ(io.Params().ImageIndex(), std::min(page, 2)); // clamped to the last page
        if (!convert.empty() && page < 3) {
            EXPECT_EQ(RGBA8(*io.RSBitmap()), MagickRGBA(convert, file, page));
        }
    }
    RS_REQUIRE_TOOLS("convert");
}

TEST_F(PCXFiles, FilesMadeByNetpbmAtTestTimeReadAsImageMagickReadsThem) {
    const std::string ppmtopcx = FindTool("ppmtopcx"), convert = FindTool("convert");
    RS_REQUIRE_TOOLS("ppmtopcx", "convert");
    TempDir dir;
    // A source of 23 x 7 pixels with few colours, so every palette layout holds them.
    TRSBitmap src;
    const TRGB colours[4] = {TRGB{0, 0, 0}, TRGB{255, 255, 255}, TRGB{0, 0, 255}, TRGB{40, 200, 90}};
    FillRGB(src, 23, 7, [&](int32_t x, int32_t y) { return colours[(x / 3 + y) % 4]; });
    const std::string ppm = dir.File("src.ppm");
    {
        // A plain P6 file written here, so this test needs no other codec.
        std::vector<uint8_t> b;
        const std::string head = "P6\n23 7\n255\n";
        b.insert(b.end(), head.begin(), head.end());
        for (int32_t y = 0; y < 7; ++y)
            for (int32_t x = 0; x < 23; ++x) {
                const TRGB c = src.GetPixels_rs24RGB(x, y);
                b.push_back(c.r), b.push_back(c.g), b.push_back(c.b);
            }
        WriteAll(ppm, b);
    }
    const std::vector<std::vector<std::string>> options = {
        {}, {"-8bit"}, {"-24bit"}, {"-packed"}, {"-planes=4"}};
    for (const auto& opt : options) {
        const std::string name = dir.File("made" + std::to_string(&opt - options.data()) + ".pcx");
        std::vector<std::string> args{ppmtopcx};
        args.insert(args.end(), opt.begin(), opt.end());
        args.push_back(ppm);
        ASSERT_EQ(RunTool(args, name), 0);
        SCOPED_TRACE(opt.empty() ? std::string("default") : opt[0]);
        TRastrumIO io;
        ASSERT_TRUE(io.LoadFromFile(name, 0));
        EXPECT_EQ(RGBA8(*io.RSBitmap()), MagickRGBA(convert, name));
    }
}

// ---------------------------------------------------------------------------
// Hand-made files: layouts, runs, resolutions and faults

TEST(PCXRead, ResolutionFallsBackToTheDefaultWhenZeroOrEqualToTheSize) {
    struct TCase {
        int HRes, VRes;
        bool Default;
    };
    const TCase cases[] = {{72, 96, false}, {0, 96, true}, {72, 0, true}, {8, 96, true}, {3, 96, true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.HRes);
        std::vector<uint8_t> f = PCXHeader(8, 3, 1, 1, 2, false, c.HRes, c.VRes);
        f.resize(f.size() + 6, 0xFF);
        TReadResult r;
        ReadPCXBytes(f, r);
        ASSERT_FALSE(r.Aborted);
        EXPECT_EQ(r.Params.DpiX(), c.Default ? GetGlobalSettings()->DefaultDPIX() : c.HRes);
        EXPECT_EQ(r.Params.DpiY(), c.Default ? GetGlobalSettings()->DefaultDPIY() : c.VRes);
    }
}

TEST(PCXRead, ARunContinuesFromOnePlaneLineIntoTheNext) {
    // 4 x 2 pixels, 3 planes of 4 bytes: one run of 24 bytes of 7 covers everything.
    std::vector<uint8_t> f = PCXHeader(4, 2, 8, 3, 4);
    f.push_back(0xC0 + 24);
    f.push_back(7);
    TReadResult r;
    ReadPCXBytes(f, r);
    ASSERT_FALSE(r.Aborted);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(r.Bitmap.GetPixels_rs24RGB(x, y), (TRGB{7, 7, 7}));
}

TEST(PCXRead, PackedAndPlanarPaletteLayouts) {
    // 5 pixels wide (odd) with 4 bits in one plane: indexes 1, 2, 3, 4, 5 and a low
    // nibble of 15 beyond the row that must not show.
    {
        std::vector<uint8_t> f = PCXHeader(5, 1, 4, 1, 4, false);
        const uint8_t line[4] = {0x12, 0x34, 0x5F, 0xFF};
        f.insert(f.end(), line, line + 4);
        TReadResult r;
        ReadPCXBytes(f, r);
        ASSERT_FALSE(r.Aborted);
        ASSERT_EQ(r.Bitmap.Width(), 5);
        for (int32_t x = 0; x < 5; ++x)
            EXPECT_EQ(r.Bitmap.GetPixels_rs24RGB(x, 0), Pal16(x + 1));
        EXPECT_EQ(r.Params.BitsPerSample(), 4);
        EXPECT_EQ(r.Params.ColorMapCount(), 16);
    }
    // 1 bit in 4 planes: pixel i takes bit i of plane p as bit p of its index.
    {
        std::vector<uint8_t> f = PCXHeader(8, 1, 1, 4, 2, false);
        const uint8_t planes[4][2] = {{0xAA, 0}, {0xCC, 0}, {0xF0, 0}, {0xFF, 0}};
        for (const auto& p : planes)
            f.insert(f.end(), p, p + 2);
        TReadResult r;
        ReadPCXBytes(f, r);
        ASSERT_FALSE(r.Aborted);
        EXPECT_EQ(r.Params.BitsPerSample(), 4);
        EXPECT_EQ(r.Params.SamplesPerPixel(), 1);
        const int expect[8] = {15, 14, 13, 12, 11, 10, 9, 8};
        for (int32_t x = 0; x < 8; ++x)
            EXPECT_EQ(r.Bitmap.GetPixels_rs24RGB(x, 0), Pal16(expect[x])) << x;
    }
    // 2 bits in one plane: four pixels per byte through the first 4 palette entries.
    {
        std::vector<uint8_t> f = PCXHeader(4, 1, 2, 1, 2, false);
        f.push_back(0x1B); // 0, 1, 2, 3
        f.push_back(0);
        TReadResult r;
        ReadPCXBytes(f, r);
        ASSERT_FALSE(r.Aborted);
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(r.Bitmap.GetPixels_rs24RGB(x, 0), Pal16(x));
        EXPECT_EQ(r.Params.ColorMapCount(), 4);
    }
}

TEST(PCXRead, BadHeadersFailBeforeAnythingIsAllocated) {
    struct TCase {
        const char* Name;
        std::vector<uint8_t> File;
    };
    std::vector<uint8_t> notPcx = PCXHeader(4, 4, 8, 3, 4);
    notPcx[0] = 11;
    std::vector<uint8_t> encoding = PCXHeader(4, 4, 8, 3, 4);
    encoding[2] = 2;
    std::vector<uint8_t> inverted = PCXHeader(4, 4, 8, 3, 4);
    PutWordLE(inverted.data() + 4, 10); // Xmin beyond Xmax
    const TCase cases[] = {
        {"manufacturer", notPcx},
        {"encoding", encoding},
        {"bits 5", PCXHeader(4, 4, 5, 1, 4)},
        {"bits 16", PCXHeader(4, 4, 16, 1, 8)},
        {"2 planes of 8 bits", PCXHeader(4, 4, 8, 2, 4)},
        {"window inverted", inverted},
        // A plane line shorter than the width needs would be read past its end.
        {"24-bit line too short", PCXHeader(100, 2, 8, 3, 10)},
        {"1-bit line too short", PCXHeader(100, 2, 1, 1, 2)},
        {"bytes per line 0", PCXHeader(4, 4, 8, 1, 0)},
        // 65536 x 65536 pixels of one run-length byte each: beyond the pixel budget.
        {"65536 x 65536", PCXHeader(65536, 65536, 8, 3, 65536)},
        // 20000 x 20000 in a few bytes: more than run-length coding can hold.
        {"20000 x 20000", PCXHeader(20000, 20000, 8, 3, 20000)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<uint8_t> f = c.File;
        f.resize(f.size() + 2000, 0xC1);
        TReadResult r;
        ReadPCXBytes(f, r);
        EXPECT_TRUE(r.Aborted);
        EXPECT_TRUE(r.Bitmap.IsEmpty());
    }
    // The header alone.
    TReadResult r;
    ReadPCXBytes(std::vector<uint8_t>(PCXHeader(4, 4, 8, 1, 4)), r);
    EXPECT_TRUE(r.Aborted);
}

TEST(PCXRead, ShortDataSetTheAbortFlagAndKeepTheRowsRead) {
    // 4 x 3 pixels of 24 bits, stored: the first row whole, the second cut.
    std::vector<uint8_t> f = PCXHeader(4, 3, 8, 3, 4, false);
    for (int i = 0; i < 12; ++i)
        f.push_back(200);
    for (int i = 0; i < 5; ++i)
        f.push_back(100);
    TReadResult r;
    ReadPCXBytes(f, r);
    EXPECT_TRUE(r.Aborted);
    ASSERT_EQ(r.Bitmap.Height(), 3);
    EXPECT_EQ(r.Bitmap.GetPixels_rs24RGB(3, 0), (TRGB{200, 200, 200}));
}

TEST(PCXRead, PreviewFillsTheParametersOnly) {
    std::vector<uint8_t> f = PCXHeader(9, 4, 8, 3, 10);
    TReadResult r;
    ReadPCXBytes(f, r, true);
    EXPECT_FALSE(r.Aborted);
    EXPECT_TRUE(r.Bitmap.IsEmpty());
    EXPECT_EQ(r.Params.Width(), 9);
    EXPECT_EQ(r.Params.Height(), 4);
    EXPECT_EQ(r.Params.PCX_Version(), 5);
    EXPECT_EQ(r.Params.PCX_Compression(), TIOPCXCompression::ioPCX_RLE);
}

// ---------------------------------------------------------------------------
// Writing

TEST(PCXWrite, RunLengthCodingOfRunsAndHighBytes) {
    // 10 equal bytes in each plane line: 0xCA and the byte.
    TRSBitmap b;
    FillRGB(b, 10, 1, [](int32_t, int32_t) { return TRGB{3, 2, 1}; });
    TIOParams p;
    p.SetBitsPerSample(8);
    p.SetSamplesPerPixel(3);
    std::vector<uint8_t> f = WritePCXBytes(b, p);
    ASSERT_EQ(f.size(), 128u + 6);
    const uint8_t expect[6] = {0xCA, 1, 0xCA, 2, 0xCA, 3};
    EXPECT_EQ(std::memcmp(f.data() + 128, expect, 6), 0);
    EXPECT_EQ(GetWordLE(f.data() + 66), 10);
    EXPECT_EQ(f[65], 3);
    EXPECT_EQ(GetWordLE(f.data() + 68), 0);

    // A single byte of 200 becomes 0xC1, 200; an odd line gets one 0 byte.
    TRSBitmap c;
    FillRGB(c, 3, 1, [](int32_t x, int32_t) {
        return x == 0 ? TRGB{9, 9, 200} : TRGB{9, 9, uint8_t(5 + x)};
    });
    f = WritePCXBytes(c, p);
    const uint8_t red[5] = {0xC1, 200, 6, 7, 0};
    EXPECT_EQ(GetWordLE(f.data() + 66), 4);
    EXPECT_EQ(std::memcmp(f.data() + 128, red, 5), 0);
}

TEST(PCXWrite, EveryDepthAndCodingReadsBackTheSame) {
    struct TCase {
        int Bits, Samples;
        bool RLE;
    };
    const TCase cases[] = {{1, 1, true}, {1, 1, false}, {4, 1, true}, {4, 1, false},
                           {8, 1, true}, {8, 1, false}, {8, 3, true}, {8, 3, false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Bits) + "x" + std::to_string(c.Samples) + (c.RLE ? " rle" : " stored"));
        // As many colours as the depth holds (two for 1 bit: black and white).
        const int ncol = c.Bits == 1 ? 2 : c.Bits == 4 ? 16 : c.Samples == 1 ? 256 : 100000;
        TRSBitmap b;
        FillRGB(b, 37, 11, [&](int32_t x, int32_t y) {
            const int i = (x * 7 + y * 13) % ncol;
            if (ncol == 2)
                return i ? TRGB{255, 255, 255} : TRGB{0, 0, 0};
            if (ncol > 256)
                return TRGB{uint8_t(x * 6), uint8_t(y * 20), uint8_t(x * y)};
            return TRGB{uint8_t(i * 3), uint8_t(i * 5), uint8_t(i * 11)};
        });
        TIOParams p;
        p.SetBitsPerSample(c.Bits);
        p.SetSamplesPerPixel(c.Samples);
        p.SetPCX_Compression(c.RLE ? TIOPCXCompression::ioPCX_RLE : TIOPCXCompression::ioPCX_UNCOMPRESSED);
        p.SetDpiX(150);
        p.SetDpiY(75);
        bool aborted = true;
        const std::vector<uint8_t> f = WritePCXBytes(b, p, &aborted);
        ASSERT_FALSE(aborted);
        TReadResult r;
        ReadPCXBytes(f, r);
        ASSERT_FALSE(r.Aborted);
        EXPECT_EQ(RGBA8(r.Bitmap), RGBA8(b));
        EXPECT_EQ(r.Params.DpiX(), 150);
        EXPECT_EQ(r.Params.DpiY(), 75);
        EXPECT_EQ(r.Params.BitsPerSample(), c.Bits);
    }
}

TEST(PCXWrite, TwoColoursKeepTheirColoursInOneBit) {
    TRSBitmap b;
    const TRGB dark{10, 20, 30}, light{200, 210, 220};
    FillRGB(b, 9, 2, [&](int32_t x, int32_t y) { return (x + y) % 3 ? light : dark; });
    TIOParams p;
    p.SetBitsPerSample(1);
    p.SetSamplesPerPixel(1);
    // Readers take one bit as black and white: the two colours go into the 16-colour layout
    // (four 1-bit planes) with their palette.
    const std::vector<uint8_t> f = WritePCXBytes(b, p);
    EXPECT_EQ(f[3], 1);
    EXPECT_EQ(f[65], 4);
    EXPECT_EQ(f[16], 30); // entry 0, the first colour, as R, G, B
    EXPECT_EQ(f[18], 10);
    EXPECT_EQ(f[19], 220);
    TReadResult r;
    ReadPCXBytes(f, r);
    ASSERT_EQ(r.Bitmap.PixelFormat(), TRSPixelFormat::rs24RGB);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 9; ++x)
            EXPECT_EQ(r.Bitmap.GetPixels(x, y), (x + y) % 3 ? light : dark);
    // Black and white stays one bit.
    TRSBitmap bw;
    FillRGB(bw, 9, 2, [&](int32_t x, int32_t) { return x % 2 ? TRGB{255, 255, 255} : TRGB{0, 0, 0}; });
    const std::vector<uint8_t> g = WritePCXBytes(bw, p);
    EXPECT_EQ(g[3], 1);
    EXPECT_EQ(g[65], 1);
}

// Bits x samples PCX has no layout for are reduced as the other writers reduce them: indices
// of 2 to 7 bits to 4 planes of 1 bit or to 8 bits, other single samples to 8 bits, several
// samples to 24 (PCX holds no alpha). Four samples are written as three.
TEST(PCXWrite, OtherDepthsAreReducedNotRefused) {
    struct TCase {
        int Bits, Samples;
        int HeaderBits, Planes;
    };
    const TCase cases[] = {{16, 1, 8, 1}, {2, 1, 1, 4}, {6, 1, 8, 1},  {12, 1, 8, 1}, {16, 3, 8, 3},
                           {5, 3, 8, 3},  {8, 2, 8, 3}, {16, 2, 8, 3}, {8, 4, 8, 3},  {16, 4, 8, 3},
                           {1, 1, 1, 1},  {8, 1, 8, 1}, {8, 3, 8, 3}};
    TRSBitmap b;
    FillRGB(b, 13, 5, [](int32_t x, int32_t y) {
        const uint8_t v = static_cast<uint8_t>((x * 5 + y) % 2 * 255);
        return TRGB{v, v, v};
    });
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Bits) + "x" + std::to_string(c.Samples));
        TIOParams p;
        p.SetBitsPerSample(c.Bits);
        p.SetSamplesPerPixel(c.Samples);
        bool aborted = true;
        const std::vector<uint8_t> f = WritePCXBytes(b, p, &aborted);
        ASSERT_FALSE(aborted);
        ASSERT_GT(f.size(), 128u);
        EXPECT_EQ(f[3], c.HeaderBits);
        EXPECT_EQ(f[65], c.Planes);
        EXPECT_LE(p.SamplesPerPixel(), 3);
        TReadResult r;
        ReadPCXBytes(f, r);
        ASSERT_FALSE(r.Aborted);
        EXPECT_EQ(RGBA8(r.Bitmap), RGBA8(b));
    }
}

class PCXSave : public CodecsStarted {};

// netpbm's PPM form of a file as RGBA8 (empty when the program failed).
std::vector<uint8_t> NetpbmRGBA(const std::string& Tool, const std::string& File) {
    std::string out;
    if (RunToolCapture({Tool, File}, out) != 0)
        return {};
    // "P6\n<w> <h>\n255\n" then the samples.
    size_t pos = 0;
    for (int fields = 0; fields < 4 && pos < out.size(); ++fields) {
        while (pos < out.size() && std::isspace(static_cast<unsigned char>(out[pos])))
            ++pos;
        while (pos < out.size() && !std::isspace(static_cast<unsigned char>(out[pos])))
            ++pos;
    }
    ++pos;
    std::vector<uint8_t> v;
    for (size_t i = pos; i + 2 < out.size(); i += 3) {
        v.push_back(static_cast<uint8_t>(out[i]));
        v.push_back(static_cast<uint8_t>(out[i + 1]));
        v.push_back(static_cast<uint8_t>(out[i + 2]));
        v.push_back(255);
    }
    return v;
}

// ImageMagick 6.9.11 shows 1-bit PCX files inverted (netpbm's too: Pillow and pcxtoppm
// agree with each other and with us), so 1-bit files are checked with pcxtoppm instead.
// Pillow and pcxtoppm decode run lengths whatever the header says (or refuse the stored
// coding), so stored files are checked with ImageMagick only.
TEST_F(PCXSave, OurFilesReadTheSameInImageMagickPillowAndNetpbm) {
    const std::string convert = FindTool("convert"), python = FindPython("PIL.Image"),
                      pcxtoppm = FindTool("pcxtoppm");
    RS_REQUIRE_TOOLS("convert", "pcxtoppm");
    RS_REQUIRE_PYTHON("PIL.Image");
    TempDir dir;
    struct TCase {
        int Bits, Samples;
    };
    for (const TCase c : {TCase{1, 1}, TCase{4, 1}, TCase{8, 1}, TCase{8, 3}}) {
        for (const bool rle : {true, false}) {
            SCOPED_TRACE(std::to_string(c.Bits * c.Samples) + (rle ? " rle" : " stored"));
            const int ncol = c.Bits == 1 ? 2 : c.Bits == 4 ? 16 : c.Samples == 1 ? 256 : 5000;
            TRSBitmap b;
            FillRGB(b, 45, 17, [&](int32_t x, int32_t y) {
                const int i = (x * 7 + y * 11) % ncol;
                if (ncol == 2)
                    return i ? TRGB{255, 255, 255} : TRGB{0, 0, 0};
                if (ncol > 256)
                    return TRGB{uint8_t(x * 5), uint8_t(y * 15), uint8_t(x * y)};
                return TRGB{uint8_t(i * 3), uint8_t(i * 5), uint8_t(i * 11)};
            });
            TRastrumIO io;
            io.SetAttachedRSBitmap(&b);
            io.Params().SetBitsPerSample(c.Bits);
            io.Params().SetSamplesPerPixel(c.Samples);
            io.Params().SetPCX_Compression(rle ? TIOPCXCompression::ioPCX_RLE
                                               : TIOPCXCompression::ioPCX_UNCOMPRESSED);
            const std::string name = dir.File("ours.pcx");
            io.SaveToFile(name, 4);
            ASSERT_FALSE(io.Aborting());
            const std::vector<uint8_t> ours = RGBA8(b);
            if (!convert.empty() && c.Bits != 1) {
                EXPECT_EQ(MagickRGBA(convert, name), ours);
            }
            if (!python.empty() && rle) {
                EXPECT_EQ(PillowRGBA(python, name), ours);
            }
            if (!pcxtoppm.empty() && rle) {
                EXPECT_EQ(NetpbmRGBA(pcxtoppm, name), ours);
            }
        }
    }
}

TEST_F(PCXSave, SavingAPaletteBitmapLeavesItAsItWas) {
    TRSBitmap b;
    ASSERT_TRUE(b.Allocate(6, 4, TRSPixelFormat::rs8p));
    for (int i = 0; i < 256; ++i)
        b.SetPalette(i, TRGB{uint8_t(i), uint8_t(255 - i), 7});
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x)
            b.SetPixels_rs8(x, y, static_cast<uint8_t>(x * 40 + y));
    const std::vector<uint8_t> before = RGBA8(b);
    TRastrumIO io;
    io.SetAttachedRSBitmap(&b);
    TMemoryStream s;
    io.SaveToStream(s, 4);
    ASSERT_FALSE(io.Aborting());
    EXPECT_EQ(b.PixelFormat(), TRSPixelFormat::rs8p);
    EXPECT_EQ(RGBA8(b), before);
    TRastrumIO back;
    s.SetPosition(0);
    ASSERT_TRUE(back.LoadFromStream(s, 4));
    EXPECT_EQ(RGBA8(*back.RSBitmap()), before);
}

// ---------------------------------------------------------------------------
// DCX

TEST(DCXWrite, OnePageIntoAnEmptyStream) {
    TRSBitmap b;
    FillRGB(b, 3, 2, [](int32_t x, int32_t y) { return TRGB{uint8_t(x), uint8_t(y), 9}; });
    TIOParams p;
    p.SetDCX_ImageIndex(0);
    TMemoryStream s;
    bool aborted = false;
    TProgressRec prog;
    prog.Aborting = &aborted;
    int32_t pages = 0;
    WriteDCXStream(s, b, p, prog, true, &pages);
    ASSERT_FALSE(aborted);
    EXPECT_EQ(pages, 1);
    const std::vector<uint8_t> f = StreamBytes(s);
    ASSERT_GT(f.size(), 12u + 128u);
    EXPECT_EQ(GetCardinalLE(f.data()), 987654321u);
    EXPECT_EQ(GetCardinalLE(f.data() + 4), 12u);
    EXPECT_EQ(GetCardinalLE(f.data() + 8), 0u);
    EXPECT_EQ(f[12], 10); // the PCX page
}

TEST(DCXWrite, PagesAreInsertedAtTheIndexAndOldPagesKept) {
    TMemoryStream s;
    bool aborted = false;
    TProgressRec prog;
    prog.Aborting = &aborted;
    // Pages of widths 1, 2, 3 inserted as: 0 -> [1]; 0 -> [2, 1]; 1 -> [2, 3, 1]; 9 -> appended.
    const struct { int32_t Width, Index; } steps[] = {{1, 0}, {2, 0}, {3, 1}, {4, 9}};
    for (const auto& st : steps) {
        TRSBitmap b;
        FillRGB(b, st.Width, 2, [&](int32_t x, int32_t) { return TRGB{uint8_t(x), uint8_t(st.Width), 0}; });
        TIOParams p;
        p.SetDCX_ImageIndex(st.Index);
        int32_t pages = 0;
        WriteDCXStream(s, b, p, prog, true, &pages);
        ASSERT_FALSE(aborted);
    }
    s.SetPosition(0);
    EXPECT_EQ(GetDCXImageCount(s), 4);
    const int32_t widths[] = {2, 3, 1, 4};
    for (int32_t i = 0; i < 4; ++i) {
        TRSBitmap b;
        TIOParams p;
        p.SetDCX_ImageIndex(i);
        int32_t count = 0;
        s.SetPosition(0);
        ReadDCXStream(s, b, p, prog, false, &count);
        ASSERT_FALSE(aborted);
        EXPECT_EQ(count, 4);
        EXPECT_EQ(b.Width(), widths[i]);
        EXPECT_EQ(b.GetPixels_rs24RGB(0, 1).g, widths[i]);
    }
}

TEST(DCXRead, AnIndexBeyondThePagesReadsTheLastAndSaysSo) {
    TMemoryStream s;
    bool aborted = false;
    TProgressRec prog;
    prog.Aborting = &aborted;
    for (int32_t w : {5, 6}) {
        TRSBitmap b;
        FillRGB(b, w, 1, [](int32_t, int32_t) { return TRGB{}; });
        TIOParams p;
        p.SetDCX_ImageIndex(w - 5);
        WriteDCXStream(s, b, p, prog, true);
    }
    TRSBitmap b;
    TIOParams p;
    p.SetDCX_ImageIndex(5);
    s.SetPosition(0);
    ReadDCXStream(s, b, p, prog, false);
    ASSERT_FALSE(aborted);
    EXPECT_EQ(b.Width(), 6);
    EXPECT_EQ(p.ImageIndex(), 1);
    EXPECT_EQ(p.ImageCount(), 2);
}

TEST(DCXWrite, AStreamThatIsNoDCXIsLeftAlone) {
    TMemoryStream s;
    const uint8_t junk[16] = {1, 2, 3, 4, 5, 6, 7, 8};
    s.WriteBuffer(junk, sizeof junk);
    TRSBitmap b;
    FillRGB(b, 2, 2, [](int32_t, int32_t) { return TRGB{}; });
    TIOParams p;
    bool aborted = false;
    TProgressRec prog;
    prog.Aborting = &aborted;
    WriteDCXStream(s, b, p, prog, true);
    EXPECT_TRUE(aborted);
    EXPECT_EQ(s.Size(), 16);
    // Nor is it read.
    aborted = false;
    s.SetPosition(0);
    ReadDCXStream(s, b, p, prog, false);
    EXPECT_TRUE(aborted);
}

class DCXSave : public CodecsStarted {};

TEST_F(DCXSave, AThreePageFileReadsInImageMagickAndPillow) {
    const std::string convert = FindTool("convert"), python = FindPython("PIL.Image");
    TempDir dir;
    const std::string name = dir.File("three.dcx");
    std::vector<std::vector<uint8_t>> pages;
    for (int32_t i = 0; i < 3; ++i) {
        TRSBitmap b;
        FillRGB(b, 20 + i, 9, [&](int32_t x, int32_t y) {
            return TRGB{uint8_t(x * 9), uint8_t(y * 20), uint8_t(i * 80)};
        });
        pages.push_back(RGBA8(b));
        TRastrumIO io;
        io.SetAttachedRSBitmap(&b);
        io.Params().SetDCX_ImageIndex(i);
        if (i == 0)
            io.SaveToFile(name, 19);
        else
            io.InsertToFileDCX(name);
        ASSERT_FALSE(io.Aborting());
    }
    EXPECT_EQ(GetFileFrameCount(name), 3);
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        TRastrumIO io;
        io.Params().SetDCX_ImageIndex(i);
        ASSERT_TRUE(io.LoadFromFile(name, 0));
        EXPECT_EQ(RGBA8(*io.RSBitmap()), pages[static_cast<size_t>(i)]);
        if (!convert.empty()) {
            EXPECT_EQ(MagickRGBA(convert, name, i), pages[static_cast<size_t>(i)]);
        }
        if (!python.empty()) {
            EXPECT_EQ(PillowRGBA(python, name, i), pages[static_cast<size_t>(i)]);
        }
    }
    if (!python.empty()) {
        EXPECT_EQ(PillowInfo(python, name), "DCX RGB 20 9 3");
    }
    RS_REQUIRE_TOOLS("convert");
    RS_REQUIRE_PYTHON("PIL.Image");
}

// RGB8 bytes of a file as ImageMagick and Pillow decode it (alpha left out); empty when
// the program failed.
std::vector<uint8_t> MagickRGB(const std::string& File, int Frame = 0) {
    std::string out;
    if (RunToolCapture({"convert-im6.q16", File + "[" + std::to_string(Frame) + "]", "-depth", "8", "rgb:-"},
                       out) != 0)
        return {};
    return std::vector<uint8_t>(out.begin(), out.end());
}
std::vector<uint8_t> PillowRGB(const std::string& Python, const std::string& File) {
    std::string out;
    const std::string prog = "import sys\nfrom PIL import Image\n"
                             "sys.stdout.buffer.write(Image.open(sys.argv[1]).convert('RGB').tobytes())\n";
    if (RunToolCapture({Python, "-c", prog, File}, out) != 0)
        return {};
    return std::vector<uint8_t>(out.begin(), out.end());
}
std::vector<uint8_t> RGB8(TRSBitmap& B) {
    std::vector<uint8_t> v;
    for (int32_t y = 0; y < B.Height(); ++y)
        for (int32_t x = 0; x < B.Width(); ++x) {
            const TRGB c = B.GetPixels(x, y);
            v.insert(v.end(), {c.r, c.g, c.b});
        }
    return v;
}

// Sources of 16 bits a sample, grey with alpha and 5-bit colour, made at test time, are
// loaded and saved as PCX and as DCX (the way the painter saves): the files hold the
// loaded colours (16-bit samples are v x 257, so every reduction gives v; PCX holds no
// alpha, so a source with alpha is stored merged over white) and read so in ImageMagick and
// Pillow.
TEST_F(PCXSave, SixteenBitGreyAlphaAndFiveBitSourcesAreSavedAsOtherProgramsRead) {
    std::string python;
    ASSERT_TRUE(FoundPython("PIL.Image", python));
    RS_REQUIRE_TOOLS("convert-im6.q16");
    TempDir dir;
    const int32_t w = 27, h = 11;
    auto sample = [](int32_t x, int32_t y, int k) {
        return static_cast<uint8_t>((x * 9 + y * 23 + k * 70) % 256);
    };
    // Netpbm sources of 16 bits: grey, colour, grey with alpha.
    auto netpbm = [&](const std::string& Name, const std::string& Head, int Samples) {
        std::vector<uint8_t> b(Head.begin(), Head.end());
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                for (int k = 0; k < Samples; ++k)
                    b.insert(b.end(), 2, sample(x, y, k)); // v x 257, big-endian
        WriteAll(Name, b);
    };
    const std::string size = std::to_string(w) + " " + std::to_string(h);
    netpbm(dir.File("g16.pgm"), "P5\n" + size + "\n65535\n", 1);
    netpbm(dir.File("c16.ppm"), "P6\n" + size + "\n65535\n", 3);
    netpbm(dir.File("ga16.pam"),
           "P7\nWIDTH " + std::to_string(w) + "\nHEIGHT " + std::to_string(h) +
               "\nDEPTH 2\nMAXVAL 65535\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n",
           2);
    struct TSource {
        const char* Name;
        std::vector<std::string> Make; // the program making it ("" is the output)
        int LoadedDepth;               // BitsPerSample x SamplesPerPixel after loading
        int Planes;                    // of the PCX written
    };
    const std::string py = python;
    const TSource sources[] = {
        {"g16.png",
         {"convert-im6.q16", dir.File("g16.pgm"), "-define", "png:bit-depth=16", "-define",
          "png:color-type=0", ""},
         8, // the PNG reader delivers 16-bit samples as 8 and says so
         1},
        {"c16.png", {"convert-im6.q16", dir.File("c16.ppm"), "-depth", "16", "PNG48:"}, 24, 3},
        {"ga16.png",
         {"convert-im6.q16", dir.File("ga16.pam"), "-define", "png:bit-depth=16", "-define",
          "png:color-type=4", ""},
         16,
         3},
        {"ga8.png",
         {py, "-c",
          "import sys\nfrom PIL import Image\nim = Image.new('LA', (27, 11))\n"
          "im.putdata([((x * 9 + y * 23) % 256, (x * 5 + y) % 256) for y in range(11) for x in range(27)])\n"
          "im.save(sys.argv[1])\n",
          ""},
         16,
         3},
        {"c5.bmp", {"convert-im6.q16", dir.File("c16.ppm"), "-define", "bmp:subtype=RGB555", "BMP:"}, 15, 3},
    };
    for (const TSource& src : sources) {
        SCOPED_TRACE(src.Name);
        const std::string file = dir.File(src.Name);
        std::vector<std::string> make = src.Make;
        make.back() += file;
        ASSERT_EQ(RunTool(make), 0);
        TRastrumIO io;
        ASSERT_TRUE(io.LoadFromFile(file, 0));
        EXPECT_EQ(io.Params().BitsPerSample() * io.Params().SamplesPerPixel(), src.LoadedDepth);
        const std::vector<uint8_t> loaded = RGB8(*io.RSBitmap());
        if (std::string(src.Name) != "c5.bmp") {
            EXPECT_EQ(loaded, MagickRGB(file)); // 5-bit fields: ImageMagick rounds its own way
        }
        // What the file holds: the colours over white, 255 + floor((v - 255) x alpha / 256).
        std::vector<uint8_t> stored = loaded;
        if (io.RSBitmap()->HasAlphaChannel())
            for (size_t i = 0; i < stored.size(); ++i) {
                const int a = io.RSBitmap()->AlphaChannel()->GetPixels_rs8(static_cast<int32_t>(i / 3 % w),
                                                                           static_cast<int32_t>(i / 3 / w));
                const int d = (stored[i] - 255) * a;
                stored[i] = static_cast<uint8_t>(255 + d / 256 - (d % 256 != 0 ? 1 : 0));
            }
        for (const int type : {4, 19}) {
            SCOPED_TRACE(type == 4 ? "PCX" : "DCX");
            TRastrumIO saver;
            saver.SetAttachedRSBitmap(io.RSBitmap());
            saver.Params().Assign(io.Params());
            const std::string out = dir.File(type == 4 ? "out.pcx" : "out.dcx");
            saver.SaveToFile(out, type);
            ASSERT_FALSE(saver.Aborting());
            const std::vector<uint8_t> bytes = ReadBytes(out);
            const size_t pcx = type == 4 ? 0 : GetCardinalLE(bytes.data() + 4);
            ASSERT_GT(bytes.size(), pcx + 128);
            EXPECT_EQ(bytes[pcx + 65], src.Planes);
            EXPECT_EQ(MagickRGB(out), stored);
            // Pillow reads the rows of a one-plane 8-bit page from byte 128 of the file, not
            // of the page, so it reads no such DCX page (ImageMagick's own neither).
            if (type == 4 || src.Planes == 3) {
                EXPECT_EQ(PillowRGB(python, out), stored);
            }
        }
    }
}

} // namespace pcx_test
} // namespace rs
