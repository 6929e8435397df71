// Window controls over Qt widgets: bounds, visibility, resolution, and the key and
// context-menu glue that turns Qt events into the class library's events.
#include "controls.h"
#include "graphics.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QToolTip>
#include <QWindow>
#include <algorithm>
#include <array>
#include <cmath>

#include "controls_p.h"
#include "menus.h"
#include "ownerdrawcombo_p.h"
#include "qt_p.h"
#include "qtapp.h"

namespace rs {

// A wrapped widget outlives its control, so the filter and the back pointer have to go: otherwise
// events would still reach a dead control and ControlOfWidget would return it. Setting an invalid
// QVariant removes the dynamic property. An owned widget is deleted after the filter is off, so
// its last events no longer reach the control.
TWidgetImpl::~TWidgetImpl() {
    if (Widget && Filter) {
        Widget->removeEventFilter(Filter.get());
        Widget->setProperty(kControlObjectProperty, QVariant());
    }
    if (Owned && Widget)
        delete Widget.data();
}

// ---------------------------------------------------------------------------------------
// Keys

namespace {

// Marks the widgets that controls own, so that a parent being destroyed leaves them to
// their controls.
constexpr const char* kControlProperty = "rsControlWidget";

struct KeyPair {
    int Qt;
    TVirtualKey Vk;
};

// Order matters where two Qt keys share one virtual key: the reverse lookup takes the first, so
// vkTab gives Key_Tab rather than Key_Backtab and vkReturn gives Key_Return rather than Key_Enter.
// Letters, digits and function keys are converted by arithmetic and are not listed.
constexpr KeyPair kKeys[] = {
    {Qt::Key_Backspace, vkBack},
    {Qt::Key_Tab, vkTab},
    {Qt::Key_Backtab, vkTab},
    {Qt::Key_Clear, vkClear},
    {Qt::Key_Return, vkReturn},
    {Qt::Key_Enter, vkReturn},
    {Qt::Key_Shift, vkShift},
    {Qt::Key_Control, vkControl},
    {Qt::Key_Alt, vkMenu},
    {Qt::Key_Pause, vkPause},
    {Qt::Key_CapsLock, vkCapital},
    {Qt::Key_Escape, vkEscape},
    {Qt::Key_Space, vkSpace},
    {Qt::Key_PageUp, vkPrior},
    {Qt::Key_PageDown, vkNext},
    {Qt::Key_End, vkEnd},
    {Qt::Key_Home, vkHome},
    {Qt::Key_Left, vkLeft},
    {Qt::Key_Up, vkUp},
    {Qt::Key_Right, vkRight},
    {Qt::Key_Down, vkDown},
    {Qt::Key_Select, vkSelect},
    {Qt::Key_Print, vkPrint},
    {Qt::Key_Execute, vkExecute},
    {Qt::Key_Insert, vkInsert},
    {Qt::Key_Delete, vkDelete},
    {Qt::Key_Help, vkHelp},
    {Qt::Key_Menu, vkApps},
    {Qt::Key_Sleep, vkSleep},
    {Qt::Key_NumLock, vkNumLock},
    {Qt::Key_ScrollLock, vkScroll},
    {Qt::Key_Semicolon, vkSemicolon},
    {Qt::Key_Equal, vkEqual},
    {Qt::Key_Comma, vkComma},
    {Qt::Key_Minus, vkMinus},
    {Qt::Key_Period, vkPeriod},
    {Qt::Key_Slash, vkSlash},
    {Qt::Key_AsciiTilde, vkTilde},
    {Qt::Key_BracketLeft, vkLeftBracket},
    {Qt::Key_Backslash, vkBackslash},
    {Qt::Key_BracketRight, vkRightBracket},
    {Qt::Key_Apostrophe, vkQuote},
    {Qt::Key_Asterisk, vkMultiply},
    {Qt::Key_Plus, vkAdd},
};

// The character a key types without modifiers (and with Shift for letters).
QString KeyText(TVirtualKey Key, const TShiftState& Shift) {
    // With Ctrl or Alt held a key counts as a command and types nothing, so the press carries
    // empty text and no KeyPress follows.
    if (Shift.Contains(TShiftStateItem::ssCtrl) || Shift.Contains(TShiftStateItem::ssAlt))
        return {};
    if (Key >= vkA && Key <= vkZ) {
        // The letter codes are used as upper-case ASCII: vkA without Shift becomes 'A' - 'A' +
        // 'a', which is 'a'. The digits below ignore Shift, so Shift with vk9 still gives 9.
        char c = static_cast<char>(Key);
        if (!Shift.Contains(TShiftStateItem::ssShift))
            c = static_cast<char>(c - 'A' + 'a');
        return QString(QChar(c));
    }
    if (Key >= vk0 && Key <= vk9)
        return QString(QChar(static_cast<char>(Key)));
    switch (Key) {
    case vkSpace:
        return QStringLiteral(" ");
    case vkTab:
        return QStringLiteral("\t");
    case vkReturn:
        return QStringLiteral("\r");
    case vkBack:
        return QStringLiteral("\b");
    case vkEscape:
        return QString(QChar(27));
    case vkPeriod:
        return QStringLiteral(".");
    case vkComma:
        return QStringLiteral(",");
    case vkMinus:
        return QStringLiteral("-");
    default:
        return {};
    }
}

// Translates the Qt events of one widget into calls on its control. True from eventFilter swallows
// the event; false lets the widget handle it as usual. A key press runs through WantSpecialKey
// (navigation keys only), then KeyDown, then KeyPress or KeyPressWide for its text, and can be
// stopped on the way.
class TControlEventFilter : public QObject {
  public:
    explicit TControlEventFilter(TWinControl* C) : fControl(C) {}

