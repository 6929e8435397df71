#pragma once
// Navigation buttons drawn over the image of a view: "previous frame" along the left edge,
// "next frame" along the right edge and, in the bottom-right corner, one zoom button that
// toggles between fitting the image and 100 %. The whole strip along an edge is the button's
// hit zone, at any height. With OnlyOnHover the buttons show only while the pointer is over
// one of them.
//
// The view reaches the tool through ButtonParams (made on first use) and switches it with
// SetShowButtons; the click and state events the application sets for the view are
// OnButtonClick and OnButtonState here, asked before the tool's own OnButtonClickEx and
// OnButtonStateEx.
#include <cstdint>
#include <functional>

#include "graphics_types.h"
#include "rsxuserinteractions.h"
#include "tset.h"

namespace rs {

enum class TRSVButton : uint8_t { rsbtPrevious, rsbtNext, rsbtZoomIn, rsbtZoomOut };
using TRSVButtons = TSet<TRSVButton, 8>;

// Handled starts as the caller says; setting it False lets the button act.
using TRSVButtonClickEvent = std::function<void(TObject* Sender, TRSVButton Button, TMouseButton MouseButton,
                                                TShiftState Shift, bool& Handled)>;
// Visible and Enabled start True.
using TRSVButtonStateEvent =
    std::function<void(TObject* Sender, TRSVButton Button, bool& Visible, bool& Enabled)>;

class TRSButtonInteraction : public TRSUserInteraction {
  public:
    explicit TRSButtonInteraction(TRastrumView* Parent);

    TRSVButtons Buttons() const { return fButtons; }
    void SetButtons(const TRSVButtons& V) { fButtons = V; }
    // Pixels before DPI scaling.
    int32_t Size() const { return fSize; }
    void SetSize(int32_t V) { fSize = V; }
    int32_t Offset() const { return fOffset; }
    void SetOffset(int32_t V) { fOffset = V; }
    bool OnlyOnHover() const { return fOnlyOnHover; }
    void SetOnlyOnHover(bool V) { fOnlyOnHover = V; }
    TColor FillColor() const { return fFillColor; }
    void SetFillColor(TColor V) { fFillColor = V; }
    int32_t FillTransparency() const { return fFillTransparency; }
    void SetFillTransparency(int32_t V) { fFillTransparency = V; }
    int32_t BorderWidth() const { return fBorderWidth; }
    void SetBorderWidth(int32_t V) { fBorderWidth = V; }
    TColor BorderColor() const { return fBorderColor; }
    void SetBorderColor(TColor V) { fBorderColor = V; }
    int32_t BorderTransparency() const { return fBorderTransparency; }
    void SetBorderTransparency(int32_t V) { fBorderTransparency = V; }
    // The button under the pointer (an ordinal of TRSVButton), -1 none.
    int32_t ActiveButton() const { return fActiveButton; }

    // 0 hidden, 1 disabled, 2 enabled.
    int32_t GetButtonState(TRSVButton Button);
    // Which button the client point is in (its zone may hold a hidden button: false then).
    bool FindButtonAt(int32_t X, int32_t Y, TRSVButton& Button);
    void ClickButton(TRSVButton Button, TMouseButton MouseButton, TShiftState Shift);
    // The zoom button the corner shows now (zoom in or out).
    TRSVButton ZoomState();

    bool MouseDownExclusive(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
    bool MouseMoveExclusive(TShiftState Shift, int32_t X, int32_t Y, bool Captured) override;
    bool MouseUpExclusive(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
    void MouseLeave() override;
    void VirtualKey(uint32_t VKey, uint32_t KeyData, bool KeyDown) override;
    void PaintRect(const TRect& UpdateRect) override;
    void Reset() override;
    // The view's Seek and CanSeek go through the previous and next buttons while
    // OnButtonClickEx is assigned.
    bool SeekButtonClick(bool Forward, bool ToEnd) override;
    int32_t SeekButtonState(bool Forward) override;
    void ShowPageButtons(bool Previous, bool Next) override;

    TRSVButtonClickEvent OnButtonClick; // the view's
    TRSVButtonStateEvent OnButtonState; // the view's
    TRSVButtonClickEvent OnButtonClickEx;
    TRSVButtonStateEvent OnButtonStateEx;

  private:
    int32_t ScaledSize() const;
    int32_t ScaledOffset() const;
    void Edges(int32_t& L, int32_t& T, int32_t& R, int32_t& B) const;

    TRSVButtons fButtons;
    int32_t fSize = 25;
    int32_t fOffset = 40;
    int32_t fActiveButton = -1;
    bool fOnlyOnHover = false;
    TColor fFillColor = ToColor(0xFFFFFF);
    int32_t fFillTransparency = 255;
    int32_t fBorderWidth = 1;
    TColor fBorderColor = ToColor(0x4E4E4E);
    int32_t fBorderTransparency = 255;
};

// The view's overlay buttons (made on first use; null without the registration).
TRSButtonInteraction* ButtonParams(TRastrumView& View);
// The buttons shown ([] while the tool was never made).
TRSVButtons ShowButtons(TRastrumView& View);
// A different set makes the tool when needed, stores the set, enables the tool exactly when
// the set is not empty, clears the view's hint and updates the view.
void SetShowButtons(TRastrumView& View, const TRSVButtons& Value);

// Gives the views the overlay buttons.
void RegisterButtonTool();

} // namespace rs
