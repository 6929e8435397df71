// The image view's side of its hover toolbar's holder (rsviewhoverholder.h): where the window
// stands, which mode applies and how a toolbar is made, and the view's names of the holder.
#include <utility>

#include "forms.h"
#include "rastrumview.h"
#include "rastrumview_parts_p.h"
#include "rsselectionmodel.h"
#include "rssettings.h"
#include "rsviewhoverholder.h"
#include "rsviewhovertoolbar.h"
#include "rsviewlayerops.h"
#include "rsviewmouse.h"
#include "rsviewselection.h"
#include "rsxlayers_layer.h"

namespace rs {

namespace {

// A static local is built at the first call, so a maker can be set even while other statics are
// still being initialised. The reference lets SetViewHoverToolbarMaker replace the one value that
// all views share.
TRSViewHoverToolbarMaker& HoverToolbarMaker() {
    static TRSViewHoverToolbarMaker m;
    return m;
}

// Whether R lies inside Area with a tolerance of a fraction T of R's width and height on
// each edge (T 0: plain containment).
bool InsideWithTolerance(const TRect& R, const TRect& Area, double T) {
    // The cast drops the fraction: R 101 wide with T 0.5 gives a = 50. With an area from 0 to 800,
    // R from -40 to 61 passes, while R from -60 to 41 fails.
    const auto a = static_cast<int32_t>((R.Right - R.Left) * T);
    const auto b = static_cast<int32_t>((R.Bottom - R.Top) * T);
    // Both ends count as inside, so with T 0 a box that just touches the area's edge passes. Each
    // edge is tested against both bounds, so with T 0 swapped edges give the same answer.
    const auto within = [](int32_t V, int32_t Low, int32_t High) { return V >= Low && V <= High; };
    return within(R.Left, Area.Left - a, Area.Right + a) && within(R.Right, Area.Left - a, Area.Right + a) &&
           within(R.Top, Area.Top - b, Area.Bottom + b) && within(R.Bottom, Area.Top - b, Area.Bottom + b);
}

// The search starts at the parent, so a control that is itself a form is not its own answer. The
// nearest form wins; a null control or a chain without a form gives null.
TCustomForm* ParentFormOf(TWinControl* Control) {
    for (TWinControl* p = Control ? Control->Parent() : nullptr; p; p = p->Parent())
        if (auto* f = dynamic_cast<TCustomForm*>(p))
            return f;
    return nullptr;
}

} // namespace

// Returns the maker that was set before, so a caller can put it back later. MakeHoverToolbar reads
// the maker at each call, so a toolbar already made is not affected.
TRSViewHoverToolbarMaker SetViewHoverToolbarMaker(TRSViewHoverToolbarMaker Maker) {
    return std::exchange(HoverToolbarMaker(), std::move(Maker));
}

// Nested in the view because it works with members such as fParts and fDestroying. It holds a
// plain reference, so the view must outlive it.
class TRastrumView::THoverHost final : public IRSViewHoverHost {
  public:
    explicit THoverHost(TRastrumView& View) : V(View) {}

    TWindow HoverWindow() override {
        TWindow w;
        TCustomForm* form = ParentFormOf(&V);
        w.Ready = V.Visible() && V.Enabled() && Screen().ActiveForm() != nullptr;
        // A view that stands in no form gives false here and for OnMainForm; the null test has to
        // come first.
        w.FormShown = form && form->Visible();
        w.OnMainForm = form && form == Application().MainForm();
        w.Focused = V.Focused();
        w.ParentShown = V.Parent() && V.Parent()->Visible();
        return w;
    }

