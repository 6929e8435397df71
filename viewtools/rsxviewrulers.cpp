#include "rsxviewrulers.h"

#include <algorithm>
#include <cmath>

#include "graphics.h"
#include "rastrumview.h"
#include "rsmath.h"
#include "rssettings.h"
#include "rsutils_gui.h"
#include "rsutils_sys.h"

namespace rs {

namespace {

constexpr double kHiddenGripPos = -10000;

} // namespace

TRSViewRulerParams::TRSViewRulerParams(TRastrumView* Owner)
    : fView(Owner), fHorz(std::make_unique<TRSRuler>(Owner)), fVert(std::make_unique<TRSRuler>(Owner)) {
    for (bool vertical : {false, true}) {
        TRSRuler& e = Engine(vertical);
        e.LockUpdate();
        e.SetRulerDir(vertical ? TRulerDir::rdVertical : TRulerDir::rdHorizontal);
        e.SetLabelPrecision(2);
        e.SetRulerColor(clBtnShadow);
        e.SetShowBorder(true);
        e.SetGripColorDefault(cl3DLight);
        e.SetGripsKind(0, TGripKind::gkLine);
        e.SetGripsPos(0, kHiddenGripPos);
        e.OnCanUpdate = [this, vertical] {
            return fShow.Contains(vertical ? TRulerDir::rdVertical : TRulerDir::rdHorizontal) &&
                   fView->LockUpdateCount() == 0;
        };
        e.OnInvalidate = [this] { fView->InvalidateClient(); };
        e.UnlockUpdate(false, false);
    }
    Update(false);
}

TRSViewRulerParams::~TRSViewRulerParams() = default;

void TRSViewRulerParams::SetShowRulers(const TRulerDirs& V) {
    fShow = V;
    Update(true);
}

int32_t TRSViewRulerParams::H() const {
    return GetGlobalSettings()->AutoScale() == TRSDPIScaling::rsdsEnabled
               ? RoundToInt32(fHorzHeight * GetDPIScale(fView))
               : fHorzHeight;
}

int32_t TRSViewRulerParams::W() const {
    return GetGlobalSettings()->AutoScale() == TRSDPIScaling::rsdsEnabled
               ? RoundToInt32(fVertWidth * GetDPIScale(fView))
               : fVertWidth;
}

int32_t TRSViewRulerParams::RulerAreaLeft() const {
    return fShow.Contains(TRulerDir::rdVertical) && fVertPos == TGripsDir::gdUp ? W() : 0;
}

int32_t TRSViewRulerParams::RulerAreaRight() const {
    return fShow.Contains(TRulerDir::rdVertical) && fVertPos == TGripsDir::gdDown ? W() : 0;
}

int32_t TRSViewRulerParams::RulerAreaTop() const {
    return fShow.Contains(TRulerDir::rdHorizontal) && fHorzPos == TGripsDir::gdUp ? H() : 0;
}

int32_t TRSViewRulerParams::RulerAreaBottom() const {
    return fShow.Contains(TRulerDir::rdHorizontal) && fHorzPos == TGripsDir::gdDown ? H() : 0;
}

TRect TRSViewRulerParams::HorzRulerRect() const {
    if (!fShow.Contains(TRulerDir::rdHorizontal))
        return TRect{0, 0, -1, -1};
    const int32_t cw = fView->ClientWidth(), ch = fView->ClientHeight();
    const int32_t top = fHorzPos == TGripsDir::gdUp ? 0 : ch - H();
    return TRect{RulerAreaLeft(), top, cw - RulerAreaRight(), top + H()};
}

TRect TRSViewRulerParams::VertRulerRect() const {
    if (!fShow.Contains(TRulerDir::rdVertical))
        return TRect{0, 0, -1, -1};
    const int32_t cw = fView->ClientWidth(), ch = fView->ClientHeight();
    const int32_t left = fVertPos == TGripsDir::gdUp ? 0 : cw - W();
    return TRect{left, RulerAreaTop(), left + W(), ch - RulerAreaBottom()};
}

void TRSViewRulerParams::PixelsPerUnit(double& Px, double& Py) const {
    const double dx = fView->DpiX() * fView->ScaleX(), dy = fView->DpiY() * fView->ScaleY();
    using enum TRSUnits;
    TRSUnits u = fUnits;
    if (dx < 1 || dy < 1)
        u = rsuPixels;
    switch (u) {
    case rsuPixels:
        Px = Py = 1;
        break;
    case rsuInches:
        Px = dx, Py = dy;
        break;
    case rsuCentimeters:
        Px = dx / 2.54, Py = dy / 2.54;
        break;
    case rsuMillimeters:
        Px = dx / 25.4, Py = dy / 25.4;
        break;
    default: {
        const double inches = ConvertUnits(u, rsuInches, 1, 0);
        Px = dx * inches, Py = dy * inches;
        break;
    }
    }
}

void TRSViewRulerParams::Update(bool DoInvalidate) {
    if (fShow.Empty())
        return;
    TRastrumView& v = *fView;
    fHorz->LockUpdate();
    fVert->LockUpdate();
    fHorz->SetOffsetX(0);
    fVert->SetOffsetY(0);
    const TRect hr = HorzRulerRect(), vr = VertRulerRect();
    fHorz->UpdateSize(hr.Right - hr.Left, hr.Bottom - hr.Top);
    fVert->UpdateSize(vr.Right - vr.Left, vr.Bottom - vr.Top);
    double px = 1, py = 1;
    PixelsPerUnit(px, py);
    const double rx = v.ZoomX() / 100, ry = v.ZoomY() / 100;
    auto viewPos = [&](bool Vertical) {
        const double r = Vertical ? ry : rx, p = Vertical ? py : px;
        const double ext = (Vertical ? v.MaxLayerHeight() : v.MaxLayerWidth()) * r;
        const int32_t client = Vertical ? v.ClientHeight() : v.ClientWidth();
        const int32_t start = Vertical ? RulerAreaTop() : RulerAreaLeft();
        const int32_t end = Vertical ? RulerAreaBottom() : RulerAreaRight();
        const int32_t scroll = Vertical ? v.ViewY() : v.ViewX(), off = Vertical ? v.OffsetY() : v.OffsetX();
        const int32_t extent = Vertical ? v.ExtentY() : v.ExtentX();
        if (!Engine(Vertical).Inverted())
            return (start + scroll - off) / r / p;
        if (ext > client)
            return (ext - scroll - extent) / r / p;
        return (off + extent + end - client) / r / p;
    };
    fHorz->SetViewPos(viewPos(false));
    fVert->SetViewPos(viewPos(true));
    // A new unit keeps every guide where it was on the screen.
    if (fUnits != fPrevUnits) {
        for (bool vertical : {false, true}) {
            TRSRuler& e = Engine(vertical);
            const double ratio = e.DotPerUnit() / ((vertical ? py : px) * (vertical ? ry : rx));
            for (int32_t i = 1; i < e.GripsCount(); ++i)
                if (e.GetGripsPos(i) != kHiddenGripPos)
                    e.SetGripsPos(i, e.GetGripsPos(i) * ratio);
        }
        fPrevUnits = fUnits;
    }
    fHorz->SetDotPerUnit(rx * px);
    fVert->SetDotPerUnit(ry * py);
    // Values inside the image: 0 up to its extent in ruler units.
    fHorz->InsideLimit = v.MaxLayerWidth() / px;
    fVert->InsideLimit = v.MaxLayerHeight() / py;
    fHorz->UnlockUpdate(true, false);
    fVert->UnlockUpdate(true, false);
    if (DoInvalidate && fHorz->LockUpdateCount() == 0)
        v.InvalidateClient();
}

void TRSViewRulerParams::SetUnits(TRSUnits V) {
    if (V == fUnits)
        return;
    using enum TRSUnits;
    double f = 10, l = 100;
    switch (V) {
    case rsuInches:
    case rsuFeet:
    case rsuYards:
    case rsuMiles:
        f = 0.03125, l = 0.25;
        break;
    case rsuKM:
    case rsuMeters:
    case rsuCentimeters:
        f = 0.05, l = 0.25;
        break;
    case rsuMillimeters:
    case rsuMicrons:
    case rsuNanometers:
        f = 0.5, l = 2.5;
        break;
    case rsuPixels:
        break;
    }
    fUnits = V;
    for (bool vertical : {false, true}) {
        Engine(vertical).LockUpdate();
        Engine(vertical).SetFrequency(f);
        Engine(vertical).SetLabelFrequency(l);
        Engine(vertical).UnlockUpdate(false, false);
    }
    Update(true);
}

void TRSViewRulerParams::SetHorzHeight(int32_t V) {
    if (V != fHorzHeight) {
        fHorzHeight = V;
        fView->Update();
        Update(true);
    }
}

void TRSViewRulerParams::SetVertWidth(int32_t V) {
    if (V != fVertWidth) {
        fVertWidth = V;
        fView->Update();
        Update(true);
    }
}

void TRSViewRulerParams::SetHorzPos(TGripsDir V) {
    if (V != fHorzPos) {
        fHorzPos = V;
        fHorz->SetGripsDir(V);
        fView->Update();
        Update(true);
    }
}

void TRSViewRulerParams::SetVertPos(TGripsDir V) {
    if (V != fVertPos) {
        fVertPos = V;
        fVert->SetGripsDir(V);
        fView->Update();
        Update(true);
    }
}

// ---------------------------------------------------------------------------------------
// Values

double TRSViewRulerParams::ValueOfClient(bool Vertical, int32_t C) const {
    const TRSRuler& e = Engine(Vertical);
    const double dpu = e.DotPerUnit();
    const int32_t start = Vertical ? RulerAreaTop() : RulerAreaLeft();
    const int32_t end = Vertical ? RulerAreaBottom() : RulerAreaRight();
    const int32_t client = Vertical ? fView->ClientHeight() : fView->ClientWidth();
    if (!(dpu > 0))
        return e.ViewPos();
    return e.Inverted() ? (client - C - end) / dpu + e.ViewPos() : (C - start) / dpu + e.ViewPos();
}

int32_t TRSViewRulerParams::ClientOfValue(bool Vertical, double V) const {
    const TRSRuler& e = Engine(Vertical);
    const int32_t d = RoundToInt32(e.DotPerUnit() * (V - e.ViewPos()));
    const int32_t start = Vertical ? RulerAreaTop() : RulerAreaLeft();
    const int32_t end = Vertical ? RulerAreaBottom() : RulerAreaRight();
    const int32_t client = Vertical ? fView->ClientHeight() : fView->ClientWidth();
    return e.Inverted() ? client - end - d : d + start;
}

double TRSViewRulerParams::FromRuler(bool Vertical, double V) const {
    switch (fPosBase) {
    case TRSRulerPosBase::rsrbRuler:
        return V;
    case TRSRulerPosBase::rsrbScreen:
        return ClientOfValue(Vertical, V);
    case TRSRulerPosBase::rsrbBitmap:
        break;
    }
    const int32_t c = ClientOfValue(Vertical, V);
    return Vertical ? fView->YScr2Bmp(c) : fView->XScr2Bmp(c);
}

double TRSViewRulerParams::ToRuler(bool Vertical, double V) const {
    switch (fPosBase) {
    case TRSRulerPosBase::rsrbRuler:
        return V;
    case TRSRulerPosBase::rsrbScreen:
        return ValueOfClient(Vertical, RoundToInt32(V));
    case TRSRulerPosBase::rsrbBitmap:
        break;
    }
    const int32_t b = RoundToInt32(V);
    return ValueOfClient(Vertical, Vertical ? fView->YBmp2Scr(b) : fView->XBmp2Scr(b));
}

double TRSViewRulerParams::LowerBound(bool Vertical) const {
    const TRSRuler& e = Engine(Vertical);
    return (Vertical ? e.OffsetY() : e.OffsetX()) / e.DotPerUnit();
}

double TRSViewRulerParams::UpperBound(bool Vertical) const {
    const TRSRuler& e = Engine(Vertical);
    TRastrumView& v = *fView;
    const double edge = Vertical ? v.YBmp2Scr(v.MaxLayerHeight()) + e.OffsetY() + v.ViewY() - v.OffsetY()
                                 : v.XBmp2Scr(v.MaxLayerWidth()) + e.OffsetX() + v.ViewX() - v.OffsetX();
    return edge / e.DotPerUnit();
}

double TRSViewRulerParams::SnapValue(bool Vertical, double V, bool Snap) const {
    if (V == kHiddenGripPos)
        return V;
    const TRSRuler& e = Engine(Vertical);
    if (Snap)
        switch (fSnap) {
        case TRSRulerSnapping::rssnNone:
            break;
        case TRSRulerSnapping::rssnSnapToTick:
            if (e.Frequency() > 0)
                V = RoundToInt32(V / e.Frequency()) * e.Frequency();
            break;
        case TRSRulerSnapping::rssnSnapToLabel:
            if (e.LabelFrequency() > 0)
                V = RoundToInt32(V / e.LabelFrequency()) * e.LabelFrequency();
            break;
        case TRSRulerSnapping::rssnSnapToWholeNumber:
            V = RoundToInt32(V);
            break;
        }
    if (fConstrain && e.DotPerUnit() > 0)
        V = std::clamp(V, LowerBound(Vertical), std::max(LowerBound(Vertical), UpperBound(Vertical)));
    return V;
}

void TRSViewRulerParams::SetGuide(bool Vertical, int32_t EngineGrip, double V) {
    Engine(Vertical).SetGripsPos(EngineGrip, SnapValue(Vertical, ToRuler(Vertical, V), true));
}

void TRSViewRulerParams::Resnap() {
    for (bool vertical : {false, true}) {
        TRSRuler& e = Engine(vertical);
        e.LockUpdate();
        for (int32_t i = 1; i < e.GripsCount(); ++i) {
            const double p = e.GetGripsPos(i);
            if (p == kHiddenGripPos)
                continue;
            e.SetGripsPos(i, SnapValue(vertical, ValueOfClient(vertical, ClientOfValue(vertical, p)), true));
        }
        e.UnlockUpdate(false, true);
    }
}

void TRSViewRulerParams::SetSnapGrips(TRSRulerSnapping V) {
    fSnap = V;
    Resnap();
}

void TRSViewRulerParams::SetConstrainGrips(bool V) {
    fConstrain = V;
    Resnap();
}

// ---------------------------------------------------------------------------------------
// Input and painting

bool TRSViewRulerParams::HandleMouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    const TRect hr = HorzRulerRect(), vr = VertRulerRect();
    if (X >= hr.Left && X < hr.Right && Y >= hr.Top && Y < hr.Bottom) {
        fHorz->HandleMouseDown(Button, Shift, X - hr.Left, Y - hr.Top);
        return true;
    }
    if (X >= vr.Left && X < vr.Right && Y >= vr.Top && Y < vr.Bottom) {
        fVert->HandleMouseDown(Button, Shift, X - vr.Left, Y - vr.Top);
        return true;
    }
    fHorz->SetSelectedGrip(-1);
    fVert->SetSelectedGrip(-1);
    return false;
}

