// The thumbnail view's moves of the current image over its grid (the seeks the keys part,
// rsmkeys.h, asks for; the grid part, rsmgrid.h, makes them) and the keys' forwards.
#include "rsmgrid.h"
#include "rsmkeys.h"
#include "rsmview.h"
#include "rsmview_p.h"

namespace rs {

int32_t TRSCustomMView::FindVisibleImage(int32_t idx, int32_t Dir, int32_t Count) {
    return fParts->Grid->FindVisibleImage(idx, Dir, Count);
}

int32_t TRSCustomMView::GetImageVisibility(int32_t idx) {
    return fParts->Grid->GetImageVisibility(idx);
}

bool TRSCustomMView::SelectSeekEx(TRSSeek pos, int32_t RangeStart) {
    return fParts->Grid->SelectSeekEx(pos, RangeStart);
}

bool TRSCustomMView::SelectSeek(char C) {
    return fParts->Grid->SelectSeek(C);
}

void TRSCustomMView::KeyDown(TVirtualKey& Key, const TShiftState& Shift) {
    fParts->Keys->KeyDown(Key, Shift);
}

void TRSCustomMView::KeyUp(TVirtualKey& Key, const TShiftState& Shift) {
    fParts->Keys->KeyUp(Key, Shift);
}

bool TRSCustomMView::WantSpecialKey(TVirtualKey Key, const TShiftState& Shift) {
    return TRSView::WantSpecialKey(Key, Shift) || TRSMKeys::IsNavigation(Key);
}

} // namespace rs
