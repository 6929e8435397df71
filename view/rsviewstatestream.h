#pragma once
// The image view's state stream (TRSViewStateStream): the selection, zoom, origin, display and
// interaction settings and all layers in one stream, written as the newest version and read
// from every version, and the view's way back to the state of a new view. A part the view
// holds in its parts' holder; the view keeps its public names (SaveState, LoadState,
// ResetState) as one-line forwards (rastrumview_state.cpp), where they are described. The
// definitions live in the view's unit rastrumview_statestream.cpp.
//
// The values go through the shared state reader and writer (rsstatestream.h), which the
// thumbnail view's snapshot uses as well; the layers inside the stream are the layer files'
// (rsviewlayerfiles.h). The part works on the view through its public interface and asks its
// holder (IRSViewStateHost) only for what the view does not publish.
#include <string>

namespace rs {

class IRSUndoRecorder;
class TRastrumView;
class TRSViewContext;
class TRSViewLayerFiles;
class TStream;

// What the state stream asks of the view beyond its public interface.
class IRSViewStateHost {
  public:
    virtual ~IRSViewStateHost() = default;
    // The view's layer files: the layers inside a state are parsed and put in place by them.
    virtual TRSViewLayerFiles& LayerFiles() = 0;
    // The undo recorder when the processing component was made; nullptr otherwise (asking
    // makes nothing).
    virtual IRSUndoRecorder* MadeUndoRecorder() = 0;
};

class TRSViewStateStream {
  public:
    TRSViewStateStream(TRastrumView& View, TRSViewContext& Context, IRSViewStateHost& Host)
        : V(View), fCtx(Context), fHost(Host) {}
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
    TRastrumView& V;
    TRSViewContext& fCtx;
    IRSViewStateHost& fHost;
};

} // namespace rs
