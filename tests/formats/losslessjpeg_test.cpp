// Lossless JPEG decoding: streams made here by a small encoder that follows the standard's
// prediction and difference coding (predictors 1 to 7, restart intervals, point transform,
// one or more Huffman tables with codes longer than 8 bits), which must decode to the
// encoded samples exactly; and broken or mismatched streams, which must fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "classes.h"
#include "file_util.h"
#include "required_tool.h"
#include "rslosslessjpeg.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs {
namespace losslessjpeg_test {

// One Options value drives Samples, Encode and the decoding target together, so a test that
// changes it after encoding gets a mismatch on purpose. The defaults describe a small grey picture
// of 9 rows by 13 columns with one Huffman table.
struct Options {
    int32_t Precision = 8;
    int32_t Rows = 9;
    int32_t Columns = 13;
    int32_t Components = 1;
    int32_t Predictor = 1;
    int32_t PointTransform = 0;
    int32_t Restart = 0;                     // in sample groups, 0 for none
    // Encode reads the first Components entries, so three components are the limit unless the list
    // grows. Each value must be below Tables, because it indexes the code lists built there.
    std::vector<int32_t> Selectors{0, 0, 0}; // table of each component
    int32_t Tables = 1;                      // tables written (identifiers 0 ...)
    // The marker of the frame segment; 0xC3 is the lossless sequential Huffman frame.
    uint8_t Sof = 0xC3;
};

// Code lengths of the 17 categories: 6 of 3 bits, 7 of 5, 1 of 6, 3 of 9. Each table lists
// the categories in another order, so that the usual small ones take long codes in some.
constexpr uint8_t kCounts[16] = {0, 0, 6, 0, 7, 1, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0};

// Returns the categories in the order in which they receive codes, shortest first, as a
// permutation of 0 to 16. Table 0 is 0, 1, 2 and so on, so categories 0 to 5 get 3-bit codes and
// 14 to 16 get 9-bit ones. Table 1 has 16 - i at place i, so there 16 to 11 are short and 2, 1, 0
// take 9 bits.
std::vector<uint8_t> TableValues(int32_t Id) {
    std::vector<uint8_t> v(17);
    for (int32_t i = 0; i < 17; ++i)
        v[static_cast<size_t>(i)] = static_cast<uint8_t>(Id == 0 ? i : (16 - i + 17 * Id) % 17);
    return v;
}

// A Huffman code held right-aligned: the low Len bits of Bits, of which the highest is sent first.
struct Code {
    uint32_t Bits = 0;
    int32_t Len = 0;
};

// Derives the codes from kCounts and TableValues as a decoder does from the table segment:
// consecutive numbers within a length. The six 3-bit codes are 000 to 101, the seven 5-bit ones
// 11000 to 11110, the 6-bit one 111110 and the three 9-bit ones 111111000 to 111111010. The result
// is indexed by category, not by place in the table.
std::vector<Code> CodesOf(int32_t Id) {
    const std::vector<uint8_t> vals = TableValues(Id);
    std::vector<Code> codes(17);
    uint32_t code = 0;
    size_t k = 0;
    for (int32_t len = 1; len <= 16; ++len) {
        for (int32_t i = 0; i < kCounts[len - 1]; ++i, ++k, ++code)
            codes[vals[k]] = {code, len};
        // Going one bit longer appends a zero to the next free code, which keeps shorter codes
        // from being prefixes of longer ones: after 101 comes 110, which becomes 11000 two lengths
        // later.
        code <<= 1;
    }
    return codes;
}

// Packs bits into bytes, highest bit first, and appends them to a vector it only refers to. Encode
// also puts markers straight into that vector, so Flush has to run before it does, or the pending
// bits would land after the marker.
class BitWriter {
  public:
    explicit BitWriter(std::vector<uint8_t>& Out) : fOut(Out) {}
    // Sends the low Len bits of Bits; higher bits are ignored and a Len of 0 sends nothing.
    void Put(uint32_t Bits, int32_t Len) {
        for (int32_t i = Len - 1; i >= 0; --i) {
            fAcc = static_cast<uint8_t>((fAcc << 1) | ((Bits >> i) & 1));
            if (++fN == 8)
                Emit();
        }
    }
    // Pads the started byte with one bits, as the standard asks before a marker. Emit sets fN back
    // to 0 and so ends the loop; on a byte boundary nothing is written.
    void Flush() {
        while (fN != 0)
            Put(1, 1);
    }

