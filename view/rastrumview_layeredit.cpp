// The image view's side of its layer-editing part (rsviewlayerediting.h): what the part asks
// of the view, and the view's names of the part's operations and settings.
#include <memory>

#include "rastrumview.h"
#include "rsviewlayerediting.h"
#include "rsxlayers_layer.h"

namespace rs {

class TRastrumView::TLayerEditHost final : public IRSViewLayerEditingHost {
  public:
    explicit TLayerEditHost(TRastrumView& View) : V(View) {}
    TRSItemStack<TRSLayer>& Stack() override { return V.fLayers; }
    bool SelectionModeSet() override { return V.SelectionModeSet(); }
    bool MouseAdding(const TShiftState& Shift) override { return V.MouseAdding(Shift); }
    bool MouseSubtracting(const TShiftState& Shift) override { return V.MouseSubtracting(Shift); }

  private:
    TRastrumView& V;
};

std::unique_ptr<IRSViewLayerEditingHost> TRastrumView::NewLayerEditHost(TRastrumView& View) {
    return std::make_unique<TLayerEditHost>(View);
}

void TRastrumView::LayersRepositionAll(int32_t MoveX, int32_t MoveY, bool SelectedOnly, bool Sizing,
                                       bool MaintainRelativePos) {
    fLayerEdit->LayersRepositionAll(MoveX, MoveY, SelectedOnly, Sizing, MaintainRelativePos);
}

void TRastrumView::LayersRotateAll(double Value, bool bSelectedOnly, bool bFixRotations) {
    fLayerEdit->LayersRotateAll(Value, bSelectedOnly, bFixRotations);
}

void TRastrumView::LayersSizeAll(double HorzSizing, double VertSizing, bool bSelectedOnly, bool bFixSizes,
                                 bool ScalePosition) {
    fLayerEdit->LayersSizeAll(HorzSizing, VertSizing, bSelectedOnly, bFixSizes, ScalePosition);
}

void TRastrumView::SetAutoFixRotationBorders(bool Value) {
    fLayerEdit->SetAutoFixRotationBorders(Value);
}

TRSPolylineClosingMode TRastrumView::LayersAutoClosePolylines() const {
    return fLayerEdit->AutoClosePolylines;
}

void TRastrumView::SetLayersAutoClosePolylines(TRSPolylineClosingMode V) {
    fLayerEdit->AutoClosePolylines = V;
}

int32_t TRastrumView::LayersCurvePoints() const {
    return fLayerEdit->CurvePoints;
}

void TRastrumView::SetLayersCurvePoints(int32_t V) {
    fLayerEdit->CurvePoints = V;
}

void TRastrumView::LayersProcessKeyDown(TVirtualKey& Key, const TShiftState& Shift, bool AllowDelete,
                                        bool AllowArrange, bool AllowTextChanges) {
    fLayerEdit->LayersProcessKeyDown(Key, Shift, AllowDelete, AllowArrange, AllowTextChanges);
}

void TRastrumView::LayersKeyDown(TVirtualKey& Key, const TShiftState& Shift) {
    fLayerEdit->LayersKeyDown(Key, Shift);
}

void TRastrumView::LayersKeyUp(TVirtualKey& Key, const TShiftState& Shift) {
    fLayerEdit->LayersKeyUp(Key, Shift);
}

void TRastrumView::FindLayerPointAt(int32_t X, int32_t Y, int32_t LayerIndex, int32_t& FoundIndex,
                                    int32_t& LayerPoint, bool CheckIntraLines, int32_t& LayerPointBeforeLine,
                                    bool CheckInsideLayer) {
    fLayerEdit->FindLayerPointAt(X, Y, LayerIndex, FoundIndex, LayerPoint, CheckIntraLines,
                                 LayerPointBeforeLine, CheckInsideLayer);
}

void TRastrumView::DrawLayerGrips(TRSBitmap& Bitmap, int32_t Index) {
    fLayerEdit->DrawLayerGrips(Bitmap, Index);
}

void TRastrumView::DrawLayerRotateGrip(TRSBitmap& Bitmap, int32_t Index) {
    fLayerEdit->DrawLayerRotateGrip(Bitmap, Index);
}

void TRastrumView::DrawLayerRotationCenter(TRSBitmap& Bitmap, int32_t Index) {
    fLayerEdit->DrawLayerRotationCenter(Bitmap, Index);
}

void TRastrumView::DrawLayerBox(TCanvas& Canvas, int32_t Index) {
    fLayerEdit->DrawLayerBox(Canvas, Index);
}

void TRastrumView::DrawLayerOuter(TRSBitmap& Bitmap, int32_t Index) {
    fLayerEdit->DrawLayerOuter(Bitmap, Index);
}

void TRastrumView::DrawLayerPoints(TCanvas& ACanvas, int32_t idx) {
    fLayerEdit->DrawLayerPoints(ACanvas, idx);
}

void TRastrumView::SetLayersBoxStyle(TPenStyle PenStyle, TPenMode PenMode, int32_t PenWidth,
                                     TColor PenColor) {
    fLayerEdit->SetLayersBoxStyle(PenStyle, PenMode, PenWidth, PenColor);
}

void TRastrumView::SetLayersGripStyle(TColor GripColor1, TColor GripColor2, TBrushStyle GripBrushStyle,
                                      int32_t GripSize, TRSGripShape Shape) {
    fLayerEdit->SetLayersGripStyle(GripColor1, GripColor2, GripBrushStyle, GripSize, Shape);
}

void TRastrumView::SetLayersDrawBox(bool Value) {
    fLayerEdit->SetDrawBox(Value);
}

TRSFastDrawing TRastrumView::LayersFastDrawing() const {
    return fLayerEdit->FastDrawing;
}

void TRastrumView::SetLayersFastDrawing(TRSFastDrawing V) {
    fLayerEdit->FastDrawing = V;
}

bool TRastrumView::LayersDrawBox() const {
    return fLayerEdit->DrawBox();
}

bool TRastrumView::LayersSelectConstrains() const {
    return fLayerEdit->SelectConstrains;
}

void TRastrumView::SetLayersSelectConstrains(bool V) {
    fLayerEdit->SelectConstrains = V;
}

bool TRastrumView::LayersCropped() const {
    return fLayerEdit->Cropped;
}

void TRastrumView::SetLayersCropped(bool V) {
    fLayerEdit->Cropped = V;
}

int32_t TRastrumView::LayersCaching() const {
    return fLayerEdit->Caching();
}

void TRastrumView::SetLayersCaching(int32_t Value) {
    fLayerEdit->SetCaching(Value);
}

bool TRastrumView::LayersRotationUseFilterOnPreview() const {
    return fLayerEdit->RotationUseFilterOnPreview();
}

void TRastrumView::SetLayersRotationUseFilterOnPreview(bool V) {
    fLayerEdit->SetRotationUseFilterOnPreview(V);
}

TRSRotateMode TRastrumView::LayersTextRotateMode() const {
    return fLayerEdit->TextRotateMode;
}

void TRastrumView::SetLayersTextRotateMode(TRSRotateMode V) {
    fLayerEdit->TextRotateMode = V;
}

} // namespace rs
