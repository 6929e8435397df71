#pragma once
// The image view attached to the thumbnail view (TRSMAttachedView), a part of the thumbnail
// view: which view it is, its bitmap-change callback, its refresh once the selections pause,
// what it shows, and its previous and next buttons stepping through the thumbnail view's
// shown images. It works on the thumbnail view through the view's public names, so what a
// descendant may override (UpdateAttachedView, AttachedViewChanged) sees every call; it is
// made in the view's units (rsmview_attachedview.cpp).
#include <cstdint>
#include <memory>
#include <string>

#include "rsview.h"

namespace rs {

class TComponent;
class TRastrumView;
class TRSCustomMView;
class TTimer;
enum class TRSVButton : uint8_t; // an image view's overlay buttons (rsxbuttons.h)

// The class name of a program's layer list (a thumbnail view of its attached view's layers),
// which the attached view's refreshes leave alone.
inline constexpr const char* kLayerListClassName = "TRastrumLayerMView";

class TRSMAttachedView {
  public:
    explicit TRSMAttachedView(TRSCustomMView& View);
    ~TRSMAttachedView();
    TRSMAttachedView(const TRSMAttachedView&) = delete;
    TRSMAttachedView& operator=(const TRSMAttachedView&) = delete;

    TRastrumView* View() const { return fView; }
    // How often the attached view was given a picture.
    int32_t Updates() const { return fUpdates; }
    // The next refresh gives the attached view its picture even when the current image is
    // the same (the entries changed).
    void ForgetShown() { fShown.clear(); }
    // Attaches Value (nullptr: none), detaching the one before, and refreshes it.
    void Set(TRastrumView* Value);
    // Drops the callback, the buttons' handlers and the free notification.
    void Detach();
    // The attached view's bitmap-change callback (the view's AttachedViewChanged).
    void Changed(TRSChangeType Change);
    // AComponent is being destroyed: when it is the attached view, nothing of it is touched
    // any more.
    void Removed(TComponent* AComponent);
    // Refreshes after ProcessingDelayInterval milliseconds of no selection (at once with 0).
    void DelayedUpdate();
    // Gives the attached view the current image (the view's UpdateAttachedView).
    void Update();
    // Sets (Hook) or clears the attached view's button handlers.
    void HookButtons(bool Hook);
    void ButtonClick(TRSVButton Button, TShiftState Shift, bool& Handled);
    void ButtonState(TRSVButton Button, bool& Visible);

  private:
    TRSCustomMView& V;
    TRastrumView* fView = nullptr;
    void* fChange = nullptr; // the bitmap-change callback registered with it
    std::string fShown;      // what it shows: file name, "~", index
    std::unique_ptr<TTimer> fTimer;
    int32_t fUpdates = 0;
};

} // namespace rs
