// The region effects: rectangle wipes, expands, slides and shrinks, unrolls, pushes, curved
// wipes, bars, shredding, speckles, polygon wipes, rotating polygons, blinds, random-order
// bands, zigzags and twists; and the shape, word, random-cell, sweep and pac-man effects.
// Each draws onto the current view, which holds the previous frame.
#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <numbers>

#include "rsmath.h"
#include "rsmessages.h"
#include "rssettings.h"
#include "rsutils_fit.h"
#include "rsxtransitions_p.h"
#include "sysinfo.h"

namespace rs {

namespace {

// The hook lives inside the function, so it is constructed on first use and does not depend on the
// initialisation order of other files. The setter and ShapeIn share this one instance.
TRSTransitionShapeRegionHook& ShapeHook() {
    static TRSTransitionShapeRegionHook hook;
    return hook;
}

// A growing list of rectangles turned into one region in one call.
class TComplexRegion {
  public:
    void Clear() { fRects.clear(); }
    // Stores the rectangle as given; callers work out the edges, and parts may lie outside the
    // frame.
    void AddRect(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) {
        fRects.emplace_back(Left, Top, Right, Bottom);
    }
    int32_t Count() const { return static_cast<int32_t>(fRects.size()); }
    // No region when nothing was added.
    HRGN CreateRegion() const { return fRects.empty() ? nullptr : CreateRectListRgn(fRects); }

  private:
    // Collected first because building the region from one list avoids a region combination for
    // each rectangle.
    std::vector<TRect> fRects;
};

// Takes the points in order and closes the outline itself. Winding fill keeps an area covered
// twice in the same direction solid, where alternate fill would leave a hole.
HRGN Poly(std::initializer_list<TPoint> Points) {
    const std::vector<TPoint> p(Points);
    return CreatePolygonRgn(p, static_cast<int32_t>(p.size()), TPolyFillMode::WINDING);
}
HRGN Poly(const std::vector<TPoint>& Points) {
    return CreatePolygonRgn(Points, static_cast<int32_t>(Points.size()), TPolyFillMode::WINDING);
}

// Acc := Acc combined with R (Acc alone when R is none; R when Acc is none, except for AND
// and DIFF, where a missing side means empty).
void Join(HRGN& Acc, HRGN R, TRegionCombineMode Mode = TRegionCombineMode::RGN_OR) {
    // A missing right side counts as empty: OR, XOR and DIFF then leave Acc as it is, and AND
    // empties it.
    if (!R)
        R = CreateRectRgn(0, 0, 0, 0);
    // Lets a loop start from an empty handle: the first OR or XOR simply takes over R. An empty
    // left side has nothing to intersect or subtract from, so AND and DIFF give an empty region.
    if (!Acc) {
        Acc = Mode == TRegionCombineMode::RGN_AND || Mode == TRegionCombineMode::RGN_DIFF
                  ? CreateRectRgn(0, 0, 0, 0)
                  : std::move(R);
        return;
    }
    // The order of the operands counts for DIFF, which keeps what is in Acc and not in R.
    Acc = CombineRgn(*Acc, *R, Mode);
}

// A rectangle with rounded corners; the corner ellipse is at most as large as the rectangle.
HRGN RoundRectRgn(int32_t l, int32_t t, int32_t r, int32_t b, int32_t cw, int32_t ch) {
    // Edges may arrive reversed, as the shrinking holes of the inward wipes compute both sides
    // from the progress.
    if (r < l)
        std::swap(l, r);
    if (b < t)
        std::swap(t, b);
    // An empty rectangle yields no region at all, which Join treats as empty.
    if (r - l <= 0 || b - t <= 0)
        return nullptr;
    // The radii are half the corner size, limited by the rectangle. For a width of 100 a corner of
    // 180 gives 50, a full half ellipse, and a corner of 90 gives 45, leaving 10 pixels of
    // straight edge.
    const double rx = std::min<double>(std::abs(cw), r - l) / 2,
                 ry = std::min<double>(std::abs(ch), b - t) / 2;
    if (rx < 1 || ry < 1)
        return CreateRectRgn(l, t, r, b);
    // Segments for each quarter arc, growing with the radii and held between 8 and 90; radii of
    // 100 and 100 give 50.
    const int n = std::clamp(static_cast<int>((rx + ry) / 4), 8, 90);
    std::vector<TPoint> p;
    const double cxs[4] = {r - rx, l + rx, l + rx, r - rx}, cys[4] = {t + ry, t + ry, b - ry, b - ry};
    // Goes round from the top right corner over the top left and bottom left to the bottom right.
    // Each arc ends where the next straight side begins, so the sides need no points of their own.
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k <= n; ++k) {
            const double a = (c * 90.0 + 90.0 * k / n) * std::numbers::pi / 180;
            p.push_back(
                TPoint{RoundToInt32(cxs[c] + rx * std::cos(a)), RoundToInt32(cys[c] - ry * std::sin(a))});
        }
    return Poly(p);
}

HRGN Diamond(int32_t l, int32_t t, int32_t r, int32_t b) {
    // Halving the distance from the first edge rounds the same way for negative coordinates, which
    // occur when a shape reaches beyond the frame.
    const int32_t mx = l + (r - l) / 2, my = t + (b - t) / 2;
    return Poly({{l, my}, {mx, t}, {r, my}, {mx, b}});
}

// Turns the points in place. With y growing downwards a positive angle is clockwise on screen: a
// point 10 to the right of the centre lands 10 below it after a quarter turn. Coordinates are
// rounded, so a caller should build fresh points each step, as Rotational does, rather than turn
// the same list repeatedly.
void RotatePolygonPoints(std::vector<TPoint>& Points, int32_t Cx, int32_t Cy, double Angle) {
    const double c = std::cos(Angle), s = std::sin(Angle);
    for (TPoint& p : Points) {
        const double dx = p.X - Cx, dy = p.Y - Cy;
        p = TPoint{Cx + RoundToInt32(dx * c - dy * s), Cy + RoundToInt32(dx * s + dy * c)};
    }
}

// The special shapes these effects draw besides the catalogue's, kept apart from its codes.
enum class TShapeKind : uint8_t { Catalogue, Word, Ellipse, Diamond };
struct TEffectShape {
    TShapeKind Kind = TShapeKind::Catalogue;
    // Read only when Kind is Catalogue; the other kinds leave this default in place.
    TRSShape Shape = TRSShape::rssStar6;
};

} // namespace

// Replaces the one hook that catalogue shapes go through. As long as none is set, ShapeIn gives no
// region for hearts, stars, crosses, explosions and lightning.
void SetTransitionShapeRegionHook(TRSTransitionShapeRegionHook Hook) {
    ShapeHook() = std::move(Hook);
}

// Turns text into a region: chooses the characters for this progress, draws them black on white in
// a scratch bitmap, collects each horizontal run of ink and scales the runs into Rect. Returns no
// region when there is nothing to draw or no room for it.
HRGN CreateWordRegion(const TRect& Rect, int32_t Percent, int32_t Low, int32_t High, bool WholeWord,
                      bool PositiveHeight) {
    TRSWordTransitionParams* wp = GetGlobalSettings()->WordTransitionParams();
    // Missing values are written back into the shared settings, so the defaults stay there after
    // this call.
    if (wp->Word().empty())
        wp->SetWord("A");
    if (wp->FontName().empty())
        wp->SetFontName("Arial");
    if (wp->Quality() < 10)
        wp->SetQuality(200);
    std::string text = wp->Word();
    bool unit = false;
    // A word in double quotes is shown as one unit without the quotes, whatever the progress. The
    // length test keeps a lone quote mark as an ordinary character, and an empty pair of quotes
    // becomes X.
    if (text.size() > 1 && text.front() == '"' && text.back() == '"') {
        text = text.substr(1, text.size() - 2);
        if (text.empty())
            text = "X";
        unit = true;
    }
    // The byte offset of every character (UTF-8).
    std::vector<size_t> chars;
    // The lead byte tells the length of the sequence, so a two-byte letter starting with 0xC3
    // advances by 2 and is not split.
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        chars.push_back(i);
        i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    }
    // A character runs from its own offset to that of the next one, or to the end of the text for
    // the last.
    auto charAt = [&](size_t k) {
        const size_t from = chars[k], to = k + 1 < chars.size() ? chars[k + 1] : text.size();
        return text.substr(from, to - from);
    };
    std::string shown;
    const size_t len = chars.size();
    // Otherwise one character is shown at a time, spread evenly from Low to High. For ABCD with 0
    // to 50 at 30 percent the index is 30 / 50 * 4 = 2.4, so C appears; at or below Low it is the
    // first character and from High on the last.
    if (WholeWord || unit || len <= 1)
        shown = text;
    else if (Low >= Percent)
        shown = charAt(0);
    else if (Percent < High)
        shown = charAt(std::min(
            len - 1, static_cast<size_t>(Trunc(static_cast<double>(Percent - Low) / (High - Low) * len))));
    else
        shown = charAt(len - 1);
    // The quality setting caps the height the text is drawn at. Larger targets are reached by
    // scaling the runs, so the cost of scanning does not grow with the frame.
    const int32_t height = std::min<int32_t>(Rect.Height(), wp->Quality());
    if (height <= 0 || shown.empty())
        return nullptr;
    // One pixel is enough at first: a canvas is needed to measure the text, and the real size is
    // known only after that.
    TBitmap bmp(1, 1, TPixelFormat::pf24bit);
    TCanvas* c = bmp.Canvas();
    c->Font().SetName(wp->FontName());
    c->Font().SetHeight(PositiveHeight ? height : -height);
    c->Font().SetStyle(wp->Style());
    // Without smoothing the glyph edges have no grey fringe, which matters because the scan below
    // counts every pixel that is not pure white as ink.
    c->Font().SetQuality(TFontQuality::fqNonAntialiased);
    c->Font().SetColor(clBlack);
    const TSize ext = c->TextExtent(shown);
    if (ext.cx <= 0 || ext.cy <= 0)
        return nullptr;
    // The resized bitmap must be filled with white before the text is drawn, or leftover pixels
    // would be read as ink.
    bmp.SetSize(ext.cx, ext.cy);
    c->Brush().SetColor(clWhite);
    c->Brush().SetStyle(TBrushStyle::bsSolid);
    c->FillRect(TRect(0, 0, ext.cx, ext.cy));
    c->TextOut(0, 0, shown);
    const TRect F = CalcFitImageRectInRect(ext.cx, ext.cy, Rect, true, true, true, true, 0, false);
    if (F.Height() <= 0)
        return nullptr;
    // The width is derived again from the fitted height and the measured proportions. Text of 50 x
    // 100 fitted to a height of 200 gets a width of 100 and a factor of 2 in both directions.
    const int32_t fw = RoundToInt32(static_cast<double>(ext.cx) / ext.cy * F.Height());
    const double sx = static_cast<double>(fw) / ext.cx, sy = static_cast<double>(F.Height()) / ext.cy;
    TComplexRegion cr;
    for (int32_t y = 0; y < ext.cy; ++y) {
        const TRGB* row = reinterpret_cast<const TRGB*>(bmp.ScanLine(y));
        for (int32_t x = 0; x < ext.cx;) {
            if (row[x] == TRGB{255, 255, 255}) {
                ++x;
                continue;
            }
            // Gathers one run of ink up to the next white pixel or the end of the row, so a solid
            // stroke costs one rectangle a row instead of one a pixel.
            const int32_t x0 = x;
            while (x < ext.cx && !(row[x] == TRGB{255, 255, 255}))
                ++x;
            // The bottom of one row and the top of the next come from the same expression, so
            // rounding leaves no gaps between them when the text is enlarged.
            cr.AddRect(F.Left + TruncToInt32(x0 * sx), F.Top + TruncToInt32(y * sy),
                       F.Left + TruncToInt32(x * sx), F.Top + TruncToInt32((y + 1) * sy));
        }
    }
    // Text without ink, such as a space, gives no region.
    return cr.CreateRegion();
}

// The shapes the shape rows draw; heart and lightning change with the alternative form, the
// six-pointed star is the one the settings choose.
enum class TRSRegionShape : uint8_t {
    // The value of rows made with Row(), whose routines do not ask for a shape.
    None,
    Ellipse,
    Diamond,
    Word,
    Heart,
    Star5,
    Star6,
    // The rows turn it: by half a turn in the alternative form for the expanding cells and wipes,
    // and back and forth for the random cells.
    Explosion,
    Cross,
    Lightning
};

// Declared early because a row holds a pointer to one of its member functions, while those
// functions take a row in turn.
struct TRSRegionDraw;

// One region effect: its type, the routine that draws it and the routine's arguments.
struct TRSRegionRow {
    TRSTransitionType Type;
    // Run calls it on the drawing object and hands it the row itself, so one routine can serve
    // several effects that differ in their arguments alone.
    void (TRSRegionDraw::*Draw)(const TRSRegionRow&);
    // Their meaning belongs to the routine: a side, a corner, a bar mode, a direction or a number
    // of rows. The comment at each routine or group of rows gives the order.
    int8_t A = 0, B = 0, C = 0, D = 0;
    TRSRegionShape Shape = TRSRegionShape::None;
    // Quarter turns of the shape in the alternative form; -1: half a turn every other step.
    int8_t Angle = 0;
    // An alternative scale of 0 means the normal scale also holds in the alternative form.
    double Scale = 0, AltScale = 0;
};
// The worker for one step of a region effect. The constructor derives the progress sizes, the
// routine named by the row builds a region or a set of blocks from them, and target pixels are
// then copied into the current view. The object is rebuilt on each step, so whatever must last,
// such as a random order or the mouth phase, is kept in the engine.
struct TRSRegionDraw {
    TRSTransitionDraw& D;
    TRSTransitionEffects& E;
    // P is the progress in percent, PW and PH the part of the frame that goes with it, cx and cy
    // the centre, and s the raw step for routines that need finer movement than whole percents.
    int32_t W, H, P, PW, PH, cx, cy, s;
    bool Alt;
    // The engine's running generator: its numbers differ from step to step, unlike those of the
    // generators seeded from fTargetSeed in the random cell effects.
    TRSTransitionRandom& Rnd;

