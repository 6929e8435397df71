/*
 * Keeps a view's horizontal and vertical ruler in step with its scroll position, zoom and units,
 * and turns mouse and key input into grip moves. Update is the centre: under a lock on both rulers
 * it derives their size, ViewPos and DotPerUnit from the view, and setters that change layout or
 * units end there. Positions travel between client pixels, ruler values and a public base chosen
 * by the caller; snapping and clamping work on ruler values. Grip 0 of each ruler is the cursor
 * grip, so public grip indexes are one lower than the ruler's own.
 */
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

bool Horizontal(const TRSRuler& R) {
    return R.RulerDir() == TRulerDir::rdHorizontal;
}

// Both edges count as inside, so the 0 to -1 rectangle of a hidden ruler matches no coordinate.
bool InColumns(const TRect& R, int32_t X) {
    return X >= R.Left && X <= R.Right;
}

bool InRows(const TRect& R, int32_t Y) {
    return Y >= R.Top && Y <= R.Bottom;
}

// The lock keeps each setter from redrawing the ruler on its own. The unlock draws it once without
// asking the view to repaint, as this runs while the rulers are still being built.
void SetUpRuler(TRSRuler& R, TRastrumView& View) {
    R.LockUpdate();
    R.SetLabelPrecision(2);
    R.SetRulerColor(clBtnShadow);
    R.SetShowBorder(true);
    R.SetGripColorDefault(cl3DLight);
    R.SetGripsCount(1);
    R.SetGripsKind(0, TGripKind::gkLine);
    R.SetGripsPos(0, kRulerHiddenPos);
    R.OnInvalidate = [&View] { View.InvalidateClient(); };
    R.UnlockUpdate(true, false);
}

} // namespace

TRSViewRulerParams::TRSViewRulerParams(TRastrumView& View)
    : fView(View), fHorz(std::make_unique<TRSRuler>(&View)), fVert(std::make_unique<TRSRuler>(&View)) {
    // The direction is set first because the later callbacks and size calculations tell the rulers
    // apart by it.
    fVert->SetRulerDir(TRulerDir::rdVertical);
    SetUpRuler(*fHorz, View);
    SetUpRuler(*fVert, View);
    // The view draws a ruler only while it is shown.
    fHorz->OnCanUpdate = [this] { return Shown(TRulerDir::rdHorizontal); };
    // The callbacks capture this, so the object has to stay at its address for as long as the
    // rulers live.
    fVert->OnCanUpdate = [this] { return Shown(TRulerDir::rdVertical); };
    // The position is read back after the write, so an auto-scroll step learns whether the view
    // really moved and not just that it was asked to.
    fHorz->OnViewScroll = [this](int32_t k) {
        const int32_t before = fView.ViewX();
        fView.SetViewX(before + k);
        return fView.ViewX() != before;
    };
    fVert->OnViewScroll = [this](int32_t k) {
        const int32_t before = fView.ViewY();
        fView.SetViewY(before + k);
        return fView.ViewY() != before;
    };
    Update(false);
}

TRSViewRulerParams::~TRSViewRulerParams() = default;

bool TRSViewRulerParams::Shown(TRulerDir D) const {
    return fView.ShowRulers().Contains(D);
}

// With scaling on, a stored height of 20 at a DPI scale of 1.5 gives 30 pixels; the stored value
// itself stays unscaled.
int32_t TRSViewRulerParams::ScaledHeight() const {
    return RulerAutoScaling() ? RoundToInt32(fHorzHeight * GetDPIScale(&fView)) : fHorzHeight;
}

int32_t TRSViewRulerParams::ScaledWidth() const {
    return RulerAutoScaling() ? RoundToInt32(fVertWidth * GetDPIScale(&fView)) : fVertWidth;
}

// The four RulerArea methods give the margin a ruler takes from each side of the client area. They
// answer 0 when the ruler is hidden or stands on the opposite side, so callers can add them
// without a check.
int32_t TRSViewRulerParams::RulerAreaLeft() const {
    return Shown(TRulerDir::rdVertical) && fVertPos == TGripsXDir::gdLeft ? ScaledWidth() : 0;
}

int32_t TRSViewRulerParams::RulerAreaRight() const {
    return Shown(TRulerDir::rdVertical) && fVertPos == TGripsXDir::gdRight ? ScaledWidth() : 0;
}

