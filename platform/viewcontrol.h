#pragma once
// The window of the image views: a control whose widget paints through PaintWindow, has its
// own horizontal and vertical scroll bars (range, page, position), reports size, wheel,
// scroll-bar and focus input to virtual methods, and delivers notices posted from any thread
// on the main thread. The widget paints only inside its paint event; the control's
// CopyToScreen, called from PaintWindow, draws rows of a 24-bit class-library bitmap
// without copying them. No exception of a handler crosses the event loop: the glue catches
// it and drops the event.
#include <cstdint>
#include <functional>
#include <vector>

#include "controls.h"
#include "graphics_types.h"
#include "uitypes.h"
#include "viewinput.h"

namespace rs {

class TBitmap;

enum class TScrollBarKind : uint8_t { sbHorizontal, sbVertical };

// What a scroll bar reports (the window system's scroll codes, in their order).
enum class TScrollCode : uint8_t {
    scLineUp = 0,
    scLineDown = 1,
    scPageUp = 2,
    scPageDown = 3,
    scPosition = 4,
    scTrack = 5,
    scTop = 6,
    scBottom = 7,
    scEndScroll = 8,
};

class TCustomViewControl : public TWinControl {
  public:
    explicit TCustomViewControl(TComponent* AOwner = nullptr);
    ~TCustomViewControl() override;

    // The client area: the control less its border and the scroll bars shown.
    int32_t ClientAreaWidth() const;
    int32_t ClientAreaHeight() const;
    // A 1-pixel single border around the client area (the default) or none.
    bool BorderSingle() const { return fBorderSingle; }
    void SetBorderSingle(bool Value);
    int32_t BorderWidth() const { return fBorderSingle ? 1 : 0; }
    // The client area's top left on the screen: inside the border, where the mouse's client
    // coordinates start, so ScreenToClient gives the same place for pen and mouse.
    TPoint ClientOrigin() const override;

    // Scroll bars: shown or hidden; a shown bar has the range 0..Max with a page and a
    // position, or is disabled (shown, inert).
    void ShowScrollBar(TScrollBarKind Kind, bool Visible);
    bool ScrollBarShown(TScrollBarKind Kind) const;
    void SetScrollBarState(TScrollBarKind Kind, bool Enabled, int32_t Max, int32_t Page, int32_t Position);
    void SetScrollBarPosition(TScrollBarKind Kind, int32_t Position);
    int32_t ScrollBarPosition(TScrollBarKind Kind) const;
    bool ScrollBarEnabled(TScrollBarKind Kind) const;
    // The range's end (Max as last set) and the page of an enabled bar; 0 for a disabled one.
    int32_t ScrollBarMax(TScrollBarKind Kind) const;
    int32_t ScrollBarPage(TScrollBarKind Kind) const;
    // Thickness of a scroll bar in pixels.
    static int32_t ScrollBarThickness();
    // The thumb of a shown, enabled bar in the control's window pixels (the border
    // included), as the style draws it; empty otherwise. Where a pointer presses to drag it.
    TRect ScrollBarThumbRect(TScrollBarKind Kind) const;

    // Asks for a paint of the whole client or of a client rectangle (no erasing); RepaintNow
    // paints at once.
    void InvalidateClient();
    void InvalidateClientRect(const TRect& Rect);
    void RepaintNow();
    // Only inside PaintWindow: the rectangles (client pixels) of the region being painted,
    // whose bounding box PaintWindow got; empty outside a paint event.
    const std::vector<TRect>& PaintRects() const;
    // Only inside PaintWindow: draws the rectangle Rect (client pixels) of the pf24bit Src,
    // whose pixel (0, 0) lies at the client's top-left corner, onto the window.
    void CopyToScreen(const TBitmap& Src, const TRect& Rect);
    // The client area as the window shows it now (the widget renders itself), 24-bit.
    void GrabClient(TBitmap& Dest);
    // The window system's identifier of the control's window (0 while it has none).
    uint64_t WindowId() const;

    // Input as the window system delivers it, for automation and tests: a wheel step of
    // Delta (eighths of a degree; Horizontal: the horizontal wheel) and a left-button double
    // click, at a client point.
    void SendWheel(int32_t Delta, const TPoint& ClientPt, bool Horizontal = false);
    void SendDoubleClick(const TPoint& ClientPt, const TShiftState& Shift = {});
    // The cursor over the control: a number of the program's cursor table (above 0) or one
    // of the system's (0 the default arrow, -1 none, -2 arrow, -3 cross, -4 I-beam, -11 hourglass,
    // -21 pointing hand); a number without a cursor gives the default arrow.
    void SetControlCursor(int32_t Cursor);
    int32_t ControlCursor() const { return fControlCursor; }
    // The cursor shown now: DragCursor while the control is dragged, else ControlCursor.
    int32_t ShownCursor() const { return Dragging() ? DragCursor() : fControlCursor; }
    // Mouse buttons and moves at a client point, as the window system delivers them. The
    // buttons held are those of Shift (ssLeft, ssRight, ssMiddle) with, at a press, Button
    // added and, at a release, Button taken away.
    void SendMouseDown(TMouseButton Button, const TPoint& ClientPt, const TShiftState& Shift = {});
    void SendMouseMove(const TPoint& ClientPt, const TShiftState& Shift = {});
    void SendMouseUp(TMouseButton Button, const TPoint& ClientPt, const TShiftState& Shift = {});
    // A button is held on the control: the control keeps the mouse, and moves outside the
    // window keep arriving until the last button is released.
    bool MouseCapture() const;
    // The pointer's position now, in client pixels (outside the client too).
    TPoint CursorClientPos() const;

