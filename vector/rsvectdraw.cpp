#include "rsvectdraw.h"

#include "graphics.h"
#include "rsbwshadow.h"
#include "rsgdiplus.h"
#include "rsmath.h"
#include "rssettings.h"
#include "rsxbitmaps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>

namespace rs {

namespace {
constexpr TRect EmptyLimit{2000000000, 2000000000, -2000000000, -2000000000};

void Grow(TRect& R, int32_t x, int32_t y) {
    R.Left = std::min(R.Left, x), R.Top = std::min(R.Top, y);
    R.Right = std::max(R.Right, x), R.Bottom = std::max(R.Bottom, y);
}

TRect Ordered(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

// The grey of a level as a colour (the alpha pass draws coverage times this level).
TColor Grey(int32_t Level) {
    const auto L = static_cast<uint8_t>(std::clamp(Level, 0, 255));
    return RGB(L, L, L);
}

// Inclusive rectangle R clamped into a W x H image; false when nothing is left.
bool ClampInto(TRect& R, int32_t W, int32_t H) {
    R.Left = std::max(R.Left, 0), R.Top = std::max(R.Top, 0);
    R.Right = std::min(R.Right, W - 1), R.Bottom = std::min(R.Bottom, H - 1);
    return R.Left <= R.Right && R.Top <= R.Bottom;
}

bool HasArrow(const TRSVObject& O) {
    return O.BeginShape != TRSVArrowShape::rssNone || O.EndShape != TRSVArrowShape::rssNone;
}

// Lines with heads, line labels, rulers, angles with their value and self-sizing texts draw
// beyond their corners.
bool ReachesBeyondCorners(const TRSVObject& O) {
    using enum TRSVObjectKind;
    return (O.Kind == rskLINE && HasArrow(O)) || O.Kind == rskLINELABEL || O.Kind == rskANGLE ||
           O.Kind == rskRULER || (O.Kind == rskTEXT && O.TextAutoSize);
}

// InflateRect saturated at the Integer range (boxes and pens may be anywhere in it).
void InflateSat(TRect& R, int64_t d) {
    R = TRect(SatInt32(R.Left - d), SatInt32(R.Top - d), SatInt32(R.Right + d), SatInt32(R.Bottom + d));
}

bool IsTextual(TRSVObjectKind K) {
    using enum TRSVObjectKind;
    return K == rskTEXT || K == rskMEMO;
}

// How far beyond its corners an object's drawing may reach, in target pixels, for the kinds
// whose reach follows from the record (a pen of width w: its joins, caps and arrowheads); -1
// for the kinds only their drawing can tell (texts, labels, rulers, angles, memos, extended
// objects).
int64_t ShapeReach(const TRSVObject& O, int32_t w, double zx, double zy) {
    using enum TRSVObjectKind;
    const int64_t Pen = 6 * int64_t{w} + 2; // a miter reaches 5 half widths at the limit of 10
    switch (O.Kind) {
    case rskLINE: {
        if (!HasArrow(O))
            return Pen;
        // Every point of a head lies within its length and half its base of the line's end.
        const double z = std::max(std::abs(zx), std::abs(zy));
        const double Head =
            (std::abs(static_cast<double>(O.ShapeHeight)) + std::abs(static_cast<double>(O.ShapeWidth))) * z;
        return Head < 1e9 ? Pen + static_cast<int64_t>(std::ceil(Head)) + 2 : -1;
    }
    case rskBOX:
    case rskELLIPSE:
    case rskARC:
    case rskPOLYLINE:
    case rskBITMAP:
        return Pen;
    default:
        return -1;
    }
}

// Whether every point of a polyline lies within its base box (then its mapped points lie
// within its corners).
bool PolyPointsInBase(const TRSVObject& O) {
    const int32_t L = std::min(O.PolyBaseX1, O.PolyBaseX2), R = std::max(O.PolyBaseX1, O.PolyBaseX2);
    const int32_t T = std::min(O.PolyBaseY1, O.PolyBaseY2), B = std::max(O.PolyBaseY1, O.PolyBaseY2);
    return std::all_of(O.PolyPoints.begin(), O.PolyPoints.end(),
                       [&](const TPoint& Q) { return Q.X >= L && Q.X <= R && Q.Y >= T && Q.Y <= B; });
}

// Kinds drawn by the canvas's shape calls alone: a row of them paints in one batch (texts,
// labels, rulers and angles may draw through the class-library canvas).
bool BatchesShapes(const TRSVObject& O) {
    using enum TRSVObjectKind;
    return O.Kind == rskLINE || (O.Kind == rskBOX && !O.BoxHighlight) || O.Kind == rskELLIPSE ||
           O.Kind == rskARC || O.Kind == rskPOLYLINE;
}

} // namespace

TRSDPointArray RadialArcPoints(const TRect& R, TPoint From, TPoint To) {
    const double rx = (R.Right - R.Left) / 2.0, ry = (R.Bottom - R.Top) / 2.0;
    const double cx = R.Left + rx, cy = R.Top + ry;
    // The parameter of the ellipse point on the ray from the centre through P.
    const auto Param = [&](TPoint P) { return std::atan2(rx * (P.Y - cy), ry * (P.X - cx)); };
    const double t1 = Param(From);
    double Sweep = t1 - Param(To); // counter-clockwise on the screen: the angle falls
    while (Sweep <= 1e-12)
        Sweep += 2 * M_PI;
    const int32_t n = std::clamp(static_cast<int32_t>(std::ceil(Sweep * std::max(rx, ry) / 2)), 8, 4096);
    TRSDPointArray Pts;
    Pts.reserve(static_cast<size_t>(n) + 1);
    for (int32_t i = 0; i <= n; ++i) {
        const double t = t1 - Sweep * i / n;
        Pts.push_back({cx + rx * std::cos(t), cy + ry * std::sin(t)});
    }
    return Pts;
}

bool CalcArrowHead(TPoint O, TPoint E, TRSVArrowShape Shape, int32_t aw, int32_t ah, TPoint (&Head)[3]) {
    if (Shape == TRSVArrowShape::rssNone)
        return false;
    double dx = static_cast<double>(E.X) - O.X, dy = static_cast<double>(E.Y) - O.Y;
    const double Len = std::hypot(dx, dy);
    if (Len == 0) // no direction: the head points down, its base above the point
        dx = 0, dy = 1;
    else
        dx /= Len, dy /= Len;
    // The normal (-dy, dx); each offset component truncated on its own.
    const TPoint C{E.X - TruncToInt32(ah * dx), E.Y - TruncToInt32(ah * dy)};
    const int32_t hx = TruncToInt32(aw / 2.0 * -dy), hy = TruncToInt32(aw / 2.0 * dx);
    if (Shape == TRSVArrowShape::rssOutArrow) {
        Head[0] = E;
        Head[1] = {C.X - hx, C.Y - hy};
        Head[2] = {C.X + hx, C.Y + hy};
    } else {
        Head[0] = C;
        Head[1] = {E.X - hx, E.Y - hy};
        Head[2] = {E.X + hx, E.Y + hy};
    }
    return true;
}

// One drawing pass: how coordinates map and what the pass draws.
struct TRSVObjectDrawer::TPass {
    const TRSVWindowMapping* Mapping = nullptr;
    int32_t f = 1; // supersampling factor
    bool Antialias = true;
    bool AlphaPass = false;
    bool UseROI = false;
    bool GraphicRender = false;
    int32_t LayerFilter = -1;
    double zx = 1, zy = 1;

