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

#include "rspdfviewerpages.h"
#include "rsviewcontract.h"

namespace rs {

class TObject;
class TStream;

// The PDF viewer of an image view as the I/O component drives it while the view shows a
// document: its pages (the parameters' frame index and count are the viewer's), the
// document loaded and saved as a whole, printing, and the page shown put into the view's
// image for the component's picture saves. Main thread only, like the view.
class IRSIOPdfViewer : public IRSPdfViewerPages {
  public:
    // Opens the document at the stream's position (Password may be empty). A document the
    // engine refuses raises after the viewer has emptied itself.
    virtual void LoadFromStream(TStream& Stream, const std::string& Password) = 0;
    // The document as edited, whole, without its security.
    virtual void SaveToStream(TStream& Stream) = 0;
    // Prints the document, the print dialog first (ShowPrintDialog) with the job named
    // TaskName; false when nothing was printed.
    virtual bool Print(bool ShowPrintDialog, const std::string& TaskName) = 0;
    // The page shown is not the view's image yet.
    virtual bool NeedSync() const = 0;
    // Puts the page shown into the view's image, rendered at DpiX x DpiY dots per inch (0 or
    // less: at its size in the view); nothing when the image already holds it so.
    virtual void SyncPageToBitmap(int32_t DpiX, int32_t DpiY) = 0;

  protected:
    ~IRSIOPdfViewer() = default;
};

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
    // The PDF viewer while the view shows a PDF document (its viewer is switched on);
    // nullptr otherwise.
    virtual IRSIOPdfViewer* PdfViewer() { return nullptr; }
    // Brings a PDF viewer that needs it in line with the bitmap: the page shown goes into the
    // view's image at DpiX x DpiY (0 or less: its size in the view).
    virtual void SyncPdfViewerToBitmap(int32_t DpiX, int32_t DpiY) {
        (void)DpiX;
        (void)DpiY;
    }

  protected:
    ~IRSIOView() = default;
};

} // namespace rs
