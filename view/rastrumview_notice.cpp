// The image view's window messages and notices (rsviewmessages.h): the view's side of the
// part, the view's names of it and the part's definitions.
#include "rastrumio.h"
#include "rastrumview.h"
#include "rastrumview_hosts_p.h"
#include "rastrumview_p.h"
#include "rsmath.h"
#include "rsviewmessages.h"
#include "threads.h"

namespace rs {

// ---------------------------------------------------------------------------------------
// The view's side

class TRastrumView::TMessagesHost final : public IRSViewMessagesHost {
  public:
    explicit TMessagesHost(TRastrumView& View) : V(View) {}
    void MsgHandedWork() override { V.fParts->HandedWork->Notice(); }
    void MsgToolbarRefresh() override { V.fParts->Hover->RefreshArrived(); }
    void MsgPlaceTextEditor() override { V.fParts->TextEditor->PlaceQueued(); }
    void MsgQueueTextPlacement() override { V.fParts->TextEditor->QueuePlacement(); }
    void MsgUpdateRulers() override { V.UpdateRulers(true); }
    double MsgBarRatio(bool Vertical) override { return V.fParts->Viewport->BarRatio(Vertical); }
    void MsgStopTransition() override { V.fParts->Transitions->Stop(); }
    void MsgBackgroundStale() override { V.fParts->Paint->LiveStale = true; }
    void MsgBaseShown(bool Shown) override { V.TRSView::ShownChanged(Shown); }
    void MsgSelectionShown(bool Shown) override {
        if (Shown)
            V.fParts->Sel->DrawSelectionOutline(&V);
        else
            V.fParts->Sel->StopTimer();
    }
    void MsgBaseNotification(TComponent* AComponent, TOperation Operation) override {
        V.TRSView::Notification(AComponent, Operation);
    }
    void MsgForget(TComponent* AComponent) override { V.fParts->Binding->Forget(AComponent); }
    bool& MsgAsyncLoading() override { return V.fAsyncLoading; }

