// The layouts of the toolbars and context menus, the entries programs add, and presented
// commands (see rsxcommandlayout.h).
#include "rsxcommandlayout.h"

#include <deque>
#include <memory>
#include <set>
#include <utility>

namespace rs {

namespace {

using enum TRSLayoutWhen;
using K = TRSLayoutKind;
using Setup = TRSCatalogueSetup;
using VB = TRastrumViewButton;
using RB = TRSRichEditButton;
using MB = TRastrumMViewButton;
using LB = TRastrumLayerMViewButton;
using W = TMsgLanguageWords;

// Turns a group of any of the group enums into the plain number an entry stores. The number no
// longer tells which enum it came from, so the Has test given to WalkLayout must read it by the
// enum that fits the surface being walked.
template <class T> constexpr int32_t G(T Group) {
    return static_cast<int32_t>(Group);
}

// An entry of kind Kind on the surfaces Sf, shown by Group when When holds.
constexpr TRSLayoutEntry Entry(K Kind, TRSSurfaces Sf, int32_t Group, TRSLayoutWhens When, int32_t ID = 0) {
    // Fields not set here keep the defaults of TRSLayoutEntry. The other helpers start from this
    // one and then fill in what their kind needs.
    TRSLayoutEntry e;
    e.Kind = Kind;
    e.Surfaces = Sf;
    e.Group = Group;
    e.When = When;
    e.ID = ID;
    return e;
}
// A command's ID may stand in several entries, and their conditions then decide which one shows.
// ID 1034, for example, is a painted colour control under lwExtra and a plain
// TRastrumViewPromptForColor button under lwNoExtra. A Command may carry an argument after a
// colon, as in TRSFolderMViewExecuteFolder:sevExplore and its sevProperties twin.
constexpr TRSLayoutEntry Act(TRSSurfaces Sf, int32_t Group, TRSLayoutWhens When, int32_t ID,
                             const char* Command, int32_t Picture, Setup S = Setup::csNone) {
    TRSLayoutEntry e = Entry(K::lkAction, Sf, Group, When, ID);
    // Keeps the pointer, not the characters. The tables here pass string literals, which last as
    // long as the process; names given by programs get the same lifetime through Interned.
    e.Command = Command;
    e.Picture = Picture;
    e.Setup = S;
    return e;
}
// A sub-menu (Caption) or a toolbar's drop-down button (Text).
constexpr TRSLayoutEntry Sub(TRSSurfaces Sf, int32_t Group, TRSLayoutWhens When, int32_t ID,
                             TMsgLanguageWords Caption, const char* Text, int32_t Picture,
                             std::span<const char* const> Members = {}) {
    TRSLayoutEntry e = Entry(K::lkSubMenu, Sf, Group, When, ID);
    e.Caption = Caption;
    // Menu entries pass null because they are named by Caption. Storing an empty string instead
    // lets a reader of Text do without a null test for sub-menus.
    e.Text = Text == nullptr ? "" : Text;
    e.Picture = Picture;
    // A span owns nothing, so the array of names must outlive the entry. The arrays used below are
    // namespace constants for that reason.
    e.Members = Members;
    return e;
}
// A painted control, or (Shapes) the shape list.
constexpr TRSLayoutEntry Owner(TRSSurfaces Sf, int32_t Group, TRSLayoutWhens When, int32_t ID, int32_t Width,
                               const char* Hint, K Kind = K::lkOwnerDrawn) {
    // Kind comes last and defaults to a painted control, so that Shapes can reuse the same filling
    // for the shape list.
    TRSLayoutEntry e = Entry(Kind, Sf, Group, When, ID);
    e.Width = Width;
    // Text holds the hint for these kinds, whereas for a sub-menu it is the button's text. The
    // pointer is stored as given, without the null replacement that Sub makes, so pass a real
    // string.
    e.Text = Hint;
    return e;
}
// The ID, the width of 130 and the hint are fixed here, so a layout chooses just where and when
// the shape list shows.
constexpr TRSLayoutEntry Shapes(TRSSurfaces Sf, int32_t Group, TRSLayoutWhens When) {
    return Owner(Sf, Group, When, RSButtonID::ShapeCombo, 130, "Shape", K::lkShapeList);
}
// Without a group the separator shows whatever groups are switched on; with one it disappears
// together with that group's buttons. WalkLayout does not merge separators: if the view menu
// leaves out ivbLayersOpenSave, the two separators around that group are visited one after the
// other, and the visitor has to deal with it.
constexpr TRSLayoutEntry Sep(TRSSurfaces Sf, int32_t Group = -1, TRSLayoutWhens When = {}) {
    return Entry(K::lkSeparator, Sf, Group, When);
}
// Nests another table, so the view layout and the layer list's menu share one list of layer
// commands. Just a span is kept, so Entries must outlive every layout that holds it.
constexpr TRSLayoutEntry Block(TRSSurfaces Sf, std::span<const TRSLayoutEntry> Entries) {
    // Group and condition stay empty because WalkLayout looks at nothing but a block's surfaces
    // before it goes inside. A condition set on the block itself would have no effect; put it on
    // the inner entries.
    TRSLayoutEntry e = Entry(K::lkBlock, Sf, -1, {});
    e.Block = Entries;
    return e;
}
// An entry of the image view's layer block that the layer list's menu shows too, there as ID
// ListID of group ListGroup.
TRSLayoutEntry OnLayerList(TRSLayoutEntry E, int32_t ListID, LB ListGroup) {
    // E is a copy, so the surface is added to those the entry already has: New Layer ends up on
    // the view toolbar, the view menu and the list menu.
    E.Surfaces.Include(TRSSurface::sfLayerListMenu);
    E.LayerListID = ListID;
    // The list's group is kept beside the view's because the two come from different enums.
    // WalkLayout takes this one when it walks the list menu, and a value of 0 or more is what
    // tells it that the entry has a group of its own there.
    E.LayerListGroup = G(ListGroup);
    return E;
}

using enum TRSSurface;
// An entry that is alike on toolbar and menu is written once with kBarMenu. Where picture,
// position or condition differ, there is one entry for each surface, as with TRSLayerFlipVert,
// which precedes the horizontal flip on the menu and follows it on the toolbar.
constexpr TRSSurfaces kBar{sfViewToolbar}, kMenu{sfViewMenu}, kBarMenu{sfViewToolbar, sfViewMenu};
// Used by the separator inside the layer commands, which both menus show and the toolbar leaves
// out.
constexpr TRSSurfaces kMenuList{sfViewMenu, sfLayerListMenu};
// Every entry of a table names its surface, even where the table serves a single one, since
// WalkLayout skips an entry that does not list the surface asked for.
constexpr TRSSurfaces kRichBar{sfRichEditToolbar}, kEdit{sfEditMenu}, kMView{sfMViewMenu},
    kList{sfLayerListMenu};

// clang-format off
// The layer commands: on the image view's toolbar and menu, and (but cropping the background,
// which needs the view's image) on the layer list's menu.
const TRSLayoutEntry kLayerCommands[] = {
    OnLayerList(Sub(kBarMenu, G(VB::ivbLayersEdit), {}, 2003, W::RSMsg_NewLayer, "New Layer", 2033), 5000, LB::ilbLayersEdit),
    OnLayerList(Act(kBarMenu, G(VB::ivbLayersEdit), {}, 2004, "TRastrumViewLayersMerge", 2051), 5001, LB::ilbLayersEdit),
    OnLayerList(Act(kBarMenu, G(VB::ivbLayersEdit), {}, 2005, "TRastrumViewLayersMergeAll", 2081), 5002, LB::ilbLayersEdit),
    OnLayerList(Act(kBarMenu, G(VB::ivbLayersEditCurrent), {}, 2006, "TRastrumViewLayersMergeToBackground", 2052), 5003, LB::ilbLayersEditCurrent),
    OnLayerList(Act(kBarMenu, G(VB::ivbLayersEditCurrent), {}, 2007, "TRastrumViewLayersRemoveCurrent", 2053), 5004, LB::ilbLayersEditCurrent),
    Act(kBarMenu, G(VB::ivbLayersEditCurrent), {}, 2008, "TRastrumViewLayersCropBackground", 2054),
    OnLayerList(Act(kBarMenu, G(VB::ivbLayersEditCurrent), {}, 2009, "TRSLayerConvertToImageLayer", 2055), 5005, LB::ilbLayersEditCurrent),
    Sep(kMenuList),
    OnLayerList(Act(kBarMenu, G(VB::ivbLayersGroup), {}, 2010, "TRastrumViewLayersGroup", 2056), 5006, LB::ilbLayersGroup),
    OnLayerList(Act(kBarMenu, G(VB::ivbLayersGroup), {}, 2011, "TRastrumViewLayersUngroup", 2057), 5007, LB::ilbLayersGroup),
};

// The image view's toolbar (kBar) and context menu (kMenu): an entry on both (kBarMenu) where
// they show a command alike.
const TRSLayoutEntry kViewLayout[] = {
    Act(kBarMenu, G(VB::ivbImageOpen), {}, 1000, "TRastrumViewPromptToOpen", 2017, Setup::csPdfFileType),
    Act(kBarMenu, G(VB::ivbImageSave), {}, 1001, "TRastrumViewSave", 2018),
    Act(kBarMenu, G(VB::ivbImageSave), {}, 1002, "TRastrumViewPromptToSave", 2019, Setup::csPdfFileType),
    Sep(kMenu),
    Act(kMenu, G(VB::ivbLayersOpenSave), {}, 2000, "TRastrumViewLayersPromptToOpen", 2017),
    Act(kMenu, G(VB::ivbLayersOpenSave), {}, 2001, "TRastrumViewLayersSave", 2018),
    Act(kMenu, G(VB::ivbLayersOpenSave), {}, 2002, "TRastrumViewLayersPromptToSave", 2019),
    Sep(kMenu),
    Sep(kBar, G(VB::ivbImageSave)),
    Act(kBar, G(VB::ivbLayersOpenSave), {lwNoImageOpen}, 2000, "TRastrumViewLayersPromptToOpen", 2017),
    Act(kBar, G(VB::ivbLayersOpenSave), {lwNoImageSave}, 2001, "TRastrumViewLayersSave", 2018),
    Act(kBar, G(VB::ivbLayersOpenSave), {lwNoImageSave}, 2002, "TRastrumViewLayersPromptToSave", 2019),
    Sep(kBar, G(VB::ivbLayersOpenSave)),
    Act(kBarMenu, G(VB::ivbImageSeek), {}, 1003, "TRastrumViewSeekFirst", 2020),
    Act(kBarMenu, G(VB::ivbImageSeek), {}, 1006, "TRastrumViewSeekPrior", 2022),
    Act(kBarMenu, G(VB::ivbImageSeek), {}, 1005, "TRastrumViewSeekNext", 2023),
    Act(kBarMenu, G(VB::ivbImageSeek), {}, 1004, "TRastrumViewSeekLast", 2021),
    Sep(kMenu),
    Sep(kBar, G(VB::ivbImageSeek)),
    Act(kBarMenu, G(VB::ivbImagePrint), {}, 1007, "TRastrumViewDoPrintPreviewDialog", 2024),
    Sep(kMenu),
    Sep(kBar, G(VB::ivbImagePrint)),
    Act(kBar, G(VB::ivbImageZoom), {lwPdf}, 1504, "TRSPdfViewerShowAllPages", 2105),
    Sub(kBar, G(VB::ivbImageZoom), {lwPdf}, 1502, rsNoMsgWord, "Document Rotation", 2106),
    Act(kBar, G(VB::ivbImageZoom), {lwPdf}, 1503, "TRSPdfViewerFindDialog", 2108),
    Sep(kBar, G(VB::ivbImageZoom), {lwPdf}),
    Owner(kBar, G(VB::ivbImageZoom), {}, 1008, 56, "Zoom"),
    Act(kBarMenu, G(VB::ivbImageZoom), {}, 1009, "TRastrumViewZoomIn", 2027),
    Act(kBarMenu, G(VB::ivbImageZoom), {}, 1010, "TRastrumViewZoomOut", 2028),
    Act(kMenu, G(VB::ivbImageZoom), {lwPdf}, 1011, "TRastrumViewZoomFullSize", 2096),
    Act(kMenu, G(VB::ivbImageZoom), {lwNotPdf}, 1011, "TRastrumViewZoomFullSize", 2026),
    Act(kBar, G(VB::ivbImageZoom), {}, 1011, "TRastrumViewZoomFullSize", 2026),
    Act(kBar, G(VB::ivbImageZoom), {lwPdf}, 1510, "TRastrumViewFit", 2096),
    Act(kBarMenu, G(VB::ivbImageZoom), {lwPdf}, 1509, "TRastrumViewFitToWidth", 2107),
    Sep(kMenu),
    Sep(kBar, G(VB::ivbImageZoom)),
    Act(kBarMenu, G(VB::ivbImageClipboard), {}, 1012, "TRastrumViewCutToClipboard", 2011),
    Act(kBarMenu, G(VB::ivbImageClipboard), {}, 1013, "TRastrumViewCopyToClipboard", 2012),
    Act(kBarMenu, G(VB::ivbImageClipboard), {}, 1014, "TRastrumViewPasteFromClipboard", 2013),
    Sep(kMenu),
    Sep(kBar, G(VB::ivbImageClipboard)),
    Act(kBarMenu, G(VB::ivbMouseZoomAndScroll), {}, 1015, "TRastrumViewMouseZoomAndScroll", 2029),
    Act(kMenu, G(VB::ivbMouseSelect), {lwPdf}, 1501, "TRastrumViewMousePdfSelect", 2030),
    Sub(kBar, G(VB::ivbMouseSelect), {lwPdf}, 1500, rsNoMsgWord, "Select Text and Images", 2030),
    Sub(kBarMenu, G(VB::ivbMouseSelect), {lwNotPdf}, 1016, W::RSMsg_SelectImage, "Select Image", 2030),
    Sub(kBarMenu, G(VB::ivbMouseMeasure), {}, 1017, W::RSMsg_MeasureLength, "Measure Length", 2031),
    Sub(kBarMenu, G(VB::ivbMouseLayerEditing), {}, 1019, W::RSMsg_AddLayers, "Add Layers", 2050),
    Act(kBarMenu, G(VB::ivbMouseLayerEditing), {}, 1018, "TRastrumViewMouseEditLayers", 2063, Setup::csAllowEditing),
    Sep(kBar, G(VB::ivbImageEditOther), {lwPdf}),
    Act(kBar, G(VB::ivbImageEditOther), {lwPdf}, 1508, "TRSPdfViewerImportPages", 2074),
    Act(kBar, G(VB::ivbImageEditOther), {lwPdf}, 1507, "TRSPdfViewerPromotePage", 2073),
    Act(kBar, G(VB::ivbImageEditOther), {lwPdf}, 1506, "TRSPdfViewerDemotePage", 2072),
    Act(kBar, G(VB::ivbImageEditOther), {lwPdf}, 1505, "TRSPdfViewerDeletePage", 2092),
    Sep(kBarMenu),
    Act(kBarMenu, G(VB::ivbImageEditRotate), {}, 1020, "TRastrumViewRotateLeft", 2034),
    Act(kBarMenu, G(VB::ivbImageEditRotate), {}, 1021, "TRastrumViewRotateRight", 2035),
    Act(kBarMenu, G(VB::ivbImageEditFlip), {}, 1022, "TRastrumViewRotateTool", 2049),
    Act(kBarMenu, G(VB::ivbImageEditFlip), {}, 1023, "TRastrumViewFlipHorizontal", 2036),
    Act(kBarMenu, G(VB::ivbImageEditFlip), {}, 1024, "TRastrumViewFlipVertical", 2037),
    Act(kMenu, G(VB::ivbImageEditOther), {lwPdf}, 1505, "TRSPdfViewerDeletePage", 2092),
    Act(kBarMenu, G(VB::ivbImageEditOther), {lwNotPdf}, 1025, "TRastrumViewCrop", 2038),
    Act(kBarMenu, G(VB::ivbImageEditDialogPreview), {}, 1026, "TRastrumViewDoEditPreviews", 2039),
    Sep(kBarMenu),
    Act(kMenu, G(VB::ivbImageEditColorPreview), {}, 1032, "TRastrumViewDoAdjustPreviews", 2042),
    Act(kMenu, G(VB::ivbImageEditColorPreview), {}, 1033, "TRastrumViewDoEffectPreviews", 2043),
    Act(kMenu, G(VB::ivbImageEditColors), {}, 1027, "TRastrumViewAutoVevirUdhance", 2097),
    Act(kMenu, G(VB::ivbImageEditColors), {}, 1028, "TRastrumViewHistAutoEqualize", 2098),
    Act(kMenu, G(VB::ivbImageEditColors), {}, 1029, "TRastrumViewConvertToGray", 2040),
    Act(kMenu, G(VB::ivbImageEditColors), {}, 1030, "TRastrumViewNegative", 2041),
    Sub(kBar, -1, {lwColorDropDown}, 1031, rsNoMsgWord, "Adjust Colors", 2042),
    Act(kBar, G(VB::ivbImageEditColors), {lwWide}, 1027, "TRastrumViewAutoVevirUdhance", 2097),
    Act(kBar, G(VB::ivbImageEditColors), {lwWide}, 1029, "TRastrumViewConvertToGray", 2040),
    Act(kBar, G(VB::ivbImageEditColors), {lwWide}, 1030, "TRastrumViewNegative", 2041),
    Act(kBar, G(VB::ivbImageEditColorPreview), {lwWide}, 1032, "TRastrumViewDoAdjustPreviews", 2042),
    Act(kBar, G(VB::ivbImageEditColorPreview), {lwWide}, 1033, "TRastrumViewDoEffectPreviews", 2043),
    Sep(kBarMenu),
    Act(kBarMenu, G(VB::ivbImageEditTools), {}, 1035, "TRastrumViewMouseColorPicker", 2025),
    Owner(kBar, G(VB::ivbImageEditTools), {lwExtra}, 1034, 26, "Select Color"),
    Act(kBar, G(VB::ivbImageEditTools), {lwNoExtra}, 1034, "TRastrumViewPromptForColor", 2080),
    Owner(kBar, G(VB::ivbImageEditTools), {}, 1039, 42, "Click to specify brush properties"),
    Act(kBar, G(VB::ivbImageEditTools), {}, 1040, "TRastrumViewBrushSize", 2004),
    Act(kBarMenu, G(VB::ivbImageEditTools), {}, 1036, "TRastrumViewBrushTool", 2044),
    Act(kBarMenu, G(VB::ivbImageEditTools), {}, 1037, "TRastrumViewSprayTool", 2045),
    Act(kBarMenu, G(VB::ivbImageEditTools), {}, 1042, "TRastrumViewColorFillTool", 2047),
    Act(kBarMenu, G(VB::ivbImageEditTools), {}, 1038, "TRastrumViewCloneTool", 2046),
    Sub(kBarMenu, G(VB::ivbImageEditTools), {}, 1041, W::RSMsg_Retouch, "Retouch", 2099),
    Act(kBarMenu, G(VB::ivbImageEditTools), {}, 1043, "TRastrumViewEraserTool", 2048),
    Sep(kBarMenu),
    Block(kBarMenu, kLayerCommands),
    Sep(kBarMenu),
    Act(kBarMenu, G(VB::ivbLayersStyle), {}, 2012, "TRSLayerBorder", 2059),
    Owner(kBar, G(VB::ivbLayersStyle), {}, 2013, 26, "Add a colored border"),
    Owner(kBar, G(VB::ivbLayersStyle), {}, 2014, 39, "Add a colored border"),
    Act(kBar, G(VB::ivbLayersStyle), {}, 2015, "TRSLayerBorderWidth", 2004),
    Act(kBarMenu, G(VB::ivbLayersStyle), {}, 2016, "TRSLayerFill", 2058),
    Owner(kBar, G(VB::ivbLayersStyle), {}, 2017, 26, "Fill layer with a color"),
    Sep(kBarMenu),
    Act(kBarMenu, G(VB::ivbLayersFont), {lwLayerFont}, 2025, "TRSLayerFontSelect", 2000),
    Owner(kBar, G(VB::ivbLayersFont), {lwLayerFont}, 2026, 126, "Font"),
    Act(kBar, G(VB::ivbLayersFont), {lwLayerFont}, 2027, "TRSLayerFontSize", 2004),
    Owner(kBar, G(VB::ivbLayersFont), {lwExtra, lwLayerFont}, 2028, 26, "Font Color"),
    Act(kBar, G(VB::ivbLayersFont), {lwLayerFont, lwNoExtra}, 2028, "TRSLayerFontColorSelect", 2080),
    Sep(kBarMenu),
    Act(kBarMenu, G(VB::ivbLayersFontStyle), {lwPlainText}, 2029, "TRSLayerFontBold", 2001),
    Act(kBarMenu, G(VB::ivbLayersFontStyle), {lwPlainText}, 2030, "TRSLayerFontItalic", 2002),
    Act(kBarMenu, G(VB::ivbLayersFontStyle), {lwPlainText}, 2031, "TRSLayerFontUnderline", 2003),
    Sep(kBarMenu),
    Act(kBarMenu, G(VB::ivbLayersFontAlignment), {lwPlainText}, 2032, "TRSLayerTextAlignLeft", 2005),
    Act(kBarMenu, G(VB::ivbLayersFontAlignment), {lwPlainText}, 2034, "TRSLayerTextAlignCenter", 2007),
    Act(kBarMenu, G(VB::ivbLayersFontAlignment), {lwPlainText}, 2033, "TRSLayerTextAlignRight", 2006),
    Sep(kBarMenu),
    Shapes(kBar, G(VB::ivbLayersProps), {lwShapeList}),
    Sep(kBar, G(VB::ivbLayersProps), {lwShapeList}),
    Act(kBarMenu, G(VB::ivbLayersProps), {lwImageFile}, 2040, "TRSImageLayerExecuteOpenDialog", 2066),
    Act(kBarMenu, G(VB::ivbLayersProps), {lwEditText}, 2036, "TRSLayerEditText", 2064),
    Act(kBarMenu, G(VB::ivbLayersProps), {lwLineLayer}, 2037, "TRSLineLayerShowLabel", 2065),
    Act(kBarMenu, G(VB::ivbLayersProps), {lwLineLayer}, 2038, "TRSLineLayerStartShape", 2078),
    Act(kBarMenu, G(VB::ivbLayersProps), {lwLineLayer}, 2039, "TRSLineLayerEndShape", 2079),
    Act(kBarMenu, G(VB::ivbLayersProps), {lwLineLayer}, 2045, "TRSLineLayerIncreaseCurve", 2069),
    Act(kBarMenu, G(VB::ivbLayersProps), {lwLineLayer}, 2046, "TRSLineLayerDecreaseCurve", 2070),
    Act(kBarMenu, G(VB::ivbLayersProps), {lwClosePath}, 2041, "TRSPolylineLayerPolylineClosed", 2067),
    Act(kBarMenu, G(VB::ivbLayersProps), {lwAngle}, 2042, "TRSAngleLayerIncreaseAngle", 2076),
    Act(kBarMenu, G(VB::ivbLayersProps), {lwAngle}, 2043, "TRSAngleLayerDecreaseAngle", 2077),
    Act(kBarMenu, G(VB::ivbLayersProps), {lwAngle}, 2044, "TRSAngleLayerInvertAngle", 2068),
    Act(kBarMenu, G(VB::ivbLayersPropsDlg), {}, 2047, "TRastrumViewLayersShowPropertiesDialog", 2032),
    Sep(kBarMenu),
    Act(kBarMenu, G(VB::ivbLayersRotate), {}, 2018, "TRSLayerRotateLeft", 2034),
    Act(kBarMenu, G(VB::ivbLayersRotate), {}, 2019, "TRSLayerRotateRight", 2035),
    Act(kMenu, G(VB::ivbLayersOther), {}, 2021, "TRSLayerFlipVert", 2037),
    Act(kBarMenu, G(VB::ivbLayersOther), {}, 2020, "TRSLayerFlipHorz", 2036),
    Act(kBar, G(VB::ivbLayersOther), {}, 2021, "TRSLayerFlipVert", 2037),
    Sep(kBarMenu),
    Act(kBarMenu, G(VB::ivbLayersSize), {lwTextBox}, 2023, "TRSLayerSizeToFit", 2061),
    Act(kBarMenu, G(VB::ivbLayersSize), {}, 2024, "TRSImageLayerRestoreSize", 2062),
    Act(kBarMenu, G(VB::ivbLayersSize), {lwAspectRatio}, 2022, "TRSLayerRestoreAspectRatio", 2060),
    Sep(kBarMenu),
    Sub(kMenu, G(VB::ivbLayersMoveAndAlign), {}, 2048, W::RSMsg_ArrangeLayers, nullptr, 2074),
    Sub(kMenu, G(VB::ivbLayersMoveAndAlign), {}, 2053, W::RSMsg_MoveLayers, nullptr, 2075),
    Sub(kBar, G(VB::ivbLayersMoveAndAlign), {lwNarrow}, 2048, rsNoMsgWord, "Arrange Layers", 2074),
    Act(kBar, G(VB::ivbLayersMoveAndAlign), {lwWide}, 2052, "TRastrumViewLayersMoveBringToFront", 2074),
    Act(kBar, G(VB::ivbLayersMoveAndAlign), {lwWide}, 2051, "TRastrumViewLayersMoveBringForward", 2073),
    Act(kBar, G(VB::ivbLayersMoveAndAlign), {lwWide}, 2050, "TRastrumViewLayersMoveSendBackward", 2072),
    Act(kBar, G(VB::ivbLayersMoveAndAlign), {lwWide}, 2049, "TRastrumViewLayersMoveSendToBack", 2071),
    Sub(kBar, G(VB::ivbLayersMoveAndAlign), {lwMultiSelect}, 2053, rsNoMsgWord, "Move Layers", 2075),
    Sep(kBarMenu),
    Act(kBarMenu, G(VB::ivbImageEditUndo), {}, 1044, "TRastrumViewUndo", 2015),
    Act(kBarMenu, G(VB::ivbImageEditUndo), {}, 1045, "TRastrumViewRedo", 2016),
};

// Entries appear in table order and IDs play no part in it: centre (6015) stands before right
// (6014) here, while the edit menu has them the other way round. When space is short, lwNarrow
// gives one Alignment drop-down (6012); lwWide gives a separator and four buttons instead. The
// edit menu uses the same IDs for the commands the two share, so keep them in step.
const TRSLayoutEntry kRichEditToolbar[] = {
    Act(kRichBar, G(RB::irbRichEditNew), {}, 6000, "TRSRichEditNewDocument", 2096),
    Act(kRichBar, G(RB::irbRichEditOpen), {}, 6001, "TRSRichEditPromptToOpen", 2017),
    Act(kRichBar, G(RB::irbRichEditSave), {}, 6002, "TRSRichEditSave", 2018),
    Act(kRichBar, G(RB::irbRichEditSave), {}, 6003, "TRSRichEditPromptToSave", 2019),
    Act(kRichBar, G(RB::irbRichEditPrint), {}, 6004, "TRSRichEditPromptToPrint", 2024),
    Act(kRichBar, G(RB::irbRichEditFont), {}, 6005, "TRSRichEditSelectFont", 2000),
    Owner(kRichBar, G(RB::irbRichEditFont), {}, 6006, 126, "Font"),
    Act(kRichBar, G(RB::irbRichEditFont), {}, 6007, "TRSRichEditFontSize", 2004),
    Owner(kRichBar, G(RB::irbRichEditFont), {lwExtra}, 6008, 26, "Font Color"),
    Act(kRichBar, G(RB::irbRichEditFont), {lwNoExtra}, 6008, "TRSRichEditSelectFontColor", 2080),
    Sep(kRichBar),
    Act(kRichBar, G(RB::irbRichEditFontStyle), {}, 6009, "TRSRichEditBold", 2001),
    Act(kRichBar, G(RB::irbRichEditFontStyle), {}, 6010, "TRSRichEditItalic", 2002),
    Act(kRichBar, G(RB::irbRichEditFontStyle), {}, 6011, "TRSRichEditUnderline", 2003),
    Sub(kRichBar, G(RB::irbRichEditAlignment), {lwNarrow}, 6012, rsNoMsgWord, "Alignment", 2008),
    Sep(kRichBar, G(RB::irbRichEditAlignment), {lwWide}),
    Act(kRichBar, G(RB::irbRichEditAlignment), {lwWide}, 6013, "TRSRichEditAlignLeft", 2005),
    Act(kRichBar, G(RB::irbRichEditAlignment), {lwWide}, 6015, "TRSRichEditAlignCenter", 2007),
    Act(kRichBar, G(RB::irbRichEditAlignment), {lwWide}, 6014, "TRSRichEditAlignRight", 2006),
    Act(kRichBar, G(RB::irbRichEditAlignment), {lwWide}, 6016, "TRSRichEditAlignJustify", 2008),
    Sep(kRichBar),
    Act(kRichBar, G(RB::irbRichEditBullets), {}, 6017, "TRSRichEditBullets", 2009),
    Act(kRichBar, G(RB::irbRichEditBullets), {}, 6018, "TRSRichEditNumbering", 2010),
    Sep(kRichBar, G(RB::irbObjects)),
    Act(kRichBar, G(RB::irbObjects), {}, 6030, "TRSRichEditInsertImage", 2104),
    Act(kRichBar, G(RB::irbObjects), {}, 6031, "TRSRichEditInsertObjectDialog", 2103),
    Sep(kRichBar),
    Act(kRichBar, G(RB::irbRichEditSelect), {}, 6019, "TRSRichEditSelectAll", 2083),
    Sep(kRichBar),
    Act(kRichBar, G(RB::irbRichEditClipboard), {}, 6020, "TRSRichEditCut", 2011),
    Act(kRichBar, G(RB::irbRichEditClipboard), {}, 6021, "TRSRichEditCopy", 2012),
    Act(kRichBar, G(RB::irbRichEditClipboard), {}, 6022, "TRSRichEditPaste", 2013),
    Act(kRichBar, G(RB::irbRichEditClipboard), {}, 6023, "TRSRichEditPasteSpecial", 2014),
    Act(kRichBar, G(RB::irbRichEditOther), {}, 6024, "TRSRichEditDelete", 2092),
    Sep(kRichBar),
    Act(kRichBar, G(RB::irbRichEditUndo), {}, 6025, "TRSRichEditUndo", 2015),
    Act(kRichBar, G(RB::irbRichEditUndo), {}, 6026, "TRSRichEditRedo", 2016),
    Act(kRichBar, G(RB::irbFindAndReplace), {}, 6027, "TRSRichEditFindDialog", 2100),
    Act(kRichBar, G(RB::irbFindAndReplace), {}, 6028, "TRSRichEditFindNext", 2101),
    Act(kRichBar, G(RB::irbFindAndReplace), {}, 6029, "TRSRichEditReplaceDialog", 2102),
    Act(kRichBar, G(RB::irbRichEditView), {}, 6034, "TRSRichEditZoomIn", 2027),
    Act(kRichBar, G(RB::irbRichEditView), {}, 6033, "TRSRichEditZoomOut", 2028),
    Act(kRichBar, G(RB::irbRichEditView), {}, 6032, "TRSRichEditZoomFullSize", 2026),
    Act(kRichBar, G(RB::irbRichEditSpellChecking), {}, 6035, "TRSRichEditSpellChecking", 2132),
};

// The edit box shows undo, the clipboard, delete, select all, objects and find; the rich-text
// editor every group. Check items show their check mark instead of a picture.
const TRSLayoutEntry kEditMenu[] = {
    Act(kEdit, G(RB::irbRichEditUndo), {}, 6025, "TRSRichEditUndo", 2015),
    Act(kEdit, G(RB::irbRichEditUndo), {lwRich}, 6026, "TRSRichEditRedo", 2016),
    Sep(kEdit),
    Act(kEdit, G(RB::irbRichEditClipboard), {}, 6020, "TRSRichEditCut", 2011),
    Act(kEdit, G(RB::irbRichEditClipboard), {}, 6021, "TRSRichEditCopy", 2012),
    Act(kEdit, G(RB::irbRichEditClipboard), {}, 6022, "TRSRichEditPaste", 2013),
    Act(kEdit, G(RB::irbRichEditClipboard), {lwRich}, 6023, "TRSRichEditPasteSpecial", 2014),
    Act(kEdit, G(RB::irbRichEditOther), {}, 6024, "TRSRichEditDelete", 2092),
    Sep(kEdit),
    Act(kEdit, G(RB::irbRichEditNew), {lwRich}, 6000, "TRSRichEditNewDocument", 2096),
    Sep(kEdit),
    Act(kEdit, G(RB::irbRichEditOpen), {lwRich}, 6001, "TRSRichEditPromptToOpen", 2017),
    Act(kEdit, G(RB::irbRichEditSave), {lwRich}, 6002, "TRSRichEditSave", 2018),
    Act(kEdit, G(RB::irbRichEditSave), {lwRich}, 6003, "TRSRichEditPromptToSave", 2019),
    Sep(kEdit),
    Act(kEdit, G(RB::irbRichEditPrint), {lwRich}, 6004, "TRSRichEditPromptToPrint", 2024),
    Sep(kEdit),
    Act(kEdit, G(RB::irbRichEditFontStyle), {lwRich}, 6009, "TRSRichEditBold", -1),
    Act(kEdit, G(RB::irbRichEditFontStyle), {lwRich}, 6010, "TRSRichEditItalic", -1),
    Act(kEdit, G(RB::irbRichEditFontStyle), {lwRich}, 6011, "TRSRichEditUnderline", -1),
    Act(kEdit, G(RB::irbRichEditFont), {lwRich}, 6005, "TRSRichEditSelectFont", 2000),
    Sep(kEdit),
    Act(kEdit, G(RB::irbRichEditAlignment), {lwRich}, 6013, "TRSRichEditAlignLeft", -1),
    Act(kEdit, G(RB::irbRichEditAlignment), {lwRich}, 6014, "TRSRichEditAlignRight", -1),
    Act(kEdit, G(RB::irbRichEditAlignment), {lwRich}, 6015, "TRSRichEditAlignCenter", -1),
    Act(kEdit, G(RB::irbRichEditAlignment), {lwRich}, 6016, "TRSRichEditAlignJustify", -1),
    Sep(kEdit),
    Act(kEdit, G(RB::irbRichEditBullets), {lwRich}, 6017, "TRSRichEditBullets", -1),
    Act(kEdit, G(RB::irbRichEditBullets), {lwRich}, 6018, "TRSRichEditNumbering", -1),
    Act(kEdit, G(RB::irbObjects), {}, 6030, "TRSRichEditInsertImage", 2104),
    Act(kEdit, G(RB::irbObjects), {}, 6031, "TRSRichEditInsertObjectDialog", 2103),
    Sep(kEdit),
    Act(kEdit, G(RB::irbRichEditSelect), {}, 6019, "TRSRichEditSelectAll", 2083),
    Sep(kEdit, G(RB::irbFindAndReplace)),
    Act(kEdit, G(RB::irbFindAndReplace), {}, 6027, "TRSRichEditFindDialog", 2100),
    Act(kEdit, G(RB::irbFindAndReplace), {}, 6028, "TRSRichEditFindNext", 2101),
    Act(kEdit, G(RB::irbFindAndReplace), {}, 6029, "TRSRichEditReplaceDialog", 2102),
};

// Members of sub-menu 3001 under lwNoViewOther. The entry with the longer list below has the same
// ID and needs lwViewOther, so a caller should state exactly one of the two conditions, or the
// View sub-menu shows twice or not at all.
constexpr const char* kMViewStyles[] = {"TRastrumMViewStyleShowFileList", "TRastrumMViewStyleShowThumbs",
                                        "TRastrumMViewStyleShowLargeThumbs", "TRastrumMViewStyleShowDetails",
                                        "TRastrumMViewStyleShowColumns"};
// Repeats the five styles and adds the text switch, set apart by a "-", which is not a command
// name. A new style has to go into both lists.
constexpr const char* kMViewStylesAndText[] = {
    "TRastrumMViewStyleShowFileList", "TRastrumMViewStyleShowThumbs", "TRastrumMViewStyleShowLargeThumbs",
    "TRastrumMViewStyleShowDetails",  "TRastrumMViewStyleShowColumns", "-", "TRastrumMViewShowText"};
// One command serves all eight columns; the part after the colon says which column an entry stands
// for. The sub-menu (3002) shows only while lwColumnsStyle holds.
constexpr const char* kMViewColumns[] = {
    "TRastrumMViewShowColumn:rsdtFilename",       "TRastrumMViewShowColumn:rsdtFilePath",
    "TRastrumMViewShowColumn:rsdtImageDimensions", "TRastrumMViewShowColumn:rsdtImageDimAndSize",
    "TRastrumMViewShowColumn:rsdtFileSize",       "TRastrumMViewShowColumn:rsdtFileCreateDate",
    "TRastrumMViewShowColumn:rsdtFileEditDate",   "TRastrumMViewShowColumn:rsdtFileType"};
// Members of sub-menu 3004, which has no condition and so depends on its group alone.
constexpr const char* kMViewSorting[] = {"TRastrumMViewSortByFilename",   "TRastrumMViewSortByFileType",
                                         "TRastrumMViewSortByFileSize",   "TRastrumMViewSortByCreateDate",
                                         "TRastrumMViewSortByEditDate",   "TRastrumMViewSortByImageSize"};
// The layer list offers the styles of the other list except the file list, so this is an array of
// its own and not a shared one. It belongs to the lwNoViewOther entry.
constexpr const char* kLayerListStyles[] = {"TRastrumMViewStyleShowThumbs", "TRastrumMViewStyleShowLargeThumbs",
                                            "TRastrumMViewStyleShowDetails", "TRastrumMViewStyleShowColumns"};
// The lwViewOther counterpart of the list above; a change to the styles belongs in both.
constexpr const char* kLayerListStylesAndText[] = {
    "TRastrumMViewStyleShowThumbs", "TRastrumMViewStyleShowLargeThumbs", "TRastrumMViewStyleShowDetails",
    "TRastrumMViewStyleShowColumns", "-", "TRastrumMViewShowText"};
// Same command as the file columns, with arguments for layer data in place of file data.
constexpr const char* kLayerListColumns[] = {
    "TRastrumMViewShowColumn:rsdtLayerNameKind", "TRastrumMViewShowColumn:rsdtLayerDescription",
    "TRastrumMViewShowColumn:rsdtLayerKind", "TRastrumMViewShowColumn:rsdtLayerSizeAndPos"};

// The editing commands (csAutoSaveChanges) save their change to the file too.
const TRSLayoutEntry kMViewMenu[] = {
    Act(kMView, G(MB::imbSelect), {lwMultiSelect}, 3000, "TRastrumMViewSelectAll", 2083),
    Sep(kMView),
    Sub(kMView, G(MB::imbViewStyle), {lwNoViewOther}, 3001, W::RSMsg_View, nullptr, 2084, kMViewStyles),
    Sub(kMView, G(MB::imbViewStyle), {lwViewOther}, 3001, W::RSMsg_View, nullptr, 2084, kMViewStylesAndText),
    Sub(kMView, G(MB::imbViewColumns), {lwColumnsStyle}, 3002, W::RSMSG_COLUMNS, nullptr, 2085, kMViewColumns),
    Sub(kMView, G(MB::imbSorting), {}, 3004, W::RSMsg_Sorting, nullptr, 2086, kMViewSorting),
    Sep(kMView),
    Act(kMView, G(MB::imbFolderRefresh), {lwFolder}, 4000, "TRSFolderMViewRefreshFileList", 2094),
    Sep(kMView),
    Act(kMView, G(MB::imbFolderOpen), {lwFolder}, 4001, "TRSFolderMViewOpenParentFolder", 2095),
    Act(kMView, G(MB::imbFolderOpen), {lwFolder}, 4002, "TRSFolderMViewExecuteFolder:sevExplore", 2087),
    Sep(kMView),
    Act(kMView, G(MB::imbFolderEdit), {lwFolder}, 4003, "TRSFolderMViewCreateNewFolder", 2088),
    Sep(kMView),
    Act(kMView, G(MB::imbFolderProperties), {lwFolder}, 4004, "TRSFolderMViewExecuteFolder:sevProperties", 2089),
    Sep(kMView),
    Act(kMView, G(MB::imbFileExecute), {lwFolder}, 4005, "TRSFolderMViewExecuteSelectedFile:sevDefault", 2017),
    Act(kMView, G(MB::imbFileExecute), {lwFolder}, 4006, "TRSFolderMViewExecuteSelectedFile:sevEdit", 2082),
    Act(kMView, G(MB::imbImagePrint), {}, 3005, "TRastrumMViewDoPrintPreviewDialog", 2024),
    Sep(kMView),
    Act(kMView, G(MB::imbImageRotate), {}, 3006, "TRastrumMViewRotateLeft", 2034, Setup::csAutoSaveChanges),
    Act(kMView, G(MB::imbImageRotate), {}, 3007, "TRastrumMViewRotateRight", 2035, Setup::csAutoSaveChanges),
    Act(kMView, G(MB::imbImageFlip), {}, 3008, "TRastrumMViewFlipHorizontal", 2036, Setup::csAutoSaveChanges),
    Act(kMView, G(MB::imbImageFlip), {}, 3009, "TRastrumMViewFlipVertical", 2037, Setup::csAutoSaveChanges),
    Act(kMView, G(MB::imbImageEditDialogPreview), {}, 3010, "TRastrumMViewDoEditPreviews", 2039, Setup::csAutoSaveChanges),
    Act(kMView, G(MB::imbImageImageColorPreview), {}, 3011, "TRastrumMViewDoAdjustPreviews", 2042, Setup::csAutoSaveChanges),
    Act(kMView, G(MB::imbImageImageColorPreview), {}, 3012, "TRastrumMViewDoEffectPreviews", 2043, Setup::csAutoSaveChanges),
    Sep(kMView),
    Act(kMView, G(MB::imbFileClipboard), {lwFolder}, 4007, "TRSFolderMViewCutSelectedFilesToClipboard", 2011),
    Act(kMView, G(MB::imbFileClipboard), {lwFolder}, 4008, "TRSFolderMViewCopySelectedFilesToClipboard", 2012),
    Act(kMView, G(MB::imbFileClipboard), {lwFolder}, 4009, "TRSFolderMViewPasteFilesFromClipboard", 2013),
    Sep(kMView),
    Act(kMView, G(MB::imbFileEdit), {lwFolder}, 4010, "TRSFolderMViewMoveSelectedFilesToFolder", 2090),
    Act(kMView, G(MB::imbFileEdit), {lwFolder}, 4011, "TRSFolderMViewCopySelectedFilesToFolder", 2091),
    Act(kMView, G(MB::imbFileEdit), {lwFolder}, 4012, "TRSFolderMViewDeleteSelectedFilesFromFolder", 2092),
    Act(kMView, G(MB::imbFileEdit), {lwFolder}, 4013, "TRSFolderMViewRenameSelectedFile", 2093),
    Sep(kMView),
    Act(kMView, G(MB::imbFileProperties), {lwFolder}, 4014, "TRSFolderMViewExecuteSelectedFile:sevProperties", 2089),
    Sep(kMView),
};

// The image-view actions work on the list's attached view, the view-style family on the list.
const TRSLayoutEntry kLayerListMenu[] = {
    Act(kList, G(LB::ilbSelect), {}, 3000, "TRastrumViewLayersSelectAll", 2083),
    Sep(kList),
    Sub(kList, G(LB::ilbViewStyle), {lwNoViewOther}, 3001, W::RSMsg_View, nullptr, 2084, kLayerListStyles),
    Sub(kList, G(LB::ilbViewStyle), {lwViewOther}, 3001, W::RSMsg_View, nullptr, 2084, kLayerListStylesAndText),
    Sub(kList, G(LB::ilbViewColumns), {lwColumnsStyle}, 3002, W::RSMSG_COLUMNS, nullptr, 2085, kLayerListColumns),
    Block(kList, kLayerCommands),
    Sep(kList),
    Act(kList, G(LB::ilbLayersRename), {}, 5008, "TRSLayerRename", 2093),
    Sep(kList),
    Act(kList, G(LB::ilbLayersProps), {}, 5009, "TRastrumViewLayersShowPropertiesDialog", 2032),
    Sep(kList),
    Act(kList, G(LB::ilbLayersUndo), {}, 5010, "TRastrumViewUndo", 2015),
    Act(kList, G(LB::ilbLayersUndo), {}, 5011, "TRastrumViewRedo", 2016),
};
// clang-format on

// ---- the entries programs add

// Texts programs give live as long as the process: a toolbar or menu built from an entry
// keeps pointing at them after the entry is removed.
const char* Interned(std::string_view Text) {
    static std::set<std::string, std::less<>> texts;
    // The nodes of a std::set never move, so a pointer handed out earlier stays good while more
    // texts are added. A text that is already there is not stored again: emplace returns the
    // existing node, and equal texts share one pointer.
    return texts.emplace(Text).first->c_str();
}

// The vector is a function static, built at the first call, so a program may add entries even
// while static objects are still being set up.
std::vector<TRSLayoutEntry>& ProgramLayout() {
    static std::vector<TRSLayoutEntry> entries;
    return entries;
}

// ---- presented commands

struct TPresented {
    // Owns the two names that Def points at. Copying or moving a record could leave those pointers
    // aimed at the old strings, so it is filled in place and stays where it was created.
    std::string ClassName, Command;
    TRSActionDef Def{};
    // False marks a retired record: lookups pass it over, but its texts and def stay readable for
    // actions already made from it.
    bool Registered = false;
};

// Never freed: an action made from a presentation keeps pointing at its def.
std::deque<TPresented>& Presented() {
    // A deque and not a vector, because emplace_back leaves the existing records at their
    // addresses. A vector would move them as it grows and break both the pointers inside each Def
    // and those held by actions.
    static std::deque<TPresented> list;
    return list;
}

// Retired records may carry the same class name, so the flag is tested as well as the name. At
// most one registered record matches, because RSRegisterPresentedCommand retires the old one
// before it adds another. The result stays valid, as records are not erased.
TPresented* FindPresented(std::string_view ClassName) {
    for (TPresented& p : Presented())
        if (p.Registered && p.ClassName == ClassName)
            return &p;
    return nullptr;
}

// Maps the kind of action to the style of its row in the command registry. The switch has no
// default label, so compilers that check for unhandled values can point out a new action type;
// until it is handled here it counts as a plain button.
TRSCommandStyle StyleOf(TRSActionType T) {
    switch (T) {
    case TRSActionType::rsaCheckbox:
        return TRSCommandStyle::rscmdCheck;
    case TRSActionType::rsaRadioButton:
        return TRSCommandStyle::rscmdChoice;
    case TRSActionType::rsaButton:
        break;
    }
    return TRSCommandStyle::rscmdButton;
}

} // namespace

// This span and those of the next functions refer to the constant tables above, so callers may
// keep them and take the addresses of entries.
std::span<const TRSLayoutEntry> RSViewLayout() {
    return kViewLayout;
}
std::span<const TRSLayoutEntry> RSRichEditToolbarLayout() {
    return kRichEditToolbar;
}
std::span<const TRSLayoutEntry> RSEditMenuLayout() {
    return kEditMenu;
}
std::span<const TRSLayoutEntry> RSMViewMenuLayout() {
    return kMViewMenu;
}
std::span<const TRSLayoutEntry> RSLayerListMenuLayout() {
    return kLayerListMenu;
}
// These entries are also nested in the view layout and in the layer list's menu. Code that gathers
// the entries of several layouts therefore meets the same addresses more than once.
std::span<const TRSLayoutEntry> RSLayerCommandsLayout() {
    return kLayerCommands;
}

// Calls Visit, in table order, for the entries that belong on Surface, whose group Has accepts and
// whose conditions all lie in Holds. Nothing is stored between calls, so a toolbar or menu is
// brought up to date by walking again with new conditions.
void WalkLayout(std::span<const TRSLayoutEntry> Layout, TRSSurface Surface,
                const std::function<bool(int32_t Group)>& Has, const TRSLayoutWhens& Holds,
                const std::function<void(const TRSLayoutEntry&)>& Visit) {
    for (const TRSLayoutEntry& e : Layout) {
        // This test must come before the group test, since a group number has meaning only for the
        // surfaces it was written for. TRastrumViewLayersCropBackground carries just an image-view
        // group, and on the list's menu it is dropped here before that number could be taken for a
        // list group.
        if (!e.Surfaces.Contains(Surface))
            continue;
        // The block itself is not passed to Visit. Its entries go through every test with the same
        // arguments, so they appear in place, as if written out in the outer table.
        if (e.Kind == K::lkBlock) {
            WalkLayout(e.Block, Surface, Has, Holds, Visit);
            continue;
        }
        // The layer list's menu shows the view menu's layer block under IDs of its own.
        const bool onList = Surface == TRSSurface::sfLayerListMenu && e.LayerListGroup >= 0;
        // New Layer, for example, is tested as ivbLayersEdit on the view's toolbar and menu, and
        // as ilbLayersEdit on the list's menu. Entries written for the list alone, such as
        // TRSLayerRename, have their list group in Group itself.
        const int32_t group = onList ? e.LayerListGroup : e.Group;
        // A negative group means the entry belongs to none and passes without a question, so Has
        // need not expect negative numbers.
        if (group >= 0 && !Has(group))
            continue;
        // All the conditions must hold, and an empty set always passes. The font colour control
        // needs lwExtra and lwLayerFont, so with lwExtra alone it is left out. A set cannot say
        // "not", which is why opposites such as lwPdf and lwNotPdf are separate conditions and the
        // caller has to supply the one that applies.
        if (!e.When.SubsetOf(Holds))
            continue;
        // A list ID of 0 means the entry has none, and it then keeps its usual ID.
        if (onList && e.LayerListID != 0) {
            // The table is constant and shared with the view, so the ID is changed in a copy. That
            // copy ends with the call, so Visit must take what it needs and not keep the address
            // of its argument.
            TRSLayoutEntry there = e;
            // New Layer turns from 2003 into 5000 here. Nothing else changes: Group in the copy is
            // still the image view's number, and a visitor that needs the list's group has to read
            // LayerListGroup.
            there.ID = e.LayerListID;
            Visit(there);
        } else {
            Visit(e);
        }
    }
}

// Collects the actions and sub-menus of a layout, blocks included, without testing surface, group
// or condition. The same command can thus occur several times: TRastrumViewZoomFullSize is in the
// view layout three times. The pointers lead into the layout passed in and last as long as it
// does.
std::vector<const TRSLayoutEntry*> LayoutActionEntries(std::span<const TRSLayoutEntry> Layout) {
    std::vector<const TRSLayoutEntry*> r;
    for (const TRSLayoutEntry& e : Layout) {
        if (e.Kind == K::lkBlock) {
            // The inner vector is temporary but holds addresses of the block's own entries, so
            // copying them out is enough. Inserting at the end keeps the table order.
            const auto inner = LayoutActionEntries(e.Block);
            r.insert(r.end(), inner.begin(), inner.end());
        } else if (e.Kind == K::lkAction || e.Kind == K::lkSubMenu) {
            // The loop variable is a reference, so this is the address of the entry in the table
            // and not of a local copy.
            r.push_back(&e);
        }
    }
    return r;
}

// Adds an entry at the end without looking for an equal one, so adding it twice shows it twice.
// Spans in the entry, such as Members and Block, are copied as spans, and the arrays behind them
// must stay alive.
void RSAddLayoutEntry(const TRSLayoutEntry& Entry) {
    TRSLayoutEntry e = Entry;
    // The caller's string may be gone after this call, so the entry gets the lasting copy. Null
    // becomes an empty string, which RSRemoveLayoutEntries relies on when it compares commands.
    e.Command = Interned(Entry.Command == nullptr ? "" : Entry.Command);
    ProgramLayout().push_back(e);
}

// Removes every added entry with this command and does nothing if there is none. The built-in
// tables are not touched. The interned text remains, so Command may even be the text of an entry
// being removed.
void RSRemoveLayoutEntries(std::string_view Command) {
    std::erase_if(ProgramLayout(), [&](const TRSLayoutEntry& e) { return Command == e.Command; });
}

// A view of the live vector, in the order of adding. RSAddLayoutEntry and RSRemoveLayoutEntries
// can make it invalid, so fetch it anew after either and call neither from a Visit while walking
// it.
std::span<const TRSLayoutEntry> RSProgramLayout() {
    return ProgramLayout();
}

// Stores the presentation for CreatePresentedAction and enters a matching row in the command
// registry. Registering a class name again replaces the earlier command, while actions made from
// the old one keep the old def.
void RSRegisterPresentedCommand(TRSPresentedCommand C) {
    // A std::string must not be built from a null pointer, hence the test; the same goes for
    // Command below.
    const std::string className = C.Presentation.ClassName == nullptr ? "" : C.Presentation.ClassName;
    // Has to run before the new record is marked as registered, or the lookup by class name could
    // find the new one. It also takes the old row out of the registry, which matters when the new
    // command has another name.
    RSUnregisterPresentedCommand(className);
    // Takes a fresh record even when the class name was used before. Refilling the old one would
    // change the def under actions that still point at it.
    TPresented& p = Presented().emplace_back();
    p.ClassName = className;
    p.Command = C.Presentation.Command == nullptr ? "" : C.Presentation.Command;
    // The whole def is copied first, since this also copies the caller's two name pointers. The
    // next two lines then aim them at the record's own strings; in the other order the copy would
    // undo that.
    p.Def = C.Presentation;
    p.Def.ClassName = p.ClassName.c_str();
    p.Def.Command = p.Command.c_str();
    // Lookups see the record from here on, so its names and def are complete by now.
    p.Registered = true;

    TRSCommand row;
    // The registry knows the command by its command name, while the functions here look it up by
    // class name. The record holds both and links the two.
    row.Name = p.Command;
    row.CaptionWord = p.Def.Caption;
    // The hint is worked out from the stored def, not from the caller's, so it needs the pointers
    // set above.
    row.Hint = ActionDefHint(p.Def);
    // C was passed by value, so its parts can be moved into the row without a change to anything
    // the caller holds.
    row.Category = std::move(C.Category);
    row.Style = StyleOf(p.Def.Type);
    row.Enabled = std::move(C.Enabled);
    row.Execute = std::move(C.Execute);
    row.Checked = std::move(C.Checked);
    Commands().Register(std::move(row));
}

// Withdraws the command from the registry and from lookups by class name. An unknown or already
// withdrawn name does nothing, so a first registration can call this without a check.
void RSUnregisterPresentedCommand(std::string_view ClassName) {
    if (TPresented* p = FindPresented(ClassName)) {
        // The row was registered under the command name, so that name is what removes it; the
        // record still holds it.
        Commands().Unregister(p->Command);
        // The record is marked and not erased, because actions made earlier still refer to its
        // def.
        p->Registered = false;
    }
}

// Makes a new action on each call, driven by the stored def. Its def stays readable after the
// command is withdrawn or replaced.
std::unique_ptr<TBaseRastrumViewAction> CreatePresentedAction(std::string_view ClassName,
                                                              TComponent* AOwner) {
    if (const TPresented* p = FindPresented(ClassName))
        return std::make_unique<TRSTableViewAction>(AOwner, p->Def);
    // No registered command has this class name, so callers must be ready for null.
    return nullptr;
}

// Lists the registered defs in the order of registration; a command registered again moves to the
// end, since it gets a new record. The vector is a snapshot: a later change is not reflected in
// it, though its pointers stay readable.
std::vector<const TRSActionDef*> PresentedCommands() {
    std::vector<const TRSActionDef*> r;
    for (const TPresented& p : Presented())
        if (p.Registered)
            r.push_back(&p.Def);
    return r;
}

// Gives null for an unknown or withdrawn class name. A pointer obtained earlier remains readable
// after the name is registered again, but still shows the old def, so look the name up again to
// get the current one.
const TRSActionDef* FindPresentedCommand(std::string_view ClassName) {
    const TPresented* p = FindPresented(ClassName);
    return p == nullptr ? nullptr : &p->Def;
}

} // namespace rs
