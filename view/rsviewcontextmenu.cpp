// The image view's automatic context menu (see rsviewcontextmenu.h).
#include "rsviewcontextmenu.h"

#include "menus.h"
#include "rscommands.h"

namespace rs {

namespace {

// The rows of Category that can run in Context, in registration order.
std::vector<const TRSCommand*> RunnableRows(const std::string& Category, const TRSCommandContext& Context) {
    std::vector<const TRSCommand*> r;
    for (const TRSCommand* row : Commands().InCategory(Category))
        if (CommandEnabled(*row, Context))
            r.push_back(row);
    return r;
}

} // namespace

TRSViewContextMenu::TRSViewContextMenu(IRSViewContextMenuHost& Host) : fHost(Host) {}

TRSViewContextMenu::~TRSViewContextMenu() = default;

bool TRSViewContextMenu::ModeAt(const TPoint& MousePos, TRSViewMode& Mode) {
    using enum TRSViewMode;
    // The PDF modes come with the PDF viewer tool.
    if (Modes.Contains(rsvLayerSelection) && fHost.ContextCurrentLayerAt(MousePos)) {
        Mode = rsvLayerSelection;
        return true;
    }
    if (Modes.Contains(rsvSelection) && fHost.ContextSelectionAt(MousePos)) {
        Mode = rsvSelection;
        return true;
    }
    for (const TRSViewMode m : {rsvLayerEditing, rsvEditing, rsvViewing}) {
        if (Modes.Contains(m)) {
            Mode = m;
            return true;
        }
    }
    return false;
}

void TRSViewContextMenu::Popup(const TPoint& MousePos, bool& Handled) {
    fHost.ContextControl(MousePos, Handled);
    // The control shows the view's own menu when nobody handled the click; the automatic
    // one is only for views without a menu of their own.
    if (Handled || fHost.ContextHasOwnMenu() || Modes.Empty())
        return;
    TRSViewMode mode;
    if (!ModeAt(MousePos, mode))
        return;
    fMenu = std::make_unique<TPopupMenu>(nullptr);
    if (!fHost.ContextFill(*fMenu, mode))
        FillFromRows(*fMenu, mode, fHost.ContextTarget());
    if (fMenu->Items().Count() == 0)
        return;
    Handled = true;
    fHost.ContextShow(*fMenu, MousePos);
}

std::vector<std::string> TRSViewContextMenu::Categories(TRSViewMode Mode) {
    using enum TRSViewMode;
    switch (Mode) {
    case rsvLayerSelection:
        return {"layer.Properties", "layer"};
    case rsvLayerEditing:
        return {"layer", "view"};
    case rsvViewing:
    case rsvEditing:
    case rsvSelection:
    case rsvPdfViewing:
    case rsvPdfEditing:
        break;
    }
    return {"view"};
}

std::vector<const TRSCommand*> TRSViewContextMenu::Rows(TRSViewMode Mode, TObject* Target) {
    std::vector<const TRSCommand*> r;
    const TRSCommandContext context{Target, nullptr};
    for (const std::string& category : Categories(Mode))
        for (const TRSCommand* row : RunnableRows(category, context))
            r.push_back(row);
    return r;
}

void TRSViewContextMenu::FillFromRows(TPopupMenu& Menu, TRSViewMode Mode, TObject* Target) {
    const TRSCommandContext context{Target, nullptr};
    for (const std::string& category : Categories(Mode)) {
        const std::vector<const TRSCommand*> rows = RunnableRows(category, context);
        if (!rows.empty() && Menu.Items().Count() > 0)
            Menu.Items().Add("-");
        for (const TRSCommand* row : rows) {
            // The row is found again by name when chosen: the registry may have replaced it.
            TMenuItem* item = Menu.Items().Add(row->CaptionText(), [Name = row->Name, Target](TObject*) {
                if (const TRSCommand* r = Commands().Find(Name))
                    RunCommand(*r, TRSCommandContext{Target, nullptr});
            });
            item->SetChecked(CommandChecked(*row, context));
        }
    }
}

} // namespace rs
