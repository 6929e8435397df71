#pragma once
// The view's crop box: dragged out over the current image layer, sized by eight grips,
// moved, turned (Shift snaps to 15 degrees), held to a ratio or a size, or in perspective
// mode pulled into any quadrilateral; Enter (or Enact) crops the layer to it through the
// processing component.
//
// The box is kept as three four-corner polygons (corner 0 top left, 1 top right, 2 bottom
// right, 3 bottom left of the upright box): in client pixels, in pixels of the current
// layer's bitmap, and the client polygon turned by Rotation about its centroid, which is
// what is drawn and hit.
#include <array>
#include <cstdint>

#include "graphics_types.h"
#include "rsdefs.h"
#include "rsxuserinteractions.h"
#include "tset.h"

namespace rs {

enum class TRSCropToolInteractionState : uint8_t {
    rsctisUNSELECTED,
    rsctisCREATING,
    rsctisSELECTED,
    rsctisTOP_LEFT_SIZE,
    rsctisTOP_SIZE,
    rsctisTOP_RIGHT_SIZE,
    rsctisRIGHT_SIZE,
    rsctisBOTTOM_RIGHT_SIZE,
    rsctisBOTTOM_SIZE,
    rsctisBOTTOM_LEFT_SIZE,
    rsctisLEFT_SIZE,
    rsctisROTATE,
    rsctisMOVING,
};

enum class TRSCropToolOption : uint8_t {
    rscoAllowResizing,         // the sizing grips work
    rscoAllowRotating,         // the box turns
    rscoAllowMoving,           // a drag inside the box moves it
    rscoSideGripsRespectLocks, // the ratio holds for the side grips too
    rscoSizeLocksAreMinimums,  // LockWidth/LockHeight bound from below (and go with a ratio)
    rscoLimitToBounds,         // the box stays inside the layer
    rscoAllowPerspectiveWraps, // a new perspective box is not normalised
    rscoRotationGrip,          // turning only by the rotation grip; a press outside starts anew
};
using TRSCropToolOptions = TSet<TRSCropToolOption, 8>;

enum class TRSCropToolInteractionMode : uint8_t { rsctmRECTANGLE, rsctmPERSPECTIVE };

class TRSCropToolInteraction : public TRSUserInteraction {
  public:
    using TQuad = std::array<TDPoint, 4>;

    explicit TRSCropToolInteraction(TRastrumView* Parent);

    TRSCropToolInteractionState State() const { return fState; }
    double Rotation() const { return fRotation; }
    void SetRotation(double Value);
    TRSCropToolOptions Options() const { return fOptions; }
    void SetOptions(const TRSCropToolOptions& Value) { fOptions = Value; }
    bool DrawGuides() const { return fDrawGuides; }
    void SetDrawGuides(bool Value);
    // Client pixels; 0 or below: twice the size of the view's selection grips.
    int32_t GripSize() const;
    void SetGripSize(int32_t Value) { fGripSize = Value; }
    TRSAntialiasMode AntialiasMode() const { return fAntialiasMode; }
    void SetAntialiasMode(TRSAntialiasMode Value) { fAntialiasMode = Value; }
    TRSCropToolInteractionMode Mode() const { return fMode; }
    // Leaving perspective mode makes the quadrilateral the rectangle of its inner sides.
    void SetMode(TRSCropToolInteractionMode Value);
    // A positive value holds the box to this width / height ratio.
    double LockAspectRatio() const { return fLockAspectRatio; }
    void SetLockAspectRatio(double Value) { fLockAspectRatio = Value; }
    // Positive values fix (or bound from below) the box's size in bitmap pixels.
    int32_t LockWidth() const { return fLockWidth; }
    void SetLockWidth(int32_t Value) { fLockWidth = Value; }
    int32_t LockHeight() const { return fLockHeight; }
    void SetLockHeight(int32_t Value) { fLockHeight = Value; }

