// The image view's side of its state stream (rsviewstatestream.h): what the part asks of the
// view, and the view's names of it.
#include <memory>

#include "rastrumview.h"
#include "rastrumview_parts_p.h"
#include "rsviewstatestream.h"

namespace rs {

// As a nested class it can reach the view's private members, which is how StateBitmap gets at
// fRSBitmap. The other calls go through the view's methods, so a loaded value takes the same path
// as one the application sets.
class TRastrumView::TStateHost final : public IRSViewStateHost {
  public:
    explicit TStateHost(TRastrumView& View) : V(View) {}
    TRSBackgroundStyle StateBackgroundStyle() override { return V.BackgroundStyle(); }
    void StateSetBackgroundStyle(TRSBackgroundStyle Value) override { V.SetBackgroundStyle(Value); }
    TScrollStyle StateScrollBars() override { return V.ScrollBars(); }
    void StateSetScrollBars(TScrollStyle Value) override { V.SetScrollBars(Value); }
    bool StateScrollBarsAlwaysVisible() override { return V.ScrollBarsAlwaysVisible(); }
    void StateSetScrollBarsAlwaysVisible(bool Value) override { V.SetScrollBarsAlwaysVisible(Value); }
    TSize StateClientSize() override { return TSize{V.ClientWidth(), V.ClientHeight()}; }
    TSize StateControlSize() override { return TSize{V.Width(), V.Height()}; }
    // Hands out the view's own bitmap as a plain pointer; ownership stays with the view.
    TRSBitmap* StateBitmap() override { return V.fRSBitmap; }
    void StateLockPaint() override { V.LockPaint(); }
    void StateUnlockPaint() override { V.UnlockPaint(); }
    void StateDeselect() override { V.Deselect(); }
    void StateBlank() override { V.Blank(); }

  private:
    TRastrumView& V;
};

// The caller owns the host, but the host keeps only a reference to View, so the view has to
// outlive it.
std::unique_ptr<IRSViewStateHost> TRastrumView::NewStateHost(TRastrumView& View) {
    return std::make_unique<TStateHost>(View);
}

void TRastrumView::SaveState(TStream& Stream) {
    fParts->State->Save(Stream);
}

void TRastrumView::SaveState(const std::string& FileName) {
    fParts->State->Save(FileName);
}

bool TRastrumView::LoadState(TStream& Stream) {
    // The part's result is passed on unchanged, so a caller that ignores it can't tell a failed
    // load from a good one.
    return fParts->State->Load(Stream);
}

bool TRastrumView::LoadState(const std::string& FileName) {
    return fParts->State->Load(FileName);
}

void TRastrumView::ResetState() {
    fParts->State->Reset();
}

} // namespace rs
