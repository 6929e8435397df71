#pragma once
// The ready-made commands of the components: the bases every action builds on.
//
// TBaseRSViewAction (and TBaseRastrumViewAction, which publishes the linked view) is an action on
// the image view TRastrumView; TBaseRSRichEditAction one on the rich-text editor, another rich edit
// box or the components' edit box. An action either follows the control the dispatcher offers it
// (platform/actions.h: normally the focused view or editor) or is linked to one control through
// RastrumView / RichEdit and then ignores every other.
//
// An action is a view of a command-registry row (foundation/rscommands.h), never a second copy of
// its handler. Each concrete action reads its constructor values from one table per family (an
// array of TRSActionDef: the class, the row, the enable properties, the maker); the caption and
// hint words, "...", the picture, the type and the shortcut of an action that runs a row are its
// command's presentation (foundation/rscommandlook.h), kept in the row's library beside the rows,
// which take their caption word and style from the same entry. The tests read the same tables. By
// default:
//   - UpdateTarget: Enabled is BaseEnabled (the properties' rule) and the row's own Enabled on the
//     resolved view; a toggle or a choice shows the row's Checked;
//   - ExecuteTarget: resolves the view (GetTargetView), runs the row with the view as the target
//     and, when it ran, fires the view's OnActionExecute (DoActionExecute).
// A class whose command has its own rule overrides UpdateTarget / ExecuteTarget.
//
// Every action reads its caption and hint again when the message language changes
// (IRSLanguageUpdatable).
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "actions.h"
#include "rscommandlook.h"
#include "rscommands.h"
#include "rsdefs.h"
#include "rslayerundoscope.h"
#include "rsmsgwords.h"
#include "rsstackedittypes.h"
#include "rsundostore.h"
#include "tset.h"

namespace rs {

class TRastrumView;
class TRSLayer;
class TRichEditBox;
class TWinControl;

// How tool bars and menus present an action.
enum class TRSActionType : uint8_t {
    rsaButton = 0,      // plain command
    rsaCheckbox = 1,    // toggle; the action maintains Checked
    rsaRadioButton = 2, // one of several exclusive modes; the action maintains Checked
};

// Conditions an action's properties add to its enable rule (BaseEnabled).
enum class TRSActionProperty : uint8_t {
    iapRequiresImage = 0,         // the view shows an image (not empty)
    iapRequiresBaseImage = 1,     // an image, or a background layer larger than 1 x 1
    iapRequiresSelection = 2,     // the view has a selection
    iapRequiresSelectedLayer = 3, // a layer is selected, the background layer counted
    iapRequiresPdfViewer = 4,     // the view's PDF viewer is on
    iapSupportsPdfViewer = 5,     // the action stays usable while the PDF viewer is on
};
using TRSActionProperties = TSet<TRSActionProperty, 8>;

// One action's constructor values, as a family's table lists them. A def that runs a row is
// written with PresentedDef: its words, "...", picture, type and shortcut are copies of its
// command's presentation (Look), made when the program is built; a def without a row (a test's,
// a program's presented command) writes them itself.
struct TRSActionDef {
    const char* ClassName;     // the action's class ("TRastrumViewRotateRight")
    const char* Command;       // its registry row ("view.RotateRight"; "": the class does its work)
    TMsgLanguageWords Caption; // caption word
    TMsgLanguageWords Hint;    // hint word (rsNoMsgWord: none)
    bool Dots;                 // the action opens a dialog or prompt: "..." after the caption
    int32_t ImageIndex;        // picture (-1: none)
    TRSActionType Type;
    TRSActionProperties Props;
    TShortCut ShortCut;
    // Makes a new action of the class (null: no class of the table's own, as for a test's def).
    std::unique_ptr<TAction> (*Make)(TComponent* AOwner) = nullptr;
    // The presentation the values come from (null: the def's own).
    const TRSCommandLook* Look = nullptr;
};

static_assert(static_cast<int>(TRSActionType::rsaCheckbox) == static_cast<int>(TRSCommandStyle::rscmdCheck) &&
              static_cast<int>(TRSActionType::rsaRadioButton) ==
                  static_cast<int>(TRSCommandStyle::rscmdChoice));

// The def of class ClassName that runs Look's row with Look's presentation and the enable
// properties Props.
constexpr TRSActionDef PresentedDef(const char* ClassName, const TRSCommandLook& Look,
                                    TRSActionProperties Props = {}) {
    return {ClassName,
            Look.Name,
            Look.Caption,
            Look.Hint,
            Look.Dots,
            Look.ImageIndex,
            static_cast<TRSActionType>(Look.Style),
            Props,
            Look.ShortCut,
            nullptr,
            &Look};
}

// Making a family's actions by class name (the toolbars and menus name the actions they show):
// each def of a family's table names its class and makes it (Made<Class>), and
// MakeActionByName serves every family.
template <class T> std::unique_ptr<TAction> MakeActionOf(TComponent* AOwner) {
    return std::make_unique<T>(AOwner);
}
// A def of a family's table that makes class T; Entry is the def, or a family's entry holding
// one (ActionDefOf gives it).
template <class T> constexpr TRSActionDef Made(TRSActionDef Def) {
    Def.Make = &MakeActionOf<T>;
    return Def;
}
template <class T, class TEntry> constexpr TEntry Made(TEntry Entry) {
    ActionDefOf(Entry).Make = &MakeActionOf<T>;
    return Entry;
}
constexpr const TRSActionDef& ActionDefOf(const TRSActionDef& Def) {
    return Def;
}
// A new action of the class named ClassName among the entries of Table, owned by AOwner; null
// when no entry makes it.
template <class TBase, class TTable>
std::unique_ptr<TBase> MakeActionByName(const TTable& Table, std::string_view ClassName, TComponent* AOwner) {
    for (const auto& e : Table) {
        const TRSActionDef& d = ActionDefOf(e);
        if (d.Make != nullptr && ClassName == d.ClassName)
            return std::unique_ptr<TBase>(static_cast<TBase*>(d.Make(AOwner).release()));
    }
    return nullptr;
}

// The refusal of a class name no family's table lists: ERSException "No action named <ClassName>".
[[noreturn]] void RaiseNoActionNamed(std::string_view ClassName);
// The entry of a family's Table whose action def (DefOf of the entry: the entry itself, or the
// member holding its TRSActionDef) names class ClassName; RaiseNoActionNamed when none does.
template <class TEntry, class TDefOf = std::identity>
const TEntry& FindActionEntry(std::span<const TEntry> Table, std::string_view ClassName, TDefOf DefOf = {}) {
    for (const TEntry& e : Table)
        if (ClassName == static_cast<const TRSActionDef&>(std::invoke(DefOf, e)).ClassName)
            return e;
    RaiseNoActionNamed(ClassName);
}
// The entry of Table for ClassName (FindActionEntry over plain defs).
const TRSActionDef& FindActionDef(std::span<const TRSActionDef> Table, std::string_view ClassName);
// The caption and hint a def gives in the current language.
std::string ActionDefCaption(const TRSActionDef& Def);
std::string ActionDefHint(const TRSActionDef& Def);

// The base of the image-view actions.
class TBaseRSViewAction : public TAction, public IRSLanguageUpdatable {
  public:
    explicit TBaseRSViewAction(TComponent* AOwner = nullptr);
    ~TBaseRSViewAction() override;

