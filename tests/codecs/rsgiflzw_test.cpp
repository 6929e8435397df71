// GIF LZW coder: round trips, the code-level behaviour of both directions, interlacing,
// and the ways a bad frame is reported (stream put back).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "classes.h"
#include "rsgiflzw.h"
#include "trickle_stream.h"

namespace rs {
namespace rsgiflzw_test {

using Bytes = std::vector<uint8_t>;

// Packs codes lowest bit first, each with its own width.
struct LsbWriter {
    Bytes Out;
    uint32_t Acc = 0;
    int Bits = 0;
    // Bits wait in Acc until a byte is full. Put(4, 3), Put(1, 3), Put(6, 3) gives Acc 0x18C with
    // 9 bits, so 0x8C goes out and one bit stays. Code must fit in Width, because higher bits are
    // not masked and would spill into the next code.
    void Put(int Code, int Width) {
        Acc |= static_cast<uint32_t>(Code) << Bits;
        Bits += Width;
        while (Bits >= 8) {
            Out.push_back(static_cast<uint8_t>(Acc));
            Acc >>= 8;
            Bits -= 8;
        }
    }
    // Flushes the last partial byte, its unused high bits zero. Call it once, after the last Put;
    // without it up to seven bits of the final code would be missing.
    Bytes Done() {
        if (Bits > 0)
            Out.push_back(static_cast<uint8_t>(Acc));
        Bits = 0;
        return Out;
    }
};

// A frame's image data: minimum code size byte, sub-blocks of up to 255 bytes, terminator.
Bytes Frame(int MinCodeSize, const Bytes& Codes) {
    Bytes r{static_cast<uint8_t>(MinCodeSize)};
    // 300 code bytes become sub-blocks of 255 and 45. With no codes the loop is skipped and the
    // frame is just the size byte and the terminator.
    for (size_t i = 0; i < Codes.size(); i += 255) {
        const size_t n = std::min<size_t>(255, Codes.size() - i);
        r.push_back(static_cast<uint8_t>(n));
        r.insert(r.end(), Codes.begin() + static_cast<ptrdiff_t>(i),
                 Codes.begin() + static_cast<ptrdiff_t>(i + n));
    }
    r.push_back(0);
    return r;
}

std::unique_ptr<TMemoryStream> StreamOf(const Bytes& b) {
    auto s = std::make_unique<TMemoryStream>();
    if (!b.empty())
        s->WriteBuffer(b.data(), static_cast<int64_t>(b.size()));
    // Writing leaves the position at the end, so rewind or the decoder would find nothing to read.
    s->SetPosition(0);
    return s;
}

// Copies the stream's whole memory whatever its position is, so it can be called straight after
// writing.
Bytes Contents(TMemoryStream& s) {
    const auto* p = static_cast<const uint8_t*>(s.Memory());
    return Bytes(p, p + s.Size());
}

Bytes Encode(const Bytes& Pix, int32_t W, int32_t H, bool Interlaced, int32_t Bpp) {
    TMemoryStream s;
    Bytes copy = Pix;
    // The coder takes height before width, the reverse of this helper's parameters. It gets a
    // mutable copy, so the caller's pixels stay fit for comparison.
    GIFLZWCompress(s, H, W, Interlaced, copy.data(), Bpp);
    return Contents(s);
}

// Decodes into a buffer pre-filled with Fill; Pos receives the stream position after.
Bytes Decode(const Bytes& Data, int32_t W, int32_t H, bool Interlaced, int64_t* Pos = nullptr,
             uint8_t Fill = 0xEE, bool Raw = false) {
    auto s = StreamOf(Data);
    // A negative height gives an empty buffer. A negative width is not clamped and would turn into
    // a huge size, so callers must not pass one.
    Bytes out(static_cast<size_t>(W) * static_cast<size_t>(std::max(H, 0)), Fill);
    GIFLZWDecompress(*s, H, W, Interlaced, out.data(), Raw);
    if (Pos)
        *Pos = s->Position();
    return out;
}

// Splits our encoder's output into its codes, following the decoder's width rule.
struct Token {
    int Code;
    int Width;
    int NextFree; // decoder's next free code when the code was read
};
// Expects a well-formed frame: it joins the sub-blocks first, since codes may straddle their
// borders, then reads codes while tracking the table as a decoder would. The end code, if found,
// is the last token.
std::vector<Token> Tokenize(const Bytes& Frame) {
    const int m = Frame.at(0);
    Bytes data;
    size_t i = 1;
    while (i < Frame.size() && Frame[i] != 0) {
        const size_t n = Frame[i];
        data.insert(data.end(), Frame.begin() + static_cast<ptrdiff_t>(i + 1),
                    Frame.begin() + static_cast<ptrdiff_t>(i + 1 + n));
        i += n + 1;
    }
    const int clear = 1 << m, end = clear + 1;
    int width = m + 1, next = end + 1;
    bool first = true;
    std::vector<Token> r;
    uint64_t bit = 0;
    // Stops when fewer bits than one code are left, so padding bits or a missing end code cannot
    // cause a read past the data.
    while (bit + static_cast<uint64_t>(width) <= data.size() * 8) {
        int code = 0;
        for (int b = 0; b < width; ++b, ++bit)
            code |= ((data[bit / 8] >> (bit % 8)) & 1) << b;
        r.push_back({code, width, next});
        if (code == end)
            break;
        if (code == clear) {
            width = m + 1;
            next = end + 1;
            first = true;
            continue;
        }
        // The first code after a clear has no predecessor and defines no entry; each later one
        // defines one until 4096. With code size 8, next starts at 258 and reaches 512 after 255
        // codes, so the 256th is read with 10 bits. At 12 bits the width stays put.
        if (!first && next < 4096) {
            ++next;
            if (next == (1 << width) && width < 12)
                ++width;
        }
        first = false;
    }
    return r;
}

// The seed fixes the sequence, so a failure can be repeated. RunBias 0 draws a new value for each
// pixel, while 97 keeps the previous one about 97 times in 100. Values stay below 1 << Bpp.
Bytes RandomPixels(size_t N, int Bpp, uint32_t Seed, int RunBias) {
    std::mt19937 rng(Seed);
    Bytes r(N);
    uint8_t cur = 0;
    for (auto& p : r) {
        if (static_cast<int>(rng() % 100) >= RunBias)
            cur = static_cast<uint8_t>(rng() & ((1u << Bpp) - 1));
        p = cur;
    }
    return r;
}

// ---------------------------------------------------------------------------

struct RoundTripCase {
    const char* Name;
    int32_t W, H, Bpp;
    bool Interlaced;
    int RunBias; // percent of pixels repeating their left neighbour
};

class GIFLZWRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(GIFLZWRoundTrip, DecodesToTheSamePixelsAndLeavesTheStreamAfterTheTerminator) {
    const auto& c = GetParam();
    // The width goes into the seed, so frames of different widths start from different sequences.
    const Bytes pix =
        RandomPixels(static_cast<size_t>(c.W) * static_cast<size_t>(c.H), c.Bpp, 1234u + c.W, c.RunBias);
    Bytes enc = Encode(pix, c.W, c.H, c.Interlaced, c.Bpp);
    ASSERT_GE(enc.size(), 3u);
    EXPECT_EQ(enc[0], std::max(c.Bpp, 2)) << "minimum code size byte";
    EXPECT_EQ(enc.back(), 0) << "block terminator";
    enc.push_back(0x3B); // what follows the frame must stay unread
    int64_t pos = -1;
    EXPECT_EQ(Decode(enc, c.W, c.H, c.Interlaced, &pos), pix);
    // One less than the size, because of the extra byte appended above: the position must be on
    // that byte, just past the terminator.
    EXPECT_EQ(pos, static_cast<int64_t>(enc.size()) - 1);
}

// The interlaced heights 21 and 517 are not multiples of 8, so the passes end unevenly: 21 rows
// split into 3, 3, 5 and 10. The case names become part of the test names and must be plain
// alphanumeric.
INSTANTIATE_TEST_SUITE_P(Frames, GIFLZWRoundTrip,
                         ::testing::Values(RoundTripCase{"OnePixel", 1, 1, 8, false, 0},
                                           RoundTripCase{"Bilevel", 37, 23, 1, false, 50},
                                           RoundTripCase{"TwoBits", 64, 64, 2, false, 30},
                                           RoundTripCase{"FourBits", 100, 70, 4, false, 60},
                                           RoundTripCase{"NoiseFillsTableManyTimes", 300, 200, 8, false, 0},
                                           RoundTripCase{"LongRuns", 640, 480, 8, false, 97},
                                           RoundTripCase{"InterlacedOdd", 33, 21, 8, true, 40},
                                           RoundTripCase{"InterlacedTall", 5, 517, 3, true, 20},
                                           RoundTripCase{"SevenBitsNoise", 128, 128, 7, false, 0}),
                         [](const auto& i) { return std::string(i.param.Name); });

TEST(GIFLZWEncoder, BilevelFramesUseMinimumCodeSizeTwoAndHighIndicesAreMasked) {
    // Index 5 in a 1-bit frame would otherwise become the end code of a 2-bit stream.
    const Bytes pix{0, 1, 5, 1, 0, 0, 1, 1};
    const Bytes enc = Encode(pix, 4, 2, false, 1);
    EXPECT_EQ(enc[0], 2);
    // The 5 comes back as 1: of binary 101 just the lowest bit is kept in a 1-bit frame.
    const Bytes expect{0, 1, 1, 1, 0, 0, 1, 1};
    EXPECT_EQ(Decode(enc, 4, 2, false), expect);
}

TEST(GIFLZWEncoder, ThousandIdenticalPixelsAndLongNoiseUseSubBlocksOfAtMost254Bytes) {
    for (size_t n : {size_t(1000), size_t(50000)}) {
        // A single repeated value compresses to very little, while noise hardly compresses and
        // fills many sub-blocks, so both short and long chains are walked.
        const Bytes pix = n == 1000 ? Bytes(n, 7) : RandomPixels(n, 8, 9, 0);
        const Bytes enc = Encode(pix, static_cast<int32_t>(n), 1, false, 8);
        size_t i = 1, blocks = 0;
        while (enc.at(i) != 0) {
            EXPECT_LE(enc[i], 254);
            // i + enc[i] + 1 is where the next length byte sits. If that comes before the final
            // terminator, another sub-block follows and this one has to be full.
            if (i + enc[i] + 1 < enc.size() - 1) {
                EXPECT_EQ(enc[i], 254) << "only the last sub-block is short";
            }
            i += enc[i] + 1u;
            ++blocks;
        }
        // The walk stopped at the first zero length; it must be the last byte, or a sub-block was
        // empty or data follows the terminator.
        EXPECT_EQ(i, enc.size() - 1);
        EXPECT_GE(blocks, 1u);
        EXPECT_EQ(Decode(enc, static_cast<int32_t>(n), 1, false), pix);
    }
}

TEST(GIFLZWEncoder, ClearsWhenTheLastCodeIsDefinedAndDropsBackToTheInitialWidth) {
    const Bytes pix = RandomPixels(60000, 8, 77, 0);
    // With 8 bits per pixel, clear is 256, end is 257 and the first free code is 258.
    const auto tokens = Tokenize(Encode(pix, 60000, 1, false, 8));
    ASSERT_GT(tokens.size(), 2u);
    EXPECT_EQ(tokens.front().Code, 256);
    int clears = 0;
    for (size_t i = 1; i < tokens.size(); ++i) {
        if (tokens[i].Code != 256)
            continue;
        ++clears;
        EXPECT_EQ(tokens[i].NextFree, 4096) << "clear only when the table is full";
        EXPECT_EQ(tokens[i].Width, 12);
        // A clear must be followed by something, at least the end code; the assertion also guards
        // the access to the next token.
        ASSERT_LT(i + 1, tokens.size());
        EXPECT_EQ(tokens[i + 1].Width, 9);
    }
    // A table takes 4096 - 258 = 3838 new entries to fill, and pairs of random bytes seldom
    // repeat, so 60000 pixels fill it well more than twice.
    EXPECT_GE(clears, 2);
    EXPECT_EQ(tokens.back().Code, 257);
}

TEST(GIFLZWEncoder, EmptyFrameIsClearAndEndOnly) {
    const Bytes enc = Encode({}, 0, 0, true, 8);
    // Two 9-bit codes make 18 bits, hence three data bytes in a single sub-block.
    const auto tokens = Tokenize(enc);
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0].Code, 256);
    EXPECT_EQ(tokens[1].Code, 257);
    EXPECT_EQ(enc.back(), 0);
}

