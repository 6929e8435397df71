// The layer list and the current layer of the layer operations (rsviewlayerops.h): checked
// access by index, the current layer with the selection carried along, the layer options,
// the layers' rectangle the viewport places, the image bitmap's size and the layer events.
#include <algorithm>

#include "rsmessages.h"
#include "rsviewcontext.h"
#include "rsviewlayerops.h"
#include "rsviewmouse.h"
#include "rsviewselection.h"
#include "rsxbitmaps.h"
#include "rsxlayers_layer.h"

namespace rs {

// Looks layers up by index and moves the current-layer role, keeping the host's image, the
// selection flags and the change events in step with it. Option changes and SetLayersCurrentEx
// edit those flags, then ask the host for a repaint or update. The host's image may stay on layer
// 0's bitmap while a non-image layer is current, so size queries check image validity first. Layer
// events pass through one filter that also decides which follow-up change the host is told about.
TRSLayer* TRSViewLayerOps::GetLayer(int32_t Index) {
    if (Index < 0 || Index >= fLayers.Count())
        throw ERSException(SInvalidLayerIndex(Index));
    return fLayers[static_cast<size_t>(Index)].get();
}

TRSBitmap* TRSViewLayerOps::LayerBitmap(int32_t Index) {
    TRSLayer* l = fLayers.Item(Index);
    return l ? l->ImageBitmap() : nullptr;
}

// Returns 0 when the index yields no layer, so a caller can compare identities without a range
// check or the exception GetLayer raises.
uint64_t TRSViewLayerOps::LayerIdentity(int32_t Index) const {
    const TRSLayer* l = fLayers.Item(Index);
    return l ? l->StackIdentity() : 0;
}

void TRSViewLayerOps::SetLayerOptions(const TRSLayerOptions& Value) {
    // The old options are read before the store, because both tests below compare them with the
    // new value.
    const TRSLayerOptions old = fHost.OpsLayerOptions();
    fHost.StoreLayerOptions(Value);
    const bool multi = Value.Contains(TRSLayerOption::loAllowMultiSelect);
    // Only switching multi-select off clears the flags; switching it on leaves them alone and
    // falls through to the canvas test.
    if (old.Contains(TRSLayerOption::loAllowMultiSelect) != multi && !multi) {
        for (auto& l : fLayers)
            l->SetRS_SelectedEx(false);
        fHost.DirtyBackBuffer();
    } else if (old.Contains(TRSLayerOption::loDynamicCanvas) !=
               Value.Contains(TRSLayerOption::loDynamicCanvas)) {
        fHost.OpsUpdate();
    }
}

// Works in three steps: clear the other selection flags, move the current index, then flag the
// target and its group. Value may be out of range: with -1, multi-select and bDeselectAll, every
// flag is cleared and the current index stays. Returns whether anything changed.
bool TRSViewLayerOps::SetLayersCurrentEx(int32_t Value, bool bUserAction, bool bDeselectAll, bool DoUpdate) {
    bool changed = false;
    const bool multi = fHost.OpsLayerOptions().Contains(TRSLayerOption::loAllowMultiSelect);
    if (bDeselectAll && multi) {
        for (int32_t i = 0; i < fLayers.Count(); ++i) {
            TRSLayer* l = fLayers[static_cast<size_t>(i)].get();
            if (i != Value && l->RS_SelectedEx()) {
                l->SetRS_SelectedEx(false);
                if (bUserAction)
                    fHost.OpsLayerNotify(i, TRSLayerEvent::rslDeselected);
                changed = true;
            }
        }
    }
    if (Value >= 0 && Value < fLayers.Count() && Value != fLayers.CurrentIndex()) {
        // The selection follows the current layer: kept on the stack, then placed on the new
        // layer's pixels by the two layers' positions.
        TRSViewSelection& sel = fCtx.Selection();
        // Evaluated before the index moves, since the selection has to be saved while its old
        // layer is still current.
        const bool carried =
            sel.Model().Selected() && fLayers.CurrentIndex() >= 0 && fLayers.CurrentIndex() < fLayers.Count();
        if (carried)
            sel.SaveSelection();
        // A layer that cannot be selected hands the current role to the nearest selectable
        // layer below it, ending at layer 0.
        for (;;) {
            // Value itself steps down, so everything after the loop works on the layer finally
            // chosen. With 3 requested, 3 and 2 unselectable and constraints on, layer 1 becomes
            // current; the stop at 0 keeps the index valid.
            fLayers.SetCurrentIndex(Value);
            if (fLayers[static_cast<size_t>(Value)]->Selectable() || Value == 0 ||
                !fHost.OpsSelectConstrains())
                break;
            --Value;
        }
        TRSLayer* l = fLayers[static_cast<size_t>(Value)].get();
        const bool image = l->IsImage();
        fHost.SetImageValid(image);
        // A non-image layer leaves layer 0's bitmap as the host's image, marked invalid just
        // above.
        fHost.SetImageBitmap(image ? l->Bitmap() : fLayers[0]->Bitmap());
        if (carried)
            sel.RestoreSelection(true, TRSRSOptions::rsrsSyncLayers);
        fHost.OpsBitmapChangeEvents(TRSChangeType::rsctGeneral);
        changed = true;
    }
    // Also reached when Value was already current, so a current layer whose flag had been cleared
    // is flagged again.
    if (multi && Value >= 0 && Value < fLayers.Count() &&
        !fLayers[static_cast<size_t>(Value)]->RS_SelectedEx()) {
        TRSLayer* l = fLayers[static_cast<size_t>(Value)].get();
        l->SetRS_SelectedEx(true);
        LayersSelectByGroupIndex(l->GroupIndex(), true, bUserAction);
        changed = true;
    }
    if (changed && DoUpdate)
        fHost.OpsUpdate();
    // Sent even when DoUpdate is false, and reads the list's index because Value may be out of
    // range here.
    if (changed && fLayers.CurrentIndex() >= 0)
        fHost.OpsLayerSelectionChange(fLayers[static_cast<size_t>(fLayers.CurrentIndex())].get());
    return changed;
}

void TRSViewLayerOps::FireLayerSelectionChange() {
    fHost.OpsSelectionChangeEvent();
}

void TRSViewLayerOps::FireLayerNotify(int32_t Layer, TRSLayerEvent Event) {
    using enum TRSLayerEvent;
    // Pointer events that hit no layer are dropped; other events still go out with a negative
    // index.
    if ((Event == rslLeftClicked || Event == rslRightClicked || Event == rslDblClicked ||
         Event == rslMouseOver) &&
        Layer < 0)
        return;
    // For these events the host's last argument is false even when the index is valid.
    const bool begin = Event == rslBeginResizing || Event == rslBeginRotating || Event == rslBeginMoving ||
                       Event == rslBeginCreating || Event == rslBeforeRemove || Event == rslRemoved;
    fHost.OpsLayerNotifyEvent(Layer, Event, Layer >= 0 && Layer < fLayers.Count() && !begin);
    switch (Event) {
    case rslMoved:
    case rslResized:
    case rslRotated:
    case rslEdited:
    case rslCreated:
    case rslAction:
    case rslArranged:
    case rslRemoved:
    case rslEditedProps:
        fHost.OpsImageChange(3);
        break;
    case rslSelected:
    case rslDeselected:
        fHost.OpsBitmapChangeEvents(TRSChangeType::rsctLayerSelection);
        break;
    default:
        break;
    }
}

void TRSViewLayerOps::FireBeforeDrawLayer(TRSBitmap* Bitmap, int32_t LayerIndex) {
    if (Bitmap)
        fHost.OpsBeforeDrawLayerEvent(*Bitmap, LayerIndex);
}

// The extent comes from the first source that applies: an exclusive tool, the dynamic canvas, then
// layer 0's size at the origin, ignoring its position. The list must not be empty, as layer 0 is
// read unchecked. A tool extent of 0 by 600 becomes 1 by 600.
bool TRSViewLayerOps::RefreshLayersRect() {
    TRSLayer* l0 = fLayers[0].get();
    int32_t ew = 0, eh = 0;
    // A tool that shows its own content (the PDF viewer's pages) gives the extent.
    const TRSRectangle r = fMouse.ToolsExtentExclusive(ew, eh)
                               ? TRSRectangle{0, 0, std::max(1, ew), std::max(1, eh)}
                           : fHost.OpsLayerOptions().Contains(TRSLayerOption::loDynamicCanvas)
                               ? LayersRect(false, false)
                               : TRSRectangle{0, 0, l0->Width(), l0->Height()};
    return fHost.SetLayersRect(r);
}

// Swaps only while the host still shows CheckBitmap, so an image set in the meantime is kept.
void TRSViewLayerOps::ReplaceImageBitmap(TRSBitmap* Bitmap, TRSBitmap* CheckBitmap) {
    if (fHost.OpsImage() == CheckBitmap)
        fHost.SetImageBitmap(Bitmap);
}

int32_t TRSViewLayerOps::ImageSide(bool Vertical) {
    // Without a valid image the host's bitmap may belong to layer 0, so the current layer's own
    // size is used, or 0 when there is none.
    if (fHost.OpsImageValid())
        return Vertical ? fHost.OpsImage()->Height() : fHost.OpsImage()->Width();
    const int32_t current = fLayers.CurrentIndex();
    if (current < 0 || current >= fLayers.Count())
        return 0;
    return Vertical ? CurrentLayer()->Height() : CurrentLayer()->Width();
}

} // namespace rs
