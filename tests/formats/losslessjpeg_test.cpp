// Lossless JPEG decoding: streams made here by a small encoder that follows the standard's
// prediction and difference coding (predictors 1 to 7, restart intervals, point transform,
// one or more Huffman tables with codes longer than 8 bits), which must decode to the
// encoded samples exactly; and broken or mismatched streams, which must fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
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

struct Options {
    int32_t Precision = 8;
    int32_t Rows = 9;
    int32_t Columns = 13;
    int32_t Components = 1;
    int32_t Predictor = 1;
    int32_t PointTransform = 0;
    int32_t Restart = 0;                     // in sample groups, 0 for none
    std::vector<int32_t> Selectors{0, 0, 0}; // table of each component
    int32_t Tables = 1;                      // tables written (identifiers 0 ...)
    uint8_t Sof = 0xC3;
};

// Code lengths of the 17 categories: 6 of 3 bits, 7 of 5, 1 of 6, 3 of 9. Each table lists
// the categories in another order, so that the usual small ones take long codes in some.
constexpr uint8_t kCounts[16] = {0, 0, 6, 0, 7, 1, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0};

std::vector<uint8_t> TableValues(int32_t Id) {
    std::vector<uint8_t> v(17);
    for (int32_t i = 0; i < 17; ++i)
        v[static_cast<size_t>(i)] = static_cast<uint8_t>(Id == 0 ? i : (16 - i + 17 * Id) % 17);
    return v;
}

struct Code {
    uint32_t Bits = 0;
    int32_t Len = 0;
};

std::vector<Code> CodesOf(int32_t Id) {
    const std::vector<uint8_t> vals = TableValues(Id);
    std::vector<Code> codes(17);
    uint32_t code = 0;
    size_t k = 0;
    for (int32_t len = 1; len <= 16; ++len) {
        for (int32_t i = 0; i < kCounts[len - 1]; ++i, ++k, ++code)
            codes[vals[k]] = {code, len};
        code <<= 1;
    }
    return codes;
}

class BitWriter {
  public:
    explicit BitWriter(std::vector<uint8_t>& Out) : fOut(Out) {}
    void Put(uint32_t Bits, int32_t Len) {
        for (int32_t i = Len - 1; i >= 0; --i) {
            fAcc = static_cast<uint8_t>((fAcc << 1) | ((Bits >> i) & 1));
            if (++fN == 8)
                Emit();
        }
    }
    void Flush() {
        while (fN != 0)
            Put(1, 1);
    }