int32_t TRSViewRulerParams::RulerAreaTop() const {
    return Shown(TRulerDir::rdHorizontal) && fHorzPos == TGripsDir::gdUp ? ScaledHeight() : 0;
}

int32_t TRSViewRulerParams::RulerAreaBottom() const {
    return Shown(TRulerDir::rdHorizontal) && fHorzPos == TGripsDir::gdDown ? ScaledHeight() : 0;
}

// Right and bottom are exclusive. In a 400 by 300 client with a 20 pixel strip on top and a 30
// pixel vertical ruler at the left, the result is 30, 0, 400, 20; the corner of 30 by 20 belongs
// to neither ruler.
TRect TRSViewRulerParams::HorzRulerRect() const {
    if (!Shown(TRulerDir::rdHorizontal))
        return TRect{0, 0, -1, -1};
    const int32_t cw = fView.ClientWidth(), ch = fView.ClientHeight(), h = ScaledHeight();
    const bool up = fHorzPos == TGripsDir::gdUp;
    return TRect{RulerAreaLeft(), up ? 0 : ch - h, cw - RulerAreaRight(), up ? h : ch};
}

// Leaves out the horizontal strip in the same way: with a 20 pixel strip on top of a 300 pixel
// high client, this ruler runs from 20 to 300.
TRect TRSViewRulerParams::VertRulerRect() const {
    if (!Shown(TRulerDir::rdVertical))
        return TRect{0, 0, -1, -1};
    const int32_t cw = fView.ClientWidth(), ch = fView.ClientHeight(), w = ScaledWidth();
    const bool left = fVertPos == TGripsXDir::gdLeft;
    return TRect{left ? 0 : cw - w, RulerAreaTop(), left ? w : cw, ch - RulerAreaBottom()};
}

// Both rulers get the same handlers, and an empty one in Events clears what was set before.
void TRSViewRulerParams::SetRulerEvents(const TRSRulerEvents& Events) {
    for (TRSRuler* r : {fHorz.get(), fVert.get()}) {
        r->OnRulerClick = Events.OnRulerClick;
        r->OnRulerGetText = Events.OnRulerGetText;
        r->OnRulerGripClick = Events.OnRulerGripClick;
        r->OnRulerGripDblClick = Events.OnRulerGripDblClick;
        r->OnRulerGripPosChange = Events.OnRulerGripPosChange;
    }
}

// Assigning to a ruler's font triggers an update of that ruler, hence the locks around both
// assignments.
void TRSViewRulerParams::SetFont(const TFont& V) {
    fHorz->LockUpdate();
    fVert->LockUpdate();
    fHorz->Font().Assign(V);
    fVert->Font().Assign(V);
    UnlockBoth(false);
    Update(true);
}

void TRSViewRulerParams::UnlockBoth(bool DoInvalidate) {
    fHorz->UnlockUpdate(true, DoInvalidate);
    fVert->UnlockUpdate(true, DoInvalidate);
}

// Answers the image pixels in one unit at 100 percent zoom; Update multiplies the zoom in
// afterwards. At 254 dots per inch a centimetre has 100 pixels and a millimetre 10.
void TRSViewRulerParams::PixelsPerUnit(double& px, double& py) {
    const double dx = fView.DpiX() * fView.ScaleX(), dy = fView.DpiY() * fView.ScaleY();
    // Below one dot per inch a physical scale makes no sense, so fUnits itself changes to pixels.
    // Update then sees a difference from fPrevUnits and converts the grips.
    if (dx < 1 || dy < 1)
        fUnits = TRSUnits::rsuPixels;
    switch (fUnits) {
    case TRSUnits::rsuPixels:
        px = py = 1;
        break;
    case TRSUnits::rsuInches:
        px = dx;
        py = dy;
        break;
    case TRSUnits::rsuCentimeters:
        px = dx / 2.54;
        py = dy / 2.54;
        break;
    case TRSUnits::rsuMillimeters:
        px = dx / 25.4;
        py = dy / 25.4;
        break;
    default: {
        // The remaining units go through inches: k is the length of one unit in inches.
        const double k = ConvertUnits(fUnits, TRSUnits::rsuInches, 1, 0);
        px = k * dx;
        py = k * dy;
    }
    }
}

