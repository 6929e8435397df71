#include "rschains.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "rsbwconvert.h"
#include "rsmask.h"
#include "rspixelrows.h"
#include "rsxbitmaps.h"

namespace rs {

// ---------------------------------------------------------------------------
// TRSChainCode

namespace {
constexpr int32_t kInitialChainCapacity = 512;
} // namespace

TRSChainCode::TRSChainCode(int32_t aSCALE) : fSCALE(aSCALE), fCode(kInitialChainCapacity, '\0') {}

void TRSChainCode::add(char c) {
    // A capacity that cannot double any more (an outline of a thousand million codes) keeps
    // what it has: the string stays terminated and the count exact.
    if (fALength >= length() - 1)
        return;
    fCode[static_cast<size_t>(fALength)] = c;
    ++fALength;
    if (fALength >= length() - 1 && length() <= std::numeric_limits<int32_t>::max() / 2)
        fCode.resize(fCode.size() * 2, '\0');
}

std::unique_ptr<TRSChainCode> TRSChainCode::postProcess() const {
    auto out = std::make_unique<TRSChainCode>(fSCALE);
    const int32_t n = fALength;
    const int32_t s = fSCALE;
    const char* c = fCode.data();
    // Whether the k codes from p all exist and are equal.
    auto equalRun = [&](int32_t p, int32_t k) {
        if (k <= 0 || p + k > n)
            return false;
        for (int32_t i = 1; i < k; ++i)
            if (c[p + i] != c[p])
                return false;
        return true;
    };
    int32_t p = 0;
    while (p < n) {
        if (s <= 1) {
            out->add(c[p]);
            ++p;
        } else if (equalRun(p, s)) {
            out->add(c[p]);
            p += s;
        } else if (equalRun(p, s - 1)) {
            p += s - 1;
        } else {
            out->add(c[p]);
            ++p;
        }
    }
    return out;
}

TPoint ChainCodeOffset(char c) {
    switch (c) {
    case '0':
        return {1, 0};
    case '1':
        return {1, -1};
    case '2':
        return {0, -1};
    case '3':
        return {-1, -1};
    case '4':
        return {-1, 0};
    case '5':
        return {-1, 1};
    case '6':
        return {0, 1};
    case '7':
        return {1, 1};
    default:
        return {0, 0};
    }
}

// ---------------------------------------------------------------------------
// The tracing grid

namespace {

enum : uint8_t { kEmpty = 0, kMarked = 1, kOutline = 2, kVisited = 3 };

// Neighbour search order: the four straight directions, then the diagonals.
constexpr int32_t kDX[8] = {1, 0, -1, 0, 1, -1, -1, 1};
constexpr int32_t kDY[8] = {0, -1, 0, 1, -1, -1, 1, 1};
constexpr char kCode[8] = {'0', '2', '4', '6', '1', '3', '5', '7'};
constexpr int32_t kStartDirection = 4;

// Cells of 2 bits, 4 to a byte (cell x in bits 2 (x mod 4) of byte x div 4 of its row).
class TChainGrid {
  public:
    bool Allocate(int32_t Cols, int32_t Rows) {
        fCols = Cols;
        fRows = Rows;
        fRowBytes = (static_cast<size_t>(Cols) + 3) / 4;
        try {
            fData.assign(fRowBytes * static_cast<size_t>(Rows), 0);
        } catch (const std::bad_alloc&) {
            fData.clear();
            return false;
        }
        return true;
    }
    int32_t Cols() const { return fCols; }
    int32_t Rows() const { return fRows; }
    size_t RowBytes() const { return fRowBytes; }
    uint8_t* Row(int32_t y) { return fData.data() + static_cast<size_t>(y) * fRowBytes; }
    uint8_t Get(int32_t x, int32_t y) const {
        return (fData[static_cast<size_t>(y) * fRowBytes + (static_cast<uint32_t>(x) >> 2)] >>
                ((x & 3) * 2)) &
               3;
    }
    void Set(int32_t x, int32_t y, uint8_t v) {
        uint8_t& b = fData[static_cast<size_t>(y) * fRowBytes + (static_cast<uint32_t>(x) >> 2)];
        const int sh = (x & 3) * 2;
        b = static_cast<uint8_t>((b & ~(3u << sh)) | (static_cast<uint32_t>(v) << sh));
    }

