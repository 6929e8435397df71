// The bases of the ready-made commands (see rsxactions.h).
#include "rsxactions.h"

#include "controls.h"
#include "msgtext.h"
#include "rastrumview.h"
#include "richedit.h"
#include "rsedit.h"
#include "rssettings.h"
#include "rsutils.h"
#include "rsxbitmaps.h"
#include "sysutils.h"

namespace rs {

namespace {

// The refusal of every family's table (the actions' one exception text): the class asked for.
constexpr TMsgText<std::string_view> SNoActionNamed{"No action named %s"};

} // namespace

// Declared noreturn, so FindActionEntry can end with this call in place of a return value.
void RaiseNoActionNamed(std::string_view ClassName) {
    throw ERSException(SNoActionNamed(ClassName));
}

const TRSActionDef& FindActionDef(std::span<const TRSActionDef> Table, std::string_view ClassName) {
    // Returns a reference into Table's own storage, never a copy, and throws rather than returning
    // when no def has the name. The table must outlive whatever keeps the reference.
    return FindActionEntry(Table, ClassName);
}

// The word is looked up at each call, so the text follows the current language. A word that reads
// "Open" gives "Open..." with Dots set and "Open" without.
std::string ActionDefCaption(const TRSActionDef& Def) {
    std::string s = GetMsgWord(Def.Caption);
    if (Def.Dots)
        s += "...";
    return s;
}

std::string ActionDefHint(const TRSActionDef& Def) {
    return Def.Hint == rsNoMsgWord ? std::string() : GetMsgWord(Def.Hint);
}

namespace {

// The texts, picture and shortcut of Def on A.
void TakeDefValues(TAction& A, const TRSActionDef& Def) {
    // Picture and shortcut do not depend on the language, so they are set once in ApplyDef. The
    // texts are kept apart because UpdateLanguage applies them again.
    A.SetImageIndex(Def.ImageIndex);
    A.SetShortCut(Def.ShortCut);
}

void TakeDefTexts(TAction& A, const TRSActionDef* Def) {
    // An action without a def keeps the caption and hint it already has when the language changes.
    if (Def == nullptr)
        return;
    A.SetCaption(ActionDefCaption(*Def));
    A.SetHint(ActionDefHint(*Def));
}

// The def's row name ("" for none).
std::string_view DefCommand(const TRSActionDef* Def) {
    // A null Command must be caught here, since building a string_view from a null pointer is
    // undefined.
    return Def == nullptr || Def->Command == nullptr ? std::string_view() : std::string_view(Def->Command);
}

const TRSCommand* RowOf(const TRSActionDef* Def) {
    const std::string_view name = DefCommand(Def);
    // The registry is searched at each call and the row is not cached. Null means either no row
    // name or a name that is not registered, so callers test the result.
    return name.empty() ? nullptr : Commands().Find(name);
}

// Field becomes V; Self asks to be told when V goes (and no longer about the old one).
template <class T> void Relink(TComponent& Self, T*& Field, T* V) {
    // Setting the same component again leaves its notification registration alone.
    if (V == Field)
        return;
    if (Field != nullptr)
        Field->RemoveFreeNotification(&Self);
    Field = V;
    if (V != nullptr)
        V->FreeNotification(&Self);
}

bool IsToggle(TRSActionType T) {
    return T != TRSActionType::rsaButton;
}

} // namespace

// ---------------------------------------------------------------------------------------
// TBaseRSViewAction

TBaseRSViewAction::TBaseRSViewAction(TComponent* AOwner) : TAction(AOwner) {
    // A placeholder that stays only until ApplyDef sets the def's caption.
    SetCaption("Rastrum Action");
    // An action no control accepts keeps its last state.
    SetDisableIfNoHandler(false);
}

TBaseRSViewAction::~TBaseRSViewAction() = default;

void TBaseRSViewAction::ApplyDef(const TRSActionDef& Def) {
    // Only the address is kept. UpdateLanguage, UpdateTarget and CommandRow read through it later,
    // so Def must be a table entry or another object that outlives the action, not a temporary.
    fDef = &Def;
    TakeDefValues(*this, Def);
    fActionProps = Def.Props;
    fActionType = Def.Type;
    // Comes after fDef is set, because the texts are read through it. The call is virtual: when a
    // constructor calls ApplyDef, an override in a class derived further down is not reached yet.
    UpdateLanguage();
}

void TBaseRSViewAction::UpdateLanguage() {
    TakeDefTexts(*this, fDef);
}

void TBaseRSViewAction::LinkView(TRastrumView* V) {
    Relink(*this, fRastrumView, V);
}

void TBaseRSViewAction::Notification(TComponent* AComponent, TOperation Operation) {
    TAction::Notification(AComponent, Operation);
    // Clears the link when the linked view goes, so no later call uses a dead pointer. The action
    // then follows any offered view again.
    if (Operation == TOperation::opRemove && fRastrumView != nullptr &&
        AComponent == static_cast<TComponent*>(fRastrumView))
        fRastrumView = nullptr;
}

bool TBaseRSViewAction::HandlesTarget(TObject* Target) {
    TRastrumView* view = nullptr;
    if (fRastrumView != nullptr) {
        if (Target != nullptr && Target == static_cast<TObject*>(fRastrumView))
            view = fRastrumView;
    } else {
        view = dynamic_cast<TRastrumView*>(Target);
    }
    if (view == nullptr)
        return false;
    return !fRequiresFocus || view->Focused();
}

void TBaseRSViewAction::UpdateTarget(TObject* Target) {
    bool enabled = BaseEnabled(Target);
    const TRSCommand* row = RowOf(fDef);
    // A disabled toggle or choice still resolves its view, so its check mark keeps showing the
    // real state while it is greyed. A disabled plain button needs no view.
    TRastrumView* view =
        enabled || (row != nullptr && IsToggle(fActionType)) ? GetTargetView(Target) : nullptr;
    const TRSCommandContext ctx{view, nullptr};
    // The row's rule can only narrow the result: it is not asked once BaseEnabled has said no.
    if (enabled && row != nullptr)
        enabled = CommandEnabled(*row, ctx);
    SetEnabled(enabled);
    // A toggle whose row has no Checked function keeps the Checked value it has. Without a view
    // the mark is cleared.
    if (row != nullptr && IsToggle(fActionType) && row->Checked)
        SetChecked(view != nullptr && CommandChecked(*row, ctx));
}

void TBaseRSViewAction::ExecuteTarget(TObject* Target) {
    // The view's event follows only a command that ran and succeeded.
    if (RunViewCommand(Target))
        DoActionExecute(Target);
}

const TRSCommand* TBaseRSViewAction::CommandRow() const {
    return RowOf(fDef);
}

bool TBaseRSViewAction::RunViewCommand(TObject* Target, std::string_view Command, TRSCommandParams* Params) {
    TRastrumView* view = GetTargetView(Target);
    if (view == nullptr)
        return false;
    if (Command.empty())
        Command = DefCommand(fDef);
    // With no name from the caller or the def there is nothing to run, and the call ends before
    // RunCommand, which raises for an unknown name.
    if (Command.empty())
        return false;
    return RunCommand(Command, TRSCommandContext{view, Params});
}

TRastrumView* TBaseRSViewAction::GetTargetView(TObject* Target) {
    // A view passed as Target wins over the linked one, in DLL mode too. Holding a linked action
    // to its own view is the work of HandlesTarget, not of this method.
    if (auto* view = dynamic_cast<TRastrumView*>(Target))
        return view;
    // A host whose dispatch never reaches the view runs a bound action with another target
    // or none: the linked view is the one meant.
    if (GetGlobalSettings()->EnableDLLMode())
        return fRastrumView;
    if (Target == nullptr)
        return nullptr;
    throw EInvalidCast();
}

bool TBaseRSViewAction::IsViewEnabled(TObject* Target) {
    TRastrumView* view = GetTargetView(Target);
    // True implies that GetTargetView gives a view for the same Target, which is why the helpers
    // below use its result without a null test. A target of a wrong class still raises here.
    return view != nullptr && view->Enabled();
}

bool TBaseRSViewAction::BaseEnabled(TObject* Target) {
    using enum TRSActionProperty;
    // The required properties are combined with "and": once one fails, the later ones are not
    // evaluated.
    bool r = IsViewEnabled(Target);
    if (r && fActionProps.Contains(iapRequiresImage))
        r = ViewHasImage(Target, false);
    if (r && fActionProps.Contains(iapRequiresBaseImage))
        r = ViewHasImage(Target, true);
    if (r && fActionProps.Contains(iapRequiresSelection))
        r = ViewHasSelection(Target);
    if (r && fActionProps.Contains(iapRequiresSelectedLayer))
        r = ViewLayersSelCount(Target, true) > 0;
    // Resolved again and tested for null, since this point is also reached when no view was found.
    TRastrumView* view = GetTargetView(Target);
    const bool pdf = view != nullptr && view->IsPdfViewerEnabled();
    // An action that requires the PDF viewer does not need iapSupportsPdfViewer as well, because
    // this return comes before that test.
    if (fActionProps.Contains(iapRequiresPdfViewer))
        return r && pdf;
    // With the viewer on, support must be declared. An action with only iapRequiresImage on a view
    // showing an image has r true here and still ends up disabled; adding iapSupportsPdfViewer
    // enables it.
    if (r && pdf)
        return fActionProps.Contains(iapSupportsPdfViewer);
    return r;
}

bool TBaseRSViewAction::ViewHasImage(TObject* Target, bool BaseImage) {
    if (!IsViewEnabled(Target))
        return false;
    TRastrumView* view = GetTargetView(Target);
    if (!view->IsEmpty(false))
        return true;
    if (!BaseImage)
        return false;
    const TRSBitmap* b = view->RSBitmap();
    // One side above 1 is enough: 1 x 1 gives false, 1 x 2 gives true.
    return b != nullptr && (b->Width() > 1 || b->Height() > 1);
}

bool TBaseRSViewAction::ViewHasSelection(TObject* Target) {
    return IsViewEnabled(Target) && GetTargetView(Target)->Selected();
}

TRSLayer* TBaseRSViewAction::ViewFirstSelectedLayer(TObject* Target) {
    return IsViewEnabled(Target) ? GetTargetView(Target)->FirstSelectedLayer() : nullptr;
}

int32_t TBaseRSViewAction::ViewLayersSelCount(TObject* Target, bool CountBackgroundLayer) {
    // Zero stands both for no selected layer and for a missing or disabled view.
    return IsViewEnabled(Target) ? GetTargetView(Target)->LayersSelCount(CountBackgroundLayer) : 0;
}

void TBaseRSViewAction::DoActionExecute(TObject* Target) {
    // Tested anew after the command has run, so a view the command left disabled gets no event.
    if (!IsViewEnabled(Target))
        return;
    TRastrumView* view = GetTargetView(Target);
    if (view->OnActionExecute)
        view->OnActionExecute(Target, this, ImageIndex());
}

void TBaseRSViewAction::NotifyLayerChange(TObject* Target, TRSLayerEvent Event, int32_t LayerIndex) {
    if (!IsViewEnabled(Target))
        return;
    TRastrumView* view = GetTargetView(Target);
    // The index is settled before the notification, so DoLayerNotify gets the current layer's
    // index in place of a negative one.
    if (LayerIndex < 0)
        LayerIndex = view->LayersCurrent();
    view->DoLayerNotify(LayerIndex, Event);
    DoActionExecute(Target);
}

void TBaseRSViewAction::BeginLayerAutoUndo(TObject* Target) {
    // True: the bracket added nothing (a disabled view, or one that records the code's changes
    // already or not the user's), so its end takes nothing away.
    fAutoUndoByCode = !(IsViewEnabled(Target) && BeginLayerCodeUndo(*GetTargetView(Target)));
}

void TBaseRSViewAction::EndLayerAutoUndo(TObject* Target) {
    // Target is resolved anew, so pass the one given to BeginLayerAutoUndo. The outcome of Begin
    // is held in a single flag per action: a second Begin before this call would overwrite it, so
    // brackets on one action must not nest.
    if (IsViewEnabled(Target) && !fAutoUndoByCode)
        EndLayerCodeUndo(*GetTargetView(Target));
}

void TBaseRSViewAction::SaveLayerUndo(TObject* Target, const std::string& Caption, TRSUndoSource Source,
                                      int32_t Operation) {
    if (!IsViewEnabled(Target))
        return;
    TRastrumView* view = GetTargetView(Target);
    // Recorded only when the processing component records undo (AutoUndo) and the view
    // records the user's layer edits.
    view->LayersSaveUndo(view->LayerOptions().Contains(TRSLayerOption::loAutoUndoChangesByUser), Caption,
                         Source, Operation);
}

// ---------------------------------------------------------------------------------------
// TBaseRSRichEditAction

TBaseRSRichEditAction::TBaseRSRichEditAction(TComponent* AOwner) : TAction(AOwner) {}

TBaseRSRichEditAction::~TBaseRSRichEditAction() = default;

void TBaseRSRichEditAction::ApplyDef(const TRSActionDef& Def) {
    fDef = &Def;
    TakeDefValues(*this, Def);
    // Def.Props is not taken over: these actions have no property rule, and UpdateTarget asks the
    // row alone.
    fActionType = Def.Type;
    // AutoCheck is only ever turned on here; a plain button keeps the setting it has.
    if (IsToggle(fActionType))
        SetAutoCheck(true);
    UpdateLanguage();
}

void TBaseRSRichEditAction::UpdateLanguage() {
    TakeDefTexts(*this, fDef);
}

void TBaseRSRichEditAction::SetRichEdit(TRichEditBox* V) {
    Relink(*this, fRichEdit, V);
}

void TBaseRSRichEditAction::Notification(TComponent* AComponent, TOperation Operation) {
    TAction::Notification(AComponent, Operation);
    // Going through SetRichEdit also withdraws the free notification before the field becomes
    // null.
    if (Operation == TOperation::opRemove && fRichEdit != nullptr &&
        AComponent == static_cast<TComponent*>(fRichEdit))
        SetRichEdit(nullptr);
}

// Gives null for a foreign target, where GetTargetView of the view actions raises. The result is
// the common base TWinControl, enough for the focus test and as a command's target.
TWinControl* TBaseRSRichEditAction::EditControlOf(TObject* Target) {
    if (auto* r = dynamic_cast<TRichEditBox*>(Target))
        return r;
    if (auto* e = dynamic_cast<TRSEdit*>(Target))
        return e;
    return nullptr;
}

bool TBaseRSRichEditAction::HandlesTarget(TObject* Target) {
    TWinControl* edit = nullptr;
    if (fRichEdit != nullptr) {
        if (Target != nullptr && Target == static_cast<TObject*>(fRichEdit))
            edit = fRichEdit;
    } else {
        edit = EditControlOf(Target);
    }
    if (edit == nullptr)
        return false;
    return !fRequiresFocus || edit->Focused();
}

void TBaseRSRichEditAction::UpdateTarget(TObject* Target) {
    // Without a row, Enabled and Checked stay as they are, so a class that does its own work must
    // set them itself.
    const TRSCommand* row = RowOf(fDef);
    if (row == nullptr)
        return;
    // The control comes from Target, not from the linked editor. Any other target gives null,
    // which disables the action and clears a toggle's mark.
    const TRSCommandContext ctx{EditControlOf(Target), nullptr};
    SetEnabled(ctx.Target != nullptr && CommandEnabled(*row, ctx));
    if (IsToggle(fActionType) && row->Checked)
        SetChecked(ctx.Target != nullptr && CommandChecked(*row, ctx));
}

void TBaseRSRichEditAction::ExecuteTarget(TObject* Target) {
    // The result is dropped: a command that fails or is not enabled goes unreported, and no event
    // follows as it does for view actions.
    RunEditCommand(Target);
}

const TRSCommand* TBaseRSRichEditAction::CommandRow() const {
    return RowOf(fDef);
}

bool TBaseRSRichEditAction::RunEditCommand(TObject* Target, std::string_view Command) {
    TWinControl* edit = EditControlOf(Target);
    if (edit == nullptr)
        return false;
    if (Command.empty())
        Command = DefCommand(fDef);
    if (Command.empty())
        return false;
    return RunCommand(Command, TRSCommandContext{edit, nullptr});
}

// ---------------------------------------------------------------------------------------

TRSActionType ActionTypeOf(const TAction& A) {
    if (const auto* v = dynamic_cast<const TBaseRSViewAction*>(&A))
        return v->ActionType();
    if (const auto* r = dynamic_cast<const TBaseRSRichEditAction*>(&A))
        return r->ActionType();
    return TRSActionType::rsaButton;
}

int32_t CursorStepDirection(TComponent* Control) {
    auto* c = dynamic_cast<TControl*>(Control);
    // The cast gives null both for a null Control and for a component that is no control, so one
    // test covers the two.
    if (c == nullptr || KeyIsDown(vkShift))
        return 0;
    // Reads the pointer's position and the Shift key as they are now, not as stored with a click,
    // so call it while the click is being handled.
    const TPoint p = c->ScreenToClient(MouseCursorPos());
    // For a height of 21 the middle is 10: rows 0 to 9 give 1, row 10 and below give -1. A pointer
    // outside the control is not singled out; above it also gives 1.
    return p.Y < c->Height() / 2 ? 1 : -1;
}

} // namespace rs
