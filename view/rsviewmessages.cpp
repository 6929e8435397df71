// The image view's window messages and notices (rsviewmessages.h).
#include "rsviewmessages.h"

#include "rastrumio.h"
#include "rsioview.h"
#include "rsmath.h"
#include "rsviewcomponents.h"
#include "rsviewcontext.h"
#include "rsviewhovertoolbar.h"
#include "rsviewmouse.h"
#include "rsviewport.h"
#include "rsviewupdate.h"
#include "threads.h"

namespace rs {

void TRSViewMessages::Notice(int32_t Msg, int32_t Param) {
    // What a finished load handed the view comes first, so that its notices show it.
    if (Msg == WM_VIEWUPDATE || Msg == WM_VIEWIMAGELOADED || Msg == WM_VIEWFINISHWORK)
        fHost.MsgRunHandedWork();
    switch (Msg) {
    case WM_VIEWHANDEDWORK:
        fHost.MsgHandedWork();
        break;
    case WM_VIEWREFRESHTOOLBARS:
        fHost.MsgToolbarRefresh();
        break;
    case WM_VIEWUPDATE:
        fHost.MsgIOUpdate();
        fHost.MsgImageChange(0);
        break;
    case WM_VIEWIMAGELOADED:
        if (TRastrumIO* io = fCtx.Components().MadeIO())
            fHost.MsgImageLoaded(io);
        else
            fHost.MsgImageLoaded(fHost.MsgSender());
        break;
    case WM_VIEWPROGRESS:
        fHost.MsgProgress(Param);
        break;
    case WM_VIEWFINISHWORK:
        fHost.MsgFinishWork();
        break;
    default:
        if (!fHost.MsgVideo(Msg, Param) && Msg == WM_VIEWPLACETEXTEDITOR)
            fHost.MsgPlaceTextEditor();
        break;
    }
}

void TRSViewMessages::PostIONotice(TRSIOViewNotice Notice, int32_t Param) {
    static constexpr int32_t kMsg[] = {WM_VIEWUPDATE, WM_VIEWIMAGELOADED, WM_VIEWPROGRESS, WM_VIEWFINISHWORK};
    fHost.MsgPost(kMsg[static_cast<int>(Notice)], Param);
}

void TRSViewMessages::FireImageLoaded(TObject* Sender) {
    fHost.MsgFireImageLoaded(Sender);
}

void TRSViewMessages::WaitForImageReady() {
    // A worker never waits here: the calls it would wait for are queued behind its own.
    if (!TThread::IsMainThread())
        return;
    // Work handed by a load is part of the image too: its call is waited for also when the
    // view does not load asynchronously itself (the component's AsyncMode started it).
    if (TRastrumIO* io = fCtx.Components().MadeIO();
        io && (fHost.MsgLoadsAsync() || fHost.MsgHasHandedWork()))
        io->WaitThreads(false);
    fHost.MsgRunHandedWork();
}

void TRSViewMessages::SetAsyncLoading(bool Value) {
    bool& stored = fHost.MsgAsyncLoading();
    if (Value == stored)
        return;
    fHost.MsgWaitForImage();
    stored = Value;
}

// The window timers: playback, auto-scrolling and the poll of handed work.
void TRSViewMessages::Timer(int32_t Id) {
    if (Id == kPlayTimerId)
        fHost.MsgPlayFrame();
    else if (Id == TRSViewMouse::kAutoScrollTimerId)
        fHost.MsgAutoScrollStep();
    else if (Id == kHandedWorkTimerId)
        fHost.MsgHandedWork();
}

void TRSViewMessages::Scroll(TScrollBarKind Kind, TScrollCode Code, int32_t Position) {
    const bool vert = Kind == TScrollBarKind::sbVertical;
    const TRSScrollBarParams& p = fHost.MsgBarParams(vert);
    TRSScrollCommand cmd;
    int32_t pos = 0;
    switch (Code) {
    case TScrollCode::scLineUp:
        cmd = TRSScrollCommand::rsscLineUp;
        break;
    case TScrollCode::scLineDown:
        cmd = TRSScrollCommand::rsscLineDown;
        break;
    case TScrollCode::scPageUp:
        cmd = TRSScrollCommand::rsscPageUp;
        break;
    case TScrollCode::scPageDown:
        cmd = TRSScrollCommand::rsscPageDown;
        break;
    case TScrollCode::scTop:
        cmd = TRSScrollCommand::rsscTop;
        break;
    case TScrollCode::scBottom:
        cmd = TRSScrollCommand::rsscBottom;
        break;
    case TScrollCode::scTrack:
        if (!p.Tracking)
            return;
        [[fallthrough]];
    case TScrollCode::scPosition:
        cmd = TRSScrollCommand::rsscPosition;
        pos = RoundToInt32(Position * fHost.MsgBarRatio(vert));
        break;
    default:
        cmd = TRSScrollCommand::rsscPosition;
        pos = vert ? fCtx.Viewport().ViewY() : fCtx.Viewport().ViewX();
        break;
    }
    fCtx.Viewport().Scroll(vert, cmd, pos);
}

void TRSViewMessages::Resized() {
    // A transition's frames are of the old size: a size change ends it.
    fHost.MsgStopTransition();
    if (fCtx.Update().IsUpdating)
        return;
    fHost.MsgBackgroundStale();
    fCtx.Update().UpdateAs(TRSUpdateReason::rsurComponentStuffChanged);
}

void TRSViewMessages::FocusChanged() {
    fHost.MsgRepaint();
    fHost.MsgRequestToolbarRefresh();
}

void TRSViewMessages::ShownChanged(bool Shown) {
    fHost.MsgBaseShown(Shown);
    // A size given while the window was hidden arrives before the window counts as shown,
    // when the view cannot lay itself out yet: it does so now, as for any size change. The
    // selection's timer follows.
    if (Shown)
        fHost.MsgResized();
    fHost.MsgSelectionShown(Shown);
}

void TRSViewMessages::Notification(TComponent* AComponent, TOperation Operation) {
    fHost.MsgBaseNotification(AComponent, Operation);
    if (Operation == TOperation::opRemove)
        fHost.MsgForget(AComponent);
}

void TRSViewMessages::ViewChange(int32_t Change) {
    fHost.MsgViewChange(Change);
    fHost.MsgUpdateRulers();
    fHost.MsgNavigatorFrame();
    fHost.MsgQueueTextPlacement();
}

void TRSViewMessages::ViewChanging(int32_t Change, double& Value) {
    fHost.MsgViewChanging(Change, Value);
}

void TRSViewMessages::ViewChanging(int32_t Change, int32_t& Value) {
    double v = Value;
    ViewChanging(Change, v);
    Value = RoundToInt32(v);
}

} // namespace rs
