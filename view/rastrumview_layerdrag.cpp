// Moving, turning and sizing many layers by code, and the view's entry points of the layer
// drags, which the stack editor runs (layers/rsstackeditor.h).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "rastrumview.h"
#include "rastrumview_p.h"
#include "rsmath.h"
#include "rsmsgwords.h"
#include "rsviewlayerediting.h"
#include "rsxlayers.h"

namespace rs {

namespace {

constexpr int32_t kRotateLayersOp = 121;
// The special positions of LayersRepositionAll: align left/top, centre, right/bottom.
constexpr int32_t kAlignFirst = 0x7FFFFFF4;
constexpr int32_t kAlignCentre = 0x7FFFFFF5;
constexpr int32_t kAlignLast = 0x7FFFFFF6;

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
    return fParts->StackEditor->DragActive();
}

void TRSViewLayerEditing::SetAutoFixRotationBorders(bool Value) {
    TRSLayerOptions o = V.LayerOptions();
    if (Value)
        o.Include(TRSLayerOption::loAutoFixBorders);
    else
        o.Exclude(TRSLayerOption::loAutoFixBorders);
    V.SetLayerOptions(o);
}

void TRastrumView::LayerMouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    fParts->StackEditor->Press(Button, Shift, X, Y);
}

bool TRastrumView::LayerMouseMove(TShiftState Shift, int32_t X, int32_t Y) {
    return fParts->StackEditor->Step(Shift, X, Y);
}

void TRastrumView::LayerMouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    fParts->StackEditor->Release(Button, Shift, X, Y);
}

// ---------------------------------------------------------------------------------------
// Programmatic moves, rotations and sizes

void TRSViewLayerEditing::LayersRepositionAll(int32_t MoveX, int32_t MoveY, bool SelectedOnly, bool Sizing,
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
        const TRSRectangle R = V.LayersRect(SelectedOnly, true);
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
    for (int32_t i = 0; i < V.LayersCount(); ++i) {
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
            if (V.OnLayerMoveSize)
                V.OnLayerMoveSize(&V, i, TRSLayerEvent::rslResizing, x, y, w, h);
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
        if (V.OnLayerMoveSize)
            V.OnLayerMoveSize(&V, i, TRSLayerEvent::rslMoving, x, y, w, h);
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
    V.Update();
}

void TRSViewLayerEditing::LayersRotateAll(double Value, bool bSelectedOnly, bool bFixRotations) {
    std::vector<TRSLayer*> targets;
    for (auto& l : fLayers)
        if (!l->Locked() && (!bSelectedOnly || l->Selected()) &&
            l->SupportsFeature(TRSLayerFeatures::rslfRotation))
            targets.push_back(l.get());
    if (targets.empty() || (Value == 0 && !bFixRotations) || !std::isfinite(Value))
        return;
    V.LayersSaveUndo(V.UndoByCode(), GetMsgWord(TMsgLanguageWords::RSMsg_RotateLayers),
                     bFixRotations ? TRSUndoSource::rsuObjectsAndLayers : TRSUndoSource::rsuLayer,
                     kRotateLayersOp);
    for (TRSLayer* l : targets)
        l->SetRotate(l->Rotate() + Value);
    if (bFixRotations)
        V.LayersFixRotations(bSelectedOnly ? -2 : -3);
    else
        V.Update();
}

void TRSViewLayerEditing::LayersSizeAll(double HorzSizing, double VertSizing, bool bSelectedOnly,
                                        bool bFixSizes, bool ScalePosition) {
    if (!std::isfinite(HorzSizing) || !std::isfinite(VertSizing) || HorzSizing < 0 || VertSizing < 0)
        return;
    for (int32_t i = 0; i < V.LayersCount(); ++i) {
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
        V.LayersFixSizes(bSelectedOnly ? -2 : -3);
    // One notice for the layers, given here rather than by the update that follows.
    V.RS_SetLayerChangePending(false);
    V.ImageChange(3);
    V.Update();
}

} // namespace rs
