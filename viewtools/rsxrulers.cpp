/*
 * Draws a ruler with ticks, labels and draggable grips into an off-screen bitmap and turns mouse
 * input on it into grip positions, clicks and scrolling. Property setters end in an update, which
 * redraws grips, band and border in that order unless updates are locked or vetoed, and then asks
 * the owner to repaint through OnInvalidate. Values map to pixels through fViewPos and DotPerUnit,
 * which drawing, hit testing and dragging share. A mouse press stores the grip and its start
 * point, moves compute from these until the release, and a move beyond an end scrolls. A
 * TRastrumView as owner gets its own band size, DPI scaling and scrolling.
 */
#include "rsxrulers.h"

#include <algorithm>
#include <cmath>

#include "controls.h"
#include "graphics.h"
#include "rastrumview.h"
#include "rsmath.h"
#include "rssettings.h"
#include "rsutils_gui.h"
#include "rsutils_text.h"

namespace rs {

namespace {

// The largest number of ticks a series draws: a ruler is at most a screen long, and a
// spacing below a pixel per tick is what the label doubling prevents.
constexpr int64_t kMaxTicks = 1 << 16;

} // namespace

bool RulerAutoScaling() {
    return GetGlobalSettings()->AutoScale() == TRSDPIScaling::rsdsEnabled;
}

TRSRuler::TRSRuler(TControl* Owner)
    : fOwner(Owner), fBitmap(std::make_unique<TBitmap>(0, 0, TPixelFormat::pf24bit)),
      fFont(std::make_unique<TFont>()), fParentFontCopy(std::make_unique<TFont>()) {
    // For a view, grip 0 is kept out of the grip events, and the indexes reported to handlers
    // start at grip 1.
    fGripIndexOffset = dynamic_cast<TRastrumView*>(Owner) ? 1 : 0;
    fGrips.push_back({0, fGripColorDefault, fGripKindDefault, fViewMin, fViewMax, true});
    if (Owner)
        fBitmap->SetSize(std::max(0, Owner->Width() - fOffsetX), std::max(0, Owner->Height() - fOffsetY));
    fFont->OnChange = [this](TObject*) { Update(); };
}

TRSRuler::~TRSRuler() = default;

double TRSRuler::DPIFactor() const {
    return GetDPIScale(fOwner);
}

double TRSRuler::DotPerUnit() const {
    return fDPU * DPIFactor();
}

void TRSRuler::SetDotPerUnit(double V) {
    const double f = DPIFactor();
    // The stored density is free of the screen scale, which the getter multiplies in again. At a
    // factor of 1.5, setting 30 stores 20 and reads back 30.
    fDPU = f > 0 ? V / f : V;
    Update();
}

int32_t TRSRuler::Length() const {
    return fRulerDir == TRulerDir::rdHorizontal ? fBitmap->Width() : fBitmap->Height();
}

int32_t TRSRuler::Thickness() const {
    return fRulerDir == TRulerDir::rdHorizontal ? fBitmap->Height() : fBitmap->Width();
}

const TFont& TRSRuler::GetRulerFont() const {
    TWinControl* Parent = fOwner ? fOwner->Parent() : nullptr;
    if (!fParentFont || !Parent)
        return *fFont;
    // Windows carry no font colour: the labels keep the ruler's own.
    fParentFontCopy->Assign(*fFont);
    Parent->GetWindowFont(*fParentFontCopy);
    // The reference is to one shared copy that the next call overwrites, so a caller that needs
    // the font for longer must assign it to its own.
    return *fParentFontCopy;
}

// Measuring the text sets the font of the bitmap's canvas as a side effect, so code that draws
// text selects its font after this call.
int32_t TRSRuler::RulerBandSize() {
    if (!fShowRuler)
        return 0;
    const int32_t s = Thickness();
    TCanvas& c = *fBitmap->Canvas();
    c.SetFont(GetRulerFont());
    const int32_t h = std::abs(c.TextHeight("0"));
    int32_t band;
    if (ViewOwner()) {
        const double k = RulerAutoScaling() ? DPIFactor() : 1.0;
        // The band takes what the grips leave, but at least room for the text. With k = 1, text
        // height 13 and grip height 10, a thickness of 25 gives max(15, 19) = 19. At 20 the band
        // would still be 19, which leaves less than 3 pixels for the grips, so it becomes 17.
        band = std::max(s - RoundToInt32(k * fMaxGripHeight), RoundToInt32(h + 3 + 3 * k));
        if (fMaxGripHeight > 0 && s < band + 3)
            band = s - 3;
    } else if (fRulerDir == TRulerDir::rdVertical) {
        band = fBitmap->Width() - fMaxGripHeight;
    } else {
        band = TruncToInt32(h * 1.5) + 3;
    }
    // A grip strip deeper than the ruler leaves no band, not a negative one.
    return std::clamp(band, 0, std::max(0, s));
}

// ---------------------------------------------------------------------------------------
// Updating

void TRSRuler::UpdateEx(bool RepaintAll, bool DoInvalidate) {
    if (fLockUpdateCount > 0)
        return;
    if (OnCanUpdate && !OnCanUpdate())
        return;
    bool band = RepaintAll;
    if (fFitInView) {
        if (fViewMax != fViewMin) {
            const double f = DPIFactor();
            // Fitting derives the density from the length: 200 pixels for a range of 100 at factor
            // 2 store 1, which DotPerUnit turns back into 2 pixels per unit.
            fDPU = Length() / (fViewMax - fViewMin) / (f > 0 ? f : 1);
            ClampViewPos();
        }
        // The scale may have changed, so the ticks have to be redrawn even when the caller asked
        // for the grips alone.
        band = true;
    }
    DrawGrips();
    if (band)
        DrawRulerBand();
    // The border comes last because the two fills before it would cover its line.
    if (fShowBorder)
        DrawRulerBorder();
    if (DoInvalidate && OnInvalidate)
        OnInvalidate();
}

void TRSRuler::UnlockUpdate(bool RepaintAll, bool DoInvalidate) {
    --fLockUpdateCount;
    // With nested locks the outermost unlock alone redraws. The count is held at zero, so one
    // unlock too many doesn't cancel the next lock.
    if (fLockUpdateCount <= 0) {
        fLockUpdateCount = 0;
        UpdateEx(RepaintAll, DoInvalidate);
    }
}

void TRSRuler::UpdateSize(int32_t Width, int32_t Height) {
    fBitmap->SetSize(std::max(0, Width), std::max(0, Height));
    Update();
}

void TRSRuler::SetOffsetX(int32_t V) {
    fOffsetX = V;
    // The bitmap covers the owner from the offset to its far edge: a width of 300 and an offset of
    // 20 give 280. An offset beyond the edge gives an empty bitmap, which the drawing methods
    // skip.
    if (fOwner)
        fBitmap->SetWidth(std::max(0, fOwner->Width() - fOffsetX));
    Update();
}

void TRSRuler::SetOffsetY(int32_t V) {
    fOffsetY = V;
    if (fOwner)
        fBitmap->SetHeight(std::max(0, fOwner->Height() - fOffsetY));
    Update();
}

void TRSRuler::DrawToCanvas(TCanvas& Canvas, int32_t X, int32_t Y) {
    const bool horz = fRulerDir == TRulerDir::rdHorizontal;
    // An inverted ruler is shifted the other way along its own direction, while the offset across
    // it keeps its sign.
    const int32_t ox = horz && fInverted ? -fOffsetX : fOffsetX;
    const int32_t oy = !horz && fInverted ? -fOffsetY : fOffsetY;
    Canvas.Draw(X + ox, Y + oy, *fBitmap);
}

// ---------------------------------------------------------------------------------------
// Grips

void TRSRuler::SetGripsCount(int32_t Value) {
    Value = std::max(0, Value);
    // New grips are added here with the current defaults and view range, so the resize below has
    // nothing to fill in and just cuts off surplus grips at the end.
    while (GripsCount() < Value)
        fGrips.push_back({0, fGripColorDefault, fGripKindDefault, fViewMin, fViewMax, true});
    fGrips.resize(static_cast<size_t>(Value));
    Update();
}

double TRSRuler::GetGripsPos(int32_t I) const {
    return I >= 0 && I < GripsCount() ? fGrips[size_t(I)].Pos : 0;
}

void TRSRuler::FireGripPosChange(TObject* Sender, int32_t I) {
    // Callers check the upper bound of I. The handler runs after the new position is stored and
    // gets the index without the view's own grip.
    if (OnRulerGripPosChange && I >= fGripIndexOffset)
        OnRulerGripPosChange(Sender, fRulerDir, I - fGripIndexOffset, fGrips[size_t(I)].Pos);
}

void TRSRuler::SetGripsPos(int32_t I, double Value) {
    if (I < 0 || I >= GripsCount())
        return;
    TRSRulerGrip& g = fGrips[size_t(I)];
    g.Pos = Value;
    // A range whose Max is not above its Min counts as no limit. The check also keeps std::clamp
    // from getting reversed bounds, which is undefined.
    if (g.Max > g.Min)
        g.Pos = std::clamp(g.Pos, g.Min, g.Max);
    FireGripPosChange(this, I);
    // A moved grip changes nothing in the band, so the ticks and labels are not redrawn, unless
    // the ruler fits its range to its length.
    UpdateEx(false, true);
}

void TRSRuler::ClampGrip(int32_t I) {
    const TRSRulerGrip& g = fGrips[size_t(I)];
    // Going through SetGripsPos only for a grip outside its limits means that one already inside
    // raises no change event.
    if (g.Max > g.Min && (g.Pos < g.Min || g.Pos > g.Max))
        SetGripsPos(I, std::clamp(g.Pos, g.Min, g.Max));
}

TColor TRSRuler::GetGripsColor(int32_t I) const {
    return I >= 0 && I < GripsCount() ? fGrips[size_t(I)].Color : TColor{};
}

void TRSRuler::SetGripsColor(int32_t I, TColor Value) {
    if (I < 0 || I >= GripsCount())
        return;
    fGrips[size_t(I)].Color = Value;
    // One flag covers both colour and kind, so setting either detaches the grip from later changes
    // of both defaults.
    fGrips[size_t(I)].FollowsDefaults = false;
    Update();
}

TGripKind TRSRuler::GetGripsKind(int32_t I) const {
    return I >= 0 && I < GripsCount() ? fGrips[size_t(I)].Kind : TGripKind::gkTriangle;
}

void TRSRuler::SetGripsKind(int32_t I, TGripKind Value) {
    if (I < 0 || I >= GripsCount())
        return;
    fGrips[size_t(I)].Kind = Value;
    fGrips[size_t(I)].FollowsDefaults = false;
    Update();
}

double TRSRuler::GetGripsMin(int32_t I) const {
    return I >= 0 && I < GripsCount() ? fGrips[size_t(I)].Min : 0;
}

void TRSRuler::SetGripsMin(int32_t I, double Value) {
    if (I < 0 || I >= GripsCount())
        return;
    fGrips[size_t(I)].Min = Value;
    for (int32_t i = 0; i < GripsCount(); ++i)
        ClampGrip(i);
    Update();
}

double TRSRuler::GetGripsMax(int32_t I) const {
    return I >= 0 && I < GripsCount() ? fGrips[size_t(I)].Max : 0;
}

void TRSRuler::SetGripsMax(int32_t I, double Value) {
    if (I < 0 || I >= GripsCount())
        return;
    fGrips[size_t(I)].Max = Value;
    for (int32_t i = 0; i < GripsCount(); ++i)
        ClampGrip(i);
    Update();
}

void TRSRuler::SetGripKindDefault(TGripKind V) {
    fGripKindDefault = V;
    for (TRSRulerGrip& g : fGrips)
        if (g.FollowsDefaults)
            g.Kind = V;
    Update();
}

void TRSRuler::SetGripColorDefault(TColor V) {
    fGripColorDefault = V;
    for (TRSRulerGrip& g : fGrips)
        if (g.FollowsDefaults)
            g.Color = V;
    Update();
}

void TRSRuler::ClampViewPos() {
    const int32_t len = Length();
    const double dpu = DotPerUnit();
    // Written as negated comparisons so that NaN is refused as well. Without a range, a length or
    // a density there is nothing to clamp against.
    if (!(fViewMax > fViewMin) || len <= 0 || !(dpu > 0))
        return;
    if (fViewPos < fViewMin)
        fViewPos = fViewMin;
    else if (fViewPos > fViewMax - len / dpu)
        fViewPos = std::max(fViewMax - len / dpu, 0.0);
}

void TRSRuler::SetViewPos(double V) {
    fViewPos = V;
    ClampViewPos();
    Update();
}

void TRSRuler::SetViewMin(double V) {
    fViewMin = V;
    ClampViewPos();
    // The new minimum replaces the limit of every grip, including one set through SetGripsMin
    // before.
    for (TRSRulerGrip& g : fGrips)
        g.Min = V;
    Update();
}

void TRSRuler::SetViewMax(double V) {
    fViewMax = V;
    ClampViewPos();
    // As with the minimum, limits set for single grips are replaced, so they have to be set again
    // after the view range.
    for (TRSRulerGrip& g : fGrips)
        g.Max = V;
    Update();
}

// ---------------------------------------------------------------------------------------
// Drawing

std::string TRSRuler::FormatRulerLabel(double V) {
    std::string s;
    if (fHexLabels) {
        static const char kDigits[] = "0123456789ABCDEF";
        // The cap keeps the conversion within 64 bits. The fraction is dropped: -26.7 becomes 26,
        // then "1A", and the sign below makes it "-1A".
        uint64_t n = static_cast<uint64_t>(std::trunc(std::min(std::abs(V), 1e18)));
        // A do loop, so that zero still yields one digit.
        do {
            s.insert(s.begin(), kDigits[n % 16]);
            n /= 16;
        } while (n > 0);
        // A value such as -0.5 truncates to zero and gets no minus sign.
        if (V < 0 && s != "0")
            s.insert(s.begin(), '-');
    } else {
        s = FormatFloatDecimals(fLabelPrecision, true, V);
    }
    // The handler runs last and can replace the finished text, whichever format built it.
    if (OnRulerGetText)
        OnRulerGetText(fOwner, fRulerDir, V, s);
    return s;
}

bool TRSRuler::LabelSpacing(double& L, double& F) const {
    L = fLabelFrequency;
    F = fFrequency;
    const double dpu = DotPerUnit();
    // The loop below relies on this check: a spacing of zero would stay zero however often it is
    // doubled, and the loop would not end.
    if (!(dpu > 0) || !(L > 0) || !(F > 0) || !std::isfinite(dpu) || !std::isfinite(L) || !std::isfinite(F))
        return false;
    if (fMinLabelSpacing > 0) {
        const int32_t spacing =
            RulerAutoScaling() ? RoundToInt32(fMinLabelSpacing * DPIFactor()) : fMinLabelSpacing;
        // Both spacings double together, so the number of fine ticks per label stays the same.
        // With 2 pixels per unit, L = 10, F = 1 and a minimum of 50 pixels, the label distance
        // goes 20, 40, 80 and ends with L = 40, F = 4.
        while (std::max(1.0, std::round(dpu * L)) < spacing) {
            L *= 2;
            F *= 2;
        }
    }
    return true;
}

void TRSRuler::DrawRulerBand() {
    if (!fShowRuler || fBitmap->Width() <= 0 || fBitmap->Height() <= 0)
        return;
    const int32_t b = RulerBandSize();
    const int32_t W = fBitmap->Width(), H = fBitmap->Height();
    const bool horz = fRulerDir == TRulerDir::rdHorizontal, up = fGripsDir == TGripsDir::gdUp;
    TCanvas& c = *fBitmap->Canvas();
    c.Brush().SetStyle(TBrushStyle::bsSolid);
    c.Brush().SetColor(fRulerColor);
    // With the grips direction up the band lies at the top or left, otherwise at the opposite
    // edge; DrawGrips fills the rest.
    if (horz)
        c.FillRect(up ? TRect{0, 0, W, b} : TRect{0, H - b, W, H});
    else
        c.FillRect(up ? TRect{0, 0, b, H} : TRect{W - b, 0, W, H});
    double L = 0, F = 0;
    // The band is already filled, so an unusable scale shows as an empty band and not as old
    // ticks.
    if (!LabelSpacing(L, F))
        return;
    // A view owner that scales with the screen draws its own font at the scaled height.
    const bool Scaled = ViewOwner() && RulerAutoScaling();
    TFont f;
    f.Assign(Scaled ? *fFont : GetRulerFont());
    if (Scaled)
        f.SetHeight(TruncToInt32(f.Height() * DPIFactor()));
    // The orientation is in tenths of a degree: a vertical ruler's text runs upwards at 900 and
    // downwards at -900.
    f.SetOrientation(horz ? 0 : up ? 900 : -900);
    c.SetFont(f);
    // Without a clear brush each label would paint a box over the ticks around it.
    c.Brush().SetStyle(TBrushStyle::bsClear);
    const TColor text = GetRulerFont().Color();
    // The divisor sets the tick length: labelled ticks take about half the band, fine ticks about
    // a quarter.
    DrawTickSeries(c, L, 2, true, b, text, clGrayText);
    DrawTickSeries(c, F, 4, false, b, text, clGrayText);
}

double TRSRuler::ValueAt(int32_t C) const {
    const double dpu = DotPerUnit();
    // The reverse of the tick mapping. C counts from the bitmap's edge with the offset already
    // removed, and the caller makes sure that the density is positive.
    const int32_t p = fInverted ? Length() - C : C;
    return fViewPos + p / dpu;
}

void TRSRuler::DrawTickSeries(TCanvas& C, double S, int32_t D, bool Labels, int32_t b, TColor Text,
                              TColor Disabled) {
    const double dpu = DotPerUnit();
    const int32_t len = Length(), W = fBitmap->Width(), H = fBitmap->Height();
    const bool horz = fRulerDir == TRulerDir::rdHorizontal, up = fGripsDir == TGripsDir::gdUp;
    // Two extra ticks cover the partial steps at both ends. A length of 200 at 2 pixels per unit
    // with S = 10 gives 10 + 2 = 12.
    const int64_t n = std::min<int64_t>(static_cast<int64_t>(std::trunc(len / dpu / S)) + 2, kMaxTicks);
    // The distance from the last multiple of S puts ticks on round values: fViewPos = 37 and S =
    // 10 give 7, so the series starts at 30, just before the visible part, and goes on with 40.
    const double rem = S * (fViewPos / S - std::trunc(fViewPos / S));
    using enum TRSNegativeValueDisplay;
    for (int64_t k = 0; k < n; ++k) {
        const double v = fViewPos + k * S - rem;
        int32_t r = RoundToInt32(dpu * (v - fViewPos));
        if (fInverted)
            r = len - r;
        // An InsideLimit of zero or less means no upper limit, so then only negative values count
        // as outside.
        const bool inside = v >= 0 && (InsideLimit <= 0 || v <= InsideLimit);
        TColor pen = Text;
        if (fDisplayNegativeValues == rsnvDisabled)
            pen = inside ? Text : Disabled;
        if (!inside && fDisplayNegativeValues == rsnvNever)
            continue;
        C.Pen().SetColor(pen);
        C.Pen().SetStyle(TPenStyle::psSolid);
        C.Pen().SetWidth(1);
        // Ticks start at the band's edge next to the grips and run inwards, which leaves the other
        // edge to the labels.
        if (horz && up) {
            C.MoveTo(r, b - 1);
            C.LineTo(r, b - b / D + 1);
        } else if (horz) {
            C.MoveTo(r, H - b);
            C.LineTo(r, H - b + b / D - 1);
        } else if (up) {
            C.MoveTo(b - 1, r);
            C.LineTo(b - b / D - 1, r);
        } else {
            C.MoveTo(W - b, r);
            C.LineTo(W - b + b / D, r);
        }
        if (!Labels || (!inside && fDisplayNegativeValues == rsnvTicksOnly))
            continue;
        TFont f;
        f.Assign(C.Font());
        f.SetColor(pen);
        C.SetFont(f);
        const std::string s = FormatRulerLabel(v);
        const TSize e = C.TextExtent(s);
        const int32_t w = e.cx, u = w / 2;
        if (horz) {
            const int32_t x = r - u;
            // A label is centred on its tick and left out if it would not start after pixel 0: a
            // tick at 4 with a text 20 wide gives -6.
            if (x > 0)
                C.TextOut(x, up ? 0 : H - e.cy, s);
        } else if (!up) {
            const int32_t y = r - u;
            if (y > 0)
                C.TextOut(W, y, s);
        } else {
            // Text turned by 900 runs upwards from its start, so it starts half its width below
            // the tick, and its upper end at y - w is what has to fit.
            const int32_t y = r + u;
            if (y - w > 0)
                C.TextOut(0, y, s);
        }
    }
}

int32_t TRSRuler::GripScreenPos(int32_t I) const {
    const bool horz = fRulerDir == TRulerDir::rdHorizontal;
    // The result is in the bitmap's own pixels, hence the offset comes off; a drag adds it again
    // when it stores its start.
    int32_t b = RoundToInt32((GetGripsPos(I) - fViewPos) * DotPerUnit()) - (horz ? fOffsetX : fOffsetY);
    if (fInverted)
        b = Length() - b;
    return b;
}

void TRSRuler::GripShape(int32_t I, std::vector<TPoint>& Pts) {
    Pts.clear();
    const int32_t bpos = GripScreenPos(I);
    int32_t base = fGripBaseDim;
    if (ViewOwner() && RulerAutoScaling())
        base = RoundToInt32(base * DPIFactor());
    const int32_t f = base / 2;
    const TGripKind kind = fGrips[size_t(I)].Kind;
    const int32_t e = fShowBorder && kind != TGripKind::gkLine ? 1 : 0;
    const int32_t th = Thickness(), band = RulerBandSize();
    int32_t a, t, m;
    // Here a is the grip's flat end at the outer edge, t its tip at the band and m the middle.
    // Facing up with a thickness of 30, a band of 19 and a border, a is 27, t is 19 and m is 23.
    // Without a band the tip reaches across the whole ruler.
    if (fGripsDir == TGripsDir::gdUp) {
        a = th - e - 2;
        t = fShowRuler ? band : 0;
        m = t + (a - t) / 2;
    } else {
        a = e + 1;
        t = fShowRuler ? th - 1 - band : th - 1;
        m = a + (t - a) / 2;
    }
    const int32_t b = bpos;
    using enum TGripKind;
    switch (kind) {
    case gkTriangle:
        Pts = {{b - f, a}, {b + f, a}, {b, t}};
        break;
    case gkLeftTriangle:
        Pts = {{b - f, a}, {b, a}, {b, t}};
        break;
    case gkRightTriangle:
        Pts = {{b, a}, {b + f, a}, {b, t}};
        break;
    case gkArrow: {
        const int32_t q = base / 4;
        Pts = {{b - q, a}, {b + q, a}, {b + q, m}, {b + f, m}, {b, t}, {b - f, m}, {b - q, m}};
        break;
    }
    case gkArrow2:
        Pts = {{b - f, a}, {b + f, a}, {b + f, m}, {b, t}, {b - f, m}};
        break;
    case gkLine:
        Pts = {{b, a}, {b, t}};
        break;
    case gkRod: {
        const int32_t q = base / 5, t1 = fInverted ? t - 1 : t + 1;
        Pts = {{b - q, a}, {b + q, a}, {b + q, t1}, {b - q, t1}};
        break;
    }
    case gkDiamond:
        Pts = {{b, a}, {b + f, m}, {b, t}, {b - f, m}};
        break;
    case gkCircle: {
        const int32_t t2 = fInverted ? t : t + 2;
        // These are the corners of the ellipse's box, not an outline; DrawGrips passes the first
        // and third to Ellipse, so their order matters.
        Pts = {{b - f, a}, {b + f, a}, {b + f, t2}, {b - f, t2}};
        break;
    }
    case gkNone:
        break;
    }
    // All shapes are built as for a horizontal ruler, with the position first; a vertical one just
    // swaps the coordinates.
    if (fRulerDir == TRulerDir::rdVertical)
        for (TPoint& p : Pts)
            std::swap(p.X, p.Y);
}

TRect TRSRuler::GripBounds(int32_t I) {
    if (I < 0 || I >= GripsCount() || fMaxGripHeight == 0 || fGrips[size_t(I)].Kind == TGripKind::gkNone)
        return {};
    std::vector<TPoint> pts;
    GripShape(I, pts);
    if (pts.empty())
        return {};
    TRect r{pts[0].X, pts[0].Y, pts[0].X, pts[0].Y};
    for (const TPoint& p : pts) {
        r.Left = std::min(r.Left, p.X);
        r.Top = std::min(r.Top, p.Y);
        r.Right = std::max(r.Right, p.X);
        r.Bottom = std::max(r.Bottom, p.Y);
    }
    // Right and bottom become exclusive, as GripAt tests them. A line grip on a horizontal ruler
    // at 40 thus spans 40 to 41 and can still be hit.
    r.Right += 1;
    r.Bottom += 1;
    return r;
}

int32_t TRSRuler::GripAt(int32_t X, int32_t Y) {
    // Grips are drawn in rising order, so searching backwards finds the one on top where they
    // overlap.
    for (int32_t i = GripsCount() - 1; i >= 0; --i) {
        const TRect r = GripBounds(i);
        if (r.Right > r.Left && X >= r.Left && X < r.Right && Y >= r.Top && Y < r.Bottom)
            return i;
    }
    return -1;
}

void TRSRuler::DrawGrips() {
    if (fMaxGripHeight == 0 || fBitmap->Width() <= 0 || fBitmap->Height() <= 0)
        return;
    const int32_t W = fBitmap->Width(), H = fBitmap->Height(), b = RulerBandSize();
    const bool horz = fRulerDir == TRulerDir::rdHorizontal, up = fGripsDir == TGripsDir::gdUp;
    TCanvas& c = *fBitmap->Canvas();
    c.Brush().SetStyle(TBrushStyle::bsSolid);
    c.Brush().SetColor(fBackground);
    if (horz)
        c.FillRect(up ? TRect{0, b, W, H} : TRect{0, 0, W, H - b});
    else
        c.FillRect(up ? TRect{b, 0, W, H} : TRect{0, 0, W - b, H});
    std::vector<TPoint> pts;
    c.Pen().SetStyle(TPenStyle::psSolid);
    c.Pen().SetWidth(1);
    c.Pen().SetColor(fGripPenColor);
    for (int32_t i = 0; i < GripsCount(); ++i) {
        const TRSRulerGrip& g = fGrips[size_t(i)];
        // A position of exactly kRulerHiddenPos marks a grip that exists but is not drawn.
        if (g.Kind == TGripKind::gkNone || g.Pos == kRulerHiddenPos)
            continue;
        GripShape(i, pts);
        c.Brush().SetColor(g.Color);
        if (g.Kind == TGripKind::gkCircle)
            c.Ellipse(pts[0].X, pts[0].Y, pts[2].X, pts[2].Y);
        else if (pts.size() == 2) {
            c.MoveTo(pts[0].X, pts[0].Y);
            c.LineTo(pts[1].X, pts[1].Y);
        } else
            c.Polygon(pts);
    }
}

void TRSRuler::DrawRulerBorder() {
    const int32_t W = fBitmap->Width(), H = fBitmap->Height();
    if (W <= 0 || H <= 0)
        return;
    const bool horz = fRulerDir == TRulerDir::rdHorizontal, up = fGripsDir == TGripsDir::gdUp;
    TCanvas& c = *fBitmap->Canvas();
    c.Pen().SetStyle(TPenStyle::psSolid);
    c.Pen().SetWidth(1);
    c.Pen().SetColor(clBtnShadow);
    if (horz) {
        // The line lies on the outer edge of the grip strip, where GripShape keeps one pixel free
        // for it.
        const int32_t y = up ? H - 1 : 0;
        c.MoveTo(0, y);
        c.LineTo(W, y);
    } else {
        const int32_t x = up ? W - 1 : 0;
        c.MoveTo(x, 0);
        c.LineTo(x, H);
    }
}

// ---------------------------------------------------------------------------------------
// Mouse

void TRSRuler::HandleMouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    // Cleared before the button test, so a press of another button also ends a drag.
    fClickedGrip = -1;
    if (Button != TMouseButton::mbLeft)
        return;
    X -= fOffsetX;
    Y -= fOffsetY;
    fMouseStartX = X;
    fMouseStartY = Y;
    const bool horz = fRulerDir == TRulerDir::rdHorizontal;
    fClickedGrip = GripAt(X, Y);
    if (fClickedGrip >= 0) {
        // The selection outlives the release, which clears fClickedGrip alone.
        fSelectedGrip = fClickedGrip;
        if (Shift.Contains(TShiftStateItem::ssDouble) && OnRulerGripDblClick &&
            fClickedGrip >= fGripIndexOffset)
            OnRulerGripDblClick(fOwner, fRulerDir, fClickedGrip - fGripIndexOffset,
                                GetGripsPos(fClickedGrip));
        // With the offset added back this is the grip's distance from the view start, which the
        // move formulas need. It stays fixed for the whole drag.
        fDragStart = GripScreenPos(fClickedGrip) + (horz ? fOffsetX : fOffsetY);
    } else if (OnRulerClick) {
        const double dpu = DotPerUnit();
        if (dpu > 0)
            OnRulerClick(fOwner, fRulerDir, ValueAt(horz ? X : Y));
    }
}

