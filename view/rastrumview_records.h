#pragma once
// The image view's state in records by concern, as its plain values (what the view owns
// through pointers, its layers and its buffers stay members of the view). The view inherits
// them all (TRSViewState), so its code names the fields as before; a new field goes into the
// record of its concern.
#include <cstdint>
#include <string>
#include <vector>

#include "controls.h"
#include "graphics_types.h"
#include "rsdeftypes.h"
#include "rsinteracttypes.h"
#include "rslayerowner.h"
#include "rspenevent.h"
#include "rsselectiontypes.h"
#include "rsundostore.h"
#include "rsview.h"
#include "rsviewrulers.h"
#include "rsviewtypes.h"
#include "tset.h"

namespace rs {

class TCanvas;
class TRastrumView;
class TRSBitmap;

// Scrolling: the scroll-bar ratios.
struct TRSViewScrollRecord {
    double fRXScroll = 1.0, fRYScroll = 1.0;
};

// Overlays: the grid, the highlighted pixel, the zone cursor, the rubber band, the outer
// darkening, the interaction and hover hints, the soft crop.
struct TRSViewOverlayRecord {
    std::string fInteractionHint, fInteractionHintMinText;
    int32_t fInteractionHintX = 0, fInteractionHintY = 0;
    bool fInteractionHintCentered = false;
    bool fEnableInteractionHints = true;
    bool fHoverHintShown = false;
    TRSSoftCropMode fSoftCrop = TRSSoftCropMode::rssfNone;
    int32_t fSoftCropValue = 60;
    TRSGridKind fDisplayGridKind = TRSGridKind::rsdgNone;
    int32_t fDisplayGridLyr = -1;
    TPoint fHighlightedPixel{-1, -1};
    TColor fHighlightedPixelColor = clRed;
    TRSCursorShape fZoneCursor = TRSCursorShape::rscsDefault;
    TSize fZoneCursorSize{50, 50};
    TRSCursorShape fCurrZoneCursor = TRSCursorShape::rscsDefault;
    TSize fCurrZoneCursorSize{50, 50};
    TPoint fZoneCursorPos{-1, -1};
    TRect fLastZoneCursorRect{0, 0, 0, 0};
    TCanvas* fToolPaintCanvas = nullptr;
    bool fRubberBand = false;
    TPoint fRubberBandPoint{0, 0}, fRubberBandMouse{0, 0};
    // The rulers shown and the events passed on to them (kept for rulers made later).
    TRulerDirs fShowRulers;
    TRSRulerEvents fRulerEvents;
};

// Updating and painting: the update and paint locks, what the next update must do, the
// back buffer's state and the paint settings of the layers.
struct TRSViewPaintRecord {
    bool fIsUpdating = false;
    bool fPendingLayersChange = false;
    bool fFullUpdateRequest = true;
    bool fBlockPaint = false;
    bool fUpdateInsideUpdate = false;
    int32_t fMinBitmapSize = 2;
    // The layer whose cached mask the next Update drops (-1: every layer's).
    int32_t fUpdate_MaskCache = -1;
    int32_t fViewStable = 0;
    bool fUpdateBackBuffer = true;
    bool fDragBelowDrawn = false;
    int32_t fLockPaint = 0;
    int32_t fUpdateLocked = 0;
    bool fUpdateInvalidate = true;
    bool fEnableAlphaChannel = true;
    // Invalidation gathered by AddToPendingInvalidateRect ((0, 0, 0, 0): none).
    TRect fPendingInvalidateRect{0, 0, 0, 0};
    // The blurred live background must be made again before it is shown.
    bool fNeedUpdateLiveBackground = true;
};

// The image: the current bitmap, its size and state, the display range
// and the measurement scale, and the view's own life.
struct TRSViewImageRecord {
    bool fDestroying = false;
    // Messages and keys.
    TRSViewModes fPopupMenus;
    double fScaleX = 1.0, fScaleY = 1.0;
    TRSBitmap* fRSBitmap = nullptr;
    bool fRSBitmapValid = true;
    int32_t fBitmapWidth = 0, fBitmapHeight = 0;
    bool fImageHasContent = false;
    bool fModified = false;
    TRSTask fProgressTask = TRSTask::rstUnknown;
    bool fInitialized = false;
    bool fAsyncLoading = false;
};

// The layer list's options.
struct TRSViewLayerListRecord {
    TRSLayerOptions fLayerOptions = DefaultLayerOptions();
};

// Touch gestures and pen input as they run.
struct TRSViewInputRecord {
    TRSPenState fPenState;
};

struct TRSViewState : TRSViewOverlayRecord,
                      TRSViewPaintRecord,
                      TRSViewImageRecord,
                      TRSViewLayerListRecord,
                      TRSViewInputRecord,
                      TRSViewScrollRecord {};

} // namespace rs
