#pragma once
// The kinds a view's frame (rsviewframe.h) keeps and the views' callers use: why an update
// runs, the border, bar and wallpaper styles, a bar's steps, the wheel's parameters and what
// the background painter paints.
#include <cstdint>

#include "graphics_types.h"
#include "rsdeftypes.h"
#include "uitypes.h"

namespace rs {

class TBitmap;
class TRSBitmap;

// Why the next Update runs.
enum class TRSUpdateReason : uint8_t {
    rsurDefault,
    rsurScrolled,
    rsurZoomed,
    rsurSelectionChanged,
    rsurComponentStuffChanged,
    rsurImageEdited,
    rsurIO,
};

enum class TRSWallpaperStyle : uint8_t { rswoNormal, rswoStretch, rswoTile };
enum class TRSDesignTimeView : uint8_t { dvBlank, dvDemoPreview, dvLivePreview };
enum class TRSMouseWheelParamsAction : uint8_t {
    rsmwNone,
    rsmwVScroll,
    rsmwZoom,
    rsmwNavigate,
    rsmwZoomView
};
enum class TRSMouseWheelParamsVariation : uint8_t { rsmwAbsolute, rsmwPercentage };
enum class TRSMouseWheelParamsZoomPosition : uint8_t { rsmwCenter, rsmwMouse };
enum class TBorderStyle : uint8_t { bsNone, bsSingle };
enum class TScrollStyle : uint8_t { ssNone, ssHorizontal, ssVertical, ssBoth };

// Line and page steps of a scroll bar; -1 is automatic (one zoomed bitmap pixel for a line,
// the client extent for a page).
struct TRSScrollBarParams {
    int32_t LineStep = -1;
    int32_t PageStep = -1;
    bool Tracking = true;
};

class TRSMouseWheelParams {
  public:
    explicit TRSMouseWheelParams(TRSMouseWheelParamsAction DefaultAction)
        : fAction(DefaultAction), fActionDefault(DefaultAction) {}
    void Assign(const TRSMouseWheelParams& Source) { *this = Source; }

    bool InvertDirection = false;
    TRSMouseWheelParamsAction Action() const { return fAction; }
    void SetAction(TRSMouseWheelParamsAction V) { fAction = V; }
    // Whether Action is stored (it differs from the default the owner gave).
    bool ActionStored() const { return fAction != fActionDefault; }
    TRSMouseWheelParamsVariation Variation = TRSMouseWheelParamsVariation::rsmwPercentage;
    int32_t Value = 8;
    TRSMouseWheelParamsZoomPosition ZoomPosition = TRSMouseWheelParamsZoomPosition::rsmwCenter;

  private:
    TRSMouseWheelParamsAction fAction;
    TRSMouseWheelParamsAction fActionDefault;
};

// What PaintViewBackground paints, besides the target.
struct TRSViewBackgroundParams {
    TRSBackgroundStyle Style = TRSBackgroundStyle::rsbsSolid;
    bool BlankDesign = false;
    // Chessboard cells as filled rectangles instead of direct row writes.
    bool CanvasOnly = false;
    const TRSBitmap* Blurred = nullptr; // the blurred image of rsbsBlurredImage
    TBitmap* Wallpaper = nullptr;
    TRSWallpaperStyle WallpaperStyle = TRSWallpaperStyle::rswoNormal;
    TColor GradientEndColor = clBtnShadow;
    TBrushStyle ChessboardBrushStyle = TBrushStyle::bsSolid;
    int32_t ChessboardSize = 16;
    // Where the image will be drawn (X1, Y1, X2, Y2) and the area to fill.
    TRect ImageRect{};
    int32_t X = 0, Y = 0, Width = 0, Height = 0;
    TColor A = clBtnFace; // Background
    TColor B = clNone;    // BackgroundColor2
};

} // namespace rs
