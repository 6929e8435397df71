// The grips of layers in the image view: which point handle is under the mouse, how boxes,
// grips and point handles are drawn, and when layers draw in fast quality. Where the grips
// lie and which one is under the mouse is the stack editor's (layers/rsstackeditor.h).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "graphics.h"
#include "rastrumview.h"
#include "rastrumview_p.h"
#include "rsgeometry.h"
#include "rssettings.h"
#include "rsstackeditor.h"
#include "rsutils_sys.h"
#include "rsviewlayerediting.h"
#include "rsxbitmaps.h"
#include "rsxlayers.h"

namespace rs {

// ---------------------------------------------------------------------------------------
// Drawing

// ---------------------------------------------------------------------------------------
// Drawing quality

bool TRastrumView::LayersFastDrawingActive() {
    // Fast or full quality is decided by the layer-editing part, which holds the FastDrawing
    // setting. The methods below go to the stack editor instead.
    return fParts->LayerEdit->FastDrawingActive();
}

// ---------------------------------------------------------------------------------------
// The stack editor's values under the view's names

TRSStackEditor& TRastrumView::StackEditor() {
    // The reference is to the live editor that the methods below read and write. A change made
    // through it shows at once in, say, LayersRotateStep.
    return *fParts->StackEditor;
}

int32_t TRastrumView::MovingLayer() const {
    return fParts->StackEditor->MovingItem();
}

int32_t TRastrumView::RotatingLayer() const {
    return fParts->StackEditor->RotatingItem();
}

TRSGrip TRastrumView::LayerResizing() const {
    return fParts->StackEditor->Resizing();
}

void TRastrumView::RS_SetMovingLayer(int32_t idx) {
    fParts->StackEditor->SetMovingItem(idx);
}

TRSLayersResizeAspectRatio TRastrumView::LayersResizeAspectRatio() const {
    return fParts->StackEditor->ResizeAspectRatio;
}

// A plain assignment: this method asks for no repaint, so a caller that needs one must ask for it.
void TRastrumView::SetLayersResizeAspectRatio(TRSLayersResizeAspectRatio V) {
    fParts->StackEditor->ResizeAspectRatio = V;
}

bool TRastrumView::RotatingLayerAlternate() const {
    return fParts->StackEditor->RotatingAlternate();
}

int32_t TRastrumView::LayerEditHintOp() const {
    return fParts->StackEditor->HintOp();
}

const std::string& TRastrumView::LayerEditHintText() const {
    return fParts->StackEditor->HintText();
}

const std::string& TRastrumView::LayerEditHintMinText() const {
    return fParts->StackEditor->HintMinText();
}

// Rects is the caller's storage with a fixed ten entries, so both sides must agree on the meaning
// of each index.
void TRastrumView::GetLayerGripRects(int32_t Index, std::array<TRect, 10>& Rects) {
    fParts->StackEditor->GripRects(Index, Rects);
}

TRSGrip TRastrumView::FindLayerGrip(int32_t X, int32_t Y) {
    return fParts->StackEditor->CurrentGripAt(X, Y);
}

// The answer has two parts, the grip as the result and its layer in LayerIndex. Unlike
// FindLayerGrip, which takes no index, this one has to say which layer it means.
TRSGrip TRastrumView::FindGripOfAnySelLayer(int32_t x, int32_t y, int32_t& LayerIndex, bool InclPointLayers) {
    return fParts->StackEditor->GripOfAnySelected(x, y, LayerIndex, InclPointLayers);
}

// The number comes back as the result and the grip it belongs to in Grip; a caller needs both to
// compare several layers.
double TRastrumView::NearestLayerGrip(int32_t Index, int32_t X, int32_t Y, TRSGrip& Grip) {
    return fParts->StackEditor->NearestGrip(Index, X, Y, Grip);
}

bool TRastrumView::IsPointOverLayer(int32_t X, int32_t Y, int32_t Tolerance, int32_t Index) {
    return fParts->StackEditor->PointOverItem(X, Y, Tolerance, Index);
}

// Replaces the whole style in the stack editor. The overload with separate colours, size and shape
// goes to the layer-editing part instead, so the two take different paths.
void TRastrumView::SetLayersGripStyle(const TRSGripStyle& Style) {
    fParts->StackEditor->GripStyle = Style;
}

// A reference to the live style: a later SetLayersGripStyle(Style) changes what its holder sees.
// Copy it to restore it afterwards.
const TRSGripStyle& TRastrumView::GetLayersGripStyle() const {
    return fParts->StackEditor->GripStyle;
}

int32_t TRastrumView::LayerSnapPos(double Pos) {
    return fParts->StackEditor->SnapPos(Pos);
}

// X and Y are corrected in place, so keep a copy first if the raw pointer position is still
// needed. LayerSnapPos does it for one coordinate and returns the result.
void TRastrumView::LayerSnapPointer(int32_t& X, int32_t& Y) {
    fParts->StackEditor->SnapPointer(X, Y);
}

int32_t TRastrumView::LayersRotateStep() const {
    return fParts->StackEditor->RotateStep;
}

// The value is stored as given, with no range applied here.
void TRastrumView::SetLayersRotateStep(int32_t Value) {
    fParts->StackEditor->RotateStep = Value;
}

int32_t TRastrumView::LayersSnapDist() const {
    return fParts->StackEditor->SnapDistance;
}

} // namespace rs
