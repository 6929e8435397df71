#pragma once
// The item interface of the stack editor (rsstackeditor.h): what it moves, resizes and turns.
// Layers implement it; so may any other kind of item a stack holds.
#include <array>
#include <cstdint>
#include <string>

#include "graphics_types.h"
#include "rsitemstack.h"
#include "rsstackedittypes.h"

namespace rs {

// What the stack editor asks of an item beyond its place in the stack. Positions and sizes
// are in the stack's coordinates (the view's bitmap pixels); client coordinates are the
// window's.
class IRSEditItem : public IRSStackItem {
  public:
    // Place and size, exact and as the item reads them in whole pixels.
    virtual double ItemLeftD() const = 0;
    virtual double ItemTopD() const = 0;
    virtual double ItemWidthD() const = 0;
    virtual double ItemHeightD() const = 0;
    virtual int32_t ItemLeft() const = 0;
    virtual int32_t ItemTop() const = 0;
    virtual int32_t ItemWidth() const = 0;
    virtual int32_t ItemHeight() const = 0;
    virtual void ItemSetBounds(int32_t X, int32_t Y, int32_t W, int32_t H) = 0;
    virtual void ItemSetBoundsD(double X, double Y, double W, double H) = 0;
    // The smallest size and the ratio rules of a resize.
    virtual int32_t ItemMinWidth() const = 0;
    virtual int32_t ItemMinHeight() const = 0;
    virtual bool ItemAspectLocked() const = 0;
    virtual double ItemPreferredAspect() = 0;
    // After a free resize: the item takes its new ratio as its own.
    virtual void ItemRecordAspect() = 0;
    // Resized as a segment between two points: no kept ratio, stepwise.
    virtual bool ItemResizesAsSegment() const = 0;
    // Whether the item's size is in stack pixels (else in client pixels at any zoom).
    virtual bool ItemScaled() const = 0;

    virtual bool ItemLocked() const = 0;
    virtual bool ItemVisible() const = 0;
    // Its handles are edited point by point (no size grips while points are edited).
    virtual bool ItemEditsPoints() = 0;

    // Rotation: whether the item turns, its turn, the value shown and dragged (Alternate: the
    // item's second rotation value) and what a turn changes; the centre it turns about as a
    // fraction of its unturned size, and whether a drag may move that centre.
    virtual bool ItemRotatable() = 0;
    virtual double ItemRotation() const = 0;
    virtual double ItemUIRotation(bool Alternate) = 0;
    virtual void ItemChangeUIRotation(double Change, bool Alternate) = 0;
    virtual void ItemKeepUnrotatedSize() = 0;
    virtual bool ItemCentreMovable() = 0;
    virtual double ItemCentreX() const = 0;
    virtual double ItemCentreY() const = 0;
    virtual void ItemSetCentre(double X, double Y) = 0;
    virtual int32_t ItemOriginalWidth() const = 0;
    virtual int32_t ItemOriginalHeight() const = 0;
    // Drawn turned (its box is then its four turned corners, Corners).
    virtual bool ItemDrawnTurned() = 0;
    virtual bool ItemTurnedCorners(std::array<TPoint, 4>& Corners) = 0;

    // In client coordinates: the box as last placed, whether a point lies over the item
    // (Tolerance pixels around it), and the item's own conversions to and from its pixels.
    virtual TRect ItemClientBox() = 0;
    // The box the size grips sit on: its (Left, Top) carries rsTopLeft, its (Right, Bottom)
    // rsBottomRight. The client box by default; an item whose grips move its own corners may
    // give them unordered, so that each grip stays with the corner it moves.
    virtual TRect ItemGripBox() { return ItemClientBox(); }
    virtual bool ItemHitAt(int32_t X, int32_t Y, int32_t Tolerance) = 0;
    // Grips at points of its own in place of the eight size grips (a segment's two ends, an
    // angle's three points): how many, and the client place of each.
    virtual int32_t ItemPointGripCount() { return 0; }
    virtual TPoint ItemPointGrip(int32_t Index) {
        (void)Index;
        return TPoint{0, 0};
    }
    // Whether its grips resize it; a grip of an item that does not resize takes the item whole.
    virtual bool ItemSizeable() const { return true; }
    // Moves its point grip Index by (dx, dy) stack pixels; false when it has no such point or
    // does not move it.
    virtual bool ItemMovePointGrip(int32_t Index, int32_t dx, int32_t dy) {
        (void)Index, (void)dx, (void)dy;
        return false;
    }
    // A drag by the pointer's offset begins (TRSStackEditor::DragsByGripUnder): the item notes
    // what the drag keeps (its ratio at the press).
    virtual void ItemNoteGripPress() {}
    virtual int32_t ItemXScr2Bmp(int32_t X) = 0;
    virtual int32_t ItemYScr2Bmp(int32_t Y) = 0;
    virtual int32_t ItemXBmp2Scr(int32_t X) = 0;
    virtual int32_t ItemYBmp2Scr(int32_t Y) = 0;

    // A measuring item shows its own hint while it is dragged.
    virtual bool ItemIsRuler() const { return false; }
    virtual std::string ItemRulerHint() { return {}; }
    // The bottom item's border is the origin of the snapping grid.
    virtual int32_t ItemBorderWidth() const { return 0; }
    // Holds a picture of its own (a rider over an item without one repaints everything).
    virtual bool ItemHasPicture() const { return false; }
    // Moves the corner or side under grip G by (dx, dy) stack pixels as the item's own grips
    // do (KeepRatio: the item's ratio at the press is kept); false for an item resized by its
    // box only, which then stays as it is.
    virtual bool ItemMoveGrip(TRSGrip G, int32_t dx, int32_t dy, bool KeepRatio) {
        (void)G, (void)dx, (void)dy, (void)KeepRatio;
        return false;
    }
};

} // namespace rs
