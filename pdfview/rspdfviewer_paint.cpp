// The PDF viewer's painting: the pages on the view's back buffer through the page-bitmap
// cache, the frames between them, the overlays, the placeholder of a page that fails, and
// the current page drawn into bitmaps.
#include <algorithm>
#include <cstring>
#include <utility>

#include "controls.h"
#include "graphics.h"
#include "rastrumview.h"
#include "rsdefs.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rspdfviewer.h"
#include "rsutils_sys.h"
#include "rsxbitmaps.h"
#include "syscolors.h"

namespace rs {

namespace {

// A page above this many pixels that is also larger than the client area is drawn
// directly, only the part in sight.
constexpr int64_t kMaxCachedPagePixels = 8847360;

// Right and Bottom are exclusive. Rectangles that do not meet give an inverted result, not a zero
// one: columns 0 to 10 and 20 to 30 give Left 20 and Right 10. The pixel loops below then run no
// turn, and IsEmptyRect reports it as empty.
TRect Intersect(const TRect& A, const TRect& B) {
    return TRect{std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right),
                 std::min(A.Bottom, B.Bottom)};
}

bool IsEmptyRect(const TRect& R) {
    return R.Right <= R.Left || R.Bottom <= R.Top;
}

// The members stand in the byte order of a pixel in the 24-bit rows.
struct TBgr {
    uint8_t B, G, R;
};

// ColorToRGB resolves system colours first. The result has red in its low byte, so 0x112233 gives
// B 0x11, G 0x22 and R 0x33.
TBgr BgrOf(TColor Color) {
    const auto c = static_cast<uint32_t>(ColorToRGB(Color));
    return TBgr{static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)};
}

// Fills R (clipped to Clip) of a 24-bit bitmap.
void FillBgr(TRSBitmap& Target, const TRect& R, const TRect& Clip, TBgr C) {
    // Only Clip bounds the writing; the bitmap's own size is not checked, so Clip must lie within
    // the bitmap. The other pixel helpers here have the same precondition.
    const TRect r = Intersect(R, Clip);
    for (int32_t y = r.Top; y < r.Bottom; ++y) {
        // The address is asked for anew on each row, so nothing is assumed about the distance or
        // direction between rows.
        auto* d = static_cast<uint8_t*>(Target.GetScanLine(y)) + static_cast<ptrdiff_t>(r.Left) * 3;
        for (int32_t x = r.Left; x < r.Right; ++x, d += 3) {
            d[0] = C.B;
            d[1] = C.G;
            d[2] = C.R;
        }
    }
}

// Blends C at alpha 127 over R (clipped).
void BlendBgr(TRSBitmap& Target, const TRect& R, const TRect& Clip, TBgr C) {
    const TRect r = Intersect(R, Clip);
    // About half: the old pixel keeps a weight of 128 of 255. Blending twice over the same spot
    // tints it twice, so overlapping rectangles show darker or stronger there.
    constexpr int a = 127;
    for (int32_t y = r.Top; y < r.Bottom; ++y) {
        auto* d = static_cast<uint8_t*>(Target.GetScanLine(y)) + static_cast<ptrdiff_t>(r.Left) * 3;
        for (int32_t x = r.Left; x < r.Right; ++x, d += 3) {
            // The weights add up to 255, so the result stays within a byte, and adding 127 rounds
            // to the nearest value. Colour 200 over 100 gives (25400 + 12800 + 127) / 255 = 150.
            d[0] = static_cast<uint8_t>((C.B * a + d[0] * (255 - a) + 127) / 255);
            d[1] = static_cast<uint8_t>((C.G * a + d[1] * (255 - a) + 127) / 255);
            d[2] = static_cast<uint8_t>((C.R * a + d[2] * (255 - a) + 127) / 255);
        }
    }
}

