// Data hidden in the low bits of the pixels: layout, round trip through a PNG file,
// capacity, refusal of blocks that do not fit, clearing and undo.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "proc_test_util.h"
#include "rastrumio.h"
#include "rscodecs_register.h"
#include "rsstartup.h"
#include "temp_dir.h"

namespace rs {
namespace hidden_test {

using test::Bytes;
using test::MakeImage;

// The used colour bytes of all rows, top row first.
std::vector<uint8_t> Carrier(TRSBitmap& B) {
    return Bytes(B);
}

TEST(HiddenData, WritesOnlyTheStreamBitsAndReadsThemBack) {
    auto img = MakeImage(40, 30, TRSPixelFormat::rs24RGB, 7);
    const std::vector<uint8_t> before = Carrier(*img);
    auto proc = TRastrumProc::CreateFromBitmap(img.get());
    EXPECT_EQ(proc->WriteHiddenText("abc"), 3);
    const std::vector<uint8_t> after = Carrier(*img);
    // 11 stream bytes = 88 carrier bytes; the rest is untouched and every change is at most 1.
    const uint8_t stream[11] = {0, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c'};
    for (size_t i = 0; i < after.size(); ++i) {
        if (i < 88) {
            EXPECT_EQ(after[i] & 1, (stream[i / 8] >> (i % 8)) & 1) << "carrier byte " << i;
            EXPECT_LE(std::abs(after[i] - before[i]), 1) << i;
        } else {
            ASSERT_EQ(after[i], before[i]) << "carrier byte " << i;
        }
    }
    EXPECT_EQ(proc->ReadHiddenText(), "abc");
    EXPECT_EQ(proc->ReadHiddenData(nullptr, 0), 3);
    // A shorter buffer takes MaxLen bytes; the full length is still reported.
    uint8_t two[3] = {0, 0, 0xEE};
    EXPECT_EQ(proc->ReadHiddenData(two, 2), 3);
    EXPECT_EQ(two[0], 'a');
    EXPECT_EQ(two[1], 'b');
    EXPECT_EQ(two[2], 0xEE);
}

TEST(HiddenData, ParityRuleAtTheByteLimits) {
    // A 255 that must hold 0 becomes 254; a 0 that must hold 1 becomes 1.
    struct Case {
        uint8_t fill;
        uint8_t bitValue; // the stream byte written everywhere
        uint8_t expect;
    } cases[] = {{255, 0x00, 254}, {0, 0xFF, 1},     {254, 0x00, 254},
                 {1, 0xFF, 1},     {200, 0xFF, 201}, {201, 0, 202}};
    for (const Case& c : cases) {
        TRSBitmap b;
        b.Allocate(30, 10, TRSPixelFormat::rs24RGB);
        for (int32_t y = 0; y < b.Height(); ++y)
            std::memset(b.GetScanLine(y), c.fill, 90);
        auto proc = TRastrumProc::CreateFromBitmap(&b);
        // The header is 0 0 0 0 n 0 0 0; the data bytes follow.
        const std::vector<uint8_t> data(10, c.bitValue);
        ASSERT_EQ(proc->WriteHiddenData(data.data(), 10), 10);
        const std::vector<uint8_t> after = Carrier(b);
        for (size_t i = 64; i < 64 + 80; ++i)
            ASSERT_EQ(after[i], c.expect) << "fill " << int(c.fill) << " byte " << i;
        std::vector<uint8_t> back(10);
        EXPECT_EQ(proc->ReadHiddenData(back.data(), 10), 10);
        EXPECT_EQ(back, data);
    }
}

TEST(HiddenData, CapacityAndBlocksThatDoNotFit) {
    struct Case {
        int32_t w, h, space;
    } cases[] = {{100, 100, 3742}, {1, 1, 0}, {5, 4, 0}, {22, 1, 0}, {24, 1, 1}, {7, 13, 26}};
    for (const Case& c : cases) {
        auto img = MakeImage(c.w, c.h, TRSPixelFormat::rs24RGB, 3);
        auto proc = TRastrumProc::CreateFromBitmap(img.get());
        EXPECT_EQ(proc->GetHiddenDataSpace(), c.space) << c.w << "x" << c.h;
    }

    auto img = MakeImage(100, 100, TRSPixelFormat::rs24RGB, 11);
    auto proc = TRastrumProc::CreateFromBitmap(img.get());
    const std::vector<uint8_t> before = Bytes(*img);
    std::vector<uint8_t> big(3743, 'x');
    // One byte too many: refused whole, the image unchanged.
    EXPECT_EQ(proc->WriteHiddenData(big.data(), 3743), 0);
    EXPECT_EQ(Bytes(*img), before);
    // Exactly the capacity fits and reads back.
    big.resize(3742);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<uint8_t>(i * 31 + 7);
    EXPECT_EQ(proc->WriteHiddenData(big.data(), 3742), 3742);
    std::vector<uint8_t> back(3742);
    EXPECT_EQ(proc->ReadHiddenData(back.data(), 3742), 3742);
    EXPECT_EQ(back, big);
    // Bad arguments are refused.
    EXPECT_EQ(proc->WriteHiddenData(nullptr, 5), 0);
    EXPECT_EQ(proc->WriteHiddenData(big.data(), -2), 0);
    EXPECT_EQ(proc->ReadHiddenData(back.data(), 3742), 3742);
}

TEST(HiddenData, NarrowImagesReadTheWholeHeader) {
    // A 5-pixel-wide image needs several rows for the header; the length is still found.
    auto img = MakeImage(5, 40, TRSPixelFormat::rs24RGB, 5);
    auto proc = TRastrumProc::CreateFromBitmap(img.get());
    ASSERT_GT(proc->GetHiddenDataSpace(), 3);
    EXPECT_EQ(proc->WriteHiddenText("xyz"), 3);
    EXPECT_EQ(proc->ReadHiddenData(nullptr, 0), 3);
    EXPECT_EQ(proc->ReadHiddenText(), "xyz");
}

TEST(HiddenData, InvalidBlocksAndClearing) {
    auto img = MakeImage(64, 48, TRSPixelFormat::rs24RGB, 9);
    auto proc = TRastrumProc::CreateFromBitmap(img.get());
    ASSERT_EQ(proc->WriteHiddenText("secret"), 6);
    // Marked invalid: nothing reads.
    EXPECT_EQ(proc->WriteHiddenData(nullptr, -1), -1);
    EXPECT_EQ(proc->ReadHiddenText(), "");
    EXPECT_EQ(proc->ReadHiddenData(nullptr, 0), 0);

    ASSERT_EQ(proc->WriteHiddenText("secret"), 6);
    proc->ClearHiddenText();
    EXPECT_EQ(proc->ReadHiddenText(), "");
    EXPECT_EQ(proc->ReadHiddenData(nullptr, 0), 0);
    const std::vector<uint8_t> c = Carrier(*img);
    const size_t groups = c.size() / 8 * 8;
    for (size_t i = 64; i < groups; ++i)
        ASSERT_EQ(c[i] & 1, 0) << "carrier byte " << i;

    // Images too small for a header: clearing and reading do nothing and do not fail.
    auto tiny = MakeImage(3, 2, TRSPixelFormat::rs24RGB, 1);
    const std::vector<uint8_t> tinyBefore = Bytes(*tiny);
    auto p2 = TRastrumProc::CreateFromBitmap(tiny.get());
    p2->ClearHiddenText();
    EXPECT_EQ(p2->WriteHiddenText("a"), 0);
    EXPECT_EQ(p2->ReadHiddenText(), "");
    EXPECT_EQ(Bytes(*tiny), tinyBefore);
}

TEST(HiddenData, OtherFormatsAndUndo) {
    test::TConversionInstalled conv;
    // A grey image is converted to rs24RGB first (automatic conversion on); reading and
    // asking for the capacity leave it grey.
    auto grey = MakeImage(50, 20, TRSPixelFormat::rs8g, 2);
    auto proc = TRastrumProc::CreateFromBitmap(grey.get());
    EXPECT_EQ(proc->GetHiddenDataSpace(), 367);
    EXPECT_EQ(proc->ReadHiddenText().size() <= 367, true);
    EXPECT_EQ(grey->PixelFormat(), TRSPixelFormat::rs8g);
    EXPECT_EQ(proc->WriteHiddenText("hi"), 2);
    EXPECT_EQ(grey->PixelFormat(), TRSPixelFormat::rs24RGB);
    EXPECT_EQ(proc->ReadHiddenText(), "hi");
    // Without automatic conversion a grey image is refused and stays as it was.
    auto grey2 = MakeImage(50, 20, TRSPixelFormat::rs8g, 2);
    auto p2 = TRastrumProc::CreateFromBitmap(grey2.get());
    p2->SetAutoConvertFormat(false);
    const std::vector<uint8_t> b2 = Bytes(*grey2);
    EXPECT_EQ(p2->WriteHiddenText("hi"), 0);
    EXPECT_EQ(p2->GetHiddenDataSpace(), 0);
    EXPECT_EQ(Bytes(*grey2), b2);

    // With undo on, one entry per write; a refused write records none; undo restores.
    TComponent owner;
    TRastrumProc up(&owner);
    auto img = MakeImage(40, 40, TRSPixelFormat::rs24RGB, 4);
    const std::vector<uint8_t> orig = Bytes(*img);
    up.SetAttachedRSBitmap(img.get());
    up.SetUndoLimit(10);
    EXPECT_EQ(up.WriteHiddenText("undo me"), 7);
    EXPECT_EQ(up.UndoCount(), 1);
    std::vector<uint8_t> huge(10000, 1);
    EXPECT_EQ(up.WriteHiddenData(huge.data(), 10000), 0);
    EXPECT_EQ(up.UndoCount(), 1);
    up.Undo(false);
    EXPECT_EQ(Bytes(*img), orig);
    // Undo of a write into a converted image gives back the grey original.
    auto g3 = MakeImage(40, 40, TRSPixelFormat::rs8g, 4);
    const std::vector<uint8_t> g3orig = Bytes(*g3);
    up.SetAttachedRSBitmap(g3.get());
    EXPECT_EQ(up.WriteHiddenText("grey"), 4);
    EXPECT_EQ(g3->PixelFormat(), TRSPixelFormat::rs24RGB);
    up.Undo(false);
    EXPECT_EQ(g3->PixelFormat(), TRSPixelFormat::rs8g);
    EXPECT_EQ(Bytes(*g3), g3orig);
}

TEST(HiddenData, SurvivesAPngFile) {
    RegisterCodecsUnits();
    TRSStaticUnitsScope started;
    test::TempDir tmp;
    auto img = MakeImage(100, 100, TRSPixelFormat::rs24RGB, 21);
    {
        auto proc = TRastrumProc::CreateFromBitmap(img.get());
        ASSERT_EQ(proc->GetHiddenDataSpace(), 3742);
        ASSERT_EQ(proc->WriteHiddenText("abc"), 3);
    }
    const std::string file = tmp.File("hidden.png");
    {
        TRastrumIO io;
        io.SetAttachedRSBitmap(img.get());
        io.SaveToFile(file, 0);
        ASSERT_FALSE(io.Aborting());
    }
    TRSBitmap back;
    {
        TRastrumIO io;
        io.SetAttachedRSBitmap(&back);
        ASSERT_TRUE(io.LoadFromFile(file, 0));
    }
    auto proc = TRastrumProc::CreateFromBitmap(&back);
    EXPECT_EQ(proc->ReadHiddenText(), "abc");
    EXPECT_EQ(Bytes(back), Bytes(*img));
}

} // namespace hidden_test
} // namespace rs
