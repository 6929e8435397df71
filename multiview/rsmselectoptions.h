#pragma once
// The thumbnail view's options of selecting with the mouse: the options of selecting several
// images (MultiSelectionOptions) and the mouse's actions (MouseInteract). Beside the view's
// header and its selection and mouse parts, which all name them.
#include <cstdint>

#include "tset.h"

namespace rs {

enum class TRSMultiSelectionOption : uint8_t {
    rsmoRegion,
    rsmoSelectOnMouseUp,
    rsmoLeaveOneSelected,
    rsmoRegionOnShift,
    rsmoOptimizeForDragging,
    rsmoSelectOnRightClick,
    rsmoForceCTRLKey,
    rsmoHideSelectionRect,
    rsmoDontSortMultiSelection,
    rsmoPreventRectSelection,
};
using TRSMultiSelectionOptions = TSet<TRSMultiSelectionOption, 16>;

enum class TRSMMouseInteractItem : uint8_t { mmiScroll, mmiSelect };
using TRSMMouseInteract = TSet<TRSMMouseInteractItem, 8>;

} // namespace rs
