// The image view's side of its seeking (rsviewseek.h): the host that tells the view's seek
// event and names its PDF viewer, and the view's names of the part.
#include "rastrumview.h"
#include "rastrumview_parts_p.h"
#include "rsviewseek.h"
#include "rsxuserinteractions.h"

namespace rs {

namespace {

class TSeekHost final : public IRSViewSeekHost {
  public:
    explicit TSeekHost(TRastrumView& View) : V(View) {}
    void SeekHeard(TRSIOSeekDestination Destination, const std::string& FileName,
                   int32_t& NewIndex) override {
        if (V.OnImageSeek)
            V.OnImageSeek(&V, Destination, FileName, NewIndex);
    }
    IRSIOPdfViewer* SeekPdfViewer() override { return V.PdfViewer(); }

  private:
    TRastrumView& V;
};

} // namespace

std::unique_ptr<IRSViewSeekHost> NewSeekHost(TRastrumView& View) {
    return std::make_unique<TSeekHost>(View);
}

void TRastrumView::ImageSeek(TRSIOSeekDestination Destination, const std::string& FileName,
                             int32_t& NewIndex) {
    fParts->Seek->ImageSeek(Destination, FileName, NewIndex);
}

IRSIOPdfViewer* TRastrumView::PdfViewer() {
    // The viewer kind's tool is the PDF viewer library's, which serves the I/O component too.
    return dynamic_cast<IRSIOPdfViewer*>(EnabledPdfViewer());
}

void TRastrumView::SyncPdfViewerToBitmap(int32_t DpiX, int32_t DpiY) {
    fParts->Seek->SyncPdfViewerToBitmap(DpiX, DpiY);
}

void TRastrumView::Seek(TRSIOSeekDestination Destination, bool NavigateLayers) {
    fParts->Seek->Seek(Destination, NavigateLayers);
}

bool TRastrumView::CanSeek(TRSIOSeekDestination Destination, bool NavigateLayers) {
    return fParts->Seek->CanSeek(Destination, NavigateLayers);
}

} // namespace rs
