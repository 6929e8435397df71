/*
 * Changes which rulers are shown and stores their event handlers. Each handler setter saves its
 * function and then hands over the whole set through PassEvents, which does nothing until Update
 * has got rulers from the host.
 */
#include "rsviewrulerset.h"

#include <utility>

namespace rs {

void TRSViewRulerSet::SetShown(const TRulerDirs& Value) {
    if (Value == fShown)
        return;
    fShown = Value;
    // The image area changed: lay out and fit again, then draw the rulers anew.
    fHost.RulersLayout();
    Update(true);
    fHost.RulersRepaint();
}

void TRSViewRulerSet::PassEvents() {
    if (fRulers)
        fRulers->SetRulerEvents(fEvents);
}

void TRSViewRulerSet::SetOnClick(TRulerClickEvent V) {
    fEvents.OnRulerClick = std::move(V);
    PassEvents();
}

void TRSViewRulerSet::SetOnGetText(TRulerGetTextEvent V) {
    fEvents.OnRulerGetText = std::move(V);
    PassEvents();
    Update(true);
}

void TRSViewRulerSet::SetOnGripClick(TRulerGripClickEvent V) {
    fEvents.OnRulerGripClick = std::move(V);
    PassEvents();
}

void TRSViewRulerSet::SetOnGripDblClick(TRulerGripClickEvent V) {
    fEvents.OnRulerGripDblClick = std::move(V);
    PassEvents();
}

void TRSViewRulerSet::SetOnGripPosChange(TRulerGripPosChangeEvent V) {
    fEvents.OnRulerGripPosChange = std::move(V);
    PassEvents();
}

void TRSViewRulerSet::Update(bool DoInvalidate) {
    // While the host answers null, each later update asks again, so a maker registered late still
    // takes effect.
    if (!fRulers) {
        fRulers = fHost.MakeRulers();
        PassEvents();
    }
    if (fRulers)
        fRulers->Update(DoInvalidate);
}

} // namespace rs
