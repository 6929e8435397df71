// The image view's painting (rsviewpainting.h): the window's paint, the composition of the
// layers into the back buffer, the front buffer, the composition kept below a dragged layer,
// the live background, the gathered invalidation and the copies of frames into other views.
#include "rsviewpainting.h"

#include <algorithm>
#include <cstring>

#include "graphics.h"
#include "rastrumio.h"
#include "rsblur.h"
#include "rsmessages.h"
#include "rspostframes.h"
#include "rsutils_fit.h"
#include "rsviewcomponents.h"
#include "rsviewcontext.h"
#include "rsviewhelpers_p.h"
#include "rsviewport.h"
#include "rsviewupdate.h"
#include "rsxbitmaps.h"
#include "rsxlayers.h"
#include "syscolors.h"

namespace rs {

// Context and Host are kept as references, so both have to outlive this object. The 10 x 10 buffer
// gives BackBuffer() a bitmap to return before the first paint; PaintWindow allocates it again as
// soon as the client has another size.
TRSViewPainting::TRSViewPainting(TRSViewContext& Context, IRSViewPaintingHost& Host)
    : fCtx(Context), fHost(Host), fBackBuffer(std::make_unique<TRSBitmap>()) {
    fBackBuffer->Allocate(10, 10, TRSPixelFormat::rs24RGB);
    fBackBuffer->SetLocation(TRSLocation::rsTBitmap);
}

// Defined here because the header only forward-declares the bitmap and frame-target types its
// unique_ptr members delete.
TRSViewPainting::~TRSViewPainting() = default;

void TRSViewPainting::SetBackground(TColor Value) {
    // The live background is filled with this colour before the picture goes over it, so only a
    // real change makes it stale. The update below goes out even for an equal colour.
    if (Value != fHost.PaintColour()) {
        fHost.PaintSetColour(Value);
        LiveStale = true;
    }
    fCtx.Update().UpdateAs(TRSUpdateReason::rsurComponentStuffChanged);
    fHost.PaintSetReason(TRSUpdateReason::rsurComponentStuffChanged);
}

void TRSViewPainting::InvalidatePending() {
    // Rect() is a reference into Pending, so the reset has to come after the call that reads it.
    if (!Pending.Empty())
        fHost.PaintRepaintRect(Pending.Rect());
    Pending.Reset();
}

// Works in two stages: the back buffer holds layers, background and gadgets and is composed only
// when needed, while ComposeFront adds what changes often. A moving outline or hint therefore
// costs a copy, not a recomposition.
void TRSViewPainting::PaintWindow(const TRect& Rect) {
    const int32_t cw = fHost.PaintClientWidth(), ch = fHost.PaintClientHeight();
    // Leaves BackDirty and FullRequest as they are, so work still due is done by the first paint
    // that gets past this point.
    if ((!fHost.PaintCanPaint() || cw == 0 || ch == 0) &&
        !fCtx.Viewport().DisplayOptions.Contains(TRSDisplayOptionsItem::rsdoPaintWhenOffScreen))
        return;
    // A load on a worker of the view's component writes the image now: nothing of it is read
    // until the load has ended, whose notices update and repaint the whole view.
    if (TRastrumIO* io = fCtx.Components().MadeIO(); io && io->AsyncRunning() > 0) {
        // Both flags outlive this skipped paint: the next one that runs composes again and widens
        // its rectangle to the whole client.
        BackDirty = true;
        FullRequest = true;
        return;
    }
    try {
        // While paint locks are held nothing is composed and BackDirty stays as it is; only a
        // transition's frame may be shown.
        if (fCtx.Update().PaintLocks() == 0) {
            TRect r = FullRequest ? TRect{0, 0, cw, ch} : Rect;
            // A zero Right or Bottom stands for the client's edge: {0, 0, 0, 0} in an 800 x 600
            // client becomes {0, 0, 800, 600}.
            if (r.Right == 0)
                r.Right = cw;
            if (r.Bottom == 0)
                r.Bottom = ch;
            // Keep the back buffer at the client size, recompose when dirty, copy.
            if (fBackBuffer->Width() != cw || fBackBuffer->Height() != ch) {
                fBackBuffer->Allocate(cw, ch, TRSPixelFormat::rs24RGB);
                BackDirty = true;
                r = TRect{0, 0, cw, ch}; // nothing of a new buffer is composed yet
            }
            // A tool that draws into the back buffer (a brush stroke under way) has it
            // recomposed for every paint.
            if (BackDirty || fHost.PaintToolsNeedBack()) {
                // Only r is composed before BackDirty is cleared, so a change reaching beyond the
                // invalidated rectangle needs FullRequest as well. The tools draw after the
                // composition, which would otherwise paint over them.
                if (!fHost.PaintToolsOwnRect(r))
                    ComposeBack(r);
                fHost.PaintToolsBack(*fBackBuffer);
                fHost.PaintDrewBack();
                BackDirty = false;
            }
            const TRect shown{r.Left, r.Top, std::min(r.Right, cw), std::min(r.Bottom, ch)};
            // Only the rectangles of the painted region (the ants' tiles of a timer step, for
            // one) are composed and shown, not their whole bounding box.
            const std::vector<TRect>& parts = fHost.PaintRects();
            // The video goes over the finished front image. The pointer may be the back buffer,
            // the front buffer or the host's copy, and is not owned here.
            TBitmap* front = fHost.PaintVideo(ComposeFront(shown, parts), shown);
            if (parts.empty())
                fHost.PaintToScreen(*front, shown);
            for (const TRect& p : parts)
                fHost.PaintToScreen(*front, p);
        } else if (const TBitmap* frame = fHost.PaintTransitionFrame()) {
            // A running transition: its engine composed the frame, the view only shows it.
            fHost.PaintToScreen(*frame,
                                TRect{0, 0, std::min(cw, frame->Width()), std::min(ch, frame->Height())});
        }
        // Reached only if nothing above threw. After a failure FullRequest keeps its value, and so
        // does BackDirty if the composition was what failed, so the next paint tries again.
        FullRequest = false;
        fHost.PaintPainted();
    } catch (...) {
        // Nothing of a failed paint leaves the paint event.
    }
}

// A composition asked for a part still draws its background and gadgets across the whole buffer.
// So the old pixels are saved, everything is composed, and what lies outside the part is put back.
void TRSViewPainting::ComposeBack(const TRect& Part) {
    TRSBitmap& back = *fBackBuffer;
    const int32_t w = back.Width(), h = back.Height();
    const TRect p{std::max(0, Part.Left), std::max(0, Part.Top), std::min(w, Part.Right),
                  std::min(h, Part.Bottom)};
    // With the whole buffer composed there is nothing to put back, so the saved copy is freed as
    // well.
    if (p.Left <= 0 && p.Top <= 0 && p.Right >= w && p.Bottom >= h) {
        fBackBufferKeep.reset();
        fHost.PaintCompose(back, &Part, true, true);
        return;
    }
    // A part that lies wholly outside the buffer leaves it untouched.
    if (p.Right <= p.Left || p.Bottom <= p.Top)
        return;
    if (!fBackBufferKeep)
        fBackBufferKeep = std::make_unique<TRSBitmap>();
    TRSBitmap& keep = *fBackBufferKeep;
    if (keep.Width() != w || keep.Height() != h || keep.PixelFormat() != back.PixelFormat())
        keep.Allocate(w, h, back.PixelFormat());
    // Three bytes a pixel holds because the back buffer is always allocated as rs24RGB. Rows are
    // copied one at a time through GetScanLine, so nothing depends on how they follow each other
    // in memory.
    const size_t row = static_cast<size_t>(w) * 3;
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(keep.GetScanLine(y), back.GetScanLine(y), row);
    // Goes through the host rather than straight to PaintTo, so that a descendant's extension of
    // the composition takes part.
    fHost.PaintCompose(back, &Part, true, true);
    // For a buffer 100 x 50 and the part {20, 10, 60, 30}, rows 0-9 and 30-49 come back whole (300
    // bytes each); rows 10-29 get back bytes 0-59 and 180-299, keeping the newly composed pixels
    // 20-59.
    const size_t left = static_cast<size_t>(p.Left) * 3, right = static_cast<size_t>(p.Right) * 3;
    for (int32_t y = 0; y < h; ++y) {
        auto* d = static_cast<uint8_t*>(back.GetScanLine(y));
        const auto* s = static_cast<const uint8_t*>(keep.GetScanLine(y));
        if (y < p.Top || y >= p.Bottom) {
            std::memcpy(d, s, row);
        } else {
            std::memcpy(d, s, left);
            std::memcpy(d + right, s + right, row - right);
        }
    }
}

TBitmap* TRSViewPainting::ComposeFront(const TRect& Rect, const std::vector<TRect>& Parts) {
    TBitmap* back = fBackBuffer->VclBitmap();
    // Both are asked before the early exit because PaintOutlineShown also keeps the outline's
    // timer up. With neither to draw, the back buffer is returned and no copy is made.
    const bool outline = fHost.PaintOutlineShown(), overlays = fHost.PaintHasOverlays();
    if ((!outline && !overlays) || back == nullptr)
        return back;
    const int32_t w = back->Width(), h = back->Height();
    TBitmap& front = SizedWindowBuffer(fFrontBuffer, w, h);
    // The back buffer is only read from here on. Overlays and outline go into the front buffer, so
    // they vanish at the next paint without the layers being composed again.
    const TRect r{std::max(Rect.Left, 0), std::max(Rect.Top, 0), std::min(Rect.Right, w),
                  std::min(Rect.Bottom, h)};
    if (r.Right <= r.Left || r.Bottom <= r.Top)
        return back;
    // Only the parts being painted come fresh from the back buffer; the rest of the front
    // buffer is not shown by this paint.
    auto copy = [&](const TRect& c) {
        for (int32_t y = c.Top; y < c.Bottom; ++y)
            std::memcpy(front.ScanLine(y) + 3 * c.Left, back->ScanLine(y) + 3 * c.Left,
                        static_cast<size_t>(c.Right - c.Left) * 3);
    };
    if (Parts.empty())
        copy(r);
    for (const TRect& p : Parts) {
        // Each part is clipped to r, which keeps the row copies inside both buffers: with r {0, 0,
        // 100, 100} the part {90, 90, 120, 120} becomes {90, 90, 100, 100}, 30 bytes from byte 270
        // of each row.
        const TRect c{std::max(p.Left, r.Left), std::max(p.Top, r.Top), std::min(p.Right, r.Right),
                      std::min(p.Bottom, r.Bottom)};
        if (c.Right > c.Left && c.Bottom > c.Top)
            copy(c);
    }
    // The order is the stacking: overlays, then the outline, then the rulers on top of both.
    if (overlays)
        fHost.PaintOverlays(front, Rect);
    if (outline)
        fHost.PaintOutline(front, r);
    fHost.PaintRulers(*front.Canvas());
    return &front;
}

// fDragBelowDrawn needs no reset, since PaintTo sets it whenever it makes the bitmap again and
// reads it only while one exists.
void TRSViewPainting::DropDrag() {
    fDragBelow.reset();
    fDragBelowKey.clear();
}

// Needs at least one layer, as layer 0's size is part of the key. Bitmaps enter by address, not by
// content: pixels edited in place, or a new background colour, leave the key equal, so such a
// change has to go through DropDrag.
std::vector<double> TRSViewPainting::DragKey(const TRSBitmap& ABitmap, int32_t Below) {
    TRSViewport& vp = fCtx.Viewport();
    TRSViewUpdate& upd = fCtx.Update();
    TRSItemStack<TRSLayer>& layers = fCtx.Layers();
    const TRSViewport::TSourceWindow w = vp.SourceWindow();
    // ViewStable enters as the comparison DrawLayers makes, so going from 1 to 2 does not discard
    // the cache. An input newly used in drawing the lower layers belongs in this key too, or a
    // drag shows old pixels.
    std::vector<double> k{static_cast<double>(ABitmap.Width()),
                          static_cast<double>(ABitmap.Height()),
                          static_cast<double>(layers.Count()),
                          static_cast<double>(Below),
                          static_cast<double>(vp.OffsetX()),
                          static_cast<double>(vp.OffsetY()),
                          static_cast<double>(w.rx),
                          static_cast<double>(w.ry),
                          static_cast<double>(w.o1x),
                          static_cast<double>(w.o1y),
                          static_cast<double>(w.o2x),
                          static_cast<double>(w.o2y),
                          vp.ZoomX(),
                          vp.ZoomY(),
                          static_cast<double>(upd.ViewStable >= 1),
                          static_cast<double>(vp.ActualZoomFilter),
                          static_cast<double>(upd.EnableAlphaChannel),
                          static_cast<double>(fHost.PaintBackgroundStyle()),
                          static_cast<double>(fHost.PaintSoftCrop()),
                          static_cast<double>(fHost.PaintSoftCropValue()),
                          static_cast<double>(layers[0]->OriginalWidth()),
                          static_cast<double>(layers[0]->OriginalHeight()),
                          static_cast<double>(vp.LayersRect().width),
                          static_cast<double>(vp.LayersRect().height),
                          static_cast<double>(fHost.PaintFastDrawing()),
                          static_cast<double>(MinBitmapSize)};
    for (int32_t i = 0; i < Below; ++i) {
        TRSLayer* l = layers[static_cast<size_t>(i)].get();
        const TRSBitmap* b = l->ImageBitmap();
        // Twelve values follow for each lower layer: with Below = 2 the key has 26 + 24 = 50
        // entries. A double holds integers exactly up to 2^53, which keeps ordinary addresses
        // distinct.
        const double more[] = {static_cast<double>(reinterpret_cast<uintptr_t>(l)),
                               static_cast<double>(reinterpret_cast<uintptr_t>(b)),
                               static_cast<double>(l->Visible()),
                               static_cast<double>(l->PosX()),
                               static_cast<double>(l->PosY()),
                               l->WidthD(),
                               l->HeightD(),
                               l->Rotate(),
                               l->Opacity(),
                               static_cast<double>(l->Transparency()),
                               static_cast<double>(l->Operation()),
                               static_cast<double>(l->IsOriginalSize())};
        k.insert(k.end(), std::begin(more), std::end(more));
    }
    return k;
}

void TRSViewPainting::PaintBackground(TRSBitmap& Dest) {
    TCanvas& canvas = *Dest.Canvas();
    bool handled = false;
    // The view's own event comes first; if it reports the background as handled, neither the live
    // background nor the standard one is made.
    fHost.PaintDrawBackground(canvas, TRect{0, 0, Dest.Width(), Dest.Height()}, handled);
    if (handled)
        return;
    // Has to run before p.Blurred is taken, since it may create the bitmap that pointer refers to.
    UpkeepLive();
    const TRSViewport& vp = fCtx.Viewport();
    const TRSViewport::TSourceWindow w = vp.SourceWindow();
    TRSViewBackgroundParams p = fHost.PaintBackgroundParams();
    p.CanvasOnly = true;
    p.Blurred = fLiveBackground.get();
    // Offset plus shown size: an offset of (10, 20) with rx 300 and ry 200 gives {10, 20, 310,
    // 220}.
    p.ImageRect = TRect{vp.OffsetX(), vp.OffsetY(), vp.OffsetX() + w.rx, vp.OffsetY() + w.ry};
    p.Width = Dest.Width();
    p.Height = Dest.Height();
    PaintViewBackground(*Dest.VclBitmap(), p);
}

// Draws layers [From, To) onto Dest; Drawn says whether a layer was drawn there already.
void TRSViewPainting::DrawLayers(TRSBitmap& Dest, int32_t From, int32_t To, const TRect* Upd,
                                 bool DrawBackground, bool DrawGadgets, bool& Drawn) {
    TRSItemStack<TRSLayer>& layers = fCtx.Layers();
    TRSViewport& vp = fCtx.Viewport();
    const TRSViewUpdate& upd = fCtx.Update();
    const TRSViewport::TSourceWindow w = vp.SourceWindow();
    for (int32_t i = From; i < To; ++i) {
        TRSLayer* layer = layers[static_cast<size_t>(i)].get();
        // A skipped layer leaves Drawn unchanged and calls none of the hooks below, so the
        // background still waits for the first layer really drawn.
        if (!layer->Visible())
            continue;
        if (layer->IsImage()) {
            TRSBitmap* b = layer->Bitmap();
            // Both sides must be too small: with MinBitmapSize 2 a 1 x 1 image is skipped, a 1 x
            // 50 one is drawn.
            if (!b || (b->Width() < MinBitmapSize && b->Height() < MinBitmapSize))
                continue;
        }
        // The mask layer above (or the alpha-blend soft crop) shows this layer through it
        // until the layer is drawn.
        const int32_t ox = vp.OffsetX(), oy = vp.OffsetY();
        TRSLayerSoftCrop crop{fHost.PaintSoftCropValue(), layers[0]->OriginalWidth(),
                              layers[0]->OriginalHeight()};
        // Layer 0 is never cropped; its original size gives the crop its frame for the layers
        // above.
        const bool cropped = fHost.PaintSoftCrop() == TRSSoftCropMode::rssfAlphaBlend && i > 0;
        // A named object, so that it lasts to the end of the iteration; a temporary would be gone
        // before PaintTo runs.
        const TRSLayerMaskPass maskPass(*layer, layer->PaintingMask(), cropped ? &crop : nullptr);
        if (!Drawn && DrawBackground) {
            // The first layer drawn hides the background when it covers the whole target
            // opaquely from (0, 0), unturned, in the canvas's own size.
            TRSBitmap* b = layer->ImageBitmap();
            // A layer without an image bitmap counts as not opaque, so the background is painted
            // beneath it.
            const bool opaque =
                layer->Transparency() == 255 && layer->Opacity() == 1 &&
                layer->Operation() == TRSRenderOperation::rslNormal && b &&
                (!upd.EnableAlphaChannel || !b->HasAlphaChannel() || b->AlphaChannel()->Full());
            // For an 800 x 600 target at offset (0, 0), rx 800 and ry 600 cover it, while rx 799
            // would leave a column bare and brings the background in.
            const bool covers = layer->PosX() == 0 && layer->PosY() == 0 && layer->Rotate() == 0 && ox <= 0 &&
                                oy <= 0 && w.rx >= Dest.Width() && w.ry >= Dest.Height() &&
                                layers[0]->OriginalWidth() == vp.LayersRect().width &&
                                layers[0]->OriginalHeight() == vp.LayersRect().height;
            if (!(opaque && covers))
                PaintBackground(Dest);
        }
        // The unfiltered shortcut needs both zooms at 100: an original-size layer at 100 by 50
        // still gets ActualZoomFilter, unless ViewStable is at least 1.
        const TResampleFilter filter = upd.ViewStable >= 1 ? TResampleFilter::rfNone
                                       : (layer->IsOriginalSize() && vp.ZoomX() == 100 && vp.ZoomY() == 100)
                                           ? TResampleFilter::rfNone
                                           : vp.ActualZoomFilter;
        // OnBeforeDrawLayer fires inside PaintTo, just before the layer is composited.
        layer->PaintTo(&Dest, i, nullptr, nullptr, Upd, ox, oy, w.rx, w.ry, w.o1x, w.o1y, w.o2x, w.o2y,
                       upd.EnableAlphaChannel,
                       !Drawn && fHost.PaintBackgroundStyle() == TRSBackgroundStyle::rsbsSolid, filter,
                       fHost.PaintPreviewRotationFilter(), fHost.PaintResizing());
        Drawn = true;
        fHost.PaintAfterLayer(i, Dest, Upd);
        // Drawn inside the loop, so layers above the current one cover its outer frame.
        if (DrawGadgets && i == layers.CurrentIndex() && layer->DrawOuter())
            fHost.PaintLayerOuter(Dest, i);
        fHost.PaintDrewLayer(Dest, i);
    }
}

// Brings the geometry up to date, draws the layers (from the drag cache where possible), then the
// background if no layer was drawn, the soft crop and the gadgets. The order matters, as each step
// draws over the one before.
void TRSViewPainting::PaintTo(TRSBitmap& ABitmap, const TRect* UpdRect, bool DrawBackground,
                              bool DrawGadgets) {
    TRSItemStack<TRSLayer>& layers = fCtx.Layers();
    // Whatever made this recomposition may have touched the mask too.
    fHost.PaintMaskTouched();
    // The rectangle is refreshed before the tables are built, and both before DragKey and
    // DrawLayers read offsets and source window.
    fHost.PaintRefreshLayersRect();
    fCtx.Viewport().BuildTables();
    TRSBitmap* cur = fHost.PaintImage();
    // Without an image in a lone layer, or with an alpha channel of another size than its bitmap
    // (100 x 79 for 100 x 80), the layers are left out and just background, soft crop and gadgets
    // remain.
    const bool nothing =
        (layers.Count() <= 1 && (!cur || cur->IsEmpty())) ||
        (cur && cur->HasAlphaChannel() &&
         (cur->AlphaChannel()->Width() != cur->Width() || cur->AlphaChannel()->Height() != cur->Height()));
    bool drawn = false;
    if (!nothing) {
        int32_t first = 0;
        // A drag repaints the same layers below the dragged one on every move: they are
        // composed once into fDragBelow and copied from there while nothing they depend on
        // changes. Only a whole-buffer paint of the back buffer with no handler that could draw
        // otherwise takes this way.
        const int32_t below = fHost.PaintDraggedItem();
        const bool whole =
            !UpdRect || (UpdRect->Left <= 0 && UpdRect->Top <= 0 && UpdRect->Right >= ABitmap.Width() &&
                         UpdRect->Bottom >= ABitmap.Height());
        // The range tests come first, as the last test indexes with below. A dragged mask is
        // excluded because it changes how the layer under it looks, and the 24-bit test backs the
        // three-byte row copy further down.
        const bool cacheable = below > 0 && below < layers.Count() && below == layers.CurrentIndex() &&
                               &ABitmap == fBackBuffer.get() && DrawBackground && DrawGadgets && whole &&
                               ABitmap.PixelFormat() == TRSPixelFormat::rs24RGB &&
                               !ABitmap.HasAlphaChannel() && !fHost.PaintHasDrawHandlers() &&
                               !layers[static_cast<size_t>(below)]->IsMask();
        if (!cacheable) {
            // A paint that cannot use the cache also frees it, including one into a bitmap other
            // than the back buffer.
            DropDrag();
        } else {
            std::vector<double> key = DragKey(ABitmap, below);
            if (!fDragBelow || key != fDragBelowKey) {
                fDragBelow = std::make_unique<TRSBitmap>();
                fDragBelow->SetLocation(TRSLocation::rsTBitmap);
                fDragBelow->Allocate(ABitmap.Width(), ABitmap.Height(), TRSPixelFormat::rs24RGB);
                fDragBelowDrawn = false;
                DrawLayers(*fDragBelow, 0, below, nullptr, DrawBackground, DrawGadgets, fDragBelowDrawn);
                // Stored after the drawing, so that an exception there cannot leave the new key
                // beside a half-drawn bitmap.
                fDragBelowKey = std::move(key);
            }
            // With every lower layer skipped, not even the background was painted into the cache.
            // It is then not copied, and drawing starts at layer 0 as usual.
            if (fDragBelowDrawn) {
                const size_t bytes = static_cast<size_t>(ABitmap.Width()) * 3;
                for (int32_t y = 0; y < ABitmap.Height(); ++y)
                    std::memcpy(ABitmap.GetScanLine(y), fDragBelow->GetScanLine(y), bytes);
                // Keeps DrawLayers from painting the background over the copied pixels.
                drawn = true;
                first = below;
            }
        }
        DrawLayers(ABitmap, first, layers.Count(), UpdRect, DrawBackground, DrawGadgets, drawn);
    }
    // DrawLayers paints the background only together with a first layer, so with none drawn it is
    // still due.
    if (DrawBackground && !drawn)
        PaintBackground(ABitmap);
    // These two modes alter the composed pixels around layer 0's drawn rectangle; rssfAlphaBlend
    // was already applied layer by layer in DrawLayers.
    if (const TRSSoftCropMode crop = fHost.PaintSoftCrop();
        crop == TRSSoftCropMode::rssfGrid || crop == TRSSoftCropMode::rssfAdd) {
        const TRSDrawingInfo& d = layers[0]->DrawingInfo();
        const TRect inside{d.XDst, d.YDst, d.XDst + d.WidthDst, d.YDst + d.HeightDst};
        if (crop == TRSSoftCropMode::rssfGrid)
            SoftCropGrid(ABitmap, inside);
        else
            SoftCropAdd(ABitmap, inside, fHost.PaintSoftCropValue());
    }
    if (DrawGadgets)
        fHost.PaintGadgets(ABitmap);
}

void TRSViewPainting::DrawBackgroundTo(TCanvas& ACanvas, int32_t Width, int32_t Height) {
    // Both must be -1 to mean the control's size; (-1, 50) falls through to the check below and
    // draws nothing.
    if (Width == -1 && Height == -1) {
        Width = fHost.PaintWidth();
        Height = fHost.PaintHeight();
    }
    if (Width <= 0 || Height <= 0)
        return;
    // Painted as the view paints its own: into a bitmap, then onto the canvas.
    TBitmap b;
    b.SetPixelFormat(TPixelFormat::pf24bit);
    b.SetSize(Width, Height);
    // The view's background event is not asked here, unlike in PaintBackground.
    TRSViewBackgroundParams p = fHost.PaintBackgroundParams();
    p.CanvasOnly = true;
    const TRSViewport& vp = fCtx.Viewport();
    const TRSViewport::TSourceWindow w = vp.SourceWindow();
    p.ImageRect = TRect{vp.OffsetX(), vp.OffsetY(), vp.OffsetX() + w.rx, vp.OffsetY() + w.ry};
    p.Width = Width;
    p.Height = Height;
    PaintViewBackground(b, p);
    ACanvas.Draw(0, 0, b);
}

void TRSViewPainting::RenderRectangles(int32_t& xDst, int32_t& yDst, int32_t& dxDst, int32_t& dyDst,
                                       int32_t& xSrc, int32_t& ySrc, int32_t& dxSrc, int32_t& dySrc) {
    fHost.PaintRefreshLayersRect();
    TRSViewport& vp = fCtx.Viewport();
    vp.BuildTables();
    const TRSViewport::TSourceWindow w = vp.SourceWindow();
    xDst = vp.OffsetX();
    yDst = vp.OffsetY();
    dxDst = w.rx;
    dyDst = w.ry;
    xSrc = w.o1x;
    ySrc = w.o1y;
    dxSrc = w.o2x;
    dySrc = w.o2y;
}

// The source covers the whole control, centred (its aspect kept, enlarged and cropped as
// needed), drawn at three quarters over the background colour without a filter, then blurred
// with a radius of 8. Any failure leaves the live background empty.
void TRSViewPainting::UpdateLive(TRSBitmap* Source) {
    // Cleared before the attempt, so a failing source is not tried again at every paint, only once
    // something marks it stale anew.
    LiveStale = false;
    if (!fLiveBackground)
        fLiveBackground = std::make_unique<TRSBitmap>();
    // The bitmap object stays and is merely emptied, so after the first call LiveBackground() is
    // not null even when there is no picture.
    fLiveBackground->Clear();
    const int32_t width = fHost.PaintWidth(), height = fHost.PaintHeight();
    if (!Source || Source->IsEmpty() || width <= 0 || height <= 0)
        return;
    try {
        TRSBitmap& live = *fLiveBackground;
        live.Allocate(width, height, TRSPixelFormat::rs24RGB);
        // The mask keeps the 24 colour bits, so 0xFF8040 is passed as 16744512.
        live.Fill(static_cast<double>(static_cast<uint32_t>(ColorToRGB(fHost.PaintColour())) & 0xFFFFFF));
        // Covering can put the rectangle outside the target: a 400 x 200 source for a 300 x 300
        // control is drawn 600 x 300 from Left -150.
        const TRect r = CalcFitImageRect(Source->Width(), Source->Height(), live.Width(), live.Height(), 0, 0,
                                         true, true, true, true, 0, true);
        Source->RenderToTRSBitmapEx(&live, r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top, 0, 0,
                                    Source->Width(), Source->Height(), true, 255, TResampleFilter::rfNone,
                                    TRSRenderOperation::rslNormal, 0.75);
        BlurBitmap(live, nullptr, {}, 8);
    } catch (...) {
        fLiveBackground->Clear();
    }
}

void TRSViewPainting::UpkeepLive() {
    // With another style the stale mark is kept, so the picture is made when the blurred style is
    // first painted.
    if (LiveStale && fHost.PaintBackgroundStyle() == TRSBackgroundStyle::rsbsBlurredImage) {
        TRSItemStack<TRSLayer>& layers = fCtx.Layers();
        UpdateLive(layers.size() > 0 ? layers[0]->ImageBitmap() : nullptr);
    }
}

void TRSViewPainting::BeginPostFrames(TRastrumView* Target, int32_t Delay, int32_t Interval) {
    // Checked before the target, so a bad interval throws even when the call would otherwise do
    // nothing.
    if (Interval <= 0)
        throw ERSException(SInvalidFrameInterval());
    TRastrumView* self = fHost.PaintSelf();
    if (Target == nullptr || Target == self)
        return;
    // Starting again for the same target replaces the earlier copy, which keeps one entry per
    // target here and one matching source entry there.
    EndPostFrames(Target);
    fPostFrames.push_back(std::make_unique<TRSPostFramesTarget>(self, Target, Delay, Interval));
    fHost.PaintingOf(*Target).AddSource(self);
}

void TRSViewPainting::EndPostFrames(TRastrumView* Target) {
    const auto it = std::find_if(fPostFrames.begin(), fPostFrames.end(),
                                 [Target](const auto& p) { return p->Target() == Target; });
    if (it == fPostFrames.end())
        return;
    // The target forgets this view before the entry is destroyed, so the two lists stay in step. A
    // target without a copy never gets this far.
    fHost.PaintingOf(*Target).DropSource(fHost.PaintSelf());
    fPostFrames.erase(it);
}

void TRSViewPainting::DropSource(TRastrumView* Source) {
    // Removing the first match is enough, as BeginPostFrames never registers a view twice; an
    // unknown source is ignored.
    if (const auto s = std::find(fPostFrameSources.begin(), fPostFrameSources.end(), Source);
        s != fPostFrameSources.end())
        fPostFrameSources.erase(s);
}

void TRSViewPainting::ReleasePostFrames() {
    // Each call erases the front entry, so the list is read afresh every time instead of being
    // iterated.
    while (!fPostFrames.empty())
        EndPostFrames(fPostFrames.front()->Target());
    // Views still copying into this one stop before it goes.
    while (!fPostFrameSources.empty())
        fHost.PaintingOf(*fPostFrameSources.front()).EndPostFrames(fHost.PaintSelf());
}

} // namespace rs
