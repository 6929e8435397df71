#pragma once
// What the I/O component needs of the view it is attached to. The image view and the
// multi-image view implement IRSIOView; the I/O component (rastrumio.h) only calls it.
//
// The view belongs to the main thread. A load or save that runs on one of the component's
// worker threads never calls the view directly: it hands the view a notice
// (PostIONotice), which the view delivers on the main thread (in place of the private window
// messages WM_VIEWUPDATE, WM_VIEWIMAGELOADED, WM_VIEWPROGRESS, WM_VIEWFINISHWORK).
#include <cstdint>
#include <functional>
#include <string>

#include "graphics_types.h"

namespace rs {

class TBitmap;
class TComponent;
class TObject;
class TRSBitmap;
class IRSPdfViewerPages;
class IRSIOView;

// What a component (the I/O component, the processing component) is doing; progress
// displays read it.
enum class TRSTask : uint8_t {
    rstUnknown = 0,
    rstLoading = 1,
    rstSaving = 2,
    rstOtherIO = 3, // a frame or page inserted into an existing file
    rstAcquisition = 4,
    rstPrinting = 5,
    rstProcessing = 6,
    rstAnalysis = 7,
    rstResampling = 8,
    rstRotating = 9,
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

// Codes of a bitmap-change callback.
constexpr int32_t RS_VIEWCHANGE_BITMAPOBJECT = 0; // the view's current bitmap is another object
constexpr int32_t RS_VIEWCHANGE_DESTROYING = 1;   // the view is being destroyed
constexpr int32_t RS_VIEWCHANGE_IMAGE = 2;        // the image changed

// Called by a view for each registered listener: Component is the object given at
// registration, Change one of the codes above (others may come and are to be ignored).
using TRSViewBitmapChangeEvent = std::function<void(TObject* Component, IRSIOView* View, int32_t Change)>;

class IRSIOView {
  public:
    // The view as a component: the I/O component links itself to it for free
    // notification, so that it forgets the view when the view is destroyed.
    virtual TComponent* ViewComponent() = 0;

    // --- Every view ---
    // The current image bitmap; nullptr for a legacy view that keeps its image in a
    // class-library bitmap (GetBitmap), or when the current layer holds no image.
    virtual TRSBitmap* GetRSBitmap() = 0;
    // The class-library bitmap of a legacy view; nullptr otherwise.
    virtual TBitmap* GetBitmap() { return nullptr; }
    virtual TColor Background() const = 0;
    virtual void SetBackground(TColor Value) = 0;
    // True for the multi-image view (whose background the I/O component never changes).
    virtual bool IsMultiImageView() const { return false; }
    // True when the view sits in a window (notices from workers go only to such a view).
    virtual bool HasParentWindow() const = 0;
    // Registers Callback; the returned handle removes it. RemoveBitmapChangeEvent ignores
    // nullptr and unknown handles.
    virtual void* RegisterBitmapChangeEvent(TRSViewBitmapChangeEvent Callback, TObject* Component) = 0;
    virtual void RemoveBitmapChangeEvent(void* Handle) = 0;
    // On the main thread: the view updates after an I/O operation (update reason rsurIO).
    virtual void IOUpdate() = 0;
    // On the main thread: the view and its listeners learn that the image changed.
    virtual void ImageChange(int32_t ChangeSource) = 0;
    // From a worker thread: the view creates its window first when it has none (on the
    // main thread, waiting for it), then delivers the notice on the main thread. Param is
    // the percentage of ionProgress, 0 otherwise.
    virtual void PostIONotice(TRSIOViewNotice Notice, int32_t Param) = 0;

    // --- The image view (the answers of other views are the neutral defaults) ---
    // True for the image view, which has layers, a progress task and a PDF viewer.
    virtual bool IsImageView() const { return false; }
    // The view loads its image on workers; WaitForImageReady waits for them.
    virtual bool AsyncLoading() const { return false; }
    virtual void WaitForImageReady() {}
    // The current layer holds an image bitmap.
    virtual bool IsRSBitmapValid() { return GetRSBitmap() != nullptr; }
    virtual int32_t LayersCurrent() const { return 0; }
    virtual void SetLayersCurrent(int32_t Index) { (void)Index; }
    virtual int32_t LayersCount() const { return 1; }
    virtual void SetProgressTask(TRSTask Task) { (void)Task; }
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
