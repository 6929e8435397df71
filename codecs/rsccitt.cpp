/*
 * Turns bilevel pixel rows into CCITT fax codes and back, either as plain runs or as
 * two-dimensional codes against the row before. Run codes come from tables that are built on first
 * use and shared through gTables; mode codes are matched by LookupMode. Decoders take a bit
 * position in the caller's buffer and return the position where the next row's codes are read.
 * Decoded rows hold white as 1, while rows given to the encoders hold white as 0. What an encoder
 * needs between rows (the unfinished byte, its bit count, the reference row) belongs to the
 * caller, and a last call with a null row pads and closes the data.
 */
#include "rsccitt.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <mutex>

#include "rsdefs.h"
#include "rsdrawhelpers.h"

namespace rs {

namespace {

// ---------------------------------------------------------------------------
// Code tables.
//
// Each colour has 128 entries: 0..63 terminating codes, 64..90 make-up codes for 64 ..
// 1728, 91..103 the make-up codes both colours share (1792 .. 2560), 104 the end-of-line
// code, 105..107 three codes that are skipped, 108..127 the end-of-line code after 1 to
// 20 further zero bits.

struct TCodeText {
    // The code as '0' and '1' characters, first transmitted bit first. Leading zeros are part of
    // the code, since the text length becomes the code length.
    const char* Bits;
};

// The index is the run length: a white run of 2 pixels is entry 2, "0111".
constexpr std::array<TCodeText, 64> kWhiteTerm = {{
    {"00110101"}, {"000111"},   {"0111"},     {"1000"},     {"1011"},     {"1100"},     {"1110"},
    {"1111"},     {"10011"},    {"10100"},    {"00111"},    {"01000"},    {"001000"},   {"000011"},
    {"110100"},   {"110101"},   {"101010"},   {"101011"},   {"0100111"},  {"0001100"},  {"0001000"},
    {"0010111"},  {"0000011"},  {"0000100"},  {"0101000"},  {"0101011"},  {"0010011"},  {"0100100"},
    {"0011000"},  {"00000010"}, {"00000011"}, {"00011010"}, {"00011011"}, {"00010010"}, {"00010011"},
    {"00010100"}, {"00010101"}, {"00010110"}, {"00010111"}, {"00101000"}, {"00101001"}, {"00101010"},
    {"00101011"}, {"00101100"}, {"00101101"}, {"00000100"}, {"00000101"}, {"00001010"}, {"00001011"},
    {"01010010"}, {"01010011"}, {"01010100"}, {"01010101"}, {"00100100"}, {"00100101"}, {"01011000"},
    {"01011001"}, {"01011010"}, {"01011011"}, {"01001010"}, {"01001011"}, {"00110010"}, {"00110011"},
    {"00110100"},
}};

// Index i stands for a run of (i + 1) * 64 pixels, so the first code means 64 and the last 1728.
constexpr std::array<TCodeText, 27> kWhiteMakeUp = {{
    {"11011"},     {"10010"},     {"010111"},    {"0110111"},   {"00110110"},  {"00110111"},  {"01100100"},
    {"01100101"},  {"01101000"},  {"01100111"},  {"011001100"}, {"011001101"}, {"011010010"}, {"011010011"},
    {"011010100"}, {"011010101"}, {"011010110"}, {"011010111"}, {"011011000"}, {"011011001"}, {"011011010"},
    {"011011011"}, {"010011000"}, {"010011001"}, {"010011010"}, {"011000"},    {"010011011"},
}};

constexpr std::array<TCodeText, 64> kBlackTerm = {{
    {"0000110111"},   {"010"},          {"11"},           {"10"},           {"011"},
    {"0011"},         {"0010"},         {"00011"},        {"000101"},       {"000100"},
    {"0000100"},      {"0000101"},      {"0000111"},      {"00000100"},     {"00000111"},
    {"000011000"},    {"0000010111"},   {"0000011000"},   {"0000001000"},   {"00001100111"},
    {"00001101000"},  {"00001101100"},  {"00000110111"},  {"00000101000"},  {"00000010111"},
    {"00000011000"},  {"000011001010"}, {"000011001011"}, {"000011001100"}, {"000011001101"},
    {"000001101000"}, {"000001101001"}, {"000001101010"}, {"000001101011"}, {"000011010010"},
    {"000011010011"}, {"000011010100"}, {"000011010101"}, {"000011010110"}, {"000011010111"},
    {"000001101100"}, {"000001101101"}, {"000011011010"}, {"000011011011"}, {"000001010100"},
    {"000001010101"}, {"000001010110"}, {"000001010111"}, {"000001100100"}, {"000001100101"},
    {"000001010010"}, {"000001010011"}, {"000000100100"}, {"000000110111"}, {"000000111000"},
    {"000000100111"}, {"000000101000"}, {"000001011000"}, {"000001011001"}, {"000000101011"},
    {"000000101100"}, {"000001011010"}, {"000001100110"}, {"000001100111"},
}};

constexpr std::array<TCodeText, 27> kBlackMakeUp = {{
    {"0000001111"},    {"000011001000"},  {"000011001001"},  {"000001011011"},  {"000000110011"},
    {"000000110100"},  {"000000110101"},  {"0000001101100"}, {"0000001101101"}, {"0000001001010"},
    {"0000001001011"}, {"0000001001100"}, {"0000001001101"}, {"0000001110010"}, {"0000001110011"},
    {"0000001110100"}, {"0000001110101"}, {"0000001110110"}, {"0000001110111"}, {"0000001010010"},
    {"0000001010011"}, {"0000001010100"}, {"0000001010101"}, {"0000001011010"}, {"0000001011011"},
    {"0000001100100"}, {"0000001100101"},
}};

// Index i stands for 1792 + i * 64 pixels. BuildTables copies these codes into both colours, so
// lookups and PutRun need no special case for them.
constexpr std::array<TCodeText, 13> kCommonMakeUp = {{
    {"00000001000"},
    {"00000001100"},
    {"00000001101"},
    {"000000010010"},
    {"000000010011"},
    {"000000010100"},
    {"000000010101"},
    {"000000010110"},
    {"000000010111"},
    {"000000011100"},
    {"000000011101"},
    {"000000011110"},
    {"000000011111"},
}};

// One past the last entry, and still small enough for the low byte of a Lookup slot.
constexpr int32_t kNoCode = 128;
constexpr int32_t kEOLEntry = 104;
// Shares the last end-of-line entry, so running out of data ends a row just as an end-of-line code
// does.
constexpr int32_t kEndOfData = 127;
// The marker values are negative to keep them apart from run lengths, which start at 0.
constexpr int32_t kValueEOL = -3;
constexpr int32_t kValueSkip = -1;

struct TCode {
    uint32_t Bits = 0; // right-aligned
    uint8_t Length = 0;
};

// "0111" gives Bits 7 and Length 4; the length is what tells it from "00111", which has the same
// Bits.
TCode ParseCode(const char* s) {
    TCode c;
    for (; *s; ++s) {
        c.Bits = (c.Bits << 1) | static_cast<uint32_t>(*s == '1');
        ++c.Length;
    }
    return c;
}

// The pixels an entry stands for, or a marker. Entry 64 gives 64, entry 90 gives 27 * 64 = 1728,
// entry 91 gives 1792 and entry 103 gives 2560.
int32_t EntryValue(int32_t i) {
    if (i < 64)
        return i;
    if (i <= 90)
        return (i - 63) * 64;
    if (i <= 103)
        return 1792 + (i - 91) * 64;
    if (i == kEOLEntry || i >= 108)
        return kValueEOL;
    return kValueSkip;
}

// Entry codes of one colour up to 13 bits (the longer ones are all zeros and a 1).
constexpr int32_t kLookupBits = 13;

struct TTables {
    std::array<std::array<TCode, 104>, 2> Codes;                    // [black][entry], entries 0..103
    // Indexed by the next 13 bits of the data, so one access yields both the entry and the number
    // of bits to consume.
    std::array<std::array<uint16_t, 1 << kLookupBits>, 2> Lookup{}; // entry | length << 8
    std::array<int32_t, 128> Value{};
};

// Null until the first use and again after FreeCCITTCodeTrees. The release store and the acquire
// loads make sure that a thread which sees the pointer also sees the filled tables.
std::atomic<TTables*> gTables{nullptr};
// Serialises building and freeing; readers that find the tables present don't take it.
std::mutex gTablesLock;

TTables* BuildTables() {
    auto* t = new TTables;
    for (int c = 0; c < 2; ++c) {
        const auto& term = c ? kBlackTerm : kWhiteTerm;
        const auto& make = c ? kBlackMakeUp : kWhiteMakeUp;
        for (int i = 0; i < 64; ++i)
            t->Codes[c][i] = ParseCode(term[i].Bits);
        for (int i = 0; i < 27; ++i)
            t->Codes[c][64 + i] = ParseCode(make[i].Bits);
        for (int i = 0; i < 13; ++i)
            t->Codes[c][91 + i] = ParseCode(kCommonMakeUp[i].Bits);
        // Slots that no code covers keep kNoCode, which tells the decoders to move on by one bit.
        t->Lookup[c].fill(kNoCode);
        for (int i = 0; i < 104; ++i) {
            const TCode code = t->Codes[c][i];
            const int32_t shift = kLookupBits - code.Length;
            // A code shorter than 13 bits owns every slot that begins with it. "0111" has shift 9
            // and fills the 512 slots 3584..4095. No code is the beginning of another, so the
            // ranges don't overlap.
            const uint32_t first = code.Bits << shift;
            for (uint32_t k = 0; k < (1u << shift); ++k)
                t->Lookup[c][first + k] = static_cast<uint16_t>(i | (code.Length << 8));
        }
    }
    for (int i = 0; i < 128; ++i)
        t->Value[i] = EntryValue(i);
    return t;
}

// Builds the tables on demand. The reference is valid until FreeCCITTCodeTrees deletes them, so
// that call must not overlap with coding or decoding on another thread.
const TTables& Tables() {
    if (TTables* t = gTables.load(std::memory_order_acquire))
        return *t;
    InitCCITTCodeTrees();
    return *gTables.load(std::memory_order_acquire);
}

// ---------------------------------------------------------------------------
// Bits.

// The 32 bits at bit position pos, the next bit in the top bit; zeros beyond the data.
uint32_t Window(const uint8_t* data, int64_t size, int32_t fillOrder, int64_t pos) {
    const int64_t b = pos >> 3;
    uint64_t w = 0;
    // Five bytes are needed because 32 bits that start inside a byte reach into a fifth one.
    for (int k = 0; k < 5; ++k) {
        uint8_t v = 0;
        if (b + k < size) {
            v = data[b + k];
            if (fillOrder == 2)
                v = ReverseBitsTable[v];
        }
        w = (w << 8) | v;
    }
    // The 40 bits loaded sit at the bottom of w. Shifting by 24 brings the first to the top, and
    // pos & 7 more drops the bits before pos; for pos 11 loading starts at byte 1 and the shift is
    // 27.
    w <<= (pos & 7) + 24;
    return static_cast<uint32_t>(w >> 32);
}

struct TLookup {
    int32_t Entry;
    int32_t Length;
};

TLookup LookupRun(const TTables& t, bool black, const uint8_t* data, int64_t size, int32_t fillOrder,
                  int64_t pos) {
    // The length of 32 is nominal. It moves the position past the data, so a decoder's returned
    // position can lie beyond the end.
    if ((pos >> 3) >= size)
        return {kEndOfData, 32};
    const uint32_t w = Window(data, size, fillOrder, pos);
    const int lz = std::countl_zero(w);
    // No run code starts with more than seven zeros, so from eight on the count of zeros alone
    // decides. This also covers end-of-line codes too long for the 13-bit table.
    if (lz >= 8) {
        switch (lz) {
        case 8:
            return {105, 9};
        case 9:
            return {106, 10};
        case 10:
            return {107, 11};
        case 11:
            return {kEOLEntry, 12};
        case 32:
            return {kNoCode, 0};
        default:
            // Takes the fill bits and the closing 1 together: 15 zeros give entry 111 and length
            // 16, an end-of-line code with 4 extra zeros.
            return {108 + (lz - 12), lz + 1};
        }
    }
    const uint16_t v = t.Lookup[black][w >> (32 - kLookupBits)];
    if ((v & 0xFF) == kNoCode)
        return {kNoCode, 0};
    return {v & 0xFF, v >> 8};
}

// The two-dimensional mode codes in search order.
constexpr std::array<TCode, 13> kModeCodes = {{
    {0b000000000000, 12},
    {0b0001, 4},
    {0b001, 3},
    {0b0000010, 7},
    {0b000010, 6},
    {0b010, 3},
    {0b1, 1},
    {0b011, 3},
    {0b000011, 6},
    {0b0000011, 7},
    {0b0000001111, 10},
    {0b000000001111, 12},
    {0b000000000001, 12},
}};
// The vertical modes fill entries 3..9 in order of their offset -3..+3, so kModeV0 plus the offset
// is the index. Decoder and encoder both rely on this order.
constexpr int32_t kModeZeros = 0, kModePass = 1, kModeHorizontal = 2, kModeV0 = 6, kModeExt2D = 10,
                  kModeExt1D = 11, kModeEOL = 12;

// The mode code at the window's top; -1 when none matches.
int32_t LookupMode(uint32_t w, int32_t& length) {
    for (int32_t i = 0; i < static_cast<int32_t>(kModeCodes.size()); ++i) {
        const TCode c = kModeCodes[i];
        if ((w >> (32 - c.Length)) == c.Bits) {
            length = c.Length;
            return i;
        }
    }
    // Length 1 lets the decoder step over one bit and try again.
    length = 1;
    return -1;
}

// ---------------------------------------------------------------------------
// Rows.

inline bool Bit(const uint8_t* row, int64_t p) {
    return (row[p >> 3] >> (7 - (p & 7))) & 1;
}

// The first position from start (not below -1) up to width whose bit is value; width when
// none. Position -1 holds whiteBit.
int64_t FindBit(const uint8_t* row, int64_t start, int64_t width, bool value, bool whiteBit) {
    // The imaginary pixel before the row is white, so a search for white from there succeeds at
    // once.
    if (start < 0) {
        if (value == whiteBit)
            return -1;
        start = 0;
    }
    // A byte with this value has no wanted bit and can be skipped whole.
    const uint8_t skipByte = value ? 0x00 : 0xFF;
    int64_t p = start;
    while (p < width) {
        if ((p & 7) == 0) {
            // Whole groups that hold no wanted bit.
            while (p + 32 <= width && (p & 31) == 0) {
                uint32_t v;
                // Copying avoids an unaligned read. Byte order doesn't matter, because the word is
                // compared only with all zeros or all ones.
                std::memcpy(&v, row + (p >> 3), 4);
                if (v != (skipByte ? 0xFFFFFFFFu : 0u))
                    break;
                p += 32;
            }
            while (p + 8 <= width && row[p >> 3] == skipByte)
                p += 8;
            // The skips may have landed exactly on width, and reading on would touch a byte beyond
            // the row.
            if (p >= width)
                break;
        }
        if (Bit(row, p) == value)
            return p;
        ++p;
    }
    return width;
}

// Clears bits [from, to) of a row (black in decoded rows).
void ClearBits(uint8_t* row, int64_t from, int64_t to) {
    if (from < 0)
        from = 0;
    // Single bits up to a byte boundary, then whole bytes, then the remaining bits. From 3 to 21
    // this clears bits 3..7, byte 1 and bits 16..20.
    while (from < to && (from & 7)) {
        row[from >> 3] &= static_cast<uint8_t>(~(0x80 >> (from & 7)));
        ++from;
    }
    if (to - from >= 8) {
        const int64_t n = (to - from) >> 3;
        std::memset(row + (from >> 3), 0, static_cast<size_t>(n));
        from += n * 8;
    }
    while (from < to) {
        row[from >> 3] &= static_cast<uint8_t>(~(0x80 >> (from & 7)));
        ++from;
    }
}

constexpr bool kDecWhite = true; // decoded rows: white is 1

} // namespace

void InitCCITTCodeTrees() {
    std::lock_guard<std::mutex> lock(gTablesLock);
    // Checked again under the lock, since several threads may have found the pointer null at once
    // and just one may build.
    if (!gTables.load(std::memory_order_relaxed))
        gTables.store(BuildTables(), std::memory_order_release);
}

void FreeCCITTCodeTrees() {
    std::lock_guard<std::mutex> lock(gTablesLock);
    // A later Tables() call builds the tables anew.
    delete gTables.exchange(nullptr, std::memory_order_acq_rel);
}

// ---------------------------------------------------------------------------
// Decoding

int64_t CCITTDecodeMHRow(uint8_t* row, const uint8_t* data, int64_t size, int32_t fillOrder, int64_t pos,
                         int32_t width) {
    const TTables& t = Tables();
    if (width <= 0)
        return pos;
    // The row starts all white, padding bits included, so only black runs have to be painted.
    std::memset(row, 0xFF, static_cast<size_t>((width + 7) / 8));
    bool black = false;
    int64_t a0 = 0;
    // Where the row's codes begin. An end-of-line code found here is stepped over; one found later
    // ends the row.
    int64_t rowStart = pos;
    // True after a make-up code, whose terminating code must still be read even when the row is
    // full. A white row of 64 pixels is "11011" followed by the code for 0; stopping at a0 ==
    // width would leave that second code to the next row.
    bool needMore = false;
    while (a0 < width || needMore) {
        const TLookup l = LookupRun(t, black, data, size, fillOrder, pos);
        if (l.Entry == kNoCode) {
            ++pos;
            // Moves along with the skipped bit, so stray bits ahead of a leading end-of-line code
            // don't make it look like the row's end.
            ++rowStart;
            continue;
        }
        const int64_t codeStart = pos;
        pos += l.Length;
        const int32_t v = t.Value[l.Entry];
        if (v == kValueEOL) {
            if (codeStart != rowStart) {
                // A row cut short in black is filled with black to its edge; one cut short in
                // white needs nothing, as the row is white already.
                if (black)
                    ClearBits(row, a0, width);
                break;
            }
        } else if (v >= 0) {
            if (black)
                ClearBits(row, a0, std::min<int64_t>(a0 + v, width));
            a0 += v;
        }
        // Just a terminating code changes the colour. Make-up codes add to the same run, and
        // markers leave the colour as it is.
        if (l.Entry < 64) {
            needMore = false;
            black = !black;
        } else {
            needMore = true;
        }
    }
    return pos;
}

int64_t CCITTDecodeMHAlignedRow(uint8_t* row, const uint8_t* data, int64_t size, int32_t fillOrder,
                                int32_t width) {
    const int64_t pos = CCITTDecodeMHRow(row, data, size, fillOrder, 0, width);
    // Rounds the bits used up to whole bytes, where the next row starts: 13 bits give 2.
    return (pos + 7) / 8;
}

namespace {

// A run of one colour inside horizontal mode: the sum of the codes up to a terminating
// one. Codes that match nothing are skipped a bit at a time and add nothing.
int64_t ReadHorizontalRun(const TTables& t, bool black, const uint8_t* data, int64_t size, int32_t fillOrder,
                          int64_t& pos, int64_t limit) {
    int64_t sum = 0;
    while (pos < limit) {
        const TLookup l = LookupRun(t, black, data, size, fillOrder, pos);
        if (l.Entry == kNoCode) {
            ++pos;
            continue;
        }
        pos += l.Length;
        sum += t.Value[l.Entry];
        if (l.Entry < 64)
            break;
    }
    return sum;
}

// b1: on the reference row, the first pixel of the opposite colour after the first pixel
// of the current colour at or after a0.
int64_t FindB1(const uint8_t* ref, int64_t a0, int64_t width, bool black, bool whiteBit) {
    // The bit value that stands for the current colour under the caller's convention.
    const bool cur = black ? !whiteBit : whiteBit;
    const int64_t q = FindBit(ref, a0, width, cur, whiteBit);
    if (q >= width)
        return width;
    // With white as 0, the reference row 00110111 and a0 = 3 in white, the first white pixel is 4
    // and b1 is 5.
    return FindBit(ref, q + 1, width, !cur, whiteBit);
}

} // namespace

namespace {

// Reads one bit at pos (0 beyond the data).
bool ReadBit(const uint8_t* data, int64_t size, int32_t fillOrder, int64_t pos) {
    if ((pos >> 3) >= size)
        return false;
    uint8_t byte = data[pos >> 3];
    if (fillOrder == 2)
        byte = ReverseBitsTable[byte];
    return (byte >> (7 - (pos & 7))) & 1;
}

// The colour changes of a decoded row (white 1), white first.
void ChangesOfRow(const uint8_t* row, int32_t width, std::vector<int32_t>& changes) {
    // Even entries are where black starts, odd ones where white returns: 11000111 gives 2 and 5. A
    // row that begins black has 0 as its first change.
    changes.clear();
    bool white = true;
    int64_t p = 0;
    for (;;) {
        p = FindBit(row, p, width, !white, kDecWhite);
        if (p >= width)
            break;
        changes.push_back(static_cast<int32_t>(p));
        white = !white;
    }
}

// Paints a row (white 1) from its colour changes.
void PaintRow(uint8_t* row, int32_t width, const std::vector<int32_t>& changes) {
    std::memset(row, 0xFF, static_cast<size_t>((width + 7) / 8));
    for (size_t i = 0; i < changes.size(); i += 2) {
        // An unpaired last change runs to the row's edge. Width 10 with changes 2, 5, 8 paints
        // 2..4 and 8..9 black.
        const int64_t to = i + 1 < changes.size() ? changes[i + 1] : width;
        ClearBits(row, changes[i], std::min<int64_t>(to, width));
    }
}

} // namespace

int64_t CCITTDecode2DRowRuns(uint8_t* row, const uint8_t* data, int64_t size, bool eolMode, int32_t fillOrder,
                             int64_t pos, std::vector<int32_t>& changes, int32_t width) {
    const TTables& t = Tables();
    if (width <= 0)
        return pos;
    // The vector comes in with the reference row's changes and leaves with those of this row,
    // ready for the next call.
    const std::vector<int32_t> ref = std::move(changes);
    std::vector<int32_t>& cur = changes;
    cur.clear();
    const int64_t w = width;
    // Position of reference change k: 0 before the first, the row's end after the last.
    auto P = [&](int64_t k) -> int64_t {
        // A vertical mode with a negative offset can step k back to -1.
        if (k < 0)
            return 0;
        return k < static_cast<int64_t>(ref.size()) ? std::min<int64_t>(ref[static_cast<size_t>(k)], w) : w;
    };
    auto emit = [&](int64_t x, int64_t a0) {
        // Keeps the changes in ascending order and inside the row, whatever the codes say. Equal
        // neighbours may occur; they are empty runs that keep the colour count right.
        x = std::clamp(x, a0, w);
        cur.push_back(static_cast<int32_t>(x));
        return x;
    };
    // Index of b1 among the reference changes. Even changes start black and odd ones white, so k
    // has to be even while the current colour is white and odd while it is black.
    int64_t k = 0;
    int64_t b1 = P(0);
    int64_t a0 = 0;
    // Each recorded change flips the colour, so the count's parity is the current colour.
    auto black = [&] { return (cur.size() & 1) != 0; };
    // b1: the next change of the reference of the colour opposite to a0's, right of a0
    // once the row has changes of its own.
    auto checkB1 = [&] {
        // While the row has no change yet, b1 may equal a0, which lets a row start black at pixel
        // 0. Steps of two keep the colour of the change.
        if (!cur.empty())
            while (b1 <= a0 && b1 < w) {
                k += 2;
                b1 = P(k);
            }
    };
    const int64_t rowStart = pos;
    const int64_t limit = size * 8;
    while (a0 < w && pos < limit) {
        const int64_t codeStart = pos;
        int32_t len = 0;
        int32_t mode = LookupMode(Window(data, size, fillOrder, pos), len);
        pos += len;
        if (mode < 0)
            continue; // no mode code here: move on a bit
        if (mode == kModeZeros && eolMode) {
            // Fill bits before an end-of-line code.
            while (pos < limit)
                if (ReadBit(data, size, fillOrder, pos++))
                    break;
            mode = kModeEOL;
        }
        switch (mode) {
        case kModeZeros:
            break;
        case kModeEOL:
            if (codeStart == rowStart && cur.empty() && a0 == 0) {
                if (pos >= limit)
                    break;
                // The bit after a leading end-of-line code tells how the row is coded: 1 means
                // plain runs, 0 two-dimensional codes, which the loop then reads.
                const bool tag = ReadBit(data, size, fillOrder, pos++);
                if (tag) {
                    pos = CCITTDecodeMHRow(row, data, size, fillOrder, pos, width);
                    // The next row needs this one's changes, which the run decoder doesn't supply.
                    ChangesOfRow(row, width, cur);
                    return pos;
                }
                break;
            }
            PaintRow(row, width, cur);
            // The end-of-line code is left unread, so the next call finds it at its start together
            // with its tag bit.
            return codeStart;
        case kModePass: {
            checkB1();
            // Moves a0 under b2 without recording a change, so the current run goes on and its
            // colour stays.
            const int64_t b2 = std::max(P(k + 1), a0);
            a0 = b2;
            k += 2;
            b1 = P(k);
            break;
        }
        case kModeHorizontal: {
            const int64_t r1 = ReadHorizontalRun(t, black(), data, size, fillOrder, pos, limit);
            const int64_t r2 = ReadHorizontalRun(t, !black(), data, size, fillOrder, pos, limit);
            // A sum can fall below 0 because end-of-line and skipped codes carry negative values.
            // Such a pair paints nothing, though its bits are used up.
            if (r1 < 0 || r2 < 0)
                break;
            // The two runs add two changes, so the colour afterwards is the same as before. Runs 3
            // and 2 from a0 = 0 in white give changes 3 and 5.
            a0 = emit(a0 + r1, a0);
            a0 = emit(a0 + r2, a0);
            checkB1();
            break;
        }
        case kModeExt2D:
        case kModeExt1D: {
            // Uncompressed mode: code words of k bits up to and including a 1 bit.
            auto paint = [&](int64_t from, int64_t n, bool b) {
                // n pixels of colour b from a0.
                if (n <= 0 || from >= w)
                    return;
                // A change is recorded only when the colour differs; otherwise the pixels extend
                // the current run.
                if (b != black())
                    emit(from, a0);
                a0 = std::min(from + n, w);
            };
            for (;;) {
                int32_t bits = 0;
                bool found = false;
                while (bits < 11 && pos < limit) {
                    ++bits;
                    if (ReadBit(data, size, fillOrder, pos++)) {
                        found = true;
                        break;
                    }
                }
                if (!found)
                    break;
                // Up to four zeros and a 1 are that many white pixels and one black: "001" is two
                // white, one black.
                if (bits <= 5) {
                    paint(a0, bits - 1, false);
                    paint(a0, 1, true);
                } else if (bits == 6) {
                    // Five zeros and a 1 stand for five white pixels with no black one after them.
                    paint(a0, 5, false);
                } else {
                    // Six or more zeros leave this mode. Those beyond six are white pixels, so 9
                    // bits carry two, and the next bit gives the colour to go on with.
                    paint(a0, bits - 7, false);
                    const bool nextBlack = ReadBit(data, size, fillOrder, pos++);
                    if (nextBlack != black() && a0 < w)
                        emit(a0, a0);
                    break;
                }
                if (a0 >= w)
                    break;
            }
            checkB1();
            break;
        }
        default: {
            // Vertical modes.
            const int64_t d = mode - kModeV0;
            checkB1();
            a0 = emit(b1 + d, a0);
            // The colour has flipped, so b1 must now be a change of the other kind. After a move
            // to the left, the change before the old b1 may still lie right of a0, so the search
            // resumes there; checkB1 steps forward if it doesn't.
            if (d >= 0) {
                k += 1;
            } else {
                k -= 1;
            }
            b1 = P(k);
            break;
        }
        }
    }
    // Also reached when the data ends early: the rest of the row then keeps the colour after the
    // last change.
    PaintRow(row, width, cur);
    return pos;
}

int64_t CCITTDecode2DRow(uint8_t* row, const uint8_t* data, int64_t size, bool eolMode, int32_t fillOrder,
                         int64_t pos, uint8_t* referenceRow, int32_t width) {
    if (width <= 0)
        return pos;
    std::vector<int32_t> changes;
    // The reference row uses the decoded form, white as 1, so it has to be filled with 0xFF before
    // the first row of an image.
    ChangesOfRow(referenceRow, width, changes);
    pos = CCITTDecode2DRowRuns(row, data, size, eolMode, fillOrder, pos, changes, width);
    std::memcpy(referenceRow, row, static_cast<size_t>((width + 7) / 8));
    return pos;
}

// ---------------------------------------------------------------------------
// Encoding

namespace {

// Collects code bits most significant first, starting with the carried partial byte.
class TBitWriter {
  public:
    TBitWriter(int32_t fillOrder, int32_t bitCount, uint8_t partialByte) : fFillOrder(fillOrder) {
        bitCount = std::clamp(bitCount, 0, 7);
        if (bitCount > 0) {
            uint8_t b = partialByte;
            if (fillOrder == 2)
                b = ReverseBitsTable[b];
            // The carried bits are the top ones of the partial byte. Three bits 101 arrive as 0xA0
            // and become 5.
            fAcc = b >> (8 - bitCount);
            fBits = bitCount;
        }
    }
    void Put(uint32_t bits, int32_t length) {
        for (int32_t i = length - 1; i >= 0; --i) {
            fAcc = (fAcc << 1) | ((bits >> i) & 1);
            if (++fBits == 8) {
                fOut.push_back(static_cast<uint8_t>(fAcc));
                fAcc = 0;
                fBits = 0;
            }
        }
    }
    void Put(TCode c) { Put(c.Bits, c.Length); }
    // Pads the partial byte with zero bits.
    void Pad() {
        if (fBits > 0)
            Put(0, 8 - fBits);
    }
    // Writes the complete bytes and hands back the carried bits.
    void Finish(TStream& stream, bool& aborting, int32_t& bitCount, uint8_t& partialByte) {
        // Bytes are collected most significant bit first and turned to the other fill order only
        // here.
        if (fFillOrder == 2)
            for (auto& b : fOut)
                b = ReverseBitsTable[b];
        size_t done = 0;
        while (done < fOut.size()) {
            const int32_t n = static_cast<int32_t>(std::min<size_t>(fOut.size() - done, 1 << 30));
            SafeStreamWrite(stream, aborting, fOut.data() + done, n);
            done += static_cast<size_t>(n);
        }
        fOut.clear();
        // The unfinished byte isn't written. The caller has to pass both values to the next call,
        // or those bits are lost.
        bitCount = fBits;
        uint8_t b = static_cast<uint8_t>(fBits ? fAcc << (8 - fBits) : 0);
        if (fFillOrder == 2)
            b = ReverseBitsTable[b];
        partialByte = b;
    }

