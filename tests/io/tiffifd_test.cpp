// The TIFF directory reader and writer: chains of classic and BigTIFF directories in both
// byte orders, cycles, impossible counts, every type's value reading, the writer's entry
// forms, and real files cross-checked with tiffdump.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>

#include "file_util.h"
#include "required_tool.h"
#include "rsstreams.h"
#include "rsxclasses.h"
#include "temp_dir.h"
#include "tiff_test_util.h"
#include "tool_runner.h"

using namespace rs;
using namespace rs::test;

namespace {

// The path ends in a slash because the file tests append bare file names to it.
const std::string kTiffData = std::string(RS_TEST_DATA) + "/tiff/";

// A reader set up for a stream built by BuildTiff (header at 0).
struct TReaderOn {
    // The reader goes on reading from this stream after construction, since ReadIFD takes no
    // stream argument, so the stream is owned here next to it. Members are destroyed in reverse
    // order, which lets the reader go before the stream it uses.
    std::unique_ptr<TMemoryStream> s;
    TRSTIFFIFDReader r;
    int64_t first = 0;
    explicit TReaderOn(const std::vector<uint8_t>& bytes) : s(StreamOf(bytes)) {
        // Page -1 names no directory, so this call only parses the header into the reader; its
        // result and the count are dropped. Tests then call ReadIFD themselves with the first
        // offset worked out below.
        int32_t count = 0;
        LoadTIFFIFDChain(*s, count, -1, r, false);
        // First directory offset from the header.
        const bool le = bytes[0] == 'I';
        // The offset is put together by hand, lowest byte first, so that it does not depend on the
        // reader. It is at bytes 4 to 7 in a classic file and 8 to 15 in a BigTIFF. For a classic
        // MM header ending in 00 00 00 08, i = 0 takes byte 7 and gives 8. IsBigTIFF has to be set
        // already, so this must follow the load.
        if (r.IsBigTIFF)
            for (int i = 0; i < 8; ++i)
                first |= int64_t(bytes[static_cast<size_t>(le ? 8 + i : 15 - i)]) << (8 * i);
        else
            for (int i = 0; i < 4; ++i)
                first |= int64_t(bytes[static_cast<size_t>(le ? 4 + i : 7 - i)]) << (8 * i);
    }
};

// A stream of a given size that reads as zeros except where regions are placed; for
// offsets beyond 4 GiB without the memory.
class TSparseStream : public TStream {
  public:
    explicit TSparseStream(int64_t Size) : fSize(Size) {}
    // Regions are keyed by their start offset, so placing a second one at the same offset replaces
    // the first. The bytes are copied, and nothing checks that they lie within the stream's size.
    void Place(int64_t At, const std::vector<uint8_t>& Bytes) { fRegions[At] = Bytes; }
    // The requested window is zeroed first and the parts of regions that overlap it are then
    // copied over. With the position at 20, a region placed at 16 supplies its byte 4 as the first
    // byte of the buffer. Regions are visited by rising start offset, so where two overlap the one
    // that starts later wins.
    int64_t Read(void* Buffer, int64_t Count) override {
        // The count is cut to what is left before the end, and the outer max turns a position
        // beyond the end, where the difference is negative, into a read of 0 bytes.
        const int64_t n = std::max<int64_t>(0, std::min(Count, fSize - fPos));
        auto* out = static_cast<uint8_t*>(Buffer);
        std::memset(out, 0, static_cast<size_t>(n));
        for (const auto& [at, bytes] : fRegions)
            for (size_t i = 0; i < bytes.size(); ++i) {
                const int64_t p = at + static_cast<int64_t>(i);
                if (p >= fPos && p < fPos + n)
                    out[p - fPos] = bytes[i];
            }
        fPos += n;
        fBytesRead += n;
        return n;
    }
    // Reports that nothing was written and leaves the position alone; contents come from Place
    // only.
    int64_t Write(const void*, int64_t) override { return 0; }
    // The position is not clamped to the stream: seeking past the end succeeds, and the next Read
    // then returns 0. An offset from the end is added to the size, so it has to be negative to
    // land on data.
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
        if (Origin == TSeekOrigin::soBeginning)
            fPos = Offset;
        else if (Origin == TSeekOrigin::soCurrent)
            fPos += Offset;
        else
            fPos = fSize + Offset;
        return fPos;
    }
    // Counts the bytes handed out by Read, filler zeros included, which lets a test put a bound on
    // how much of a huge stream was touched.
    int64_t BytesRead() const { return fBytesRead; }

  private:
    int64_t fSize;
    int64_t fPos = 0;
    int64_t fBytesRead = 0;
    std::map<int64_t, std::vector<uint8_t>> fRegions;
};

TTestDir Dir(std::vector<TTestEntry> e) {
    return TTestDir{std::move(e)};
}

} // namespace

// ---------------------------------------------------------------------------
// Small routines

TEST(TiffIfdHelpers, DataTypeSizes) {
    // Twenty expectations: indices 0 to 18 are type numbers, and 19 is the first number past the
    // table. Both 0 and 19 must give size 0, as must the negative and the largest 16-bit value
    // checked after the loop.
    const int32_t expected[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 1, 1, 8, 8, 8, 0};
    for (int32_t t = 0; t < 20; ++t)
        EXPECT_EQ(TIFFDataTypeSize(t), expected[t]) << t;
    EXPECT_EQ(TIFFDataTypeSize(-1), 0);
    EXPECT_EQ(TIFFDataTypeSize(65535), 0);
}

TEST(TiffIfdHelpers, SwapsAndSwappedReads) {
    EXPECT_EQ(SwapWordIf(0x1234, true), 0x3412);
    EXPECT_EQ(SwapWordIf(0x1234, false), 0x1234);
    EXPECT_EQ(SwapDWordIf(0x12345678u, true), 0x78563412u);
    EXPECT_EQ(SwapQWordIf(0x0102030405060708LL, true), 0x0807060504030201LL);
    EXPECT_EQ(SwapQWordIf(-2, false), -2);

    // Reads move the position on, so the two word reads take different bytes: 1, 2 without a swap
    // give 0x0201, and 3, 4 with a swap give 0x0304. The wider reads start again at 0.
    auto s = StreamOf({1, 2, 3, 4, 5, 6, 7, 8, 9});
    EXPECT_EQ(ReadWordSwapped(*s, false), 0x0201);
    EXPECT_EQ(ReadWordSwapped(*s, true), 0x0304);
    s->SetPosition(0);
    EXPECT_EQ(ReadDWordSwapped(*s, true), 0x01020304u);
    s->SetPosition(0);
    // This takes eight of the nine bytes and so sets up the two short reads that follow: the first
    // finds one byte left, the second none.
    EXPECT_EQ(ReadQWordSwapped(*s, false), 0x0807060504030201LL);
    // A short read gives zeros for the missing bytes, not what the variable held.
    EXPECT_EQ(ReadDWordSwapped(*s, false), 0x09u);
    EXPECT_EQ(ReadWordSwapped(*s, true), 0);
}

