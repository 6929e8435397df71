#pragma once
// The vector objects drawn over a view's image and the store that keeps them: the records,
// the handle rules, the drawing order, the new-object template, selection and groups, the
// shared picture table, polyline and angle points, and the per-object accessors. The store
// has no window: what it asks of its view (repaint, change notice, selection event, undo)
// goes through IRSVectHost, so it is tested on its own.
#include "graphics_types.h"
#include "rsdefs.h"
#include "rsedititem.h"
#include "rsitemstack.h"
#include "rsstreamrecords.h"
#include "rsutils_sys.h"
#include "rsvectcharinfo.h"
#include "rsvectextended.h"
#include "tset.h"
#include "uitypes.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace rs {

// An Integer coordinate from a 64-bit sum or difference, saturated (stored coordinates may
// lie anywhere in the Integer range).
inline int32_t SatInt32(int64_t v) {
    return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : v));
}

class TBitmap;
class TRSBitmap;

// Ordinals are stored in files: never reorder.
enum class TRSVObjectKind : uint8_t {
    rskNONE = 0,
    rskLINE = 1,
    rskBOX = 2,
    rskELLIPSE = 3,
    rskARC = 4,
    rskBITMAP = 5,
    rskTEXT = 6,
    rskRULER = 7,
    rskPOLYLINE = 8,
    rskANGLE = 9,
    rskMEMO = 10,
    rskLINELABEL = 11,
    rskEXTENDED = 12,
};
constexpr int TRSVObjectKindCount = 13;
static_assert(static_cast<int>(TRSVObjectKind::rskEXTENDED) + 1 == TRSVObjectKindCount);

enum class TRSVStyleItem : uint8_t {
    rsvsSelectable = 0,
    rsvsMoveable = 1,
    rsvsSizeable = 2,
    rsvsVisible = 3,
    rsvsHideGrips = 4,
};
using TRSVStyle = TSet<TRSVStyleItem, 8>;

enum class TRSVArrowShape : uint8_t { rssNone = 0, rssInArrow = 1, rssOutArrow = 2 };
enum class TRSVRulerType : uint8_t {
    rsrtRuler = 0,
    rsrtQuoteBegin = 1,
    rsrtQuoteCenter = 2,
    rsrtQuoteEnd = 3
};
enum class TRSLabelPos : uint8_t { rslBegin = 0, rslEnd = 1 };
enum class TRSLabelBorder : uint8_t { rslNone = 0, rslRectangle = 1, rslRoundRect = 2, rslEllipse = 3 };

// Handles with a meaning of their own.
constexpr int32_t RSV_TEMPLATE = -1;    // the new-object template
constexpr int32_t RSV_LAST = -2;        // the object added last
constexpr int32_t RSV_ALL = -3;         // all objects (one-or-all calls), nothing found (searches)
constexpr int32_t RSV_NONE = -4;        // no object
constexpr int32_t RSV_ALLSELECTED = -9; // every selected object (where a call accepts it)

// The extended object of a record: copying the record clones the instance (without attaching
// it to a store; the store does that when it adds the copy).
class TRSExtendedHolder {
  public:
    TRSExtendedHolder() = default;
    TRSExtendedHolder(const TRSExtendedHolder& Other);
    TRSExtendedHolder& operator=(const TRSExtendedHolder& Other);
    TRSExtendedHolder(TRSExtendedHolder&&) noexcept = default;
    TRSExtendedHolder& operator=(TRSExtendedHolder&&) noexcept = default;
    ~TRSExtendedHolder();
    TRSExtendedObject* get() const { return fPtr.get(); }
    TRSExtendedObject* operator->() const { return fPtr.get(); }
    explicit operator bool() const { return fPtr != nullptr; }
    void reset(std::unique_ptr<TRSExtendedObject> P = nullptr);

  private:
    std::unique_ptr<TRSExtendedObject> fPtr;
};