// The value at the ruler's start, or at its end when inverted. The strip begins behind the other
// ruler, so that margin counts as scrolled: margin 20, view position 100, offset 0, Ratio 2 and
// PerUnit 1 give 60.
double TRSViewRulerParams::ViewPosOf(const TRSRuler& R, double Ratio, double PerUnit) const {
    const bool h = Horizontal(R);
    const double extent = (h ? fView.MaxLayerWidth() : fView.MaxLayerHeight()) * Ratio;
    const double view = h ? fView.ViewX() : fView.ViewY();
    const double off = h ? fView.OffsetX() : fView.OffsetY();
    const double ext = h ? fView.ExtentX() : fView.ExtentY();
    const double client = h ? fView.ClientWidth() : fView.ClientHeight();
    if (!R.Inverted())
        return ((h ? RulerAreaLeft() : RulerAreaTop()) + view - off) / Ratio / PerUnit;
    // Inverted values count from the image's far end: of 1000 zoomed pixels, with view position
    // 100 and 400 visible, 500 are left beyond the visible end.
    if (extent > client)
        return (extent - view - ext) / Ratio / PerUnit;
    // The image fits in the client area, so its placement decides. Offset 50, extent 300, no
    // margin and a client of 400 give -50, since the ruler reaches 50 pixels past the image.
    return (off + ext + (h ? RulerAreaRight() : RulerAreaBottom()) - client) / Ratio / PerUnit;
}

void TRSViewRulerParams::Update(bool DoInvalidate) {
    // With no ruler shown nothing is derived, and a change of units stays pending in fPrevUnits
    // until an Update with a ruler shown.
    if (fView.ShowRulers().Empty())
        return;
    // The setters below each update their ruler; the locks join them into one redraw at
    // UnlockBoth.
    fHorz->LockUpdate();
    fVert->LockUpdate();
    fHorz->SetOffsetX(0);
    fVert->SetOffsetY(0);
    const TRect hr = HorzRulerRect(), vr = VertRulerRect();
    // The hidden ruler's rectangle has a width and height of -1, which max turns into 0.
    fHorz->UpdateSize(std::max(0, hr.Right - hr.Left), std::max(0, hr.Bottom - hr.Top));
    fVert->UpdateSize(std::max(0, vr.Right - vr.Left), std::max(0, vr.Bottom - vr.Top));
    double px = 1, py = 1;
    PixelsPerUnit(px, py);
    const double rx = fView.ZoomX() / 100, ry = fView.ZoomY() / 100;
    fHorz->SetViewPos(ViewPosOf(*fHorz, rx, px));
    fVert->SetViewPos(ViewPosOf(*fVert, ry, py));
    // The limit is in ruler units and independent of zoom: 3000 pixels at 100 per centimetre make
    // 30.
    fHorz->InsideLimit = fView.MaxLayerWidth() / px;
    fVert->InsideLimit = fView.MaxLayerHeight() / py;
    if (fUnits != fPrevUnits) {
        // Every grip keeps its place on the screen.
        auto keep = [](TRSRuler& R, double NewDpu) {
            // This has to run before SetDotPerUnit below, because the old scale is still read from
            // the ruler. A grip at 100 with 1 pixel per unit goes to 2 when a unit becomes 50
            // pixels. The hidden position is a marker compared exactly, so it must not be scaled.
            const double old = R.DotPerUnit();
            for (int32_t i = 0; i < R.GripsCount(); ++i) {
                const double p = R.GetGripsPos(i);
                if (p != kRulerHiddenPos && NewDpu > 0)
                    R.SetGripsPos(i, p * old / NewDpu);
            }
        };
        keep(*fHorz, px * rx);
        keep(*fVert, py * ry);
        fPrevUnits = fUnits;
    }
    fHorz->SetDotPerUnit(rx * px);
    fVert->SetDotPerUnit(ry * py);
    UnlockBoth(false);
    // If a caller still holds its own lock, the count is above 0 here and no repaint is requested.
    if (DoInvalidate && fHorz->LockUpdateCount() == 0)
        fView.InvalidateClient();
}

// For changes that alter the strips' place or thickness. The view goes first so that Update reads
// its new offsets and extents.
void TRSViewRulerParams::ViewUpdate() {
    fView.Update();
    Update(true);
}

