// The image view's seeking (rsviewseek.h): frame and layer navigation, the I/O component's
// seek event and the PDF viewer the component turns pages of; the view's names of the part,
// and the display grid's on-off switch.
#include "rastrumio.h"
#include "rastrumview.h"
#include "rastrumview_parts_p.h"
#include "rsviewseek.h"
#include "rsxuserinteractions.h"

namespace rs {

namespace {

bool SeeksBackwards(TRSIOSeekDestination D) {
    return D == TRSIOSeekDestination::rsioSeekFirst || D == TRSIOSeekDestination::rsioSeekPrior;
}

} // namespace

void TRastrumView::ImageSeek(TRSIOSeekDestination Destination, const std::string& FileName,
                             int32_t& NewIndex) {
    fParts->Seek->ImageSeek(Destination, FileName, NewIndex);
}

void TRSViewSeek::ImageSeek(TRSIOSeekDestination Destination, const std::string& FileName,
                            int32_t& NewIndex) {
    if (V.OnImageSeek)
        V.OnImageSeek(&V, Destination, FileName, NewIndex);
}

IRSIOPdfViewer* TRastrumView::PdfViewer() {
    // The viewer kind's tool is the PDF viewer library's, which serves the I/O component too.
    return dynamic_cast<IRSIOPdfViewer*>(EnabledPdfViewer());
}

void TRastrumView::SyncPdfViewerToBitmap(int32_t DpiX, int32_t DpiY) {
    fParts->Seek->SyncPdfViewerToBitmap(DpiX, DpiY);
}

void TRSViewSeek::SyncPdfViewerToBitmap(int32_t DpiX, int32_t DpiY) {
    if (IRSIOPdfViewer* viewer = V.PdfViewer(); viewer && viewer->PageCount() > 0)
        viewer->SyncPageToBitmap(DpiX, DpiY);
}

// The tool that seeks through buttons of its own (the overlay buttons while the application
// handles their clicks), or null.
namespace {

// The tool that seeks through buttons of its own, or null.
TRSUserInteraction* SeekButtonsTool(TRastrumView& V, bool Forward) {
    for (const auto& t : V.UserInteractions())
        if (t->SeekButtonState(Forward) >= 0)
            return t.get();
    return nullptr;
}

} // namespace

void TRastrumView::Seek(TRSIOSeekDestination Destination, bool NavigateLayers) {
    fParts->Seek->Seek(Destination, NavigateLayers);
}

bool TRastrumView::CanSeek(TRSIOSeekDestination Destination, bool NavigateLayers) {
    return fParts->Seek->CanSeek(Destination, NavigateLayers);
}

void TRSViewSeek::Seek(TRSIOSeekDestination Destination, bool NavigateLayers) {
    const bool forward = !SeeksBackwards(Destination);
    if (TRSUserInteraction* t = SeekButtonsTool(V, forward)) {
        // First and last are the buttons with Shift.
        const bool toEnd = Destination == TRSIOSeekDestination::rsioSeekFirst ||
                           Destination == TRSIOSeekDestination::rsioSeekLast;
        if (t->SeekButtonClick(forward, toEnd))
            return;
    }
    if (NavigateLayers && V.LayersCount() > 1) {
        // The previous or next selectable layer, wrapping round the list.
        int32_t idx = SeeksBackwards(Destination) ? -9997 : -9998;
        V.LayersSelectEx(idx, false);
        return;
    }
    V.IO().Seek(Destination, std::string());
}

bool TRSViewSeek::CanSeek(TRSIOSeekDestination Destination, bool NavigateLayers) {
    const bool forward = !SeeksBackwards(Destination);
    if (TRSUserInteraction* t = SeekButtonsTool(V, forward))
        return t->SeekButtonState(forward) > 1;
    if (NavigateLayers && V.LayersCount() > 1)
        return true;
    if (!V.HasIO())
        return false;
    const TIOParams& p = V.IO().Params();
    const int32_t count = p.ImageCount(), index = p.ImageIndex();
    if (count <= 1)
        return false;
    return SeeksBackwards(Destination) ? index > 0 : index < count - 1;
}

} // namespace rs
