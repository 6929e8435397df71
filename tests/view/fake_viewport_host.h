#pragma once
// A viewport host for tests of the viewport and of the parts that read it: fixed sizes; an
// update places and builds the tables as the view's does; what the viewport asks of the view
// (notices, zoom steps, navigation) is written down in Log.
#include <string>
#include <vector>

#include "rsviewport.h"

namespace rs {

struct TFakeViewportHost : IRSViewportHost {
    TSize Area{300, 200};
    TSize Control{300, 200};
    TRect Rulers{0, 0, 0, 0};
    bool Bars = true;
    TFrame Frame;
    TSize Bitmap{0, 0};
    TRSScrollBarParams BarParams;
    TRSMouseWheelParams Wheel{TRSMouseWheelParamsAction::rsmwZoom};
    TRSMouseWheelParams WheelAlt{TRSMouseWheelParamsAction::rsmwNone};
    TRSViewport* Viewport = nullptr;
    std::vector<std::string> Log;
    // The last bar positions (horizontal, vertical), in bar units.
    int32_t BarPos[2] = {-1, -1};

    TSize ViewportArea() const override { return Area; }
    TSize ViewportControl() const override { return Control; }
    TRect ViewportRulers() const override { return Rulers; }
    bool ViewportScrollBars() const override { return Bars; }
    TFrame ViewportFrame() const override { return Frame; }
    TSize ViewportClientArea() const override { return Area; }
    bool ViewportCanPaint() const override { return true; }
    TSize ViewportClient() const override { return Area; }
    TSize ViewportBitmap() const override { return Bitmap; }
    const TRSScrollBarParams& ViewportBarParams(bool) const override { return BarParams; }
    void ViewportSetBar(bool Vertical, bool Enabled, double Position, double) override {
        BarPos[Vertical] = Enabled ? static_cast<int32_t>(Position) : -1;
    }
    void ViewportHideBar(TScrollStyle) override {}
    void ViewportBarPosition(bool Vertical, int32_t Position) override { BarPos[Vertical] = Position; }
    void ViewportChanging(int32_t, double&) override {}
    void ViewportChanged(int32_t Change) override { Log.push_back(Change == 0 ? "scrolled" : "zoomed"); }
    void ViewportRestartStable() override {}
    void ViewportLockPaint() override {}
    // Let go with a repaint, the view updates.
    void ViewportUnlockPaint(bool Repaint) override {
        if (Repaint)
            ViewportUpdate();
    }
    void ViewportUpdate() override { ViewportUpdateFor(TRSUpdateReason::rsurDefault); }
    void ViewportUpdateFor(TRSUpdateReason) override {
        if (Viewport) {
            Viewport->Place();
            Viewport->BuildTables();
        }
    }
    void ViewportRepaint() override {}
    void ViewportOriginMoved() override {}
    void ViewportScrolledRows(bool) override {}
    void ViewportZoomStepping(bool In, double&) override { Log.push_back(In ? "in" : "out"); }
    bool ViewportSmoothZoom() const override { return false; }
    void ViewportZoomSmooth(double, int32_t, int32_t) override {}
    const TRSMouseWheelParams& ViewportWheel(bool Alternative) const override {
        return Alternative ? WheelAlt : Wheel;
    }
    bool ViewportKeyDown(TVirtualKey) const override { return false; }
    void ViewportNavigate(bool Next) override { Log.push_back(Next ? "next" : "prior"); }
    bool ViewportMapCoord(bool, bool, bool, int32_t, int32_t&) const override { return false; }
};

} // namespace rs
