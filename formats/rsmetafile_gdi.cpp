// The metafile players' device context and drawing calls: shapes filled and stroked through
// the antialiased back end, text through the class-library canvas (its fonts), blits done
// pixel by pixel with the ternary raster operations, all clipped to a banded region.
#include "rsmetafile_gdi.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "gdiplus.h"
#include "graphics.h"
#include "rsgdiplus.h"
#include "rsimagecheck.h"
#include "rsmetafile.h"
#include "rsutils_mem.h"
#include "rsxbitmaps.h"

namespace rs {
namespace gdi {

namespace {

// Turns the shapes, text, blits and clip changes of a metafile into pixels of one target bitmap. A
// TGdiDC carries the state a call reads (pen, brush, font, mapping, clip), and Full folds its
// transforms into one that ends in target pixels; the shape builders return points in those
// pixels, ready to be grouped into figures for Draw or SelectClipPath. Draw, Text and Blit ask
// Charge before they paint, and once fWorkLeft is negative the play stays stopped. Clips are
// disjoint rectangles, optionally refined by a byte mask from a shared store. Start binds the
// canvases Draw and Text need; Finish lifts the clips and reports the bound that stopped a play.
constexpr double kGdiPi = 3.14159265358979323846;

// Swaps the byte order: a COLORREF has red in its low byte, the back end wants it in bits 16 to
// 23. Red, 0x0000FF, becomes 0xFFFF0000. The top byte of the input is dropped and the result is
// fully opaque.
TGPARGB GdiArgb(uint32_t ColorRef) {
    return 0xFF000000u | ((ColorRef & 0xFF) << 16) | (ColorRef & 0xFF00) | ((ColorRef >> 16) & 0xFF);
}

// Pieces of A outside B (at most four, disjoint).
void GdiSubtract(const TRect& A, const TRect& B, std::vector<TRect>& Out) {
    // The overlap decides the cut. It comes out empty when the two do not touch or B has no area,
    // and then A is handed on whole.
    const TRect i(std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right),
                  std::min(A.Bottom, B.Bottom));
    if (i.IsEmpty()) {
        Out.push_back(A);
        return;
    }
    // The strips above and below take the full width of A, the ones at the sides just the height
    // of the overlap, so no two pieces share a pixel. A = (0,0,10,10) less B = (2,3,5,6) gives
    // (0,0,10,3), (0,6,10,10), (0,3,2,6) and (5,3,10,6): 91 pixels, which is 100 less 9.
    if (A.Top < i.Top)
        Out.emplace_back(A.Left, A.Top, A.Right, i.Top);
    if (i.Bottom < A.Bottom)
        Out.emplace_back(A.Left, i.Bottom, A.Right, A.Bottom);
    if (A.Left < i.Left)
        Out.emplace_back(A.Left, i.Top, i.Left, i.Bottom);
    if (i.Right < A.Right)
        Out.emplace_back(i.Right, i.Top, A.Right, i.Bottom);
}

// Disjoint rectangles of the union of In; false beyond the region's limit or once the
// rectangle steps left (Steps, one for each rectangle taken from another) are spent.
bool GdiDisjoint(const std::vector<TRect>& In, std::vector<TRect>& Out, int64_t& Steps) {
    // Each rectangle is cut by those already in Out, and what remains of it joins them, so Out
    // stays disjoint at every turn. (0,0,4,4) followed by (2,0,6,4) leaves (0,0,4,4) and
    // (4,0,6,4). After a false return Out holds a partial result that must not be used.
    Out.clear();
    std::vector<TRect> pieces, next;
    for (const TRect& r : In) {
        if (r.IsEmpty())
            continue;
        pieces.assign(1, r);
        for (const TRect& have : Out) {
            // Paid before the cut, one step for each piece at hand. The cost grows with pieces
            // times rectangles, so a crowd of overlapping rectangles runs out of steps here
            // instead of running on.
            Steps -= int64_t(pieces.size());
            if (Steps < 0)
                return false;
            next.clear();
            for (const TRect& p : pieces)
                GdiSubtract(p, have, next);
            pieces.swap(next);
            // Nothing is left of this rectangle: it is covered already, and the remaining ones
            // need no look.
            if (pieces.empty())
                break;
        }
        Out.insert(Out.end(), pieces.begin(), pieces.end());
        if (Out.size() > TGdiRegion::kMaxRects)
            return false;
    }
    return true;
}

// A minus B, both disjoint sets; false as GdiDisjoint.
bool GdiMinus(const std::vector<TRect>& A, const std::vector<TRect>& B, std::vector<TRect>& Out,
              int64_t& Steps) {
    // Out is cleared first, so it must not be the same vector as A or B. The pieces of one
    // rectangle of A stay within it, which keeps the result disjoint as long as A is.
    Out.clear();
    std::vector<TRect> pieces, next;
    for (const TRect& a : A) {
        pieces.assign(1, a);
        for (const TRect& b : B) {
            Steps -= int64_t(pieces.size());
            if (Steps < 0)
                return false;
            next.clear();
            for (const TRect& p : pieces)
                GdiSubtract(p, b, next);
            pieces.swap(next);
            // Too many pieces also end the inner loop early; they are still appended below, where
            // the size test then returns false.
            if (pieces.empty() || pieces.size() > TGdiRegion::kMaxRects)
                break;
        }
        Out.insert(Out.end(), pieces.begin(), pieces.end());
        if (Out.size() > TGdiRegion::kMaxRects)
            return false;
    }
    return true;
}

// Bit i of Code is the result for one combination of inputs, with P, S and D as bits 2, 1 and 0 of
// i. Each set bit adds the mask of the positions where that combination occurs, so all eight bits
// of a channel are worked out together. 0xCC has bits 2, 3, 6 and 7 set, the cases with S = 1, and
// yields S; 0x5A has bits 1, 3, 4 and 6 and yields P xor D.
uint8_t GdiRop3(uint8_t Code, uint8_t P, uint8_t S, uint8_t D) {
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i)
        if ((Code >> i) & 1)
            r |= static_cast<uint8_t>(((i & 4) ? P : ~P) & ((i & 2) ? S : ~S) & ((i & 1) ? D : ~D));
    return r;
}

// Rectangles that do not meet can give a result whose Right lies left of its Left. Callers test
// IsEmpty or run loops over it that then make no turn; its Width must not be used before such a
// test.
TRect GdiMeet(const TRect& A, const TRect& B) {
    return TRect(std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right),
                 std::min(A.Bottom, B.Bottom));
}

// Empty rectangles are skipped, and the flag any marks the first real one. Starting from the
// default rectangle instead would stretch the hull to take that in as well. With nothing to
// enclose, the default rectangle is returned.
TRect GdiHull(const std::vector<TRect>& Rects) {
    TRect h;
    bool any = false;
    for (const TRect& r : Rects) {
        if (r.IsEmpty())
            continue;
        h = any ? TRect(std::min(h.Left, r.Left), std::min(h.Top, r.Top), std::max(h.Right, r.Right),
                        std::max(h.Bottom, r.Bottom))
                : r;
        any = true;
    }
    return h;
}

// Row Y of the region over the columns Left to Right (exclusive) into Row: 1 for a pixel inside,
// 0 outside (what Contains says of each, a row at a time).
void GdiInsideRow(const TGdiRegion& Clip, int32_t Y, int32_t Left, int32_t Right, uint8_t* Row) {
    // Row needs room for Right - Left bytes; a reversed range counts as none. The row starts as
    // all ones for a whole region and all zeros otherwise, and the rectangles below then add ones.
    const size_t w = Right > Left ? size_t(Right - Left) : 0;
    std::memset(Row, Clip.Whole() ? 1 : 0, w);
    if (Clip.Whole())
        return;
    const TGdiMask* mask = Clip.Mask();
    const TPoint shift = Clip.MaskShift();
    for (const TRect& r : Clip.Rects()) {
        const int32_t from = std::max(r.Left, Left), to = std::min(r.Right, Right);
        if (Y < r.Top || Y >= r.Bottom || from >= to)
            continue;
        if (mask == nullptr) {
            std::memset(Row + (from - Left), 1, size_t(to - from));
            continue;
        }
        // The mask's own coordinates are the region's less the shift.
        const int64_t my = int64_t{Y} - shift.Y;
        const TRect& mb = mask->Box;
        if (my < mb.Top || my >= mb.Bottom)
            continue;
        // The columns are held to the mask's box as well as to the rectangle, since the loop below
        // indexes the mask's bytes directly.
        const int64_t mFrom = std::max<int64_t>(int64_t{from} - shift.X, mb.Left);
        const int64_t mTo = std::min<int64_t>(int64_t{to} - shift.X, mb.Right);
        const uint8_t* m = mask->In + size_t(my - mb.Top) * size_t(mb.Width());
        // Back from mask columns to places in Row: with Left = 10, a shift of 5 and mFrom = 8, the
        // first byte written is Row[3], which is target column 13.
        uint8_t* out = Row + (mFrom + shift.X - Left);
        // Any nonzero mask byte becomes exactly 1. CombineClip relies on that when it combines
        // rows with bit operations.
        for (int64_t mx = mFrom; mx < mTo; ++mx)
            *out++ = m[mx - mb.Left] != 0;
    }
}

// Keeps the pixels of Area that lie outside the clipping mask and puts them back when it
// goes: what a drawing call painted there is undone. Nothing without a mask.
class TGdiKeeper {
  public:
    TGdiKeeper(TRSBitmap& Target, const TGdiRegion& Clip, const TRect& Area)
        : fTarget(Target), fClip(Clip), fArea(Area) {
        // The drawing back ends are clipped to one rectangle at a time, so they also paint pixels
        // the mask leaves out; those are saved here. Area must lie within the target, as its rows
        // and columns are used unchecked.
        if (Clip.Mask() == nullptr || Area.IsEmpty())
            return;
        fSaved.reserve(size_t(Area.Width()) * size_t(Area.Height()));
        for (int32_t y = Area.Top; y < Area.Bottom; ++y) {
            const auto* row = static_cast<const TRGBA*>(fTarget.GetScanLine(y));
            fSaved.insert(fSaved.end(), row + Area.Left, row + Area.Right);
        }
    }
    ~TGdiKeeper() {
        // Nothing saved means there was no mask or no area, so there is nothing to put back.
        if (fSaved.empty())
            return;
        const size_t w = size_t(fArea.Width());
        std::vector<uint8_t> in(w);
        const TRGBA* saved = fSaved.data();
        for (int32_t y = fArea.Top; y < fArea.Bottom; ++y, saved += w) {
            // Asks the region again which pixels are inside. Those keep what was painted, the
            // others get their saved value back.
            GdiInsideRow(fClip, y, fArea.Left, fArea.Right, in.data());
            TRGBA* row = static_cast<TRGBA*>(fTarget.GetScanLine(y)) + fArea.Left;
            for (size_t x = 0; x < w; ++x)
                if (in[x] == 0)
                    row[x] = saved[x];
        }
    }
    TGdiKeeper(const TGdiKeeper&) = delete;
    TGdiKeeper& operator=(const TGdiKeeper&) = delete;

  private:
    TRSBitmap& fTarget;
    // Held by reference: the clip must stay alive and unchanged until the keeper goes, or the
    // destructor would restore the wrong pixels.
    const TGdiRegion& fClip;
    TRect fArea;
    std::vector<TRGBA> fSaved;
};

