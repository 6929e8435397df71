#pragma once
// Drags out a new layer of a chosen kind: the layer is inserted at the first real move of
// the drag, follows the pointer as a box (size locks, the layer's ratio, the view's
// bounds) and is kept at the release when big enough, else removed. As a measure it drags
// out a rectangular or elliptical label that shows the enclosed area and goes at the
// release, leaving the undo stack as it was.
//
// Only the undo entry this tool saved is ever taken back: the count of entries before the
// insertion is kept, and a cancel removes the newest entry only when the insertion added it
// (an earlier entry of the user's, or a measure that saved none, is left alone).
#include <cstdint>
#include <functional>
#include <memory>

#include "graphics_types.h"
#include "rsdefs.h"
#include "rsxuserinteractions.h"

namespace rs {

class TRSLayer;

// What a measuring tool reports (OnMeasure).
enum class TRSMeasureType : uint8_t { rsmLength, rsmPath, rsmAngle, rsmRectArea, rsmEllipseArea };
// Sender the view; Units starts at the layer's RulerUnits and becomes them.
using TRSMeasureEvent = std::function<void(TObject* Sender, TRSMeasureType Measure, TRSLayer* Layer,
                                           double Value, TRSUnits& Units)>;

class TRSLayerCreateInteraction : public TRSUserInteraction {
  public:
    explicit TRSLayerCreateInteraction(TRastrumView* Parent);
    ~TRSLayerCreateInteraction() override;

    // The kind and measuring come from the view's setup; these override them when set.
    TRSLayerKind LayerKind() const { return fSetup.LayerKind; }
    bool IsRuler() const { return fSetup.Ruler; }
    // Measuring with an elliptical label (the view's miMeasureEllipse).
    bool EllipseRuler() const;
    // -1 unless enabled with a drag under way.
    int32_t CreatingLayerIndex() const { return fEnabled && fCreatingLayer ? fCreatingLayerIdx : -1; }
    bool Active() const { return fCreatingLayerIdx >= 0; }
    // A positive value only switches the size locks off.
    double LockAspectRatio() const { return fLockAspectRatio; }
    void SetLockAspectRatio(double V) { fLockAspectRatio = V; }
    // Positive: the new layer's width or height in bitmap pixels.
    int32_t LockWidth() const { return fLockWidth; }
    void SetLockWidth(int32_t V) { fLockWidth = V; }
    int32_t LockHeight() const { return fLockHeight; }
    void SetLockHeight(int32_t V) { fLockHeight = V; }
    // The box in bitmap pixels.
    int32_t SelX();
    int32_t SelY();
    int32_t SelWidth() { return BoxSize(true); }
    int32_t SelHeight() { return BoxSize(false); }
    // Sets the box from bitmap pixels, keeping the drag's direction.
    void SetSel(int32_t X, int32_t Y, int32_t Width, int32_t Height);

    bool MouseDownExclusive(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
    bool MouseMoveExclusive(TShiftState Shift, int32_t X, int32_t Y, bool Captured) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
    void VirtualKey(uint32_t VKey, uint32_t KeyData, bool KeyDown) override;
    bool NeedBackBufferUpdate() override { return fCreatingLayer && fCreatingLayerIdx >= 0; }
    // The layer being dragged out tells of itself once, when the drag is done.
    bool HoldsLayerChanges() const override { return fCreatingLayer; }
    bool NeedLayerBox(int32_t idx) override;
    bool Enact() override;
    void Cancel() override;
    void Reset() override;

    // The view's measuring event.
    TRSMeasureEvent OnMeasure;

  private:
    int32_t BoxSize(bool Width);
    double KeptRatio();
    void Move(TShiftState Shift, int32_t X, int32_t Y, bool Stamp);
    void SetupRulerLayer(TRSLayer& L);
    // An image layer waiting for its picture (loAutoPromptForImage): the index, the undo
    // count before its insertion and the box's corner (a stamp is centred there).
    struct TPendingImage {
        int32_t Index, UndoCountBefore, X, Y;
    };
    // Asks for the picture (the dialog service's open dialog) and loads it into the layer;
    // a cancel removes the layer and its own undo entry.
    void PromptForImage(const TPendingImage& P);
    // A client point through the view's layer position snapping.
    void SnapPoint(TDPoint& P);
    bool AutoUndoByUser();

    TDPoint fScreenPt1{}, fScreenPt2{};
    bool fCreatingLayer = false;
    int32_t fCreatingLayerIdx = -1;
    TPoint fLastMousePos{-1, -1};
    double fLockAspectRatio = -1;
    int32_t fLockWidth = 0, fLockHeight = 0;
    TShiftState fShift;
    // Undo entries before this tool's insertion; -1 when it saved none.
    int32_t fUndoCountBefore = -1;
    // Lives as long as the tool: a queued call finds it gone after the tool was freed.
    std::shared_ptr<bool> fAlive;
};

// Gives the views the layer creation tool.
void RegisterLayerCreateTool();

} // namespace rs
