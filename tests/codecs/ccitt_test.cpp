// Fax coding: the codes the encoders write for the cases that pin the tables, round trips
// of every encoder through the decoders in both fill orders, the decoders' end-of-line and
// end-of-data rules, and both directions against libtiff (tiffcp and fax2tiff pages decode
// here bit for bit; pages coded here decode in libtiff bit for bit).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "rsccitt.h"
#include "rsdefs.h"
#include "stored_raster_test_util.h"
#include "tiff_test_util.h"

namespace rs {
namespace ccitt_test {

using namespace rs::test;
using namespace rs::test::stored;
using namespace rs::test::tiff;

// A bilevel page in the encoders' convention (1 = black), rows of ceil(W / 8) bytes.
struct Page {
    int32_t W = 0, H = 0;
    Bytes Bits;
    int32_t RowBytes() const { return (W + 7) / 8; }
    const uint8_t* Row(int32_t y) const { return Bits.data() + size_t(y) * size_t(RowBytes()); }
    uint8_t* Row(int32_t y) { return Bits.data() + size_t(y) * size_t(RowBytes()); }
    bool Black(int32_t x, int32_t y) const { return (Row(y)[x >> 3] >> (7 - (x & 7))) & 1; }
    void Set(int32_t x, int32_t y) { Row(y)[x >> 3] |= uint8_t(0x80 >> (x & 7)); }
};

// Blobs, stripes and noise: long runs (beyond 2560), short runs and every vertical offset.
Page MakePage(int32_t W, int32_t H, uint32_t Seed) {
    Page p{W, H, Bytes(size_t((W + 7) / 8) * size_t(H), 0)};
    std::mt19937 rng(Seed);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            const double cx = x - W / 2.0, cy = y - H / 2.0;
            bool b = cx * cx / (W * W / 9.0) + cy * cy / (H * H / 9.0) < 1.0; // an ellipse
            b ^= (x / 7 + y / 5) % 11 == 0;                                   // diagonal stripes
            if (y % 17 == 3)
                b = x < W / 3; // a long black run
            if (y % 23 == 5)
                b = rng() % 3 == 0; // noise
            if (b)
                p.Set(x, y);
        }
    return p;
}

enum class Scheme { MH, G31D, G32D, G4 };

// Codes the page with one encoder into a byte string.
Bytes Encode(const Page& p, Scheme s, int32_t FillOrder) {
    TMemoryStream out;
    bool aborting = false;
    int32_t bits = 0;
    uint8_t partial = 0;
    std::vector<uint8_t> ref;
    for (int32_t y = 0; y < p.H; ++y) {
        switch (s) {
        case Scheme::MH:
            CCITTEncodeMHAlignedRow(p.Row(y), p.W, out, FillOrder, aborting);
            break;
        case Scheme::G31D:
            CCITTG3Encode1DRow(p.Row(y), p.W, out, true, FillOrder, aborting, bits, partial);
            break;
        case Scheme::G32D:
            CCITTG3Encode2DRow(p.Row(y), p.W, out, FillOrder, aborting, ref, bits, partial);
            break;
        case Scheme::G4:
            CCITTG4EncodeRow(p.Row(y), p.W, out, FillOrder, aborting, ref, bits, partial);
            break;
        }
    }
    if (s == Scheme::G31D)
        CCITTG3Encode1DRow(nullptr, 0, out, true, FillOrder, aborting, bits, partial);
    if (s == Scheme::G32D)
        CCITTG3Encode2DRow(nullptr, 0, out, FillOrder, aborting, ref, bits, partial);
    if (s == Scheme::G4)
        CCITTG4EncodeRow(nullptr, 0, out, FillOrder, aborting, ref, bits, partial);
    EXPECT_FALSE(aborting);
    EXPECT_EQ(bits, 0);
    EXPECT_TRUE(ref.empty());
    const auto* m = static_cast<const uint8_t*>(out.Memory());
    return Bytes(m, m + out.Size());
}

// Decodes a whole page with the decoder of the scheme (decoded convention: 1 = white) and
// gives it back in the encoders' convention.
Page Decode(const Bytes& data, int32_t W, int32_t H, Scheme s, int32_t FillOrder) {
    Page p{W, H, Bytes(size_t((W + 7) / 8) * size_t(H), 0)};
    std::vector<uint8_t> ref(size_t(p.RowBytes()), 0xFF);
    int64_t pos = 0, byte = 0;
    const int64_t size = int64_t(data.size());
    for (int32_t y = 0; y < H; ++y) {
        uint8_t* row = p.Row(y);
        switch (s) {
        case Scheme::MH:
            byte += CCITTDecodeMHAlignedRow(row, data.data() + std::min(byte, size),
                                            std::max<int64_t>(size - byte, 0), FillOrder, W);
            break;
        case Scheme::G31D:
            pos = CCITTDecodeMHRow(row, data.data(), size, FillOrder, pos, W);
            break;
        case Scheme::G32D:
            pos = CCITTDecode2DRow(row, data.data(), size, true, FillOrder, pos, ref.data(), W);
            break;
        case Scheme::G4:
            pos = CCITTDecode2DRow(row, data.data(), size, false, FillOrder, pos, ref.data(), W);
            break;
        }
        for (int32_t i = 0; i < p.RowBytes(); ++i)
            row[i] = uint8_t(~row[i]);
        if (W % 8)
            row[p.RowBytes() - 1] &= uint8_t(0xFF << (8 - W % 8));
    }
    return p;
}

std::string FirstDifference(const Page& a, const Page& b) {
    if (a.W != b.W || a.H != b.H || a.Bits.size() != b.Bits.size())
        return "sizes " + std::to_string(a.W) + "x" + std::to_string(a.H) + " and " + std::to_string(b.W) +
               "x" + std::to_string(b.H);
    for (int32_t y = 0; y < a.H; ++y)
        for (int32_t x = 0; x < a.W; ++x)
            if (a.Black(x, y) != b.Black(x, y))
                return "first difference at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
    return "";
}

std::string BitString(const Bytes& b, size_t Bits) {
    std::string s;
    for (size_t i = 0; i < Bits; ++i)
        s += ((b[i / 8] >> (7 - i % 8)) & 1) ? '1' : '0';
    return s;
}

// The code strings that pin the tables and the row framing.
TEST(CcittCodes, EncodersWriteTheExpectedBits) {
    // A white row of 1728 pixels with EOL: EOL, make-up 1728, white 0 (29 bits, 5 carried).
    {
        TMemoryStream out;
        bool ab = false;
        int32_t bits = 0;
        uint8_t partial = 0;
        const Bytes row(1728 / 8, 0);
        CCITTG3Encode1DRow(row.data(), 1728, out, true, 1, ab, bits, partial);
        EXPECT_EQ(bits, 5);
        Bytes all(static_cast<const uint8_t*>(out.Memory()),
                  static_cast<const uint8_t*>(out.Memory()) + out.Size());
        all.push_back(partial);
        EXPECT_EQ(BitString(all, 29), "000000000001"
                                      "010011011"
                                      "00110101");
    }
    struct Case {
        const char* Name;
        int32_t W;
        std::vector<int32_t> BlackRuns; // pairs: first pixel, count
        const char* Bits;               // without EOL
    };
    const Case cases[] = {
        {"first pixel black starts with white 0",
         8,
         {0, 8},
         "00110101"
         "000101"},
        {"2600 white as make-up 2560 then 40",
         2600,
         {},
         "000000011111"
         "00101001"},
        {"black make-up and terminating",
         200,
         {0, 200},
         "00110101"
         "000011001001"
         "000101"},
        {"alternating narrow row",
         5,
         {1, 1, 3, 1},
         "000111"
         "010"
         "000111"
         "010"
         "000111"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Bytes row(size_t((c.W + 7) / 8), 0);
        for (size_t i = 0; i + 1 < c.BlackRuns.size(); i += 2)
            for (int32_t x = c.BlackRuns[i]; x < c.BlackRuns[i] + c.BlackRuns[i + 1]; ++x)
                row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
        TMemoryStream out;
        bool ab = false;
        CCITTEncodeMHAlignedRow(row.data(), c.W, out, 1, ab);
        const Bytes got(static_cast<const uint8_t*>(out.Memory()),
                        static_cast<const uint8_t*>(out.Memory()) + out.Size());
        const std::string want = c.Bits;
        ASSERT_EQ(got.size(), (want.size() + 7) / 8);
        EXPECT_EQ(BitString(got, want.size()), want);
        EXPECT_EQ(BitString(got, got.size() * 8).substr(want.size()),
                  std::string(got.size() * 8 - want.size(), '0'));
    }
    // Group 4 over an all-white page: one vertical 0 code per row; the end adds EOFB and
    // zero bits to a byte boundary.
    {
        Page white{100, 3, Bytes(13 * 3, 0)};
        const Bytes g4 = Encode(white, Scheme::G4, 1);
        EXPECT_EQ(BitString(g4, g4.size() * 8), "111"
                                                "000000000001"
                                                "000000000001"
                                                "00000");
    }
    // Group 3 two-dimensional over three rows: EOL 1 and a 1D row, then EOL 0 and 2D codes.
    {
        Page white{16, 3, Bytes(2 * 3, 0)};
        const Bytes g3 = Encode(white, Scheme::G32D, 1);
        const std::string s = BitString(g3, g3.size() * 8);
        EXPECT_EQ(s.substr(0, 13 + 6 + 13 + 1 + 13 + 1 + 12), "0000000000011"
                                                              "101010"
                                                              "0000000000010"
                                                              "1"
                                                              "0000000000010"
                                                              "1"
                                                              "000000000001");
    }
}

// Every encoder's page decodes to the same page, in both fill orders; the fill order 2
// data is the bit-reversed fill order 1 data.
TEST(CcittCodes, EncodersAndDecodersRoundTrip) {
    const std::pair<int32_t, int32_t> sizes[] = {{1728, 40}, {5, 7}, {2701, 9}, {64, 3}};
    for (auto [w, h] : sizes)
        for (Scheme s : {Scheme::MH, Scheme::G31D, Scheme::G32D, Scheme::G4}) {
            SCOPED_TRACE("width " + std::to_string(w) + " scheme " + std::to_string(int(s)));
            const Page p = MakePage(w, h, uint32_t(w * 31 + h));
            const Bytes fo1 = Encode(p, s, 1);
            const Bytes fo2 = Encode(p, s, 2);
            ASSERT_EQ(fo1.size(), fo2.size());
            for (size_t i = 0; i < fo1.size(); ++i)
                ASSERT_EQ(fo2[i], ReverseBitsTable[fo1[i]]) << "byte " << i;
            EXPECT_EQ(FirstDifference(Decode(fo1, w, h, s, 1), p), "");
            EXPECT_EQ(FirstDifference(Decode(fo2, w, h, s, 2), p), "");
        }
}

// The decoders' framing rules: an EOL at the row's start is skipped, a second one at once
// ends the row white; the end of the data ends a row; garbage never writes past the row.
TEST(CcittCodes, DecodersEndRowsAtEOLAndAtTheEndOfTheData) {
    // EOL EOL: the first is skipped, the second ends an all-white row.
    const Bytes eols = {0x00, 0x10, 0x01, 0x00};
    uint8_t row[3] = {0, 0, 0};
    const int64_t pos = CCITTDecodeMHRow(row, eols.data(), int64_t(eols.size()), 1, 0, 20);
    EXPECT_EQ(pos, 24);
    EXPECT_EQ(row[0], 0xFF);
    EXPECT_EQ(row[1], 0xFF);
    // No data at all: the row is white and decoding moves past the end.
    uint8_t ref[3] = {0xFF, 0xFF, 0xFF};
    uint8_t r2[4] = {0, 0, 0, 0x5A};
    EXPECT_GE(CCITTDecode2DRow(r2, nullptr, 0, false, 1, 0, ref, 20), 0);
    EXPECT_EQ(r2[0], 0xFF);
    EXPECT_EQ(r2[3], 0x5A); // nothing beyond ceil(20 / 8) bytes
    // Random bytes never write beyond the row and never hang.
    std::mt19937 rng(5);
    for (int i = 0; i < 300; ++i) {
        Bytes junk(size_t(rng() % 64));
        for (auto& b : junk)
            b = uint8_t(rng());
        const int32_t w = int32_t(rng() % 100 + 1);
        Bytes out(size_t((w + 7) / 8) + 1, 0xA5), rf(size_t((w + 7) / 8), 0xFF);
        int64_t p = 0;
        for (int k = 0; k < 4; ++k)
            p = CCITTDecode2DRow(out.data(), junk.data(), int64_t(junk.size()), k & 1, 1 + (k >> 1), p,
                                 rf.data(), w);
        CCITTDecodeMHRow(out.data(), junk.data(), int64_t(junk.size()), 1, 0, w);
        EXPECT_EQ(out.back(), 0xA5);
    }
}

// ---------------------------------------------------------------------------
// Against libtiff

class CcittLibtiffTest : public CodecTest {
  protected:
    void SetUp() override {
        for (const char* t : {"tiffcp", "fax2tiff", "convert"})
            if (FindTool(t).empty())
                GTEST_FAIL() << t << " is not installed (scripts/deps.txt lists it)";
    }
    TempDir fDir;
};

// The page as a P4 file (1 = black, as the encoders' rows).
void WritePBM(const Page& p, const std::string& Path) {
    std::string s = "P4\n" + std::to_string(p.W) + " " + std::to_string(p.H) + "\n";
    s.append(p.Bits.begin(), p.Bits.end());
    WriteFileBytes(Path, s);
}

// Our decoding of a TIFF page in the encoders' convention.
Page ReadBilevel(const std::string& Path) {
    auto r = ReadTiffBytes(FileBytes(Path));
    EXPECT_TRUE(r->Ok) << Path;
    Page p{r->Bitmap.Width(), r->Bitmap.Height(), {}};
    if (r->Bitmap.PixelFormat() != TRSPixelFormat::rs1g) {
        ADD_FAILURE() << Path << " is not bilevel";
        return p;
    }
    p.Bits.assign(size_t(p.RowBytes()) * size_t(p.H), 0);
    for (int32_t y = 0; y < p.H; ++y) {
        const auto* s = static_cast<const uint8_t*>(r->Bitmap.GetScanLine(y));
        for (int32_t x = 0; x < p.W; ++x)
            if (!((s[x >> 3] >> (7 - (x & 7))) & 1))
                p.Set(x, y);
    }
    return p;
}

// fax2tiff counts the end-of-page codes after the last row as one more (white) row, for
// libtiff's own Group 4 strips as for ours: such trailing white rows are dropped.
Page DropTrailingWhiteRows(Page p, int32_t H) {
    for (int32_t y = H; y < p.H; ++y)
        for (int32_t i = 0; i < p.RowBytes(); ++i)
            EXPECT_EQ(p.Row(y)[i], 0) << "row " << y << " of fax2tiff's page is not white";
    if (p.H > H) {
        p.H = H;
        p.Bits.resize(size_t(p.RowBytes()) * size_t(H));
    }
    return p;
}

// tiffcp's Group 3 and Group 4 pages (both fill orders, one and many strips) and
// fax2tiff's pages decode here to the source page.
TEST_F(CcittLibtiffTest, LibtiffPagesDecodeBitExactly) {
    const Page src = MakePage(1728, 120, 3);
    WritePBM(src, fDir.File("src.pbm"));
    ASSERT_EQ(RunTool({FindTool("convert"), fDir.File("src.pbm"), "-compress", "none", fDir.File("src.tif")}),
              0);
    int n = 0;
    for (std::string c : {"g3", "g3:2d", "g3:2d:fill", "g3:fill", "g4"})
        for (std::string fo : {"msb2lsb", "lsb2msb"})
            for (std::string rows : {"7", "1000"}) {
                const std::string out = fDir.File("out" + std::to_string(n++) + ".tif");
                SCOPED_TRACE(c + " " + fo + " rows " + rows);
                ASSERT_EQ(
                    RunTool({FindTool("tiffcp"), "-c", c, "-f", fo, "-r", rows, fDir.File("src.tif"), out}),
                    0);
                EXPECT_EQ(FirstDifference(ReadBilevel(out), src), "");
            }
    // fax2tiff: the raw Group 3 data coded here, re-coded by libtiff as G3 and as G4.
    const Bytes raw1d = Encode(src, Scheme::G31D, 1);
    WriteFileBytes(fDir.File("page.g3"), std::string(raw1d.begin(), raw1d.end()));
    for (std::string out : {"-7", "-8"}) {
        SCOPED_TRACE("fax2tiff " + out);
        const std::string f = fDir.File("fax" + out + ".tif");
        ASSERT_EQ(
            RunTool({FindTool("fax2tiff"), "-M", "-1", "-X", "1728", out, "-o", f, fDir.File("page.g3")}), 0);
        EXPECT_EQ(FirstDifference(DropTrailingWhiteRows(ReadBilevel(f), src.H), src), "");
    }
}

// Pages coded here decode in libtiff: raw data through fax2tiff into uncompressed pages,
// and TIFF pages (compressions 2, 3 and 4) through tiffcp -c none.
TEST_F(CcittLibtiffTest, OurPagesDecodeBitExactlyInLibtiff) {
    const Page src = MakePage(1728, 90, 9);
    struct RawCase {
        Scheme S;
        const char* Flag;
    };
    for (RawCase c : {RawCase{Scheme::G31D, "-1"}, RawCase{Scheme::G32D, "-2"}, RawCase{Scheme::G4, "-4"}}) {
        SCOPED_TRACE(c.Flag);
        const Bytes raw = Encode(src, c.S, 1);
        WriteFileBytes(fDir.File("raw.fax"), std::string(raw.begin(), raw.end()));
        const std::string f = fDir.File(std::string("u") + c.Flag + ".tif");
        std::vector<std::string> args = {FindTool("fax2tiff"), "-M", "-X", "1728", "-u", "-o", f};
        if (c.S == Scheme::G4)
            args.push_back("-4");
        else
            args.insert(args.end(), {"-3", c.Flag});
        args.push_back(fDir.File("raw.fax"));
        ASSERT_EQ(RunTool(args), 0);
        EXPECT_EQ(FirstDifference(DropTrailingWhiteRows(ReadBilevel(f), src.H), src), "");
    }
    struct TiffCase {
        Scheme S;
        int32_t Compression, T4;
        int32_t FillOrder;
    };
    const TiffCase cases[] = {{Scheme::MH, 2, 0, 1}, {Scheme::G31D, 3, 0, 1}, {Scheme::G32D, 3, 1, 1},
                              {Scheme::G4, 4, 0, 1}, {Scheme::G4, 4, 0, 2},   {Scheme::G32D, 3, 1, 2}};
    int n = 0;
    for (const TiffCase& c : cases) {
        SCOPED_TRACE("compression " + std::to_string(c.Compression) + " fill order " +
                     std::to_string(c.FillOrder));
        TiffBuilder b;
        auto& page = b.SimplePage(src.W, src.H, 1, 1, 0, c.Compression);
        if (c.T4)
            TiffBuilder::Set(page, 292, 4, {uint32_t(c.T4)});
        TiffBuilder::Set(page, 266, 3, {uint32_t(c.FillOrder)});
        page.Strips.push_back(Encode(src, c.S, c.FillOrder));
        const Bytes file = b.Build();
        const std::string in = fDir.File("ours" + std::to_string(n) + ".tif");
        const std::string plain = fDir.File("plain" + std::to_string(n++) + ".tif");
        WriteFileBytes(in, std::string(file.begin(), file.end()));
        ASSERT_EQ(RunTool({FindTool("tiffcp"), "-c", "none", in, plain}), 0);
        EXPECT_EQ(FirstDifference(ReadBilevel(plain), src), "");
        EXPECT_EQ(FirstDifference(ReadBilevel(in), src), "");
    }
}

} // namespace ccitt_test
} // namespace rs
