/*
 * Keeps the vector objects of a drawing as records inside stack items, reached through integer
 * handles that index a table while the items move freely in a drawing order. A record comes in by
 * copy or move and is then settled, so that it holds the data its kind uses. Pictures live in one
 * table of counted slots, and a record names its picture by slot index, so the counts and indices
 * have to change together. Selection is a separate ordered list of item identities. A template
 * record, with a handle of its own, supplies the values of new objects, and the host hears of
 * changes through callbacks.
 */
#include "rsvectobjects.h"

#include "rastrumio.h"
#include "rsadjust.h"
#include "rsformats.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rsresample.h"
#include "rsresources.h"
#include "rsutils_fit.h"
#include "rsutils_text.h"
#include "rsxbitmaps.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace rs {

namespace {
// Being [[noreturn]], it can end a path of a function that returns a reference, as at the bottom
// of GetObjRecord.
[[noreturn]] void ThrowIndex() {
    throw ERSException(SInvalidObjectIndex());
}

// These kinds hold a text string even when it is empty; SettleAddedRecord and SetObjKind both
// create one for them. Memos are tested separately, because they may also carry character formats.
bool IsTextKind(TRSVObjectKind K) {
    using enum TRSVObjectKind;
    return K == rskTEXT || K == rskLINELABEL || K == rskEXTENDED;
}
} // namespace

// ---------------------------------------------------------------------------
// The extended object of a record

TRSExtendedHolder::TRSExtendedHolder(const TRSExtendedHolder& Other) {
    // An empty holder copies to an empty one. Otherwise the instance is cloned, so the copied
    // record owns its own and the two can be destroyed independently.
    if (Other.fPtr)
        fPtr = Other.fPtr->Clone();
}

TRSExtendedHolder& TRSExtendedHolder::operator=(const TRSExtendedHolder& Other) {
    // The self-test saves a pointless clone; assigning an empty holder drops the instance held
    // here.
    if (this != &Other)
        fPtr = Other.fPtr ? Other.fPtr->Clone() : nullptr;
    return *this;
}

TRSExtendedHolder::~TRSExtendedHolder() = default;

// Takes ownership of P and destroys the instance held before; null just empties the holder.
void TRSExtendedHolder::reset(std::unique_ptr<TRSExtendedObject> P) {
    fPtr = std::move(P);
}

// Defined with the store, which an instance reaches its record through.
TRSVObject* TRSExtendedObject::Object() const {
    // An instance that has not been tied to a record yet has no store or a negative handle, and
    // gets null instead of an exception.
    return fStore && fHOBJ >= 0 ? fStore->FindObjRecord(fHOBJ) : nullptr;
}

void TRSExtendedObject::Repaint() {
    // A non-null Object() also proves that fStore is set, which the call below depends on.
    if (fParent && Object())
        fStore->RepaintObject(fHOBJ);
}

// For these kinds the two corners are a start and an end, so SettleAddedRecord must not sort them.
// Sorting a line from (50, 10) to (20, 40) would give (20, 10) to (50, 40), the other diagonal; a
// polyline with swapped corners would lose its mirroring.
bool KeepsDirection(TRSVObjectKind K) {
    using enum TRSVObjectKind;
    return K == rskLINE || K == rskRULER || K == rskPOLYLINE || K == rskLINELABEL;
}

// Resets plain drawing values and the corners, and leaves kind, font, text, picture, style, ID,
// points and shadow alone. That is why AddNewObject can call it on the template after an add
// without rebuilding the rest.
void ResetObjDefaults(TRSVObject& O) {
    O.x1 = 0, O.y1 = 0, O.x2 = 63, O.y2 = 63;
    O.a1 = 0.0;
    // 2 pi, so a1 and a2 together span a full turn.
    O.a2 = 6.283185307179586;
    O.PenColor = 0xFFFFFF;
    O.PenStyle = TPenStyle::psSolid;
    O.PenWidth = 1;
    O.BrushColor = 0xFFFFFF;
    O.BrushStyle = TBrushStyle::bsClear;
    O.BoxHighlight = false;
    O.LabelBrushColor = 0xFFFFFF;
    O.LabelBrushStyle = TBrushStyle::bsSolid;
    O.BeginShape = TRSVArrowShape::rssNone;
    O.EndShape = TRSVArrowShape::rssNone;
    O.ShapeWidth = 10;
    O.ShapeHeight = 20;
    O.LabelPosition = TRSLabelPos::rslEnd;
    O.LabelBorder = TRSLabelBorder::rslRectangle;
    O.TextAlign = TRSAlignment::rsjLeft;
    O.TextAutoSize = false;
    O.LineSpace = 0;
    O.MemoBorderColor = 0xFFFFFF;
    O.MemoBorderStyle = TPenStyle::psSolid;
    O.MemoFixedHeight = 0;
    O.MemoHasBitmap = false;
    O.MemoCharsBrushStyle = TBrushStyle::bsSolid;
    O.MemoMarginLeft = O.MemoMarginTop = O.MemoMarginRight = O.MemoMarginBottom = 0;
    // Held in tenths, as SetObjTextCurveCharRot stores it: -10 corresponds to a value of -1 there.
    O.CurvedCharRot = -10;
    O.CurvedStretch = true;
    O.MaintainTextAlignmentOnRotate = false;
    O.FontLocked = true;
    O.FontQuality = TRSFontQuality::rsfqAntialiased;
    O.BitmapBorder = false;
    O.GroupIndex = 0;
}

// ---------------------------------------------------------------------------
// Construction

TRSVObjectStore::TRSVObjectStore(IRSVectHost* Host) : fHost(Host ? Host : &fNoHost) {
    // A null host has been replaced by fNoHost at this point, which matters because preparing the
    // template already asks the host for its ruler unit.
    PrepareTemplate();
}

TRSVObjectStore::~TRSVObjectStore() = default;

void TRSVObjectStore::PrepareTemplate() {
    TRSVObject& T = fNewObj;
    ResetObjDefaults(T);
    T.DrawnLabelBox = TRect{};
    // Has to be set before the icon is stored, since storing a picture first releases the slot
    // that this index names.
    T.BitmapIdx = -1;
    // The default picture of a new bitmap object: the program's icon at 64 x 64.
    SetObjBitmapICO(RSV_TEMPLATE, RS_RES_ICON_APPLICATION, 64, 64);
    T.LogFont.reset();
    T.TextFormatRef.reset();
    T.TextFormat.reset();
    T.CurvedPos.clear();
    T.TextEditable = true;
    T.UserDataBlock.clear();
    T.UserDataPointer = nullptr;
    T.AspectRatio = false;
    TLogFontW F{};
    // By the LOGFONT convention a negative height means character height instead of cell height,
    // 400 is normal weight and character set 1 is the default one.
    F.lfHeight = -13;
    F.lfWeight = 400;
    F.lfCharSet = 1;
    const std::u16string Face = u"Arial";
    // F starts zeroed, so the copied letters are followed by a terminator although none is copied.
    std::copy(Face.begin(), Face.end(), F.lfFaceName);
    // SetObjFont writes PenColor too, so the fresh template ends with pen colour 0, not the
    // 0xFFFFFF that ResetObjDefaults gave it.
    SetObjFont(RSV_TEMPLATE, F, 0);
    T.Text.reset();
    T.Name.clear();
    T.ID = 0;
    T.Style = TRSVStyle{TRSVStyleItem::rsvsSelectable, TRSVStyleItem::rsvsMoveable,
                        TRSVStyleItem::rsvsSizeable, TRSVStyleItem::rsvsVisible};
    T.RulerUnit = H().VectMUnit();
    T.RulerType = TRSVRulerType::rsrtQuoteCenter;
    T.BlendOperation = TRSRenderOperation::rslNormal;
    T.Layer = 0;
    T.PolyPoints.clear();
    T.PolyBaseX1 = T.PolyBaseY1 = T.PolyBaseX2 = T.PolyBaseY2 = 0;
    T.PolyClosed = false;
    T.DrawnPoints.clear();
    T.AnglePoints[0] = {0, 0};
    T.AnglePoints[1] = {50, 0};
    T.AnglePoints[2] = {50, 50};
    T.Transparency = 255;
    T.softShadow = TRSVObject::NewObjectShadow();
    T.extendedObject.reset();
}

// ---------------------------------------------------------------------------
// Handles

