#pragma once
// The view's two interaction sets: what the mouse does in general (zoom, scroll, selections,
// measures, tools) and what it does with layers. Their bit order is the order stored in the
// view state.
#include <cstdint>

#include "rslayerowner.h"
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

// What each interaction item is to the rules that apply the sets: one row per item.
struct TRSMouseItemRule {
    bool Keeps;         // survives an exclusive item (zoom, moving scroll, smooth zoom, PDF text)
    bool Exclusive;     // a candidate for the exclusive item of a general change
    bool PolygonLike;   // as exclusive item: zoom modes go
    bool Tool;          // as exclusive item: a tool (zoom modes go)
    bool SelectionMode; // a selection mode
    bool LayerDrops;    // dropped when layer modes are set
    int8_t MeasureKind; // the layer kind a measure draws with, -1 for none
};
inline constexpr int8_t kNoKind = -1;
inline constexpr TRSMouseItemRule kMouseItemRules[TRSMouseInteractItemsCount] = {
    //  Keeps  Excl   Poly   Tool   Sel    LDrop  Measure
    {true, false, false, false, false, false, kNoKind}, // miZoom
    {false, true, false, false, false, true, kNoKind},  // miScroll
    {true, false, false, false, false, false, kNoKind}, // miMovingScroll
    {false, true, false, false, true, false, kNoKind},  // miSelect
    {false, true, true, false, true, false, kNoKind},   // miSelectPolygon
    {false, true, false, false, true, false, kNoKind},  // miSelectCircle
    {false, true, false, false, false, true, kNoKind},  // miSelectZoom
    {false, true, true, false, true, false, kNoKind},   // miSelectMagicWand
    {false, true, true, false, true, false, kNoKind},   // miSelectLasso
    {false, true, true, false, true, false, kNoKind},   // miSelectChromaKey
    {false, true, false, true, false, true, kNoKind},   // miCropTool
    {false, true, false, true, false, true, kNoKind},   // miBrushTool
    {false, true, false, true, false, true, kNoKind},   // miCloneTool
    {false, true, false, true, false, true, kNoKind},   // miRotateTool
    {false, true, false, true, false, true, kNoKind},   // miColorFill
    {false, true, false, true, false, true, kNoKind},   // miAlphaFill
    {false, true, false, false, false, true, 2},        // miMeasureLength: line
    {false, true, false, false, false, true, 4},        // miMeasureRect: text
    {false, true, false, false, false, true, 4},        // miMeasureEllipse: text
    {false, true, false, false, false, true, 3},        // miMeasurePath: polyline
    {false, true, false, false, false, true, 5},        // miMeasureAngle: angle
    {false, true, false, true, false, true, kNoKind},   // miColorPicker
    {false, true, false, true, false, true, kNoKind},   // miRetouchTool
    {true, false, false, false, false, false, kNoKind}, // miSmoothZoom
    {false, true, false, false, false, true, kNoKind},  // miAdjustBlackWhite
    {true, false, false, false, false, false, kNoKind}, // miPdfSelectText
    {false, true, false, false, true, false, kNoKind},  // miPdfSelectRgn
};

// What the layer items are: the creation items (drag or click) with the kind they create.
struct TRSMouseLayerItemRule {
    bool DragCreate;
    bool ClickCreate;
    bool Edit; // move, resize, rotate
    int8_t Kind;
};
inline constexpr TRSMouseLayerItemRule kMouseLayerItemRules[TRSMouseInteractLayerItemsCount] = {
    {false, false, true, kNoKind},  // mlMoveLayers
    {false, false, true, kNoKind},  // mlResizeLayers
    {false, false, true, kNoKind},  // mlRotateLayers
    {true, false, false, 0},        // mlCreateImageLayers
    {true, false, false, 1},        // mlCreateShapeLayers
    {true, false, false, 2},        // mlCreateLineLayers
    {true, false, false, 3},        // mlCreatePolylineLayers
    {true, false, false, 5},        // mlCreateAngleLayers
    {true, false, false, 4},        // mlCreateTextLayers
    {false, true, false, 2},        // mlClickCreateLineLayers
    {false, true, false, 3},        // mlClickCreatePolylineLayers
    {false, true, false, 3},        // mlDrawCreatePolylineLayers
    {false, true, false, 5},        // mlClickCreateAngleLayers
    {false, false, false, kNoKind}, // mlEditLayerPoints
};

// The sets after applying them, and what they make the view do.
struct TRSMouseModes {
    TRSMouseInteract General;
    TRSMouseInteractLayers Layers;
    int32_t ExclusiveGeneral = -1; // the exclusive item chosen (general or layer item), -1 none
    int32_t ExclusiveLayer = -1;
    bool PolygonLike = false;
    bool ToolChosen = false;
    bool DragCreate = false;
    bool ClickCreate = false;
    bool LayerEdit = false;
    TRSLayerKind Kind = TRSLayerKind::rslkImage;
};

// Applies the rules to the new sets G and L (OldG and OldL the sets before; GeneralChange:
// which set the caller changed). ShowRotationGrip: loShowRotationGrip is on.
TRSMouseModes ApplyMouseInteractRules(TRSMouseInteract G, TRSMouseInteractLayers L,
                                      const TRSMouseInteract& OldG, const TRSMouseInteractLayers& OldL,
                                      bool GeneralChange, bool ShowRotationGrip);

// The selection modes (miSelect, miSelectPolygon, miSelectCircle, miSelectMagicWand,
// miSelectLasso, miSelectChromaKey, miPdfSelectRgn).
TRSMouseInteract SelectionModes();

} // namespace rs
