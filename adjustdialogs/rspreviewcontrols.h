#pragma once
// The arithmetic of the effects dialog's page controls, apart from the widgets: how a typed
// value lands in its track bar, how the three input grips and two output grips of the levels
// page keep their order, how the four edits of the resize page follow each other, the
// rectangle and borders the crop margins give, the whole degrees of the rotate bar, the
// auto-enhance gamma up-down and the points of the gamma curve.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "graphics_types.h"

namespace rs {

// A track bar's position for typed text: a whole number (Default on bad text) clamped to the
// bar's range ("abc" in the contrast edit gives 0; 500 in the hue edit gives 180).
int32_t PreviewsBarValue(std::string_view Text, int32_t Default, int32_t Min, int32_t Max);

// The levels page. Values are bytes: a typed number keeps its low 8 bits (300 gives 44).
struct TPreviewsLevelsIn {
    uint8_t Low = 0, Mid = 128, High = 255;
};
struct TPreviewsLevelsOut {
    uint8_t Low = 0, High = 255;
};
uint8_t PreviewsLevelByte(std::string_view Text, int32_t Default);
// Keeps low <= mid <= high after grip or edit Grip (0 low, 1 mid, 2 high) moved; unless the
// mid grip moved, mid is centred between low and high.
TPreviewsLevelsIn SyncInputLevels(TPreviewsLevelsIn L, int Grip);
TPreviewsLevelsOut SyncOutputLevels(TPreviewsLevelsOut L, int Grip);

// The resize page's four edits. Each handler takes the edit typed in and answers all four
// texts as they are then shown; with MaintainAR the other side follows.
struct TPreviewsResizeEdits {
    std::string Width, Height, WidthPercent, HeightPercent;
};
enum class TPreviewsResizeEdit : uint8_t { Width, Height, WidthPercent, HeightPercent };
TPreviewsResizeEdits PreviewsResizeChange(TPreviewsResizeEdits E, TPreviewsResizeEdit Changed,
                                          int32_t SourceWidth, int32_t SourceHeight, bool MaintainAR);

// The crop page: margins Left, Top, Right, Bottom (negative adds a border of that many
// pixels). Crop is the kept rectangle of the W x H picture, corners inclusive; the borders
// are added after. No answer when the positive margins leave no column or no row.
struct TPreviewsCrop {
    int32_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0; // the kept corners, both inclusive
    int32_t AddLeft = 0, AddTop = 0, AddRight = 0, AddBottom = 0;
    friend bool operator==(const TPreviewsCrop&, const TPreviewsCrop&) = default;
};
std::optional<TPreviewsCrop> PreviewsCropBox(int32_t Width, int32_t Height, int32_t Left, int32_t Top,
                                             int32_t Right, int32_t Bottom);

// The rotate bar in hundredths of a degree gives whole degrees, halves to even (4550: 46).
int32_t PreviewsRotateDegrees(int32_t BarPosition);
// The rotate page shows its background colour unless the picture has alpha or and-crop is on
// and the angle is a multiple of 90.
bool PreviewsRotateShowsBackground(double Angle, bool AndCrop, bool HasAlpha);

// The auto-enhance gamma up-down: the edit's value (0.01 on bad text) stepped by 0.01 up or
// down, kept in 0.01..1, written with 4 significant digits.
std::string PreviewsAutoEnhanceGammaStep(std::string_view Text, bool Up);

// The 256 points of the gamma curve drawn in a w x h box.
std::array<TPoint, 256> PreviewsGammaCurve(double Gamma, int32_t Width, int32_t Height);

} // namespace rs