int32_t TRSRuler::AutoScrollDirection(int32_t X, int32_t Y) const {
    const bool horz = fRulerDir == TRulerDir::rdHorizontal;
    const int32_t c = horz ? X - fOffsetX : Y - fOffsetY;
    if (c >= 0 && c < Length())
        return 0;
    // The result is 1 towards higher values and -1 towards lower ones. With a length of 200, a
    // coordinate of 200 gives 1 and -1 gives -1; an inverted ruler swaps them.
    const bool pastEnd = c >= Length();
    return (fInverted ? !pastEnd : pastEnd) ? 1 : -1;
}

void TRSRuler::ViewAutoScrollStep(bool TowardEnd) {
    const double dpu = DotPerUnit();
    if (fClickedGrip < 0 || fClickedGrip >= GripsCount() || !(dpu > 0))
        return;
    const bool horz = fRulerDir == TRulerDir::rdHorizontal;
    const int32_t s = fDragStart, c0 = horz ? fMouseStartX : fMouseStartY, len = Length();
    // The view scrolls by whole units, rounded up so that a small rate still moves it: 10 pixels
    // at 4 per unit give 3.
    const int32_t k = static_cast<int32_t>(std::ceil(fScrollRate / dpu));
    if (OnViewScroll && OnViewScroll(TowardEnd ? k : -k)) {
        // The view's scroll moved fViewPos (the owner's update ran inside the call).
        TRSRulerGrip& g = fGrips[size_t(fClickedGrip)];
        g.Pos = TowardEnd ? (len + s - c0 - 1) / dpu + fViewPos + fScrollRate / dpu
                          : (s - c0) / dpu + fViewPos - fScrollRate / dpu;
    }
    ClampGrip(fClickedGrip);
    ClampViewPos();
    FireGripPosChange(fOwner, fClickedGrip);
}

