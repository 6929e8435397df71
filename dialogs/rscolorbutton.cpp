/*
 * Shows one colour as a swatch in a paint box and turns mouse presses and key releases into colour
 * changes. The constructor hooks the control's handlers to Paint, MouseDown and KeyUp; the last
 * two go through Activate, which either switches to or from clNone or opens a picker.
 * fSelectedColor is what is painted, while fPriorColor holds the colour to return to from clNone.
 * Changes are reported through OnChange and repaints requested through OnInvalidate, and either
 * may be left unset.
 */
#include "rscolorbutton.h"

#include "graphics.h"
#include "rsdrawhelpers.h"
#include "rssettings.h"
#include "rstheme.h"

namespace rs {

// The handlers capture this, so the button must stay at its address for as long as its control can
// call them.
TRSColorButton::TRSColorButton(TComponent* AOwner) : TComponent(AOwner) {
    fControl.Kind = TFormControlKind::fckPaintBox;
    fControl.Bounds = TRect{0, 0, 50, 25};
    fControl.OnPaint = [this](TCanvas& Canvas, int32_t W, int32_t H) { Paint(Canvas, W, H); };
    fControl.OnMouseDown = [this](TMouseButton Button, const TShiftState& Shift, int32_t X, int32_t Y) {
        MouseDown(Button, Shift, X, Y);
    };
    fControl.OnKeyUp = [this](TVirtualKey Key, const TShiftState& Shift) { KeyUp(Key, Shift); };
}

TRSColorButton::~TRSColorButton() = default;

void TRSColorButton::Invalidate() {
    if (OnInvalidate)
        OnInvalidate();
}

void TRSColorButton::Changed() {
    if (OnChange)
        OnChange(this);
}

void TRSColorButton::SetSelectedColor(TColor Value) {
    if (Value == fSelectedColor)
        return;
    fSelectedColor = Value;
    if (Value != clNone)
        fPriorColor = Value;
    Invalidate();
    Changed();
}

void TRSColorButton::SetFrameColor(TColor Value) {
    fFrameColor = Value;
    Invalidate();
}

// Leaving clNone goes through SetSelectedColor, so it repaints and raises OnChange; otherwise only
// the flag changes.
void TRSColorButton::SetEnableTransparency(bool Value) {
    fEnableTransparency = Value;
    if (!Value && fSelectedColor == clNone)
        SetSelectedColor(fPriorColor);
}

void TRSColorButton::SetEnabled(bool Value) {
    fControl.Enabled = Value;
    Invalidate();
}

void TRSColorButton::Paint(TCanvas& Canvas, int32_t W, int32_t H) {
    const TStyleElements elements = StyleElements();
    TColor face;
    if (Enabled())
        face = fSelectedColor == clNone && fEnableTransparency ? clWhite : fSelectedColor;
    else
        face = GetThemedColor(this, 0, clBtnFace, elements.Contains(TStyleElement::seClient), false);
    Canvas.Pen().SetStyle(TPenStyle::psClear);
    Canvas.Brush().SetStyle(TBrushStyle::bsSolid);
    Canvas.Brush().SetColor(face);
    Canvas.FillRect(TRect{0, 0, W, H});
    if (fEnableTransparency && fSelectedColor == clNone) {
        // A white and grey 2 x 2 chequer stands for "no colour".
        Canvas.Brush().SetColor(ToColor(0x808080));
        // At 50 x 25 the two calls get (0, 0, 26, 13) and (25, 12, 50, 25); the other two quarters
        // keep the face colour filled above.
        Canvas.Rectangle(0, 0, W / 2 + 1, H / 2 + 1);
        Canvas.Rectangle(W / 2, H / 2, W, H);
    }
    if (fFrameColor == clNone)
        return;
    TColor frame;
    // cl3DDkShadow, the initial frame colour, is looked up in the theme; another colour is used as
    // it stands.
    if (Enabled())
        frame = fFrameColor == cl3DDkShadow
                    ? GetThemedColor(this, 0, cl3DDkShadow, elements.Contains(TStyleElement::seBorder), false)
                    : fFrameColor;
    else
        frame = GetThemedColor(this, 0, clBtnShadow, elements.Contains(TStyleElement::seBorder), false);
    Canvas.Brush().SetColor(frame);
    Canvas.FrameRect(TRect{0, 0, W, H});
}

void TRSColorButton::Activate(const TShiftState& Shift) {
    if (fEnableTransparency && Shift.Contains(TShiftStateItem::ssShift)) {
        SetSelectedColor(fSelectedColor == clNone ? fPriorColor : clNone);
        return;
    }
    PromptForColor(false);
}

void TRSColorButton::MouseDown(TMouseButton, const TShiftState& Shift, int32_t, int32_t) {
    Activate(Shift);
}

void TRSColorButton::KeyUp(TVirtualKey, const TShiftState& Shift) {
    Activate(Shift);
}

bool TRSColorButton::PromptForColor(bool Centered) {
    TRGB* palette = nullptr;
    int32_t count = 0;
    if (OnGetPalette)
        OnGetPalette(this, palette, count);
    int32_t x = 0;
    int32_t y = 0;
    if (!Centered) {
        const TPoint origin = OnClientOrigin ? OnClientOrigin() : TPoint{0, 0};
        x = origin.X - 2;
        // With the origin at (100, 200) and a height of 25 the picker gets (98, 227).
        y = origin.Y + Height() + 2;
    }
    bool result = false;
    if (palette && count > 0) {
        TColor picked = fSelectedColor;
        result = ExecutePaletteDialog(picked, palette, count, x, y);
        if (result) {
            // Written directly, because SetSelectedColor returns early on an equal colour and a
            // confirmed pick must still raise OnChange, once, below.
            fSelectedColor = picked;
            fPriorColor = picked;
        }
    } else {
        // The button's custom colours replace the process-wide ones while the dialog runs;
        // what the dialog leaves there comes back, also after Cancel.
        GetGlobalSettings()->SetColorDialogCustomColors(fCustomColors.Text());
        // The dialog starts from a real colour, so clNone is replaced by the prior one.
        TColor picked = fSelectedColor == clNone ? fPriorColor : fSelectedColor;
        result = ExecuteColorDialog(picked, x, y);
        if (result) {
            fSelectedColor = picked;
            fPriorColor = picked;
        }
        fCustomColors.SetText(GetGlobalSettings()->ColorDialogCustomColors());
    }
    if (result)
        Changed();
    Invalidate();
    return result;
}

} // namespace rs