// An optional value kept on the heap: a record pays one pointer for a block that most kinds
// leave empty (the font, the memo's formats). It reads like std::optional and copies its value
// in depth.
template <typename T> class TRSVHeapOptional {
  public:
    TRSVHeapOptional() = default;
    TRSVHeapOptional(std::nullopt_t) {}
    TRSVHeapOptional(const T& V) : fPtr(std::make_unique<T>(V)) {}
    TRSVHeapOptional(T&& V) : fPtr(std::make_unique<T>(std::move(V))) {}
    TRSVHeapOptional(const std::optional<T>& V) {
        if (V)
            fPtr = std::make_unique<T>(*V);
    }
    TRSVHeapOptional(const TRSVHeapOptional& O) {
        if (O.fPtr)
            fPtr = std::make_unique<T>(*O.fPtr);
    }
    TRSVHeapOptional(TRSVHeapOptional&&) noexcept = default;
    TRSVHeapOptional& operator=(const TRSVHeapOptional& O) {
        if (this != &O)
            Set(O.fPtr.get());
        return *this;
    }
    TRSVHeapOptional& operator=(TRSVHeapOptional&&) noexcept = default;
    TRSVHeapOptional& operator=(std::nullopt_t) {
        fPtr.reset();
        return *this;
    }
    TRSVHeapOptional& operator=(const std::optional<T>& V) {
        Set(V ? &*V : nullptr);
        return *this;
    }
    TRSVHeapOptional& operator=(const T& V) {
        Set(&V);
        return *this;
    }
    TRSVHeapOptional& operator=(T&& V) {
        if (fPtr)
            *fPtr = std::move(V);
        else
            fPtr = std::make_unique<T>(std::move(V));
        return *this;
    }

    bool has_value() const { return fPtr != nullptr; }
    explicit operator bool() const { return fPtr != nullptr; }
    T& operator*() { return *fPtr; }
    const T& operator*() const { return *fPtr; }
    T* operator->() { return fPtr.get(); }
    const T* operator->() const { return fPtr.get(); }
    T& value() {
        if (!fPtr)
            throw std::bad_optional_access();
        return *fPtr;
    }
    const T& value() const {
        if (!fPtr)
            throw std::bad_optional_access();
        return *fPtr;
    }
    template <typename U> T value_or(U&& Default) const {
        return fPtr ? *fPtr : static_cast<T>(std::forward<U>(Default));
    }
    void reset() { fPtr.reset(); }
    template <typename... A> T& emplace(A&&... Args) {
        fPtr = std::make_unique<T>(std::forward<A>(Args)...);
        return *fPtr;
    }
    operator std::optional<T>() const { return fPtr ? std::optional<T>(*fPtr) : std::nullopt; }

    friend bool operator==(const TRSVHeapOptional& A, const TRSVHeapOptional& B) {
        return A.fPtr && B.fPtr ? *A.fPtr == *B.fPtr : !A.fPtr && !B.fPtr;
    }
    friend bool operator==(const TRSVHeapOptional& A, std::nullopt_t) { return !A.fPtr; }

  private:
    std::unique_ptr<T> fPtr;

    void Set(const T* V) {
        if (!V)
            fPtr.reset();
        else if (fPtr)
            *fPtr = *V;
        else
            fPtr = std::make_unique<T>(*V);
    }
};

// One vector object. Every block it owns is a value member: copying a record copies them in
// depth, and nothing is shared between records but a picture slot (by reference count). The
// fields are laid out by alignment (no padding between them) and the blocks few kinds use
// live on the heap, so the many records of a file stay small.
struct TRSVObject {
    // ---- blocks and 8-byte fields ----
    // The caller's data: a block the record owns (UserDataLength > 0) or a pointer it does not.
    std::vector<uint8_t> UserDataBlock;
    void* UserDataPointer = nullptr;
    double a1 = 0.0;
    double a2 = 6.283185307179586;
    std::optional<std::u16string> Text; // line feeds only, never a carriage return
    TRSVHeapOptional<TLogFontW> LogFont;
    std::vector<TDPoint> CurvedPos; // CurvedLen is its size
    TRSVHeapOptional<std::vector<int32_t>> TextFormatRef;
    TRSVHeapOptional<std::vector<TRSCharInfo>> TextFormat;
    double MemoMarginLeft = 0, MemoMarginTop = 0, MemoMarginRight = 0, MemoMarginBottom = 0;
    std::string Name; // UTF-8
    TRSVStyle Style{TRSVStyleItem::rsvsSelectable, TRSVStyleItem::rsvsMoveable, TRSVStyleItem::rsvsSizeable,
                    TRSVStyleItem::rsvsVisible};
    std::vector<TPoint> PolyPoints;  // base coordinates; PolyPointsCount is its size
    std::vector<TPoint> DrawnPoints; // window pixels as last drawn
    TRSVSoftShadow softShadow = NewObjectShadow();
    TRSExtendedHolder extendedObject;

    // ---- 4-byte fields ----
    int32_t x1 = 0, y1 = 0, x2 = 63, y2 = 63;
    int32_t Transparency = 255;
    int32_t Layer = 0;
    int32_t ShapeWidth = 10;
    int32_t ShapeHeight = 20;
    TColor LabelBrushColor = 0xFFFFFF;
    TRect DrawnLabelBox{};
    TColor PenColor = 0xFFFFFF;
    int32_t PenWidth = 1;
    TColor BrushColor = 0xFFFFFF;
    int32_t BitmapIdx = -1;
    int32_t CurvedCharRot = -10;
    int32_t LineSpace = 0;
    TColor MemoBorderColor = 0xFFFFFF;
    int32_t MemoFixedHeight = 0;
    int32_t ID = 0;
    int32_t PolyBaseX1 = 0, PolyBaseY1 = 0, PolyBaseX2 = 0, PolyBaseY2 = 0;
    TPoint AnglePoints[3] = {{0, 0}, {50, 0}, {50, 50}};
    int32_t lx1 = 0, ly1 = 0, lx2 = 0, ly2 = 0;
    TRect plim{};
    int32_t pwidth = 0;
    int32_t GroupIndex = 0;

