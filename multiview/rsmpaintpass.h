#pragma once
// The thumbnail view's paint pass (TRSMPaintPass), a part of it: the background of the client
// area, then each cell on screen (its frame picture, background and border, text lines, check
// box and buttons, and its image: fitted from the entry's pixels, from the display cache or a
// placeholder or the file's icon while it loads), the requests for what is missing, the
// look-ahead behind the screen and the dropping of pixels far from it.
//
// It works on the view's layout settings, cell look, display caches, load queue, cell text
// lines and selection directly, under the loader lock the view gives it (a loader stores an
// entry's pixels under it), and asks its holder (IRSMPaintPassHost: the thumbnail view) for
// the rest: the entries and the scrolled area, the loads, the cells' controls and the
// application's events.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "graphics_types.h"
#include "rsmlayout.h"
#include "rsmviewevents.h"
#include "rsview.h"
#include "theme.h"

namespace rs {

class TBitmap;
class TCanvas;
class TIOParams;
class TObject;
class TRSBitmap;
class TRSImageInfo;
class TRSMCellLook;
class TRSMCellText;
class TRSMDisplayCaches;
struct TRSMLayoutSettings;
class TRSMLoadQueue;
class TRSMSelection;

class IRSMPaintPassHost {
  public:
    virtual ~IRSMPaintPassHost() = default;
    // ---- the view ----
    virtual TRSMLayout Layout() = 0;
    virtual int32_t EntryCount() = 0;
    virtual TRSImageInfo* Entry(int32_t idx) = 0;
    // The scroll position; the control's size; its client area.
    virtual TPoint ViewOrigin() = 0;
    virtual TPoint ControlSize() = 0;
    virtual TPoint ClientExtent() = 0;
    virtual TPoint ThumbSize(TRSThumbSizeType Data) = 0;
    // The entries [first, last) that may lie in Client, cells of size Cell (all when unsure).
    virtual std::pair<int32_t, int32_t> CandidateRange(int32_t Count, const TPoint& Cell,
                                                       const TRect& Client) = 0;
    virtual bool CellInRect(const TRSImageInfo& Info, const TPoint& Cell, const TRect& Rect) = 0;
    // The entry shown in mdSingle and while playing.
    virtual int32_t ShownFrame() = 0;
    virtual bool Playing() = 0;
    virtual bool Enabled() = 0;
    virtual bool Focused() = 0;
    virtual TColor Background() = 0;
    virtual int32_t HoverIndex() = 0;
    // The sender of the shadow's progress (the view).
    virtual TObject* Sender() = 0;
    // ---- the background ----
    virtual TRSViewBackgroundParams BackgroundParams() = 0;
    virtual TColor ThemeColor(uint8_t Kind, TColor Color, TStyleElement Element) = 0;
    // Whether the view may repaint now (it has a window or paints off screen), and the
    // invalidation of a client area.
    virtual bool MayRepaint() = 0;
    virtual void InvalidateArea(const TRect& Rect) = 0;
    // ---- the entries' pixels ----
    virtual void CopyEntryImage(int32_t idx, TRSBitmap& Dest) = 0;
    virtual TIOParams* EntryParams(int32_t idx) = 0;
    virtual bool EntriesVirtual() = 0;
    virtual void DropEntryImage(int32_t idx) = 0;
    // The image held for attached components (never dropped).
    virtual const void* HeldImage() = 0;
    virtual bool CanReloadImage(const TRSImageInfo& Info) = 0;
    // ---- loading ----
    virtual int32_t ImageCacheSize() = 0;
    virtual int32_t ThreadPoolSize() = 0;
    virtual bool TakeFromDiskCache(int32_t idx, TRSImageInfo& Info, int32_t AW, int32_t AH) = 0;
    virtual std::string DiskCacheName(int32_t idx, TRSImageInfo& Info, int32_t AW, int32_t AH,
                                      bool KnownSize) = 0;
    virtual bool RuleSizedIcon(const std::string& File, bool Folder, TRSBitmap& Icon, bool& Stretch) = 0;
    virtual bool RequestImage(int32_t idx, int32_t Position) = 0;
    virtual bool ObtainImageNow(int32_t idx) = 0;
    virtual bool LoadPending(int32_t idx) = 0;
    // No job running or waiting.
    virtual bool LoadsIdle() = 0;
    // Unreadable entries are removed (and the entry is then removed, the grid arranged).
    virtual bool RemoveCorrupted() = 0;
    virtual void RemoveUnreadable(int32_t idx) = 0;
    // ---- the cells' parts ----
    // The text of a line as drawn (the view's own, which a subclass may change).
    virtual std::string DisplayText(int32_t idx, TRSMTextPos Position) = 0;
    virtual int32_t CheckboxIndent() = 0;
    virtual void DrawCheckbox(TCanvas& Canvas, int32_t idx, bool Hover) = 0;
    virtual void DrawThumbButtons(TBitmap& Dest, int32_t idx, const TRect& CellRect) = 0;
    virtual void DrawColumnHeaders(TBitmap& Dest) = 0;
    // A running animation paints instead of the cells (false when none runs).
    virtual bool PaintAnimation(TBitmap& Dest, const TRect& PaintRect) = 0;
    // ---- the application's events (each false when no handler is set) ----
    virtual bool ImageOut(int32_t idx, TRSBitmap& Picture) = 0;
    virtual void BeforeImageDraw(int32_t idx, int32_t X, int32_t Y, TCanvas& Canvas) = 0;
    virtual bool BeforeImageDrawEx(int32_t idx, int32_t X, int32_t Y, TBitmap& Dest, TRect& Area) = 0;
    virtual void GetColors(int32_t idx, bool Selected, bool Hover, TColor& Back,
                           TRSBackgroundStyle& BackStyle, TColor& Border, int32_t& BorderWidth) = 0;
    // OnImageDraw, then OnImageDraw2 with the image's rectangle.
    virtual void ImageDrawn(int32_t idx, int32_t X, int32_t Y, const TRect& ImageRect, TCanvas& Canvas) = 0;
    virtual bool DrawProgressAsked() = 0;
    virtual void DrawProgress(int32_t Percent, int32_t idx) = 0;
    virtual void AllDisplayed() = 0;
};

// The parts the paint pass works on, and the state it shares with the view.
struct TRSMPaintParts {
    TRSMLayoutSettings& Layout;
    TRSMCellLook& Look;
    TRSMDisplayCaches& Caches;
    TRSMLoadQueue& Queue;
    TRSMCellText& CellText;
    TRSMSelection& Sel;
    std::recursive_mutex& Lock;
    std::atomic<bool>& AllShown;
};

class TRSMPaintPass {
  public:
    TRSMPaintPass(IRSMPaintPassHost& Host, const TRSMPaintParts& Parts) : fHost(Host), fP(Parts) {}
    TRSMPaintPass(const TRSMPaintPass&) = delete;
    TRSMPaintPass& operator=(const TRSMPaintPass&) = delete;

