// Packed DIBs (writing and reading), the BMP suite, bit copies, grey levels, nearest
// palette entries, gamma, channel swaps, rows as 24-bit colour and raw YUV frames.
#include "rsdibhelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "required_tool.h"
#include "rscolorconv.h"
#include "rsdib_test_util.h"
#include "rspixelrows.h"
#include "rssettings.h"
#include "temp_dir.h"

namespace rs {
namespace rsdibhelpers_test {

using test::Bytes;
using test::InfoHeader;
using test::Put16;
using test::Put32;

// The trailing slash matters: file names, and "reference/" in the suite test, are appended
// straight to this string.
const std::string kBmpDir = std::string(RS_TEST_DATA) + "/bmp/";

// The packed DIB inside a BMP file, and its pixels where the file header says.
struct FileDIB {
    // The vector owns the bytes and pixels points into it, so the two belong together. Returning
    // the struct by value is fine because moving a vector keeps its buffer, but a copy would leave
    // pixels aimed at the original's bytes, and resizing dib would invalidate it.
    Bytes dib;
    const uint8_t* pixels = nullptr;
    size_t pixelBytes = 0;
};

// Splits a BMP file into what CopyDIBToBitmap takes: the block after the 14-byte file header, and
// a pointer to the pixels. The size test has to come first, as the pixel offset is read from bytes
// 10 to 13. A shorter file gives an empty block and a null pixels.
FileDIB DIBOfFile(const std::string& name) {
    FileDIB r;
    const Bytes f = test::ReadBytes(kBmpDir + name);
    if (f.size() < 14)
        return r;
    r.dib.assign(f.begin() + 14, f.end());
    // The stored offset counts from the start of the file while the block starts 14 bytes later,
    // hence the subtraction: offset 54 becomes position 40 in dib, right behind a 40-byte header
    // with no table. An offset inside the file header or past the end leaves pixels null.
    const uint32_t off = test::Get32(f, 10);
    if (off >= 14 && off <= f.size()) {
        r.pixels = r.dib.data() + (off - 14);
        r.pixelBytes = f.size() - off;
    }
    return r;
}

// Returns the reader's result, which is the bit count of the DIB, or 0 for refusal. A file whose
// pixel offset lies outside it also gives 0, and then the reader isn't called at all, so b stays
// as the caller passed it.
uint16_t DecodeFile(const std::string& name, TRSBitmap& b) {
    const FileDIB d = DIBOfFile(name);
    if (!d.pixels)
        return 0;
    return CopyDIBToBitmap(d.dib.data(), d.dib.size(), &b, d.pixels, d.pixelBytes);
}

// ---------------------------------------------------------------------------
// Writing

TEST(DIBWrite, OneBitHeaderTableAndSize) {
    // Two pixels in opposite corners make the row order and the bit order visible at once: a
    // flipped or mirrored image would put the set bits in other bytes or at other positions.
    TRSBitmap b(3, 2, TRSPixelFormat::rs1g);
    b.SetPixels_rs1g(0, 0, true);
    b.SetPixels_rs1g(2, 1, true);
    const TRSPackedDIB dib = CopyBitmaptoDIBEx(&b, 0, 0, 0, 0, 300, 300);
    // The table takes bytes 40 to 47 and the rows start at 48, so header, table and rows fill 56
    // bytes; the block is four bytes longer than that. The 24-bit case shows the same surplus,
    // with its pixels starting at 40.
    ASSERT_EQ(dib.size(), 60u); // 44 + 8 + 2 rows of 4 bytes
    EXPECT_EQ(test::Get32(dib, 0), 40u);
    EXPECT_EQ(test::Get32(dib, 4), 3u);
    EXPECT_EQ(test::Get32(dib, 8), 2u);
    EXPECT_EQ(dib[14], 1);
    // The header holds pixels per metre: 300 dpi / 0.0254 = 11811.02, stored as 11811.
    EXPECT_EQ(test::Get32(dib, 24), 11811u);
    EXPECT_EQ(test::Get32(dib, 28), 11811u);
    // Entry 0 is black and entry 1 white, so a set bit of rs1g goes out as a set bit. The fourth
    // byte of the white entry is FF too, which is why the whole 32-bit value is compared.
    EXPECT_EQ(test::Get32(dib, 40), 0u);
    EXPECT_EQ(test::Get32(dib, 44), 0xFFFFFFFFu);
    // The leftmost pixel is the highest bit, so pixel 2 is 0x80 >> 2 = 0x20. Three bits still take
    // a full 4-byte row, which puts the next row at 52.
    EXPECT_EQ(dib[48], 0x20); // bottom row first: pixel 2 of row 1
    EXPECT_EQ(dib[52], 0x80); // then row 0: pixel 0
}

// Blue holds x and green holds y, so each stored pixel tells where it came from.
TEST(DIBWrite, RectangleRowsArePadded) {
    TRSBitmap b(8, 3, TRSPixelFormat::rs24RGB);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 8; ++x)
            b.SetPixels_rs24RGB(x, y, TRGB{static_cast<uint8_t>(x), static_cast<uint8_t>(y), 7});
    // The right and bottom edges are exclusive: columns 2 to 6 and row 1, hence 5 x 1.
    const TRSPackedDIB dib = CopyBitmaptoDIBEx(&b, 2, 1, 7, 2, 96, 96);
    ASSERT_EQ(dib.size(), 44u + 16u); // 5 x 1: 15 bytes padded to 16
    EXPECT_EQ(test::Get32(dib, 4), 5u);
    EXPECT_EQ(test::Get32(dib, 8), 1u);
    EXPECT_EQ(dib[40], 2); // b of pixel (2, 1)
    EXPECT_EQ(dib[41], 1);
    // Fifth pixel of the row: (6 - 2) * 3 = 12 bytes in, and its blue is its column, 6.
    EXPECT_EQ(dib[40 + 12], 6);
    EXPECT_EQ(dib[55], 0); // filler
}

TEST(DIBWrite, RectangleIsClippedAndEmptyGivesNothing) {
    TRSBitmap b(4, 4, TRSPixelFormat::rs8g);
    // Equal left and right edges give a width of zero and so no DIB. Four zeros are different: the
    // other tests pass them to get the whole bitmap.
    EXPECT_TRUE(CopyBitmaptoDIBEx(&b, 2, 2, 2, 3, 96, 96).empty());
    EXPECT_TRUE(CopyBitmaptoDIBEx(&b, 5, 0, 9, 4, 96, 96).empty());
    // Edges outside the bitmap are pulled in to 0 and 4, so the header must show 4 x 4 and not the
    // 103 asked for. The call before lies wholly to the right of the bitmap, and nothing remains
    // of it.
    const TRSPackedDIB dib = CopyBitmaptoDIBEx(&b, -3, -3, 100, 100, 96, 96);
    ASSERT_FALSE(dib.empty());
    EXPECT_EQ(test::Get32(dib, 4), 4u);
    EXPECT_EQ(test::Get32(dib, 8), 4u);
    TRSBitmap empty;
    EXPECT_TRUE(CopyBitmaptoDIBEx(&empty, 0, 0, 0, 0, 96, 96).empty());
    EXPECT_TRUE(CopyBitmaptoDIBEx(nullptr, 0, 0, 0, 0, 96, 96).empty());
}

// Just two palette entries are set, yet the table must have 256 entries of 4 bytes, because the
// pixels are expected at 40 + 1024. A shorter table would move them.
TEST(DIBWrite, ShortPaletteStillGivesAFullTable) {
    TRSBitmap b(2, 1, TRSPixelFormat::rs8p);
    b.SetPixels_rs8(0, 0, 1);
    b.SetPixels_rs8(1, 0, 2);
    b.SetPalette(1, TRGB{10, 20, 30});
    b.SetPalette(2, TRGB{40, 50, 60});
    const TRSPackedDIB dib = CopyBitmaptoDIBEx(&b, 0, 0, 0, 0, 96, 96);
    ASSERT_EQ(dib.size(), 44u + 1024u + 4u);
    // Entry 1 starts 4 bytes into the table, in the order blue, green, red, so offset 4 is blue
    // and offset 6 red.
    EXPECT_EQ(dib[40 + 4], 10);
    EXPECT_EQ(dib[40 + 6], 30);
    EXPECT_EQ(dib[40 + 1024], 1);
    TRSBitmap back;
    // The reader returns the bit count of the source, 8, and not that of the bitmap it fills.
    EXPECT_EQ(CopyDIBToBitmap(dib, &back), 8);
    EXPECT_EQ(back.GetPixels(1, 0), (TRGB{40, 50, 60}));
}

// Every format the writer takes, and the others through 24 bits, read back unchanged.
TEST(DIBWrite, RoundTripThroughTheReader) {
    // A fixed seed gives the same pixels in each run, so a failure can be repeated.
    std::mt19937 rng(5);
    for (TRSPixelFormat pf : {TRSPixelFormat::rs1g, TRSPixelFormat::rs8g, TRSPixelFormat::rs8p,
                              TRSPixelFormat::rs24RGB, TRSPixelFormat::rs32RGB, TRSPixelFormat::rs48RGB}) {
        SCOPED_TRACE(static_cast<int>(pf));
        // Width 13 leaves a remainder in each row layout: 13 bits take 2 bytes padded to 4, 13
        // bytes are padded to 16, and 39 bytes to 40. A mistake in the row stride would shift the
        // rows after the first.
        TRSBitmap b(13, 7, pf);
        // Blue equals the index, so no two entries are alike and a wrong index always shows as a
        // wrong colour. The test of pf in the loop condition skips the loop for the other formats.
        for (int i = 0; i < 256 && pf == TRSPixelFormat::rs8p; ++i)
            b.SetPalette(
                i, TRGB{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 7)});
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 13; ++x) {
                const auto v = static_cast<uint8_t>(rng());
                switch (pf) {
                case TRSPixelFormat::rs1g:
                    b.SetPixels_rs1g(x, y, v & 1);
                    break;
                case TRSPixelFormat::rs8g:
                case TRSPixelFormat::rs8p:
                    b.SetPixels_rs8(x, y, v);
                    break;
                case TRSPixelFormat::rs32RGB:
                    b.SetPixels_rs32RGB(x, y, TRGBA{v, static_cast<uint8_t>(v * 3), 9, 1});
                    break;
                case TRSPixelFormat::rs48RGB:
                    // v * 257 repeats the byte in both halves (0x12 becomes 0x1212), so reducing
                    // the channel to 8 bits gives v back whether by dropping the low byte or by
                    // scaling.
                    b.SetPixels_rs48RGB(x, y, TRGB48{static_cast<uint16_t>(v * 257), 0, 65535});
                    break;
                default:
                    b.SetPixels_rs24RGB(x, y, TRGB{v, static_cast<uint8_t>(v ^ 0x55), 3});
                    break;
                }
            }
        const TRSPackedDIB dib = CopyBitmaptoDIBEx(&b, 0, 0, 0, 0, 72, 72);
        ASSERT_FALSE(dib.empty());
        TRSBitmap back;
        ASSERT_NE(CopyDIBToBitmap(dib, &back), 0);
        // A 1-bit bitmap with a black and white table keeps its format; grey, palette and deeper
        // formats all come back as rs24RGB. The contents are therefore compared as colours through
        // RGBOf and not byte by byte in storage.
        EXPECT_EQ(back.PixelFormat(),
                  pf == TRSPixelFormat::rs1g ? TRSPixelFormat::rs1g : TRSPixelFormat::rs24RGB);
        EXPECT_EQ(test::RGBOf(back), test::RGBOf(b));
    }
}