    // ---- 1-byte fields ----
    TRSVObjectKind Kind = TRSVObjectKind::rskNONE;
    bool AspectRatio = false;
    TRSRenderOperation BlendOperation = TRSRenderOperation::rslNormal;
    TRSVArrowShape BeginShape = TRSVArrowShape::rssNone;
    TRSVArrowShape EndShape = TRSVArrowShape::rssNone;
    TBrushStyle LabelBrushStyle = TBrushStyle::bsSolid;
    TRSLabelPos LabelPosition = TRSLabelPos::rslEnd;
    TRSLabelBorder LabelBorder = TRSLabelBorder::rslRectangle;
    TPenStyle PenStyle = TPenStyle::psSolid;
    TBrushStyle BrushStyle = TBrushStyle::bsClear;
    bool BoxHighlight = false;
    bool BitmapBorder = false;
    TRSFontQuality FontQuality = TRSFontQuality::rsfqAntialiased;
    TRSAlignment TextAlign = TRSAlignment::rsjLeft;
    bool TextAutoSize = false;
    bool FontLocked = true;
    bool CurvedStretch = true;
    bool TextEditable = true;
    bool MaintainTextAlignmentOnRotate = false;
    TPenStyle MemoBorderStyle = TPenStyle::psSolid;
    bool MemoHasBitmap = false;
    TBrushStyle MemoCharsBrushStyle = TBrushStyle::bsSolid;
    TRSUnits RulerUnit = TRSUnits::rsuPixels;
    TRSVRulerType RulerType = TRSVRulerType::rsrtQuoteCenter;
    bool PolyClosed = false;

    int32_t CurvedLen() const { return static_cast<int32_t>(CurvedPos.size()); }
    int32_t PolyPointsCount() const { return static_cast<int32_t>(PolyPoints.size()); }
    int32_t UserDataLength() const { return static_cast<int32_t>(UserDataBlock.size()); }
    void* UserData() { return UserDataBlock.empty() ? UserDataPointer : UserDataBlock.data(); }

    static TRSVSoftShadow NewObjectShadow() {
        TRSVSoftShadow S;
        S.SetOffsetX(0);
        S.SetOffsetY(0);
        return S;
    }
};

// The default properties a template is reset to (at creation and by AddNewObject(true)):
// the corners, arc angles, pens, brushes, arrows, label, text layout, memo, curve and group
// fields. Kind, style, font, text, picture, name, transparency, layer, points and shadow
// stay as they are.
void ResetObjDefaults(TRSVObject& O);

// Lines, rulers, polylines and line labels keep their drawing direction; the other kinds
// have their corners ordered.
bool KeepsDirection(TRSVObjectKind K);

// What the store asks of the view that owns it. Every call has a do-nothing default, so a
// test or a program without a window can hold a store alone.
class IRSVectHost {
  public:
    virtual ~IRSVectHost() = default;
    // Repaint after a change (the view's Update).
    virtual void VectUpdate() {}
    // The objects changed (added, removed, loaded): DoVectorialChanged.
    virtual void VectChanged() {}
    // The selection list changed: OnSelectObject.
    virtual void VectSelectObject() {}
    // End any mouse interaction before objects go away.
    virtual void VectCancelInteracts() {}
    // Record an object undo entry when automatic undo is on.
    virtual void VectAutoSaveUndo() {}
    // The unit the view measures in (the template's ruler unit).
    virtual TRSUnits VectMUnit() const { return TRSUnits::rsuPixels; }
    // The parent handed to extended objects the store creates by name.
    virtual TObject* VectParent() { return nullptr; }
    // Repaint the window box of one object.
    virtual void VectRepaintObject(int32_t hobj) { (void)hobj; }
    // The window point of a bitmap point of the objects drawn on layer Layer, and back (the
    // same point without a window).
    virtual TPoint VectToWindow(int32_t Layer, const TPoint& P) {
        (void)Layer;
        return P;
    }
    virtual TPoint VectToBitmap(int32_t Layer, const TPoint& P) {
        (void)Layer;
        return P;
    }
    // The window places of an object's grips at (x1, y1) and (x2, y2).
    virtual void VectGripCorners(const TRSVObject& O, TPoint& A, TPoint& B) {
        A = VectToWindow(O.Layer, {O.x1, O.y1});
        B = VectToWindow(O.Layer, {O.x2, O.y2});
    }
};

struct TRSVBitmap {
    std::unique_ptr<TRSBitmap> fBitmap;
    int32_t fRefCount = 0;
};

class TRSVObjectStore;

// A record on the store's item stack. The stack owns it in drawing order; its identity is its
// handle + 1 (handles start at 0), and it is selected while its handle is in the store's
// selection. As an edited item (IRSEditItem, rsvect_stackitem.cpp) its box is the box of its
// corners in bitmap pixels (width |x2 - x1| + 1), placed in the window through the host's
// mapping of its layer; it never turns; lines, rulers and line labels resize as segments
// (keeping their direction) and have their two ends as grips, polylines and angles are edited
// by their points (an angle's three are its grips), an object that is not moveable is locked,
// one that is not sizeable has grips that move it, and moving an angle moves its points.
class TRSVStackItem final : public IRSEditItem {
  public:
    TRSVStackItem(TRSVObjectStore& Store, int32_t Handle, TRSVObject&& Rec)
        : Record(std::move(Rec)), fStore(&Store), fHandle(Handle) {}
    TRSVObject Record;
    int32_t Handle() const { return fHandle; }

