#pragma once
// The floating toolbar an image view shows over itself for the modes of its AutoToolbars.
// The window and its buttons belong to the actions library, which sits above the view: it
// installs the maker at start-up (InstallHoverToolbars). Without a maker the view shows none.
#include <cstdint>
#include <functional>
#include <memory>

#include "rsinteracttypes.h"

namespace rs {

class TCustomForm;
class TRastrumView;

// The view's refresh of its hover toolbar, posted to itself at the end of every update and
// on every focus change.
inline constexpr int32_t WM_VIEWREFRESHTOOLBARS = 8025;

// What the view asks of its hover toolbar.
class IRSViewHoverToolbar {
  public:
    virtual ~IRSViewHoverToolbar() = default;
    // The window: the view shows and hides it; it places itself while shown.
    virtual TCustomForm& HoverForm() = 0;
    virtual TRSViewMode ButtonMode() const = 0;
    virtual void SetButtonMode(TRSViewMode V) = 0;
    // True when the buttons depend on the kind of the selected layer and that layer's state
    // is not the one of the last rebuild (the toolbar must be made again).
    virtual bool LayerStateChanged() = 0;
};

// Makes the hover toolbar of View for Mode: created locked, attached to View, given Mode and
// unlocked; hidden until the view shows it.
using TRSViewHoverToolbarMaker =
    std::function<std::unique_ptr<IRSViewHoverToolbar>(TRastrumView& View, TRSViewMode Mode)>;
// Installs the maker (empty: none) and returns the one before.
TRSViewHoverToolbarMaker SetViewHoverToolbarMaker(TRSViewHoverToolbarMaker Maker);

} // namespace rs
