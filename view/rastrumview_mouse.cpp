// The view's side of its mouse part (rsviewmouse.h): the host, the window's mouse events and
// the view's names of the part.
#include "rastrumview.h"
#include "rastrumview_p.h"
#include "rsviewlayerediting.h"
#include "rsviewmessages.h"
#include "rsviewmouse.h"
#include "rsxlayers.h"
#include "rsxuserinteractions.h"

namespace rs {

// Connects the mouse part to the view in both directions. The host nested here answers what the
// mouse part asks: it reaches into the view's parts for rulers, selection, viewport, overlays and
// layers, and raises the view's events when a handler is set. The forwarding methods below it go
// the other way, from the view's public names to fParts->Mouse, where the mouse settings and tools
// are kept. A call can therefore pass through both halves, as when SetInteractions on the host
// calls the view's setters, which lead back into the mouse part.
class TRastrumView::TMouseHost final : public IRSViewMouseHost {
  public:
    explicit TMouseHost(TRastrumView& View) : V(View) {}

    TRSViewSelection& MouseSelection() override { return *V.fParts->Sel; }
    TRSViewport& MouseViewport() override { return *V.fParts->Viewport; }

    // The rulers object may be absent, so all three ruler calls test it first and answer false,
    // meaning not handled, without passing the event on.
    bool RulerMouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override {
        return V.fParts->Rulers->Rulers() && V.fParts->Rulers->Rulers()->HandleMouseDown(Button, Shift, X, Y);
    }
    bool RulerMouseMove(TShiftState Shift, int32_t X, int32_t Y, bool PressPending) override {
        return V.fParts->Rulers->Rulers() &&
               V.fParts->Rulers->Rulers()->HandleMouseMove(Shift, X, Y, PressPending);
    }
    bool RulerMouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override {
        return V.fParts->Rulers->Rulers() && V.fParts->Rulers->Rulers()->HandleMouseUp(Button, Shift, X, Y);
    }
    // Focus is requested only for a view that is visible and has a parent window; in other states
    // the press goes on without it.
    void FocusOnPress() override {
        if (V.Visible() && V.HasParentWindow())
            V.SetFocus();
    }
    int32_t ClientWidth() override { return V.ClientWidth(); }
    int32_t ClientHeight() override { return V.ClientHeight(); }
    void InvalidateClient() override { V.InvalidateClient(); }
    // The reason is stored before V.Update() so that it is in place when the update runs. With
    // SelectionChanged false the field keeps whatever reason it had.
    void Update(bool SelectionChanged) override {
        if (SelectionChanged)
            V.fUpdateReason = TRSUpdateReason::rsurSelectionChanged;
        V.Update();
    }
    // Starting and stopping use the same timer id, so there is one auto-scroll timer per view.
    // Interval has no effect when On is false.
    void SetAutoScrollTimer(bool On, int32_t Interval) override {
        if (On)
            V.SetWindowTimer(TRSViewMouse::kAutoScrollTimerId, Interval);
        else
            V.KillWindowTimer(TRSViewMouse::kAutoScrollTimerId);
    }
    bool HasPopupMenu() override { return V.PopupMenu() != nullptr; }
    // Goes through the view's full MouseMove, not a shortcut into the mouse part, so a repeated
    // move takes the same path as one from the window.
    void RepeatMouseMove(TShiftState Shift, int32_t X, int32_t Y) override { V.MouseMove(Shift, X, Y); }
    // Ends a press that is still open by acting out a left release at the given point with no
    // modifier keys, so a held Shift or Ctrl does not influence how the press is completed.
    void CompletePress(int32_t X, int32_t Y) override {
        V.MouseUp(TMouseButton::mbLeft, TShiftState{}, X, Y);
    }
    void OffsetMousePositions(int32_t dx, int32_t dy) override { V.OffsetMousePositions(dx, dy); }

