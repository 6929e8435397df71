#include "rslosslessjpeg.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>
#include <vector>

#include "classes.h"
#include "rsrowengine.h"

namespace rs {

namespace {

constexpr size_t kMinFragment = 32;
constexpr int32_t kMaxTables = 4;
constexpr int32_t kMaxCodes = 17;
constexpr int32_t kMaxCategory = 16;
// Bits of the look-ahead table: codes up to this long decode with one look-up, and so does
// the whole difference where the code and its extra bits fit in it.
constexpr int32_t kLookBits = 11;

// A look-ahead entry: 0 where no code of up to kLookBits bits starts; else the bits to take
// (low 5 bits), the category (bits 5 to 9) and, with kWhole, the difference itself (the
// high 16 bits, signed) when the code and its extra bits fit, so that nothing else is read.
constexpr uint32_t kWhole = 1u << 10;

// One Huffman table of difference categories: the canonical codes of its 16 counts, the
// look-ahead and, for the longer codes, the largest code of each length and where its
// values start.
struct THuffTable {
    bool Defined = false;
    std::array<uint8_t, kMaxCodes> Values{};
    std::array<uint32_t, 1u << kLookBits> Look{};
    std::array<int32_t, 17> MinCode{};
    std::array<int32_t, 17> MaxCode{}; // -1 where no code has this length
    std::array<int32_t, 17> ValPtr{};
};

// The difference that Bits (the S extra bits after a code of category S) stand for.
inline int32_t Extend(uint32_t Bits, int32_t S) {
    const auto v = static_cast<int32_t>(Bits);
    return v >= (1 << (S - 1)) ? v : v - (1 << S) + 1;
}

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
                if (len > kLookBits)
                    continue;
                const int32_t s = T.Values[static_cast<size_t>(k)];
                const int32_t free = kLookBits - len; // bits after the code
                const uint32_t first = static_cast<uint32_t>(code) << free;
                for (uint32_t j = 0; j < (1u << free); ++j) {
                    uint32_t e = static_cast<uint32_t>(len) | static_cast<uint32_t>(s) << 5;
                    if (s == 0) {
                        e |= kWhole;
                    } else if (s < 16 && s <= free) {
                        const int32_t diff = Extend(j >> (free - s), s);
                        e = static_cast<uint32_t>(len + s) | static_cast<uint32_t>(s) << 5 | kWhole |
                            static_cast<uint32_t>(diff) << 16;
                    }
                    T.Look[first + j] = e;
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
// and any other marker stops the data (zero bits follow) until a restart moves past it. The
// bits wait in a 64-bit buffer, refilled eight bytes at once where none of them is 0xFF.
class TBitReader {
  public:
    TBitReader(const uint8_t* Begin, const uint8_t* End) : fPos(Begin), fEnd(End) {}

    // At least 32 bits buffered afterwards (a code of 16 bits and 15 extra bits).
    void Fill() {
        if (fBits < 32)
            Refill();
    }
    uint32_t Peek(int32_t n) const { return static_cast<uint32_t>(fAcc >> (64 - n)); }
    void Skip(int32_t n) {
        fAcc <<= n;
        fBits -= n;
    }
    // Drops the buffered bits and moves past the next restart marker (FF D0h..D7h); without
    // one the data has ended. The buffer never reads past a marker, so the search starts
    // where a reader taking one byte at a time would have stopped as well.
    void Restart() {
        fAcc = 0;
        fBits = 0;
        fAtMarker = false;
        fPos = NextRestart(fPos, fEnd);
    }
    // The position after the first restart marker at or after P (End without one).
    static const uint8_t* NextRestart(const uint8_t* P, const uint8_t* End) {
        while (End - P >= 2) {
            const auto* ff =
                static_cast<const uint8_t*>(std::memchr(P, 0xFF, static_cast<size_t>(End - P - 1)));
            if (!ff)
                break;
            if (ff[1] >= 0xD0 && ff[1] <= 0xD7)
                return ff + 2;
            P = ff + 1;
        }
        return End;
    }
    const uint8_t* Position() const { return fPos; }

  private:
    void Refill() {
        if (!fAtMarker && fEnd - fPos >= 8) {
            uint64_t w;
            std::memcpy(&w, fPos, 8);
            w = __builtin_bswap64(w);
            // No byte of the eight is 0xFF: whole bytes go in as they are.
            const uint64_t x = ~w;
            if (((x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull) == 0) {
                const int32_t n = (64 - fBits) >> 3;
                fAcc |= (w >> (64 - 8 * n)) << (64 - fBits - 8 * n);
                fPos += n;
                fBits += 8 * n;
                return;
            }
        }
        *this = RefillBytes(*this);
    }
    // Byte by byte: stuffed bytes, markers and the end of the data. The reader goes in and
    // out by value, so that the decoding loops keep theirs in registers.
    [[gnu::noinline]] static TBitReader RefillBytes(TBitReader R) {
        while (R.fBits <= 56) {
            uint64_t b = 0;
            if (!R.fAtMarker && R.fPos < R.fEnd) {
                b = *R.fPos;
                if (b == 0xFF) {
                    if (R.fPos + 1 < R.fEnd && R.fPos[1] == 0x00) {
                        R.fPos += 2;
                    } else {
                        R.fAtMarker = true;
                        b = 0;
                    }
                } else {
                    ++R.fPos;
                }
            }
            R.fAcc |= b << (56 - R.fBits);
            R.fBits += 8;
        }
        return R;
    }

    const uint8_t* fPos;
    const uint8_t* fEnd;
    uint64_t fAcc = 0;
    int32_t fBits = 0;
    bool fAtMarker = false;
};

// The difference after a code that the look-ahead does not decode whole: a code of the
// look-ahead whose extra bits do not fit in it (Entry), or a longer code, found by the
// largest code of each length. Bits that start no code of the table give difference 0 and
// 16 bits are dropped. The reader goes in and comes back by value.
struct TRest {
    TBitReader R;
    int32_t Diff;
};
[[gnu::noinline]] TRest DecodeRest(TBitReader R, const THuffTable& T, uint32_t Entry) {
    int32_t s;
    if (Entry != 0) {
        R.Skip(static_cast<int32_t>(Entry & 31));
        s = static_cast<int32_t>(Entry >> 5) & 31;
    } else {
        int32_t len = kLookBits + 1;
        for (; len <= 16; ++len) {
            const auto code = static_cast<int32_t>(R.Peek(len));
            if (T.MaxCode[len] >= 0 && code <= T.MaxCode[len]) {
                R.Skip(len);
                s = T.Values[static_cast<size_t>(T.ValPtr[len] + code - T.MinCode[len])];
                break;
            }
        }
        if (len > 16) {
            R.Skip(16); // no code of the table: difference 0
            return {R, 0};
        }
    }
    if (s == 0)
        return {R, 0};
    if (s == 16)
        return {R, 32768};
    const uint32_t v = R.Peek(s);
    R.Skip(s);
    return {R, Extend(v, s)};
}

// One prediction difference (category, then its extra bits): most are one look-up.
[[gnu::always_inline]] inline int32_t DecodeDifference(TBitReader& R, const THuffTable& T) {
    R.Fill();
    const uint32_t e = T.Look[R.Peek(kLookBits)];
    if (e & kWhole) {
        R.Skip(static_cast<int32_t>(e & 31));
        return static_cast<int32_t>(e) >> 16;
    }
    const TRest rest = DecodeRest(R, T, e);
    R = rest.R;
    return rest.Diff;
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

// The prediction of a sample from the one before it (Ra), the one above (Rb) and the one
// above that (Rc), modulo 2^16 with arithmetic shifts; predictor 1 on the first row of an
// interval.
template <int Predictor> inline int32_t Predict(int32_t Ra, int32_t Rb, int32_t Rc) {
    if constexpr (Predictor == 1)
        return Ra;
    else if constexpr (Predictor == 2)
        return Rb;
    else if constexpr (Predictor == 3)
        return Rc;
    else if constexpr (Predictor == 4)
        return Ra + Rb - Rc;
    else if constexpr (Predictor == 5)
        return Ra + ((Rb - Rc) >> 1);
    else if constexpr (Predictor == 6)
        return Rb + ((Ra - Rc) >> 1);
    else
        return (Ra + Rb) >> 1;
}

// F called with the predictor as a compile-time constant (std::integral_constant).
template <class F> decltype(auto) WithPredictor(int32_t Predictor, F&& Fn) {
    switch (Predictor) {
    case 1:
        return Fn(std::integral_constant<int, 1>{});
    case 2:
        return Fn(std::integral_constant<int, 2>{});
    case 3:
        return Fn(std::integral_constant<int, 3>{});
    case 4:
        return Fn(std::integral_constant<int, 4>{});
    case 5:
        return Fn(std::integral_constant<int, 5>{});
    case 6:
        return Fn(std::integral_constant<int, 6>{});
    default:
        return Fn(std::integral_constant<int, 7>{});
    }
}

// What the decoding of rows needs: the scan's rules and where the rows go.
struct TDecoder {
    const TLosslessJPEGTarget* Target = nullptr;
    std::array<const THuffTable*, kMaxTables> Table{};
    int32_t Components = 1;
    int32_t Columns = 0;
    int32_t Predictor = 1;
    int32_t PointTransform = 0;
    int32_t Initial = 0;
    uint32_t Restart = 0;
    size_t RowSamples = 0;

    // Sample groups From .. To - 1 of row Cur (the row above in Prev) with one predictor
    // (From >= 1: every group has one to its left).
    template <int Pred, int NC>
    void Run(TBitReader& Reader, uint16_t* Cur, const uint16_t* Prev, int32_t From, int32_t To) const {
        TBitReader R = Reader; // a copy of our own stays in registers
        const int32_t nc = NC > 0 ? NC : Components;
        if constexpr (NC == 1) {
            // One component: the sample to the left stays at hand.
            const THuffTable& table = *Table[0];
            int32_t ra = Cur[From - 1];
            for (int32_t x = From; x < To; ++x) {
                int32_t rb = 0, rc = 0; // the first row of an interval (predictor 1) has no row above
                if constexpr (Pred != 1) {
                    rb = Prev[x];
                    rc = Prev[x - 1];
                }
                ra = static_cast<uint16_t>(Predict<Pred>(ra, rb, rc) + DecodeDifference(R, table));
                Cur[x] = static_cast<uint16_t>(ra);
            }
        } else {
            for (int32_t x = From; x < To; ++x) {
                const size_t base = static_cast<size_t>(x) * static_cast<size_t>(nc);
                for (int32_t c = 0; c < nc; ++c) {
                    const size_t i = base + static_cast<size_t>(c);
                    int32_t rb = 0, rc = 0;
                    if constexpr (Pred != 1) {
                        rb = Prev[i];
                        rc = Prev[i - static_cast<size_t>(nc)];
                    }
                    const int32_t px = Predict<Pred>(Cur[i - static_cast<size_t>(nc)], rb, rc);
                    const int32_t diff = DecodeDifference(R, *Table[static_cast<size_t>(c)]);
                    Cur[i] = static_cast<uint16_t>(px + diff);
                }
            }
        }
        Reader = R;
    }
    template <int NC>
    void RunAny(int32_t Pred, TBitReader& R, uint16_t* Cur, const uint16_t* Prev, int32_t From,
                int32_t To) const {
        WithPredictor(Pred, [&](auto P) { Run<P(), NC>(R, Cur, Prev, From, To); });
    }
    void Groups(int32_t Pred, TBitReader& R, uint16_t* Cur, const uint16_t* Prev, int32_t From,
                int32_t To) const {
        if (From >= To)
            return;
        if (Components == 1)
            RunAny<1>(Pred, R, Cur, Prev, From, To);
        else if (Components == 3)
            RunAny<3>(Pred, R, Cur, Prev, From, To);
        else
            RunAny<0>(Pred, R, Cur, Prev, From, To);
    }

    // The first group of a run: a fresh start predicts the initial value, the first row of
    // an interval the sample to the left, the first column the one above.
    void FirstGroup(TBitReader& R, uint16_t* Cur, const uint16_t* Prev, int32_t X, bool Fresh,
                    bool FirstRow) const {
        const auto nc = static_cast<size_t>(Components);
        for (size_t c = 0; c < nc; ++c) {
            const size_t i = static_cast<size_t>(X) * nc + c;
            int32_t px;
            if (Fresh)
                px = Initial;
            else if (FirstRow)
                px = Cur[i - nc];
            else if (X == 0)
                px = Prev[i];
            else
                px = WithPredictor(Predictor,
                                   [&](auto P) { return Predict<P()>(Cur[i - nc], Prev[i], Prev[i - nc]); });
            Cur[i] = static_cast<uint16_t>(px + DecodeDifference(R, *Table[c]));
        }
    }

    // Row Y decoded: its samples, shifted by the point transform, to the target.
    void Deliver(int32_t Y, const uint16_t* Cur, uint16_t* Shifted) const {
        const TLosslessJPEGTarget& t = *Target;
        const int32_t pt = PointTransform;
        if (t.Output8) {
            uint8_t* out = t.Output8 + static_cast<size_t>(Y) * RowSamples;
            for (size_t i = 0; i < RowSamples; ++i)
                out[i] = static_cast<uint8_t>(Cur[i] << pt);
            return;
        }
        uint16_t* out = t.Output16 ? t.Output16 + static_cast<size_t>(Y) * RowSamples : Shifted;
        if (out != Cur)
            for (size_t i = 0; i < RowSamples; ++i)
                out[i] = static_cast<uint16_t>(Cur[i] << pt);
        if (t.OnRow)
            t.OnRow(Y, out);
    }

    // The work rows of rows decoded in turn: in the word output itself when nothing is
    // shifted, else two rows of our own taking turns.
    struct TRows {
        std::vector<uint16_t> Own;
        uint16_t* Shifted = nullptr;
        uint16_t* Row(const TDecoder& D, int32_t Y) {
            const TLosslessJPEGTarget& t = *D.Target;
            if (t.Output16 && D.PointTransform == 0)
                return t.Output16 + static_cast<size_t>(Y) * D.RowSamples;
            return Own.data() + static_cast<size_t>(Y & 1) * D.RowSamples;
        }
        explicit TRows(const TDecoder& D) {
            const TLosslessJPEGTarget& t = *D.Target;
            const bool own = !(t.Output16 && D.PointTransform == 0);
            Own.assign((own ? 2 : 0) * D.RowSamples + (!t.Output16 && !t.Output8 ? D.RowSamples : 0), 0);
            if (!t.Output16 && !t.Output8)
                Shifted = D.PointTransform == 0 ? nullptr : Own.data() + 2 * D.RowSamples;
        }
    };

    // Rows First .. Last - 1 from R, prediction starting afresh at First; with a restart
    // interval, R moves past a restart marker every Restart sample groups. Progress (when
    // set) is told after every row.
    template <class TRowDone>
    void Rows(TBitReader& R, int32_t First, int32_t Last, TRowDone&& RowDone) const {
        TRows rows(*this);
        uint32_t mcus = 0;
        bool fresh = true;    // the next sample group starts prediction afresh
        bool firstRow = true; // the row is the first of its restart interval
        const uint16_t* prev = nullptr;
        for (int32_t y = First; y < Last; ++y) {
            if (y > First)
                firstRow = false;
            uint16_t* cur = rows.Row(*this, y);
            int32_t x = 0;
            while (x < Columns) {
                if (Restart > 0 && mcus == Restart) {
                    R.Restart();
                    mcus = 0;
                    fresh = true;
                    firstRow = true;
                }
                // The run up to the row's end or the next restart: its first group on its
                // own, the others with one predictor.
                const int32_t end =
                    Restart > 0
                        ? static_cast<int32_t>(std::min<int64_t>(Columns, int64_t{x} + (Restart - mcus)))
                        : Columns;
                FirstGroup(R, cur, prev, x, fresh, firstRow);
                Groups(firstRow ? 1 : Predictor, R, cur, prev, x + 1, end);
                fresh = false;
                mcus += static_cast<uint32_t>(end - x);
                x = end;
            }
            Deliver(y, cur, rows.Shifted ? rows.Shifted : cur);
            prev = cur;
            RowDone(R);
        }
    }
};

// Where each restart interval's data starts, when the intervals hold whole rows and there
// are several: the first after the scan's header, each next one after the next restart
// marker, as the decoder moving from interval to interval finds them.
std::vector<const uint8_t*> IntervalStarts(const uint8_t* Begin, const uint8_t* End, size_t Intervals) {
    std::vector<const uint8_t*> starts{Begin};
    const uint8_t* p = Begin;
    while (starts.size() < Intervals) {
        p = TBitReader::NextRestart(p, End);
        starts.push_back(p);
    }
    return starts;
}

} // namespace

bool DecodeLosslessJPEGBuffer(const uint8_t* Data, size_t Length, const TLosslessJPEGTarget& Target,
                              const TRSProgressEvent& OnProgress, TObject* Sender) {
    if (Data == nullptr || Length < kMinFragment)
        return false;
    const bool bytes = Target.Output8 != nullptr;
    const int32_t outputs = (bytes ? 1 : 0) + (Target.Output16 ? 1 : 0) + (Target.OnRow ? 1 : 0);
    if (outputs != 1)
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
    if (!Target.OnRow && Target.Capacity / rowSamples < static_cast<size_t>(frame.Rows))
        return false;

    TDecoder dec;
    dec.Target = &Target;
    dec.Components = nc;
    dec.Columns = frame.Columns;
    dec.Predictor = scan.Predictor;
    dec.PointTransform = scan.PointTransform;
    dec.Initial = 1 << (P - scan.PointTransform - 1);
    dec.Restart = restart;
    dec.RowSamples = rowSamples;
    // Each component's table: the one its scan selector names, else the first defined.
    for (int32_t c = 0; c < nc; ++c) {
        const size_t sel = static_cast<size_t>(scan.Selector[static_cast<size_t>(c)]);
        dec.Table[static_cast<size_t>(c)] = sel < tables.size() && tables[sel].Defined
                                                ? &tables[sel]
                                                : &tables[static_cast<size_t>(order[0])];
    }
    const uint8_t* data = Data + scan.DataStart;
    const uint8_t* end = Data + Length;

    // Restart intervals of whole rows are independent of each other: they decode on the
    // band threads, each from where its data starts (no progress to report on the way).
    const int32_t intervalRows =
        restart > 0 && restart % static_cast<uint32_t>(frame.Columns) == 0
            ? static_cast<int32_t>(std::min<uint32_t>(restart / static_cast<uint32_t>(frame.Columns),
                                                      static_cast<uint32_t>(frame.Rows)))
            : 0;
    const int32_t intervals = intervalRows > 0 ? (frame.Rows + intervalRows - 1) / intervalRows : 0;
    if (intervals >= 2 && !OnProgress && (!Target.OnRow || Target.RowsAnyThread)) {
        const std::vector<const uint8_t*> starts = IntervalStarts(data, end, static_cast<size_t>(intervals));
        TRSRowJob job(0, intervals, 1);
        job.Area(static_cast<int64_t>(rowSamples) * frame.Rows);
        job.ForEachRow([&](int32_t k) {
            TBitReader r(starts[static_cast<size_t>(k)], end);
            const int32_t first = k * intervalRows;
            dec.Rows(r, first, std::min(frame.Rows, first + intervalRows), [](const TBitReader&) {});
        });
        return true;
    }

    TBitReader reader(data, end);
    int32_t lastPercent = -1;
    dec.Rows(reader, 0, frame.Rows, [&](const TBitReader& R) {
        if (!OnProgress)
            return;
        const auto used =
            static_cast<int64_t>(std::min<size_t>(static_cast<size_t>(R.Position() - Data), Length));
        const auto percent = static_cast<int32_t>(used * 100 / static_cast<int64_t>(Length));
        if (percent != lastPercent) {
            lastPercent = percent;
            OnProgress(Sender, percent);
        }
    });
    return true;
}

bool DecodeLosslessJPEG(TStream& Stream, const TLosslessJPEGTarget& Target,
                        const TRSProgressEvent& OnProgress, TObject* Sender, int64_t Length) {
    if (Length < static_cast<int64_t>(kMinFragment))
        return false;
    // A memory stream holding the whole fragment is decoded where it lies.
    if (auto* m = dynamic_cast<TCustomMemoryStream*>(&Stream)) {
        const int64_t at = m->Position();
        if (at < 0 || m->Size() - at < Length)
            return false;
        const bool ok = DecodeLosslessJPEGBuffer(static_cast<const uint8_t*>(m->Memory()) + at,
                                                 static_cast<size_t>(Length), Target, OnProgress, Sender);
        m->SetPosition(at + Length);
        return ok;
    }
    // Otherwise read into one block; a length beyond what the stream says it holds fails
    // before anything is allocated, and a stream that cannot tell its size grows the block
    // as its bytes arrive (a length beyond them allocates no more than it holds).
    const int64_t at = Stream.Position();
    const int64_t size = at >= 0 ? Stream.Size() : -1;
    const int64_t left = size >= 0 ? size - at : -1;
    constexpr int64_t kChunk = int64_t{1} << 20;
    std::vector<uint8_t> buffer;
    if (left >= 0) {
        if (left < Length)
            return false;
        buffer.resize(static_cast<size_t>(Length));
        if (Stream.ReadFully(buffer.data(), Length) != Length)
            return false;
    } else {
        int64_t got = 0;
        while (got < Length) {
            const int64_t want = std::min(kChunk, Length - got);
            buffer.resize(static_cast<size_t>(got + want));
            const int64_t n = Stream.ReadFully(buffer.data() + got, want);
            got += n;
            if (n < want)
                return false;
        }
    }
    return DecodeLosslessJPEGBuffer(buffer.data(), static_cast<size_t>(Length), Target, OnProgress, Sender);
}

} // namespace rs
