// The pixel cipher and the pencil sketch.
#include "rseffects.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "random.h"
#include "rsdrawhelpers.h"
#include "rsgeometry.h"
#include "rsmath.h"
#include "rsprocpixel_p.h"
#include "rsrandom.h"
#include "rsxbitmaps.h"

namespace rs {

// ---------------------------------------------------------------------------
// Pixel cipher

namespace {

using namespace procpixel;

// Both directions step their round sum by this constant modulo 2^32, so a change here makes
// bitmaps enciphered earlier undecipherable.
constexpr uint32_t kDelta = 0x9E3779B9u;

// Enciphering adds this value to the other half and deciphering subtracts the same value, so the
// function itself need not be invertible. All arithmetic is unsigned and wraps modulo 2^32.
inline uint32_t Mix(uint32_t v, uint32_t ka, uint32_t kb, uint32_t sum) {
    return (((((v << 4) + ka) ^ v) + sum) ^ (v >> 5)) + kb;
}

// Assembling the word byte by byte makes the result independent of the host's byte order and of
// the alignment of p. The casts come before the shifts so that a high top byte is not shifted into
// the sign bit of an int.
inline uint32_t LoadLE(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void StoreLE(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

} // namespace

// Each step is h = h * factor + byte, wrapping modulo 2^32. For "AB" the first word is 65 * 8199 +
// 66 = 533001 = 0x00082209, stored as the bytes 09 22 08 00. A text of one character gives four
// equal words.
TRSPasskey PasskeyFromString(const std::string& S) {
    uint32_t h0 = 0, h1 = 0, h2 = 0, h3 = 0;
    for (const char c : S) {
        // Going through uint8_t keeps bytes above 127 positive. Where char is signed, a direct
        // conversion would add a sign-extended value and change the key.
        const uint32_t b = static_cast<uint8_t>(c);
        h0 = h0 * 8199u + b;
        h1 = h1 * 16399u + b;
        h2 = h2 * 32799u + b;
        h3 = h3 * 65599u + b;
    }
    TRSPasskey k{};
    StoreLE(k.data(), h0);
    StoreLE(k.data() + 4, h1);
    StoreLE(k.data() + 8, h2);
    StoreLE(k.data() + 12, h3);
    return k;
}

// A Feistel-like scheme: each half changes by a function of the other. R is mixed from the L just
// updated, so the two lines inside the loop cannot be swapped.
void EncipherBlock(uint32_t& L, uint32_t& R, const uint32_t Key[4]) {
    uint32_t sum = 0;
    for (int i = 0; i < 32; ++i) {
        sum += kDelta;
        L += Mix(R, Key[0], Key[1], sum);
        R += Mix(L, Key[2], Key[3], sum);
    }
}

// Runs the rounds of EncipherBlock backwards with the same key words.
void DecipherBlock(uint32_t& L, uint32_t& R, const uint32_t Key[4]) {
    // The sum that enciphering reaches after 32 additions, wrapped to 0xC6EF3720.
    uint32_t sum = kDelta * 32u;
    for (int i = 0; i < 32; ++i) {
        // R goes first because enciphering changed it last, from the L that is still at hand. Only
        // then is the old R available to undo L, and the sum steps down after both have used it.
        R -= Mix(L, Key[2], Key[3], sum);
        L -= Mix(R, Key[0], Key[1], sum);
        sum -= kDelta;
    }
}

// Works in place, so a stop by Progress leaves the rows done so far converted and the rest as they
// were. With PerBlockKeys, deciphering needs the same bitmap size and format as enciphering, since
// the key stream is consumed block by block from the first row.
void CipherBitmap(TRSBitmap& B, const TRSPasskey& Key, bool PerBlockKeys, bool Decrypt,
                  const TRSRowProgress& Progress) {
    if (B.IsEmpty())
        return;
    const uint32_t k[4] = {LoadLE(Key.data()), LoadLE(Key.data() + 4), LoadLE(Key.data() + 8),
                           LoadLE(Key.data() + 12)};
    TRSRandomGenerator gen(k[0], k[1], k[2], k[3]);
    // For example, 5 pixels of 24 bits use 15 bytes: one full block and a tail of 7.
    const int64_t used = CalcRowLength(B.Width(), B.BitCount(), 8);
    for (int32_t y = 0; y < B.Height(); ++y) {
        auto* row = static_cast<uint8_t*>(B.GetScanLine(y));
        int64_t i = 0;
        for (; i + 8 <= used; i += 8) {
            // Starts again from the fixed key for each block. The four words are drawn in the same
            // order in both directions, which keeps deciphering in step with enciphering.
            uint32_t bk[4] = {k[0], k[1], k[2], k[3]};
            if (PerBlockKeys)
                for (uint32_t& w : bk)
                    w = gen.NextDWORD();
            uint32_t L = LoadLE(row + i), R = LoadLE(row + i + 4);
            if (Decrypt)
                DecipherBlock(L, R, bk);
            else
                EncipherBlock(L, R, bk);
            StoreLE(row + i, L);
            StoreLE(row + i + 4, R);
        }
        // The block loop leaves i at the start of the tail, so j stays below 8 and inside the 16
        // key bytes. XOR undoes itself, hence no test of Decrypt, and the tail uses the fixed key
        // even with PerBlockKeys.
        for (int64_t j = 0; i + j < used; ++j)
            row[i + j] ^= Key[static_cast<size_t>(j)];
        if (Progress && !Progress(y + 1))
            return;
    }
}

// ---------------------------------------------------------------------------
// Round corners

void RoundImageBitmap(TRSBitmap& B, int32_t RoundWidth, int32_t RoundHeight) {
    const int32_t w = B.Width(), h = B.Height();
    // Tested before the alpha channel is requested, so a call with nothing to do does not create
    // one.
    if (B.IsEmpty() || RoundWidth <= 0 || RoundHeight <= 0)
        return;
    TRSBitmap& A = *B.AlphaChannel();
    // Added in 64 bits, as two large radii could overflow int32_t. The cap then ties the curve's
    // point count to the image size: 20 x 10 on a 100 x 80 image gives 30, while huge radii give
    // 184.
    const int64_t n64 = static_cast<int64_t>(RoundWidth) + RoundHeight;
    const auto n = static_cast<int32_t>(std::min<int64_t>(n64, int64_t(w) + h + 4));
    // Clears columns k0..k1 (and their mirrors) of rows j0..j1, all inclusive and in range.
    auto clear = [&](int32_t k0, int32_t k1, int32_t j0, int32_t j1) {
        // The limits let callers pass points that lie outside the image, as happens when the radii
        // exceed it. An empty range after limiting clears nothing.
        k0 = std::max(k0, 0);
        j0 = std::max(j0, 0);
        k1 = std::min(k1, w - 1);
        j1 = std::min(j1, h - 1);
        for (int32_t j = j0; j <= j1; ++j) {
            auto* row = static_cast<uint8_t*>(A.GetScanLine(j));
            for (int32_t k = k0; k <= k1; ++k) {
                row[k] = 0;
                row[w - 1 - k] = 0;
            }
        }
    };
    // Each curve point clears the rectangle between the top left corner and itself, and the union
    // of these rectangles is the area outside the curve. The mirrored columns in clear handle the
    // top right corner in the same pass.
    for (const TPoint& pt : BezierCurvePoints(TPoint{0, RoundHeight}, TPoint{0, 0}, TPoint{RoundWidth, 0},
                                              TPoint{RoundWidth, 0}, n))
        clear(0, std::min(pt.X, w - 1), 0, std::min(pt.Y, h - 1));
    // The same for the bottom right corner, mirrored to the bottom left. Here the coordinates run
    // up to w and h, so 1 is taken off: with w = 100 a point at X = 100 starts at column 99,
    // mirrored to column 0.
    for (const TPoint& pt : BezierCurvePoints(TPoint{w, h - RoundHeight}, TPoint{w, h},
                                              TPoint{w - RoundWidth, h}, TPoint{w - RoundWidth, h}, n))
        clear(std::max(pt.X, 1) - 1, w - 1, std::max(pt.Y, 1) - 1, h - 1);
    // The flag is worked out from the actual bytes, since the alpha may have held transparent
    // pixels before. The scan ends at the first row with a value other than 255.
    bool full = true;
    for (int32_t j = 0; j < h && full; ++j) {
        const auto* row = static_cast<const uint8_t*>(A.GetScanLine(j));
        full = std::all_of(row, row + w, [](uint8_t v) { return v == 255; });
    }
    A.SetFull(full);
}

// ---------------------------------------------------------------------------
// Reflection

bool ReflectionBitmap(TRSBitmap& B, int32_t minAlpha, int32_t maxAlpha, int32_t percentage,
                      const TRSRowProgress& Progress) {
    if (!InFormats(B, OpFormats(TRSProcOperation::Reflection)) || B.IsEmpty())
        return false;
    const int32_t w = B.Width(), h = B.Height();
    const size_t rowBytes = static_cast<size_t>(w) * LayoutOf(B).BytesPerPixel;
    // Keeps 2 * h within int32_t. It stands before the first touch of the alpha channel, so
    // nothing has to be undone here.
    if (h > INT32_MAX / 2)
        return false;
    // Must be read before AlphaChannel(), which creates a missing channel; restore needs to know
    // whether the channel was there at the start.
    const bool hadAlpha = B.HasAlphaChannel();
    TRSBitmap* alpha0 = B.AlphaChannel();
    const bool wasFull = alpha0 != nullptr && alpha0->Full();
    // The upper half is never written, so cutting the lower half off gives B back.
    auto restore = [&] {
        // Returns false so that each failing path can leave with "return restore()". The Full flag
        // is put back explicitly because the resizing and the mirroring may have changed it.
        B.Resize(w, h, 0.0, 255, TRSHAlign::rshLeft, TRSVAlign::rsvTop);
        if (!hadAlpha)
            B.RemoveAlphaChannel(false, 0);
        else if (TRSBitmap* a = B.AlphaChannelOpt())
            a->SetFull(wasFull);
        return false;
    };
    if (alpha0 == nullptr || alpha0->Width() != w || alpha0->Height() != h)
        return restore();
    B.Resize(w, 2 * h, 0.0, 255, TRSHAlign::rshLeft, TRSVAlign::rsvTop);
    TRSBitmap* A = B.AlphaChannelOpt();
    // Success of the resize is judged by the sizes found afterwards, for the pixels and the alpha
    // alike. The alpha pointer is fetched again rather than reusing alpha0 from before the resize.
    if (B.Width() != w || B.Height() != 2 * h || A == nullptr || A->Width() != w || A->Height() != 2 * h)
        return restore();
    const double shift = (100.0 - percentage) / 100.0;
    std::vector<uint8_t> pixels(rowBytes);
    std::vector<uint8_t> alphas(static_cast<size_t>(w));
    for (int32_t i = 0; i < h; ++i) {
        // Rows are copied out before the target row is fetched (file rows share windows).
        const auto* s = static_cast<const uint8_t*>(B.GetScanLine(i));
        std::copy(s, s + rowBytes, pixels.begin());
        const auto* sa = static_cast<const uint8_t*>(A->GetScanLine(i));
        std::copy(sa, sa + w, alphas.begin());
        // Source rows near the old bottom edge get the largest factor, so the mirror image is
        // strongest at the seam and fades downwards. With h = 100 and percentage 50, row 75 gives
        // 0.75 - 0.5 = 0.25 and alpha 200 becomes 50; row 25 gives -50, which minAlpha then lifts.
        const double f = static_cast<double>(i) / h - shift;
        for (uint8_t& a : alphas) {
            // The limit to a matters when the factor exceeds 1, as it can for a percentage above
            // 100: the reflection never gets more opaque than its source at this step.
            int64_t v = std::min<int64_t>(a, Trunc(a * f));
            // minAlpha is applied last and so wins if the two bounds are given the wrong way
            // round.
            v = std::max<int64_t>(minAlpha, std::min<int64_t>(maxAlpha, v));
            a = static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
        }
        // Row h - 1 goes to row h and row 0 to the last row. Sources lie in 0 .. h - 1 and targets
        // in h .. 2h - 1, so no source row is overwritten.
        const int32_t target = 2 * h - 1 - i;
        std::copy(pixels.begin(), pixels.end(), static_cast<uint8_t*>(B.GetScanLine(target)));
        auto* da = static_cast<uint8_t*>(A->GetScanLine(target));
        std::copy(alphas.begin(), alphas.end(), da);
        if (Progress && !Progress(i + 1))
            return restore();
    }
    A->SetFull(false);
    return true;
}

// ---------------------------------------------------------------------------
// Pen marker

bool PaintPenMarkerBitmap(TRSBitmap& B, int32_t x, int32_t y, int32_t Width, TRGB Color, TRGB Background,
                          int32_t Tolerance) {
    if (!InFormats(B, OpFormats(TRSProcOperation::PaintMark)) || x < 0 || y < 0 || x >= B.Width() ||
        y >= B.Height())
        return false;
    const int32_t w = B.Width(), h = B.Height();
    const int32_t step = LayoutOf(B).BytesPerPixel;
    TRSBitmap* A = B.AlphaChannelOpt();
    // Tests and paints one pixel; px and py must already be inside the image. Neighbouring points
    // and rings can hit the same pixel again: it then holds Color, which is either written once
    // more or skipped, so the outcome stays the same.
    auto mark = [&](int32_t px, int32_t py) {
        TRGB& c = *reinterpret_cast<TRGB*>(static_cast<uint8_t*>(B.GetScanLine(py)) + px * step);
        // The largest channel difference decides, so one channel outside Tolerance is enough to
        // protect the pixel. A negative Tolerance marks nothing.
        const int32_t diff = std::max(
            {std::abs(c.r - Background.r), std::abs(c.g - Background.g), std::abs(c.b - Background.b)});
        if (diff > Tolerance)
            return;
        c = Color;
        if (A != nullptr)
            static_cast<uint8_t*>(A->GetScanLine(py))[px] = 255;
    };
    // The rings start at radius 1, so the centre needs its own call. For a Width of 0 or 1 it is
    // the only pixel tried.
    mark(x, y);
    // Beyond the farthest corner every point of a ring lies outside and is pulled onto the
    // border, which the first such ring covers already: larger rings change nothing.
    const double fx = std::max(x, w - 1 - x), fy = std::max(y, h - 1 - y);
    // For example, (20, 10) in a 100 x 50 image has its farthest corner 79 columns and 39 rows
    // away, a distance of about 88.1, which gives a limit of 91.
    const int64_t farthest = static_cast<int64_t>(std::ceil(std::sqrt(fx * fx + fy * fy))) + 2;
    const int64_t rMax = std::min<int64_t>(Width / 2, farthest);
    for (int64_t r = 1; r <= rMax; ++r) {
        // Twice the circumference, so neighbouring points are about half a pixel apart and the
        // ring has no gaps. Radius 1 gives 2 * Round(6.28) = 12 points, 30 degrees apart.
        const int64_t n = 2 * Round(static_cast<double>(r) * 2 * M_PI);
        for (int64_t k = 0; k < n; ++k) {
            const double angle = static_cast<double>(k) * 2 * M_PI / static_cast<double>(n);
            const int64_t px = Round(x + static_cast<double>(r) * std::cos(angle));
            const int64_t py = Round(y + static_cast<double>(r) * std::sin(angle));
            // Limited in 64 bits before narrowing to int32_t. Points outside are moved to the
            // border instead of dropped, so a spot near an edge also marks border pixels.
            mark(static_cast<int32_t>(std::clamp<int64_t>(px, 0, w - 1)),
                 static_cast<int32_t>(std::clamp<int64_t>(py, 0, h - 1)));
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Pencil sketch

namespace {

// Rounding to nearest, halves to even (as the default floating-point mode does).

// The worst number of textures: MaxTextures while more than two levels remain, else the
// whole grid of two levels (4^3 cells).
int64_t WorstTextures(const TRSPencilSketchParams& P) {
    // The 2 extra cells per axis are the padding that Run puts around the levels. With 5 levels
    // the grid is 7^3 = 343 cells, so MaxTextures = 100 gives 100, while MaxTextures = 10 still
    // gives 64.
    const int64_t side = static_cast<int64_t>(P.LevelSteps) + 2;
    const int64_t grid = side * side * side;
    return std::max(std::min<int64_t>(P.MaxTextures, grid), std::min<int64_t>(64, grid));
}

// A stroke on a byte texture.
class TStrokeTexture {
  public:
    // Data is borrowed, not owned, and must hold W * H bytes with rows packed without padding.
    TStrokeTexture(uint8_t* Data, int32_t W, int32_t H) : fD(Data), fW(W), fH(H) {}

    // Each covered byte becomes Trunc((1 - Alpha) x byte).
    void Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, double Alpha) {
        ForEachLinePixel(x0, y0, x1, y1, true, [&](int32_t x, int32_t y) { Plot(x, y, 1.0, Alpha); });
    }

    // Anti-aliased wide line by error distances: each pixel's coverage falls off with its
    // distance from the centre line beyond the half width.
    void WideLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, double Thickness, double Alpha) {
        // A Bresenham walk along the centre line that, at its steps, also runs sideways to fill
        // the width. err is the running line error, and dividing such an error by ed, the length
        // of the line, turns it into a distance in pixels.
        const int32_t dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
        const int32_t dy = std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
        int64_t err = static_cast<int64_t>(dx) - dy;
        // A line of a single point has length 0; 1.0 avoids the division by zero in cover.
        const double ed = dx + dy == 0 ? 1.0 : std::sqrt(double(dx) * dx + double(dy) * dy);
        const double w = (Thickness + 1) / 2;
        // Thickness 3 gives w = 2: coverage is full up to 1 pixel from the centre line and falls
        // to 0 at 2 pixels. Values below 0 are possible here and are cut off in Plot.
        auto cover = [&](double e) { return 1.0 - std::max(0.0, std::abs(e) / ed - w + 1); };
        for (;;) {
            Plot(x0, y0, cover(static_cast<double>(err - dx + dy)), Alpha);
            int64_t e2 = err;
            int32_t x2 = x0;
            if (2 * e2 >= -dx) {
                int32_t y2 = y0;
                // Spreads in y from the current column until the distance reaches the half width.
                // This happens before the step in x, while x0 and err still describe the current
                // pixel.
                for (e2 += dy; e2 < ed * w && (y1 != y2 || dx > dy); e2 += dx) {
                    y2 += sy;
                    Plot(x0, y2, cover(static_cast<double>(e2)), Alpha);
                }
                if (x0 == x1)
                    break;
                // The sideways loop used e2 as its own counter. The test for the y step below
                // needs the error from before this x step, so it is restored before err changes.
                e2 = err;
                err -= dy;
                x0 += sx;
            }
            if (2 * e2 <= dy) {
                // The counterpart in x. It starts from x2, the column held before a possible x
                // step above.
                for (e2 = dx - e2; e2 < ed * w && (x1 != x2 || dx < dy); e2 += dy) {
                    x2 += sx;
                    Plot(x2, y0, cover(static_cast<double>(e2)), Alpha);
                }
                if (y0 == y1)
                    break;
                err += dx;
                y0 += sy;
            }
        }
    }

  private:
    void Plot(int32_t x, int32_t y, double Coverage, double Alpha) {
        if (x < 0 || y < 0 || x >= fW || y >= fH)
            return;
        // Coverage limited to 0..1: a pixel beyond the edge is left alone, never lightened.
        const double t = std::clamp(Coverage, 0.0, 1.0);
        uint8_t& b = fD[static_cast<size_t>(y) * fW + x];
        // Repeated strokes multiply, so crossings get darker without reaching below 0: with Alpha
        // 0.5 and full coverage, 255 becomes 127 and then 63.
        b = static_cast<uint8_t>(std::clamp((1.0 - t * Alpha) * b, 0.0, 255.0));
    }

    uint8_t* fD;
    int32_t fW, fH;
};

} // namespace

bool PencilSketchAcceptable(const TRSPencilSketchParams& P, int32_t Width, int32_t Height) {
    // Conditions written as !(x > 0) also reject NaN, which x <= 0 would let through. At least 2
    // levels are needed because Run divides by the level count less 1, and the limit of 255 bounds
    // the size of the cell grid.
    if (P.LevelSteps < 2 || P.MaxTextures < 1 || P.EdgeBlurAmount < 0 || !(P.Lightness > 0) ||
        !(P.LineThickness > 0) || !(P.LineAlpha > 0) || P.LineAlpha > 1 || !(P.LineDensity >= 0) ||
        !std::isfinite(P.LineDensity) || !std::isfinite(P.EdgeAmount) || !std::isfinite(P.DarkeningFactor) ||
        !std::isfinite(P.Lightness) || !std::isfinite(P.LineThickness) || P.LevelSteps > 255)
        return false;
    // An empty image needs no textures; leaving here also avoids dividing by zero pixels below.
    if (Width < 1 || Height < 1)
        return true;
    const int64_t pixels = static_cast<int64_t>(Width) * Height;
    // Dividing the budget avoids the overflow that multiplying textures by pixels could cause.
    // With 64 textures the limit is 2^30 / 64 = 16777216 pixels, so 4096 x 4096 just fits.
    return WorstTextures(P) <= kPencilSketchMemoryBudget / pixels;
}

// The bitmap is held by reference and must outlive this object; the parameters are copied.
TRSPencilSketch::TRSPencilSketch(TRSBitmap& Bitmap, const TRSPencilSketchParams& Params,
                                 TRSKernelProgress OnProgress)
    : fBitmap(Bitmap), fP(Params), fProgress(std::move(OnProgress)) {}

// The bitmap is written only in the last pass, which no longer asks the progress callback. That is
// what keeps it unchanged after a stop, so a stop must not be added to that pass without a way
// back.
bool TRSPencilSketch::Run() {
    TRSBitmap& B = fBitmap;
    const int32_t W = B.Width(), H = B.Height();
    if (!InFormats(B, OpFormats(TRSProcOperation::PencilSketch)) || !PencilSketchAcceptable(fP, W, H))
        return false;
    // Too small to draw on: reported as success with the pixels untouched.
    if (W < 2 || H < 2)
        return true;
    const size_t N = static_cast<size_t>(W) * H;

    // 1. Level selection.
    std::vector<TRGB> src(N);
    // One bit per possible 24-bit colour, 2 MB in all, so the level search below handles each
    // distinct colour once per attempt instead of once per pixel. Colour (1, 2, 3) has key
    // 0x010203 and sets bit 3 of word 1032.
    std::vector<uint64_t> present((size_t(1) << 24) / 64, 0);
    for (int32_t y = 0; y < H; ++y) {
        const auto* row = static_cast<const TRGB*>(B.GetScanLine(y));
        std::memcpy(&src[static_cast<size_t>(y) * W], row, static_cast<size_t>(W) * 3);
        for (int32_t x = 0; x < W; ++x) {
            const uint32_t key = (uint32_t(row[x].r) << 16) | (uint32_t(row[x].g) << 8) | row[x].b;
            present[key >> 6] |= uint64_t(1) << (key & 63);
        }
    }
    int32_t L = fP.LevelSteps;
    std::vector<uint8_t> needed;
    int32_t side = 0;
    // L is captured by reference, so the mapping follows each reduction below. With L = 5, value
    // 100 lies at 1.57 and maps to level 2.
    auto nearest = [&](int32_t c) { return static_cast<int32_t>(Round(c / 255.0 * (L - 1))); };
    for (;;) {
        // One padding cell on each side of the levels. Levels are stored as 1 .. L, so their
        // neighbours 0 .. L + 1 need no range checks.
        side = L + 2;
        needed.assign(static_cast<size_t>(side) * side * side, 0);
        // The nearest levels of each channel value, then the cells around every colour.
        std::vector<int32_t> lv(256);
        for (int32_t c = 0; c < 256; ++c)
            lv[c] = nearest(c) + 1;
        int64_t count = 0;
        for (uint32_t word = 0; word < present.size(); ++word) {
            uint64_t bits = present[word];
            while (bits) {
                const int bit = __builtin_ctzll(bits);
                // Clears the lowest set bit, so the loop runs once per colour present in this
                // word.
                bits &= bits - 1;
                const uint32_t key = (word << 6) | static_cast<uint32_t>(bit);
                const int32_t r = lv[key >> 16], g = lv[(key >> 8) & 255], b = lv[key & 255];
                for (int32_t i = -1; i <= 1; ++i)
                    for (int32_t j = -1; j <= 1; ++j)
                        for (int32_t k = -1; k <= 1; ++k) {
                            uint8_t& n =
                                needed[(static_cast<size_t>(r + i) * side + (g + j)) * side + (b + k)];
                            if (!n) {
                                n = 1;
                                ++count;
                            }
                        }
            }
        }
        // Too many textures: start over with one level less. At 2 levels the count is accepted
        // even above MaxTextures, as the grid then has just 4^3 = 64 cells.
        if (count > fP.MaxTextures && L >= 3) {
            --L;
            continue;
        }
        fTextureCount = static_cast<int32_t>(count);
        break;
    }
    fLevels = L;

    // 2. Textures.
    const double lineLength = std::sqrt(static_cast<double>(W) * H) * 0.2;
    std::vector<int32_t> cellTexture(needed.size(), -1);
    // 255 stands for bare paper; strokes only lower it.
    std::vector<uint8_t> textures(static_cast<size_t>(fTextureCount) * N, 255);
    std::vector<TRGB> pencil(static_cast<size_t>(fTextureCount));
    // Undoes the padding shift: index 1 is 0 and index L is 255. The padding cells 0 and L + 1 are
    // limited to the same end values.
    auto levelColour = [&](int32_t i) { return std::clamp((i - 1) * 255.0 / (L - 1), 0.0, 255.0); };
    int32_t done = 0;
    // The cells are taken in a fixed order because each one draws from the shared random
    // generator; another order would give a different drawing for the same seed.
    for (size_t cell = 0; cell < needed.size(); ++cell) {
        if (!needed[cell])
            continue;
        const int32_t ci = static_cast<int32_t>(cell / (static_cast<size_t>(side) * side));
        const int32_t cj = static_cast<int32_t>((cell / side) % side);
        const int32_t ck = static_cast<int32_t>(cell % side);
        const double R = levelColour(ci), G = levelColour(cj), Bc = levelColour(ck);
        // Darkness by the smallest channel: 0 for white, 1 as soon as one channel is 0.
        const double F = 1.0 - std::min({R, G, Bc}) / 255.0;
        TRGB pc;
        auto pencilComp = [&](double c) {
            double v;
            if (F > 0) {
                // Pulls the colour towards white, more so for light cells. With Lightness 2, F = 1
                // gives J = 0.5, so a channel of 51 becomes 255 - 204 * 0.5 = 153; F = 0.5 gives J
                // = 0.25. White is handled apart because 1 / F would divide by zero.
                const double J = std::pow(1.0 / fP.Lightness, 1.0 / F);
                v = (255.0 - (255.0 - c) * J) * (1.0 - fP.DarkeningFactor);
            } else {
                v = c * (1.0 - fP.DarkeningFactor);
            }
            return ClampByte(Round(v));
        };
        pc.r = pencilComp(R);
        pc.g = pencilComp(G);
        pc.b = pencilComp(Bc);
        double h = 0, s = 0;
        if (!(std::abs(G - Bc) <= 0.1 && std::abs(2 * R - G - Bc) <= 0.1)) {
            h = std::atan2(2 * R - G - Bc, std::sqrt(3.0) * (G - Bc));
            // Saturation is taken from the inverted channels, so a pale tint with one channel at
            // 255 counts as fully saturated. Greys skip this block and keep s = 0.
            const double ir = 255 - R, ig = 255 - G, ib = 255 - Bc;
            const double mx = std::max({ir, ig, ib}), mn = std::min({ir, ig, ib});
            s = mx > 0 ? (mx - mn) / mx : 0;
        }
        // Grey has no hue to give a direction, so one is drawn per texture.
        if (s == 0)
            h = RandomFloat() * 2 * M_PI;
        // Full saturation leaves a fan of 0.1 pi, or 18 degrees; grey opens it to a half turn.
        const double spread = (std::pow(1 - s, 3) * 0.9 + 0.1) * M_PI;
        const double base = h / 2 + 0.3 * M_PI;
        const double density = F * fP.LineDensity * 2;
        uint8_t* tex = textures.data() + static_cast<size_t>(done) * N;
        TStrokeTexture stroke(tex, W, H);
        // The stroke count makes up for the length, width and opacity of a stroke. For 1000 x 1000
        // pixels, strokes of 200, thickness 1, alpha 0.5 and density 1 it is 1000000 / 100 =
        // 10000. White has density 0 and gets none.
        const double nStrokes =
            std::trunc(static_cast<double>(N) * density / (lineLength * fP.LineThickness * fP.LineAlpha));
        // Limited while still a double, since converting a value too large for int64_t is
        // undefined.
        const int64_t n = static_cast<int64_t>(std::min(nStrokes, 1e12));
        const bool thin = fP.LineThickness == 1 && !fP.AntialiasedLines;
        for (int64_t m = 0; m < n; ++m) {
            // Rounding leaves -1, 0 or 1 for a draw in 0..1, so a texture has three stroke
            // directions: the base and half the spread to either side. The order of the three
            // draws per stroke is part of what a seed reproduces.
            const double d = static_cast<double>(Round(2 * RandomFloat() - 1));
            const double angle = base + spread * d / 2;
            const double cx = RandomFloat() * W;
            const double cy = RandomFloat() * H;
            const double ex = std::cos(angle) * lineLength / 2, ey = std::sin(angle) * lineLength / 2;
            const auto x0 = static_cast<int32_t>(std::trunc(cx - ex)),
                       y0 = static_cast<int32_t>(std::trunc(cy - ey));
            const auto x1 = static_cast<int32_t>(std::trunc(cx + ex)),
                       y1 = static_cast<int32_t>(std::trunc(cy + ey));
            if (thin)
                stroke.Line(x0, y0, x1, y1, fP.LineAlpha);
            else
                stroke.WideLine(x0, y0, x1, y1, fP.LineThickness, fP.LineAlpha);
        }
        pencil[static_cast<size_t>(done)] = pc;
        cellTexture[cell] = done;
        ++done;
        if (fProgress && !fProgress(done, fTextureCount))
            return false;
    }

    // 3. Edge map: mean and mean square of each channel over a box window through running
    // column sums. A window of no area (EdgeBlurAmount below 2) gives no edge.
    std::vector<float> edge(N, 0.0f);
    {
        // Six sums per column: r, g, b and then their squares. The edge loop relies on the squares
        // lying 3 places after the plain sums.
        std::vector<int64_t> col(static_cast<size_t>(W) * 6, 0);
        std::vector<int64_t> pre(static_cast<size_t>(W + 1) * 6, 0);
        const double half = fP.EdgeBlurAmount / 2.0;
        int32_t curTop = 0, curBottom = 0; // column sums cover rows (curTop, curBottom]
        auto addRow = [&](int32_t y, int sign) {
            const TRGB* r = &src[static_cast<size_t>(y) * W];
            for (int32_t x = 0; x < W; ++x) {
                int64_t* c = &col[static_cast<size_t>(x) * 6];
                c[0] += sign * r[x].r;
                c[1] += sign * r[x].g;
                c[2] += sign * r[x].b;
                c[3] += sign * r[x].r * r[x].r;
                c[4] += sign * r[x].g * r[x].g;
                c[5] += sign * r[x].b * r[x].b;
            }
        };
        for (int32_t y = 0; y < H; ++y) {
            // Both bounds never decrease as y grows, so the column sums are updated by adding and
            // removing a few rows whatever the window height. For EdgeBlurAmount 4 and y = 10 the
            // window holds rows 9 .. 12.
            const auto top = static_cast<int32_t>(std::max<int64_t>(0, Round(y - half)));
            const auto bottom = static_cast<int32_t>(std::min<int64_t>(H - 1, Round(y + half)));
            while (curBottom < bottom)
                addRow(++curBottom, 1);
            while (curTop < top)
                addRow(++curTop, -1);
            for (int32_t x = 0; x < W; ++x)
                for (int c = 0; c < 6; ++c)
                    pre[static_cast<size_t>(x + 1) * 6 + c] =
                        pre[static_cast<size_t>(x) * 6 + c] + col[static_cast<size_t>(x) * 6 + c];
            const int64_t rows = bottom - top;
            for (int32_t x = 0; x < W; ++x) {
                const auto left = static_cast<int32_t>(std::max<int64_t>(0, Round(x - half)));
                const auto right = static_cast<int32_t>(std::min<int64_t>(W - 1, Round(x + half)));
                const int64_t area = rows * (right - left);
                if (area <= 0)
                    continue;
                float var = 0;
                for (int c = 0; c < 3; ++c) {
                    // Prefix index x + 1 holds columns 0..x; the window is columns (left, right].
                    const int64_t s1 = pre[static_cast<size_t>(right + 1) * 6 + c] -
                                       pre[static_cast<size_t>(left + 1) * 6 + c];
                    const int64_t s2 = pre[static_cast<size_t>(right + 1) * 6 + c + 3] -
                                       pre[static_cast<size_t>(left + 1) * 6 + c + 3];
                    const float mean = static_cast<float>(s1) / area;
                    // Variance as the mean of the squares less the square of the mean, added up
                    // over the three channels. Rounding can make it slightly negative in flat
                    // areas, hence the test before the square root.
                    var += static_cast<float>(s2) / area - mean * mean;
                }
                edge[static_cast<size_t>(y) * W + x] = var > 0 ? std::sqrt(var) : 0.0f;
            }
        }
    }

    // 4-6. Shading, grey, edge darkening.
    const double boost = 1 + 0.25 / L;
    for (int32_t y = 0; y < H; ++y) {
        auto* row = static_cast<TRGB*>(B.GetScanLine(y));
        for (int32_t x = 0; x < W; ++x) {
            const size_t p = static_cast<size_t>(y) * W + x;
            const TRGB c = src[p];
            const double cr = c.r / 255.0 * (L - 1), cg = c.g / 255.0 * (L - 1), cb = c.b / 255.0 * (L - 1);
            const int32_t nr = nearest(c.r), ng = nearest(c.g), nb = nearest(c.b);
            double wr[3], wg[3], wb[3];
            for (int i = 0; i < 3; ++i) {
                // Weights fall by half per level of distance. With L = 6, value 102 sits exactly
                // on level 2 and gets 0.25, 0.75, 0.25. Halfway between two levels they are 0.5,
                // 0.5 and 0, so no weight goes below 0 beyond rounding, but their sum varies and
                // the result is divided by sumW.
                wr[i] = 0.75 - std::abs(nr + i - 1 - cr) / 2;
                wg[i] = 0.75 - std::abs(ng + i - 1 - cg) / 2;
                wb[i] = 0.75 - std::abs(nb + i - 1 - cb) / 2;
            }
            double sumW = 0, sr = 0, sg = 0, sb = 0;
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    for (int k = 0; k < 3; ++k) {
                        const double w = wr[i] * wg[j] * wb[k];
                        // nr is not shifted by the padding: its padded index is nr + 1 and the
                        // neighbour offset is i - 1, which together give nr + i.
                        const size_t cell = (static_cast<size_t>(nr + i) * side + (ng + j)) * side + (nb + k);
                        // Never -1 here: the level search marked these 27 cells for each colour in
                        // the image, using the same L and side.
                        const int32_t t = cellTexture[cell];
                        // The share of paper covered by the strokes at this pixel: 0 shows white,
                        // 1 the full pencil colour.
                        const double u = 1.0 - textures[static_cast<size_t>(t) * N + p] / 255.0;
                        const TRGB& pc = pencil[static_cast<size_t>(t)];
                        sr += w * ((1 - u) * 255 + u * pc.r);
                        sg += w * ((1 - u) * 255 + u * pc.g);
                        sb += w * ((1 - u) * 255 + u * pc.b);
                        sumW += w;
                    }
            int64_t r = std::min<int64_t>(255, Round(sr / sumW * boost));
            int64_t g = std::min<int64_t>(255, Round(sg / sumW * boost));
            int64_t b = std::min<int64_t>(255, Round(sb / sumW * boost));
            if (fP.GrayScale)
                r = g = b = Round((r + g + b) / 3.0);
            // Stronger local deviation darkens more, squared: an edge of 51 with EdgeAmount 1
            // gives 0.8 and a factor of 0.64. The factor stays within 0.5 .. 1, so an edge at most
            // halves the brightness and a negative EdgeAmount cannot lighten.
            const double bb = std::max(0.0, (255.0 - edge[p] * fP.EdgeAmount) / 255.0);
            const double factor = std::min(1.0, std::max(0.5, bb * bb));
            row[x].r = ClampByte(Round(r * factor));
            row[x].g = ClampByte(Round(g * factor));
            row[x].b = ClampByte(Round(b * factor));
        }
    }
    return true;
}

} // namespace rs