    // Cursor is passed by reference: a handler can replace it, and without a handler the caller's
    // value stays as it was.
    void CursorAsked(int32_t& Cursor) override {
        if (V.OnSetCursor)
            V.OnSetCursor(&V, Cursor);
    }
    void SetControlCursor(int32_t Cursor) override { V.SetControlCursor(Cursor); }
    TRSCursorShape CurrentZoneCursor() override { return V.fParts->Overlays->CurrentZoneCursor(); }
    void SetCurrentZoneCursor(TRSCursorShape Shape, int32_t Width, int32_t Height) override {
        V.fParts->Overlays->SetCurrentZoneCursor(Shape, Width, Height);
    }
    TSize ZoneCursorSize() override { return V.fParts->Overlays->ZoneCursorSize(); }
    void MoveZoneCursor(const TPoint& Pos) override { V.fParts->Overlays->SetZoneCursorPos(Pos); }
    void HoverHint(const std::string& Text, int32_t X, int32_t Y) override {
        V.fParts->Input->HoverHint(Text, X, Y);
    }
    void PolygonRubberBand(bool Active, const TPoint& LastPoint, const TPoint& MousePos) override {
        V.fParts->Overlays->SetPolygonRubberBand(Active, LastPoint, MousePos);
    }

    int32_t ImageAreaWidth() override { return V.ImageAreaWidth(); }
    int32_t ImageAreaHeight() override { return V.ImageAreaHeight(); }
    void SetViewXY(int32_t X, int32_t Y) override { V.fParts->Viewport->ScrollTo(X, Y); }
    void MaxViewXY(int32_t& X, int32_t& Y) override { V.fParts->Viewport->MaxOrigin(X, Y); }
    bool HasScrollableExtent() override { return V.fParts->Viewport->HasScrollableExtent(); }
    void BuildLuts() override { V.fParts->Viewport->BuildTables(); }
    // The event is raised before the zoom changes and is given Zoom even when AspectRatio is
    // false, although ZoomX and ZoomY are what is applied then. With AspectRatio true those two
    // are ignored.
    void ZoomTo(double Zoom, double ZoomX, double ZoomY, bool AspectRatio) override {
        if (V.OnZoomIn)
            V.OnZoomIn(&V, Zoom);
        if (AspectRatio) {
            V.SetZoom(Zoom);
        } else {
            V.SetZoomX(ZoomX);
            V.SetZoomY(ZoomY);
        }
    }
    // X and Y are passed on so that the viewport knows the point the step is made at; the first
    // argument is false for both directions.
    void ZoomStep(bool In, int32_t X, int32_t Y) override {
        if (In)
            V.fParts->Viewport->ZoomIn(false, X, Y);
        else
            V.fParts->Viewport->ZoomOut(false, X, Y);
    }
    int32_t XScr2Bmp(int32_t X) override { return V.XScr2Bmp(X); }
    int32_t YScr2Bmp(int32_t Y) override { return V.YScr2Bmp(Y); }
    int32_t XBmp2Scr(int32_t X) override { return V.XBmp2Scr(X); }
    int32_t YBmp2Scr(int32_t Y) override { return V.YBmp2Scr(Y); }
    // Null stands for "no usable image", also when fRSBitmap itself is set but not marked valid. A
    // caller has to test the result before using it.
    TRSBitmap* ValidImage() override { return V.fRSBitmapValid ? V.fRSBitmap : nullptr; }
    // The back buffer is marked dirty before the repaint is requested, since changed levels alter
    // the pixels drawn into it. The view change is reported last, once both are done.
    void LevelsChanged() override {
        V.fParts->Paint->BackDirty = true;
        V.InvalidateClient();
        V.fParts->Messages->ViewChange(3);
    }