// ---------------------------------------------------------------------------
// Reading DIBs built field by field

struct ReadCase {
    const char* name;
    Bytes dib;
    int bitCount;               // expected result
    TRSPixelFormat pf;          // expected format
    // Its length is also the expected width of the bitmap, so a case has to list the complete top
    // row.
    std::vector<TRGB> firstRow; // expected colours of the top row
};

// Takes the first block by value and returns the extended copy, which lets callers write d =
// Cat(d, ...) without aliasing trouble.
Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Builds each DIB in file order: header, then masks or table, then rows padded to 4 bytes. The top
// row is the only one the cases state, so those with two rows are arranged to make it tell which
// stored row came first.
std::vector<ReadCase> ReadCases() {
    std::vector<ReadCase> v;
    // TRGB lists its channels as b, g, r, so red has its 255 last. The same order applies to the
    // pixel bytes and to table entries.
    const TRGB red{0, 0, 255}, green{0, 255, 0}, blue{255, 0, 0}, white{255, 255, 255}, black{};
    // 4 bits, width 5: the fifth pixel from the high nibble of the third byte.
    {
        // The colour count 3 makes the table 12 bytes long instead of 16 entries, and the pixels
        // follow directly. The row's nibbles are 0, 1, 2, 0, 1 and F; the F lies beyond width 5
        // and must be ignored, as the table has no such entry.
        Bytes d = InfoHeader(5, 1, 4, BI_RGB, 3);
        Put32(d, 0x000000FF); // bytes FF 00 00 00: blue
        Put32(d, 0x0000FF00); // green
        Put32(d, 0x00FF0000); // red
        d = Cat(d, {0x01, 0x20, 0x1F, 0x00});
        v.push_back({"4bit_width5", d, 4, TRSPixelFormat::rs24RGB, {blue, green, red, blue, green}});
    }
    { // 16-bit BI_RGB: 5-5-5, $7FFF is white, $7C00 red.
        // Three pixels take 6 bytes, and the final zero word pads the row to 8. Five-bit channels
        // are stretched to the full range, so 31 becomes 255.
        Bytes d = InfoHeader(3, 1, 16, BI_RGB);
        Put16(d, 0x7FFF);
        Put16(d, 0x7C00);
        Put16(d, 0x001F);
        Put16(d, 0);
        v.push_back({"16bit_555", d, 16, TRSPixelFormat::rs24RGB, {white, red, blue}});
    }
    { // 16-bit 5-6-5 bit fields after a 40-byte header.
        // The three masks, in the order red, green, blue, stand between the header and the pixels.
        // In the second pixel 16 * 255 / 31 = 131.6 gives 132 and 32 * 255 / 63 = 129.5 gives 130,
        // so the scaling has to round and not cut off.
        Bytes d = InfoHeader(2, 1, 16, BI_BITFIELDS);
        Put32(d, 0xF800);
        Put32(d, 0x07E0);
        Put32(d, 0x001F);
        Put16(d, 0x07E0);
        Put16(d, 0x8410); // 16/31, 32/63, 16/31
        v.push_back({"16bit_565", d, 16, TRSPixelFormat::rs24RGB, {green, TRGB{132, 130, 132}}});
    }
    { // Narrow masks (2 bits each) whose naive shifts would be negative.
        // Red is bits 4-5, green bits 2-3 and blue bits 0-1. 0x0030 has red 3 of 3, so 255; 0x0015
        // has 1 of 3 in each channel, so 255 / 3 = 85.
        Bytes d = InfoHeader(2, 1, 16, BI_BITFIELDS);
        Put32(d, 0x0030);
        Put32(d, 0x000C);
        Put32(d, 0x0003);
        Put16(d, 0x0030);
        Put16(d, 0x0015);
        v.push_back({"16bit_narrow", d, 16, TRSPixelFormat::rs24RGB, {red, TRGB{85, 85, 85}}});
    }
    { // 32-bit bit fields with red in the low byte; the top byte is dropped.
        // The AA in the first pixel lies under none of the three masks, so it must not leak into a
        // colour.
        Bytes d = InfoHeader(2, 1, 32, BI_BITFIELDS);
        Put32(d, 0x000000FF);
        Put32(d, 0x0000FF00);
        Put32(d, 0x00FF0000);
        Put32(d, 0xAA0000FF);
        Put32(d, 0x00FF0000);
        v.push_back({"32bit_xbgr", d, 32, TRSPixelFormat::rs24RGB, {red, blue}});
    }
    { // 32-bit BI_RGB: b, g, r, dropped.
        Bytes d = InfoHeader(1, 1, 32, BI_RGB);
        d = Cat(d, {1, 2, 3, 200});
        v.push_back({"32bit_rgb", d, 32, TRSPixelFormat::rs24RGB, {TRGB{1, 2, 3}}});
    }
    { // Top-down 24 bits: the first stored row is the top row.
        // A negative height marks the rows as stored from the top. One pixel of 3 bytes is padded
        // to 4, so the rows are red and then blue, and the next case uses the same bytes with
        // height 2 to get the opposite answer.
        Bytes d = InfoHeader(1, -2, 24, BI_RGB);
        d = Cat(d, {0, 0, 255, 0, 255, 0, 0, 0});
        v.push_back({"24bit_topdown", d, 24, TRSPixelFormat::rs24RGB, {red}});
    }
    { // Bottom-up 24 bits: the first stored row is the last row.
        Bytes d = InfoHeader(1, 2, 24, BI_RGB);
        d = Cat(d, {0, 0, 255, 0, 255, 0, 0, 0});
        v.push_back({"24bit_bottomup", d, 24, TRSPixelFormat::rs24RGB, {blue}});
    }
    { // 1 bit, white-black table: inverted into rs1g.
        // Index 0 is white here, while a clear bit in rs1g is black. The bits 0, 1, 0 of 0x40 must
        // be turned round to read white, black, white.
        Bytes d = InfoHeader(3, 1, 1, BI_RGB);
        Put32(d, 0x00FFFFFF);
        Put32(d, 0);
        d = Cat(d, {0x40, 0, 0, 0});
        v.push_back({"1bit_whiteblack", d, 1, TRSPixelFormat::rs1g, {white, black, white}});
    }
    { // 1 bit with a coloured table: colours kept.
        // rs1g can show nothing but black and white, so a table with other colours forces the
        // result into rs24RGB.
        Bytes d = InfoHeader(2, 1, 1, BI_RGB);
        Put32(d, 0x000000FF);
        Put32(d, 0x0000FF00);
        d = Cat(d, {0x40, 0, 0, 0});
        v.push_back({"1bit_coloured", d, 1, TRSPixelFormat::rs24RGB, {blue, green}});
    }
    { // 8-bit index beyond a short table: black.
        Bytes d = InfoHeader(2, 1, 8, BI_RGB, 1);
        Put32(d, 0x00FF0000);
        d = Cat(d, {0, 9, 0, 0});
        v.push_back({"8bit_badindex", d, 8, TRSPixelFormat::rs24RGB, {red, black}});
    }
    { // RLE8: a run, an absolute run, end of line, end of bitmap; row 0 of 2 stays index 0.
        // An absolute run is a 0, a count and that many indexes, padded to an even length: 3
        // indexes need one filler byte, and a reader that missed it would take the rest of the
        // stream out of step. The stream begins with the bottom row, so the first end of line
        // moves up to the row that is checked.
        Bytes d = InfoHeader(5, 2, 8, BI_RLE8, 3);
        Put32(d, 0x00000000);
        Put32(d, 0x00FF0000);
        Put32(d, 0x0000FF00);
        d = Cat(d, {0, 0});                   // end of line: bottom row left as index 0
        d = Cat(d, {2, 1, 0, 3, 2, 1, 2, 0}); // top row: 1 1, absolute 2 1 2 (padded)
        d = Cat(d, {0, 0, 0, 1});
        v.push_back({"rle8", d, 8, TRSPixelFormat::rs24RGB, {red, red, green, red, green}});
    }
    { // RLE4: run of alternating nibbles, delta, end of bitmap.
        // The count 3 takes the nibbles of 0x10 in turn: 1, 0, 1, or red, blue, red. The bitmap
        // then ends with the fourth pixel unwritten, and it shows index 0, which is blue.
        Bytes d = InfoHeader(4, 1, 4, BI_RLE4, 2);
        Put32(d, 0x000000FF);
        Put32(d, 0x00FF0000);
        d = Cat(d, {3, 0x10, 0, 1});
        v.push_back({"rle4", d, 4, TRSPixelFormat::rs24RGB, {red, blue, red, blue}});
    }
    { // Core (12-byte) header with 3-byte table entries.
        // This header has 16-bit sizes and no colour count, so an 8-bit image needs all 256
        // entries of 3 bytes; with fewer, the pixels would be taken for table. The row holds the
        // indexes 1 and 0, plus two bytes of padding.
        Bytes d;
        Put32(d, 12);
        Put16(d, 2);
        Put16(d, 1);
        Put16(d, 1);
        Put16(d, 8);
        d = Cat(d, {0, 0, 255, 255, 0, 0});
        for (int i = 2; i < 256; ++i)
            d = Cat(d, {0, 0, 0});
        d = Cat(d, {1, 0, 0, 0});
        v.push_back({"core_header", d, 8, TRSPixelFormat::rs24RGB, {blue, red}});
    }
    return v;
}