TEST(TiffIfdHelpers, AlignStreamToWord) {
    TMemoryStream s;
    s.WriteBuffer("1234567", 7);
    bool aborting = false;
    // Position 7 is odd, so one zero byte is appended and the new position 8 is returned. The
    // second call finds an even position and must not add anything, which is why the size is
    // checked again.
    EXPECT_EQ(AlignStreamToWord(s, aborting), 8);
    EXPECT_EQ(s.Size(), 8);
    EXPECT_EQ(static_cast<const uint8_t*>(s.Memory())[7], 0);
    EXPECT_EQ(AlignStreamToWord(s, aborting), 8);
    EXPECT_EQ(s.Size(), 8);
    EXPECT_FALSE(aborting);

    // A two-byte stream standing at position 1 needs a padding byte that it does not accept. The
    // result is still the rounded-up position 2, so a caller learns of the failure only from the
    // flag, which was false until this call.
    TRSMemStream ro("ab", 2);
    ro.SetPosition(1);
    EXPECT_EQ(AlignStreamToWord(ro, aborting), 2);
    EXPECT_TRUE(aborting); // the zero byte could not be written

    TMemoryStream t;
    // The line ending is CR LF whatever the platform, hence four bytes for "ab" before the single
    // byte 7.
    WriteLineToStream(t, "ab");
    WriteByteToStream(t, 7);
    const auto b = BytesOf(t);
    EXPECT_EQ(b, (std::vector<uint8_t>{'a', 'b', '\r', '\n', 7}));
}

// ---------------------------------------------------------------------------
// Directory chains

struct TLayout {
    // The order of the two members matters: the parameterized tests unpack them by position with
    // auto [le, big], and the value lists below fill them by position too.
    bool le;
    bool big;
};

class TiffIfdChain : public ::testing::TestWithParam<TLayout> {};

// Three non-empty directories with an empty one between the first two: two counts... the
// empty directory is skipped, every other is counted and loadable by its index.
TEST_P(TiffIfdChain, WalksCountsAndLoadsEachDirectory) {
    const auto [le, big] = GetParam();
    TOrder o{le};
    // The empty directory is second in the file, so file directories 0, 2 and 3 become pages 0, 1
    // and 2. That is why page 1 below has the width 11. The four SHORTs of tag 258 take 8 bytes,
    // which are out of line in a classic file and inside the entry in a BigTIFF. The string needs
    // its explicit length, because a plain literal would end at the NUL.
    std::vector<TTestDir> dirs = {
        Dir({Ent(o, 256, 3, {70}), Ent(o, 257, 4, {46}), Bytes(305, 2, std::string("first page\0", 11))}),
        Dir({}),
        Dir({Ent(o, 256, 3, {11}), Ent(o, 258, 3, {8, 8, 8, 8})}),
        Dir({Ent(o, 256, 3, {12}), Ent(o, 273, big ? 16 : 4, {100, 200, 300})}),
    };
    TReaderOn t(BuildTiff(le, big, dirs));
    EXPECT_EQ(t.r.IsBigTIFF, big);
    EXPECT_EQ(t.r.DataPosSize, big ? 8 : 4);
    EXPECT_EQ(t.r.LittleEndian, le);

    // Asking for page -1 walks the whole chain and loads nothing, so the call returns false
    // although the count is valid. The result says whether a directory was loaded, not whether the
    // chain is good.
    int32_t count = 0;
    EXPECT_FALSE(t.r.ReadIFD(-1, t.first, count));
    EXPECT_EQ(count, 3);

    // The count is again 3 after loading page 0: the walk goes on to the end of the chain after
    // the wanted directory has been found.
    ASSERT_TRUE(t.r.ReadIFD(0, t.first, count));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(t.r.NumTags, 3);
    EXPECT_EQ(t.r.ReadInteger(256, 0, -1), 70);
    EXPECT_EQ(t.r.ReadInteger(257, 0, -1), 46);
    EXPECT_EQ(t.r.ReadString(305, true), "first page");
    // With false the string keeps every counted byte, here 11 with the NUL; with true it ends
    // before the first NUL.
    EXPECT_EQ(t.r.ReadString(305, false), std::string("first page\0", 11));
    EXPECT_EQ(t.r.ReadInteger(999, 0, -7), -7);

    ASSERT_TRUE(t.r.ReadIFD(1, t.first, count));
    EXPECT_EQ(t.r.ReadInteger(256, 0, -1), 11);
    std::vector<int64_t> bps;
    EXPECT_EQ(t.r.ReadArrayIntegers(bps, 258), 4);
    EXPECT_EQ(bps, (std::vector<int64_t>{8, 8, 8, 8}));

    ASSERT_TRUE(t.r.ReadIFD(2, t.first, count));
    EXPECT_EQ(t.r.ReadInteger(256, 0, -1), 12);
    std::vector<int64_t> offs;
    EXPECT_EQ(t.r.ReadArrayIntegers(offs, 273), 3);
    EXPECT_EQ(offs, (std::vector<int64_t>{100, 200, 300}));
    EXPECT_EQ(t.r.GetItem(t.r.FindTAG(273), 2), 300);
    EXPECT_EQ(t.r.GetItem(t.r.FindTAG(273), 3), 0); // beyond the count

    // Page 3 is one past the last. The failed load must also drop the directory that was loaded
    // before, or a caller who ignores the result would read page 2's tags as page 3's.
    EXPECT_FALSE(t.r.ReadIFD(3, t.first, count));
    EXPECT_EQ(t.r.NumTags, 0);
    EXPECT_EQ(t.r.FindTAG(256), -1);
}

// a -> b -> a and a self-loop end the walk; each directory is counted once.
TEST_P(TiffIfdChain, CyclesEnd) {
    const auto [le, big] = GetParam();
    TOrder o{le};
    std::vector<TTestDir> dirs = {Dir({Ent(o, 256, 3, {1})}), Dir({Ent(o, 256, 3, {2})}),
                                  Dir({Ent(o, 256, 3, {3})})};
    // Each next list holds the successor of directories 0, 1 and 2, with -1 for the end. For {1,
    // 2, 1} the walk goes 0, 1, 2 and then meets 1 again, so three are counted.
    struct {
        std::vector<int> next;
        int32_t expected;
    } cases[] = {
        {{1, 0, -1}, 2},  // a -> b -> a (c unreachable)
        {{0, -1, -1}, 1}, // a -> a
        {{1, 2, 0}, 3},   // back to the first from the last
        {{1, 2, 2}, 3},   // the last points at itself
        {{1, 2, 1}, 3},   // the last points into the middle
    };
    for (const auto& c : cases) {
        TReaderOn t(BuildTiff(le, big, dirs, c.next));
        // An impossible start value shows that the count is written even though the call returns
        // false.
        int32_t count = -5;
        EXPECT_FALSE(t.r.ReadIFD(-1, t.first, count));
        EXPECT_EQ(count, c.expected);
        // Directory i holds the value i + 1 and the walks visit the directories in index order, so
        // the last page must read back as the expected count. For {1, 0, -1} that is page 1, whose
        // value is 2.
        ASSERT_TRUE(t.r.ReadIFD(c.expected - 1, t.first, count));
        EXPECT_EQ(t.r.ReadInteger(256, 0, 0), c.expected);
    }
}

