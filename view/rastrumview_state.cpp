// The image view's side of its state stream (rsviewstatestream.h): what the part asks of the
// view, and the view's names of it.
#include <memory>

#include "rastrumview.h"
#include "rastrumview_parts_p.h"
#include "rsundostore.h"
#include "rsviewstatestream.h"

namespace rs {

class TRastrumView::TStateHost final : public IRSViewStateHost {
  public:
    explicit TStateHost(TRastrumView& View) : V(View) {}
    TRSViewLayerFiles& LayerFiles() override { return *V.fParts->LayerFiles; }
    IRSUndoRecorder* MadeUndoRecorder() override {
        return dynamic_cast<IRSUndoRecorder*>(V.fParts->Components->MadeProc());
    }

  private:
    TRastrumView& V;
};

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
    return fParts->State->Load(Stream);
}

bool TRastrumView::LoadState(const std::string& FileName) {
    return fParts->State->Load(FileName);
}

void TRastrumView::ResetState() {
    fParts->State->Reset();
}

} // namespace rs