    TRSRegionDraw(TRSTransitionDraw& Draw, TRSTransitionEffects& Engine, TRSTransitionRandom& Random,
                  int32_t Step)
        : D(Draw), E(Engine), W(Draw.W), H(Draw.H), s(Step), Alt(Draw.Alt), Rnd(Random) {
        // Steps are counted out of 1024, so step 512 is 50 percent and step 1024 is 100.
        P = RoundToInt32(Step / 1024.0 * 100);
        // The longer side is scaled by the percentage and the other follows from it, which keeps
        // the frame's proportions. A 640 x 480 frame at 25 percent gives 160 and 120. The tests
        // for zero keep an empty frame from dividing by zero.
        if (W >= H) {
            PW = MulDiv(W, P, 100);
            PH = W > 0 ? MulDiv(PW, H, W) : 0;
        } else {
            PH = MulDiv(H, P, 100);
            PW = H > 0 ? MulDiv(PH, W, H) : 0;
        }
        // Integer halves: for an odd size twice the centre is one less than the size, so formulas
        // built on 2 * cx and on W can differ by a pixel.
        cx = W / 2;
        cy = H / 2;
    }

    std::vector<uint8_t*>& TL() { return D.E.fTargetShotLines; }
    std::vector<uint8_t*>& SL() { return D.E.fSourceShotLines; }
    std::vector<uint8_t*>& CL() { return D.E.fCurrentViewLines; }
    // Stretching needs the bitmap itself, while plain copies work from the row tables above.
    TBitmap& Tb() { return *D.E.fTargetShot; }

    // Source and destination are the same place, so the target appears where it will finally
    // stand.
    void Copy(int32_t x, int32_t y, int32_t w, int32_t h) { D.CopyBlock(TL(), x, y, x, y, w, h); }
    // The source block comes first here and the destination last, the reverse of CopyBlock; mind
    // the order when moving calls between the two.
    void CopyTo(int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t dx, int32_t dy) {
        D.CopyBlock(TL(), dx, dy, sx, sy, sw, sh);
    }
    // Like CopyTo, takes the source first and the destination second, while the underlying Stretch
    // wants the destination first.
    void St(int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t dx, int32_t dy, int32_t dw, int32_t dh) {
        D.Stretch(Tb(), dx, dy, dw, dh, sx, sy, sw, sh);
    }
    // Adds target pixels where the region lies and leaves the rest of the view as the previous
    // step drew it. An effect whose region grows can rely on that; one whose region changes shape
    // has to repaint the source first.
    void Reveal(const HRGN& R) { D.BlitThroughRegion(R.get(), TL()); }
    // Wipes out what earlier steps revealed, so that the frame shows this step's region alone.
    void SourceWhole() { D.CopyAll(SL()); }

    // Black at a constant opacity (out of 255) over a rectangle of the current view.
    void Darken(int32_t l, int32_t t, int32_t r, int32_t b, int32_t Alpha) {
        Alpha = std::clamp(Alpha, 0, 255);
        // The loops are limited to the frame, so callers can pass edges outside it.
        for (int32_t y = std::max(0, t); y < std::min(H, b); ++y) {
            TRGB* row = D.C(y);
            for (int32_t x = std::max(0, l); x < std::min(W, r); ++x) {
                TRGB& p = row[x];
                // Scales each channel by what the black lets through, rounded to nearest: 200 at
                // an opacity of 100 becomes (200 * 155 + 127) / 255 = 122.
                p = TRGB{static_cast<uint8_t>((p.b * (255 - Alpha) + 127) / 255),
                         static_cast<uint8_t>((p.g * (255 - Alpha) + 127) / 255),
                         static_cast<uint8_t>((p.r * (255 - Alpha) + 127) / 255)};
            }
        }
    }

    // The mirrored strip of T behind an unroll: the block of T from Src mirrored into
    // [L, L + n) along x (or y).
    void MirrorStrip(bool Horizontal, int32_t L, int32_t Src, int32_t n) {
        for (int32_t i = 0; i < n; ++i) {
            // The source index runs backwards while the destination runs forwards. With L = 10,
            // Src = 20 and n = 5, position 10 takes 24 and position 14 takes 20.
            const int32_t d = L + i, sidx = Src + n - 1 - i;
            if (Horizontal) {
                // Positions outside the frame are skipped one by one, so a strip that is partly
                // outside still draws its visible part.
                if (d < 0 || d >= W || sidx < 0 || sidx >= W)
                    continue;
                for (int32_t r = 0; r < H; ++r)
                    D.C(r)[d] = D.T(r)[sidx];
            } else {
                if (d < 0 || d >= H || sidx < 0 || sidx >= H)
                    continue;
                // A mirrored strip along y is a set of whole rows, so each one is copied in a
                // single call; along x the pixels of a column are fetched row by row.
                std::copy(D.T(sidx), D.T(sidx) + W, D.C(d));
            }
        }
    }

    // Builds interleaved bars that cover the frame in two passes. Up to W the first, third and
    // later odd bars grow; beyond W these are complete and the bars between them grow by X - W.
    // The modes are 1 from the right, 2 from the left, 3 from both sides together, 4 left then
    // right and 5 right then left; VMode does the same with bottom and top.
    HRGN BarsRegion(int32_t X, int32_t Y, int32_t HMode, int32_t VMode) {
        // The bar thickness. A short side of 480 gives 9 + 1 = 10 pixels, or 9 * 4 + 1 = 37 in the
        // alternative form; the added 1 keeps it above zero for tiny frames, where the loops would
        // otherwise not advance.
        const int32_t a = (std::min(W, H) / 50) * (Alt ? 4 : 1) + 1;
        TComplexRegion cr;
        if (HMode != 0)
            for (int32_t b = X > W ? a : 0; b < H + a; b += 2 * a) {
                // Second pass. With W = 100 and X = 150 in mode 2, the bars in between reach from
                // 0 to 50 and the odd ones span the frame.
                if (X > W) {
                    if (HMode == 1 || HMode == 4)
                        cr.AddRect(2 * W - X, b, W, b + a);
                    if (HMode == 2 || HMode == 5)
                        cr.AddRect(0, b, X - W, b + a);
                    // The complete bar just before the growing one. The loop runs up to H + a so
                    // that the last of these is added too.
                    cr.AddRect(0, b - a, W, b);
                } else {
                    if (HMode == 2 || HMode == 4)
                        cr.AddRect(0, b, X, b + a);
                    if (HMode == 1 || HMode == 5)
                        cr.AddRect(W - X, b, W, b + a);
                    // Neighbouring bars come from opposite sides at the same time, so the frame is
                    // covered when X reaches W; the rows with this mode pass the single progress
                    // size and do not need a second pass.
                    if (HMode == 3) {
                        cr.AddRect(0, b + a, X, b + 2 * a);
                        cr.AddRect(W - X, b, W, b + a);
                    }
                }
            }
        // The same scheme turned by a quarter: Y runs down the frame and the bars stand side by
        // side. Both sets can be present and simply add up.
        if (VMode != 0)
            for (int32_t c = Y > H ? a : 0; c < W + a; c += 2 * a) {
                if (Y > H) {
                    if (VMode == 1 || VMode == 4)
                        cr.AddRect(c, 2 * H - Y, c + a, H);
                    if (VMode == 2 || VMode == 5)
                        cr.AddRect(c, 0, c + a, Y - H);
                    cr.AddRect(c - a, 0, c, H);
                } else {
                    if (VMode == 1 || VMode == 5)
                        cr.AddRect(c, H - Y, c + a, H);
                    if (VMode == 2 || VMode == 4)
                        cr.AddRect(c, 0, c + a, Y);
                    if (VMode == 3) {
                        cr.AddRect(c, H - Y, c + a, H);
                        cr.AddRect(c + a, 0, c + 2 * a, Y);
                    }
                }
            }
        return cr.CreateRegion();
    }

    // Builds thin strips whose leading ends are ragged. Modes: 1 from the right or bottom, 2 from
    // the left or top, 3 outwards from the middle line, 4 inwards from both sides.
    HRGN ShreddedRegion(int32_t X, int32_t Y, int32_t HMode, int32_t VMode) {
        // The strip pitch: a short side of 480 gives 2 + 1 = 3 pixels, and 2 * 2 + 1 = 5 in the
        // alternative form.
        const int32_t a = (std::min(W, H) / 200) * (Alt ? 2 : 1) + 1;
        TComplexRegion cr;
        if (HMode != 0) {
            // A strip is taller than the pitch by the remainder, so strips overlap: a height of
            // 100 with a pitch of 3 gives strips of 4.
            const int32_t strip = a + H % a;
            // The raggedness is a tenth of the width until the wipe is complete and then 0, so the
            // last frame is fully covered instead of ending in a torn edge.
            const int32_t d = X < W ? W / 10 : 0;
            for (int32_t y = 0; y < H; y += a) {
                // Each strip ends up to d before or behind the front: for a width of 640 and X =
                // 320 that is 256 to 383. The numbers are drawn afresh on each step, and what an
                // earlier step revealed stays revealed.
                const int32_t e = Rnd.Random(2 * d) + X - d;
                switch (HMode) {
                case 1:
                    cr.AddRect(W - e, y, W, y + strip);
                    break;
                case 2:
                    cr.AddRect(0, y, e, y + strip);
                    break;
                case 3:
                    // Each half of the strip gets half of the length, so both ends reach the sides
                    // together when e equals W.
                    cr.AddRect(W / 2 - e / 2, y, W / 2, y + strip);
                    cr.AddRect(W / 2, y, W / 2 + e / 2, y + strip);
                    break;
                default:
                    // Half of the length comes from each side and the two ends meet in the middle.
                    cr.AddRect(W - e / 2, y, W, y + strip);
                    cr.AddRect(0, y, e / 2, y + strip);
                }
            }
        }
        // The vertical strips repeat the scheme with width and height exchanged. When both modes
        // are set, the two sets of strips are united.
        if (VMode != 0) {
            const int32_t strip = a + W % a;
            const int32_t d = Y < H ? H / 10 : 0;
            for (int32_t x = 0; x < W; x += a) {
                const int32_t f = Y + Rnd.Random(2 * d) - d;
                switch (VMode) {
                case 1:
                    cr.AddRect(x, H - f, x + strip, H);
                    break;
                case 2:
                    cr.AddRect(x, 0, x + strip, f);
                    break;
                case 3:
                    cr.AddRect(x, H / 2 - f / 2, x + strip, H / 2);
                    cr.AddRect(x, H / 2, x + strip, H / 2 + f / 2);
                    break;
                default:
                    cr.AddRect(x, H - f / 2, x + strip, H);
                    cr.AddRect(x, 0, x + strip, f / 2);
                }
            }
        }
        return cr.CreateRegion();
    }

    // Builds a solid area behind the front and, ahead of it, a band of scattered cells that thins
    // out with distance.
    HRGN SpeckledRegion(int32_t X, int32_t Y, int32_t HMode, int32_t VMode) {
        TComplexRegion cr;
        // Works along one axis: Len is the way to go, Pos the front on it and Across the extent at
        // right angles. Mode 1 comes from the far end, the other mode from the start.
        auto band = [&](int32_t Len, int32_t Across, int32_t Pos, int32_t Mode, bool Horizontal) {
            // The scattered band is a tenth of the way deep and disappears once the front arrives,
            // so the finished picture has no loose cells.
            const int32_t c = Pos < Len ? Len / 10 : 0;
            // The cell size, at least 2. A length of 640 gives a band of 64, cells of 3, 21 cells
            // of depth and the denser part up to cell 16.
            const int32_t d = std::max(2, c / (Alt ? 40 : 20));
            const int32_t k0 = c / d, e = 3 * c / (4 * d);
            // Exchanges the axes for the vertical direction, so the loops below are written once.
            auto add = [&](int32_t a0, int32_t b0, int32_t a1, int32_t b1) {
                if (Horizontal)
                    cr.AddRect(a0, b0, a1, b1);
                else
                    cr.AddRect(b0, a0, b1, a1);
            };
            // Rows advance by half a cell and so overlap, with at least 1 pixel a turn so that the
            // loop moves on.
            for (int32_t y = 0; y < Across; y += std::max(1, d / 2)) {
                if (Mode == 1)
                    add(Len - Pos, y, Len, y + d);
                else
                    add(0, y, Pos, y + d);
                for (int32_t k = k0; k >= 1; --k) {
                    // The chance falls with the distance k. In the denser part two of the k
                    // possible numbers keep the cell, further out one does: cells 1 and 2 are
                    // always set, cell 10 in 2 of 10 cases and cell 20 in 1 of 20.
                    if (Rnd.Random(k) > (k <= e ? 1 : 0))
                        continue;
                    if (Mode == 1)
                        add(Len - Pos - k * d, y, Len - Pos - k * d + d, y + d);
                    else
                        add(Pos + (k - 1) * d, y, Pos + k * d, y + d);
                }
            }
        };
        if (HMode != 0)
            band(W, H, X, HMode, true);
        if (VMode != 0)
            band(H, W, Y, VMode, false);
        return cr.CreateRegion();
    }

    // The random permutation of 0..N of the band effects, from the engine's generator.
    void MakeRandomOrder(int32_t N) {
        // Limits the entries written below to indices 0 to 29.
        if (N >= 30)
            throw ERSException(STooLargeForRandomArray());
        // Minus 1 marks a free slot, which is why the whole array has to be reset before a new
        // order is drawn.
        std::fill(std::begin(E.fOrder), std::end(E.fOrder), -1);
        // Draws slots until a free one turns up, so each of 0 to N lands in exactly one slot. The
        // repeated drawing is cheap for the few entries allowed here.
        for (int32_t i = 0; i <= N; ++i) {
            int32_t r = 0;
            do
                r = E.fRandom.Random(N + 1);
            while (E.fOrder[r] != -1);
            E.fOrder[r] = i;
        }
    }

