/*
 * Feeds mouse, key, wheel and drag input to Qt widgets and reads back what they show. The calls
 * that take a name look the widget up afresh each time through Need, which throws when none is
 * shown, so a press, its moves and its release share no state here. The calls that take a
 * TWinControl go straight to its widget and throw while it has none. Mouse and key input goes
 * through QTest, while wheel and drag events are built by hand and sent synchronously, so their
 * handlers have run when the call returns.
 */
#include "qt_input.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

#include "controls_p.h"

#include <stdexcept>

namespace rs::test {

namespace {

// Looks at each visible top-level window itself, then at its descendants, and returns the first
// visible match or null. Where two open windows hold the same name, Window has to settle which one
// is meant, because the order of the windows is Qt's.
QWidget* Find(const std::string& Name, const std::string& Window) {
    const QString name = QString::fromStdString(Name);
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        if (!Window.empty() && top->windowTitle() != QString::fromStdString(Window))
            continue;
        if (top->objectName() == name)
            return top;
        // All namesakes are fetched because a hidden one may come before the shown one.
        for (QWidget* w : top->findChildren<QWidget*>(name))
            if (w->isVisible())
                return w;
    }
    return nullptr;
}

// Throws instead of returning null, so the callers can use the result unchecked.
QWidget* Need(const std::string& Name, const std::string& Window) {
    QWidget* w = Find(Name, Window);
    if (!w)
        throw std::runtime_error("no shown widget named " + Name);
    return w;
}

// One negative coordinate is enough for the centre: (-1, 5) on a 101 x 21 widget gives (50, 10),
// while (0, 0) stays the top left corner.
QPoint At(QWidget* W, TPoint P) {
    return P.X < 0 || P.Y < 0 ? W->rect().center() : QPoint(P.X, P.Y);
}

Qt::MouseButton QtButton(TMouseButton B) {
    switch (B) {
    case TMouseButton::mbRight:
        return Qt::RightButton;
    case TMouseButton::mbMiddle:
        return Qt::MiddleButton;
    default:
        return Qt::LeftButton;
    }
}

} // namespace

bool QtWidgetShown(const std::string& Name, const std::string& Window) {
    return Find(Name, Window) != nullptr;
}

bool QtCloseWindow(const std::string& Window) {
    // Only the first window with this title is asked; close() returns false when the window's
    // close handler ignores the event.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->windowTitle() == QString::fromStdString(Window))
            return top->close();
    return false;
}

bool QtMinimizeWindow(const std::string& Window) {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->windowTitle() == QString::fromStdString(Window)) {
            top->showMinimized();
            return top->isMinimized();
        }
    return false;
}

void QtPress(const std::string& Name, TMouseButton Button, TPoint P, const std::string& Window) {
    QWidget* w = Need(Name, Window);
    QTest::mousePress(w, QtButton(Button), Qt::NoModifier, At(w, P));
}

void QtMove(const std::string& Name, TPoint P, const std::string& Window) {
    QWidget* w = Need(Name, Window);
    QTest::mouseMove(w, At(w, P));
}

void QtRelease(const std::string& Name, TMouseButton Button, TPoint P, const std::string& Window) {
    QWidget* w = Need(Name, Window);
    QTest::mouseRelease(w, QtButton(Button), Qt::NoModifier, At(w, P));
}

void QtClick(const std::string& Name, TMouseButton Button, TPoint P, const std::string& Window) {
    QWidget* w = Need(Name, Window);
    QTest::mouseClick(w, QtButton(Button), Qt::NoModifier, At(w, P));
}

void QtKeyClick(const std::string& Name, TVirtualKey Key, const std::string& Window) {
    QWidget* w = Need(Name, Window);
    w->setFocus();
    QTest::keyClick(w, static_cast<Qt::Key>(VirtualKeyToQtKey(Key)));
}