    bool eventFilter(QObject* Watched, QEvent* Event) override {
        // Exceptions never cross Qt's event loop: a failing handler drops the event.
        try {
            return Handle(Event);
        } catch (...) {
            return true;
        }
    }

  private:
    bool Handle(QEvent* Event) {
        switch (Event->type()) {
        case QEvent::KeyPress: {
            auto* e = static_cast<QKeyEvent*>(Event);
            TVirtualKey key = QtKeyToVirtualKey(e->key());
            TShiftState shift = QtModifiersToShiftState(e->modifiers());
            // Qt reports Shift+Tab as a key of its own, which the table turns into vkTab; Shift is
            // added so that handlers can still tell backward from forward.
            if (e->key() == Qt::Key_Backtab)
                shift.Include(TShiftStateItem::ssShift);
            bool wanted = true;
            // Asked before KeyDown: a Tab the control declines goes straight to Qt's focus
            // movement, and KeyDown does not hear of it. For the other navigation keys the answer
            // changes nothing here.
            if (key != 0 && IsNavigationKey(key)) {
                wanted = fControl->WantSpecialKey(key, shift);
                // Tab the control does not take moves the focus, as usual.
                if (!wanted && key == vkTab)
                    return false;
            }
            if (key != 0) {
                fControl->KeyDown(key, shift);
                // KeyDown takes the key by reference; a handler that zeroes it stops the press
                // here, so neither KeyPress nor the widget sees it.
                if (key == 0)
                    return true;
            }
            const QString text = e->text();
            // One ASCII character goes to KeyPress, where a handler can swallow it by setting it
            // to zero; one other UTF-16 unit goes to KeyPressWide. Text of two units, such as a
            // surrogate pair, reaches the widget without either call.
            if (text.size() == 1 && text[0].unicode() < 128) {
                char c = static_cast<char>(text[0].unicode());
                fControl->KeyPress(c);
                if (c == '\0')
                    return true;
            } else if (text.size() == 1 && !text[0].isSurrogate()) {
                fControl->KeyPressWide(static_cast<char16_t>(text[0].unicode()));
            }
            // A wanted Tab stays in the control and types nothing into a one-line box.
            return e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab;
        }
        case QEvent::KeyRelease: {
            auto* e = static_cast<QKeyEvent*>(Event);
            // Qt can send a release for each auto-repeat of a held key; skipping those leaves one
            // KeyUp for when the key is really let go.
            if (e->isAutoRepeat())
                return false;
            TVirtualKey key = QtKeyToVirtualKey(e->key());
            if (key == 0)
                return false;
            fControl->KeyUp(key, QtModifiersToShiftState(e->modifiers()));
            return key == 0;
        }
        case QEvent::WindowActivate:
            // Qt sends WindowActivate to child widgets as well; the isWindow test limits the call
            // to a top-level widget.
            if (!fControl->IsDestroying() && fControl->Impl().Widget && fControl->Impl().Widget->isWindow())
                fControl->WindowActivated();
            return false;
        case QEvent::Resize:
            if (fControl->IsDestroying())
                return false;
            fControl->Realign();
            if (fControl->OnResize)
                fControl->OnResize(fControl);
            return false;
        case QEvent::ContextMenu: {
            auto* e = static_cast<QContextMenuEvent*>(Event);
            const TPoint p{e->pos().x(), e->pos().y()};
            bool handled = false;
            // The handler goes first and can claim the event; then the control's own menu is
            // shown, and with neither of them Qt's default handling follows. The handler gets
            // widget coordinates, Popup gets screen coordinates.
            fControl->DoContextPopup(p, handled);
            if (handled)
                return true;
            if (TPopupMenu* menu = fControl->PopupMenu()) {
                const TPoint s = fControl->ClientToScreen(p);
                menu->SetPopupComponent(fControl);
                menu->Popup(s.X, s.Y);
                return true;
            }
            return false;
        }
        default:
            return false;
        }
    }