  private:
    void Emit() {
        fOut.push_back(fAcc);
        if (fAcc == 0xFF)
            fOut.push_back(0x00);
        fAcc = 0;
        fN = 0;
    }
    std::vector<uint8_t>& fOut;
    uint8_t fAcc = 0;
    int32_t fN = 0;
};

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
    std::vector<uint8_t> out{0xFF, 0xD8};
    for (int32_t t = 0; t < O.Tables; ++t) {
        std::vector<uint8_t> body{static_cast<uint8_t>(t)};
        body.insert(body.end(), kCounts, kCounts + 16);
        const std::vector<uint8_t> v = TableValues(t);
        body.insert(body.end(), v.begin(), v.end());
        Segment(out, 0xC4, body);
    }
    std::vector<uint8_t> sof{static_cast<uint8_t>(O.Precision), static_cast<uint8_t>(O.Rows >> 8),
                             static_cast<uint8_t>(O.Rows),      static_cast<uint8_t>(O.Columns >> 8),
                             static_cast<uint8_t>(O.Columns),   static_cast<uint8_t>(O.Components)};
    for (int32_t c = 0; c < O.Components; ++c)
        sof.insert(sof.end(), {static_cast<uint8_t>(c + 1), 0x11, 0});
    Segment(out, O.Sof, sof);
    if (O.Restart > 0)
        Segment(out, 0xDD, {static_cast<uint8_t>(O.Restart >> 8), static_cast<uint8_t>(O.Restart)});
    std::vector<uint8_t> sos{static_cast<uint8_t>(O.Components)};
    for (int32_t c = 0; c < O.Components; ++c)
        sos.insert(sos.end(), {static_cast<uint8_t>(c + 1), static_cast<uint8_t>(O.Selectors[c] << 4)});
    sos.insert(sos.end(), {static_cast<uint8_t>(O.Predictor), 0, static_cast<uint8_t>(O.PointTransform)});
    Segment(out, 0xDA, sos);

    std::vector<std::vector<Code>> codes;
    for (int32_t t = 0; t < O.Tables; ++t)
        codes.push_back(CodesOf(t));
    const size_t nc = static_cast<size_t>(O.Components);
    const size_t row = static_cast<size_t>(O.Columns) * nc;
    auto at = [&](int32_t y, int32_t x, size_t c) {
        return static_cast<int32_t>(
                   Samples[static_cast<size_t>(y) * row + static_cast<size_t>(x) * nc + c]) >>
               O.PointTransform;
    };
    BitWriter w(out);
    int32_t groups = 0;
    int32_t marker = 0;
    int32_t intervalRow = 0; // the row where the running interval began
    bool fresh = true;
    for (int32_t y = 0; y < O.Rows; ++y) {
        for (int32_t x = 0; x < O.Columns; ++x) {
            if (O.Restart > 0 && groups == O.Restart) {
                w.Flush();
                out.insert(out.end(), {0xFF, static_cast<uint8_t>(0xD0 + marker)});
                marker = (marker + 1) % 8;
                groups = 0;
                fresh = true;
                intervalRow = y;
            }
            for (size_t c = 0; c < nc; ++c) {
                int32_t px;
                if (fresh)
                    px = 1 << (O.Precision - O.PointTransform - 1);
                else if (y == intervalRow)
                    px = at(y, x - 1, c);
                else if (x == 0)
                    px = at(y - 1, x, c);
                else {
                    const int32_t a = at(y, x - 1, c), b = at(y - 1, x, c), d = at(y - 1, x - 1, c);
                    const int32_t preds[8] = {
                        0, a, b, d, a + b - d, a + ((b - d) >> 1), b + ((a - d) >> 1), (a + b) >> 1};
                    px = preds[O.Predictor];
                }
                int32_t diff = (at(y, x, c) - px) & 0xFFFF;
                if (diff > 32768)
                    diff -= 65536;
                int32_t s = 0;
                for (int32_t m = diff < 0 ? -diff : diff; m > 0; m >>= 1)
                    ++s;
                const Code& k = codes[static_cast<size_t>(O.Selectors[c])][static_cast<size_t>(s)];
                w.Put(k.Bits, k.Len);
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
    uint32_t seed = 12345;
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        uint32_t s;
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
        v[i] = static_cast<uint16_t>((s >> O.PointTransform) << O.PointTransform);
    }
    return v;
}

bool Decode(const std::vector<uint8_t>& Stream, const Options& O, std::vector<uint16_t>& Out) {
    const size_t n =
        static_cast<size_t>(O.Rows) * static_cast<size_t>(O.Columns) * static_cast<size_t>(O.Components);
    TLosslessJPEGTarget t;
    t.Rows = O.Rows;
    t.Columns = O.Columns;
    t.Components = O.Components;
    t.Capacity = n;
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
    o.Restart = o.Columns * 2;
    cases.push_back({"restart_two_rows", o});
    o = With(8, 3, 7);
    o.Restart = 5;
    cases.push_back({"restart_inside_rows", o});
    o = With(8, 3, 1);
    o.Tables = 2;
    o.Selectors = {0, 0, 0};
    cases.push_back({"two_tables_all_first", o});
    o = With(8, 3, 4);
    o.Tables = 2;
    o.Selectors = {0, 1, 1};
    cases.push_back({"two_tables_by_selector", o});
    o = With(12, 3, 2);
    o.Tables = 3;
    o.Selectors = {2, 0, 1};
    cases.push_back({"three_tables_words", o});
    o = With(16, 1, 1);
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
    src[5] = 0;
    const std::vector<uint8_t> stream = Encode(src, o);
    bool stuffed = false;
    for (size_t i = 0; i + 1 < stream.size(); ++i)
        stuffed = stuffed || (stream[i] == 0xFF && stream[i + 1] == 0x00);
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
    const uint8_t lead[3] = {1, 2, 3};
    s.WriteBuffer(lead, 3);
    s.WriteBuffer(stream.data(), static_cast<int64_t>(stream.size()));
    std::vector<uint16_t> out(src.size());
    TLosslessJPEGTarget t{o.Rows, o.Columns, 1, nullptr, out.data(), out.size()};
    std::vector<int32_t> seen;
    TRSProgressEvent ev = [&](TObject*, int32_t per) { seen.push_back(per); };
    s.SetPosition(3);
    ASSERT_TRUE(DecodeLosslessJPEG(s, t, ev, nullptr, static_cast<int64_t>(stream.size())));
    EXPECT_EQ(out, src);
    ASSERT_FALSE(seen.empty());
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
    return S.size();
}

TEST(LosslessJPEG, RefusesBrokenAndMismatchedStreams) {
    const Options good = With(12, 1, 1);
    const std::vector<uint16_t> src = Samples(good);
    const std::vector<uint8_t> base = Encode(src, good);
    struct Bad {
        const char* Name;
        std::function<void(std::vector<uint8_t>&, Options&)> Edit;
    };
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
        std::vector<uint16_t> words(n, 0x5A5A);
        std::vector<uint8_t> bytes(n, 0x5A);
        TLosslessJPEGTarget t{o.Rows, o.Columns, o.Components, nullptr, nullptr, n, o.Precision};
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
    TLosslessJPEGTarget t{good.Rows, good.Columns, 1, nullptr, out.data(), out.size() - 1};
    EXPECT_FALSE(DecodeLosslessJPEGBuffer(base.data(), base.size(), t));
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
    s.resize(sos + 14 + 40);
    std::vector<uint16_t> out;
    ASSERT_TRUE(Decode(s, o, out));
    EXPECT_EQ(out[0], src[0]);
    EXPECT_EQ(out[1], src[1]);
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
        o.Rows = 23;
        o.Columns = 37;
        const std::vector<uint16_t> src = Samples(o);
        std::vector<uint8_t> raw;
        for (uint16_t v : src) {
            raw.push_back(static_cast<uint8_t>(v));
            if (d.Allocated == 16)
                raw.push_back(static_cast<uint8_t>(v >> 8));
        }
        test::WriteAll(dir.File("px.raw"), raw);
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
        for (int32_t sv = 1; sv <= 7; ++sv) {
            SCOPED_TRACE("stored " + std::to_string(d.Stored) + " predictor " + std::to_string(sv));
            ASSERT_EQ(test::RunTool({"dcmcjpeg", "+el", "+sv", std::to_string(sv), dir.File("in.dcm"),
                                     dir.File("out.dcm")}),
                      0);
            const std::vector<uint8_t> f = test::ReadBytes(dir.File("out.dcm"));
            const uint8_t soi[3] = {0xFF, 0xD8, 0xFF};
            const auto start = std::search(f.begin(), f.end(), soi, soi + 3);
            size_t end = f.size();
            while (end >= 2 && !(f[end - 2] == 0xFF && f[end - 1] == 0xD9))
                --end;
            ASSERT_TRUE(start != f.end());
            ASSERT_GT(end, static_cast<size_t>(start - f.begin()));
            const std::vector<uint8_t> stream(start, f.begin() + static_cast<std::ptrdiff_t>(end));
            const size_t n = src.size();
            std::vector<uint16_t> words(n);
            std::vector<uint8_t> bytes(n);
            TLosslessJPEGTarget t{o.Rows, o.Columns, 1, nullptr, nullptr, n};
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