TEST(DIBRead, BuiltCases) {
    for (const ReadCase& c : ReadCases()) {
        SCOPED_TRACE(c.name);
        TRSBitmap b;
        // The checks run from outside in: result, format, width, then colours. The format and
        // width are asserted because reading pixels of a bitmap of another size would say nothing
        // useful.
        EXPECT_EQ(CopyDIBToBitmap(c.dib, &b), c.bitCount);
        ASSERT_EQ(b.PixelFormat(), c.pf);
        ASSERT_EQ(b.Width(), static_cast<int32_t>(c.firstRow.size()));
        for (size_t x = 0; x < c.firstRow.size(); ++x) {
            const TRGB got = b.GetPixels(static_cast<int32_t>(x), 0);
            EXPECT_EQ(got, c.firstRow[x])
                << "x=" << x << " got " << int(got.r) << "," << int(got.g) << "," << int(got.b);
        }
    }
}

TEST(DIBRead, ResolutionAndSeparatePixels) {
    // The block is a bare header, and the pixels come through their own pointer and length, as
    // DecodeFile does with a BMP file. The resolution is 2835 * 0.0254 = 72.009, reported as 72.
    Bytes d = InfoHeader(1, 1, 24, BI_RGB);
    const Bytes pixels = {9, 8, 7, 0};
    TRSBitmap b;
    TRSDIBInfo info;
    EXPECT_EQ(CopyDIBToBitmap(d.data(), d.size(), &b, pixels.data(), pixels.size(), &info), 24);
    EXPECT_EQ(b.GetPixels(0, 0), (TRGB{9, 8, 7}));
    EXPECT_EQ(info.DpiX, 72); // 2835 px/m
    EXPECT_EQ(info.DpiY, 72);
    // Without the separate pixels the same header has no pixels: refused.
    EXPECT_EQ(CopyDIBToBitmap(d, &b), 0);
}

// The bitmap read into keeps its event handler and its storage (here a temporary file).
TEST(DIBRead, TargetKeepsItsHandlerAndStorage) {
    // Rows of 3 pixels take 9 bytes, padded to 12. Stored row 0 is the bottom row, so byte 40
    // belongs to y = 1.
    Bytes d = InfoHeader(3, 2, 24, BI_RGB);
    d.resize(d.size() + 2 * 12, 0);
    d[40] = 200; // blue of pixel (0, 1)
    TRSBitmap b;
    // A threshold of one byte pushes even this small image into a file. Handler and threshold are
    // both set before reading: a reader that replaced the whole object with a new bitmap would
    // lose them.
    b.SetMinFileSize(1);
    int changes = 0;
    b.OnChanged = [&](TObject*) { ++changes; };
    ASSERT_EQ(CopyDIBToBitmap(d, &b), 24);
    EXPECT_GT(changes, 0);
    EXPECT_EQ(b.Location(), TRSLocation::rsFile);
    EXPECT_EQ(b.GetPixels(0, 1), (TRGB{200, 0, 0}));
    ASSERT_TRUE(b.OnChanged);
}

