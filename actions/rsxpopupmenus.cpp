// The default context menu of the image view (see rsxpopupmenus.h).
#include "rsxpopupmenus.h"

#include <utility>

#include "imglist.h"
#include "rastrumview.h"
#include "rsedit.h"
#include "rsmenupictures.h"
#include "rsmsgwords.h"
#include "rsmview.h"
#include "rsplugins.h"
#include "rssettings.h"
#include "rsxactions.h"
#include "rsxactions_modes.h"
#include "rsxactions_pdf.h"
#include "rsxactions_richedit.h"
#include "rsxactions_view.h"
#include "rsxactionsfolder.h"
#include "rsxactionslayers.h"
#include "rsxactionslayers_props.h"
#include "rsxactionsmulti.h"
#include "rsxcanvasutils_pickers.h"
#include "rsxlayers_layer.h"
#include "rsxrichedit.h"
#include "rsxtoolbarpictures.h"
#include "rsxtoolbars.h"
#include "rsxtoolbars_catalogue.h"

namespace rs {

namespace {

std::unique_ptr<TAction> DefaultCreateAction(const std::string& ClassName, TComponent* Owner) {
    if (auto a = NewModeAction(ClassName, Owner))
        return a;
    if (auto a = CreateLayerPropAction(ClassName, Owner))
        return a;
    if (auto a = CreateLayerAction(ClassName, Owner))
        return a;
    if (auto a = CreateViewAction(ClassName, Owner))
        return a;
    if (auto a = CreatePdfViewerAction(ClassName, Owner))
        return a;
    if (auto a = CreateRichEditAction(ClassName, Owner))
        return a;
    if (auto a = CreateMViewAction(ClassName, Owner))
        return a;
    if (auto a = CreateFolderAction(ClassName, Owner))
        return a;
    return nullptr;
}

// The toolbar's drop-down groups, so a sub-menu lists what the toolbar's drop-down lists.
std::vector<std::string> DefaultGroupMembers(int32_t GroupID) {
    std::vector<std::string> r;
    for (const TRSDropDownMember& m : RSDropDownGroup(GroupID, DEVaroruAvailable(false)))
        r.emplace_back(m.ClassName);
    return r;
}

// In DLL mode the view-style family works on the view the menu is made for; the other
// thumbnail and folder actions follow their target.
bool DefaultLinkMViewAction(TAction& Action, TRSCustomMView& MView) {
    auto* a = dynamic_cast<TRastrumMViewBaseStyleAction*>(&Action);
    if (!a)
        return false;
    a->SetRastrumMView(&MView);
    return true;
}

TRSPopupMenuSources& Sources() {
    static TRSPopupMenuSources s{DefaultCreateAction, DefaultGroupMembers, DefaultLinkMViewAction};
    return s;
}

constexpr int32_t kFirstPicture = 2000;
constexpr int32_t kEditMenuID = 14000;
constexpr int32_t kLastPicture = 2132;

// Builds one menu: the include test, separator points, custom items and action items.
class TMenuBuilder {
  public:
    // Sender: the owning control, the target the actions are shown for. Link binds an action to
    // it in DLL mode (false: the action's family cannot be linked to this control).
    TMenuBuilder(TPopupMenu& Menu, TObject* Sender, int32_t MenuID, std::function<bool(TAction&)> Link)
        : fMenu(Menu), fSender(Sender), fMenuID(MenuID), fLink(std::move(Link)),
          fDll(GetGlobalSettings()->EnableDLLMode()) {}

    bool Include(int32_t ButtonID) const {
        bool include = true;
        if (const auto& ev = GetGlobalSettings()->OnAddPopupMenuItem)
            ev(fSender, fMenuID, ButtonID, include);
        return include;
    }

    // A separator only after an item that is no separator.
    void Separator() {
        if (fLastWasSeparator || fMenu.Items().Count() == 0)
            return;
        fMenu.Items().Add("-");
        fLastWasSeparator = true;
    }

    // The application's own items offered before ButtonID (0: the start, -1: the end).
    void Custom(int32_t BeforeButtonID) {
        auto* s = GetGlobalSettings();
        if (!s->OnAddCustomPopupMenuItem)
            return;
        for (;;) {
            bool add = false;
            int32_t id = 0, img = -1;
            std::string caption, hint;
            s->OnAddCustomPopupMenuItem(&fMenu, BeforeButtonID, add, id, caption, hint, img);
            if (!add)
                return;
            TMenuItem* item = fMenu.Items().Add(caption);
            fLastWasSeparator = item->IsLine();
            if (!item->IsLine()) {
                item->SetTag(id);
                item->SetImageIndex(img >= kFirstPicture && img <= kLastPicture ? img - kFirstPicture : img);
                item->OnClick = [item](TObject*) {
                    bool handled = false;
                    if (const auto& ev = GetGlobalSettings()->OnToolbarButtonExecute)
                        ev(item, static_cast<int32_t>(item->Tag()), handled);
                };
                bool handled = false;
                if (const auto& ev = s->OnToolbarButtonUpdate)
                    ev(item, id, handled);
            }
            BeforeButtonID = id;
        }
    }

