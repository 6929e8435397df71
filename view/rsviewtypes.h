#pragma once
// The types of the image view's interface: its layer events, scroll commands, display,
// navigator and grid options, the hooks the libraries above it fill and the older interaction
// names.
#include <cstdint>
#include <functional>
#include <string>

#include "rsinteracttypes.h"
#include "rsmouseinteract.h"
#include "rsstackedittypes.h"
#include "rsview.h"
#include "tset.h"

namespace rs {

class TComponent;
class TPopupMenu;
class TRastrumView;

enum class TRSScrollCommand : uint8_t {
    rsscPosition,
    rsscBottom,
    rsscTop,
    rsscLineDown,
    rsscLineUp,
    rsscPageDown,
    rsscPageUp,
};

// When a polyline layer made point by point closes: never, when it ends near its first
// point, always.
enum class TRSPolylineClosingMode : uint8_t { rscmNever, rscmOnNearFinish, rscmAlways };

// The display options the view acts on so far.
// How the view draws what lies outside the background image (layer 0).
enum class TRSSoftCropMode : uint8_t { rssfNone, rssfAlphaBlend, rssfGrid, rssfAdd };

enum class TRSDisplayOptionsItem : uint8_t {
    rsdoMaintainAROnZoomSelect,
    rsdoDisableAutoFitWhenZoom,
    rsdoPaintWhenOffScreen,
};
using TRSDisplayOptions = TSet<TRSDisplayOptionsItem, 8>;

// How a view works with the view linked as its navigator.
enum class TRSNavigatorOptionsItem : uint8_t {
    rsnoMouseWheelZoom,                // the navigator's wheel zooms the source view
    rsnoMarkOuter,                     // the navigator darkens what lies outside its frame
    rsnoDontAssignNavBitmap,           // the navigator keeps its own bitmap
    rsnoDontPaintSrcBitmap,            // the source is not repainted when the frame follows it
    rsnoDontRefreshSrcIfNavNotFocused, // moving the frame scrolls the source only with the focus
};
using TRSNavigatorOptions = TSet<TRSNavigatorOptionsItem, 8>;

// What the view draws as a grid over the image.
enum class TRSGridKind : uint8_t {
    rsdgNone,
    rsdgPixelGrid,
    rsdgGuideLines,
    rsdgRulerGuides,
    rsdgSnapPoints,
    rsdgAuto,
};

// The processing component of a view is made by the processing library, which sits above
// the view: it fills this hook at start-up. The component is owned by the view.
using TRSViewProcFactory = std::function<TComponent*(TRastrumView* View)>;
void SetViewProcFactory(TRSViewProcFactory Factory);

// The copy of a view's selected area onto the clipboard by its processing component (with
// TestOnly: whether there is one to copy); the processing library fills it with the factory.
using TRSViewSelectionCopy = std::function<bool(TRastrumView& View, bool TestOnly)>;
void SetViewSelectionCopy(TRSViewSelectionCopy Copy);

// Fills the view's automatic pop-up menu with the actions of a mode's buttons (menu
// identifiers from MenuIdBase); the actions library installs it. Without it the automatic
// menu lists the command registry's rows of the mode (rsviewcontextmenu.h); an empty menu is
// not shown.
using TRSViewPopupMenuFiller =
    std::function<void(TPopupMenu& Popup, TRastrumView& View, TRSViewMode Mode, int32_t MenuIdBase)>;
void SetViewPopupMenuFiller(TRSViewPopupMenuFiller Filler);

// Interaction sets as forms of older versions stored them: one set "MouseInteract" whose
// element names are recognised by a checksum (the sum over the characters of position,
// counted from 1, xor character code). The general modes of those days add themselves to
// General; their layer modes (named with "mi" for "ml", the angle layers excepted) add the
// layer mode to Layers; other names are ignored. False when the name was ignored.
bool ReadOldMouseInteractName(const std::string& Name, TRSMouseInteract& General,
                              TRSMouseInteractLayers& Layers);

} // namespace rs
