// The text-edit session: one edit box's life between open and close.
#include "rstexteditsession.h"

#include "controls.h"
#include "graphics.h"

namespace rs {

TRSTextEditSession::TRSTextEditSession(IRSTextEditHost& Host) : fHost(Host) {}

TRSTextEditSession::~TRSTextEditSession() = default;

TEdit* TRSTextEditSession::Box() const {
    return fActive ? fBox.get() : nullptr;
}

std::string TRSTextEditSession::Text() const {
    return fActive ? fBox->Text() : std::string();
}

void TRSTextEditSession::Open(const TFont& Font, const TRect& Bounds, const std::string& Text,
                              int32_t SelStart, int32_t SelLength) {
    if (!fBox) {
        fBox = std::make_unique<TEdit>(nullptr);
        fBox->SetVisible(false);
    }
    TEdit& box = *fBox;
    // The handlers of a running session stay off while the box is filled.
    box.OnChange = nullptr;
    box.OnKeyDown = nullptr;
    box.SetParent(fHost.TextEditParent());
    box.SetFont(Font);
    Place(Bounds);
    box.SetText(Text);
    if (SelLength < 0) {
        box.SelectAll();
    } else {
        box.SetSelStart(SelStart);
        box.SetSelLength(SelLength);
    }
    box.OnKeyDown = [this](TObject*, TVirtualKey& Key, const TShiftState& Shift) { KeyDown(Key, Shift); };
    box.OnChange = [this](TObject*) {
        if (fActive)
            fHost.TextEditChanged();
    };
    fActive = true;
    box.SetVisible(true);
    box.SetFocus();
    fHost.TextEditOpened(box);
}

void TRSTextEditSession::Place(const TRect& Bounds) {
    if (fBox)
        fBox->SetBounds(Bounds.Left, Bounds.Top, Bounds.Right - Bounds.Left, Bounds.Bottom - Bounds.Top);
}

bool TRSTextEditSession::Close(bool Commit) {
    if (!fActive)
        return false;
    if (Commit && !fHost.TextEditCommit(fBox->Text()))
        return false;
    fActive = false;
    fBox->OnChange = nullptr;
    fBox->SetVisible(false);
    fHost.TextEditClosed(*fBox, Commit);
    return true;
}

void TRSTextEditSession::KeyDown(TVirtualKey& Key, const TShiftState& Shift) {
    const TRSTextEditKey action = fHost.TextEditKey(Key, Shift);
    if (action == TRSTextEditKey::None)
        return;
    Key = 0;
    Close(action == TRSTextEditKey::Commit);
}

} // namespace rs
