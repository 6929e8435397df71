/*
 * Turns a mouse drag, or a single press in stamp mode, into a new layer of the view or a temporary
 * measuring label. The press is checked and arms the tool, the first Move inserts the layer, and
 * later Moves place it from two corner points; then Enact keeps it or Cancel removes it. The
 * corners are kept in screen pixels and converted to bitmap pixels when the box is read, while
 * fCreatingLayerIdx ties the steps together. fOwnChanges is raised around the tool's own edits of
 * layers. The image dialog and the text editor are queued, guarded by a weak pointer to fAlive.
 */
#include "rsxlayercreate.h"

#include <algorithm>
#include <cmath>

#include "dialogs.h"
#include "graphics.h"
#include "rastrumio.h"
#include "rastrumview.h"
#include "rsformats.h"
#include "rsmath.h"
#include "rssettings.h"
#include "rsutils_gui.h"
#include "rsviewtools_keys.h"
#include "rsxlayers_layer.h"
#include "rsxlayers_text.h"
#include "rsxtoolproc.h"
#include "threads.h"

namespace rs {

namespace {

// Hint operations: the box's size, a ruler layer's own hint.
constexpr int32_t kHintOpSize = 114;
constexpr int32_t kHintOpRuler = 800;
// The low byte holds red and the high one blue, so 0x0000FF is pure red.
constexpr TColor kRulerRed = ToColor(0x0000FF);

// The kinds placed end by end (a segment, an angle's arms): one side long enough makes them.
bool IsLineLike(TRSLayerKind K) {
    // Kinds placed as a path are not counted here, so Enact measures them like a box.
    const TRSPointPlacing P = LayerKindPointPlacing(K);
    return P == TRSPointPlacing::rsppSegment || P == TRSPointPlacing::rsppArms;
}

} // namespace

TRSLayerCreateInteraction::TRSLayerCreateInteraction(TRastrumView* Parent)
    : TRSUserInteraction(Parent), fAlive(std::make_shared<bool>(true)) {
    fSetup.LayerKind = TRSLayerKind::rslkShape;
}

TRSLayerCreateInteraction::~TRSLayerCreateInteraction() = default;

// Both the installed undo kernel and the view's option must agree; a missing kernel counts as no
// undo.
bool TRSLayerCreateInteraction::AutoUndoByUser() {
    const TRSToolProcKernels& k = ToolProcKernels();
    return k.AutoUndo && k.AutoUndo(*fParent) &&
           fParent->LayerOptions().Contains(TRSLayerOption::loAutoUndoChangesByUser);
}

// ---------------------------------------------------------------------------------------
// The box

int32_t TRSLayerCreateInteraction::SelX() {
    // The smaller X is taken because the drag may run either way, so the pointer can be the left
    // side of the box.
    return fParent->XScr2Bmp(RoundToInt32(std::min(fScreenPt1.X, fScreenPt2.X)));
}

int32_t TRSLayerCreateInteraction::SelY() {
    return fParent->YScr2Bmp(RoundToInt32(std::min(fScreenPt1.Y, fScreenPt2.Y)));
}

// Gives the width to height ratio the box must keep, or 0 for a free box. It needs the inserted
// layer to ask, so the box passed to the insertion itself is still free and the ratio first
// applies when Move reads the box again.
double TRSLayerCreateInteraction::KeptRatio() {
    TRSLayer* l = fCreatingLayerIdx >= 0 ? fParent->GetLayer(fCreatingLayerIdx) : nullptr;
    if (!l || !l->CreatesWithKeptRatio())
        return 0;
    using enum TRSLayersResizeAspectRatio;
    const bool alt = fShift.Contains(TShiftStateItem::ssAlt) ||
                     fParent->ShiftKeyLock().Contains(TRSShiftLockItem::rsssAlt_MaintainAR);
    // A lock on the layer itself wins; the view's setting is looked at only for an unlocked layer.
    bool keep = l->AspectRatioLocked();
    if (!keep)
        switch (fParent->LayersResizeAspectRatio()) {
        case rsarDisabled:
            break;
        case rsarALTKey:
            keep = alt;
            break;
        case rsarAlways:
        case rsarAlwaysOnCornerGrip:
            keep = true;
            break;
        case rsarLayerDefaultOnCornerGrip:
            // A layer with a preferred ratio keeps it without Alt; one without needs Alt held or
            // locked.
            keep = l->PreferredAspectRatio() != 0 || alt;
            break;
        }
    if (!keep)
        return 0;
    const double r = l->PreferredAspectRatio();
    // A layer that must keep a ratio but prefers none is made square.
    return r != 0 ? r : 1;
}

int32_t TRSLayerCreateInteraction::BoxSize(bool Width) {
    TRastrumView& v = *fParent;
    const int32_t w =
        std::abs(v.XScr2Bmp(RoundToInt32(fScreenPt2.X)) - v.XScr2Bmp(RoundToInt32(fScreenPt1.X)));
    const int32_t h =
        std::abs(v.YScr2Bmp(RoundToInt32(fScreenPt2.Y)) - v.YScr2Bmp(RoundToInt32(fScreenPt1.Y)));
    // With a ratio, the side that is too long shrinks and neither grows, so the box stays inside
    // the drag. For example a 200 x 50 drag with ratio 2 gives a width of min(200, 100) = 100 and
    // a height of min(50, 100) = 50.
    const double r = KeptRatio();
    if (r == 0)
        return Width ? w : h;
    return Width ? std::min(w, RoundToInt32(h * r)) : std::min(h, RoundToInt32(w / r));
}

void TRSLayerCreateInteraction::SetSel(int32_t X, int32_t Y, int32_t Width, int32_t Height) {
    TRastrumView& v = *fParent;
    // The direction is read before the points are overwritten and put back by the swaps below.
    // After a drag to the left fScreenPt1 is again the right side, which the bounds check in Move
    // relies on to know which side to cut.
    const bool flipX = fScreenPt2.X < fScreenPt1.X, flipY = fScreenPt2.Y < fScreenPt1.Y;
    fScreenPt1 = {double(v.XBmp2Scr(X)), double(v.YBmp2Scr(Y))};
    fScreenPt2 = {double(v.XBmp2Scr(X + Width)), double(v.YBmp2Scr(Y + Height))};
    if (flipX)
        std::swap(fScreenPt1.X, fScreenPt2.X);
    if (flipY)
        std::swap(fScreenPt1.Y, fScreenPt2.Y);
}

// ---------------------------------------------------------------------------------------
// Mouse

bool TRSLayerCreateInteraction::MouseDownExclusive(TMouseButton Button, TShiftState Shift, int32_t X,
                                                   int32_t Y) {
    TRastrumView& v = *fParent;
    fCreatingLayer = false;
    fCreatingLayerIdx = -1;
    fLastMousePos = {-1, -1};
    fUndoCountBefore = -1;
    if (Button != TMouseButton::mbLeft)
        return false;
    using enum TRSMouseInteractLayerItems;
    const TRSMouseInteractLayers ml = v.MouseInteractLayers();
    // Presses on a layer, or on a grip of a selected one (which may stand just outside it),
    // belong to layer editing.
    if (ml.Contains(mlResizeLayers) || ml.Contains(mlMoveLayers) || ml.Contains(mlEditLayerPoints)) {
        int32_t gripOwner = -1;
        // Index 0 does not count as a hit, so a new layer can be started over layer 0.
        if (v.FindLayerAt(X, Y, true, false) > 0 ||
            v.FindGripOfAnySelLayer(X, Y, gripOwner, true) != TRSGrip::rsNone)
            return false;
    }
    TRSLayer* l0 = v.GetLayer(0);
    const TRSLayerOptions lo = v.LayerOptions();
    // With bounds on, a press outside layer 0 starts nothing. The far edges still count as inside,
    // and a layer 0 of one pixel or less in either direction sets no bounds.
    if (!IsRuler() && lo.Contains(TRSLayerOption::loPreventOutOfBounds) && l0 && l0->Width() > 1 &&
        l0->Height() > 1) {
        const int32_t bx = v.XScr2Bmp(X), by = v.YScr2Bmp(Y);
        if (bx < l0->PosX() || bx > l0->PosX() + l0->Width() || by < l0->PosY() ||
            by > l0->PosY() + l0->Height())
            return false;
    }
    fShift = Shift;
    fCreatingLayer = true;
    // Both corners start at the press, so the box is empty until the pointer moves; a stamp is
    // centred on this point.
    fScreenPt1 = fScreenPt2 = {double(X), double(Y)};
    if (!IsRuler()) {
        v.DoLayerNotify(-1, TRSLayerEvent::rslBeginCreating);
        FireUserInteractionEvent(TRSUserInteractionEvent::rsiLayerCreateStart, 0);
    }
    // A stamp needs no drag: Move inserts the layer and calls Enact before the press returns, so
    // the later release finds fCreatingLayer false and does nothing.
    if (lo.Contains(TRSLayerOption::loStampMode))
        Move(Shift, X, Y, true);
    return true;
}

bool TRSLayerCreateInteraction::MouseMoveExclusive(TShiftState Shift, int32_t X, int32_t Y, bool Captured) {
    if (!fCreatingLayer)
        return false;
    if (!fParent->LayerOptions().Contains(TRSLayerOption::loStampMode)) {
        // Jitter of up to 2 pixels in both directions from the last accepted position is dropped.
        // From (100, 100) a move to (102, 101) is ignored and one to (103, 100) is taken.
        if (std::abs(X - fLastMousePos.X) <= 2 && std::abs(Y - fLastMousePos.Y) <= 2)
            return false;
        fLastMousePos = {X, Y};
    }
    // A move without mouse capture is claimed by the tool but leaves the box as it is.
    if (!Captured)
        return true;
    fShift = Shift;
    Move(Shift, X, Y, false);
    return true;
}

void TRSLayerCreateInteraction::SnapPoint(TDPoint& P) {
    // The view's snapping adjusts whole pixels in place, so the point is rounded first and any
    // fraction is lost.
    int32_t x = RoundToInt32(P.X), y = RoundToInt32(P.Y);
    fParent->LayerSnapPointer(x, y);
    P = {double(x), double(y)};
}

void TRSLayerCreateInteraction::SetupRulerLayer(TRSLayer& L) {
    TRastrumView& v = *fParent;
    const double s = GetDPIScale(&v);
    // Turns sizes meant for the screen into the layer's own units. With a DPI scale of 1 and a
    // zoom of 50%, a scaled layer gets a = 2, so its border becomes 4 and its font height 36,
    // which the zoom halves again on screen.
    const double a = L.Scaled() ? s * 100 / v.ZoomX() : 1 / s;
    L.SetRulerMode(TRSRulerMode::rsrmLabel);
    L.SetRulerUnits(GetGlobalSettings()->DefaultMeasureUnit());
    L.SetTransparency(192);
    L.SetFillColor(clWhite);
    L.SetBorderColor(kRulerRed);
    // The lower limits here and on the font height matter at high zoom: at 400% a is 0.25, and 18
    // * a would leave a height of only 4, which is raised to 5.
    L.SetBorderWidth(std::max(1, RoundToInt32(2 * a)));
    L.StyleAsMeasureLabel(kRulerRed, std::max(5, TruncToInt32(18 * a)),
                          EllipseRuler() ? TRSShape::rssEllipse : TRSShape::rssRectangle);
}

bool TRSLayerCreateInteraction::EllipseRuler() const {
    return fParent->MouseInteractGeneral().Contains(TRSMouseInteractItems::miMeasureEllipse);
}

void TRSLayerCreateInteraction::Move(TShiftState, int32_t X, int32_t Y, bool Stamp) {
    TRastrumView& v = *fParent;
    fOwnChanges = true;
    // Clears the flag on each way out of the method, including the early return when a handler has
    // removed the layer.
    struct TClear {
        bool& F;
        ~TClear() { F = false; }
    } clear{fOwnChanges};
    const TRSLayerOptions lo = v.LayerOptions();
    if (!Stamp)
        fScreenPt2 = {double(X), double(Y)};
    // The locked sizes are in bitmap pixels and the corners in screen pixels, hence the zoom. A
    // lock width of 200 at 50% zoom places the corners 100 pixels apart.
    if (!(fLockAspectRatio > 0)) {
        const double lw = RoundToInt32(fLockWidth * v.ZoomX() / 100),
                     lh = RoundToInt32(fLockHeight * v.ZoomY() / 100);
        if (fLockWidth > 0 && lw != std::abs(fScreenPt2.X - fScreenPt1.X)) {
            if (fScreenPt1.X <= fScreenPt2.X)
                fScreenPt2.X = fScreenPt1.X + lw;
            else
                fScreenPt1.X = fScreenPt2.X - lw;
        }
        if (fLockHeight > 0 && lh != std::abs(fScreenPt2.Y - fScreenPt1.Y)) {
            if (fScreenPt1.Y <= fScreenPt2.Y)
                fScreenPt2.Y = fScreenPt1.Y + lh;
            else
                fScreenPt1.Y = fScreenPt2.Y - lh;
        }
    }
    const bool snap = lo.Contains(TRSLayerOption::loSnapToPos);
    if (snap)
        SnapPoint(fScreenPt2);
    const TRSLayerKind kind = IsRuler() ? TRSLayerKind::rslkText : LayerKind();
    // The first Move of a drag creates the layer. The starting corner is snapped only here, before
    // its first use, while the moving corner is snapped on each Move.
    if (fCreatingLayerIdx < 0) {
        if (snap)
            SnapPoint(fScreenPt1);
        const TRSToolProcKernels& k = ToolProcKernels();
        const bool undo = !IsRuler() && AutoUndoByUser();
        // The count must be read before the insertion, as Cancel compares against it to see
        // whether an entry was added.
        fUndoCountBefore = undo && k.UndoCount ? k.UndoCount(v) : -1;
        const int32_t idx = v.LayersCount();
        // Inserting at the current layer count puts the layer after all the others, so no existing
        // index shifts.
        v.LayersInsertEx(idx, kind, SelX(), SelY(), SelWidth(), SelHeight(), nullptr, true, undo, true, true);
        fCreatingLayerIdx = idx;
        TRSLayer* l = v.GetLayer(idx);
        // The bitmap of a new image layer is emptied, keeping its pixel format, so the layer waits
        // without a picture.
        if (l && l->IsImage())
            if (TRSBitmap* b = l->GetBitmap())
                b->Allocate(0, 0, b->PixelFormat());
        if (l && IsRuler())
            SetupRulerLayer(*l);
        if (!IsRuler()) {
            v.DoNewLayer(idx, kind);
            v.DoLayerNotify(idx, TRSLayerEvent::rslNewLayer);
        }
    }
    if (!IsRuler())
        v.DoLayerNotify(fCreatingLayerIdx, TRSLayerEvent::rslCreating);
    // The layer is looked up again because the handlers told above may have removed it.
    TRSLayer* l = fCreatingLayerIdx < v.LayersCount() ? v.GetLayer(fCreatingLayerIdx) : nullptr;
    if (!l)
        return;
    double rx = SelX(), ry = SelY(), rw = SelWidth(), rh = SelHeight();
    // A stamp has no dragged size, so it takes the size the layer came with and moves half of it
    // up and left, centring the layer on the press.
    if (Stamp) {
        rw = l->Width();
        rh = l->Height();
        rx -= rw / 2;
        ry -= rh / 2;
    }
    TRSLayer* l0 = v.GetLayer(0);
    if (!IsRuler() && lo.Contains(TRSLayerOption::loPreventOutOfBounds) && l0 && l0->Width() > 1 &&
        l0->Height() > 1) {
        // The side that follows the pointer is the one cut. With layer 0 from 0 to 100, a drag to
        // the left reaching -10 with width 60 becomes x 0, width 50; a drag to the right from 80
        // with width 50 becomes width 20.
        if (fScreenPt2.X < fScreenPt1.X) {
            if (rx < l0->PosX()) {
                rw -= l0->PosX() - rx;
                rx = l0->PosX();
            }
        } else if (rx + rw > l0->PosX() + l0->Width()) {
            rw = l0->PosX() + l0->Width() - rx;
        }
        if (fScreenPt2.Y < fScreenPt1.Y) {
            if (ry < l0->PosY()) {
                rh -= l0->PosY() - ry;
                ry = l0->PosY();
            }
        } else if (ry + rh > l0->PosY() + l0->Height()) {
            rh = l0->PosY() + l0->Height() - ry;
        }
    }
    if (!IsRuler() && v.OnLayerMoveSize) {
        // The handler may change the box through these copies. Its answer is used for the layer
        // and also written back into the corners, so Enact judges the size the handler chose.
        int32_t px = RoundToInt32(rx), py = RoundToInt32(ry), pw = RoundToInt32(rw), ph = RoundToInt32(rh);
        v.OnLayerMoveSize(this, fCreatingLayerIdx, TRSLayerEvent::rslCreating, px, py, pw, ph);
        rx = px, ry = py, rw = pw, rh = ph;
        SetSel(px, py, pw, ph);
    }
    if (IsRuler() || l->RulerMode() != TRSRulerMode::rsrmNone) {
        v.SetInteractionHintEx(kHintOpRuler, l->RulerHint(), X, Y, "", false);
    } else if (rw > 0 && rh > 0) {
        v.SetInteractionHintEx(kHintOpSize,
                               std::to_string(RoundToInt32(rw)) + " x " + std::to_string(RoundToInt32(rh)), X,
                               Y, "0000 x 0000", false);
    }
    if (l->CreatesAtPreferredAspect() && l->AspectRatioLocked())
        l->SetOriginalAspectRatio(l->PreferredAspectRatio());
    else
        l->RecordAspectRatio();
    l->SetPosX(RoundToInt32(rx));
    l->SetPosY(RoundToInt32(ry));
    // A box without width or height still gives the layer one pixel, so it is never set to zero or
    // less.
    l->SetWidth(RoundToInt32(std::max(rw, 1.0)));
    l->SetHeight(RoundToInt32(std::max(rh, 1.0)));
    if (IsRuler()) {
        if (OnMeasure) {
            TRSUnits u = l->RulerUnits();
            OnMeasure(&v, EllipseRuler() ? TRSMeasureType::rsmEllipseArea : TRSMeasureType::rsmRectArea, l,
                      l->RulerValue(TRSRulerAspect::rsrDefault), u);
            l->SetRulerUnits(u);
        }
        FireUserInteractionEvent(TRSUserInteractionEvent::rsiMeasuringArea, 0);
    } else {
        FireUserInteractionEvent(TRSUserInteractionEvent::rsiLayerCreating, fCreatingLayerIdx);
    }
    // Enact comes last because it clears the creation state that the steps above read.
    if (Stamp)
        Enact();
    else
        Refresh();
}

// A measuring label ends with the release, so it is cancelled rather than enacted, which also
// removes its layer.
void TRSLayerCreateInteraction::MouseUp(TMouseButton, TShiftState, int32_t, int32_t) {
    if (!fCreatingLayer)
        return;
    if (IsRuler())
        Cancel();
    else
        Enact();
}

void TRSLayerCreateInteraction::VirtualKey(uint32_t VKey, uint32_t, bool KeyDown) {
    if (KeyDown && fParent->LayerOptions().Contains(TRSLayerOption::loKeyboardShortcuts) &&
        (VKey == vkEscape || VKey == vkDelete))
        Cancel();
}

bool TRSLayerCreateInteraction::NeedLayerBox(int32_t idx) {
    return !IsRuler() && fCreatingLayer && idx == fCreatingLayerIdx;
}

// ---------------------------------------------------------------------------------------
// Keeping and dropping

bool TRSLayerCreateInteraction::Enact() {
    TRastrumView& v = *fParent;
    const TRSLayerOptions lo = v.LayerOptions();
    // The least size that counts as a drag. A 40 x 3 box is enough for a line, which needs one
    // side above 4, but not for a shape, which needs both sides at 5 or more; a stamp passes at
    // any size.
    bool big;
    if (lo.Contains(TRSLayerOption::loStampMode))
        big = true;
    else if (IsLineLike(LayerKind()))
        big = SelWidth() > 4 || SelHeight() > 4;
    else
        big = SelWidth() >= 5 && SelHeight() >= 5;
    // The layer being created (nullptr once a handler took it away).
    TRSLayer* made = fCreatingLayerIdx >= 0 && fCreatingLayerIdx < v.LayersCount()
                         ? v.GetLayer(fCreatingLayerIdx)
                         : nullptr;
    if (!IsRuler() && fCreatingLayer && made && big && made->IsImage() &&
        lo.Contains(TRSLayerOption::loAutoPromptForImage)) {
        // The picture is asked for after the input that made the layer is done with: the
        // drag ends here and the layer waits, empty, for the file (or goes on a cancel).
        const TPendingImage pending{fCreatingLayerIdx, fUndoCountBefore, SelX(), SelY()};
        // With these cleared the waiting layer no longer belongs to the tool, so a later press or
        // Cancel cannot remove it; PromptForImage settles its fate from its own copy.
        fCreatingLayer = false;
        fCreatingLayerIdx = -1;
        fUndoCountBefore = -1;
        v.SetInteractionHintEx(0, "", 0, 0, "", false);
        RestoreToolCursor();
        // The queued call may run after the tool is destroyed, so it tests this weak pointer
        // before touching any member.
        std::weak_ptr<bool> alive = fAlive;
        TThread::Queue([this, alive, pending] {
            if (!alive.expired())
                PromptForImage(pending);
        });
        return true;
    }
    if (!IsRuler() && fCreatingLayer && fCreatingLayerIdx >= 0 && big) {
        fOwnChanges = true;
        const int32_t idx = fCreatingLayerIdx;
        // The view is updated while the drag still counts as under way; the state is cleared
        // before the handlers are told, so they find the tool idle.
        v.Update();
        fCreatingLayerIdx = -1;
        fCreatingLayer = false;
        fUndoCountBefore = -1;
        v.SetInteractionHintEx(0, "", 0, 0, "", false);
        RestoreToolCursor();
        fOwnChanges = false;
        v.DoLayerNotify(v.LayersCurrent(), TRSLayerEvent::rslCreated);
        FireUserInteractionEvent(TRSUserInteractionEvent::rsiLayerCreateEnacted, v.LayersCurrent());
        // The text editor opens after the input that made the layer is done with.
        if (made && made->EditsTextInPlace() && lo.Contains(TRSLayerOption::loAutoTextEditing)) {
            std::weak_ptr<bool> alive = fAlive;
            TRastrumView* view = fParent;
            TThread::Queue([alive, view, idx] {
                // Layers may have been removed before the queued call runs, so the index is
                // checked again.
                if (!alive.expired() && idx < view->LayersCount())
                    view->LayersActivateTextEditor(idx);
            });
        }
        return true;
    }
    // A box that is too small is treated as a click: the layer goes, if one was inserted, and
    // layer 0 becomes current.
    Cancel();
    if (lo.Contains(TRSLayerOption::loAllowMultiSelect)) {
        v.LayersDeselectAll();
        v.DoLayerNotify(-1, TRSLayerEvent::rslDeselected);
    }
    if (v.SetLayersCurrentEx(0, true, false, true))
        v.DoLayerNotify(0, TRSLayerEvent::rslSelected);
    return false;
}

void TRSLayerCreateInteraction::PromptForImage(const TPendingImage& P) {
    TRastrumView& v = *fParent;
    // The index comes from before the queueing, so the layer may be gone or be of another kind by
    // now; then nothing is asked.
    TRSLayer* l = P.Index < v.LayersCount() ? v.GetLayer(P.Index) : nullptr;
    if (!l || !l->IsImage())
        return;
    TOpenDialog dlg;
    dlg.SetFilter(BuildFileDialogFilter(false, TRSShowFormats::rssfImagesOnly, 0, 0, ""));
    dlg.SetOptions(TOpenOptions{TOpenOption::ofFileMustExist, TOpenOption::ofHideReadOnly});
    bool loaded = false;
    if (dlg.Execute()) {
        fOwnChanges = true;
        int32_t idx = P.Index;
        v.SetLayersCurrentEx(idx, true, false, false);
        TRSBitmap* b = l->GetBitmap();
        loaded = b && TRastrumIO::CreateFromBitmap(b)->LoadFromFile(dlg.FileName(), 0);
        if (loaded) {
            // A layer without a usable size, such as a stamp, takes the picture's size, limited to
            // half the client area. A 3000 pixel wide picture in a 1000 pixel wide view gets a
            // width of 500.
            if (l->Width() < 2 || l->Height() < 2) {
                l->SetWidth(std::min(b->Width(), v.ClientWidth() / 2));
                l->SetHeight(std::min(b->Height(), v.ClientHeight() / 2));
            }
            l->RestoreAspectRatio(false);
            // The size may have changed with the picture, so a stamp is centred again on the
            // recorded point.
            if (v.LayerOptions().Contains(TRSLayerOption::loStampMode)) {
                l->SetPosX(P.X - l->Width() / 2);
                l->SetPosY(P.Y - l->Height() / 2);
            }
        }
        fOwnChanges = false;
    }
    if (!loaded) {
        // Cancelled, or a file that would not load: the empty layer goes, with the entry
        // its insertion saved and nothing else.
        fOwnChanges = true;
        const TRSToolProcKernels& k = ToolProcKernels();
        // Follows the rule of Cancel, using the count carried in the record since the member was
        // reset when the drag ended.
        if (P.UndoCountBefore >= 0 && k.UndoCount && k.ClearUndo && k.UndoCount(v) > P.UndoCountBefore)
            k.ClearUndo(v);
        v.LayersRemoveEx(P.Index, false, true, false, true);
        fOwnChanges = false;
        Refresh();
        FireUserInteractionEvent(TRSUserInteractionEvent::rsiLayerCreateCanceled, 0);
        return;
    }
    v.Update();
    v.DoLayerNotify(v.LayersCurrent(), TRSLayerEvent::rslCreated);
    FireUserInteractionEvent(TRSUserInteractionEvent::rsiLayerCreateEnacted, v.LayersCurrent());
}

void TRSLayerCreateInteraction::Cancel() {
    TRastrumView& v = *fParent;
    // Worked out first because the index is reset below; a press that never inserted a layer, or a
    // measure, reports no cancel.
    const bool tell = fCreatingLayerIdx >= 0 && !IsRuler();
    // The layer's removal is still held back (HoldsLayerChanges): a cancelled drag tells of
    // nothing, as its insertion told nothing.
    if (fCreatingLayerIdx >= 0) {
        fOwnChanges = true;
        const TRSToolProcKernels& k = ToolProcKernels();
        // Only the entry the insertion saved is taken back.
        if (fUndoCountBefore >= 0 && k.UndoCount && k.ClearUndo && k.UndoCount(v) > fUndoCountBefore)
            k.ClearUndo(v);
        if (fCreatingLayerIdx < v.LayersCount())
            v.LayersRemoveEx(fCreatingLayerIdx, false, true, false, true);
        fOwnChanges = false;
    }
    fCreatingLayer = false;
    fCreatingLayerIdx = -1;
    fUndoCountBefore = -1;
    v.SetInteractionHintEx(0, "", 0, 0, "", false);
    Refresh();
    RestoreToolCursor();
    if (tell)
        FireUserInteractionEvent(TRSUserInteractionEvent::rsiLayerCreateCanceled, 0);
}

void TRSLayerCreateInteraction::Reset() {
    if (fCreatingLayer)
        Cancel();
}

// Registers a factory, so a view asking for this kind of tool gets an instance of its own.
void RegisterLayerCreateTool() {
    RegisterUserInteraction(rsitLayerCreate, [](TRastrumView* View) {
        return std::unique_ptr<TRSUserInteraction>(new TRSLayerCreateInteraction(View));
    });
}

} // namespace rs
