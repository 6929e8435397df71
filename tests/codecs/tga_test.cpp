// TGA: the fixtures made by other tools and the version 2 sample files decode as their
// references, hand-made files cover origins, runs, alpha and faults, and what we write
// (with its extension area and footer) reads back the same here, in ImageMagick and in
// Pillow.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "byteorder.h"
#include "classes.h"
#include "datetime.h"
#include "pcxtga_test_util.h"
#include "rastrumio.h"
#include "required_tool.h"
#include "rsioparams.h"
#include "rsmask.h"
#include "rssettings.h"
#include "rssignatures.h"
#include "rstga.h"
#include "rsxbitmaps.h"

namespace rs {
namespace tga_test {

using namespace rs::test;

// Fills the fixed 18-byte header that starts a TGA file, multi-byte fields low byte first. Byte 0,
// the length of the image ID, stays 0, so the colour map or the pixels must be appended right at
// offset 18. The arguments are narrowed without any check, which lets the tests build headers with
// an impossible type, depth or size.
std::vector<uint8_t> TGAHeader(int Type, int Depth, int32_t W, int32_t H, int Descriptor, int MapType = 0,
                               int MapFirst = 0, int MapLength = 0, int MapEntry = 0) {
    std::vector<uint8_t> h(18, 0);
    h[1] = static_cast<uint8_t>(MapType);
    h[2] = static_cast<uint8_t>(Type);
    PutWordLE(h.data() + 3, static_cast<uint16_t>(MapFirst));
    PutWordLE(h.data() + 5, static_cast<uint16_t>(MapLength));
    h[7] = static_cast<uint8_t>(MapEntry);
    PutWordLE(h.data() + 12, static_cast<uint16_t>(W));
    PutWordLE(h.data() + 14, static_cast<uint16_t>(H));
    h[16] = static_cast<uint8_t>(Depth);
    h[17] = static_cast<uint8_t>(Descriptor);
    return h;
}

// What one read leaves behind. Use a fresh one for each read: Aborted starts false, so true
// afterwards comes from the reader, and a null Mask tells that no alpha was kept.
struct TReadResult {
    bool Aborted = false;
    TRSBitmap Bitmap;
    TIOParams Params;
    std::unique_ptr<TRSMask> Mask;
};

// Reads from memory and reports through R alone: the progress record holds the address of
// R.Aborted, so a failed read shows up there instead of as a return value.
void ReadTGABytes(const std::vector<uint8_t>& Bytes, TReadResult& R, bool ParamsOnly = false) {
    TMemoryStream s;
    LoadBytes(s, Bytes);
    TProgressRec prog;
    prog.Aborting = &R.Aborted;
    ReadTGAStream(s, R.Bitmap, R.Params, prog, ParamsOnly, R.Mask, false);
}

// P is not const because the writer may correct it: after a save that could not be run-length
// coded, TGA_Compressed reads false. A caller that passes no Aborted has to judge the result by
// the bytes or by reading them back.
std::vector<uint8_t> WriteTGABytes(TRSBitmap& B, TIOParams& P, TRSMask* Mask = nullptr,
                                   bool* Aborted = nullptr) {
    return WrittenBytes([&](TStream& S, TProgressRec& Prog) { WriteTGAStream(S, B, P, Prog, Mask); },
                        Aborted);
}

// ---------------------------------------------------------------------------
// Fixtures

class TGAFiles : public CodecsStarted {};

// Fixtures whose reference is not what the format says:
//  - top_right, bottom_left and bottom_right hold the bytes of top_left with other origin
//    bits; the reference tool ignores those bits (TheFourOriginsAreHonoured checks them);
//  - utc32's alpha is 0 everywhere: a 32-bit image without any alpha value loads opaque,
//    as its 24-bit twin utc24 (whose reference is used);
//  - b5-cmap (through a 15-bit colour map) and b5-unused-cmap (16-bit pixels after a
//    colour map they do not use) hold the image of b5-noattrib; the reference tool shows
//    the first in grey and shifts the second, so b5-noattrib's reference is used.
std::string ExpectedHash(const TConformanceRow& Row, const std::vector<TConformanceRow>& All) {
    // An empty result tells the caller to skip the hash comparison; width and height are still
    // checked for these files.
    for (const char* f : {"top_right.tga", "bottom_left.tga", "bottom_right.tga"})
        if (Row.Path == f)
            return "";
    // Stays empty for a file that has no twin, and the search below then matches no row.
    std::string twin;
    if (Row.Path == "utc32.tga")
        twin = "utc24.tga";
    if (Row.Path == "b5-cmap.tga" || Row.Path == "b5-unused-cmap.tga")
        twin = "b5-noattrib.tga";
    // The manifest is searched for the twin's own row, so its hash is kept in one place. A twin
    // without a row falls through to the file's own hash.
    for (const TConformanceRow& r : All)
        if (!twin.empty() && r.Path == twin)
            return r.Sha256;
    return Row.Sha256;
}

TEST_F(TGAFiles, EveryValidFixtureDecodesAsItsReferenceAndEveryBadOneFailsCleanly) {
    const std::vector<TConformanceRow> rows = ReadManifest("tga");
    for (const TConformanceRow& row : rows) {
        SCOPED_TRACE(row.Path);
        const std::string file = CodecDataDir("tga") + row.Path;
        TRastrumIO io;
        // The general loader goes first, and the TGA loader is tried only when that one returns
        // false. TGA has no signature at its start, so a file may need to be opened by naming its
        // format.
        const bool ok = io.LoadFromFile(file, 0) || io.LoadFromFileTGA(file);
        if (row.Expect == "valid") {
            // An ASSERT inside this loop ends the whole test, so the rows after a valid file that
            // does not load are not visited.
            ASSERT_TRUE(ok);
            EXPECT_EQ(io.RSBitmap()->Width(), row.Width);
            EXPECT_EQ(io.RSBitmap()->Height(), row.Height);
            const std::string expect = ExpectedHash(row, rows);
            if (!expect.empty()) {
                EXPECT_EQ(RGBA8Hash(*io.RSBitmap()), expect);
            }
        } else if (!ok) {
            // When both loads return false, the abort flag has to be set as well, since callers
            // may look at either one.
            EXPECT_TRUE(io.Aborting());
        }
    }
}

TEST_F(TGAFiles, TheFourOriginsAreHonoured) {
    // The four files hold the same bytes but for their origin bits (top or bottom row
    // first, leftmost or rightmost pixel first).
    auto load = [](const char* f) {
        // The check is EXPECT and not ASSERT because the lambda returns a value, and a fatal gtest
        // assertion can only be used where the function returns void.
        TRastrumIO io;
        EXPECT_TRUE(io.LoadFromFileTGA(CodecDataDir("tga") + f));
        return RGBA8(*io.RSBitmap());
    };
    const std::vector<uint8_t> tl = load("top_left.tga");
    // The size of the fixtures in pixels. The loops below index by it, so the buffer size is
    // asserted first: 75 * 70 * 4 = 21000 bytes.
    const int32_t w = 75, h = 70;
    ASSERT_EQ(tl.size(), size_t{w} * h * 4);
    const struct {
        const char* File;
        bool FlipX, FlipY;
    } cases[] = {
        {"top_right.tga", true, false}, {"bottom_left.tga", false, true}, {"bottom_right.tga", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        const std::vector<uint8_t> px = load(c.File);
        ASSERT_EQ(px.size(), tl.size());
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                // Finds where a pixel of the flipped file sits in top_left. For bottom_right.tga
                // both axes turn round, so its pixel (0, 0) must equal pixel (74, 69) of top_left.
                const int32_t sx = c.FlipX ? w - 1 - x : x, sy = c.FlipY ? h - 1 - y : y;
                ASSERT_EQ(std::memcmp(&px[size_t(y * w + x) * 4], &tl[size_t(sy * w + sx) * 4], 4), 0)
                    << x << "," << y;
            }
    }
}

TEST_F(TGAFiles, TheExtensionAreaOfTheSampleFilesIsRead) {
    TRastrumIO io;
    ASSERT_TRUE(io.LoadFromFileTGA(CodecDataDir("tga") + "utc32.tga"));
    // A reference into io, so it must not outlive it.
    const TIOParams& p = io.Params();
    EXPECT_EQ(p.TGA_Author(), "Ricky True");
    EXPECT_EQ(p.TGA_ImageName(), "TGA Utilities");
    EXPECT_DOUBLE_EQ(p.TGA_Date(), EncodeDateTime(1990, 2, 24, 10, 0, 0, 0));
    EXPECT_DOUBLE_EQ(p.TGA_AspectRatio(), 1.0); // 0 / 0 stored: the default stays
    EXPECT_DOUBLE_EQ(p.TGA_Gamma(), 2.2);
    // The parameters describe the pixels as stored, 4 samples of 8 bits, even though the bitmap is
    // loaded without an alpha channel.
    EXPECT_EQ(p.BitsPerSample(), 8);
    EXPECT_EQ(p.SamplesPerPixel(), 4);
    // Its alpha is 0 everywhere, which stands for no alpha: the image loads opaque.
    EXPECT_FALSE(io.RSBitmap()->HasAlphaChannel());
}

TEST_F(TGAFiles, ParametersOfTheFixtures) {
    struct TCase {
        const char* File;
        int32_t Bits, Samples;
        bool Compressed, Grey;
        // A value of -1 means that the count is not compared for this file.
        int32_t ColorMapCount;
    };
    // Bits are counted per sample, not per pixel: utc16.tga gives 5 bits and 3 samples for its
    // 16-bit pixels. A grey file reports a map of 256 entries although it is not colour-mapped,
    // while true-colour files report 0.
    const TCase cases[] = {
        {"im_cmap8_rle.tga", 8, 1, true, false, 193}, {"im_gray8_raw.tga", 8, 1, false, true, 256},
        {"im_rgb24_rle.tga", 8, 3, true, false, 0},   {"utc16.tga", 5, 3, false, false, 0},
        {"cmap_offset.tga", 8, 1, false, false, -1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File);
        TRastrumIO io;
        ASSERT_TRUE(io.LoadFromFileTGA(CodecDataDir("tga") + c.File));
        EXPECT_EQ(io.Params().BitsPerSample(), c.Bits);
        EXPECT_EQ(io.Params().SamplesPerPixel(), c.Samples);
        EXPECT_EQ(io.Params().TGA_Compressed(), c.Compressed);
        EXPECT_EQ(io.Params().TGA_GrayLevel(), c.Grey);
        if (c.ColorMapCount >= 0) {
            EXPECT_EQ(io.Params().ColorMapCount(), c.ColorMapCount);
        }
    }
}

TEST_F(TGAFiles, FilesMadeByImageMagickAndNetpbmAtTestTimeReadAsPillowReadsThem) {
    const std::string convert = FindTool("convert"), python = FindPython("PIL.Image"),
                      ppmtotga = FindTool("ppmtotga");
    RS_REQUIRE_TOOLS("convert", "ppmtotga");
    RS_REQUIRE_PYTHON("PIL.Image");
    TempDir dir;
    // A PPM source of 31 x 9 with few colours, and a PNG with alpha through ImageMagick.
    const std::string ppm = dir.File("src.ppm");
    {
        std::vector<uint8_t> b;
        const std::string head = "P6\n31 9\n255\n";
        b.insert(b.end(), head.begin(), head.end());
        for (int32_t y = 0; y < 9; ++y)
            for (int32_t x = 0; x < 31; ++x) {
                // i runs from 0 to 5 and blue differs in each column, which makes 31 * 6 = 186
                // colours, few enough for a colour map of 256 entries. Pixel (5, 2) has i = (1 +
                // 2) % 6 = 3 and becomes 120, 165, 40.
                const int i = (x / 4 + y) % 6;
                b.push_back(uint8_t(i * 40)), b.push_back(uint8_t(255 - i * 30)), b.push_back(uint8_t(x * 8));
            }
        WriteAll(ppm, b);
    }
    // Command lines that all write to standard output: ppmtotga does so by default, and convert is
    // told to by "TGA:-". RunTool gets the target file separately.
    std::vector<std::vector<std::string>> makers;
    if (!ppmtotga.empty()) {
        for (const char* opt : {"-rgb", "-cmap", "-mono"}) {
            makers.push_back({ppmtotga, opt, ppm});
            // ppmtotga run-length codes unless told otherwise, so each colour mode is made once
            // with runs and once with -norle.
            makers.push_back({ppmtotga, opt, "-norle", ppm});
        }
    }
    if (!convert.empty()) {
        for (const char* comp : {"None", "RLE"}) {
            makers.push_back({convert, ppm, "-compress", comp, "TGA:-"});
            makers.push_back({convert, ppm, "-type", "Palette", "-compress", comp, "TGA:-"});
            makers.push_back({convert, ppm, "-colorspace", "Gray", "-compress", comp, "TGA:-"});
            // The expression i/w is applied to the alpha channel only and gives a ramp over the
            // columns, from 0 at the left to 30/31 at the right, so transparent and partly
            // transparent pixels are both present.
            makers.push_back(
                {convert, ppm, "-alpha", "set", "-channel", "A", "-fx", "i/w", "-compress", comp, "TGA:-"});
            makers.push_back({convert, ppm, "-orient", "TopLeft", "-compress", comp, "TGA:-"});
        }
    }
    int n = 0;
    for (const auto& args : makers) {
        // The label keeps what follows the last slash of an argument, which drops the changing
        // temporary directory from messages. Without a slash, rfind gives npos, npos + 1 wraps to
        // 0 and the argument stays whole.
        std::string label;
        for (const auto& a : args)
            label += a.substr(a.rfind('/') + 1) + " ";
        SCOPED_TRACE(label);
        const std::string name = dir.File("made" + std::to_string(n++) + ".tga");
        // The second argument receives the tool's standard output as a file. The counter in the
        // name keeps one maker's file from replacing another's.
        ASSERT_EQ(RunTool(args, name), 0);
        TRastrumIO io;
        ASSERT_TRUE(io.LoadFromFileTGA(name));
        EXPECT_EQ(RGBA8(*io.RSBitmap()), PillowRGBA(python, name));
    }
}

// ---------------------------------------------------------------------------
// Hand-made files

TEST(TGARead, APortableAnymapStartIsNoTGA) {
    // Passes every header test but starts like a binary PPM.
    std::vector<uint8_t> f = {'P', '6', '\n', '1', ' ', '1', '\n', '2', '5', '5', '\n', 0, 0, 0, 0, 0, 0, 0};
    TMemoryStream s;
    LoadBytes(s, f);
    EXPECT_FALSE(IsTGAStream(s));
    const std::vector<uint8_t> h = TGAHeader(2, 24, 1, 1, 0);
    TMemoryStream t;
    // The 18 header bytes alone are enough to be recognised; no pixel data follow. Writing leaves
    // the position at the end, so it is set back before the test. IsTGAStream must then leave it
    // at 0, so that a reader can start from the same place.
    t.WriteBuffer(h.data(), 18);
    t.SetPosition(0);
    EXPECT_TRUE(IsTGAStream(t));
    EXPECT_EQ(t.Position(), 0);
}

TEST(TGARead, BottomUpMirroredRowsAndARunAcrossRows) {
    // 3 x 2 pixels of 24 bits, bottom row first, right to left (descriptor bit 4), coded
    // as one raw packet of 2 pixels and one run of 4 that crosses into the next row.
    std::vector<uint8_t> f = TGAHeader(10, 24, 3, 2, 0x10);
    // The top bit of a packet's first byte marks a run and the low seven bits hold the count less
    // one: 0x01 is 1 + 1 = 2 raw pixels, 0x83 is 3 + 1 = 4 repeats of the pixel 9, 8, 7. Pixel
    // bytes are blue, green, red, the order in which TRGB is written here.
    const uint8_t data[] = {0x01, 1, 1, 1, 2, 2, 2, 0x83, 9, 8, 7};
    f.insert(f.end(), data, data + sizeof data);
    TReadResult r;
    ReadTGABytes(f, r);
    ASSERT_FALSE(r.Aborted);
    // Stored bottom row: p1, p2, run; mirrored: run, p2, p1.
    EXPECT_EQ(r.Bitmap.GetPixels_rs24RGB(0, 1), (TRGB{9, 8, 7}));
    // Bit 5 of the descriptor is clear, so the first stored row is y = 1, and bit 4 puts its first
    // pixel at x = 2. The second stored pixel therefore lands here, at x = 1.
    EXPECT_EQ(r.Bitmap.GetPixels_rs24RGB(1, 1), (TRGB{2, 2, 2}));
    EXPECT_EQ(r.Bitmap.GetPixels_rs24RGB(2, 1), (TRGB{1, 1, 1}));
    // One pixel of the run finished the bottom row at x = 0; the other three fill the top row. A
    // reader that ended packets at the row's end would lose them.
    for (int32_t x = 0; x < 3; ++x)
        EXPECT_EQ(r.Bitmap.GetPixels_rs24RGB(x, 0), (TRGB{9, 8, 7}));
    EXPECT_EQ(r.Mask, nullptr);
    EXPECT_TRUE(r.Params.TGA_Compressed());
}

TEST(TGARead, AlphaOfPixelsAndOfA32BitColourMap) {
    struct TCase {
        const char* Name;
        uint8_t A0, A1;
        bool HasMask;
    };
    // One alpha value other than 0 is enough to keep the mask, and its zeros are then kept as real
    // transparency: the mixed case must give back 0 and 128. Only the case with zeros throughout
    // loads without a mask.
    for (const TCase& c :
         {TCase{"transparent", 0, 0, false}, TCase{"opaque", 255, 255, true}, TCase{"mixed", 0, 128, true}}) {
        SCOPED_TRACE(c.Name);
        // 0x28 is 0x20, top row first, plus 8, the number of alpha bits per pixel.
        std::vector<uint8_t> f = TGAHeader(2, 32, 2, 1, 0x28);
        const uint8_t px[8] = {1, 2, 3, c.A0, 4, 5, 6, c.A1};
        f.insert(f.end(), px, px + 8);
        TReadResult r;
        ReadTGABytes(f, r);
        ASSERT_FALSE(r.Aborted);
        ASSERT_EQ(r.Mask != nullptr, c.HasMask);
        if (r.Mask) {
            EXPECT_EQ(r.Mask->GetPixel(0, 0), c.A0);
            EXPECT_EQ(r.Mask->GetPixel(1, 0), c.A1);
        }
        EXPECT_EQ(r.Bitmap.GetPixels_rs24RGB(1, 0), (TRGB{4, 5, 6}));
    }
    // An 8-bit image through a 32-bit colour map starting at entry 2.
    std::vector<uint8_t> f = TGAHeader(1, 8, 3, 1, 0x20, 1, 2, 2, 32);
    // Two entries of blue, green, red and alpha. The map starts at entry 2, so index 2 means the
    // first four bytes and index 3 the last four.
    const uint8_t map[8] = {10, 20, 30, 40, 50, 60, 70, 255};
    f.insert(f.end(), map, map + 8);
    const uint8_t idx[3] = {2, 3, 2};
    f.insert(f.end(), idx, idx + 3);
    TReadResult r;
    ReadTGABytes(f, r);
    ASSERT_FALSE(r.Aborted);
    // The mask comes from the map's fourth byte, not from the pixels: indexes 2 and 3 give alpha
    // 40 and 255. The descriptor announces no alpha bits here, and the map's alpha counts all the
    // same.
    ASSERT_NE(r.Mask, nullptr);
    EXPECT_EQ(r.Mask->GetPixel(0, 0), 40);
    EXPECT_EQ(r.Mask->GetPixel(1, 0), 255);
    EXPECT_EQ(r.Bitmap.GetPixels_rs24RGB(0, 0), (TRGB{10, 20, 30}));
    // The count includes the entries skipped before the first stored one: 2 + 2 = 4.
    EXPECT_EQ(r.Params.ColorMapCount(), 4);
}

TEST(TGARead, SixteenBitPixelsScaleToTheFullRange) {
    std::vector<uint8_t> f = TGAHeader(2, 16, 3, 1, 0x20);
    // Five bits each of red, green and blue from bit 14 down; the last pixel has red 1, green 16
    // and blue 31.
    const uint16_t px[3] = {0x7FFF, 0x0000, (1u << 10) | (16u << 5) | 31u};
    for (uint16_t v : px)
        f.push_back(uint8_t(v)), f.push_back(uint8_t(v >> 8));
    TReadResult r;
    ReadTGABytes(f, r);
    ASSERT_FALSE(r.Aborted);
    EXPECT_EQ(r.Bitmap.GetPixels_rs24RGB(0, 0), (TRGB{255, 255, 255}));
    EXPECT_EQ(r.Bitmap.GetPixels_rs24RGB(1, 0), (TRGB{0, 0, 0}));
    // A sample v becomes v * 255 / 31 rounded down: 31 gives 255, 16 gives 131 (from 131.6) and 1
    // gives 8. Green is the telling value, as rounding to nearest or repeating the top bits would
    // give 132.
    EXPECT_EQ(r.Bitmap.GetPixels_rs24RGB(2, 0), (TRGB{255, 131, 8}));
    EXPECT_EQ(r.Params.BitsPerSample(), 5);
}

TEST(TGARead, SixteenBitGreyIsGreyAndAlpha) {
    // 3 x 1 grey pixels of a grey byte and an alpha byte, stored and run-length coded.
    std::vector<uint8_t> stored = TGAHeader(3, 16, 3, 1, 0x28);
    for (uint8_t b : {10, 255, 128, 64, 250, 0})
        stored.push_back(b);
    std::vector<uint8_t> coded = TGAHeader(11, 16, 3, 1, 0x28);
    // A raw packet of one pixel (10, alpha 255), then 0x81, a run of two pixels (128, alpha 64).
    // Packets count whole two-byte pixels, not bytes. The third pixel differs from the stored
    // file's, so only the first two are compared below.
    for (uint8_t b : {0x00, 10, 255, 0x81, 128, 64})
        coded.push_back(b);
    for (const auto* f : {&stored, &coded}) {
        TReadResult r;
        ReadTGABytes(*f, r);
        ASSERT_FALSE(r.Aborted);
        EXPECT_EQ(r.Params.BitsPerSample(), 8);
        EXPECT_EQ(r.Params.SamplesPerPixel(), 2);
        EXPECT_EQ(r.Bitmap.GetPixels_rs24RGB(0, 0), (TRGB{10, 10, 10}));
        EXPECT_EQ(r.Bitmap.GetPixels_rs24RGB(1, 0), (TRGB{128, 128, 128}));
        ASSERT_NE(r.Mask, nullptr);
        EXPECT_EQ(r.Mask->GetPixel(0, 0), 255);
        EXPECT_EQ(r.Mask->GetPixel(1, 0), 64);
    }
}

TEST(TGARead, BadFilesFailBeforeAnythingIsAllocated) {
    struct TCase {
        const char* Name;
        std::vector<uint8_t> File;
        bool Allocated; // the header was fine, the data end early
    };
    // The map would take 65535 * 3 = 196605 bytes, far more than the file holds even after the
    // padding below.
    std::vector<uint8_t> shortMap = TGAHeader(1, 8, 4, 4, 0, 1, 0, 65535, 24);
    std::vector<uint8_t> shortRows = TGAHeader(2, 24, 4, 4, 0);
    // The rows need 4 * 4 * 3 = 48 bytes and get 20: one whole row of 12 and part of the second.
    shortRows.resize(shortRows.size() + 20, 7);
    const TCase cases[] = {
        {"image type 4", TGAHeader(4, 24, 4, 4, 0), false},
        {"depth 13", TGAHeader(2, 13, 4, 4, 0), false},
        {"colour map type 2", TGAHeader(2, 24, 4, 4, 0, 2), false},
        {"width 0", TGAHeader(2, 24, 0, 4, 0), false},
        {"65535 x 65535 coded in a few bytes", TGAHeader(10, 24, 65535, 65535, 0), false},
        {"a colour map longer than the file", shortMap, false},
        {"rows cut short", shortRows, true},
        {"header cut short", std::vector<uint8_t>(10, 2), false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<uint8_t> f = c.File;
        // The padding makes sure that a bad header is refused for the reason named and not because
        // the file ends after it. It must not reach the cut rows, where it would supply the 28
        // bytes they lack, nor the cut header, which it would complete. For the huge image 300
        // bytes are still far too few, as a 4-byte run packet codes at most 128 pixels.
        if (!c.Allocated && f.size() >= 18)
            f.resize(f.size() + 300, 0xFF);
        TReadResult r;
        ReadTGABytes(f, r);
        EXPECT_TRUE(r.Aborted);
        // Refusal from the header alone has to leave the bitmap empty; when the rows end early it
        // has been allocated already and stays so.
        EXPECT_EQ(r.Bitmap.IsEmpty(), !c.Allocated);
    }
}

// ---------------------------------------------------------------------------
// Writing

TEST(TGAWrite, FooterAndExtensionArea) {
    TRSBitmap b;
    FillRGB(b, 4, 3, [](int32_t x, int32_t y) { return TRGB{uint8_t(x), uint8_t(y), 1}; });
    TIOParams p;
    p.SetTGA_Author("Ann Example");
    p.SetTGA_ImageName("Job");
    p.SetTGA_AspectRatio(1.5);
    p.SetTGA_Gamma(2.2);
    p.SetTGA_Date(EncodeDateTime(2024, 5, 6, 7, 8, 9, 0));
    p.SetTGA_Background(TRGB{30, 20, 10});
    p.SetTGA_Descriptor("an image");
    const std::vector<uint8_t> f = WriteTGABytes(b, p);
    ASSERT_GT(f.size(), 26u + 495u + 18u);
    // The footer is the last 26 bytes: the offset of the extension area, the offset of the
    // developer area (0, as none is written) and the 18-byte signature with its full stop and
    // closing zero.
    const uint8_t* foot = f.data() + f.size() - 26;
    EXPECT_EQ(std::memcmp(foot + 8, "TRUEVISION-XFILE.\0", 18), 0);
    EXPECT_EQ(GetCardinalLE(foot + 4), 0u);
    const uint32_t ext = GetCardinalLE(foot);
    // The extension area of 495 bytes ends where the footer begins. Asserted, because the pointer
    // made from this offset is read next.
    ASSERT_EQ(ext + 495u + 26u, f.size());
    const uint8_t* e = f.data() + ext;
    EXPECT_EQ(GetWordLE(e), 495);
    // Aspect ratio and gamma are stored as two words, numerator and denominator, over 10000: 1.5
    // becomes 15000 / 10000 and 2.2 becomes 22000 / 10000.
    EXPECT_EQ(GetWordLE(e + 474), 15000);
    EXPECT_EQ(GetWordLE(e + 476), 10000);
    EXPECT_EQ(GetWordLE(e + 478), 22000);
    EXPECT_EQ(GetWordLE(e + 480), 10000);
    EXPECT_EQ(f[0], 9); // the ID with its closing zero
    // Nine bytes are compared, so the closing zero of the literal is checked along with its eight
    // characters.
    EXPECT_EQ(std::memcmp(f.data() + 18, "an image", 9), 0);

    TReadResult r;
    ReadTGABytes(f, r);
    ASSERT_FALSE(r.Aborted);
    EXPECT_EQ(r.Params.TGA_Author(), "Ann Example");
    EXPECT_EQ(r.Params.TGA_ImageName(), "Job");
    EXPECT_DOUBLE_EQ(r.Params.TGA_AspectRatio(), 1.5);
    EXPECT_DOUBLE_EQ(r.Params.TGA_Gamma(), 2.2);
    EXPECT_DOUBLE_EQ(r.Params.TGA_Date(), EncodeDateTime(2024, 5, 6, 7, 8, 9, 0));
    EXPECT_EQ(r.Params.TGA_Background(), (TRGB{30, 20, 10}));
    EXPECT_EQ(r.Params.TGA_Descriptor(), "an image");
    EXPECT_EQ(RGBA8(r.Bitmap), RGBA8(b));
}

TEST(TGAWrite, ALongImageIDIsCutToFitItsLengthByte) {
    TRSBitmap b;
    FillRGB(b, 2, 2, [](int32_t, int32_t) { return TRGB{}; });
    TIOParams p;
    p.SetTGA_Descriptor(std::string(300, 'x'));
    const std::vector<uint8_t> f = WriteTGABytes(b, p);
    // The length byte holds at most 255 and counts the closing zero, so 254 of the 300 characters
    // remain and the zero is the ID's last byte, at 18 + 254.
    EXPECT_EQ(f[0], 255);
    EXPECT_EQ(f[18 + 254], 0);
    TReadResult r;
    ReadTGABytes(f, r);
    ASSERT_FALSE(r.Aborted);
    EXPECT_EQ(r.Params.TGA_Descriptor(), std::string(254, 'x'));
    EXPECT_EQ(r.Bitmap.Width(), 2);
}

TEST(TGAWrite, EveryDepthReadsBackTheSame) {
    struct TCase {
        const char* Name;
        int Bits, Samples;
        bool Compressed, Grey, Alpha;
        // The values expected in header bytes 16 and 2. They follow what is really stored, which
        // can differ from what was asked for: the 1-bit cases give depth 8.
        int Depth, Type;
    };
    const TCase cases[] = {
        {"1 bit rle", 1, 1, true, false, false, 8, 11}, // stored as 8-bit grey
        {"1 bit", 1, 1, false, false, false, 8, 3},
        {"4 bits", 4, 1, true, false, false, 8, 1},
        {"8 bits mapped rle", 8, 1, true, false, false, 8, 9},
        {"8 bits mapped", 8, 1, false, false, false, 8, 1},
        {"8 bits grey rle", 8, 1, true, true, false, 8, 11},
        {"24 bits rle", 8, 3, true, false, false, 24, 10},
        {"24 bits", 8, 3, false, false, false, 24, 2},
        {"32 bits", 8, 3, true, false, true, 32, 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The number of colours the image may use, so that it fits the depth without loss. 100000
        // only selects the true-colour branch below.
        const int ncol = c.Bits == 1 ? 2 : c.Bits == 4 ? 16 : c.Samples == 1 ? 256 : 100000;
        TRSBitmap b;
        FillRGB(b, 41, 13, [&](int32_t x, int32_t y) {
            // Dividing x by 3 makes stretches of three equal pixels for the run-length coder. With
            // 16 colours, pixel (7, 2) has i = (14 + 10) % 16 = 8 and becomes 24, 40, 88.
            const int i = (x / 3 * 7 + y * 5) % ncol;
            if (ncol == 2)
                return i ? TRGB{255, 255, 255} : TRGB{0, 0, 0};
            if (c.Grey)
                return TRGB{uint8_t(i), uint8_t(i), uint8_t(i)};
            if (ncol > 256)
                return TRGB{uint8_t(x / 2 * 6), uint8_t(y * 20), uint8_t(x * y)};
            return TRGB{uint8_t(i * 3), uint8_t(i * 5), uint8_t(i * 11)};
        });
        TRSMask mask;
        if (c.Alpha) {
            // The mask has the bitmap's size, 41 x 13. Its values run from 0 to 40 * 6 + 12 = 252;
            // as they are not all 0, the reader keeps them as alpha.
            mask.AllocateBits(41, 13, 8, true);
            for (int32_t y = 0; y < 13; ++y)
                for (int32_t x = 0; x < 41; ++x)
                    mask.SetPixel(x, y, (x * 6 + y) % 256);
        }
        TIOParams p;
        p.SetBitsPerSample(c.Bits);
        p.SetSamplesPerPixel(c.Samples);
        p.SetTGA_Compressed(c.Compressed);
        p.SetTGA_GrayLevel(c.Grey);
        // Starts as true, so that finding false afterwards shows that the write really reported
        // success.
        bool aborted = true;
        const std::vector<uint8_t> f = WriteTGABytes(b, p, c.Alpha ? &mask : nullptr, &aborted);
        ASSERT_FALSE(aborted);
        EXPECT_EQ(f[16], c.Depth);
        EXPECT_EQ(f[2], c.Type);
        // Both the 4-bit and the alpha case ask for run-length coding, yet the file has the
        // uncompressed type 1 or 2.
        if (c.Bits == 4 || c.Alpha) {
            EXPECT_FALSE(p.TGA_Compressed()); // stored, and the parameters say so
        }
        TReadResult r;
        ReadTGABytes(f, r);
        ASSERT_FALSE(r.Aborted);
        EXPECT_EQ(RGBA8(r.Bitmap), RGBA8(b));
        ASSERT_EQ(r.Mask != nullptr, c.Alpha);
        // The reader hands alpha over in a mask of its own, apart from the bitmap, so it is
        // compared separately.
        if (c.Alpha) {
            for (int32_t y = 0; y < 13; ++y)
                for (int32_t x = 0; x < 41; ++x)
                    ASSERT_EQ(r.Mask->GetPixel(x, y), mask.GetPixel(x, y));
        }
    }
}

TEST(TGAWrite, OtherPixelFormatsWriteNothing) {
    TRSBitmap b(4, 4, TRSPixelFormat::rs8g);
    TIOParams p;
    // The opposite start value to that of the successful writes: here true must come from the
    // refused write.
    bool aborted = false;
    EXPECT_TRUE(WriteTGABytes(b, p, nullptr, &aborted).empty());
    EXPECT_TRUE(aborted);
}

class TGASave : public CodecsStarted {};

TEST_F(TGASave, OurFilesReadTheSameInImageMagickAndPillow) {
    const std::string convert = FindTool("convert"), python = FindPython("PIL.Image");
    RS_REQUIRE_TOOLS("convert");
    RS_REQUIRE_PYTHON("PIL.Image");
    TempDir dir;
    struct TCase {
        const char* Name;
        int Bits, Samples;
        bool Compressed, Grey, Alpha;
    };
    const TCase cases[] = {
        {"8 bits mapped rle", 8, 1, true, false, false}, {"8 bits mapped", 8, 1, false, false, false},
        {"8 bits grey", 8, 1, true, true, false},        {"4 bits", 4, 1, false, false, false},
        {"24 bits rle", 8, 3, true, false, false},       {"24 bits", 8, 3, false, false, false},
        {"32 bits", 8, 3, false, false, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const int ncol = c.Bits == 4 ? 16 : c.Samples == 1 ? 256 : 100000;
        TRSBitmap b;
        FillRGB(b, 33, 15, [&](int32_t x, int32_t y) {
            const int i = (x / 2 * 7 + y * 3) % ncol;
            if (c.Grey)
                return TRGB{uint8_t(i), uint8_t(i), uint8_t(i)};
            if (ncol > 256)
                return TRGB{uint8_t(x * 7), uint8_t(y * 17), uint8_t(x * y)};
            return TRGB{uint8_t(i * 3), uint8_t(i * 5), uint8_t(i * 11)};
        });
        if (c.Alpha) {
            // The alpha belongs to the bitmap here, where the tests above pass a separate mask to
            // the writer. The loop then overwrites the fill at each pixel with x * 7 + y, at most
            // 238.
            b.AlphaChannel()->Fill(255.0);
            for (int32_t y = 0; y < 15; ++y)
                for (int32_t x = 0; x < 33; ++x)
                    b.SetAlpha(x, y, static_cast<uint8_t>(x * 7 + y));
        }
        TRastrumIO io;
        // io works on b itself, so b is declared first and outlives it. The parameters must be set
        // before SaveToFile, which takes depth, coding and grey from them.
        io.SetAttachedRSBitmap(&b);
        io.Params().SetBitsPerSample(c.Bits);
        io.Params().SetSamplesPerPixel(c.Samples);
        io.Params().SetTGA_Compressed(c.Compressed);
        io.Params().SetTGA_GrayLevel(c.Grey);
        const std::string name = dir.File("ours.tga");
        io.SaveToFile(name, 11);
        ASSERT_FALSE(io.Aborting());
        const std::vector<uint8_t> ours = RGBA8(b);
        if (!convert.empty()) {
            // The TGA: prefix names the reader for ImageMagick, so the result does not depend on
            // how it would identify the file.
            EXPECT_EQ(MagickRGBA(convert, "TGA:" + name), ours);
        }
        if (!python.empty()) {
            EXPECT_EQ(PillowRGBA(python, name), ours);
        }
        // A second object reads the file, so nothing left in the one that saved it can hide an
        // error.
        TRastrumIO back;
        ASSERT_TRUE(back.LoadFromFile(name, 0));
        EXPECT_EQ(RGBA8(*back.RSBitmap()), ours);
    }
}

// One-bit images are stored as 8-bit grey holding 0 and 255, run-length coded or not:
// ImageMagick refuses grey pixels of 1 bit, and both read these.
TEST_F(TGASave, OneBitImagesAreWrittenAsGreyThatImageMagickAndPillowRead) {
    std::string python;
    ASSERT_TRUE(FoundPython("PIL.Image", python));
    RS_REQUIRE_TOOLS("convert-im6.q16");
    TempDir dir;
    TRSBitmap b(37, 11, TRSPixelFormat::rs1g);
    // The width of 37 leaves the last byte of a row partly used (4 * 8 + 5 bits). Columns 31 to 36
    // are set in each row and form a run at its end, while the pattern before them changes often:
    // (0, 0) is set and (1, 0) is not.
    for (int32_t y = 0; y < 11; ++y)
        for (int32_t x = 0; x < 37; ++x)
            b.SetPixels_rs1g(x, y, (x * 3 + y * 5) % 7 < 3 || x > 30);
    const std::vector<uint8_t> expect = RGBA8(b);
    for (const bool rle : {true, false}) {
        SCOPED_TRACE(rle ? "rle" : "stored");
        TRastrumIO io;
        io.SetAttachedRSBitmap(&b);
        io.Params().SetBitsPerSample(1);
        io.Params().SetSamplesPerPixel(1);
        io.Params().SetTGA_Compressed(rle);
        const std::string name = dir.File(rle ? "rle.tga" : "stored.tga");
        io.SaveToFile(name, 11);
        ASSERT_FALSE(io.Aborting());
        const std::vector<uint8_t> f = ReadBytes(name);
        ASSERT_GT(f.size(), 18u);
        // Type 11 is run-length coded grey and type 3 is stored grey; the depth is 8 in both.
        EXPECT_EQ(f[2], rle ? 11 : 3);
        EXPECT_EQ(f[16], 8);
        EXPECT_EQ(MagickRGBA("convert-im6.q16", "TGA:" + name), expect);
        EXPECT_EQ(PillowRGBA(python, name), expect);
        TRastrumIO back;
        ASSERT_TRUE(back.LoadFromFile(name, 0));
        EXPECT_EQ(RGBA8(*back.RSBitmap()), expect);
    }
}

// Grey images of 16 bits (a grey and an alpha byte) made by Pillow read as Pillow reads
// them. ImageMagick 6 takes such pixels for 15-bit colour, so it is no reference here.
TEST_F(TGASave, SixteenBitGreyWithAlphaMadeByPillowReadsAsPillowReadsIt) {
    std::string python;
    ASSERT_TRUE(FoundPython("PIL.Image", python));
    TempDir dir;
    // Writes a 29 x 7 image of grey and alpha pairs, row by row; pixel (3, 2) has grey 27 + 62 =
    // 89 and alpha 51 + 10 = 61. The word none on the command line is turned into Python's None,
    // which saves without compression.
    const std::string prog =
        "import sys\nfrom PIL import Image\nim = Image.new('LA', (29, 7))\n"
        "im.putdata([((x * 9 + y * 31) % 256, (x * 17 + y * 5) % 256) for y in range(7) for x in "
        "range(29)])\n"
        "im.save(sys.argv[1], compression=None if sys.argv[2] == 'none' else sys.argv[2])\n";
    for (const char* comp : {"none", "tga_rle"}) {
        SCOPED_TRACE(comp);
        const std::string name = dir.File(std::string(comp) + ".tga");
        ASSERT_EQ(RunTool({python, "-c", prog, name, comp}), 0);
        TRastrumIO io;
        ASSERT_TRUE(io.LoadFromFileTGA(name));
        EXPECT_EQ(io.Params().BitsPerSample(), 8);
        EXPECT_EQ(io.Params().SamplesPerPixel(), 2);
        const std::vector<uint8_t> pillow = PillowRGBA(python, name);
        // Checked before the comparison, so that an empty or short reference stops the test at its
        // cause: 29 * 7 * 4 = 812 bytes are needed.
        ASSERT_EQ(pillow.size(), size_t{29 * 7 * 4});
        EXPECT_EQ(RGBA8(*io.RSBitmap()), pillow);
    }
}

} // namespace tga_test
} // namespace rs
