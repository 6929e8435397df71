// Merging and drawing the layers of the layer operations. Every composite comes from
// MergeLayersToBitmap, which works on copies: merges that keep the list (LayersMergeTo, the
// merged copies) change no layer, and merges that change the list build the new layer
// first and change the list last, inside a guard that gives the view back a current layer
// and its update lock whatever happens.
#include <algorithm>
#include <functional>

#include "rastrumio.h"
#include "rsmsgwords.h"
#include "rsviewcomponents.h"
#include "rsviewcontext.h"
#include "rsviewlayerops.h"
#include "rsviewupdate.h"
#include "rsxbitmaps.h"
#include "rsxlayers.h"
#include "rsxlayers_merge.h"
#include "syscolors.h"

namespace rs {

namespace {

constexpr int32_t kOpMergeLayers = 123;
// The progress task of merging all layers and of merged copies.
// (The task list has no layer task of its own yet.)
constexpr TRSTask kLayersTask = TRSTask::rstProcessing;

// While a list is rebuilt the view is update-locked; the guard makes layer fTarget (clamped)
// current and unlocks, also when a step raises (fTarget is then the layer that was current).
class TLayerListGuard {
  public:
    TLayerListGuard(TRSViewLayerOps& Ops, TRSViewUpdate& Update, TRSItemStack<TRSLayer>& Layers)
        : fOps(Ops), fUpdate(Update), fLayers(Layers) {
        fUpdate.LockUpdate();
    }
    ~TLayerListGuard() {
        try {
            if (fLayers.CurrentIndex() < 0 || fLayers.CurrentIndex() >= fLayers.Count())
                fLayers.SetCurrentIndex(-1);
            fOps.SetLayersCurrentEx(std::clamp(fTarget, 0, fLayers.Count() - 1), false, false, true);
        } catch (...) {
        }
        fUpdate.UnlockUpdateEx();
    }
    TLayerListGuard(const TLayerListGuard&) = delete;
    TLayerListGuard& operator=(const TLayerListGuard&) = delete;
    int32_t fTarget = 0;

  private:
    TRSViewLayerOps& fOps;
    TRSViewUpdate& fUpdate;
    TRSItemStack<TRSLayer>& fLayers;
};

// The navigator shows this view's image: while a merge replaces it the navigator is
// unlinked, and it is linked again with its options at the end, also when a step raises.
class TNavigatorUnlink {
  public:
    explicit TNavigatorUnlink(IRSViewLayerOpsHost& Host) : fRelink(Host.OpsUnlinkNavigator()) {}
    ~TNavigatorUnlink() {
        if (fRelink) {
            try {
                fRelink();
            } catch (...) {
            }
        }
    }
    TNavigatorUnlink(const TNavigatorUnlink&) = delete;
    TNavigatorUnlink& operator=(const TNavigatorUnlink&) = delete;

