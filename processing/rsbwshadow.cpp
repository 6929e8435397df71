// Local thresholds, isolated-pixel removal and the alpha-channel shadows.
#include "rsbwshadow.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "rsblur.h"
#include "rsconvolve.h"
#include "rsprocpixel_p.h"
#include "rsrowengine.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

// Pixels are packed eight to a byte with the leftmost in the top bit: x = 10 is read from byte 1
// with mask 0x20. There is no bounds check, so callers keep x within the row.
inline bool GetBit(const uint8_t* Row, int32_t x) {
    return (Row[x >> 3] & (0x80 >> (x & 7))) != 0;
}
// Uses the same bit order as GetBit and leaves the other seven pixels of the byte alone. As it
// reads and rewrites a whole byte, two threads must not set pixels of the same row at once.
inline void PutBit(uint8_t* Row, int32_t x, bool v) {
    if (v)
        Row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    else
        Row[x >> 3] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
}

// The shadow's alpha in an area where the image itself is transparent.
inline uint8_t ShadowAlpha(int32_t s, double C) {
    // The divisor C runs from 1 (full strength) to 3, so the quotient fits a byte: s = 200 with C
    // = 3 gives 66. With C = 1 the value passes through without floating point.
    return C == 1.0 ? static_cast<uint8_t>(s) : static_cast<uint8_t>(std::trunc(s / C));
}

// Maps intensity linearly to a divisor, with values outside 0..100 clamped first: 0 gives 3, 50
// gives 2 and 100 gives 1. The result is never below 1, so ShadowAlpha can neither divide by zero
// nor brighten the shadow.
double IntensityDivisor(int32_t Intensity) {
    return 3.0 - (std::clamp(Intensity, 0, 100) / 100.0) * 2.0;
}

// Steps 5 and 6 of the soft shadow over the inclusive rectangle: A0 holds the image's own
// alpha (same size as the bitmap), Alpha the blurred and moved one, which is rewritten.
void ComposeShadow(TRSBitmap& Bitmap, TRSBitmap& A0, TRSBitmap& Alpha, int32_t x1, int32_t y1, int32_t x2,
                   int32_t y2, TRGB Shadow, double C) {
    // Colour pixels take the shadow's colour; bilevel ones are cleared (black) bit by bit.
    static const TRSPixelFormatSet composed{TRSPixelFormat::rs24RGB, TRSPixelFormat::rs1g};
    if (!procpixel::InFormats(Bitmap, composed))
        return;
    const TRSPixelLayout& L = procpixel::LayoutOf(Bitmap);
    const bool rgb = L.Kind != TRSPixelKind::rspkBilevel;
    const int32_t st = L.BytesPerPixel;
    // The shadow colour is stored by byte position within the pixel, so the loops below can treat
    // the three colour bytes alike whatever their order in the format.
    int32_t sh[3] = {};
    if (rgb) {
        sh[L.Blue] = Shadow.b;
        sh[L.Green] = Shadow.g;
        sh[L.Red] = Shadow.r;
    }
    for (int32_t y = y1; y <= y2; ++y) {
        auto* px = static_cast<uint8_t*>(Bitmap.GetScanLine(y));
        const auto* a0 = static_cast<const uint8_t*>(A0.GetScanLine(y));
        auto* s = static_cast<uint8_t*>(Alpha.GetScanLine(y));
        for (int32_t x = x1; x <= x2; ++x) {
            const int32_t a = a0[x], sv = s[x];
            // The image is transparent here and the shadow reaches it, so the old colour is
            // overwritten outright and the pixel's alpha becomes that of the shadow. This is the
            // one case in which the intensity divisor counts.
            if (a == 0 && sv != 0) {
                if (rgb) {
                    for (int c = 0; c < 3; ++c)
                        px[x * st + c] = static_cast<uint8_t>(sh[c]);
                } else {
                    PutBit(px, x, false);
                }
                s[x] = ShadowAlpha(sv, C);
            } else if (a > 0 && a < 255 && rgb) {
                // A half-transparent pixel lies over the shadow: its colour is first mixed towards
                // the shadow by K, then weighted back towards the original by its own opacity A.
                // The new alpha is the union of both coverages. With a = sv = 128, v = 100 and a
                // black shadow, t is 49, the colour becomes 74 and the alpha 191.
                const double A = a / 255.0, K = sv / 255.0;
                for (int c = 0; c < 3; ++c) {
                    const int32_t v = px[x * st + c];
                    const double t = std::trunc((1 - K) * v + K * sh[c]);
                    px[x * st + c] = static_cast<uint8_t>(std::trunc((1 - A) * t + A * v));
                }
                s[x] = static_cast<uint8_t>(std::trunc((A + (1 - A) * K) * 255));
            } else {
                // Opaque pixels hide the shadow and pixels it does not reach stay transparent, so
                // the image's own alpha goes back over the blurred value. Half-transparent bilevel
                // pixels come here too, since one bit cannot hold a mixed colour.
                s[x] = static_cast<uint8_t>(a);
            }
        }
    }
}

} // namespace

