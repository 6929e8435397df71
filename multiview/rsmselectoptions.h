#pragma once
// The thumbnail view's options of selecting with the mouse and the keys: the options of
// selecting several images (MultiSelectionOptions), the mouse's actions (MouseInteract), the
// keys' (KeyInteract), the keyboard's moves of the current image (TRSSeek) and the built-in
// context menus a right click shows (PopupMenus). Beside the view's header and its
// selection, mouse, keys and context-menu parts, which all name them.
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

enum class TRSMKeyInteractItem : uint8_t { mkiMoveSelected, mkiLetterNavigation };
using TRSMKeyInteract = TSet<TRSMKeyInteractItem, 8>;

// The keyboard's moves of the current image.
enum class TRSSeek : uint8_t {
    iskLeft,
    iskRight,
    iskUp,
    iskDown,
    iskPagDown,
    iskPagUp,
    iskFirst,
    iskLast,
    iskPrior,
    iskNext
};

// Which right clicks open a view's built-in context menu: impDefault anywhere, impSelection
// on an image.
enum class TRSMPopupMode : uint8_t { impDefault, impSelection };
using TRSMPopupModes = TSet<TRSMPopupMode, 8>;

} // namespace rs
