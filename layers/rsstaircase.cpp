// Staircase smoothing in 1/32 pixel. Each input point becomes a crack, a 32-unit segment
// across the step; segments are grown crack by crack from an anchor while a cone of
// directions from the anchor still passes within half a pixel of every crack's midpoint.
#include "rsstaircase.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace rs {

namespace {

constexpr int32_t kMaxCoord = 1 << 22; // pixels; 1/32 units and their cross products stay in range
constexpr int32_t kCandidates = 16;

struct TVec {
    int64_t X = 0;
    int64_t Y = 0;
};

int64_t Cross(const TVec& A, const TVec& B) {
    return A.X * B.Y - A.Y * B.X;
}

struct TCone {
    TVec L, U;
    bool NonEmpty() const { return Cross(L, U) > 0; }
    bool Inside(const TVec& V) const { return Cross(L, V) > 0 && Cross(V, U) > 0; }
};

// Two directions as a cone: L is the one from which the other turns positively.
TCone MakeCone(const TVec& A, const TVec& B) {
    return Cross(A, B) > 0 ? TCone{A, B} : TCone{B, A};
}

struct TCrack {
    int32_t X1, Y1, X2, Y2;
    int32_t MX, MY; // midpoint, truncated towards zero
    int32_t Code;
};

TCrack MakeCrack(const TRSJaggedPoint& P) {
    TCrack c{};
    if (std::abs(P.Code) == 1) {
        c.Y1 = c.Y2 = P.Y * 32 + 16;
        c.X1 = P.X * 32 - 16;
        c.X2 = P.X * 32 + 16;
        if (P.Code < 0)
            std::swap(c.X1, c.X2);
    } else {
        c.X1 = c.X2 = P.X * 32 + 16;
        c.Y1 = P.Y * 32 - 16;
        c.Y2 = P.Y * 32 + 16;
        if (P.Code < 0)
            std::swap(c.Y1, c.Y2);
    }
    c.MX = (c.X1 + c.X2) / 2;
    c.MY = (c.Y1 + c.Y2) / 2;
    c.Code = c.X1 != c.X2 ? (c.X2 - c.X1) / 32 : (c.Y2 - c.Y1) / 16;
    return c;
}

bool Horizontal(int32_t Code) {
    return std::abs(Code) == 1;
}

struct TCandidateList {
    std::array<TPoint, kCandidates> Items{};
    int32_t Count = 0;
    void Clear() { Count = 0; }
    void Add(const TPoint& P) {
        if (Count < kCandidates)
            Items[static_cast<size_t>(Count++)] = P;
    }
};

// One smoothing run over the cracks. The cone stack has one entry per crack (indexed by
// crack), allocated once: a straight run may be as long as the polygon.
class TSmoother {
  public:
    explicit TSmoother(std::vector<TCrack>&& Cracks)
        : fCracks(std::move(Cracks)), fCones(fCracks.size()), fHasCone(fCracks.size(), 0) {}

    int32_t Run(std::span<TPoint> Out) {
        const auto n = static_cast<int32_t>(fCracks.size());
        const auto capacity = static_cast<int64_t>(Out.size());
        int32_t count = 0;
        auto emit = [&](const TPoint& P) {
            Out[static_cast<size_t>(count++)] = P;
            return count < capacity;
        };
        if (capacity <= 0)
            return -1;
        fUpperReplaced = false;
        // The first vertex's anchors: the first crack's midpoint and 15 steps from it.
        TCandidateList anchors;
        const TCrack& c0 = fCracks[0];
        for (int32_t i = 0; i < kCandidates; ++i)
            anchors.Add(Horizontal(c0.Code) ? TPoint(c0.MX - i, c0.MY) : TPoint(c0.MX, c0.MY + i));
        int32_t start = 0;
        for (;;) {
            int32_t bestReach = -1, bestLast = start;
            TPoint bestAnchor = anchors.Items[0];
            TCandidateList best;
            for (int32_t i = 0; i < anchors.Count; ++i) {
                TCandidateList collected;
                int32_t last = start;
                const int32_t reach =
                    Trial(anchors.Items[static_cast<size_t>(i)], start, bestReach, last, collected);
                if (reach > bestReach) {
                    bestReach = reach;
                    bestLast = last;
                    bestAnchor = anchors.Items[static_cast<size_t>(i)];
                    best = collected;
                }
            }
            if (!emit(bestAnchor))
                return -1;
            if (bestLast == n - 1) {
                if (best.Count > 0 && !emit(best.Items[0]))
                    return -1;
                return count;
            }
            start = bestLast;
            anchors = best;
            if (anchors.Count == 0) // cannot happen: the best trial always collects one
                return -1;
        }
    }

