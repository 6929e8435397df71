#pragma once
// Controls of the class library over Qt widgets. A TWinControl owns (wraps, does not
// inherit) a QWidget, so the class library's names keep their meaning here. Bounds are
// in pixels relative to the parent's client area (the screen for a window without a
// parent). Controls belong to the main thread; the Qt application is created on first
// use.
//
// TEdit is the class library's one-line edit box, over a QLineEdit. Its key events follow
// the class library: OnKeyDown and OnKeyUp with a virtual-key code, OnKeyPress with the
// typed character; a handler can drop a key by setting it to 0 (or the character to
// '\0'). SendKey and SendText deliver input through the same path as a user's typing,
// for automation and tests.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "component.h"
#include "graphics_types.h"
#include "uitypes.h"

namespace rs {

class TWinControl;
class TCanvas;
class TFont;
class TPopupMenu;

using TKeyEvent = std::function<void(TObject* Sender, TVirtualKey& Key, const TShiftState& Shift)>;
using TKeyPressEvent = std::function<void(TObject* Sender, char& Key)>;
// Handled starts false; set it to keep the default menu from showing.
using TContextPopupEvent = std::function<void(TObject* Sender, TPoint MousePos, bool& Handled)>;

// Keyboard and mouse-button state as this process has seen it: true while Key is held
// down. Keys count when they were pressed in one of the process's windows (after the
// first control was created); Shift, Ctrl and Alt also follow the modifier state of the
// latest input event; vkLButton, vkRButton and vkMButton follow the mouse buttons.
bool KeyIsDown(TVirtualKey Key);

// Where a control sits in its parent: the class library's alignment. Aligned children are
// placed in the order top, bottom, left, right, client, each kind in the order the children
// were given their parent; alClient takes what is left.
enum class TAlign : uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient };

// How a control is dragged onto others: dmManual (the default) only when the program calls
// BeginDrag; dmAutomatic, a left-button press on the control begins the drag at once, and
// that press, the moves and the release belong to the drag instead of the control's own
// mouse handling (no OnMouseDown, OnMouseMove or OnMouseUp, nothing the control does with a
// press). The release of the left button ends the drag. While a control is dragged it shows
// its DragCursor. No control accepts drops yet, so a drag always ends without a target.
enum class TDragMode : uint8_t { dmManual, dmAutomatic };
// Cursor numbers of the class library for dragging (DragCursor's default, and a refused drop).
constexpr int32_t crDrag = -12;
constexpr int32_t crNoDrop = -13;
using TStartDragEvent = std::function<void(TObject* Sender)>;
// Target: the control dropped on (nullptr: none), X and Y in its client coordinates.
using TEndDragEvent = std::function<void(TObject* Sender, TObject* Target, int32_t X, int32_t Y)>;

class TControl : public TComponent {
  public:
    explicit TControl(TComponent* AOwner = nullptr);
    ~TControl() override;

    virtual int32_t Left() const = 0;
    virtual int32_t Top() const = 0;
    virtual int32_t Width() const = 0;
    virtual int32_t Height() const = 0;
    virtual void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) = 0;
    void SetLeft(int32_t V) { SetBounds(V, Top(), Width(), Height()); }
    void SetTop(int32_t V) { SetBounds(Left(), V, Width(), Height()); }
    void SetWidth(int32_t V) { SetBounds(Left(), Top(), V, Height()); }
    void SetHeight(int32_t V) { SetBounds(Left(), Top(), Width(), V); }
    TRect BoundsRect() const { return TRect{Left(), Top(), Left() + Width(), Top() + Height()}; }

    // Screen position of the client area's top-left corner, and conversions.
    virtual TPoint ClientOrigin() const = 0;
    TPoint ClientToScreen(const TPoint& P) const;
    TPoint ScreenToClient(const TPoint& P) const;

    virtual bool Visible() const = 0;
    virtual void SetVisible(bool V) = 0;
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }

    TWinControl* Parent() const { return fParent; }
    virtual void SetParent(TWinControl* AParent);

    // Pixels per inch the control is shown at now: the screen's logical resolution
    // unless ScaleForPPI set another one.
    virtual int32_t CurrentPPI() const = 0;

    TPopupMenu* PopupMenu() const { return fPopupMenu; }
    void SetPopupMenu(TPopupMenu* V) { fPopupMenu = V; }

    // Alignment in the parent (alNone keeps the bounds as set).
    TAlign Align() const { return fAlign; }
    void SetAlign(TAlign V);
    // The tool tip shown over the control.
    const std::string& Hint() const { return fHint; }
    virtual void SetHint(const std::string& V) { fHint = V; }

    // Dragging the control (see TDragMode): the mode, the cursor shown during a drag (a
    // number of the program's cursor table, or crDrag, the default, and the system's others),
    // whether a drag runs, and its start and end. BeginDrag while a drag runs and EndDrag
    // without one do nothing. OnStartDrag fires at the start, OnEndDrag at the end.
    TDragMode DragMode() const { return fDragMode; }
    void SetDragMode(TDragMode V) { fDragMode = V; }
    int32_t DragCursor() const { return fDragCursor; }
    void SetDragCursor(int32_t V);
    bool Dragging() const { return fDragging; }
    void BeginDrag();
    void EndDrag(bool Drop);
    TStartDragEvent OnStartDrag;
    TEndDragEvent OnEndDrag;

  protected:
    friend class TWinControl;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    // A drag began or ended, or the drag cursor changed: a control with a window shows the
    // cursor that now applies.
    virtual void DragStateChanged() {}
    TWinControl* fParent = nullptr;

  private:
    TDragMode fDragMode = TDragMode::dmManual;
    int32_t fDragCursor = crDrag;
    bool fDragging = false;
    TPopupMenu* fPopupMenu = nullptr;
    TAlign fAlign = TAlign::alNone;
    std::string fHint;
};

