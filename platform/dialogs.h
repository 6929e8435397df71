#pragma once
// The common dialogs: open and save file dialogs, the colour dialog and the font dialog,
// in the class library's shapes (TOpenDialog, TSaveDialog, TColorDialog, TFontDialog with
// Execute), shown through a process-wide, swappable dialog service.
//
// The service is the one place that shows a dialog. The desktop service (the default)
// shows Qt's file, colour and font dialogs modally; TScriptedDialogs answers from a queue
// that a test fills ("OK with this file", "Cancel") and keeps every request it was given
// so that the test can inspect what was asked. Install a service with SetDialogs.
//
// Everything here belongs to the main thread (the thread that runs the GUI).
//
// Window placement: a dialog's OnShow event runs once its window exists and before the
// user sees it; inside the event, Window() is the dialog's window (move it with the
// placement routines). Outside OnShow, Window() is nullptr.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "component.h"
#include "forms.h"
#include "graphics_types.h"
#include "stringlist.h"
#include "tset.h"
#include "uitypes.h"

namespace rs {

class TFont;       // graphics.h
class TWinControl; // controls.h

// Options of the open and save dialogs (the class library's TOpenOption).
enum class TOpenOption : uint8_t {
    ofReadOnly = 0,
    ofOverwritePrompt = 1,
    ofHideReadOnly = 2,
    ofNoChangeDir = 3,
    ofShowHelp = 4,
    ofNoValidate = 5,
    ofAllowMultiSelect = 6,
    ofExtensionDifferent = 7,
    ofPathMustExist = 8,
    ofFileMustExist = 9,
    ofCreatePrompt = 10,
    ofShareAware = 11,
    ofNoReadOnlyReturn = 12,
    ofNoTestFileCreate = 13,
    ofNoNetworkButton = 14,
    ofNoLongNames = 15,
    ofOldStyleDialog = 16,
    ofNoDereferenceLinks = 17,
    ofEnableIncludeNotify = 18,
    ofEnableSizing = 19,
    ofDontAddToRecent = 20,
    ofForceShowHidden = 21,
};
using TOpenOptions = TSet<TOpenOption, 32>;

enum class TColorDialogOption : uint8_t {
    cdFullOpen = 0,
    cdPreventFullOpen = 1,
    cdShowHelp = 2,
    cdSolidColor = 3,
    cdAnyColor = 4,
};
using TColorDialogOptions = TSet<TColorDialogOption, 8>;

enum class TFontDialogOption : uint8_t {
    fdAnsiOnly = 0,
    fdTrueTypeOnly = 1,
    fdEffects = 2,
    fdFixedPitchOnly = 3,
    fdForceFontExist = 4,
    fdNoFaceSel = 5,
    fdNoOEMFonts = 6,
    fdNoSimulations = 7,
    fdNoSizeSel = 8,
    fdNoStyleSel = 9,
    fdNoVectorFonts = 10,
    fdShowHelp = 11,
    fdWysiwyg = 12,
    fdLimitSize = 13,
    fdScalableOnly = 14,
    fdApplyButton = 15,
};
using TFontDialogOptions = TSet<TFontDialogOption, 16>;

// The properties of a font as a plain value (what a font dialog shows and answers).
// Height follows the class library: negative is the character height in pixels, positive
// the cell height; Size is in points at 96 pixels per inch and is derived from Height.
struct TFontData {
    std::string Name = "DejaVu Sans";
    int32_t Height = -12;
    TFontStyles Style{};
    TColor Color = clBlack;
    uint8_t Charset = 1; // DEFAULT_CHARSET
    // Point size from Height at 96 pixels per inch: -Height * 72 / 96, rounded.
    int32_t Size() const;
    void SetSize(int32_t Points);
    bool operator==(const TFontData&) const = default;
};

enum class TDialogKind : uint8_t {
    dkOpen = 0,
    dkSave = 1,
    dkColor = 2,
    dkFont = 3,
    dkMessage = 4,
    dkForm = 5,
    dkChoice = 6,
    dkInput = 7, // one line of text
    dkFolder = 8 // a folder to browse to
};

// Message boxes (the class library's MessageDlg).
enum class TMsgDlgType : uint8_t { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
// Save and Discard (the desktop's buttons for a changed document) answer mrYes and mrNo.
enum class TMsgDlgBtn : uint8_t {
    mbYes,
    mbNo,
    mbOK,
    mbCancel,
    mbAbort,
    mbRetry,
    mbIgnore,
    mbSave,
    mbDiscard
};

// What a dialog is asked to show. Only the fields of its kind matter.
struct TDialogRequest {
    TDialogKind Kind = TDialogKind::dkOpen;
    std::string Title; // empty: the dialog's own caption
    // File dialogs. Filter is the class library's "Description|patterns|..." text
    // (patterns separated by ";"); FilterIndex is 1-based.
    std::string Filter;
    int32_t FilterIndex = 1;
    std::string InitialDir;
    std::string FileName;
    std::string DefaultExt; // without the dot
    TOpenOptions Options{};
    // Colour dialog: the colour shown first and the custom colours ("ColorA=BBGGRR"
    // lines, A to P).
    TColor Color = clBlack;
    std::vector<std::string> CustomColors;
    TColorDialogOptions ColorOptions{};
    // Font dialog.
    TFontData Font;
    TFontDialogOptions FontOptions{};
    int32_t MinFontSize = 0;
    int32_t MaxFontSize = 0;
    // Message box: the text, its kind and the buttons in order (the first is the default).
    std::string Message;
    TMsgDlgType MsgType = TMsgDlgType::mtInformation;
    std::vector<TMsgDlgBtn> Buttons;
    // A form of the program shown modally (dkForm).
    TCustomForm* Form = nullptr;
    // A choice of one of Items (dkChoice), Message its label, ItemIndex the one chosen first.
    std::vector<std::string> Items;
    int32_t ItemIndex = 0;
    // A line of text (dkInput): Message is its prompt, Text the text shown first. A folder
    // (dkFolder) starts at InitialDir.
    std::string Text;
    // Folder dialog: a button that makes a new folder, and files listed beside the folders.
    bool NewFolderButton = true;
    bool ShowFiles = false;
    // Called once with the dialog's window after it is created and before it is shown
    // to the user; may move it. Set by the dialog classes (their OnShow event).
    std::function<void(TWinControl& Window)> OnShow;
};

// What the user answered. Accepted false is Cancel (the other fields are then unused).
struct TDialogAnswer {
    bool Accepted = false;
    // File dialogs: the chosen files (absolute paths; one unless multi-select) and the
    // 1-based index of the filter in use.
    std::vector<std::string> Files;
    int32_t FilterIndex = 0;
    // Colour dialog: the chosen colour and the custom colours as the dialog left them
    // (empty: unchanged).
    TColor Color = clBlack;
    std::vector<std::string> CustomColors;
    // Font dialog.
    TFontData Font;
    // Choice: the index of the item chosen.
    int32_t ItemIndex = -1;
    // Input: the text as the user left it. A folder comes in Files (one, absolute).
    std::string Text;
    // Message boxes and forms: the modal result (mrCancel when not accepted).
    TModalResult ModalResult = TModalResult::mrCancel;
    // Forms, in the scripted service: what the "user" does with the form before it closes
    // (sets its controls; presses a button); the form's own ModalResult then counts.
    std::function<void(TCustomForm& Form)> FormAction;
};

// Shows dialogs. Implementations: the Qt desktop service (CreateQtDialogs) and
// TScriptedDialogs.
class TDialogService {
  public:
    virtual ~TDialogService() = default;
    // Shows the dialog modally and returns the answer. Never raises for a cancelled or
    // failed dialog: that is an answer with Accepted false. The desktop service raises
    // Exception when called from another thread than the main one.
    virtual TDialogAnswer Execute(const TDialogRequest& Request) = 0;
};

// The process's dialog service: the Qt desktop service until another one is installed.
TDialogService& Dialogs();
// Installs Service and returns the previous one (nullptr when that was the built-in
// desktop service). nullptr goes back to the built-in one.
std::unique_ptr<TDialogService> SetDialogs(std::unique_ptr<TDialogService> Service);

// A handle on a real dialog while it is shown, for driving it without a user (automated
// runs under a virtual display). Each call acts like the user would: choosing a file
// types its name into the dialog, Accept presses OK (the dialog may still refuse, as it
// would for a user, for example a missing file with ofFileMustExist: it then stays open).
class TDialogAutomation {
  public:
    virtual ~TDialogAutomation() = default;
    virtual TDialogKind Kind() const = 0;
    // The dialog window's caption.
    virtual std::string Caption() const = 0;
    // File dialogs: the folder shown, typing a file name (relative to that folder or
    // absolute; several names with multi-select), choosing the filter (1-based).
    virtual std::string Directory() const = 0;
    virtual void SelectFiles(const std::vector<std::string>& Names) = 0;
    virtual void SelectFilterIndex(int32_t Index) = 0;
    // Colour dialog.
    virtual void SelectColor(TColor Color) = 0;
    // Font dialog.
    virtual void SelectFont(const TFontData& Font) = 0;
    // The window's bounds on the screen.
    virtual TRect BoundsRect() const = 0;
    // Presses OK. A message the dialog raises in answer (a missing file, "replace the
    // existing file?") is answered with its Escape button, as a cautious user would.
    // True when the dialog took the answer and closed.
    virtual bool Accept() = 0;
    virtual void Reject() = 0;
};

// The Qt desktop service. When no user can answer (the "offscreen" or "minimal"
// platform) and no Automation handler is set, dialogs are not shown and answer Cancel.
// With Automation set, it is called from the dialog's event loop once the dialog is
// shown; it should end the dialog (Accept or Reject), else the dialog waits for a user.
struct TQtDialogsOptions {
    std::function<void(TDialogAutomation&)> Automation;
};
std::unique_ptr<TDialogService> CreateQtDialogs(TQtDialogsOptions Options = {});

// A test double: answers dialogs from a queue, in order, and records every request.
// With an empty queue the answer is Cancel (and the request still recorded).
// File answers with a relative name are taken as typed into the folder the dialog shows
// (InitialDir, else the folder of FileName, else the current folder). The dialog window
// given to OnShow is a real, hidden window (default size 400 x 300 at 0, 0), so
// placement code runs; its final bounds are recorded.
class TScriptedDialogs : public TDialogService {
  public:
    TScriptedDialogs();
    ~TScriptedDialogs() override;