void TRSViewRulerParams::Paint(TCanvas& Canvas) {
    const bool h = Shown(TRulerDir::rdHorizontal), v = Shown(TRulerDir::rdVertical);
    if (!h && !v)
        return;
    const TRect hr = HorzRulerRect(), vr = VertRulerRect();
    if (h && v) {
        // The corner where the two rulers meet: the tick bands continue, the rest is plain.
        const TRect corner{vr.Left, hr.Top, vr.Right, hr.Bottom};
        Canvas.Brush().SetStyle(TBrushStyle::bsSolid);
        Canvas.Brush().SetColor(fHorz->RulerColor());
        Canvas.FillRect(corner);
        // The whole corner has the band colour by now; covering the inner part leaves an L along
        // the outer edges. For a 30 by 20 corner at the top left with bands of 12 (vertical) and 8
        // (horizontal), the inner part is 12 to 30 by 8 to 20.
        const int32_t bh = fHorz->RulerBandSize(), bv = fVert->RulerBandSize();
        const bool up = fHorzPos == TGripsDir::gdUp, left = fVertPos == TGripsXDir::gdLeft;
        const TRect inner{left ? corner.Left + bv : corner.Left, up ? corner.Top + bh : corner.Top,
                          left ? corner.Right : corner.Right - bv, up ? corner.Bottom : corner.Bottom - bh};
        Canvas.Brush().SetColor(fHorz->Background());
        Canvas.FillRect(inner);
        // A single pixel at the corner's point nearest the image, where the inner edges of the two
        // strips meet.
        if (fHorz->ShowBorder())
            Canvas.SetPixels(left ? corner.Right - 1 : corner.Left, up ? corner.Bottom - 1 : corner.Top,
                             clBtnShadow);
    }
    if (h)
        fHorz->DrawToCanvas(Canvas, hr.Left, hr.Top);
    if (v)
        fVert->DrawToCanvas(Canvas, vr.Left, vr.Top);
}

// Answers the client coordinates of the lines that continue a ruler's labels across the image, in
// ascending value order. The result is empty when the ruler is hidden or its scale cannot be
// drawn.
std::vector<int32_t> TRSViewRulerParams::GuideLines(TRulerDir D) {
    std::vector<int32_t> out;
    const bool h = D == TRulerDir::rdHorizontal;
    const TRSRuler& r = h ? *fHorz : *fVert;
    const double p = r.DotPerUnit(), v = r.ViewPos();
    double f = fHorz->LabelFrequency();
    // Written as negated comparisons so that NaN is refused too. The doubling loop below relies on
    // a positive, finite product to come to an end.
    if (!Shown(D) || !(p > 0) || !(f > 0) || !std::isfinite(p * f))
        return out;
    const int32_t minSpacing = fHorz->MinLabelSpacing();
    // With 0.5 pixels per unit and labels every 40 units the gap is 20 pixels; for a minimum of 30
    // it doubles once, to 80 units and 40 pixels.
    while (minSpacing > 0 && std::max(1, RoundToInt32(p * f)) < minSpacing)
        f *= 2;
    const int32_t client = h ? fView.ClientWidth() : fView.ClientHeight();
    const int32_t start = h ? RulerAreaLeft() : RulerAreaTop(),
                  end = h ? RulerAreaRight() : RulerAreaBottom();
    const double limit = h ? fView.MaxLayerWidth() : fView.MaxLayerHeight();
    const bool negatives = r.DisplayNegativeValues() == TRSNegativeValueDisplay::rsnvAlways;
    // The two extra steps make up for the fraction cut off by the cast and for a first line that
    // may lie before the start.
    const int64_t n = static_cast<int64_t>(client / p / f) + 2;
    for (int64_t g = 0; g < n; ++g) {
        // Truncation starts at a multiple of f near the view position: for v 100 and f 80 the
        // first line is 80, which falls before the start and is dropped by the test on c.
        const double o = f * (std::trunc(v / f) + static_cast<double>(g));
        int32_t c = start + RoundToInt32(p * (o - v));
        const bool inside = c > start && ((o >= 0 && o <= limit) || negatives);
        // Mirroring comes after the inside test, which works on unmirrored coordinates. With
        // client 400, start 20 and end 0, a line at 60 moves to 360, still 40 pixels from the
        // ruler's origin.
        if (r.Inverted())
            c = client + start - c - end;
        if (inside)
            out.push_back(c);
    }
    return out;
}

