#pragma once
// The windows of the rich-text editor's find and replace dialogs: the text to find (and
// its replacement), "Match whole word only", "Match case", the direction (find only) and
// the buttons. The window is a form shown through the dialog service; its buttons write
// the controls back into the dialog object and press it, so the editor searches while the
// window stays open. Cancel (or the close box) ends it.
#include "forms.h"
#include "radiogroup.h"
#include "stdctrls.h"

namespace rs {

class TRSFindDialog;
class TRSReplaceDialog;

class TRSFindForm : public TForm {
  public:
    // The controls show Dialog's text and options; Dialog outlives the form.
    explicit TRSFindForm(TRSFindDialog& Dialog);

    TRSFindDialog& Dialog() const { return fDialog; }
    // Nullptr in the find dialog.
    TRSReplaceDialog* ReplaceDialog() const;

    TEdit* FindEdit = nullptr;
    TEdit* ReplaceEdit = nullptr; // replace only
    TCheckBox* WholeWordBox = nullptr;
    TCheckBox* MatchCaseBox = nullptr;
    TRadioGroup* DirectionGroup = nullptr; // find only: Up, Down
    TButton* FindNextBtn = nullptr;
    TButton* ReplaceBtn = nullptr;    // replace only
    TButton* ReplaceAllBtn = nullptr; // replace only
    TButton* CancelBtn = nullptr;

    // The controls' values into the dialog object (each button does this first; closing
    // the window does it last, so the dialog keeps what the user typed).
    void Apply();

  private:
    // The buttons that search are enabled while there is something to find.
    void UpdateButtons();

    TRSFindDialog& fDialog;
};

// Gives the view's other tools (the PDF viewer) this find window (rsfindhook.h).
void RegisterViewFindDialog();

} // namespace rs
