#pragma once
// Dragging data between windows and programs (the desktop's drag and drop: XDND on X11).
//
// TDropTarget makes a control's window accept drops while it lives: the handlers decide the
// effect of each position and receive the dropped data's file list ("text/uri-list", bytes as
// they came). StartDrag runs a drag of MIME-typed blocks from a control and returns the
// effect the target chose. Main thread only; the control must outlive the target.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "graphics_types.h"

namespace rs {

class TWinControl;
class TBitmap;

// Effects as the drag-and-drop values of the design: bits, none = 0.
inline constexpr int32_t DROPEFFECT_NONE = 0;
inline constexpr int32_t DROPEFFECT_COPY = 1;
inline constexpr int32_t DROPEFFECT_MOVE = 2;
inline constexpr int32_t DROPEFFECT_LINK = 4;

// Key state bits handed to the handlers.
inline constexpr int32_t MK_LBUTTON = 1;
inline constexpr int32_t MK_RBUTTON = 2;
inline constexpr int32_t MK_SHIFT = 4;
inline constexpr int32_t MK_CONTROL = 8;

struct TDropHandlers {
    // A drag entered (Enter) or moved over (Over) the window: the effect to show at Screen.
    // DROPEFFECT_NONE refuses the drop there (the window system then delivers no drop).
    std::function<int32_t(int32_t KeyState, TPoint Screen)> Enter;
    std::function<int32_t(int32_t KeyState, TPoint Screen)> Over;
    std::function<void()> Leave;
    // The drop: UriList is the data's "text/uri-list" block (empty when it has none).
    // Returns the effect done.
    std::function<int32_t(const std::string& UriList, int32_t KeyState, TPoint Screen)> Drop;
};

class TDropTarget {
  public:
    TDropTarget(TWinControl& Control, TDropHandlers Handlers);
    ~TDropTarget();
    TDropTarget(const TDropTarget&) = delete;
    TDropTarget& operator=(const TDropTarget&) = delete;
    struct TImpl;

  private:
    std::unique_ptr<TImpl> fImpl;
};

// Runs a drag from Source with the given blocks (MIME type, bytes) offering AllowedEffects.
// Image (may be null) is shown under the pointer with HotSpot at the pointer. Returns the
// effect the target did, DROPEFFECT_NONE when the drag was cancelled or refused, or -1 when
// no drag could start (no blocks, no window system).
int32_t StartDrag(TWinControl& Source, const std::vector<std::pair<std::string, std::string>>& Blocks,
                  int32_t AllowedEffects, const TBitmap* Image, TPoint HotSpot);

} // namespace rs
