#pragma once
// The stack editor: what a person does to the items of a stack with the pointer. It finds the
// grips of an item's box (eight size grips, the rotation centre and the rotation handle),
// tells which grip or item lies under a point, runs one drag between a press and its release
// (move, resize by a grip, rotate, move the rotation centre), snaps positions to the stack's
// grid and keeps the hints of the running drag.
//
// It works over the items' own interface (IRSEditItem, which layers implement and other item
// kinds may) and asks its holder (IRSStackEditorHost: the image view today, a vector-object
// view later) for everything else: the items by index, the conversion between client and
// stack coordinates, selection, undo entries, events, cursors and repainting. It owns the
// drag's state and the editing settings (grip style, rotation step, snap distance, when a
// resize keeps the ratio); it paints nothing.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "graphics_types.h"
#include "rsedititem.h"
#include "rslayerowner.h"
#include "rsmsgwords.h"
#include "rsstackedittypes.h"
#include "rsundostore.h"
#include "uitypes.h"

namespace rs {

// The kinds of drag the editor runs.
enum class TRSStackDrag : uint8_t { None, Move, Resize, Rotate, RotationCentre };

// What the holder's interaction modes and held keys allow the editor, read at each event.
struct TRSStackEditModes {
    bool Move = false, Resize = false, Rotate = false, EditPoints = false;
    // The right button selects the item under it (and starts no drag).
    bool RightButtonSelects = false;
    // A move drag may scroll the window at its edges.
    bool CanScroll = false;
    // Keys locked down: Shift adds to the selection, Shift snaps a rotation, Alt keeps the ratio.
    bool AddToSelectionLock = false, RotateSnapLock = false, KeepRatioLock = false;
};

// What lies under the pointer among the selected items (TRSStackEditor::GripUnder): the item
// at Index, and one of its size grips (Grip), one of its point grips (Point, from 0), or the
// item itself where a press moves it (Move). The ends of an item resized as a segment are
// point grips that stand for the size grips of its grip box's corners: point 0 for rsTopLeft,
// point 1 for rsBottomRight (both Point and Grip are set).
struct TRSGripHit {
    int32_t Index = -1;
    TRSGrip Grip = TRSGrip::rsNone;
    int32_t Point = -1;
    bool Move = false;
    bool Found() const { return Index >= 0; }
};

// How grips are told under the pointer (GripAt and GripUnder).
struct TRSGripRules {
    // A grip square holds the points of its left and top edges but not those of its right and
    // bottom ones (off: all four edges).
    bool HalfOpen = false;
    // The size grips at the grip box's (Left, Top) and (Right, Bottom) yield to any other size
    // grip under the point (off: the first in grip order wins).
    bool DiagonalYields = false;
};

// What the stack editor asks of the view that holds it.
class IRSStackEditorHost {
  public:
    virtual ~IRSStackEditorHost() = default;
    // The items bottom first and the current one (-1: none).
    virtual int32_t EditItemCount() const = 0;
    virtual IRSEditItem* EditItem(int32_t Index) = 0;
    virtual int32_t EditCurrentIndex() const = 0;
    // Client to stack coordinates and back, and the zoom in percent.
    virtual int32_t EditXScr2Bmp(int32_t X) = 0;
    virtual int32_t EditYScr2Bmp(int32_t Y) = 0;
    virtual int32_t EditXBmp2Scr(int32_t X) = 0;
    virtual int32_t EditYBmp2Scr(int32_t Y) = 0;
    virtual double EditZoom() const = 0;
    // The vertical zoom, where it may differ.
    virtual double EditZoomY() const { return EditZoom(); }
    virtual TRSLayerOptions EditOptions() const = 0;
    // The frame the items lie in (kept inside with loPreventOutOfBounds; the snapping grid's
    // origin lies at its border): the index of the item that is the frame, the bottom one by
    // default (the image view's layer 0). -1: the frame is no item, and EditFrameBox gives it
    // in stack pixels (the image under a vector view's objects), right and bottom excluded.
    virtual int32_t EditFrameItem() const { return 0; }
    virtual TRect EditFrameBox() { return {0, 0, 0, 0}; }
    virtual TRSStackEditModes EditModes() const = 0;
    // The topmost selectable item under a client point (-1: none).
    virtual int32_t EditFindItemAt(int32_t X, int32_t Y) = 0;
    // The selected items in the order GripUnder looks at their grips (bottom first by default).
    virtual std::vector<int32_t> EditGripOrder();
    // Whether the grips of the item at Index may be taken at a client point (a view whose
    // items lie on layers of their own takes only those of the layer under the point).
    virtual bool EditGripsAt(int32_t Index, int32_t X, int32_t Y) {
        (void)Index, (void)X, (void)Y;
        return true;
    }
    // Whether a press at a client point takes the item at Index whole to move it (by default
    // when the visible item lies under the point).
    virtual bool EditMovesItemAt(int32_t Index, int32_t X, int32_t Y);
    // Selects Index (Add: toggles it in a multi-selection); Index becomes the item acted on.
    virtual void EditSelect(int32_t& Index, bool Add) = 0;
    virtual void EditDeselectAll() = 0;
    // Makes Index current (DeselectOthers: alone in the selection), as a person's action.
    virtual void EditSetCurrent(int32_t Index, bool DeselectOthers) = 0;
    // Bakes the rotations of every item in (before a resize of a turned item).
    virtual void EditFixRotations() = 0;
    // A copy of the item at Index inserted above it; its index.
    virtual int32_t EditCopyAbove(int32_t Index) = 0;
    // The undo entry of a drag (once per drag), as the holder records a person's edits.
    virtual void EditSaveUndo(TMsgLanguageWords Caption, TRSUndoSource Source, int32_t Operation) = 0;
    virtual void EditNotify(int32_t Index, TRSLayerEvent Event) = 0;
    // May change every new place and size of a drag before it applies.
    virtual void EditMoveSize(int32_t Index, TRSLayerEvent Event, int32_t& X, int32_t& Y, int32_t& W,
                              int32_t& H) = 0;
    // May change the offsets of a grip step (ResizeSelectedBy, MovePointSelectedBy: Grip
    // rsNone) before the item at Index takes it.
    virtual void EditGripStep(int32_t Index, TRSGrip Grip, int32_t& dx, int32_t& dy) {
        (void)Index, (void)Grip, (void)dx, (void)dy;
    }
    // May put the pointer of a step of a drag by GripUnder elsewhere (a constraint held).
    virtual void EditSnapGrip(const TRSGripHit& Hit, const TShiftState& Shift, int32_t& X, int32_t& Y) {
        (void)Hit, (void)Shift, (void)X, (void)Y;
    }
    // The hint of the running drag at the pointer.
    virtual void EditShowHint(int32_t Operation, const std::string& Text, const std::string& MinText) = 0;
    // The moving cursor while a move runs; the cursor before it.
    virtual void EditMovingCursor() = 0;
    virtual void EditRestoreCursor() = 0;
    virtual void EditAutoScroll() = 0;
    // A drag began or stepped: the holder's settling countdown of fast drawing.
    virtual void EditSettle() = 0;
    // A resize step is about to change the current item (the holder drops what it cannot keep).
    virtual void EditResizeStep() = 0;
    // A drag step changed the items: repaint, dropping the cached mask of MaskCacheItem only
    // (-1: every one).
    virtual void EditStepDone(int32_t MaskCacheItem) = 0;
    // A drag ended: repaint, after the items' rectangle was refreshed (RefreshRect).
    virtual void EditDragDone(TRSStackDrag Drag) = 0;
    // The Alt key switched the rotation value shown.
    virtual void EditRepaint() = 0;
};

// The square of half-width S about C (saturating: a grip size is the application's to set).
TRect StackGripSquare(const TPoint& C, int64_t S);
// Midpoints are halved sums rounded toward zero.
TPoint StackGripMidpoint(const TPoint& A, const TPoint& B);
// The rotation handle's rectangle when there is none.
bool StackGripRectEmpty(const TRect& R);

class TRSStackEditor {
  public:
    // The hint operations of the drags: 119 move, 120 resize, 121 rotate, 800 a ruler's hint.
    static constexpr int32_t kMoveOp = 119;
    static constexpr int32_t kResizeOp = 120;
    static constexpr int32_t kRotateOp = 121;
    static constexpr int32_t kRulerHintOp = 800;