// Next offsets below 8 or outside the stream end the chain; so does a directory whose
// entries end at the end of the stream (it is loaded when asked for, but not counted).
TEST_P(TiffIfdChain, OffsetsOutsideEnd) {
    const auto [le, big] = GetParam();
    TOrder o{le};
    std::vector<uint64_t> offs;
    auto bytes = BuildTiff(le, big, {Dir({Ent(o, 256, 3, {1})}), Dir({Ent(o, 256, 3, {2})})}, {}, &offs);
    // The next-directory field follows the entry count and the single entry: 2 + 12 = 14 bytes
    // after the directory's start in a classic file, 8 + 20 = 28 in a BigTIFF. With the first
    // directory at 8, a classic file has the field at 22.
    const size_t nextOfFirst = offs[0] + (big ? 8 : 2) + (big ? 20 : 12);
    // The offsets are one inside the header, the first byte past the end, one further out, and the
    // largest positive 64-bit number. Set writes only the low four bytes in a classic file, so
    // there the last one becomes 0xFFFFFFFF.
    for (uint64_t bad :
         {uint64_t(4), uint64_t(bytes.size()), uint64_t(bytes.size()) + 100, ~uint64_t(0) >> 1}) {
        auto b = bytes;
        o.Set(b, nextOfFirst, bad, big ? 8 : 4);
        TReaderOn t(b);
        int32_t count = 0;
        EXPECT_FALSE(t.r.ReadIFD(1, t.first, count)) << bad;
        EXPECT_EQ(count, 1) << bad;
    }
    // Cut right after the second directory's entries: it is read but not counted.
    auto cut = bytes;
    // The count and the entry stay, and only the next-directory field is cut off. In a classic
    // file the second directory starts at 26, so the stream ends at 40 instead of 44.
    cut.resize(offs[1] + (big ? 8 : 2) + (big ? 20 : 12));
    TReaderOn t(cut);
    int32_t count = 0;
    EXPECT_TRUE(t.r.ReadIFD(1, t.first, count));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(t.r.ReadInteger(256, 0, 0), 2);
}

