#pragma once
// The cursor tools' common base: the tools that paint with a brush-shaped cursor over the
// current image layer (the brush, retouch and clone tools). It holds the brush settings,
// turns mouse or pen strokes into a stroke overlay made of dabs, shows that overlay over the
// image while the stroke runs and merges it into the layer when the stroke ends, with one
// undo entry per stroke.
//
// The overlay is an rs24RGB bitmap with an alpha channel in layer bitmap pixels, placed at
// CurrentOverlayPos. The merge works in the layer's own pixel format: only the stroke's
// rectangle is converted, and only the pixels the stroke touched are written back.
#include <cstdint>
#include <memory>

#include "graphics_types.h"
#include "rsdefs.h"
#include "rsmsgwords.h"
#include "rsview.h"
#include "rsxbitmaps.h"
#include "rsxuserinteractions.h"

namespace rs {

// V rounded down to a multiple of Grid (Grid below 2: V itself).
constexpr int32_t FloorToGrid(int32_t V, int32_t Grid) {
    return Grid < 2 ? V : (V >= 0 ? V : V - Grid + 1) / Grid * Grid;
}

// How mouse moves turn into dabs.
enum class TRSPaintMode : uint8_t {
    rspmContinuous, // one stroke from press to release
    rspmDiscrete,   // every dab its own stroke
    rspmStamp,      // a dab on the press only
};

// What a dab lays down.
enum class TRSBrushFill : uint8_t {
    rsbfSolid,
    rsbfGradient,
    rsbfSpray,
    rsbfTextured,
    rsbfCenteredTexture,
    rsbfTexturedSpray,
    rsbfImage,
    rsbfEraser,
    rsbfSmartEraser,
};

// How a finished stroke meets the layer's alpha.
enum class TRSTransparencyMode : uint8_t {
    rstmCompositing, // blended over the layer
    rstmReplace,     // replaces the layer's alpha under it
};

// What pen pressure changes.
class TRSPenOptions {
  public:
    TRSEnabled BrushSizeEnabled() const { return fBrushSizeEnabled; }
    void SetBrushSizeEnabled(TRSEnabled Value) { fBrushSizeEnabled = Value; }
    double BrushSizeStrength() const { return fBrushSizeStrength; }
    void SetBrushSizeStrength(double Value) { fBrushSizeStrength = Value; }
    TRSEnabled OpacityEnabled() const { return fOpacityEnabled; }
    void SetOpacityEnabled(TRSEnabled Value) { fOpacityEnabled = Value; }
    double OpacityStrength() const { return fOpacityStrength; }
    void SetOpacityStrength(double Value) { fOpacityStrength = Value; }

  private:
    TRSEnabled fBrushSizeEnabled = TRSEnabled::enAuto;
    double fBrushSizeStrength = 0.75;
    TRSEnabled fOpacityEnabled = TRSEnabled::enTrue;
    double fOpacityStrength = 0.9;
};

class TRSCursorToolInteraction : public TRSUserInteraction {
  public:
    ~TRSCursorToolInteraction() override;

    // --- settings ---
    TRSCursorShape BrushShape() const { return fBrushShape; }
    void SetBrushShape(TRSCursorShape Value);
    // Both sides in one integer: the width when both are equal, else width x 10000 + height.
    // A value above 9999 sets width = Value div 10000 and height = Value mod 10000, any other
    // value both sides.
    int32_t BrushSize() const;
    void SetBrushSize(int32_t Value);
    int32_t BrushWidth() const { return fBrushSize.X; }
    void SetBrushWidth(int32_t Value);
    int32_t BrushHeight() const { return fBrushSize.Y; }
    void SetBrushHeight(int32_t Value);
    int32_t Feathering() const { return fFeathering; }
    void SetFeathering(int32_t Value) { fFeathering = Value; }
    int32_t Transparency() const { return fTransparency; }
    void SetTransparency(int32_t Value) { fTransparency = Value; }
    TRSTransparencyMode TransparencyMode() const { return fTransparencyMode; }
    void SetTransparencyMode(TRSTransparencyMode Value) { fTransparencyMode = Value; }
    TRSRenderOperation Operation() const { return fOperation; }
    void SetOperation(TRSRenderOperation Value) { fOperation = Value; }
    TRSPaintMode PaintMode() const { return fPaintMode; }
    void SetPaintMode(TRSPaintMode Value) { fPaintMode = Value; }
    TRSPenOptions& PenEffects() { return fPenEffects; }

