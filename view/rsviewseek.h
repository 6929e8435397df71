#pragma once
// The image view's seeking (TRSViewSeek): frame navigation of the loaded file or, over a view
// of several layers, the previous or next selectable layer, first through the buttons of a
// tool that seeks with buttons of its own; the I/O component's seek event and the PDF viewer
// it turns pages of. A part the view holds in its parts' holder; the view keeps its names
// (Seek, CanSeek, ImageSeek, SyncPdfViewerToBitmap) as one-line forwards
// (rastrumview_seek.cpp). The definitions live in rsviewseek.cpp.
//
// The part reads the layers and the I/O component from the shared context, asks the mouse
// part for its tools and selects layers through the layer operations; its host
// (IRSViewSeekHost) tells the view's event and names the view's PDF viewer.
#include <cstdint>
#include <string>

#include "rsioview.h"

namespace rs {

class TRSViewContext;
class TRSViewLayerOps;
class TRSViewMouse;

// What the seeking asks of the view.
class IRSViewSeekHost {
  public:
    virtual ~IRSViewSeekHost() = default;
    // The view's OnImageSeek, when set.
    virtual void SeekHeard(TRSIOSeekDestination Destination, const std::string& FileName,
                           int32_t& NewIndex) = 0;
    // The view's switched-on PDF viewer (its PdfViewer), or null.
    virtual IRSIOPdfViewer* SeekPdfViewer() = 0;
};

class TRSViewSeek {
  public:
    TRSViewSeek(TRSViewContext& Context, IRSViewSeekHost& Host, TRSViewMouse& Mouse, TRSViewLayerOps& Ops)
        : fCtx(Context), fHost(Host), fMouse(Mouse), fOps(Ops) {}
    TRSViewSeek(const TRSViewSeek&) = delete;
    TRSViewSeek& operator=(const TRSViewSeek&) = delete;

    void Seek(TRSIOSeekDestination Destination, bool NavigateLayers);
    bool CanSeek(TRSIOSeekDestination Destination, bool NavigateLayers);
    // The I/O component seeks: the view's OnImageSeek hears of it.
    void ImageSeek(TRSIOSeekDestination Destination, const std::string& FileName, int32_t& NewIndex);
    void SyncPdfViewerToBitmap(int32_t DpiX, int32_t DpiY);

  private:
    TRSViewContext& fCtx;
    IRSViewSeekHost& fHost;
    TRSViewMouse& fMouse;
    TRSViewLayerOps& fOps;
};

} // namespace rs
