/*
 * Filters a rectangle of a bitmap by looking at each pixel's neighbourhood, either picking the
 * brightest or darkest pixel or pushing channels away from a local mean. The rank filter copies
 * the clipped rectangle into grey and colour arrays, runs its passes between paired buffers and
 * writes the last result back. The sharpening reads the bitmap directly and collects its rows in a
 * second bitmap. Both spread rows through a TRSRowJob and store into the source only after the job
 * has finished, so a stopped run returns false with the pixels unchanged. Unsupported formats and
 * empty rectangles return true without work.
 */
#include "rsrank.h"

#include <algorithm>
#include <vector>

#include "rspixelrows.h"
#include "rsrowengine.h"
#include "rsxbitmaps.h"

namespace rs {

bool MorphologyFilter(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t WindowSize,
                      int32_t Code, const TRSKernelProgress& Progress) {
    const TRSPixelFormat pf = Bitmap.PixelFormat();
    const bool bits = pf == TRSPixelFormat::rs1g;
    if ((!bits && pf != TRSPixelFormat::rs24RGB) || Code < 0 || Code > 3)
        return true;
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, Bitmap.Width());
    y2 = std::min(y2, Bitmap.Height());
    const int32_t w = x2 - x1, h = y2 - y1;
    if (w <= 0 || h <= 0)
        return true;
    // Indexed by Code, then by pass. The second entry of rows 0 and 1 is never read, because
    // passes is 1 for those codes.
    static constexpr bool kPassMax[4][2] = {{true, true}, {false, false}, {false, true}, {true, false}};
    const int32_t passes = Code >= 2 ? 2 : 1;
    const TRSGreyWeights gw = TRSGreyWeights::FromSettings();
    const size_t np = static_cast<size_t>(w) * static_cast<size_t>(h);
    // For rs1g both colour arrays stay empty, since the grey value 0 or 255 already holds the
    // whole pixel.
    std::vector<uint8_t> grey(np), colour(bits ? 0 : np * 3), ngrey(np), ncolour(colour.size());
    for (int32_t y = 0; y < h; ++y) {
        const auto* row = static_cast<const uint8_t*>(Bitmap.GetScanLine(y1 + y));
        uint8_t* g = grey.data() + static_cast<size_t>(y) * w;
        for (int32_t x = 0; x < w; ++x) {
            const int32_t sx = x1 + x;
            if (bits) {
                // The leftmost pixel is the highest bit of a byte: sx = 10 reads byte 1 shifted
                // right by 5.
                g[x] = (row[sx >> 3] >> (7 - (sx & 7))) & 1 ? 255 : 0;
            } else {
                const uint8_t* p = row + static_cast<size_t>(sx) * 3;
                // Weights summing above 100 must not wrap the grey byte.
                g[x] = static_cast<uint8_t>(std::min(255, (p[2] * gw.r + p[1] * gw.g + p[0] * gw.b) / 100));
                std::copy(p, p + 3, colour.data() + (static_cast<size_t>(y) * w + x) * 3);
            }
        }
    }
    const int32_t r = WindowSize;
    for (int32_t pass = 0; pass < passes; ++pass) {
        const bool isMax = kPassMax[Code][pass];
        TRSRowJob job(0, h, w * std::max(1, 2 * std::max(r, 0) + 1));
        // Later passes count on from the earlier ones: with h = 100 and two passes, row 30 of the
        // second is reported as 130 of 200.
        if (Progress)
            job.Progress(
                [&](int32_t done) { return Progress(done + int64_t{pass} * h, int64_t{h} * passes); });
        job.ForEachRow([&](int32_t y) {
            for (int32_t x = 0; x < w; ++x) {
                // Starting at the centre matters when no value beats best. A negative WindowSize
                // also leaves both window loops empty, so each pixel then stays itself.
                size_t pick = static_cast<size_t>(y) * w + x;
                int32_t best = isMax ? 0 : 255;
                for (int32_t wy = -r; wy <= r; ++wy) {
                    const uint8_t* g = grey.data() + static_cast<size_t>(std::clamp(y + wy, 0, h - 1)) * w;
                    for (int32_t wx = -r; wx <= r; ++wx) {
                        const int32_t xx = std::clamp(x + wx, 0, w - 1);
                        const int32_t v = g[xx];
                        if (isMax ? v > best : v < best) {
                            best = v;
                            // Turns the row pointer back into an index of the whole array: with w
                            // = 10, row 3 and xx = 4 give 34.
                            pick = static_cast<size_t>(g - grey.data()) + xx;
                        }
                    }
                }
                const size_t at = static_cast<size_t>(y) * w + x;
                // Rows read only grey and colour and write only their own places in ngrey and
                // ncolour, so no row sees another's result. The grey travels with its colour,
                // which lets a second pass rank without weighing the colours again.
                ngrey[at] = grey[pick];
                if (!bits)
                    std::copy_n(colour.data() + pick * 3, 3, ncolour.data() + at * 3);
            }
        });
        if (job.Stopped())
            return false;
        // The result becomes the next pass's input. The old arrays serve as scratch space, which
        // that pass overwrites completely.
        grey.swap(ngrey);
        colour.swap(ncolour);
    }
    for (int32_t y = 0; y < h; ++y) {
        auto* row = static_cast<uint8_t*>(Bitmap.GetScanLine(y1 + y));
        const uint8_t* g = grey.data() + static_cast<size_t>(y) * w;
        for (int32_t x = 0; x < w; ++x) {
            const int32_t sx = x1 + x;
            if (bits) {
                const auto m = static_cast<uint8_t>(0x80 >> (sx & 7));
                // Only the bit of this pixel changes, because a byte at the rectangle's edge may
                // also hold pixels outside it.
                row[sx >> 3] = g[x] != 0 ? (row[sx >> 3] | m) : (row[sx >> 3] & ~m);
            } else {
                std::copy_n(colour.data() + (static_cast<size_t>(y) * w + x) * 3, 3,
                            row + static_cast<size_t>(sx) * 3);
            }
        }
    }
    return true;
}