// Turns the bitmap into a bilevel one by comparing each grey level with a threshold taken from its
// own neighbourhood: mean, median, or the middle between darkest and lightest. The result is built
// in a separate bitmap and assigned at the very end, so a false answer (window below 2, empty
// image, failed conversion or allocation, or a stop) leaves Bitmap as it was.
bool LocalThresholdBitmap(TRSBitmap& Bitmap, int32_t WinSize, TRSThreshMode Mode, int32_t Offset,
                          const TRSRowProgress& Progress) {
    if (WinSize < 2 || Bitmap.IsEmpty())
        return false;
    const int32_t W = Bitmap.Width(), H = Bitmap.Height();
    TRSBitmap gray;
    gray.Assign(&Bitmap);
    if (!procpixel::ConvertInto(gray, procpixel::Grey8Formats()) || gray.Width() != W || gray.Height() != H)
        return false;
    // The grey levels in one block: windows read rows far from the one being written,
    // which a file-backed bitmap does not keep mapped together.
    std::vector<uint8_t> grey(static_cast<size_t>(W) * H);
    for (int32_t y = 0; y < H; ++y) {
        const auto* g = static_cast<const uint8_t*>(gray.GetScanLine(y));
        std::copy(g, g + W, grey.begin() + static_cast<ptrdiff_t>(y) * W);
    }
    gray.FreeImage(true);
    auto greyRow = [&](int32_t y) { return grey.data() + static_cast<size_t>(y) * W; };
    TRSBitmap dst;
    if (!dst.Allocate(W, H, TRSPixelFormat::rs1g))
        return false;
    const int32_t half = WinSize / 2;
    // Summed-area table for the mean: the same sums as adding the window up each time.
    std::vector<int64_t> sat;
    if (Mode == TRSThreshMode::rstMean) {
        // The table has an extra row and column of zeros at the top and left, so windows touching
        // those edges need no special case. Entry (x + 1, y + 1) holds the sum of all levels from
        // the corner up to and including (x, y).
        sat.assign(static_cast<size_t>(W + 1) * (H + 1), 0);
        for (int32_t y = 0; y < H; ++y) {
            const uint8_t* g = greyRow(y);
            int64_t run = 0;
            for (int32_t x = 0; x < W; ++x) {
                run += g[x];
                // The running sum of this row plus the entry above gives the rectangle sum, so the
                // rows have to be filled from top to bottom.
                sat[static_cast<size_t>(y + 1) * (W + 1) + x + 1] =
                    sat[static_cast<size_t>(y) * (W + 1) + x + 1] + run;
            }
        }
    }
    TRSRowJob job(0, H, W);
    job.Writes(&dst);
    if (Progress)
        job.Progress([&](int32_t Done) { return Progress(Done); });
    job.ForEachRow([&](int32_t y) {
        // A window covers 2 * half pixels and reaches one further down and right than up and left:
        // WinSize 4 or 5 gives y - 1 to y + 2. At the borders it is cut off rather than padded, so
        // the pixel count must be worked out for each position.
        const int32_t ry1 = std::max(0, y - half + 1), ry2 = std::min(H - 1, y + half);
        const uint8_t* g = greyRow(y);
        auto* out = static_cast<uint8_t*>(dst.GetScanLine(y));
        std::vector<uint8_t> buf;
        std::vector<const uint8_t*> rows;
        for (int32_t yy = ry1; yy <= ry2; ++yy)
            rows.push_back(greyRow(yy));
        for (int32_t x = 0; x < W; ++x) {
            const int32_t rx1 = std::max(0, x - half + 1), rx2 = std::min(W - 1, x + half);
            const int64_t count = static_cast<int64_t>(rx2 - rx1 + 1) * (ry2 - ry1 + 1);
            int32_t T = 0;
            if (Mode == TRSThreshMode::rstMean) {
                auto at = [&](int32_t xx, int32_t yy) { return sat[static_cast<size_t>(yy) * (W + 1) + xx]; };
                // Four lookups give the window's sum whatever its size: everything up to the lower
                // right corner, less the parts to the left and above, plus the corner that was
                // subtracted twice.
                const int64_t sum = at(rx2 + 1, ry2 + 1) - at(rx1, ry2 + 1) - at(rx2 + 1, ry1) + at(rx1, ry1);
                T = static_cast<int32_t>(sum / count) - Offset;
            } else if (Mode == TRSThreshMode::rstMedian) {
                buf.clear();
                for (const uint8_t* r : rows)
                    buf.insert(buf.end(), r + rx1, r + rx2 + 1);
                // For an even number of pixels this is the upper of the two middle levels: the
                // sorted levels 10, 20, 30, 40 give 30. A partial sort is enough, because just
                // this one position has to be right.
                auto mid = buf.begin() + static_cast<ptrdiff_t>(count / 2);
                std::nth_element(buf.begin(), mid, buf.end());
                T = *mid - Offset;
            } else {
                int32_t mn = 255, mx = 0;
                for (const uint8_t* r : rows)
                    for (int32_t xx = rx1; xx <= rx2; ++xx) {
                        mn = std::min<int32_t>(mn, r[xx]);
                        mx = std::max<int32_t>(mx, r[xx]);
                    }
                T = ((mn + mx) >> 1) - Offset;
            }
            // A level equal to the threshold counts as ON. A larger Offset lowers T and so sets
            // more pixels; T may leave 0..255, and then the whole range falls on one side.
            PutBit(out, x, g[x] >= T);
        }
    });
    if (job.Stopped())
        return false;
    Bitmap.AssignImage(&dst);
    return true;
}

