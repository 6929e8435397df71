#pragma once
// The image view's window messages and notices (TRSViewMessages): the private notices the
// view posts to itself (the I/O component's, the hover toolbar's refresh, the work other
// threads hand it, the text editor's placement, the video's), the window timers, the scroll
// bars, size, focus and visibility changes, a component going away, and the view-change
// notices with what follows each. A part the view holds in its parts' holder; the view keeps
// its names (NoticeMessage, TimerMessage, ScrollMessage, Resized, DoViewChange, ...) as
// one-line forwards (rastrumview_notice.cpp). The definitions live in rsviewmessages.cpp.
//
// The part reads the viewport, the update and the I/O component from the shared context and
// asks its host (IRSViewMessagesHost) for the view's events and window, what a descendant of
// the view may extend, and what other parts of the view do with a message.
#include <cstdint>

#include "component.h"
#include "rsviewframetypes.h"
#include "viewcontrol.h"

namespace rs {

class TComponent;
class TObject;
enum class TRSIOViewNotice : uint8_t;
class TRSViewContext;

// The window timers of the playback clock and of the poll for work handed by other threads.
constexpr int32_t kPlayTimerId = 1;
constexpr int32_t kHandedWorkTimerId = 33;
// The private notice that places the text editor once after the origin or the zoom changed.
constexpr int32_t WM_VIEWPLACETEXTEDITOR = 8090;
// The private notice of the work handed by other threads.
constexpr int32_t WM_VIEWHANDEDWORK = 8091;

// What the messages ask of the view: its events, its window, what a descendant may extend
// and what parts made after this one do with a message.
class IRSViewMessagesHost {
  public:
    virtual ~IRSViewMessagesHost() = default;
    // Work other threads handed the view may be run (its notice or its poll timer); run now
    // (whether there was any); whether any waits.
    virtual void MsgHandedWork() = 0;
    virtual void MsgRunHandedWork() = 0;
    virtual bool MsgHasHandedWork() = 0;
    // The hover toolbar's refresh arrived; a refresh is asked for.
    virtual void MsgToolbarRefresh() = 0;
    virtual void MsgRequestToolbarRefresh() = 0;
    // The text editor is placed once after the origin or the zoom changed (the queued
    // placement arrived), or a placement is queued.
    virtual void MsgPlaceTextEditor() = 0;
    virtual void MsgQueueTextPlacement() = 0;
    // The rulers brought up to date (and repainted).
    virtual void MsgUpdateRulers() = 0;
    // The scroll bar of one axis, and its positions to the view's origin.
    virtual const TRSScrollBarParams& MsgBarParams(bool Vertical) = 0;
    virtual double MsgBarRatio(bool Vertical) = 0;
    // A running transition ends (its frames are of the old size).
    virtual void MsgStopTransition() = 0;
    // The live background is made again before it is shown next.
    virtual void MsgBackgroundStale() = 0;
    // The window was shown or hidden, as the base view handles it; then the selection's
    // timer follows.
    virtual void MsgBaseShown(bool Shown) = 0;
    virtual void MsgSelectionShown(bool Shown) = 0;
    // A component goes away, as the base view handles it; then the navigator link forgets it.
    virtual void MsgBaseNotification(TComponent* AComponent, TOperation Operation) = 0;
    virtual void MsgForget(TComponent* AComponent) = 0;
    // The stored asynchronous-loading option; the option in effect.
    virtual bool& MsgAsyncLoading() = 0;
    virtual bool MsgLoadsAsync() = 0;
    // The view's own, which a descendant may extend: the I/O component's update, the image's
    // change, the image loaded (with its sender), waiting for the image, the size change.
    virtual void MsgIOUpdate() = 0;
    virtual void MsgImageChange(int32_t ChangeSource) = 0;
    virtual void MsgImageLoaded(TObject* Sender) = 0;
    virtual void MsgWaitForImage() = 0;
    virtual void MsgResized() = 0;
    // The view as the sender of its events.
    virtual TObject* MsgSender() = 0;
    // The view's events: image loaded, progress, the work finished (with the I/O component as
    // its sender, the task forgotten), before and after a change of zoom or origin.
    virtual void MsgFireImageLoaded(TObject* Sender) = 0;
    virtual void MsgProgress(int32_t Percent) = 0;
    virtual void MsgFinishWork() = 0;
    virtual void MsgViewChanging(int32_t Change, double& Value) = 0;
    virtual void MsgViewChange(int32_t Change) = 0;
    // A notice posted to the view's window.
    virtual void MsgPost(int32_t Msg, int32_t Param) = 0;
    // A video message taken by the video part (false for any other).
    virtual bool MsgVideo(int32_t Msg, int32_t Param) = 0;
    // The window timers' steps: the next frame of playback, auto-scrolling.
    virtual void MsgPlayFrame() = 0;
    virtual void MsgAutoScrollStep() = 0;
    // The client painted again at the next paint.
    virtual void MsgRepaint() = 0;
    // The navigator's frame follows the view.
    virtual void MsgNavigatorFrame() = 0;
};

class TRSViewMessages {
  public:
    TRSViewMessages(TRSViewContext& Context, IRSViewMessagesHost& Host) : fCtx(Context), fHost(Host) {}
    TRSViewMessages(const TRSViewMessages&) = delete;
    TRSViewMessages& operator=(const TRSViewMessages&) = delete;

    void Notice(int32_t Msg, int32_t Param);
    // The I/O component's notice posted to the view (its ordinal names the message).
    void PostIONotice(TRSIOViewNotice Notice, int32_t Param);
    void FireImageLoaded(TObject* Sender);
    // Waits for the I/O calls the image depends on, then runs the work they handed the view
    // (at once on any thread but the main one).
    void WaitForImageReady();
    // A new value of the asynchronous-loading option waits for the image first.
    void SetAsyncLoading(bool Value);
    void Timer(int32_t Id);
    void Scroll(TScrollBarKind Kind, TScrollCode Code, int32_t Position);
    void Resized();
    void FocusChanged();
    void ShownChanged(bool Shown);
    void Notification(TComponent* AComponent, TOperation Operation);
    // After a change of zoom or origin: the event, the rulers, the navigator's frame and the
    // text editor's place.
    void ViewChange(int32_t Change);
    // Before one: the event may change the value (an integer value rounded back).
    void ViewChanging(int32_t Change, double& Value);
    void ViewChanging(int32_t Change, int32_t& Value);

  private:
    TRSViewContext& fCtx;
    IRSViewMessagesHost& fHost;
};

} // namespace rs