// Copies the part of a BGRA block placed at Origin that lies in Clip.
void CopyBgra(TRSBitmap& Target, const uint8_t* BGRA, int32_t W, int32_t H, TPoint Origin,
              const TRect& Clip) {
    const TRect r = Intersect(TRect{Origin.X, Origin.Y, Origin.X + W, Origin.Y + H}, Clip);
    for (int32_t y = r.Top; y < r.Bottom; ++y) {
        auto* d = static_cast<uint8_t*>(Target.GetScanLine(y)) + static_cast<ptrdiff_t>(r.Left) * 3;
        // The source position counts from the block's own corner. With W 100 and Origin (10, 20),
        // target pixel (15, 22) reads from byte (2 * 100 + 5) * 4 = 820. After the intersection
        // neither difference can be negative.
        const uint8_t* s = BGRA + (static_cast<size_t>(y - Origin.Y) * static_cast<size_t>(W) +
                                   static_cast<size_t>(r.Left - Origin.X)) *
                                      4;
        // The fourth source byte, alpha, is passed over, as the target has no place for it.
        for (int32_t x = r.Left; x < r.Right; ++x, d += 3, s += 4) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
        }
    }
}

// A line Width pixels thick from (X0, Y0) to (X1, Y1), clipped.
void ThickLine(TRSBitmap& Target, double X0, double Y0, double X1, double Y1, int32_t Width,
               const TRect& Clip, TBgr C) {
    // The longer axis sets the number of steps, so the squares stamped along the line lie about a
    // pixel apart. From (0, 0) to (10, 4) that makes 10 steps and 11 squares.
    const double len = std::max(std::abs(X1 - X0), std::abs(Y1 - Y0));
    // At least one step, as the loop divides by this number; a line of no length still gets its
    // square.
    const int32_t steps = std::max(1, static_cast<int32_t>(len));
    // Centres the square on the line: a width of 5 covers two pixels on either side of the middle
    // one.
    const int32_t h0 = Width / 2;
    for (int32_t i = 0; i <= steps; ++i) {
        const double t = static_cast<double>(i) / steps;
        const int32_t x = RoundToInt32(X0 + (X1 - X0) * t) - h0, y = RoundToInt32(Y0 + (Y1 - Y0) * t) - h0;
        FillBgr(Target, TRect{x, y, x + Width, y + Width}, Clip, C);
    }
}

} // namespace

// To be called whenever the pixels of a page would come out differently. Clearing the list is not
// enough during a paint, when bitmaps have already moved to the paint's own list and come back at
// its end; the raised generation keeps those from being matched again.
void TRSPdfViewerInteraction::DropPageBitmaps() {
    ++fPixelsGeneration;
    fPageBitmaps.clear();
    fDrawnPageIndex = -1;
}

