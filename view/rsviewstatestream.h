#pragma once
// The image view's state stream (TRSViewStateStream): the selection, zoom, origin, display and
// interaction settings and all layers in one stream, written as the newest version and read
// from every version, and the view's way back to the state of a new view. A part the view
// holds in its parts' holder; the view keeps its public names (SaveState, LoadState,
// ResetState) as one-line forwards (rastrumview_state.cpp), where they are described. The
// definitions live in rsviewstatestream.cpp.
//
// The values go through the shared state reader and writer (rsstatestream.h), which the
// thumbnail view's snapshot uses as well; the layers inside the stream are the layer files'
// (rsviewlayerfiles.h). The part reads and sets the values on the parts that keep them: the
// shared context's viewport, update, selection and components, and the parts it is handed
// (the mouse's interaction sets, the overlays' grid, the layer operations and files, the
// binding's legacy storage, the playback clock). It asks its host (IRSViewStateHost) for what
// the view alone keeps (background, scroll bars, its sizes, its image bitmap) and for the
// view's names a descendant may extend (the paint lock, Deselect, Blank).
#include <cstdint>
#include <string>

#include "graphics_types.h"
#include "rsdeftypes.h"
#include "rsviewframetypes.h"

namespace rs {

class TRSBitmap;
class TRSPlaybackClock;
class TRSViewBinding;
class TRSViewContext;
class TRSViewLayerFiles;
class TRSViewLayerOps;
class TRSViewMouse;
class TRSViewOverlays;
class TStream;

// What the state stream asks of the view: what the view alone keeps, and what a descendant of
// the view may extend.
class IRSViewStateHost {
  public:
    virtual ~IRSViewStateHost() = default;
    // The view's background style and scroll bars.
    virtual TRSBackgroundStyle StateBackgroundStyle() = 0;
    virtual void StateSetBackgroundStyle(TRSBackgroundStyle Value) = 0;
    virtual TScrollStyle StateScrollBars() = 0;
    virtual void StateSetScrollBars(TScrollStyle Value) = 0;
    virtual bool StateScrollBarsAlwaysVisible() = 0;
    virtual void StateSetScrollBarsAlwaysVisible(bool Value) = 0;
    // The client's and the control's sizes.
    virtual TSize StateClientSize() = 0;
    virtual TSize StateControlSize() = 0;
    // The image bitmap the view shows and edits.
    virtual TRSBitmap* StateBitmap() = 0;
    // The view's own, which a descendant may extend.
    virtual void StateLockPaint() = 0;
    virtual void StateUnlockPaint() = 0;
    virtual void StateDeselect() = 0;
    virtual void StateBlank() = 0;
};

class TRSViewStateStream {
  public:
    TRSViewStateStream(TRSViewContext& Context, IRSViewStateHost& Host, TRSViewMouse& Mouse,
                       TRSViewOverlays& Overlays, TRSViewLayerOps& Ops, TRSViewLayerFiles& Files,
                       TRSViewBinding& Binding, TRSPlaybackClock& Clock)
        : fCtx(Context), fHost(Host), fMouse(Mouse), fOverlays(Overlays), fOps(Ops), fFiles(Files),
          fBinding(Binding), fClock(Clock) {}
    TRSViewStateStream(const TRSViewStateStream&) = delete;
    TRSViewStateStream& operator=(const TRSViewStateStream&) = delete;

    void Save(TStream& Stream);
    void Save(const std::string& FileName);
    // Reads and checks everything before anything is applied; false, the view unchanged,
    // for a stream it refuses.
    bool Load(TStream& Stream);
    bool Load(const std::string& FileName);
    void Reset();

  private:
    TRSViewContext& fCtx;
    IRSViewStateHost& fHost;
    TRSViewMouse& fMouse;
    TRSViewOverlays& fOverlays;
    TRSViewLayerOps& fOps;
    TRSViewLayerFiles& fFiles;
    TRSViewBinding& fBinding;
    TRSPlaybackClock& fClock;
};

} // namespace rs
