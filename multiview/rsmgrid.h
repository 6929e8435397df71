#pragma once
// Where the thumbnail view's entries lie and how the current image moves over them (TRSMGrid),
// a part of the view: the scroll position's setter, the hit tests (the entry at a point or at a
// grid place, the index a drop inserts at), whether a cell meets a rectangle and the entries a
// paint has to look at, the seeks that move the current image (a keyboard step, a first
// letter, the first, previous, next or last entry) with the scrolling that brings it into
// view, and the current image by file name.
//
// It reads the entries' cells as the last arrangement placed them, the layout settings and a
// geometry snapshot (rsmlayout.h); it selects through the selection part. It asks its holder
// (IRSMGridHost: the thumbnail view) for the scroll position and its limits and to move it,
// for what an animation or the single mode shows instead of the grid, and lets the
// application change a hit test's answer or refuse a new current image.
#include <cstdint>
#include <string>
#include <utility>

#include "graphics_types.h"
#include "rsioview.h"
#include "rsmlayout.h"
#include "rsmselectoptions.h"

namespace rs {

class TRSImageInfo;
class TRSMSelection;
class TStrings;
struct TRSMLayoutSettings;

class IRSMGridHost {
  public:
    virtual ~IRSMGridHost() = default;
    // ---- the entries and the geometry ----
    virtual int32_t EntryCount() = 0;
    // Entry idx's record (its cell X, Y, row and col, Filtered, its file name and ID), nullptr
    // outside the entries.
    virtual const TRSImageInfo* Entry(int32_t idx) = 0;
    // The geometry snapshot of the view as it is now.
    virtual TRSMLayout GridLayout() = 0;
    // The client area's width (X) and height (Y).
    virtual TPoint ClientSize() = 0;
    // ---- the scroll position ----
    virtual TPoint Origin() = 0;
    // The largest scroll position on each axis.
    virtual TPoint OriginLimit() = 0;
    // Stores a scroll position already within the limits, then repaints the client area and
    // sets the scroll bars.
    virtual void MoveOrigin(int32_t X, int32_t Y) = 0;
    // Painting or updating is locked: the current image is not scrolled to.
    virtual bool ScrollLocked() = 0;
    // The view has a window to show in (or paints off screen).
    virtual bool InWindow() = 0;
    // ---- what stands in for the grid, and the application's say ----
    // With an animation shown instead of the grid: true and its hit test's answer in idx.
    virtual bool AnimationImageAt(int32_t X, int32_t Y, int32_t& idx) = 0;
    // The frame the single mode shows, and showing another one.
    virtual int32_t ShownFrame() = 0;
    virtual void ShowFrame(int32_t idx) = 0;
    // The application may change a hit test's answer idx for the point (X, Y).
    virtual void HitNotice(int32_t& idx, int32_t X, int32_t Y) = 0;
    // The application may refuse NewIndex as the current image (false).
    virtual bool SelectionChanging(int32_t NewIndex) = 0;
    // A keyboard seek begins: the cell under the pointer is tracked afresh.
    virtual void SeekBegins() = 0;
    // A letter seek made another image current: the view refreshes.
    virtual void LetterSought() = 0;
};

class TRSMGrid {
  public:
    TRSMGrid(IRSMGridHost& Host, const TRSMLayoutSettings& Layout, TRSMSelection& Sel)
        : fHost(Host), fLayout(Layout), fSel(Sel) {}
    TRSMGrid(const TRSMGrid&) = delete;
    TRSMGrid& operator=(const TRSMGrid&) = delete;

    // ---- the order the last arrangement left ----
    // The arrangement left the entries in grid order (InOrder: every entry shown, rows top to
    // bottom in index order) or not. The paint finds the rows on screen by bisection only
    // while the count and the first and last records are still the ones it left.
    void Arranged(bool InOrder);

    // ---- the scroll position ----
    // Nothing when it is there already; else each axis clamped to 0 .. its limit, stored,
    // the client area repainted and the bars set.
    void SetViewXY(int32_t X, int32_t Y);
    // The view's origin at (x, y) from the cell of entry idx (nothing for a hidden one or
    // outside the entries).
    void DisplayImageAt(int32_t idx, int32_t x, int32_t y);
    // The current image's cell scrolled into the client area (the first row or column
    // scrolls to 0); a current image past the entries first becomes the last shown one.
    // Nothing while locked, without a window or while a multiple selection is being made.
    void ScrollToSelectedImage();

