// Mouse editing of layers in the image view: moving, resizing and rotating layers and
// moving a rotation centre by dragging (the press starts a drag, captured moves step it, the
// release ends it), and the programmatic moves, rotations and sizes of many layers.
//
// A drag records its one undo entry at the first step that changes a layer, so a click, or
// a drag that never changed anything, leaves the undo list alone.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "rastrumview.h"
#include "rastrumview_p.h"
#include "rsgeometry.h"
#include "rsmath.h"
#include "rsmsgwords.h"
#include "rssettings.h"
#include "rsutils_sys.h"
#include "rsutils_text.h"
#include "rsxlayers.h"

namespace rs {

namespace {

constexpr int32_t kMoveLayersOp = 119;
constexpr int32_t kResizeLayersOp = 120;
constexpr int32_t kRotateLayersOp = 121;
constexpr int32_t kRulerHintOp = 800;
constexpr int32_t kMovingCursor = 1790;
// The special positions of LayersRepositionAll: align left/top, centre, right/bottom.
constexpr int32_t kAlignFirst = 0x7FFFFFF4;
constexpr int32_t kAlignCentre = 0x7FFFFFF5;
constexpr int32_t kAlignLast = 0x7FFFFFF6;

bool LayerDragShift(const TShiftState& S) {
    return S.Contains(TShiftStateItem::ssShift);
}

bool LayerDragCorner(TRSGrip G) {
    return G == TRSGrip::rsTopLeft || G == TRSGrip::rsTopRight || G == TRSGrip::rsBottomRight ||
           G == TRSGrip::rsBottomLeft;
}

bool LayerDragSizeGrip(TRSGrip G) {
    return G >= TRSGrip::rsTopLeft && G <= TRSGrip::rsBottomSide;
}

// Which edges a grip moves on a layer turned by Angle degrees (0 <= Angle < 360): the left
// edge (else the right one) and the top edge (else the bottom one). Turned layers swap the
// roles by quadrant so that the edge under the pointer follows it.
void LayerDragMovingEdges(TRSGrip G, double Angle, bool& Left, bool& Top) {
    using enum TRSGrip;
    auto in = [G](std::initializer_list<TRSGrip> L) { return std::find(L.begin(), L.end(), G) != L.end(); };
    if (Angle > 45 && Angle <= 135) {
        Left = in({rsTopLeft, rsTopRight, rsTopSide});
        Top = in({rsTopRight, rsBottomRight, rsRightSide});
    } else if (Angle > 135 && Angle <= 225) {
        Left = in({rsTopRight, rsBottomRight, rsRightSide});
        Top = in({rsBottomRight, rsBottomLeft, rsBottomSide});
    } else if (Angle > 225 && Angle <= 315) {
        Left = in({rsBottomRight, rsBottomLeft, rsBottomSide});
        Top = in({rsTopLeft, rsBottomLeft, rsLeftSide});
    } else {
        Left = in({rsTopLeft, rsBottomLeft, rsLeftSide});
        Top = in({rsTopLeft, rsTopRight, rsTopSide});
    }
}

// One axis of a layer resized to Size (layer units; F bitmap pixels per unit): with
// MoveStart the far edge stays and the near one moves, else the near one stays. Inside keeps
// the layer within Lo .. Hi (layer 0's edges) by shrinking it. An axis that is not Dragged
// keeps Old.
void LayerDragResizeAxis(bool Dragged, bool MoveStart, bool Inside, double F, double Old, double Lo,
                         double Hi, double& Pos, double& Size) {
    if (!Dragged) {
        Size = Old;
        return;
    }
    if (MoveStart) {
        Pos += (Old - Size) * F;
        if (Inside && Pos < Lo) {
            Size = std::max(Size - (Lo - Pos) / F, 1.0);
            Pos = Lo;
        }
    } else if (Inside && Pos + Size * F > Hi) {
        Size = std::max((Hi - Pos) / F, 1.0);
    }
}

// A value of LayersRepositionAll that aligns rather than moves.
bool LayerDragSpecialPos(int32_t V) {
    return V >= kAlignFirst;
}

// The offset that aligns the span [Start, Start + Size) to layer 0's span by a special value.
int64_t LayerDragAlignOffset(int32_t Special, int64_t Start, int64_t Size, int64_t L0Start, int64_t L0Size) {
    switch (Special) {
    case kAlignFirst:
        return L0Start - Start;
    case kAlignCentre:
        return L0Start + L0Size / 2 - Size / 2 - Start;
    case kAlignLast:
        return L0Start + L0Size - (Start + Size);
    default:
        return 0;
    }
}

} // namespace

bool TRastrumView::LayerDragActive() const {
    return fMovingLayer >= 0 || fRotatingLayer >= 0 || fMovingRotationCenter >= 0 ||
           fLayerResizing != TRSGrip::rsNone;
}

void TRastrumView::SetAutoFixRotationBorders(bool Value) {
    TRSLayerOptions o = fLayerOptions;
    if (Value)
        o.Include(TRSLayerOption::loAutoFixBorders);
    else
        o.Exclude(TRSLayerOption::loAutoFixBorders);
    SetLayerOptions(o);
}

void TRastrumView::SetLayerEditHint(int32_t Op, const std::string& Text, const std::string& MinText) {
    fLayerEditHintOp = Op;
    fLayerEditHintText = Text;
    fLayerEditHintMinText = MinText;
    // Shown beside the pointer until the release.
    if (fEnableInteractionHints) {
        SetInteractionHintEx(Op, Text, fLastMouseMoveX, fLastMouseMoveY, MinText, false);
        InvalidateClient();
    }
}

bool TRastrumView::InRotationZone(int32_t X, int32_t Y) {
    TRSLayer* cur = CurrentLayerOrNull();
    if (!cur || cur->Locked() || !cur->SupportsFeature(TRSLayerFeatures::rslfRotation))
        return false;
    TRSGrip nearest;
    return NearestLayerGrip(fLayers.CurrentIndex(), X, Y, nearest) <
               GetGlobalSettings()->LayerRotationGripMaxDist() &&
           !IsPointOverLayer(X, Y, 10, fLayers.CurrentIndex());
}

TPoint TRastrumView::LayerRotationCentreScr(TRSLayer& Layer) {
    return TPoint{Layer.ConvXBmp2Scr(Trunc(Layer.OriginalWidth() * Layer.RotateCenterX())),
                  Layer.ConvYBmp2Scr(Trunc(Layer.OriginalHeight() * Layer.RotateCenterY()))};
}

void TRastrumView::LayerDragSettle() {
    if (fLayersFastDrawing == TRSFastDrawing::rsfDelayed)
        fViewStable = fDelayZoomTicks;
}

void TRastrumView::LayerDragUndo(TMsgLanguageWords Word, TRSUndoSource Source, int32_t Op) {
    if (fMovResRotLayerStarted)
        return;
    fMovResRotLayerStarted = true;
    LayersSaveUndo(UndoByUser(), GetMsgWord(Word), Source, Op);
}

void TRastrumView::SnapLayerPointer(int32_t& X, int32_t& Y) {
    if (!fLayerOptions.Contains(TRSLayerOption::loSnapToPos))
        return;
    X = XBmp2Scr(LayerSnapPos(XScr2Bmp(X)));
    Y = YBmp2Scr(LayerSnapPos(YScr2Bmp(Y)));
}

// ---------------------------------------------------------------------------------------
// The press

void TRastrumView::LayerMouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    LayerDragPress(Button, Shift, X, Y);
}

