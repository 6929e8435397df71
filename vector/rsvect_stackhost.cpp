// The vector view as holder of its stack editor: what the editor asks, answered from the
// view's objects, their window places, the image they lie on, the view's options and events.
// The frame the objects are kept in is the image (no object is it). The editor finds the grips
// under the pointer by the view's rules (half-open squares, the diagonal's corners yielding to
// the other grips, segments' ends and angles' points as point grips) and runs their drags by
// the pointer's offset; the view selects before the press and finishes after the release.
#include "rsstackeditor.h"
#include "rsvect.h"
#include "rsvect_tools_p.h"
#include "rsvecthit.h"
#include "rsxbitmaps.h"

#include <algorithm>
#include <cstdlib>

namespace rs {

class TRastrumVect::TEditHost final : public IRSStackEditorHost {
  public:
    explicit TEditHost(TRastrumVect& View) : V(View) {}
    int32_t EditItemCount() const override { return V.fStore.ObjectsCount(); }
    IRSEditItem* EditItem(int32_t Index) override { return V.fStore.Stack().Item(Index); }
    // The first object of the selection is the one acted on.
    int32_t EditCurrentIndex() const override {
        return V.fStore.SelObjectsCount() > 0 ? V.fStore.GetIndexFromObj(V.fStore.GetSelObjects(0)) : -1;
    }
    int32_t EditXScr2Bmp(int32_t X) override { return V.ToBitmap(-1, X, 0).X; }
    int32_t EditYScr2Bmp(int32_t Y) override { return V.ToBitmap(-1, 0, Y).Y; }
    int32_t EditXBmp2Scr(int32_t X) override { return V.ToWindow(-1, X, 0).X; }
    int32_t EditYBmp2Scr(int32_t Y) override { return V.ToWindow(-1, 0, Y).Y; }
    double EditZoom() const override { return V.ZoomX(); }
    double EditZoomY() const override { return V.ZoomY(); }
    // Kept inside unless objects may leave the image; several objects are selected at once.
    TRSLayerOptions EditOptions() const override {
        TRSLayerOptions O{TRSLayerOption::loAllowMultiSelect};
        if (!V.AllowOutOfBitmapMoving)
            O.Include(TRSLayerOption::loPreventOutOfBounds);
        return O;
    }
    int32_t EditFrameItem() const override { return -1; }
    TRect EditFrameBox() override {
        const TRSBitmap* B = V.RSBitmap();
        return {0, 0, B ? B->Width() : 0, B ? B->Height() : 0};
    }
    TRSStackEditModes EditModes() const override {
        TRSStackEditModes M;
        if (V.fModeTool)
            V.fModeTool->EditModes(M);
        M.CanScroll = true;
        M.KeepRatioLock = V.ShiftKeyLock().Contains(TRSShiftLockItem::rsssAlt_MaintainAR);
        return M;
    }
    int32_t EditFindItemAt(int32_t X, int32_t Y) override {
        double d = 0;
        const int32_t h = V.FindObjectAtEx(X, Y, true, d);
        return h >= 0 ? V.fStore.GetIndexFromObj(h) : -1;
    }
    // Grips are looked for in selection order.
    std::vector<int32_t> EditGripOrder() override {
        std::vector<int32_t> R;
        for (const int32_t h : V.fStore.SelObjects())
            if (const int32_t i = V.fStore.GetIndexFromObj(h); i >= 0)
                R.push_back(i);
        return R;
    }
    // Anchored to layers, only the objects of the layer under the point show grips there.
    bool EditGripsAt(int32_t Index, int32_t X, int32_t Y) override {
        return !V.fDrawer.ObjAnchorToLayers || Record(Index).Layer == V.LayerUnder(X, Y);
    }
    // An object is taken whole within MaxMovingDistance of its drawing, an angle within at
    // least one pixel (the editor's central grip stands in for this with UseCentralGrip, for
    // every kind but angles).
    bool EditMovesItemAt(int32_t Index, int32_t X, int32_t Y) override {
        const int32_t h = V.fStore.GetObjFromIndex(Index);
        const TRSVObject& O = V.fStore.GetObjRecord(h);
        const TPoint P = V.ToBitmap(O.Layer, X, Y);
        if (O.Kind == TRSVObjectKind::rskANGLE)
            return ObjectHitDistance(V.fStore, h, P.X, P.Y, false, false) < std::max(V.MaxMovingDistance, 1);
        return ObjectHitDistance(V.fStore, h, P.X, P.Y, V.ObjBoxInnerSelectable,
                                 V.ObjBitmapHandleTransparencyOnSel) < V.MaxMovingDistance;
    }
    void EditSelect(int32_t& Index, bool Add) override {
        if (!Add)
            V.fStore.UnSelAllObjects();
        V.fStore.SelectObjectWithEvent(V.fStore.GetObjFromIndex(Index));
    }
    void EditDeselectAll() override { V.fStore.UnSelAllObjects(); }
    void EditSetCurrent(int32_t Index, bool DeselectOthers) override {
        if (DeselectOthers)
            V.fStore.UnSelAllObjects();
        V.fStore.SelectObjectWithEvent(V.fStore.GetObjFromIndex(Index));
    }
    // Objects never turn and are never copied by a drag.
    void EditFixRotations() override {}
    int32_t EditCopyAbove(int32_t Index) override { return Index; }
    // The press took the undo point of the whole mouse action already.
    void EditSaveUndo(TMsgLanguageWords, TRSUndoSource, int32_t) override {}
    // The change event comes with the release.
    void EditNotify(int32_t, TRSLayerEvent) override {}
    // Each object moved by a step is offered to OnObjectMoveResize with its offsets, which the
    // handler may change.
    void EditMoveSize(int32_t Index, TRSLayerEvent Event, int32_t& X, int32_t& Y, int32_t&,
                      int32_t&) override {
        if (Event != TRSLayerEvent::rslMoving)
            return;
        const IRSEditItem* l = EditItem(Index);
        int32_t dx = SatInt32(int64_t{X} - l->ItemLeft()), dy = SatInt32(int64_t{Y} - l->ItemTop());
        V.DoObjectMoveResize(V.fStore.GetObjFromIndex(Index), TRSVGripping::rsgrTranslation, dx, dy);
        X = SatInt32(int64_t{l->ItemLeft()} + dx), Y = SatInt32(int64_t{l->ItemTop()} + dy);
    }
    // Each selected object is offered to OnObjectMoveResize with the offsets of a grip step.
    void EditGripStep(int32_t Index, TRSGrip, int32_t& dx, int32_t& dy) override {
        V.DoObjectMoveResize(V.fStore.GetObjFromIndex(Index), V.fStroke.Gripping, dx, dy);
    }
    // Ctrl or Alt held keeps a dragged line end on the horizontal, vertical or diagonal
    // through its other end.
    void EditSnapGrip(const TRSGripHit&, const TShiftState& Shift, int32_t& X, int32_t& Y) override {
        if (V.Constrained(Shift))
            V.SnapLineGrip(X, Y);
    }
    void EditShowHint(int32_t, const std::string&, const std::string&) override {}
    // The view keeps its own cursors over grips.
    void EditMovingCursor() override {}
    void EditRestoreCursor() override {}
    void EditAutoScroll() override { V.MouseAutoScroll(); }
    void EditSettle() override { V.SetViewUnstable(); }
    void EditResizeStep() override {}
    void EditStepDone(int32_t) override { V.Update(); }
    void EditDragDone(TRSStackDrag) override { V.Update(); }
    void EditRepaint() override { V.Update(); }

  private:
    TRastrumVect& V;
    const TRSVObject& Record(int32_t Index) { return V.fStore.GetObjRecord(V.fStore.GetObjFromIndex(Index)); }
};

std::unique_ptr<IRSStackEditorHost> TRastrumVect::NewEditHost(TRastrumVect& View) {
    return std::make_unique<TEditHost>(View);
}

} // namespace rs