    TWinControl* fControl;
};

void AttachFilter(TWinControl& C) {
    auto& impl = C.Impl();
    if (!impl.Widget)
        return;
    if (impl.Owned)
        impl.Widget->setProperty(kControlProperty, true);
    // ControlOfWidget casts this number back to TWinControl*, so the address must be taken from a
    // TWinControl reference, as here, not from a derived type.
    impl.Widget->setProperty(kControlObjectProperty, QVariant::fromValue(reinterpret_cast<quintptr>(&C)));
    impl.Filter = std::make_unique<TControlEventFilter>(&C);
    impl.Widget->installEventFilter(impl.Filter.get());
}

// Keys held down, fed by an application-wide event filter.
std::array<bool, 256> gKeysDown{};
bool gModifiersSeen = false;
Qt::KeyboardModifiers gModifiers = Qt::NoModifier;

// Watches key events on their way to their receivers and records which keys are down; it returns
// false throughout, so nothing is held back. An event passing through more than once, for example
// on to a parent widget, only stores the same state again.
class TKeyTracker : public QObject {
  public:
    bool eventFilter(QObject*, QEvent* Event) override {
        const auto t = Event->type();
        if (t == QEvent::KeyPress || t == QEvent::KeyRelease) {
            auto* e = static_cast<QKeyEvent*>(Event);
            const TVirtualKey key = QtKeyToVirtualKey(e->key());
            if (key != 0 && key < gKeysDown.size())
                gKeysDown[key] = t == QEvent::KeyPress;
            gModifiers = e->modifiers();
            gModifiersSeen = true;
            // A released modifier key is up even if the event still reports it.
            if (t == QEvent::KeyRelease) {
                if (key == vkShift)
                    gModifiers &= ~Qt::ShiftModifier;
                if (key == vkControl)
                    gModifiers &= ~Qt::ControlModifier;
                if (key == vkMenu)
                    gModifiers &= ~Qt::AltModifier;
            }
        } else if (t == QEvent::ApplicationDeactivate) {
            // Keys let go while another application is active produce no release here and would
            // otherwise stay marked as down.
            gKeysDown.fill(false);
            gModifiers = Qt::NoModifier;
        }
        return false;
    }
};

// Called by the TWinControl constructor for each control, but installs once. Without an
// application nothing is remembered, so a later call tries again. The application object owns the
// tracker as its parent.
void InstallKeyTracker() {
    static TKeyTracker* tracker = nullptr;
    if (tracker || !QCoreApplication::instance())
        return;
    tracker = new TKeyTracker();
    tracker->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(tracker);
}

class TWrappedControl : public TWinControl {
  public:
    explicit TWrappedControl(std::unique_ptr<TWidgetImpl> Impl) : TWinControl(nullptr, std::move(Impl)) {}
};

QWidget* NewWidget() {
    EnsureGuiApplication();
    return new QWidget();
}

} // namespace

// Ms is the time for one phase: 530 is stored as a cycle of 1060, and GetCaretBlinkTime halves it
// back to 530. The cap of 1000000 keeps the doubled value well inside an int.
void SetCaretBlinkTime(uint32_t Ms) {
    EnsureGuiApplication();
    // Qt counts a whole cycle, on and off.
    QApplication::setCursorFlashTime(static_cast<int>(std::min<uint32_t>(Ms, 1000000) * 2));
}

uint32_t GetCaretBlinkTime() {
    EnsureGuiApplication();
    return static_cast<uint32_t>(QApplication::cursorFlashTime() / 2);
}

bool IsNavigationKey(TVirtualKey Key) {
    switch (Key) {
    case vkTab:
    case vkPrior:
    case vkNext:
    case vkEnd:
    case vkHome:
    case vkLeft:
    case vkUp:
    case vkRight:
    case vkDown:
        return true;
    default:
        return false;
    }
}

// Mouse buttons come from Qt, modifiers from the tracked state (from Qt until the first key
// event), and other keys from gKeysDown. Without an application the answer is false.
bool KeyIsDown(TVirtualKey Key) {
    if (!GuiApplicationExists())
        return false;
    switch (Key) {
    case vkLButton:
        return QGuiApplication::mouseButtons() & Qt::LeftButton;
    case vkRButton:
        return QGuiApplication::mouseButtons() & Qt::RightButton;
    case vkMButton:
        return QGuiApplication::mouseButtons() & Qt::MiddleButton;
    default:
        break;
    }
    const Qt::KeyboardModifiers mods = gModifiersSeen ? gModifiers : QGuiApplication::keyboardModifiers();
    switch (Key) {
    // The key table has a single entry for each modifier, so the left, right and plain codes share
    // one state: vkLShift is reported down while the right Shift key is held.
    case vkShift:
    case vkLShift:
    case vkRShift:
        return (mods & Qt::ShiftModifier) || gKeysDown[vkShift];
    case vkControl:
    case vkLControl:
    case vkRControl:
        return (mods & Qt::ControlModifier) || gKeysDown[vkControl];
    case vkMenu:
    case vkLMenu:
    case vkRMenu:
        return (mods & Qt::AltModifier) || gKeysDown[vkMenu];
    default:
        return Key < gKeysDown.size() && gKeysDown[Key];
    }
}

namespace {} // namespace

// Letters, digits and F1 to F24 are converted by their offset in the range: Key_F5 is 4 after
// Key_F1 and gives vkF1 + 4. Everything else goes through the table. 0 means no equivalent, and
// the event filters test for it.
TVirtualKey QtKeyToVirtualKey(int QtKey) {
    if (QtKey >= Qt::Key_A && QtKey <= Qt::Key_Z)
        return static_cast<TVirtualKey>(vkA + (QtKey - Qt::Key_A));
    if (QtKey >= Qt::Key_0 && QtKey <= Qt::Key_9)
        return static_cast<TVirtualKey>(vk0 + (QtKey - Qt::Key_0));
    if (QtKey >= Qt::Key_F1 && QtKey <= Qt::Key_F24)
        return static_cast<TVirtualKey>(vkF1 + (QtKey - Qt::Key_F1));
    for (const auto& k : kKeys)
        if (k.Qt == QtKey)
            return k.Vk;
    return 0;
}

int VirtualKeyToQtKey(TVirtualKey Key) {
    if (Key >= vkA && Key <= vkZ)
        return Qt::Key_A + (Key - vkA);
    if (Key >= vk0 && Key <= vk9)
        return Qt::Key_0 + (Key - vk0);
    if (Key >= vkF1 && Key <= vkF24)
        return Qt::Key_F1 + (Key - vkF1);
    for (const auto& k : kKeys)
        if (k.Vk == Key)
            return k.Qt;
    return Qt::Key_unknown;
}

TMouseButton QtButtonToMouseButton(Qt::MouseButton B) {
    if (B == Qt::RightButton)
        return TMouseButton::mbRight;
    if (B == Qt::MiddleButton)
        return TMouseButton::mbMiddle;
    return TMouseButton::mbLeft;
}

Qt::MouseButton MouseButtonToQtButton(TMouseButton B) {
    return B == TMouseButton::mbRight    ? Qt::RightButton
           : B == TMouseButton::mbMiddle ? Qt::MiddleButton
                                         : Qt::LeftButton;
}

TShiftState QtModifiersToShiftState(Qt::KeyboardModifiers M) {
    TShiftState s;
    if (M & Qt::ShiftModifier)
        s.Include(TShiftStateItem::ssShift);
    if (M & Qt::ControlModifier)
        s.Include(TShiftStateItem::ssCtrl);
    if (M & Qt::AltModifier)
        s.Include(TShiftStateItem::ssAlt);
    return s;
}

TShiftState QtShiftState(Qt::KeyboardModifiers M, Qt::MouseButtons Buttons) {
    TShiftState s = QtModifiersToShiftState(M);
    if (Buttons & Qt::LeftButton)
        s.Include(TShiftStateItem::ssLeft);
    if (Buttons & Qt::RightButton)
        s.Include(TShiftStateItem::ssRight);
    if (Buttons & Qt::MiddleButton)
        s.Include(TShiftStateItem::ssMiddle);
    return s;
}

Qt::KeyboardModifiers ShiftStateToQtModifiers(const TShiftState& S) {
    Qt::KeyboardModifiers m = Qt::NoModifier;
    if (S.Contains(TShiftStateItem::ssShift))
        m |= Qt::ShiftModifier;
    if (S.Contains(TShiftStateItem::ssCtrl))
        m |= Qt::ControlModifier;
    if (S.Contains(TShiftStateItem::ssAlt))
        m |= Qt::AltModifier;
    return m;
}

// The false says the control does not own W: W survives it, and only the filter and the property
// are taken off.
std::unique_ptr<TWinControl> WrapWidget(QWidget* W) {
    return std::make_unique<TWrappedControl>(std::make_unique<TWidgetImpl>(W, false));
}

// ---------------------------------------------------------------------------------------
// TControl

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {}
TControl::~TControl() {
    // A parent that is destroyed first clears fParent, so a pointer still set here is valid, and
    // that parent's list must not keep this object.
    if (fParent) {
        auto& list = fParent->fControls;
        std::erase(list, this);
    }
}

void TControl::SetDragCursor(int32_t V) {
    fDragCursor = V;
    if (fDragging)
        DragStateChanged();
}

void TControl::BeginDrag() {
    if (fDragging)
        return;
    fDragging = true;
    DragStateChanged();
    if (OnStartDrag)
        OnStartDrag(this);
}

void TControl::EndDrag(bool Drop) {
    if (!fDragging)
        return;
    // Cleared before the calls, so an EndDrag from inside OnEndDrag returns at once instead of
    // raising the event again.
    fDragging = false;
    DragStateChanged();
    // Nothing accepts a drop yet: dropped or cancelled, the drag ends without a target.
    (void)Drop;
    if (OnEndDrag)
        OnEndDrag(this, nullptr, 0, 0);
}

void TControl::SetAlign(TAlign V) {
    if (fAlign == V)
        return;
    fAlign = V;
    // Also needed when V is alNone: the strip this control held is then given to its neighbours.
    if (fParent)
        fParent->Realign();
}

TPoint TControl::ClientToScreen(const TPoint& P) const {
    const TPoint o = ClientOrigin();
    return TPoint{P.X + o.X, P.Y + o.Y};
}

TPoint TControl::ScreenToClient(const TPoint& P) const {
    const TPoint o = ClientOrigin();
    return TPoint{P.X - o.X, P.Y - o.Y};
}

void TControl::SetParent(TWinControl* AParent) {
    if (fParent == AParent)
        return;
    // The old parent is laid out again after the control has left its list, to close the gap. The
    // new one needs a layout only if this control is aligned.
    if (fParent) {
        std::erase(fParent->fControls, this);
        fParent->Realign();
    }
    fParent = AParent;
    if (fParent) {
        fParent->fControls.push_back(this);
        if (fAlign != TAlign::alNone)
            fParent->Realign();
    }
}

void TControl::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == TOperation::opRemove) {
        if (AComponent == fPopupMenu)
            fPopupMenu = nullptr;
        // Also reached when the parent merely leaves its component owner, not just when it is
        // destroyed. Once the parent's ~TWinControl has run, its children have already lost
        // fParent, so the list touched here still exists.
        if (AComponent == fParent) {
            std::erase(fParent->fControls, this);
            fParent = nullptr;
        }
    }
}