    // Uncovers bands one after the other in random order. Modes: 0 from the left, 1 from the
    // right, 2 from the top, 3 from the bottom.
    void RectanglesWipe(int32_t Mode) {
        const int32_t N = Alt ? 6 : 12;
        // The order is drawn on the first step and kept in the engine; a new order on each step
        // would make the bands jump about.
        if (!E.fRunFlag) {
            MakeRandomOrder(N - 1);
            E.fRunFlag = true;
        }
        // The share of the progress for each band, 8 percent with 12 bands and 16 with 6. The
        // shares add up to 96, so the last band is finished shortly before the end.
        const int32_t slot = 100 / N;
        const bool horizontal = Mode < 2;
        // Rounded up so the bands cover the frame: 480 / 12 + 1 = 41, and 12 bands reach 492.
        const int32_t t = horizontal ? H / N + 1 : W / N + 1;
        const int32_t L = horizontal ? W : H;
        TComplexRegion cr;
        for (int32_t i = 0; i < N; ++i) {
            const int32_t k = E.fOrder[i];
            // Earlier bands are whole, the current one is partly open and later ones are left out.
            // At 20 percent with shares of 8, bands 0 and 1 are complete and band 2 has (20 - 16)
            // / 8, half of its length.
            const int32_t len = slot * (i + 1) < P ? L : slot * i < P ? MulDiv(L, P - slot * i, slot) : 0;
            if (len <= 0)
                continue;
            switch (Mode) {
            case 0:
                cr.AddRect(0, k * t, len, (k + 1) * t);
                break;
            case 1:
                cr.AddRect(W - len, k * t, W, (k + 1) * t);
                break;
            case 2:
                cr.AddRect(k * t, 0, (k + 1) * t, len);
                break;
            default:
                cr.AddRect(k * t, H - len, (k + 1) * t, H);
            }
        }
        Reveal(cr.CreateRegion());
    }

    // Opens a band with toothed edges around the middle line, or closes one onto it.
    void Zigzag(bool Horizontal, bool ToCentre) {
        int32_t p = P;
        // Towards the centre the roles change: the whole target is laid down and the source is
        // drawn through a band that narrows as the progress grows.
        if (ToCentre) {
            p = 100 - P;
            D.CopyAll(TL());
        }
        const int32_t len = Horizontal ? W : H, across = Horizontal ? H : W;
        const int32_t c = Horizontal ? cy : cx;
        int32_t pacross = 0;
        {
            // The progress sizes at p.
            int32_t pw = 0, ph = 0;
            // The progress sizes are worked out again because p may run backwards, while PW and PH
            // belong to P.
            if (W >= H) {
                pw = MulDiv(W, p, 100);
                ph = W > 0 ? MulDiv(pw, H, W) : 0;
            } else {
                ph = MulDiv(H, p, 100);
                pw = H > 0 ? MulDiv(ph, W, H) : 0;
            }
            pacross = Horizontal ? ph : pw;
        }
        // Tooth length and height, a tenth of the frame each way. Twelve points at a spacing of 64
        // reach 704, past the far edge of a frame 640 long.
        const int32_t z = len / 10 * (Alt ? 2 : 1), m = across / 10 * (Alt ? 2 : 1);
        // Half the width of the band. The tooth height is added in step with the progress so that
        // the inner tips also clear the edge: with 480 across, 48 + 240 = 288 puts them at 240 -
        // 288 + 48 = 0.
        const int32_t b = MulDiv(m, p, 100) + pacross / 2;
        std::vector<TPoint> pts;
        for (int32_t i = 0; i < 12; ++i)
            pts.push_back(TPoint{i * z, c - b + (i % 2 == 0 ? m : -m)});
        // Returns along the other edge, which closes the outline. Both edges use the same tooth
        // pattern, so the band is equally wide all along.
        for (int32_t i = 11; i >= 0; --i)
            pts.push_back(TPoint{i * z, c + b + (i % 2 == 0 ? m : -m)});
        // The points were laid out for the horizontal case; exchanging x and y stands the band
        // upright.
        if (!Horizontal)
            for (TPoint& q : pts)
                std::swap(q.X, q.Y);
        HRGN r = Poly(pts);
        D.BlitThroughRegion(r.get(), ToCentre ? SL() : TL());
    }

    // Draws the picture as a parallelogram that unfolds from a diagonal line, or folds up into
    // one, either once for the frame or in 24 cells.
    void Twist(bool In, bool Multiple) {
        using Q = TPoint[4];
        auto plg = [&](const std::vector<uint8_t*>& Src, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                       TPoint p0, TPoint p1, TPoint p2) {
            // The fourth corner follows from the other three. The points are top left, top right
            // and bottom left, while QuadDraw wants them going round, so this one is passed before
            // p2.
            const TPoint p3{p1.X + p2.X - p0.X, p1.Y + p2.Y - p0.Y};
            D.QuadDraw(Src, sx, sy, sw, sh, Q{p0, p1, p3, p2});
        };
        if (!Multiple) {
            if (In) {
                // At the start the top left corner lies in the centre, on the line between the two
                // fixed corners, so the shape is flat; as it moves out to 0, 0 the picture opens
                // until it fills the frame.
                plg(TL(), 0, 0, W, H, {(W - PW) / 2, (H - PH) / 2}, {W, 0}, {0, H});
            } else {
                // The reverse: the target lies below and the source folds onto the diagonal as its
                // corner moves to the centre.
                D.CopyAll(TL());
                plg(SL(), 0, 0, W, H, {PW / 2, PH / 2}, {W, 0}, {0, H});
            }
            return;
        }
        // Cells are rounded from a sixth of the width and a quarter of the height, so the last
        // column or row may end slightly off the edge of the frame.
        const int32_t cw = RoundToInt32(W / 6.0), ch = RoundToInt32(H / 4.0);
        if (!In)
            D.CopyAll(TL());
        for (int32_t row = 0; row < 4; ++row)
            for (int32_t col = 0; col < 6; ++col) {
                const int32_t x = col * cw, y = row * ch;
                if (In) {
                    // Uses the raw step instead of the percentage, which gives small cells a finer
                    // movement. The offset goes from half a cell down to 0.
                    const int32_t b = (cw - MulDiv(cw, s, 1024)) / 2, c = (ch - MulDiv(ch, s, 1024)) / 2;
                    // The two outer corners reach a pixel outside the cell, so neighbouring cells
                    // overlap slightly.
                    plg(TL(), x, y, cw, ch, {x + b, y + c}, {x + cw, y - 1}, {x - 1, y + ch});
                } else {
                    const int32_t b = MulDiv(cw, s, 1024), c = MulDiv(ch, s, 1024);
                    plg(SL(), x, y, cw, ch, {x + b / 2, y + c / 2}, {x + cw, y}, {x, y + ch});
                }
            }
    }

    // ---- shapes, words, random cells, sweeps, pac-man ----

    TEffectShape Catalogue(TRSShape S) { return TEffectShape{TShapeKind::Catalogue, S}; }
    // Read anew on each step, so a change of the setting shows in a running transition.
    TEffectShape Setting() { return Catalogue(GetGlobalSettings()->TransitionsDrawShape()); }

    HRGN WordRegion(const TRect& Rect, int32_t Percent, int32_t Low, int32_t High, bool WholeWord,
                    bool PositiveHeight) {
        return CreateWordRegion(Rect, Percent, Low, High, WholeWord, PositiveHeight);
    }

    // Returns the region of a shape fitted into R. The turn reaches the catalogue shapes alone;
    // ellipse, diamond and word ignore it.
    HRGN ShapeIn(const TEffectShape& S, const TRect& R, int32_t Angle) {
        switch (S.Kind) {
        case TShapeKind::Ellipse:
            return CreateEllipticRgn(R.Left, R.Top, R.Right, R.Bottom);
        case TShapeKind::Diamond:
            return Diamond(R.Left, R.Top, R.Right, R.Bottom);
        case TShapeKind::Word:
            // The word is spelled out over the first half of the transition and its last character
            // stays from then on.
            return WordRegion(R, P, 0, 50, false, true);
        case TShapeKind::Catalogue:
            break;
        }
        // Without a hook or with an empty rectangle there is no region, and callers that join the
        // result treat it as empty.
        if (!ShapeHook() || R.IsEmpty())
            return nullptr;
        return ShapeHook()(S.Shape, R, Angle);
    }

    // Tells which shapes need the source repainted before they are revealed: those whose region at
    // one step need not contain the region of the step before, such as a word that goes on to its
    // next letter.
    bool SourceFirst(const TEffectShape& S) {
        return S.Kind == TShapeKind::Word ||
               (S.Kind == TShapeKind::Catalogue &&
                (S.Shape == TRSShape::rssDoubleHeart || S.Shape == TRSShape::rssCross));
    }

    // Reveals the target through a shape growing from the centre, or around a shape shrinking
    // towards it. Scale enlarges shapes with deep notches so that they can clear the corners of
    // the frame.
    void ShapeWipe(const TEffectShape& S, bool WipeIn, double Scale, int32_t Angle) {
        HRGN r;
        const bool word = S.Kind == TShapeKind::Word;
        if (!WipeIn) {
            // The ellipse is a rounded rectangle whose corners take nine tenths of each side. With
            // PW = 50 the shape is 100 wide, has radii of 45 and keeps 10 pixels of straight edge.
            if (S.Kind == TShapeKind::Ellipse)
                r = RoundRectRgn(cx - PW, cy - PH, cx + PW, cy + PH, PW * 9 / 5, PH * 9 / 5);
            else if (Scale == 1 && !word)
                r = ShapeIn(S, TRect(cx - PW, cy - PH, cx + PW, cy + PH), Angle);
            else {
                // Half sizes around the centre: a progress width of 100 at scale 1.3 gives a shape
                // 260 wide.
                const int32_t dx = RoundToInt32(PW * Scale), dy = RoundToInt32(PH * Scale);
                const TRect R(cx - dx, cy - dy, cx + dx, cy + dy);
                r = word ? WordRegion(R, P, 0, 60, false, true) : ShapeIn(S, R, Angle);
            }
        } else {
            HRGN hole;
            // The hole starts at twice the size of the frame and closes on the centre. For a width
            // of 640 it spans -320 to 960 at 0 percent and exactly the frame at 50.
            if (S.Kind == TShapeKind::Ellipse)
                hole = RoundRectRgn(PW - cx, PH - cy, 3 * cx - PW, 3 * cy - PH, (W - PW) * 9 / 5,
                                    (H - PH) * 9 / 5);
            else if (Scale == 1 && !word)
                hole = ShapeIn(S, TRect(PW - cx, PH - cy, 3 * cx - PW, 3 * cy - PH), Angle);
            else {
                // The extra margin on each side shrinks with the remaining progress, so the scaled
                // hole closes together with the plain one.
                const int32_t dx = RoundToInt32((W - PW) * Scale) / 2,
                              dy = RoundToInt32((H - PH) * Scale) / 2;
                const TRect R(PW - cx - dx, PH - cy - dy, 3 * cx - PW + dx, 3 * cy - PH + dy);
                // The inward wipe spells the word in its last part, from 60 to 100 percent.
                hole = word ? WordRegion(R, P, 60, 100, false, true) : ShapeIn(S, R, Angle);
            }
            // Within the frame, XOR with the hole leaves what lies outside the shape, which is the
            // part to reveal.
            r = CreateRectRgn(0, 0, W, H);
            Join(r, std::move(hole), TRegionCombineMode::RGN_XOR);
        }
        // Has to come before the reveal, since it overwrites the whole view.
        if (SourceFirst(S))
            SourceWhole();
        Reveal(r);
    }

    // Opens a ring that starts at the outline of the shape fitted to the frame and spreads both
    // ways: the outer copy grows by Scale while the inner one shrinks to the centre.
    void ShapeWipeInAndOut(const TEffectShape& S, double Scale, int32_t Angle) {
        const int32_t h = PW / 2, v = PH / 2, gx = RoundToInt32(Scale * h), gy = RoundToInt32(Scale * v);
        // For 640 x 480 at 50 percent and scale 1.6, h is 160 and gx is 256, so the outer shape
        // spans -256 to 896 and the inner one 160 to 480.
        const TRect outer(-gx, -gy, 2 * cx + gx, 2 * cy + gy), inner(h, v, 2 * cx - h, 2 * cy - v);
        HRGN a, b;
        if (S.Kind == TShapeKind::Word) {
            a = WordRegion(outer, P, 0, 50, false, true);
            // The inner word runs through its letters more slowly than the outer, so both can show
            // different letters at the same time.
            b = WordRegion(inner, P, 10, 80, false, true);
        } else if (S.Kind == TShapeKind::Diamond) {
            // Built from the half sizes directly; the scale plays no part in this case.
            a = Poly({{-h, cy}, {cx, -v}, {2 * cx + h, cy}, {cx, 2 * cy + v}});
            b = Poly({{h, cy}, {cx, v}, {2 * cx - h, cy}, {cx, 2 * cy - v}});
        } else {
            a = ShapeIn(S, outer, Angle);
            b = ShapeIn(S, inner, Angle);
        }
        // At 0 percent both shapes coincide and the XOR is empty; later it leaves the ring between
        // them.
        Join(a, std::move(b), TRegionCombineMode::RGN_XOR);
        if (S.Kind == TShapeKind::Word ||
            (S.Kind == TShapeKind::Catalogue && S.Shape == TRSShape::rssDoubleHeart))
            SourceWhole();
        Reveal(a);
    }

