#pragma once
// THSVBox: a colour picker made of a saturation/value square (saturation rising to the right,
// value rising upward, for the current hue) and a vertical hue bar on the right, with a gap
// of the background colour between them. The user drags in the square or the bar; the box
// keeps hue (0..359), saturation and value (0..99) as whole numbers, derives the colour and
// raises OnChange after each pick.
//
// Everything is drawn into the box's own 24-bit picture; the two position markers are
// rectangle outlines drawn with an inverting pen, so drawing them again removes them and
// leaves the picture as it was byte for byte.
//
// Square and bar rows step through the value and hue ranges with 32-bit float steps
// (100 / S, 100 / H, 360 / H), the product truncated: the picture of a given size is fixed.
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>

#include "graphics_types.h"
#include "rspaintedbox.h"

namespace rs {

class TBitmap;

class THSVBox : public TRSPaintedBox {
  public:
    explicit THSVBox(TComponent* AOwner = nullptr);
    ~THSVBox() override;

    // Hue below 0 becomes 0, 360 or more 359; saturation and value below 0 become 0, 100 or
    // more 99. None of the writers raises OnChange.
    int32_t Hue() const { return fHue; }
    void SetHue(int32_t Value);
    int32_t Sat() const { return fSat; }
    void SetSat(int32_t Value);
    int32_t Val() const { return fVal; }
    void SetVal(int32_t Value);
    uint8_t Red() const { return fRed; }
    uint8_t Green() const { return fGreen; }
    uint8_t Blue() const { return fBlue; }
    // The colour: RGB of the current hue, saturation and value, or the value SetColor got
    // (a system colour stays one here while Red, Green, Blue hold its resolved channels).
    TColor Color() const { return fColor; }
    void SetRGB(uint8_t R, uint8_t G, uint8_t B);
    void SetColor(TColor Value);
    // The colour the square shows at a client point for the current hue; Color outside it.
    TColor GetColorAt(int32_t X, int32_t Y) const;

    // The gap's colour (clBtnFace: the control's themed face).
    TColor Background() const { return fBackground; }
    void SetBackground(TColor Value);
    // Negative widths are ignored.
    int32_t HueBarWidth() const { return fHueBarWidth; }
    void SetHueBarWidth(int32_t Value);
    int32_t BarsDistance() const { return fBarsDistance; }
    void SetBarsDistance(int32_t Value);

    std::function<void(TObject* Sender)> OnChange;

    // The picture as painted (size of the control).
    const TBitmap& Picture() const { return *fBitmap; }

    void Paint(TCanvas& Canvas, int32_t W, int32_t H) override;
    void MouseDown(TMouseButton Button, const TShiftState& Shift, int32_t X, int32_t Y) override;
    void MouseMove(const TShiftState& Shift, int32_t X, int32_t Y) override;
    void MouseUp(TMouseButton Button, const TShiftState& Shift, int32_t X, int32_t Y) override;

    // The parts of the picture (also used by the benchmarks).
    void DrawSVSquare();
    void DrawHueBar();
    void DrawMarkers();

  protected:
    void Resized() override;

  private:
    int32_t SquareWidth() const;
    void DeriveColor();
    // Markers off, the component limited to 0..Max and stored, the colour derived, the
    // square redrawn when asked, markers on.
    void SetComponent(int32_t& Field, int32_t Value, int32_t Max, bool RedrawSquare);
    void RedrawAll();
    void PickAt(int32_t X, int32_t Y);

    int32_t fHue = 0;
    int32_t fSat = 0;
    int32_t fVal = 0;
    uint8_t fRed = 0;
    uint8_t fGreen = 0;
    uint8_t fBlue = 0;
    std::unique_ptr<TBitmap> fBitmap;
    TColor fBackground;
    int32_t fMouseSel = 0; // 0 none, 1 square, 2 hue bar
    TColor fColor = 0;
    int32_t fHueBarWidth = 20;
    int32_t fBarsDistance = 5;
};

} // namespace rs
