#pragma once
// Hover toolbars: a small window without frame that floats over an image view or a rich edit
// and carries one toolbar. It stays on top, never takes the activation or the keyboard focus
// from its control (a click on a button leaves both where they were), sizes itself to its
// toolbar and, while shown, places itself on a timer beside the control, its selection or its
// selected layer (RSPlaceViewHoverToolbar, RSPlaceRichEditHoverToolbar) according to the
// settings' toolbar parameters.
//
// Owners (the view with its automatic toolbar, the rich edit with AutoToolbar) create the
// window with StartLocked 1, attach themselves, set the mode, unlock, show it and keep the
// focus. They sit below this library and reach the windows through the makers that
// InstallHoverToolbars installs.
#include <cstdint>
#include <memory>

#include "forms.h"
#include "rsviewhovertoolbar.h"
#include "rsxhovertoolbar_place.h"
#include "rsxtoolbars.h"
#include "timers.h"

namespace rs {

class TRastrumViewHoverToolbar : public TCustomForm, public IRSViewHoverToolbar {
  public:
    // StartLocked 1: the toolbar builds nothing until LockUpdate is set false.
    TRastrumViewHoverToolbar(TComponent* AOwner, int32_t StartLocked);
    ~TRastrumViewHoverToolbar() override;

    TWinControl* AttachedRastrumView() const { return fToolbar->AttachedRastrumView(); }
    void SetAttachedRastrumView(TWinControl* V) { fToolbar->SetAttachedRastrumView(V); }
    TRSViewMode ButtonMode() const override { return fToolbar->ButtonMode(); }
    void SetButtonMode(TRSViewMode V) override { fToolbar->SetButtonMode(V); }
    TCustomForm& HoverForm() override { return *this; }
    // The first selected layer's state differs from the last rebuild's while the buttons hold
    // a group that depends on the layer kind.
    bool LayerStateChanged() override;
    bool LockUpdate() const { return fToolbar->LockUpdate(); }
    void SetLockUpdate(bool V);
    int32_t CurrentStateID() const { return fToolbar->CurrentStateID(); }
    TRastrumViewButtons CurrentRastrumViewButtons() const { return fToolbar->CurrentRastrumViewButtons(); }
    TRastrumViewToolbar& Toolbar() const { return *fToolbar; }

    // Showing starts the placement timer and places the window at once.
    void SetVisible(bool V) override;
    // The placement the timer runs.
    void UpdatePosition();
    // The window's border around the toolbar.
    static constexpr int32_t kBorder = 1;

  private:
    std::unique_ptr<TRastrumViewToolbar> fToolbar;
    TTimer fTimer;
};

class TRSRichEditHoverToolbar : public TCustomForm {
  public:
    TRSRichEditHoverToolbar(TComponent* AOwner, int32_t StartLocked);
    ~TRSRichEditHoverToolbar() override;

    TWinControl* AttachedRichEdit() const { return fToolbar->AttachedRichEdit(); }
    void SetAttachedRichEdit(TWinControl* V) { fToolbar->SetAttachedRichEdit(V); }
    bool LockUpdate() const { return fToolbar->LockUpdate(); }
    void SetLockUpdate(bool V);
    TRSRichEditToolbar& Toolbar() const { return *fToolbar; }

    void SetVisible(bool V) override;
    void UpdatePosition();
    static constexpr int32_t kBorder = 1;

  private:
    std::unique_ptr<TRSRichEditToolbar> fToolbar;
    TTimer fTimer;
};

// Installs the makers through which image views (AutoToolbars) and rich edits (AutoToolbar)
// get their hover toolbars; UninstallHoverToolbars takes them away (views and editors then
// show none).
void InstallHoverToolbars();
void UninstallHoverToolbars();

} // namespace rs
