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

using W = TMsgLanguageWords;
using enum TRSActionType;
constexpr TRSActionProperties kNoRichEditProps{};

// One rich-edit action's entry: the class, its row, caption and hint words, "...", picture,
// type and shortcut (rich-edit actions have no enable properties).
constexpr TRSActionDef RichEditDef(const char* Class, const char* Row, W Caption, W Hint, bool Dots,
                                   int32_t Image, TRSActionType Type, TShortCut Key = scNone) {
    return TRSActionDef{Class, Row, Caption, Hint, Dots, Image, Type, kNoRichEditProps, Key};
}

const TRSActionDef kRichEditActions[] = {
    Made<TRSRichEditNewDocument>(RichEditDef("TRSRichEditNewDocument", "richedit.NewDocument", W::RSMSG_CLEAR,
                                             W::RSMSG_CLEAR, false, 25, rsaButton, scCtrl | 'N')),
    Made<TRSRichEditPromptToOpen>(RichEditDef("TRSRichEditPromptToOpen", "richedit.PromptToOpen",
                                              W::RSMsg_OpenFile, W::RSMsg_OpenFile, true, 7, rsaButton,
                                              scCtrl | 'O')),
    Made<TRSRichEditSave>(RichEditDef("TRSRichEditSave", "richedit.Save", W::RSMSG_SAVE, W::RSMSG_SAVE, false,
                                      8, rsaButton, scCtrl | 'S')),
    Made<TRSRichEditPromptToSave>(RichEditDef("TRSRichEditPromptToSave", "richedit.PromptToSave",
                                              W::RSMsg_SaveAs, W::RSMsg_SaveAs, true, 9, rsaButton,
                                              scCtrl | scAlt | 'S')),
    Made<TRSRichEditPromptToPrint>(RichEditDef("TRSRichEditPromptToPrint", "richedit.PromptToPrint",
                                               W::RSMSG_PRINT, W::RSMSG_PRINT, true, 26, rsaButton)),
    Made<TRSRichEditSelectFont>(RichEditDef("TRSRichEditSelectFont", "richedit.SelectFont",
                                            W::RSMsg_SelectFont, W::RSMsg_SelectFont, true, -1, rsaButton)),
    Made<TRSRichEditSelectFontColor>(RichEditDef("TRSRichEditSelectFontColor", "richedit.SelectFontColor",
                                                 W::RSMsg_FontColor, W::RSMsg_FontColor, false, -1,
                                                 rsaButton)),
    Made<TRSRichEditFontSize>(RichEditDef("TRSRichEditFontSize", "richedit.FontSize", W::RSMsg_FontSize,
                                          W::RSMsg_SpecifyTheFontSize, false, -1, rsaButton)),
    Made<TRSRichEditBold>(RichEditDef("TRSRichEditBold", "richedit.Bold", W::RSMsg_Bold, W::RSMsg_Bold, false,
                                      -1, rsaCheckbox)),
    Made<TRSRichEditItalic>(RichEditDef("TRSRichEditItalic", "richedit.Italic", W::RSMsg_Italic,
                                        W::RSMsg_Italic, false, -1, rsaCheckbox)),
    Made<TRSRichEditUnderline>(RichEditDef("TRSRichEditUnderline", "richedit.Underline", W::RSMsg_Underline,
                                           W::RSMsg_Underline, false, -1, rsaCheckbox)),
    Made<TRSRichEditBullets>(RichEditDef("TRSRichEditBullets", "richedit.Bullets", W::RSMsg_Bullets,
                                         W::RSMsg_Bullets, false, -1, rsaCheckbox)),
    Made<TRSRichEditNumbering>(RichEditDef("TRSRichEditNumbering", "richedit.Numbering", W::RSMsg_Numbering,
                                           W::RSMsg_Numbering, false, -1, rsaCheckbox)),
    Made<TRSRichEditAlignLeft>(RichEditDef("TRSRichEditAlignLeft", "richedit.AlignLeft",
                                           W::RSMsg_AlignTextLeft, W::RSMsg_AlignTextLeft, false, -1,
                                           rsaRadioButton)),
    Made<TRSRichEditAlignRight>(RichEditDef("TRSRichEditAlignRight", "richedit.AlignRight",
                                            W::RSMsg_AlignTextRight, W::RSMsg_AlignTextRight, false, -1,
                                            rsaRadioButton)),
    Made<TRSRichEditAlignCenter>(RichEditDef("TRSRichEditAlignCenter", "richedit.AlignCenter",
                                             W::RSMsg_CenterText, W::RSMsg_CenterText, false, -1,
                                             rsaRadioButton)),
    Made<TRSRichEditAlignJustify>(RichEditDef("TRSRichEditAlignJustify", "richedit.AlignJustify",
                                              W::RSMsg_JustifyText, W::RSMsg_JustifyText, false, -1,
                                              rsaRadioButton)),
    Made<TRSRichEditCut>(
        RichEditDef("TRSRichEditCut", "richedit.Cut", W::RSMsg_Cut, W::RSMsg_Cut, false, -1, rsaButton)),
    Made<TRSRichEditCopy>(
        RichEditDef("TRSRichEditCopy", "richedit.Copy", W::RSMsg_Copy, W::RSMsg_Copy, false, -1, rsaButton)),
    Made<TRSRichEditPaste>(RichEditDef("TRSRichEditPaste", "richedit.Paste", W::RSMsg_Paste, W::RSMsg_Paste,
                                       false, -1, rsaButton)),
    Made<TRSRichEditPasteSpecial>(RichEditDef("TRSRichEditPasteSpecial", "richedit.PasteSpecial",
                                              W::RSMsg_PastePlain, W::RSMsg_PastePlain, false, -1,
                                              rsaButton)),
    Made<TRSRichEditDelete>(RichEditDef("TRSRichEditDelete", "richedit.Delete", W::RSMsg_Delete,
                                        W::RSMsg_DeleteSelection, false, -1, rsaButton)),
    Made<TRSRichEditUndo>(
        RichEditDef("TRSRichEditUndo", "richedit.Undo", W::RSMsg_Undo, W::RSMsg_Undo, false, -1, rsaButton)),
    Made<TRSRichEditRedo>(
        RichEditDef("TRSRichEditRedo", "richedit.Redo", W::RSMsg_Redo, W::RSMsg_Redo, false, -1, rsaButton)),
    Made<TRSRichEditSelectAll>(RichEditDef("TRSRichEditSelectAll", "richedit.SelectAll", W::RSMsg_SelectAll,
                                           W::RSMsg_SelectAll, false, -1, rsaButton)),
    Made<TRSRichEditZoomIn>(RichEditDef("TRSRichEditZoomIn", "richedit.ZoomIn", W::RSMsg_ZoomIn,
                                        W::RSMsg_DisplayTheImageLarger, false, 22, rsaButton)),
    Made<TRSRichEditZoomOut>(RichEditDef("TRSRichEditZoomOut", "richedit.ZoomOut", W::RSMsg_ZoomOut,
                                         W::RSMsg_DisplayTheImageSmaller, false, 23, rsaButton)),
    Made<TRSRichEditZoomFullSize>(RichEditDef("TRSRichEditZoomFullSize", "richedit.ZoomFullSize",
                                              W::RSMsg_ZoomToFullSize, W::RSMsg_DisplayTheImageAtFullSize,
                                              false, 24, rsaButton)),
    Made<TRSRichEditSpellChecking>(RichEditDef("TRSRichEditSpellChecking", "richedit.SpellChecking",
                                               W::RSMsg_HighlightSpellingErrors,
                                               W::RSMsg_HighlightSpellingErrorsHint, false, -1, rsaButton)),
    Made<TRSRichEditFindDialog>(RichEditDef("TRSRichEditFindDialog", "richedit.FindDialog", W::RSMsg_Find,
                                            W::RSMsg_SearchForTextInYourDocument, true, -1, rsaButton)),
    Made<TRSRichEditFindNext>(RichEditDef("TRSRichEditFindNext", "richedit.FindNext", W::RSMsg_FindNext,
                                          W::RSMsg_FindNextInstanceOfTheText, false, -1, rsaButton)),
    Made<TRSRichEditReplaceDialog>(
        RichEditDef("TRSRichEditReplaceDialog", "richedit.ReplaceDialog", W::RSMsg_Replace,
                    W::RSMsg_BatchFindAndReplaceTextInYourDocument, true, -1, rsaButton)),
    Made<TRSRichEditInsertImage>(
        RichEditDef("TRSRichEditInsertImage", "richedit.InsertImage", W::RSMsg_InsertImage,
                    W::RSMsg_BrowseForAnImageToInsertIntoYourDocument, true, -1, rsaButton)),
    Made<TRSRichEditInsertObjectDialog>(
        RichEditDef("TRSRichEditInsertObjectDialog", "richedit.InsertObjectDialog", W::RSMsg_InsertObject,
                    W::RSMsg_InsertAnObjectIntoYourDocument, true, -1, rsaButton)),
};

