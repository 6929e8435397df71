// The raw bitmap record: byte-exact layout, round trips over formats, storages, origins and
// alignments, and refusal of wrong, truncated or impossible records.
#include "rsxbitmaps_raw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bitmap_test_util.h"
#include "classes.h"
#include "trickle_stream.h"

using namespace rs;
using namespace rs::test;

namespace {

using Bytes = std::vector<uint8_t>;

// Independent little-endian writers for the expected records.
void Add32(Bytes& v, uint32_t x) {
    // Shifts take the low byte first, so the result doesn't depend on the host's byte order. A
    // negative int32 passed as uint32_t keeps its two's complement bits: -2 becomes FE FF FF FF.
    for (int i = 0; i < 4; ++i)
        v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void Add64(Bytes& v, uint64_t x) {
    for (int i = 0; i < 8; ++i)
        v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
// strlen leaves out the terminating zero, so the magic takes exactly 12 bytes and the version
// starts at offset 12.
void AddText(Bytes& v, const char* s) {
    v.insert(v.end(), s, s + std::strlen(s));
}

// Sizes the buffer with CalcRAWSize, so size calculation and writer are tested against each other.
// The 0xCD fill makes a byte the writer skipped show up in a comparison, where a zero fill could
// pass for padding. A failed save is reported but the buffer is still returned, so callers go on
// with whatever it holds.
Bytes SaveToBuffer(TRSBitmap& b) {
    Bytes out(static_cast<size_t>(CalcRAWSize(b)), 0xCD);
    EXPECT_TRUE(SaveRAWToBufferOrStream(b, out.data(), static_cast<int64_t>(out.size()), nullptr, false));
    return out;
}

// The vector's own size is the length given to the reader, so a shortened vector is a truncated
// record. For an empty vector data() may be null, which then amounts to having no source at all.
bool LoadFromBuffer(TRSBitmap& b, const Bytes& rec) {
    return LoadRAWFromBufferOrStream(b, rec.data(), static_cast<int64_t>(rec.size()), nullptr);
}

// The 3 x 2 rs24RGB fixture with distinct display values.
void MakeFixture(TRSBitmap& b) {
    // A failed ASSERT returns from this helper only; the calling test carries on unless it checks
    // for itself.
    ASSERT_TRUE(b.Allocate(3, 2, TRSPixelFormat::rs24RGB));
    uint8_t v = 1;
    for (int y = 0; y < 2; ++y) {
        auto* row = static_cast<uint8_t*>(b.GetScanLine(y));
        // Nine bytes are the three 3-byte pixels of a row; the values run 1 to 9 and then 10 to
        // 18. The three padding bytes up to the 12-byte row length aren't written here, yet the
        // expected record has them as 0, so the layout tests rely on Allocate leaving them zero.
        for (int i = 0; i < 9; ++i)
            row[i] = v++;
    }
    b.SetBlackValue(1.5);  // 0x3FF8000000000000
    b.SetWhiteValue(-2.0); // 0xC000000000000000
    const int32_t offsets[4] = {1, -2, 3, -4};
    for (int i = 0; i < 4; ++i)
        b.SetChannelOffset(i, offsets[i]);
    b.SetEnableChannelOffset(true);
    b.SetContrast(-7);
}

// The record of the fixture up to and including the rows.
Bytes FixtureHeadAndRows() {
    // Built by hand rather than with the writer under test. Without a palette the fields sit at
    // fixed offsets that later tests patch directly: version 12, palette count 16, width 20,
    // height 24, format 28, Full 29, EnableChannelOffset 66, alignment 71, rows from 75. The 24
    // row bytes end at 99, where the alpha flag follows. A change to the field order here must be
    // carried over to those offsets.
    Bytes e;
    AddText(e, "TRSBITMAPRAW");
    Add32(e, 0);    // version
    Add32(e, 0);    // no palette
    Add32(e, 3);    // width
    Add32(e, 2);    // height
    e.push_back(5); // rs24RGB
    e.push_back(0); // Full
    // The fixture never sets this; 256 is what the bitmap reports by itself, even without a
    // palette.
    Add32(e, 256);  // PaletteUsed
    Add64(e, 0x3FF8000000000000ull);
    Add64(e, 0xC000000000000000ull);
    Add32(e, 1);
    Add32(e, static_cast<uint32_t>(-2));
    Add32(e, 3);
    Add32(e, static_cast<uint32_t>(-4));
    e.push_back(1); // EnableChannelOffset
    Add32(e, static_cast<uint32_t>(-7));
    Add32(e, 32); // bit alignment
    uint8_t v = 1;
    for (int y = 0; y < 2; ++y) {
        for (int i = 0; i < 9; ++i)
            e.push_back(v++);
        // 9 data bytes are 72 bits, rounded up to 96 by the 32-bit alignment, which makes 12 bytes
        // a row.
        for (int i = 0; i < 3; ++i)
            e.push_back(0); // row padding
    }
    return e;
}

// Everything the record carries, compared between two bitmaps.
void ExpectSameRawImage(TRSBitmap& a, TRSBitmap& b) {
    // Geometry and format are asserted first because the loops below index both bitmaps with the
    // sizes of a. Origin and Modified are left out on purpose of the comparison: the record
    // doesn't carry the origin, and the round trip test uses a different one on each side.
    ASSERT_EQ(a.Width(), b.Width());
    ASSERT_EQ(a.Height(), b.Height());
    ASSERT_EQ(a.PixelFormat(), b.PixelFormat());
    EXPECT_EQ(a.BitAlignment(), b.BitAlignment());
    EXPECT_EQ(a.Full(), b.Full());
    EXPECT_EQ(a.PaletteUsed(), b.PaletteUsed());
    EXPECT_EQ(a.BlackValue(), b.BlackValue());
    EXPECT_EQ(a.WhiteValue(), b.WhiteValue());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(a.ChannelOffset(i), b.ChannelOffset(i));
    EXPECT_EQ(a.EnableChannelOffset(), b.EnableChannelOffset());
    EXPECT_EQ(a.Contrast(), b.Contrast());
    ASSERT_EQ(a.PaletteLength(), b.PaletteLength());
    for (int i = 0; i < a.PaletteLength(); ++i) {
        EXPECT_EQ(a.GetPalette(i).r, b.GetPalette(i).r);
        EXPECT_EQ(a.GetPalette(i).g, b.GetPalette(i).g);
        EXPECT_EQ(a.GetPalette(i).b, b.GetPalette(i).b);
    }
    // Whole rows are compared, padding included, so equal row lengths are a precondition of the
    // memcmp. Rows are fetched by y through GetScanLine, which lets bitmaps of opposite origin
    // compare equal.
    ASSERT_EQ(a.RowLen64(), b.RowLen64());
    for (int y = 0; y < a.Height(); ++y)
        ASSERT_EQ(0, std::memcmp(a.GetScanLine(y), b.GetScanLine(y), static_cast<size_t>(a.RowLen64())))
            << "row " << y;
    // Both sides must agree before the pointers are used, since AlphaChannelOpt can return null.
    // The alpha rows are compared over Width bytes only, one per pixel, so their padding isn't
    // checked.
    ASSERT_EQ(a.HasAlphaChannel(false), b.HasAlphaChannel(false));
    if (a.HasAlphaChannel(false)) {
        TRSBitmap* aa = a.AlphaChannelOpt();
        TRSBitmap* ba = b.AlphaChannelOpt();
        EXPECT_EQ(aa->Full(), ba->Full());
        for (int y = 0; y < a.Height(); ++y)
            ASSERT_EQ(0, std::memcmp(aa->GetScanLine(y), ba->GetScanLine(y), static_cast<size_t>(a.Width())))
                << "alpha row " << y;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Byte-exact records

TEST(RawStreamLayout, Fixture3x2WithoutAlphaIs100Bytes) {
    TRSBitmap b;
    MakeFixture(b);
    EXPECT_EQ(b.RowLen(), 12);
    // 75 header bytes, 2 rows of 12 and the alpha flag: 75 + 24 + 1 = 100.
    EXPECT_EQ(CalcRAWSize(b), 100);
    Bytes expected = FixtureHeadAndRows();
    expected.push_back(0); // no alpha
    ASSERT_EQ(expected.size(), 100u);
    EXPECT_EQ(SaveToBuffer(b), expected);

    // Five bytes already in the stream show that the record is written from the current position,
    // not from 0, and that the position ends right behind it: 5 + 100 = 105.
    TMemoryStream s;
    const uint8_t lead[5] = {9, 9, 9, 9, 9};
    s.WriteBuffer(lead, 5);
    ASSERT_TRUE(SaveRAWToBufferOrStream(b, nullptr, 0, &s, true));
    ASSERT_EQ(s.Size(), 105);
    EXPECT_EQ(s.Position(), 105);
    const auto* mem = static_cast<const uint8_t*>(s.Memory());
    EXPECT_EQ(Bytes(mem + 5, mem + 105), expected);
}

TEST(RawStreamLayout, Fixture3x2WithAlphaIs109Bytes) {
    TRSBitmap b;
    MakeFixture(b);
    b.SetAlpha(0, 0, 10);
    b.SetAlpha(2, 1, 20);
    b.AlphaChannel()->SetFull(true); // recorded as it stands, whatever the values
    // Rows go out as stored, padding included.
    static_cast<uint8_t*>(b.AlphaChannel()->GetScanLine(0))[3] = 0xA5;
    static_cast<uint8_t*>(b.AlphaChannel()->GetScanLine(1))[3] = 0x5A;
    // The alpha part adds 9 bytes to the 100: two rows of 3 pixels padded to 4, and the channel's
    // own Full byte at the end.
    EXPECT_EQ(CalcRAWSize(b), 109);
    Bytes expected = FixtureHeadAndRows();
    expected.push_back(1);
    // Pixels that SetAlpha didn't touch are 255, so creating the channel must start it opaque. The
    // fourth byte of each row is the padding set above.
    const uint8_t alphaRows[8] = {10, 255, 255, 0xA5, 255, 255, 20, 0x5A};
    expected.insert(expected.end(), alphaRows, alphaRows + 8);
    expected.push_back(1);
    ASSERT_EQ(expected.size(), 109u);
    const Bytes got = SaveToBuffer(b);
    ASSERT_EQ(got.size(), expected.size());
    // Compared byte by byte so that a failure names the offset, which leads straight to the field.
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], expected[i]) << "byte " << i;
}

TEST(RawStreamLayout, PalettedWrites256EntriesInBgrOrder) {
    TRSBitmap b;
    ASSERT_TRUE(b.Allocate(3, 2, TRSPixelFormat::rs8p));
    b.SetPalette(0, TRGB{1, 2, 3}); // b, g, r
    b.SetPalette(255, TRGB{7, 8, 9});
    // PaletteUsed is only a recorded number; it doesn't shorten the palette, and 256 entries of 3
    // bytes are still written.
    b.SetPaletteUsed(17);
    EXPECT_EQ(CalcRAWSize(b), 76 + 768 + 2 * 4);
    const Bytes rec = SaveToBuffer(b);
    ASSERT_EQ(rec.size(), 852u);
    EXPECT_EQ(rec[16], 0);
    EXPECT_EQ(rec[17], 1); // P = 256
    EXPECT_EQ(Bytes(rec.begin() + 20, rec.begin() + 23), (Bytes{1, 2, 3}));
    // Entry 255 starts 255 * 3 = 765 bytes into the palette, which itself starts at 20.
    EXPECT_EQ(Bytes(rec.begin() + 20 + 765, rec.begin() + 20 + 768), (Bytes{7, 8, 9}));
    // The palette moves all later fields by 768. Width and height take 8 bytes, then come format
    // at +8, Full at +9 and PaletteUsed at +10.
    EXPECT_EQ(rec[20 + 768 + 8], 2);   // format rs8p
    EXPECT_EQ(rec[20 + 768 + 10], 17); // PaletteUsed

    TRSBitmap back;
    ASSERT_TRUE(LoadFromBuffer(back, rec));
    ExpectSameRawImage(b, back);
}

TEST(RawStreamLayout, ShortPalettesOfPalettedRecords) {
    // A palette count below 256 fills the first entries of the 256 an rs8p image has; 0
    // keeps the black entries of the allocation.
    TRSBitmap src;
    ASSERT_TRUE(src.Allocate(2, 1, TRSPixelFormat::rs8p));
    for (int i = 0; i < 256; ++i)
        src.SetPalette(i, TRGB{5, 6, 7});
    const Bytes full = SaveToBuffer(src);
    for (int32_t count : {0, 1, 16}) {
        // Each record is spliced together: magic and version (16 bytes), the new count, count
        // entries of 3 bytes, then everything from the width on, taken from behind the full
        // palette at 20 + 768.
        Bytes rec(full.begin(), full.begin() + 16);
        Add32(rec, static_cast<uint32_t>(count));
        for (int i = 0; i < count; ++i) {
            rec.push_back(uint8_t(i));
            rec.push_back(uint8_t(i + 1));
            rec.push_back(uint8_t(i + 2));
        }
        rec.insert(rec.end(), full.begin() + 20 + 768, full.end());
        TRSBitmap dst;
        ASSERT_TRUE(LoadFromBuffer(dst, rec)) << count;
        ASSERT_EQ(dst.PaletteLength(), 256);
        for (int i = 0; i < 256; ++i) {
            const TRGB c = dst.GetPalette(i);
            // With count 16, entry 15 must be {15, 16, 17} and entry 16 black.
            const TRGB want = i < count ? TRGB{uint8_t(i), uint8_t(i + 1), uint8_t(i + 2)} : TRGB{0, 0, 0};
            EXPECT_EQ(c.b, want.b) << count << " entry " << i;
            EXPECT_EQ(c.g, want.g);
            EXPECT_EQ(c.r, want.r);
        }
    }
}

// ---------------------------------------------------------------------------
// Round trips

struct RoundTripCase {
    TRSPixelFormat pf;
    bool file;
    int32_t align;
    bool alpha;
    bool viaStream;
};

class RawStreamRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RawStreamRoundTrip, TopLeftSourceReadsIntoBottomLeftTarget) {
    const RoundTripCase c = GetParam();
    // The seed depends only on format and alignment, so a failing case gives the same pixels when
    // run again.
    std::mt19937 rng(static_cast<uint32_t>(c.pf) * 131u + static_cast<uint32_t>(c.align));
    TRSBitmap src;
    src.SetOrigin(TRSBitmapOrigin::rsboTOPLEFT);
    src.SetBitAlignment(c.align);
    // Seven pixels a row is odd on purpose of padding: at 32-bit alignment an 8-bit row takes 8
    // bytes, and a 1-bit row doesn't end on a byte boundary.
    MakeBitmap(src, 7, 5, c.pf, c.file);
    FillRandom(src, rng);
    src.SetFull(true);
    src.SetContrast(12);
    src.SetBlackValue(0.25);
    // The products wrap modulo 256, for example entry 100 gives 300 - 256 = 44, so the three
    // components of an entry follow different patterns and a swapped order would show.
    if (c.pf == TRSPixelFormat::rs8p)
        for (int i = 0; i < 256; ++i)
            src.SetPalette(i, TRGB{uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)});
    if (c.alpha)
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                src.SetAlpha(x, y, static_cast<uint8_t>(rng()));

    TRSBitmap dst;
    dst.SetOrigin(TRSBitmapOrigin::rsboBOTTOMLEFT);
    // The target starts with another size, format and an alpha channel, so anything the load fails
    // to replace shows up in the comparison.
    ASSERT_TRUE(dst.Allocate(2, 2, TRSPixelFormat::rs8g));
    dst.AlphaChannel(); // an alpha channel the record replaces or removes
    if (c.viaStream) {
        TMemoryStream s;
        ASSERT_TRUE(SaveRAWToBufferOrStream(src, nullptr, 0, &s, true));
        EXPECT_EQ(s.Size(), CalcRAWSize(src));
        // Saving leaves the position at the end and loading reads from the current position, so
        // the stream must be rewound.
        s.SetPosition(0);
        ASSERT_TRUE(LoadRAWFromBufferOrStream(dst, nullptr, 0, &s));
        // The reader must consume exactly the record, or data stored behind it in the same stream
        // would be misread.
        EXPECT_EQ(s.Position(), s.Size());
    } else {
        ASSERT_TRUE(LoadFromBuffer(dst, SaveToBuffer(src)));
    }
    EXPECT_EQ(dst.Origin(), TRSBitmapOrigin::rsboBOTTOMLEFT);
    // A successful load counts as a fresh state, although the target was changed by Allocate and
    // AlphaChannel before.
    EXPECT_FALSE(dst.Modified());
    ExpectSameRawImage(src, dst);
}

// Four cases per format. The path is tied to the alignment: 8 goes through a stream and 32 through
// a buffer, so each format meets both paths without doubling the number of cases.
std::vector<RoundTripCase> RoundTripCases() {
    std::vector<RoundTripCase> v;
    for (TRSPixelFormat pf : kAllFormats)
        for (int32_t align : {8, 32})
            for (bool alpha : {false, true})
                v.push_back({pf, false, align, alpha, align == 8});
    // file storage and wide alignment
    v.push_back({TRSPixelFormat::rs24RGB, true, 32, true, true});
    v.push_back({TRSPixelFormat::rs1g, true, 64, false, false});
    v.push_back({TRSPixelFormat::rs48RGB, false, 128, true, true});
    return v;
}

// The lambda builds the test names, for example one ending in "_File_A32_Alpha_Stream". GoogleTest
// requires them to be unique and made of letters, digits and underscores, so a new field in
// RoundTripCase that tells cases apart must also go into the name.
INSTANTIATE_TEST_SUITE_P(All, RawStreamRoundTrip, ::testing::ValuesIn(RoundTripCases()),
                         [](const ::testing::TestParamInfo<RoundTripCase>& i) {
                             const auto& c = i.param;
                             return FormatName(c.pf) + (c.file ? "_File" : "_Mem") + "_A" +
                                    std::to_string(c.align) + (c.alpha ? "_Alpha" : "") +
                                    (c.viaStream ? "_Stream" : "_Buffer");
                         });

TEST(RawStream, RecordWithoutAlphaRemovesTheAlphaChannel) {
    TRSBitmap src;
    MakeFixture(src);
    const Bytes rec = SaveToBuffer(src);
    TRSBitmap dst;
    ASSERT_TRUE(dst.Allocate(3, 2, TRSPixelFormat::rs24RGB));
    dst.SetAlpha(1, 1, 5);
    ASSERT_TRUE(dst.HasAlphaChannel(false));
    ASSERT_TRUE(LoadFromBuffer(dst, rec));
    EXPECT_FALSE(dst.HasAlphaChannel(false));
}

TEST(RawStream, AlphaBitmapReadsTheImageAndPassesOverTheAlphaRows) {
    TRSBitmap src;
    MakeFixture(src);
    src.SetAlpha(0, 0, 1);
    const Bytes rec = SaveToBuffer(src);
    // An alpha bitmap gets no alpha channel of its own, so the reader has to skip the record's
    // alpha rows. The image itself still replaces the 1 x 1 content.
    auto dst = TRSBitmap::CreateAsAlphaChannel(1, 1, TRSLocation::rsMemory);
    ASSERT_TRUE(LoadFromBuffer(*dst, rec));
    EXPECT_EQ(dst->Width(), 3);
    EXPECT_EQ(dst->AlphaChannelOpt(), nullptr);
    EXPECT_EQ(0, std::memcmp(dst->GetScanLine(1), src.GetScanLine(1), 12));
}

TEST(RawStream, EmptyBitmapRoundTrips) {
    TRSBitmap src;
    const Bytes rec = SaveToBuffer(src);
    // Without palette and rows only the 75 header bytes and the alpha flag remain.
    EXPECT_EQ(rec.size(), 76u);
    TRSBitmap dst;
    MakeFixture(dst);
    ASSERT_TRUE(LoadFromBuffer(dst, rec));
    EXPECT_TRUE(dst.IsEmpty());
    EXPECT_FALSE(dst.HasAlphaChannel(false));
}

TEST(RawStream, AlphaChannelOfAnotherSizeIsWrittenInTheImageGeometry) {
    TRSBitmap src;
    MakeFixture(src);
    auto small = TRSBitmap::CreateAsAlphaChannel(2, 1, TRSLocation::rsMemory);
    static_cast<uint8_t*>(small->GetScanLine(0))[0] = 33;
    small->SetFull(false);
    // Ownership moves into src, so small must not be used after this line.
    src.ReplaceAlphaChannel(std::move(small));
    const Bytes rec = SaveToBuffer(src);
    ASSERT_EQ(rec.size(), 109u);
    // The 2 x 1 channel is laid over the 3 x 2 image: its pixels 33 and 255 fill the start of row
    // 0, pixels it doesn't cover become 255, and the padding is 0. Writing its own rows instead
    // would give a record whose length doesn't fit its width and height.
    EXPECT_EQ(Bytes(rec.begin() + 100, rec.begin() + 108), (Bytes{33, 255, 255, 0, 255, 255, 255, 0}));
    TRSBitmap dst;
    ASSERT_TRUE(LoadFromBuffer(dst, rec));
    EXPECT_EQ(dst.GetAlpha(0, 0), 33);
    EXPECT_EQ(dst.GetAlpha(2, 1), 255);
}

TEST(RawStream, SaveTargets) {
    TRSBitmap b;
    MakeFixture(b);
    // One byte less than the record needs. The size must be checked before the first write, as the
    // untouched 0xEE bytes prove.
    Bytes small(99, 0xEE);
    EXPECT_FALSE(SaveRAWToBufferOrStream(b, small.data(), 99, nullptr, false));
    EXPECT_EQ(small, Bytes(99, 0xEE));
    EXPECT_FALSE(SaveRAWToBufferOrStream(b, nullptr, 0, nullptr, false));
    // The buffer wins over the stream.
    Bytes buf(100);
    TMemoryStream s;
    EXPECT_TRUE(SaveRAWToBufferOrStream(b, buf.data(), 100, &s, true));
    EXPECT_EQ(s.Size(), 0);
    EXPECT_EQ(buf[0], 'T');
}

TEST(RawStream, ReadsFromAStreamThatHandsOutFewBytesAtATime) {
    TRSBitmap src;
    MakeFixture(src);
    src.SetAlpha(1, 0, 77);
    const Bytes rec = SaveToBuffer(src);
    // Three bytes at a time split even the 4-byte fields, so the reader must keep reading until a
    // field is complete and not take a short read for the end. The iterator constructor of
    // std::string keeps the zero bytes in the record.
    TrickleStream s(std::string(rec.begin(), rec.end()), 3);
    TRSBitmap dst;
    ASSERT_TRUE(LoadRAWFromBufferOrStream(dst, nullptr, 0, &s));
    ExpectSameRawImage(src, dst);
}

// ---------------------------------------------------------------------------
// Refused records

namespace {

// A bitmap whose state shows any change made by a refused read.
struct Target {
    TRSBitmap b;
    // Size, format, pixel, alpha and contrast all differ from the fixture record, so even a partly
    // applied load is noticed. Modified is set last, so that it is true whatever the earlier calls
    // did to it.
    Target() {
        b.Allocate(4, 1, TRSPixelFormat::rs8g);
        static_cast<uint8_t*>(b.GetScanLine(0))[2] = 42;
        b.SetAlpha(3, 0, 9);
        b.SetContrast(5);
        b.SetModified(true);
    }
    // Modified isn't checked here because its state depends on how far the read got: a wrong magic
    // leaves it set, a negative version clears it. Tests that care check it themselves.
    void ExpectUnchanged() {
        EXPECT_EQ(b.Width(), 4);
        EXPECT_EQ(b.Height(), 1);
        EXPECT_EQ(b.PixelFormat(), TRSPixelFormat::rs8g);
        EXPECT_EQ(static_cast<uint8_t*>(b.GetScanLine(0))[2], 42);
        EXPECT_EQ(b.GetAlpha(3, 0), 9);
        EXPECT_EQ(b.Contrast(), 5);
    }
};

// 109 bytes long: alpha flag at 99, alpha rows at 100 to 107, alpha Full byte at 108.
Bytes FixtureRecordWithAlpha() {
    TRSBitmap b;
    MakeFixture(b);
    b.SetAlpha(0, 1, 1);
    return SaveToBuffer(b);
}

} // namespace

TEST(RawStreamRefused, AnyWrongMagicByteChangesNothing) {
    const Bytes good = FixtureRecordWithAlpha();
    for (size_t i = 0; i < 12; ++i) {
        Bytes rec = good;
        // Flipping bit 0x20 only changes the case of a letter, 'T' (0x54) to 't' (0x74), so the
        // magic must be compared case-sensitively.
        rec[i] ^= 0x20;
        Target t;
        EXPECT_FALSE(LoadFromBuffer(t.b, rec)) << "byte " << i;
        t.ExpectUnchanged();
        // The magic is checked before Modified is cleared, so a foreign record leaves even this
        // flag alone.
        EXPECT_TRUE(t.b.Modified());
    }
}

TEST(RawStreamRefused, NegativeVersionClearsOnlyModified) {
    Bytes rec = FixtureRecordWithAlpha();
    // Byte 15 is the high byte of the little-endian version, so 0x80 sets the sign bit.
    rec[15] = 0x80;
    Target t;
    EXPECT_FALSE(LoadFromBuffer(t.b, rec));
    t.ExpectUnchanged();
    EXPECT_FALSE(t.b.Modified());

    // A later version is read like version 0.
    rec[15] = 0;
    rec[12] = 3;
    TRSBitmap b;
    EXPECT_TRUE(LoadFromBuffer(b, rec));
}

TEST(RawStreamRefused, EveryTruncationIsRefusedWithoutChange) {
    const Bytes good = FixtureRecordWithAlpha();
    // Runs from the empty record up to 108 bytes, where only the alpha Full byte is missing. The
    // reader therefore can't apply the image before it has seen the whole record, alpha part
    // included.
    for (size_t len = 0; len < good.size(); ++len) {
        const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(len));
        Target fromBuffer;
        EXPECT_FALSE(LoadFromBuffer(fromBuffer.b, cut)) << "length " << len;
        fromBuffer.ExpectUnchanged();

        TrickleStream s(std::string(cut.begin(), cut.end()), 5);
        Target fromStream;
        EXPECT_FALSE(LoadRAWFromBufferOrStream(fromStream.b, nullptr, 0, &s)) << "length " << len;
        fromStream.ExpectUnchanged();
    }
}