    uint64_t StackIdentity() const override { return static_cast<uint64_t>(fHandle) + 1; }
    bool StackSelected() const override;
    // The object as the clipboard block holds one (its record, then its picture for the kinds
    // with one), whatever WithContent says: a record is nothing without its picture.
    void WriteStackRecord(TStream& Stream, bool WithContent) override;
    // A record WriteStackRecord wrote in place of this one (the handle stays; the picture takes
    // a slot of its own). Raises for a record that does not read.
    void ReadStackRecord(TStream& Stream) override;

    double ItemLeftD() const override { return ItemLeft(); }
    double ItemTopD() const override { return ItemTop(); }
    double ItemWidthD() const override { return ItemWidth(); }
    double ItemHeightD() const override { return ItemHeight(); }
    int32_t ItemLeft() const override;
    int32_t ItemTop() const override;
    int32_t ItemWidth() const override;
    int32_t ItemHeight() const override;
    void ItemSetBounds(int32_t X, int32_t Y, int32_t W, int32_t H) override;
    void ItemSetBoundsD(double X, double Y, double W, double H) override;
    int32_t ItemMinWidth() const override { return 1; }
    int32_t ItemMinHeight() const override { return 1; }
    bool ItemAspectLocked() const override { return Record.AspectRatio; }
    // A picture's own ratio; 0 for the other kinds.
    double ItemPreferredAspect() override;
    void ItemRecordAspect() override {}
    bool ItemResizesAsSegment() const override;
    bool ItemScaled() const override { return true; }
    bool ItemLocked() const override;
    bool ItemVisible() const override;
    bool ItemEditsPoints() override;
    bool ItemRotatable() override { return false; }
    double ItemRotation() const override { return 0; }
    double ItemUIRotation(bool) override { return 0; }
    void ItemChangeUIRotation(double, bool) override {}
    void ItemKeepUnrotatedSize() override {}
    bool ItemCentreMovable() override { return false; }
    double ItemCentreX() const override { return 0.5; }
    double ItemCentreY() const override { return 0.5; }
    void ItemSetCentre(double, double) override {}
    int32_t ItemOriginalWidth() const override { return ItemWidth(); }
    int32_t ItemOriginalHeight() const override { return ItemHeight(); }
    bool ItemDrawnTurned() override { return false; }
    bool ItemTurnedCorners(std::array<TPoint, 4>&) override { return false; }
    TRect ItemClientBox() override;
    // Unordered: (x1, y1) to (x2, y2) as the view places their grips.
    TRect ItemGripBox() override;
    bool ItemHitAt(int32_t X, int32_t Y, int32_t Tolerance) override;
    // Lines, rulers and line labels have the grips of their two ends, (x1, y1) first; angles
    // those of their three points.
    int32_t ItemPointGripCount() override;
    TPoint ItemPointGrip(int32_t Index) override;
    bool ItemSizeable() const override { return Record.Style.Contains(TRSVStyleItem::rsvsSizeable); }
    // A sizeable angle's point moves (its corners become the box of its points).
    bool ItemMovePointGrip(int32_t Index, int32_t dx, int32_t dy) override;
    // The corners at the press (lx1 .. ly2) are the ratio a grip drag keeps.
    void ItemNoteGripPress() override {
        Record.lx1 = Record.x1, Record.ly1 = Record.y1, Record.lx2 = Record.x2, Record.ly2 = Record.y2;
    }
    int32_t ItemXScr2Bmp(int32_t X) override;
    int32_t ItemYScr2Bmp(int32_t Y) override;
    int32_t ItemXBmp2Scr(int32_t X) override;
    int32_t ItemYBmp2Scr(int32_t Y) override;
    bool ItemIsRuler() const override { return Record.Kind == TRSVObjectKind::rskRULER; }
    bool ItemHasPicture() const override;
    // A sizeable object's grips move its corners (x1, y1) and (x2, y2), or one coordinate of
    // them, by the step; corners may cross. The ratio kept is the one of the corners at the
    // press (lx1 .. ly2), as the object's own AspectRatio asks too.
    bool ItemMoveGrip(TRSGrip G, int32_t dx, int32_t dy, bool KeepRatio) override;

  private:
    TRSVObjectStore* fStore;
    int32_t fHandle;
};

class TRSVObjectStore {
  public:
    explicit TRSVObjectStore(IRSVectHost* Host = nullptr);
    ~TRSVObjectStore();
    TRSVObjectStore(const TRSVObjectStore&) = delete;
    TRSVObjectStore& operator=(const TRSVObjectStore&) = delete;

    // ---- records ----
    // The record of a handle: -1 the template, -2 the object added last, 0 .. heap count - 1
    // a heap record (dead ones too). Throws ERSException "Invalid Object Heap" when no heap
    // exists, "Invalid object index" for any other handle (-3, -4 and below included).
    TRSVObject& GetObjRecord(int32_t hobj);
    const TRSVObject& GetObjRecord(int32_t hobj) const;
    // The record or nullptr, never throwing (for the drawing and hit-test loops).
    TRSVObject* FindObjRecord(int32_t hobj);
    // Asks the host to repaint one object's window box.
    void RepaintObject(int32_t hobj) { H().VectRepaintObject(hobj); }
    TRSVObject& Template() { return fNewObj; }
    int32_t HeapCount() const { return static_cast<int32_t>(fHandles.size()); }
    // True for a heap record that has been removed (its handle is not given out again).
    bool IsDeadObject(int32_t hobj) const;

