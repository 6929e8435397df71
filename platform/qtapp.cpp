#include "qtapp.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "threads.h"

namespace rs {

namespace {

// Qt keeps references to argc and argv for the application's lifetime.
int gArgc = 1;
char gArgv0[] = "rastrum";
char* gArgv[] = {gArgv0, nullptr};

bool EnvSet(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0';
}

} // namespace

bool GuiApplicationExists() {
    return QCoreApplication::instance() != nullptr;
}

void ProcessGuiEvents(int Milliseconds) {
    if (QCoreApplication::instance() == nullptr)
        return;
    if (Milliseconds <= 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return;
    }
    // Between events the thread sleeps in the event dispatcher until the next one or the
    // deadline (the wake timer's event): asking for events again and again kept a core busy
    // for the whole time.
    QDeadlineTimer deadline(Milliseconds, Qt::PreciseTimer);
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    do {
        if (!wake.isActive())
            wake.start(std::max<qint64>(1, deadline.remainingTime()));
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    } while (!deadline.hasExpired());
}

void RunThreadWorkInEventLoop() {
    // Called on the queueing thread: posting an event to the application is safe from any
    // thread, and the call runs on the application's (the main) thread.
    SetWakeMainThread([] {
        if (QCoreApplication* a = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                a, [] { CheckSynchronize(0); }, Qt::QueuedConnection);
    });
}

void EnsureGuiApplication() {
    static std::once_flag once;
    std::call_once(once, [] {
        RunThreadWorkInEventLoop();
        if (QCoreApplication::instance() != nullptr)
            return; // the program made its own
        if (!EnvSet("DISPLAY") && !EnvSet("WAYLAND_DISPLAY") && !EnvSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // Lives until the process ends: Qt's GUI objects (fonts, pixmaps, dialogs) may be
        // used until then, and destroying the application at exit while other statics
        // still hold Qt objects is a known source of crashes.
        static QApplication* app = new QApplication(gArgc, gArgv);
        (void)app;
    });
}

bool NoUserCanAnswer() {
    EnsureGuiApplication();
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

} // namespace rs