    // Lets one copy of the shape grow in each cell of a square grid.
    void ExpandingShapes(const TEffectShape& S, double Scale, int32_t Angle) {
        // Half the grid pitch: a short side of 480 gives 49, so the cells are 98 wide.
        const int32_t b = std::min(W, H) / 10 + 1;
        // The half size reached so far. With scale 4 and half a pitch of 49 it ends at 196 * 100 /
        // 200 = 98, twice the half cell, so that neighbours overlap and close the gaps.
        const int32_t n = MulDiv(RoundToInt32(Scale * b), P, 200);
        HRGN acc;
        for (int32_t x = b; x - b < W; x += 2 * b)
            for (int32_t y = b; y - b < H; y += 2 * b)
                Join(acc, ShapeIn(S, TRect(x - n, y - n, x + n, y + n), Angle));
        // Leaves before the source is repainted, so a step without any shape keeps the view as it
        // was.
        if (!acc || acc->IsEmpty())
            return;
        if (S.Kind == TShapeKind::Word ||
            (S.Kind == TShapeKind::Catalogue && S.Shape == TRSShape::rssDoubleHeart))
            SourceWhole();
        Reveal(acc);
    }

    // Scatters copies of the shape over a fine grid; more cells are filled as the progress grows.
    void RandomShapes(const TEffectShape& S, int32_t Divisor, double Scale, int32_t Angle) {
        // b is half the shape and q half the pitch. For a short side of 480, divisor 12 and scale
        // 0.2 they are 41 and 8, so shapes 82 wide stand 16 apart and overlap heavily.
        const int32_t b = std::min(W, H) / Divisor + 1;
        // A pitch of 0 (pictures under about 48 pixels) would never advance the grid.
        const int32_t q = std::max<int32_t>(1, TruncToInt32(Scale * b));
        // Seeded with the same value on each step, so a cell gets the same number each time. A
        // cell that draws 30 appears at 31 percent and stays; a running generator would make the
        // shapes flicker.
        TRSTransitionRandom seeded{E.fTargetSeed};
        HRGN acc;
        for (int32_t x = q; x - q < W; x += 2 * q)
            for (int32_t y = q; y - q < H; y += 2 * q)
                if (seeded.Random(100) < P) {
                    const TRect R(x - b, y - b, x + b, y + b);
                    Join(acc, S.Kind == TShapeKind::Word ? WordRegion(R, P, 0, 50, false, false)
                                                         : ShapeIn(S, R, Angle));
                }
        if (!acc || acc->IsEmpty())
            return;
        // A word of more than one byte may show another letter than in the last step, so the old
        // letters are cleared first.
        if (S.Kind == TShapeKind::Word && GetGlobalSettings()->WordTransitionParams()->Word().size() > 1)
            SourceWhole();
        Reveal(acc);
    }

    void RandomBigBoxes() {
        // A short side of 480 gives 24 and a half size of 25, so boxes of 50 x 50; the alternative
        // form halves this to 13 and 26.
        const int32_t m = std::min(W, H) / 20;
        const int32_t c = (Alt ? m / 2 : m) + 1;
        TRSTransitionRandom seeded{E.fTargetSeed};
        TComplexRegion cr;
        // Each cell draws one number in the same loop order on each step, which ties the number to
        // the cell. Skipping a draw for some cells would shift the numbers of all later ones.
        for (int32_t x = c; x - c < W; x += 2 * c)
            for (int32_t y = c; y - c < H; y += 2 * c)
                if (seeded.Random(100) < P)
                    cr.AddRect(x - c, y - c, x + c, y + c);
        Reveal(cr.CreateRegion());
    }

    // Fills the picture with small boxes in two phases, first around the word and then inside it.
    void RandomBoxesWithWord() {
        const int32_t m = std::min(W, H) / 400;
        const int32_t c = (Alt ? m / 2 : m) + 1;
        TRSTransitionRandom seeded{E.fTargetSeed};
        TComplexRegion cr;
        for (int32_t x = c; x - c < W; x += 2 * c)
            for (int32_t y = c; y - c < H; y += 2 * c) {
                // The draw stands before the test so that both phases use the same number for a
                // cell. Each phase runs from 0 to 100 percent of the cells: 30 percent gives a
                // limit of 50 in the first, and 80 percent gives (80 - 60) * 100 / 40 = 50 in the
                // second.
                const int32_t r = seeded.Random(100);
                if (P <= 60 ? r < MulDiv(P, 100, 60) : r < MulDiv(P - 60, 100, 40))
                    cr.AddRect(x - c, y - c, x + c, y + c);
            }
        HRGN word =
            WordRegion(TRect(W * 5 / 100, H * 5 / 100, W * 95 / 100, H * 95 / 100), P, 0, 100, true, true);
        HRGN boxes = cr.CreateRegion();
        HRGN r;
        if (!boxes)
            r = std::move(word);
        else {
            r = std::move(boxes);
            // Up to 60 percent the word is cut out of the boxes; afterwards only the boxes inside
            // it are kept, and the surroundings remain from the earlier steps.
            Join(r, std::move(word), P <= 60 ? TRegionCombineMode::RGN_DIFF : TRegionCombineMode::RGN_AND);
        }
        Reveal(r);
    }

    // Reveals interlocking pieces in a random order that is fixed by the seed.
    void PuzzlePieces() {
        const int32_t m = std::min(W, H) / 8;
        // Half the piece, the radius of a knob and how deep the knob sits in the piece. A short
        // side of 480 gives 61, 20 and 4.
        const int32_t c = (Alt ? m / 2 : m) + 1, d = c / 3, o = d / 5;
        TRSTransitionRandom seeded{E.fTargetSeed};
        HRGN acc;
        int32_t col = 0;
        // The grid starts a knob's width outside the frame, so the pieces at the left and top are
        // cut off by the edge.
        for (int32_t x = -2 * d + c; x - c < W; x += 2 * c, ++col) {
            int32_t row = 0;
            for (int32_t y = -2 * d + c; y - c < H; y += 2 * c, ++row) {
                if (seeded.Random(100) >= P)
                    continue;
                HRGN piece = CreateRectRgn(x - c, y - c, x + c, y + c);
                auto cut = [&](int32_t l, int32_t t, int32_t r, int32_t b) {
                    Join(piece, CreateEllipticRgn(l, t, r, b), TRegionCombineMode::RGN_DIFF);
                };
                auto add = [&](int32_t l, int32_t t, int32_t r, int32_t b) {
                    Join(piece, CreateEllipticRgn(l, t, r, b));
                };
                // Pieces alternate like a chessboard: one kind has notches above and below and
                // knobs at the sides, the other the reverse. Knob and notch are the same ellipse:
                // a right knob spans x + 57 to x + 97, and the neighbour centred at x + 122 cuts
                // 122 - 61 - 4 = 57 to 97.
                if ((col % 2 == 0) != (row % 2 == 0)) {
                    cut(x - d, y - c - o, x + d, y - c - o + 2 * d);
                    cut(x - d, y + c - 2 * d + o, x + d, y + c + o);
                    add(x - c - 2 * d + o, y - d, x - c + o, y + d);
                    add(x + c - o, y - d, x + c + 2 * d - o, y + d);
                } else {
                    add(x - d, y - c - 2 * d + o, x + d, y - c + o);
                    add(x - d, y + c - o, x + d, y + c + 2 * d - o);
                    cut(x - c - o, y - d, x - c - o + 2 * d, y + d);
                    cut(x + c + o - 2 * d, y - d, x + c + o, y + d);
                }
                // As the notch takes out exactly the knob's ellipse, neighbours share no area
                // along their common side and the XOR loses nothing there.
                Join(acc, std::move(piece), TRegionCombineMode::RGN_XOR);
            }
        }
        Reveal(acc);
    }

    // The pie: the centre and the points from StartAngle up to and including EndAngle (so
    // a full turn closes and leaves no sliver of the old picture).
    HRGN PieRegion(int32_t Cx, int32_t Cy, int32_t Radius, bool Forward, int32_t Count, double EndAngle,
                   double StartAngle) {
        // Small percentages arrive here as a count of 0, which would divide by zero below.
        Count = std::max(1, Count);
        std::vector<TPoint> p{{Cx, Cy}};
        for (int32_t k = 0; k <= Count; ++k) {
            const double a = StartAngle + k * (EndAngle - StartAngle) / Count;
            const int32_t dx = RoundToInt32(Radius * std::cos(a)), dy = RoundToInt32(Radius * std::sin(a));
            // Not forward means reflected through the centre, so the pie appears on the opposite
            // side with the same sense of turning.
            p.push_back(Forward ? TPoint{Cx + dx, Cy + dy} : TPoint{Cx - dx, Cy - dy});
        }
        return Poly(p);
    }

    // Draws one state of a sweep by copying Inner through one or two pies. Percent is the progress
    // of the current phase, which differs from P in the two-phase sweeps.
    void SweepStep(const std::vector<uint8_t*>& Inner, int32_t Percent, bool Mirror, int32_t Direction,
                   bool Single, bool Propeller, bool WithWord) {
        // Half the diagonal, the distance from the centre to a corner: 400 for a frame of 640 x
        // 480.
        const int32_t R = static_cast<int32_t>(std::ceil(std::sqrt(double(cx) * cx + double(cy) * cy)));
        // Twelve o'clock, as y grows downwards.
        const double top = -std::numbers::pi / 2;
        HRGN r;
        if (Single) {
            // A single pie makes the full turn: at 25 percent it covers a quarter of the circle.
            r = PieRegion(cx, cy, R, true, Percent, Direction * std::numbers::pi * Percent / 50 + top, top);
        } else {
            // Two pies share the work, so each needs half a turn: at 25 percent each covers 45
            // degrees.
            const double end = Direction * std::numbers::pi * Percent / 100 + top;
            r = PieRegion(cx, cy, R, !Mirror, Percent / 2, end, top);
            // A propeller adds the same pie on the opposite side, both turning the same way.
            // Otherwise the second pie starts at the same place and turns the other way, so the
            // pair opens like a fan.
            if (Propeller)
                Join(r, PieRegion(cx, cy, R, false, Percent / 2, end, top));
            else
                Join(r, PieRegion(cx, cy, R, !Mirror, Percent / 2,
                                  -Direction * std::numbers::pi * Percent / 100 + top, top));
        }
        // Tests the progress of the whole transition, so the word is kept visible in target pixels
        // from the second half on, while the sweep passes over it.
        if (WithWord && P > 50)
            Join(r, WordRegion(TRect(W * 15 / 100, H * 15 / 100, W * 85 / 100, H * 85 / 100), P, 0, 100, true,
                               true));
        D.BlitThroughRegion(r.get(), Inner);
    }

    // Sweeps the target in directly, or in two phases through black: the black picture covers the
    // source in the first half and the target covers the black in the second.
    void SweepWipe(int32_t Direction, bool Single, bool Propeller, bool TwoPhase, bool WithWord) {
        if (!TwoPhase) {
            SweepStep(TL(), P, false, Direction, Single, Propeller, WithWord);
            return;
        }
        // The second phase maps 50 to 100 percent onto 0 to 100, so 75 becomes 50. The view is
        // blackened on each step first, because it still holds the earlier frame.
        if (P > 49) {
            for (int32_t r = 0; r < H; ++r)
                std::fill(D.C(r), D.C(r) + W, TRGB{0, 0, 0});
            // Only the fan is mirrored: it opens from the bottom in this phase, after the black
            // opened from the top.
            SweepStep(TL(), 2 * P - 100, !Single && !Propeller, Direction, Single, Propeller, WithWord);
        } else {
            // A black picture, with the word in target pixels, sweeps in over the source.
            TBitmap black(W, H, TPixelFormat::pf24bit);
            // A row table for the black bitmap in the form BlitThroughRegion expects. The rows
            // point into that bitmap, so it has to live until the sweep step is done.
            std::vector<uint8_t*> M(H);
            for (int32_t r = 0; r < H; ++r) {
                M[r] = black.ScanLine(r);
                std::fill(reinterpret_cast<TRGB*>(M[r]), reinterpret_cast<TRGB*>(M[r]) + W, TRGB{0, 0, 0});
            }
            // The word is painted into the black picture in target pixels, so it comes into view
            // together with the black.
            if (WithWord) {
                HRGN w = WordRegion(TRect(W * 15 / 100, H * 15 / 100, W * 85 / 100, H * 85 / 100), P, 0, 100,
                                    true, true);
                if (w)
                    for (const TRect& q : w->Rects())
                        for (int32_t y = std::max(0, q.Top); y < std::min(H, q.Bottom); ++y)
                            for (int32_t x = std::max(0, q.Left); x < std::min(W, q.Right); ++x)
                                reinterpret_cast<TRGB*>(M[y])[x] = D.T(y)[x];
            }
            // The first phase maps 0 to 49 percent onto 0 to 98. The word is already part of the
            // picture and is not added a second time.
            SweepStep(M, 2 * P, false, Direction, Single, Propeller, false);
        }
    }