bool TRastrumView::LayerDragPress(TMouseButton Button, const TShiftState& Shift, int32_t X, int32_t Y) {
    using enum TRSMouseInteractLayerItems;
    const bool left = Button == TMouseButton::mbLeft;
    const bool right = Button == TMouseButton::mbRight &&
                       fSelectionOptions.Contains(TRSSelectionOption::rssoRightButtonSelectLayers);
    const bool moveMode = fMsInteractLayers.Contains(mlMoveLayers);
    const bool resizeMode = fMsInteractLayers.Contains(mlResizeLayers);
    const bool rotateMode = fMsInteractLayers.Contains(mlRotateLayers);
    if ((!left && !right) || (!moveMode && !resizeMode && !rotateMode) || LayerDragActive())
        return false;
    const bool shift = LayerDragShift(Shift);
    if (right) {
        // The right button selects the layer under it but starts no drag: only a left
        // release ends a drag, so a right-button drag would never end.
        int32_t hit =
            FindLayerAt(X, Y, true, fSelectionOptions.Contains(TRSSelectionOption::rssoSelectTranspLayers));
        if (hit >= 0)
            LayersSelectEx(hit, shift);
        return false;
    }
    fMovResRotLayerStarted = false;
    fLayerDragCopied = false;
    fLayerMoved = false;
    fLayerDragPointerMoved = false;
    fLayerDragPress = fLayerDragPrev = TPoint{X, Y};

    TRSGrip grip = TRSGrip::rsNone;
    int32_t gripLayer = -1;
    if (resizeMode)
        grip = FindGripOfAnySelLayer(X, Y, gripLayer, !fMsInteractLayers.Contains(mlEditLayerPoints));

    if (LayerDragSizeGrip(grip) && gripLayer >= 0) {
        int32_t idx = gripLayer;
        LayersSelectEx(idx, shift);
        if (fLayerOptions.Contains(TRSLayerOption::loAutoFixRotation))
            LayersFixRotations(-3);
        if (TRSLayer* cur = CurrentLayerOrNull()) {
            fLyrResizingClientAreaBox = cur->ClientAreaBox();
            fLayerResizing = grip;
            DoLayerNotify(fLayers.CurrentIndex(), TRSLayerEvent::rslBeginResizing);
            return true;
        }
        return false;
    }

    bool rotationStarted = false;
    if (rotateMode) {
        TRSLayer* cur = CurrentLayerOrNull();
        bool centreHit = false;
        if (cur && cur->SupportsFeature(TRSLayerFeatures::rslfMoveRotationCenter)) {
            std::array<TRect, 10> r;
            GetLayerGripRects(fLayers.CurrentIndex(), r);
            centreHit = PointInRect(X, Y, r[static_cast<size_t>(TRSGrip::rsRotationCenter) - 1]);
        }
        if (cur && centreHit) {
            fMovingRotationCenter = fLayers.CurrentIndex();
            return true;
        }
        if (cur && cur->SupportsFeature(TRSLayerFeatures::rslfRotation)) {
            const bool byGrip = fLayerOptions.Contains(TRSLayerOption::loShowRotationGrip);
            bool start = false;
            int32_t rotLayer = fLayers.CurrentIndex();
            if (byGrip) {
                start = grip == TRSGrip::rsRotate && gripLayer >= 0;
                if (!resizeMode) {
                    // Without resizing no grip was looked for: the rotation grip of a
                    // selected layer is looked for here.
                    for (int32_t i = LayersCount() - 1; i >= 0 && !start; --i) {
                        if (!fLayers[static_cast<size_t>(i)]->Selected())
                            continue;
                        bool hit;
                        if (LayerGripAt(i, X, Y, hit) == TRSGrip::rsRotate) {
                            start = true;
                            gripLayer = i;
                        }
                    }
                }
                rotLayer = gripLayer;
            } else {
                start = InRotationZone(X, Y);
            }
            if (start && rotLayer >= 0) {
                if (byGrip) {
                    int32_t idx = rotLayer;
                    LayersSelectEx(idx, false);
                    cur = CurrentLayerOrNull();
                }
                if (cur) {
                    fRotatingLayerCenter = LayerRotationCentreScr(*cur);
                    if (byGrip) {
                        fRotatingLayerOffset = -90;
                    } else {
                        const double a =
                            RadToDeg(LineAngle(fRotatingLayerCenter.X, fRotatingLayerCenter.Y, X, Y));
                        fRotatingLayerOffset = a - cur->GetUIRotateValue(fRotatingLayerAlternate);
                    }
                    fRotatingLayer = fLayers.CurrentIndex();
                    for (auto& l : fLayers)
                        if (l->Selected() || l.get() == cur)
                            l->RS_SaveUnrotatedSize();
                    LayerDragSettle();
                    DoLayerNotify(fRotatingLayer, TRSLayerEvent::rslBeginRotating);
                    rotationStarted = true;
                }
            }
        }
        if (rotationStarted)
            return true;
    }

    // A grip under the point that started nothing (a rotation grip included) ends the press.
    if (grip != TRSGrip::rsNone)
        return false;
    if (moveMode) {
        int32_t hit =
            FindLayerAt(X, Y, true, fSelectionOptions.Contains(TRSSelectionOption::rssoSelectTranspLayers));
        if (hit >= 0 && fLayerOptions.Contains(TRSLayerOption::loCtrlClickToCopy) &&
            Shift.Contains(TShiftStateItem::ssCtrl) && !fLayers[static_cast<size_t>(hit)]->Locked()) {
            // A copy of the layer above it becomes the moving layer; its insertion's undo
            // entry (the whole stack) also covers the move.
            TRSLayer* src = fLayers[static_cast<size_t>(hit)].get();
            TRSBitmap* bmp = src->ImageBitmap();
            const int32_t idx =
                LayersInsertEx(hit + 1, src->Kind(), -1, -1, 0, 0, bmp, true, UndoByUser(), true, true);
            fLayers[static_cast<size_t>(idx)]->Assign(src);
            FinishInsert(idx);
            hit = idx;
            fLayerDragCopied = true;
            fMovResRotLayerStarted = true;
        }
        if (hit < 0 && !shift && !fShiftKeyLock.Contains(TRSShiftLockItem::rsssShift_AddLyrSel)) {
            if (fLayerOptions.Contains(TRSLayerOption::loAllowMultiSelect)) {
                LayersDeselectAll();
            } else if (fLayers.CurrentIndex() != 0) {
                SetLayersCurrentEx(0, true, false, true);
                DoLayerNotify(0, TRSLayerEvent::rslSelected);
            }
        }
        if (fLayerDragCopied)
            SetLayersCurrentEx(hit, true, true, true); // the copy alone moves
        else if (hit >= 0)
            LayersSelectEx(hit, shift);
        if (hit >= 0) {
            {
                fMovingLayer = hit;
                DoLayerNotify(hit, TRSLayerEvent::rslBeginMoving);
                LayerDragSettle();
                if (TRSLayer* cur = CurrentLayerOrNull(); cur && !cur->Locked())
                    SetTempCursor(kMovingCursor, true);
                return true;
            }
        }
        // Nothing under the point: with multi-selection a rubber band of layers begins.
        if (hit < 0 && fLayerOptions.Contains(TRSLayerOption::loAllowMultiSelect) &&
            fLayerOptions.Contains(TRSLayerOption::loDragSelection))
            fDragSelectingLayers = true;
        return false;
    }
    if (resizeMode && (fLayerOptions.Contains(TRSLayerOption::loShowRotationGrip) || !rotateMode)) {
        int32_t hit =
            FindLayerAt(X, Y, true, fSelectionOptions.Contains(TRSSelectionOption::rssoSelectTranspLayers));
        if (hit >= 0)
            LayersSelectEx(hit, shift);
    }
    return false;
}

