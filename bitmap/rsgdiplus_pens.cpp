// The pens and brushes over the antialiased back end (GUI part: rs_bitmap_gui).
#include "rsgdiplus.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "graphics.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rssettings.h"
#include "rsstartup.h"

namespace rs {

// ---------------------------------------------------------------------------
// Pen

namespace {

// The join is converted by ordinal, so both enumerations must list their joins in the same order
// with the same values; inserting or reordering one on either side silently changes the joins
// drawn.
TGPLineJoin ToGPJoin(TRSCanvasPenLineJoin J) {
    return static_cast<TGPLineJoin>(static_cast<int32_t>(J));
}

// The back end's cap codes (the anchors are $10 and up, not the enumeration's ordinals).
TGPLineCap ToGPCap(TRSCanvasPenLineCap C) {
    using enum TRSCanvasPenLineCap;
    // There is no default label, so a compiler that warns about unhandled enumerators can point at
    // a cap added later without a mapping here.
    switch (C) {
    case rslcFlat:
        return TGPLineCap::Flat;
    case rslcSquare:
        return TGPLineCap::Square;
    case rslcRound:
        return TGPLineCap::Round;
    case rslcTriangle:
        return TGPLineCap::Triangle;
    case rslcNoAnchor:
        return TGPLineCap::NoAnchor;
    case rslcSquareAnchor:
        return TGPLineCap::SquareAnchor;
    case rslcRoundAnchor:
        return TGPLineCap::RoundAnchor;
    case rslcDiamondAnchor:
        return TGPLineCap::DiamondAnchor;
    case rslcArrowAnchor:
        return TGPLineCap::ArrowAnchor;
    case rslcCustom:
        return TGPLineCap::Custom;
    case rslcAnchorMask:
        return TGPLineCap::AnchorMask;
    }
    // Reached only when C holds a value outside the enumerators, for instance one cast from an
    // integer; it then draws as a flat cap.
    return TGPLineCap::Flat;
}

// Clamping comes before the narrowing cast, which would otherwise wrap: 256 gives 255 here, not 0,
// and -1 gives 0, not 255.
uint8_t Alpha255(int32_t v) {
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

} // namespace

// Pen may be null; the fields then keep their member defaults. Otherwise its state is copied
// first, because CreateGPPen builds the back-end pen from the fields alone. Later setters write
// their change through to fPen as well.
TRSPen::TRSPen(TPen* Pen) : fPen(Pen) {
    if (Pen) {
        fColor = Pen->Color();
        fWidth = static_cast<float>(Pen->Width());
        fStyle = Pen->Style();
        fMode = Pen->Mode();
    }
    if (PenBrushBackEnd())
        CreateGPPen();
}

TRSPen::~TRSPen() = default;

// Builds the back-end pen anew from the fields and throws if that fails. It does not test
// PenBrushBackEnd itself, so the caller has to, as the constructor does.
void TRSPen::CreateGPPen() {
    fGHandle.reset();
    // The value serves directly as alpha, so despite the name 255 is opaque and 0 invisible. A
    // psClear pen is expressed as alpha 0, leaving fTransparency untouched for when the style
    // changes back.
    const uint8_t alpha = fStyle == TPenStyle::psClear ? 0 : Alpha255(fTransparency);
    if (TGPPen::Create(ColorToARGB(fColor, alpha), fWidth, fGHandle) != TGPStatus::Ok || !fGHandle)
        throw ERSException(SPenCreateError());
    ApplyGPStyle();
    fGHandle->SetLineJoin(ToGPJoin(fLineJoin));
    fGHandle->SetStartCap(ToGPCap(fLineStartCap));
    fGHandle->SetEndCap(ToGPCap(fLineEndCap));
}

void TRSPen::ApplyGPColor() {
    if (!fGHandle || !GetGlobalSettings()->UseGDIPlus())
        return;
    const uint8_t alpha = fStyle == TPenStyle::psClear ? 0 : Alpha255(fTransparency);
    fGHandle->SetColor(ColorToARGB(fColor, alpha));
}

void TRSPen::ApplyGPStyle() {
    if (!fGHandle)
        return;
    using enum TPenStyle;
    // Only the dash form is chosen here. psClear shares the solid case because its invisibility
    // comes from the alpha set by ApplyGPColor.
    switch (fStyle) {
    case psDash:
    case psUserStyle:
        // Dash and gap are equally long, 5 on and 5 off, given as an explicit pattern instead of a
        // preset; psUserStyle gets the same one.
        fGHandle->SetDashPattern({5, 5});
        break;
    case psDot:
        fGHandle->SetDashStyle(TGPDashStyle::Dot);
        break;
    case psDashDot:
        fGHandle->SetDashStyle(TGPDashStyle::DashDot);
        break;
    case psDashDotDot:
        fGHandle->SetDashStyle(TGPDashStyle::DashDotDot);
        break;
    default:
        fGHandle->SetDashStyle(TGPDashStyle::Solid);
        break; // psSolid, psClear, psInsideFrame, psAlternate
    }
    // The alpha depends on the style, so the colour must follow every style change: going from
    // psClear to psSolid would otherwise leave the pen at alpha 0.
    ApplyGPColor();
}

void TRSPen::SetColor(TColor Value) {
    if (Value == fColor)
        return;
    fColor = Value;
    if (fPen)
        fPen->SetColor(Value);
    ApplyGPColor();
}

void TRSPen::SetTransparency(int32_t Value) {
    Value = std::clamp(Value, 0, 255);
    if (Value == fTransparency)
        return;
    fTransparency = Value;
    ApplyGPColor();
}

void TRSPen::SetWidth(float Value) {
    // NaN, infinities and negative widths all become 0. This has to precede the comparison below,
    // since NaN never equals anything, itself included.
    if (!std::isfinite(Value) || Value < 0)
        Value = 0;
    if (Value == fWidth)
        return;
    fWidth = Value;
    if (fGHandle && GetGlobalSettings()->UseGDIPlus())
        fGHandle->SetWidth(Value);
    // fPen takes whole widths, so the fraction is cut off: 2.7 is kept in fWidth but passed on as
    // 2. The cap at 1e6 keeps the float within int32_t range, where the cast is defined.
    if (fPen)
        fPen->SetWidth(static_cast<int32_t>(std::min(Value, 1e6f)));
}

void TRSPen::SetStyle(TPenStyle Value) {
    if (Value == fStyle)
        return;
    fStyle = Value;
    if (fPen)
        fPen->SetStyle(Value);
    if (GetGlobalSettings()->UseGDIPlus())
        ApplyGPStyle();
}

// The mode goes to the wrapped pen only; the back-end pen is not told about it.
void TRSPen::SetMode(TPenMode Value) {
    fMode = Value;
    if (fPen)
        fPen->SetMode(Value);
}

void TRSPen::SetLineJoin(TRSCanvasPenLineJoin Value) {
    if (Value == fLineJoin)
        return;
    fLineJoin = Value;
    if (fGHandle && GetGlobalSettings()->UseGDIPlus())
        fGHandle->SetLineJoin(ToGPJoin(Value));
}

void TRSPen::SetLineStartCap(TRSCanvasPenLineCap Value) {
    if (Value == fLineStartCap)
        return;
    fLineStartCap = Value;
    if (fGHandle && GetGlobalSettings()->UseGDIPlus())
        fGHandle->SetStartCap(ToGPCap(Value));
}

void TRSPen::SetLineEndCap(TRSCanvasPenLineCap Value) {
    if (Value == fLineEndCap)
        return;
    fLineEndCap = Value;
    if (fGHandle && GetGlobalSettings()->UseGDIPlus())
        fGHandle->SetEndCap(ToGPCap(Value));
}

// ---------------------------------------------------------------------------
// Brush

TRSBrush::TRSBrush(TBrush* Brush) : fBrush(Brush) {
    if (Brush) {
        fColor = Brush->Color();
        fStyle = Brush->Style();
    }
    if (PenBrushBackEnd())
        CreateGPBrush();
}

TRSBrush::~TRSBrush() = default;

// Chooses one of three kinds of brush: gradient first, then solid, then hatch. The setters for
// colour, style, transparency and gradient all end here, so the brush is replaced on each change
// rather than altered in place as the pen is. The number in the error message tells which kind
// failed: 1 solid, 2 hatch, 3 gradient.
void TRSBrush::CreateGPBrush() {
    if (!PenBrushBackEnd())
        return;
    // The old brush is dropped before the new one is made, so after an exception it is no longer
    // available for drawing.
    fGHandle.reset();
    const uint8_t a = fStyle == TBrushStyle::bsClear ? 0 : Alpha255(fTransparency);
    const uint32_t c1 = ColorToARGB(fColor, a);
    const uint32_t c2 = ColorToARGB(fBackColor, Alpha255(fBackTransparency));
    // A gradient whose two points differ (equal points, gpgNone included, switch it off).
    if (!(fGradPoint1 == fGradPoint2)) {
        // The gradient runs from the main colour at the first point to the back colour at the
        // second, each with its own alpha. While the points differ, fStyle has no say except that
        // bsClear makes the starting colour transparent.
        if (TGPBrush::CreateLinearGradient({fGradPoint1.X, fGradPoint1.Y}, {fGradPoint2.X, fGradPoint2.Y}, c1,
                                           c2, TGPWrapMode::TileFlipXY, fGHandle) != TGPStatus::Ok ||
            !fGHandle)
            throw ERSException(SBrushCreateError(3));
        return;
    }
    if (fStyle == TBrushStyle::bsSolid || fStyle == TBrushStyle::bsClear) {
        if (TGPBrush::CreateSolid(c1, fGHandle) != TGPStatus::Ok || !fGHandle)
            throw ERSException(SBrushCreateError(1));
        return;
    }
    // Ordinals 0 and 1 are taken by the solid and clear styles handled above, so hatches count
    // from 2: style ordinal 2 becomes hatch code 0, and 5 becomes 3. The order of the remaining
    // styles must match the hatch codes.
    const auto hatch = static_cast<TGPHatchStyle>(static_cast<int32_t>(fStyle) - 2);
    if (TGPBrush::CreateHatch(hatch, c1, c2, fGHandle) != TGPStatus::Ok || !fGHandle)
        throw ERSException(SBrushCreateError(2));
}

void TRSBrush::SetColor(TColor Value) {
    if (Value == fColor)
        return;
    fColor = Value;
    if (fBrush) {
        fBrush->SetColor(Value);
        // Written again after the colour so that fBrush ends up with fStyle even if setting a
        // colour changes its style.
        fBrush->SetStyle(fStyle);
    }
    CreateGPBrush();
}

void TRSBrush::SetStyle(TBrushStyle Value) {
    if (Value == fStyle)
        return;
    fStyle = Value;
    if (fBrush)
        fBrush->SetStyle(Value);
    CreateGPBrush();
}

void TRSBrush::SetBackColor(TColor Value) {
    if (Value == fBackColor)
        return;
    fBackColor = Value;
    CreateGPBrush();
}

void TRSBrush::SetTransparency(int32_t Value) {
    Value = std::clamp(Value, 0, 255);
    if (Value == fTransparency)
        return;
    fTransparency = Value;
    CreateGPBrush();
}

void TRSBrush::SetBackTransparency(int32_t Value) {
    Value = std::clamp(Value, 0, 255);
    if (Value == fBackTransparency)
        return;
    fBackTransparency = Value;
    CreateGPBrush();
}

TBitmap* TRSBrush::Bitmap() const {
    return fBrush ? fBrush->Bitmap() : nullptr;
}

// The bitmap is held by the wrapped brush alone: without one the call does nothing, and the
// back-end brush is not rebuilt.
void TRSBrush::SetBitmap(TBitmap* Value) {
    if (fBrush)
        fBrush->SetBitmap(Value);
}

// Only the two end points are stored, not Dir or Rect, so a changed area needs a new call. A
// direction that yields equal points returns the brush to its plain style.
void TRSBrush::SetGradient(TRSGDIPlusGradient Dir, const TRect& Rect) {
    CalcGradientPoints(Dir, Rect, fGradPoint1, fGradPoint2);
    CreateGPBrush();
}

void TRSBrush::SetGradient(TRSGDIPlusGradient Dir, int32_t Width, int32_t Height) {
    SetGradient(Dir, TRect(0, 0, Width, Height));
}

} // namespace rs
