// The I/O component's screen capture.
#include <cstring>

#include "forms.h"
#include "rastrumio.h"
#include "rssettings.h"
#include "rsxbitmaps.h"
#include "screencapture.h"

namespace rs {

namespace {

// The one of a window's rectangles Source reads: the whole window with the window manager's
// frame, its client area, or the frame without its side and bottom borders.
bool WindowArea(TRSCSSource Source, uintptr_t Window, TRect& Area) {
    using enum TRSCSSource;
    TWindowRects r;
    if (!WindowScreenRects(Window, r))
        return false;
    switch (Source) {
    case rscsForegroundWindowClient:
    case rscsSpecifiedWindowClient:
        Area = r.Client;
        break;
    case rscsForegroundWindow2:
    case rscsSpecifiedWindow2:
        Area = r.Frameless;
        break;
    default:
        Area = r.Frame;
        break;
    }
    return true;
}

// The desktop rectangle Source reads, false when its window or monitor is missing. The
// foreground window is the window manager's active window, whichever program it belongs to.
bool CaptureArea(TRSCSSource Source, uintptr_t Window, TRect& Area) {
    using enum TRSCSSource;
    switch (Source) {
    case rscsScreen:
        Area = Screen().DesktopRect();
        return true;
    case rscsPrimary:
        Area = Screen().Monitors(0).BoundsRect;
        return true;
    case rscsSpecifiedMonitor: {
        if (Window >= static_cast<uintptr_t>(Screen().MonitorCount()))
            return false;
        Area = Screen().Monitors(static_cast<int32_t>(Window)).BoundsRect;
        return true;
    }
    case rscsForegroundWindow:
    case rscsForegroundWindowClient:
    case rscsForegroundWindow2:
        return WindowArea(Source, ActiveWindowHandle(), Area);
    case rscsSpecifiedWindow:
    case rscsSpecifiedWindowClient:
    case rscsSpecifiedWindow2:
        return WindowArea(Source, Window, Area);
    }
    return false;
}

} // namespace

bool TRastrumIO::CaptureFromScreen(TRSCSSource Source, int32_t MouseCursor, uintptr_t Window) {
    // Runs on the caller's thread also in asynchronous mode: the window system's connection
    // belongs to the main thread, and a worker reading the screen through it could crash.
    if (!PrepareBitmap({}))
        return false;
    bool ok = false;
    TRect area;
    TScreenPicture shot;
    if (ScreenCaptureAvailable() && CaptureArea(Source, Window, area) && CaptureScreenArea(area, shot)) {
        if (MouseCursor != crNone) {
            // The arrow's hot spot at the pointer, relative to the captured area.
            const TPoint at = PointerPosition();
            DrawArrowPointer(shot, at.X - area.Left, at.Y - area.Top);
        }
        TRSBitmap& b = *fRSBitmap;
        if (b.Allocate(shot.Width, shot.Height, TRSPixelFormat::rs24RGB)) {
            for (int32_t y = 0; y < shot.Height; ++y)
                std::memcpy(b.GetScanLine(y), shot.Row(y), static_cast<size_t>(shot.Width) * 3);
            auto* settings = GetGlobalSettings();
            Params().SetDpiX(settings->SystemDPIX() > 0 ? settings->SystemDPIX() : 96);
            Params().SetDpiY(settings->SystemDPIY() > 0 ? settings->SystemDPIY() : 96);
            Update();
            ok = true;
        }
    }
    NotifyFinishWork();
    return ok;
}

} // namespace rs
