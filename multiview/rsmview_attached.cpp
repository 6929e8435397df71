// The attached image view's previous and next buttons: while a view is attached they step
// through this view's shown images instead of the frames of the attached view's file
// (rsmattachedview.h); the view's names are forwards.
#include "rastrumview.h"
#include "rsmselection.h"
#include "rsmview.h"
#include "rsmview_p.h"
#include "rsxbuttons.h"

namespace rs {

void TRSCustomMView::HookAttachedViewButtons(bool Hook) {
    fParts->Attached->HookButtons(Hook);
}

void TRSCustomMView::AttachedViewButtonClick(TObject*, TRSVButton Button, TMouseButton, TShiftState Shift,
                                             bool& Handled) {
    fParts->Attached->ButtonClick(Button, Shift, Handled);
}

void TRSCustomMView::AttachedViewButtonState(TObject*, TRSVButton Button, bool& Visible, bool&) {
    fParts->Attached->ButtonState(Button, Visible);
}

} // namespace rs
