// The thumbnail view's paint pass (rsmpaintpass.h): the background, the cells on screen with
// their images, texts and borders, the requests for what is missing and the look-ahead.
#include "rsmpaintpass.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "graphics.h"
#include "rsannot.h"
#include "rsbwshadow.h"
#include "rsdefs.h"
#include "rseffects.h"
#include "rsico.h"
#include "rsioparams.h"
#include "rsmath.h"
#include "rsmcaches.h"
#include "rsmcelllook.h"
#include "rsmcelltext.h"
#include "rsmdisplaycaches.h"
#include "rsmlayoutsettings.h"
#include "rsmloadqueue.h"
#include "rsmselection.h"
#include "rsmultibitmap.h"
#include "rsresample.h"
#include "rsutils_sys.h"
#include "rsutils_text.h"
#include "rsviewhooks.h"
#include "rsvirtualimagelist.h"
#include "rsxbitmaps.h"

namespace rs {

using enum TRSMThumbnailOptionEx;

void TRSMPaintPass::PaintViewArea(TBitmap& Dest, bool Clip, const TRect& Rect) {
    TRSViewBackgroundParams p = ThemedBackgroundParams();
    p.Width = Dest.Width();
    p.Height = Dest.Height();
    p.ImageRect = TRect{0, 0, 0, 0};
    // A plain colour is the same whatever part is filled: a paint of a few cells (each
    // loaded cell repaints its own) fills only their area. Patterns and gradients depend on
    // the whole client and are painted whole; cells draw over them.
    if (Clip && p.Style == TRSBackgroundStyle::rsbsSolid) {
        const int32_t l = std::clamp(std::min(Rect.Left, Rect.Right), 0, p.Width);
        const int32_t r = std::clamp(std::max(Rect.Left, Rect.Right), 0, p.Width);
        const int32_t t = std::clamp(std::min(Rect.Top, Rect.Bottom), 0, p.Height);
        const int32_t b = std::clamp(std::max(Rect.Top, Rect.Bottom), 0, p.Height);
        p.X = l;
        p.Y = t;
        p.Width = r - l;
        p.Height = b - t;
        if (p.Width <= 0 || p.Height <= 0)
            return;
    }
    PaintViewBackground(Dest, p);
}

std::unique_ptr<TRSBitmap> TRSMPaintPass::MakeDisplayThumbnail(int32_t idx, TRSImageInfo& Info, int32_t AW,
                                                               int32_t AH, int32_t& W, int32_t& H) {
    W = H = 0;
    if (!Info.image)
        return nullptr;
    TRSBitmap src;
    fHost.CopyEntryImage(idx, src);
    if (src.Width() < 1 || src.Height() < 1)
        return nullptr;
    ++fP.Caches.ThumbnailsMade;
    // The annotations kept with the image's parameters, drawn on the copy before it shrinks.
    if (fP.Caches.AnnotationsVisible && fP.Layout.StoreType != TRSStoreType::rstThumb)
        if (TIOParams* params = fHost.EntryParams(idx)) {
            // Marks that cannot be drawn leave the thumbnail without them.
            RegisterAnnotationViewOps();
            try {
                if (TRSDiverezUzuvo* kept = params->DiverezUzuvo(); kept && !kept->IsEmpty())
                    kept->DrawToBitmap(&src, true);
                if (params->ImagingAnnot_Assigned() && params->ImagingAnnot()->ObjectsCount() > 0)
                    params->ImagingAnnot()->DrawToBitmap(&src, true);
            } catch (const std::exception&) {
            }
        }
    const TRSMLayout L = fHost.Layout();
    const int32_t sh = ShadowSizeFor(L, Info.SourceType, AH);
    const bool image =
        Info.SourceType == TRSSourceType::rsstDefault || Info.SourceType == TRSSourceType::rsstCustomImage;
    const int32_t clip = image ? fP.Layout.ThumbnailClipping : 0;
    const int32_t bw = std::max(1, AW - sh), bh = std::max(1, AH - sh);
    // The application may change the picture before it is fitted (a new size is fitted).
    if (fHost.ImageOut(idx, src)) {
        if (src.Width() < 1 || src.Height() < 1)
            return nullptr;
    }
    int32_t vw = 0, vh = 0;
    CalcFitFillSize(src.Width(), src.Height(), bw, bh, clip, W, H, vw, vh);
    bool stretch = image && fP.Layout.ThumbnailOptionsEx.Contains(rstxStretchSmallImages), twice = false;
    if (!image)
        fP.Caches.IconCellSizing(src.Width(), src.Height(), W, H, stretch, twice);
    if (!stretch && src.Width() < bw && src.Height() < bh) {
        W = vw = src.Width();
        H = vh = src.Height();
    }
    W = std::max(W, 1);
    H = std::max(H, 1);
    TResampleFilter f = fP.Look.ThumbnailDisplayFilter;
    const bool bwShrink = src.PixelFormat() == TRSPixelFormat::rs1g && (W < src.Width() || H < src.Height());
    if (bwShrink || (f == TResampleFilter::rfNone && W < 2.5 * AW && H < 2.5 * AH))
        f = TResampleFilter::rfFastLinear;
    auto t = std::make_unique<TRSBitmap>(W, H, bwShrink ? TRSPixelFormat::rs24RGB : src.PixelFormat());
    if (bwShrink)
        ResampleBWBitmap(src, *t, f);
    else if (W == src.Width() && H == src.Height())
        t->Assign(&src);
    else if (f == TResampleFilter::rfNone)
        StretchNearest(&src, t.get());
    else
        ResampleBitmap(src, *t, f);
    if (src.HasAlphaChannel() && !t->HasAlphaChannel())
        ResampleBitmap(*src.AlphaChannel(), *t->AlphaChannel(), TResampleFilter::rfFastLinear);
    // Clipped images keep the middle part that fits the cell.
    if (vw > 0 && vh > 0 && (vw < W || vh < H)) {
        const int32_t x0 = (W - vw) / 2, y0 = (H - vh) / 2;
        t->Crop(x0, y0, x0 + vw - 1, y0 + vh - 1, clNone);
        W = vw;
        H = vh;
    } else if (twice) {
        W *= 2;
        H *= 2;
        ResampleBitmapInPlace(*t, TResampleFilter::rfNearest, W, H);
    }
    if (fP.Look.ThumbsRounded > 0) {
        const int32_t r = std::min(AW, AH) / fP.Look.ThumbsRounded;
        RoundImageBitmap(*t, r, r);
    }
    if (sh < 1) {
        Info.InternalRect = TRect{0, 0, W, H};
        return t;
    }
    // The shadow grows the picture by sh; the image itself stays centred inside.
    const int32_t w0 = t->Width(), h0 = t->Height();
    W += sh;
    H += sh;
    const int32_t left = (W - w0) / 2, top = (H - h0) / 2;
    Info.InternalRect = TRect{left, top, left + w0 + 1, top + h0 + 1};
    SoftShadow(*t);
    W = t->Width();
    H = t->Height();
    return t;
}

std::unique_ptr<TRSBitmap> TRSMPaintPass::MakeLoadingIcon(int32_t idx, const TRSImageInfo& Info, int32_t AW,
                                                          int32_t AH, bool Folder) {
    std::string file;
    int32_t frame = 0;
    SplitFrameFileName(Info.Filename, file, frame);
    // Stretched to the cell when the icon size allows it; otherwise its own size, doubled
    // unless the standard size is asked for.
    auto icon = std::make_unique<TRSBitmap>();
    bool stretch = false;
    if (!fHost.RuleSizedIcon(file, Folder, *icon, stretch))
        return nullptr;
    if (fHost.ImageOut(idx, *icon)) {
        if (icon->Width() < 1 || icon->Height() < 1)
            return nullptr;
    }
    const int32_t sh = ShadowSizeFor(fHost.Layout(), Info.SourceType, AH);
    const int32_t bw = std::max(1, AW - sh), bh = std::max(1, AH - sh);
    int32_t dw = 1, dh = 1;
    FitSizeInBox(icon->Width(), icon->Height(), bw, bh, dw, dh);
    // An icon that fits keeps its size (one that only fits one way is shrunk to the area).
    if (!stretch && icon->Width() < bw && icon->Height() < bh) {
        dw = icon->Width();
        dh = icon->Height();
    }
    const TResampleFilter f = fP.Look.ThumbnailDisplayFilter == TResampleFilter::rfNone
                                  ? TResampleFilter::rfFastLinear
                                  : fP.Look.ThumbnailDisplayFilter;
    ResampleBitmapInPlace(*icon, f, std::max(dw, 1), std::max(dh, 1));
    if (sh >= 1)
        SoftShadow(*icon);
    return icon;
}

void TRSMPaintPass::DrawPlaceholder(TCanvas& Canvas, int32_t X, int32_t Y, int32_t AW, int32_t AH) {
    // A blank white page, 3 : 4, with its top right corner turned down.
    int32_t w = 180, h = 240;
    FitSizeInBox(180, 240, AW, AH, w, h);
    const int32_t x = X + (AW - w) / 2, y = Y + (AH - h) / 2;
    const int32_t fold = std::max(2, w / 4);
    Canvas.Pen().SetStyle(TPenStyle::psSolid);
    Canvas.Pen().SetWidth(1);
    Canvas.Pen().SetColor(ToColor(0x909090));
    Canvas.Brush().SetStyle(TBrushStyle::bsSolid);
    Canvas.Brush().SetColor(clWhite);
    Canvas.Polygon(
        {{x, y}, {x + w - 1 - fold, y}, {x + w - 1, y + fold}, {x + w - 1, y + h - 1}, {x, y + h - 1}});
    Canvas.Brush().SetColor(ToColor(0xE0E0E0));
    Canvas.Polygon({{x + w - 1 - fold, y}, {x + w - 1 - fold, y + fold}, {x + w - 1, y + fold}});
}

void TRSMPaintPass::DrawThumbnail(TBitmap& Dest, TRSImageInfo& Info, int32_t idx, bool Selected) {
    // A loader may not store into this entry while its cell is drawn.
    std::lock_guard<std::recursive_mutex> lock(fP.Lock);
    const TRSMLayout L = fHost.Layout();
    fP.CellText.ClearRects();
    const TRSMGaps G = ThumbGaps(L);
    const TPoint cell = rs::ThumbSizeInfo(L, TRSThumbSizeType::itsCell, false);
    const int32_t tbw = EffectiveTextBlockWidth(L), chk = fHost.CheckboxIndent();
    const TPoint origin = fHost.ViewOrigin();
    int32_t X = Info.X - origin.X, Y = Info.Y - origin.Y, cw = cell.X, ch = cell.Y;
    int32_t fw = 0;
    TCanvas& c = *Dest.Canvas();
    fHost.BeforeImageDraw(idx, X, Y, c);
    // A frame picture behind the cell; the cell's content goes into its frame rectangle.
    const bool framed = fP.Look.Framed();
    if (framed) {
        c.StretchDraw(TRect{X, Y, X + cw - tbw, Y + ch},
                      Selected ? *fP.Look.ThumbnailFrameSelected() : *fP.Look.ThumbnailFrame());
        cw = fP.Look.ThumbnailFrameRect().Width();
        ch = fP.Look.ThumbnailFrameRect().Height();
        X += fP.Look.ThumbnailFrameRect().Left;
        Y += fP.Look.ThumbnailFrameRect().Top;
    }
    TRect r{0, 0, cw, ch};
    const bool drawEx = fHost.BeforeImageDrawEx(idx, X, Y, Dest, r);
    if (drawEx) {
        cw = r.Width();
        ch = r.Height();
        X += r.Left;
        Y += r.Top;
    }
    fP.CellText.Begin(TRSMTextCell{&Dest, idx, Selected, X, Y, cw, ch, chk, tbw, G, false});
    // The image area of this cell (a frame or the application may have changed it).
    const int32_t AW = std::max(1, cw - tbw - G.Left - G.Right), AH = std::max(1, ch - G.Top - G.Bottom);

    // Texts first: the wide styles let the background hug them.
    std::string texts[3]; // top, bottom, info
    if (fP.Layout.ShowText) {
        for (int k = 0; k < 3; ++k)
            texts[k] = fHost.DisplayText(idx, static_cast<TRSMTextPos>(k));
        if (fP.Layout.Style == TRSMStyle::rsmsFilenames) {
            if (texts[1].empty())
                texts[1] = !texts[0].empty() ? texts[0] : texts[2];
            texts[0].clear();
            texts[2].clear();
        }
        if ((fP.Layout.Style == TRSMStyle::rsmsFlatAndWide || fP.Layout.Style == TRSMStyle::rsmsFilenames) &&
            fP.Look.ThumbnailsBorderWidth == 0) {
            const TFont* fonts[3] = {&fP.Layout.TopTextFont, &fP.Layout.BottomTextFont,
                                     &fP.Layout.InfoTextFont};
            int32_t widest = 0;
            for (int k : {0, 2, 1})
                widest = std::max(widest,
                                  fP.CellText.Draw(texts[k], *fonts[k], static_cast<TRSMTextPos>(k), true));
            fP.CellText.Cell.Placed = false;
            fw = (widest > 0 && widest < cw ? widest : 0) + chk;
        }
    }

    // Background and border.
    const bool hover = idx == fHost.HoverIndex() && fP.Layout.DisplayMode != TRSMDisplayMode::mdSingle;
    TRSMCellState state;
    state.Selected = Selected;
    state.Hover = hover;
    state.Enabled = fHost.Enabled();
    state.Focused = fHost.Focused();
    state.Single = fP.Layout.DisplayMode == TRSMDisplayMode::mdSingle;
    state.ImageBackgroundFill = fP.Layout.ThumbnailOptionsEx.Contains(rstxFillWithImgBackground);
    state.ImageBackground = Info.Background;
    state.ViewBackground = fHost.Background();
    TRSMCellColors colors = fP.Look.CellColors(state);
    TColor back = colors.Back, border = colors.Border;
    int32_t bw = colors.BorderWidth;
    TRSBackgroundStyle backStyle = colors.BackStyle;
    fHost.GetColors(idx, Selected, idx == fHost.HoverIndex(), back, backStyle, border, bw);
    const bool curved = fP.Look.ThumbnailsBorderCurved && fP.Layout.Style != TRSMStyle::rsmsACD;
    if (back != clNone) {
        if (fw == 0)
            fw = cw;
        if (backStyle == TRSBackgroundStyle::rsbsSolid) {
            c.Pen().SetStyle(TPenStyle::psClear);
            c.Brush().SetStyle(TBrushStyle::bsSolid);
            c.Brush().SetColor(back);
            if (curved)
                c.RoundRect(X, Y, X + fw + 1, Y + ch + 1, 4, 4);
            else
                c.FillRect(TRect{X, Y, X + fw, Y + ch});
            c.Pen().SetStyle(TPenStyle::psSolid);
        } else {
            TRSViewBackgroundParams p = ThemedBackgroundParams();
            p.Style = backStyle;
            p.A = back;
            p.Wallpaper = nullptr;
            p.X = X;
            p.Y = Y;
            p.Width = fw;
            p.Height = ch;
            p.ImageRect = TRect{0, 0, 0, 0};
            PaintViewBackground(Dest, p);
        }
    }

    fHost.TakeFromDiskCache(idx, Info, AW, AH);
    // The image: fresh from the entry's pixels, from the display cache, or a placeholder.
    int32_t xD = 0, yD = 0, dw = 0, dh = 0;
    bool drawn = false, iconShown = false;
    const auto place = [&](int32_t w, int32_t h) {
        xD = X + chk + G.Left + std::abs(AW - w) / 2;
        yD = Y + G.Top + std::abs(AH - h) / 2;
    };
    // A prepared picture drawn 1:1, centred.
    const auto render = [&](TRSBitmap& t) {
        dw = t.Width();
        dh = t.Height();
        place(dw, dh);
        t.RenderToTBitmap(&Dest, nullptr, nullptr, nullptr, xD, yD, dw, dh, 0, 0, dw, dh,
                          fP.Look.EnableAlphaChannel, false, 255, TResampleFilter::rfNone, true,
                          TRSRenderOperation::rslNormal, 1.0);
        drawn = true;
    };
    if (!Info.cacheImage && Info.image) {
        if (std::unique_ptr<TRSBitmap> t = MakeDisplayThumbnail(idx, Info, AW, AH, dw, dh)) {
            place(t->Width(), t->Height());
            t->RenderToTBitmap(&Dest, nullptr, nullptr, nullptr, xD, yD, dw, dh, 0, 0, t->Width(),
                               t->Height(), fP.Look.EnableAlphaChannel, false, 255,
                               fP.Look.ThumbnailDisplayFilter, true, TRSRenderOperation::rslNormal, 1.0);
            drawn = true;
            if (fP.Caches.EnableImageCaching) {
                Info.cacheImage = fP.Caches.Keep(*t, idx, Info.Filename);
                if (const std::string name = fHost.DiskCacheName(idx, Info, AW, AH, true); !name.empty())
                    fP.Caches.Disk().SaveCachedImage(t.get(), name);
                // Under rstFastThumb the full image goes once its thumbnail is cached.
                if (fP.Layout.StoreType == TRSStoreType::rstFastThumb && fHost.CanReloadImage(Info) &&
                    Info.image != fHost.HeldImage())
                    fHost.DropEntryImage(idx);
            }
        }
    } else if (Info.cacheImage) {
        // Drawn from where the cache keeps it (every repaint draws every cell); an image
        // with alpha or a palette is copied out first.
        if (!fP.Caches.List().ViewBitmap(Info.cacheImage, render))
            if (TRSBitmap* t = fP.Caches.List().GetBitmap(Info.cacheImage)) {
                render(*t);
                fP.Caches.List().ReleaseBitmap(t, false);
            }
    } else if (fP.Layout.ThumbnailOptionsEx.Contains(rstxEnableInternalIcons) &&
               !(fP.Layout.ThumbnailOptionsEx.Contains(rstxShowIconWhileLoading) && !Info.Filename.empty())) {
        DrawPlaceholder(c, X + chk + G.Left, Y + G.Top, AW, AH);
    } else if (fP.Layout.ThumbnailOptionsEx.Contains(rstxShowIconWhileLoading) && !Info.Filename.empty()) {
        // Still loading: the file's icon, prepared once per file type.
        const bool folder = Info.SourceType == TRSSourceType::rsstFolderIcon ||
                            Info.SourceType == TRSSourceType::rsstDeviceIcon;
        TRSBitmap* icon = nullptr;
        std::unique_ptr<TRSBitmap> made;
        if (!fP.Caches.Icons().RetrieveFromCache(TCachedIconType::citFullDraw, Info.Filename, folder, icon,
                                                 false)) {
            made = MakeLoadingIcon(idx, Info, AW, AH, folder);
            icon = made.get();
            if (icon) {
                fP.Caches.Icons().SetEnabled(fP.Caches.EnableImageCaching);
                fP.Caches.Icons().SaveToCache(icon, TCachedIconType::citFullDraw, Info.Filename, folder);
            }
        }
        if (icon) {
            render(*icon);
            drawn = false;
            iconShown = true;
        }
    }
    if (drawn && fP.Look.ThumbnailsInternalBorder && Info.SourceType == TRSSourceType::rsstDefault) {
        c.Brush().SetStyle(TBrushStyle::bsClear);
        c.Pen().SetStyle(TPenStyle::psSolid);
        c.Pen().SetWidth(1);
        c.Pen().SetColor(fP.Look.ThumbnailsInternalBorderColor);
        c.Rectangle(xD + Info.InternalRect.Left, yD + Info.InternalRect.Top, xD + Info.InternalRect.Right,
                    yD + Info.InternalRect.Bottom);
    }

    if (fP.Layout.ShowText) {
        const TFont* fonts[3] = {&fP.Layout.TopTextFont, &fP.Layout.BottomTextFont, &fP.Layout.InfoTextFont};
        for (int k : {0, 2, 1})
            fP.CellText.Draw(texts[k], *fonts[k], static_cast<TRSMTextPos>(k), false);
    }
    if (fP.Layout.Style == TRSMStyle::rsmsACD && (drawn || iconShown)) {
        c.Brush().SetStyle(TBrushStyle::bsClear);
        c.Pen().SetStyle(TPenStyle::psSolid);
        c.Pen().SetWidth(1);
        c.Pen().SetColor(clBtnShadow);
        c.Rectangle(xD, yD, xD + dw, yD + dh);
    }
    fHost.DrawCheckbox(c, idx, hover);
    fHost.DrawThumbButtons(Dest, idx, TRect{X, Y, X + cw + chk, Y + ch});
    fHost.ImageDrawn(idx, X, Y, TRect{xD, yD, xD + dw, yD + dh}, c);

    // The application's drawing or a frame picture takes the border's place.
    if (bw >= 1 && border != clNone && !drawEx && !framed) {
        const int32_t w = fw != 0 ? fw : cw + chk;
        c.Brush().SetStyle(TBrushStyle::bsClear);
        c.Pen().SetStyle(TPenStyle::psSolid);
        c.Pen().SetColor(border);
        if (curved) {
            const int32_t h = bw / 2;
            c.Pen().SetWidth(bw);
            c.RoundRect(X - h, Y - h, X + w + h, Y + ch + h, 4, 4);
        } else {
            c.Pen().SetWidth(1);
            for (int32_t i = 0; i < bw; ++i)
                c.Rectangle(X - i, Y - i, X + w + i, Y + ch + i);
        }
    }
    fP.CellText.End();
}

void TRSMPaintPass::PaintToEx(TBitmap& Dest, const TRect& PaintRect) {
    if (fHost.PaintAnimation(Dest, PaintRect))
        return;
    // From 100 on, at least a screenful of display copies stays in memory.
    if (const int32_t keep = fHost.ImageCacheSize(); keep >= 100) {
        const TPoint outer = fHost.ThumbSize(TRSThumbSizeType::itsOuter);
        const TPoint extent = fHost.ClientExtent();
        const int64_t cols = (extent.X + std::max(outer.X, 1) - 1) / std::max(outer.X, 1);
        const int64_t rows = (extent.Y + std::max(outer.Y, 1) - 1) / std::max(outer.Y, 1);
        fP.Caches.List().SetMaxImagesInMemory(
            static_cast<int32_t>(std::clamp<int64_t>(cols * rows, keep, 1 << 20)));
    }
    bool restart = true;
    while (restart) {
        restart = false;
        PaintViewArea(Dest, true, PaintRect);
        const int32_t count = fHost.EntryCount();
        // The cell size is measured once per paint, not once per entry.
        const TPoint cellSize = fHost.ThumbSize(TRSThumbSizeType::itsCell);
        const TPoint size = fHost.ControlSize();
        const TRect client{0, 0, size.X - 1, size.Y - 1};
        const auto shown = [&](const TRSImageInfo& Info) { return fHost.CellInRect(Info, cellSize, client); };
        bool prev = fP.AllShown;
        fP.AllShown = true;
        const int32_t n = fP.Layout.DisplayMode == TRSMDisplayMode::mdSingle && count > 0 ? 1 : count;
        const int32_t start = fP.Layout.DisplayMode == TRSMDisplayMode::mdSingle || fHost.Playing()
                                  ? std::clamp(fHost.ShownFrame(), 0, std::max(count - 1, 0))
                                  : 0;
        int32_t first = -1, last = count - 1, drawn = 0;
        // The entries that may lie in the client area: all of them, or the rows on screen when
        // the grid is in index order. Each is looked at once per paint (a held key repaints
        // every step).
        const auto [lo, hi] = fHost.CandidateRange(count, cellSize, client);
        std::vector<uint8_t> inClient(static_cast<size_t>(hi - lo), 0);
        {
            // What this paint shows, for the loaders' pruning (decided before any request).
            int32_t shownFirst = -1, shownLast = -1;
            for (int32_t i = lo; i < hi; ++i)
                if (shown(*fHost.Entry(i))) {
                    inClient[static_cast<size_t>(i - lo)] = 1;
                    if (shownFirst < 0)
                        shownFirst = i;
                    shownLast = i;
                }
            std::lock_guard<std::recursive_mutex> lock(fP.Lock);
            fP.Queue.SetShown(shownFirst, shownLast);
        }
        // Entries outside the candidates are off screen and change nothing below: from the
        // first entry on, only the candidates are walked.
        // A progress handler hears of every entry, so then every entry is walked.
        const bool progress = n > 1 && fHost.DrawProgressAsked();
        const bool candidatesOnly = start == 0 && n == count && !progress;
        const int32_t walk = candidatesOnly ? hi : n;
        for (int32_t k = candidatesOnly ? lo : 0; k < walk && !restart; ++k) {
            const int32_t idx = (start + k) % count;
            if (progress)
                fHost.DrawProgress(static_cast<int32_t>(static_cast<int64_t>(k) * 100 / n), idx);
            TRSImageInfo* info = fHost.Entry(idx);
            if (!info)
                continue;
            const bool visible = idx >= lo && idx < hi && inClient[static_cast<size_t>(idx - lo)] != 0;
            if (visible && !info->Filtered && first == -1)
                first = idx;
            else if (visible && first != -1 && (last == count - 1 || idx - 1 > last))
                last = idx - 1;
            if (!visible || info->Filtered || !fHost.CellInRect(*info, cellSize, PaintRect))
                continue;
            // The entry's pixels are looked at and drawn under the loader lock: a completion
            // stores them meanwhile.
            std::unique_lock<std::recursive_mutex> cellLock(fP.Lock);
            if (!info->image && !info->cacheImage && !fHost.EntriesVirtual()) {
                prev = false;
                const TPoint area = DrawnImageArea(fHost.Layout());
                fHost.TakeFromDiskCache(idx, *info, area.X, area.Y);
            }
            if (!info->image && !info->cacheImage && !fHost.EntriesVirtual()) {
                bool queued = false;
                if ((fP.Layout.StoreType == TRSStoreType::rstFastThumb || idx != fP.Sel.Current()) &&
                    fHost.ThreadPoolSize() != 0)
                    queued = fHost.RequestImage(idx, drawn);
                if (!queued && !fHost.ObtainImageNow(idx) && fHost.RemoveCorrupted() &&
                    fHost.Entry(idx)->SourceType == TRSSourceType::rsstDefault) {
                    fHost.RemoveUnreadable(idx);
                    restart = true;
                    continue;
                }
                info = fHost.Entry(idx);
            }
            bool selected = fP.Sel.IsSelected(idx);
            selected =
                selected && fP.Look.VisibleSelection && fP.Layout.DisplayMode == TRSMDisplayMode::mdGrid;
            if (!info->image && !info->cacheImage)
                fP.AllShown = false;
            DrawThumbnail(Dest, *info, idx, selected);
            ++drawn;
        }
        if (restart)
            continue;
        fHost.DrawColumnHeaders(Dest);
        // Look-ahead: the entries after the screen are queued behind everything else, unless
        // the disk cache holds their thumbnails (a loader would decode the file instead).
        const int32_t lookAhead = fP.Queue.LookAhead, keep = fP.Queue.MaintainInvisibleImages;
        if (lookAhead > 0 && fHost.ThreadPoolSize() > 0 && last + 1 < count) {
            {
                std::lock_guard<std::recursive_mutex> lock(fP.Lock);
                fP.Queue.ClearLookAhead();
            }
            const int32_t m = std::min(lookAhead, count - 1 - last);
            const TPoint area = DrawnImageArea(fHost.Layout());
            for (int32_t i = last + 1; i <= last + m; ++i) {
                TRSImageInfo* info = fHost.Entry(i);
                bool wanted = false;
                {
                    std::lock_guard<std::recursive_mutex> lock(fP.Lock);
                    // An entry already queued or being read is left to its loader (painting
                    // looked in the disk cache before queuing it): every paint would
                    // otherwise hash its key and look for the file again.
                    if (info && !info->Filtered && !fHost.EntriesVirtual() && !fHost.LoadPending(i))
                        fHost.TakeFromDiskCache(i, *info, area.X, area.Y);
                    wanted = info && !info->image && !info->cacheImage && !info->Filtered;
                    if (wanted)
                        fP.Queue.AddLookAhead(i);
                }
                if (wanted)
                    fHost.RequestImage(i, -1);
            }
        }
        // Entries far from the screen give up their pixels (they can be read again).
        if (keep >= 0 && first >= 0) {
            const int32_t m = std::max(lookAhead, keep);
            std::lock_guard<std::recursive_mutex> lock(fP.Lock);
            for (int32_t i = 0; i < count; ++i) {
                TRSImageInfo* info = fHost.Entry(i);
                if (info && info->image && info->image != fHost.HeldImage() &&
                    (i < first - m || i > last + 1 + m) && fHost.CanReloadImage(*info))
                    fHost.DropEntryImage(i);
            }
        }
        if (progress)
            fHost.DrawProgress(100, 0);
        if (fP.AllShown && !prev && fHost.LoadsIdle())
            fHost.AllDisplayed();
    }
}

TRSViewBackgroundParams TRSMPaintPass::ThemedBackgroundParams() {
    TRSViewBackgroundParams p = fHost.BackgroundParams();
    p.A = fHost.ThemeColor(1, p.A, TStyleElement::seClient);
    p.GradientEndColor = fHost.ThemeColor(3, p.GradientEndColor, TStyleElement::seClient);
    return p;
}

void TRSMPaintPass::InvalidateImage(int32_t idx) {
    const TRSImageInfo* info = fHost.Entry(idx);
    if (!info || !fHost.MayRepaint())
        return;
    const TPoint cell = fHost.ThumbSize(TRSThumbSizeType::itsCell);
    const TPoint o = fHost.ViewOrigin();
    fHost.InvalidateArea(TRect{info->X - o.X, info->Y - o.Y, info->X - o.X + cell.X, info->Y - o.Y + cell.Y});
}

void TRSMPaintPass::SoftShadow(TRSBitmap& Bitmap) {
    const auto& s = fP.Layout.SoftShadow;
    SoftShadowBitmap(Bitmap, s.OffsetX(), s.OffsetY(), fHost.Sender(), {}, 0, RGBToColor(s.ShadowColor), true,
                     s.Intensity, s.Radius);
}

} // namespace rs
