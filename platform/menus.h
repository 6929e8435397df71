#pragma once
// Menus of the class library, as far as the components use them: TMenuItem with a
// caption, shortcut, image index and click event, and TPopupMenu, a context menu shown at
// a screen point. Qt menus stand behind them; they belong to the main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "component.h"
#include "graphics_types.h"
#include "uitypes.h"

namespace rs {

class TPopupMenu;

class TMenuItem : public TComponent {
  public:
    explicit TMenuItem(TComponent* AOwner = nullptr);
    ~TMenuItem() override;

    // "-" makes a separator.
    const std::string& Caption() const { return fCaption; }
    void SetCaption(const std::string& V) { fCaption = V; }
    TShortCut ShortCut() const { return fShortCut; }
    void SetShortCut(TShortCut V) { fShortCut = V; }
    int32_t ImageIndex() const { return fImageIndex; }
    void SetImageIndex(int32_t V) { fImageIndex = V; }
    bool Enabled() const { return fEnabled; }
    void SetEnabled(bool V) { fEnabled = V; }
    bool Visible() const { return fVisible; }
    void SetVisible(bool V) { fVisible = V; }
    bool Checked() const { return fChecked; }
    void SetChecked(bool V) { fChecked = V; }
    bool IsLine() const { return fCaption == "-"; }

    // Sub-items; the item owns them.
    int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
    TMenuItem* Items(int32_t Index) const; // EListError for a bad index
    void Add(std::unique_ptr<TMenuItem> Item);
    // Creates, adds and returns a new sub-item.
    TMenuItem* Add(const std::string& Caption, std::function<void(TObject*)> OnClick = {},
                   TShortCut ShortCut = 0);
    void Delete(int32_t Index);
    void Clear();
    TMenuItem* Parent() const { return fParent; }

    // Runs OnClick (when enabled and assigned), as a user's choice would.
    virtual void Click();
    std::function<void(TObject* Sender)> OnClick;

  private:
    std::string fCaption;
    TShortCut fShortCut = 0;
    int32_t fImageIndex = -1;
    bool fEnabled = true;
    bool fVisible = true;
    bool fChecked = false;
    std::vector<std::unique_ptr<TMenuItem>> fItems;
    TMenuItem* fParent = nullptr;
};

// Pictures of menu items: set by the image-list owner; menus only keep the reference.
class TCustomImageList;

class TPopupMenu : public TComponent {
  public:
    explicit TPopupMenu(TComponent* AOwner = nullptr);
    ~TPopupMenu() override;

    // The top-level items.
    TMenuItem& Items() { return fItems; }
    const TMenuItem& Items() const { return fItems; }
    // Pictures of the items (by their ImageIndex; -1 or an index outside the list: none).
    // Not owned: the menu asks to be told when the list goes and then shows no pictures.
    TCustomImageList* Images() const { return fImages; }
    void SetImages(TCustomImageList* V);
    // The component the menu was last shown for (set by the control that shows it).
    TComponent* PopupComponent() const { return fPopupComponent; }
    void SetPopupComponent(TComponent* V) { fPopupComponent = V; }

    // Shows the menu at the screen point (X, Y) and returns at once; the chosen item's
    // OnClick runs later from the event loop. OnPopup runs first.
    virtual void Popup(int32_t X, int32_t Y);
    // Where the menu was last shown, and how often (0 before the first Popup).
    TPoint PopupPoint() const { return fPopupPoint; }
    int32_t PopupCount() const { return fPopupCount; }
    // Closes the menu when it is showing.
    void CloseMenu();
    bool IsShowing() const;

    std::function<void(TObject* Sender)> OnPopup;

  protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

  private:
    struct TImpl;
    TMenuItem fItems;
    TCustomImageList* fImages = nullptr;
    TComponent* fPopupComponent = nullptr;
    TPoint fPopupPoint{};
    int32_t fPopupCount = 0;
    std::unique_ptr<TImpl> fImpl;
};

} // namespace rs
