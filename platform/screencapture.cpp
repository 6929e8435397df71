// Screen pictures over Qt's screens: the desktop read through the primary screen's window
// grab, windows found by their native handle; on X11 the window manager's active window and
// frame widths asked of the X server through Qt's own connection (libxcb, bound at first use).
#include "screencapture.h"

#include "qtapp.h"

#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

#include "systemlib.h"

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

// The few X requests the window questions need, bound from the library Qt's xcb platform
// already maps.
struct TXcbApi {
    const xcb_setup_t* (*get_setup)(xcb_connection_t*);
    xcb_screen_iterator_t (*setup_roots_iterator)(const xcb_setup_t*);
    xcb_intern_atom_cookie_t (*intern_atom)(xcb_connection_t*, uint8_t, uint16_t, const char*);
    xcb_intern_atom_reply_t* (*intern_atom_reply)(xcb_connection_t*, xcb_intern_atom_cookie_t,
                                                  xcb_generic_error_t**);
    xcb_get_property_cookie_t (*get_property)(xcb_connection_t*, uint8_t, xcb_window_t, xcb_atom_t,
                                              xcb_atom_t, uint32_t, uint32_t);
    xcb_get_property_reply_t* (*get_property_reply)(xcb_connection_t*, xcb_get_property_cookie_t,
                                                    xcb_generic_error_t**);
    void* (*get_property_value)(const xcb_get_property_reply_t*);
    int (*get_property_value_length)(const xcb_get_property_reply_t*);
    xcb_get_geometry_cookie_t (*get_geometry)(xcb_connection_t*, xcb_drawable_t);
    xcb_get_geometry_reply_t* (*get_geometry_reply)(xcb_connection_t*, xcb_get_geometry_cookie_t,
                                                    xcb_generic_error_t**);
    xcb_translate_coordinates_cookie_t (*translate_coordinates)(xcb_connection_t*, xcb_window_t, xcb_window_t,
                                                                int16_t, int16_t);
    xcb_translate_coordinates_reply_t* (*translate_coordinates_reply)(xcb_connection_t*,
                                                                      xcb_translate_coordinates_cookie_t,
                                                                      xcb_generic_error_t**);
};

const TXcbApi* XcbApi() {
    return BindSystemLibraryOnce<TXcbApi>("libxcb.so.1", [](TSystemLibraryBinder& B, TXcbApi& A) {
        B.Bind(A.get_setup, "xcb_get_setup");
        B.Bind(A.setup_roots_iterator, "xcb_setup_roots_iterator");
        B.Bind(A.intern_atom, "xcb_intern_atom");
        B.Bind(A.intern_atom_reply, "xcb_intern_atom_reply");
        B.Bind(A.get_property, "xcb_get_property");
        B.Bind(A.get_property_reply, "xcb_get_property_reply");
        B.Bind(A.get_property_value, "xcb_get_property_value");
        B.Bind(A.get_property_value_length, "xcb_get_property_value_length");
        B.Bind(A.get_geometry, "xcb_get_geometry");
        B.Bind(A.get_geometry_reply, "xcb_get_geometry_reply");
        B.Bind(A.translate_coordinates, "xcb_translate_coordinates");
        B.Bind(A.translate_coordinates_reply, "xcb_translate_coordinates_reply");
    });
}

// A reply the library allocated with malloc.
template <class T> using TXcbReply = std::unique_ptr<T, decltype(&std::free)>;
template <class T> TXcbReply<T> XcbReply(T* Reply) {
    return TXcbReply<T>(Reply, &std::free);
}

// Qt's connection to the X server, with the root window of its first screen; empty on the
// other platforms and when the library is missing.
struct TXcbLink {
    const TXcbApi* Api = nullptr;
    xcb_connection_t* Connection = nullptr;
    xcb_window_t Root = 0;
    explicit operator bool() const { return Api && Connection && Root; }
};