  private:
    std::function<void()> fRelink;
};

// The picture composed over an opaque Background by its alpha, alpha removed: an opaque
// pixel keeps its colour exactly, the others mix as (c a + b (255 - a)) / 255, rounded.
void ComposeOnBackground(TRSBitmap& Bmp, TColor Background) {
    TRSBitmap* alpha = Bmp.AlphaChannel();
    if (Bmp.PixelFormat() != TRSPixelFormat::rs24RGB || alpha->PixelFormat() != TRSPixelFormat::rs8g) {
        Bmp.RemoveAlphaChannel(true, Background);
        return;
    }
    const TRGB bg = ColorToTRGB(Background);
    const int32_t w = std::min(Bmp.Width(), alpha->Width()), h = std::min(Bmp.Height(), alpha->Height());
    auto mix = [](int32_t c, int32_t b, int32_t a) {
        return static_cast<uint8_t>((c * a + b * (255 - a) + 127) / 255);
    };
    for (int32_t y = 0; y < h; ++y) {
        auto* p = static_cast<uint8_t*>(Bmp.GetScanLine(y));
        const auto* a = static_cast<const uint8_t*>(alpha->GetScanLine(y));
        for (int32_t x = 0; x < w; ++x, p += 3) {
            if (a[x] == 255)
                continue;
            p[0] = mix(p[0], bg.b, a[x]);
            p[1] = mix(p[1], bg.g, a[x]);
            p[2] = mix(p[2], bg.r, a[x]);
        }
    }
    Bmp.RemoveAlphaChannel(false, clNone);
}

} // namespace

std::unique_ptr<TRSImageLayer> TRSViewLayerOps::CombinedMask(int32_t Lower, int32_t Upper) {
    TRSLayer* lowerMask = LayerIsMaskAt(Lower + 1) ? GetLayer(Lower + 1) : nullptr;
    TRSLayer* upperMask = LayerIsMaskAt(Upper + 1) ? GetLayer(Upper + 1) : nullptr;
    // Only an image mask can hold the joined pixels (other kinds draw their own).
    if (!lowerMask || !upperMask || !lowerMask->IsImage() || !lowerMask->Bitmap() || !upperMask->Bitmap())
        return nullptr;
    auto copy = std::make_unique<TRSBitmap>();
    copy->Assign(lowerMask->Bitmap());
    auto combined = std::make_unique<TRSImageLayer>(nullptr, copy.release(), true);
    combined->SetPosX(lowerMask->PosX());
    combined->SetPosY(lowerMask->PosY());
    MergeLayerMasks(*combined, *upperMask);
    return combined;
}

void TRSViewLayerOps::InstallCombinedMask(TRSLayer* OwnerLayer, TRSImageLayer* Combined) {
    if (!Combined)
        return;
    const int32_t at = fLayers.IndexOf(OwnerLayer) + 1;
    if (!LayerIsMaskAt(at))
        return;
    TRSLayer& mask = *fLayers[static_cast<size_t>(at)];
    mask.Bitmap()->Assign(Combined->Bitmap());
    mask.SetPosX(Combined->PosX());
    mask.SetPosY(Combined->PosY());
    mask.SetWidth(Combined->Width());
    mask.SetHeight(Combined->Height());
}

std::unique_ptr<TRSImageLayer> TRSViewLayerOps::MergeLayerItems(const std::vector<int32_t>& Items,
                                                                int32_t Target,
                                                                std::unique_ptr<TRSImageLayer>* CombineMasks,
                                                                TRSBitmap* Into) {
    TRSLayer* first = GetLayer(Items[0]);
    std::unique_ptr<TRSImageLayer> acc;
    for (size_t n = 1; n < Items.size(); ++n) {
        TRSLayer* lower = acc ? acc.get() : first;
        TRSLayer* upper = GetLayer(Items[n]);
        const int32_t maskIdx = Items[n] + 1;
        TRSLayer* mask = LayerIsMaskAt(maskIdx) ? GetLayer(maskIdx) : nullptr;
        if (CombineMasks && mask && LayerIsMaskAt(Items[0] + 1)) {
            // Both have masks: the upper one's joins the first item's mask (a copy, put in
            // place by the caller) and the upper layer is merged whole.
            if (!*CombineMasks)
                *CombineMasks = CombinedMask(Items[0], Items[n]);
            else if (mask->Bitmap())
                MergeLayerMasks(**CombineMasks, *mask);
            if (*CombineMasks && mask->Bitmap())
                mask = nullptr;
        }
        // The first result is made in Into or a new bitmap; every later one in the result
        // before it, which the merge changes in place where the box stays the same (only
        // the upper layer's pixels are touched) and replaces otherwise.
        std::unique_ptr<TRSBitmap> fresh;
        TRSBitmap* bmp = acc ? acc->Bitmap() : Into;
        if (!bmp) {
            fresh = std::make_unique<TRSBitmap>();
            bmp = fresh.get();
        }
        const bool owned = acc ? acc->RS_FreeBitmapOnDestroy() : !Into;
        int32_t x = 0, y = 0;
        MergeLayersToBitmap(lower, upper, mask, bmp, fLayersMergeFilter, fHost.OpsBackground(), Target > 0,
                            fHost.OpsLayersCropped(), &x, &y);
        auto next = std::make_unique<TRSImageLayer>(fHost.OpsLayerOwner(), bmp, true);
        next->RS_SetFreeBitmapOnDestroy(owned);
        (void)fresh.release();
        if (acc)
            acc->RS_SetFreeBitmapOnDestroy(false); // the bitmap passed to the next result
        next->SetPosX(x);
        next->SetPosY(y);
        next->SetLocked(first->Locked());
        next->SetVisibleBox(first->VisibleBox());
        next->SetSelectable(first->Selectable());
        if (Target == 0)
            next->SetCropped(fHost.OpsLayersCropped() || upper->Cropped());
        acc = std::move(next);
    }
    return acc;
}

void TRSViewLayerOps::LayersMergeTo(int32_t Layer1, int32_t Layer2, TRSBitmap* Destination) {
    const int32_t lo = std::min(Layer1, Layer2), hi = std::max(Layer1, Layer2);
    TRSLayer* L = GetLayer(lo);
    TRSLayer* H = GetLayer(hi);
    if (!H->IsMask()) {
        TRSLayer* mask = LayerIsMaskAt(hi + 1) ? GetLayer(hi + 1) : nullptr;
        MergeLayersToBitmap(L, H, mask, Destination, fLayersMergeFilter, fHost.OpsBackground(), lo > 0,
                            false);
        return;
    }
    // A layer with its own mask: the lower layer through the mask onto transparent black.
    auto clear = std::make_unique<TRSBitmap>();
    TRSBitmap* src = L->Bitmap();
    clear->Allocate(std::max(1, src ? src->Width() : L->Width()),
                    std::max(1, src ? src->Height() : L->Height()), TRSPixelFormat::rs24RGB);
    TRSImageLayer base(nullptr, clear.release(), true);
    base.Assign(L);
    base.Bitmap()->Fill(0.0);
    base.Bitmap()->AlphaChannel()->Fill(0.0);
    MergeLayersToBitmap(&base, L, H, Destination, fLayersMergeFilter, fHost.OpsBackground(), lo > 0, false);
}

void TRSViewLayerOps::LayersMerge(int32_t Layer1, int32_t Layer2, bool RemoveUpperLayer) {
    const int32_t lo = std::min(Layer1, Layer2), hi = std::max(Layer1, Layer2);
    GetLayer(lo);
    GetLayer(hi); // both indexes checked before anything is recorded
    if (lo == hi)
        return;
    fCtx.SaveUndo(UndoByCode(), GetMsgWord(TMsgLanguageWords::RSMsg_MergeLayers),
                  TRSUndoSource::rsuObjectsAndLayers, kOpMergeLayers);
    TNavigatorUnlink unlink(fHost);
    TRSLayer* L = fLayers[static_cast<size_t>(lo)].get();
    TRSLayer* H = fLayers[static_cast<size_t>(hi)].get();
    if (fHost.OpsLayersCropped())
        H->SetCropped(true);
    auto bmp = std::make_unique<TRSBitmap>();
    // When both layers have masks the upper one's joins the lower one's, and the upper layer
    // is merged whole.
    std::unique_ptr<TRSImageLayer> joined = RemoveUpperLayer && !H->IsMask() ? CombinedMask(lo, hi) : nullptr;
    if (joined)
        MergeLayersToBitmap(L, H, nullptr, bmp.get(), fLayersMergeFilter, fHost.OpsBackground(), lo > 0,
                            false);
    else
        LayersMergeTo(lo, hi, bmp.get());
    auto merged = std::make_unique<TRSImageLayer>(fHost.OpsLayerOwner(), bmp.release(), true);
    if (lo == 0) {
        const bool cropped = fHost.OpsLayersCropped() || H->Cropped();
        merged->SetCropped(cropped);
        merged->SetPosX(!cropped ? std::min(L->PosX(), H->PosX()) : L->PosX());
        merged->SetPosY(!cropped ? std::min(L->PosY(), H->PosY()) : L->PosY());
    } else {
        merged->SetPosX(std::min(L->PosX(), H->PosX()));
        merged->SetPosY(std::min(L->PosY(), H->PosY()));
    }
    merged->SetLocked(L->Locked());
    merged->SetVisibleBox(L->VisibleBox());
    merged->SetSelectable(L->Selectable());
    // The list changes only now, with the new layer complete.
    fLayers.SetCurrentIndex(-1);
    fHost.SetImageBitmap(fLayers[0]->Bitmap());
    if (RemoveUpperLayer) {
        if (!H->IsMask() && LayerIsMaskAt(hi + 1))
            fLayers.Remove(hi + 1);
        fLayers.Remove(hi);
    }
    fLayers[static_cast<size_t>(lo)] = std::move(merged);
    InstallCombinedMask(fLayers[static_cast<size_t>(lo)].get(), joined.get());
    fHost.SetImageBitmap(fLayers[0]->Bitmap());
    fCtx.Update().PendingLayersChange = true;
    SetLayersCurrentEx(lo, false, false, true);
    fHost.OpsImageChange(2);
}

void TRSViewLayerOps::LayersMerge(const std::vector<int32_t>& LayerList) {
    if (LayerList.size() == 1)
        return;
    if (LayerList.size() == 2 && LayerList[1] >= 0 && LayerList[1] < fLayers.Count() && LayerList[0] >= 0 &&
        LayerList[0] < fLayers.Count() && GetLayer(LayerList[0])->GetLayerMaskIndex() == LayerList[1]) {
        LayersMerge(LayerList[0], LayerList[1], true);
        return;
    }
    if (LayerList.empty() && fLayers.Count() == 2 && LayerIsMaskAt(1)) {
        LayersMerge(0, 1, true);
        return;
    }
    std::vector<int32_t> items;
    if (LayerList.empty()) {
        for (int32_t i = 0; i < fLayers.Count(); ++i)
            if (!fLayers[static_cast<size_t>(i)]->IsMask())
                items.push_back(i);
    } else {
        for (int32_t i : LayerList)
            if (!GetLayer(i)->IsMask()) // an index outside the list raises here, before any change
                items.push_back(i);
    }
    if (items.size() < 2)
        return;
    const int32_t target = LayerList.empty() ? 0 : LayerList[0];
    fCtx.SaveUndo(UndoByCode(), GetMsgWord(TMsgLanguageWords::RSMsg_MergeLayers),
                  TRSUndoSource::rsuObjectsAndLayers, kOpMergeLayers);
    const TRSTask oldTask = fHost.OpsProgressTask();
    fHost.OpsSetProgressTask(kLayersTask);
    TNavigatorUnlink unlink(fHost);
    TLayerListGuard guard(*this, fCtx.Update(), fLayers);
    guard.fTarget = fLayers.CurrentIndex(); // a merge that fails leaves the current layer as it was
    std::unique_ptr<TRSImageLayer> merged, joined;
    try {
        if (LayerList.empty())
            fHost.OpsProgressEvent(MulDiv(1, 100, static_cast<int32_t>(items.size())));
        merged = MergeLayerItems(items, target, &joined);
    } catch (...) {
        fHost.OpsSetProgressTask(oldTask);
        throw;
    }
    // Replace the items (and their masks) by the merged layer at the target's place.
    std::vector<TRSLayer*> gone;
    for (size_t n = 0; n < items.size(); ++n) {
        gone.push_back(fLayers[static_cast<size_t>(items[n])].get());
        if (n > 0 && LayerIsMaskAt(items[n] + 1))
            gone.push_back(fLayers[static_cast<size_t>(items[n] + 1)].get());
    }
    TRSLayer* targetLayer = fLayers[static_cast<size_t>(items[0])].get();
    fLayers.SetCurrentIndex(-1);
    fHost.SetImageValid(false);
    fHost.SetImageBitmap(nullptr);
    TRSLayer* const targetLayerNew = merged.get();
    for (int32_t i = fLayers.Count() - 1; i >= 0; --i) {
        if (fLayers[static_cast<size_t>(i)].get() == targetLayer)
            fLayers[static_cast<size_t>(i)] = std::move(merged);
        else if (std::find(gone.begin(), gone.end(), fLayers[static_cast<size_t>(i)].get()) != gone.end())
            fLayers.Remove(i);
    }
    InstallCombinedMask(targetLayerNew, joined.get());
    fHost.SetImageBitmap(fLayers[0]->Bitmap());
    fCtx.Update().PendingLayersChange = true;
    guard.fTarget = std::min(target, fLayers.Count() - 1);
    if (LayerList.empty())
        fHost.OpsFinishWorkEvent();
    fHost.OpsSetProgressTask(oldTask);
    fHost.OpsBitmapChangeEvents(TRSChangeType::rsctGeneral);
    fHost.OpsImageChange(2);
}

void TRSViewLayerOps::LayersMerge(bool IncludeBackground) {
    std::vector<int32_t> sel;
    for (int32_t i = 0; i < fLayers.Count(); ++i)
        if (fLayers[static_cast<size_t>(i)]->Selected())
            sel.push_back(i);
    if (sel.empty())
        return;
    // The background joins the merge as if it were selected, without being flagged selected
    // before the merge records its undo entry: undoing gives back the selection from before (the
    // merged layer that replaces the background ends current and selected all the same).
    if (IncludeBackground && fHost.OpsLayerOptions().Contains(TRSLayerOption::loAllowMultiSelect) &&
        !fLayers[0]->Selected())
        sel.insert(sel.begin(), 0);
    LayersMerge(sel);
}

void TRSViewLayerOps::LayersMergeAll(bool AlphaCompositing) {
    if (fLayers.Count() < 2)
        return;
    if (AlphaCompositing) {
        LayersMerge(std::vector<int32_t>{});
        return;
    }
    fCtx.SaveUndo(UndoByCode(), GetMsgWord(TMsgLanguageWords::RSMsg_MergeLayers),
                  TRSUndoSource::rsuObjectsAndLayers, kOpMergeLayers);
    TNavigatorUnlink unlink(fHost);
    TRSBitmap flat;
    int32_t x = 0, y = 0;
    LayersFlatten(flat, x, y, true);
    LayersClear(false);
    TRSLayer& l0 = *fLayers[0];
    l0.Bitmap()->AssignEx(&flat, false);
    l0.RestoreSize();
    l0.SetPosX(x);
    l0.SetPosY(y);
    fHost.SetImageBitmap(l0.Bitmap());
    fCtx.Update().PendingLayersChange = true;
    fHost.OpsUpdate();
    fHost.OpsImageChange(2);
}

void TRSViewLayerOps::LayersFlatten(TRSBitmap& Dest, int32_t& X, int32_t& Y, bool Opaque) {
    std::vector<int32_t> items;
    for (int32_t i = 0; i < fLayers.Count(); ++i)
        if (!fLayers[static_cast<size_t>(i)]->IsMask())
            items.push_back(i);
    // The merge makes its pixels in Dest itself (no copy of the result at the end) unless
    // Dest is the bitmap of a layer it still has to read, or class-library storage. Dest
    // starts as a new bitmap would, as after a copy of the merged one.
    bool into = items.size() >= 2 && Dest.Location() != TRSLocation::rsTBitmap;
    for (int32_t i = 0; into && i < fLayers.Count(); ++i)
        into = fLayers[static_cast<size_t>(i)]->Bitmap() != &Dest;
    if (into) {
        TRSBitmap blank;
        Dest.Assign(&blank);
    }
    std::unique_ptr<TRSImageLayer> merged;
    if (items.size() >= 2)
        merged = MergeLayerItems(items, 0, nullptr, into ? &Dest : nullptr);
    TRSLayer& top = merged ? *merged : *fLayers[0];
    X = top.PosX();
    Y = top.PosY();
    if (top.Bitmap() != &Dest)
        Dest.Assign(top.Bitmap());
    if (!merged) {
        // A single layer still goes through the merge's copy of its look (size, alpha).
        TRSImageLayer none(nullptr, 1, 1);
        none.SetVisible(false);
        none.SetPosX(X);
        none.SetPosY(Y);
        MergeLayersToBitmap(&top, &none, nullptr, &Dest, fLayersMergeFilter, fHost.OpsBackground(), false,
                            true, &X, &Y);
    }
    if (Opaque && Dest.HasAlphaChannel())
        ComposeOnBackground(Dest, fHost.OpsBackground());
}

void TRSViewLayerOps::LayersDrawTo(TRSBitmap* Destination, bool AdjustBitmap) {
    TRSBitmap flat;
    int32_t x = 0, y = 0;
    LayersFlatten(flat, x, y, true);
    if (AdjustBitmap || Destination->IsEmpty()) {
        Destination->Assign(&flat);
        return;
    }
    flat.CopyRectTo(Destination, 0, 0, 0, 0, std::min(flat.Width(), Destination->Width()),
                    std::min(flat.Height(), Destination->Height()), false);
}

bool TRSViewLayerOps::LayersSaveMergedTo(TRSBitmap* Destination, bool FastOutput) {
    (void)FastOutput;
    int32_t x = 0, y = 0;
    LayersFlatten(*Destination, x, y, false);
    return true;
}

bool TRSViewLayerOps::SaveMergedWith(const std::function<void(TRastrumIO& IO)>& Save) {
    const TRSTask oldTask = fHost.OpsProgressTask();
    fHost.OpsSetProgressTask(kLayersTask);
    struct TTaskBack {
        IRSViewLayerOpsHost& Host;
        TRSTask T;
        ~TTaskBack() { Host.OpsSetProgressTask(T); }
    } back{fHost, oldTask};
    TRSBitmap flat;
    int32_t x = 0, y = 0;
    LayersFlatten(flat, x, y, false);
    TRastrumIO io;
    io.Params().Assign(fCtx.Components().IO().Params());
    io.SetAttachedRSBitmap(&flat);
    io.OnProgress = fHost.OpsProgressHandler();
    Save(io);
    return !io.Aborting();
}

bool TRSViewLayerOps::LayersSaveMergedTo(const std::string& FileName, bool FastOutput) {
    (void)FastOutput;
    return SaveMergedWith([&](TRastrumIO& io) { io.SaveToFile(FileName, 0); });
}

bool TRSViewLayerOps::LayersSaveMergedTo(TStream& Stream, int32_t FileType, bool FastOutput) {
    (void)FastOutput;
    return SaveMergedWith([&](TRastrumIO& io) { io.SaveToStream(Stream, FileType); });
}

} // namespace rs
