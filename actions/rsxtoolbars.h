#pragma once
// Toolbars that fill themselves: from a set of button groups (the catalogue,
// rsxtoolbars_catalogue.h) a toolbar creates the ready-made actions, a tool button for each,
// drop-down buttons whose menus fill on first opening, separators and the owner-drawn
// controls, and its own picture lists from the resources 2000 to 2132. TRastrumViewToolbar
// drives an image view and can follow the view's mode; TRSRichEditToolbar drives a rich edit.
//
// Controls are created in display order, each with its button ID as Tag. Changes that need
// no immediate rebuild restart the update timer (the settings' ProcessingDelayInterval), so
// a burst of changes costs one rebuild; a toolbar on a hidden form waits until it is shown.
// Every button shows an action made by the creator registered for the catalogue's class
// name (RSRegisterToolbarAction); a class without a creator leaves its button out.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controls.h"
#include "imglist.h"
#include "menus.h"
#include "paintbox.h"
#include "rsdefs.h"
#include "rssettings.h"
#include "rsxtoolbars_catalogue.h"
#include "stdctrls.h"
#include "timers.h"

namespace rs {

class TCustomForm;
class TRastrumView;
class TRSLayer;

// Sizes of a toolbar at a button scale: button height Scale x 6 + 24 and pictures Scale x 24,
// both rounded to the nearest integer, halves to the even neighbour.
int32_t RSToolbarButtonHeight(double Scale);
int32_t RSToolbarImageSize(double Scale);

// Makes the action shown by a button or menu item of class ClassName, owned by Owner.
using TRSToolbarActionCreator =
    std::function<std::unique_ptr<TComponent>(TComponent* Owner, const TRSCatalogueItem* Item)>;
// Registers (or, with an empty Creator, removes) the creator of an action class.
void RSRegisterToolbarAction(const std::string& ClassName, TRSToolbarActionCreator Creator);
bool RSToolbarActionRegistered(const std::string& ClassName);
// The creators of the action families of this library (rsxtoolbars_creators.cpp).
std::map<std::string, TRSToolbarActionCreator> StandardToolbarActionCreators();
// Gives an action made for a catalogue entry or drop-down member the set-up it names.
void ApplyCatalogueSetup(TComponent& Action, TRSCatalogueSetup Setup);
// The set-up of drop-down group GroupID's member ClassName (none when it is no member).
TRSCatalogueSetup RSDropDownMemberSetup(int32_t GroupID, const std::string& ClassName);
// The catalogue's action classes that have no creator yet, in catalogue order.
std::vector<std::string> RSToolbarActionsWithoutCreator();

// How a button or menu item shows an action: caption, hint, picture, enabled and checked
// state follow the action; a click runs it. Without KeyboardShortcuts the action loses its
// shortcut. TopLevel: an item of a menu's top level shows no picture.
void BindToolbarAction(TToolButton& Button, TComponent& Action, bool KeyboardShortcuts);
void BindMenuAction(TMenuItem& Item, TComponent& Action, bool TopLevel);
// Brings a menu item up to date with its action (on every opening of the menu).
void SyncMenuAction(TMenuItem& Item, TComponent& Action);

// DLL mode (the settings' EnableDLLMode): the host runs no idle updates of actions and its
// focus is not the components'. A toolbar then links each action it shows to its own view or
// editor (LinkToolbarAction): the action updates for and runs on that control alone, from a
// click as from the toolbar's refresh, which brings every action it owns up to date
// (UpdateToolbarActions) after each rebuild and state refresh.
bool ToolbarsInDllMode();
void LinkToolbarAction(TComponent& Action, TWinControl* Control);
void UpdateToolbarActions(const std::vector<std::unique_ptr<TComponent>>& Actions);

// Layer state of a layer (104 for a formatted text layer, else the ordinal of its kind).
int32_t GetLayerStateID(const TRSLayer* Layer);

class TCustomRastrumToolbar : public TToolBar, public IRSRegisteredToolbar, public IRSLanguageUpdatable {
  public:
    explicit TCustomRastrumToolbar(TComponent* AOwner = nullptr);
    ~TCustomRastrumToolbar() override;

    // While true nothing rebuilds; unlocking rebuilds once.
    bool LockUpdate() const { return fLockUpdate; }
    void SetLockUpdate(bool V);
    // False: every created action loses its shortcut.
    bool KeyboardShortcuts() const { return fKeyboardShortcuts; }
    void SetKeyboardShortcuts(bool V);
    // Below -999: the hue of the settings' parameters.
    int32_t ImageHue() const { return fImageHue; }
    void SetImageHue(int32_t V);
    bool AutoScale() const { return fAutoScale; }
    void SetAutoScale(bool V);
    // An extra factor on the button size.
    double Scaling() const { return fScaling; }
    void SetScaling(double V);
    bool WideToolbar() const { return fWideToolbar; }
    void SetWideToolbar(bool V);
    bool AlwaysSetRedraw() const { return fAlwaysSetRedraw; }
    void SetAlwaysSetRedraw(bool V) { fAlwaysSetRedraw = V; }
    // The toolbar hides its parent (a hover window) while it rebuilds.
    bool HideParent() const { return fHideParent; }
    void SetHideParent(bool V) { fHideParent = V; }
    bool HoverToolbar() const { return fHoverToolbar; }
    void SetHoverToolbar(bool V) { fHoverToolbar = V; }
    // Sets the field alone, without a rebuild (the hover windows' set-up).
    void InitKeyboardShortcuts(bool V) { fKeyboardShortcuts = V; }