    // ---- adding and removing ----
    int32_t AddNewObject(bool bDefaultProps);
    int32_t AddNewObject(TRSVObjectKind Kind, const TRect& Rect, TColor Color, bool bDefaultProps);
    // Adds a copy of Source at the top of the drawing order (the step behind both
    // AddNewObject forms, the mouse, the readers and paste). FromTemplate: Source is the
    // template, whose user data is never carried over; from any other record it is copied.
    int32_t AddObjectFromRecord(const TRSVObject& Source, bool FromTemplate = false);
    // The same for a record no one keeps (a parsed block): its blocks are taken over rather
    // than copied.
    int32_t AddObjectFromRecord(TRSVObject&& Source);
    // The same for every record of a list no one keeps, in order (each record's blocks are
    // taken over); Records is left empty. Picture indexes are slots of this store.
    void AddObjectsFromRecords(std::deque<TRSVObject>& Records);
    void RemoveObject(int32_t hobj);
    // Removes every object; the template keeps its picture. MakeUndo false: no undo entry
    // (the loads replace the objects without one).
    void RemoveAllObjects(bool MakeUndo = true);

    // ---- drawing order ----
    int32_t ObjectsCount() const { return fOrder.Count(); }
    // The handles in drawing order, bottom first.
    std::vector<int32_t> Objects() const;
    // The item stack that holds the records in drawing order (the stack editor edits them
    // through it).
    const TRSItemStack<TRSVStackItem>& Stack() const { return fOrder; }
    // Handle at position idx of the drawing order; -4 outside it.
    int32_t GetObjFromIndex(int32_t idx) const;
    // (0, 0, greatest max(x1, x2) + 1, greatest max(y1, y2) + 1); all 0 without objects.
    TRect ObjectsExtents() const;
    // Position of a handle in the drawing order; -1 when absent.
    int32_t GetIndexFromObj(int32_t hobj) const;
    // The last object in drawing order with that exact name or ID; -4 when none.
    int32_t GetObjFromName(const std::string& oName) const;
    int32_t GetObjFromID(int32_t oID) const;
    // Moves hobj (-9: each selected object, in selection order) directly above refobj; -2
    // names the object directly above it (one step up), another negative handle the top.
    void SetObjFrontOf(int32_t hobj, int32_t refobj) { MoveObjects(hobj, refobj, true); }
    // The same downwards: below refobj, -2 one step down, a negative handle the bottom.
    void SetObjBackTo(int32_t hobj, int32_t refobj) { MoveObjects(hobj, refobj, false); }

    // ---- selection ----
    int32_t SelObjectsCount() const { return static_cast<int32_t>(fOrder.SelectionOrder().size()); }
    // The selected handles in selection order (the stack keeps the order).
    std::vector<int32_t> SelObjects() const;
    void AddSelObject(int32_t hobj);
    bool IsSelObject(int32_t hobj) const;
    void UnSelObject(int32_t hobj);
    void SelAllObjects();
    void UnSelAllObjects();
    int32_t GetSelObjects(int32_t idx) const;
    // Adds the object (and its group) without event, each at most once; -2 is the object added
    // last.
    void AddToSelection(int32_t hobj, bool withGroup);
    void RemoveFromSelection(int32_t hobj, bool withGroup);
    void SelectObjectWithEvent(int32_t hobj);
    // Selects the objects (hobj -3: all) whose ordered corners lie inside the rectangle; the
    // caller raises the event.
    void SelectObjectsInRect(int32_t hobj, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom);

    // ---- groups ----
    void GroupObjects(bool bSelectedOnly);
    void UngroupObjects(bool bSelectedOnly);
    int32_t GetObjGroupIndex(int32_t hobj) const { return GetObjRecord(hobj).GroupIndex; }
    void SetObjGroupIndex(int32_t hobj, int32_t value);

    // ---- polyline and angle points ----
    void AddPolyLinePoint(int32_t hobj, int32_t X, int32_t Y);
    void RemovePolyLinePoint(int32_t hobj, int32_t Index);
    int32_t GetObjPolylinePointsCount(int32_t hobj) const;
    // Point in bitmap pixels (the stored point mapped from the base box onto the corners);
    // (-1, -1) outside the list.
    TPoint GetObjPolylinePoints(int32_t hobj, int32_t index) const;
    void SetObjPolylinePoints(int32_t hobj, const std::vector<TPoint>& Points);
    void SetObjAnglePoints(int32_t hobj, const std::vector<TPoint>& Points);
    TPoint GetObjAnglePoints(int32_t hobj, int32_t index) const;

