// The layer list and the current layer of the layer operations (rsviewlayerops.h): checked
// access by index, the current layer with the selection carried along, the layer options,
// the layers' rectangle the viewport places, the image bitmap's size and the layer events.
#include <algorithm>

#include "rastrumview.h"
#include "rsmessages.h"
#include "rsviewlayerops.h"
#include "rsxbitmaps.h"
#include "rsxlayers_layer.h"

namespace rs {

TRSLayer* TRSViewLayerOps::GetLayer(int32_t Index) {
    if (Index < 0 || Index >= V.LayersCount())
        throw ERSException(SInvalidLayerIndex(Index));
    return fLayers[static_cast<size_t>(Index)].get();
}

TRSBitmap* TRSViewLayerOps::LayerBitmap(int32_t Index) {
    TRSLayer* l = fLayers.Item(Index);
    return l ? l->ImageBitmap() : nullptr;
}

uint64_t TRSViewLayerOps::LayerIdentity(int32_t Index) const {
    const TRSLayer* l = fLayers.Item(Index);
    return l ? l->StackIdentity() : 0;
}

void TRSViewLayerOps::SetLayerOptions(const TRSLayerOptions& Value) {
    const TRSLayerOptions old = V.LayerOptions();
    fHost.StoreLayerOptions(Value);
    const bool multi = Value.Contains(TRSLayerOption::loAllowMultiSelect);
    if (old.Contains(TRSLayerOption::loAllowMultiSelect) != multi && !multi) {
        for (auto& l : fLayers)
            l->SetRS_SelectedEx(false);
        fHost.DirtyBackBuffer();
    } else if (old.Contains(TRSLayerOption::loDynamicCanvas) !=
               Value.Contains(TRSLayerOption::loDynamicCanvas)) {
        V.Update();
    }
}

bool TRSViewLayerOps::SetLayersCurrentEx(int32_t Value, bool bUserAction, bool bDeselectAll, bool DoUpdate) {
    bool changed = false;
    const bool multi = V.LayerOptions().Contains(TRSLayerOption::loAllowMultiSelect);
    if (bDeselectAll && multi) {
        for (int32_t i = 0; i < V.LayersCount(); ++i) {
            TRSLayer* l = fLayers[static_cast<size_t>(i)].get();
            if (i != Value && l->RS_SelectedEx()) {
                l->SetRS_SelectedEx(false);
                if (bUserAction)
                    V.DoLayerNotify(i, TRSLayerEvent::rslDeselected);
                changed = true;
            }
        }
    }
    if (Value >= 0 && Value < V.LayersCount() && Value != fLayers.CurrentIndex()) {
        // The selection follows the current layer: kept on the stack, then placed on the new
        // layer's pixels by the two layers' positions.
        const bool carried =
            V.Selected() && fLayers.CurrentIndex() >= 0 && fLayers.CurrentIndex() < V.LayersCount();
        if (carried)
            V.SaveSelection();
        // A layer that cannot be selected hands the current role to the nearest selectable
        // layer below it, ending at layer 0.
        for (;;) {
            fLayers.SetCurrentIndex(Value);
            if (fLayers[static_cast<size_t>(Value)]->Selectable() || Value == 0 ||
                !V.LayersSelectConstrains())
                break;
            --Value;
        }
        TRSLayer* l = fLayers[static_cast<size_t>(Value)].get();
        const bool image = l->IsImage();
        fHost.SetImageValid(image);
        fHost.SetImageBitmap(image ? l->Bitmap() : fLayers[0]->Bitmap());
        if (carried)
            V.RestoreSelection(true, TRSRSOptions::rsrsSyncLayers);
        V.CallBitmapChangeEvents(TRSChangeType::rsctGeneral);
        changed = true;
    }
    if (multi && Value >= 0 && Value < V.LayersCount() &&
        !fLayers[static_cast<size_t>(Value)]->RS_SelectedEx()) {
        TRSLayer* l = fLayers[static_cast<size_t>(Value)].get();
        l->SetRS_SelectedEx(true);
        V.LayersSelectByGroupIndex(l->GroupIndex(), true, bUserAction);
        changed = true;
    }
    if (changed && DoUpdate)
        V.Update();
    if (changed && fLayers.CurrentIndex() >= 0)
        V.DoLayerSelectionChange(fLayers[static_cast<size_t>(fLayers.CurrentIndex())].get());
    return changed;
}

void TRSViewLayerOps::FireLayerSelectionChange() {
    if (V.OnLayerSelectionChange)
        V.OnLayerSelectionChange(&V);
}

void TRSViewLayerOps::FireLayerNotify(int32_t Layer, TRSLayerEvent Event) {
    using enum TRSLayerEvent;
    if ((Event == rslLeftClicked || Event == rslRightClicked || Event == rslDblClicked ||
         Event == rslMouseOver) &&
        Layer < 0)
        return;
    const bool begin = Event == rslBeginResizing || Event == rslBeginRotating || Event == rslBeginMoving ||
                       Event == rslBeginCreating || Event == rslBeforeRemove || Event == rslRemoved;
    if (V.OnLayerNotify && Layer >= 0 && Layer < V.LayersCount() && !begin)
        V.OnLayerNotify(&V, Layer, Event);
    if (V.OnLayerNotifyEx)
        V.OnLayerNotifyEx(&V, Layer, Event);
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
        V.ImageChange(3);
        break;
    case rslSelected:
    case rslDeselected:
        V.CallBitmapChangeEvents(TRSChangeType::rsctLayerSelection);
        break;
    default:
        break;
    }
}

void TRSViewLayerOps::FireBeforeDrawLayer(TRSBitmap* Bitmap, int32_t LayerIndex) {
    if (V.OnBeforeDrawLayer && Bitmap)
        V.OnBeforeDrawLayer(&V, *Bitmap, LayerIndex);
}

bool TRSViewLayerOps::RefreshLayersRect() {
    TRSLayer* l0 = fLayers[0].get();
    int32_t ew = 0, eh = 0;
    // A tool that shows its own content (the PDF viewer's pages) gives the extent.
    const TRSRectangle r = V.ToolsExtentExclusive(ew, eh)
                               ? TRSRectangle{0, 0, std::max(1, ew), std::max(1, eh)}
                           : V.LayerOptions().Contains(TRSLayerOption::loDynamicCanvas)
                               ? V.LayersRect(false, false)
                               : TRSRectangle{0, 0, l0->Width(), l0->Height()};
    return fHost.SetLayersRect(r);
}

void TRSViewLayerOps::ReplaceImageBitmap(TRSBitmap* Bitmap, TRSBitmap* CheckBitmap) {
    if (V.RSBitmap() == CheckBitmap)
        fHost.SetImageBitmap(Bitmap);
}

int32_t TRSViewLayerOps::ImageSide(bool Vertical) {
    if (V.IsRSBitmapValid())
        return Vertical ? V.RSBitmap()->Height() : V.RSBitmap()->Width();
    const int32_t current = fLayers.CurrentIndex();
    if (current < 0 || current >= V.LayersCount())
        return 0;
    return Vertical ? V.CurrentLayer()->Height() : V.CurrentLayer()->Width();
}

} // namespace rs