// Climbs from W to the nearest widget that carries a control's address, so an inner part such as a
// combo box's edit field resolves to the control around it. Null when no widget up to the top has
// one.
TWinControl* ControlOfWidget(const QWidget* W) {
    for (; W != nullptr; W = W->parentWidget()) {
        const QVariant v = W->property(kControlObjectProperty);
        if (v.isValid())
            return reinterpret_cast<TWinControl*>(v.value<quintptr>());
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// TWinControl

TWinControl::TWinControl(TComponent* AOwner)
    : TWinControl(AOwner, std::make_unique<TWidgetImpl>(NewWidget())) {}

TWinControl::TWinControl(TComponent* AOwner, std::unique_ptr<TWidgetImpl> Impl)
    : TControl(AOwner), fImpl(std::move(Impl)) {
    InstallKeyTracker();
    AttachFilter(*this);
}

TWinControl::~TWinControl() {
    // Children are only unlinked here, not deleted: component ownership decides their lifetime.
    // Without the reset, their own destructors would reach into the fControls of an object already
    // gone.
    for (TControl* c : fControls)
        c->fParent = nullptr;
    fControls.clear();
    // Children's widgets belong to their own controls: detach them first so that Qt
    // does not delete them with ours.
    if (fImpl->Widget && fImpl->Owned) {
        for (QObject* child : fImpl->Widget->children()) {
            auto* w = qobject_cast<QWidget*>(child);
            if (w && !w->isWindow() && w->property(kControlProperty).toBool())
                w->setParent(nullptr);
        }
    }
}

int32_t TWinControl::Left() const {
    return fImpl->Widget ? fImpl->Widget->x() : 0;
}
int32_t TWinControl::Top() const {
    return fImpl->Widget ? fImpl->Widget->y() : 0;
}
int32_t TWinControl::Width() const {
    return fImpl->Widget ? fImpl->Widget->width() : 0;
}
int32_t TWinControl::Height() const {
    return fImpl->Widget ? fImpl->Widget->height() : 0;
}

void TWinControl::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
    if (!fImpl->Widget)
        return;
    QWidget* w = fImpl->Widget;
    w->move(ALeft, ATop);
    w->resize(std::max(0, AWidth), std::max(0, AHeight));
}

TPoint TWinControl::ClientOrigin() const {
    if (!fImpl->Widget)
        return {};
    const QPoint p = fImpl->Widget->mapToGlobal(QPoint(0, 0));
    return TPoint{p.x(), p.y()};
}

bool TWinControl::Visible() const {
    // False also while a parent is hidden, since Qt reports what is really on show; it need not
    // return what SetVisible was given.
    return fImpl->Widget && fImpl->Widget->isVisible();
}

void TWinControl::SetVisible(bool V) {
    if (fImpl->Widget)
        fImpl->Widget->setVisible(V);
    // Realign passes over a hidden control, so its neighbours take the strip on hiding and give it
    // back on showing.
    if (Parent() && Align() != TAlign::alNone)
        Parent()->Realign();
}

void TWinControl::SetHint(const std::string& V) {
    TControl::SetHint(V);
    if (fImpl->Widget)
        fImpl->Widget->setToolTip(QString::fromStdString(V));
}

void TWinControl::SetHintHideTimeout(int32_t Ms) {
    // Below 1 the duration becomes -1, which lets Qt work out the time from the length of the
    // text.
    if (fImpl->Widget)
        fImpl->Widget->setToolTipDuration(Ms < 1 ? -1 : Ms);
}

int32_t TWinControl::HintHideTimeout() const {
    return fImpl->Widget ? fImpl->Widget->toolTipDuration() : -1;
}

void TWinControl::CancelHint() {
    if (qApp)
        QToolTip::hideText();
}

void TWinControl::Repaint() {
    if (fImpl->Widget && fImpl->Widget->isVisible())
        fImpl->Widget->repaint();
}

// Lays out the aligned children by cutting strips off what is left of the contents rectangle: top,
// bottom, left, right, then client for the rest. In 400 x 300 with a top child 30 high and a left
// child 100 wide, the top one gets (0, 0, 400, 30), the left one (0, 30, 100, 270) and the client
// (100, 30, 300, 270). Children of one alignment follow the order of fControls; several client
// children get the same rectangle.
void TWinControl::Realign() {
    if (!fImpl->Widget)
        return;
    const QRect cr = fImpl->Widget->contentsRect();
    int32_t left = cr.left(), top = cr.top(), right = cr.left() + cr.width(), bottom = cr.top() + cr.height();
    const TAlign order[] = {TAlign::alTop, TAlign::alBottom, TAlign::alLeft, TAlign::alRight,
                            TAlign::alClient};
    for (TAlign a : order) {
        for (TControl* c : fControls) {
            auto* w = dynamic_cast<TWinControl*>(c);
            // A widget is skipped only if hidden by an explicit call. One that has not been shown
            // yet also reads as hidden, but still gets its place, so the layout is ready when the
            // window appears.
            if (c->Align() != a || (w && w->fImpl->Widget && w->fImpl->Widget->isHidden() &&
                                    w->fImpl->Widget->testAttribute(Qt::WA_WState_ExplicitShowHide)))
                continue;
            const int32_t width = std::max(0, right - left), height = std::max(0, bottom - top);
            switch (a) {
            case TAlign::alTop:
                c->SetBounds(left, top, width, c->Height());
                // Height is read again after SetBounds, because the widget may have settled on
                // another size than it was given, for instance through a minimum size.
                top += c->Height();
                break;
            case TAlign::alBottom:
                c->SetBounds(left, bottom - c->Height(), width, c->Height());
                bottom -= c->Height();
                break;
            case TAlign::alLeft:
                c->SetBounds(left, top, c->Width(), height);
                left += c->Width();
                break;
            case TAlign::alRight:
                c->SetBounds(right - c->Width(), top, c->Width(), height);
                right -= c->Width();
                break;
            default:
                c->SetBounds(left, top, width, height);
                break;
            }
        }
    }
}

void TWinControl::SetParent(TWinControl* AParent) {
    if (AParent == this)
        return;
    // The list change and the layout come first, so the geometry read below already has the bounds
    // the new parent assigned.
    TControl::SetParent(AParent);
    if (!fImpl->Widget)
        return;
    const bool visible = fImpl->Widget->isVisible();
    const QRect g = fImpl->Widget->geometry();
    // QWidget::setParent moves the widget to (0, 0) and hides it, so the geometry is put back and
    // a widget that was visible is shown again. Without a parent it becomes a window of its own.
    fImpl->Widget->setParent(AParent ? AParent->Impl().Widget.data() : nullptr);
    fImpl->Widget->setGeometry(g);
    if (visible)
        fImpl->Widget->show();
}

void TWinControl::GetWindowFont(TFont& Into) const {
    const QFont q = fImpl->Widget ? fImpl->Widget->font() : QApplication::font();
    Into.SetName(q.family().toStdString());
    // A QFont is sized in pixels or in points, and the unused one reads as -1. Points are
    // converted with the resolution of Into: 9 points at 96 per inch is 9 x 96 / 72 = 12, stored
    // as -12.
    if (q.pixelSize() > 0)
        Into.SetHeight(-q.pixelSize());
    else if (q.pointSizeF() > 0)
        Into.SetHeight(-static_cast<int32_t>(std::lround(q.pointSizeF() * Into.PixelsPerInch() / 72.0)));
    TFontStyles Style;
    if (q.bold())
        Style.Include(TFontStyle::fsBold);
    if (q.italic())
        Style.Include(TFontStyle::fsItalic);
    if (q.underline())
        Style.Include(TFontStyle::fsUnderline);
    if (q.strikeOut())
        Style.Include(TFontStyle::fsStrikeOut);
    Into.SetStyle(Style);
}

void TWinControl::SetWindowFont(const TFont& Value) {
    if (fImpl->Widget)
        fImpl->Widget->setFont(ToQFont(Value));
}

// An override on this control or on the nearest parent that has one wins, so setting it on the
// outermost control reaches all children without their own. Only then does the screen count, with
// 0.5 added to round (95.6 gives 96), and 96 stands in if there is no screen.
int32_t TWinControl::CurrentPPI() const {
    if (fImpl->PPIOverride > 0)
        return fImpl->PPIOverride;
    if (Parent())
        return Parent()->CurrentPPI();
    QScreen* s = fImpl->Widget ? fImpl->Widget->screen() : nullptr;
    if (!s)
        s = QGuiApplication::primaryScreen();
    return s ? static_cast<int32_t>(s->logicalDotsPerInch() + 0.5) : 96;
}

void TWinControl::ScaleForPPI(int32_t NewPPI) {
    // Records the resolution that CurrentPPI reports and resizes nothing; 0 or less takes the
    // override away.
    fImpl->PPIOverride = NewPPI > 0 ? NewPPI : 0;
}

bool TWinControl::Enabled() const {
    return fImpl->Widget && fImpl->Widget->isEnabled();
}
void TWinControl::SetEnabled(bool V) {
    if (fImpl->Widget)
        fImpl->Widget->setEnabled(V);
}
bool TWinControl::Focused() const {
    return fImpl->Widget && fImpl->Widget->hasFocus();
}
void TWinControl::SetFocus() {
    if (fImpl->Widget)
        fImpl->Widget->setFocus(Qt::OtherFocusReason);
}

// Delivers a press and a release synchronously, through the same filters as real typing, so
// handlers and the key tracker have run when it returns.
void TWinControl::SendKey(TVirtualKey Key, const TShiftState& Shift) {
    if (!fImpl->Widget)
        return;
    const int qk = VirtualKeyToQtKey(Key);
    const Qt::KeyboardModifiers mods = ShiftStateToQtModifiers(Shift);
    const QString text = KeyText(Key, Shift);
    QKeyEvent press(QEvent::KeyPress, qk, mods, text);
    QCoreApplication::sendEvent(fImpl->Widget.data(), &press);
    if (!fImpl->Widget)
        return;
    QKeyEvent release(QEvent::KeyRelease, qk, mods, text);
    QCoreApplication::sendEvent(fImpl->Widget.data(), &release);
    // The keystroke ends with its modifier keys let go, as a person's does: the key state
    // must not report them held for whatever comes next.
    gModifiers &= ~mods;
}

void TWinControl::SendText(const std::string& Text) {
    const QString s = QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size()));
    for (qsizetype i = 0; i < s.size() && fImpl->Widget; ++i) {
        QString ch(s[i]);
        // A character beyond the basic plane takes two UTF-16 units; both go into one event, since
        // half a pair is not a character.
        if (s[i].isHighSurrogate() && i + 1 < s.size())
            ch.append(s[++i]);
        int qk = Qt::Key_unknown;
        if (ch.size() == 1 && ch[0].unicode() < 128) {
            // For letters and digits Qt's key codes equal the upper-case ASCII codes: 'a' is sent
            // as Key_A with the text a. Other characters, apart from space and tab, get
            // Key_unknown, so KeyDown is not called for them and the text does the work.
            const char c = static_cast<char>(ch[0].toUpper().unicode());
            if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
                qk = c;
            else if (c == ' ')
                qk = Qt::Key_Space;
            else if (c == '\t')
                qk = Qt::Key_Tab;
        }
        QKeyEvent press(QEvent::KeyPress, qk, Qt::NoModifier, ch);
        QCoreApplication::sendEvent(fImpl->Widget.data(), &press);
        if (!fImpl->Widget)
            return;
        QKeyEvent release(QEvent::KeyRelease, qk, Qt::NoModifier, ch);
        QCoreApplication::sendEvent(fImpl->Widget.data(), &release);
    }
}

