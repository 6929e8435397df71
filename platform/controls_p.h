#pragma once
// Private to platform/*.cpp: the Qt side of a window control.
#include <QPointer>
#include <QWidget>
#include <memory>

#include "controls.h"

namespace rs {

struct TWidgetImpl {
    explicit TWidgetImpl(QWidget* W, bool Owned = true) : Widget(W), Owned(Owned) {}
    virtual ~TWidgetImpl();
    TWidgetImpl(const TWidgetImpl&) = delete;
    TWidgetImpl& operator=(const TWidgetImpl&) = delete;

    QPointer<QWidget> Widget;
    bool Owned;
    int32_t PPIOverride = 0;
    std::unique_ptr<QObject> Filter; // the event glue, installed on Widget
};

// The control whose window W is, or the nearest such control among W's parents; null when none.
// (Each control's widget carries this property while the control lives.)
constexpr const char* kControlObjectProperty = "rsControlObject";
TWinControl* ControlOfWidget(const QWidget* W);

// A control over a widget it does not own (a dialog's window while it is shown). The
// control's events and bounds work as for any other control.
std::unique_ptr<TWinControl> WrapWidget(QWidget* W);

// Runs a handler for Qt (an event, a signal): no exception crosses Qt's event loop.
template <class F> void Guarded(F&& Fn) {
    try {
        Fn();
    } catch (...) {
    }
}

// Qt key and modifiers to the class library's virtual-key code and shift state, and back.
TVirtualKey QtKeyToVirtualKey(int QtKey);
int VirtualKeyToQtKey(TVirtualKey Key);
TShiftState QtModifiersToShiftState(Qt::KeyboardModifiers M);
// The modifiers and the mouse buttons held (ssLeft, ssRight, ssMiddle) as one shift state.
TShiftState QtShiftState(Qt::KeyboardModifiers M, Qt::MouseButtons Buttons);
// Drop effects (the DROPEFFECT bits of filedrag.h) and Qt's drop actions, both ways.
Qt::DropActions DropEffectsToQtActions(int32_t Effects);
int32_t QtActionsToDropEffects(Qt::DropActions Actions);
Qt::KeyboardModifiers ShiftStateToQtModifiers(const TShiftState& S);
// Qt's mouse button and the class library's, both ways (no button and others: left).
TMouseButton QtButtonToMouseButton(Qt::MouseButton B);
Qt::MouseButton MouseButtonToQtButton(TMouseButton B);

} // namespace rs