// Room for the shadow on both sides together: twice the larger offset plus five radii. Offsets 3
// and -5 with radius 3 give 10 + 15 = 25. A radius that is not finite counts as 0, and the result
// is kept within 1..2^20, so even extreme offsets cannot overflow.
int32_t SoftShadowMargin(int32_t OffsetX, int32_t OffsetY, double Radius) {
    const int64_t off = std::max(std::llabs(OffsetX), std::llabs(OffsetY));
    const double r = std::isfinite(Radius) ? std::clamp(Radius, 0.0, 1e6) : 0.0;
    const int64_t m = off * 2 + static_cast<int64_t>(std::trunc(r * 5));
    return static_cast<int32_t>(std::clamp<int64_t>(m, 1, 1 << 20));
}

// Adds a drop shadow by way of the alpha channel: a copy of the original alpha is kept, the
// channel itself is blurred and moved to form the shadow, and ComposeShadow then merges the two
// and writes the final alpha back.
void SoftShadowBitmap(TRSBitmap& Bitmap, int32_t OffsetX, int32_t OffsetY, TObject* Sender,
                      const TRSProgressEvent& OnProgress, int32_t BGAlphaThreshold, TColor Color,
                      bool AdaptSize, int32_t Intensity, double Radius) {
    if (Bitmap.IsEmpty())
        return;
    Bitmap.AlphaChannel()->SetFull(false);
    if (AdaptSize) {
        // The margin is the total for both sides. The image is centred in the larger area, so
        // about half of it lies on each side.
        const int32_t m = SoftShadowMargin(OffsetX, OffsetY, Radius);
        Bitmap.Resize(Bitmap.Width() + m, Bitmap.Height() + m, 0, 0, TRSHAlign::rshCenter,
                      TRSVAlign::rsvCenter);
    }
    TRSBitmap* alpha = Bitmap.AlphaChannel();
    alpha->SetFull(false);
    const int32_t W = alpha->Width(), H = alpha->Height();
    TRSBitmap a0;
    // The copy has to be taken before the blur, because the channel is then overwritten with the
    // shadow and ComposeShadow still needs the image's own opacity.
    a0.Assign(alpha);
    // Alpha below the threshold is treated as fully transparent, so such pixels take the shadow's
    // colour instead of being mixed with it. With a threshold of 10, alpha 9 becomes 0 and 10
    // stays. The shadow itself is still made from the unaltered alpha.
    if (BGAlphaThreshold >= 1)
        for (int32_t y = 0; y < H; ++y) {
            auto* r = static_cast<uint8_t*>(a0.GetScanLine(y));
            for (int32_t x = 0; x < W; ++x)
                if (r[x] < BGAlphaThreshold)
                    r[x] = 0;
        }
    BlurBitmap(*alpha, Sender, OnProgress, Radius);
    if (OffsetX != 0 || OffsetY != 0)
        alpha->MoveRegion(0, 0, W - 1, H - 1, OffsetX, OffsetY, 0, true);
    ComposeShadow(Bitmap, a0, *alpha, 0, 0, W - 1, H - 1, ColorToTRGB(Color), IntensityDivisor(Intensity));
    Bitmap.Changed();
}

