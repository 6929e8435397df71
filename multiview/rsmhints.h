#pragma once
// The thumbnail view's hints (TRSMHints), a part of it: the hint a mouse move shows, from the
// control's own hint, the image under the pointer (its thumbnail hint, while that is shown
// and the view shows a grid; not while dragging), the check box or thumbnail button under
// it, and the application's last word (OnGetHint and the GetThumbnailHint hook); the hint
// is replaced only when its text changes. Showing thumbnail hints keeps them up as long as
// the program's hint setting says.
//
// It asks its holder (IRSMHintsHost: the thumbnail view) for what lies under the pointer,
// the texts, and to show a hint.
#include <cstdint>
#include <string>

#include "rsmviewevents.h"

namespace rs {

class IRSMHintsHost {
  public:
    virtual ~IRSMHintsHost() = default;
    // The application asks for every hint (OnGetHint is set); asking it.
    virtual bool HintAsked() = 0;
    virtual void AskHint(TRSHintSource Source, int32_t idx, int32_t Button, std::string& Text) = 0;
    // The descendant's hook (GetThumbnailHint), called while thumbnail hints are shown.
    virtual void HintHook(TRSHintSource Source, int32_t idx, int32_t Button, std::string& Text) = 0;
    // The control's own hint (the one shown now).
    virtual std::string ControlHint() = 0;
    // The image at a client point (-1: none); a check box or thumbnail button there (the
    // button's index in Button, -1 for none).
    virtual int32_t HintImageAt(int32_t X, int32_t Y) = 0;
    virtual bool CheckboxAt(int32_t X, int32_t Y) = 0;
    virtual bool ButtonAt(int32_t X, int32_t Y, int32_t& Button) = 0;
    // The view shows one image instead of the grid.
    virtual bool SingleShown() = 0;
    // An entry's thumbnail hint (its file's details).
    virtual void EntryHint(int32_t idx, std::string& Text) = 0;
    // Shows Text as the control's hint (Cancel: the hint shown now goes first).
    virtual void SetHintText(const std::string& Text, bool Cancel) = 0;
    // How long a hint stays, in milliseconds (-1: the system's time); the program's setting.
    virtual void SetHintTimeout(int32_t Milliseconds) = 0;
    virtual int32_t ThumbnailHintTimeout() = 0;
};

class TRSMHints {
  public:
    explicit TRSMHints(IRSMHintsHost& Host) : fHost(Host) {}
    TRSMHints(const TRSMHints&) = delete;
    TRSMHints& operator=(const TRSMHints&) = delete;

    // Thumbnail hints are shown (the view's ShowThumbnailHint).
    bool Shown() const { return fShown; }
    void SetShown(bool Value);
    // A mouse move at a client point (Dragging: while the button drags).
    void Update(int32_t X, int32_t Y, bool Dragging);

  private:
    IRSMHintsHost& fHost;
    bool fShown = false;
};

} // namespace rs
