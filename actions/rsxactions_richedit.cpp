// The rich-text editor's ready-made commands (see rsxactions_richedit.h).
#include "rsxactions_richedit.h"

#include <memory>

#include "controls.h"
#include "rscommands.h"
#include "rsopensavedlg.h"
#include "rsxrichedit.h"
#include "rsxrichedit_commands.h"

namespace rs {

namespace {

// Binds each rich-edit action class to its command row and supplies the code for the actions that
// need more than running that row. One table holds the constructor values; a constructor finds its
// own entry there by class name, and the factory creates objects from the same entries. Actions
// with settings copy them into a parameter record when they run, and RunWith hands the record and
// the edit control found from the target to the command. The few UpdateTarget overrides set
// enabled, checked or visible state from the row or the editor itself. Actions without an override
// here keep the behaviour of their base class.
constexpr TRSActionProperties kNoRichEditProps{};

// One rich-edit action's entry: the class and its command's presentation (rich-edit actions have
// no enable properties).
constexpr TRSActionDef RichEditDef(const char* Class, const TRSCommandLook& Look) {
    return PresentedDef(Class, Look, kNoRichEditProps);
}

// Each entry repeats the class name as template argument and as string. The string must match the
// one the class's constructor passes, because both the constructor and CreateRichEditAction look
// entries up by it.
const TRSActionDef kRichEditActions[] = {
    Made<TRSRichEditNewDocument>(
        RichEditDef("TRSRichEditNewDocument", RichEditCommandLook("richedit.NewDocument"))),
    Made<TRSRichEditPromptToOpen>(
        RichEditDef("TRSRichEditPromptToOpen", RichEditCommandLook("richedit.PromptToOpen"))),
    Made<TRSRichEditSave>(RichEditDef("TRSRichEditSave", RichEditCommandLook("richedit.Save"))),
    Made<TRSRichEditPromptToSave>(
        RichEditDef("TRSRichEditPromptToSave", RichEditCommandLook("richedit.PromptToSave"))),
    Made<TRSRichEditPromptToPrint>(
        RichEditDef("TRSRichEditPromptToPrint", RichEditCommandLook("richedit.PromptToPrint"))),
    Made<TRSRichEditSelectFont>(
        RichEditDef("TRSRichEditSelectFont", RichEditCommandLook("richedit.SelectFont"))),
    Made<TRSRichEditSelectFontColor>(
        RichEditDef("TRSRichEditSelectFontColor", RichEditCommandLook("richedit.SelectFontColor"))),
    Made<TRSRichEditFontSize>(RichEditDef("TRSRichEditFontSize", RichEditCommandLook("richedit.FontSize"))),
    Made<TRSRichEditBold>(RichEditDef("TRSRichEditBold", RichEditCommandLook("richedit.Bold"))),
    Made<TRSRichEditItalic>(RichEditDef("TRSRichEditItalic", RichEditCommandLook("richedit.Italic"))),
    Made<TRSRichEditUnderline>(
        RichEditDef("TRSRichEditUnderline", RichEditCommandLook("richedit.Underline"))),
    Made<TRSRichEditBullets>(RichEditDef("TRSRichEditBullets", RichEditCommandLook("richedit.Bullets"))),
    Made<TRSRichEditNumbering>(
        RichEditDef("TRSRichEditNumbering", RichEditCommandLook("richedit.Numbering"))),
    Made<TRSRichEditAlignLeft>(
        RichEditDef("TRSRichEditAlignLeft", RichEditCommandLook("richedit.AlignLeft"))),
    Made<TRSRichEditAlignRight>(
        RichEditDef("TRSRichEditAlignRight", RichEditCommandLook("richedit.AlignRight"))),
    Made<TRSRichEditAlignCenter>(
        RichEditDef("TRSRichEditAlignCenter", RichEditCommandLook("richedit.AlignCenter"))),
    Made<TRSRichEditAlignJustify>(
        RichEditDef("TRSRichEditAlignJustify", RichEditCommandLook("richedit.AlignJustify"))),
    Made<TRSRichEditCut>(RichEditDef("TRSRichEditCut", RichEditCommandLook("richedit.Cut"))),
    Made<TRSRichEditCopy>(RichEditDef("TRSRichEditCopy", RichEditCommandLook("richedit.Copy"))),
    Made<TRSRichEditPaste>(RichEditDef("TRSRichEditPaste", RichEditCommandLook("richedit.Paste"))),
    Made<TRSRichEditPasteSpecial>(
        RichEditDef("TRSRichEditPasteSpecial", RichEditCommandLook("richedit.PasteSpecial"))),
    Made<TRSRichEditDelete>(RichEditDef("TRSRichEditDelete", RichEditCommandLook("richedit.Delete"))),
    Made<TRSRichEditUndo>(RichEditDef("TRSRichEditUndo", RichEditCommandLook("richedit.Undo"))),
    Made<TRSRichEditRedo>(RichEditDef("TRSRichEditRedo", RichEditCommandLook("richedit.Redo"))),
    Made<TRSRichEditSelectAll>(
        RichEditDef("TRSRichEditSelectAll", RichEditCommandLook("richedit.SelectAll"))),
    Made<TRSRichEditZoomIn>(RichEditDef("TRSRichEditZoomIn", RichEditCommandLook("richedit.ZoomIn"))),
    Made<TRSRichEditZoomOut>(RichEditDef("TRSRichEditZoomOut", RichEditCommandLook("richedit.ZoomOut"))),
    Made<TRSRichEditZoomFullSize>(
        RichEditDef("TRSRichEditZoomFullSize", RichEditCommandLook("richedit.ZoomFullSize"))),
    Made<TRSRichEditSpellChecking>(
        RichEditDef("TRSRichEditSpellChecking", RichEditCommandLook("richedit.SpellChecking", "action"))),
    Made<TRSRichEditFindDialog>(
        RichEditDef("TRSRichEditFindDialog", RichEditCommandLook("richedit.FindDialog"))),
    Made<TRSRichEditFindNext>(RichEditDef("TRSRichEditFindNext", RichEditCommandLook("richedit.FindNext"))),
    Made<TRSRichEditReplaceDialog>(
        RichEditDef("TRSRichEditReplaceDialog", RichEditCommandLook("richedit.ReplaceDialog"))),
    Made<TRSRichEditInsertImage>(
        RichEditDef("TRSRichEditInsertImage", RichEditCommandLook("richedit.InsertImage"))),
    Made<TRSRichEditInsertObjectDialog>(
        RichEditDef("TRSRichEditInsertObjectDialog", RichEditCommandLook("richedit.InsertObjectDialog"))),
};

// Runs the action's row on Target (an edit control) with a parameter record of kind Rec
// filled by Fill.
template <class Rec, class F> void RunWith(TBaseRSRichEditAction& A, TObject* Target, F&& Fill) {
    // A missing row or a target that yields no edit control ends the call silently, before Fill
    // runs, so callers need no checks of their own.
    const TRSCommand* row = A.CommandRow();
    TWinControl* edit = TBaseRSRichEditAction::EditControlOf(Target);
    if (row == nullptr || edit == nullptr)
        return;
    // The record lives on this stack frame and the context holds only its address, so it is good
    // for the duration of RunCommand and no longer. Fields that Fill leaves alone keep the
    // record's defaults.
    TRSCommandParamsOf<Rec> p;
    Fill(p.Record);
    RunCommand(*row, TRSCommandContext{edit, &p});
}

// The file record Rec filled from the file action A's properties of the same names.
template <class Rec, class A> void RunFileRow(A& Action, TObject* Target) {
    // DialogTitle is required of every record and action used here. The other fields are copied
    // only if Rec has them, decided at compile time; an action whose record has such a field must
    // then have a property of the same name, or the instantiation does not compile.
    RunWith<Rec>(Action, Target, [&](Rec& P) {
        P.DialogTitle = Action.DialogTitle;
        if constexpr (requires { P.AllowImport; })
            P.AllowImport = Action.AllowImport;
        if constexpr (requires { P.AllowExport; })
            P.AllowExport = Action.AllowExport;
        if constexpr (requires { P.EnableOnlyWhenChanged; })
            P.EnableOnlyWhenChanged = Action.EnableOnlyWhenChanged;
    });
}

// The screen point just below the control that triggered A (0, 0 from a menu or a key).
void DialogPosition(const TAction& A, int32_t& X, int32_t& Y) {
    // Both outputs are set first, so they hold 0, 0 when the action component is null or is not a
    // control.
    X = Y = 0;
    if (auto* c = dynamic_cast<TControl*>(A.ActionComponent())) {
        // The client origin plus the height gives the lower left corner: an origin of 100, 200 and
        // a height of 25 give 100, 225.
        const TPoint o = c->ClientOrigin();
        X = o.X;
        Y = o.Y + c->Height();
    }
}

// Visible only on an editor that allows objects.
void ShowWhereObjectsAllowed(TBaseRSRichEditAction& A, TObject* Target) {
    // The cast accepts only TRSRichEdit, so any other edit control, or none, leaves the action
    // both disabled and hidden. On an editor that refuses objects it is hidden but still enabled.
    // The row's own enable rule is not asked.
    auto* r = dynamic_cast<TRSRichEdit*>(TBaseRSRichEditAction::EditControlOf(Target));
    A.SetEnabled(r != nullptr);
    A.SetVisible(r != nullptr && r->AllowObjects());
}

} // namespace

// The span refers to the static table and copies nothing.
std::span<const TRSActionDef> RichEditActionDefs() {
    return kRichEditActions;
}

std::unique_ptr<TBaseRSRichEditAction> CreateRichEditAction(std::string_view ClassName, TComponent* AOwner) {
    using A = TBaseRSRichEditAction;
    return MakeActionByName<A>(kRichEditActions, ClassName, AOwner);
}

// The name comes in as a string because the derived class is not yet constructed here. ApplyDef
// also runs before the derived class's own field initialisers, such as AllowImport = true.
TRSRichEditTableAction::TRSRichEditTableAction(TComponent* AOwner, const char* ClassName)
    : TBaseRSRichEditAction(AOwner) {
    ApplyDef(FindActionDef(kRichEditActions, ClassName));
}

TRSRichEditPromptToOpen::TRSRichEditPromptToOpen(TComponent* AOwner)
    : TRSRichEditTableAction(AOwner, "TRSRichEditPromptToOpen") {}

void TRSRichEditPromptToOpen::ExecuteTarget(TObject* Target) {
    RunFileRow<TRSRichEditOpenParams>(*this, Target);
}

TRSRichEditSave::TRSRichEditSave(TComponent* AOwner) : TRSRichEditTableAction(AOwner, "TRSRichEditSave") {}

// Replaces the inherited update, because the row's answer depends on this action's
// EnableOnlyWhenChanged, which has to travel in a parameter record. Without a row the enabled
// state stays as it was; without an edit control the action is disabled.
void TRSRichEditSave::UpdateTarget(TObject* Target) {
    const TRSCommand* row = CommandRow();
    TWinControl* edit = EditControlOf(Target);
    if (row == nullptr)
        return;
    TRSCommandParamsOf<TRSRichEditSaveParams> p;
    p.Record.EnableOnlyWhenChanged = EnableOnlyWhenChanged;
    SetEnabled(edit != nullptr && CommandEnabled(*row, TRSCommandContext{edit, &p}));
}

// EnableOnlyWhenChanged goes into this record too, so the row sees the same setting when it runs
// as when it was asked whether it is enabled.
void TRSRichEditSave::ExecuteTarget(TObject* Target) {
    RunFileRow<TRSRichEditSaveParams>(*this, Target);
}

TRSRichEditPromptToSave::TRSRichEditPromptToSave(TComponent* AOwner)
    : TRSRichEditTableAction(AOwner, "TRSRichEditPromptToSave") {}

void TRSRichEditPromptToSave::ExecuteTarget(TObject* Target) {
    RunFileRow<TRSRichEditSaveAsParams>(*this, Target);
}

TRSRichEditPromptToPrint::TRSRichEditPromptToPrint(TComponent* AOwner)
    : TRSRichEditTableAction(AOwner, "TRSRichEditPromptToPrint") {}

void TRSRichEditPromptToPrint::ExecuteTarget(TObject* Target) {
    RunWith<TRSRichEditPrintParams>(*this, Target,
                                    [&](TRSRichEditPrintParams& P) { P.PrintTitle = PrintTitle; });
}

TRSRichEditSelectFont::TRSRichEditSelectFont(TComponent* AOwner)
    : TRSRichEditTableAction(AOwner, "TRSRichEditSelectFont") {}

// The position is worked out at the moment of running, from the component that triggered the
// action this time.
void TRSRichEditSelectFont::ExecuteTarget(TObject* Target) {
    RunWith<TRSRichEditPromptParams>(*this, Target,
                                     [&](TRSRichEditPromptParams& P) { DialogPosition(*this, P.X, P.Y); });
}

TRSRichEditSelectFontColor::TRSRichEditSelectFontColor(TComponent* AOwner)
    : TRSRichEditTableAction(AOwner, "TRSRichEditSelectFontColor") {}

void TRSRichEditSelectFontColor::ExecuteTarget(TObject* Target) {
    RunWith<TRSRichEditPromptParams>(*this, Target,
                                     [&](TRSRichEditPromptParams& P) { DialogPosition(*this, P.X, P.Y); });
}

TRSRichEditFontSize::TRSRichEditFontSize(TComponent* AOwner)
    : TRSRichEditTableAction(AOwner, "TRSRichEditFontSize") {}

void TRSRichEditFontSize::ExecuteTarget(TObject* Target) {
    // The step direction is taken from the triggering component while the record is being filled,
    // so the row receives a ready Delta and needs no knowledge of the button.
    RunWith<TRSRichEditFontSizeParams>(*this, Target, [&](TRSRichEditFontSizeParams& P) {
        P.Delta = CursorStepDirection(ActionComponent());
    });
}

TRSRichEditSpellChecking::TRSRichEditSpellChecking(TComponent* AOwner)
    : TRSRichEditTableAction(AOwner, "TRSRichEditSpellChecking") {}

void TRSRichEditSpellChecking::UpdateTarget(TObject* Target) {
    // The inherited update runs first so that the checked state set below is the final one. On a
    // target that is not a TRSRichEdit, the inherited result stands.
    TRSRichEditTableAction::UpdateTarget(Target);
    if (auto* r = dynamic_cast<TRSRichEdit*>(EditControlOf(Target)))
        SetChecked(r->SpellChecking());
}

TRSRichEditInsertImage::TRSRichEditInsertImage(TComponent* AOwner)
    : TRSRichEditTableAction(AOwner, "TRSRichEditInsertImage") {}

void TRSRichEditInsertImage::UpdateTarget(TObject* Target) {
    ShowWhereObjectsAllowed(*this, Target);
}

void TRSRichEditInsertImage::ExecuteTarget(TObject* Target) {
    // The target is tested before the dialog opens, so the user is not asked for a file that could
    // not be inserted. Cancelling the dialog leaves the text untouched.
    if (dynamic_cast<TRSRichEdit*>(EditControlOf(Target)) == nullptr)
        return;
    auto dialog = std::make_unique<TOpenRastrumDialog>();
    if (!dialog->Execute())
        return;
    const std::string file = dialog->FileName();
    // Capturing file by reference is sound because RunWith calls the lambda before it returns.
    RunWith<TRSRichEditPictureParams>(*this, Target, [&](TRSRichEditPictureParams& P) { P.FileName = file; });
}

TRSRichEditInsertObjectDialog::TRSRichEditInsertObjectDialog(TComponent* AOwner)
    : TRSRichEditTableAction(AOwner, "TRSRichEditInsertObjectDialog") {}

// Only the update differs from the table action; running it uses the inherited ExecuteTarget,
// since there are no settings to pass.
void TRSRichEditInsertObjectDialog::UpdateTarget(TObject* Target) {
    ShowWhereObjectsAllowed(*this, Target);
}

} // namespace rs
