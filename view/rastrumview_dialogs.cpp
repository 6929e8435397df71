// The image view's side of its dialogs (rsviewdialogs.h): the hooks that install the dialogs,
// the host that runs them on the view, and the view's names of the part.
#include <utility>

#include "classes.h"
#include "rastrumview.h"
#include "rastrumview_parts_p.h"
#include "rsviewdialogs.h"
#include "rsviewhooks.h"

namespace rs {

namespace {

// The dialogs the view opens, installed by the library that holds them.
TLayerPropertiesDialog gLayerPropertiesDialog = nullptr;
TBrushPropertiesDialog gBrushPropertiesDialog = nullptr;

class TDialogsHost final : public IRSViewDialogsHost {
  public:
    explicit TDialogsHost(TRastrumView& View) : V(View) {}
    bool DlgHasLayerDialog() override { return gLayerPropertiesDialog != nullptr; }
    bool DlgLayerDialog(int32_t Idx, bool Existing, const std::string& Caption) override {
        return gLayerPropertiesDialog(V, Idx, Existing, Caption);
    }
    bool DlgBrushDialog(bool ApplyAll) override {
        return gBrushPropertiesDialog != nullptr && gBrushPropertiesDialog(V, ApplyAll);
    }
    TRSLayerOptions DlgLayerOptions() override { return V.LayerOptions(); }
    void DlgSnapshot(TRSUndoSource Source, TStream& Stream) override { V.SaveUndoSnapshot(Source, Stream); }
    void DlgUpdate() override { V.Update(); }
    void DlgImageChange(int32_t ChangeSource) override { V.ImageChange(ChangeSource); }
    void DlgDeselect() override { V.Deselect(); }
    void DlgNewLayer(int32_t Idx, TRSLayerKind Kind) override { V.DoNewLayer(Idx, Kind); }
    void DlgLayerNotify(int32_t Idx, TRSLayerEvent Event) override { V.DoLayerNotify(Idx, Event); }

  private:
    TRastrumView& V;
};

} // namespace

TLayerPropertiesDialog SetLayerPropertiesDialog(TLayerPropertiesDialog Dialog) {
    return std::exchange(gLayerPropertiesDialog, Dialog);
}

TBrushPropertiesDialog SetBrushPropertiesDialog(TBrushPropertiesDialog Dialog) {
    return std::exchange(gBrushPropertiesDialog, Dialog);
}

std::unique_ptr<IRSViewDialogsHost> NewDialogsHost(TRastrumView& View) {
    return std::make_unique<TDialogsHost>(View);
}

// ---------------------------------------------------------------------------------------
// The view's names

bool TRastrumView::LayersShowPropertiesDialog(int32_t LayerIdx) {
    return fParts->Dialogs->LayerProperties(LayerIdx);
}

// PromptForImage is not consulted: the layer option alone decides.
bool TRastrumView::LayersNewLayerDialog(TRSLayerKind LayerKind, bool /*PromptForImage*/, int32_t InsertPos) {
    return fParts->Dialogs->NewLayer(LayerKind, InsertPos);
}

bool TRastrumView::BrushShowPropertiesDialog(bool ApplyAll) {
    return fParts->Dialogs->BrushProperties(ApplyAll);
}

} // namespace rs
