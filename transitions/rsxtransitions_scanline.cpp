// The effects that work on the whole frame at every step: blends and fades, wipes, slides,
// row and column moves, random points and boxes, centre effects, soft wipes, page flips and
// cube rotations; and the drawing helpers every family shares.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "rsmath.h"
#include "rssettings.h"
#include "rsxtransitions_p.h"

namespace rs {

// The frame size and the alternative-look setting are taken once, when the object is built. W and
// H then serve as the clipping limits in the helpers below, so both shots and the current view
// must have at least that many rows and columns.
TRSTransitionDraw::TRSTransitionDraw(TRSTransitionEffects& Engine)
    : E(Engine), W(Engine.fWidth), H(Engine.fHeight), Alt(GetGlobalSettings()->TransitionsDrawAlternative()) {
}

TRGB TRSTransitionDraw::BG() const {
    return ColorToTRGB(E.fBackground);
}

// Copies a rectangle from Src into the current view, three bytes per pixel and without scaling.
// Callers may pass blocks that lie partly or wholly outside the picture, and the moving effects
// rely on that. The same W by H limits apply to the source and to the destination.
void TRSTransitionDraw::CopyBlock(const std::vector<uint8_t*>& Src, int32_t dx, int32_t dy, int32_t sx,
                                  int32_t sy, int32_t w, int32_t h) {
    // Clip the source block to the picture, then the destination.
    if (sx < 0) {
        // A negative start is cut off on both sides at once, so the remaining pixels keep their
        // relative place. With sx -5, dx 10 and w 20, the block becomes sx 0, dx 15 and w 15.
        dx -= sx;
        w += sx;
        sx = 0;
    }
    if (sy < 0) {
        dy -= sy;
        h += sy;
        sy = 0;
    }
    // This can only raise sx, so the source clipping above stays valid; the right and bottom
    // limits are applied afterwards, once both origins are final.
    if (dx < 0) {
        sx -= dx;
        w += dx;
        dx = 0;
    }
    if (dy < 0) {
        sy -= dy;
        h += dy;
        dy = 0;
    }
    w = std::min({w, W - sx, W - dx});
    h = std::min({h, H - sy, H - dy});
    if (w <= 0 || h <= 0)
        return;
    // The overlap test compares the address of the vector, so a copy of the row table would not be
    // recognised as the current view.
    const bool self = &Src == &E.fCurrentViewLines;
    // Moving within the current view downwards copies from the bottom up.
    const bool up = self && dy > sy;
    for (int32_t i = 0; i < h; ++i) {
        const int32_t r = up ? h - 1 - i : i;
        // Source and destination may overlap within one row when the view is copied onto itself
        // sideways, which memmove permits and memcpy does not.
        std::memmove(E.fCurrentViewLines[dy + r] + static_cast<size_t>(dx) * 3,
                     Src[sy + r] + static_cast<size_t>(sx) * 3, static_cast<size_t>(w) * 3);
    }
}

// Scales a rectangle of Src into the current view. An empty source or a zero destination size
// draws nothing, which the effects depend on at their ends, where one of the parts has shrunk to
// zero width or height.
void TRSTransitionDraw::Stretch(TBitmap& Src, int32_t dx, int32_t dy, int32_t dw, int32_t dh, int32_t sx,
                                int32_t sy, int32_t sw, int32_t sh) {
    if (dw == 0 || dh == 0 || sw <= 0 || sh <= 0)
        return;
    const std::vector<uint8_t*>* lines = &Src == E.fSourceShot.get()   ? &E.fSourceShotLines
                                         : &Src == E.fTargetShot.get() ? &E.fTargetShotLines
                                                                       : nullptr;
    // At equal size the two shots are copied row by row, so an effect that ends at full size ends
    // on the exact pixels. Other bitmaps have no row table here and go through the canvas even
    // when unscaled.
    if (lines && dw == sw && dh == sh) {
        CopyBlock(*lines, dx, dy, sx, sy, sw, sh);
        return;
    }
    TCanvas* c = E.fCurrentView->Canvas();
    c->SetStretchBltMode(TStretchBltMode::HALFTONE);
    // The current view cannot be read while it is being overwritten by the same stretch, so it is
    // read from a temporary copy.
    if (&Src == E.fCurrentView.get()) {
        TBitmap copy;
        copy.Assign(Src);
        c->StretchBlt(dx, dy, dw, dh, *copy.Canvas(), sx, sy, sw, sh, cmSrcCopy);
    } else {
        c->StretchBlt(dx, dy, dw, dh, *Src.Canvas(), sx, sy, sw, sh, cmSrcCopy);
    }
}

void TRSTransitionDraw::FillBG(int32_t x, int32_t y, int32_t w, int32_t h) {
    const int32_t x0 = std::max(0, x), y0 = std::max(0, y), x1 = std::min(W, x + w), y1 = std::min(H, y + h);
    const TRGB bg = BG();
    // A rectangle wholly outside the picture can leave x1 below x0; taking the larger of the two
    // as the end gives std::fill an empty range instead of a reversed one.
    for (int32_t r = y0; r < y1; ++r)
        std::fill(C(r) + x0, C(r) + std::max(x0, x1), bg);
}

void TRSTransitionDraw::BlitThroughRegion(const TRegion* Region, const std::vector<uint8_t*>& Src) {
    if (!Region || Region->IsEmpty())
        return;
    // Each rectangle is copied to the place it came from, so the region acts as a mask that
    // uncovers Src without moving it.
    for (const TRect& r : Region->Rects())
        CopyBlock(Src, r.Left, r.Top, r.Left, r.Top, r.Width(), r.Height());
}

// Draws the source rectangle into the quadrilateral Q in perspective. The corners must come in the
// order top left, top right, bottom right, bottom left of the source. It walks over the
// destination pixels and looks up the source for each, so there are no holes however far the
// picture is enlarged; the nearest pixel is taken, without smoothing.
void TRSTransitionDraw::QuadDraw(const std::vector<uint8_t*>& Src, int32_t sx, int32_t sy, int32_t sw,
                                 int32_t sh, const TPoint (&Q)[4]) {
    if (sw <= 0 || sh <= 0)
        return;
    // The projective map of the unit square onto the quadrilateral, then its inverse.
    const double x0 = Q[0].X, y0 = Q[0].Y, x1 = Q[1].X, y1 = Q[1].Y, x2 = Q[2].X, y2 = Q[2].Y, x3 = Q[3].X,
                 y3 = Q[3].Y;
    const double dx1 = x1 - x2, dx2 = x3 - x2, dx3 = x0 - x1 + x2 - x3;
    const double dy1 = y1 - y2, dy2 = y3 - y2, dy3 = y0 - y1 + y2 - y3;
    // For a parallelogram dx3 and dy3 are both zero, so g and h stay zero and the map is a plain
    // affine one. Otherwise they carry the perspective.
    double g = 0, h = 0;
    if (dx3 != 0 || dy3 != 0) {
        const double den = dx1 * dy2 - dx2 * dy1;
        if (den == 0)
            return;
        g = (dx3 * dy2 - dx2 * dy3) / den;
        h = (dx1 * dy3 - dx3 * dy1) / den;
    }
    const double a = x1 - x0 + g * x1, b = x3 - x0 + h * x3, c = x0;
    const double d = y1 - y0 + g * y1, e = y3 - y0 + h * y3, f = y0;
    // Adjugate of [[a b c] [d e f] [g h 1]].
    const double A = e - f * h, B = c * h - b, Cc = b * f - c * e;
    const double D = f * g - d, Ee = a - c * g, F = c * d - a * f;
    // The adjugate is not divided by the determinant, because that common factor cancels in the
    // division by w below. The determinant is needed only to reject a quadrilateral that has
    // collapsed.
    const double G = d * h - e * g, Hh = b * g - a * h, I = a * e - b * d;
    if (std::abs(a * A + b * D + c * G) < 1e-12)
        return;
    // Only the bounding box of the quadrilateral, clipped to the picture, is scanned. A page
    // turned edge-on has a box of zero width and draws nothing.
    const int32_t bx0 = std::max(0, static_cast<int32_t>(std::floor(std::min({x0, x1, x2, x3}))));
    const int32_t bx1 = std::min(W, static_cast<int32_t>(std::ceil(std::max({x0, x1, x2, x3}))));
    const int32_t by0 = std::max(0, static_cast<int32_t>(std::floor(std::min({y0, y1, y2, y3}))));
    const int32_t by1 = std::min(H, static_cast<int32_t>(std::ceil(std::max({y0, y1, y2, y3}))));
    for (int32_t y = by0; y < by1; ++y) {
        TRGB* out = C(y);
        // Sampling at the pixel centre, with the half-open test on u and v below, keeps two
        // quadrilaterals with a common edge from both claiming the pixels along it, apart from
        // rounding.
        const double py = y + 0.5;
        for (int32_t x = bx0; x < bx1; ++x) {
            const double px = x + 0.5;
            const double w = G * px + Hh * py + I;
            if (w == 0)
                continue;
            const double u = (A * px + B * py + Cc) / w, v = (D * px + Ee * py + F) / w;
            // Written as a negated condition so that a NaN is skipped as well.
            if (!(u >= 0 && u < 1 && v >= 0 && v < 1))
                continue;
            // The limit sw - 1 guards against u * sw being rounded up to sw when u is just below
            // 1.
            const int32_t ix = sx + std::min(sw - 1, static_cast<int32_t>(u * sw));
            const int32_t iy = sy + std::min(sh - 1, static_cast<int32_t>(v * sh));
            if (ix >= 0 && ix < W && iy >= 0 && iy < H)
                out[x] = reinterpret_cast<const TRGB*>(Src[iy])[ix];
        }
    }
}

// Mixes the columns x0 to x1 - 1 with the background; f is the weight of the picture out of 1024,
// so 1024 leaves it as it is and smaller values darken or tint it. It changes the view in place:
// the caller must repaint these columns before shading them again, or the effect builds up from
// step to step.
void TRSTransitionDraw::ShadeColumns(int32_t x0, int32_t x1, int32_t f) {
    x0 = std::max(0, x0);
    x1 = std::min(W, x1);
    const TRGB bg = BG();
    for (int32_t r = 0; r < H && x0 < x1; ++r) {
        TRGB* row = C(r);
        for (int32_t x = x0; x < x1; ++x)
            row[x] = Blend(bg, row[x], static_cast<uint32_t>(f));
    }
}

// Does the same for the rows y0 to y1 - 1, with the same need to repaint first.
void TRSTransitionDraw::ShadeRows(int32_t y0, int32_t y1, int32_t f) {
    const TRGB bg = BG();
    for (int32_t r = std::max(0, y0); r < std::min(H, y1); ++r) {
        TRGB* row = C(r);
        for (int32_t x = 0; x < W; ++x)
            row[x] = Blend(bg, row[x], static_cast<uint32_t>(f));
    }
}

void TRSTransitionDraw::VLine(int32_t x, int32_t Width, TRGB Color) {
    for (int32_t c = std::max(0, x); c < std::min(W, x + Width); ++c)
        for (int32_t r = 0; r < H; ++r)
            C(r)[c] = Color;
}

void TRSTransitionDraw::HLine(int32_t y, int32_t Width, TRGB Color) {
    for (int32_t r = std::max(0, y); r < std::min(H, y + Width); ++r)
        std::fill(C(r), C(r) + W, Color);
}

namespace {

// Divides by 1024 rounding down. Callers widen to 64 bits before multiplying, so a step times a
// picture size cannot overflow.
int32_t Shr10(int64_t v) {
    return static_cast<int32_t>(v >> 10);
}
int32_t RoundDiv1024(int64_t v) {
    return static_cast<int32_t>(Round(static_cast<double>(v) / 1024));
}

} // namespace

// Draws step s of one effect into the current view, with s running from 0 for the source picture
// to 1024 for the target. Row selects the family and its variant through A and B. Some families
// redraw everything at each step, while others add to what the previous step left, so the latter
// need steps in rising order and an undisturbed view between them.
void TRSTransitionDraw::ScanLineEffect(TRSEffectRow Row, int32_t s) {
    using F = TRSEffectFamily;
    // Families that build on the previous picture must first lay down the source, even when the
    // first step drawn is already past 0.
    const bool first = s == 0 || E.fFirstStep;
    auto& SL = E.fSourceShotLines;
    auto& TL = E.fTargetShotLines;
    switch (Row.Family) {
    case F::Blend: {
        const TRGB bg = BG();
        for (int32_t r = 0; r < H; ++r) {
            const TRGB *src = S(r), *tgt = T(r);
            TRGB* out = C(r);
            switch (Row.A) {
            case 0:
                for (int32_t x = 0; x < W; ++x)
                    out[x] = Blend(src[x], tgt[x], s);
                break;
            case 1:
                for (int32_t x = 0; x < W; ++x)
                    out[x] = Blend(src[x], bg, s);
                break;
            case 2:
                for (int32_t x = 0; x < W; ++x)
                    out[x] = Blend(bg, tgt[x], s);
                break;
            // A fade through the background in two halves, each with its own full weight range: at
            // s 256 the source is half gone (weight 512), at 512 only background is left, and at
            // 768 the target is half there.
            default:
                if (s < 512)
                    for (int32_t x = 0; x < W; ++x)
                        out[x] = Blend(src[x], bg, 2 * s);
                else
                    for (int32_t x = 0; x < W; ++x)
                        out[x] = Blend(bg, tgt[x], 2 * s - 1024);
            }
        }
        break;
    }
    case F::Wipe: {
        if (first)
            CopyAll(SL);
        // The third value is the red one, so the line is red normally and grey, two pixels wide,
        // in the alternative look. The next step's copy covers the line of the step before.
        const TRGB edge = Alt ? TRGB{0x80, 0x80, 0x80} : TRGB{0, 0, 0xFF};
        const int32_t lw = Alt ? 2 : 1;
        int32_t pos = 0;
        switch (Row.A) {
        case 0:
            pos = Shr10(int64_t{s} * W);
            CopyBlock(TL, 0, 0, 0, 0, pos, H);
            break;
        case 1:
            pos = RoundDiv1024(int64_t{W} * (1024 - s));
            CopyBlock(TL, pos, 0, pos, 0, RoundDiv1024(int64_t{s} * W), H);
            break;
        case 2:
            pos = RoundDiv1024(int64_t{s} * H);
            CopyBlock(TL, 0, 0, 0, 0, W, pos);
            break;
        default:
            pos = RoundDiv1024(int64_t{H} * (1024 - s));
            CopyBlock(TL, 0, pos, 0, pos, W, RoundDiv1024(int64_t{s} * H));
        }
        // The edge line marks a wipe in progress: on the first and the finished picture it
        // would stay as a stripe on the border.
        if (Row.B && s > 0 && s < 1024) {
            if (Row.A < 2)
                VLine(pos, lw, edge);
            else
                HLine(pos, lw, edge);
        }
        break;
    }
    case F::CornerSlide: {
        if (first)
            CopyAll(SL);
        const int32_t u = 1024 - s;
        // The sign of Row.A and Row.B is applied after rounding, so opposite directions travel the
        // same distance. With A -1, W 800 and s 256, u is 768 and the target lies at x -600,
        // leaving its last 200 columns visible. The offset only shrinks as s grows, so each step
        // covers the one before.
        CopyBlock(TL, Row.A * Shr10(int64_t{u} * W), Row.B * Shr10(int64_t{u} * H), 0, 0, W, H);
        break;
    }
    case F::Move: {
        // The two parts are rounded down separately, so a and a2 may add up to one less than W.
        // Each variant therefore uses just one of them and fills the rest by subtraction.
        const int32_t a = Shr10(int64_t{s} * W), a2 = Shr10(int64_t{1024 - s} * W);
        const int32_t h = Shr10(int64_t{s} * H), h2 = Shr10(int64_t{1024 - s} * H);
        // Each variant: the first part of the result and the picture and offset it comes
        // from, then the rest.
        auto rowcat = [&](int32_t r, const TRGB* p1, int32_t o1, int32_t n1, const TRGB* p2, int32_t o2) {
            TRGB* out = C(r);
            std::memmove(out, p1 + o1, static_cast<size_t>(n1) * 3);
            std::memmove(out + n1, p2 + o2, static_cast<size_t>(W - n1) * 3);
        };
        auto rows = [&](int32_t n1, const std::vector<uint8_t*>& p1, int32_t o1,
                        const std::vector<uint8_t*>& p2, int32_t o2) {
            for (int32_t r = 0; r < H; ++r) {
                const uint8_t* from = r < n1 ? p1[o1 + r] : p2[o2 + r - n1];
                std::memmove(E.fCurrentViewLines[r], from, static_cast<size_t>(W) * 3);
            }
        };
        // Variants 0, 2, 4 and 6 push the source out with the target following it. In 1, 5 and 7
        // the source leaves and uncovers a resting target, and in 3 the target slides over a
        // resting source. With W 800 and s 256 in variant 0, the first 200 columns are the last
        // 200 of the target, followed by the source from its column 0.
        switch (Row.A) {
        case 0:
            for (int32_t r = 0; r < H; ++r)
                rowcat(r, T(r), W - a, a, S(r), 0);
            break;
        case 1:
            for (int32_t r = 0; r < H; ++r)
                rowcat(r, T(r), 0, a, S(r), 0);
            break;
        case 2:
            for (int32_t r = 0; r < H; ++r)
                rowcat(r, S(r), W - a2, a2, T(r), 0);
            break;
        case 3:
            for (int32_t r = 0; r < H; ++r)
                rowcat(r, S(r), 0, a2, T(r), 0);
            break;
        case 4:
            rows(h, TL, H - h, SL, 0);
            break;
        case 5:
            rows(h, TL, 0, SL, 0);
            break;
        case 6:
            rows(h2, SL, H - h2, TL, 0);
            break;
        default:
            // The offset h2 cancels the row shift in the second part, so each target row appears
            // at its own place.
            rows(h2, SL, H - h2, TL, h2);
            break;
        }
        break;
    }
    case F::RandomPoints:
    case F::RandomBoxes: {
        if (first)
            CopyAll(SL);
        if (s <= 0)
            break;
        // The random draws leave a few pixels untouched; the last step completes the picture.
        if (s >= 1024) {
            CopyAll(TL);
            break;
        }
        const bool points = Row.Family == F::RandomPoints;
        const int32_t box = Alt ? 16 : 8;
        // Draws so far: per row for the points, in all for the boxes; growing with s squared.
        const double unit =
            points ? static_cast<double>(W) : static_cast<double>((int64_t{W} * H) / (box * box));
        // For points with W 640, s 512 gives 512 / 180 * 512 * 640 / 1024, about 910 draws per row
        // so far. The quadratic growth makes the effect start slowly, and the total exceeds the
        // number of pixels because many draws hit places already filled.
        const int32_t count = RoundToInt32(s / 180.0 * (s * unit) / 1024);
        // Only the draws added since the last step are made, so the counter must be zero when a
        // run starts and belong to this effect alone until it ends.
        const int32_t n = count - E.fAccum1;
        E.fAccum1 = count;
        if (points) {
            const int32_t run = Alt ? 6 : 1;
            for (int32_t r = 0; r < H; ++r) {
                const TRGB* tgt = T(r);
                TRGB* out = C(r);
                for (int32_t i = 0; i < n; ++i) {
                    const int32_t x = E.fRandom.Random(W);
                    for (int32_t k = x; k < std::min(W, x + run); ++k)
                        out[k] = tgt[k];
                }
            }
        } else {
            // Boxes start at multiples of 8, also the 16-pixel ones (they overlap).
            for (int32_t i = 0; i < n; ++i) {
                // The division drops the remainder, so 37 becomes 32. A box that reaches over the
                // right or bottom border is clipped by CopyBlock.
                const int32_t x = E.fRandom.Random(W) / 8 * 8;
                const int32_t y = E.fRandom.Random(H) / 8 * 8;
                CopyBlock(TL, x, y, x, y, box, box);
            }
        }
        break;
    }
    case F::Centre: {
        const int32_t cw = W / 2, ch = H / 2;
        // Even variants grow the target from the centre, odd ones shrink the source toward it.
        // With W 800 and s 256 an even variant has x 300 and w 200. Variants 0 and 1 open a window
        // on an unscaled picture, while 2 and 3 scale the whole picture into the rectangle.
        const int32_t k = Row.A % 2 == 0 ? s : 1024 - s;
        const int32_t x = cw - Shr10(int64_t{k} * cw), y = ch - Shr10(int64_t{k} * ch);
        const int32_t w = Shr10(int64_t{k} * W), h = Shr10(int64_t{k} * H);
        if (Row.A % 2 == 0) {
            if (first)
                CopyAll(SL);
        } else {
            // A shrinking source frees pixels at every step, so the target beneath it has to be
            // laid down again each time.
            CopyAll(TL);
        }
        if (Row.A == 0)
            CopyBlock(TL, x, y, x, y, w, h);
        else if (Row.A == 1)
            CopyBlock(SL, x, y, x, y, w, h);
        else if (Row.A == 2)
            Stretch(*E.fTargetShot, x, y, w, h, 0, 0, W, H);
        else
            Stretch(*E.fSourceShot, x, y, w, h, 0, 0, W, H);
        break;
    }
    case F::SoftWipe: {
        const bool horizontal = Row.A < 2, forward = Row.A % 2 == 0;
        const int32_t len = horizontal ? W : H;
        const int32_t ramp = len / (Alt ? 4 : 8);
        // The path is longer than the picture by one ramp, so the ramp has left it completely at
        // the end. With W 800 the ramp is 100; at s 512 pos is 450, giving weight 0 at column 450,
        // 512 at 400 and 1024 from 350 down.
        const int32_t pos = MulDiv(ramp + len, forward ? s : 1024 - s, 1024);
        // The weight of B at column or row j: a linear ramp behind pos; a picture too small
        // for a ramp gets a hard edge at pos.
        auto weight = [&](int32_t j) -> uint32_t {
            if (j > pos)
                return 0;
            if (ramp <= 0)
                return j < pos ? 1024 : 0;
            return static_cast<uint32_t>(std::min(1024, MulDiv(1024, pos - j, ramp)));
        };
        for (int32_t r = 0; r < H; ++r) {
            // Backward variants run the same ramp in reverse with the pictures exchanged: the
            // source is the one behind pos and retreats as s grows.
            const TRGB *a = forward ? S(r) : T(r), *b = forward ? T(r) : S(r);
            TRGB* out = C(r);
            if (horizontal) {
                for (int32_t x = 0; x < W; ++x)
                    out[x] = Blend(a[x], b[x], weight(x));
            } else {
                const uint32_t w = weight(r);
                for (int32_t x = 0; x < W; ++x)
                    out[x] = Blend(a[x], b[x], w);
            }
        }
        break;
    }
    // The page turns about the spine at hw. Up to s 512 the source page narrows toward the spine;
    // after that the target page widens on the other side. Row.A 1 turns from right to left, and
    // Row.B chooses the perspective form.
    case F::PageFlip: {
        if (first)
            CopyAll(SL);
        if (s == 0)
            break;
        const bool forward = Row.A == 1;
        const int32_t hw = W / 2;
        int32_t edge = 0;
        // Rises from 0 to 512 at the middle and falls back to 0, so the perspective and the spine
        // tint vanish at both ends.
        const int32_t n = s > 512 ? 1024 - s : s;
        if (!Row.B) {
            if (forward) {
                CopyBlock(TL, hw, 0, hw, 0, W - hw, H);
                if (s > 512) {
                    const int32_t w = MulDiv(W, s - 512, 512);
                    // The shading below has darkened this half in the view during the previous
                    // step, so it is painted afresh. The alternative flat look is not shaded and
                    // can keep what is there.
                    if (!Alt)
                        CopyBlock(SL, 0, 0, 0, 0, hw, H);
                    const int32_t b = w / 2;
                    Stretch(*E.fTargetShot, hw - b, 0, b, H, 0, 0, hw, H);
                    edge = hw - b;
                } else {
                    // With W 800 and s 256 the source's right half is squeezed into 200 columns
                    // and the edge stands at 600; at s 768 the target's left half covers 200
                    // columns and the edge stands at 200.
                    const int32_t b = MulDiv(W, 512 - s, 1024);
                    Stretch(*E.fSourceShot, hw, 0, b, H, hw, 0, W - hw, H);
                    edge = hw + b;
                }
            } else {
                CopyBlock(TL, 0, 0, 0, 0, hw, H);
                if (s > 512) {
                    const int32_t w = MulDiv(W, s - 512, 512);
                    CopyBlock(SL, hw, 0, hw, 0, W - hw, H);
                    const int32_t b = w / 2;
                    Stretch(*E.fTargetShot, hw, 0, b, H, hw, 0, W - hw, H);
                    edge = hw + b;
                } else {
                    edge = MulDiv(W, s, 1024);
                    Stretch(*E.fSourceShot, edge, 0, hw - edge, H, 0, 0, hw, H);
                }
            }
        } else {
            // The inset is greatest at the middle of the turn: with H 600 and s 512, a is 60 and b
            // is 30.
            const int32_t a = MulDiv(H, n, 5120), b = a / 2;
            FillBG(0, 0, W, H);
            using Q = TPoint[4];
            if (forward) {
                // The two resting pages come first and the turning page is drawn over them. Its
                // outer edge has the full height, which makes it seem to rise toward the viewer.
                QuadDraw(SL, 0, 0, hw, H, Q{{b, b}, {hw, a}, {hw, H - a}, {b, H - b}});
                QuadDraw(TL, hw, 0, W - hw, H, Q{{hw, a}, {W - b, b}, {W - b, H - b}, {hw, H - a}});
                if (s > 512) {
                    const int32_t d = MulDiv(W, s - 512, 512) / 2;
                    QuadDraw(TL, 0, 0, hw, H, Q{{hw - d, 0}, {hw, a}, {hw, H - a}, {hw - d, H}});
                    edge = hw - d;
                } else {
                    const int32_t d = MulDiv(W, 512 - s, 1024);
                    QuadDraw(SL, hw, 0, W - hw, H, Q{{hw, a}, {hw + d, 0}, {hw + d, H}, {hw, H - a}});
                    edge = hw + d;
                }
            } else {
                QuadDraw(TL, 0, 0, hw, H, Q{{b, 0}, {hw, a}, {hw, H - a}, {b, H}});
                QuadDraw(SL, hw, 0, W - hw, H, Q{{hw, a}, {W - b, 0}, {W - b, H}, {hw, H - a}});
                if (s > 512) {
                    const int32_t d = MulDiv(W, s - 512, 512) / 2;
                    QuadDraw(TL, hw, 0, W - hw, H, Q{{hw, a}, {hw + d, 0}, {hw + d, H}, {hw, H - a}});
                    edge = hw + d;
                } else {
                    const int32_t d = MulDiv(W, s, 1024);
                    QuadDraw(SL, 0, 0, hw, H, Q{{d, 0}, {hw, a}, {hw, H - a}, {d, H}});
                    edge = d;
                }
            }
        }
        if (!Alt || Row.B) {
            // Page shading: the part the turning page covers darkens toward the middle.
            const int32_t f = std::min<int32_t>(1024, s >= 512 ? 1536 - s : s + 512);
            // A column is shaded when its side of the edge is the side the page turns over.
            int32_t x0 = 0, x1 = 0; // the shaded columns x0 .. x1 - 1, and the complement if flip
            // These bounds describe the forward turn; the backward turn shades the other side of
            // the edge. With W 800 and s 256 the forward edge is 600 and columns 601 to 799 are
            // shaded, while the backward edge is 200 and columns 0 to 200 are shaded.
            if (s >= 512) {
                x0 = 0;
                x1 = edge; // j < edge
            } else {
                x0 = edge + 1;
                x1 = W; // j > edge
            }
            if (forward) {
                ShadeColumns(x0, x1, f);
            } else {
                // One of the two calls gets an empty range: x0 is 0 in the second half and x1 is W
                // in the first.
                ShadeColumns(0, std::min(x0, W), f);
                ShadeColumns(std::max(x1, 0), W, f);
            }
            // The page's edge; a line on the picture's border (the first and last frames)
            // would leave a black column in the finished picture, so none is drawn there.
            if (edge > 0 && edge < W)
                VLine(edge, 1, TRGB{0, 0, 0});
        }
        if (Row.B && !Alt) {
            // The spine tinted toward the background.
            const int32_t op = MulDiv(n, 255, 1024);
            const TRGB bg = BG();
            for (int32_t r = 0; r < H && hw < W; ++r) {
                TRGB& p = C(r)[hw];
                // Adding 127 before dividing by 255 rounds to the nearest value. The background's
                // share is at most about half, reached at the middle of the turn.
                p = TRGB{static_cast<uint8_t>((p.b * (255 - op) + bg.b * op + 127) / 255),
                         static_cast<uint8_t>((p.g * (255 - op) + bg.g * op + 127) / 255),
                         static_cast<uint8_t>((p.r * (255 - op) + bg.r * op + 127) / 255)};
            }
        }
        break;
    }
    // Two faces share the edge e, which crosses the picture as s grows: rightward for direction 0,
    // leftward for 1, down for 2 and up for 3. Every step redraws the whole picture, so no
    // first-step copy is needed and shading in place does not build up.
    case F::Cube: {
        const int32_t dir = Row.A;
        int32_t e = 0;
        if (dir < 2) {
            // The step is rounded on the longer side and then scaled to the direction of travel.
            // With W 400, H 800 and s 256 it is 200 rows, scaled to 100 columns; at s 1024 it
            // comes to exactly W.
            const int32_t q = W < H ? MulDiv(MulDiv(H, s, 1024), W, H) : MulDiv(W, s, 1024);
            e = dir == 0 ? q : W - q;
        } else {
            const int32_t q = W < H ? MulDiv(H, s, 1024) : MulDiv(MulDiv(W, s, 1024), H, W);
            e = dir == 2 ? q : H - q;
        }
        TBitmap& Sb = *E.fSourceShot;
        TBitmap& Tb = *E.fTargetShot;
        using Q = TPoint[4];
        if (!Row.B) {
            switch (dir) {
            case 0:
                Stretch(Tb, 0, 0, e, H, 0, 0, W, H);
                Stretch(Sb, e, 0, W - e, H, 0, 0, W, H);
                break;
            case 1:
                Stretch(Sb, 0, 0, e, H, 0, 0, W, H);
                Stretch(Tb, e, 0, W - e, H, 0, 0, W, H);
                break;
            case 2:
                Stretch(Tb, 0, 0, W, e, 0, 0, W, H);
                Stretch(Sb, 0, e, W, H - e, 0, 0, W, H);
                break;
            default:
                Stretch(Sb, 0, 0, W, e, 0, 0, W, H);
                Stretch(Tb, 0, e, W, H - e, 0, 0, W, H);
            }
        } else {
            FillBG(0, 0, W, H);
            switch (dir) {
            case 0: {
                // Both faces have full height at the common edge and are inset at their outer
                // edges, by up to a quarter of the height. With H 600 and s 512 both insets are
                // 75. The face that fills the picture at either end has no inset, so it appears
                // undistorted.
                const int32_t d1 = MulDiv(H, 1024 - s, 4096), d2 = MulDiv(H, s, 4096);
                QuadDraw(TL, 0, 0, W, H, Q{{0, d1}, {e, 0}, {e, H}, {0, H - d1}});
                QuadDraw(SL, 0, 0, W, H, Q{{e, 0}, {W, d2}, {W, H - d2}, {e, H}});
                break;
            }
            case 1: {
                const int32_t d1 = MulDiv(H, s, 4096), d2 = MulDiv(H, 1024 - s, 4096);
                QuadDraw(SL, 0, 0, W, H, Q{{0, d1}, {e, 0}, {e, H}, {0, H - d1}});
                QuadDraw(TL, 0, 0, W, H, Q{{e, 0}, {W, d2}, {W, H - d2}, {e, H}});
                break;
            }
            case 2: {
                const int32_t d1 = MulDiv(W, 1024 - s, 4096), d2 = MulDiv(W, s, 4096);
                QuadDraw(TL, 0, 0, W, H, Q{{d1, 0}, {W - d1, 0}, {W, e}, {0, e}});
                QuadDraw(SL, 0, 0, W, H, Q{{0, e}, {W, e}, {W - d2, H}, {d2, H}});
                break;
            }
            default: {
                const int32_t d1 = MulDiv(W, s, 4096), d2 = MulDiv(W, 1024 - s, 4096);
                QuadDraw(SL, 0, 0, W, H, Q{{d1, 0}, {W - d1, 0}, {W, e}, {0, e}});
                QuadDraw(TL, 0, 0, W, H, Q{{0, e}, {W, e}, {W - d2, H}, {d2, H}});
            }
            }
        }
        if (!Alt) {
            // The incoming face starts at weight 257 and reaches full brightness by s 768, while
            // the outgoing one stays bright until s 256 and then darkens. At s 512 both are at
            // 769.
            const int32_t k1 = std::min<int32_t>(1024, RoundToInt32(s + 256.667));
            const int32_t k2 = std::min<int32_t>(1024, RoundToInt32(1024 - s + 256.667));
            // In even directions the target lies before the edge, in odd ones the source does, so
            // the two weights change places.
            const int32_t fb = dir % 2 == 0 ? k1 : k2, fa = dir % 2 == 0 ? k2 : k1;
            if (dir < 2) {
                ShadeColumns(0, e, fb);
                ShadeColumns(e, W, fa);
            } else {
                ShadeRows(0, e, fb);
                ShadeRows(e, H, fa);
            }
        }
        break;
    }
    // A family not handled here leaves the view as it is.
    default:
        break;
    }
}

} // namespace rs
