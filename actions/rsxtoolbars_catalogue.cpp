// The toolbar button catalogue and its assembly into the controls of one toolbar.
#include "rsxtoolbars_catalogue.h"

#include <deque>

namespace rs {

namespace {

using K = TRSCatalogueKind;
using B = TRastrumViewButton;
using R = TRSRichEditButton;

// Collects catalogue items left to right.
class TCatalogueWriter {
  public:
    void Action(int32_t ID, int32_t Image, const char* ClassName,
                TRSCatalogueSetup Setup = TRSCatalogueSetup::csNone) {
        fItems.push_back({K::ckAction, ID, Image, ClassName, "", 0, Setup});
    }
    void DropDown(int32_t ID, const char* Caption, int32_t Image) {
        fItems.push_back({K::ckDropDown, ID, Image, "", Caption, 0, TRSCatalogueSetup::csNone});
    }
    void OwnerDrawn(int32_t ID, int32_t Width, const char* Hint) {
        fItems.push_back({K::ckOwnerDrawn, ID, 0, "", Hint, Width, TRSCatalogueSetup::csNone});
    }
    void ShapeCombo() {
        fItems.push_back(
            {K::ckShapeCombo, RSButtonID::ShapeCombo, 0, "", "Shape", 130, TRSCatalogueSetup::csNone});
    }
    void Separator() { fItems.push_back({K::ckSeparatorPoint, 0, 0, "", "", 0, TRSCatalogueSetup::csNone}); }
    std::vector<TRSCatalogueItem> Take() { return std::move(fItems); }

