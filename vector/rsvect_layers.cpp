// Objects to layers and back: copying objects between vector views, every object of a view
// as a layer of another view, every layer of a view as an object, the view's Assign and its
// removal of a layer with the objects drawn on it.
//
// Lines, rulers and line labels become line layers through their two points in bitmap
// pixels (the layer's turn follows from them), so the geometry is the object's exactly.
// Polylines go through their points in bitmap pixels too (the layer's box then fits them),
// which also serves a flat polyline whose base box has no width or height.
#include "rsvect.h"

#include "codepage.h"
#include "graphics.h"
#include "rsmath.h"
#include "rssettings.h"
#include "rsutils_sys.h"
#include "rsxbitmaps.h"
#include "rsxlayers.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace rs {

namespace {

using enum TRSVObjectKind;

bool HasPicture(const TRSVObject& O) {
    return O.Kind == rskBITMAP || (O.Kind == rskMEMO && O.MemoHasBitmap);
}

// The box an object covers (the corner box; the drawn text of text kinds is not measured).
TRect DrawnBounds(const TRSVObject& O) {
    return TRect(std::min(O.x1, O.x2), std::min(O.y1, O.y2), std::max(O.x1, O.x2), std::max(O.y1, O.y2));
}

void FontToLayer(const TRSVObject& O, TFont& F, bool HeightAsSize) {
    if (!O.LogFont)
        return;
    const TLogFontW& L = *O.LogFont;
    const std::u16string Face(L.lfFaceName,
                              std::find(std::begin(L.lfFaceName), std::end(L.lfFaceName), u'\0'));
    F.SetName(UTF16ToUTF8(Face));
    if (L.lfHeight != 0) {
        if (HeightAsSize)
            F.SetSize(std::max(3, std::abs(L.lfHeight)));
        else
            F.SetHeight(L.lfHeight);
    }
    F.SetStyle(LogFontToFontStyles(&L));
    F.SetColor(O.PenColor);
}

TLogFontW LayerFontToLog(const TFont& F, const std::optional<TLogFontW>& Base) {
    TLogFontW L = Base ? *Base : TLogFontW{};
    std::fill(std::begin(L.lfFaceName), std::end(L.lfFaceName), u'\0');
    const std::u16string Face = UTF8ToUTF16(F.Name());
    std::copy_n(Face.begin(), std::min<size_t>(Face.size(), LF_FACESIZE - 1), L.lfFaceName);
    L.lfHeight = F.Height();
    const TFontStyles S = F.Style();
    L.lfWeight = S.Contains(TFontStyle::fsBold) ? FW_BOLD : 400;
    L.lfItalic = S.Contains(TFontStyle::fsItalic) ? 1 : 0;
    L.lfUnderline = S.Contains(TFontStyle::fsUnderline) ? 1 : 0;
    L.lfStrikeOut = S.Contains(TFontStyle::fsStrikeOut) ? 1 : 0;
    return L;
}

TRSLineEndShape ArrowToEnd(TRSVArrowShape A) {
    return A == TRSVArrowShape::rssNone ? TRSLineEndShape::rsesNone : TRSLineEndShape::rsesArrow;
}

TRSVArrowShape EndToArrow(TRSLineEndShape E) {
    return E == TRSLineEndShape::rsesNone ? TRSVArrowShape::rssNone : TRSVArrowShape::rssOutArrow;
}

// The layer kind an object becomes; false for the kinds that have none.
bool LayerKindOf(TRSVObjectKind K, TRSLayerKind& L) {
    switch (K) {
    case rskLINE:
    case rskLINELABEL:
    case rskRULER:
        L = TRSLayerKind::rslkLine;
        return true;
    case rskBOX:
    case rskELLIPSE:
        L = TRSLayerKind::rslkShape;
        return true;
    case rskARC:
    case rskPOLYLINE:
        L = TRSLayerKind::rslkPolyline;
        return true;
    case rskBITMAP:
        L = TRSLayerKind::rslkImage;
        return true;
    case rskTEXT:
    case rskMEMO:
        L = TRSLayerKind::rslkText;
        return true;
    case rskANGLE:
        L = TRSLayerKind::rslkAngle;
        return true;
    default:
        return false;
    }
}

// A line, ruler or line label's own fields on its line layer: its two points in bitmap pixels,
// its label (text, font, fill, border, place) and its ends.
void LineToLayer(const TRSVObject& O, TRSLineLayer& Ln) {
    const bool Ruler = O.Kind == rskRULER;
    Ln.SetPoints(O.x1, O.y1, O.x2, O.y2, TRSPointBase::rspbBitmap, false, false);
    Ln.SetLabelFillColor(O.LabelBrushStyle == TBrushStyle::bsClear ? clNone : O.LabelBrushColor);
    switch (O.LabelBorder) {
    case TRSLabelBorder::rslNone:
        Ln.SetLabelBorderWidth(0);
        break;
    case TRSLabelBorder::rslRectangle:
        Ln.SetLabelShape(TRSShape::rssRectangle);
        break;
    case TRSLabelBorder::rslRoundRect:
        Ln.SetLabelShape(TRSShape::rssRoundRect);
        break;
    case TRSLabelBorder::rslEllipse:
        Ln.SetLabelShape(TRSShape::rssEllipse);
        break;
    }
    FontToLayer(O, Ln.LabelFont(), false);
    Ln.SetRulerMode(Ruler ? TRSRulerMode::rsrmLabel : TRSRulerMode::rsrmNone);
    Ln.SetLabelText(O.Text ? UTF16ToUTF8(*O.Text) : std::string());
    Ln.SetLabelAlignment(O.TextAlign);
    if (Ruler)
        Ln.SetLabelPosition(TRSLineLabelPos::rslpBelow);
    else if (O.Kind == rskLINELABEL)
        Ln.SetLabelPosition(O.LabelPosition == TRSLabelPos::rslBegin ? TRSLineLabelPos::rslpAtStart
                                                                     : TRSLineLabelPos::rslpAtEnd);
    else
        Ln.SetLabelPosition(TRSLineLabelPos::rslpHide);
    if (Ruler)
        Ln.SetRulerUnits(O.RulerUnit);
    Ln.SetReadOnly(!O.TextEditable);
    Ln.SetStartShape(Ruler ? TRSLineEndShape::rsesBar : ArrowToEnd(O.BeginShape));
    Ln.SetEndShape(Ruler ? TRSLineEndShape::rsesBar : ArrowToEnd(O.EndShape));
    Ln.SetShapeSize(O.ShapeHeight);
}

// An arc's sweep or a polyline's points (Pts: placed, in bitmap pixels; the layer's box then
// follows them) on a polyline layer.
void PolylineToLayer(const TRSVObject& O, const std::vector<TPoint>& Pts, TRSPolylineLayer& P) {
    P.ClearAllPoints();
    if (O.Kind == rskARC) {
        const double d1 = RadToDeg(O.a1), d2 = RadToDeg(O.a2);
        double Sweep = d1 + 360 - d2;
        if (Sweep >= 360)
            Sweep -= 360;
        P.SetPoints(-d1, Sweep, 0);
    } else {
        // A polyline layer fits its points to its box: the box follows the points here.
        P.Update(); // the box set above applies to no point
        const bool Auto = P.AutoSize();
        P.SetAutoSize(true);
        P.SetPoints(Pts, TRSPointBase::rspbBitmap);
        P.Update();
        P.SetAutoSize(Auto);
        P.SetPolylineClosed(O.PolyClosed);
    }
}

// What every layer gives its object: the style from its flags, transparency, blending, name,
// group, ratio, tag, border as pen, fill as brush and soft shadow.
void LayerFieldsToObject(TRSLayer& L, TRSVObject& O) {
    TRSVStyle St;
    if (L.Visible())
        St.Include(TRSVStyleItem::rsvsVisible);
    if (L.Selectable())
        St.Include(TRSVStyleItem::rsvsSelectable);
    if (!L.Locked()) {
        St.Include(TRSVStyleItem::rsvsMoveable);
        St.Include(TRSVStyleItem::rsvsSizeable);
    }
    O.Style = St;
    O.Transparency = L.Transparency();
    O.BlendOperation = L.Operation();
    O.Name = L.Name();
    O.GroupIndex = L.GroupIndex();
    O.AspectRatio = L.AspectRatioLocked();
    O.ID = L.Tag();
    if (L.BorderColor() == clNone) {
        O.PenStyle = TPenStyle::psClear;
    } else {
        O.PenStyle = TPenStyle::psSolid;
        O.PenColor = L.BorderColor();
    }
    O.PenWidth = L.BorderWidth();
    if (L.FillColor() == clNone) {
        O.BrushStyle = TBrushStyle::bsClear;
    } else {
        O.BrushStyle = TBrushStyle::bsSolid;
        O.BrushColor = L.FillColor();
    }
    O.softShadow.Assign(L.SoftShadow());
}

// A line layer's label and ends on a line, ruler (K) or line label.
void LayerToLine(TRSLineLayer& Ln, TRSVObjectKind K, TRSVObject& O) {
    if (Ln.LabelFillColor() == clNone) {
        O.LabelBrushStyle = TBrushStyle::bsClear;
    } else {
        O.LabelBrushStyle = TBrushStyle::bsSolid;
        O.LabelBrushColor = Ln.LabelFillColor();
    }
    if (Ln.LabelBorderWidth() == 0 || Ln.LabelBorderColor() == clNone)
        O.LabelBorder = TRSLabelBorder::rslNone;
    else if (Ln.LabelShape() == TRSShape::rssEllipse)
        O.LabelBorder = TRSLabelBorder::rslEllipse;
    else if (Ln.LabelShape() == TRSShape::rssRoundRect)
        O.LabelBorder = TRSLabelBorder::rslRoundRect;
    else
        O.LabelBorder = TRSLabelBorder::rslRectangle;
    O.LogFont = LayerFontToLog(Ln.LabelFont(), O.LogFont);
    O.Text = UTF8ToUTF16(Ln.LabelText());
    O.TextAlign = Ln.LabelAlignment();
    if (K == rskRULER)
        O.RulerType = TRSVRulerType::rsrtQuoteCenter;
    else if (Ln.LabelPosition() == TRSLineLabelPos::rslpAtStart)
        O.LabelPosition = TRSLabelPos::rslBegin;
    else if (Ln.LabelPosition() == TRSLineLabelPos::rslpAtEnd)
        O.LabelPosition = TRSLabelPos::rslEnd;
    O.TextEditable = !Ln.ReadOnly();
    O.BeginShape = EndToArrow(Ln.StartShape());
    O.EndShape = EndToArrow(Ln.EndShape());
    O.ShapeHeight = Ln.ShapeSize();
}

// The object kind a layer becomes (K), by what the layer is rather than by its class: an image,
// an outline shape (ellipses, rectangles and rounded rectangles only), one segment (a ruler
// when it measures with its label above or below it, a line label when its label shows, else
// a line), a path of points, a text box, an angle measure. False for a layer that becomes
// none, and for an image layer unless IncludeImageLayers.
bool ObjectKindOf(TRSLayer& L, bool IncludeImageLayers, TRSVObjectKind& K) {
    TRSShape Shape = TRSShape::rssRectangle;
    TPoint A, B;
    const TRSLayerCommandFacts F = L.CommandFacts();
    if (L.IsImage()) {
        if (!IncludeImageLayers)
            return false;
        K = rskBITMAP;
    } else if (L.GetOutlineShape(Shape)) {
        if (Shape == TRSShape::rssEllipse)
            K = rskELLIPSE;
        else if (Shape == TRSShape::rssRectangle || Shape == TRSShape::rssRoundRect)
            K = rskBOX;
        else
            return false;
    } else if (L.SegmentEnds(A, B)) {
        const TRSLineLabelPos P = F.LabelPosition;
        if (L.RulerMode() == TRSRulerMode::rsrmLabel &&
            (P == TRSLineLabelPos::rslpAbove || P == TRSLineLabelPos::rslpBelow))
            K = rskRULER;
        else if (!F.LabelText.empty() && P != TRSLineLabelPos::rslpHide)
            K = rskLINELABEL;
        else
            K = rskLINE;
    } else if (L.PointPath() != nullptr) {
        K = rskPOLYLINE;
    } else if (F.IsTextBox) {
        K = rskTEXT;
    } else if (F.MeasuresAngle) {
        K = rskANGLE;
    } else {
        return false;
    }
    return true;
}

} // namespace