// Darkens or tints the image inwards from its transparent surroundings. The alpha is copied into a
// larger buffer with a zero border, blurred and moved; the lower the result at a pixel, the more
// of the shadow's colour it takes. The image's size stays the same.
void InnerShadowBitmap(TRSBitmap& Bitmap, int32_t OffsetX, int32_t OffsetY, TObject* Sender,
                       const TRSProgressEvent& OnProgress, TColor Color, double Radius) {
    if (Bitmap.IsEmpty())
        return;
    TRSBitmap* alpha = Bitmap.AlphaChannel();
    alpha->SetFull(false);
    const int32_t W = Bitmap.Width(), H = Bitmap.Height();
    const int32_t m = SoftShadowMargin(OffsetX, OffsetY, Radius);
    TRSBitmap s;
    if (!s.Allocate(W + m, H + m, TRSPixelFormat::rs8g))
        return;
    // The zero border stands for transparency outside the image. Without it the blur would have
    // nothing to pull the alpha down along the edges of a fully opaque image, and no shadow would
    // appear there.
    s.FillRect(0, 0, W + m - 1, H + m - 1, 0);
    const int32_t h = m / 2;
    alpha->CopyRectTo(&s, 0, 0, h, h, W, H, false);
    BlurBitmap(s, Sender, OnProgress, Radius);
    if (OffsetX != 0 || OffsetY != 0)
        s.MoveRegion(0, 0, W + m - 1, H + m - 1, OffsetX, OffsetY, 0, true);
    // Only colour pixels are tinted; the alpha channel of the others is changed all the same.
    static const TRSPixelFormatSet tinted{TRSPixelFormat::rs24RGB};
    if (!procpixel::InFormats(Bitmap, tinted))
        return;
    const TRSPixelLayout& L = procpixel::LayoutOf(Bitmap);
    const TRGB sc = ColorToTRGB(Color);
    int32_t sh[3] = {};
    sh[L.Blue] = sc.b;
    sh[L.Green] = sc.g;
    sh[L.Red] = sc.r;
    const int32_t st = L.BytesPerPixel;
    TRSRowJob job(0, H, W);
    job.Updates(&Bitmap).Reads(&s);
    job.ForEachRow([&](int32_t y) {
        auto* px = static_cast<uint8_t*>(Bitmap.GetScanLine(y));
        // The image starts at (h, h) in the enlarged buffer, so both the row and the column are
        // shifted to line up with the bitmap's pixels.
        const auto* sr = static_cast<const uint8_t*>(s.GetScanLine(y + h)) + h;
        for (int32_t x = 0; x < W; ++x) {
            const int32_t k = 255 - sr[x];
            for (int c = 0; c < 3; ++c) {
                const int32_t v = px[x * st + c];
                // floor, not truncation: the difference may be negative.
                const int32_t d = (sh[c] - v) * k;
                // With v = 200, shadow 0 and k = 1 the step is -200 / 256, which becomes -1 and
                // gives 199. As k is at most 255 but the divisor is 256, brightening stops just
                // short: 0 towards 255 ends at 254. The result stays between v and the shadow's
                // value, so it fits a byte.
                px[x * st + c] = static_cast<uint8_t>(v + (d >= 0 ? d / 256 : -((-d + 255) / 256)));
            }
        }
    });
    Bitmap.Changed();
}

