// The image view's side of its layer-editing part (rsviewlayerediting.h): what the part asks
// of the view, and the view's names of the part's operations and settings.
#include <memory>

#include "rastrumview.h"
#include "rastrumview_parts_p.h"
#include "rsviewcontent.h"
#include "rsviewlayerediting.h"
#include "rsxlayers_layer.h"

namespace rs {

// Calls run both ways: the view's methods below forward to the layer-editing part, and the part
// comes back through this host for mouse state, events, repaints and dialogs. It is nested in the
// view to work with fParts, and its reference requires the view to outlive it.
class TRastrumView::TLayerEditHost final : public IRSViewLayerEditingHost {
  public:
    explicit TLayerEditHost(TRastrumView& View) : V(View) {}
    // The selection mode and the adding and subtracting keys are asked of the mouse part each
    // time, so that layer editing and mouse handling follow the same rules.
    bool SelectionModeSet() override { return V.fParts->Mouse->SelectionModeSet(); }
    bool MouseAdding(const TShiftState& Shift) override { return V.fParts->Mouse->MouseAdding(Shift); }
    bool MouseSubtracting(const TShiftState& Shift) override {
        return V.fParts->Mouse->MouseSubtracting(Shift);
    }
    bool PressPending() override { return V.fParts->Mouse->PressPending(); }
    // Read from the view at each call; the host keeps no copy that could grow stale when the
    // options change.
    TRSLayerOptions EditLayerOptions() override { return V.LayerOptions(); }
    void EditSetReason(TRSUpdateReason Reason) override { V.SetUpdateReason(Reason); }
    // The command goes through the content kernels with the view as an argument, so this part does
    // not deal with the clipboard itself.
    void EditClipboard(int32_t Command) override { ViewContentKernels().ClipboardCommand(V, Command); }
    // Must be asked before EditGripEvent, which calls the handler without testing whether one is
    // set.
    bool EditHasGripEvent() override { return static_cast<bool>(V.OnDrawLayerGrip); }
    void EditGripEvent(TRSBitmap& Bitmap, int32_t Index, int32_t Grip, const TRect& Rect) override {
        V.OnDrawLayerGrip(&V, Bitmap, Index, Grip, Rect);
    }
    // The result tells whether a handler was called for the box. False means that nothing was
    // drawn here; a handler that is set cannot decline, as the result is true whatever it does.
    bool EditBoxEvent(TCanvas& Canvas, int32_t Index) override {
        if (!V.OnDrawLayerBox)
            return false;
        V.OnDrawLayerBox(&V, Canvas, Index);
        return true;
    }
    // Position and size are references, so the caller must go on with the values as they stand
    // after the call. Without a handler they come back unchanged.
    void EditMoveSizeEvent(int32_t Index, TRSLayerEvent Event, int32_t& PosX, int32_t& PosY, int32_t& Width,
                           int32_t& Height) override {
        if (V.OnLayerMoveSize)
            V.OnLayerMoveSize(&V, Index, Event, PosX, PosY, Width, Height);
    }
    void EditUpdate() override { V.Update(); }
    void EditImageChange(int32_t ChangeSource) override { V.ImageChange(ChangeSource); }
    void EditLayerNotify(int32_t Index, TRSLayerEvent Event) override { V.DoLayerNotify(Index, Event); }
    // The undo flag and its message travel with the change, so whether it can be undone is settled
    // by the caller and not here.
    void EditSetProperties(int32_t Index, TStrings* Props, const std::string& PropName,
                           const std::string& Value, bool SaveUndo, const std::string& UndoMsg) override {
        V.LayersSetPropertiesEx(Index, Props, PropName, Value, SaveUndo, UndoMsg);
    }
    // The dialog's answer is passed back unchanged for the part to act on.
    bool EditPropertiesDialog(int32_t Index) override { return V.LayersShowPropertiesDialog(Index); }
    void EditActivateTextEditor(int32_t Index) override { V.LayersActivateTextEditor(Index); }

