#include "rsviewport.h"

#include <algorithm>

#include "rsmath.h"

namespace rs {

void TRSViewport::SetZoom(double ZX, double ZY) {
    fZoomX = ZX;
    fZoomY = ZY;
}

void TRSViewport::ZoomKeepCentre(double v, TScrollStyle UpdateDir) {
    const TSize area = fHost.ViewportArea();
    const TRect rulers = fHost.ViewportRulers();
    const int32_t h = area.cx / 2, k = area.cy / 2;
    const int32_t cx = RoundToInt32((rulers.Left + h + fViewX - fOffX) * 100.0 / fZoomX);
    const int32_t cy = RoundToInt32((rulers.Top + k + fViewY - fOffY) * 100.0 / fZoomY);
    const int32_t nx = TruncToInt32(cx * v / 100 - h), ny = TruncToInt32(cy * v / 100 - k);
    int32_t x = nx, y = ny;
    switch (UpdateDir) {
    case TScrollStyle::ssBoth:
        SetZoom(v, v);
        ClampOrigin(x, y);
        fViewX = x;
        fViewY = y;
        break;
    case TScrollStyle::ssHorizontal:
        ClampOrigin(x, y);
        fViewX = x;
        SetZoom(v, fZoomY);
        break;
    case TScrollStyle::ssVertical:
        ClampOrigin(x, y);
        fViewY = y;
        SetZoom(fZoomX, v);
        break;
    default:
        break;
    }
}

bool TRSViewport::SetLayersRect(const TRSRectangle& Rect) {
    const bool changed = !(Rect == fLayersRect);
    fLayersRect = Rect;
    return changed;
}

void TRSViewport::Place() {
    const TSize area = fHost.ViewportArea();
    const TRect rulers = fHost.ViewportRulers();
    const int32_t a = area.cx, b = area.cy;
    fZZWW = RoundToInt32(fLayersRect.width * fZoomX / 100);
    fZZHH = RoundToInt32(fLayersRect.height * fZoomY / 100);
    fOffX = fOffY = 0;
    fExtX = std::min(fZZWW, a);
    fExtY = std::min(fZZHH, b);
    switch (HorizAlignment) {
    case TRSHAlign::rshCenter:
        fOffX = fZZWW < a ? (a - fExtX) / 2 - fLayersRect.x : -fLayersRect.x;
        break;
    case TRSHAlign::rshRight:
        if (fZZWW < a)
            fOffX = std::min(a - fZZWW, a - rulers.Right);
        break;
    case TRSHAlign::rshLeft:
        break;
    }
    switch (VertAlignment) {
    case TRSVAlign::rsvCenter:
        fOffY = fZZHH < b ? (b - fExtY) / 2 - fLayersRect.y : -fLayersRect.y;
        break;
    case TRSVAlign::rsvBottom:
        if (fZZHH < b)
            fOffY = std::min(b - fZZHH, b - rulers.Bottom);
        break;
    case TRSVAlign::rsvTop:
        break;
    }
    fOffX += rulers.Left;
    fOffY += rulers.Top;
}

void TRSViewport::MinOrigin(int32_t& X, int32_t& Y, bool AllowNegative) const {
    X = Y = 0;
    (void)AllowNegative; // layers left of or above layer 0 come with the layer list
}

void TRSViewport::MaxOrigin(int32_t& mx, int32_t& my) const {
    const int32_t lw = fLayersRect.width, lh = fLayersRect.height;
    int32_t w = TruncToInt32(lw * fZoomX / 100), h = TruncToInt32(lh * fZoomY / 100);
    const TSize area = fHost.ViewportArea();
    const int32_t aw = area.cx, ah = area.cy;
    if (fZoomX != fZoomY) {
        if (w > aw + 10)
            w = TruncToInt32((lw + 1) * fZoomX / 100);
        if (h > ah + 10)
            h = TruncToInt32((lh + 1) * fZoomY / 100);
    } else if (w > aw + 10 && h > ah + 10 && fHost.ViewportScrollBars()) {
        w = TruncToInt32((lw + 1) * fZoomX / 100);
        h = TruncToInt32((lh + 1) * fZoomY / 100);
    }
    if (w < 1 || h < 1) {
        mx = my = 0;
        return;
    }
    mx = w - aw;
    my = h - ah;
    // Less than one bitmap pixel to scroll is nothing to scroll.
    if (mx < 0 || TruncToInt32(mx * 100.0 / fZoomX) == 0)
        mx = 0;
    if (my < 0 || TruncToInt32(my * 100.0 / fZoomY) == 0)
        my = 0;
    const TSize control = fHost.ViewportControl();
    const TRect rulers = fHost.ViewportRulers();
    const int32_t cw = control.cx - rulers.Left - rulers.Right;
    const int32_t ch = control.cy - rulers.Top - rulers.Bottom;
    if (fZoomX != fZoomY) {
        if (w <= cw)
            mx = 0;
        if (h <= ch)
            my = 0;
    } else if (w <= cw && h <= ch) {
        mx = my = 0;
    }
}

void TRSViewport::ClampOrigin(int32_t& X, int32_t& Y) const {
    int32_t minX, minY, maxX, maxY;
    MinOrigin(minX, minY, true);
    MaxOrigin(maxX, maxY);
    X = std::clamp(X, minX, std::max(minX, maxX));
    Y = std::clamp(Y, minY, std::max(minY, maxY));
}

// ---------------------------------------------------------------------------------------
// Coordinate tables

// An entry of a whole client-to-bitmap or bitmap-to-client table, from the table when the
// axis holds one, else computed.
int32_t TRSViewport::ScrEntry(bool Vertical, int32_t Index) const {
    const TAxisTables& t = Tables(Vertical);
    return t.Scr2Bmp.empty() ? t.Axis.Column(Index) : t.Scr2Bmp[static_cast<size_t>(Index)];
}

int32_t TRSViewport::BmpEntry(bool Vertical, int32_t Index) const {
    const TAxisTables& t = Tables(Vertical);
    return t.Bmp2Scr.empty() ? t.Axis.Offset(Index) : t.Bmp2Scr[static_cast<size_t>(Index)];
}

int32_t TRSViewport::Snapped(int32_t Offset, bool Vertical) const {
    const TAxisTables& t = Tables(Vertical);
    const int32_t zz = Vertical ? fZZHH : fZZWW;
    if (Offset < 0)
        return 0;
    if (Offset < zz && Offset < t.Scr2BmpEntries) {
        const int32_t c = ScrEntry(Vertical, Offset);
        if (c >= 0 && c < t.Axis.BitmapEntries())
            return BmpEntry(Vertical, c);
    }
    return Offset;
}

// One axis of the visible source window of the layers: its first layer pixel o1, its width
// o2 and the client pixels r they cover, from the zoom, the origin and the extents.
void TRSViewport::SourceWindowAxis(bool Vertical) {
    TAxisTables& t = Vertical ? fY : fX;
    const int32_t size = Vertical ? fLayersRect.height : fLayersRect.width;
    const int32_t zz = Vertical ? fZZHH : fZZWW, ext = Vertical ? fExtY : fExtX;
    const double zoom = Vertical ? fZoomY : fZoomX;
    int32_t o1 = 0, o2 = 0, r;
    if (zz != 0) {
        const double ratio = static_cast<double>(size) / zz;
        o1 = RoundToInt32(Snapped(Vertical ? fViewY : fViewX, Vertical) * ratio);
        o2 = RoundToInt32(ratio * ext);
        if (o1 + o2 > size)
            o2 -= 1;
    }
    if (zoom <= 100) {
        r = ext;
    } else {
        r = TruncToInt32(o2 * zoom / 100);
        if (r < ext && o1 + o2 + 1 <= size) {
            ++o2;
            r = TruncToInt32(o2 * zoom / 100);
        }
    }
    t.o1 = o1;
    t.o2 = o2;
    t.r = r;
}

void TRSViewport::BuildTables() {
    SourceWindowAxis(false);
    SourceWindowAxis(true);
    const int32_t lw = fLayersRect.width, lh = fLayersRect.height;
    if (fZoomX != fX.LastZoom || fZoomY != fY.LastZoom || fX.r != fX.LastR || fY.r != fY.LastR ||
        lw != fX.LastLayers || lh != fY.LastLayers) {
        for (TAxisTables* t : {&fX, &fY}) {
            // Freed, not only emptied: an axis too long for whole tables holds none.
            std::vector<int32_t>().swap(t->Scr2Bmp);
            std::vector<int32_t>().swap(t->Bmp2Scr);
            t->Scr2BmpEntries = 0;
            t->Axis = TRSViewAxis();
            t->Scr2BmpSize = t->Bmp2ScrSize = 0;
            t->Scr2BmpStart = t->Bmp2ScrStart = 0;
        }
        if (fX.r != 0 && fY.r != 0 && lw != 0 && lh != 0) {
            // The whole tables while they are small (see TRSViewAxis), none otherwise (every
            // entry is then answered on its own), and the extents of the windows.
            const auto fill = [](TAxisTables& t, double Zoom, int32_t ZZ, int32_t LayersSize) {
                t.Axis = TRSViewAxis(Zoom, ZZ, t.r, LayersSize);
                t.Scr2BmpSize = t.r;
                t.Bmp2ScrSize = TruncToInt32(t.r * 100.0 / Zoom);
                t.Scr2BmpEntries = t.Axis.ClientEntries();
                if (t.Axis.Small())
                    t.Axis.Fill(t.Scr2Bmp, t.Bmp2Scr);
            };
            fill(fX, fZoomX, fZZWW, lw);
            fill(fY, fZoomY, fZZHH, lh);
        }
        fX.LastZoom = fZoomX;
        fY.LastZoom = fZoomY;
        fX.LastR = fX.r;
        fY.LastR = fY.r;
        fX.LastLayers = lw;
        fY.LastLayers = lh;
    }
    if (fX.Scr2BmpSize > 0) {
        const int32_t cx = std::min(Snapped(fViewX, false), fX.Scr2BmpEntries - 1);
        const int32_t cy = std::min(Snapped(fViewY, true), fY.Scr2BmpEntries - 1);
        fX.Scr2BmpStart = cx;
        fY.Scr2BmpStart = cy;
        // The bitmap-to-client window starts at the first visible column and counts from the
        // snapped origin: the whole table holds offsets from the image's left edge, which at
        // a fractional zoom are not the same from every column on.
        fX.Bmp2ScrStart = std::max(0, fX.o1);
        fY.Bmp2ScrStart = std::max(0, fY.o1);
        fX.Bmp2ScrBase = cx;
        fY.Bmp2ScrBase = cy;
        for (TAxisTables* t : {&fX, &fY}) {
            // The windows never reach past their tables.
            t->Scr2BmpSize = std::min(t->Scr2BmpSize, t->Scr2BmpEntries - t->Scr2BmpStart);
            // Every visible column is in the window: the last one, partly shown, would
            // otherwise go through the rounding formula and land on the column before it.
            t->Bmp2ScrSize =
                std::min(std::max(t->Bmp2ScrSize, t->o2 + 1), t->Axis.BitmapEntries() - t->Bmp2ScrStart);
        }
    }
}

TRSViewLutInfo TRSViewport::LutInfo() const {
    TRSViewLutInfo i{};
    i.GXScr2Bmp = &fX.Scr2Bmp;
    i.GYScr2Bmp = &fY.Scr2Bmp;
    i.GXBmp2Scr = &fX.Bmp2Scr;
    i.GYBmp2Scr = &fY.Bmp2Scr;
    // Windows into whole tables only: an axis too long to hold whole has none.
    const bool has = fX.Scr2BmpSize > 0;
    const auto window = [has](const std::vector<int32_t>& t, int32_t Start) {
        return has && !t.empty() ? t.data() + Start : nullptr;
    };
    i.XScr2Bmp = window(fX.Scr2Bmp, fX.Scr2BmpStart);
    i.YScr2Bmp = window(fY.Scr2Bmp, fY.Scr2BmpStart);
    i.XBmp2Scr = window(fX.Bmp2Scr, fX.Bmp2ScrStart);
    i.YBmp2Scr = window(fY.Bmp2Scr, fY.Bmp2ScrStart);
    i.XScr2BmpSize = fX.Scr2BmpSize;
    i.YScr2BmpSize = fY.Scr2BmpSize;
    i.XBmp2ScrSize = fX.Bmp2ScrSize;
    i.YBmp2ScrSize = fY.Bmp2ScrSize;
    i.o1x = fX.o1;
    i.o1y = fY.o1;
    i.o2x = fX.o2;
    i.o2y = fY.o2;
    i.rx = fX.r;
    i.ry = fY.r;
    return i;
}

int32_t TRSViewport::Scr2Bmp(int32_t V, bool Vertical) const {
    const TAxisTables& t = Tables(Vertical);
    const int32_t d = V - (Vertical ? fOffY : fOffX);
    if (d >= 0 && d < t.Scr2BmpSize)
        return ScrEntry(Vertical, t.Scr2BmpStart + d);
    return TruncToInt32(d * 100.0 / (Vertical ? fZoomY : fZoomX) + t.o1);
}

int32_t TRSViewport::Bmp2Scr(int32_t V, bool Vertical) const {
    const TAxisTables& t = Tables(Vertical);
    const int32_t off = Vertical ? fOffY : fOffX;
    const int32_t d = V - t.o1;
    if (d >= 0 && d < t.Bmp2ScrSize)
        return off + BmpEntry(Vertical, t.Bmp2ScrStart + d) - t.Bmp2ScrBase;
    const double zoom = Vertical ? fZoomY : fZoomX;
    const int32_t s = Snapped(Vertical ? fViewY : fViewX, Vertical);
    return RoundToInt32((static_cast<double>(V) - RoundToInt32(s * 100.0 / zoom)) * zoom / 100 + off);
}

} // namespace rs
