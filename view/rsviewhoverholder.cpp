// The holder of an image view's hover toolbar (rsviewhoverholder.h).
#include "rsviewhoverholder.h"

#include <utility>

#include "forms.h"

namespace rs {

void TRSViewHoverHolder::SetModes(const TRSViewModes& Value) {
    fModes = Value;
    Update();
}

void TRSViewHoverHolder::Retire() {
    if (!fToolbar)
        return;
    fToolbar->HoverForm().Hide();
    fRetired = std::move(fToolbar);
}

void TRSViewHoverHolder::Release() {
    fToolbar.reset();
    fRetired.reset();
}

void TRSViewHoverHolder::RequestRefresh() {
    if (fRefreshPosted || (fModes.Empty() && !fToolbar))
        return;
    fRefreshPosted = fHost.PostHoverRefresh();
}

void TRSViewHoverHolder::RefreshArrived() {
    fRefreshPosted = false;
    Update();
}

void TRSViewHoverHolder::Update() {
    // The last step on every path, also after an exception (which goes no further).
    struct TFinally {
        IRSViewHoverHost& Host;
        ~TFinally() { Host.HoverPassEnded(); }
    } finally{fHost};
    try {
        const IRSViewHoverHost::TWindow w = fHost.HoverWindow();
        const bool basic = !fModes.Empty() && w.Ready;
        TRSViewMode mode = TRSViewMode::rsvEditing;
        // Only for the view the user works in.
        const bool show = basic && w.FormShown && fHost.HoverMode(fModes, mode) && w.Focused;
        if (!show) {
            if (fToolbar && basic && w.OnMainForm)
                fToolbar->HoverForm().Hide();
            else
                Retire();
            return;
        }
        if (!w.ParentShown)
            return;
        // Another mode, or buttons of another layer state: made again.
        if (fToolbar && (fToolbar->ButtonMode() != mode || fToolbar->LayerStateChanged()))
            Retire();
        // The toolbar let go of last serves again when it still fits.
        if (!fToolbar && fRetired && fRetired->ButtonMode() == mode && !fRetired->LayerStateChanged())
            fToolbar = std::move(fRetired);
        if (!fToolbar)
            fToolbar = fHost.MakeHoverToolbar(mode);
        if (!fToolbar)
            return;
        if (!fToolbar->HoverForm().Visible()) {
            fToolbar->HoverForm().Show();
            fHost.ReclaimActivation();
        }
        fToolbar->SetButtonMode(mode);
    } catch (...) {
        // A toolbar that cannot be made or shown leaves the view as it is.
    }
}

} // namespace rs
