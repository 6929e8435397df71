// The thumbnail view's notices to the application (rsmnotices.h).
#include "rsmnotices.h"

#include "rsioview.h"
#include "rsmviewevents.h"

namespace rs {

void TRSMViewNotices::ViewChange(int32_t Change) {
    if (H.NoticesUserAction() && fEvents.OnViewChange)
        fEvents.OnViewChange(fSender, Change);
}

// One added entry can fire three events in turn: OnImageAdded, OnChanged through Changed, then
// OnSelectionChanged. Each step asks again whether the view is closing.
void TRSMViewNotices::ImageAdded(int32_t idx) {
    if (!H.NoticesClosing() && fEvents.OnImageAdded)
        fEvents.OnImageAdded(fSender, idx);
    Changed();
}

void TRSMViewNotices::Changed() {
    if (!H.NoticesClosing() && fEvents.OnChanged)
        fEvents.OnChanged(fSender);
    // Runs even when OnChanged has no handler, so the host's own steps around a selection change
    // still happen.
    SelectionChanged();
}

void TRSMViewNotices::SelectionChanged() {
    if (H.NoticesClosing())
        return;
    H.NoticesSelectionChanging();
    if (fEvents.OnSelectionChanged)
        fEvents.OnSelectionChanged(fSender);
    H.NoticesSelectionChanged();
}

bool TRSMViewNotices::SelectionChanging(int32_t NewIndex) {
    // Stays true when no handler is set or the view is closing, so only a handler that clears it
    // can refuse the change.
    bool allow = true;
    const bool closing = H.NoticesClosing();
    if (!closing && fEvents.OnSelectionChanging)
        fEvents.OnSelectionChanging(fSender, NewIndex, allow);
    return allow || closing;
}

void TRSMViewNotices::ImageSelect(int32_t idx) {
    if (H.NoticesUserAction() && !H.NoticesClosing() && fEvents.OnImageSelect)
        fEvents.OnImageSelect(fSender, idx);
}

void TRSMViewNotices::ImageDeselect(int32_t idx) {
    if (H.NoticesUserAction() && !H.NoticesClosing() && fEvents.OnImageDeselect)
        fEvents.OnImageDeselect(fSender, idx);
}

void TRSMViewNotices::AfterEvent(TRSAfterEvent Event) {
    if (!H.NoticesClosing() && fEvents.OnAfterEvent)
        fEvents.OnAfterEvent(fSender, Event);
}

void TRSMViewNotices::IONotice(TRSIOViewNotice Notice) {
    // Other notices are dropped. The update is posted, not run here, because the caller may be on
    // a loader's thread; Posted carries it out later.
    if (Notice == TRSIOViewNotice::ionUpdate)
        H.NoticesPost(WM_VIEWUPDATE);
}

void TRSMViewNotices::Posted(int32_t Msg, int32_t Param) {
    if (H.NoticesClosing())
        return;
    switch (Msg) {
    case TRSMPostedNotice::RemoveUnreadable: {
        bool removed = false;
        for (const std::string& name : H.NoticesTakeUnreadable())
            removed = H.NoticesRemoveUnread(name) || removed;
        // One update serves the whole batch, and none is made when nothing was removed.
        if (removed)
            H.NoticesUpdate();
        break;
    }
    case TRSMPostedNotice::IconWanted:
        H.NoticesFillIcons();
        break;
    case TRSMPostedNotice::CellLoaded:
        // Param is an entry index here, but a yes or no for CloseEditor.
        H.NoticesCellLoaded(Param);
        break;
    case WM_VIEWUPDATE:
        H.NoticesUpdate();
        break;
    case TRSMPostedNotice::ContinueDragging:
        H.NoticesContinueDragging();
        break;
    case TRSMPostedNotice::PlayNext:
        H.NoticesPlayNext();
        break;
    case TRSMPostedNotice::CloseEditor:
        H.NoticesCloseEditor(Param != 0);
        break;
    default:
        break;
    }
}

} // namespace rs