    // Queue one answer each.
    void AcceptFile(const std::string& FileName, int32_t FilterIndex = 0);
    void AcceptFiles(const std::vector<std::string>& FileNames, int32_t FilterIndex = 0);
    void AcceptColor(TColor Color, const std::vector<std::string>& CustomColors = {});
    void AcceptFont(const TFontData& Font);
    // A message box answered with Result.
    void AnswerMessage(TModalResult Result);
    // A modal form: Action runs on the shown form (it fills controls and presses a button,
    // or sets the form's ModalResult); the form's ModalResult is the answer.
    void AnswerForm(std::function<void(TCustomForm& Form)> Action);
    // A choice answered with the item Index.
    void AnswerChoice(int32_t Index);
    // An input box answered with Text; a folder dialog with Folder (relative: in the folder
    // the dialog starts at).
    void AnswerText(const std::string& Text);
    void AcceptFolder(const std::string& Folder);
    void Cancel();
    // Any answer (FilterIndex 0 keeps the request's filter index).
    void Answer(const TDialogAnswer& Answer);

    // Size of the hidden window handed to OnShow.
    void SetWindowSize(int32_t Width, int32_t Height);

    // The requests seen so far, oldest first, and the window bounds each ended with.
    const std::vector<TDialogRequest>& Requests() const { return fRequests; }
    const std::vector<TRect>& WindowBounds() const { return fWindowBounds; }
    // Answers not used yet.
    size_t Pending() const { return fAnswers.size(); }

