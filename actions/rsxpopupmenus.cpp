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
#include "rsxcommandlayout.h"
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
    if (auto a = CreatePresentedAction(ClassName, Owner))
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

// What a menu builder hands the one walk over a layout.
struct TRSMenuLayoutFill {
    TRSSurface Surface = TRSSurface::sfViewMenu;
    std::span<const TRSLayoutEntry> Layout;
    std::function<bool(int32_t Group)> Has;
    TRSLayoutWhens Holds;
    // Binds an action to the menu's control in DLL mode (false: it cannot be bound).
    std::function<bool(TAction&)> Link;
    // Sees each sub-menu made (its enabled state may depend on the control).
    std::function<void(const TRSLayoutEntry&, TMenuItem&)> AdjustSubMenu;
};

// Adds the items of the entries of Layout that show on F's surface.
void AddLayoutItems(TMenuBuilder& m, std::span<const TRSLayoutEntry> Layout, const TRSMenuLayoutFill& F) {
    WalkLayout(Layout, F.Surface, F.Has, F.Holds, [&](const TRSLayoutEntry& e) {
        switch (e.Kind) {
        case TRSLayoutKind::lkSeparator:
            m.Separator();
            break;
        case TRSLayoutKind::lkAction: {
            // A PDF view opens PDF files only and saves starting at the PDF filter.
            const TRSCatalogueSetup setup =
                e.Setup == TRSCatalogueSetup::csPdfFileType && !F.Holds.Contains(TRSLayoutWhen::lwPdf)
                    ? TRSCatalogueSetup::csNone
                    : e.Setup;
            std::function<void(TAction&)> apply;
            if (setup != TRSCatalogueSetup::csNone)
                apply = [setup](TAction& A) { ApplyCatalogueSetup(A, setup); };
            m.Action(e.ID, e.Command, e.Picture, apply);
            break;
        }
        case TRSLayoutKind::lkSubMenu: {
            TMenuItem* sub = e.Members.empty()
                                 ? m.SubMenu(e.ID, e.Caption, e.Picture)
                                 : m.SubMenu(e.ID, e.Caption, e.Picture,
                                             std::vector<std::string>(e.Members.begin(), e.Members.end()));
            if (sub != nullptr && F.AdjustSubMenu)
                F.AdjustSubMenu(e, *sub);
            break;
        }
        case TRSLayoutKind::lkOwnerDrawn: // toolbar controls
        case TRSLayoutKind::lkShapeList:
        case TRSLayoutKind::lkBlock:
            break;
        }
    });
}

// Empties Menu and fills it from F's layout for Sender: the application's items first, the
// layout, the entries programs added for the surface (after a line), the application's items last.
void FillMenuFromLayout(TPopupMenu& Menu, TObject* Sender, int32_t MenuID, const TRSMenuLayoutFill& F) {
    Menu.Items().Clear();
    TMenuBuilder m(Menu, Sender, MenuID, F.Link);
    m.Custom(0);
    AddLayoutItems(m, F.Layout, F);
    bool added = false;
    WalkLayout(RSProgramLayout(), F.Surface, F.Has, F.Holds, [&](const TRSLayoutEntry&) { added = true; });
    if (added) {
        m.Separator();
        AddLayoutItems(m, RSProgramLayout(), F);
    }
    m.Custom(-1);
}

