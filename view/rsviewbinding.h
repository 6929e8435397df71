#pragma once
// What the image view's picture is bound to (TRSViewBinding): the navigator link between two
// views (a small view showing this one's picture, fitted, with a frame of the part shown), a
// bitmap lent to the view by its caller, the legacy class-library storage, handing the whole
// content to another view, the image's resolution with the change of resolution of every
// layer, and the measurement scale. A part the view holds
// in its parts' holder; the view keeps its public names (SetNavigator, SetExternalBitmap,
// MoveContentTo, ChangeResolution, ...) as one-line forwards (rastrumview_nav.cpp), where they
// are described. The definitions live in the view's unit rastrumview_binding.cpp.
//
// The part keeps the link's state of its own view; the other view's end is that view's part,
// which the host finds. It works on the views through their public interface and asks its
// holder (IRSViewBindingHost) only for what the view does not publish: the layer list, the
// image bitmap it shows and the other view's part.
#include <cstdint>

#include "graphics_types.h"
#include "rsdeftypes.h"
#include "rsitemstack.h"
#include "rsviewtypes.h"

namespace rs {

class TBitmap;
class TRastrumView;
class TRSViewContext;
class TRSBitmap;
class TRSLayer;

class TRSViewBinding;

// What the binding asks of the view beyond its public interface.
class IRSViewBindingHost {
  public:
    virtual ~IRSViewBindingHost() = default;
    // The view's layers, bottom first, and the current one.
    virtual TRSItemStack<TRSLayer>& Stack() = 0;
    // The image bitmap the view shows and edits (the current image layer's, else layer 0's).
    virtual void SetImageBitmap(TRSBitmap* Bitmap) = 0;
    // The binding of another image view (its navigator, its source, a view content moves to).
    virtual TRSViewBinding& BindingOf(TRastrumView& Other) = 0;
};

class TRSViewBinding {
  public:
    TRSViewBinding(TRastrumView& View, TRSViewContext& Context, IRSViewBindingHost& Host)
        : V(View), fCtx(Context), fHost(Host) {}
    TRSViewBinding(const TRSViewBinding&) = delete;
    TRSViewBinding& operator=(const TRSViewBinding&) = delete;

    // ---- the navigator link ----
    void SetNavigator(TRastrumView* Nav, const TRSNavigatorOptions& Options);
    TRastrumView* Navigator() const { return fNavigator; }
    bool IsNavigator() const { return fIsNavigator; }
    TRSNavigatorOptions NavigatorOptions() const { return fNavigatorOptions; }
    // On a navigator: where its frame was last drawn (client pixels).
    TRect NavigatorActualRect() const { return fNavigatorActualRect; }
    void SetNavigatorActualRect(const TRect& Rect) { fNavigatorActualRect = Rect; }
    TRect NavigatorFrame() const;
    void MoveNavigatorFrame(int32_t X1, int32_t Y1);
    void UpdateNavigatorSelection();
    void NavigatorSelectionChanging();
    void NavigatorMouseWheel(int32_t WheelDelta, const TPoint& MousePos, bool& Handled);
    // Both ends of the link dropped, from whichever side.
    void ReleaseNavigator();
    // A view at either end of the link is being freed.
    void Forget(const void* Component);

    // ---- lent and legacy bitmaps ----
    void SetExternalBitmap(TRSBitmap* Bmp);
    TRSBitmap* ExternalBitmap() const { return fExternalBitmap; }
    // The lent bitmap let go of without a change of the layers (the view or its list goes).
    void DropExternalBitmap();
    void BitmapDestroyed(TRSBitmap* Bitmap);
    bool LegacyBitmap() const;
    void SetLegacyBitmap(bool Value);
    TBitmap* Bitmap();

    // ---- the content as a whole ----
    void MoveContentTo(TRastrumView* Destination);
    bool ChangeResolution(int32_t NewDPI, TResampleFilter ResampleFilter);

    // ---- resolution and measurement scale ----
    // Both resolutions through the view's setters (a descendant may extend them), X first.
    void SetDPI(int32_t X, int32_t Y);
    double ScaleX() const { return fScaleX; }
    double ScaleY() const { return fScaleY; }
    // A change paints the client again.
    void SetScaleX(double Value);
    void SetScaleY(double Value);
    // PixelsX image pixels measure ValueX Units (likewise Y), then the view updates. Raises
    // "Invalid TRSUnit" for rsuPixels, "DPI not set" without a resolution and "Invalid scale
    // value" for a value 0 or not finite, changing nothing.
    void SetScale(int32_t PixelsX, double ValueX, int32_t PixelsY, double ValueY, TRSUnits Units);

  private:
    // One axis's scale; a change paints the client again.
    void SetScaleOf(double& Scale, double Value);

    TRastrumView& V;
    TRSViewContext& fCtx;
    IRSViewBindingHost& fHost;
    TRect fNavigatorActualRect{0, 0, 0, 0};
    // The navigator of this view, and on a navigator its source view.
    TRastrumView* fNavigator = nullptr;
    TRastrumView* fNavigatorSource = nullptr;
    TRSNavigatorOptions fNavigatorOptions;
    // A change of the frame made by the link itself is not passed back along it.
    bool fNavigatorInside = false;
    bool fIsNavigator = false;
    TRSBitmap* fExternalBitmap = nullptr;
    double fScaleX = 1.0, fScaleY = 1.0;
};

} // namespace rs
