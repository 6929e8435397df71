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

// The window-system cursor of a cursor number: one of the program's table (SetScreenCursor)
// for a positive number, else the standard cursor of the class library's number (crNone -1,
// crCross -3, crIBeam -4, crHourGlass -11, crHSplit -14, crHandPoint -21; the arrow for any other).
inline QCursor QtCursorOf(int32_t Id) {
    if (Id > 0)
        if (const TCursorData* c = ScreenCursor(Id))
            return QtCursor(*c);
    switch (Id) {
    case -1:
        return QCursor(Qt::BlankCursor);
    case -3:
        return QCursor(Qt::CrossCursor);
    case -4:
        return QCursor(Qt::IBeamCursor);
    case -11:
        return QCursor(Qt::WaitCursor);
    case -12:
        return QCursor(Qt::DragMoveCursor);
    case -13:
        return QCursor(Qt::ForbiddenCursor);
    case -14:
        return QCursor(Qt::SplitHCursor);
    case -21:
        return QCursor(Qt::PointingHandCursor);
    default:
        return QCursor(Qt::ArrowCursor);
    }
}

} // namespace rs
