#pragma once
// What the processing component needs of an image view it is attached to. The image view
// implements IRSProcView when it comes; until then tests plug in views of their own. The
// component's frame reaches the view only through this interface, so attaching a real view
// later changes nothing in the frame.
#include <cstdint>
#include <functional>
#include <vector>

#include "graphics_types.h"
#include "rsioview.h"

namespace rs {

class TBitmap;
class TComponent;
class TObject;
class TRSBitmap;
class TRSMask;
class IRSProcView;

// Codes of the view's bitmap-change callback.
enum class TRSChangeType : uint8_t {
    rsctGeneral = 0,    // the view's current bitmap changed (new layer, image reloaded)
    rsctDestroying = 1, // the view is being destroyed
    rsctOther = 2,      // anything else (ignored by the component)
};

using TRSProcViewChangeEvent = std::function<void(IRSProcView* View, TRSChangeType Change)>;

class IRSProcView {
  public:
    // The view as a component (free notification).
    virtual TComponent* ViewComponent() = 0;

    // --- image ---
    // The current layer's image bitmap; nullptr when the current layer holds none (or the
    // view keeps its image in a class-library bitmap, GetBitmap).
    virtual TRSBitmap* GetRSBitmap() = 0;
    virtual TBitmap* GetBitmap() { return nullptr; }
    // Waits until an asynchronous load has finished.
    virtual void WaitForImageReady() {}
    // The current layer holds an image bitmap (waits for a load first).
    virtual bool IsRSBitmapValid() { return GetRSBitmap() != nullptr; }
    virtual TColor Background() const = 0;
    virtual void SetBackground(TColor Value) = 0;
    // Resolution of the view's image parameters.
    virtual int32_t DpiX() const { return 0; }
    virtual int32_t DpiY() const { return 0; }
    // The view keeps alpha channels (cut selections create one).
    virtual bool EnableAlphaChannel() const { return false; }

    // --- selection ---
    virtual bool Selected() = 0;
    // The selection mask (also when nothing is selected); never nullptr for an image view.
    virtual TRSMask* SelectionMask() = 0;
    // The polygon points of the selection (separator points between polygons).
    virtual std::vector<TPoint> PolySelection() { return {}; }
    virtual void Deselect() {}

    // --- layers ---
    virtual int32_t LayersCurrent() const { return 0; }
    virtual int32_t LayersCount() const { return 1; }
    // The image bitmap of layer Index; nullptr for another kind of layer or a bad index.
    virtual TRSBitmap* LayerBitmap(int32_t Index) = 0;
    // An identity that stays with a layer for its life (never 0).
    virtual uint64_t LayerIdentity(int32_t Index) const { return static_cast<uint64_t>(Index) + 1; }
    // The index of the layer with that identity, -1 when it no longer exists.
    virtual int32_t LayerIndexOf(uint64_t Identity) const {
        const int32_t i = static_cast<int32_t>(Identity) - 1;
        return i >= 0 && i < LayersCount() ? i : -1;
    }

    // --- updates ---
    // The image was edited: the view records the reason and updates (repaints).
    virtual void ImageEdited() = 0;
    virtual void ImageChange(int32_t ChangeSource) = 0;
    // Empties the view (a cut of the whole image).
    virtual void Blank() {}
    // Redraws, without erasing, the part of the view that shows Rect of the current image
    // (image pixels, right and bottom exclusive); the image is not reported as edited. For
    // drawing that records no undo entry and calls no Update (the pen marker).
    virtual void UpdateImageRect(const TRect& Rect) { (void)Rect; }
    virtual void SetProgressTask(TRSTask Task) { (void)Task; }
    // Registers Callback; the returned handle removes it.
    virtual void* RegisterBitmapChangeEvent(TRSProcViewChangeEvent Callback) = 0;
    virtual void RemoveBitmapChangeEvent(void* Handle) = 0;

  protected:
    ~IRSProcView() = default;
};

} // namespace rs
