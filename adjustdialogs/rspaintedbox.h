#pragma once
// TRSPaintedBox: the common ground of the colour controls (HSV box, histogram box, gradient
// bar, tone-curve editor). Each is a plain object with paint and mouse handlers behind a
// painted-box record of the form host (formhost.h), so its logic and its picture are tested
// without a window and a form shows it through Control().
//
// The record's bounds are the control's size. SetBounds stands for the window's resize: the
// control's Resized runs after the new size is stored. The mouse is captured from a press of
// any button until its release, as a window control captures it.
//
// Main thread only.
#include <cstdint>
#include <functional>

#include "component.h"
#include "formhost.h"
#include "graphics_types.h"
#include "theme.h"
#include "uitypes.h"

namespace rs {

class TCanvas;

class TRSPaintedBox : public TComponent, public TStyledControl {
  public:
    TRSPaintedBox(TComponent* AOwner, int32_t W, int32_t H);
    ~TRSPaintedBox() override;

    int32_t Width() const { return fControl.Bounds.Width(); }
    int32_t Height() const { return fControl.Bounds.Height(); }
    // Moves and sizes the control; a new size reaches Resized.
    void SetBounds(const TRect& Bounds);
    bool Enabled() const { return fControl.Enabled; }
    bool MouseCaptured() const { return fCaptured; }

    // The handlers of the painted box (the form host calls them; tests call them directly).
    virtual void Paint(TCanvas& Canvas, int32_t W, int32_t H) = 0;
    virtual void MouseDown(TMouseButton Button, const TShiftState& Shift, int32_t X, int32_t Y);
    virtual void MouseMove(const TShiftState& Shift, int32_t X, int32_t Y);
    virtual void MouseUp(TMouseButton Button, const TShiftState& Shift, int32_t X, int32_t Y);

    // Asked to paint the control again (the form host's Sync).
    std::function<void()> OnInvalidate;

    TFormControl& Control() { return fControl; }

  protected:
    virtual void Resized() {}
    void Invalidate();

  private:
    TFormControl fControl;
    bool fCaptured = false;
};

} // namespace rs
