#pragma once
// Where a hover toolbar goes: the window beside its target rectangle (the view, the
// selection, the selected layer, the editor or its selected text) according to the
// toolbar parameters' Position and Alignment, kept inside the monitor's work area. Pure
// functions of rectangles, so the rules are checked against any work area.
#include <cstdint>

#include "graphics_types.h"
#include "rssettings_types.h"
#include "uitypes.h"

namespace rs {

struct TRSHoverPlacement {
    TRect Target;   // screen rectangle the toolbar belongs to
    TRect WorkArea; // work area of the target's monitor
    int32_t ToolbarWidth = 0;
    int32_t ToolbarHeight = 0;
    int32_t Border = 1; // the window's border around the toolbar (each side)
    TRSToolbarPosition Position = TRSToolbarPosition::rspAbove;
    TAlignment Alignment = TAlignment::taCenter;
};

// The window bounds (toolbar plus border) of a view's hover toolbar. "Above" and "below"
// keep a 4-pixel gap to the target, "top" and "bottom" lie inside its edge; the window
// never leaves the work area's left, top, right or bottom edge (a window taller than the
// work area keeps its top inside).
TRect RSPlaceViewHoverToolbar(const TRSHoverPlacement& P);
// The window bounds of a rich edit's hover toolbar: the same horizontal rule, kept inside
// the work area's sides as well; vertically "above" and "top" stop at the work area's top
// and "below" moves above the work area's bottom edge when it would cross it.
TRect RSPlaceRichEditHoverToolbar(const TRSHoverPlacement& P);

} // namespace rs