// ---------------------------------------------------------------------------------------
// Values, positions, snapping

double TRSViewRulerParams::ValueOfClient(const TRSRuler& R, double C) const {
    const double dpu = R.DotPerUnit();
    // Without a usable scale the division below is impossible, so every pixel answers the start
    // value.
    if (dpu <= 0)
        return R.ViewPos();
    // The margin of the other ruler is taken off first: pixel 120 with margin 20, 2 pixels per
    // unit and ViewPos 10 is the value 60. When inverted, the distance runs from the opposite
    // side.
    if (Horizontal(R))
        return (R.Inverted() ? fView.ClientWidth() - C - RulerAreaRight() : C - RulerAreaLeft()) / dpu +
               R.ViewPos();
    return (R.Inverted() ? fView.ClientHeight() - C - RulerAreaBottom() : C - RulerAreaTop()) / dpu +
           R.ViewPos();
}

// The inverse of ValueOfClient, rounded to a whole pixel, so a value sent there and back can shift
// by up to half a pixel.
int32_t TRSViewRulerParams::ClientOfValue(const TRSRuler& R, double V) const {
    const int32_t d = RoundToInt32(R.DotPerUnit() * (V - R.ViewPos()));
    if (Horizontal(R))
        return R.Inverted() ? fView.ClientWidth() - RulerAreaRight() - d : d + RulerAreaLeft();
    return R.Inverted() ? fView.ClientHeight() - RulerAreaBottom() - d : d + RulerAreaTop();
}

// Converts a ruler value to the base callers see; RulerValue goes the other way. The bitmap base
// passes through a client pixel, so its precision depends on the zoom.
double TRSViewRulerParams::PublicPos(const TRSRuler& R, double V) const {
    switch (fGripsPosBase) {
    case TRSRulerPosBase::rsrbRuler:
        return V;
    case TRSRulerPosBase::rsrbScreen:
        return ClientOfValue(R, V);
    case TRSRulerPosBase::rsrbBitmap:
        break;
    }
    const int32_t c = ClientOfValue(R, V);
    return Horizontal(R) ? fView.XScr2Bmp(c) : fView.YScr2Bmp(c);
}

double TRSViewRulerParams::RulerValue(const TRSRuler& R, double V) const {
    switch (fGripsPosBase) {
    case TRSRulerPosBase::rsrbRuler:
        return V;
    case TRSRulerPosBase::rsrbScreen:
        return ValueOfClient(R, V);
    case TRSRulerPosBase::rsrbBitmap:
        break;
    }
    // Bitmap positions are whole pixels, so a fraction given by the caller is lost here.
    const int32_t b = RoundToInt32(V);
    return ValueOfClient(R, Horizontal(R) ? fView.XBmp2Scr(b) : fView.YBmp2Scr(b));
}

// Update sets the offset along each ruler's axis to 0, which makes this bound 0 as well until an
// offset is set.
double TRSViewRulerParams::LowerBound(const TRSRuler& R) const {
    const double dpu = R.DotPerUnit();
    return dpu > 0 ? (Horizontal(R) ? R.OffsetX() : R.OffsetY()) / dpu : 0;
}

double TRSViewRulerParams::UpperBound(const TRSRuler& R) const {
    // The layers' far edge in ruler units.
    const double dpu = R.DotPerUnit();
    if (dpu <= 0)
        return 0;
    const bool h = Horizontal(R);
    // The layers' size is multiplied by the zoom because DotPerUnit contains it too: 3000 pixels
    // at zoom 50 with 0.5 pixels per unit end at 3000.
    const TRSRectangle lr = fView.LayersRect(false, false);
    const double zoom = (h ? fView.ZoomX() : fView.ZoomY()) / 100;
    return ((h ? lr.width : lr.height) * zoom + (h ? R.OffsetX() : R.OffsetY())) / dpu;
}

