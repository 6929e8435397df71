// Actions over QAction, and the dispatcher that updates them on idle and finds their targets.
#include "actions.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>

#include "actions_p.h"
#include "controls.h"
#include "controls_p.h"
#include "dialogs.h"
#include "forms.h"
#include "qtapp.h"

namespace rs {

// ---------------------------------------------------------------------------------------
// Shortcuts

QKeySequence ShortCutToQKeySequence(TShortCut ShortCut) {
    // The low byte is the virtual key, the bits above it the modifiers: 0x43 with scCtrl gives
    // Ctrl+C. No key, or one that Qt does not know, gives an empty sequence even when modifiers
    // are set.
    const auto vk = static_cast<TVirtualKey>(ShortCut & 0xFF);
    if (vk == 0)
        return {};
    const int key = VirtualKeyToQtKey(vk);
    if (key == Qt::Key_unknown)
        return {};
    Qt::KeyboardModifiers mods;
    if (ShortCut & scShift)
        mods |= Qt::ShiftModifier;
    if (ShortCut & scCtrl)
        mods |= Qt::ControlModifier;
    if (ShortCut & scAlt)
        mods |= Qt::AltModifier;
    if (ShortCut & scCommand)
        mods |= Qt::MetaModifier;
    return QKeySequence(QKeyCombination(mods, static_cast<Qt::Key>(key)));
}

TShortCut QKeySequenceToShortCut(const QKeySequence& Sequence) {
    // A TShortCut holds one key stroke, so an empty sequence and a chord of several strokes both
    // become 0, no shortcut.
    if (Sequence.count() != 1)
        return 0;
    const QKeyCombination c = Sequence[0];
    const TVirtualKey vk = QtKeyToVirtualKey(c.key());
    // A larger code would spill out of the low byte into the modifier bits.
    if (vk == 0 || vk > 0xFF)
        return 0;
    TShortCut s = static_cast<TShortCut>(vk);
    const Qt::KeyboardModifiers m = c.keyboardModifiers();
    if (m & Qt::ShiftModifier)
        s |= scShift;
    if (m & Qt::ControlModifier)
        s |= scCtrl;
    if (m & Qt::AltModifier)
        s |= scAlt;
    if (m & Qt::MetaModifier)
        s |= scCommand;
    return s;
}

std::string ShortCutToKeySequence(TShortCut ShortCut) {
    // The portable form does not depend on the user's language, so KeySequenceToShortCut can read
    // the text back under another one.
    return ShortCutToQKeySequence(ShortCut).toString(QKeySequence::PortableText).toStdString();
}

TShortCut KeySequenceToShortCut(const std::string& Sequence) {
    return QKeySequenceToShortCut(QKeySequence(QString::fromStdString(Sequence), QKeySequence::PortableText));
}

TPoint MouseCursorPos() {
    // The cursor can only be asked for once a GUI application exists.
    EnsureGuiApplication();
    const QPoint p = QCursor::pos();
    return TPoint{p.x(), p.y()};
}

// ---------------------------------------------------------------------------------------
// TAction

TAction::TAction(TComponent* AOwner) : TComponent(AOwner), fImpl(std::make_unique<TImpl>()) {
    // The application has to exist before the QAction, and before Add below, which sets up the
    // idle timer only when it finds one.
    EnsureGuiApplication();
    fImpl->Action = std::make_unique<QAction>();
    QAction* a = fImpl->Action.get();
    a->setShortcutContext(Qt::WindowShortcut);
    // The QAction is also the connection's context, so the handler goes away with it and cannot be
    // called on a destroyed action.
    QObject::connect(a, &QAction::triggered, a, [this](bool) {
        // Qt flips a checkable action before it says so; the action keeps its own state.
        SyncChecked();
        ActionDispatcher::Instance().RunFromUser(*this);
    });
    ActionDispatcher::Instance().Add(this);
    // A window shortcut works only while its QAction sits on a widget of that window; an owner
    // that is a control takes it at once.
    if (auto* w = dynamic_cast<TWinControl*>(AOwner))
        AddTo(*w);
}

TAction::~TAction() {
    // Takes the action off the list while it is still whole. A pass already running works on a
    // copy of the list and notices the loss by the QAction that dies with it.
    ActionDispatcher::Instance().Remove(this);
}

void TAction::SyncChecked() {
    QAction* a = fImpl->Action.get();
    // Has to come first, as Qt ignores setChecked on an action that is not checkable. Checkable is
    // never switched off again here.
    if (fChecked || fAutoCheck || fGroupIndex > 0)
        a->setCheckable(true);
    if (a->isChecked() != fChecked)
        a->setChecked(fChecked);
}

void TAction::SetCaption(const std::string& V) {
    fCaption = V;
    fImpl->Action->setText(QString::fromStdString(V));
}

void TAction::SetHint(const std::string& V) {
    fHint = V;
    // "short|long": the tool tip and the status line's text.
    const size_t bar = V.find('|');
    // "Open|Opens a file" gives the tip "Open" and the status text "Opens a file". Without a bar,
    // substr up to npos takes the whole hint, and both get the same text.
    fImpl->Action->setToolTip(QString::fromStdString(V.substr(0, bar)));
    fImpl->Action->setStatusTip(QString::fromStdString(bar == std::string::npos ? V : V.substr(bar + 1)));
}

void TAction::SetImageIndex(int32_t V) {
    fImageIndex = V;
}

void TAction::SetShortCut(TShortCut V) {
    fShortCut = V;
    fImpl->Action->setShortcut(ShortCutToQKeySequence(V));
}

void TAction::SetChecked(bool V) {
    if (fChecked != V) {
        fChecked = V;
        // Checking one action of a group unchecks the others of the same index among the owner's
        // components. Those calls pass false and so do not start a round of their own. An action
        // without an owner has no such siblings.
        if (V && fGroupIndex > 0 && Owner() != nullptr) {
            for (int32_t i = 0; i < Owner()->ComponentCount(); ++i) {
                auto* other = dynamic_cast<TAction*>(Owner()->Components(i));
                if (other != nullptr && other != this && other->fGroupIndex == fGroupIndex)
                    other->SetChecked(false);
            }
        }
    }
    // Runs even when fChecked did not change, because the QAction may differ from it after a
    // click.
    SyncChecked();
}

void TAction::SetEnabled(bool V) {
    fEnabled = V;
    if (fImpl->Action->isEnabled() != V)
        fImpl->Action->setEnabled(V);
}

void TAction::SetVisible(bool V) {
    fVisible = V;
    if (fImpl->Action->isVisible() != V)
        fImpl->Action->setVisible(V);
}

void TAction::SetAutoCheck(bool V) {
    fAutoCheck = V;
    SyncChecked();
}

void TAction::SetActionComponent(TComponent* V) {
    if (fActionComponent == V)
        return;
    // The free notification is what clears the pointer when the component is destroyed, so it
    // moves along with the pointer from the old component to the new one.
    if (fActionComponent != nullptr)
        fActionComponent->RemoveFreeNotification(this);
    fActionComponent = V;
    if (V != nullptr)
        V->FreeNotification(this);
}

void TAction::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == TOperation::opRemove && AComponent == fActionComponent)
        fActionComponent = nullptr;
}

