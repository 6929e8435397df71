// Wireless bitmaps: the fixture corpus against ImageMagick's decodings, the header
// integers, the size limit of the writer that leaves the caller's bitmap alone, round trips through
// ImageMagick and netpbm, and bad files that must fail cleanly.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "rastrumio.h"
#include "required_tool.h"
#include "rsioparams.h"
#include "rswbmp.h"
#include "rsxbitmaps.h"
#include "stored_raster_test_util.h"

namespace rs {
namespace wbmp_test {

using namespace rs::test;
using namespace rs::test::stored;
using enum TRSPixelFormat;

class WbmpTest : public CodecTest {};

constexpr int32_t kWBMP = 16;

TEST_F(WbmpTest, CorpusFilesDecodeAsTheReference) {
    int compared = 0;
    for (const TConformanceRow& row : ReadManifest("wbmp")) {
        SCOPED_TRACE(row.Path);
        TRSBitmap b(4, 4, rs8g);
        auto io = TRastrumIO::CreateFromBitmap(&b);
        const bool ok = io->LoadFromFile(DataPath("wbmp/" + row.Path), kWBMP);
        if (row.Expect == "invalid") {
            EXPECT_FALSE(ok);
            EXPECT_TRUE(io->Aborting());
            continue;
        }
        ASSERT_TRUE(ok);
        EXPECT_EQ(b.PixelFormat(), rs1g);
        ASSERT_EQ(b.Width(), row.Width);
        ASSERT_EQ(b.Height(), row.Height);
        EXPECT_EQ(io->Params().BitsPerSample(), 1);
        EXPECT_EQ(io->Params().SamplesPerPixel(), 1);
        EXPECT_EQ(Sha256Hex(ToRGBA8(b)), row.Sha256);
        ++compared;
    }
    EXPECT_EQ(compared, 5);
}

// Headers that are refused leave the bitmap as it was; a cut raster keeps its rows.
TEST_F(WbmpTest, BadHeadersAndShortRasters) {
    const std::string cases[] = {
        std::string("\x01\x00\x0a\x0a", 4),                                            // type 1
        std::string("\x00\x01\x0a\x0a", 4),                                            // fixed header not 0
        std::string("\x00\x00\x00\x0a", 4),                                            // width 0
        std::string("\x00\x00\x80\x80\x80\x80\x01", 7),                                // width of five bytes
        std::string("\x00\x00\x0a", 3),                                                // no height
        std::string("\x00\x00\x86\x8d\x20\x86\x8d\x20", 8) + std::string(100, '\xff'), // 100000 x 100000
    };
    for (const std::string& data : cases) {
        TRSBitmap b(3, 3, rs24RGB);
        TMemoryStream s;
        LoadText(s, data);
        TIOParams p;
        Progress pr;
        ReadWBMPStream(s, b, p, pr.Rec, false);
        EXPECT_TRUE(pr.Aborting);
        EXPECT_EQ(b.Width(), 3);
        EXPECT_EQ(b.PixelFormat(), rs24RGB);
        // The same from a pipe.
        PipeStream pipe(data);
        Progress pr2;
        ReadWBMPStream(pipe, b, p, pr2.Rec, false);
        EXPECT_TRUE(pr2.Aborting);
        EXPECT_EQ(b.Width(), 3);
    }
    // Width 9, 3 rows, one and a half rows there.
    TRSBitmap b;
    TMemoryStream s;
    LoadText(s, std::string("\x00\x00\x09\x03\xff\x80\xaa", 7));
    TIOParams p;
    Progress pr;
    ReadWBMPStream(s, b, p, pr.Rec, false);
    EXPECT_TRUE(pr.Aborting);
    ASSERT_EQ(b.Height(), 3);
    EXPECT_EQ(static_cast<const uint8_t*>(b.GetScanLine(0))[0], 0xFF);
    EXPECT_EQ(static_cast<const uint8_t*>(b.GetScanLine(0))[1], 0x80);
    EXPECT_EQ(static_cast<const uint8_t*>(b.GetScanLine(1))[0], 0xAA);
    EXPECT_EQ(static_cast<const uint8_t*>(b.GetScanLine(1))[1], 0x00);
}

TEST_F(WbmpTest, HeaderIntegersAndPreview) {
    TMemoryStream s;
    LoadText(s, std::string("\x00\x00\x81\x48\x0a", 5));
    TRSBitmap b(2, 2, rs8g);
    TIOParams p;
    Progress pr;
    ReadWBMPStream(s, b, p, pr.Rec, true);
    EXPECT_FALSE(pr.Aborting);
    EXPECT_EQ(p.Width(), 200);
    EXPECT_EQ(p.Height(), 10);
    EXPECT_EQ(p.BitsPerSample(), 1);
    EXPECT_EQ(b.Width(), 2); // preview: the bitmap untouched
    LoadText(s, std::string("\xff\xff\xff\x7f\x00", 5));
    EXPECT_EQ(ReadWBMPInt(s), 0x0FFFFFFF);
    EXPECT_EQ(ReadWBMPInt(s), 0);
    EXPECT_EQ(ReadWBMPInt(s), -1); // the end of the stream

    // The writer gives the same header bytes for a 200 x 10 image.
    TRSBitmap w(200, 10, rs1g);
    TMemoryStream out;
    Progress pw;
    WriteWBMPStream(out, w, pw.Rec);
    EXPECT_FALSE(pw.Aborting);
    EXPECT_EQ(StreamText(out).substr(0, 5), std::string("\x00\x00\x81\x48\x0a", 5));
    EXPECT_EQ(out.Size(), 5 + 25 * 10);
}

// Images over 255 pixels are written at a size whose longer side is 255 and whose other side
// keeps the proportion (rounded down, never 0), as their top-left part; the caller's bitmap
// keeps its size. A colour image goes out as a converted copy and stays as it was; a 1-bit
// image is written as it stands, a set bit white.
TEST_F(WbmpTest, LimitsTheSizeAndNeverTouchesTheCaller) {
    struct TCase {
        int32_t W, H, WantW, WantH;
    };
    for (const TCase& c :
         {TCase{300, 260, 255, 221}, TCase{260, 300, 221, 255}, TCase{256, 10, 255, 9},
          TCase{2, 1000, 1, 255}, TCase{1000, 2, 255, 1}, TCase{255, 255, 255, 255}, TCase{255, 3, 255, 3}}) {
        SCOPED_TRACE(std::to_string(c.W) + " x " + std::to_string(c.H));
        TRSBitmap big(c.W, c.H, rs1g);
        // The last pixel written (bottom right of the kept part) white, the one after it too,
        // and the first pixel of the row below the kept part.
        auto* last = static_cast<uint8_t*>(big.GetScanLine(c.WantH - 1));
        last[(c.WantW - 1) / 8] |= static_cast<uint8_t>(0x80 >> ((c.WantW - 1) % 8));
        if (c.WantW < c.W)
            last[c.WantW / 8] |= static_cast<uint8_t>(0x80 >> (c.WantW % 8));
        if (c.WantH < c.H)
            static_cast<uint8_t*>(big.GetScanLine(c.WantH))[0] |= 0x80;
        TRSBitmap back;
        TMemoryStream s;
        Progress pr;
        WriteWBMPStream(s, big, pr.Rec);
        ASSERT_FALSE(pr.Aborting);
        EXPECT_EQ(s.Size(), 2 + (c.WantW > 127 ? 2 : 1) + (c.WantH > 127 ? 2 : 1) +
                                int64_t{(c.WantW + 7) / 8} * c.WantH);
        s.SetPosition(0);
        TIOParams p;
        Progress pr2;
        ReadWBMPStream(s, back, p, pr2.Rec, false);
        ASSERT_FALSE(pr2.Aborting);
        ASSERT_EQ(back.Width(), c.WantW);
        ASSERT_EQ(back.Height(), c.WantH);
        EXPECT_EQ(big.Width(), c.W);
        EXPECT_EQ(big.Height(), c.H);
        EXPECT_EQ(big.PixelFormat(), rs1g);
        const auto* row = static_cast<const uint8_t*>(back.GetScanLine(c.WantH - 1));
        const uint8_t lastBit = static_cast<uint8_t>(0x80 >> ((c.WantW - 1) % 8));
        EXPECT_EQ(row[(c.WantW - 1) / 8], lastBit) << "the kept part's last pixel, nothing after it";
        if (c.WantH > 1) {
            EXPECT_EQ(static_cast<const uint8_t*>(back.GetScanLine(c.WantH - 2))[0], 0);
        }
    }

    TRSBitmap wide(300, 260, rs1g);
    TRSBitmap colour(9, 2, TColor(0x00FFFFFF), 255);
    auto io = TRastrumIO::CreateFromBitmap(&colour);
    TMemoryStream s;
    io->SaveToStream(s, kWBMP);
    ASSERT_FALSE(io->Aborting());
    EXPECT_EQ(colour.PixelFormat(), rs24RGB);
    EXPECT_EQ(StreamText(s), std::string("\x00\x00\x09\x02\xff\x80\xff\x80", 8));

    FullStream full(3);
    Progress pf;
    WriteWBMPStream(full, wide, pf.Rec);
    EXPECT_TRUE(pf.Aborting);
}

// What we write reads back the same in ImageMagick, and netpbm's own files read as the
// pixels it meant. ImageMagick's 300-pixel-wide file goes back out as its top-left 255 x 31.
TEST_F(WbmpTest, OtherToolsBothWays) {
    TRSBitmap wideSrc;
    ASSERT_TRUE(
        TRastrumIO::CreateFromBitmap(&wideSrc)->LoadFromFile(DataPath("wbmp/im_wide_multibyte.wbmp"), kWBMP));
    ASSERT_EQ(wideSrc.Width(), 300);
    ASSERT_EQ(wideSrc.Height(), 37);
    TempDir dir;
    {
        const std::string wide = dir.Path() + "/wide.wbmp";
        auto io = TRastrumIO::CreateFromBitmap(&wideSrc);
        io->SaveToFile(wide, kWBMP);
        ASSERT_FALSE(io->Aborting());
        TRSBitmap topLeft;
        topLeft.Assign(&wideSrc);
        topLeft.Resize(255, 31, 0, 255, TRSHAlign::rshLeft, TRSVAlign::rsvTop);
        RS_REQUIRE_TOOLS("convert");
        EXPECT_EQ(ImageMagickRGBA(wide, "WBMP"), ToRGBA8(topLeft));
    }
    TRSBitmap src;
    ASSERT_TRUE(TRastrumIO::CreateFromBitmap(&src)->LoadFromFile(DataPath("wbmp/im_mono.wbmp"), kWBMP));
    const std::string ours = dir.Path() + "/ours.wbmp";
    auto io = TRastrumIO::CreateFromBitmap(&src);
    io->SaveToFile(ours, kWBMP);
    ASSERT_FALSE(io->Aborting());
    EXPECT_EQ(ReadFileBytes(ours), ReadFileBytes(DataPath("wbmp/im_mono.wbmp")));
    const std::vector<uint8_t> im = ImageMagickRGBA(ours, "WBMP");
    RS_REQUIRE_TOOLS("convert");
    ASSERT_FALSE(im.empty()) << "ImageMagick could not read our file";
    EXPECT_EQ(im, ToRGBA8(src));

    const std::string pbmtowbmp = FindTool("pbmtowbmp"), wbmptopbm = FindTool("wbmptopbm");
    RS_REQUIRE_TOOLS("pbmtowbmp", "wbmptopbm");
    const std::string pbm = dir.Path() + "/n.pbm";
    ASSERT_EQ(RunTool({wbmptopbm, ours}, pbm), 0);
    const std::string made = dir.Path() + "/n.wbmp";
    ASSERT_EQ(RunTool({pbmtowbmp, pbm}, made), 0);
    TRSBitmap fromNetpbm;
    ASSERT_TRUE(TRastrumIO::CreateFromBitmap(&fromNetpbm)->LoadFromFile(made, kWBMP));
    EXPECT_EQ(ToRGBA8(fromNetpbm), ToRGBA8(src));
}

} // namespace wbmp_test
} // namespace rs
