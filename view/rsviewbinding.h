#pragma once
// What the image view's picture is bound to (TRSViewBinding): the navigator link between two
// views (a small view showing this one's picture, fitted, with a frame of the part shown), a
// bitmap lent to the view by its caller, the legacy class-library storage, handing the whole
// content to another view, the image's resolution with the change of resolution of every
// layer, and the measurement scale. A part the view holds
// in its parts' holder; the view keeps its public names (SetNavigator, SetExternalBitmap,
// MoveContentTo, ChangeResolution, ...) as one-line forwards (rastrumview_nav.cpp), where they
// are described. The definitions live in rsviewbinding.cpp.
//
// The part keeps the link's state of its own view and works on the shared context (layers,
// viewport, update, selection, components) and the layer operations it is handed. The other
// view's end of a link (its navigator, its source, a view the content moves to) is that view's
// binding, which the host finds: the part works on the other view through that binding's
// context and host, as on its own. The views themselves are only names to the part (identity
// and free notification); its host (IRSViewBindingHost) gives what the view alone keeps and
// does (its image bitmap, events, repaint, resolution, progress) and the view's names a
// descendant may extend (Update, Deselect, Select, the layer change, the bitmap change events).
#include <cstdint>
#include <functional>

#include "graphics_types.h"
#include "rsdeftypes.h"
#include "rsitemstack.h"
#include "rsviewcontract.h"
#include "rsviewframetypes.h"
#include "rsviewtypes.h"
#include "uitypes.h"

namespace rs {

class IRSLayerOwner;
class TBitmap;
class TComponent;
class TRastrumView;
class TRSViewContext;
class TRSViewLayerOps;
class TRSBitmap;
class TRSLayer;

class TRSViewBinding;

// What the binding asks of its view: what the view alone keeps and does, and what a descendant
// of the view may extend.
class IRSViewBindingHost {
  public:
    virtual ~IRSViewBindingHost() = default;
    // The view itself: as the other end of a link knows it, as the owner its bitmaps and
    // layers are told of, and the binding of another image view (its navigator, its source, a
    // view content moves to).
    virtual TRastrumView& BindView() = 0;
    virtual TComponent& BindComponent() = 0;
    virtual IRSLayerOwner& BindLayerOwner() = 0;
    virtual TRSViewBinding& BindingOf(TRastrumView& Other) = 0;
    // Free notification between this view and another.
    virtual void BindFreeNotification(TRastrumView& Other) = 0;
    virtual void BindRemoveFreeNotification(TRastrumView& Other) = 0;
    // The image bitmap the view shows and edits (the current image layer's, else layer 0's).
    virtual TRSBitmap* BindImageBitmap() = 0;
    virtual void BindSetImageBitmap(TRSBitmap* Bitmap) = 0;
    // The view's window: whether it can paint, painting now, invalidating the client, focus.
    virtual bool BindCanPaint() = 0;
    virtual void BindRepaintNow() = 0;
    virtual void BindInvalidateClient() = 0;
    virtual bool BindFocused() = 0;
    // The wheel's settings of the view.
    virtual const TRSMouseWheelParams& BindMouseWheelParams() = 0;
    // The view's events: the wheel and the selection's change as a navigator passes them to
    // its source (nullptr clears the event), the selection's change, a zoom step (ZoomIn true:
    // in) that the event may alter, the end of a work, the progress.
    using TWheelEvent = std::function<void(TObject* Sender, const TShiftState& Shift, int32_t Delta,
                                           const TPoint& Pos, bool& Handled)>;
    virtual void BindSetWheelEvent(TWheelEvent Event) = 0;
    virtual void BindSetSelectionChangingEvent(std::function<void(TObject* Sender)> Event) = 0;
    virtual void BindSelectionChanging() = 0;
    virtual void BindZoomEvent(bool ZoomIn, double& Zoom) = 0;
    virtual void BindFinishWork() = 0;
    virtual const TRSProgressEvent& BindProgressEvent() = 0;
    virtual TRSTask BindProgressTask() = 0;
    virtual void BindSetProgressTask(TRSTask Task) = 0;
    // The image's resolution, read and set through the view's names.
    virtual int32_t BindDpiX() = 0;
    virtual int32_t BindDpiY() = 0;
    virtual void BindSetDpiX(int32_t Value) = 0;
    virtual void BindSetDpiY(int32_t Value) = 0;
    // The view's own, which a descendant may extend.
    virtual void BindWaitForImageReady() = 0;
    virtual void BindSetLayersCurrent(int32_t Index) = 0;
    virtual void BindDeselect() = 0;
    virtual void BindSelect(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) = 0;
    virtual void BindBitmapChanged() = 0;
    virtual void BindUpdate() = 0;
};

class TRSViewBinding {
  public:
    TRSViewBinding(TRSViewContext& Context, IRSViewBindingHost& Host, TRSViewLayerOps& Ops)
        : fCtx(Context), fHost(Host), fOps(Ops) {}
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
    // The width of the image the view shows, in pixels.
    int32_t ImageWidth();
    // Image and client coordinates of the view.
    int32_t ToBitmap(int32_t V, bool Vertical);
    int32_t ToClient(int32_t V, bool Vertical);

    TRSViewContext& fCtx;
    IRSViewBindingHost& fHost;
    TRSViewLayerOps& fOps;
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