// Entry counts that the stream cannot hold fail without allocating for them.
TEST_P(TiffIfdChain, ImpossibleEntryCountsFailCleanly) {
    const auto [le, big] = GetParam();
    TOrder o{le};
    std::vector<uint64_t> offs;
    auto bytes = BuildTiff(le, big, {Dir({Ent(o, 256, 3, {1})})}, {}, &offs);
    // The stream holds one entry, so even 2 is too many: a classic file is 26 bytes long, and two
    // entries from offset 10 would end at 34. In a BigTIFF, 1 << 40 entries of 20 bytes would need
    // terabytes, and the all-ones count is -1 when taken as a signed number, so a plain "greater
    // than" check on it would not be enough.
    for (uint64_t n : {uint64_t(2), uint64_t(0xFFFF), big ? uint64_t(1) << 40 : uint64_t(0x8000),
                       big ? ~uint64_t(0) : uint64_t(0xFFFE)}) {
        auto b = bytes;
        o.Set(b, offs[0], n, big ? 8 : 2);
        TReaderOn t(b);
        int32_t count = 0;
        EXPECT_FALSE(t.r.ReadIFD(0, t.first, count)) << n;
        EXPECT_EQ(count, 0);
        // Classic and BigTIFF directories are kept in separate tables, and both have to be empty
        // after a failure.
        EXPECT_TRUE(t.r.IFD.empty() && t.r.BigIFD.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, TiffIfdChain,
                         ::testing::Values(TLayout{true, false}, TLayout{false, false}, TLayout{true, true},
                                           TLayout{false, true}),
                         [](const auto& info) {
                             // Gives the suffixes IIClassic, MMClassic, IIBig and MMBig.
                             // GoogleTest needs them to be unique and made of letters, digits and
                             // underscores.
                             return std::string(info.param.le ? "II" : "MM") +
                                    (info.param.big ? "Big" : "Classic");
                         });

// BigTIFF offsets that agree in their low 32 bits are different directories: a chain whose
// second directory lies 4 GiB after the first is walked to its end.
TEST(TiffIfdChainBig, OffsetsDifferingAbove32BitsAreDistinct) {
    // The low 32 bits of this offset are 16, exactly the offset of the first directory. A walk
    // that remembered visited offsets in 32 bits would take the second directory for the first and
    // stop with a count of 1.
    const int64_t far = (int64_t(1) << 32) + 16;
    TSparseStream s(far + 4096);
    TOrder o{true};
    std::vector<uint8_t> head = {'I', 'I', 43, 0, 8, 0, 0, 0};
    o.Put(head, 16, 8);
    s.Place(0, head);
    // One directory with a single inline SHORT: 8 bytes of count, a 20-byte entry and 8 bytes of
    // next offset, 36 in all. The one at 16 thus ends at 52, clear of the third at 80. Writing the
    // value as 8 little-endian bytes puts the SHORT first and pads the rest of the field with
    // zeros.
    auto dir = [&](uint16_t value, int64_t next) {
        std::vector<uint8_t> d;
        o.Put(d, 1, 8);
        o.Put(d, 256, 2);
        o.Put(d, 3, 2);
        o.Put(d, 1, 8);
        o.Put(d, value, 8);
        o.Put(d, static_cast<uint64_t>(next), 8);
        return d;
    };
    s.Place(16, dir(1, far));
    s.Place(far, dir(2, 16 + 64)); // then a third one, right after the first
    s.Place(16 + 64, dir(3, far)); // which points back to the second: the end
    TRSTIFFIFDReader r;
    s.SetPosition(0);
    int32_t count = 0;
    // The walk is 16, far, 80 and then far again, which has been seen, so three are counted. Page
    // 1 is the one beyond 4 GiB, and its value 2 shows that the data really came from there.
    ASSERT_TRUE(LoadTIFFIFDChain(s, count, 1, r, false));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(r.ReadInteger(256, 0, 0), 2);
    // Only the headers and the three directories were read.
    EXPECT_LT(s.BytesRead(), 4096);
}

// A chain of thousands of directories: each is counted once and the last can be loaded.
TEST(TiffIfdChainBig, LongChains) {
    TOrder o{false};
    std::vector<TTestDir> dirs;
    // Both values are inline, so a directory takes 2 + 2 * 12 + 4 = 30 bytes and directory i
    // starts at 8 + 30 * i; the last one is at 59978. Each holds its own index, so the value read
    // back tells which one was loaded.
    for (int i = 0; i < 2000; ++i)
        dirs.push_back(Dir({Ent(o, 256, 3, {static_cast<uint64_t>(i)}), Ent(o, 257, 3, {1})}));
    TReaderOn t(BuildTiff(false, false, dirs));
    int32_t count = 0;
    ASSERT_TRUE(t.r.ReadIFD(1999, t.first, count));
    EXPECT_EQ(count, 2000);
    EXPECT_EQ(t.r.ReadInteger(256, 0, -1), 1999);
}

// ---------------------------------------------------------------------------
// Value reading

namespace {

struct TValueCase {
    const char* name;
    uint16_t type;
    std::vector<uint64_t> raw; // elements (rationals: numerator, denominator pairs)
    // Index of the element to read, counted in values and not in raw numbers: index 1 of {1, 2, 3,
    // 4} as rationals is 3/4.
    int64_t idx;
    // The integer reading depends on the type. A RATIONAL is divided and truncated, 7/2 giving 3,
    // or gives its numerator when the denominator is 0. FLOAT and DOUBLE give their bit pattern.
    // An SRATIONAL gives its raw 64 bits, numerator in the low half and denominator in the high
    // half.
    int64_t integer;  // ReadInteger
    double rational;  // ReadRational
    // Differs from the signed reading only for the negative SRATIONAL: the numerator 0xFFFFFFF9 is
    // -7 when signed, giving -3.5, and 4294967289 when unsigned.
    double urational; // ReadURational
};

} // namespace

class TiffIfdValues : public ::testing::TestWithParam<TLayout> {};

TEST_P(TiffIfdValues, EachTypeInBothPlaces) {
    const auto [le, big] = GetParam();
    TOrder o{le};
    const TValueCase cases[] = {
        {"byte", 1, {200}, 0, 200, 200, 200},
        {"sbyte", 6, {0xFE}, 0, -2, -2, -2},
        {"undefined", 7, {0x81, 0x7F}, 1, 0x7F, 0x7F, 0x7F},
        {"short", 3, {65535}, 0, 65535, 65535, 65535},
        {"short pair second", 3, {3, 4}, 1, 4, 4, 4},
        {"sshort", 8, {0xFFFE}, 0, -2, -2, -2},
        {"long high bit", 4, {0x80000000u}, 0, 2147483648LL, 2147483648.0, 2147483648.0},
        {"slong", 9, {0xFFFFFFFBu}, 0, -5, -5, -5},
        {"ifd", 13, {0x80000001u}, 0, 0x80000001LL, 2147483649.0, 2147483649.0},
        {"rational", 5, {7, 2}, 0, 3, 3.5, 3.5},
        {"rational den 0", 5, {9, 0}, 0, 9, 9, 9},
        {"rational second", 5, {1, 2, 3, 4}, 1, 0, 0.75, 0.75},
        {"srational negative",
         10,
         {0xFFFFFFF9u, 2},
         0,
         int64_t((uint64_t(2) << 32) | 0xFFFFFFF9u),
         -3.5,
         4294967289.0 / 2},
        {"float", 11, {0x3FC00000u}, 0, 0x3FC00000, 1.5, 1.5},
        {"double", 12, {0x4004000000000000ull}, 0, 0x4004000000000000LL, 2.5, 2.5},
        {"long8", 16, {0x123456789ull}, 0, 0x123456789LL, double(0x123456789LL), double(0x123456789LL)},
        {"slong8", 17, {~uint64_t(0)}, 0, -1, -1, -1},
        {"beyond count", 3, {5}, 1, 0, 0, 0},
        {"short array", 3, {1, 2, 3, 4, 5, 6}, 5, 6, 6, 6},
    };
    // The place of a value follows from its size. One SHORT is inside the entry in both layouts, a
    // rational's 8 bytes only in a BigTIFF, and six SHORTs, 12 bytes, in neither. The 64-bit
    // integer types are run in classic files as well, so the reader has to accept them there.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each value inline when it fits the value field, else out of line.
        TReaderOn t(
            BuildTiff(le, big, {Dir({Ent(o, 700, c.type, c.raw), Bytes(701, 7, std::string(40, 'x'))})}));
        int32_t count = 0;
        ASSERT_TRUE(t.r.ReadIFD(0, t.first, count));
        // The default -99 stands for a missing tag only. Tag 700 is present in each case, so the
        // index beyond the count must give 0 and not -99.
        EXPECT_EQ(t.r.ReadInteger(700, c.idx, -99), c.integer);
        EXPECT_DOUBLE_EQ(t.r.ReadRational(700, static_cast<int32_t>(c.idx), -99), c.rational);
        EXPECT_DOUBLE_EQ(t.r.ReadURational(700, static_cast<int32_t>(c.idx), -99), c.urational);
    }
}

// Values that fit the value field of a BigTIFF (up to 8 bytes) but not a classic one are
// served from the field; bigger ones from the stream.
TEST_P(TiffIfdValues, ArraysAndRationalsAcrossTheFieldSize) {
    const auto [le, big] = GetParam();
    TOrder o{le};
    // Tag 300 takes 4 bytes and is inline in both layouts. Tags 301, 302 and 304 take 6, 8 and 8
    // bytes and are inline only in a BigTIFF. Tag 303 takes 16 bytes, out of line in both. The
    // cast of -1 gives the two's complement bits that a signed numerator is stored as.
    TReaderOn t(BuildTiff(le, big,
                          {Dir({Ent(o, 300, 3, {10, 20}), Ent(o, 301, 3, {1, 2, 3}), Ent(o, 302, 4, {7, 8}),
                                Ent(o, 303, 5, {1, 3, 2, 3}), Ent(o, 304, 10, {uint32_t(-1), 4})})}));
    int32_t count = 0;
    ASSERT_TRUE(t.r.ReadIFD(0, t.first, count));
    std::vector<int64_t> a;
    EXPECT_EQ(t.r.ReadArrayIntegers(a, 300), 2);
    EXPECT_EQ(a, (std::vector<int64_t>{10, 20}));
    EXPECT_EQ(t.r.ReadArrayIntegers(a, 301), 3);
    EXPECT_EQ(a, (std::vector<int64_t>{1, 2, 3}));
    EXPECT_EQ(t.r.ReadArrayIntegers(a, 302), 2);
    EXPECT_EQ(a, (std::vector<int64_t>{7, 8}));
    EXPECT_DOUBLE_EQ(t.r.ReadRational(303, 1, 0), 2.0 / 3);
    EXPECT_DOUBLE_EQ(t.r.ReadRational(304, 0, 0), -0.25);
    EXPECT_EQ(t.r.GetDataLengthInBytes(t.r.FindTAG(303)), 16);
    // The vector is filled beforehand so that a reader that clears its output for a missing tag
    // would be noticed. Callers can therefore preset a default and need not look at the result.
    a = {42};
    EXPECT_EQ(t.r.ReadArrayIntegers(a, 999), 0);
    EXPECT_EQ(a, (std::vector<int64_t>{42})); // untouched when absent
}

TEST_P(TiffIfdValues, StringsAndBlobs) {
    const auto [le, big] = GetParam();
    TOrder o{le};
    // XP text: "Hé" as UTF-16LE plus its terminator, and some padding after it.
    std::string wide("H\0\xE9\0\0\0\0\0", 8);
    TReaderOn t(BuildTiff(
        le, big,
        {Dir({Bytes(270, 2, std::string("abc\0", 4)), Bytes(271, 2, "abcd"),
              Bytes(272, 2, std::string("ab\0c\0\0", 6)), Bytes(305, 2, "no terminator here"),
              Bytes(40091, 1, wide), Bytes(40092, 1, std::string("A\0\0\0", 4)),
              Bytes(700, 1, "xmp packet bytes"), Bytes(701, 7, "ab"), Ent(o, 702, 3, {0x4142, 0x43})})}));
    // The expected strings are the same for all four layouts. The XP tags have type BYTE, so the
    // file's byte order does not apply to them and their text is little-endian in MM files too.
    int32_t count = 0;
    ASSERT_TRUE(t.r.ReadIFD(0, t.first, count));
    EXPECT_EQ(t.r.ReadString(270, true), "abc");
    EXPECT_EQ(t.r.ReadString(271, true), "abcd");
    EXPECT_EQ(t.r.ReadString(272, true), "ab");
    EXPECT_EQ(t.r.ReadString(272, false), std::string("ab\0c\0\0", 6));
    EXPECT_EQ(t.r.ReadString(305, true), "no terminator here");
    EXPECT_EQ(t.r.ReadString(702, false), std::string("\x42\x43")); // low bytes of the elements
    // The second UTF-16 unit, 0x00E9, comes back as the two UTF-8 bytes C3 A9, and the zero units
    // after it are dropped.
    EXPECT_EQ(t.r.ReadWideString(40091), "H\xC3\xA9");
    EXPECT_EQ(t.r.ReadWideString(40092), "A");
    EXPECT_EQ(t.r.ReadString(999, true), "");
    EXPECT_EQ(t.r.ReadWideString(999), "");

    const TRSArrayOfByte xmp = t.r.ReadRawDataAsArrayOfByte(700);
    EXPECT_EQ(std::string(xmp.begin(), xmp.end()), "xmp packet bytes");
    auto raw = t.r.ReadRawData(700);
    ASSERT_TRUE(raw.has_value());
    EXPECT_EQ(raw->size(), 16u);
    // A blob that fits the value field is served from it.
    auto small = t.r.ReadRawData(701);
    ASSERT_TRUE(small.has_value());
    EXPECT_EQ(std::string(small->begin(), small->end()), "ab");
    // The optional tells a missing tag from an empty value. The array form returns an empty array
    // here, so its callers cannot tell the two apart.
    EXPECT_FALSE(t.r.ReadRawData(999).has_value());
    EXPECT_TRUE(t.r.ReadRawDataAsArrayOfByte(999).empty());
}

// Counts and offsets that point outside the stream give the defaults, and never allocate
// what they announce.
TEST_P(TiffIfdValues, CountsAndOffsetsBeyondTheStream) {
    const auto [le, big] = GetParam();
    // Builds an entry that announces data which is not there: the offset is written as given and
    // no bytes are added to the stream.
    auto lie = [&](uint16_t tag, uint16_t type, uint64_t count, uint64_t offset) {
        TTestEntry e;
        e.tag = tag;
        e.type = type;
        e.count = count;
        e.forceOffset = true;
        e.offset = offset;
        return e;
    };
    // This is the largest count the entry's field can hold. The entries that use it point to
    // offset 16, inside the stream, so only the count is wrong; tags 701 and 279 have modest
    // counts but offsets past the end.
    const uint64_t maxCount = big ? ~uint64_t(0) : 0xFFFFFFFFu;
    TReaderOn t(
        BuildTiff(le, big,
                  {Dir({lie(273, 4, maxCount, 16), lie(700, 1, maxCount, 16), lie(270, 2, maxCount, 16),
                        lie(40091, 1, maxCount, 16), lie(701, 7, 100, 1u << 30), lie(279, 16, 3, 4000)})}));
    int32_t count = 0;
    ASSERT_TRUE(t.r.ReadIFD(0, t.first, count));
    std::vector<int64_t> a;
    EXPECT_EQ(t.r.ReadArrayIntegers(a, 273), 0);
    EXPECT_EQ(t.r.ReadArrayIntegers(a, 279), 0);
    EXPECT_TRUE(a.empty());
    EXPECT_TRUE(t.r.ReadRawDataAsArrayOfByte(700).empty());
    EXPECT_FALSE(t.r.ReadRawData(700).has_value());
    EXPECT_FALSE(t.r.ReadRawData(701).has_value());
    EXPECT_TRUE(t.r.ReadRawDataAsArrayOfByte(701).empty());
    EXPECT_EQ(t.r.ReadString(270, false), "");
    EXPECT_EQ(t.r.ReadWideString(40091), "");
    // The element would be at 16 + 4 * 2^20 = 4194320. Reading a single item has its own bound
    // against the stream and gives 0 there, although the index is below the announced count.
    EXPECT_EQ(t.r.GetItem(t.r.FindTAG(273), int64_t(1) << 20), 0); // element past the stream's end
    EXPECT_EQ(t.r.GetItem(t.r.FindTAG(279), 0), 0);
    // Length is computed from the count alone, without regard to the stream. In a classic file
    // 0xFFFFFFFF * 4 needs more than 32 bits, and in a BigTIFF the product exceeds 64 bits and is
    // held at INT64_MAX instead of wrapping round to a small number.
    EXPECT_EQ(t.r.GetDataLengthInBytes(t.r.FindTAG(273)), big ? INT64_MAX : int64_t(0xFFFFFFFFu) * 4);
}

INSTANTIATE_TEST_SUITE_P(Layouts, TiffIfdValues,
                         ::testing::Values(TLayout{true, false}, TLayout{false, false}, TLayout{true, true},
                                           TLayout{false, true}),
                         [](const auto& info) {
                             return std::string(info.param.le ? "II" : "MM") +
                                    (info.param.big ? "Big" : "Classic");
                         });

TEST(TiffIfdReader, AssignCopiesTheTable) {
    TOrder o{false};
    TReaderOn t(BuildTiff(false, false, {Dir({Ent(o, 256, 3, {5}), Ent(o, 257, 3, {6})})}));
    int32_t count = 0;
    ASSERT_TRUE(t.r.ReadIFD(0, t.first, count));
    TRSTIFFIFDReader copy;
    // The source is cleared right after the copy, so the later checks pass only if the copy has a
    // table of its own. The byte order has to come along with it, since it governs how values are
    // decoded.
    copy.Assign(t.r);
    t.r.Clear();
    EXPECT_EQ(t.r.FindTAG(256), -1);
    EXPECT_EQ(copy.NumTags, 2);
    EXPECT_FALSE(copy.LittleEndian);
    EXPECT_EQ(copy.ReadInteger(257, 0, 0), 6);
}

// ---------------------------------------------------------------------------
// Writer

TEST(TiffIfdWriter, EntryForms) {
    TMemoryStream s;
    s.WriteBuffer("II*\0\0\0\0\0\x01", 9); // odd length: the first value is aligned
    bool aborting = false;
    TRSTIFFIFDWriter w;
    // Values of at most four bytes go into the entry and leave the stream alone, so this string
    // writes nothing there. Tag 271 is the first to need the stream: position 9 is padded to 10,
    // the offset checked below.
    w.WriteString(s, 270, "abcd", aborting);
    w.WriteString(s, 271, "abcde", aborting);
    w.WriteString(s, 272, "", aborting);
    w.WriteWideString(s, 40091, "A", aborting);
    w.WriteWideString(s, 40092, "Ab", aborting);
    w.WriteMultiShort(s, 258, std::vector<uint16_t>{8}, aborting);
    w.WriteMultiShort(s, 259, std::vector<uint16_t>{1, 2}, aborting);
    w.WriteMultiShort(s, 260, std::vector<uint16_t>{1, 2, 3}, aborting);
    w.WriteMultiLongEx(s, 273, std::vector<uint32_t>{77}, aborting);
    w.WriteArrayOfByte(s, 700, 1, std::vector<uint8_t>{1, 2}, aborting);
    w.WriteSingleRational(s, 282, 2.5, aborting);
    w.WriteMultiRational(s, 318, std::vector<double>{0.3127, 0.329}, aborting);
    w.WriteSingleShort(274, 0x12345);
    w.WriteSingleLong(275, 0xDEADBEEF);
    w.WriteSingleByte(276, 9);
    w.WriteMiniByteString(277, "xy");
    ASSERT_FALSE(aborting);

    // Returns a pointer into the writer's item list, or null when the tag was not written. The
    // pointer is good only while the list stays as it is, so it is looked up anew for each check
    // and not used after WriteIFD.
    auto find = [&](uint16_t tag) -> const TTIFFTAG* {
        for (const auto& t : w.Items)
            if (t.IdTag == tag)
                return &t;
        return nullptr;
    };
    ASSERT_TRUE(find(270));
    EXPECT_EQ(find(270)->DataNum, 4u);          // inline, no NUL
    EXPECT_EQ(find(270)->DataPos, 0x64636261u); // the bytes "abcd"
    EXPECT_EQ(find(271)->DataNum, 6u);          // out of line with its NUL
    EXPECT_EQ(find(271)->DataPos % 2, 0u);
    EXPECT_EQ(find(271)->DataPos, 10u);
    // An empty string produces no entry at all, rather than one with count 0.
    EXPECT_EQ(find(272), nullptr);
    EXPECT_EQ(find(40091)->DataType, TIFF_BYTE);
    EXPECT_EQ(find(40091)->DataNum, 4u);
    // The text becomes UTF-16LE with a two-byte terminator: 41 00 00 00 for "A", four bytes that
    // fit the entry. "Ab" needs six and goes out of line.
    EXPECT_EQ(find(40091)->DataPos, uint32_t('A'));
    EXPECT_EQ(find(40092)->DataNum, 6u);
    EXPECT_EQ(find(258)->DataPos, 8u);
    // Two SHORTs share the field, the first in the low half: 1 | 2 << 16. Three of them, tag 260,
    // take 6 bytes and go to the stream.
    EXPECT_EQ(find(259)->DataPos, 0x00020001u);
    EXPECT_EQ(find(260)->DataNum, 3u);
    // One LONG and up to four bytes stay in the value field, where readers look for them.
    EXPECT_EQ(find(273)->DataNum, 1u);
    EXPECT_EQ(find(273)->DataPos, 77u);
    EXPECT_EQ(find(700)->DataPos, 0x0201u);
    // A SHORT keeps the low 16 bits of its argument, so 0x12345 is stored as 0x2345.
    EXPECT_EQ(find(274)->DataPos, 0x2345u);
    EXPECT_EQ(find(277)->DataType, TIFF_BYTE);
    EXPECT_EQ(find(277)->DataNum, 2u);
    // TIFF wants value offsets to be even. The check applies to entries of more than four bytes,
    // because in the others DataPos holds the value itself and may be odd, like the 77 of tag 273.
    for (const auto& t : w.Items) {
        if (TIFFDataTypeSize(t.DataType) * int64_t(t.DataNum) > 4) {
            EXPECT_EQ(t.DataPos % 2, 0u) << t.IdTag;
        }
    }

    // Write the directory and point the header at it; the reader sees every value.
    const int64_t dir = w.WriteIFD(s, 0, aborting);
    ASSERT_FALSE(aborting);
    EXPECT_EQ(dir % 2, 0);
    // Bytes 4 to 7 were written as zeros because the directory's offset is known only after
    // WriteIFD has placed it behind the values. They are filled in low byte first to match the
    // "II" mark.
    s.SetPosition(4);
    const uint8_t off[4] = {uint8_t(dir), uint8_t(dir >> 8), uint8_t(dir >> 16), uint8_t(dir >> 24)};
    s.WriteBuffer(off, 4);
    // Tags were added out of order, 318 before 274, while TIFF requires ascending order in a
    // directory. The strict comparison also rules out a tag that appears twice.
    for (size_t i = 1; i < w.Items.size(); ++i)
        EXPECT_LT(w.Items[i - 1].IdTag, w.Items[i].IdTag);

    s.SetPosition(0);
    TRSTIFFIFDReader r;
    int32_t count = 0;
    ASSERT_TRUE(LoadTIFFIFDChain(s, count, 0, r, false));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(r.ReadString(270, true), "abcd");
    EXPECT_EQ(r.ReadString(271, true), "abcde");
    EXPECT_EQ(r.ReadWideString(40091), "A");
    EXPECT_EQ(r.ReadWideString(40092), "Ab");
    std::vector<int64_t> a;
    EXPECT_EQ(r.ReadArrayIntegers(a, 260), 3);
    EXPECT_EQ(a, (std::vector<int64_t>{1, 2, 3}));
    EXPECT_EQ(r.ReadInteger(259, 1, 0), 2);
    EXPECT_EQ(r.ReadInteger(273, 0, 0), 77);
    EXPECT_DOUBLE_EQ(r.ReadRational(282, 0, 0), 2.5);
    EXPECT_NEAR(r.ReadRational(318, 1, 0), 0.329, 1e-9);
    // A LONG is unsigned, so a value with the top bit set must come back as a positive number.
    EXPECT_EQ(r.ReadInteger(275, 0, 0), 0xDEADBEEFLL);
    EXPECT_EQ(r.ReadString(277, false), "xy");
    EXPECT_EQ(r.ReadRawDataAsArrayOfByte(700), (TRSArrayOfByte{1, 2}));
}

TEST(TiffIfdWriter, FiltersAndFailures) {
    TMemoryStream s;
    bool aborting = false;
    TRSTIFFIFDWriter w;
    // When a list is passed, the writer adds a tag only if the list contains it; null means no
    // filter. Here 33437, 37383 and 41728 are dropped without an error, and 41729 is kept because
    // it comes with no list.
    const TRSArrayOfInteger present = {33434, 34850};
    w.WriteSingleRational(s, 33434, 0.004, aborting, &present);
    w.WriteSingleRational(s, 33437, 2.8, aborting, &present);
    w.WriteSingleShort(34850, 2, &present);
    w.WriteSingleShort(37383, 5, &present);
    w.WriteSingleUndefined(41728, 3, &present);
    w.WriteSingleUndefined(41729, 1, nullptr);
    ASSERT_EQ(w.Count(), 3);
    EXPECT_EQ(w.GetTag(0).IdTag, 33434);
    EXPECT_EQ(w.GetTag(1).IdTag, 34850);
    EXPECT_EQ(w.GetTag(2).IdTag, 41729);
    // An index outside the list throws in both directions instead of returning a reference to
    // nothing.
    EXPECT_THROW(w.GetTag(3), ERSException);
    EXPECT_THROW(w.GetTag(-1), ERSException);

    // A stream that takes nothing: the flag is set, the entries are collected all the same.
    TRSMemStream ro("x", 1);
    TRSTIFFIFDWriter w2;
    w2.WriteString(ro, 305, "a longer text", aborting);
    EXPECT_TRUE(aborting);
    EXPECT_EQ(w2.Count(), 1);
}

// A directory written by the writer is what tiffdump reads.
TEST(TiffIfdWriter, TiffdumpReadsWhatWasWritten) {
    RS_REQUIRE_TOOLS("tiffdump");
    TempDir tmp;
    TMemoryStream s;
    // The header has to be in the stream before any value is added, since out-of-line values go to
    // the stream at once and their entries record the offset.
    s.WriteBuffer("II*\0\0\0\0\0", 8);
    bool aborting = false;
    TRSTIFFIFDWriter w;
    w.WriteSingleShort(256, 70);
    w.WriteSingleShort(257, 46);
    w.WriteMultiShort(s, 258, std::vector<uint16_t>{8, 8, 8}, aborting);
    w.WriteSingleShort(262, 2);
    w.WriteString(s, 305, "Rastrum test", aborting);
    w.WriteString(s, 315, "Ann", aborting);
    w.WriteSingleRational(s, 282, 300, aborting);
    w.WriteMultiRational(s, 318, std::vector<double>{0.3127, 0.329}, aborting);
    w.WriteMultiLongEx(s, 273, std::vector<uint32_t>{8, 1000, 2000}, aborting);
    const int64_t dir = w.WriteIFD(s, 0, aborting);
    ASSERT_FALSE(aborting);
    s.SetPosition(4);
    const uint8_t off[4] = {uint8_t(dir), uint8_t(dir >> 8), uint8_t(dir >> 16), uint8_t(dir >> 24)};
    s.WriteBuffer(off, 4);
    s.SaveToFile(tmp.File("w.tif"));

    std::vector<std::map<int, TDumpTag>> dirs;
    ASSERT_TRUE(TiffDump(tmp.File("w.tif"), dirs));
    ASSERT_EQ(dirs.size(), 1u);
    auto& d = dirs[0];
    EXPECT_EQ(d[256].values, "70");
    EXPECT_EQ(d[258].values, "8 8 8");
    EXPECT_EQ(d[305].type, "ASCII");
    // The 12 characters and the closing NUL make 13. "Ann" below is stored inside the entry
    // without a NUL and so has the count 3.
    EXPECT_EQ(d[305].count, 13u);
    EXPECT_EQ(d[305].values, std::string("Rastrum test\0", 13));
    EXPECT_EQ(d[315].count, 3u);
    EXPECT_EQ(d[315].values, "Ann");
    EXPECT_EQ(d[282].values, "300");
    EXPECT_EQ(d[318].values, "0.3127 0.329");
    EXPECT_EQ(d[273].values, "8 1000 2000");
}

// ---------------------------------------------------------------------------
// Real files

namespace {

// Reads every directory of a file with the reader and compares each tag's values with what
// tiffdump lists. Returns the number of directories compared.
int CompareWithTiffdump(const std::string& File) {
    // EXPECT is used throughout this function because GoogleTest's ASSERT macros return without a
    // value and cannot be used where an int is returned.
    std::vector<std::map<int, TDumpTag>> dump;
    EXPECT_TRUE(TiffDump(File, dump));
    TFileStream f(File, fmOpenRead);
    TRSTIFFIFDReader r;
    int32_t count = 0;
    LoadTIFFIFDChain(f, count, -1, r, false);
    EXPECT_EQ(static_cast<size_t>(count), dump.size()) << File;
    // The loop is limited by both counts, so a disagreement is reported above and does not lead to
    // an index past the end of the dump.
    for (int32_t page = 0; page < count && static_cast<size_t>(page) < dump.size(); ++page) {
        f.SetPosition(0);
        int32_t c2 = 0;
        EXPECT_TRUE(LoadTIFFIFDChain(f, c2, page, r, false));
        // The dump is a map by tag number, so a tag listed twice would count once there; the sizes
        // can agree only for directories without repeated tags.
        EXPECT_EQ(static_cast<size_t>(r.NumTags), dump[static_cast<size_t>(page)].size())
            << File << " page " << page;
        for (const auto& [tag, d] : dump[static_cast<size_t>(page)]) {
            SCOPED_TRACE(File + " page " + std::to_string(page) + " tag " + std::to_string(tag));
            const int32_t idx = r.FindTAG(static_cast<uint16_t>(tag));
            EXPECT_GE(idx, 0);
            if (idx < 0)
                continue;
            EXPECT_EQ(static_cast<uint64_t>(r.GetDataNum(idx)), d.count);
            const uint16_t type = r.GetDataType(idx);
            if (type == TIFF_ASCII) {
                // The NULs are kept on both sides: the reader is told not to trim, and the dump
                // helper has turned tiffdump's escapes back into bytes.
                EXPECT_EQ(r.ReadString(static_cast<uint16_t>(tag), false), d.values);
                continue;
            }
            std::istringstream in(d.values);
            if (type == TIFF_RATIONAL || type == TIFF_SRATIONAL || type == TIFF_FLOAT ||
                type == TIFF_DOUBLE) {
                double v = 0;
                for (int32_t i = 0; in >> v; ++i) {
                    const double got = r.ReadRational(static_cast<uint16_t>(tag), i, -1);
                    // The printed decimals are rounded, so the tolerance is relative: for 300 it
                    // allows about 0.003. The small constant keeps it above zero when the value
                    // itself is 0.
                    EXPECT_NEAR(got, v, std::fabs(v) * 1e-5 + 1e-9) << i;
                }
                continue;
            }
            if (type == TIFF_BYTE || type == TIFF_UNDEFINED || type == TIFF_SBYTE)
                continue; // tiffdump prints these in hexadecimal
            std::vector<int64_t> a;
            EXPECT_EQ(static_cast<uint64_t>(r.ReadArrayIntegers(a, static_cast<uint16_t>(tag))), d.count);
            int64_t v = 0;
            size_t i = 0;
            while (in >> v && i < a.size()) {
                EXPECT_EQ(a[i], v) << i;
                ++i;
            }
            // The loop above stops at the shorter of the two lists, so this check fails when
            // tiffdump printed fewer numbers than the reader returned.
            EXPECT_EQ(i, a.size());
        }
    }
    return count;
}

} // namespace

TEST(TiffIfdRealFiles, TagsAgreeWithTiffdump) {
    RS_REQUIRE_TOOLS("tiffdump");
    const struct {
        const char* file;
        int pages;
        bool le, big;
    } files[] = {
        {"tiffcp_packbits.tif", 1, true, false},      {"tiffcp_lzw_bigendian.tif", 1, false, false},
        {"im_multipage_3.tif", 3, true, false},       {"tiffcp_g4.tif", 1, true, false},
        {"tiffcp_g4_bigendian.tif", 1, false, false}, {"BigTIFF.tif", 1, true, true},
        {"BigTIFFMotorola.tif", 1, false, true},      {"tiffcp_bigtiff_bigendian.tif", 1, false, true},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.file);
        // The return value is the reader's own page count, so it is tied to a fixed number here as
        // well as to tiffdump's listing.
        EXPECT_EQ(CompareWithTiffdump(kTiffData + f.file), f.pages);
        TFileStream s(kTiffData + f.file, fmOpenRead);
        TRSTIFFIFDReader r;
        int32_t count = 0;
        ASSERT_TRUE(LoadTIFFIFDChain(s, count, 0, r, false));
        EXPECT_EQ(r.LittleEndian, f.le);
        EXPECT_EQ(r.IsBigTIFF, f.big);
    }
}