// The drop shadow for part of an image, with x2 and y2 inclusive and no resizing. A radius of
// exactly 0 selects a preset filter instead of the blur, and the margins are then worked out as
// for radius 2.
void SoftShadowRect(TRSBitmap& Bitmap, int32_t OffsetX, int32_t OffsetY, int32_t x1, int32_t y1, int32_t x2,
                    int32_t y2, int32_t Intensity, TColor Color, double Radius) {
    if (Bitmap.IsEmpty() || x2 < x1 || y2 < y1)
        return;
    const bool box = Radius == 0;
    if (box)
        Radius = 2.0;
    TRSBitmap* alpha = Bitmap.AlphaChannel();
    alpha->SetFull(false);
    const int32_t W = alpha->Width(), H = alpha->Height();
    const int32_t m = SoftShadowMargin(OffsetX, OffsetY, Radius), h = m / 2;
    // Grows the rectangle by d on each side and cuts it to the image, in 64 bits so that extreme
    // coordinates do not wrap. Answers false when nothing is left, as for a rectangle wholly
    // outside the image.
    auto clampRect = [&](int32_t d, int32_t& a1, int32_t& b1, int32_t& a2, int32_t& b2) {
        a1 = static_cast<int32_t>(std::max<int64_t>(0, static_cast<int64_t>(x1) - d));
        b1 = static_cast<int32_t>(std::max<int64_t>(0, static_cast<int64_t>(y1) - d));
        a2 = static_cast<int32_t>(std::min<int64_t>(W - 1, static_cast<int64_t>(x2) + d));
        b2 = static_cast<int32_t>(std::min<int64_t>(H - 1, static_cast<int64_t>(y2) + d));
        return a2 >= a1 && b2 >= b1;
    };
    int32_t bx1, by1, bx2, by2, cx1, cy1, cx2, cy2;
    // The blur works within h of the rectangle, composing within m. The offset is at most about
    // half of m, so the moved area still lies inside the composed one; otherwise raw shadow values
    // would stay behind in the alpha channel. Offsets of 3 with radius 2 give m = 16 and h = 8.
    if (!clampRect(h, bx1, by1, bx2, by2) || !clampRect(m, cx1, cy1, cx2, cy2))
        return;
    TRSBitmap a0;
    a0.Assign(alpha);
    if (box)
        ApplyGraphFilter8(*alpha, GetPresetFilter(1), bx1, by1, bx2 + 1, by2 + 1);
    else
        BlurGrayRect(*alpha, bx1, by1, bx2, by2, Radius);
    if (OffsetX != 0 || OffsetY != 0)
        alpha->MoveRegion(bx1, by1, bx2, by2, bx1 + OffsetX, by1 + OffsetY, 0, true);
    ComposeShadow(Bitmap, a0, *alpha, cx1, cy1, cx2, cy2, ColorToTRGB(Color), IntensityDivisor(Intensity));
    Bitmap.Changed();
}

