#pragma once
// The geometry of the thumbnail grid: cell sizes, gaps, spacing, grid width and origin, as
// pure functions of a snapshot of the view's properties and its client size (TRSMLayout).
// The view fills the snapshot in one place and every user of a position (arranging,
// painting, hit tests, scrolling, keys, mouse) goes through these functions; nothing else
// computes a position.
//
// Every cell is at least 1 x 1 pixel, whatever the zoom or the wanted size, so the
// divisions by the grid pitch never divide by zero.
#include <cstdint>
#include <string>

#include "graphics_types.h"
#include "tset.h"

namespace rs {

enum class TRSSourceType : uint8_t;

enum class TRSMStyle : uint8_t { rsmsFlat, rsmsACD, rsmsFlatAndWide, rsmsColumns, rsmsFilenames };
enum class TRSMDisplayMode : uint8_t { mdGrid, mdSingle };

// How the view keeps its entries' pixels: as read, or reduced to thumbnails.
enum class TRSStoreType : uint8_t { rstNormal, rstThumb, rstFastThumb };

// The automatic text of a line; the values are stored by ordinal, so their order is fixed.
enum class TRSRastrumMViewDefaultText : uint8_t {
    rsdtNone = 0,
    rsdtFilename = 1,
    rsdtFilenameNoExt = 2,
    rsdtFilePath = 3,
    rsdtImageDimensions = 4,
    rsdtImageDimAndSize = 5,
    rsdtFileSize = 6,
    rsdtFileCreateDate = 7,
    rsdtFileCreateDateTime = 8,
    rsdtFileCreateDateAndSize = 9,
    rsdtFileEditDate = 10,
    rsdtFileEditDateTime = 11,
    rsdtFileEditDateAndSize = 12,
    rsdtFileType = 13,
    rsdtFileExt = 14,
    rsdtLayerName = 15,
    rsdtLayerNameKind = 16,
    rsdtLayerNameInfo = 17,
    rsdtLayerDescription = 18,
    rsdtLayerKind = 19,
    rsdtLayerPosition = 20,
    rsdtLayerSize = 21,
    rsdtLayerSizeAndPos = 22,
    rsdtCustom = 23,
};
constexpr int TRSRastrumMViewDefaultTextCount = 24;
static_assert(static_cast<int>(TRSRastrumMViewDefaultText::rsdtCustom) + 1 ==
              TRSRastrumMViewDefaultTextCount);

// Thumbnail options, bit 0 first (held in two bytes where stored).
enum class TRSMThumbnailOptionEx : uint8_t {
    rstxCenterThumbnailColumn = 0,
    rstxShowIconForUnknownFormat = 1,
    rstxShowIconWhileLoading = 2,
    rstxShowShadowForIcons = 3,
    rstxShowShadowForFolders = 4,
    rstxEnableInternalIcons = 5,
    rstxStretchSmallImages = 6,
    rstxOnlyShowIcons = 7,
    rstxFillWithImgBackground = 8,
    rstxDrawTextFullWidth = 9,
    rstxAutoPadThumbnailColumns = 10,
    rstxCenterSingleFrame = 11,
    rstxShowPreviewWhileDragging = 12,
};
constexpr int TRSMThumbnailOptionExCount = 13;
static_assert(static_cast<int>(TRSMThumbnailOptionEx::rstxShowPreviewWhileDragging) + 1 ==
              TRSMThumbnailOptionExCount);
using TRSMThumbnailOptionsEx = TSet<TRSMThumbnailOptionEx, 16>;
// The options a new view starts with (set value 7270).
TRSMThumbnailOptionsEx DefaultThumbnailOptionsEx();
// The set as its 16-bit value and back.
uint16_t ThumbnailOptionsExToWord(const TRSMThumbnailOptionsEx& Options);
TRSMThumbnailOptionsEx ThumbnailOptionsExFromWord(uint16_t Value);

// The three sizes of a cell: the area the image may use, the visible cell, and the cell
// plus the spacing to the next one (the grid pitch).
enum class TRSThumbSizeType : uint8_t { itsImage, itsCell, itsOuter };

// Everything the geometry depends on, taken from the view at one moment.
struct TRSMLayout {
    int32_t ThumbWidth = 100, ThumbHeight = 100; // 0 or less: automatic
    double Zoom = 100;
    double DPIFactor = 1;
    int32_t HorizBorder = 4, VertBorder = 4;
    int32_t UpperGap = 0, BottomGap = 0, LeftGap = 0, RightGap = -1;
    // Heights of the three text lines (0: no line), already measured.
    int32_t TopTextHeight = 0, InfoTextHeight = 0, BottomTextHeight = 0;
    int32_t TextBlockWidth = -1; // negative: automatic
    // The text columns of rsmsColumns (top, bottom, info from left to right): the set
    // widths (-1 automatic), whether the column shows a text, and the room of the thumbnail
    // buttons at the end of the last column.
    int32_t TextColumnWidths[3] = {-1, -1, -1};
    bool ColumnShown[3] = {false, false, false};
    int32_t ButtonsExtent = 0;
    TRSMStyle Style = TRSMStyle::rsmsFlat;
    TRSMDisplayMode DisplayMode = TRSMDisplayMode::mdGrid;
    bool ShowText = true;
    bool RightToLeft = false;
    int32_t GridWidth = -1;        // -1 automatic, 0 one row, n columns
    int32_t CurrentGridWidth = -1; // the grid width held during the current layout
    TRSMThumbnailOptionsEx Options;
    bool ShadowEnabled = false;
    int32_t ShadowOffsetX = 0, ShadowOffsetY = 0;
    double ShadowRadius = 0;
    int32_t FilteredCount = 0;
    // The client area (the control's own size when it has no parent) and the control.
    int32_t ClientWidth = 0, ClientHeight = 0;
    int32_t ControlWidth = 0, ControlHeight = 0;
    bool HasParent = false;
    bool ScrollBarsAlwaysVisible = false;
    int32_t VScrollWidth = 0;
};

// Gaps kept around the image inside a cell (Left, Top, Right, Bottom are the four gaps).
struct TRSMGaps {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

int32_t EffectiveThumbWidth(const TRSMLayout& L);
int32_t EffectiveThumbHeight(const TRSMLayout& L);
// The zoomed cell (ZW, ZH), each at least 1.
TPoint ZoomedCell(const TRSMLayout& L);
// A negative gap borrows the first non-negative of: (left and right gaps only) LeftGap,
// then UpperGap, LeftGap, BottomGap, RightGap; 0 when all are negative.
int32_t ResolveGap(const TRSMLayout& L, int32_t Value, bool Horizontal);
TRSMGaps ThumbGaps(const TRSMLayout& L);
int32_t EffectiveTextBlockWidth(const TRSMLayout& L);
int32_t ColumnHeaderHeight(const TRSMLayout& L);
// The width of text column Col (0 top, 1 bottom, 2 info) in rsmsColumns: set widths scaled
// down to the room there is, the automatic ones sharing the rest; the buttons' room added
// to the last column that has a width.
int32_t ColumnWidth(const TRSMLayout& L, int32_t Col);
// The room the soft shadow takes from an image of that source type in Available pixels.
int32_t ShadowSizeFor(const TRSMLayout& L, TRSSourceType Source, int32_t Available);
int32_t EffectiveHorizBorder(const TRSMLayout& L);
// Width (X) and height (Y) of a cell size; never below 1 for the cell and the pitch.
TPoint ThumbSizeInfo(const TRSMLayout& L, TRSThumbSizeType Data, bool CheckSoftShadow);
// The area a cell's image is drawn in: the cell less the text block and the gaps, at least
// 1 x 1 (the painter's image area; ThumbSizeInfo's itsImage may reach 0 or below).
TPoint DrawnImageArea(const TRSMLayout& L);
int32_t CalcGridWidth(const TRSMLayout& L);
int32_t CalcGridHeight(const TRSMLayout& L);
// Offset of the first cell.
TPoint GridOrigin(const TRSMLayout& L);
// The filter of the view's entries: "#0,2-3,10+" lists indexes (spaces and "#" are
// ignored; an item is a number, a range "a-b" or "a+" for a and above); any other text is a
// file-name mask without regard to case ("", "*", "*x*", "x", "x*", "*x").
bool IsIndexInFilter(int32_t idx, const std::string& Filter);
bool MatchesNameFilter(const std::string& FileName, const std::string& Mask);

// The largest scroll positions.
TPoint ScrollLimits(int32_t VWidth, int32_t VHeight, int32_t ClientWidth, int32_t ClientHeight);

} // namespace rs