  private:
    int32_t fCols = 0, fRows = 0;
    size_t fRowBytes = 0;
    std::vector<uint8_t> fData;
};

// The low bit of every non-empty cell of a byte.
inline uint8_t NonEmptyBits(uint8_t b) {
    return static_cast<uint8_t>((b | (b >> 1)) & 0x55);
}
// The high bit of every cell of value 2.
inline uint8_t OutlineBits(uint8_t b) {
    return static_cast<uint8_t>((b & 0xAA) & ~((b & 0x55) << 1));
}

// Marked cells with an empty neighbour to the left, right, top or bottom become outline
// cells. Marking a cell keeps it non-empty, so one pass in place sees the original marks.
void MarkOutlineCells(TChainGrid& G) {
    const int32_t cols = G.Cols(), rows = G.Rows();
    const size_t rb = G.RowBytes();
    for (int32_t y = 1; y < rows - 1; ++y) {
        const uint8_t* up = G.Row(y - 1);
        const uint8_t* dn = G.Row(y + 1);
        uint8_t* cur = G.Row(y);
        for (size_t i = 0; i < rb; ++i) {
            if (cur[i] == 0)
                continue;
            // Four full cells with full cells around them (above, below, the cell before
            // and the one after) hold no outline.
            if (NonEmptyBits(cur[i]) == 0x55 && NonEmptyBits(up[i]) == 0x55 && NonEmptyBits(dn[i]) == 0x55 &&
                i > 0 && i + 1 < rb && (NonEmptyBits(cur[i - 1]) & 0x40) != 0 &&
                (NonEmptyBits(cur[i + 1]) & 0x01) != 0)
                continue;
            const int32_t x0 = static_cast<int32_t>(i * 4);
            for (int32_t x = std::max(x0, 1); x < std::min(x0 + 4, cols - 1); ++x) {
                if (G.Get(x, y) == kEmpty)
                    continue;
                if (G.Get(x - 1, y) == kEmpty || G.Get(x + 1, y) == kEmpty || G.Get(x, y - 1) == kEmpty ||
                    G.Get(x, y + 1) == kEmpty)
                    G.Set(x, y, kOutline);
            }
        }
    }
}

} // namespace

bool TraceMarkOutlines(int32_t Width, int32_t Height, int32_t Scale, int32_t OffsetX, int32_t OffsetY,
                       const TRSMarkRowReader& ReadRow, const TRSOutlineSink& Outline, bool JoinPieces) {
    if (Scale < kChainMinScale || Scale > kChainMaxScale || Width < 0 || Height < 0 || !ReadRow)
        return false;
    const int64_t cols64 = static_cast<int64_t>(Scale) * Width + 4;
    const int64_t rows64 = static_cast<int64_t>(Scale) * Height + 4;
    if (cols64 > std::numeric_limits<int32_t>::max() || rows64 > std::numeric_limits<int32_t>::max())
        return false;
    const auto cols = static_cast<int32_t>(cols64);
    const auto rows = static_cast<int32_t>(rows64);
    TChainGrid G;
    if (!G.Allocate(cols, rows))
        return false;

    // 1. Every cell covered by a marked pixel becomes 1.
    {
        std::vector<uint8_t> marks(static_cast<size_t>(Width));
        std::vector<uint8_t> pattern(G.RowBytes());
        for (int32_t y = 0; y < Height; ++y) {
            std::fill(marks.begin(), marks.end(), uint8_t{0});
            if (!ReadRow(y, marks.data()))
                return false;
            std::fill(pattern.begin(), pattern.end(), uint8_t{0});
            bool any = false;
            for (int32_t x = 0; x < Width; ++x) {
                if (marks[static_cast<size_t>(x)] == 0)
                    continue;
                any = true;
                const int32_t c0 = Scale * x + 2;
                for (int32_t c = c0; c < c0 + Scale; ++c)
                    pattern[static_cast<size_t>(c) >> 2] |= static_cast<uint8_t>(kMarked << ((c & 3) * 2));
            }
            if (!any)
                continue;
            for (int32_t k = 0; k < Scale; ++k)
                std::memcpy(G.Row(Scale * y + 2 + k), pattern.data(), pattern.size());
        }
    }

    // 2. Outline cells.
    MarkOutlineCells(G);

    // 3. and 4. Tracing: each outline from its first cell in row order; the search goes on
    // from the previous start (no outline cell is left before it).
    const size_t rb = G.RowBytes();
    std::vector<TPoint> vertices;
    int32_t sy = 0;
    size_t si = 0;
    for (;;) {
        // The next cell of value 2.
        int32_t sx = -1;
        while (sy < rows) {
            const uint8_t* r = G.Row(sy);
            while (si < rb && OutlineBits(r[si]) == 0)
                ++si;
            if (si < rb) {
                const uint8_t bits = OutlineBits(r[si]);
                int k = 0;
                while (((bits >> (k * 2 + 1)) & 1) == 0)
                    ++k;
                sx = static_cast<int32_t>(si * 4) + k;
                break;
            }
            ++sy;
            si = 0;
        }
        if (sx < 0)
            break;

        TRSChainCode chain(Scale);
        G.Set(sx, sy, kVisited);
        int32_t px = sx, py = sy;
        int32_t minX = sx, maxX = sx, maxY = sy; // no outline cell lies above the start
        auto stepTo = [&](int32_t d) {
            px += kDX[d];
            py += kDY[d];
            G.Set(px, py, kVisited);
            chain.add(kCode[d]);
            minX = std::min(minX, px);
            maxX = std::max(maxX, px);
            maxY = std::max(maxY, py);
        };
        int32_t dir = kStartDirection;
        for (;;) {
            if (G.Get(px + kDX[dir], py + kDY[dir]) == kOutline)
                stepTo(dir);
            int32_t found = -1;
            for (int32_t i = 0; i < 8; ++i)
                if (G.Get(px + kDX[i], py + kDY[i]) == kOutline) {
                    found = i;
                    break;
                }
            if (found < 0)
                break;
            stepTo(found);
            dir = found;
        }
        const int32_t cx = sx - px, cy = sy - py;
        if ((cx != 0 || cy != 0) && std::abs(cx) <= 1 && std::abs(cy) <= 1)
            for (int32_t i = 0; i < 8; ++i)
                if (kDX[i] == cx && kDY[i] == cy) {
                    chain.add(kCode[i]);
                    break;
                }

        TRSOutlineCells cells;
        cells.Codes = &chain;
        if (JoinPieces) {
            // The outline cells 8-connected to the walk, which it left behind, join it.
            std::vector<TPoint> stack;
            auto visitAround = [&](int32_t x, int32_t y) {
                for (int32_t i = 0; i < 8; ++i) {
                    const int32_t nx = x + kDX[i], ny = y + kDY[i];
                    if (G.Get(nx, ny) != kOutline)
                        continue;
                    G.Set(nx, ny, kVisited);
                    stack.push_back({nx, ny});
                    ++cells.Joined;
                    minX = std::min(minX, nx);
                    maxX = std::max(maxX, nx);
                    maxY = std::max(maxY, ny);
                }
            };
            int32_t wx = sx, wy = sy;
            visitAround(wx, wy);
            for (int32_t k = 0; k < chain.alength(); ++k) {
                const TPoint d = ChainCodeOffset(chain.code()[k]);
                wx += d.X;
                wy += d.Y;
                visitAround(wx, wy);
            }
            while (!stack.empty()) {
                const TPoint q = stack.back();
                stack.pop_back();
                visitAround(q.X, q.Y);
            }
        }
        cells.PixelBox = TRect((minX - 2) / Scale + OffsetX, (sy - 2) / Scale + OffsetY,
                               (maxX - 2) / Scale + OffsetX, (maxY - 2) / Scale + OffsetY);
        {
            const char* c = chain.code();
            const int32_t n = chain.alength();
            for (int32_t k = 0; k < n; ++k)
                if (k == 0 || k == n - 1 || c[k] != c[k - 1])
                    ++cells.Corners;
        }
        const std::unique_ptr<TRSChainCode> reduced = chain.postProcess();
        vertices.clear();
        TPoint p{(sx - 2) / Scale + OffsetX, (sy - 2) / Scale + OffsetY};
        const char* c = reduced->code();
        const int32_t n = reduced->alength();
        for (int32_t k = 0; k < n; ++k) {
            if (k == 0 || k == n - 1 || c[k] != c[k - 1])
                vertices.push_back(p);
            const TPoint d = ChainCodeOffset(c[k]);
            p.X += d.X;
            p.Y += d.Y;
        }
        if (Outline)
            Outline(vertices.data(), vertices.size(), cells);
    }
    return true;
}

std::vector<TPoint> SeparateObjectsInMask(TRSMask& Mask, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2,
                                          int32_t Scale) {
    std::vector<TPoint> res;
    if (Scale < kChainMinScale || Scale > kChainMaxScale || X2 < X1 || Y2 < Y1)
        return res;
    const TPoint sep{kChainSeparator, kChainSeparator};
    // Pixels outside the mask are unmarked, so the rectangle may be cut to the mask: the
    // outlines, their order and their coordinates stay the same.
    const int32_t cx1 = std::max(X1, 0), cy1 = std::max(Y1, 0);
    const int32_t cx2 = std::min(X2, Mask.Width() - 1), cy2 = std::min(Y2, Mask.Height() - 1);
    if (cx2 < cx1 || cy2 < cy1 || !Mask.HasBits()) {
        res.push_back(sep);
        return res;
    }
    const int32_t w = cx2 - cx1 + 1, h = cy2 - cy1 + 1;
    const int32_t depth = Mask.BitsPerPixel();
    auto read = [&](int32_t y, uint8_t* marks) {
        const int32_t my = cy1 + y;
        const auto* row = static_cast<const uint8_t*>(Mask.GetScanLine(my));
        if (row == nullptr)
            return true;
        if (depth == 1) {
            for (int32_t x = 0; x < w; ++x) {
                const int32_t mx = cx1 + x;
                marks[x] = static_cast<uint8_t>((row[mx >> 3] >> (7 - (mx & 7))) & 1);
            }
        } else if (depth == 8) {
            for (int32_t x = 0; x < w; ++x)
                marks[x] = row[cx1 + x] != 0 ? 1 : 0;
        } else {
            for (int32_t x = 0; x < w; ++x)
                marks[x] = Mask.GetPixel(cx1 + x, my) != 0 ? 1 : 0;
        }
        return true;
    };
    std::vector<TPoint> out;
    out.push_back(sep);
    const bool ok = TraceMarkOutlines(w, h, Scale, cx1, cy1, read,
                                      [&](const TPoint* v, size_t n, const TRSOutlineCells&) {
                                          out.insert(out.end(), v, v + n);
                                          out.push_back(sep);
                                      });
    if (!ok)
        return res;
    return out;
}

// ---------------------------------------------------------------------------
// Object separation

namespace {

inline bool BoxMeets(const TRect& Existing, const TRect& Box, bool Merge) {
    if (Merge)
        return Existing.Left <= Box.Right && Box.Left <= Existing.Right && Existing.Top <= Box.Bottom &&
               Box.Top <= Existing.Bottom;
    return Box.Left <= Existing.Left && Existing.Right <= Box.Right && Box.Top <= Existing.Top &&
           Existing.Bottom <= Box.Bottom;
}

inline TRect BoxUnion(const TRect& a, const TRect& b) {
    return TRect(std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
                 std::max(a.Bottom, b.Bottom));
}

// Buckets of a uniform grid over the area of the boxes: a rectangle is listed in every
// bucket it covers, so the rectangles meeting a box are among those listed in the box's
// buckets (rectangles only grow, within the hull of all boxes).
class TBoxBuckets {
  public:
    explicit TBoxBuckets(const std::vector<TRect>& Boxes) {
        if (Boxes.empty())
            return;
        fX0 = Boxes[0].Left;
        fY0 = Boxes[0].Top;
        int32_t x1 = Boxes[0].Right, y1 = Boxes[0].Bottom;
        for (const TRect& b : Boxes) {
            fX0 = std::min(fX0, b.Left);
            fY0 = std::min(fY0, b.Top);
            x1 = std::max(x1, b.Right);
            y1 = std::max(y1, b.Bottom);
        }
        const int64_t sw = static_cast<int64_t>(x1) - fX0 + 1, sh = static_cast<int64_t>(y1) - fY0 + 1;
        // About one bucket per box.
        const double side =
            std::sqrt(static_cast<double>(sw) * static_cast<double>(sh) / static_cast<double>(Boxes.size()));
        fCell = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(side)));
        fGW = static_cast<int32_t>((sw + fCell - 1) / fCell);
        fGH = static_cast<int32_t>((sh + fCell - 1) / fCell);
        fBuckets.resize(static_cast<size_t>(fGW) * static_cast<size_t>(fGH));
    }
    struct TRange {
        int32_t cx1, cy1, cx2, cy2;
        bool Holds(int32_t cx, int32_t cy) const { return cx >= cx1 && cx <= cx2 && cy >= cy1 && cy <= cy2; }
    };
    TRange Range(const TRect& r) const {
        auto cell = [this](int64_t v, int64_t origin, int32_t count) {
            return static_cast<int32_t>(std::clamp<int64_t>((v - origin) / fCell, 0, count - 1));
        };
        return {cell(r.Left, fX0, fGW), cell(r.Top, fY0, fGH), cell(r.Right, fX0, fGW),
                cell(r.Bottom, fY0, fGH)};
    }
    void Insert(int32_t Index, const TRect& r) {
        const TRange g = Range(r);
        for (int32_t cy = g.cy1; cy <= g.cy2; ++cy)
            for (int32_t cx = g.cx1; cx <= g.cx2; ++cx)
                Bucket(cx, cy).push_back(Index);
    }
    // Lists Index in the buckets of Grown that Old did not cover.
    void InsertGrowth(int32_t Index, const TRect& Old, const TRect& Grown) {
        const TRange o = Range(Old), g = Range(Grown);
        for (int32_t cy = g.cy1; cy <= g.cy2; ++cy)
            for (int32_t cx = g.cx1; cx <= g.cx2; ++cx)
                if (!o.Holds(cx, cy))
                    Bucket(cx, cy).push_back(Index);
    }
    // Calls F with every index listed in the buckets of r (an index may come several times).
    template <class Fn> void ForEach(const TRange& g, Fn&& F) const {
        for (int32_t cy = g.cy1; cy <= g.cy2; ++cy)
            for (int32_t cx = g.cx1; cx <= g.cx2; ++cx)
                for (int32_t idx : fBuckets[static_cast<size_t>(cy) * fGW + cx])
                    F(idx);
    }

