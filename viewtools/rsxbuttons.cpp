/*
 * Draws the overlay buttons of a view, finds the one under the pointer and turns clicks and keys
 * into seeking or zooming. Hit test and painting both work from the scaled size and offset, the
 * view's edges and GetButtonState, so a change of layout has to be made in both. Mouse and key
 * input ends in ClickButton, which asks the event handlers first and then the PDF viewer before it
 * touches the view's frames. fActiveButton carries the hovered button from the mouse handlers to
 * the painting. SetShowButtons switches the tool on and off along with its set.
 */
#include "rsxbuttons.h"

#include <memory>
#include <utility>

#include "rastrumio.h"
#include "rastrumview.h"
#include "rsgdiplus.h"
#include "rsmath.h"
#include "rsmsgwords.h"
#include "rssettings.h"
#include "rsutils_gui.h"
#include "rsviewtools_keys.h"
#include "rsxcanvasutils_shapes.h"

namespace rs {

namespace {

// The hint's operation: 900 plus the button's ordinal.
constexpr int32_t kButtonHintOp = 900;

// Scales only while the global AutoScale setting is rsdsEnabled: an offset of 40 at a factor of
// 1.5 becomes 60, otherwise it stays 40.
int32_t Scaled(const TRastrumView& V, int32_t Value) {
    if (GetGlobalSettings()->AutoScale() != TRSDPIScaling::rsdsEnabled)
        return Value;
    return RoundToInt32(Value * GetDPIScale(&V));
}

std::string ButtonHint(TRSVButton B) {
    switch (B) {
    case TRSVButton::rsbtPrevious:
        return GetMsgWord(TMsgLanguageWords::RSMSG_Previous);
    case TRSVButton::rsbtNext:
        return GetMsgWord(TMsgLanguageWords::RSMSG_Next);
    case TRSVButton::rsbtZoomIn:
        return GetMsgWord(TMsgLanguageWords::RSMsg_ZoomIn);
    case TRSVButton::rsbtZoomOut:
        return GetMsgWord(TMsgLanguageWords::RSMsg_ZoomOut);
    }
    return {};
}

} // namespace

TRSButtonInteraction::TRSButtonInteraction(TRastrumView* Parent) : TRSUserInteraction(Parent) {}

int32_t TRSButtonInteraction::ScaledSize() const {
    return Scaled(*fParent, fSize);
}

int32_t TRSButtonInteraction::ScaledOffset() const {
    return Scaled(*fParent, fOffset);
}

void TRSButtonInteraction::Edges(int32_t& L, int32_t& T, int32_t& R, int32_t& B) const {
    fParent->CalcEdges(L, T, R, B, true, true);
}

// Both handlers work on the same two flags, so OnButtonStateEx sees what OnButtonState left and
// has the last word. Hidden wins over enabled: an invisible button gives 0 whatever the other flag
// says.
int32_t TRSButtonInteraction::GetButtonState(TRSVButton Button) {
    bool visible = true, enabled = true;
    if (OnButtonState)
        OnButtonState(fParent, Button, visible, enabled);
    if (OnButtonStateEx)
        OnButtonStateEx(fParent, Button, visible, enabled);
    return !visible ? 0 : enabled ? 2 : 1;
}

TRSVButton TRSButtonInteraction::ZoomState() {
    using enum TRSVButton;
    // With just one zoom button in the set there is nothing to choose; the zoom level decides only
    // when both or neither are in it.
    const bool in = fButtons.Contains(rsbtZoomIn), out = fButtons.Contains(rsbtZoomOut);
    if (in != out)
        return in ? rsbtZoomIn : rsbtZoomOut;
    TRastrumView& v = *fParent;
    const double ideal = v.GetIdealZoom(0);
    // Compared as whole percents, so 40.3 counts as fitted when the ideal is 40. A fitted image
    // offers the way to 100 %: zoom in from 40, zoom out from 250. Otherwise the button leads back
    // towards the fit, so at 100 with an ideal of 40 it is zoom out.
    if (RoundToInt32(ideal) == RoundToInt32(v.ZoomX()))
        return v.ZoomX() < 100 ? rsbtZoomIn : rsbtZoomOut;
    return v.ZoomX() < ideal ? rsbtZoomIn : rsbtZoomOut;
}

// The zones reach half a button beyond the drawn shape. With size 25, offset 40, no scaling and no
// edges, the previous strip is X below 77 and, in a view 800 wide, the next strip is X above 723.
// Button is also set when the result is false because that button is hidden or disabled.
bool TRSButtonInteraction::FindButtonAt(int32_t X, int32_t Y, TRSVButton& Button) {
    using enum TRSVButton;
    const int32_t s = ScaledSize(), o = ScaledOffset(), h = s / 2;
    const int32_t W = fParent->ClientWidth(), H = fParent->ClientHeight();
    int32_t le = 0, te = 0, re = 0, be = 0;
    Edges(le, te, re, be);
    bool found = false;
    if (fButtons.Contains(rsbtPrevious) && X < o + le + s + h) {
        Button = rsbtPrevious;
        // The zoom corner lies inside the next button's strip, so it must be tested first or the
        // next button would take its clicks.
        found = true;
    } else if ((fButtons.Contains(rsbtZoomIn) || fButtons.Contains(rsbtZoomOut)) && X > W - re - o - s - h &&
               Y > H - be - o - s - h) {
        Button = ZoomState();
        found = true;
    } else if (fButtons.Contains(rsbtNext) && X > W - re - o - s - h) {
        Button = rsbtNext;
        found = true;
    }
    return found && GetButtonState(Button) == 2;
}

// The handlers hear of any mouse button, while the built-in action runs for the left one alone.
void TRSButtonInteraction::ClickButton(TRSVButton Button, TMouseButton MouseButton, TShiftState Shift) {
    TRastrumView& v = *fParent;
    bool handled = false;
    if (OnButtonClick) {
        // Preset to true, so a handler that leaves the flag alone has dealt with the click and the
        // built-in action is skipped.
        handled = true;
        OnButtonClick(&v, Button, MouseButton, Shift, handled);
    }
    if (!handled && OnButtonClickEx) {
        // While the PDF viewer is enabled this handler is passed over, and page clicks go to the
        // viewer's SeekButtonClick below.
        TRSUserInteraction* pdf = v.FindUserInteraction(rsitPdfViewer);
        if (!pdf || !pdf->Enabled()) {
            handled = true;
            OnButtonClickEx(&v, Button, MouseButton, Shift, handled);
        }
    }
    if (handled || MouseButton != TMouseButton::mbLeft)
        return;
    const bool shift = Shift.Contains(TShiftStateItem::ssShift);
    // The pages of the PDF viewer, not the frames of the file, while it shows a document.
    TRSUserInteraction* pdf = v.FindUserInteraction(rsitPdfViewer);
    // If the viewer returns false, the click falls through to the frames of the file.
    if (pdf && pdf->Enabled() && (Button == TRSVButton::rsbtPrevious || Button == TRSVButton::rsbtNext) &&
        pdf->SeekButtonClick(Button == TRSVButton::rsbtNext, shift))
        return;
    switch (Button) {
    case TRSVButton::rsbtPrevious:
        v.IO().Seek(shift ? TRSIOSeekDestination::rsioSeekFirst : TRSIOSeekDestination::rsioSeekPrior, "");
        break;
    case TRSVButton::rsbtNext:
        v.IO().Seek(shift ? TRSIOSeekDestination::rsioSeekLast : TRSIOSeekDestination::rsioSeekNext, "");
        break;
    case TRSVButton::rsbtZoomIn:
        v.ZoomIn(true);
        break;
    case TRSVButton::rsbtZoomOut:
        v.ZoomOut(true);
        break;
    }
}

bool TRSButtonInteraction::MouseDownExclusive(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    TRSVButton b{};
    if (fButtons.Empty() || !FindButtonAt(X, Y, b))
        return false;
    fParent->SetInteractionHintEx(0, "", 0, 0, "", false);
    ClickButton(b, Button, Shift);
    return true;
}

bool TRSButtonInteraction::MouseMoveExclusive(TShiftState, int32_t X, int32_t Y, bool) {
    if (fButtons.Empty())
        return false;
    TRastrumView& v = *fParent;
    TRSVButton b{};
    const bool over = FindButtonAt(X, Y, b);
    const int32_t hovered = over ? static_cast<int32_t>(b) : -1;
    const int32_t s = ScaledSize(), o = ScaledOffset();
    const int32_t W = v.ClientWidth(), H = v.ClientHeight();
    int32_t le = 0, te = 0, re = 0, be = 0;
    Edges(le, te, re, be);
    std::string text;
    int32_t hx = 0, hy = 0;
    if (over) {
        text = ButtonHint(b);
        if (b == TRSVButton::rsbtPrevious) {
            hx = o + le + s / 2;
            hy = (H - te - be - 2 * s) / 2 + te - 50;
        } else if (b == TRSVButton::rsbtNext) {
            hx = W - re - o - s / 2;
            hy = (H - te - be - 2 * s) / 2 + te - 50;
        } else {
            hx = W - re - o - s / 2;
            hy = H - be - o - 2 * s - 25;
        }
    }
    // The hint and fActiveButton change together here, so moving about inside one zone causes no
    // repaint. With OnlyOnHover a change of button is enough by itself, since the buttons must
    // then appear or vanish.
    if (v.InteractionHint() != text || (fOnlyOnHover && hovered != fActiveButton)) {
        fActiveButton = hovered;
        v.SetInteractionHintEx(kButtonHintOp + (over ? static_cast<int32_t>(b) : 0), text, hx, hy, text,
                               true);
        Refresh();
    }
    return over;
}

// The click already ran on the press; the release is only reported as belonging to the button.
bool TRSButtonInteraction::MouseUpExclusive(TMouseButton, TShiftState, int32_t X, int32_t Y) {
    TRSVButton b{};
    return !fButtons.Empty() && FindButtonAt(X, Y, b);
}

void TRSButtonInteraction::MouseLeave() {
    if (fOnlyOnHover || fActiveButton != -1) {
        // Reset clears the hint and the hovered button but does not repaint, hence the Refresh
        // after it.
        Reset();
        Refresh();
    }
}

void TRSButtonInteraction::VirtualKey(uint32_t VKey, uint32_t, bool KeyDown) {
    if (!KeyDown || !fParent->KeyboardShortcuts())
        return;
    using enum TRSVButton;
    const TShiftState shift{TShiftStateItem::ssShift};
    struct TKeyRow {
        TVirtualKey Key;
        TRSVButton Button;
        bool Shift;
    };
    // Home and End are sent as shifted clicks, which ClickButton turns into first and last; Page
    // Up and Page Down move one step.
    static constexpr TKeyRow kKeys[] = {{vkPrior, rsbtPrevious, false},
                                        {vkNext, rsbtNext, false},
                                        {vkHome, rsbtPrevious, true},
                                        {vkEnd, rsbtNext, true}};
    for (const TKeyRow& k : kKeys)
        if (VKey == k.Key && fButtons.Contains(k.Button))
            ClickButton(k.Button, TMouseButton::mbLeft, k.Shift ? shift : TShiftState{});
}

void TRSButtonInteraction::Reset() {
    if (fParent)
        fParent->SetInteractionHintEx(0, "", 0, 0, "", false);
    fActiveButton = -1;
}

void TRSButtonInteraction::PaintRect(const TRect&) {
    using enum TRSVButton;
    TRastrumView& v = *fParent;
    TCanvas* canvas = v.ToolPaintCanvas();
    const int32_t s = ScaledSize(), o = ScaledOffset();
    const int32_t W = v.ClientWidth(), H = v.ClientHeight();
    // Too small a view gets no buttons: with size 25 and offset 40 it needs 170 by 50 pixels.
    if (!canvas || fButtons.Empty() || W < 2 * s + 3 * o || H < 2 * s)
        return;
    int32_t le = 0, te = 0, re = 0, be = 0;
    Edges(le, te, re, be);
    // At size 25, c is 40, the chevrons' height and the side of the zoom square, and f is 19, the
    // side of each zoom arrow.
    const int32_t c = RoundToInt32(s / 0.625), f = RoundToInt32(s * 0.75);
    const int32_t x = le + o, xr = W - re - o, y = te + (H - te - be - c) / 2, yb = H - be - o;
    TRSCanvas rc(canvas);
    auto draw = [&](TRSShape Shape, int32_t L, int32_t T, int32_t Wd, int32_t Ht, int32_t State) {
        TColor border = fBorderColor, fill = fFillColor;
        // A disabled button turns dark grey, but a part set to clNone stays undrawn.
        if (State == 1) {
            if (border != clNone)
                border = cl3DDkShadow;
            if (fill != clNone)
                fill = cl3DDkShadow;
        }
        DrawShape(rc, Shape, L, T, Wd, Ht, 0, border, fBorderWidth, fill, clNone, TRSGDIPlusGradient::gpgNone,
                  true, 0, 0, fBorderTransparency, fFillTransparency);
    };
    const bool leftHover = fActiveButton == static_cast<int32_t>(rsbtPrevious);
    // Takes in the zoom ordinals too, so with OnlyOnHover the next button and the zoom corner
    // appear together.
    const bool rightHover = fActiveButton >= static_cast<int32_t>(rsbtNext);
    auto shown = [&](TRSVButton B, bool Hovered, int32_t& State) {
        // Runs the application's state handlers on each paint for a button in the set.
        State = fButtons.Contains(B) ? GetButtonState(B) : 0;
        return State != 0 && (Hovered || !fOnlyOnHover);
    };
    int32_t st = 0;
    if (shown(rsbtPrevious, leftHover, st))
        draw(TRSShape::rssChevronLeft, x, y, s, c, st);
    if (shown(rsbtNext, rightHover, st))
        draw(TRSShape::rssChevronRight, xr - s, y, s, c, st);
    if ((fButtons.Contains(rsbtZoomIn) || fButtons.Contains(rsbtZoomOut)) && !v.IsEmpty()) {
        const TRSVButton z = ZoomState();
        if (shown(z, rightHover, st)) {
            if (z == rsbtZoomIn) {
                // Zooming in shows the arrows pointing apart, upper right and lower left; zooming
                // out swaps them so that they point at each other.
                draw(TRSShape::rssSimpleArrowNE, xr + f - c - 1, yb - c + 1, f, f, st);
                draw(TRSShape::rssSimpleArrowSW, xr - c + 1, yb + f - c - 1, f, f, st);
            } else {
                draw(TRSShape::rssSimpleArrowSW, xr + f - c, yb - c, f, f, st);
                draw(TRSShape::rssSimpleArrowNE, xr - c, yb + f - c, f, f, st);
            }
        }
    }
}

bool TRSButtonInteraction::SeekButtonClick(bool Forward, bool ToEnd) {
    // False tells the caller that the buttons did not take the seek. With the handler assigned the
    // answer is true, even if the click led nowhere.
    if (!OnButtonClickEx)
        return false;
    TShiftState shift;
    if (ToEnd)
        shift.Include(TShiftStateItem::ssShift);
    ClickButton(Forward ? TRSVButton::rsbtNext : TRSVButton::rsbtPrevious, TMouseButton::mbLeft, shift);
    return true;
}

int32_t TRSButtonInteraction::SeekButtonState(bool Forward) {
    // -1 means no answer, as distinct from 0 for a hidden button.
    if (!OnButtonClickEx)
        return -1;
    return GetButtonState(Forward ? TRSVButton::rsbtNext : TRSVButton::rsbtPrevious);
}

void TRSButtonInteraction::ShowPageButtons(bool Previous, bool Next) {
    // Works on a copy: changing fButtons itself would make SetShowButtons see an equal set and
    // return before enabling the tool or updating the view. Zoom buttons in the set are kept.
    TRSVButtons b = fButtons;
    for (const auto& [button, show] :
         {std::pair{TRSVButton::rsbtPrevious, Previous}, {TRSVButton::rsbtNext, Next}})
        show ? b.Include(button) : b.Exclude(button);
    SetShowButtons(*fParent, b);
}

TRSButtonInteraction* ButtonParams(TRastrumView& View) {
    return dynamic_cast<TRSButtonInteraction*>(View.UserInteraction(rsitButtonParams));
}

TRSVButtons ShowButtons(TRastrumView& View) {
    auto* t = dynamic_cast<TRSButtonInteraction*>(View.FindUserInteraction(rsitButtonParams));
    return t ? t->Buttons() : TRSVButtons{};
}

void SetShowButtons(TRastrumView& View, const TRSVButtons& Value) {
    // Also keeps an empty set from creating the tool in a view that never had it.
    if (Value == ShowButtons(View))
        return;
    TRSButtonInteraction* t = ButtonParams(View);
    if (!t)
        return;
    t->SetButtons(Value);
    t->SetEnabled(!Value.Empty());
    View.SetInteractionHintEx(0, "", 0, 0, "", false);
    View.Update();
}

void RegisterButtonTool() {
    RegisterUserInteraction(rsitButtonParams, [](TRastrumView* View) {
        return std::unique_ptr<TRSUserInteraction>(new TRSButtonInteraction(View));
    });
}

} // namespace rs