// Calls Each(X, Y) for every pixel of Box inside the region, rectangle by rectangle.
template <typename F> void GdiEachInside(const TGdiRegion& Clip, const TRect& Box, F&& Each) {
    const TGdiMask* mask = Clip.Mask();
    const TPoint shift = Clip.MaskShift();
    // A whole region has no rectangles of its own, so Box stands in for them. The region's
    // rectangles are disjoint, so a pixel is visited once; FillPattern blends and would otherwise
    // mix the brush in twice.
    const std::vector<TRect> whole{Box};
    for (const TRect& r : Clip.Whole() ? whole : Clip.Rects()) {
        const TRect q = GdiMeet(r, Box);
        for (int32_t y = q.Top; y < q.Bottom; ++y)
            for (int32_t x = q.Left; x < q.Right; ++x)
                if (mask == nullptr || mask->At(x - shift.X, y - shift.Y))
                    Each(x, y);
    }
}

// The figures as one path of the back end, and their box; false for a point that is not a
// number.
bool GdiPath(const std::vector<TGdiFigure>& Figures, uint32_t FillMode, std::unique_ptr<TGPPath>& Path,
             TDRect& Box) {
    if (TGPPath::Create(FillMode == kFillWinding ? TGPFillMode::Winding : TGPFillMode::Alternate, Path) !=
        TGPStatus::Ok)
        return false;
    // Starts inside out, so that the first point sets all four sides. If no figure has two points
    // it stays that way, and Draw leaves because the path is empty.
    Box = {1e7, 1e7, -1e7, -1e7};
    for (const TGdiFigure& f : Figures) {
        if (f.Points.size() < 2)
            continue;
        std::vector<TGPPointF> pts;
        pts.reserve(f.Points.size());
        for (const TDPoint& p : f.Points) {
            if (!std::isfinite(p.X) || !std::isfinite(p.Y))
                return false;
            // Far beyond any raster: the back end works in single precision.
            const double x = std::clamp(p.X, -1e7, 1e7), y = std::clamp(p.Y, -1e7, 1e7);
            // The box is taken from the clamped points, so it matches what the path receives and
            // its later conversion to integers in Draw stays in range.
            Box.Left = std::min(Box.Left, x), Box.Right = std::max(Box.Right, x);
            Box.Top = std::min(Box.Top, y), Box.Bottom = std::max(Box.Bottom, y);
            pts.push_back({float(x), float(y)});
        }
        // Without a new figure, the first of these lines would be joined to the end of the
        // previous figure.
        Path->StartFigure();
        Path->AddLines(pts);
        if (f.Closed)
            Path->CloseFigure();
    }
    return true;
}

// The inverse of an affine transform with a usable determinant.
bool GdiInverse(const TGdiXForm& F, TGdiXForm& Inv) {
    // The comparison is written negated so that a determinant that is not a number is refused too.
    // A transform that flattens the plane to a line has determinant 0 and no inverse.
    const double det = F.Det();
    if (!(std::abs(det) > 1e-12) || !std::isfinite(det))
        return false;
    // The offsets are the old ones sent through the inverted linear part and negated. For a scale
    // of 2 with Dx = 10 the determinant is 4, M11 becomes 0.5 and Dx becomes -5, so target 10 goes
    // back to 0.
    Inv = {F.M22 / det,
           -F.M12 / det,
           -F.M21 / det,
           F.M11 / det,
           (F.M21 * F.Dy - F.M22 * F.Dx) / det,
           (F.M12 * F.Dx - F.M11 * F.Dy) / det};
    return true;
}

// Returns the chords for a full circle; callers scale that down for a part of one. A radius of 0
// gives 16, a radius of 100 gives 56. Because 0.0 is the first argument of std::max, a radius that
// is not a number counts as 0, and the cap of 4096 keeps the conversion to int in range.
int GdiSteps(double RadiusPx) {
    // Chords of a circle of radius R with N segments stray R pi^2 / (2 N^2) from it: a few
    // tenths of a pixel with N = 4 sqrt(R) + 16.
    const double n = 4 * std::sqrt(std::max(0.0, RadiusPx)) + 16;
    return static_cast<int>(std::min(n, 4096.0));
}

} // namespace

// This transform is applied first, then B, and the order matters. With A scaling by 2 and B moving
// by 10, A.Then(B) takes 3 to 16, while B.Then(A) takes it to 26.
TGdiXForm TGdiXForm::Then(const TGdiXForm& B) const {
    return {M11 * B.M11 + M12 * B.M21, M11 * B.M12 + M12 * B.M22,      M21 * B.M11 + M22 * B.M21,
            M21 * B.M12 + M22 * B.M22, Dx * B.M11 + Dy * B.M21 + B.Dx, Dx * B.M12 + Dy * B.M22 + B.Dy};
}

// --- Region ---------------------------------------------------------------------------------

bool TGdiRegion::Combine(const std::vector<TRect>& Other, uint32_t Mode, const TRect& Bounds,
                         int64_t* Steps) {
    // Without a counter the work is unlimited. The reference lets the steps taken by the helpers
    // show up in the caller's count, where a negative value tells that the steps ran out rather
    // than that the result was too large.
    int64_t unbounded = std::numeric_limits<int64_t>::max();
    int64_t& steps = Steps != nullptr ? *Steps : unbounded;
    std::vector<TRect> inside, b;
    // Reading the input costs a step for each rectangle, paid before anything is reserved for it.
    steps -= int64_t(Other.size());
    if (steps < 0)
        return false;
    inside.reserve(Other.size());
    for (const TRect& r : Other)
        inside.emplace_back(std::max(r.Left, Bounds.Left), std::max(r.Top, Bounds.Top),
                            std::min(r.Right, Bounds.Right), std::min(r.Bottom, Bounds.Bottom));
    if (!GdiDisjoint(inside, b, steps))
        return false;
    // A whole region stands for the surface, so here it becomes the one rectangle Bounds.
    // Subtracting from it or combining it by xor then gives a finite set.
    const std::vector<TRect> a = fWhole ? std::vector<TRect>{Bounds} : fRects;
    std::vector<TRect> out, extra;
    switch (Mode) {
    case kRgnCopy:
        out = b;
        break;
    case kRgnAnd:
        // Meets each pair. Both sets are disjoint, so the overlaps are disjoint too and need no
        // further cutting.
        for (const TRect& x : a) {
            steps -= int64_t(b.size());
            if (steps < 0)
                return false;
            for (const TRect& y : b) {
                const TRect i(std::max(x.Left, y.Left), std::max(x.Top, y.Top), std::min(x.Right, y.Right),
                              std::min(x.Bottom, y.Bottom));
                if (!i.IsEmpty())
                    out.push_back(i);
                if (out.size() > kMaxRects)
                    return false;
            }
        }
        break;
    case kRgnOr:
        // Only the parts of b not yet covered are added; joining the two lists as they are would
        // break the disjointness that other code counts on.
        if (!GdiMinus(b, a, extra, steps))
            return false;
        out = a;
        out.insert(out.end(), extra.begin(), extra.end());
        break;
    case kRgnDiff:
        if (!GdiMinus(a, b, out, steps))
            return false;
        break;
    case kRgnXor:
        // What is in a but not in b, plus what is in b but not in a. Both differences are taken
        // from the unchanged inputs, and they cannot overlap.
        if (!GdiMinus(a, b, out, steps) || !GdiMinus(b, a, extra, steps))
            return false;
        out.insert(out.end(), extra.begin(), extra.end());
        break;
    default:
        return false;
    }
    // The two parts of an or or xor can each be within the limit and still exceed it together.
    if (out.size() > kMaxRects)
        return false;
    // The region changes from here on. Each false return above comes earlier, so a refused
    // combination leaves the clip as it was.
    fWhole = false;
    fRects.swap(out);
    // An intersection keeps a mask: its pixels inside are those of the rectangles left.
    if (Mode != kRgnAnd) {
        // After the other modes the rectangles may hold pixels the old mask does not cover, and a
        // mask kept here would hide them. CombineClip therefore sends an or, xor or difference on
        // a masked clip through a new mask instead.
        fMask.reset();
        fMaskShift = TPoint(0, 0);
    }
    return true;
}

void TGdiRegion::Offset(int32_t Dx, int32_t Dy) {
    // A file's offsets add up without limit; a region moved further than any picture reaches
    // stays there, its coordinates (and a pixel's distance to its mask) within 32 bits.
    static constexpr int64_t kFar = int64_t{1} << 30;
    const auto moved = [](int32_t V, int32_t D) {
        // The sum is made in 64 bits, since two 32-bit values can overflow. A coordinate at 2^30
        // moved by another 2^30 stays at 2^30.
        return static_cast<int32_t>(std::clamp<int64_t>(int64_t{V} + D, -kFar, kFar));
    };
    // A whole region has no rectangles and stays whole. The clamp keeps the order of the edges, so
    // disjoint rectangles stay disjoint.
    for (TRect& r : fRects)
        r = TRect(moved(r.Left, Dx), moved(r.Top, Dy), moved(r.Right, Dx), moved(r.Bottom, Dy));
    // The mask's bytes are shared and not touched; the shift records how far the region has moved
    // from them, and readers subtract it.
    fMaskShift = TPoint(moved(fMaskShift.X, Dx), moved(fMaskShift.Y, Dy));
}

bool TGdiRegion::Contains(int32_t X, int32_t Y) const {
    if (fWhole)
        return true;
    // The rectangles are disjoint, so the first one that holds the pixel settles the answer, and
    // the mask, if there is one, has the last word.
    for (const TRect& r : fRects)
        if (X >= r.Left && X < r.Right && Y >= r.Top && Y < r.Bottom)
            return fMask == nullptr || fMask->At(X - fMaskShift.X, Y - fMaskShift.Y);
    return false;
}

// A null or empty mask leaves a region without rectangles that is not whole, which means that
// nothing is inside. Clipping to an empty path depends on this.
void TGdiRegion::SetMask(std::shared_ptr<const TGdiMask> Mask) {
    fWhole = false;
    fRects.clear();
    fMaskShift = TPoint(0, 0);
    fMask.reset();
    if (Mask == nullptr || Mask->Box.IsEmpty())
        return;
    // The mask's box serves as the region's one rectangle, so pixels outside it are ruled out
    // before the mask is read. It is copied before the pointer is moved away.
    fRects.push_back(Mask->Box);
    fMask = std::move(Mask);
}

// --- Bitmaps in records ---------------------------------------------------------------------

const std::vector<uint32_t>& GdiDefaultPalette() {
    // The twenty static colours (COLORREF: red in the low byte).
    static const std::vector<uint32_t> colours = {
        0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0, 0xC0DCC0, 0xF0CAA6,
        0xF0FBFF, 0xA4A0A0, 0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF,
    };
    return colours;
}