// ---------------------------------------------------------------------------------------
// The steps

bool TRastrumView::LayerMouseMove(TShiftState Shift, int32_t X, int32_t Y) {
    if (!LayerDragActive())
        return false;
    if (X != fLayerDragPress.X || Y != fLayerDragPress.Y)
        fLayerDragPointerMoved = true;
    int32_t maskCache = -1;
    if (fMovingLayer >= 0) {
        if (fMovingLayer >= LayersCount() || fLayers[static_cast<size_t>(fMovingLayer)]->Locked())
            return true;
        if (fSelectionOptions.Contains(TRSSelectionOption::rssoCanScroll))
            MouseAutoScroll();
        SnapLayerPointer(X, Y);
        const int32_t dx = XScr2Bmp(X) - XScr2Bmp(fLayerDragPrev.X);
        const int32_t dy = YScr2Bmp(Y) - YScr2Bmp(fLayerDragPrev.Y);
        fLayerDragPrev = TPoint{X, Y};
        if (dx != 0 || dy != 0) {
            LayerDragUndo(TMsgLanguageWords::RSMsg_MoveLayers, TRSUndoSource::rsuLayer, kMoveLayersOp);
            fLayerMoved = true;
            MoveSelectedLayers(dx, dy);
        }
        TRSLayer* l = fLayers[static_cast<size_t>(fMovingLayer)].get();
        if (l->IsRuler())
            SetLayerEditHint(kRulerHintOp, l->RulerHint(), "");
        else
            SetLayerEditHint(kMoveLayersOp,
                             "X:" + std::to_string(l->PosX()) + "  Y:" + std::to_string(l->PosY()),
                             "X:000  Y:000");
        if (fLayerMoved)
            DoLayerNotify(fMovingLayer, TRSLayerEvent::rslMoving);
        maskCache = fMovingLayer;
    } else if (fMovingRotationCenter >= 0) {
        if (fMovingRotationCenter >= LayersCount())
            return true;
        TRSLayer* l = fLayers[static_cast<size_t>(fMovingRotationCenter)].get();
        const int32_t w = l->OriginalWidth(), h = l->OriginalHeight();
        if (w > 0 && h > 0) {
            l->SetRotateCenterX(static_cast<double>(l->ConvXScr2Bmp(X)) / w);
            l->SetRotateCenterY(static_cast<double>(l->ConvYScr2Bmp(Y)) / h);
        }
        SetLayerEditHint(kMoveLayersOp,
                         "X:" + std::to_string(Trunc(l->Width() * l->RotateCenterX())) +
                             "  Y:" + std::to_string(Trunc(l->Height() * l->RotateCenterY())),
                         "X:000  Y:000");
        maskCache = fMovingRotationCenter;
    } else if (fRotatingLayer >= 0) {
        if (fRotatingLayer >= LayersCount() || fLayers[static_cast<size_t>(fRotatingLayer)]->Locked())
            return true;
        const double a = RadToDeg(LineAngle(fRotatingLayerCenter.X, fRotatingLayerCenter.Y, X, Y));
        RotateLayersTo(a - fRotatingLayerOffset,
                       LayerDragShift(Shift) ||
                           fShiftKeyLock.Contains(TRSShiftLockItem::rsssShift_RotateLock));
        DoLayerNotify(fRotatingLayer, TRSLayerEvent::rslRotating);
        maskCache = fRotatingLayer;
    } else {
        TRSLayer* cur = CurrentLayerOrNull();
        if (!cur || cur->Locked())
            return true;
        if (!fMovResRotLayerStarted) {
            // Nothing changes until the pointer leaves the press point.
            if (!fLayerDragPointerMoved)
                return true;
            LayerDragUndo(TMsgLanguageWords::RSMsg_ResizeLayers, TRSUndoSource::rsuLayer, kResizeLayersOp);
            fLayersResizingAR = cur->WidthD() > 0 ? cur->HeightD() / cur->WidthD() : 1;
        }
        SnapLayerPointer(X, Y);
        ResizeLayersByGrip(fLayerResizing, X, Y,
                           Shift.Contains(TShiftStateItem::ssAlt) ||
                               fShiftKeyLock.Contains(TRSShiftLockItem::rsssAlt_MaintainAR));
        fLayerDragPrev = TPoint{X, Y};
        if (cur->IsRuler())
            SetLayerEditHint(kRulerHintOp, cur->RulerHint(), "");
        else
            SetLayerEditHint(kResizeLayersOp,
                             std::to_string(cur->Width()) + " x " + std::to_string(cur->Height()),
                             "0000 x 0000");
        maskCache = fLayers.CurrentIndex();
        if (fLayers.CurrentIndex() >= 2 && cur->IsMask() &&
            !fLayers[static_cast<size_t>(fLayers.CurrentIndex()) - 1]->IsImage())
            maskCache = -1;
        if (SelectionModeSet() && fSelected)
            Deselect();
        DoLayerNotify(fLayers.CurrentIndex(), TRSLayerEvent::rslResizing);
    }
    SetUpdate_MaskCache(maskCache);
    LayerDragSettle();
    Update();
    return true;
}