    TRSAddButtonEvent OnAddButton;
    TRSAddButtonImageEvent OnAddButtonImage;
    TRSAddCustomButtonEvent OnAddCustomButton;
    TRSActionEvent OnActionExecute;
    TRSActionEvent OnActionUpdate;

    // The rebuild.
    void UpdateButtons();
    void InitializeButtons() { UpdateButtons(); }
    void UpdateLanguage() override;
    // Restarts the update timer; FullUpdate asks the next tick for a full rebuild.
    void UpdateToolbar(bool FullUpdate) override;
    bool ToolbarVisible() const override;
    // Rebuilds when something structural changed (scale, layer kind, Full), else refreshes
    // the state of the drop-down buttons and owner-drawn controls.
    void RefreshButtons(bool Full);
    // Button height and width from the button scale.
    void UpdateSize();
    double GetButtonScale() const;
    int32_t ButtonHeight() const { return fButtonHeight; }
    int32_t ButtonWidth() const { return fButtonHeight; }

    // The application's say on a click or a state update: the toolbar's event, then the
    // settings' one; true when one of them handled it.
    bool ButtonExecute(TObject* Sender, int32_t ButtonID);
    bool ButtonUpdate(TObject* Sender, int32_t ButtonID);

    virtual TWinControl* GetAttachedControl() const = 0;
    virtual void SetAttachedControl(TWinControl* Value);
    void SetParent(TWinControl* AParent) override;

    // The controls of the last rebuild in display order, and their windows (the same index).
    const std::vector<TRSToolbarSlot>& Layout() const { return fLayout; }
    TWinControl* LayoutControl(size_t Index) const { return fControls.at(Index).get(); }
    // The IDs of Layout, separators as 0.
    std::vector<int32_t> ControlIDs() const;
    // The actions of the last rebuild, one per action button (the button at the same
    // position among the action slots).
    const std::vector<std::unique_ptr<TComponent>>& Actions() const { return fActions; }
    // Rebuilds run so far.
    int64_t RebuildCount() const { return fRebuildCount; }
    // The picture list (built on demand; nullptr before the first rebuild).
    TImageList* ImageList() const { return fImageList.get(); }
    TImageList* GrayImageList() const { return fGrayImageList.get(); }
    // The drop-down menu of a drop-down button (created with the button, kept across
    // rebuilds); nullptr when none was made.
    TPopupMenu* DropDownMenu(int32_t ButtonID) const;
    // The update timer (tests look whether it still runs).
    const TTimer& UpdateTimer() const { return fUpdateTimer; }
    int32_t CurrentStateID() const { return fCurrentStateID; }

  protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;
    // The catalogue of the current inputs, the toolbar ID and the hue the parameters give.
    virtual std::vector<TRSCatalogueItem> CurrentCatalogue(int32_t& ToolbarID, int32_t& Hue) = 0;
    // True when the layer kind of the attached view changed since the last rebuild in a way
    // that changes the buttons.
    virtual bool LayerChanged() { return false; }
    // Applies the state rules of drop-down buttons and owner-drawn controls.
    virtual void RefreshControlState(TWinControl& Control, const TRSToolbarSlot& Slot);
    bool Destroying() const { return fDestroying; }
    // A click on the button part of a drop-down button.
    virtual void DropDownClick(TObject* Sender, int32_t ButtonID);
    // Fills a drop-down menu of the toolbar's own (not a catalogue group) each time it opens;
    // false for a menu of a catalogue group.
    virtual bool FillOwnDropDown(TPopupMenu& Menu) {
        (void)Menu;
        return false;
    }
    // Shows picture Index of the toolbar's list on Button (and in its slot of Layout); with a
    // grey list, its picture Index is what the button shows while disabled.
    void ShowImage(TToolButton& Button, int32_t Index);
    // True when a rebuild may change the bar's width (the layer-kind groups follow the
    // selected layer): the bar then stays shown while it rebuilds and the attached view lays
    // itself out again afterwards.
    virtual bool RebuildMayResize() const { return false; }
    // The user chose Index in the shape list (Sender); the application's say comes first.
    virtual void ShapeChosen(TComboBox& Sender, int32_t Index);

    TWinControl* fControl = nullptr;
    bool fWideToolbar = false;
    int32_t fCurrentStateID = -1;
    bool fAutoHideButtons = true;