    // An item showing a new action of ClassName (left out when refused or when the class
    // cannot be made). Setup adjusts the action before it is shown.
    TMenuItem* Action(int32_t ButtonID, const char* ClassName, int32_t Picture,
                      const std::function<void(TAction&)>& Setup = {}) {
        if (!Include(ButtonID))
            return nullptr;
        Custom(ButtonID);
        auto item = std::make_unique<TMenuItem>(nullptr);
        TAction* a = MakeAction(ClassName, *item);
        if (!a)
            return nullptr;
        if (Setup)
            Setup(*a);
        item->SetTag(ButtonID);
        item->SetImageIndex(ActionTypeOf(*a) == TRSActionType::rsaButton && Picture >= kFirstPicture
                                ? Picture - kFirstPicture
                                : -1);
        TMenuItem* raw = item.get();
        fMenu.Items().Add(std::move(item));
        fLastWasSeparator = false;
        return raw;
    }

    // A sub-menu with the members of drop-down group GroupID (members without pictures).
    TMenuItem* SubMenu(int32_t ButtonID, TMsgLanguageWords Caption, int32_t Picture) {
        return SubMenu(ButtonID, Caption, Picture, PopupMenuSources().GroupMembers(ButtonID));
    }
    // A sub-menu with the actions Members ("-": a separator).
    TMenuItem* SubMenu(int32_t ButtonID, TMsgLanguageWords Caption, int32_t Picture,
                       const std::vector<std::string>& Members) {
        if (!Include(ButtonID))
            return nullptr;
        Custom(ButtonID);
        TMenuItem* sub = fMenu.Items().Add(GetMsgWord(Caption));
        sub->SetTag(ButtonID);
        sub->SetImageIndex(Picture - kFirstPicture);
        fLastWasSeparator = false;
        for (const std::string& name : Members) {
            if (name == "-") {
                if (sub->Count() > 0 && !sub->Items(sub->Count() - 1)->IsLine())
                    sub->Add("-");
                continue;
            }
            auto member = std::make_unique<TMenuItem>(nullptr);
            // In DLL mode a group in a sub-menu resolves no view: its members stay unlinked.
            if (TAction* a = MakeAction(name.c_str(), *member, false)) {
                ApplyCatalogueSetup(*a, RSDropDownMemberSetup(ButtonID, name));
                member->SetImageIndex(-1);
                sub->Add(std::move(member));
            }
        }
        return sub;
    }

  private:
    // A new action of ClassName owned by Item and shown by it; null when it cannot be made.
    TAction* MakeAction(const char* ClassName, TMenuItem& Item, bool LinkInDll = true) {
        std::unique_ptr<TAction> owned = PopupMenuSources().CreateAction(ClassName, nullptr);
        if (!owned)
            return nullptr;
        TAction* a = owned.release();
        Item.InsertComponent(a);
        a->SetShortCut(0);
        TObject* target = fSender;
        TMenuItem* item = &Item;
        if (fDll && LinkInDll && fLink && fLink(*a)) {
            item->OnClick = [a, target](TObject*) { a->ExecuteTarget(target); };
        } else {
            item->OnClick = [a, item](TObject*) {
                a->SetActionComponent(item);
                ActionDispatcher::Instance().RunFromUser(*a);
                a->SetActionComponent(nullptr);
            };
        }
        // The state the action shows for the control the menu is made for.
        if (a->HandlesTarget(target))
            a->UpdateTarget(target);
        else
            a->Update();
        Item.SetCaption(a->Caption());
        Item.SetEnabled(a->Enabled());
        Item.SetVisible(a->Visible());
        Item.SetChecked(a->Checked());
        return a;
    }