void TWinControl::SendContextPopup(const TPoint& MousePos) {
    if (!fImpl->Widget)
        return;
    const QPoint pos(MousePos.X, MousePos.Y);
    // Takes the same path as a right click: DoContextPopup, then the popup menu, then Qt's own
    // handling.
    QContextMenuEvent e(QContextMenuEvent::Mouse, pos, fImpl->Widget->mapToGlobal(pos));
    QCoreApplication::sendEvent(fImpl->Widget.data(), &e);
}

void TWinControl::KeyDown(TVirtualKey& Key, const TShiftState& Shift) {
    if (OnKeyDown)
        OnKeyDown(this, Key, Shift);
}

void TWinControl::KeyUp(TVirtualKey& Key, const TShiftState& Shift) {
    if (OnKeyUp)
        OnKeyUp(this, Key, Shift);
}

void TWinControl::KeyPress(char& Key) {
    if (OnKeyPress)
        OnKeyPress(this, Key);
}

bool TWinControl::WantSpecialKey(TVirtualKey, const TShiftState&) {
    return false;
}

void TWinControl::DoContextPopup(const TPoint& MousePos, bool& Handled) {
    if (OnContextPopup)
        OnContextPopup(this, MousePos, Handled);
}

// ---------------------------------------------------------------------------------------
// TEdit