bool TRSViewRulerParams::HandleMouseMove(TShiftState Shift, int32_t X, int32_t Y) {
    if (!fView->MouseCapture() && X == fLastX && Y == fLastY && Shift == fLastShift)
        return fLastResult;
    const TRect hr = HorzRulerRect(), vr = VertRulerRect();
    bool result = false;
    auto snapping = [this](bool Vertical) {
        return [this, Vertical](TObject*, double& V) { V = SnapValue(Vertical, V, true); };
    };
    if (fHorz->ClickedGrip() >= 0 || (Y >= hr.Top && Y <= hr.Bottom)) {
        fHorz->HandleMouseMoveEx(Shift, X - hr.Left, Y - hr.Top, snapping(false));
        result = true;
    }
    if (fVert->ClickedGrip() >= 0 || (X >= vr.Left && X <= vr.Right)) {
        fVert->HandleMouseMoveEx(Shift, X - vr.Left, Y - vr.Top, snapping(true));
        result = true;
    }
    const bool overImage = (X < vr.Left || X > vr.Right) && (Y < hr.Top || Y > hr.Bottom);
    if (overImage && fHorz->MaxGripHeight() != 0 && fHorz->GetGripsKind(0) != TGripKind::gkNone) {
        fHorz->LockUpdate();
        fVert->LockUpdate();
        if (fHorz->GripsCount() == 0)
            fHorz->SetGripsCount(1);
        if (fVert->GripsCount() == 0)
            fVert->SetGripsCount(1);
        fHorz->SetGripsPos(0, SnapValue(false, ValueOfClient(false, X), false));
        fVert->SetGripsPos(0, SnapValue(true, ValueOfClient(true, Y), false));
        fHorz->UnlockUpdate(false, true);
        fVert->UnlockUpdate(false, true);
    }
    fLastX = X, fLastY = Y, fLastShift = Shift, fLastResult = result;
    return result;
}