    TRSDPointArray BitmapPolygon() const { return {fBitmapPolygon.begin(), fBitmapPolygon.end()}; }
    TRSDPointArray ScreenPolygon() const { return {fScreenPolygon.begin(), fScreenPolygon.end()}; }
    TRSDPointArray RotatedPolygon() const { return {fRotatedPolygon.begin(), fRotatedPolygon.end()}; }
    // The turned box in pixels of the current layer's bitmap.
    TRSDPointArray RotatedBitmapPolygon();
    bool Selected() const { return fState == TRSCropToolInteractionState::rsctisSELECTED; }
    void SetSelected(bool Value);
    // The box becomes Rect's corners (bitmap pixels) and is selected.
    void SetBitmapPolygon(const TRect& Rect);
    bool Crop() { return Enact(); }

    // What a press at the client point would grab (rsctisUNSELECTED: nothing).
    TRSCropToolInteractionState HitTest(int32_t X, int32_t Y);
    // The client rectangle of a sizing grip or of the rotation grip, as last computed.
    TRect GripRect(TRSCropToolInteractionState Grip) const;
    // The angle the sizing cursor was last turned by (degrees, clockwise), for the tests.
    double SizingCursorAngle() const { return fCursorAngle; }

    bool MouseDownExclusive(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
    bool MouseMoveExclusive(TShiftState Shift, int32_t X, int32_t Y, bool Captured) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
    void VirtualKey(uint32_t VKey, uint32_t KeyData, bool KeyDown) override;
    void PaintBackBuffer(TRSBitmap& BackBuffer) override;
    bool NeedBackBufferUpdate() override { return fState != TRSCropToolInteractionState::rsctisUNSELECTED; }
    bool Enact() override;
    void Cancel() override;
    void Reset() override;

  private:
    // Client <-> current layer bitmap, in fractions.
    TDPoint ScrToBmp(const TDPoint& P);
    TDPoint BmpToScr(const TDPoint& P);
    void BitmapFromScreen();
    void ScreenFromBitmap();
    void UpdateRotated();
    void UpdateGrips();
    void ClearBox();
    // The current layer's client rectangle (inclusive), for the limits.
    TDRect LayerClientRect();
    TDPoint LimitPoint(const TDPoint& P);
    TDPoint LimitAlong(const TDPoint& Fixed, const TDPoint& P);
    void LimitPolygon(TQuad& Q);
    void ApplySizeLocks(TQuad& Q, int HorzSide, int VertSide);
    void ApplyRatio(TQuad& Q, TRSCropToolInteractionState Grip);
    bool RatioEnforced(TShiftState Shift) const;
    void HoverCursor(int32_t X, int32_t Y);
    void DragSizing(TRSCropToolInteractionState Grip, TShiftState Shift, int32_t X, int32_t Y);
    void DragMoving(int32_t X, int32_t Y);
    void DragRotating(TShiftState Shift, int32_t X, int32_t Y);

    TRSCropToolInteractionState fState = TRSCropToolInteractionState::rsctisUNSELECTED;
    bool fSelectionValid = false;
    double fRotation = 0;
    TPoint fMouseDownCoords{0, 0};
    TQuad fMouseDownScreenPolygon{};
    double fMouseDownRotation = 0;
    TQuad fMouseDownRotatedPolygon{};
    // TOP_LEFT_SIZE .. ROTATE.
    std::array<TRect, 9> fGripRects{};
    double fAspectRatio = 1;
    TRSCropToolOptions fOptions{TRSCropToolOption::rscoAllowResizing, TRSCropToolOption::rscoAllowRotating,
                                TRSCropToolOption::rscoAllowMoving};
    bool fDrawGuides = true;
    int32_t fGripSize = -1;
    TRSAntialiasMode fAntialiasMode = TRSAntialiasMode::rsrFast;
    TRSCropToolInteractionMode fMode = TRSCropToolInteractionMode::rsctmRECTANGLE;
    double fLockAspectRatio = -1;
    int32_t fLockWidth = 0, fLockHeight = 0;
    TQuad fScreenPolygon{};
    TQuad fBitmapPolygon{};
    TQuad fRotatedPolygon{};
    double fCursorAngle = 0;
    bool fCursorMade = false;
};

// Gives the views the crop tool.
void RegisterCropTool();

} // namespace rs
