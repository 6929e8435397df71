// The image view as holder of its stack editor: what the editor asks, answered from the
// view's layers, coordinates, options, selection, undo, events and painting.
#include "rastrumview.h"
#include "rastrumview_parts_p.h"
#include "rsstackeditor.h"
#include "rsviewlayerediting.h"
#include "rsviewlayerops.h"
#include "rsxlayers.h"

namespace rs {

namespace {

constexpr int32_t kMovingCursor = 1790;

} // namespace

// Adapter between the stack editor and the view. It keeps no state beyond the reference to the
// view, so each answer reflects the view at the moment of the call, and changes the editor asks
// for go straight to the view.
class TRSViewStackHost final : public IRSStackEditorHost {
  public:
    explicit TRSViewStackHost(TRastrumView& View) : V(View) {}
    int32_t EditItemCount() const override;
    IRSEditItem* EditItem(int32_t Index) override;
    int32_t EditCurrentIndex() const override;
    int32_t EditXScr2Bmp(int32_t X) override { return V.XScr2Bmp(X); }
    int32_t EditYScr2Bmp(int32_t Y) override { return V.YScr2Bmp(Y); }
    int32_t EditXBmp2Scr(int32_t X) override { return V.XBmp2Scr(X); }
    int32_t EditYBmp2Scr(int32_t Y) override { return V.YBmp2Scr(Y); }
    double EditZoom() const override;
    TRSLayerOptions EditOptions() const override;
    TRSStackEditModes EditModes() const override;
    int32_t EditFindItemAt(int32_t X, int32_t Y) override;
    // Index is passed on by reference, so the caller should go on with the value it holds after
    // the call.
    void EditSelect(int32_t& Index, bool Add) override { V.LayersSelectEx(Index, Add); }
    void EditDeselectAll() override { V.LayersDeselectAll(); }
    void EditSetCurrent(int32_t Index, bool DeselectOthers) override;
    void EditFixRotations() override { V.LayersFixRotations(-3); }
    int32_t EditCopyAbove(int32_t Index) override;
    void EditSaveUndo(TMsgLanguageWords Caption, TRSUndoSource Source, int32_t Operation) override;
    void EditNotify(int32_t Index, TRSLayerEvent Event) override { V.DoLayerNotify(Index, Event); }
    void EditMoveSize(int32_t Index, TRSLayerEvent Event, int32_t& X, int32_t& Y, int32_t& W,
                      int32_t& H) override;
    void EditShowHint(int32_t Operation, const std::string& Text, const std::string& MinText) override;
    void EditMovingCursor() override;
    void EditRestoreCursor() override { V.RestoreCursor(); }
    void EditAutoScroll() override { V.MouseAutoScroll(); }
    void EditSettle() override;
    void EditResizeStep() override;
    void EditStepDone(int32_t MaskCacheItem) override;
    void EditDragDone(TRSStackDrag Drag) override;
    void EditRepaint() override { V.Update(); }