    // The client area's PaintRect into Dest (a bitmap of the control's size): background and
    // every cell that meets it, or a running animation.
    void PaintToEx(TBitmap& Dest, const TRect& PaintRect);
    // One cell (its entry's pixels are drawn under the loader lock).
    void DrawThumbnail(TBitmap& Dest, TRSImageInfo& Info, int32_t idx, bool Selected);
    // The entry's picture fitted into AW x AH, with its annotations, rounded corners and
    // shadow; W, H its size; nullptr without pixels.
    std::unique_ptr<TRSBitmap> MakeDisplayThumbnail(int32_t idx, TRSImageInfo& Info, int32_t AW, int32_t AH,
                                                    int32_t& W, int32_t& H);
    // The background, only over Rect when Clip and the background is a plain colour.
    void PaintViewArea(TBitmap& Dest, bool Clip, const TRect& Rect);
    // The cell of entry idx invalidated (nothing without a window unless painting off screen).
    void InvalidateImage(int32_t idx);
    // A blank page with a turned-down corner, centred in AW x AH at X, Y.
    void DrawPlaceholder(TCanvas& Canvas, int32_t X, int32_t Y, int32_t AW, int32_t AH);
    // The file's icon sized for AW x AH (with the shadow), or nullptr.
    std::unique_ptr<TRSBitmap> MakeLoadingIcon(int32_t idx, const TRSImageInfo& Info, int32_t AW, int32_t AH,
                                               bool Folder);
    // The background painter's settings, its colours as the style paints them.
    TRSViewBackgroundParams ThemedBackgroundParams();

  private:
    void SoftShadow(TRSBitmap& Bitmap);

    IRSMPaintPassHost& fHost;
    TRSMPaintParts fP;
};

} // namespace rs