int32_t TRastrumVect::AdoptBitmapCopy(TRastrumVect& Dest, int32_t hDest, TRSBitmap* Source) {
    if (Source == nullptr)
        return -1;
    auto Copy = std::make_unique<TRSBitmap>();
    Copy->AssignEx(Source, false);
    return Dest.fStore.AdoptObjBitmap(hDest, std::move(Copy));
}

int32_t TRastrumVect::CopyObjectTo(int32_t hobj, TRastrumVect& Dest) {
    TRSVObject Rec = fStore.GetObjRecord(hobj);
    TRSBitmap* Pic = HasPicture(Rec) ? fStore.GetObjBitmap(hobj) : nullptr;
    Rec.BitmapIdx = -1; // an index of this view's table means nothing there
    const int32_t h = Dest.fStore.AddObjectFromRecord(Rec);
    AdoptBitmapCopy(Dest, h, Pic);
    Dest.Update();
    return h;
}

void TRastrumVect::CopySelectedObjectsTo(TRastrumVect& Dest) {
    const std::vector<int32_t> Sel = fStore.SelObjects();
    for (const int32_t h : Sel)
        CopyObjectTo(h, Dest);
    Dest.Update();
}

int32_t TRastrumVect::CopyAllObjectsTo(TRastrumView& Dest) {
    const std::vector<int32_t> Order = fStore.Objects();
    if (auto* V = dynamic_cast<TRastrumVect*>(&Dest)) {
        if (V == this)
            return 0;
        for (const int32_t h : Order)
            CopyObjectTo(h, *V);
        V->Update();
        return static_cast<int32_t>(Order.size());
    }
    int32_t Added = 0;
    Dest.LockUpdate();
    try {
        for (const int32_t h : Order)
            if (ObjectToLayer(h, Dest))
                ++Added;
    } catch (...) {
        Dest.UnlockUpdate();
        throw;
    }
    Dest.UnlockUpdate();
    Dest.Update();
    return Added;
}