void TRastrumView::MoveSelectedLayers(double dx, double dy) {
    if (dx == 0 && dy == 0)
        return;
    TRSLayer* l0 = fLayers[0].get();
    const bool keepInside =
        fLayerOptions.Contains(TRSLayerOption::loPreventOutOfBounds) && (l0->Width() > 1 || l0->Height() > 1);
    for (int32_t i = 0; i < LayersCount(); ++i) {
        TRSLayer* l = fLayers[static_cast<size_t>(i)].get();
        if (!l->Selected() || l->Locked())
            continue;
        int32_t x = LayerSnapPos(l->PosXD() + dx);
        int32_t y = LayerSnapPos(l->PosYD() + dy);
        int32_t w = l->Width(), h = l->Height();
        if (keepInside && l != l0) {
            // Only the side the layer moves towards stops it: a layer already partly
            // outside is not pulled in by moving away from that side.
            if (dx < 0 && x < l0->PosX())
                x = l0->PosX();
            else if (dx > 0 && int64_t{x} + w > int64_t{l0->PosX()} + l0->Width())
                x = l0->PosX() + l0->Width() - w;
            if (dy < 0 && y < l0->PosY())
                y = l0->PosY();
            else if (dy > 0 && int64_t{y} + h > int64_t{l0->PosY()} + l0->Height())
                y = l0->PosY() + l0->Height() - h;
        }
        if (OnLayerMoveSize)
            OnLayerMoveSize(this, i, TRSLayerEvent::rslMoving, x, y, w, h);
        l->SetBounds(x, y, w, h);
    }
}