TRSVObject& TRSVObjectStore::GetObjRecord(int32_t hobj) {
    // Borrows the const lookup so that the handle checks exist once; the cast is valid because
    // this store is not const here.
    return const_cast<TRSVObject&>(std::as_const(*this).GetObjRecord(hobj));
}

// The strict lookup: a handle that names no record raises. A removed handle still inside the table
// does return its emptied record, so a caller that cares must ask IsDeadObject.
const TRSVObject& TRSVObjectStore::GetObjRecord(int32_t hobj) const {
    if (hobj == RSV_TEMPLATE)
        return fNewObj;
    if (hobj >= 0 || hobj == RSV_LAST) {
        // The flag is set by the first add and cleared by RemoveAllObjects alone. A store emptied
        // one object at a time therefore reports a bad index, not a missing heap.
        if (!fHeapExists)
            throw ERSException(SInvalidObjectHeap());
        // The range test further down checks just the upper end, so the empty table has to be
        // caught before RSV_LAST is resolved.
        if (fHandles.empty())
            ThrowIndex();
        const int32_t h = ResolveLast(hobj);
        if (h >= HeapCount())
            ThrowIndex();
        return fHandles[static_cast<size_t>(h)]->Record;
    }
    // -3 and -4 name no record, and nothing below them is a handle.
    ThrowIndex();
}

// The lenient counterpart of GetObjRecord: null instead of an exception. It checks both ends of
// the range after resolving, and it too returns the record of a removed handle.
TRSVObject* TRSVObjectStore::FindObjRecord(int32_t hobj) {
    if (hobj == RSV_TEMPLATE)
        return &fNewObj;
    const int32_t h = ResolveLast(hobj);
    if (h < 0 || h >= HeapCount())
        return nullptr;
    return &fHandles[static_cast<size_t>(h)]->Record;
}

// A negative or too large handle gives false, so false alone does not prove that the handle is
// usable.
bool TRSVObjectStore::IsDeadObject(int32_t hobj) const {
    return hobj >= 0 && hobj < HeapCount() && fDead[static_cast<size_t>(hobj)];
}

// ---------------------------------------------------------------------------
// Adding and removing

int32_t TRSVObjectStore::AddNewObject(bool bDefaultProps) {
    // The new object takes whatever was set on the template beforehand, kind and text included.
    // The reset must come after the copy or those settings would be lost.
    const int32_t h = AddObjectFromRecord(fNewObj, true);
    if (bDefaultProps)
        ResetObjDefaults(fNewObj);
    H().VectChanged();
    H().VectUpdate();
    return h;
}

int32_t TRSVObjectStore::AddNewObject(TRSVObjectKind Kind, const TRect& Rect, TColor Color,
                                      bool bDefaultProps) {
    // Settling during the add follows the template's kind and may drop the font or text that Kind
    // needs. SetObjKind therefore has to run on the new record afterwards, where it fills them in
    // again.
    const int32_t h = AddObjectFromRecord(fNewObj, true);
    if (bDefaultProps)
        ResetObjDefaults(fNewObj);
    SetObjKind(h, Kind);
    SetObjRect(h, Rect, false);
    Store(h, &TRSVObject::PenColor, Color);
    H().VectChanged();
    return h;
}

int32_t TRSVObjectStore::AddObjectFromRecord(const TRSVObject& Source, bool FromTemplate) {
    // A record copy is a deep copy (the extended instance is cloned).
    TRSVObject Copy(Source);
    // User data: a record's own block is copied in depth (loads, paste and object undo keep
    // it); a foreign pointer is passed on as it is. The template's never is.
    if (FromTemplate) {
        Copy.UserDataBlock.clear();
        Copy.UserDataPointer = nullptr;
    }
    return AddObjectFromRecord(std::move(Copy));
}

int32_t TRSVObjectStore::AddObjectFromRecord(TRSVObject&& Source) {
    const auto h = HeapCount();
    // The order owns the item and the table keeps a plain pointer to it, so a handle stays good
    // however the order is rearranged.
    fHandles.push_back(fOrder.Add(std::make_unique<TRSVStackItem>(*this, h, std::move(Source))));
    // Must grow and shrink in step with fHandles, because both are indexed by handle.
    fDead.push_back(false);
    // Needed before settling, which reaches the new record through GetObjRecord when it has a
    // picture; that lookup raises while the flag is false.
    fHeapExists = true;
    SettleAddedRecord(h);
    return h;
}

// The records get consecutive handles in the deque's order. Their picture indices are read as
// slots of this store, so the pictures have to be in the table beforehand, for instance through
// AppendBitmapSlots. The host is not told.
void TRSVObjectStore::AddObjectsFromRecords(std::deque<TRSVObject>& Records) {
    fHandles.reserve(fHandles.size() + Records.size());
    for (TRSVObject& O : Records)
        AddObjectFromRecord(std::move(O));
    Records.clear();
}

// Gives a record that has just arrived the shape its kind requires: unused blocks go, required
// ones are created, and the picture is counted. It indexes the table directly, so h must be a real
// handle, not the template or RSV_LAST.
void TRSVObjectStore::SettleAddedRecord(int32_t h) {
    using enum TRSVObjectKind;
    TRSVObject& O = fHandles[static_cast<size_t>(h)]->Record;
    const TRSVObjectKind K = O.Kind;
    // The incoming index is borrowed from the source and no reference has been counted for this
    // record. It is set aside and cleared so that ShareObjBitmap does not release a reference the
    // record never had.
    const int32_t Slot = O.BitmapIdx;
    // The blocks each kind keeps stay; the others go.
    O.BitmapIdx = -1;
    O.DrawnPoints.clear();
    const bool Texts = IsTextKind(K);
    if (Texts && !O.Text)
        O.Text = std::u16string();
    else if (!Texts && K != rskMEMO && K != rskBITMAP) // a picture's caption is stored with it
        O.Text.reset();
    // The kinds that keep a font here are the same ones to which SetObjKind gives one; the two
    // lists must agree.
    if (!Texts && K != rskMEMO && K != rskRULER && K != rskANGLE)
        O.LogFont.reset();
    if (!Texts)
        O.CurvedPos.clear();
    if (K == rskMEMO && O.TextFormatRef) {
        // One format reference per character and a closing 0.
        const size_t Len = O.Text ? O.Text->size() : 0;
        std::vector<int32_t>& Ref = *O.TextFormatRef;
        // Cutting first removes an old closing entry, so the last entry is 0 in every case. With 5
        // characters and 3 references, 3 are kept and three zeros follow, 6 in all; with 3
        // characters and 8 references, 3 are kept and one 0 is added.
        Ref.resize(std::min(Len, Ref.size()));
        Ref.resize(Len + 1, 0);
        if (!O.TextFormat)
            O.TextFormat = std::vector<TRSCharInfo>();
    } else {
        O.TextFormatRef.reset();
        O.TextFormat.reset();
    }
    // The extended instance learns its record's handle.
    if (K == rskEXTENDED && O.extendedObject) {
        // A cloned or moved instance may still point to another store. This is set before
        // Instance, so Object() has a store to search from then on.
        O.extendedObject->fStore = this;
        O.extendedObject->Instance(h);
    } else {
        O.extendedObject.reset();
    }
    // A memo without its picture flag, like the other kinds, stays at -1 and takes no reference.
    if (K == rskBITMAP || (K == rskMEMO && O.MemoHasBitmap))
        ShareObjBitmap(h, Slot);
    if (!KeepsDirection(K))
        OrderCorners(O);
    if (K == rskPOLYLINE) {
        O.PolyPoints.shrink_to_fit();
    } else {
        O.PolyPoints.clear();
        O.PolyBaseX1 = O.PolyBaseY1 = O.PolyBaseX2 = O.PolyBaseY2 = 0;
    }
}

// Swaps the content behind a handle while its item stays put, so drawing position and handle
// survive. The old resources go first, while the record still names its picture slot.
void TRSVObjectStore::ReplaceRecord(int32_t h, TRSVObject&& Rec, std::unique_ptr<TRSBitmap> Picture) {
    TRSVObject& O = GetObjRecord(h);
    FreeObjResources(O);
    O = std::move(Rec);
    O.BitmapIdx = -1; // an index of another table
    SettleAddedRecord(h);
    // Comes last because SettleAddedRecord resets the picture index, and for a bitmap it would
    // count a slot adopted earlier a second time.
    if (Picture)
        AdoptObjBitmap(h, std::move(Picture));
}