// ---------------------------------------------------------------------------
// Decoder on hand-made code streams (minimum code size 2: Clear 4, End 5, first free 6).

TEST(GIFLZWDecoder, DataWithoutLeadingClearDecodesAsIfItHadOne) {
    LsbWriter with, without;
    with.Put(4, 3);
    // The second 1 defines 6 as "11", and reading 6 defines 7. The next free code is then 8, which
    // no longer fits in 3 bits, so the end code is written with 4.
    for (auto [c, w] : {std::pair{1, 3}, {1, 3}, {6, 3}, {5, 4}}) {
        with.Put(c, w);
        without.Put(c, w);
    }
    const Bytes expect{1, 1, 1, 1};
    EXPECT_EQ(Decode(Frame(2, with.Done()), 4, 1, false), expect);
    EXPECT_EQ(Decode(Frame(2, without.Done()), 4, 1, false), expect);
}

TEST(GIFLZWDecoder, CodeEqualToNextFreeIsPreviousStringPlusItsFirstByte) {
    LsbWriter w;
    // The end code needs 4 bits: code 7 defines its own entry as it is read, which brings the next
    // free code to 8.
    for (auto [c, n] : {std::pair{4, 3}, {2, 3}, {1, 3}, {7, 3}, {5, 4}})
        w.Put(c, n);
    // 2 and 1 define 6 = "21"; code 7 is not yet defined: it is "1" plus its own first byte.
    const Bytes expect{2, 1, 1, 1};
    EXPECT_EQ(Decode(Frame(2, w.Done()), 4, 1, false), expect);
}

