// The desktop clipboard over Qt (offscreen): the open/close rules of the clipboard service,
// text, named formats and images, and what another client of the same clipboard sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "clipboard.h"

namespace rs {
namespace clipboard_qt_test {

// Drives the Qt clipboard through the TClipboard interface, checking who may hold it, how text,
// named formats and images come back, and what a second client sees. The fixture opens and empties
// a new client before each test, because the desktop clipboard behind it outlives a single client
// object. Tests therefore start with the board held under the default owner, and those that need
// another owner or client close it first. MakeDib and DibPixel are a matching writer and reader,
// so images are compared by pixel and not by raw bytes.
class QtClipboardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        board = CreateQtClipboard();
        ASSERT_TRUE(board->Open());
        ASSERT_TRUE(board->Clear());
    }
    // Some tests close the board themselves, so only a board that is still open is closed here.
    void TearDown() override {
        if (board->IsOpen())
            board->Close();
    }
    // The bytes carry no terminating zero, so the tests compare exactly the characters they
    // stored.
    static std::vector<uint8_t> Bytes(const std::string& S) { return {S.begin(), S.end()}; }
    std::unique_ptr<TClipboard> board;
};

// A bottom-up 24-bit DIB of W x H pixels; pixel (x, y) from the top is (b, g, r) =
// (x * 40, y * 60, 200).
std::vector<uint8_t> MakeDib(int32_t W, int32_t H) {
    // Rows are padded to a multiple of four bytes: for W = 5, 15 bytes of pixels become a stride
    // of 16.
    const int32_t stride = (W * 3 + 3) & ~3;
    // The buffer starts zeroed, so header fields not written below, such as the compression at
    // offset 16, stay 0, which means uncompressed.
    std::vector<uint8_t> d(40 + static_cast<size_t>(stride) * H, 0);
    auto put32 = [&d](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            d[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put32(0, 40);
    put32(4, static_cast<uint32_t>(W));
    put32(8, static_cast<uint32_t>(H));
    d[12] = 1;  // planes
    d[14] = 24; // bits per pixel
    put32(20, static_cast<uint32_t>(stride * H));
    for (int32_t y = 0; y < H; ++y) {
        // Rows are stored from the bottom up: with H = 3 and a stride of 16, the top row y = 0
        // starts at 40 + 2 * 16 = 72.
        uint8_t* row = d.data() + 40 + static_cast<size_t>(H - 1 - y) * stride;
        for (int32_t x = 0; x < W; ++x) {
            // The pattern is distinct only while the products fit a byte, so x must stay at or
            // below 6 (240) and y at or below 4 (240).
            row[x * 3] = static_cast<uint8_t>(x * 40);
            row[x * 3 + 1] = static_cast<uint8_t>(y * 60);
            row[x * 3 + 2] = 200;
        }
    }
    return d;
}

// Reads pixel (x, y) from the top of a 24- or 32-bit DIB as (b, g, r).
std::array<uint8_t, 3> DibPixel(const std::vector<uint8_t>& D, int32_t X, int32_t Y) {
    // Each byte is widened to unsigned before shifting, so a high bit in the fourth byte cannot
    // overflow a signed int. Nothing here checks bounds; the caller passes a complete DIB and
    // coordinates inside it.
    auto get32 = [&D](size_t at) {
        return static_cast<uint32_t>(D[at]) | (static_cast<uint32_t>(D[at + 1]) << 8) |
               (static_cast<uint32_t>(D[at + 2]) << 16) | (static_cast<uint32_t>(D[at + 3]) << 24);
    };
    const uint32_t header = get32(0);
    const int32_t w = static_cast<int32_t>(get32(4));
    const int32_t h = static_cast<int32_t>(get32(8));
    const int32_t bpp = D[14] | (D[15] << 8);
    const uint32_t compression = get32(16);
    // With a 40-byte header, compression 3 (bit fields) puts three 4-byte colour masks after the
    // header, so pixels start at 52. Larger headers hold the masks themselves.
    size_t offset = header + (header == 40 && compression == 3 ? 12 : 0);
    const int32_t absH = h < 0 ? -h : h;
    const int32_t stride = ((w * bpp / 8) + 3) & ~3;
    // A negative height marks a top-down image whose rows are already in reading order; otherwise
    // the row index is mirrored.
    const int32_t row = h < 0 ? Y : absH - 1 - Y;
    const uint8_t* p =
        D.data() + offset + static_cast<size_t>(row) * stride + static_cast<size_t>(X) * (bpp / 8);
    // For 32-bit pixels the fourth byte is left out, so both depths compare alike.
    return {p[0], p[1], p[2]};
}

TEST_F(QtClipboardTest, OpenCloseRulesFollowTheService) {
    int ownerA = 0, ownerB = 0;
    // SetUp opened the board without naming an owner; it is released so that ownerA can become the
    // holder.
    ASSERT_TRUE(board->Close());
    EXPECT_FALSE(board->Close()); // not open
    ASSERT_TRUE(board->Open(&ownerA));
    EXPECT_TRUE(board->Open(&ownerA));  // the holder again
    EXPECT_FALSE(board->Open(&ownerB)); // someone else
    // A refused close leaves the board with ownerA, which is why the next close succeeds.
    EXPECT_FALSE(board->Close(&ownerB));
    EXPECT_TRUE(board->Close(&ownerA));
    // Closed: no reading or writing, but HasFormat still answers.
    std::vector<uint8_t> data;
    EXPECT_FALSE(board->SetData(CF_TEXT, Bytes("x")));
    EXPECT_FALSE(board->GetData(CF_TEXT, data));
    EXPECT_TRUE(board->Formats().empty());
    EXPECT_FALSE(board->Clear());
}

TEST_F(QtClipboardTest, TextTravelsAsUtf8) {
    // The literal is split because a hex escape takes in every hex digit that follows: the letter
    // e would become part of \x9F.
    const std::string text = "Gr\xC3\xBC\xC3\x9F"
                             "e \xE2\x82\xAC 42";
    ASSERT_TRUE(board->SetData(CF_UNICODETEXT, Bytes(text)));
    // Text stored under one text format is readable under all three, as the same UTF-8 bytes.
    for (uint32_t f : {CF_TEXT, CF_UNICODETEXT, CF_OEMTEXT}) {
        std::vector<uint8_t> back;
        ASSERT_TRUE(board->GetData(f, back)) << f;
        EXPECT_EQ(std::string(back.begin(), back.end()), text) << f;
        EXPECT_TRUE(board->HasFormat(f));
    }
    const auto formats = board->Formats();
    EXPECT_NE(std::find(formats.begin(), formats.end(), CF_UNICODETEXT), formats.end());
}

TEST_F(QtClipboardTest, NamedFormatsKeepTheirBytesAndOrder) {
    const uint32_t mine = RegisterClipboardFormat("Rastrum Test Layer");
    const uint32_t png = RegisterClipboardFormat("image/png");
    const std::vector<uint8_t> blob = {0, 1, 2, 255, 0, 7};
    ASSERT_TRUE(board->SetData(mine, blob));
    ASSERT_TRUE(board->SetData(CF_TEXT, Bytes("hello")));
    ASSERT_TRUE(board->SetData(png, {0x89, 'P', 'N', 'G'}));
    // This format was stored first, so the order check below can tell a replacement in place from
    // one moved to the end.
    ASSERT_TRUE(board->SetData(mine, {9, 9})); // replaces, keeps its place

    std::vector<uint8_t> back;
    ASSERT_TRUE(board->GetData(mine, back));
    EXPECT_EQ(back, (std::vector<uint8_t>{9, 9}));
    ASSERT_TRUE(board->GetData(png, back));
    EXPECT_EQ(back, (std::vector<uint8_t>{0x89, 'P', 'N', 'G'}));
    ASSERT_TRUE(board->GetData(CF_TEXT, back));
    EXPECT_EQ(std::string(back.begin(), back.end()), "hello");

    const auto formats = board->Formats();
    // A missing format yields formats.size(), so the two ASSERT_LT lines prove presence before the
    // positions are compared.
    const auto at = [&](uint32_t f) {
        return std::find(formats.begin(), formats.end(), f) - formats.begin();
    };
    ASSERT_LT(at(mine), static_cast<long>(formats.size()));
    ASSERT_LT(at(png), static_cast<long>(formats.size()));
    EXPECT_LT(at(mine), at(png));
    EXPECT_FALSE(board->HasFormat(RegisterClipboardFormat("Rastrum Test Absent")));
    EXPECT_FALSE(board->SetData(0, {1}));
}

TEST_F(QtClipboardTest, ImagesTravelAsDibs) {
    const auto dib = MakeDib(5, 3);
    ASSERT_TRUE(board->SetData(CF_DIB, dib));
    EXPECT_TRUE(board->HasFormat(CF_DIB));
    std::vector<uint8_t> back;
    ASSERT_TRUE(board->GetData(CF_DIB, back));
    ASSERT_GE(back.size(), 40u);
    // Two bytes of each dimension are enough for this small image. A top-down result would fail
    // here, since -3 reads as 65533.
    const int32_t w = back[4] | (back[5] << 8), h = back[8] | (back[9] << 8);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 3);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x) {
            const auto p = DibPixel(back, x, y);
            EXPECT_EQ(p[0], x * 40) << x << "," << y;
            EXPECT_EQ(p[1], y * 60) << x << "," << y;
            EXPECT_EQ(p[2], 200) << x << "," << y;
        }
}