  private:
    int32_t fFillOrder;
    uint32_t fAcc = 0;
    int32_t fBits = 0;
    std::vector<uint8_t> fOut;
};

constexpr TCode kEOL = {1, 12};

void PutRun(TBitWriter& w, const TTables& t, bool black, int64_t L) {
    // The longest make-up code is 2560, so longer runs repeat it. 2600 gives entry 103 (2560) and
    // then the code for 40.
    while (L >= 64) {
        const int64_t m = std::min<int64_t>(L, 2560) / 64 * 64;
        const int32_t entry =
            m <= 1728 ? static_cast<int32_t>(63 + m / 64) : static_cast<int32_t>(91 + (m - 1792) / 64);
        w.Put(t.Codes[black][entry]);
        L -= m;
    }
    // Written even when nothing remains, because a decoder reads on until it meets a terminating
    // code.
    w.Put(t.Codes[black][L]);
}

constexpr bool kEncWhite = false; // rows given to the encoders: white is 0

// The runs of a row from the left, white first.
void Code1D(TBitWriter& w, const TTables& t, const uint8_t* row, int64_t width) {
    int64_t a0 = 0;
    bool black = false;
    while (a0 < width) {
        // Searches for the first pixel of the other colour. A row that starts black therefore gets
        // a white run of 0 first, as runs begin with white.
        const int64_t a1 = FindBit(row, a0, width, !black ? !kEncWhite : kEncWhite, kEncWhite);
        PutRun(w, t, black, a1 - a0);
        a0 = a1;
        black = !black;
    }
    if (width == 0)
        PutRun(w, t, false, 0);
}

inline bool EncPixel(const uint8_t* row, int64_t p) {
    return p >= 0 && Bit(row, p); // true: black
}

// Two-dimensional codes of a row against the reference row (both white 0).
void Code2D(TBitWriter& w, const TTables& t, const uint8_t* row, const uint8_t* ref, int64_t width) {
    // Starts on the imaginary white pixel before the row, so that a change at pixel 0 can be
    // found.
    int64_t a0 = -1;
    for (;;) {
        const bool c = EncPixel(row, a0); // the colour of a0
        const int64_t a1 = FindBit(row, a0 + 1, width, !c, kEncWhite);
        const int64_t b1 = FindB1(ref, a0, width, c, kEncWhite);
        const int64_t b2 = b1 < width ? FindBit(ref, b1 + 1, width, c, kEncWhite) : width;
        if (b2 < a1) {
            w.Put(kModeCodes[kModePass]);
            // b2 lies left of a1, so the pixel there still has the current colour and the next
            // pass reads c correctly.
            a0 = b2;
        } else if (a1 - b1 >= -3 && a1 - b1 <= 3) {
            // With a1 = 10 and b1 = 12 the offset is -2, which picks entry 4.
            w.Put(kModeCodes[kModeV0 + (a1 - b1)]);
            a0 = a1;
        } else {
            const int64_t a2 = a1 < width ? FindBit(row, a1 + 1, width, c, kEncWhite) : width;
            w.Put(kModeCodes[kModeHorizontal]);
            // The first run is counted from pixel 0, not from the imaginary pixel at -1.
            PutRun(w, t, c, a1 - std::max<int64_t>(a0, 0));
            PutRun(w, t, !c, a2 - a1);
            a0 = a2;
        }
        if (a0 >= width)
            break;
    }
}

size_t RefBytes(int32_t width) {
    // Rounded up to whole 32-bit units: 33 pixels take 8 bytes.
    return static_cast<size_t>((width + 31) / 32 * 4);
}

} // namespace

void CCITTG3Encode1DRow(const uint8_t* row, int32_t width, TStream& stream, bool withEOL, int32_t fillOrder,
                        bool& aborting, int32_t& bitCount, uint8_t& partialByte) {
    const TTables& t = Tables();
    TBitWriter w(fillOrder, bitCount, partialByte);
    if (withEOL)
        w.Put(kEOL);
    // A null row ends the data by filling the last byte with zero bits.
    if (row)
        Code1D(w, t, row, std::max(width, 0));
    else
        w.Pad();
    w.Finish(stream, aborting, bitCount, partialByte);
}

void CCITTEncodeMHAlignedRow(const uint8_t* row, int32_t width, TStream& stream, int32_t fillOrder,
                             bool& aborting) {
    int32_t bitCount = 0;
    uint8_t partial = 0;
    CCITTG3Encode1DRow(row, width, stream, false, fillOrder, aborting, bitCount, partial);
    // The null row flushes the partial byte, so the next row starts on a byte boundary.
    CCITTG3Encode1DRow(nullptr, 0, stream, false, fillOrder, aborting, bitCount, partial);
}

void CCITTG3Encode2DRow(const uint8_t* row, int32_t width, TStream& stream, int32_t fillOrder, bool& aborting,
                        std::vector<uint8_t>& referenceRow, int32_t& bitCount, uint8_t& partialByte) {
    const TTables& t = Tables();
    TBitWriter w(fillOrder, bitCount, partialByte);
    if (!row) {
        w.Put(kEOL);
        referenceRow.clear();
        referenceRow.shrink_to_fit();
        w.Pad();
    } else {
        width = std::max(width, 0);
        const size_t n = static_cast<size_t>((width + 7) / 8);
        // An empty reference row asks for plain runs, marked by tag bit 1 after the end-of-line
        // code. That holds for the first row and for any row before which the caller clears the
        // vector.
        if (referenceRow.empty()) {
            w.Put((kEOL.Bits << 1) | 1, 13);
            Code1D(w, t, row, width);
            // At least 4 bytes, so that it isn't empty afterwards even for width 0, which would
            // make the next row one-dimensional again.
            referenceRow.assign(std::max(RefBytes(width), size_t{4}), 0);
        } else {
            if (referenceRow.size() < n)
                referenceRow.resize(RefBytes(width), 0);
            w.Put(kEOL.Bits << 1, 13);
            Code2D(w, t, row, referenceRow.data(), width);
        }
        std::memcpy(referenceRow.data(), row, n);
    }
    w.Finish(stream, aborting, bitCount, partialByte);
}

void CCITTG4EncodeRow(const uint8_t* row, int32_t width, TStream& stream, int32_t fillOrder, bool& aborting,
                      std::vector<uint8_t>& referenceRow, int32_t& bitCount, uint8_t& partialByte) {
    const TTables& t = Tables();
    TBitWriter w(fillOrder, bitCount, partialByte);
    if (!row) {
        // Two end-of-line codes close the data; the rows themselves carry none.
        w.Put(kEOL);
        w.Put(kEOL);
        w.Pad();
        referenceRow.clear();
        referenceRow.shrink_to_fit();
    } else {
        width = std::max(width, 0);
        const size_t n = static_cast<size_t>((width + 7) / 8);
        // A missing or too short reference row is replaced by an all-white one, which is what the
        // first row is coded against.
        if (referenceRow.size() < n)
            referenceRow.assign(std::max(RefBytes(width), size_t{4}), 0);
        Code2D(w, t, row, referenceRow.data(), width);
        std::memcpy(referenceRow.data(), row, n);
    }
    w.Finish(stream, aborting, bitCount, partialByte);
}

} // namespace rs
