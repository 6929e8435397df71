#pragma once
// The types the stack editor shares with the views that hold one: the grips of a box, how
// they look, the events an edited item reports and when resizing keeps an item's ratio.
#include <cstdint>

#include "graphics_types.h"
#include "uitypes.h"

namespace rs {

// The grips of selections and layers.
enum class TRSGrip : uint8_t {
    rsNone = 0,
    rsTopLeft = 1,
    rsTopRight = 2,
    rsBottomRight = 3,
    rsBottomLeft = 4,
    rsLeftSide = 5,
    rsRightSide = 6,
    rsTopSide = 7,
    rsBottomSide = 8,
    rsRotationCenter = 9,
    rsRotate = 10,
};

// How selection grips look: Size is the half-width in client pixels.
enum class TRSGripShape : uint8_t { rsgsBox, rsgsCircle };
struct TRSGripStyle {
    int32_t Size = 5;
    TColor Color = clBlack;
    TColor FillColor = static_cast<TColor>(0x9DF5FF);
    TBrushStyle BrushStyle = TBrushStyle::bsSolid;
    TRSGripShape Shape = TRSGripShape::rsgsCircle;
};

// What a layer event tells the application.
enum class TRSLayerEvent : uint8_t {
    rslSelected,
    rslMoved,
    rslResized,
    rslMoving,
    rslResizing,
    rslRotating,
    rslRotated,
    rslBeginResizing,
    rslBeginRotating,
    rslBeginMoving,
    rslDeselected,
    rslEdited,
    rslBeginCreating,
    rslCreating,
    rslCreated,
    rslAction,
    rslLeftClicked,
    rslRightClicked,
    rslDblClicked,
    rslMouseOver,
    rslEditedPoints,
    rslAddedPoint,
    rslMovedPoint,
    rslArranged,
    rslBeforeRemove,
    rslRemoved,
    rslEditedProps,
    rslTextEditorClick,
    rslTextEditorChange,
    rslNewLayer,
};

// When resizing a layer by its grips keeps its aspect ratio: never, while Alt is held,
// always, on corner grips (or with Alt), on corner grips of layers with a preferred ratio.
enum class TRSLayersResizeAspectRatio : uint8_t {
    rsarDisabled,
    rsarALTKey,
    rsarAlways,
    rsarAlwaysOnCornerGrip,
    rsarLayerDefaultOnCornerGrip,
};

} // namespace rs