  private:
    void Emit() {
        fOut.push_back(fAcc);
        // A data byte of 0xFF is followed by a zero byte, so that a reader can tell it from the
        // start of a marker.
        if (fAcc == 0xFF)
            fOut.push_back(0x00);
        fAcc = 0;
        fN = 0;
    }
    std::vector<uint8_t>& fOut;
    uint8_t fAcc = 0;
    int32_t fN = 0;
};

// Writes a marker segment. The length, high byte first, counts its own two bytes but not the
// marker: the two-byte restart body gives length 4. Body must stay at or below 65533 bytes to fit.
void Segment(std::vector<uint8_t>& Out, uint8_t Marker, const std::vector<uint8_t>& Body) {
    Out.push_back(0xFF);
    Out.push_back(Marker);
    const size_t len = Body.size() + 2;
    Out.push_back(static_cast<uint8_t>(len >> 8));
    Out.push_back(static_cast<uint8_t>(len));
    Out.insert(Out.end(), Body.begin(), Body.end());
}

// Encodes Samples (rows of columns × components, interleaved).
std::vector<uint8_t> Encode(const std::vector<uint16_t>& Samples, const Options& O) {
    // The start-of-image marker; the matching end marker is put in after the last flush.
    std::vector<uint8_t> out{0xFF, 0xD8};
    for (int32_t t = 0; t < O.Tables; ++t) {
        // The body of a table segment: class 0 in the high half and the identifier in the low half
        // of one byte, then 16 counts by length, then the 17 categories. With the segment's marker
        // and length that makes 38 bytes.
        std::vector<uint8_t> body{static_cast<uint8_t>(t)};
        body.insert(body.end(), kCounts, kCounts + 16);
        const std::vector<uint8_t> v = TableValues(t);
        body.insert(body.end(), v.begin(), v.end());
        Segment(out, 0xC4, body);
    }
    std::vector<uint8_t> sof{static_cast<uint8_t>(O.Precision), static_cast<uint8_t>(O.Rows >> 8),
                             static_cast<uint8_t>(O.Rows),      static_cast<uint8_t>(O.Columns >> 8),
                             static_cast<uint8_t>(O.Columns),   static_cast<uint8_t>(O.Components)};
    // Component identifiers count from 1, and the scan header must use the same ones. 0x11 is a
    // sampling of 1 by 1, so one sample group holds one sample of each component.
    for (int32_t c = 0; c < O.Components; ++c)
        sof.insert(sof.end(), {static_cast<uint8_t>(c + 1), 0x11, 0});
    Segment(out, O.Sof, sof);
    // The interval is given in sample groups, not in samples or rows; without this segment the
    // decoder expects no restart markers.
    if (O.Restart > 0)
        Segment(out, 0xDD, {static_cast<uint8_t>(O.Restart >> 8), static_cast<uint8_t>(O.Restart)});
    std::vector<uint8_t> sos{static_cast<uint8_t>(O.Components)};
    for (int32_t c = 0; c < O.Components; ++c)
        sos.insert(sos.end(), {static_cast<uint8_t>(c + 1), static_cast<uint8_t>(O.Selectors[c] << 4)});
    // In a lossless scan the field that otherwise starts the spectral selection holds the
    // predictor, and the last byte holds the point transform.
    sos.insert(sos.end(), {static_cast<uint8_t>(O.Predictor), 0, static_cast<uint8_t>(O.PointTransform)});
    Segment(out, 0xDA, sos);

    std::vector<std::vector<Code>> codes;
    for (int32_t t = 0; t < O.Tables; ++t)
        codes.push_back(CodesOf(t));
    const size_t nc = static_cast<size_t>(O.Components);
    const size_t row = static_cast<size_t>(O.Columns) * nc;
    // Gives a sample with the point transform already applied. Predictions and differences are
    // both taken on these shifted values, since those are all that a decoder has to predict from.
    auto at = [&](int32_t y, int32_t x, size_t c) {
        return static_cast<int32_t>(
                   Samples[static_cast<size_t>(y) * row + static_cast<size_t>(x) * nc + c]) >>
               O.PointTransform;
    };
    BitWriter w(out);
    int32_t groups = 0;
    int32_t marker = 0;
    int32_t intervalRow = 0; // the row where the running interval began
    // True for the first group of the scan and of each restart interval, where no earlier sample
    // may be used for prediction.
    bool fresh = true;
    for (int32_t y = 0; y < O.Rows; ++y) {
        for (int32_t x = 0; x < O.Columns; ++x) {
            if (O.Restart > 0 && groups == O.Restart) {
                // The marker must start on a byte boundary, so the pending bits are padded out
                // first. The check stands before a group is coded, so no restart marker follows
                // the last group.
                w.Flush();
                out.insert(out.end(), {0xFF, static_cast<uint8_t>(0xD0 + marker)});
                // Restart markers are numbered 0xD0 to 0xD7 and then begin again.
                marker = (marker + 1) % 8;
                groups = 0;
                fresh = true;
                // The rest of this row predicts from the left only, because the row above belongs
                // to the previous interval. In the next row the first column predicts from above,
                // and the chosen predictor applies from the second column on.
                intervalRow = y;
            }
            for (size_t c = 0; c < nc; ++c) {
                int32_t px;
                // The start value is half the range after the point transform: 32768 for 16 bits,
                // and 64 for 10 bits with a transform of 3.
                if (fresh)
                    px = 1 << (O.Precision - O.PointTransform - 1);
                else if (y == intervalRow)
                    px = at(y, x - 1, c);
                else if (x == 0)
                    px = at(y - 1, x, c);
                else {
                    const int32_t a = at(y, x - 1, c), b = at(y - 1, x, c), d = at(y - 1, x - 1, c);
                    // Indexed directly by the predictor number, so place 0 is just a filler. The
                    // shifts act on signed values and round down: with b - d = -3 the half is -2,
                    // not -1.
                    const int32_t preds[8] = {
                        0, a, b, d, a + b - d, a + ((b - d) >> 1), b + ((a - d) >> 1), (a + b) >> 1};
                    px = preds[O.Predictor];
                }
                // Differences are taken modulo 65536 and brought into -32767 to 32768. A step from
                // 0 to 65535 gives 65535, which becomes -1 and costs one extra bit instead of
                // sixteen.
                int32_t diff = (at(y, x, c) - px) & 0xFFFF;
                if (diff > 32768)
                    diff -= 65536;
                // The category is the number of bits in the magnitude: 0 for no difference, 3 for
                // 5 or -5, and 16 for 32768 alone.
                int32_t s = 0;
                for (int32_t m = diff < 0 ? -diff : diff; m > 0; m >>= 1)
                    ++s;
                const Code& k = codes[static_cast<size_t>(O.Selectors[c])][static_cast<size_t>(s)];
                w.Put(k.Bits, k.Len);
                // Category 0 and category 16 each stand for a single difference, so no extra bits
                // follow their code. Otherwise s bits tell which one it is, negatives being moved
                // up by 2^s - 1: in category 3 the difference 5 is sent as 101 and -5 as 010.
                if (s > 0 && s < 16)
                    w.Put(static_cast<uint32_t>(diff < 0 ? diff + (1 << s) - 1 : diff), s);
            }
            fresh = false;
            ++groups;
        }
    }
    w.Flush();
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

// Samples with smooth runs, sharp jumps across the whole range and the extremes.
std::vector<uint16_t> Samples(const Options& O) {
    const size_t n =
        static_cast<size_t>(O.Rows) * static_cast<size_t>(O.Columns) * static_cast<size_t>(O.Components);
    std::vector<uint16_t> v(n);
    const uint32_t max = (1u << O.Precision) - 1;
    // The fixed seed gives the same samples in every run. The hashes pinned further down depend on
    // them, so a change to this generator changes those as well.
    uint32_t seed = 12345;
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        uint32_t s;
        // One draw in five gives the maximum, one gives zero, one gives a ramp by position, and
        // the other two give pseudo-random values.
        switch ((seed >> 16) % 5) {
        case 0:
            s = max;
            break;
        case 1:
            s = 0;
            break;
        case 2:
            s = static_cast<uint32_t>(i * 7) & max;
            break;
        default:
            s = (seed >> 8) & max;
            break;
        }
        // Clears the low bits that the encoder drops, since no decoder could bring them back and
        // the comparison is exact. With a transform of 3 the 10-bit maximum 1023 becomes 1016.
        v[i] = static_cast<uint16_t>((s >> O.PointTransform) << O.PointTransform);
    }
    return v;
}

// Fills a target for a decode. An output that is not wanted is passed as null, and Capacity counts
// samples, not bytes. A Precision of 0 accepts the frame's own precision, as Decode relies on,
// while another value must match the frame.
TLosslessJPEGTarget Target(int32_t Rows, int32_t Columns, int32_t Components, uint8_t* Output8,
                           uint16_t* Output16, size_t Capacity, int32_t Precision = 0) {
    TLosslessJPEGTarget t;
    t.Rows = Rows;
    t.Columns = Columns;
    t.Components = Components;
    t.Output8 = Output8;
    t.Output16 = Output16;
    t.Capacity = Capacity;
    t.Precision = Precision;
    return t;
}

// Decodes into bytes up to 8 bits of precision and into words above, then widens the bytes so that
// callers compare with the source in one type. The copy also happens after a failed decode, so Out
// means something only when the result is true.
bool Decode(const std::vector<uint8_t>& Stream, const Options& O, std::vector<uint16_t>& Out) {
    const size_t n =
        static_cast<size_t>(O.Rows) * static_cast<size_t>(O.Columns) * static_cast<size_t>(O.Components);
    TLosslessJPEGTarget t = Target(O.Rows, O.Columns, O.Components, nullptr, nullptr, n);
    Out.assign(n, 0);
    if (O.Precision > 8) {
        t.Output16 = Out.data();
        return DecodeLosslessJPEGBuffer(Stream.data(), Stream.size(), t);
    }
    std::vector<uint8_t> bytes(n, 0);
    t.Output8 = bytes.data();
    const bool ok = DecodeLosslessJPEGBuffer(Stream.data(), Stream.size(), t);
    std::copy(bytes.begin(), bytes.end(), Out.begin());
    return ok;
}

struct Case {
    const char* Name;
    Options O;
};

Options With(int32_t P, int32_t Comps, int32_t Pred) {
    Options o;
    o.Precision = P;
    o.Components = Comps;
    o.Predictor = Pred;
    return o;
}

// Builds 21 cases from the seven predictors at three formats and adds nine special ones. Names are
// pointers to string literals, so they outlive the returned vector.
std::vector<Case> RoundTripCases() {
    std::vector<Case> cases;
    static const char* names16[] = {"p16_pred1", "p16_pred2", "p16_pred3", "p16_pred4",
                                    "p16_pred5", "p16_pred6", "p16_pred7"};
    static const char* names12[] = {"p12_pred1", "p12_pred2", "p12_pred3", "p12_pred4",
                                    "p12_pred5", "p12_pred6", "p12_pred7"};
    static const char* namesRgb[] = {"rgb_pred1", "rgb_pred2", "rgb_pred3", "rgb_pred4",
                                     "rgb_pred5", "rgb_pred6", "rgb_pred7"};
    for (int32_t p = 1; p <= 7; ++p) {
        cases.push_back({names16[p - 1], With(16, 1, p)});
        cases.push_back({names12[p - 1], With(12, 1, p)});
        cases.push_back({namesRgb[p - 1], With(8, 3, p)});
    }
    Options o = With(8, 1, 4);
    cases.push_back({"grey8", o});
    o = With(2, 1, 7);
    cases.push_back({"two_bits_bytes", o});
    o = With(10, 1, 6);
    o.PointTransform = 3;
    cases.push_back({"point_transform", o});
    o = With(16, 1, 5);
    // The 9 rows make five intervals, the last holding a single row.
    o.Restart = o.Columns * 2;
    cases.push_back({"restart_two_rows", o});
    o = With(8, 3, 7);
    // Intervals of 5 groups start in the middle of the 13-column rows. The 117 groups need 23
    // markers, so the numbering also wraps past 0xD7.
    o.Restart = 5;
    cases.push_back({"restart_inside_rows", o});
    o = With(8, 3, 1);
    o.Tables = 2;
    // The second table is written but no component selects it, so the decoder must go by the
    // selectors and not by the number of tables.
    o.Selectors = {0, 0, 0};
    cases.push_back({"two_tables_all_first", o});
    o = With(8, 3, 4);
    o.Tables = 2;
    o.Selectors = {0, 1, 1};
    cases.push_back({"two_tables_by_selector", o});
    o = With(12, 3, 2);
    o.Tables = 3;
    // No component uses the table of its own index, so mixing up the two would show.
    o.Selectors = {2, 0, 1};
    cases.push_back({"three_tables_words", o});
    o = With(16, 1, 1);
    // With one row nothing lies above, so only the start value and the left neighbour are ever
    // used.
    o.Rows = 1;
    o.Columns = 40;
    cases.push_back({"one_row", o});
    return cases;
}

TEST(LosslessJPEG, DecodesWhatWasEncodedExactly) {
    for (const Case& c : RoundTripCases()) {
        SCOPED_TRACE(c.Name);
        const std::vector<uint16_t> src = Samples(c.O);
        const std::vector<uint8_t> stream = Encode(src, c.O);
        std::vector<uint16_t> out;
        ASSERT_TRUE(Decode(stream, c.O, out));
        EXPECT_EQ(out, src);
    }
}

TEST(LosslessJPEG, StuffedBytesInsideTheDataAreTakenAsFF) {
    // All-maximum 16-bit samples with predictor 1: long runs of one bits give 0xFF bytes.
    Options o = With(16, 1, 1);
    std::vector<uint16_t> src(static_cast<size_t>(o.Rows * o.Columns), 0xFFFF);
    // The step down to 0 is sent as +1 and the step back up as -1, both through the wrap modulo
    // 65536.
    src[5] = 0;
    const std::vector<uint8_t> stream = Encode(src, o);
    bool stuffed = false;
    for (size_t i = 0; i + 1 < stream.size(); ++i)
        stuffed = stuffed || (stream[i] == 0xFF && stream[i + 1] == 0x00);
    // Proves that the stream really holds a stuffed byte. The first difference, 65535 - 32768 =
    // 32767, has category 15: its code 111111001 and fifteen one bits make FC FF FF, and each FF
    // is followed by 00.
    ASSERT_TRUE(stuffed);
    std::vector<uint16_t> out;
    ASSERT_TRUE(Decode(stream, o, out));
    EXPECT_EQ(out, src);
}

TEST(LosslessJPEG, StreamEntryReadsTheFragmentAndReportsProgress) {
    Options o = With(16, 1, 6);
    o.Rows = 40;
    const std::vector<uint16_t> src = Samples(o);
    std::vector<uint8_t> stream = Encode(src, o);
    TMemoryStream s;
    // Bytes ahead of the JPEG data show that decoding begins at the stream's current position and
    // not at its start.
    const uint8_t lead[3] = {1, 2, 3};
    s.WriteBuffer(lead, 3);
    s.WriteBuffer(stream.data(), static_cast<int64_t>(stream.size()));
    std::vector<uint16_t> out(src.size());
    TLosslessJPEGTarget t = Target(o.Rows, o.Columns, 1, nullptr, out.data(), out.size());
    std::vector<int32_t> seen;
    TRSProgressEvent ev = [&](TObject*, int32_t per) { seen.push_back(per); };
    s.SetPosition(3);
    ASSERT_TRUE(DecodeLosslessJPEG(s, t, ev, nullptr, static_cast<int64_t>(stream.size())));
    EXPECT_EQ(out, src);
    ASSERT_FALSE(seen.empty());
    // Each report must be higher than the one before, so repeated percentages fail too.
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_GT(seen[i], seen[i - 1]);
    EXPECT_GE(seen.back(), 90);
    EXPECT_LE(seen.back(), 100);
    // A length beyond the stream fails.
    s.SetPosition(3);
    EXPECT_FALSE(DecodeLosslessJPEG(s, t, ev, nullptr, int64_t{1} << 40));
}

// Returns the offset of the first segment with this marker.
size_t Find(const std::vector<uint8_t>& S, uint8_t Marker) {
    for (size_t i = 0; i + 1 < S.size(); ++i)
        if (S[i] == 0xFF && S[i + 1] == Marker)
            return i;
    // The size stands for not found. The callers use the result as an index or an offset without
    // checking, so they may only look for markers that Encode has written.
    return S.size();
}

TEST(LosslessJPEG, RefusesBrokenAndMismatchedStreams) {
    const Options good = With(12, 1, 1);
    const std::vector<uint16_t> src = Samples(good);
    const std::vector<uint8_t> base = Encode(src, good);
    struct Bad {
        const char* Name;
        // Changes either the stream or the options used for the target. The stream is already
        // encoded by then, so changing the options makes the target disagree with the frame.
        std::function<void(std::vector<uint8_t>&, Options&)> Edit;
    };
    // Offsets count from the 0xFF that Find returns: +1 is the marker, +2 and +3 the length, +4
    // the first body byte. In the table segment +4 is the identifier, +5 to +20 the counts and +21
    // the first category. In the one-component scan header +4 is the component count, +7 the
    // predictor and +9 the point transform. Setting the first count to 1 makes 18 codes, and the
    // frame length of 8, down from 11, leaves out the component's three bytes.
    const Bad cases[] = {
        {"under_32_bytes", [](std::vector<uint8_t>& s, Options&) { s.resize(31); }},
        {"baseline_frame", [&](std::vector<uint8_t>& s, Options&) { s[Find(s, 0xC3) + 1] = 0xC0; }},
        {"other_rows", [](std::vector<uint8_t>&, Options& o) { o.Rows += 1; }},
        {"other_columns", [](std::vector<uint8_t>&, Options& o) { o.Columns -= 1; }},
        {"other_components", [](std::vector<uint8_t>&, Options& o) { o.Components = 3; }},
        {"precision_above_bytes", [](std::vector<uint8_t>&, Options& o) { o.Precision = 8; }},
        {"other_precision_than_expected", [](std::vector<uint8_t>&, Options& o) { o.Precision = 14; }},
        {"frame_past_segment",
         [&](std::vector<uint8_t>& s, Options&) { s[Find(s, 0xC3) + 3] = 8; }}, // components cut off
        {"segment_past_fragment", [&](std::vector<uint8_t>& s, Options&) { s[Find(s, 0xC4) + 2] = 0x7F; }},
        {"segment_length_below_two", [&](std::vector<uint8_t>& s, Options&) { s[Find(s, 0xC4) + 3] = 1; }},
        {"more_than_17_codes", [&](std::vector<uint8_t>& s, Options&) { s[Find(s, 0xC4) + 5] = 1; }},
        {"category_above_16", [&](std::vector<uint8_t>& s, Options&) { s[Find(s, 0xC4) + 5 + 16] = 17; }},
        {"no_table", [&](std::vector<uint8_t>& s, Options&) { s[Find(s, 0xC4) + 1] = 0xE1; }},
        {"table_identifier_4", [&](std::vector<uint8_t>& s, Options&) { s[Find(s, 0xC4) + 4] = 4; }},
        {"predictor_0", [&](std::vector<uint8_t>& s, Options&) { s[Find(s, 0xDA) + 7] = 0; }},
        {"predictor_8", [&](std::vector<uint8_t>& s, Options&) { s[Find(s, 0xDA) + 7] = 8; }},
        {"point_transform_past_precision",
         [&](std::vector<uint8_t>& s, Options&) { s[Find(s, 0xDA) + 9] = 12; }},
        {"no_scan", [&](std::vector<uint8_t>& s, Options&) { s[Find(s, 0xDA) + 1] = 0xE2; }},
        {"scan_of_other_components", [&](std::vector<uint8_t>& s, Options&) { s[Find(s, 0xDA) + 4] = 2; }},
    };
    for (const Bad& b : cases) {
        SCOPED_TRACE(b.Name);
        std::vector<uint8_t> s = base;
        Options o = good;
        b.Edit(s, o);
        const size_t n =
            static_cast<size_t>(o.Rows) * static_cast<size_t>(o.Columns) * static_cast<size_t>(o.Components);
        // Both buffers get a non-zero pattern, so that even a written zero would be noticed.
        std::vector<uint16_t> words(n, 0x5A5A);
        std::vector<uint8_t> bytes(n, 0x5A);
        // Here the expected precision is passed on, unlike in Decode, so asking for 14 bits from a
        // 12-bit frame has to fail.
        TLosslessJPEGTarget t = Target(o.Rows, o.Columns, o.Components, nullptr, nullptr, n, o.Precision);
        if (o.Precision > 8)
            t.Output16 = words.data();
        else
            t.Output8 = bytes.data();
        EXPECT_FALSE(DecodeLosslessJPEGBuffer(s.data(), s.size(), t));
        // Nothing written on a refusal.
        EXPECT_EQ(words, std::vector<uint16_t>(n, 0x5A5A));
        EXPECT_EQ(bytes, std::vector<uint8_t>(n, 0x5A));
    }
    // A buffer too small for the frame, both outputs, or none, fail too.
    std::vector<uint16_t> out(src.size());
    std::vector<uint8_t> bytes(src.size());
    // The capacity is one sample short of the 117 in the frame.
    TLosslessJPEGTarget t = Target(good.Rows, good.Columns, 1, nullptr, out.data(), out.size() - 1);
    EXPECT_FALSE(DecodeLosslessJPEGBuffer(base.data(), base.size(), t));
    // The capacity is put right first, so that the two outputs are the only remaining reason to
    // refuse.
    t.Capacity = out.size();
    t.Output8 = bytes.data();
    EXPECT_FALSE(DecodeLosslessJPEGBuffer(base.data(), base.size(), t));
    t.Output8 = nullptr;
    t.Output16 = nullptr;
    EXPECT_FALSE(DecodeLosslessJPEGBuffer(base.data(), base.size(), t));
}

TEST(LosslessJPEG, CutEntropyDataStillFillsTheFrame) {
    // The data ends early: the rest reads as zero bits; the samples before the cut are right.
    Options o = With(16, 1, 1);
    o.Rows = 20;
    const std::vector<uint16_t> src = Samples(o);
    std::vector<uint8_t> s = Encode(src, o);
    const size_t sos = Find(s, 0xDA);
    // With one component the scan header takes 10 bytes from its marker on, so 44 bytes of entropy
    // data stay. The 260 samples need at least 3 bits each, about 98 bytes, so the cut surely
    // falls inside the data.
    s.resize(sos + 14 + 40);
    std::vector<uint16_t> out;
    ASSERT_TRUE(Decode(s, o, out));
    // A sample takes at most 24 bits here, a 9-bit code and 15 extra bits, so the first two end
    // well before the cut even with stuffed bytes.
    EXPECT_EQ(out[0], src[0]);
    EXPECT_EQ(out[1], src[1]);
}

// Damaged streams decode as they always have: bytes of the entropy data overwritten (markers
// and codes no table holds among them), the data cut, a stray marker or restart marker put
// in, a restart marker taken out, bytes left between restarts. The decoded samples of each
// are pinned by a hash (FNV-1a, 64 bits, over the samples as bytes or little-endian words).
TEST(LosslessJPEG, DamagedStreamsDecodeAsPinned) {
    struct Base {
        const char* Name;
        Options O;
    };
    std::vector<Base> bases;
    {
        Options o = With(16, 1, 4);
        o.Rows = 30;
        bases.push_back({"p16_pred4", o});
        o = With(8, 3, 7);
        o.Restart = 5;
        o.Tables = 2;
        o.Selectors = {0, 1, 1};
        bases.push_back({"rgb_restart_inside_rows", o});
        o = With(12, 1, 6);
        o.Rows = 24;
        o.Restart = o.Columns * 2;
        bases.push_back({"p12_restart_two_rows", o});
        o = With(10, 1, 5);
        o.PointTransform = 2;
        o.Restart = o.Columns;
        bases.push_back({"p10_point_transform_restart_each_row", o});
    }
    using Edit = std::function<void(std::vector<uint8_t>&, size_t Data)>;
    // Finds the restart marker number N, counted from 0, at or after From. N goes down only when a
    // marker has matched, because the test stops at the first false part; with too few markers the
    // result is the size.
    auto nthRestart = [](const std::vector<uint8_t>& S, size_t From, int32_t N) {
        for (size_t i = From; i + 1 < S.size(); ++i)
            if (S[i] == 0xFF && S[i + 1] >= 0xD0 && S[i + 1] <= 0xD7 && N-- == 0)
                return i;
        return S.size();
    };
    const std::pair<const char*, Edit> damages[] = {
        {"overwritten",
         [](std::vector<uint8_t>& s, size_t d) {
             uint32_t r = 99;
             for (int32_t k = 0; k < 12; ++k) {
                 r = r * 1103515245u + 12345u;
                 // The place runs from d to the third byte from the end, which spares the end
                 // marker.
                 s[d + (r >> 8) % (s.size() - 2 - d)] = static_cast<uint8_t>(r >> 20);
             }
         }},
        {"cut", [](std::vector<uint8_t>& s, size_t d) { s.resize(d + (s.size() - d) * 3 / 5); }},
        {"stray_marker",
         [](std::vector<uint8_t>& s, size_t d) {
             s.insert(s.begin() + static_cast<std::ptrdiff_t>(d + (s.size() - d) / 3), {0xFF, 0xE0});
         }},
        {"stray_restart",
         [](std::vector<uint8_t>& s, size_t d) {
             s.insert(s.begin() + static_cast<std::ptrdiff_t>(d + (s.size() - d) / 4), {0xFF, 0xD3});
         }},
        {"restart_taken_out",
         [&](std::vector<uint8_t>& s, size_t d) {
             // Removing the second marker makes two intervals run together. The base without
             // restarts has no such marker and stays as encoded; the same holds for the last
             // damage, which is why these two hashes of p16_pred4 are equal.
             const size_t at = nthRestart(s, d, 1);
             if (at < s.size())
                 s.erase(s.begin() + static_cast<std::ptrdiff_t>(at),
                         s.begin() + static_cast<std::ptrdiff_t>(at + 2));
         }},
        {"bytes_between_restarts",
         [&](std::vector<uint8_t>& s, size_t d) {
             const size_t at = nthRestart(s, d, 0);
             if (at < s.size())
                 s.insert(s.begin() + static_cast<std::ptrdiff_t>(at + 2), {0x12, 0xFF, 0x00, 0x9C, 0xFF});
         }},
    };
    // base, damage, hash
    const std::map<std::string, uint64_t> pinned = {
        {"p16_pred4/overwritten", 0x4fdaf8638ced274full},
        {"p16_pred4/cut", 0x723c434032bdd043ull},
        {"p16_pred4/stray_marker", 0x1e31c0a04fceac7full},
        {"p16_pred4/stray_restart", 0x84caff9c4550b089ull},
        {"p16_pred4/restart_taken_out", 0xf3aa3e734d0b16b1ull},
        {"p16_pred4/bytes_between_restarts", 0xf3aa3e734d0b16b1ull},
        {"rgb_restart_inside_rows/overwritten", 0xa54f10442c1c30c8ull},
        {"rgb_restart_inside_rows/cut", 0xe8d32558616f8b65ull},
        {"rgb_restart_inside_rows/stray_marker", 0x685e85d29d0554b4ull},
        {"rgb_restart_inside_rows/stray_restart", 0x65323ea277f68796ull},
        {"rgb_restart_inside_rows/restart_taken_out", 0x76fccb3afb681338ull},
        {"rgb_restart_inside_rows/bytes_between_restarts", 0x8b8fbe61af9ac046ull},
        {"p12_restart_two_rows/overwritten", 0x036678931fde6577ull},
        {"p12_restart_two_rows/cut", 0x97f3a1be6835a320ull},
        {"p12_restart_two_rows/stray_marker", 0x52954332dfc39a67ull},
        {"p12_restart_two_rows/stray_restart", 0x0fcc719be6687eb6ull},
        {"p12_restart_two_rows/restart_taken_out", 0x0b7b023b4b716641ull},
        {"p12_restart_two_rows/bytes_between_restarts", 0x40b2a737ab215ea2ull},
        {"p10_point_transform_restart_each_row/overwritten", 0x434b9de7e5f09ec9ull},
        {"p10_point_transform_restart_each_row/cut", 0x76a49f6a6b55232eull},
        {"p10_point_transform_restart_each_row/stray_marker", 0x7a35aea88beb9948ull},
        {"p10_point_transform_restart_each_row/stray_restart", 0x9c0c5f370249b8a0ull},
        {"p10_point_transform_restart_each_row/restart_taken_out", 0x24e9a158102f2b81ull},
        {"p10_point_transform_restart_each_row/bytes_between_restarts", 0xbd457d6db951a8d9ull},
    };
    // Collects the computed hashes in the form of the entries above, to be printed if anything in
    // the test fails.
    std::string got;
    for (const Base& b : bases) {
        const std::vector<uint8_t> clean = Encode(Samples(b.O), b.O);
        // The scan header's length covers itself but not the marker, hence the extra 2: the
        // entropy data begins 10 bytes after the marker's start for one component and 14 for
        // three.
        const size_t data = Find(clean, 0xDA) + 2 +
                            ((size_t{clean[Find(clean, 0xDA) + 2]} << 8) | clean[Find(clean, 0xDA) + 3]);
        for (const auto& [name, edit] : damages) {
            std::vector<uint8_t> s = clean;
            edit(s, data);
            std::vector<uint16_t> out;
            // Damage inside the entropy data must not make the decoder give up; only the samples
            // may differ.
            ASSERT_TRUE(Decode(s, b.O, out)) << b.Name << " " << name;
            uint64_t h = 14695981039346656037ull;
            for (uint16_t v : out)
                for (int32_t k = 0; k < (b.O.Precision > 8 ? 2 : 1); ++k) {
                    // The low byte goes first, whatever the machine's byte order. Up to 8 bits
                    // only that byte is hashed, although Out holds words.
                    h ^= static_cast<uint8_t>(v >> (8 * k));
                    h *= 1099511628211ull;
                }
            const std::string key = std::string(b.Name) + "/" + name;
            char line[128];
            std::snprintf(line, sizeof line, "        {\"%s\", 0x%016llxull},\n", key.c_str(),
                          static_cast<unsigned long long>(h));
            got += line;
            const auto it = pinned.find(key);
            // A key that is missing from the table fails as well, so a new base or damage needs
            // its own entries.
            EXPECT_TRUE(it != pinned.end() && it->second == h) << key;
        }
    }
    if (HasFailure())
        std::printf("the hashes decoded:\n%s", got.c_str());
}

// Restart intervals of whole rows decode on the band threads (the frame is large enough for
// several): the samples equal those of the decoding one interval after the other (which a
// progress function asks for), for a clean stream and for a damaged one, into a buffer and
// through rows handed over from any thread.
TEST(LosslessJPEG, RestartIntervalsOnBandsDecodeAsInTurn) {
    Options o = With(16, 1, 4);
    o.Rows = 400;
    o.Columns = 300;
    // Two rows to an interval make 200 intervals over the 400 rows.
    o.Restart = 2 * o.Columns;
    const std::vector<uint16_t> src = Samples(o);
    const std::vector<uint8_t> clean = Encode(src, o);
    std::vector<uint8_t> damaged = clean;
    // Flips bits in eight bytes spread over the stream, at one tenth to eight tenths of its
    // length. The length stays the same and the headers, far shorter than a tenth, are not
    // touched.
    for (size_t k = 1; k < 9; ++k)
        damaged[damaged.size() * k / 10] ^= 0x5A;
    const std::vector<uint8_t>* const streams[] = {&clean, &damaged};
    for (const std::vector<uint8_t>* s : streams) {
        SCOPED_TRACE(s == &clean ? "clean" : "damaged");
        const size_t n = src.size();
        std::vector<uint16_t> inTurn(n), onBands(n), byRows(n);
        TLosslessJPEGTarget t = Target(o.Rows, o.Columns, 1, nullptr, inTurn.data(), n);
        ASSERT_TRUE(DecodeLosslessJPEGBuffer(s->data(), s->size(), t, [](TObject*, int32_t) {}));
        t.Output16 = onBands.data();
        ASSERT_TRUE(DecodeLosslessJPEGBuffer(s->data(), s->size(), t));
        EXPECT_EQ(onBands, inTurn);
        // With no output buffer the capacity may be 0: the rows go to OnRow, which makes this
        // target valid where one with neither output nor row function is refused.
        t.Output16 = nullptr;
        t.Capacity = 0;
        t.RowsAnyThread = true;
        std::vector<int32_t> seen(static_cast<size_t>(o.Rows), 0);
        t.OnRow = [&](int32_t Y, const uint16_t* Row) {
            // Calls for different rows may run at the same time without a lock, since each touches
            // just its own counter and its own part of byRows. A row handed over twice would break
            // that, and the check for exactly one call per row looks for it.
            ++seen[static_cast<size_t>(Y)];
            std::copy(Row, Row + o.Columns, byRows.begin() + static_cast<std::ptrdiff_t>(Y) * o.Columns);
        };
        ASSERT_TRUE(DecodeLosslessJPEGBuffer(s->data(), s->size(), t));
        EXPECT_EQ(byRows, inTurn);
        EXPECT_EQ(seen, std::vector<int32_t>(static_cast<size_t>(o.Rows), 1));
        // The damaged stream has no known right result, so there the decodings are compared only
        // with each other.
        if (s == &clean) {
            EXPECT_EQ(inTurn, src);
        }
    }
}

// DCMTK's lossless coder (each predictor, 8 and 12 to 16 bits stored) writes the stream
// inside a DICOM file; the stream taken out of it decodes to the source samples exactly.
TEST(LosslessJPEG, DecodesDCMTKStreamsExactly) {
    RS_REQUIRE_TOOLS("dump2dcm", "dcmcjpeg");
    test::TempDir dir;
    struct Depth {
        int32_t Allocated, Stored;
    };
    for (const Depth d : {Depth{8, 8}, Depth{16, 12}, Depth{16, 16}}) {
        Options o = With(d.Stored, 1, 1);
        // The size must agree with the rows and columns written out in the dump text below.
        o.Rows = 23;
        o.Columns = 37;
        const std::vector<uint16_t> src = Samples(o);
        std::vector<uint8_t> raw;
        for (uint16_t v : src) {
            // Pixel words are written low byte first, to match the little-endian transfer syntax
            // named in the dump.
            raw.push_back(static_cast<uint8_t>(v));
            if (d.Allocated == 16)
                raw.push_back(static_cast<uint8_t>(v >> 8));
        }
        test::WriteAll(dir.File("px.raw"), raw);
        // The highest bit is one below the number of stored bits, so 12 stored bits give 11. The
        // pixel value names a file after the equals sign, from which dump2dcm takes the raw bytes.
        const std::string dump = "(0002,0010) UI =LittleEndianExplicit\n"
                                 "(0008,0016) UI =SecondaryCaptureImageStorage\n"
                                 "(0008,0018) UI [1.2.3.4]\n"
                                 "(0028,0002) US 1\n"
                                 "(0028,0004) CS [MONOCHROME2]\n"
                                 "(0028,0010) US 23\n"
                                 "(0028,0011) US 37\n"
                                 "(0028,0100) US " +
                                 std::to_string(d.Allocated) + "\n(0028,0101) US " +
                                 std::to_string(d.Stored) + "\n(0028,0102) US " +
                                 std::to_string(d.Stored - 1) + "\n(0028,0103) US 0\n(7fe0,0010) " +
                                 (d.Allocated == 8 ? "OB" : "OW") + " =" + dir.File("px.raw") + "\n";
        test::WriteAll(dir.File("d.txt"), dump);
        ASSERT_EQ(test::RunTool({"dump2dcm", "+E", "-q", dir.File("d.txt"), dir.File("in.dcm")}), 0);
        // The tool's selection value is the predictor number.
        for (int32_t sv = 1; sv <= 7; ++sv) {
            SCOPED_TRACE("stored " + std::to_string(d.Stored) + " predictor " + std::to_string(sv));
            ASSERT_EQ(test::RunTool({"dcmcjpeg", "+el", "+sv", std::to_string(sv), dir.File("in.dcm"),
                                     dir.File("out.dcm")}),
                      0);
            const std::vector<uint8_t> f = test::ReadBytes(dir.File("out.dcm"));
            // The start-of-image marker together with the 0xFF of the marker after it, which is a
            // safer pattern to look for than two bytes alone.
            const uint8_t soi[3] = {0xFF, 0xD8, 0xFF};
            const auto start = std::search(f.begin(), f.end(), soi, soi + 3);
            size_t end = f.size();
            // Searches backwards for the end marker, as a DICOM file can have a padding byte and
            // the closing item of the sequence after it. The loop stops with end just past the
            // marker, or below 2 when there is none.
            while (end >= 2 && !(f[end - 2] == 0xFF && f[end - 1] == 0xD9))
                --end;
            ASSERT_TRUE(start != f.end());
            ASSERT_GT(end, static_cast<size_t>(start - f.begin()));
            const std::vector<uint8_t> stream(start, f.begin() + static_cast<std::ptrdiff_t>(end));
            const size_t n = src.size();
            std::vector<uint16_t> words(n);
            std::vector<uint8_t> bytes(n);
            TLosslessJPEGTarget t = Target(o.Rows, o.Columns, 1, nullptr, nullptr, n);
            // The output follows the allocated size, so 12 stored bits are decoded into words.
            if (d.Allocated == 8)
                t.Output8 = bytes.data();
            else
                t.Output16 = words.data();
            ASSERT_TRUE(DecodeLosslessJPEGBuffer(stream.data(), stream.size(), t));
            if (d.Allocated == 8)
                std::copy(bytes.begin(), bytes.end(), words.begin());
            EXPECT_EQ(words, src);
        }
    }
}

} // namespace losslessjpeg_test
} // namespace rs