// False comes back only when the viewer is disabled or has no view. Without a document nothing is
// drawn, and the answer is still true.
bool TRSPdfViewerInteraction::PaintRectExclusive(const TRect& UpdateRect) {
    if (!fEnabled || !fParent)
        return false;
    if (!DocValid())
        return true;
    TRSBitmap& back = fParent->BackBufferRS();
    // Cutting to the back buffer here is what keeps the pixel helpers inside the bitmap, as they
    // check nothing but the clip.
    const TRect clip = Intersect(UpdateRect, TRect{0, 0, back.Width(), back.Height()});
    if (IsEmptyRect(clip))
        return true;
    // The background first; the pages are drawn over it.
    FillBgr(back, clip, clip, BgrOf(fParent->Background()));
    // Has to come before fDrawRects is read below.
    CalcDrawRects();
    const int32_t n = PageCount();
    // Gathers the bitmaps this paint uses. It replaces the cache at the end, so the cache holds no
    // more than the pages of the last paint.
    std::vector<TPageBitmap> kept;
    if (fShowAllPages && n > 0) {
        const TBgr frame = BgrOf(fPageFrameColor);
        // A frame lies one pixel outside its page, so two neighbours need a gap of at least two
        // pixels to have one each.
        const bool frames = fPageSpacing >= 2 && fPageFrameColor != clNone && fParent->ZoomX() >= 5;
        bool seen = false;
        for (int32_t i = 0; i < n && i < static_cast<int32_t>(fDrawRects.size()); ++i) {
            const TRect r = fDrawRects[static_cast<size_t>(i)];
            // Top and Bottom both at -1 mark a page that is out of sight. Such pages are skipped
            // until the first visible one; after it, the next marked page ends the loop.
            if (r.Top == -1 && r.Bottom == -1) {
                if (seen)
                    break; // the pages below are out of sight too
                continue;
            }
            PaintPageArea(back, i, r, clip, kept);
            if (frames) {
                // For a page covering rows 100 to 299 the lines fall on rows 99 and 300, so no
                // page pixel is covered.
                const TRect f{r.Left - 1, r.Top - 1, r.Right + 1, r.Bottom + 1};
                FillBgr(back, TRect{f.Left, f.Top, f.Right, f.Top + 1}, clip, frame);
                FillBgr(back, TRect{f.Left, f.Bottom - 1, f.Right, f.Bottom}, clip, frame);
                FillBgr(back, TRect{f.Left, f.Top, f.Left + 1, f.Bottom}, clip, frame);
                FillBgr(back, TRect{f.Right - 1, f.Top, f.Right, f.Bottom}, clip, frame);
            } else if (fPageSpacing == 1 && seen && fPageFrameColor != clNone) {
                // With a gap of one pixel a single line across the whole buffer takes the place of
                // the frames. The first page in sight gets none, as no page is shown above it.
                FillBgr(back, TRect{0, r.Top, back.Width(), r.Top + 1}, clip, frame);
            }
            seen = true;
        }
    } else if (n > 0 && !fDrawRects.empty()) {
        // In the single-page layout the first rectangle belongs to the current page, whatever its
        // index.
        PaintPageArea(back, PageIndex(), fDrawRects[0], clip, kept);
    }
    // Rendered pages no paint showed are let go.
    fPageBitmaps = std::move(kept);
    if (fDocument->FormModified() && !fWasFormModified) {
        // Set before the event is raised, so a handler that causes another paint does not raise it
        // again.
        fWasFormModified = true;
        Fire(TRSUserInteractionEvent::rsiPdfFormChanged);
    }
    fDrawRectsValid = true;
    // The edit box of a focused text field follows its field on the client.
    if (fFieldEditorShown)
        PlaceFieldEditor();
    return true;
}

void TRSPdfViewerInteraction::PaintPageArea(TRSBitmap& Target, int32_t Index, const TRect& PageRect,
                                            const TRect& UpdateRect, std::vector<TPageBitmap>& Kept) {
    const int32_t w = PageRect.Right - PageRect.Left, h = PageRect.Bottom - PageRect.Top;
    if (w <= 0 || h <= 0)
        return;
    // Whatever goes wrong while loading or drawing stays with this page: it is marked as failed
    // and gets the placeholder, and the paint goes on with the next one.
    try {
        TPdfPage* page = GetPageChecked(Index, true, true);
        // Turned into an exception so that a missing page ends in the same handler as a failed
        // drawing.
        if (!page)
            throw ERSException(SPdfPageLoadError(Index));
        const int64_t area = static_cast<int64_t>(w) * h;
        const int64_t client = static_cast<int64_t>(fParent->ClientWidth()) * fParent->ClientHeight();
        // Both limits must be passed. A page of 4000 by 3000 is 12,000,000 pixels and goes direct
        // in a client of 1920 by 1080; one of 2000 by 2000 stays below the constant and is not
        // large. The areas are 64-bit, as the product can exceed 32 bits at high zoom.
        const bool large = area > client && area > kMaxCachedPagePixels;
        // The order of the cases matters: size decides first, then the all-pages layout always
        // uses the cache, and only a single page looks at selection, highlights and fBufferedDraw.
        bool direct;
        if (large)
            direct = true; // drawn only where it shows, in any layout
        else if (fShowAllPages)
            direct = false;
        else if (fTextSelectionActive || !fHighlightTextRects.empty())
            direct = true;
        else
            direct = !fBufferedDraw;
        DrawPageCached(Target, *page, Index, direct, PageRect, UpdateRect, Kept);
        // The marks belong to the current page alone. They are blended into the target after the
        // page is copied, so the cached bitmap stays free of them and a changed selection needs no
        // new rendering of it.
        if (Index == PageIndex()) {
            if (fTextSelectionActive)
                BlendRects(Target, Index, GetGlobalSettings()->PdfViewerDefaults()->SelectionColor(),
                           SelectionRects(), UpdateRect);
            BlendRects(Target, Index, GetGlobalSettings()->PdfViewerDefaults()->SelectionColor(),
                       fFormSelectedRects, UpdateRect);
            BlendRects(Target, Index, GetGlobalSettings()->PdfViewerDefaults()->HighlightColor(),
                       fHighlightTextRects, UpdateRect);
        }
    } catch (...) {
        MarkPageLoadError(Index);
        DrawFailedPage(Target, PageRect, UpdateRect);
    }
}

