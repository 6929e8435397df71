#pragma once
// Helpers shared by the view's own units.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "graphics.h"
#include "rastrumview.h"
#include "rastrumview_parts_p.h"
#include "rsmath.h"
#include "rspostframes.h"
#include "rsselectiontypes.h"
#include "rssmoothmotion.h"
#include "rsstackeditor.h"
#include "rsvectorizedselection.h"
#include "rsviewhelpers_p.h"
#include "rsviewhovertoolbar.h"
#include "rsviewmouse.h"
#include "rsviewport.h"
#include "rsviewselection.h"
#include "rsxbitmaps.h"
#include "rsxuserinteractions.h"

namespace rs {

// Scoped "change, then restore": the paint lock taken for a block.
class TPaintLockGuard {
  public:
    explicit TPaintLockGuard(TRastrumView& V) : fView(V) { fView.LockPaint(); }
    ~TPaintLockGuard() {
        if (!fReleased)
            fView.NPUnlockPaint();
    }
    // Releases with an update.
    void Unlock() {
        fReleased = true;
        fView.UnlockPaint();
    }

  private:
    TRastrumView& fView;
    bool fReleased = false;
};

// The view's side of its smooth motion (rastrumview_smooth.cpp).
std::unique_ptr<IRSSmoothHost> NewSmoothHost(TRastrumView& View);

} // namespace rs
