#pragma once
// What the I/O component needs of a view beyond the view contract (rsviewcontract.h). The
// I/O component attaches to any IRSView; when the view also implements IRSIOView (the image
// view and the multi-image view do) it gets the notices, frame seeking and the PDF viewer.
//
// The view belongs to the main thread. A load or save that runs on one of the component's
// worker threads never calls the view directly: it hands the view a notice
// (PostIONotice), which the view delivers on the main thread (in place of the private window
// messages WM_VIEWUPDATE, WM_VIEWIMAGELOADED, WM_VIEWPROGRESS, WM_VIEWFINISHWORK).
#include <cstdint>
#include <string>

#include "rsviewcontract.h"

namespace rs {

class TObject;
class IRSPdfViewerPages;

// Frame navigation of a multi-frame file.
enum class TRSIOSeekDestination : uint8_t {
    rsioSeekFirst = 0,
    rsioSeekPrior = 1,
    rsioSeekNext = 2,
    rsioSeekLast = 3,
};

// The notices a worker thread hands the view, with their message numbers.
enum class TRSIOViewNotice : uint8_t {
    ionUpdate = 0,      // the view runs Update, then ImageChange (0)
    ionImageLoaded = 1, // the view fires OnImageLoaded with its I/O component as Sender
    ionProgress = 2,    // the view fires OnProgress with the percentage
    ionFinishWork = 3,  // the view fires OnFinishWork and resets its progress task
};
constexpr int32_t WM_VIEWUPDATE = 8024;
constexpr int32_t WM_VIEWIMAGELOADED = 8026;
constexpr int32_t WM_VIEWPROGRESS = 8046;
constexpr int32_t WM_VIEWFINISHWORK = 8047;

class IRSIOView : public IRSView {
  public:
    // True for the multi-image view (whose background the I/O component never changes).
    virtual bool IsMultiImageView() const { return false; }
    // True when the view sits in a window (notices from workers go only to such a view).
    virtual bool HasParentWindow() const = 0;
    // On the main thread: the view updates after an I/O operation (update reason rsurIO).
    virtual void IOUpdate() = 0;
    // From a worker thread: the view creates its window first when it has none (on the
    // main thread, waiting for it), then delivers the notice on the main thread. Param is
    // the percentage of ionProgress, 0 otherwise.
    virtual void PostIONotice(TRSIOViewNotice Notice, int32_t Param) = 0;

    // --- The image view (the answers of other views are the neutral defaults) ---
    // True for the image view, which has layers, a progress task and a PDF viewer.
    virtual bool IsImageView() const { return false; }
    // The view loads its image on workers (IRSView::WaitForImageReady waits for them).
    virtual bool AsyncLoading() const { return false; }
    virtual void SetModified(bool Value) { (void)Value; }
    // On the main thread: fires the view's OnImageLoaded with Sender.
    virtual void FireImageLoaded(TObject* Sender) { (void)Sender; }
    // The view's OnImageSeek, when assigned: may change NewIndex.
    virtual void ImageSeek(TRSIOSeekDestination Destination, const std::string& FileName, int32_t& NewIndex) {
        (void)Destination;
        (void)FileName;
        (void)NewIndex;
    }
    // The PDF viewer while the view shows a PDF document; nullptr otherwise.
    virtual IRSPdfViewerPages* PdfViewer() { return nullptr; }
    // Brings a PDF viewer that needs it in line with the bitmap.
    virtual void SyncPdfViewerToBitmap() {}

  protected:
    ~IRSIOView() = default;
};

} // namespace rs