// Reads the header, then the channel masks or colour table, then takes the pixels. Uncompressed
// pixels are not copied: fBits points into the record, which must outlive the bitmap. Run-length
// pixels are expanded into fExpanded. A non-null LogPalette means that the table holds 16-bit
// indices instead of colours.
TGdiDibStatus TGdiDib::Parse(const uint8_t* Info, size_t InfoSize, const uint8_t* Bits, size_t BitsSize,
                             const std::vector<uint32_t>* LogPalette, int64_t ExpandLimit) {
    constexpr TGdiDibStatus bad = TGdiDibStatus::Bad, unsupported = TGdiDibStatus::Unsupported;
    // Index looks at fExpanded to choose its source, so the expansion of an earlier bitmap must be
    // gone before this one is read.
    fExpanded.clear();
    const uint32_t hsize = MetaU32(Info, InfoSize, 0);
    if (hsize > InfoSize || hsize < 12)
        return bad;
    uint32_t compression = 0, used = 0;
    size_t tableAt = hsize, entry = 4;
    if (hsize == 12) { // the old core header
        // The core header has unsigned 16-bit sizes, so its rows are always bottom-up, and its
        // colour entries take three bytes instead of four.
        fWidth = MetaU16(Info, InfoSize, 4);
        fHeight = MetaU16(Info, InfoSize, 6);
        fBitCount = MetaU16(Info, InfoSize, 10);
        entry = 3;
    } else if (hsize >= 40) {
        fWidth = MetaI32(Info, InfoSize, 4);
        fHeight = MetaI32(Info, InfoSize, 8);
        fBitCount = MetaU16(Info, InfoSize, 14);
        compression = MetaU32(Info, InfoSize, 16);
        used = MetaU32(Info, InfoSize, 32);
    } else {
        return bad;
    }
    // The smallest 32-bit height is refused because its absolute value does not fit the type, and
    // std::abs is applied to it below.
    if (fWidth <= 0 || fHeight == 0 || fHeight == std::numeric_limits<int32_t>::min())
        return bad;
    fTopDown = fHeight < 0;
    fHeight = std::abs(fHeight);
    // Run-length rows: 8 bits (1) or 4 bits (2) a pixel, always stored bottom-up.
    const bool runs = compression == 1 || compression == 2;
    if (compression != 0 && compression != 3 && !runs) // JPEG and PNG pixels are not blitted
        return unsupported;
    // Runs of another depth or stored top-down are no bitmap we can read: nothing is drawn.
    if (runs && (fBitCount != (compression == 1 ? 8 : 4) || fTopDown))
        return unsupported;
    switch (fBitCount) {
    case 1:
    case 4:
    case 8:
    case 24:
        // Separate channel masks (3) make sense for 16 and 32 bits; with the depths above them
        // they contradict the header.
        if (compression != 0 && !runs)
            return bad;
        break;
    case 16:
    case 32:
        break;
    default:
        return unsupported;
    }
    if (compression == 3) {
        // Red, green and blue masks follow the small header or sit inside a larger one
        // (kept here blue first).
        if (52 > InfoSize)
            return bad;
        // The masks are stored red, green, blue and land in fMasks[2], [1] and [0]. A 5-6-5 bitmap
        // with 0xF800, 0x07E0, 0x001F thus has its blue mask in fMasks[0].
        for (int i = 0; i < 3; ++i)
            fMasks[2 - i] = MetaU32(Info, InfoSize, 40 + 4 * size_t(i));
        if (hsize == 40)
            tableAt += 12;
    } else if (fBitCount == 16) {
        // The default for 16 bits: five bits a channel, with the top bit unused.
        fMasks[0] = 0x001F, fMasks[1] = 0x03E0, fMasks[2] = 0x7C00;
    } else if (fBitCount == 32) {
        fMasks[0] = 0x0000FF, fMasks[1] = 0x00FF00, fMasks[2] = 0xFF0000;
    }
    // Derives from each mask how far to shift and how many bits there are: 0x7C00 gives a shift of
    // 10 and 5 bits. A zero mask is left out, since the search for its lowest set bit would not
    // end; Pixel gives that channel 0.
    for (int i = 0; i < 3; ++i) {
        uint32_t m = fMasks[i];
        fShift[i] = 0;
        fBitsOf[i] = 0;
        if (m == 0)
            continue;
        while ((m & 1) == 0)
            m >>= 1, ++fShift[i];
        while (m & 1)
            m >>= 1, ++fBitsOf[i];
    }
    fPalette.clear();
    if (fBitCount <= 8) {
        // Palette-index colours: 16-bit indices into the logical palette, clamped to it.
        if (LogPalette != nullptr)
            entry = 2;
        // A count of 0 stands for the full table, and so does one larger than the depth allows: 2
        // entries for 1 bit, 16 for 4, 256 for 8. The size test divides instead of multiplying, so
        // it cannot overflow, and it comes before the first entry is read.
        const uint32_t most = 1u << fBitCount;
        const uint32_t n = used == 0 || used > most ? most : used;
        if (tableAt > InfoSize || n > (InfoSize - tableAt) / entry)
            return bad;
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* q = Info + tableAt + i * entry; // blue, green, red
            if (LogPalette == nullptr) {
                // Stored with red in the low byte, the COLORREF order that Pixel returns and Blit
                // and BrushColor expect.
                fPalette.push_back(q[2] | (q[1] << 8) | (q[0] << 16));
            } else {
                // An index past the end takes the last colour of the logical palette; an empty
                // palette gives black, as there is no last entry to take.
                const size_t index = q[0] | (q[1] << 8);
                fPalette.push_back(
                    LogPalette->empty() ? 0 : (*LogPalette)[std::min(index, LogPalette->size() - 1)]);
            }
        }
    }
    if (runs) {
        // The expansion holds every pixel: bounded before it is made.
        const int64_t most =
            ExpandLimit > 0 ? ExpandLimit : std::max<int64_t>(int64_t{1} << 24, 256 * int64_t(BitsSize));
        if (Bits == nullptr || BitsSize < 2)
            return bad;
        if (int64_t(fWidth) * fHeight > most)
            return unsupported;
        Expand(compression, Bits, BitsSize);
        // The pixels are in fExpanded now, so this bitmap no longer depends on the record's bytes.
        fBits = nullptr;
        return TGdiDibStatus::Ok;
    }
    // Rows are padded to whole 32-bit words. Five pixels of 24 bits are 120 bits, which round up
    // to 4 words or 16 bytes. The 64-bit product cannot overflow for a 31-bit width and a depth of
    // at most 32.
    const uint64_t stride = (uint64_t(fWidth) * fBitCount + 31) / 32 * 4;
    // Every row must be in the record: a header claiming more pixels than its bytes hold is
    // refused before anything is read.
    if (Bits == nullptr || stride == 0 || uint64_t(fHeight) > BitsSize / stride)
        return bad;
    fStride = static_cast<size_t>(stride);
    fBits = Bits;
    return TGdiDibStatus::Ok;
}

// Run-length rows, bottom row first: a count and a value repeat the value (two alternating
// nibbles for 4 bits); a zero count escapes: 0 ends the row, 1 the bitmap, 2 moves right and
// up by the next two bytes, more gives that many pixels as they are, padded to 16 bits.
// Pixels beyond a row's end are dropped; the bytes bound the work (255 pixels for two).
bool TGdiDib::Expand(uint32_t Compression, const uint8_t* Bits, size_t BitsSize) {
    const bool four = Compression == 2;
    const size_t w = size_t(fWidth), h = size_t(fHeight);
    // Starts with the skipped mark throughout. Pixels that a move jumps over, or that a short
    // stream does not reach, can so be told from index 0, and Blit leaves the target alone there.
    fExpanded.assign(w * h, kSkipped);
    size_t x = 0, y = 0, at = 0; // y counts rows from the bottom
    // Checks the column but not the row; the loop condition below guarantees y < h. The row is
    // flipped while storing, so fExpanded is top-down.
    auto put = [&](uint32_t Index) {
        if (x < w)
            fExpanded[(h - 1 - y) * w + x] = static_cast<uint16_t>(Index);
        ++x;
    };
    while (at + 2 <= BitsSize && y < h) {
        const uint8_t n = Bits[at], v = Bits[at + 1];
        at += 2;
        if (n > 0) {
            // With 4 bits the high nibble comes first: a count of 3 and the value 0x5A give 5, 10,
            // 5. The test of x ends the run at the row's edge, which also bounds the time spent.
            for (uint32_t i = 0; i < n && x < w; ++i)
                put(four ? ((i % 2 == 0) ? v >> 4 : v & 0xF) : v);
            continue;
        }
        if (v == 0) {
            x = 0, ++y;
        } else if (v == 1) {
            break;
        } else if (v == 2) {
            if (at + 2 > BitsSize)
                break;
            // A move may leave the bitmap. A row past the top ends the loop, and a column past the
            // edge makes put drop what follows until the row ends.
            x += Bits[at], y += Bits[at + 1];
            at += 2;
        } else {
            // Five 4-bit pixels take 3 bytes and, with padding, move the position by 4. The test
            // covers the pixel bytes alone, so the position may pass the end by the padding byte;
            // the loop condition then stops the reading.
            const size_t bytes = four ? (size_t(v) + 1) / 2 : v;
            if (bytes > BitsSize - at)
                break;
            for (uint32_t i = 0; i < v && x < w; ++i)
                put(four ? ((i % 2 == 0) ? Bits[at + i / 2] >> 4 : Bits[at + i / 2] & 0xF) : Bits[at + i]);
            at += (bytes + 1) & ~size_t{1};
        }
    }
    return true;
}

uint32_t TGdiDib::Index(int32_t X, int32_t Y) const {
    // Expanded pixels are already top-down and need no flip, unlike the rows read below. Neither
    // path checks X and Y, so they must lie within the bitmap; Blit tests them first.
    if (!fExpanded.empty()) {
        const uint16_t v = fExpanded[size_t(Y) * size_t(fWidth) + size_t(X)];
        return v == kSkipped ? 0 : v;
    }
    if (fBitCount > 8)
        return 0;
    const uint8_t* row = fBits + size_t(fTopDown ? Y : fHeight - 1 - Y) * fStride;
    const size_t bit = size_t(X) * fBitCount;
    // The leftmost pixel sits in the high bits. At 4 bits, X = 2 starts at bit 8 and is shifted
    // down by 4, while X = 3 starts at bit 12 and is shifted by 0, the low nibble of the same
    // byte.
    return (row[bit / 8] >> (8 - fBitCount - bit % 8)) & ((1u << fBitCount) - 1);
}

uint32_t TGdiDib::Pixel(int32_t X, int32_t Y) const {
    if (fBitCount <= 8) {
        const uint32_t index = Index(X, Y);
        // The colour table may be shorter than the depth allows, so an index beyond it reads as
        // black.
        return index < fPalette.size() ? fPalette[index] : 0;
    }
    const uint8_t* row = fBits + size_t(fTopDown ? Y : fHeight - 1 - Y) * fStride;
    if (fBitCount == 24) {
        const uint8_t* p = row + size_t(X) * 3;
        return p[2] | (p[1] << 8) | (p[0] << 16);
    }
    const uint8_t* p = row + size_t(X) * (fBitCount / 8);
    const uint32_t v = fBitCount == 16 ? uint32_t(p[0] | (p[1] << 8))
                                       : uint32_t(p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24));
    uint32_t c[3];
    for (int i = 0; i < 3; ++i) {
        if (fBitsOf[i] == 0) {
            c[i] = 0;
            continue;
        }
        const uint32_t f = (v & fMasks[i]) >> fShift[i];
        const uint32_t top = (1u << fBitsOf[i]) - 1;
        // Brings a channel to 8 bits. Wider ones lose their low bits; narrower ones are scaled
        // with rounding, so that full stays full: with 5 bits, 31 gives 255 and 16 gives (4080 +
        // 15) / 31 = 132.
        c[i] = fBitsOf[i] >= 8 ? f >> (fBitsOf[i] - 8) : (f * 255 + top / 2) / top;
    }
    return c[2] | (c[1] << 8) | (c[0] << 16);
}

// --- Device -------------------------------------------------------------------------------

namespace {

// The antialiased fill's pace in the units of work (target pixels a second, release build),
// and the share of the time bound the drawing may take.
constexpr double kWorkPerSecond = 250e6;
constexpr double kDrawSecondsPer100MP = 1.0;
constexpr double kLeastDrawSeconds = 0.5;
// The work of any call, and that of one step of a combination of rectangles (a rectangle
// taken from another, or two intersected).
constexpr int64_t kCallWork = 64;
constexpr int64_t kRectStepWork = 2;

} // namespace