bool TAction::HandlesTarget(TObject* Target) {
    (void)Target;
    // A plain action accepts no object, so FindTarget finds nothing for it and only its handlers
    // can do the work.
    return false;
}

void TAction::UpdateTarget(TObject* Target) {
    (void)Target;
}

void TAction::ExecuteTarget(TObject* Target) {
    (void)Target;
}

// Asks in a fixed order: the list's handler, the action's own, then a target. The first that takes
// the update ends it with true; a list handler that returns false passes it on. UpdateAll follows
// the same order.
bool TAction::Update() {
    if (OnListUpdate && OnListUpdate(*this))
        return true;
    if (OnUpdate) {
        OnUpdate(this);
        return true;
    }
    if (TObject* t = ActionDispatcher::Instance().FindTarget(*this)) {
        UpdateTarget(t);
        return true;
    }
    // With nobody to ask, the action is enabled exactly when it has an OnExecute. The answer is
    // still false, as nothing handled the update.
    if (fDisableIfNoHandler)
        SetEnabled(static_cast<bool>(OnExecute));
    return false;
}

bool TAction::Execute() {
    // Brings the enabled state up to date first, so a command that has become unavailable since
    // the last idle pass is not run.
    Update();
    if (!fEnabled)
        return false;
    // Outside a group each run flips the check. In a group a checked action stays checked when
    // chosen again, so the group is not left without a choice. The handlers below already see the
    // new state.
    if (fAutoCheck && (!fChecked || fGroupIndex == 0))
        SetChecked(!fChecked);
    if (OnListExecute && OnListExecute(*this))
        return true;
    if (OnExecute) {
        OnExecute(this);
        return true;
    }
    // Searched anew, since the handlers called above may have moved the focus.
    TObject* t = ActionDispatcher::Instance().FindTarget(*this);
    if (t == nullptr)
        return false;
    ExecuteTarget(t);
    return true;
}