// Draws the page either straight into a buffer for the visible part, or through a bitmap of the
// whole page that later paints can use again. In the second case the bitmap ends up in Kept, which
// is what keeps it for the next paint.
void TRSPdfViewerInteraction::DrawPageCached(TRSBitmap& Target, TPdfPage& Page, int32_t Index, bool Direct,
                                             const TRect& PageRect, const TRect& Clip,
                                             std::vector<TPageBitmap>& Kept) {
    const int32_t w = PageRect.Right - PageRect.Left, h = PageRect.Bottom - PageRect.Top;
    const auto rot = static_cast<TPdfPageRotation>(fViewRotation);
    const uint32_t paper = PdfPaperColor(fPageColor);
    if (Direct) {
        if (Index == fDrawnPageIndex)
            fDrawnPageIndex = -1;
        const TRect area = Intersect(PageRect, Clip);
        if (IsEmptyRect(area))
            return;
        const int32_t aw = area.Right - area.Left, ah = area.Bottom - area.Top;
        std::vector<uint8_t> bgra(static_cast<size_t>(aw) * static_cast<size_t>(ah) * 4);
        // The page is scaled to its full size w by h, while the buffer covers only the visible
        // part. With the page's left edge at -200 and the clip starting at 0, the offset passed is
        // 200.
        Page.DrawAreaToBuffer(bgra.data(), static_cast<ptrdiff_t>(aw) * 4, w, h, area.Left - PageRect.Left,
                              area.Top - PageRect.Top, aw, ah, rot, RenderFlags(), paper);
        CopyBgra(Target, bgra.data(), aw, ah, TPoint{area.Left, area.Top}, Clip);
        return;
    }
    TPageBitmap* hit = nullptr;
    // The key is page, size and generation. Rotation, paper colour and render flags are not in it,
    // so a change of these has to go through DropPageBitmaps; a half turn, for one, leaves the
    // size the same. The test for empty pixels passes over an entry already moved to Kept.
    for (TPageBitmap& b : fPageBitmaps)
        if (b.Index == Index && b.Width == w && b.Height == h && b.Generation == fPixelsGeneration &&
            !b.BGRA.empty())
            hit = &b;
    // Declared outside the branch because hit may point to it until the end of the method.
    TPageBitmap fresh;
    if (!hit) {
        fresh.Index = Index;
        fresh.Width = w;
        fresh.Height = h;
        fresh.Generation = fPixelsGeneration;
        // The whole page is rendered, not just the clip, so scrolling at the same zoom only
        // copies.
        fresh.BGRA.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
        Page.DrawToBuffer(fresh.BGRA.data(), static_cast<ptrdiff_t>(w) * 4, w, h, rot, RenderFlags(), paper);
        hit = &fresh;
    }
    fDrawnPageIndex = Index;
    CopyBgra(Target, hit->BGRA.data(), w, h, TPoint{PageRect.Left, PageRect.Top}, Clip);
    // The pixels are moved, not copied, so this must come after the copy to the target; hit is not
    // to be used past this point.
    Kept.push_back(hit == &fresh ? std::move(fresh) : std::move(*hit));
}

