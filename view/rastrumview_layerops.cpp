// The image view's side of its layer-operations part (rsviewlayerops.h): what the part asks
// of the view, and the view's names of the part's operations.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "rastrumview.h"
#include "rsviewlayerops.h"
#include "rsxlayers_layer.h"

namespace rs {

class TRastrumView::TLayerOpsHost final : public IRSViewLayerOpsHost {
  public:
    explicit TLayerOpsHost(TRastrumView& View) : V(View) {}
    TRSItemStack<TRSLayer>& Stack() override { return V.fLayers; }
    void SetImageBitmap(TRSBitmap* Bitmap) override { V.fRSBitmap = Bitmap; }
    void SetImageValid(bool Valid) override { V.fRSBitmapValid = Valid; }

  private:
    TRastrumView& V;
};

std::unique_ptr<IRSViewLayerOpsHost> TRastrumView::NewLayerOpsHost(TRastrumView& View) {
    return std::make_unique<TLayerOpsHost>(View);
}

int32_t TRastrumView::LayersAdd(std::unique_ptr<TRSLayer> Layer) {
    return fLayerOps->LayersAdd(std::move(Layer));
}

int32_t TRastrumView::LayersAddKind(TRSLayerKind Kind, int32_t PosX, int32_t PosY, int32_t Width,
                                    int32_t Height) {
    return fLayerOps->LayersAddKind(Kind, PosX, PosY, Width, Height);
}

int32_t TRastrumView::LayersCreateFromSelection(int32_t idx) {
    return fLayerOps->LayersCreateFromSelection(idx);
}

int32_t TRastrumView::LayersCreatePolylineFromSelection(int32_t idx, bool ClosePolygon) {
    return fLayerOps->LayersCreatePolylineFromSelection(idx, ClosePolygon);
}

int32_t TRastrumView::LayersCreateFromFile(const std::string& Filename, int32_t idx) {
    return fLayerOps->LayersCreateFromFile(Filename, idx);
}

int32_t TRastrumView::LayersCreateFromEdge(int32_t x, int32_t y, int32_t Tolerance, bool MaxFilter,
                                           int32_t idx) {
    return fLayerOps->LayersCreateFromEdge(x, y, Tolerance, MaxFilter, idx);
}

int32_t TRastrumView::LayersCreateFromText(const std::string& Text, const std::string& sFontName,
                                           int32_t iFontSize, TColor cFontColor, const TFontStyles& Style,
                                           bool bAddShadow, int32_t iBlurRadius, int32_t iShadowOffset,
                                           int32_t Angle, bool bAntiAlias) {
    return fLayerOps->LayersCreateFromText(Text, sFontName, iFontSize, cFontColor, Style, bAddShadow,
                                           iBlurRadius, iShadowOffset, Angle, bAntiAlias);
}

int32_t TRastrumView::LayersCreateFromAlpha() {
    return fLayerOps->LayersCreateFromAlpha();
}

void TRastrumView::LayersCopyToAlpha(int32_t DestLayer) {
    fLayerOps->LayersCopyToAlpha(DestLayer);
}

void TRastrumView::LayersFixSizes(int32_t layer) {
    fLayerOps->LayersFixSizes(layer);
}

void TRastrumView::LayersFixBorders(int32_t layer) {
    fLayerOps->LayersFixBorders(layer);
}

void TRastrumView::LayersFixRotations(int32_t layer) {
    fLayerOps->LayersFixRotations(layer);
}

void TRastrumView::LayersCropBackground(bool SelectedOnly, int32_t FillAlpha, bool AllowReduce,
                                        bool AllowEnlarge) {
    fLayerOps->LayersCropBackground(SelectedOnly, FillAlpha, AllowReduce, AllowEnlarge);
}

int32_t TRastrumView::LayersCreateFromClipboard() {
    return fLayerOps->LayersCreateFromClipboard();
}

TRSAntialiasMode TRastrumView::LayersRotationFilter() const {
    return fLayerOps->LayersRotationFilter();
}

void TRastrumView::SetLayersRotationFilter(TRSAntialiasMode V) {
    fLayerOps->SetLayersRotationFilter(V);
}

void TRastrumView::LayersSelectEx(int32_t& Idx, bool AddToSel) {
    fLayerOps->LayersSelectEx(Idx, AddToSel);
}

void TRastrumView::LayersSelectAll(bool bIncludeLocked) {
    fLayerOps->LayersSelectAll(bIncludeLocked);
}

void TRastrumView::LayersDeselectAll() {
    fLayerOps->LayersDeselectAll();
}

void TRastrumView::LayersSelectRange(const TRect& ScrRect) {
    fLayerOps->LayersSelectRange(ScrRect);
}

int32_t TRastrumView::LayersSelCount(bool bCountBackgroundLayer) {
    return fLayerOps->LayersSelCount(bCountBackgroundLayer);
}

void TRastrumView::LayersSelectMaskOfLayer(int32_t iLayerIndex, bool bSelect, bool bUserAction) {
    fLayerOps->LayersSelectMaskOfLayer(iLayerIndex, bSelect, bUserAction);
}

int32_t TRastrumView::FindLayerAt(int32_t ScrX, int32_t ScrY, bool SelectablesOnly, bool SelectTransparent) {
    return fLayerOps->FindLayerAt(ScrX, ScrY, SelectablesOnly, SelectTransparent);
}

std::string TRastrumView::FindLayerHintAt(int32_t ScrX, int32_t ScrY) {
    return fLayerOps->FindLayerHintAt(ScrX, ScrY);
}

int32_t TRastrumView::FindLayerLinkAt(int32_t ScrX, int32_t ScrY, bool OnlyIfClickable) {
    return fLayerOps->FindLayerLinkAt(ScrX, ScrY, OnlyIfClickable);
}

void TRastrumView::LayersAlign(TRSAlignLayers Alignment, int32_t Index) {
    fLayerOps->LayersAlign(Alignment, Index);
}

void TRastrumView::LayersGroup(bool bSelectedOnly) {
    fLayerOps->LayersGroup(bSelectedOnly);
}

void TRastrumView::LayersUngroup(bool bSelectedOnly) {
    fLayerOps->LayersUngroup(bSelectedOnly);
}

int32_t TRastrumView::LayersInsertEx(int32_t Position, TRSLayerKind Kind, int32_t PosX, int32_t PosY,
                                     int32_t Width, int32_t Height, TRSBitmap* SrcBitmap, bool DoCopyBitmap,
                                     bool DoSaveUndo, bool AssignDefaults, bool SelLayer) {
    return fLayerOps->LayersInsertEx(Position, Kind, PosX, PosY, Width, Height, SrcBitmap, DoCopyBitmap,
                                     DoSaveUndo, AssignDefaults, SelLayer);
}

int32_t TRastrumView::LayersAddEx(TRSLayerKind Kind, int32_t PosX, int32_t PosY, int32_t Width,
                                  int32_t Height, TRSBitmap* SrcBitmap, bool DoCopyBitmap, bool DoSaveUndo,
                                  bool AssignDefaults, bool SelLayer) {
    return fLayerOps->LayersAddEx(Kind, PosX, PosY, Width, Height, SrcBitmap, DoCopyBitmap, DoSaveUndo,
                                  AssignDefaults, SelLayer);
}

int32_t TRastrumView::LayersInsert(int32_t Position, TRSLayerKind Kind, int32_t PosX, int32_t PosY,
                                   int32_t Width, int32_t Height) {
    return fLayerOps->LayersInsert(Position, Kind, PosX, PosY, Width, Height);
}

int32_t TRastrumView::LayersInsert(int32_t Position, TRSBitmap* Bitmap, int32_t PosX, int32_t PosY,
                                   bool DoCopy) {
    return fLayerOps->LayersInsert(Position, Bitmap, PosX, PosY, DoCopy);
}

int32_t TRastrumView::LayersInsert(int32_t Position, TRSLayer* Layer, int32_t PosX, int32_t PosY,
                                   int32_t Width, int32_t Height) {
    return fLayerOps->LayersInsert(Position, Layer, PosX, PosY, Width, Height);
}

int32_t TRastrumView::LayersAdd(TRSLayerKind Kind, int32_t PosX, int32_t PosY, int32_t Width,
                                int32_t Height) {
    return fLayerOps->LayersAdd(Kind, PosX, PosY, Width, Height);
}

int32_t TRastrumView::LayersAdd(TRSBitmap* Bitmap, int32_t PosX, int32_t PosY, bool DoCopy) {
    return fLayerOps->LayersAdd(Bitmap, PosX, PosY, DoCopy);
}

int32_t TRastrumView::LayersAdd(TRSLayer* Layer, int32_t PosX, int32_t PosY, int32_t Width, int32_t Height) {
    return fLayerOps->LayersAdd(Layer, PosX, PosY, Width, Height);
}

void TRastrumView::LayersRemoveEx(int32_t LyrIndex, bool SaveUndo, bool CallLayerNotify,
                                  bool SwapBackgroundProps, bool UpdateSelection) {
    fLayerOps->LayersRemoveEx(LyrIndex, SaveUndo, CallLayerNotify, SwapBackgroundProps, UpdateSelection);
}

void TRastrumView::LayersRemove(int32_t LyrIndex, bool SwapBackgroundProps) {
    fLayerOps->LayersRemove(LyrIndex, SwapBackgroundProps);
}

void TRastrumView::LayersClear(bool ClearLayer0) {
    fLayerOps->LayersClear(ClearLayer0);
}

void TRastrumView::LayersArrangeEx(int32_t CurIndex, int32_t NewIndex, bool SaveUndo, bool CallLayerNotify,
                                   bool SwapBackgroundProps) {
    fLayerOps->LayersArrangeEx(CurIndex, NewIndex, SaveUndo, CallLayerNotify, SwapBackgroundProps);
}

void TRastrumView::LayersMove(int32_t CurIndex, int32_t NewIndex) {
    fLayerOps->LayersMove(CurIndex, NewIndex);
}

void TRastrumView::LayersSetPropertiesEx(int32_t LayerIndex, TStrings* Props, const std::string& PropName,
                                         const std::string& Value, bool SaveUndo,
                                         const std::string& UndoMsg) {
    fLayerOps->LayersSetPropertiesEx(LayerIndex, Props, PropName, Value, SaveUndo, UndoMsg);
}

void TRastrumView::LayersSetProperties(int32_t LayerIndex, const std::string& PropName,
                                       const std::string& Value) {
    fLayerOps->LayersSetProperties(LayerIndex, PropName, Value);
}

TStringList& TRastrumView::LayerDefaults() {
    return fLayerOps->LayerDefaults();
}

int32_t TRastrumView::NextLayerPosition() const {
    return fLayerOps->NextLayerPosition();
}

void TRastrumView::DoNewLayer(int32_t LayerIdx, TRSLayerKind LayerKind) {
    fLayerOps->DoNewLayer(LayerIdx, LayerKind);
}

void TRastrumView::SetLayerPlace(TRSLayer& Layer, int32_t PosX, int32_t PosY, int32_t Width, int32_t Height) {
    TRSViewLayerOps::SetLayerPlace(Layer, PosX, PosY, Width, Height);
}

int32_t TRastrumView::LayersInsert(int32_t Position, TRSLayerKind Kind, const TRect& Rect) {
    return fLayerOps->LayersInsert(Position, Kind, Rect);
}

int32_t TRastrumView::LayersInsert(int32_t Position, int32_t Width, int32_t Height,
                                   TRSPixelFormat PixelFormat, int32_t PosX, int32_t PosY) {
    return fLayerOps->LayersInsert(Position, Width, Height, PixelFormat, PosX, PosY);
}

int32_t TRastrumView::LayersInsert(int32_t Position, const std::string& FileName, int32_t PosX,
                                   int32_t PosY) {
    return fLayerOps->LayersInsert(Position, FileName, PosX, PosY);
}

int32_t TRastrumView::LayersInsert(int32_t Position, const TPoint& StartPoint, const TPoint& EndPoint,
                                   TColor LineColor, int32_t LineWidth) {
    return fLayerOps->LayersInsert(Position, StartPoint, EndPoint, LineColor, LineWidth);
}

int32_t TRastrumView::LayersInsert(int32_t Position, TRSShape Shape, int32_t PosX, int32_t PosY,
                                   int32_t Width, int32_t Height) {
    return fLayerOps->LayersInsert(Position, Shape, PosX, PosY, Width, Height);
}

int32_t TRastrumView::LayersInsert(int32_t Position, TRSShape Shape, const TRect& Rect, TColor BorderColor,
                                   int32_t BorderWidth, TColor FillColor) {
    return fLayerOps->LayersInsert(Position, Shape, Rect, BorderColor, BorderWidth, FillColor);
}

int32_t TRastrumView::LayersInsert(int32_t Position, const std::string& Text, int32_t FontSize,
                                   TColor FontColor, const std::string& FontName,
                                   const TFontStyles& FontStyle, int32_t PosX, int32_t PosY) {
    return fLayerOps->LayersInsert(Position, Text, FontSize, FontColor, FontName, FontStyle, PosX, PosY);
}

int32_t TRastrumView::LayersInsert(int32_t Position, int32_t StartOpacity, int32_t EndOpacity,
                                   TRSGDIPlusGradient MaskGradient, TRSShape MaskShape, int32_t PosX,
                                   int32_t PosY, int32_t Width, int32_t Height, bool MaskInverted) {
    return fLayerOps->LayersInsert(Position, StartOpacity, EndOpacity, MaskGradient, MaskShape, PosX, PosY,
                                   Width, Height, MaskInverted);
}

int32_t TRastrumView::LayersAdd(TRSLayerKind Kind, const TRect& Rect) {
    return fLayerOps->LayersAdd(Kind, Rect);
}

int32_t TRastrumView::LayersAdd(int32_t Width, int32_t Height, TRSPixelFormat PixelFormat, int32_t PosX,
                                int32_t PosY) {
    return fLayerOps->LayersAdd(Width, Height, PixelFormat, PosX, PosY);
}

int32_t TRastrumView::LayersAdd(const std::string& FileName, int32_t PosX, int32_t PosY) {
    return fLayerOps->LayersAdd(FileName, PosX, PosY);
}

int32_t TRastrumView::LayersAdd(const TPoint& StartPoint, const TPoint& EndPoint, TColor LineColor,
                                int32_t LineWidth) {
    return fLayerOps->LayersAdd(StartPoint, EndPoint, LineColor, LineWidth);
}

int32_t TRastrumView::LayersAdd(TRSShape Shape, int32_t PosX, int32_t PosY, int32_t Width, int32_t Height) {
    return fLayerOps->LayersAdd(Shape, PosX, PosY, Width, Height);
}

int32_t TRastrumView::LayersAdd(TRSShape Shape, const TRect& Rect, TColor BorderColor, int32_t BorderWidth,
                                TColor FillColor) {
    return fLayerOps->LayersAdd(Shape, Rect, BorderColor, BorderWidth, FillColor);
}

int32_t TRastrumView::LayersAdd(const std::string& Text, int32_t FontSize, TColor FontColor,
                                const std::string& FontName, const TFontStyles& FontStyle, int32_t PosX,
                                int32_t PosY) {
    return fLayerOps->LayersAdd(Text, FontSize, FontColor, FontName, FontStyle, PosX, PosY);
}

int32_t TRastrumView::LayersAdd(int32_t StartOpacity, int32_t EndOpacity, TRSGDIPlusGradient MaskGradient,
                                TRSShape MaskShape, int32_t PosX, int32_t PosY, int32_t Width, int32_t Height,
                                bool MaskInverted) {
    return fLayerOps->LayersAdd(StartOpacity, EndOpacity, MaskGradient, MaskShape, PosX, PosY, Width, Height,
                                MaskInverted);
}

void TRastrumView::LayersMergeTo(int32_t Layer1, int32_t Layer2, TRSBitmap* Destination) {
    fLayerOps->LayersMergeTo(Layer1, Layer2, Destination);
}

void TRastrumView::LayersMerge(int32_t Layer1, int32_t Layer2, bool RemoveUpperLayer) {
    fLayerOps->LayersMerge(Layer1, Layer2, RemoveUpperLayer);
}

void TRastrumView::LayersMerge(const std::vector<int32_t>& LayerList) {
    fLayerOps->LayersMerge(LayerList);
}

void TRastrumView::LayersMerge(bool IncludeBackground) {
    fLayerOps->LayersMerge(IncludeBackground);
}

void TRastrumView::LayersMergeAll(bool AlphaCompositing) {
    fLayerOps->LayersMergeAll(AlphaCompositing);
}

void TRastrumView::LayersDrawTo(TRSBitmap* Destination, bool AdjustBitmap) {
    fLayerOps->LayersDrawTo(Destination, AdjustBitmap);
}

bool TRastrumView::LayersSaveMergedTo(TRSBitmap* Destination, bool FastOutput) {
    return fLayerOps->LayersSaveMergedTo(Destination, FastOutput);
}

bool TRastrumView::LayersSaveMergedTo(const std::string& FileName, bool FastOutput) {
    return fLayerOps->LayersSaveMergedTo(FileName, FastOutput);
}

bool TRastrumView::LayersSaveMergedTo(TStream& Stream, int32_t FileType, bool FastOutput) {
    return fLayerOps->LayersSaveMergedTo(Stream, FileType, FastOutput);
}

TResampleFilter TRastrumView::LayersMergeFilter() const {
    return fLayerOps->LayersMergeFilter();
}

void TRastrumView::SetLayersMergeFilter(TResampleFilter Value) {
    fLayerOps->SetLayersMergeFilter(Value);
}

bool TRastrumView::HasSelectedLayers() {
    return fLayerOps->HasSelectedLayers();
}

bool TRastrumView::SaveSelectedLayers(TStream& Stream) {
    return fLayerOps->SaveSelectedLayers(Stream);
}

bool TRastrumView::RenderCurrentLayer(TRSBitmap& Dest) {
    return fLayerOps->RenderCurrentLayer(Dest);
}

bool TRastrumView::RemoveCutLayers(bool RecordUndo) {
    return fLayerOps->RemoveCutLayers(RecordUndo);
}

int32_t TRastrumView::AddEmptyImageLayer() {
    return fLayerOps->AddEmptyImageLayer();
}

void TRastrumView::LayersSelectByGroupIndex(int32_t GroupIndex, bool Select, bool UserAction) {
    fLayerOps->LayersSelectByGroupIndex(GroupIndex, Select, UserAction);
}

void TRastrumView::LayersConvertLayersEx(int32_t LayerIndex, TRSLayerKind NewKind, double QualityFactor,
                                         bool CropAlpha, bool ConvertImages, bool DoSaveUndo,
                                         bool SmoothEdges) {
    fLayerOps->LayersConvertLayersEx(LayerIndex, NewKind, QualityFactor, CropAlpha, ConvertImages, DoSaveUndo,
                                     SmoothEdges);
}

TRSRectangle TRastrumView::LayersRect(bool SelOnly, bool ExcludeLayer0) {
    return fLayerOps->LayersRect(SelOnly, ExcludeLayer0);
}

int32_t TRastrumView::LayersNameToIndex(const std::string& Name, bool MatchCase) const {
    return fLayerOps->LayersNameToIndex(Name, MatchCase);
}

} // namespace rs
