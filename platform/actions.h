#pragma once
// Actions of the class library: TAction, a command object that menus, tool bars and keys share
// (caption, hint, picture index, shortcut, checked, enabled, visible), and the one dispatcher that
// keeps every action up to date and finds the control an action works on.
//
// An action with an OnExecute (OnUpdate) handler runs it. One without is offered by the dispatcher
// to the controls of the program: the focused control and its parents up to its window, then the
// window's other visible controls (depth first, in child order), then the main window and its
// visible controls. The first control whose HandlesTarget answers true is the target: Update calls
// UpdateTarget with it, Execute calls ExecuteTarget. When no control accepts an update, an action
// with DisableIfNoHandler (and no OnExecute) is disabled; any other keeps its state.
//
// The dispatcher updates every action on idle: after the window system delivered events, a
// zero-interval timer runs one update pass once the queue is empty. Tests without an event loop
// call UpdateAll (or an action's Update) themselves.
//
// Shortcuts are window-wide: an action answers its ShortCut in every window it was added to
// (AddTo, or its owner when the owner is a window control), whichever control has the focus,
// while it is enabled and visible.
//
// Main thread only.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "component.h"
#include "graphics_types.h"
#include "uitypes.h"

namespace rs {

class TWinControl;
class ActionDispatcher;

class TAction : public TComponent {
  public:
    explicit TAction(TComponent* AOwner = nullptr);
    ~TAction() override;

    const std::string& Caption() const { return fCaption; }
    void SetCaption(const std::string& V);
    const std::string& Hint() const { return fHint; }
    void SetHint(const std::string& V);
    // The picture in the image list of the menus and bars showing the action (-1: none).
    int32_t ImageIndex() const { return fImageIndex; }
    void SetImageIndex(int32_t V);
    // The key that runs the action (0: none); see also ShortCutToKeySequence.
    TShortCut ShortCut() const { return fShortCut; }
    void SetShortCut(TShortCut V);
    bool Checked() const { return fChecked; }
    // Checking an action of a group (GroupIndex > 0) unchecks the others of its owner's group.
    void SetChecked(bool V);
    bool Enabled() const { return fEnabled; }
    void SetEnabled(bool V);
    bool Visible() const { return fVisible; }
    void SetVisible(bool V);
    // Execute toggles Checked first (an action of a group only checks itself).
    bool AutoCheck() const { return fAutoCheck; }
    void SetAutoCheck(bool V);
    // Actions of the same owner with the same GroupIndex above 0 are mutually exclusive.
    int32_t GroupIndex() const { return fGroupIndex; }
    void SetGroupIndex(int32_t V) { fGroupIndex = V; }
    // Default true: an update that no control accepts disables an action without OnExecute.
    bool DisableIfNoHandler() const { return fDisableIfNoHandler; }
    void SetDisableIfNoHandler(bool V) { fDisableIfNoHandler = V; }
    // The menu item, button or other component that triggered the running execution (set by
    // that component around Execute; null for a shortcut or code). Cleared when it is freed.
    TComponent* ActionComponent() const { return fActionComponent; }
    void SetActionComponent(TComponent* V);

    // Whether Target is a control the action works on.
    virtual bool HandlesTarget(TObject* Target);
    // Brings the action's state (Enabled, Checked ...) up to date for Target.
    virtual void UpdateTarget(TObject* Target);
    // Does the action's work on Target.
    virtual void ExecuteTarget(TObject* Target);

    // Runs the action as a user's choice does: Update, then, when enabled, AutoCheck and
    // OnExecute, or ExecuteTarget with the dispatcher's target. True when something ran it.
    // Exceptions of the work propagate to the caller.
    virtual bool Execute();
    // OnUpdate, or UpdateTarget with the dispatcher's target. True when something handled it.
    virtual bool Update();

    // Makes the action's shortcut work in Control's window (and lists the action among the
    // control's own, as the platform's menus and bars use them).
    void AddTo(TWinControl& Control);
    void RemoveFrom(TWinControl& Control);

    std::function<void(TObject* Sender)> OnExecute;
    std::function<void(TObject* Sender)> OnUpdate;
    // The handlers of the list the action belongs to (a tool bar's): each runs before the
    // action's own handling and answers true when it handled the action, which then neither
    // runs (OnListExecute) nor updates itself (OnListUpdate).
    std::function<bool(TAction& Action)> OnListExecute;
    std::function<bool(TAction& Action)> OnListUpdate;

    struct TImpl;
    TImpl& Impl() const { return *fImpl; }

  protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

  private:
    friend class ActionDispatcher;
    void SyncChecked();
    std::unique_ptr<TImpl> fImpl;
    std::string fCaption;
    std::string fHint;
    int32_t fImageIndex = -1;
    TShortCut fShortCut = 0;
    bool fChecked = false;
    bool fEnabled = true;
    bool fVisible = true;
    bool fAutoCheck = false;
    int32_t fGroupIndex = 0;
    bool fDisableIfNoHandler = true;
    TComponent* fActionComponent = nullptr;
};

// The dispatcher of every action of the process.
class ActionDispatcher {
  public:
    static ActionDispatcher& Instance();

    // The controls an action is offered in order (see the top of the file): the focused
    // control and its parents up to its window, that window's visible controls, the main
    // window and its visible controls; each once.
    std::vector<TObject*> Candidates() const;
    // The first of Candidates that Action handles, or null.
    TObject* FindTarget(TAction& Action) const;
    // One update pass over every action (what the idle timer runs).
    void UpdateAll();
    // Update passes run so far (by the idle timer or UpdateAll).
    int64_t UpdatePasses() const { return fPasses; }
    // Whether an update pass is running (UpdatePasses is then its number).
    bool InPass() const { return fInPass; }
    // Whether idle updates run (default true). Benchmarks and tests that count passes turn
    // them off.
    bool IdleUpdates() const { return fIdleUpdates; }
    void SetIdleUpdates(bool V);
    // Every live action, in creation order.
    const std::vector<TAction*>& Actions() const { return fActions; }

    // An exception raised by an action run from a menu, a bar or a key (no exception crosses
    // the event loop): handed here; without a handler its message is shown in an error
    // message box (through the dialog service).
    std::function<void(TAction& Action, const std::exception& E)> OnException;

    // Asks for an update pass on idle (the event glue calls it after window-system events).
    void ScheduleIdleUpdate();
    // Runs Action for a menu, bar or key of the window system: exceptions go to OnException.
    void RunFromUser(TAction& Action);

  private:
    friend class TAction;
    ActionDispatcher();
    void Add(TAction* A);
    void Remove(TAction* A);
    struct TImpl;
    std::vector<TAction*> fActions;
    std::unique_ptr<TImpl> fImpl;
    int64_t fPasses = 0;
    bool fIdleUpdates = true;
    bool fInPass = false;
};

// The portable text of ShortCut as a key sequence ("Ctrl+C", "Ctrl+Alt+S", "F2"); "" for 0 or a
// key the window system has no name for. KeySequenceToShortCut is the inverse (0: none).
std::string ShortCutToKeySequence(TShortCut ShortCut);
TShortCut KeySequenceToShortCut(const std::string& Sequence);

// The mouse pointer in screen coordinates.
TPoint MouseCursorPos();

} // namespace rs
