// A vector object as an item the stack editor edits: its box, its place in the window and
// the rules of its kind (rsvectobjects.h, TRSVStackItem).
#include "rsvectobjects.h"

#include "rsmath.h"
#include "rsxbitmaps.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace rs {

namespace {

using enum TRSVObjectKind;

// Counts pixels with both ends included, whichever comes first: 3 and 7 give 5, so do 7 and 3, and
// equal ends give 1. An extent is therefore never 0. The difference is taken in 64 bits, so
// far-apart corners cannot overflow before the cap.
int32_t Extent(int32_t A, int32_t B) {
    return static_cast<int32_t>(std::min<int64_t>(std::llabs(int64_t{B} - A) + 1, INT32_MAX));
}

// The corners A <= B become Lo and Hi, or Hi and Lo when they were drawn the other way.
void PlaceSpan(int32_t& A, int32_t& B, int32_t Lo, int32_t Hi) {
    if (A <= B)
        A = Lo, B = Hi;
    else
        A = Hi, B = Lo;
}

} // namespace

int32_t TRSVStackItem::ItemLeft() const {
    return std::min(Record.x1, Record.x2);
}

int32_t TRSVStackItem::ItemTop() const {
    return std::min(Record.y1, Record.y2);
}

int32_t TRSVStackItem::ItemWidth() const {
    return Extent(Record.x1, Record.x2);
}

int32_t TRSVStackItem::ItemHeight() const {
    return Extent(Record.y1, Record.y2);
}

void TRSVStackItem::ItemSetBounds(int32_t X, int32_t Y, int32_t W, int32_t H) {
    // A size below 1 is raised first because ItemWidth and ItemHeight never report less. Asking
    // for 0 by 0 on a one-pixel object thus counts as a move, not a resize.
    W = std::max(W, 1), H = std::max(H, 1);
    if (W == ItemWidth() && H == ItemHeight()) {
        // A move: an angle's points go with its corners.
        fStore->MoveObjectBy(
            fHandle, static_cast<int32_t>(std::clamp<int64_t>(int64_t{X} - ItemLeft(), INT32_MIN, INT32_MAX)),
            static_cast<int32_t>(std::clamp<int64_t>(int64_t{Y} - ItemTop(), INT32_MIN, INT32_MAX)));
    } else {
        // The second corner lies inside the box, hence the minus 1: X 10 with W 5 gives corners 10
        // and 14, which ItemWidth reads back as 5.
        PlaceSpan(Record.x1, Record.x2, X, SatInt32(int64_t{X} + W - 1));
        PlaceSpan(Record.y1, Record.y2, Y, SatInt32(int64_t{Y} + H - 1));
    }
    fStore->Host()->VectUpdate();
}

// Position and size are rounded separately, so the far edge can differ by a pixel from the rounded
// sum: X 1.4 and W 2.4 become 1 and 2, ending at 3, although 3.8 would round to 4.
void TRSVStackItem::ItemSetBoundsD(double X, double Y, double W, double H) {
    ItemSetBounds(RoundToInt32(X), RoundToInt32(Y), RoundToInt32(W), RoundToInt32(H));
}

// Returns width over height, 2.0 for a 200 by 100 picture. The result is 0 when there is no ratio
// to prefer: another kind, no bitmap, or a bitmap without height.
double TRSVStackItem::ItemPreferredAspect() {
    if (Record.Kind != rskBITMAP)
        return 0;
    const TRSBitmap* B = fStore->GetObjBitmap(fHandle);
    return B && B->Height() > 0 ? static_cast<double>(B->Width()) / B->Height() : 0;
}

bool TRSVStackItem::ItemResizesAsSegment() const {
    return Record.Kind == rskLINE || Record.Kind == rskRULER || Record.Kind == rskLINELABEL;
}

// Only the moveable flag counts here; the sizeable flag is checked apart, in ItemMoveGrip and
// ItemMovePointGrip.
bool TRSVStackItem::ItemLocked() const {
    return !Record.Style.Contains(TRSVStyleItem::rsvsMoveable);
}

bool TRSVStackItem::ItemVisible() const {
    return Record.Style.Contains(TRSVStyleItem::rsvsVisible);
}

bool TRSVStackItem::ItemEditsPoints() {
    return Record.Kind == rskPOLYLINE || Record.Kind == rskANGLE;
}

bool TRSVStackItem::ItemHasPicture() const {
    return Record.Kind == rskBITMAP || (Record.Kind == rskMEMO && Record.MemoHasBitmap);
}

// The far corner is mapped from one pixel past the last, so left 10 and width 5 map 10 and 15. The
// last pixel is then covered in full when zoomed in, and Right and Bottom are exclusive, as
// ItemHitAt expects.
TRect TRSVStackItem::ItemClientBox() {
    IRSVectHost& H = *fStore->Host();
    const TPoint A = H.VectToWindow(Record.Layer, {ItemLeft(), ItemTop()});
    const TPoint B = H.VectToWindow(Record.Layer, {SatInt32(int64_t{ItemLeft()} + ItemWidth()),
                                                   SatInt32(int64_t{ItemTop()} + ItemHeight())});
    return {A.X, A.Y, B.X, B.Y};
}

TRect TRSVStackItem::ItemGripBox() {
    TPoint A, B;
    fStore->Host()->VectGripCorners(Record, A, B);
    return {A.X, A.Y, B.X, B.Y};
}