    // ---- pictures ----
    bool ShareBitmaps() const { return fShareBitmaps; }
    void SetShareBitmaps(bool v) { fShareBitmaps = v; }
    // A copy (or a share of an equal stored picture) of v; nullptr removes the picture.
    void SetObjBitmap(int32_t hobj, TRSBitmap* v);
    TRSBitmap* GetObjBitmap(int32_t hobj);
    TRSBitmap* GetObjBitmapAlpha(int32_t hobj);
    void SetObjBitmapAlpha(int32_t hobj, TRSBitmap* v);
    // An iwidth x iheight 24-bit picture of the program's icon resource ico (RT_RCDATA, a PNG;
    // RS_RES_ICON_APPLICATION is the program's own), scaled to that size and laid over black
    // by its alpha, stored as SetObjBitmap does (repaints unless -1). A resource that does not
    // exist or does not decode leaves the picture black. Sizes below 1 store no picture.
    void SetObjBitmapICO(int32_t hobj, int32_t ico, int32_t iwidth, int32_t iheight);
    // A copy of a class-library bitmap's pixels, stored as SetObjBitmap does.
    void ObjSetTBitmap(int32_t hobj, TBitmap* bmp);
    // The picture of an image file (the type from its content) or of a stream (FileFormat: a
    // file type, 0 from the content), stored without a repaint. False, the picture unchanged,
    // when the load fails; only local files are read (an address is no file).
    bool SetObjBitmapFromFile(int32_t hobj, const std::string& FileName);
    bool SetObjBitmapFromStream(int32_t hobj, TStream& Stream, int32_t FileFormat);
    // The number of records using a picture slot (0 for a free or unknown slot).
    int32_t BitmapRefCount(int32_t idx) const;
    int32_t BitmapSlotCount() const { return static_cast<int32_t>(fBitmaps.size()); }
    // Stores a picture without repainting (the loads use it).
    void StoreObjBitmap(int32_t hobj, TRSBitmap* bmp);
    void ShareObjBitmap(int32_t hobj, int32_t idx);
    // Gives the object a slot of its own holding bmp (taken over; use count 1), never shared
    // with an equal picture; the slot's index, -1 for no picture.
    int32_t AdoptObjBitmap(int32_t hobj, std::unique_ptr<TRSBitmap> bmp);
    // The picture of a slot; nullptr for a free slot or an index outside the table.
    TRSBitmap* SlotBitmap(int32_t idx) const;
    // Drops the free slots, keeping the others in order, and renumbers the template's and
    // every record's index.
    void CompactBitmapTable();
    // Adds slots after the existing ones (nullptr: an empty slot), used by nothing until
    // records share them; returns the first new index.
    int32_t AppendBitmapSlots(std::vector<std::unique_ptr<TRSBitmap>> Bitmaps);
    // Frees the pictures of the slots from From on that nothing uses.
    void ReleaseUnusedSlots(int32_t From);

    // ---- text and font ----
    // Stores the font record (the wide font record of the view's font) and its colour.
    void SetObjFont(int32_t hobj, const TLogFontW& Font, TColor FontColor);
    // Removes every carriage return, drops the memo formats.
    void SetObjText(int32_t hobj, const std::u16string& v);
    std::u16string GetObjText(int32_t hobj) const;
    void SetObjName(int32_t hobj, const std::string& v) { Store(hobj, &TRSVObject::Name, v); }
    std::string GetObjName(int32_t hobj) const { return GetObjRecord(hobj).Name; }
    double GetObjFontAngle(int32_t hobj) const;
    void SetObjFontAngle(int32_t hobj, double v);
    int32_t GetObjFontHeight(int32_t hobj) const;
    void SetObjFontHeight(int32_t hobj, int32_t v);
    std::u16string GetObjFontName(int32_t hobj) const;
    void SetObjFontName(int32_t hobj, const std::u16string& v);
    TFontStyles GetObjFontStyles(int32_t hobj) const;
    void SetObjFontStyles(int32_t hobj, TFontStyles v);
    double GetObjTextCurveCharRot(int32_t hobj) const { return GetObjRecord(hobj).CurvedCharRot / 10.0; }
    void SetObjTextCurveCharRot(int32_t hobj, double v);
    // Appends (x, y), in fractions of the object's box, to the curve of its text (no repaint).
    void SetObjTextCurve(int32_t hobj, double x, double y);
    // The curve of a shape, one point per degree with both ends (Phase in degrees), then a
    // repaint; rscNone leaves no points.
    void SetObjTextCurveShape(int32_t hobj, TRSCurve Shape, int32_t Phase, bool Forward);
    // The curve through the stored points of polyline Source, as fractions of its base box;
    // an axis along which the base box is flat maps to 0 (no repaint).
    void SetObjTextCurveFromPolyline(int32_t hobj, int32_t Source);
    // A text without curve points takes the size of its text in its font (unzoomed):
    // x2 = x1 + width, y2 = y1 + height; then a repaint. Other objects stay as they are.
    void StretchTextRect(int32_t hobj);

