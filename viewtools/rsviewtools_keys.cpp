/*
 * Fills two registries for the view's interaction tools. A tool kind ties a tool's key to the
 * mouse modes it serves and, where the modes alone do not settle it, carries callbacks that decide
 * whether the tool is on and translate the view's modes into its setup. The commands come from the
 * other side: each puts the target view into one general mouse mode, and the kind serving that
 * mode names the tool for it. The callbacks are stored and run later, so they capture by value.
 */
#include "rsviewtools_keys.h"

#include "rastrumview.h"
#include "rscommands.h"
#include "rsmsgwords.h"

namespace rs {

namespace {

using enum TRSMouseInteractItems;

// The layer items whose rule says Pred, as a set.
template <class P> TRSMouseInteractLayers LayerItemsWhere(P Pred) {
    // The index serves both as enum value and as position in kMouseLayerItemRules, so that table
    // has to stay in the order of the enum.
    TRSMouseInteractLayers s;
    for (int i = 0; i < TRSMouseInteractLayerItemsCount; ++i) {
        const auto item = static_cast<TRSMouseInteractLayerItems>(i);
        if (Pred(item, kMouseLayerItemRules[i]))
            s.Include(item);
    }
    return s;
}

// Builds the kind of a tool that serves exactly one general item and needs no On or Setup callback
// of its own.
TRSInteractionToolKind Plain(TRSInteractionTool Tool, const char* Name, TRSMouseInteractItems Item,
                             bool CursorTool = false) {
    TRSInteractionToolKind k;
    k.Tool = Tool;
    k.Name = Name;
    k.Items = {Item};
    k.CursorTool = CursorTool;
    return k;
}

} // namespace

void RegisterViewToolKinds() {
    RegisterInteractionToolKind(Plain(rsitCrop, "crop tool", miCropTool));
    RegisterInteractionToolKind(Plain(rsitBrush, "brush tool", miBrushTool, true));
    RegisterInteractionToolKind(Plain(rsitRetouch, "retouch tool", miRetouchTool, true));
    RegisterInteractionToolKind(Plain(rsitClone, "clone tool", miCloneTool, true));
    RegisterInteractionToolKind(Plain(rsitRotate, "rotate tool", miRotateTool));

    // Fill, alpha fill and the picker are one tool in three modes; it works in the selection.
    TRSInteractionToolKind fill;
    fill.Tool = rsitFill;
    fill.Name = "fill tool";
    fill.Items = {miColorFill, miAlphaFill, miColorPicker};
    fill.KeepsSelection = true;
    fill.Setup = [](const TRSMouseModes& M, TRSToolSetup& S) {
        // The first match wins and the picker is what remains: a set holding both miColorFill and
        // miColorPicker gives the colour fill, a set with neither fill gives the picker.
        S.FillMode = M.General.Contains(miColorFill)   ? TRSFillToolMode::rsftmColorFill
                     : M.General.Contains(miAlphaFill) ? TRSFillToolMode::rsftmAlphaFill
                                                       : TRSFillToolMode::rsftmColorPicker;
    };
    RegisterInteractionToolKind(std::move(fill));

    // Layers drawn by dragging, and the area measures (drawn as a text layer's frame).
    TRSInteractionToolKind create;
    create.Tool = rsitLayerCreate;
    create.Name = "layer creation tool";
    create.Items = {miMeasureRect, miMeasureEllipse};
    // The layer items are taken from the rules table, so an item whose rule gets DragCreate joins
    // this tool without a change here.
    create.LayerItems = LayerItemsWhere([](auto, const TRSMouseLayerItemRule& R) { return R.DragCreate; });
    create.On = [](const TRSMouseModes& M) {
        return M.DragCreate || M.General.Contains(miMeasureRect) || M.General.Contains(miMeasureEllipse);
    };
    create.Setup = [](const TRSMouseModes& M, TRSToolSetup& S) {
        S.LayerKind = M.Kind;
        // Tells a measure from a real layer, as both run through this tool: miMeasureRect sets
        // Ruler, a layer drawn by dragging alone leaves it false.
        S.Ruler = M.General.Contains(miMeasureRect) || M.General.Contains(miMeasureEllipse);
    };
    RegisterInteractionToolKind(std::move(create));

    // Layers made by clicks or drawn freehand, their points edited, and the line measures.
    TRSInteractionToolKind points;
    points.Tool = rsitLayerPoints;
    points.Name = "layer points tool";
    points.Items = {miMeasureLength, miMeasurePath, miMeasureAngle};
    // Point editing is named beside the ClickCreate test, so it belongs to the set whatever its
    // own rule says.
    points.LayerItems = LayerItemsWhere([](TRSMouseInteractLayerItems I, const TRSMouseLayerItemRule& R) {
        return R.ClickCreate || I == TRSMouseInteractLayerItems::mlEditLayerPoints;
    });
    // Shared by On and Setup, so that both agree on what counts as a line measure. They hold
    // copies of it because they outlive this function.
    const auto measureLine = [](const TRSMouseModes& M) {
        return M.General.Contains(miMeasureLength) || M.General.Contains(miMeasurePath) ||
               M.General.Contains(miMeasureAngle);
    };
    points.On = [measureLine](const TRSMouseModes& M) {
        return M.ClickCreate || M.Layers.Contains(TRSMouseInteractLayerItems::mlEditLayerPoints) ||
               measureLine(M);
    };
    points.Setup = [measureLine](const TRSMouseModes& M, TRSToolSetup& S) {
        using enum TRSMouseInteractLayerItems;
        S.LayerKind = M.Kind;
        // Continuous drawing follows the polyline drawing item alone; creating and editing are
        // separate permissions, so a view that only edits points gets AllowEdit without
        // AllowCreate.
        S.ContinuousDrawing = M.Layers.Contains(mlDrawCreatePolylineLayers);
        S.AllowCreate = M.ClickCreate;
        S.AllowEdit = M.Layers.Contains(mlEditLayerPoints);
        S.Ruler = measureLine(M);
    };
    RegisterInteractionToolKind(std::move(points));

    // The overlay buttons and the PDF viewer serve no mode; the viewer needs the buttons.
    TRSInteractionToolKind buttons;
    buttons.Tool = rsitButtonParams;
    buttons.Name = "overlay buttons";
    RegisterInteractionToolKind(std::move(buttons));
    TRSInteractionToolKind pdf;
    pdf.Tool = rsitPdfViewer;
    pdf.Name = "PDF viewer";
    pdf.Requires = {rsitButtonParams};
    pdf.PdfViewer = true;
    RegisterInteractionToolKind(std::move(pdf));
}

void RegisterViewToolCommands() {
    using W = TMsgLanguageWords;
    struct TModeRow {
        const char* Name;
        W Caption;
        W Hint;
        TRSMouseInteractItems Item;
    };
    static const TModeRow kRows[] = {
        {"tool.Crop", W::RSMSG_Crop, W::RSMSG_CropImage, miCropTool},
        {"tool.Brush", W::RSMsg_PaintBrush, W::RSMsg_PaintBrush, miBrushTool},
        {"tool.Retouch", W::RSMsg_Retouch, W::RSMsg_Retouch, miRetouchTool},
        {"tool.Clone", W::RSMsg_CloneBrushTool, W::RSMsg_CloneBrushTool, miCloneTool},
        {"tool.Rotate", W::RSMSG_ROTATE, W::RSMSG_ROTATE, miRotateTool},
        {"tool.ColorFill", W::RSMsg_FILL, W::RSMsg_FloodFill, miColorFill},
        {"tool.AlphaFill", W::RSMsg_AlphaFill, W::RSMsg_AlphaFill, miAlphaFill},
        {"tool.ColorPicker", W::RSMsg_ColorPicker, W::RSMsg_ColorPicker, miColorPicker},
        {"tool.MeasureLength", W::RSMsg_MeasureLength, W::RSMsg_MeasureTheDistanceBetweenTwoPoints,
         miMeasureLength},
        {"tool.MeasurePath", W::RSMsg_MeasurePath, W::RSMsg_MeasureAPathOrAreaWithMultipleClicks,
         miMeasurePath},
        {"tool.MeasureAngle", W::RSMsg_MeasureAngle, W::RSMsg_MeasureAnAngleByClickingThreePoints,
         miMeasureAngle},
        {"tool.MeasureRect", W::RSMsg_MeasureArea, W::RSMsg_MeasureARectangularArea, miMeasureRect},
        {"tool.MeasureEllipse", W::RSMsg_MeasureEllipse, W::RSMsg_MeasureACircularArea, miMeasureEllipse},
    };
    // One row becomes one command. The callbacks share nothing but the row's item and find the
    // view through the command's target on each call.
    for (const TModeRow& m : kRows) {
        TRSCommand r;
        r.Name = m.Name;
        r.CaptionWord = m.Caption;
        // The caption stays a word in the command, but the hint is turned into text here, so
        // GetMsgWord must be able to answer when the commands are registered.
        r.Hint = GetMsgWord(m.Hint);
        r.Category = "view tools";
        r.Style = TRSCommandStyle::rscmdChoice;
        const TRSMouseInteractItems item = m.Item;
        r.Enabled = [item](const TRSCommandContext& C) {
            auto* v = dynamic_cast<TRastrumView*>(C.Target);
            // A null target or one that is not an image view comes out of the cast as null, which
            // disables the command.
            return v && v->AvailableMouseInteract({item}).Contains(item);
        };
        r.Checked = [item](const TRSCommandContext& C) {
            auto* v = dynamic_cast<TRastrumView*>(C.Target);
            // Membership is enough: the command stays checked while the view combines this mode
            // with others, such as zooming.
            return v && v->MouseInteractGeneral().Contains(item);
        };
        r.Execute = [item](TRSCommandContext& C) {
            auto* v = dynamic_cast<TRastrumView*>(C.Target);
            // Replaces the whole general set instead of adding to it: tool.Crop turns {miZoom,
            // miScroll} into {miCropTool}. A second run sets the same mode again, it does not
            // switch it off.
            if (v)
                v->SetMouseInteractGeneral({item});
            return v != nullptr;
        };
        Commands().Register(std::move(r));
    }
}

} // namespace rs