int32_t TRSRuler::BoxAutoScrollStep(bool TowardEnd) {
    const bool horz = fRulerDir == TRulerDir::rdHorizontal;
    const double dpu = DotPerUnit();
    if (fClickedGrip >= 0 && fClickedGrip < GripsCount() && dpu > 0) {
        const int32_t s = fDragStart, c0 = horz ? fMouseStartX : fMouseStartY, len = Length();
        TRSRulerGrip& g = fGrips[size_t(fClickedGrip)];
        if (TowardEnd) {
            // The grip is placed from the old fViewPos, so this line must come before the scroll.
            // With length 200, density 2, rate 10, fViewPos 0 and the grip pressed at its centre,
            // Pos is 99.5 + 5 = 104.5. After fViewPos moves to 5 that is pixel 199, the last one.
            g.Pos = (len + s - c0 - 1) / dpu + fViewPos + fScrollRate / dpu;
            fViewPos += fScrollRate / dpu;
        } else {
            g.Pos = (s - c0) / dpu + fViewPos - fScrollRate / dpu;
            fViewPos -= fScrollRate / dpu;
        }
        ClampGrip(fClickedGrip);
        ClampViewPos();
        // Both clamps come first, so the ruler is redrawn with the final grip and view positions.
        UpdateEx(true, true);
        FireGripPosChange(fOwner, fClickedGrip);
    }
    // The pointer's place along the ruler goes back to the caller even if nothing moved. Without
    // OnCursorPos it is that of the last mouse move.
    const TPoint p = OnCursorPos ? OnCursorPos() : TPoint{fLastMoveX, fLastMoveY};
    return horz ? p.X : p.Y;
}