  private:
    std::vector<int32_t>& Bucket(int32_t cx, int32_t cy) {
        return fBuckets[static_cast<size_t>(cy) * fGW + cx];
    }
    int32_t fX0 = 0, fY0 = 0;
    int64_t fCell = 1;
    int32_t fGW = 1, fGH = 1;
    std::vector<std::vector<int32_t>> fBuckets;
};

} // namespace

std::vector<TRect> MergeObjectBoxes(const std::vector<TRect>& Boxes, bool MergeCommonAreas) {
    std::vector<TRect> R;
    if (Boxes.empty())
        return R;
    TBoxBuckets buckets(Boxes);
    std::vector<uint32_t> stamp;
    uint32_t query = 0;
    R.reserve(Boxes.size());
    stamp.reserve(Boxes.size());

    // Each box joins the first rectangle (in list order) it meets, or is appended.
    for (const TRect& b : Boxes) {
        ++query;
        int32_t first = -1;
        buckets.ForEach(buckets.Range(b), [&](int32_t idx) {
            if (stamp[static_cast<size_t>(idx)] == query)
                return;
            stamp[static_cast<size_t>(idx)] = query;
            if ((first < 0 || idx < first) && BoxMeets(R[static_cast<size_t>(idx)], b, MergeCommonAreas))
                first = idx;
        });
        if (first >= 0) {
            const TRect old = R[static_cast<size_t>(first)];
            R[static_cast<size_t>(first)] = BoxUnion(old, b);
            buckets.InsertGrowth(first, old, R[static_cast<size_t>(first)]);
        } else {
            R.push_back(b);
            stamp.push_back(0);
            buckets.Insert(static_cast<int32_t>(R.size() - 1), b);
        }
    }

    // Each rectangle in list order absorbs the later ones that meet it (it in the role of the
    // box) until none is left. What one rectangle absorbs does not depend on the order of the
    // absorptions (meeting only gets likelier as it grows), so each pass may take every later
    // rectangle it finds. Earlier rectangles are never looked at again, so a grown rectangle
    // need not be listed in more buckets.
    std::vector<uint8_t> alive(R.size(), 1);
    for (size_t i = 0; i < R.size(); ++i) {
        if (!alive[i])
            continue;
        bool absorbed;
        do {
            absorbed = false;
            ++query;
            buckets.ForEach(buckets.Range(R[i]), [&](int32_t idx) {
                const auto j = static_cast<size_t>(idx);
                if (j <= i || !alive[j] || stamp[j] == query)
                    return;
                stamp[j] = query;
                if (BoxMeets(R[j], R[i], MergeCommonAreas)) {
                    R[i] = BoxUnion(R[i], R[j]);
                    alive[j] = 0;
                    absorbed = true;
                }
            });
        } while (absorbed);
    }
    std::vector<TRect> out;
    for (size_t i = 0; i < R.size(); ++i)
        if (alive[i])
            out.push_back(R[i]);
    return out;
}

