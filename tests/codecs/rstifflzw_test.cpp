// TIFF LZW coder: exact codes for small strips, the early width change, the clear at a
// full table, rows that carry strings across, fill order, old-style strips, and what a
// short or broken strip gives.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "classes.h"
#include "rsdefs.h"
#include "rsgiflzw.h"
#include "rssettings.h"
#include "rstifflzw.h"

namespace rs {
namespace rstifflzw_test {

using Bytes = std::vector<uint8_t>;

// Packs codes most significant bit first.
struct MsbWriter {
    Bytes Out;
    // Only the low Bits bits of Acc still wait to go out. Bits already written stay above them and
    // do no harm: the cast to uint8_t drops them, and later shifts push them off the top of the
    // unsigned value.
    uint64_t Acc = 0;
    int Bits = 0;
    // Code must fit in Width bits, because it is ORed in without a mask and a larger value would
    // spoil the bits queued before it.
    void Put(int Code, int Width) {
        Acc = (Acc << Width) | static_cast<uint64_t>(Code);
        Bits += Width;
        while (Bits >= 8) {
            Bits -= 8;
            Out.push_back(static_cast<uint8_t>(Acc >> Bits));
        }
    }
    // Pads the last byte with zeros on its low side. Clearing Bits keeps a second call from adding
    // that byte again.
    Bytes Done() {
        if (Bits > 0)
            Out.push_back(static_cast<uint8_t>(Acc << (8 - Bits)));
        Bits = 0;
        return Out;
    }
};

// Encodes the strip as rows of RowLen bytes (the last row may be shorter).
Bytes EncodeStrip(const Bytes& Data, size_t RowLen) {
    // The void pointer carries the coder's state from call to call: the first row creates it, and
    // the call with null data closes the strip and sets it back to null. RowLen must not be 0, or
    // the loop would never advance. With empty Data no row is sent and the result is empty.
    TMemoryStream s;
    void* id = nullptr;
    for (size_t i = 0; i < Data.size(); i += RowLen) {
        const size_t n = std::min(RowLen, Data.size() - i);
        TIFFLZWCompress(Data.data() + i, static_cast<int32_t>(n), s, id);
        EXPECT_NE(id, nullptr);
    }
    TIFFLZWCompress(nullptr, 0, s, id);
    EXPECT_EQ(id, nullptr);
    const auto* p = static_cast<const uint8_t*>(s.Memory());
    return Bytes(p, p + s.Size());
}

// Decodes Lines rows of LineSize bytes; Failed tells whether a row came back null (the
// rows after it are not asked for).
Bytes DecodeStrip(const Bytes& Comp, int32_t Lines, int32_t LineSize, int32_t FillOrder = 1,
                  bool* Failed = nullptr) {
    Bytes out;
    void* id = nullptr;
    if (Failed)
        *Failed = false;
    // Each call gets the whole strip again; the place reached in it is kept behind id. The row is
    // copied out before the next call, so nothing here depends on how long the returned pointer
    // stays good.
    for (int32_t r = 0; r < Lines; ++r) {
        const uint8_t* row =
            TIFFLZWDecompress(Comp.data(), static_cast<int32_t>(Comp.size()), Lines, LineSize, id, FillOrder);
        if (row == nullptr) {
            if (Failed)
                *Failed = true;
            break;
        }
        out.insert(out.end(), row, row + LineSize);
    }
    // Runs after a failed row too, so the state is freed on both paths. This closing call returns
    // null by design, which is not a decoding error.
    EXPECT_EQ(TIFFLZWDecompress(nullptr, 0, 0, 0, id, 1), nullptr);
    EXPECT_EQ(id, nullptr);
    return out;
}

// RunBias is the percentage of bytes that repeat the one before. At 0 a new byte is drawn each
// time, giving noise; at 100 none is drawn and the result is all zeros, as cur starts at 0. The
// fixed seed gives the same bytes on every run.
Bytes Pattern(size_t N, uint32_t Seed, int RunBias) {
    std::mt19937 rng(Seed);
    Bytes r(N);
    uint8_t cur = 0;
    for (auto& b : r) {
        if (static_cast<int>(rng() % 100) >= RunBias)
            cur = static_cast<uint8_t>(rng());
        b = cur;
    }
    return r;
}

// Splits a strip into codes following the decoder's early-change width rule.
struct Token {
    // Width and NextFree are the values in force when the code was read, before that code had its
    // own effect on them.
    int Code, Width, NextFree;
};
// Follows only the widths and the count of table entries, not the strings. The first code after a
// Clear has no predecessor and adds no entry, so next stays 258; each later one adds one. The loop
// condition leaves out padding bits too few to form a code.
std::vector<Token> Tokenize(const Bytes& d) {
    std::vector<Token> r;
    int width = 9, next = 258;
    bool first = true;
    uint64_t bit = 0;
    while (bit + static_cast<uint64_t>(width) <= d.size() * 8) {
        int code = 0;
        for (int b = 0; b < width; ++b, ++bit)
            code = (code << 1) | ((d[bit / 8] >> (7 - bit % 8)) & 1);
        r.push_back({code, width, next});
        if (code == 257)
            break;
        if (code == 256) {
            width = 9;
            next = 258;
            first = true;
            continue;
        }
        if (!first) {
            ++next;
            // Early change: the width grows at 511, 1023 and 2047, one entry before the power of
            // two. At 12 bits it stays put, so 4095 changes nothing.
            if (next == (1 << width) - 1 && width < 12)
                ++width;
        }
        first = false;
    }
    return r;
}

// ---------------------------------------------------------------------------

TEST(TIFFLZWEncoder, OneByteStripIsClearByteEndInFourBytes) {
    // As bits: 100000000 001000001 100000001, 27 in all, then five zeros to fill the fourth byte.
    const Bytes expect{0x80, 0x10, 0x60, 0x20}; // 256, 0x41, 257 at 9 bits, zero padded
    EXPECT_EQ(EncodeStrip({0x41}, 1), expect);
}

TEST(TIFFLZWEncoder, ClearsAfterTheCodeThatTookTheTableTo4094AndGoesBackToNineBits) {
    const Bytes data = Pattern(40000, 11, 0);
    const Bytes comp = EncodeStrip(data, 1000);
    const auto tokens = Tokenize(comp);
    ASSERT_GT(tokens.size(), 2u);
    EXPECT_EQ(tokens.front().Code, 256);
    EXPECT_EQ(tokens.back().Code, 257);
    int clears = 0;
    // Starts at 1 because the Clear that opens the strip does not come from a full table.
    for (size_t i = 1; i < tokens.size(); ++i) {
        if (tokens[i].Code != 256)
            continue;
        ++clears;
        // From 258 to 4094 is 3836 entries, and the first code after a Clear adds none, so 3837
        // codes lie between two Clears. The Clear itself still goes out at 12 bits; only the code
        // after it is back at 9.
        EXPECT_EQ(tokens[i].NextFree, 4094);
        EXPECT_EQ(tokens[i].Width, 12);
        // A fatal check, since the next line reads the token after the Clear.
        ASSERT_LT(i + 1, tokens.size());
        EXPECT_EQ(tokens[i + 1].Width, 9);
    }
    EXPECT_GE(clears, 2);
    EXPECT_EQ(DecodeStrip(comp, 40, 1000), data);
}

// The compressed bytes must be identical, so a row boundary may leave no trace in the strip. 5000
// is 714 rows of 7 and one of 2, which also covers a short last row.
TEST(TIFFLZWEncoder, StringsRunAcrossRowCallsAsInOneCall) {
    const Bytes data = Pattern(5000, 2, 80);
    EXPECT_EQ(EncodeStrip(data, 7), EncodeStrip(data, 5000));
}

// A stream that takes nothing: every write fails.
class TFullStream : public TStream {
  public:
    int64_t Read(void*, int64_t) override { return 0; }
    // Reports 0 bytes taken and throws nothing itself; the EWriteError the test expects has to
    // come from the code that writes to the stream.
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t, TSeekOrigin) override { return 0; }
};

TEST(TIFFLZWEncoder, WriteErrorsReachTheCallerAndTheEndCallStillFreesTheState) {
    const Bytes noise = Pattern(100000, 6, 0);
    TFullStream full;
    void* id = nullptr;
    EXPECT_THROW(TIFFLZWCompress(noise.data(), static_cast<int32_t>(noise.size()), full, id), EWriteError);
    // The failed row call must leave the state in place, because the closing call is what frees
    // it. That call fails to write as well, yet must still reset id.
    ASSERT_NE(id, nullptr);
    EXPECT_THROW(TIFFLZWCompress(nullptr, 0, full, id), EWriteError);
    EXPECT_EQ(id, nullptr); // freed all the same (the leak checker watches)
    Bytes pix = noise;
    EXPECT_THROW(GIFLZWCompress(full, 100, 1000, false, pix.data(), 8), EWriteError);
}

TEST(TIFFLZWEncoder, EndCallWithoutAStripDoesNothing) {
    TMemoryStream s;
    void* id = nullptr;
    TIFFLZWCompress(nullptr, 0, s, id);
    EXPECT_EQ(s.Size(), 0);
    EXPECT_EQ(id, nullptr);
}

// ---------------------------------------------------------------------------

struct RoundTrip {
    const char* Name;
    int32_t Lines, LineSize;
    int RunBias;
};

class TIFFLZWRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(TIFFLZWRoundTrip, DecodesRowByRowToTheSameBytesInBothFillOrders) {
    const auto& c = GetParam();
    // The seed depends on the row length, so cases with different row lengths get different data.
    const Bytes data =
        Pattern(static_cast<size_t>(c.Lines) * static_cast<size_t>(c.LineSize), 100 + c.LineSize, c.RunBias);
    const Bytes comp = EncodeStrip(data, static_cast<size_t>(c.LineSize));
    EXPECT_EQ(comp.at(0), 0x80) << "starts with a 9-bit Clear";
    EXPECT_EQ(DecodeStrip(comp, c.Lines, c.LineSize), data);
    // Only the coded bytes are mirrored. Fill order 2 undoes this while reading codes, so the
    // decoded pixels must come out unmirrored.
    Bytes reversed = comp;
    for (auto& b : reversed)
        b = ReverseBitsTable[b];
    EXPECT_EQ(DecodeStrip(reversed, c.Lines, c.LineSize, 2), data);
}

// The cases range from a single byte to rows shorter than the strings they hold (3 bytes at 99
// percent repeats), noise that fills the table, and an all-zero strip.
INSTANTIATE_TEST_SUITE_P(Strips, TIFFLZWRoundTrip,
                         ::testing::Values(RoundTrip{"OneByte", 1, 1, 0}, RoundTrip{"NarrowRows", 300, 1, 60},
                                           RoundTrip{"LongRunsCrossRows", 50, 3, 99},
                                           RoundTrip{"Noise", 64, 997, 0}, RoundTrip{"Photo", 200, 600, 85},
                                           RoundTrip{"Flat", 100, 4096, 100}),
                         [](const auto& i) { return std::string(i.param.Name); });

// ---------------------------------------------------------------------------
// Decoder on hand-made strips.

TEST(TIFFLZWDecoder, TheCodeThatBringsNextFreeTo511IsTheLastOneAtNineBits) {
    MsbWriter w;
    Bytes expect;
    w.Put(256, 9);
    for (int i = 0; i < 254; ++i) { // the first defines nothing, the others 258..510
        w.Put(i, 9);
        expect.push_back(static_cast<uint8_t>(i));
    }
    // 253 entries from 258 make the next free code 511, so this code is already 10 bits wide. A
    // decoder that switched one code later would read it wrongly.
    w.Put(77, 10);
    expect.push_back(77);
    w.Put(257, 10);
    EXPECT_EQ(DecodeStrip(w.Done(), 1, static_cast<int32_t>(expect.size())), expect);
}

TEST(TIFFLZWDecoder, StripWithoutLeadingClearDecodesAsIfItHadOne) {
    MsbWriter w;
    // 5 defines nothing, 6 defines 258 as "5 6", and 258 then repeats both. The first byte is
    // 0x02, so the strip does not look like an old-style one.
    for (int c : {5, 6, 258, 257})
        w.Put(c, 9);
    const Bytes expect{5, 6, 5, 6};
    EXPECT_EQ(DecodeStrip(w.Done(), 1, 4), expect);
}

TEST(TIFFLZWDecoder, CodeEqualToNextFreeIsPreviousStringPlusItsFirstByte) {
    MsbWriter w;
    // When 258 arrives it is itself the next free code: the previous string "9" plus its first
    // byte gives "9 9".
    for (int c : {256, 9, 258, 257})
        w.Put(c, 9);
    const Bytes expect{9, 9, 9};
    EXPECT_EQ(DecodeStrip(w.Done(), 1, 3), expect);
}

TEST(TIFFLZWDecoder, RowLongerThanTheStripEndsAtTheEndCodeWithAZeroTail) {
    const Bytes comp = EncodeStrip({1, 2, 3, 4, 5}, 5);
    // Two rows of 4: the second has one byte, then zeros; a third call reads zeros only.
    void* id = nullptr;
    const uint8_t* r1 = TIFFLZWDecompress(comp.data(), static_cast<int32_t>(comp.size()), 3, 4, id, 1);
    ASSERT_NE(r1, nullptr);
    EXPECT_EQ(Bytes(r1, r1 + 4), (Bytes{1, 2, 3, 4}));
    const uint8_t* r2 = TIFFLZWDecompress(comp.data(), static_cast<int32_t>(comp.size()), 3, 4, id, 1);
    ASSERT_NE(r2, nullptr);
    EXPECT_EQ(Bytes(r2, r2 + 4), (Bytes{5, 0, 0, 0}));
    const uint8_t* r3 = TIFFLZWDecompress(comp.data(), static_cast<int32_t>(comp.size()), 3, 4, id, 1);
    ASSERT_NE(r3, nullptr);
    EXPECT_EQ(Bytes(r3, r3 + 4), (Bytes{0, 0, 0, 0}));
    TIFFLZWDecompress(nullptr, 0, 0, 0, id, 1);
    EXPECT_EQ(id, nullptr);
}

TEST(TIFFLZWDecoder, TruncatedStripsGiveTheirDecodedPrefixThenZeros) {
    const Bytes data = Pattern(20000, 4, 70);
    const Bytes comp = EncodeStrip(data, 200);
    for (size_t cut :
         {size_t(0), size_t(1), size_t(2), size_t(3), size_t(50), comp.size() / 3, comp.size() - 1}) {
        Bytes part(comp.begin(), comp.begin() + static_cast<ptrdiff_t>(cut));
        part.reserve(part.size() + 1); // no slack the decoder could read by mistake under ASan
        // Starts as true so that the check below proves DecodeStrip cleared it.
        bool failed = true;
        const Bytes out = DecodeStrip(part, 100, 200, 1, &failed);
        ASSERT_FALSE(failed) << "cut " << cut;
        ASSERT_EQ(out.size(), data.size());
        // Measures the prefix that matches the source; everything after the first mismatch must be
        // zero, so wrong bytes cannot pass as a short result.
        size_t good = 0;
        while (good < data.size() && out[good] == data[good])
            ++good;
        for (size_t i = good; i < out.size(); ++i)
            ASSERT_EQ(out[i], 0) << "cut " << cut << " byte " << i;
        if (cut > comp.size() / 4) {
            EXPECT_GT(good, data.size() / 10) << "cut " << cut;
        }
    }
}

TEST(TIFFLZWDecoder, CodeBeyondNextFreeStopsTheStripWithoutFailing) {
    MsbWriter w;
    // After 3 and 4 the next free code is 259, so 300 cannot be resolved. The bytes before it are
    // kept, and the valid 5 after it is not decoded.
    for (int c : {256, 3, 4, 300, 5, 257})
        w.Put(c, 9);
    bool failed = true;
    const Bytes out = DecodeStrip(w.Done(), 2, 3, 1, &failed);
    EXPECT_FALSE(failed);
    EXPECT_EQ(out, (Bytes{3, 4, 0, 0, 0, 0}));
}

struct FailCase {
    const char* Name;
    std::vector<std::pair<int, int>> Codes; // code, width
};

class TIFFLZWDecodeFailure : public ::testing::TestWithParam<FailCase> {};

TEST_P(TIFFLZWDecodeFailure, GivesANullRowAndStaysFreeable) {
    MsbWriter w;
    for (auto [c, n] : GetParam().Codes)
        w.Put(c, n);
    const Bytes comp = w.Done();
    void* id = nullptr;
    // The row of 5000 is longer than any case can fill, so the decoder has to go on until it meets
    // the bad code.
    EXPECT_EQ(TIFFLZWDecompress(comp.data(), static_cast<int32_t>(comp.size()), 1, 5000, id, 1), nullptr);
    // A failure may leave a state or none. If there is one, asking again must fail again and not
    // resume after the bad code.
    if (id != nullptr) {
        EXPECT_EQ(TIFFLZWDecompress(comp.data(), static_cast<int32_t>(comp.size()), 1, 5000, id, 1), nullptr);
    }
    TIFFLZWDecompress(nullptr, 0, 0, 0, id, 1);
    EXPECT_EQ(id, nullptr);
}

FailCase TableOverflow() {
    // Literals without a Clear until the table is full; one more entry overflows it.
    FailCase f{"TableOverflow", {{256, 9}}};
    int width = 9, next = 258;
    // The entry added at i = 3838 takes next to 4096, so the code at i = 3839 needs one more than
    // fits, well within the 4000. The width rule is repeated here so that each literal is written
    // at the width the decoder expects.
    for (int i = 0; i < 4000; ++i) {
        f.Codes.push_back({i & 0x3F, width});
        if (i > 0 && next < 4096) {
            ++next;
            if (next == (1 << width) - 1 && width < 12)
                ++width;
        }
    }
    return f;
}

// In the first two cases the undefined code has no string before it, and the row is null. The same
// kind of code later in a strip only ends the data.
INSTANTIATE_TEST_SUITE_P(
    Strips, TIFFLZWDecodeFailure,
    ::testing::Values(FailCase{"UndefinedCodeAfterClear", {{256, 9}, {300, 9}, {257, 9}}},
                      FailCase{"UndefinedFirstCode", {{270, 9}, {257, 9}}}, TableOverflow()),
    [](const auto& i) { return std::string(i.param.Name); });

TEST(TIFFLZWDecoder, BadArgumentsGiveNullWithoutAState) {
    const Bytes comp = EncodeStrip({1, 2, 3}, 3);
    void* id = nullptr;
    // A row length of 0 or less is refused before a state is made, so there is nothing to free.
    EXPECT_EQ(TIFFLZWDecompress(comp.data(), static_cast<int32_t>(comp.size()), 1, 0, id, 1), nullptr);
    EXPECT_EQ(TIFFLZWDecompress(comp.data(), static_cast<int32_t>(comp.size()), 1, -5, id, 1), nullptr);
    EXPECT_EQ(id, nullptr);
    EXPECT_EQ(TIFFLZWDecompress(nullptr, 0, 0, 0, id, 1), nullptr);
    // Empty data: rows of zeros.
    const uint8_t* row = TIFFLZWDecompress(comp.data(), 0, 1, 3, id, 1);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(Bytes(row, row + 3), (Bytes{0, 0, 0}));
    TIFFLZWDecompress(nullptr, 0, 0, 0, id, 1);
}

// ---------------------------------------------------------------------------
// Old-style strips: lowest bit first, no early change.

Bytes OldStyle(const std::vector<std::pair<int, int>>& Codes) {
    Bytes out;
    uint32_t acc = 0;
    int bits = 0;
    for (auto [c, n] : Codes) {
        // New bits go in above those waiting, and bytes leave from the bottom. Clear (256) at 9
        // bits thus gives 0x00 and then a byte with its lowest bit set, the two marks checked
        // below.
        acc |= static_cast<uint32_t>(c) << bits;
        bits += n;
        while (bits >= 8) {
            out.push_back(static_cast<uint8_t>(acc));
            acc >>= 8;
            bits -= 8;
        }
    }
    if (bits > 0)
        out.push_back(static_cast<uint8_t>(acc));
    return out;
}

TEST(TIFFLZWDecoder, OldStyleStripsAreRecognisedByTheirFirstTwoBytes) {
    // 1, 2, then 258 = "12" (defining 259 = "21"), 3 (defining 260 = "123"), and 261, not
    // yet defined: "3" plus its own first byte.
    const Bytes comp = OldStyle({{256, 9}, {1, 9}, {2, 9}, {258, 9}, {3, 9}, {261, 9}, {257, 9}});
    ASSERT_EQ(comp[0], 0x00);
    ASSERT_EQ(comp[1] & 1, 1);
    const Bytes expect{1, 2, 1, 2, 3, 3, 3};
    EXPECT_EQ(DecodeStrip(comp, 1, 7), expect);
    // Rows are handed out from the whole decoded strip, and none past its end.
    void* id = nullptr;
    const uint8_t* r = TIFFLZWDecompress(comp.data(), static_cast<int32_t>(comp.size()), 2, 3, id, 1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Bytes(r, r + 3), (Bytes{1, 2, 1}));
    r = TIFFLZWDecompress(comp.data(), static_cast<int32_t>(comp.size()), 2, 3, id, 1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Bytes(r, r + 3), (Bytes{2, 3, 3}));
    // The seven decoded bytes hold two full rows of 3. A further row is null here, whereas a strip
    // of the newer kind gives zeros past its end.
    EXPECT_EQ(TIFFLZWDecompress(comp.data(), static_cast<int32_t>(comp.size()), 2, 3, id, 1), nullptr);
    TIFFLZWDecompress(nullptr, 0, 0, 0, id, 1);
}

TEST(TIFFLZWDecoder, OldStyleWidthGrowsOnlyWhenTheTableReachesThePowerOfTwo) {
    std::vector<std::pair<int, int>> codes{{256, 9}};
    Bytes expect;
    // 254 entries bring the next free code to 512, and only then does the width become 10. That is
    // one literal more at 9 bits than in the early-change test above.
    for (int i = 0; i < 255; ++i) { // the first defines nothing, the others 258..511
        codes.push_back({i, 9});
        expect.push_back(static_cast<uint8_t>(i));
    }
    codes.push_back({42, 10});
    expect.push_back(42);
    codes.push_back({257, 10});
    EXPECT_EQ(DecodeStrip(OldStyle(codes), 1, static_cast<int32_t>(expect.size())), expect);
}

TEST(TIFFLZWCoders, InstallPutsAllFourIntoTheSettings) {
    TRSRastrumGlobalSettings s;
    InstallLZWCoders(s);
    ASSERT_TRUE(s.DefGIF_LZWDECOMPFUNC() && s.DefGIF_LZWCOMPFUNC() && s.DefTIFF_LZWDECOMPFUNC() &&
                s.DefTIFF_LZWCOMPFUNC());
    TMemoryStream m;
    void* id = nullptr;
    const uint8_t one = 0x41;
    s.DefTIFF_LZWCOMPFUNC()(&one, 1, m, id);
    // Closing the encoder also sets id to null, which lets the decoder below start with the same
    // variable.
    s.DefTIFF_LZWCOMPFUNC()(nullptr, 0, m, id);
    const auto* p = static_cast<const uint8_t*>(m.Memory());
    const Bytes comp(p, p + m.Size());
    const uint8_t* row =
        s.DefTIFF_LZWDECOMPFUNC()(comp.data(), static_cast<int32_t>(comp.size()), 1, 1, id, 1);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(*row, 0x41);
    s.DefTIFF_LZWDECOMPFUNC()(nullptr, 0, 0, 0, id, 1);

    TMemoryStream g;
    uint8_t pix[6] = {0, 1, 2, 3, 2, 1};
    s.DefGIF_LZWCOMPFUNC()(g, 2, 3, true, pix, 2);
    // The encoder leaves the stream at its end, so it is rewound before the decoder reads from it.
    g.SetPosition(0);
    uint8_t back[6] = {};
    s.DefGIF_LZWDECOMPFUNC()(g, 2, 3, true, back, false);
    EXPECT_EQ(Bytes(back, back + 6), Bytes(pix, pix + 6));
}

} // namespace rstifflzw_test
} // namespace rs
