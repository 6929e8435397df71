/*
 * Turns pointer moves and clicks on the view into colour picks, colour fills or alpha fills. Both
 * mouse handlers first resolve the client point to a layer and a bitmap pixel. A move then only
 * chooses the cursor and, when picking, reports the colour under it. A release either hands the
 * picked colour to its chosen targets or makes the layer current and runs a fill kernel, and
 * afterwards fires an event with the value used. The mode in the shared setup decides between
 * these paths.
 */
#include "rsxfilltool.h"

#include "rastrumview.h"
#include "rssettings.h"
#include "rsutils_gui.h"
#include "rsvectorizedselection.h"
#include "rsviewtools_keys.h"
#include "rsxbitmaps.h"
#include "rsxcursortool.h"
#include "rsxlayers_layer.h"
#include "rsxrotatetool.h"
#include "rsxtoolproc.h"

namespace rs {

namespace {

// The cursors of the tool: a picker over a layer it can read, a bucket over one it can fill.
constexpr int32_t kPickerCursor = 1806;
constexpr int32_t kFillCursor = 1799;
// Shift widens the fill by this much tolerance (and switches the maximum filter on).
constexpr int32_t kShiftToleranceBoost = 10;

} // namespace

TRSFillToolInteraction::TRSFillToolInteraction(TRastrumView* Parent) : TRSUserInteraction(Parent) {}

void TRSFillToolInteraction::SetMode(TRSFillToolMode Value) {
    // Setting the same mode again leaves the cursor alone; a real change drops the old mode's
    // cursor, and a later move picks the new one.
    if (Value == fSetup.FillMode)
        return;
    fSetup.FillMode = Value;
    RestoreToolCursor();
}

void TRSFillToolInteraction::SetEnabled(bool Value) {
    if (Value == fEnabled)
        return;
    fEnabled = Value;
    RestoreToolCursor();
    // No pointer position counts as seen any more, so the first move after switching on is handled
    // even at the old place.
    fLastX = -1;
    fLastY = -1;
}

// A false result has two forms: Layer is -1 when no usable layer was hit, but keeps its index when
// the point merely falls outside that layer's pixels. BmpPt is set only in the second case and on
// success.
bool TRSFillToolInteraction::TargetAt(int32_t X, int32_t Y, int32_t& Layer, TPoint& BmpPt, bool& Inside) {
    Inside = false;
    TRastrumView& v = *fParent;
    Layer = v.FindLayerAt(X, Y, false, true);
    if (Layer < 0)
        return false;
    TRSLayer* l = v.GetLayer(Layer);
    // Above layer 0 only image layers can be filled, while the picker accepts other kinds too.
    if (!l || (Layer > 0 && !l->IsImage() && Mode() != TRSFillToolMode::rsftmColorPicker)) {
        Layer = -1;
        return false;
    }
    BmpPt = TPoint{l->ConvXScr2Bmp(X), l->ConvYScr2Bmp(Y)};
    Inside = BmpPt.X >= 0 && BmpPt.Y >= 0 && BmpPt.X < l->OriginalWidth() && BmpPt.Y < l->OriginalHeight();
    return Inside;
}

TColor TRSFillToolInteraction::ColorAt(int32_t Layer, const TPoint& BmpPt) {
    TRastrumView& v = *fParent;
    TRSLayer* l = v.GetLayer(Layer);
    TRSBitmap* bmp = Layer > 0 && l && l->IsImage() ? l->Bitmap() : v.RSBitmap();
    // Only the upper bounds are tested, because TargetAt has already refused negative points. The
    // bitmap read here may be smaller than the layer's original size that TargetAt checked
    // against.
    if (!bmp || BmpPt.X >= bmp->Width() || BmpPt.Y >= bmp->Height())
        return ToColor(0);
    return RGBToColor(bmp->GetPixels(BmpPt.X, BmpPt.Y));
}

// The actions are independent, so one pick can set several targets; by default it sets the brush
// colour and the fill colour.
void TRSFillToolInteraction::AssignPickedColor(TColor Color) {
    TRastrumView& v = *fParent;
    const TRSColorSelectActions& a = fColorSelectActions;
    if (a.Contains(TRSColorSelectAction::rsccBackground))
        v.SetBackground(Color);
    if (a.Contains(TRSColorSelectAction::rsccChromaKeyColor))
        v.ChromaKeyOptions().SetKeyColor(Color);
    // The cast gives null when the view has no such tool or one of another class, and the action
    // is then skipped.
    if (a.Contains(TRSColorSelectAction::rsccBrushColor))
        if (auto* brush = dynamic_cast<TRSCursorToolInteraction*>(v.BrushTool()))
            brush->SetBrushColor(Color);
    if (a.Contains(TRSColorSelectAction::rsccFillColor))
        fColorFillValue = Color;
    if (a.Contains(TRSColorSelectAction::rsccRotateBackground))
        if (auto* rotate = dynamic_cast<TRSRotateToolInteraction*>(v.RotateTool()))
            rotate->SetBackgroundColor(Color);
    const bool border = a.Contains(TRSColorSelectAction::rsccLayerBorder);
    const bool fill = a.Contains(TRSColorSelectAction::rsccLayerFill);
    if ((border || fill) && v.LayersCurrent() > 0)
        if (TRSLayer* l = v.CurrentLayer()) {
            if (border) {
                l->SetBorderColor(Color);
                v.Update();
            }
            if (fill) {
                l->SetFillColor(Color);
                v.Update();
            }
        }
}

bool TRSFillToolInteraction::MouseMoveExclusive(TShiftState, int32_t X, int32_t Y, bool) {
    // A repeated position is not handled again, so the hover event fires once per place.
    if (X == fLastX && Y == fLastY)
        return false;
    fLastX = X;
    fLastY = Y;
    int32_t layer;
    TPoint pt;
    bool inside;
    if (!TargetAt(X, Y, layer, pt, inside)) {
        RestoreToolCursor();
        return false;
    }
    if (Mode() == TRSFillToolMode::rsftmColorPicker) {
        SetToolCursor(kPickerCursor);
        FireUserInteractionEvent(TRSUserInteractionEvent::rsiColorPickerHover,
                                 static_cast<int32_t>(ColorAt(layer, pt)));
        return true;
    }
    SetToolCursor(kFillCursor);
    return true;
}

bool TRSFillToolInteraction::MouseUpExclusive(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    int32_t layer;
    TPoint pt;
    bool inside;
    if (!TargetAt(X, Y, layer, pt, inside)) {
        // Over a layer but outside its pixels, the cursor is left as it is.
        if (layer < 0)
            RestoreToolCursor();
        return false;
    }
    TRastrumView& v = *fParent;
    const bool shift = Shift.Contains(TShiftStateItem::ssShift);
    // With a tolerance of 20, holding Shift fills with 30.
    const int32_t tolerance = fTolerance + (shift ? kShiftToleranceBoost : 0);
    if (Mode() == TRSFillToolMode::rsftmColorPicker) {
        // The middle button is consumed without a pick. Other buttons fire the click event, but
        // only the left one assigns the colour.
        if (Button == TMouseButton::mbMiddle)
            return true;
        const TColor c = ColorAt(layer, pt);
        if (Button == TMouseButton::mbLeft)
            AssignPickedColor(c);
        FireUserInteractionEvent(TRSUserInteractionEvent::rsiColorPickerClick, static_cast<int32_t>(c));
        if (fResetAfterColorSelect)
            v.RestorePrevMouseInteractions();
        GetGlobalSettings()->UpdateToolbars(false);
        return true;
    }
    bool alpha = Mode() == TRSFillToolMode::rsftmAlphaFill;
    // Alt swaps the two fills for this click. The key state is also asked directly, in case the
    // event's shift set lacks Alt.
    if (Shift.Contains(TShiftStateItem::ssAlt) || IsKeyDown(vkMenu))
        alpha = !alpha;
    // The kernels receive the view and a point but no layer index, so the hit layer has to be made
    // current before they run.
    v.SetLayersCurrent(layer);
    const bool maxFilter = fMaxFilter || shift;
    const TRSToolProcKernels& k = ToolProcKernels();
    if (alpha) {
        NeedToolKernel(k.CastAlpha)(v, pt.X, pt.Y, fAlphaFillValue, tolerance, fSampleSize, maxFilter,
                                    clNone);
        FireUserInteractionEvent(TRSUserInteractionEvent::rsiAlphaFill, fAlphaFillValue);
    } else {
        NeedToolKernel(k.CastColor)(v, pt.X, pt.Y, ColorToTRGB(fColorFillValue), tolerance, fSampleSize,
                                    maxFilter);
        FireUserInteractionEvent(TRSUserInteractionEvent::rsiColorFill,
                                 static_cast<int32_t>(fColorFillValue));
    }
    return true;
}

void RegisterFillTool() {
    RegisterUserInteraction(
        rsitFill, [](TRastrumView* View) { return std::make_unique<TRSFillToolInteraction>(View); });
}

} // namespace rs
