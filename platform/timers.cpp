/*
 * Drives OnTimer from a QTimer: setters store a changed value, then Apply brings the QTimer in
 * line with the fields.
 */
#include "timers.h"

#include <algorithm>

#include <QObject>
#include <QTimer>

#include "qtapp.h"

namespace rs {

struct TTimer::TImpl {
    QTimer Timer;
};

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {
    // A timer needs the application's event loop on this thread.
    EnsureGuiApplication();
    fImpl = std::make_unique<TImpl>();
    QObject::connect(&fImpl->Timer, &QTimer::timeout, [this] {
        try {
            if (fEnabled && OnTimer)
                OnTimer(this);
        } catch (...) {
            // Nothing a handler raises crosses the event loop.
        }
    });
    // Enabled defaults to true, so counting starts during construction.
    Apply();
}

// Defined here because unique_ptr needs the complete TImpl to delete it.
TTimer::~TTimer() = default;

void TTimer::SetEnabled(bool Value) {
    if (fEnabled == Value)
        return;
    fEnabled = Value;
    Apply();
}

void TTimer::SetInterval(int32_t Value) {
    // Clamped before comparing: 0 becomes 1, so an interval already 1 is not restarted.
    Value = std::max<int32_t>(Value, 1);
    if (fInterval == Value)
        return;
    fInterval = Value;
    Apply();
}

bool TTimer::Active() const {
    return fImpl->Timer.isActive();
}

void TTimer::Apply() {
    fImpl->Timer.setInterval(fInterval);
    // Starting a running QTimer begins its interval anew.
    if (fEnabled)
        fImpl->Timer.start();
    else
        fImpl->Timer.stop();
}

} // namespace rs
