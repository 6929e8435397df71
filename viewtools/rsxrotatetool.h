#pragma once
// The view's tool that turns and flips the image interactively: a drag around the image
// turns it in degree steps, Left and Right turn it by a large step, Up and Down flip it, Esc
// takes everything back. The tool keeps the image as it was before the first change and
// applies the whole transformation to that copy each time, so nothing accumulates; while
// the mouse moves it shows a fast preview a moment later and the full quality at the
// release. A series of changes is one undo entry.
#include <cstdint>
#include <memory>

#include "graphics_types.h"
#include "rsdefs.h"
#include "rsxuserinteractions.h"

namespace rs {

class TTimer;

class TRSRotateToolInteraction : public TRSUserInteraction {
  public:
    explicit TRSRotateToolInteraction(TRastrumView* Parent);
    ~TRSRotateToolInteraction() override;

    // Degrees per Left/Right key; 0 or less leaves only Esc.
    int32_t KeyboardRotateStep() const { return fKeyboardRotateStep; }
    void SetKeyboardRotateStep(int32_t V) { fKeyboardRotateStep = V; }
    // The angle snap of a drag; 0 or less switches the mouse off.
    int32_t MouseRotateStep() const { return fMouseRotateStep; }
    void SetMouseRotateStep(int32_t V) { fMouseRotateStep = V; }
    // The angle snap while Shift is held (or the view's Shift lock for rotating is on).
    int32_t MouseRotateShiftStep() const { return fMouseRotateShiftStep; }
    void SetMouseRotateShiftStep(int32_t V) { fMouseRotateShiftStep = V; }
    // Degrees per pixel of mouse movement.
    double MouseSensitivity() const { return fMouseSensitivity; }
    void SetMouseSensitivity(double V) { fMouseSensitivity = V; }
    // Turn and crop to the largest upright rectangle instead of enlarging the canvas.
    bool AutoCrop() const { return fAutoCrop; }
    void SetAutoCrop(bool V) { fAutoCrop = V; }
    TRSCropAlgorithm CropAlgorithm() const { return fCropAlgorithm; }
    void SetCropAlgorithm(TRSCropAlgorithm V) { fCropAlgorithm = V; }
    // The angle in degrees, always within -180..180; setting it applies the turn.
    int32_t Rotation() const { return fRotation; }
    void SetRotation(int32_t Value);
    // The image is flipped vertically before it is turned; setting it applies.
    bool Flipped() const { return fFlipped; }
    void SetFlipped(bool Value);
    TRSAntialiasMode AntialiasMode() const { return fAntialiasMode; }
    void SetAntialiasMode(TRSAntialiasMode V) { fAntialiasMode = V; }
    // The colour of the uncovered corners; -1 takes the processing component's background.
    TColor BackgroundColor() const { return fBackgroundColor; }
    void SetBackgroundColor(TColor V) { fBackgroundColor = V; }
    bool UseAntialiasOnPreview() const { return fUseAntialiasOnPreview; }
    void SetUseAntialiasOnPreview(bool V) { fUseAntialiasOnPreview = V; }
    // A delayed preview is waiting (the drag changed the angle less than 10 ms ago).
    bool PreviewPending() const;
    // Applies the waiting preview now (what the timer's tick does).
    void ApplyPendingPreview();

    void SetEnabled(bool Value) override;
    bool MouseDownExclusive(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
    bool MouseMoveExclusive(TShiftState Shift, int32_t X, int32_t Y, bool Captured) override;
    bool MouseUpExclusive(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
    void VirtualKey(uint32_t VKey, uint32_t KeyData, bool KeyDown) override;
    void Cancel() override;
    void Reset() override;

  private:
    // The whole transformation applied to the saved copy (Final: full quality).
    void Apply(bool Final);
    void StartPreviewTimer();

    int32_t fKeyboardRotateStep = 90;
    int32_t fMouseRotateStep = 1;
    int32_t fMouseRotateShiftStep = 15;
    double fMouseSensitivity = 1.0;
    bool fAutoCrop = false;
    TRSCropAlgorithm fCropAlgorithm = TRSCropAlgorithm::rscaAngledPhoto;
    double fRawRotation = 0;
    int32_t fRotation = 0;
    bool fFlipped = false;
    std::unique_ptr<TRSBitmap> fSaved;
    TPoint fMouseDownPos{0, 0};
    std::unique_ptr<TTimer> fUpdateTimer;
    bool fRotated = false;
    TRSAntialiasMode fAntialiasMode = TRSAntialiasMode::rsrNone;
    TColor fBackgroundColor = ToColor(static_cast<uint32_t>(-1));
    bool fUseAntialiasOnPreview = false;
};

// Gives the views the rotate tool.
void RegisterRotateTool();

} // namespace rs