void TRSPdfViewerInteraction::BlendRects(TRSBitmap& Target, int32_t Index, TColor Color,
                                         const TDRectArray& Rects, const TRect& Clip) {
    if (Rects.empty())
        return;
    int32_t m = 1;
    // The margin follows the zoom up to the SelectionMerging setting: ZoomX 300 gives 3 if the
    // setting allows it, ZoomX 40 gives 0. It widens each rectangle to the left and top only.
    if (fParent)
        m = std::min(GetGlobalSettings()->PdfViewerDefaults()->SelectionMerging(),
                     RoundToInt32(fParent->ZoomX() / 100));
    TPdfPage* page = GetPageChecked(Index, false, false);
    if (!page)
        return;
    const double pw = page->Width();
    const TBgr c = BgrOf(Color);
    // The test below needs both edges beyond the same side: a rectangle from -30 to -5 is left
    // out, one from -5 to 20 is still marked.
    for (const TDRect& d : Rects) {
        // Text the engine places beyond the page's sides is not marked.
        if (fDocument->EnableWorkarounds() && ((d.Left < 0 && d.Right < 0) || (d.Left > pw && d.Right > pw)))
            continue;
        const TRect r = PageToScrRect(d, Index);
        BlendBgr(Target, TRect{r.Left - m, r.Top - m, r.Right, r.Bottom}, Clip, c);
    }
}

// A white page with a grey cross over its middle half. For a page 600 pixels wide at R.Left 0, the
// pen is 20 thick and the cross runs from 150 to 450.
void TRSPdfViewerInteraction::DrawFailedPage(TRSBitmap& Target, const TRect& R, const TRect& Clip) {
    const int32_t w = R.Right - R.Left, h = R.Bottom - R.Top;
    FillBgr(Target, R, Clip, TBgr{255, 255, 255});
    const int32_t pen = std::max(1, w / 30);
    const TBgr grey{0x80, 0x80, 0x80};
    const double l = R.Left + w / 4.0, t = R.Top + h / 4.0, r = R.Left + 3 * w / 4.0, b = R.Top + 3 * h / 4.0;
    ThickLine(Target, l, t, r, b, pen, Clip, grey);
    ThickLine(Target, r, t, l, b, pen, Clip, grey);
}

// ---------------------------------------------------------------------------------------
// The current page into bitmaps

bool TRSPdfViewerInteraction::RenderCurrentPage(int32_t Width, int32_t Height, bool MaintainAR,
                                                std::vector<uint8_t>& BGRA, int32_t& W, int32_t& H) {
    if (!CurrentPageValid())
        return false;
    TPdfPage& page = fDocument->Pages(PageIndex());
    const TDPoint s = PageViewSize(PageIndex(), true);
    ResolveRequestedSize(RoundToInt32(s.X), RoundToInt32(s.Y), Width, Height, MaintainAR, W, H);
    // Checked before the buffer is allocated, since the size can come from the caller.
    CheckPdfRenderSize(W, H);
    BGRA.assign(static_cast<size_t>(W) * static_cast<size_t>(H) * 4, 0);
    // The paper is opaque white here, not the page colour used on the screen, while the view's
    // rotation is kept. Selection and highlights are not drawn.
    page.DrawToBuffer(BGRA.data(), static_cast<ptrdiff_t>(W) * 4, W, H,
                      static_cast<TPdfPageRotation>(fViewRotation), RenderFlags(), 0xFFFFFFFF);
    return true;
}

bool TRSPdfViewerInteraction::DrawTo(TRSBitmap& Bitmap, int32_t Width, int32_t Height, bool MaintainAR) {
    std::vector<uint8_t> bgra;
    int32_t w = 0, h = 0;
    // Rendering comes first, so the bitmap is not reallocated when there is no page to draw.
    if (!RenderCurrentPage(Width, Height, MaintainAR, bgra, w, h) ||
        !Bitmap.Allocate(w, h, TRSPixelFormat::rs24RGB))
        return false;
    CopyBgra(Bitmap, bgra.data(), w, h, TPoint{0, 0}, TRect{0, 0, w, h});
    return true;
}

