#pragma once
// The cell under the pointer (TRSMHover), a part of the thumbnail view: the hover colour and
// the check boxes shown on hover follow it. Nothing changes until the pointer has moved more
// than 10 pixels from where hovering started; then the cell left and the cell entered are
// repainted. Leaving the window repaints the last one; a keyboard move starts afresh.
//
// It asks its holder (IRSMHoverHost: the thumbnail view) whether hovering shows anything now,
// the image at a client point, and to repaint a cell.
#include <cstdint>

#include "graphics_types.h"

namespace rs {

class IRSMHoverHost {
  public:
    virtual ~IRSMHoverHost() = default;
    // Hovering shows something (a hover colour, or check boxes shown on hover) and may be
    // painted now.
    virtual bool HoverShown() = 0;
    // The image at a client point, -1 for none.
    virtual int32_t HoverImageAt(int32_t X, int32_t Y) = 0;
    virtual void HoverRepaint(int32_t idx) = 0;
    // What the base view does as the pointer enters or leaves the window.
    virtual void BaseEnterLeave(bool Entered) = 0;
};

class TRSMHover {
  public:
    explicit TRSMHover(IRSMHoverHost& Host) : fHost(Host) {}
    TRSMHover(const TRSMHover&) = delete;
    TRSMHover& operator=(const TRSMHover&) = delete;

    // The image under the pointer as last tracked (-1: none).
    int32_t Index() const { return fIndex; }
    // The pointer moved to a client point.
    void Track(int32_t X, int32_t Y);
    // The pointer entered or left the window.
    void EnterLeave(bool Entered);
    // Forgets the cell and where hovering started.
    void Reset();

  private:
    IRSMHoverHost& fHost;
    int32_t fIndex = -1;
    TPoint fStart{-1, -1}; // where hovering started (-1: not yet)
};

} // namespace rs
