// The folder view's commands in the thumbnail view's built-in context menus: the rows of the
// folder view's categories (its sort order kept for the next listings, the folder commands
// and the file commands on the selection; rsmviewcommands.h), else the thumbnail view's.
#include "rsmview_p.h"
#include "rsxfoldermview.h"

namespace rs {

bool TRastrumFolderMView::AddPopupMenuGroup(TMenuItem& Menu, TRastrumMViewButton Group) {
    return AddMViewPopupGroup(Menu, *this, kFolderMViewCommandOwner, Group) ||
           TRastrumMView::AddPopupMenuGroup(Menu, Group);
}

} // namespace rs