// A pipe's record is read before the bitmap is touched, so a short one changes nothing.
TEST(RawStreamRefused, TruncatedPipeLeavesTheBitmapAsItWas) {
    const Bytes good = FixtureRecordWithAlpha();
    // Of the 109 bytes these leave 108 (no alpha Full byte), 105 (inside the second alpha row),
    // 101 (one alpha byte) and 75 (header without rows).
    for (size_t cut : {size_t{1}, size_t{4}, size_t{8}, good.size() - 75}) {
        Bytes rec(good.begin(), good.end() - static_cast<std::ptrdiff_t>(cut));
        PipeStream s(rec, PipeStream::kWhole, false);
        Target t;
        EXPECT_FALSE(LoadRAWFromBufferOrStream(t.b, nullptr, 0, &s)) << "cut " << cut;
        t.ExpectUnchanged();
    }

    // The uncut record loads through the same kind of stream, so the refusals above come from the
    // missing bytes and not from the stream.
    PipeStream whole(FixtureRecordWithAlpha(), PipeStream::kWhole, false);
    TRSBitmap b;
    EXPECT_TRUE(LoadRAWFromBufferOrStream(b, nullptr, 0, &whole));
}

struct LieCase {
    const char* name;
    size_t offset; // into the 3 x 2 fixture record with alpha (no palette)
    Bytes bytes;   // written there
};

