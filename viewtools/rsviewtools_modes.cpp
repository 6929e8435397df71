/*
 * Turns mode and tool choices into changes of an image view's two mouse sets, the general items
 * and the layer items. ToggleMouseMode merges a mode into these sets or takes it out;
 * ToggleToolSwitch stores them in its parameter record, sets a tool up and puts them back on the
 * next run, so both runs need the same record. The commands registered at the end wrap these
 * functions: each casts its target to the view and works from its parameters. Their Enabled and
 * Checked callbacks only ask, the Execute callbacks change the view.
 */
#include "rsviewtools_modes.h"

#include <charconv>
#include <string>

#include "dialogs.h"
#include "rastrumview.h"
#include "rscommands.h"
#include "rsmsgwords.h"
#include "rssettings.h"
#include "rsvectorizedselection.h"
#include "rsxbrushtool.h"
#include "rsxclonetool.h"
#include "rsxlayers_layer.h"
#include "rsxrotatetool.h"
#include "sysutils.h"

namespace rs {

namespace {

using enum TRSMouseInteractItems;
using L = TRSMouseInteractLayerItems;

// Both ends belong to the range, and the test goes by the order in which the enum declares its
// items.
bool InRange(TRSMouseInteractItems I, TRSMouseInteractItems First, TRSMouseInteractItems Last) {
    return I >= First && I <= Last;
}

// The layer items that create layers by dragging, clicking or drawing.
TRSMouseInteractLayers LayerCreateItems() {
    TRSMouseInteractLayers s;
    // Relies on the enum order as well: an item declared between these two counts as a creating
    // one, a creating item declared elsewhere is missed.
    for (int i = static_cast<int>(L::mlCreateImageLayers); i <= static_cast<int>(L::mlClickCreateAngleLayers);
         ++i)
        s.Include(static_cast<L>(i));
    return s;
}

// Hands out the record itself, so what a command writes lasts beyond the call. The cast checks
// nothing: C.Params must be set and made for the same P, which is why each command that uses this
// sets MakeParams with that type.
template <class P> P& ParamsOf(TRSCommandContext& C) {
    return static_cast<TRSCommandParamsOf<P>*>(C.Params)->Record;
}

// Chosen for a const context, that is in Enabled and Checked. It returns a copy and copes with
// absent parameters or parameters of another type by giving a default record.
template <class P> P ParamsOf(const TRSCommandContext& C) {
    auto* p = dynamic_cast<const TRSCommandParamsOf<P>*>(C.Params);
    return p ? p->Record : P{};
}

// A null tool or one without a cursor gives null, so callers test the result once for both cases.
TRSCursorToolInteraction* CursorTool(TRSUserInteraction* T) {
    return dynamic_cast<TRSCursorToolInteraction*>(T);
}

// The item a tool switch puts the view into.
TRSMouseInteractItems ToolItem(TRSToolSwitchKind Kind) {
    switch (Kind) {
    case TRSToolSwitchKind::rstsBrush:
        return miBrushTool;
    case TRSToolSwitchKind::rstsRetouch:
        return miRetouchTool;
    case TRSToolSwitchKind::rstsClone:
        return miCloneTool;
    case TRSToolSwitchKind::rstsRotate:
        break;
    }
    return miRotateTool;
}

} // namespace

bool MouseModeActive(TRastrumView& View, TRSMouseInteractItems Own,
                     std::optional<TRSMouseInteractItems> Pair) {
    const TRSMouseInteract g = View.MouseInteractGeneral();
    // Zoom and scroll count as one mode, on only when both are in the set. Other pairs are judged
    // by Own alone: the PDF selection is active as soon as miPdfSelectText is there.
    if (Own == miZoom && Pair == miScroll)
        return g.Contains(miZoom) && g.Contains(miScroll);
    return g.Contains(Own);
}

void ToggleMouseMode(TRastrumView& View, TRSMouseInteractItems Own, std::optional<TRSMouseInteractItems> Pair,
                     bool Exclusive, bool AllowDeselect) {
    // Without AllowDeselect a click on an active mode activates it again rather than switching it
    // off. Both sets are then worked on as copies and given to the view at the end.
    const bool activate = !(AllowDeselect && MouseModeActive(View, Own, Pair));
    TRSMouseInteract g = View.MouseInteractGeneral();
    TRSMouseInteractLayers layers = View.MouseInteractLayers();
    TRSMouseInteract own{Own};
    if (Pair)
        own.Include(*Pair);
    if (activate) {
        if (Exclusive) {
            // An exclusive mode keeps nothing of either set, so only its own items remain.
            g.Clear();
            layers.Clear();
        } else {
            layers -= LayerCreateItems();
            // Intersects the set with the items that may live beside another mode. With Own
            // miSelect, {miZoom, miScroll} becomes {miZoom} here and {miZoom, miSelect} after the
            // addition below.
            g *= TRSMouseInteract{miZoom, miMovingScroll, miSmoothZoom, miPdfSelectText};
        }
        // The selection shapes, the tools and the measures give up the layer editing.
        if (Own == miScroll || InRange(Own, miSelect, miRetouchTool) || Own == miAdjustBlackWhite ||
            Own == miPdfSelectRgn)
            layers -= TRSMouseInteractLayers{L::mlMoveLayers, L::mlResizeLayers, L::mlRotateLayers,
                                             L::mlEditLayerPoints};
        g += own;
        // miMovingScroll may have passed the filter above, but it gives way to plain scrolling:
        // {miZoom, miMovingScroll} ends as {miZoom, miScroll}.
        if (Own == miZoom && Pair == miScroll)
            g.Exclude(miMovingScroll);
    } else {
        g -= own;
        // A view left without a mode falls back to zoom and scroll: switching off a lone miSelect
        // gives {miZoom, miScroll}. Zoom and scroll themselves are excepted, or switching them off
        // would bring them straight back.
        if (g.Empty() && layers.Empty() && Own != miZoom && Own != miScroll)
            g = {miZoom, miScroll};
    }
    // The layer set first: the general set given last is the one the view keeps whole.
    View.SetMouseInteractLayers(layers);
    View.SetMouseInteractGeneral(g);
}

// On means two things at once: the general set is exactly the tool's item, and the tool carries
// this switch's settings. The second test tells apart switches that share a tool, such as a brush
// and an eraser, which differ in BrushFill.
bool ToolSwitchOn(TRastrumView& View, TRSToolSwitchKind Kind, const TRSToolSwitchParams& P) {
    if (!View.Enabled() || View.MouseInteractGeneral() != TRSMouseInteract{ToolItem(Kind)})
        return false;
    switch (Kind) {
    case TRSToolSwitchKind::rstsBrush: {
        TRSCursorToolInteraction* t = CursorTool(View.BrushTool());
        return t && t->BrushFill() == P.BrushFill && t->BrushShape() == P.BrushShape;
    }
    case TRSToolSwitchKind::rstsRetouch: {
        auto* t = dynamic_cast<TRSRetouchToolInteraction*>(View.RetouchTool());
        return t && t->RetouchMode() == P.RetouchMode;
    }
    case TRSToolSwitchKind::rstsClone:
        // The clone switch has no settings of its own, so the comparison of the sets has already
        // decided.
        return true;
    case TRSToolSwitchKind::rstsRotate: {
        auto* t = dynamic_cast<TRSRotateToolInteraction*>(View.RotateTool());
        // Rotating with automatic cropping does not count as this switch, which turns cropping off
        // when it starts.
        return t && !t->AutoCrop();
    }
    }
    return false;
}

// P carries the wanted settings in and the remembered state out. The Was fields are written on
// switching on and read on switching off, so the caller has to keep the record in between.
void ToggleToolSwitch(TRastrumView& View, TRSToolSwitchKind Kind, TRSToolSwitchParams& P) {
    if (ToolSwitchOn(View, Kind, P)) {
        View.SetMouseInteractGeneral(P.WasMouseInteract);
        View.SetMouseInteractLayers(P.WasLayerInteract);
        // The grid is put back under the same condition under which it was changed, so
        // ShowGuidelines must have the same value in both runs.
        if (Kind == TRSToolSwitchKind::rstsRotate && P.ShowGuidelines)
            View.SetDisplayGridKind(P.WasDisplayGridKind);
        return;
    }
    // The tool already runs under another switch's set-up (the eraser clicked while the brush
    // paints): this switch takes it over and keeps what it remembered. Remembering "the tool"
    // would give the tool back, still with this switch's set-up, on switching off: the switch
    // would stay on for good.
    if (View.MouseInteractGeneral() != TRSMouseInteract{ToolItem(Kind)}) {
        P.WasMouseInteract = View.MouseInteractGeneral();
        P.WasLayerInteract = View.MouseInteractLayers();
    }
    switch (Kind) {
    case TRSToolSwitchKind::rstsBrush:
        // A missing tool only skips the settings; the view is still put into the mode at the end.
        if (TRSCursorToolInteraction* t = CursorTool(View.BrushTool())) {
            t->SetBrushFill(P.BrushFill);
            t->SetBrushShape(P.BrushShape);
            // Opacity is touched for the two eraser fills only, so a painting brush leaves the
            // tool's value as it was. The parameter is a percentage: 40 becomes 0.4.
            if (P.BrushFill == TRSBrushFill::rsbfEraser || P.BrushFill == TRSBrushFill::rsbfSmartEraser)
                t->SetEraserOpacity(P.EraserOpacity / 100.0);
        }
        break;
    case TRSToolSwitchKind::rstsRetouch:
        if (auto* t = dynamic_cast<TRSRetouchToolInteraction*>(View.RetouchTool()))
            t->SetRetouchMode(P.RetouchMode);
        break;
    case TRSToolSwitchKind::rstsClone:
        break;
    case TRSToolSwitchKind::rstsRotate:
        // Has to be read before the guide lines are turned on, or switching off would restore the
        // guide lines instead of the former grid.
        P.WasDisplayGridKind = View.DisplayGridKind();
        if (P.ShowGuidelines)
            View.SetDisplayGridKind(View.ShowRulers().Empty() ? TRSGridKind::rsdgGuideLines
                                                              : TRSGridKind::rsdgRulerGuides);
        if (auto* t = dynamic_cast<TRSRotateToolInteraction*>(View.RotateTool())) {
            t->SetBackgroundColor(P.BackgroundColor);
            // ToolSwitchOn requires this to be off. Left on, the switch would never show as on and
            // a second click could not restore the old modes.
            t->SetAutoCrop(false);
        }
        break;
    }
    // Comes last, so the tool has its settings before the view enters the mode. The set of one
    // item is what ToolSwitchOn compares with.
    View.SetMouseInteractGeneral({ToolItem(Kind)});
}

// The brush tool speaks for all sized tools, as SetViewBrushSize gives the three the same size.
// Without a brush tool the answer is 0.
int32_t ViewBrushSize(TRastrumView& View) {
    TRSCursorToolInteraction* t = CursorTool(View.BrushTool());
    return t ? t->BrushSize() : 0;
}

void SetViewBrushSize(TRastrumView& View, int32_t Size) {
    // Tools that are absent are passed over. The size is handed on unchecked, so limits are up to
    // the caller.
    for (TRSUserInteraction* tool : {View.BrushTool(), View.CloneTool(), View.RetouchTool()})
        if (TRSCursorToolInteraction* t = CursorTool(tool))
            t->SetBrushSize(Size);
}

// Only a choice made up of nothing but layer colours can be unavailable. Any other set is accepted
// at once: border plus background passes even with no current layer.
bool ColorTargetsAvailable(TRastrumView& View, const TRSColorSelectActions& Targets) {
    using A = TRSColorSelectAction;
    const TRSColorSelectActions layerOnes{A::rsccLayerBorder, A::rsccLayerFill};
    if (Targets != layerOnes && Targets != TRSColorSelectActions{A::rsccLayerBorder} &&
        Targets != TRSColorSelectActions{A::rsccLayerFill})
        return true;
    if (View.LayersCurrent() <= 0)
        return false;
    // With both colours wanted, a current layer is enough and its features are not asked; a single
    // colour needs the matching feature.
    if (Targets == layerOnes)
        return true;
    TRSLayer* layer = View.CurrentLayer();
    return layer && layer->SupportsFeature(Targets.Contains(A::rsccLayerFill) ? TRSLayerFeatures::rslfFill
                                                                              : TRSLayerFeatures::rslfBorder);
}

// The targets are independent, so one call may colour several places. A tool that does not exist
// is skipped without a sign to the caller.
void ApplyColorToTargets(TRastrumView& View, TColor Color, const TRSColorSelectActions& Targets) {
    using A = TRSColorSelectAction;
    if (Targets.Contains(A::rsccBackground))
        View.SetBackground(Color);
    if (Targets.Contains(A::rsccChromaKeyColor))
        View.ChromaKeyOptions().SetKeyColor(Color);
    if (Targets.Contains(A::rsccBrushColor))
        if (TRSCursorToolInteraction* t = CursorTool(View.BrushTool()))
            t->SetBrushColor(Color);
    if (Targets.Contains(A::rsccFillColor))
        if (auto* t = dynamic_cast<TRSFillToolInteraction*>(View.FillTool()))
            t->SetColorFillValue(Color);
    if (Targets.Contains(A::rsccRotateBackground))
        if (auto* t = dynamic_cast<TRSRotateToolInteraction*>(View.RotateTool()))
            t->SetBackgroundColor(Color);
    for (A place : {A::rsccLayerBorder, A::rsccLayerFill}) {
        if (!Targets.Contains(place) || View.LayersCurrent() <= 0)
            continue;
        if (TRSLayer* layer = View.CurrentLayer()) {
            if (place == A::rsccLayerBorder)
                layer->SetBorderColor(Color);
            else
                layer->SetFillColor(Color);
            // Runs after each layer colour, so twice when border and fill are both set.
            View.Update();
        }
    }
}

// Registers the mode toggles, the tool switches, the brush size and the colour command. Name,
// caption and style come from ViewModeCommandLook, so each name used here must be known there.
void RegisterViewModeCommands() {
    using W = TMsgLanguageWords;
    struct TModeRow {
        const TRSCommandLook* Look; // the name, caption word and style
        TRSMouseInteractItems Own;
        std::optional<TRSMouseInteractItems> Pair;
    };
    // The rows keep the addresses of the looks, which therefore have to live as long as this
    // static table.
    static const TModeRow kModes[] = {
        {&ViewModeCommandLook("tool.mode.Select"), miSelect, {}},
        {&ViewModeCommandLook("tool.mode.SelectCircle"), miSelectCircle, {}},
        {&ViewModeCommandLook("tool.mode.SelectLasso"), miSelectLasso, {}},
        {&ViewModeCommandLook("tool.mode.SelectMagicWand"), miSelectMagicWand, {}},
        {&ViewModeCommandLook("tool.mode.SelectPolygon"), miSelectPolygon, {}},
        {&ViewModeCommandLook("tool.mode.SelectZoom"), miSelectZoom, {}},
        {&ViewModeCommandLook("tool.mode.ZoomAndScroll"), miZoom, miScroll},
        {&ViewModeCommandLook("tool.mode.ColorFill"), miColorFill, {}},
        {&ViewModeCommandLook("tool.mode.ColorPicker"), miColorPicker, {}},
        {&ViewModeCommandLook("tool.mode.MeasureLength"), miMeasureLength, {}},
        {&ViewModeCommandLook("tool.mode.MeasureRect"), miMeasureRect, {}},
        {&ViewModeCommandLook("tool.mode.MeasureEllipse"), miMeasureEllipse, {}},
        {&ViewModeCommandLook("tool.mode.MeasurePath"), miMeasurePath, {}},
        {&ViewModeCommandLook("tool.mode.MeasureAngle"), miMeasureAngle, {}},
        {&ViewModeCommandLook("tool.mode.PdfSelect"), miPdfSelectText, miPdfSelectRgn},
    };
    for (const TModeRow& m : kModes) {
        TRSCommand r;
        PresentRow(r, *m.Look);
        r.Category = "view modes";
        r.MakeParams = MakeCommandParams<TRSMouseModeParams>;
        TRSMouseInteract own{m.Own};
        if (m.Pair)
            own.Include(*m.Pair);
        r.Enabled = [own](const TRSCommandContext& C) {
            auto* v = dynamic_cast<TRastrumView*>(C.Target);
            // A pair needs both halves: if only one of zoom and scroll is available, the command
            // is disabled.
            return v && v->AvailableMouseInteract(own) == own;
        };
        // Captures a copy of the row, so the callback does not depend on the loop's reference.
        r.Checked = [m](const TRSCommandContext& C) {
            auto* v = dynamic_cast<TRastrumView*>(C.Target);
            return v && MouseModeActive(*v, m.Own, m.Pair);
        };
        r.Execute = [m](TRSCommandContext& C) {
            auto* v = dynamic_cast<TRastrumView*>(C.Target);
            if (!v)
                return false;
            const TRSMouseModeParams& p = ParamsOf<TRSMouseModeParams>(C);
            ToggleMouseMode(*v, m.Own, m.Pair, p.Exclusive, p.AllowDeselect);
            return true;
        };
        Commands().Register(std::move(r));
    }

    struct TSwitchRow {
        const TRSCommandLook* Look;
        TRSToolSwitchKind Kind;
    };
    static const TSwitchRow kSwitches[] = {
        {&ViewModeCommandLook("tool.toggle.Brush"), TRSToolSwitchKind::rstsBrush},
        {&ViewModeCommandLook("tool.toggle.Retouch"), TRSToolSwitchKind::rstsRetouch},
        {&ViewModeCommandLook("tool.toggle.Clone"), TRSToolSwitchKind::rstsClone},
        {&ViewModeCommandLook("tool.toggle.Rotate"), TRSToolSwitchKind::rstsRotate},
    };
    for (const TSwitchRow& s : kSwitches) {
        TRSCommand r;
        PresentRow(r, *s.Look);
        r.Category = "view tool switches";
        r.MakeParams = MakeCommandParams<TRSToolSwitchParams>;
        const TRSMouseInteract item{ToolItem(s.Kind)};
        r.Enabled = [item](const TRSCommandContext& C) {
            auto* v = dynamic_cast<TRastrumView*>(C.Target);
            return v && v->AvailableMouseInteract(item) == item;
        };
        const TRSToolSwitchKind kind = s.Kind;
        r.Checked = [kind](const TRSCommandContext& C) {
            auto* v = dynamic_cast<TRastrumView*>(C.Target);
            return v && ToolSwitchOn(*v, kind, ParamsOf<TRSToolSwitchParams>(C));
        };
        r.Execute = [kind](TRSCommandContext& C) {
            auto* v = dynamic_cast<TRastrumView*>(C.Target);
            if (!v)
                return false;
            // The record is passed by reference, so the modes remembered on switching on are still
            // in the command's parameters at the next run.
            ToggleToolSwitch(*v, kind, ParamsOf<TRSToolSwitchParams>(C));
            return true;
        };
        Commands().Register(std::move(r));
    }

    TRSCommand size;
    PresentRow(size, ViewModeCommandLook("tool.BrushSize"));
    size.Category = "view tool switches";
    size.MakeParams = MakeCommandParams<TRSBrushSizeStepParams>;
    size.Enabled = [](const TRSCommandContext& C) {
        auto* v = dynamic_cast<TRastrumView*>(C.Target);
        // Asked on every idle update: whether the tools exist, without making them.
        const TRSMouseInteract brush{miBrushTool};
        return v && v->AvailableMouseInteract(brush) == brush;
    };
    // False when nothing was set (a cancelled or non-numeric answer).
    size.Execute = [](TRSCommandContext& C) {
        auto* v = dynamic_cast<TRastrumView*>(C.Target);
        if (!v)
            return false;
        // A step other than 0 changes the size relative to the present one; 0 asks the user for
        // it.
        const int32_t step = ParamsOf<TRSBrushSizeStepParams>(C).Step;
        int32_t n = 0;
        if (step != 0) {
            // Never goes below 1: size 3 with step -5 gives 1. The result is thus never the 0 that
            // means "nothing set" further down.
            n = MaxInteger(1, ViewBrushSize(*v) + step);
        } else {
            const std::string word = GetMsgWord(W::RSMsg_BrushSize);
            std::string text = std::to_string(ViewBrushSize(*v));
            if (!InputQuery(word, word + ":", text))
                return false;
            // A number with spaces around it as typed; a negative one goes to the tools as it is.
            text = Trim(text);
            const char* end = text.data() + text.size();
            // The number must fill the whole text: "12px" stops at the p and counts as 0. Empty
            // text and a number too large for n do reach the end, but leave n at its initial 0, so
            // they are refused too.
            if (std::from_chars(text.data(), end, n).ptr != end)
                n = 0;
        }
        if (n == 0)
            return false;
        SetViewBrushSize(*v, n);
        GetGlobalSettings()->UpdateToolbars(false);
        return true;
    };
    Commands().Register(std::move(size));

    TRSCommand color;
    PresentRow(color, ViewModeCommandLook("tool.ApplyColor"));
    color.Category = "view tool switches";
    color.MakeParams = MakeCommandParams<TRSApplyColorParams>;
    color.Enabled = [](const TRSCommandContext& C) {
        auto* v = dynamic_cast<TRastrumView*>(C.Target);
        // The answer depends on the targets in the parameters, so the same view can enable the
        // command for one choice of places and disable it for another.
        return v && ColorTargetsAvailable(*v, ParamsOf<TRSApplyColorParams>(C).Targets);
    };
    color.Execute = [](TRSCommandContext& C) {
        auto* v = dynamic_cast<TRastrumView*>(C.Target);
        if (!v)
            return false;
        const TRSApplyColorParams& p = ParamsOf<TRSApplyColorParams>(C);
        // The result reports only that there was a view: it is true even if no chosen place could
        // take the colour.
        ApplyColorToTargets(*v, p.Color, p.Targets);
        return true;
    };
    Commands().Register(std::move(color));
}

} // namespace rs