// Malformed DIBs fail cleanly and leave the bitmap as it was.
TEST(DIBRead, MalformedIsRefused) {
    // Returns a copy with one 32-bit little-endian header field replaced, leaving good untouched.
    // The offsets used below are 0 for the header size, 4 width, 8 height, 16 compression and 32
    // colour count.
    auto with = [](Bytes d, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            d[at + i] = static_cast<uint8_t>(v >> (8 * i));
        return d;
    };
    // The base of most cases: two rows of 6 bytes padded to 8, so exactly 16 pixel bytes. It is
    // read successfully after the loop, which shows that the refusals come from the one changed
    // field and not from the base.
    Bytes good = InfoHeader(2, 2, 24, BI_RGB);
    good.resize(good.size() + 16);
    struct Bad {
        const char* name;
        Bytes dib;
    };
    // Table and stream are present, so the negative height is what must cause the refusal: RLE
    // data runs from the bottom up. A colour count of 0 stands for 256 entries, hence 1024 bytes.
    Bytes rleTopDown = InfoHeader(2, -2, 8, BI_RLE8);
    rleTopDown.resize(rleTopDown.size() + 1024 + 4);
    // Four bytes of stream claim 10,000,000,000 pixels. A stream can be shorter than its image, so
    // the size of the block alone doesn't rule this out; the reader must still say no.
    Bytes bomb = InfoHeader(100000, 100000, 8, BI_RLE8);
    bomb.resize(bomb.size() + 1024 + 4);
    const Bad cases[] = {
        {"empty", {}},
        {"short_header", Bytes(good.begin(), good.begin() + 20)},
        {"truncated_pixels", Bytes(good.begin(), good.end() - 1)},
        {"header_size_39", with(good, 0, 39)},
        {"header_size_beyond_block", with(good, 0, 4000)},
        {"zero_width", with(good, 4, 0)},
        {"negative_width", with(good, 4, 0xFFFFFFFE)},
        {"zero_height", with(good, 8, 0)},
        {"height_min_int", with(good, 8, 0x80000000)},
        {"huge_width", with(good, 4, 0x7FFFFFFF)},
        {"bit_count_7",
         [&] {
             Bytes d = good;
             d[14] = 7;
             return d;
         }()},
        {"planes_2",
         [&] {
             // The byte is set by hand because with() writes four bytes: at offset 12 it would
             // also clear the bit count at 14, and the case would no longer be about the plane
             // count alone.
             Bytes d = good;
             d[12] = 2;
             return d;
         }()},
        {"rle8_on_24bit", with(good, 16, BI_RLE8)},
        {"bitfields_on_24bit", with(good, 16, BI_BITFIELDS)},
        {"jpeg", with(good, 16, BI_JPEG)},
        {"unknown_compression", with(good, 16, 17)},
        {"unknown_fourcc", with(good, 16, MakeFourCC('X', 'Y', 'Z', 'W'))},
        {"clrused_huge", with(good, 32, 0x40000000)},
        {"rle_top_down", rleTopDown},
        {"rle_bomb", bomb},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.name);
        // The target starts with a size and format that none of the cases describe, so a reader
        // that changed it before finding the fault would be noticed.
        TRSBitmap b(3, 3, TRSPixelFormat::rs8g);
        EXPECT_EQ(CopyDIBToBitmap(c.dib, &b), 0);
        EXPECT_EQ(b.Width(), 3);
        EXPECT_EQ(b.PixelFormat(), TRSPixelFormat::rs8g);
    }
    TRSBitmap b;
    EXPECT_EQ(CopyDIBToBitmap(good, &b), 24);
    // A null target and a null block are both refused, the latter even with a length that isn't
    // zero.
    EXPECT_EQ(CopyDIBToBitmap(good.data(), good.size(), nullptr), 0);
    EXPECT_EQ(CopyDIBToBitmap(nullptr, 100, &b), 0);
}

// Truncated and broken RLE streams decode what they hold and never read past the block.
TEST(DIBRead, BrokenRLEStopsInsideTheBlock) {
    // Unlike uncompressed rows, where one missing byte refuses the DIB, a damaged RLE stream is
    // still accepted. The result is 8 and the size comes from the header, whatever the stream
    // does.
    const std::vector<Bytes> streams = {
        {5},                            // half a pair
        {0, 2, 7},                      // delta without its second byte
        {0, 9, 1, 2},                   // absolute run longer than the data
        {255, 1, 255, 1, 255, 1},       // runs far beyond the row
        {0, 2, 255, 255, 3, 1},         // delta out of the image, then a run
        {0, 0, 0, 0, 0, 0, 0, 0, 4, 1}, // more rows than the image
    };
    for (size_t i = 0; i < streams.size(); ++i) {
        SCOPED_TRACE(i);
        // The colour count 2 keeps the table at 8 bytes, so the stream is the last thing in the
        // block and reading on would leave it at once.
        Bytes d = InfoHeader(4, 2, 8, BI_RLE8, 2);
        Put32(d, 0);
        Put32(d, 0x00FFFFFF);
        d.insert(d.end(), streams[i].begin(), streams[i].end());
        TRSBitmap b;
        EXPECT_EQ(CopyDIBToBitmap(d, &b), 8);
        EXPECT_EQ(b.Width(), 4);
        EXPECT_EQ(b.Height(), 2);
    }
}

// ---------------------------------------------------------------------------
// The BMP suite against its own reference renderings, which Pillow reads.

struct SuiteCase {
    const char* bmp;
    const char* png;
    int tolerance = 0; // the renderings of odd-width 32-bit fields round differently (by 1)
};

// Several files share a rendering because they hold the same picture in different codings:
// pal8.png serves bottom-up, top-down, RLE and the various header versions. The position in this
// table also names the temporary output file.
const SuiteCase kSuite[] = {
    {"pal1.bmp", "pal1.png"},
    {"pal1bg.bmp", "pal1bg.png"},
    {"pal1wb.bmp", "pal1.png"},
    {"pal1p1.bmp", "pal1p1.png"},
    {"pal2.bmp", "pal2.png"},
    {"pal2color.bmp", "pal2color.png"},
    {"pal4.bmp", "pal4.png"},
    {"pal4gs.bmp", "pal4gs.png"},
    {"pal4rle.bmp", "pal4.png"},
    {"pal4rlecut.bmp", "pal4rlecut-0.png"},
    {"pal4rletrns.bmp", "pal4rletrns-0.png"},
    {"pal8-0.bmp", "pal8.png"},
    {"pal8.bmp", "pal8.png"},
    {"pal8gs.bmp", "pal8gs.png"},
    {"pal8os2.bmp", "pal8.png"},
    {"pal8rle.bmp", "pal8.png"},
    {"pal8topdown.bmp", "pal8.png"},
    {"pal8v4.bmp", "pal8.png"},
    {"pal8v5.bmp", "pal8.png"},
    {"pal8w124.bmp", "pal8w124.png"},
    {"pal8w125.bmp", "pal8w125.png"},
    {"pal8w126.bmp", "pal8w126.png"},
    {"pal8oversizepal.bmp", "pal8.png"},
    {"pal8rlecut.bmp", "pal8rlecut-0.png"},
    {"pal8rletrns.bmp", "pal8rletrns-0.png"},
    {"rgb16.bmp", "rgb16.png"},
    {"rgb16bfdef.bmp", "rgb16.png"},
    {"rgb16-565.bmp", "rgb16-565.png"},
    {"rgb16-565pal.bmp", "rgb16-565.png"},
    {"rgb16-231.bmp", "rgb16-231.png"},
    {"rgb16-3103.bmp", "rgb16-3103.png"},
    {"rgba16-4444.bmp", "rgba16-4444.png"},
    {"rgba16-5551.bmp", "rgba16-5551.png"},
    {"rgb24.bmp", "rgb24.png"},
    {"rgb24pal.bmp", "rgb24.png"},
    {"rgb24largepal.bmp", "rgb24.png"},
    {"rgb32.bmp", "rgb24.png"},
    {"rgb32bf.bmp", "rgb24.png"},
    {"rgb32bfdef.bmp", "rgb24.png"},
    {"rgb32-7187.bmp", "rgb32-7187.png", 1},
    {"rgba32-1010102.bmp", "rgba32-1010102.png"},
    {"rgba32-61754.bmp", "rgba32-61754.png", 1},
};