    TRSActionType ActionType() const { return fActionType; }
    // Only a focused view accepts the action.
    bool RequiresFocus() const { return fRequiresFocus; }
    void SetRequiresFocus(bool V) { fRequiresFocus = V; }
    const TRSActionProperties& ActionProperties() const { return fActionProps; }
    // The table entry the action was made from (null for an action built by hand).
    const TRSActionDef* Def() const { return fDef; }

    // True for the linked view, or (none linked) for any image view; with RequiresFocus only
    // when that view has the focus.
    bool HandlesTarget(TObject* Target) override;
    // Enabled: BaseEnabled and the row's own rule; Checked for toggles and choices: the row's.
    void UpdateTarget(TObject* Target) override;
    // Runs the row on the resolved view, then DoActionExecute when it ran. Without a view
    // (code running the action when none can be resolved) nothing happens.
    void ExecuteTarget(TObject* Target) override;

    // The enable rule of the properties.
    bool BaseEnabled(TObject* Target);
    // The view Target stands for: Target itself as an image view; in the settings' DLL mode
    // any other target, null included, gives the linked view. Outside DLL mode null stays null
    // and a target of another class raises EInvalidCast.
    TRastrumView* GetTargetView(TObject* Target);
    bool IsViewEnabled(TObject* Target);
    // Whether the view shows an image; with BaseImage also a background larger than 1 x 1.
    bool ViewHasImage(TObject* Target, bool BaseImage);
    bool ViewHasSelection(TObject* Target);
    TRSLayer* ViewFirstSelectedLayer(TObject* Target);
    int32_t ViewLayersSelCount(TObject* Target, bool CountBackgroundLayer);
    // Fires the view's OnActionExecute (Sender: Target as passed, ID: ImageIndex) when the view
    // is enabled.
    void DoActionExecute(TObject* Target);
    // The view's layer notification (a negative LayerIndex: the current layer), then
    // DoActionExecute; nothing for a disabled view.
    void NotifyLayerChange(TObject* Target, TRSLayerEvent Event, int32_t LayerIndex);
    // The layer auto-undo bracket of commands that change layers by code, in two steps
    // (TRSLayerAutoUndoScope holds the same bracket for a scope, also when an exception passes).
    void BeginLayerAutoUndo(TObject* Target);
    void EndLayerAutoUndo(TObject* Target);
    // An undo entry through the view's processing component, when it records undo for the
    // user's layer edits.
    void SaveLayerUndo(TObject* Target, const std::string& Caption, TRSUndoSource Source, int32_t Operation);

