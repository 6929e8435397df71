#pragma once
// Outline tracing by Freeman chain codes, and object separation built on it.
//
// The tracer works on a grid of 2-bit cells (0 empty, 1 marked, 2 outline, 3 visited outline)
// holding the traced rectangle of marks at Scale x Scale cells per pixel, with two empty cells
// on every side. The outline cells are the marked cells with an empty neighbour to the left,
// right, top or bottom. Tracing takes the first outline cell in row order, then walks greedily:
// straight on while the next cell is an outline cell, else to the first outline neighbour in
// the order right, up, left, down, up-right, up-left, down-left, down-right; it stops when no
// neighbour is left and closes the outline when the walk ended next to its start. Every cell is
// visited a bounded number of times: the work is linear in the grid, without recursion.
//
// Directions (x to the right, y downward): '0' (+1, 0), '1' (+1, -1), '2' (0, -1),
// '3' (-1, -1), '4' (-1, 0), '5' (-1, +1), '6' (0, +1), '7' (+1, +1).
//
// Memory: the grid, S x (width + 4) by S x (height + 4) cells at 4 cells a byte (about 4 bytes
// a pixel at scale 4), one chain code and the vertex list being built.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "graphics_types.h"
#include "rsdefs.h"
#include "rsrowengine.h"
#include "sysutils.h"

namespace rs {

class TRSBitmap;
class TRSMask;

// A point list entry with X = Y = kChainSeparator separates outlines.
inline constexpr int32_t kChainSeparator = 2147483647;
// Scales the tracer accepts.
inline constexpr int32_t kChainMinScale = 1;
inline constexpr int32_t kChainMaxScale = 4;

// One traced outline: a zero-terminated string of direction characters '0'..'7'.
class TRSChainCode : public TObject {
  public:
    explicit TRSChainCode(int32_t aSCALE);
    // The subdivision factor the outline was traced at.
    int32_t SCALE() const { return fSCALE; }
    // The codes, zero-terminated.
    const char* code() const { return fCode.data(); }
    // The number of codes.
    int32_t alength() const { return fALength; }
    // The buffer's capacity (512 at creation, doubled whenever alength reaches length - 1).
    int32_t length() const { return static_cast<int32_t>(fCode.size()); }
    // Appends one code.
    void add(char c);
    // A new chain code (same SCALE) reduced by the factor SCALE: from position p, SCALE equal
    // codes give that code once (p advances by SCALE); else SCALE - 1 equal codes give nothing
    // (p advances by SCALE - 1); else code[p] is kept (p advances by 1). A SCALE of 1 or less
    // gives a copy.
    std::unique_ptr<TRSChainCode> postProcess() const;

  private:
    int32_t fSCALE;
    int32_t fALength = 0;
    std::vector<char> fCode;
};

// Offset of a direction character; (0, 0) for anything else.
TPoint ChainCodeOffset(char c);

// Marks of row Y (0 = the first row of the traced rectangle): Marks[0 .. width - 1] becomes
// non-zero for every marked pixel (it arrives zero-filled). False stops the tracing.
using TRSMarkRowReader = std::function<bool(int32_t Y, uint8_t* Marks)>;
// What the cells of one traced outline show, before the codes are reduced (the reduction
// leaves out steps shorter than a pixel, so short sides of small objects disappear from the
// vertices at scales above 1).
struct TRSOutlineCells {
    TRect PixelBox;      // the pixels the cells lie in (inclusive, coordinates of the vertices)
    int32_t Corners = 0; // vertices the unreduced codes would give
    int32_t Joined = 0;  // outline cells joined to the walk (JoinPieces)
    const TRSChainCode* Codes = nullptr; // the codes as traced (valid during the call)
};
// One traced outline: its vertices (see SeparateObjectsInMask), Count of them, and its cells.
using TRSOutlineSink =
    std::function<void(const TPoint* Vertices, size_t Count, const TRSOutlineCells& Cells)>;

// Traces the outlines of a Width x Height area of marks read row by row (every row once, in
// order) at Scale (1 .. 4). For each outline in the order they are found, the codes are reduced
// (postProcess) and walked from the start pixel (OffsetX + column, OffsetY + row); a vertex is
// taken at the first code, the last code and wherever the code changes, each before its step.
// The greedy walk can end before it went round: what it left behind is then found again as
// further outlines. With JoinPieces the outline cells 8-connected to a walk join it instead
// (they count in its PixelBox and Joined, not in its codes), so each connected outline is
// reported once.
// False, with nothing traced, for a scale outside 1 .. 4, a negative size, a grid that cannot
// be allocated, or when ReadRow stopped.
bool TraceMarkOutlines(int32_t Width, int32_t Height, int32_t Scale, int32_t OffsetX, int32_t OffsetY,
                       const TRSMarkRowReader& ReadRow, const TRSOutlineSink& Outline,
                       bool JoinPieces = false);

// The outlines of the marked pixels of Mask within columns X1 .. X2 and rows Y1 .. Y2
// (inclusive) at Scale, as a point list in mask coordinates: a separator, the vertices of the
// first outline, a separator, the vertices of the next, ..., always ending with a separator (an
// empty area gives one separator; a single marked pixel at scale 1 an outline without
// vertices). A 1-bit mask marks with set bits, an 8-bit one with non-zero values; pixels
// outside the mask are unmarked. Empty (not even a separator) when refused: a scale outside
// 1 .. 4, X2 < X1 or Y2 < Y1, or no memory for the grid.
std::vector<TPoint> SeparateObjectsInMask(TRSMask& Mask, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2,
                                          int32_t Scale);

// How SeparateObjectsRects tells object pixels from background.
struct TRSObjectClassifier {
    // rs24RGB only: background when red, green and blue each lie within Begin .. End.
    bool UseBackgroundRange = false;
    TRGB BackgroundBegin;
    TRGB BackgroundEnd;
};

// The bounding rectangles (inclusive, coordinates of Bitmap) of the separate objects of the
// rectangle x1 .. x2 - 1, y1 .. y2 - 1 of Bitmap. Background pixels are: rs1g set (white)
// bits; rs24RGB pixels within the background range when one is given, else those whose grey
// level is at least that of Bitmap's average colour; any other format pixels of grey level 200
// or more. Objects are what the background surrounds: the rectangle is padded with background
// and the background's outlines are traced at Scale (a higher scale keeps objects apart that
// lie closer together: at 3 and 4 a gap of one pixel suffices), with the pieces a walk left
// behind joined to it; each outline's box (the pixels of its cells; lone outlines of three
// corners or fewer, and the outer one, are left out) is merged into the first rectangle it
// meets (shares a point with, when MergeCommonAreas; lies around, otherwise) or appended; then
// each rectangle in list order absorbs the later ones it meets in the same sense; rectangles
// of fewer than two pixels between their traced edges are dropped. Objects touching the
// rectangle's border are found like the others. The merging uses a grid of buckets: linear in
// the number of objects for objects that do not nest.
// Progress (optional) counts the rows read, false stops: std::nullopt then, and for
// a scale outside 1 .. 4 or no memory for the grid.
std::optional<std::vector<TRect>> SeparateObjectsRects(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2,
                                                       int32_t y2, int32_t Scale, bool MergeCommonAreas,
                                                       const TRSObjectClassifier& Classifier,
                                                       const TRSRowProgress& Progress = {});

// The merge of boxes (inclusive rectangles, in order) described at SeparateObjectsRects,
// before small rectangles are dropped.
std::vector<TRect> MergeObjectBoxes(const std::vector<TRect>& Boxes, bool MergeCommonAreas);

} // namespace rs
