#pragma once
// The thumbnail view's styling (TRSMStyling behind IRSMStylingHost), a part of the thumbnail
// view: what changes the layout settings (rsmlayoutsettings.h) and what follows from them.
// It sets the sizes, zoom, gaps, margin, grid width, style and display mode and refreshes the
// view; keeps the text lines' heights following their fonts; lays the entries out (the filter
// first, then each shown entry's place); applies the styles and their presets (the style
// index the wheel steps through, the modern look, the folder view's defaults); shows the
// design-time preview; and answers a form resource's questions (which properties are stored,
// the legacy ones it still reads).
//
// Whatever the view may override (its locks, SetStyle, ShowDesignPreview, PaintTo, ClassName,
// DoViewChange) the part reaches through the host, so a subclass's override keeps working.
#include <cstdint>
#include <string>

#include "graphics.h"
#include "rsdeftypes.h"
#include "rsmlayout.h"
#include "rsmviewevents.h"
#include "rsupdatelock.h"

namespace rs {

class TBitmap;
class TRSBitmap;
class TRSImageInfo;
class TRSMCellLook;
class TRSTransitionEffects;
struct TRSMLayoutSettings;
enum class TRSDesignTimeView : uint8_t;

class IRSMStylingHost {
  public:
    virtual ~IRSMStylingHost() = default;
    // ---- the window ----
    // The screen's scale of the view's window (1 at 96 dots per inch).
    virtual double ScreenScale() = 0;
    // The window's share of the geometry snapshot: the buttons' extent, the entries the
    // filter lets through, whether there is a parent window, the client and control sizes
    // and whether the bars are always shown.
    virtual void WindowLayout(TRSMLayout& L) = 0;
    // The full refresh (UpdateCache: the display copies are made again).
    virtual void Refresh(bool UpdateCache) = 0;
    virtual void RepaintNow() = 0;
    virtual void InvalidateClient() = 0;
    // Drops every entry's display copy.
    virtual void ClearCaches() = 0;
    // The view's update lock (the view's LockUpdate and UnlockUpdate; the unlock refreshes).
    virtual void LockUpdate() = 0;
    virtual void UnlockUpdate() = 0;
    // The scroll position, and scrolling to a new one.
    virtual TPoint ScrollPos() = 0;
    virtual void ScrollTo(int32_t X, int32_t Y) = 0;
    // ---- what the view may override ----
    virtual void SetStyle(TRSMStyle Value) = 0;
    virtual void ShowDesignPreview(TRSDesignTimeView Mode, int32_t Count) = 0;
    virtual TRSDesignTimeView DesignTimeView() = 0;
    virtual std::string ClassName() = 0;
    // DoViewChange: OnViewChange with Change.
    virtual void ViewChanged(int32_t Change) = 0;
    // ---- display mode and frame ----
    // A hint shown is taken down.
    virtual void HideHint() = 0;
    // While playing the mode is kept to be restored at the stop (true: nothing else changes).
    virtual bool KeepForPlayback(TRSMDisplayMode Mode) = 0;
    // The entry shown in the single display mode.
    virtual int32_t Frame() = 0;
    virtual void SetFrame(int32_t Value) = 0;
    // The client area's size.
    virtual TPoint ClientSize() = 0;
    // The transition engine set to the view's effect and duration, or nullptr when a new
    // frame shows at once (no effect, paint locked, no parent window).
    virtual TRSTransitionEffects* Transition() = 0;
    // The client area as the view paints it (the view's PaintTo).
    virtual void PaintClient(TBitmap& Dest) = 0;
    // ---- the entries and the filter ----
    virtual int32_t EntryCount() = 0;
    virtual TRSImageInfo* Entry(int32_t idx) = 0;
    // A filter set or an OnFilter handler.
    virtual bool FilterInForce() = 0;
    // OnFilter: the application may change whether entry idx shows.
    virtual void FilterEvent(int32_t idx, const std::string& FileName, bool& Show) = 0;
    // The arrangement: the entries the filter let through (before the rest is measured), then
    // the scrolled area, whether the entries lie in grid order (all shown, in the grid mode)
    // and the image area and cell the loads make their thumbnails for.
    virtual void SetShownCount(int32_t Count) = 0;
    virtual void Arranged(const TPoint& Extent, bool InGridOrder, const TPoint& ImageSize,
                          const TPoint& CellSize) = 0;
    // ---- the selection ----
    virtual int32_t Current() = 0;
    virtual bool EntryFiltered(int32_t idx) = 0;
    // The nearest entry shown to idx, looking back first (-1: none).
    virtual int32_t NearestShown(int32_t idx) = 0;
    virtual void Select(int32_t idx) = 0;
    // ---- the rest of the view's settings ----
    virtual void SetBorderWidth(int32_t Value) = 0;
    // The default texts, set in the order top, info, bottom.
    virtual void SetDefaultTexts(TRSRastrumMViewDefaultText Top, TRSRastrumMViewDefaultText Info,
                                 TRSRastrumMViewDefaultText Bottom) = 0;
    virtual void SetBackground(TColor Value) = 0;
    // The folder view's loading: fast thumbnails, a look-ahead of 20, rubber-band selection
    // that suits dragging and selects on a right click.
    virtual void FolderLoading() = 0;
    // No built-in context menus.
    virtual void NoPopupMenus() = 0;
    // ---- the design-time preview ----
    virtual void ClearEntries() = 0;
    // Appends Picture as an entry named Name; its index.
    virtual int32_t AppendPicture(TRSBitmap& Picture, const std::string& Name) = 0;
    // Appends up to Limit pictures of Folder.
    virtual void FillFromFolder(const std::string& Folder, int32_t Limit) = 0;
};

class TRSMStyling {
  public:
    // The state the part works on that the view's other units read as well.
    struct TState {
        TRSMLayoutSettings& Layout;
        TRSMCellLook& Look;
        bool& ParentFont;
        bool& Designing;
        bool& AutoAdjustStyle;
    };
    TRSMStyling(IRSMStylingHost& Host, const TState& State) : H(Host), S(State) {}