TEST(GIFLZWDecoder, KeepsDecodingAtTwelveBitsWhenTheTableIsFullWithoutClear) {
    // Literal codes only: each defines one entry, until the table is full; then more
    // literals and a reference to a late entry, a clear, and a fresh start.
    std::mt19937 rng(5);
    LsbWriter w;
    Bytes lits, expect;
    int width = 9, next = 258;
    w.Put(256, 9);
    const int count = 4200;
    // Keeps next and width in step with the decoder. The first literal defines nothing and the
    // following 3838 fill the table, so the last 361 of the 4200 are written with a full table at
    // 12 bits.
    for (int i = 0; i < count; ++i) {
        const int lit = static_cast<int>(rng() & 0xFF);
        lits.push_back(static_cast<uint8_t>(lit));
        expect.push_back(static_cast<uint8_t>(lit));
        w.Put(lit, width);
        if (i > 0 && next < 4096) {
            ++next;
            if (next == (1 << width) && width < 12)
                ++width;
        }
    }
    ASSERT_EQ(next, 4096);
    ASSERT_EQ(width, 12);
    // Here k is 4000 - 258 = 3742, so the code stands for lits[3742] and lits[3743]. A decoder
    // that overwrote entries once the table was full could return other bytes.
    w.Put(4000, 12); // entry 258 + k holds lits[k], lits[k + 1]
    expect.push_back(lits[4000 - 258]);
    expect.push_back(lits[4000 - 257]);
    // The clear itself still has the old width of 12 bits; the codes after it start again at 9.
    w.Put(256, 12);
    w.Put(9, 9);
    expect.push_back(9);
    w.Put(257, 9);
    EXPECT_EQ(Decode(Frame(8, w.Done()), static_cast<int32_t>(expect.size()), 1, false), expect);
}