    // ---- hit tests ----
    // The entry under a point (client coordinates with ViewRelative, else the scrolled
    // area's), -1 for none: in the single mode the shown frame, with an animation its answer.
    // Past the last shown entry: none, or the last entry with rsmoRegion. With CheckBounds the
    // point must lie in the entry's cell, edges included.
    int32_t ImageAtPoint(int32_t x, int32_t y, bool ViewRelative, bool CheckBounds);
    // The same, then the application may change the answer.
    int32_t ImageAtPointNotify(int32_t x, int32_t y, bool ViewRelative, bool CheckBounds);
    // The p-th shown entry (p = col + row x the grid width), or p itself when fewer are shown.
    int32_t ImageAtGridPos(int32_t row, int32_t col);
    // The index a drop at a client point inserts at: at most the entry count; neither
    // mirrored for right-to-left nor skipping hidden entries.
    int32_t InsertingPoint(int32_t x, int32_t y);
    // Whether entry idx's cell (client coordinates) meets the box spanned by Rect's corners,
    // edges included; ERSException "Invalid index" outside the entries.
    bool IsVisibleInRect(int32_t idx, const TRect& Rect);
    // The same test for a record and a cell size the caller measured once.
    bool IsCellInRect(const TRSImageInfo& Info, const TPoint& Cell, const TRect& Rect) const;
    // The index range [first, last) of the entries a paint of Client has to look at: found by
    // bisection while the entries are in the grid order the last arrangement left, else every
    // entry.
    std::pair<int32_t, int32_t> CandidateRange(int32_t Count, const TPoint& Cell, const TRect& Client);
    // 2 wholly in the client area, 1 partly, 0 not (or outside the entries, or hidden).
    int32_t GetImageVisibility(int32_t idx);

    // ---- seeks ----
    // Count shown entries from idx in direction Dir (stopping at idx when there are not that
    // many); Count 0 is the nearest shown entry, looking the other way once at an end.
    int32_t FindVisibleImage(int32_t idx, int32_t Dir, int32_t Count);
    // The first, previous, next or last shown entry made current (in the single mode: shown)
    // and scrolled to; the index reached, or -1 for an empty view or a refusal.
    int32_t Seek(TRSIOSeekDestination Destination);
    // A keyboard move of the current image over the grid (left and right swapped in a
    // right-to-left grid; with RangeStart >= 0 the run from it selected), then scrolled so
    // that its cell shows; false when there is no image that way or the move is refused.
    bool SelectSeekEx(TRSSeek pos, int32_t RangeStart);
    // The next shown entry after the current one (wrapping) whose shown file name begins
    // with C, ASCII case ignored, made current.
    bool SelectSeek(char C);

    // ---- file names ----
    // The first entry whose file name equals sFilename, ASCII case ignored; -1 for none or an
    // empty name.
    int32_t FilenameToIndex(const std::string& sFilename);
    // The file name of the current image (the shown frame in the single mode), "" for none.
    std::string SelectedFilename();
    // The entry of that name made current alone (the first entry when none has it).
    void SetSelectedFilename(const std::string& Value);
    // Replaces Dest's lines by the selected file names (grid with multiple selection: in list
    // order, empty names left out), else the current image's; returns Dest's count.
    int32_t SelectedFilenames(TStrings& Dest);
    // Replaces each line (a file name) by the decimal ID of its entry.
    void FilenamesToImageIDs(TStrings& List);

  private:
    // Whether the filter hides entry idx (false outside the entries).
    bool Hidden(int32_t idx);
    std::string FileName(int32_t idx);
    // The p-th shown entry, -1 when fewer are shown.
    int32_t ShownAt(int64_t p);

    IRSMGridHost& fHost;
    const TRSMLayoutSettings& fLayout;
    TRSMSelection& fSel;
    // What the last arrangement left in grid order: the entry count (-1: not in order) and the
    // first and last records.
    struct {
        int32_t Count = -1;
        const TRSImageInfo* First = nullptr;
        const TRSImageInfo* Last = nullptr;
    } fOrder;
};

} // namespace rs