bool TRastrumVect::ObjectToLayer(int32_t hobj, TRastrumView& Dest) {
    const TRSVObject& O = fStore.GetObjRecord(hobj);
    TRSLayerKind Kind;
    if (!LayerKindOf(O.Kind, Kind))
        return false;
    const TRect B = DrawnBounds(O);
    const int32_t W = B.Right - B.Left + 1, H = B.Bottom - B.Top + 1;
    TRSBitmap* Pic = O.Kind == rskBITMAP ? fStore.GetObjBitmap(hobj) : nullptr;
    // A picture object without a picture becomes a transparent image of its box.
    TRSBitmap Empty;
    if (Kind == TRSLayerKind::rslkImage && Pic == nullptr) {
        Empty.Allocate(W, H, TRSPixelFormat::rs24RGB);
        Empty.Fill(TRGBA{255, 255, 255, 0});
        Pic = &Empty;
    }
    const int32_t idx = Dest.LayersAddEx(Kind, 0, 0, 0, 0, Pic, true, false, false, true);
    TRSLayer& L = *Dest.GetLayer(idx);

    L.SetPosX(B.Left);
    L.SetPosY(B.Top);
    L.SetWidth(W);
    L.SetHeight(H);
    L.SetVisible(O.Style.Contains(TRSVStyleItem::rsvsVisible));
    L.SetSelectable(O.Style.Contains(TRSVStyleItem::rsvsSelectable));
    L.SetTransparency(O.Transparency);
    L.SetLocked(
        !(O.Style.Contains(TRSVStyleItem::rsvsMoveable) && O.Style.Contains(TRSVStyleItem::rsvsSizeable)));
    L.SetOperation(O.BlendOperation);
    L.SetUserDataLen(0);
    L.SetName(O.Name);
    L.SetGroupIndex(O.GroupIndex);
    L.SetAspectRatioLocked(O.AspectRatio);
    L.SetTag(O.ID);
    if (O.Kind != rskMEMO)
        L.SetBorderColor(O.PenStyle == TPenStyle::psClear ? clNone : O.PenColor);
    L.SetBorderWidth(O.PenWidth);
    L.SetFillColor(O.BrushStyle == TBrushStyle::bsClear ? clNone : O.BrushColor);
    L.SoftShadow().Assign(O.softShadow);

    switch (Kind) {
    case TRSLayerKind::rslkImage:
        L.SetBorderWidth(O.BitmapBorder ? std::min(1, O.PenWidth) : 0);
        break;
    case TRSLayerKind::rslkShape:
        static_cast<TRSShapeLayer&>(L).SetShape(O.Kind == rskBOX ? TRSShape::rssRectangle
                                                                 : TRSShape::rssEllipse);
        break;
    case TRSLayerKind::rslkLine:
        LineToLayer(O, static_cast<TRSLineLayer&>(L));
        break;
    case TRSLayerKind::rslkPolyline: {
        std::vector<TPoint> Pts(static_cast<size_t>(O.PolyPointsCount()));
        for (int32_t i = 0; i < O.PolyPointsCount(); ++i)
            Pts[static_cast<size_t>(i)] = fStore.GetObjPolylinePoints(hobj, i);
        PolylineToLayer(O, Pts, static_cast<TRSPolylineLayer&>(L));
        break;
    }
    case TRSLayerKind::rslkAngle: {
        auto& A = static_cast<TRSAngleLayer&>(L);
        const TPoint Pts[3] = {O.AnglePoints[0], O.AnglePoints[1], O.AnglePoints[2]};
        A.SetPoints(Pts, TRSPointBase::rspbBitmap);
        FontToLayer(O, A.LabelFont(), true);
        A.SetLabelDecimalPlaces(FloatDigits);
        break;
    }
    case TRSLayerKind::rslkText: {
        auto& T = static_cast<TRSTextLayer&>(L);
        FontToLayer(O, T.Font(), false);
        T.SetText(O.Text ? UTF16ToUTF8(*O.Text) : std::string());
        T.SetAutoSize(O.TextAutoSize);
        T.SetReadOnly(!O.TextEditable);
        T.SetAlignment(O.TextAlign);
        if (O.Kind == rskMEMO)
            T.SetBorderColor(O.MemoBorderStyle == TPenStyle::psClear ? clNone : O.MemoBorderColor);
        T.SetWidth(W);
        T.SetHeight(H);
        T.SizeToText(true);
        break;
    }
    default:
        break;
    }
    return true;
}

