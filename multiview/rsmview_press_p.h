#pragma once
// The thumbnail view's press of a mouse button and the drag that follows it, as the mouse
// handlers (rsmview_select.cpp) keep it between their calls; client coordinates.
#include <cstdint>

#include "graphics_types.h"
#include "uitypes.h"

namespace rs {

struct TRSMPress {
    // Where the button went down, and the view's scroll origin then.
    int32_t HSX1 = 0, HSY1 = 0, HSVX1 = 0, HSVY1 = 0;
    // The image the press hit (-1: none), the one to select at the release, the last image
    // the drag passed and the last cell the rubber band reached.
    int32_t HSIdx = -1, SelectIdxOnMouseUp = -1, LHSIdx = -1, LastRegionIdx = -1;
    // The pressed image was selected; the drag selected several; the button is down; the
    // press is the second of a double click.
    bool HSIdxSelected = false, HaveMultiselected = false, MDown = false, DoubleClicking = false;
    // The rubber band is shown, and where.
    bool DrawMouseSelection = false;
    TRect DrawMouseSelectionRect{};
    int32_t LastMouseMoveX = 0, LastMouseMoveY = 0;
    // The keys held at the mouse event being handled.
    TShiftState EventShift;
};

} // namespace rs