    // Moves a round head with a chewing mouth along each row, leaving the target behind it. Rows
    // are eaten one after the other or all together.
    void Pacman(int32_t Rows, bool Simultaneous, bool FromRight) {
        // The row height is rounded up so that the rows cover the frame, and the progress is
        // shared equally between them.
        const int32_t rh = H / Rows + 1, slot = 100 / Rows;
        // Uses the scheduler's clock when there is one, so the mouth keeps the time of the steps.
        const uint32_t now = E.fScheduler ? E.fScheduler->TickCount() : GetTickCount();
        // The first step resets the mouth and its clock; both live in the engine because this
        // object is rebuilt on each step.
        if (!E.fRunFlag) {
            E.fPacmanPhase = 0;
            E.fPacmanTick = now;
            E.fRunFlag = true;
        } else if (now - E.fPacmanTick > 100) {
            // The mouth moves on after more than 100 milliseconds, whatever the frame rate. The
            // unsigned difference stays right when the tick counter wraps round.
            E.fPacmanPhase = (E.fPacmanPhase + 1) % 4;
            E.fPacmanTick = now;
        }
        // The heights of the two mouth corners as parts of the row height: wide open, half open,
        // nearly shut and half open again. In a row 100 high the first runs from 25 above the row
        // to 25 below it.
        static constexpr double mouth[4][2] = {
            {-0.25, 1.25}, {0.25, 0.75}, {15.0 / 32, 17.0 / 32}, {0.25, 0.75}};
        auto rowRegion = [&](int32_t i, int32_t x) {
            const int32_t top = i * rh;
            // Odd rows run the other way, so the path winds down the frame; coming from the right
            // turns all of them round.
            const bool reversed = (i % 2 == 1) != FromRight;
            const int32_t head = reversed ? W - x : x;
            HRGN r = reversed ? CreateRectRgn(head, top, W, top + rh) : CreateRectRgn(0, top, head, top + rh);
            // The head is a circle as high as the row, centred on the end of the eaten strip.
            Join(r, CreateEllipticRgn(head - rh / 2, top, head - rh / 2 + rh, top + rh));
            const int32_t mx = reversed ? head - rh / 2 : head + rh / 2;
            const auto& m = mouth[E.fPacmanPhase];
            // Cuts the mouth as a triangle with its tip in the centre of the head and its open
            // side at the front.
            Join(r,
                 Poly({{head, top + rh / 2},
                       {mx, top + RoundToInt32(rh * m[0])},
                       {mx, top + RoundToInt32(rh * m[1])}}),
                 TRegionCombineMode::RGN_DIFF);
            // One row at a time means that the rows above are finished, so they are added whole.
            if (!Simultaneous && top > 0)
                Join(r, CreateRectRgn(0, 0, W, top));
            // The normal form adds a line of dots, drawn in target pixels, and keeps those still
            // ahead of the head. For a single row 481 high the radius is 40 and the spacing 120; a
            // radius of 0 in very low rows leaves the dots out.
            if (!Alt) {
                const int32_t pr = rh / 12, o = std::max(W / 10, 3 * pr);
                for (int32_t px = o / 2; px < W && pr > 0 && o > 0; px += o)
                    if (reversed ? px < mx : px > mx)
                        Join(r, CreateEllipticRgn(px - pr, top + rh / 2 - pr, px + pr, top + rh / 2 + pr));
            }
            return r;
        };
        HRGN acc;
        if (Simultaneous) {
            for (int32_t i = 0; i < Rows; ++i)
                Join(acc, rowRegion(i, MulDiv(W, P, 100)));
        } else {
            // Finds the row for this progress. Three rows have 33 percent each, so 50 percent is
            // row 1 at 17 / 33 of its way; the limit Rows - 1 gives the left-over percent to the
            // last row, which runs slightly past the edge.
            int32_t i = 0;
            while (i < Rows - 1 && P >= (i + 1) * slot)
                ++i;
            acc = rowRegion(i, MulDiv(W, P - i * slot, slot));
        }
        if (!acc)
            return;
        // Mouth and dots vanish from one step to the next, so the source has to be restored before
        // the new state is revealed.
        SourceWhole();
        Reveal(acc);
    }

    // ---- the routines of the region rows ----
    // Each takes its row: the routine is named for what it draws, the row's arguments say
    // which side, corner or shape. Sides are 0 left, 1 right, 2 top, 3 bottom; a corner is
    // (A, B) = (1 for the right, 1 for the bottom).

