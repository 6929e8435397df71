// The layer operations on the list: inserting layers of each kind, removing them,
// clearing the list, arranging (masks move with their owners) and setting properties by
// name. Each operation checks its arguments first and records its undo entry just before
// the first change (the shared context's SaveUndo), so a call that changes nothing records nothing.
#include <algorithm>
#include <functional>

#include "rsmath.h"
#include "rsmessages.h"
#include "rsmsgwords.h"
#include "rsviewcontext.h"
#include "rsviewlayerops.h"
#include "rsviewmouse.h"
#include "rsviewupdate.h"
#include "rsxbitmaps.h"
#include "rsxlayers.h"
#include "rsxlayers_factory.h"
#include "rsxlayers_image.h"
#include "rsxlayers_polyline.h"
#include "rtlconsts.h"
#include "stringlist.h"
#include "syscolors.h"

namespace rs {

TRSViewLayerOps::TRSViewLayerOps(TRSViewContext& Context, IRSViewLayerOpsHost& Host, TRSViewMouse& Mouse)
    : fCtx(Context), fHost(Host), fMouse(Mouse), fLayers(Context.Layers()) {}
TRSViewLayerOps::~TRSViewLayerOps() = default;

// The option is read from the host at each call, so switching it takes effect with the next
// operation. Removal and moving use this answer alone, while the insertions narrow it further in
// InsertUndoAsked.
bool TRSViewLayerOps::UndoByCode() {
    return fHost.OpsLayerOptions().Contains(TRSLayerOption::loAutoUndoChangesByCode);
}

TRSLayer* TRSViewLayerOps::CurrentLayer() {
    return GetLayer(fLayers.CurrentIndex());
}

namespace {

// SaveInsertUndo picks a row by the numeric value of the layer kind, so the rows of the table
// below must stay in the order of TRSLayerKind. A new kind needs its row at the matching place.
struct TLayerInsertUndo {
    TMsgLanguageWords Caption;
    int32_t Operation;
};

// The undo caption and operation code of inserting a layer of each kind.
constexpr TLayerInsertUndo kLayerInsertUndo[TRSLayerKindCount] = {
    {TMsgLanguageWords::RSMsg_NewImageLayer, 114}, {TMsgLanguageWords::RSMsg_NewShapeLayer, 115},
    {TMsgLanguageWords::RSMsg_NewLineLayer, 116},  {TMsgLanguageWords::RSMsg_NewPolylineLayer, 117},
    {TMsgLanguageWords::RSMsg_NewTextLayer, 118},  {TMsgLanguageWords::RSMsg_NewAngleLayer, 132},
};

constexpr int32_t kOpRemoveLayer = 122;
constexpr int32_t kOpArrangeLayers = 124;
constexpr int32_t kOpLayerProperties = 125;
constexpr int32_t kOpConvertLayers = 125;

} // namespace

// Takes ownership of a ready layer and puts it at the end of the list. Unlike the overloads that
// go through LayersInsertEx, it records no undo entry, applies no layer defaults, leaves the
// current index alone and raises no new-layer event; a caller that wants these must do them
// itself.
int32_t TRSViewLayerOps::LayersAdd(std::unique_ptr<TRSLayer> Layer) {
    Layer->RS_SetOwner(fHost.OpsLayerOwner());
    fHost.OpsMakeGuidUnique(*Layer);
    fLayers.Add(std::move(Layer));
    fCtx.Update().PendingLayersChange = true;
    return fLayers.Count() - 1;
}

int32_t TRSViewLayerOps::LayersAddKind(TRSLayerKind Kind, int32_t PosX, int32_t PosY, int32_t Width,
                                       int32_t Height) {
    std::unique_ptr<TRSLayer> l = NewLayerOfKind(Kind, fHost.OpsLayerOwner());
    // The place is set while the layer is still outside the list. Negative coordinates and sizes
    // of zero or less keep the values the layer was made with.
    SetLayerPlace(*l, PosX, PosY, Width, Height);
    return LayersAdd(std::move(l));
}

// LayersRemoveEx asks about c + 1 even when c is the last layer, so the list must accept an index
// equal to its count here.
bool TRSViewLayerOps::LayerIsMaskAt(int32_t Index) const {
    return fLayers.RidesBelowAt(Index);
}

// The list is made on first use and the same object is returned from then on. PlaceNewLayer tests
// the pointer itself, so inserting a layer does not create an empty list.
TStringList& TRSViewLayerOps::LayerDefaults() {
    if (!fLayerDefaults)
        fLayerDefaults = std::make_unique<TStringList>();
    return *fLayerDefaults;
}

void TRSViewLayerOps::DoNewLayer(int32_t LayerIdx, TRSLayerKind LayerKind) {
    fHost.OpsNewLayerEvent(LayerIdx, LayerKind);
}

// Makes a layer of the given kind and hands it to PlaceNewLayer, which does the sizing, the undo
// entry and the insertion. SrcBitmap counts only for image layers. With DoCopyBitmap false the new
// layer takes over the caller's bitmap itself, so the caller must not free it afterwards. The kind
// and position checks come first, and when they throw the bitmap still belongs to the caller.
int32_t TRSViewLayerOps::LayersInsertEx(int32_t Position, TRSLayerKind Kind, int32_t PosX, int32_t PosY,
                                        int32_t Width, int32_t Height, TRSBitmap* SrcBitmap,
                                        bool DoCopyBitmap, bool DoSaveUndo, bool AssignDefaults,
                                        bool SelLayer) {
    const auto kindNo = static_cast<int32_t>(Kind);
    if (kindNo < 0 || kindNo >= TRSLayerKindCount)
        throw ERSException(SLayerInsertionInvalidType(kindNo));
    // A position outside the list is refused before anything is made or recorded.
    if (Position < 0 || Position > fLayers.Count())
        throw EListError(SListIndexError(Position));

    std::unique_ptr<TRSLayer> layer;
    if (Kind == TRSLayerKind::rslkImage) {
        TRSBitmap* bmp = nullptr;
        if (SrcBitmap) {
            if (DoCopyBitmap) {
                auto copy = std::make_unique<TRSBitmap>();
                copy->Assign(SrcBitmap);
                bmp = copy.release();
            } else {
                bmp = SrcBitmap;
            }
        } else {
            // Without a source bitmap the blank one gets its size from the first of three sources
            // that applies: the requested size if both sides are positive, the current image with
            // its location and pixel format if it is valid, or ImageSide. The last two are raised
            // to at least 1 by 1 pixel.
            auto fresh = std::make_unique<TRSBitmap>();
            if (Width > 0 && Height > 0) {
                fresh->Allocate(Width, Height, TRSPixelFormat::rs24RGB);
            } else if (TRSBitmap* image = fHost.OpsImage(); fHost.OpsImageValid() && image) {
                fresh->SetLocation(image->Location());
                fresh->Allocate(std::max(1, image->Width()), std::max(1, image->Height()),
                                image->PixelFormat());
            } else {
                fresh->Allocate(std::max(1, ImageSide(false)), std::max(1, ImageSide(true)),
                                TRSPixelFormat::rs24RGB);
            }
            // ColorToRGB turns a system colour into a plain one, and the mask keeps its three
            // colour bytes, so the unsigned value passed as a double is between 0 and 0xFFFFFF.
            fresh->Fill(
                static_cast<double>(static_cast<uint32_t>(ColorToRGB(fHost.OpsBackground())) & 0xFFFFFF));
            fresh->RemoveAlphaChannel(false, clNone);
            bmp = fresh.release();
        }
        layer = std::make_unique<TRSImageLayer>(fHost.OpsLayerOwner(), bmp, true);
    } else {
        layer = NewLayerOfKind(Kind, fHost.OpsLayerOwner());
    }
    return PlaceNewLayer(Position, std::move(layer), PosX, PosY, Width, Height, DoSaveUndo, AssignDefaults,
                         SelLayer);
}

// The common end of every insertion that goes through LayersInsertEx or InsertMadeLayer. It
// settles the index, records undo, sizes and positions the layer, applies the defaults, inserts it
// and sets the current layer. The returned index can differ from Position, so callers must use it
// and not the value they passed.
int32_t TRSViewLayerOps::PlaceNewLayer(int32_t Position, std::unique_ptr<TRSLayer> Layer, int32_t PosX,
                                       int32_t PosY, int32_t Width, int32_t Height, bool DoSaveUndo,
                                       bool AssignDefaults, bool SelLayer) {
    // Layers made by the caller arrive here without passing LayersInsertEx, so the position is
    // checked again. A position equal to the count is valid and means the top of the list.
    if (Position < 0 || Position > fLayers.Count())
        throw EListError(SListIndexError(Position));
    std::unique_ptr<TRSLayer> layer = std::move(Layer);
    fHost.OpsMakeGuidUnique(*layer);

    // The list may shift the position, depending on whether this layer is allowed to be the bottom
    // one.
    const int32_t idx = fLayers.InsertionPlace(Position, layer->StackMayBeBottom());

    // This must come before the insertion, so that the entry holds the list without the new layer.
    SaveInsertUndo(layer->Kind(), DoSaveUndo);

    // Sizes of zero or less mean that none was asked for. The bitmap overload passes -1 for both
    // and so keeps the size the layer got from its bitmap.
    if (Width > 0)
        layer->SetWidth(Width);
    if (Height > 0)
        layer->SetHeight(Height);
    // A -1 in either coordinate selects automatic placement for both. Other negative values are
    // taken as real positions, which SetLayerPlace does not do.
    if (PosX != -1 && PosY != -1) {
        layer->SetPosX(PosX);
        layer->SetPosY(PosY);
    } else {
        const TSize area = fHost.OpsImageArea();
        // The zoom is a percentage, so this turns the visible area into layer units: an area 800
        // wide at zoom 50 gives 800 / 0.5 = 1600.
        const double vw = area.cx / (fCtx.Viewport().ZoomX() / 100),
                     vh = area.cy / (fCtx.Viewport().ZoomY() / 100);
        const int32_t w = layer->Width(), h = layer->Height();
        // New layers step diagonally by 40 so that they do not cover each other. For a layer 100
        // wide in a view 300 wide, offset 120 fits (100 + 120 + 50 = 270), but 160 gives 310 and
        // wraps to 40. The 90 is that first offset plus the margin of 50, so a layer that passes
        // this test still fits after wrapping. A larger one keeps the position it already has.
        if (!(w + 90 >= vw || h + 90 >= vh)) {
            fNextLayerPosition += 40;
            if (w + fNextLayerPosition + 50 > vw || h + fNextLayerPosition + 50 > vh)
                fNextLayerPosition = 40;
            layer->SetPosX(fNextLayerPosition);
            layer->SetPosY(fNextLayerPosition);
        }
    }
    // The defaults are applied after size and position, so a default naming one of these
    // properties wins over the arguments.
    if (AssignDefaults && fLayerDefaults && fLayerDefaults->Count() > 0)
        layer->SetProperties(*fLayerDefaults);

    const int32_t oldCurrent = fLayers.CurrentIndex();
    fLayers.Insert(idx, std::move(layer));
    fCtx.Update().PendingLayersChange = true;
    // When the new layer is not to be selected, the old current layer must stay current although
    // its index may have moved. With layer 2 current, an insertion at 1 makes it 3, while an
    // insertion at 3 leaves it at 2. If there was no current layer, the clamp below turns -1 into
    // 0.
    int32_t makeCurrent = idx;
    if (!SelLayer)
        makeCurrent = oldCurrent >= idx ? oldCurrent + 1 : oldCurrent;
    fLayers.SetCurrentIndex(-1);
    SetLayersCurrentEx(std::clamp(makeCurrent, 0, fLayers.Count() - 1), false, true, true);
    return idx;
}

// A kind outside the table is skipped without an entry. LayersInsertEx has already refused such a
// kind, but a layer made by the caller reaches this point unchecked.
void TRSViewLayerOps::SaveInsertUndo(TRSLayerKind Kind, bool DoSaveUndo) {
    const auto kindNo = static_cast<int32_t>(Kind);
    if (kindNo < 0 || kindNo >= TRSLayerKindCount)
        return;
    const TLayerInsertUndo& u = kLayerInsertUndo[kindNo];
    fCtx.SaveUndo(DoSaveUndo, GetMsgWord(u.Caption), TRSUndoSource::rsuObjectsAndLayers, u.Operation);
}

int32_t TRSViewLayerOps::LayersAddEx(TRSLayerKind Kind, int32_t PosX, int32_t PosY, int32_t Width,
                                     int32_t Height, TRSBitmap* SrcBitmap, bool DoCopyBitmap, bool DoSaveUndo,
                                     bool AssignDefaults, bool SelLayer) {
    const int32_t idx = LayersInsertEx(fLayers.Count(), Kind, PosX, PosY, Width, Height, SrcBitmap,
                                       DoCopyBitmap, DoSaveUndo, AssignDefaults, SelLayer);
    if (idx >= fLayers.Count())
        throw ERSException(SFailedToAddLayer(idx));
    return idx;
}

// To be called last, once the layer has all its properties, because the host is told of the new
// layer here. Index must be the one returned by the insertion, as the kind is read from the list
// at that place.
int32_t TRSViewLayerOps::FinishInsert(int32_t Index) {
    fHost.OpsNewLayer(Index, fLayers[static_cast<size_t>(Index)]->Kind());
    fHost.OpsImageChange(3);
    return Index;
}

// Three things must hold: the option for changes by code is set, an undo recorder exists, and that
// recorder has automatic undo on. The recorder is not even fetched when the option is off.
bool TRSViewLayerOps::InsertUndoAsked() {
    IRSUndoRecorder* r = UndoByCode() ? fCtx.UndoRecorder() : nullptr;
    return r != nullptr && r->AutoUndo();
}

int32_t TRSViewLayerOps::LayersInsert(int32_t Position, TRSLayerKind Kind, int32_t PosX, int32_t PosY,
                                      int32_t Width, int32_t Height) {
    return FinishInsert(LayersInsertEx(Position, Kind, PosX, PosY, Width, Height, nullptr, false,
                                       InsertUndoAsked(), true, true));
}

// The size of -1 by -1 leaves the layer at the size of its bitmap. A null Bitmap gives a blank
// image layer, and with DoCopy false the layer becomes the owner of Bitmap.
int32_t TRSViewLayerOps::LayersInsert(int32_t Position, TRSBitmap* Bitmap, int32_t PosX, int32_t PosY,
                                      bool DoCopy) {
    return FinishInsert(LayersInsertEx(Position, TRSLayerKind::rslkImage, PosX, PosY, -1, -1, Bitmap, DoCopy,
                                       InsertUndoAsked(), true, true));
}

// Makes a layer of the same kind as the source, with its own copy of the bitmap, then copies the
// rest with Assign. The source stays untouched and with its owner.
int32_t TRSViewLayerOps::LayersInsert(int32_t Position, TRSLayer* Layer, int32_t PosX, int32_t PosY,
                                      int32_t Width, int32_t Height) {
    TRSBitmap* src = Layer->ImageBitmap();
    const int32_t idx =
        LayersInsertEx(Position, Layer->Kind(), -1, -1, 0, 0, src, true, InsertUndoAsked(), true, true);
    TRSLayer* l = fLayers[static_cast<size_t>(idx)].get();
    l->Assign(Layer);
    // The requested place is set after Assign, which could otherwise overwrite it. It is also why
    // the insertion above is given no place of its own.
    SetLayerPlace(*l, PosX, PosY, Width, Height);
    return FinishInsert(idx);
}

// Each value is judged alone: a negative coordinate or a size of zero or less leaves that one
// property as it is. A call with (-1, 30, 0, 50) changes only the top position and the height.
void TRSViewLayerOps::SetLayerPlace(TRSLayer& Layer, int32_t PosX, int32_t PosY, int32_t Width,
                                    int32_t Height) {
    if (PosX >= 0)
        Layer.SetPosX(PosX);
    if (PosY >= 0)
        Layer.SetPosY(PosY);
    if (Width > 0)
        Layer.SetWidth(Width);
    if (Height > 0)
        Layer.SetHeight(Height);
}

int32_t TRSViewLayerOps::LayersAdd(TRSLayerKind Kind, int32_t PosX, int32_t PosY, int32_t Width,
                                   int32_t Height) {
    fMouse.CancelTools();
    // The count is read after the tools are cancelled, so the layer goes on top of the list as it
    // stands then.
    return LayersInsert(fLayers.Count(), Kind, PosX, PosY, Width, Height);
}

int32_t TRSViewLayerOps::LayersAdd(TRSBitmap* Bitmap, int32_t PosX, int32_t PosY, bool DoCopy) {
    fMouse.CancelTools();
    return LayersInsert(fLayers.Count(), Bitmap, PosX, PosY, DoCopy);
}

int32_t TRSViewLayerOps::LayersAdd(TRSLayer* Layer, int32_t PosX, int32_t PosY, int32_t Width,
                                   int32_t Height) {
    fMouse.CancelTools();
    return LayersInsert(fLayers.Count(), Layer, PosX, PosY, Width, Height);
}

// LyrIndex is one layer, -2 for the selected layers or -3 to clear the list; any other index
// outside the list is ignored. The bottom layer is never removed without a layer that can take its
// place, so the list does not become empty.
void TRSViewLayerOps::LayersRemoveEx(int32_t LyrIndex, bool SaveUndo, bool CallLayerNotify,
                                     bool SwapBackgroundProps, bool UpdateSelection) {
    if (LyrIndex == -3) {
        LayersClear(true);
        return;
    }
    if (LyrIndex != -2 && (LyrIndex < 0 || LyrIndex >= fLayers.Count()))
        return;
    if (CallLayerNotify)
        fHost.OpsLayerNotify(LyrIndex, TRSLayerEvent::rslBeforeRemove);
    const bool multi = fHost.OpsLayerOptions().Contains(TRSLayerOption::loAllowMultiSelect);
    // Without multiple selection, a request for the selected layers means the current one.
    if (LyrIndex == -2 && !multi)
        LyrIndex = fLayers.CurrentIndex();
    const bool protect = fHost.OpsLayerOptions().Contains(TRSLayerOption::loProtectBackground);
    if (!fLayers.AnyTarget(LyrIndex, protect))
        return; // nothing would be removed: no undo entry either
    fCtx.SaveUndo(SaveUndo, GetMsgWord(TMsgLanguageWords::RSMsg_RemoveLayer),
                  TRSUndoSource::rsuObjectsAndLayers, kOpRemoveLayer);

    const int32_t oldCurrent = fLayers.CurrentIndex();
    int32_t removedIndex = -1;
    // Going from the top down keeps the indexes still to be visited valid when a layer is removed.
    for (int32_t c = fLayers.Count() - 1; c >= 0; --c) {
        if (c >= fLayers.Count() || !fLayers.Targets(LyrIndex, c, protect))
            continue;
        // A mask sits directly above its layer and is removed with it. This happens before the
        // test below, so that index 1 then holds the layer that would really become the bottom
        // one.
        if (LayerIsMaskAt(c + 1))
            fLayers.Remove(c + 1);
        const bool hasImageAbove = fLayers.Count() > 1 && fLayers[1]->StackMayBeBottom();
        // If nothing above can serve as the bottom layer, layer 0 is kept and reduced to a single
        // white pixel. If it is current, the host is also given its bitmap again, since clearing
        // may have replaced it.
        if (c == 0 && !hasImageAbove) {
            fLayers[0]->ClearImage(static_cast<TColor>(0xFFFFFF), 1, 1);
            if (fLayers.CurrentIndex() == 0) {
                fHost.SetImageBitmap(fLayers[0]->Bitmap());
                fHost.SetImageValid(true);
            }
        } else {
            // The layer about to become the bottom one inherits the locked and selectable state of
            // the old background, which must be read before that is removed.
            if (SwapBackgroundProps && c == 0 && fLayers.Count() > 1) {
                fLayers[1]->SetLocked(fLayers[0]->Locked());
                fLayers[1]->SetSelectable(fLayers[0]->Selectable());
            }
            fLayers.Remove(c);
            removedIndex = c;
            if (fLayers.CurrentIndex() < 0)
                fHost.SetImageBitmap(fLayers[0]->Bitmap()); // never left pointing at a freed bitmap
        }
        fCtx.Update().PendingLayersChange = true;
        // A single index is done after one pass, while -2 goes on through all the selected layers.
        if (LyrIndex != -2)
            break;
    }
    if (!UpdateSelection)
        return;
    // When the current layer was removed, the same index is chosen again, or the new top if that
    // is past the end. With four layers and the last one current, removing it leaves three and
    // selects index 2.
    if (fLayers.CurrentIndex() == -1)
        SetLayersCurrentEx(std::min(oldCurrent, fLayers.Count() - 1), false, false, true);
    else if (fLayers.CurrentIndex() == 0)
        fHost.OpsUpdate();
    // Because the loop runs downwards, removedIndex is the lowest index removed. It stays -1 when
    // layer 0 was only cleared, and then the host gets an image change instead of the removal
    // event.
    if (CallLayerNotify && removedIndex >= 0)
        fHost.OpsLayerNotify(removedIndex, TRSLayerEvent::rslRemoved);
    else
        fHost.OpsImageChange(3);
}

void TRSViewLayerOps::LayersRemove(int32_t LyrIndex, bool SwapBackgroundProps) {
    LayersRemoveEx(LyrIndex, UndoByCode(), false, SwapBackgroundProps, true);
}

// Keeps only the bottom layer and makes it current. The host's bitmap is pointed at that layer
// right after the others go, since it may have belonged to one of them. With ClearLayer0 the layer
// also returns to its defaults, locked and without a visible box, and pending updates are dropped.
void TRSViewLayerOps::LayersClear(bool ClearLayer0) {
    fLayers.KeepBottom(1);
    fLayers.SetCurrentIndex(-1);
    fHost.SetImageBitmap(fLayers[0]->Bitmap());
    fCtx.Update().PendingLayersChange = true;
    SetLayersCurrentEx(0, false, false, true);
    if (ClearLayer0) {
        TRSLayer& l0 = *fLayers[0];
        l0.SetDefaults();
        l0.SetVisibleBox(false);
        l0.SetLocked(true);
        fCtx.Update().Clear();
    }
}

// Runs before a move, so that the locked and selectable states stay with the bottom place and not
// with the layer. If the move goes to 0, the incoming layer is From; if it starts at 0, layer 1
// will slide down and is the one to exchange with. Moves that do not touch index 0 change nothing.
void TRSViewLayerOps::SwapBackgroundTraits(int32_t From, int32_t To) {
    if ((From == 0 || To == 0) && fLayers.Count() > 1) {
        TRSLayer& comes = To == 0 ? *fLayers[static_cast<size_t>(From)] : *fLayers[1];
        TRSLayer& l0 = *fLayers[0];
        const bool locked = comes.Locked(), selectable = comes.Selectable();
        comes.SetLocked(l0.Locked());
        comes.SetSelectable(l0.Selectable());
        l0.SetLocked(locked);
        l0.SetSelectable(selectable);
    }
}

// CurIndex is one layer or -2 for the selected ones. The members to move are worked out first; if
// there are none, no undo entry is made and no repaint asked for, but the current layer is still
// set again.
void TRSViewLayerOps::LayersArrangeEx(int32_t CurIndex, int32_t NewIndex, bool SaveUndo, bool CallLayerNotify,
                                      bool SwapBackgroundProps) {
    if (CurIndex != -2 && (CurIndex < 0 || CurIndex >= fLayers.Count()))
        return;
    if (CurIndex == -2 && !fHost.OpsLayerOptions().Contains(TRSLayerOption::loAllowMultiSelect))
        CurIndex = fLayers.CurrentIndex();
    if (CurIndex < 0 && CurIndex != -2)
        return;

    // Where the layers go, worked out before anything changes.
    const std::vector<int32_t> members = fLayers.ArrangeMembers(CurIndex, NewIndex);

    // Indexes change during the move, so the current layer is remembered by pointer and looked up
    // again afterwards.
    TRSLayer* remembered = fLayers.Current();
    if (!members.empty())
        fCtx.SaveUndo(SaveUndo, GetMsgWord(TMsgLanguageWords::RSMsg_ArrangeLayers),
                      TRSUndoSource::rsuObjectsAndLayers, kOpArrangeLayers);
    fLayers.SetCurrentIndex(-1);
    std::function<void(int32_t, int32_t)> beforeMove;
    if (SwapBackgroundProps)
        beforeMove = [this](int32_t From, int32_t To) { SwapBackgroundTraits(From, To); };
    fLayers.Arrange(CurIndex, members, NewIndex, beforeMove);
    if (!members.empty())
        fCtx.Update().PendingLayersChange = true;
    if (remembered) {
        SetLayersCurrentEx(fLayers.IndexOf(remembered), false, false, true);
        if (CallLayerNotify)
            fHost.OpsLayerNotify(fLayers.CurrentIndex(), TRSLayerEvent::rslArranged);
    }
    if (!members.empty())
        fHost.OpsUpdate();
}

void TRSViewLayerOps::LayersMove(int32_t CurIndex, int32_t NewIndex) {
    LayersArrangeEx(CurIndex, NewIndex, UndoByCode(), false, false);
}

// LayerIndex is one layer, -2 for the selected ones or -3 for all of them. With Props every
// property in that list is set and PropName and Value are ignored; without it just that one pair
// is set. An empty UndoMsg gives the standard caption.
void TRSViewLayerOps::LayersSetPropertiesEx(int32_t LayerIndex, TStrings* Props, const std::string& PropName,
                                            const std::string& Value, bool SaveUndo,
                                            const std::string& UndoMsg) {
    if (LayerIndex != -2 && LayerIndex != -3 && (LayerIndex < 0 || LayerIndex >= fLayers.Count()))
        return;
    if (LayerIndex == -2 && !fHost.OpsLayerOptions().Contains(TRSLayerOption::loAllowMultiSelect))
        LayerIndex = fLayers.CurrentIndex();
    // The list's own target test does not get to see -3, which is answered here.
    auto matches = [&](int32_t i) { return LayerIndex == -3 || fLayers.Targets(LayerIndex, i); };
    if (LayerIndex != -3 && !fLayers.AnyTarget(LayerIndex))
        return;
    fCtx.SaveUndo(SaveUndo,
                  UndoMsg.empty() ? GetMsgWord(TMsgLanguageWords::RSMsg_SetLayerProperties) : UndoMsg,
                  TRSUndoSource::rsuLayer, kOpLayerProperties);
    for (int32_t i = fLayers.Count() - 1; i >= 0; --i) {
        TRSLayer& l = *fLayers[static_cast<size_t>(i)];
        if (!matches(i))
            continue;
        if (Props)
            l.SetProperties(*Props);
        else
            l.SetProperties(PropName, Value);
        if (LayerIndex >= 0)
            break;
    }
    fCtx.Update().PendingLayersChange = true;
    fHost.OpsUpdate();
}

void TRSViewLayerOps::LayersSetProperties(int32_t LayerIndex, const std::string& PropName,
                                          const std::string& Value) {
    fHost.OpsSetProperties(LayerIndex, nullptr, PropName, Value, UndoByCode(), std::string());
}

// Prefers the current layer if it is selected, then takes the lowest selected one. If none is
// selected it returns the current layer all the same, so the result can be an unselected layer or
// null.
TRSLayer* TRSViewLayerOps::FirstSelectedLayer() {
    if (fLayers.Count() == 0)
        return nullptr;
    TRSLayer* cur = fLayers.Current();
    if (cur && cur->Selected())
        return cur;
    for (size_t i = 0; i < fLayers.size(); ++i)
        if (fLayers[i]->Selected())
            return fLayers[i].get();
    return cur;
}

void TRSViewLayerOps::LayersConvertToImageLayers(int32_t LayerIdx, double QualityFactor, bool CropAlpha,
                                                 bool ConvertImages) {
    fHost.OpsConvertLayers(LayerIdx, TRSLayerKind::rslkImage, QualityFactor, CropAlpha, ConvertImages,
                           UndoByCode(), false);
    fHost.OpsUpdate();
}

// Replaces layers in their places with image or polyline layers. A single index must be at least
// 1, so layer 0 can be reached only through -2 or -3. Other target kinds are refused. An image
// layer stays the same object and at most has its opacity worked into its pixels.
void TRSViewLayerOps::LayersConvertLayersEx(int32_t LayerIndex, TRSLayerKind NewKind, double QualityFactor,
                                            bool CropAlpha, bool ConvertImages, bool DoSaveUndo,
                                            bool SmoothEdges) {
    const bool Valid =
        LayerIndex == -2 || LayerIndex == -3 || (LayerIndex >= 1 && LayerIndex < fLayers.Count());
    if (!Valid || (NewKind != TRSLayerKind::rslkImage && NewKind != TRSLayerKind::rslkPolyline))
        return;
    // One entry (every layer with its pixels) before the first change, and only when a layer
    // will change.
    const auto Changes = [&](TRSLayer& L) {
        if (NewKind == TRSLayerKind::rslkPolyline)
            return L.ConvertsToPolyline();
        return !L.IsImage() || (ConvertImages && L.Opacity() < 1 && L.Bitmap());
    };
    bool Any = false;
    for (int32_t i = 0; i < fLayers.Count() && !Any; ++i) {
        TRSLayer& L = *fLayers[static_cast<size_t>(i)];
        Any = (LayerIndex == -3 || (LayerIndex == -2 ? L.Selected() : i == LayerIndex)) && Changes(L);
    }
    if (Any)
        fCtx.SaveUndo(DoSaveUndo,
                      GetMsgWord(NewKind == TRSLayerKind::rslkPolyline
                                     ? TMsgLanguageWords::RSMsg_ConvertToPolylineLayer
                                     : TMsgLanguageWords::RSMsg_ConvertToImageLayer),
                      TRSUndoSource::rsuObjectsAndLayers, kOpConvertLayers);
    // Layers are replaced one for one, so the saved index is still right afterwards. No layer is
    // current meanwhile, as the object in that place may be destroyed.
    const int32_t Current = fLayers.CurrentIndex();
    fLayers.SetCurrentIndex(-1);
    for (int32_t i = 0; i < fLayers.Count(); ++i) {
        TRSLayer* L = fLayers[static_cast<size_t>(i)].get();
        const bool Match = LayerIndex == -3 || (LayerIndex == -2 ? L->Selected() : i == LayerIndex);
        if (!Match)
            continue;
        std::unique_ptr<TRSLayer> New;
        if (NewKind == TRSLayerKind::rslkPolyline) {
            if (L->ConvertsToPolyline())
                New = std::make_unique<TRSPolylineLayer>(fHost.OpsLayerOwner(), L);
        } else if (!L->IsImage()) {
            auto Img = std::make_unique<TRSImageLayer>(fHost.OpsLayerOwner(), L, QualityFactor, CropAlpha);
            if (!SmoothEdges)
                Img->RS_ApplySmoothing = clNone;
            New = std::move(Img);
        } else if (ConvertImages && L->Opacity() < 1 && L->Bitmap()) {
            // The opacity moves into the alpha channel, for example 0.4 * 255 = 102, and is then
            // reset to 1 so that it does not count twice.
            L->Bitmap()->AlphaFill(static_cast<uint8_t>(Round(L->Opacity() * 255)), true);
            L->SetOpacity(1);
        }
        if (New) {
            // The converted layer is the same layer to the undo entries.
            New->SetGuid(L->Guid());
            // The assignment destroys the old layer, so L must not be used after this line.
            fLayers[static_cast<size_t>(i)] = std::move(New);
        }
    }
    fCtx.Update().PendingLayersChange = true;
    SetLayersCurrentEx(Current, false, true, false);
}

// Returns the lowest index with that name, or -1. Ignoring case covers the letters A to Z only;
// other characters, such as accented ones, must match exactly.
int32_t TRSViewLayerOps::LayersNameToIndex(const std::string& Name, bool MatchCase) const {
    auto lower = [](std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return s;
    };
    for (size_t i = 0; i < fLayers.size(); ++i) {
        const std::string& n = fLayers[i]->Name();
        if (MatchCase ? n == Name : lower(n) == lower(Name))
            return static_cast<int32_t>(i);
    }
    return -1;
}

// Finds the smallest rectangle around the chosen layers. Boxes from (10, 20) to (110, 70) and from
// (60, 0) to (160, 40) give x 10, y 0, width 150 and height 70. When no layer is chosen, all four
// values are 0.
TRSRectangle TRSViewLayerOps::LayersRect(bool SelOnly, bool ExcludeLayer0) {
    int32_t left = INT32_MAX, top = INT32_MAX, right = 0, bottom = 0;
    bool any = false;
    TRSLayer* l0 = fLayers[0].get();
    const TRect box0{l0->PosX(), l0->PosY(), l0->PosX() + l0->Width(), l0->PosY() + l0->Height()};
    for (int32_t i = ExcludeLayer0 ? 1 : 0; i < fLayers.Count(); ++i) {
        TRSLayer* l = fLayers[static_cast<size_t>(i)].get();
        if (SelOnly && !l->Selected())
            continue;
        TRect b{l->PosX(), l->PosY(), l->PosX() + l->Width(), l->PosY() + l->Height()};
        // A cropped layer counts only where it overlaps layer 0: if that spans 0 to 200, a layer
        // from 150 to 300 adds 150 to 200.
        if (i > 0 && (fHost.OpsLayersCropped() || l->Cropped()))
            b = TRect{std::max(b.Left, box0.Left), std::max(b.Top, box0.Top), std::min(b.Right, box0.Right),
                      std::min(b.Bottom, box0.Bottom)};
        left = std::min(left, b.Left);
        top = std::min(top, b.Top);
        right = std::max(right, b.Right);
        bottom = std::max(bottom, b.Bottom);
        any = true;
    }
    TRSRectangle r{any ? left : 0, any ? top : 0, 0, 0};
    r.width = right > 0 ? right - r.x : 0;
    r.height = bottom > 0 ? bottom - r.y : 0;
    return r;
}

} // namespace rs