    // Objects may lie anywhere in the integers: the supersampled position saturates.
    TPoint Map(int32_t Layer, int32_t x, int32_t y) const {
        TPoint P = Mapping && Mapping->ToWindow ? Mapping->ToWindow(Layer, x, y) : TPoint{x, y};
        return {SatInt32(int64_t{P.X} * f), SatInt32(int64_t{P.Y} * f)};
    }
};

TRSVObjectDrawer::TRSVObjectDrawer(TRSVObjectStore& Store) : fStore(Store) {}
TRSVObjectDrawer::~TRSVObjectDrawer() = default;

bool TRSVObjectDrawer::ObjIsVisible(int32_t hobj, const TRSVWindowMapping* Mapping) const {
    if (AllObjectsHidden)
        return false;
    const TRSVObject& O = fStore.GetObjRecord(hobj);
    if (!O.Style.Contains(TRSVStyleItem::rsvsVisible))
        return false;
    if (!Mapping || !Mapping->ToWindow || !Mapping->WindowArea)
        return true;
    const TPoint A = Mapping->ToWindow(O.Layer, O.x1, O.y1), B = Mapping->ToWindow(O.Layer, O.x2, O.y2);
    const int32_t w = O.BoxHighlight ? 1 : O.PenWidth;
    TRect Box = Ordered(A.X, A.Y, B.X, B.Y);
    InflateSat(Box, w);
    const TRect Area = Mapping->WindowArea(O.Layer);
    return Box.Left < Area.Right && Box.Right >= Area.Left && Box.Top < Area.Bottom && Box.Bottom >= Area.Top;
}

bool TRSVObjectDrawer::NeedsScratch(const TRSVObject& O, const TRSBitmap& Target) const {
    if (Fast())
        return false;
    return O.softShadow.Enabled || (O.Kind == TRSVObjectKind::rskBOX && O.BoxHighlight) ||
           (O.Transparency < 255 && IsTextual(O.Kind)) || O.BlendOperation != TRSRenderOperation::rslNormal ||
           const_cast<TRSBitmap&>(Target).HasAlphaChannel();
}

void TRSVObjectDrawer::PrepareScratch(const TRSBitmap& Target, int32_t ss) {
    const int32_t W = Target.Width() * ss, H = Target.Height() * ss;
    for (auto* B : {&fCacheBitmap, &fCacheAlpha}) {
        if (!*B || (*B)->Width() != W || (*B)->Height() != H) {
            *B = std::make_unique<TRSBitmap>();
            (*B)->Allocate(W, H, TRSPixelFormat::rs24RGB);
            (*B)->Fill(0.0);
        }
    }
    // The scratch picture's alpha starts transparent everywhere (a new channel is opaque).
    if (!fCacheBitmap->AlphaChannelOpt()) {
        fCacheBitmap->AlphaChannel()->Fill(0.0);
        fCacheBitmap->AlphaChannel()->SetFull(false);
    }
}

void TRSVObjectDrawer::DrawToBitmap(TRSBitmap& Target, bool Antialias, bool AdaptBitmapPixelFormat,
                                    int32_t LayerFilter, int32_t hobj) {
    const bool KeepRender = ObjGraphicRender, KeepFast = FastDrawing;
    if (Antialias && !FastDrawing)
        ObjGraphicRender = true;
    if (AdaptBitmapPixelFormat && Target.PixelFormat() != TRSPixelFormat::rs24RGB && Target.Width() > 0)
        Target.SetPixelFormat(TRSPixelFormat::rs24RGB);
    if (Target.Width() == 0 || Target.Height() == 0) {
        const TRect E = fStore.ObjectsExtents();
        const TRSPixelFormat F =
            Target.PixelFormat() == TRSPixelFormat::rsNull ? TRSPixelFormat::rs24RGB : Target.PixelFormat();
        if (E.Right > 0 && E.Bottom > 0)
            Target.Allocate(E.Right + 1, E.Bottom + 1, F);
    }
    DrawObjects(Target, true, LayerFilter, hobj, Antialias, nullptr);
    ObjGraphicRender = KeepRender;
    FastDrawing = KeepFast;
}

void TRSVObjectDrawer::DrawObjects(TRSBitmap& Target, bool UseROI, int32_t LayerFilter, int32_t hobj,
                                   bool Antialias, const TRSVWindowMapping* Mapping) {
    fObjDrawed = 0;
    if (AllObjectsHidden || Target.Width() <= 0 || Target.Height() <= 0)
        return;
    // Other pixel formats are drawn on a 24-bit copy that goes back afterwards.
    if (Target.PixelFormat() != TRSPixelFormat::rs24RGB) {
        TRSBitmap Copy;
        Copy.AssignEx(&Target, false);
        Copy.SetPixelFormat(TRSPixelFormat::rs24RGB);
        if (Copy.PixelFormat() != TRSPixelFormat::rs24RGB)
            return;
        DrawObjects(Copy, UseROI, LayerFilter, hobj, Antialias, Mapping);
        const TRSPixelFormat F = Target.PixelFormat();
        Copy.SetPixelFormat(F);
        Target.AssignEx(&Copy, false);
        return;
    }
    TPass P;
    P.Mapping = Mapping;
    P.Antialias = Antialias;
    P.UseROI = UseROI;
    P.LayerFilter = LayerFilter;
    if (Mapping)
        P.zx = P.zy = Mapping->Zoom / 100.0;
    // The graphic render: every object through a scratch picture, supersampled twice when
    // antialiasing, for a canvas without the antialiased back end.
    const bool GraphicRender =
        ObjGraphicRender && !GetGlobalSettings()->UseGDIPlus() && fStore.ObjectsCount() > 0;
    P.GraphicRender = GraphicRender;
    std::vector<int32_t> Order;
    if (hobj == RSV_ALL)
        Order = fStore.Objects();
    else
        Order.push_back(hobj == RSV_LAST ? fStore.HeapCount() - 1 : hobj);
    for (const int32_t h : Order) {
        TRSVObject* O = fStore.FindObjRecord(h);
        if (!O || fStore.IsDeadObject(h))
            continue;
        if (GraphicRender)
            DrawThroughScratch(h, *O, Target, P, Antialias ? 2 : 1);
        else if (NeedsScratch(*O, Target))
            DrawThroughScratch(h, *O, Target, P, 1);
        else
            DrawObject(h, *O, Target, P);
    }
    FlushCanvas();
}

void TRSVObjectDrawer::FlushCanvas() {
    fShared.reset(); // writes the drawing back
    fSharedTarget = nullptr;
}

void TRSVObjectDrawer::DrawThroughScratch(int32_t hobj, TRSVObject& O, TRSBitmap& Target, const TPass& Pass,
                                          int32_t ss) {
    ++fScratchDraws;
    FlushCanvas();
    PrepareScratch(Target, ss);
    TRSBitmap& S = *fCacheBitmap;
    TRSBitmap& A = *fCacheAlpha;
    TPass P = Pass;
    P.f = ss;
    const bool GraphicRender = ss > 1 || Pass.GraphicRender;
    const int32_t W = S.Width(), H = S.Height();
    // The graphic render lets the edges fade into the pen colour.
    if (GraphicRender && Pass.Antialias)
        S.Fill(static_cast<double>(O.PenColor));
    const bool Highlight = O.Kind == TRSVObjectKind::rskBOX && O.BoxHighlight;
    if (Highlight) { // the pixels beneath, for the highlighter to tint
        TRect B = Ordered(O.x1, O.y1, O.x2, O.y2);
        if (ClampInto(B, Target.Width(), Target.Height()))
            Target.RenderToTRSBitmapEx(&S, B.Left * ss, B.Top * ss, (B.Width() + 1) * ss,
                                       (B.Height() + 1) * ss, B.Left, B.Top, B.Width() + 1, B.Height() + 1,
                                       false, 255, TResampleFilter::rfNone, TRSRenderOperation::rslNormal,
                                       1.0);
    }
    const int32_t Transparency = O.Transparency;
    O.Transparency = 255;
    const bool Drawn = DrawObject(hobj, O, S, P);
    FlushCanvas();
    const bool Picture = O.Kind == TRSVObjectKind::rskBITMAP && fStore.GetObjBitmap(hobj) != nullptr;
    if (Drawn && !Picture) {
        // The alpha pass: the object again in the grey of its transparency on black, so
        // that the coverage times the transparency becomes the alpha.
        const TColor Keep[] = {O.PenColor, O.BrushColor, O.LabelBrushColor, O.MemoBorderColor};
        const TRect KeepLimit = O.plim;
        O.PenColor = O.BrushColor = O.LabelBrushColor = O.MemoBorderColor = Grey(Transparency);
        TPass AP = P;
        AP.AlphaPass = true;
        DrawObject(hobj, O, A, AP);
        FlushCanvas();
        O.PenColor = Keep[0], O.BrushColor = Keep[1], O.LabelBrushColor = Keep[2],
        O.MemoBorderColor = Keep[3];
        O.plim = KeepLimit;
    }
    O.Transparency = Transparency;
    if (!Drawn)
        return;
    // The copy box: what the object touched, widened by its pen.
    TRect Box = O.plim;
    InflateSat(Box, int64_t{O.pwidth} + 1);
    if (!ClampInto(Box, W, H))
        return;
    TRSBitmap* SA = S.AlphaChannel();
    for (int32_t y = Box.Top; y <= Box.Bottom; ++y) {
        auto* Dst = static_cast<uint8_t*>(SA->GetScanLine(y));
        const auto* Cov = static_cast<const uint8_t*>(A.GetScanLine(y));
        for (int32_t x = Box.Left; x <= Box.Right; ++x)
            Dst[x] = Picture ? Dst[x] : (!GraphicRender && Cov[3 * x] <= 7 ? 0 : Cov[3 * x]);
    }
    SA->SetFull(false);
    if (O.softShadow.Enabled) {
        const TRSVSoftShadow& Sh = O.softShadow;
        const int32_t Spread = SoftShadowMargin(Sh.OffsetX() * ss, Sh.OffsetY() * ss, Sh.Radius * ss);
        const TRGB& C = Sh.ShadowColor;
        SoftShadowRect(S, Sh.OffsetX() * ss, Sh.OffsetY() * ss, Box.Left, Box.Top, Box.Right, Box.Bottom,
                       Sh.Intensity, RGB(C.r, C.g, C.b), Sh.Radius * ss);
        Box.Left = std::max(0, Box.Left - Spread), Box.Top = std::max(0, Box.Top - Spread);
        Box.Right += Spread, Box.Bottom += Spread;
        ClampInto(Box, W, H);
    }
    if (ss > 1) {
        // Whole target pixels: the box starts and ends on multiples of the factor.
        Box.Left -= Box.Left % ss, Box.Top -= Box.Top % ss;
        Box.Right = std::min(W - 1, Box.Right + (ss - 1 - Box.Right % ss));
        Box.Bottom = std::min(H - 1, Box.Bottom + (ss - 1 - Box.Bottom % ss));
        TRSBitmap Part;
        Part.AssignRect(&S, Box, false);
        const TResampleFilter F = GetGlobalSettings()->DefaultResampleFilter();
        const int32_t DX = Box.Left / ss, DY = Box.Top / ss, DW = (Box.Width() + 1) / ss,
                      DH = (Box.Height() + 1) / ss;
        if (Target.HasAlphaChannel())
            Target.MergeWithAlpha(&Part, DX, DY, DW, DH, 255, F, O.BlendOperation, true, 0, 0, 1.0);
        else
            Part.RenderToTRSBitmapEx(&Target, DX, DY, DW, DH, 0, 0, Part.Width(), Part.Height(), true, 255, F,
                                     O.BlendOperation, 1.0);
    } else {
        const int32_t BW = Box.Width() + 1, BH = Box.Height() + 1;
        if (Target.HasAlphaChannel())
            Target.MergeWithAlpha(&S, Box.Left, Box.Top, BW, BH, 255, TResampleFilter::rfNone,
                                  O.BlendOperation, false, Box.Left, Box.Top, 1.0);
        else
            S.RenderToTRSBitmapEx(&Target, Box.Left, Box.Top, BW, BH, Box.Left, Box.Top, BW, BH, true, 255,
                                  TResampleFilter::rfNone, O.BlendOperation, 1.0);
    }
    if (GraphicRender && Pass.Antialias) // the pen colour's fill goes: the scratch starts black
        S.Fill(0.0);
    // Leave the scratch black and transparent where this object was.
    S.FillRect(Box.Left, Box.Top, Box.Right, Box.Bottom, 0.0);
    A.FillRect(Box.Left, Box.Top, Box.Right, Box.Bottom, 0.0);
    SA->FillRect(Box.Left, Box.Top, Box.Right, Box.Bottom, 0.0);
}

std::vector<TPoint> TRSVObjectDrawer::MappedPolyline(int32_t hobj, const TRSVObject& O,
                                                     const TPass& P) const {
    std::vector<TPoint> Pts;
    Pts.reserve(O.PolyPoints.size());
    for (int32_t i = 0; i < O.PolyPointsCount(); ++i) {
        const TPoint B = fStore.GetObjPolylinePoints(hobj, i);
        Pts.push_back(P.Map(O.Layer, B.X, B.Y));
    }
    return Pts;
}

std::vector<TPoint> TRSVObjectDrawer::Unsampled(std::vector<TPoint> Pts, int32_t f) {
    for (TPoint& Q : Pts)
        Q = {Q.X / f, Q.Y / f};
    return Pts;
}

bool TRSVObjectDrawer::DrawObject(int32_t hobj, TRSVObject& O, TRSBitmap& Target, const TPass& P) {
    using enum TRSVObjectKind;
    if (AllObjectsHidden)
        return false;
    if (ObjAnchorToLayers) {
        const int32_t Filter = P.LayerFilter == -1 ? O.Layer : P.LayerFilter;
        if (O.Layer != Filter)
            return false;
    }
    // Positions are drawn within +-2^29 and pens at most 2^28 wide (far past any target's
    // side), so that the drawing's sums and differences of two positions and a pen stay in
    // the integers; an object reaching further is drawn as if it ended there.
    static constexpr int32_t kReach = 1 << 29;
    const auto Reach = [](TPoint Q) {
        return TPoint{std::clamp(Q.X, -kReach, kReach), std::clamp(Q.Y, -kReach, kReach)};
    };
    const TPoint A = Reach(P.Map(O.Layer, O.x1, O.y1)), B = Reach(P.Map(O.Layer, O.x2, O.y2));
    // The window place of the pixel after the far corner: only pictures (and memos over one)
    // cover their last pixel whole.
    const bool WholePixels = O.Kind == rskBITMAP || (O.Kind == rskMEMO && O.MemoHasBitmap);
    const TPoint Next =
        WholePixels ? Reach(P.Map(O.Layer, SatInt32(int64_t{O.x2} + 1), SatInt32(int64_t{O.y2} + 1))) : B;
    TRect R(A.X, A.Y, B.X, B.Y);
    if (O.Kind == rskBOX && O.BoxHighlight)
        O.PenWidth = 1;
    const double zx = P.zx * (P.f >= 2 ? P.f : 1), zy = P.zy * (P.f >= 2 ? P.f : 1);
    int32_t w = std::min(O.PenWidth, kReach / 2);
    if (ZoomObjectsWidth)
        w = std::max(TruncToInt32(std::min(std::ceil(std::min(zx, zy) * O.PenWidth), kReach / 2.0)), 1);
    if (O.Kind == rskBITMAP) {
        if (zx != 1)
            R.Right = Next.X - 1;
        if (zy != 1)
            R.Bottom = Next.Y - 1;
    }
    if (!O.Style.Contains(TRSVStyleItem::rsvsVisible))
        return false;
    if (P.Mapping && P.Mapping->WindowArea) {
        TRect Area = P.Mapping->WindowArea(O.Layer);
        Area = {Area.Left * P.f, Area.Top * P.f, Area.Right * P.f, Area.Bottom * P.f};
        const TRect Box = Ordered(R.Left, R.Top, R.Right, R.Bottom);
        if (Box.Right < Area.Left || Box.Left >= Area.Right || Box.Bottom < Area.Top ||
            Box.Top >= Area.Bottom)
            return false;
    }
    // An object whose drawing cannot reach the target is left out before any drawing: at a
    // high zoom most objects of a large image lie outside a view's client area. A polyline's
    // points lie within its corners when its base box holds them (they are mapped from it);
    // otherwise they are mapped to be sure. A polyline left out has no drawn points (the
    // ones of an earlier place would answer the pointer where it is not).
    if (const int64_t Reach = ShapeReach(O, w, zx, zy); Reach >= 0) {
        TRect Box = Ordered(R.Left, R.Top, R.Right, R.Bottom);
        if (O.Kind == rskPOLYLINE && !PolyPointsInBase(O))
            for (const TPoint& Q : MappedPolyline(hobj, O, P))
                Grow(Box, Q.X, Q.Y);
        InflateSat(Box, Reach);
        if (Box.Right < 0 || Box.Left >= Target.Width() || Box.Bottom < 0 || Box.Top >= Target.Height()) {
            if (O.Kind == rskPOLYLINE && !(O.PolyBaseX1 == O.PolyBaseX2 && O.PolyBaseY1 == O.PolyBaseY2))
                O.DrawnPoints.clear();
            return false;
        }
    }
    O.plim = EmptyLimit;
    O.pwidth = w;
    bool Handled = false;
    // The events may draw on the target: the shared canvas's drawing reaches it first, and
    // theirs is in the pixels the canvas starts from next.
    if (OnBeforeDrawObject) {
        FlushCanvas();
        OnBeforeDrawObject(Sender, hobj, Target, nullptr, R, P.AlphaPass, Handled);
    }
    Grow(O.plim, R.Left, R.Top);
    Grow(O.plim, R.Right, R.Bottom);
    if (!Handled) {
        // The canvas: a region around the object (its corners and twice the pen) unless a
        // line has arrowheads, whose heads reach beyond the corners.
        TRect Region(0, 0, Target.Width() - 1, Target.Height() - 1);
        if (P.UseROI && !ReachesBeyondCorners(O)) { // (in 64 bits: a box and pen may be huge)
            Region = Ordered(R.Left, R.Top, R.Right, R.Bottom);
            InflateSat(Region, 2 * int64_t{w} + 1);
        }
        const bool AA = ObjAntialias && P.Antialias && !Fast();
        if (O.Kind == rskMEMO && O.MemoHasBitmap) {
            FlushCanvas();
            DrawMemoPicture(hobj, O, Target, P,
                            {R.Left, R.Top, zx != 1 ? Next.X - 1 : R.Right, zy != 1 ? Next.Y - 1 : R.Bottom},
                            w);
        }
        if (O.Kind == rskBITMAP || (O.Kind == rskBOX && O.BoxHighlight) || O.Kind == rskEXTENDED) {
            FlushCanvas();
            DrawKind(hobj, O, Target, nullptr, P, R, w); // straight onto the pixels
        } else if (!P.UseROI || ReachesBeyondCorners(O)) {
            // One canvas over the whole target serves every object drawn in a row.
            if (!fShared || fSharedTarget != &Target || fSharedAA != AA) {
                FlushCanvas();
                fShared = Target.CreateROICanvas(AA, true, false);
                fSharedTarget = &Target;
                fSharedAA = AA;
            }
            if (fShared) {
                if (BatchesShapes(O))
                    fShared->BeginBatch();
                else
                    fShared->EndBatch();
                DrawKind(hobj, O, Target, fShared.get(), P, R, w);
            }
        } else if (ClampInto(Region, Target.Width(), Target.Height())) {
            FlushCanvas();
            std::unique_ptr<TRSCanvas> C = Target.CreateROICanvas(Region, AA, true, false);
            if (C && BatchesShapes(O))
                C->BeginBatch();
            if (C)
                DrawKind(hobj, O, Target, C.get(), P, R, w);
        }
        ++fObjDrawed;
    }
    if (OnAfterDrawObject) {
        FlushCanvas();
        OnAfterDrawObject(Sender, hobj, Target, nullptr, R, P.AlphaPass, Handled);
    }
    Grow(O.plim, R.Left, R.Top);
    Grow(O.plim, R.Right, R.Bottom);
    return true;
}

void TRSVObjectDrawer::DrawKind(int32_t hobj, TRSVObject& O, TRSBitmap& Target, TRSCanvas* C, const TPass& P,
                                const TRect& R, int32_t w) {
    using enum TRSVObjectKind;
    const double zx = P.zx * (P.f >= 2 ? P.f : 1), zy = P.zy * (P.f >= 2 ? P.f : 1);
    if (C) {
        TRSPen& Pen = C->Pen();
        Pen.SetStyle(O.PenStyle);
        Pen.SetWidth(static_cast<float>(w));
        Pen.SetMode(TPenMode::pmCopy);
        Pen.SetColor(O.PenColor);
        Pen.SetTransparency(O.Transparency);
        Pen.SetLineJoin(TRSCanvasPenLineJoin::rsljMiter);
        TRSBrush& Brush = C->Brush();
        Brush.SetColor(O.BrushColor);
        Brush.SetStyle(O.BrushStyle);
        Brush.SetTransparency(O.Transparency);
    }
    switch (O.Kind) {
    case rskLINE:
    case rskLINELABEL: {
        if (w > 1) {
            C->Pen().SetStyle(TPenStyle::psSolid);
            C->Pen().SetLineStartCap(TRSCanvasPenLineCap::rslcRound);
            C->Pen().SetLineEndCap(TRSCanvasPenLineCap::rslcRound);
            C->Pen().SetLineJoin(TRSCanvasPenLineJoin::rsljRound);
        }
        C->MoveTo(R.Left, R.Top);
        C->LineTo(R.Right, R.Bottom);
        const int32_t aw = TruncToInt32(O.ShapeWidth * zx), ah = TruncToInt32(O.ShapeHeight * zy);
        const TPoint S{R.Left, R.Top}, E{R.Right, R.Bottom};
        for (const auto& [From, To, Shape] : {std::tuple{E, S, O.BeginShape}, std::tuple{S, E, O.EndShape}}) {
            TPoint Head[3];
            if (!CalcArrowHead(From, To, Shape, aw, ah, Head))
                continue;
            C->Polygon({Head[0], Head[1], Head[2]}); // with the line's pen
            for (const TPoint& Q : Head)
                Grow(O.plim, Q.X, Q.Y);
        }
        if (O.Kind == rskLINELABEL)
            DrawLineLabel(O, *C, R, zx, zy);
        break;
    }
    case rskBOX:
        if (O.BoxHighlight) {
            TRect B = Ordered(R.Left, R.Top, R.Right, R.Bottom);
            if (!ClampInto(B, Target.Width(), Target.Height()))
                break;
            // The alpha pass fills the grey of the brush; the colour pass tints what lies
            // beneath like a highlighter pen.
            const uint8_t Br = GetRValue(O.BrushColor), Bg = GetGValue(O.BrushColor),
                          Bb = GetBValue(O.BrushColor);
            for (int32_t y = B.Top; y <= B.Bottom; ++y) {
                auto* Row = static_cast<uint8_t*>(Target.GetScanLine(y));
                for (int32_t x = B.Left; x <= B.Right; ++x) {
                    if (P.AlphaPass) {
                        Row[3 * x] = Row[3 * x + 1] = Row[3 * x + 2] = Br;
                    } else {
                        Row[3 * x] &= Bb;
                        Row[3 * x + 1] &= Bg;
                        Row[3 * x + 2] &= Br;
                    }
                }
            }
        } else {
            C->Rectangle(R.Left, R.Top, R.Right + 1, R.Bottom + 1);
        }
        break;
    case rskELLIPSE:
        C->Ellipse(R.Left, R.Top, R.Right + 1, R.Bottom + 1);
        break;
    case rskARC: {
        if (w > 1) { // a wide pen ends round
            C->Pen().SetLineStartCap(TRSCanvasPenLineCap::rslcRound);
            C->Pen().SetLineEndCap(TRSCanvasPenLineCap::rslcRound);
        }
        const double rx = (R.Right - R.Left) / 2.0, ry = (R.Bottom - R.Top) / 2.0;
        const TPoint From{R.Left + TruncToInt32(std::cos(O.a1) * rx + rx),
                          R.Top + TruncToInt32(std::sin(O.a1) * ry + ry)};
        const TPoint To{R.Left + TruncToInt32(std::cos(O.a2) * rx + rx),
                        R.Top + TruncToInt32(std::sin(O.a2) * ry + ry)};
        if (C->UsesGDIPlus())
            C->DrawLinesPath(RadialArcPoints(R, From, To));
        else
            C->Arc(R.Left, R.Top, R.Right + 1, R.Bottom + 1, From.X, From.Y, To.X, To.Y);
        break;
    }
    case rskBITMAP:
        DrawBitmapObject(hobj, O, Target, R, w, P.AlphaPass);
        break;
    case rskPOLYLINE: {
        if ((O.PolyBaseX1 == O.PolyBaseX2 && O.PolyBaseY1 == O.PolyBaseY2) || O.PolyPoints.empty())
            break;
        C->Pen().SetLineJoin(TRSCanvasPenLineJoin::rsljRound);
        std::vector<TPoint> Pts = MappedPolyline(hobj, O, P);
        if (O.PolyClosed)
            C->Polygon(Pts);
        else
            C->Polyline(Pts);
        O.DrawnPoints = Unsampled(std::move(Pts), P.f);
        break;
    }
    case rskANGLE: {
        TPoint W[3];
        for (int k = 0; k < 3; ++k)
            W[k] = P.Map(O.Layer, O.AnglePoints[k].X, O.AnglePoints[k].Y);
        DrawAngle(O, *C, W, zy, w);
        break;
    }
    case rskTEXT:
        if (O.CurvedPos.empty())
            DrawStraightText(hobj, O, *C, R, zx, zy);
        else
            DrawCurvedText(hobj, O, *C, R, zy, false);
        break;
    case rskRULER:
        DrawRuler(O, *C, R, zx, zy, w);
        break;
    case rskEXTENDED:
        if (O.extendedObject)
            O.extendedObject->Draw(Target, R.Left, R.Top, R.Right, R.Bottom, P.AlphaPass, zx, zy);
        break;
    case rskMEMO:
        DrawMemo(hobj, O, *C, R, zy, P.AlphaPass);
        break;
    default:
        break;
    }
}

void TRSVObjectDrawer::DrawMemoPicture(int32_t hobj, TRSVObject& O, TRSBitmap& Target, const TPass& P,
                                       const TRect& Box, int32_t w) {
    if (!P.AlphaPass) {
        DrawBitmapObject(hobj, O, Target, Box, w, false);
        return;
    }
    // The alpha pass covers the picture's box wholly (in the grey of the transparency that
    // the pass gives the pen), so a memo drawn through the scratch pictures keeps its
    // picture instead of showing only where its characters are.
    if (!fStore.GetObjBitmap(hobj))
        return;
    TRect B = Ordered(Box.Left, Box.Top, Box.Right, Box.Bottom);
    if (!ClampInto(B, Target.Width(), Target.Height()))
        return;
    const uint8_t Level = GetRValue(O.PenColor);
    for (int32_t y = B.Top; y <= B.Bottom; ++y) {
        auto* Row = static_cast<uint8_t*>(Target.GetScanLine(y));
        std::fill(Row + 3 * B.Left, Row + 3 * (B.Right + 1), Level);
    }
}

void TRSVObjectDrawer::DrawBitmapObject(int32_t hobj, TRSVObject& O, TRSBitmap& Target, TRect Box, int32_t w,
                                        bool Alpha) {
    if (O.BitmapIdx < 0)
        return;
    TRSBitmap* Pic = fStore.GetObjBitmap(hobj);
    if (!Pic || Pic->Width() <= 0 || Pic->Height() <= 0)
        return;
    Box = Ordered(Box.Left, Box.Top, Box.Right, Box.Bottom);
    const int32_t W = Target.Width(), H = Target.Height();
    // Only the box's pixels inside the target are visited, however large the box or the pen
    // (a stored box may span the whole Integer range).
    const int64_t L = Box.Left, T = Box.Top, R = Box.Right, B = Box.Bottom;
    const int64_t vx0 = std::max<int64_t>(L, 0), vx1 = std::min<int64_t>(R, W - 1);
    const int64_t vy0 = std::max<int64_t>(T, 0), vy1 = std::min<int64_t>(B, H - 1);
    if (O.BitmapBorder && w > 0) {
        // w rings in the pen colour, from the outside in: a pixel of the box is on the ring
        // of its distance to the nearest side.
        for (int64_t y = vy0; y <= vy1; ++y) {
            auto* Row = static_cast<uint8_t*>(Target.GetScanLine(static_cast<int32_t>(y)));
            const int64_t dy = std::min(y - T, B - y);
            for (int64_t x = vx0; x <= vx1; ++x) {
                if (std::min({x - L, R - x, dy}) >= w)
                    continue;
                Row[3 * x] = Alpha ? 255 : GetBValue(O.PenColor);
                Row[3 * x + 1] = Alpha ? 255 : GetGValue(O.PenColor);
                Row[3 * x + 2] = Alpha ? 255 : GetRValue(O.PenColor);
            }
        }
        if (R - L + 1 <= 2 * int64_t{w} || B - T + 1 <= 2 * int64_t{w})
            return;
        InflateRect(Box, -w, -w);
    }
    if (Box.Left > Box.Right || Box.Top > Box.Bottom)
        return;
    const TResampleFilter Filter = ViewUnstable ? TResampleFilter::rfNone : BitmapResampleFilter;
    const int64_t DW64 = int64_t{Box.Right} - Box.Left + 1, DH64 = int64_t{Box.Bottom} - Box.Top + 1;
    if (Filter == TResampleFilter::rfNone) {
        // Without resampling each target pixel takes the picture pixel under its centre; the
        // tables cover the columns and rows of the box inside the target only.
        const int64_t x0 = std::max<int64_t>(Box.Left, 0), x1 = std::min<int64_t>(Box.Right, W - 1);
        const int64_t y0 = std::max<int64_t>(Box.Top, 0), y1 = std::min<int64_t>(Box.Bottom, H - 1);
        if (x0 > x1 || y0 > y1)
            return;
        const auto Table = [](int64_t Src, int64_t Dst, int64_t From, int64_t Count) {
            TRSBitmap::TRSRenderTable Tb(static_cast<size_t>(Count));
            for (int64_t i = 0; i < Count; ++i)
                Tb[static_cast<size_t>(i)] =
                    static_cast<int32_t>(std::min<int64_t>((2 * (From + i) + 1) * Src / (2 * Dst), Src - 1));
            return Tb;
        };
        TRSBitmap::TRSRenderTable XT = Table(Pic->Width(), DW64, x0 - Box.Left, x1 - x0 + 1),
                                  YT = Table(Pic->Height(), DH64, y0 - Box.Top, y1 - y0 + 1);
        Pic->RenderToTRSBitmap(&Target, &XT, &YT, nullptr, static_cast<int32_t>(x0), static_cast<int32_t>(y0),
                               static_cast<int32_t>(x1 - x0 + 1), static_cast<int32_t>(y1 - y0 + 1), 0, 0,
                               Pic->Width(), Pic->Height(), true, false, O.Transparency, Filter, true,
                               TRSRenderOperation::rslNormal, 1.0);
    } else {
        if (DW64 > INT32_MAX || DH64 > INT32_MAX) // a size the resampler cannot take
            return;
        Pic->RenderToTRSBitmapEx(&Target, Box.Left, Box.Top, static_cast<int32_t>(DW64),
                                 static_cast<int32_t>(DH64), 0, 0, Pic->Width(), Pic->Height(), true,
                                 O.Transparency, Filter, TRSRenderOperation::rslNormal, 1.0);
    }
    if (DW64 > INT32_MAX || DH64 > INT32_MAX)
        return;
    const int32_t DW = static_cast<int32_t>(DW64), DH = static_cast<int32_t>(DH64);
    if (Target.HasAlphaChannel() && &Target == fCacheBitmap.get())
        Pic->StretchRectTo(&Target, Box.Left, Box.Top, DW, DH, 0, 0, Pic->Width(), Pic->Height(), Filter,
                           O.Transparency, 1.0);
}

// An extended object's text is drawn in its record's font; the canvas's own is put back after.
void TRSExtendedObject::CreateFont(TRSCanvas& Canvas, int32_t Height) {
    const TRSVObject* O = Object();
    if (!O || !O->LogFont)
        return;
    TFont* F = Canvas.Font();
    if (!fSavedFont) {
        fSavedFont = std::make_unique<TFont>();
        fSavedFont->Assign(*F);
    }
    SelectObjectFont(Canvas, *O->LogFont, Height, Canvas.Pen().Color());
}

void TRSExtendedObject::DestroyFont(TRSCanvas& Canvas) {
    if (!fSavedFont)
        return;
    Canvas.Font()->Assign(*fSavedFont);
    fSavedFont.reset();
}

} // namespace rs