namespace {
QLineEdit* NewLineEdit() {
    EnsureGuiApplication();
    auto* e = new QLineEdit();
    // The class library's box has no built-in menu when the program gives it one; Qt's
    // default menu serves as the ordinary one otherwise.
    e->setContextMenuPolicy(Qt::DefaultContextMenu);
    return e;
}

// Null when the widget is gone or is no QLineEdit; the methods below test for that and return a
// neutral value or do nothing.
QLineEdit* Line(const TWidgetImpl& I) {
    return qobject_cast<QLineEdit*>(I.Widget.data());
}
} // namespace

TEdit::TEdit(TComponent* AOwner)
    : TWinControl(AOwner, std::make_unique<TWidgetImpl>(NewLineEdit())), fFont(std::make_unique<TFont>()) {
    // textChanged also fires for SetText, so OnChange reports changes by program as well as by
    // typing. Exceptions end here because they must not pass through Qt.
    QObject::connect(Line(Impl()), &QLineEdit::textChanged, Line(Impl()), [this](const QString&) {
        try {
            if (OnChange && !IsDestroying())
                OnChange(this);
        } catch (...) {
        }
    });
}

TEdit::~TEdit() {
    // The base class lets go of the widget later, when OnChange no longer exists; without the
    // disconnect the lambda could still be called with this.
    if (QLineEdit* e = Line(Impl()))
        QObject::disconnect(e, &QLineEdit::textChanged, nullptr, nullptr);
}