// The time the text caret of the edit boxes stays on and off, in milliseconds; 0 keeps it on
// without blinking (a screenshot then always shows it).
void SetCaretBlinkTime(uint32_t Ms);
uint32_t GetCaretBlinkTime();

// Tab, the arrows, Home, End, Page Up and Page Down: the keys a window uses to move
// around, which a control is asked about first (TWinControl::WantSpecialKey).
bool IsNavigationKey(TVirtualKey Key);

// The platform part of a window control (the widget and its event glue).
struct TWidgetImpl;

class TWinControl : public TControl {
  public:
    explicit TWinControl(TComponent* AOwner = nullptr);
    ~TWinControl() override;

    int32_t Left() const override;
    int32_t Top() const override;
    int32_t Width() const override;
    int32_t Height() const override;
    void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) override;
    TPoint ClientOrigin() const override;
    bool Visible() const override;
    void SetVisible(bool V) override;
    void SetParent(TWinControl* AParent) override;
    int32_t CurrentPPI() const override;
    // Changes the resolution the control is shown at (0: follow the screen again).
    virtual void ScaleForPPI(int32_t NewPPI);

    bool Enabled() const;
    void SetEnabled(bool V);
    // Paints the control now (no events are handled).
    void Repaint();
    bool Focused() const;
    void SetFocus();
    // The font the control's window shows its text in: the one set on it, else its parent's,
    // else the application's. Into keeps its colour (windows carry none) and its resolution;
    // face, height and style are the window's.
    void GetWindowFont(TFont& Into) const;
    // Sets the font of the control's window and of the children that set none of their own.
    void SetWindowFont(const TFont& Value);

    // Delivers a key press and release (and the character for a printable key or Tab)
    // as if typed on the keyboard while the control has the focus.
    void SendKey(TVirtualKey Key, const TShiftState& Shift = {});
    // Types Text character by character (UTF-8).
    void SendText(const std::string& Text);
    // Asks for the context menu at a client point, as a right click does.
    void SendContextPopup(const TPoint& MousePos);

    // The child controls, in the order they were given this parent.
    int32_t ControlCount() const { return static_cast<int32_t>(fControls.size()); }
    TControl* Controls(int32_t Index) const { return fControls.at(static_cast<size_t>(Index)); }
    // Places the aligned children (runs on every resize and when a child's alignment,
    // visibility or parent changes).
    void Realign();
    void SetHint(const std::string& V) override;
    // How long the control's tool tip stays once shown, in milliseconds (-1: the window
    // system's own time, which grows with the text's length).
    void SetHintHideTimeout(int32_t Ms);
    int32_t HintHideTimeout() const;
    // Hides the tool tip shown now, whichever control showed it.
    static void CancelHint();

    // After the control's size changed (its children are already realigned).
    std::function<void(TObject* Sender)> OnResize;
    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TKeyPressEvent OnKeyPress;
    TContextPopupEvent OnContextPopup;

    // Event glue: the platform calls these; descendants override them like the class
    // library's dynamic methods (call the inherited one to run the events).
    virtual void KeyDown(TVirtualKey& Key, const TShiftState& Shift);
    virtual void KeyUp(TVirtualKey& Key, const TShiftState& Shift);
    virtual void KeyPress(char& Key);
    // A typed character beyond ASCII (one UTF-16 unit that is no surrogate), for controls
    // that edit Unicode text; KeyPress gets only ASCII characters.
    virtual void KeyPressWide(char16_t Key) { (void)Key; }
    // Whether the control takes Key itself instead of letting the window use it for
    // navigation (Tab, arrows ...). Default: no.
    virtual bool WantSpecialKey(TVirtualKey Key, const TShiftState& Shift);
    virtual void DoContextPopup(const TPoint& MousePos, bool& Handled);
    // The control's window became the active one (top-level windows only).
    virtual void WindowActivated() {}

    TWidgetImpl& Impl() const { return *fImpl; }

  protected:
    // Descendants with their own widget kind pass it here.
    TWinControl(TComponent* AOwner, std::unique_ptr<TWidgetImpl> Impl);

  private:
    friend class TControl;
    std::unique_ptr<TWidgetImpl> fImpl;
    std::vector<TControl*> fControls;
};