bool TRSPdfViewerInteraction::DrawTo(TCanvas& Canvas, int32_t Width, int32_t Height, bool MaintainAR) {
    std::vector<uint8_t> bgra;
    int32_t w = 0, h = 0;
    if (!RenderCurrentPage(Width, Height, MaintainAR, bgra, w, h))
        return false;
    // A 32-bit row has the same layout as a row of the buffer, so rows can be copied whole; they
    // go one at a time, as the bitmap decides where each lies.
    TBitmap page(w, h, TPixelFormat::pf32bit);
    for (int32_t row = 0; row < h; ++row)
        std::memcpy(page.ScanLine(row), bgra.data() + static_cast<size_t>(row) * static_cast<size_t>(w) * 4,
                    static_cast<size_t>(w) * 4);
    Canvas.Draw(0, 0, page);
    return true;
}

bool TRSPdfViewerInteraction::DrawTo(TBitmap& Bitmap, int32_t Width, int32_t Height, bool MaintainAR) {
    if (!CurrentPageValid())
        return false;
    const TDPoint s = PageViewSize(PageIndex(), true);
    int32_t w = 0, h = 0;
    ResolveRequestedSize(RoundToInt32(s.X), RoundToInt32(s.Y), Width, Height, MaintainAR, w, h);
    CheckPdfRenderSize(w, h);
    // The bitmap must have its final size before its canvas is drawn on. The size is already
    // resolved, so the canvas overload gets w and h with MaintainAR off.
    Bitmap.SetSize(w, h);
    TCanvas* c = Bitmap.Canvas();
    return c != nullptr && DrawTo(*c, w, h, false);
}

bool TRSPdfViewerInteraction::NeedSync() const {
    return DocValid() && fParent && !fBitmapSynced;
}

void TRSPdfViewerInteraction::SyncToBitmap() {
    CheckViewer(true, true);
    TRSBitmap* b = fParent->RSBitmap();
    // The size -1 by -1 asks for no particular size, leaving it to the page's view size.
    if (b && DrawTo(*b, -1, -1, true)) {
        fBitmapSynced = true;
        // Zero resolutions record that the bitmap holds the page at view size; SyncPageToBitmap
        // tells the two kinds apart by this.
        fSyncedDpiX = fSyncedDpiY = 0;
    }
}

void TRSPdfViewerInteraction::SyncPageToBitmap(int32_t DpiX, int32_t DpiY) {
    CheckViewer(true, true);
    // Without a usable resolution the view size is wanted, so a bitmap synced at some resolution
    // is drawn again even though it counts as synced.
    if (DpiX <= 0 || DpiY <= 0) {
        if (NeedSync() || fSyncedDpiX != 0)
            SyncToBitmap();
        return;
    }
    if (fBitmapSynced && fSyncedDpiX == DpiX && fSyncedDpiY == DpiY)
        return;
    TRSBitmap* b = fParent->RSBitmap();
    if (!b || !CurrentPageValid())
        return;
    const auto rotation = static_cast<TPdfPageRotation>(fViewRotation);
    bool done;
    if (DpiX == DpiY) {
        TRSPdfRenderInfo info;
        done =
            RenderPdfPage(b, *fDocument, fPageIndex, RenderFlags(), 0xFFFFFFFF, rotation, info, 0, 0, DpiX);
    } else {
        TPdfPage& page = fDocument->Pages(fPageIndex);
        double w = page.Width(), h = page.Height();
        // Odd rotation values are quarter turns, which exchange width and height; this must happen
        // before the two resolutions are applied, as they belong to the axes of the turned page.
        if (static_cast<int32_t>(fViewRotation) % 2 == 1) // a quarter turn either way
            std::swap(w, h);
        // Page sizes are in points, 72 to the inch: 612 by 792 at 200 by 100 dpi gives 1700 by
        // 1100 pixels. The aspect ratio must not be kept, since unequal resolutions change it on
        // purpose.
        done = DrawTo(*b, RoundToInt32(w * DpiX / 72.0), RoundToInt32(h * DpiY / 72.0), false);
    }
    // After a failure the recorded state stays as it was, so the next call with this resolution
    // tries again.
    if (done) {
        fBitmapSynced = true;
        fSyncedDpiX = DpiX;
        fSyncedDpiY = DpiY;
    }
}

} // namespace rs