void TRSRuler::HandleMouseMoveEx(TShiftState, int32_t X, int32_t Y,
                                 const TRulerSetGripPosEvent& SetGripCallBack) {
    // Stored before the early returns, since BoxAutoScrollStep falls back on these values.
    fLastMoveX = X;
    fLastMoveY = Y;
    // The grip count may have shrunk since the press, so the index is checked again before use.
    if (fClickedGrip < 0 || fClickedGrip >= GripsCount())
        return;
    const double dpu = DotPerUnit();
    if (!(dpu > 0))
        return;
    const int32_t dir = AutoScrollDirection(X, Y);
    if (dir == 0) {
        const bool horz = fRulerDir == TRulerDir::rdHorizontal;
        const int32_t c = horz ? X - fOffsetX : Y - fOffsetY;
        const int32_t s = fDragStart, c0 = horz ? fMouseStartX : fMouseStartY, len = Length();
        // The grip keeps its distance from the pointer. At density 2 and fViewPos 0, a grip at 50
        // has s = 100; pressed at 103 and moved to 123 it gets (100 + 123 - 103) / 2 = 60.
        double v = fInverted ? (len + s - c - c0) / dpu + fViewPos : (s + c - c0) / dpu + fViewPos;
        // The callback runs before the value is stored, and SetGripsPos applies the grip's limits
        // after it.
        if (SetGripCallBack)
            SetGripCallBack(this, v);
        SetGripsPos(fClickedGrip, v);
        if (OnInvalidate)
            OnInvalidate();
        return;
    }
    // Beyond an end: a view scrolls one step per move; a box steps here and its owner repeats
    // the steps on a timer while the pointer stays beyond the end.
    if (ViewOwner())
        ViewAutoScrollStep(dir > 0);
    else
        BoxAutoScrollStep(dir > 0);
}

void TRSRuler::HandleMouseUp(TMouseButton, TShiftState, int32_t X, int32_t Y) {
    if (fClickedGrip >= 0) {
        X -= fOffsetX;
        Y -= fOffsetY;
        // A click needs the release on the very pixel of the press, so a drag that ends elsewhere
        // raises none.
        if (X == fMouseStartX && Y == fMouseStartY && OnRulerGripClick && fClickedGrip >= fGripIndexOffset)
            OnRulerGripClick(fOwner, fRulerDir, fClickedGrip - fGripIndexOffset, GetGripsPos(fClickedGrip));
    }
    fClickedGrip = -1;
}

} // namespace rs
