#pragma once
// The modifier behaviours the image view holds without a key, the alignments of selected
// layers and how layers are drawn while the view settles (the interaction sets are in
// rsmouseinteract.h).
#include <cstdint>

#include "tset.h"

namespace rs {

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

// What a smooth scroll or zoom reports when it ends.
enum class TRSSmoothTask : uint8_t { rsstScroll, rsstZoom };

// The situations a view offers its pop-up menus and hover toolbars for.
enum class TRSViewMode : uint8_t {
    rsvViewing,
    rsvEditing,
    rsvLayerEditing,
    rsvSelection,
    rsvLayerSelection,
    rsvPdfViewing,
    rsvPdfEditing,
};
using TRSViewModes = TSet<TRSViewMode, 8>;

} // namespace rs