    TRSBrushFill BrushFill() const { return fBrushFill; }
    void SetBrushFill(TRSBrushFill Value);
    TColor BrushColor() const { return fBrushColor; }
    void SetBrushColor(TColor Value) { fBrushColor = Value; }
    TColor BrushColor2() const { return fBrushColor2; }
    void SetBrushColor2(TColor Value) { fBrushColor2 = Value; }
    // The tip image of rsbfImage (owned by the tool; nullptr for tools without one).
    TRSBitmap* BrushImage() const { return fBrushImage.get(); }
    bool BrushImageSizeLocked() const { return fBrushImageSizeLocked; }
    void SetBrushImageSizeLocked(bool Value) { fBrushImageSizeLocked = Value; }
    double EraserOpacity() const { return fEraserOpacity; }
    void SetEraserOpacity(double Value) { fEraserOpacity = Value; }
    TColor EraserColor() const { return fEraserColor; }
    void SetEraserColor(TColor Value) { fEraserColor = Value; }
    TRSEnabled RightButtonEraser() const { return fRightButtonEraser; }
    void SetRightButtonEraser(TRSEnabled Value) { fRightButtonEraser = Value; }
    double SprayDensity() const { return fBrushSprayDensity; }
    void SetSprayDensity(double Value) { fBrushSprayDensity = Value; }
    int32_t AlphaTextureMin() const { return fBrushTextureAlphaMin; }
    void SetAlphaTextureMin(int32_t Value) { fBrushTextureAlphaMin = Value; }
    int32_t AlphaTextureMax() const { return fBrushTextureAlphaMax; }
    void SetAlphaTextureMax(int32_t Value) { fBrushTextureAlphaMax = Value; }
    int32_t BrushStep() const { return fBrushStep; }
    void SetBrushStep(int32_t Value) { fBrushStep = Value; }
    double BrushRotate() const { return fBrushRotate; }
    void SetBrushRotate(double Value);
    TRSGDIPlusGradient BrushGradient() const { return fBrushGradient; }
    void SetBrushGradient(TRSGDIPlusGradient Value) { fBrushGradient = Value; }
    bool AntiAlias() const { return fBrushAntiAlias; }
    void SetAntiAlias(bool Value) { fBrushAntiAlias = Value; }
    // The seed of the random generator for the spray and texture tips: 0 seeds from the
    // clock at every re-seed; any other value makes every stroke reproducible (tests,
    // previews). Each re-seed within a stroke then takes the next value of a sequence that
    // starts at the seed.
    uint32_t RandomSeed() const { return fRandomSeed; }
    void SetRandomSeed(uint32_t Value) { fRandomSeed = Value; }

    // --- derived values ---
    TRSBrushFill EffectiveFill() const;
    TRSCursorShape EffectiveShape() const;
    double CurrentOpacity() const;
    int32_t CurrentBrushSizeX() const;
    int32_t CurrentBrushSizeY() const;

    // --- the stroke, in layer bitmap pixels; each returns the changed client rectangle ---
    TRect StartStroke(int32_t X, int32_t Y, bool CheckKeyColor);
    TRect AddToStroke(int32_t X, int32_t Y);
    TRect EndStroke();
    // The stroke overlay while a stroke runs (nullptr otherwise) and its place in the layer.
    const TRSBitmap* CurrentOverlay() const { return fCurrentOverlay.get(); }
    TPoint CurrentOverlayPos() const { return fCurrentOverlayPos; }
    // Pen input from the view (pressure 0..1024).
    void PointerEvent(TRSPointerEventType Event, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y,
                      int32_t Pressure) override;
    bool IsCursorTool() const override { return true; }
    bool PenMode() const { return fPenMode; }