TEST(GIFLZWDecoder, UndefinedFirstCodeAfterClearReadsAsZero) {
    LsbWriter w;
    // Code 7 stands for one pixel of value 0. The 3 then defines entry 6, leaving the next free
    // code at 7, so the end code still has 3 bits.
    for (auto [c, n] : {std::pair{4, 3}, {7, 3}, {3, 3}, {5, 3}})
        w.Put(c, n);
    const Bytes expect{0, 3};
    EXPECT_EQ(Decode(Frame(2, w.Done()), 2, 1, false), expect);
}

struct BadFrameCase {
    const char* Name;
    Bytes Data;
};

class GIFLZWBadFrame : public ::testing::TestWithParam<BadFrameCase> {};

TEST_P(GIFLZWBadFrame, PutsTheStreamBackWhereItWas) {
    // The two leading bytes make the frame start at position 2, so going back to the start of the
    // frame can be told from rewinding to 0.
    Bytes data{0xAA, 0xBB}; // something before the frame
    data.insert(data.end(), GetParam().Data.begin(), GetParam().Data.end());
    auto s = StreamOf(data);
    s->SetPosition(2);
    Bytes out(16, 0xEE);
    GIFLZWDecompress(*s, 4, 4, false, out.data(), false);
    EXPECT_EQ(s->Position(), 2);
}

