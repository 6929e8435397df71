#pragma once
// Private to platform/*.cpp: the exception guard of a modal window. An exception raised by
// an owner's handler inside the window's event loop may not cross Qt's loop: the window
// closes, and ShowModal raises it again once exec returns.
#include <QDialog>
#include <QPointer>

#include <exception>
#include <utility>

namespace rs {

struct TModalGuard {
    QPointer<QDialog> dialog;
    std::exception_ptr error;

    template <typename F> void Guard(F&& f) {
        try {
            f();
        } catch (...) {
            if (!error)
                error = std::current_exception();
            if (dialog)
                dialog->reject();
        }
    }
    bool Showing() const { return dialog && dialog->isVisible(); }
    // After exec: the first exception a handler raised, if any.
    void RethrowPending() {
        if (error)
            std::rethrow_exception(std::exchange(error, nullptr));
    }
};

} // namespace rs
