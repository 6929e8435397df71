// The image view attached to the thumbnail view (rsmattachedview.h).
#include "rsmattachedview.h"
#include "rsmview.h"

#include <algorithm>

#include "rastrumio.h"
#include "rastrumview.h"
#include "rsmultibitmap.h"
#include "rspdfviewer.h"
#include "rssettings.h"
#include "rsxbitmaps.h"
#include "rsxbuttons.h"
#include "timers.h"

namespace rs {

// Keeps one image view at most, fView, in step with the current thumbnail. Set listens to the
// view's changes, hooks its buttons and asks for a delayed update, whose timer restarts at each
// new selection; Update then copies or loads the picture. In the other direction, button clicks
// become seeks in V, and a page change in a PDF viewer moves V's selection. fShown remembers the
// entry last shown, so that repeated updates cost nothing. Detach lets go of a living view, while
// Removed forgets one that is being destroyed.
TRSMAttachedView::TRSMAttachedView(TRSCustomMView& View) : V(View) {}

TRSMAttachedView::~TRSMAttachedView() = default;

void TRSMAttachedView::Detach() {
    if (!fView)
        return;
    if (fChange)
        fView->RemoveBitmapChangeEvent(fChange);
    fChange = nullptr;
    // Has to run while fView is still set, since HookButtons returns at once without a view and
    // the handlers would stay behind.
    HookButtons(false);
    V.RemoveFreeNotification(fView);
    fView = nullptr;
}

void TRSMAttachedView::Set(TRastrumView* Value) {
    if (Value == fView)
        return;
    // The old view is released before the new one is stored, because Detach works on fView.
    // Setting the same view again has already returned above, so it is never subscribed twice.
    Detach();
    fView = Value;
    fShown.clear();
    if (Value) {
        V.FreeNotification(Value);
        fChange = Value->RegisterBitmapChangeEvent(
            [this](IRSView* Sender, TRSChangeType Change) { V.AttachedViewChanged(Sender, Change); });
        HookButtons(true);
        if (V.ClassName() != kLayerListClassName)
            V.Update();
        V.TakeAttachedPdfDocument();
    }
    V.DelayedUpdateAttachedRastrumView();
}

void TRSMAttachedView::Changed(TRSChangeType Change) {
    // The registration ends with the view. With fChange null, a later Detach does not try to
    // remove it.
    if (Change == TRSChangeType::rsctDestroying)
        fChange = nullptr;
    else if (Change == TRSChangeType::rsctDocChange)
        V.TakeAttachedPdfDocument();
    else if (Change == TRSChangeType::rsctLayerSelection)
        // The page shown in the viewer becomes the current thumbnail.
        if (TRSPdfViewerInteraction* viewer = V.AttachedPdfViewer();
            viewer && viewer->PageIndex() < V.ImageCount() && viewer->PageIndex() != V.SelectedImage())
            V.SetSelectedImage(viewer->PageIndex());
}

// Makes no call on the view, unlike Detach, because the view is on its way out. The null test
// matters when nothing is attached: a null component would otherwise equal the empty fView.
void TRSMAttachedView::Removed(TComponent* AComponent) {
    if (AComponent == nullptr || AComponent != fView)
        return;
    fChange = nullptr;
    fView = nullptr;
    fShown.clear();
}

void TRSMAttachedView::DelayedUpdate() {
    // A layer list shows the attached view's layers: choosing one never replaces the view's
    // picture.
    if (!fView || V.Designing() || V.ClassName() == kLayerListClassName)
        return;
    if (!fTimer) {
        fTimer = std::make_unique<TTimer>(nullptr);
        fTimer->SetEnabled(false);
        // A delay of 0 gives an interval of 1 here, but the timer then stays off, as the branch at
        // the end updates directly.
        fTimer->SetInterval(std::max(1, GetGlobalSettings()->ProcessingDelayInterval()));
        fTimer->OnTimer = [this](TObject*) {
            // Turning the timer off first makes it fire once for each wait.
            fTimer->SetEnabled(false);
            V.UpdateAttachedView();
        };
    }
    fTimer->SetEnabled(false);
    // Selections in quick succession restart the wait: the view is refreshed once.
    if (GetGlobalSettings()->ProcessingDelayInterval() > 0)
        fTimer->SetEnabled(true);
    else
        V.UpdateAttachedView();
}

void TRSMAttachedView::Update() {
    if (!fView)
        return;
    const int32_t current = V.SelectedImage();
    // The index is part of the key because names may repeat or be empty: two unnamed entries 0 and
    // 1 give "~0" and "~1", so moving between them still updates.
    const std::string key = V.SelectedFilename() + "~" + std::to_string(current);
    // A view showing an external bitmap is left alone. fShown stays as it was, so a later call
    // tries again.
    if (key == fShown || fView->ExternalBitmap() != nullptr)
        return;
    fView->LayersClear(false);
    if (TRSPdfViewerInteraction* viewer = V.AttachedPdfViewer()) {
        // The viewer goes to the page of the current thumbnail.
        if (V.ImageCount() > 0 && V.ImageCount() == viewer->PageCount() && current >= 0)
            viewer->SetPageIndex(current);
        // An index stands for a page only when both counts agree, say 12 thumbnails and 12 pages.
        // The key is stored even if they differ, and the picture code below is not reached for a
        // PDF viewer.
        fShown = key;
        ++fUpdates;
        return;
    }
    TRSBitmap* shown = fView->RSBitmap();
    // Decides where the pixels come from: in these three cases from this view's container,
    // otherwise from the entry's file.
    const bool own = V.StoreType() == TRSStoreType::rstNormal || V.Designing() || V.RSMBitmap().IsVirtual();
    if (own) {
        // Without a current entry, index -1 for example, the view gets a 1 by 1 picture instead of
        // keeping the previous one.
        if (current >= 0 && current < V.ImageCount())
            V.CopyToRSBitmap(current, shown, true);
        else
            shown->Allocate(1, 1, TRSPixelFormat::rs24RGB);
    } else if (const std::string name = V.SelectedFilename();
               name.empty() || !fView->IO().LoadFromFile(name, true)) {
        // Reached for an empty name, which skips the load, and for a failed load. The key is
        // stored below all the same, so the file is not tried again while it stays the current
        // key.
        fView->Blank();
    }
    fView->Update();
    fShown = key;
    ++fUpdates;
}

void TRSMAttachedView::HookButtons(bool Hook) {
    if (!fView)
        return;
    TRSButtonInteraction* buttons = ButtonParams(*fView);
    if (!buttons)
        return; // the overlay buttons are not registered in this program
    // The handlers go through V, whose methods forward to ButtonClick and ButtonState below. They
    // capture this object, so they must be cleared with HookButtons(false) before it goes away.
    if (Hook) {
        buttons->OnButtonClickEx = [this](TObject* Sender, TRSVButton Button, TMouseButton MouseButton,
                                          TShiftState Shift, bool& Handled) {
            V.AttachedViewButtonClick(Sender, Button, MouseButton, Shift, Handled);
        };
        buttons->OnButtonStateEx = [this](TObject* Sender, TRSVButton Button, bool& Visible, bool& Enabled) {
            V.AttachedViewButtonState(Sender, Button, Visible, Enabled);
        };
    } else {
        buttons->OnButtonClickEx = nullptr;
        buttons->OnButtonStateEx = nullptr;
    }
}

// Shift turns a step into a jump to the first or last image. For other buttons Handled stays false
// and nothing moves.
void TRSMAttachedView::ButtonClick(TRSVButton Button, TShiftState Shift, bool& Handled) {
    Handled = false;
    const bool toEnd = Shift.Contains(TShiftStateItem::ssShift);
    if (Button == TRSVButton::rsbtPrevious)
        V.Seek(toEnd ? TRSIOSeekDestination::rsioSeekFirst : TRSIOSeekDestination::rsioSeekPrior);
    else if (Button == TRSVButton::rsbtNext)
        V.Seek(toEnd ? TRSIOSeekDestination::rsioSeekLast : TRSIOSeekDestination::rsioSeekNext);
    else
        return;
    Handled = true;
}

// A button shows only if the search finds an index on its own side of the current one: from 4, a
// result of 6 shows the next button and a result of 4 hides it. Visible is left untouched for
// other buttons.
void TRSMAttachedView::ButtonState(TRSVButton Button, bool& Visible) {
    const int32_t current = V.SelectedImage();
    if (Button == TRSVButton::rsbtPrevious)
        Visible = V.FindVisibleImage(current, -1, 1) < current;
    else if (Button == TRSVButton::rsbtNext)
        Visible = V.FindVisibleImage(current, 1, 1) > current;
}

} // namespace rs
