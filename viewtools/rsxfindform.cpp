/*
 * Builds the Find and Replace window and links it to the dialog object that owns the text and
 * options. The form fills its controls from that object when constructed and writes them back
 * before each search or replace, so handlers always see the current entries. The window runs
 * modally inside Execute and lives only that long. A further class adapts the same dialog to the
 * view's own find interface and is supplied through a factory.
 */
#include "rsxfindform.h"

#include <memory>
#include <utility>

#include "placecontrol.h"
#include "rsfindhook.h"
#include "rsxrichedit.h"

namespace rs {

namespace {
template <class T>
T* Place(TCustomForm* Form, const std::string& Name, int32_t Left, int32_t Top, int32_t Width,
         int32_t Height) {
    return PlaceControl<T>(Form, Form, Name, Left, Top, Width, Height);
}

// The buttons share one column and differ only in their top. With the default mrNone a click
// leaves the modal window open; Cancel passes mrCancel, which ends it.
TButton* PlaceButton(TCustomForm* Form, const std::string& Name, const std::string& Caption, int32_t Top,
                     TModalResult Result = TModalResult::mrNone) {
    auto* b = Place<TButton>(Form, Name, 286, Top, 84, 25);
    b->SetCaption(Caption);
    b->SetModalResult(static_cast<int32_t>(Result));
    return b;
}
} // namespace

// The form keeps a reference to Dialog, which must outlive it.
TRSFindForm::TRSFindForm(TRSFindDialog& Dialog) : TForm(nullptr), fDialog(Dialog) {
    const bool replace = Dialog.IsReplace();
    SetName(replace ? "ReplaceDialog" : "FindDialog");
    SetCaption(replace ? "Replace" : "Find");
    const int32_t height = replace ? 132 : 104;
    SetBounds(Dialog.Bounds.Left, Dialog.Bounds.Top, 378, height);

    Place<TLabel>(this, "FindLabel", 8, 12, 82, 18)->SetCaption("Find what:");
    FindEdit = Place<TEdit>(this, "FindEdit", 92, 8, 184, 24);
    FindEdit->SetText(Dialog.FindText);
    // Top of the option rows: 40 for Find, 72 for Replace, whose second edit line pushes them down
    // by 32.
    int32_t y = 40;
    if (auto* r = ReplaceDialog()) {
        Place<TLabel>(this, "ReplaceLabel", 8, 44, 82, 18)->SetCaption("Replace with:");
        ReplaceEdit = Place<TEdit>(this, "ReplaceEdit", 92, 40, 184, 24);
        ReplaceEdit->SetText(r->ReplaceText);
        y = 72;
    }
    WholeWordBox = Place<TCheckBox>(this, "WholeWordBox", 8, y + 4, 170, 22);
    WholeWordBox->SetCaption("Match whole word only");
    WholeWordBox->SetChecked(Dialog.Options.Contains(TFindOption::frWholeWord));
    MatchCaseBox = Place<TCheckBox>(this, "MatchCaseBox", 8, y + 30, 170, 22);
    MatchCaseBox->SetCaption("Match case");
    MatchCaseBox->SetChecked(Dialog.Options.Contains(TFindOption::frMatchCase));
    // Replace offers no direction, and Apply tests for the group before reading it.
    if (!replace) {
        DirectionGroup = Place<TRadioGroup>(this, "DirectionGroup", 180, y, 96, 56);
        DirectionGroup->SetCaption("Direction");
        DirectionGroup->SetColumns(2);
        DirectionGroup->AddItem("Up");
        DirectionGroup->AddItem("Down");
        DirectionGroup->SetItemIndex(Dialog.Options.Contains(TFindOption::frDown) ? 1 : 0);
    }

    FindNextBtn = PlaceButton(this, "FindNextBtn", "Find Next", 8);
    // The entries are stored first, since the handler behind Find reads them from the dialog
    // object.
    FindNextBtn->OnClick = [this](TObject*) {
        Apply();
        fDialog.Find();
    };
    int32_t top = 38;
    if (replace) {
        ReplaceBtn = PlaceButton(this, "ReplaceBtn", "Replace", 38);
        ReplaceBtn->OnClick = [this](TObject*) {
            Apply();
            ReplaceDialog()->Replace();
        };
        ReplaceAllBtn = PlaceButton(this, "ReplaceAllBtn", "Replace All", 68);
        ReplaceAllBtn->OnClick = [this](TObject*) {
            Apply();
            ReplaceDialog()->ReplaceAll();
        };
        top = 98;
    }
    CancelBtn = PlaceButton(this, "CancelBtn", "Cancel", top, TModalResult::mrCancel);
    FindEdit->OnChange = [this](TObject*) { UpdateButtons(); };
    // The edit got its text before OnChange was attached, so the buttons' first state is set by
    // hand.
    UpdateButtons();
}

TRSReplaceDialog* TRSFindForm::ReplaceDialog() const {
    // The cast is valid only as long as IsReplace is true for no class but TRSReplaceDialog and
    // its descendants.
    return fDialog.IsReplace() ? static_cast<TRSReplaceDialog*>(&fDialog) : nullptr;
}

void TRSFindForm::Apply() {
    fDialog.FindText = FindEdit->Text();
    if (auto* r = ReplaceDialog())
        r->ReplaceText = ReplaceEdit->Text();
    // Changes one option at a time, so options without a control here keep their state.
    auto set = [this](TFindOption O, bool On) {
        if (On)
            fDialog.Options.Include(O);
        else
            fDialog.Options.Exclude(O);
    };
    set(TFindOption::frWholeWord, WholeWordBox->Checked());
    set(TFindOption::frMatchCase, MatchCaseBox->Checked());
    if (DirectionGroup)
        set(TFindOption::frDown, DirectionGroup->ItemIndex() == 1);
}

void TRSFindForm::UpdateButtons() {
    const bool any = !FindEdit->Text().empty();
    // The two replace buttons are null on a plain Find form.
    for (TButton* b : {FindNextBtn, ReplaceBtn, ReplaceAllBtn})
        if (b)
            b->SetEnabled(any);
}

// ---- the dialog objects' windows ----

TForm* TRSFindDialog::Window() const {
    return fForm;
}

void TRSFindDialog::Execute() {
    // ShowModal below doesn't return until the window closes, so this branch is reached by a call
    // made while it is still running.
    if (fForm) {
        // Already open: the window keeps its place and shows the text it was given.
        fForm->FindEdit->SetText(FindText);
        return;
    }
    TRSFindForm form(*this);
    fForm = &form;
    Visible = true;
    // Declared after the form, so it is destroyed first and can still read the form's bounds. It
    // also runs when an exception leaves ShowModal, so fForm is never left pointing at a dead
    // form.
    struct TEnd {
        TRSFindDialog* D;
        TRSFindForm& F;
        ~TEnd() {
            D->Bounds = F.BoundsRect();
            D->fForm = nullptr;
        }
    } end{this, form};
    form.ShowModal();
    // The window has closed (Cancel, the close box, or nobody to answer it).
    form.Apply();
    // fForm is still set during this call; the guard clears it on leaving the function.
    Close();
}

namespace {

// The find window for the view's tools: the dialog object's text and options handed over
// before it is shown and taken back on each press of its find button.
class TViewFindWindow : public TRSViewFindDialog {
  public:
    TViewFindWindow() {
        // The fields are copied back before OnFind runs, because its handler takes no arguments
        // and has to read them from this object.
        fDialog.OnFind = [this](TRSFindDialog* D) {
            FindText = D->FindText;
            MatchCase = D->Options.Contains(TFindOption::frMatchCase);
            WholeWord = D->Options.Contains(TFindOption::frWholeWord);
            Down = D->Options.Contains(TFindOption::frDown);
            if (OnFind)
                OnFind();
        };
    }
    void Show() override {
        // Text typed but closed without a search is not copied back, so the next Show replaces it
        // with the text of the last search or the caller's.
        fDialog.FindText = FindText;
        if (fDialog.Visible) {
            fDialog.Execute(); // the open window takes the new text
            return;
        }
        // The set is built afresh, so no option from an earlier showing survives beyond these
        // three.
        TFindOptions o;
        for (const auto& [option, on] : {std::pair{TFindOption::frMatchCase, MatchCase},
                                         {TFindOption::frWholeWord, WholeWord},
                                         {TFindOption::frDown, Down}})
            if (on)
                o.Include(option);
        fDialog.Options = o;
        fDialog.Execute();
    }

  private:
    TRSFindDialog fDialog;
};

} // namespace

void RegisterViewFindDialog() {
    // Each call of the factory makes a separate window object with its own dialog state.
    SetViewFindDialogFactory([] { return std::make_unique<TViewFindWindow>(); });
}

} // namespace rs
