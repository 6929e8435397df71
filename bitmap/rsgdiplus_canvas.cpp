// TRSCanvas: shapes, lines, transforms and DrawShapeOnCanvas on both paths (the
// antialiased back end or the wrapped class-library canvas).
//
// One fill rule for both paths (GDI's, right and bottom exclusive): FillRect of
// (L, T, R, B) fills the pixels L .. R - 1 and T .. B - 1 whichever path draws it; outlines
// of rectangles, ellipses, arcs and pies pass through the pixels L .. R - 1 like the
// class-library canvas's.
#include <algorithm>
#include <cmath>
#include <vector>

#include "graphics.h"
#include "rsgdiplus.h"
#include "rsgeometry.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rssettings.h"
#include "rsutils.h"

namespace rs {

namespace {

TGPSmoothingMode ToGP(TRSCanvasSmoothingMode M) {
    return static_cast<TGPSmoothingMode>(static_cast<int32_t>(M) - 1);
}
TGPInterpolationMode ToGP(TRSCanvasInterpolationMode M) {
    return static_cast<TGPInterpolationMode>(static_cast<int32_t>(M) - 1);
}
TGPTextRenderingHint ToGP(TRSTextRenderingHintMode M) {
    return static_cast<TGPTextRenderingHint>(static_cast<int32_t>(M));
}

void Order(int32_t& L, int32_t& T, int32_t& R, int32_t& B) {
    if (L > R)
        std::swap(L, R);
    if (T > B)
        std::swap(T, B);
}

// The points of the ellipse in the box (X, Y, W, H) (pixel centres) for its outline, fine
// enough that no chord strays more than a fiftieth of a pixel from the curve: the centre, the
// radii and the cosine and sine of each point's parameter. No points for a box too small to
// need them (below a pixel across) or too large to count.
struct TEllipsePoints {
    double cx = 0, cy = 0, rx = 0, ry = 0;
    std::vector<std::pair<double, double>> CosSin;
};

TEllipsePoints EllipsePoints(double X, double Y, double W, double H) {
    TEllipsePoints E;
    E.rx = std::fabs(W) / 2, E.ry = std::fabs(H) / 2;
    const double r = std::max(E.rx, E.ry);
    if (!(r >= 1) || r > 1e7)
        return E;
    const double Step = std::acos(1 - 0.02 / r);
    const int32_t Quarter = std::clamp(static_cast<int32_t>(std::ceil(M_PI / 2 / Step)), 4, 2048);
    E.cx = std::min(X, X + W) + E.rx, E.cy = std::min(Y, Y + H) + E.ry;
    // One quarter by turning a step at a time (the error after 2048 turns stays far below a
    // float's), the others by symmetry (cos and sin of t + k pi / 2).
    const auto q = static_cast<size_t>(Quarter);
    E.CosSin.resize(q * 4);
    const double dt = M_PI / 2 / Quarter, dc = std::cos(dt), ds = std::sin(dt);
    double c = 1, s = 0;
    for (size_t i = 0; i < q; ++i) {
        if (i > 0) {
            const double c1 = c * dc - s * ds;
            s = s * dc + c * ds;
            c = c1;
        }
        E.CosSin[i] = {c, s};
        E.CosSin[i + q] = {-s, c};
        E.CosSin[i + 2 * q] = {-c, -s};
        E.CosSin[i + 3 * q] = {s, -c};
    }
    return E;
}

// The outline as a closed polygon of points on the curve.
std::vector<TGPPointF> EllipseOutline(const TEllipsePoints& E) {
    std::vector<TGPPointF> P(E.CosSin.size());
    for (size_t i = 0; i < P.size(); ++i)
        P[i] = {static_cast<float>(E.cx + E.rx * E.CosSin[i].first),
                static_cast<float>(E.cy + E.ry * E.CosSin[i].second)};
    return P;
}

// A solid pen's outline filled as the ring between the curve moved out and in by half the
// pen along its normals: the shape the stroked polygon has (its corners turn by a degree or
// two), without the stroker's work at every corner. Offset is where the pen's space puts
// pixel centres. The inner curve goes round the other way and the ring is filled by the
// winding rule, as a stroke's outline is: where a wide pen makes the inner curve fold over
// itself (the flat ends of a long ellipse), its loops are covered. False (nothing drawn)
// where the ring does not apply: a dashed or thin pen, or one as wide as the ellipse.
bool FillEllipseRing(TGPGraphics& G, const TGPPen& Pen, const TEllipsePoints& E, double Offset) {
    const double hw = Pen.Width() / 2.0;
    const double rmin = std::min(E.rx, E.ry);
    if (Pen.DashStyle() != TGPDashStyle::Solid || Pen.Width() < 1 || E.CosSin.empty() || !(hw < rmin))
        return false;
    std::unique_ptr<TGPPath> Path;
    std::unique_ptr<TGPBrush> Brush;
    if (TGPPath::Create(TGPFillMode::Winding, Path) != TGPStatus::Ok ||
        TGPBrush::CreateSolid(Pen.Color(), Brush) != TGPStatus::Ok)
        return false;
    const size_t n = E.CosSin.size();
    std::vector<TGPPointF> Outer(n), Inner(n);
    for (size_t i = 0; i < n; ++i) {
        const auto [c, s] = E.CosSin[i];
        // The normal of (rx cos t, ry sin t) is (ry cos t, rx sin t).
        const double nx = E.ry * c, ny = E.rx * s, k = hw / std::hypot(nx, ny);
        const double x = E.cx + E.rx * c + Offset, y = E.cy + E.ry * s + Offset;
        Outer[i] = {static_cast<float>(x + k * nx), static_cast<float>(y + k * ny)};
        Inner[n - 1 - i] = {static_cast<float>(x - k * nx), static_cast<float>(y - k * ny)};
    }
    if (Path->AddPolygon(Outer) != TGPStatus::Ok || Path->AddPolygon(Inner) != TGPStatus::Ok)
        return false;
    return G.FillPath(Brush.get(), Path.get()) == TGPStatus::Ok;
}

float F(int64_t v) {
    return static_cast<float>(v);
}

std::vector<TGPPointF> ToGP(const std::vector<TPoint>& Points) {
    std::vector<TGPPointF> r;
    r.reserve(Points.size());
    for (const auto& p : Points)
        r.push_back({static_cast<float>(p.X), static_cast<float>(p.Y)});
    return r;
}

std::vector<TPoint> RoundPoints(const std::vector<TDPoint>& Points) {
    std::vector<TPoint> r;
    r.reserve(Points.size());
    for (const auto& p : Points)
        r.push_back(RoundDPoint(p));
    return r;
}

void GrowRect(TRect& r, int32_t X, int32_t Y) {
    r.Left = std::min(r.Left, X);
    r.Top = std::min(r.Top, Y);
    r.Right = std::max(r.Right, X);
    r.Bottom = std::max(r.Bottom, Y);
}

// An opacity 0..1 as an alpha 0..255 (ScaleTo255); out-of-range values clamp, NaN is opaque.
int32_t Opacity255(double v) {
    if (!(v == v))
        return 255;
    return static_cast<int32_t>(ScaleTo255(std::clamp(v, 0.0, 1.0)));
}

int32_t Clamp32(double v) {
    if (!(v > -2147483648.0))
        return INT32_MIN;
    if (!(v < 2147483647.0))
        return INT32_MAX;
    return static_cast<int32_t>(v);
}

} // namespace

// ---------------------------------------------------------------------------
// Life cycle

TRSCanvas::TRSCanvas(TCanvas* Canvas, bool AntiAlias, bool UseGDIPlus, TBitmap* Bitmap) {
    Init(Canvas, AntiAlias, UseGDIPlus, Bitmap);
}

void TRSCanvas::Init(TCanvas* Canvas, bool AntiAlias, bool UseGDIPlus, TBitmap* Bitmap) {
    if (!Canvas)
        throw ERSException(SCanvasCreateError());
    fCanvas = Canvas;
    fUseGDIPlus = UseGDIPlus && GetGlobalSettings()->UseGDIPlus();
    if (fUseGDIPlus) {
        LoadGDIPlus();
        fHoldsGDIPlus = true;
    }
    OnDestroy = nullptr;
    fROIBitmap = nullptr;
    fGraphics.reset();
    try {
        fPen = std::make_unique<TRSPen>(&Canvas->Pen());
        fBrush = std::make_unique<TRSBrush>(&Canvas->Brush());
        fTextStyling = std::make_unique<TRSCanvasTextStyling>();
        fTypographicDrawText = true;
        if (fUseGDIPlus) {
            fSavedDC = Canvas->SaveDC();
            TGPStatus st = TGPStatus::GdiplusNotInitialized;
            if (GDIPlusAvailable()) {
                if (Bitmap && Bitmap != Canvas->Bitmap())
                    st = TGPGraphics::FromBitmap(*Bitmap, fGraphics);
                else
                    st = TGPGraphics::FromCanvas(*Canvas, fGraphics);
            }
            if (st != TGPStatus::Ok || !fGraphics)
                throw ERSException(SCanvasCreateError());
        }
    } catch (...) {
        // Nothing of the half-made canvas stays: the saved state, the use count, pen and brush.
        fPen.reset();
        fBrush.reset();
        fTextStyling.reset();
        ReleaseGDIPlus();
        throw;
    }
    fSmoothingMode = TRSCanvasSmoothingMode::rssmInvalid;
    fInterpolationMode = TRSCanvasInterpolationMode::rsiiInvalid;
    if (AntiAlias) {
        SetSmoothingMode(TRSCanvasSmoothingMode::rssmAntialias);
        SetTextRendering(TRSTextRenderingHintMode::rstrTextRenderingHintAntiAlias);
    } else {
        SetSmoothingMode(TRSCanvasSmoothingMode::rssmBestPerformance);
        SetTextRendering(TRSTextRenderingHintMode::rstrTextRenderingHintSystemDefault);
    }
}

void TRSCanvas::ReleaseGDIPlus() {
    fGraphics.reset();
    if (fUseGDIPlus && fCanvas && fSavedDC > 0)
        fCanvas->RestoreDC(fSavedDC);
    fSavedDC = 0;
    if (fHoldsGDIPlus)
        UnloadGDIPlus(false);
    fHoldsGDIPlus = false;
}

TRSCanvas::~TRSCanvas() {
    // The back end lets go of the class-library canvas before OnDestroy runs, so that the
    // handler may free the bitmap that owns that canvas (region canvases do).
    ReleaseGDIPlus();
    if (OnDestroy) {
        try {
            OnDestroy(this);
        } catch (...) {
            // A destructor must not throw; the handler's failure cannot be reported here.
        }
    }
    fBrush.reset();
    fPen.reset();
    fTextStyling.reset();
}

TFont* TRSCanvas::Font() const {
    return fCanvas ? &fCanvas->Font() : nullptr;
}

// ---------------------------------------------------------------------------
// Modes

void TRSCanvas::SetSmoothingMode(TRSCanvasSmoothingMode Value) {
    if (Value == fSmoothingMode)
        return;
    fSmoothingMode = Value;
    if (fGraphics)
        Check(fGraphics->SetSmoothingMode(ToGP(Value)));
}

void TRSCanvas::SetInterpolationMode(TRSCanvasInterpolationMode Value) {
    if (Value == fInterpolationMode)
        return;
    fInterpolationMode = Value;
    if (fGraphics)
        Check(fGraphics->SetInterpolationMode(ToGP(Value)));
}

void TRSCanvas::SetTextRendering(TRSTextRenderingHintMode Value) {
    fTextRendering = Value;
    if (fGraphics)
        Check(fGraphics->SetTextRenderingHint(ToGP(Value)));
}

void TRSCanvas::SetCompositingMode(TRSCanvasCompositingMode Mode, TRSCanvasCompositingQuality Quality) {
    if (!fGraphics)
        return;
    Check(fGraphics->SetCompositingMode(static_cast<TGPCompositingMode>(static_cast<int32_t>(Mode))));
    Check(
        fGraphics->SetCompositingQuality(static_cast<TGPCompositingQuality>(static_cast<int32_t>(Quality))));
}

// ---------------------------------------------------------------------------
// Pen position and lines

void TRSCanvas::SetPenPos(TPoint Value) {
    fPenPos = Value;
    if (!fUseGDIPlus)
        fCanvas->SetPenPos(Value);
}

void TRSCanvas::MoveTo(int32_t X, int32_t Y) {
    fPenPos = {X, Y};
    if (!fUseGDIPlus)
        fCanvas->MoveTo(X, Y);
}

void TRSCanvas::LineTo(int32_t X, int32_t Y) {
    if (fGraphics) {
        Check(fGraphics->DrawLine(fPen->GPPen(), F(fPenPos.X), F(fPenPos.Y), F(X), F(Y)));
    } else {
        fCanvas->LineTo(X, Y);
        Check(TGPStatus::Ok);
    }
    fPenPos = {X, Y};
}

void TRSCanvas::DrawLine(double X1, double Y1, double X2, double Y2) {
    if (fGraphics) {
        Check(fGraphics->DrawLine(fPen->GPPen(), static_cast<float>(X1), static_cast<float>(Y1),
                                  static_cast<float>(X2), static_cast<float>(Y2)));
    } else {
        fCanvas->Polygon({TPoint(Clamp32(X1), Clamp32(Y1)), TPoint(Clamp32(X2), Clamp32(Y2))});
        Check(TGPStatus::Ok);
    }
}

void TRSCanvas::DrawCurvedLine(double X1, double Y1, double X2, double Y2, double Curve, bool CalcOnly,
                               TRect& plim) {
    if (!std::isfinite(X1) || !std::isfinite(Y1) || !std::isfinite(X2) || !std::isfinite(Y2) ||
        !std::isfinite(Curve))
        return;
    const TPoint P1(Clamp32(static_cast<double>(Round(X1))), Clamp32(static_cast<double>(Round(Y1))));
    const TPoint P2(Clamp32(static_cast<double>(Round(X2))), Clamp32(static_cast<double>(Round(Y2))));
    double start = 0, radius = 0, sweep = 0;
    CalcCurveArc(P1, P2, start, radius, sweep, Curve);
    if (!(radius >= 1) || !std::isfinite(radius))
        return;
    TPoint centre;
    PointOnEllipse(P1, centre, radius, radius, start - 180);
    std::vector<TGPPointF> pts;
    pts.reserve(36);
    for (int i = 0; i < 36; ++i) {
        TPoint q;
        PointOnEllipse(centre, q, radius, radius, start + i * sweep / 35);
        pts.push_back({static_cast<float>(q.X), static_cast<float>(q.Y)});
        GrowRect(plim, q.X, q.Y);
    }
    if (!CalcOnly && fGraphics)
        Check(fGraphics->DrawCurve(fPen->GPPen(), pts));
}

void TRSCanvas::DrawCurvedLine(double X1, double Y1, double X2, double Y2, double Curve) {
    TRect discard;
    DrawCurvedLine(X1, Y1, X2, Y2, Curve, false, discard);
}

void TRSCanvas::DrawCurvedLine(const std::vector<TPoint>& Points) {
    if (fGraphics && Points.size() >= 2)
        Check(fGraphics->DrawCurve(fPen->GPPen(), ToGP(Points)));
}

void TRSCanvas::DrawLinesPath(const TRSDPointArray& Points) {
    if (!fGraphics || Points.size() < 2)
        return;
    std::unique_ptr<TGPPath> path;
    if (Check(TGPPath::Create(TGPFillMode::Alternate, path)) != TGPStatus::Ok)
        return;
    for (size_t i = 0; i + 1 < Points.size(); ++i) {
        if (Check(path->AddLine(static_cast<float>(Points[i].X), static_cast<float>(Points[i].Y),
                                static_cast<float>(Points[i + 1].X), static_cast<float>(Points[i + 1].Y))) !=
            TGPStatus::Ok)
            return;
    }
    Check(fGraphics->DrawPath(fPen->GPPen(), path.get()));
}

// ---------------------------------------------------------------------------
// Rectangles, ellipses, polygons

void TRSCanvas::FillRect(const TRect& Rect) {
    int32_t L = Rect.Left, T = Rect.Top, R = Rect.Right, B = Rect.Bottom;
    Order(L, T, R, B);
    if (!fGraphics) {
        // Ordered on this path too, so that both fill the same pixels.
        fCanvas->FillRect(TRect(L, T, R, B));
        Check(TGPStatus::Ok);
        return;
    }
    // The pixels L .. R - 1, as the class-library canvas fills them.
    Check(fGraphics->FillRectangle(fBrush->GPBrush(), F(L), F(T), F(int64_t{R} - L), F(int64_t{B} - T)));
}

void TRSCanvas::Rectangle(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
    if (!fGraphics) {
        fCanvas->Rectangle(X1, Y1, X2, Y2);
        Check(TGPStatus::Ok);
        return;
    }
    Order(X1, Y1, X2, Y2);
    // Interior: the pixels X1 .. X2 - 1 (as the class-library canvas fills them); outline
    // centred on the pixels X1 and X2 - 1.
    if (Check(fGraphics->FillRectangle(fBrush->GPBrush(), F(X1), F(Y1), F(int64_t{X2} - X1),
                                       F(int64_t{Y2} - Y1))) != TGPStatus::Ok)
        return;
    Check(fGraphics->DrawRectangle(fPen->GPPen(), F(X1), F(Y1), F(int64_t{X2} - X1 - 1),
                                   F(int64_t{Y2} - Y1 - 1)));
}

void TRSCanvas::Rectangle(const TRect& Rect) {
    Rectangle(Rect.Left, Rect.Top, Rect.Right, Rect.Bottom);
}

void TRSCanvas::Ellipse(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
    if (!fGraphics) {
        fCanvas->Ellipse(X1, Y1, X2, Y2);
        Check(TGPStatus::Ok);
        return;
    }
    int64_t L = X1, T = Y1, R = X2, B = Y2;
    if (fPen->Width() != 1.0f) {
        // Small boxes (a side not larger than about the pen width) are widened so that the
        // outline keeps a visible shape.
        const int64_t d = Round(fPen->Width() / 2.0);
        if (L > R)
            L += d;
        if (L <= R && d >= R - L - 1)
            R = L + d;
        if (L > R && d >= L - R - 1)
            R = L - d;
        if (T > B)
            T += d;
        if (T <= B && d >= B - T - 1)
            B = T + d;
        if (T > B && d >= T - B - 1)
            B = T - d;
        if (L == R - d)
            L -= d;
        if (T == B - d)
            T -= d;
        // A zero width moves the left and right edges, a zero height the top and bottom.
        if (L == R) {
            L -= d + 1;
            R -= d + 1;
        }
        if (T == B) {
            T -= d + 1;
            B -= d + 1;
        }
        if (L > R) {
            L -= d;
            R -= d - 1;
        }
    }
    // The fill covers the pixels L .. R - 1, the outline is centred on them: one centre.
    if (Check(fGraphics->FillEllipse(fBrush->GPBrush(), F(L), F(T), F(R - L), F(B - T))) != TGPStatus::Ok)
        return;
    // The outline is stroked as a fine polygon: a wide pen stroked along the curve itself
    // came out about 0.3 pixel thinner on the diagonals than on the axes (the back end offsets
    // the curve's segments only approximately).
    const TEllipsePoints E = EllipsePoints(static_cast<double>(L), static_cast<double>(T),
                                           static_cast<double>(R - L - 1), static_cast<double>(B - T - 1));
    if (E.CosSin.empty()) {
        Check(fGraphics->DrawEllipse(fPen->GPPen(), F(L), F(T), F(R - L - 1), F(B - T - 1)));
        return;
    }
    // Pixel centres lie half a pixel in (a little less without smoothing, like the strokes).
    const TGPSmoothingMode M = fGraphics->SmoothingMode();
    const bool AA = M == TGPSmoothingMode::AntiAlias || M == TGPSmoothingMode::HighQuality;
    if (fPen->GPPen() && FillEllipseRing(*fGraphics, *fPen->GPPen(), E, AA ? 0.5 : 0.5 - 1.0 / 64)) {
        Check(TGPStatus::Ok);
        return;
    }
    Check(fGraphics->DrawPolygon(fPen->GPPen(), EllipseOutline(E)));
}

void TRSCanvas::Ellipse(const TRect& Rect) {
    Ellipse(Rect.Left, Rect.Top, Rect.Right, Rect.Bottom);
}

void TRSCanvas::Polygon(const std::vector<TPoint>& Points) {
    if (!fGraphics) {
        fCanvas->Polygon(Points);
        Check(TGPStatus::Ok);
        return;
    }
    if (Points.size() < 2)
        return;
    const auto pts = ToGP(Points);
    if (Check(fGraphics->FillPolygon(fBrush->GPBrush(), pts, TGPFillMode::Alternate)) != TGPStatus::Ok)
        return;
    Check(fGraphics->DrawPolygon(fPen->GPPen(), pts));
}

void TRSCanvas::PolygonD(const std::vector<TDPoint>& Points) {
    Polygon(RoundPoints(Points));
}

void TRSCanvas::Polyline(const std::vector<TPoint>& Points) {
    if (!fGraphics) {
        fCanvas->Polyline(Points);
        Check(TGPStatus::Ok);
        return;
    }
    if (Points.size() < 2)
        return;
    Check(fGraphics->DrawLines(fPen->GPPen(), ToGP(Points)));
}

void TRSCanvas::PolylineD(const std::vector<TDPoint>& Points) {
    Polyline(RoundPoints(Points));
}

// ---------------------------------------------------------------------------
// Pies and arcs

void TRSCanvas::Pie(float X, float Y, float Width, float Height, float StartAngle, float SweepAngle) {
    if (!fGraphics)
        return;
    if (Check(fGraphics->FillPie(fBrush->GPBrush(), X, Y, Width, Height, StartAngle, SweepAngle)) !=
        TGPStatus::Ok)
        return;
    Check(fGraphics->DrawPie(fPen->GPPen(), X, Y, Width, Height, StartAngle, SweepAngle));
}

void TRSCanvas::ArcOrPie(bool IsPie, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3, int32_t Y3,
                         int32_t X4, int32_t Y4) {
    const int32_t cx = static_cast<int32_t>((int64_t{X1} + X2) / 2);
    const int32_t cy = static_cast<int32_t>((int64_t{Y1} + Y2) / 2);
    const double a1 = LineAngle(cx, cy, X4, Y4) * 180.0 / M_PI;
    double a2 = ThreePointAngle(X3, Y3, cx, cy, X4, Y4) * 180.0 / M_PI;
    const double d34 = std::hypot(double(X4) - X3, double(Y4) - Y3);
    const double dc3 = std::hypot(double(X3) - cx, double(Y3) - cy);
    const double dc4 = std::hypot(double(X4) - cx, double(Y4) - cy);
    if (a2 <= 0.001 && d34 >= dc3 && d34 >= dc4)
        a2 = 180;
    // The outline passes through the pixels X1 .. X2 - 1 like the ellipse of the same box.
    const float x = F(X1), y = F(Y1), w = F(int64_t{X2} - X1 - 1), h = F(int64_t{Y2} - Y1 - 1);
    const float start = static_cast<float>(-a1), sweep = static_cast<float>(a2);
    if (IsPie) {
        if (Check(fGraphics->FillPie(fBrush->GPBrush(), x, y, w + 1, h + 1, start, sweep)) != TGPStatus::Ok)
            return;
        Check(fGraphics->DrawPie(fPen->GPPen(), x, y, w, h, start, sweep));
    } else {
        Check(fGraphics->DrawArc(fPen->GPPen(), x, y, w, h, start, sweep));
    }
}

void TRSCanvas::Pie(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3, int32_t Y3, int32_t X4,
                    int32_t Y4) {
    if (!fGraphics) {
        fCanvas->Pie(X1, Y1, X2, Y2, X3, Y3, X4, Y4);
        Check(TGPStatus::Ok);
        return;
    }
    ArcOrPie(true, X1, Y1, X2, Y2, X3, Y3, X4, Y4);
}

void TRSCanvas::Arc(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3, int32_t Y3, int32_t X4,
                    int32_t Y4) {
    if (!fGraphics) {
        fCanvas->Arc(X1, Y1, X2, Y2, X3, Y3, X4, Y4);
        Check(TGPStatus::Ok);
        return;
    }
    ArcOrPie(false, X1, Y1, X2, Y2, X3, Y3, X4, Y4);
}

void TRSCanvas::Arc(double X1, double Y1, double X2, double Y2, double Radius, bool Invert, bool CalcOnly,
                    TRect& plim) {
    if (!fGraphics)
        return;
    if (!std::isfinite(X1) || !std::isfinite(Y1) || !std::isfinite(X2) || !std::isfinite(Y2) ||
        !std::isfinite(Radius))
        return;
    if (Radius < 0) {
        Radius = -Radius;
        Invert = !Invert;
    }
    if (Invert) {
        std::swap(X1, X2);
        std::swap(Y1, Y2);
    }
    const double dx = X2 - X1, dy = Y2 - Y1;
    const double t = std::atan2(dy, dx);
    const double c = std::sqrt(dx * dx + dy * dy);
    // No circle of that radius passes through both points (or through two equal points).
    if (c > 2 * Radius || c <= 0)
        return;
    const double s = std::asin(std::min(1.0, c / (2 * Radius)));
    const double e = Radius * std::cos(s);
    const double cx = X1 + dx / 2 - (dy / c) * e;
    const double cy = Y1 + dy / 2 + (dx / c) * e;
    if (!CalcOnly)
        Check(fGraphics->DrawArc(
            fPen->GPPen(), static_cast<float>(cx - Radius), static_cast<float>(cy - Radius),
            static_cast<float>(2 * Radius), static_cast<float>(2 * Radius),
            static_cast<float>((t - s) * 180 / M_PI - 90), static_cast<float>(2 * s * 180 / M_PI)));
    GrowRect(plim, Clamp32(static_cast<double>(Round(cx - Radius))),
             Clamp32(static_cast<double>(Round(cy - Radius))));
    GrowRect(plim, Clamp32(static_cast<double>(Round(cx + Radius))),
             Clamp32(static_cast<double>(Round(cy + Radius))));
}

void TRSCanvas::Arc(double X1, double Y1, double X2, double Y2, double Radius, bool Invert) {
    TRect discard;
    Arc(X1, Y1, X2, Y2, Radius, Invert, false, discard);
}

void TRSCanvas::RoundRect(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3, int32_t Y3) {
    if (!fGraphics) {
        fCanvas->RoundRect(X1, Y1, X2, Y2, X3, Y3);
        Check(TGPStatus::Ok);
        return;
    }
    Order(X1, Y1, X2, Y2);
    int64_t w = int64_t{X2} - X1, h = int64_t{Y2} - Y1;
    const int64_t cw = std::min<int64_t>(X3, w), ch = std::min<int64_t>(Y3, h);
    // Corners without size: a plain rectangle.
    if (cw <= 0 || ch <= 0) {
        Rectangle(X1, Y1, X2, Y2);
        return;
    }
    // The fill covers the pixels X1 .. X2 - 1 with the same corners.
    std::unique_ptr<TGPPath> fill;
    if (Check(TGPPath::Create(TGPFillMode::Alternate, fill)) != TGPStatus::Ok)
        return;
    fill->AddArc(F(X1), F(Y1), F(cw), F(ch), 180, 90);
    fill->AddArc(F(X1 + w - cw), F(Y1), F(cw), F(ch), 270, 90);
    fill->AddArc(F(X1 + w - cw), F(Y1 + h - ch), F(cw), F(ch), 0, 90);
    fill->AddArc(F(X1), F(Y1 + h - ch), F(cw), F(ch), 90, 90);
    fill->CloseFigure();
    // The outline through the pixels X1 .. X2 - 1.
    std::unique_ptr<TGPPath> path;
    if (Check(TGPPath::Create(TGPFillMode::Alternate, path)) != TGPStatus::Ok)
        return;
    int64_t aw = cw, ah = ch;
    path->AddArc(F(X1), F(Y1), F(cw), F(ch), 180, 90);
    if (cw == 20) {
        aw = 21;
        w -= 1;
    }
    if (ch == 20) {
        ah = 21;
        h -= 1;
    }
    path->AddArc(F(X1 + w - cw - 1), F(Y1), F(aw), F(ah), 270, 90);
    path->AddArc(F(X1 + w - cw - 1), F(Y1 + h - ch - 1), F(aw), F(ah), 0, 90);
    path->AddArc(F(X1), F(Y1 + h - ch - 1), F(aw), F(ah), 90, 90);
    path->CloseFigure();
    if (Check(fGraphics->FillPath(fBrush->GPBrush(), fill.get())) != TGPStatus::Ok)
        return;
    Check(fGraphics->DrawPath(fPen->GPPen(), path.get()));
}

// ---------------------------------------------------------------------------
// Gradient fills

void TRSCanvas::GradientFillRect(const TRect& aRect, TRSGDIPlusGradient Dir) {
    if (!fGraphics) {
        FillRect(aRect);
        return;
    }
    fBrush->SetGradient(Dir, aRect);
    FillRect(aRect);
    fBrush->SetGradient(TRSGDIPlusGradient::gpgNone, 0, 0);
}

void TRSCanvas::GradientFillRect(const TRect& aRect, TColor FromColor, TColor ToColor,
                                 TRSGDIPlusGradient Dir) {
    TRSBrush& b = *fBrush;
    const TColor color = b.Color();
    if (!fGraphics) {
        b.SetColor(FromColor);
        FillRect(aRect);
        b.SetColor(color);
        return;
    }
    const TColor back = b.BackColor();
    const int32_t tr = b.Transparency(), backTr = b.BackTransparency();
    b.SetGradient(Dir, aRect);
    b.SetColor(FromColor);
    b.SetBackColor(ToColor);
    b.SetTransparency(255);
    b.SetBackTransparency(255);
    FillRect(aRect);
    b.SetGradient(TRSGDIPlusGradient::gpgNone, 0, 0);
    b.SetColor(color);
    b.SetBackColor(back);
    b.SetTransparency(tr);
    b.SetBackTransparency(backTr);
}

// ---------------------------------------------------------------------------
// Transform, clip, flush

void TRSCanvas::Rotate(double Angle) {
    if (fGraphics)
        Check(fGraphics->RotateWorldTransform(static_cast<float>(Angle), TGPMatrixOrder::Prepend));
}

void TRSCanvas::Translate(double dx, double dy) {
    if (fGraphics)
        Check(fGraphics->TranslateWorldTransform(static_cast<float>(dx), static_cast<float>(dy),
                                                 TGPMatrixOrder::Prepend));
    fCanvas->OffsetViewportOrgEx(Clamp32(dx), Clamp32(dy));
}

void TRSCanvas::ResetTransform() {
    if (fGraphics)
        Check(fGraphics->ResetWorldTransform());
}

void TRSCanvas::SetClipRect(const TRect& r) {
    if (fGraphics)
        Check(fGraphics->SetClipRect(
            {F(r.Left), F(r.Top), F(int64_t{r.Right} - r.Left), F(int64_t{r.Bottom} - r.Top)},
            TGPCombineMode::Replace));
}

void TRSCanvas::Flush() {
    if (fGraphics)
        Check(fGraphics->Flush());
}

void TRSCanvas::BeginBatch() {
    if (fGraphics)
        fGraphics->BeginBatch();
}

void TRSCanvas::EndBatch() {
    if (fGraphics)
        fGraphics->EndBatch();
}

// ---------------------------------------------------------------------------
// Empty canvas

TRSEmptyCanvas::TRSEmptyCanvas() : fTempBitmap(std::make_unique<TBitmap>(1, 1, TPixelFormat::pf24bit)) {
    Init(fTempBitmap->Canvas(), true, true, nullptr);
}

TRSEmptyCanvas::~TRSEmptyCanvas() {
    // The back end holds the canvas of the bitmap this class owns, which goes before the
    // base destructor would let go of it.
    ReleaseGDIPlus();
}

// ---------------------------------------------------------------------------
// Simple shapes

void DrawShapeOnCanvas(TRSCanvas& Canvas, int32_t X, int32_t Y, int32_t Width, int32_t Height,
                       TColor BorderColor, int32_t BorderWidth, double BorderOpacity, TColor FillColor,
                       TColor FillColor2, TRSGDIPlusGradient FillGradient, double FillOpacity, TRSShape Shape,
                       int32_t RoundSize, bool AntiAlias) {
    const bool gradient = FillGradient != TRSGDIPlusGradient::gpgNone && FillColor2 != FillColor &&
                          FillColor != clNone && FillColor2 != clNone;
    struct TRestoreSmoothing {
        TRSCanvas& C;
        TRSCanvasSmoothingMode M;
        ~TRestoreSmoothing() { C.SetSmoothingMode(M); }
    } restore{Canvas, Canvas.SmoothingMode()};
    Canvas.SetSmoothingMode(AntiAlias && Shape != TRSShape::rssRectangle && !gradient
                                ? TRSCanvasSmoothingMode::rssmAntialias
                                : TRSCanvasSmoothingMode::rssmBestPerformance);
    if (Width == 1 || Height == 1)
        Shape = TRSShape::rssRectangle;
    if (BorderColor == clNone)
        BorderWidth = 0;
    TRSPen& pen = Canvas.Pen();
    pen.SetStyle(BorderColor == clNone || BorderWidth < 1 ? TPenStyle::psClear : TPenStyle::psSolid);
    pen.SetColor(BorderColor);
    pen.SetWidth(static_cast<float>(BorderWidth));
    pen.SetTransparency(Opacity255(BorderOpacity));
    TRSBrush& brush = Canvas.Brush();
    brush.SetStyle(FillColor == clNone ? TBrushStyle::bsClear : TBrushStyle::bsSolid);
    brush.SetColor(FillColor);
    brush.SetTransparency(Opacity255(FillOpacity));
    // 64-bit arithmetic: extreme arguments must not overflow.
    const int64_t x = int64_t{X} + BorderWidth / 2, y = int64_t{Y} + BorderWidth / 2;
    const int64_t w = int64_t{Width} - BorderWidth, h = int64_t{Height} - BorderWidth;
    auto c32 = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    X = c32(x);
    Y = c32(y);
    if (gradient) {
        brush.SetGradient(FillGradient, TRect(X, Y, c32(x + w), c32(y + h)));
        brush.SetBackTransparency(Opacity255(FillOpacity));
        brush.SetBackColor(FillColor2);
    } else {
        brush.SetGradient(TRSGDIPlusGradient::gpgNone, 0, 0);
    }
    if (w > 0 && h > 0) {
        const int32_t right = c32(std::max(x + w, x + 2));
        const int32_t bottom = c32(std::max(y + h, y + 2));
        switch (Shape) {
        case TRSShape::rssEllipse:
            Canvas.Ellipse(X, Y, right, bottom);
            break;
        case TRSShape::rssRoundRect:
            Canvas.RoundRect(X, Y, right, bottom, RoundSize, RoundSize);
            break;
        default:
            Canvas.Rectangle(X, Y, right, bottom);
            break;
        }
    }
}

} // namespace rs
