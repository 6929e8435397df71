#pragma once
// The types of the image view's interface: its layer events, scroll commands, display,
// navigator and grid options, the hooks the libraries above it fill, the older interaction
// names, and the running copy of a view's frames into another view.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "classes.h"
#include "menus.h"
#include "rsinteracttypes.h"
#include "rsmouseinteract.h"
#include "rsstackedittypes.h"
#include "rstransitiontypes.h"
#include "rsview.h"
#include "tset.h"

namespace rs {

class TRastrumView;
class TRSBitmap;
class TTimer;

// One running copy of a view's frames into another view: a ring of bitmaps written from
// the source and read into the target Delay ms later, on a timer of Interval ms.
class TRSPostFramesTarget : public TObject {
  public:
    // Interval must be at least 1 (BeginPostFrames checks it).
    TRSPostFramesTarget(TRastrumView* Source, TRastrumView* Target, int32_t Delay, int32_t Interval);
    ~TRSPostFramesTarget() override;
    TRastrumView* Target() const { return fTarget; }
    int32_t BufferCount() const { return static_cast<int32_t>(fBuffers.size()); }
    int32_t Elapsed() const { return fElapsed; }
    // One tick, as the timer runs it.
    void Tick();

  private:
    TRastrumView* fSource;
    TRastrumView* fTarget;
    int32_t fDelay;
    int32_t fInterval;
    std::unique_ptr<TTimer> fTimer;
    std::vector<std::unique_ptr<TRSBitmap>> fBuffers;
    int32_t fElapsed = 0;
    int32_t fNextToRead = 0;
    int32_t fNextToWrite = 0;
};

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

// How a transition's steps are spread over its duration: TRSTransitionTiming (rstransitiontypes.h).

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
// menu stays empty and is not shown.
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
