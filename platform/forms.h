#pragma once
// Forms, monitors and the screen of the class library, as far as the components need
// them: a top-level window (TCustomForm/TForm) with its bounds, monitor, resolution and
// scaling flag; the monitors of the desktop; the active and main forms. Qt windows and
// screens stand behind them; everything here belongs to the main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls.h"
#include "graphics_types.h"

namespace rs {

class TFont;

// One monitor of the desktop, as it is now. Rectangles are in desktop pixels.
struct TMonitor {
    int32_t MonitorNum = 0;
    TRect BoundsRect{};
    TRect WorkareaRect{};
    int32_t PixelsPerInch = 96;
    bool Primary = false;
    // Clockwise turn of the picture against the monitor's natural orientation: 0, 90, 180
    // or 270.
    int32_t Rotation = 0;
    int32_t Left() const { return BoundsRect.Left; }
    int32_t Top() const { return BoundsRect.Top; }
    int32_t Width() const { return BoundsRect.Right - BoundsRect.Left; }
    int32_t Height() const { return BoundsRect.Bottom - BoundsRect.Top; }
};

enum class TModalResult : int32_t {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrClose = 8,
};

class TCustomForm : public TWinControl {
  public:
    explicit TCustomForm(TComponent* AOwner = nullptr);
    ~TCustomForm() override;

    const std::string& Caption() const { return fCaption; }
    void SetCaption(const std::string& V);
    // Whether the form scales with the resolution (the class library's Scaled).
    bool Scaled() const { return fScaled; }
    void SetScaled(bool V) { fScaled = V; }
    // The resolution the form was designed at (96 by default); CurrentPPI is the one it
    // is shown at.
    int32_t PixelsPerInch() const { return fPixelsPerInch; }
    void SetPixelsPerInch(int32_t V) { fPixelsPerInch = V; }
    // The monitor that shows most of the form (the primary one for a hidden form that
    // lies on none).
    TMonitor Monitor() const;
    // Makes the form the active one (shows it first when hidden).
    void Activate();
    bool Active() const;
    // Hides the form with a modal result.
    TModalResult ModalResult() const { return fModalResult; }
    void SetModalResult(TModalResult V);
    // Closes the form unless OnCloseQuery refuses (the window system's close button asks
    // the same question).
    void Close();
    // Whether the form may close now: OnCloseQuery's answer, true without a handler.
    bool CloseQuery();
    // Shows the form modally through the dialog service (dialogs.h), so that tests answer
    // it; returns its modal result (mrCancel when closed without one).
    TModalResult ShowModal();
    // Makes the form a floating tool window without frame that stays on top of the others
    // and never takes the activation or the keyboard focus, also when clicked (hover
    // toolbars). Call before showing the form.
    void SetNonActivatingTopmost();
    // The window system's id of the form's window (made when first asked).
    uint64_t WindowId() const;
    // Runs when the form becomes the active window.
    std::function<void(TObject* Sender)> OnActivate;
    // Asked before the form closes (Close, or the window's close button); setting CanClose
    // to false keeps it open.
    std::function<void(TObject* Sender, bool& CanClose)> OnCloseQuery;
    void WindowActivated() override;

  private:
    std::string fCaption;
    bool fScaled = true;
    int32_t fPixelsPerInch = 96;
    TModalResult fModalResult = TModalResult::mrNone;
};

class TForm : public TCustomForm {
  public:
    using TCustomForm::TCustomForm;
};

// Cursor numbers of the class library the screen cursor takes (positive numbers are the
// program's cursor table, cursors.h).
constexpr int32_t crDefault = 0;
constexpr int32_t crHourGlass = -11;
constexpr int32_t crHSplit = -14; // a split bar moved left and right

class TScreen {
  public:
    int32_t MonitorCount() const;
    // Monitors(0) is the primary monitor.
    TMonitor Monitors(int32_t Index) const; // EListError for a bad index
    // The monitor containing most of Rect, else the nearest one.
    TMonitor MonitorFromRect(const TRect& R) const;
    TMonitor MonitorFromPoint(const TPoint& P) const;
    // Union of all monitors, and the primary monitor's size and work area.
    TRect DesktopRect() const;
    int32_t Width() const;
    int32_t Height() const;
    TRect WorkAreaRect() const;
    int32_t PixelsPerInch() const;

    // The form that has the focus (the last activated visible form when the window
    // system reports none); nullptr when there is none.
    TCustomForm* ActiveForm() const;
    // Every form that exists, in creation order.
    int32_t FormCount() const;
    TCustomForm* Forms(int32_t Index) const;

    // The font the desktop uses for icon titles (the application's default font).
    const TFont& IconFont() const;

    // The cursor over every window of the program: crDefault (0) lets each control show its
    // own; any other number (crHourGlass -11 while the program works, or a number of the
    // cursor table) shows that cursor everywhere until crDefault is set again.
    int32_t Cursor() const { return fCursor; }
    void SetCursor(int32_t Value);

  private:
    friend class TCustomForm;
    void AddForm(TCustomForm* F);
    void RemoveForm(TCustomForm* F);
    void Activated(TCustomForm* F);
    std::vector<TCustomForm*> fForms;
    TCustomForm* fLastActive = nullptr;
    mutable std::unique_ptr<TFont> fIconFont;
    int32_t fCursor = 0;
};

// The screen cursor for the life of the object (crHourGlass while a preview is computed);
// the one shown before comes back at the end, also when an exception passes.
class TScreenCursorScope {
  public:
    explicit TScreenCursorScope(int32_t Cursor);
    ~TScreenCursorScope();
    TScreenCursorScope(const TScreenCursorScope&) = delete;
    TScreenCursorScope& operator=(const TScreenCursorScope&) = delete;

  private:
    int32_t fPrevious;
};

TScreen& Screen();

// The application object, as far as the components ask it.
class TApplication {
  public:
    TCustomForm* MainForm() const { return fMainForm; }
    // The first form made the main form in the class library; here the program says so.
    void SetMainForm(TCustomForm* F) { fMainForm = F; }

  private:
    friend class TCustomForm;
    TCustomForm* fMainForm = nullptr;
};

TApplication& Application();

// The program's message loop: sets the application's title, makes MainForm the main form,
// shows it and handles events until it is closed or hidden; returns the exit code.
int RunApplication(TCustomForm& MainForm, const std::string& Title);

} // namespace rs