TEST(RawStreamRefused, ImpossibleFieldsAreRefusedWithoutChange) {
    // Several cases are plausible numbers that fail only against the 34 bytes left after the
    // header. Width 12 needs 2 rows of 36 bytes, 72 in all; alignment 256 stretches 9 data bytes
    // to 32, so 64 for two rows. The huge case writes nine bytes, covering width, height and
    // format, with both sizes at 2147483647, so the size calculation must cope with products far
    // beyond 32 bits.
    const LieCase cases[] = {
        {"palette count 257", 16, {0x01, 0x01, 0, 0}},
        {"palette count negative", 16, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"width negative", 20, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"height negative", 24, {0xFE, 0xFF, 0xFF, 0xFF}},
        {"format 11", 28, {11}},
        {"format 255", 28, {255}},
        {"rsNull with pixels", 28, {0}},
        {"Full byte 2", 29, {2}},
        {"EnableChannelOffset byte 7", 66, {7}},
        {"alignment 0", 71, {0, 0, 0, 0}},
        {"alignment 12", 71, {12, 0, 0, 0}},
        {"alignment negative", 71, {0xF8, 0xFF, 0xFF, 0xFF}},
        {"alignment 256 needs longer rows", 71, {0, 1, 0, 0}},
        {"width claims more rows", 20, {12, 0, 0, 0}},
        {"huge width and height", 20, {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 8}},
        {"hasAlpha byte 2", 99, {2}},
        {"alpha Full byte 2", 108, {2}},
    };
    const Bytes good = FixtureRecordWithAlpha();
    // The offsets in the table hold only for this exact layout; a different length would mean they
    // patch other fields.
    ASSERT_EQ(good.size(), 109u);
    for (const LieCase& c : cases) {
        Bytes rec = good;
        std::copy(c.bytes.begin(), c.bytes.end(), rec.begin() + static_cast<std::ptrdiff_t>(c.offset));
        Target t;
        EXPECT_FALSE(LoadFromBuffer(t.b, rec)) << c.name;
        t.ExpectUnchanged();

        // The same record again from a stream, where the length isn't passed as an argument, and
        // with a fresh target so the first read can't hide a change made by the second.
        TMemoryStream s;
        s.WriteBuffer(rec.data(), static_cast<int64_t>(rec.size()));
        s.SetPosition(0);
        Target ts;
        EXPECT_FALSE(LoadRAWFromBufferOrStream(ts.b, nullptr, 0, &s)) << c.name << " (stream)";
        ts.ExpectUnchanged();
    }
}

TEST(RawStreamRefused, RecordWithoutAlphaFollowedByMoreBytesIsRead) {
    // Extra bytes after the record (a larger stream) are left unread.
    TRSBitmap src;
    MakeFixture(src);
    Bytes rec = SaveToBuffer(src);
    // Lies right behind the alpha flag, which is 0. The reader must stop there and not demand that
    // the record fill the buffer.
    rec.push_back(0xAB);
    TRSBitmap dst;
    EXPECT_TRUE(LoadFromBuffer(dst, rec));
    ExpectSameRawImage(src, dst);
}

TEST(RawStreamRefused, NoSourceOrNegativeLength) {
    TRSBitmap b;
    EXPECT_FALSE(LoadRAWFromBufferOrStream(b, nullptr, 0, nullptr));
    const Bytes rec = FixtureRecordWithAlpha();
    // A valid pointer doesn't help: the negative length must be refused before it is used as a
    // size.
    EXPECT_FALSE(LoadRAWFromBufferOrStream(b, rec.data(), -1, nullptr));
}
