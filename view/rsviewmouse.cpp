// The mouse part: the interaction sets and what setting them does, the tools, the cursors.
#include "rsviewmouse.h"

#include <algorithm>
#include <string>

#include "forms.h"
#include "msgtext.h"
#include "rsdefs.h"
#include "rsselectionmodel.h"
#include "rssettings.h"
#include "rsvectorizedselection.h"
#include "rsview.h"
#include "rsviewselection.h"
#include "rsviewtypes.h"
#include "rsxuserinteractions.h"

namespace rs {

// Holds the view's mouse modes as two sets, general and layer, and turns a change of either into
// tools switched on or off. SetGeneral and SetLayers trim the request while a PDF viewer is
// enabled, check that the needed tools can be had, then pass both sets to ApplyMouseInteract,
// which runs the mode rules, drives the tools and stores the result. Tools are made on first need
// and kept in two parallel vectors, whose order is also the order in which they are asked. The
// cursor methods keep the lasting cursor apart from the one shown now and from the program's own,
// saved during a press.
TRSViewMouse::TRSViewMouse(IRSViewMouseHost& Host) : fHost(Host) {}

TRSViewMouse::~TRSViewMouse() {
    // The tools go next: none is asked to map anything any more.
    LayerMapper = nullptr;
}

namespace {

inline constexpr TMsgText<std::string_view> SInteractionNotAvailable{
    "This interaction is not available: the %s is missing"};

// Whether a general item is served by a tool (the mode rules' tools and measures) rather
// than by the view itself.
bool ItemNeedsTool(TRSMouseInteractItems Item) {
    // The enum value is the index into the rule table, so the table's rows must stay in the order
    // of the enum.
    const TRSMouseItemRule& r = kMouseItemRules[static_cast<int>(Item)];
    return r.Tool || r.MeasureKind != kNoKind;
}

// Whether a layer item is served by a tool: creating layers and editing their points; the
// view itself moves, resizes and turns them.
bool LayerItemNeedsTool(TRSMouseInteractLayerItems Item) {
    const TRSMouseLayerItemRule& r = kMouseLayerItemRules[static_cast<int>(Item)];
    // Point editing is named outright because the answer for it does not come from the table's two
    // create flags.
    return r.DragCreate || r.ClickCreate || Item == TRSMouseInteractLayerItems::mlEditLayerPoints;
}

// Whether the item's tool is at hand: a view that has one, or a registered factory. Name
// gets the tool's name for the refusal.
template <class Item> bool ToolAvailable(const TRSViewMouse& Mouse, Item I, std::string& Name) {
    const TRSInteractionToolKind* k = InteractionToolKindOf(I);
    // An item that needs a tool but has no kind counts as unavailable, and the refusal then names
    // it plainly as "tool".
    if (k == nullptr) {
        Name = "tool";
        return false;
    }
    Name = InteractionToolName(k->Tool);
    // A tool the view already holds is enough, even if no factory is registered for its kind.
    return Mouse.FindUserInteraction(k->Tool) != nullptr || UserInteractionRegistered(k->Tool);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Interaction sets

void TRSViewMouse::CheckMouseInteractAvailable(const TRSMouseInteract& G,
                                               const TRSMouseInteractLayers& L) const {
    // Stops at the first missing tool by throwing. The setters call this before
    // ApplyMouseInteract, so a refused request leaves the stored sets, the tools and the cursor as
    // they were.
    std::string name;
    for (int i = 0; i < TRSMouseInteractItemsCount; ++i) {
        const auto item = static_cast<TRSMouseInteractItems>(i);
        if (G.Contains(item) && ItemNeedsTool(item) && !ToolAvailable(*this, item, name))
            throw ERSException(SInteractionNotAvailable(name));
    }
    for (int i = 0; i < TRSMouseInteractLayerItemsCount; ++i) {
        const auto item = static_cast<TRSMouseInteractLayerItems>(i);
        if (L.Contains(item) && LayerItemNeedsTool(item) && !ToolAvailable(*this, item, name))
            throw ERSException(SInteractionNotAvailable(name));
    }
}

// The lenient counterpart of the check: modes without a tool are dropped instead of raising, so
// the general set returned here passes CheckMouseInteractAvailable.
TRSMouseInteract TRSViewMouse::AvailableMouseInteract(const TRSMouseInteract& Value) const {
    TRSMouseInteract r = Value;
    std::string name;
    for (int i = 0; i < TRSMouseInteractItemsCount; ++i) {
        const auto item = static_cast<TRSMouseInteractItems>(i);
        if (ItemNeedsTool(item) && !ToolAvailable(*this, item, name))
            r.Exclude(item);
    }
    return r;
}

TRSMouseInteractLayers TRSViewMouse::AvailableMouseInteractLayers(const TRSMouseInteractLayers& Value) const {
    TRSMouseInteractLayers r = Value;
    std::string name;
    for (int i = 0; i < TRSMouseInteractLayerItemsCount; ++i) {
        const auto item = static_cast<TRSMouseInteractLayerItems>(i);
        if (LayerItemNeedsTool(item) && !ToolAvailable(*this, item, name))
            r.Exclude(item);
    }
    return r;
}

void TRSViewMouse::SetGeneral(const TRSMouseInteract& Value) {
    using enum TRSMouseInteractItems;
    TRSMouseInteract v = Value;
    // With an enabled PDF viewer the request is intersected with the modes the viewer can live
    // with. For example, {miZoom, miColorPicker} becomes {miZoom}.
    if (EnabledPdfViewer() != nullptr) {
        TRSMouseInteract keep{miZoom,        miScroll,           miMovingScroll,
                              miSmoothZoom,  miAdjustBlackWhite, miPdfSelectText,
                              miPdfSelectRgn};
        for (auto i : {miSelect, miSelectPolygon, miSelectCircle, miSelectZoom, miSelectMagicWand,
                       miSelectLasso, miSelectChromaKey})
            keep.Include(i);
        v = v * keep;
    }
    // Compared after the trimming, so a request that shrinks to the current set does nothing.
    // Going on would cancel tools and reset the cursor for no change.
    if (v == fMsInteractGeneral)
        return;
    // Both sets are checked, the unchanged layer set included, since ApplyMouseInteract will drive
    // the tools of both.
    CheckMouseInteractAvailable(v, fMsInteractLayers);
    ApplyMouseInteract(v, fMsInteractLayers, true);
}

void TRSViewMouse::SetLayers(const TRSMouseInteractLayers& Value) {
    // An enabled PDF viewer leaves no layer modes at all: whatever is asked for becomes the empty
    // set.
    TRSMouseInteractLayers v = EnabledPdfViewer() != nullptr ? TRSMouseInteractLayers{} : Value;
    if (v == fMsInteractLayers)
        return;
    CheckMouseInteractAvailable(fMsInteractGeneral, v);
    ApplyMouseInteract(fMsInteractGeneral, v, false);
}

void TRSViewMouse::SetForceAlt(bool Value) {
    if (Value)
        ShiftKeyLock.Include(TRSShiftLockItem::rsssAlt_MaintainAR);
    else
        ShiftKeyLock.Exclude(TRSShiftLockItem::rsssAlt_MaintainAR);
}

void TRSViewMouse::RestorePrevMouseInteractions() {
    // Both setters run, as the view's own would: the general set first.
    fHost.SetInteractions(fPrevMsInteractGeneral, fPrevMsInteractLayers, false);
}

void TRSViewMouse::LoadOldInteractions(const std::vector<std::string>& Names) {
    TRSMouseInteract g;
    TRSMouseInteractLayers l;
    for (const std::string& n : Names)
        ReadOldMouseInteractName(n, g, l);
    // Without this return, a list of unknown names would set two empty sets and so switch off the
    // modes in force.
    if (g.Empty() && l.Empty())
        return;
    fHost.SetInteractions(g, l, true);
}

// Both sets are passed whichever one changed, because the rules weigh them against each other;
// GeneralChange tells the rules which side the caller set. The fields keep the old sets until step
// 12, and the earlier steps rely on that.
void TRSViewMouse::ApplyMouseInteract(const TRSMouseInteract& NewG, const TRSMouseInteractLayers& NewL,
                                      bool GeneralChange) {
    TRSViewSelection& sel = fHost.MouseSelection();
    using enum TRSMouseInteractItems;
    using enum TRSMouseInteractLayerItems;
    // 1. Tools and a click polygon in progress are cancelled.
    CancelTools();
    // The stored general set is still the old one here, so this asks whether the mode being left
    // was the click polygon. A lasso also draws a polygon but is excluded.
    if (sel.PolySelecting && !sel.LassoSelecting && fMsInteractGeneral.Contains(miSelectPolygon)) {
        sel.Model().Outline().RemoveLastPoint();
        sel.Model().Mask().Empty();
        fHost.EndSelect();
        sel.PolySelecting = false;
        sel.SelectionRepaint();
    }
    // 2. The zone cursor and the cursor.
    const TSize zone = fHost.ZoneCursorSize();
    // The zone cursor goes back to default before RestoreCursor, which would otherwise ask for
    // cursor -1 and leave the program's cursor unrestored.
    fHost.SetCurrentZoneCursor(TRSCursorShape::rscsDefault, zone.cx, zone.cy);
    RestoreCursor();

    const TRSMouseInteractLayers oldL = fMsInteractLayers;
    // The rules may add or remove modes, so from here on G and L are used, not the sets the caller
    // asked for.
    const TRSMouseModes m =
        ApplyMouseInteractRules(NewG, NewL, fMsInteractGeneral, fMsInteractLayers, GeneralChange,
                                fHost.LayerOptions().Contains(TRSLayerOption::loShowRotationGrip));
    const TRSMouseInteract& G = m.General;
    const TRSMouseInteractLayers& L = m.Layers;

    // 9., 10. The tools, in the order of their registrations: each is switched on or off as
    // its kind says, with the setup the modes ask of it. The picker keeps the previous sets
    // to return to.
    bool removesSelection = false;
    for (const TRSInteractionToolKind* k : InteractionToolKinds()) {
        if (!k->On && k->Items.Empty() && k->LayerItems.Empty())
            continue; // a tool no mode drives (the overlay buttons, the PDF viewer)
        // A kind with its own On test decides by that alone. Otherwise one shared mode is enough:
        // a kind whose Items hold miZoom is on for G = {miZoom, miScroll}, since the intersection
        // is {miZoom}.
        const bool on = k->On ? k->On(m) : !(G * k->Items).Empty() || !(L * k->LayerItems).Empty();
        removesSelection = removesSelection || (on && !k->KeepsSelection);
        // A tool is created only when it is to be switched on. For one that is off, a plain lookup
        // avoids making a tool just to disable it.
        TRSUserInteraction* t = on ? UserInteraction(k->Tool) : FindUserInteraction(k->Tool);
        if (t == nullptr)
            continue;
        if (k->Setup) {
            // The tool's present setup is the starting point, so values the kind's Setup leaves
            // alone survive. It is handed over before SetEnabled, so the tool is enabled with the
            // new setup already in place.
            TRSToolSetup s = t->Setup();
            k->Setup(m, s);
            t->SetSetup(s);
        }
        t->SetEnabled(on);
    }
    if (!G.Contains(miColorPicker)) {
        fPrevMsInteractGeneral = G;
        fPrevMsInteractLayers = L;
    }
    // 11. Borders and rotations baked when rotating ends.
    if (oldL.Contains(mlRotateLayers)) {
        const TRSLayerOptions o = fHost.LayerOptions();
        if (L.Contains(mlRotateLayers) && o.Contains(TRSLayerOption::loAutoFixBorders))
            fHost.LayersFixBorders();
        else if (!L.Contains(mlRotateLayers) && o.Contains(TRSLayerOption::loAutoFixRotation))
            fHost.LayersFixRotations();
    }
    // 12. Stored; the zone cursor of the magic wand; the selection goes for tools.
    fMsInteractGeneral = G;
    fMsInteractLayers = L;
    // Step 2 took the zone cursor away, so the wand's circle has to be put back here. A size of 1
    // keeps the default.
    if (G.Contains(miSelectMagicWand) && sel.MagicWandSize > 1)
        fHost.SetCurrentZoneCursor(TRSCursorShape::rscsCircle, sel.MagicWandSize, sel.MagicWandSize);
    // Comes after the sets are stored, so whatever Deselect sets off already finds the new modes.
    if (removesSelection && sel.Model().Selected())
        fHost.Deselect();
    // The grip is shown when rotating is on, no layer mode beyond move, resize and rotate is set,
    // and a selection mode is active too. With L = {mlMoveLayers, mlRotateLayers} the difference
    // is empty and the test can pass; adding mlEditLayerPoints leaves one item over and it fails.
    if (!L.Empty() && (L - TRSMouseInteractLayers{mlMoveLayers, mlResizeLayers, mlRotateLayers}).Empty() &&
        !(G * SelectionModes()).Empty() && L.Contains(mlRotateLayers))
        fHost.ShowRotationGrip();
    fHost.Update(false);
    // Toolbars show the modes: their state refreshes at their next tick.
    GetGlobalSettings()->UpdateToolbars(false);
}

bool TRSViewMouse::SelectionModeSet() const {
    return !(fMsInteractGeneral * SelectionModes()).Empty();
}

// ---------------------------------------------------------------------------------------
// Tools

TRSUserInteraction* TRSViewMouse::FindUserInteraction(TRSInteractionTool Tool) const {
    // The kind at an index belongs to the tool at the same index, so the two vectors must grow and
    // shrink together. Nothing is created here; a tool not made yet gives null.
    for (size_t i = 0; i < fUserInteractionKinds.size(); ++i)
        if (fUserInteractionKinds[i] == Tool)
            return fUserInteractions[i].get();
    return nullptr;
}

TRSUserInteraction* TRSViewMouse::UserInteraction(TRSInteractionTool Tool) {
    if (TRSUserInteraction* t = FindUserInteraction(Tool))
        return t;
    if (const TRSInteractionToolKind* k = FindInteractionToolKind(Tool)) {
        // The list is walked as a copy, so it stays fixed while the nested calls below create
        // tools.
        const std::vector<TRSInteractionTool> first = k->Requires;
        for (TRSInteractionTool r : first)
            if (r != Tool)
                UserInteraction(r);
    }
    // Made after the tools it requires, so those stand earlier in the list and are asked first. A
    // required tool that could not be made does not stop this one.
    std::unique_ptr<TRSUserInteraction> t = fHost.MakeTool(Tool);
    if (!t)
        return nullptr;
    fUserInteractions.push_back(std::move(t));
    fUserInteractionKinds.push_back(Tool);
    return fUserInteractions.back().get();
}

// May create the tool, unlike FindUserInteraction. Null means that the item has no kind or that
// the host could not make the tool.
TRSUserInteraction* TRSViewMouse::ToolOfItem(TRSMouseInteractItems Item) {
    const TRSInteractionToolKind* k = InteractionToolKindOf(Item);
    return k ? UserInteraction(k->Tool) : nullptr;
}

namespace {

// Whether an enabled tool of the view is of a kind Flag marks.
bool AnyEnabledOfKind(const std::vector<std::unique_ptr<TRSUserInteraction>>& Tools,
                      const std::vector<TRSInteractionTool>& Keys, bool TRSInteractionToolKind::*Flag) {
    // Flag is a pointer to a bool member of the kind, so one loop can serve different flags; the
    // tool's own enabled state is tested as well.
    for (size_t i = 0; i < Tools.size(); ++i) {
        const TRSInteractionToolKind* k = FindInteractionToolKind(Keys[i]);
        if (k && k->*Flag && Tools[i]->Enabled())
            return true;
    }
    return false;
}

} // namespace

bool TRSViewMouse::IsAnyCursorToolEnabled() const {
    return AnyEnabledOfKind(fUserInteractions, fUserInteractionKinds, &TRSInteractionToolKind::CursorTool);
}

void TRSViewMouse::FreeTools() {
    LayerMapper = nullptr;
    // The tools are moved to a local list and both members emptied before any tool is destroyed,
    // so a destructor that calls back into this object finds nothing to walk or look up.
    std::vector<std::unique_ptr<TRSUserInteraction>> tools = std::move(fUserInteractions);
    fUserInteractions.clear();
    fUserInteractionKinds.clear();
    tools.clear();
}

bool TRSViewMouse::ToolEnabled(size_t Index) const {
    return fUserInteractions[Index]->Enabled();
}

// Does not create a viewer. While this returns one, SetGeneral and SetLayers cut down what they
// accept.
TRSUserInteraction* TRSViewMouse::EnabledPdfViewer() const {
    for (size_t i = 0; i < fUserInteractions.size(); ++i) {
        const TRSInteractionToolKind* k = FindInteractionToolKind(fUserInteractionKinds[i]);
        if (k && k->PdfViewer && fUserInteractions[i]->Enabled())
            return fUserInteractions[i].get();
    }
    return nullptr;
}

void TRSViewMouse::CancelTools() {
    // A tool can stay active through a mode change by answering false to CancelOnModeChange. The
    // callback's false keeps the walk going to the next tool.
    ForEachEnabledTool([](TRSUserInteraction& t) {
        if (t.CancelOnModeChange())
            t.Cancel();
        return false;
    });
}

bool TRSViewMouse::EnactCurrentTool() {
    bool any = false;
    ForEachEnabledTool([&](TRSUserInteraction& t) {
        // Enact stands on the left of the || so that it runs for each enabled tool, even after an
        // earlier one has answered true.
        any = t.Enact() || any;
        return false;
    });
    return any;
}

void TRSViewMouse::ToolsPaintBackBuffer(TRSBitmap& BackBuffer) {
    // Painting follows list order, so where two tools draw on the same pixels the later one ends
    // on top.
    ForEachEnabledTool([&](TRSUserInteraction& t) {
        t.PaintBackBuffer(BackBuffer);
        return false;
    });
}

void TRSViewMouse::ToolsPaintRect(const TRect& UpdateRect) {
    ForEachEnabledTool([&](TRSUserInteraction& t) {
        t.PaintRect(UpdateRect);
        return false;
    });
}

bool TRSViewMouse::AnyToolEnabled() {
    bool any = false;
    ForEachEnabledTool([&](TRSUserInteraction&) { return any = true; });
    return any;
}

bool TRSViewMouse::ToolsPaintRectExclusive(const TRect& UpdateRect) {
    bool claimed = false;
    // The assignment is also the callback's answer: the first tool to claim the paint ends the
    // walk, and later tools are not asked.
    ForEachEnabledTool([&](TRSUserInteraction& t) { return claimed = t.PaintRectExclusive(UpdateRect); });
    return claimed;
}

bool TRSViewMouse::ToolsExtentExclusive(int32_t& Width, int32_t& Height) {
    bool claimed = false;
    // The tool that claims the extent writes Width and Height through the references. When the
    // result is false, the caller should not count on them having been set.
    ForEachEnabledTool([&](TRSUserInteraction& t) { return claimed = t.ExtentExclusive(Width, Height); });
    return claimed;
}

bool TRSViewMouse::ToolsCharInput(uint32_t CharCode) {
    bool claimed = false;
    // The first tool that takes the character keeps it from those after it, so list order decides
    // between two tools that both want input.
    ForEachEnabledTool([&](TRSUserInteraction& t) { return claimed = t.CharInput(CharCode); });
    return claimed;
}

void TRSViewMouse::ToolsViewScrolled(bool Down) {
    ForEachEnabledTool([&](TRSUserInteraction& t) {
        t.ViewScrolled(Down);
        return false;
    });
}

bool TRSViewMouse::ToolsNeedBackBufferUpdate() {
    bool any = false;
    // Overwriting the flag on each call loses nothing, because the walk ends as soon as one answer
    // is true.
    ForEachEnabledTool([&](TRSUserInteraction& t) { return any = t.NeedBackBufferUpdate(); });
    return any;
}

bool TRSViewMouse::ToolsNeedLayerBox(int32_t idx) {
    bool any = false;
    ForEachEnabledTool([&](TRSUserInteraction& t) { return any = t.NeedLayerBox(idx); });
    return any;
}

bool TRSViewMouse::ToolsBusyWithPoint() {
    bool busy = false;
    ForEachEnabledTool([&](TRSUserInteraction& t) { return busy = t.BusyWithPoint(); });
    return busy;
}

void TRSViewMouse::ToolsImageChanged() {
    ForEachEnabledTool([](TRSUserInteraction& t) {
        t.ImageChanged();
        return false;
    });
}

void TRSViewMouse::ToolsVirtualKey(uint32_t VKey, uint32_t KeyData, bool KeyDown) {
    ForEachEnabledTool([&](TRSUserInteraction& t) {
        t.VirtualKey(VKey, KeyData, KeyDown);
        return false;
    });
}

// ---------------------------------------------------------------------------------------
// Cursors

void TRSViewMouse::SetCursor(int32_t Value) {
    // The host gets the value by reference and may replace it, so it must be asked before the
    // value is stored. Both fields are then set, which also ends a temporary cursor.
    fHost.CursorAsked(Value);
    fLCursor = Value;
    fCursor = Value;
    fHost.SetControlCursor(Value);
}

void TRSViewMouse::SetTempCursor(int32_t Value, bool bOnMouseDown) {
    // While a zone cursor is shown, the requested shape is replaced by -1, whatever the caller
    // asked for.
    if (fHost.CurrentZoneCursor() != TRSCursorShape::rscsDefault)
        Value = -1;
    fHost.CursorAsked(Value);
    // Without AutoCursors the host is still asked, but neither the control's nor the program's
    // cursor changes.
    if (!AutoCursors)
        return;
    fCursor = Value;
    fHost.SetControlCursor(Value);
    // A press shows its cursor over the whole program until the release (a drag leaving
    // the window keeps it); the program's own cursor comes back with RestoreCursor.
    if (bOnMouseDown) {
        // Saved only when nothing is saved yet, -1 being the empty mark. A second call during the
        // same press would otherwise save the press cursor as the program's own.
        if (fWasScreenCursor == -1)
            fWasScreenCursor = Screen().Cursor();
        Screen().SetCursor(Value);
    }
}

void TRSViewMouse::RestoreCursor() {
    SetTempCursor(fLCursor, false);
    // With a zone cursor still active the saved value is kept, so a later call can give the
    // program its cursor back.
    if (fWasScreenCursor == -1 || fHost.CurrentZoneCursor() != TRSCursorShape::rscsDefault)
        return;
    Screen().SetCursor(fWasScreenCursor);
    fWasScreenCursor = -1;
}

bool TRSViewMouse::IsCursorCustom() const {
    // True while a temporary cursor differs from the lasting one and is none of the four listed
    // values. With a lasting cursor of 5, a current 7 gives true, while a current 5 or 1790 gives
    // false.
    return fCursor != fLCursor && fCursor != 0 && fCursor != 1790 && fCursor != 1791 && fCursor != 1792;
}

} // namespace rs