double TRSViewRulerParams::SnapValue(const TRSRuler& R, double V, bool Snap) const {
    // The hidden marker passes unchanged; clamping it would bring the cursor grip into view at the
    // lower bound.
    if (V == kRulerHiddenPos)
        return V;
    if (Snap) {
        switch (fSnapGrips) {
        case TRSRulerSnapping::rssnNone:
            break;
        case TRSRulerSnapping::rssnSnapToTick:
            if (R.Frequency() > 0)
                V = std::round(V / R.Frequency()) * R.Frequency();
            break;
        case TRSRulerSnapping::rssnSnapToLabel:
            if (R.LabelFrequency() > 0)
                V = std::round(V / R.LabelFrequency()) * R.LabelFrequency();
            break;
        case TRSRulerSnapping::rssnSnapToWholeNumber:
            V = std::round(V);
            break;
        }
    }
    // Clamping follows snapping, so the bound wins over the tick: with ticks every 10 and an upper
    // bound of 48, 47 snaps to 50 and ends at 48. The inner max keeps the upper limit from falling
    // below the lower one, which std::clamp requires.
    if (fConstrainGrips)
        V = std::clamp(V, LowerBound(R), std::max(LowerBound(R), UpperBound(R)));
    return V;
}

// Index 0 for the caller is grip 1 of the ruler, as grip 0 follows the pointer. V is converted
// from the public base before snapping, since tick distances are in ruler units.
void TRSViewRulerParams::SetHorzGripsPos(int32_t I, double V) {
    fHorz->SetGripsPos(I + 1, SnapValue(*fHorz, RulerValue(*fHorz, V), true));
}

void TRSViewRulerParams::SetVertGripsPos(int32_t I, double V) {
    fVert->SetGripsPos(I + 1, SnapValue(*fVert, RulerValue(*fVert, V), true));
}

void TRSViewRulerParams::ResnapAll() {
    for (TRSRuler* r : {fHorz.get(), fVert.get()}) {
        r->LockUpdate();
        for (int32_t i = 0; i < r->GripsCount(); ++i) {
            const double p = r->GetGripsPos(i);
            // Each position is first put on a whole client pixel, even with snapping off: with 2
            // pixels per unit and ViewPos 10, 60.3 becomes 60.5.
            if (p != kRulerHiddenPos)
                r->SetGripsPos(i, SnapValue(*r, ValueOfClient(*r, ClientOfValue(*r, p)), true));
        }
    }
    UnlockBoth(true);
}

void TRSViewRulerParams::SetSnapGrips(TRSRulerSnapping V) {
    fSnapGrips = V;
    ResnapAll();
}

void TRSViewRulerParams::SetConstrainGrips(bool V) {
    fConstrainGrips = V;
    ResnapAll();
}

void TRSViewRulerParams::SetUnits(TRSUnits V) {
    if (V == fUnits)
        return;
    fUnits = V;
    // Both rulers get tick and label distances that suit the unit's size; inches have 8 ticks to a
    // label, pixels 10.
    double f = 10, l = 100;
    switch (V) {
    case TRSUnits::rsuInches:
    case TRSUnits::rsuFeet:
    case TRSUnits::rsuYards:
    case TRSUnits::rsuMiles:
        f = 0.03125;
        l = 0.25;
        break;
    case TRSUnits::rsuKM:
    case TRSUnits::rsuMeters:
    case TRSUnits::rsuCentimeters:
        f = 0.05;
        l = 0.25;
        break;
    case TRSUnits::rsuMillimeters:
    case TRSUnits::rsuMicrons:
    case TRSUnits::rsuNanometers:
        f = 0.5;
        l = 2.5;
        break;
    default:
        break;
    }
    fHorz->LockUpdate();
    fVert->LockUpdate();
    for (TRSRuler* r : {fHorz.get(), fVert.get()}) {
        r->SetFrequency(f);
        r->SetLabelFrequency(l);
    }
    UnlockBoth(false);
    // Grips are converted to the new unit in here, through the difference between fUnits and
    // fPrevUnits.
    Update(true);
}

void TRSViewRulerParams::SetHorzPos(TGripsDir V) {
    if (V == fHorzPos)
        return;
    fHorzPos = V;
    fHorz->SetGripsDir(V);
    ViewUpdate();
}

void TRSViewRulerParams::SetVertPos(TGripsXDir V) {
    if (V == fVertPos)
        return;
    fVertPos = V;
    // The cast relies on left and right having the same numeric values as up and down in
    // TGripsDir, 0 and 1.
    fVert->SetGripsDir(static_cast<TGripsDir>(V));
    ViewUpdate();
}

