#pragma once
// Where the ready-made commands show: the layouts of the toolbars and context menus as data apart
// from the commands. A layout is a table of entries, each an ID (the item's or button's Tag, what
// OnAddPopupMenuItem and the toolbar's include test are asked with), a command (the action class,
// "Class:Argument" for one made with an argument) and the surfaces it shows on, plus the button
// group whose presence shows it and what else its place asks (TRSLayoutWhen). A builder walks its
// surface's table in order (the toolbar catalogue, rsxtoolbars_catalogue.h; the one menu builder,
// rsxpopupmenus.h); it says which conditions hold for the control it builds for and names no
// command itself.
//
// The image view's toolbar and context menu are one table: an entry stands on both where they
// show a command alike, on one where their order or conditions differ. The image view's menu and
// the layer list's menu share one block of layer commands (RSLayerCommandsLayout), each under
// IDs of its own; the thumbnail view's menus (a thumbnail or folder view, a layer list) are one
// builder over two tables.
//
// A program adds a command to the toolbars and menus with one entry (RSAddLayoutEntry): the
// image view's toolbar shows it at its right end, the menus at their end (after a line), when
// its group is in the surface's set. With a presented command (RSRegisterPresentedCommand: the
// row and its presentation in one record) that is all a new command needs.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rscommands.h"
#include "rsmsgwords.h"
#include "rssettings_types.h"
#include "rsxactions.h"
#include "tset.h"