// Code 7 is refused here because a code precedes it. Directly after a clear the same code reads as
// pixel 0, as the test for the undefined first code shows.
BadFrameCase BadCodeCase() {
    LsbWriter w;
    for (auto [c, n] : {std::pair{4, 3}, {1, 3}, {7, 3}}) // 7 is beyond the next free code 6
        w.Put(c, n);
    return {"CodeBeyondNextFree", Frame(2, w.Done())};
}
// The end code arrives before the first pixel although 16 are due and further codes follow, and
// this counts as a failure.
BadFrameCase EndAfterClearCase() {
    LsbWriter w;
    for (auto [c, n] : {std::pair{4, 3}, {5, 3}, {1, 3}, {1, 3}, {1, 3}})
        w.Put(c, n);
    return {"EndRightAfterClearWithMoreToCome", Frame(2, w.Done())};
}

// In the first two cases the sub-block is well formed, one length byte, one data byte and a
// terminator, so it is the code size byte that makes the frame bad. The empty case starts decoding
// at the end of the stream.
INSTANTIATE_TEST_SUITE_P(Frames, GIFLZWBadFrame,
                         ::testing::Values(BadFrameCase{"MinimumCodeSizeOne", {1, 1, 0x0C, 0}},
                                           BadFrameCase{"MinimumCodeSizeTen", {10, 1, 0x00, 0}},
                                           BadFrameCase{"NoCodeSizeByte", {}}, BadCodeCase(),
                                           EndAfterClearCase()),
                         [](const auto& i) { return std::string(i.param.Name); });

TEST(GIFLZWDecoder, TruncatedDataKeepsWhatWasDecodedAndStopsCleanly) {
    const Bytes pix = RandomPixels(4000, 8, 3, 50);
    const Bytes enc = Encode(pix, 100, 40, false, 8);
    // A cut of 1 leaves just the code size byte, 2 adds a length without its data, and size - 2
    // loses the terminator and the last data byte.
    for (size_t cut :
         {size_t(1), size_t(2), size_t(3), size_t(100), size_t(900), enc.size() / 2, enc.size() - 2}) {
        Bytes part(enc.begin(), enc.begin() + static_cast<ptrdiff_t>(cut));
        int64_t pos = -1;
        const Bytes out = Decode(part, 100, 40, false, &pos, 0xEE);
        EXPECT_EQ(pos, static_cast<int64_t>(cut)) << "a truncated frame is not a failure";
        // What was written is right; the rest is untouched.
        size_t written = 0;
        for (size_t i = 0; i < out.size(); ++i) {
            // A pixel whose true value is 0xEE counts as unwritten, so this number can be too low
            // but not too high.
            if (out[i] != 0xEE)
                ++written;
            ASSERT_TRUE(out[i] == pix[i] || out[i] == 0xEE) << "cut " << cut << " pixel " << i;
        }
        // Half of the data should give about half of the pixels; asking for a third leaves room
        // for uneven compression and for pixels equal to the fill value.
        if (cut >= enc.size() / 2) {
            EXPECT_GT(written, pix.size() / 3) << "cut " << cut;
        }
    }
}