    void ExpandFromSide(const TRSRegionRow& R) {
        // The shadow below is laid over the source; without a fresh copy it would darken the
        // previous step's shadow again and again.
        if (Alt)
            SourceWhole();
        const int k = R.A;
        if (k == 0)
            St(0, 0, W, H, 0, 0, PW, H);
        else if (k == 1)
            St(0, 0, W, H, W - PW, 0, PW, H);
        else if (k == 2)
            St(0, 0, W, H, 0, 0, W, PH);
        else
            St(0, 0, W, H, 0, H - PH, W, PH);
        if (Alt) {
            // The opacity rises quickly and then levels off: 0 at the start, 100 - 25 = 75 halfway
            // and 100 at the end, out of 255.
            const int32_t q = 10 - P / 10, a = 100 - q * q;
            if (k == 0)
                Darken(PW, 0, W, H, a);
            else if (k == 1)
                Darken(0, 0, W - PW, H, a);
            else if (k == 2)
                Darken(0, PH, W, H, a);
            else
                Darken(0, 0, W, H - PH, a);
        }
    }
    void ExpandFromCorner(const TRSRegionRow& R) {
        // The whole target is squeezed into the progress rectangle, whereas WipeFromCorner shows
        // the same rectangle at natural size.
        St(0, 0, W, H, R.A ? W - PW : 0, R.B ? H - PH : 0, PW, PH);
    }
    // A part of the target is stretched far beyond the frame and settles to natural size. For W =
    // 640 and PW = 160 the right 160 columns cover -480 to 640; at the end source and destination
    // both equal the frame.
    void ExpandInFromLeft(const TRSRegionRow&) { St(W - PW, 0, PW, H, PW - W, 0, 2 * W - PW, H); }
    void ExpandInFromRight(const TRSRegionRow&) { St(0, 0, PW, H, 0, 0, 2 * W - PW, H); }
    void ExpandInFromTop(const TRSRegionRow&) { St(0, H - PH, W, PH, 0, PH - H, W, 2 * H - PH); }
    void ExpandInFromBottom(const TRSRegionRow&) { St(0, 0, W, PH, 0, 0, W, 2 * H - PH); }
    void ExpandInToVerticalCenter(const TRSRegionRow&) {
        // Enlarges the middle part on both sides of the frame: with 640 and 160 the destination
        // runs from -480 to 1120, centred on 320.
        St((W - PW) / 2, 0, PW, H, PW - W, 0, 3 * W - 2 * PW, H);
    }
    void ExpandInToHorizon(const TRSRegionRow&) { St(0, (H - PH) / 2, W, PH, 0, PH - H, W, 3 * H - 2 * PH); }
    void ExpandInFromSides(const TRSRegionRow&) {
        const int32_t w2 = PW / 2, sw = W / 2;
        // Each half of the target is squeezed into its own strip at the side, and the two strips
        // meet in the middle.
        St(0, 0, sw, H, 0, 0, w2, H);
        St(sw, 0, sw, H, W - w2, 0, w2, H);
    }
    void ExpandInFromTopAndBottom(const TRSRegionRow&) {
        const int32_t h2 = PH / 2, sh = H / 2;
        St(0, 0, W, sh, 0, 0, W, h2);
        St(0, sh, W, sh, 0, H - h2, W, h2);
    }
    void ExpandOutFromHorizon(const TRSRegionRow&) { St(0, 0, W, H, 0, (H - PH) / 2, W, PH); }
    void ExpandOutFromVerticalCenter(const TRSRegionRow&) { St(0, 0, W, H, (W - PW) / 2, 0, PW, H); }
    void WipeFromCorner(const TRSRegionRow& R) { Copy(R.A ? W - PW : 0, R.B ? H - PH : 0, PW, PH); }
    void WipeInFromTopAndBottom(const TRSRegionRow&) {
        const int32_t h2 = PH / 2;
        Copy(0, 0, W, h2);
        Copy(0, H - h2, W, h2);
    }
    void WipeFromHorizon(const TRSRegionRow&) { Copy(0, (H - PH) / 2, W, PH); }
    void WipeInFromSides(const TRSRegionRow&) {
        const int32_t w2 = PW / 2;
        Copy(0, 0, w2, H);
        Copy(W - w2, 0, w2, H);
    }
    void WipeOutFromVerticalCenter(const TRSRegionRow&) { Copy((W - PW) / 2, 0, PW, H); }
    void BuildUpFromLeft(const TRSRegionRow&) {
        Copy(W - PW, 0, PW, H);
        // The slice next to the finished part, at most a tenth of the width, is stretched over
        // what remains. With 640 and 160 done, columns 416 to 480 fill 0 to 480.
        const int32_t xs = std::max(0, W - PW - W / 10);
        St(xs, 0, W - PW - xs, H, 0, 0, W - PW, H);
    }
    void BuildUpFromRight(const TRSRegionRow&) {
        Copy(0, 0, PW, H);
        // Limited to what is left, so near the end the slice does not reach outside the target.
        St(PW, 0, std::min(W - PW, W / 10), H, PW, 0, W - PW, H);
    }
    void BuildUpFromTop(const TRSRegionRow&) {
        Copy(0, H - PH, W, PH);
        const int32_t ys = std::max(0, H - PH - H / 10);
        St(0, ys, W, H - PH - ys, 0, 0, W, H - PH);
    }
    void BuildUpFromBottom(const TRSRegionRow&) {
        Copy(0, 0, W, PH);
        St(0, PH, W, std::min(H - PH, H / 10), 0, PH, W, H - PH);
    }
    // A: 1 across (left or right), 0 down or up; B: 1 from the left or top.
    void Unroll(const TRSRegionRow& R) {
        const bool horizontal = R.A != 0;
        const int32_t len = horizontal ? W : H, p = horizontal ? PW : PH;
        // The width of the roll grows with the first fifth of the way, stays at a tenth and
        // shrinks over the last fifth: for a length of 1000 it is 50 at 100, 100 at 500 and 50
        // again at 900.
        const int32_t roll = p < len / 5 ? p / 2 : len - p < len / 5 ? (len - p) / 2 : len / 10;
        if (R.B) {
            // The roll shows the target just ahead of itself, mirrored like the back of a sheet.
            // As the roll is at most half of the remaining way, its source stays inside the frame.
            MirrorStrip(horizontal, p, p + roll, roll);
            if (horizontal)
                Copy(0, 0, PW, H);
            else
                Copy(0, 0, W, PH);
        } else {
            // The same from the far side: the roll covers the strip before Rr and takes its pixels
            // from the strip before that.
            const int32_t Rr = len - p, L = Rr - roll;
            MirrorStrip(horizontal, L, 2 * L - Rr, roll);
            if (horizontal)
                Copy(W - PW, 0, PW, H);
            else
                Copy(0, H - PH, W, PH);
        }
    }
    void SlideInFromSide(const TRSRegionRow& R) {
        static constexpr int8_t kX[4] = {-1, 1, 0, 0}, kY[4] = {0, 0, -1, 1};
        // The picture starts a full frame away on the given side: with 640 wide and 160 done,
        // sliding from the left puts it at -480.
        CopyTo(0, 0, W, H, kX[R.A] * (W - PW), kY[R.A] * (H - PH));
    }
    void ShrinkToCorner(const TRSRegionRow& R) {
        // Shows the corner part of the target enlarged and lets it shrink until the whole picture
        // fits. For 640 and 160 the part is drawn 1120 wide, anchored in its corner.
        St(R.A ? W - PW : 0, R.B ? H - PH : 0, PW, PH, R.A ? PW - W : 0, R.B ? PH - H : 0, 2 * W - PW,
           2 * H - PH);
    }
    void ShrinkToCenter(const TRSRegionRow&) {
        St((W - PW) / 2, (H - PH) / 2, PW, PH, PW - W, PH - H, 3 * W - 2 * PW, 3 * H - 2 * PH);
    }
    void QuartersWipeInToCenter(const TRSRegionRow&) {
        const int32_t w2 = PW / 2, h2 = PH / 2;
        Copy(0, 0, w2, h2);
        Copy(0, H - h2, w2, h2);
        Copy(W - w2, H - h2, w2, h2);
        Copy(W - w2, 0, w2, h2);
    }
    void QuartersExpandToCenter(const TRSRegionRow&) {
        const int32_t w2 = PW / 2, h2 = PH / 2, sw = W / 2, sh = H / 2;
        St(0, 0, sw, sh, 0, 0, w2, h2);
        St(sw, 0, sw, sh, W - w2, 0, w2, h2);
        St(0, sh, sw, sh, 0, H - h2, w2, h2);
        St(sw, sh, sw, sh, W - w2, H - h2, w2, h2);
    }
    void QuartersSlideInToCenter(const TRSRegionRow&) {
        const int32_t w2 = PW / 2, h2 = PH / 2, sw = W / 2, sh = H / 2;
        // Each quarter comes from another side, like a pinwheel: top left from the left, top right
        // from the top, bottom right from the right and bottom left from the bottom.
        CopyTo(0, 0, sw, sh, w2 - sw, 0);
        CopyTo(sw, 0, sw, sh, sw, h2 - sh);
        CopyTo(sw, sh, sw, sh, W - w2, sh);
        CopyTo(0, sh, sw, sh, 0, H - h2);
    }
    // The current picture pushed out by the target sliding in from the other side.
    void PushAndSlideOut(const TRSRegionRow& R) {
        switch (R.A) {
        case 0:
            // Shifts the view itself, which holds the previous frame, so the shifts of the steps
            // add up. This must happen before the target strip is drawn, or the strip would be
            // moved along.
            D.CopyBlock(CL(), 0, 0, PW, 0, W - PW, H);
            CopyTo(0, 0, PW, H, W - PW, 0);
            return;
        case 1:
            D.CopyBlock(CL(), PW, 0, 0, 0, W - PW, H);
            CopyTo(W - PW, 0, PW, H, 0, 0);
            return;
        case 2:
            D.CopyBlock(CL(), 0, 0, 0, PH, W, H - PH);
            CopyTo(0, 0, W, PH, 0, H - PH);
            return;
        default:
            D.CopyBlock(CL(), 0, PH, 0, 0, W, H - PH);
            CopyTo(0, H - PH, W, PH, 0, 0);
        }
    }
    void PushAndSqueeze(const TRSRegionRow& R) {
        switch (R.A) {
        case 0:
            // Squeezes the previous frame, including the target strip it already shows, and then
            // draws the wider strip beside it. The order keeps the new strip unsqueezed.
            D.Stretch(*E.fCurrentView, 0, 0, W - PW, H, 0, 0, W, H);
            CopyTo(0, 0, PW, H, W - PW, 0);
            return;
        case 1:
            D.Stretch(*E.fCurrentView, PW, 0, W - PW, H, 0, 0, W, H);
            CopyTo(W - PW, 0, PW, H, 0, 0);
            return;
        case 2:
            D.Stretch(*E.fCurrentView, 0, 0, W, H - PH, 0, 0, W, H);
            CopyTo(0, 0, W, PH, 0, H - PH);
            return;
        default:
            D.Stretch(*E.fCurrentView, 0, PH, W, H - PH, 0, 0, W, H);
            CopyTo(0, H - PH, W, PH, 0, 0);
        }
    }
    void CurvedWipeFromSide(const TRSRegionRow& R) {
        switch (R.A) {
        case 0:
            // The front is a half ellipse. For W = 640 at the end, the right edge stands at 1280
            // and the curve begins at 640, so the frame lies wholly in the straight part and is
            // covered.
            Reveal(RoundRectRgn(-2 * W, 0, 2 * PW, H + 1, 2 * W, 2 * W));
            return;
        case 1:
            Reveal(RoundRectRgn(W - 2 * PW, 0, 3 * W, H + 1, 2 * W, 2 * W));
            return;
        case 2:
            Reveal(RoundRectRgn(0, -2 * H, W + 1, 2 * PH, 2 * H, 2 * H));
            return;
        default:
            Reveal(RoundRectRgn(0, H - 2 * PH, W + 1, 3 * H, 2 * H, 2 * H));
        }
    }
    void CurvedWipeFromCorner(const TRSRegionRow& R) {
        // The rounded corner runs ahead to one and a half times the progress size. At the end with
        // W = 640 the edge is at 960 and the curve is centred at 320, so the far corner of the
        // frame lies inside it.
        const int32_t l = R.A ? W - 3 * PW / 2 : -W, r = R.A ? 2 * W : 3 * PW / 2;
        const int32_t t = R.B ? H - 3 * PH / 2 : -H, b = R.B ? 2 * H : 3 * PH / 2;
        Reveal(RoundRectRgn(l, t, r, b, 2 * W, 2 * H));
    }
    // Bars and criss-cross wipes: A, B = X, Y (1 = the progress sizes, 2 = twice), C, D = HMode, VMode.
    void Bars(const TRSRegionRow& R) { Reveal(BarsRegion(R.A * PW, R.B * PH, R.C, R.D)); }
    void CrisscrossFromBottomLeftTopRight(const TRSRegionRow&) {
        HRGN r = BarsRegion(2 * PW, 2 * PH, 1, 1);
        // Keeps what both sets of bars cover: those from the right and bottom and those from the
        // left and top.
        Join(r, BarsRegion(2 * PW, 2 * PH, 2, 2), TRegionCombineMode::RGN_AND);
        Reveal(r);
    }
    // Shredded wipes: A, B = X, Y (0 or the progress sizes), C, D = HMode, VMode.
    void Shredded(const TRSRegionRow& R) { Reveal(ShreddedRegion(R.A * PW, R.B * PH, R.C, R.D)); }
    void Speckled(const TRSRegionRow& R) { Reveal(SpeckledRegion(R.A * PW, R.B * PH, R.C, R.D)); }
    void WipeDiagonalFromCorner(const TRSRegionRow& R) {
        const int32_t x = R.A ? W : 0, y = R.B ? H : 0, dx = R.A ? -2 * PW : 2 * PW,
                      dy = R.B ? -2 * PH : 2 * PH;
        // The legs are twice the progress sizes because the long side has to pass the opposite
        // corner: from 2W on one axis to 2H on the other it runs exactly through W, H.
        Reveal(Poly({{x, y}, {x + dx, y}, {x, y + dy}}));
    }
    void DiagonalSweepClockwise(const TRSRegionRow&) {
        // Two triangles turn about opposite corners, one from the top edge down and one from the
        // bottom edge up. They meet on the diagonal at 100 percent.
        HRGN r = Poly({{W, 0}, {0, 0}, {W, PH}});
        Join(r, Poly({{W, H}, {0, H}, {0, H - PH}}));
        Reveal(r);
    }
    void DiagonalSweepCounterClockwise(const TRSRegionRow&) {
        HRGN r = Poly({{0, H}, {0, 0}, {PW, H}});
        Join(r, Poly({{W, H}, {W, 0}, {W - PW, 0}}));
        Reveal(r);
    }
    // A: 1 clockwise.
    void StarburstFromCenter(const TRSRegionRow& R) {
        const TPoint c{cx, cy};
        HRGN r;
        if (R.A) {
            // One triangle for each side of the frame, from the centre to a base that grows along
            // that side. At the end the four bases are whole sides and the triangles fill the
            // frame.
            Join(r, Poly({c, {0, 0}, {PW, 0}}));
            Join(r, Poly({c, {0, H}, {0, H - PH}}));
            Join(r, Poly({c, {W, H}, {W - PW, H}}));
            Join(r, Poly({c, {W, 0}, {W, PH}}));
        } else {
            Join(r, Poly({c, {0, 0}, {0, PH}}));
            Join(r, Poly({c, {0, H}, {PW, H}}));
            Join(r, Poly({c, {W, H}, {W, H - PH}}));
            Join(r, Poly({c, {W, 0}, {W - PW, 0}}));
        }
        Reveal(r);
    }
    void ArrowWipeFromSide(const TRSRegionRow& R) {
        switch (R.A) {
        case 0:
            // The tip travels twice the width. At the end the upper edge runs from 0, cy - H to
            // 2W, cy and so passes through the corner of the frame, which leaves nothing
            // uncovered.
            Reveal(Poly({{0, cy - PH}, {2 * PW, cy}, {0, cy + PH}}));
            return;
        case 1:
            Reveal(Poly({{W, cy - PH}, {W - 2 * PW, cy}, {W, cy + PH}}));
            return;
        case 2:
            Reveal(Poly({{cx - PW, 0}, {cx, 2 * PH}, {cx + PW, 0}}));
            return;
        default:
            Reveal(Poly({{cx - PW, H}, {cx, H - 2 * PH}, {cx + PW, H}}));
        }
    }
    void HorizontalBowTieWipe(const TRSRegionRow&) {
        // Two tips come towards each other and cross; at the end each is at the far side and the
        // pair covers the frame together.
        HRGN r = Poly({{0, cy - PH}, {PW, cy}, {0, cy + PH}});
        Join(r, Poly({{W, cy - PH}, {W - PW, cy}, {W, cy + PH}}));
        Reveal(r);
    }
    void VerticalBowTieWipe(const TRSRegionRow&) {
        HRGN r = Poly({{cx - PW, 0}, {cx, 2 * PH}, {cx + PW, 0}});
        Join(r, Poly({{cx - PW, H}, {cx, H - 2 * PH}, {cx + PW, H}}));
        Reveal(r);
    }
    // A: 1 from the centre out.
    void DiagonalCross(const TRSRegionRow& R) {
        const bool from = R.A != 0;
        // Sizes of the four triangles standing on the sides. Towards the centre they grow from 0
        // to half the frame; from the centre they start there and shrink.
        const int32_t u = from ? (W - PW) / 2 : PW / 2, v = from ? (H - PH) / 2 : PH / 2;
        HRGN r;
        Join(r, Poly({{0, cy - v}, {u, cy}, {0, cy + v}}));
        Join(r, Poly({{W, cy - v}, {W - u, cy}, {W, cy + v}}));
        Join(r, Poly({{cx - u, 0}, {cx, v}, {cx + u, 0}}));
        Join(r, Poly({{cx - u, H}, {cx, H - v}, {cx + u, H}}));
        // From the centre, the triangles are the part still hidden, so the frame without them is
        // revealed.
        if (from) {
            HRGN all = CreateRectRgn(0, 0, W, H);
            Join(all, std::move(r), TRegionCombineMode::RGN_XOR);
            r = std::move(all);
        }
        Reveal(r);
    }
    void DiamondWipeFromCenter(const TRSRegionRow&) {
        // The half axes reach the full width and height at the end, just enough for the sloping
        // sides to pass through the corners of the frame.
        Reveal(Poly({{cx - PW, cy}, {cx, cy - PH}, {cx + PW, cy}, {cx, cy + PH}}));
    }
    void DiamondWipeToCenter(const TRSRegionRow&) {
        HRGN r = CreateRectRgn(0, 0, W, H);
        // The hole is a diamond that begins with its sides through the corners of the frame and
        // closes on the centre.
        Join(r, Poly({{PW - cx, cy}, {cx, PH - cy}, {3 * cx - PW, cy}, {cx, 3 * cy - PH}}),
             TRegionCombineMode::RGN_XOR);
        Reveal(r);
    }
    void ExpandingTriangles(const TRSRegionRow&) {
        // Half sizes grow to twice the half cell, so the triangles run into each other and close
        // the gaps between them.
        const int32_t cw = W / 10 + 1, ch = H / 10 + 1, hw = MulDiv(cw, P, 50), hh = MulDiv(ch, P, 50);
        HRGN r;
        // The vertical loop goes one more row than the frame needs, so triangles from below can
        // fill the last gaps.
        for (int32_t x = cw; x - cw < W; x += 2 * cw)
            for (int32_t y = ch; y - ch < H + ch; y += 2 * ch)
                Join(r, Alt ? Poly({{x - hw, y + hh}, {x, y - hh}, {x + hw, y + hh}})
                            : Poly({{x - hw, y - hh}, {x, y + hh}, {x + hw, y - hh}}));
        Reveal(r);
    }
    void ExpandingDiamonds(const TRSRegionRow&) {
        // A diamond has to reach twice the half cell to cover the corners of its square: for n =
        // 49 the corner lies at 49 + 49 = 98, the size at 100 percent.
        const int32_t n = std::min(W, H) / 10 + 1, h = MulDiv(n, P, 50);
        HRGN r;
        for (int32_t x = n; x - n < W; x += 2 * n)
            for (int32_t y = n; y - n < H; y += 2 * n)
                Join(r, Poly({{x - h, y}, {x, y - h}, {x + h, y}, {x, y + h}}));
        Reveal(r);
    }
    // A rotating polygon. A: 0 rectangle, 1 star, 2 triangle; B: 1 clockwise, -1 counter-clockwise,
    // 0 clockwise unless drawn in the alternative form; C: 1 turning about the growing corner.
    void Rotational(const TRSRegionRow& R) {
        std::vector<TPoint> p;
        TPoint centre{cx, cy};
        if (R.A == 1) {
            // Four long points at twice the progress size alternate with inner corners at half of
            // it.
            p = {{cx - 2 * PW, cy},          {cx - PW / 2, cy - PH / 2}, {cx, cy - 2 * PH},
                 {cx + PW / 2, cy - PH / 2}, {cx + 2 * PW, cy},          {cx + PW / 2, cy + PH / 2},
                 {cx, cy + 2 * PH},          {cx - PW / 2, cy + PH / 2}};
        } else if (R.A == 2) {
            const int32_t m = std::max(PW, PH) / 2;
            p = {{cx, cy - m}, {cx + m, cy + m}, {cx - m, cy + m}};
        } else {
            p = {{cx - PW / 2, cy - PH / 2},
                 {cx + PW / 2, cy - PH / 2},
                 {cx + PW / 2, cy + PH / 2},
                 {cx - PW / 2, cy + PH / 2}};
            // Turning about the growing corner sends the rectangle on a wide spiral around the
            // frame instead of spinning it in the middle.
            if (R.C)
                centre = TPoint{PW, PH};
        }
        const bool clockwise = R.B == 0 ? !Alt : R.B > 0;
        // One full turn over the transition, 3.6 degrees a percent, so the rectangle ends upright
        // and fits the frame.
        const double angle = P * 3.6 * std::numbers::pi / 180 * (clockwise ? 1 : -1);
        RotatePolygonPoints(p, centre.X, centre.Y, angle);
        Reveal(Poly(p));
    }
    // A: 1 horizontal.
    void Blinds(const TRSRegionRow& R) {
        const bool horizontal = R.A != 0;
        // Half the pitch and how much of it is open. For 480 the values end at 13 and 13, and the
        // slats, which open both ways from their middle lines, then touch.
        const int32_t n = (horizontal ? H : W) / 40 + 1, a = MulDiv(n, P, 100);
        TComplexRegion cr;
        for (int32_t y = n; y - n < (horizontal ? H : W); y += 2 * n)
            horizontal ? cr.AddRect(0, y - a, W, y + a) : cr.AddRect(y - a, 0, y + a, H);
        Reveal(cr.CreateRegion());
    }
    void UnevenBlinds(const TRSRegionRow& R) {
        const bool across = R.A < 2;
        // The pitch itself grows with the progress, so the slats become fewer and wider. At 50
        // percent of a width of 640 it is 320 with 160 open, and at the end one slat spans the
        // frame.
        const int32_t pitch = across ? PW : PH;
        // With a pitch of 0 the loops below would not advance.
        if (pitch == 0)
            return;
        const int32_t a = MulDiv(pitch, P, 100);
        TComplexRegion cr;
        switch (R.A) {
        case 0:
            for (int32_t x = 0; x < W; x += PW)
                cr.AddRect(x, 0, x + a, H);
            break;
        case 1:
            for (int32_t x = W; x > 0; x -= PW)
                cr.AddRect(x - a, 0, x, H);
            break;
        case 2:
            for (int32_t y = 0; y < H; y += PH)
                cr.AddRect(0, y, W, y + a);
            break;
        default:
            for (int32_t y = H; y > 0; y -= PH)
                cr.AddRect(0, y - a, W, y);
        }
        Reveal(cr.CreateRegion());
    }
    void ExpandingRectangles(const TRSRegionRow&) {
        // Half the cell and the half size reached in it; both are equal at the end, so the squares
        // join without gaps.
        const int32_t n = std::min(W, H) / 10 + 1, a = MulDiv(n, P, 100);
        TComplexRegion cr;
        for (int32_t x = n; x - n < W; x += 2 * n)
            for (int32_t y = n; y - n < H; y += 2 * n)
                cr.AddRect(x - a, y - a, x + a, y + a);
        Reveal(cr.CreateRegion());
    }
    void RectanglesFromSide(const TRSRegionRow& R) { RectanglesWipe(R.A); }
    // A: 1 horizontal; B: 1 towards the centre line.
    void ZigzagWipe(const TRSRegionRow& R) { Zigzag(R.A != 0, R.B != 0); }
    // A: 1 in; B: 1 in many cells.
    void AngledTwist(const TRSRegionRow& R) { Twist(R.A != 0, R.B != 0); }