    // ---- geometry ----
    void GetObjRect(int32_t hobj, TRect& Rect) const;
    void SetObjRect(int32_t hobj, const TRect& Rect, bool bMaintainAspectRatio);
    int32_t GetObjLeft(int32_t hobj) const { return GetObjRecord(hobj).x1; }
    int32_t GetObjTop(int32_t hobj) const { return GetObjRecord(hobj).y1; }
    int32_t GetObjRight(int32_t hobj) const { return GetObjRecord(hobj).x2; }
    int32_t GetObjBottom(int32_t hobj) const { return GetObjRecord(hobj).y2; }
    // Setting one corner coordinate moves the object: the opposite one follows, the size stays.
    void SetObjLeft(int32_t h, int32_t v) { MoveCorner(h, &TRSVObject::x1, &TRSVObject::x2, v); }
    void SetObjTop(int32_t h, int32_t v) { MoveCorner(h, &TRSVObject::y1, &TRSVObject::y2, v); }
    void SetObjRight(int32_t h, int32_t v) { MoveCorner(h, &TRSVObject::x2, &TRSVObject::x1, v); }
    void SetObjBottom(int32_t h, int32_t v) { MoveCorner(h, &TRSVObject::y2, &TRSVObject::y1, v); }
    // abs(x2 - x1) + 1; setting puts x2 at x1 + v - 1 (likewise y).
    int32_t GetObjWidth(int32_t h) const { return Extent(h, &TRSVObject::x1, &TRSVObject::x2); }
    int32_t GetObjHeight(int32_t h) const { return Extent(h, &TRSVObject::y1, &TRSVObject::y2); }
    void SetObjWidth(int32_t h, int32_t v) { SetExtent(h, &TRSVObject::x1, &TRSVObject::x2, v); }
    void SetObjHeight(int32_t h, int32_t v) { SetExtent(h, &TRSVObject::y1, &TRSVObject::y2, v); }
    // Moves an object's corners (and an angle's three points) by (dx, dy) bitmap pixels; no
    // repaint, nothing for the template, a removed object or no object.
    void MoveObjectBy(int32_t hobj, int32_t dx, int32_t dy);

    // ---- fields with nothing beyond storing ----
    void SetObjKind(int32_t hobj, TRSVObjectKind v);
    TRSVObjectKind GetObjKind(int32_t hobj) const { return GetObjRecord(hobj).Kind; }
    void SetObjStyle(int32_t hobj, TRSVStyle v);
    TRSVStyle GetObjStyle(int32_t hobj) const { return GetObjRecord(hobj).Style; }
    // Owned: a copy of Length bytes at Data. Not owned (Length 0): the pointer alone.
    void SetObjUserData(int32_t hobj, void* Data, int32_t Length);
    void* GetObjUserData(int32_t hobj) { return GetObjRecord(hobj).UserData(); }
    int32_t GetObjUserDataLength(int32_t hobj) const { return GetObjRecord(hobj).UserDataLength(); }
    TRSVSoftShadow& GetObjSoftShadow(int32_t hobj) { return GetObjRecord(hobj).softShadow; }
    TRSExtendedObject* GetObjExtendedObject(int32_t hobj) const {
        return GetObjRecord(hobj).extendedObject.get();
    }
    // The template's extended kind: frees its instance, makes one of the class registered
    // under Name (none for an unknown name), parents it to the view and initialises it.
    void SetExtendedObjectToPut(const std::string& Name);
    const std::string& ExtendedObjectToPut() const { return fExtendedObjectToPut; }

    // ---- the fields a setter only stores (and repaints unless -1) ----
#define RS_VOBJ_FIELD(Name, Field)                                                                           \
    auto GetObj##Name(int32_t hobj) const {                                                                  \
        return GetObjRecord(hobj).Field;                                                                     \
    }                                                                                                        \
    void SetObj##Name(int32_t hobj, decltype(TRSVObject::Field) v) {                                         \
        Store(hobj, &TRSVObject::Field, v);                                                                  \
    }
    RS_VOBJ_FIELD(PenColor, PenColor)
    RS_VOBJ_FIELD(PenStyle, PenStyle)
    RS_VOBJ_FIELD(PenWidth, PenWidth)
    RS_VOBJ_FIELD(BrushColor, BrushColor)
    RS_VOBJ_FIELD(BrushStyle, BrushStyle)
    RS_VOBJ_FIELD(AspectRatio, AspectRatio)
    RS_VOBJ_FIELD(RulerUnit, RulerUnit)
    RS_VOBJ_FIELD(RulerType, RulerType)
    RS_VOBJ_FIELD(PolylineClosed, PolyClosed)
    RS_VOBJ_FIELD(BlendOperation, BlendOperation)
    RS_VOBJ_FIELD(Layer, Layer)
    RS_VOBJ_FIELD(Transparency, Transparency)
    RS_VOBJ_FIELD(FontLocked, FontLocked)
    RS_VOBJ_FIELD(FontQuality, FontQuality)
    RS_VOBJ_FIELD(BitmapBorder, BitmapBorder)
    RS_VOBJ_FIELD(MemoBorderColor, MemoBorderColor)
    RS_VOBJ_FIELD(MemoBorderStyle, MemoBorderStyle)
    RS_VOBJ_FIELD(MemoHasBitmap, MemoHasBitmap)
    RS_VOBJ_FIELD(MemoCharsBrushStyle, MemoCharsBrushStyle)
    RS_VOBJ_FIELD(MemoMarginLeft, MemoMarginLeft)
    RS_VOBJ_FIELD(MemoMarginTop, MemoMarginTop)
    RS_VOBJ_FIELD(MemoMarginRight, MemoMarginRight)
    RS_VOBJ_FIELD(MemoMarginBottom, MemoMarginBottom)
    RS_VOBJ_FIELD(MemoLineSpace, LineSpace)
    RS_VOBJ_FIELD(ArcStartingAngle, a1)
    RS_VOBJ_FIELD(ArcEndingAngle, a2)
    RS_VOBJ_FIELD(BoxHighLight, BoxHighlight)
    RS_VOBJ_FIELD(LabelBrushColor, LabelBrushColor)
    RS_VOBJ_FIELD(LabelBrushStyle, LabelBrushStyle)
    RS_VOBJ_FIELD(LabelPos, LabelPosition)
    RS_VOBJ_FIELD(LabelBorder, LabelBorder)
    RS_VOBJ_FIELD(BeginShape, BeginShape)
    RS_VOBJ_FIELD(EndShape, EndShape)
    RS_VOBJ_FIELD(ShapeWidth, ShapeWidth)
    RS_VOBJ_FIELD(ShapeHeight, ShapeHeight)
    RS_VOBJ_FIELD(ID, ID)
    RS_VOBJ_FIELD(TextAlign, TextAlign)
    RS_VOBJ_FIELD(TextAutoSize, TextAutoSize)
    RS_VOBJ_FIELD(TextEditable, TextEditable)
    RS_VOBJ_FIELD(TextMaintainAlignmentOnRotate, MaintainTextAlignmentOnRotate)
    RS_VOBJ_FIELD(TextCurveStretch, CurvedStretch)
