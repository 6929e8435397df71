// The toolbar button catalogue and its assembly into the controls of one toolbar.
#include "rsxtoolbars_catalogue.h"

#include <deque>
#include <functional>
#include <span>
#include <utility>

#include "rsxcommandlayout.h"

namespace rs {

namespace {

using K = TRSCatalogueKind;
using B = TRastrumViewButton;
using R = TRSRichEditButton;

// Collects catalogue items left to right.
class TCatalogueWriter {
  public:
    // ClassName is kept as a bare pointer, here and in the finished item, so the string must
    // outlive the catalogue. The braces fill TRSCatalogueItem by position, so a field added or
    // moved there must be followed in each of these writers.
    void Action(int32_t ID, int32_t Image, const char* ClassName,
                TRSCatalogueSetup Setup = TRSCatalogueSetup::csNone) {
        fItems.push_back({K::ckAction, ID, Image, ClassName, "", 0, Setup});
    }
    void DropDown(int32_t ID, const char* Caption, int32_t Image) {
        fItems.push_back({K::ckDropDown, ID, Image, "", Caption, 0, TRSCatalogueSetup::csNone});
    }
    // The hint travels in the item's Caption field, as it does for the shape list.
    // RSAssembleToolbar moves it to the slot's Hint for these two kinds.
    void OwnerDrawn(int32_t ID, int32_t Width, const char* Hint) {
        fItems.push_back({K::ckOwnerDrawn, ID, 0, "", Hint, Width, TRSCatalogueSetup::csNone});
    }
    void ShapeCombo(int32_t ID, int32_t Width, const char* Hint) {
        fItems.push_back({K::ckShapeCombo, ID, 0, "", Hint, Width, TRSCatalogueSetup::csNone});
    }
    void Separator() { fItems.push_back({K::ckSeparatorPoint, 0, 0, "", "", 0, TRSCatalogueSetup::csNone}); }
    // Moves the list out, so the writer is good for one catalogue only.
    std::vector<TRSCatalogueItem> Take() { return std::move(fItems); }

