#pragma once
// The thumbnail view's layout settings (TRSMLayoutSettings), a part of the thumbnail view: what the
// geometry of the grid is made from that the view keeps rather than measures (the
// thumbnail size and zoom, borders, gaps, text margin and block, grid width, style,
// display mode, the three text lines with their fonts, heights, kinds and column widths,
// the thumbnail options and soft shadow), and the view's filter, store type and the
// resampling of its stored thumbnails. The settings are plain public values the view's
// properties forward to.
//
// The part makes the settings' share of the geometry snapshot (rsmlayout.h TRSMLayout:
// the view adds what only a window knows) and writes and reads the head of the view's
// snapshot stream, whose bytes are fixed: ThumbWidth, ThumbHeight, UpperGap, BottomGap,
// LeftGap, RightGap, TextMargin (Int32 LE each), the filter (a wide string) and the store
// type byte. It knows nothing of the view.
#include <cstdint>
#include <functional>
#include <string>

#include "graphics.h"
#include "rsmlayout.h"
#include "rsstreamrecords.h"

namespace rs {

class TRSStateReader;
class TStream;

struct TRSMLayoutSettings {
    TRSMLayoutSettings() : ThumbnailOptionsEx(DefaultThumbnailOptionsEx()) {}

    int32_t ThumbWidth = 100, ThumbHeight = 100;
    double Zoom = 100;
    int32_t HorizBorder = 4, VertBorder = 4;
    int32_t UpperGap = 0, BottomGap = 0, LeftGap = 0, RightGap = -1;
    int32_t TextMargin = 0, TextBlockWidth = -1;
    int32_t GridWidth = -1, CurrentGridWidth = -1;
    TRSMStyle Style = TRSMStyle::rsmsFlat;
    TRSMDisplayMode DisplayMode = TRSMDisplayMode::mdGrid;
    bool ShowText = true;
    bool RightToLeft = false;
    TRSMThumbnailOptionsEx ThumbnailOptionsEx;
    TRSVSoftShadow SoftShadow;
    TFont TopTextFont, InfoTextFont, BottomTextFont;
    // -13: measure from the font at the next layout; 0: no line.
    int32_t TopTextHeight = 0, InfoTextHeight = 0, BottomTextHeight = 0;
    // The set widths of the text columns (top, bottom, info; -1 automatic).
    int32_t TextColumnWidths[3] = {-1, -1, -1};
    // The automatic texts of the lines: top, bottom, info (the order of TRSMTextPos).
    TRSRastrumMViewDefaultText DefaultText[3] = {TRSRastrumMViewDefaultText::rsdtNone,
                                                 TRSRastrumMViewDefaultText::rsdtNone,
                                                 TRSRastrumMViewDefaultText::rsdtNone};
    std::string Filter;
    TRSStoreType StoreType = TRSStoreType::rstNormal;
    TResampleFilter ThumbnailResampleFilter = TResampleFilter::rfFastLinear;
    int32_t ThumbnailClipping = 0;

    // The grid runs right to left: RightToLeft in the grid display mode.
    bool IsRightToLeft() const { return RightToLeft && DisplayMode == TRSMDisplayMode::mdGrid; }
    // The settings' share of the geometry snapshot: sizes, spacing, style, options, shadow,
    // the text columns, and the line heights, a height of -13 measured by Measure from the
    // line's font (the bottom line of rsmsACD 2 pixels higher). The rest of L is left.
    void FillLayout(TRSMLayout& L, const std::function<int32_t(const TFont&)>& Measure) const;

    // The sides, gaps and margin within what a snapshot holds (sides and gaps -1 to 16384,
    // the thumbnail's area within the pixel budget, the margin 0 to 16384).
    bool SnapshotHeadOk() const;
    // Writes the snapshot head (see above).
    void WriteSnapshotHead(TStream& Stream) const;
    // Reads the head of a snapshot of version Version into these settings (the fields an
    // older version lacks keep the values they have); false for a value out of its range.
    // Raises on a short stream as the reader does.
    bool ReadSnapshotHead(TRSStateReader& Reader, int32_t Version);
    // Takes the snapshot head's fields from Head.
    void TakeSnapshotHead(const TRSMLayoutSettings& Head);
};

} // namespace rs
