#pragma once
// The image view's update (TRSViewUpdate): the update and paint locks, the update itself (the
// layers brought up to date, the automatic fit, the origin kept within its limits, the scroll
// bars, the navigator), the full-quality delay, and the image's state that an update follows
// (changed, cleared, blanked, empty, modified). A part the view holds in its parts' holder;
// the view keeps its names (Update, LockUpdate, UnlockPaint, ImageChange, Clear, IsEmpty, ...)
// as one-line forwards (rastrumview_update.cpp). The definitions live in rsviewupdate.cpp.
//
// The part reads the layers, the viewport and the selection from the shared context, which
// holds it for the other parts, and asks its host (IRSViewUpdateHost) for the view's window,
// state and events, what a descendant of the view may extend (the update itself, the image's
// change, blanking, placing the image) and what parts made after it do.
#include <cstdint>

#include "graphics_types.h"
#include "rsitemstack.h"

namespace rs {

class TRSViewContext;
class TRSBitmap;
class TRSLayer;
class TRSViewport;
enum class TRSUpdateReason : uint8_t;

// What the update asks of the view: its window and state, its events, what a descendant may
// extend and what parts made after this one do.
class IRSViewUpdateHost {
  public:
    virtual ~IRSViewUpdateHost() = default;
    // The painting before an update: the live background kept up, and the composition below a
    // dragged layer dropped unless the update is the drag's own.
    virtual void UpdPaintingBeforeUpdate(bool DropDrag) = 0;
    // The back buffer must be drawn again (and the whole window asked for when FullRequest);
    // the live background is out of date.
    virtual void UpdBackDirty(bool FullRequest) = 0;
    virtual void UpdLiveStale() = 0;
    // The rulers brought up to date (without repainting), the scroll bars set.
    virtual void UpdRulers() = 0;
    virtual void UpdScrollBars() = 0;
    // An enabled tool holds the layers' change notices back (a layer being dragged out or
    // having its points edited tells of itself when it is done).
    virtual bool UpdToolsHoldLayerChanges() = 0;
    // The enabled tools hear that the image changed.
    virtual void UpdToolsImageChanged() = 0;
    // Playback: whether a frame file plays, stopping it, and keeping the rhythm of the new
    // frame's delay.
    virtual bool UpdPlaying() = 0;
    virtual void UpdStopPlaying() = 0;
    virtual void UpdRearmPlayback() = 0;
    // A running transition stops.
    virtual void UpdStopTransition() = 0;
    // The image bitmap is the view's and may be used.
    virtual TRSBitmap* UpdImage() = 0;
    virtual bool UpdImageValid() = 0;
    // The image took another size: the selection's mask follows.
    virtual void UpdFollowImageSize() = 0;
    // The view-change notices (the messages part's): a value about to change, which the
    // handlers may alter, and a change made.
    virtual void UpdViewChanging(int32_t Change, double& Value) = 0;
    virtual void UpdViewChanging(int32_t Change, int32_t& Value) = 0;
    virtual void UpdViewChange(int32_t Change) = 0;
    // The view has been initialised; content of its own; modified.
    virtual bool UpdInitialized() = 0;
    virtual bool& UpdHasContent() = 0;
    virtual bool& UpdModified() = 0;
    // The reason of the update under way (the default when none is).
    virtual TRSUpdateReason UpdReason() = 0;
    virtual void UpdSetReason(TRSUpdateReason Reason) = 0;
    // The layer the stack editor drags (-1: none).
    virtual int32_t UpdDraggedItem() = 0;
    // The layers' rectangle brought up to date; every layer removed, layer 0's picture too.
    virtual void UpdRefreshLayersRect() = 0;
    virtual void UpdClearLayers() = 0;
    // The view's window: its client size, whether it can paint, repainting (the whole client,
    // a rectangle, at once), the toolbars' refresh, the background colour.
    virtual int32_t UpdClientWidth() = 0;
    virtual int32_t UpdClientHeight() = 0;
    virtual bool UpdCanPaint() = 0;
    virtual void UpdRepaint() = 0;
    virtual void UpdRepaintRect(const TRect& Rect) = 0;
    virtual void UpdRepaintNow() = 0;
    virtual void UpdToolbarRefresh() = 0;
    virtual TColor UpdBackground() = 0;
    // The image centred in the image area.
    virtual void UpdCenterImage() = 0;
    // The navigator linked to the view updates (when it is not paint-locked); its frame
    // follows the view.
    virtual void UpdNavigator() = 0;
    virtual void UpdNavigatorFrame() = 0;
    // The view's image-change events; its bitmap-change callbacks.
    virtual void UpdFireImageChange(int32_t ChangeSource) = 0;
    virtual void UpdBitmapChanged() = 0;
    // The change while the component is loaded or read, or shows the blank design view: not
    // content of its own.
    virtual bool UpdLoadingOrDesign() = 0;
    // The view's own, which a descendant may extend.
    virtual void UpdUpdate() = 0;
    virtual void UpdImageChange(int32_t ChangeSource) = 0;
    virtual void UpdBlank() = 0;
    virtual void UpdWaitForImage() = 0;
    virtual void UpdPlaceImage() = 0;
};

class TRSViewUpdate {
  public:
    TRSViewUpdate(TRSViewContext& Context, IRSViewUpdateHost& Host) : fCtx(Context), fHost(Host) {}
    TRSViewUpdate(const TRSViewUpdate&) = delete;
    TRSViewUpdate& operator=(const TRSViewUpdate&) = delete;

