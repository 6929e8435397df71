#pragma once
// Real input for widget tests (offscreen): Qt's test library presses, moves, releases and
// clicks the mouse on a shown widget found by its object name (a form host names each
// control's widget after its record; the up-down arrows are "Up" and "Down"), and the wheel
// turns over it. Points are in the widget's own coordinates; a negative point is its centre.
// Plain C++ here; tests/common/qt_input.cpp holds the Qt side.
#include <cstdint>
#include <string>
#include <vector>

#include "graphics_types.h"
#include "uitypes.h"

namespace rs {
class TWinControl;
}

namespace rs::test {

// Whether a shown widget of that name exists (in Window, a window title, when not empty).
bool QtWidgetShown(const std::string& Name, const std::string& Window = {});
void QtPress(const std::string& Name, TMouseButton Button, TPoint P = {-1, -1},
             const std::string& Window = {});
void QtMove(const std::string& Name, TPoint P, const std::string& Window = {});
void QtRelease(const std::string& Name, TMouseButton Button, TPoint P = {-1, -1},
               const std::string& Window = {});
void QtClick(const std::string& Name, TMouseButton Button = TMouseButton::mbLeft, TPoint P = {-1, -1},
             const std::string& Window = {});
// A key pressed and released in the widget (given the focus first): what the widget does not
// take goes on to its window, as the Enter key to a dialog's default button.
void QtKeyClick(const std::string& Name, TVirtualKey Key, const std::string& Window = {});
// A click and a double click on entry Row of a list (an item view) where the entry is drawn.
void QtDoubleClickItem(const std::string& Name, int32_t Row, const std::string& Window = {});
// Delta: 120 a notch, up (away from the user) positive.
void QtWheel(const std::string& Name, int32_t Delta, TPoint P = {-1, -1}, const std::string& Window = {});
// A key (a virtual-key code) pressed or released on a shown widget, as the keyboard sends it
// to the widget that has the focus.
void QtKeyPress(const std::string& Name, TVirtualKey Key, const std::string& Window = {});
void QtKeyRelease(const std::string& Name, TVirtualKey Key, const std::string& Window = {});
// Keys typed into Control as the keyboard sends them to the widget with the focus: Text
// character by character, or one key with Ctrl and Shift held as asked.
void QtType(TWinControl& Control, const std::string& Text);
void QtKeyChord(TWinControl& Control, TVirtualKey Key, bool Ctrl, bool Shift = false);
// The mouse button pressed or released at the client point P of Control, as the window system
// delivers it to the control's widget (a press without its release holds the button down).
void QtMousePress(TWinControl& Control, TMouseButton Button, TPoint P);
void QtMouseRelease(TWinControl& Control, TMouseButton Button, TPoint P);
// The window system's close request (its title bar's close button) to the shown top-level
// window titled Window; true when the window closed, false when it refused (or none is shown).
bool QtCloseWindow(const std::string& Window);
// The window system minimising the shown top-level window titled Window (its title bar's
// button); true when the window is minimised now.
bool QtMinimizeWindow(const std::string& Window);
// The cursor shown over every window now, as a cursor number: crDefault (0) without one,
// crHourGlass (-11) for the wait cursor, -1 for any other.
int32_t QtOverrideCursor();

// An entry of the pop-up menu shown now, as the user sees it: its text and, when it has an
// icon, the icon's pixels at Width x Height (0xAARRGGBB, rows from the top).
struct TQtMenuEntry {
    std::string Text;
    bool HasIcon = false;
    std::vector<uint32_t> Pixels;
};
// The entries (separators left out) of the shown pop-up menu, top level only; empty when
// no menu is shown.
std::vector<TQtMenuEntry> QtShownMenuEntries(int32_t Width, int32_t Height);

// Puts the pointer at a screen point, as the user's hand would (what CursorClientPos reads).
void QtSetPointer(TPoint ScreenPt);

// Another program's drag over Control: enters and moves to P (client point) with the
// offered effects (bits: 1 copy, 2 move, 4 link) and Shift held or not, then drops one
// block of data (Mime, Bytes) there. Returns the effect the control took (0 when it
// refused the drop at P; then no drop is delivered, as with the window system).
int32_t QtDropData(TWinControl& Control, TPoint P, const std::string& Mime, const std::string& Bytes,
                   int32_t Offered, bool Shift = false);

} // namespace rs::test
