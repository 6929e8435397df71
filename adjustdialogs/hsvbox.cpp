/*
 * Shows a saturation and value square for the current hue with a vertical hue bar beside it, both
 * held in a bitmap, and turns mouse positions into a colour. The markers are drawn by inverting
 * pixels, so drawing them a second time at the same place removes them. A change therefore follows
 * a fixed order: DrawMarkers with the old values, new values, DrawSVSquare if the hue may differ,
 * DrawMarkers again. Hue runs from 0 to 359, saturation and value from 0 to 99. Mouse picks call
 * OnChange; the setters do not.
 */
#include "hsvbox.h"

#include "graphics.h"
#include "rscolorconv.h"
#include "rsdefs.h"
#include "rsmath.h"
#include "rstheme.h"
#include "syscolors.h"

namespace rs {

namespace {

// Writes blue, green, red into a 24-bit row without checking X; the callers' loops keep it inside
// the bitmap.
void PutPixel(uint8_t* Row, int32_t X, TRGB C) {
    uint8_t* p = Row + 3 * static_cast<size_t>(X);
    p[0] = C.b;
    p[1] = C.g;
    p[2] = C.r;
}

} // namespace

THSVBox::THSVBox(TComponent* AOwner)
    : TRSPaintedBox(AOwner, 105, 105), fBitmap(std::make_unique<TBitmap>(105, 105, TPixelFormat::pf24bit)),
      fBackground(clBtnFace) {
    RedrawAll();
}

THSVBox::~THSVBox() = default;

// What the gap and hue bar leave over. It is 0 or negative in a narrow box, so callers test it
// before dividing or drawing.
int32_t THSVBox::SquareWidth() const {
    return fBitmap->Width() - fBarsDistance - fHueBarWidth;
}

void THSVBox::Resized() {
    fBitmap->SetSize(Width(), Height());
    RedrawAll();
}

// Bar and square are painted afresh, which wipes the old markers, so they are drawn once, and
// last.
void THSVBox::RedrawAll() {
    DrawHueBar();
    DrawSVSquare();
    DrawMarkers();
    Invalidate();
}

void THSVBox::DrawSVSquare() {
    const int32_t S = SquareWidth();
    const int32_t H = fBitmap->Height();
    if (S < 1 || H < 1)
        return;
    // Steps of 100 / size with truncation stay within 0..99: for a height of 105, the top row
    // gives 104 x 0.952 = 99. Value 0 is at the bottom, hence the row H - 1 - a.
    const float fs = 100.0f / static_cast<float>(S);
    const float fv = 100.0f / static_cast<float>(H);
    for (int32_t a = 0; a < H; ++a) {
        const auto v = static_cast<int32_t>(Trunc(a * static_cast<double>(fv)));
        uint8_t* row = fBitmap->ScanLine(H - 1 - a);
        for (int32_t d = 0; d < S; ++d) {
            TRGB c;
            HSVToRGB(c, fHue, static_cast<int32_t>(Trunc(d * static_cast<double>(fs))), v);
            PutPixel(row, d, c);
        }
    }
}

void THSVBox::DrawHueBar() {
    const int32_t W = fBitmap->Width();
    const int32_t S = SquareWidth();
    const int32_t H = fBitmap->Height();
    if (S < 1 || H < 1)
        return;
    // The button face colour stands for the themed background and is looked up at each drawing;
    // another colour is used as it is.
    const TColor gapColor =
        fBackground == clBtnFace ? GetThemedColor(this, 0, clBtnFace, true, false) : fBackground;
    const TRGB gap = ColorToTRGB(gapColor);
    const float fh = 360.0f / static_cast<float>(H);
    for (int32_t a = 0; a < H; ++a) {
        uint8_t* row = fBitmap->ScanLine(H - 1 - a);
        for (int32_t x = S; x < S + fBarsDistance && x < W; ++x)
            PutPixel(row, x, gap);
        TRGB c;
        HSVToRGB(c, static_cast<int32_t>(Trunc(a * static_cast<double>(fh))), 99, 99);
        for (int32_t x = S + fBarsDistance; x < W; ++x)
            PutPixel(row, x, c);
    }
}

// Removes the markers only if size, hue, saturation and value are the same as when they were
// drawn, so call it before changing one of them.
void THSVBox::DrawMarkers() {
    const int32_t W = fBitmap->Width();
    const int32_t S = SquareWidth();
    const int32_t H = fBitmap->Height();
    if (S < 2 || H == 1 || H < 1)
        return;
    TCanvas& c = *fBitmap->Canvas();
    c.Pen().SetStyle(TPenStyle::psSolid);
    c.Pen().SetMode(TPenMode::pmNot);
    c.Pen().SetWidth(1);
    c.Brush().SetStyle(TBrushStyle::bsClear);
    // With a height of 105, hue 359 lies at row 0 and hue 0 at row 104, matching the bar, which
    // has hue 0 at the bottom.
    const auto hy = static_cast<int32_t>(Round((H - 1) * (359.0 - fHue) / 360.0));
    c.Rectangle(S + fBarsDistance, hy - 2, W, hy + 2);
    const auto x = static_cast<int32_t>(Round(fSat / 99.0 * (S - 1)));
    const auto y = H - 1 - static_cast<int32_t>(Round((H - 1) * static_cast<double>(fVal) / 99.0));
    c.Rectangle(x - 3, y - 3, x + 3, y + 3);
    // Without this, later drawing on the same canvas would go on inverting.
    c.Pen().SetMode(TPenMode::pmCopy);
}

void THSVBox::DeriveColor() {
    TRGB c;
    HSVToRGB(c, fHue, fSat, fVal);
    fRed = c.r;
    fGreen = c.g;
    fBlue = c.b;
    fColor = RGBToColor(c);
}

// Field refers to the hue, saturation or value member, so the first DrawMarkers must run before
// the assignment. Values out of range are clamped: a hue of 400 becomes 359. Only a new hue
// changes the colours of the square.
void THSVBox::SetComponent(int32_t& Field, int32_t Value, int32_t Max, bool RedrawSquare) {
    DrawMarkers();
    Field = ClampInteger(Value, 0, Max);
    DeriveColor();
    if (RedrawSquare)
        DrawSVSquare();
    DrawMarkers();
    Invalidate();
}

void THSVBox::SetHue(int32_t Value) {
    SetComponent(fHue, Value, 359, true);
}

void THSVBox::SetSat(int32_t Value) {
    SetComponent(fSat, Value, 99, false);
}

void THSVBox::SetVal(int32_t Value) {
    SetComponent(fVal, Value, 99, false);
}

// Keeps the given red, green and blue and derives the HSV values from them, not the reverse, so
// the colour is not altered by rounding.
void THSVBox::SetRGB(uint8_t R, uint8_t G, uint8_t B) {
    DrawMarkers();
    fRed = R;
    fGreen = G;
    fBlue = B;
    const TRGB c = CreateRGB(R, G, B);
    RGBToHSV(fHue, fSat, fVal, c);
    fColor = RGBToColor(c);
    DrawSVSquare();
    DrawMarkers();
    Invalidate();
}

void THSVBox::SetColor(TColor Value) {
    DrawMarkers();
    const TRGB c = ColorToTRGB(Value);
    fRed = c.r;
    fGreen = c.g;
    fBlue = c.b;
    RGBToHSV(fHue, fSat, fVal, c);
    // Stores Value as passed, not the converted colour, so reading the colour returns what was
    // set.
    fColor = Value;
    DrawSVSquare();
    DrawMarkers();
    Invalidate();
}

// Reads the colour under a point without changing the selection. With S = 85 and a height of 105,
// the point 28, 26 gives saturation 33 and value 74. Right of the square the current colour is
// returned.
TColor THSVBox::GetColorAt(int32_t X, int32_t Y) const {
    const int32_t S = SquareWidth();
    const int32_t H = fBitmap->Height();
    if (S < 2 || X >= S)
        return fColor;
    const auto s = static_cast<int32_t>(Round(static_cast<double>(X) / (S - 1) * 99.0));
    // A box one pixel high has no value range: the bottom value.
    const auto v = H > 1 ? 99 - static_cast<int32_t>(Round(static_cast<double>(Y) / (H - 1) * 99.0)) : 0;
    TRGB c;
    HSVToRGB(c, fHue, s, v);
    return RGBToColor(c);
}

void THSVBox::SetBackground(TColor Value) {
    fBackground = Value;
    RedrawAll();
}

// A new bar width changes the width of the square as well, so everything is drawn again. Negative
// widths are ignored.
void THSVBox::SetHueBarWidth(int32_t Value) {
    if (Value < 0)
        return;
    fHueBarWidth = Value;
    RedrawAll();
}

void THSVBox::SetBarsDistance(int32_t Value) {
    if (Value < 0)
        return;
    fBarsDistance = Value;
    RedrawAll();
}

void THSVBox::Paint(TCanvas& Canvas, int32_t, int32_t) {
    Canvas.Draw(0, 0, *fBitmap);
}

// The caller must pass coordinates inside the box. With a height of 105, row 26 in the bar gives
// hue 359 - 90 = 269. The colour is derived before OnChange, so a handler reads the new one.
void THSVBox::PickAt(int32_t X, int32_t Y) {
    const int32_t W = fBitmap->Width();
    const int32_t S = SquareWidth();
    const int32_t H = fBitmap->Height();
    if (S < 2)
        return;
    // In a box one pixel high there is nothing to pick along y: value and hue 0.
    const double fy = H > 1 ? static_cast<double>(Y) / (H - 1) : 1.0;
    DrawMarkers();
    if (X < S) {
        fSat = static_cast<int32_t>(Round(static_cast<double>(X) / (S - 1) * 99.0));
        fVal = 99 - static_cast<int32_t>(Round(fy * 99.0));
    } else if (X >= W - fHueBarWidth) {
        fHue = 359 - static_cast<int32_t>(Round(fy * 359.0));
        DrawSVSquare();
    }
    DeriveColor();
    if (OnChange)
        OnChange(this);
    DrawMarkers();
    Invalidate();
}

// Remembers where the press began, 1 for the square and 2 for the hue bar; a press in the gap
// starts no drag.
void THSVBox::MouseDown(TMouseButton Button, const TShiftState& Shift, int32_t X, int32_t Y) {
    TRSPaintedBox::MouseDown(Button, Shift, X, Y);
    if (Button != TMouseButton::mbLeft || SquareWidth() <= 0)
        return;
    const int32_t S = SquareWidth();
    if (X < S)
        fMouseSel = 1;
    else if (X >= fBitmap->Width() - fHueBarWidth)
        fMouseSel = 2;
    else {
        fMouseSel = 0;
        return;
    }
    PickAt(X, Y);
}

void THSVBox::MouseMove(const TShiftState& Shift, int32_t X, int32_t Y) {
    TRSPaintedBox::MouseMove(Shift, X, Y);
    const int32_t S = SquareWidth();
    if (!MouseCaptured() || S <= 0 || fMouseSel == 0)
        return;
    const int32_t W = fBitmap->Width();
    const int32_t H = fBitmap->Height();
    X = std::max(X, 0);
    Y = std::max(Y, 0);
    if (Y >= H)
        Y = H - 1;
    // Holds the mouse in the part where the drag began, so leaving the square to the right stays
    // at full saturation instead of changing the hue.
    if (fMouseSel == 1) {
        if (X >= S)
            X = S - 1;
    } else {
        if (X < S + fBarsDistance)
            X = S + fBarsDistance;
        if (X >= W)
            X = W - 1;
    }
    PickAt(X, Y);
}

void THSVBox::MouseUp(TMouseButton Button, const TShiftState& Shift, int32_t X, int32_t Y) {
    TRSPaintedBox::MouseUp(Button, Shift, X, Y);
    fMouseSel = 0;
}

} // namespace rs