void TRastrumView::RotateLayersTo(double v, bool Snap) {
    TRSLayer* cur = CurrentLayerOrNull();
    if (!cur)
        return;
    const double c = cur->GetUIRotateValue(fRotatingLayerAlternate);
    if (Snap) {
        if (std::abs(v - c) < 2)
            v = SnapToGrid(0, 0, v, fLayersRotateStep);
        else
            v = SnapToGrid(static_cast<int32_t>(Round(v - c)), 0, v, fLayersRotateStep);
    }
    v = std::fmod(v, 360.0);
    const auto& s = *GetGlobalSettings();
    SetLayerEditHint(kRotateLayersOp, FormatFloatDecimals(s.MeasureDecimalPlaces(), true, v) + "\u00B0",
                     "0000\u00B0");
    if (v == c)
        return;
    LayerDragUndo(TMsgLanguageWords::RSMsg_RotateLayers, TRSUndoSource::rsuFullLayer, kRotateLayersOp);
    for (int32_t i = 0; i < LayersCount(); ++i) {
        TRSLayer* l = fLayers[static_cast<size_t>(i)].get();
        if ((l->Selected() || i == fRotatingLayer) && !l->Locked())
            l->SetUIRotateChange(v - c, fRotatingLayerAlternate);
    }
}