// The damaged files of the corpus: loops end, offsets outside the file and truncations
// fail cleanly.
TEST(TiffIfdRealFiles, DamagedFiles) {
    const struct {
        const char* file;
        // The number of directories the walk counts before it ends. It is 0 exactly where the
        // first directory cannot be loaded either, while a looping chain still gives its first
        // directory.
        int32_t count;
        bool loads0;
    } files[] = {
        {"bad-test_ifd_loop_to_first.tif", 2, true},  {"bad-test_ifd_loop_to_self.tif", 1, true},
        {"bad-gen-ifd_self_loop.tif", 1, true},       {"bad-gen-ifd_offset_beyond_eof.tif", 0, false},
        {"bad-gen-header_only.tif", 0, false},        {"bad-gen-truncated_50pct.tif", 0, false},
        {"bad-gen-stripbytecount_huge.tif", 1, true}, {"bad-test_ifd_loop_subifd.tif", 5, true},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.file);
        TFileStream s(kTiffData + f.file, fmOpenRead);
        TRSTIFFIFDReader r;
        int32_t count = -1;
        EXPECT_EQ(LoadTIFFIFDChain(s, count, 0, r, false), f.loads0);
        // The first call has moved the position, so the stream is put back to the header before
        // the chain is walked again for its count.
        s.SetPosition(0);
        LoadTIFFIFDChain(s, count, -1, r, false);
        EXPECT_EQ(count, f.count);
    }
    // The huge strip byte count is served as the number it is.
    TFileStream s(kTiffData + "bad-gen-stripbytecount_huge.tif", fmOpenRead);
    TRSTIFFIFDReader r;
    int32_t count = 0;
    ASSERT_TRUE(LoadTIFFIFDChain(s, count, 0, r, false));
    // The reader does not limit a tag's value to what the file could hold. Code that uses a strip
    // byte count as a size has to check it against the stream itself.
    EXPECT_GT(r.ReadInteger(279, 0, 0), int64_t(s.Size()));
}

