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

// The object's font on the layer's font (a layer without one takes none).
void FontToLayer(const TRSVObject& O, TFont* Layer, bool HeightAsSize) {
    if (!O.LogFont || Layer == nullptr)
        return;
    TFont& F = *Layer;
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

// The font of a layer's text or label (a default font for a kind without one).
const TFont& LayerFont(TRSLayer& L) {
    static const TFont None;
    const TFont* F = L.RS_Font();
    return F != nullptr ? *F : None;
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

// A line, ruler or line label as the drawn form of its line layer: its two points in bitmap
// pixels, its label (text, fill, border, place) and its ends. The font and the ruler's
// settings are the layer's own.
TRSLayerDrawnForm LineForm(const TRSVObject& O) {
    const bool Ruler = O.Kind == rskRULER;
    TRSLayerDrawnForm F;
    F.IsSegment = true;
    F.SegmentStart = TPoint{O.x1, O.y1};
    F.SegmentEnd = TPoint{O.x2, O.y2};
    F.LabelFill = O.LabelBrushStyle == TBrushStyle::bsClear ? clNone : O.LabelBrushColor;
    F.LabelBorder = O.LabelBorder != TRSLabelBorder::rslNone;
    if (O.LabelBorder == TRSLabelBorder::rslRoundRect)
        F.LabelShape = TRSShape::rssRoundRect;
    else if (O.LabelBorder == TRSLabelBorder::rslEllipse)
        F.LabelShape = TRSShape::rssEllipse;
    else
        F.LabelShape = TRSShape::rssRectangle;
    F.Text = O.Text ? UTF16ToUTF8(*O.Text) : std::string();
    F.TextAlignment = O.TextAlign;
    if (Ruler)
        F.LabelPosition = TRSLineLabelPos::rslpBelow;
    else if (O.Kind == rskLINELABEL)
        F.LabelPosition = O.LabelPosition == TRSLabelPos::rslBegin ? TRSLineLabelPos::rslpAtStart
                                                                   : TRSLineLabelPos::rslpAtEnd;
    else
        F.LabelPosition = TRSLineLabelPos::rslpHide;
    F.ReadOnly = !O.TextEditable;
    F.StartShape = Ruler ? TRSLineEndShape::rsesBar : ArrowToEnd(O.BeginShape);
    F.EndShape = Ruler ? TRSLineEndShape::rsesBar : ArrowToEnd(O.EndShape);
    F.EndShapeSize = O.ShapeHeight;
    return F;
}

// An arc's sweep or a polyline's points (Pts: placed, in bitmap pixels; the layer's box then
// follows them) as the drawn form of a polyline layer.
TRSLayerDrawnForm PathForm(const TRSVObject& O, std::vector<TPoint> Pts) {
    TRSLayerDrawnForm F;
    F.IsPath = true;
    if (O.Kind == rskARC) {
        const double d1 = RadToDeg(O.a1), d2 = RadToDeg(O.a2);
        double Sweep = d1 + 360 - d2;
        if (Sweep >= 360)
            Sweep -= 360;
        F.IsArc = true;
        F.ArcStart = -d1;
        F.ArcSweep = Sweep;
    } else {
        F.PathPoints = std::move(Pts);
        F.PathClosed = O.PolyClosed;
    }
    return F;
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

// A segment's label and ends on a line, ruler (K) or line label; Font is its label's.
void SegmentToLine(const TRSLayerDrawnForm& F, const TFont& Font, TRSVObjectKind K, TRSVObject& O) {
    if (F.LabelFill == clNone) {
        O.LabelBrushStyle = TBrushStyle::bsClear;
    } else {
        O.LabelBrushStyle = TBrushStyle::bsSolid;
        O.LabelBrushColor = F.LabelFill;
    }
    if (!F.LabelBorder)
        O.LabelBorder = TRSLabelBorder::rslNone;
    else if (F.LabelShape == TRSShape::rssEllipse)
        O.LabelBorder = TRSLabelBorder::rslEllipse;
    else if (F.LabelShape == TRSShape::rssRoundRect)
        O.LabelBorder = TRSLabelBorder::rslRoundRect;
    else
        O.LabelBorder = TRSLabelBorder::rslRectangle;
    O.LogFont = LayerFontToLog(Font, O.LogFont);
    O.Text = UTF8ToUTF16(F.Text);
    O.TextAlign = F.TextAlignment;
    if (K == rskRULER)
        O.RulerType = TRSVRulerType::rsrtQuoteCenter;
    else if (F.LabelPosition == TRSLineLabelPos::rslpAtStart)
        O.LabelPosition = TRSLabelPos::rslBegin;
    else if (F.LabelPosition == TRSLineLabelPos::rslpAtEnd)
        O.LabelPosition = TRSLabelPos::rslEnd;
    O.TextEditable = !F.ReadOnly;
    O.BeginShape = EndToArrow(F.StartShape);
    O.EndShape = EndToArrow(F.EndShape);
    O.ShapeHeight = F.EndShapeSize;
}

// The object kind a layer of drawn form F becomes (K), by what the layer is rather than by its
// class: an image, an outline shape (ellipses, rectangles and rounded rectangles only), one
// segment (a ruler when it measures with its label above or below it, a line label when its
// label shows, else a line), a path of points, a text box, an angle measure. False for a
// layer that becomes none, and for an image layer unless IncludeImageLayers.
bool ObjectKindOf(TRSLayer& L, const TRSLayerDrawnForm& F, bool IncludeImageLayers, TRSVObjectKind& K) {
    if (L.IsImage()) {
        if (!IncludeImageLayers)
            return false;
        K = rskBITMAP;
    } else if (F.HasShape) {
        if (F.Shape == TRSShape::rssEllipse)
            K = rskELLIPSE;
        else if (F.Shape == TRSShape::rssRectangle || F.Shape == TRSShape::rssRoundRect)
            K = rskBOX;
        else
            return false;
    } else if (F.IsSegment) {
        const TRSLineLabelPos P = F.LabelPosition;
        if (L.RulerMode() == TRSRulerMode::rsrmLabel &&
            (P == TRSLineLabelPos::rslpAbove || P == TRSLineLabelPos::rslpBelow))
            K = rskRULER;
        else if (!F.Text.empty() && P != TRSLineLabelPos::rslpHide)
            K = rskLINELABEL;
        else
            K = rskLINE;
    } else if (F.IsPath) {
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

    // The font of a text or label first, then the drawn form of the kind.
    TRSLayerDrawnForm F;
    switch (Kind) {
    case TRSLayerKind::rslkImage:
        L.SetBorderWidth(O.BitmapBorder ? std::min(1, O.PenWidth) : 0);
        return true;
    case TRSLayerKind::rslkShape:
        F.HasShape = true;
        F.Shape = O.Kind == rskBOX ? TRSShape::rssRectangle : TRSShape::rssEllipse;
        L.SetDrawnForm(F);
        return true;
    case TRSLayerKind::rslkLine:
        FontToLayer(O, L.RS_Font(), false);
        L.SetRulerMode(O.Kind == rskRULER ? TRSRulerMode::rsrmLabel : TRSRulerMode::rsrmNone);
        L.SetDrawnForm(LineForm(O));
        if (O.Kind == rskRULER)
            L.SetRulerUnits(O.RulerUnit);
        return true;
    case TRSLayerKind::rslkPolyline: {
        std::vector<TPoint> Pts(static_cast<size_t>(O.PolyPointsCount()));
        for (int32_t i = 0; i < O.PolyPointsCount(); ++i)
            Pts[static_cast<size_t>(i)] = fStore.GetObjPolylinePoints(hobj, i);
        L.SetDrawnForm(PathForm(O, std::move(Pts)));
        return true;
    }
    case TRSLayerKind::rslkAngle:
        FontToLayer(O, L.RS_Font(), true);
        F.MeasuresAngle = true;
        std::copy(std::begin(O.AnglePoints), std::end(O.AnglePoints), F.AnglePoints.begin());
        F.LabelDecimalPlaces = FloatDigits;
        L.SetDrawnForm(F);
        return true;
    case TRSLayerKind::rslkText:
        FontToLayer(O, L.RS_Font(), false);
        F.IsTextBox = true;
        F.Text = O.Text ? UTF16ToUTF8(*O.Text) : std::string();
        F.AutoSize = O.TextAutoSize;
        F.ReadOnly = !O.TextEditable;
        F.TextAlignment = O.TextAlign;
        L.SetDrawnForm(F);
        if (O.Kind == rskMEMO)
            L.SetBorderColor(O.MemoBorderStyle == TPenStyle::psClear ? clNone : O.MemoBorderColor);
        L.SetWidth(W);
        L.SetHeight(H);
        L.SizeToContent(true);
        return true;
    default:
        return true;
    }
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
    const TRSLayerDrawnForm F = L.DrawnForm();
    if (!ObjectKindOf(L, F, IncludeImageLayers, K))
        return -1;
    const int32_t h = fStore.AddNewObject(false);
    fStore.GetObjRecord(h).Kind = K;
    {
        TRSVObject& O = fStore.GetObjRecord(h);
        if (K == rskLINE || K == rskRULER || K == rskLINELABEL) {
            O.x1 = F.SegmentStart.X;
            O.y1 = F.SegmentStart.Y;
            O.x2 = F.SegmentEnd.X;
            O.y2 = F.SegmentEnd.Y;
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
        TRSVObject& O = fStore.GetObjRecord(h);
        SegmentToLine(F, LayerFont(L), K, O);
        if (K == rskRULER) {
            O.RulerUnit = L.RulerUnits();
            FloatDigits = GetGlobalSettings()->MeasureDecimalPlaces();
        }
        break;
    }
    case rskPOLYLINE:
        for (const TPoint& P : F.PathPoints)
            fStore.AddPolyLinePoint(h, P.X, P.Y);
        fStore.GetObjRecord(h).PolyClosed = F.PathClosed;
        break;
    case rskANGLE:
        fStore.SetObjAnglePoints(h, std::vector<TPoint>(F.AnglePoints.begin(), F.AnglePoints.end()));
        break;
    case rskTEXT: {
        TRSVObject& O = fStore.GetObjRecord(h);
        const TFont& Font = LayerFont(L);
        O.LogFont = LayerFontToLog(Font, O.LogFont);
        O.PenColor = Font.Color();
        O.Text = UTF8ToUTF16(F.Text);
        O.TextAutoSize = F.AutoSize;
        O.TextEditable = !F.ReadOnly;
        O.TextAlign = F.TextAlignment;
        L.SizeToContent(true);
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