// The budget follows the picture's size but has a floor. A target of 1000 x 1000 would earn 0.01 s
// and gets the least, 0.5 s or 125 million units; 20000 x 10000 gets 2 s or 500 million. The two
// rules meet at 50 million pixels.
int64_t PlayWorkLimit(int32_t Width, int32_t Height) {
    const double pixels = double(std::max(Width, 0)) * double(std::max(Height, 0));
    return static_cast<int64_t>(kWorkPerSecond *
                                std::max(kLeastDrawSeconds, kDrawSecondsPer100MP * pixels / 1e8));
}

// Both bounds of a play are fixed here from the target's pixels: fWorkLeft counts down from
// PlayWorkLimit, and fDeadline watches the clock.
TGdiDevice::TGdiDevice(TRSBitmap& Target, const TGdiXForm& Device, double UnitsPerMMX, double UnitsPerMMY)
    : fTarget(Target), fDevice(Device), fUnitsPerMMX(UnitsPerMMX), fUnitsPerMMY(UnitsPerMMY),
      fMasks(std::make_shared<TGdiMaskStore>()), fWorkLeft(PlayWorkLimit(Target.Width(), Target.Height())),
      fDeadline(double(Target.Width()) * double(Target.Height())) {}

// Takes the estimated cost of a call from the budget and tells whether the call may draw. Box is
// the pixels it can touch, Area an estimate of those it does (negative for the whole box), and
// Beyond is work on top of the pixels. Bands is for calls repeated for each clip rectangle.
// Callers must ask before painting, because a refused call has to leave the target as it is.
bool TGdiDevice::Charge(const TGdiDC& DC, const TRect& Box, double Area, bool Bands, double Beyond) {
    if (fWorkLeft < 0)
        return false;
    if (fDeadline.Check()) {
        // A passed deadline is turned into spent work, so one sign, a negative fWorkLeft, stops
        // the calls that follow without asking the clock again.
        fWorkLeft = -1;
        return false;
    }
    const TRect b = GdiMeet(Box, Bounds());
    // A call wholly off the target costs nothing and is allowed.
    if (b.IsEmpty())
        return true;
    const double whole = double(b.Width()) * double(b.Height());
    // The estimate is capped by the box. The negated comparison also sends an area that is not a
    // number to the full box.
    double cost = (Area < 0 || !(Area < whole) ? whole : Area) + (Beyond > 0 ? Beyond : 0);
    if (Bands && !DC.Clip.Whole()) {
        size_t meets = 0;
        for (const TRect& r : DC.Clip.Rects())
            meets += GdiMeet(r, Box).IsEmpty() ? 0 : 1;
        // The back end goes over the shape again for each clip rectangle it meets. A box of 100 x
        // 50 under three such rectangles costs 3 x 5000, plus 64 for the call.
        cost *= double(std::max<size_t>(meets, 1));
    }
    cost += kCallWork; // the call itself
    // A cost that does not fit 64 bits, or is not a number, takes one unit more than is left,
    // which ends at exactly -1.
    fWorkLeft -= cost < 9e18 ? static_cast<int64_t>(cost) : fWorkLeft + 1;
    return fWorkLeft >= 0;
}

bool TGdiDevice::Overdue() {
    // Turns a passed deadline into the same mark that Charge uses, so either one stops the play
    // for both.
    if (fWorkLeft >= 0 && fDeadline.Check())
        fWorkLeft = -1;
    return fWorkLeft < 0;
}

// Estimates what a wide stroke costs beyond its pixels. It adds up the rows and cells that both
// sides of the outline cross, guesses the number of bands they are split into, and multiplies.
// Pens up to one pixel wide cost nothing extra, nor do open lines of two points.
double TGdiDevice::StrokeWork(const std::vector<TGdiFigure>& Figures, double Width, int32_t Top,
                              int32_t Bottom) {
    if (!(Width > 1.0) || Bottom <= Top)
        return 0;
    double rows = 0, cells = 0, y0Min = Bottom, y1Max = Top;
    for (const TGdiFigure& f : Figures) {
        const size_t n = f.Points.size();
        if (n < 2 || (n == 2 && !f.Closed))
            continue;
        for (size_t i = 1; i <= n; ++i) {
            // The last turn is the edge back to the first point, which exists only in a closed
            // figure.
            if (i == n && !f.Closed)
                break;
            const TDPoint& a = f.Points[i - 1];
            const TDPoint& b = f.Points[i % n];
            // The part of the edge across the rows drawn.
            const double y0 = std::max(std::min(a.Y, b.Y), double(Top));
            const double y1 = std::min(std::max(a.Y, b.Y), double(Bottom));
            const double dy = std::abs(b.Y - a.Y);
            if (!(y1 >= y0))
                continue;
            // Only the share of the edge within the drawn rows counts towards its width. A
            // horizontal edge has no height to divide by and counts in full.
            const double across = y1 - y0, part = dy > 0 ? across / dy : 1;
            y0Min = std::min(y0Min, y0);
            y1Max = std::max(y1Max, y1);
            rows += 2 * across; // both sides of the outline
            cells += 2 * (std::abs(b.X - a.X) * part + across);
        }
    }
    // At first a band for every 42 rows, at most 39; then a band more for each pool's worth
    // of cells.
    const double tall = std::max(1.0, y1Max - y0Min);
    const double bands = std::min(2.0 * tall, std::clamp(tall / 42, 1.0, 39.0) + cells / 340);
    // A closed square with sides of 100, fully in view, gives 400 rows and 800 cells. The bands
    // are 100 / 42 + 800 / 340, about 4.73, and the work is about 4 x 400 x 4.73, or 7570.
    return 4 * rows * bands;
}

bool TGdiDevice::ChargeWork(const TGdiDC& DC, const TDRect& Box) {
    constexpr double lim = 1 << 30;
    // Limits the value before the conversion, since a double outside the range of int32_t has no
    // defined result there; what is not finite becomes 0. The box is widened to whole pixels by
    // floor and ceil.
    auto px = [&](double v) { return static_cast<int32_t>(std::isfinite(v) ? std::clamp(v, -lim, lim) : 0); };
    return Charge(DC,
                  TRect(px(std::floor(Box.Left)), px(std::floor(Box.Top)), px(std::ceil(Box.Right)),
                        px(std::ceil(Box.Bottom))),
                  -1, true);
}

TGdiDevice::~TGdiDevice() = default;

bool TGdiDevice::Start() {
    fCanvas = fTarget.RSCanvas();
    if (fCanvas == nullptr || fCanvas->Graphics() == nullptr || fCanvas->GDICanvas() == nullptr)
        return false;
    fGraphics = fCanvas->Graphics();
    fTextCanvas = fCanvas->GDICanvas();
    fGraphics->SetSmoothingMode(TGPSmoothingMode::AntiAlias);
    // The points passed to Draw are already target pixels, so a transform or clip left over from
    // other use of the canvas would move or cut them.
    fGraphics->ResetWorldTransform();
    fGraphics->ResetClip();
    return true;
}

void TGdiDevice::Finish() {
    // Lifts the clips so that later users of the canvas are not cut off by the last one of the
    // play, and flushes the drawing.
    if (fGraphics != nullptr) {
        fGraphics->ResetClip();
        fGraphics->Flush();
    }
    if (fTextCanvas != nullptr)
        fTextCanvas->SelectClipRect(nullptr);
    // A play its bounds stopped says which: the drawing may be sound, only too costly.
    if (fWorkLeft < 0) {
        const int32_t w = fTarget.Width(), h = fTarget.Height();
        // fWorkLeft is negative for either bound, so the deadline tells them apart. A time refusal
        // carries its bound in seconds, a work refusal in units of work.
        SetBoundRefusal(
            fDeadline.Passed()
                ? TRSBoundRefusal{TRSReadBound::rbTime, w, h,
                                  TPlayDeadline::BoundSeconds(double(w) * double(h))}
                : TRSBoundRefusal{TRSReadBound::rbWork, w, h, static_cast<double>(PlayWorkLimit(w, h))});
    }
}

TRect TGdiDevice::Bounds() const {
    return TRect(0, 0, fTarget.Width(), fTarget.Height());
}

// Builds the path from logical units to target pixels: the world transform first, then the mapping
// mode, then the device's own. Computed afresh on each call, so changes to the DC take effect at
// once.
TGdiXForm TGdiDevice::Full(const TGdiDC& DC) const {
    // Text mode keeps a factor of 1. The fixed modes below first get millimetres a unit, with a
    // negative y because their axis points up: 0.254 mm is a hundredth of an inch, 25.4 / 1440 a
    // twentieth of a point.
    double kx = 1, ky = 1;
    switch (DC.MapMode) {
    case kMapLoMetric:
        kx = 0.1, ky = -0.1;
        break;
    case kMapHiMetric:
        kx = 0.01, ky = -0.01;
        break;
    case kMapLoEnglish:
        kx = 0.254, ky = -0.254;
        break;
    case kMapHiEnglish:
        kx = 0.0254, ky = -0.0254;
        break;
    case kMapTwips:
        kx = 25.4 / 1440, ky = -25.4 / 1440;
        break;
    default:
        break;
    }
    if (DC.MapMode >= kMapLoMetric && DC.MapMode <= kMapTwips) {
        kx *= fUnitsPerMMX; // millimetres a unit, times device units a millimetre
        ky *= fUnitsPerMMY;
    } else if (DC.MapMode == kMapIsotropic || DC.MapMode == kMapAnisotropic) {
        // The ratio of viewport to window, where a zero window extent counts as 1:1 to avoid the
        // division.
        kx = DC.WinExtX != 0 ? DC.VpExtX / DC.WinExtX : 1;
        ky = DC.WinExtY != 0 ? DC.VpExtY / DC.WinExtY : 1;
        if (DC.MapMode == kMapIsotropic) {
            // Equal scales on both axes: the smaller size wins and each axis keeps its own
            // direction, so 2 and -3 become 2 and -2.
            const double k = std::min(std::abs(kx), std::abs(ky));
            kx = std::copysign(k, kx);
            ky = std::copysign(k, ky);
        }
    }
    // The offsets make the window origin land on the viewport origin. With WinOrgX = 100, kx = 2
    // and VpOrgX = 10 the offset is -190, and 100 maps to 10.
    const TGdiXForm page{kx, 0, 0, ky, DC.VpOrgX - DC.WinOrgX * kx, DC.VpOrgY - DC.WinOrgY * ky};
    return DC.World.Then(page).Then(fDevice);
}

// One number for things with a single size, such as pen widths and font heights: the square root
// of the factor by which areas grow. Scales of 2 and 8 give 4; a mirroring transform still gives a
// positive value.
double TGdiDevice::Scale(const TGdiDC& DC) const {
    return std::sqrt(std::abs(Full(DC).Det()));
}

// Maps the four corners one by one, so a rotated or sheared rectangle keeps its shape instead of
// turning into its bounding box.
std::vector<TDPoint> TGdiDevice::Rectangle(const TGdiDC& DC, double L, double T, double R, double B) const {
    const TGdiXForm f = Full(DC);
    return {f.Apply(L, T), f.Apply(R, T), f.Apply(R, B), f.Apply(L, B)};
}

std::vector<TDPoint> TGdiDevice::Ellipse(const TGdiDC& DC, double L, double T, double R, double B) const {
    const TGdiXForm f = Full(DC);
    const double cx = (L + R) / 2, cy = (T + B) / 2, rx = (R - L) / 2, ry = (B - T) / 2;
    // The larger radius in pixels sets the number of points. The loop stops before repeating the
    // first point, so the figure must be marked closed to get its last chord.
    const int steps = GdiSteps(std::max(std::abs(rx), std::abs(ry)) * Scale(DC));
    std::vector<TDPoint> pts;
    pts.reserve(steps);
    for (int i = 0; i < steps; ++i) {
        const double t = 2 * kGdiPi * i / steps;
        pts.push_back(f.Apply(cx + rx * std::cos(t), cy + ry * std::sin(t)));
    }
    return pts;
}

