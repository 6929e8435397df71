#pragma once
// Pictures of the screen: an area of the desktop, the screen rectangle of a window, the
// pointer's position and the arrow pointer drawn into a picture. Main thread only (the
// window system's connection belongs to it).
#include <cstdint>
#include <vector>

#include "graphics_types.h"

namespace rs {

// Rows from the top, 3 bytes a pixel, blue first (the 24-bit layout of the bitmaps), no
// padding.
struct TScreenPicture {
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint8_t> Pixels;
    uint8_t* Row(int32_t Y) {
        return Pixels.data() + static_cast<size_t>(Y) * static_cast<size_t>(Width) * 3;
    }
};

// Whether the window system lets a program read the screen: not under Wayland, where every
// capture answers false.
bool ScreenCaptureAvailable();
// Area in desktop pixels (the monitors' rectangles as TScreen gives them); parts outside
// every monitor are black. False for an empty area or when the screen cannot be read.
bool CaptureScreenArea(const TRect& Area, TScreenPicture& Out);
// The rectangle a window of the window system covers on the desktop. An X11 window has no
// frame of its own (the window manager's frame is another window), so this is its client
// area too. False for 0 and for a handle that names no window.
bool WindowScreenRect(uintptr_t Window, TRect& Out);
// The window of this program that has the input focus, else 0 (the windows of other
// programs are not asked).
uintptr_t FocusedWindowHandle();
// The window the window manager calls active, of whatever program (_NET_ACTIVE_WINDOW of
// the root window on X11); FocusedWindowHandle when the window manager names none or the
// window system has no such notion; 0 when there is none.
uintptr_t ActiveWindowHandle();
// The three rectangles of a window on the desktop. Client: the window's own area (as
// WindowScreenRect). Frame: with the window manager's frame around it, by the frame's widths
// the window manager reports (_NET_FRAME_EXTENTS on X11; none reported: the client area).
// Frameless: the frame less its left, right and bottom borders, the title bar and top border
// kept.
struct TWindowRects {
    TRect Client;
    TRect Frame;
    TRect Frameless;
};
// False as WindowScreenRect.
bool WindowScreenRects(uintptr_t Window, TWindowRects& Out);
// Where the pointer is, in desktop pixels.
TPoint PointerPosition();
// The arrow pointer (tip at its hot spot (0, 0)): a black outline around a white body.
// The cursor number that asks for no pointer in a capture.
constexpr int32_t crNone = -1;
constexpr int32_t ArrowPointerWidth = 12, ArrowPointerHeight = 19;
// Draws the arrow into Picture with its hot spot at (X, Y), clipped to the picture.
void DrawArrowPointer(TScreenPicture& Picture, int32_t X, int32_t Y);

} // namespace rs
