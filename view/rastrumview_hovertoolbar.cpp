// The view's hover toolbar: when it shows, in which mode, and when it is made again.
#include <utility>

#include "forms.h"
#include "rastrumview.h"
#include "rastrumview_parts_p.h"
#include "rssettings.h"
#include "rsviewhovertoolbar.h"
#include "rsviewselection.h"
#include "rsxlayers_layer.h"

namespace rs {

namespace {

TRSViewHoverToolbarMaker& HoverToolbarMaker() {
    static TRSViewHoverToolbarMaker m;
    return m;
}

// Whether R lies inside Area with a tolerance of a fraction T of R's width and height on
// each edge (T 0: plain containment).
bool InsideWithTolerance(const TRect& R, const TRect& Area, double T) {
    const auto a = static_cast<int32_t>((R.Right - R.Left) * T);
    const auto b = static_cast<int32_t>((R.Bottom - R.Top) * T);
    const auto within = [](int32_t V, int32_t Low, int32_t High) { return V >= Low && V <= High; };
    return within(R.Left, Area.Left - a, Area.Right + a) && within(R.Right, Area.Left - a, Area.Right + a) &&
           within(R.Top, Area.Top - b, Area.Bottom + b) && within(R.Bottom, Area.Top - b, Area.Bottom + b);
}

TCustomForm* ParentFormOf(TWinControl* Control) {
    for (TWinControl* p = Control ? Control->Parent() : nullptr; p; p = p->Parent())
        if (auto* f = dynamic_cast<TCustomForm*>(p))
            return f;
    return nullptr;
}

} // namespace

TRSViewHoverToolbarMaker SetViewHoverToolbarMaker(TRSViewHoverToolbarMaker Maker) {
    return std::exchange(HoverToolbarMaker(), std::move(Maker));
}

void TRastrumView::RetireHoverToolbar() {
    if (!fHoverToolbar)
        return;
    fHoverToolbar->HoverForm().Hide();
    fRetiredHoverToolbar = std::move(fHoverToolbar);
}

void TRastrumView::SetAutoToolbars(const TRSViewModes& V) {
    fAutoToolbars = V;
    UpdateHoverToolbar();
}

void TRastrumView::RequestToolbarRefresh() {
    if (fToolbarRefreshPosted || fDestroying || (fAutoToolbars.Empty() && !fHoverToolbar))
        return;
    fToolbarRefreshPosted = true;
    PostNotice(WM_VIEWREFRESHTOOLBARS, 0);
}

bool TRastrumView::HoverToolbarMode(TRSViewMode& Mode) {
    using enum TRSViewMode;
    const bool pdf = IsPdfViewerEnabled();
    for (const TRSViewMode m : {rsvPdfEditing, rsvPdfViewing})
        if (fAutoToolbars.Contains(m) && pdf) {
            Mode = m;
            return true;
        }
    TRect visible;
    VisibleClientRect(visible);
    TRSLayer* current = CurrentLayerOrNull();
    if (fAutoToolbars.Contains(rsvLayerSelection) && LayersCurrent() > 0 && current && current->Selected()) {
        Mode = rsvLayerSelection;
        TRSLayer* first = FirstSelectedLayer();
        if (!first)
            return false;
        first->CalcClientAreaBox(false);
        // A press in progress (a layer being drawn or dragged) shows no toolbar.
        return !MouseCapture() && InsideWithTolerance(first->ClientAreaBox(), visible, 0.5);
    }
    if (fAutoToolbars.Contains(rsvSelection) && Selected()) {
        Mode = rsvSelection;
        const bool drawing = fParts->Sel->PolySelecting || fParts->Sel->LassoSelecting ||
                             fParts->Sel->RectSelecting || fParts->Sel->CircSelecting ||
                             fParts->Sel->SelectMoving >= 0 || fParts->Sel->SelectResizing != TRSGrip::rsNone;
        const TRect onScreen{XBmp2Scr(SelX1()), YBmp2Scr(SelY1()), XBmp2Scr(SelX2()), YBmp2Scr(SelY2())};
        return !drawing && InsideWithTolerance(onScreen, visible, 0);
    }
    for (const TRSViewMode m : {rsvLayerEditing, rsvEditing, rsvViewing})
        if (fAutoToolbars.Contains(m)) {
            Mode = m;
            return true;
        }
    return false;
}

void TRastrumView::UpdateHoverToolbar() {
    // The last step on every path, also after an exception (which goes no further).
    struct TFinally {
        ~TFinally() { GetGlobalSettings()->UpdateToolbars(false); }
    } finally;
    try {
        TCustomForm* form = ParentFormOf(this);
        const bool basic =
            !fAutoToolbars.Empty() && Visible() && Enabled() && Screen().ActiveForm() != nullptr;
        bool show = basic && form && form->Visible();
        const bool onMainForm = basic && form && form == Application().MainForm();
        TRSViewMode mode = TRSViewMode::rsvEditing;
        show = show && HoverToolbarMode(mode);
        // Only for the view the user works in.
        show = show && Focused();
        if (!show) {
            if (fHoverToolbar && onMainForm)
                fHoverToolbar->HoverForm().Hide();
            else
                RetireHoverToolbar();
            return;
        }
        if (!Parent() || !Parent()->Visible())
            return;
        // Another mode, or buttons of another layer kind: made again.
        if (fHoverToolbar && (fHoverToolbar->ButtonMode() != mode || fHoverToolbar->LayerStateChanged()))
            RetireHoverToolbar();
        // The toolbar let go of last serves again when it still fits.
        if (!fHoverToolbar && fRetiredHoverToolbar && fRetiredHoverToolbar->ButtonMode() == mode &&
            !fRetiredHoverToolbar->LayerStateChanged())
            fHoverToolbar = std::move(fRetiredHoverToolbar);
        if (!fHoverToolbar && HoverToolbarMaker())
            fHoverToolbar = HoverToolbarMaker()(*this, mode);
        if (!fHoverToolbar)
            return;
        if (!fHoverToolbar->HoverForm().Visible()) {
            fHoverToolbar->HoverForm().Show();
            // A window system that activates every window shown (its activation may still be
            // on its way) gives the view's window the activation back.
            form->Activate();
            SetFocus();
        }
        fHoverToolbar->SetButtonMode(mode);
    } catch (...) {
        // A toolbar that cannot be made or shown leaves the view as it is.
    }
}

} // namespace rs
