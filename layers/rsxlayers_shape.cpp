// The shape layer: defaults, the direct and the outline drawing, copies at other sizes.
#include "rsxlayers_shape.h"

#include <utility>

#include "rsmath.h"
#include "rsmsgwords.h"
#include "rssettings.h"
#include "rsutils_fit.h"
#include "rsxbitmaps.h"
#include "rsxcanvasutils_shapes.h"
#include "rsxlayers_shapehooks.h"

namespace rs {

// Draws one catalogue shape as a layer and copies it at other sizes. The setters store a value and
// report it through LayerChange, and DrawLayer turns the stored state into pixels: it prepares the
// bitmap, picks the direct primitive or the outline, and finishes the bitmap before the
// before-draw hook gets it. The outline path fills fCachedShapePoints when it is empty and reuses
// it on later draws. CopyToBitmap goes through the same DrawLayer, at the output size or at double
// size followed by a reduction. The constructor runs SetDefaults first and sets the 100 x 100 size
// after it.
TRSShapeLayer::TRSShapeLayer(IRSLayerOwner* Owner) : TRSLayer(Owner) {
    TRSScopedFlag Updating(fUpdating);
    fKind = TRSLayerKind::rslkShape;
    SetDefaults();
    fResizedWidth = 100;
    fResizedHeight = 100;
}

TRSShapeLayer::~TRSShapeLayer() = default;

void TRSShapeLayer::SetDefaults() {
    TRSLayer::SetDefaults();
    fBorderColor = clBlack;
    fBorderWidth = 1;
    fFillColor = ToColor(0x0000FF);
    fFillColor2 = clNone;
    fFillGradient = TRSGDIPlusGradient::gpgVertical;
    fShape = GetGlobalSettings()->DefaultLayerShape();
    fShapeModifier = 0;
}

void TRSShapeLayer::SetShape(TRSShape Value) {
    fShape = Value;
    LayerChange(true);
}

void TRSShapeLayer::SetShapeModifier(int32_t Value) {
    fShapeModifier = Value;
    LayerChange(true);
}

void TRSShapeLayer::DrawLayer(TRSBitmap& Dest, int32_t Width, int32_t Height, bool FastDrawing,
                              bool EnableAlpha, bool UseDisplayAR, uint8_t Mode, bool EnlargeOnly) {
    (void)FastDrawing, (void)EnlargeOnly;
    // In the text layer mode 2 measures and mode 3 only lays out; a shape has neither to do, so
    // Dest is left untouched.
    if (Mode == 2 || Mode == 3)
        return;
    if (Width < 1)
        Width = OriginalWidth();
    if (Height < 1)
        Height = OriginalHeight();
    TRect R{0, 0, Width, Height};
    if (UseDisplayAR)
        R = CalcFitImageRect(this->Width(), this->Height(), Width, Height, 0, 0, true, true, true, true, 0,
                             false);
    TRSCanvas& Canvas = PrepareKindBitmap(Dest, Width, Height, EnableAlpha);
    double A = 0;
    // A stays 0 when no ratio has to be kept. A locked layer uses its original ratio and falls
    // back to the shape's natural one when none is recorded.
    if (fAspectRatioLocked) {
        A = fOriginalAspectRatio;
        if (A == 0)
            A = GetShapeAspectRatio(fShape);
    }
    const TRSBoxStyle Style{fBorderColor, fBorderWidth,  1.0,         fFillColor,
                            fFillColor2,  fFillGradient, fFillOpacity};
    const double zx = static_cast<double>(Width) / this->Width();
    const double zy = static_cast<double>(Height) / this->Height();
    const int32_t Angle = static_cast<int32_t>(Round(Rotate()));
    const int32_t RW = R.Right - R.Left, RH = R.Bottom - R.Top;
    // These three shapes look the same after a half turn, so 0 and 180 degrees go direct while 90
    // takes the outline. The rounded angle decides: 179.6 counts as 180. A ratio to keep also
    // forces the outline.
    fLastDrawnDirect = (fShape == TRSShape::rssEllipse || fShape == TRSShape::rssRectangle ||
                        fShape == TRSShape::rssRoundRect) &&
                       Angle % 180 == 0 && A == 0;
    if (fLastDrawnDirect) {
        DrawBasicShapeScaled(Canvas, R.Left, R.Top, RW, RH, Style, zx, zy, fShape, false);
    } else {
        // The points are generated unturned at the origin; place, size, Angle and A are applied
        // when drawing, so a redraw at another zoom can reuse them.
        if (fCachedShapePoints.PtCount == 0) {
            const auto& Hooks = ShapeCatalogueHooks();
            std::vector<TPoint> Pts;
            if (Hooks.GetShapePoints)
                Hooks.GetShapePoints(Pts, fShape, 0, 0, 1000, 1000, 0, false, fShapeModifier,
                                     static_cast<double>(this->Width()) / this->Height());
            // Points past the limit are dropped from the end before the array is filled.
            if (Pts.size() > static_cast<size_t>(RSMaxShapePoints))
                Pts.resize(static_cast<size_t>(RSMaxShapePoints));
            SetDPointArrayFromPoints(fCachedShapePoints, Pts);
        }
        DrawLayerOutline(Canvas, R.Left, R.Top, RW, RH, zx, zy, fCachedShapePoints, true, fDrawnPoints, Style,
                         false, Angle, A, Mode);
    }
    FinishKindBitmap(Dest, EnableAlpha);
    DoBeforeDrawLayer(&Dest);
}

void TRSShapeLayer::CopyToBitmap(TRSBitmap& Dest, int32_t CreateWidth, int32_t CreateHeight, bool EnableAlpha,
                                 bool UseDisplayAR) {
    // Resolved here because the doubling below needs real sizes: twice 0 is still 0, and DrawLayer
    // would then draw at the original size, not at double.
    if (CreateWidth < 1)
        CreateWidth = OriginalWidth();
    if (CreateHeight < 1)
        CreateHeight = OriginalHeight();
    const bool FastOutput = fOwner && fOwner->LayersFastOutput();
    // Double size means four times the pixels, hence the limit: 1000 x 999 is still drawn double,
    // 1000 x 1000 is not. The 64-bit product keeps large sizes from overflowing.
    const bool Super =
        fAntiAlias && !FastOutput && static_cast<int64_t>(CreateWidth) * CreateHeight < 1000000;
    if (!Super) {
        DrawLayer(Dest, CreateWidth, CreateHeight, FastOutput, EnableAlpha, UseDisplayAR, 1, false);
        return;
    }
    TRSBitmap Big;
    DrawLayer(Big, 2 * CreateWidth, 2 * CreateHeight, FastOutput, EnableAlpha, UseDisplayAR, 1, false);
    const TResampleFilter Filter = fOwner ? fOwner->LayersMergeFilter() : TResampleFilter::rfNone;
    Big.Resample(CreateWidth, CreateHeight, Filter, false, false);
    Dest.Assign(&Big);
}

bool TRSShapeLayer::SupportsFeature(TRSLayerFeatures Feature) {
    switch (Feature) {
    case TRSLayerFeatures::rslfBorder:
    case TRSLayerFeatures::rslfFill:
    case TRSLayerFeatures::rslfGradient:
    case TRSLayerFeatures::rslfRotation:
    case TRSLayerFeatures::rslfShape:
        return true;
    case TRSLayerFeatures::rslfAspectRatio: {
        // The feature is offered only while the box differs from the ratio it would go back to:
        // the original one if recorded, else the shape's natural one, where 0 means it has none.
        const double r = static_cast<double>(Width()) / Height();
        if (fOriginalAspectRatio != 0)
            return AspectRatiosDiffer(fOriginalAspectRatio, r);
        const double n = GetShapeAspectRatio(fShape);
        return n != 0 && AspectRatiosDiffer(n, r);
    }
    default:
        return false;
    }
}

std::string TRSShapeLayer::GetDescription() {
    const auto& Hooks = ShapeCatalogueHooks();
    return Hooks.GetShapeName ? Hooks.GetShapeName(fShape) : std::string();
}

bool TRSShapeLayer::KindNameDescription(std::string& Name) {
    // The catalogue's names are English: other languages keep the plain name.
    if (!MsgLanguage_IsEnglish())
        return false;
    Name += ": " + GetDescription();
    return true;
}

double TRSShapeLayer::PreferredAspectRatio() {
    return GetShapeAspectRatio(fShape);
}

double TRSShapeLayer::RulerValue(TRSRulerAspect Aspect) {
    if (!fOwner || fShape != TRSShape::rssEllipse)
        return TRSLayer::RulerValue(Aspect);
    return BoxRulerValue(Aspect, true);
}

void TRSShapeLayer::AssignKindData(TRSLayer* Source) {
    if (auto* S = dynamic_cast<TRSShapeLayer*>(Source)) {
        fShape = S->fShape;
        fShapeModifier = S->fShapeModifier;
    }
}

void TRSShapeLayer::SwapKindData(TRSLayer* OtherLayer) {
    // The cast is unchecked, so OtherLayer must be a shape layer; AssignKindData, in contrast,
    // ignores a source of another kind.
    auto& O = static_cast<TRSShapeLayer&>(*OtherLayer);
    std::swap(fShape, O.fShape);
    std::swap(fShapeModifier, O.fShapeModifier);
}

} // namespace rs