namespace rs {

// Button IDs the catalogue names more than once or that callers test for.
namespace RSButtonID {
inline constexpr int32_t ZoomBox = 1008;
inline constexpr int32_t ZoomFullSize = 1011;
// Fit of a PDF toolbar: a number of its own, so a handler can tell it from zoom full size.
inline constexpr int32_t PdfFit = 1510;
inline constexpr int32_t SelectColor = 1034;
inline constexpr int32_t ShapeCombo = 2035;
inline constexpr int32_t MoveLayers = 2053;
inline constexpr int32_t LayerFontColor = 2028;
inline constexpr int32_t RichEditFontColor = 6008;
inline constexpr int32_t RichEditAlignment = 6012;
} // namespace RSButtonID

// Toolbar IDs passed to OnAddButton: a view toolbar's is 10000 + the ordinal of its mode.
inline constexpr int32_t RSViewToolbarIDBase = 10000;
inline constexpr int32_t RSRichEditToolbarID = 13000;
// Picture resources of toolbars and menus; image index = number - RSFirstButtonImage.
inline constexpr int32_t RSFirstButtonImage = 2000;
inline constexpr int32_t RSLastButtonImage = 2132;

// Set-up an action gets beyond its class defaults when the catalogue creates it.
enum class TRSCatalogueSetup : uint8_t {
    csNone,
    csPdfFileType,     // PDF toolbars: open and save limited to the PDF type (18)
    csAllowEditing,    // the layer mouse modes: created with AllowEditing true
    csAutoSaveChanges, // the thumbnail view's editing commands: their change goes to the file
};

// The toolbars and menus a layout entry can show on.
enum class TRSSurface : uint8_t {
    sfViewToolbar = 0,     // the image view's toolbar
    sfViewMenu = 1,        // the image view's context menu
    sfRichEditToolbar = 2, // the rich-text editor's toolbar
    sfEditMenu = 3,        // the rich-text editor's and the edit box's context menu
    sfMViewMenu = 4,       // the thumbnail and folder views' context menu
    sfLayerListMenu = 5,   // a layer list's context menu
};
using TRSSurfaces = TSet<TRSSurface, 8>;

enum class TRSLayoutKind : uint8_t {
    lkAction,     // an item or button showing a new action of class Command
    lkSubMenu,    // a sub-menu captioned Caption, or a toolbar's drop-down button captioned
                  // Text: the actions Members, or (none listed) those of the drop-down group ID
    lkOwnerDrawn, // a painted toolbar control (Width, hint Text), only where extra controls are allowed
    lkShapeList,  // the shape list of a shape layer (Width, hint Text)
    lkSeparator,  // a group boundary: a line only between two items or controls
    lkBlock,      // the entries of Block, walked in place
};

// What an entry's place asks besides its group; the surface's builder says which hold for the
// control it is made for (a layer condition about the first selected layer; a toolbar that
// does not hide its layer buttons holds every layer condition).
enum class TRSLayoutWhen : uint8_t {
    lwPdf = 0,       // the view shows a document in its PDF viewer
    lwNotPdf,        // it does not
    lwNoImageOpen,   // the toolbar's group set lacks the image's open group
    lwNoImageSave,   // ... the image's save group
    lwWide,          // the toolbar is wide (WideToolbar)
    lwNarrow,        // it is not
    lwExtra,         // the settings allow the toolbars' painted controls
    lwNoExtra,       // they do not
    lwColorDropDown, // a narrow toolbar with a colour group: the colour commands in a drop-down
    lwLayerFont,     // the layer's font applies (a plain text box, a layer with a label)
    lwPlainText,     // the layer is a text box that is not formatted
    lwShapeList,     // the layer draws a shape from the shape list
    lwImageFile,     // the layer has an image file
    lwEditText,      // the layer's text can be edited
    lwLineLayer,     // the layer has line ends
    lwClosePath,     // the layer is a polyline that can be closed
    lwAngle,         // the layer is an angle
    lwTextBox,       // the layer is a text box
    lwAspectRatio,   // the layer has an aspect ratio to restore
    lwMultiSelect,   // several can be selected (layers of the view, images of the thumbnail view)
    lwRich,          // the edit control is the rich-text editor (not the edit box)
    lwFolder,        // the thumbnail view is a folder view
    lwColumnsStyle,  // the thumbnail view shows columns
    lwViewOther,     // the menu's group set holds the other view items
    lwNoViewOther,   // it does not
};
using TRSLayoutWhens = TSet<TRSLayoutWhen, 32>;

struct TRSLayoutEntry {
    TRSLayoutKind Kind = TRSLayoutKind::lkSeparator;
    TRSSurfaces Surfaces; // where the entry shows
    int32_t Group = -1;   // the ordinal of the surface's button group that shows it (-1: always)
    TRSLayoutWhens When;  // every one must hold
    int32_t ID = 0;
    const char* Command = ""; // lkAction: the action class
    int32_t Picture = 0;      // picture resource number (0: none; -1: a check item's mark)
    TRSCatalogueSetup Setup = TRSCatalogueSetup::csNone;
    TMsgLanguageWords Caption = rsNoMsgWord;    // lkSubMenu on a menu
    const char* Text = "";                      // a toolbar's drop-down caption, a painted control's hint
    int32_t Width = 0;                          // lkOwnerDrawn, lkShapeList
    std::span<const char* const> Members = {};  // lkSubMenu ("-": a separator)
    std::span<const TRSLayoutEntry> Block = {}; // lkBlock
    // The layer list's menu shows the image view's layer block with IDs and groups of its own:
    // the entry's there (LayerListID 0: the entry is not on that menu).
    int32_t LayerListID = 0;
    int32_t LayerListGroup = -1;
};

// The built-in layouts: the image view's toolbar and context menu (one table, an entry on
// both where they show the command alike), the rich-text editor's toolbar, the edit controls',
// the thumbnail view's and the layer list's context menus.
std::span<const TRSLayoutEntry> RSViewLayout();
std::span<const TRSLayoutEntry> RSRichEditToolbarLayout();
std::span<const TRSLayoutEntry> RSEditMenuLayout();
std::span<const TRSLayoutEntry> RSMViewMenuLayout();
std::span<const TRSLayoutEntry> RSLayerListMenuLayout();
// The layer commands the image view's toolbar and menu and the layer list's menu show.
std::span<const TRSLayoutEntry> RSLayerCommandsLayout();

// Walks Layout for Surface: calls Visit for each entry whose surfaces hold Surface, whose group
// Has and whose conditions all hold, blocks walked in place.
void WalkLayout(std::span<const TRSLayoutEntry> Layout, TRSSurface Surface,
                const std::function<bool(int32_t Group)>& Has, const TRSLayoutWhens& Holds,
                const std::function<void(const TRSLayoutEntry&)>& Visit);
// Every action and sub-menu entry of Layout (blocks included), whatever its surfaces and conditions.
std::vector<const TRSLayoutEntry*> LayoutActionEntries(std::span<const TRSLayoutEntry> Layout);

// The entries a program added, in the order added (RSAddLayoutEntry, RSRemoveLayoutEntries).
// An entry's Command is kept as a copy.
void RSAddLayoutEntry(const TRSLayoutEntry& Entry);
void RSRemoveLayoutEntries(std::string_view Command);
std::span<const TRSLayoutEntry> RSProgramLayout();

// A command and its presentation in one record: the row's name, enable rule, run and check
// state, and the words, picture, type, properties and shortcut its actions and items show.
struct TRSPresentedCommand {
    TRSActionDef Presentation; // ClassName: the action class programs and layouts name;
                               // Command: the row's name
    std::string Category;
    std::function<bool(const TRSCommandContext&)> Enabled;
    std::function<bool(TRSCommandContext&)> Execute;
    std::function<bool(const TRSCommandContext&)> Checked;
};
// Registers the row (caption word, hint and style read from the presentation) and makes its
// class known to the toolbars and menus: an image-view action made from the presentation
// (TRSTableViewAction). Registering a class again replaces it.
void RSRegisterPresentedCommand(TRSPresentedCommand Command);
// Removes the row and the class.
void RSUnregisterPresentedCommand(std::string_view ClassName);
// A new action of a presented command's class, or null.
std::unique_ptr<TBaseRastrumViewAction> CreatePresentedAction(std::string_view ClassName, TComponent* AOwner);
// The presentations registered, in the order registered; the one of ClassName or null.
std::vector<const TRSActionDef*> PresentedCommands();
const TRSActionDef* FindPresentedCommand(std::string_view ClassName);

} // namespace rs
