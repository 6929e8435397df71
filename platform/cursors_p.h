#pragma once
// Private to platform/*.cpp: the window-system cursor behind a cursor handle.
#include <QCursor>

#include "cursors.h"

namespace rs {

struct TCursorQt {
    QCursor Cursor;
};

struct TCursorAccess {
    static TCursorData* Make() { return new TCursorData; }
    static void Init(TCursorData& C, int32_t HotX, int32_t HotY, int32_t Width, int32_t Height,
                     const uint8_t* ANDPlane, const uint8_t* XORPlane, size_t PlaneBytes) {
        C.fHotX = HotX;
        C.fHotY = HotY;
        C.fWidth = Width;
        C.fHeight = Height;
        C.fAND.assign(ANDPlane, ANDPlane + PlaneBytes);
        C.fXOR.assign(XORPlane, XORPlane + PlaneBytes);
    }
    static void SetQt(TCursorData& C, const QCursor& Cursor) { C.fQt.reset(new TCursorQt{Cursor}); }
    static const QCursor& Qt(const TCursorData& C) { return C.fQt->Cursor; }
};

// The window-system cursor of a cursor made by CreateCursor.
inline const QCursor& QtCursor(const TCursorData& Cursor) {
    return TCursorAccess::Qt(Cursor);
}

} // namespace rs
