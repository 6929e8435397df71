// What the thumbnail view's grid part (rsmgrid.h: the hit tests, the seeks and the current
// image by file name) asks of the view.
#include "rsmgrid.h"
#include "rsmhover.h"
#include "rsmview.h"
#include "rsmview_p.h"

namespace rs {

// Each answer is read from the view at the moment of the call, so the grid part sees a changed
// size, origin or layout without being told.
class TRSCustomMView::TGridHost final : public IRSMGridHost {
  public:
    explicit TGridHost(TRSCustomMView& View) : V(View) {}
    int32_t EntryCount() override { return V.ImageCount(); }
    const TRSImageInfo* Entry(int32_t idx) override { return V.ImageInfo(idx); }
    TRSMLayout GridLayout() override { return V.LayoutParams(); }
    TPoint ClientSize() override { return {V.ClientWidth(), V.ClientHeight()}; }
    TPoint Origin() override { return {V.fViewX, V.fViewY}; }
    TPoint OriginLimit() override { return V.MaxViewXY(); }
    void MoveOrigin(int32_t X, int32_t Y) override {
        // Stored without clamping, so the caller has to stay within OriginLimit. The origin is set
        // first because the scroll bars are then computed from it.
        V.fViewX = X;
        V.fViewY = Y;
        V.InvalidateClient();
        V.UpdateScrollBars();
    }
    bool ScrollLocked() override {
        return V.fParts->Updates->PaintLocks() > 0 || V.fParts->Updates->UpdateLocks() > 0;
    }
    bool InWindow() override { return V.HasParentWindow(); }
    bool AnimationImageAt(int32_t X, int32_t Y, int32_t& idx) override {
        TRSAnimation* a = V.fParts->Anim->Animation();
        if (!a)
            return false;
        // True means that an animation answered, not that an image was hit, so idx still needs a
        // check. Without an animation idx is left untouched.
        idx = a->FindImageAt(X, Y);
        return true;
    }
    int32_t ShownFrame() override { return V.fFrame; }
    void ShowFrame(int32_t idx) override { V.SetVisibleFrame(idx); }
    void HitNotice(int32_t& idx, int32_t X, int32_t Y) override {
        // The handler gets idx by reference and may replace the image found.
        if (V.OnImageAtPos)
            V.OnImageAtPos(&V, idx, X, Y);
    }
    bool SelectionChanging(int32_t NewIndex) override { return V.DoSelectionChanging(NewIndex); }
    void SeekBegins() override { V.fParts->Hover->Reset(); }
    void LetterSought() override { V.UpdateEx(false, true); }

  private:
    TRSCustomMView& V;
};

// TGridHost is complete only in this unit, so callers elsewhere get it through its interface.
std::unique_ptr<IRSMGridHost> TRSCustomMView::NewGridHost(TRSCustomMView& View) {
    return std::make_unique<TGridHost>(View);
}

} // namespace rs
