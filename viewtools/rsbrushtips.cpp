/*
 * Builds brush tips and paints areas of brush bitmaps, with colour in 24-bit rows and coverage in
 * a separate alpha channel. MakeShapeTip takes its size from TurnedBoxSize, gets a transparent
 * bitmap from NewBrushLayerBitmap and maps sample points back through TipFrame into the unturned
 * shape to find alpha and gradient colour. Texture fills and textured sprays raise the alpha
 * already there by random amounts, so repeated calls build up. They share one random generator, so
 * the order of draws is part of the result. Routines that change single alpha bytes clear the
 * channel's full flag when done.
 */
#include "rsbrushtips.h"
#include "rscpufeatures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "random.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "sysutils.h"

namespace rs {

namespace {

// Where a sample point (in the tip's turned box) lies in the shape's own box.
struct TipFrame {
    double cx, cy;     // centre of the turned box
    double cosA, sinA; // of the turn
    double sw, sh;     // the shape's size
    // Turns the offset from the box centre back and re-centres it in the shape. A 20 x 10 shape
    // turned by 90 degrees has a 10 x 20 box; its top centre (5, 0) gives dx = 0, dy = -10 and so
    // u = 10 + 10 = 20, v = 5, the shape's right end.
    void ToShape(double px, double py, double& u, double& v) const {
        const double dx = px - cx, dy = py - cy;
        // Undo a counter-clockwise turn (y grows downwards).
        u = cosA * dx - sinA * dy + sw / 2;
        v = sinA * dx + cosA * dy + sh / 2;
    }
};

bool InsideTipShape(TRSCursorShape Shape, double u, double v, double sw, double sh) {
    // The box is half-open. Passing this test also proves sw and sh positive, so the ellipse case
    // cannot divide by zero.
    if (u < 0 || v < 0 || u >= sw || v >= sh)
        return false;
    switch (Shape) {
    case TRSCursorShape::rscsRectangle:
        return true;
    case TRSCursorShape::rscsRoundRect: {
        // The radius is half of a whole-number third of the shorter side: 20 x 10 gives 10 / 3 = 3
        // and r = 1.5. With a side below 3 the third is 0 and the shape stays a plain rectangle.
        const double r =
            static_cast<double>(std::min(static_cast<int32_t>(sw), static_cast<int32_t>(sh)) / 3) / 2;
        if (r <= 0)
            return true;
        // (qx, qy) is the nearest point of the box shrunk by r on each side. Outside the four
        // corner squares at least one difference is 0 and the test passes, so only the corners are
        // cut.
        const double qx = u < r ? r : (u > sw - r ? sw - r : u);
        const double qy = v < r ? r : (v > sh - r ? sh - r : v);
        return (u - qx) * (u - qx) + (v - qy) * (v - qy) <= r * r;
    }
    default: {
        const double a = sw / 2, b = sh / 2;
        const double x = (u - a) / a, y = (v - b) / b;
        return x * x + y * y <= 1.0;
    }
    }
}

// The gradient position 0..1 of a point of the shape's box.
double GradientPos(TRSGDIPlusGradient G, double u, double v, double sw, double sh) {
    // The centre of an antialiased edge pixel can lie just outside the shape; without the clamp
    // MixRGB would be carried past its end colours.
    const double x = sw > 0 ? std::clamp(u / sw, 0.0, 1.0) : 0;
    const double y = sh > 0 ? std::clamp(v / sh, 0.0, 1.0) : 0;
    switch (G) {
    case TRSGDIPlusGradient::gpgHorizontal:
    case TRSGDIPlusGradient::gpgLeft:
        return x;
    case TRSGDIPlusGradient::gpgRight:
        return 1 - x;
    case TRSGDIPlusGradient::gpgBottom:
        return 1 - y;
    case TRSGDIPlusGradient::gpgHorzCenter:
        return std::abs(x - 0.5) * 2;
    case TRSGDIPlusGradient::gpgVertCenter:
        return std::abs(y - 0.5) * 2;
    case TRSGDIPlusGradient::gpgDiagonal:
        return (x + y) / 2;
    case TRSGDIPlusGradient::gpgDiagonal2:
        // Runs from the top right corner (x = 1, y = 0 gives 0) to the bottom left (x = 0, y = 1
        // gives 1).
        return (1 - x + y) / 2;
    case TRSGDIPlusGradient::gpgDiagCenter:
    case TRSGDIPlusGradient::gpgDiagCenter2:
        // 0 in the centre, 0.5 at the middle of a side, 1 in the corners.
        return std::min(1.0, std::abs(x - 0.5) + std::abs(y - 0.5));
    default:
        return y;
    }
}

TRGB MixRGB(TRGB A, TRGB B, double t) {
    // q - p is an int, so a channel can fall as well as rise: 200 to 100 at t = 0.25 gives 175.
    auto mix = [t](uint8_t p, uint8_t q) { return RoundToByte(p + (q - p) * t); };
    return TRGB{mix(A.b, B.b), mix(A.g, B.g), mix(A.r, B.r)};
}

} // namespace

std::unique_ptr<TRSBitmap> NewBrushLayerBitmap(int32_t Width, int32_t Height, TColor Color, uint8_t Alpha) {
    auto b = std::make_unique<TRSBitmap>();
    // An empty size is no error and returns a bitmap without pixels; only a failed allocation
    // throws.
    if (Width <= 0 || Height <= 0)
        return b;
    if (!b->Allocate(Width, Height, TRSPixelFormat::rs24RGB))
        throw EOutOfMemory(SOutOfMemory());
    const TRGB c = ColorToTRGB(Color);
    TRSBitmap* a = b->AlphaChannel();
    for (int32_t y = 0; y < Height; ++y) {
        std::fill_n(BrushRow(*b, y), Width, c);
        std::fill_n(static_cast<uint8_t*>(a->GetScanLine(y)), Width, Alpha);
    }
    a->SetFull(Alpha == 255);
    return b;
}

std::unique_ptr<TRSBitmap> PaddedBrushBitmap(TRSBitmap& Src, int32_t Left, int32_t Top, int32_t Right,
                                             int32_t Bottom, TColor Fill) {
    // Rows are copied whole, without clipping, so no margin may be negative: a negative Left, for
    // instance, would write before the start of the row.
    auto out = NewBrushLayerBitmap(Src.Width() + Left + Right, Src.Height() + Top + Bottom, Fill, 0);
    for (int32_t y = 0; y < Src.Height(); ++y) {
        std::copy_n(BrushRow(Src, y), Src.Width(), BrushRow(*out, y + Top) + Left);
        std::copy_n(BrushAlphaRow(Src, y), Src.Width(), BrushAlphaRow(*out, y + Top) + Left);
    }
    out->AlphaChannel()->SetFull(false);
    return out;
}

TSize TurnedBoxSize(int32_t Width, int32_t Height, double Degrees) {
    // An unturned size comes back unchanged, even 0, while a turned one is at least 1 x 1.
    if (Degrees == 0)
        return TSize{Width, Height};
    const double r = Degrees * std::numbers::pi / 180;
    const double c = std::abs(std::cos(r)), s = std::abs(std::sin(r));
    // At 45 degrees a 20 x 10 shape needs 30 x 0.7071 = 21.2 both ways, which rounds to 21 x 21.
    return TSize{std::max(1, RoundToInt32(Width * c + Height * s)),
                 std::max(1, RoundToInt32(Width * s + Height * c))};
}

std::unique_ptr<TRSBitmap> MakeShapeTip(const TRSShapeTipSpec& Spec) {
    if (Spec.Width <= 0 || Spec.Height <= 0)
        return std::make_unique<TRSBitmap>();
    const TSize box = TurnedBoxSize(Spec.Width, Spec.Height, Spec.Rotate);
    // Each pixel already holds Color1, so a solid tip needs only alpha writes below, and its
    // transparent pixels carry the same colour.
    auto tip = NewBrushLayerBitmap(box.cx, box.cy, Spec.Color1, 0);
    const double rad = Spec.Rotate * std::numbers::pi / 180;
    const TipFrame f{box.cx / 2.0,
                     box.cy / 2.0,
                     std::cos(rad),
                     std::sin(rad),
                     static_cast<double>(Spec.Width),
                     static_cast<double>(Spec.Height)};
    const TRGB c1 = ColorToTRGB(Spec.Color1);
    // Takes both a second colour and a gradient kind; with one alone the tip is solid.
    const bool gradient = Spec.Color2 != clNone && Spec.Gradient != TRSGDIPlusGradient::gpgNone;
    const TRGB c2 = gradient ? ColorToTRGB(Spec.Color2) : c1;
    const double opacity = std::clamp(Spec.Opacity, 0.0, 1.0);
    // Antialiased: an 8 x 8 grid of samples per pixel; a pixel whose four corners are inside
    // is wholly inside (the shapes are convex).
    constexpr int kGrid = 8;
    for (int32_t y = 0; y < box.cy; ++y) {
        TRGB* row = BrushRow(*tip, y);
        uint8_t* arow = BrushAlphaRow(*tip, y);
        for (int32_t x = 0; x < box.cx; ++x) {
            double u, v;
            double cover;
            if (!Spec.AntiAlias) {
                f.ToShape(x + 0.5, y + 0.5, u, v);
                cover = InsideTipShape(Spec.Shape, u, v, f.sw, f.sh) ? 1.0 : 0.0;
            } else {
                int corners = 0;
                for (int k = 0; k < 4; ++k) {
                    // The bits of k choose the corner. The samples sit 0.001 inside the pixel
                    // because the shape's box is half-open: in an unturned rectangle 20 wide the
                    // last column is tested at 19.999, which is inside, while 20 would fail and
                    // send the whole edge through the 64 samples.
                    f.ToShape(x + (k & 1 ? 0.999 : 0.001), y + (k & 2 ? 0.999 : 0.001), u, v);
                    corners += InsideTipShape(Spec.Shape, u, v, f.sw, f.sh);
                }
                if (corners == 4) {
                    cover = 1.0;
                } else {
                    int in = 0;
                    for (int sy = 0; sy < kGrid; ++sy)
                        for (int sx = 0; sx < kGrid; ++sx) {
                            f.ToShape(x + (sx + 0.5) / kGrid, y + (sy + 0.5) / kGrid, u, v);
                            in += InsideTipShape(Spec.Shape, u, v, f.sw, f.sh);
                        }
                    // 16 of 64 samples give 0.25; at opacity 0.5 the alpha is then 0.25 x 0.5 x
                    // 255 = 31.875, rounded to 32.
                    cover = static_cast<double>(in) / (kGrid * kGrid);
                }
            }
            if (cover <= 0)
                continue;
            arow[x] = RoundToByte(cover * opacity * 255);
            if (gradient) {
                // The sampling above leaves u and v at its last point, so the pixel centre is
                // mapped again for the colour.
                f.ToShape(x + 0.5, y + 0.5, u, v);
                row[x] = MixRGB(c1, c2, GradientPos(Spec.Gradient, u, v, f.sw, f.sh));
            }
        }
    }
    tip->AlphaChannel()->SetFull(false);
    return tip;
}

uint8_t RandomAlpha(int32_t Current, int32_t Lo, int32_t Hi, int32_t Mode) {
    const int32_t c = std::clamp(Current, 0, 255);
    // Starting from the larger of Lo and the current alpha means that no mode lowers a pixel's
    // alpha.
    const int32_t b = std::max(Lo, c);
    const int32_t range = std::max(0, Hi - Lo);
    int64_t r;
    switch (Mode) {
    case 1: {
        // The span shrinks with the square of 256 - c: for a range of 100 it is 101 at alpha 0, 25
        // at 128 and 0 at 255, so the gain slows as a pixel nears opaque.
        const int32_t span =
            static_cast<int32_t>(Round(static_cast<double>(range) * (256 - c) * (256 - c) / 65025.0));
        r = b + Random(span + 1);
        // r equals c only when Lo is no higher and the draw was 0. The extra 1 makes each further
        // dot on the pixel count, until the clamp below holds it at 255.
        if (r == c && c > 0 && Hi > 0)
            ++r;
        break;
    }
    case 2:
        // Divides the draw by the current alpha in percent: at 128 the divisor is 50 and a draw of
        // 99 adds Round(1.98) = 2; at 0 the divisor is 1 and the whole draw counts. TextureRow
        // computes the same step, so change both together.
        r = b + Round(static_cast<double>(Random(range)) / std::max<int64_t>(1, Round(c * 100.0 / 255)));
        break;
    default:
        r = b + Random(range);
        break;
    }
    return static_cast<uint8_t>(std::clamp<int64_t>(r, 0, 255));
}

namespace {

// The columns [First, Last) of row Y (bitmap coordinates) whose pixel centres lie in the ellipse
// inscribed in the W x H box at (X0, Y0): InsideInscribedEllipse's set, found from the row's
// half width and settled at both ends by the test itself.
void EllipseRowSpan(int32_t X0, int32_t Y0, int32_t W, int32_t H, int32_t Y, int32_t& First, int32_t& Last) {
    const double a = W / 2.0, b = H / 2.0;
    // The row's centre in half heights from the ellipse's centre. Beyond 1 the row misses the
    // ellipse and the root below would be taken of a negative number.
    const double dy = (Y - Y0 + 0.5 - b) / b;
    First = Last = X0;
    if (dy * dy > 1.0)
        return;
    const double half = a * std::sqrt(1.0 - dy * dy);
    // The guess may be a column off either way, which the loops put right. Row 0 of a 10 x 10 box
    // has dy = -0.9 and half = 2.18, so lo starts at 2 and hi at 7; both centres lie 2.5 from the
    // middle, so they move to 3 and 6 and the span is [3, 7).
    int32_t lo = static_cast<int32_t>(std::floor(a - half - 0.5)),
            hi = static_cast<int32_t>(std::ceil(a + half - 0.5));
    lo = std::clamp(lo, 0, W);
    hi = std::clamp(hi, 0, W - 1);
    while (lo < W && !InsideInscribedEllipse(lo, Y - Y0, W, H))
        ++lo;
    while (lo > 0 && InsideInscribedEllipse(lo - 1, Y - Y0, W, H))
        --lo;
    while (hi >= lo && !InsideInscribedEllipse(hi, Y - Y0, W, H))
        --hi;
    while (hi + 1 < W && InsideInscribedEllipse(hi + 1, Y - Y0, W, H))
        ++hi;
    First = X0 + lo;
    // If no column passes, lo has run to W while hi may lag behind; the max then gives an empty
    // span, not a negative one.
    Last = X0 + std::max(lo, hi + 1);
}

// The texture rows are built for AVX2 beside the baseline (rscpufeatures.h); both give the
// same bytes.
#define RS_TEXTURE_KERNEL RS_AVX2_CLONES

// One row of texture steps: alpha A[i] becomes max(Lo[i], A[i]) + Round(draw / max(1,
// Round(A[i] x 100 / 255))) (halves to even), at most 255, where the draw is Random(Range[i])
// of the generator state St[i]. Written without calls or branches so that it becomes vector
// code (std::min and std::max would keep it scalar):
// - the draw (s x r) >> 32 is taken in 32-bit halves (r < 65536);
// - the divisor is (100 c + 127) div 255 (c x 100 / 255 is never a half);
// - the quotient is taken in single precision and rounded by adding and taking away 2^23,
//   exact here: a draw below 65536 over a divisor up to 100 lies at least 1 / (2 d) from a
//   half, more than the quotient's rounding error.
constexpr float kHalfEven = 8388608.0f;

// Each array needs N elements, and none may overlap another, as __restrict promises the compiler.
RS_TEXTURE_KERNEL void TextureRow(uint8_t* __restrict A, const uint32_t* __restrict St,
                                  const int32_t* __restrict Lo, const uint32_t* __restrict Range, int32_t N) {
    for (int32_t i = 0; i < N; ++i) {
        const uint32_t s = St[i], r = Range[i];
        // With r at most 65535 the sum reaches at most 65535 x 65535 + 65534, still below 2^32, so
        // no carry is lost.
        const uint32_t draw = ((s >> 16) * r + (((s & 0xFFFFu) * r) >> 16)) >> 16;
        const int32_t cur = A[i];
        const int32_t d0 = (cur * 100 + 127) / 255, d = d0 > 1 ? d0 : 1;
        const float qf = static_cast<float>(static_cast<int32_t>(draw)) / static_cast<float>(d);
        // Floats from 2^23 up to 2^24 are whole numbers, so the addition itself rounds: 1.98
        // becomes 2 and 0.5 becomes 0. Compiler options that let floating-point sums be rearranged
        // would cancel the two constants and lose the rounding.
        const int32_t q = static_cast<int32_t>((qf + kHalfEven) - kHalfEven);
        const int32_t v = (Lo[i] > cur ? Lo[i] : cur) + q;
        A[i] = static_cast<uint8_t>(v < 255 ? v : 255);
    }
}

} // namespace

void TextureFill(TRSBitmap& Bitmap, int32_t X0, int32_t Y0, int32_t X1, int32_t Y1, TColor Color, int32_t Lo,
                 int32_t Hi, bool Elliptical, bool Centred) {
    // Rows are written as TRGB values, so a format with another pixel size would be garbled.
    if (Bitmap.PixelFormat() != TRSPixelFormat::rs24RGB)
        throw ERSException(SUnexpectedPixelFormat());
    // Size and centre come from the unclipped area, so the ellipse and the fade keep their form
    // when part of it lies off the bitmap.
    const int32_t w = X1 - X0, h = Y1 - Y0;
    const int32_t cx0 = std::max(X0, 0), cy0 = std::max(Y0, 0);
    const int32_t cx1 = std::min(X1, Bitmap.Width()), cy1 = std::min(Y1, Bitmap.Height());
    if (w <= 0 || h <= 0 || cx0 >= cx1 || cy0 >= cy1)
        return;
    const TRGB c = ColorToTRGB(Color);
    const double mx = X0 + w / 2.0, my = Y0 + h / 2.0;
    // A row's generator states are drawn in one go, in the order of its pixels, as the
    // per-pixel steps would draw them.
    const size_t span = static_cast<size_t>(cx1 - cx0);
    std::vector<uint32_t> states(span);
    std::vector<int32_t> lo(span, Lo);
    // TextureRow needs ranges below 65536. A Hi below Lo gives 0, which adds nothing.
    std::vector<uint32_t> range(span, static_cast<uint32_t>(std::clamp(Hi - Lo, 0, 65535)));
    const std::vector<TRGB> colours(span, c); // copied in whole spans, faster than pixel by pixel
    for (int32_t y = cy0; y < cy1; ++y) {
        int32_t first = cx0, last = cx1;
        if (Elliptical) {
            EllipseRowSpan(X0, Y0, w, h, y, first, last);
            first = std::max(first, cx0);
            last = std::min(last, cx1);
        }
        const int32_t n = last - first;
        if (n <= 0)
            continue;
        std::memcpy(BrushRow(Bitmap, y) + first, colours.data(), static_cast<size_t>(n) * sizeof(TRGB));
        if (Centred)
            for (int32_t x = first; x < last; ++x) {
                // In a 10 x 10 area the corner pixel is 4.5 + 4.5 from the centre, so f = 1 - 9 /
                // 22 x 2 = 0.18; Lo 50 and Hi 200 shrink to 9 and 36, a range of 27.
                const double f =
                    std::max(0.0, 1 - (std::abs(x + 0.5 - mx) + std::abs(y + 0.5 - my)) / (w + h + 2) * 2);
                const int32_t l = RoundToInt32(Lo * f);
                lo[x - first] = l;
                range[x - first] = static_cast<uint32_t>(std::clamp(RoundToInt32(Hi * f) - l, 0, 65535));
            }
        // Only painted pixels use up generator states, so clipping or the ellipse also changes
        // which values later rows get.
        RandomSteps(states.data(), n);
        // Index 0 of the three buffers belongs to column first, hence the offset on the alpha row.
        TextureRow(BrushAlphaRow(Bitmap, y) + first, states.data(), lo.data(), range.data(), n);
    }
    Bitmap.AlphaChannel()->SetFull(false);
}

void SprayDots(TRSBitmap& Bitmap, int32_t X, int32_t Y, int32_t W, int32_t H, TColor Color,
               TRSCursorShape Shape, double Density, double Opacity, bool Textured, int32_t AlphaMin,
               int32_t AlphaMax) {
    if (W <= 0 || H <= 0)
        return;
    const TRGB c = ColorToTRGB(Color);
    // A 20 x 20 area at density 0.5 gets 11 dots; the max turns a negative count into none.
    const int32_t n = std::max<int32_t>(0, RoundToInt32(std::min(W, H) * Density) + 1);
    // An area one pixel wide or high takes dots anywhere.
    const bool ellipse = Shape != TRSCursorShape::rscsRectangle && W > 1 && H > 1;
    // The ellipse a dot must fall in, in the area's coordinates.
    double ex = 0, ey = 0, ew = W, eh = H;
    if (Shape == TRSCursorShape::rscsRoundRect) {
        // A width of 100 gives ex = -3 and ew = 106, letting dots reach nearer the corners; below
        // 17 the margin rounds to 0.
        ex = -Round(W * 0.03);
        ey = -Round(H * 0.03);
        ew = W - 2 * ex;
        eh = H - 2 * ey;
    }
    const uint8_t plain = RoundToByte(Opacity * 255);
    const int32_t lo = RoundToInt32(Opacity * AlphaMin), hi = RoundToInt32(Opacity * AlphaMax);
    TRSBitmap* alpha = Bitmap.AlphaChannel();
    for (int32_t i = 0; i < n; ++i) {
        int32_t px = 0, py = 0;
        bool placed = false;
        // One first draw and up to kSprayMaxRetries repeats, so the loop ends even if no position
        // fits.
        for (int32_t attempt = 0; attempt <= kSprayMaxRetries && !placed; ++attempt) {
            px = Random(W);
            py = Random(H);
            if (!ellipse) {
                placed = true;
            } else {
                const double a = ew / 2, b = eh / 2;
                const double dx = (px + 0.5 - ex - a) / a, dy = (py + 0.5 - ey - b) / b;
                placed = dx * dx + dy * dy <= 1.0;
            }
        }
        if (!placed)
            continue;
        const int32_t tx = X + px, ty = Y + py;
        // A dot off the bitmap is dropped, not drawn again, so a partly hidden area does not get
        // denser in its visible part.
        if (tx < 0 || ty < 0 || tx >= Bitmap.Width() || ty >= Bitmap.Height())
            continue;
        BrushRow(Bitmap, ty)[tx] = c;
        uint8_t& a = static_cast<uint8_t*>(alpha->GetScanLine(ty))[tx];
        // a is the live alpha byte, so textured dots that hit the same pixel build up, while plain
        // ones just overwrite it.
        a = Textured ? RandomAlpha(a, lo, hi, 1) : plain;
    }
    alpha->SetFull(false);
}

void FillPlainShape(TRSBitmap& Bitmap, int32_t X, int32_t Y, int32_t W, int32_t H, bool Rectangle,
                    TColor Color, uint8_t Alpha) {
    if (W <= 0 || H <= 0)
        return;
    const TRGB c = ColorToTRGB(Color);
    TRSBitmap* alpha = Bitmap.AlphaChannel();
    const int32_t y0 = std::max(Y, 0), y1 = std::min(Y + H, Bitmap.Height());
    const int32_t x0 = std::max(X, 0), x1 = std::min(X + W, Bitmap.Width());
    for (int32_t y = y0; y < y1; ++y) {
        TRGB* row = BrushRow(Bitmap, y);
        uint8_t* arow = static_cast<uint8_t*>(alpha->GetScanLine(y));
        for (int32_t x = x0; x < x1; ++x) {
            // The test takes box coordinates, so clipping at the bitmap's edge leaves the
            // ellipse's outline as it is.
            if (!Rectangle && !InsideInscribedEllipse(x - X, y - Y, W, H))
                continue;
            row[x] = c;
            arow[x] = Alpha;
        }
    }
    alpha->SetFull(false);
}

void CutToInscribedEllipse(TRSBitmap& Bitmap) {
    const int32_t w = Bitmap.Width(), h = Bitmap.Height();
    if (w <= 0 || h <= 0)
        return;
    TRSBitmap* alpha = Bitmap.AlphaChannel();
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* arow = static_cast<uint8_t*>(alpha->GetScanLine(y));
        for (int32_t x = 0; x < w; ++x)
            if (!InsideInscribedEllipse(x, y, w, h))
                arow[x] = 0;
    }
    alpha->SetFull(false);
}

} // namespace rs
