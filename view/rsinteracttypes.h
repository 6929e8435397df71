#pragma once
// The image view's interaction sets and the modifier behaviours held without a key, the
// alignments of selected layers and how layers are drawn while the view settles.
#include <cstdint>

#include "tset.h"

namespace rs {

// The view's general modes (MouseInteractGeneral), in bit order.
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
inline constexpr int32_t TRSMouseInteractItemCount = 27;
static_assert(static_cast<int32_t>(TRSMouseInteractItems::miPdfSelectRgn) + 1 == TRSMouseInteractItemCount);
using TRSMouseInteract = TSet<TRSMouseInteractItems, 32>;

// The view's layer modes (MouseInteractLayers), in bit order.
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
inline constexpr int32_t TRSMouseInteractLayerItemCount = 14;
static_assert(static_cast<int32_t>(TRSMouseInteractLayerItems::mlEditLayerPoints) + 1 ==
              TRSMouseInteractLayerItemCount);
using TRSMouseInteractLayers = TSet<TRSMouseInteractLayerItems, 16>;

// Behaviours of modifier keys that the program holds on the user's behalf.
enum class TRSShiftLockItem : uint8_t {
    rsssCtrl_SubFromSel,
    rsssCtrl_KeySizing,
    rsssCtrl_DelPoint,
    rsssShift_AddToSel,
    rsssShift_AddLyrSel,
    rsssShift_FastMove,
    rsssShift_RotateLock,
    rsssShift_LineLock,
    rsssShift_CircularCurve,
    rsssShift_MoveSnapping,
    rsssAlt_Curve,
    rsssAlt_MaintainAR,
    rsssAlt_InvertWheel,
};
using TRSShiftLock = TSet<TRSShiftLockItem, 16>;

// What LayersAlign lines up or sizes: the first six against layer 0, the next six among the
// target layers, the last two give every target the largest width or height.
enum class TRSAlignLayers : uint8_t {
    ilaAlignToLeft,
    ilaAlignToRight,
    ilaAlignToTop,
    ilaAlignToBottom,
    ilaAlignToHorizontalCenter,
    ilaAlignToVerticalCenter,
    ilaAlignLeftEdges,
    ilaAlignRightEdges,
    ilaAlignTopEdges,
    ilaAlignBottomEdges,
    ilaAlignHorizontalCenters,
    ilaAlignVerticalCenters,
    ilaMatchWidth,
    ilaMatchHeight,
};

// When layers are drawn in fast quality: always, while the view settles, or never.
enum class TRSFastDrawing : uint8_t { rsfFast, rsfDelayed, rsfNormal };

} // namespace rs
