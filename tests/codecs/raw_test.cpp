// Headerless raw pixels: row alignment and padding, planes, channel order, text samples,
// the header skip, formats without a raw layout, round trips over every layout, and raw
// files of ImageMagick both ways.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "rastrumio.h"
#include "required_tool.h"
#include "rsioparams.h"
#include "rsraw.h"
#include "rsxbitmaps.h"
#include "stored_raster_test_util.h"

namespace rs {
namespace {

using namespace rs::test;
using namespace rs::test::stored;
using enum TRSPixelFormat;
using DF = TIOBMPRAWDataFormat;
using PL = TIOBMPRAWPlanes;
using CO = TIOBMPRAWChannelOrder;

class RawTest : public CodecTest {};

// One file layout. The defaults mean interleaved, red-first binary rows with no header, padded
// only to whole bytes. Align counts bits: three 24-bit pixels take 9 bytes at 8 and 12 at 32. The
// round-trip test fills the fields by position, so keep their order; Align and Header share a
// type, and a swap would still compile.
struct Layout {
    PL Planes = PL::plInterleaved;
    CO Order = CO::coRGB;
    DF Data = DF::dfBinary;
    int32_t Align = 8;
    int32_t Header = 0;
};

// Write and Read both go through here, so a round trip uses the same settings on both sides. Size
// and pixel format are not set here, as they come from the bitmap.
void Apply(TIOParams& P, const Layout& L) {
    P.SetBMPRAW_Planes(L.Planes);
    P.SetBMPRAW_ChannelOrder(L.Order);
    P.SetBMPRAW_DataFormat(L.Data);
    P.SetBMPRAW_RowAlign(L.Align);
    P.SetBMPRAW_HeaderSize(L.Header);
}

// Each call starts from fresh parameters, so nothing carries over from an earlier one. Without
// Aborted an abort counts as a test failure; a caller that expects one passes the flag and judges
// it itself.
std::string Write(TRSBitmap& B, const Layout& L, bool* Aborted = nullptr) {
    TIOParams p;
    Apply(p, L);
    TMemoryStream s;
    Progress pr;
    WriteBMPRAWStream(s, B, p, pr.Rec);
    if (Aborted)
        *Aborted = pr.Aborting;
    else
        EXPECT_FALSE(pr.Aborting);
    return StreamText(s);
}

// Raw data says nothing about its size or pixel format, so B must already be allocated to match
// Data. An abort returns false, while an exception from the reader passes through to the caller.
bool Read(const std::string& Data, TRSBitmap& B, const Layout& L) {
    TIOParams p;
    Apply(p, L);
    TMemoryStream s;
    LoadText(s, Data);
    Progress pr;
    ReadBMPRAWStream(s, B, p, pr.Rec);
    return !pr.Aborting;
}

// Copies only the first Bytes of the row, which keeps the bitmap's own padding out of comparisons.
// Bytes must not exceed the row's length.
std::string Row(TRSBitmap& B, int32_t Y, size_t Bytes) {
    return std::string(static_cast<const char*>(B.GetScanLine(Y)), Bytes);
}

// A 3 x 1 colour row aligned to 32 bits: 12 bytes a row, 3 of them padding, red first.
TEST_F(RawTest, RowAlignmentAndChannelOrder) {
    // The lengths are given because the rows hold zero bytes, where a plain literal would end.
    const std::string file = std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\0\0\0", 12) +
                             std::string("\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\0\0\0", 12);
    Layout l;
    l.Align = 32;
    // In memory a row takes 9 bytes at alignment 8 and 12 at 32, while the file's rows stay at 12.
    // Both must give the same pixels, so the two paddings are independent.
    for (int32_t alignment : {8, 32}) {
        SCOPED_TRACE(alignment);
        TRSBitmap b;
        b.SetBitAlignment(alignment);
        ASSERT_TRUE(b.Allocate(3, 2, rs24RGB));
        ASSERT_TRUE(Read(file, b, l));
        EXPECT_EQ(Row(b, 0, 9), std::string("\x03\x02\x01\x06\x05\x04\x09\x08\x07"));
        EXPECT_EQ(Row(b, 1, 9), std::string("\x0c\x0b\x0a\x0f\x0e\x0d\x12\x11\x10"));
        // Written back: the same bytes, padding zero, also after the last row; the
        // caller's bitmap keeps its blue-first order.
        EXPECT_EQ(Write(b, l), file);
        EXPECT_EQ(Row(b, 0, 3), std::string("\x03\x02\x01"));
    }
    // coBGR takes the file as the bitmap's own order.
    TRSBitmap b(3, 2, rs24RGB);
    l.Order = CO::coBGR;
    ASSERT_TRUE(Read(file, b, l));
    EXPECT_EQ(Row(b, 0, 9), file.substr(0, 9));

    // 16-bit colour: red first in the bitmap, so coRGB is its own order.
    TRSBitmap w(1, 1, rs48RGB);
    // Both bytes of each sample are equal, so these checks depend on the channel order alone and
    // not on the byte order within a sample.
    const uint16_t rgb[3] = {0x1111, 0x2222, 0x3333};
    std::memcpy(w.GetScanLine(0), rgb, 6);
    Layout l16;
    EXPECT_EQ(Write(w, l16), std::string("\x11\x11\x22\x22\x33\x33"));
    l16.Order = CO::coBGR;
    EXPECT_EQ(Write(w, l16), std::string("\x33\x33\x22\x22\x11\x11"));
}

TEST_F(RawTest, PlanarDataHoldsTheRedPlaneFirst) {
    TRSBitmap b(2, 1, rs24RGB);
    const uint8_t bgr[6] = {1, 2, 3, 4, 5, 6};
    std::memcpy(b.GetScanLine(0), bgr, 6);
    Layout l;
    l.Planes = PL::plPlanar;
    l.Align = 32;
    const std::string planes = Write(b, l);
    // The pixels are (1, 2, 3) and (4, 5, 6), blue first, so the red plane is 3, 6. Each plane's
    // row is padded on its own: 2 bytes become 4 at 32 bits.
    EXPECT_EQ(planes, std::string("\x03\x06\0\0\x02\x05\0\0\x01\x04\0\0", 12));
    TRSBitmap back(2, 1, rs24RGB);
    ASSERT_TRUE(Read(planes, back, l));
    EXPECT_EQ(Row(back, 0, 6), Row(b, 0, 6));
    l.Order = CO::coBGR;
    EXPECT_EQ(Write(b, l), std::string("\x01\x04\0\0\x02\x05\0\0\x03\x06\0\0", 12));
}

TEST_F(RawTest, TextSamples) {
    Layout dec;
    dec.Data = DF::dfTextDecimal;
    TRSBitmap g(3, 1, rs8g);
    ASSERT_TRUE(Read("12, 250; 7", g, dec));
    EXPECT_EQ(Row(g, 0, 3), std::string("\x0c\xfa\x07"));
    ASSERT_TRUE(Read("300 1 2", g, dec));
    // A number too large for the sample keeps its low byte and is not clamped: 300 becomes 44,
    // which is also what the next write gives.
    EXPECT_EQ(static_cast<const uint8_t*>(g.GetScanLine(0))[0], 300 & 0xFF);
    EXPECT_EQ(Write(g, dec), "44\n1\n2\n");
    // Missing samples read 0 and the load fails.
    EXPECT_FALSE(Read("9", g, dec));
    // The bitmap held 44, 1, 2 before this read, so the zeros show that missing samples are
    // overwritten and not left as they were.
    EXPECT_EQ(Row(g, 0, 3), std::string("\x09\0\0", 3));

    Layout hex;
    hex.Data = DF::dfTextHex;
    TRSBitmap one(1, 1, rs8g);
    *static_cast<uint8_t*>(one.GetScanLine(0)) = 10;
    // Hex samples are written with four digits even when the sample has only 8 bits.
    EXPECT_EQ(Write(one, hex), "000A\n");
    // A lower-case letter is no digit: "000" is one value, the "a" its separator.
    TRSBitmap two(2, 1, rs8g);
    // If the "a" counted as a digit, the first pixel would be 10 and not 0.
    ASSERT_TRUE(Read("000a\n1F", two, hex));
    EXPECT_EQ(Row(two, 0, 2), std::string("\x00\x1f", 2));

    // Floats are written in decimal and read back whole, sign and exponent included.
    TRSBitmap f(4, 1, rs32f);
    // 0.1 has no exact binary form, so the bitwise compare below holds only if enough digits are
    // written; 1e20 brings in the exponent.
    const float v[4] = {-0.5f, 3.25f, 1e20f, 0.1f};
    std::memcpy(f.GetScanLine(0), v, sizeof v);
    const std::string text = Write(f, dec);
    EXPECT_EQ(text.substr(0, 10), "-0.5\n3.25\n");
    TRSBitmap fb(4, 1, rs32f);
    ASSERT_TRUE(Read(text, fb, dec));
    EXPECT_EQ(std::memcmp(fb.GetScanLine(0), v, sizeof v), 0);
    // For floats the hex setting changes nothing in the writer, which still gives decimal text.
    // The reader refuses the combination by throwing, not by the abort flag.
    EXPECT_EQ(Write(f, hex), text);
    EXPECT_THROW(Read(text, fb, hex), ERSException);

    // 1-bit pixels: one number each, 1 for a set (white) bit.
    TRSBitmap bits(3, 1, rs1g);
    *static_cast<uint8_t*>(bits.GetScanLine(0)) = 0xA0;
    // 0xA0 is 1010 0000 and the leftmost pixel is the highest bit, hence 1, 0, 1.
    EXPECT_EQ(Write(bits, dec), "1\n0\n1\n");
    TRSBitmap bb(3, 1, rs1g);
    ASSERT_TRUE(Read("1 0 1", bb, dec));
    // The mask keeps the three pixels and leaves out the five unused bits.
    EXPECT_EQ(*static_cast<const uint8_t*>(bb.GetScanLine(0)) & 0xE0, 0xA0);
}

TEST_F(RawTest, HeaderSkipAndUnsupportedFormats) {
    Layout l;
    l.Header = 54;
    TRSBitmap b(2, 1, rs8g);
    // The filler is not zero, so a skip of the wrong length would show up in the pixels.
    ASSERT_TRUE(Read(std::string(54, 'h') + "\x05\x06", b, l));
    EXPECT_EQ(Row(b, 0, 2), "\x05\x06");
    EXPECT_EQ(Write(b, l), "\x05\x06"); // no header is written
    // The data ends inside the 54-byte header, before any pixel.
    EXPECT_FALSE(Read(std::string(50, 'h'), b, l));

    for (TRSPixelFormat pf : {rsCIELab, rs32RGB}) {
        TRSBitmap x(2, 2, pf);
        bool aborted = false;
        EXPECT_EQ(Write(x, Layout{}, &aborted), "");
        EXPECT_TRUE(aborted);
        EXPECT_FALSE(Read(std::string(100, 'x'), x, Layout{}));
    }
    TRSBitmap empty;
    // An empty bitmap gives the reader no size or format to go by.
    EXPECT_FALSE(Read("abc", empty, Layout{}));
    // Binary data shorter than the layout: the rows read are kept, the load fails.
    TRSBitmap s(2, 2, rs8g);
    // Three bytes of four: row 0 is complete, row 1 is not, and its content is left unchecked.
    EXPECT_FALSE(Read("\x01\x02\x03", s, Layout{}));
    EXPECT_EQ(Row(s, 0, 2), "\x01\x02");
}

// Every layout round-trips every pixel format that has one, binary and text, with odd
// widths and alignments, through memory and through file storage.
TEST_F(RawTest, EveryLayoutRoundTrips) {
    // A fixed seed gives the same bytes on each run, so a failing case can be repeated.
    std::mt19937 rng(7);
    int cases = 0;
    for (TRSPixelFormat pf : {rs1g, rs8p, rs8g, rs16g, rs32f, rs24RGB, rs48RGB, rsCMYK}) {
        for (DF df : {DF::dfBinary, DF::dfTextDecimal, DF::dfTextHex}) {
            // Reading floats as hex throws, as TextSamples checks, so this pair cannot round-trip.
            if (pf == rs32f && df == DF::dfTextHex)
                continue;
            for (PL pl : {PL::plInterleaved, PL::plPlanar}) {
                for (CO co : {CO::coRGB, CO::coBGR}) {
                    // Seven 24-bit pixels take 21 bytes, which 8 and 24 bits leave alone and 64
                    // bits pads to 24.
                    for (int32_t align : {8, 24, 64}) {
                        SCOPED_TRACE(std::to_string(int(pf)) + "/" + std::to_string(int(df)) + "/" +
                                     std::to_string(int(pl)) + "/" + std::to_string(int(co)) + "/" +
                                     std::to_string(align));
                        // Every fifth case uses file storage. Five shares no factor with the sizes
                        // of the inner loops, so these cases fall on changing layouts. The minimum
                        // size is set before Allocate.
                        const bool file = (++cases % 5) == 0;
                        TRSBitmap src, back;
                        if (file) {
                            src.SetMinFileSize(1);
                            back.SetMinFileSize(1);
                        }
                        ASSERT_TRUE(src.Allocate(7, 3, pf));
                        ASSERT_TRUE(back.Allocate(7, 3, pf));
                        // The bytes of a row that hold pixels, 1 for rs1g and 21 for rs24RGB; only
                        // these are filled and compared.
                        const size_t used =
                            static_cast<size_t>(CalcRowLength(7, PixelFormatToBitsPerPixel(pf), 8));
                        for (int32_t y = 0; y < 3; ++y) {
                            auto* r = static_cast<uint8_t*>(src.GetScanLine(y));
                            for (size_t i = 0; i < used; ++i)
                                r[i] = static_cast<uint8_t>(rng());
                            if (pf == rs32f)
                                for (size_t i = 0; i < 7; ++i) {
                                    // Random bits could form a NaN, so floats are replaced by
                                    // multiples of 1/64 from -156.25 to 156.25, which a float
                                    // holds exactly.
                                    const float f = static_cast<float>(int(rng() % 20001) - 10000) / 64.0f;
                                    std::memcpy(r + 4 * i, &f, 4);
                                }
                            // Text carries one number per pixel, so a random eighth bit would be
                            // lost and the byte compare would fail.
                            if (pf == rs1g)
                                r[0] &= 0xFE; // the pixel past 7 is no pixel
                        }
                        Layout l{pl, co, df, align, 0};
                        const std::string data = Write(src, l);
                        // Planar colour is left out because each plane is padded on its own: at 24
                        // bits, 7 bytes become 9 per plane, 27 in all, against 21 interleaved.
                        // With one channel, planar and interleaved have the same size.
                        if (df == DF::dfBinary && (pl == PL::plInterleaved || pf == rs1g || pf == rs8p ||
                                                   pf == rs8g || pf == rs16g || pf == rs32f)) {
                            EXPECT_EQ(data.size(), 3 * static_cast<size_t>(CalcRowLength(
                                                           7, PixelFormatToBitsPerPixel(pf), align)));
                        }
                        ASSERT_TRUE(Read(data, back, l));
                        for (int32_t y = 0; y < 3; ++y)
                            ASSERT_EQ(Row(back, y, used), Row(src, y, used)) << "row " << y;
                    }
                }
            }
        }
    }
}

// ImageMagick's raw RGB and 16-bit grey read as the pixels it meant, and what we write
// is read by ImageMagick as ours.
TEST_F(RawTest, ImageMagickRawFilesBothWays) {
    const std::string convert = FindTool("convert");
    RS_REQUIRE_TOOLS("convert");
    TempDir dir;
    const std::string ppm = DataPath("pnm/testorig.ppm");
    TRSBitmap ref;
    ASSERT_TRUE(TRastrumIO::CreateFromBitmap(&ref)->LoadFromFile(ppm, 12));

    const std::string rgb = dir.Path() + "/im.rgb";
    ASSERT_EQ(RunTool({convert, ppm, "-depth", "8", "rgb:" + rgb}), 0);
    // The raw file has no header, so the size of testorig.ppm is given here by hand.
    TRSBitmap b(227, 149, rs24RGB);
    auto io = TRastrumIO::CreateFromBitmap(&b);
    io->Params().SetBMPRAW_ChannelOrder(CO::coRGB);
    ASSERT_TRUE(io->LoadFromFile(rgb, 21));
    EXPECT_EQ(ToRGBA8(b), ToRGBA8(ref));

    // What we write, ImageMagick and Pillow read as ours.
    const std::string ours = dir.Path() + "/ours.rgb";
    // The same io object saves, so the channel order set for the load still applies and the two
    // files can match byte for byte.
    io->SaveToFile(ours, 21);
    ASSERT_FALSE(io->Aborting());
    EXPECT_EQ(ReadFileBytes(ours), ReadFileBytes(rgb));
    const std::string back = dir.Path() + "/back.rgba";
    ASSERT_EQ(
        RunTool({convert, "-size", "227x149", "-depth", "8", "rgb:" + ours, "-depth", "8", "rgba:" + back}),
        0);
    const std::string im = ReadFileBytes(back);
    EXPECT_EQ(std::vector<uint8_t>(im.begin(), im.end()), ToRGBA8(ref));
    if (const std::string py = FindPython("PIL.Image"); !py.empty()) {
        const std::string script =
            "import sys\nfrom PIL import Image\n"
            "d=open(sys.argv[1],'rb').read()\n"
            "open(sys.argv[2],'wb').write(Image.frombytes('RGB',(227,149),d).convert('RGBA')"
            ".tobytes())\n";
        // This overwrites the file ImageMagick wrote, which was already read and compared above.
        ASSERT_EQ(RunTool({py, "-c", script, ours, back}), 0);
        const std::string pil = ReadFileBytes(back);
        EXPECT_EQ(std::vector<uint8_t>(pil.begin(), pil.end()), ToRGBA8(ref));
    } else {
        GTEST_LOG_(INFO) << "Pillow is not installed: its check is left out";
    }

    const std::string gray = dir.Path() + "/im.gray";
    // The raw samples are asked for low byte first, while the PGM made below stores them high byte
    // first. Equal rows at the end show that each reader handles its own byte order.
    ASSERT_EQ(
        RunTool({convert, ppm, "-colorspace", "gray", "-depth", "16", "-endian", "LSB", "gray:" + gray}), 0);
    TRSBitmap g(227, 149, rs16g);
    auto gio = TRastrumIO::CreateFromBitmap(&g);
    ASSERT_TRUE(gio->LoadFromFile(gray, 21));
    const std::string pgm = dir.Path() + "/im.pgm";
    ASSERT_EQ(RunTool({convert, ppm, "-colorspace", "gray", "-depth", "16", pgm}), 0);
    TRSBitmap g2;
    auto pio = TRastrumIO::CreateFromBitmap(&g2);
    // Without this, 16-bit grey would load as 8-bit rs24RGB and could not be compared with the raw
    // samples.
    pio->Params().SetNativePixelFormat(true);
    ASSERT_TRUE(pio->LoadFromFile(pgm, 12));
    ASSERT_EQ(g2.PixelFormat(), rs16g);
    for (int32_t y = 0; y < 149; ++y)
        ASSERT_EQ(Row(g, y, 227 * 2), Row(g2, y, 227 * 2)) << "row " << y;
}

} // namespace
} // namespace rs
