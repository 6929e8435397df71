#pragma once
// What every component needs of a view it works on: the view contract. The image view
// implements IRSView; the I/O component and the processing component attach to any IRSView,
// and the layers, the view tools and the dialogs reach the view through it. A view offers
// more by implementing more interfaces, which a component asks for with dynamic_cast:
// IRSIOView (io/rsioview.h: notices from I/O workers, frame seeking, the PDF viewer) and
// IRSUndoSnapshots (rsundostore.h: undo snapshots of its selection and layers).
//
// This unit sits below every folder that uses it, so a view (view/, above io/ and below
// processing/) implements it without including anything of the floors above it.
#include <cstdint>
#include <functional>
#include <vector>

#include "graphics_types.h"

namespace rs {

class TBitmap;
class TComponent;
class TRSBitmap;
class TRSMask;
class TStream;
class IRSView;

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

// What a bitmap-change callback is told. A listener ignores the codes it does not know.
enum class TRSChangeType : uint8_t {
    rsctGeneral = 0,        // the view's current bitmap is another object (new layer, image replaced)
    rsctDestroying = 1,     // the view is being destroyed
    rsctImageChange = 2,    // the image changed
    rsctLayerSelection = 3, // another layer (or page) became current
    rsctMViewContent = 4,   // the images of a multi-image view changed
    rsctDocChange = 5,      // the document shown changed
};
constexpr int TRSChangeTypeCount = 6;
static_assert(static_cast<int>(TRSChangeType::rsctDocChange) + 1 == TRSChangeTypeCount);

// Called by a view for each registered listener, on the main thread.
using TRSBitmapChangeEvent = std::function<void(IRSView* View, TRSChangeType Change)>;

class IRSView {
  public:
    // The view as a component: a component that follows the view links itself to it for
    // free notification, so that it forgets the view when the view is destroyed.
    virtual TComponent* ViewComponent() = 0;

    // --- image ---
    // The current layer's image bitmap; nullptr when the current layer holds none, or for a
    // legacy view that keeps its image in a class-library bitmap (GetBitmap).
    virtual TRSBitmap* GetRSBitmap() = 0;
    // The class-library bitmap of a legacy view; nullptr otherwise.
    virtual TBitmap* GetBitmap() { return nullptr; }
    // Waits until an asynchronous load into the view has finished.
    virtual void WaitForImageReady() {}
    // The current layer holds an image bitmap (waits for a load first).
    virtual bool IsRSBitmapValid() { return GetRSBitmap() != nullptr; }
    virtual TColor Background() const = 0;
    virtual void SetBackground(TColor Value) = 0;
    // Resolution of the view's image parameters (0: unknown).
    virtual int32_t DpiX() const { return 0; }
    virtual int32_t DpiY() const { return 0; }
    // The view keeps alpha channels (a cut selection creates one).
    virtual bool EnableAlphaChannel() const { return false; }

    // --- selection ---
    virtual bool Selected() { return false; }
    // The selection mask (also when nothing is selected); nullptr for a view without
    // selections, never nullptr for the image view.
    virtual TRSMask* SelectionMask() { return nullptr; }
    // The polygon points of the selection (separator points between polygons).
    virtual std::vector<TPoint> PolySelection() { return {}; }
    virtual void Deselect() {}

    // --- layers (a view without layers is one layer, its image) ---
    virtual int32_t LayersCurrent() const { return 0; }
    virtual void SetLayersCurrent(int32_t Index) { (void)Index; }
    virtual int32_t LayersCount() const { return 1; }
    // The image bitmap of layer Index; nullptr for another kind of layer or a bad index.
    virtual TRSBitmap* LayerBitmap(int32_t Index) {
        return Index == LayersCurrent() ? GetRSBitmap() : nullptr;
    }
    // An identity that stays with a layer for its life, when layers before it are removed
    // or moved (never 0).
    virtual uint64_t LayerIdentity(int32_t Index) const { return static_cast<uint64_t>(Index) + 1; }
    // The index of the layer with that identity, -1 when it no longer exists.
    virtual int32_t LayerIndexOf(uint64_t Identity) const {
        const int64_t i = static_cast<int64_t>(Identity) - 1;
        return i >= 0 && i < LayersCount() ? static_cast<int32_t>(i) : -1;
    }

    // --- change notification (main thread) ---
    // Registers Callback; the returned handle removes it. RemoveBitmapChangeEvent ignores
    // nullptr and unknown handles; a callback may remove itself while it is called.
    virtual void* RegisterBitmapChangeEvent(TRSBitmapChangeEvent Callback) = 0;
    virtual void RemoveBitmapChangeEvent(void* Handle) = 0;
    // The image was edited: the view records the reason and updates (repaints).
    virtual void ImageEdited() = 0;
    // The view and its listeners learn that the image changed.
    virtual void ImageChange(int32_t ChangeSource) = 0;
    // Redraws, without erasing, the part of the view that shows Rect of the current image
    // (image pixels, right and bottom exclusive); the image is not reported as edited. For
    // drawing that records no undo entry and calls no update (the pen marker).
    virtual void UpdateImageRect(const TRect& Rect) { (void)Rect; }
    // Empties the view (a cut of the whole image).
    virtual void Blank() {}

    // --- layers through the clipboard (views with a layer stack; the others have none) ---
    // At least one layer other than layer 0 is selected.
    virtual bool HasSelectedLayers() { return false; }
    // The selected layers (layer 0 left out) as a layers stream without thumbnail; false
    // when there are none.
    virtual bool SaveSelectedLayers(TStream& Stream) {
        (void)Stream;
        return false;
    }
    // The current layer's drawing (alpha kept, displayed size) into Dest; false without one.
    virtual bool RenderCurrentLayer(TRSBitmap& Dest) {
        (void)Dest;
        return false;
    }
    // Removes the selected layers after a cut (RecordUndo: the cut's undo entry first, when
    // the view records user changes); false, removing nothing, when the view prevents
    // removing layers.
    virtual bool RemoveCutLayers(bool RecordUndo) {
        (void)RecordUndo;
        return false;
    }
    // Appends the layers of a layers stream (the paste's undo entry first, when the view
    // records user changes); the new current layer, -1 (nothing changed) when the stream is
    // refused.
    virtual int32_t AppendLayersFromStream(TStream& Stream) {
        (void)Stream;
        return -1;
    }
    // A new empty image layer appended and made current; its index, -1 without a layer stack.
    virtual int32_t AddEmptyImageLayer() { return -1; }

    // --- progress ---
    // What the component working on the view is doing (rstUnknown when it finished).
    virtual void SetProgressTask(TRSTask Task) { (void)Task; }
    // The view's notice target for video objects (videonotify.h); 0 when it has none.
    virtual uintptr_t ViewNoticeHandle() const { return 0; }

  protected:
    ~IRSView() = default;
};

} // namespace rs