    // The shape a row names, as the current settings draw it.
    TEffectShape ShapeOf(const TRSRegionRow& R) {
        switch (R.Shape) {
        case TRSRegionShape::Ellipse:
            return TEffectShape{TShapeKind::Ellipse};
        case TRSRegionShape::Diamond:
            return TEffectShape{TShapeKind::Diamond};
        case TRSRegionShape::Word:
            return TEffectShape{TShapeKind::Word};
        case TRSRegionShape::Heart:
            return Catalogue(Alt ? TRSShape::rssDoubleHeart : TRSShape::rssHeart);
        case TRSRegionShape::Star5:
            return Catalogue(TRSShape::rssStar5);
        case TRSRegionShape::Star6:
            return Setting();
        case TRSRegionShape::Explosion:
            return Catalogue(TRSShape::rssExplosion);
        case TRSRegionShape::Cross:
            return Catalogue(TRSShape::rssCross);
        case TRSRegionShape::Lightning:
            return Catalogue(Alt ? TRSShape::rssLightningRight : TRSShape::rssLightningLeft);
        case TRSRegionShape::None:
            break;
        }
        // The default shape, reached by a row that names none; the rows that call ShapeOf come
        // from Shape(), which requires one.
        return TEffectShape{};
    }
    // The row's scale, its alternative one when drawn in the alternative form and it has one.
    double ScaleOf(const TRSRegionRow& R) const { return Alt && R.AltScale != 0 ? R.AltScale : R.Scale; }
    // The row's turn: only in the alternative form; -1 turns every other step by half a turn.
    int32_t AngleOf(const TRSRegionRow& R) const {
        // Follows the parity of the percentage rather than a step count, so steps that round to
        // the same percent keep the same turn. It applies in both forms.
        if (R.Angle < 0)
            return P % 2 == 0 ? 180 : 0;
        return Alt ? R.Angle * 90 : 0;
    }
    // A: 1 in.
    void WipeShape(const TRSRegionRow& R) { ShapeWipe(ShapeOf(R), R.A != 0, ScaleOf(R), AngleOf(R)); }
    void WipeShapeInAndOut(const TRSRegionRow& R) { ShapeWipeInAndOut(ShapeOf(R), ScaleOf(R), AngleOf(R)); }
    void ExpandShapes(const TRSRegionRow& R) { ExpandingShapes(ShapeOf(R), ScaleOf(R), AngleOf(R)); }
    // A: the divisor of the cell size.
    void RandomShapeCells(const TRSRegionRow& R) { RandomShapes(ShapeOf(R), R.A, ScaleOf(R), AngleOf(R)); }
    void RandomBigBoxCells(const TRSRegionRow&) { RandomBigBoxes(); }
    void RandomBoxesAndWord(const TRSRegionRow&) { RandomBoxesWithWord(); }
    void RandomPuzzlePieces(const TRSRegionRow&) { PuzzlePieces(); }
    // A: direction (1, -1; 0: 1, or -1 when drawn in the alternative form); B: a half sweep;
    // C: a propeller (full sweep); D: the word in the middle (and always two phases).
    void Sweep(const TRSRegionRow& R) {
        // A fixed direction wins; rows with 0 turn clockwise, or counter-clockwise in the
        // alternative form.
        const int32_t dir = R.A != 0 ? R.A : Alt ? -1 : 1;
        SweepWipe(dir, R.B != 0, R.C != 0, R.D != 0 || Alt, R.D != 0);
    }
    // A: rows; B: 1 all rows at once; C: 1 from the right.
    void PacmanRows(const TRSRegionRow& R) { Pacman(R.A, R.B != 0, R.C != 0); }

    // Defined after the row table, since it needs the lookup there and the table needs the
    // complete list of routines from this struct.
    void Run(TRSTransitionType Type);
};