// Runs the action's row on Target (an edit control) with a parameter record of kind Rec
// filled by Fill.
template <class Rec, class F> void RunWith(TBaseRSRichEditAction& A, TObject* Target, F&& Fill) {
    const TRSCommand* row = A.CommandRow();
    TWinControl* edit = TBaseRSRichEditAction::EditControlOf(Target);
    if (row == nullptr || edit == nullptr)
        return;
    TRSCommandParamsOf<Rec> p;
    Fill(p.Record);
    RunCommand(*row, TRSCommandContext{edit, &p});
}

// The file record Rec filled from the file action A's properties of the same names.
template <class Rec, class A> void RunFileRow(A& Action, TObject* Target) {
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
    X = Y = 0;
    if (auto* c = dynamic_cast<TControl*>(A.ActionComponent())) {
        const TPoint o = c->ClientOrigin();
        X = o.X;
        Y = o.Y + c->Height();
    }
}

// Visible only on an editor that allows objects.
void ShowWhereObjectsAllowed(TBaseRSRichEditAction& A, TObject* Target) {
    auto* r = dynamic_cast<TRSRichEdit*>(TBaseRSRichEditAction::EditControlOf(Target));
    A.SetEnabled(r != nullptr);
    A.SetVisible(r != nullptr && r->AllowObjects());
}

} // namespace

