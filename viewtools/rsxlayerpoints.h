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
#include "rsstackedittypes.h"
#include "rsxlayercreate.h"
#include "rsxuserinteractions.h"

namespace rs {

class TRSLayer;
class IRSPointPath;

// The bend of a line A-B towards P (client pixels): |AB| / (2 |MP|) with M the midpoint,
// negative on one side of the line; Circular gives 1 up to 4 and 0 beyond. 0 when P is on M.
double LineCurveValue(const TPoint& A, const TPoint& B, const TPoint& P, bool Circular);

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
    // The line layer being bent with Alt, -1 for none.
    int32_t CurvingLayerIndex() const { return fCurvingLayerIdx; }

    bool MouseDownExclusive(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
    bool MouseMoveExclusive(TShiftState Shift, int32_t X, int32_t Y, bool Captured) override;
    // Hover: the cursor tells what a press would do (delete, add or move a point).
    void MouseMove(TShiftState Shift, int32_t X, int32_t Y, bool Captured) override;
    bool MouseUpExclusive(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
    bool DoubleClickExclusive(int32_t X, int32_t Y) override;
    void VirtualKey(uint32_t VKey, uint32_t KeyData, bool KeyDown) override;
    bool NeedBackBufferUpdate() override { return fActive; }
    // A layer being clicked out or having its points edited tells of itself when done.
    bool HoldsLayerChanges() const override { return fActive; }
    bool BusyWithPoint() const override { return fActive; }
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
    bool CircularCurve(TShiftState Shift) const;
    bool BendLine(TShiftState Shift, int32_t X, int32_t Y);
    void MovePolylinePoint(IRSPointPath& P, TShiftState Shift, int32_t X, int32_t Y);
    // The hint of the layer's value while its points are placed or moved (Op for a layer
    // without a ruler mode).
    void PointsHint(TRSLayer& L, int32_t Op);
    void TellMoveSize(int32_t Index, TRSLayerEvent Event, TRect R);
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
    int32_t fCurvingLayerIdx = -1;
    // The arc of points bent out of the edited polyline point (-1: none).
    int32_t fCurveStartPoint = -1, fCurveEndPoint = -1;
};

// Gives the views the layer points tool.
void RegisterLayerPointsTool();

} // namespace rs
