#pragma once
// The rulers of an image view: a horizontal ruler along its top or bottom edge and a vertical
// one along its left or right edge, measured in Units (from the image's resolution and the
// view's scale) and following zoom and scrolling. Each carries an internal grip 0 that
// follows the pointer over the image and any number of guides the user drags, snaps and
// moves with the arrow keys. Public guide indexes start at 0 (engine grip 1).
//
// This object computes the rulers, their rectangles and areas, takes mouse and key input and
// paints; the view's layout, dispatch and paint reach it through the view's rulers hook.
#include <cstdint>
#include <memory>

#include "graphics_types.h"
#include "rsdefs.h"
#include "rsxrulers.h"
#include "tset.h"

namespace rs {

class TCanvas;
class TRastrumView;

using TRulerDirs = TSet<TRulerDir, 8>;
enum class TRSRulerSnapping : uint8_t { rssnNone, rssnSnapToTick, rssnSnapToLabel, rssnSnapToWholeNumber };
enum class TRSRulerPosBase : uint8_t { rsrbRuler, rsrbBitmap, rsrbScreen };

class TRSViewRulerParams : public TObject {
  public:
    explicit TRSViewRulerParams(TRastrumView* Owner);
    ~TRSViewRulerParams() override;

    TRSRuler& HorzRuler() { return *fHorz; }
    TRSRuler& VertRuler() { return *fVert; }
    // Which rulers show (the view's ShowRulers).
    TRulerDirs ShowRulers() const { return fShow; }
    void SetShowRulers(const TRulerDirs& V);

    void Update(bool DoInvalidate);
    void Paint(TCanvas& Canvas);
    bool HandleMouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
    bool HandleMouseMove(TShiftState Shift, int32_t X, int32_t Y);
    bool HandleMouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
    void HandleSpecialKey(uint16_t CharCode, TShiftState Shift);

    int32_t RulerAreaLeft() const;
    int32_t RulerAreaRight() const;
    int32_t RulerAreaTop() const;
    int32_t RulerAreaBottom() const;
    TRect HorzRulerRect() const;
    TRect VertRulerRect() const;

    // Guides, in the unit of GripsPosBase.
    int32_t HorzGripsCount() const { return fHorz->GripsCount() - 1; }
    void SetHorzGripsCount(int32_t V) { fHorz->SetGripsCount(V + 1); }
    int32_t VertGripsCount() const { return fVert->GripsCount() - 1; }
    void SetVertGripsCount(int32_t V) { fVert->SetGripsCount(V + 1); }
    double HorzGripsPos(int32_t I) const { return FromRuler(false, fHorz->GetGripsPos(I + 1)); }
    void SetHorzGripsPos(int32_t I, double V) { SetGuide(false, I + 1, V); }
    double VertGripsPos(int32_t I) const { return FromRuler(true, fVert->GetGripsPos(I + 1)); }
    void SetVertGripsPos(int32_t I, double V) { SetGuide(true, I + 1, V); }

    TRSRulerSnapping SnapGrips() const { return fSnap; }
    void SetSnapGrips(TRSRulerSnapping V);
    bool ConstrainGrips() const { return fConstrain; }
    void SetConstrainGrips(bool V);
    TRSUnits Units() const { return fUnits; }
    void SetUnits(TRSUnits V);
    TRSRulerPosBase GripsPosBase() const { return fPosBase; }
    void SetGripsPosBase(TRSRulerPosBase V) { fPosBase = V; }
    int32_t HorzHeight() const { return fHorzHeight; }
    void SetHorzHeight(int32_t V);
    int32_t VertWidth() const { return fVertWidth; }
    void SetVertWidth(int32_t V);
    // gdUp: the horizontal ruler at the top, the vertical one at the left.
    TGripsDir HorzPos() const { return fHorzPos; }
    void SetHorzPos(TGripsDir V);
    TGripsDir VertPos() const { return fVertPos; }
    void SetVertPos(TGripsDir V);

    // A ruler value and a client coordinate (Vertical: the vertical ruler).
    double ValueOfClient(bool Vertical, int32_t C) const;
    int32_t ClientOfValue(bool Vertical, double V) const;
    // Snapped (SnapGrips) and held within the layers (ConstrainGrips).
    double SnapValue(bool Vertical, double V, bool Snap) const;
    // The constraint's bounds in ruler units.
    double LowerBound(bool Vertical) const;
    double UpperBound(bool Vertical) const;

  private:
    int32_t H() const;
    int32_t W() const;
    TRSRuler& Engine(bool Vertical) const { return Vertical ? *fVert : *fHorz; }
    double FromRuler(bool Vertical, double V) const;
    double ToRuler(bool Vertical, double V) const;
    void SetGuide(bool Vertical, int32_t EngineGrip, double V);
    void Resnap();
    void PixelsPerUnit(double& Px, double& Py) const;

    TRastrumView* fView;
    std::unique_ptr<TRSRuler> fHorz, fVert;
    TRulerDirs fShow;
    TRSRulerSnapping fSnap = TRSRulerSnapping::rssnNone;
    bool fConstrain = true;
    TRSUnits fUnits = TRSUnits::rsuPixels;
    TRSUnits fPrevUnits = TRSUnits::rsuPixels;
    TGripsDir fHorzPos = TGripsDir::gdUp, fVertPos = TGripsDir::gdUp;
    int32_t fHorzHeight = 40, fVertWidth = 40;
    TRSRulerPosBase fPosBase = TRSRulerPosBase::rsrbBitmap;
    int32_t fLastX = -99, fLastY = -99;
    TShiftState fLastShift;
    bool fLastResult = false;
};

} // namespace rs