    TDialogAnswer Execute(const TDialogRequest& Request) override;

  private:
    // An answer and the dialog kinds it is meant for (-1 any, -2 open or save).
    struct TQueued {
        int32_t Kind;
        TDialogAnswer Answer;
    };
    std::deque<TQueued> fAnswers;
    std::vector<TDialogRequest> fRequests;
    std::vector<TRect> fWindowBounds;
    int32_t fWindowWidth = 400;
    int32_t fWindowHeight = 300;
};

// Installs a TScriptedDialogs for a scope and puts the previous service back afterwards:
//   TScopedDialogs dlg;  dlg->AcceptFile("/tmp/a.png");  ...
class TScopedDialogs {
  public:
    TScopedDialogs();
    ~TScopedDialogs();
    TScopedDialogs(const TScopedDialogs&) = delete;
    TScopedDialogs& operator=(const TScopedDialogs&) = delete;
    TScriptedDialogs* operator->() const { return fScripted; }
    TScriptedDialogs& operator*() const { return *fScripted; }

  private:
    TScriptedDialogs* fScripted;
    std::unique_ptr<TDialogService> fPrevious;
};

// ---------------------------------------------------------------------------
// The class library's dialog components.

class TCommonDialog : public TComponent {
  public:
    explicit TCommonDialog(TComponent* AOwner = nullptr);
    ~TCommonDialog() override;

