// Strips of a buffered scanner transfer written into the bitmap at every depth, natively and
// converted, against pixels built by hand; strips that claim more than they hold; offsets
// past the bitmap; the crop to what arrived.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "codecs_started.h"
#include "file_util.h"
#include "rastrumio.h"
#include "rsioparams.h"
#include "rstwainxfer.h"
#include "rsxbitmaps.h"

namespace rs::twainstrip_test {

using F = TRSPixelFormat;

// The returned block borrows Mem's storage instead of copying it, so the vector must outlive each
// use of the strip. A braced temporary such as {9, 9} works only inside the call expression that
// creates it. BytesWritten and Memory.Length both start as the vector's size; a test that needs
// them to disagree changes one afterwards.
TW_IMAGEMEMXFER Strip(const std::vector<uint8_t>& Mem, uint32_t BytesPerRow, uint32_t Cols, uint32_t Rows,
                      uint32_t X, uint32_t Y) {
    TW_IMAGEMEMXFER m;
    m.BytesPerRow = BytesPerRow;
    m.Columns = Cols;
    m.Rows = Rows;
    m.XOffset = X;
    m.YOffset = Y;
    m.BytesWritten = static_cast<uint32_t>(Mem.size());
    m.Memory.Length = static_cast<uint32_t>(Mem.size());
    m.Memory.TheMem = Mem.data();
    return m;
}

// Copies the bytes out, so the result stays valid when the bitmap changes. Nothing checks Bytes
// against the scan line, so the caller must keep it within the row's length.
std::vector<uint8_t> Row(TRSBitmap& B, int32_t Y, size_t Bytes) {
    const auto* p = static_cast<const uint8_t*>(B.GetScanLine(Y));
    return {p, p + Bytes};
}

TEST(TwainStrip, WritesEveryDepthNativelyAndConverted) {
    // Two rows of two pixels each, written at (1, 1) of a 4 x 3 bitmap of zeros.
    struct {
        // Depth of a pixel in the strip; Format is the bitmap's, and the two differ in the 8, 16
        // and 48 bit converted cases.
        int32_t Bits;
        // Native does not always mean byte for byte: at 24 bits the strip's 1, 2, 3 lands as 3, 2,
        // 1, while at 48 bits the order is kept. Converted 16 bit samples keep their high byte, so
        // 0x34, 0x12 becomes a grey of 0x12, and 48 bit 1 to 6 becomes 6, 4, 2.
        bool Native;
        F Format;
        std::vector<uint8_t> Mem; // two rows
        uint32_t BytesPerRow;
        // Includes the untouched pixels on both sides, so a write at the wrong column shows. At 1
        // bit the strip's 0b11000000 moves one pixel right to 0b01100000.
        std::vector<uint8_t> Row1; // the bitmap's row 1, whole
    } const cases[] = {
        {1, true, F::rs1g, {0b10000000, 0b01000000}, 1, {0b01000000}},
        {1, false, F::rs1g, {0b11000000, 0}, 1, {0b01100000}},
        {8, true, F::rs8g, {7, 9, 1, 2}, 2, {0, 7, 9, 0}},
        {8, false, F::rs24RGB, {7, 9, 1, 2}, 2, {0, 0, 0, 7, 7, 7, 9, 9, 9, 0, 0, 0}},
        {16, true, F::rs16g, {0x34, 0x12, 0x78, 0x56, 0, 0, 0, 0}, 4, {0, 0, 0x34, 0x12, 0x78, 0x56, 0, 0}},
        {16,
         false,
         F::rs24RGB,
         {0x34, 0x12, 0x78, 0x56, 0, 0, 0, 0},
         4,
         {0, 0, 0, 0x12, 0x12, 0x12, 0x56, 0x56, 0x56, 0, 0, 0}},
        {24, true, F::rs24RGB, {1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0}, 6, {0, 0, 0, 3, 2, 1, 6, 5, 4, 0, 0, 0}},
        {48,
         true,
         F::rs48RGB,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         12,
         {0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 0, 0, 0, 0}},
        {48,
         false,
         F::rs24RGB,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         12,
         {0, 0, 0, 6, 4, 2, 12, 10, 8, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Bits) + (c.Native ? " native" : " converted"));
        TRSBitmap b;
        ASSERT_TRUE(b.Allocate(4, 3, c.Format));
        // The comparisons below expect zeros around the strip, so the rows are cleared rather than
        // relying on what Allocate leaves.
        for (int32_t y = 0; y < 3; ++y)
            std::memset(b.GetScanLine(y), 0, c.Row1.size());
        TRSTwainReceivedRect got;
        ASSERT_TRUE(TwainCopyBuffer(b, c.Bits, c.Native, Strip(c.Mem, c.BytesPerRow, 2, 2, 1, 1), got));
        EXPECT_EQ(Row(b, 1, c.Row1.size()), c.Row1);
        EXPECT_EQ(Row(b, 0, c.Row1.size()), std::vector<uint8_t>(c.Row1.size(), 0));
        // The edges are inclusive: two columns starting at 1 end at Right 2, not 3.
        EXPECT_EQ(got.Left, 1);
        EXPECT_EQ(got.Top, 1);
        EXPECT_EQ(got.Right, 2);
        EXPECT_EQ(got.Bottom, 2);
    }
}

TEST(TwainStrip, ReadsNoMoreThanTheStripHolds) {
    TRSBitmap b;
    ASSERT_TRUE(b.Allocate(4, 4, F::rs8g));
    for (int32_t y = 0; y < 4; ++y)
        std::memset(b.GetScanLine(y), 0, 4);
    // Four rows claimed, five bytes written: one whole row of four bytes.
    std::vector<uint8_t> mem = {1, 2, 3, 4, 5};
    TRSTwainReceivedRect got;
    ASSERT_TRUE(TwainCopyBuffer(b, 8, true, Strip(mem, 4, 4, 4, 0, 0), got));
    EXPECT_EQ(Row(b, 0, 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(Row(b, 1, 4), (std::vector<uint8_t>{0, 0, 0, 0}));
    // Bottom is the last row written, not the number of rows claimed: 5 / 4 gives one row, which
    // is row 0.
    EXPECT_EQ(got.Bottom, 0);
    // BytesWritten beyond the block: the block's length counts.
    TW_IMAGEMEMXFER s = Strip(mem, 4, 4, 4, 0, 1);
    // Four claimed rows of four bytes would need 16 bytes; believing 1000 would read past the
    // five-byte vector. Only row 1 is filled, so row 2 stays zero.
    s.BytesWritten = 1000;
    ASSERT_TRUE(TwainCopyBuffer(b, 8, true, s, got));
    EXPECT_EQ(Row(b, 2, 4), (std::vector<uint8_t>{0, 0, 0, 0}));
    // More columns than a row holds: only those it holds.
    ASSERT_TRUE(TwainCopyBuffer(b, 8, true, Strip({9, 9}, 2, 4, 1, 0, 3), got));
    // Two bytes per row hold two 8 bit pixels, so the other two claimed columns keep their zeros.
    EXPECT_EQ(Row(b, 3, 4), (std::vector<uint8_t>{9, 9, 0, 0}));

    // Offsets of 0xFFFFFFFF are -1 when read as signed 32 bit values, and x = 4 is the first
    // column outside a width of 4.
    const struct {
        const char* What;
        TW_IMAGEMEMXFER S;
        int32_t Bits;
        F Format;
    } refused[] = {
        {"negative x", Strip(mem, 1, 1, 1, 0xFFFFFFFFu, 0), 8, F::rs8g},
        {"negative y", Strip(mem, 1, 1, 1, 0, 0xFFFFFFFFu), 8, F::rs8g},
        {"x past the width", Strip(mem, 1, 1, 1, 4, 0), 8, F::rs8g},
        {"no whole row", Strip(mem, 8, 8, 1, 0, 0), 8, F::rs8g},
        {"no row length", Strip(mem, 0, 1, 1, 0, 0), 8, F::rs8g},
        {"an unknown depth", Strip(mem, 1, 1, 1, 0, 0), 4, F::rs8g},
        {"another format", Strip(mem, 1, 1, 1, 0, 0), 8, F::rs24RGB},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.What);
        TRSBitmap t;
        ASSERT_TRUE(t.Allocate(4, 4, r.Format));
        TRSTwainReceivedRect none;
        EXPECT_FALSE(TwainCopyBuffer(t, r.Bits, true, r.S, none));
        // INT_MAX in Left marks a rectangle that has received nothing, so a refused strip must not
        // count as arrived.
        EXPECT_EQ(none.Left, INT_MAX);
    }
}

TEST(TwainStrip, CropsToTheRowsReceived) {
    TRSBitmap b;
    ASSERT_TRUE(b.Allocate(3, 6, F::rs8g));
    TRSTwainReceivedRect got;
    // With nothing received there is no area to crop to: the call fails and the height stays 6.
    EXPECT_FALSE(TwainFixBitmapSize(b, got));
    EXPECT_EQ(b.Height(), 6);
    std::vector<uint8_t> rows(3 * 4, 5);
    ASSERT_TRUE(TwainCopyBuffer(b, 8, true, Strip(rows, 3, 3, 4, 0, 0), got));
    // The strip filled rows 0 to 3, so the height becomes 3 + 1 = 4 and the two rows never
    // received are dropped.
    ASSERT_TRUE(TwainFixBitmapSize(b, got));
    EXPECT_EQ(b.Width(), 3);
    EXPECT_EQ(b.Height(), 4);
    EXPECT_EQ(Row(b, 3, 3), (std::vector<uint8_t>{5, 5, 5}));
}

// A file transfer: the source may write another format than the name says; the file is loaded
// by its content and removed, and removed also when it does not load.
class TwainFileTransfer : public rs::test::CodecsStarted {
  protected:
    void SetUp() override {
        CodecsStarted::SetUp();
        RegisterRastrumIOForBitmaps();
    }
};

TEST_F(TwainFileTransfer, LoadsByContentAndRemovesTheFile) {
    const std::string a = TwainTempFileName(), b = TwainTempFileName();
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a, b);
    EXPECT_EQ(a.substr(a.size() - 4), ".bmp");
    struct stat st {};
    // The name comes with a file already created, readable and writable by its owner alone.
    ASSERT_EQ(::stat(a.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    TRSBitmap picture;
    ASSERT_TRUE(picture.Allocate(7, 5, F::rs24RGB));
    ASSERT_TRUE(picture.Write(a + ".jpg", -1, nullptr));
    // Puts JPEG content under the .bmp name, replacing the file already there, so a loader that
    // went by the extension would fail.
    std::rename((a + ".jpg").c_str(), a.c_str());
    TRSBitmap got;
    TIOParams params;
    ASSERT_TRUE(TwainLoadTransferFile(a, got, &params));
    EXPECT_EQ(got.Width(), 7);
    EXPECT_EQ(got.Height(), 5);
    EXPECT_NE(params.FileTypeStr().find("JPEG"), std::string::npos) << params.FileTypeStr();
    EXPECT_NE(::access(a.c_str(), F_OK), 0) << "removed after loading";

    rs::test::WriteAll(b, std::string("not a picture at all"));
    EXPECT_FALSE(TwainLoadTransferFile(b, got, nullptr));
    EXPECT_NE(::access(b.c_str(), F_OK), 0) << "removed also when it did not load";
    // The failed load above has already removed b, so this call meets a path with no file.
    EXPECT_FALSE(TwainLoadTransferFile(b, got, nullptr)) << "a missing file";
}

} // namespace rs::twainstrip_test
