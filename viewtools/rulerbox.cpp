/*
 * Hosts a ruler engine in a window: the constructor wires the engine's callbacks to the control,
 * and size changes, mouse events and painting are then passed on to it. Painting composes a
 * client-sized bitmap and copies it to the screen. Dragging combines mouse capture, the engine's
 * held grip and one window timer, which move, release and tick handlers start or stop.
 */
#include "rulerbox.h"

#include <cmath>

#include "rsmath.h"

namespace rs {

TRulerBox::TRulerBox(TComponent* AOwner) : TCustomViewControl(AOwner), fFont(std::make_unique<TFont>()) {
    SetBorderSingle(false);
    ShowScrollBar(TScrollBarKind::sbHorizontal, false);
    ShowScrollBar(TScrollBarKind::sbVertical, false);
    // Reaches Resized before the engine exists, hence the null test there and the explicit
    // UpdateSize at the end of this constructor.
    SetBounds(Left(), Top(), 300, 40);
    fRuler = std::make_unique<TRSRuler>(this);
    fRuler->SetParentFont(false);
    fRuler->Font().Assign(*fFont);
    fFont->OnChange = [this](TObject*) { fRuler->Font().Assign(*fFont); };
    fRuler->OnInvalidate = [this] { InvalidateClient(); };
    fRuler->OnCursorPos = [this] { return CursorClientPos(); };
    fRuler->UpdateSize(ClientAreaWidth() - fRuler->OffsetX(), ClientAreaHeight() - fRuler->OffsetY());
}

TRulerBox::~TRulerBox() {
    KillWindowTimer(kAutoScrollTimer);
    // Members are destroyed in reverse order, so fFont would go first; the reset ends the engine
    // while the font and window still exist.
    fRuler.reset();
}

// Lets tiny differences count as the default: 1.0004 gives 1000, 1.0006 gives 1001.
int64_t TRulerBox::RoundToThousandths(double V) {
    return static_cast<int64_t>(std::nearbyint(V * 1000));
}

void TRulerBox::PaintTo(TBitmap& Dest) {
    const int32_t w = ClientAreaWidth(), h = ClientAreaHeight();
    Dest.SetPixelFormat(TPixelFormat::pf24bit);
    Dest.SetSize(std::max(0, w), std::max(0, h));
    // An empty client area leaves Dest at zero width or height, with nothing drawn.
    if (w <= 0 || h <= 0)
        return;
    TCanvas& c = *Dest.Canvas();
    c.Brush().SetStyle(TBrushStyle::bsSolid);
    c.Brush().SetColor(fRuler->Background());
    c.FillRect(TRect{0, 0, fRuler->OffsetX(), h});
    c.FillRect(TRect{0, 0, w, fRuler->OffsetY()});
    fRuler->DrawToCanvas(c, 0, 0);
}

void TRulerBox::PaintWindow(const TRect& Rect) {
    TBitmap b(0, 0, TPixelFormat::pf24bit);
    PaintTo(b);
    CopyToScreen(b, Rect);
}

void TRulerBox::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
    TCustomViewControl::SetBounds(ALeft, ATop, AWidth, AHeight);
    Resized();
}

// The engine gets the client area less its offsets: width 300 with OffsetX 20 gives 280.
void TRulerBox::Resized() {
    if (fRuler)
        fRuler->UpdateSize(ClientAreaWidth() - fRuler->OffsetX(), ClientAreaHeight() - fRuler->OffsetY());
}

void TRulerBox::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    TCustomViewControl::MouseDown(Button, Shift, X, Y);
    fRuler->HandleMouseDown(Button, Shift, X, Y);
}

void TRulerBox::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
    TCustomViewControl::MouseMove(Shift, X, Y);
    if (!MouseCapture())
        return;
    fRuler->HandleMouseMove(Shift, X, Y);
    // Beyond an end with a grip held: the steps repeat on the timer until the pointer comes
    // back or the button is released.
    if (fRuler->ClickedGrip() >= 0 && fRuler->AutoScrollDirection(X, Y) != 0) {
        // Further moves beyond the end leave a running timer alone.
        if (!AutoScrolling())
            SetWindowTimer(kAutoScrollTimer, kAutoScrollInterval);
    } else {
        KillWindowTimer(kAutoScrollTimer);
    }
}

void TRulerBox::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    KillWindowTimer(kAutoScrollTimer);
    TCustomViewControl::MouseUp(Button, Shift, X, Y);
    fRuler->HandleMouseUp(Button, Shift, X, Y);
}

void TRulerBox::TimerMessage(int32_t Id) {
    if (Id != kAutoScrollTimer)
        return;
    const TPoint p = CursorClientPos();
    const int32_t dir = fRuler->AutoScrollDirection(p.X, p.Y);
    // Capture, grip or pointer position may have changed since the last tick, so each is tested
    // before stepping.
    if (!MouseCapture() || fRuler->ClickedGrip() < 0 || dir == 0) {
        KillWindowTimer(kAutoScrollTimer);
        return;
    }
    const int32_t c = fRuler->BoxAutoScrollStep(dir > 0);
    const bool horz = fRuler->RulerDir() == TRulerDir::rdHorizontal;
    // The coordinate returned by the step replaces the pointer's along the ruler's axis; scrolling
    // goes on only while it still gives the same direction.
    if (fRuler->AutoScrollDirection(horz ? c : p.X, horz ? p.Y : c) != dir)
        KillWindowTimer(kAutoScrollTimer);
}

} // namespace rs
