/*
 * Paints strokes whose pixels are read from the current layer at a fixed offset from the brush.
 * fCloneState drives it: StrokeStarting turns the first press into a source point and the second
 * into an offset, after which DrawDab copies pixels for each dab the base class asks for. DrawDab
 * reads the layer but writes only to fCurrentOverlay, so a stroke does not pick up its own paint.
 * MouseMove and PaintRect share fCloneLastSourceRect to wipe the old source marker and draw the
 * new one. Cancel brings the state back to unselected, and the next press picks a source again.
 */
#include "rsxclonetool.h"

#include <algorithm>
#include <cmath>

#include "rastrumview.h"
#include "rsbrushtips.h"
#include "rsmath.h"
#include "rsviewtools_keys.h"
#include "rsxlayers_layer.h"

namespace rs {

namespace {

constexpr int32_t kCloneUndoOperation = 126;

bool NotEmpty(const TRect& R) {
    return R.Right > R.Left && R.Bottom > R.Top;
}

// The part of a dab's span [Start, Start + Size) whose source [Start + Offset, ...) lies in
// 0 .. Limit - 1: the first source pixel, how many dab pixels are skipped before it, and how
// many are copied (the last column and row of the layer included).
struct TSpan {
    int32_t Source = 0, Skipped = 0, Count = 0;
};
// Cuts first at 0, then at Limit. With Start 5, Size 10, Offset -8 and Limit 100 the source starts
// at -3, so Skipped is 3, Source 0 and Count 7. A span wholly outside gives a negative Count,
// which the last step turns into 0, so callers can loop on it directly.
TSpan SourceSpan(int32_t Start, int32_t Size, int32_t Offset, int32_t Limit) {
    TSpan s;
    s.Source = Start + Offset;
    s.Count = Size;
    if (s.Source < 0) {
        s.Skipped = -s.Source;
        s.Source = 0;
        s.Count = Size - s.Skipped;
    }
    if (s.Source + s.Count > Limit)
        s.Count = Limit - s.Source;
    s.Count = std::max(s.Count, 0);
    return s;
}

} // namespace

TRSCloneToolInteraction::TRSCloneToolInteraction(TRastrumView* Parent)
    : TRSCursorToolInteraction(Parent, TRSCursorToolKind::rsctClone) {}

void TRSCloneToolInteraction::SetSourcePoint(const TPoint& Value) {
    fCloneSourcePt = Value;
    fCloneState = TRSCloneToolInteractionState::rsclSourceSelected;
}

void TRSCloneToolInteraction::SetSourceOffset(const TPoint& Value) {
    fCloneSourceOffset = Value;
    fCloneState = TRSCloneToolInteractionState::rsclDestSelected;
}

bool TRSCloneToolInteraction::SourceMarkerCenter(const TPoint& Pointer, TPoint& Center) const {
    if (!fParent || fCloneState == TRSCloneToolInteractionState::rsclUnselected)
        return false;
    if (fCloneState == TRSCloneToolInteractionState::rsclSourceSelected) {
        TRSLayer* l = fParent->CurrentLayer();
        if (!l)
            return false;
        Center = TPoint{l->ConvXBmp2Scr(fCloneSourcePt.X), l->ConvYBmp2Scr(fCloneSourcePt.Y)};
    } else {
        // The offset is in layer pixels and the marker in client pixels, hence the zoom: -3 at 50
        // percent is -1.5, cut towards zero to -1.
        Center = TPoint{
            Pointer.X + static_cast<int32_t>(std::trunc(fCloneSourceOffset.X * fParent->ZoomX() / 100)),
            Pointer.Y + static_cast<int32_t>(std::trunc(fCloneSourceOffset.Y * fParent->ZoomY() / 100))};
    }
    // A marker right at the pointer would coincide with the brush cursor, so it counts as no
    // marker.
    return !(Center == Pointer);
}

// Uses fParent without a test, so callers check it first. A brush 20 wide at 150 percent gives 30.
TSize TRSCloneToolInteraction::MarkerSize() const {
    return TSize{static_cast<int32_t>(Trunc(BrushWidth() * fParent->ZoomX() / 100)),
                 static_cast<int32_t>(Trunc(BrushHeight() * fParent->ZoomY() / 100))};
}

void TRSCloneToolInteraction::PaintRect(const TRect& UpdateRect) {
    (void)UpdateRect;
    TCanvas* canvas = fParent ? fParent->ToolPaintCanvas() : nullptr;
    TPoint c;
    if (!canvas || !fEnabled || !fParent->AutoCursors() ||
        fParent->ZoneCursor() != TRSCursorShape::rscsDefault ||
        !SourceMarkerCenter(fParent->ZoneCursorPos(), c))
        return;
    const TSize s = MarkerSize();
    // Keeps the rectangle the view reports, so that the next MouseMove can have this marker wiped.
    fCloneLastSourceRect = fParent->PaintZoneCursor(*canvas, EffectiveShape(), c, s.cx, s.cy, false);
}

void TRSCloneToolInteraction::MouseMove(TShiftState Shift, int32_t X, int32_t Y, bool Captured) {
    TRSCursorToolInteraction::MouseMove(Shift, X, Y, Captured);
    TPoint c;
    if (!fParent || !fParent->AutoCursors() || !SourceMarkerCenter(TPoint{X, Y}, c))
        return;
    // The marker's new place (its half sides are a whole zoomed brush, wide enough for any
    // shape) and where it was drawn last.
    const TSize s = MarkerSize();
    fParent->InvalidateClientRect(TRect{c.X - s.cx, c.Y - s.cy, c.X + s.cx, c.Y + s.cy});
    if (NotEmpty(fCloneLastSourceRect))
        fParent->InvalidateClientRect(fCloneLastSourceRect);
    fCloneLastSourceRect = TRect{0, 0, 0, 0};
}

bool TRSCloneToolInteraction::StrokeStarting(int32_t X, int32_t Y, TRect& Result) {
    switch (fCloneState) {
    case TRSCloneToolInteractionState::rsclUnselected:
        // The press only picks the source: nothing is painted, the start still counts.
        SetSourcePoint(TPoint{X, Y});
        Refresh();
        Result = TRect{0, 0, 1, 1};
        return false;
    case TRSCloneToolInteractionState::rsclSourceSelected:
        // Source minus press point: source (100, 50) and a press at (130, 50) give (-30, 0), so a
        // dab at 130 reads from 100. Later strokes keep this offset until Cancel or a setter
        // changes it.
        fCloneSourceOffset = TPoint{fCloneSourcePt.X - X, fCloneSourcePt.Y - Y};
        fCloneState = TRSCloneToolInteractionState::rsclDestSelected;
        return true;
    case TRSCloneToolInteractionState::rsclDestSelected:
        break;
    }
    return true;
}

bool TRSCloneToolInteraction::StrokeMayPaintAt(int32_t X, int32_t Y) {
    const TRSBitmap* layer = LayerBitmap();
    if (fCloneState != TRSCloneToolInteractionState::rsclDestSelected || !layer)
        return false;
    const int32_t hw = BrushWidth() / 2, hh = BrushHeight() / 2;
    // With a brush 20 wide and a layer 200 wide, X may run from -10 to 209.
    return X + hw >= 0 && Y + hh >= 0 && X - hw < layer->Width() && Y - hh < layer->Height();
}

bool TRSCloneToolInteraction::StartCloning(int32_t BmpX, int32_t BmpY) {
    return NotEmpty(StartStroke(BmpX, BmpY, true));
}

bool TRSCloneToolInteraction::AddToCloning(int32_t BmpX, int32_t BmpY) {
    return NotEmpty(AddToStroke(BmpX, BmpY));
}

bool TRSCloneToolInteraction::EndCloning(bool DeselectAfter) {
    const bool done = NotEmpty(EndStroke());
    if (DeselectAfter)
        Cancel();
    return done;
}

void TRSCloneToolInteraction::Cancel() {
    // Remembered before the fields are cleared, because the event fires last: a handler then
    // already finds no source, and a repeated Cancel stays silent.
    const bool had = fCloneState != TRSCloneToolInteractionState::rsclUnselected;
    fCloneState = TRSCloneToolInteractionState::rsclUnselected;
    fCloneSourcePt = TPoint{0, 0};
    fCloneSourceOffset = TPoint{0, 0};
    if (had) {
        Refresh();
        FireUserInteractionEvent(TRSUserInteractionEvent::rsiCloneCanceled, 0);
    }
}

void TRSCloneToolInteraction::Reset() {
    if (fCloneState != TRSCloneToolInteractionState::rsclUnselected)
        Cancel();
}

void TRSCloneToolInteraction::UndoCaption(TMsgLanguageWords& Word, int32_t& Operation) const {
    Word = TMsgLanguageWords::RSMsg_CloneBrushTool;
    Operation = kCloneUndoOperation;
}

void TRSCloneToolInteraction::DrawDab(int32_t X, int32_t Y, int32_t W, int32_t H) {
    // Painting goes on only with a fixed offset, and only while the dab touches the layer.
    if (fCloneState != TRSCloneToolInteractionState::rsclDestSelected || W <= 0 || H <= 0)
        return;
    TRSBitmap* layer = LayerBitmap();
    if (!layer)
        return;
    // X and Y count from the overlay's position; the sum gives layer pixels, as SourceSpan needs.
    const int32_t lx = X + fCurrentOverlayPos.X, ly = Y + fCurrentOverlayPos.Y;
    if (lx + W <= 0 || ly + H <= 0 || lx >= layer->Width() || ly >= layer->Height())
        return;
    const TSpan sx = SourceSpan(lx, W, fCloneSourceOffset.X, layer->Width());
    const TSpan sy = SourceSpan(ly, H, fCloneSourceOffset.Y, layer->Height());
    const bool clip = fClipToBounds;
    // With clipping and no source pixel the overlay stays as it was; without clipping such a dab
    // is still painted, wholly in the background colour.
    if (clip && (sx.Count == 0 || sy.Count == 0))
        return;
    // The dab's pixels: the source where it lies in the layer, the view's background colour
    // elsewhere (or, clipped, only the part in the layer).
    const int32_t tw = clip ? sx.Count : W, th = clip ? sy.Count : H;
    // Unclipped, the copied block sits inside a full-size dab at the skipped distance; clipped,
    // the dab is only that block, so copying starts at 0.
    const int32_t ix = clip ? 0 : sx.Skipped, iy = clip ? 0 : sy.Skipped;
    auto dab = NewBrushLayerBitmap(tw, th, ViewBackground(), 255);
    for (int32_t j = 0; j < sy.Count; ++j) {
        TRGB* row = BrushRow(*dab, iy + j) + ix;
        for (int32_t i = 0; i < sx.Count; ++i)
            row[i] = layer->GetPixels(sx.Source + i, sy.Source + j);
    }
    // Opacity on a scale where 255 is full: 0.4 gives 102, and an alpha of 255 then becomes 255 *
    // 102 / 255 = 102.
    const int32_t v = std::min(255, static_cast<int32_t>(Round(CurrentOpacity() * 255)));
    if (v < 255)
        for (int32_t j = 0; j < th; ++j) {
            uint8_t* a = BrushAlphaRow(*dab, j);
            for (int32_t i = 0; i < tw; ++i)
                a[i] = static_cast<uint8_t>(a[i] * v / 255);
        }
    // Where the dab goes in the overlay, and where its pixel (0, 0) lies in the full dab.
    const int32_t ox = clip ? X + sx.Skipped : X, oy = clip ? Y + sy.Skipped : Y;
    // The ellipse is measured over the whole W by H dab, so a clipped dab must add back what was
    // skipped; otherwise the circle would shift with the cut.
    const int32_t fx = clip ? sx.Skipped : 0, fy = clip ? sy.Skipped : 0;
    const bool circle = EffectiveShape() == TRSCursorShape::rscsCircle;
    auto inside = [&](int32_t i, int32_t j) {
        return !circle || InsideInscribedEllipse(i + fx, j + fy, W, H);
    };
    // The first dab becomes the overlay itself: ownership moves to fCurrentOverlay and the overlay
    // position to the dab's corner. Pixels outside the circle get alpha 0 here, while later dabs
    // skip them.
    if (!fCurrentOverlay || fCurrentOverlay->Width() == 0) {
        for (int32_t j = 0; j < th; ++j) {
            uint8_t* a = BrushAlphaRow(*dab, j);
            for (int32_t i = 0; i < tw; ++i)
                if (!inside(i, j))
                    a[i] = 0;
        }
        dab->AlphaChannel()->SetFull(false);
        fCurrentOverlayPos = TPoint{fCurrentOverlayPos.X + ox, fCurrentOverlayPos.Y + oy};
        fCurrentOverlay = std::move(dab);
        return;
    }
    TRSBitmap& ov = *fCurrentOverlay;
    for (int32_t j = 0; j < th; ++j) {
        const int32_t y = oy + j;
        if (y < 0 || y >= ov.Height())
            continue;
        const TRGB* src = BrushRow(*dab, j);
        const uint8_t* sa = BrushAlphaRow(*dab, j);
        TRGB* dst = BrushRow(ov, y);
        uint8_t* da = BrushAlphaRow(ov, y);
        for (int32_t i = 0; i < tw; ++i) {
            const int32_t x = ox + i;
            if (x < 0 || x >= ov.Width() || !inside(i, j))
                continue;
            dst[x] = src[i];
            // Below full opacity the larger alpha stays, so overlapping dabs of one stroke do not
            // add up: 102 over 102 remains 102.
            da[x] = v == 255 ? sa[i] : std::max(da[x], sa[i]);
        }
    }
    ov.AlphaChannel()->SetFull(false);
}

void RegisterCloneTool() {
    RegisterUserInteraction(rsitClone, [](TRastrumView* View) {
        return std::unique_ptr<TRSUserInteraction>(new TRSCloneToolInteraction(View));
    });
}

} // namespace rs