std::span<const TRSActionDef> RichEditActionDefs() {
    return kRichEditActions;
}

std::unique_ptr<TBaseRSRichEditAction> CreateRichEditAction(std::string_view ClassName, TComponent* AOwner) {
    using A = TBaseRSRichEditAction;
    return MakeActionByName<A>(kRichEditActions, ClassName, AOwner);
}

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

void TRSRichEditSave::UpdateTarget(TObject* Target) {
    const TRSCommand* row = CommandRow();
    TWinControl* edit = EditControlOf(Target);
    if (row == nullptr)
        return;
    TRSCommandParamsOf<TRSRichEditSaveParams> p;
    p.Record.EnableOnlyWhenChanged = EnableOnlyWhenChanged;
    SetEnabled(edit != nullptr && CommandEnabled(*row, TRSCommandContext{edit, &p}));
}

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
    RunWith<TRSRichEditFontSizeParams>(*this, Target, [&](TRSRichEditFontSizeParams& P) {
        P.Delta = CursorStepDirection(ActionComponent());
    });
}

TRSRichEditSpellChecking::TRSRichEditSpellChecking(TComponent* AOwner)
    : TRSRichEditTableAction(AOwner, "TRSRichEditSpellChecking") {}

void TRSRichEditSpellChecking::UpdateTarget(TObject* Target) {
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
    if (dynamic_cast<TRSRichEdit*>(EditControlOf(Target)) == nullptr)
        return;
    auto dialog = std::make_unique<TOpenRastrumDialog>();
    if (!dialog->Execute())
        return;
    const std::string file = dialog->FileName();
    RunWith<TRSRichEditPictureParams>(*this, Target, [&](TRSRichEditPictureParams& P) { P.FileName = file; });
}

TRSRichEditInsertObjectDialog::TRSRichEditInsertObjectDialog(TComponent* AOwner)
    : TRSRichEditTableAction(AOwner, "TRSRichEditInsertObjectDialog") {}

void TRSRichEditInsertObjectDialog::UpdateTarget(TObject* Target) {
    ShowWhereObjectsAllowed(*this, Target);
}

} // namespace rs