class TEdit : public TWinControl {
  public:
    explicit TEdit(TComponent* AOwner = nullptr);
    ~TEdit() override;

    std::string Text() const;
    void SetText(const std::string& V);
    int32_t MaxLength() const;
    void SetMaxLength(int32_t V); // 0: no limit
    bool ReadOnly() const;
    void SetReadOnly(bool V);
    // Selection in characters (0-based start).
    int32_t SelStart() const;
    void SetSelStart(int32_t V);
    int32_t SelLength() const;
    void SetSelLength(int32_t V);
    std::string SelText() const;
    void SelectAll();
    void ClearSelection();
    void CutToClipboard();
    void CopyToClipboard();
    void PasteFromClipboard();
    bool CanUndo() const;
    void Undo();
    // The font the text is shown in (the box keeps a copy of Value).
    const TFont& Font() const { return *fFont; }
    void SetFont(const TFont& Value);
    // The box's frame (on by default); without it the box is flat, text on its colour.
    bool Frame() const;
    void SetFrame(bool V);
    // The width in pixels Text takes in the box's font.
    int32_t TextWidth(const std::string& Text) const;

    std::function<void(TObject* Sender)> OnChange;

  private:
    std::unique_ptr<TFont> fFont;
};

// Styles of a combo box (the class library's order).
enum class TComboBoxStyle : uint8_t {
    csDropDown,
    csSimple,
    csDropDownList,
    csOwnerDrawFixed,
    csOwnerDrawVariable
};

// A combo box over a Qt combo box: the entries as UTF-8 texts, the style (csDropDown and
// csSimple are editable), the item height the owner-drawn styles draw their entries at and
// the font the entries are drawn with. In the owner-drawn styles OnDrawItem draws every entry
// of the open list and the chosen one in the closed box.
class TComboBox : public TWinControl {
  public:
    explicit TComboBox(TComponent* AOwner = nullptr);
    ~TComboBox() override;

    TComboBoxStyle Style() const { return fStyle; }
    void SetStyle(TComboBoxStyle V);
    int32_t ItemHeight() const { return fItemHeight; }
    void SetItemHeight(int32_t V); // values below 1 are ignored
    TFont& Font() { return *fFont; }
    const TFont& Font() const { return *fFont; }

    int32_t ItemCount() const;
    std::string Item(int32_t Index) const; // "" outside the list
    void AddItem(const std::string& Text);
    void ClearItems();
    int32_t ItemIndex() const; // -1: none
    // From code: no OnChange.
    void SetItemIndex(int32_t V);
    // The user's choice of an entry: ItemIndex, then OnChange.
    void Select(int32_t Index);
    // Runs when the user chooses an entry (not when ItemIndex is set from code).
    std::function<void(TObject* Sender)> OnChange;
    // csOwnerDrawFixed and csOwnerDrawVariable: draws entry Index on Canvas in Rect, Canvas
    // already filled with the selection colour (Selected) or the window colour and its font
    // coloured to match. Unset, or in the other styles, the entries show their texts.
    std::function<void(TCanvas& Canvas, int32_t Index, const TRect& Rect, bool Selected)> OnDrawItem;
    // Runs when the open list closes, whether an entry was chosen or not.
    std::function<void(TObject* Sender)> OnCloseUp;
    // Opens the list as a click on the box does; closes it again.
    void DropDown();
    void CloseUp();
    bool DroppedDown() const;

  private:
    TComboBoxStyle fStyle = TComboBoxStyle::csDropDown;
    int32_t fItemHeight = 16;
    std::unique_ptr<TFont> fFont;
};

} // namespace rs
