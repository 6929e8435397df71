// The thumbnail view's hints.
#include "rsmhints.h"

namespace rs {

void TRSMHints::SetShown(bool Value) {
    if (Value == fShown)
        return;
    fShown = Value;
    // The hint stays as long as the program's hint setting says (the window system's own
    // time is short for a hint of seven lines).
    fHost.SetHintTimeout(Value ? fHost.ThumbnailHintTimeout() : -1);
    if (!Value)
        fHost.SetHintText("", false);
}

void TRSMHints::Update(int32_t X, int32_t Y, bool Dragging) {
    const bool asked = fHost.HintAsked();
    const std::string shown = fHost.ControlHint();
    std::string text = asked && fShown ? std::string() : shown;
    TRSHintSource source = TRSHintSource::rshsControl;
    int32_t button = -1;
    const int32_t idx = fHost.HintImageAt(X, Y);
    if (!Dragging && fShown && !fHost.SingleShown()) {
        fHost.EntryHint(idx, text);
        source = TRSHintSource::rshsThumbnail;
    }
    if (asked) {
        if (fHost.CheckboxAt(X, Y))
            source = TRSHintSource::rshsCheckbox;
        else if (fHost.ButtonAt(X, Y, button))
            source = TRSHintSource::rshsButton;
        else
            button = -1;
    }
    if (fShown)
        fHost.HintHook(source, idx, button, text);
    if (asked)
        fHost.AskHint(source, idx, button, text);
    if (text != fHost.ControlHint())
        fHost.SetHintText(text, true);
}

} // namespace rs
