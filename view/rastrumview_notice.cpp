// The image view's window messages and notices (rsviewmessages.h): the view's side of the
// part and the view's names of it.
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
    void MsgRunHandedWork() override { V.fParts->HandedWork->Run(); }
    bool MsgHasHandedWork() override { return V.fParts->HandedWork->Pending(); }
    void MsgToolbarRefresh() override { V.fParts->Hover->RefreshArrived(); }
    void MsgRequestToolbarRefresh() override { V.fParts->Hover->RequestRefresh(); }
    void MsgPlaceTextEditor() override { V.fParts->TextEditor->PlaceQueued(); }
    void MsgQueueTextPlacement() override { V.fParts->TextEditor->QueuePlacement(); }
    void MsgUpdateRulers() override { V.fParts->Rulers->Update(true); }
    // Returned by reference, so the part reads the view's own settings for the bar it asked about:
    // the vertical one for true, the horizontal one for false.
    const TRSScrollBarParams& MsgBarParams(bool Vertical) override {
        return Vertical ? V.VScrollBarParams() : V.HScrollBarParams();
    }
    double MsgBarRatio(bool Vertical) override { return V.fParts->Viewport->BarRatio(Vertical); }
    void MsgStopTransition() override { V.fParts->Transitions->Stop(); }
    // Raises a flag in the paint part; the live background is not rebuilt at this point.
    void MsgBackgroundStale() override { V.fParts->Paint->LiveStale = true; }
    // The base class is named on purpose. A plain V.ShownChanged would enter the view's method
    // below, which hands the call to the messages part again, and the two could call each other
    // without end.
    void MsgBaseShown(bool Shown) override { V.TRSView::ShownChanged(Shown); }
    // The two cases are not mirror images: showing draws the outline at once, while hiding stops
    // the selection's timer and erases nothing.
    void MsgSelectionShown(bool Shown) override {
        if (Shown)
            V.fParts->Sel->DrawSelectionOutline(&V);
        else
            V.fParts->Sel->StopTimer();
    }
    // Qualified for the same reason as MsgBaseShown: the view's own Notification leads back into
    // the part.
    void MsgBaseNotification(TComponent* AComponent, TOperation Operation) override {
        V.TRSView::Notification(AComponent, Operation);
    }
    void MsgForget(TComponent* AComponent) override { V.fParts->Binding->Forget(AComponent); }
    // Gives the part the flag itself to read and write. Writing through SetAsyncLoading would send
    // the call back to the part.
    bool& MsgAsyncLoading() override { return V.fAsyncLoading; }
    bool MsgLoadsAsync() override { return V.AsyncLoading(); }
    void MsgIOUpdate() override { V.IOUpdate(); }
    void MsgImageChange(int32_t ChangeSource) override { V.ImageChange(ChangeSource); }
    // Takes the long way round: the view's FireImageLoaded forwards to the part again.
    // MsgFireImageLoaded below is the end of that path, where the handler is called.
    void MsgImageLoaded(TObject* Sender) override { V.FireImageLoaded(Sender); }
    void MsgWaitForImage() override { V.WaitForImageReady(); }
    void MsgResized() override { V.Resized(); }
    TObject* MsgSender() override { return &V; }
    void MsgFireImageLoaded(TObject* Sender) override {
        if (V.OnImageLoaded)
            V.OnImageLoaded(Sender);
    }
    void MsgProgress(int32_t Percent) override {
        if (V.OnProgress)
            V.OnProgress(&V, Percent);
    }
    // The sender is the IO component, not the view, so a handler that casts the sender must expect
    // that type.
    void MsgFinishWork() override {
        if (V.OnFinishWork)
            V.OnFinishWork(&V.fParts->Components->IO());
        // Reset after the event, so that a handler asking for the progress task still sees the one
        // that has just finished. It happens with or without a handler.
        V.SetProgressTask(TRSTask::rstUnknown);
    }
    // Value is passed by reference and keeps what the caller put in when no handler is set.
    void MsgViewChanging(int32_t Change, double& Value) override {
        if (V.OnViewChanging)
            V.OnViewChanging(&V, Change, Value);
    }
    void MsgViewChange(int32_t Change) override {
        if (V.OnViewChange)
            V.OnViewChange(&V, Change);
    }
    void MsgPost(int32_t Msg, int32_t Param) override { V.PostNotice(Msg, Param); }
    bool MsgVideo(int32_t Msg, int32_t Param) override { return V.fParts->Video->Notice(Msg, Param); }
    void MsgPlayFrame() override { V.fParts->PlayClock->Step(); }
    void MsgAutoScrollStep() override { V.fParts->Mouse->MouseAutoScrollStep(); }
    void MsgRepaint() override { V.InvalidateClient(); }
    void MsgNavigatorFrame() override { V.fParts->Binding->UpdateNavigatorSelection(); }

  private:
    TRastrumView& V;
};

// The view must outlive the host made here, which holds it by reference.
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

// The direction of the change is dropped: the part learns that the focus changed, not whether it
// was gained or lost.
void TRastrumView::FocusChanged(bool /*Gained*/) {
    fParts->Messages->FocusChanged();
}

// The base class is not called here. The part reaches it through MsgBaseShown and so decides when
// that happens relative to its own work.
void TRastrumView::ShownChanged(bool Shown) {
    fParts->Messages->ShownChanged(Shown);
}

// As with ShownChanged, the base handling is left to the part, which has MsgBaseNotification for
// it.
void TRastrumView::Notification(TComponent* AComponent, TOperation Operation) {
    fParts->Messages->Notification(AComponent, Operation);
}

void TRastrumView::DoViewChange(int32_t Change) {
    fParts->Messages->ViewChange(Change);
}

void TRastrumView::DoViewChanging(int32_t Change, double& Value) {
    fParts->Messages->ViewChanging(Change, Value);
}

// A separate overload is needed because an int32_t variable cannot bind to double&, the type
// MsgViewChanging takes.
void TRastrumView::DoViewChanging(int32_t Change, int32_t& Value) {
    fParts->Messages->ViewChanging(Change, Value);
}

} // namespace rs