// Flips connected groups of NoiseColor pixels that have at most PixelsCount members. The rectangle
// (x2, y2 exclusive) limits where a group may be found, not how far it extends: its pixels outside
// are counted and flipped as well. False means an unsupported format or a stop; an empty bitmap or
// a count of 0 answers true unchanged.
bool RemoveIsolatedPixelsBitmap(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                bool NoiseColor, int32_t PixelsCount, bool CheckDiagonals,
                                const TRSRowProgress& Progress) {
    const bool taken =
        procpixel::InFormats(Bitmap, procpixel::OpFormats(TRSProcOperation::RemoveIsolatedPixels));
    if (!taken || Bitmap.IsEmpty() || PixelsCount <= 0)
        return taken;
    const int32_t W = Bitmap.Width(), H = Bitmap.Height();
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, W);
    y2 = std::min(y2, H);
    // The bits in one block (regions reach rows far apart), written back at the end.
    const size_t rowLen = (static_cast<size_t>(W) + 7) / 8;
    std::vector<uint8_t> bits(rowLen * H);
    std::vector<uint8_t*> rows(static_cast<size_t>(H));
    for (int32_t y = 0; y < H; ++y) {
        rows[static_cast<size_t>(y)] = bits.data() + rowLen * y;
        const auto* src = static_cast<const uint8_t*>(Bitmap.GetScanLine(y));
        std::copy(src, src + rowLen, rows[static_cast<size_t>(y)]);
    }
    auto writeBack = [&] {
        for (int32_t y = 0; y < H; ++y) {
            auto* dst = static_cast<uint8_t*>(Bitmap.GetScanLine(y));
            std::copy(rows[static_cast<size_t>(y)], rows[static_cast<size_t>(y)] + rowLen, dst);
        }
    };
    std::vector<uint8_t> visited(static_cast<size_t>(W) * H, 0);
    std::vector<TPoint> region, stack;
    // Up-left, up, up-right, right, down-right, down, down-left, left.
    static const int8_t dx[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
    static const int8_t dy[8] = {-1, -1, -1, 0, 1, 1, 1, 0};
    // One pixel more than allowed proves a group too large, so the search ends there. This bounds
    // the work for each starting pixel even on large solid areas.
    const size_t limit = static_cast<size_t>(PixelsCount) + 1;
    for (int32_t y = y1; y < y2; ++y) {
        for (int32_t x = x1; x < x2; ++x) {
            if (GetBit(rows[static_cast<size_t>(y)], x) != NoiseColor)
                continue;
            region.clear();
            stack.clear();
            stack.push_back(TPoint{x, y});
            // Pixels are marked when pushed, not when popped, so that none gets onto the stack
            // twice and is counted double.
            visited[static_cast<size_t>(y) * W + x] = 1;
            while (!stack.empty() && region.size() < limit) {
                const TPoint p = stack.back();
                stack.pop_back();
                region.push_back(p);
                for (int d = 0; d < 8; ++d) {
                    if (!CheckDiagonals && dx[d] != 0 && dy[d] != 0)
                        continue;
                    const int32_t nx = p.X + dx[d], ny = p.Y + dy[d];
                    if (nx < 0 || ny < 0 || nx >= W || ny >= H)
                        continue;
                    uint8_t& v = visited[static_cast<size_t>(ny) * W + nx];
                    if (v || GetBit(rows[static_cast<size_t>(ny)], nx) != NoiseColor)
                        continue;
                    v = 1;
                    stack.push_back(TPoint{nx, ny});
                }
            }
            // An empty stack shows that the whole group was seen. With PixelsCount 2, a group of
            // three stops the search at its third pixel and is kept.
            const bool small = region.size() <= static_cast<size_t>(PixelsCount) && stack.empty();
            for (const TPoint& p : region) {
                // The marks are taken back for the next starting pixel, both here and for pixels
                // still on the stack. If marks of a large group stayed, a later start inside it
                // would find its neighbours used up, see a small group and flip part of the area.
                visited[static_cast<size_t>(p.Y) * W + p.X] = 0;
                if (small)
                    PutBit(rows[static_cast<size_t>(p.Y)], p.X, !NoiseColor);
            }
            for (const TPoint& p : stack)
                visited[static_cast<size_t>(p.Y) * W + p.X] = 0;
        }
        if (Progress && !Progress(y - y1 + 1)) {
            // Groups removed before the stop are kept in the bitmap, although the answer is false.
            writeBack();
            return false;
        }
    }
    writeBack();
    return true;
}

} // namespace rs