  private:
    TRastrumView& V;
};

std::unique_ptr<IRSViewMessagesHost> TRastrumView::NewMessagesHost(TRastrumView& View) {
    return std::make_unique<TMessagesHost>(View);
}

// ---------------------------------------------------------------------------------------
// The view's names

void TRastrumView::NoticeMessage(int32_t Msg, int32_t Param) {
    fParts->Messages->Notice(Msg, Param);
}

void TRastrumView::PostIONotice(TRSIOViewNotice Notice, int32_t Param) {
    fParts->Messages->PostIONotice(Notice, Param);
}

void TRastrumView::FireImageLoaded(TObject* Sender) {
    fParts->Messages->FireImageLoaded(Sender);
}

void TRastrumView::WaitForImageReady() {
    fParts->Messages->WaitForImageReady();
}

void TRastrumView::SetAsyncLoading(bool Value) {
    fParts->Messages->SetAsyncLoading(Value);
}

void TRastrumView::TimerMessage(int32_t Id) {
    fParts->Messages->Timer(Id);
}

void TRastrumView::ScrollMessage(TScrollBarKind Kind, TScrollCode Code, int32_t Position) {
    fParts->Messages->Scroll(Kind, Code, Position);
}

void TRastrumView::Resized() {
    fParts->Messages->Resized();
}

void TRastrumView::FocusChanged(bool /*Gained*/) {
    fParts->Messages->FocusChanged();
}

void TRastrumView::ShownChanged(bool Shown) {
    fParts->Messages->ShownChanged(Shown);
}

void TRastrumView::Notification(TComponent* AComponent, TOperation Operation) {
    fParts->Messages->Notification(AComponent, Operation);
}

void TRastrumView::DoViewChange(int32_t Change) {
    fParts->Messages->ViewChange(Change);
}

void TRastrumView::DoViewChanging(int32_t Change, double& Value) {
    fParts->Messages->ViewChanging(Change, Value);
}

void TRastrumView::DoViewChanging(int32_t Change, int32_t& Value) {
    fParts->Messages->ViewChanging(Change, Value);
}

// ---------------------------------------------------------------------------------------
// The part

void TRSViewMessages::Notice(int32_t Msg, int32_t Param) {
    // What a finished load handed the view comes first, so that its notices show it.
    if (Msg == WM_VIEWUPDATE || Msg == WM_VIEWIMAGELOADED || Msg == WM_VIEWFINISHWORK)
        V.RunHandedWork();
    switch (Msg) {
    case WM_VIEWHANDEDWORK:
        fHost.MsgHandedWork();
        break;
    case WM_VIEWREFRESHTOOLBARS:
        fHost.MsgToolbarRefresh();
        break;
    case WM_VIEWUPDATE:
        V.IOUpdate();
        V.ImageChange(0);
        break;
    case WM_VIEWIMAGELOADED:
        V.FireImageLoaded(V.HasIO() ? static_cast<TObject*>(&V.IO()) : &V);
        break;
    case WM_VIEWPROGRESS:
        if (V.OnProgress)
            V.OnProgress(&V, Param);
        break;
    case WM_VIEWFINISHWORK:
        if (V.OnFinishWork)
            V.OnFinishWork(&V.IO());
        V.SetProgressTask(TRSTask::rstUnknown);
        break;
    default:
        if (!V.VideoNotice(Msg, Param) && Msg == WM_VIEWPLACETEXTEDITOR)
            fHost.MsgPlaceTextEditor();
        break;
    }
}

void TRSViewMessages::PostIONotice(TRSIOViewNotice Notice, int32_t Param) {
    static constexpr int32_t kMsg[] = {WM_VIEWUPDATE, WM_VIEWIMAGELOADED, WM_VIEWPROGRESS, WM_VIEWFINISHWORK};
    V.PostNotice(kMsg[static_cast<int>(Notice)], Param);
}

void TRSViewMessages::FireImageLoaded(TObject* Sender) {
    if (V.OnImageLoaded)
        V.OnImageLoaded(Sender);
}

void TRSViewMessages::WaitForImageReady() {
    // A worker never waits here: the calls it would wait for are queued behind its own.
    if (!TThread::IsMainThread())
        return;
    // Work handed by a load is part of the image too: its call is waited for also when the
    // view does not load asynchronously itself (the component's AsyncMode started it).
    if (V.HasIO() && (V.AsyncLoading() || V.HasHandedWork()))
        V.IO().WaitThreads(false);
    V.RunHandedWork();
}

void TRSViewMessages::SetAsyncLoading(bool Value) {
    bool& stored = fHost.MsgAsyncLoading();
    if (Value == stored)
        return;
    V.WaitForImageReady();
    stored = Value;
}

// The window timers: playback, auto-scrolling and the poll of handed work.
void TRSViewMessages::Timer(int32_t Id) {
    if (Id == kPlayTimerId)
        V.PlayFrame();
    else if (Id == TRSViewMouse::kAutoScrollTimerId)
        V.MouseAutoScrollStep();
    else if (Id == kHandedWorkTimerId)
        fHost.MsgHandedWork();
}

void TRSViewMessages::Scroll(TScrollBarKind Kind, TScrollCode Code, int32_t Position) {
    const bool vert = Kind == TScrollBarKind::sbVertical;
    const TRSScrollBarParams& p = vert ? V.VScrollBarParams() : V.HScrollBarParams();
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
        pos = vert ? V.ViewY() : V.ViewX();
        break;
    }
    if (vert)
        V.DoVertScroll(cmd, pos);
    else
        V.DoHorizScroll(cmd, pos);
}

void TRSViewMessages::Resized() {
    // A transition's frames are of the old size: a size change ends it.
    fHost.MsgStopTransition();
    if (V.IsUpdating())
        return;
    fHost.MsgBackgroundStale();
    V.SetUpdateReason(TRSUpdateReason::rsurComponentStuffChanged);
    V.Update();
}

void TRSViewMessages::FocusChanged() {
    V.InvalidateClient();
    V.RequestToolbarRefresh();
}

void TRSViewMessages::ShownChanged(bool Shown) {
    fHost.MsgBaseShown(Shown);
    // A size given while the window was hidden arrives before the window counts as shown,
    // when the view cannot lay itself out yet: it does so now, as for any size change. The
    // selection's timer follows.
    if (Shown)
        V.Resized();
    fHost.MsgSelectionShown(Shown);
}

void TRSViewMessages::Notification(TComponent* AComponent, TOperation Operation) {
    fHost.MsgBaseNotification(AComponent, Operation);
    if (Operation == TOperation::opRemove)
        fHost.MsgForget(AComponent);
}

void TRSViewMessages::ViewChange(int32_t Change) {
    if (V.OnViewChange)
        V.OnViewChange(&V, Change);
    fHost.MsgUpdateRulers();
    V.UpdateNavigatorSelection();
    fHost.MsgQueueTextPlacement();
}

void TRSViewMessages::ViewChanging(int32_t Change, double& Value) {
    if (V.OnViewChanging)
        V.OnViewChanging(&V, Change, Value);
}

void TRSViewMessages::ViewChanging(int32_t Change, int32_t& Value) {
    double v = Value;
    ViewChanging(Change, v);
    Value = RoundToInt32(v);
}

} // namespace rs
