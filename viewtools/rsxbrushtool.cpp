/*
 * Runs brush strokes on top of the cursor-tool base, which does the stroke work. A stroke goes
 * through StartPainting, AddToPainting for further points and EndPainting, each handing back the
 * rectangle the base reports. Cancel drops the overlay instead of finishing the stroke.
 */
#include "rsxbrushtool.h"

#include "rastrumview.h"
#include "rsmsgwords.h"
#include "rsviewtools_keys.h"

namespace rs {

TRSBrushToolInteraction::TRSBrushToolInteraction(TRastrumView* Parent)
    : TRSCursorToolInteraction(Parent, TRSCursorToolKind::rsctBrush) {}

TRect TRSBrushToolInteraction::StartPainting(int32_t BmpX, int32_t BmpY) {
    return StartStroke(BmpX, BmpY, true);
}

TRect TRSBrushToolInteraction::AddToPainting(int32_t BmpX, int32_t BmpY) {
    return AddToStroke(BmpX, BmpY);
}

TRect TRSBrushToolInteraction::EndPainting() {
    return EndStroke();
}

void TRSBrushToolInteraction::Cancel() {
    DropOverlay();
    fSmartErasing = false;
    Refresh();
    FireUserInteractionEvent(TRSUserInteractionEvent::rsiPaintCanceled, 0);
}

void TRSBrushToolInteraction::Reset() {
    // Without an overlay there is no stroke to drop, so no rsiPaintCanceled goes out here, unlike
    // with a direct Cancel.
    if (fCurrentOverlay)
        Cancel();
}

// Both eraser fills share one caption and operation 128; other fills count as painting, 127.
void TRSBrushToolInteraction::UndoCaption(TMsgLanguageWords& Word, int32_t& Operation) const {
    const TRSBrushFill f = EffectiveFill();
    if (f == TRSBrushFill::rsbfEraser || f == TRSBrushFill::rsbfSmartEraser) {
        Word = TMsgLanguageWords::RSMsg_Eraser;
        Operation = 128;
    } else {
        Word = TMsgLanguageWords::RSMsg_PaintBrush;
        Operation = 127;
    }
}

bool TRSBrushToolInteraction::ShowBrushProperties() {
    return Parent() != nullptr && Parent()->BrushShowPropertiesDialog(false);
}

void RegisterBrushTool() {
    RegisterUserInteraction(rsitBrush, [](TRastrumView* View) {
        return std::unique_ptr<TRSUserInteraction>(new TRSBrushToolInteraction(View));
    });
}

} // namespace rs
