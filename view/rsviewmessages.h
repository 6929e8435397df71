#pragma once
// The image view's window messages and notices (TRSViewMessages): the private notices the
// view posts to itself (the I/O component's, the hover toolbar's refresh, the work other
// threads hand it, the text editor's placement, the video's), the window timers, the scroll
// bars, size, focus and visibility changes, a component going away, and the view-change
// notices with what follows each. A part the view holds in its parts' holder; the view keeps
// its names (NoticeMessage, TimerMessage, ScrollMessage, Resized, DoViewChange, ...) as
// one-line forwards. The definitions live in the view's unit rastrumview_notice.cpp.
//
// The part works on the view through its public interface (its events, its I/O component,
// its update) and asks its host (IRSViewMessagesHost) for what other parts of the view do
// with a message.
#include <cstdint>

#include "component.h"
#include "viewcontrol.h"

namespace rs {

class TComponent;
class TObject;
enum class TRSIOViewNotice : uint8_t;
class TRastrumView;

// What the messages ask of the view beyond its public interface.
class IRSViewMessagesHost {
  public:
    virtual ~IRSViewMessagesHost() = default;
    // Work other threads handed the view may be run (its notice or its poll timer).
    virtual void MsgHandedWork() = 0;
    // The hover toolbar's refresh arrived.
    virtual void MsgToolbarRefresh() = 0;
    // The text editor is placed once after the origin or the zoom changed (the queued
    // placement arrived), or a placement is queued.
    virtual void MsgPlaceTextEditor() = 0;
    virtual void MsgQueueTextPlacement() = 0;
    // The rulers brought up to date (and repainted).
    virtual void MsgUpdateRulers() = 0;
    // Scroll-bar positions to the view's origin on one axis.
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
    // The stored asynchronous-loading option.
    virtual bool& MsgAsyncLoading() = 0;
};

class TRSViewMessages {
  public:
    TRSViewMessages(TRastrumView& View, IRSViewMessagesHost& Host) : V(View), fHost(Host) {}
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
    TRastrumView& V;
    IRSViewMessagesHost& fHost;
};

} // namespace rs
