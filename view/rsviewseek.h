#pragma once
// The image view's seeking (TRSViewSeek): frame navigation of the loaded file or, over a view
// of several layers, the previous or next selectable layer, first through the buttons of a
// tool that seeks with buttons of its own; the I/O component's seek event and the PDF viewer
// it turns pages of. A part the view holds in its parts' holder; the view keeps its names
// (Seek, CanSeek, ImageSeek, SyncPdfViewerToBitmap) as one-line forwards. The definitions
// live in the view's unit rastrumview_seek.cpp.
//
// The part works on the view through its public interface alone.
#include <cstdint>
#include <string>

#include "rsioview.h"

namespace rs {

class TRastrumView;

class TRSViewSeek {
  public:
    explicit TRSViewSeek(TRastrumView& View) : V(View) {}
    TRSViewSeek(const TRSViewSeek&) = delete;
    TRSViewSeek& operator=(const TRSViewSeek&) = delete;

    void Seek(TRSIOSeekDestination Destination, bool NavigateLayers);
    bool CanSeek(TRSIOSeekDestination Destination, bool NavigateLayers);
    // The I/O component seeks: the view's OnImageSeek hears of it.
    void ImageSeek(TRSIOSeekDestination Destination, const std::string& FileName, int32_t& NewIndex);
    void SyncPdfViewerToBitmap(int32_t DpiX, int32_t DpiY);

  private:
    TRastrumView& V;
};

} // namespace rs