void TRastrumView::ResizeLayersByGrip(TRSGrip G, int32_t X, int32_t Y, bool Constrain) {
    using enum TRSGrip;
    TRSLayer* cur = CurrentLayerOrNull();
    if (!cur || !LayerDragSizeGrip(G))
        return;
    const double angle = cur->Rotate();
    const bool turned = cur->ImageDrawingIsRotated();
    const bool corner = LayerDragCorner(G);
    const bool line = cur->ResizesAsSegment();
    bool keep = false;
    if (corner && cur->AspectRatioLocked()) {
        keep = true;
    } else {
        switch (fLayersResizeAspectRatio) {
        case TRSLayersResizeAspectRatio::rsarDisabled:
            break;
        case TRSLayersResizeAspectRatio::rsarALTKey:
            keep = Constrain;
            break;
        case TRSLayersResizeAspectRatio::rsarAlways:
            keep = true;
            break;
        case TRSLayersResizeAspectRatio::rsarAlwaysOnCornerGrip:
            keep = Constrain || corner;
            break;
        case TRSLayersResizeAspectRatio::rsarLayerDefaultOnCornerGrip:
            keep = Constrain || (corner && cur->PreferredAspectRatio() != 0);
            break;
        }
    }
    if (line)
        keep = false;

    const TRect& B = fLyrResizingClientAreaBox;
    const double ratio = fLayersResizingAR;
    if (keep && !turned && ratio > 0) {
        // The pointer moved onto the kept ratio relative to the press box.
        switch (G) {
        case rsTopLeft:
        case rsBottomRight:
        case rsRightSide:
            Y = B.Top + Trunc((X - B.Left) * ratio);
            break;
        case rsTopRight:
            Y = B.Top + Trunc((B.Right - X) * ratio);
            break;
        case rsBottomLeft:
        case rsLeftSide:
            Y = B.Bottom + Trunc((B.Left - X) * ratio);
            break;
        case rsTopSide:
        case rsBottomSide:
            X = B.Left + Trunc((Y - B.Top) / ratio);
            break;
        default:
            break;
        }
    }
    double bx = XScr2Bmp(X), by = YScr2Bmp(Y);
    double pbx = XScr2Bmp(fLayerDragPrev.X), pby = YScr2Bmp(fLayerDragPrev.Y);
    const double zoomFactor = cur->Scaled() ? 1.0 : 100.0 / fZoomX;
    const double W = cur->WidthD() * zoomFactor, H = cur->HeightD() * zoomFactor;
    const double minW = cur->MinWidth(), minH = cur->MinHeight();
    const bool incremental = line || turned;
    if (turned) {
        // Both points turned back about the box centre by the layer's rotation.
        const double cx = cur->PosXD() + W / 2, cy = cur->PosYD() + H / 2;
        const double r = DegToRad(angle);
        auto back = [&](double& px, double& py) {
            const double ox = px - cx, oy = py - cy;
            px = cx + ox * std::cos(r) - oy * std::sin(r);
            py = cy + ox * std::sin(r) + oy * std::cos(r);
        };
        back(bx, by);
        back(pbx, pby);
    }
    auto factor = [](double Size, double NewSize, double Min) {
        const double n = std::max(NewSize, Min);
        return Size > 0 && n > 0 && std::isfinite(n) ? Size / n : 1.0;
    };
    const bool leftGrip = G == rsTopLeft || G == rsBottomLeft || G == rsLeftSide;
    const bool rightGrip = G == rsTopRight || G == rsBottomRight || G == rsRightSide;
    const bool topGrip = G == rsTopLeft || G == rsTopRight || G == rsTopSide;
    const bool bottomGrip = G == rsBottomLeft || G == rsBottomRight || G == rsBottomSide;
    double sx = 1, sy = 1;
    if (leftGrip)
        sx =
            corner && !incremental ? factor(W, W + cur->PosXD() - bx, minW) : factor(W, W - (bx - pbx), minW);
    else if (rightGrip)
        sx =
            corner && !incremental ? factor(W, bx - XScr2Bmp(B.Left), minW) : factor(W, W - (pbx - bx), minW);
    if (topGrip)
        sy =
            corner && !incremental ? factor(H, H + cur->PosYD() - by, minH) : factor(H, H - (by - pby), minH);
    else if (bottomGrip)
        sy = corner && !incremental ? factor(H, by - YScr2Bmp(B.Top), minH) : factor(H, H - (pby - by), minH);
    if (keep) {
        if (turned) {
            sx = sy = (sx + sy) / 2;
        } else if (!corner) {
            // A side grip drags one axis: the other follows it.
            if (leftGrip || rightGrip)
                sy = sx;
            else
                sx = sy;
        }
    }
    // The current layer never goes below its minimum size.
    sx = std::min(sx, W / std::max(minW, 1.0));
    sy = std::min(sy, H / std::max(minH, 1.0));
    if (W < minW)
        sx = std::min(sx, 1.0);
    if (H < minH)
        sy = std::min(sy, 1.0);

    TRSLayer* l0 = fLayers[0].get();
    const bool keepInside =
        fLayerOptions.Contains(TRSLayerOption::loPreventOutOfBounds) && (l0->Width() > 1 || l0->Height() > 1);
    const double l0x = l0->PosX(), l0y = l0->PosY(), l0r = l0x + l0->Width(), l0b = l0y + l0->Height();
    for (int32_t i = 0; i < LayersCount(); ++i) {
        TRSLayer* l = fLayers[static_cast<size_t>(i)].get();
        if (!l->Selected() || l->Locked())
            continue;
        const double f = l->Scaled() ? 1.0 : 100.0 / fZoomX; // client-sized layers keep client edges
        const double w = l->WidthD(), h = l->HeightD();
        double nw = std::max(w / sx, 1.0), nh = std::max(h / sy, 1.0);
        double x = l->PosXD(), y = l->PosYD();
        bool moveLeft, moveTop;
        LayerDragMovingEdges(G, l->Rotate(), moveLeft, moveTop);
        const bool horz = leftGrip || rightGrip || (keep && (topGrip || bottomGrip));
        const bool vert = topGrip || bottomGrip || (keep && (leftGrip || rightGrip));
        LayerDragResizeAxis(horz, moveLeft, keepInside && l != l0, f, w, l0x, l0r, x, nw);
        LayerDragResizeAxis(vert, moveTop, keepInside && l != l0, f, h, l0y, l0b, y, nh);
        int32_t ix = RoundToInt32(x), iy = RoundToInt32(y), iw = RoundToInt32(nw), ih = RoundToInt32(nh);
        if (OnLayerMoveSize)
            OnLayerMoveSize(this, i, TRSLayerEvent::rslResizing, ix, iy, iw, ih);
        l->SetBounds(ix, iy, iw, ih);
        if (!keep) {
            l->RecordAspectRatio();
            if (l == cur && l->WidthD() > 0)
                fLayersResizingAR = l->HeightD() / l->WidthD();
        }
    }
}

