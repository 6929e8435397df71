#pragma once
// The class library's paint box: a control its owner paints. Every paint event hands OnPaint
// a canvas of the box's whole client area (GDI drawing rules, already filled with the button
// face) whose picture is then shown. A left-button press and release inside the box is a click
// (OnClick). The box never takes the keyboard focus, so a click on it leaves the focus where
// it was. Made with a tool bar it stands in the bar after the controls made before it, at the
// size SetBounds gives it.
#include <cstdint>
#include <functional>

#include "controls.h"

namespace rs {

class TBitmap;
class TCanvas;
class TToolBar;

class TPaintBox : public TWinControl {
  public:
    explicit TPaintBox(TComponent* AOwner = nullptr, TToolBar* ToolBar = nullptr);
    // Keeps the size also inside a tool bar (the position is the bar's).
    void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) override;
    // Asks for a paint (at the next paint event).
    void Invalidate();
    // Paints the box into Into (made pf24bit at the box's size) as its window shows it.
    void PaintTo(TBitmap& Into);
    // The user's click: OnClick while the box is enabled.
    void Click();
    std::function<void(TObject* Sender, TCanvas& Canvas, int32_t Width, int32_t Height)> OnPaint;
    std::function<void(TObject* Sender)> OnClick;
};

// Space left and right of a tool bar's row and above and below it (2 and 1 by default); a bar
// whose controls are as high as the bar itself has none above and below.
void SetToolBarMargins(TToolBar& Bar, int32_t Horizontal, int32_t Vertical);
// Places Control (a combo box, an edit ...) in Bar after the controls made before it, at the
// fixed size Width x Height; Bar becomes its parent.
void AddControlToToolBar(TToolBar& Bar, TWinControl& Control, int32_t Width, int32_t Height);

} // namespace rs