void TRSViewRulerParams::SetHorzHeight(int32_t V) {
    if (V == fHorzHeight)
        return;
    fHorzHeight = V;
    ViewUpdate();
}

void TRSViewRulerParams::SetVertWidth(int32_t V) {
    if (V == fVertWidth)
        return;
    fVertWidth = V;
    ViewUpdate();
}

void TRSViewRulerParams::SetHorzInverted(bool V) {
    // Update has to follow because ViewPosOf uses a different formula for an inverted ruler.
    fHorz->SetInverted(V);
    Update(true);
}

void TRSViewRulerParams::SetVertInverted(bool V) {
    fVert->SetInverted(V);
    Update(true);
}

void TRSViewRulerParams::SetCursorGripKind(TGripKind V) {
    fHorz->SetGripsKind(0, V);
    fVert->SetGripsKind(0, V);
}

void TRSViewRulerParams::SetGripHeight(int32_t V) {
    // Stored without updating each ruler, since the Update at the end redraws both.
    fHorz->StoreMaxGripHeight(V);
    fVert->StoreMaxGripHeight(V);
    Update(true);
}

// ---------------------------------------------------------------------------------------
// Input

bool TRSViewRulerParams::HandleMouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    // Answers true when a ruler took the click, with the point passed on relative to that ruler's
    // top left corner.
    const TRect hr = HorzRulerRect(), vr = VertRulerRect();
    if (hr.Contains(TPoint{X, Y})) {
        fHorz->HandleMouseDown(Button, Shift, X - hr.Left, Y - hr.Top);
        return true;
    }
    if (vr.Contains(TPoint{X, Y})) {
        fVert->HandleMouseDown(Button, Shift, X - vr.Left, Y - vr.Top);
        return true;
    }
    // A click outside both rulers drops the selection, after which HandleSpecialKey no longer
    // takes the arrow keys.
    fHorz->SetSelectedGrip(-1);
    fVert->SetSelectedGrip(-1);
    return false;
}

bool TRSViewRulerParams::HandleMouseMove(TShiftState Shift, int32_t X, int32_t Y, bool Captured) {
    const bool dragging = fHorz->ClickedGrip() >= 0 || fVert->ClickedGrip() >= 0;
    // A repeated move with nothing changed answers the last result without work. Captured or
    // dragging moves are exempt, because scrolling can change the value under a pointer that
    // stands still.
    if (!Captured && !dragging && X == fLastX && Y == fLastY && Shift == fLastShift)
        return fLastResult;
    const TRect hr = HorzRulerRect(), vr = VertRulerRect();
    const bool hs = Shown(TRulerDir::rdHorizontal), vs = Shown(TRulerDir::rdVertical);
    bool result = false;
    // A held grip keeps getting moves after the pointer has left the strip; otherwise only the row
    // counts. The callback snaps the dragged value before the ruler takes it over.
    if (hs && (fHorz->ClickedGrip() >= 0 || InRows(hr, Y))) {
        fHorz->HandleMouseMoveEx(Shift, X - hr.Left, Y - hr.Top,
                                 [this](TObject*, double& V) { V = SnapValue(*fHorz, V, true); });
        result = true;
    }
    if (vs && (fVert->ClickedGrip() >= 0 || InColumns(vr, X))) {
        fVert->HandleMouseMoveEx(Shift, X - vr.Left, Y - vr.Top,
                                 [this](TObject*, double& V) { V = SnapValue(*fVert, V, true); });
        result = true;
    }
    if ((!vs || !InColumns(vr, X)) && (!hs || !InRows(hr, Y)) && GripHeight() != 0 &&
        CursorGripKind() != TGripKind::gkNone) {
        // Over the image: the cursor grips follow the pointer.
        fHorz->LockUpdate();
        fVert->LockUpdate();
        for (TRSRuler* r : {fHorz.get(), fVert.get()}) {
            // Setting a position beyond the count does nothing, so grip 0 has to exist first.
            if (r->GripsCount() == 0)
                r->SetGripsCount(1);
            // Snap is false so that the cursor grip follows the pointer exactly; the constraint to
            // the image still applies.
            r->SetGripsPos(0, SnapValue(*r, ValueOfClient(*r, r == fHorz.get() ? X : Y), false));
        }
        // Only grips have moved, so the tick band is not drawn again.
        fHorz->UnlockUpdate(false, true);
        fVert->UnlockUpdate(false, true);
    }
    fLastX = X;
    fLastY = Y;
    fLastShift = Shift;
    fLastResult = result;
    return result;
}

