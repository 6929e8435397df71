#include "rslosslessjpeg.h"

#include <algorithm>
#include <array>
#include <vector>

#include "classes.h"

namespace rs {

namespace {

constexpr size_t kMinFragment = 32;
constexpr int32_t kMaxTables = 4;
constexpr int32_t kMaxCodes = 17;
constexpr int32_t kMaxCategory = 16;

// One Huffman table of difference categories: the canonical codes of its 16 counts, the
// 8-bit look-ahead (length in the high byte, category in the low one; 0 where no code of up
// to 8 bits starts) and, for the longer codes, the first and last code of each length.
struct THuffTable {
    bool Defined = false;
    std::array<uint8_t, kMaxCodes> Values{};
    std::array<uint16_t, 256> Look{};
    std::array<int32_t, 17> MinCode{};
    std::array<int32_t, 17> MaxCode{}; // -1 where no code has this length
    std::array<int32_t, 17> ValPtr{};
};

// Builds the codes from the counts (generation of code sizes and codes, then the decoding
// tables). An over-subscribed set of counts, which no encoder makes, fails.
bool BuildTable(THuffTable& T, const uint8_t* Counts, const uint8_t* Values, int32_t Total) {
    T = THuffTable{};
    std::copy(Values, Values + Total, T.Values.begin());
    int32_t code = 0;
    int32_t k = 0;
    for (int32_t len = 1; len <= 16; ++len) {
        const int32_t n = Counts[len - 1];
        T.MaxCode[len] = -1;
        if (n > 0) {
            T.ValPtr[len] = k;
            T.MinCode[len] = code;
            for (int32_t i = 0; i < n; ++i, ++k, ++code) {
                if (code >= (1 << len))
                    return false;
                if (len <= 8) {
                    const int32_t first = code << (8 - len);
                    const int32_t last = (code + 1) << (8 - len);
                    for (int32_t j = first; j < last; ++j)
                        T.Look[static_cast<size_t>(j)] = static_cast<uint16_t>((len << 8) | T.Values[k]);
                }
            }
            T.MaxCode[len] = code - 1;
        }
        code <<= 1;
    }
    T.Defined = true;
    return true;
}

// Most-significant-bit-first reader of entropy-coded data: a stuffed 0xFF 00h gives 0xFF,
// and any other marker stops the data (zero bits follow) until a restart moves past it.
class TBitReader {
  public:
    TBitReader(const uint8_t* Begin, const uint8_t* End) : fPos(Begin), fEnd(End) {}

    // At least 25 bits buffered afterwards.
    void Fill() {
        while (fBits <= 24) {
            uint32_t b = 0;
            if (!fAtMarker && fPos < fEnd) {
                b = *fPos;
                if (b == 0xFF) {
                    if (fPos + 1 < fEnd && fPos[1] == 0x00) {
                        fPos += 2;
                    } else {
                        fAtMarker = true;
                        b = 0;
                    }
                } else {
                    ++fPos;
                }
            }
            fAcc |= b << (24 - fBits);
            fBits += 8;
        }
    }
    uint32_t Peek(int32_t n) const { return fAcc >> (32 - n); }
    void Skip(int32_t n) {
        fAcc <<= n;
        fBits -= n;
    }
    // Drops the buffered bits and moves past the next restart marker (FF D0h..D7h); without
    // one the data has ended.
    void Restart() {
        fAcc = 0;
        fBits = 0;
        fAtMarker = false;
        while (fPos + 1 < fEnd && !(fPos[0] == 0xFF && fPos[1] >= 0xD0 && fPos[1] <= 0xD7))
            ++fPos;
        fPos = fPos + 1 < fEnd ? fPos + 2 : fEnd;
    }
    const uint8_t* Position() const { return fPos; }

