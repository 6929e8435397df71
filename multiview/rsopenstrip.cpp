// The open dialog's thumbnail strip: a multi-image view listing one file's frames on demand.
#include "rsopenstrip.h"

#include <memory>
#include <string>

#include "rsioparams.h"
#include "rsmultibitmap.h"
#include "rsmview.h"
#include "rsmview_p.h"
#include "rsopensavedlg.h"
#include "rssettings.h"

namespace rs {

namespace {

// Adapts a TRastrumMView that it owns to the strip interface. The view holds the frames, the
// selection and the playing state, and the methods read them from there, so no second copy has to
// be kept in step.
class TMViewFrameStrip : public IRSFrameStrip {
  public:
    TMViewFrameStrip() : fView(TRastrumMView::Create()) {
        TRastrumMView& v = *fView;
        v.SetMouseInteract(
            TRSMMouseInteract{TRSMMouseInteractItem::mmiScroll, TRSMMouseInteractItem::mmiSelect});
        v.SetKeyInteract(TRSMKeyInteract{TRSMKeyInteractItem::mkiMoveSelected});
        v.SetScrollBars(TScrollStyle::ssHorizontal);
        v.SetThumbWidth(175);
        v.SetThumbHeight(189);
        v.SetHorizBorder(4);
        v.SetVertBorder(4);
        v.SetGridWidth(0);
        v.SetEnableAlphaChannel(true);
        v.SetFillThumbnail(false);
        v.SetBackground(GetGlobalSettings()->PreviewImageBackgroundColor());
        // The lambda captures this; the view that holds it is a member and is destroyed along with
        // this object. OnFrameSelect is tested at the moment of the event, so it may be assigned
        // after construction or left empty.
        v.OnSelectionChanged = [this](TObject*) {
            if (OnFrameSelect)
                OnFrameSelect(fView->SelectedImage());
        };
    }
    TWinControl& StripControl() override { return *fView; }
    int32_t ShowFrames(const std::string& FileName, bool AutoAdjustDPI, bool FilteredAdjustDPI) override {
        // Playing stops before the frames are replaced, and both DPI options are set ahead of the
        // load they are meant for.
        fView->SetPlaying(false);
        fView->MIO().SetAutoAdjustDPI(AutoAdjustDPI);
        fView->MIO().SetFilteredAdjustDPI(FilteredAdjustDPI);
        fView->LoadFromFileOnDemand(FileName, false);
        return fView->ImageCount();
    }
    void ClearFrames() override {
        fView->SetPlaying(false);
        fView->DeleteAllImages();
    }
    int32_t FrameCount() override { return fView->ImageCount(); }
    void SelectFrame(int32_t Index) override {
        if (Index >= 0 && Index < fView->ImageCount())
            fView->SetSelectedImage(Index);
    }
    const TIOParams* FrameParams(int32_t Index) override {
        if (Index < 0 || Index >= fView->ImageCount())
            return nullptr;
        // Frames are read on demand, so the entry is loaded before its parameters are fetched. An
        // index out of range has already returned nullptr without loading anything.
        fView->EnsureImageLoaded(Index);
        return fView->RSMBitmap().GetParams(Index);
    }
    bool Playing() const override { return fView->Playing(); }
    void SetPlaying(bool Value) override {
        fView->SetPlayLoop(true);
        fView->SetPlaying(Value);
    }

  private:
    std::unique_ptr<TRastrumMView> fView;
};

} // namespace

void RegisterOpenDialogStrip() {
    SetOpenDialogStripMaker([] { return std::make_unique<TMViewFrameStrip>(); });
}

} // namespace rs