// Converts the renderings first and then compares file by file, colours only. The largest channel
// difference must stay within the tolerance of the entry.
TEST(DIBReadSuite, MatchesReferenceRenderings) {
    RS_REQUIRE_PYTHON("PIL.Image");
    const std::string py = test::PillowPython();
    test::TempDir tmp;
    // One Python run turns every reference rendering into raw R, G, B, A bytes.
    std::vector<std::string> args = {
        py, "-c",
        "import sys\nfrom PIL import Image\n"
        "a = sys.argv[1:]\n"
        "for i in range(0, len(a), 2):\n"
        "    open(a[i + 1], 'wb').write(Image.open(a[i]).convert('RGBA').tobytes())\n"};
    // The script reads its arguments in pairs, input then output, so both must be added together
    // and in this order. Numbering the outputs keeps entries with the same rendering apart.
    for (size_t i = 0; i < std::size(kSuite); ++i) {
        args.push_back(kBmpDir + "reference/" + kSuite[i].png);
        args.push_back(tmp.File(std::to_string(i) + ".rgba"));
    }
    ASSERT_EQ(test::RunTool(args), 0);
    for (size_t i = 0; i < std::size(kSuite); ++i) {
        SCOPED_TRACE(kSuite[i].bmp);
        TRSBitmap b;
        ASSERT_NE(DecodeFile(kSuite[i].bmp, b), 0);
        const Bytes ref = test::ReadBytes(tmp.File(std::to_string(i) + ".rgba"));
        const Bytes got = test::RGBOf(b);
        // One side has 4 bytes per pixel and the other 3. Equal pixel counts are asserted first,
        // since the loop below indexes both by pixel.
        ASSERT_EQ(ref.size() / 4, got.size() / 3);
        // Alpha is not read from DIBs: only the opaque pixels of the rendering count.
        int worst = 0;
        for (size_t p = 0; p < got.size() / 3; ++p)
            if (ref[4 * p + 3] == 255)
                for (int c = 0; c < 3; ++c)
                    worst = std::max(worst, std::abs(got[3 * p + c] - ref[4 * p + c]));
        EXPECT_LE(worst, kSuite[i].tolerance);
    }
}

// Files of the suite that must be refused, or at least read without harm.
TEST(DIBReadSuite, BadFiles) {
    const char* mustFail[] = {"bad-badbitcount.bmp",
                              "bad-badheadersize.bmp",
                              "bad-badplanes.bmp",
                              "bad-badwidth.bmp",
                              "bad-rletopdown.bmp",
                              "bad-shortfile.bmp",
                              "bad-gen-bitcount_7.bmp",
                              "bad-gen-clrused_huge.bmp",
                              "bad-gen-header_only.bmp",
                              "bad-gen-height_neg_2pow31.bmp",
                              "bad-gen-rle8_on_24bit.bmp",
                              "bad-gen-truncated_50pct.bmp",
                              "bad-gen-width_2pow31-1.bmp",
                              "bad-reallybig.bmp",
                              "rgb24jpeg.bmp",
                              "rgb24png.bmp",
                              "rgba64.bmp"};
    // A fresh bitmap is used for each file, so being empty afterwards shows that the refused DIB
    // left nothing behind, not even its dimensions.
    for (const char* f : mustFail) {
        SCOPED_TRACE(f);
        TRSBitmap b;
        EXPECT_EQ(DecodeFile(f, b), 0);
        EXPECT_TRUE(b.IsEmpty());
    }
    // Damaged but readable: whatever they give, no crash and a sane size.
    for (const char* f :
         {"bad-badbitssize.bmp", "bad-baddens1.bmp", "bad-baddens2.bmp", "bad-badfilesize.bmp",
          "bad-badpalettesize.bmp", "bad-badrle.bmp", "bad-badrle4.bmp", "bad-badrle4bis.bmp",
          "bad-badrle4ter.bmp", "bad-badrlebis.bmp", "bad-badrleter.bmp", "bad-pal8badindex.bmp",
          "bad-rgb16-880.bmp", "bad-gen-offbits_beyond_eof.bmp"}) {
        SCOPED_TRACE(f);
        TRSBitmap b;
        // Either outcome is accepted here; the width is looked at only when something was decoded.
        // The upper limit catches a size taken from damaged header bytes.
        if (DecodeFile(f, b) != 0) {
            EXPECT_GT(b.Width(), 0);
            EXPECT_LE(b.Width(), 4096);
        }
    }
}

// ---------------------------------------------------------------------------
// DIB section from a packed DIB

TEST(DIBToDibBitmap, OneAndTwentyFourBits) {
    TRSBitmap src(10, 3, TRSPixelFormat::rs1g);
    src.SetPixels_rs1g(9, 0, true);
    TRSDibbitmap dest;
    const TRSPackedDIB oneBit = CopyBitmaptoDIBEx(&src, 0, 0, 0, 0, 96, 96);
    EXPECT_EQ(DIBToDibBitmap(oneBit.data(), oneBit.size(), &dest), 1);
    ASSERT_EQ(dest.BitCount(), 1);
    EXPECT_NE(GetBit(dest.GetScanLine(0), 9), 0);
    EXPECT_EQ(GetBit(dest.GetScanLine(1), 9), 0);

    TRSBitmap rgb(2, 2, TRSPixelFormat::rs24RGB);
    rgb.SetPixels_rs24RGB(1, 1, TRGB{1, 2, 3});
    const TRSPackedDIB dib = CopyBitmaptoDIBEx(&rgb, 0, 0, 0, 0, 96, 96);
    // The same section is used again, so the call has to replace a 10 x 3 one-bit image with a 2 x
    // 2 one of 24 bits.
    EXPECT_EQ(DIBToDibBitmap(dib.data(), dib.size(), &dest), 24);
    ASSERT_EQ(dest.BitCount(), 24);
    EXPECT_EQ(static_cast<TRGB*>(dest.GetScanLine(1))[1], (TRGB{1, 2, 3}));
    // A malformed DIB leaves the section alone.
    EXPECT_EQ(DIBToDibBitmap(dib.data(), 20, &dest), 0);
    EXPECT_EQ(dest.Width(), 2);
}

// ---------------------------------------------------------------------------
// Bits

TEST(DIBBits, GetAndSetBit) {
    // Bit 0 is the highest bit of the first byte. Bit 9 is therefore the second bit of byte 1,
    // 0x80 >> 1 = 0x40. Results of GetBit are compared with zero, so callers shouldn't count on
    // getting exactly 1.
    uint8_t row[2] = {0x80, 0};
    EXPECT_NE(GetBit(row, 0), 0);
    EXPECT_EQ(GetBit(row, 1), 0);
    SetBit(row, 9, true);
    EXPECT_EQ(row[1], 0x40);
    SetBit(row, 0, false);
    EXPECT_EQ(row[0], 0);
}

// CopyBits agrees with the bit-by-bit copy for every offset pair and count, and keeps the
// destination bits around the range.
TEST(DIBBits, CopyBitsMatchesBitByBit) {
    // The largest case reads source bits 11 to 50 of 64 and writes the same range in 80, so both
    // arrays are long enough and the byte limit of 8 doesn't cut the copy. CopyBitsByBit has no
    // such limit, so the two could differ otherwise.
    std::mt19937 rng(11);
    uint8_t src[8];
    for (auto& b : src)
        b = static_cast<uint8_t>(rng());
    for (int srcBit = 0; srcBit < 12; ++srcBit)
        for (int destBit = 0; destBit < 12; ++destBit)
            for (int count = 1; count <= 40; count += 3) {
                uint8_t a[10], b[10];
                // Both destinations start with the same mixed pattern and are compared whole, so a
                // bit changed before or after the range counts as a failure just like a wrong
                // copied bit.
                for (int i = 0; i < 10; ++i)
                    a[i] = b[i] = static_cast<uint8_t>(0x5A ^ (i * 37));
                CopyBits(a, src, destBit, 8, count, srcBit);
                CopyBitsByBit(b, src, destBit, count, srcBit);
                ASSERT_EQ(0, std::memcmp(a, b, sizeof a)) << srcBit << " " << destBit << " " << count;
            }
}