  private:
    std::vector<TRSCatalogueItem> fItems;
};

// The catalogue items of the entries of Layout on Surface, left to right. A PDF toolbar's open
// and save are limited to PDF files (csPdfFileType only when Pdf).
std::vector<TRSCatalogueItem> CatalogueOfLayout(std::span<const TRSLayoutEntry> Layout, TRSSurface Surface,
                                                const std::function<bool(int32_t)>& Has,
                                                const TRSLayoutWhens& Holds, bool Pdf) {
    TCatalogueWriter w;
    // The walk applies Surface, Has and Holds. The callback only turns each entry it is handed
    // into one item, in the order received, so the order of the layout table is the order on the
    // toolbar.
    WalkLayout(Layout, Surface, Has, Holds, [&](const TRSLayoutEntry& e) {
        switch (e.Kind) {
        case TRSLayoutKind::lkAction:
            // Only csPdfFileType depends on Pdf. On a toolbar without a PDF it becomes csNone,
            // while a setup such as csAllowEditing passes through unchanged.
            w.Action(e.ID, e.Picture, e.Command,
                     e.Setup == TRSCatalogueSetup::csPdfFileType && !Pdf ? TRSCatalogueSetup::csNone
                                                                         : e.Setup);
            break;
        case TRSLayoutKind::lkSubMenu:
            w.DropDown(e.ID, e.Text, e.Picture);
            break;
        case TRSLayoutKind::lkOwnerDrawn:
            w.OwnerDrawn(e.ID, e.Width, e.Text);
            break;
        case TRSLayoutKind::lkShapeList:
            w.ShapeCombo(e.ID, e.Width, e.Text);
            break;
        case TRSLayoutKind::lkSeparator:
            w.Separator();
            break;
        // A block has no control of its own and adds no item.
        case TRSLayoutKind::lkBlock:
            break;
        }
    });
    return w.Take();
}

} // namespace

TRastrumViewButtons RSPdfViewButtons(const TRastrumViewButtons& Buttons) {
    TRastrumViewButtons kept;
    // Walks the enum by ordinal, both ends included, so the result rests on the declaration order
    // of TRastrumViewButton: a value inserted between these two is kept on PDF toolbars without a
    // change here. Groups missing from Buttons are never added.
    for (int32_t i = static_cast<int32_t>(B::ivbImageOpen); i <= static_cast<int32_t>(B::ivbMouseSelect);
         ++i) {
        const auto b = static_cast<B>(i);
        if (Buttons.Contains(b))
            kept.Include(b);
    }
    for (const B b : {B::ivbImageEditRotate, B::ivbImageEditOther})
        if (Buttons.Contains(b))
            kept.Include(b);
    return kept;
}

std::vector<TRSCatalogueItem> RSViewToolbarCatalogue(const TRSViewCatalogueInput& In) {
    using enum TRSLayoutWhen;
    const auto has = [&](B b) { return In.Buttons.Contains(b); };
    // A layer command group's match: always true without auto-hiding, else whether the first
    // selected layer has the group. Without a layer the formatted test reads false.
    const TRSLayerCommandGroups groups = LayerKindCommandGroups(In.LayerKind);
    // The HasLayer test matters because LayerKind has a default of rslkImage: without it, a view
    // with no selected layer would show the command groups of an image layer.
    const auto group = [&](TRSLayerCommandGroup g) {
        return !In.AutoHideButtons || (In.HasLayer && groups.Contains(g));
    };
    using enum TRSLayerCommandGroup;
    // Only a layer that is both present and formatted turns this off. With auto-hiding off and no
    // layer, group() is true and the bracket false, so the plain text commands show. With a
    // formatted text layer they go, though lwTextBox below can still hold, as it asks the group
    // alone.
    const bool unformattedText = group(lcgTextBox) && !(In.HasLayer && In.LayerFormatted);
    TRSLayoutWhens holds;
    // Exactly one condition of each of these three pairs holds, so a layout entry can be tied to
    // either side.
    holds.Include(In.Pdf ? lwPdf : lwNotPdf);
    holds.Include(In.Wide ? lwWide : lwNarrow);
    holds.Include(In.Extra ? lwExtra : lwNoExtra);
    // The rows are independent and several can hold at once. For example, a narrow toolbar with
    // only the colour preview group gets lwColorDropDown, and a wide one with the same group does
    // not. A toolbar with no view attached gets lwMultiSelect whatever AllowMultiSelect says.
    const std::pair<bool, TRSLayoutWhen> facts[] = {
        {!has(B::ivbImageOpen), lwNoImageOpen},
        {!has(B::ivbImageSave), lwNoImageSave},
        {(has(B::ivbImageEditColors) || has(B::ivbImageEditColorPreview)) && !In.Wide, lwColorDropDown},
        {unformattedText || group(lcgLabelFont), lwLayerFont},
        {unformattedText, lwPlainText},
        {group(lcgShapeList), lwShapeList},
        {group(lcgImageFile), lwImageFile},
        {group(lcgEditText), lwEditText},
        {group(lcgLineEnds), lwLineLayer},
        {group(lcgClosePath), lwClosePath},
        {group(lcgAngle), lwAngle},
        {group(lcgTextBox), lwTextBox},
        {group(lcgAspectRatio), lwAspectRatio},
        {!In.ViewAttached || In.AllowMultiSelect, lwMultiSelect},
    };
    for (const auto& [holdsNow, when] : facts)
        if (holdsNow)
            holds.Include(when);
    // The layout tables hold a group as a plain number, since view and rich-edit layouts share one
    // entry type. Here the number is the ordinal of a TRastrumViewButton, in the rich-edit
    // catalogue that of a TRSRichEditButton.
    const auto hasGroup = [&](int32_t G) { return has(static_cast<B>(G)); };
    std::vector<TRSCatalogueItem> items =
        CatalogueOfLayout(RSViewLayout(), TRSSurface::sfViewToolbar, hasGroup, holds, In.Pdf);
    // The buttons programs added (RSAddLayoutEntry), at the right end after a separator point.
    std::vector<TRSCatalogueItem> added =
        CatalogueOfLayout(RSProgramLayout(), TRSSurface::sfViewToolbar, hasGroup, holds, In.Pdf);
    if (!added.empty()) {
        // A default item is a separator point, so this one call sets the boundary before the
        // programs' buttons.
        items.emplace_back();
        items.insert(items.end(), added.begin(), added.end());
    }
    return items;
}

std::vector<TRSCatalogueItem> RSRichEditToolbarCatalogue(const TRSRichEditCatalogueInput& In) {
    using enum TRSLayoutWhen;
    // lwRich holds for each rich-edit toolbar, and Pdf is passed as false below, so an entry set
    // up with csPdfFileType would come out as csNone.
    TRSLayoutWhens holds{lwRich};
    holds.Include(In.Wide ? lwWide : lwNarrow);
    holds.Include(In.Extra ? lwExtra : lwNoExtra);
    return CatalogueOfLayout(
        RSRichEditToolbarLayout(), TRSSurface::sfRichEditToolbar,
        [&](int32_t G) { return In.Buttons.Contains(static_cast<R>(G)); }, holds, false);
}

std::vector<TRSDropDownMember> RSDropDownGroup(int32_t GroupID, bool InpaintAvailable) {
    using M = TRSDropDownMember;
    // The default ClassName is "-", which is what IsSeparator tests for.
    constexpr M sep{};
    const auto edit = TRSCatalogueSetup::csAllowEditing;
    switch (GroupID) {
    case 1016:
        return {M{"TRastrumViewMouseSelect"},          M{"TRastrumViewMouseSelectCircle"},
                M{"TRastrumViewMouseSelectLasso"},     M{"TRastrumViewMouseSelectPolygon"},
                M{"TRastrumViewMouseSelectMagicWand"}, sep,
                M{"TRastrumViewInvertSelection"},      M{"TRastrumViewDeselect"}};
    case 1017:
        return {M{"TRastrumViewMouseMeasureLength"}, M{"TRastrumViewMouseMeasureRect"},
                M{"TRastrumViewMouseMeasureEllipse"}, M{"TRastrumViewMouseMeasurePath"},
                M{"TRastrumViewMouseMeasureAngle"}};
    case 1019:
        return {M{"TRastrumViewMouseCreateImageLayers", edit},
                M{"TRastrumViewMouseCreateShapeLayers", edit},
                M{"TRastrumViewMouseClickCreateLineLayers", edit},
                M{"TRastrumViewMouseClickCreatePolylineLayers", edit},
                M{"TRastrumViewMouseClickCreateAngleLayers", edit},
                M{"TRastrumViewMouseCreateTextLayers", edit}};
    case 1031:
        return {M{"TRastrumViewAutoVevirUdhance"}, M{"TRastrumViewHistAutoEqualize"},
                M{"TRastrumViewConvertToGray"},    M{"TRastrumViewNegative"},
                M{"TRastrumViewAutoSharp"},        sep,
                M{"TRastrumViewDoAdjustPreviews"}, M{"TRastrumViewDoEffectPreviews"}};
    // Built step by step because the inpainting tool is optional. It goes in before the separator,
    // so it stays with the brush tools and the background eraser stands alone: eight members
    // without it, nine with it.
    case 1041: {
        std::vector<M> g{M{"TRastrumViewSmudgeTool"},     M{"TRastrumViewBlurTool"},
                         M{"TRastrumViewMotionBlurTool"}, M{"TRastrumViewSmoothTool"},
                         M{"TRastrumViewPixelizeTool"},   M{"TRastrumViewBrightnessTool"}};
        if (InpaintAvailable)
            g.push_back(M{"TRastrumViewInpaintTool"});
        g.push_back(sep);
        g.push_back(M{"TRastrumViewBackgroundEraserTool"});
        return g;
    }
    case 1500:
        return {M{"TRastrumViewMousePdfSelect"},
                M{"TRastrumViewMouseSelectZoom"},
                sep,
                M{"TRastrumViewMouseSelect"},
                M{"TRastrumViewMouseSelectCircle"},
                M{"TRastrumViewMouseSelectLasso"},
                M{"TRastrumViewMouseSelectPolygon"},
                sep,
                M{"TRastrumViewDeselect"}};
    case 1502:
        return {M{"TRSPdfViewerRotateViewNormal"}, M{"TRSPdfViewerRotateView90"},
                M{"TRSPdfViewerRotateView180"}, M{"TRSPdfViewerRotateView270"}};
    // Both IDs share one list, so a change to it shows in both menus.
    case 2003:
    case 5000:
        return {M{"TRastrumViewImageLayersAdd"}, M{"TRastrumViewShapeLayersAdd"},
                M{"TRastrumViewLineLayersAdd"},  M{"TRastrumViewPolylineLayersAdd"},
                M{"TRastrumViewAngleLayersAdd"}, M{"TRastrumViewTextLayersAdd"}};
    case 2048:
        return {M{"TRastrumViewLayersMoveSendToBack"}, M{"TRastrumViewLayersMoveSendBackward"},
                M{"TRastrumViewLayersMoveBringForward"}, M{"TRastrumViewLayersMoveBringToFront"}};
    case 2053:
        return {M{"TRastrumViewLayersAlignLeftEdges"},
                M{"TRastrumViewLayersAlignRightEdges"},
                M{"TRastrumViewLayersAlignTopEdges"},
                M{"TRastrumViewLayersAlignBottomEdges"},
                M{"TRastrumViewLayersAlignHorizontalCenters"},
                M{"TRastrumViewLayersAlignVerticalCenters"},
                M{"TRastrumViewLayersMatchWidth"},
                M{"TRastrumViewLayersMatchHeight"}};
    default:
        return {};
    }
}

TRastrumViewButtons RSDefaultViewButtons(TRSViewMode Mode) {
    switch (Mode) {
    case TRSViewMode::rsvEditing:
        return {B::ivbImageOpen,          B::ivbImageSave,
                B::ivbImageZoom,          B::ivbImageClipboard,
                B::ivbMouseZoomAndScroll, B::ivbMouseSelect,
                B::ivbImageEditRotate,    B::ivbImageEditFlip,
                B::ivbImageEditOther,     B::ivbImageEditDialogPreview,
                B::ivbImageEditColors,    B::ivbImageEditColorPreview,
                B::ivbImageEditTools,     B::ivbImageEditUndo};
    case TRSViewMode::rsvSelection:
        return {B::ivbImageClipboard, B::ivbImageEditOther, B::ivbImageEditDialogPreview,
                B::ivbImageEditColors, B::ivbImageEditColorPreview};
    case TRSViewMode::rsvLayerEditing: {
        TRastrumViewButtons s{B::ivbImageZoom, B::ivbImageClipboard, B::ivbMouseZoomAndScroll,
                              B::ivbMouseLayerEditing, B::ivbImageEditUndo};
        // Takes the layer groups by ordinal, both ends included, and leaves out ivbLayersOther. A
        // group declared inside this range joins the default set by itself, so check this loop
        // when the enum changes.
        for (int32_t i = static_cast<int32_t>(B::ivbLayersOpenSave);
             i <= static_cast<int32_t>(B::ivbLayersMoveAndAlign); ++i)
            if (static_cast<B>(i) != B::ivbLayersOther)
                s.Include(static_cast<B>(i));
        return s;
    }
    case TRSViewMode::rsvLayerSelection:
        return {B::ivbLayersStyle,     B::ivbLayersRotate, B::ivbLayersSize,    B::ivbLayersFont,
                B::ivbLayersFontStyle, B::ivbLayersProps,  B::ivbLayersPropsDlg};
    case TRSViewMode::rsvPdfViewing:
        return {B::ivbImageOpen, B::ivbImageSeek,          B::ivbImagePrint,
                B::ivbImageZoom, B::ivbMouseZoomAndScroll, B::ivbMouseSelect};
    case TRSViewMode::rsvPdfEditing:
        return {B::ivbImageOpen,       B::ivbImageSave,      B::ivbImageSeek,          B::ivbImagePrint,
                B::ivbImageZoom,       B::ivbImageClipboard, B::ivbMouseZoomAndScroll, B::ivbMouseSelect,
                B::ivbImageEditRotate, B::ivbImageEditOther};
    // Shares its set with default, so a mode value outside the enum gets the viewing buttons.
    case TRSViewMode::rsvViewing:
    default:
        return {B::ivbImageOpen, B::ivbImageSave,          B::ivbImageSeek,   B::ivbImagePrint,
                B::ivbImageZoom, B::ivbMouseZoomAndScroll, B::ivbMouseMeasure};
    }
}

TRSRichEditButtons RSDefaultRichEditButtons() {
    return {R::irbRichEditFont,    R::irbRichEditFontStyle, R::irbRichEditAlignment,
            R::irbRichEditBullets, R::irbRichEditClipboard, R::irbRichEditUndo,
            R::irbFindAndReplace,  R::irbObjects,           R::irbRichEditSpellChecking};
}

// The slots point into Items, so the caller must keep that vector alive and unchanged for as long
// as it reads Slot.Item. Passing a temporary would leave those pointers dangling.
std::vector<TRSToolbarSlot> RSAssembleToolbar(const std::vector<TRSCatalogueItem>& Items,
                                              const TRSToolbarAssembly& A) {
    // Built from the right end to the left, as the separator and custom-button rules are
    // stated: a separator is placed only when a control already stands right of it.
    std::deque<TRSToolbarSlot> bar;
    // Set by a separator point and used up by the next control placed to its left, so points in a
    // row count once.
    bool separatorPending = false;
    const bool customHandler = A.OnAddCustomButton || A.OnAddCustomToolbarButton;
    // The flag is cleared even when the bar is empty, which drops a point at the right end. For
    // items A, point, point, B the loop places B, sets the flag twice, then puts one separator in
    // front of B before A.
    const auto placePending = [&] {
        if (separatorPending && !bar.empty())
            bar.push_front(TRSToolbarSlot{});
        separatorPending = false;
    };
    // Offers places leftwards in a chain. If the handler adds 9001 when offered 1016, it is asked
    // again with 9001. If it then adds 9002 and refuses the next offer, the bar reads 9002, 9001,
    // 1016. The loop ends only when a round leaves add false.
    const auto customButtons = [&](int32_t BeforeButtonID) {
        if (!customHandler)
            return;
        placePending();
        // Declared outside the loop, so each round starts with the values the handlers left in the
        // round before. Only add is reset.
        std::string caption, hint;
        int32_t id = 0, image = -1;
        for (;;) {
            bool add = false;
            if (A.OnAddCustomButton)
                A.OnAddCustomButton(A.Sender, BeforeButtonID, add, id, caption, hint, image);
            // Gets the same variables as the first handler, so it sees that handler's answer and
            // can overrule it, add included.
            if (A.OnAddCustomToolbarButton)
                A.OnAddCustomToolbarButton(A.Sender, BeforeButtonID, add, id, caption, hint, image);
            if (!add)
                break;
            TRSToolbarSlot s;
            s.Kind = TRSToolbarSlotKind::tskCustom;
            s.ButtonID = id;
            // A picture resource number within the button range becomes an index counted from
            // zero, so RSFirstButtonImage itself gives 0. A number outside the range is kept as it
            // is.
            s.ImageIndex = image >= RSFirstButtonImage && image <= RSLastButtonImage
                               ? image - RSFirstButtonImage
                               : image;
            s.Caption = caption;
            s.Hint = hint;
            bar.push_front(std::move(s));
            BeforeButtonID = id;
        }
    };
    const auto included = [&](int32_t ID) { return !A.Include || A.Include(ID); };
    const auto place = [&](const TRSCatalogueItem& it, TRSToolbarSlotKind Kind) {
        // The separator must go in before the control: both are pushed at the front, so the one
        // pushed first ends up on the right.
        placePending();
        TRSToolbarSlot s;
        s.Kind = Kind;
        s.ButtonID = it.ButtonID;
        // Image number 0 stands for no picture and gives -1. Unlike the custom buttons, catalogue
        // pictures are not checked against RSLastButtonImage.
        s.ImageIndex = it.ImageID > 0 ? it.ImageID - RSFirstButtonImage : -1;
        s.Width = it.Width;
        s.Item = &it;
        // A drop-down shows its text as caption and hint, the painted controls as hint only.
        // Action slots get neither here.
        if (Kind == TRSToolbarSlotKind::tskDropDown) {
            s.Caption = it.Caption;
            s.Hint = it.Caption;
        } else if (Kind == TRSToolbarSlotKind::tskOwnerDrawn || Kind == TRSToolbarSlotKind::tskShapeCombo) {
            s.Hint = it.Caption;
        }
        bar.push_front(std::move(s));
    };

    // Asked before anything is placed, so these buttons end up at the far right.
    customButtons(-1);
    for (auto it = Items.rbegin(); it != Items.rend(); ++it) {
        switch (it->Kind) {
        case K::ckSeparatorPoint:
            separatorPending = true;
            break;
        case K::ckAction:
            // A refused action leaves the pending separator alone and offers no custom button. In
            // A, point, X, point, B with X refused, the flag set left of B survives until A, so
            // one separator stands between A and B.
            if (!included(it->ButtonID) || (A.CanCreate && !A.CanCreate(it->ClassName)))
                break;
            place(*it, TRSToolbarSlotKind::tskAction);
            customButtons(it->ButtonID);
            break;
        case K::ckDropDown:
            if (!included(it->ButtonID))
                break;
            place(*it, TRSToolbarSlotKind::tskDropDown);
            customButtons(it->ButtonID);
            break;
        case K::ckOwnerDrawn:
            // Extra is tested first, so Include is not asked about a painted control when extra
            // controls are off.
            if (!A.Extra || !included(it->ButtonID))
                break;
            place(*it, TRSToolbarSlotKind::tskOwnerDrawn);
            customButtons(it->ButtonID);
            break;
        // Taken whenever the catalogue lists it: neither Include nor Extra is consulted, and no
        // custom button is offered beside it.
        case K::ckShapeCombo:
            place(*it, TRSToolbarSlotKind::tskShapeCombo);
            break;
        }
    }
    // Must come after the loop, as these buttons go left of everything. Without a handler, a point
    // still pending here lapses.
    customButtons(0);
    return {bar.begin(), bar.end()};
}

// Plain and formatted text share one kind but get different buttons, so the kind alone would not
// show a change between them. Formatted is ignored for the other kinds.
int32_t RSLayerStateID(TRSLayerKind Kind, bool Formatted) {
    if (Kind == TRSLayerKind::rslkText && Formatted)
        return 104;
    return static_cast<int32_t>(Kind);
}

} // namespace rs
