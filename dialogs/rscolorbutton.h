#pragma once
// TRSColorButton: a small control that shows one colour as a filled swatch and lets the user
// change it. A press opens the palette picker when the owner supplies a palette
// (OnGetPalette), else the colour dialog; with EnableTransparency a Shift-press switches
// between no colour (clNone) and the last real colour.
//
// The button lives on the dialogs' floor because every window that edits colours uses it:
// the save-parameter pages, the print dialogs and the adjustment dialogs above them.
// It is placed on a form through its Control() (a painted box of the form host, formhost.h).
//
// Main thread only.
#include <cstdint>
#include <functional>

#include "component.h"
#include "formhost.h"
#include "graphics_types.h"
#include "rsdefs.h"
#include "stringlist.h"
#include "theme.h"
#include "uitypes.h"

namespace rs {

class TCanvas;

// Asked for a palette before the picker opens: Palette (owned by the handler's side, kept
// alive while the picker is open) and NumCol, its number of entries.
using TGetPaletteEvent = std::function<void(TObject* Sender, TRGB*& Palette, int32_t& NumCol)>;

class TRSColorButton : public TComponent, public TStyledControl {
  public:
    explicit TRSColorButton(TComponent* AOwner = nullptr);
    ~TRSColorButton() override;

    // The colour shown; writing an equal value does nothing, any other is stored (also as
    // PriorColor unless clNone), repainted and raises OnChange.
    TColor SelectedColor() const { return fSelectedColor; }
    void SetSelectedColor(TColor Value);
    // The last SelectedColor that was not clNone.
    TColor PriorColor() const { return fPriorColor; }
    // The one-pixel frame; clNone draws none.
    TColor FrameColor() const { return fFrameColor; }
    void SetFrameColor(TColor Value);
    // Whether the button may hold clNone; turned off while it does, PriorColor comes back.
    bool EnableTransparency() const { return fEnableTransparency; }
    void SetEnableTransparency(bool Value);
    // The colour dialog's custom colours ("ColorA=BBGGRR" lines).
    TStringList& CustomColors() { return fCustomColors; }
    bool Enabled() const { return fControl.Enabled; }
    void SetEnabled(bool Value);
    int32_t Width() const { return fControl.Bounds.Width(); }
    int32_t Height() const { return fControl.Bounds.Height(); }

    std::function<void(TObject* Sender)> OnChange;
    TGetPaletteEvent OnGetPalette;
    // The button's client origin on the screen (where the picker opens below it); without
    // it (0, 0).
    std::function<TPoint()> OnClientOrigin;
    // Asked to paint the button again (the form host's Sync).
    std::function<void()> OnInvalidate;

    // Opens the picker: at its default place when Centered, else just below the button.
    // True when the user confirmed a colour (then OnChange is raised, also for the same
    // colour).
    bool PromptForColor(bool Centered);

    // The control's handlers: paints the client area, and a mouse press or a key release
    // activates the button with that event's shift state.
    void Paint(TCanvas& Canvas, int32_t W, int32_t H);
    void MouseDown(TMouseButton Button, const TShiftState& Shift, int32_t X, int32_t Y);
    void KeyUp(TVirtualKey Key, const TShiftState& Shift);

    // Its control on a form (name, parent, bounds are the owner's to set; 50 x 25 at first).
    TFormControl& Control() { return fControl; }

  private:
    void Activate(const TShiftState& Shift);
    void Invalidate();
    void Changed();

    TColor fSelectedColor = clWhite;
    TColor fPriorColor = clWhite;
    TColor fFrameColor = cl3DDkShadow;
    bool fEnableTransparency = false;
    TStringList fCustomColors;
    TFormControl fControl;
};

} // namespace rs