    // The first mode that applies wins: PDF, selected layer, selection, then the general modes.
    // Mode is set before the visibility tests, so false can mean either that no mode applies or
    // that the mode in Mode shows no toolbar just now.
    bool HoverMode(const TRSViewModes& Modes, TRSViewMode& Mode) override {
        using enum TRSViewMode;
        const bool pdf = V.fParts->Mouse->EnabledPdfViewer() != nullptr;
        for (const TRSViewMode m : {rsvPdfEditing, rsvPdfViewing})
            if (Modes.Contains(m) && pdf) {
                Mode = m;
                return true;
            }
        TRect visible;
        V.VisibleClientRect(visible);
        TRSLayer* current = V.CurrentLayerOrNull();
        if (Modes.Contains(rsvLayerSelection) && V.LayersCurrent() > 0 && current && current->Selected()) {
            Mode = rsvLayerSelection;
            // The current layer only decides that this mode applies; the box tested is that of the
            // first selected layer, which may be another one.
            TRSLayer* first = V.fParts->LayerOps->FirstSelectedLayer();
            if (!first)
                return false;
            // The box is calculated anew before it is read below. The tolerance of 0.5 lets a
            // layer 200 wide and 100 high hang out by up to 100 at the sides and 50 at the top or
            // bottom. A layer further out returns false at once, without trying the modes below.
            first->CalcClientAreaBox(false);
            // A press in progress (a layer being drawn or dragged) shows no toolbar.
            return !V.MouseCapture() && InsideWithTolerance(first->ClientAreaBox(), visible, 0.5);
        }
        if (Modes.Contains(rsvSelection) && V.fParts->Sel->Model().Selected()) {
            Mode = rsvSelection;
            TRSViewSelection& sel = *V.fParts->Sel;
            // Any of these means that the selection is still being shaped. SelectMoving is
            // negative when nothing moves, so 0 already counts as a move.
            const bool drawing = sel.PolySelecting || sel.LassoSelecting || sel.RectSelecting ||
                                 sel.CircSelecting || sel.SelectMoving >= 0 ||
                                 sel.SelectResizing != TRSGrip::rsNone;
            // The selection is kept in image coordinates and the visible area in client
            // coordinates, so the corners are converted before the comparison. With tolerance 0 a
            // selection reaching one pixel outside shows no toolbar.
            const TRect onScreen{V.XBmp2Scr(sel.SelX1()), V.YBmp2Scr(sel.SelY1()), V.XBmp2Scr(sel.SelX2()),
                                 V.YBmp2Scr(sel.SelY2())};
            return !drawing && InsideWithTolerance(onScreen, visible, 0);
        }
        // The order decides when several modes are allowed: with rsvEditing and rsvViewing both in
        // Modes, the result is rsvEditing.
        for (const TRSViewMode m : {rsvLayerEditing, rsvEditing, rsvViewing})
            if (Modes.Contains(m)) {
                Mode = m;
                return true;
            }
        return false;
    }

    std::unique_ptr<IRSViewHoverToolbar> MakeHoverToolbar(TRSViewMode Mode) override {
        // Without a maker the result is null, so the caller must be ready for no toolbar.
        // Otherwise the caller owns what the maker returns.
        return HoverToolbarMaker() ? HoverToolbarMaker()(V, Mode) : nullptr;
    }

    void ReclaimActivation() override {
        // A window system that activates every window shown (its activation may still be on
        // its way) gives the view's window the activation back.
        if (TCustomForm* form = ParentFormOf(&V))
            form->Activate();
        // The focus comes after the activation, so that the view has the last word on which
        // control gets it. It is set even when no form was found.
        V.SetFocus();
    }

    void HoverPassEnded() override { GetGlobalSettings()->UpdateToolbars(false); }

    // False tells the caller that no refresh is on its way, because a view being destroyed is sent
    // no more notices. True means that the notice was posted, not that the toolbars are refreshed
    // yet.
    bool PostHoverRefresh() override {
        if (V.fDestroying)
            return false;
        V.PostNotice(WM_VIEWREFRESHTOOLBARS, 0);
        return true;
    }

  private:
    TRastrumView& V;
};

std::unique_ptr<IRSViewHoverHost> TRastrumView::NewHoverHost(TRastrumView& View) {
    return std::make_unique<THoverHost>(View);
}

TRSViewModes TRastrumView::AutoToolbars() const {
    return fParts->Hover->Modes();
}

void TRastrumView::SetAutoToolbars(const TRSViewModes& V) {
    fParts->Hover->SetModes(V);
}

IRSViewHoverToolbar* TRastrumView::Toolbar() const {
    return fParts->Hover->Toolbar();
}

void TRastrumView::RequestToolbarRefresh() {
    fParts->Hover->RequestRefresh();
}

void TRastrumView::UpdateHoverToolbar() {
    fParts->Hover->Update();
}

} // namespace rs