TEST_F(QtClipboardTest, MalformedDibsAreRefused) {
    // The valid base image is 40 + 4 * 12 = 88 bytes long; the later cases each break one property
    // of it.
    auto bad = MakeDib(4, 4);
    const std::vector<std::vector<uint8_t>> cases = {
        {},                                                  // nothing
        std::vector<uint8_t>(bad.begin(), bad.begin() + 20), // short header
        [&] {
            auto d = bad;
            d[0] = 200;
            return d;
        }(), // header larger than the data
        [&] {
            auto d = bad;
            // Offset 32 holds the palette entry count, little-endian, so 0 and 2 give 512. An
            // 8-bit image can use at most 256, and 512 entries of 4 bytes would also run past the
            // 88 bytes.
            d[14] = 8;
            d[32] = 0;
            d[33] = 2;
            return d;
        }(), // 512 palette entries
    };
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_FALSE(board->SetData(CF_DIB, cases[i])) << i;
    // SetUp emptied the board, so a refused image must not have left anything behind.
    EXPECT_FALSE(board->HasFormat(CF_DIB));
}

TEST_F(QtClipboardTest, SequenceMovesAndClearEmpties) {
    const uint32_t s0 = board->SequenceNumber();
    ASSERT_TRUE(board->SetData(CF_TEXT, Bytes("a")));
    const uint32_t s1 = board->SequenceNumber();
    // Only a difference is required, not a particular step, so the test does not depend on how far
    // one change moves the number.
    EXPECT_NE(s1, s0);
    ASSERT_TRUE(board->Clear());
    EXPECT_NE(board->SequenceNumber(), s1);
    EXPECT_TRUE(board->Formats().empty());
    EXPECT_FALSE(board->HasFormat(CF_TEXT));
}