bool SharpenBitmap(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Neighbourhood,
                   double Intensity, const TRSKernelProgress& Progress) {
    const TRSPixelFormat pf = Bitmap.PixelFormat();
    if (pf != TRSPixelFormat::rs24RGB && pf != TRSPixelFormat::rs32RGB)
        return true;
    const int32_t bpp = pf == TRSPixelFormat::rs24RGB ? 3 : 4;
    const int32_t W = Bitmap.Width(), H = Bitmap.Height();
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, W);
    y2 = std::min(y2, H);
    if (x2 <= x1 || y2 <= y1)
        return true;
    // Integer halving makes 2 and 3 both give 1; values below 2 give 0, a window of the pixel
    // alone.
    const int32_t hs = std::max(0, Neighbourhood / 2);
    const double factor = Intensity / 10;
    // The columns any window of the rectangle reaches.
    const int32_t cx1 = std::max(0, x1 - hs), cx2 = std::min(W - 1, x2 - 1 + hs);
    const int32_t nc = cx2 - cx1 + 1;
    // The result needs a bitmap of its own, because neighbouring rows still read the unsharpened
    // pixels of this one.
    TRSBitmap out;
    if (Bitmap.Location() == TRSLocation::rsFile)
        out.SetLocation(TRSLocation::rsFile);
    if (!out.Allocate(x2 - x1, y2 - y1, pf))
        return false;
    TRSRowJob job(y1, y2 - y1, (x2 - x1) * (2 * hs + 1));
    job.Reads(&Bitmap).Writes(&out);
    if (Progress)
        job.Progress([&](int32_t done) { return Progress(done, y2 - y1); });
    job.Run([&](TRSRowBand& B) {
        // Per column of the reach, the channel sums over the window's rows without the own
        // row, then their running (prefix) sums along the row.
        std::vector<int64_t> V(static_cast<size_t>(nc) * 3), P(static_cast<size_t>(nc + 1) * 3);
        // V and P belong to one band and are reused for its rows. The first three entries of P
        // stay 0 from construction, since the sums are written from index 1 on.
        for (int32_t y = B.First; y < B.First + B.Count; ++y) {
            const int32_t ry1 = std::max(0, y - hs), ry2 = std::min(H - 1, y + hs);
            std::fill(V.begin(), V.end(), 0);
            for (int32_t yy = ry1; yy <= ry2; ++yy) {
                if (yy == y)
                    continue;
                const auto* s =
                    static_cast<const uint8_t*>(Bitmap.GetScanLine(yy)) + static_cast<size_t>(cx1) * bpp;
                for (int32_t i = 0; i < nc; ++i)
                    for (int32_t c = 0; c < 3; ++c)
                        V[static_cast<size_t>(i) * 3 + c] += s[i * bpp + c];
            }
            for (int32_t i = 0; i < nc; ++i)
                for (int32_t c = 0; c < 3; ++c)
                    P[static_cast<size_t>(i + 1) * 3 + c] =
                        P[static_cast<size_t>(i) * 3 + c] + V[static_cast<size_t>(i) * 3 + c];
            const int64_t rowsLeft = ry2 - ry1; // rows without the own row
            const auto* src = static_cast<const uint8_t*>(Bitmap.GetScanLine(y));
            auto* dst = static_cast<uint8_t*>(out.GetScanLine(y - y1));
            for (int32_t x = x1; x < x2; ++x) {
                // Both ends are inclusive and count from cx1. Leaving out the own column makes b -
                // a the number of columns: inside the bitmap with hs = 1 that is 2 columns times 2
                // rows, the four diagonal neighbours.
                const int32_t a = std::max(0, x - hs) - cx1, b = std::min(W - 1, x + hs) - cx1;
                const int64_t count = static_cast<int64_t>(b - a) * rowsLeft;
                const uint8_t* p = src + static_cast<size_t>(x) * bpp;
                uint8_t* q = dst + static_cast<size_t>(x - x1) * bpp;
                for (int32_t c = 0; c < 3; ++c) {
                    // P[b + 1] - P[a] covers columns a to b whatever the window's width; the own
                    // column, still contained in it, is then taken off.
                    const int64_t sum = P[static_cast<size_t>(b + 1) * 3 + c] -
                                        P[static_cast<size_t>(a) * 3 + c] -
                                        V[static_cast<size_t>(x - cx1) * 3 + c];
                    const int64_t mean = count > 0 ? sum / count : 0;
                    // With a channel of 120, a mean of 100 and Intensity 5 the factor is 0.5 and
                    // the result 130.
                    const double v = p[c] + (p[c] - static_cast<double>(mean)) * factor;
                    q[c] = v <= 0 ? 0 : (v >= 255 ? 255 : static_cast<uint8_t>(v));
                }
                if (bpp == 4)
                    q[3] = p[3];
            }
            if (!B.Done())
                return;
        }
    });
    if (job.Stopped())
        return false;
    out.CopyRectTo(&Bitmap, 0, 0, x1, y1, x2 - x1, y2 - y1, false);
    return true;
}

} // namespace rs