  private:
    // The painted controls and the separators (rsxtoolbars_controls.cpp).
    std::unique_ptr<TPaintBox> MakeOwnerDrawnControl(const TRSToolbarSlot& Slot);
    std::unique_ptr<TPaintBox> MakeSeparatorBox();
    // The shape list: the 112 shapes drawn by the shape picker (rsxtoolbars_controls.cpp).
    std::unique_ptr<TComboBox> MakeShapeCombo(const TRSToolbarSlot& Slot);
    void OwnerDrawnClick(TControl& Sender, int32_t ButtonID);
    void TimerTick();
    void BuildImageLists(int32_t Hue);
    void FreeControls();
    void Materialize(const TRSToolbarSlot& Slot, std::unique_ptr<TComponent> Action);
    void FillDropDown(TPopupMenu& Menu);
    void SyncDropDown(TPopupMenu& Menu);
    TCustomForm* ParentForm() const;

    bool fLockUpdate = false;
    bool fHoverToolbar = false;
    bool fKeyboardShortcuts = true;
    int32_t fImageHue = -1000;
    bool fAutoScale = true;
    double fScaling = 1.0;
    bool fAlwaysSetRedraw = false;
    bool fHideParent = false;
    bool fFullUpdatePending = true;
    bool fScaleFixPending = false;
    bool fDestroying = false;
    int32_t fLastButtonWidth = 0;
    double fLastButtonScale = 1.0;
    int32_t fButtonHeight = 30;
    int64_t fRebuildCount = 0;
    TTimer fUpdateTimer;
    std::unique_ptr<TImageList> fImageList;
    std::unique_ptr<TImageList> fGrayImageList;
    std::vector<TRSCatalogueItem> fCatalogue;
    std::vector<TRSToolbarSlot> fLayout;
    std::vector<std::unique_ptr<TWinControl>> fControls;
    std::vector<std::unique_ptr<TComponent>> fActions;
    std::map<int32_t, std::unique_ptr<TPopupMenu>> fMenus;
    std::map<TPopupMenu*, std::vector<std::unique_ptr<TComponent>>> fMenuActions;
};

// A toolbar for an image view: its groups follow the view's mode (from the settings) unless
// Buttons names them.
class TRastrumViewToolbar : public TCustomRastrumToolbar {
  public:
    explicit TRastrumViewToolbar(TComponent* AOwner = nullptr);

    bool AutoHideButtons() const { return fAutoHideButtons; }
    void SetAutoHideButtons(bool V) { fAutoHideButtons = V; }
    // Empty: the set of the current mode, from the settings.
    const TRastrumViewButtons& Buttons() const { return fButtons; }
    void SetButtons(const TRastrumViewButtons& V);
    TRSViewMode ButtonMode() const { return fButtonMode; }
    void SetButtonMode(TRSViewMode V);
    TWinControl* AttachedRastrumView() const { return GetAttachedControl(); }
    void SetAttachedRastrumView(TWinControl* V) { SetAttachedControl(V); }
    TRastrumViewButtons CurrentRastrumViewButtons() const;

    TWinControl* GetAttachedControl() const override;
    void SetAttachedControl(TWinControl* Value) override;

    // Fires the attached view's OnActionExecute with Sender as the action and ID (the
    // drop-down buttons and painted controls after acting).
    void NotifyViewActionExecute(TObject* Sender, int32_t ID);

  protected:
    std::vector<TRSCatalogueItem> CurrentCatalogue(int32_t& ToolbarID, int32_t& Hue) override;
    bool LayerChanged() override;
    void DropDownClick(TObject* Sender, int32_t ButtonID) override;
    void RefreshControlState(TWinControl& Control, const TRSToolbarSlot& Slot) override;
    bool RebuildMayResize() const override;
    // Gives the selected shape layers the chosen shape, as one undo step.
    void ShapeChosen(TComboBox& Sender, int32_t Index) override;

  private:
    TRastrumView* View() const;
    TRastrumViewButtons fButtons;
    TRSViewMode fButtonMode = TRSViewMode::rsvEditing;
};

// The parameters of the settings for a view mode.
TRastrumViewToolbarParams& GetViewToolbarParams(TRSViewMode Mode);

// A toolbar for a rich edit.
class TRSRichEditToolbar : public TCustomRastrumToolbar {
  public:
    explicit TRSRichEditToolbar(TComponent* AOwner = nullptr);

    const TRSRichEditButtons& Buttons() const { return fButtons; }
    void SetButtons(const TRSRichEditButtons& V);
    TWinControl* AttachedRichEdit() const { return GetAttachedControl(); }
    void SetAttachedRichEdit(TWinControl* V) { SetAttachedControl(V); }

    TWinControl* GetAttachedControl() const override;
    void SetAttachedControl(TWinControl* Value) override;

  protected:
    std::vector<TRSCatalogueItem> CurrentCatalogue(int32_t& ToolbarID, int32_t& Hue) override;
    // The alignment drop-down (rsxtoolbars_controls.cpp).
    void DropDownClick(TObject* Sender, int32_t ButtonID) override;
    bool FillOwnDropDown(TPopupMenu& Menu) override;
    void RefreshControlState(TWinControl& Control, const TRSToolbarSlot& Slot) override;

  private:
    TRSRichEditButtons fButtons = RSDefaultRichEditButtons();
};

} // namespace rs
