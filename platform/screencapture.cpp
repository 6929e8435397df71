// Screen pictures over Qt's screens: the desktop read through the primary screen's window
// grab, windows found by their native handle.
#include "screencapture.h"

#include "qtapp.h"

#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <memory>

namespace rs {

namespace {

// The arrow as rows of text: 'B' outline, 'W' body, '.' transparent.
const char* const kArrow[ArrowPointerHeight] = {
    "B...........", "BB..........", "BWB.........", "BWWB........", "BWWWB.......",
    "BWWWWB......", "BWWWWWB.....", "BWWWWWWB....", "BWWWWWWWB...", "BWWWWWWWWB..",
    "BWWWWWWWWWB.", "BWWWWWWBBBBB", "BWWWBWWB....", "BWWBBWWB....", "BWB..BWWB...",
    "BB...BWWB...", "B.....BWWB..", "......BWWB..", ".......BB...",
};

bool PlatformIsWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace

bool ScreenCaptureAvailable() {
    EnsureGuiApplication();
    return QGuiApplication::primaryScreen() != nullptr && !PlatformIsWayland();
}

bool CaptureScreenArea(const TRect& Area, TScreenPicture& Out) {
    if (Area.Width() <= 0 || Area.Height() <= 0 || !ScreenCaptureAvailable())
        return false;
    QScreen* screen = QGuiApplication::primaryScreen();
    // The desktop window is the root of every screen: window 0 reads it, at desktop
    // coordinates.
    const QPixmap shot = screen->grabWindow(0, Area.Left, Area.Top, Area.Width(), Area.Height());
    if (shot.isNull())
        return false;
    const QImage img = shot.toImage().convertToFormat(QImage::Format_RGB888);
    TScreenPicture p;
    p.Width = Area.Width();
    p.Height = Area.Height();
    p.Pixels.assign(static_cast<size_t>(p.Width) * static_cast<size_t>(p.Height) * 3, 0);
    const int32_t w = std::min<int32_t>(p.Width, img.width()), h = std::min<int32_t>(p.Height, img.height());
    for (int32_t y = 0; y < h; ++y) {
        const uchar* src = img.constScanLine(y);
        uint8_t* dst = p.Row(y);
        for (int32_t x = 0; x < w; ++x) {
            dst[x * 3] = src[x * 3 + 2];
            dst[x * 3 + 1] = src[x * 3 + 1];
            dst[x * 3 + 2] = src[x * 3];
        }
    }
    Out = std::move(p);
    return true;
}

bool WindowScreenRect(uintptr_t Window, TRect& Out) {
    if (Window == 0 || !ScreenCaptureAvailable())
        return false;
    // A window of this program is answered from its own record.
    for (QWindow* w : QGuiApplication::allWindows()) {
        if (w->handle() && static_cast<uintptr_t>(w->winId()) == Window) {
            const QPoint at = w->mapToGlobal(QPoint(0, 0));
            Out = TRect(at.x(), at.y(), at.x() + w->width(), at.y() + w->height());
            return Out.Width() > 0 && Out.Height() > 0;
        }
    }
    // Another program's: its size from a grab of it (a handle that names no window grabs
    // nothing), its place through a foreign window record.
    QScreen* screen = QGuiApplication::primaryScreen();
    const QPixmap shot = screen->grabWindow(static_cast<WId>(Window), 0, 0, -1, -1);
    if (shot.isNull() || shot.width() <= 0 || shot.height() <= 0)
        return false;
    std::unique_ptr<QWindow> foreign(QWindow::fromWinId(static_cast<WId>(Window)));
    if (!foreign)
        return false;
    const QPoint at = foreign->mapToGlobal(QPoint(0, 0));
    const qreal dpr = shot.devicePixelRatio() > 0 ? shot.devicePixelRatio() : 1.0;
    Out = TRect(at.x(), at.y(), at.x() + static_cast<int32_t>(shot.width() / dpr),
                at.y() + static_cast<int32_t>(shot.height() / dpr));
    return true;
}

uintptr_t FocusedWindowHandle() {
    QWindow* w = QGuiApplication::focusWindow();
    return w && w->handle() ? static_cast<uintptr_t>(w->winId()) : 0;
}

TPoint PointerPosition() {
    const QPoint p = QCursor::pos();
    return TPoint{p.x(), p.y()};
}

void DrawArrowPointer(TScreenPicture& Picture, int32_t X, int32_t Y) {
    for (int32_t r = 0; r < ArrowPointerHeight; ++r) {
        const int32_t y = Y + r;
        if (y < 0 || y >= Picture.Height)
            continue;
        for (int32_t c = 0; c < ArrowPointerWidth; ++c) {
            const int32_t x = X + c;
            const char k = kArrow[r][c];
            if (k == '.' || x < 0 || x >= Picture.Width)
                continue;
            const uint8_t v = k == 'W' ? 255 : 0;
            uint8_t* px = Picture.Row(y) + static_cast<size_t>(x) * 3;
            px[0] = px[1] = px[2] = v;
        }
    }
}

} // namespace rs