    // ---- measures ----
    // The screen's scale when the settings scale automatically, else 1.
    double DPIFactor() const;
    // The height of a text line in Font: its pixel size at the scale, 2 and the text margin.
    int32_t MeasureTextLine(const TFont& Font) const;
    // The geometry snapshot: the settings' share, the scale, the window's share.
    TRSMLayout Layout() const;
    TRect Gaps() const;

    // ---- setters (each refreshes) ----
    // Stores Field and refreshes with the display copies (not when unchanged and
    // OnlyWhenChanged).
    template <class T> void Store(T& Field, T Value, bool OnlyWhenChanged) {
        if (OnlyWhenChanged && Field == Value)
            return;
        Field = Value;
        H.Refresh(true);
    }
    // SetImageSize: Width and Height are the image area's; the cell grows by the rest.
    void SetThumbnailSize(int32_t Width, int32_t Height, bool SetImageSize);
    // 0 and non-finite values are ignored; a negative value is a wanted cell height. The
    // scroll position keeps its place in the zoomed grid.
    void SetZoom(double Value);
    void SetSideGap(int32_t Value);
    // At least 0; the shown top and bottom lines are measured again.
    void SetTextMargin(int32_t Value);
    void SetGridWidth(int32_t Value);
    // With AutoAdjustStyle the style's preset (SetStyleEx).
    void SetStyle(TRSMStyle Value);
    void SetDisplayMode(TRSMDisplayMode Value);
    void SetVisibleFrame(int32_t Value);
    void SetThumbnailOptionsEx(const TRSMThumbnailOptionsEx& Value);
    void SetThumbnailOption(TRSMThumbnailOptionEx Option, bool On);
    // The selection moves to the nearest image the new filter shows, looking back first.
    void SetFilter(const std::string& Value);
    void SetThumbnailResampleFilter(TResampleFilter Value);

    // ---- the text lines ----
    // A line's font changed: ParentFont off, the line measured again.
    void TextFontChanged(TRSMTextPos Line);
    // 0 unless Show, else measured at the next layout.
    void UpdateTextHeight(TRSMTextPos Line, bool Show);

    // ---- arrangement ----
    void ArrangeThumbnails();
    bool IsFilteredOut(const std::string& FileName, int32_t idx);

    // ---- styles ----
    void SetStyleEx(TRSMStyle aStyle, TRSRastrumMViewDefaultText TopText, TRSRastrumMViewDefaultText InfoText,
                    TRSRastrumMViewDefaultText BottomText, double iThumbZoom, bool bAdjustSpacing,
                    bool bAdjustStyle, bool bAdjustFont, bool bAdjustGrid);
    void SetModernStyling(bool bAutoGridWidth, int32_t iThumbWidth, int32_t iThumbHeight, bool bSoftShadow,
                          bool DarkColors);
    int32_t GetViewStyleIndex() const;
    void SetViewStyleIndex(int32_t i);
    void ApplyFolderViewDefaults();

    // ---- design time and form resources ----
    void SetDesigning(bool Value);
    // The preview again, while designing.
    void DesignTimeViewChanged();
    void ShowDesignPreview(TRSDesignTimeView PreviewMode, int32_t Count);
    bool IsStored(const std::string& Name) const;
    bool ReadLegacyProperty(const std::string& Name, const std::string& Value);

  private:
    // The view's update lock for a scope.
    using TLocked = TUpdateLock<IRSMStylingHost>;
    IRSMStylingHost& H;
    TState S;
};

} // namespace rs