TEST_F(QtClipboardTest, AnotherClientSeesTheDataAndReplacesIt) {
    const uint32_t mine = RegisterClipboardFormat("Rastrum Test Shared");
    ASSERT_TRUE(board->SetData(mine, {1, 2, 3}));
    // The first client lets go before the second opens, and the second does the same before the
    // first returns.
    ASSERT_TRUE(board->Close());

    // A second client of the same desktop clipboard (as another program would be).
    auto other = CreateQtClipboard();
    ASSERT_TRUE(other->Open());
    std::vector<uint8_t> back;
    ASSERT_TRUE(other->GetData(mine, back));
    EXPECT_EQ(back, (std::vector<uint8_t>{1, 2, 3}));
    ASSERT_TRUE(other->Clear());
    ASSERT_TRUE(other->SetData(CF_TEXT, Bytes("theirs")));
    ASSERT_TRUE(other->Close());

    // What the first client put there earlier does not come back with its next change.
    ASSERT_TRUE(board->Open());
    ASSERT_TRUE(board->SetData(CF_UNICODETEXT, Bytes("ours")));
    // The first client's own earlier data must be forgotten once another client has replaced the
    // contents.
    EXPECT_FALSE(board->HasFormat(mine));
    ASSERT_TRUE(board->GetData(CF_TEXT, back));
    EXPECT_EQ(std::string(back.begin(), back.end()), "ours");
}

TEST(QtClipboardService, CanBeInstalledAsTheProcessClipboard) {
    // SetClipboard hands back the service it replaces; the test keeps it and moves it back in at
    // the end.
    auto previous = SetClipboard(CreateQtClipboard());
    ASSERT_TRUE(Clipboard().Open());
    ASSERT_TRUE(Clipboard().Clear());
    ASSERT_TRUE(Clipboard().SetData(CF_TEXT, {'o', 'k'}));
    std::vector<uint8_t> back;
    EXPECT_TRUE(Clipboard().GetData(CF_UNICODETEXT, back));
    EXPECT_EQ(back, (std::vector<uint8_t>{'o', 'k'}));
    Clipboard().Close();
    SetClipboard(std::move(previous));
}

} // namespace clipboard_qt_test
} // namespace rs