    // Shows the dialog through Dialogs(); true when the user confirmed it.
    virtual bool Execute() = 0;

    // The dialog's window while OnShow runs; nullptr otherwise.
    TWinControl* Window() const { return fWindow; }

    // Called when the dialog window is about to be shown and after it closed.
    std::function<void(TObject* Sender)> OnShow;
    std::function<void(TObject* Sender)> OnClose;

  protected:
    // Runs Request through the service with OnShow and OnClose wired in.
    TDialogAnswer Run(TDialogRequest& Request);

  private:
    TWinControl* fWindow = nullptr;
};

class TOpenDialog : public TCommonDialog {
  public:
    explicit TOpenDialog(TComponent* AOwner = nullptr);

    const std::string& Filter() const { return fFilter; }
    void SetFilter(const std::string& V) { fFilter = V; }
    // 1-based; after Execute the filter the user chose.
    int32_t FilterIndex() const { return fFilterIndex; }
    void SetFilterIndex(int32_t V) { fFilterIndex = V; }
    const std::string& FileName() const { return fFileName; }
    void SetFileName(const std::string& V) { fFileName = V; }
    // After Execute: every chosen file (FileName is the first).
    TStrings& Files() { return fFiles; }
    const TStrings& Files() const { return fFiles; }
    const std::string& InitialDir() const { return fInitialDir; }
    void SetInitialDir(const std::string& V) { fInitialDir = V; }
    // Extension (without the dot) added to a chosen name that has none.
    const std::string& DefaultExt() const { return fDefaultExt; }
    void SetDefaultExt(const std::string& V);
    const std::string& Title() const { return fTitle; }
    void SetTitle(const std::string& V) { fTitle = V; }
    const TOpenOptions& Options() const { return fOptions; }
    void SetOptions(const TOpenOptions& V) { fOptions = V; }

    bool Execute() override;

  protected:
    virtual TDialogKind Kind() const { return TDialogKind::dkOpen; }