bool TRSVStackItem::ItemHitAt(int32_t X, int32_t Y, int32_t Tolerance) {
    const TRect b = ItemClientBox();
    return int64_t{X} >= int64_t{b.Left} - Tolerance && int64_t{X} < int64_t{b.Right} + Tolerance &&
           int64_t{Y} >= int64_t{b.Top} - Tolerance && int64_t{Y} < int64_t{b.Bottom} + Tolerance;
}

int32_t TRSVStackItem::ItemPointGripCount() {
    if (Record.Kind == rskANGLE)
        return 3;
    return ItemResizesAsSegment() ? 2 : 0;
}

// An angle's index is clamped to its three points. For other kinds 0 is the first corner and any
// other index the second.
TPoint TRSVStackItem::ItemPointGrip(int32_t Index) {
    IRSVectHost& H = *fStore->Host();
    if (Record.Kind == rskANGLE)
        return H.VectToWindow(Record.Layer, Record.AnglePoints[static_cast<size_t>(std::clamp(Index, 0, 2))]);
    TPoint A, B;
    H.VectGripCorners(Record, A, B);
    return Index == 0 ? A : B;
}

bool TRSVStackItem::ItemMovePointGrip(int32_t Index, int32_t dx, int32_t dy) {
    if (Record.Kind != rskANGLE || !Record.Style.Contains(TRSVStyleItem::rsvsSizeable) || Index < 0 ||
        Index > 2)
        return false;
    TPoint& P = Record.AnglePoints[static_cast<size_t>(Index)];
    P.X = SatInt32(int64_t{P.X} + dx), P.Y = SatInt32(int64_t{P.Y} + dy);
    // The box methods read the corners, not the points, so the bounds have to follow each moved
    // point.
    TRSVObjectStore::CalcAngleBounds(Record);
    return true;
}

// The result is relative to the item's left edge: bitmap column 130 with ItemLeft 100 gives 30.
// ItemXBmp2Scr adds the edge back before mapping to the window.
int32_t TRSVStackItem::ItemXScr2Bmp(int32_t X) {
    return SatInt32(int64_t{fStore->Host()->VectToBitmap(Record.Layer, {X, 0}).X} - ItemLeft());
}

int32_t TRSVStackItem::ItemYScr2Bmp(int32_t Y) {
    return SatInt32(int64_t{fStore->Host()->VectToBitmap(Record.Layer, {0, Y}).Y} - ItemTop());
}

int32_t TRSVStackItem::ItemXBmp2Scr(int32_t X) {
    return fStore->Host()->VectToWindow(Record.Layer, {SatInt32(int64_t{ItemLeft()} + X), 0}).X;
}

int32_t TRSVStackItem::ItemYBmp2Scr(int32_t Y) {
    return fStore->Host()->VectToWindow(Record.Layer, {0, SatInt32(int64_t{ItemTop()} + Y)}).Y;
}

bool TRSVStackItem::ItemMoveGrip(TRSGrip G, int32_t dx, int32_t dy, bool KeepRatio) {
    using enum TRSGrip;
    TRSVObject& O = Record;
    if (!O.Style.Contains(TRSVStyleItem::rsvsSizeable))
        return false;
    // A corner grip sets two of these flags, a side grip one. Left and Top stand for x1 and y1
    // even where those are the larger coordinates.
    const bool Left = G == rsTopLeft || G == rsBottomLeft || G == rsLeftSide;
    const bool Right = G == rsTopRight || G == rsBottomRight || G == rsRightSide;
    const bool Top = G == rsTopLeft || G == rsTopRight || G == rsTopSide;
    const bool Bottom = G == rsBottomLeft || G == rsBottomRight || G == rsBottomSide;
    if (!Left && !Right && !Top && !Bottom)
        return false;
    if (Left)
        O.x1 += dx;
    if (Right)
        O.x2 += dx;
    if (Top)
        O.y1 += dy;
    if (Bottom)
        O.y2 += dy;
    if (!KeepRatio && !O.AspectRatio)
        return true;
    // The ratio comes from the lx and ly corners, which this method does not write, so its
    // rounding does not alter them. The differences keep their sign, and with it the direction the
    // object was drawn in.
    const int64_t w0 = int64_t{O.lx2} - O.lx1, h0 = int64_t{O.ly2} - O.ly1;
    if (G == rsTopSide || G == rsBottomSide) {
        // The width follows the height, from the side that does not move with the grip.
        const int64_t m = (int64_t{O.y2} - O.y1) * w0;
        // With lx 0 to 200 and ly 0 to 100, pulling the bottom side to a height of 150 gives m
        // 30000 and a width of 300. A zero extent leaves the width as it is and avoids dividing by
        // zero.
        if (m != 0 && h0 != 0) {
            if (G == rsTopSide)
                O.x1 = RoundToInt32(O.x2 - double(m) / h0);
            else
                O.x2 = RoundToInt32(O.x1 + double(m) / h0);
        }
    } else {
        // Left, right and corner grips let the width lead, so a corner's own dy is overwritten.
        // From 200 by 100, dragging the bottom right corner by 100 and 10 gives a height of 150,
        // not 110.
        const int64_t m = (int64_t{O.x2} - O.x1) * h0;
        if (m != 0 && w0 != 0) {
            if (Top)
                O.y1 = RoundToInt32(O.y2 - double(m) / w0);
            else
                O.y2 = RoundToInt32(O.y1 + double(m) / w0);
        }
    }
    return true;
}

} // namespace rs
