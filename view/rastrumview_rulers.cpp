// The view's side of its rulers: the maker the tools register, the areas the rulers keep
// free at the client's edges, and the calls that keep them in step with the view.
#include "rastrumview.h"

namespace rs {

namespace {

TRSViewRulersMaker& RulersMaker() {
    static TRSViewRulersMaker maker;
    return maker;
}

} // namespace

void SetViewRulersMaker(TRSViewRulersMaker Maker) {
    RulersMaker() = std::move(Maker);
}

const TRSViewRulersMaker& ViewRulersMaker() {
    return RulersMaker();
}

int32_t TRastrumView::RulerAreaLeft() const {
    return fRulerParams ? fRulerParams->RulerAreaLeft() : 0;
}

int32_t TRastrumView::RulerAreaTop() const {
    return fRulerParams ? fRulerParams->RulerAreaTop() : 0;
}

int32_t TRastrumView::RulerAreaRight() const {
    return fRulerParams ? fRulerParams->RulerAreaRight() : 0;
}

int32_t TRastrumView::RulerAreaBottom() const {
    return fRulerParams ? fRulerParams->RulerAreaBottom() : 0;
}

void TRastrumView::SetShowRulers(const TRulerDirs& Value) {
    if (Value == fShowRulers)
        return;
    fShowRulers = Value;
    // The image area changed: lay out and fit again, then draw the rulers anew.
    Update();
    UpdateRulers(true);
    InvalidateClient();
}

void TRastrumView::PassRulerEvents() {
    if (fRulerParams)
        fRulerParams->SetRulerEvents(fRulerEvents);
}

void TRastrumView::SetOnRulerClick(TRulerClickEvent V) {
    fRulerEvents.OnRulerClick = std::move(V);
    PassRulerEvents();
}

void TRastrumView::SetOnRulerGetText(TRulerGetTextEvent V) {
    fRulerEvents.OnRulerGetText = std::move(V);
    PassRulerEvents();
    // Labels are drawn anew with the new texts.
    UpdateRulers(true);
}

void TRastrumView::SetOnRulerGripClick(TRulerGripClickEvent V) {
    fRulerEvents.OnRulerGripClick = std::move(V);
    PassRulerEvents();
}

void TRastrumView::SetOnRulerGripDblClick(TRulerGripClickEvent V) {
    fRulerEvents.OnRulerGripDblClick = std::move(V);
    PassRulerEvents();
}

void TRastrumView::SetOnRulerGripPosChange(TRulerGripPosChangeEvent V) {
    fRulerEvents.OnRulerGripPosChange = std::move(V);
    PassRulerEvents();
}

void TRastrumView::UpdateRulers(bool DoInvalidate) {
    if (!fRulerParams && ViewRulersMaker()) {
        fRulerParams = ViewRulersMaker()(*this);
        PassRulerEvents();
    }
    if (fRulerParams)
        fRulerParams->Update(DoInvalidate);
}

} // namespace rs
