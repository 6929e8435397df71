#pragma once
// A modal dialog window built in code from a plain description of its controls: labels,
// edits, combo boxes, check boxes, buttons, track bars, group boxes, progress bars and
// painted boxes, on the form or on the tabs of one page control. The owner keeps the
// controls' state in TFormControl records; the window shows them and writes back what the
// user changes. Plain C++; Qt stands behind it.
//
// The owner's writes reach the window through Sync (no change events are raised for them);
// the user's changes update the record first and then raise its OnChange or OnClick.
//
// Without a user (the "offscreen" or "minimal" platform) and without an automation handler
// the window is not shown and ShowModal answers mrCancel at once, as the other dialogs do.
// An automation handler (SetAutomation) is called once the window is shown and acts like a
// user through the User... members, which go through the real widgets.
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "forms.h"
#include "graphics_types.h"
#include "uitypes.h"

namespace rs {

class TCanvas;
class TBitmap;
class TFont;
class TWinControl;

// The standard pictures a button can show before its caption: OK, Cancel, Save and Open are the
// style's own; Print (a printer) and PrinterSetup (a printer with a cog) are drawn by the
// platform, as the style has none.
enum class TFormGlyph : uint8_t { fgNone, fgOK, fgCancel, fgSave, fgOpen, fgPrint, fgPrinterSetup };

enum class TFormControlKind : uint8_t {
    fckLabel = 0,
    fckEdit = 1,
    fckComboBox = 2,
    fckCheckBox = 3,
    fckButton = 4,
    fckTrackBar = 5,
    fckSpinEdit = 6, // an edit with up-down arrows (Min..Max)
    fckGroupBox = 7,
    fckProgressBar = 8,
    fckPaintBox = 9,
    fckWinControl = 10, // a control of the class library (WinControl), borrowed while shown
    fckListBox = 11,    // a list of Items with one selected entry (ItemIndex); owner-drawn with OnDrawItem
};

// One control. Parent names a tab or a group box ("" is the form); Bounds are in the
// parent's client coordinates.
struct TFormControl {
    std::string Name;
    TFormControlKind Kind = TFormControlKind::fckLabel;
    std::string Parent;
    TRect Bounds{};
    std::string Caption; // labels, check boxes, buttons, group boxes
    std::string Hint;
    std::vector<std::string> Items; // combo boxes, list boxes
    int32_t ItemIndex = -1;
    std::string Text; // edits, spin edits
    bool Checked = false;
    int32_t Position = 0; // track bars, spin edits, progress bars
    int32_t Min = 0;
    int32_t Max = 100;
    int32_t LineSize = 1;
    int32_t PageSize = 5;
    bool Visible = true;
    bool Enabled = true;
    // Buttons: closes the window with this result (mrNone: stays open).
    TModalResult ModalResult = TModalResult::mrNone;
    bool Default = false;
    TFormGlyph Glyph = TFormGlyph::fgNone; // buttons: a picture before the caption

    // Painted boxes: the cursor over the box (a cursor number, see TScreen::SetCursor).
    int32_t Cursor = 0;
    // fckWinControl: the control (the owner keeps it; the window places it at Bounds while
    // shown and gives it back without a parent when it closes). It handles its own input.
    TWinControl* WinControl = nullptr;

