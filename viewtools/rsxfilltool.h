#pragma once
// The view's click tool for flood-filling a region of similar colour with a colour or with
// an alpha value, and for picking a colour from the image into the tools, the view and the
// current layer.
#include <cstdint>

#include "graphics_types.h"
#include "rsxuserinteractions.h"
#include "tset.h"

namespace rs {

// Where a picked colour goes.
enum class TRSColorSelectAction : uint8_t {
    rsccBackground,       // the view's background colour
    rsccChromaKeyColor,   // the key colour of the view's chroma-key options
    rsccBrushColor,       // the brush tool's colour
    rsccFillColor,        // this tool's ColorFillValue
    rsccRotateBackground, // the rotate tool's BackgroundColor
    rsccLayerBorder,      // the current layer's border colour (above layer 0)
    rsccLayerFill,        // the current layer's fill colour (above layer 0)
};
using TRSColorSelectActions = TSet<TRSColorSelectAction, 8>;

class TRSFillToolInteraction : public TRSUserInteraction {
  public:
    explicit TRSFillToolInteraction(TRastrumView* Parent);

    int32_t AlphaFillValue() const { return fAlphaFillValue; }
    void SetAlphaFillValue(int32_t V) { fAlphaFillValue = V; }
    TColor ColorFillValue() const { return fColorFillValue; }
    void SetColorFillValue(TColor V) { fColorFillValue = V; }
    bool MaxFilter() const { return fMaxFilter; }
    void SetMaxFilter(bool V) { fMaxFilter = V; }
    int32_t SampleSize() const { return fSampleSize; }
    void SetSampleSize(int32_t V) { fSampleSize = V; }
    int32_t Tolerance() const { return fTolerance; }
    void SetTolerance(int32_t V) { fTolerance = V; }
    // The mode is the one the view's interaction sets wrote into the tool's setup.
    TRSFillToolMode Mode() const { return fSetup.FillMode; }
    void SetMode(TRSFillToolMode Value);
    TRSColorSelectActions ColorSelectActions() const { return fColorSelectActions; }
    void SetColorSelectActions(const TRSColorSelectActions& V) { fColorSelectActions = V; }
    bool ResetAfterColorSelect() const { return fResetAfterColorSelect; }
    void SetResetAfterColorSelect(bool V) { fResetAfterColorSelect = V; }
    // The last pointer position a move was seen at; (-1, -1) after switching on or off.
    TPoint LastPos() const { return TPoint{fLastX, fLastY}; }

    void SetEnabled(bool Value) override;
    bool MouseMoveExclusive(TShiftState Shift, int32_t X, int32_t Y, bool Captured) override;
    bool MouseUpExclusive(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;

  private:
    // The layer under the client point and the point in its bitmap; false when there is
    // none the mode may use or the point lies outside it (Inside tells which).
    bool TargetAt(int32_t X, int32_t Y, int32_t& Layer, TPoint& BmpPt, bool& Inside);
    TColor ColorAt(int32_t Layer, const TPoint& BmpPt);
    void AssignPickedColor(TColor Color);

    int32_t fAlphaFillValue = 0;
    TColor fColorFillValue = ToColor(0xFFFFFF);
    bool fMaxFilter = false;
    int32_t fSampleSize = 1;
    int32_t fTolerance = 0;
    TRSColorSelectActions fColorSelectActions{TRSColorSelectAction::rsccBrushColor,
                                              TRSColorSelectAction::rsccFillColor};
    int32_t fLastX = -1, fLastY = -1;
    bool fResetAfterColorSelect = false;
};

// Gives the views the fill tool (colour fill, alpha fill and colour picker modes).
void RegisterFillTool();

} // namespace rs