  private:
    // Not owned; the view must outlive the host.
    TRastrumView& V;
};

// The caller owns the returned host, which keeps a reference to View and must not be used after
// it.
std::unique_ptr<IRSStackEditorHost> TRastrumView::NewStackHost(TRastrumView& View) {
    return std::make_unique<TRSViewStackHost>(View);
}

int32_t TRSViewStackHost::EditItemCount() const {
    return V.fLayers.Count();
}

// Hands out the view's own layer through its IRSEditItem interface, not a copy, so edits made
// through the pointer act on the layer itself.
IRSEditItem* TRSViewStackHost::EditItem(int32_t Index) {
    return V.fLayers.Item(Index);
}

int32_t TRSViewStackHost::EditCurrentIndex() const {
    return V.fLayers.CurrentIndex();
}

double TRSViewStackHost::EditZoom() const {
    return V.ZoomX();
}

// Returned by value: changing the result does not change the view's options.
TRSLayerOptions TRSViewStackHost::EditOptions() const {
    return V.fLayerOptions;
}

// Collects the flags afresh on each call, so a result kept by the caller does not follow later
// option changes. The four edit modes are independent: a layer set holding only mlMoveLayers and
// mlResizeLayers gives Move and Resize true, Rotate and EditPoints false.
TRSStackEditModes TRSViewStackHost::EditModes() const {
    using enum TRSMouseInteractLayerItems;
    TRSStackEditModes m;
    m.Move = V.fParts->Mouse->Layers().Contains(mlMoveLayers);
    m.Resize = V.fParts->Mouse->Layers().Contains(mlResizeLayers);
    m.Rotate = V.fParts->Mouse->Layers().Contains(mlRotateLayers);
    m.EditPoints = V.fParts->Mouse->Layers().Contains(mlEditLayerPoints);
    m.RightButtonSelects = V.SelectionOptions().Contains(TRSSelectionOption::rssoRightButtonSelectLayers);
    m.CanScroll = V.SelectionOptions().Contains(TRSSelectionOption::rssoCanScroll);
    // The three locks report the ShiftKeyLock setting alone; no keyboard state is read here.
    m.AddToSelectionLock = V.fParts->Mouse->ShiftKeyLock.Contains(TRSShiftLockItem::rsssShift_AddLyrSel);
    m.RotateSnapLock = V.fParts->Mouse->ShiftKeyLock.Contains(TRSShiftLockItem::rsssShift_RotateLock);
    m.KeepRatioLock = V.fParts->Mouse->ShiftKeyLock.Contains(TRSShiftLockItem::rsssAlt_MaintainAR);
    return m;
}

// The option for transparent layers is looked up on each call, so switching it affects the very
// next hit test.
int32_t TRSViewStackHost::EditFindItemAt(int32_t X, int32_t Y) {
    return V.FindLayerAt(X, Y, true,
                         V.SelectionOptions().Contains(TRSSelectionOption::rssoSelectTranspLayers));
}

void TRSViewStackHost::EditSetCurrent(int32_t Index, bool DeselectOthers) {
    V.SetLayersCurrentEx(Index, true, DeselectOthers, true);
}

// Duplicates a layer into the next higher position and returns where the copy landed. Index must
// name an existing layer, since src is used without a test. For Index 2 the insertion is requested
// at 3, but the later steps use the index LayersInsertEx returned.
int32_t TRSViewStackHost::EditCopyAbove(int32_t Index) {
    TRSLayer* src = V.fLayers.Item(Index);
    TRSBitmap* bmp = src->ImageBitmap();
    const int32_t idx =
        V.LayersInsertEx(Index + 1, src->Kind(), -1, -1, 0, 0, bmp, true, V.UndoByUser(), true, true);
    // Assign needs the new layer in the list, and FinishInsert comes last so that it works on the
    // layer with its copied content. src was fetched before the insertion, so this relies on the
    // layer object staying in place while the list grows.
    V.fLayers.Item(idx)->Assign(src);
    V.fParts->LayerOps->FinishInsert(idx);
    return idx;
}

// The editor names the caption by word identifier; GetMsgWord turns it into text here, so the
// editor needs no message strings.
void TRSViewStackHost::EditSaveUndo(TMsgLanguageWords Caption, TRSUndoSource Source, int32_t Operation) {
    V.LayersSaveUndo(V.UndoByUser(), GetMsgWord(Caption), Source, Operation);
}

// The four values go by reference between editor and view. With no handler assigned they stay as
// the editor passed them.
void TRSViewStackHost::EditMoveSize(int32_t Index, TRSLayerEvent Event, int32_t& X, int32_t& Y, int32_t& W,
                                    int32_t& H) {
    if (V.OnLayerMoveSize)
        V.OnLayerMoveSize(&V, Index, Event, X, Y, W, H);
}

void TRSViewStackHost::EditShowHint(int32_t Operation, const std::string& Text, const std::string& MinText) {
    // Shown beside the pointer until the release.
    if (V.EnableInteractionHints()) {
        V.SetInteractionHintEx(Operation, Text, V.LastMouseMovePos().X, V.LastMouseMovePos().Y, MinText,
                               false);
        V.InvalidateClient();
    }
}

// Sets a temporary cursor; EditRestoreCursor is the counterpart that takes it back.
void TRSViewStackHost::EditMovingCursor() {
    V.SetTempCursor(kMovingCursor, true);
}

// Under delayed fast drawing each call sets ViewStable back to the full DelayZoomTime(), however
// much of it was left. In other modes the value is not touched.
void TRSViewStackHost::EditSettle() {
    if (V.fParts->LayerEdit->FastDrawing == TRSFastDrawing::rsfDelayed)
        V.fParts->Update->ViewStable = V.DelayZoomTime();
}

// Resizing a layer drops the image selection, but only if a selection mode is set and something is
// selected; otherwise the selection is left as it is.
void TRSViewStackHost::EditResizeStep() {
    if (V.fParts->Mouse->SelectionModeSet() && V.Selected())
        V.Deselect();
}

// Finishes one step of a drag. The mask cache item and the settle time are set before Update, so a
// repaint it causes already works with the new values.
void TRSViewStackHost::EditStepDone(int32_t MaskCacheItem) {
    V.SetUpdate_MaskCache(MaskCacheItem);
    EditSettle();
    V.Update();
}

// Ends a drag. The layer rectangle refresh is skipped in just one case, a Move under rsfDelayed; a
// Move in another mode, or another kind of drag under rsfDelayed, refreshes at once. Update runs
// either way.
void TRSViewStackHost::EditDragDone(TRSStackDrag Drag) {
    // A moved layer's rectangle waits for the settled repaint with delayed fast drawing.
    if (Drag != TRSStackDrag::Move || V.fParts->LayerEdit->FastDrawing != TRSFastDrawing::rsfDelayed)
        V.RefreshLayersRect();
    V.Update();
}

} // namespace rs