TEST(DIBBits, CopyBitsLimitsAndRefusals) {
    const uint8_t src[2] = {0xFF, 0xFF};
    uint8_t d[3] = {0, 0, 0};
    CopyBits(d, src, 0, 1, 16, 0); // only one source byte may be read: the rest come as 0
    EXPECT_EQ(d[0], 0xFF);
    EXPECT_EQ(d[1], 0x00);
    const uint8_t src3[3] = {0x00, 0xF0, 0xFF};
    uint8_t d2[2] = {0, 0};
    // The limit counts from the byte that holds the first source bit. Bits 12 to 15 are the low
    // half of 0xF0, all zero, and the 0xFF behind must not be read: it would turn the first result
    // byte into 0x0F.
    CopyBits(d2, src3, 0, 1, 16, 12); // one byte counted from byte 1: bits 12..15, then zeros
    EXPECT_EQ(d2[0], 0x00);
    EXPECT_EQ(d2[1], 0x00);
    // Twelve bits from bit 8 give 0xF0 and the first half of 0xFF. The low half of the second byte
    // is outside the range and keeps its 0.
    CopyBits(d2, src3, 0, 2, 12, 8); // two bytes from byte 1
    EXPECT_EQ(d2[0], 0xF0);
    EXPECT_EQ(d2[1], 0xF0);
    uint8_t e[2] = {0x12, 0x34};
    // A negative destination bit, a count of zero and a negative source bit are each a call
    // without effect, so the two bytes keep their values.
    CopyBits(e, src, -1, 2, 8, 0);
    CopyBits(e, src, 0, 2, 0, 0);
    CopyBits(e, src, 0, 2, 8, -3);
    EXPECT_EQ(e[0], 0x12);
    EXPECT_EQ(e[1], 0x34);
}

// ---------------------------------------------------------------------------
// Colours

TEST(DIBColours, GrayAndNearestPaletteIndex) {
    // Integer division cuts 53.55 down to 53. White must come out as exactly 255, so the three
    // weights have to add up to 100.
    EXPECT_EQ(RGBToGray(TRGB{0, 0, 255}), 53); // 255 * 21 / 100
    EXPECT_EQ(RGBToGray(TRGB{255, 255, 255}), 255);
    // The distance is the sum of the three channel differences. For blue 8 entry 0 is 8 away and
    // entry 1 only 2. On a tie the lower index stays, and an empty palette gives 0, which a caller
    // can't tell from a real match.
    const TRGB pal[4] = {TRGB{0, 0, 0}, TRGB{10, 0, 0}, TRGB{0, 0, 10}, TRGB{0, 10, 0}};
    EXPECT_EQ(NearestPaletteIndex(pal, 4, 0x000000), 0);
    EXPECT_EQ(NearestPaletteIndex(pal, 4, 0x000005), 0); // blue 5: entries 0 and 1 tie at 5
    EXPECT_EQ(NearestPaletteIndex(pal, 4, 0x000008), 1);
    EXPECT_EQ(NearestPaletteIndex(pal, 4, 0x090000), 2); // R in bits 16-23
    EXPECT_EQ(NearestPaletteIndex(pal, 4, 0x000900), 3);
    EXPECT_EQ(NearestPaletteIndex(pal, 0, 0x000900), 0);
    const TRGB far[2] = {TRGB{255, 255, 255}, TRGB{255, 255, 255}};
    EXPECT_EQ(NearestPaletteIndex(far, 2, 0), 0); // distance 765 < 1000
}

TEST(DIBColours, GammaOnTwentyFourBitDIB) {
    TRSBitmap b(2, 1, TRSPixelFormat::rs24RGB);
    // The values include both ends, 0 and 255, which any gamma must leave in place. The exponent
    // is 1 / gamma, so 2.0 takes the square root and brightens the middle.
    b.SetPixels_rs24RGB(0, 0, TRGB{0, 64, 255});
    b.SetPixels_rs24RGB(1, 0, TRGB{128, 200, 10});
    TRSPackedDIB dib = CopyBitmaptoDIBEx(&b, 0, 0, 0, 0, 96, 96);
    const TRSPackedDIB before = dib;
    ApplyGammaToDIB(dib, 2.0);
    EXPECT_EQ(dib[40], 0);
    EXPECT_EQ(dib[41], 128); // sqrt(64/255) * 255 = 127.75
    EXPECT_EQ(dib[42], 255);
    EXPECT_EQ(dib[43], 181); // sqrt(128/255) * 255 = 180.67
    // Two pixels take 6 bytes of an 8-byte row, so bytes 46 and 47 are padding and the work has to
    // go by width and not by stride.
    EXPECT_EQ(dib[46], 0);   // filler untouched
    TRSPackedDIB same = before;
    ApplyGammaToDIB(same, 1.0);
    EXPECT_EQ(same, before);
    ApplyGammaToDIB(same, 0.0); // refused
    EXPECT_EQ(same, before);
    TRSBitmap g(2, 1, TRSPixelFormat::rs8g);
    TRSPackedDIB grey = CopyBitmaptoDIBEx(&g, 0, 0, 0, 0, 96, 96);
    // The grey value is 64 because the gamma would turn it into 128; a 0 would stay 0 and hide a
    // change.
    grey[40 + 1024 + 0] = 64;
    const TRSPackedDIB greyBefore = grey;
    ApplyGammaToDIB(grey, 2.0); // 8-bit DIBs are left alone
    EXPECT_EQ(grey, greyBefore);
    // The header still promises a row of 8 bytes, but 44 bytes leave room for 4 of them, so the
    // function must compare the row with the length of the block before touching it.
    TRSPackedDIB cut(dib.begin(), dib.begin() + 44);
    ApplyGammaToDIB(cut, 2.0); // rows missing: nothing written
}

TEST(DIBColours, Swaps) {
    uint8_t p[6] = {1, 2, 3, 4, 5, 6};
    uint8_t q[6];
    // The copy runs first, while p still holds the original order; its result then serves as the
    // expected value for the exchange in place.
    SwapRGBCopy(q, p, 2);
    EXPECT_EQ(0, std::memcmp(q, "\3\2\1\6\5\4", 6));
    SwapRGB(p, 2);
    EXPECT_EQ(0, std::memcmp(p, q, 6));
    uint16_t w[6] = {1, 2, 3, 4, 5, 6};
    SwapRGB48(w, 2);
    EXPECT_EQ(w[0], 3);
    EXPECT_EQ(w[2], 1);
    EXPECT_EQ(w[3], 6);
    EXPECT_EQ(w[5], 4);
}