TEST(GIFLZWDecoder, ShortReadsOfTheStreamAreRepeatedAndTheStreamEndsAfterTheTerminator) {
    const Bytes pix = RandomPixels(3000, 4, 8, 20);
    const Bytes enc = Encode(pix, 60, 50, true, 4);
    std::string data(enc.begin(), enc.end());
    data += std::string(70000, '\x21'); // the rest of a file, beyond one read-ahead chunk
    test::TrickleStream s(data, 3);
    Bytes out(pix.size(), 0xEE);
    // Height comes first here, while Encode above took width 60 and then height 50.
    GIFLZWDecompress(s, 50, 60, true, out.data(), false);
    EXPECT_EQ(out, pix);
    // However much was read ahead, the stream must end up directly after the terminator, so that a
    // caller can go on reading the file from there.
    EXPECT_EQ(s.Position(), static_cast<int64_t>(enc.size()));
}

TEST(GIFLZWDecoder, RawModeReadsTheRestOfTheStreamAsEightBitCodes) {
    LsbWriter w;
    // Raw data has neither a code size byte nor sub-block lengths, so the codes are passed without
    // Frame. The 20 defines 258 as "10 20", which the fourth code repeats.
    for (auto [c, n] : {std::pair{256, 9}, {10, 9}, {20, 9}, {258, 9}, {257, 9}})
        w.Put(c, n);
    const Bytes expect{10, 20, 10, 20};
    EXPECT_EQ(Decode(w.Done(), 4, 1, false, nullptr, 0xEE, true), expect);
}