std::vector<TDPoint> TGdiDevice::RoundRect(const TGdiDC& DC, double L, double T, double R, double B,
                                           double CornerW, double CornerH) const {
    // The corner centres below assume L <= R and T <= B, so reversed sides are put in order first.
    if (L > R)
        std::swap(L, R);
    if (T > B)
        std::swap(T, B);
    // The corner sizes are full diameters, limited to the sides. A 100 x 40 box with corners of 60
    // x 60 gets radii of 30 and 20, so two corners can meet but not overlap.
    const double rx = std::min(std::abs(CornerW), R - L) / 2, ry = std::min(std::abs(CornerH), B - T) / 2;
    if (rx <= 0 || ry <= 0)
        return Rectangle(DC, L, T, R, B);
    const TGdiXForm f = Full(DC);
    const int quarter = std::max(4, GdiSteps(std::max(rx, ry) * Scale(DC)) / 4);
    std::vector<TDPoint> pts;
    // Corner centres clockwise from the top right, each quarter from its start angle.
    const double cs[4][3] = {{R - rx, T + ry, -kGdiPi / 2},
                             {R - rx, B - ry, 0},
                             {L + rx, B - ry, kGdiPi / 2},
                             {L + rx, T + ry, kGdiPi}};
    for (const auto& c : cs)
        for (int i = 0; i <= quarter; ++i) {
            // Both ends of each quarter are included; the straight sides arise as the lines from
            // one corner's last point to the next one's first.
            const double t = c[2] + (kGdiPi / 2) * i / quarter;
            pts.push_back(f.Apply(c[0] + rx * std::cos(t), c[1] + ry * std::sin(t)));
        }
    return pts;
}

std::vector<TDPoint> TGdiDevice::Arc(const TGdiDC& DC, double L, double T, double R, double B, double XS,
                                     double YS, double XE, double YE, bool Pie) const {
    const TGdiXForm f = Full(DC);
    const double cx = (L + R) / 2, cy = (T + B) / 2, rx = std::abs(R - L) / 2, ry = std::abs(B - T) / 2;
    std::vector<TDPoint> pts;
    // A flat box has no arc, and the radii are divisors in the angles below.
    if (rx == 0 || ry == 0)
        return pts;
    // Dividing by the radii gives the parameter of the ellipse where the ray from the centre
    // crosses it, not the angle of the ray. With radii 20 and 10, a ray through the offset (20,
    // 10) has a slope of about 26.6 degrees but the parameter 45 degrees.
    const double ts = std::atan2((YS - cy) / ry, (XS - cx) / rx),
                 te = std::atan2((YE - cy) / ry, (XE - cx) / rx);
    // Increasing t turns clockwise on the target unless the transform mirrors.
    const bool tUpIsClockwise = f.Det() > 0;
    const double dir = (DC.ArcClockwise == tUpIsClockwise) ? 1 : -1;
    double sweep = dir * (te - ts);
    // Brings the sweep into one turn, above 0. Equal start and end directions give a full ellipse
    // rather than nothing, and going from 90 to 0 degrees with dir = 1 gives 270 degrees instead
    // of -90.
    while (sweep <= 1e-9)
        sweep += 2 * kGdiPi;
    while (sweep > 2 * kGdiPi + 1e-9)
        sweep -= 2 * kGdiPi;
    const int steps =
        std::max(2, static_cast<int>(GdiSteps(std::max(rx, ry) * Scale(DC)) * sweep / (2 * kGdiPi)));
    // The centre comes first, so closing the figure draws both radii; without it a closed figure
    // is cut off along the chord.
    if (Pie)
        pts.push_back(f.Apply(cx, cy));
    for (int i = 0; i <= steps; ++i) {
        const double t = ts + dir * sweep * i / steps;
        pts.push_back(f.Apply(cx + rx * std::cos(t), cy + ry * std::sin(t)));
    }
    return pts;
}

std::vector<TDPoint> TGdiDevice::AngleArc(const TGdiDC& DC, double CX, double CY, double Radius,
                                          double StartDeg, double SweepDeg) const {
    const TGdiXForm f = Full(DC);
    std::vector<TDPoint> pts;
    if (!std::isfinite(StartDeg) || !std::isfinite(SweepDeg))
        return pts;
    // At most ten turns either way. The number of points grows with the sweep, so this bounds
    // them.
    SweepDeg = std::clamp(SweepDeg, -3600.0, 3600.0);
    const double a0 = StartDeg * kGdiPi / 180, sw = SweepDeg * kGdiPi / 180;
    const int steps =
        std::max(2, static_cast<int>(GdiSteps(std::abs(Radius) * Scale(DC)) * std::abs(sw) / (2 * kGdiPi)));
    for (int i = 0; i <= steps; ++i) {
        const double a = a0 + sw * i / steps;
        // The sine is subtracted, so positive angles turn towards smaller y. From 0 over 90
        // degrees with radius 10 around the origin, the arc runs from (10, 0) to (0, -10) in
        // logical units.
        pts.push_back(f.Apply(CX + Radius * std::cos(a), CY - Radius * std::sin(a)));
    }
    return pts;
}

std::vector<TDPoint> TGdiDevice::Bezier(const TDPoint& Start, const std::vector<TDPoint>& Ctrl) {
    std::vector<TDPoint> out{Start};
    TDPoint p0 = Start;
    // Three control points make a curve, and one or two left over at the end are ignored.
    for (size_t i = 0; i + 2 < Ctrl.size(); i += 3) {
        const TDPoint p1 = Ctrl[i], p2 = Ctrl[i + 1], p3 = Ctrl[i + 2];
        const double len = std::hypot(p1.X - p0.X, p1.Y - p0.Y) + std::hypot(p2.X - p1.X, p2.Y - p1.Y) +
                           std::hypot(p3.X - p2.X, p3.Y - p2.Y);
        // The length of the control polygon is at least that of the curve, so it sets the number
        // of chords: 400 gives 40. The bounds keep short curves round and long ones affordable.
        const int steps = std::clamp(static_cast<int>(std::sqrt(std::isfinite(len) ? len : 0) * 2), 8, 256);
        for (int s = 1; s <= steps; ++s) {
            const double t = static_cast<double>(s) / steps, u = 1 - t;
            out.push_back(
                {u * u * u * p0.X + 3 * u * u * t * p1.X + 3 * u * t * t * p2.X + t * t * t * p3.X,
                 u * u * u * p0.Y + 3 * u * u * t * p1.Y + 3 * u * t * t * p2.Y + t * t * t * p3.Y});
        }
        // The end of a curve is the start of the next and is already in the output, which is why s
        // starts at 1.
        p0 = p3;
    }
    return out;
}

// Runs P once without a clip, or once for each clip rectangle that meets Box, with the back end
// held to that rectangle. P must draw the same thing on every call. Draw charges for the repeats
// through the Bands argument of Charge.
template <typename Paint> void TGdiDevice::Clipped(const TGdiDC& DC, const TRect& Box, Paint&& P) {
    if (DC.Clip.Whole()) {
        P();
        return;
    }
    for (const TRect& r : DC.Clip.Rects()) {
        if (r.Right <= Box.Left || r.Left >= Box.Right || r.Bottom <= Box.Top || r.Top >= Box.Bottom)
            continue;
        // Made anew for each rectangle: it goes at the end of the turn, after P, and undoes what P
        // painted outside the mask. Its area is cut to the target, as the keeper requires.
        const TGdiKeeper keep(fTarget, DC.Clip, GdiMeet(GdiMeet(r, Box), Bounds()));
        fGraphics->SetClipRect({float(r.Left), float(r.Top), float(r.Width()), float(r.Height())});
        P();
    }
    // A later call under a whole clip sets no rectangle of its own and would otherwise stay held
    // to the last one.
    fGraphics->ResetClip();
}