namespace {

// Re-encodes directory Page of Src as a little-endian classic TIFF with the writer: every
// tag with the same type, count and values.
std::vector<uint8_t> Reencode(TRSTIFFIFDReader& r) {
    TMemoryStream s;
    s.WriteBuffer("II*\0\0\0\0\0", 8);
    bool aborting = false;
    TRSTIFFIFDWriter w;
    // Works on the directory that is currently loaded in the reader. Out-of-line values are still
    // fetched from the source stream, which must therefore stay open during the call.
    for (int32_t i = 0; i < r.NumTags; ++i) {
        // Only the table that matches the file's layout is filled, so the tag number has to be
        // taken from the right one.
        const uint16_t tag =
            r.IsBigTIFF ? r.BigIFD[static_cast<size_t>(i)].IdTag : r.IFD[static_cast<size_t>(i)].IdTag;
        uint16_t type = r.GetDataType(i);
        const int64_t n = r.GetDataNum(i);
        // 64-bit types become LONG (classic TIFF has none), as tiffcp does.
        if (type == TIFF_LONG8 || type == TIFF_IFD8)
            type = TIFF_LONG;
        const int32_t es = TIFFDataTypeSize(type);
        std::vector<uint8_t> b(static_cast<size_t>(n * es));
        for (int64_t k = 0; k < n; ++k) {
            // Elements are written from their raw bits, low byte first. This relies on GetItem
            // returning a rational with its numerator in the low half: 300/1 is then (1 << 32) |
            // 300 and becomes 2C 01 00 00 01 00 00 00, numerator before denominator.
            const auto v = static_cast<uint64_t>(r.GetItem(i, k));
            for (int32_t j = 0; j < es; ++j)
                b[static_cast<size_t>(k * es + j)] = static_cast<uint8_t>(v >> (8 * j));
        }
        // Up to four bytes must be in the entry itself, because readers look for them there and
        // not behind an offset. Two SHORTs 1 and 2 pack into 0x00020001.
        if (b.size() <= 4) {
            uint32_t field = 0;
            for (size_t j = 0; j < b.size(); ++j)
                field |= uint32_t(b[j]) << (8 * j);
            w.AddTag(tag, type, static_cast<int32_t>(n), field);
        } else {
            w.WriteArrayOfByte(s, tag, type, b, aborting);
            // The values were handed over as plain bytes, so the count is set afterwards to the
            // number of elements: three SHORTs are 6 bytes but count 3. This relies on the new
            // entry being the last in the list, and so has to come before WriteIFD.
            w.GetTag(w.Count() - 1).DataNum = static_cast<uint32_t>(n);
        }
    }
    const int64_t dir = w.WriteIFD(s, 0, aborting);
    EXPECT_FALSE(aborting);
    s.SetPosition(4);
    const uint8_t off[4] = {uint8_t(dir), uint8_t(dir >> 8), uint8_t(dir >> 16), uint8_t(dir >> 24)};
    s.WriteBuffer(off, 4);
    return BytesOf(s);
}

} // namespace