  private:
    std::vector<TRSCatalogueItem> fItems;
};

} // namespace

TRastrumViewButtons RSPdfViewButtons(const TRastrumViewButtons& Buttons) {
    TRastrumViewButtons kept;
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
    TCatalogueWriter w;
    const auto has = [&](B b) { return In.Buttons.Contains(b); };
    // A layer command group's match: always true without auto-hiding, else whether the first
    // selected layer has the group. Without a layer the formatted test reads false.
    const TRSLayerCommandGroups groups = LayerKindCommandGroups(In.LayerKind);
    const auto group = [&](TRSLayerCommandGroup g) {
        return !In.AutoHideButtons || (In.HasLayer && groups.Contains(g));
    };
    using enum TRSLayerCommandGroup;
    const bool unformattedText = group(lcgTextBox) && !(In.HasLayer && In.LayerFormatted);
    const auto pdfFile = In.Pdf ? TRSCatalogueSetup::csPdfFileType : TRSCatalogueSetup::csNone;

    if (has(B::ivbImageOpen))
        w.Action(1000, 2017, "TRastrumViewPromptToOpen", pdfFile);
    if (has(B::ivbImageSave)) {
        w.Action(1001, 2018, "TRastrumViewSave");
        w.Action(1002, 2019, "TRastrumViewPromptToSave", pdfFile);
        w.Separator();
    }
    if (has(B::ivbLayersOpenSave)) {
        if (!has(B::ivbImageOpen))
            w.Action(2000, 2017, "TRastrumViewLayersPromptToOpen");
        if (!has(B::ivbImageSave)) {
            w.Action(2001, 2018, "TRastrumViewLayersSave");
            w.Action(2002, 2019, "TRastrumViewLayersPromptToSave");
        }
        w.Separator();
    }
    if (has(B::ivbImageSeek)) {
        w.Action(1003, 2020, "TRastrumViewSeekFirst");
        w.Action(1006, 2022, "TRastrumViewSeekPrior");
        w.Action(1005, 2023, "TRastrumViewSeekNext");
        w.Action(1004, 2021, "TRastrumViewSeekLast");
        w.Separator();
    }
    if (has(B::ivbImagePrint)) {
        w.Action(1007, 2024, "TRastrumViewDoPrintPreviewDialog");
        w.Separator();
    }
    if (has(B::ivbImageZoom) && In.Pdf) {
        w.Action(1504, 2105, "TRSPdfViewerShowAllPages");
        w.DropDown(1502, "Document Rotation", 2106);
        w.Action(1503, 2108, "TRSPdfViewerFindDialog");
        w.Separator();
    }
    if (has(B::ivbImageZoom)) {
        w.OwnerDrawn(RSButtonID::ZoomBox, 56, "Zoom");
        w.Action(1009, 2027, "TRastrumViewZoomIn");
        w.Action(1010, 2028, "TRastrumViewZoomOut");
        w.Action(RSButtonID::ZoomFullSize, 2026, "TRastrumViewZoomFullSize");
        if (In.Pdf) {
            w.Action(RSButtonID::PdfFit, 2096, "TRastrumViewFit");
            w.Action(1509, 2107, "TRastrumViewFitToWidth");
        }
        w.Separator();
    }
    if (has(B::ivbImageClipboard)) {
        w.Action(1012, 2011, "TRastrumViewCutToClipboard");
        w.Action(1013, 2012, "TRastrumViewCopyToClipboard");
        w.Action(1014, 2013, "TRastrumViewPasteFromClipboard");
        w.Separator();
    }
    if (has(B::ivbMouseZoomAndScroll))
        w.Action(1015, 2029, "TRastrumViewMouseZoomAndScroll");
    if (has(B::ivbMouseSelect)) {
        if (In.Pdf)
            w.DropDown(1500, "Select Text and Images", 2030);
        else
            w.DropDown(1016, "Select Image", 2030);
    }
    if (has(B::ivbMouseMeasure))
        w.DropDown(1017, "Measure Length", 2031);
    if (has(B::ivbMouseLayerEditing)) {
        w.DropDown(1019, "Add Layers", 2050);
        w.Action(1018, 2063, "TRastrumViewMouseEditLayers", TRSCatalogueSetup::csAllowEditing);
    }
    if (has(B::ivbImageEditOther) && In.Pdf) {
        w.Separator();
        w.Action(1508, 2074, "TRSPdfViewerImportPages");
        w.Action(1507, 2073, "TRSPdfViewerPromotePage");
        w.Action(1506, 2072, "TRSPdfViewerDemotePage");
        w.Action(1505, 2092, "TRSPdfViewerDeletePage");
    }
    w.Separator();
    if (has(B::ivbImageEditRotate)) {
        w.Action(1020, 2034, "TRastrumViewRotateLeft");
        w.Action(1021, 2035, "TRastrumViewRotateRight");
    }
    if (has(B::ivbImageEditFlip)) {
        w.Action(1022, 2049, "TRastrumViewRotateTool");
        w.Action(1023, 2036, "TRastrumViewFlipHorizontal");
        w.Action(1024, 2037, "TRastrumViewFlipVertical");
    }
    if (has(B::ivbImageEditOther) && !In.Pdf)
        w.Action(1025, 2038, "TRastrumViewCrop");
    if (has(B::ivbImageEditDialogPreview))
        w.Action(1026, 2039, "TRastrumViewDoEditPreviews");
    w.Separator();
    if ((has(B::ivbImageEditColors) || has(B::ivbImageEditColorPreview)) && !In.Wide) {
        w.DropDown(1031, "Adjust Colors", 2042);
    } else {
        if (has(B::ivbImageEditColors)) {
            w.Action(1027, 2097, "TRastrumViewAutoVevirUdhance");
            w.Action(1029, 2040, "TRastrumViewConvertToGray");
            w.Action(1030, 2041, "TRastrumViewNegative");
        }
        if (has(B::ivbImageEditColorPreview)) {
            w.Action(1032, 2042, "TRastrumViewDoAdjustPreviews");
            w.Action(1033, 2043, "TRastrumViewDoEffectPreviews");
        }
    }
    w.Separator();
    if (has(B::ivbImageEditTools)) {
        w.Action(1035, 2025, "TRastrumViewMouseColorPicker");
        if (In.Extra)
            w.OwnerDrawn(RSButtonID::SelectColor, 26, "Select Color");
        else
            w.Action(RSButtonID::SelectColor, 2080, "TRastrumViewPromptForColor");
        w.OwnerDrawn(1039, 42, "Click to specify brush properties");
        w.Action(1040, 2004, "TRastrumViewBrushSize");
        w.Action(1036, 2044, "TRastrumViewBrushTool");
        w.Action(1037, 2045, "TRastrumViewSprayTool");
        w.Action(1042, 2047, "TRastrumViewColorFillTool");
        w.Action(1038, 2046, "TRastrumViewCloneTool");
        w.DropDown(1041, "Retouch", 2099);
        w.Action(1043, 2048, "TRastrumViewEraserTool");
    }
    w.Separator();
    if (has(B::ivbLayersEdit)) {
        w.DropDown(2003, "New Layer", 2033);
        w.Action(2004, 2051, "TRastrumViewLayersMerge");
        w.Action(2005, 2081, "TRastrumViewLayersMergeAll");
    }
    if (has(B::ivbLayersEditCurrent)) {
        w.Action(2006, 2052, "TRastrumViewLayersMergeToBackground");
        w.Action(2007, 2053, "TRastrumViewLayersRemoveCurrent");
        w.Action(2008, 2054, "TRastrumViewLayersCropBackground");
        w.Action(2009, 2055, "TRSLayerConvertToImageLayer");
    }
    if (has(B::ivbLayersGroup)) {
        w.Action(2010, 2056, "TRastrumViewLayersGroup");
        w.Action(2011, 2057, "TRastrumViewLayersUngroup");
    }
    w.Separator();
    if (has(B::ivbLayersStyle)) {
        w.Action(2012, 2059, "TRSLayerBorder");
        w.OwnerDrawn(2013, 26, "Add a colored border");
        w.OwnerDrawn(2014, 39, "Add a colored border");
        w.Action(2015, 2004, "TRSLayerBorderWidth");
        w.Action(2016, 2058, "TRSLayerFill");
        w.OwnerDrawn(2017, 26, "Fill layer with a color");
    }
    w.Separator();
    if (has(B::ivbLayersFont) && (unformattedText || group(lcgLabelFont))) {
        w.Action(2025, 2000, "TRSLayerFontSelect");
        w.OwnerDrawn(2026, 126, "Font");
        w.Action(2027, 2004, "TRSLayerFontSize");
        if (In.Extra)
            w.OwnerDrawn(RSButtonID::LayerFontColor, 26, "Font Color");
        else
            w.Action(RSButtonID::LayerFontColor, 2080, "TRSLayerFontColorSelect");
    }
    w.Separator();
    if (has(B::ivbLayersFontStyle) && unformattedText) {
        w.Action(2029, 2001, "TRSLayerFontBold");
        w.Action(2030, 2002, "TRSLayerFontItalic");
        w.Action(2031, 2003, "TRSLayerFontUnderline");
    }
    w.Separator();
    if (has(B::ivbLayersFontAlignment) && unformattedText) {
        w.Action(2032, 2005, "TRSLayerTextAlignLeft");
        w.Action(2034, 2007, "TRSLayerTextAlignCenter");
        w.Action(2033, 2006, "TRSLayerTextAlignRight");
    }
    w.Separator();
    if (has(B::ivbLayersProps)) {
        if (group(lcgShapeList)) {
            w.ShapeCombo();
            w.Separator();
        }
        if (group(lcgImageFile))
            w.Action(2040, 2066, "TRSImageLayerExecuteOpenDialog");
        if (group(lcgEditText))
            w.Action(2036, 2064, "TRSLayerEditText");
        if (group(lcgLineEnds)) {
            w.Action(2037, 2065, "TRSLineLayerShowLabel");
            w.Action(2038, 2078, "TRSLineLayerStartShape");
            w.Action(2039, 2079, "TRSLineLayerEndShape");
            w.Action(2045, 2069, "TRSLineLayerIncreaseCurve");
            w.Action(2046, 2070, "TRSLineLayerDecreaseCurve");
        }
        if (group(lcgClosePath))
            w.Action(2041, 2067, "TRSPolylineLayerPolylineClosed");
        if (group(lcgAngle)) {
            w.Action(2042, 2076, "TRSAngleLayerIncreaseAngle");
            w.Action(2043, 2077, "TRSAngleLayerDecreaseAngle");
            w.Action(2044, 2068, "TRSAngleLayerInvertAngle");
        }
    }
    if (has(B::ivbLayersPropsDlg))
        w.Action(2047, 2032, "TRastrumViewLayersShowPropertiesDialog");
    w.Separator();
    if (has(B::ivbLayersRotate)) {
        w.Action(2018, 2034, "TRSLayerRotateLeft");
        w.Action(2019, 2035, "TRSLayerRotateRight");
    }
    if (has(B::ivbLayersOther)) {
        w.Action(2020, 2036, "TRSLayerFlipHorz");
        w.Action(2021, 2037, "TRSLayerFlipVert");
    }
    w.Separator();
    if (has(B::ivbLayersSize)) {
        if (group(lcgTextBox))
            w.Action(2023, 2061, "TRSLayerSizeToFit");
        w.Action(2024, 2062, "TRSImageLayerRestoreSize");
        if (group(lcgAspectRatio))
            w.Action(2022, 2060, "TRSLayerRestoreAspectRatio");
    }
    w.Separator();
    if (has(B::ivbLayersMoveAndAlign)) {
        if (!In.Wide) {
            w.DropDown(2048, "Arrange Layers", 2074);
        } else {
            w.Action(2052, 2074, "TRastrumViewLayersMoveBringToFront");
            w.Action(2051, 2073, "TRastrumViewLayersMoveBringForward");
            w.Action(2050, 2072, "TRastrumViewLayersMoveSendBackward");
            w.Action(2049, 2071, "TRastrumViewLayersMoveSendToBack");
        }
        if (!In.ViewAttached || In.AllowMultiSelect)
            w.DropDown(RSButtonID::MoveLayers, "Move Layers", 2075);
    }
    w.Separator();
    if (has(B::ivbImageEditUndo)) {
        w.Action(1044, 2015, "TRastrumViewUndo");
        w.Action(1045, 2016, "TRastrumViewRedo");
    }
    return w.Take();
}

std::vector<TRSCatalogueItem> RSRichEditToolbarCatalogue(const TRSRichEditCatalogueInput& In) {
    TCatalogueWriter w;
    const auto has = [&](R b) { return In.Buttons.Contains(b); };
    if (has(R::irbRichEditNew))
        w.Action(6000, 2096, "TRSRichEditNewDocument");
    if (has(R::irbRichEditOpen))
        w.Action(6001, 2017, "TRSRichEditPromptToOpen");
    if (has(R::irbRichEditSave)) {
        w.Action(6002, 2018, "TRSRichEditSave");
        w.Action(6003, 2019, "TRSRichEditPromptToSave");
    }
    if (has(R::irbRichEditPrint))
        w.Action(6004, 2024, "TRSRichEditPromptToPrint");
    if (has(R::irbRichEditFont)) {
        w.Action(6005, 2000, "TRSRichEditSelectFont");
        w.OwnerDrawn(6006, 126, "Font");
        w.Action(6007, 2004, "TRSRichEditFontSize");
        if (In.Extra)
            w.OwnerDrawn(RSButtonID::RichEditFontColor, 26, "Font Color");
        else
            w.Action(RSButtonID::RichEditFontColor, 2080, "TRSRichEditSelectFontColor");
    }
    w.Separator();
    if (has(R::irbRichEditFontStyle)) {
        w.Action(6009, 2001, "TRSRichEditBold");
        w.Action(6010, 2002, "TRSRichEditItalic");
        w.Action(6011, 2003, "TRSRichEditUnderline");
    }
    if (has(R::irbRichEditAlignment)) {
        if (!In.Wide) {
            w.DropDown(RSButtonID::RichEditAlignment, "Alignment", 2008);
        } else {
            w.Separator();
            w.Action(6013, 2005, "TRSRichEditAlignLeft");
            w.Action(6015, 2007, "TRSRichEditAlignCenter");
            w.Action(6014, 2006, "TRSRichEditAlignRight");
            w.Action(6016, 2008, "TRSRichEditAlignJustify");
        }
    }
    w.Separator();
    if (has(R::irbRichEditBullets)) {
        w.Action(6017, 2009, "TRSRichEditBullets");
        w.Action(6018, 2010, "TRSRichEditNumbering");
    }
    if (has(R::irbObjects)) {
        w.Separator();
        w.Action(6030, 2104, "TRSRichEditInsertImage");
        w.Action(6031, 2103, "TRSRichEditInsertObjectDialog");
    }
    w.Separator();
    if (has(R::irbRichEditSelect))
        w.Action(6019, 2083, "TRSRichEditSelectAll");
    w.Separator();
    if (has(R::irbRichEditClipboard)) {
        w.Action(6020, 2011, "TRSRichEditCut");
        w.Action(6021, 2012, "TRSRichEditCopy");
        w.Action(6022, 2013, "TRSRichEditPaste");
        w.Action(6023, 2014, "TRSRichEditPasteSpecial");
    }
    if (has(R::irbRichEditOther))
        w.Action(6024, 2092, "TRSRichEditDelete");
    w.Separator();
    if (has(R::irbRichEditUndo)) {
        w.Action(6025, 2015, "TRSRichEditUndo");
        w.Action(6026, 2016, "TRSRichEditRedo");
    }
    if (has(R::irbFindAndReplace)) {
        w.Action(6027, 2100, "TRSRichEditFindDialog");
        w.Action(6028, 2101, "TRSRichEditFindNext");
        w.Action(6029, 2102, "TRSRichEditReplaceDialog");
    }
    if (has(R::irbRichEditView)) {
        w.Action(6034, 2027, "TRSRichEditZoomIn");
        w.Action(6033, 2028, "TRSRichEditZoomOut");
        w.Action(6032, 2026, "TRSRichEditZoomFullSize");
    }
    if (has(R::irbRichEditSpellChecking))
        w.Action(6035, 2132, "TRSRichEditSpellChecking");
    return w.Take();
}

std::vector<TRSDropDownMember> RSDropDownGroup(int32_t GroupID, bool InpaintAvailable) {
    using M = TRSDropDownMember;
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

std::vector<TRSToolbarSlot> RSAssembleToolbar(const std::vector<TRSCatalogueItem>& Items,
                                              const TRSToolbarAssembly& A) {
    // Built from the right end to the left, as the separator and custom-button rules are
    // stated: a separator is placed only when a control already stands right of it.
    std::deque<TRSToolbarSlot> bar;
    bool separatorPending = false;
    const bool customHandler = A.OnAddCustomButton || A.OnAddCustomToolbarButton;
    const auto placePending = [&] {
        if (separatorPending && !bar.empty())
            bar.push_front(TRSToolbarSlot{});
        separatorPending = false;
    };
    const auto customButtons = [&](int32_t BeforeButtonID) {
        if (!customHandler)
            return;
        placePending();
        std::string caption, hint;
        int32_t id = 0, image = -1;
        for (;;) {
            bool add = false;
            if (A.OnAddCustomButton)
                A.OnAddCustomButton(A.Sender, BeforeButtonID, add, id, caption, hint, image);
            if (A.OnAddCustomToolbarButton)
                A.OnAddCustomToolbarButton(A.Sender, BeforeButtonID, add, id, caption, hint, image);
            if (!add)
                break;
            TRSToolbarSlot s;
            s.Kind = TRSToolbarSlotKind::tskCustom;
            s.ButtonID = id;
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
        placePending();
        TRSToolbarSlot s;
        s.Kind = Kind;
        s.ButtonID = it.ButtonID;
        s.ImageIndex = it.ImageID > 0 ? it.ImageID - RSFirstButtonImage : -1;
        s.Width = it.Width;
        s.Item = &it;
        if (Kind == TRSToolbarSlotKind::tskDropDown) {
            s.Caption = it.Caption;
            s.Hint = it.Caption;
        } else if (Kind == TRSToolbarSlotKind::tskOwnerDrawn || Kind == TRSToolbarSlotKind::tskShapeCombo) {
            s.Hint = it.Caption;
        }
        bar.push_front(std::move(s));
    };

    customButtons(-1);
    for (auto it = Items.rbegin(); it != Items.rend(); ++it) {
        switch (it->Kind) {
        case K::ckSeparatorPoint:
            separatorPending = true;
            break;
        case K::ckAction:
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
            if (!A.Extra || !included(it->ButtonID))
                break;
            place(*it, TRSToolbarSlotKind::tskOwnerDrawn);
            customButtons(it->ButtonID);
            break;
        case K::ckShapeCombo:
            place(*it, TRSToolbarSlotKind::tskShapeCombo);
            break;
        }
    }
    customButtons(0);
    return {bar.begin(), bar.end()};
}

int32_t RSLayerStateID(TRSLayerKind Kind, bool Formatted) {
    if (Kind == TRSLayerKind::rslkText && Formatted)
        return 104;
    return static_cast<int32_t>(Kind);
}

} // namespace rs