void TGdiDevice::Draw(const TGdiDC& DC, const std::vector<TGdiFigure>& Figures, bool Fill, bool Stroke) {
    if (fGraphics == nullptr)
        return;
    const bool fill = Fill && DC.Brush.Style != kBrushNull;
    const uint32_t penStyle = DC.Pen.Style & kPenStyleMask;
    const bool stroke = Stroke && penStyle != kPenNull;
    if (!fill && !stroke)
        return;
    std::unique_ptr<TGPPath> path;
    TDRect ext;
    if (!GdiPath(Figures, DC.PolyFillMode, path, ext) || path->IsEmpty())
        return;
    const double scale = Scale(DC);
    const bool geometric = (DC.Pen.Style & kPenGeometric) != 0;
    // A pen is at least one pixel wide: 3 units at a scale of 0.2 make 0.6 and are drawn as 1. A
    // width of 0 or less also means one pixel, whatever the scale.
    const double width = DC.Pen.Width <= 0 ? 1.0 : std::clamp(DC.Pen.Width * scale, 1.0, 1e6);
    const double grow = stroke ? 5 * width + 2 : 2; // the pen's half width, caps and miters (limit 10)
    const TRect box(static_cast<int32_t>(std::floor(ext.Left - grow)),
                    static_cast<int32_t>(std::floor(ext.Top - grow)),
                    static_cast<int32_t>(std::ceil(ext.Right + grow)),
                    static_cast<int32_t>(std::ceil(ext.Bottom + grow)));
    // A fill touches its box; a stroke along its figures, as wide as the pen and its joins.
    double along = 0;
    if (stroke)
        for (const TGdiFigure& f : Figures)
            for (size_t i = 1; i < f.Points.size(); ++i)
                along += std::hypot(f.Points[i].X - f.Points[i - 1].X, f.Points[i].Y - f.Points[i - 1].Y);
    // Fill and stroke are both charged before either is painted, so a refused stroke leaves no
    // lone fill behind. A pattern fill is charged without bands because it visits each pixel once.
    // The square of grow allows for caps and joins, which a short line's length does not show.
    if ((fill && !Charge(DC, box, -1, DC.Brush.Pattern == nullptr)) ||
        (stroke &&
         !Charge(DC, box, along * (width + 4) + 4 * grow * grow, true,
                 StrokeWork(Figures, width, std::max(box.Top, 0), std::min(box.Bottom, fTarget.Height())))))
        return;
    if (fill && DC.Brush.Pattern != nullptr) {
        FillPattern(DC, Figures, box);
    } else if (fill) {
        std::unique_ptr<TGPBrush> brush;
        const TGPARGB fore = GdiArgb(DC.Brush.Color);
        // Under an opaque background the space between hatch lines takes the background colour;
        // otherwise it is 0, fully transparent, and the target shows through.
        if (DC.Brush.Style == kBrushHatched && DC.Brush.Hatch <= kHatchDiagCross)
            TGPBrush::CreateHatch(static_cast<TGPHatchStyle>(DC.Brush.Hatch), fore,
                                  DC.BkMode == kBkOpaque ? GdiArgb(DC.BkColor) : 0, brush);
        else
            TGPBrush::CreateSolid(fore, brush);
        if (brush)
            Clipped(DC, box, [&] { fGraphics->FillPath(brush.get(), path.get()); });
    }
    if (!stroke)
        return;
    // Old-style pens wider than a pixel draw solid; geometric ones keep their dashes.
    const bool styled = penStyle >= kPenDash && penStyle <= kPenAlternate && penStyle != kPenInsideFrame &&
                        (geometric || width <= 1.0);
    std::vector<float> dashes;
    if (styled) {
        // Dash lengths count pen widths. Cosmetic styled pens are one pixel wide, so their numbers
        // are pixels; geometric patterns grow with the pen.
        switch (penStyle) {
        case kPenDash:
            dashes = geometric ? std::vector<float>{3, 1} : std::vector<float>{18, 6};
            break;
        case kPenDot:
            dashes = geometric ? std::vector<float>{1, 1} : std::vector<float>{3, 3};
            break;
        case kPenDashDot:
            dashes = geometric ? std::vector<float>{3, 1, 1, 1} : std::vector<float>{9, 6, 3, 6};
            break;
        case kPenDashDotDot:
            dashes = geometric ? std::vector<float>{3, 1, 1, 1, 1, 1} : std::vector<float>{9, 3, 3, 3, 3, 3};
            break;
        case kPenAlternate:
            dashes = {1, 1};
            break;
        case kPenUserStyle:
            // A geometric dash of 10 units at a scale of 2, drawn with a pen of 4 pixels, becomes
            // 20 / 4 = 5 pen widths.
            for (double d : DC.Pen.UserDash) {
                // Lengths in logical units for geometric pens, in pixels for cosmetic ones.
                const double px = geometric ? d * scale / width : d;
                dashes.push_back(float(std::clamp(px, 0.01, 1e4)));
            }
            // Dashes and gaps come in pairs, so an odd list repeats its last entry: 4, 2, 1
            // becomes 4, 2, 1, 1.
            if (dashes.size() % 2 == 1)
                dashes.push_back(dashes.back());
            break;
        default:
            break;
        }
    }
    // Serves both the pen itself and, with Dashed false, the solid line in the background colour
    // under its gaps. Width, joins and the cap style come from the DC's pen in both cases.
    auto makePen = [&](uint32_t ColorRef, bool Dashed, std::unique_ptr<TGPPen>& Pen) {
        if (TGPPen::Create(GdiArgb(ColorRef), float(width), Pen) != TGPStatus::Ok)
            return false;
        if (Dashed && !dashes.empty())
            Pen->SetDashPattern(dashes);
        TGPLineCap cap = TGPLineCap::Round;
        switch (DC.Pen.Style & kPenCapMask) {
        case kPenCapSquare:
            cap = TGPLineCap::Square;
            break;
        case kPenCapFlat:
            cap = TGPLineCap::Flat;
            break;
        default:
            break;
        }
        if (width <= 1.0 || (Dashed && !geometric && !dashes.empty()))
            cap = TGPLineCap::Flat; // one-pixel and cosmetic styled lines end where they end
        Pen->SetStartCap(cap);
        Pen->SetEndCap(cap);
        switch (DC.Pen.Style & kPenJoinMask) {
        case kPenJoinBevel:
            Pen->SetLineJoin(TGPLineJoin::Bevel);
            break;
        case kPenJoinMiter:
            Pen->SetLineJoin(TGPLineJoin::Miter);
            break;
        default:
            Pen->SetLineJoin(TGPLineJoin::Round);
            break;
        }
        return true;
    };
    std::unique_ptr<TGPPen> pen, back;
    if (!makePen(DC.Pen.Color, true, pen))
        return;
    // The gaps of styled lines take the background colour when the background is opaque.
    if (!dashes.empty() && DC.BkMode == kBkOpaque && makePen(DC.BkColor, false, back))
        Clipped(DC, box, [&] { fGraphics->DrawPath(back.get(), path.get()); });
    // Drawn after the background line, so the dashes cover it and it shows in the gaps alone.
    Clipped(DC, box, [&] { fGraphics->DrawPath(pen.get(), path.get()); });
}

// Draws the text and returns its width in logical units, or 0 when nothing was drawn. Options not
// backed by a Rect are not passed to the canvas.
double TGdiDevice::Text(const TGdiDC& DC, double X, double Y, const std::string& Utf8, uint32_t Options,
                        const TDRect* Rect) {
    if (fTextCanvas == nullptr)
        return 0;
    const double scale = Scale(DC);
    // Refuses a collapsed transform as well as one that is not a number; the scale is also the
    // divisor of the returned width.
    if (!(scale > 0) || !std::isfinite(scale))
        return 0;
    TCanvas& c = *fTextCanvas;
    TFont& font = c.Font();
    font.SetName(DC.Font.Face.empty() ? std::string("DejaVu Sans") : DC.Font.Face);
    double h = DC.Font.Height * scale;
    if (DC.Font.Height == 0)
        h = -12 * scale; // the default font: twelve units an em
    // A character taller than the target is bounded by it: larger draws nothing more.
    const double most = std::max(8.0, 2.0 * std::max(fTarget.Width(), fTarget.Height()));
    h = std::clamp(h, -most, most);
    // Height 0 stands for the default size, as the test above shows, so text that rounds to
    // nothing is set to one pixel instead.
    int32_t hpx = RoundHalfAwayToInt32(h);
    if (hpx == 0)
        hpx = -1;
    font.SetHeight(hpx);
    TFontStyles style;
    if (DC.Font.Weight >= 600)
        style.Include(TFontStyle::fsBold);
    if (DC.Font.Italic)
        style.Include(TFontStyle::fsItalic);
    if (DC.Font.Underline)
        style.Include(TFontStyle::fsUnderline);
    if (DC.Font.StrikeOut)
        style.Include(TFontStyle::fsStrikeOut);
    font.SetStyle(style);
    font.SetOrientation(DC.Font.Escapement % 3600);
    font.SetColor(ToColor(DC.TextColor & 0xFFFFFF));
    c.SetTextAlign(DC.TextAlign & (kAlignHorizMask | kAlignVertMask));
    const bool opaque = DC.BkMode == kBkOpaque;
    c.SetBkMode(opaque ? TBackgroundMode::OPAQUE : TBackgroundMode::TRANSPARENT);
    c.Brush().SetColor(ToColor(DC.BkColor & 0xFFFFFF));
    c.Brush().SetStyle(opaque || (Options & kTextOpaque) ? TBrushStyle::bsSolid : TBrushStyle::bsClear);
    const TDPoint at = Map(DC, X, Y);
    // Positions far off the target are dropped before the rounding to integers.
    if (!std::isfinite(at.X) || !std::isfinite(at.Y) || std::abs(at.X) > 1e7 || std::abs(at.Y) > 1e7)
        return 0;
    TRect box;
    uint32_t options = 0;
    if (Rect != nullptr && (Options & (kTextOpaque | kTextClipped))) {
        box = PixelBox(Full(DC), Rect->Left, Rect->Top, Rect->Right, Rect->Bottom);
        options = Options & (kTextOpaque | kTextClipped);
    }
    const int32_t x = RoundHalfAwayToInt32(at.X), y = RoundHalfAwayToInt32(at.Y);
    // A guess of the text's reach: an em for each byte and one more, on both sides because the
    // alignment may place the text left or right of the point. Five bytes at 20 pixels reach 120
    // pixels each way.
    const double em = std::abs(double(hpx)), reach = em * double(Utf8.size() + 1);
    if (!ChargeWork(DC, {at.X - reach, at.Y - 2 * em, at.X + reach, at.Y + 2 * em}) ||
        (options && !Charge(DC, box, -1, true)))
        return 0;
    auto paint = [&] { c.ExtTextOut(x, y, options, options ? &box : nullptr, Utf8); };
    if (DC.Clip.Whole()) {
        paint();
    } else {
        for (const TRect& r : DC.Clip.Rects()) {
            // The text canvas has its own clip, so this repeats for text what Clipped does for
            // shapes: select a rectangle, paint, and let the keeper restore the pixels outside the
            // mask.
            const TGdiKeeper keep(fTarget, DC.Clip, GdiMeet(r, Bounds()));
            c.SelectClipRect(&r);
            paint();
        }
        c.SelectClipRect(nullptr);
    }
    // Measured in pixels and divided by the scale, so 90 pixels at a scale of 2 are reported as 45
    // units.
    return c.TextExtent(Utf8).cx / scale;
}

// The upright box around the four mapped corners. For a rotated rectangle it is larger than the
// shape itself, so Blit still tests each pixel, while ClipRect clips to the box.
TRect TGdiDevice::PixelBox(const TGdiXForm& X, double L, double T, double R, double B) const {
    const TDPoint p[4] = {X.Apply(L, T), X.Apply(R, T), X.Apply(R, B), X.Apply(L, B)};
    double l = p[0].X, r = p[0].X, t = p[0].Y, b = p[0].Y;
    for (const TDPoint& q : p) {
        l = std::min(l, q.X), r = std::max(r, q.X), t = std::min(t, q.Y), b = std::max(b, q.Y);
    }
    constexpr double lim = 1 << 30;
    auto px = [&](double v) { return RoundHalfAwayToInt32(std::isfinite(v) ? std::clamp(v, -lim, lim) : 0); };
    return TRect(px(l), px(t), px(r), px(b));
}

void TGdiDevice::Blit(const TGdiDC& DC, double X, double Y, double W, double H, const TGdiDib* Source,
                      int32_t SX, int32_t SY, int32_t SW, int32_t SH, uint32_t Rop) {
    // Bits 16 to 23 of a raster operation hold its truth table for GdiRop3: 0x00CC0020, a plain
    // copy, gives 0xCC. There is no mask here, so foreground and background use the same code.
    const uint8_t code = static_cast<uint8_t>(Rop >> 16);
    Blit(DC, {{X, Y}, {W, 0}, {0, H}}, {Source, SX, SY, SW, SH}, code, code);
}