  private:
    TRastrumView& V;
};

// A static member, since the host class is nested in the view. The caller owns the result and must
// not keep it longer than View.
std::unique_ptr<IRSViewLayerEditingHost> TRastrumView::NewLayerEditHost(TRastrumView& View) {
    return std::make_unique<TLayerEditHost>(View);
}

// The arrow keys come this way too: KeysMoveLayers passes SelectedOnly as true and
// MaintainRelativePos as false. No layer notice is sent by this method itself, which is why that
// caller sends one afterwards.
void TRastrumView::LayersRepositionAll(int32_t MoveX, int32_t MoveY, bool SelectedOnly, bool Sizing,
                                       bool MaintainRelativePos) {
    fParts->LayerEdit->LayersRepositionAll(MoveX, MoveY, SelectedOnly, Sizing, MaintainRelativePos);
}

void TRastrumView::LayersRotateAll(double Value, bool bSelectedOnly, bool bFixRotations) {
    fParts->LayerEdit->LayersRotateAll(Value, bSelectedOnly, bFixRotations);
}

// The two directions have a factor or amount of their own, so a caller that wants to keep the
// proportions has to pass matching values.
void TRastrumView::LayersSizeAll(double HorzSizing, double VertSizing, bool bSelectedOnly, bool bFixSizes,
                                 bool ScalePosition) {
    fParts->LayerEdit->LayersSizeAll(HorzSizing, VertSizing, bSelectedOnly, bFixSizes, ScalePosition);
}

// Goes through the part's setter and not to a field, so that the part can react to the change;
// keep it so.
void TRastrumView::SetAutoFixRotationBorders(bool Value) {
    fParts->LayerEdit->SetAutoFixRotationBorders(Value);
}

TRSPolylineClosingMode TRastrumView::LayersAutoClosePolylines() const {
    return fParts->LayerEdit->AutoClosePolylines;
}

// V is the new value here, not the view as in the host above. It is assigned directly, and this
// method asks for no repaint.
void TRastrumView::SetLayersAutoClosePolylines(TRSPolylineClosingMode V) {
    fParts->LayerEdit->AutoClosePolylines = V;
}

int32_t TRastrumView::LayersCurvePoints() const {
    return fParts->LayerEdit->CurvePoints;
}

// Stored without a check or a limit; a later LayersCurvePoints returns the same number.
void TRastrumView::SetLayersCurvePoints(int32_t V) {
    fParts->LayerEdit->CurvePoints = V;
}

// The three flags let a caller hold back deleting, arranging or text changes for this one key,
// which LayersKeyDown has no way to do. Key is a reference, so the caller should look at it again
// after the call.
void TRastrumView::LayersProcessKeyDown(TVirtualKey& Key, const TShiftState& Shift, bool AllowDelete,
                                        bool AllowArrange, bool AllowTextChanges) {
    fParts->LayerEdit->LayersProcessKeyDown(Key, Shift, AllowDelete, AllowArrange, AllowTextChanges);
}

// Reached from the keys part through KeysLayersDown in its host. Key stays a reference along the
// whole way, so a change made in layer editing is seen by the keys part.
void TRastrumView::LayersKeyDown(TVirtualKey& Key, const TShiftState& Shift) {
    fParts->LayerEdit->LayersKeyDown(Key, Shift);
}

void TRastrumView::LayersKeyUp(TVirtualKey& Key, const TShiftState& Shift) {
    fParts->LayerEdit->LayersKeyUp(Key, Shift);
}

// LayerIndex is what to search, while FoundIndex, LayerPoint and LayerPointBeforeLine are
// references for the answer. All three need a variable, even when CheckIntraLines is false.
void TRastrumView::FindLayerPointAt(int32_t X, int32_t Y, int32_t LayerIndex, int32_t& FoundIndex,
                                    int32_t& LayerPoint, bool CheckIntraLines, int32_t& LayerPointBeforeLine,
                                    bool CheckInsideLayer) {
    fParts->LayerEdit->FindLayerPointAt(X, Y, LayerIndex, FoundIndex, LayerPoint, CheckIntraLines,
                                        LayerPointBeforeLine, CheckInsideLayer);
}

// Grips, the rotation marks and the outer area are drawn into a bitmap, but the box and the points
// onto a canvas. A caller that paints a whole layer frame needs both for the same target.
void TRastrumView::DrawLayerGrips(TRSBitmap& Bitmap, int32_t Index) {
    fParts->LayerEdit->DrawLayerGrips(Bitmap, Index);
}

void TRastrumView::DrawLayerRotateGrip(TRSBitmap& Bitmap, int32_t Index) {
    fParts->LayerEdit->DrawLayerRotateGrip(Bitmap, Index);
}

void TRastrumView::DrawLayerRotationCenter(TRSBitmap& Bitmap, int32_t Index) {
    fParts->LayerEdit->DrawLayerRotationCenter(Bitmap, Index);
}

void TRastrumView::DrawLayerBox(TCanvas& Canvas, int32_t Index) {
    fParts->LayerEdit->DrawLayerBox(Canvas, Index);
}

void TRastrumView::DrawLayerOuter(TRSBitmap& Bitmap, int32_t Index) {
    fParts->LayerEdit->DrawLayerOuter(Bitmap, Index);
}

void TRastrumView::DrawLayerPoints(TCanvas& ACanvas, int32_t idx) {
    fParts->LayerEdit->DrawLayerPoints(ACanvas, idx);
}

// The four pen values are set together, so a caller that changes only the colour must pass the
// other three again.
void TRastrumView::SetLayersBoxStyle(TPenStyle PenStyle, TPenMode PenMode, int32_t PenWidth,
                                     TColor PenColor) {
    fParts->LayerEdit->SetLayersBoxStyle(PenStyle, PenMode, PenWidth, PenColor);
}

// The separate values go to the layer-editing part. The overload that takes a TRSGripStyle writes
// the stack editor's style directly and bypasses whatever the part does here.
void TRastrumView::SetLayersGripStyle(TColor GripColor1, TColor GripColor2, TBrushStyle GripBrushStyle,
                                      int32_t GripSize, TRSGripShape Shape) {
    fParts->LayerEdit->SetLayersGripStyle(GripColor1, GripColor2, GripBrushStyle, GripSize, Shape);
}

// DrawBox is read and set through functions of the part, unlike the plain fields near it, so the
// part can do more than store the flag.
void TRastrumView::SetLayersDrawBox(bool Value) {
    fParts->LayerEdit->SetDrawBox(Value);
}

// This is the setting as chosen. Whether layers draw fast at this moment is a different question,
// answered by LayersFastDrawingActive.
TRSFastDrawing TRastrumView::LayersFastDrawing() const {
    return fParts->LayerEdit->FastDrawing;
}

void TRastrumView::SetLayersFastDrawing(TRSFastDrawing V) {
    fParts->LayerEdit->FastDrawing = V;
}

bool TRastrumView::LayersDrawBox() const {
    return fParts->LayerEdit->DrawBox();
}

bool TRastrumView::LayersSelectConstrains() const {
    return fParts->LayerEdit->SelectConstrains;
}

void TRastrumView::SetLayersSelectConstrains(bool V) {
    fParts->LayerEdit->SelectConstrains = V;
}

bool TRastrumView::LayersCropped() const {
    return fParts->LayerEdit->Cropped;
}

// Only the flag changes here; a caller that wants the layers redrawn with it must ask for a
// repaint.
void TRastrumView::SetLayersCropped(bool V) {
    fParts->LayerEdit->Cropped = V;
}

int32_t TRastrumView::LayersCaching() const {
    return fParts->LayerEdit->Caching();
}

// The value is handed to the part's setter, so what LayersCaching returns afterwards is the part's
// answer and need not be assumed equal to Value.
void TRastrumView::SetLayersCaching(int32_t Value) {
    fParts->LayerEdit->SetCaching(Value);
}

bool TRastrumView::LayersRotationUseFilterOnPreview() const {
    return fParts->LayerEdit->RotationUseFilterOnPreview();
}

void TRastrumView::SetLayersRotationUseFilterOnPreview(bool V) {
    fParts->LayerEdit->SetRotationUseFilterOnPreview(V);
}

TRSRotateMode TRastrumView::LayersTextRotateMode() const {
    return fParts->LayerEdit->TextRotateMode;
}

// A plain field, while the preview filter setting above goes through a setter; this method starts
// no redraw of text layers.
void TRastrumView::SetLayersTextRotateMode(TRSRotateMode V) {
    fParts->LayerEdit->TextRotateMode = V;
}

} // namespace rs
