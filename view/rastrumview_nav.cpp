// The image view's side of its binding (rsviewbinding.h): what the part asks of the view, and
// the view's names of the navigator link, lent and legacy bitmaps, moving the content and the
// resolution change.
#include <memory>

#include "rastrumview.h"
#include "rastrumview_parts_p.h"
#include "rsviewbinding.h"

namespace rs {

class TRastrumView::TBindingHost final : public IRSViewBindingHost {
  public:
    explicit TBindingHost(TRastrumView& View) : V(View) {}
    TRSItemStack<TRSLayer>& Stack() override { return V.fLayers; }
    void SetImageBitmap(TRSBitmap* Bitmap) override { V.fRSBitmap = Bitmap; }
    TRSViewBinding& BindingOf(TRastrumView& Other) override { return *Other.fParts->Binding; }

  private:
    TRastrumView& V;
};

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
