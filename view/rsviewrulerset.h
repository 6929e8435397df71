#pragma once
// The image view's rulers (TRSViewRulerSet): which are shown, the events passed on to them
// (kept for rulers made later) and the rulers themselves, made on the first update by the
// maker the tools register (rsviewrulers.h). Without a maker there are no rulers and their
// areas are 0.
//
// Its host (IRSRulerSetHost: the image view) makes the rulers and lays itself out again when
// the shown rulers change the image area.
#include <cstdint>
#include <memory>

#include "rsviewrulers.h"

namespace rs {

class IRSRulerSetHost {
  public:
    virtual ~IRSRulerSetHost() = default;
    // New rulers for the view (null without a maker).
    virtual std::unique_ptr<IRSViewRulers> MakeRulers() = 0;
    // The image area changed: the view places and fits again.
    virtual void RulersLayout() = 0;
    // The whole client painted again.
    virtual void RulersRepaint() = 0;
};

class TRSViewRulerSet {
  public:
    explicit TRSViewRulerSet(IRSRulerSetHost& Host) : fHost(Host) {}
    TRSViewRulerSet(const TRSViewRulerSet&) = delete;
    TRSViewRulerSet& operator=(const TRSViewRulerSet&) = delete;

    // The rulers, once made (null before the first update or without a maker).
    IRSViewRulers* Rulers() const { return fRulers.get(); }
    // Rulers are made and at least one is shown.
    bool Showing() const { return fRulers && !fShown.Empty(); }
    TRulerDirs Shown() const { return fShown; }
    void SetShown(const TRulerDirs& Value);
    // The client pixels the rulers take at each edge.
    int32_t AreaLeft() const { return fRulers ? fRulers->RulerAreaLeft() : 0; }
    int32_t AreaTop() const { return fRulers ? fRulers->RulerAreaTop() : 0; }
    int32_t AreaRight() const { return fRulers ? fRulers->RulerAreaRight() : 0; }
    int32_t AreaBottom() const { return fRulers ? fRulers->RulerAreaBottom() : 0; }

    // ---- events, passed on at once and to rulers made later ----
    const TRSRulerEvents& Events() const { return fEvents; }
    void SetOnClick(TRulerClickEvent V);
    // The labels are drawn anew with the new texts.
    void SetOnGetText(TRulerGetTextEvent V);
    void SetOnGripClick(TRulerGripClickEvent V);
    void SetOnGripDblClick(TRulerGripClickEvent V);
    void SetOnGripPosChange(TRulerGripPosChangeEvent V);

    // The rulers made if they are not yet, then recomputed from the view (and invalidated).
    void Update(bool DoInvalidate);

  private:
    void PassEvents();

    IRSRulerSetHost& fHost;
    std::unique_ptr<IRSViewRulers> fRulers;
    TRulerDirs fShown;
    TRSRulerEvents fEvents;
};

} // namespace rs