namespace rs {

namespace {

// Decision tables of one window size: Fill[kind][pattern], kind 0 an OFF fill, 1 an ON fill;
// bit i of the pattern is perimeter pixel i (clockwise from the top-left corner) being ON.
struct TKFillTables {
    int32_t w = 0;
    std::vector<uint8_t> Fill[2];
};

// Precomputes the fill decision for every perimeter pattern, so the passes need one lookup per
// window. The perimeter has 4 * (w - 1) pixels: 8 for w = 3 (256 patterns), 20 for w = 6 (about a
// million), so each step in w multiplies the table by 16.
TKFillTables BuildKFillTables(int32_t w, bool ConnectivityCheck, bool StrictOff) {
    TKFillTables t;
    t.w = w;
    const int32_t d = 4 * (w - 1);
    const uint32_t size = 1u << d;
    t.Fill[0].assign(size, 0);
    t.Fill[1].assign(size, 0);
    const int32_t corners[4] = {0, w - 1, 2 * (w - 1), 3 * (w - 1)};
    auto isCorner = [&](int32_t i) { return i % (w - 1) == 0; };
    for (uint32_t pat = 0; pat < size; ++pat) {
        // The index wraps round the perimeter, so the neighbour before corner 0 is the last pixel.
        auto on = [&](int32_t i) { return ((pat >> ((i + d) % d)) & 1u) != 0; };
        const int32_t nOn = __builtin_popcount(pat);
        // OFF-to-ON steps round the non-corner pixels, plus lone ON corners.
        int32_t c = 0, prev = -1, first = -1;
        for (int32_t i = 0; i < d; ++i) {
            if (isCorner(i))
                continue;
            if (first < 0)
                first = i;
            if (prev >= 0 && !on(prev) && on(i))
                ++c;
            prev = i;
        }
        if (prev >= 0 && prev != first && !on(prev) && on(first))
            ++c;
        int32_t r = 0;
        for (int32_t k : corners)
            if (on(k)) {
                ++r;
                if (!on(k - 1) && !on(k + 1))
                    ++c;
            }
        const bool connected = !ConnectivityCheck || c <= 1;
        for (int kind = 0; kind < 2; ++kind) {
            // Counts the perimeter pixels that already have the fill's colour. More than 3w - 4
            // are enough; exactly 3w - 4 also need two ON corners. For w = 3 that means six or
            // more, or five with two ON corners. StrictOff changes just the first of these tests,
            // and for OFF fills alone.
            const int32_t n = kind == 1 ? nOn : d - nOn;
            const bool many = kind == 0 && StrictOff ? n == d : n > 3 * w - 4;
            t.Fill[kind][pat] = connected && (many || (n == 3 * w - 4 && r == 2)) ? 1 : 0;
        }
    }
    return t;
}

// Flips whole bytes, which inverts eight pixels of a bilevel row or turns a grey level v into 255
// - v. A second call restores the pixels, which the noise filter relies on. Unused bits in the
// last byte are flipped along.
void InvertBitmap(TRSBitmap& B) {
    const int32_t n = (B.Width() * B.BitCount() + 7) / 8;
    for (int32_t y = 0; y < B.Height(); ++y) {
        auto* p = static_cast<uint8_t*>(B.GetScanLine(y));
        for (int32_t i = 0; i < n; ++i)
            p[i] = static_cast<uint8_t>(~p[i]);
    }
}

} // namespace

// Repeatedly fills small ON or OFF cores whose surroundings mostly have the other colour, until
// nothing changes or MaxPasses is reached. Takes rs1g and rs8g with MaxWindow 3..6 and answers
// false for anything else; a pass count of 0 or less is a success without changes.
bool RemoveNoiseBitmap(TRSBitmap& Bitmap, bool ConnectivityCheck, bool StrictOff, bool Invert,
                       int32_t MaxWindow, int32_t MaxPasses) {
    const TRSPixelFormat pf = Bitmap.PixelFormat();
    if ((pf != TRSPixelFormat::rs1g && pf != TRSPixelFormat::rs8g) || Bitmap.IsEmpty() || MaxWindow < 3 ||
        MaxWindow > 6)
        return false;
    if (MaxPasses <= 0)
        return true;
    if (Invert)
        InvertBitmap(Bitmap);
    const int32_t W = Bitmap.Width(), H = Bitmap.Height();
    // The outermost pixels are not loaded and so count as OFF for the windows touching them. They
    // are not written back either, so the bitmap keeps its own border. Images under 3 pixels in
    // either direction have no inner pixels to filter.
    std::vector<uint8_t> img(static_cast<size_t>(W) * H, 0);
    for (int32_t y = 1; y < H - 1; ++y) {
        const auto* row = static_cast<const uint8_t*>(Bitmap.GetScanLine(y));
        for (int32_t x = 1; x < W - 1; ++x) {
            const bool v = pf == TRSPixelFormat::rs1g ? GetBit(row, x) : row[x] >= 129;
            img[static_cast<size_t>(y) * W + x] = v ? 255 : 0;
        }
    }
    std::vector<TKFillTables> tables;
    for (int32_t w = 3; w <= MaxWindow; ++w)
        tables.push_back(BuildKFillTables(w, ConnectivityCheck, StrictOff));
    // Values up to offMark are OFF and values from onMark are ON. Filled pixels get the current
    // mark instead of 0 or 255, which keeps them on the right side of both limits as these move.
    int32_t offMark = 1, onMark = 254;
    auto at = [&](int32_t x, int32_t y) -> uint8_t& { return img[static_cast<size_t>(y) * W + x]; };
    // Core of window s around (x, y): columns x + lo .. x + lo + s - 3 (rows alike).
    auto lo = [](int32_t s) { return -((s - 3) / 2); };
    // One pass over the inner pixels, in place: a fill is seen at once by the windows that follow,
    // so the scan order affects the result. Answers the number of pixels filled.
    auto onePass = [&](bool fillOn) {
        const uint8_t fillValue = static_cast<uint8_t>(fillOn ? onMark : offMark);
        auto replaced = [&](uint8_t v) { return fillOn ? v <= offMark : v >= onMark; };
        auto isOn = [&](uint8_t v) { return v >= onMark; };
        int64_t filled = 0;
        for (int32_t y = 1; y < H - 1; ++y)
            for (int32_t x = 1; x < W - 1; ++x) {
                if (!replaced(at(x, y)))
                    continue;
                int32_t best = 0;
                for (int32_t s = MaxWindow; s >= 3 && best == 0; --s) {
                    const int32_t c1x = x + lo(s), c1y = y + lo(s), c2x = c1x + s - 3, c2y = c1y + s - 3;
                    // The core must stay off the outermost pixels, so that the perimeter around it
                    // still lies inside the image.
                    if (c1x < 1 || c1y < 1 || c2x > W - 2 || c2y > H - 2)
                        continue;
                    bool all = true;
                    for (int32_t yy = c1y; yy <= c2y && all; ++yy)
                        for (int32_t xx = c1x; xx <= c2x && all; ++xx)
                            all = replaced(at(xx, yy));
                    if (all)
                        best = s;
                }
                if (best == 0)
                    continue;
                // Tries the largest uniform core and then the next smaller size, down to 3. The
                // smaller one needs no new test because its core lies inside the larger; the first
                // pattern that permits a fill ends the search.
                for (int32_t s = best; s >= std::max(3, best - 1); --s) {
                    const int32_t wx1 = x + lo(s) - 1, wy1 = y + lo(s) - 1, wx2 = wx1 + s - 1,
                                  wy2 = wy1 + s - 1;
                    uint32_t pat = 0;
                    int32_t i = 0;
                    // Collects the perimeter clockwise from the top left corner. The order must
                    // match the bit numbering of BuildKFillTables; for size 3 the four loops add
                    // 3, 2, 2 and 1 pixels, eight in all, with each corner taken once.
                    auto add = [&](int32_t px, int32_t py) {
                        if (isOn(at(px, py)))
                            pat |= 1u << i;
                        ++i;
                    };
                    for (int32_t k = 0; k < s; ++k)
                        add(wx1 + k, wy1);
                    for (int32_t k = 1; k < s; ++k)
                        add(wx2, wy1 + k);
                    for (int32_t k = 1; k < s; ++k)
                        add(wx2 - k, wy2);
                    for (int32_t k = 1; k < s - 1; ++k)
                        add(wx1, wy2 - k);
                    if (tables[static_cast<size_t>(s - 3)].Fill[fillOn ? 1 : 0][pat]) {
                        for (int32_t yy = wy1 + 1; yy < wy2; ++yy)
                            for (int32_t xx = wx1 + 1; xx < wx2; ++xx)
                                if (replaced(at(xx, yy))) {
                                    at(xx, yy) = fillValue;
                                    ++filled;
                                }
                        break;
                    }
                }
            }
        if (fillOn)
            ++offMark;
        else
            --onMark;
        return filled;
    };
    std::vector<int64_t> changed;
    bool fillOn = false;
    // The marks close in by one per pass; they must not meet.
    const int32_t passes = std::min(MaxPasses, 250);
    while (static_cast<int32_t>(changed.size()) < passes) {
        changed.push_back(onePass(fillOn));
        const size_t n = changed.size();
        // Two passes in a row without a fill end the work early.
        if (n >= 2 && changed[n - 1] == 0 && changed[n - 2] == 0)
            break;
        if (n == 1)
            fillOn = true;
        else if (changed[n - 2] != 0)
            fillOn = !fillOn;
    }
    for (int32_t y = 1; y < H - 1; ++y) {
        auto* row = static_cast<uint8_t*>(Bitmap.GetScanLine(y));
        for (int32_t x = 1; x < W - 1; ++x) {
            const uint8_t v = at(x, y);
            if (v > offMark && v < onMark)
                continue;
            // The marks are reduced to plain OFF and ON again. The inner pixels of an rs8g bitmap
            // therefore come out as 0 or 255 even where nothing was filled.
            const bool on = v >= onMark;
            if (pf == TRSPixelFormat::rs1g)
                PutBit(row, x, on);
            else
                row[x] = on ? 255 : 0;
        }
    }
    if (Invert)
        InvertBitmap(Bitmap);
    Bitmap.Changed();
    return true;
}

} // namespace rs