// ---------------------------------------------------------------------------------------
// The release

void TRastrumView::LayerMouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    if (Button != TMouseButton::mbLeft && Button != TMouseButton::mbRight)
        return;
    if (X != fLayerDragPress.X || Y != fLayerDragPress.Y)
        fLayerDragPointerMoved = true;
    if (fMovingLayer >= 0) {
        const int32_t idx = fMovingLayer;
        fMovingLayer = -1;
        RestoreCursor();
        if (fLayerMoved && idx < LayersCount())
            DoLayerNotify(idx, TRSLayerEvent::rslMoved);
        if (fLayersFastDrawing != TRSFastDrawing::rsfDelayed)
            RefreshLayersRect();
        Update();
    } else if (fRotatingLayer >= 0) {
        const int32_t idx = fRotatingLayer;
        fRotatingLayer = -1;
        if (fLayerDragPointerMoved && idx < LayersCount())
            DoLayerNotify(idx, TRSLayerEvent::rslRotated);
        RefreshLayersRect();
        Update();
    } else if (fMovingRotationCenter >= 0) {
        fMovingRotationCenter = -1;
    } else if (fLayerResizing != TRSGrip::rsNone) {
        fLayerResizing = TRSGrip::rsNone;
        if (fLayerDragPointerMoved)
            DoLayerNotify(fLayers.CurrentIndex(), TRSLayerEvent::rslResized);
        RefreshLayersRect();
        Update();
    }
    if (fMsInteractLayers.Contains(TRSMouseInteractLayerItems::mlRotateLayers) && !fLayerDragPointerMoved &&
        Button == TMouseButton::mbLeft) {
        int32_t hit =
            FindLayerAt(X, Y, true, fSelectionOptions.Contains(TRSSelectionOption::rssoSelectTranspLayers));
        if (hit >= 0 && !(hit == fLayers.CurrentIndex() && !LayerDragShift(Shift)))
            LayersSelectEx(hit, LayerDragShift(Shift));
    }
    fMovResRotLayerStarted = false;
}

// ---------------------------------------------------------------------------------------
// Programmatic moves, rotations and sizes

