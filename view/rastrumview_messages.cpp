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
    SetDpiX(dpiX);
    SetDpiY(dpiY);
}

void TRastrumView::SetScaleX(double V) {
    if (V == fScaleX)
        return;
    fScaleX = V;
    InvalidateClient();
}

void TRastrumView::SetScaleY(double V) {
    if (V == fScaleY)
        return;
    fScaleY = V;
    InvalidateClient();
}

void TRastrumView::SetScale(int32_t Pixels, double Value, TRSUnits Units) {
    SetScale(Pixels, Value, Pixels, Value, Units);
}

void TRastrumView::SetScale(int32_t PixelsX, double ValueX, int32_t PixelsY, double ValueY, TRSUnits Units) {
    double f = 0;
    switch (Units) {
    case TRSUnits::rsuInches:
        f = 1;
        break;
    case TRSUnits::rsuKM:
        f = 0.0000254;
        break;
    case TRSUnits::rsuMeters:
        f = 0.0254;
        break;
    case TRSUnits::rsuCentimeters:
        f = 2.54;
        break;
    case TRSUnits::rsuMillimeters:
        f = 25.4;
        break;
    case TRSUnits::rsuMicrons:
        f = 25400;
        break;
    case TRSUnits::rsuNanometers:
        f = 25400000;
        break;
    case TRSUnits::rsuFeet:
        f = 1.0 / 12;
        break;
    case TRSUnits::rsuYards:
        f = 1.0 / 36;
        break;
    case TRSUnits::rsuMiles:
        f = 1.0 / 63360;
        break;
    default:
        throw ERSException(SInvalidUnit());
    }
    const int32_t dx = DpiX(), dy = DpiY();
    if (dx <= 0 || dy <= 0)
        throw ERSException(SViewDPINotSet());
    if (ValueX == 0 || ValueY == 0 || !std::isfinite(ValueX) || !std::isfinite(ValueY))
        throw ERSException(SInvalidScaleValue());
    SetScaleX(PixelsX / (dx * ValueX / f));
    SetScaleY(PixelsY / (dy * ValueY / f));
    Update();
}

} // namespace rs
