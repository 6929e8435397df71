#pragma once
// The types of the image view's selection: how a new shape combines with the selection,
// the coordinate space of the operations, the selection options, the magic-wand modes, how a
// stored selection is fitted, and the colour-region kernels the processing library lends
// the view (the view sits below processing and reaches them through this hook).
#include <cstdint>
#include <functional>
#include <vector>

#include "graphics_types.h"
#include "rsstackedittypes.h"
#include "tset.h"
#include "uitypes.h"

namespace rs {

class TBitmap;
class TRSBitmap;
class TRSMask;

// How a new shape combines with the existing selection.
enum class TRSSelOp : uint8_t { rsspReplace = 0, rsspAdd = 1, rsspSubtract = 2 };

// The coordinate space of the coordinates given to the selection operations: client
// coordinates of the view, or bitmap coordinates (top row 0).
enum class TRSSelectionBase : uint8_t { rssbClientArea = 0, rssbBitmap = 1 };

// The selection options, in bit order.
enum class TRSSelectionOption : uint8_t {
    rssoAnimated,
    rssoSizeable,
    rssoMoveable,
    rssoFilled,
    rssoCutBorders,
    rssoMarkOuter,
    rssoCanScroll,
    rssoSelectTranspLayers,
    rssoRightButtonSelectLayers,
    rssoRightButtonTerminatePolySelect,
    rssoDisableOneClickDeselect,
    rssoDisableNewSelection,
    rssoShowCenter,
    rssoAutoTerminatePolySelect,
    rssoAllowMoveByKeyboard,
    rssoCircleSizeable,
    rssoPolygonSizeable,
    rssoSelectOnlyImageLayers,
};
constexpr int TRSSelectionOptionCount = 18;
static_assert(static_cast<int>(TRSSelectionOption::rssoSelectOnlyImageLayers) + 1 == TRSSelectionOptionCount);
using TRSSelectionOptions = TSet<TRSSelectionOption, TRSSelectionOptionCount>;

// What the magic wand selects: the outline traced around the seed's region, the region
// filled into the mask, or every pixel of the seed's colour anywhere.
enum class TRSMagicWandMode : uint8_t { rswInclusive = 0, rswExclusive = 1, rswGlobal = 2 };

// How a loaded selection is fitted to the current image.
enum class TRSRSOptions : uint8_t { rsrsNone = 0, rsrsMoveToAdapt = 1, rsrsSyncLayers = 2 };

// The colour-region kernels of the processing library. Coordinates are bitmap coordinates
// (top row 0); masks are written through their own pixel access.
struct TRSViewSelectionKernels {
    // The outer outline of the seed's region as one closed polygon of pixel corners.
    std::function<std::vector<TPoint>(TRSBitmap& Bitmap, int32_t X, int32_t Y, bool MaxFilter,
                                      int32_t Tolerance, int32_t SampleSize)>
        MagicWandTrace;
    // Writes Value into Mask for the seed's connected region.
    std::function<void(TRSBitmap& Bitmap, int32_t X, int32_t Y, bool MaxFilter, int32_t Tolerance,
                       TRSMask& Mask, int32_t Value, int32_t SampleSize)>
        MagicWandFillMask;
    // Writes Value into Mask for every pixel within Tolerance of the seed's colour.
    std::function<void(TRSBitmap& Bitmap, int32_t X, int32_t Y, int32_t Tolerance, TRSMask& Mask,
                       int32_t Value, int32_t SampleSize)>
        MagicWandGlobalMask;
    // The key (backdrop) colour of an image.
    std::function<TRGB(TRSBitmap& Bitmap)> DetectChromaKeyColor;
    // Writes Value into Mask for the pixels classified as subject (SubjectMode) or as
    // key-coloured background.
    std::function<void(TRSBitmap& Bitmap, TRSMask& Mask, TRGB KeyColor, double Tolerance, int32_t Saturation,
                       bool SubjectMode, int32_t Value)>
        BuildChromaKeyMask;
    // The polygon area of Source to Position of Dest (Dest grows to hold it).
    std::function<void(TBitmap* Source, const TPoint* Points, int32_t Count, TPoint Position, TBitmap* Dest)>
        CopyPolygonToPosition;
    // The area at Position of Source into the polygon area of Dest.
    std::function<void(TBitmap* Source, const TPoint* Points, int32_t Count, TPoint Position, TBitmap* Dest)>
        CopyPositionToPolygon;
};

// Filled by the processing library at start-up; empty kernels make the magic-wand,
// chroma-key and polygon-copy operations raise.
void SetViewSelectionKernels(TRSViewSelectionKernels Kernels);
const TRSViewSelectionKernels& ViewSelectionKernels();

} // namespace rs
