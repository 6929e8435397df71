#pragma once
// A modal dialog window whose client area its owner paints on a class-library canvas and
// whose mouse moves and clicks its owner handles, with one Cancel button (the palette
// dialog of the components is one). Plain C++; Qt stands behind it.
//
// Without a user (the "offscreen" or "minimal" platform) and without an automation handler
// the dialog is not shown and ShowModal answers mrCancel at once, as the other dialogs do.
// An automation handler (SetAutomation) is called from the dialog's event loop once it is
// shown and acts like a user through SendMouseMove, SendClick and PressCancel.
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "forms.h"
#include "graphics_types.h"

namespace rs {

class TCanvas;
class TFont;

class TPaintedDialog {
  public:
    TPaintedDialog();
    ~TPaintedDialog();
    TPaintedDialog(const TPaintedDialog&) = delete;
    TPaintedDialog& operator=(const TPaintedDialog&) = delete;

    // Set before ShowModal.
    std::string Caption;
    int32_t ClientWidth = 200;
    int32_t ClientHeight = 100;
    std::string CancelCaption = "Cancel";
    TRect CancelBounds{};              // in client coordinates; empty: no button
    const TFont* ButtonFont = nullptr; // nullptr: the application's font
    // Centred on the screen, or at (Left, Top) (the window's outer top-left corner).
    bool Centered = true;
    int32_t Left = 0;
    int32_t Top = 0;

    // Paints the whole client area (a canvas of ClientWidth x ClientHeight, filled with
    // clBtnFace first).
    std::function<void(TCanvas& Canvas)> OnPaint;
    // Mouse moves and clicks (button released) in client coordinates.
    std::function<void(int32_t X, int32_t Y)> OnMouseMove;
    std::function<void(int32_t X, int32_t Y)> OnClick;
    // Called once the window is shown.
    std::function<void()> OnShow;

    // Shows the window and waits until it closes: mrOk or mrCancel (Cancel button, Esc,
    // the window's close box). An exception raised by a handler closes the window and
    // is raised again here.
    TModalResult ShowModal();
    bool Showing() const;
    // While shown: paints again, closes with Result.
    void Invalidate();
    void Close(TModalResult Result);
    // The window's outer bounds on the screen while shown (empty otherwise).
    TRect BoundsRect() const;

    // Act like a user (automation): move the mouse, click, press Cancel.
    void SendMouseMove(int32_t X, int32_t Y);
    void SendClick(int32_t X, int32_t Y);
    void PressCancel();

    // The process-wide automation handler (nullptr: none).
    static void SetAutomation(std::function<void(TPaintedDialog& Dialog)> Handler);
    // Runs OnPaint; an exception closes the dialog and leaves ShowModal through it.
    void GuardedPaint(TCanvas& Canvas);

    struct Impl;

  private:
    std::unique_ptr<Impl> fImpl;
};

} // namespace rs