// The item keeps no selection flag of its own; the store's selection list is the one source.
bool TRSVStackItem::StackSelected() const {
    return fStore->IsSelObject(fHandle);
}

// Gives up the picture reference and the variable-sized data, but leaves kind, corners, style and
// group. The record must stay a valid object, since a removed handle can still be looked up and
// ReplaceRecord moves new content into it.
void TRSVObjectStore::FreeObjResources(TRSVObject& O) {
    ReleaseBitmap(O.BitmapIdx);
    O.BitmapIdx = -1;
    O.Name.clear();
    O.LogFont.reset();
    O.Text.reset();
    O.TextFormatRef.reset();
    O.TextFormat.reset();
    O.CurvedPos.clear();
    O.PolyPoints.clear();
    O.PolyPoints.shrink_to_fit();
    O.PolyBaseX1 = O.PolyBaseY1 = O.PolyBaseX2 = O.PolyBaseY2 = 0;
    O.DrawnPoints.clear();
    O.extendedObject.reset();
    O.UserDataBlock.clear();
    O.UserDataBlock.shrink_to_fit();
    O.UserDataPointer = nullptr;
}

void TRSVObjectStore::RemoveOneObject(int32_t hobj) {
    const int32_t h = ResolveLast(hobj);
    TRSVObject& O = GetObjRecord(h);
    // Done while the handle still leads to its item, which the selection needs for the identity.
    // The rest of the object's group leaves the selection too.
    UnSelObject(h);
    FreeObjResources(O);
    TRSVStackItem* Item = fHandles[static_cast<size_t>(h)];
    // The item is parked in fRemoved, not destroyed, because fHandles still points to it. An
    // object removed before has no place in the order and is not parked twice.
    if (const int32_t At = fOrder.IndexOf(Item); At >= 0)
        fRemoved.push_back(fOrder.Remove(At));
    fDead[static_cast<size_t>(h)] = true;
    // Just the last handle can be given back without renumbering others. Of handles 0, 1 and 2,
    // removing 1 leaves three entries with 1 marked dead; removing 2 then shortens the table to
    // two, and the next object gets handle 2 again.
    if (h == HeapCount() - 1) {
        // Destroys the parked item, which is possible because the table entry pointing to it goes
        // in the next step.
        std::erase_if(fRemoved, [Item](const auto& R) { return R.get() == Item; });
        fHandles.pop_back();
        fDead.pop_back();
    }
    H().VectChanged();
}

void TRSVObjectStore::RemoveObject(int32_t hobj) {
    // Both calls come before the first change, so the host still sees the objects when it ends
    // interactions and saves its undo state.
    H().VectCancelInteracts();
    H().VectAutoSaveUndo();
    if (hobj == RSV_ALLSELECTED) {
        // Every object selected now, in selection order: removing one takes its group out of
        // the selection, and the other members go all the same.
        const std::vector<int32_t> Selected = SelObjects();
        for (const int32_t h : Selected)
            if (h < HeapCount() && !IsDeadObject(h))
                RemoveOneObject(h);
    } else {
        RemoveOneObject(hobj);
    }
    H().VectUpdate();
}

void TRSVObjectStore::RemoveAllObjects(bool MakeUndo) {
    H().VectCancelInteracts();
    if (MakeUndo)
        H().VectAutoSaveUndo();
    // The template's picture survives in a fresh table.
    std::unique_ptr<TRSBitmap> Keep;
    if (fNewObj.BitmapIdx >= 0 && fNewObj.BitmapIdx < BitmapSlotCount())
        Keep = std::move(fBitmaps[static_cast<size_t>(fNewObj.BitmapIdx)].fBitmap);
    // The order and fRemoved own the items that fHandles points to, so the three are emptied
    // together and no handle is left pointing at a destroyed item.
    fOrder.Clear();
    fHandles.clear();
    fRemoved.clear();
    fDead.clear();
    fHeapExists = false;
    // No record is left to hold a reference, so the slots go at once. The template's picture then
    // returns as slot 0 with a count of 1, its sole user being the template.
    fBitmaps.clear();
    fNewObj.BitmapIdx = -1;
    if (Keep) {
        fBitmaps.push_back(TRSVBitmap{std::move(Keep), 1});
        fNewObj.BitmapIdx = 0;
    }
    H().VectChanged();
    H().VectUpdate();
}

// ---------------------------------------------------------------------------
// Drawing order

int32_t TRSVObjectStore::GetObjFromIndex(int32_t idx) const {
    // idx is a place in the drawing order, not a handle; a place with no item gives RSV_NONE.
    const TRSVStackItem* Item = fOrder.Item(idx);
    return Item ? Item->Handle() : RSV_NONE;
}

// Returns a snapshot in drawing order, without removed objects. Callers may change the order or
// the selection while looping over it.
std::vector<int32_t> TRSVObjectStore::Objects() const {
    std::vector<int32_t> Handles;
    Handles.reserve(fOrder.size());
    for (const auto& Item : fOrder)
        Handles.push_back(Item->Handle());
    return Handles;
}

// RSV_LAST is not resolved here, so callers do that first. A removed object is no longer in the
// order and has no place either.
int32_t TRSVObjectStore::GetIndexFromObj(int32_t hobj) const {
    if (hobj < 0 || hobj >= HeapCount())
        return -1;
    return fOrder.IndexOf(fHandles[static_cast<size_t>(hobj)]);
}

// Searches from the end of the order, which is its top, so the topmost of several equal names
// wins. An empty name finds the topmost object that has none.
int32_t TRSVObjectStore::GetObjFromName(const std::string& oName) const {
    for (auto It = fOrder.Items().rbegin(); It != fOrder.Items().rend(); ++It)
        if ((*It)->Record.Name == oName)
            return (*It)->Handle();
    return RSV_NONE;
}

// The template's ID is 0 unless changed, so several objects may share that value; the topmost
// match is returned.
int32_t TRSVObjectStore::GetObjFromID(int32_t oID) const {
    for (auto It = fOrder.Items().rbegin(); It != fOrder.Items().rend(); ++It)
        if ((*It)->Record.ID == oID)
            return (*It)->Handle();
    return RSV_NONE;
}

// The box starts at the origin whatever the smallest corner is, and ends one past the largest, as
// corners are inclusive. A single object from (10, 20) to (63, 40) gives {0, 0, 64, 41}.
TRect TRSVObjectStore::ObjectsExtents() const {
    if (ObjectsCount() == 0)
        return {0, 0, 0, 0};
    int64_t R = INT64_MIN, B = INT64_MIN;
    for (const auto& Item : fOrder) {
        const TRSVObject& O = Item->Record;
        R = std::max<int64_t>(R, std::max(O.x1, O.x2));
        B = std::max<int64_t>(B, std::max(O.y1, O.y2));
    }
    // The addition is done in 64 bits, since adding 1 to INT32_MAX would overflow; such a corner
    // stays at INT32_MAX.
    const auto C = [](int64_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(v + 1, INT32_MIN, INT32_MAX));
    };
    return {0, 0, C(R), C(B)};
}

// To ends up as either a real place in the order or one of the TRSStackPlace codes. An object
// without a place, such as a removed one, is ignored.
void TRSVObjectStore::MoveInOrder(int32_t hobj, int32_t refobj, bool Above) {
    const int32_t Pos = GetIndexFromObj(hobj);
    if (Pos < 0)
        return;
    // The stack's arrangement of one item: one step (-2), directly above (below) refobj, or
    // the top (bottom) for any other handle.
    int32_t To;
    if (refobj == RSV_LAST) {
        To = static_cast<int32_t>(Above ? TRSStackPlace::Up : TRSStackPlace::Down);
    } else {
        // Places in the order without the moving object.
        int32_t RefPos = refobj >= 0 && refobj != hobj ? GetIndexFromObj(refobj) : -1;
        // Taking the object out moves everything above it down by one. In the order A B C D,
        // moving A above C turns C's place 2 into 1, so To is 2 and the result is B C A D.
        if (RefPos > Pos)
            --RefPos;
        To = RefPos >= 0 ? RefPos + (Above ? 1 : 0)
                         : static_cast<int32_t>(Above ? TRSStackPlace::Top : TRSStackPlace::Bottom);
    }
    const std::vector<int32_t> Members = fOrder.ArrangeMembers(Pos, To);
    fOrder.Arrange(Pos, Members, To, {});
}

