// The image's resolution and the measurement scale of the view.
#include <algorithm>
#include <cmath>

#include "controls.h"
#include "imglist.h"
#include "menus.h"
#include "rastrumview.h"
#include "rastrumview_p.h"
#include "rsioparams.h"
#include "rsmessages.h"
#include "rssettings.h"
#include "rsxlayers.h"

namespace rs {

// ---------------------------------------------------------------------------------------
// Resolution and measurement scale

// Also what the view contract answers (the clipboard's resolution, the measurement units): the
// I/O component is made on first use, which changes nothing the view shows.
int32_t TRastrumView::DpiX() const {
    return const_cast<TRastrumView*>(this)->IOParams()->DpiX();
}

int32_t TRastrumView::DpiY() const {
    return const_cast<TRastrumView*>(this)->IOParams()->DpiY();
}

void TRastrumView::SetDpiX(int32_t V) {
    IOParams()->SetDpiX(V);
}

void TRastrumView::SetDpiY(int32_t V) {
    IOParams()->SetDpiY(V);
}

void TRastrumView::SetDPI(int32_t dpiX, int32_t dpiY) {
    fParts->Binding->SetDPI(dpiX, dpiY);
}

double TRastrumView::ScaleX() const {
    return fParts->Binding->ScaleX();
}

double TRastrumView::ScaleY() const {
    return fParts->Binding->ScaleY();
}

void TRastrumView::SetScaleX(double V) {
    fParts->Binding->SetScaleX(V);
}

void TRastrumView::SetScaleY(double V) {
    fParts->Binding->SetScaleY(V);
}

void TRastrumView::SetScale(int32_t Pixels, double Value, TRSUnits Units) {
    fParts->Binding->SetScale(Pixels, Value, Pixels, Value, Units);
}

void TRastrumView::SetScale(int32_t PixelsX, double ValueX, int32_t PixelsY, double ValueY, TRSUnits Units) {
    fParts->Binding->SetScale(PixelsX, ValueX, PixelsY, ValueY, Units);
}

} // namespace rs