bool TRSViewRulerParams::HandleMouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    // The held grip decides, not the pointer's place, as a drag may end anywhere. Without a held
    // grip the answer is false.
    if (fHorz->ClickedGrip() >= 0) {
        const TRect hr = HorzRulerRect();
        fHorz->HandleMouseUp(Button, Shift, X - hr.Left, Y - hr.Top);
        return true;
    }
    if (fVert->ClickedGrip() >= 0) {
        const TRect vr = VertRulerRect();
        fVert->HandleMouseUp(Button, Shift, X - vr.Left, Y - vr.Top);
        return true;
    }
    return false;
}

bool TRSViewRulerParams::HandleSpecialKey(TVirtualKey Key, TShiftState Shift) {
    // The horizontal ruler's distances serve all four keys: in inches a press moves 0.03125, with
    // Shift 0.25.
    const double step =
        Shift.Contains(TShiftStateItem::ssShift) ? fHorz->LabelFrequency() : fHorz->Frequency();
    const bool horzKey = Key == vkLeft || Key == vkRight;
    if (!horzKey && Key != vkUp && Key != vkDown)
        return false;
    TRSRuler& r = horzKey ? *fHorz : *fVert;
    const int32_t g = r.SelectedGrip();
    // Refuses both no selection (-1) and the cursor grip (0); the false answer tells the caller
    // the key was not used.
    if (g < 1 || g >= r.GripsCount() || !Shown(r.RulerDir()))
        return false;
    const bool back = Key == vkLeft || Key == vkUp;
    double v = r.GetGripsPos(g) + (back ? -step : step);
    // Only the bound in the direction of travel is applied, and no snapping takes place.
    if (fConstrainGrips)
        v = back ? std::max(v, LowerBound(r)) : std::min(v, UpperBound(r));
    r.SetGripsPos(g, v);
    // The scroll methods take the public index, hence the minus one.
    if (horzKey)
        ScrollToHorzGrip(g - 1);
    else
        ScrollToVertGrip(g - 1);
    return true;
}

// Scrolls just far enough to bring the grip to the nearer visible edge. At zoom 200, view position
// 100 and extent 400, bitmap pixels 50 to 250 are visible; a grip at 300 gives 2 * (300 - 200) =
// 200, one at 20 gives 40.
void TRSViewRulerParams::ScrollToGrip(TRSRuler& R, int32_t G) {
    const bool h = Horizontal(R);
    const int32_t c = ClientOfValue(R, R.GetGripsPos(G + 1));
    const int32_t p = h ? fView.XScr2Bmp(c) : fView.YScr2Bmp(c);
    const double z = h ? fView.ZoomX() : fView.ZoomY();
    const int32_t view = h ? fView.ViewX() : fView.ViewY(), extent = h ? fView.ExtentX() : fView.ExtentY();
    int32_t to = view;
    if (p < RoundToInt32(view / z * 100))
        to = RoundToInt32(z / 100 * p);
    else if (p > RoundToInt32((view + extent) / z * 100))
        to = RoundToInt32(z / 100 * (p - RoundToInt32(extent / z * 100)));
    // A grip already in sight leaves the view untouched.
    if (to == view)
        return;
    if (h)
        fView.SetViewX(to);
    else
        fView.SetViewY(to);
}

// Answers nullptr when the view has no rulers or they are of another class, so callers have to
// check.
TRSViewRulerParams* ViewRulerParams(TRastrumView& V) {
    return dynamic_cast<TRSViewRulerParams*>(V.RulerParams());
}

// Hands over a factory, so the view can create its rulers knowing just the IRSViewRulers
// interface.
void RegisterViewRulers() {
    SetViewRulersMaker([](TRastrumView& View) -> std::unique_ptr<IRSViewRulers> {
        return std::make_unique<TRSViewRulerParams>(View);
    });
}

} // namespace rs