void TRSVObjectStore::MoveObjects(int32_t hobj, int32_t refobj, bool Above) {
    if (hobj == RSV_ALLSELECTED) {
        // Runs over a copy of the selection in selection order. Each move starts from the order
        // the previous one left, so that sequence matters to the result.
        for (const int32_t h : SelObjects())
            MoveInOrder(h, refobj, Above);
    } else {
        MoveInOrder(ResolveLast(hobj), refobj, Above);
    }
    H().VectUpdate();
}

// ---------------------------------------------------------------------------
// Selection

void TRSVObjectStore::AddToSelection(int32_t hobj, bool withGroup) {
    const int32_t h = ResolveLast(hobj);
    const TRSVObject& O = GetObjRecord(h);
    // The object and its group are judged separately: an object that is not selectable stays out,
    // yet its selectable group members are still added. No host callback is made here, so the
    // callers announce the change.
    if (O.Style.Contains(TRSVStyleItem::rsvsSelectable))
        fOrder.AddToSelectionOrder(IdentityOf(h));
    if (withGroup && O.GroupIndex != 0) {
        for (const int32_t m : Objects()) {
            const TRSVObject& M = GetObjRecord(m);
            if (m != h && M.GroupIndex == O.GroupIndex && M.Style.Contains(TRSVStyleItem::rsvsSelectable))
                fOrder.AddToSelectionOrder(IdentityOf(m));
        }
    }
}

void TRSVObjectStore::RemoveFromSelection(int32_t hobj, bool withGroup) {
    const int32_t h = ResolveLast(hobj);
    // An object that was not selected ends the call at once, leaving its group untouched and the
    // host uninformed. Otherwise the host is called for each member taken out and once for the
    // object itself.
    if (!fOrder.RemoveFromSelectionOrder(IdentityOf(h)))
        return;
    const TRSVObject& O = GetObjRecord(h);
    if (withGroup && O.GroupIndex != 0) {
        for (const int32_t m : Objects()) {
            if (m == h)
                continue;
            const TRSVObject& M = GetObjRecord(m);
            if (M.GroupIndex != O.GroupIndex || !M.Style.Contains(TRSVStyleItem::rsvsSelectable))
                continue;
            if (fOrder.RemoveFromSelectionOrder(IdentityOf(m)))
                H().VectSelectObject();
        }
    }
    H().VectSelectObject();
}

// The host gets one selection event however many group members came along; asking for a redraw is
// left to the caller.
void TRSVObjectStore::SelectObjectWithEvent(int32_t hobj) {
    AddToSelection(hobj, true);
    H().VectSelectObject();
}

void TRSVObjectStore::AddSelObject(int32_t hobj) {
    // An object already selected causes neither a second event nor a redraw.
    if (IsSelObject(hobj))
        return;
    SelectObjectWithEvent(hobj);
    H().VectUpdate();
}

bool TRSVObjectStore::IsSelObject(int32_t hobj) const {
    return fOrder.InSelectionOrder(IdentityOf(ResolveLast(hobj)));
}

// The list holds identities, so they are turned back into handles here, in the order in which the
// objects were selected. The result is a copy, so the selection may change while a caller loops
// over it.
std::vector<int32_t> TRSVObjectStore::SelObjects() const {
    std::vector<int32_t> Handles;
    Handles.reserve(fOrder.SelectionOrder().size());
    for (const uint64_t Id : fOrder.SelectionOrder())
        Handles.push_back(HandleOf(Id));
    return Handles;
}

void TRSVObjectStore::UnSelObject(int32_t hobj) {
    RemoveFromSelection(hobj, true);
}

void TRSVObjectStore::SelAllObjects() {
    UnSelAllObjects();
    for (const int32_t h : Objects()) {
        const TRSVObject& O = GetObjRecord(h);
        // An object with a corner coordinate below 0 or above 1000000 is not picked on its own
        // account, though it still joins if it belongs to the group of one that is. Objects
        // already brought in by their group are skipped.
        const auto In = [](int32_t v) { return v >= 0 && v <= 1000000; };
        if (!In(O.x1) || !In(O.y1) || !In(O.x2) || !In(O.y2) || IsSelObject(h))
            continue;
        if (O.Style.Contains(TRSVStyleItem::rsvsSelectable))
            AddToSelection(h, true);
    }
    H().VectSelectObject();
    H().VectUpdate();
}

void TRSVObjectStore::UnSelAllObjects() {
    fOrder.ClearSelectionOrder();
    H().VectSelectObject();
    H().VectUpdate();
}

int32_t TRSVObjectStore::GetSelObjects(int32_t idx) const {
    if (idx < 0 || idx >= SelObjectsCount())
        return -1;
    return HandleOf(fOrder.SelectionOrder()[static_cast<size_t>(idx)]);
}

void TRSVObjectStore::SelectObjectsInRect(int32_t hobj, int32_t Left, int32_t Top, int32_t Right,
                                          int32_t Bottom) {
    const auto Try = [&](int32_t h) {
        TRSVObject O = GetObjRecord(h); // plain corners only are looked at
        int32_t ax1 = O.x1, ay1 = O.y1, ax2 = O.x2, ay2 = O.y2;
        if (ax1 > ax2)
            std::swap(ax1, ax2);
        if (ay1 > ay2)
            std::swap(ay1, ay2);
        // The object must lie wholly inside, edges included. With a rectangle from 0 to 100, x
        // from 90 to 110 fails while corners 100 and 60 are sorted and pass. Left, Top, Right and
        // Bottom are not sorted, so they must come in order. Its group joins regardless of
        // position, and no host callback is made.
        if (ax1 >= Left && ax2 <= Right && ay1 >= Top && ay2 <= Bottom && !IsSelObject(h))
            AddToSelection(h, true);
    };
    if (hobj == RSV_ALL) {
        for (const int32_t h : Objects())
            Try(h);
    } else {
        Try(ResolveLast(hobj));
    }
}

// ---------------------------------------------------------------------------
// Groups

void TRSVObjectStore::GroupObjects(bool bSelectedOnly) {
    // Looks for a number above those in use, starting at 1000: with groups 1000 and 1003 present
    // the result is 1004, with none it is 1000. An object that was in another group leaves it,
    // since a record holds one group number.
    int32_t Candidate = 1000;
    for (const auto& Item : fOrder)
        if (Item->Record.GroupIndex >= Candidate)
            Candidate = Item->Record.GroupIndex + 1;
    for (const int32_t h : bSelectedOnly ? SelObjects() : Objects())
        GetObjRecord(h).GroupIndex = Candidate;
}

void TRSVObjectStore::UngroupObjects(bool bSelectedOnly) {
    // Group number 0 means no group, which the selection methods test before looking for members.
    for (const int32_t h : bSelectedOnly ? SelObjects() : Objects())
        GetObjRecord(h).GroupIndex = 0;
}

void TRSVObjectStore::SetObjGroupIndex(int32_t hobj, int32_t value) {
    GetObjRecord(hobj).GroupIndex = value;
    // Keeps the rule that a group is selected as a whole when an object changes group. A selected
    // object draws its new group in; an unselected one joins if a member is already selected.
    if (value != 0 && hobj != RSV_TEMPLATE) {
        const int32_t h = ResolveLast(hobj);
        if (IsSelObject(h)) {
            // The whole group becomes selected: every selectable member not selected yet.
            for (const int32_t m : Objects()) {
                const TRSVObject& M = GetObjRecord(m);
                if (m != h && M.GroupIndex == value && M.Style.Contains(TRSVStyleItem::rsvsSelectable))
                    fOrder.AddToSelectionOrder(IdentityOf(m));
            }
        } else {
            for (const int32_t m : Objects())
                if (m != h && GetObjRecord(m).GroupIndex == value && IsSelObject(m)) {
                    // One selected member is enough, because AddSelObject brings in the rest of
                    // the group and tells the host.
                    AddSelObject(h);
                    break;
                }
        }
    }
    UpdateUnlessTemplate(hobj);
}

// ---------------------------------------------------------------------------
// Polyline and angle points