    TPopupMenu& fMenu;
    TObject* fSender;
    int32_t fMenuID;
    std::function<bool(TAction&)> fLink;
    bool fDll;
    bool fLastWasSeparator = true; // the builder starts as if after a separator
};

} // namespace

const TRSPopupMenuSources& PopupMenuSources() {
    return Sources();
}

void SetPopupMenuSources(TRSPopupMenuSources S) {
    if (S.CreateAction)
        Sources().CreateAction = std::move(S.CreateAction);
    else
        Sources().CreateAction = DefaultCreateAction;
    if (S.LinkMViewAction)
        Sources().LinkMViewAction = std::move(S.LinkMViewAction);
    else
        Sources().LinkMViewAction = DefaultLinkMViewAction;
    if (S.GroupMembers)
        Sources().GroupMembers = std::move(S.GroupMembers);
    else
        Sources().GroupMembers = DefaultGroupMembers;
}

TRastrumViewButtons ViewPopupMenuButtons(TRSViewMode Mode) {
    auto* s = GetGlobalSettings();
    using enum TRSViewMode;
    switch (Mode) {
    case rsvViewing:
        return s->ImageViewingPopupMenu();
    case rsvEditing:
        return s->ImageEditingPopupMenu();
    case rsvSelection:
        return s->ImageSelectionPopupMenu();
    case rsvLayerEditing:
        return s->LayerEditingPopupMenu();
    case rsvLayerSelection:
        return s->LayerSelectionPopupMenu();
    case rsvPdfViewing:
        return s->PdfViewingPopupMenu();
    case rsvPdfEditing:
        return s->PdfEditingPopupMenu();
    }
    return {};
}

void FillViewPopupMenu(TPopupMenu& Menu, TRastrumView& View, TRastrumViewButtons Buttons, int32_t MenuID) {
    using B = TRastrumViewButton;
    using enum TMsgLanguageWords;
    Menu.Items().Clear();
    const bool pdf = View.IsPdfViewerEnabled();
    if (pdf) {
        Buttons.Exclude(B::ivbMouseMeasure).Exclude(B::ivbMouseLayerEditing);
        for (int32_t b = static_cast<int32_t>(B::ivbImageEditFlip);
             b <= static_cast<int32_t>(B::ivbLayersMoveAndAlign); ++b)
            Buttons.Exclude(static_cast<B>(b));
        Buttons.Include(B::ivbImageEditRotate).Include(B::ivbImageEditOther);
    }
    const auto has = [&](B b) { return Buttons.Contains(b); };
    TRSLayer* layer = View.FirstSelectedLayer();
    const TRSLayerCommandGroups groups = layer ? layer->CommandGroups() : TRSLayerCommandGroups{};
    const auto group = [&](TRSLayerCommandGroup g) { return groups.Contains(g); };
    using enum TRSLayerCommandGroup;
    const TRSLayerCommandFacts facts = layer ? layer->CommandFacts() : TRSLayerCommandFacts{};
    const bool plainText = facts.IsTextBox && !facts.IsFormatted;
    const bool lineLayer = group(lcgLineEnds);

    TMenuBuilder m(Menu, &View, MenuID, [&View](TAction& A) {
        auto* a = dynamic_cast<TBaseRastrumViewAction*>(&A);
        if (a)
            a->SetRastrumView(&View);
        return a != nullptr;
    });
    m.Custom(0);
    // A PDF view opens PDF files only and saves starting at the PDF filter.
    const auto pdfFiles = [pdf](TAction& A) {
        if (pdf)
            ApplyCatalogueSetup(A, TRSCatalogueSetup::csPdfFileType);
    };
    if (has(B::ivbImageOpen))
        m.Action(1000, "TRastrumViewPromptToOpen", 2017, pdfFiles);
    if (has(B::ivbImageSave)) {
        m.Action(1001, "TRastrumViewSave", 2018);
        m.Action(1002, "TRastrumViewPromptToSave", 2019, pdfFiles);
    }
    m.Separator();
    if (has(B::ivbLayersOpenSave)) {
        m.Action(2000, "TRastrumViewLayersPromptToOpen", 2017);
        m.Action(2001, "TRastrumViewLayersSave", 2018);
        m.Action(2002, "TRastrumViewLayersPromptToSave", 2019);
    }
    m.Separator();
    if (has(B::ivbImageSeek)) {
        m.Action(1003, "TRastrumViewSeekFirst", 2020);
        m.Action(1006, "TRastrumViewSeekPrior", 2022);
        m.Action(1005, "TRastrumViewSeekNext", 2023);
        m.Action(1004, "TRastrumViewSeekLast", 2021);
    }
    m.Separator();
    if (has(B::ivbImagePrint))
        m.Action(1007, "TRastrumViewDoPrintPreviewDialog", 2024);
    m.Separator();
    if (has(B::ivbImageZoom)) {
        m.Action(1009, "TRastrumViewZoomIn", 2027);
        m.Action(1010, "TRastrumViewZoomOut", 2028);
        m.Action(1011, "TRastrumViewZoomFullSize", pdf ? 2096 : 2026);
        if (pdf)
            m.Action(1509, "TRastrumViewFitToWidth", 2107);
    }
    m.Separator();
    if (has(B::ivbImageClipboard)) {
        m.Action(1012, "TRastrumViewCutToClipboard", 2011);
        m.Action(1013, "TRastrumViewCopyToClipboard", 2012);
        m.Action(1014, "TRastrumViewPasteFromClipboard", 2013);
    }
    m.Separator();
    if (has(B::ivbMouseZoomAndScroll))
        m.Action(1015, "TRastrumViewMouseZoomAndScroll", 2029);
    // The PDF viewer selects its own way; an image view offers the selection shapes.
    if (has(B::ivbMouseSelect)) {
        if (pdf)
            m.Action(1501, "TRastrumViewMousePdfSelect", 2030);
        else
            m.SubMenu(1016, RSMsg_SelectImage, 2030);
    }
    if (has(B::ivbMouseMeasure))
        m.SubMenu(1017, RSMsg_MeasureLength, 2031);
    if (has(B::ivbMouseLayerEditing)) {
        m.SubMenu(1019, RSMsg_AddLayers, 2050);
        m.Action(1018, "TRastrumViewMouseEditLayers", 2063,
                 [](TAction& A) { ApplyCatalogueSetup(A, TRSCatalogueSetup::csAllowEditing); });
    }
    m.Separator();
    if (has(B::ivbImageEditRotate)) {
        m.Action(1020, "TRastrumViewRotateLeft", 2034);
        m.Action(1021, "TRastrumViewRotateRight", 2035);
    }
    if (has(B::ivbImageEditFlip)) {
        m.Action(1022, "TRastrumViewRotateTool", 2049);
        m.Action(1023, "TRastrumViewFlipHorizontal", 2036);
        m.Action(1024, "TRastrumViewFlipVertical", 2037);
    }
    if (has(B::ivbImageEditOther)) {
        if (pdf)
            m.Action(1505, "TRSPdfViewerDeletePage", 2092);
        else
            m.Action(1025, "TRastrumViewCrop", 2038);
    }
    if (has(B::ivbImageEditDialogPreview))
        m.Action(1026, "TRastrumViewDoEditPreviews", 2039);
    m.Separator();
    if (has(B::ivbImageEditColorPreview)) {
        m.Action(1032, "TRastrumViewDoAdjustPreviews", 2042);
        m.Action(1033, "TRastrumViewDoEffectPreviews", 2043);
    }
    if (has(B::ivbImageEditColors)) {
        m.Action(1027, "TRastrumViewAutoVevirUdhance", 2097);
        m.Action(1028, "TRastrumViewHistAutoEqualize", 2098);
        m.Action(1029, "TRastrumViewConvertToGray", 2040);
        m.Action(1030, "TRastrumViewNegative", 2041);
    }
    m.Separator();
    if (has(B::ivbImageEditTools)) {
        m.Action(1035, "TRastrumViewMouseColorPicker", 2025);
        m.Action(1036, "TRastrumViewBrushTool", 2044);
        m.Action(1037, "TRastrumViewSprayTool", 2045);
        m.Action(1042, "TRastrumViewColorFillTool", 2047);
        m.Action(1038, "TRastrumViewCloneTool", 2046);
        m.SubMenu(1041, RSMsg_Retouch, 2099);
        m.Action(1043, "TRastrumViewEraserTool", 2048);
    }
    m.Separator();
    if (has(B::ivbLayersEdit)) {
        m.SubMenu(2003, RSMsg_NewLayer, 2033);
        m.Action(2004, "TRastrumViewLayersMerge", 2051);
        m.Action(2005, "TRastrumViewLayersMergeAll", 2081);
    }
    if (has(B::ivbLayersEditCurrent)) {
        m.Action(2006, "TRastrumViewLayersMergeToBackground", 2052);
        m.Action(2007, "TRastrumViewLayersRemoveCurrent", 2053);
        m.Action(2008, "TRastrumViewLayersCropBackground", 2054);
        m.Action(2009, "TRSLayerConvertToImageLayer", 2055);
    }
    m.Separator();
    if (has(B::ivbLayersGroup)) {
        m.Action(2010, "TRastrumViewLayersGroup", 2056);
        m.Action(2011, "TRastrumViewLayersUngroup", 2057);
    }
    m.Separator();
    if (has(B::ivbLayersStyle)) {
        m.Action(2012, "TRSLayerBorder", 2059);
        m.Action(2016, "TRSLayerFill", 2058);
    }
    m.Separator();
    if (has(B::ivbLayersFont) && (plainText || lineLayer))
        m.Action(2025, "TRSLayerFontSelect", 2000);
    m.Separator();
    if (has(B::ivbLayersFontStyle) && plainText) {
        m.Action(2029, "TRSLayerFontBold", 2001);
        m.Action(2030, "TRSLayerFontItalic", 2002);
        m.Action(2031, "TRSLayerFontUnderline", 2003);
    }
    m.Separator();
    if (has(B::ivbLayersFontAlignment) && plainText) {
        m.Action(2032, "TRSLayerTextAlignLeft", 2005);
        m.Action(2034, "TRSLayerTextAlignCenter", 2007);
        m.Action(2033, "TRSLayerTextAlignRight", 2006);
    }
    m.Separator();
    if (has(B::ivbLayersProps)) {
        if (group(lcgImageFile))
            m.Action(2040, "TRSImageLayerExecuteOpenDialog", 2066);
        if (group(lcgEditText))
            m.Action(2036, "TRSLayerEditText", 2064);
        if (lineLayer) {
            m.Action(2037, "TRSLineLayerShowLabel", 2065);
            m.Action(2038, "TRSLineLayerStartShape", 2078);
            m.Action(2039, "TRSLineLayerEndShape", 2079);
            m.Action(2045, "TRSLineLayerIncreaseCurve", 2069);
            m.Action(2046, "TRSLineLayerDecreaseCurve", 2070);
        }
        if (group(lcgClosePath))
            m.Action(2041, "TRSPolylineLayerPolylineClosed", 2067);
        if (group(lcgAngle)) {
            m.Action(2042, "TRSAngleLayerIncreaseAngle", 2076);
            m.Action(2043, "TRSAngleLayerDecreaseAngle", 2077);
            m.Action(2044, "TRSAngleLayerInvertAngle", 2068);
        }
    }
    if (has(B::ivbLayersPropsDlg))
        m.Action(2047, "TRastrumViewLayersShowPropertiesDialog", 2032);
    m.Separator();
    if (has(B::ivbLayersRotate)) {
        m.Action(2018, "TRSLayerRotateLeft", 2034);
        m.Action(2019, "TRSLayerRotateRight", 2035);
    }
    if (has(B::ivbLayersOther)) {
        m.Action(2021, "TRSLayerFlipVert", 2037);
        m.Action(2020, "TRSLayerFlipHorz", 2036);
    }
    m.Separator();
    if (has(B::ivbLayersSize)) {
        if (group(lcgTextBox))
            m.Action(2023, "TRSLayerSizeToFit", 2061);
        m.Action(2024, "TRSImageLayerRestoreSize", 2062);
        if (group(lcgAspectRatio))
            m.Action(2022, "TRSLayerRestoreAspectRatio", 2060);
    }
    m.Separator();
    if (has(B::ivbLayersMoveAndAlign)) {
        const int32_t sel = View.LayersSelCount(true);
        const TRSLayer* current = View.CurrentLayer();
        const int32_t minCurrent = current && current->IsImage() ? 0 : 1;
        if (TMenuItem* arrange = m.SubMenu(2048, RSMsg_ArrangeLayers, 2074))
            arrange->SetEnabled(sel > 0 && View.LayersCurrent() > minCurrent);
        if (TMenuItem* move = m.SubMenu(2053, RSMsg_MoveLayers, 2075))
            move->SetEnabled(sel > 1);
    }
    m.Separator();
    if (has(B::ivbImageEditUndo)) {
        m.Action(1044, "TRastrumViewUndo", 2015);
        m.Action(1045, "TRastrumViewRedo", 2016);
    }
    m.Custom(-1);
}

void FillEditPopupMenu(TPopupMenu& Menu, TControl* Edit, TRSRichEditButtons Buttons) {
    using B = TRSRichEditButton;
    Menu.Items().Clear();
    auto* richEdit = dynamic_cast<TRSRichEdit*>(Edit);
    const bool rich = richEdit != nullptr;
    if (!rich && !dynamic_cast<TRSEdit*>(Edit))
        return;
    const auto has = [&](B b) { return Buttons.Contains(b); };
    const auto hasRich = [&](B b) { return rich && Buttons.Contains(b); };
    TMenuBuilder m(Menu, Edit, kEditMenuID, [richEdit](TAction& A) {
        auto* a = dynamic_cast<TBaseRSRichEditAction*>(&A);
        if (a && richEdit)
            a->SetRichEdit(richEdit);
        return a != nullptr && richEdit != nullptr;
    });
    m.Custom(0);
    if (has(B::irbRichEditUndo)) {
        m.Action(6025, "TRSRichEditUndo", 2015);
        if (rich)
            m.Action(6026, "TRSRichEditRedo", 2016);
    }
    m.Separator();
    if (has(B::irbRichEditClipboard)) {
        m.Action(6020, "TRSRichEditCut", 2011);
        m.Action(6021, "TRSRichEditCopy", 2012);
        m.Action(6022, "TRSRichEditPaste", 2013);
        if (rich)
            m.Action(6023, "TRSRichEditPasteSpecial", 2014);
    }
    if (has(B::irbRichEditOther))
        m.Action(6024, "TRSRichEditDelete", 2092);
    m.Separator();
    if (hasRich(B::irbRichEditNew))
        m.Action(6000, "TRSRichEditNewDocument", 2096);
    m.Separator();
    if (hasRich(B::irbRichEditOpen))
        m.Action(6001, "TRSRichEditPromptToOpen", 2017);
    if (hasRich(B::irbRichEditSave)) {
        m.Action(6002, "TRSRichEditSave", 2018);
        m.Action(6003, "TRSRichEditPromptToSave", 2019);
    }
    m.Separator();
    if (hasRich(B::irbRichEditPrint))
        m.Action(6004, "TRSRichEditPromptToPrint", 2024);
    m.Separator();
    // Check items show their check mark instead of a picture.
    if (hasRich(B::irbRichEditFontStyle)) {
        m.Action(6009, "TRSRichEditBold", -1);
        m.Action(6010, "TRSRichEditItalic", -1);
        m.Action(6011, "TRSRichEditUnderline", -1);
    }
    if (hasRich(B::irbRichEditFont))
        m.Action(6005, "TRSRichEditSelectFont", 2000);
    m.Separator();
    if (hasRich(B::irbRichEditAlignment)) {
        m.Action(6013, "TRSRichEditAlignLeft", -1);
        m.Action(6014, "TRSRichEditAlignRight", -1);
        m.Action(6015, "TRSRichEditAlignCenter", -1);
        m.Action(6016, "TRSRichEditAlignJustify", -1);
    }
    m.Separator();
    if (hasRich(B::irbRichEditBullets)) {
        m.Action(6017, "TRSRichEditBullets", -1);
        m.Action(6018, "TRSRichEditNumbering", -1);
    }
    if (has(B::irbObjects)) {
        m.Action(6030, "TRSRichEditInsertImage", 2104);
        m.Action(6031, "TRSRichEditInsertObjectDialog", 2103);
    }
    m.Separator();
    if (has(B::irbRichEditSelect))
        m.Action(6019, "TRSRichEditSelectAll", 2083);
    if (has(B::irbFindAndReplace)) {
        m.Separator();
        m.Action(6027, "TRSRichEditFindDialog", 2100);
        m.Action(6028, "TRSRichEditFindNext", 2101);
        m.Action(6029, "TRSRichEditReplaceDialog", 2102);
    }
    m.Custom(-1);
}

void FillMViewActionPopupMenu(TPopupMenu& Menu, TRSCustomMView& MView, TRastrumMViewButtons Buttons,
                              int32_t MenuID) {
    using B = TRastrumMViewButton;
    using enum TMsgLanguageWords;
    using S = std::vector<std::string>;
    Menu.Items().Clear();
    const bool folder = MView.ClassName() == "TRastrumFolderMView";
    const auto has = [&](B b) { return Buttons.Contains(b); };
    const auto hasFolder = [&](B b) { return folder && Buttons.Contains(b); };
    TMenuBuilder m(Menu, &MView, MenuID, [&MView](TAction& A) {
        const auto& link = PopupMenuSources().LinkMViewAction;
        return link && link(A, MView);
    });
    m.Custom(0);
    if (has(B::imbSelect) && MView.EnableMultiSelect())
        m.Action(3000, "TRastrumMViewSelectAll", 2083);
    m.Separator();
    if (has(B::imbViewStyle)) {
        S members{"TRastrumMViewStyleShowFileList", "TRastrumMViewStyleShowThumbs",
                  "TRastrumMViewStyleShowLargeThumbs", "TRastrumMViewStyleShowDetails",
                  "TRastrumMViewStyleShowColumns"};
        if (has(B::imbViewOther))
            members.insert(members.end(), {"-", "TRastrumMViewShowText"});
        m.SubMenu(3001, RSMsg_View, 2084, members);
    }
    if (has(B::imbViewColumns) && MView.Style() == TRSMStyle::rsmsColumns)
        m.SubMenu(3002, RSMSG_COLUMNS, 2085,
                  S{"TRastrumMViewShowColumn:rsdtFilename", "TRastrumMViewShowColumn:rsdtFilePath",
                    "TRastrumMViewShowColumn:rsdtImageDimensions",
                    "TRastrumMViewShowColumn:rsdtImageDimAndSize", "TRastrumMViewShowColumn:rsdtFileSize",
                    "TRastrumMViewShowColumn:rsdtFileCreateDate", "TRastrumMViewShowColumn:rsdtFileEditDate",
                    "TRastrumMViewShowColumn:rsdtFileType"});
    if (has(B::imbSorting))
        m.SubMenu(3004, RSMsg_Sorting, 2086,
                  S{"TRastrumMViewSortByFilename", "TRastrumMViewSortByFileType",
                    "TRastrumMViewSortByFileSize", "TRastrumMViewSortByCreateDate",
                    "TRastrumMViewSortByEditDate", "TRastrumMViewSortByImageSize"});
    m.Separator();
    if (hasFolder(B::imbFolderRefresh))
        m.Action(4000, "TRSFolderMViewRefreshFileList", 2094);
    m.Separator();
    if (hasFolder(B::imbFolderOpen)) {
        m.Action(4001, "TRSFolderMViewOpenParentFolder", 2095);
        m.Action(4002, "TRSFolderMViewExecuteFolder:sevExplore", 2087);
    }
    m.Separator();
    if (hasFolder(B::imbFolderEdit))
        m.Action(4003, "TRSFolderMViewCreateNewFolder", 2088);
    m.Separator();
    if (hasFolder(B::imbFolderProperties))
        m.Action(4004, "TRSFolderMViewExecuteFolder:sevProperties", 2089);
    m.Separator();
    if (hasFolder(B::imbFileExecute)) {
        m.Action(4005, "TRSFolderMViewExecuteSelectedFile:sevDefault", 2017);
        m.Action(4006, "TRSFolderMViewExecuteSelectedFile:sevEdit", 2082);
    }
    // The editing commands made here save their change to the file too.
    const auto autoSave = [](TAction& A) {
        if (auto* a = dynamic_cast<TRastrumMViewProcAction*>(&A))
            a->SetAutoSaveChanges(true);
    };
    if (has(B::imbImagePrint))
        m.Action(3005, "TRastrumMViewDoPrintPreviewDialog", 2024);
    m.Separator();
    if (has(B::imbImageRotate)) {
        m.Action(3006, "TRastrumMViewRotateLeft", 2034, autoSave);
        m.Action(3007, "TRastrumMViewRotateRight", 2035, autoSave);
    }
    if (has(B::imbImageFlip)) {
        m.Action(3008, "TRastrumMViewFlipHorizontal", 2036, autoSave);
        m.Action(3009, "TRastrumMViewFlipVertical", 2037, autoSave);
    }
    if (has(B::imbImageEditDialogPreview))
        m.Action(3010, "TRastrumMViewDoEditPreviews", 2039, autoSave);
    if (has(B::imbImageImageColorPreview)) {
        m.Action(3011, "TRastrumMViewDoAdjustPreviews", 2042, autoSave);
        m.Action(3012, "TRastrumMViewDoEffectPreviews", 2043, autoSave);
    }
    m.Separator();
    if (hasFolder(B::imbFileClipboard)) {
        m.Action(4007, "TRSFolderMViewCutSelectedFilesToClipboard", 2011);
        m.Action(4008, "TRSFolderMViewCopySelectedFilesToClipboard", 2012);
        m.Action(4009, "TRSFolderMViewPasteFilesFromClipboard", 2013);
    }
    m.Separator();
    if (hasFolder(B::imbFileEdit)) {
        m.Action(4010, "TRSFolderMViewMoveSelectedFilesToFolder", 2090);
        m.Action(4011, "TRSFolderMViewCopySelectedFilesToFolder", 2091);
        m.Action(4012, "TRSFolderMViewDeleteSelectedFilesFromFolder", 2092);
        m.Action(4013, "TRSFolderMViewRenameSelectedFile", 2093);
    }
    m.Separator();
    if (hasFolder(B::imbFileProperties))
        m.Action(4014, "TRSFolderMViewExecuteSelectedFile:sevProperties", 2089);
    m.Separator();
    m.Custom(-1);
}

void FillLayerMViewPopupMenu(TPopupMenu& Menu, TRSCustomMView& MView, TRastrumLayerMViewButtons Buttons,
                             int32_t MenuID) {
    using B = TRastrumLayerMViewButton;
    using enum TMsgLanguageWords;
    using S = std::vector<std::string>;
    Menu.Items().Clear();
    TRastrumView* view = MView.AttachedRastrumView();
    const auto has = [&](B b) { return Buttons.Contains(b); };
    // The image-view actions work on the attached view, the view-style family on the list.
    TMenuBuilder m(Menu, &MView, MenuID, [&MView, view](TAction& A) {
        if (auto* a = dynamic_cast<TBaseRastrumViewAction*>(&A)) {
            a->SetRastrumView(view);
            return view != nullptr;
        }
        const auto& link = PopupMenuSources().LinkMViewAction;
        return link && link(A, MView);
    });
    m.Custom(0);
    if (has(B::ilbSelect))
        m.Action(3000, "TRastrumViewLayersSelectAll", 2083);
    m.Separator();
    if (has(B::ilbViewStyle)) {
        S members{"TRastrumMViewStyleShowThumbs", "TRastrumMViewStyleShowLargeThumbs",
                  "TRastrumMViewStyleShowDetails", "TRastrumMViewStyleShowColumns"};
        if (has(B::ilbViewOther))
            members.insert(members.end(), {"-", "TRastrumMViewShowText"});
        m.SubMenu(3001, RSMsg_View, 2084, members);
    }
    if (has(B::ilbViewColumns) && MView.Style() == TRSMStyle::rsmsColumns)
        m.SubMenu(3002, RSMSG_COLUMNS, 2085,
                  S{"TRastrumMViewShowColumn:rsdtLayerNameKind",
                    "TRastrumMViewShowColumn:rsdtLayerDescription", "TRastrumMViewShowColumn:rsdtLayerKind",
                    "TRastrumMViewShowColumn:rsdtLayerSizeAndPos"});
    if (has(B::ilbLayersEdit)) {
        m.SubMenu(5000, RSMsg_NewLayer, 2033);
        m.Action(5001, "TRastrumViewLayersMerge", 2051);
        m.Action(5002, "TRastrumViewLayersMergeAll", 2081);
    }
    if (has(B::ilbLayersEditCurrent)) {
        m.Action(5003, "TRastrumViewLayersMergeToBackground", 2052);
        m.Action(5004, "TRastrumViewLayersRemoveCurrent", 2053);
        m.Action(5005, "TRSLayerConvertToImageLayer", 2055);
    }
    m.Separator();
    if (has(B::ilbLayersGroup)) {
        m.Action(5006, "TRastrumViewLayersGroup", 2056);
        m.Action(5007, "TRastrumViewLayersUngroup", 2057);
    }
    m.Separator();
    if (has(B::ilbLayersRename))
        m.Action(5008, "TRSLayerRename", 2093);
    m.Separator();
    if (has(B::ilbLayersProps))
        m.Action(5009, "TRastrumViewLayersShowPropertiesDialog", 2032);
    m.Separator();
    if (has(B::ilbLayersUndo)) {
        m.Action(5010, "TRastrumViewUndo", 2015);
        m.Action(5011, "TRastrumViewRedo", 2016);
    }
    m.Custom(-1);
}

void InstallDefaultPopupMenus() {
    SetViewPopupMenuFiller([](TPopupMenu& Popup, TRastrumView& View, TRSViewMode Mode, int32_t MenuIdBase) {
        FillViewPopupMenu(Popup, View, ViewPopupMenuButtons(Mode), MenuIdBase);
    });
    SetRichEditPopupMenuFiller([](TPopupMenu& Menu, TControl* Control, const TRSRichEditButtons& Buttons) {
        FillEditPopupMenu(Menu, Control, Buttons);
    });
    SetMViewPopupMenuFiller(
        [](TPopupMenu& Menu, TRSCustomMView& View, const TRastrumMViewButtons& Items, int32_t Identifier) {
            FillMViewActionPopupMenu(Menu, View, Items, Identifier);
        });
    SetLayerMViewPopupMenuFiller(
        [](TPopupMenu& Menu, TRSCustomMView& View, const TRastrumLayerMViewButtons& Items,
           int32_t Identifier) { FillLayerMViewPopupMenu(Menu, View, Items, Identifier); });
    // The menus' pictures: the 24-pixel ones centred at the list's 22 pixels, not resampled.
    SetPopupMenuPictureFiller([](TImageList& List, int32_t Hue) {
        RegisterToolbarPictures();
        FillImageListFromResources(kFirstPicture, kLastPicture, 24, List, List.Width(), Hue, nullptr, false);
    });
}

void UninstallDefaultPopupMenus() {
    SetViewPopupMenuFiller(nullptr);
    SetRichEditPopupMenuFiller(nullptr);
    SetMViewPopupMenuFiller(nullptr);
    SetLayerMViewPopupMenuFiller(nullptr);
    SetPopupMenuPictureFiller(nullptr);
}

} // namespace rs
