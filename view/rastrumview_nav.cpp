// The image view's side of its binding (rsviewbinding.h): what the part asks of the view, and
// the view's names of the navigator link, lent and legacy bitmaps, moving the content and the
// resolution change.
#include <memory>
#include <utility>

#include "rastrumview.h"
#include "rastrumview_parts_p.h"
#include "rsviewbinding.h"

namespace rs {

// Joins the image view and its binding part in both directions. The nested host answers the part's
// questions and carries out its requests on the view it holds by reference, while the view's
// methods further down hand their calls to fParts->Binding and return its answer. One operation
// can therefore pass from view to part, through the host and back into the view. The bitmap
// pointer and the event handlers stay in the view, so the part works on the view's own state and
// not on a copy. The binding part must exist before the forwarding methods run.
class TRastrumView::TBindingHost final : public IRSViewBindingHost {
  public:
    explicit TBindingHost(TRastrumView& View) : V(View) {}
    TRastrumView& BindView() override { return V; }
    TComponent& BindComponent() override { return V; }
    IRSLayerOwner& BindLayerOwner() override { return V; }
    // Reaches the private part of another view, which a nested class may do for other instances
    // too. This lets two linked views' parts talk directly; the reference is good for as long as
    // Other keeps its part.
    TRSViewBinding& BindingOf(TRastrumView& Other) override { return *Other.fParts->Binding; }
    // Registers on this view with Other as the argument. The removal below undoes it when it is
    // made from the same view with the same Other.
    void BindFreeNotification(TRastrumView& Other) override { V.FreeNotification(&Other); }
    void BindRemoveFreeNotification(TRastrumView& Other) override { V.RemoveFreeNotification(&Other); }
    TRSBitmap* BindImageBitmap() override { return V.fRSBitmap; }
    // Swaps the pointer and nothing else: the old bitmap is not freed here and no repaint or
    // change event follows, so the part has to ask for those through the other host calls.
    void BindSetImageBitmap(TRSBitmap* Bitmap) override { V.fRSBitmap = Bitmap; }
    bool BindCanPaint() override { return V.CanPaint(); }
    void BindRepaintNow() override { V.RepaintNow(); }
    void BindInvalidateClient() override { V.InvalidateClient(); }
    bool BindFocused() override { return V.Focused(); }
    const TRSMouseWheelParams& BindMouseWheelParams() override { return V.MouseWheelParams(); }
    // Overwrites the handler that was set before; the two are not chained.
    void BindSetWheelEvent(TWheelEvent Event) override { V.OnMouseWheel = std::move(Event); }
    void BindSetSelectionChangingEvent(std::function<void(TObject* Sender)> Event) override {
        V.OnSelectionChanging = std::move(Event);
    }
    void BindSelectionChanging() override {
        if (V.OnSelectionChanging)
            V.OnSelectionChanging(&V);
    }
    // The event is bound by reference, so the handler is tested and called without being copied.
    // With ZoomIn false and just OnZoomIn set, OnZoomOut is found empty and a Zoom of 0.5 stays
    // 0.5.
    void BindZoomEvent(bool ZoomIn, double& Zoom) override {
        if (auto& event = ZoomIn ? V.OnZoomIn : V.OnZoomOut)
            event(&V, Zoom);
    }
    // Names the view as sender and leaves the progress task alone, unlike MsgFinishWork in the
    // messages host, which names the IO component and then resets the task.
    void BindFinishWork() override {
        if (V.OnFinishWork)
            V.OnFinishWork(&V);
    }
    // Hands out the view's own handler, which may be empty and so needs a test before it is
    // called.
    const TRSProgressEvent& BindProgressEvent() override { return V.OnProgress; }
    TRSTask BindProgressTask() override { return V.ProgressTask(); }
    void BindSetProgressTask(TRSTask Task) override { V.SetProgressTask(Task); }
    int32_t BindDpiX() override { return V.DpiX(); }
    int32_t BindDpiY() override { return V.DpiY(); }
    void BindSetDpiX(int32_t Value) override { V.SetDpiX(Value); }
    void BindSetDpiY(int32_t Value) override { V.SetDpiY(Value); }
    void BindWaitForImageReady() override { V.WaitForImageReady(); }
    void BindSetLayersCurrent(int32_t Index) override { V.SetLayersCurrent(Index); }
    void BindDeselect() override { V.Deselect(); }
    void BindSelect(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) override { V.Select(X1, Y1, X2, Y2); }
    void BindBitmapChanged() override { V.CallBitmapChangeEvents(TRSChangeType::rsctGeneral); }
    void BindUpdate() override { V.Update(); }

  private:
    TRastrumView& V;
};

// The host type is defined in this file, so the rest of the view gets it as the interface. It
// keeps a reference to View, which must outlive it.
std::unique_ptr<IRSViewBindingHost> TRastrumView::NewBindingHost(TRastrumView& View) {
    return std::make_unique<TBindingHost>(View);
}

void TRastrumView::ReleaseNavigator() {
    fParts->Binding->ReleaseNavigator();
}

void TRastrumView::SetNavigator(TRastrumView* Nav, const TRSNavigatorOptions& Options) {
    fParts->Binding->SetNavigator(Nav, Options);
}

TRastrumView* TRastrumView::Navigator() const {
    return fParts->Binding->Navigator();
}

bool TRastrumView::IsNavigator() const {
    return fParts->Binding->IsNavigator();
}

TRSNavigatorOptions TRastrumView::NavigatorOptions() const {
    return fParts->Binding->NavigatorOptions();
}

TRect TRastrumView::NavigatorActualRect() const {
    return fParts->Binding->NavigatorActualRect();
}

TRect TRastrumView::NavigatorFrame() const {
    return fParts->Binding->NavigatorFrame();
}

// The messages host calls the same binding method directly in MsgNavigatorFrame, so a change made
// just here would miss that path.
void TRastrumView::UpdateNavigatorSelection() {
    fParts->Binding->UpdateNavigatorSelection();
}

void TRastrumView::MoveNavigatorFrame(int32_t X1, int32_t Y1) {
    fParts->Binding->MoveNavigatorFrame(X1, Y1);
}

void TRastrumView::NavigatorSelectionChanging() {
    fParts->Binding->NavigatorSelectionChanging();
}

void TRastrumView::NavigatorMouseWheel(int32_t WheelDelta, const TPoint& MousePos, bool& Handled) {
    fParts->Binding->NavigatorMouseWheel(WheelDelta, MousePos, Handled);
}

void TRastrumView::SetExternalBitmap(TRSBitmap* Bmp) {
    fParts->Binding->SetExternalBitmap(Bmp);
}

TRSBitmap* TRastrumView::ExternalBitmap() const {
    return fParts->Binding->ExternalBitmap();
}

void TRastrumView::RSBitmapDestroyed(TRSBitmap* Bitmap) {
    fParts->Binding->BitmapDestroyed(Bitmap);
}

bool TRastrumView::LegacyBitmap() const {
    return fParts->Binding->LegacyBitmap();
}

void TRastrumView::SetLegacyBitmap(bool Value) {
    fParts->Binding->SetLegacyBitmap(Value);
}

TBitmap* TRastrumView::Bitmap() {
    return fParts->Binding->Bitmap();
}

void TRastrumView::MoveContentTo(TRastrumView* Destination) {
    fParts->Binding->MoveContentTo(Destination);
}

bool TRastrumView::ChangeResolution(int32_t NewDPI, TResampleFilter ResampleFilter) {
    return fParts->Binding->ChangeResolution(NewDPI, ResampleFilter);
}

} // namespace rs