  private:
    // Grows one segment from the anchor and start crack; the reach, the last crack and the
    // candidates for the next vertex.
    int32_t Trial(const TPoint& Anchor, int32_t Start, int32_t BestReach, int32_t& Last,
                  TCandidateList& Out) {
        const auto n = static_cast<int32_t>(fCracks.size());
        auto dir = [&](int64_t X, int64_t Y) { return TVec{X - Anchor.X, Y - Anchor.Y}; };
        std::array<int32_t, 3> codes{};
        int32_t recorded = 1;
        codes[0] = fCracks[static_cast<size_t>(Start)].Code;
        int32_t mainCode = 0, secondCode = 0;
        fHasCone[static_cast<size_t>(Start)] = 0;
        int32_t k = Start + 1;
        for (; k < n; ++k) {
            const TCrack& c = fCracks[static_cast<size_t>(k)];
            fHasCone[static_cast<size_t>(k)] = 0;
            if (recorded < 3) {
                // A reversal ends the segment at the crack before, which has no cone.
                if (std::any_of(codes.begin(), codes.begin() + recorded,
                                [&](int32_t r) { return r == -c.Code; }))
                    break;
                if (recorded == 2 && codes[0] == codes[1] && c.Code == codes[0])
                    continue;
                codes[static_cast<size_t>(recorded++)] = c.Code;
                if (recorded < 3)
                    continue;
                // The pattern is fixed: the first cone spans 16 units to either side of a
                // point of this crack, along x or along y.
                bool alongX = false, atMidpoint = false;
                if (codes[0] == codes[1]) {
                    mainCode = codes[0];
                    secondCode = codes[2];
                    alongX = Horizontal(mainCode);
                } else {
                    mainCode = codes[2];
                    secondCode = codes[1] == codes[2] ? codes[0] : codes[1];
                    alongX = !Horizontal(mainCode);
                    atMidpoint = codes[1] != codes[2];
                }
                const int32_t bx = atMidpoint || !alongX ? c.MX : c.X1;
                const int32_t by = atMidpoint || alongX ? c.MY : c.Y1;
                const TVec a = alongX ? dir(bx - 16, by) : dir(bx, by - 16);
                const TVec b = alongX ? dir(bx + 16, by) : dir(bx, by + 16);
                Push(k, MakeCone(a, b));
                continue;
            }
            // Checked phase: the corridor half a pixel to either side of the midpoint.
            const bool hor = Horizontal(mainCode);
            const TVec e1 = hor ? dir(c.MX, c.MY - 16) : dir(c.MX - 16, c.MY);
            const TVec e2 = hor ? dir(c.MX, c.MY + 16) : dir(c.MX + 16, c.MY);
            const TCone corridor = MakeCone(e1, e2);
            // p: the lower point one unit towards the upper; q: the upper one towards the lower.
            const TVec towardsUpper{(corridor.U.X > corridor.L.X) - (corridor.U.X < corridor.L.X),
                                    (corridor.U.Y > corridor.L.Y) - (corridor.U.Y < corridor.L.Y)};
            const TVec p{corridor.L.X + towardsUpper.X, corridor.L.Y + towardsUpper.Y};
            const TVec q{corridor.U.X - towardsUpper.X, corridor.U.Y - towardsUpper.Y};
            TCone cone = fCones[static_cast<size_t>(k - 1)];
            const bool upperWasReplaced = fUpperReplaced;
            if (Cross(corridor.U, cone.U) > 0) {
                cone.U = corridor.U;
                fUpperReplaced = true;
            }
            bool replacedL = false;
            if (Cross(cone.L, corridor.L) > 0) {
                cone.L = corridor.L;
                replacedL = true;
            }
            bool ok = c.Code == mainCode || c.Code == secondCode;
            if (ok && c.Code == secondCode && c.Code != mainCode)
                ok = fCracks[static_cast<size_t>(k - 1)].Code != c.Code;
            ok = ok && cone.NonEmpty();
            if (ok && (replacedL || !upperWasReplaced))
                ok = cone.Inside(q);
            if (ok && fUpperReplaced)
                ok = cone.Inside(p);
            if (!ok)
                break;
            Push(k, cone);
        }
        Last = k - 1;
        // End of the trial.
        Out.Clear();
        for (;;) {
            const TCrack& c = fCracks[static_cast<size_t>(Last)];
            const int32_t reach = Last - Start;
            if (!fHasCone[static_cast<size_t>(Last)]) {
                Out.Add(TPoint(c.MX, c.MY));
                return reach;
            }
            if (reach <= BestReach)
                return reach;
            const TCone& cone = fCones[static_cast<size_t>(Last)];
            const bool hor = Horizontal(mainCode);
            if (cone.Inside(dir(c.MX, c.MY)))
                Out.Add(TPoint(c.MX, c.MY));
            for (int32_t i = 1; i < kCandidates; ++i) {
                const TPoint plus = hor ? TPoint(c.MX, c.MY + i) : TPoint(c.MX + i, c.MY);
                const TPoint minus = hor ? TPoint(c.MX, c.MY - i) : TPoint(c.MX - i, c.MY);
                if (cone.Inside(dir(plus.X, plus.Y)))
                    Out.Add(plus);
                else if (cone.Inside(dir(minus.X, minus.Y)))
                    Out.Add(minus);
            }
            if (Out.Count > 0)
                return reach;
            --Last; // give the crack back
        }
    }

