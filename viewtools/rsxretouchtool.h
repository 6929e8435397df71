#pragma once
// The retouch tool: a cursor tool that filters the current image layer where the user
// brushes (smudge, blur, sharpen, pixelize, wave, pencil sketch...). The stroke overlay holds
// the layer's own pixels under the brushed area; the mode's filter runs on that overlay for
// the preview and once more on the final overlay when the stroke is merged.
#include "rsxcursortool.h"

namespace rs {

enum class TRSRetouchMode : uint8_t {
    rsrmSmudge,
    rsrmBlur,
    rsrmMotionBlur,
    rsrmAutoSharpen,
    rsrmSharpen,
    rsrmUnsharpen,
    rsrmSmooth,
    rsrmPixelize,
    rsrmBrightness,
    rsrmSaturation,
    rsrmWave,
    rsrmPencilSketch,
    rsrmDEVaroruInpaint,
    rsrmDEVaroruSmooth,
    rsrmCustom,
};

class TRSRetouchToolInteraction : public TRSCursorToolInteraction {
  public:
    explicit TRSRetouchToolInteraction(TRastrumView* Parent);

    TRect StartPainting(int32_t BmpX, int32_t BmpY) { return StartStroke(BmpX, BmpY, true); }
    TRect AddToPainting(int32_t BmpX, int32_t BmpY) { return AddToStroke(BmpX, BmpY); }
    TRect EndPainting() { return EndStroke(); }

    TRSRetouchMode RetouchMode() const { return fRetouchMode; }
    // Nothing when unchanged; else cancels (a stroke under way is dropped).
    void SetRetouchMode(TRSRetouchMode Value);
    using TRSCursorToolInteraction::SetSmudgePressure;
    using TRSCursorToolInteraction::SmudgePressure;
    double SmudgeBlur = 1.0;
    int32_t InpaintRangeSize = 4;
    int32_t InpaintMethod = 0;
    int32_t PixelizeBlockSize = 10;
    int32_t MotionBlurRadius = 8;

    double BlurRadius = 5.0;
    double MotionBlurAngle = -1; // negative: the stroke's direction
    int32_t MotionBlurSigma = 7;
    int32_t AutoSharpenIntensity = 68;
    double AutoSharpenRate = 0.035;
    int32_t SharpenIntensity = 10;
    int32_t SharpenNeighbourhood = 4;
    double UnsharpenRadius = 4.0;
    double UnsharpenAmount = 1.0;
    double UnsharpenThreshold = 0.05;
    int32_t SmoothRadius = 6;
    int32_t BrightnessAdjustment = 10;
    int32_t SaturationAmount = 30;
    int32_t WaveAmplitude = 10, WaveLength = 10, WavePhase = 0;
    bool PencilSketchGray = false;
    int32_t PencilSketchLevels = 2;
    double PencilSketchThickness = 1.0;
    double PencilSketchAlpha = 0.1;
    double PencilSketchDensity = 0.5;
    double DenoiseFilterStrength = 10.0;

    // Drops the overlay and the prepared tip, repaints and fires rsiRetouchCanceled (also
    // with no stroke under way).
    void Cancel() override;
    void Reset() override;
    // The mode's filter, in place on the whole of Bitmap.
    void ApplyOverlayEffect(TRSBitmap& Bitmap) override;
    // The direction in degrees (0..360) from the stroke's start to its last painted point.
    double StrokeAngle() const;
    // The random seed of the stroke's pencil lines: every preview and the committed stroke
    // draw the same lines. RandomSeed when set, else one made from the stroke's start.
    uint32_t SketchSeed() const;

  protected:
    TRSUserInteractionEvent StartEvent() const override { return TRSUserInteractionEvent::rsiRetouchStart; }
    TRSUserInteractionEvent DuringEvent() const override { return TRSUserInteractionEvent::rsiRetouching; }
    TRSUserInteractionEvent EndEvent() const override { return TRSUserInteractionEvent::rsiRetouchEnd; }
    void UndoCaption(TMsgLanguageWords& Word, int32_t& Operation) const override;
    bool SmudgeDabs() const override;
    int32_t DabGrid() const override;
    int32_t OverlayMargin() const override;
    bool PressureSizesDabs() const override;
    void DrawDab(int32_t DabX, int32_t DabY, int32_t Width, int32_t Height) override;

  private:
    // A dab of the filtering modes: the overlay takes the layer's pixels under all of it.
    void CopyLayerIntoOverlay();
    // Pixelizes Bitmap (lying at fEffectOrigin) in blocks of the layer's grid, each block the
    // mean of the layer's pixels in it, so that blocks stay put however the overlay grows.
    void PixelizeOnLayerGrid(TRSBitmap& Bitmap);
    TRSRetouchMode fRetouchMode = TRSRetouchMode::rsrmSmudge;
};

// Gives the view the retouch tool's factory (miRetouchTool).
void RegisterRetouchTool();

} // namespace rs