  private:
    const uint8_t* fPos;
    const uint8_t* fEnd;
    uint32_t fAcc = 0;
    int32_t fBits = 0;
    bool fAtMarker = false;
};

// One prediction difference (category, then its extra bits).
int32_t DecodeDifference(TBitReader& R, const THuffTable& T) {
    R.Fill();
    int32_t s = 0;
    const uint16_t look = T.Look[R.Peek(8)];
    if (look != 0) {
        R.Skip(look >> 8);
        s = look & 0xFF;
    } else {
        int32_t len = 9;
        for (; len <= 16; ++len) {
            const int32_t code = static_cast<int32_t>(R.Peek(len));
            if (T.MaxCode[len] >= 0 && code <= T.MaxCode[len]) {
                R.Skip(len);
                s = T.Values[static_cast<size_t>(T.ValPtr[len] + code - T.MinCode[len])];
                break;
            }
        }
        if (len > 16) {
            R.Skip(16); // no code of the table: difference 0
            return 0;
        }
    }
    if (s == 0)
        return 0;
    if (s == 16)
        return 32768;
    R.Fill();
    const int32_t v = static_cast<int32_t>(R.Peek(s));
    R.Skip(s);
    return v >= (1 << (s - 1)) ? v : v - (1 << s) + 1;
}

uint32_t ReadWord(const uint8_t* p) {
    return (uint32_t{p[0]} << 8) | p[1];
}

struct TFrame {
    bool Lossless = false;
    bool Seen = false;
    int32_t Precision = 0;
    int32_t Rows = 0;
    int32_t Columns = 0;
    int32_t Components = 0;
    bool UnitSampling = true;
};

struct TScan {
    int32_t Components = 0;
    std::array<int32_t, kMaxTables> Selector{};
    int32_t Predictor = 0;
    int32_t PointTransform = 0;
    size_t DataStart = 0;
};

// The marker walk up to the start of scan. Returns false for a malformed header.
bool ReadHeader(const uint8_t* Data, size_t Length, TFrame& Frame, TScan& Scan,
                std::array<THuffTable, kMaxTables>& Tables, std::vector<int32_t>& Order,
                uint32_t& RestartInterval) {
    size_t pos = 0;
    while (pos + 1 < Length) {
        if (Data[pos] != 0xFF) {
            ++pos;
            continue;
        }
        const uint8_t m = Data[pos + 1];
        // Not a marker (fill, stuffing), or a marker without a segment.
        if (m == 0x00 || m == 0xFF || m == 0x01 || (m >= 0xD0 && m <= 0xD9)) {
            pos += m == 0xFF ? 1 : 2;
            continue;
        }
        if (pos + 4 > Length)
            return false;
        const size_t seg = ReadWord(Data + pos + 2);
        const size_t start = pos + 4; // first byte after the length
        const size_t end = pos + 2 + seg;
        if (seg < 2 || end > Length)
            return false;
        const size_t avail = end - start;
        const uint8_t* p = Data + start;
        // Starts of frame: C0h..CFh but for the tables (C4h, CCh) and the reserved C8h.
        if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
            if (avail < 6)
                return false;
            Frame.Seen = true;
            Frame.Lossless = m == 0xC3;
            Frame.Precision = p[0];
            Frame.Rows = static_cast<int32_t>(ReadWord(p + 1));
            Frame.Columns = static_cast<int32_t>(ReadWord(p + 3));
            Frame.Components = p[5];
            if (avail < 6 + 3 * size_t{p[5]})
                return false;
            for (int32_t c = 0; c < Frame.Components; ++c)
                if (p[6 + 3 * c + 1] != 0x11)
                    Frame.UnitSampling = false;
        } else if (m == 0xC4) {
            size_t q = 0;
            while (avail - q > 17) {
                const int32_t id = p[q] & 0x0F;
                const uint8_t* counts = p + q + 1;
                int32_t total = 0;
                for (int32_t i = 0; i < 16; ++i)
                    total += counts[i];
                if (total > kMaxCodes || avail - q - 17 < static_cast<size_t>(total))
                    return false;
                const uint8_t* values = counts + 16;
                for (int32_t i = 0; i < total; ++i)
                    if (values[i] > kMaxCategory)
                        return false;
                if (id >= kMaxTables)
                    return false;
                if (!BuildTable(Tables[static_cast<size_t>(id)], counts, values, total))
                    return false;
                if (std::find(Order.begin(), Order.end(), id) == Order.end())
                    Order.push_back(id);
                q += 17 + static_cast<size_t>(total);
            }
        } else if (m == 0xDA) {
            if (avail < 1)
                return false;
            Scan.Components = p[0];
            if (Scan.Components < 1 || Scan.Components > kMaxTables || avail < 1 + 2 * size_t{p[0]} + 3)
                return false;
            for (int32_t c = 0; c < Scan.Components; ++c)
                Scan.Selector[static_cast<size_t>(c)] = p[1 + 2 * c + 1] >> 4;
            const uint8_t* t = p + 1 + 2 * Scan.Components;
            Scan.Predictor = t[0];
            Scan.PointTransform = t[2] & 0x0F;
            Scan.DataStart = end;
            return true;
        } else if (m == 0xDD) {
            if (avail < 2)
                return false;
            RestartInterval = ReadWord(p);
        }
        pos = end;
    }
    return false; // no scan
}

} // namespace

