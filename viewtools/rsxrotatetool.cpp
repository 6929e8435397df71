/*
 * Turns the angle and flip state, set by drags, keys and setters, into pixels through one method,
 * Apply. Keys and setters call it at once in full quality, while a drag stores the new angle and
 * leaves the call to a short timer or to the release. The first Apply after a Reset copies the
 * image and may record an undo entry; later calls start from that copy. Reset drops copy, timer
 * and state together, so the next change begins a new series from the image as it then is.
 */
#include "rsxrotatetool.h"

#include <cmath>

#include "rastrumview.h"
#include "rsgeometry.h"
#include "rsmessages.h"
#include "rsmsgwords.h"
#include "rssettings.h"
#include "rsundostore.h"
#include "rsutils_sys.h"
#include "rsutils_text.h"
#include "rsviewtools_keys.h"
#include "rsxbitmaps.h"
#include "rsxtoolproc.h"
#include "timers.h"

namespace rs {

namespace {

// The delay of the preview after a change of the angle by the mouse.
constexpr int32_t kPreviewDelayMs = 10;
// Undo operation codes and the hint's operation.
constexpr int32_t kOpRotate = 84;
constexpr int32_t kOpRotateAndCrop = 85;

int32_t Normalized(int32_t A) {
    NormalizeAngleSignedInt(A);
    return A;
}

} // namespace

TRSRotateToolInteraction::TRSRotateToolInteraction(TRastrumView* Parent) : TRSUserInteraction(Parent) {}

TRSRotateToolInteraction::~TRSRotateToolInteraction() = default;

void TRSRotateToolInteraction::SetRotation(int32_t Value) {
    // Normalizing comes before the comparison, so a full extra turn is no change: with fRotation
    // at 90, a Value of 450 returns here too.
    Value = Normalized(Value);
    if (Value == fRotation)
        return;
    // The raw angle follows, so a later drag continues from this angle and not from where the last
    // drag stopped.
    fRawRotation = Value;
    fRotation = Value;
    Apply(true);
}

void TRSRotateToolInteraction::SetFlipped(bool Value) {
    if (Value == fFlipped)
        return;
    fFlipped = Value;
    Apply(true);
}

bool TRSRotateToolInteraction::PreviewPending() const {
    return fUpdateTimer && fUpdateTimer->Enabled();
}

void TRSRotateToolInteraction::ApplyPendingPreview() {
    if (PreviewPending())
        Apply(false);
}

void TRSRotateToolInteraction::StartPreviewTimer() {
    if (!fUpdateTimer) {
        fUpdateTimer = std::make_unique<TTimer>();
        fUpdateTimer->SetEnabled(false);
        fUpdateTimer->SetInterval(kPreviewDelayMs);
        fUpdateTimer->OnTimer = [this](TObject*) { Apply(false); };
    }
    // Restarts the count.
    fUpdateTimer->SetEnabled(false);
    // Each change of the angle starts the 10 ms again, so during a fast drag the costly
    // transformation waits until the pointer slows down.
    fUpdateTimer->SetEnabled(true);
}

void TRSRotateToolInteraction::Apply(bool Final) {
    // A tick still waiting would otherwise lay a quick preview over the result of this call.
    if (fUpdateTimer)
        fUpdateTimer->SetEnabled(false);
    if (!fEnabled)
        return;
    TRastrumView& v = *fParent;
    const TRSToolProcKernels& k = ToolProcKernels();
    // Read before it is switched off below, because both the restore and the undo test need the
    // original setting.
    const bool autoUndo = NeedToolKernel(k.AutoUndo)(v);
    fOwnChanges = true;
    v.LockPaint();
    NeedToolKernel(k.SetAutoUndo)(v, false);
    // Painting, automatic undo and the own-changes flag come back on every path.
    struct TRestore {
        TRSRotateToolInteraction& T;
        TRastrumView& V;
        const TRSToolProcKernels& K;
        bool AutoUndo;
        ~TRestore() {
            K.SetAutoUndo(V, AutoUndo);
            V.UnlockPaint();
            T.fOwnChanges = false;
        }
    } restore{*this, v, k, autoUndo};

    TRSBitmap* image = v.RSBitmap();
    if (!image)
        return;
    if (fSaved) {
        image->AssignEx(fSaved.get(), true);
    } else {
        fSaved = std::make_unique<TRSBitmap>();
        // The copy is taken before the undo test and before any kernel runs, so it holds the
        // untouched pixels. Later calls take the branch above and record no further undo entry.
        fSaved->AssignEx(image, true);
        if (autoUndo && v.LayerOptions().Contains(TRSLayerOption::loAutoUndoChangesByUser))
            if (IRSUndoRecorder* r = v.UndoRecorder())
                r->SaveUndo(fAutoCrop ? GetMsgWord(TMsgLanguageWords::RSMsg_ROTATEANDCROP)
                                      : GetMsgWord(TMsgLanguageWords::RSMSG_ROTATE),
                            TRSUndoSource::rsuImage, true, fAutoCrop ? kOpRotateAndCrop : kOpRotate);
    }
    double a = fRotation;
    if (fFlipped) {
        NeedToolKernel(k.Flip)(v, TFlipDir::fdVertical);
        // The flip mirrors the sense of the turn, so the angle is mirrored with it: 30 becomes
        // 330.
        a = 360 - a;
    }
    const TRSAntialiasMode mode =
        Final || fUseAntialiasOnPreview ? fAntialiasMode : TRSAntialiasMode::rsrNone;
    if (fAutoCrop) {
        // The image has its original size again here, so the rate is that of the source and not of
        // an earlier crop: 400 by 300 gives 0.75. A width of zero falls back to 1.
        const double rate = image->Width() > 0 ? static_cast<double>(image->Height()) / image->Width() : 1.0;
        NeedToolKernel(k.RotateAndCrop)(v, a, mode, rate, fCropAlgorithm);
    } else {
        NeedToolKernel(k.Rotate)(v, a, mode, fBackgroundColor);
    }
}

bool TRSRotateToolInteraction::MouseDownExclusive(TMouseButton Button, TShiftState, int32_t X, int32_t Y) {
    if (Button != TMouseButton::mbLeft)
        return false;
    if (!fParent->IsRSBitmapValid())
        throw ERSException(SRotateOnlyImageLayers());
    fMouseDownPos = TPoint{X, Y};
    fRotated = false;
    FireUserInteractionEvent(TRSUserInteractionEvent::rsiRotateStart, 0);
    return true;
}

bool TRSRotateToolInteraction::MouseMoveExclusive(TShiftState Shift, int32_t X, int32_t Y, bool Captured) {
    TRastrumView& v = *fParent;
    if (TRSBitmap* image = v.RSBitmap()) {
        const int32_t bx = v.XScr2Bmp(X), by = v.YScr2Bmp(Y);
        const double hx = image->Width() / 2.0, hy = image->Height() / 2.0;
        if (const int32_t c = ToolRotateCursor(bx, by, hx, hy))
            SetToolCursor(c);
    }
    if (!Captured || fMouseRotateStep <= 0)
        return false;
    double dx = (X - fMouseDownPos.X) * fMouseSensitivity;
    double dy = (Y - fMouseDownPos.Y) * fMouseSensitivity;
    // The signs depend on the pointer's half of the window, so that moving clockwise lowers the
    // angle everywhere. Right of and below the middle, 3 pixels left and 5 down give -3 - 5 = -8
    // at sensitivity 1.
    if (X > v.ClientWidth() / 2)
        dy = -dy;
    if (Y < v.ClientHeight() / 2)
        dx = -dx;
    // The fraction is kept between moves. At sensitivity 0.3, four one-pixel moves reach 1.2 and
    // turn by one degree; adding to the whole angle would lose each of them.
    fRawRotation += dx + dy;
    int32_t r = static_cast<int32_t>(std::trunc(fRawRotation));
    const bool shift = Shift.Contains(TShiftStateItem::ssShift) ||
                       v.ShiftKeyLock().Contains(TRSShiftLockItem::rsssShift_RotateLock);
    if (shift && fMouseRotateShiftStep > 1)
        r = SnapToGrid(0, 0, fRawRotation, fMouseRotateShiftStep);
    else if (fMouseRotateStep > 1)
        r = SnapToGrid(0, 0, fRawRotation, fMouseRotateStep);
    r = Normalized(r);
    v.SetInteractionHintEx(
        kOpRotate, FormatFloatDecimals(GetGlobalSettings()->MeasureDecimalPlaces(), true, r) + "\xC2\xB0", X,
        Y, "0000\xC2\xB0", false);
    if (r != fRotation) {
        fRotated = true;
        fRotation = r;
        StartPreviewTimer();
        Refresh();
        FireUserInteractionEvent(TRSUserInteractionEvent::rsiRotating, r);
    }
    fMouseDownPos = TPoint{X, Y};
    return true;
}

bool TRSRotateToolInteraction::MouseUpExclusive(TMouseButton, TShiftState, int32_t, int32_t) {
    // A press and release that left the angle alone needs no new image.
    if (!fRotated)
        return false;
    fRotated = false;
    fParent->SetInteractionHintEx(kOpRotate, "", 0, 0, "", false);
    if (fUseAntialiasOnPreview || fAntialiasMode == TRSAntialiasMode::rsrNone) {
        // The preview is already the final image; one still waiting is applied now.
        ApplyPendingPreview();
        Refresh();
    } else {
        Apply(true);
    }
    FireUserInteractionEvent(TRSUserInteractionEvent::rsiRotateEnd, 0);
    return true;
}

void TRSRotateToolInteraction::VirtualKey(uint32_t VKey, uint32_t, bool KeyDown) {
    if (!KeyDown || !fParent->KeyboardShortcuts())
        return;
    if (VKey == vkEscape) {
        Cancel();
        return;
    }
    if (fKeyboardRotateStep <= 0)
        return;
    switch (VKey) {
    case vkLeft:
    case vkRight:
        FireUserInteractionEvent(TRSUserInteractionEvent::rsiRotateStart, 0);
        SetRotation(fRotation + (VKey == vkLeft ? -fKeyboardRotateStep : fKeyboardRotateStep));
        FireUserInteractionEvent(TRSUserInteractionEvent::rsiRotating, fRotation);
        FireUserInteractionEvent(TRSUserInteractionEvent::rsiRotateEnd, 0);
        break;
    case vkUp:
    case vkDown:
        SetFlipped(!fFlipped);
        FireUserInteractionEvent(TRSUserInteractionEvent::rsiFlipped, 0);
        break;
    default:
        break;
    }
}

void TRSRotateToolInteraction::Cancel() {
    if (!fFlipped && fRotation == 0)
        return;
    fFlipped = false;
    fRawRotation = 0;
    fRotation = 0;
    // The saved copy stays, so this puts the original pixels back, and a later change still
    // belongs to the same series and undo entry.
    Apply(true);
    FireUserInteractionEvent(TRSUserInteractionEvent::rsiRotateCanceled, 0);
}

void TRSRotateToolInteraction::Reset() {
    // The image itself is not touched: whatever is applied stays, and a preview still waiting is
    // dropped with its timer.
    fSaved.reset();
    fUpdateTimer.reset();
    fRawRotation = 0;
    fRotation = 0;
    fFlipped = false;
}

void TRSRotateToolInteraction::SetEnabled(bool Value) {
    if (Value == fEnabled)
        return;
    fEnabled = Value;
    Reset();
    if (!Value)
        RestoreToolCursor();
}

void RegisterRotateTool() {
    RegisterUserInteraction(
        rsitRotate, [](TRastrumView* View) { return std::make_unique<TRSRotateToolInteraction>(View); });
}

} // namespace rs