    void Push(int32_t K, const TCone& Cone) {
        fCones[static_cast<size_t>(K)] = Cone;
        fHasCone[static_cast<size_t>(K)] = 1;
    }

    std::vector<TCrack> fCracks;
    std::vector<TCone> fCones;
    std::vector<uint8_t> fHasCone;
    bool fUpperReplaced = false;
};

} // namespace

int32_t JaggedStepCode(const TPoint& From, const TPoint& To) {
    if (From.X == To.X)
        return To.Y > From.Y ? 2 : -2;
    return To.Y > From.Y ? 1 : -1;
}

int32_t SmoothJaggedPolygon(std::span<const TRSJaggedPoint> Points, std::span<TPoint> Out) {
    if (Points.empty() || Out.empty())
        return -1;
    std::vector<TCrack> cracks;
    cracks.reserve(Points.size());
    for (const TRSJaggedPoint& p : Points) {
        if (p.Code != 1 && p.Code != -1 && p.Code != 2 && p.Code != -2)
            return -1;
        if (p.X > kMaxCoord || p.X < -kMaxCoord || p.Y > kMaxCoord || p.Y < -kMaxCoord)
            return -1;
        cracks.push_back(MakeCrack(p));
    }
    TSmoother smoother(std::move(cracks));
    return smoother.Run(Out);
}

bool SmoothJaggedPoints(std::vector<TPoint>& Points) {
    const size_t n = Points.size();
    if (n == 0)
        return false;
    std::vector<TRSJaggedPoint> in(n);
    for (size_t i = 0; i < n; ++i)
        in[i] = {Points[i].X, Points[i].Y, JaggedStepCode(Points[i], Points[(i + 1) % n])};
    std::vector<TPoint> out(n);
    const int32_t count = SmoothJaggedPolygon(in, out);
    if (count <= 2)
        return false;
    std::vector<TPoint> result;
    result.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const TPoint p(out[static_cast<size_t>(i)].X / 32, out[static_cast<size_t>(i)].Y / 32);
        if (result.empty() || !(result.back() == p))
            result.push_back(p);
    }
    Points = std::move(result);
    return true;
}

} // namespace rs
