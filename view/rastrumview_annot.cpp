// The image view's part of the image annotations (rsannot.h): the marks of the imaging
// annotation block become layers and layers become marks; an annotation is drawn onto a
// bitmap by a view of its own that holds a copy of the bitmap as its image; the components'
// own block carries the view's layers as a layers stream. The I/O library sits below the
// views, so the view installs these operations when it starts.
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "byteorder.h"
#include "graphics.h"
#include "rastrumview.h"
#include "rsannot.h"
#include "rsioparams.h"
#include "rsmessages.h"
#include "rsutils_sys.h"
#include "rsviewhooks.h"
#include "rsxbitmaps.h"
#include "rsxlayers.h"

namespace rs {

namespace {

// Marks come from files. A layer is drawn into a bitmap of its own size first, so a damaged
// or hostile mark could ask for gigabytes: a mark whose box (its bounds; for lines the box of
// their points) is wider or taller than kAnnotMaxSide pixels or covers more than
// kAnnotMaxPixels makes no layer, line widths are cut to kAnnotMaxLineSize and font heights
// to kAnnotMaxFontHeight pixels. Real marks (notes and highlights on scanned pages) stay far
// below these.
constexpr int64_t kAnnotMaxSide = int64_t(1) << 15;
constexpr int64_t kAnnotMaxPixels = int64_t(1) << 26;
constexpr int32_t kAnnotMaxLineSize = 1000;
constexpr int32_t kAnnotMaxFontHeight = 5000;
// What marks the components create carry in dwReserved4.
constexpr uint32_t kAnnotCreatedMark = 1046591;

TRect AnnotNormalised(TRect R) {
    if (R.Left > R.Right)
        std::swap(R.Left, R.Right);
    if (R.Top > R.Bottom)
        std::swap(R.Top, R.Bottom);
    return R;
}

// A box in 64-bit coordinates (sums of 32-bit values from a file do not overflow).
struct TAnnotBox {
    int64_t L = 0, T = 0, R = 0, B = 0;
    void Add(int64_t X, int64_t Y) {
        L = std::min(L, X);
        T = std::min(T, Y);
        R = std::max(R, X);
        B = std::max(B, Y);
    }
    bool FitsLimits() const {
        const int64_t w = R - L, h = B - T;
        return w <= kAnnotMaxSide && h <= kAnnotMaxSide && w * h <= kAnnotMaxPixels;
    }
    // Whether the box grown by Margin meets Area.
    bool Meets(const TRect& Area, int64_t Margin) const {
        return L - Margin < Area.Right && R + Margin > Area.Left && T - Margin < Area.Bottom &&
               B + Margin > Area.Top;
    }
};

// A line or freehand mark's points in image pixels (relative to the top-left corner of its
// bounds); false when one lies outside the 32-bit range.
bool AnnotAbsolutePoints(const TRSImagingObject& M, std::vector<TPoint>& Out, TAnnotBox& Box) {
    const TRect& b = M.attrib.lrBounds;
    Out.clear();
    for (const TPoint& p : M.points) {
        const int64_t x = int64_t(b.Left) + p.X, y = int64_t(b.Top) + p.Y;
        if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX)
            return false;
        if (Out.empty())
            Box = {x, y, x, y};
        Box.Add(x, y);
        Out.push_back(TPoint{static_cast<int32_t>(x), static_cast<int32_t>(y)});
    }
    return true;
}

// Places a layer on a rectangle (negative positions too; the integer setters would take the
// largest values as alignments). An empty rectangle leaves an image layer its image's size and
// gives the other kinds the smallest one.
void AnnotPlace(TRSLayer& L, const TRect& R) {
    L.SetPosXD(R.Left);
    L.SetPosYD(R.Top);
    const double w = double(R.Right) - R.Left, h = double(R.Bottom) - R.Top;
    if (L.IsImage() && (w < 1 || h < 1))
        return;
    L.SetWidthD(std::max(w, 1.0));
    L.SetHeightD(std::max(h, 1.0));
}

// A mark's text as a layer's: its CR LF line ends become line feeds.
std::string AnnotTextOfMark(const std::string& Text) {
    std::string r;
    r.reserve(Text.size());
    for (size_t i = 0; i < Text.size(); ++i)
        if (!(Text[i] == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n'))
            r.push_back(Text[i]);
    return r;
}

// A layer's text as a mark's: a line feed becomes CR LF.
std::string AnnotTextOfLayer(const std::string& Text) {
    std::string r;
    r.reserve(Text.size());
    for (size_t i = 0; i < Text.size(); ++i) {
        if (Text[i] == '\n' && (i == 0 || Text[i - 1] != '\r'))
            r.push_back('\r');
        r.push_back(Text[i]);
    }
    return r;
}

// ---------------------------------------------------------------- marks to layers

std::unique_ptr<TRSLayer> AnnotLayerOfMark(TRastrumView& View, const TRSImagingObject& M,
                                           const TRect* Within) {
    const OIAN_MARK_ATTRIBUTES& a = M.attrib;
    const TRect bounds = AnnotNormalised(a.lrBounds);
    TAnnotBox box{bounds.Left, bounds.Top, bounds.Right, bounds.Bottom};
    const int32_t lineSize = static_cast<int32_t>(std::clamp<uint32_t>(a.uLineSize, 1, kAnnotMaxLineSize));
    const bool highlight = a.bHighlighting != 0;
    const TColor color1 = RGBQuadToColor(a.rgbColor1), color2 = RGBQuadToColor(a.rgbColor2);
    std::vector<TPoint> points;
    if (a.uType == OIAN_STRAIGHT_LINE || a.uType == OIAN_FREEHAND_LINE) {
        // The points make the layer: the bounds only place them.
        if (M.points.size() < 2 || !AnnotAbsolutePoints(M, points, box))
            return nullptr;
    }
    if (!box.FitsLimits() || (Within && !box.Meets(*Within, lineSize)))
        return nullptr;

    switch (a.uType) {
    case OIAN_IMAGE_EMBEDDED: {
        if (!M.image || M.image->IsEmpty())
            return nullptr;
        auto bmp = std::make_unique<TRSBitmap>(M.image.get());
        auto l = std::make_unique<TRSImageLayer>(&View, bmp.get(), true);
        bmp.release();          // the layer owns it
        AnnotPlace(*l, bounds); // shown at the bounds' size
        return l;
    }
    case OIAN_STRAIGHT_LINE: {
        auto l = std::make_unique<TRSLineLayer>(&View);
        l->SetLineColor(color1);
        l->SetLineWidth(lineSize);
        l->SetPoints(points[0].X, points[0].Y, points[1].X, points[1].Y, TRSPointBase::rspbBitmap, false,
                     true);
        l->SetTransparency(highlight ? 127 : 255);
        l->Update();
        return l;
    }
    case OIAN_FREEHAND_LINE: {
        auto l = std::make_unique<TRSPolylineLayer>(&View);
        l->SetBorderColor(color1);
        l->SetBorderWidth(lineSize);
        l->SetFillColor(clNone);
        l->SetPoints(points, TRSPointBase::rspbBitmap);
        l->SetTransparency(highlight ? 127 : 255);
        l->Update();
        return l;
    }
    case OIAN_HOLLOW_RECT:
    case OIAN_FILLED_RECT: {
        auto l = std::make_unique<TRSShapeLayer>(&View);
        l->SetShape(TRSShape::rssRectangle);
        AnnotPlace(*l, bounds);
        if (a.uType == OIAN_HOLLOW_RECT) {
            l->SetBorderColor(color1);
            l->SetBorderWidth(lineSize);
            l->SetFillColor(clNone);
        } else {
            l->SetFillColor(color1);
            l->SetBorderColor(clNone);
            l->SetBorderWidth(0);
        }
        if (highlight)
            l->SetOpacity(0.5);
        return l;
    }
    case OIAN_TYPED_TEXT:
    case OIAN_TEXT_FROM_FILE:
    case OIAN_TEXT_STAMP:
    case OIAN_ATTACH_A_NOTE: {
        auto l = std::make_unique<TRSTextLayer>(&View);
        AnnotPlace(*l, bounds);
        TFont& font = l->Font();
        const std::string face = LogFontFaceName(a.lfFont);
        if (!face.empty())
            font.SetName(face);
        font.SetHeight(
            std::clamp(MarkHeightToFontHeight(a.lfFont.lfHeight), -kAnnotMaxFontHeight, kAnnotMaxFontHeight));
        font.SetStyle(LogFontAToFontStyles(&a.lfFont));
        l->SetBorderColor(clNone);
        if (a.uType == OIAN_ATTACH_A_NOTE) {
            font.SetColor(color2);
            l->SetFillColor(color1);
        } else {
            font.SetColor(color1);
            l->SetFillColor(clNone);
        }
        l->SetAlignment(TRSAlignment::rsjLeft);
        l->SetText(M.text.empty() ? std::string(" ") : AnnotTextOfMark(M.text));
        return l;
    }
    default:
        return nullptr; // other types carry no drawing of their own
    }
}

void AnnotMarksToView(const TRSImagingAnnot& Marks, TObject& ViewObj, bool Antialias, const TRect* Within) {
    auto& view = dynamic_cast<TRastrumView&>(ViewObj);
    for (int32_t i = 0; i < Marks.ObjectsCount(); ++i) {
        std::unique_ptr<TRSLayer> l = AnnotLayerOfMark(view, *Marks.GetObject(i), Within);
        if (!l)
            continue;
        l->SetAntiAlias(Antialias);
        view.LayersAdd(std::move(l));
    }
    view.Update();
}

// ---------------------------------------------------------------- layers to marks

int32_t AnnotBool(bool Value) {
    return Value ? -1 : 0;
}

// Points of a line or polyline layer relative to the mark's top-left corner.
void AnnotRelativePoints(TRSImagingObject& M, const std::vector<TPoint>& Points) {
    const TRect& b = M.attrib.lrBounds;
    M.points.clear();
    for (const TPoint& p : Points)
        M.points.push_back(TPoint{p.X - b.Left, p.Y - b.Top});
}

std::unique_ptr<TRSImagingObject> AnnotMarkOfLayer(TRSLayer& L) {
    auto m = std::make_unique<TRSImagingObject>();
    OIAN_MARK_ATTRIBUTES& a = m->attrib;
    a.bVisible = AnnotBool(true);
    a.dwReserved4 = kAnnotCreatedMark;
    a.lrBounds = AnnotNormalised(L.LayerRect());
    switch (L.Kind()) {
    case TRSLayerKind::rslkImage:
        a.uType = OIAN_IMAGE_EMBEDDED;
        if (L.Bitmap() && !L.Bitmap()->IsEmpty())
            m->image = std::make_unique<TRSBitmap>(L.Bitmap());
        break;
    case TRSLayerKind::rslkShape:
        if (L.FillColor() != clNone) {
            a.uType = OIAN_FILLED_RECT;
            a.rgbColor1 = ColorToRGBQuad(L.FillColor());
        } else {
            a.uType = OIAN_HOLLOW_RECT;
            a.rgbColor1 = ColorToRGBQuad(L.BorderColor());
            a.uLineSize = static_cast<uint32_t>(std::max(L.BorderWidth(), 0));
        }
        a.bHighlighting = AnnotBool(L.Opacity() <= 0.5);
        break;
    case TRSLayerKind::rslkLine: {
        TPoint p0, p1;
        if (!L.SegmentEnds(p0, p1))
            return nullptr;
        a.uType = OIAN_STRAIGHT_LINE;
        a.lrBounds = AnnotNormalised(TRect(p0.X, p0.Y, p1.X, p1.Y));
        // A line's border is its line.
        a.rgbColor1 = ColorToRGBQuad(L.BorderColor());
        a.uLineSize = static_cast<uint32_t>(std::max(L.BorderWidth(), 0));
        a.bHighlighting = AnnotBool(L.Transparency() < 200);
        AnnotRelativePoints(*m, {p0, p1});
        break;
    }
    case TRSLayerKind::rslkPolyline: {
        L.Update();
        IRSPointPath* path = L.PointPath();
        if (!path)
            return nullptr;
        a.lrBounds = AnnotNormalised(L.LayerRect());
        std::vector<TPoint> pts;
        pts.reserve(static_cast<size_t>(std::max(path->PointCount(), 0)));
        for (int32_t i = 0; i < path->PointCount(); ++i)
            pts.push_back(path->GetPoint(i, TRSPointBase::rspbBitmap));
        a.uType = OIAN_FREEHAND_LINE;
        a.rgbColor1 = ColorToRGBQuad(L.BorderColor());
        a.uLineSize = static_cast<uint32_t>(std::max(L.BorderWidth(), 0));
        a.bHighlighting = AnnotBool(L.Transparency() < 200);
        AnnotRelativePoints(*m, pts);
        break;
    }
    case TRSLayerKind::rslkText: {
        TFont* textFont = L.RS_Font();
        const TRSLayerDrawnForm form = L.DrawnForm();
        if (!textFont || !form.IsTextBox)
            return nullptr;
        TFont& font = *textFont;
        if (L.FillColor() != clNone) {
            a.uType = OIAN_ATTACH_A_NOTE;
            a.rgbColor1 = ColorToRGBQuad(L.FillColor());
            a.rgbColor2 = ColorToRGBQuad(font.Color());
        } else {
            a.uType = OIAN_TYPED_TEXT;
            a.rgbColor1 = ColorToRGBQuad(font.Color());
        }
        TLogFontA& f = a.lfFont;
        f.lfHeight = FontHeightToMarkHeight(font.Height());
        SetLogFontFaceName(f, font.Name());
        const TFontStyles& style = font.Style();
        f.lfWeight = style.Contains(TFontStyle::fsBold) ? FW_BOLD : 400;
        f.lfItalic = style.Contains(TFontStyle::fsItalic) ? 1 : 0;
        f.lfUnderline = style.Contains(TFontStyle::fsUnderline) ? 1 : 0;
        f.lfStrikeOut = style.Contains(TFontStyle::fsStrikeOut) ? 1 : 0;
        m->text = AnnotTextOfLayer(form.Text);
        break;
    }
    default:
        return nullptr; // angle layers have no mark
    }
    return m;
}

void AnnotMarksFromView(TObject& ViewObj, TRSImagingAnnot& Marks) {
    auto& view = dynamic_cast<TRastrumView&>(ViewObj);
    Marks.Clear();
    // Layer 0 is the image itself.
    for (int32_t i = 1; i < view.LayersCount(); ++i)
        if (std::unique_ptr<TRSImagingObject> m = AnnotMarkOfLayer(*view.GetLayer(i)))
            Marks.AddObject(std::move(m));
}

// ---------------------------------------------------------------- layers streams

// The stream's layers are read whole by a view of their own and then copied record by record:
// loading straight into View would also set the stream's size and description on the
// parameters of View's I/O component.
bool AnnotAppendLayers(TObject& ViewObj, TStream& Stream) {
    auto& view = dynamic_cast<TRastrumView&>(ViewObj);
    auto read = TRastrumView::Create<TRastrumView>();
    if (!read->LayersLoadFromStream(Stream, true))
        return false;
    std::vector<std::unique_ptr<TRSLayer>> copies;
    for (int32_t i = 1; i < read->LayersCount(); ++i) {
        TRSLayer* src = read->GetLayer(i);
        TMemoryStream record;
        src->SaveToStream(record, false, -2);
        record.SetPosition(0);
        std::unique_ptr<TRSLayer> copy = NewLayerOfKind(src->Kind(), &view);
        copy->LoadFromStream(record);
        copies.push_back(std::move(copy));
    }
    for (auto& c : copies)
        view.LayersAdd(std::move(c));
    view.Update();
    return true;
}

void AnnotDrawOver(TRSBitmap& Target, const std::function<void(TObject& View)>& Fill) {
    auto view = TRastrumView::Create<TRastrumView>();
    TRSBitmap* image = view->RSBitmap();
    image->Assign(&Target);
    // The image's colours are drawn over as they are: its alpha channel stays the target's.
    if (image->HasAlphaChannel())
        image->RemoveAlphaChannel(false, clWhite);
    // Layers beyond the image's edges are cut there, so the drawing keeps the image's place.
    view->SetLayersCropped(true);
    Fill(*view);
    if (view->LayersCount() < 2)
        return; // nothing to draw: the target stays as it is
    view->LayersDrawTo(&Target, Target.PixelFormat() != TRSPixelFormat::rs24RGB);
}

bool AnnotHeaderLayerCount(TStream& Stream, int32_t& Count) {
    std::array<uint8_t, 25> header{};
    int32_t width = 0, height = 0;
    std::string description;
    bool layer0 = true;
    if (!TRastrumView::ReadLayersStreamHeader(Stream, header, width, height, description, layer0, false,
                                              nullptr))
        return false;
    Count = GetInt32LE(header.data() + 21);
    // A negative count is a damaged header, as the layers reader finds it.
    return Count >= 0;
}

// The layers merged as printing wants them: on white, without transparency.
bool AnnotMergedOnWhite(TObject& View, TRSBitmap& Into) {
    auto* view = dynamic_cast<TRastrumView*>(&View);
    if (!view || view->LayersCount() < 2)
        return false;
    const TColor background = view->Background();
    view->SetBackground(clWhite);
    struct TRestore {
        TRastrumView* V;
        TColor C;
        ~TRestore() { V->SetBackground(C); }
    } restore{view, background};
    if (!view->LayersSaveMergedTo(&Into))
        return false;
    if (Into.HasAlphaChannel())
        Into.RemoveAlphaChannel(true, clWhite);
    return true;
}

} // namespace

void RegisterAnnotationViewOps() {
    static const bool installed = [] {
        TRSAnnotViewOps ops;
        ops.IsImageView = [](TObject* Target) { return dynamic_cast<TRastrumView*>(Target) != nullptr; };
        ops.MarksFromView = AnnotMarksFromView;
        ops.MarksToView = AnnotMarksToView;
        ops.SaveLayers = [](TObject& View, TStream& Stream) {
            dynamic_cast<TRastrumView&>(View).LayersSaveToStream(Stream, -1, false, false, true, false);
        };
        ops.AppendLayers = AnnotAppendLayers;
        ops.DrawOver = AnnotDrawOver;
        ops.HeaderLayerCount = AnnotHeaderLayerCount;
        ops.ParamsView = [](const TIOParams& Params) -> TObject* {
            const IRSIOParamsOwner* io = Params.RastrumIO();
            return io ? io->IOParamsView() : nullptr;
        };
        ops.MergedOnWhite = AnnotMergedOnWhite;
        SetAnnotViewOps(std::move(ops));
        return true;
    }();
    (void)installed;
}

} // namespace rs