bool TRSViewRulerParams::HandleMouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    if (fHorz->ClickedGrip() >= 0) {
        const TRect r = HorzRulerRect();
        fHorz->HandleMouseUp(Button, Shift, X - r.Left, Y - r.Top);
        return true;
    }
    if (fVert->ClickedGrip() >= 0) {
        const TRect r = VertRulerRect();
        fVert->HandleMouseUp(Button, Shift, X - r.Left, Y - r.Top);
        return true;
    }
    return false;
}

void TRSViewRulerParams::HandleSpecialKey(uint16_t CharCode, TShiftState Shift) {
    const double step =
        Shift.Contains(TShiftStateItem::ssShift) ? fHorz->LabelFrequency() : fHorz->Frequency();
    const bool horzKey = CharCode == vkLeft || CharCode == vkRight;
    if (!horzKey && CharCode != vkUp && CharCode != vkDown)
        return;
    const bool vertical = !horzKey;
    TRSRuler& e = Engine(vertical);
    const int32_t g = e.SelectedGrip();
    if (g <= 0 || g >= e.GripsCount() ||
        !fShow.Contains(vertical ? TRulerDir::rdVertical : TRulerDir::rdHorizontal))
        return;
    const bool back = CharCode == vkLeft || CharCode == vkUp;
    double v = e.GetGripsPos(g) + (back ? -step : step);
    if (fConstrain)
        v = back ? std::max(v, LowerBound(vertical)) : std::min(v, UpperBound(vertical));
    e.SetGripsPos(g, v);
}

void TRSViewRulerParams::Paint(TCanvas& Canvas) {
    if (fShow.Empty())
        return;
    const TRect hr = HorzRulerRect(), vr = VertRulerRect();
    if (fShow.Contains(TRulerDir::rdHorizontal) && fShow.Contains(TRulerDir::rdVertical)) {
        const int32_t x = fVertPos == TGripsDir::gdUp ? 0 : vr.Left;
        const int32_t y = fHorzPos == TGripsDir::gdUp ? 0 : hr.Top;
        Canvas.Brush().SetStyle(TBrushStyle::bsSolid);
        Canvas.Brush().SetColor(fHorz->RulerColor());
        Canvas.FillRect(TRect{x, y, x + W(), y + H()});
    }
    if (fShow.Contains(TRulerDir::rdHorizontal))
        fHorz->DrawToCanvas(Canvas, hr.Left, hr.Top);
    if (fShow.Contains(TRulerDir::rdVertical))
        fVert->DrawToCanvas(Canvas, vr.Left, vr.Top);
}

} // namespace rs
