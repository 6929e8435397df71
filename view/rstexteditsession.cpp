// The text-edit session: one edit box's life between open and close.
#include "rstexteditsession.h"

#include "controls.h"
#include "graphics.h"
#include "richedit.h"

namespace rs {

std::unique_ptr<TRichEditBox> IRSTextEditHost::TextEditMakeRichBox() {
    return std::make_unique<TRichEditBox>(nullptr);
}

TRSTextEditSession::TRSTextEditSession(IRSTextEditHost& Host) : fHost(Host) {}

TRSTextEditSession::~TRSTextEditSession() = default;

// The box outlives its session, hidden, so fActive decides whether callers may see it.
TEdit* TRSTextEditSession::Box() const {
    return fActive ? fBox.get() : nullptr;
}

TRichEditBox* TRSTextEditSession::RichBox() const {
    return fActive ? fRichBox.get() : nullptr;
}

// Ignores fActive, since Place needs the box before the session counts as running. Open and
// OpenRich each free the other kind, so at most one box exists; before the first session the
// result is nullptr.
TWinControl* TRSTextEditSession::Shown() const {
    if (fBox)
        return fBox.get();
    return fRichBox.get();
}

std::string TRSTextEditSession::Text() const {
    if (!fActive)
        return std::string();
    return fBox ? fBox->Text() : fRichBox->Text();
}

void TRSTextEditSession::Open(const TFont& Font, const TRect& Bounds, const std::string& Text,
                              int32_t SelStart, int32_t SelLength) {
    // Cleared first, so that nothing done to the old box below is reported as typing. The replaced
    // session gets neither a commit nor a closed call.
    fActive = false;
    // One box at a time: the rich one goes.
    fRichBox.reset();
    if (!fBox) {
        fBox = std::make_unique<TEdit>(nullptr);
        fBox->SetVisible(false);
    }
    TEdit& box = *fBox;
    // The handlers of a running session stay off while the box is filled.
    box.OnChange = nullptr;
    box.OnKeyDown = nullptr;
    box.SetFrame(Frame);
    box.SetParent(fHost.TextEditParent());
    box.SetFont(Font);
    // Works through Shown, so the box must exist by now.
    Place(Bounds);
    box.SetText(Text);
    // A negative length wins over any start. SelStart 2 with SelLength 3 selects the characters at
    // 2, 3 and 4; a negative SelStart with a length of 0 or more leaves the selection alone.
    if (SelLength < 0) {
        box.SelectAll();
    } else if (SelStart >= 0) {
        box.SetSelStart(SelStart);
        box.SetSelLength(SelLength);
    }
    box.OnKeyDown = [this](TObject*, TVirtualKey& Key, const TShiftState& Shift) {
        KeyDown(*fBox, Key, Shift);
    };
    box.OnChange = [this](TObject*) {
        if (fActive)
            fHost.TextEditChanged();
    };
    Show(box);
    fHost.TextEditOpened(box);
}

void TRSTextEditSession::OpenRich(const TRect& Bounds, const std::function<void(TRichEditBox& Box)>& Fill) {
    fActive = false;
    // One box at a time: the one-line box goes.
    fBox.reset();
    if (!fRichBox) {
        fRichBox = fHost.TextEditMakeRichBox();
        fRichBox->SetVisible(false);
    }
    TRichEditBox& box = *fRichBox;
    box.OnChange = nullptr;
    box.OnKeyDown = nullptr;
    box.SetParent(fHost.TextEditParent());
    Place(Bounds);
    if (Fill)
        Fill(box);
    // Connected only after Fill, so loading the content reaches neither the key nor the change
    // handler.
    box.OnKeyDown = [this](TObject*, TVirtualKey& Key, const TShiftState& Shift) {
        KeyDown(*fRichBox, Key, Shift);
    };
    box.OnChange = [this](TObject*) {
        if (fActive)
            fHost.TextEditChanged();
    };
    Show(box);
    fHost.TextEditRichOpened(box);
}

// Comes last in both ways of opening: from here on change events reach the host and Close takes
// effect.
void TRSTextEditSession::Show(TWinControl& Box) {
    fActive = true;
    Box.SetVisible(true);
    Box.SetFocus();
}

void TRSTextEditSession::Place(const TRect& Bounds) {
    if (TWinControl* box = Shown())
        box->SetBounds(Bounds.Left, Bounds.Top, Bounds.Right - Bounds.Left, Bounds.Bottom - Bounds.Top);
}

bool TRSTextEditSession::Close(bool Commit) {
    if (!fActive)
        return false;
    // Runs while fActive is still true, because Text returns an empty string otherwise. A refusal
    // leaves the box, its handlers and the session as they were.
    if (Commit && !fHost.TextEditCommit(Text()))
        return false;
    // Cleared before the box is hidden, so a nested Close, for instance from an event raised by
    // hiding, returns false and the host hears of the end once.
    fActive = false;
    if (fBox) {
        // OnKeyDown stays set, as Close may be running inside that very handler; the next opening
        // replaces it.
        fBox->OnChange = nullptr;
        fBox->SetVisible(false);
        fHost.TextEditClosed(*fBox, Commit);
    } else {
        fRichBox->OnChange = nullptr;
        fRichBox->SetVisible(false);
        fHost.TextEditRichClosed(*fRichBox, Commit);
    }
    return true;
}

// Also works with no session or no box. The box stays owned and is used again by the next session
// of its kind.
void TRSTextEditSession::Drop() {
    fActive = false;
    if (TWinControl* box = Shown()) {
        if (fBox)
            fBox->OnChange = nullptr;
        else
            fRichBox->OnChange = nullptr;
        box->SetVisible(false);
    }
}

void TRSTextEditSession::KeyDown(TWinControl& Box, TVirtualKey& Key, const TShiftState& Shift) {
    fHost.TextEditKeyDown(Box, Key, Shift);
    if (Key == 0)
        return;
    const TRSTextEditKey action = fHost.TextEditKey(Key, Shift);
    if (action == TRSTextEditKey::None)
        return;
    // Cleared before Close, so the key is used up even when the host refuses the text and the box
    // stays open.
    Key = 0;
    Close(action == TRSTextEditKey::Commit);
}

} // namespace rs
