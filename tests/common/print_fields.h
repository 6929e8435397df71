#pragma once
// One table runner for the print dialogs' fields: for each case the record is set (by name,
// through its text forms), a dialog opened over it, the control checked, storing what it shows
// checked to leave the stored record byte for byte as it was, the control changed as a user
// would, stored again, and the field checked. The dialog is reached through a small access
// (open, a control's value as text, set a control from text, store), so one runner serves the
// single-image dialog, the multi-image dialog and the contact-sheet dialog alike.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "classes.h"
#include "formhost.h"
#include "rsfieldrecord.h"
#include "rsprintparams.h"

namespace rs::test {

// A control's value as text: edits their text, lists their entry's index, spin edits and track
// bars their position, check boxes "1" or "0".
inline std::string ShownValue(const TFormControl& C) {
    switch (C.Kind) {
    case TFormControlKind::fckComboBox:
    case TFormControlKind::fckListBox:
        return std::to_string(C.ItemIndex);
    case TFormControlKind::fckSpinEdit:
    case TFormControlKind::fckTrackBar:
        return std::to_string(C.Position);
    case TFormControlKind::fckCheckBox:
        return C.Checked ? "1" : "0";
    default:
        return C.Text;
    }
}

inline void SetShownValue(TFormControl& C, const std::string& V) {
    switch (C.Kind) {
    case TFormControlKind::fckComboBox:
    case TFormControlKind::fckListBox:
        C.ItemIndex = std::stoi(V);
        break;
    case TFormControlKind::fckSpinEdit:
    case TFormControlKind::fckTrackBar:
        C.Position = std::stoi(V);
        C.Text = V;
        break;
    case TFormControlKind::fckCheckBox:
        C.Checked = V == "1";
        break;
    default:
        C.Text = V;
        break;
    }
}

inline std::vector<uint8_t> StoredBytes(const TIOPrintPreviewParams& P) {
    TMemoryStream m;
    P.SaveToStream(m);
    const auto* b = static_cast<const uint8_t*>(m.Memory());
    return {b, b + m.Size()};
}

struct TPrintFieldCase {
    std::vector<std::pair<const char*, const char*>> Setup; // fields set before the dialog opens
    const char* Control;                                    // the control of the field
    const char* Shown;                                      // what it shows
    const char* Typed;                                      // what the user changes it to
    const char* Field;                                      // the field checked after storing
    const char* Stored;                                     // its text (GetProperty)
    bool Unchanged = true; // storing what was shown leaves the stored record as it was
};

// How the runner reaches one dialog.
struct TPrintDialogAccess {
    std::function<void()> Open; // a new dialog over the record, activated
    std::function<std::string(const char* Control)> Shown;
    std::function<void(const char* Control, const std::string& Value)> Set;
    std::function<void()> Store; // the dialog's store of its settings
};

inline void CheckPrintFields(TIOPrintPreviewParams& P, std::span<const TPrintFieldCase> Cases,
                             const TPrintDialogAccess& D) {
    const TIOPrintPreviewParams defaults;
    const TRSFieldCopy<TIOPrintPreviewParams> every;
    for (const TPrintFieldCase& c : Cases) {
        SCOPED_TRACE(std::string(c.Control) + " = " + c.Typed);
        every.Assign(P, defaults);
        for (const auto& [field, value] : c.Setup)
            P.SetProperty(field, value);
        const std::vector<uint8_t> before = StoredBytes(P);
        D.Open();
        EXPECT_EQ(D.Shown(c.Control), c.Shown);
        D.Store();
        if (c.Unchanged) {
            EXPECT_EQ(StoredBytes(P), before) << "storing what the dialog showed changed the record";
        }
        D.Set(c.Control, c.Typed);
        D.Store();
        EXPECT_EQ(P.GetProperty(c.Field), c.Stored);
    }
}

} // namespace rs::test
