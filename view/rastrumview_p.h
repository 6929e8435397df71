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
#include "rsviewhovertoolbar.h"
#include "rsviewmouse.h"
#include "rsviewport.h"
#include "rsviewselection.h"
#include "rsxbitmaps.h"
#include "rsxuserinteractions.h"

namespace rs {

// A 24-bit window buffer of W x H, made or resized as needed (its content is then undefined).
inline TBitmap& SizedWindowBuffer(std::unique_ptr<TBitmap>& Buffer, int32_t W, int32_t H) {
    if (!Buffer)
        Buffer = std::make_unique<TBitmap>();
    if (Buffer->Width() != W || Buffer->Height() != H || Buffer->PixelFormat() != TPixelFormat::pf24bit) {
        Buffer->SetPixelFormat(TPixelFormat::pf24bit);
        Buffer->SetSize(W, H);
    }
    return *Buffer;
}

// Puts a value back when the scope ends (construct with the variable and the value to put
// back).
template <class T> struct TRestore {
    T& Ref;
    T Old;
    ~TRestore() { Ref = Old; }
};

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