std::optional<std::vector<TRect>> SeparateObjectsRects(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2,
                                                       int32_t y2, int32_t Scale, bool MergeCommonAreas,
                                                       const TRSObjectClassifier& Classifier,
                                                       const TRSRowProgress& Progress) {
    if (Scale < kChainMinScale || Scale > kChainMaxScale)
        return std::nullopt;
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, Bitmap.Width());
    y2 = std::min(y2, Bitmap.Height());
    std::vector<TRect> result;
    if (Bitmap.IsEmpty() || x2 <= x1 || y2 <= y1)
        return result;

    // The traced area is the rectangle padded on every side by Pad pixels of background. The
    // background joined to the border then has an outer outline of its own (the whole area,
    // left out) apart from the outlines around the objects, also around those touching the
    // rectangle's border: the two lie Pad - 1 pixels apart, enough for the tracer not to step
    // from one to the other.
    constexpr int32_t Pad = 3;
    const int32_t w = x2 - x1, h = y2 - y1;
    const int64_t mw64 = static_cast<int64_t>(w) + 2 * Pad, mh64 = static_cast<int64_t>(h) + 2 * Pad;
    if (mw64 > std::numeric_limits<int32_t>::max() / kChainMaxScale ||
        mh64 > std::numeric_limits<int32_t>::max() / kChainMaxScale)
        return std::nullopt;
    const auto mw = static_cast<int32_t>(mw64), mh = static_cast<int32_t>(mh64);

    const TRSPixelFormat pf = Bitmap.PixelFormat();
    const TRSPixelRows& pr = PixelRows(pf);
    const TRSRowContext ctx = TRSRowContext::Of(Bitmap);
    const TRSGreyWeights weights = TRSGreyWeights::FromSettings();
    enum class TRule { White, Range, AverageGrey, Grey200 };
    TRule rule;
    int32_t threshold = 200;
    if (pf == TRSPixelFormat::rs1g) {
        rule = TRule::White;
    } else if (pf == TRSPixelFormat::rs24RGB && Classifier.UseBackgroundRange) {
        rule = TRule::Range;
    } else if (pf == TRSPixelFormat::rs24RGB) {
        rule = TRule::AverageGrey;
        threshold = weights.Grey(CalcAverageColor(Bitmap));
    } else {
        rule = TRule::Grey200;
    }
    const TRGB lo = Classifier.BackgroundBegin, hi = Classifier.BackgroundEnd;
    std::vector<TRGB> rgb(static_cast<size_t>(Bitmap.Width()));

    auto read = [&](int32_t y, uint8_t* marks) {
        if (y < Pad || y >= Pad + h) {
            std::fill_n(marks, mw, uint8_t{1});
            return true;
        }
        std::fill_n(marks, Pad, uint8_t{1});
        std::fill_n(marks + Pad + w, Pad, uint8_t{1});
        const int32_t by = y1 + (y - Pad);
        const auto* src = static_cast<const uint8_t*>(Bitmap.GetSegment(by, 0, Bitmap.Width()));
        if (src != nullptr && pr.ToPivot != nullptr)
            pr.ToPivot(src, reinterpret_cast<uint8_t*>(rgb.data()), Bitmap.Width(), by, ctx);
        else
            std::fill(rgb.begin(), rgb.end(), TRGB{});
        uint8_t* m = marks + Pad;
        const TRGB* p = rgb.data() + x1;
        switch (rule) {
        case TRule::White:
            for (int32_t x = 0; x < w; ++x)
                m[x] = p[x].r != 0 ? 1 : 0;
            break;
        case TRule::Range:
            for (int32_t x = 0; x < w; ++x)
                m[x] = p[x].r >= lo.r && p[x].r <= hi.r && p[x].g >= lo.g && p[x].g <= hi.g &&
                               p[x].b >= lo.b && p[x].b <= hi.b
                           ? 1
                           : 0;
            break;
        case TRule::AverageGrey:
        case TRule::Grey200:
            for (int32_t x = 0; x < w; ++x)
                m[x] = weights.Grey(p[x]) >= threshold ? 1 : 0;
            break;
        }
        return !Progress || Progress(by - y1 + 1);
    };

    std::vector<TRect> boxes;
    const bool ok = TraceMarkOutlines(
        mw, mh, Scale, 0, 0, read,
        [&](const TPoint*, size_t, const TRSOutlineCells& c) {
            if (c.Corners <= 3 && c.Joined == 0)
                return;
            const TRect& b = c.PixelBox;
            if (b.Left <= 0 && b.Top <= 0 && b.Right >= mw - 1 && b.Bottom >= mh - 1)
                return; // the outer outline
            boxes.push_back(b);
        },
        true);
    if (!ok)
        return std::nullopt;

    // The traced outlines run through the background pixels next to an object, one pixel
    // outside it: the rectangle of the object lies one pixel inside, shifted by the padding.
    for (const TRect& r : MergeObjectBoxes(boxes, MergeCommonAreas)) {
        if (r.Left >= r.Right - 1 || r.Top >= r.Bottom - 1)
            continue;
        result.emplace_back(r.Left + 1 - Pad + x1, r.Top + 1 - Pad + y1, r.Right - 1 - Pad + x1,
                            r.Bottom - 1 - Pad + y1);
    }
    return result;
}

} // namespace rs