    // ---- state ----
    bool IsUpdating = false;
    // A change of the layer list waits to be told (at the next update).
    bool PendingLayersChange = false;
    // The update leaves the window unpainted.
    bool BlockPaint = false;
    // The layer whose cached mask the next update drops (-1: every layer's).
    int32_t MaskCacheLayer = -1;
    // Ticks left of the full-quality delay (0: the view is stable).
    int32_t ViewStable = 0;
    bool Invalidate = true;
    bool EnableAlphaChannel = true;

    // ---- locks ----
    void LockUpdate() { ++fUpdateLocked; }
    int32_t UpdateLocks() const { return fUpdateLocked; }
    // One lock fewer (never below 0); UnlockUpdate updates when none is left.
    void UnlockUpdateEx();
    void UnlockUpdate();
    void LockPaint() { ++fLockPaint; }
    int32_t PaintLocks() const { return fLockPaint; }
    // One lock fewer; UnlockPaint updates when none is left. Both return the locks left.
    int32_t UnlockPaint();
    int32_t NPUnlockPaint();

    // ---- the update ----
    void Update();
    // An update for Reason (the reason is the default again afterwards).
    void UpdateAs(TRSUpdateReason Reason);
    void UpdateNoPaint();
    void UpdateRect(const TRect& Rect, bool UpdateNow);
    // The client rectangle of a rectangle of the image (inclusive) repainted.
    void UpdateImageRect(const TRect& Rect);
    // Restarts the full-quality delay (Now: ends it at once, with an update when it ran).
    void RestartViewStable(bool Now);
    void SetEnableAlphaChannel(bool Value);

    // ---- the image's state ----
    void ImageChange(int32_t ChangeSource);
    void Clear();
    void Blank();
    void ClearAll();
    bool IsEmpty(bool QuickCheck);
    bool Modified();
    void SetModified(bool Value);

  private:
    bool BitmapIsBlank();

    TRSViewContext& fCtx;
    IRSViewUpdateHost& fHost;
    int32_t fUpdateLocked = 0;
    int32_t fLockPaint = 0;
    bool fUpdateInsideUpdate = false;
    // The blank test of IsEmpty reads every byte of a one-colour image. One update pass of
    // the actions asks it once per action, so the answer is kept for the pass it was found
    // in, for the same bitmap at the same size and format (outside a pass it is not kept).
    struct TBlankAnswer {
        const TRSBitmap* Bitmap = nullptr;
        int64_t Pass = -1;
        int32_t Width = 0, Height = 0;
        int32_t Format = 0;
        bool Blank = false;
    };
    TBlankAnswer fBlankAnswer;
};

} // namespace rs
