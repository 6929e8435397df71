// The interaction sets and what setting them does, the tools of the view, the cursors.
#include <algorithm>
#include <string>

#include "graphics.h"
#include "msgtext.h"
#include "rastrumview.h"
#include "rastrumview_p.h"
#include "rsxlayers.h"
#include "rsxuserinteractions.h"

namespace rs {

namespace {

inline constexpr TMsgText<std::string_view> SInteractionNotAvailable{
    "This interaction is not available: the %s is missing"};

// The tool that serves a general item; false for items the view handles itself.
bool ToolOfItem(TRSMouseInteractItems Item, TRSInteractionTool& Tool) {
    using enum TRSMouseInteractItems;
    using enum TRSInteractionTool;
    switch (Item) {
    case miCropTool:
        Tool = rsitCrop;
        return true;
    case miBrushTool:
        Tool = rsitBrush;
        return true;
    case miCloneTool:
        Tool = rsitClone;
        return true;
    case miRotateTool:
        Tool = rsitRotate;
        return true;
    case miColorFill:
    case miAlphaFill:
    case miColorPicker:
        Tool = rsitFill;
        return true;
    case miRetouchTool:
        Tool = rsitRetouch;
        return true;
    case miMeasureLength:
    case miMeasurePath:
    case miMeasureAngle:
        Tool = rsitLayerPoints;
        return true;
    case miMeasureRect:
    case miMeasureEllipse:
        Tool = rsitLayerCreate;
        return true;
    default:
        return false;
    }
}

// The tool that serves a layer item; false for move, resize and rotate.
bool ToolOfLayerItem(TRSMouseInteractLayerItems Item, TRSInteractionTool& Tool) {
    using enum TRSMouseInteractLayerItems;
    const TRSMouseLayerItemRule& r = kMouseLayerItemRules[static_cast<int>(Item)];
    if (r.DragCreate) {
        Tool = TRSInteractionTool::rsitLayerCreate;
        return true;
    }
    if (r.ClickCreate || Item == mlEditLayerPoints) {
        Tool = TRSInteractionTool::rsitLayerPoints;
        return true;
    }
    return false;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Interaction sets

void TRastrumView::CheckMouseInteractAvailable(const TRSMouseInteract& G,
                                               const TRSMouseInteractLayers& L) const {
    for (int i = 0; i < TRSMouseInteractItemsCount; ++i) {
        const auto item = static_cast<TRSMouseInteractItems>(i);
        TRSInteractionTool t;
        if (G.Contains(item) && ToolOfItem(item, t) && !FindUserInteraction(t) &&
            !UserInteractionRegistered(t))
            throw ERSException(SInteractionNotAvailable(InteractionToolName(t)));
    }
    for (int i = 0; i < TRSMouseInteractLayerItemsCount; ++i) {
        const auto item = static_cast<TRSMouseInteractLayerItems>(i);
        TRSInteractionTool t;
        if (L.Contains(item) && ToolOfLayerItem(item, t) && !FindUserInteraction(t) &&
            !UserInteractionRegistered(t))
            throw ERSException(SInteractionNotAvailable(InteractionToolName(t)));
    }
}

TRSMouseInteract TRastrumView::AvailableMouseInteract(const TRSMouseInteract& Value) const {
    TRSMouseInteract r = Value;
    for (int i = 0; i < TRSMouseInteractItemsCount; ++i) {
        const auto item = static_cast<TRSMouseInteractItems>(i);
        TRSInteractionTool t;
        if (ToolOfItem(item, t) && !FindUserInteraction(t) && !UserInteractionRegistered(t))
            r.Exclude(item);
    }
    return r;
}

TRSMouseInteractLayers TRastrumView::AvailableMouseInteractLayers(const TRSMouseInteractLayers& Value) const {
    TRSMouseInteractLayers r = Value;
    for (int i = 0; i < TRSMouseInteractLayerItemsCount; ++i) {
        const auto item = static_cast<TRSMouseInteractLayerItems>(i);
        TRSInteractionTool t;
        if (ToolOfLayerItem(item, t) && !FindUserInteraction(t) && !UserInteractionRegistered(t))
            r.Exclude(item);
    }
    return r;
}

void TRastrumView::SetMouseInteractGeneral(const TRSMouseInteract& Value) {
    using enum TRSMouseInteractItems;
    TRSMouseInteract v = Value;
    if (IsPdfViewerEnabled()) {
        TRSMouseInteract keep{miZoom,        miScroll,           miMovingScroll,
                              miSmoothZoom,  miAdjustBlackWhite, miPdfSelectText,
                              miPdfSelectRgn};
        for (auto i : {miSelect, miSelectPolygon, miSelectCircle, miSelectZoom, miSelectMagicWand,
                       miSelectLasso, miSelectChromaKey})
            keep.Include(i);
        v = v * keep;
    }
    if (v == fMsInteractGeneral)
        return;
    CheckMouseInteractAvailable(v, fMsInteractLayers);
    ApplyMouseInteract(v, fMsInteractLayers, true);
}

void TRastrumView::SetMouseInteractLayers(const TRSMouseInteractLayers& Value) {
    TRSMouseInteractLayers v = IsPdfViewerEnabled() ? TRSMouseInteractLayers{} : Value;
    if (v == fMsInteractLayers)
        return;
    CheckMouseInteractAvailable(fMsInteractGeneral, v);
    ApplyMouseInteract(fMsInteractGeneral, v, false);
}

void TRastrumView::RestorePrevMouseInteractions() {
    SetMouseInteractGeneral(fPrevMsInteractGeneral);
    SetMouseInteractLayers(fPrevMsInteractLayers);
}

void TRastrumView::SetForceALTkey(bool Value) {
    if (Value)
        fShiftKeyLock.Include(TRSShiftLockItem::rsssAlt_MaintainAR);
    else
        fShiftKeyLock.Exclude(TRSShiftLockItem::rsssAlt_MaintainAR);
}

void TRastrumView::ApplyMouseInteract(const TRSMouseInteract& NewG, const TRSMouseInteractLayers& NewL,
                                      bool GeneralChange) {
    using enum TRSMouseInteractItems;
    using enum TRSMouseInteractLayerItems;
    // 1. Tools and a click polygon in progress are cancelled.
    CancelTools();
    if (fPolySelecting && !fLassoSelecting && fMsInteractGeneral.Contains(miSelectPolygon)) {
        fVectorizedSelection->RemoveLastPoint();
        fSelectionMask->Empty();
        EndSelect();
        fPolySelecting = false;
        SelectionRepaint();
    }
    // 2. The zone cursor and the cursor.
    SetCurrentZoneCursor(TRSCursorShape::rscsDefault, fZoneCursorSize.cx, fZoneCursorSize.cy);
    RestoreCursor();

    const TRSMouseInteractLayers oldL = fMsInteractLayers;
    const TRSMouseModes m =
        ApplyMouseInteractRules(NewG, NewL, fMsInteractGeneral, fMsInteractLayers, GeneralChange,
                                fLayerOptions.Contains(TRSLayerOption::loShowRotationGrip));
    const TRSMouseInteract& G = m.General;
    const TRSMouseInteractLayers& L = m.Layers;

    // 9. The tools by their bits.
    struct TToolBit {
        TRSInteractionTool Tool;
        TRSMouseInteractItems Item;
    };
    static constexpr TToolBit kToolBits[] = {
        {TRSInteractionTool::rsitCrop, miCropTool},       {TRSInteractionTool::rsitBrush, miBrushTool},
        {TRSInteractionTool::rsitRetouch, miRetouchTool}, {TRSInteractionTool::rsitClone, miCloneTool},
        {TRSInteractionTool::rsitRotate, miRotateTool},
    };
    bool toolOn = false;
    for (const TToolBit& b : kToolBits) {
        const bool on = G.Contains(b.Item);
        toolOn = toolOn || on;
        if (TRSUserInteraction* t = on ? UserInteraction(b.Tool) : FindUserInteraction(b.Tool))
            t->SetEnabled(on);
    }
    const bool fillOn = G.Contains(miColorFill) || G.Contains(miAlphaFill) || G.Contains(miColorPicker);
    if (TRSUserInteraction* t = fillOn ? FillTool() : FindUserInteraction(TRSInteractionTool::rsitFill)) {
        TRSToolSetup s = t->Setup();
        s.FillMode = G.Contains(miColorFill)   ? TRSFillToolMode::rsftmColorFill
                     : G.Contains(miAlphaFill) ? TRSFillToolMode::rsftmAlphaFill
                                               : TRSFillToolMode::rsftmColorPicker;
        t->SetSetup(s);
        t->SetEnabled(fillOn);
    }
    if (!G.Contains(miColorPicker)) {
        fPrevMsInteractGeneral = G;
        fPrevMsInteractLayers = L;
    }
    // 10. The layer tools.
    const bool measureArea = G.Contains(miMeasureRect) || G.Contains(miMeasureEllipse);
    const bool measureLine =
        G.Contains(miMeasureLength) || G.Contains(miMeasurePath) || G.Contains(miMeasureAngle);
    const bool createOn = m.DragCreate || measureArea;
    const bool pointsOn = m.ClickCreate || L.Contains(mlEditLayerPoints) || measureLine;
    if (TRSUserInteraction* t = createOn ? UserInteraction(TRSInteractionTool::rsitLayerCreate)
                                         : FindUserInteraction(TRSInteractionTool::rsitLayerCreate)) {
        TRSToolSetup s = t->Setup();
        s.LayerKind = m.Kind;
        s.Ruler = measureArea;
        t->SetSetup(s);
        t->SetEnabled(createOn);
    }
    if (TRSUserInteraction* t = pointsOn ? UserInteraction(TRSInteractionTool::rsitLayerPoints)
                                         : FindUserInteraction(TRSInteractionTool::rsitLayerPoints)) {
        TRSToolSetup s = t->Setup();
        s.LayerKind = m.Kind;
        s.ContinuousDrawing = L.Contains(mlDrawCreatePolylineLayers);
        s.AllowCreate = m.ClickCreate;
        s.AllowEdit = L.Contains(mlEditLayerPoints);
        s.Ruler = measureLine;
        t->SetSetup(s);
        t->SetEnabled(pointsOn);
    }
    // 11. Borders and rotations baked when rotating ends.
    if (oldL.Contains(mlRotateLayers)) {
        if (L.Contains(mlRotateLayers) && fLayerOptions.Contains(TRSLayerOption::loAutoFixBorders))
            LayersFixBorders(-3);
        else if (!L.Contains(mlRotateLayers) && fLayerOptions.Contains(TRSLayerOption::loAutoFixRotation))
            LayersFixRotations(-3);
    }
    // 12. Stored; the zone cursor of the magic wand; the selection goes for tools.
    fMsInteractGeneral = G;
    fMsInteractLayers = L;
    if (G.Contains(miSelectMagicWand) && fMagicWandSize > 1)
        SetCurrentZoneCursor(TRSCursorShape::rscsCircle, fMagicWandSize, fMagicWandSize);
    if ((toolOn || createOn || pointsOn) && fSelected)
        Deselect();
    if (!L.Empty() && (L - TRSMouseInteractLayers{mlMoveLayers, mlResizeLayers, mlRotateLayers}).Empty() &&
        !(G * SelectionModes()).Empty() && L.Contains(mlRotateLayers))
        fLayerOptions.Include(TRSLayerOption::loShowRotationGrip);
    Update();
}

bool TRastrumView::SelectionModeSet() const {
    return !(fMsInteractGeneral * SelectionModes()).Empty();
}

// ---------------------------------------------------------------------------------------
// Tools

TRSUserInteraction* TRastrumView::FindUserInteraction(TRSInteractionTool Tool) const {
    for (size_t i = 0; i < fUserInteractionKinds.size(); ++i)
        if (fUserInteractionKinds[i] == Tool)
            return fUserInteractions[i].get();
    return nullptr;
}

TRSUserInteraction* TRastrumView::UserInteraction(TRSInteractionTool Tool) {
    if (TRSUserInteraction* t = FindUserInteraction(Tool))
        return t;
    if (Tool == TRSInteractionTool::rsitPdfViewer)
        UserInteraction(TRSInteractionTool::rsitButtonParams);
    std::unique_ptr<TRSUserInteraction> t = CreateUserInteraction(Tool, this);
    if (!t)
        return nullptr;
    fUserInteractions.push_back(std::move(t));
    fUserInteractionKinds.push_back(Tool);
    return fUserInteractions.back().get();
}

bool TRastrumView::IsAnyCursorToolEnabled() const {
    for (TRSInteractionTool t :
         {TRSInteractionTool::rsitBrush, TRSInteractionTool::rsitRetouch, TRSInteractionTool::rsitClone})
        if (const TRSUserInteraction* u = FindUserInteraction(t); u && u->Enabled())
            return true;
    return false;
}

bool TRastrumView::IsPdfViewerEnabled() const {
    const TRSUserInteraction* u = FindUserInteraction(TRSInteractionTool::rsitPdfViewer);
    return u && u->Enabled();
}

void TRastrumView::CancelTools() {
    ForEachEnabledTool([](TRSUserInteraction& t) {
        if (t.CancelOnModeChange())
            t.Cancel();
        return false;
    });
}

bool TRastrumView::EnactCurrentTool() {
    bool any = false;
    ForEachEnabledTool([&](TRSUserInteraction& t) {
        any = t.Enact() || any;
        return false;
    });
    return any;
}

void TRastrumView::ToolsPaintBackBuffer(TRSBitmap& BackBuffer) {
    ForEachEnabledTool([&](TRSUserInteraction& t) {
        t.PaintBackBuffer(BackBuffer);
        return false;
    });
}

void TRastrumView::ToolsPaintRect(const TRect& UpdateRect) {
    ForEachEnabledTool([&](TRSUserInteraction& t) {
        t.PaintRect(UpdateRect);
        return false;
    });
}

bool TRastrumView::AnyToolEnabled() {
    bool any = false;
    ForEachEnabledTool([&](TRSUserInteraction&) { return any = true; });
    return any;
}

bool TRastrumView::ToolsPaintRectExclusive(const TRect& UpdateRect) {
    bool claimed = false;
    ForEachEnabledTool([&](TRSUserInteraction& t) { return claimed = t.PaintRectExclusive(UpdateRect); });
    return claimed;
}

bool TRastrumView::ToolsNeedBackBufferUpdate() {
    bool any = false;
    ForEachEnabledTool([&](TRSUserInteraction& t) { return any = t.NeedBackBufferUpdate(); });
    return any;
}

bool TRastrumView::ToolsNeedLayerBox(int32_t idx) {
    bool any = false;
    ForEachEnabledTool([&](TRSUserInteraction& t) { return any = t.NeedLayerBox(idx); });
    return any;
}

void TRastrumView::ToolsImageChanged() {
    ForEachEnabledTool([](TRSUserInteraction& t) {
        t.ImageChanged();
        return false;
    });
}

void TRastrumView::ToolsVirtualKey(uint32_t VKey, uint32_t KeyData, bool KeyDown) {
    ForEachEnabledTool([&](TRSUserInteraction& t) {
        t.VirtualKey(VKey, KeyData, KeyDown);
        return false;
    });
}

// ---------------------------------------------------------------------------------------
// Cursors

void TRastrumView::SetCursor(int32_t Value) {
    if (OnSetCursor)
        OnSetCursor(this, Value);
    fLCursor = Value;
    fCursor = Value;
    SetControlCursor(Value);
}

void TRastrumView::SetTempCursor(int32_t Value, bool bOnMouseDown) {
    if (fCurrZoneCursor != TRSCursorShape::rscsDefault)
        Value = -1;
    if (OnSetCursor)
        OnSetCursor(this, Value);
    if (!fAutoCursors)
        return;
    if (bOnMouseDown && fWasScreenCursor == -1)
        fWasScreenCursor = fCursor;
    fCursor = Value;
    SetControlCursor(Value);
}

void TRastrumView::RestoreCursor() {
    SetTempCursor(fLCursor, false);
    if (fWasScreenCursor == -1 || fCurrZoneCursor != TRSCursorShape::rscsDefault)
        return;
    fWasScreenCursor = -1;
}

bool TRastrumView::IsCursorCustom() const {
    return fCursor != fLCursor && fCursor != 0 && fCursor != 1790 && fCursor != 1791 && fCursor != 1792;
}

} // namespace rs