TEST(DIBRows, GetRowAs24Bit) {
    // Ten entries fit the widest bitmap of this test. The buffer must hold a full row, as the
    // function is given no length for it.
    TRGB buf[10];
    TRSBitmap one(10, 1, TRSPixelFormat::rs1g);
    one.SetPixels_rs1g(0, 0, true);
    one.SetPixels_rs1g(9, 0, true);
    EXPECT_EQ(GetRowAs24Bit(&one, 0, buf, false), buf);
    EXPECT_EQ(buf[0], (TRGB{255, 255, 255}));
    EXPECT_EQ(buf[1], (TRGB{}));
    EXPECT_EQ(buf[9], (TRGB{255, 255, 255}));

    TRSBitmap pal(2, 1, TRSPixelFormat::rs8p);
    pal.SetPalette(3, TRGB{1, 2, 3});
    pal.SetPixels_rs8(1, 0, 3);
    GetRowAs24Bit(&pal, 0, buf, false);
    EXPECT_EQ(buf[1], (TRGB{1, 2, 3}));

    TRSBitmap g(3, 1, TRSPixelFormat::rs8g);
    g.SetPixels_rs8(0, 0, 10);
    g.SetPixels_rs8(1, 0, 60);
    g.SetPixels_rs8(2, 0, 200);
    GetRowAs24Bit(&g, 0, buf, false);
    EXPECT_EQ(buf[1].g, 60);
    // Grey values are stretched between the two levels and clamped: 10 lies below 20 and becomes
    // 0, 200 lies above 120 and becomes 255. Before the levels were set, 60 came through
    // unchanged.
    g.SetBlackValue(20);
    g.SetWhiteValue(120);
    GetRowAs24Bit(&g, 0, buf, false);
    EXPECT_EQ(buf[0].r, 0);
    EXPECT_EQ(buf[1].r, 102); // (60 - 20) / 100 * 255 = 102
    EXPECT_EQ(buf[2].r, 255);

    TRSBitmap g16(1, 1, TRSPixelFormat::rs16g);
    // Sixteen-bit grey is reduced to its high byte: 0x1234 gives 0x12.
    g16.SetPixels_rs16g(0, 0, 0x1234);
    GetRowAs24Bit(&g16, 0, buf, false);
    EXPECT_EQ(buf[0].b, 0x12);

    TRSBitmap rgb(2, 1, TRSPixelFormat::rs24RGB);
    rgb.SetPixels_rs24RGB(1, 0, TRGB{7, 8, 9});
    buf[1] = TRGB{};
    // A 24-bit row needs no conversion, so with false the bitmap's own row is returned and buf
    // isn't written. Callers must use the returned pointer and not buf, and writing through it
    // would change the bitmap. Passing true forces the copy.
    EXPECT_EQ(GetRowAs24Bit(&rgb, 0, buf, false), rgb.GetScanLine(0));
    EXPECT_EQ(buf[1], (TRGB{}));
    GetRowAs24Bit(&rgb, 0, buf, true);
    EXPECT_EQ(buf[1], (TRGB{7, 8, 9}));

    TRSBitmap f(1, 1, TRSPixelFormat::rs32f);
    // Float pixels aren't converted: buf is returned with its old contents, so the result says
    // nothing about whether a row was produced.
    buf[0] = TRGB{5, 5, 5};
    EXPECT_EQ(GetRowAs24Bit(&f, 0, buf, false), buf);
    EXPECT_EQ(buf[0], (TRGB{5, 5, 5}));
}

// ---------------------------------------------------------------------------
// Raw YUV frames

TEST(YUVFrames, YUY2BlackAndWhite) {
    TRSBitmap b(2, 1, TRSPixelFormat::rs24RGB);
    // The order is Y, U, Y, V, one chroma pair for two pixels. Luma runs from 16 for black to 235
    // for white and 128 is neutral chroma, so the results must reach exactly 0 and 255.
    const Bytes frame = {16, 128, 235, 128};
    ASSERT_TRUE(DecodeYUY2(frame.data(), frame.size(), &b, true));
    EXPECT_EQ(b.GetPixels(0, 0), (TRGB{0, 0, 0}));
    EXPECT_EQ(b.GetPixels(1, 0), (TRGB{255, 255, 255}));
}

TEST(YUVFrames, IYU2ConsumesThreeBytesPerPixel) {
    TRSBitmap b(3, 2, TRSPixelFormat::rs24RGB);
    // Each pixel is U, Y, V, so its luma is the middle byte, at 3 * i + 1. For 3 x 2 pixels that
    // makes 18 bytes, and one less is refused.
    Bytes frame(18, 128);
    for (int i = 0; i < 3; ++i)
        frame[3 * i + 1] = 235; // first row white
    for (int i = 3; i < 6; ++i)
        frame[3 * i + 1] = 16; // second row black
    ASSERT_TRUE(DecodeIYU2(frame.data(), frame.size(), &b, true));
    EXPECT_EQ(b.GetPixels(2, 0), (TRGB{255, 255, 255}));
    EXPECT_EQ(b.GetPixels(0, 1), (TRGB{0, 0, 0}));
    // Bottom-up: the first frame row is the last bitmap row.
    ASSERT_TRUE(DecodeIYU2(frame.data(), frame.size(), &b, false));
    EXPECT_EQ(b.GetPixels(0, 1), (TRGB{255, 255, 255}));
    EXPECT_FALSE(DecodeIYU2(frame.data(), frame.size() - 1, &b, true));
}