void TRastrumView::LayersRepositionAll(int32_t MoveX, int32_t MoveY, bool SelectedOnly, bool Sizing,
                                       bool MaintainRelativePos) {
    if (Sizing) {
        if (LayerDragSpecialPos(MoveX))
            MoveX = 0;
        if (LayerDragSpecialPos(MoveY))
            MoveY = 0;
    }
    if (MoveX == 0 && MoveY == 0)
        return;
    TRSLayer* l0 = fLayers[0].get();
    if (!Sizing && MaintainRelativePos && (LayerDragSpecialPos(MoveX) || LayerDragSpecialPos(MoveY))) {
        const TRSRectangle R = LayersRect(SelectedOnly, true);
        auto offset = [](int64_t v) {
            return static_cast<int32_t>(std::clamp<int64_t>(v, -0x7FFFFFF3, 0x7FFFFFF3));
        };
        if (LayerDragSpecialPos(MoveX))
            MoveX = offset(LayerDragAlignOffset(MoveX, R.x, R.width, l0->PosX(), l0->Width()));
        if (LayerDragSpecialPos(MoveY))
            MoveY = offset(LayerDragAlignOffset(MoveY, R.y, R.height, l0->PosY(), l0->Height()));
        if (MoveX == 0 && MoveY == 0)
            return;
    }
    std::vector<int32_t> targets;
    for (int32_t i = 0; i < LayersCount(); ++i) {
        TRSLayer* l = fLayers[static_cast<size_t>(i)].get();
        if (!l->Locked() && (!SelectedOnly || l->Selected()))
            targets.push_back(i);
    }
    if (targets.empty())
        return;
    for (int32_t i : targets) {
        TRSLayer* l = fLayers[static_cast<size_t>(i)].get();
        if (Sizing) {
            const int32_t dx = std::max(MoveX, 1 - l->Width());
            const int32_t dy = std::max(MoveY, 1 - l->Height());
            int32_t x = l->PosX(), y = l->PosY();
            int32_t w = static_cast<int32_t>(std::min<int64_t>(int64_t{l->Width()} + dx, INT32_MAX));
            int32_t h = static_cast<int32_t>(std::min<int64_t>(int64_t{l->Height()} + dy, INT32_MAX));
            if (OnLayerMoveSize)
                OnLayerMoveSize(this, i, TRSLayerEvent::rslResizing, x, y, w, h);
            l->SetWidth(std::max(w, 1));
            l->SetHeight(std::max(h, 1));
            continue;
        }
        auto newPos = [](int32_t Move, double Pos) -> double {
            return LayerDragSpecialPos(Move) ? Move : Pos + Move;
        };
        const double nx = newPos(MoveX, l->PosXD()), ny = newPos(MoveY, l->PosYD());
        int32_t x = static_cast<int32_t>(std::clamp<double>(std::trunc(nx), INT32_MIN, INT32_MAX));
        int32_t y = static_cast<int32_t>(std::clamp<double>(std::trunc(ny), INT32_MIN, INT32_MAX));
        int32_t w = l->Width(), h = l->Height();
        const int32_t ox = x, oy = y;
        if (OnLayerMoveSize)
            OnLayerMoveSize(this, i, TRSLayerEvent::rslMoving, x, y, w, h);
        // Special values are resolved by the layer (aligning itself to layer 0); other
        // positions keep their fraction unless the event changed them.
        auto apply = [&](int32_t v, int32_t asked, double exact, bool horz) {
            if (LayerDragSpecialPos(v))
                horz ? l->SetPosX(v) : l->SetPosY(v);
            else
                horz ? l->SetPosXD(v == asked ? exact : v) : l->SetPosYD(v == asked ? exact : v);
        };
        apply(x, ox, nx, true);
        apply(y, oy, ny, false);
    }
    Update();
}

void TRastrumView::LayersRotateAll(double Value, bool bSelectedOnly, bool bFixRotations) {
    std::vector<TRSLayer*> targets;
    for (auto& l : fLayers)
        if (!l->Locked() && (!bSelectedOnly || l->Selected()) &&
            l->SupportsFeature(TRSLayerFeatures::rslfRotation))
            targets.push_back(l.get());
    if (targets.empty() || (Value == 0 && !bFixRotations) || !std::isfinite(Value))
        return;
    LayersSaveUndo(UndoByCode(), GetMsgWord(TMsgLanguageWords::RSMsg_RotateLayers),
                   bFixRotations ? TRSUndoSource::rsuObjectsAndLayers : TRSUndoSource::rsuLayer,
                   kRotateLayersOp);
    for (TRSLayer* l : targets)
        l->SetRotate(l->Rotate() + Value);
    if (bFixRotations)
        LayersFixRotations(bSelectedOnly ? -2 : -3);
    else
        Update();
}

void TRastrumView::LayersSizeAll(double HorzSizing, double VertSizing, bool bSelectedOnly, bool bFixSizes,
                                 bool ScalePosition) {
    if (!std::isfinite(HorzSizing) || !std::isfinite(VertSizing) || HorzSizing < 0 || VertSizing < 0)
        return;
    for (int32_t i = 0; i < LayersCount(); ++i) {
        TRSLayer* l = fLayers[static_cast<size_t>(i)].get();
        if (l->Locked() || (bSelectedOnly && !l->Selected()))
            continue;
        const double ow = l->WidthD(), oh = l->HeightD();
        const double nw = HorzSizing == 0 ? 1 : std::max(HorzSizing * ow, 1.0);
        const double nh = VertSizing == 0 ? 1 : std::max(VertSizing * oh, 1.0);
        double x = l->PosXD(), y = l->PosYD();
        if (nw > 1 && ow > 1)
            x = ScalePosition ? Round(HorzSizing * x) : x + (ow - nw) / 2;
        if (nh > 1 && oh > 1)
            y = ScalePosition ? Round(VertSizing * y) : y + (oh - nh) / 2;
        l->SetBounds(x, y, nw, nh);
    }
    if (bFixSizes)
        LayersFixSizes(bSelectedOnly ? -2 : -3);
    // One notice for the layers, given here rather than by the update that follows.
    fPendingLayersChange = false;
    ImageChange(3);
    Update();
}

} // namespace rs
