// The thumbnail view's built-in context menus: a right click builds a menu of the item
// groups the global settings name for the view's class and for where the click landed, and
// shows it. Each group's items are the command rows of its category (rsmview_commands.cpp);
// an application (or a library of ready-made actions) may install a filler of its own.
#include <string>
#include <utility>

#include "imglist.h"
#include "rsmview.h"
#include "rsmview_p.h"
#include "rssettings.h"

namespace rs {

namespace {

TRSMViewPopupMenuFiller& InstalledMViewPopupFiller() {
    static TRSMViewPopupMenuFiller f;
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

void FillMViewPopupMenu(TPopupMenu& Menu, TRSCustomMView& View, const TRastrumMViewButtons& Items,
                        int32_t Identifier) {
    Menu.Items().Clear();
    if (const auto& f = InstalledMViewPopupFiller())
        f(Menu, View, Items, Identifier);
    else
        BuiltInMViewPopupFiller(Menu, View, Items, Identifier);
}

void TRSCustomMView::DoContextPopup(const TPoint& MousePos, bool& Handled) {
    TRSView::DoContextPopup(MousePos, Handled);
    Handled = false;
    if (PopupMenu() || fParts->PopupMenus.Empty())
        return;
    const bool onImage = fParts->PopupMenus.Contains(TRSMPopupMode::impSelection) &&
                         ImageAtPos(MousePos.X, MousePos.Y, true) >= 0;
    if (!fParts->PopupMenus.Contains(TRSMPopupMode::impDefault) && !onImage)
        return;
    const TRSRastrumGlobalSettings& settings = *GetGlobalSettings();
    const bool folder = ClassName() == "TRastrumFolderMView";
    const TRastrumMViewButtons& items =
        folder ? (onImage ? settings.FolderMViewSelectionPopupMenu() : settings.FolderMViewDefaultPopupMenu())
               : (onImage ? settings.MViewSelectionPopupMenu() : settings.MViewDefaultPopupMenu());
    const int32_t identifier = (folder ? 12002 : 12000) + (onImage ? 1 : 0);
    fParts->Popup.reset();
    fParts->Popup = std::make_unique<TPopupMenu>(nullptr);
    fParts->Popup->SetPopupComponent(this);
    fParts->Popup->SetImages(GetGlobalSettings()->PopupMenuImageList());
    FillMViewPopupMenu(*fParts->Popup, *this, items, identifier);
    if (fParts->Popup->Items().Count() == 0)
        return;
    Handled = true;
    const TPoint p = ClientToScreen(MousePos);
    fParts->Popup->Popup(p.X, p.Y);
}

} // namespace rs