    explicit TRSStackEditor(IRSStackEditorHost& Host) : fHost(Host) {}

    // ---- settings ----
    TRSGripStyle GripStyle;
    int32_t RotateStep = 45;
    // The snapping grid's step (loSnapToPos; a step of 5 or less does not snap).
    int32_t SnapDistance = 10;
    TRSLayersResizeAspectRatio ResizeAspectRatio = TRSLayersResizeAspectRatio::rsarALTKey;
    TRSGripRules GripRules;
    // Drags by GripUnder, for a holder whose items move their own corners and points: a press
    // takes what GripUnder finds (the holder selects before it), and each step moves by the
    // pointer's offset from the press in stack pixels, truncated at the zoom: the selected
    // items whole (MoveSelected), the same size grip of every selected item (ResizeSelectedBy,
    // keeping the ratio with Alt or KeepRatioLock), or the same point of every selected item
    // that has it (MovePointSelectedBy).
    bool DragsByGripUnder = false;
    // A central grip (the holder draws it, a diamond): with it, GripUnder takes an item whole on
    // the grip square about the centre of its grip box (CentralGripPlace) instead of asking the
    // holder (EditMovesItemAt); an item with points of its own (not a segment's ends) is still
    // asked.
    bool CentralGrip = false;
    // Kept inside (loPreventOutOfBounds), a move keeps the selection whole: when the box of
    // every selected item, locked ones included, would not lie wholly inside the frame after
    // the move, nothing moves. Off, each item stops at the side of the frame it moves towards.
    bool KeepSelectionWhole = false;