    // From any thread: Msg and Param reach NoticeMessage on the main thread. A notice for a
    // control destroyed meanwhile is dropped.
    void PostNotice(int32_t Msg, int32_t Param);
    // The control as a notice target other objects keep in place of a window handle
    // (PostNoticeTo in videonotify.h), valid until the control is destroyed.
    uintptr_t NoticeHandle() const { return fNoticeHandle; }

    // Window timers on the main thread's event loop: timer Id fires TimerMessage(Id) every
    // Interval milliseconds until it is killed (setting an existing Id again restarts it
    // with the new interval). False when the control has no window or Interval < 1.
    bool SetWindowTimer(int32_t Id, int32_t Interval);
    void KillWindowTimer(int32_t Id);
    bool WindowTimerActive(int32_t Id) const;

    // Pen updates and touch gestures as the window system delivers them, for automation and
    // tests: a pen at a client point with a pressure of 0 .. 1 (the buttons held and the keys
    // are those of Shift; ssRight is the pen's barrel button), and a gesture whose points are
    // client pixels.
    void SendTablet(TTabletAction Action, const TPoint& ClientPt, double Pressure,
                    const TShiftState& Shift = {});
    void SendGesture(const TTouchGesture& Gesture);
    // The gestures the control asks the window system for (empty: none).
    void SetGestureConfig(const std::vector<TGestureConfig>& Config);
    const std::vector<TGestureConfig>& GestureConfig() const { return fGestureConfig; }

    // Event glue (the platform calls these).
    // A pen moved, touched, lifted or hovers over the control.
    virtual void PointerUpdateMessage(const TPenPointerInfo& Info) { (void)Info; }
    // A step of a touch gesture; true when it was handled (the window system's own handling
    // follows otherwise).
    virtual bool GestureMessage(const TGestureInfo& Info) {
        (void)Info;
        return false;
    }
    virtual void PaintWindow(const TRect& Rect) { (void)Rect; }
    virtual void Resized() {}
    // Delta: the vertical wheel's angle in eighths of a degree (positive away from the
    // user); Handled true stops the wheel action. The horizontal wheel does not come here.
    virtual void WheelMessage(int32_t Delta, const TPoint& ClientPt, const TShiftState& Shift) {
        (void)Delta;
        (void)ClientPt;
        (void)Shift;
    }
    // Mouse input at a client point. Shift holds the modifier keys and the buttons down
    // after the event (a press includes its button, a release no longer does); the press of
    // a double click carries ssDouble and is followed by DoubleClickMessage for the left
    // button. The base fires OnMouseDown, OnMouseMove and OnMouseUp.
    virtual void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
    virtual void MouseMove(TShiftState Shift, int32_t X, int32_t Y);
    virtual void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
    std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y)>
        OnMouseDown;
    std::function<void(TObject* Sender, TShiftState Shift, int32_t X, int32_t Y)> OnMouseMove;
    std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y)>
        OnMouseUp;
    // A left-button double click at a client point (after the control's own handling).
    virtual void DoubleClickMessage(const TPoint& ClientPt, const TShiftState& Shift) {
        (void)ClientPt;
        (void)Shift;
    }
    virtual void ScrollMessage(TScrollBarKind Kind, TScrollCode Code, int32_t Position) {
        (void)Kind;
        (void)Code;
        (void)Position;
    }
    virtual void NoticeMessage(int32_t Msg, int32_t Param) {
        (void)Msg;
        (void)Param;
    }
    virtual void FocusChanged(bool Gained) { (void)Gained; }
    virtual void TimerMessage(int32_t Id) { (void)Id; }
    virtual void MouseEnterLeave(bool Entered) { (void)Entered; }
    // The window was shown or hidden (itself or through a parent).
    virtual void ShownChanged(bool Shown) { (void)Shown; }

  protected:
    void DragStateChanged() override;

  private:
    uintptr_t fNoticeHandle = 0;
    bool fBorderSingle = true;
    int32_t fControlCursor = 0;
    std::vector<TGestureConfig> fGestureConfig;
};

} // namespace rs
