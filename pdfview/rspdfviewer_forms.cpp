// The PDF viewer's form fields: a reduced controller over the engine's fields and values.
// The engine offers each page's fields with their boxes and values and sets values; it has
// no interactive form machine (focus, caret, keystroke routing, per-field undo, scripts, XFA,
// highlight colours). So here a click on a check box or radio button sets it, a click on a
// text field or a choice list gives it the focus, Up and Down step a focused choice list
// through its entries, and a click elsewhere takes the focus away. A focused text field is
// edited in an edit box laid over it (caret, selection and typing are the box's); each change
// goes to the field at once. Characters that reach the viewer itself go to the end of the
// focused text field (Backspace takes the last one off). Whatever the field takes raises
// rsiPdfAction; a character above the space also rsiPdfFieldChanged.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "controls.h"
#include "graphics.h"
#include "menus.h"
#include "rastrumview.h"
#include "rsmath.h"
#include "rspdfviewer.h"

namespace rs {

namespace {

void AppendUtf8(std::string& S, uint32_t C) {
    if (C < 0x80) {
        S += static_cast<char>(C);
    } else if (C < 0x800) {
        S += static_cast<char>(0xC0 | C >> 6);
        S += static_cast<char>(0x80 | (C & 0x3F));
    } else if (C < 0x10000) {
        S += static_cast<char>(0xE0 | C >> 12);
        S += static_cast<char>(0x80 | (C >> 6 & 0x3F));
        S += static_cast<char>(0x80 | (C & 0x3F));
    } else if (C < 0x110000) {
        S += static_cast<char>(0xF0 | C >> 18);
        S += static_cast<char>(0x80 | (C >> 12 & 0x3F));
        S += static_cast<char>(0x80 | (C >> 6 & 0x3F));
        S += static_cast<char>(0x80 | (C & 0x3F));
    }
}

// Takes the last UTF-8 character off.
void DropLastUtf8(std::string& S) {
    while (!S.empty()) {
        const auto c = static_cast<unsigned char>(S.back());
        S.pop_back();
        if ((c & 0xC0) != 0x80)
            break;
    }
}

bool InBox(const TDRect& B, const TDPoint& P) {
    return P.X >= std::min(B.Left, B.Right) && P.X <= std::max(B.Left, B.Right) &&
           P.Y >= std::min(B.Top, B.Bottom) && P.Y <= std::max(B.Top, B.Bottom);
}

} // namespace

const TPdfFormField* TRSPdfViewerInteraction::FormFieldAt(int32_t X, int32_t Y) {
    TPdfPage* p = CurrentPage();
    if (!p)
        return nullptr;
    const TDPoint pt = ScrToPagePoint(X, Y);
    for (const TPdfFormField& f : p->FormFields())
        if (InBox(f.Box, pt))
            return &f;
    return nullptr;
}

const TPdfFormField* TRSPdfViewerInteraction::FocusedField() {
    TPdfPage* p = fFormFieldFocused ? CurrentPage() : nullptr;
    if (!p)
        return nullptr;
    for (const TPdfFormField& f : p->FormFields())
        if (f.Id == fFocusedFieldId)
            return &f;
    return nullptr;
}

bool TRSPdfViewerInteraction::SetFieldValue(int32_t Id, const std::string& Value, bool Record) {
    TPdfPage* p = CurrentPage();
    std::string old;
    if (Record && fFormFieldFocused && Id == fFocusedFieldId)
        if (const TPdfFormField* f = FocusedField())
            old = f->Value;
    if (!p || !p->SetFormFieldValue(Id, Value))
        return false;
    if (Record && fFormFieldFocused && Id == fFocusedFieldId && old != Value) {
        // A long typing session keeps its last steps.
        constexpr size_t kMaxSteps = 100;
        if (fFieldUndo.size() == kMaxSteps)
            fFieldUndo.erase(fFieldUndo.begin());
        fFieldUndo.push_back(old);
        fFieldRedo.clear();
    }
    // The field's appearance is part of the page's pixels.
    DropPageBitmaps();
    UpdateView();
    // A value set otherwise than through the edit box (undo, the clipboard, a character
    // given to the viewer) shows in it too.
    if (fFieldEditorShown && fFormFieldFocused && Id == fFocusedFieldId && fFieldEditor->Text() != Value) {
        fFieldEditorSync = true;
        fFieldEditor->SetText(Value);
        fFieldEditor->SetSelStart(static_cast<int32_t>(fFieldEditor->Text().size()));
        fFieldEditorSync = false;
    }
    return true;
}

void TRSPdfViewerInteraction::FormFocus(int32_t Id) {
    if (fFormFieldFocused && fFocusedFieldId == Id)
        return;
    if (fFormFieldFocused)
        Fire(TRSUserInteractionEvent::rsiPdfFieldLeave);
    fFormFieldFocused = Id >= 0;
    fFocusedFieldId = Id;
    fFieldUndo.clear();
    fFieldRedo.clear();
    if (fFormFieldFocused)
        Fire(TRSUserInteractionEvent::rsiPdfFieldEnter);
    PlaceFieldEditor();
}

void TRSPdfViewerInteraction::PlaceFieldEditor() {
    const TPdfFormField* f =
        fFormFieldFocused && fEnabled && fParent && FormEditingActive() ? FocusedField() : nullptr;
    if (!f || f->FieldType != TPdfFormFieldType::fftTextField || f->ReadOnly) {
        if (fFieldEditorShown) {
            fFieldEditorShown = false;
            const bool hadFocus = fFieldEditor->Focused();
            fFieldEditor->SetVisible(false);
            if (hadFocus && fParent)
                fParent->SetFocus();
        }
        return;
    }
    TRect r = PageToScrRect(f->Box);
    if (r.Left > r.Right)
        std::swap(r.Left, r.Right);
    if (r.Top > r.Bottom)
        std::swap(r.Top, r.Bottom);
    const int32_t o = fParent->BorderWidth();
    const TRect bounds{o + r.Left, o + r.Top, o + r.Right, o + r.Bottom};
    const bool fresh = !fFieldEditor;
    if (fresh) {
        fFieldEditor = std::make_unique<TEdit>(nullptr);
        fFieldEditor->SetVisible(false);
        fFieldEditor->SetFrame(false);
        fFieldEditor->OnChange = [this](TObject*) { FieldEditorChange(); };
        fFieldEditor->OnKeyPress = [this](TObject*, char& Key) {
            fFieldEditorChar = static_cast<uint8_t>(Key);
        };
        fFieldEditor->OnKeyDown = [this](TObject*, TVirtualKey& Key, const TShiftState& Shift) {
            FieldEditorKeyDown(Key, Shift);
        };
    }
    TEdit& ed = *fFieldEditor;
    const bool show = !fFieldEditorShown || ed.Parent() != fParent;
    if (ed.Parent() != fParent)
        ed.SetParent(fParent);
    // The field's text drawn about three fifths of the box high, as a 12-point text in a
    // 20-point field.
    const int32_t fontHeight = std::max<int32_t>(1, RoundToInt32((r.Bottom - r.Top) * 0.6));
    if (ed.Font().Height() != -fontHeight) {
        TFont font;
        font.Assign(ed.Font());
        font.SetHeight(-fontHeight);
        ed.SetFont(font);
    }
    if (ed.BoundsRect() != bounds)
        ed.SetBounds(bounds.Left, bounds.Top, bounds.Right - bounds.Left, bounds.Bottom - bounds.Top);
    if (show) {
        fFieldEditorSync = true;
        ed.SetText(f->Value);
        ed.SetSelStart(static_cast<int32_t>(ed.Text().size()));
        fFieldEditorSync = false;
        fFieldEditorShown = true;
        ed.SetVisible(true);
        ed.SetFocus();
    }
}

void TRSPdfViewerInteraction::FieldEditorChange() {
    const uint32_t typed = fFieldEditorChar;
    fFieldEditorChar = 0;
    if (fFieldEditorSync || !fFieldEditor)
        return;
    const TPdfFormField* f = FocusedField();
    if (!f || f->FieldType != TPdfFormFieldType::fftTextField || f->ReadOnly)
        return;
    const std::string text = fFieldEditor->Text();
    if (text == f->Value || !SetFieldValue(f->Id, text))
        return;
    Fire(TRSUserInteractionEvent::rsiPdfAction);
    // A space or a control key is an action only; a letter, a paste or a cut change the field.
    if (typed == 0 || typed > 32)
        Fire(TRSUserInteractionEvent::rsiPdfFieldChanged);
}

void TRSPdfViewerInteraction::FieldEditorKeyDown(TVirtualKey& Key, const TShiftState& Shift) {
    if (!fParent)
        return;
    const bool ctrlOnly = Shift.Contains(TShiftStateItem::ssCtrl) &&
                          !Shift.Contains(TShiftStateItem::ssShift) &&
                          !Shift.Contains(TShiftStateItem::ssAlt);
    const bool shortcuts = fParent->KeyboardShortcuts();
    switch (Key) {
    case vkEscape:
    case vkReturn:
    case vkTab:
        // The edit ends; the value stays as typed.
        Key = 0;
        FormFocus(-1);
        Fire(TRSUserInteractionEvent::rsiPdfAction);
        return;
    default:
        break;
    }
    if (!ctrlOnly)
        return;
    // The edit keys go through the viewer, which keeps the field's own undo; with the view's
    // shortcuts off they do nothing.
    switch (Key) {
    case vkZ:
    case vkY:
        if (shortcuts)
            Key == vkZ ? FormUndo() : FormRedo();
        Key = 0;
        break;
    case vkC:
    case vkInsert:
    case vkX:
    case vkV:
        if (shortcuts)
            Key == vkV ? PasteFromClipboard() : Key == vkX ? CutToClipboard() : CopyToClipboard();
        Key = 0;
        break;
    default:
        break;
    }
}

bool TRSPdfViewerInteraction::FormLButtonDown(int32_t X, int32_t Y) {
    const TPdfFormField* f = FormFieldAt(X, Y);
    if (!f || f->ReadOnly) {
        FormFocus(-1);
        return false;
    }
    const int32_t id = f->Id;
    switch (f->FieldType) {
    case TPdfFormFieldType::fftCheckBox:
        FormFocus(-1);
        SetFieldValue(id, f->Value == "1" ? "0" : "1");
        break;
    case TPdfFormFieldType::fftRadioButton:
        FormFocus(-1);
        SetFieldValue(id, "1");
        break;
    case TPdfFormFieldType::fftComboBox:
        FormFocus(id);
        if (!f->ReadOnly && !f->Choices.empty())
            ShowChoicePopup(*f);
        break;
    case TPdfFormFieldType::fftTextField:
    case TPdfFormFieldType::fftListBox:
        FormFocus(id);
        break;
    default:
        FormFocus(-1);
        return false;
    }
    Fire(TRSUserInteractionEvent::rsiPdfAction);
    return true;
}

void TRSPdfViewerInteraction::ShowChoicePopup(const TPdfFormField& Field) {
    if (!fChoicePopup)
        fChoicePopup = std::make_unique<TPopupMenu>();
    TMenuItem& items = fChoicePopup->Items();
    items.Clear();
    const int32_t id = Field.Id;
    const int32_t current = Field.Value.empty() ? -1 : std::atoi(Field.Value.c_str());
    for (size_t i = 0; i < Field.Choices.size(); ++i) {
        const auto index = static_cast<int32_t>(i);
        items.Add(Field.Choices[i], [this, id, index](TObject*) { ChooseEntry(id, index); })
            ->SetChecked(index == current);
    }
    const TRect box = PageToScrRect(Field.Box);
    const TPoint at =
        fParent->ClientToScreen(TPoint{std::min(box.Left, box.Right), std::max(box.Top, box.Bottom)});
    fChoicePopup->Popup(at.X, at.Y);
}

void TRSPdfViewerInteraction::ChooseEntry(int32_t Id, int32_t Index) {
    // The list may answer after the focus moved on: only the field it was shown for.
    const TPdfFormField* f = FocusedField();
    if (!f || f->Id != Id)
        return;
    const std::string v = std::to_string(Index);
    if (v != f->Value && SetFieldValue(Id, v))
        Fire(TRSUserInteractionEvent::rsiPdfFieldChanged);
    Fire(TRSUserInteractionEvent::rsiPdfAction);
}

bool TRSPdfViewerInteraction::FormKeyDown(uint32_t VKey) {
    const TPdfFormField* f = FocusedField();
    if (!f)
        return false;
    if (f->FieldType == TPdfFormFieldType::fftComboBox || f->FieldType == TPdfFormFieldType::fftListBox) {
        if ((VKey != vkUp && VKey != vkDown) || f->Choices.empty())
            return false;
        // A choice field's value is the indexes of its chosen entries ("2", "0,3").
        const int32_t cur = f->Value.empty() ? -1 : std::atoi(f->Value.c_str());
        const int32_t i =
            std::clamp(cur + (VKey == vkDown ? 1 : -1), 0, static_cast<int32_t>(f->Choices.size()) - 1);
        const std::string v = std::to_string(i);
        if (v != f->Value && SetFieldValue(f->Id, v))
            Fire(TRSUserInteractionEvent::rsiPdfFieldChanged);
        return true;
    }
    return false;
}

bool TRSPdfViewerInteraction::ProcessWMChar(uint32_t CharCode, uint32_t KeyData) {
    (void)KeyData;
    if (!CheckViewer(false, true) || !CurrentPageValid() || !FormEditingActive())
        return false;
    const TPdfFormField* f = FocusedField();
    if (!f || f->FieldType != TPdfFormFieldType::fftTextField)
        return false;
    std::string v = f->Value;
    if (CharCode == 8)
        DropLastUtf8(v);
    else if (CharCode >= 32)
        AppendUtf8(v, CharCode);
    else
        return false;
    if (!SetFieldValue(f->Id, v))
        return false;
    Fire(TRSUserInteractionEvent::rsiPdfAction);
    if (CharCode > 32)
        Fire(TRSUserInteractionEvent::rsiPdfFieldChanged);
    return true;
}

std::string TRSPdfViewerInteraction::FocusedFieldText() {
    const TPdfFormField* f = FocusedField();
    return f && f->FieldType == TPdfFormFieldType::fftTextField ? f->Value : std::string{};
}

bool TRSPdfViewerInteraction::ReplaceFocusedFieldText(const std::string& Text) {
    const TPdfFormField* f = FocusedField();
    return f && f->FieldType == TPdfFormFieldType::fftTextField && !f->ReadOnly && SetFieldValue(f->Id, Text);
}

bool TRSPdfViewerInteraction::FormCanUndo() {
    return FocusedField() && !fFieldUndo.empty();
}

bool TRSPdfViewerInteraction::FormCanRedo() {
    return FocusedField() && !fFieldRedo.empty();
}

bool TRSPdfViewerInteraction::StepFieldHistory(bool Undo) {
    const TPdfFormField* f = FocusedField();
    std::vector<std::string>& from = Undo ? fFieldUndo : fFieldRedo;
    std::vector<std::string>& to = Undo ? fFieldRedo : fFieldUndo;
    if (!f || from.empty())
        return false;
    const std::string current = f->Value;
    if (!SetFieldValue(f->Id, from.back(), false))
        return false;
    from.pop_back();
    to.push_back(current);
    Fire(TRSUserInteractionEvent::rsiPdfAction);
    Fire(TRSUserInteractionEvent::rsiPdfFieldChanged);
    return true;
}

bool TRSPdfViewerInteraction::FormUndo() {
    return StepFieldHistory(true);
}

bool TRSPdfViewerInteraction::FormRedo() {
    return StepFieldHistory(false);
}

} // namespace rs