std::string TEdit::Text() const {
    QLineEdit* e = Line(Impl());
    return e ? e->text().toStdString() : std::string();
}

void TEdit::SetText(const std::string& V) {
    if (QLineEdit* e = Line(Impl()))
        e->setText(QString::fromUtf8(V.data(), static_cast<qsizetype>(V.size())));
}

int32_t TEdit::MaxLength() const {
    QLineEdit* e = Line(Impl());
    // 32767 is QLineEdit's default limit and stands for none, reported as 0; SetMaxLength turns 0
    // or less back into 32767.
    return e && e->maxLength() < 32767 ? e->maxLength() : 0;
}

void TEdit::SetMaxLength(int32_t V) {
    if (QLineEdit* e = Line(Impl()))
        e->setMaxLength(V > 0 ? V : 32767);
}

bool TEdit::ReadOnly() const {
    QLineEdit* e = Line(Impl());
    return e && e->isReadOnly();
}

void TEdit::SetReadOnly(bool V) {
    if (QLineEdit* e = Line(Impl()))
        e->setReadOnly(V);
}

int32_t TEdit::SelStart() const {
    QLineEdit* e = Line(Impl());
    if (!e)
        return 0;
    // With a selection the cursor may stand at either end of it, so the start is asked for.
    // Positions count UTF-16 units, not bytes of the UTF-8 returned by Text.
    return e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
}

void TEdit::SetSelStart(int32_t V) {
    // Moving the cursor drops the selection, so a caller sets SelStart first and SelLength after
    // it.
    if (QLineEdit* e = Line(Impl()))
        e->setCursorPosition(std::max(0, V));
}

int32_t TEdit::SelLength() const {
    QLineEdit* e = Line(Impl());
    return e ? static_cast<int32_t>(e->selectedText().size()) : 0;
}

void TEdit::SetSelLength(int32_t V) {
    QLineEdit* e = Line(Impl());
    if (!e)
        return;
    // Read before the selection changes. With start 2 and V 3, characters 2 to 4 are selected and
    // the cursor ends at 5, while SelStart still gives 2.
    const int start = SelStart();
    if (V <= 0)
        e->setCursorPosition(start);
    else
        e->setSelection(start, V);
}

std::string TEdit::SelText() const {
    QLineEdit* e = Line(Impl());
    return e ? e->selectedText().toStdString() : std::string();
}

void TEdit::SelectAll() {
    if (QLineEdit* e = Line(Impl()))
        e->selectAll();
}

void TEdit::ClearSelection() {
    // Without a selection, del() would remove the character after the cursor, hence the test.
    if (QLineEdit* e = Line(Impl()); e && e->hasSelectedText())
        e->del();
}

void TEdit::CutToClipboard() {
    if (QLineEdit* e = Line(Impl()))
        e->cut();
}

