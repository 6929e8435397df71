// Menus over QMenu: the item tree is ours; a QMenu is built from it each time the menu
// is shown, and a chosen QAction runs the item's Click.
#include "menus.h"

#include <QAction>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QPixmap>
#include <QPointer>

#include "graphics.h"
#include "imglist.h"
#include "qt_p.h"
#include "qtapp.h"
#include "rtlconsts.h"

namespace rs {

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner) {}
TMenuItem::~TMenuItem() = default;

TMenuItem* TMenuItem::Items(int32_t Index) const {
    // The test is on the signed value, so a negative index is refused before the cast could turn
    // it into a huge size_t. With three sub-items, 0 to 2 pass, while -1 and 3 throw.
    if (Index < 0 || Index >= Count())
        throw EListError(SListIndexError(Index));
    return fItems[static_cast<size_t>(Index)].get();
}

void TMenuItem::Add(std::unique_ptr<TMenuItem> Item) {
    if (!Item)
        return;
    Item->fParent = this;
    fItems.push_back(std::move(Item));
}

TMenuItem* TMenuItem::Add(const std::string& Caption, std::function<void(TObject*)> OnClick,
                          TShortCut ShortCut) {
    auto item = std::make_unique<TMenuItem>();
    item->SetCaption(Caption);
    item->OnClick = std::move(OnClick);
    item->SetShortCut(ShortCut);
    // Taken before the move, which leaves item null. The pointer stays valid when fItems grows,
    // since only the unique_ptrs move, and ends with Delete, Clear or the parent's destruction.
    TMenuItem* p = item.get();
    Add(std::move(item));
    return p;
}

void TMenuItem::Delete(int32_t Index) {
    // Throws for a bad index, so erase never gets an iterator outside the vector. Erasing destroys
    // the item with its whole subtree.
    Items(Index); // range check
    fItems.erase(fItems.begin() + Index);
}

void TMenuItem::Clear() {
    fItems.clear();
}

void TMenuItem::Click() {
    if (fEnabled && OnClick)
        OnClick(this);
}

// ---------------------------------------------------------------------------------------

struct TPopupMenu::TImpl {
    // Becomes null by itself when the QMenu is destroyed, so the tests of it here and in
    // TPopupMenu never see a dangling pointer.
    QPointer<QMenu> Menu;
    ~TImpl() {
        if (Menu)
            delete Menu.data();
    }
};

namespace {

QKeySequence ToKeySequence(TShortCut S) {
    if (S == 0)
        return {};
    const std::string text = ShortCutToText(S);
    return QKeySequence(QString::fromStdString(text), QKeySequence::PortableText);
}

// An item's picture as its icon, with the picture's alpha; no icon without a list or for an
// index outside it (-1 included).
QIcon ItemIcon(const TCustomImageList* Images, int32_t Index) {
    TBitmap picture;
    if (!Images || !Images->GetBitmap(Index, picture))
        return {};
    return QIcon(QPixmap::fromImage(TBitmapAccess::ToImage32(picture)));
}

// Copies the tree's present state, recursing into sub-items; later changes to captions or flags
// show only at the next Popup.
void FillMenu(QMenu* Menu, const TMenuItem& Parent, const TCustomImageList* Images) {
    for (int32_t i = 0; i < Parent.Count(); ++i) {
        TMenuItem* item = Parent.Items(i);
        if (!item->Visible())
            continue;
        if (item->IsLine()) {
            Menu->addSeparator();
            continue;
        }
        const QString caption = QString::fromStdString(item->Caption());
        // An item with sub-items only opens its submenu: no action is connected, so its OnClick
        // does not run from the menu.
        if (item->Count() > 0) {
            QMenu* sub = Menu->addMenu(ItemIcon(Images, item->ImageIndex()), caption);
            sub->setEnabled(item->Enabled());
            FillMenu(sub, *item, Images);
            continue;
        }
        QAction* a = Menu->addAction(ItemIcon(Images, item->ImageIndex()), caption);
        a->setEnabled(item->Enabled());
        a->setCheckable(item->Checked());
        a->setChecked(item->Checked());
        a->setShortcut(ToKeySequence(item->ShortCut()));
        // Holds the item by address, so the item must stay in the tree while this menu can still
        // be used. Click tests fEnabled again at that moment.
        QObject::connect(a, &QAction::triggered, a, [item] {
            try {
                item->Click();
            } catch (...) {
                // Nothing crosses the event loop.
            }
        });
    }
}

} // namespace

TPopupMenu::TPopupMenu(TComponent* AOwner) : TComponent(AOwner), fImpl(std::make_unique<TImpl>()) {}

// fImpl is declared last and so destroyed first: the QMenu goes before the items its actions point
// to.
TPopupMenu::~TPopupMenu() = default;

void TPopupMenu::SetImages(TCustomImageList* V) {
    if (V == fImages)
        return;
    if (fImages)
        fImages->RemoveFreeNotification(this);
    fImages = V;
    if (fImages)
        fImages->FreeNotification(this);
}

void TPopupMenu::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == TOperation::opRemove && AComponent == fImages)
        fImages = nullptr;
}

void TPopupMenu::Popup(int32_t X, int32_t Y) {
    EnsureGuiApplication();
    // Runs before the tree is read, so the handler can still add, hide or check items for this
    // showing.
    if (OnPopup)
        OnPopup(this);
    fPopupPoint = TPoint{X, Y};
    ++fPopupCount;
    if (fImpl->Menu)
        delete fImpl->Menu.data();
    auto* menu = new QMenu();
    FillMenu(menu, fItems, fImages);
    // Keeps the menu alive after popup returns; closing only hides it, and the next Popup or the
    // destructor deletes it.
    fImpl->Menu = menu;
    menu->popup(QPoint(X, Y));
}

void TPopupMenu::CloseMenu() {
    if (fImpl->Menu)
        fImpl->Menu->close();
}

bool TPopupMenu::IsShowing() const {
    return fImpl->Menu && fImpl->Menu->isVisible();
}

} // namespace rs
