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

// Overlays: the canvas the tools draw their marks on.
struct TRSViewOverlayRecord {
    TCanvas* fToolPaintCanvas = nullptr;
};

// The image: the current bitmap, its size and state, and the view's own life.
struct TRSViewImageRecord {
    bool fDestroying = false;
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

struct TRSViewState : TRSViewOverlayRecord, TRSViewImageRecord, TRSViewLayerListRecord {};

} // namespace rs
