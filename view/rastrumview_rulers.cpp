// The view's side of its rulers (rsviewrulerset.h): the maker the tools register, and the
// view's names of the rulers part.
#include "rastrumview.h"
#include "rastrumview_p.h"

namespace rs {

namespace {

// Joins the view to rulers that a registered maker builds. The maker is kept in one function-local
// static for all views and has to be registered before a rulers part asks for its rulers through
// MakeRulers. From then on the view's ruler methods forward to the part in fParts, while the part
// calls back through TRulersHost when the view must be laid out or repainted.
TRSViewRulersMaker& RulersMaker() {
    static TRSViewRulersMaker maker;
    return maker;
}

} // namespace

void SetViewRulersMaker(TRSViewRulersMaker Maker) {
    // Serves later calls of MakeRulers only; rulers already made are not replaced.
    RulersMaker() = std::move(Maker);
}

const TRSViewRulersMaker& ViewRulersMaker() {
    return RulersMaker();
}

std::unique_ptr<IRSViewRulers> TRastrumView::TRulersHost::MakeRulers() {
    // Null when no maker is registered, so the rulers part has to manage without rulers.
    return ViewRulersMaker() ? ViewRulersMaker()(V) : nullptr;
}

void TRastrumView::TRulersHost::RulersLayout() {
    // A changed layout goes through the view's whole update, whereas RulersRepaint only
    // invalidates the client area.
    V.Update();
}

void TRastrumView::TRulersHost::RulersRepaint() {
    V.InvalidateClient();
}

int32_t TRastrumView::RulerAreaLeft() const {
    return fParts->Rulers->AreaLeft();
}

int32_t TRastrumView::RulerAreaTop() const {
    return fParts->Rulers->AreaTop();
}

int32_t TRastrumView::RulerAreaRight() const {
    return fParts->Rulers->AreaRight();
}

int32_t TRastrumView::RulerAreaBottom() const {
    return fParts->Rulers->AreaBottom();
}

TRulerDirs TRastrumView::ShowRulers() const {
    return fParts->Rulers->Shown();
}

void TRastrumView::SetShowRulers(const TRulerDirs& Value) {
    fParts->Rulers->SetShown(Value);
}

IRSViewRulers* TRastrumView::RulerParams() const {
    return fParts->Rulers->Rulers();
}

const TRulerClickEvent& TRastrumView::OnRulerClick() const {
    // Handlers are read from the part's event record but set through the part's own setters, so
    // the part learns of each new one.
    return fParts->Rulers->Events().OnRulerClick;
}

void TRastrumView::SetOnRulerClick(TRulerClickEvent V) {
    // V is the new handler here, not the view as in TRulersHost.
    fParts->Rulers->SetOnClick(std::move(V));
}

const TRulerGetTextEvent& TRastrumView::OnRulerGetText() const {
    return fParts->Rulers->Events().OnRulerGetText;
}

void TRastrumView::SetOnRulerGetText(TRulerGetTextEvent V) {
    fParts->Rulers->SetOnGetText(std::move(V));
}

const TRulerGripClickEvent& TRastrumView::OnRulerGripClick() const {
    return fParts->Rulers->Events().OnRulerGripClick;
}

void TRastrumView::SetOnRulerGripClick(TRulerGripClickEvent V) {
    fParts->Rulers->SetOnGripClick(std::move(V));
}

const TRulerGripClickEvent& TRastrumView::OnRulerGripDblClick() const {
    return fParts->Rulers->Events().OnRulerGripDblClick;
}

void TRastrumView::SetOnRulerGripDblClick(TRulerGripClickEvent V) {
    fParts->Rulers->SetOnGripDblClick(std::move(V));
}

const TRulerGripPosChangeEvent& TRastrumView::OnRulerGripPosChange() const {
    return fParts->Rulers->Events().OnRulerGripPosChange;
}

void TRastrumView::SetOnRulerGripPosChange(TRulerGripPosChangeEvent V) {
    fParts->Rulers->SetOnGripPosChange(std::move(V));
}

void TRastrumView::UpdateRulers(bool DoInvalidate) {
    fParts->Rulers->Update(DoInvalidate);
}

} // namespace rs
