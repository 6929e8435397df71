// The cell under the pointer of the thumbnail view.
#include "rsmhover.h"

#include <cstdlib>

namespace rs {

void TRSMHover::Track(int32_t X, int32_t Y) {
    if (fStart.X < 0)
        fStart = TPoint{X, Y};
    if (!fHost.HoverShown())
        return;
    // Nothing until the pointer has moved more than 10 pixels from where hovering started.
    if (std::abs(X - fStart.X) <= 10 && std::abs(Y - fStart.Y) <= 10)
        return;
    const int32_t idx = fHost.HoverImageAt(X, Y);
    if (idx == fIndex)
        return;
    if (fIndex >= 0)
        fHost.HoverRepaint(fIndex);
    fIndex = idx;
    if (idx >= 0)
        fHost.HoverRepaint(idx);
}

void TRSMHover::EnterLeave(bool Entered) {
    fHost.BaseEnterLeave(Entered);
    if (Entered || fIndex < 0)
        return;
    fHost.HoverRepaint(fIndex);
    fIndex = -1;
}

void TRSMHover::Reset() {
    fIndex = -1;
    fStart = TPoint{-1, -1};
}

} // namespace rs