void TRSVObjectStore::AddPolyLinePoint(int32_t hobj, int32_t X, int32_t Y) {
    TRSVObject& O = GetObjRecord(hobj);
    // Drops a point equal to the one just before it. Repeats further apart are kept, so an outline
    // may return to its start.
    if (!O.PolyPoints.empty() && O.PolyPoints.back() == TPoint(X, Y))
        return;
    O.PolyPoints.emplace_back(X, Y);
    O.x1 = std::min(O.x1, X), O.x2 = std::max(O.x2, X);
    O.y1 = std::min(O.y1, Y), O.y2 = std::max(O.y2, Y);
    // The base box records the corners for which the stored points are exact. Later moves and
    // resizes change just x1 to y2, and GetObjPolylinePoints maps the points across.
    O.PolyBaseX1 = O.x1, O.PolyBaseY1 = O.y1, O.PolyBaseX2 = O.x2, O.PolyBaseY2 = O.y2;
}

void TRSVObjectStore::RemovePolyLinePoint(int32_t hobj, int32_t Index) {
    const TRSVObject& O = GetObjRecord(hobj);
    if (O.Kind != TRSVObjectKind::rskPOLYLINE || Index < 0 || Index >= O.PolyPointsCount())
        return;
    // A separate copy is needed because SetObjPolylinePoints clears the record's own list before
    // it reads its argument.
    std::vector<TPoint> Rest = O.PolyPoints;
    Rest.erase(Rest.begin() + Index);
    SetObjPolylinePoints(hobj, Rest);
}

int32_t TRSVObjectStore::GetObjPolylinePointsCount(int32_t hobj) const {
    return GetObjRecord(hobj).PolyPointsCount();
}

// Maps a stored point from the base box to the present corners. With a base of 0 to 100 and
// corners at 10 and 210 the factor is 2, so a stored x of 50 becomes 110. Swapped corners give a
// negative factor and mirror the line.
TPoint TRSVObjectStore::GetObjPolylinePoints(int32_t hobj, int32_t index) const {
    const TRSVObject& O = GetObjRecord(hobj);
    if (index < 0 || index >= O.PolyPointsCount())
        return {-1, -1};
    const auto Scale = [](int32_t Lo, int32_t Hi, int32_t BaseLo, int32_t BaseHi) {
        // Points on one vertical or horizontal line give a base box without extent; factor 1
        // avoids the division by zero and leaves a plain shift.
        return BaseHi == BaseLo
                   ? 1.0
                   : static_cast<double>(int64_t{Hi} - Lo) / (static_cast<int64_t>(BaseHi) - BaseLo);
    };
    const TPoint P = O.PolyPoints[static_cast<size_t>(index)];
    const double sx = Scale(O.x1, O.x2, O.PolyBaseX1, O.PolyBaseX2);
    const double sy = Scale(O.y1, O.y2, O.PolyBaseY1, O.PolyBaseY2);
    return {RoundToInt32((static_cast<int64_t>(P.X) - O.PolyBaseX1) * sx + O.x1),
            RoundToInt32((static_cast<int64_t>(P.Y) - O.PolyBaseY1) * sy + O.y1)};
}

void TRSVObjectStore::SetObjPolylinePoints(int32_t hobj, const std::vector<TPoint>& Points) {
    TRSVObject& O = GetObjRecord(hobj);
    O.PolyPoints.clear();
    // The box starts inside out, so the first point within these limits sets both corners. Points
    // go through AddPolyLinePoint, so equal neighbours are merged and the count can come out lower
    // than was passed in.
    O.x1 = 1000000, O.y1 = 1000000, O.x2 = -1000000, O.y2 = -1000000;
    for (const TPoint& P : Points)
        AddPolyLinePoint(hobj, P.X, P.Y);
    H().VectUpdate();
}