TXcbLink XcbLink() {
    TXcbLink l;
    if (!ScreenCaptureAvailable() || !QGuiApplication::platformName().startsWith(QLatin1String("xcb")))
        return l;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !(l.Api = XcbApi()) || !(l.Connection = x11->connection()))
        return l;
    const xcb_setup_t* setup = l.Api->get_setup(l.Connection);
    if (setup) {
        const xcb_screen_iterator_t it = l.Api->setup_roots_iterator(setup);
        if (it.rem > 0 && it.data)
            l.Root = it.data->root;
    }
    return l;
}

// The 32-bit items of a window's property Name of type Type (none when it is absent).
std::vector<uint32_t> XcbProperty(const TXcbLink& L, xcb_window_t Window, const char* Name, xcb_atom_t Type,
                                  uint32_t MaxItems) {
    const TXcbApi& a = *L.Api;
    auto atom = XcbReply(a.intern_atom_reply(
        L.Connection, a.intern_atom(L.Connection, 1, static_cast<uint16_t>(std::strlen(Name)), Name),
        nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return {};
    auto prop = XcbReply(a.get_property_reply(
        L.Connection, a.get_property(L.Connection, 0, Window, atom->atom, Type, 0, MaxItems), nullptr));
    // The property's items are 32-bit words (the window manager's form for these properties).
    constexpr uint8_t kWordBits = 32;
    if (!prop || prop->type != Type || prop->format != kWordBits)
        return {};
    const int bytes = a.get_property_value_length(prop.get());
    std::vector<uint32_t> items(static_cast<size_t>(std::max(bytes, 0)) / 4);
    if (!items.empty())
        std::memcpy(items.data(), a.get_property_value(prop.get()), items.size() * 4);
    return items;
}

// The window's own area on the desktop, asked of the X server.
bool XcbClientRect(const TXcbLink& L, xcb_window_t Window, TRect& Out) {
    const TXcbApi& a = *L.Api;
    auto geo = XcbReply(a.get_geometry_reply(L.Connection, a.get_geometry(L.Connection, Window), nullptr));
    if (!geo)
        return false;
    auto at = XcbReply(a.translate_coordinates_reply(
        L.Connection, a.translate_coordinates(L.Connection, Window, L.Root, 0, 0), nullptr));
    if (!at)
        return false;
    Out = TRect(at->dst_x, at->dst_y, at->dst_x + geo->width, at->dst_y + geo->height);
    return Out.Width() > 0 && Out.Height() > 0;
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

uintptr_t ActiveWindowHandle() {
    if (const TXcbLink l = XcbLink()) {
        const std::vector<uint32_t> active = XcbProperty(l, l.Root, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, 1);
        if (!active.empty() && active[0] != 0)
            return active[0];
    }
    return FocusedWindowHandle();
}

bool WindowScreenRects(uintptr_t Window, TWindowRects& Out) {
    TRect client;
    int32_t left = 0, right = 0, top = 0, bottom = 0;
    const TXcbLink l = Window != 0 && Window <= UINT32_MAX ? XcbLink() : TXcbLink{};
    if (l) {
        const auto w = static_cast<xcb_window_t>(Window);
        if (!XcbClientRect(l, w, client))
            return false;
        // left, right, top, bottom; a window manager that reports none leaves them 0.
        const std::vector<uint32_t> ext = XcbProperty(l, w, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL, 4);
        if (ext.size() == 4 && std::all_of(ext.begin(), ext.end(), [](uint32_t v) { return v < 4096; })) {
            left = static_cast<int32_t>(ext[0]);
            right = static_cast<int32_t>(ext[1]);
            top = static_cast<int32_t>(ext[2]);
            bottom = static_cast<int32_t>(ext[3]);
        }
    } else if (!WindowScreenRect(Window, client)) {
        return false;
    }
    Out.Client = client;
    Out.Frame = TRect(client.Left - left, client.Top - top, client.Right + right, client.Bottom + bottom);
    Out.Frameless =
        TRect(Out.Frame.Left + left, Out.Frame.Top, Out.Frame.Right - right, Out.Frame.Bottom - bottom);
    return true;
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