// The one builder of the thumbnail view's menus (a thumbnail or folder view, a layer list):
// the view-style family works on MView; image-view actions (a layer list's) on View.
void FillThumbnailMenuFromLayout(TPopupMenu& Menu, TRSCustomMView& MView, int32_t MenuID, TRSMenuLayoutFill F,
                                 bool ViewOther, TRastrumView* View) {
    using enum TRSLayoutWhen;
    F.Holds.Include(ViewOther ? lwViewOther : lwNoViewOther);
    if (MView.Style() == TRSMStyle::rsmsColumns)
        F.Holds.Include(lwColumnsStyle);
    F.Link = [&MView, View](TAction& A) {
        if (auto* a = dynamic_cast<TBaseRastrumViewAction*>(&A)) {
            a->SetRastrumView(View);
            return View != nullptr;
        }
        const auto& link = PopupMenuSources().LinkMViewAction;
        return link && link(A, MView);
    };
    FillMenuFromLayout(Menu, &MView, MenuID, F);
}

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
    using enum TRSLayoutWhen;
    const bool pdf = View.IsPdfViewerEnabled();
    if (pdf) {
        Buttons.Exclude(B::ivbMouseMeasure).Exclude(B::ivbMouseLayerEditing);
        for (int32_t b = static_cast<int32_t>(B::ivbImageEditFlip);
             b <= static_cast<int32_t>(B::ivbLayersMoveAndAlign); ++b)
            Buttons.Exclude(static_cast<B>(b));
        Buttons.Include(B::ivbImageEditRotate).Include(B::ivbImageEditOther);
    }
    TRSLayer* layer = View.FirstSelectedLayer();
    const TRSLayerCommandGroups groups = layer ? layer->CommandGroups() : TRSLayerCommandGroups{};
    using enum TRSLayerCommandGroup;
    const TRSLayerCommandFacts facts = layer ? layer->CommandFacts() : TRSLayerCommandFacts{};
    const bool plainText = facts.IsTextBox && !facts.IsFormatted;
    const bool lineLayer = groups.Contains(lcgLineEnds);
    TRSLayoutWhens holds;
    holds.Include(pdf ? lwPdf : lwNotPdf);
    const std::pair<bool, TRSLayoutWhen> facts2[] = {
        {plainText, lwPlainText},
        {plainText || lineLayer, lwLayerFont},
        {lineLayer, lwLineLayer},
        {groups.Contains(lcgImageFile), lwImageFile},
        {groups.Contains(lcgEditText), lwEditText},
        {groups.Contains(lcgClosePath), lwClosePath},
        {groups.Contains(lcgAngle), lwAngle},
        {groups.Contains(lcgTextBox), lwTextBox},
        {groups.Contains(lcgAspectRatio), lwAspectRatio},
    };
    for (const auto& [holdsNow, when] : facts2)
        if (holdsNow)
            holds.Include(when);

    TRSMenuLayoutFill f;
    f.Surface = TRSSurface::sfViewMenu;
    f.Layout = RSViewLayout();
    f.Has = [&Buttons](int32_t G) { return Buttons.Contains(static_cast<B>(G)); };
    f.Holds = holds;
    f.Link = [&View](TAction& A) {
        auto* a = dynamic_cast<TBaseRastrumViewAction*>(&A);
        if (a)
            a->SetRastrumView(&View);
        return a != nullptr;
    };
    // Arranging needs a selected layer above the lowest one that can move; moving to each
    // other's edges needs two.
    f.AdjustSubMenu = [&View](const TRSLayoutEntry& E, TMenuItem& Sub) {
        const int32_t sel = View.LayersSelCount(true);
        if (E.ID == 2048) {
            const TRSLayer* current = View.CurrentLayer();
            const int32_t minCurrent = current && current->IsImage() ? 0 : 1;
            Sub.SetEnabled(sel > 0 && View.LayersCurrent() > minCurrent);
        } else if (E.ID == 2053) {
            Sub.SetEnabled(sel > 1);
        }
    };
    FillMenuFromLayout(Menu, &View, MenuID, f);
}

void FillEditPopupMenu(TPopupMenu& Menu, TControl* Edit, TRSRichEditButtons Buttons) {
    Menu.Items().Clear();
    auto* richEdit = dynamic_cast<TRSRichEdit*>(Edit);
    const bool rich = richEdit != nullptr;
    if (!rich && !dynamic_cast<TRSEdit*>(Edit))
        return;
    TRSMenuLayoutFill f;
    f.Surface = TRSSurface::sfEditMenu;
    f.Layout = RSEditMenuLayout();
    f.Has = [&Buttons](int32_t G) { return Buttons.Contains(static_cast<TRSRichEditButton>(G)); };
    if (rich)
        f.Holds.Include(TRSLayoutWhen::lwRich);
    f.Link = [richEdit](TAction& A) {
        auto* a = dynamic_cast<TBaseRSRichEditAction*>(&A);
        if (a && richEdit)
            a->SetRichEdit(richEdit);
        return a != nullptr && richEdit != nullptr;
    };
    FillMenuFromLayout(Menu, Edit, kEditMenuID, f);
}

void FillMViewActionPopupMenu(TPopupMenu& Menu, TRSCustomMView& MView, TRastrumMViewButtons Buttons,
                              int32_t MenuID) {
    using B = TRastrumMViewButton;
    using enum TRSLayoutWhen;
    TRSMenuLayoutFill f;
    f.Surface = TRSSurface::sfMViewMenu;
    f.Layout = RSMViewMenuLayout();
    f.Has = [&Buttons](int32_t G) { return Buttons.Contains(static_cast<B>(G)); };
    if (MView.ClassName() == "TRastrumFolderMView")
        f.Holds.Include(lwFolder);
    if (MView.EnableMultiSelect())
        f.Holds.Include(lwMultiSelect);
    FillThumbnailMenuFromLayout(Menu, MView, MenuID, f, Buttons.Contains(B::imbViewOther), nullptr);
}

void FillLayerMViewPopupMenu(TPopupMenu& Menu, TRSCustomMView& MView, TRastrumLayerMViewButtons Buttons,
                             int32_t MenuID) {
    using B = TRastrumLayerMViewButton;
    TRSMenuLayoutFill f;
    f.Surface = TRSSurface::sfLayerListMenu;
    f.Layout = RSLayerListMenuLayout();
    f.Has = [&Buttons](int32_t G) { return Buttons.Contains(static_cast<B>(G)); };
    FillThumbnailMenuFromLayout(Menu, MView, MenuID, f, Buttons.Contains(B::ilbViewOther),
                                MView.AttachedRastrumView());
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
