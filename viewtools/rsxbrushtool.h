#pragma once
// The brush tool: paints, erases and smart-erases the current image layer with the brush of
// the cursor-tool base, one undo entry per stroke. StartPainting, AddToPainting and
// EndPainting let code paint strokes without the mouse (layer bitmap pixels in, the changed
// client rectangle out).
#include "rsxcursortool.h"

namespace rs {

class TRSBrushToolInteraction : public TRSCursorToolInteraction {
  public:
    explicit TRSBrushToolInteraction(TRastrumView* Parent);

    TRect StartPainting(int32_t BmpX, int32_t BmpY);
    TRect AddToPainting(int32_t BmpX, int32_t BmpY);
    TRect EndPainting();

    // Drops a running stroke without touching the layer and fires rsiPaintCanceled (also with
    // no stroke under way).
    void Cancel() override;
    // Cancel when a stroke runs.
    void Reset() override;

    // The view's brush-properties dialog for this tool (false without one installed or when
    // the user cancelled).
    bool ShowBrushProperties();

  protected:
    TRSUserInteractionEvent StartEvent() const override { return TRSUserInteractionEvent::rsiPaintStart; }
    TRSUserInteractionEvent DuringEvent() const override { return TRSUserInteractionEvent::rsiPainting; }
    TRSUserInteractionEvent EndEvent() const override { return TRSUserInteractionEvent::rsiPaintEnd; }
    void UndoCaption(TMsgLanguageWords& Word, int32_t& Operation) const override;
};

// Gives the view the brush tool's factory (miBrushTool).
void RegisterBrushTool();

} // namespace rs
