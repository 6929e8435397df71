// Hover toolbars of image views and rich edits.
#include "rsxhovertoolbar.h"

#include <algorithm>

#include "rastrumview.h"
#include "rssettings.h"
#include "rsxlayers_layer.h"
#include "rsxrichedit.h"

namespace rs {

namespace {

// The window set-up both kinds share, and the inner toolbar's.
void SetUpWindow(TCustomForm& Form, TCustomRastrumToolbar& Bar, TTimer& Timer, bool Wide) {
    // Expects a form whose toolbar is still empty. It leaves the timer stopped and the toolbar
    // locked, so neither placement nor button building starts until the constructor or the owner
    // asks for it.
    Form.SetNonActivatingTopmost();
    Timer.SetEnabled(false);
    // A setting of zero or less becomes 1, which keeps the interval positive.
    Timer.SetInterval(std::max(1, GetGlobalSettings()->ProcessingDelayInterval()));
    Bar.SetHideParent(true);
    // The lock goes on before the properties below, so setting them builds no buttons.
    Bar.SetLockUpdate(true);
    Bar.SetHoverToolbar(true);
    Bar.InitKeyboardShortcuts(false);
    Bar.SetImageHue(-1000);
    Bar.SetWideToolbar(Wide);
    Bar.SetAutoScale(GetGlobalSettings()->AutoScale() == TRSDPIScaling::rsdsEnabled);
    Bar.SetParent(&Form);
}

// The work area of the monitor of Control's form (of Fallback without one).
TRect WorkAreaOf(const TWinControl* Control, const TCustomForm& Fallback) {
    // The walk starts at Control itself and goes up its parents; the nearest form decides the
    // monitor. A null Control goes straight to the fallback.
    for (const TWinControl* p = Control; p; p = p->Parent())
        if (const auto* f = dynamic_cast<const TCustomForm*>(p))
            return f->Monitor().WorkareaRect;
    return Fallback.Monitor().WorkareaRect;
}

TRect ClientRectOnScreen(const TWinControl& C) {
    const TPoint o = C.ClientOrigin();
    return TRect{o.X, o.Y, o.X + C.Width(), o.Y + C.Height()};
}

// R is the outer window, border included. With a border of 1, a window of 202 x 26 gives the
// toolbar 200 x 24 at (1, 1).
void ApplyBounds(TCustomForm& Form, TCustomRastrumToolbar& Bar, const TRect& R, int32_t Border) {
    Bar.SetBounds(Border, Border, R.Width() - 2 * Border, R.Height() - 2 * Border);
    Form.SetBounds(R.Left, R.Top, R.Width(), R.Height());
}

} // namespace

// ---------------------------------------------------------------------------------------

TRastrumViewHoverToolbar::TRastrumViewHoverToolbar(TComponent* AOwner, int32_t StartLocked)
    : TCustomForm(AOwner), fToolbar(std::make_unique<TRastrumViewToolbar>(nullptr)) {
    // A provisional size: UpdatePosition replaces it once the window is visible with a view
    // attached.
    SetBounds(Left(), Top(), 777, 69);
    SetUpWindow(*this, *fToolbar, fTimer, GetGlobalSettings()->ImageEditingToolbar()->WideToolbar());
    fTimer.OnTimer = [this](TObject*) { UpdatePosition(); };
    // SetUpWindow has locked the toolbar, and any value but 1 releases it here, before a view is
    // attached.
    if (StartLocked != 1)
        SetLockUpdate(false);
}

TRastrumViewHoverToolbar::~TRastrumViewHoverToolbar() {
    // The timer's handler reads fToolbar, so the timer stops before the toolbar is released.
    fTimer.SetEnabled(false);
    fToolbar.reset();
}

void TRastrumViewHoverToolbar::SetLockUpdate(bool V) {
    fToolbar->SetLockUpdate(V);
}

bool TRastrumViewHoverToolbar::LayerStateChanged() {
    using B = TRastrumViewButton;
    auto* view = dynamic_cast<TRastrumView*>(AttachedRastrumView());
    TRSLayer* layer = view ? view->FirstSelectedLayer() : nullptr;
    // With no view or no selected layer this reports no change, so losing the selection does not
    // count as one here.
    if (!layer || GetLayerStateID(layer) == CurrentStateID())
        return false;
    const TRastrumViewButtons b = CurrentRastrumViewButtons();
    return b.Contains(B::ivbLayersSize) || b.Contains(B::ivbLayersFont) ||
           b.Contains(B::ivbLayersFontStyle) || b.Contains(B::ivbLayersFontAlignment) ||
           b.Contains(B::ivbLayersProps);
}

void TRastrumViewHoverToolbar::SetVisible(bool V) {
    // The base call comes first because UpdatePosition returns early while Visible() is false.
    // Hiding stops the timer.
    TCustomForm::SetVisible(V);
    fTimer.SetEnabled(V);
    if (V)
        UpdatePosition();
}

void TRastrumViewHoverToolbar::UpdatePosition() {
    auto* view = dynamic_cast<TRastrumView*>(AttachedRastrumView());
    if (!Visible() || !view)
        return;
    // Read afresh on every run, so changed settings take effect at the next tick.
    const TRastrumViewToolbarParams& p = GetViewToolbarParams(ButtonMode());
    const bool nearSelection = p.Position() == TRSToolbarPosition::rspAboveSelection ||
                               p.Position() == TRSToolbarPosition::rspBelowSelection;
    TRSHoverPlacement place;
    // The whole view is the target unless a selection or layer below replaces it. An "above
    // selection" position without a selection therefore places the window above the view.
    place.Target = ClientRectOnScreen(*view);
    const TPoint o = view->ClientOrigin();
    if (ButtonMode() == TRSViewMode::rsvSelection && nearSelection && view->Selected()) {
        // The selection is in bitmap coordinates: it is converted to view coordinates, then moved
        // by the client origin to the screen.
        place.Target = TRect{o.X + view->XBmp2Scr(view->SelX1()), o.Y + view->YBmp2Scr(view->SelY1()),
                             o.X + view->XBmp2Scr(view->SelX2()), o.Y + view->YBmp2Scr(view->SelY2())};
    } else if (ButtonMode() == TRSViewMode::rsvLayerSelection && nearSelection) {
        if (TRSLayer* layer = view->FirstSelectedLayer(); layer && layer->Selectable()) {
            // The box is calculated before it is read, since the target has to follow the layer as
            // it is now. It is relative to the client area, hence the added origin.
            layer->CalcClientAreaBox(false);
            const TRect b = layer->ClientAreaBox();
            place.Target = TRect{b.Left + o.X, b.Top + o.Y, b.Right + o.X, b.Bottom + o.Y};
        }
    }
    // The view's monitor counts, not the one this window happens to be on.
    place.WorkArea = WorkAreaOf(view, *this);
    place.ToolbarWidth = fToolbar->PreferredWidth();
    place.ToolbarHeight = fToolbar->ButtonHeight();
    place.Border = kBorder;
    place.Position = p.Position();
    place.Alignment = p.Alignment();
    // For a target top of 300, a toolbar height of 24 and a border of 1, "above" gives y = 300 -
    // 24 - 4 - 2 = 270. The window ends at 296, 4 pixels clear of the target.
    ApplyBounds(*this, *fToolbar, RSPlaceViewHoverToolbar(place), kBorder);
}

// ---------------------------------------------------------------------------------------

TRSRichEditHoverToolbar::TRSRichEditHoverToolbar(TComponent* AOwner, int32_t StartLocked)
    : TCustomForm(AOwner), fToolbar(std::make_unique<TRSRichEditToolbar>(nullptr)) {
    SetBounds(Left(), Top(), 777, 69);
    SetUpWindow(*this, *fToolbar, fTimer, GetGlobalSettings()->RichEditorToolbar()->WideToolbar());
    fTimer.OnTimer = [this](TObject*) { UpdatePosition(); };
    if (StartLocked != 1)
        SetLockUpdate(false);
}

TRSRichEditHoverToolbar::~TRSRichEditHoverToolbar() {
    fTimer.SetEnabled(false);
    fToolbar.reset();
}

void TRSRichEditHoverToolbar::SetLockUpdate(bool V) {
    fToolbar->SetLockUpdate(V);
}

void TRSRichEditHoverToolbar::SetVisible(bool V) {
    TCustomForm::SetVisible(V);
    fTimer.SetEnabled(V);
    if (V)
        UpdatePosition();
}

void TRSRichEditHoverToolbar::UpdatePosition() {
    TWinControl* editor = AttachedRichEdit();
    if (!Visible() || !editor)
        return;
    const TRSRichEditToolbarParams& p = *GetGlobalSettings()->RichEditorToolbar();
    TRSHoverPlacement place;
    place.Target = ClientRectOnScreen(*editor);
    // An attached control that is not a rich edit gives null here and keeps its whole area as the
    // target.
    auto* rich = dynamic_cast<TRSRichEdit*>(editor);
    if (rich && (p.Position() == TRSToolbarPosition::rspAboveSelection ||
                 p.Position() == TRSToolbarPosition::rspBelowSelection)) {
        const TPoint o = editor->ClientOrigin();
        const TPoint a = rich->GetCharPos(rich->SelStart());
        // Without selected text both positions coincide and the target has no width, so a centred
        // toolbar 200 wide starts 100 pixels left of the caret.
        const TPoint b = rich->GetCharPos(rich->SelStart() + rich->SelLength());
        // A character's position is the top of its line: the bottom reaches 30 pixels lower.
        place.Target = TRect{o.X + a.X, o.Y + a.Y, o.X + b.X, o.Y + b.Y + 30};
    }
    place.WorkArea = WorkAreaOf(editor, *this);
    place.ToolbarWidth = fToolbar->PreferredWidth();
    place.ToolbarHeight = fToolbar->ButtonHeight();
    place.Border = kBorder;
    place.Position = p.Position();
    // The in-place editor of a text layer centres its toolbar.
    place.Alignment = dynamic_cast<TRastrumView*>(editor->Owner()) ? TAlignment::taCenter : p.Alignment();
    // A window below the target is pushed up at the work area's bottom: a target bottom of 1000
    // gives y = 1004, but 26 pixels of window do not fit above 1020, so y becomes 994.
    ApplyBounds(*this, *fToolbar, RSPlaceRichEditHoverToolbar(place), kBorder);
}

// ---------------------------------------------------------------------------------------

void InstallHoverToolbars() {
    SetViewHoverToolbarMaker(
        [](TRastrumView& View, TRSViewMode Mode) -> std::unique_ptr<IRSViewHoverToolbar> {
            // Made without an owner component, so the returned pointer alone owns the window. It
            // starts locked so that view and mode are both set before the first build.
            auto h = std::make_unique<TRastrumViewHoverToolbar>(nullptr, 1);
            h->SetAttachedRastrumView(&View);
            h->SetButtonMode(Mode);
            // Unlocking comes last; earlier, the toolbar could build for the wrong mode or without
            // its view.
            h->SetLockUpdate(false);
            return h;
        });
    SetRichEditHoverToolbarMaker([](TRSRichEdit& Edit) -> std::unique_ptr<TCustomForm> {
        auto h = std::make_unique<TRSRichEditHoverToolbar>(nullptr, 1);
        h->SetAttachedRichEdit(&Edit);
        h->SetLockUpdate(false);
        return h;
    });
}

void UninstallHoverToolbars() {
    // This replaces the makers only; windows already handed out stay with their holders.
    SetViewHoverToolbarMaker(nullptr);
    SetRichEditHoverToolbarMaker(nullptr);
}

} // namespace rs