#undef RS_VOBJ_FIELD
    // Stored, never repainting.
    int32_t GetObjMemoFixedHeight(int32_t hobj) const {
        return GetObjRecord(hobj).MemoFixedHeight;
    }
    void SetObjMemoFixedHeight(int32_t hobj, int32_t v) {
        GetObjRecord(hobj).MemoFixedHeight = v;
    }

    // Generic getter and setter of a field: the setter stores and repaints unless hobj is -1.
    template <typename T> T Get(int32_t hobj, T TRSVObject::*Field) const {
        return GetObjRecord(hobj).*Field;
    }
    template <typename T, typename V> void Store(int32_t hobj, T TRSVObject::*Field, V&& Value) {
        GetObjRecord(hobj).*Field = std::forward<V>(Value);
        UpdateUnlessTemplate(hobj);
    }

    // The corners sorted (x1 <= x2, y1 <= y2).
    static void OrderCorners(TRSVObject& O);
    // The box of an angle's three points (the corners a changed angle gets).
    static void CalcAngleBounds(TRSVObject& O);

    IRSVectHost* Host() const {
        return fHost;
    }

  private:
    IRSVectHost* fHost;
    IRSVectHost fNoHost;
    // Settles the record just put at handle h: what its kind does not keep goes, its picture
    // slot is taken, its corners ordered (AddObjectFromRecord's work after the record is in).
    void SettleAddedRecord(int32_t h);
    friend class TRSVStackItem;
    // Puts Rec (a record read on its own, its picture beside it) in place of handle h's.
    void ReplaceRecord(int32_t h, TRSVObject&& Rec, std::unique_ptr<TRSBitmap> Picture);
    // The records in drawing order (the stack owns them) and, by handle, every record made
    // since the store was last emptied. A removed record moves to fRemoved and stays
    // reachable by its handle, which is not given out again (but the last handle's, whose
    // record goes). Records never move in memory while they are in the store.
    TRSItemStack<TRSVStackItem> fOrder;
    std::vector<TRSVStackItem*> fHandles;
    std::vector<std::unique_ptr<TRSVStackItem>> fRemoved;
    std::vector<bool> fDead;
    bool fHeapExists = false;
    TRSVObject fNewObj;
    std::vector<TRSVBitmap> fBitmaps;
    bool fShareBitmaps = true;
    std::string fExtendedObjectToPut;

    IRSVectHost& H() const {
        return *fHost;
    }
    void UpdateUnlessTemplate(int32_t hobj) {
        if (hobj != RSV_TEMPLATE)
            H().VectUpdate();
    }
    int32_t ResolveLast(int32_t hobj) const {
        return hobj == RSV_LAST ? HeapCount() - 1 : hobj;
    }
    // A handle's identity on the stack (its record's StackIdentity), and back; a handle below
    // 0 has none (0, which no item has).
    static uint64_t IdentityOf(int32_t h) {
        return h >= 0 ? static_cast<uint64_t>(h) + 1 : 0;
    }
    static int32_t HandleOf(uint64_t Identity) {
        return static_cast<int32_t>(Identity - 1);
    }
    void RemoveOneObject(int32_t hobj);
    void FreeObjResources(TRSVObject& O);
    void ReleaseBitmap(int32_t idx);
    int32_t FreeBitmapSlot();
    void MoveInOrder(int32_t hobj, int32_t refobj, bool Above);
    void MoveObjects(int32_t hobj, int32_t refobj, bool Above);
    // One corner coordinate set, the opposite one moved by as much (the size stays).
    void MoveCorner(int32_t hobj, int32_t TRSVObject::*Corner, int32_t TRSVObject::*Opposite, int32_t v);
    int32_t Extent(int32_t hobj, int32_t TRSVObject::*Lo, int32_t TRSVObject::*Hi) const;
    void SetExtent(int32_t hobj, int32_t TRSVObject::*Lo, int32_t TRSVObject::*Hi, int32_t v);
    void PrepareTemplate();
};

} // namespace rs