int32_t TRastrumVect::CopyAllLayersFrom(TRastrumView& Src, bool IncludeLayer0, bool IncludeImageLayers) {
    LockUpdate();
    int32_t Added = 0;
    try {
        for (int32_t i = 0; i < Src.LayersCount(); ++i) {
            if (i == 0 && !IncludeLayer0)
                continue;
            if (LayerToObject(*Src.GetLayer(i), IncludeImageLayers) >= 0)
                ++Added;
        }
    } catch (...) {
        UnlockUpdate();
        throw;
    }
    UnlockUpdate();
    Update();
    return Added;
}

int32_t TRastrumVect::LayerToObject(TRSLayer& L, bool IncludeImageLayers) {
    TRSVObjectKind K = rskNONE;
    if (!ObjectKindOf(L, IncludeImageLayers, K))
        return -1;
    const int32_t h = fStore.AddNewObject(false);
    fStore.GetObjRecord(h).Kind = K;
    {
        TRSVObject& O = fStore.GetObjRecord(h);
        if (K == rskLINE || K == rskRULER || K == rskLINELABEL) {
            TRSLineIPoints Pts;
            static_cast<TRSLineLayer&>(L).GetPointEx(Pts, TRSPointBase::rspbBitmap);
            O.x1 = Pts[0].X;
            O.y1 = Pts[0].Y;
            O.x2 = Pts[1].X;
            O.y2 = Pts[1].Y;
        } else if (K != rskANGLE) {
            O.x1 = L.PosX();
            O.y1 = L.PosY();
            O.x2 = static_cast<int32_t>(
                std::clamp<int64_t>(int64_t(L.PosX()) + L.Width(), INT32_MIN, INT32_MAX));
            O.y2 = static_cast<int32_t>(
                std::clamp<int64_t>(int64_t(L.PosY()) + L.Height(), INT32_MIN, INT32_MAX));
        }
        LayerFieldsToObject(L, O);
    }

    switch (K) {
    case rskBITMAP: {
        fStore.StoreObjBitmap(h, L.GetBitmap());
        TRSVObject& O = fStore.GetObjRecord(h);
        O.BitmapBorder = L.BorderWidth() != 0 && L.BorderColor() != clNone;
        if (O.BitmapBorder)
            O.PenWidth = L.BorderWidth();
        break;
    }
    case rskLINE:
    case rskLINELABEL:
    case rskRULER: {
        auto& Ln = static_cast<TRSLineLayer&>(L);
        TRSVObject& O = fStore.GetObjRecord(h);
        LayerToLine(Ln, K, O);
        if (K == rskRULER) {
            O.RulerUnit = Ln.RulerUnits();
            FloatDigits = GetGlobalSettings()->MeasureDecimalPlaces();
        }
        break;
    }
    case rskPOLYLINE: {
        IRSPointPath& P = *L.PointPath();
        const int32_t N = P.PointCount();
        const double W = L.Width(), Hh = L.Height();
        for (int32_t i = 0; i < N; ++i) {
            const TPoint R = P.GetPoint(i, TRSPointBase::rspbRange);
            fStore.AddPolyLinePoint(h, static_cast<int32_t>(Round(L.PosX() + R.X * W / 1000.0)),
                                    static_cast<int32_t>(Round(L.PosY() + R.Y * Hh / 1000.0)));
        }
        fStore.GetObjRecord(h).PolyClosed = P.PolylineClosed();
        break;
    }
    case rskANGLE: {
        TRSAnglePoints Pts;
        static_cast<TRSAngleLayer&>(L).GetPointEx(Pts, TRSPointBase::rspbBitmap);
        fStore.SetObjAnglePoints(h, std::vector<TPoint>(Pts.begin(), Pts.end()));
        break;
    }
    case rskTEXT: {
        auto& T = static_cast<TRSTextLayer&>(L);
        TRSVObject& O = fStore.GetObjRecord(h);
        O.LogFont = LayerFontToLog(T.Font(), O.LogFont);
        O.PenColor = T.Font().Color();
        O.Text = UTF8ToUTF16(T.Text());
        O.TextAutoSize = T.AutoSize();
        O.TextEditable = !T.ReadOnly();
        O.TextAlign = T.Alignment();
        T.SizeToText(true);
        break;
    }
    default:
        break;
    }
    return h;
}

void TRastrumVect::Assign(TRastrumVect* Source) {
    CancelInteracts();
    fStore.RemoveAllObjects(false);
    if (Source != nullptr && Source != this) {
        Source->CopyAllObjectsTo(*this);
        SetScaleFactor(Source->ScaleFactor());
        VectChanged();
    }
    Update();
}

void TRastrumVect::LayersRemove(int32_t LyrIndex, bool SwapBackgroundProps) {
    const std::vector<int32_t> Order = fStore.Objects();
    for (auto It = Order.rbegin(); It != Order.rend(); ++It)
        if (fStore.GetObjRecord(*It).Layer == LyrIndex)
            fStore.RemoveObject(*It);
    TRastrumView::LayersRemove(LyrIndex, SwapBackgroundProps);
    Update();
}

} // namespace rs