    // ---- grips ----
    // The ten grip rectangles of an item in client coordinates, in grip order (rsTopLeft ..
    // rsRotate); an empty rotation handle has Left and Right -1.
    void GripRects(int32_t Index, std::array<TRect, 10>& Rects);
    // The grip of Index's rectangles under the point after the rules of the rotation grips;
    // Hit tells whether any of its rectangles holds the point.
    TRSGrip GripAt(int32_t Index, int32_t X, int32_t Y, bool& Hit);
    // The grip of the current item under a point.
    TRSGrip CurrentGripAt(int32_t X, int32_t Y);
    // The grip under a point of the current item or, with multi-selection, of any selected
    // unlocked item (InclPointItems: items edited by points too).
    TRSGrip GripOfAnySelected(int32_t X, int32_t Y, int32_t& Index, bool InclPointItems);
    // What lies under a client point among the selected items, looked at in the holder's
    // order (EditGripOrder), the first item with anything under the point winning. For each
    // item whose grips may be taken there (EditGripsAt): an item with point grips offers its
    // points, any other its eight size grips (GripRules); without a grip, the item is taken
    // whole where the holder says a press moves it (EditMovesItemAt). A grip of an item that
    // does not resize takes it whole, and a locked item is not taken whole.
    TRSGripHit GripUnder(int32_t X, int32_t Y);
    // The client places of an item's grips as a person sees them: its point grips, or the
    // centres of its eight size grips in grip order.
    std::vector<TPoint> GripPlaces(int32_t Index);
    // The centre of an item's grip box, rounded toward its right and bottom.
    TPoint CentralGripPlace(int32_t Index);
    // Whether a client point lies in a grip rectangle under GripRules.
    bool InGrip(int32_t X, int32_t Y, const TRect& R) const;
    // The distance from the point to the centre of the nearest size grip of Index.
    double NearestGrip(int32_t Index, int32_t X, int32_t Y, TRSGrip& Grip);
    // The point lies near a grip of the unlocked, turnable current item and not over it: a
    // press there turns the item (without the rotation grip).
    bool InRotationZone(int32_t X, int32_t Y);
    // Whether the point lies over the visible item at Index (Tolerance pixels around it).
    bool PointOverItem(int32_t X, int32_t Y, int32_t Tolerance, int32_t Index);
    // The client point an item turns about.
    static TPoint RotationCentreScr(IRSEditItem& Item);

    // ---- snapping ----
    // Pos rounded, snapped with loSnapToPos to the grid of step SnapDistance (above 5) whose
    // origin is the bottom item's border width.
    int32_t SnapPos(double Pos);
    // A client point passed through SnapPos in stack coordinates (with loSnapToPos).
    void SnapPointer(int32_t& X, int32_t& Y);

