#pragma once
// The toolbar button catalogue: which controls each button group of an image-view or
// rich-edit toolbar adds, left to right, with their button IDs (the controls' Tag) and
// picture numbers, read from the layout tables (rsxcommandlayout.h); the drop-down groups
// that fill the drop-down menus and context sub-menus; and the rules that assemble a
// catalogue into the controls of one toolbar (the include test, separators, custom buttons).
// Everything here is data and functions of their input (and of the layout entries programs
// added), so a toolbar, a context menu and a test read the same lists.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rsinteracttypes.h"
#include "rslayerowner.h"
#include "rssettings_types.h"
#include "rsxcommandlayout.h"

namespace rs {

enum class TRSCatalogueKind : uint8_t {
    ckAction,         // a tool button showing an action of class ClassName
    ckDropDown,       // a drop-down button; its menu is the drop-down group of ButtonID
    ckOwnerDrawn,     // a painted control (only when extra controls are allowed)
    ckShapeCombo,     // the shape list of a shape layer
    ckSeparatorPoint, // a group boundary: a separator only between two controls
};

struct TRSCatalogueItem {
    TRSCatalogueKind Kind = TRSCatalogueKind::ckSeparatorPoint;
    int32_t ButtonID = 0;
    int32_t ImageID = 0;        // picture resource number (0: none)
    const char* ClassName = ""; // ckAction: the action class the button shows
    const char* Caption = "";   // ckDropDown: caption word (English); ckOwnerDrawn: hint
    int32_t Width = 0;          // ckOwnerDrawn, ckShapeCombo: width in pixels
    TRSCatalogueSetup Setup = TRSCatalogueSetup::csNone;
};

// What the image-view groups depend on besides the group set.
struct TRSViewCatalogueInput {
    TRastrumViewButtons Buttons;
    bool Pdf = false;            // the attached view shows a PDF document
    bool Wide = false;           // the toolbar's WideToolbar
    bool Extra = true;           // the settings' ToolbarsAllowExtraControls
    bool AutoHideButtons = true; // the toolbar's AutoHideButtons
    bool HasLayer = false;       // the view has a first selected layer
    TRSLayerKind LayerKind = TRSLayerKind::rslkImage;
    bool LayerFormatted = false; // that layer is a formatted text layer
    bool ViewAttached = false;
    bool AllowMultiSelect = false; // the view's LayerOptions hold loAllowMultiSelect
};

struct TRSRichEditCatalogueInput {
    TRSRichEditButtons Buttons;
    bool Wide = true;
    bool Extra = true;
};

// The groups a PDF view's toolbar keeps: Open to Mouse Select, Rotate and Other.
TRastrumViewButtons RSPdfViewButtons(const TRastrumViewButtons& Buttons);

// The image-view catalogue for Input, left to right (separator points included), then the
// buttons programs added (RSAddLayoutEntry) after a separator point. The PDF reduction of the
// groups is the caller's (RSPdfViewButtons).
std::vector<TRSCatalogueItem> RSViewToolbarCatalogue(const TRSViewCatalogueInput& Input);
// The rich-edit catalogue for Input, left to right.
std::vector<TRSCatalogueItem> RSRichEditToolbarCatalogue(const TRSRichEditCatalogueInput& Input);

// One member of a drop-down group: an action class, or a menu separator (ClassName "-").
// A member's picture is its action's own image index.
struct TRSDropDownMember {
    const char* ClassName = "-";
    TRSCatalogueSetup Setup = TRSCatalogueSetup::csNone;
    bool IsSeparator() const { return ClassName[0] == '-' && ClassName[1] == '\0'; }
};
// The members of drop-down group GroupID in menu order; an unknown ID gives none. The
// inpainting tool is listed only when InpaintAvailable.
std::vector<TRSDropDownMember> RSDropDownGroup(int32_t GroupID, bool InpaintAvailable);

// The toolbar's default group sets per view mode (the global settings' parameters).
TRastrumViewButtons RSDefaultViewButtons(TRSViewMode Mode);
TRSRichEditButtons RSDefaultRichEditButtons();

// --- Assembling a catalogue into the controls of a toolbar ------------------------------

enum class TRSToolbarSlotKind : uint8_t {
    tskAction,
    tskDropDown,
    tskOwnerDrawn,
    tskShapeCombo,
    tskSeparator,
    tskCustom
};

// One control of a built toolbar, in display order.
struct TRSToolbarSlot {
    TRSToolbarSlotKind Kind = TRSToolbarSlotKind::tskSeparator;
    int32_t ButtonID = 0; // the control's Tag (0 for separators)
    int32_t ImageIndex = -1;
    std::string Caption;                    // drop-down and custom buttons
    std::string Hint;                       // owner-drawn and custom buttons
    int32_t Width = 0;                      // owner-drawn controls, the shape list
    const TRSCatalogueItem* Item = nullptr; // the catalogue entry (none for separators and custom buttons)
};

// How a toolbar decides and extends: the include test (the toolbar's and the settings'
// OnAddButton), the custom-button handlers (both may be empty) and whether a catalogue
// action can be made at all (a class without a creator is left out like a refused one).
struct TRSToolbarAssembly {
    int32_t ToolbarID = 0;
    bool Extra = true;
    std::function<bool(int32_t ButtonID)> Include;
    std::function<bool(const char* ClassName)> CanCreate;
    // Asked with the toolbar as Sender; the settings' handler after the toolbar's one.
    TRSAddCustomButtonEvent OnAddCustomButton;
    TRSAddCustomButtonEvent OnAddCustomToolbarButton;
    TObject* Sender = nullptr;
};

// The controls of a toolbar built from Items, left to right. Separators stand only between
// two controls and never twice in a row; custom buttons sit immediately left of the button
// whose ID they were offered (left of the previous custom button in a chain), offered -1
// at the right end and 0 at the left end. With a custom-button handler assigned, a pending
// separator is placed before asking it even when it adds nothing.
std::vector<TRSToolbarSlot> RSAssembleToolbar(const std::vector<TRSCatalogueItem>& Items,
                                              const TRSToolbarAssembly& Assembly);

// Layer state of a layer for toolbar rebuilds: 104 for a formatted text layer, else the
// ordinal of its kind.
int32_t RSLayerStateID(TRSLayerKind Kind, bool Formatted);

} // namespace rs