    // A new bitmap showing a brush (owned by the caller); -1 for Feathering, SprayDensity or an
    // alpha limit takes the tool's own value. The form without arguments uses the tool's
    // settings.
    std::unique_ptr<TRSBitmap> GetBrushPreview(int32_t Width, int32_t Height, TRSBrushFill Fill,
                                               TRSCursorShape Shape, TColor Color1, TColor Color2,
                                               TRSGDIPlusGradient Gradient, double Rotate, TRSBitmap* Image,
                                               int32_t PreviewFeathering, double PreviewSprayDensity,
                                               int32_t TextureAlphaMin, int32_t TextureAlphaMax);
    std::unique_ptr<TRSBitmap> GetBrushPreview();

    // --- slots ---
    void SetEnabled(bool Value) override;
    bool MouseDownExclusive(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
    bool MouseMoveExclusive(TShiftState Shift, int32_t X, int32_t Y, bool Captured) override;
    bool MouseUpExclusive(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
    void VirtualKey(uint32_t VKey, uint32_t KeyData, bool KeyDown) override;
    void PaintBackBuffer(TRSBitmap& BackBuffer) override;
    bool NeedBackBufferUpdate() override { return fCurrentOverlay != nullptr; }
    // The slot after the base's nineteen: filters the overlay before it is shown and merged
    // (the retouch tool's effects). The base leaves it alone.
    virtual void ApplyOverlayEffect(TRSBitmap& Bitmap) { (void)Bitmap; }

  protected:
    // What the derived tool is, for the rules that differ between tools.
    enum class TRSCursorToolKind : uint8_t { rsctBrush, rsctRetouch, rsctClone };
    TRSCursorToolInteraction(TRastrumView* Parent, TRSCursorToolKind Kind);

    // The events of the derived tool for start, during, end and cancel.
    virtual TRSUserInteractionEvent StartEvent() const = 0;
    virtual TRSUserInteractionEvent DuringEvent() const = 0;
    virtual TRSUserInteractionEvent EndEvent() const = 0;
    // The undo entry's caption word and operation number of the running stroke.
    virtual void UndoCaption(TMsgLanguageWords& Word, int32_t& Operation) const = 0;
    // Asked by StartStroke before anything is painted at (X, Y): false ends the start there
    // with Result (the clone tool takes its source point so). The base answers true.
    virtual bool StrokeStarting(int32_t X, int32_t Y, TRect& Result) {
        (void)X;
        (void)Y;
        (void)Result;
        return true;
    }
    // Asked by AddToStroke: false paints nothing at (X, Y). The base answers true.
    virtual bool StrokeMayPaintAt(int32_t X, int32_t Y) {
        (void)X;
        (void)Y;
        return true;
    }
    // Called after a mouse move painted (the clone tool refreshes its source marker).
    virtual void StrokeMoved() {}

    // The dab engine: paints from the last paint point to (X, Y); draws one dab whose top
    // left is (DabX, DabY) in overlay coordinates.
    TRect PaintTo(int32_t X, int32_t Y);
    virtual void DrawDab(int32_t DabX, int32_t DabY, int32_t Width, int32_t Height);
    // Drops the overlay and the prepared tip.
    void DropOverlay();
    // True when the dabs smudge (the retouch tool's smudge mode): each dab carries the layer's
    // pixels from the previous dab's place.
    virtual bool SmudgeDabs() const { return false; }
    // A grid the dabs start on (layer pixels; below 2 none): the overlay grows to the dab
    // where it is drawn, not where the pointer put it.
    virtual int32_t DabGrid() const { return 0; }
    // The room the overlay keeps around each dab when it grows (the retouch tool's motion
    // blur reaches past the dabs). The base keeps none.
    virtual int32_t OverlayMargin() const { return 0; }
    // False when pen pressure leaves the dab size alone. The base answers true.
    virtual bool PressureSizesDabs() const { return true; }
    // The smudge strength 0..100 (15 by default).
    int32_t SmudgePressure() const { return fSmudgePressure; }
    void SetSmudgePressure(int32_t Value) { fSmudgePressure = Value; }
    // The current layer's bitmap; nullptr when the current layer holds no image.
    TRSBitmap* LayerBitmap() const;
    // Layer bitmap pixels to client pixels, through the current layer.
    TRect BitmapToClient(const TRect& R) const;
    void UpdateZoneCursor();

    // The stroke's random generator: RandSeed from RandomSeed (or the clock).
    void ReseedRandom();

    TRSCursorToolKind fKind;
    std::unique_ptr<TRSBitmap> fCurrentOverlay;
    TPoint fCurrentOverlayPos{0, 0};
    // Where the bitmap handed to ApplyOverlayEffect lies on the layer (the overlay, or the
    // preview's padded copy of it).
    TPoint fEffectOrigin{0, 0};
    TRSPaintMode fPaintMode = TRSPaintMode::rspmContinuous;
    TPoint fSnapOffset{0, 0};
    TPoint fStartPaintPt{0, 0}, fLastPaintPt{0, 0}, fLastStepPt{-1, -1};
    TRSCursorShape fBrushShape = TRSCursorShape::rscsDefault;
    TPoint fBrushSize{10, 10};
    int32_t fFeathering = 0;
    int32_t fTransparency = 255;
    TRSTransparencyMode fTransparencyMode = TRSTransparencyMode::rstmCompositing;
    TRSRenderOperation fOperation = TRSRenderOperation::rslNormal;
    int32_t fPenCurrentSizePressure = 1024, fPenCurrentOpacPressure = 1024;
    bool fPenMode = false;
    uint64_t fPenModeLast = 0;
    TRSPenOptions fPenEffects;
    TRSBrushFill fBrushFill = TRSBrushFill::rsbfSolid;
    TColor fBrushColor = clBlack, fBrushColor2 = ToColor(0xC0C0C0);
    std::unique_ptr<TRSBitmap> fBrushImage;
    bool fBrushImageSizeLocked = true;
    double fEraserOpacity = 1.0;
    TColor fEraserColor = clDefault;
    TRSEnabled fRightButtonEraser = TRSEnabled::enAuto;
    bool fTemporaryEraseMode = false;
    TRGB fEraserKeyColor;
    double fBrushSprayDensity = 1.8;
    int32_t fBrushTextureAlphaMin = 12, fBrushTextureAlphaMax = 84;
    int32_t fBrushStep = 0;
    double fBrushRotate = 0;
    TRSGDIPlusGradient fBrushGradient = TRSGDIPlusGradient::gpgVertical;
    bool fBrushAntiAlias = true;
    std::unique_ptr<TRSBitmap> fBrushTempSrc;
    TPoint fSmudgePreviousPt{-999, -999};
    int32_t fSmudgePressure = 15;
    uint32_t fRandomSeed = 0;
    uint32_t fReseedCount = 0;
    bool fSmartErasing = false;
    bool fStrokePressed = false; // the mouse press of the running stroke was ours
    bool fSuppressUndo = false;

  private:
    TRect CommitOverlay();
    void SaveStrokeUndo();
    void MergeOverlayIntoLayer(TRSBitmap& Layer, const TRect& R);
    void AddTipToOverlay(const TRSBitmap& Tip, int32_t X, int32_t Y);
    void GrowOverlay(int32_t DabX, int32_t DabY, int32_t W, int32_t H, int32_t Margin);
    void PrepareImageTip();
    void PrepareShapeTip(int32_t W, int32_t H);
    void DrawPlainDab(int32_t X, int32_t Y, int32_t W, int32_t H);
    void SmudgeDab(int32_t X, int32_t Y, int32_t W, int32_t H);
    void SmartEraseDab(int32_t X, int32_t Y, int32_t W, int32_t H);

  protected:
    // The smart eraser's key colour: the mean colour of the layer around (X, Y) (inside the
    // inscribed circle for the circle shape).
    void SampleEraserKeyColor(int32_t X, int32_t Y);
    TColor ViewBackground() const;
};

} // namespace rs
