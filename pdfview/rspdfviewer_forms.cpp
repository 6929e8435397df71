// The PDF viewer's form fields: a reduced controller over the engine's fields and values.
// The engine offers each page's fields with their boxes and values and sets values; it has
// no interactive form machine (focus, caret, keystroke routing, per-field undo, scripts, XFA,
// highlight colours). So here a click on a check box or radio button sets it, a click on a
// text field or a choice list gives it the focus, typed characters go to the end of the
// focused text field (Backspace takes the last one off), Up and Down step a focused choice
// list through its entries, and a click elsewhere takes the focus away. Whatever the field
// takes raises rsiPdfAction; a character above the space also rsiPdfFieldChanged.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "menus.h"
#include "rastrumview.h"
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