// Each layout with grey frames: every pixel gets its own luma.
TEST(YUVFrames, LayoutsPlaceLumaAndChroma) {
    // The size suits each layout in the table without remainder: the widest group is 8 pixels, and
    // YVU9 shares chroma among blocks of 4 x 4.
    const int w = 8, h = 4;
    std::vector<uint8_t> luma(w * h);
    // Gives 32 different values from 16 to 202, inside the luma range, so a pixel taken from the
    // wrong place can't pass. Chroma is 128 throughout, which means a mix-up of U and V isn't
    // noticed here; the test of planar chroma order covers that for I420 and YV12.
    for (int i = 0; i < w * h; ++i)
        luma[i] = static_cast<uint8_t>(16 + i * 6);
    // The return type is deduced as uint8_t, which lets the values stand in the brace lists below;
    // an int would be a narrowing conversion and wouldn't compile.
    auto L = [&](int x, int y) { return luma[y * w + x]; };
    struct Case {
        const char* name;
        bool (*decode)(const void*, size_t, TRSBitmap*, bool);
        std::function<Bytes()> frame;
    };
    const Case cases[] = {
        {"UYVY", DecodeUYVY,
         [&] {
             Bytes f;
             for (int y = 0; y < h; ++y)
                 for (int x = 0; x < w; x += 2)
                     f.insert(f.end(), {128, L(x, y), 128, L(x + 1, y)});
             return f;
         }},
        {"YVYU", DecodeYVYU,
         [&] {
             Bytes f;
             for (int y = 0; y < h; ++y)
                 for (int x = 0; x < w; x += 2)
                     f.insert(f.end(), {L(x, y), 128, L(x + 1, y), 128});
             return f;
         }},
        {"IYU1", DecodeIYU1,
         [&] {
             // Four pixels share one U and one V in 6 bytes: U, Y, Y, V, Y, Y.
             Bytes f;
             for (int y = 0; y < h; ++y)
                 for (int x = 0; x < w; x += 4)
                     f.insert(f.end(), {128, L(x, y), L(x + 1, y), 128, L(x + 2, y), L(x + 3, y)});
             return f;
         }},
        {"Y41P", DecodeY41P,
         [&] {
             // Eight pixels take 12 bytes. The first four lumas alternate with two chroma pairs,
             // and the last four follow together, so the luma positions are uneven: 1, 3, 5, 7 and
             // then 8 to 11.
             Bytes f;
             for (int y = 0; y < h; ++y)
                 for (int x = 0; x < w; x += 8)
                     f.insert(f.end(), {128, L(x, y), 128, L(x + 1, y), 128, L(x + 2, y), 128, L(x + 3, y),
                                        L(x + 4, y), L(x + 5, y), L(x + 6, y), L(x + 7, y)});
             return f;
         }},
        {"I420", DecodeI420,
         [&] {
             // The luma plane comes first, then two chroma planes of a quarter of its size each:
             // 32 + 8 + 8 bytes.
             Bytes f(luma);
             f.resize(f.size() + w * h / 2, 128);
             return f;
         }},
        {"YV12", DecodeYV12,
         [&] {
             Bytes f(luma);
             f.resize(f.size() + w * h / 2, 128);
             return f;
         }},
        {"YVU9", DecodeYVU9,
         [&] {
             // Chroma is reduced by four in both directions, so each plane has 2 x 1 bytes and the
             // frame 36 in all.
             Bytes f(luma);
             f.resize(f.size() + 2 * (w / 4) * (h / 4), 128);
             return f;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes f = c.frame();
        TRSBitmap b(w, h, TRSPixelFormat::rs24RGB);
        ASSERT_TRUE(c.decode(f.data(), f.size(), &b, true));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                TRGB want;
                // The expected colour comes from the conversion function itself, so this checks
                // where samples are taken from and not the formula.
                StudioYCbCrToRGB(L(x, y), 128, 128, want);
                ASSERT_EQ(b.GetPixels(x, y), want) << x << "," << y;
            }
        EXPECT_FALSE(c.decode(f.data(), f.size() - 1, &b, true));
    }
}

TEST(YUVFrames, PlanarChromaOrderAndSubsampling) {
    // 2 x 2 I420 with U = 255 (blue) and V = 16; YV12 with the same bytes swaps them.
    const Bytes f = {128, 128, 128, 128, 255, 16};
    // All four pixels share the single chroma pair, so reading any one of them is enough. The
    // strong U makes blue high; read as YV12, the same byte is V and makes red high.
    TRSBitmap b(2, 2, TRSPixelFormat::rs24RGB);
    ASSERT_TRUE(DecodeI420(f.data(), f.size(), &b, true));
    const TRGB i420 = b.GetPixels(1, 1);
    EXPECT_GT(i420.b, 200);
    ASSERT_TRUE(DecodeYV12(f.data(), f.size(), &b, true));
    const TRGB yv12 = b.GetPixels(1, 1);
    EXPECT_GT(yv12.r, 200);
    // Odd sizes take rounded-up chroma planes.
    TRSBitmap odd(3, 3, TRSPixelFormat::rs24RGB);
    // A 3 x 3 image needs chroma planes of 2 x 2: 9 + 4 + 4 = 17 bytes. Rounding down would ask
    // for 11 and accept the shortened frame below.
    Bytes of(9 + 2 * 4, 128);
    EXPECT_TRUE(DecodeI420(of.data(), of.size(), &odd, true));
    EXPECT_FALSE(DecodeI420(of.data(), of.size() - 1, &odd, true));
}

TEST(YUVFrames, NV12StridesAndRefusals) {
    const int w = 4, h = 2;
    // Luma stride 8 and chroma stride 8 (padded rows).
    Bytes f(8 * h + 8, 0);
    // Only the first 4 of each 8 luma bytes are set, and the second row starts at 8. A decoder
    // that ignored the stride would read zeros from the padding as its second row.
    for (int x = 0; x < w; ++x)
        f[x] = f[8 + x] = 235;
    // Chroma begins after stride * height = 16 bytes, and its U, V pairs sit side by side: two
    // pairs for width 4. Byte 19 is the last one needed, so a length of 19 is refused below.
    f[16] = 128;
    f[17] = 128;
    f[18] = 128;
    f[19] = 128;
    TRSBitmap b(w, h, TRSPixelFormat::rs24RGB);
    ASSERT_TRUE(DecodeNV12(f.data(), f.size(), &b, true, 8, 8));
    EXPECT_EQ(b.GetPixels(3, 1), (TRGB{255, 255, 255}));
    EXPECT_FALSE(DecodeNV12(f.data(), f.size(), &b, true, 2, 8)); // stride below the width
    EXPECT_FALSE(DecodeNV12(f.data(), 19, &b, true, 8, 8));
    // The frame is valid, so the refusal is due to the grey target. These decoders write into a
    // bitmap the caller has already created and don't change its format.
    TRSBitmap grey(w, h, TRSPixelFormat::rs8g);
    EXPECT_FALSE(DecodeNV12(f.data(), f.size(), &grey, true, 8, 8));
}

TEST(YUVFrames, FourCCThroughThePackedDIB) {
    // The code of the layout stands in the compression field. The reader then creates the 24-bit
    // bitmap itself, whereas the direct decoders above need one of the right size.
    Bytes d = InfoHeader(2, 1, 16, MakeFourCC('Y', 'U', 'Y', '2'));
    d.insert(d.end(), {235, 128, 16, 128});
    TRSBitmap b;
    EXPECT_EQ(CopyDIBToBitmap(d, &b), 16);
    EXPECT_EQ(b.GetPixels(0, 0), (TRGB{255, 255, 255}));
    EXPECT_EQ(b.GetPixels(1, 0), (TRGB{}));
    d.resize(d.size() - 1);
    TRSBitmap c;
    EXPECT_EQ(CopyDIBToBitmap(d, &c), 0);
    EXPECT_TRUE(c.IsEmpty());
}

// A raw video header may leave its bit count 0 (the coding says it all): the frame decodes
// and the result is the coding's bits, never the 0 that means a refused DIB.
TEST(YUVFrames, FourCCWithoutABitCountStillDecodes) {
    const struct {
        uint32_t code;
        // Packed 16-bit codings need 2 * 4 = 8 bytes. IYU1 stores groups of four pixels, so a row
        // of two still takes 6 bytes, 12 in all. IYUV has 4 lumas and 2 chroma bytes. For NV12,
        // two luma rows padded to 4 bytes and one chroma pair make 10.
        size_t bytes; // of a 2 x 2 frame
        uint16_t bits;
    } cases[] = {
        {MakeFourCC('U', 'Y', 'N', 'V'), 8, 16},  {MakeFourCC('Y', 'U', 'N', 'V'), 8, 16},
        {MakeFourCC('I', 'Y', 'U', '2'), 12, 24}, {MakeFourCC('I', 'Y', 'U', '1'), 12, 12},
        {MakeFourCC('I', 'Y', 'U', 'V'), 6, 12},  {MakeFourCC('N', 'V', '1', '2'), 10, 12},
    };
    for (const auto& c : cases) {
        Bytes d = InfoHeader(2, 2, 0, c.code);
        // Neutral bytes fill the frame, as just the length and the reported bit count are under
        // test. The lengths are exact, which is why removing a single byte is enough for the
        // refusal.
        d.resize(d.size() + c.bytes, 128);
        TRSBitmap b;
        TRSDIBInfo info;
        EXPECT_EQ(CopyDIBToBitmap(d.data(), d.size(), &b, nullptr, 0, &info), c.bits) << c.code;
        // The bit count in the info must be the one the coding implies as well, and not the 0
        // copied from the header.
        EXPECT_EQ(info.BitCount, c.bits);
        EXPECT_EQ(b.Width(), 2);
        EXPECT_EQ(b.PixelFormat(), TRSPixelFormat::rs24RGB);
        // One byte short: refused, the target as it was.
        d.pop_back();
        TRSBitmap kept(1, 1, TRSPixelFormat::rs8g);
        EXPECT_EQ(CopyDIBToBitmap(d, &kept), 0) << c.code;
        EXPECT_EQ(kept.PixelFormat(), TRSPixelFormat::rs8g);
    }
}

// The exchange of red and blue, into another row and in place, with the vector loop and
// without: widths around the five-pixel blocks and their groups of eight, and the byte
// after the row left alone.
TEST(DIBHelpers, SwapRGBExchangesTheOuterBytesOfEveryPixelOnly) {
    std::mt19937 rng(11);
    // Both paths get the same widths. With 40 pixels to a group, 40 ends exactly on one, 41 leaves
    // a single pixel over, and 45 leaves one block of five.
    for (const bool simd : {true, false})
        for (int32_t width : {0, 1, 4, 5, 6, 10, 11, 15, 16, 17, 33, 40, 41, 45, 80, 81, 1000}) {
            SCOPED_TRACE(std::string(simd ? "vector" : "plain") + " width " + std::to_string(width));
            const size_t n = static_cast<size_t>(width) * 3;
            // One byte more than the row serves as a guard. It also keeps the vectors from being
            // empty at width 0.
            std::vector<uint8_t> src(n + 1);
            for (auto& b : src)
                b = static_cast<uint8_t>(rng());
            // The expected row is made with plain exchanges, independent of either path. Its guard
            // byte is a copy of the source's, so comparing inPlace with the whole of want also
            // catches a write past the end.
            std::vector<uint8_t> want = src;
            for (size_t i = 0; i < n; i += 3)
                std::swap(want[i], want[i + 2]);
            // The switch is shared state outside this test. It is turned on again before the
            // checks, so the tests that run later don't depend on which path came last.
            SetPixelRowSimdEnabled(simd);
            // The filler 0xA5 marks the guard byte of the copy, which is checked separately
            // because want holds another value there.
            std::vector<uint8_t> copy(n + 1, 0xA5);
            SwapRGBCopy(copy.data(), src.data(), width);
            std::vector<uint8_t> inPlace = src;
            SwapRGB(inPlace.data(), width);
            SetPixelRowSimdEnabled(true);
            EXPECT_EQ(std::vector<uint8_t>(copy.begin(), copy.begin() + n),
                      std::vector<uint8_t>(want.begin(), want.begin() + n));
            EXPECT_EQ(copy[n], 0xA5) << "written past the row";
            EXPECT_EQ(inPlace, want);
        }
}

} // namespace rsdibhelpers_test
} // namespace rs