bool DecodeLosslessJPEGBuffer(const uint8_t* Data, size_t Length, const TLosslessJPEGTarget& Target,
                              const TRSProgressEvent& OnProgress, TObject* Sender) {
    if (Data == nullptr || Length < kMinFragment)
        return false;
    const bool bytes = Target.Output8 != nullptr;
    if (bytes == (Target.Output16 != nullptr))
        return false;
    TFrame frame;
    TScan scan;
    std::array<THuffTable, kMaxTables> tables;
    std::vector<int32_t> order;
    uint32_t restart = 0;
    if (!ReadHeader(Data, Length, frame, scan, tables, order, restart))
        return false;
    if (!frame.Lossless || order.empty())
        return false;
    // The frame must be the one the caller sized its buffer for.
    const int32_t nc = frame.Components;
    if (frame.Rows != Target.Rows || frame.Columns != Target.Columns || nc != Target.Components || nc < 1 ||
        nc > kMaxTables || frame.Rows < 1 || frame.Columns < 1 || scan.Components != nc ||
        (nc > 1 && !frame.UnitSampling))
        return false;
    const int32_t P = frame.Precision;
    if (P < 2 || P > (bytes ? 8 : 16) || (Target.Precision != 0 && P != Target.Precision))
        return false;
    if (scan.Predictor < 1 || scan.Predictor > 7 || scan.PointTransform >= P)
        return false;
    const size_t rowSamples = static_cast<size_t>(frame.Columns) * static_cast<size_t>(nc);
    if (Target.Capacity / rowSamples < static_cast<size_t>(frame.Rows))
        return false;

    // Each component's table: the one its scan selector names, else the first defined.
    std::array<const THuffTable*, kMaxTables> compTable{};
    for (int32_t c = 0; c < nc; ++c) {
        const size_t sel = static_cast<size_t>(scan.Selector[static_cast<size_t>(c)]);
        compTable[static_cast<size_t>(c)] = sel < tables.size() && tables[sel].Defined
                                                ? &tables[sel]
                                                : &tables[static_cast<size_t>(order[0])];
    }

    const int32_t initial = 1 << (P - scan.PointTransform - 1);
    const int32_t pt = scan.PointTransform;
    const int32_t predictor = scan.Predictor;
    std::vector<int32_t> prev(rowSamples, 0);
    std::vector<int32_t> cur(rowSamples, 0);
    TBitReader reader(Data + scan.DataStart, Data + Length);
    uint32_t mcus = 0;
    bool fresh = true;    // the next sample group starts prediction afresh
    bool firstRow = true; // the row is the first of its restart interval
    int32_t lastPercent = -1;
    for (int32_t y = 0; y < frame.Rows; ++y) {
        if (y > 0)
            firstRow = false;
        for (int32_t x = 0; x < frame.Columns; ++x) {
            if (restart > 0 && mcus == restart) {
                reader.Restart();
                mcus = 0;
                fresh = true;
                firstRow = true;
            }
            for (int32_t c = 0; c < nc; ++c) {
                const size_t i = static_cast<size_t>(x) * static_cast<size_t>(nc) + static_cast<size_t>(c);
                int32_t px;
                if (fresh) {
                    px = initial;
                } else if (firstRow) {
                    px = cur[i - static_cast<size_t>(nc)];
                } else if (x == 0) {
                    px = prev[i];
                } else {
                    const int32_t ra = cur[i - static_cast<size_t>(nc)];
                    const int32_t rb = prev[i];
                    const int32_t rc = prev[i - static_cast<size_t>(nc)];
                    switch (predictor) {
                    case 1:
                        px = ra;
                        break;
                    case 2:
                        px = rb;
                        break;
                    case 3:
                        px = rc;
                        break;
                    case 4:
                        px = ra + rb - rc;
                        break;
                    case 5:
                        px = ra + ((rb - rc) >> 1);
                        break;
                    case 6:
                        px = rb + ((ra - rc) >> 1);
                        break;
                    default:
                        px = (ra + rb) >> 1;
                        break;
                    }
                }
                const int32_t diff = DecodeDifference(reader, *compTable[static_cast<size_t>(c)]);
                cur[i] = (px + diff) & 0xFFFF;
            }
            fresh = false;
            ++mcus;
        }
        const size_t base = static_cast<size_t>(y) * rowSamples;
        if (bytes) {
            for (size_t i = 0; i < rowSamples; ++i)
                Target.Output8[base + i] = static_cast<uint8_t>(cur[i] << pt);
        } else {
            for (size_t i = 0; i < rowSamples; ++i)
                Target.Output16[base + i] = static_cast<uint16_t>(cur[i] << pt);
        }
        std::swap(prev, cur);
        if (OnProgress) {
            const auto used =
                static_cast<int64_t>(std::min<size_t>(static_cast<size_t>(reader.Position() - Data), Length));
            const auto percent = static_cast<int32_t>(used * 100 / static_cast<int64_t>(Length));
            if (percent != lastPercent) {
                lastPercent = percent;
                OnProgress(Sender, percent);
            }
        }
    }
    return true;
}

bool DecodeLosslessJPEG(TStream& Stream, const TLosslessJPEGTarget& Target,
                        const TRSProgressEvent& OnProgress, TObject* Sender, int64_t Length) {
    if (Length < static_cast<int64_t>(kMinFragment))
        return false;
    // The fragment grows as its bytes arrive: a length beyond the stream allocates no more
    // than the stream holds, and fails.
    constexpr int64_t kChunk = int64_t{1} << 20;
    std::vector<uint8_t> buffer;
    int64_t got = 0;
    while (got < Length) {
        const int64_t want = std::min(kChunk, Length - got);
        buffer.resize(static_cast<size_t>(got + want) + 1);
        const int64_t n = Stream.ReadFully(buffer.data() + got, want);
        got += n;
        if (n < want)
            return false;
    }
    return DecodeLosslessJPEGBuffer(buffer.data(), static_cast<size_t>(Length), Target, OnProgress, Sender);
}

} // namespace rs