// Walks the target's pixels and looks up the source for each, so stretching, mirroring and
// rotation need no cases of their own. Area spans a parallelogram from Origin along U and V.
void TGdiDevice::Blit(const TGdiDC& DC, const TBlitArea& Area, const TBlitSource& Src, uint8_t Fore,
                      uint8_t Back) {
    const bool cells = Src.Source != nullptr || Src.Mask != nullptr;
    if (cells && (Src.SW == 0 || Src.SH == 0))
        return;
    // The unit square of the source onto the area, then onto the target.
    const TGdiXForm frame{Area.U.X, Area.U.Y, Area.V.X, Area.V.Y, Area.Origin.X, Area.Origin.Y};
    const TGdiXForm toTarget = frame.Then(Full(DC));
    TGdiXForm inv;
    // An area squeezed to a line or a point has no inverse and covers no pixels worth drawing.
    if (!GdiInverse(toTarget, inv))
        return;
    const TRect box = GdiMeet(PixelBox(toTarget, 0, 0, 1, 1), Bounds());
    // Charged without bands: the loops below visit the parts inside the clip once, however many
    // rectangles it has.
    if (box.IsEmpty() || !Charge(DC, box, -1, false))
        return;
    const bool patterned = DC.Brush.Pattern != nullptr && DC.Brush.Style != kBrushNull;
    const uint32_t solid = DC.Brush.Style == kBrushNull ? 0 : DC.Brush.Color;
    const TGdiMask* mask = DC.Clip.Mask();
    const TPoint shift = DC.Clip.MaskShift();
    const std::vector<TRect> clip = DC.Clip.Whole() ? std::vector<TRect>{box} : DC.Clip.Rects();
    for (const TRect& cr : clip) {
        const TRect part = GdiMeet(box, cr);
        for (int32_t py = part.Top; py < part.Bottom; ++py) {
            auto* row = static_cast<TRGBA*>(fTarget.GetScanLine(py));
            for (int32_t px = part.Left; px < part.Right; ++px) {
                if (mask != nullptr && !mask->At(px - shift.X, py - shift.Y))
                    continue;
                // The pixel's centre goes back into the unit square of the source. The test below
                // excludes the far edges, so of two areas laid side by side one alone takes a
                // centre on their common edge.
                const TDPoint q = inv.Apply(px + 0.5, py + 0.5);
                if (!(q.X >= 0 && q.X < 1 && q.Y >= 0 && q.Y < 1))
                    continue;
                uint8_t code = Fore;
                uint32_t s = 0;
                if (cells) {
                    // Picks the source cell: a width of 4 and 0.6 give column 2. A negative width
                    // mirrors: with SX = 4 and SW = -4, 0.1 gives 4 - 1 = 3 and 0.9 gives 4 - 4 =
                    // 0.
                    const int64_t du = static_cast<int64_t>(std::floor(q.X * Src.SW));
                    const int64_t dv = static_cast<int64_t>(std::floor(q.Y * Src.SH));
                    if (Src.Mask != nullptr) {
                        const int64_t mx = Src.MX + du, my = Src.MY + dv;
                        // A place outside the mask bitmap, or one its runs skipped, counts as 0
                        // and selects the background code.
                        const bool on = mx >= 0 && my >= 0 && mx < Src.Mask->Width() &&
                                        my < Src.Mask->Height() &&
                                        Src.Mask->Defined(int32_t(mx), int32_t(my)) &&
                                        Src.Mask->Index(int32_t(mx), int32_t(my)) != 0;
                        code = on ? Fore : Back;
                    }
                    if (Src.Source != nullptr) {
                        const int64_t sx = Src.SX + du, sy = Src.SY + dv;
                        // Where the source has no pixel, the target keeps its own, whatever the
                        // raster operation says.
                        if (sx < 0 || sy < 0 || sx >= Src.Source->Width() || sy >= Src.Source->Height() ||
                            !Src.Source->Defined(int32_t(sx), int32_t(sy)))
                            continue;
                        s = Src.Source->Pixel(static_cast<int32_t>(sx), static_cast<int32_t>(sy));
                    }
                }
                const uint32_t pat = patterned ? BrushColor(DC, px, py) : solid;
                TRGBA& d = row[px];
                // The pixel's present colour is an input of the operation, so each channel is read
                // and written in place.
                d.r = GdiRop3(code, pat & 0xFF, s & 0xFF, d.r);
                d.g = GdiRop3(code, (pat >> 8) & 0xFF, (s >> 8) & 0xFF, d.g);
                d.b = GdiRop3(code, (pat >> 16) & 0xFF, (s >> 16) & 0xFF, d.b);
                d.a = 255;
            }
        }
    }
}

uint32_t TGdiDevice::BrushColor(const TGdiDC& DC, int32_t X, int32_t Y) {
    const TGdiDib* p = DC.Brush.Pattern.get();
    if (p == nullptr)
        return DC.Brush.Color;
    const int64_t w = p->Width(), h = p->Height();
    // The remainder of a negative number is negative in C++, so the width is added and the
    // remainder taken again. With X = 2, an origin of 5 and a width of 8, -3 becomes column 5.
    const int32_t tx = static_cast<int32_t>(((int64_t(X) - DC.BrushOrg.X) % w + w) % w);
    const int32_t ty = static_cast<int32_t>(((int64_t(Y) - DC.BrushOrg.Y) % h + h) % h);
    // A monochrome pattern has no colours of its own: index 0 takes the text colour and index 1
    // the background colour of the DC at the time of drawing.
    if (DC.Brush.Mono)
        return p->Index(tx, ty) == 0 ? DC.TextColor : DC.BkColor;
    return p->Defined(tx, ty) ? p->Pixel(tx, ty) : DC.Brush.Color;
}

int64_t TGdiDevice::MaskLimit() const {
    // 64 MiB, or two masks as large as the target if that is more: a target of 10000 x 10000 may
    // hold 200 million bytes.
    return std::max<int64_t>(int64_t{64} << 20, 2 * int64_t(fTarget.Width()) * fTarget.Height());
}

// The bytes of one play's masks: the blocks of the live masks and at most two let go, kept for
// the next masks (a play that clips again and again needs blocks of the same size each time).
// Blocks come from the large-memory allocator, whose large blocks lie on huge pages.
struct TGdiMaskStore {
    struct TBlock {
        void* P = nullptr;
        int64_t Bytes = 0;
    };
    int64_t Held = 0; // the live masks' blocks and the spares
    TBlock Spares[2];

    TGdiMaskStore() = default;
    TGdiMaskStore(const TGdiMaskStore&) = delete;
    TGdiMaskStore& operator=(const TGdiMaskStore&) = delete;
    // Runs once the device and all its masks have let go of the store, since each mask's deleter
    // shares it. By then the spares are the only blocks left.
    ~TGdiMaskStore() {
        for (TBlock& b : Spares)
            FreeLargeMemory(b.P);
    }
    // The smallest spare of Bytes or more, taken from the spares (none: an empty block).
    TBlock Take(int64_t Bytes) {
        TBlock* best = nullptr;
        for (TBlock& b : Spares)
            if (b.P != nullptr && b.Bytes >= Bytes && (best == nullptr || b.Bytes < best->Bytes))
                best = &b;
        if (best == nullptr)
            return {};
        // Held does not change: it counts spares and live blocks alike, and the block just passes
        // from one to the other.
        return std::exchange(*best, TBlock{});
    }
    // Gives up spares, the largest first, until Bytes more fit within Limit or none is left.
    void MakeRoom(int64_t Bytes, int64_t Limit) {
        // Live masks cannot be given up, so the bytes may still not fit when this returns; NewMask
        // tests again.
        while (Held + Bytes > Limit) {
            TBlock* largest = nullptr;
            for (TBlock& b : Spares)
                if (b.P != nullptr && (largest == nullptr || b.Bytes > largest->Bytes))
                    largest = &b;
            if (largest == nullptr)
                return;
            Drop(*largest);
        }
    }
    // A block a mask let go: kept in an empty place or instead of a smaller spare, else freed.
    void Keep(TBlock B) {
        if (B.P == nullptr)
            return;
        // An empty place wins over any spare. With spares of 100 and 400 bytes, a block of 200
        // replaces the first, while one of 50 is freed.
        TBlock* smallest = &Spares[0];
        for (TBlock& b : Spares)
            if (b.P == nullptr || (smallest->P != nullptr && b.Bytes < smallest->Bytes))
                smallest = &b;
        if (smallest->P != nullptr && smallest->Bytes >= B.Bytes) {
            Drop(B);
            return;
        }
        Drop(*smallest);
        *smallest = B;
    }
    void Drop(TBlock& B) {
        if (B.P == nullptr)
            return;
        FreeLargeMemory(B.P);
        Held -= B.Bytes;
        B = {};
    }
};

// Returns a mask over Box, or null when the limit or the memory does not allow one. Its bytes are
// not cleared, and a reused block still holds those of an earlier mask, so the caller must write
// them all. An empty box gives a mask without bytes.
std::shared_ptr<TGdiMask> TGdiDevice::NewMask(const TRect& Box) {
    const int64_t bytes = Box.IsEmpty() ? 0 : int64_t(Box.Width()) * Box.Height();
    auto mask = std::make_unique<TGdiMask>();
    TGdiMaskStore& store = *fMasks;
    TGdiMaskStore::TBlock block;
    if (bytes > 0) {
        block = store.Take(bytes);
        if (block.P == nullptr) {
            store.MakeRoom(bytes, MaskLimit());
            if (store.Held + bytes > MaskLimit())
                return nullptr;
            block = {AllocLargeMemory(true, bytes), bytes};
            if (block.P == nullptr)
                return nullptr;
            store.Held += bytes;
        }
        mask->Box = Box;
        mask->In = static_cast<uint8_t*>(block.P);
    }
    // The deleter hands the block back to the store for the next mask. It holds the store by
    // shared pointer, so a mask that outlives the device can still return its block.
    return std::shared_ptr<TGdiMask>(mask.release(), [store = fMasks, block](TGdiMask* p) {
        store->Keep(block);
        delete p;
    });
}

// Writes Box's rows one after another into Out, which needs Width x Height bytes: On inside, 0
// outside. False for an empty box or a point that is not finite, in which case Out is left
// unwritten.
bool TGdiDevice::Coverage(const std::vector<TGdiFigure>& Figures, uint32_t Fill, const TRect& Box,
                          uint8_t* Out, uint8_t On) {
    // A scan line through the pixel centres of each row: the figures' edges (each figure
    // closed) crossing it, sorted, give the spans inside by the fill mode; a pixel is inside
    // when its centre is.
    struct TEdge {
        double X0, Y0, X1, Y1;
        int Dir;
        int32_t First, Last; // rows whose centres it crosses
    };
    if (Box.IsEmpty())
        return false;
    std::vector<TEdge> edges;
    for (const TGdiFigure& f : Figures) {
        const size_t n = f.Points.size();
        for (size_t i = 0; n >= 2 && i < n; ++i) {
            const TDPoint a = f.Points[i], b = f.Points[(i + 1) % n];
            if (!std::isfinite(a.X) || !std::isfinite(a.Y) || !std::isfinite(b.X) || !std::isfinite(b.Y))
                return false;
            // A horizontal edge crosses no scan line, and the division by the edge's height below
            // must not meet a zero.
            if (a.Y == b.Y)
                continue;
            // Edges are turned to run downwards; Dir remembers the original direction for the
            // winding count.
            const bool down = a.Y < b.Y;
            TEdge e{
                down ? a.X : b.X, down ? a.Y : b.Y, down ? b.X : a.X, down ? b.Y : a.Y, down ? 1 : -1, 0, 0};
            // Half-open rows: an edge from 1.2 to 4.5 covers rows 1 to 3, with centres 1.5 to 3.5,
            // and the centre 4.5 belongs to the edge that starts there. A corner on a scan line is
            // thus not counted twice when the outline passes through it.
            const double first = std::ceil(std::max(e.Y0, Box.Top - 1.0) - 0.5);
            const double last = std::ceil(std::min(e.Y1, Box.Bottom + 1.0) - 0.5) - 1;
            // Limited to the box on both sides before the conversion: an edge far outside it
            // (coordinates beyond the integers) is simply empty.
            e.First = static_cast<int32_t>(std::clamp<double>(first, Box.Top, Box.Bottom));
            e.Last = static_cast<int32_t>(std::clamp<double>(last, Box.Top - 1.0, Box.Bottom - 1.0));
            if (e.First <= e.Last)
                edges.push_back(e);
        }
    }
    // Sorted by first row, so one pass with next feeds the active list as the rows go down.
    std::sort(edges.begin(), edges.end(), [](const TEdge& A, const TEdge& B) { return A.First < B.First; });
    const size_t w = size_t(Box.Width());
    std::vector<const TEdge*> active;
    std::vector<std::pair<double, int>> cross;
    size_t next = 0;
    for (int32_t y = Box.Top; y < Box.Bottom; ++y) {
        uint8_t* row = Out + size_t(y - Box.Top) * w;
        std::memset(row, 0, w);
        while (next < edges.size() && edges[next].First <= y)
            active.push_back(&edges[next++]);
        std::erase_if(active, [y](const TEdge* E) { return E->Last < y; });
        cross.clear();
        const double yc = y + 0.5;
        for (const TEdge* e : active)
            cross.emplace_back(e->X0 + (yc - e->Y0) * (e->X1 - e->X0) / (e->Y1 - e->Y0), e->Dir);
        std::sort(cross.begin(), cross.end());
        int winding = 0;
        // Looks at the gap between neighbouring crossings. Winding asks whether the directions so
        // far cancel out; alternate takes every other gap, starting with the first.
        for (size_t i = 0; i + 1 < cross.size(); ++i) {
            winding += cross[i].second;
            const bool inside = Fill == kFillWinding ? winding != 0 : (i % 2) == 0;
            if (!inside)
                continue;
            // The half-open rule again, for columns: a span from 2.3 to 5.5 sets pixels 2, 3 and
            // 4, so shapes that share an edge do not both take the pixels on it.
            const double from =
                std::clamp(std::ceil(cross[i].first - 0.5), double(Box.Left), double(Box.Right));
            const double to =
                std::clamp(std::ceil(cross[i + 1].first - 0.5), double(Box.Left), double(Box.Right));
            if (from < to)
                std::memset(row + (int32_t(from) - Box.Left), On, size_t(int32_t(to) - int32_t(from)));
        }
    }
    return true;
}

