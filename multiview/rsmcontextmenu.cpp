// The thumbnail view's built-in context menu.
#include "rsmcontextmenu.h"

#include "menus.h"

namespace rs {

TRSMContextMenu::TRSMContextMenu(IRSMContextMenuHost& Host) : fHost(Host) {}

TRSMContextMenu::~TRSMContextMenu() = default;

void TRSMContextMenu::Popup(const TPoint& ClientPos, bool& Handled) {
    fHost.BaseContextPopup(ClientPos, Handled);
    // Whatever the base view answered is dropped, so every early return below reports false and
    // only a shown menu reports true.
    Handled = false;
    if (fHost.OwnMenuGiven() || Modes.Empty())
        return;
    // Without impSelection no image is looked up, so a click on one counts as background and needs
    // impDefault.
    const bool onImage = Modes.Contains(TRSMPopupMode::impSelection) && fHost.MenuImageAt(ClientPos) >= 0;
    if (!Modes.Contains(TRSMPopupMode::impDefault) && !onImage)
        return;
    const bool layers = fHost.LayerMenus();
    const bool folder = !layers && fHost.FolderMenus();
    // An image's menu is numbered one above its background's: on an image of a folder view, 12002
    // + 1 = 12003.
    const int32_t identifier = (layers ? kLayerMenu : folder ? kFolderMenu : kViewMenu) + (onImage ? 1 : 0);
    fMenu.reset();
    fMenu = fHost.NewMenu();
    if (layers)
        fHost.FillLayerMenu(*fMenu, onImage, identifier);
    else
        fHost.FillMenu(*fMenu, fHost.MenuGroups(folder, onImage), identifier);
    if (fMenu->Items().Count() == 0)
        return;
    Handled = true;
    fHost.ShowMenu(*fMenu, ClientPos);
}

} // namespace rs