void TAction::AddTo(TWinControl& Control) {
    if (QWidget* w = Control.Impl().Widget)
        w->addAction(fImpl->Action.get());
}

void TAction::RemoveFrom(TWinControl& Control) {
    if (QWidget* w = Control.Impl().Widget)
        w->removeAction(fImpl->Action.get());
}

// ---------------------------------------------------------------------------------------
// ActionDispatcher

namespace {

// Sees every event of the application: any but the idle timer's own asks for an update pass.
class TIdleWatch : public QObject {
  public:
    explicit TIdleWatch(ActionDispatcher& D) : fDispatcher(D) {}
    bool eventFilter(QObject* Object, QEvent* Event) override {
        (void)Event;
        // Without this exception the timer's own event would ask for the next pass, and the
        // program would never come to rest.
        if (Object != fTimer)
            fDispatcher.ScheduleIdleUpdate();
        // The event is only observed and goes on to its receiver.
        return false;
    }
    QObject* fTimer = nullptr;

  private:
    ActionDispatcher& fDispatcher;
};

void AddUnique(std::vector<TObject*>& List, TObject* O) {
    // The list is in order of preference, so a control met again keeps its earlier, better place.
    if (O != nullptr && std::find(List.begin(), List.end(), O) == List.end())
        List.push_back(O);
}

// Control's visible controls, depth first in child order.
void AddVisibleControls(std::vector<TObject*>& List, const TWinControl& Control) {
    for (int32_t i = 0; i < Control.ControlCount(); ++i) {
        TControl* c = Control.Controls(i);
        // A hidden control is left out together with everything inside it.
        if (c == nullptr || !c->Visible())
            continue;
        AddUnique(List, c);
        if (auto* w = dynamic_cast<TWinControl*>(c))
            AddVisibleControls(List, *w);
    }
}

} // namespace

struct ActionDispatcher::TImpl {
    std::unique_ptr<TIdleWatch> Watch;
    std::unique_ptr<QTimer> Timer;
};

ActionDispatcher& ActionDispatcher::Instance() {
    // Never destroyed: actions held by other static objects leave it at exit.
    static ActionDispatcher* d = new ActionDispatcher;
    return *d;
}

ActionDispatcher::ActionDispatcher() : fImpl(std::make_unique<TImpl>()) {}

void ActionDispatcher::Add(TAction* A) {
    fActions.push_back(A);
    // Set up by the first action that finds an application, and again after the application's end
    // has dropped both objects, should a new one exist by then.
    if (!fImpl->Timer && GuiApplicationExists()) {
        fImpl->Timer = std::make_unique<QTimer>();
        fImpl->Timer->setSingleShot(true);
        // An interval of zero fires once the event loop has dealt with the events already waiting,
        // which is what idle means here.
        fImpl->Timer->setInterval(0);
        QObject::connect(fImpl->Timer.get(), &QTimer::timeout, fImpl->Timer.get(), [this] {
            if (fIdleUpdates)
                UpdateAll();
        });
        fImpl->Watch = std::make_unique<TIdleWatch>(*this);
        fImpl->Watch->fTimer = fImpl->Timer.get();
        // A filter on the application object sees the events of its objects before they do.
        QCoreApplication::instance()->installEventFilter(fImpl->Watch.get());
        // The application object may go before this object (at exit): drop the glue with it.
        QObject::connect(QCoreApplication::instance(), &QObject::destroyed, [this] {
            fImpl->Timer.reset();
            fImpl->Watch.reset();
        });
    }
    // A new action gets its first update on the next idle, without waiting for input.
    ScheduleIdleUpdate();
}

void ActionDispatcher::Remove(TAction* A) {
    std::erase(fActions, A);
}

