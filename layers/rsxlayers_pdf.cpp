// The layer kinds as PDF page content, and the layered page of a view.
#include "rsxlayers_pdf.h"

#include <cmath>
#include <memory>
#include <vector>

#include "graphics.h"
#include "rastrumio.h"
#include "rsgeometry.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rspdfbuilder.h"
#include "rspdfwrite_register.h"
#include "rsxcanvasutils_shapes.h"
#include "rsxlayers_angle.h"
#include "rsxlayers_image.h"
#include "rsxlayers_line.h"
#include "rsxlayers_polyline.h"
#include "rsxlayers_shape.h"
#include "rsxlayers_text.h"
#include "sysutils.h"

namespace rs {

namespace {

// Where the layers go on the page: scale, margin and the offsets of their bounding box.
struct TPlacement {
    // The offset is added in layer pixels before scaling, the margin after it in page units. With
    // s = 0.5, ox = 10 and m = 20, a layer coordinate of 30 becomes (30 + 10) * 0.5 + 20 = 40.
    double s = 1;
    int32_t m = 0, ox = 0, oy = 0;
    double X(double v) const { return (v + ox) * s + m; }
    double Y(double v) const { return (v + oy) * s + m; }
};

// Call this after the steps that can change the layer's box or points (FixRotation, Update,
// ApplyPendingRotate), as the kinds below do.
TPlacement Placement(TRSLayer& L) {
    TPlacement p;
    L.GetPDFPlacement(p.s, p.m, p.ox, p.oy);
    return p;
}

// The font size in points of a class-library font drawn at scale s.
double FontPoints(const TFont& F, double s) {
    // Size 12 at 96 pixels per inch and scale 0.5 gives 12 * 0.5 * 96 / 72 = 8.
    return F.Size() * s * F.PixelsPerInch() / 72.0;
}

// A layer's view of its own parameters; a default set when the view has none.
TIOParams& ParamsOf(IRSLayerOwner& Owner, std::unique_ptr<TIOParams>& Spare) {
    // The result may refer into Spare, so the caller has to keep Spare alive as long as it uses
    // the reference.
    if (TIOParams* p = Owner.IOParams())
        return *p;
    Spare = std::make_unique<TIOParams>();
    return *Spare;
}

// Adapter that lets the PDF builder ask a layer for its size and content. It holds a reference and
// owns nothing, so the layer must outlive it. Masks count as not visible, whatever their own
// Visible() says.
class TLayerPage : public IRSPDFLayer {
  public:
    explicit TLayerPage(TRSLayer& L) : fLayer(L) {}
    bool PDFVisible() const override { return fLayer.Visible() && !fLayer.IsMask(); }
    int32_t PDFWidth() const override { return fLayer.Width(); }
    int32_t PDFHeight() const override { return fLayer.Height(); }
    bool AddToPDF(TRSPDFBuilder& Dest) override { return fLayer.AddToPDF(Dest); }

