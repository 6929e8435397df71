// The stack editor (see rsstackeditor.h): grips, the drags of items and snapping.
//
// A drag records its one undo entry at the first step that changes an item, so a click, or
// a drag that never changed anything, leaves the undo list alone.
#include "rsstackeditor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "rsgeometry.h"
#include "rsmath.h"
#include "rssettings.h"
#include "rsutils_sys.h"
#include "rsutils_text.h"

namespace rs {

namespace {

bool DragShift(const TShiftState& S) {
    return S.Contains(TShiftStateItem::ssShift);
}

bool CornerGrip(TRSGrip G) {
    return G == TRSGrip::rsTopLeft || G == TRSGrip::rsTopRight || G == TRSGrip::rsBottomRight ||
           G == TRSGrip::rsBottomLeft;
}

// A range test, so it holds only while the eight size grips stay contiguous in the enum from
// rsTopLeft to rsBottomSide. PlacedGrip also relies on it to keep its table index within the nine
// entries.
bool SizeGrip(TRSGrip G) {
    return G >= TRSGrip::rsTopLeft && G <= TRSGrip::rsBottomSide;
}

// The grip as its place names it: on an item whose grip box runs right to left (or bottom to
// top) the grip at its Left sits on the right edge, and a resize moves the edge it sits on.
TRSGrip PlacedGrip(TRSGrip G, const TRect& GripBox) {
    using enum TRSGrip;
    // The tables are indexed by the grip's enum value, so their order must follow the enum. Both
    // swaps can apply in turn: with a box of Left 50, Right 10, Top 40, Bottom 5, rsTopLeft first
    // becomes rsTopRight and then rsBottomRight.
    if (GripBox.Left > GripBox.Right) {
        static constexpr TRSGrip Mirror[] = {rsNone,      rsTopRight, rsTopLeft, rsBottomLeft, rsBottomRight,
                                             rsRightSide, rsLeftSide, rsTopSide, rsBottomSide};
        if (SizeGrip(G))
            G = Mirror[static_cast<size_t>(G)];
    }
    if (GripBox.Top > GripBox.Bottom) {
        static constexpr TRSGrip Flip[] = {rsNone,     rsBottomLeft, rsBottomRight, rsTopRight, rsTopLeft,
                                           rsLeftSide, rsRightSide,  rsBottomSide,  rsTopSide};
        if (SizeGrip(G))
            G = Flip[static_cast<size_t>(G)];
    }
    return G;
}

// Which edges a grip moves on an item turned by Angle degrees (0 <= Angle < 360): the left
// edge (else the right one) and the top edge (else the bottom one). Turned items swap the
// roles by quadrant so that the edge under the pointer follows it.
void MovingEdges(TRSGrip G, double Angle, bool& Left, bool& Top) {
    using enum TRSGrip;
    auto in = [G](std::initializer_list<TRSGrip> L) { return std::find(L.begin(), L.end(), G) != L.end(); };
    // Each quadrant is open at its low end and closed at its high end, so 45 degrees still counts
    // as upright and 315 still belongs to the third turn. For example, rsTopLeft moves the left
    // and top edges at 0 degrees, but the left and bottom ones at 90.
    if (Angle > 45 && Angle <= 135) {
        Left = in({rsTopLeft, rsTopRight, rsTopSide});
        Top = in({rsTopRight, rsBottomRight, rsRightSide});
    } else if (Angle > 135 && Angle <= 225) {
        Left = in({rsTopRight, rsBottomRight, rsRightSide});
        Top = in({rsBottomRight, rsBottomLeft, rsBottomSide});
    } else if (Angle > 225 && Angle <= 315) {
        Left = in({rsBottomRight, rsBottomLeft, rsBottomSide});
        Top = in({rsTopLeft, rsBottomLeft, rsLeftSide});
    } else {
        Left = in({rsTopLeft, rsBottomLeft, rsLeftSide});
        Top = in({rsTopLeft, rsTopRight, rsTopSide});
    }
}

// One axis of an item resized to Size (item units; F stack pixels per unit): with MoveStart
// the far edge stays and the near one moves, else the near one stays. Inside keeps the item
// within Lo .. Hi (the bottom item's edges) by shrinking it. An axis that is not Dragged
// keeps Old.
void ResizeAxis(bool Dragged, bool MoveStart, bool Inside, double F, double Old, double Lo, double Hi,
                double& Pos, double& Size) {
    // The caller clamps both scales to the minimum size and both sizes to at least 1, so Size may
    // differ from Old even on an axis the grip does not drag. Putting Old back keeps that out.
    if (!Dragged) {
        Size = Old;
        return;
    }
    if (MoveStart) {
        // Moving the position by what the size lost holds the far edge: Pos 20, Old 100, Size 80
        // and F 1 give Pos 40, and the edge stays at 120. With Size 130 and Lo 0, Pos would be
        // -10, so the size is cut to 120 and Pos becomes 0, which again ends at 120.
        Pos += (Old - Size) * F;
        if (Inside && Pos < Lo) {
            Size = std::max(Size - (Lo - Pos) / F, 1.0);
            Pos = Lo;
        }
    } else if (Inside && Pos + Size * F > Hi) {
        // The near edge is fixed here, so only the size can give way: Pos 50, Size 80, F 1 and Hi
        // 100 leave 50. A position at or past Hi still leaves a size of 1, never zero or a
        // negative one.
        Size = std::max((Hi - Pos) / F, 1.0);
    }
}

// The size grips in the order they are looked at: grip order, or with DiagonalYields the
// corners (Left, Top) and (Right, Bottom) after the other six.
const std::array<TRSGrip, 8>& SizeGripOrder(bool DiagonalYields) {
    using enum TRSGrip;
    // On a small item the grip squares overlap and the first match wins, so this order decides
    // which grip a point belongs to. With everything collapsed onto one spot the plain order
    // answers rsTopLeft and the yielding one rsTopRight.
    static constexpr std::array<TRSGrip, 8> InOrder = {rsTopLeft,  rsTopRight,  rsBottomRight, rsBottomLeft,
                                                       rsLeftSide, rsRightSide, rsTopSide,     rsBottomSide};
    static constexpr std::array<TRSGrip, 8> Yielding = {rsTopRight, rsBottomLeft, rsLeftSide, rsRightSide,
                                                        rsTopSide,  rsBottomSide, rsTopLeft,  rsBottomRight};
    return DiagonalYields ? Yielding : InOrder;
}

} // namespace

// The default order runs from the bottom of the stack to the top over the selected items.
// GripUnder takes the first item that answers, so where grips of two items overlap, the lower
// index wins unless a host overrides this.
std::vector<int32_t> IRSStackEditorHost::EditGripOrder() {
    std::vector<int32_t> R;
    for (int32_t i = 0; i < EditItemCount(); ++i)
        if (const IRSEditItem* l = EditItem(i); l && l->StackSelected())
            R.push_back(i);
    return R;
}

bool IRSStackEditorHost::EditMovesItemAt(int32_t Index, int32_t X, int32_t Y) {
    // An index out of range becomes a null item and answers false, so callers need not check it
    // first. The hit test uses a tolerance of 0.
    IRSEditItem* l = Index >= 0 && Index < EditItemCount() ? EditItem(Index) : nullptr;
    return l && l->ItemVisible() && l->ItemHitAt(X, Y, 0);
}

// The square of half-width S about C (saturating: a grip size is the application's to set).
TRect StackGripSquare(const TPoint& C, int64_t S) {
    // S is 64 bits wide, so the sums are formed without overflow and then clamped. A square near
    // the end of the coordinate range is cut off there instead of wrapping round to the other
    // side.
    auto sat = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    return TRect{sat(C.X - S), sat(C.Y - S), sat(C.X + S), sat(C.Y + S)};
}

// Midpoints are halved sums rounded toward zero.
TPoint StackGripMidpoint(const TPoint& A, const TPoint& B) {
    // The sum is taken in 64 bits, as two large coordinates could overflow 32. Rounding toward
    // zero means that -3 and 0 give -1, while 3 and 0 give 1.
    return TPoint{static_cast<int32_t>((int64_t{A.X} + B.X) / 2),
                  static_cast<int32_t>((int64_t{A.Y} + B.Y) / 2)};
}

// Recognises the rectangle of four -1 values that GripRects stores when an item has no rotation
// handle. Only the horizontal edges are looked at.
bool StackGripRectEmpty(const TRect& R) {
    return R.Left == -1 && R.Right == -1;
}

// ---------------------------------------------------------------------------------------
// Grips

void TRSStackEditor::GripRects(int32_t Index, std::array<TRect, 10>& Rects) {
    // Fills the slots in grip order: 0 to 3 are the corners clockwise from the top left, 4 to 7
    // the left, right, top and bottom sides, 8 the rotation centre and 9 the rotation handle.
    // Callers find a grip's slot as its enum value less one, so the slots and the enum must change
    // together. Index must be valid, because the item is used unchecked.
    IRSEditItem& l = *Item(Index);
    const int32_t s = GripStyle.Size;
    // The rotation handle's direction: the displayed rotation less 90 degrees.
    const double a = l.ItemUIRotation(false) - 90;
    TPoint start;
    std::array<TPoint, 4> p;
    if (l.ItemTurnedCorners(p)) {
        for (size_t i = 0; i < 4; ++i)
            Rects[i] = StackGripSquare(p[i], s);
        // The corners run round the item, so each side's midpoint pairs two neighbours: 0 with 3
        // for the left side, 1 with 2 for the right, 0 with 1 for the top and 2 with 3 for the
        // bottom.
        Rects[4] = StackGripSquare(StackGripMidpoint(p[0], p[3]), s);
        Rects[5] = StackGripSquare(StackGripMidpoint(p[1], p[2]), s);
        Rects[6] = StackGripSquare(StackGripMidpoint(p[0], p[1]), s);
        Rects[7] = StackGripSquare(StackGripMidpoint(p[2], p[3]), s);
        start = StackGripMidpoint(p[2], p[3]);
    } else {
        // The box is used as it comes, even with Left greater than Right, so slot 0 then sits on
        // the right edge. Press puts the grip through PlacedGrip to allow for this.
        const TRect b = l.ItemGripBox();
        const TPoint tl{b.Left, b.Top}, br{b.Right, b.Bottom};
        const TPoint m = StackGripMidpoint(tl, br);
        Rects[0] = StackGripSquare(tl, s);
        Rects[1] = StackGripSquare(TPoint{b.Right, b.Top}, s);
        Rects[2] = StackGripSquare(br, s);
        Rects[3] = StackGripSquare(TPoint{b.Left, b.Bottom}, s);
        Rects[4] = StackGripSquare(TPoint{b.Left, m.Y}, s);
        Rects[5] = StackGripSquare(TPoint{b.Right, m.Y}, s);
        Rects[6] = StackGripSquare(TPoint{m.X, b.Top}, s);
        Rects[7] = StackGripSquare(TPoint{m.X, b.Bottom}, s);
        RectBorderPointAtAngle(l.ItemClientBox(), start, a);
    }
    // The centre is held as a fraction of the original size: a width of 200 and a fraction of 0.5
    // give item pixel 100, which is then converted to the screen.
    const TPoint centre{l.ItemXBmp2Scr(RoundToInt32(l.ItemOriginalWidth() * l.ItemCentreX())),
                        l.ItemYBmp2Scr(RoundToInt32(l.ItemOriginalHeight() * l.ItemCentreY()))};
    Rects[8] = StackGripSquare(centre, s);
    // An item of 9 or less in either direction gets no rotation handle, and neither does any item
    // while the option is off. The slot is still filled, with the marker that StackGripRectEmpty
    // knows.
    if (l.ItemWidth() > 9 && l.ItemHeight() > 9 &&
        fHost.EditOptions().Contains(TRSLayerOption::loShowRotationGrip)) {
        TPoint h;
        // The handle stands six grip sizes away from its starting point and is twice as large as
        // the other grips. With a grip size of 4 it is centred 24 pixels out and reaches 8 pixels
        // to each side.
        OffsetPointByAngle(start, h, 6.0 * s, a);
        Rects[9] = StackGripSquare(h, 2 * int64_t{s});
    } else {
        Rects[9] = TRect{-1, -1, -1, -1};
    }
}

bool TRSStackEditor::InGrip(int32_t X, int32_t Y, const TRect& R) const {
    // Half-open squares leave out their right and bottom edges: half-width 3 about 10 covers 7 to
    // 12 but not 13. A square of size 0 then contains no point at all.
    if (GripRules.HalfOpen)
        return X >= R.Left && X < R.Right && Y >= R.Top && Y < R.Bottom;
    return PointInRect(X, Y, R);
}

// Hit and the result answer different questions. Hit says that the point lies in one of the item's
// squares, even when the current modes refuse that grip and the result is rsNone, which lets
// GripOfAnySelected stop at this item instead of looking at those behind it.
TRSGrip TRSStackEditor::GripAt(int32_t Index, int32_t X, int32_t Y, bool& Hit) {
    using enum TRSGrip;
    std::array<TRect, 10> r;
    GripRects(Index, r);
    Hit = false;
    const auto at = [&r](TRSGrip g) -> const TRect& { return r[static_cast<size_t>(g) - 1]; };
    // The size grips come first, so they win wherever they overlap the rotation centre or handle.
    // They are returned whatever the modes are; a caller that must not resize has to check that
    // itself.
    for (const TRSGrip g : SizeGripOrder(GripRules.DiagonalYields))
        if (InGrip(X, Y, at(g))) {
            Hit = true;
            return g;
        }
    const TRSStackEditModes modes = fHost.EditModes();
    if (InGrip(X, Y, at(rsRotationCenter))) {
        Hit = true;
        // The centre is reported only while rotating is allowed and moving is not. Otherwise the
        // point still counts as a hit but gives no grip.
        return modes.Rotate && !modes.Move ? rsRotationCenter : rsNone;
    }
    if (InGrip(X, Y, at(rsRotate))) {
        Hit = true;
        // The emptiness test keeps the -1 marker of an item without a handle from being taken for
        // a real rotation grip.
        return modes.Rotate && !StackGripRectEmpty(at(rsRotate)) ? rsRotate : rsNone;
    }
    return rsNone;
}

// Asks the items in the host's order and returns the first that offers something: a point grip or
// size grip, else a move by the central grip or the body. It changes no state, and an empty result
// means that nothing was found.
TRSGripHit TRSStackEditor::GripUnder(int32_t X, int32_t Y) {
    for (const int32_t i : fHost.EditGripOrder()) {
        IRSEditItem* l = i >= 0 && i < Count() ? Item(i) : nullptr;
        if (!l || !fHost.EditGripsAt(i, X, Y))
            continue;
        TRSGripHit h;
        h.Index = i;
        if (const int32_t n = l->ItemPointGripCount(); n > 0) {
            for (int32_t k = 0; k < n && h.Point < 0; ++k)
                if (InGrip(X, Y, StackGripSquare(l->ItemPointGrip(k), GripStyle.Size)))
                    h.Point = k;
            // A segment's two ends are also given size grips, the first rsTopLeft and any other
            // rsBottomRight. StepGripUnder looks at Grip before Point, so segments are resized
            // through ItemMoveGrip and other point items through ItemMovePointGrip.
            if (h.Point >= 0 && l->ItemResizesAsSegment())
                h.Grip = h.Point == 0 ? TRSGrip::rsTopLeft : TRSGrip::rsBottomRight;
        } else {
            std::array<TRect, 10> r;
            GripRects(i, r);
            // Only the eight size squares are searched; the rotation centre and handle in slots 8
            // and 9 play no part in this way of dragging.
            for (const TRSGrip g : SizeGripOrder(GripRules.DiagonalYields))
                if (InGrip(X, Y, r[static_cast<size_t>(g) - 1])) {
                    h.Grip = g;
                    break;
                }
        }
        if (h.Grip != TRSGrip::rsNone || h.Point >= 0) {
            // On an item that cannot be resized its grips serve as handles for moving, so a hit on
            // one is turned into a move.
            if (!l->ItemSizeable()) {
                h.Grip = TRSGrip::rsNone;
                h.Point = -1;
                h.Move = true;
            }
        } else if (CentralGrip && (l->ItemPointGripCount() == 0 || l->ItemResizesAsSegment())) {
            h.Move = InGrip(X, Y, StackGripSquare(CentralGripPlace(i), GripStyle.Size));
        } else {
            h.Move = fHost.EditMovesItemAt(i, X, Y);
        }
        // A locked item's move is dropped and the loop goes on, so an item later in the order can
        // still take the press.
        if (h.Move && l->ItemLocked())
            h.Move = false;
        if (h.Grip != TRSGrip::rsNone || h.Point >= 0 || h.Move)
            return h;
    }
    return {};
}

TPoint TRSStackEditor::CentralGripPlace(int32_t Index) {
    IRSEditItem* l = Index >= 0 && Index < Count() ? Item(Index) : nullptr;
    if (!l)
        return TPoint{0, 0};
    const TRect b = l->ItemGripBox();
    // Halves are rounded up from the lower edge: 10 and 13 give 10 + 4 / 2 = 12, where
    // StackGripMidpoint would give 11. Starting from the smaller edge makes a reversed box give
    // the same place as an ordinary one.
    const auto mid = [](int64_t A, int64_t B) {
        return static_cast<int32_t>(
            std::clamp<int64_t>(std::min(A, B) + (std::llabs(B - A) + 1) / 2, INT32_MIN, INT32_MAX));
    };
    return TPoint{mid(b.Left, b.Right), mid(b.Top, b.Bottom)};
}

std::vector<TPoint> TRSStackEditor::GripPlaces(int32_t Index) {
    std::vector<TPoint> P;
    IRSEditItem* l = Index >= 0 && Index < Count() ? Item(Index) : nullptr;
    if (!l)
        return P;
    // An item with point grips reports just those, in point order. Any other gives eight places in
    // grip order, without the rotation centre and handle, and a bad index gives an empty list.
    if (const int32_t n = l->ItemPointGripCount(); n > 0) {
        for (int32_t k = 0; k < n; ++k)
            P.push_back(l->ItemPointGrip(k));
        return P;
    }
    std::array<TRect, 10> r;
    GripRects(Index, r);
    // The places are recovered as the middles of the squares, which is exact as long as a square
    // was not cut off at the end of the coordinate range.
    for (size_t i = 0; i < 8; ++i)
        P.push_back(StackGripMidpoint({r[i].Left, r[i].Top}, {r[i].Right, r[i].Bottom}));
    return P;
}

TRSGrip TRSStackEditor::CurrentGripAt(int32_t X, int32_t Y) {
    if (!Current())
        return TRSGrip::rsNone;
    bool hit;
    return GripAt(fHost.EditCurrentIndex(), X, Y, hit);
}

// The current item is asked first, then, with multi-selection, the other selected items from the
// bottom up. Index may name the current item even when the result is rsNone, so callers have to
// test the grip as well as the index.
TRSGrip TRSStackEditor::GripOfAnySelected(int32_t X, int32_t Y, int32_t& Index, bool InclPointItems) {
    Index = -1;
    // Locked items offer no grips. Items whose points are edited offer them only if the caller
    // asks, which Press does while point editing is off.
    auto gripsShown = [&](IRSEditItem* l) {
        return !l->ItemLocked() && (InclPointItems || !l->ItemEditsPoints());
    };
    TRSGrip g = TRSGrip::rsNone;
    if (IRSEditItem* cur = Current(); cur && gripsShown(cur))
        g = CurrentGripAt(X, Y);
    if (g != TRSGrip::rsNone || !fHost.EditOptions().Contains(TRSLayerOption::loAllowMultiSelect)) {
        Index = fHost.EditCurrentIndex();
        return g;
    }
    // The loop starts at 1, so the bottom item is asked only when it is the current one.
    for (int32_t i = 1; i < Count(); ++i) {
        IRSEditItem* l = Item(i);
        if (!l->StackSelected() || !gripsShown(l))
            continue;
        bool hit;
        g = GripAt(i, X, Y, hit);
        // The first selected item hit ends the search even if its grip is refused by the modes. In
        // that case Index stays -1 and the result is rsNone.
        if (!hit)
            continue;
        if (g != TRSGrip::rsNone)
            Index = i;
        return g;
    }
    return TRSGrip::rsNone;
}

double TRSStackEditor::NearestGrip(int32_t Index, int32_t X, int32_t Y, TRSGrip& Grip) {
    Grip = TRSGrip::rsNone;
    // The starting value doubles as the answer for no item, so a caller comparing it with a
    // maximum distance finds it too far. Only a negative index is caught here; one past the end
    // must be ruled out before.
    double best = 2147483647;
    if (Index < 0)
        return best;
    std::array<TRect, 10> r;
    GripRects(Index, r);
    for (size_t i = 0; i < 8; ++i) {
        const double cx = (static_cast<double>(r[i].Left) + r[i].Right) / 2;
        const double cy = (static_cast<double>(r[i].Top) + r[i].Bottom) / 2;
        const double d = std::hypot(X - cx, Y - cy);
        // A strict comparison leaves ties to the earlier slot, so a point equally far from the two
        // top corners gives rsTopLeft. The centres keep their halves, as they are computed in
        // floating point.
        if (d < best) {
            best = d;
            Grip = static_cast<TRSGrip>(i + 1);
        }
    }
    return best;
}

bool TRSStackEditor::PointOverItem(int32_t X, int32_t Y, int32_t Tolerance, int32_t Index) {
    if (Index < 0 || Index >= Count())
        return false;
    IRSEditItem* l = Item(Index);
    return l->ItemVisible() && l->ItemHitAt(X, Y, Tolerance);
}

// The zone is a band around the item: near enough to one of its eight grips, yet outside the item
// even when its hit test is widened by 10. Press uses it to start a rotation when no rotation
// handle is shown.
bool TRSStackEditor::InRotationZone(int32_t X, int32_t Y) {
    IRSEditItem* cur = Current();
    if (!cur || cur->ItemLocked() || !cur->ItemRotatable())
        return false;
    TRSGrip nearest;
    return NearestGrip(fHost.EditCurrentIndex(), X, Y, nearest) <
               GetGlobalSettings()->LayerRotationGripMaxDist() &&
           !PointOverItem(X, Y, 10, fHost.EditCurrentIndex());
}

// The fraction is cut off here where GripRects rounds: 203 * 0.25 = 50.75 gives item pixel 50 for
// the pivot but 51 for the drawn square, so the two can differ slightly.
TPoint TRSStackEditor::RotationCentreScr(IRSEditItem& Item) {
    return TPoint{
        Item.ItemXBmp2Scr(static_cast<int32_t>(Trunc(Item.ItemOriginalWidth() * Item.ItemCentreX()))),
        Item.ItemYBmp2Scr(static_cast<int32_t>(Trunc(Item.ItemOriginalHeight() * Item.ItemCentreY())))};
}

// ---------------------------------------------------------------------------------------
// Snapping

TRSStackEditor::TFrame TRSStackEditor::Frame() {
    // The frame is what items are kept inside: the host's box if no item serves as frame, else
    // that item's bounds. Found stays false if the item is gone. Item is kept so that the frame is
    // never confined to itself.
    TFrame f;
    const int32_t i = fHost.EditFrameItem();
    if (i < 0) {
        const TRect b = fHost.EditFrameBox();
        f.Left = b.Left, f.Top = b.Top, f.Right = b.Right, f.Bottom = b.Bottom;
        f.Found = true;
    } else if (IRSEditItem* l = Item(i)) {
        f.Left = l->ItemLeft(), f.Top = l->ItemTop();
        f.Right = f.Left + l->ItemWidth(), f.Bottom = f.Top + l->ItemHeight();
        f.Item = l;
        f.Found = true;
    }
    return f;
}

int32_t TRSStackEditor::SnapPos(double Pos) {
    const int32_t r = RoundToInt32(Pos);
    // A snap distance of 5 or less turns the grid off, but the position is still rounded.
    // MoveSelected counts on that to get whole positions whether or not snapping is on.
    if (SnapDistance <= 5 || !fHost.EditOptions().Contains(TRSLayerOption::loSnapToPos))
        return r;
    const int32_t frame = fHost.EditFrameItem();
    if (frame >= 0 && !Item(frame))
        return r;
    return SnapToGrid(0, frame >= 0 ? Item(frame)->ItemBorderWidth() : 0, r, SnapDistance);
}

void TRSStackEditor::SnapPointer(int32_t& X, int32_t& Y) {
    // Without the option the pointer is left untouched. The trip to stack coordinates and back
    // could shift it through rounding, even with no grid to snap to.
    if (!fHost.EditOptions().Contains(TRSLayerOption::loSnapToPos))
        return;
    X = fHost.EditXBmp2Scr(SnapPos(fHost.EditXScr2Bmp(X)));
    Y = fHost.EditYBmp2Scr(SnapPos(fHost.EditYScr2Bmp(Y)));
}

// ---------------------------------------------------------------------------------------
// The press

void TRSStackEditor::SetHint(int32_t Op, const std::string& Text, const std::string& MinText) {
    fHintOp = Op;
    fHintText = Text;
    fHintMinText = MinText;
    fHost.EditShowHint(Op, Text, MinText);
}

void TRSStackEditor::DragUndo(TMsgLanguageWords Word, TRSUndoSource Source, int32_t Op) {
    // The flag lets one entry through per drag. Press and PressGripUnder clear it at the start and
    // Release and CancelDrag at the end; a ctrl-click copy sets it early, so the move that follows
    // adds no entry of its own.
    if (fUndoTaken)
        return;
    fUndoTaken = true;
    fHost.EditSaveUndo(Word, Source, Op);
}

// A drag of the rotation centre is not reported and gives -1. Resizing stores no index of its own,
// so the current item stands for it.
int32_t TRSStackEditor::DraggedItem() const {
    if (fGripDrag.Found())
        return fGripDrag.Index;
    if (fMoving >= 0)
        return fMoving;
    if (fRotating >= 0)
        return fRotating;
    return fResizing != TRSGrip::rsNone ? fHost.EditCurrentIndex() : -1;
}

void TRSStackEditor::AltKey(TVirtualKey Key, const TShiftState& Shift) {
    // The flag is fixed while a rotation runs. The offset taken at the press was computed with it,
    // and RotateTo reads and changes angles by it, so switching halfway would make the items jump.
    if (fRotating < 0 && fHost.EditModes().Rotate && Key == vkMenu && Count() >= 2) {
        fRotatingAlternate = Shift.Contains(TShiftStateItem::ssAlt);
        fHost.EditRepaint();
    }
}

// Only the drag's state is dropped. Changes already made to the items stay, as does their undo
// entry, and the host gets no event and no call to restore the cursor.
void TRSStackEditor::CancelDrag() {
    fMoving = fRotating = fMovingCentre = -1;
    fResizing = TRSGrip::rsNone;
    fGripDrag = {};
    fRubberBand = false;
    fUndoTaken = false;
}

// Shifts the press point and the previous point by the same amount, so that a shift of the view's
// coordinates under a held pointer does not count as pointer movement in the next step.
void TRSStackEditor::OffsetPress(int32_t dx, int32_t dy) {
    fPress.X -= dx, fPress.Y -= dy;
    fPrev.X -= dx, fPrev.Y -= dy;
}

bool TRSStackEditor::PressGripUnder(int32_t X, int32_t Y) {
    const TRSGripHit h = GripUnder(X, Y);
    if (!h.Found())
        return false;
    fGripDrag = h;
    fPress = fPrev = TPoint{X, Y};
    // Holds the total step already applied since the press, in stack pixels, and not the last
    // difference.
    fGripStep = TPoint{0, 0};
    fUndoTaken = false;
    fMoved = false;
    fPointerMoved = false;
    // Every selected item notes its state at the press, not only the one under the pointer, since
    // the steps that follow change the whole selection.
    for (int32_t i = 0; i < Count(); ++i)
        if (IRSEditItem* l = Item(i); l->StackSelected())
            l->ItemNoteGripPress();
    fHost.EditNotify(h.Index, h.Move ? TRSLayerEvent::rslBeginMoving : TRSLayerEvent::rslBeginResizing);
    return true;
}

bool TRSStackEditor::StepGripUnder(const TShiftState& Shift, int32_t X, int32_t Y) {
    const TRSStackEditModes modes = fHost.EditModes();
    fHost.EditSettle();
    if (modes.CanScroll)
        fHost.EditAutoScroll();
    fHost.EditSnapGrip(fGripDrag, Shift, X, Y);
    if (X != fPress.X || Y != fPress.Y)
        fPointerMoved = true;
    // The whole way from the press is converted and the part already applied is subtracted, so
    // cut-off fractions are not lost. At 200 percent, two steps of one screen pixel give totals of
    // 0 and 1, and the item moves by one; converted one by one, both would give 0.
    const int32_t tx = TruncToInt32((static_cast<double>(X) - fPress.X) * 100 / fHost.EditZoom());
    const int32_t ty = TruncToInt32((static_cast<double>(Y) - fPress.Y) * 100 / fHost.EditZoomY());
    const int32_t dx = TruncToInt32(static_cast<double>(tx) - fGripStep.X);
    const int32_t dy = TruncToInt32(static_cast<double>(ty) - fGripStep.Y);
    fGripStep = TPoint{tx, ty};
    fPrev = TPoint{X, Y};
    const bool changes = dx != 0 || dy != 0;
    if (fGripDrag.Move) {
        if (changes) {
            DragUndo(TMsgLanguageWords::RSMsg_MoveLayers, TRSUndoSource::rsuLayer, kMoveOp);
            fMoved = true;
        }
        MoveSelected(dx, dy);
    } else {
        if (changes)
            DragUndo(TMsgLanguageWords::RSMsg_ResizeLayers, TRSUndoSource::rsuLayer, kResizeOp);
        if (fGripDrag.Grip != TRSGrip::rsNone)
            ResizeSelectedBy(fGripDrag.Grip, dx, dy,
                             Shift.Contains(TShiftStateItem::ssAlt) || modes.KeepRatioLock);
        else
            MovePointSelectedBy(fGripDrag.Point, dx, dy);
    }
    fHost.EditStepDone(-1);
    return true;
}

// Tries what the point can start in a fixed order: size grip, rotation centre, rotation, then a
// move. The result is true only if a drag began; selecting an item or starting a rubber band still
// returns false. A press during a running drag is refused, which keeps the drag states exclusive.
bool TRSStackEditor::Press(TMouseButton Button, const TShiftState& Shift, int32_t X, int32_t Y) {
    const TRSStackEditModes modes = fHost.EditModes();
    const TRSLayerOptions options = fHost.EditOptions();
    const bool left = Button == TMouseButton::mbLeft;
    const bool right = Button == TMouseButton::mbRight && modes.RightButtonSelects;
    if ((!left && !right) || (!modes.Move && !modes.Resize && !modes.Rotate) || DragActive())
        return false;
    if (DragsByGripUnder)
        return left && PressGripUnder(X, Y);
    const bool shift = DragShift(Shift);
    if (right) {
        // The right button selects the item under it but starts no drag: only a left
        // release ends a drag, so a right-button drag would never end.
        int32_t hit = fHost.EditFindItemAt(X, Y);
        if (hit >= 0)
            fHost.EditSelect(hit, shift);
        return false;
    }
    fUndoTaken = false;
    fCopied = false;
    fMoved = false;
    fPointerMoved = false;
    fPress = fPrev = TPoint{X, Y};

    TRSGrip grip = TRSGrip::rsNone;
    int32_t gripItem = -1;
    if (modes.Resize)
        grip = GripOfAnySelected(X, Y, gripItem, !modes.EditPoints);

    if (SizeGrip(grip) && gripItem >= 0) {
        int32_t idx = gripItem;
        fHost.EditSelect(idx, shift);
        // Selection and rotation fixing come before the box and grip are read, as both may change
        // the current item. The box is kept for the whole drag, and ResizeByGrip measures from it.
        if (options.Contains(TRSLayerOption::loAutoFixRotation))
            fHost.EditFixRotations();
        if (IRSEditItem* cur = Current()) {
            fResizeBox = cur->ItemClientBox();
            fResizing = PlacedGrip(grip, cur->ItemGripBox());
            fHost.EditNotify(fHost.EditCurrentIndex(), TRSLayerEvent::rslBeginResizing);
            return true;
        }
        return false;
    }

    bool rotationStarted = false;
    if (modes.Rotate) {
        IRSEditItem* cur = Current();
        bool centreHit = false;
        // The centre's square is tested directly because GripAt gives size grips precedence and
        // does not report the centre while moving is allowed. This drag sends no begin event and
        // takes no undo entry.
        if (cur && cur->ItemCentreMovable()) {
            std::array<TRect, 10> r;
            GripRects(fHost.EditCurrentIndex(), r);
            centreHit = InGrip(X, Y, r[static_cast<size_t>(TRSGrip::rsRotationCenter) - 1]);
        }
        if (cur && centreHit) {
            fMovingCentre = fHost.EditCurrentIndex();
            return true;
        }
        if (cur && cur->ItemRotatable()) {
            const bool byGrip = options.Contains(TRSLayerOption::loShowRotationGrip);
            bool start = false;
            int32_t rotItem = fHost.EditCurrentIndex();
            if (byGrip) {
                start = grip == TRSGrip::rsRotate && gripItem >= 0;
                if (!modes.Resize) {
                    // Without resizing no grip was looked for: the rotation grip of a
                    // selected item is looked for here.
                    for (int32_t i = Count() - 1; i >= 0 && !start; --i) {
                        if (!Item(i)->StackSelected())
                            continue;
                        bool hit;
                        if (GripAt(i, X, Y, hit) == TRSGrip::rsRotate) {
                            start = true;
                            gripItem = i;
                        }
                    }
                }
                rotItem = gripItem;
            } else {
                start = InRotationZone(X, Y);
            }
            if (start && rotItem >= 0) {
                if (byGrip) {
                    int32_t idx = rotItem;
                    fHost.EditSelect(idx, false);
                    // Selecting the grip's item makes it current, so the pointer taken earlier has
                    // to be read again before its centre is used.
                    cur = Current();
                }
                if (cur) {
                    fRotatingCentre = RotationCentreScr(*cur);
                    if (byGrip) {
                        // The handle stands at the displayed rotation less 90 degrees, so adding
                        // 90 to the pointer's angle gives the rotation itself. Without a handle
                        // the offset is the gap at the press: a pointer at 30 on an item turned by
                        // 10 gives 20, and moving on to 50 asks for 30, with no jump at the first
                        // step.
                        fRotatingOffset = -90;
                    } else {
                        const double a = RadToDeg(LineAngle(fRotatingCentre.X, fRotatingCentre.Y, X, Y));
                        fRotatingOffset = a - cur->ItemUIRotation(fRotatingAlternate);
                    }
                    fRotating = fHost.EditCurrentIndex();
                    // Takes in the same items that RotateTo will turn, including the current one
                    // when it is not selected.
                    for (int32_t i = 0; i < Count(); ++i)
                        if (IRSEditItem* l = Item(i); l->StackSelected() || l == cur)
                            l->ItemKeepUnrotatedSize();
                    fHost.EditSettle();
                    fHost.EditNotify(fRotating, TRSLayerEvent::rslBeginRotating);
                    rotationStarted = true;
                }
            }
        }
        if (rotationStarted)
            return true;
    }

    // A grip under the point that started nothing (a rotation grip included) ends the press.
    if (grip != TRSGrip::rsNone)
        return false;
    if (modes.Move) {
        int32_t hit = fHost.EditFindItemAt(X, Y);
        if (hit >= 0 && options.Contains(TRSLayerOption::loCtrlClickToCopy) &&
            Shift.Contains(TShiftStateItem::ssCtrl) && !Item(hit)->ItemLocked()) {
            // A copy of the item above it becomes the moving item; its insertion's undo
            // entry (the whole stack) also covers the move.
            hit = fHost.EditCopyAbove(hit);
            fCopied = true;
            fUndoTaken = true;
        }
        // A press on empty ground clears the selection unless shift or the lock asks to add to it.
        // Without multi-selection there must still be a current item, so the bottom one takes
        // over.
        if (hit < 0 && !shift && !modes.AddToSelectionLock) {
            if (options.Contains(TRSLayerOption::loAllowMultiSelect)) {
                fHost.EditDeselectAll();
            } else if (fHost.EditCurrentIndex() != 0) {
                fHost.EditSetCurrent(0, false);
                fHost.EditNotify(0, TRSLayerEvent::rslSelected);
            }
        }
        if (fCopied)
            fHost.EditSetCurrent(hit, true); // the copy alone moves
        else if (hit >= 0)
            fHost.EditSelect(hit, shift);
        if (hit >= 0) {
            fMoving = hit;
            fHost.EditNotify(hit, TRSLayerEvent::rslBeginMoving);
            fHost.EditSettle();
            // A locked item starts the drag like any other but gets no moving cursor, and Step
            // then leaves it where it is.
            if (IRSEditItem* cur = Current(); cur && !cur->ItemLocked())
                fHost.EditMovingCursor();
            return true;
        }
        // Nothing under the point: with multi-selection a rubber band of items begins.
        if (options.Contains(TRSLayerOption::loAllowMultiSelect) &&
            options.Contains(TRSLayerOption::loDragSelection))
            fRubberBand = true;
        return false;
    }
    // Reached only when moving is off, where a press merely selects. With rotation on and no
    // handle shown, the selection waits for Release, so that a press beginning a rotation does not
    // change it.
    if (modes.Resize && (options.Contains(TRSLayerOption::loShowRotationGrip) || !modes.Rotate)) {
        int32_t hit = fHost.EditFindItemAt(X, Y);
        if (hit >= 0)
            fHost.EditSelect(hit, shift);
    }
    return false;
}

// ---------------------------------------------------------------------------------------
// The steps

bool TRSStackEditor::Step(const TShiftState& Shift, int32_t X, int32_t Y) {
    // False means that no drag is running. During a drag the answer is true even when the step
    // changes nothing, for instance because the item is locked.
    if (!DragActive())
        return false;
    if (fGripDrag.Found())
        return StepGripUnder(Shift, X, Y);
    // Compared before any snapping and never taken back within the drag, so a pointer that returns
    // to its press point still counts as moved.
    if (X != fPress.X || Y != fPress.Y)
        fPointerMoved = true;
    const TRSStackEditModes modes = fHost.EditModes();
    int32_t maskCache = -1;
    if (fMoving >= 0) {
        if (fMoving >= Count() || Item(fMoving)->ItemLocked())
            return true;
        if (modes.CanScroll)
            fHost.EditAutoScroll();
        SnapPointer(X, Y);
        // Both ends are converted before subtracting, so the steps add up: if 10, 11 and 12 on the
        // screen map to 5, 5 and 6, the differences are 0 and 1. fPrev keeps the snapped pointer,
        // which is the one the item has followed.
        const int32_t dx = fHost.EditXScr2Bmp(X) - fHost.EditXScr2Bmp(fPrev.X);
        const int32_t dy = fHost.EditYScr2Bmp(Y) - fHost.EditYScr2Bmp(fPrev.Y);
        fPrev = TPoint{X, Y};
        if (dx != 0 || dy != 0) {
            DragUndo(TMsgLanguageWords::RSMsg_MoveLayers, TRSUndoSource::rsuLayer, kMoveOp);
            fMoved = true;
            MoveSelected(dx, dy);
        }
        IRSEditItem* l = Item(fMoving);
        if (l->ItemIsRuler())
            SetHint(kRulerHintOp, l->ItemRulerHint(), "");
        else
            SetHint(kMoveOp, "X:" + std::to_string(l->ItemLeft()) + "  Y:" + std::to_string(l->ItemTop()),
                    "X:000  Y:000");
        if (fMoved)
            fHost.EditNotify(fMoving, TRSLayerEvent::rslMoving);
        maskCache = fMoving;
    } else if (fMovingCentre >= 0) {
        if (fMovingCentre >= Count())
            return true;
        IRSEditItem* l = Item(fMovingCentre);
        const int32_t w = l->ItemOriginalWidth(), h = l->ItemOriginalHeight();
        // The centre is stored as a fraction, so an item without extent is left alone to avoid a
        // division by zero.
        if (w > 0 && h > 0)
            l->ItemSetCentre(static_cast<double>(l->ItemXScr2Bmp(X)) / w,
                             static_cast<double>(l->ItemYScr2Bmp(Y)) / h);
        SetHint(kMoveOp,
                "X:" + std::to_string(Trunc(l->ItemWidth() * l->ItemCentreX())) +
                    "  Y:" + std::to_string(Trunc(l->ItemHeight() * l->ItemCentreY())),
                "X:000  Y:000");
        maskCache = fMovingCentre;
    } else if (fRotating >= 0) {
        if (fRotating >= Count() || Item(fRotating)->ItemLocked())
            return true;
        const double a = RadToDeg(LineAngle(fRotatingCentre.X, fRotatingCentre.Y, X, Y));
        RotateTo(a - fRotatingOffset, DragShift(Shift) || modes.RotateSnapLock);
        fHost.EditNotify(fRotating, TRSLayerEvent::rslRotating);
        maskCache = fRotating;
    } else {
        IRSEditItem* cur = Current();
        if (!cur || cur->ItemLocked())
            return true;
        // The undo flag also marks the first real step of the resize. The ratio is read then,
        // before anything changes: 200 by 100 gives 0.5, and an item without width counts as
        // square.
        if (!fUndoTaken) {
            // Nothing changes until the pointer leaves the press point.
            if (!fPointerMoved)
                return true;
            DragUndo(TMsgLanguageWords::RSMsg_ResizeLayers, TRSUndoSource::rsuLayer, kResizeOp);
            fResizeRatio = cur->ItemWidthD() > 0 ? cur->ItemHeightD() / cur->ItemWidthD() : 1;
        }
        SnapPointer(X, Y);
        ResizeByGrip(fResizing, X, Y, Shift.Contains(TShiftStateItem::ssAlt) || modes.KeepRatioLock);
        // Set only after the resize, because ResizeByGrip measures side, segment and turned drags
        // from the previous point.
        fPrev = TPoint{X, Y};
        if (cur->ItemIsRuler())
            SetHint(kRulerHintOp, cur->ItemRulerHint(), "");
        else
            SetHint(kResizeOp, std::to_string(cur->ItemWidth()) + " x " + std::to_string(cur->ItemHeight()),
                    "0000 x 0000");
        const int32_t curIdx = fHost.EditCurrentIndex();
        maskCache = curIdx;
        // A rider over an item without a picture of its own changes how every item paints.
        if (curIdx >= 2 && cur->StackRidesBelow() && !Item(curIdx - 1)->ItemHasPicture())
            maskCache = -1;
        fHost.EditResizeStep();
        fHost.EditNotify(curIdx, TRSLayerEvent::rslResizing);
    }
    fHost.EditStepDone(maskCache);
    return true;
}

void TRSStackEditor::MoveSelected(double dx, double dy) {
    if (dx == 0 && dy == 0)
        return;
    const TFrame f = Frame();
    bool keepInside = fHost.EditOptions().Contains(TRSLayerOption::loPreventOutOfBounds) && f.KeepsInside();
    // The selection moves as a whole or not at all: one item that would cross the frame cancels
    // the step for the rest, so their spacing is kept. Otherwise each item is stopped on its own
    // further down and the spacing may change.
    if (keepInside && KeepSelectionWhole) {
        for (int32_t i = 0; i < Count(); ++i) {
            const IRSEditItem* l = Item(i);
            if (l->StackSelected() && l != f.Item &&
                (l->ItemLeftD() + dx < f.Left || l->ItemTopD() + dy < f.Top ||
                 l->ItemLeftD() + dx + l->ItemWidth() > f.Right ||
                 l->ItemTopD() + dy + l->ItemHeight() > f.Bottom))
                return;
        }
        keepInside = false; // every item stays inside as it is
    }
    for (int32_t i = 0; i < Count(); ++i) {
        IRSEditItem* l = Item(i);
        if (!l->StackSelected() || l->ItemLocked())
            continue;
        int32_t x = SnapPos(l->ItemLeftD() + dx);
        int32_t y = SnapPos(l->ItemTopD() + dy);
        int32_t w = l->ItemWidth(), h = l->ItemHeight();
        // With a frame ending at 500, an item 120 wide moved right to 400 stops at 380. The sums
        // are widened to 64 bits so that a far position cannot overflow the test.
        if (keepInside && l != f.Item) {
            // Only the side the item moves towards stops it: an item already partly outside
            // is not pulled in by moving away from that side.
            if (dx < 0 && x < f.Left)
                x = static_cast<int32_t>(f.Left);
            else if (dx > 0 && int64_t{x} + w > f.Right)
                x = static_cast<int32_t>(f.Right - w);
            if (dy < 0 && y < f.Top)
                y = static_cast<int32_t>(f.Top);
            else if (dy > 0 && int64_t{y} + h > f.Bottom)
                y = static_cast<int32_t>(f.Bottom - h);
        }
        // The host is told of the new bounds before the item gets them, so during this call the
        // item still has its old ones.
        fHost.EditMoveSize(i, TRSLayerEvent::rslMoving, x, y, w, h);
        l->ItemSetBounds(x, y, w, h);
    }
}

// Items turn by the difference between the wanted and the current item's displayed rotation, so a
// selection keeps its relative angles: from 10 to 25, every unlocked one turns by 15.
void TRSStackEditor::RotateTo(double v, bool Snap) {
    IRSEditItem* cur = Current();
    if (!cur)
        return;
    const double c = cur->ItemUIRotation(fRotatingAlternate);
    if (Snap) {
        if (std::abs(v - c) < 2)
            v = SnapToGrid(0, 0, v, RotateStep);
        else
            v = SnapToGrid(static_cast<int32_t>(Round(v - c)), 0, v, RotateStep);
    }
    // The remainder keeps its sign: 370 becomes 10, while -30 stays -30. The hint is shown even if
    // the angle did not change, but the undo entry is taken only after that test.
    v = std::fmod(v, 360.0);
    const auto& s = *GetGlobalSettings();
    SetHint(kRotateOp, FormatFloatDecimals(s.MeasureDecimalPlaces(), true, v) + "\u00B0", "0000\u00B0");
    if (v == c)
        return;
    DragUndo(TMsgLanguageWords::RSMsg_RotateLayers, TRSUndoSource::rsuFullLayer, kRotateOp);
    for (int32_t i = 0; i < Count(); ++i) {
        IRSEditItem* l = Item(i);
        if ((l->StackSelected() || i == fRotating) && !l->ItemLocked())
            l->ItemChangeUIRotation(v - c, fRotatingAlternate);
    }
}

void TRSStackEditor::ResizeSelectedBy(TRSGrip G, int32_t dx, int32_t dy, bool KeepRatio) {
    for (int32_t i = 0; i < Count(); ++i) {
        IRSEditItem* l = Item(i);
        if (!l->StackSelected())
            continue;
        // Each item starts from its own copy of the step, so whatever the host makes of it for one
        // item does not carry over to the next.
        int32_t ix = dx, iy = dy;
        fHost.EditGripStep(i, G, ix, iy);
        l->ItemMoveGrip(G, ix, iy, KeepRatio);
    }
}

void TRSStackEditor::MovePointSelectedBy(int32_t Point, int32_t dx, int32_t dy) {
    for (int32_t i = 0; i < Count(); ++i) {
        IRSEditItem* l = Item(i);
        if (!l->StackSelected())
            continue;
        int32_t ix = dx, iy = dy;
        fHost.EditGripStep(i, TRSGrip::rsNone, ix, iy);
        l->ItemMovePointGrip(Point, ix, iy);
    }
}

// Works in three stages: it decides whether the ratio is kept, turns the pointer's movement into
// one divisor per axis for the current item, and applies these divisors to every selected,
// unlocked item.
void TRSStackEditor::ResizeByGrip(TRSGrip G, int32_t X, int32_t Y, bool Constrain) {
    using enum TRSGrip;
    IRSEditItem* cur = Current();
    if (!cur || !SizeGrip(G))
        return;
    const double angle = cur->ItemRotation();
    const bool turned = cur->ItemDrawnTurned();
    const bool corner = CornerGrip(G);
    const bool line = cur->ItemResizesAsSegment();
    bool keep = false;
    // A locked aspect holds on corner grips whatever the editor's setting says. On side grips the
    // setting decides, and a segment never keeps a ratio.
    if (corner && cur->ItemAspectLocked()) {
        keep = true;
    } else {
        switch (ResizeAspectRatio) {
        case TRSLayersResizeAspectRatio::rsarDisabled:
            break;
        case TRSLayersResizeAspectRatio::rsarALTKey:
            keep = Constrain;
            break;
        case TRSLayersResizeAspectRatio::rsarAlways:
            keep = true;
            break;
        case TRSLayersResizeAspectRatio::rsarAlwaysOnCornerGrip:
            keep = Constrain || corner;
            break;
        case TRSLayersResizeAspectRatio::rsarLayerDefaultOnCornerGrip:
            keep = Constrain || (corner && cur->ItemPreferredAspect() != 0);
            break;
        }
    }
    if (line)
        keep = false;

    const TRect& B = fResizeBox;
    const double ratio = fResizeRatio;
    // With a press box from 0, 0 to 200, 100 and a ratio of 0.5, dragging rsBottomRight to X 240
    // puts Y at 120. Turned items are left out, as the box does not follow their axes; they get
    // averaged divisors further down.
    if (keep && !turned && ratio > 0) {
        // The pointer moved onto the kept ratio relative to the press box.
        switch (G) {
        case rsTopLeft:
        case rsBottomRight:
        case rsRightSide:
            Y = B.Top + Trunc((X - B.Left) * ratio);
            break;
        case rsTopRight:
            Y = B.Top + Trunc((B.Right - X) * ratio);
            break;
        case rsBottomLeft:
        case rsLeftSide:
            Y = B.Bottom + Trunc((B.Left - X) * ratio);
            break;
        case rsTopSide:
        case rsBottomSide:
            X = B.Left + Trunc((Y - B.Top) / ratio);
            break;
        default:
            break;
        }
    }
    const double zoom = fHost.EditZoom();
    double bx = fHost.EditXScr2Bmp(X), by = fHost.EditYScr2Bmp(Y);
    double pbx = fHost.EditXScr2Bmp(fPrev.X), pby = fHost.EditYScr2Bmp(fPrev.Y);
    // An item that does not scale with the view has its size in screen pixels: at 200 percent a
    // width of 80 covers 40 stack pixels. W and H are therefore in stack pixels, like the pointer.
    const double zoomFactor = cur->ItemScaled() ? 1.0 : 100.0 / zoom;
    const double W = cur->ItemWidthD() * zoomFactor, H = cur->ItemHeightD() * zoomFactor;
    const double minW = cur->ItemMinWidth(), minH = cur->ItemMinHeight();
    const bool incremental = line || turned;
    if (turned) {
        // Both points turned back about the box centre by the item's rotation.
        const double cx = cur->ItemLeftD() + W / 2, cy = cur->ItemTopD() + H / 2;
        const double r = DegToRad(angle);
        // At 90 degrees an offset of (10, 0) from the centre becomes (0, 10). Turning both the
        // present and the previous point puts their difference along the item's own axes.
        auto back = [&](double& px, double& py) {
            const double ox = px - cx, oy = py - cy;
            px = cx + ox * std::cos(r) - oy * std::sin(r);
            py = cy + ox * std::sin(r) + oy * std::cos(r);
        };
        back(bx, by);
        back(pbx, pby);
    }
    // Gives the old size divided by the new one, so a value above 1 shrinks: 100 to 80 gives 1.25.
    // A zero or non-finite size gives 1, which leaves the axis unchanged.
    auto factor = [](double Size, double NewSize, double Min) {
        const double n = std::max(NewSize, Min);
        return Size > 0 && n > 0 && std::isfinite(n) ? Size / n : 1.0;
    };
    const bool leftGrip = G == rsTopLeft || G == rsBottomLeft || G == rsLeftSide;
    const bool rightGrip = G == rsTopRight || G == rsBottomRight || G == rsRightSide;
    const bool topGrip = G == rsTopLeft || G == rsTopRight || G == rsTopSide;
    const bool bottomGrip = G == rsBottomLeft || G == rsBottomRight || G == rsBottomSide;
    double sx = 1, sy = 1;
    // A corner of an upright item is measured from a fixed place, so the edge meets the pointer:
    // left edge 50, W 100 and pointer at 40 give a width of 110. Side grips, segments and turned
    // items add the movement since the previous step instead.
    if (leftGrip)
        sx = corner && !incremental ? factor(W, W + cur->ItemLeftD() - bx, minW)
                                    : factor(W, W - (bx - pbx), minW);
    else if (rightGrip)
        sx = corner && !incremental ? factor(W, bx - fHost.EditXScr2Bmp(B.Left), minW)
                                    : factor(W, W - (pbx - bx), minW);
    if (topGrip)
        sy = corner && !incremental ? factor(H, H + cur->ItemTopD() - by, minH)
                                    : factor(H, H - (by - pby), minH);
    else if (bottomGrip)
        sy = corner && !incremental ? factor(H, by - fHost.EditYScr2Bmp(B.Top), minH)
                                    : factor(H, H - (pby - by), minH);
    // An upright corner needs nothing here, because the pointer was already put on the ratio. A
    // turned item takes the mean of both divisors: 1.25 and 1 give 1.125 on each axis.
    if (keep) {
        if (turned) {
            sx = sy = (sx + sy) / 2;
        } else if (!corner) {
            // A side grip drags one axis: the other follows it.
            if (leftGrip || rightGrip)
                sy = sx;
            else
                sx = sy;
        }
    }
    // The current item never goes below its minimum size.
    sx = std::min(sx, W / std::max(minW, 1.0));
    // Dividing by at most this value keeps the size at or above the minimum: a height of 100 with
    // a minimum of 20 allows a divisor of 5. The limit comes from the current item alone; the
    // others only stop at 1.
    sy = std::min(sy, H / std::max(minH, 1.0));
    if (W < minW)
        sx = std::min(sx, 1.0);
    if (H < minH)
        sy = std::min(sy, 1.0);

    const TFrame frame = Frame();
    const bool keepInside =
        fHost.EditOptions().Contains(TRSLayerOption::loPreventOutOfBounds) && frame.KeepsInside();
    const IRSEditItem* l0 = frame.Item;
    const double l0x = static_cast<double>(frame.Left), l0y = static_cast<double>(frame.Top),
                 l0r = static_cast<double>(frame.Right), l0b = static_cast<double>(frame.Bottom);
    for (int32_t i = 0; i < Count(); ++i) {
        IRSEditItem* l = Item(i);
        if (!l->StackSelected() || l->ItemLocked())
            continue;
        const double f = l->ItemScaled() ? 1.0 : 100.0 / zoom; // client-sized items keep client edges
        const double w = l->ItemWidthD(), h = l->ItemHeightD();
        // The divisors scale each item in proportion to its own size: at 1.25 an item 60 wide
        // becomes 48 while one of 100 becomes 80.
        double nw = std::max(w / sx, 1.0), nh = std::max(h / sy, 1.0);
        double x = l->ItemLeftD(), y = l->ItemTopD();
        bool moveLeft, moveTop;
        MovingEdges(G, l->ItemRotation(), moveLeft, moveTop);
        // A kept ratio drags both axes even from a side grip. Otherwise ResizeAxis restores the
        // old size on the axis the grip does not touch.
        const bool horz = leftGrip || rightGrip || (keep && (topGrip || bottomGrip));
        const bool vert = topGrip || bottomGrip || (keep && (leftGrip || rightGrip));
        ResizeAxis(horz, moveLeft, keepInside && l != l0, f, w, l0x, l0r, x, nw);
        ResizeAxis(vert, moveTop, keepInside && l != l0, f, h, l0y, l0b, y, nh);
        int32_t ix = RoundToInt32(x), iy = RoundToInt32(y), iw = RoundToInt32(nw), ih = RoundToInt32(nh);
        fHost.EditMoveSize(i, TRSLayerEvent::rslResizing, ix, iy, iw, ih);
        l->ItemSetBounds(ix, iy, iw, ih);
        // A free resize sets the new ratio as it goes, so pressing Alt in the middle of a drag
        // keeps the shape the item has at that moment, not the one from the press.
        if (!keep) {
            l->ItemRecordAspect();
            if (l == cur && l->ItemWidthD() > 0)
                fResizeRatio = l->ItemHeightD() / l->ItemWidthD();
        }
    }
}

// ---------------------------------------------------------------------------------------
// The release

void TRSStackEditor::Release(TMouseButton Button, const TShiftState& Shift, int32_t X, int32_t Y) {
    if (Button != TMouseButton::mbLeft && Button != TMouseButton::mbRight)
        return;
    if (X != fPress.X || Y != fPress.Y)
        fPointerMoved = true;
    // The drag is copied and cleared before the host is called, so a handler already finds it
    // finished. The branches below do the same with their own state.
    if (fGripDrag.Found()) {
        const TRSGripHit h = fGripDrag;
        fGripDrag = {};
        fUndoTaken = false;
        if (fPointerMoved && h.Index < Count())
            fHost.EditNotify(h.Index, h.Move ? TRSLayerEvent::rslMoved : TRSLayerEvent::rslResized);
        fHost.EditDragDone(h.Move ? TRSStackDrag::Move : TRSStackDrag::Resize);
        return;
    }
    if (fMoving >= 0) {
        const int32_t idx = fMoving;
        fMoving = -1;
        fHost.EditRestoreCursor();
        // A move is reported only if a step really shifted it, while rotating and resizing go by
        // whether the pointer left the press point. The index is checked again, as the stack may
        // have shrunk during the drag.
        if (fMoved && idx < Count())
            fHost.EditNotify(idx, TRSLayerEvent::rslMoved);
        fHost.EditDragDone(TRSStackDrag::Move);
    } else if (fRotating >= 0) {
        const int32_t idx = fRotating;
        fRotating = -1;
        if (fPointerMoved && idx < Count())
            fHost.EditNotify(idx, TRSLayerEvent::rslRotated);
        fHost.EditDragDone(TRSStackDrag::Rotate);
    } else if (fMovingCentre >= 0) {
        fMovingCentre = -1;
    } else if (fResizing != TRSGrip::rsNone) {
        fResizing = TRSGrip::rsNone;
        if (fPointerMoved)
            fHost.EditNotify(fHost.EditCurrentIndex(), TRSLayerEvent::rslResized);
        fHost.EditDragDone(TRSStackDrag::Resize);
    }
    // In rotate mode a left click without movement selects the item under it, since the press may
    // have left that undone. Clicking the current item without shift changes nothing.
    if (fHost.EditModes().Rotate && !fPointerMoved && Button == TMouseButton::mbLeft) {
        int32_t hit = fHost.EditFindItemAt(X, Y);
        if (hit >= 0 && !(hit == fHost.EditCurrentIndex() && !DragShift(Shift)))
            fHost.EditSelect(hit, DragShift(Shift));
    }
    fUndoTaken = false;
}

} // namespace rs