void ActionDispatcher::SetIdleUpdates(bool V) {
    fIdleUpdates = V;
    // Also drops a pass that was already asked for.
    if (!V && fImpl->Timer)
        fImpl->Timer->stop();
}

void ActionDispatcher::ScheduleIdleUpdate() {
    // Events that arrive while a pass runs ask for no further one; otherwise updates that change
    // widgets could keep triggering themselves.
    if (!fIdleUpdates || fInPass || fActions.empty() || !fImpl->Timer)
        return;
    // Many events between two idle moments share one pass.
    if (!fImpl->Timer->isActive())
        fImpl->Timer->start();
}

std::vector<TObject*> ActionDispatcher::Candidates() const {
    std::vector<TObject*> list;
    if (!GuiApplicationExists())
        return list;
    QWidget* focus = QApplication::focusWidget();
    // Without a focused widget the active window takes its place.
    QWidget* window = focus != nullptr ? focus->window() : QApplication::activeWindow();
    // Nearest first: the focused control, its parents outwards, then the window with its visible
    // controls, and last the main form with its own. FindTarget takes the first that accepts, so
    // this order decides which control a command acts on.
    for (TWinControl* c = ControlOfWidget(focus); c != nullptr; c = c->Parent())
        AddUnique(list, c);
    if (TWinControl* w = ControlOfWidget(window)) {
        AddUnique(list, w);
        AddVisibleControls(list, *w);
    }
    if (TCustomForm* main = Application().MainForm()) {
        AddUnique(list, main);
        AddVisibleControls(list, *main);
    }
    return list;
}

TObject* ActionDispatcher::FindTarget(TAction& Action) const {
    for (TObject* o : Candidates())
        if (Action.HandlesTarget(o))
            return o;
    return nullptr;
}

void ActionDispatcher::UpdateAll() {
    // An update handler that runs an event loop or calls this itself must not start a second pass
    // inside the first.
    if (fInPass)
        return;
    fInPass = true;
    ++fPasses;
    try {
        // The candidates once for the pass; actions made or freed by an update are tolerated.
        const std::vector<TObject*> candidates = Candidates();
        // A copy, since handlers may create or free actions and so change fActions during the
        // loop. New ones wait for a later pass.
        const std::vector<TAction*> actions = fActions;
        std::vector<QPointer<QAction>> alive;
        alive.reserve(actions.size());
        for (TAction* a : actions)
            alive.emplace_back(ActionHandle(*a));
        for (size_t i = 0; i < actions.size(); ++i) {
            // The QAction belongs to its TAction, so a cleared pointer means the action is gone
            // and its raw pointer must not be touched.
            if (alive[i].isNull())
                continue;
            TAction* a = actions[i];
            try {
                if (a->OnListUpdate && a->OnListUpdate(*a))
                    continue;
                if (a->OnUpdate) {
                    a->OnUpdate(a);
                    continue;
                }
                // Searches the shared list instead of calling FindTarget, which would gather the
                // candidates anew for each action.
                TObject* target = nullptr;
                for (TObject* o : candidates)
                    if (a->HandlesTarget(o)) {
                        target = o;
                        break;
                    }
                if (target != nullptr)
                    a->UpdateTarget(target);
                else if (a->DisableIfNoHandler())
                    a->SetEnabled(static_cast<bool>(a->OnExecute));
            } catch (const std::exception& e) {
                if (OnException)
                    OnException(*a, e);
                else
                    std::fprintf(stderr, "action update: %s\n", e.what());
            }
        }
    } catch (...) {
        // Left set, the flag would block every later pass.
        fInPass = false;
        throw;
    }
    fInPass = false;
}

void ActionDispatcher::RunFromUser(TAction& Action) {
    // This is called from a Qt signal, and an exception must not travel through Qt's event code.
    // Anything that Execute throws other than a std::exception is dropped without a message.
    try {
        Action.Execute();
    } catch (const std::exception& e) {
        // The report can fail too; then both messages go to the error output.
        try {
            // As the class library's application does: the person who chose the command is
            // told what went wrong.
            if (OnException)
                OnException(Action, e);
            else
                MessageDlg(e.what(), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        } catch (const std::exception& e2) {
            std::fprintf(stderr, "%s\n%s\n", e.what(), e2.what());
        }
    } catch (...) {
    }
}

} // namespace rs