void QtDoubleClickItem(const std::string& Name, int32_t Row, const std::string& Window) {
    auto* list = qobject_cast<QAbstractItemView*>(Need(Name, Window));
    if (!list)
        throw std::runtime_error("not an item view: " + Name);
    // The rectangle is in viewport coordinates, so the clicks below go to the viewport and not to
    // the list. Nothing scrolls here: Row must exist and already be in view.
    const QRect r = list->visualRect(list->model()->index(Row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
}

void QtWheel(const std::string& Name, int32_t Delta, TPoint P, const std::string& Window) {
    QWidget* w = Need(Name, Window);
    const QPointF at = At(w, P);
    // The pixel delta stays null and the turn is in the vertical angle delta alone. The local and
    // the global position come from the same point, so they agree.
    QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, Delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

void QtKeyPress(const std::string& Name, TVirtualKey Key, const std::string& Window) {
    QTest::keyPress(Need(Name, Window), static_cast<Qt::Key>(VirtualKeyToQtKey(Key)));
}

void QtKeyRelease(const std::string& Name, TVirtualKey Key, const std::string& Window) {
    QTest::keyRelease(Need(Name, Window), static_cast<Qt::Key>(VirtualKeyToQtKey(Key)));
}

void QtType(TWinControl& Control, const std::string& Text) {
    QWidget* W = Control.Impl().Widget;
    if (!W)
        throw std::runtime_error("the control has no window");
    QTest::keyClicks(W, QString::fromStdString(Text));
}

void QtKeyChord(TWinControl& Control, TVirtualKey Key, bool Ctrl, bool Shift) {
    QWidget* W = Control.Impl().Widget;
    if (!W)
        throw std::runtime_error("the control has no window");
    // Starts with no modifier set, so Ctrl and Shift both false send the plain key.
    Qt::KeyboardModifiers m;
    if (Ctrl)
        m |= Qt::ControlModifier;
    if (Shift)
        m |= Qt::ShiftModifier;
    QTest::keyClick(W, static_cast<Qt::Key>(VirtualKeyToQtKey(Key)), m);
}

// P is used as given: unlike in QtPress, a negative point does not mean the centre.
void QtMousePress(TWinControl& Control, TMouseButton Button, TPoint P) {
    QWidget* W = Control.Impl().Widget;
    if (!W)
        throw std::runtime_error("the control has no window");
    QTest::mousePress(W, QtButton(Button), Qt::NoModifier, QPoint(P.X, P.Y));
}

void QtMouseRelease(TWinControl& Control, TMouseButton Button, TPoint P) {
    QWidget* W = Control.Impl().Widget;
    if (!W)
        throw std::runtime_error("the control has no window");
    QTest::mouseRelease(W, QtButton(Button), Qt::NoModifier, QPoint(P.X, P.Y));
}

int32_t QtOverrideCursor() {
    const QCursor* c = QGuiApplication::overrideCursor();
    if (!c)
        return 0;
    return c->shape() == Qt::WaitCursor ? -11 : -1;
}

std::vector<TQtMenuEntry> QtShownMenuEntries(int32_t Width, int32_t Height) {
    std::vector<TQtMenuEntry> out;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* menu = qobject_cast<QMenu*>(top);
        if (!menu || !menu->isVisible())
            continue;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator())
                continue;
            TQtMenuEntry e;
            e.Text = a->text().toStdString();
            e.HasIcon = !a->icon().isNull();
            if (e.HasIcon) {
                // Qt may return a smaller pixmap than asked for, so the loops follow the image's
                // own size. Pixels are stored row by row: in a 16 wide icon, (3, 2) is at index 2
                // * 16 + 3 = 35.
                const QImage img =
                    a->icon().pixmap(QSize(Width, Height)).toImage().convertToFormat(QImage::Format_ARGB32);
                for (int y = 0; y < img.height(); ++y)
                    for (int x = 0; x < img.width(); ++x)
                        e.Pixels.push_back(img.pixel(x, y));
            }
            out.push_back(std::move(e));
        }
        // Only the first visible menu found is read; an open submenu is a top-level widget too and
        // would otherwise add its entries.
        break;
    }
    return out;
}

void QtSetPointer(TPoint ScreenPt) {
    QCursor::setPos(ScreenPt.X, ScreenPt.Y);
}

// Sends enter, move and drop in the order Qt's drag protocol has them, stopping with 0 at the
// first one not accepted. The events only point to Data, which lives until the last of them has
// been handled.
int32_t QtDropData(TWinControl& Control, TPoint P, const std::string& Mime, const std::string& Bytes,
                   int32_t Offered, bool Shift) {
    QWidget* W = Control.Impl().Widget;
    if (!W)
        throw std::runtime_error("the control has no window");
    QMimeData Data;
    // The size is passed explicitly, so zero bytes inside Bytes are kept.
    Data.setData(QString::fromStdString(Mime),
                 QByteArray(Bytes.data(), static_cast<qsizetype>(Bytes.size())));
    // Offered is a sum of bits: 5 offers copy and link. The result uses the same values, but holds
    // one effect at most.
    Qt::DropActions Actions;
    if (Offered & 1)
        Actions |= Qt::CopyAction;
    if (Offered & 2)
        Actions |= Qt::MoveAction;
    if (Offered & 4)
        Actions |= Qt::LinkAction;
    const Qt::KeyboardModifiers Mods = Shift ? Qt::ShiftModifier : Qt::NoModifier;
    // As the window system delivers it: to the innermost widget under the point that takes
    // drops (the viewport of a scrolling box), else the control's own.
    QPoint At(P.X, P.Y);
    for (QWidget* T = W->childAt(At); T && T != W; T = T->parentWidget())
        if (T->acceptDrops()) {
            // The point is mapped before W changes, since mapFrom needs the old W as the ancestor:
            // with a viewport at (2, 2), (10, 10) becomes (8, 8).
            At = T->mapFrom(W, At);
            W = T;
            break;
        }
    QDragEnterEvent Enter(At, Actions, &Data, Qt::LeftButton, Mods);
    QCoreApplication::sendEvent(W, &Enter);
    if (!Enter.isAccepted())
        return 0;
    QDragMoveEvent Move(At, Actions, &Data, Qt::LeftButton, Mods);
    QCoreApplication::sendEvent(W, &Move);
    if (!Move.isAccepted())
        return 0;
    QDropEvent Drop(QPointF(At), Actions, &Data, Qt::LeftButton, Mods);
    QCoreApplication::sendEvent(W, &Drop);
    if (!Drop.isAccepted())
        return 0;
    // The action is the one the handler set, or else Qt's default for the offered actions and
    // modifiers.
    switch (Drop.dropAction()) {
    case Qt::CopyAction:
        return 1;
    case Qt::MoveAction:
        return 2;
    case Qt::LinkAction:
        return 4;
    default:
        return 0;
    }
}

} // namespace rs::test