// Point 1 is the vertex and becomes the centre of the box. For the template's points (0, 0), (50,
// 0) and (50, 50) both half-sizes are 50, giving a box from (0, -50) to (100, 50).
void TRSVObjectStore::CalcAngleBounds(TRSVObject& O) {
    // Half-sizes from the longer reach of either arm, so that both arm ends lie inside.
    const TPoint V = O.AnglePoints[1];
    const int64_t hw = std::max(std::llabs(static_cast<int64_t>(V.X) - O.AnglePoints[0].X),
                                std::llabs(static_cast<int64_t>(V.X) - O.AnglePoints[2].X));
    const int64_t hh = std::max(std::llabs(static_cast<int64_t>(V.Y) - O.AnglePoints[0].Y),
                                std::llabs(static_cast<int64_t>(V.Y) - O.AnglePoints[2].Y));
    const auto Clamp = [](int64_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    O.x1 = Clamp(V.X - hw), O.y1 = Clamp(V.Y - hh), O.x2 = Clamp(V.X + hw), O.y2 = Clamp(V.Y + hh);
}

void TRSVObjectStore::SetObjAnglePoints(int32_t hobj, const std::vector<TPoint>& Points) {
    // AnglePoints is a fixed array of arm end, vertex and arm end, so another count would overrun
    // it or leave old points behind.
    if (Points.size() != 3)
        throw ERSException(SInvalidPointsArraySize());
    TRSVObject& O = GetObjRecord(hobj);
    std::copy(Points.begin(), Points.end(), O.AnglePoints);
    CalcAngleBounds(O);
    H().VectUpdate();
}

TPoint TRSVObjectStore::GetObjAnglePoints(int32_t hobj, int32_t index) const {
    if (index < 0 || index > 2)
        ThrowIndex();
    return GetObjRecord(hobj).AnglePoints[index];
}

// ---------------------------------------------------------------------------
// Pictures

void TRSVObjectStore::ReleaseBitmap(int32_t idx) {
    // Gives up one reference. The slot stays in the table even when its picture is freed, because
    // other records refer to slots by index; FreeBitmapSlot reuses it later. An index of -1,
    // meaning no picture, is ignored.
    if (idx < 0 || idx >= BitmapSlotCount())
        return;
    TRSVBitmap& S = fBitmaps[static_cast<size_t>(idx)];
    if (S.fRefCount <= 1) {
        S.fBitmap.reset();
        S.fRefCount = 0;
    } else {
        --S.fRefCount;
    }
}

int32_t TRSVObjectStore::FreeBitmapSlot() {
    // An emptied slot is reused before the table grows. Growing may move the slots, so a reference
    // to one taken before this call must not be used after it.
    for (size_t i = 0; i < fBitmaps.size(); ++i)
        if (!fBitmaps[i].fBitmap)
            return static_cast<int32_t>(i);
    fBitmaps.emplace_back();
    return BitmapSlotCount() - 1;
}

int32_t TRSVObjectStore::BitmapRefCount(int32_t idx) const {
    if (idx < 0 || idx >= BitmapSlotCount() || !fBitmaps[static_cast<size_t>(idx)].fBitmap)
        return 0;
    return fBitmaps[static_cast<size_t>(idx)].fRefCount;
}

// The pointer is borrowed: the table owns the picture and may free it when its last reference
// goes.
TRSBitmap* TRSVObjectStore::SlotBitmap(int32_t idx) const {
    if (idx < 0 || idx >= BitmapSlotCount())
        return nullptr;
    return fBitmaps[static_cast<size_t>(idx)].fBitmap.get();
}

// Closes the gaps and renumbers. Slots A, empty and C become A and C with NewIndex {0, -1, 1}, so
// a record at index 2 moves to 1. The template must be renumbered too, and an index kept outside
// the records is out of date afterwards.
void TRSVObjectStore::CompactBitmapTable() {
    std::vector<int32_t> NewIndex(fBitmaps.size(), -1);
    std::vector<TRSVBitmap> Kept;
    for (size_t i = 0; i < fBitmaps.size(); ++i) {
        if (!fBitmaps[i].fBitmap)
            continue;
        NewIndex[i] = static_cast<int32_t>(Kept.size());
        Kept.push_back(std::move(fBitmaps[i]));
    }
    fBitmaps = std::move(Kept);
    const auto Renumber = [&](TRSVObject& O) {
        if (O.BitmapIdx >= 0)
            O.BitmapIdx = O.BitmapIdx < static_cast<int32_t>(NewIndex.size())
                              ? NewIndex[static_cast<size_t>(O.BitmapIdx)]
                              : -1;
    };
    Renumber(fNewObj);
    for (TRSVStackItem* Item : fHandles)
        Renumber(Item->Record);
}

// A picture at place i of the list lands in slot Base + i with a count of 0. Records added next
// claim slots through ShareObjBitmap, and ReleaseUnusedSlots(Base) then frees those nobody
// claimed.
int32_t TRSVObjectStore::AppendBitmapSlots(std::vector<std::unique_ptr<TRSBitmap>> Bitmaps) {
    const int32_t Base = BitmapSlotCount();
    for (auto& B : Bitmaps)
        fBitmaps.push_back(TRSVBitmap{std::move(B), 0});
    return Base;
}

void TRSVObjectStore::ReleaseUnusedSlots(int32_t From) {
    for (size_t i = static_cast<size_t>(std::max(From, 0)); i < fBitmaps.size(); ++i)
        if (fBitmaps[i].fRefCount <= 0) {
            fBitmaps[i].fBitmap.reset();
            fBitmaps[i].fRefCount = 0;
        }
}

void TRSVObjectStore::StoreObjBitmap(int32_t hobj, TRSBitmap* bmp) {
    TRSVObject& O = GetObjRecord(hobj);
    // The old reference goes before bmp is read, so bmp must not be the picture in this object's
    // own slot.
    ReleaseBitmap(O.BitmapIdx);
    O.BitmapIdx = -1;
    if (bmp == nullptr)
        return;
    if (fShareBitmaps) {
        // With sharing on, a slot with an equal picture is used again and only its count rises;
        // the newest slots are tried first.
        for (int32_t i = BitmapSlotCount() - 1; i >= 0; --i) {
            TRSVBitmap& S = fBitmaps[static_cast<size_t>(i)];
            if (S.fBitmap && BitmapsEqual(*S.fBitmap, *bmp)) {
                ++S.fRefCount;
                O.BitmapIdx = i;
                return;
            }
        }
    }
    // The store keeps a copy, so bmp remains the caller's.
    auto Copy = std::make_unique<TRSBitmap>();
    Copy->AssignEx(bmp, false);
    AdoptObjBitmap(hobj, std::move(Copy));
}

// Takes the picture over without copying it or looking for an equal one, even when sharing is on.
// Null just clears the object's picture; otherwise the slot starts with a count of 1.
int32_t TRSVObjectStore::AdoptObjBitmap(int32_t hobj, std::unique_ptr<TRSBitmap> bmp) {
    TRSVObject& O = GetObjRecord(hobj);
    ReleaseBitmap(O.BitmapIdx);
    O.BitmapIdx = -1;
    if (!bmp)
        return -1;
    const int32_t Slot = FreeBitmapSlot();
    fBitmaps[static_cast<size_t>(Slot)] = TRSVBitmap{std::move(bmp), 1};
    O.BitmapIdx = Slot;
    return Slot;
}

void TRSVObjectStore::ShareObjBitmap(int32_t hobj, int32_t idx) {
    // Counting comes before releasing. For an object that is given its own slot with a count of 1,
    // the count goes to 2 and back to 1; in the other order the picture would be freed on the way.
    TRSVObject& O = GetObjRecord(hobj);
    // Taking one's own slot again must not free it first.
    if (idx >= 0 && idx < BitmapSlotCount() && fBitmaps[static_cast<size_t>(idx)].fBitmap)
        ++fBitmaps[static_cast<size_t>(idx)].fRefCount;
    else
        idx = -1;
    ReleaseBitmap(O.BitmapIdx);
    O.BitmapIdx = -1;
    if (idx < 0)
        return;
    if (fShareBitmaps) {
        O.BitmapIdx = idx;
        return;
    }
    // With sharing off the provisional reference is taken back and the object gets its own copy.
    // The bare decrement frees nothing, even at 0, so the picture is still there to copy from.
    --fBitmaps[static_cast<size_t>(idx)].fRefCount;
    auto Copy = std::make_unique<TRSBitmap>();
    Copy->AssignEx(fBitmaps[static_cast<size_t>(idx)].fBitmap.get(), false);
    AdoptObjBitmap(hobj, std::move(Copy));
}

void TRSVObjectStore::SetObjBitmap(int32_t hobj, TRSBitmap* v) {
    StoreObjBitmap(hobj, v);
    UpdateUnlessTemplate(hobj);
}

// The pointer is borrowed, and objects may share the slot, so changes made through it show in
// those objects as well.
TRSBitmap* TRSVObjectStore::GetObjBitmap(int32_t hobj) {
    const int32_t idx = GetObjRecord(hobj).BitmapIdx;
    if (idx < 0 || idx >= BitmapSlotCount())
        return nullptr;
    return fBitmaps[static_cast<size_t>(idx)].fBitmap.get();
}

TRSBitmap* TRSVObjectStore::GetObjBitmapAlpha(int32_t hobj) {
    TRSBitmap* B = GetObjBitmap(hobj);
    return B ? B->AlphaChannel() : nullptr;
}

namespace {
// A picture read by a temporary I/O component into B; false when the load aborted.
template <typename LoadFn> bool LoadObjectPicture(TRSBitmap& B, LoadFn&& Load) {
    TRastrumIO IO;
    IO.SetAttachedRSBitmap(&B);
    bool ok = false;
    try {
        // Success needs all three: the loader says so, nobody aborted, and there is a picture to
        // show for it.
        ok = Load(IO) && !IO.Aborting() && !B.IsEmpty();
    } catch (const EStreamError&) {
        ok = false; // a file that does not open or read is a failed load, the picture unchanged
    }
    // The catch falls through to here, so the caller's bitmap is detached after a failed read as
    // well, before IO is destroyed.
    IO.SetAttachedRSBitmap(nullptr);
    return ok;
}
} // namespace

void TRSVObjectStore::SetObjBitmapICO(int32_t hobj, int32_t ico, int32_t iwidth, int32_t iheight) {
    GetObjRecord(hobj); // a bad handle raises before anything is read
    // A size below 1 removes the object's picture.
    if (iwidth < 1 || iheight < 1) {
        SetObjBitmap(hobj, nullptr);
        return;
    }
    TRSBitmap Pic;
    Pic.Allocate(iwidth, iheight, TRSPixelFormat::rs24RGB);
    // Black is the ground on which the icon is laid, and what remains if no icon can be loaded.
    Pic.Fill(0.0);
    TRSBitmap Icon;
    // Before the image formats are started (a store made ahead of the start chain) nothing
    // can be decoded, and the picture stays as created, like an icon that does not load.
    if (FileFormatsFilled()) {
        if (std::unique_ptr<TRSResourceStream> Res = OpenResource(TRSResourceName(ico), RT_RCDATA))
            if (!LoadObjectPicture(Icon, [&](TRastrumIO& IO) { return IO.LoadFromStream(*Res, ft::PNG); }))
                Icon.FreeImage(true);
    }
    if (!Icon.IsEmpty()) {
        // The loop below reads three bytes per pixel and iwidth pixels per row, so format and size
        // must both match Pic before it runs.
        if (Icon.PixelFormat() != TRSPixelFormat::rs24RGB)
            Icon.SetPixelFormat(TRSPixelFormat::rs24RGB);
        if (Icon.Width() != iwidth || Icon.Height() != iheight)
            ResampleBitmapInPlace(Icon, TResampleFilter::rfFastLinear, iwidth, iheight);
        const bool HasAlpha = Icon.HasAlphaChannel();
        for (int32_t y = 0; y < iheight; ++y) {
            const auto* Src = static_cast<const uint8_t*>(Icon.GetScanLine(y));
            const auto* A =
                HasAlpha ? static_cast<const uint8_t*>(Icon.AlphaChannel()->GetScanLine(y)) : nullptr;
            auto* Dst = static_cast<uint8_t*>(Pic.GetScanLine(y));
            // Blends over black: each of a pixel's three bytes is scaled by the alpha at i / 3,
            // and 127 rounds to the nearest value. A byte of 200 with alpha 128 gives (25600 +
            // 127) / 255 = 100. Without alpha the byte is copied.
            for (int32_t i = 0; i < 3 * iwidth; ++i)
                Dst[i] = A ? static_cast<uint8_t>((Src[i] * A[i / 3] + 127) / 255) : Src[i];
        }
    }
    SetObjBitmap(hobj, &Pic);
}

void TRSVObjectStore::ObjSetTBitmap(int32_t hobj, TBitmap* bmp) {
    if (!bmp) {
        SetObjBitmap(hobj, nullptr);
        return;
    }
    TRSBitmap Copy(bmp);
    SetObjBitmap(hobj, &Copy);
}

bool TRSVObjectStore::SetObjBitmapFromFile(int32_t hobj, const std::string& FileName) {
    GetObjRecord(hobj);
    // An empty name, or one that GetURLType classes as something other than 0, is turned down
    // before any reading.
    if (FileName.empty() || GetURLType(FileName) != 0)
        return false;
    TRSBitmap B;
    if (!LoadObjectPicture(B, [&](TRastrumIO& IO) { return IO.LoadFromFile(FileName, int32_t{0}); }))
        return false;
    // Reached after a complete load, so a failure leaves the old picture in place. Unlike
    // SetObjBitmap, this asks for no redraw; that is up to the caller.
    StoreObjBitmap(hobj, &B);
    return true;
}

bool TRSVObjectStore::SetObjBitmapFromStream(int32_t hobj, TStream& Stream, int32_t FileFormat) {
    GetObjRecord(hobj);
    TRSBitmap B;
    if (!LoadObjectPicture(B, [&](TRastrumIO& IO) { return IO.LoadFromStream(Stream, FileFormat); }))
        return false;
    StoreObjBitmap(hobj, &B);
    return true;
}

void TRSVObjectStore::SetObjBitmapAlpha(int32_t hobj, TRSBitmap* v) {
    TRSBitmap* A = GetObjBitmapAlpha(hobj);
    // Writes into the slot's own picture, so objects sharing it get the new alpha too. Nothing is
    // written when v is null or the picture has no alpha channel.
    if (A && v)
        A->AssignEx(v, false);
    UpdateUnlessTemplate(hobj);
}

// ---------------------------------------------------------------------------
// Text and font

void TRSVObjectStore::SetObjFont(int32_t hobj, const TLogFontW& Font, TColor FontColor) {
    TRSVObject& O = GetObjRecord(hobj);
    O.LogFont = Font;
    // The text colour has no field of its own here: it is the pen colour, so setting a font
    // changes that as well.
    O.PenColor = FontColor;
    UpdateUnlessTemplate(hobj);
}

void TRSVObjectStore::SetObjText(int32_t hobj, const std::u16string& v) {
    TRSVObject& O = GetObjRecord(hobj);
    // The format references count characters of the old text, so they would be wrong for the new
    // one.
    O.TextFormatRef.reset();
    O.TextFormat.reset();
    std::u16string T;
    T.reserve(v.size());
    for (const char16_t c : v)
        if (c != u'\r')
            T.push_back(c);
    O.Text = std::move(T);
    // Must follow the assignment, as the box is fitted to the text now in the record.
    if (O.TextAutoSize)
        StretchTextRect(hobj);
    UpdateUnlessTemplate(hobj);
}

void TRSVObjectStore::SetObjTextCurve(int32_t hobj, double x, double y) {
    // Appends a point in fractions of the box, the scale SetObjTextCurveShape uses: (0.5, 0.5) is
    // its centre. No redraw is asked for.
    GetObjRecord(hobj).CurvedPos.push_back({x, y});
}

void TRSVObjectStore::SetObjTextCurveShape(int32_t hobj, TRSCurve Shape, int32_t Phase, bool Forward) {
    using enum TRSCurve;
    TRSVObject& O = GetObjRecord(hobj);
    O.CurvedPos.clear();
    const auto Deg = [](int32_t a) { return a * M_PI / 180; };
    // The points of the ellipse inscribed in the box for the angles From .. To (either way).
    const auto Sweep = [&](int32_t From, int32_t To) {
        const int32_t Step = From <= To ? 1 : -1;
        // Testing for the end inside the loop includes both end angles, so a full turn gives 361
        // points with the first and last in one place. Angle 0 lies at (0.5, 1) and angle 90 at
        // (1, 0.5).
        for (int32_t a = From;; a += Step) {
            O.CurvedPos.push_back({std::sin(Deg(a)) / 2 + 0.5, std::cos(Deg(a)) / 2 + 0.5});
            if (a == To)
                break;
        }
    };
    switch (Shape) {
    case rscEllipse:
        Forward ? Sweep(Phase + 360, Phase) : Sweep(Phase, Phase + 360);
        break;
    case rscCosine:
        // One full cosine period from left to right, whatever Forward says. With Phase 0 the
        // height is 1 at the ends and 0 in the middle.
        for (int32_t a = Phase + 360, k = 1; a >= Phase; --a, ++k)
            O.CurvedPos.push_back({k / 360.0, std::cos(Deg(a)) / 2 + 0.5});
        break;
    case rscVertical:
        O.CurvedPos =
            Forward ? std::vector<TDPoint>{{0.5, 0}, {0.5, 1}} : std::vector<TDPoint>{{0.5, 1}, {0.5, 0}};
        break;
    case rscHorizontal:
        O.CurvedPos =
            Forward ? std::vector<TDPoint>{{0, 0.5}, {1, 0.5}} : std::vector<TDPoint>{{1, 0.5}, {0, 0.5}};
        break;
    case rscArc:
        // Half the ellipse. With Phase 0 and Forward it runs from (1, 0.5) through (0.5, 1) to (0,
        // 0.5).
        Forward ? Sweep(Phase + 90, Phase - 90) : Sweep(Phase - 90, Phase + 90);
        break;
    // The list was cleared above, so this choice removes the curve.
    case rscNone:
        break;
    }
    UpdateUnlessTemplate(hobj);
}

void TRSVObjectStore::SetObjTextCurveFromPolyline(int32_t hobj, int32_t Source) {
    const TRSVObject& P = GetObjRecord(Source);
    std::vector<TDPoint> Curve;
    Curve.reserve(P.PolyPoints.size());
    // The stored points belong to the base box, not the present corners, so they are scaled by the
    // base size. With a base from 20 to 120, x = 70 becomes 0.5; a base without width or height
    // gives 0 for that coordinate.
    const double W = std::fabs(static_cast<double>(P.PolyBaseX2) - P.PolyBaseX1),
                 H = std::fabs(static_cast<double>(P.PolyBaseY2) - P.PolyBaseY1);
    for (const TPoint& p : P.PolyPoints)
        Curve.push_back({W > 0 ? (p.X - static_cast<double>(P.PolyBaseX1)) / W : 0.0,
                         H > 0 ? (p.Y - static_cast<double>(P.PolyBaseY1)) / H : 0.0});
    GetObjRecord(hobj).CurvedPos = std::move(Curve);
}

std::u16string TRSVObjectStore::GetObjText(int32_t hobj) const {
    const TRSVObject& O = GetObjRecord(hobj);
    return O.Text ? *O.Text : std::u16string();
}

double TRSVObjectStore::GetObjFontAngle(int32_t hobj) const {
    const TRSVObject& O = GetObjRecord(hobj);
    // LOGFONT holds the escapement in tenths of a degree, so 450 reads as 45.0.
    return O.LogFont ? O.LogFont->lfEscapement / 10.0 : 0.0;
}

void TRSVObjectStore::SetObjFontAngle(int32_t hobj, double v) {
    TRSVObject& O = GetObjRecord(hobj);
    // Further decimals are cut, not rounded: 12.34 is stored as 123 and reads back as 12.3.
    // Without a font the value is dropped, as in the other font setters.
    if (O.LogFont)
        O.LogFont->lfEscapement = TruncToInt32(v * 10);
    UpdateUnlessTemplate(hobj);
}

int32_t TRSVObjectStore::GetObjFontHeight(int32_t hobj) const {
    const TRSVObject& O = GetObjRecord(hobj);
    return O.LogFont ? O.LogFont->lfHeight : 0;
}

void TRSVObjectStore::SetObjFontHeight(int32_t hobj, int32_t v) {
    TRSVObject& O = GetObjRecord(hobj);
    if (O.LogFont)
        O.LogFont->lfHeight = v;
    UpdateUnlessTemplate(hobj);
}

std::u16string TRSVObjectStore::GetObjFontName(int32_t hobj) const {
    const TRSVObject& O = GetObjRecord(hobj);
    if (!O.LogFont)
        return {};
    const char16_t* F = O.LogFont->lfFaceName;
    // The search is bounded by the array, so a name that fills it with no terminator still ends
    // there.
    return std::u16string(F, std::find(F, F + LF_FACESIZE, u'\0'));
}

void TRSVObjectStore::SetObjFontName(int32_t hobj, const std::u16string& v) {
    TRSVObject& O = GetObjRecord(hobj);
    if (O.LogFont) {
        // Clearing first and copying at most LF_FACESIZE - 1 characters leaves a terminator and no
        // remains of a longer old name; a name that is too long is cut.
        std::fill(std::begin(O.LogFont->lfFaceName), std::end(O.LogFont->lfFaceName), u'\0');
        std::copy_n(v.begin(), std::min<size_t>(v.size(), LF_FACESIZE - 1), O.LogFont->lfFaceName);
    }
    UpdateUnlessTemplate(hobj);
}

TFontStyles TRSVObjectStore::GetObjFontStyles(int32_t hobj) const {
    const TRSVObject& O = GetObjRecord(hobj);
    return O.LogFont ? LogFontToFontStyles(&*O.LogFont) : TFontStyles{};
}

void TRSVObjectStore::SetObjFontStyles(int32_t hobj, TFontStyles v) {
    TRSVObject& O = GetObjRecord(hobj);
    if (O.LogFont) {
        // Weight has two outcomes here, so any in-between weight the font had is replaced by 400
        // or bold.
        O.LogFont->lfWeight = v.Contains(TFontStyle::fsBold) ? FW_BOLD : 400;
        O.LogFont->lfItalic = v.Contains(TFontStyle::fsItalic);
        O.LogFont->lfUnderline = v.Contains(TFontStyle::fsUnderline);
        O.LogFont->lfStrikeOut = v.Contains(TFontStyle::fsStrikeOut);
    }
    UpdateUnlessTemplate(hobj);
}

void TRSVObjectStore::SetObjTextCurveCharRot(int32_t hobj, double v) {
    // Stored in tenths with the rest cut off, so 2.57 becomes 25.
    Store(hobj, &TRSVObject::CurvedCharRot, TruncToInt32(v * 10));
}

// ---------------------------------------------------------------------------
// Geometry

void TRSVObjectStore::OrderCorners(TRSVObject& O) {
    // Each axis is sorted on its own, so any two opposite corners become the upper left and lower
    // right one.
    if (O.x1 > O.x2)
        std::swap(O.x1, O.x2);
    if (O.y1 > O.y2)
        std::swap(O.y1, O.y2);
}

void TRSVObjectStore::GetObjRect(int32_t hobj, TRect& Rect) const {
    const TRSVObject& O = GetObjRecord(hobj);
    // Right and Bottom are the inclusive corners, so Right - Left is one less than the width
    // Extent reports.
    Rect = TRect(O.x1, O.y1, O.x2, O.y2);
}

void TRSVObjectStore::SetObjRect(int32_t hobj, const TRect& Rect, bool bMaintainAspectRatio) {
    TRSVObject& O = GetObjRecord(hobj);
    TRect R = Rect;
    // Fitting applies to a bitmap object that has a picture; others take Rect as given. The
    // corners are stored unsorted, which lets a line keep its direction.
    if (bMaintainAspectRatio && O.Kind == TRSVObjectKind::rskBITMAP) {
        if (TRSBitmap* B = GetObjBitmap(hobj))
            R = CalcFitImageRectInRect(B->Width(), B->Height(), Rect, true, true, true, true, 0, false);
    }
    O.x1 = R.Left, O.y1 = R.Top, O.x2 = R.Right, O.y2 = R.Bottom;
    UpdateUnlessTemplate(hobj);
}

namespace {
// The sum is formed in 64 bits and held at the limits: 2147483640 moved by 100 stops at 2147483647
// instead of wrapping.
int32_t Shifted(int32_t v, int64_t d) {
    return static_cast<int32_t>(std::clamp<int64_t>(v + d, INT32_MIN, INT32_MAX));
}
} // namespace

void TRSVObjectStore::MoveObjectBy(int32_t hobj, int32_t dx, int32_t dy) {
    TRSVObject* O = FindObjRecord(hobj);
    // Unlike most setters this ignores a bad, negative or removed handle without raising, and it
    // makes no host call, so the caller asks for the redraw.
    if (!O || hobj < 0 || IsDeadObject(hobj))
        return;
    const auto Add = [](int32_t& v, int32_t d) { v = SatInt32(int64_t{v} + d); };
    Add(O->x1, dx), Add(O->x2, dx), Add(O->y1, dy), Add(O->y2, dy);
    // Angle points are absolute coordinates and must move with the box. Polyline points need no
    // change, since they are mapped from their base box when read.
    if (O->Kind == TRSVObjectKind::rskANGLE)
        for (TPoint& P : O->AnglePoints)
            Add(P.X, dx), Add(P.Y, dy);
}

void TRSVObjectStore::MoveCorner(int32_t hobj, int32_t TRSVObject::*Corner, int32_t TRSVObject::*Opposite,
                                 int32_t v) {
    TRSVObject& O = GetObjRecord(hobj);
    // The opposite corner moves by the same distance, so the size is kept: with corners 10 and 60,
    // moving the first to 30 puts the other at 80. It has to come first, as the distance is
    // measured from the old corner.
    O.*Opposite = Shifted(O.*Opposite, static_cast<int64_t>(v) - O.*Corner);
    O.*Corner = v;
    UpdateUnlessTemplate(hobj);
}

int32_t TRSVObjectStore::Extent(int32_t hobj, int32_t TRSVObject::*Lo, int32_t TRSVObject::*Hi) const {
    const TRSVObject& O = GetObjRecord(hobj);
    // Corners are inclusive, so 0 and 63 give 64. Swapped corners give the same size, and the
    // widest spans are held at INT32_MAX.
    return static_cast<int32_t>(
        std::min<int64_t>(std::llabs(static_cast<int64_t>(O.*Hi) - O.*Lo) + 1, INT32_MAX));
}

void TRSVObjectStore::SetExtent(int32_t hobj, int32_t TRSVObject::*Lo, int32_t TRSVObject::*Hi, int32_t v) {
    TRSVObject& O = GetObjRecord(hobj);
    // The inverse of Extent with Lo kept in place: from 10, a size of 64 puts Hi at 73.
    O.*Hi = Shifted(O.*Lo, static_cast<int64_t>(v) - 1);
    UpdateUnlessTemplate(hobj);
}

// ---------------------------------------------------------------------------
// Kind, style, user data, extended objects

void TRSVObjectStore::SetObjKind(int32_t hobj, TRSVObjectKind v) {
    using enum TRSVObjectKind;
    TRSVObject& O = GetObjRecord(hobj);
    O.Kind = v;
    // Fills in what the new kind needs, with the template's font as the default, but removes
    // nothing the new kind does not use. That clearing happens only in SettleAddedRecord.
    if (IsTextKind(v) || v == rskRULER || v == rskANGLE || v == rskMEMO) {
        if (!O.LogFont)
            O.LogFont = fNewObj.LogFont;
        if (IsTextKind(v) && !O.Text)
            O.Text = std::u16string();
    }
    UpdateUnlessTemplate(hobj);
}

void TRSVObjectStore::SetObjStyle(int32_t hobj, TRSVStyle v) {
    // An object that is no longer selectable must not stay in the selection. Its group is
    // deselected along with it.
    if (!v.Contains(TRSVStyleItem::rsvsSelectable) && hobj != RSV_TEMPLATE)
        UnSelObject(hobj);
    Store(hobj, &TRSVObject::Style, v);
}

void TRSVObjectStore::SetObjUserData(int32_t hobj, void* Data, int32_t Length) {
    TRSVObject& O = GetObjRecord(hobj);
    // With data and a positive length the bytes are copied and the record owns them. Otherwise
    // just the pointer is kept and its target stays the caller's. Each branch clears the other
    // form, and null data clears both.
    if (Length > 0 && Data != nullptr) {
        const auto* P = static_cast<const uint8_t*>(Data);
        O.UserDataBlock.assign(P, P + Length);
        O.UserDataPointer = nullptr;
    } else {
        O.UserDataBlock.clear();
        O.UserDataPointer = Data;
    }
    UpdateUnlessTemplate(hobj);
}

void TRSVObjectStore::SetExtendedObjectToPut(const std::string& Name) {
    // The old instance goes and the name is noted before creation is tried, so a name that yields
    // no object leaves the template without an instance but with the new name recorded.
    fNewObj.extendedObject.reset();
    fExtendedObjectToPut = Name;
    auto E = CreateExtendedObjectByName(Name);
    if (!E)
        return;
    // The parent is set first, so that it is in place when Initialize runs.
    E->SetParent(H().VectParent());
    E->Initialize();
    // This instance serves as a pattern: adding an object from the template clones it, and
    // SettleAddedRecord keeps the clone if the record's kind is rskEXTENDED.
    fNewObj.extendedObject.reset(std::move(E));
}

} // namespace rs
