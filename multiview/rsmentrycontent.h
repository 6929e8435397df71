#pragma once
// What the entries hold (TRSMEntryContent behind IRSMEntryContentHost), a part of the thumbnail
// view: their pixels (replaced whole, from a rectangle or as the stored thumbnail of a bigger
// image, with the loading parameters), their stored facts (size, dates, ID, type), the
// container they live in (cleared, replaced by an application's, assigned from another
// container, from an image view's layers or a PDF viewer's pages), frames made between
// entries, cells cut from a grid, the three text lines of every entry at once and a
// selection copied from another view; and a drawing change that drops the display copies.
//
// It works on the container its host gives (the view's own or an application's), under the
// loader lock, and on the view's selection part. Its host stops and shifts the loads, drops
// display copies, holds updates and paint, appends entries and raises the notices; the calls
// that a subclass may override (the update lock, deselecting, aborting the loads) reach the
// view through it.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "datetime.h"
#include "graphics_types.h"
#include "rsmlayout.h"
#include "rsmviewevents.h"
#include "rsmviewtypes.h"

namespace rs {

class TBitmap;
class TIOParams;
class TObject;
class TRastrumView;
class TRSBaseBitmap;
class TRSBitmap;
class TRSMCellLook;
class TRSMSelection;
class TRSMultiBitmap;
struct TRSMLayoutSettings;
enum class TRSTransitionTiming : uint8_t;
enum class TRSTransitionType : uint8_t;

// What the entries' content asks of the view that holds it.
class IRSMEntryContentHost {
  public:
    virtual ~IRSMEntryContentHost() = default;
    // ---- the container ----
    // The container shown (the view's own or an application's).
    virtual TRSMultiBitmap& Container() = 0;
    // The container becomes Value (nullptr: a new one of the view's own); the old one stops
    // naming the view as its owner, the new one names it.
    virtual void AdoptContainer(TRSMultiBitmap* Value) = 0;
    // The count of entries the filter lets through.
    virtual int32_t ShownCount() = 0;
    virtual void SetShownCount(int32_t Value) = 0;
    // The count of checked entries is counted again when next asked.
    virtual void ForgetCheckedCount() = 0;
    // The multi-image I/O component of the old container goes.
    virtual void DropMIO() = 0;
    // The I/O components made for entries loaded on demand go.
    virtual void FreeOnDemandIOs() = 0;
    // ---- the loads and the display copies ----
    // Stops every load (the view's AbortAllLoads, which a subclass may override).
    virtual void AbortLoads() = 0;
    // Entries from From on moved by Delta: the queued and running loads follow them.
    virtual void ShiftLoads(int32_t From, int32_t Delta) = 0;
    virtual void DropDisplayCopy(int32_t idx) = 0;
    virtual void DropDisplayCopies() = 0;
    // The display cache made anew (after the entries' handles into it were forgotten), and
    // the attached view's record of what it shows forgotten.
    virtual void RenewDisplayCache(bool UseDisk, int32_t MaxInMemory) = 0;
    // The image handle the view holds for attached components (nullptr: none), and giving
    // it back to the container with its changes.
    virtual void* HeldImage() = 0;
    virtual void ReleaseHeldImage() = 0;
    // The size a stored thumbnail is made for (the loaders' image area).
    virtual TPoint StoredThumbnailArea() = 0;
    // The image area of a cell, the shadow counted.
    virtual TPoint ImageArea() = 0;
    // ---- the entries ----
    // Removes entry idx in bulk (the selection stays on its images).
    virtual void RemoveEntry(int32_t idx) = 0;
    // Appends an entry: empty, or filled with Bitmap (nullptr: the container's empty entry).
    virtual int32_t AppendBlank() = 0;
    virtual int32_t AppendEntry(TRSBitmap* Bitmap) = 0;
    // The entry's text line at Position (top, info; anything else the bottom line).
    virtual void SetEntryText(int32_t idx, TRSMTextPos Position, const std::string& Text) = 0;
    // ---- the selection ----
    // Nothing selected, with (Deselect) or without (DeselectQuiet) a refresh.
    virtual void Deselect() = 0;
    virtual void DeselectQuiet() = 0;
    // Adds idx to the selection without repainting it.
    virtual void AddToSelection(int32_t idx) = 0;
    // A batch of selections: begun, idx listed, ended (the last one listed made current).
    virtual void BeginSelect() = 0;
    virtual void SelectEntry(int32_t idx) = 0;
    virtual void EndSelect() = 0;
    // Selects idx alone and makes it current.
    virtual void MakeCurrent(int32_t idx) = 0;
    // ---- refreshing and the notices ----
    // The update lock (the view's LockUpdate and UnlockUpdate: the unlock refreshes) and the
    // paint lock (unlocked without a paint).
    virtual void HoldUpdates(bool Hold) = 0;
    virtual void HoldPaint(bool Hold) = 0;
    // A refresh of the layout; RebuildCache: the display copies made anew.
    virtual void Refresh(bool RebuildCache) = 0;
    virtual void Repaint() = 0;
    // The changed notice (with the selection's), the application's changed event alone, the
    // selection's notice, the current image's change events and the loaded event of idx.
    virtual void Changed() = 0;
    virtual void ChangedEvent() = 0;
    virtual void SelectionChanged() = 0;
    virtual void CurrentBitmapChanged() = 0;
    virtual void ImageLoaded(int32_t idx) = 0;
};

class TRSMEntryContent {
  public:
    // The name an entry holds for page Page of the attached viewer's document, drawn when
    // shown.
    static constexpr std::string_view PdfPagePrefix = "CURR~PDF::";

