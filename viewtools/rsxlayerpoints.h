#pragma once
// Line, polyline and angle layers made point by point (clicks, or freehand for polylines)
// and the points of existing ones edited: dragged, inserted into a polyline segment, deleted
// with Ctrl. As a measure it places a measuring line, path or angle that reports its value
// through OnMeasure and goes when the measurement ends.
//
// As the layer creation tool does, a cancel takes back only the undo entry the layer's
// addition saved.
#include <cstdint>
#include <functional>
#include <memory>

#include "graphics_types.h"
#include "rsdefs.h"
#include "rsxlayercreate.h"
#include "rsxuserinteractions.h"

namespace rs {

class TRSLayer;

// When a polyline made by clicks closes: never, when it ends near its first point, always.
enum class TRSClosePolylines : uint8_t { rscmNever, rscmOnNearFinish, rscmAlways };

class TRSLayerPointsInteraction : public TRSUserInteraction {
  public:
    explicit TRSLayerPointsInteraction(TRastrumView* Parent);

    // From the tool's setup; a measure of the view's length, path or angle items.
    TRSLayerKind LayerKind() const;
    bool IsRuler() const { return fSetup.Ruler; }
    bool Continuous() const { return fSetup.ContinuousDrawing; }
    bool CanCreate() const { return fSetup.AllowCreate; }
    bool CanEdit() const { return fSetup.AllowEdit; }
    bool Active() const { return fActive; }
    bool Editing() const { return fEditingLayerIdx >= 0; }
    int32_t CreatingLayerIndex() const { return fCreatingLayerIdx; }
    TRSClosePolylines AutoClosePolylines() const { return fAutoClose; }
    void SetAutoClosePolylines(TRSClosePolylines V) { fAutoClose = V; }

    bool MouseDownExclusive(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
    bool MouseMoveExclusive(TShiftState Shift, int32_t X, int32_t Y, bool Captured) override;
    bool MouseUpExclusive(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
    bool DoubleClickExclusive(int32_t X, int32_t Y) override;
    void VirtualKey(uint32_t VKey, uint32_t KeyData, bool KeyDown) override;
    bool NeedBackBufferUpdate() override { return fActive; }
    // A layer being clicked out or having its points edited tells of itself when done.
    bool HoldsLayerChanges() const override { return fActive; }
    bool NeedLayerBox(int32_t idx) override;
    bool Enact() override;
    void Cancel() override;
    void Reset() override;

    TRSMeasureEvent OnMeasure;
    // A point that cannot go (a polyline keeps at least two): the error sound.
    std::function<void()> OnBeep;

  private:
    TRSLayer* CreatingLayer();
    TDPoint LimitToLayer0(const TDPoint& P);
    bool LineLock(TShiftState Shift) const;
    void CreatingMove(TShiftState Shift);
    void EditingMove(TShiftState Shift);
    void DeletePoint();
    void ClosePolyline(TRSLayer& L);
    void Measure(TRSLayer& L, TRSMeasureType Type);
    void SaveEditUndo();
    void ResetState();

    TDPoint fScreenPt1{}, fScreenPt2{}, fScreenPtPrev{};
    bool fActive = false;
    int32_t fCreatingLayerIdx = -1;
    int32_t fCreatingPtCount = 0;
    bool fCreatingPtConfirmed = false;
    int32_t fEditingLayerIdx = -1, fEditingLayerPt = -1;
    TPoint fLastMousePos{-1, -1};
    TShiftState fShift;
    int32_t fUndoCountBefore = -1;
    TRSClosePolylines fAutoClose = TRSClosePolylines::rscmNever;
};

// Gives the views the layer points tool.
void RegisterLayerPointsTool();

} // namespace rs
