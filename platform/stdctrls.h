#pragma once
// The class library's standard and common controls, as far as the painter's windows use
// them: labels, buttons, check boxes, panels, group boxes, page controls with their tab
// sheets, tool bars with their buttons, up-down arrows, status bars, scroll bars, memos,
// rich-text boxes and pictures. Each wraps one Qt widget (see controls.h).
//
// Setting a value from code behaves as in the class library: a check box's Checked and a
// scroll bar's Position raise their events when the value changes; a page control's
// ActivePage and a tool button's Down raise none. Click() acts as the user's click.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls.h"
#include "graphics_types.h"
#include "uitypes.h"

namespace rs {

class TAction;
class TPopupMenu;
struct TRTFDocument;

using TNotifyEvent = std::function<void(TObject* Sender)>;

// A picture for a button or an image control: rows top-down, pixels 0xAARRGGBB.
struct TGlyph {
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint32_t> Pixels;
};

enum class TTextAlign : uint8_t { taLeftJustify, taRightJustify, taCenter };

class TLabel : public TWinControl {
  public:
    explicit TLabel(TComponent* AOwner = nullptr);
    std::string Caption() const;
    void SetCaption(const std::string& V);
    void SetAlignment(TTextAlign V);
    void SetWordWrap(bool V);
    // Font of the label: family, height (negative: pixels of the characters), bold, colour.
    void SetFont(const std::string& Name, int32_t Height, bool Bold, TColor Color);
};

class TButton : public TWinControl {
  public:
    explicit TButton(TComponent* AOwner = nullptr);
    std::string Caption() const;
    void SetCaption(const std::string& V);
    // A result other than mrNone closes the parent form with it when the button is clicked.
    int32_t ModalResult() const { return fModalResult; }
    void SetModalResult(int32_t V) { fModalResult = V; }
    void Click();
    TNotifyEvent OnClick;

  private:
    int32_t fModalResult = 0;
};

class TCheckBox : public TWinControl {
  public:
    explicit TCheckBox(TComponent* AOwner = nullptr);
    std::string Caption() const;
    void SetCaption(const std::string& V);
    bool Checked() const;
    // Raises OnClick when the state changes.
    void SetChecked(bool V);
    // Toggles the box as a click does.
    void Click();
    TNotifyEvent OnClick;

  private:
    bool fSetting = false;
};

// A panel: a flat area with a background colour and a centred caption; clicking it raises
// OnClick.
class TPanel : public TWinControl {
  public:
    explicit TPanel(TComponent* AOwner = nullptr);
    std::string Caption() const;
    void SetCaption(const std::string& V);
    TColor Color() const { return fColor; }
    // clNone shows the parent's background.
    void SetColor(TColor V);
    void SetBevel(bool Raised);
    void Click();
    TNotifyEvent OnClick;

  private:
    TColor fColor = clBtnFace;
};

class TGroupBox : public TWinControl {
  public:
    explicit TGroupBox(TComponent* AOwner = nullptr);
    std::string Caption() const;
    void SetCaption(const std::string& V);
};

class TPageControl;

class TTabSheet : public TWinControl {
  public:
    TTabSheet(TComponent* AOwner, TPageControl* PageControl);
    std::string Caption() const { return fCaption; }
    void SetCaption(const std::string& V);
    TPageControl* PageControl() const { return fPageControl; }
    int32_t PageIndex() const;

  private:
    TPageControl* fPageControl;
    std::string fCaption;
};

class TPageControl : public TWinControl {
  public:
    explicit TPageControl(TComponent* AOwner = nullptr);
    int32_t PageCount() const { return static_cast<int32_t>(fPages.size()); }
    TTabSheet* Pages(int32_t Index) const { return fPages.at(static_cast<size_t>(Index)); }
    TTabSheet* ActivePage() const;
    int32_t ActivePageIndex() const;
    // From code: no OnChange.
    void SetActivePage(TTabSheet* Page);
    void SetActivePageIndex(int32_t Index);
    // As the user's choice of a tab: OnChange runs when the page changes.
    void SelectPage(int32_t Index);
    TNotifyEvent OnChange;

  private:
    friend class TTabSheet;
    void AddPage(TTabSheet* Page);
    std::vector<TTabSheet*> fPages;
    bool fFromCode = false;
};

enum class TToolButtonStyle : uint8_t { tbsButton, tbsCheck, tbsDropDown, tbsSeparator };

class TToolButton;

// A row of tool buttons, in the order they were made; with captions the text stands under
// the picture.
class TToolBar : public TWinControl {
  public:
    explicit TToolBar(TComponent* AOwner = nullptr);
    // Buttons that outlive the bar are left without one.
    ~TToolBar() override;
    void SetShowCaptions(bool V) { fShowCaptions = V; }
    bool ShowCaptions() const { return fShowCaptions; }
    void SetIconSize(int32_t V) { fIconSize = V; }
    int32_t IconSize() const { return fIconSize; }
    int32_t ButtonCount() const { return static_cast<int32_t>(fButtons.size()); }
    TToolButton* Buttons(int32_t Index) const { return fButtons.at(static_cast<size_t>(Index)); }
    // False keeps the bar and its buttons from being drawn while many change at once.
    void SetUpdatesEnabled(bool V);
    // The width the bar needs to show all its buttons side by side.
    int32_t PreferredWidth() const;

