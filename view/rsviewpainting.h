#pragma once
// The image view's painting (TRSViewPainting): composing the layers into the back buffer,
// the front buffer with the window overlays over it, the composition kept below a dragged
// layer, the blurred live background, the invalidation gathered over several changes and
// the copies of the view's frames into other views. A part the view holds in its parts'
// holder; the view keeps its names (PaintWindow, PaintToEx, ComposeFrontBuffer,
// AddToPendingInvalidateRect, BeginPostFrames, ...) as one-line forwards
// (rastrumview_paint.cpp). The definitions live in rsviewpainting.cpp.
//
// The part reads the layers, the viewport, the update's flags and the I/O component from the
// shared context and asks its host (IRSViewPaintingHost) for the pieces other parts draw (the
// selection's fill and outline, the layer boxes, the window overlays, the video, a
// transition's frame), the view's window, settings and events, and what a descendant of the
// view may extend (the composition itself, after a layer is drawn).
#include <cstdint>
#include <memory>
#include <vector>

#include "graphics_types.h"
#include "rsdeftypes.h"
#include "rsviewframetypes.h"
#include "rsviewtypes.h"

namespace rs {

class TBitmap;
class TCanvas;
class TRastrumView;
class TRSViewContext;
class TRSBitmap;
class TRSPostFramesTarget;
class TRSViewPainting;
struct TRSViewBackgroundParams;

// Invalidation gathered over several changes: rectangles are united, one with Left and
// Right both 0 counts as none; Take hands what was gathered over and empties it.
class TRSPendingRect {
  public:
    void Add(const TRect& Rect);
    void Reset() { fRect = TRect{0, 0, 0, 0}; }
    bool Empty() const { return fRect.Left == 0 && fRect.Right == 0; }
    const TRect& Rect() const { return fRect; }
    // The gathered rectangle (empty when nothing was), and nothing gathered afterwards.
    TRect Take();

