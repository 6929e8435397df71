// Toolbars that fill themselves from the button catalogue.
#include "rsxtoolbars.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string_view>

#include "forms.h"
#include "graphics.h"
#include "rastrumview.h"
#include "rscommands.h"
#include "rsmsgwords.h"
#include "rspdfviewer.h"
#include "rsplugins.h"
#include "rstheme.h"
#include "rsutils_gui.h"
#include "rsxcanvasutils_pickers.h"
#include "rsxcommandlayout.h"
#include "rsxcursortool.h"
#include "rsxlayers_layer.h"
#include "rsxlayers_shape.h"
#include "rsxrichedit.h"
#include "rsxtoolbarpictures.h"

namespace rs {

namespace {

// Nearest integer, halves to the even neighbour (the default rounding mode).
int32_t RoundEven(double V) {
    return static_cast<int32_t>(std::nearbyint(V));
}

// Picture Index of List as a button glyph.
TGlyph ImageListGlyph(const TImageList& List, int32_t Index) {
    TGlyph g;
    TBitmap bmp;
    // An index the list can't deliver gives an empty glyph, so callers need no check of their own.
    if (!List.GetBitmap(Index, bmp))
        return g;
    g.Width = bmp.Width();
    g.Height = bmp.Height();
    g.Pixels.resize(static_cast<size_t>(g.Width) * static_cast<size_t>(g.Height));
    for (int32_t y = 0; y < g.Height; ++y) {
        const uint8_t* row = bmp.ScanLine(y);
        for (int32_t x = 0; x < g.Width; ++x) {
            // The four bytes become one 32-bit value with alpha on top: B 10, G 20, R 30, A FF
            // (hex) is stored as FF302010.
            const uint8_t* p = row + 4 * x; // B, G, R, A
            g.Pixels[static_cast<size_t>(y) * static_cast<size_t>(g.Width) + static_cast<size_t>(x)] =
                (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
        }
    }
    return g;
}

bool InpaintAvailable() {
    return DEVaroruAvailable(false);
}

// The creators of the action families built so far, filled once; registered creators
// (RSRegisterToolbarAction) come first.
std::map<std::string, TRSToolbarActionCreator>& Overrides() {
    static std::map<std::string, TRSToolbarActionCreator> creators;
    return creators;
}
const std::map<std::string, TRSToolbarActionCreator>& Standard() {
    // Built at the first lookup that Overrides doesn't answer, and constant from then on. Changes
    // at run time go into Overrides.
    static const std::map<std::string, TRSToolbarActionCreator> creators = StandardToolbarActionCreators();
    return creators;
}
// An override hides the standard creator of the same class name. The pointer leads into a map
// node, so it holds until RSRegisterToolbarAction erases that entry.
const TRSToolbarActionCreator* FindCreator(const std::string& ClassName) {
    if (const auto it = Overrides().find(ClassName); it != Overrides().end())
        return &it->second;
    if (const auto it = Standard().find(ClassName); it != Standard().end())
        return &it->second;
    return nullptr;
}
std::unique_ptr<TComponent> CreateAction(const std::string& ClassName, TComponent* Owner,
                                         const TRSCatalogueItem* Item) {
    // Item is null for drop-down members, which FillDropDown creates without a catalogue row. A
    // presented command doesn't get Item at all.
    if (const TRSToolbarActionCreator* c = FindCreator(ClassName))
        return (*c)(Owner, Item);
    // A command a program presented (rsxcommandlayout.h).
    return CreatePresentedAction(ClassName, Owner);
}

// Every catalogue with every group and every condition, to list the action classes.
std::vector<TRSCatalogueItem> WholeCatalogue() {
    // The same item turns up in many of the combinations below; duplicates stay in the result, and
    // RSToolbarActionsWithoutCreator reports a name once.
    std::vector<TRSCatalogueItem> all;
    TRastrumViewButtons every;
    for (int i = 0; i < 32; ++i)
        every.Include(static_cast<TRastrumViewButton>(i));
    // Without the image's open and save groups the layers' own open and save show.
    TRastrumViewButtons layerFiles = every;
    layerFiles.Exclude(TRastrumViewButton::ivbImageOpen);
    layerFiles.Exclude(TRastrumViewButton::ivbImageSave);
    // Two values each for PDF, extra controls and width, times two button sets, make 16
    // catalogues. An item that shows under just one condition is still met this way.
    for (bool pdf : {false, true})
        for (bool extra : {true, false})
            for (bool wide : {false, true})
                for (const TRastrumViewButtons& set : {every, layerFiles}) {
                    TRSViewCatalogueInput in;
                    in.Buttons = set;
                    in.Pdf = pdf;
                    in.Extra = extra;
                    in.Wide = wide;
                    // With auto-hiding on, buttons depend on the kind of the selected layer, and
                    // there is no layer here.
                    in.AutoHideButtons = false;
                    const auto part = RSViewToolbarCatalogue(in);
                    all.insert(all.end(), part.begin(), part.end());
                }
    TRSRichEditButtons richEvery;
    for (int i = 0; i < 16; ++i)
        richEvery.Include(static_cast<TRSRichEditButton>(i));
    for (bool extra : {true, false})
        for (bool wide : {false, true}) {
            const auto part = RSRichEditToolbarCatalogue({richEvery, wide, extra});
            all.insert(all.end(), part.begin(), part.end());
        }
    return all;
}

} // namespace

// Scale 1 gives 30. Halves go to the even neighbour: 1.25 gives 31.5 and so 32, while 1.75 gives
// 34.5 and so 34.
int32_t RSToolbarButtonHeight(double Scale) {
    return RoundEven(Scale * 6 + 24);
}
// Grows in proportion to the scale, unlike the button height with its fixed part: 24 at scale 1,
// 30 at 1.25, 36 at 1.5, where the button is 33 high.
int32_t RSToolbarImageSize(double Scale) {
    return RoundEven(Scale * 24);
}

// An empty Creator takes the override away, after which a standard creator of that name is found
// again. Bars already built keep their actions until their next rebuild.
void RSRegisterToolbarAction(const std::string& ClassName, TRSToolbarActionCreator Creator) {
    if (Creator)
        Overrides()[ClassName] = std::move(Creator);
    else
        Overrides().erase(ClassName);
}

// Asks the same sources as CreateAction. RSAssembleToolbar gets this test as CanCreate and
// FillDropDown skips members that fail it, so both agree with what can be created.
bool RSToolbarActionRegistered(const std::string& ClassName) {
    return FindCreator(ClassName) != nullptr || FindPresentedCommand(ClassName) != nullptr;
}

std::vector<std::string> RSToolbarActionsWithoutCreator() {
    std::vector<std::string> missing;
    // Separators and nameless items need no creator. The search through missing keeps each name
    // once, in the order of first meeting.
    const auto note = [&](const std::string& name) {
        if (name.empty() || name == "-" || RSToolbarActionRegistered(name))
            return;
        if (std::find(missing.begin(), missing.end(), name) == missing.end())
            missing.push_back(name);
    };
    for (const auto& it : WholeCatalogue())
        if (it.Kind == TRSCatalogueKind::ckAction)
            note(it.ClassName);
    // The drop-down members are not catalogue items, so their groups are walked by button ID.
    // Passing true lists the members that FillDropDown asks for when InpaintAvailable says yes.
    for (int32_t group : {1016, 1017, 1019, 1031, 1041, 1500, 1502, 2003, 2048, 2053})
        for (const auto& m : RSDropDownGroup(group, true))
            note(m.ClassName);
    return missing;
}

// Condenses a layer into the number by which LayerChanged tells whether the buttons still suit it:
// its kind and whether it is formatted. Two layers alike in both give the same ID. A null layer
// raises.
int32_t GetLayerStateID(const TRSLayer* Layer) {
    if (!Layer)
        throw Exception("Not a layer");
    return RSLayerStateID(Layer->Kind(), Layer->CommandFacts().IsFormatted);
}

// ---------------------------------------------------------------------------------------

TCustomRastrumToolbar::TCustomRastrumToolbar(TComponent* AOwner) : TToolBar(AOwner) {
    // The controls are ButtonHeight high, as the bar is.
    SetToolBarMargins(*this, 2, 0);
    // The timer rests until UpdateToolbar starts it; a new toolbar has nothing to refresh yet.
    fUpdateTimer.SetEnabled(false);
    // The lower bound of 1 keeps a delay of zero or less in the settings from becoming the
    // interval.
    fUpdateTimer.SetInterval(std::max(1, GetGlobalSettings()->ProcessingDelayInterval()));
    fUpdateTimer.OnTimer = [this](TObject*) { TimerTick(); };
    GetGlobalSettings()->AddToolbar(this);
}

// fDestroying is set first, so that an update asked for during the teardown returns at once. The
// buttons go before the menus because they hold plain pointers to them, and the menu actions go
// before the menus that were given as their owner.
TCustomRastrumToolbar::~TCustomRastrumToolbar() {
    fDestroying = true;
    fUpdateTimer.SetEnabled(false);
    GetGlobalSettings()->RemoveToolbar(this);
    FreeControls();
    fMenuActions.clear();
    fMenus.clear();
}

// Setters called under the lock just store their value; unlocking makes one rebuild for all of
// them. Setting the same state again does nothing, so locks don't nest.
void TCustomRastrumToolbar::SetLockUpdate(bool V) {
    if (V == fLockUpdate)
        return;
    fLockUpdate = V;
    if (!V)
        UpdateButtons();
}

void TCustomRastrumToolbar::SetKeyboardShortcuts(bool V) {
    if (V == fKeyboardShortcuts)
        return;
    fKeyboardShortcuts = V;
    if (!fLockUpdate)
        UpdateButtons();
}

// BuildImageLists keeps a list that exists, so both are dropped here for the new hue to show. This
// happens under the lock too, and the rebuild after unlocking then makes them again.
void TCustomRastrumToolbar::SetImageHue(int32_t V) {
    if (V == fImageHue)
        return;
    fImageHue = V;
    fImageList.reset();
    fGrayImageList.reset();
    if (!fLockUpdate)
        UpdateButtons();
}

void TCustomRastrumToolbar::SetAutoScale(bool V) {
    if (V == fAutoScale)
        return;
    fAutoScale = V;
    if (!fLockUpdate)
        UpdateButtons();
}

// Goes through RefreshButtons, not straight to UpdateButtons, because a change of scale needs the
// height set again after the rebuild. Without an attached control nothing is rebuilt yet.
void TCustomRastrumToolbar::SetScaling(double V) {
    if (V == fScaling)
        return;
    fScaling = V;
    if (!fLockUpdate)
        RefreshButtons(true);
}

void TCustomRastrumToolbar::SetWideToolbar(bool V) {
    if (V == fWideToolbar)
        return;
    fWideToolbar = V;
    if (!fLockUpdate)
        UpdateButtons();
}

void TCustomRastrumToolbar::UpdateLanguage() {
    if (!fLockUpdate)
        UpdateButtons();
}

// Switching the timer off and on starts the delay again, so a burst of calls ends in one refresh
// after the last of them. A pending full update is not taken back by a later call with false;
// UpdateButtons clears it at its end.
void TCustomRastrumToolbar::UpdateToolbar(bool FullUpdate) {
    if (fDestroying)
        return;
    fUpdateTimer.SetEnabled(false);
    fUpdateTimer.SetEnabled(true);
    if (FullUpdate)
        fFullUpdatePending = true;
}

bool TCustomRastrumToolbar::ToolbarVisible() const {
    // Hidden toolbars are asked too: their timer waits until they are shown.
    return true;
}

// The free notification is what makes fControl safe to keep as a plain pointer: Notification
// clears it when the control goes. The old control's is withdrawn first. A null Value detaches.
void TCustomRastrumToolbar::SetAttachedControl(TWinControl* Value) {
    if (fControl)
        fControl->RemoveFreeNotification(this);
    fControl = Value;
    if (fControl)
        fControl->FreeNotification(this);
}

void TCustomRastrumToolbar::Notification(TComponent* AComponent, TOperation Operation) {
    TToolBar::Notification(AComponent, Operation);
    if (Operation == TOperation::opRemove && AComponent == fControl)
        fControl = nullptr;
}

// Rebuilds when the parent really changed. If the bar lost its parent, UpdateButtons does no more
// than start the timer.
void TCustomRastrumToolbar::SetParent(TWinControl* AParent) {
    TWinControl* before = Parent();
    TToolBar::SetParent(AParent);
    if (Parent() != before && !fLockUpdate && !fDestroying)
        UpdateButtons();
}

TCustomForm* TCustomRastrumToolbar::ParentForm() const {
    for (TWinControl* p = Parent(); p; p = p->Parent())
        if (auto* f = dynamic_cast<TCustomForm*>(p))
            return f;
    return nullptr;
}

// The user's scaling times the DPI scale: 1.5 at a DPI scale of 2 gives 3. A hover toolbar
// measures the DPI at the control it serves, when there is one, instead of at itself.
double TCustomRastrumToolbar::GetButtonScale() const {
    double s = fScaling;
    if (fAutoScale) {
        const TWinControl* attached = fHoverToolbar ? GetAttachedControl() : nullptr;
        s *= GetDPIScale(attached ? attached : static_cast<const TControl*>(this));
    }
    return s;
}

void TCustomRastrumToolbar::UpdateSize() {
    fButtonHeight = RSToolbarButtonHeight(GetButtonScale());
    SetHeight(fButtonHeight);
}

// Fills what is missing and keeps the rest, so a caller that wants other sizes or colours must
// reset the lists first. Both are filled at the size for the present scale.
void TCustomRastrumToolbar::BuildImageLists(int32_t Hue) {
    const int32_t size = RSToolbarImageSize(GetButtonScale());
    // A grey list is needed when the pictures are tinted or a custom style is active; otherwise
    // the style greys disabled buttons itself, as ShowImage relies on.
    const bool grey = Hue != 0 || IsControlCustomStyleActive(nullptr);
    // The pictures must be registered as resources before a list is filled from them. When no list
    // is to be made the call is spared.
    if (!fImageList || (grey && !fGrayImageList))
        RegisterToolbarPictures();
    if (!fImageList) {
        fImageList = std::make_unique<TImageList>(this);
        FillImageListFromResources(RSFirstButtonImage, RSLastButtonImage, 24, *fImageList, size, Hue,
                                   OnAddButtonImage, true);
    }
    if (grey) {
        if (!fGrayImageList) {
            fGrayImageList = std::make_unique<TImageList>(this);
            FillImageListFromResources(RSFirstButtonImage, RSLastButtonImage, 24, *fGrayImageList, size, -990,
                                       {}, true);
        }
    }
    SetIconSize(fImageList->Width());
}

// Empties the three lists together, since fControls and fLayout are matched by index. The
// drop-down menus in fMenus stay and are used again by the next build.
void TCustomRastrumToolbar::FreeControls() {
    // Buttons first: they refer to their actions.
    while (!fControls.empty())
        fControls.pop_back();
    while (!fActions.empty())
        fActions.pop_back();
    fLayout.clear();
}

// In bar order, separators included, since the layout has a slot for every control.
std::vector<int32_t> TCustomRastrumToolbar::ControlIDs() const {
    std::vector<int32_t> ids;
    ids.reserve(fLayout.size());
    for (const auto& s : fLayout)
        ids.push_back(s.ButtonID);
    return ids;
}

TPopupMenu* TCustomRastrumToolbar::DropDownMenu(int32_t ButtonID) const {
    const auto it = fMenus.find(ButtonID);
    return it == fMenus.end() ? nullptr : it->second.get();
}

// Both handlers are called even if the first one answers Handled. The second receives that answer
// and may change it, so the settings' handler has the last word over the toolbar's.
bool TCustomRastrumToolbar::ButtonExecute(TObject* Sender, int32_t ButtonID) {
    bool handled = false;
    if (OnActionExecute)
        OnActionExecute(Sender, ButtonID, handled);
    if (GetGlobalSettings()->OnToolbarButtonExecute)
        GetGlobalSettings()->OnToolbarButtonExecute(Sender, ButtonID, handled);
    return handled;
}

// The same order and last word as in ButtonExecute, asked when a control is to show its state and
// not when it is clicked.
bool TCustomRastrumToolbar::ButtonUpdate(TObject* Sender, int32_t ButtonID) {
    bool handled = false;
    if (OnActionUpdate)
        OnActionUpdate(Sender, ButtonID, handled);
    if (GetGlobalSettings()->OnToolbarButtonUpdate)
        GetGlobalSettings()->OnToolbarButtonUpdate(Sender, ButtonID, handled);
    return handled;
}

// Rebuilds the bar from nothing: fetch the catalogue, free the old controls, make the picture
// lists and the height for the present scale, let RSAssembleToolbar choose the slots, then create
// a control for each slot and refresh them. Controls held from outside are gone afterwards; the
// drop-down menus survive.
void TCustomRastrumToolbar::UpdateButtons() {
    // Without a parent the rebuild is put off: the timer asks again as a full update, and does so
    // until there is a parent. During destruction UpdateToolbar returns at once.
    if (!Parent() || fDestroying) {
        UpdateToolbar(true);
        return;
    }
    // Drawing is held back while the controls are made. A rebuild that may change the bar's
    // width (the layer-kind groups, or AlwaysSetRedraw on a bar that has controls) keeps the
    // bar shown and lets the attached view lay itself out again afterwards; otherwise the bar
    // (with HideParent its parent, a hover window) is hidden meanwhile.
    const bool suppress = (fAlwaysSetRedraw && !fControls.empty()) || RebuildMayResize();
    TWinControl* hidden = nullptr;
    // fHideParent decides first, so the parent is hidden even when suppress holds.
    if (fHideParent)
        hidden = Parent();
    else if (!suppress)
        hidden = this;
    if (hidden && !hidden->Visible())
        hidden = nullptr; // nothing to hide, nothing to show again
    // The last step runs also when the rebuild raises.
    struct TFinally {
        TCustomRastrumToolbar& T;
        TWinControl* Hidden;
        bool Suppress;
        ~TFinally() {
            // Drawing comes back before the bar is shown and the view laid out again, so that both
            // can paint.
            T.SetUpdatesEnabled(true);
            if (Hidden)
                Hidden->SetVisible(true);
            if (auto* view = dynamic_cast<TRastrumView*>(T.GetAttachedControl()); Suppress && view) {
                view->SetUpdateReason(TRSUpdateReason::rsurScrolled);
                // An exception leaving a destructor ends the program, so one raised by the view's
                // update is held here.
                try {
                    view->Update();
                } catch (...) {
                }
            }
            // RefreshButtons compares these two with the current values to see whether the bar has
            // gone stale. They are taken after the build, when they describe the bar as it now
            // stands.
            T.fLastButtonWidth = T.ButtonWidth();
            T.fLastButtonScale = T.GetButtonScale();
            // Cleared after a failed build as well, so that the timer doesn't repeat a full update
            // that keeps raising.
            T.fFullUpdatePending = false;
            ++T.fRebuildCount;
        }
    } finally{*this, hidden, suppress};
    // Drawing is switched off after the guard exists; from here on every way out switches it on
    // again.
    SetUpdatesEnabled(false);
    if (hidden)
        hidden->SetVisible(false);

    int32_t toolbarID = 0;
    int32_t hue = 0;
    // Fetched while the old controls are still there: if this raises, the bar keeps its buttons.
    std::vector<TRSCatalogueItem> catalogue = CurrentCatalogue(toolbarID, hue);

    // The old layout goes before the catalogue is replaced, since its slots carry pointers to
    // catalogue items. fCatalogue is a member for the same reason: it must last as long as
    // fLayout.
    FreeControls();
    fCatalogue = std::move(catalogue);
    // Pictures made for another scale have the wrong size: going from scale 1 to 1.5 needs 36
    // pixels instead of 24.
    if (GetButtonScale() != fLastButtonScale) {
        fImageList.reset();
        fGrayImageList.reset();
    }
    BuildImageLists(hue);
    // Comes before the controls are made, so that they find the new button height.
    UpdateSize();

    TRSToolbarAssembly a;
    a.ToolbarID = toolbarID;
    a.Extra = GetGlobalSettings()->ToolbarsAllowExtraControls();
    a.Sender = this;
    a.Include = [this, toolbarID](int32_t ButtonID) {
        // An item is in unless a handler says otherwise. The settings' handler is asked second and
        // gets the toolbar's answer, so it can bring back what that one left out.
        bool include = true;
        if (OnAddButton)
            OnAddButton(this, toolbarID, ButtonID, include);
        if (GetGlobalSettings()->OnAddToolbarButton)
            GetGlobalSettings()->OnAddToolbarButton(this, toolbarID, ButtonID, include);
        return include;
    };
    a.CanCreate = [](const char* ClassName) { return RSToolbarActionRegistered(ClassName); };
    a.OnAddCustomButton = OnAddCustomButton;
    a.OnAddCustomToolbarButton = GetGlobalSettings()->OnAddCustomToolbarButton;
    std::vector<TRSToolbarSlot> layout = RSAssembleToolbar(fCatalogue, a);
    const bool dll = ToolbarsInDllMode();

    // Materialize adds exactly one control for a slot, whatever its kind, and the slot is added
    // right after it. That keeps fControls[i] and fLayout[i] a pair, on which the refresh loops
    // and ShowImage depend.
    for (const TRSToolbarSlot& s : layout) {
        std::unique_ptr<TComponent> action;
        if (s.Kind == TRSToolbarSlotKind::tskAction) {
            action = CreateAction(s.Item->ClassName, this, s.Item);
            if (action)
                ApplyCatalogueSetup(*action, s.Item->Setup);
            // In DLL mode the action is tied to the attached control before its button is made.
            if (action && dll)
                LinkToolbarAction(*action, GetAttachedControl());
        }
        Materialize(s, std::move(action));
        fLayout.push_back(s);
    }
    // Runs when both lists are complete, as the handlers called from here may look at the whole
    // bar.
    for (size_t i = 0; i < fLayout.size(); ++i)
        RefreshControlState(*fControls[i], fLayout[i]);
    if (dll)
        UpdateToolbarActions(fActions);
}

// Turns one slot into one control at the end of fControls. An action slot whose action could not
// be made still gets a button, without a binding, so that the indices stay matched.
void TCustomRastrumToolbar::Materialize(const TRSToolbarSlot& Slot, std::unique_ptr<TComponent> Action) {
    using SK = TRSToolbarSlotKind;
    // Separators and the painted controls are paint boxes.
    if (Slot.Kind == SK::tskSeparator || Slot.Kind == SK::tskOwnerDrawn) {
        fControls.push_back(Slot.Kind == SK::tskSeparator ? MakeSeparatorBox() : MakeOwnerDrawnControl(Slot));
        return;
    }
    if (Slot.Kind == SK::tskShapeCombo) {
        fControls.push_back(MakeShapeCombo(Slot));
        return;
    }
    const TToolButtonStyle style =
        Slot.Kind == SK::tskDropDown ? TToolButtonStyle::tbsDropDown : TToolButtonStyle::tbsButton;
    auto button = std::make_unique<TToolButton>(nullptr, this, style);
    TToolButton* b = button.get();
    b->SetTag(Slot.ButtonID);
    const int32_t id = Slot.ButtonID;
    switch (Slot.Kind) {
    case SK::tskAction:
        if (Action) {
            // The two handlers below read the button ID back from this tag, so they work for any
            // action class.
            Action->SetTag(id);
            BindToolbarAction(*b, *Action, fKeyboardShortcuts);
            // The toolbar's and the settings' handlers come first: answering Handled stops the
            // action from running or updating itself.
            if (auto* a = dynamic_cast<TAction*>(Action.get())) {
                // The lambdas hold this, which is fine because the toolbar owns the action through
                // fActions and frees it before it goes itself.
                a->OnListExecute = [this](TAction& A) {
                    return ButtonExecute(&A, static_cast<int32_t>(A.Tag()));
                };
                a->OnListUpdate = [this](TAction& A) {
                    return ButtonUpdate(&A, static_cast<int32_t>(A.Tag()));
                };
            }
        }
        break;
    case SK::tskDropDown: {
        // The menu is looked up by button ID and made once. A rebuild finds it again with its
        // items, so it isn't filled anew.
        auto& menu = fMenus[id];
        if (!menu) {
            menu = std::make_unique<TPopupMenu>(nullptr);
            TPopupMenu* m = menu.get();
            // The items are made when the menu first opens, not with the bar. A derived toolbar
            // that fills the menu itself answers true and nothing more happens; otherwise an empty
            // menu is filled, and its items are brought up to date at each opening.
            m->OnPopup = [this, m](TObject*) {
                if (FillOwnDropDown(*m))
                    return;
                if (m->Items().Count() == 0)
                    FillDropDown(*m);
                SyncDropDown(*m);
            };
        }
        menu->SetTag(id);
        b->SetCaption(Slot.Caption);
        b->SetHint(Slot.Caption);
        b->SetDropdownMenu(menu.get());
        b->OnClick = [this, id](TObject* Sender) { DropDownClick(Sender, id); };
        break;
    }
    // These kinds returned above; they are listed to make the switch complete.
    case SK::tskOwnerDrawn:
    case SK::tskSeparator:
    case SK::tskShapeCombo:
        break;
    case SK::tskCustom:
        b->SetCaption(Slot.Caption);
        b->SetHint(Slot.Hint);
        // A custom button has no built-in action, so the answer of the handlers isn't needed.
        b->OnClick = [this, id](TObject* Sender) { ButtonExecute(Sender, id); };
        break;
    }
    ShowImage(*b, Slot.ImageIndex);
    fControls.push_back(std::move(button));
    // Null actions are left out, so an index into fActions is not an index into fControls.
    if (Action)
        fActions.push_back(std::move(Action));
}

// Makes the items of the group whose number is the menu's tag, the button ID. The actions are kept
// in the order of the items that aren't separators; SyncDropDown pairs them again by that order.
void TCustomRastrumToolbar::FillDropDown(TPopupMenu& Menu) {
    auto& owned = fMenuActions[&Menu];
    for (const TRSDropDownMember& m : RSDropDownGroup(static_cast<int32_t>(Menu.Tag()), InpaintAvailable())) {
        if (m.IsSeparator()) {
            Menu.Items().Add("-");
            continue;
        }
        // A member nobody can create is left out without a trace; RSToolbarActionsWithoutCreator
        // is the way to find such names.
        if (!RSToolbarActionRegistered(m.ClassName))
            continue;
        std::unique_ptr<TComponent> action = CreateAction(m.ClassName, &Menu, nullptr);
        if (!action)
            continue;
        ApplyCatalogueSetup(*action, m.Setup);
        // In DLL mode the items work on the toolbar's control too (also a docked toolbar's,
        // whose items would otherwise find no control to work on).
        if (ToolbarsInDllMode())
            LinkToolbarAction(*action, GetAttachedControl());
        TMenuItem* item = Menu.Items().Add("");
        BindMenuAction(*item, *action, /*TopLevel=*/true);
        owned.push_back(std::move(action));
    }
}

void TCustomRastrumToolbar::SyncDropDown(TPopupMenu& Menu) {
    const auto it = fMenuActions.find(&Menu);
    if (it == fMenuActions.end())
        return;
    // Counts actions, while i counts items, and a line moves i alone. With the items A, line, B
    // the actions 0 and 1 go to the items 0 and 2.
    size_t next = 0;
    for (int32_t i = 0; i < Menu.Items().Count() && next < it->second.size(); ++i) {
        TMenuItem* item = Menu.Items().Items(i);
        if (!item->IsLine())
            SyncMenuAction(*item, *it->second[next++]);
    }
}

// No rule in the base: the IDs mean something to the derived toolbar, which overrides this.
void TCustomRastrumToolbar::DropDownClick(TObject* Sender, int32_t ButtonID) {
    (void)Sender;
    (void)ButtonID;
}

// The tick after a change of scale does no more than set the height once more, unless a full
// update was asked for meanwhile, which goes first. Under the lock the timer keeps running, so the
// request isn't lost.
void TCustomRastrumToolbar::TimerTick() {
    if (!fScaleFixPending || fFullUpdatePending) {
        if (fLockUpdate || fDestroying)
            return;
        RefreshButtons(fFullUpdatePending);
    } else {
        UpdateSize();
        fUpdateTimer.SetEnabled(false);
        fScaleFixPending = false;
    }
}

// Decides between a rebuild and a mere refresh of the controls' states. The two early returns
// leave the timer as it is, so a running one tries again until a control is attached and the form
// shows.
void TCustomRastrumToolbar::RefreshButtons(bool Full) {
    if (!GetAttachedControl())
        return;
    // A bar that has no controls yet is built even on a hidden form, so that it is ready when the
    // form appears.
    if (!fControls.empty()) {
        const TCustomForm* form = ParentForm();
        if (form && !form->Visible())
            return; // the timer keeps running: the refresh repeats once the form shows
    }
    fUpdateTimer.SetEnabled(false);
    // Asked before UpdateButtons, which notes the new layer state while fetching the catalogue;
    // afterwards the change could no longer be seen.
    const bool layerChanged = LayerChanged();
    const double scale = GetButtonScale();
    const bool scaleChanged = scale != fLastButtonScale;
    if (scaleChanged || layerChanged || ButtonWidth() != fLastButtonWidth || Full) {
        UpdateButtons();
        if (!scaleChanged)
            return;
        // After a change of scale the height is set again now and once more on the next tick:
        // UpdateToolbar starts the timer and the flag makes TimerTick take its short branch.
        UpdateSize();
        UpdateToolbar(false);
        fScaleFixPending = true;
        return;
    }
    for (size_t i = 0; i < fLayout.size(); ++i)
        RefreshControlState(*fControls[i], fLayout[i]);
    // No idle updates reach a DLL host: the refresh brings the actions up to date.
    if (ToolbarsInDllMode())
        UpdateToolbarActions(fActions);
    Repaint();
}

// Lets the application update a custom button with an ID from 30000 up, and has the painted
// controls draw again. Action buttons need nothing here, as their actions keep them current.
void TCustomRastrumToolbar::RefreshControlState(TWinControl& Control, const TRSToolbarSlot& Slot) {
    if (Slot.Kind == TRSToolbarSlotKind::tskCustom && Slot.ButtonID > 29999)
        ButtonUpdate(&Control, Slot.ButtonID);
    // The painted controls show the view's values as they are now.
    if (Slot.Kind == TRSToolbarSlotKind::tskOwnerDrawn)
        if (auto* box = dynamic_cast<TPaintBox*>(&Control))
            box->Invalidate();
}

// Changes nothing for an index outside the list, so a button without a picture (a negative index)
// passes through unharmed.
void TCustomRastrumToolbar::ShowImage(TToolButton& Button, int32_t Index) {
    if (!fImageList || Index < 0 || Index >= fImageList->Count())
        return;
    // With a grey list a disabled button shows its grey picture; without one the style greys
    // the picture itself.
    if (fGrayImageList && Index < fGrayImageList->Count())
        Button.SetGlyph(ImageListGlyph(*fImageList, Index), ImageListGlyph(*fGrayImageList, Index));
    else
        Button.SetGlyph(ImageListGlyph(*fImageList, Index));
    // Notes the new picture in the button's slot, so the layout tells what is shown. During
    // Materialize the button isn't in fControls yet and nothing matches; its slot already has the
    // index.
    for (size_t i = 0; i < fControls.size() && i < fLayout.size(); ++i)
        if (fControls[i].get() == &Button)
            fLayout[i].ImageIndex = Index;
}

// ---------------------------------------------------------------------------------------

TRastrumViewToolbarParams& GetViewToolbarParams(TRSViewMode Mode) {
    auto& s = *GetGlobalSettings();
    // A mode without a case of its own uses the parameters of the viewing toolbar.
    switch (Mode) {
    case TRSViewMode::rsvEditing:
        return *s.ImageEditingToolbar();
    case TRSViewMode::rsvLayerEditing:
        return *s.LayerEditingToolbar();
    case TRSViewMode::rsvSelection:
        return *s.ImageSelectionToolbar();
    case TRSViewMode::rsvLayerSelection:
        return *s.LayerSelectionToolbar();
    case TRSViewMode::rsvPdfViewing:
        return *s.PdfViewingToolbar();
    case TRSViewMode::rsvPdfEditing:
        return *s.PdfEditingToolbar();
    default:
        return *s.ImageViewingToolbar();
    }
}

TRastrumViewToolbar::TRastrumViewToolbar(TComponent* AOwner) : TCustomRastrumToolbar(AOwner) {}

void TRastrumViewToolbar::SetButtons(const TRastrumViewButtons& V) {
    if (V == fButtons)
        return;
    fButtons = V;
    if (!LockUpdate())
        UpdateButtons();
}

// With buttons set on the toolbar itself the mode doesn't choose them, so no update is asked for.
// Otherwise it is left to the timer, and several changes of mode in a row cost one rebuild.
void TRastrumViewToolbar::SetButtonMode(TRSViewMode V) {
    if (V == fButtonMode)
        return;
    fButtonMode = V;
    if (fButtons.Empty() && !LockUpdate())
        UpdateToolbar(true);
}

// An empty set means no choice was made here, and the settings for the current mode apply.
TRastrumViewButtons TRastrumViewToolbar::CurrentRastrumViewButtons() const {
    return fButtons.Empty() ? GetViewToolbarParams(fButtonMode).Buttons() : fButtons;
}

namespace {

// The first control of class T among Owner's direct children, else depth first through
// its descendants.
template <class T> T* FindInOwner(TComponent* Owner) {
    auto* root = dynamic_cast<TWinControl*>(Owner);
    if (!root)
        return nullptr;
    // The direct children get a pass of their own so that one of them wins over a control nested
    // in an earlier sibling, which a plain depth-first search would meet first.
    for (int32_t i = 0; i < root->ControlCount(); ++i)
        if (auto* t = dynamic_cast<T*>(root->Controls(i)))
            return t;
    // A std::function, because the lambda has to call itself.
    std::function<T*(TWinControl*)> search = [&](TWinControl* c) -> T* {
        for (int32_t i = 0; i < c->ControlCount(); ++i) {
            TControl* child = c->Controls(i);
            if (auto* t = dynamic_cast<T*>(child))
                return t;
            if (auto* w = dynamic_cast<TWinControl*>(child))
                if (T* t = search(w))
                    return t;
        }
        return nullptr;
    };
    return search(root);
}

} // namespace

// A view set explicitly comes first. One found through the owner is searched for on each call and
// not stored, so it can't be left dangling.
TWinControl* TRastrumViewToolbar::GetAttachedControl() const {
    if (fControl)
        return fControl;
    return FindInOwner<TRastrumView>(Owner());
}

// A control that is not a view counts as null and detaches the present one. The rebuild is left to
// the timer.
void TRastrumViewToolbar::SetAttachedControl(TWinControl* Value) {
    auto* view = dynamic_cast<TRastrumView*>(Value);
    TCustomRastrumToolbar::SetAttachedControl(view);
    if (view)
        UpdateToolbar(true);
}

TRastrumView* TRastrumViewToolbar::View() const {
    return dynamic_cast<TRastrumView*>(GetAttachedControl());
}

std::vector<TRSCatalogueItem> TRastrumViewToolbar::CurrentCatalogue(int32_t& ToolbarID, int32_t& Hue) {
    const TRastrumViewToolbarParams& params = GetViewToolbarParams(fButtonMode);
    ToolbarID = RSViewToolbarIDBase + static_cast<int32_t>(fButtonMode);
    // A hue below -999 means none is set here and the settings' one is used: -1000 takes theirs,
    // while -999 is taken as it stands.
    Hue = ImageHue() < -999 ? params.ImageHue() : ImageHue();
    TRSViewCatalogueInput in;
    in.Buttons = CurrentRastrumViewButtons();
    in.Wide = fWideToolbar;
    in.Extra = GetGlobalSettings()->ToolbarsAllowExtraControls();
    in.AutoHideButtons = fAutoHideButtons;
    TRastrumView* view = View();
    in.ViewAttached = view != nullptr;
    if (view) {
        in.Pdf = view->IsPdfViewerEnabled();
        in.AllowMultiSelect = view->LayerOptions().Contains(TRSLayerOption::loAllowMultiSelect);
        if (TRSLayer* layer = view->FirstSelectedLayer()) {
            // The state the buttons are built for; LayerChanged compares against it. With no layer
            // selected the earlier value stays.
            fCurrentStateID = GetLayerStateID(layer);
            in.HasLayer = true;
            in.LayerKind = layer->Kind();
            in.LayerFormatted = layer->CommandFacts().IsFormatted;
        }
    }
    // Done last, when it is known whether the view shows PDF. It replaces the button set for this
    // catalogue and leaves fButtons alone.
    if (in.Pdf)
        in.Buttons = RSPdfViewButtons(in.Buttons);
    return RSViewToolbarCatalogue(in);
}

// Without auto-hiding the buttons don't follow the layer, so selecting another one can't change
// the width. UpdateButtons uses the answer to keep the bar shown, LayerChanged to decide on a
// rebuild.
bool TRastrumViewToolbar::RebuildMayResize() const {
    if (!fAutoHideButtons)
        return false;
    // The groups whose buttons follow the kind of the selected layer.
    const TRastrumViewButtons b = CurrentRastrumViewButtons();
    using B = TRastrumViewButton;
    return b.Contains(B::ivbLayersSize) || b.Contains(B::ivbLayersFont) ||
           b.Contains(B::ivbLayersFontStyle) || b.Contains(B::ivbLayersFontAlignment) ||
           b.Contains(B::ivbLayersProps);
}

// Having no selected layer is no change, so the bar keeps its buttons when a selection is cleared.
// Nor is moving to another layer with the same state ID.
bool TRastrumViewToolbar::LayerChanged() {
    TRastrumView* view = View();
    TRSLayer* layer = view ? view->FirstSelectedLayer() : nullptr;
    if (!layer || GetLayerStateID(layer) == fCurrentStateID)
        return false;
    return RebuildMayResize();
}

// Gives the chosen shape to the selected shape layers, unless the application handles the choice.
// An index outside 0 to TRSShapeCount - 1, such as -1 for no item, is ignored.
void TRastrumViewToolbar::ShapeChosen(TComboBox& Sender, int32_t Index) {
    if (ButtonExecute(&Sender, RSButtonID::ShapeCombo))
        return;
    TRastrumView* view = View();
    if (!view || Index < 0 || Index >= TRSShapeCount)
        return;
    // The selected shape layers that do not have the shape yet.
    std::vector<TRSLayer*> change;
    // A negative ShapeIndex marks a layer that has no shape. With selected layers of shapes 3, 5
    // and 5 and the choice 5, just the first is collected.
    for (int32_t i = 0; i < view->LayersCount(); ++i)
        if (TRSLayer* s = view->GetLayer(i);
            s && s->ShapeIndex() >= 0 && s->Selected() && s->ShapeIndex() != Index)
            change.push_back(s);
    // Ends before the property write and the notification, so choosing the shape that is already
    // there leaves no undo step.
    if (change.empty())
        return;
    // One property write for all of them: one undo step.
    view->LayersSetPropertiesEx(-2, nullptr, "RSLP_Shape", std::to_string(Index),
                                view->LayerOptions().Contains(TRSLayerOption::loAutoUndoChangesByUser),
                                GetMsgWord(TMsgLanguageWords::RSMsg_Shape));
    // Comes after the write, as the ratio to restore belongs to the new shape.
    for (TRSLayer* s : change)
        if (s->AspectRatioLocked())
            s->RestoreAspectRatio(true);
    view->Update();
    NotifyViewActionExecute(&Sender, RSButtonID::ShapeCombo);
}

void TRastrumViewToolbar::NotifyViewActionExecute(TObject* Sender, int32_t ID) {
    TRastrumView* view = View();
    if (view && view->OnActionExecute)
        view->OnActionExecute(view, Sender, ID);
}

namespace {

// Runs the registry row Name on View when the row exists and can run there.
void RunRow(std::string_view Name, TRastrumView& View) {
    if (const TRSCommand* row = Commands().Find(Name))
        RunCommand(*row, TRSCommandContext{&View, nullptr});
}

// The rows that set the PDF view's rotation, in the order a click steps through them.
constexpr const char* kPdfViewRotationRows[] = {"pdf.RotateViewNormal", "pdf.RotateView90",
                                                "pdf.RotateView180", "pdf.RotateView270"};

// The rotation row after the one that is checked on View (after the last: the first).
std::string_view NextPdfViewRotationRow(TRastrumView& View) {
    // The remainder leads from the last row back to the first: with pdf.RotateView270 checked, i
    // is 3 and (3 + 1) % 4 is 0. If no row is checked, the step goes to the first one too.
    constexpr size_t n = std::size(kPdfViewRotationRows);
    for (size_t i = 0; i < n; ++i)
        if (const TRSCommand* row = Commands().Find(kPdfViewRotationRows[i]);
            row && CommandChecked(*row, TRSCommandContext{&View, nullptr}))
            return kPdfViewRotationRows[(i + 1) % n];
    return kPdfViewRotationRows[0];
}

// The view shows a PDF document through its enabled viewer.
bool PdfDocumentShown(TRastrumView& View) {
    // Casting a null viewer gives null, so a view whose viewer isn't enabled answers false.
    auto* viewer = dynamic_cast<TRSPdfViewerInteraction*>(View.EnabledPdfViewer());
    return viewer != nullptr && viewer->DocValid();
}

} // namespace

// What a click on the button itself does, as opposed to its arrow: it picks the group's usual tool
// or runs its main command. An ID without a case, such as 1500, just tells the view's
// OnActionExecute.
void TRastrumViewToolbar::DropDownClick(TObject* Sender, int32_t ButtonID) {
    using MI = TRSMouseInteractItems;
    using ML = TRSMouseInteractLayerItems;
    TRastrumView* view = View();
    switch (ButtonID) {
    case 2048:
    case RSButtonID::MoveLayers:
        // The menu pops up below the button.
        if (auto* b = dynamic_cast<TToolButton*>(Sender); b && b->DropdownMenu()) {
            const TPoint at = b->ClientToScreen(TPoint{0, b->Height()});
            b->DropdownMenu()->Popup(at.X, at.Y);
        }
        // Returns without telling the view, since opening the menu has not carried out anything
        // yet.
        return;
    case 1016:
        if (view)
            view->SetMouseInteractGeneral(TRSMouseInteract{MI::miSelect});
        break;
    case 1017:
        if (view)
            view->SetMouseInteractGeneral(TRSMouseInteract{MI::miMeasureLength});
        break;
    case 1019:
        if (view)
            view->SetMouseInteractLayers(TRSMouseInteractLayers{ML::mlMoveLayers, ML::mlResizeLayers,
                                                                ML::mlRotateLayers, ML::mlCreateImageLayers});
        break;
    case 1041:
        if (view)
            view->SetMouseInteractGeneral(TRSMouseInteract{MI::miRetouchTool});
        break;
    case 1031:
        // The colour adjustments in the effects dialog (resizable, its own size and place).
        if (view)
            RunRow("proc.DoAdjustPreviews", *view);
        break;
    case 1502:
        if (view && view->Enabled())
            RunRow(NextPdfViewRotationRow(*view), *view);
        break;
    case 2003:
        // An image file chosen in the open dialog becomes a new layer.
        if (view)
            RunRow("layer.AddFromFile", *view);
        break;
    default:
        break;
    }
    if (view)
        NotifyViewActionExecute(Sender, ButtonID);
}

// Sets the enabled and pressed state of drop-down buttons and the shape box from the view; other
// controls go to the base. The drop-down buttons have no action that would do it for them.
void TRastrumViewToolbar::RefreshControlState(TWinControl& Control, const TRSToolbarSlot& Slot) {
    using MI = TRSMouseInteractItems;
    using ML = TRSMouseInteractLayerItems;
    auto* b = dynamic_cast<TToolButton*>(&Control);
    TRastrumView* view = View();
    const bool enabled = view && view->Enabled();
    // enabled is tested first and implies a view, so IsEmpty is never reached through a null
    // pointer.
    const auto hasImage = [&](bool Quick) { return enabled && !view->IsEmpty(Quick); };
    // True when at least one of the given tools is active, so a button looks pressed whichever
    // member of its group is in use.
    const auto general = [&](std::initializer_list<MI> Items) {
        if (!view)
            return false;
        for (MI i : Items)
            if (view->MouseInteractGeneral().Contains(i))
                return true;
        return false;
    };
    if (auto* shapes = dynamic_cast<TComboBox*>(&Control);
        shapes && Slot.Kind == TRSToolbarSlotKind::tskShapeCombo) {
        // Shows the current layer's shape; only a shape layer can take one.
        TRSLayer* current = view ? view->CurrentLayer() : nullptr;
        const int32_t shape = current ? current->ShapeIndex() : -1;
        // For a layer without a shape the box keeps its last item and is disabled below.
        if (shape >= 0)
            shapes->SetItemIndex(shape);
        // A shape of 0 or more was read from a current layer, which came from the view, so view
        // can't be null where it is used.
        shapes->SetEnabled(shape >= 0 && view->Enabled());
        shapes->Repaint();
        return;
    }
    if (!b || Slot.Kind != TRSToolbarSlotKind::tskDropDown) {
        TCustomRastrumToolbar::RefreshControlState(Control, Slot);
        return;
    }
    switch (Slot.ButtonID) {
    case 1016:
        b->SetEnabled(hasImage(true));
        b->SetDown(general({MI::miSelect, MI::miSelectPolygon, MI::miSelectCircle, MI::miSelectMagicWand,
                            MI::miSelectLasso, MI::miSelectChromaKey}));
        break;
    case 1017:
        b->SetEnabled(hasImage(false));
        b->SetDown(general({MI::miMeasureLength, MI::miMeasureRect, MI::miMeasureEllipse, MI::miMeasurePath,
                            MI::miMeasureAngle}));
        break;
    case 1019: {
        bool down = false;
        // Looks for the creating tools alone. The set that a click on this button chooses contains
        // mlCreateImageLayers, so the button shows pressed after it.
        if (view)
            for (ML i :
                 {ML::mlCreateImageLayers, ML::mlCreateShapeLayers, ML::mlCreateTextLayers,
                  ML::mlClickCreateLineLayers, ML::mlClickCreatePolylineLayers, ML::mlClickCreateAngleLayers})
                down = down || view->MouseInteractLayers().Contains(i);
        b->SetDown(down);
        b->SetEnabled(enabled);
        break;
    }
    case 1031:
        // No pressed state here: the button runs a command and doesn't select a tool.
        b->SetEnabled(hasImage(false));
        break;
    case 1041: {
        // The background eraser is the brush tool with the smart eraser fill.
        auto* brush = view ? dynamic_cast<TRSCursorToolInteraction*>(view->BrushTool()) : nullptr;
        // All three conditions matter, since the brush object may keep its fill while another tool
        // is active.
        const bool smartEraser =
            general({MI::miBrushTool}) && brush && brush->BrushFill() == TRSBrushFill::rsbfSmartEraser;
        b->SetEnabled(hasImage(false));
        b->SetDown(general({MI::miRetouchTool}) || smartEraser);
        break;
    }
    case 1500:
        // enabled comes first and guards the dereference of view.
        b->SetEnabled(enabled && PdfDocumentShown(*view));
        b->SetDown(general({MI::miSelect, MI::miSelectPolygon, MI::miSelectCircle, MI::miSelectZoom,
                            MI::miSelectLasso, MI::miPdfSelectRgn}));
        break;
    case 1502:
        b->SetEnabled(enabled && PdfDocumentShown(*view));
        break;
    case 2003:
        b->SetEnabled(enabled);
        break;
    case 2048:
        // Needs two layers in the view, whereas the next case needs two that are selected.
        b->SetEnabled(enabled && view->LayersCount() > 1);
        break;
    case RSButtonID::MoveLayers:
        b->SetEnabled(enabled && view->LayersSelCount(false) > 1);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------

TRSRichEditToolbar::TRSRichEditToolbar(TComponent* AOwner) : TCustomRastrumToolbar(AOwner) {
    fWideToolbar = true;
}

void TRSRichEditToolbar::SetButtons(const TRSRichEditButtons& V) {
    if (V == fButtons)
        return;
    fButtons = V;
    if (!LockUpdate())
        UpdateButtons();
}

// As in the view toolbar, the explicit control comes first and the search through the owner is
// repeated on each call.
TWinControl* TRSRichEditToolbar::GetAttachedControl() const {
    if (fControl)
        return fControl;
    return FindInOwner<TRSRichEdit>(Owner());
}

// Any TRichEditBox can be attached, but the update is asked for here just for a TRSRichEdit; with
// another editor the caller has to start one. Other controls detach.
void TRSRichEditToolbar::SetAttachedControl(TWinControl* Value) {
    auto* edit = dynamic_cast<TRichEditBox*>(Value);
    TCustomRastrumToolbar::SetAttachedControl(edit);
    if (dynamic_cast<TRSRichEdit*>(edit))
        UpdateToolbar(true);
}

std::vector<TRSCatalogueItem> TRSRichEditToolbar::CurrentCatalogue(int32_t& ToolbarID, int32_t& Hue) {
    const TRSRichEditToolbarParams& params = *GetGlobalSettings()->RichEditorToolbar();
    ToolbarID = RSRichEditToolbarID;
    Hue = ImageHue() < -999 ? params.ImageHue() : ImageHue();
    // Without an editor the catalogue is empty and the bar offers no built-in buttons. ToolbarID
    // and Hue are set before this, because UpdateButtons goes on to use them.
    if (!dynamic_cast<TRichEditBox*>(GetAttachedControl()))
        return {};
    TRSRichEditCatalogueInput in;
    // As with the view toolbar, an empty set hands the choice to the settings.
    in.Buttons = fButtons.Empty() ? params.Buttons() : fButtons;
    in.Wide = fWideToolbar;
    in.Extra = GetGlobalSettings()->ToolbarsAllowExtraControls();
    return RSRichEditToolbarCatalogue(in);
}

} // namespace rs