    std::function<void()> OnChange; // the user changed text, index, check or position
    std::function<void()> OnClick;  // buttons; painted boxes after OnMouseDown
    // List boxes and the open list of owner-drawn combo boxes: the height of every entry (0:
    // the style's). List boxes: a double click on an entry (after the click selected it).
    int32_t ItemHeight = 0;
    // List boxes: the entries in this many columns of equal width, filled top to bottom and
    // scrolled sideways (0: one column across the box).
    int32_t Columns = 0;
    std::function<void()> OnDblClick;
    // Painted boxes: the whole client area (W x H), and the mouse (presses, moves with or
    // without a button, releases, wheel turns in steps of 120 a notch, up positive) and key
    // releases.
    std::function<void(TCanvas& Canvas, int32_t W, int32_t H)> OnPaint;
    std::function<void(TMouseButton Button, const TShiftState& Shift, int32_t X, int32_t Y)> OnMouseDown;
    std::function<void(const TShiftState& Shift, int32_t X, int32_t Y)> OnMouseMove;
    std::function<void(TMouseButton Button, const TShiftState& Shift, int32_t X, int32_t Y)> OnMouseUp;
    std::function<void(int32_t Delta, const TShiftState& Shift, int32_t X, int32_t Y)> OnMouseWheel;
    std::function<void(TVirtualKey Key, const TShiftState& Shift)> OnKeyUp;
    // List and combo boxes drawn by their owner: each entry (of a combo box's open list, and
    // the chosen one in the closed box) on a canvas of the entry's size whose brush and font
    // colours are those of the entry's state (the highlight's when selected) and whose font
    // is the box's; the handler fills Rect and draws the entry.
    std::function<void(TCanvas& Canvas, int32_t Index, const TRect& Rect, bool Selected)> OnDrawItem;
};

// A form host shown as a file dialog (TFormHost::FileDialog): the file list, the folder
// choice, the name box and the type list of a (non-native) file dialog, with the host's
// controls in two panels: those without a Parent right of the list in a panel of
// ClientWidth, those with the Parent "InfoPanel" below it in a strip of InfoHeight. The
// dialog's own notices stand for the hooks of a system dialog: the selection, the folder
// and the type changes, and the close query before the dialog takes the chosen names.
struct TFormFileDialog {
    bool Save = false;
    bool MultiSelect = false;
    bool FileMustExist = false;
    bool OverwritePrompt = false;
    bool ShowSidebar = true; // the places beside the list
    bool DetailView = false; // the list in detail view
    // The class library's filter text ("Description|patterns|..."), 1-based FilterIndex.
    std::string Filter;
    int32_t FilterIndex = 1;
    std::string InitialDir;
    std::string FileName;
    std::string DefaultExt; // without the dot
    int32_t InfoHeight = 0; // 0: no strip below the list
    bool PanelVisible = true;
    int32_t Width = 760; // the whole window
    int32_t Height = 440;

    std::function<void(const std::string& Path)> OnSelectionChange;
    std::function<void(const std::string& Folder)> OnFolderChange;
    std::function<void(int32_t FilterIndex)> OnTypeChange;
    // Asked with the chosen names before the dialog closes with OK; false keeps it open.
    std::function<bool(const std::vector<std::string>& Files)> OnCanClose;

    // After OK: the chosen names (absolute) and the type entry in use.
    std::vector<std::string> Files;
    int32_t ChosenFilterIndex = 0;
};

struct TFormTab {
    std::string Name;
    std::string Caption;
    bool Visible = true;
};

class TFormHost {
  public:
    TFormHost();
    ~TFormHost();
    TFormHost(const TFormHost&) = delete;
    TFormHost& operator=(const TFormHost&) = delete;

    // Set before ShowModal.
    std::string Caption;
    int32_t ClientWidth = 400;
    int32_t ClientHeight = 300;
    int32_t MinClientWidth = 0;
    int32_t MinClientHeight = 0;
    // False: a dialog border of the client size that the user cannot resize (no size grip, no
    // maximize button). True: a resizable border with a maximize button.
    bool Sizeable = true;
    // The window's outer top-left corner on the screen; centred on the screen while both are
    // below 0.
    int32_t Left = -1;
    int32_t Top = -1;
    // Set before ShowModal: the window opens maximised, with a maximise button on its frame.
    // After ShowModal: whether it was maximised when it closed.
    bool Maximized = false;
    const TFont* Font = nullptr;         // the controls' font (nullptr: the application's)
    std::vector<TFormControl*> Controls; // not owned; they outlive the window
    // The page control (none without tabs).
    TRect PageBounds{};
    bool PagesVisible = true;
    // False: the active page shows without the row of tabs (a window of one page).
    bool TabBarVisible = true;
    std::vector<TFormTab> Tabs;
    int32_t ActiveTab = 0;