void TEdit::CopyToClipboard() {
    if (QLineEdit* e = Line(Impl()))
        e->copy();
}

void TEdit::PasteFromClipboard() {
    if (QLineEdit* e = Line(Impl()))
        e->paste();
}

bool TEdit::CanUndo() const {
    QLineEdit* e = Line(Impl());
    return e && e->isUndoAvailable();
}

void TEdit::Undo() {
    if (QLineEdit* e = Line(Impl()))
        e->undo();
}

void TEdit::SetFont(const TFont& Value) {
    fFont->Assign(Value);
    if (QLineEdit* e = Line(Impl()))
        e->setFont(ToQFont(*fFont));
}

bool TEdit::Frame() const {
    QLineEdit* e = Line(Impl());
    return e && e->hasFrame();
}

void TEdit::SetFrame(bool V) {
    if (QLineEdit* e = Line(Impl()))
        e->setFrame(V);
}

int32_t TEdit::TextWidth(const std::string& Text) const {
    const QFontMetrics m(ToQFont(*fFont));
    return m.horizontalAdvance(QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size())));
}

// ---------------------------------------------------------------------------
// Combo box

namespace {
// Runs before Box is constructed, so the lambdas only keep the reference and read style, handlers
// and item height later, when the list is drawn or closed.
QComboBox* NewComboBox(TComboBox& Box) {
    EnsureGuiApplication();
    const auto guard = [](std::function<void()> F) {
        try {
            F();
        } catch (...) {
        }
    };
    // The owner draws the entries in the owner-drawn styles once it has a drawing routine.
    TOwnerDrawnEntries entries{[&Box, guard](int Index, QSize Size, bool Selected, const QPalette& Palette) {
                                   const bool owner = Box.Style() == TComboBoxStyle::csOwnerDrawFixed ||
                                                      Box.Style() == TComboBoxStyle::csOwnerDrawVariable;
                                   if (!owner || !Box.OnDrawItem)
                                       return QImage();
                                   return DrawOwnerDrawnEntry(Box.OnDrawItem, guard, Index, Size, Selected,
                                                              Palette);
                               },
                               [&Box] { return Box.ItemHeight(); }};
    auto* c = new TOwnerDrawnCombo(std::move(entries), nullptr);
    c->ListClosed = [&Box, guard] {
        if (Box.OnCloseUp)
            guard([&Box] { Box.OnCloseUp(&Box); });
    };
    c->setEditable(true); // csDropDown
    return c;
}

QComboBox* Combo(const TWidgetImpl& I) {
    return qobject_cast<QComboBox*>(I.Widget.data());
}
} // namespace

TComboBox::TComboBox(TComponent* AOwner)
    : TWinControl(AOwner, std::make_unique<TWidgetImpl>(NewComboBox(*this))),
      fFont(std::make_unique<TFont>()) {
    QComboBox* c = Combo(Impl());
    // activated comes from a choice by the user, not from setCurrentIndex; that is why Select
    // raises OnChange itself.
    QObject::connect(c, &QComboBox::activated, c, [this](int) {
        try {
            if (OnChange)
                OnChange(this);
        } catch (...) {
        }
    });
}

TComboBox::~TComboBox() {
    // The list may close while the window goes: nothing of this object is asked any more.
    if (auto* c = dynamic_cast<TOwnerDrawnCombo*>(Combo(Impl())))
        c->ListClosed = nullptr;
}

void TComboBox::SetStyle(TComboBoxStyle V) {
    fStyle = V;
    if (QComboBox* c = Combo(Impl()))
        c->setEditable(V == TComboBoxStyle::csDropDown || V == TComboBoxStyle::csSimple);
}

void TComboBox::SetItemHeight(int32_t V) {
    // Anything below 1 is ignored and the earlier height stays.
    if (V >= 1)
        fItemHeight = V;
}

void TComboBox::DropDown() {
    if (QComboBox* c = Combo(Impl()))
        c->showPopup();
}

void TComboBox::CloseUp() {
    if (QComboBox* c = Combo(Impl()))
        c->hidePopup();
}

bool TComboBox::DroppedDown() const {
    QComboBox* c = Combo(Impl());
    return c && c->view() && c->view()->isVisible();
}

int32_t TComboBox::ItemCount() const {
    QComboBox* c = Combo(Impl());
    return c ? c->count() : 0;
}

std::string TComboBox::Item(int32_t Index) const {
    QComboBox* c = Combo(Impl());
    if (!c || Index < 0 || Index >= c->count())
        return {};
    return c->itemText(Index).toStdString();
}

void TComboBox::AddItem(const std::string& Text) {
    if (QComboBox* c = Combo(Impl()))
        c->addItem(QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size())));
}

void TComboBox::ClearItems() {
    if (QComboBox* c = Combo(Impl()))
        c->clear();
}

int32_t TComboBox::ItemIndex() const {
    QComboBox* c = Combo(Impl());
    return c ? c->currentIndex() : -1;
}

void TComboBox::SetItemIndex(int32_t V) {
    // An index outside the list, such as 3 with three entries, clears the selection with -1.
    if (QComboBox* c = Combo(Impl()))
        c->setCurrentIndex(V >= 0 && V < c->count() ? V : -1);
}

void TComboBox::Select(int32_t Index) {
    // Acts like a user's choice: OnChange runs even when the index is the same as before, but here
    // its exceptions reach the caller.
    SetItemIndex(Index);
    if (OnChange)
        OnChange(this);
}

} // namespace rs
