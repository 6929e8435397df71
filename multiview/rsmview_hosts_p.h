#pragma once
// What the thumbnail view's touch handler, in-place editor, loader pool and playback clock ask
// of the view: their hosts, private to the view's units (rsmview_touch.cpp,
// rsmview_editor.cpp, rsmview_loader.cpp, rsmview_play.cpp).
#include <string>
#include <vector>

#include "rsgesturehandler.h"
#include "rsmloaderpool.h"
#include "rsmview.h"
#include "rsplaybackclock.h"
#include "rstexteditsession.h"

namespace rs {

class TRSCustomMView::TTouchHost final : public IRSGestureHost {
  public:
    explicit TTouchHost(TRSCustomMView& View) : V(View) {}
    void GestureOffer(const TGestureInfo& Info, bool& Handled) override;
    void GestureConfigure(const std::vector<TGestureConfig>& Records) override;
    double GestureZoomNow(bool Vertical) override;
    void GestureZoomTo(double Zoom, const TPoint& ScreenPos) override;
    TPoint GestureOrigin() override;
    void GesturePanTo(int32_t X, int32_t Y) override;
    void GesturePanStepDone() override;

  private:
    TRSCustomMView& V;
};

class TRSCustomMView::TEditHost final : public IRSTextEditHost {
  public:
    explicit TEditHost(TRSCustomMView& View) : V(View) {}
    TWinControl* TextEditParent() override { return &V; }
    TRSTextEditKey TextEditKey(TVirtualKey, const TShiftState&) override { return TRSTextEditKey::None; }
    bool TextEditCommit(const std::string& Text) override;
    void TextEditOpened(TEdit& Box) override;
    void TextEditClosed(TEdit& Box, bool Committed) override;

  private:
    TRSCustomMView& V;
};

class TRSCustomMView::TPoolHost final : public IRSMLoaderPoolHost {
  public:
    explicit TPoolHost(TRSCustomMView& View) : V(View) {}
    void PoolStartLoad(int32_t Index) override;

  private:
    TRSCustomMView& V;
};

class TRSCustomMView::TPlayHost final : public IRSPlaybackHost {
  public:
    explicit TPlayHost(TRSCustomMView& View) : V(View) {}
    bool PlayArmTimer(int32_t IntervalMs) override;
    double PlayFrameDelay() override { return -1; }
    TRSPlayStep PlayStep(bool Loop) override;
    void PlayStarting() override;
    void PlayStopped() override;

  private:
    TRSCustomMView& V;
};

} // namespace rs
