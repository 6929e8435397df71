// The attached image view's previous and next buttons: while a view is attached they step
// through this view's shown images instead of the frames of the attached view's file.
#include "rastrumview.h"
#include "rsmselection.h"
#include "rsmview.h"
#include "rsmview_p.h"
#include "rsxbuttons.h"

namespace rs {

void TRSCustomMView::HookAttachedViewButtons(bool Hook) {
    if (!fParts->AttachedView)
        return;
    TRSButtonInteraction* buttons = ButtonParams(*fParts->AttachedView);
    if (!buttons)
        return; // the overlay buttons are not registered in this program
    if (Hook) {
        buttons->OnButtonClickEx = [this](TObject* Sender, TRSVButton Button, TMouseButton MouseButton,
                                          TShiftState Shift, bool& Handled) {
            AttachedViewButtonClick(Sender, Button, MouseButton, Shift, Handled);
        };
        buttons->OnButtonStateEx = [this](TObject* Sender, TRSVButton Button, bool& Visible, bool& Enabled) {
            AttachedViewButtonState(Sender, Button, Visible, Enabled);
        };
    } else {
        buttons->OnButtonClickEx = nullptr;
        buttons->OnButtonStateEx = nullptr;
    }
}

void TRSCustomMView::AttachedViewButtonClick(TObject* Sender, TRSVButton Button, TMouseButton MouseButton,
                                             TShiftState Shift, bool& Handled) {
    (void)Sender;
    (void)MouseButton;
    Handled = false;
    const bool toEnd = Shift.Contains(TShiftStateItem::ssShift);
    if (Button == TRSVButton::rsbtPrevious)
        Seek(toEnd ? TRSIOSeekDestination::rsioSeekFirst : TRSIOSeekDestination::rsioSeekPrior);
    else if (Button == TRSVButton::rsbtNext)
        Seek(toEnd ? TRSIOSeekDestination::rsioSeekLast : TRSIOSeekDestination::rsioSeekNext);
    else
        return;
    Handled = true;
}

void TRSCustomMView::AttachedViewButtonState(TObject* Sender, TRSVButton Button, bool& Visible,
                                             bool& Enabled) {
    (void)Sender;
    (void)Enabled;
    const int32_t current = fParts->Sel->Current();
    if (Button == TRSVButton::rsbtPrevious)
        Visible = FindVisibleImage(current, -1, 1) < current;
    else if (Button == TRSVButton::rsbtNext)
        Visible = FindVisibleImage(current, 1, 1) > current;
}

} // namespace rs