  private:
    std::string fFilter;
    int32_t fFilterIndex = 1;
    std::string fFileName;
    TStringList fFiles;
    std::string fInitialDir;
    std::string fDefaultExt;
    std::string fTitle;
    TOpenOptions fOptions{TOpenOption::ofHideReadOnly, TOpenOption::ofEnableSizing};
};

class TSaveDialog : public TOpenDialog {
  public:
    using TOpenDialog::TOpenDialog;

  protected:
    TDialogKind Kind() const override { return TDialogKind::dkSave; }
};

class TColorDialog : public TCommonDialog {
  public:
    explicit TColorDialog(TComponent* AOwner = nullptr);

    TColor Color() const { return fColor; }
    void SetColor(TColor V) { fColor = V; }
    // "ColorA=BBGGRR" lines (A to P, six hexadecimal digits, blue first); after Execute
    // (OK or Cancel) the custom colours as the dialog left them.
    TStrings& CustomColors() { return fCustomColors; }
    const TStrings& CustomColors() const { return fCustomColors; }
    const TColorDialogOptions& Options() const { return fOptions; }
    void SetOptions(const TColorDialogOptions& V) { fOptions = V; }

    bool Execute() override;

  private:
    TColor fColor = clBlack;
    TStringList fCustomColors;
    TColorDialogOptions fOptions{};
};

class TFontDialog : public TCommonDialog {
  public:
    explicit TFontDialog(TComponent* AOwner = nullptr);
    ~TFontDialog() override;

    // The font shown, and after OK the font chosen.
    TFont& Font() { return *fFont; }
    const TFont& Font() const { return *fFont; }
    void SetFont(const TFont& V);
    const TFontDialogOptions& Options() const { return fOptions; }
    void SetOptions(const TFontDialogOptions& V) { fOptions = V; }
    int32_t MinFontSize() const { return fMinFontSize; }
    void SetMinFontSize(int32_t V) { fMinFontSize = V; }
    int32_t MaxFontSize() const { return fMaxFontSize; }
    void SetMaxFontSize(int32_t V) { fMaxFontSize = V; }

    bool Execute() override;

  private:
    std::unique_ptr<TFont> fFont;
    TFontDialogOptions fOptions{TFontDialogOption::fdEffects};
    int32_t fMinFontSize = 0;
    int32_t fMaxFontSize = 0;
};

// The class library's message box through Dialogs(): the result of the button chosen
// (mrCancel when the service answers nothing).
TModalResult MessageDlg(const std::string& Msg, TMsgDlgType DlgType, const std::vector<TMsgDlgBtn>& Buttons);
// MessageDlg with an OK button, information kind.
void ShowMessage(const std::string& Msg);
// The class library's input box: Value is shown first and holds the answer; false (Value
// unchanged) when cancelled.
bool InputQuery(const std::string& Caption, const std::string& Prompt, std::string& Value);
// The folder-browse dialog starting at Directory; on OK Directory becomes the chosen folder.
bool SelectDirectory(const std::string& Caption, std::string& Directory);

// The class library's quick file prompt: an open (or, with SaveDialog, save) dialog
// preset with FileName's folder and name; on OK FileName becomes the chosen file.
bool PromptForFileName(std::string& FileName, const std::string& Filter = "",
                       const std::string& DefaultExt = "", const std::string& Title = "",
                       const std::string& InitialDir = "", bool SaveDialog = false);

// Reads and writes the custom-colour lines: "ColorA=BBGGRR" to "ColorP=BBGGRR". Lines
// that are not of that form are skipped; the result has 16 entries, missing ones white.
std::vector<TColor> ParseCustomColors(const std::vector<std::string>& Lines);
std::vector<std::string> FormatCustomColors(const std::vector<TColor>& Colors);

// The class library's filter text split into (description, patterns) pairs; a trailing
// description without patterns is dropped.
std::vector<std::pair<std::string, std::string>> SplitDialogFilter(const std::string& Filter);

} // namespace rs