    void EndSelect() override { V.EndSelect(); }
    void Deselect() override { V.Deselect(); }
    void SaveSelection() override { V.fParts->Sel->SaveSelection(); }
    // The options are fixed here, so a selection saved with SaveSelection comes back the same way
    // for each caller in the mouse part.
    void RestoreSelection() override { V.fParts->Sel->RestoreSelection(true, TRSRSOptions::rsrsMoveToAdapt); }
    void SelectMagicWand(int32_t X, int32_t Y, TRSSelOp Op) override {
        V.fParts->Sel->SelectMagicWand(X, Y, Op);
    }
    void SelectChromaKey(int32_t X, int32_t Y, TRSSelOp Op) override { V.SelectChromaKey(X, Y, Op); }
    void BeforeSelectionChange() override {
        if (V.OnBeforeSelectionChange)
            V.OnBeforeSelectionChange(&V);
    }
    void SelectionChanging() override {
        if (V.OnSelectionChanging)
            V.OnSelectionChanging(&V);
    }
    void SelectionChange() override {
        if (V.OnSelectionChange)
            V.OnSelectionChange(&V);
    }
    void MouseInSelection() override {
        if (V.OnMouseInSel)
            V.OnMouseInSel(&V);
    }
    void MouseInResizingGrip(TRSGrip Grip) override {
        if (V.OnMouseInResizingGrip)
            V.OnMouseInResizingGrip(&V, Grip);
    }

    int32_t LayersCount() override { return V.LayersCount(); }
    int32_t CurrentLayerIndex() override { return V.fLayers.CurrentIndex(); }
    TRSLayer* Layer(int32_t Index) override { return V.GetLayer(Index); }
    TRSLayer* CurrentLayer() override { return V.CurrentLayerOrNull(); }
    TRSLayerOptions LayerOptions() override { return V.fLayerOptions; }
    // Sets the option straight in fLayerOptions. The host offers no call to take it out again, so
    // it stays on after the gesture until the view's options are changed elsewhere.
    void ShowRotationGrip() override { V.fLayerOptions.Include(TRSLayerOption::loShowRotationGrip); }
    void LayersFixBorders() override { V.fParts->LayerOps->LayersFixBorders(-3); }
    void LayersFixRotations() override { V.fParts->LayerOps->LayersFixRotations(-3); }
    int32_t FindLayerAt(int32_t X, int32_t Y, bool SelectableOnly, bool Transparent) override {
        return V.fParts->LayerOps->FindLayerAt(X, Y, SelectableOnly, Transparent);
    }
    TRSGrip FindLayerGrip(int32_t X, int32_t Y) override {
        return V.fParts->StackEditor->CurrentGripAt(X, Y);
    }
    TRSGrip FindGripOfAnySelLayer(int32_t X, int32_t Y, int32_t& Layer, bool AllowRotate) override {
        return V.fParts->StackEditor->GripOfAnySelected(X, Y, Layer, AllowRotate);
    }
    int32_t FindLayerLinkAt(int32_t X, int32_t Y, bool LiveOnly) override {
        return V.fParts->LayerOps->FindLayerLinkAt(X, Y, LiveOnly);
    }
    std::string FindLayerHintAt(int32_t X, int32_t Y) override {
        return V.fParts->LayerOps->FindLayerHintAt(X, Y);
    }
    // Only point decides the answer; found and before are there because FindLayerPointAt fills
    // them. The start value -1 means no hit, so point 0, the first of a layer, counts as one.
    bool LayerPointAt(int32_t X, int32_t Y, int32_t Layer) override {
        int32_t found = -1, point = -1, before = -1;
        V.fParts->LayerEdit->FindLayerPointAt(X, Y, Layer, found, point, false, before, false);
        return point >= 0;
    }
    void LayerPressStarts() override { V.fParts->StackEditor->ClearMoved(); }
    bool LayerRubberBand() override { return V.fParts->StackEditor->RubberBand(); }
    void EndLayerRubberBand() override { V.fParts->StackEditor->EndRubberBand(); }
    bool InRotationZone(int32_t X, int32_t Y) override { return V.fParts->StackEditor->InRotationZone(X, Y); }
    // PickLayer and LayersSelectRange both change the layer selection: the first by index, the
    // second by a rectangle, such as one spanned with the rubber band.
    void PickLayer(int32_t Index) override { V.fParts->LayerOps->LayersSelectEx(Index, false); }
    void LayersSelectRange(const TRect& Rect) override { V.fParts->LayerOps->LayersSelectRange(Rect); }
    void LayerMouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override {
        V.LayerMouseDown(Button, Shift, X, Y);
    }
    bool LayerMouseMove(TShiftState Shift, int32_t X, int32_t Y) override {
        return V.LayerMouseMove(Shift, X, Y);
    }
    void LayerMouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override {
        V.LayerMouseUp(Button, Shift, X, Y);
    }
    int32_t LayersEditingLayer() override { return V.LayersEditingLayer(); }
    void LayersCancelEditor(bool SaveChanges) override { V.LayersCancelEditor(SaveChanges); }
    void LayersActivateTextEditor(int32_t Layer) override { V.LayersActivateTextEditor(Layer); }
    bool LayersShowPropertiesDialog(int32_t Layer) override { return V.LayersShowPropertiesDialog(Layer); }
    // Either of the two events is enough. It lets the mouse part skip the search for a layer under
    // the pointer when nobody would hear of the result.
    bool LayerNotifyWanted() override { return V.OnLayerNotify || V.OnLayerNotifyEx; }
    void DoLayerNotify(int32_t Layer, TRSLayerEvent Event) override { V.DoLayerNotify(Layer, Event); }
    // False tells the caller that no handler exists and the click is still free for other use;
    // true means the handler was called, whatever it did. Layer must be a valid index, because the
    // layer's URL is read without a null test.
    bool ClickLink(int32_t Layer) override {
        if (!V.OnClickLink)
            return false;
        V.OnClickLink(&V, V.GetLayer(Layer)->URL(), Layer);
        return true;
    }

