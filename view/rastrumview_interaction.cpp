// What an interaction asks of the view it works in: a repaint, the tool's cursor, its events.
// These members of TRSUserInteraction live with the view so that the interaction base,
// which the view's header includes, does not include the view.
#include "rastrumview.h"
#include "rsxuserinteractions.h"

namespace rs {

void TRSUserInteraction::Refresh() {
    if (fParent)
        fParent->InvalidateClient();
}

void TRSUserInteraction::SetToolCursor(int32_t Cursor) {
    if (fParent)
        fParent->SetTempCursor(Cursor, false);
}

void TRSUserInteraction::RestoreToolCursor() {
    if (fParent)
        fParent->RestoreCursor();
}

void TRSUserInteraction::FireUserInteractionEvent(TRSUserInteractionEvent Event, int32_t Info) {
    if (fParent && fParent->OnUserInteraction)
        fParent->OnUserInteraction(fParent, Event, Info);
}

} // namespace rs
