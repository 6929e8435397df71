#pragma once
// The clone tool: copies pixels from one place of the current layer to another. The first
// press picks the source point, the next press fixes the offset between source and
// destination, and every stroke from then on paints with the pixels found at that offset.
#include <cstdint>

#include "rsxcursortool.h"

namespace rs {

enum class TRSCloneToolInteractionState : uint8_t { rsclUnselected, rsclSourceSelected, rsclDestSelected };

class TRSCloneToolInteraction : public TRSCursorToolInteraction {
  public:
    explicit TRSCloneToolInteraction(TRastrumView* Parent);

    int32_t CursorSize() const { return BrushSize(); }
    void SetCursorSize(int32_t Value) { SetBrushSize(Value); }
    TRSCursorShape CursorShape() const { return BrushShape(); }
    void SetCursorShape(TRSCursorShape Value) { SetBrushShape(Value); }
    // One stroke from press to release (else every dab its own stroke).
    bool Continuous() const { return fPaintMode == TRSPaintMode::rspmContinuous; }
    void SetContinuous(bool Value) {
        fPaintMode = Value ? TRSPaintMode::rspmContinuous : TRSPaintMode::rspmDiscrete;
    }
    // The source point (layer bitmap pixels); writing it selects the source.
    TPoint SourcePoint() const { return fCloneSourcePt; }
    void SetSourcePoint(const TPoint& Value);
    bool SourceSelected() const { return fCloneState != TRSCloneToolInteractionState::rsclUnselected; }
    // Source minus destination; writing it fixes the offset.
    TPoint SourceOffset() const { return fCloneSourceOffset; }
    void SetSourceOffset(const TPoint& Value);
    // Only the part of the source inside the layer is copied (else the rest is the view's
    // background colour).
    bool ClipToBounds() const { return fClipToBounds; }
    void SetClipToBounds(bool Value) { fClipToBounds = Value; }
    TRSCloneToolInteractionState CloneState() const { return fCloneState; }
    // Where the source marker goes now (client pixels), and whether there is one: at the
    // source point while only that is chosen, then at the pointer plus the offset.
    bool SourceMarkerCenter(const TPoint& Pointer, TPoint& Center) const;

    // Strokes by code (layer bitmap pixels): true when something was chosen or painted.
    // EndCloning with DeselectAfter forgets the source after the commit.
    bool StartCloning(int32_t BmpX, int32_t BmpY);
    bool AddToCloning(int32_t BmpX, int32_t BmpY);
    bool EndCloning(bool DeselectAfter);

    // Forgets the source (and fires rsiCloneCanceled when there was one). A stroke under way
    // stops painting; what it painted is still committed at the release.
    void Cancel() override;
    void Reset() override;
    // The source marker: the brush outline where the pixels are copied from, drawn on the
    // view's front buffer; a move asks for a paint of its old and new place.
    void PaintRect(const TRect& UpdateRect) override;
    void MouseMove(TShiftState Shift, int32_t X, int32_t Y, bool Captured) override;
    // The client rectangle the marker was last drawn in (empty when none).
    TRect LastSourceRect() const { return fCloneLastSourceRect; }

  protected:
    TRSUserInteractionEvent StartEvent() const override { return TRSUserInteractionEvent::rsiCloneStart; }
    TRSUserInteractionEvent DuringEvent() const override { return TRSUserInteractionEvent::rsiCloning; }
    TRSUserInteractionEvent EndEvent() const override { return TRSUserInteractionEvent::rsiCloneEnd; }
    void UndoCaption(TMsgLanguageWords& Word, int32_t& Operation) const override;
    void DrawDab(int32_t DabX, int32_t DabY, int32_t Width, int32_t Height) override;
    // The stroke start by state: picks the source (nothing painted, the rectangle (0, 0, 1,
    // 1) answered), fixes the offset, or paints.
    bool StrokeStarting(int32_t X, int32_t Y, TRect& Result) override;
    // Painting goes on only with a fixed offset and while the brush square around the point
    // touches the layer.
    bool StrokeMayPaintAt(int32_t X, int32_t Y) override;

  private:
    TRSCloneToolInteractionState fCloneState = TRSCloneToolInteractionState::rsclUnselected;
    TPoint fCloneSourcePt{0, 0};
    TPoint fCloneSourceOffset{0, 0};
    bool fClipToBounds = false;
    TRect fCloneLastSourceRect{0, 0, 0, 0};
    // The marker's zoomed size (client pixels).
    TSize MarkerSize() const;
};

// Gives the view the clone tool's factory (miCloneTool).
void RegisterCloneTool();

} // namespace rs