    TRSMEntryContent(IRSMEntryContentHost& Host, TRSMLayoutSettings& Settings, TRSMCellLook& Look,
                     TRSMSelection& Selection, std::recursive_mutex& ThreadCS)
        : H(Host), S(Settings), L(Look), Sel(Selection), CS(ThreadCS) {}
    TRSMEntryContent(const TRSMEntryContent&) = delete;
    TRSMEntryContent& operator=(const TRSMEntryContent&) = delete;

    // ---- the container ----
    // Nothing selected, the loads stopped; ClearContainer: every entry removed (the container
    // itself cleared unless virtual), RebuildCaches: the display cache made anew. Then a
    // refresh and the changed notice.
    void Clear(bool ClearContainer, bool RebuildCaches);
    // Shows the application's container Value (nullptr: a new one of the view's own);
    // nothing when Value is the one shown.
    void SetExternal(TRSMultiBitmap* Value);
    // The container takes Source's entries (ERSException on a virtual container).
    void Assign(TObject* Source, bool CopyParams);
    // Appends an image per layer of Source (in reverse order with Reversed), named on line
    // TextPos; HighlightSel: the selected layers' images selected, the current one's current.
    void AssignLayers(TRastrumView* Source, bool HighlightSel, bool DoClear, TRSMTextPos TextPos,
                      bool Reversed);
    // Appends an entry per page of a PDF viewer (ERSException for another Source): rendered
    // now, or OnDemand named for its page and rendered when shown.
    void AssignPdf(TObject* Source, bool HighlightSel, bool DoClear, TRSMTextPos TextPos, bool OnDemand);
    // Appends the cells of a grid (row by row, at most maxCount; 0: all); the count appended.
    int32_t AppendSplit(TRSBitmap* SourceGrid, int32_t cellWidth, int32_t cellHeight, int32_t maxCount);
    // Inserts the container's transition frames at Idx (ERSException on a virtual
    // container); the loads behind them move with their entries.
    void InsertTransitionFrames(int32_t Idx, int32_t iFrameCount, TRSTransitionType Effect,
                                const TRect& StartRect, const TRect& EndRect, bool RectMaintainAspectRatio,
                                int32_t iWidth, int32_t iHeight, bool bStretchSmall, TColor BackgroundColor,
                                TResampleFilter ResamplingFilter, int32_t Smoothing,
                                TRSTransitionTiming Timing);

    // ---- the pixels ----
    // Entry idx shows srcImage (a virtual container is handed it as it is); then a refresh.
    void SetImage(int32_t idx, TRSBaseBitmap* srcImage);
    // Entry idx shows a blank image of that size and format.
    void SetBlank(int32_t idx, int32_t width, int32_t height, TRSPixelFormat PixelFormat);
    // Entry idx takes a copy of srcImage, without (SetBitmapEx) or with (SetBitmap) a refresh.
    void SetBitmapEx(int32_t idx, TBitmap* srcImage);
    void SetBitmap(int32_t idx, TBitmap* srcImage);
    // Stores srcImage (or its stored thumbnail) and Params into entry idx, or with ParamsOnly
    // only Params; the original size and the EXIF date follow Params, else the image.
    void SetRSBitmapEx(int32_t idx, TRSBaseBitmap* srcImage, TIOParams* Params, bool ParamsOnly,
                       bool CallOnImageLoaded);
    // Entry idx shows the rectangle x1,y1 - x2,y2 (inclusive) of srcImage; from a class-library
    // bitmap the rectangle is clipped and the original size is the whole image's.
    void SetRect(int32_t idx, TBitmap* srcImage, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void SetRect(int32_t idx, TRSBitmap* srcImage, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // The thumbnail stored instead of Source in rstThumb (Source itself untouched), or nullptr
    // when Source is stored as it is.
    std::unique_ptr<TRSBitmap> StoredThumbnail(TRSBaseBitmap* Source);

    // ---- the stored facts ----
    void SetFileSize(int32_t idx, int64_t Value);
    void SetCreateDate(int32_t idx, TDateTime Value);
    void SetEditDate(int32_t idx, TDateTime Value);
    // The ID to load the entry by; the file name goes (a portable device's name stays).
    void SetID(int32_t idx, int32_t Value);
    TRSFolderImageType ImageType(int32_t idx);
    // The entry's file name, a link's target with ResolveLinks.
    std::string FileNameResolved(int32_t idx, bool ResolveLinks);

    // ---- the texts and the selection ----
    // Every entry's three lines become the tokens of those kinds; a line whose kind is
    // rsdtNone loses its room, one of another kind without room gets the default height.
    void SetAllText(TRSRastrumMViewDefaultText TopText, TRSRastrumMViewDefaultText InfoText,
                    TRSRastrumMViewDefaultText BottomText);
    // The selection of another view of SourceCount entries (-1: none) becomes this one's,
    // when the counts agree and multi-select is on; SourceSelected is read after deselecting.
    void CopySelection(int32_t SourceCount, const std::function<std::vector<int32_t>()>& SourceSelected);

    // ---- the drawing ----
    // A drawing property changed (nothing when not Changed): the display copies dropped
    // when ClearCaches, then a repaint.
    void Restyled(bool Changed, bool ClearCaches);
    // The frame bitmaps drawn around thumbnails; the display copies are made again.
    void SetFrames(const TBitmap* Frame, const TBitmap* FrameSelected, const TRect& FrameRect);

  private:
    // Whether entry idx takes a rectangle of Source: a source, an entry, a container that is
    // not virtual.
    bool TakesRect(int32_t idx, const void* Source);

    IRSMEntryContentHost& H;
    TRSMLayoutSettings& S;
    TRSMCellLook& L;
    TRSMSelection& Sel;
    std::recursive_mutex& CS;
};

} // namespace rs
