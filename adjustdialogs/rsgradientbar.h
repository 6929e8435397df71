#pragma once
// TRSGradientBar: a strip of 256 colours from EndColor (entry 0: top or left) to BeginColor
// (entry 255: bottom or right), with a grip the user drags to pick one entry.
//
// The grip is a rectangle outline drawn with an inverting pen over the painted strip. The
// picked entry is always within 0..255: ColorIndex writes are clamped, and a bar one pixel
// long in its direction picks entry 0 (it has no range to divide).
//
// Main thread only.
#include <array>
#include <cstdint>
#include <functional>

#include "graphics_types.h"
#include "rsdefs.h"
#include "rspaintedbox.h"
#include "tset.h"

namespace rs {

enum class TRSMouseInteractGrItem : uint8_t { migDragGrip = 0 };
using TRSMouseInteractGr = TSet<TRSMouseInteractGrItem, 8>;

class TRSGradientBar : public TRSPaintedBox {
  public:
    explicit TRSGradientBar(TComponent* AOwner = nullptr);
    ~TRSGradientBar() override;

    int32_t ColorIndex() const { return fColorIndex; }
    void SetColorIndex(int32_t Value);
    TColor BeginColor() const { return fBeginColor; }
    void SetBeginColor(TColor Value);
    TColor EndColor() const { return fEndColor; }
    void SetEndColor(TColor Value);
    TRSGradientDir Direction() const { return fDirection; }
    void SetDirection(TRSGradientDir Value);
    TRSMouseInteractGr MouseInteract() const { return fMouseInteract; }
    void SetMouseInteract(TRSMouseInteractGr Value) { fMouseInteract = Value; }

    // The entry at ColorIndex, as a colour and as channels.
    TColor Color() const { return fGradient[static_cast<size_t>(fColorIndex)]; }
    TRGB RGB() const { return ColorToTRGB(Color()); }
    // Entry I (0..255) of the table.
    TColor Gradient(int32_t I) const { return fGradient[static_cast<size_t>(ClampInteger(I, 0, 255))]; }

    std::function<void(TObject* Sender)> OnChange;

    void Paint(TCanvas& Canvas, int32_t W, int32_t H) override;
    void MouseDown(TMouseButton Button, const TShiftState& Shift, int32_t X, int32_t Y) override;
    void MouseMove(const TShiftState& Shift, int32_t X, int32_t Y) override;

  private:
    void BuildGradient();
    void DrawGrip(TCanvas& Canvas, int32_t W, int32_t H);
    void Pick(int32_t X, int32_t Y);

    int32_t fColorIndex = 0;
    TColor fBeginColor = 0;
    TColor fEndColor = 0xFFFFFF;
    std::array<TColor, 256> fGradient{};
    TRSGradientDir fDirection = TRSGradientDir::gdVertical;
    TRSMouseInteractGr fMouseInteract{TRSMouseInteractGrItem::migDragGrip};
};

} // namespace rs
