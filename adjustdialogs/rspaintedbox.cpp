/*
 * Forwards a form control record's paint and mouse callbacks to virtual methods that a derived
 * control overrides, while the record holds the bounds and this class tracks the mouse capture.
 */
#include "rspaintedbox.h"

namespace rs {

TRSPaintedBox::TRSPaintedBox(TComponent* AOwner, int32_t W, int32_t H) : TComponent(AOwner) {
    fControl.Kind = TFormControlKind::fckPaintBox;
    fControl.Bounds = TRect{0, 0, W, H};
    // The callbacks hold this, so a copy of the record must not be used after the box is gone.
    fControl.OnPaint = [this](TCanvas& Canvas, int32_t CW, int32_t CH) { Paint(Canvas, CW, CH); };
    fControl.OnMouseDown = [this](TMouseButton Button, const TShiftState& Shift, int32_t X, int32_t Y) {
        MouseDown(Button, Shift, X, Y);
    };
    fControl.OnMouseMove = [this](const TShiftState& Shift, int32_t X, int32_t Y) { MouseMove(Shift, X, Y); };
    fControl.OnMouseUp = [this](TMouseButton Button, const TShiftState& Shift, int32_t X, int32_t Y) {
        MouseUp(Button, Shift, X, Y);
    };
}

TRSPaintedBox::~TRSPaintedBox() = default;

void TRSPaintedBox::SetBounds(const TRect& Bounds) {
    // Must come before the store, as Width() and Height() read the same bounds.
    const bool sized = Bounds.Width() != Width() || Bounds.Height() != Height();
    fControl.Bounds = Bounds;
    if (sized)
        Resized();
    Invalidate();
}

void TRSPaintedBox::Invalidate() {
    if (OnInvalidate)
        OnInvalidate();
}

void TRSPaintedBox::MouseDown(TMouseButton, const TShiftState&, int32_t, int32_t) {
    // An override has to call this for MouseCaptured to turn true.
    fCaptured = true;
}

void TRSPaintedBox::MouseMove(const TShiftState&, int32_t, int32_t) {}

void TRSPaintedBox::MouseUp(TMouseButton, const TShiftState&, int32_t, int32_t) {
    fCaptured = false;
}

} // namespace rs
