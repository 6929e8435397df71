#pragma once
// The view's two interaction sets: what the mouse does in general (zoom, scroll, selections,
// measures, tools) and what it does with layers. Their bit order is the order stored in the
// view state.
#include <cstdint>

#include "tset.h"

namespace rs {

enum class TRSMouseInteractItems : uint8_t {
    miZoom,
    miScroll,
    miMovingScroll,
    miSelect,
    miSelectPolygon,
    miSelectCircle,
    miSelectZoom,
    miSelectMagicWand,
    miSelectLasso,
    miSelectChromaKey,
    miCropTool,
    miBrushTool,
    miCloneTool,
    miRotateTool,
    miColorFill,
    miAlphaFill,
    miMeasureLength,
    miMeasureRect,
    miMeasureEllipse,
    miMeasurePath,
    miMeasureAngle,
    miColorPicker,
    miRetouchTool,
    miSmoothZoom,
    miAdjustBlackWhite,
    miPdfSelectText,
    miPdfSelectRgn,
};
inline constexpr int TRSMouseInteractItemsCount = 27;
static_assert(static_cast<int>(TRSMouseInteractItems::miPdfSelectRgn) + 1 == TRSMouseInteractItemsCount);
using TRSMouseInteract = TSet<TRSMouseInteractItems, TRSMouseInteractItemsCount>;

enum class TRSMouseInteractLayerItems : uint8_t {
    mlMoveLayers,
    mlResizeLayers,
    mlRotateLayers,
    mlCreateImageLayers,
    mlCreateShapeLayers,
    mlCreateLineLayers,
    mlCreatePolylineLayers,
    mlCreateAngleLayers,
    mlCreateTextLayers,
    mlClickCreateLineLayers,
    mlClickCreatePolylineLayers,
    mlDrawCreatePolylineLayers,
    mlClickCreateAngleLayers,
    mlEditLayerPoints,
};
inline constexpr int TRSMouseInteractLayerItemsCount = 14;
static_assert(static_cast<int>(TRSMouseInteractLayerItems::mlEditLayerPoints) + 1 ==
              TRSMouseInteractLayerItemsCount);
using TRSMouseInteractLayers = TSet<TRSMouseInteractLayerItems, TRSMouseInteractLayerItemsCount>;

} // namespace rs
