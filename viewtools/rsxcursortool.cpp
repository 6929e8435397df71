/*
 * Turns mouse and pen input into brush or retouch strokes on the view's current image layer. Both
 * inputs share one path: StartStroke at the press, AddToStroke for moves in continuous mode,
 * EndStroke at the release. Between these calls the stroke lives in fCurrentOverlay, placed in
 * layer pixels by fCurrentOverlayPos; PaintBackBuffer previews it and CommitOverlay merges it into
 * the layer. While fPenMode is set the mouse handlers swallow their events, so a pen stroke is not
 * painted a second time as a mouse stroke. The stroke methods report their result as a rectangle,
 * an empty one meaning that nothing was painted.
 */
#include "rsxcursortool.h"

#include <algorithm>
#include <cmath>

#include "random.h"
#include "rastrumview.h"
#include "rsbrushtips.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rsmsgwords.h"
#include "rsundostore.h"
#include "rsxlayers.h"
#include "syscolors.h"
#include "sysinfo.h"

namespace rs {

namespace {

// Pen events this close to a mouse press make the press the pen's own.
constexpr uint32_t kPenMouseGapMs = 333;

} // namespace

TRSCursorToolInteraction::TRSCursorToolInteraction(TRastrumView* Parent, TRSCursorToolKind Kind)
    : TRSUserInteraction(Parent), fKind(Kind) {
    fCancelOnModeChange = true;
    // A brush starts with an image object that has not been given a size, so later code tests the
    // image's width as well as the pointer. Other kinds start as a feathered circle of 50 by 50.
    if (Kind == TRSCursorToolKind::rsctBrush) {
        fBrushImage = std::make_unique<TRSBitmap>();
    } else {
        fBrushShape = TRSCursorShape::rscsCircle;
        fBrushSize = TPoint{50, 50};
        fFeathering = 2;
    }
}

TRSCursorToolInteraction::~TRSCursorToolInteraction() = default;

// ---------------------------------------------------------------------------------------
// Settings

int32_t TRSCursorToolInteraction::BrushSize() const {
    // A square brush reads as its side, any other as width * 10000 + height: 30 by 20 gives
    // 300020. SetBrushSize takes the same packing apart, so the two must change together.
    return fBrushSize.X == fBrushSize.Y ? fBrushSize.X : fBrushSize.X * 10000 + fBrushSize.Y;
}

void TRSCursorToolInteraction::SetBrushSize(int32_t Value) {
    const TPoint old = fBrushSize;
    // Values up to 9999 are one side for both directions; above that the value is split, 300020
    // becoming width 30 and height 20. A height must therefore stay below 10000 to survive the
    // packing.
    if (Value > 9999)
        fBrushSize = TPoint{Value / 10000, Value % 10000};
    else
        fBrushSize = TPoint{Value, Value};
    if (!(old == fBrushSize))
        UpdateZoneCursor();
}

// The value is stored without a range check; CurrentSide raises sides below 1 when the size is
// used.
void TRSCursorToolInteraction::SetBrushWidth(int32_t Value) {
    if (fBrushSize.X == Value)
        return;
    fBrushSize.X = Value;
    UpdateZoneCursor();
}

void TRSCursorToolInteraction::SetBrushHeight(int32_t Value) {
    if (fBrushSize.Y == Value)
        return;
    fBrushSize.Y = Value;
    UpdateZoneCursor();
}

void TRSCursorToolInteraction::SetBrushShape(TRSCursorShape Value) {
    if (fBrushShape == Value)
        return;
    fBrushShape = Value;
    UpdateZoneCursor();
}

void TRSCursorToolInteraction::SetBrushFill(TRSBrushFill Value) {
    if (fBrushFill == Value)
        return;
    fBrushFill = Value;
    UpdateZoneCursor();
}

void TRSCursorToolInteraction::SetBrushRotate(double Value) {
    if (fBrushRotate == Value)
        return;
    fBrushRotate = Value;
    UpdateZoneCursor();
}

// ---------------------------------------------------------------------------------------
// Derived values

TRSBrushFill TRSCursorToolInteraction::EffectiveFill() const {
    // Temporary erasing wins over the chosen fill, which stays untouched and applies again once
    // the flag is cleared. An image fill without a usable image falls back to solid, so a result
    // of rsbfImage guarantees an image with a width above 0.
    if (fTemporaryEraseMode)
        return TRSBrushFill::rsbfEraser;
    if (fBrushFill == TRSBrushFill::rsbfImage && (!fBrushImage || fBrushImage->Width() == 0))
        return TRSBrushFill::rsbfSolid;
    return fBrushFill;
}

// Resolves the default shape by fill: a rectangle for an image brush, otherwise a circle. Rounded
// corners are kept just for the solid, gradient and spray fills of a brush; with other fills, or
// for a retouch tool, the shape becomes a plain rectangle.
TRSCursorShape TRSCursorToolInteraction::EffectiveShape() const {
    const bool brush = fKind == TRSCursorToolKind::rsctBrush;
    const TRSBrushFill fill = EffectiveFill();
    switch (fBrushShape) {
    case TRSCursorShape::rscsDefault:
        return brush && fill == TRSBrushFill::rsbfImage ? TRSCursorShape::rscsRectangle
                                                        : TRSCursorShape::rscsCircle;
    case TRSCursorShape::rscsRoundRect:
        if (brush && (fill == TRSBrushFill::rsbfSolid || fill == TRSBrushFill::rsbfGradient ||
                      fill == TRSBrushFill::rsbfSpray || fill == TRSBrushFill::rsbfTexturedSpray))
            return TRSCursorShape::rscsRoundRect;
        return TRSCursorShape::rscsRectangle;
    default:
        return fBrushShape;
    }
}

double TRSCursorToolInteraction::CurrentOpacity() const {
    if (!fPenMode)
        return 1.0;
    // The factor 1.33 makes the pen reach full opacity at about three quarters of the pressure
    // range: at 770 the bracket is already about zero, and beyond it the sum exceeds 1 and is cut
    // by min. With strength 1, a pressure of 385 gives about 0.5 and 0 gives 0; with strength 0
    // the pressure has no effect.
    const double p = fPenCurrentOpacPressure;
    return std::min(1.0, 1 - ((1024 - 1.33 * p) / 1024) * fPenEffects.OpacityStrength());
}

namespace {

// The current size of one side (see CurrentBrushSizeX).
int32_t CurrentSide(const TRSCursorToolInteraction& T, bool Horizontal, bool ImageTip, bool PenScaled,
                    int32_t Side, int32_t Pressure, double Strength) {
    TRSBitmap* img = T.BrushImage();
    if (ImageTip && img) {
        const int32_t iw = Horizontal ? img->Width() : img->Height();
        // A locked image keeps its own size, so the side is that of the box around the turned
        // image and the brush size is ignored. An image of 100 by 50 turned by 90 degrees gives 50
        // across and 100 down.
        if (T.BrushImageSizeLocked()) {
            const double r = T.BrushRotate() * 3.14159265358979323846 / 180;
            const double a = std::abs(std::cos(r)), b = std::abs(std::sin(r));
            const double W = img->Width(), H = img->Height();
            return static_cast<int32_t>(Round(Horizontal ? W * a + H * b : W * b + H * a));
        }
        // An unlocked image tip may shrink to the brush size but is not enlarged beyond the
        // image's own side.
        return std::clamp(Side, 1, std::max(1, iw));
    }
    // Strength is the share of the side that pressure controls. A side of 40 at pressure 512 and
    // strength 0.5 loses half of 20 and gives 30; at 1024 it stays 40. The floor of 1 keeps a
    // light touch from producing an empty dab.
    if (PenScaled)
        return std::max<int32_t>(
            1, static_cast<int32_t>(Round(Side - ((1024.0 - Pressure) / 1024) * (Side * Strength))));
    return std::max(1, Side);
}

} // namespace

int32_t TRSCursorToolInteraction::CurrentBrushSizeX() const {
    const bool image = fKind == TRSCursorToolKind::rsctBrush && EffectiveFill() == TRSBrushFill::rsbfImage;
    // Pressure scales the side just for pen strokes whose dabs allow it, and not for the eraser or
    // an image tip. CurrentBrushSizeY repeats these conditions, and the two must agree or a round
    // dab would turn oval under pressure.
    const bool pen = fPenMode && PressureSizesDabs() && EffectiveFill() != TRSBrushFill::rsbfEraser && !image;
    return CurrentSide(*this, true, image, pen, fBrushSize.X, fPenCurrentSizePressure,
                       fPenEffects.BrushSizeStrength());
}

int32_t TRSCursorToolInteraction::CurrentBrushSizeY() const {
    const bool image = fKind == TRSCursorToolKind::rsctBrush && EffectiveFill() == TRSBrushFill::rsbfImage;
    const bool pen = fPenMode && PressureSizesDabs() && EffectiveFill() != TRSBrushFill::rsbfEraser && !image;
    return CurrentSide(*this, false, image, pen, fBrushSize.Y, fPenCurrentSizePressure,
                       fPenEffects.BrushSizeStrength());
}

// ---------------------------------------------------------------------------------------
// Helpers

TRSBitmap* TRSCursorToolInteraction::LayerBitmap() const {
    return fParent ? fParent->GetRSBitmap() : nullptr;
}

// Converts both corners, the exclusive right and bottom edges included, so the result grows with
// the zoom. An empty rectangle or an absent view gives the zero rectangle, which callers take as
// nothing to draw.
TRect TRSCursorToolInteraction::BitmapToClient(const TRect& R) const {
    if (!fParent || R.Right <= R.Left || R.Bottom <= R.Top)
        return TRect{0, 0, 0, 0};
    return TRect{fParent->XBmp2Scr(R.Left, true), fParent->YBmp2Scr(R.Top, true),
                 fParent->XBmp2Scr(R.Right, true), fParent->YBmp2Scr(R.Bottom, true)};
}

TColor TRSCursorToolInteraction::ViewBackground() const {
    return fParent ? ColorToRGB(fParent->Background()) : clWhite;
}

void TRSCursorToolInteraction::DropOverlay() {
    // What the overlay covered on screen is composed again without it.
    if (fCurrentOverlay && fParent && fCurrentOverlay->Width() > 0) {
        // The feathered preview reaches fFeathering pixels beyond the overlay on each side, so the
        // repainted area must grow by as much or a soft rim would stay on screen.
        const int32_t f = std::max(0, fFeathering);
        const TRect r = BitmapToClient(TRect{fCurrentOverlayPos.X - f, fCurrentOverlayPos.Y - f,
                                             fCurrentOverlayPos.X + fCurrentOverlay->Width() + f,
                                             fCurrentOverlayPos.Y + fCurrentOverlay->Height() + f});
        if (r.Right > r.Left && r.Bottom > r.Top)
            fParent->UpdateRect(r, false);
    }
    fCurrentOverlay.reset();
    fBrushTempSrc.reset();
}

void TRSCursorToolInteraction::ReseedRandom() {
    // With a fixed seed, each call derives a different but repeatable seed from fReseedCount.
    // StartStroke sets the count back to 0, so the same stroke draws the same random sequence
    // again. Without a seed the sequence differs from run to run.
    if (fRandomSeed != 0)
        RandSeed = fRandomSeed + 0x9E3779B9u * fReseedCount++;
    else
        Randomize();
}

void TRSCursorToolInteraction::UpdateZoneCursor() {
    if (!fParent || !fEnabled || !fParent->AutoCursors())
        return;
    int32_t w = fBrushSize.X, h = fBrushSize.Y;
    TRSCursorShape shape = EffectiveShape();
    if (fKind == TRSCursorToolKind::rsctBrush) {
        w = CurrentBrushSizeX();
        h = CurrentBrushSizeY();
        const TRSBrushFill fill = EffectiveFill();
        // A turned brush gets a square cursor with the larger side of its turned box, so the
        // outline encloses the dab at its angle.
        if (fBrushRotate != 0 && (fill == TRSBrushFill::rsbfSolid || fill == TRSBrushFill::rsbfGradient)) {
            const TSize b = TurnedBoxSize(w, h, fBrushRotate);
            w = h = std::max(b.cx, b.cy);
        }
    }
    fParent->SetCurrentZoneCursor(shape, w, h);
}

// ---------------------------------------------------------------------------------------
// The stroke

TRect TRSCursorToolInteraction::StartStroke(int32_t X, int32_t Y, bool CheckKeyColor) {
    // An overlay left from an earlier stroke is discarded here, not committed; a caller that wants
    // to keep it must call EndStroke first, as PointerEvent does.
    DropOverlay();
    fSmudgePreviousPt = TPoint{-999, -999};
    fStartPaintPt = fLastPaintPt = TPoint{X, Y};
    // The minimum is clamped first because it is the lower bound for the maximum: std::clamp needs
    // its bounds in order. A minimum of 200 with a maximum of 100 ends as 200 and 200.
    fBrushTextureAlphaMin = std::clamp(fBrushTextureAlphaMin, 0, 255);
    fBrushTextureAlphaMax = std::clamp(fBrushTextureAlphaMax, fBrushTextureAlphaMin, 255);
    fReseedCount = 0;
    if (fRandomSeed != 0)
        RandSeed = fRandomSeed;
    TRSBitmap* layer = LayerBitmap();
    if (!layer)
        return TRect{0, 0, 0, 0};
    // The key colour is sampled where the stroke was pressed. Moves in discrete mode pass false,
    // so their dabs go on erasing the colour of the press instead of picking a new one under each
    // dab.
    if (CheckKeyColor && fKind == TRSCursorToolKind::rsctBrush &&
        EffectiveFill() == TRSBrushFill::rsbfSmartEraser)
        SampleEraserKeyColor(X, Y);
    // Tests the raw fill, since EffectiveFill would report solid here: an image brush without an
    // image paints nothing rather than a solid dab.
    if (fKind == TRSCursorToolKind::rsctBrush && fBrushFill == TRSBrushFill::rsbfImage &&
        (!fBrushImage || fBrushImage->Width() == 0))
        return TRect{0, 0, 0, 0};
    // StrokeStarting can refuse the stroke; the rectangle it filled in is then handed to the
    // caller and no dab is painted.
    if (TRect stop{0, 0, 0, 0}; !StrokeStarting(X, Y, stop))
        return stop;
    // The overlay leaves the layer alone until the commit, which takes the undo entry; the
    // smart eraser works on the layer at once, so its entry comes first.
    fSmartErasing = fKind == TRSCursorToolKind::rsctBrush && EffectiveFill() == TRSBrushFill::rsbfSmartEraser;
    if (fSmartErasing)
        SaveStrokeUndo();
    fLastPaintPt = TPoint{X, Y};
    TRect r = PaintTo(X, Y);
    // Discrete and stamp dabs are complete strokes, committed at once. The committed area replaces
    // the dab's own when it is not empty, as feathering may have widened it.
    if (fPaintMode != TRSPaintMode::rspmContinuous) {
        const TRect e = EndStroke();
        if (e.Right > e.Left)
            r = e;
    } else if (fParent && r.Right > r.Left) {
        fParent->InvalidateClientRect(r);
    }
    return r;
}

// Unlike StartStroke, this does not invalidate the view; the caller has to do so with the returned
// rectangle.
TRect TRSCursorToolInteraction::AddToStroke(int32_t X, int32_t Y) {
    if (!LayerBitmap() || !StrokeMayPaintAt(X, Y))
        return TRect{0, 0, 0, 0};
    return PaintTo(X, Y);
}

TRect TRSCursorToolInteraction::EndStroke() {
    if (fSmartErasing) {
        // Cleared first, so a second EndStroke for the same stroke finds neither this flag nor an
        // overlay and returns empty.
        fSmartErasing = false;
        DropOverlay();
        if (fParent) {
            fOwnChanges = true;
            fParent->Update();
            fParent->ImageChange(2);
            fOwnChanges = false;
        }
        // There is no commit to supply an area here, so this rectangle just tells the caller that
        // something was painted; it is not the changed region.
        return TRect{0, 0, 1, 1};
    }
    if (!fCurrentOverlay)
        return TRect{0, 0, 0, 0};
    TRect r{0, 0, 0, 0};
    // Marks the layer change as the tool's own while the commit notifies the view. The flag has to
    // be cleared on the exception path too, or later changes from elsewhere would count as the
    // tool's.
    fOwnChanges = true;
    try {
        r = CommitOverlay();
    } catch (...) {
        fOwnChanges = false;
        DropOverlay();
        throw;
    }
    DropOverlay();
    fOwnChanges = false;
    return r;
}

void TRSCursorToolInteraction::SaveStrokeUndo() {
    if (fSuppressUndo || !fParent)
        return;
    IRSUndoRecorder* rec = fParent->UndoRecorder();
    // An entry needs a recorder with automatic undo and a layer that opts in. Call this before the
    // layer's pixels change, otherwise the entry would hold the painted image.
    if (rec && rec->AutoUndo() && fParent->LayerOptions().Contains(TRSLayerOption::loAutoUndoChangesByUser)) {
        TMsgLanguageWords word;
        int32_t op;
        UndoCaption(word, op);
        rec->SaveUndo(GetMsgWord(word), TRSUndoSource::rsuImage, true, op);
    }
}

TRect TRSCursorToolInteraction::CommitOverlay() {
    TRSBitmap* layer = LayerBitmap();
    if (!layer)
        return TRect{0, 0, 0, 0};
    // ApplyOverlayEffect gets just the bitmap, so its top left corner in layer pixels must be set
    // beforehand; PaintBackBuffer does the same for its copy.
    fEffectOrigin = fCurrentOverlayPos;
    ApplyOverlayEffect(*fCurrentOverlay);
    if (fFeathering > 0) {
        // The soft edge needs transparent room around the stroke: the overlay may end right at
        // a dab's edge, where the ramp would never start.
        fCurrentOverlay = PaddedBrushBitmap(*fCurrentOverlay, fFeathering, fFeathering, fFeathering,
                                            fFeathering, ViewBackground());
        // Padding moves the top left corner: with a feathering of 2, an overlay at (10, 20) now
        // starts at (8, 18) and is 4 pixels larger each way. Without this shift the stroke would
        // land off its place.
        fCurrentOverlayPos = TPoint{fCurrentOverlayPos.X - fFeathering, fCurrentOverlayPos.Y - fFeathering};
        fCurrentOverlay->FeatherAlphaEdges(fFeathering, false);
    }
    TRSBitmap& ov = *fCurrentOverlay;
    // The overlay's rectangle clipped to the layer, in layer pixels.
    const TRect lr{std::max(0, fCurrentOverlayPos.X), std::max(0, fCurrentOverlayPos.Y),
                   std::min(layer->Width(), fCurrentOverlayPos.X + ov.Width()),
                   std::min(layer->Height(), fCurrentOverlayPos.Y + ov.Height())};
    // Returns before the undo entry is taken, so a stroke wholly outside the layer leaves no entry
    // behind.
    if (lr.Right <= lr.Left || lr.Bottom <= lr.Top)
        return TRect{0, 0, 0, 0};
    SaveStrokeUndo();
    MergeOverlayIntoLayer(*layer, lr);
    const TRect client = BitmapToClient(lr);
    if (fParent) {
        fParent->Update();
        fParent->ImageChange(2);
    }
    return client;
}

// ---------------------------------------------------------------------------------------
// Mouse and pen

namespace {

bool SnapHeld(TRastrumView* View, TShiftState Shift) {
    return Shift.Contains(TShiftStateItem::ssShift) ||
           (View && View->ShiftKeyLock().Contains(TRSShiftLockItem::rsssShift_MoveSnapping));
}

} // namespace

bool TRSCursorToolInteraction::MouseDownExclusive(TMouseButton Button, TShiftState Shift, int32_t X,
                                                  int32_t Y) {
    // A pen often sends mouse messages as well. A press soon after a pen event is reported as
    // handled without painting; a later one ends pen mode and counts as a real mouse press. The
    // unsigned difference stays right when the tick counter wraps.
    if (fPenMode && GetTickCount() - static_cast<uint32_t>(fPenModeLast) > kPenMouseGapMs)
        fPenMode = false;
    if (fPenMode)
        return true;
    fTemporaryEraseMode = false;
    // The right button erases by posing as the left one, with the flag making EffectiveFill return
    // the eraser.
    if (Button == TMouseButton::mbRight && fRightButtonEraser == TRSEnabled::enTrue) {
        fTemporaryEraseMode = true;
        Button = TMouseButton::mbLeft;
    }
    if (Button != TMouseButton::mbLeft)
        return false;
    // A bitmap from LayerBitmap also proves that fParent is set, which the conversions below rely
    // on.
    if (!LayerBitmap())
        throw ERSException(SBrushOnlyImageLayers());
    fLastStepPt = TPoint{-1, -1};
    const int32_t bx = fParent->XScr2Bmp(X, true), by = fParent->YScr2Bmp(Y, true);
    if (SnapHeld(fParent, Shift)) {
        // The grid step is the smaller brush side, at least 10. The offset is the press point's
        // distance from its nearest grid line, so the grid runs through the press: at step 50, x =
        // 57 gives 7, and a move to 130 snaps to 150 + 7 = 157.
        const int32_t g = std::max(10, std::min(CurrentBrushSizeX(), CurrentBrushSizeY()));
        fSnapOffset = TPoint{bx - g * RoundToInt32(static_cast<double>(bx) / g),
                             by - g * RoundToInt32(static_cast<double>(by) / g)};
    } else {
        // With a zero offset, snapping switched on during the stroke uses multiples of the step
        // counted from the layer's origin.
        fSnapOffset = TPoint{0, 0};
    }
    const TRect r = StartStroke(bx, by, true);
    if (r.Right <= r.Left || r.Bottom <= r.Top)
        return false;
    fStrokePressed = true;
    FireUserInteractionEvent(StartEvent(), 0);
    return true;
}

bool TRSCursorToolInteraction::MouseMoveExclusive(TShiftState Shift, int32_t X, int32_t Y, bool Captured) {
    if (fPenMode)
        return true;
    // Only the press this tool took starts painting moves: a press of another button that
    // some other handler kept captures the mouse too.
    if ((!Captured && !fTemporaryEraseMode) || !fStrokePressed)
        return false;
    if (!LayerBitmap())
        return false;
    int32_t bx = fParent->XScr2Bmp(X, true), by = fParent->YScr2Bmp(Y, true);
    if (SnapHeld(fParent, Shift)) {
        const int32_t g = std::max(10, std::min(CurrentBrushSizeX(), CurrentBrushSizeY()));
        bx = g * RoundToInt32(static_cast<double>(bx) / g) + fSnapOffset.X;
        by = g * RoundToInt32(static_cast<double>(by) / g) + fSnapOffset.Y;
    }
    TRect r{0, 0, 0, 0};
    const bool spray =
        EffectiveFill() == TRSBrushFill::rsbfSpray || EffectiveFill() == TRSBrushFill::rsbfTexturedSpray;
    switch (fPaintMode) {
    case TRSPaintMode::rspmContinuous:
        // A move that stays on the last painted pixel adds nothing, except for sprays, which go on
        // laying down paint while the pointer hardly moves.
        if (!fCurrentOverlay || !(fLastPaintPt == TPoint{bx, by}) || spray)
            r = AddToStroke(bx, by);
        break;
    case TRSPaintMode::rspmDiscrete: {
        const bool saved = fSuppressUndo;
        // The press has already taken the undo entry, so the dabs that follow are painted without
        // their own and one undo takes back the whole drag. The previous value is restored on an
        // exception as well.
        fSuppressUndo = true;
        try {
            r = StartStroke(bx, by, false);
        } catch (...) {
            fSuppressUndo = saved;
            throw;
        }
        fSuppressUndo = saved;
        break;
    }
    case TRSPaintMode::rspmStamp:
        break;
    }
    const bool painted = r.Right > r.Left && r.Bottom > r.Top;
    if (painted) {
        fParent->InvalidateClientRect(r);
        FireUserInteractionEvent(DuringEvent(), 0);
        // The feathered preview waits until the pointer rests.
        if (fFeathering > 0 && fParent->DelayDisplaySelection())
            fParent->SetRS_SelIsStable(false);
        StrokeMoved();
    }
    return painted;
}

bool TRSCursorToolInteraction::MouseUpExclusive(TMouseButton Button, TShiftState Shift, int32_t X,
                                                int32_t Y) {
    (void)Button;
    (void)Shift;
    (void)X;
    (void)Y;
    if (fPenMode)
        return true;
    fStrokePressed = false;
    const TRect r = EndStroke();
    const bool done = r.Right > r.Left && r.Bottom > r.Top;
    if (done)
        FireUserInteractionEvent(EndEvent(), 0);
    // Cleared after EndStroke, so the commit still sees the eraser fill the stroke was painted
    // with.
    fTemporaryEraseMode = false;
    return done;
}

void TRSCursorToolInteraction::PointerEvent(TRSPointerEventType Event, TMouseButton Button, TShiftState Shift,
                                            int32_t X, int32_t Y, int32_t Pressure) {
    fPenMode = true;
    fPenModeLast = GetTickCount();
    if (!fParent)
        return;
    // The pen's right button requests erasing unless both pen effects are switched off.
    const bool eraseRequest =
        Button == TMouseButton::mbRight && (fPenEffects.BrushSizeEnabled() != TRSEnabled::enFalse ||
                                            fPenEffects.OpacityEnabled() != TRSEnabled::enFalse);
    const int32_t bx = fParent->XScr2Bmp(X, true), by = fParent->YScr2Bmp(Y, true);
    TRect painted{0, 0, 0, 0};
    // Erasing switched on or off in mid-stroke splits the stroke. The old part must be committed
    // before the flag changes, since EffectiveFill follows the flag and the old dabs would
    // otherwise be merged under the wrong fill.
    if (Event == TRSPointerEventType::rspeMove && eraseRequest != fTemporaryEraseMode && fCurrentOverlay) {
        EndStroke();
        fTemporaryEraseMode = eraseRequest;
        painted = StartStroke(bx, by, true);
    }
    // A release keeps the current mode, so the final commit uses the fill of the stroke it ends.
    if (Event != TRSPointerEventType::rspeUp)
        fTemporaryEraseMode = eraseRequest;
    // An effect set to enAuto works while its key is held, Alt for size and Ctrl for opacity. An
    // effect not in use gets 1024, which is full pressure.
    auto uses = [&](TRSEnabled E, TShiftStateItem Key) {
        return E == TRSEnabled::enTrue || (E == TRSEnabled::enAuto && Shift.Contains(Key));
    };
    const int32_t p = std::clamp(Pressure, 0, 1024);
    const int32_t sizeP = uses(fPenEffects.BrushSizeEnabled(), TShiftStateItem::ssAlt) ? p : 1024;
    const int32_t opacP = uses(fPenEffects.OpacityEnabled(), TShiftStateItem::ssCtrl) ? p : 1024;
    if (Event != TRSPointerEventType::rspeUp &&
        (sizeP != fPenCurrentSizePressure || opacP != fPenCurrentOpacPressure)) {
        const int32_t side = std::max(1, std::min(fBrushSize.X, fBrushSize.Y));
        // The prepared dab is rebuilt when pressure crosses a step, not at each small change. For
        // a side of 50, size pressures 600 and 610 both give step 24 and keep it, while 630 gives
        // 25 and drops it; opacity steps are 10 wide. As the steps are absolute, a slow drift is
        // still noticed. Side is at least 1 to avoid a division by zero.
        if ((fPenCurrentSizePressure * 2) / side != (sizeP * 2) / side ||
            fPenCurrentOpacPressure / 10 != opacP / 10)
            if (fKind != TRSCursorToolKind::rsctRetouch)
                fBrushTempSrc.reset();
        fPenCurrentSizePressure = sizeP;
        fPenCurrentOpacPressure = opacP;
    }
    switch (Event) {
    case TRSPointerEventType::rspeDown:
        if (Button == TMouseButton::mbLeft || fTemporaryEraseMode)
            painted = StartStroke(bx, by, true);
        break;
    case TRSPointerEventType::rspeMove:
        // Without an overlay no stroke is open, so the move paints nothing.
        if (fCurrentOverlay)
            painted = AddToStroke(bx, by);
        break;
    case TRSPointerEventType::rspeUp:
        painted = EndStroke();
        break;
    case TRSPointerEventType::rspeHover:
    case TRSPointerEventType::rspeOther:
        break;
    }
    if (painted.Right > painted.Left && painted.Bottom > painted.Top)
        fParent->InvalidateClientRect(painted);
}

void TRSCursorToolInteraction::VirtualKey(uint32_t VKey, uint32_t KeyData, bool KeyDown) {
    (void)KeyData;
    if (KeyDown && VKey == vkEscape && fParent && fParent->KeyboardShortcuts())
        Cancel();
}

void TRSCursorToolInteraction::SetEnabled(bool Value) {
    TRSUserInteraction::SetEnabled(Value);
    DropOverlay();
    if (Value) {
        UpdateZoneCursor();
    } else if (fParent && fParent->AutoCursors()) {
        // The default cursor returns just when no other enabled cursor tool remains in the view;
        // otherwise switching this tool off would take away the cursor of the one replacing it.
        bool other = false;
        for (const auto& u : fParent->UserInteractions())
            other = other || (u.get() != this && u->IsCursorTool() && u->Enabled());
        if (!other)
            fParent->SetCurrentZoneCursor(TRSCursorShape::rscsDefault, 0, 0);
    }
}

// ---------------------------------------------------------------------------------------
// The overlay on screen

void TRSCursorToolInteraction::PaintBackBuffer(TRSBitmap& BackBuffer) {
    TRSBitmap* layer = LayerBitmap();
    if (!fCurrentOverlay || !layer || !fParent)
        return;
    TRSBitmap* src = fCurrentOverlay.get();
    TPoint srcPos = fCurrentOverlayPos;
    std::unique_ptr<TRSBitmap> copy;
    // With the view's delayed display the feathered look waits until the pointer rests.
    const bool feathered =
        fFeathering >= 1 && (!fParent->DelayDisplaySelection() || fParent->RS_SelIsStable());
    // Feathering and effects change pixels, so they go to a padded copy. Applied to the overlay
    // itself they would build up with each repaint and be applied again at the commit.
    if (feathered || fKind == TRSCursorToolKind::rsctRetouch) {
        const int32_t f = feathered ? fFeathering : 0;
        copy = PaddedBrushBitmap(*fCurrentOverlay, f, f, f, f, ViewBackground());
        srcPos = TPoint{srcPos.X - f, srcPos.Y - f};
        if (f >= 1)
            copy->FeatherAlphaEdges(f, false);
        fEffectOrigin = srcPos;
        ApplyOverlayEffect(*copy);
        src = copy.get();
    }
    // Clips to the layer, so the preview shows no paint where the commit could not put any.
    const TRect lr{std::max(0, srcPos.X), std::max(0, srcPos.Y),
                   std::min(layer->Width(), srcPos.X + src->Width()),
                   std::min(layer->Height(), srcPos.Y + src->Height())};
    if (lr.Right <= lr.Left || lr.Bottom <= lr.Top)
        return;
    const TRect cr = BitmapToClient(lr);
    if (cr.Right <= cr.Left || cr.Bottom <= cr.Top)
        return;
    src->AlphaChannel()->SetFull(false);
    // Skips the part of the source cut off by the clip: a source at x = -5 is read from column 5.
    // The sw by sh layer pixels are then stretched to dw by dh client pixels, which applies the
    // zoom.
    const int32_t sx = lr.Left - srcPos.X, sy = lr.Top - srcPos.Y;
    const int32_t sw = lr.Right - lr.Left, sh = lr.Bottom - lr.Top;
    const int32_t dw = cr.Right - cr.Left, dh = cr.Bottom - cr.Top;
    // The eraser preview uses its own opacity, 0.4 becoming 102 of 255, and ignores fTransparency
    // and fOperation.
    if (fKind == TRSCursorToolKind::rsctBrush && EffectiveFill() == TRSBrushFill::rsbfEraser) {
        src->RenderToTRSBitmapEx(&BackBuffer, cr.Left, cr.Top, dw, dh, sx, sy, sw, sh, true,
                                 RoundToByte(fEraserOpacity * 255), TResampleFilter::rfNone,
                                 TRSRenderOperation::rslNormal, 1.0);
    } else if (fTransparencyMode == TRSTransparencyMode::rstmReplace) {
        // Replace mode first lays the stroke on opaque white at fTransparency, then draws that
        // result without alpha using fOperation. Transparent parts of the overlay's rectangle
        // therefore show as white instead of letting the back buffer through.
        auto white = NewBrushLayerBitmap(sw, sh, clWhite, 255);
        white->RemoveAlphaChannel(false, clWhite);
        src->RenderToTRSBitmapEx(white.get(), 0, 0, sw, sh, sx, sy, sw, sh, true, fTransparency,
                                 TResampleFilter::rfNone, TRSRenderOperation::rslNormal, 1.0);
        white->RenderToTRSBitmapEx(&BackBuffer, cr.Left, cr.Top, dw, dh, 0, 0, sw, sh, false, 255,
                                   TResampleFilter::rfNone, fOperation, 1.0);
    } else {
        src->RenderToTRSBitmapEx(&BackBuffer, cr.Left, cr.Top, dw, dh, sx, sy, sw, sh, true, fTransparency,
                                 TResampleFilter::rfNone, fOperation, 1.0);
    }
}

} // namespace rs