  private:
    friend class TToolButton;
    std::vector<TToolButton*> fButtons;
    bool fShowCaptions = false;
    int32_t fIconSize = 16;
};

class TToolButton : public TWinControl {
  public:
    TToolButton(TComponent* AOwner, TToolBar* ToolBar, TToolButtonStyle Style = TToolButtonStyle::tbsButton);
    // Leaves its bar's list of buttons.
    ~TToolButton() override;
    std::string Caption() const { return fCaption; }
    void SetCaption(const std::string& V);
    TToolButtonStyle Style() const { return fStyle; }
    // Check buttons: Grouped ones release each other (neighbours in the bar up to the next
    // button that is not grouped); AllowAllUp lets a click release the one that is down.
    void SetGrouped(bool V) { fGrouped = V; }
    bool Grouped() const { return fGrouped; }
    void SetAllowAllUp(bool V) { fAllowAllUp = V; }
    bool AllowAllUp() const { return fAllowAllUp; }
    bool Down() const { return fDown; }
    // From code: releases the group's other buttons, raises no event.
    void SetDown(bool V);
    bool Indeterminate() const { return fIndeterminate; }
    void SetIndeterminate(bool V);
    TPopupMenu* DropdownMenu() const { return fDropdownMenu; }
    void SetDropdownMenu(TPopupMenu* V);
    void SetGlyph(const TGlyph& G);
    // The picture and the one the button shows while disabled (an empty Disabled: the style
    // greys G itself).
    void SetGlyph(const TGlyph& G, const TGlyph& Disabled);
    // The keys that run the button's command, as a person reads them ("Ctrl+Z"): shown after
    // the hint in the button's tool tip; Hint() stays the hint alone.
    void SetShortCutText(const std::string& V);
    const std::string& ShortCutText() const { return fShortCutText; }
    // What the tool tip shows: the hint, then the keys in brackets.
    std::string ToolTip() const;
    void SetHint(const std::string& V) override;
    // The action the button shows: its enabled, visible and checked state, caption and tool
    // tip follow the action; a click runs it (with the button as its ActionComponent) instead
    // of OnClick. The picture stays the button's glyph. nullptr: none; a freed action leaves.
    TAction* Action() const { return fAction; }
    void SetAction(TAction* A);
    // The user's click: check buttons change state as the group allows, then OnClick (or the
    // action).
    void Click();
    TNotifyEvent OnClick;

  protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

  private:
    friend class TToolBar;
    void SyncAction();
    TAction* fAction = nullptr;
    void ApplyDown();
    TToolBar* fToolBar;
    TToolButtonStyle fStyle;
    std::string fCaption;
    std::string fShortCutText;
    bool fGrouped = false;
    bool fAllowAllUp = false;
    bool fDown = false;
    bool fIndeterminate = false;
    TPopupMenu* fDropdownMenu = nullptr;
};

// Which arrow of an up-down control was clicked: btNext the upper, btPrev the lower.
enum class TUDBtnType : uint8_t { btNext = 0, btPrev = 1 };
using TUDClickEvent = std::function<void(TObject* Sender, TUDBtnType Button)>;

// The up and down arrows beside an edit: a click steps Position by Increment within Min and
// Max (the associated edit's number when it holds one), writes it into the edit and then
// raises OnClick with the arrow. The arrows' widgets are named "Up" and "Down".
class TUpDown : public TWinControl {
  public:
    explicit TUpDown(TComponent* AOwner = nullptr);
    void SetRange(int32_t Min, int32_t Max);
    int32_t Min() const { return fMin; }
    int32_t Max() const { return fMax; }
    void SetIncrement(int32_t V) { fIncrement = V; }
    int32_t Increment() const { return fIncrement; }
    int32_t Position() const { return fPosition; }
    void SetPosition(int32_t V);
    // Places the arrows at the right of Edit and follows its text.
    void SetAssociate(TEdit* Edit);
    TEdit* Associate() const { return fAssociate; }
    // The user's click on an arrow (Up: the upper one).
    void Click(bool Up);
    TUDClickEvent OnClick;

  private:
    int32_t fMin = 0, fMax = 100, fIncrement = 1, fPosition = 0;
    TEdit* fAssociate = nullptr;
};

class TStatusBar : public TWinControl {
  public:
    explicit TStatusBar(TComponent* AOwner = nullptr);
    void SetPanelWidths(const std::vector<int32_t>& Widths);
    int32_t PanelCount() const;
    int32_t PanelWidth(int32_t Index) const;
    std::string PanelText(int32_t Index) const;
    void SetPanelText(int32_t Index, const std::string& V);
};

class TScrollBar : public TWinControl {
  public:
    explicit TScrollBar(TComponent* AOwner = nullptr);
    int32_t Min() const;
    int32_t Max() const;
    void SetRange(int32_t Min, int32_t Max);
    int32_t Position() const;
    // Clamped to the range; OnChange runs when the position changes (from code too).
    void SetPosition(int32_t V);
    TNotifyEvent OnChange;
};

class TMemo : public TWinControl {
  public:
    explicit TMemo(TComponent* AOwner = nullptr);
    std::string Text() const;
    void SetText(const std::string& V);
    void SetCentered(bool V);
};

// A read-only rich-text box that shows RTF.
class TRichEdit : public TWinControl {
  public:
    explicit TRichEdit(TComponent* AOwner = nullptr);
    ~TRichEdit() override;
    void Clear();
    void LoadFromRTF(const std::string& Bytes);
    void LoadDocument(const TRTFDocument& Doc);
    // Raises EFOpenError when the file cannot be read (the box is then empty).
    void LoadFromFile(const std::string& FileName);
    std::string PlainText() const;
    // The box's content as HTML (for checks of the formatting).
    std::string Html() const;
};

class TImage : public TWinControl {
  public:
    explicit TImage(TComponent* AOwner = nullptr);
    // Shown scaled into the control with its proportions kept.
    void SetPicture(const TGlyph& G);
};

} // namespace rs