  private:
    TRect fRect{0, 0, 0, 0};
};

// What the painting asks of the view: the pieces other parts draw, its window, its settings
// and events, and what a descendant of the view may extend.
class IRSViewPaintingHost {
  public:
    virtual ~IRSViewPaintingHost() = default;
    // A composition begins: whatever made it may have touched the selection's mask.
    virtual void PaintMaskTouched() = 0;
    // The layer boxes and grips, the selection's fill and the pixel grid drawn into the
    // composed image.
    virtual void PaintGadgets(TRSBitmap& Bitmap) = 0;
    // The selection's outline: its timer kept up, whether it shows, and drawn into Front
    // within Rect.
    virtual bool PaintOutlineShown() = 0;
    virtual void PaintOutline(TBitmap& Front, const TRect& Rect) = 0;
    // The window overlays (zone cursors, rubber band, hints, the tools' marks) and the rulers.
    virtual bool PaintHasOverlays() = 0;
    virtual void PaintOverlays(TBitmap& Front, const TRect& Rect) = 0;
    virtual void PaintRulers(TCanvas& Canvas) = 0;
    // Front, or a copy of it with a running video's picture over the image.
    virtual TBitmap* PaintVideo(TBitmap* Front, const TRect& Rect) = 0;
    // The frame a running transition composed; null when none runs.
    virtual const TBitmap* PaintTransitionFrame() = 0;
    // The view's background settings as it paints them; its colour (set as the base view
    // sets it) and style.
    virtual TRSViewBackgroundParams PaintBackgroundParams() = 0;
    virtual TColor PaintColour() = 0;
    virtual void PaintSetColour(TColor Value) = 0;
    virtual TRSBackgroundStyle PaintBackgroundStyle() = 0;
    // The soft crop's mode and value.
    virtual TRSSoftCropMode PaintSoftCrop() = 0;
    virtual int32_t PaintSoftCropValue() = 0;
    // The layers' settings as drawn: fast drawing, the rotation filter of the preview, a grip
    // resize under way, the layer the stack editor drags (-1: none).
    virtual bool PaintFastDrawing() = 0;
    virtual TRSAntialiasMode PaintPreviewRotationFilter() = 0;
    virtual bool PaintResizing() = 0;
    virtual int32_t PaintDraggedItem() = 0;
    // The layers' rectangle brought up to date; the image bitmap.
    virtual void PaintRefreshLayersRect() = 0;
    virtual TRSBitmap* PaintImage() = 0;
    // The tools: whether one draws into the back buffer at every paint, one draws Rect itself
    // (true: the back buffer is not composed there), drawing into the back buffer.
    virtual bool PaintToolsNeedBack() = 0;
    virtual bool PaintToolsOwnRect(const TRect& Rect) = 0;
    virtual void PaintToolsBack(TRSBitmap& Back) = 0;
    // The view's window: its client and control sizes, whether it paints, the rectangles of
    // the region painted now, showing a bitmap's rectangle, repainting a rectangle.
    virtual int32_t PaintClientWidth() = 0;
    virtual int32_t PaintClientHeight() = 0;
    virtual int32_t PaintWidth() = 0;
    virtual int32_t PaintHeight() = 0;
    virtual bool PaintCanPaint() = 0;
    virtual const std::vector<TRect>& PaintRects() = 0;
    virtual void PaintToScreen(const TBitmap& Bitmap, const TRect& Rect) = 0;
    virtual void PaintRepaintRect(const TRect& Rect) = 0;
    // The reason of the next update.
    virtual void PaintSetReason(TRSUpdateReason Reason) = 0;
    // The view's events: its own drawing of the background (Handled: nothing else drawn), a
    // layer drawn, the back buffer drawn, the paint done; whether a drawing event is set.
    virtual void PaintDrawBackground(TCanvas& Canvas, const TRect& Rect, bool& Handled) = 0;
    virtual void PaintDrewLayer(TRSBitmap& Dest, int32_t Index) = 0;
    virtual void PaintDrewBack() = 0;
    virtual void PaintPainted() = 0;
    virtual bool PaintHasDrawHandlers() = 0;
    // The view's own, which a descendant may extend: the composition, after a layer is drawn,
    // the current layer's outer frame.
    virtual void PaintCompose(TRSBitmap& Bitmap, const TRect* UpdRect, bool DrawBackground,
                              bool DrawGadgets) = 0;
    virtual void PaintAfterLayer(int32_t Index, TRSBitmap& Dest, const TRect* UpdRect) = 0;
    virtual void PaintLayerOuter(TRSBitmap& Dest, int32_t Index) = 0;
    // The view this part paints (the source of its copies of frames), and the painting of
    // another view (the other end of a copy).
    virtual TRastrumView* PaintSelf() = 0;
    virtual TRSViewPainting& PaintingOf(TRastrumView& Other) = 0;
};

class TRSViewPainting {
  public:
    TRSViewPainting(TRSViewContext& Context, IRSViewPaintingHost& Host);
    ~TRSViewPainting();
    TRSViewPainting(const TRSViewPainting&) = delete;
    TRSViewPainting& operator=(const TRSViewPainting&) = delete;

    // ---- state the view's update sets ----
    // The back buffer is composed again at the next paint.
    bool BackDirty = true;
    // The next paint shows the whole client, whatever rectangle it was asked for.
    bool FullRequest = true;
    // Image layers smaller than this on both sides are not drawn.
    int32_t MinBitmapSize = 2;
    // The live background is made again before it is shown next.
    bool LiveStale = true;
    // Invalidation gathered over several changes.
    TRSPendingRect Pending;

    // The background colour set (the live background made again when it changed), then an
    // update for the component's settings.
    void SetBackground(TColor Value);