void TGdiDevice::FillPattern(const TGdiDC& DC, const std::vector<TGdiFigure>& Figures, const TRect& Box) {
    // The fill is limited to the hull of the clip before the coverage buffer is made, so a huge
    // shape under a small clip stays cheap.
    const TRect area = GdiMeet(Box, DC.Clip.Whole() ? Bounds() : GdiMeet(GdiHull(DC.Clip.Rects()), Bounds()));
    if (area.IsEmpty())
        return;
    std::vector<uint8_t> cover(size_t(area.Width()) * size_t(area.Height()));
    if (!Coverage(Figures, DC.PolyFillMode, area, cover.data()))
        return;
    const size_t w = size_t(area.Width());
    GdiEachInside(DC.Clip, area, [&](int32_t x, int32_t y) {
        const uint32_t a = cover[size_t(y - area.Top) * w + size_t(x - area.Left)];
        if (a == 0)
            return;
        const uint32_t c = BrushColor(DC, x, y);
        TRGBA& d = static_cast<TRGBA*>(fTarget.GetScanLine(y))[x];
        // A weighted mean with rounding, a being the brush's share of 255: at 255 the brush's byte
        // replaces the target's.
        d.r = static_cast<uint8_t>((d.r * (255 - a) + (c & 0xFF) * a + 127) / 255);
        d.g = static_cast<uint8_t>((d.g * (255 - a) + ((c >> 8) & 0xFF) * a + 127) / 255);
        d.b = static_cast<uint8_t>((d.b * (255 - a) + ((c >> 16) & 0xFF) * a + 127) / 255);
        d.a = 255;
    });
}

void TGdiDevice::ClipRect(TGdiDC& DC, double L, double T, double R, double B, uint32_t Mode) {
    // These coordinates are logical and go through the full transform, unlike those of SelectClip,
    // which are in device units and go through fDevice alone.
    CombineClip(DC, {PixelBox(Full(DC), L, T, R, B)}, nullptr, Mode);
}

bool TGdiDevice::SelectClip(TGdiDC& DC, const std::vector<TDRect>& DeviceRects, uint32_t Mode) {
    // Copying an empty list removes the clip. In the other modes an empty list is an empty
    // operand, so an intersection with it leaves nothing inside.
    if (Mode == kRgnCopy && DeviceRects.empty()) {
        DC.Clip.SetWhole();
        return true;
    }
    std::vector<TRect> rects;
    rects.reserve(DeviceRects.size());
    for (const TDRect& r : DeviceRects)
        rects.push_back(PixelBox(fDevice, r.Left, r.Top, r.Right, r.Bottom));
    return CombineClip(DC, rects, nullptr, Mode);
}

bool TGdiDevice::SelectClipPath(TGdiDC& DC, const std::vector<TGdiFigure>& Figures, uint32_t Mode) {
    if (Mode < kRgnAnd || Mode > kRgnCopy)
        return false;
    // The path's inside: the pixels whose centres its fill covers.
    double l = 1e7, t = 1e7, r = -1e7, b = -1e7;
    for (const TGdiFigure& f : Figures)
        for (const TDPoint& p : f.Points) {
            if (!std::isfinite(p.X) || !std::isfinite(p.Y))
                return false;
            l = std::min(l, p.X), r = std::max(r, p.X), t = std::min(t, p.Y), b = std::max(b, p.Y);
        }
    // Without points the sides stay reversed and the box is empty. Otherwise it gets a margin of
    // one pixel, so that rounding does not cut off a pixel whose centre is inside, and is then cut
    // to the target.
    const TRect box = r < l ? TRect()
                            : GdiMeet(PixelBox(TGdiXForm{}, std::max(l, -1e7) - 1, std::max(t, -1e7) - 1,
                                               std::min(r, 1e7) + 1, std::min(b, 1e7) + 1),
                                      Bounds());
    // The coverage is a pass over the path's box, charged before it is made (the combination
    // charges its own).
    if (!Charge(DC, box, -1, false))
        return false;
    std::shared_ptr<TGdiMask> inside = NewMask(box);
    if (inside == nullptr)
        return false;
    // On is 1 here because the bytes are later combined bit by bit with those of other rows.
    if (!box.IsEmpty() && !Coverage(Figures, DC.PolyFillMode, box, inside->In, 1))
        return false;
    // A copy, or an intersection with the whole surface, is the path's mask itself.
    if (Mode == kRgnCopy || (Mode == kRgnAnd && DC.Clip.Whole())) {
        // An empty path gives an empty mask, after which nothing is inside the clip.
        DC.Clip.SetMask(std::move(inside));
        return true;
    }
    return CombineClip(DC, {}, inside.get(), Mode);
}

bool TGdiDevice::CombineRegion(TGdiRegion& Region, const std::vector<TRect>& Rects, uint32_t Mode) {
    // Stops the play when too little work is left even for the call itself, so the budget turned
    // into steps below is not negative.
    if (fWorkLeft < 0 || fDeadline.Check() || fWorkLeft < kCallWork) {
        fWorkLeft = -1;
        return false;
    }
    fWorkLeft -= kCallWork;
    // The rest of the budget as steps: 1000 units allow 500. Just the steps taken are paid for, so
    // if 480 remain, 40 units are charged.
    int64_t steps = fWorkLeft / kRectStepWork;
    const int64_t had = steps;
    const bool done = Region.Combine(Rects, Mode, Bounds(), &steps);
    if (steps < 0) { // the work ran out before the combination did: the region is as it was
        fWorkLeft = -1;
        return false;
    }
    fWorkLeft -= (had - steps) * kRectStepWork;
    // A refusal with steps to spare, such as too many rectangles or an unknown mode, fails this
    // call but does not stop the play.
    return done;
}

// Combines the clip with either rectangles or a path's mask; Rects is ignored when Path is given.
// Work on rectangles alone goes to CombineRegion, the rest builds a new mask row by row. The clip
// is replaced at the very end, so a false return leaves it as it was.
bool TGdiDevice::CombineClip(TGdiDC& DC, const std::vector<TRect>& Rects, const TGdiMask* Path,
                             uint32_t Mode) {
    const TRect bounds = Bounds();
    // Rectangles alone need no mask, nor does an intersection of a mask with rectangles.
    if (Path == nullptr && (DC.Clip.Mask() == nullptr || Mode == kRgnCopy || Mode == kRgnAnd))
        return CombineRegion(DC.Clip, Rects, Mode);
    if (Mode < kRgnAnd || Mode > kRgnCopy)
        return false;
    // A mask over the box the result can take.
    const TRect mine = DC.Clip.Whole() ? bounds : GdiMeet(GdiHull(DC.Clip.Rects()), bounds);
    const TRect theirs = GdiMeet(Path != nullptr ? Path->Box : GdiHull(Rects), bounds);
    TRect box;
    // The smaller the box, the cheaper the mask: an intersection fits in both operands and a
    // difference in the clip itself, while or and xor can reach across both.
    switch (Mode) {
    case kRgnAnd:
        box = GdiMeet(mine, theirs);
        break;
    case kRgnDiff:
        box = mine;
        break;
    case kRgnCopy:
        box = theirs;
        break;
    default:
        box = mine.IsEmpty() ? theirs : theirs.IsEmpty() ? mine : GdiHull({mine, theirs});
        break;
    }
    // A pass over the box, charged before the mask is made.
    if (!Charge(DC, box, -1, false))
        return false;
    std::shared_ptr<TGdiMask> out = NewMask(box);
    if (out == nullptr)
        return false;
    if (!box.IsEmpty()) {
        // Row by row: the region's pixels (have), the other operand's (other), combined.
        const size_t w = size_t(box.Width());
        std::vector<uint8_t> have(w), other(w);
        for (int32_t y = box.Top; y < box.Bottom; ++y) {
            // Reads the current clip with its rectangles, mask and shift resolved, so the new mask
            // starts again with a shift of 0.
            GdiInsideRow(DC.Clip, y, box.Left, box.Right, have.data());
            std::fill(other.begin(), other.end(), uint8_t{0});
            if (Path != nullptr) {
                const TRect& pb = Path->Box;
                const int32_t from = std::max(pb.Left, box.Left), to = std::min(pb.Right, box.Right);
                if (y >= pb.Top && y < pb.Bottom && from < to) {
                    const uint8_t* p = Path->In + size_t(y - pb.Top) * size_t(pb.Width());
                    for (int32_t x = from; x < to; ++x)
                        other[size_t(x - box.Left)] = p[x - pb.Left] != 0;
                }
            } else {
                // Rectangles may overlap here; setting bytes to 1 more than once still gives their
                // union.
                for (const TRect& r : Rects) {
                    const TRect q = GdiMeet(r, box);
                    if (y >= q.Top && y < q.Bottom && q.Left < q.Right)
                        std::memset(other.data() + (q.Left - box.Left), 1, size_t(q.Width()));
                }
            }
            uint8_t* o = out->In + size_t(y - box.Top) * w;
            const uint8_t* a = have.data();
            const uint8_t* b = other.data();
            switch (Mode) {
            case kRgnAnd:
                for (size_t x = 0; x < w; ++x)
                    o[x] = a[x] & b[x];
                break;
            case kRgnOr:
                for (size_t x = 0; x < w; ++x)
                    o[x] = a[x] | b[x];
                break;
            case kRgnXor:
                for (size_t x = 0; x < w; ++x)
                    o[x] = a[x] ^ b[x];
                break;
            case kRgnDiff:
                // The xor with 1 turns 0 into 1 and back, which works because both rows hold
                // exactly 0 or 1.
                for (size_t x = 0; x < w; ++x)
                    o[x] = a[x] & (b[x] ^ 1);
                break;
            default:
                std::memcpy(o, b, w);
                break;
            }
        }
    }
    // Done after the loop, which still reads the old clip. If no other clip shares the old mask,
    // its block then goes back to the store.
    DC.Clip.SetMask(std::move(out));
    return true;
}

void TGdiDevice::OffsetClip(TGdiDC& DC, double Dx, double Dy) const {
    const TGdiXForm f = Full(DC);
    // An offset is a distance, so the linear part alone applies and Dx and Dy of the transform
    // stay out: at a scale of 2 with an origin at 50, a move of 10 units is 20 pixels.
    const double x = f.M11 * Dx + f.M21 * Dy, y = f.M12 * Dx + f.M22 * Dy;
    // Moves that are not finite or do not fit 32 bits are ignored, and the clip stays where it is.
    if (!std::isfinite(x) || !std::isfinite(y) || std::abs(x) > 1e9 || std::abs(y) > 1e9)
        return;
    DC.Clip.Offset(RoundHalfAwayToInt32(x), RoundHalfAwayToInt32(y));
}

} // namespace gdi
} // namespace rs