// Interlaced rows are written once each, for heights that end in every pass.
TEST(GIFLZWDecoder, InterlacedFramesOfAnyHeightWriteEveryRowOnce) {
    // Height 1 has a row in the first pass alone; 2 adds one to the fourth pass, 3 to the third
    // and 5 to the second. Each row is filled with its own number, so a misplaced row shows.
    for (int32_t h : {1, 2, 3, 4, 5, 7, 8, 9, 16, 17}) {
        Bytes pix;
        for (int32_t r = 0; r < h; ++r)
            for (int c = 0; c < 3; ++c)
                pix.push_back(static_cast<uint8_t>(r));
        // Encode rows in interlaced order by hand, then decode as interlaced.
        Bytes order;
        for (auto [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
            for (int32_t r = start; r < h; r += step)
                order.insert(order.end(), 3, static_cast<uint8_t>(r));
        // The rows are already in coded order and encoded as a straight frame, so the decoder's
        // interlacing is tested alone. The encoder's own must then give identical bytes; a plain
        // round trip would miss an error made alike in both directions.
        const Bytes enc = Encode(order, 3, h, false, 8);
        EXPECT_EQ(Decode(enc, 3, h, true), pix) << "height " << h;
        EXPECT_EQ(Encode(pix, 3, h, true, 8), enc) << "height " << h;
    }
}

TEST(GIFLZWDecoder, ZeroHeightOrWidthWritesNothingAndDoesNotLoop) {
    const Bytes enc = Encode(Bytes(10, 1), 10, 1, false, 8);
    // Calls the decoder directly, since Decode cannot size a buffer for width -3. The single guard
    // byte shows a write at the start of the output, and the stream must still move past the whole
    // frame.
    for (auto [w, h] : {std::pair{0, 5}, {5, 0}, {0, 0}, {-3, 2}}) {
        auto s = StreamOf(enc);
        uint8_t guard = 0xEE;
        GIFLZWDecompress(*s, h, w, true, &guard, false);
        EXPECT_EQ(guard, 0xEE);
        EXPECT_EQ(s->Position(), static_cast<int64_t>(enc.size()));
    }
}

// Row by row: every row is handed over once, in coded order, and the rows equal what the
// whole-frame decoder leaves in a zeroed frame, whole or cut short, straight or interlaced,
// also for codes the decoder refuses part way.
TEST(GIFLZWDecoder, RowByRowHandsOverEveryRowOnceAsTheWholeFrameDecodeHasIt) {
    const int32_t w = 37, h = 19;
    const Bytes pix = RandomPixels(static_cast<size_t>(w) * h, 5, 4, 7);
    for (const bool interlaced : {false, true}) {
        const Bytes frame = Encode(pix, w, h, interlaced, 5);
        // The codes alone: after the code size byte, without the sub-block lengths.
        Bytes codes;
        // Each step skips a length byte and its data. What remains is the bare code sequence that
        // the functions working on memory expect, with the code size 5 passed separately.
        for (size_t at = 1; at < frame.size() && frame[at] != 0; at += frame[at] + 1u)
            codes.insert(codes.end(), frame.begin() + static_cast<ptrdiff_t>(at + 1),
                         frame.begin() + static_cast<ptrdiff_t>(at + 1 + frame[at]));
        Bytes bad = codes;
        bad[bad.size() / 2] = 0xFF; // a code beyond the table, part way
        for (const Bytes& data :
             {codes, Bytes(codes.begin(), codes.begin() + codes.size() / 3), Bytes{}, bad}) {
            SCOPED_TRACE(std::to_string(data.size()) + (interlaced ? " interlaced" : ""));
            // The whole frame starts at zero and the rows buffer at 0xEE. They can match only if
            // pixels that were not decoded are handed over as zeros and no row is left out.
            Bytes whole(pix.size(), 0);
            const TGIFLZWDecodeResult a =
                GIFLZWDecodeCodes(data.data(), data.size(), 5, h, w, interlaced, whole.data());
            Bytes rows(pix.size(), 0xEE);
            std::vector<int32_t> order;
            const TGIFLZWDecodeResult b = GIFLZWDecodeRows(
                data.data(), data.size(), 5, h, w, interlaced, [&](int32_t Y, const uint8_t* Row) {
                    order.push_back(Y);
                    std::memcpy(rows.data() + static_cast<size_t>(Y) * w, Row, static_cast<size_t>(w));
                });
            EXPECT_EQ(a, b);
            EXPECT_EQ(rows, whole);
            // The expected order does not depend on the data: even with no codes at all, each row
            // must be handed over once, in pass order if interlaced and top to bottom otherwise.
            std::vector<int32_t> want;
            for (auto [start, step] :
                 interlaced ? std::vector<std::pair<int32_t, int32_t>>{{0, 8}, {4, 8}, {2, 4}, {1, 2}}
                            : std::vector<std::pair<int32_t, int32_t>>{{0, 1}})
                for (int32_t r = start; r < h; r += step)
                    want.push_back(r);
            EXPECT_EQ(order, want);
            // The walk without output answers as the decode does.
            TGIFLZWDecodeResult walked = TGIFLZWDecodeResult::Done;
            // walked starts as Done, so for input that ends differently the comparison holds only
            // if the call really stores its result.
            GIFLZWDecodedPixels(data.data(), data.size(), 5, int64_t{w} * h, &walked);
            EXPECT_EQ(walked, a);
        }
    }
    // A code size the decoder refuses hands over nothing.
    int calls = 0;
    // Code size 12 is refused, so the null data is paired with length 0 and the callback must not
    // run, not even for blank rows.
    EXPECT_EQ(GIFLZWDecodeRows(nullptr, 0, 12, 4, 4, false, [&](int32_t, const uint8_t*) { ++calls; }),
              TGIFLZWDecodeResult::BadCodeSize);
    EXPECT_EQ(calls, 0);
}

} // namespace rsgiflzw_test
} // namespace rs