// Directories of both byte orders and both layouts, read and written again as little-endian
// classic TIFF by the writer, list the same tags and values in tiffdump.
TEST(TiffIfdRealFiles, ReencodedDirectoriesListTheSameTags) {
    RS_REQUIRE_TOOLS("tiffdump");
    TempDir tmp;
    for (const char* name : {"tiffcp_lzw_bigendian.tif", "im_multipage_3.tif", "BigTIFFMotorola.tif",
                             "tiffcp_bigtiff_bigendian.tif", "tiffcp_g4.tif"}) {
        SCOPED_TRACE(name);
        std::vector<std::map<int, TDumpTag>> before;
        ASSERT_TRUE(TiffDump(kTiffData + name, before));
        TFileStream f(kTiffData + name, fmOpenRead);
        for (size_t page = 0; page < before.size(); ++page) {
            f.SetPosition(0);
            TRSTIFFIFDReader r;
            int32_t count = 0;
            ASSERT_TRUE(LoadTIFFIFDChain(f, count, static_cast<int32_t>(page), r, false));
            const std::string out = tmp.File("re.tif");
            // The same file is overwritten for each page. It holds the directory only: strip
            // offsets are copied as numbers although no image data goes with them, which is enough
            // for listing the tags.
            WriteAll(out, Reencode(r));
            std::vector<std::map<int, TDumpTag>> after;
            ASSERT_TRUE(TiffDump(out, after));
            ASSERT_EQ(after.size(), 1u);
            ASSERT_EQ(after[0].size(), before[page].size());
            for (const auto& [tag, d] : before[page]) {
                SCOPED_TRACE(tag);
                // Counts and values are compared but not types, because the 64-bit types have
                // become LONG on the way.
                EXPECT_EQ(after[0][tag].count, d.count);
                EXPECT_EQ(after[0][tag].values, d.values);
            }
            // And the reader reads the re-encoded directory back to the same elements.
            auto rs = StreamOf(ReadBytes(out));
            TRSTIFFIFDReader r2;
            ASSERT_TRUE(LoadTIFFIFDChain(*rs, count, 0, r2, false));
            ASSERT_EQ(r2.NumTags, r.NumTags);
            // Entries are matched by index, which works only if the source lists its tags in
            // ascending order, as the writer does. At most 50 elements of each tag are compared
            // here; the complete lists have been compared as text above.
            for (int32_t i = 0; i < r.NumTags; ++i)
                for (int64_t k = 0; k < std::min<int64_t>(r.GetDataNum(i), 50); ++k)
                    EXPECT_EQ(r2.GetItem(i, k), r.GetItem(i, k));
        }
    }
}