    // The caller owns the new tool, while the tool is created for this view, so it should not be
    // kept longer than the view.
    std::unique_ptr<TRSUserInteraction> MakeTool(TRSInteractionTool Tool) override {
        return CreateUserInteraction(Tool, &V);
    }
    // Both sets are assigned in either case and only their order differs. The order is left to the
    // caller because each assignment runs through its own setter, so the second one meets the
    // state left by the first.
    void SetInteractions(const TRSMouseInteract& General, const TRSMouseInteractLayers& Layers,
                         bool LayersFirst) override {
        if (LayersFirst)
            V.SetMouseInteractLayers(Layers);
        V.SetMouseInteractGeneral(General);
        if (!LayersFirst)
            V.SetMouseInteractLayers(Layers);
    }

  private:
    // A plain reference without ownership: the view has to outlive its host.
    TRastrumView& V;
};

// Hands the host out as its interface, because TMouseHost is defined in this source alone. The
// caller owns the host, not the view behind it.
std::unique_ptr<IRSViewMouseHost> TRastrumView::NewMouseHost(TRastrumView& View) {
    return std::make_unique<TMouseHost>(View);
}

// ---------------------------------------------------------------------------------------
// The window's events

void TRastrumView::ViewDblClick(int32_t X, int32_t Y, bool ShiftHeld) {
    fParts->Mouse->DoubleClick(X, Y, ShiftHeld);
}

// Setting an interaction goes through a method of the mouse part, unlike plain settings such as
// KeyboardShortcuts or MouseScrollRate, which are written directly to its fields.
void TRastrumView::SetMouseInteractGeneral(const TRSMouseInteract& Value) {
    fParts->Mouse->SetGeneral(Value);
}

void TRastrumView::SetMouseInteractLayers(const TRSMouseInteractLayers& Value) {
    fParts->Mouse->SetLayers(Value);
}

void TRastrumView::OffsetMousePositions(int32_t dx, int32_t dy) {
    fParts->Mouse->OffsetMousePositions(dx, dy);
}

// ---------------------------------------------------------------------------------------
// The view's names of the part

TRSMouseInteract TRastrumView::MouseInteractGeneral() const {
    return fParts->Mouse->General();
}
TRSMouseInteractLayers TRastrumView::MouseInteractLayers() const {
    return fParts->Mouse->Layers();
}
TRSShiftLock TRastrumView::ShiftKeyLock() const {
    return fParts->Mouse->ShiftKeyLock;
}
// Replaces the whole set of locked keys. That includes the Alt item which ForceALTkey reads, so
// assigning a set without it also turns ForceALTkey off.
void TRastrumView::SetShiftKeyLock(const TRSShiftLock& V) {
    fParts->Mouse->ShiftKeyLock = V;
}
bool TRastrumView::KeyboardShortcuts() const {
    return fParts->Mouse->KeyboardShortcuts;
}
void TRastrumView::SetKeyboardShortcuts(bool V) {
    fParts->Mouse->KeyboardShortcuts = V;
}
double TRastrumView::MouseScrollRate() const {
    return fParts->Mouse->MouseScrollRate;
}
// The value is stored as given, with no range check here.
void TRastrumView::SetMouseScrollRate(double Value) {
    fParts->Mouse->MouseScrollRate = Value;
}
bool TRastrumView::MouseMoveScrolling() const {
    return fParts->Mouse->MouseMoveScrolling();
}
void TRastrumView::ZoomSelection(bool AspectRatio) {
    fParts->Mouse->ZoomSelection(AspectRatio);
}
void TRastrumView::RestorePrevMouseInteractions() {
    fParts->Mouse->RestorePrevMouseInteractions();
}
TRSMouseInteract TRastrumView::AvailableMouseInteract(const TRSMouseInteract& Value) const {
    return fParts->Mouse->AvailableMouseInteract(Value);
}
TRSMouseInteractLayers TRastrumView::AvailableMouseInteractLayers(const TRSMouseInteractLayers& Value) const {
    return fParts->Mouse->AvailableMouseInteractLayers(Value);
}
// There is no separate flag for this: the answer is read from the Alt item of ShiftKeyLock, so the
// two properties cannot disagree.
bool TRastrumView::ForceALTkey() const {
    return fParts->Mouse->ShiftKeyLock.Contains(TRSShiftLockItem::rsssAlt_MaintainAR);
}
void TRastrumView::SetForceALTkey(bool Value) {
    fParts->Mouse->SetForceAlt(Value);
}
bool TRastrumView::EnableShiftKey() const {
    return fParts->Mouse->EnableShiftKey;
}
void TRastrumView::SetEnableShiftKey(bool Value) {
    fParts->Mouse->EnableShiftKey = Value;
}
TPoint TRastrumView::MouseDownPos() const {
    return fParts->Mouse->MouseDownPos();
}
TPoint TRastrumView::LastMouseMovePos() const {
    return fParts->Mouse->LastMouseMovePos();
}
void TRastrumView::MouseAutoScroll() {
    fParts->Mouse->MouseAutoScroll();
}
void TRastrumView::MouseAutoScrollStep() {
    fParts->Mouse->MouseAutoScrollStep();
}
int32_t TRastrumView::Cursor() const {
    return fParts->Mouse->Cursor();
}
void TRastrumView::SetCursor(int32_t Value) {
    fParts->Mouse->SetCursor(Value);
}
int32_t TRastrumView::CurrentCursor() const {
    return fParts->Mouse->CurrentCursor();
}
void TRastrumView::SetTempCursor(int32_t Value, bool bOnMouseDown) {
    fParts->Mouse->SetTempCursor(Value, bOnMouseDown);
}
void TRastrumView::RestoreCursor() {
    fParts->Mouse->RestoreCursor();
}
bool TRastrumView::IsCursorCustom() const {
    return fParts->Mouse->IsCursorCustom();
}
bool TRastrumView::AutoCursors() const {
    return fParts->Mouse->AutoCursors;
}
void TRastrumView::SetAutoCursors(bool Value) {
    fParts->Mouse->AutoCursors = Value;
}
// Gives a view of the list itself, not a copy. The tools belong to the unique_ptrs in it, so a
// caller must not delete them or hold on to the reference while tools may be added.
const std::vector<std::unique_ptr<TRSUserInteraction>>& TRastrumView::UserInteractions() const {
    return fParts->Mouse->Tools();
}
TRSUserInteraction* TRastrumView::FindUserInteraction(TRSInteractionTool Tool) const {
    return fParts->Mouse->FindUserInteraction(Tool);
}
TRSUserInteraction* TRastrumView::UserInteraction(TRSInteractionTool Tool) {
    return fParts->Mouse->UserInteraction(Tool);
}
TRSUserInteraction* TRastrumView::ToolOfItem(TRSMouseInteractItems Item) {
    return fParts->Mouse->ToolOfItem(Item);
}
bool TRastrumView::IsAnyCursorToolEnabled() const {
    return fParts->Mouse->IsAnyCursorToolEnabled();
}
// Derived from EnabledPdfViewer, where null means that no such tool is enabled; code that needs
// the tool itself can make that one call instead of two.
bool TRastrumView::IsPdfViewerEnabled() const {
    return fParts->Mouse->EnabledPdfViewer() != nullptr;
}
TRSUserInteraction* TRastrumView::EnabledPdfViewer() const {
    return fParts->Mouse->EnabledPdfViewer();
}
void TRastrumView::CancelTools() {
    fParts->Mouse->CancelTools();
}
bool TRastrumView::EnactCurrentTool() {
    return fParts->Mouse->EnactCurrentTool();
}
void TRastrumView::ToolsPaintBackBuffer(TRSBitmap& BackBuffer) {
    fParts->Mouse->ToolsPaintBackBuffer(BackBuffer);
}
void TRastrumView::ToolsPaintRect(const TRect& UpdateRect) {
    fParts->Mouse->ToolsPaintRect(UpdateRect);
}
bool TRastrumView::ToolsPaintRectExclusive(const TRect& UpdateRect) {
    return fParts->Mouse->ToolsPaintRectExclusive(UpdateRect);
}
bool TRastrumView::ToolsExtentExclusive(int32_t& Width, int32_t& Height) {
    return fParts->Mouse->ToolsExtentExclusive(Width, Height);
}
void TRastrumView::ToolsViewScrolled(bool Down) {
    fParts->Mouse->ToolsViewScrolled(Down);
}
bool TRastrumView::AnyToolEnabled() {
    return fParts->Mouse->AnyToolEnabled();
}
bool TRastrumView::ToolsNeedBackBufferUpdate() {
    return fParts->Mouse->ToolsNeedBackBufferUpdate();
}
bool TRastrumView::ToolsNeedLayerBox(int32_t idx) {
    return fParts->Mouse->ToolsNeedLayerBox(idx);
}
bool TRastrumView::ToolsBusyWithPoint() {
    return fParts->Mouse->ToolsBusyWithPoint();
}
void TRastrumView::ToolsImageChanged() {
    fParts->Mouse->ToolsImageChanged();
}
void TRastrumView::ToolsVirtualKey(uint32_t VKey, uint32_t KeyData, bool KeyDown) {
    fParts->Mouse->ToolsVirtualKey(VKey, KeyData, KeyDown);
}
bool TRastrumView::ToolsCharInput(uint32_t CharCode) {
    return fParts->Mouse->ToolsCharInput(CharCode);
}
void TRastrumView::SetLayerMapper(TRSUserInteraction* Tool) {
    fParts->Mouse->LayerMapper = Tool;
}
TRSUserInteraction* TRastrumView::LayerMapper() const {
    return fParts->Mouse->LayerMapper;
}

} // namespace rs
