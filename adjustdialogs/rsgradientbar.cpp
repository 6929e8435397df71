/*
 * Draws a two-colour gradient strip and lets the mouse pick a position on it as an index from 0 to
 * 255. The colours are worked out once into a 256-entry table, which is rebuilt when either end
 * colour changes; painting only looks entries up. Painting and picking both scale between pixels
 * and indices by the strip's length minus one, along the axis the direction selects. A pick stores
 * the index, requests a repaint and then notifies OnChange.
 */
#include "rsgradientbar.h"

#include "graphics.h"
#include "rsmath.h"

namespace rs {

TRSGradientBar::TRSGradientBar(TComponent* AOwner) : TRSPaintedBox(AOwner, 40, 300) {
    BuildGradient();
}

TRSGradientBar::~TRSGradientBar() = default;

// Entry 0 is the end colour and the steps run towards the begin colour at entry 255. With begin
// red 255 and end red 0 the step is 1.0, so entry i has red i.
void TRSGradientBar::BuildGradient() {
    const TRGB b = ColorToTRGB(fBeginColor);
    const TRGB e = ColorToTRGB(fEndColor);
    const double dr = (static_cast<double>(b.r) - e.r) / 255.0;
    const double dg = (static_cast<double>(b.g) - e.g) / 255.0;
    const double db = (static_cast<double>(b.b) - e.b) / 255.0;
    for (int32_t i = 0; i < 256; ++i) {
        // The product of the double step and the index is formed exactly (extended
        // precision holds all 61 bits) before it is cut: 255 x (-1/255) stays just above -1
        // and gives 0, so a one-level gradient keeps its end colour throughout.
        const auto ch = [i](double d, uint8_t base) {
            return ClampByte(static_cast<int32_t>(static_cast<long double>(i) * d) + base);
        };
        fGradient[static_cast<size_t>(i)] = MakeColor(ch(dr, e.r), ch(dg, e.g), ch(db, e.b));
    }
}

// Does not call OnChange, so a handler may set the index without triggering itself again.
void TRSGradientBar::SetColorIndex(int32_t Value) {
    fColorIndex = ClampInteger(Value, 0, 255);
    Invalidate();
}

void TRSGradientBar::SetBeginColor(TColor Value) {
    fBeginColor = Value;
    BuildGradient();
    Invalidate();
}

void TRSGradientBar::SetEndColor(TColor Value) {
    fEndColor = Value;
    BuildGradient();
    Invalidate();
}

void TRSGradientBar::SetDirection(TRSGradientDir Value) {
    fDirection = Value;
    Invalidate();
}

void TRSGradientBar::Paint(TCanvas& Canvas, int32_t W, int32_t H) {
    Canvas.Pen().SetStyle(TPenStyle::psSolid);
    Canvas.Pen().SetMode(TPenMode::pmCopy);
    Canvas.Pen().SetWidth(1);
    const bool vertical = fDirection == TRSGradientDir::gdVertical;
    const int32_t extent = vertical ? H : W;
    // Below two pixels the divisor extent - 1 would be zero or negative; the grip is skipped too.
    if (extent < 2)
        return;
    const double f = 255.0 / (extent - 1);
    for (int32_t p = 0; p < extent; ++p) {
        // For 300 pixels f is about 0.853, so pixel 150 gives 127.9 and takes entry 127.
        Canvas.Pen().SetColor(fGradient[static_cast<size_t>(Trunc(p * f))]);
        if (vertical) {
            Canvas.MoveTo(0, p);
            Canvas.LineTo(W, p);
        } else {
            Canvas.MoveTo(p, 0);
            Canvas.LineTo(p, H);
        }
    }
    if (fMouseInteract.Contains(TRSMouseInteractGrItem::migDragGrip))
        DrawGrip(Canvas, W, H);
}

void TRSGradientBar::DrawGrip(TCanvas& Canvas, int32_t W, int32_t H) {
    Canvas.Pen().SetStyle(TPenStyle::psSolid);
    // Inverts the pixels underneath, so the strip must be painted first; a second pass over the
    // same pixels would undo the outline.
    Canvas.Pen().SetMode(TPenMode::pmNot);
    Canvas.Brush().SetStyle(TBrushStyle::bsClear);
    if (fDirection == TRSGradientDir::gdVertical) {
        // Index 127 on a height of 300 gives 148.9, so the grip is centred on row 148.
        const auto p = static_cast<int32_t>(Trunc(fColorIndex * ((H - 1) / 255.0)));
        Canvas.Rectangle(0, p - 3, W, p + 3);
    } else {
        const auto p = static_cast<int32_t>(Trunc(fColorIndex * ((W - 1) / 255.0)));
        Canvas.Rectangle(p - 3, 0, p + 3, H);
    }
    Canvas.Pen().SetMode(TPenMode::pmCopy);
}

void TRSGradientBar::Pick(int32_t X, int32_t Y) {
    const int32_t W = Width();
    const int32_t H = Height();
    // A drag can leave the control; clamping keeps the index within 0..255, and the inner max
    // keeps the range valid at zero size.
    X = ClampInteger(X, 0, std::max(W - 1, 0));
    Y = ClampInteger(Y, 0, std::max(H - 1, 0));
    const bool vertical = fDirection == TRSGradientDir::gdVertical;
    const int32_t extent = vertical ? H : W;
    const int32_t at = vertical ? Y : X;
    // The grip moves on the next paint (the strip is painted whole with the grip on top).
    fColorIndex =
        extent > 1 ? static_cast<int32_t>(Trunc(static_cast<double>(at) / (extent - 1) * 255.0)) : 0;
    Invalidate();
    // Runs after the index is stored, so the handler reads the new value; it fires on each pick,
    // even if the index is unchanged.
    if (OnChange)
        OnChange(this);
}

void TRSGradientBar::MouseDown(TMouseButton Button, const TShiftState& Shift, int32_t X, int32_t Y) {
    TRSPaintedBox::MouseDown(Button, Shift, X, Y);
    if (Button == TMouseButton::mbLeft && fMouseInteract.Contains(TRSMouseInteractGrItem::migDragGrip))
        Pick(X, Y);
}

void TRSGradientBar::MouseMove(const TShiftState& Shift, int32_t X, int32_t Y) {
    TRSPaintedBox::MouseMove(Shift, X, Y);
    // Without capture the pointer is merely passing over, and the index must stay put.
    if (MouseCaptured() && fMouseInteract.Contains(TRSMouseInteractGrItem::migDragGrip))
        Pick(X, Y);
}

} // namespace rs
