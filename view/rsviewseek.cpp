// The image view's seeking (rsviewseek.h): frame and layer navigation, the I/O component's
// seek event and the PDF viewer the component turns pages of.
#include "rsviewseek.h"

#include "rastrumio.h"
#include "rsviewcomponents.h"
#include "rsviewcontext.h"
#include "rsviewlayerops.h"
#include "rsviewmouse.h"
#include "rsxuserinteractions.h"

namespace rs {

namespace {

bool SeeksBackwards(TRSIOSeekDestination D) {
    return D == TRSIOSeekDestination::rsioSeekFirst || D == TRSIOSeekDestination::rsioSeekPrior;
}

// The tool that seeks through buttons of its own (the overlay buttons while the application
// handles their clicks), or null.
TRSUserInteraction* SeekButtonsTool(TRSViewMouse& Mouse, bool Forward) {
    for (const auto& t : Mouse.Tools())
        if (t->SeekButtonState(Forward) >= 0)
            return t.get();
    return nullptr;
}

} // namespace

void TRSViewSeek::ImageSeek(TRSIOSeekDestination Destination, const std::string& FileName,
                            int32_t& NewIndex) {
    fHost.SeekHeard(Destination, FileName, NewIndex);
}

void TRSViewSeek::SyncPdfViewerToBitmap(int32_t DpiX, int32_t DpiY) {
    if (IRSIOPdfViewer* viewer = fHost.SeekPdfViewer(); viewer && viewer->PageCount() > 0)
        viewer->SyncPageToBitmap(DpiX, DpiY);
}

void TRSViewSeek::Seek(TRSIOSeekDestination Destination, bool NavigateLayers) {
    const bool forward = !SeeksBackwards(Destination);
    if (TRSUserInteraction* t = SeekButtonsTool(fMouse, forward)) {
        // First and last are the buttons with Shift.
        const bool toEnd = Destination == TRSIOSeekDestination::rsioSeekFirst ||
                           Destination == TRSIOSeekDestination::rsioSeekLast;
        if (t->SeekButtonClick(forward, toEnd))
            return;
    }
    if (NavigateLayers && fCtx.Layers().Count() > 1) {
        // The previous or next selectable layer, wrapping round the list.
        int32_t idx = SeeksBackwards(Destination) ? -9997 : -9998;
        fOps.LayersSelectEx(idx, false);
        return;
    }
    fCtx.Components().IO().Seek(Destination, std::string());
}

bool TRSViewSeek::CanSeek(TRSIOSeekDestination Destination, bool NavigateLayers) {
    const bool forward = !SeeksBackwards(Destination);
    if (TRSUserInteraction* t = SeekButtonsTool(fMouse, forward))
        return t->SeekButtonState(forward) > 1;
    if (NavigateLayers && fCtx.Layers().Count() > 1)
        return true;
    TRastrumIO* io = fCtx.Components().MadeIO();
    if (io == nullptr)
        return false;
    const TIOParams& p = io->Params();
    const int32_t count = p.ImageCount(), index = p.ImageIndex();
    if (count <= 1)
        return false;
    return SeeksBackwards(Destination) ? index > 0 : index < count - 1;
}

} // namespace rs