    // Caption and hint from the def (a class with a state-dependent caption overrides it).
    void UpdateLanguage() override;

    // The def's row, or null when the action has none or it is not registered.
    const TRSCommand* CommandRow() const;
    // Runs the row Command (empty: the def's) on Target's view; false when no view could be
    // resolved, the row is not enabled there or it ran and failed. Raises ERSException for a
    // name no row has.
    bool RunViewCommand(TObject* Target, std::string_view Command = {}, TRSCommandParams* Params = nullptr);

  protected:
    // Takes the def's picture, properties, type and shortcut, then the language's texts.
    void ApplyDef(const TRSActionDef& Def);
    void SetActionType(TRSActionType V) { fActionType = V; }
    void SetActionProperties(const TRSActionProperties& V) { fActionProps = V; }
    void LinkView(TRastrumView* V);
    void Notification(TComponent* AComponent, TOperation Operation) override;

    TRastrumView* fRastrumView = nullptr;
    TRSActionProperties fActionProps;
    bool fAutoUndoByCode = false;
    TRSActionType fActionType = TRSActionType::rsaButton;
    bool fRequiresFocus = false;

  private:
    const TRSActionDef* fDef = nullptr;
};

// An image-view action that publishes its linked view.
class TBaseRastrumViewAction : public TBaseRSViewAction {
  public:
    using TBaseRSViewAction::TBaseRSViewAction;
    TRastrumView* RastrumView() const { return fRastrumView; }
    // Links the action to V (null: follow the offered target); asks to be told when V goes.
    void SetRastrumView(TRastrumView* V) { LinkView(V); }
};

// A table-made image-view action: the def of ClassName in Table (for the families whose
// classes add nothing to the base).
class TRSTableViewAction : public TBaseRastrumViewAction {
  public:
    TRSTableViewAction(TComponent* AOwner, const TRSActionDef& Def) : TBaseRastrumViewAction(AOwner) {
        ApplyDef(Def);
    }
};

// The layer auto-undo bracket (rslayerundoscope.h) on the view Action resolves Target to, when
// that view is enabled: BeginLayerAutoUndo's rule for the life of the object, undone at its end
// also when an exception passes.
class TRSLayerAutoUndoScope : public TRSLayerCodeUndoScope {
  public:
    TRSLayerAutoUndoScope(TBaseRSViewAction& Action, TObject* Target)
        : TRSLayerCodeUndoScope(Action.IsViewEnabled(Target) ? Action.GetTargetView(Target) : nullptr) {}
};

// The base of the rich-edit actions.
class TBaseRSRichEditAction : public TAction, public IRSLanguageUpdatable {
  public:
    explicit TBaseRSRichEditAction(TComponent* AOwner = nullptr);
    ~TBaseRSRichEditAction() override;

    bool RequiresFocus() const { return fRequiresFocus; }
    void SetRequiresFocus(bool V) { fRequiresFocus = V; }
    // The linked editor (null: follow the offered target); asks to be told when it goes.
    TRichEditBox* RichEdit() const { return fRichEdit; }
    void SetRichEdit(TRichEditBox* V);
    TRSActionType ActionType() const { return fActionType; }
    const TRSActionDef* Def() const { return fDef; }

    // True for the linked editor, or (none linked) for any rich edit box or edit box; with
    // RequiresFocus only when it has the focus.
    bool HandlesTarget(TObject* Target) override;
    // With a row: Enabled and (toggles, choices) Checked are the row's on the edit control.
    void UpdateTarget(TObject* Target) override;
    // Runs the row on the edit control Target is; nothing for any other target.
    void ExecuteTarget(TObject* Target) override;
    void UpdateLanguage() override;

    // The edit control Target is (a rich edit box, a TRSRichEdit among them, or the components'
    // edit box), or null.
    static TWinControl* EditControlOf(TObject* Target);
    const TRSCommand* CommandRow() const;
    // Runs the row Command (empty: the def's) on Target when it is an edit control.
    bool RunEditCommand(TObject* Target, std::string_view Command = {});

  protected:
    // The def's picture and shortcut; toggles and choices turn AutoCheck on; then the texts.
    void ApplyDef(const TRSActionDef& Def);
    void Notification(TComponent* AComponent, TOperation Operation) override;

    TRichEditBox* fRichEdit = nullptr;
    bool fRequiresFocus = false;
    TRSActionType fActionType = TRSActionType::rsaButton;

  private:
    const TRSActionDef* fDef = nullptr;
};

// Which way a click on Control steps a value: +1 for its upper half, -1 for its lower half, 0
// (ask for a value) for no control, a component that is no control (a menu item, a key) or a
// click with Shift held.
int32_t CursorStepDirection(TComponent* Control);

// How bars and menus present A: its ActionType for an image-view or rich-edit action, a plain
// button for any other.
TRSActionType ActionTypeOf(const TAction& A);

} // namespace rs
