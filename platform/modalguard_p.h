#pragma once
// Private to platform/*.cpp: the exception guard of a modal window. An exception raised by
// an owner's handler inside the window's event loop may not cross Qt's loop: the window
// closes, and ShowModal raises it again once exec returns.
#include <QDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <exception>
#include <string>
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
    // Runs D's loop: Started runs guarded once the loop has begun. True when D was accepted.
    // The caller clears what it built for the window and then calls RethrowPending.
    template <typename F> bool Exec(QDialog& D, F Started) {
        dialog = &D;
        error = nullptr;
        QTimer::singleShot(0, &D, [this, Started]() mutable { Guard(Started); });
        const int r = D.exec();
        dialog = nullptr;
        return r == QDialog::Accepted;
    }
    // Ends the running loop as OK or Cancel; nothing when no window runs.
    void Close(bool Ok) {
        if (!dialog)
            return;
        if (Ok)
            dialog->accept();
        else
            dialog->reject();
    }
    // The head of every modal window of ours: its title and a title bar with a close button;
    // Extra adds flags (a fixed size, say).
    static void PrepareDialog(QDialog& D, const std::string& Caption, Qt::WindowFlags Extra = {}) {
        D.setWindowTitle(QString::fromStdString(Caption));
        D.setWindowFlags(Qt::Dialog | Extra | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint);
    }
    // Centres a window of Size on the primary screen's free area.
    static void CenterOnScreen(QDialog& D, QSize Size) {
        if (QScreen* screen = QGuiApplication::primaryScreen())
            D.move(screen->availableGeometry().center() - QPoint(Size.width() / 2, Size.height() / 2));
    }
    // After exec: the first exception a handler raised, if any.
    void RethrowPending() {
        if (error)
            std::rethrow_exception(std::exchange(error, nullptr));
    }
};

} // namespace rs