    // ---- the paint ----
    // The window's paint of Rect: the back buffer kept at the client size and composed when
    // dirty, the front buffer over it, copied to the screen.
    void PaintWindow(const TRect& Rect);
    // The layers composed into ABitmap (UpdRect: the part that changed, null for all), with
    // the background and the gadgets when asked.
    void PaintTo(TRSBitmap& ABitmap, const TRect* UpdRect, bool DrawBackground, bool DrawGadgets);
    // The back buffer's Part composed again; the rest of it is kept as it was.
    void ComposeBack(const TRect& Part);
    // The back buffer's Rect (Parts: only those rectangles) with the overlays and the
    // selection outline over it; the back buffer itself when there is neither.
    TBitmap* ComposeFront(const TRect& Rect, const std::vector<TRect>& Parts);
    TRSBitmap& BackBuffer() { return *fBackBuffer; }
    // The view's background as it paints it, on ACanvas over (0, 0, Width, Height); (-1, -1)
    // is the control's size.
    void DrawBackgroundTo(TCanvas& ACanvas, int32_t Width, int32_t Height);
    // Where the image lies in the client and which part of it shows (layers rectangle and
    // tables recomputed first).
    void RenderRectangles(int32_t& xDst, int32_t& yDst, int32_t& dxDst, int32_t& dyDst, int32_t& xSrc,
                          int32_t& ySrc, int32_t& dxSrc, int32_t& dySrc);
    // The invalidation gathered, invalidated now (nothing when empty) and emptied.
    void InvalidatePending();

    // ---- the composition below a dragged layer ----
    // Every input of the pixels below the dragged layer Below that the view can see.
    std::vector<double> DragKey(const TRSBitmap& ABitmap, int32_t Below);
    void DropDrag();
    bool DragCached() const { return fDragBelow != nullptr; }

    // ---- the live background ----
    const TRSBitmap* LiveBackground() const { return fLiveBackground.get(); }
    // Made from Source now: the source covering the control, centred, drawn at three quarters
    // over the background colour, blurred (empty on any failure or without a source).
    void UpdateLive(TRSBitmap* Source);
    // Made again from layer 0 when stale and the background style shows it.
    void UpkeepLive();

    // ---- frames copied into other views ----
    void BeginPostFrames(TRastrumView* Target, int32_t Delay, int32_t Interval);
    void EndPostFrames(TRastrumView* Target);
    // Every copy from this view ends, and every copy into it.
    void ReleasePostFrames();
    int32_t PostFramesCount() const { return static_cast<int32_t>(fPostFrames.size()); }
    TRSPostFramesTarget* PostFrames(int32_t Index) const {
        return fPostFrames.at(static_cast<size_t>(Index)).get();
    }
    // The other end of a copy: Source posts its frames into this view, or no longer does.
    void AddSource(TRastrumView* Source) { fPostFrameSources.push_back(Source); }
    void DropSource(TRastrumView* Source);

  private:
    void PaintBackground(TRSBitmap& Dest);
    void DrawLayers(TRSBitmap& Dest, int32_t From, int32_t To, const TRect* Upd, bool DrawBackground,
                    bool DrawGadgets, bool& Drawn);

    TRSViewContext& fCtx;
    IRSViewPaintingHost& fHost;
    std::unique_ptr<TRSBitmap> fBackBuffer;
    // The composition of the background and the layers below the layer a drag moves, turns or
    // resizes, made at the drag's first paint: each move copies it and draws the dragged layer
    // and those above it. Its key is every input of those pixels the view can see; any Update
    // not made by the drag itself drops it, as does the drag's end.
    std::unique_ptr<TRSBitmap> fDragBelow;
    std::vector<double> fDragBelowKey;
    bool fDragBelowDrawn = false;
    // The back buffer as it was before a paint that recomposes only a part of it: the
    // composition draws background and overlays over the whole buffer, so everything outside
    // that part is put back from here.
    std::unique_ptr<TRSBitmap> fBackBufferKeep;
    // The blurred picture behind the image of rsbsBlurredImage.
    std::unique_ptr<TRSBitmap> fLiveBackground;
    // The back buffer with the window overlays and the selection outline over it.
    std::unique_ptr<TBitmap> fFrontBuffer;
    // Frames posted to other views, and the views that post into this one.
    std::vector<std::unique_ptr<TRSPostFramesTarget>> fPostFrames;
    std::vector<TRastrumView*> fPostFrameSources;
};

} // namespace rs