    // ---- the drag ----
    // A press with move, resize or rotate allowed: starts at most one drag (or selects the
    // item under the right button); false when no drag began. With nothing under the point,
    // multi-selection and drag selection a rubber band of items begins (RubberBand).
    bool Press(TMouseButton Button, const TShiftState& Shift, int32_t X, int32_t Y);
    // A captured move: one step of the drag in progress; true when a drag took it.
    bool Step(const TShiftState& Shift, int32_t X, int32_t Y);
    // The release: ends the drag in progress and, with rotation allowed, selects the item
    // under a click that did not move.
    void Release(TMouseButton Button, const TShiftState& Shift, int32_t X, int32_t Y);
    bool DragActive() const {
        return fMoving >= 0 || fRotating >= 0 || fMovingCentre >= 0 || fResizing != TRSGrip::rsNone ||
               fGripDrag.Found();
    }
    // What the running drag by GripUnder took at its press (nothing found: none runs).
    const TRSGripHit& GripDrag() const { return fGripDrag; }
    // Ends any drag without a word to the holder (the holder dropped what the pointer did).
    void CancelDrag();
    // The window scrolled by (dx, dy) during a drag: its press point moves with the image.
    void OffsetPress(int32_t dx, int32_t dy);
    // The item the running drag moves, turns or resizes (-1: none).
    int32_t DraggedItem() const;
    int32_t MovingItem() const { return fMoving; }
    void SetMovingItem(int32_t Index) { fMoving = Index; }
    int32_t RotatingItem() const { return fRotating; }
    TRSGrip Resizing() const { return fResizing; }
    // The moving drag changed a position.
    bool Moved() const { return fMoved; }
    void ClearMoved() { fMoved = false; }
    bool RubberBand() const { return fRubberBand; }
    void EndRubberBand() { fRubberBand = false; }
    // While Alt is held with rotation: the alternate rotation value is shown and dragged.
    bool RotatingAlternate() const { return fRotatingAlternate; }
    // The Alt key itself, with rotation allowed, two or more items and no rotation running,
    // switches the rotation value shown and dragged.
    void AltKey(TVirtualKey Key, const TShiftState& Shift);

    // The last hint of a drag: its operation, text and minimum text.
    int32_t HintOp() const { return fHintOp; }
    const std::string& HintText() const { return fHintText; }
    const std::string& HintMinText() const { return fHintMinText; }

    // ---- the steps, for code that moves items as a drag does ----
    // Moves the selected unlocked items by (dx, dy) stack pixels.
    void MoveSelected(double dx, double dy);
    // Rotates the selected unlocked items and the rotating one to v (snapping with Snap).
    void RotateTo(double v, bool Snap);
    // Resizes the selected unlocked items by grip G to the client point (X, Y).
    void ResizeByGrip(TRSGrip G, int32_t X, int32_t Y, bool Constrain);
    // Moves grip G of every selected item that moves its own grips (IRSEditItem::ItemMoveGrip)
    // by (dx, dy) stack pixels, each step offered to the holder first (EditGripStep).
    void ResizeSelectedBy(TRSGrip G, int32_t dx, int32_t dy, bool KeepRatio);
    // Moves point grip Point of every selected item that has it (IRSEditItem::ItemMovePointGrip)
    // by (dx, dy) stack pixels, each step offered to the holder first (EditGripStep).
    void MovePointSelectedBy(int32_t Point, int32_t dx, int32_t dy);

  private:
    IRSEditItem* Item(int32_t Index) { return fHost.EditItem(Index); }
    int32_t Count() const { return fHost.EditItemCount(); }
    IRSEditItem* Current() { return fHost.EditItem(fHost.EditCurrentIndex()); }
    // The frame of the items (EditFrameItem): its box in stack pixels, right and bottom
    // excluded, and the item that is it (nullptr when it is none, or when that item is missing,
    // and then Found is false).
    struct TFrame {
        int64_t Left = 0, Top = 0, Right = 0, Bottom = 0;
        const IRSEditItem* Item = nullptr;
        bool Found = false;
        bool KeepsInside() const { return Found && (Right - Left > 1 || Bottom - Top > 1); }
    };
    TFrame Frame();
    void SetHint(int32_t Op, const std::string& Text, const std::string& MinText);
    // The undo entry of the running drag, once.
    void DragUndo(TMsgLanguageWords Word, TRSUndoSource Source, int32_t Op);
    // The press and the steps of a drag by GripUnder.
    bool PressGripUnder(int32_t X, int32_t Y);
    bool StepGripUnder(const TShiftState& Shift, int32_t X, int32_t Y);

    IRSStackEditorHost& fHost;
    int32_t fMoving = -1, fRotating = -1, fMovingCentre = -1;
    TRSGrip fResizing = TRSGrip::rsNone;
    double fRotatingOffset = 0;
    TPoint fRotatingCentre{0, 0};
    bool fRotatingAlternate = false;
    bool fUndoTaken = false, fCopied = false, fMoved = false, fPointerMoved = false, fRubberBand = false;
    TRect fResizeBox{0, 0, 0, 0};
    double fResizeRatio = 1;
    TPoint fPress{0, 0}, fPrev{0, 0};
    TRSGripHit fGripDrag;   // the drag by GripUnder
    TPoint fGripStep{0, 0}; // its offset applied so far, stack pixels
    int32_t fHintOp = 0;
    std::string fHintText, fHintMinText;
};

} // namespace rs
