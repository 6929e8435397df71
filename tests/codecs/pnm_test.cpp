// Portable bitmaps, graymaps and pixmaps: the fixture corpus against its reference
// decodings, the sample scaling, header comments, the content test, files of the netpbm
// tools both ways, the writer's cases, and bad files that must fail cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "rastrumio.h"
#include "required_tool.h"
#include "rsioparams.h"
#include "rspnm.h"
#include "rssettings.h"
#include "rssignatures.h"
#include "rsxbitmaps.h"
#include "stored_raster_test_util.h"
#include "stringlist.h"
#include "temp_dir.h"

namespace rs {
namespace pnm_test {

using namespace rs::test;
using namespace rs::test::stored;
using enum TRSPixelFormat;

class PnmTest : public CodecTest {};

// The maximum sample value of a portable-anymap file (1 for bilevel files), from its header.
int64_t FileMaxval(const std::string& Path) {
    TMemoryStream s;
    LoadText(s, ReadFileBytes(Path));
    std::vector<std::string> f;
    while (f.size() < 4) {
        const std::string t = ReadPXMToken(s);
        if (t.empty())
            break;
        if (t[0] != '#')
            f.push_back(t);
    }
    if (f.empty() || f[0] == "P1" || f[0] == "P4" || f.size() < 4)
        return 1;
    return std::atoll(f[3].c_str());
}

// Reads bytes with the codec directly.
bool PnmReadBytes(const std::string& Data, TRSBitmap& B, TIOParams& P, bool Preview = false) {
    TMemoryStream s;
    LoadText(s, Data);
    Progress pr;
    ReadPXMStream(s, B, P, pr.Rec, Preview);
    return !pr.Aborting;
}

std::string PnmWriteBytes(TRSBitmap& B, TIOParams& P) {
    TMemoryStream s;
    Progress pr;
    WritePXMStream(s, B, P, pr.Rec);
    EXPECT_FALSE(pr.Aborting);
    return StreamText(s);
}

// Every readable file of the corpus decodes to the reference: the same bytes where the
// file's samples are 8-bit, within 1 where 16-bit or odd maximum values are scaled (the
// reference tools round or shift where the format truncates).
TEST_F(PnmTest, CorpusFilesDecodeAsTheReference) {
    int compared = 0;
    for (const TConformanceRow& row : ReadManifest("pnm")) {
        if (row.Expect == "invalid")
            continue;
        SCOPED_TRACE(row.Path);
        const std::string path = DataPath("pnm/" + row.Path);
        TRSBitmap b;
        auto io = TRastrumIO::CreateFromBitmap(&b);
        const bool ok = io->LoadFromFile(path, 0);
        if (row.Path.ends_with(".pam")) {
            // Arbitrary maps (P7) are another format: refused, nothing loaded.
            EXPECT_FALSE(ok);
            EXPECT_TRUE(b.IsEmpty());
            continue;
        }
        ASSERT_TRUE(ok);
        ASSERT_EQ(b.Width(), row.Width);
        ASSERT_EQ(b.Height(), row.Height);
        EXPECT_EQ(io->Params().FileType(), 12);
        const std::vector<uint8_t> ours = ToRGBA8(b);
        if (Sha256Hex(ours) == row.Sha256) {
            ++compared;
            continue;
        }
        const int64_t maxval = FileMaxval(path);
        ASSERT_TRUE(maxval != 1 && maxval != 255) << "8-bit samples must match the reference exactly";
        const std::vector<uint8_t> ref =
            row.RefTool.starts_with("pillow") ? PillowRGBA(path) : ImageMagickRGBA(path, "PNM");
        if (ref.empty()) {
            GTEST_LOG_(INFO) << "skipped " << row.Path << ": the reference tool is missing";
            continue;
        }
        ASSERT_EQ(Sha256Hex(ref), row.Sha256) << "the tool's decoding is not the reference";
        size_t first = 0;
        EXPECT_LE(MaxDifference(ours, ref, first), 1) << "first difference at byte " << first;
        ++compared;
    }
    EXPECT_GE(compared, 20);
}

// The bad files: a clean failure with the bitmap untouched where the header is refused,
// the rows that are there where the raster is cut short.
TEST_F(PnmTest, BadFilesFailCleanly) {
    struct Case {
        const char* File;
        bool KeepsBitmap; // refused before allocating: the 5 x 5 bitmap stays
    };
    const Case cases[] = {
        {"bad/p2_negative_width.pgm", true}, {"bad/p5_maxval_0.pgm", true},
        {"bad/p5_maxval_70000.pgm", true},   {"bad/p6_dims_1e6_no_data.ppm", true},
        {"bad/p7_missing_endhdr.pam", true}, {"bad/p1_bad_digit.pbm", false},
        {"bad/truncated_50pct.ppm", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        TRSBitmap b(5, 5, rs8g);
        auto io = TRastrumIO::CreateFromBitmap(&b);
        EXPECT_FALSE(io->LoadFromFile(DataPath(std::string("pnm/") + c.File), 12));
        EXPECT_TRUE(io->Aborting());
        if (c.KeepsBitmap) {
            EXPECT_EQ(b.Width(), 5);
            EXPECT_EQ(b.PixelFormat(), rs8g);
        }
    }
    // A cut raster keeps the rows that were there.
    TRSBitmap whole, cut;
    ASSERT_TRUE(TRastrumIO::CreateFromBitmap(&whole)->LoadFromFile(DataPath("pnm/raw_p6_8bit.ppm"), 0));
    TRastrumIO::CreateFromBitmap(&cut)->LoadFromFile(DataPath("pnm/bad/truncated_50pct.ppm"), 12);
    ASSERT_EQ(cut.Height(), whole.Height());
    for (int32_t y = 0; y < 20; ++y)
        ASSERT_EQ(std::memcmp(cut.GetScanLine(y), whole.GetScanLine(y), 70 * 3), 0) << "row " << y;
    const auto* last = static_cast<const uint8_t*>(cut.GetScanLine(45));
    EXPECT_TRUE(std::all_of(last, last + 70 * 3, [](uint8_t v) { return v == 0; }));
    // Samples above the maximum count as the maximum.
    TRSBitmap above;
    ASSERT_TRUE(TRastrumIO::CreateFromBitmap(&above)->LoadFromFile(
        DataPath("pnm/bad/p3_sample_above_maxval.ppm"), 0));
    EXPECT_EQ(ToRGBA8(above), (std::vector<uint8_t>{0, 0, 0, 255, 255, 255, 255, 255}));
}

// A header that claims 100000 x 100000 fails before anything is allocated, from a file, a
// memory stream and a pipe; so do other claims far beyond the data.
TEST_F(PnmTest, HugeHeaderClaimsFailBeforeAllocating) {
    for (const char* header :
         {"P6\n100000 100000\n255\n", "P5\n100000 100000\n65535\n", "P4\n100000 100000\n",
          "P3\n100000 100000\n255\n1 2 3\n", "P1 100000 100000 0101", "P6\n20000 20000\n255\nabc"}) {
        SCOPED_TRACE(header);
        const std::string data = std::string(header) + std::string(64, '\x7f');
        TRSBitmap b(3, 3, rs24RGB);
        TIOParams p;
        EXPECT_FALSE(PnmReadBytes(data, b, p));
        EXPECT_EQ(b.Width(), 3);
        PipeStream pipe(data);
        Progress pr;
        ReadPXMStream(pipe, b, p, pr.Rec, false);
        EXPECT_TRUE(pr.Aborting);
        EXPECT_EQ(b.Width(), 3);
    }
}

// Every sample value of the ASCII and binary forms, for maxima at the edges of the tables
// (1, powers of two and one off them, 255 and 256, 65535): each scales to Trunc(v / maxval
// x top), a value above the maximum to top; ASCII numbers too large for a sample as well.
TEST_F(PnmTest, EverySampleValueScalesExactly) {
    auto expect = [](int64_t V, int64_t Maxval, int64_t Top) { return std::min(V, Maxval) * Top / Maxval; };
    auto be = [](uint32_t v) { return std::string{char(v >> 8), char(v & 0xFF)}; };
    for (const int64_t maxval : {1, 2, 3, 7, 100, 127, 128, 254, 255, 256, 1000, 4095, 32768, 65534, 65535}) {
        SCOPED_TRACE(maxval);
        const bool wide = maxval > 255;
        const int64_t last = wide ? 65535 : 255; // the largest value a binary sample holds
        // ASCII grey: every value up to two past the maximum, and one too large for a sample.
        const int64_t plainLast = std::min<int64_t>(maxval + 2, 65536);
        std::string plain = "P2 " + std::to_string(plainLast + 2) + " 1 " + std::to_string(maxval) + "\n";
        for (int64_t v = 0; v <= plainLast; ++v)
            plain += std::to_string(v) + " ";
        plain += "70000\n";
        TRSBitmap b;
        TIOParams p;
        ASSERT_TRUE(PnmReadBytes(plain, b, p));
        ASSERT_EQ(b.PixelFormat(), rs24RGB);
        const auto* row = static_cast<const uint8_t*>(b.GetScanLine(0));
        for (int64_t v = 0; v <= plainLast; ++v)
            ASSERT_EQ(row[3 * v], expect(v, maxval, 255)) << "ASCII value " << v;
        EXPECT_EQ(row[3 * (plainLast + 1)], 255) << "a number too large for a sample";

        // Binary grey: every value the sample's bytes hold, to 8 bits and, native, as stored.
        std::string bin = "P5 " + std::to_string(last + 1) + " 1 " + std::to_string(maxval) + "\n";
        for (int64_t v = 0; v <= last; ++v)
            bin += wide ? be(static_cast<uint32_t>(v)) : std::string(1, char(v));
        ASSERT_TRUE(PnmReadBytes(bin, b, p));
        ASSERT_EQ(b.PixelFormat(), rs24RGB);
        row = static_cast<const uint8_t*>(b.GetScanLine(0));
        for (int64_t v = 0; v <= last; ++v)
            ASSERT_EQ(row[3 * v], expect(v, maxval, 255)) << "binary value " << v;
        TIOParams native;
        native.SetNativePixelFormat(true);
        ASSERT_TRUE(PnmReadBytes(bin, b, native));
        ASSERT_EQ(b.PixelFormat(), wide ? rs16g : rs8g);
        for (int64_t v = 0; v <= last; ++v) {
            const int64_t got = wide ? static_cast<const uint16_t*>(b.GetScanLine(0))[v]
                                     : static_cast<const uint8_t*>(b.GetScanLine(0))[v];
            ASSERT_EQ(got, expect(v, maxval, wide ? 65535 : 255)) << "native value " << v;
        }
    }
}

// The scaling of samples by the maximum value, by the cases of the format.
TEST_F(PnmTest, SamplesScaleByTheirMaximum) {
    TRSBitmap b;
    TIOParams p;
    // maxval 100: 100 -> 255, 50 -> 127; byte for byte with 255.
    ASSERT_TRUE(PnmReadBytes(std::string("P5 3 1 100\n") + char(100) + char(50) + char(0), b, p));
    EXPECT_EQ(b.PixelFormat(), rs24RGB);
    EXPECT_EQ(ToRGBA8(b), (std::vector<uint8_t>{255, 255, 255, 255, 127, 127, 127, 255, 0, 0, 0, 255}));
    EXPECT_EQ(p.BitsPerSample(), 8);
    EXPECT_EQ(p.SamplesPerPixel(), 1);
    ASSERT_TRUE(PnmReadBytes(std::string("P5 2 1 255\n") + char(200) + char(7), b, p));
    EXPECT_EQ(ToRGBA8(b), (std::vector<uint8_t>{200, 200, 200, 255, 7, 7, 7, 255}));

    // P6 with maxval 15 and the same numbers as P3.
    TRSBitmap b6, b3;
    TIOParams p6, p3;
    ASSERT_TRUE(PnmReadBytes(
        std::string("P6 2 1 15\n") + char(15) + char(7) + char(0) + char(1) + char(2) + char(3), b6, p6));
    ASSERT_TRUE(PnmReadBytes("P3 2 1 15\n15 7 0\n1 2 3\n", b3, p3));
    EXPECT_EQ(ToRGBA8(b6), ToRGBA8(b3));
    EXPECT_EQ(ToRGBA8(b6), (std::vector<uint8_t>{255, 119, 0, 255, 17, 34, 51, 255}));
    EXPECT_EQ(p6.SamplesPerPixel(), 3);

    // 16-bit P6 with maxval 4095: Trunc(v / 4095 x 255) or, native, x 65535 in rs48RGB.
    auto be = [](uint16_t v) { return std::string{char(v >> 8), char(v & 0xFF)}; };
    const std::string p16 = "P6 1 1 4095\n" + be(4095) + be(2048) + be(1);
    TIOParams pn;
    ASSERT_TRUE(PnmReadBytes(p16, b, pn));
    EXPECT_EQ(b.PixelFormat(), rs24RGB);
    EXPECT_EQ(pn.BitsPerSample(), 8) << "the bits delivered";
    EXPECT_EQ(ToRGBA8(b), (std::vector<uint8_t>{255, 127, 0, 255}));
    pn.SetNativePixelFormat(true);
    ASSERT_TRUE(PnmReadBytes(p16, b, pn));
    ASSERT_EQ(b.PixelFormat(), rs48RGB);
    EXPECT_EQ(pn.BitsPerSample(), 16);
    const auto* w = static_cast<const uint16_t*>(b.GetScanLine(0));
    EXPECT_EQ(w[0], 65535); // red first
    EXPECT_EQ(w[1], 2048 * 65535 / 4095);
    EXPECT_EQ(w[2], 16);
    // 16-bit grey, native: rs16g; a sample above the maximum counts as the maximum.
    ASSERT_TRUE(PnmReadBytes("P5 2 1 1000\n" + be(500) + be(60000), b, pn));
    ASSERT_EQ(b.PixelFormat(), rs16g);
    EXPECT_EQ(static_cast<const uint16_t*>(b.GetScanLine(0))[0], 500 * 65535 / 1000);
    EXPECT_EQ(static_cast<const uint16_t*>(b.GetScanLine(0))[1], 65535);
    // 8-bit binary grey, native: rs8g, the rows as stored (maxval 255) or scaled (maxval
    // 100); the ASCII form still gives grey colour.
    const struct {
        std::string Data;
        TRSPixelFormat Format;
        std::vector<uint8_t> Row;
    } greyCases[] = {
        {std::string("P5 5 1 255\n") + char(0) + char(1) + char(128) + char(254) + char(255),
         rs8g,
         {0, 1, 128, 254, 255}},
        {std::string("P5 3 1 100\n") + char(100) + char(50) + char(0), rs8g, {255, 127, 0}},
        {"P2 2 1 255\n9 200\n", rs24RGB, {9, 9, 9, 200, 200, 200}},
    };
    for (const auto& c : greyCases) {
        SCOPED_TRACE(c.Data.substr(0, 2));
        TRSBitmap g;
        ASSERT_TRUE(PnmReadBytes(c.Data, g, pn));
        ASSERT_EQ(g.PixelFormat(), c.Format);
        EXPECT_EQ(pn.BitsPerSample(), 8);
        EXPECT_EQ(pn.SamplesPerPixel(), 1);
        const auto* row = static_cast<const uint8_t*>(g.GetScanLine(0));
        EXPECT_EQ(std::vector<uint8_t>(row, row + c.Row.size()), c.Row);
    }
}

// Bilevel files: "1" and a set bit are black; the rows of P4 are whole bytes.
TEST_F(PnmTest, BilevelRowsAndSense) {
    TRSBitmap b;
    TIOParams p;
    // Width 9: two bytes a row. Row 0: black at 0 and 8; row 1: all white.
    ASSERT_TRUE(PnmReadBytes(std::string("P4\n9 2\n") + char(0x80) + char(0x80) + char(0) + char(0), b, p));
    ASSERT_EQ(b.PixelFormat(), rs1g);
    EXPECT_EQ(p.BitsPerSample(), 1);
    const auto* r0 = static_cast<const uint8_t*>(b.GetScanLine(0));
    EXPECT_EQ(r0[0], 0x7F);
    EXPECT_EQ(r0[1], 0x00); // pixel 8 black, no stray bits after it
    const auto* r1 = static_cast<const uint8_t*>(b.GetScanLine(1));
    EXPECT_EQ(r1[0], 0xFF);
    EXPECT_EQ(r1[1], 0x80);
    // P1 with digits packed and other characters between them.
    TRSBitmap a;
    ASSERT_TRUE(PnmReadBytes("P1 9 2\n100000001 x\n0000000000", a, p));
    EXPECT_EQ(std::memcmp(a.GetScanLine(0), r0, 2), 0);
    EXPECT_EQ(std::memcmp(a.GetScanLine(1), r1, 2), 0);
    // Too few digits: what is there is kept, the load fails.
    EXPECT_FALSE(PnmReadBytes("P1 3 2 0 1 1", a, p));
}

// Comments before the raster go to PXM_Comments and come back, each on its own line.
TEST_F(PnmTest, CommentsTravelBothWays) {
    TRSBitmap b;
    TIOParams p;
    ASSERT_TRUE(PnmReadBytes("P5\n# one\n#two\n2 1\n255\nab", b, p));
    ASSERT_EQ(p.PXM_Comments()->Count(), 2);
    EXPECT_EQ(p.PXM_Comments()->Strings(0), "one");
    EXPECT_EQ(p.PXM_Comments()->Strings(1), "two");
    EXPECT_EQ(PnmWriteBytes(b, p), "P5 \n# one\n\n# two\n2 1 255\nab");
    // A line break inside a comment cannot end it early.
    p.PXM_Comments()->SetStrings(0, "x\ny");
    TRSBitmap back;
    TIOParams q;
    ASSERT_TRUE(PnmReadBytes(PnmWriteBytes(b, p), back, q));
    EXPECT_EQ(q.PXM_Comments()->Strings(0), "x y");
    EXPECT_EQ(ToRGBA8(back), ToRGBA8(b));
    // A new read forgets the old comments.
    ASSERT_TRUE(PnmReadBytes("P5 1 1 255 a", b, q));
    EXPECT_EQ(q.PXM_Comments()->Count(), 0);
}

TEST_F(PnmTest, ContentTestAndPreview) {
    TMemoryStream s;
    LoadText(s, "P7 4 4 255\n");
    EXPECT_FALSE(IsPXMStream(s, true));
    LoadText(s, "P3\n# c\n4\n4\n255\n");
    EXPECT_TRUE(IsPXMStream(s, false));
    EXPECT_EQ(s.Position(), 0);
    // Preview fills the size and layout and leaves the bitmap alone.
    TRSBitmap b(2, 2, rs8g);
    TIOParams p;
    p.SetNativePixelFormat(true);
    ASSERT_TRUE(PnmReadBytes("P6 640 480 65535\n", b, p, true));
    EXPECT_EQ(p.Width(), 640);
    EXPECT_EQ(p.Height(), 480);
    EXPECT_EQ(p.BitsPerSample(), 16);
    EXPECT_EQ(p.SamplesPerPixel(), 3);
    EXPECT_EQ(p.ImageCount(), 1);
    EXPECT_EQ(b.Width(), 2);
    EXPECT_EQ(b.PixelFormat(), rs8g);
}

// A reader leaves its stream right after the raster: two images one after the other read
// in turn, also from a pipe.
TEST_F(PnmTest, StreamIsLeftAfterTheRaster) {
    const std::string two = ReadFileBytes(DataPath("pnm/raw_p6_two_images_concatenated.ppm"));
    const std::string one = ReadFileBytes(DataPath("pnm/raw_p6_8bit.ppm"));
    ASSERT_EQ(two.substr(0, one.size()), one);
    TRSBitmap first, second;
    TIOParams p;
    ASSERT_TRUE(PnmReadBytes(one, first, p));
    ASSERT_TRUE(PnmReadBytes(two.substr(one.size()), second, p));
    EXPECT_NE(ToRGBA8(first), ToRGBA8(second));

    TMemoryStream s;
    LoadText(s, two);
    TRSBitmap a, b;
    auto io = TRastrumIO::CreateFromBitmap(&a);
    ASSERT_TRUE(io->LoadFromStream(s, 12));
    EXPECT_EQ(s.Position(), static_cast<int64_t>(one.size()));
    auto io2 = TRastrumIO::CreateFromBitmap(&b);
    ASSERT_TRUE(io2->LoadFromStream(s, 12));
    EXPECT_EQ(s.Position(), static_cast<int64_t>(two.size()));
    EXPECT_EQ(ToRGBA8(a), ToRGBA8(first));
    EXPECT_EQ(ToRGBA8(b), ToRGBA8(second));
    // From a pipe the same.
    PipeStream pipe(two);
    TRSBitmap c, d;
    Progress pr;
    ReadPXMStream(pipe, c, p, pr.Rec, false);
    ASSERT_FALSE(pr.Aborting);
    EXPECT_EQ(pipe.Consumed(), static_cast<int64_t>(one.size()));
    ReadPXMStream(pipe, d, p, pr.Rec, false);
    ASSERT_FALSE(pr.Aborting);
    EXPECT_EQ(ToRGBA8(c), ToRGBA8(first));
    EXPECT_EQ(ToRGBA8(d), ToRGBA8(second));
}

// The bytes of every row of B as the bitmap holds them.
std::string RowBytes(TRSBitmap& B) {
    std::string out;
    for (int32_t y = 0; y < B.Height(); ++y)
        out.append(static_cast<const char*>(B.GetScanLine(y)), static_cast<size_t>(B.RowLen()));
    return out;
}

// Binary rows of a file or of memory are read where they lie, in bands on the processing
// threads: every kind gives the rows and the outcome of the serial read (a pipe), whole, cut
// inside a row and before its first row, and each stream is left right after the raster.
TEST_F(PnmTest, BinaryRowsReadInBandsAreTheSerialRows) {
    TRSRastrumGlobalSettings* settings = GetGlobalSettings();
    const int64_t minSize = settings->ImageProcThreadsMinSize();
    settings->SetImageProcThreadsMinSize(1);
    struct TKind {
        const char* Magic;
        int32_t Maxval, Channels, SampleBytes;
        bool Native;
    };
    const TKind kinds[] = {
        {"P4", 1, 1, 0, false},  {"P5", 255, 1, 1, true},   {"P5", 255, 1, 1, false},
        {"P5", 100, 1, 1, true}, {"P5", 4000, 1, 2, true},  {"P6", 255, 3, 1, false},
        {"P6", 31, 3, 1, false}, {"P6", 1000, 3, 2, false}, {"P6", 65535, 3, 2, true},
    };
    const int32_t w = 301, h = 257;
    TempDir dir;
    for (const TKind& k : kinds) {
        const int64_t stored = k.SampleBytes == 0 ? (w + 7) / 8 : int64_t{w} * k.Channels * k.SampleBytes;
        std::string raster(static_cast<size_t>(stored * h), '\0');
        for (size_t i = 0; i < raster.size(); ++i) {
            const uint32_t v = static_cast<uint32_t>(i * 2654435761u >> 13);
            raster[i] = static_cast<char>(k.SampleBytes == 2 && i % 2 == 0 ? v % (k.Maxval / 256 + 1)
                                          : k.SampleBytes == 1             ? v % (k.Maxval + 1)
                                                                           : v);
        }
        const std::string header = std::string(k.Magic) + "\n" + std::to_string(w) + " " + std::to_string(h) +
                                   (k.SampleBytes ? "\n" + std::to_string(k.Maxval) : "") + "\n";
        struct TCut {
            const char* What;
            size_t Size; // of the raster kept
        };
        const TCut cuts[] = {
            {"whole, another file after it", raster.size()},
            {"cut inside a row", static_cast<size_t>(stored * (h / 2) + stored / 3)},
            {"no row", 0},
        };
        for (const TCut& c : cuts) {
            SCOPED_TRACE(std::string(k.Magic) + " maxval " + std::to_string(k.Maxval) +
                         (k.Native ? " native, " : ", ") + c.What);
            const bool whole = c.Size == raster.size();
            const std::string data = header + raster.substr(0, c.Size) + (whole ? "P5\n1 1\n255\nx" : "");
            const auto read = [&](TStream& S, TRSBitmap& B, bool& Aborting) {
                TIOParams p;
                p.SetNativePixelFormat(k.Native);
                Progress pr;
                ReadPXMStream(S, B, p, pr.Rec, false);
                Aborting = pr.Aborting;
            };
            PipeStream pipe(data);
            TRSBitmap serial;
            bool serialAborting = false;
            read(pipe, serial, serialAborting);
            ASSERT_EQ(serial.Width(), w);
            EXPECT_EQ(serialAborting, !whole);
            const int64_t after = static_cast<int64_t>(header.size() + c.Size);

            TMemoryStream memory;
            LoadText(memory, data);
            WriteFileBytes(dir.File("in.pnm"), data);
            TFileStream file(dir.File("in.pnm"), fmOpenRead);
            for (TStream* banded : {static_cast<TStream*>(&memory), static_cast<TStream*>(&file)}) {
                SCOPED_TRACE(banded == &memory ? "from memory" : "from a file");
                TRSBitmap b;
                bool aborting = false;
                read(*banded, b, aborting);
                EXPECT_EQ(aborting, serialAborting);
                EXPECT_TRUE(RowBytes(b) == RowBytes(serial));
                EXPECT_EQ(banded->Position(), after);
            }
        }
    }
    settings->SetImageProcThreadsMinSize(minSize);
}

// The writer's cases: magic, maximum value and samples.
TEST_F(PnmTest, WriterCases) {
    TRSBitmap colour(2, 1, rs24RGB);
    auto* px = static_cast<uint8_t*>(colour.GetScanLine(0));
    const uint8_t bgr[6] = {1, 2, 3, 250, 128, 0};
    std::memcpy(px, bgr, 6);
    TIOParams p;
    p.SetBitsPerSample(8);
    p.SetSamplesPerPixel(3);
    EXPECT_EQ(PnmWriteBytes(colour, p),
              std::string("P6 2 1 255\n") + "\x03\x02\x01" + std::string("\x00\x80\xfa", 3));
    p.SetBitsPerSample(16);
    EXPECT_EQ(PnmWriteBytes(colour, p),
              std::string("P6 2 1 65535\n") +
                  std::string("\x03\x03\x02\x02\x01\x01\x00\x00\x80\x80\xfa\xfa", 12));
    p.SetBitsPerSample(8);
    p.SetSamplesPerPixel(1);
    const std::string grey = PnmWriteBytes(colour, p);
    ASSERT_EQ(grey.substr(0, 11), "P5 2 1 255\n");
    EXPECT_EQ(grey.size(), 13u);
    // 1-bit parameters on a colour image: a bilevel file of a converted copy.
    p.SetBitsPerSample(1);
    EXPECT_EQ(PnmWriteBytes(colour, p).substr(0, 7), "P4 2 1\n");
    EXPECT_EQ(colour.PixelFormat(), rs24RGB);
    EXPECT_EQ(std::memcmp(colour.GetScanLine(0), bgr, 6), 0);

    TRSBitmap wide(1, 1, rs48RGB);
    const uint16_t rgb16[3] = {0x1234, 0x5678, 0x9ABC};
    std::memcpy(wide.GetScanLine(0), rgb16, 6);
    p.SetBitsPerSample(16);
    p.SetSamplesPerPixel(3);
    EXPECT_EQ(PnmWriteBytes(wide, p), "P6 1 1 65535\n" + std::string("\x12\x34\x56\x78\x9a\xbc"));
    TRSBitmap g16(1, 1, rs16g);
    *static_cast<uint16_t*>(g16.GetScanLine(0)) = 0xBEEF;
    p.SetSamplesPerPixel(1);
    EXPECT_EQ(PnmWriteBytes(g16, p), "P5 1 1 65535\n\xbe\xef");
    // Another pixel format with colour parameters: a pixmap of its conversion.
    TRSBitmap g8(1, 1, rs8g);
    *static_cast<uint8_t*>(g8.GetScanLine(0)) = 77;
    p.SetBitsPerSample(8);
    p.SetSamplesPerPixel(3);
    EXPECT_EQ(PnmWriteBytes(g8, p), "P6 1 1 255\nMMM");
    EXPECT_EQ(g8.PixelFormat(), rs8g);
}

// A stream that takes nothing more sets the abort flag; an empty bitmap writes nothing.
TEST_F(PnmTest, FailedWritesAbort) {
    TRSBitmap b(100, 100, rs24RGB);
    TIOParams p;
    for (int64_t limit : {0, 5, 100}) {
        FullStream s(limit);
        Progress pr;
        WritePXMStream(s, b, p, pr.Rec);
        EXPECT_TRUE(pr.Aborting) << limit;
    }
    TRSBitmap empty;
    TMemoryStream s;
    Progress pr;
    WritePXMStream(s, empty, p, pr.Rec);
    EXPECT_TRUE(pr.Aborting);
    EXPECT_EQ(s.Size(), 0);
}

// A progress handler that asks to stop ends the read.
TEST_F(PnmTest, ProgressCanStopTheRead) {
    // Rows read one after the other, and in bands on the processing threads.
    TRSRastrumGlobalSettings* settings = GetGlobalSettings();
    const int64_t minSize = settings->ImageProcThreadsMinSize();
    for (const int64_t bandsFrom : {minSize, int64_t{1}}) {
        SCOPED_TRACE(bandsFrom);
        settings->SetImageProcThreadsMinSize(bandsFrom);
        TRSBitmap b;
        auto io = TRastrumIO::CreateFromBitmap(&b);
        int calls = 0;
        io->OnProgress = [&](TObject*, int32_t) {
            if (++calls == 3)
                io->SetAborting(true);
        };
        EXPECT_FALSE(io->LoadFromFile(DataPath("pnm/testorig.ppm"), 12));
        EXPECT_LT(calls, 20);
    }
    settings->SetImageProcThreadsMinSize(minSize);
}

// Files that our writer makes, at 1, 8 and 16 bits, are accepted by netpbm's pamfile and
// pnmtopng, and netpbm's own files (binary and plain) read back as the pixels they hold.
TEST_F(PnmTest, NetpbmToolsBothWays) {
    const std::string pamfile = FindTool("pamfile"), pnmtopng = FindTool("pnmtopng"),
                      plain = FindTool("pnmtoplainpnm"), pamdepth = FindTool("pamdepth");
    RS_REQUIRE_TOOLS("pamfile", "pnmtopng", "pnmtoplainpnm", "pamdepth");
    TempDir dir;
    TRSBitmap src;
    ASSERT_TRUE(TRastrumIO::CreateFromBitmap(&src)->LoadFromFile(DataPath("pnm/testorig.ppm"), 0));
    struct Case {
        const char* Name;
        int32_t Bits, Samples;
        const char* Description; // in pamfile's answer
    };
    const Case cases[] = {{"ours.pbm", 1, 1, "PBM raw, 227 by 149"},
                          {"ours.pgm", 8, 1, "PGM raw, 227 by 149  maxval 255"},
                          {"ours.ppm", 8, 3, "PPM raw, 227 by 149  maxval 255"},
                          {"ours16.ppm", 16, 3, "PPM raw, 227 by 149  maxval 65535"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string ours = dir.Path() + "/" + c.Name;
        auto io = TRastrumIO::CreateFromBitmap(&src);
        io->Params().SetBitsPerSample(c.Bits);
        io->Params().SetSamplesPerPixel(c.Samples);
        io->SaveToFile(ours, 0);
        ASSERT_FALSE(io->Aborting());
        std::string answer;
        ASSERT_EQ(RunToolCapture({pamfile, ours}, answer), 0);
        EXPECT_NE(answer.find(c.Description), std::string::npos) << answer;
        EXPECT_EQ(RunTool({pnmtopng, ours}, dir.Path() + "/out.png"), 0);
        // netpbm's plain form of our file reads back as our file.
        const std::string plainFile = ours + ".plain";
        ASSERT_EQ(RunTool({plain, ours}, plainFile), 0);
        TRSBitmap a, b;
        ASSERT_TRUE(TRastrumIO::CreateFromBitmap(&a)->LoadFromFile(ours, 12));
        ASSERT_TRUE(TRastrumIO::CreateFromBitmap(&b)->LoadFromFile(plainFile, 12));
        EXPECT_EQ(ToRGBA8(a), ToRGBA8(b));
        if (c.Bits == 8 && c.Samples == 3) {
            EXPECT_EQ(ToRGBA8(a), ToRGBA8(src));
        }
    }
    // netpbm scales to maxval 1000 (rounding); ours truncates the way back: within 1.
    const std::string m1000 = dir.Path() + "/m1000.ppm";
    ASSERT_EQ(RunTool({pamdepth, "1000", dir.Path() + "/ours.ppm"}, m1000), 0);
    TRSBitmap d;
    ASSERT_TRUE(TRastrumIO::CreateFromBitmap(&d)->LoadFromFile(m1000, 0));
    size_t first = 0;
    EXPECT_LE(MaxDifference(ToRGBA8(d), ToRGBA8(src), first), 1) << "first difference at byte " << first;
}

} // namespace pnm_test
} // namespace rs
