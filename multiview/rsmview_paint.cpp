// The thumbnail view: painting the client area (background, cells with their image,
// texts and border) and the window's paint through the back buffer.
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "graphics.h"
#include "rsannot.h"
#include "rsbwshadow.h"
#include "rsdefs.h"
#include "rseffects.h"
#include "rsico.h"
#include "rsioparams.h"
#include "rsmath.h"
#include "rsmbackbuffer.h"
#include "rsmcaches.h"
#include "rsmcelllook.h"
#include "rsmcelltext.h"
#include "rsmdisplaycaches.h"
#include "rsmentryloader.h"
#include "rsmhover.h"
#include "rsmlayoutsettings.h"
#include "rsmloadqueue.h"
#include "rsmselection.h"
#include "rsmview.h"
#include "rsmview_p.h"
#include "rsresample.h"
#include "rstheme.h"
#include "rsutils_sys.h"
#include "rsutils_text.h"
#include "rsviewhooks.h"
#include "rsvirtualimagelist.h"
#include "rsxbitmaps.h"

namespace rs {

using enum TRSMThumbnailOptionEx;

void TRSCustomMView::SetEnableImageCaching(bool Value) {
    StoreAndRepaint(fParts->Caches->EnableImageCaching, Value, true);
}

void TRSCustomMView::SetThumbnailDisplayFilter(TResampleFilter Value) {
    StoreAndRepaint(fParts->Look->ThumbnailDisplayFilter, Value, true);
}

void TRSCustomMView::PaintViewArea(TBitmap& Dest, bool Clip, const TRect& Rect) {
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

std::unique_ptr<TRSBitmap> TRSCustomMView::MakeDisplayThumbnail(int32_t idx, TRSImageInfo& Info, int32_t AW,
                                                                int32_t AH, int32_t& W, int32_t& H) {
    W = H = 0;
    if (!Info.image)
        return nullptr;
    TRSBitmap src;
    fMBitmap->CopyToRSBitmap(idx, &src);
    if (src.Width() < 1 || src.Height() < 1)
        return nullptr;
    ++fParts->Caches->ThumbnailsMade;
    // The annotations kept with the image's parameters, drawn on the copy before it shrinks.
    if (fParts->Caches->AnnotationsVisible && fParts->Layout->StoreType != TRSStoreType::rstThumb)
        if (TIOParams* params = fMBitmap->GetParams(idx)) {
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
    const TRSMLayout L = LayoutParams();
    const int32_t sh = ShadowSizeFor(L, Info.SourceType, AH);
    const bool image =
        Info.SourceType == TRSSourceType::rsstDefault || Info.SourceType == TRSSourceType::rsstCustomImage;
    const int32_t clip = image ? fParts->Layout->ThumbnailClipping : 0;
    const int32_t bw = std::max(1, AW - sh), bh = std::max(1, AH - sh);
    // The application may change the picture before it is fitted (a new size is fitted).
    if (OnImageOut) {
        OnImageOut(this, idx, &src);
        if (src.Width() < 1 || src.Height() < 1)
            return nullptr;
    }
    int32_t vw = 0, vh = 0;
    CalcFitFillSize(src.Width(), src.Height(), bw, bh, clip, W, H, vw, vh);
    bool stretch = image && fParts->Layout->ThumbnailOptionsEx.Contains(rstxStretchSmallImages),
         twice = false;
    if (!image)
        fParts->Caches->IconCellSizing(src.Width(), src.Height(), W, H, stretch, twice);
    if (!stretch && src.Width() < bw && src.Height() < bh) {
        W = vw = src.Width();
        H = vh = src.Height();
    }
    W = std::max(W, 1);
    H = std::max(H, 1);
    TResampleFilter f = fParts->Look->ThumbnailDisplayFilter;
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
    if (fParts->Look->ThumbsRounded > 0) {
        const int32_t r = std::min(AW, AH) / fParts->Look->ThumbsRounded;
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
    SoftShadowBitmap(*t, fParts->Layout->SoftShadow.OffsetX(), fParts->Layout->SoftShadow.OffsetY(), this, {},
                     0, RGBToColor(fParts->Layout->SoftShadow.ShadowColor), true,
                     fParts->Layout->SoftShadow.Intensity, fParts->Layout->SoftShadow.Radius);
    W = t->Width();
    H = t->Height();
    return t;
}

std::string TRSCustomMView::DiskCacheName(int32_t idx, TRSImageInfo& Info, int32_t AW, int32_t AH,
                                          bool KnownSize) {
    return fParts->EntryLoad->DiskCacheName(idx, Info, AW, AH, KnownSize);
}

bool TRSCustomMView::TakeFromDiskCache(int32_t idx, TRSImageInfo& Info, int32_t AW, int32_t AH) {
    return fParts->EntryLoad->TakeFromDiskCache(idx, Info, AW, AH);
}

std::unique_ptr<TRSBitmap> TRSCustomMView::MakeLoadingIcon(int32_t idx, const TRSImageInfo& Info, int32_t AW,
                                                           int32_t AH, bool Folder) {
    std::string file;
    int32_t frame = 0;
    SplitFrameFileName(Info.Filename, file, frame);
    // Stretched to the cell when the icon size allows it; otherwise its own size, doubled
    // unless the standard size is asked for.
    auto icon = std::make_unique<TRSBitmap>();
    bool stretch = false, pending = false;
    if (!RuleSizedIcon(file, Folder, false, *icon, stretch, pending))
        return nullptr;
    if (OnImageOut) {
        OnImageOut(this, idx, icon.get());
        if (icon->Width() < 1 || icon->Height() < 1)
            return nullptr;
    }
    const int32_t sh = ShadowSizeFor(LayoutParams(), Info.SourceType, AH);
    const int32_t bw = std::max(1, AW - sh), bh = std::max(1, AH - sh);
    int32_t dw = 1, dh = 1;
    FitSizeInBox(icon->Width(), icon->Height(), bw, bh, dw, dh);
    // An icon that fits keeps its size (one that only fits one way is shrunk to the area).
    if (!stretch && icon->Width() < bw && icon->Height() < bh) {
        dw = icon->Width();
        dh = icon->Height();
    }
    const TResampleFilter f = fParts->Look->ThumbnailDisplayFilter == TResampleFilter::rfNone
                                  ? TResampleFilter::rfFastLinear
                                  : fParts->Look->ThumbnailDisplayFilter;
    ResampleBitmapInPlace(*icon, f, std::max(dw, 1), std::max(dh, 1));
    if (sh >= 1)
        SoftShadowBitmap(*icon, fParts->Layout->SoftShadow.OffsetX(), fParts->Layout->SoftShadow.OffsetY(),
                         this, {}, 0, RGBToColor(fParts->Layout->SoftShadow.ShadowColor), true,
                         fParts->Layout->SoftShadow.Intensity, fParts->Layout->SoftShadow.Radius);
    return icon;
}

void TRSCustomMView::DrawPlaceholder(TCanvas& Canvas, int32_t X, int32_t Y, int32_t AW, int32_t AH) {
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

int32_t TRSCustomMView::DrawThumbText(std::string Text, const TFont& Font, TRSMTextPos Position,
                                      bool MeasureOnly) {
    return fParts->CellText->Draw(std::move(Text), Font, Position, MeasureOnly);
}

void TRSCustomMView::DrawColumnHeaders(TBitmap& Dest) {
    fParts->Columns->DrawHeaders(Dest);
}

void TRSCustomMView::DrawColumnCaption(TCanvas& c, TRSRastrumMViewDefaultText Kind, TRSMTextPos Position,
                                       int32_t RowHeight, bool& Placed) {
    fParts->Columns->DrawCaption(c, Kind, Position, RowHeight, Placed);
}

void TRSCustomMView::DrawThumbnail(TBitmap& Dest, TRSImageInfo& Info, int32_t idx, bool Selected) {
    // A loader may not store into this entry while its cell is drawn.
    std::lock_guard<std::recursive_mutex> lock(fParts->ThreadCS);
    const TRSMLayout L = LayoutParams();
    fParts->CellText->ClearRects();
    const TRSMGaps G = ThumbGaps(L);
    const TPoint cell = rs::ThumbSizeInfo(L, TRSThumbSizeType::itsCell, false);
    const int32_t tbw = EffectiveTextBlockWidth(L), chk = CheckboxIndent();
    int32_t X = Info.X - fViewX, Y = Info.Y - fViewY, cw = cell.X, ch = cell.Y;
    int32_t fw = 0;
    TCanvas& c = *Dest.Canvas();
    if (OnBeforeImageDraw)
        OnBeforeImageDraw(this, idx, X, Y, &c);
    // A frame picture behind the cell; the cell's content goes into its frame rectangle.
    const bool framed = fParts->Look->Framed();
    if (framed) {
        c.StretchDraw(TRect{X, Y, X + cw - tbw, Y + ch},
                      Selected ? *fParts->Look->ThumbnailFrameSelected() : *fParts->Look->ThumbnailFrame());
        cw = fParts->Look->ThumbnailFrameRect().Width();
        ch = fParts->Look->ThumbnailFrameRect().Height();
        X += fParts->Look->ThumbnailFrameRect().Left;
        Y += fParts->Look->ThumbnailFrameRect().Top;
    }
    if (OnBeforeImageDrawEx) {
        TRect r{0, 0, cw, ch};
        OnBeforeImageDrawEx(this, idx, X, Y, &Dest, r);
        cw = r.Width();
        ch = r.Height();
        X += r.Left;
        Y += r.Top;
    }
    fParts->CellText->Begin(TRSMTextCell{&Dest, idx, Selected, X, Y, cw, ch, chk, tbw, G, false});
    // The image area of this cell (a frame or the application may have changed it).
    const int32_t AW = std::max(1, cw - tbw - G.Left - G.Right), AH = std::max(1, ch - G.Top - G.Bottom);

    // Texts first: the wide styles let the background hug them.
    std::string texts[3]; // top, bottom, info
    if (fParts->Layout->ShowText) {
        for (int k = 0; k < 3; ++k)
            texts[k] = GetDisplayText(idx, static_cast<TRSMTextPos>(k), true, false);
        if (fParts->Layout->Style == TRSMStyle::rsmsFilenames) {
            if (texts[1].empty())
                texts[1] = !texts[0].empty() ? texts[0] : texts[2];
            texts[0].clear();
            texts[2].clear();
        }
        if ((fParts->Layout->Style == TRSMStyle::rsmsFlatAndWide ||
             fParts->Layout->Style == TRSMStyle::rsmsFilenames) &&
            fParts->Look->ThumbnailsBorderWidth == 0) {
            const TFont* fonts[3] = {&fParts->Layout->TopTextFont, &fParts->Layout->BottomTextFont,
                                     &fParts->Layout->InfoTextFont};
            int32_t widest = 0;
            for (int k : {0, 2, 1})
                widest =
                    std::max(widest, DrawThumbText(texts[k], *fonts[k], static_cast<TRSMTextPos>(k), true));
            fParts->CellText->Cell.Placed = false;
            fw = (widest > 0 && widest < cw ? widest : 0) + chk;
        }
    }

    // Background and border.
    const bool hover =
        idx == fParts->Hover->Index() && fParts->Layout->DisplayMode != TRSMDisplayMode::mdSingle;
    TRSMCellState state;
    state.Selected = Selected;
    state.Hover = hover;
    state.Enabled = Enabled();
    state.Focused = Focused();
    state.Single = fParts->Layout->DisplayMode == TRSMDisplayMode::mdSingle;
    state.ImageBackgroundFill = fParts->Layout->ThumbnailOptionsEx.Contains(rstxFillWithImgBackground);
    state.ImageBackground = Info.Background;
    state.ViewBackground = Background();
    TRSMCellColors colors = fParts->Look->CellColors(state);
    TColor back = colors.Back, border = colors.Border;
    int32_t bw = colors.BorderWidth;
    TRSBackgroundStyle backStyle = colors.BackStyle;
    if (OnGetColors)
        OnGetColors(this, idx, Selected, idx == fParts->Hover->Index(), back, backStyle, border, bw);
    const bool curved = fParts->Look->ThumbnailsBorderCurved && fParts->Layout->Style != TRSMStyle::rsmsACD;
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

    TakeFromDiskCache(idx, Info, AW, AH);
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
                          fParts->Look->EnableAlphaChannel, false, 255, TResampleFilter::rfNone, true,
                          TRSRenderOperation::rslNormal, 1.0);
        drawn = true;
    };
    if (!Info.cacheImage && Info.image) {
        if (std::unique_ptr<TRSBitmap> t = MakeDisplayThumbnail(idx, Info, AW, AH, dw, dh)) {
            place(t->Width(), t->Height());
            t->RenderToTBitmap(&Dest, nullptr, nullptr, nullptr, xD, yD, dw, dh, 0, 0, t->Width(),
                               t->Height(), fParts->Look->EnableAlphaChannel, false, 255,
                               fParts->Look->ThumbnailDisplayFilter, true, TRSRenderOperation::rslNormal,
                               1.0);
            drawn = true;
            if (fParts->Caches->EnableImageCaching) {
                Info.cacheImage = fParts->Caches->Keep(*t, idx, Info.Filename);
                if (const std::string name = DiskCacheName(idx, Info, AW, AH, true); !name.empty())
                    fParts->Caches->Disk().SaveCachedImage(t.get(), name);
                // Under rstFastThumb the full image goes once its thumbnail is cached.
                if (fParts->Layout->StoreType == TRSStoreType::rstFastThumb && CanReloadImage(Info) &&
                    Info.image != fParts->HeldImage)
                    fMBitmap->DropImage(idx);
            }
        }
    } else if (Info.cacheImage) {
        // Drawn from where the cache keeps it (every repaint draws every cell); an image
        // with alpha or a palette is copied out first.
        if (!fParts->Caches->List().ViewBitmap(Info.cacheImage, render))
            if (TRSBitmap* t = fParts->Caches->List().GetBitmap(Info.cacheImage)) {
                render(*t);
                fParts->Caches->List().ReleaseBitmap(t, false);
            }
    } else if (fParts->Layout->ThumbnailOptionsEx.Contains(rstxEnableInternalIcons) &&
               !(fParts->Layout->ThumbnailOptionsEx.Contains(rstxShowIconWhileLoading) &&
                 !Info.Filename.empty())) {
        DrawPlaceholder(c, X + chk + G.Left, Y + G.Top, AW, AH);
    } else if (fParts->Layout->ThumbnailOptionsEx.Contains(rstxShowIconWhileLoading) &&
               !Info.Filename.empty()) {
        // Still loading: the file's icon, prepared once per file type.
        const bool folder = Info.SourceType == TRSSourceType::rsstFolderIcon ||
                            Info.SourceType == TRSSourceType::rsstDeviceIcon;
        TRSBitmap* icon = nullptr;
        std::unique_ptr<TRSBitmap> made;
        if (!fParts->Caches->Icons().RetrieveFromCache(TCachedIconType::citFullDraw, Info.Filename, folder,
                                                       icon, false)) {
            made = MakeLoadingIcon(idx, Info, AW, AH, folder);
            icon = made.get();
            if (icon) {
                fParts->Caches->Icons().SetEnabled(fParts->Caches->EnableImageCaching);
                fParts->Caches->Icons().SaveToCache(icon, TCachedIconType::citFullDraw, Info.Filename,
                                                    folder);
            }
        }
        if (icon) {
            render(*icon);
            drawn = false;
            iconShown = true;
        }
    }
    if (drawn && fParts->Look->ThumbnailsInternalBorder && Info.SourceType == TRSSourceType::rsstDefault) {
        c.Brush().SetStyle(TBrushStyle::bsClear);
        c.Pen().SetStyle(TPenStyle::psSolid);
        c.Pen().SetWidth(1);
        c.Pen().SetColor(fParts->Look->ThumbnailsInternalBorderColor);
        c.Rectangle(xD + Info.InternalRect.Left, yD + Info.InternalRect.Top, xD + Info.InternalRect.Right,
                    yD + Info.InternalRect.Bottom);
    }

    if (fParts->Layout->ShowText) {
        const TFont* fonts[3] = {&fParts->Layout->TopTextFont, &fParts->Layout->BottomTextFont,
                                 &fParts->Layout->InfoTextFont};
        for (int k : {0, 2, 1})
            DrawThumbText(texts[k], *fonts[k], static_cast<TRSMTextPos>(k), false);
    }
    if (fParts->Layout->Style == TRSMStyle::rsmsACD && (drawn || iconShown)) {
        c.Brush().SetStyle(TBrushStyle::bsClear);
        c.Pen().SetStyle(TPenStyle::psSolid);
        c.Pen().SetWidth(1);
        c.Pen().SetColor(clBtnShadow);
        c.Rectangle(xD, yD, xD + dw, yD + dh);
    }
    DrawCheckbox(c, idx, hover);
    DrawThumbButtons(Dest, idx, TRect{X, Y, X + cw + chk, Y + ch});
    if (OnImageDraw)
        OnImageDraw(this, idx, X, Y, &c);
    if (OnImageDraw2)
        OnImageDraw2(this, idx, X, Y, TRect{xD, yD, xD + dw, yD + dh}, &c);

    // The application's drawing or a frame picture takes the border's place.
    if (bw >= 1 && border != clNone && !OnBeforeImageDrawEx && !framed) {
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
    fParts->CellText->End();
}

std::pair<int32_t, int32_t> TRSCustomMView::CandidateRange(int32_t Count, const TPoint& Cell,
                                                           const TRect& Client) {
    return fParts->Grid->CandidateRange(Count, Cell, Client);
}

void TRSCustomMView::PaintToEx(TBitmap& Dest, const TRect& PaintRect) {
    if (fParts->Animation) {
        PaintAnimation(Dest, PaintRect);
        return;
    }
    // From 100 on, at least a screenful of display copies stays in memory.
    if (const int32_t keep = ImageCacheSize(); keep >= 100) {
        const TPoint outer = ThumbSizeInfo(TRSThumbSizeType::itsOuter);
        const int64_t cols = (ClientWidth() + std::max(outer.X, 1) - 1) / std::max(outer.X, 1);
        const int64_t rows = (ClientHeight() + std::max(outer.Y, 1) - 1) / std::max(outer.Y, 1);
        fParts->Caches->List().SetMaxImagesInMemory(
            static_cast<int32_t>(std::clamp<int64_t>(cols * rows, keep, 1 << 20)));
    }
    bool restart = true;
    while (restart) {
        restart = false;
        PaintViewArea(Dest, true, PaintRect);
        const int32_t count = ImageCount();
        // The cell size is measured once per paint, not once per entry.
        const TPoint cellSize = ThumbSizeInfo(TRSThumbSizeType::itsCell);
        const TRect client{0, 0, Width() - 1, Height() - 1};
        const auto shown = [&](const TRSImageInfo& Info) { return IsCellInRect(Info, cellSize, client); };
        bool prev = fParts->AllDisplayed;
        fParts->AllDisplayed = true;
        const int32_t n = fParts->Layout->DisplayMode == TRSMDisplayMode::mdSingle && count > 0 ? 1 : count;
        const int32_t start = fParts->Layout->DisplayMode == TRSMDisplayMode::mdSingle || Playing()
                                  ? std::clamp(fFrame, 0, std::max(count - 1, 0))
                                  : 0;
        int32_t first = -1, last = count - 1, drawn = 0;
        // The entries that may lie in the client area: all of them, or the rows on screen when
        // the grid is in index order. Each is looked at once per paint (a held key repaints
        // every step).
        const auto [lo, hi] = CandidateRange(count, cellSize, client);
        std::vector<uint8_t> inClient(static_cast<size_t>(hi - lo), 0);
        {
            // What this paint shows, for the loaders' pruning (decided before any request).
            int32_t shownFirst = -1, shownLast = -1;
            for (int32_t i = lo; i < hi; ++i)
                if (shown(*ImageInfo(i))) {
                    inClient[static_cast<size_t>(i - lo)] = 1;
                    if (shownFirst < 0)
                        shownFirst = i;
                    shownLast = i;
                }
            std::lock_guard<std::recursive_mutex> lock(fParts->ThreadCS);
            fParts->Queue->SetShown(shownFirst, shownLast);
        }
        // Entries outside the candidates are off screen and change nothing below: from the
        // first entry on, only the candidates are walked.
        // A progress handler hears of every entry, so then every entry is walked.
        const bool progress = OnDrawProgress && n > 1;
        const bool candidatesOnly = start == 0 && n == count && !progress;
        const int32_t walk = candidatesOnly ? hi : n;
        for (int32_t k = candidatesOnly ? lo : 0; k < walk && !restart; ++k) {
            const int32_t idx = (start + k) % count;
            if (progress)
                OnDrawProgress(this, static_cast<int32_t>(static_cast<int64_t>(k) * 100 / n), idx);
            TRSImageInfo* info = ImageInfo(idx);
            if (!info)
                continue;
            const bool visible = idx >= lo && idx < hi && inClient[static_cast<size_t>(idx - lo)] != 0;
            if (visible && !info->Filtered && first == -1)
                first = idx;
            else if (visible && first != -1 && (last == count - 1 || idx - 1 > last))
                last = idx - 1;
            if (!visible || info->Filtered || !IsCellInRect(*info, cellSize, PaintRect))
                continue;
            // The entry's pixels are looked at and drawn under the loader lock: a completion
            // stores them meanwhile.
            std::unique_lock<std::recursive_mutex> cellLock(fParts->ThreadCS);
            if (!info->image && !info->cacheImage && !fMBitmap->IsVirtual()) {
                prev = false;
                const TPoint area = DrawnImageArea(LayoutParams());
                TakeFromDiskCache(idx, *info, area.X, area.Y);
            }
            if (!info->image && !info->cacheImage && !fMBitmap->IsVirtual()) {
                bool queued = false;
                if ((fParts->Layout->StoreType == TRSStoreType::rstFastThumb ||
                     idx != fParts->Sel->Current()) &&
                    ThreadPoolSize() != 0)
                    queued = RequestImage(idx, drawn);
                if (!queued && !ObtainImageNow(idx) &&
                    fParts->Loads->IOOptionsEx.Contains(TRSMIOOptionEx::rsixRemoveCorrupted) &&
                    ImageInfo(idx)->SourceType == TRSSourceType::rsstDefault) {
                    RemoveImage(idx, false);
                    ArrangeThumbnails();
                    restart = true;
                    continue;
                }
                info = ImageInfo(idx);
            }
            bool selected = fParts->Sel->IsSelected(idx);
            selected = selected && fParts->Look->VisibleSelection &&
                       fParts->Layout->DisplayMode == TRSMDisplayMode::mdGrid;
            if (!info->image && !info->cacheImage)
                fParts->AllDisplayed = false;
            DrawThumbnail(Dest, *info, idx, selected);
            ++drawn;
        }
        if (restart)
            continue;
        DrawColumnHeaders(Dest);
        // Look-ahead: the entries after the screen are queued behind everything else, unless
        // the disk cache holds their thumbnails (a loader would decode the file instead).
        const int32_t lookAhead = fParts->Queue->LookAhead, keep = fParts->Queue->MaintainInvisibleImages;
        if (lookAhead > 0 && ThreadPoolSize() > 0 && last + 1 < count) {
            {
                std::lock_guard<std::recursive_mutex> lock(fParts->ThreadCS);
                fParts->Queue->ClearLookAhead();
            }
            const int32_t m = std::min(lookAhead, count - 1 - last);
            const TPoint area = DrawnImageArea(LayoutParams());
            for (int32_t i = last + 1; i <= last + m; ++i) {
                TRSImageInfo* info = ImageInfo(i);
                bool wanted = false;
                {
                    std::lock_guard<std::recursive_mutex> lock(fParts->ThreadCS);
                    // An entry already queued or being read is left to its loader (painting
                    // looked in the disk cache before queuing it): every paint would
                    // otherwise hash its key and look for the file again.
                    if (info && !info->Filtered && !fMBitmap->IsVirtual() && !LoadPending(i))
                        TakeFromDiskCache(i, *info, area.X, area.Y);
                    wanted = info && !info->image && !info->cacheImage && !info->Filtered;
                    if (wanted)
                        fParts->Queue->AddLookAhead(i);
                }
                if (wanted)
                    RequestImage(i, -1);
            }
        }
        // Entries far from the screen give up their pixels (they can be read again).
        if (keep >= 0 && first >= 0) {
            const int32_t m = std::max(lookAhead, keep);
            std::lock_guard<std::recursive_mutex> lock(fParts->ThreadCS);
            for (int32_t i = 0; i < count; ++i) {
                TRSImageInfo* info = ImageInfo(i);
                if (info && info->image && info->image != fParts->HeldImage &&
                    (i < first - m || i > last + 1 + m) && CanReloadImage(*info))
                    fMBitmap->DropImage(i);
            }
        }
        if (progress)
            OnDrawProgress(this, 100, 0);
        if (fParts->AllDisplayed && !prev && OnAllDisplayed && JobsRunning() == 0 && JobsWaiting() == 0)
            OnAllDisplayed(this);
    }
}

void TRSCustomMView::PaintTo(TBitmap& Dest) {
    PaintToEx(Dest, TRect{0, 0, Width(), Height()});
}

void TRSCustomMView::PaintWindow(const TRect& Rect) {
    fParts->Buffer->PaintWindow(Rect);
}

bool TRSCustomMView::PaintBackBuffer(const TRect& PaintRect) {
    return fParts->Buffer->Prepare(PaintRect);
}

void TRSCustomMView::PaintToCanvas(TCanvas& DestCanvas, const TRect& PaintRect) {
    fParts->Buffer->PaintToCanvas(DestCanvas, PaintRect);
}

// ---- what the painting parts ask of the view ----

TPoint TRSCustomMView::TPaintHost::BufferExtent() {
    return TPoint{V.ClientWidth(), V.ClientHeight()};
}
bool TRSCustomMView::TPaintHost::PaintLocked() {
    return V.fLockPaint > 0;
}
bool TRSCustomMView::TPaintHost::UpdateLocked() {
    return V.fLockUpdate != 0;
}
void TRSCustomMView::TPaintHost::PaintPass(TBitmap& Dest, const TRect& Rect) {
    V.PaintToEx(Dest, Rect);
}
const TBitmap* TRSCustomMView::TPaintHost::TransitionShown() {
    return V.fParts->TransitionFrame && V.TransitionRunning() ? V.fParts->TransitionFrame.get() : nullptr;
}
void TRSCustomMView::TPaintHost::CopyToScreen(const TBitmap& Picture, const TRect& Rect) {
    V.CopyToScreen(Picture, Rect);
}
double TRSCustomMView::TPaintHost::TextScale() {
    return V.DPIFactor();
}
int32_t TRSCustomMView::TPaintHost::TextColumnWidth(int32_t Column) {
    return rs::ColumnWidth(V.LayoutParams(), Column);
}
bool TRSCustomMView::TPaintHost::TextEnabled() {
    return V.Enabled();
}
TColor TRSCustomMView::TPaintHost::DisabledTextColor() {
    return V.ThemeColor(14, clGrayText, TStyleElement::seFont);
}
void TRSCustomMView::TPaintHost::AdjustTextLine(int32_t idx, TRSMTextPos Position, std::string& Text,
                                                TFont& Font, TBrushStyle& BackStyle, TColor& BackColor,
                                                TRSMTruncSide& TruncSide) {
    if (V.OnGetTextEx)
        V.OnGetTextEx(&V, idx, Position, Text, Font, BackStyle, BackColor, TruncSide);
}

void TRSCustomMView::SetThumbnailFrames(const TBitmap* Frame, const TBitmap* FrameSelected,
                                        const TRect& FrameRect) {
    fParts->Content->SetFrames(Frame, FrameSelected, FrameRect);
}

TRSViewBackgroundParams TRSCustomMView::ThemedBackgroundParams() {
    TRSViewBackgroundParams p = BackgroundParams();
    p.A = ThemeColor(1, p.A, TStyleElement::seClient);
    p.GradientEndColor = ThemeColor(3, p.GradientEndColor, TStyleElement::seClient);
    return p;
}

} // namespace rs