namespace {

using R = TRSRegionDraw;
using RS = TRSRegionShape;
using enum TRSTransitionType;

// Shortens rows without a shape: the arguments left out are 0, and shape, turn and scales keep
// their defaults.
constexpr TRSRegionRow Row(TRSTransitionType Type, void (R::*Draw)(const TRSRegionRow&), int8_t A = 0,
                           int8_t B = 0, int8_t C = 0, int8_t D = 0) {
    return TRSRegionRow{Type, Draw, A, B, C, D};
}
// For rows with a shape. A comes last because few of them need it: 1 for an inward wipe, the
// divisor for the random cells.
constexpr TRSRegionRow Shape(TRSTransitionType Type, void (R::*Draw)(const TRSRegionRow&), RS Shape,
                             double Scale, double AltScale = 0, int8_t Angle = 0, int8_t A = 0) {
    return TRSRegionRow{Type, Draw, A, 0, 0, 0, Shape, Angle, Scale, AltScale};
}

// Every region effect by name. Sides: 0 left, 1 right, 2 top, 3 bottom; corners: (1 right, 1 bottom).
constexpr TRSRegionRow kRegionRows[] = {
    Row(rsttExpandFromLeft, &R::ExpandFromSide, 0),
    Row(rsttExpandFromRight, &R::ExpandFromSide, 1),
    Row(rsttExpandFromTop, &R::ExpandFromSide, 2),
    Row(rsttExpandFromBottom, &R::ExpandFromSide, 3),
    Row(rsttExpandFromTopLeft, &R::ExpandFromCorner, 0, 0),
    Row(rsttExpandFromTopRight, &R::ExpandFromCorner, 1, 0),
    Row(rsttExpandFromBottomLeft, &R::ExpandFromCorner, 0, 1),
    Row(rsttExpandFromBottomRight, &R::ExpandFromCorner, 1, 1),
    Row(rsttExpandInFromLeft, &R::ExpandInFromLeft),
    Row(rsttExpandInFromRight, &R::ExpandInFromRight),
    Row(rsttExpandInFromTop, &R::ExpandInFromTop),
    Row(rsttExpandInFromBottom, &R::ExpandInFromBottom),
    Row(rsttExpandInToVerticalCenter, &R::ExpandInToVerticalCenter),
    Row(rsttExpandInToHorizon, &R::ExpandInToHorizon),
    Row(rsttExpandInFromSides, &R::ExpandInFromSides),
    Row(rsttExpandInFromTopAndBottom, &R::ExpandInFromTopAndBottom),
    Row(rsttExpandOutFromHorizon, &R::ExpandOutFromHorizon),
    Row(rsttExpandOutFromVerticalCenter, &R::ExpandOutFromVerticalCenter),
    Row(rsttWipeFromTopLeft, &R::WipeFromCorner, 0, 0),
    Row(rsttWipeFromTopRight, &R::WipeFromCorner, 1, 0),
    Row(rsttWipeFromBottomLeft, &R::WipeFromCorner, 0, 1),
    Row(rsttWipeFromBottomRight, &R::WipeFromCorner, 1, 1),
    Row(rsttWipeInFromTopAndBottom, &R::WipeInFromTopAndBottom),
    Row(rsttWipeFromHorizon, &R::WipeFromHorizon),
    Row(rsttWipeInFromSides, &R::WipeInFromSides),
    Row(rsttWipeOutFromVerticalCenter, &R::WipeOutFromVerticalCenter),
    Row(rsttBuildUpFromLeft, &R::BuildUpFromLeft),
    Row(rsttBuildUpFromRight, &R::BuildUpFromRight),
    Row(rsttBuildUpFromTop, &R::BuildUpFromTop),
    Row(rsttBuildUpFromBottom, &R::BuildUpFromBottom),
    Row(rsttUnrollFromLeft, &R::Unroll, 1, 1),
    Row(rsttUnrollFromRight, &R::Unroll, 1, 0),
    Row(rsttUnrollFromTop, &R::Unroll, 0, 1),
    Row(rsttUnrollFromBottom, &R::Unroll, 0, 0),
    Row(rsttSlideInFromLeft, &R::SlideInFromSide, 0),
    Row(rsttSlideInFromRight, &R::SlideInFromSide, 1),
    Row(rsttSlideInFromTop, &R::SlideInFromSide, 2),
    Row(rsttSlideInFromBottom, &R::SlideInFromSide, 3),
    Row(rsttShrinkToTopLeft, &R::ShrinkToCorner, 0, 0),
    Row(rsttShrinkToTopRight, &R::ShrinkToCorner, 1, 0),
    Row(rsttShrinkToBottomLeft, &R::ShrinkToCorner, 0, 1),
    Row(rsttShrinkToBottomRight, &R::ShrinkToCorner, 1, 1),
    Row(rsttShrinkToCenter, &R::ShrinkToCenter),
    Row(rsttQuartersWipeInToCenter, &R::QuartersWipeInToCenter),
    Row(rsttQuartersExpandToCenter, &R::QuartersExpandToCenter),
    Row(rsttQuartersSlideInToCenter, &R::QuartersSlideInToCenter),
    Row(rsttCurvedWipeFromLeft, &R::CurvedWipeFromSide, 0),
    Row(rsttCurvedWipeFromRight, &R::CurvedWipeFromSide, 1),
    Row(rsttCurvedWipeFromTop, &R::CurvedWipeFromSide, 2),
    Row(rsttCurvedWipeFromBottom, &R::CurvedWipeFromSide, 3),
    Row(rsttCurvedWipeFromTopLeft, &R::CurvedWipeFromCorner, 0, 0),
    Row(rsttCurvedWipeFromTopRight, &R::CurvedWipeFromCorner, 1, 0),
    Row(rsttCurvedWipeFromBottomLeft, &R::CurvedWipeFromCorner, 0, 1),
    Row(rsttCurvedWipeFromBottomRight, &R::CurvedWipeFromCorner, 1, 1),
    // Bars: X, Y (1 the progress sizes, 2 twice), HMode, VMode.
    Row(rsttBarsInFromLeft, &R::Bars, 2, 0, 2, 0),
    Row(rsttBarsInFromRight, &R::Bars, 2, 0, 1, 0),
    Row(rsttBarsFromTop, &R::Bars, 0, 2, 0, 2),
    Row(rsttBarsFromBottom, &R::Bars, 0, 2, 0, 1),
    Row(rsttBarsLeftThenRight, &R::Bars, 2, 0, 4, 0),
    Row(rsttBarsRightThenLeft, &R::Bars, 2, 0, 5, 0),
    Row(rsttBarsTopThenBottom, &R::Bars, 0, 2, 0, 4),
    Row(rsttBarsBottomThenTop, &R::Bars, 0, 2, 0, 5),
    Row(rsttBarsFromBothSides, &R::Bars, 1, 0, 3, 0),
    Row(rsttBarsFromTopAndBottom, &R::Bars, 0, 1, 0, 3),
    // Shredded: X, Y (0 or the progress sizes), HMode, VMode.
    Row(rsttShreddedFromLeft, &R::Shredded, 1, 0, 2, 0),
    Row(rsttShreddedFromRight, &R::Shredded, 1, 0, 1, 0),
    Row(rsttShreddedFromTop, &R::Shredded, 0, 1, 0, 2),
    Row(rsttShreddedFromBottom, &R::Shredded, 0, 1, 0, 1),
    Row(rsttShreddedFromTopAndLeft, &R::Shredded, 1, 1, 2, 2),
    Row(rsttShreddedFromTopAndRight, &R::Shredded, 1, 1, 1, 2),
    Row(rsttShreddedFromBottomAndLeft, &R::Shredded, 1, 1, 2, 1),
    Row(rsttShreddedFromBottomAndRight, &R::Shredded, 1, 1, 1, 1),
    Row(rsttShreddedFromHorizonAndLeft, &R::Shredded, 1, 1, 2, 3),
    Row(rsttShreddedFromHorizonAndRight, &R::Shredded, 1, 1, 1, 3),
    Row(rsttShreddedFromTopAndVerticalCenter, &R::Shredded, 1, 1, 3, 2),
    Row(rsttShreddedFromBottomAndVerticalCenter, &R::Shredded, 1, 1, 3, 1),
    Row(rsttShreddedFromCenter, &R::Shredded, 1, 1, 3, 3),
    Row(rsttShreddedToCenter, &R::Shredded, 1, 1, 4, 4),
    Row(rsttShreddedInToHorizon, &R::Shredded, 0, 1, 0, 4),
    Row(rsttShreddedInToVerticalCenter, &R::Shredded, 1, 0, 4, 0),
    Row(rsttShreddedOutFromHorizon, &R::Shredded, 0, 1, 0, 3),
    Row(rsttShreddedOutFromVerticalCenter, &R::Shredded, 1, 0, 3, 0),
    Row(rsttExpandingRectangles, &R::ExpandingRectangles),
    Row(rsttExpandingTriangles, &R::ExpandingTriangles),
    Shape(rsttExpandingCircles, &R::ExpandShapes, RS::Ellipse, 3),
    Row(rsttExpandingDiamonds, &R::ExpandingDiamonds),
    Shape(rsttCircularWipeFromCenter, &R::WipeShape, RS::Ellipse, 1),
    Shape(rsttCircularWipeToCenter, &R::WipeShape, RS::Ellipse, 1, 0, 0, 1),
    Row(rsttCrisscrossWipeFromTopLeft, &R::Bars, 2, 2, 2, 2),
    Row(rsttCrisscrossWipeFromTopRight, &R::Bars, 2, 2, 1, 2),
    Row(rsttCrisscrossWipeFromBottomLeft, &R::Bars, 2, 2, 2, 1),
    Row(rsttCrisscrossWipeFromBottomRight, &R::Bars, 2, 2, 1, 1),
    Row(rsttCrisscrossWipeBounceFromTopLeft, &R::Bars, 2, 2, 4, 4),
    Row(rsttCrisscrossWipeBounceFromTopRight, &R::Bars, 2, 2, 5, 4),
    Row(rsttCrisscrossWipeBounceFromBottomLeft, &R::Bars, 2, 2, 4, 5),
    Row(rsttCrisscrossWipeBounceFromBottomRight, &R::Bars, 2, 2, 5, 5),
    Row(rsttCrisscrossWipeFromLeftRightAndTop, &R::Bars, 1, 1, 3, 2),
    Row(rsttCrisscrossWipeFromLeftRightAndBottom, &R::Bars, 1, 1, 3, 1),
    Row(rsttCrisscrossWipeFromLeftTopAndBottom, &R::Bars, 1, 1, 2, 3),
    Row(rsttCrisscrossWipeFromTopLeftRightAndBottom, &R::Bars, 1, 1, 3, 3),
    Row(rsttCrisscrossWipeFromRightTopAndBottom, &R::Bars, 1, 1, 1, 3),
    Row(rsttCrisscrossWipeFromBottomLeftTopRight, &R::CrisscrossFromBottomLeftTopRight),
    Row(rsttWipeDiagonalFromTopLeft, &R::WipeDiagonalFromCorner, 0, 0),
    Row(rsttWipeDiagonalFromTopRight, &R::WipeDiagonalFromCorner, 1, 0),
    Row(rsttWipeDiagonalFromBottomLeft, &R::WipeDiagonalFromCorner, 0, 1),
    Row(rsttWipeDiagonalFromBottomRight, &R::WipeDiagonalFromCorner, 1, 1),
    Row(rsttDiagonalSweepClockwise, &R::DiagonalSweepClockwise),
    Row(rsttDiagonalSweepCounterClockwise, &R::DiagonalSweepCounterClockwise),
    // Sweeps: direction (0: by the form), half, propeller, with the word.
    Row(rsttSweepClockwise, &R::Sweep, 1, 1, 0, 0),
    Row(rsttSweepCounterClockwise, &R::Sweep, -1, 1, 0, 0),
    Row(rsttStarburstClockwiseFromCenter, &R::StarburstFromCenter, 1),
    Row(rsttStarburstCounterClockwiseFromCenter, &R::StarburstFromCenter, 0),
    // Rotating polygons: 0 rectangle, 1 star, 2 triangle; turn; about the growing corner.
    Row(rsttRotationalRectangle, &R::Rotational, 0, 1),
    Row(rsttRotationalRectangleCounterClockwise, &R::Rotational, 0, -1),
    Row(rsttRotationalStar, &R::Rotational, 1, 1),
    Row(rsttRotationalStarCounterClockwise, &R::Rotational, 1, -1),
    Row(rsttSpeckledWipeFromLeft, &R::Speckled, 1, 0, 2, 0),
    Row(rsttSpeckledWipeFromRight, &R::Speckled, 1, 0, 1, 0),
    Row(rsttSpeckledWipeFromTop, &R::Speckled, 0, 1, 0, 2),
    Row(rsttSpeckledWipeFromBottom, &R::Speckled, 0, 1, 0, 1),
    Row(rsttPushLeftAndSlideOut, &R::PushAndSlideOut, 0),
    Row(rsttPushRightAndSlideOut, &R::PushAndSlideOut, 1),
    Row(rsttPushUpAndSlideOut, &R::PushAndSlideOut, 2),
    Row(rsttPushDownAndSlideOut, &R::PushAndSlideOut, 3),
    Row(rsttPushAndSqueezeLeft, &R::PushAndSqueeze, 0),
    Row(rsttPushAndSqueezeRight, &R::PushAndSqueeze, 1),
    Row(rsttPushAndSqueezeUp, &R::PushAndSqueeze, 2),
    Row(rsttPushAndSqueezeDown, &R::PushAndSqueeze, 3),
    Row(rsttHorizontalBlinds, &R::Blinds, 1),
    Row(rsttVerticalBlinds, &R::Blinds, 0),
    Row(rsttUnevenBlindsFromLeft, &R::UnevenBlinds, 0),
    Row(rsttUnevenBlindsFromRight, &R::UnevenBlinds, 1),
    Row(rsttUnevenBlindsFromTop, &R::UnevenBlinds, 2),
    Row(rsttUnevenBlindsFromBottom, &R::UnevenBlinds, 3),
    Row(rsttRectanglesFromTheLeft, &R::RectanglesFromSide, 0),
    Row(rsttRectanglesFromTheRight, &R::RectanglesFromSide, 1),
    Row(rsttRectanglesFromTheTop, &R::RectanglesFromSide, 2),
    Row(rsttRectanglesFromTheBottom, &R::RectanglesFromSide, 3),
    Row(rsttSpirallingRectangleClockwise, &R::Rotational, 0, 1, 1),
    Row(rsttSpirallingRectangleCounterClockwise, &R::Rotational, 0, -1, 1),
    Row(rsttArrowWipeFromLeft, &R::ArrowWipeFromSide, 0),
    Row(rsttArrowWipeFromRight, &R::ArrowWipeFromSide, 1),
    Row(rsttArrowWipeFromTop, &R::ArrowWipeFromSide, 2),
    Row(rsttArrowWipeFromBottom, &R::ArrowWipeFromSide, 3),
    Row(rsttHorizontalBowTieWipe, &R::HorizontalBowTieWipe),
    Row(rsttVerticalBowTieWipe, &R::VerticalBowTieWipe),
    Row(rsttDiagonalCrossFromCenter, &R::DiagonalCross, 1),
    Row(rsttDiagonalCrossToCenter, &R::DiagonalCross, 0),
    // Zigzags: horizontal, towards the centre line.
    Row(rsttZigzagWipeFromHorizon, &R::ZigzagWipe, 1, 0),
    Row(rsttZigzagWipeFromVerticalCenter, &R::ZigzagWipe, 0, 0),
    Row(rsttDiamondWipeFromCenter, &R::DiamondWipeFromCenter),
    Row(rsttDiamondWipeToCenter, &R::DiamondWipeToCenter),
    Shape(rsttDiagonalBoxWipe, &R::WipeShapeInAndOut, RS::Diamond, 1),
    Row(rsttTriangularWipe, &R::Rotational, 2, 0),
    Row(rsttRandomBigBoxes, &R::RandomBigBoxCells),
    Row(rsttZigzagWipeToHorizon, &R::ZigzagWipe, 1, 1),
    Row(rsttZigzagWipeToVerticalCenter, &R::ZigzagWipe, 0, 1),
    // Shapes: scale, scale in the alternative form, quarter turns in it; cells: divisor.
    Shape(rsttRandomHearts, &R::RandomShapeCells, RS::Heart, 0.2, 0, 0, 12),
    Shape(rsttRandomStar5s, &R::RandomShapeCells, RS::Star5, 0.4, 0, 0, 14),
    Shape(rsttRandomStar6s, &R::RandomShapeCells, RS::Star6, 0.4, 0, 1, 14),
    Shape(rsttRandomExplosions, &R::RandomShapeCells, RS::Explosion, 0.5, 0, -1, 18),
    Shape(rsttExpandingHearts, &R::ExpandShapes, RS::Heart, 3),
    Shape(rsttExpandingStar5, &R::ExpandShapes, RS::Star5, 4),
    Shape(rsttExpandingStar6, &R::ExpandShapes, RS::Star6, 4, 0, 1),
    Shape(rsttExpandingExplosions, &R::ExpandShapes, RS::Explosion, 4, 0, 2),
    Shape(rsttExpandingLightningBolts, &R::ExpandShapes, RS::Lightning, 6),
    // Shape wipes: out, or in (A 1).
    Shape(rsttHeartWipeOut, &R::WipeShape, RS::Heart, 1.3),
    Shape(rsttHeartWipeIn, &R::WipeShape, RS::Heart, 1.3, 0, 0, 1),
    Shape(rsttStar5WipeOut, &R::WipeShape, RS::Star5, 1.6),
    Shape(rsttStar5WipeIn, &R::WipeShape, RS::Star5, 1.6, 0, 0, 1),
    Shape(rsttStar6WipeOut, &R::WipeShape, RS::Star6, 1.3, 0, 1),
    Shape(rsttStar6WipeIn, &R::WipeShape, RS::Star6, 1.3, 0, 1, 1),
    Shape(rsttExplosionWipeOut, &R::WipeShape, RS::Explosion, 1, 0, 2),
    Shape(rsttExplosionWipeIn, &R::WipeShape, RS::Explosion, 1, 0, 2, 1),
    Shape(rsttCrossWipeOut, &R::WipeShape, RS::Cross, 3.6),
    Shape(rsttCrossWipeIn, &R::WipeShape, RS::Cross, 3.5, 0, 0, 1),
    Shape(rsttHeartWipeInAndOut, &R::WipeShapeInAndOut, RS::Heart, 1.6),
    Shape(rsttStar5WipeInAndOut, &R::WipeShapeInAndOut, RS::Star5, 2.4),
    Shape(rsttStar6WipeInAndOut, &R::WipeShapeInAndOut, RS::Star6, 1.6, 0, 1),
    Shape(rsttExplosionWipeInAndOut, &R::WipeShapeInAndOut, RS::Explosion, 1.1, 0, 2),
    // Twists: in, in many cells.
    Row(rsttAngledTwistIn, &R::AngledTwist, 1, 0),
    Row(rsttAngledTwistOut, &R::AngledTwist, 0, 0),
    Row(rsttMultipleAngledTwistIn, &R::AngledTwist, 1, 1),
    Row(rsttMultipleAngledTwistOut, &R::AngledTwist, 0, 1),
    Row(rsttRandomPuzzlePieces, &R::RandomPuzzlePieces),
    // Pac-man: rows, all rows at once, from the right.
    Row(rsttPacmanFromLeft, &R::PacmanRows, 1, 0, 0),
    Row(rsttPacmanFromRight, &R::PacmanRows, 1, 0, 1),
    Row(rsttPacman3Row, &R::PacmanRows, 3, 0, 0),
    Row(rsttPacman4Row, &R::PacmanRows, 4, 0, 0),
    Row(rsttPacman2SimRow, &R::PacmanRows, 2, 1, 0),
    Row(rsttPacman4SimRow, &R::PacmanRows, 4, 1, 0),
    Row(rsttPacman6SimRow, &R::PacmanRows, 6, 1, 0),
    Row(rsttFullSweepClockwise, &R::Sweep, 1, 0, 1, 0),
    Row(rsttExpandingSweepClockwise, &R::Sweep, 1, 0, 0, 0),
    Row(rsttRandomBoxesWithWord, &R::RandomBoxesAndWord),
    Shape(rsttRandomWord, &R::RandomShapeCells, RS::Word, 0.4, 0.2, 0, 14),
    Shape(rsttExpandingWord, &R::ExpandShapes, RS::Word, 6, 12),
    Shape(rsttWordWipeOut, &R::WipeShape, RS::Word, 3, 6),
    Shape(rsttWordWipeIn, &R::WipeShape, RS::Word, 3, 6, 0, 1),
    Shape(rsttWordWipeInAndOut, &R::WipeShapeInAndOut, RS::Word, 4, 8),
    Row(rsttWordHalfSweep, &R::Sweep, 0, 1, 0, 1),
    Row(rsttWordFullSweep, &R::Sweep, 0, 0, 1, 1),
    Row(rsttWordFullExpandingSweep, &R::Sweep, 1, 0, 0, 1),
};

// The row of each region type, found once.
const TRSRegionRow* RegionRowOf(TRSTransitionType Type) {
    // Built on the first call and kept: an array indexed by type that points into the constant
    // table. Types without a region row stay null, which is how Run recognises them.
    static const auto index = [] {
        std::array<const TRSRegionRow*, TRSTransitionTypeCount> rows{};
        for (const TRSRegionRow& r : kRegionRows)
            rows[static_cast<size_t>(r.Type)] = &r;
        return rows;
    }();
    // A value outside the enum becomes null as well instead of reading past the array.
    const auto t = static_cast<size_t>(Type);
    return t < index.size() ? index[t] : nullptr;
}

// Every region row names its own type once.
constexpr bool RegionRowsDistinct() {
    // Compares each pair at compile time. A type listed twice would otherwise go unnoticed, with
    // the later row replacing the earlier one in the index.
    for (size_t i = 0; i < std::size(kRegionRows); ++i)
        for (size_t j = i + 1; j < std::size(kRegionRows); ++j)
            if (kRegionRows[i].Type == kRegionRows[j].Type)
                return false;
    return true;
}
static_assert(RegionRowsDistinct());

} // namespace

void TRSRegionDraw::Run(TRSTransitionType Type) {
    // Looks up the row and calls its routine with it. A type without a row is an error here, so
    // the caller must send only types of the Region family.
    const TRSRegionRow* row = RegionRowOf(Type);
    if (!row)
        throw ERSException(SUnknownTransition());
    (this->*row->Draw)(*row);
}

void TRSTransitionDraw::RegionEffect(TRSTransitionType Type, int32_t s) {
    // A fresh worker for each step, while the engine's generator is passed by reference and
    // carries on from one step to the next.
    TRSRegionDraw r(*this, E, E.fRandom, s);
    r.Run(Type);
}

} // namespace rs
