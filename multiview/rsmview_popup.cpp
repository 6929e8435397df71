// The thumbnail view's built-in context menus: a right click (the context-menu part,
// rsmcontextmenu.h) builds a menu of the item groups the global settings name for the view's
// class and for where the click landed, and shows it. Each group's items are the command rows of its category
// (rsmview_commands.cpp); an application (or a library of ready-made actions) may install a filler of its
// own.
#include <string>
#include <utility>

#include "imglist.h"
#include "rsmattachedview.h"
#include "rsmcontextmenu.h"
#include "rsmview.h"
#include "rsmview_p.h"
#include "rssettings.h"

namespace rs {

namespace {

TRSMViewPopupMenuFiller& InstalledMViewPopupFiller() {
    static TRSMViewPopupMenuFiller f;
    return f;
}

TRSLayerMViewPopupMenuFiller& InstalledLayerMViewPopupFiller() {
    static TRSLayerMViewPopupMenuFiller f;
    return f;
}

// Every item, sub-items included, carries the menu's identifier.
void TagPopupItems(TMenuItem& Items, int32_t Identifier) {
    for (int32_t i = 0; i < Items.Count(); ++i) {
        Items.Items(i)->SetTag(Identifier);
        TagPopupItems(*Items.Items(i), Identifier);
    }
}

void BuiltInMViewPopupFiller(TPopupMenu& Menu, TRSCustomMView& View, const TRastrumMViewButtons& Items,
                             int32_t Identifier) {
    TMenuItem& top = Menu.Items();
    for (int g = 0; g <= static_cast<int>(TRastrumMViewButton::imbFileProperties); ++g) {
        const auto group = static_cast<TRastrumMViewButton>(g);
        if (!Items.Contains(group))
            continue;
        // A line parts this group from the one before; it goes again when the group is empty.
        const int32_t before = top.Count();
        if (before > 0)
            top.Add("-");
        if (!View.AddPopupMenuGroup(top, group))
            AddMViewPopupGroup(top, View, kMViewCommandOwner, group);
        if (before > 0 && top.Count() == before + 1)
            top.Delete(before);
    }
    TagPopupItems(top, Identifier);
}

} // namespace

void SetMViewPopupMenuFiller(TRSMViewPopupMenuFiller Filler) {
    InstalledMViewPopupFiller() = std::move(Filler);
}

void SetLayerMViewPopupMenuFiller(TRSLayerMViewPopupMenuFiller Filler) {
    InstalledLayerMViewPopupFiller() = std::move(Filler);
}

void FillMViewPopupMenu(TPopupMenu& Menu, TRSCustomMView& View, const TRastrumMViewButtons& Items,
                        int32_t Identifier) {
    Menu.Items().Clear();
    if (const auto& f = InstalledMViewPopupFiller())
        f(Menu, View, Items, Identifier);
    else
        BuiltInMViewPopupFiller(Menu, View, Items, Identifier);
}

void TRSCustomMView::DoContextPopup(const TPoint& MousePos, bool& Handled) {
    fParts->Menu->Popup(MousePos, Handled);
}

// ---- what the context menu asks of the view ----

void TRSCustomMView::TInputHost::BaseContextPopup(const TPoint& ClientPos, bool& Handled) {
    V.TRSView::DoContextPopup(ClientPos, Handled);
}
bool TRSCustomMView::TInputHost::OwnMenuGiven() {
    return V.PopupMenu() != nullptr;
}
int32_t TRSCustomMView::TInputHost::MenuImageAt(const TPoint& ClientPos) {
    return V.ImageAtPos(ClientPos.X, ClientPos.Y, true);
}
bool TRSCustomMView::TInputHost::FolderMenus() {
    return V.ClassName() == "TRastrumFolderMView";
}
bool TRSCustomMView::TInputHost::LayerMenus() {
    return V.ClassName() == kLayerListClassName;
}
TRastrumMViewButtons TRSCustomMView::TInputHost::MenuGroups(bool Folder, bool OnImage) {
    const TRSRastrumGlobalSettings& settings = *GetGlobalSettings();
    return Folder
               ? (OnImage ? settings.FolderMViewSelectionPopupMenu() : settings.FolderMViewDefaultPopupMenu())
               : (OnImage ? settings.MViewSelectionPopupMenu() : settings.MViewDefaultPopupMenu());
}
std::unique_ptr<TPopupMenu> TRSCustomMView::TInputHost::NewMenu() {
    auto menu = std::make_unique<TPopupMenu>(nullptr);
    menu->SetPopupComponent(&V);
    menu->SetImages(GetGlobalSettings()->PopupMenuImageList());
    return menu;
}
void TRSCustomMView::TInputHost::FillMenu(TPopupMenu& Menu, const TRastrumMViewButtons& Groups,
                                          int32_t Identifier) {
    FillMViewPopupMenu(Menu, V, Groups, Identifier);
}
void TRSCustomMView::TInputHost::FillLayerMenu(TPopupMenu& Menu, bool OnImage, int32_t Identifier) {
    Menu.Items().Clear();
    const TRSRastrumGlobalSettings& settings = *GetGlobalSettings();
    if (const auto& f = InstalledLayerMViewPopupFiller())
        f(Menu, V, OnImage ? settings.LayerMViewSelectionPopupMenu() : settings.LayerMViewDefaultPopupMenu(),
          Identifier);
}
void TRSCustomMView::TInputHost::ShowMenu(TPopupMenu& Menu, const TPoint& ClientPos) {
    const TPoint p = V.ClientToScreen(ClientPos);
    Menu.Popup(p.X, p.Y);
}

} // namespace rs