  private:
    TRSLayer& fLayer;
};

} // namespace

// A kind that does not override this ends in the exception; it is not skipped silently.
bool TRSLayer::AddToPDF(TRSPDFBuilder&) {
    throw EAbstractError(SAbstractError());
}

bool TRSImageLayer::AddToPDF(TRSPDFBuilder& Dest) {
    if (!fOwner)
        return false;
    // The bitmap is read further down, so the wait has to come first.
    fOwner->WaitForImageReady();
    bool aborting = false;
    // The record points at a local flag that stays false here, so this image is added without a
    // way to abort it; both live until the function returns.
    TProgressRec prog; // no event
    prog.Aborting = &aborting;
    const TPlacement p = Placement(*this);
    std::unique_ptr<TIOParams> spare;
    // The corner keeps its fraction while the size is rounded to whole page units.
    Dest.AddImage(p.X(PosX()), p.Y(PosY()), static_cast<int32_t>(Round(Width() * p.s)),
                  static_cast<int32_t>(Round(Height() * p.s)), *fBitmap, Rotate(), Opacity(),
                  ParamsOf(*fOwner, spare), prog);
    return true;
}

bool TRSShapeLayer::AddToPDF(TRSPDFBuilder& Dest) {
    if (!fOwner)
        return false;
    const TPlacement p = Placement(*this);
    // AddShape gets two opposite corners, not a corner and a size, and its answer decides between
    // vector output and the picture below. Border and fill share the layer's one opacity; without
    // a fill colour the fill is switched off.
    if (Dest.AddShape(p.X(PosX()), p.Y(PosY()), p.X(PosX() + Width()), p.Y(PosY() + Height()), Shape(),
                      -static_cast<int32_t>(Round(Rotate())), BorderColor(), BorderWidth() * p.s, Opacity(),
                      FillColor() != clNone, FillColor(), Opacity()))
        return true;
    // A shape the page cannot draw goes as its picture.
    TRSImageLayer picture(fOwner, this, 2, false);
    // The temporary image layer takes the same path as a real one, including the wait and its own
    // placement, and is gone after the call.
    return picture.AddToPDF(Dest);
}

bool TRSPolylineLayer::AddToPDF(TRSPDFBuilder& Dest) {
    if (!fOwner)
        return false;
    // AddLinePath takes points but no angle, so the rotation is worked into the points first. This
    // changes the layer itself: its points are rewritten and its angle becomes 0. It must precede
    // Placement and the reading of the box.
    FixRotation();
    const TPlacement p = Placement(*this);
    const int32_t b = BorderWidth();
    TRSDPointArrayOf pts;
    // The points are read in bitmap coordinates and then fitted into the layer's box on the page,
    // so what counts is their position relative to one another, not their absolute values.
    GetPointEx(pts, TRSPointBase::rspbBitmap);
    const auto count = static_cast<int32_t>(pts.size());
    FitDPointsToRect(pts, count, Round(p.X(PosX() + b / 2)), Round(p.Y(PosY() + b / 2)),
                     Round(p.X(PosX() + Width() - b)), Round(p.Y(PosY() + Height() - b)),
                     AspectRatioLocked());
    // A fill is asked for when the polyline is closed and has a fill colour; an open one is
    // stroked.
    Dest.AddLinePath(pts, BorderColor(), b * p.s, Opacity(), TRSPDFEndingCap::rspdfButtCaps,
                     PolylineClosed() && FillColor() != clNone, FillColor(), Opacity());
    return true;
}

bool TRSLineLayer::AddToPDF(TRSPDFBuilder& Dest) {
    if (!fOwner)
        return false;
    // Rotation and box are settled before the placement and the points are read, so that both come
    // from the same state.
    ApplyPendingRotate();
    Update();
    const TPlacement p = Placement(*this);
    TRSLinePoints pts;
    GetPointEx(pts, TRSPointBase::rspbBitmap);
    std::vector<TDPoint> line;
    for (const TDPoint& v : pts)
        line.push_back({static_cast<double>(Round(p.X(v.X))), static_cast<double>(Round(p.Y(v.Y)))});
    // Line widths are layer pixels and shrink or grow with the page scale; the same width serves
    // the end shapes below.
    const double width = LineWidth() * p.s;
    Dest.AddLinePath(line, LineColor(), width, Opacity(), TRSPDFEndingCap::rspdfButtCaps, false, clNone,
                     Opacity());
    // The end shapes and the label as a drawing at the layer's own size lays them out (the
    // records the view keeps are those of its last drawing, at its zoom), in layer-bitmap
    // pixels from the layer's corner (taken first: the pass lays the box out anew).
    const int32_t left = PosX(), top = PosY();
    // It has to stand ahead of DrawPass, which lays the layer out anew. Though nothing reads it by
    // name, it must live until the function ends.
    TKeptLayout kept(*this);
    const TRSLineLayerResult out = DrawPass(LayerScratchBitmap(), Width(), Height(), true, false, false, 3);
    // Results of the pass count from the layer's corner, so the corner is added before the
    // placement scales and shifts them.
    auto pageX = [&](double v) { return p.X(left + v); };
    auto pageY = [&](double v) { return p.Y(top + v); };
    // As the view draws them: filled with the shape fill (white without one), a dot with the
    // line's colour, the open arrow and the bar as strokes.
    const TColor endFill = ShapeFillColor() == clNone ? ToColor(0xFFFFFF) : ShapeFillColor();
    // Both ends go through the same code; a point count of 0 means that end has no shape.
    for (const TRSEndShapeDrawInfo* e : {&out.StartShapePoints, &out.EndShapePoints}) {
        if (e->PointCount == 0)
            continue;
        const auto& q = e->Points;
        switch (e->Shape) {
        case TRSLineEndShape::rsesCircle:
        // For these two kinds the first two points are opposite corners of the ellipse's box, not
        // points of an outline.
        case TRSLineEndShape::rsesDot: {
            const TColor fill = e->Shape == TRSLineEndShape::rsesDot ? LineColor() : endFill;
            Dest.AddEllipse(pageX(q[0].X), pageY(q[0].Y), pageX(q[1].X), pageY(q[1].Y), LineColor(), width,
                            Opacity(), true, fill, Opacity());
            break;
        }
        default: {
            std::vector<TDPoint> outline;
            for (int32_t i = 0; i < e->PointCount; ++i)
                outline.push_back({pageX(q[size_t(i)].X), pageY(q[size_t(i)].Y)});
            const bool open = e->Shape == TRSLineEndShape::rsesArrow2 || e->Shape == TRSLineEndShape::rsesBar;
            Dest.AddLinePath(outline, LineColor(), width, Opacity(), TRSPDFEndingCap::rspdfButtCaps, !open,
                             endFill, Opacity());
            break;
        }
        }
    }
    // The label: its box, then its text (the ruler value when the line measures).
    const TRect& r = out.LabelRect;
    // Without text, or with a label rectangle whose left and right are both 0, no label was laid
    // out and the line is complete.
    if (out.LabelText.empty() || (r.Left == 0 && r.Right == 0))
        return true;
    // A label that is turned or sits above or below the line goes without a box: no fill, no
    // border, just text at LabelAngle. Any other label gets its box and level text.
    const bool along = out.LabelAngle != 0 || LabelPosition() == TRSLineLabelPos::rslpAbove ||
                       LabelPosition() == TRSLineLabelPos::rslpBelow ||
                       LabelPosition() == TRSLineLabelPos::rslpAutoAbove ||
                       LabelPosition() == TRSLineLabelPos::rslpAutoBelow;
    const TColor fill = along ? clNone : LabelFillColor() == clNone ? ToColor(0xFFFFFF) : LabelFillColor();
    const int32_t border = along ? 0 : LabelBorderWidth();
    // The box goes to the page before the text, so the text lies on top of it.
    if (!along)
        Dest.AddShape(pageX(r.Left), pageY(r.Top), pageX(r.Right), pageY(r.Bottom), LabelShape(), 0,
                      border > 0 ? LabelBorderColor() : clNone, border * p.s, Opacity(), fill != clNone, fill,
                      Opacity());
    // The margins are added in layer pixels, before scaling, so they keep their proportion to the
    // box.
    Dest.AddText(pageX(out.TextDrawPos.X + LabelHorzMargin()), pageY(out.TextDrawPos.Y + LabelVertMargin()),
                 out.LabelText, FontPoints(LabelFont(), p.s), LabelFont(), along ? out.LabelAngle : 0,
                 Opacity());
    return true;
}

bool TRSAngleLayer::AddToPDF(TRSPDFBuilder& Dest) {
    // Point 1 is the vertex, points 0 and 2 end the arms; with fewer there is no angle to draw.
    if (!fOwner || PointCount() < 3)
        return false;
    Update();
    const TPlacement p = Placement(*this);
    // Rounds twice, first to whole layer pixels and then on the page. At scale 2 with no offsets,
    // 10.4 becomes 10 and then 20, where a single rounding would give 21.
    auto at = [&](int32_t i) {
        const TDPoint v = GetPointEx(i, TRSPointBase::rspbBitmap);
        return TDPoint{static_cast<double>(Round(p.X(Round(v.X)))),
                       static_cast<double>(Round(p.Y(Round(v.Y))))};
    };
    const TDPoint vertex = at(1);
    const double width = LineWidth() * p.s;
    for (const int32_t arm : {0, 2})
        Dest.AddLinePath({vertex, at(arm)}, LineColor(), width, Opacity(), TRSPDFEndingCap::rspdfButtCaps,
                         false, clNone, Opacity());
    // The arc at the vertex on the side the view shows, a quarter of the shorter arm wide.
    const TDPoint a = at(0), c = at(2);
    // Arm lengths are taken back to layer pixels and truncated there before the quarter is taken.
    // Page lengths 90 and 50 at scale 0.5 are 180 and 100 layer pixels, the quarters 45 and 25, so
    // r = 25 * 0.5 = 12.5.
    const double r = std::min(std::trunc(std::hypot(a.X - vertex.X, a.Y - vertex.Y) / p.s) / 4,
                              std::trunc(std::hypot(c.X - vertex.X, c.Y - vertex.Y) / p.s) / 4) *
                     p.s;
    // An arm shorter than one layer pixel makes r zero; it has no usable direction and the arc is
    // left out.
    if (r > 0) {
        // Directions counter-clockwise on the screen (y grows downwards).
        const double da = std::atan2(vertex.Y - a.Y, a.X - vertex.X);
        const double dc = std::atan2(vertex.Y - c.Y, c.X - vertex.X);
        // From the first arm to the second, or back when the mode shows the other side.
        double sweep = std::fmod(dc - da + 4 * M_PI, 2 * M_PI);
        // Adding two full turns keeps the argument of fmod positive, so the sweep lies from 0 up
        // to a full turn. Arms at 170 and -170 degrees give -340 + 720 = 380, hence 20.
        const double measured = RadToDeg(sweep);
        // If the mode shows a value other than the measured one, the arc starts at the second arm
        // and covers the rest of the circle: 20 degrees measured becomes a sweep of 340.
        const bool otherSide = ShownAngleValue(measured, AngleMode()) != measured;
        const double from = otherSide ? dc : da;
        if (otherSide)
            sweep = 2 * M_PI - sweep;
        // Segments of at most 2 degrees, and no fewer than 2 of them: a sweep of 91 degrees gives
        // 46 steps and 47 points.
        const int32_t steps = std::max(2, static_cast<int32_t>(std::ceil(sweep / (M_PI / 90))));
        std::vector<TDPoint> arc;
        for (int32_t i = 0; i <= steps; ++i) {
            const double t = from + sweep * i / steps;
            // The sine is subtracted because the angles run counter-clockwise while y grows
            // downwards.
            arc.push_back({vertex.X + r * std::cos(t), vertex.Y - r * std::sin(t)});
        }
        Dest.AddLinePath(arc, LineColor(), width, Opacity(), TRSPDFEndingCap::rspdfButtCaps, false, clNone,
                         Opacity());
    }
    // The label where a drawing at the layer's own size puts it (layer-bitmap pixels).
    const TPoint keptText = fTextDrawPos;
    const TRSAngleLayerResult out = DrawPass(LayerScratchBitmap(), Width(), Height(), true, false, 1);
    // The pass may move the text position, which belongs to the view's own drawing, so the earlier
    // value is put back.
    fTextDrawPos = keptText;
    if (!out.LabelText.empty())
        Dest.AddText(p.X(PosX() + out.TextPos.X), p.Y(PosY() + out.TextPos.Y), out.LabelText,
                     FontPoints(LabelFont(), p.s), LabelFont(), 0, Opacity());
    return true;
}

bool TRSTextLayer::AddToPDF(TRSPDFBuilder& Dest) {
    if (!fOwner)
        return false;
    const TPlacement p = Placement(*this);
    // Without a border colour the border takes no room, whatever its width.
    const int32_t b = BorderColor() == clNone ? 0 : static_cast<int32_t>(Round(BorderWidth() * p.s));
    fTextDrawPos = TPoint{2 * b, 2 * b};
    const std::string text = ShownText();
    // Either colour alone is enough for the box; with neither, just the text goes to the page.
    if (BorderColor() != clNone || FillColor() != clNone)
        Dest.AddShape(p.X(PosX()), p.Y(PosY()), p.X(PosX() + Width()), p.Y(PosY() + Height()), BorderShape(),
                      static_cast<int32_t>(Round(BorderRotate())), BorderColor(), BorderWidth() * p.s,
                      Opacity(), FillColor() != clNone, FillColor(), Opacity());
    const double size = FontPoints(Font(), p.s);
    // Wrapped text needs a rectangle to break its lines in, other text just a starting point.
    if (WordWrap()) {
        const TRect r{static_cast<int32_t>(Round(p.X(PosX() + 2 * b))),
                      static_cast<int32_t>(Round(p.Y(PosY() + 2 * b))),
                      static_cast<int32_t>(Round(p.X(PosX() + Width() - b))),
                      static_cast<int32_t>(Round(p.Y(PosY() + Height() - b)))};
        Dest.AddText(r, text, size, Font(), 0, Opacity());
    } else {
        Dest.AddText(p.X(PosX() + 2 * b), p.Y(PosY() + 2 * b), text, size, Font(), 0, Opacity());
    }
    return true;
}

bool AddLayersPageToPDF(TObject* View, TRSPDFBuilder& Dest, TIOParams& IOParams, TProgressRec& Progress) {
    auto* owner = dynamic_cast<IRSLayerOwner*>(View);
    if (!owner || owner->LayersCount() < 2)
        return false;
    // Installs the outlines here too, so shape layers find them even if nobody registered them
    // before.
    RegisterLayersPDF();
    // pages owns the adapters and list holds plain pointers to them. Growing pages moves the
    // owning pointers but not the adapters, so list stays valid; pages must live until
    // AddPageWithLayers returns.
    std::vector<std::unique_ptr<TLayerPage>> pages;
    std::vector<IRSPDFLayer*> list;
    for (int32_t i = 0; i < owner->LayersCount(); ++i) {
        pages.push_back(std::make_unique<TLayerPage>(*owner->GetLayer(i)));
        list.push_back(pages.back().get());
    }
    Dest.AddPageWithLayers(list, IOParams, Progress);
    return true;
}

void RegisterLayersPDF() {
    SetPDFShapeOutline([](TRSShape Shape, int32_t X, int32_t Y, int32_t W, int32_t H, int32_t MaxPoints,
                          int32_t Angle, int32_t Proportion) {
        (void)MaxPoints;
        (void)Proportion;
        // The outline is asked for at the given box and angle; the point limit and the proportion
        // are not used.
        return GetShapePoints(Shape, X, Y, W, H, Angle, false, 0, 1.0);
    });
    SetPDFLayersPage([](TObject* View, TRSPDFBuilder& Dest, TIOParams& Params, TProgressRec& Progress) {
        return AddLayersPageToPDF(View, Dest, Params, Progress);
    });
}

} // namespace rs