    // The user chose another tab (ActiveTab already holds it).
    std::function<void(int32_t OldTab)> OnTabChange;
    // Not null: the window is a file dialog with the controls beside and below its list
    // (see TFormFileDialog); the caption, tabs and background do not apply.
    TFormFileDialog* FileDialog = nullptr;
    // Once the window is shown (before the automation handler).
    std::function<void()> OnShow;
    // The client area's new size; User is false while the window is being set up.
    std::function<void(int32_t W, int32_t H, bool User)> OnResize;
    // Paints the client area's background under the controls (none: the style's colour).
    std::function<void(TCanvas& Canvas, int32_t W, int32_t H)> OnPaintBackground;

    TModalResult ShowModal();
    bool Showing() const;
    void Close(TModalResult Result);
    // While shown: the window takes over the record's state (and the tabs', the caption's);
    // painted boxes are painted again.
    void Sync(const TFormControl& Control);
    // The screen point at the bottom-left corner of the shown control of that name, where a
    // pop-up below it goes; (0, 0) while it is not shown.
    TPoint ScreenPointBelow(const std::string& Name) const;
    void SyncAll();
    // While shown: the window's title takes over Caption (nothing else is touched).
    void SyncCaption();
    // The title the shown window carries (empty while not shown).
    std::string ShownCaption() const;
    // The client origin of a control on the screen ((0, 0) while not shown).
    TPoint ClientOrigin(const TFormControl& Control) const;
    // The client area as the user sees it now (false while not shown).
    bool Grab(TBitmap& Into) const;
    // While shown: the window's outer rectangle on the screen; empty while not shown.
    TRect WindowBounds() const;
    // The entries of a list as the user sees them: a list box's widget, or a combo box's list
    // opened for the picture and closed again (false while not shown or for other controls).
    bool GrabList(const std::string& Name, TBitmap& Into);

    // Act like a user (automation): through the widgets, so their signals run.
    void UserSetText(const std::string& Name, const std::string& Text);
    void UserSetItemIndex(const std::string& Name, int32_t Index);
    void UserSetChecked(const std::string& Name, bool Checked);
    void UserSetPosition(const std::string& Name, int32_t Position);
    void UserClick(const std::string& Name);
    // List boxes: a double click on the entry Index (selecting it first).
    void UserDblClick(const std::string& Name, int32_t Index);
    void UserMouseDown(const std::string& Name, TMouseButton Button, const TShiftState& Shift);
    void UserSelectTab(int32_t Index);
    void UserResize(int32_t W, int32_t H);
    // Maximises the shown window or gives it its normal size again, as its frame's button does;
    // IsMaximized tells which it is now (false while not shown).
    void UserMaximize(bool Value);
    bool IsMaximized() const;
    // File dialogs while shown: the text of the name box (what the user typed or the
    // selection put there) and its replacement, the folder shown, the type entry chosen
    // (1-based) and the path of the current selection ("" when none).
    std::string FileSpec() const;
    void SetFileSpec(const std::string& Text);
    std::string FileFolder() const;
    int32_t FileFilterIndex() const;
    std::string FileCurrentPath() const;
    // File dialogs, as a user: select a file of the list (the folder entered first),
    // type into the name box, choose a type entry (1-based), press the accept button.
    void UserSelectFile(const std::string& Path);
    void UserTypeFileName(const std::string& Text);
    void UserSelectFilter(int32_t Index);
    void UserAccept();
    // Lets the window's events run until Done answers true or TimeoutMs passed; true when
    // Done answered true (automation waits for what the window does in its own time).
    bool UserWait(const std::function<bool()>& Done, int32_t TimeoutMs = 5000);
    // Whether a control's widget is shown to the user now (its tab active, its parents shown).
    bool UserSees(const std::string& Name) const;

    // The process-wide automation handler (nullptr: none).
    static void SetAutomation(std::function<void(TFormHost& Host)> Handler);

    struct Impl;

  private:
    std::unique_ptr<Impl> fImpl;
};

// A new control, owned by Owned and listed on Host's controls.
TFormControl& AddFormControl(TFormHost& Host, std::vector<std::unique_ptr<TFormControl>>& Owned,
                             const std::string& Name, TFormControlKind Kind, const std::string& Parent,
                             TRect Bounds, const std::string& Caption = {});

} // namespace rs
