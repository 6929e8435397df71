// Shen-Castan edge detection, the Wallis filter and edge-guided sharpening.
#include "rsedges.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "rsblur.h"
#include "rscolorconv.h"
#include "rspixelrows.h"
#include "rsprocpixel_p.h"
#include "rsrowengine.h"
#include "rsxbitmaps.h"
#include "sysutils.h"

namespace rs {

namespace {

using namespace procpixel;

// Width of the outer band of the padded image where no edge is looked for. The smoothing sums are
// still incomplete close to the border, and staying off it keeps the r + 1, r - 1, c + 1 and c - 1
// reads inside the arrays.
constexpr int32_t kMargin = 25;
// The two extra pixels make the tested area start two pixels outside the source, so source pixels
// on the rim still have tested neighbours.
constexpr int32_t kEmbed = kMargin + 2; // pixels added on every side

// Non-negative remainder (the periodic continuation of small images).
inline int32_t Wrap(int64_t v, int32_t n) {
    // C++ remainder takes the sign of v, so -17 % 10 is -7, and adding n gives the index 3. n must
    // be positive.
    const int64_t r = v % n;
    return static_cast<int32_t>(r < 0 ? r + n : r);
}

// Recursive exponential smoothing of X (R x C) into Y, first down the columns, then along
// the rows of that result.
void SmoothISEF(const std::vector<float>& X, std::vector<float>& Y, int32_t R, int32_t C, double b) {
    // The forward pass weighs a sample k steps back by b1 * b^k. The backward pass starts at b2 =
    // b1 * b because it is read one step ahead, so the centre counts once and the weights b1 *
    // b^|k| add up to 1 far from the borders. With b = 0.9, b1 is about 0.053.
    const double b1 = (1 - b) / (1 + b), b2 = b * b1;
    std::vector<float> T(X.size());
    const auto at = [C](int32_t r, int32_t c) { return static_cast<size_t>(r) * C + c; };
    {
        std::vector<float> A(static_cast<size_t>(R)), B(static_cast<size_t>(R));
        for (int32_t c = 0; c < C; ++c) {
            A[0] = static_cast<float>(b1 * X[at(0, c)]);
            for (int32_t r = 1; r < R; ++r)
                A[r] = static_cast<float>(b1 * X[at(r, c)] + b * A[r - 1]);
            B[R - 1] = static_cast<float>(b2 * X[at(R - 1, c)]);
            for (int32_t r = R - 2; r >= 0; --r)
                B[r] = static_cast<float>(b2 * X[at(r, c)] + b * B[r + 1]);
            // B is taken from r + 1, since A[r] already holds the pixel itself. The last row has
            // nothing below it and uses A alone, which is why the loop stops one short.
            for (int32_t r = 0; r < R - 1; ++r)
                T[at(r, c)] = A[r] + B[r + 1];
            T[at(R - 1, c)] = A[R - 1];
        }
    }
    // X is no longer read from here on: the second pass works on T, the column result.
    Y.assign(X.size(), 0.0f);
    std::vector<float> A(static_cast<size_t>(C)), B(static_cast<size_t>(C));
    for (int32_t r = 0; r < R; ++r) {
        const float* t = T.data() + at(r, 0);
        float* y = Y.data() + at(r, 0);
        A[0] = static_cast<float>(b1 * t[0]);
        for (int32_t c = 1; c < C; ++c)
            A[c] = static_cast<float>(b1 * t[c] + b * A[c - 1]);
        B[C - 1] = static_cast<float>(b2 * t[C - 1]);
        for (int32_t c = C - 2; c >= 0; --c)
            B[c] = static_cast<float>(b2 * t[c] + b * B[c + 1]);
        for (int32_t c = 0; c < C - 1; ++c)
            y[c] = A[c] + B[c + 1];
        y[C - 1] = A[C - 1];
    }
}

} // namespace

// Works through padding, smoothing, sign map, gradient strength, tracing and cropping in that
// order, each step feeding the next. With valid sizes the result holds W * H bytes, so an empty
// vector can serve as the sign of refusal or of a stop.
std::vector<uint8_t> ShenCastanEdges(const uint8_t* Grey, int32_t W, int32_t H, const TRSShenCastanParams& P,
                                     const TRSKernelProgress& Progress) {
    // Smooth is tested in the negated form so that NaN is refused too.
    if (W <= 0 || H <= 0 || !(P.Smooth > 0 && P.Smooth < 1) || !std::isfinite(P.Ratio))
        return {};
    const int32_t R = H + 2 * kEmbed, C = W + 2 * kEmbed;
    const auto at = [C](int32_t r, int32_t c) { return static_cast<size_t>(r) * C + c; };
    int32_t step = 0;
    const auto stepDone = [&]() {
        // Called once after each of the six stages; a false return makes the caller leave at once
        // with an empty result.
        ++step;
        return !Progress || Progress(step, 6);
    };
    // a. The grey image continued periodically: source (0, 0) sits at (27, 27).
    std::vector<float> X(static_cast<size_t>(R) * C);
    for (int32_t r = 0; r < R; ++r) {
        // H is added before wrapping and kEmbed taken off: row 27 gives H and wraps to source row
        // 0. An image smaller than the padding simply repeats several times.
        const uint8_t* g = Grey + static_cast<size_t>(Wrap(int64_t(r) + H - kEmbed, H)) * W;
        for (int32_t c = 0; c < C; ++c)
            X[at(r, c)] = g[Wrap(int64_t(c) + W - kEmbed, W)];
    }
    if (!stepDone())
        return {};
    // b. Smoothing.
    std::vector<float> S;
    SmoothISEF(X, S, R, C, P.Smooth);
    if (!stepDone())
        return {};
    // c. Sign of the band-limited Laplacian inside the margin.
    const int32_t r0 = kMargin, r1 = R - kMargin - 1, c0 = kMargin, c1 = C - kMargin - 1;
    // 1 marks a pixel darker than its smoothed surroundings, 0 the others. The skipped border
    // stays 0.
    std::vector<uint8_t> sign(static_cast<size_t>(R) * C, 0);
    for (int32_t r = r0; r <= r1; ++r)
        for (int32_t c = c0; c <= c1; ++c)
            sign[at(r, c)] = S[at(r, c)] - X[at(r, c)] > 0 ? 1 : 0;
    if (!stepDone())
        return {};
    // d. Zero crossings, weighted by the adaptive gradient.
    const int32_t half = std::min(P.WindowSize, 50) / 2;
    // Edge strength at a pixel: the mean smoothed grey of the sign 0 pixels in the window minus
    // that of the sign 1 pixels. It is positive where the sign 0 side is brighter.
    const auto strength = [&](int32_t r, int32_t c) {
        double s0 = 0, s1 = 0;
        int32_t n0 = 0, n1 = 0;
        for (int32_t i = std::max(0, r - half); i <= std::min(R - 1, r + half); ++i)
            for (int32_t j = std::max(0, c - half); j <= std::min(C - 1, c + half); ++j) {
                if (sign[at(i, j)] != 0) {
                    s1 += S[at(i, j)];
                    ++n1;
                } else {
                    s0 += S[at(i, j)];
                    ++n0;
                }
            }
        // The zero test also covers a window that holds only one kind of pixel, where the count is
        // 0 and the division would fail.
        const double m0 = s0 == 0 ? 0 : s0 / n0, m1 = s1 == 0 ? 0 : s1 / n1;
        return static_cast<float>(m0 - m1);
    };
    // X changes its role here: the grey values have done their work in the sign map, and from now
    // on it holds edge strengths, with 0 for no edge.
    std::fill(X.begin(), X.end(), 0.0f);
    {
        TRSRowJob job(r0, std::max(0, r1 - r0 + 1), C * 4);
        // A row writes only to its own row of X and reads S and sign, which stay unchanged, so the
        // order in which rows run does not matter.
        job.ForEachRow([&](int32_t r) {
            for (int32_t c = c0; c <= c1; ++c) {
                if (sign[at(r, c)] == 0)
                    continue;
                bool cross = false;
                // The first sign 0 neighbour, tried below, right, above, left, decides alone. The
                // smoothed grey must rise towards it; if it does not, the crossing is dropped
                // without trying the other sides.
                if (sign[at(r + 1, c)] == 0)
                    cross = S[at(r + 1, c)] - S[at(r - 1, c)] > 0;
                else if (sign[at(r, c + 1)] == 0)
                    cross = S[at(r, c + 1)] - S[at(r, c - 1)] > 0;
                else if (sign[at(r - 1, c)] == 0)
                    cross = S[at(r + 1, c)] - S[at(r - 1, c)] < 0;
                else if (sign[at(r, c - 1)] == 0)
                    cross = S[at(r, c + 1)] - S[at(r, c - 1)] < 0;
                if (cross)
                    X[at(r, c)] = strength(r, c);
            }
        });
    }
    if (!stepDone())
        return {};
    // Neither array is needed for tracing, so their memory is given back before the map and the
    // output are allocated.
    S = std::vector<float>();
    sign = std::vector<uint8_t>();
    // e. Thresholds from the strength histogram, then the traces.
    double vmin = std::abs(X[at(std::min(20, R - 1), std::min(20, C - 1))]), vmax = vmin;
    for (int32_t r = r0; r <= r1; ++r)
        for (int32_t c = c0; c <= c1; ++c) {
            vmin = std::min<double>(vmin, X[at(r, c)]);
            vmax = std::max<double>(vmax, X[at(r, c)]);
        }
    // The added 1 avoids a division by zero on a flat map and keeps the largest value below bin
    // 256: a range of 63 gives scale 4, and its top value falls in bin 252.
    const double scale = 256.0 / (vmax - vmin + 1);
    std::vector<int64_t> hist(256, 0);
    for (int32_t r = r0; r <= r1; ++r)
        for (int32_t c = c0; c <= c1; ++c)
            ++hist[static_cast<size_t>(
                static_cast<int32_t>(std::clamp(std::trunc((X[at(r, c)] - vmin) * scale), 0.0, 255.0)))];
    // The share is taken of the whole padded area, while the histogram counts only the tested
    // part. For a 100 x 100 image R and C are 154, so a Ratio of 0.035 asks for 830 pixels.
    const double target = std::trunc(double(R) * P.Ratio * C);
    int32_t bin = 255;
    int64_t count = hist[255];
    // Bins are added from the strongest down, so a larger Ratio gives a lower threshold. If all
    // bins together fall short of the target, bin ends at -1 and high lies below vmin, which lets
    // any nonzero strength start a trace.
    while (count < target) {
        if (--bin < 0)
            break;
        count += hist[static_cast<size_t>(bin)];
    }
    const double high = bin / scale + vmin;
    const double low = P.DoHysteresis ? high / 2 : high;
    // Holds 0 for a pixel not yet visited, 1 for an edge and 255 for one visited but rejected.
    // Since a visited pixel is not free, a trace cannot run in circles.
    std::vector<uint8_t> map(static_cast<size_t>(R) * C, 0);
    // A trace follows one chain: each pixel continues with its first free neighbour only,
    // so it is walked as a path instead of by recursion.
    static const int32_t kDR[8] = {0, 0, 1, 1, 1, -1, -1, -1};
    // Paired with kDR, this gives the order in which neighbours are tried: right, left, the three
    // below, then the three above. Changing it changes the routes of the traces.
    static const int32_t kDC[8] = {1, -1, 1, 0, -1, -1, 0, 1};
    std::vector<std::pair<int32_t, int32_t>> path;
    // A strength of 0 ends a chain, which also keeps traces out of the skipped border.
    const auto free = [&](int32_t r, int32_t c) {
        return r >= 0 && c >= 0 && r < R && c < C && map[at(r, c)] == 0 && X[at(r, c)] != 0;
    };
    for (int32_t r = r0; r <= r1; ++r)
        for (int32_t c = c0; c <= c1; ++c) {
            // Only a pixel above high starts a trace. Side branches left behind by an earlier
            // trace become edges only if they hold such a pixel or a later trace reaches them.
            if (!(X[at(r, c)] > high) || !free(r, c))
                continue;
            path.clear();
            int32_t pr = r, pc = c;
            for (;;) {
                // A weak pixel does not end the trace: it is marked 255 and the walk goes on
                // through it.
                map[at(pr, pc)] = X[at(pr, pc)] > low ? 1 : 255;
                path.emplace_back(pr, pc);
                int32_t k = 0;
                while (k < 8 && !free(pr + kDR[k], pc + kDC[k]))
                    ++k;
                if (k == 8)
                    break;
                pr += kDR[k];
                pc += kDC[k];
            }
            // Both ends stay, and between them only positions divisible by ThinFactor. With a
            // factor of 3, a path of 8 pixels keeps positions 0, 3, 6 and 7. Dropped pixels get
            // 255 rather than 0, so later traces cannot take them up again.
            if (P.ThinFactor > 0)
                for (size_t L = 1; L + 1 < path.size(); ++L)
                    if (L % static_cast<size_t>(P.ThinFactor) != 0)
                        map[at(path[L].first, path[L].second)] = 255;
        }
    if (!stepDone())
        return {};
    // f. Edges (marks 1) become 0, everything else 255; then the output crop.
    std::vector<uint8_t> out(static_cast<size_t>(W) * H, 255);
    for (int32_t y = 0; y + 1 < H; ++y)
        for (int32_t x = 1; x < W; ++x)
            out[static_cast<size_t>(y) * W + x] = map[at(y + kEmbed, x + kEmbed)] == 1 ? 0 : 255;
    if (!stepDone())
        return {};
    return out;
}

// Src is first reduced to a grey copy and Dst is allocated only once the edge map is complete.
// This order is what lets both be the same bitmap, and a stop leaves Dst as it was.
bool ShenCastanDetect(TRSBitmap& Src, TRSBitmap& Dst, const TRSShenCastanParams& P,
                      const TRSKernelProgress& Progress) {
    if (Src.IsEmpty())
        return false;
    const int32_t W = Src.Width(), H = Src.Height();
    std::vector<uint8_t> g(static_cast<size_t>(W) * H);
    const TRSPixelRows& pr = PixelRows(Src.PixelFormat());
    if (pr.ToGrey == nullptr)
        return false;
    const TRSRowContext ctx = TRSRowContext::Of(Src);
    for (int32_t y = 0; y < H; ++y)
        pr.ToGrey(static_cast<const uint8_t*>(Src.GetScanLine(y)), g.data() + static_cast<size_t>(y) * W, W,
                  y, ctx);
    const std::vector<uint8_t> e = ShenCastanEdges(g.data(), W, H, P, Progress);
    if (e.empty())
        return false;
    if (!Dst.Allocate(W, H, TRSPixelFormat::rs1g))
        return false;
    for (int32_t y = 0; y < H; ++y) {
        auto* d = static_cast<uint8_t*>(Dst.GetScanLine(y));
        // The row is cleared because the loop only sets bits for white pixels. Pixel 10 is bit
        // 0x20 of byte 1: the leftmost pixel of a byte has the highest bit.
        std::memset(d, 0, static_cast<size_t>((W + 7) / 8));
        const uint8_t* s = e.data() + static_cast<size_t>(y) * W;
        for (int32_t x = 0; x < W; ++x)
            if (s[x] != 0)
                d[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
    return true;
}

namespace {

// The rows of a rectangle of a bitmap, each from the rectangle's first pixel; pixels are Step
// bytes apart (the layout's).
struct TRectView {
    // Expects a rectangle already clipped to the bitmap, with X2 and Y2 exclusive. The view does
    // not own the bitmap, which must outlive it.
    TRectView(TRSBitmap& Bitmap, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2)
        : B(&Bitmap), x1(X1), y1(Y1), W(X2 - X1), H(Y2 - Y1), Step(LayoutOf(Bitmap).BytesPerPixel) {}
    TRSBitmap* B;
    int32_t x1, y1, W, H, Step;
    const uint8_t* Row(int32_t y) const {
        return static_cast<const uint8_t*>(B->GetScanLine(y1 + y)) + static_cast<size_t>(x1) * Step;
    }
    uint8_t* RowW(int32_t y) const {
        return static_cast<uint8_t*>(B->GetScanLine(y1 + y)) + static_cast<size_t>(x1) * Step;
    }
};

} // namespace

// Slides a window over the framed lightness, keeping running sums so that the cost per pixel does
// not grow with the window. Results collect in a separate buffer and reach the bitmap only at the
// end, so the window reads source values and a stop changes nothing.
bool WallisBitmap(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const TRSWallisParams& P,
                  const TRSKernelProgress& Progress) {
    if (!InFormats(Bitmap, OpFormats(TRSProcOperation::WallisFilter)))
        return false;
    if (!ClipHalfOpenRect(Bitmap, x1, y1, x2, y2))
        return true;
    const TRectView V(Bitmap, x1, y1, x2, y2);
    const int32_t W = V.W, H = V.H, st = V.Step;
    const int32_t R = LayoutOf(Bitmap).Red, G = LayoutOf(Bitmap).Green, Bl = LayoutOf(Bitmap).Blue;
    constexpr int32_t kFrame = 15;
    const int32_t FW = W + 2 * kFrame, FH = H + 2 * kFrame;
    // Window sides (at least 21), made odd so the window is centred on its pixel.
    const double side = std::min(FH - 1, FW - 1);
    // Returns half the side, the centre left out. For a 100 x 100 rectangle side is 129, so 50 per
    // cent gives 64, half 32 and a window of 65; 0 per cent gives the minimum, half 10.
    const auto sideOf = [&](int32_t pc) {
        const double v = std::clamp(pc, 0, 100) * side / 100.0;
        return std::max<int32_t>(21, static_cast<int32_t>(v)) / 2;
    };
    const int32_t hw = sideOf(P.WinWidth), hh = sideOf(P.WinHeight);
    const double n = double(2 * hw + 1) * (2 * hh + 1);
    const double Md = P.Mean / 100.0, Sd = P.StDev * 3 / 100.0, A = P.InGain, Bw = P.Edge / 100.0;
    const double lim = P.Limit * 6 / 100.0;
    // Lightness, hue and saturation of the rectangle.
    std::vector<float> L(static_cast<size_t>(W) * H), Hu(L.size()), Sa(L.size());
    for (int32_t y = 0; y < H; ++y) {
        const uint8_t* s = V.Row(y);
        for (int32_t x = 0; x < W; ++x) {
            double h, sat, l;
            const uint8_t* px = s + x * st;
            RGBToHSL(h, sat, l, TRGB{px[R], px[G], px[Bl]});
            const size_t i = static_cast<size_t>(y) * W + x;
            L[i] = static_cast<float>(l);
            Hu[i] = static_cast<float>(h);
            Sa[i] = static_cast<float>(sat);
        }
    }
    // The framed image: a framed position reads the clamped image position.
    const auto lf = [&](int32_t fx, int32_t fy) {
        const int32_t x = std::clamp(fx - kFrame, 0, W - 1), y = std::clamp(fy - kFrame, 0, H - 1);
        return static_cast<double>(L[static_cast<size_t>(y) * W + x]);
    };
    // Result starts as the source (white with thresholding): positions no window reaches
    // keep it.
    const size_t rowBytes = static_cast<size_t>(W) * st;
    // A half side above 15 leaves rim pixels that no window can be centred on. With half 32 and a
    // width of 100, only columns 17 to 82 are computed.
    std::vector<uint8_t> out(rowBytes * H);
    for (int32_t y = 0; y < H; ++y) {
        if (P.Thresholding)
            std::fill_n(out.data() + y * rowBytes, rowBytes, uint8_t{255});
        else
            std::memcpy(out.data() + y * rowBytes, V.Row(y), rowBytes);
    }
    if (2 * hw + 1 <= FW && 2 * hh + 1 <= FH) {
        // Sums of lightness and of its square for each framed column over the window's rows. They
        // are first filled for the topmost window position, centred on row hh.
        std::vector<double> cs(static_cast<size_t>(FW), 0.0), cq(static_cast<size_t>(FW), 0.0);
        for (int32_t fy = 0; fy < 2 * hh + 1; ++fy)
            for (int32_t fx = 0; fx < FW; ++fx) {
                const double l = lf(fx, fy);
                cs[fx] += l;
                cq[fx] += l * l;
            }
        for (int32_t fy = hh; fy < FH - hh; ++fy) {
            // Done before the test for rows inside the image: the sums must move on with every
            // framed row, or later windows would be wrong. The same holds for s and q along the
            // row.
            if (fy > hh) // the column sums drop the row leaving the window, add the entering one
                for (int32_t fx = 0; fx < FW; ++fx) {
                    const double a = lf(fx, fy - hh - 1), b = lf(fx, fy + hh);
                    cs[fx] += b - a;
                    cq[fx] += b * b - a * a;
                }
            const int32_t y = fy - kFrame;
            if (y >= 0 && y < H) {
                double s = 0, q = 0;
                for (int32_t fx = 0; fx < 2 * hw + 1; ++fx) {
                    s += cs[fx];
                    q += cq[fx];
                }
                for (int32_t fx = hw; fx < FW - hw; ++fx) {
                    if (fx > hw) {
                        s += cs[fx + hw] - cs[fx - hw - 1];
                        q += cq[fx + hw] - cq[fx - hw - 1];
                    }
                    const int32_t x = fx - kFrame;
                    if (x < 0 || x >= W)
                        continue;
                    const size_t i = static_cast<size_t>(y) * W + x;
                    const double m = s / n;
                    // The added 1 keeps the deviation at 1 or more before the limit is applied, so
                    // flat areas are not amplified strongly; max absorbs small negative rounding
                    // errors.
                    double sd = std::sqrt(std::max(0.0, q / n - m * m + 1));
                    sd = std::min(sd, lim);
                    // With the default settings a flat area has sd = 1 and Sd = 1.5, so r is about
                    // 1.5 / 2.5 = 0.6. A lightness of 0.2 there becomes 0.5 * 0.2 + 0.5 * 0.5 =
                    // 0.35. The small constant prevents 0 / 0 when gain and target deviation are
                    // both 0.
                    const double r = A * Sd / (A * sd + Sd + 0.00001);
                    double nl = (L[i] - m) * r + (1 - Bw) * m + Bw * Md;
                    nl = std::isfinite(nl) ? std::clamp(nl, 0.0, 1.0) : 0.0;
                    uint8_t* d = out.data() + i * st;
                    if (P.Thresholding) {
                        std::fill_n(d, st, nl <= 0.5 ? uint8_t{0} : uint8_t{255});
                    } else {
                        TRGB c;
                        // Only the lightness is replaced; hue and saturation are those of the
                        // source pixel.
                        HSLToRGB(c, Hu[i], Sa[i], nl);
                        d[Bl] = c.b;
                        d[G] = c.g;
                        d[R] = c.r;
                    }
                }
            }
            if (Progress && !Progress(fy + 1, FH))
                return false;
        }
    }
    for (int32_t y = 0; y < H; ++y)
        std::memcpy(V.RowW(y), out.data() + y * rowBytes, rowBytes);
    return true;
}

// Blurs the edge map into a soft mask and sharpens each pixel by its mask value. The result is
// built in a second bitmap, so neighbours are read unsharpened and a stop leaves the source as it
// was.
bool AutoSharpBitmap(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Intensity,
                     double Rate, const TRSKernelProgress& Progress) {
    if (!InFormats(Bitmap, OpFormats(TRSProcOperation::AutoSharp)))
        return false;
    if (!ClipHalfOpenRect(Bitmap, x1, y1, x2, y2))
        return true;
    const TRectView V(Bitmap, x1, y1, x2, y2);
    const int32_t W = V.W, H = V.H, st = V.Step;
    const int32_t R = LayoutOf(Bitmap).Red, G = LayoutOf(Bitmap).Green, Bl = LayoutOf(Bitmap).Blue;
    const TRSGreyWeights gw = TRSGreyWeights::FromSettings();
    std::vector<uint8_t> g(static_cast<size_t>(W) * H);
    for (int32_t y = 0; y < H; ++y) {
        const uint8_t* s = V.Row(y);
        for (int32_t x = 0; x < W; ++x)
            g[static_cast<size_t>(y) * W + x] = gw.Grey(s[x * st + R], s[x * st + G], s[x * st + Bl]);
    }
    TRSShenCastanParams sp;
    sp.WindowSize = 7;
    sp.DoHysteresis = true;
    sp.ThinFactor = 0;
    sp.Smooth = 0.9;
    sp.Ratio = Rate;
    // No progress is passed, so the caller cannot stop during edge detection. A Rate that is not
    // finite gives an empty map and ends the call.
    std::vector<uint8_t> e = ShenCastanEdges(g.data(), W, H, sp);
    if (e.empty())
        return false;
    TRSBitmap em;
    if (!em.Allocate(W, H, TRSPixelFormat::rs8g))
        return false;
    for (int32_t y = 0; y < H; ++y)
        std::memcpy(em.GetScanLine(y), e.data() + static_cast<size_t>(y) * W, static_cast<size_t>(W));
    // Spreads the dark edge lines so that sharpening fades out around them instead of ending
    // abruptly.
    BlurBitmap(em, nullptr, nullptr, 4.0);
    // Sharpening with a per-pixel intensity: mean over the 5 x 5 window (clipped) without
    // the own row and column.
    constexpr int32_t h = 2;
    TRSBitmap out;
    if (!out.Allocate(W, H, Bitmap.PixelFormat()))
        return false;
    TRSRowJob job(0, H, W * 16);
    job.Reads(&Bitmap).Reads(&em).Writes(&out);
    if (Progress)
        job.Progress([&](int32_t done) { return Progress(done, H); });
    job.ForEachRow([&](int32_t y) {
        const uint8_t* er = static_cast<const uint8_t*>(em.GetScanLine(y));
        const uint8_t* c = V.Row(y);
        auto* d = static_cast<uint8_t*>(out.GetScanLine(y));
        const int32_t ry1 = std::max(0, y - h), ry2 = std::min(H - 1, y + h);
        for (int32_t x = 0; x < W; ++x) {
            const int32_t cx1 = std::max(0, x - h), cx2 = std::min(W - 1, x + h);
            // The ranges are inclusive, so leaving out the own column and row makes the counts
            // exactly these differences: 16 inside, 4 in a corner. A rectangle one pixel wide or
            // high gives 0, and the mean is then taken as 0.
            const int64_t cnt = int64_t(cx2 - cx1) * (ry2 - ry1);
            int64_t sum[3] = {0, 0, 0};
            for (int32_t yy = ry1; yy <= ry2; ++yy) {
                if (yy == y)
                    continue;
                const uint8_t* s = V.Row(yy);
                for (int32_t xx = cx1; xx <= cx2; ++xx) {
                    if (xx == x)
                        continue;
                    for (int32_t k = 0; k < 3; ++k)
                        sum[k] += s[xx * st + k];
                }
            }
            // The mask is 0 on strong edges, which get the full Intensity, and 255 far away, which
            // get none. With Intensity 68 and a mask of 204, strength is 14 and factor 1.4; a
            // value of 120 over a mean of 100 becomes 148.
            const double strength = static_cast<double>(Round((255 - er[x]) / 255.0 * Intensity));
            const double factor = strength / 10;
            for (int32_t k = 0; k < 3; ++k) {
                const int64_t mean = cnt > 0 ? sum[k] / cnt : 0;
                const double v = c[x * st + k] + (c[x * st + k] - static_cast<double>(mean)) * factor;
                // The first clamp keeps the conversion to int32_t defined for huge intensities;
                // the second limits the result to a byte.
                d[x * st + k] = ClampByte(static_cast<int32_t>(std::clamp(v, -1e9, 1e9)));
            }
        }
    });
    if (job.Stopped())
        return false;
    for (int32_t y = 0; y < H; ++y)
        std::memcpy(V.RowW(y), out.GetScanLine(y), static_cast<size_t>(W) * st);
    return true;
}

} // namespace rs
