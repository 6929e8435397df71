#pragma once
// TRSRichEdit: the components' rich-text editor. It is the in-place editor of formatted text
// layers, the object that holds, measures and renders a text layer's RTF, and a general
// editor control.
//
// It stands on the platform's formatted-text box (richedit.h): the box holds the document,
// this unit gives it the editor's attribute objects (TRSTextAttributes, TRSParaAttributes),
// search and replace with the find and replace dialogs, files (RTF, plain text, OpenDocument
// and PDF export), measuring and rendering into bitmaps with an alpha channel built from the
// glyphs, pictures and embedded files, and the keyboard shortcuts.
//
// What has no meaning here is stored and read back with no effect: language and input
// method options, spell checking, advanced typography, the BiDi options, gutter selection,
// OLE drag and drop. Word documents have no converter on this system: CanImportExport is
// false, and .doc, .docx and .pdf names fail to open (and .doc and .docx to save) with
// nothing changed. Objects other than embedded files (new objects by class, links to files,
// the object dialogs, in-place activation) are not available: those calls return false.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "graphics.h"
#include "menus.h"
#include "richedit.h"
#include "rsdefs.h"
#include "tset.h"
#include "uitypes.h"

namespace rs {

class TCustomForm;
class TRSBitmap;
class TRSRichEdit;
class TTimer;

// Makes the hover toolbar of Edit: created locked, attached to Edit and unlocked; hidden
// until the editor shows it. The actions library installs it (empty: no toolbar). Returns
// the maker before.
using TRSRichEditHoverToolbarMaker = std::function<std::unique_ptr<TCustomForm>(TRSRichEdit& Edit)>;
TRSRichEditHoverToolbarMaker SetRichEditHoverToolbarMaker(TRSRichEditHoverToolbarMaker Maker);

enum class TRSAttributeType : uint8_t { atDefaultText, atSelected, atWord };

enum class TRSConsistentAttribute : uint8_t {
    caBold,
    caColor,
    caFace,
    caItalic,
    caSize,
    caStrikeOut,
    caUnderline,
    caProtected,
    caOffset,
    caHidden,
    caCharset,
    caLink,
    caBackColor,
    caDisabled,
    caWeight,
    caSubscript,
    caRevAuthor,
};
using TRSConsistentAttributes = TSet<TRSConsistentAttribute, 17>;

enum class TRSSubscriptStyle : uint8_t { sbNone, sbSubscript, sbSuperscript };
enum class TRSUnderlineType : uint8_t {
    utNone,
    utSolid,
    utWord,
    utDouble,
    utDotted,
    utDash,
    utDashDot,
    utDashDotDot,
    utWave,
    utThick,
    utHair,
    utDoubleWave,
    utHeavyWave,
    utLongDash,
};
enum class TRSUnderlineColor : uint8_t {
    ucBlack,
    ucBlue,
    ucAqua,
    ucLime,
    ucFuchsia,
    ucRed,
    ucYellow,
    ucWhite,
    ucNavy,
    ucTeal,
    ucGreen,
    ucPurple,
    ucMaroon,
    ucOlive,
    ucGray,
    ucSilver,
};
enum class TRSParaAlignment : uint8_t { paLeftJustify, paRightJustify, paCenter, paJustify };
enum class TRSNumbering : uint8_t {
    nbNone,
    nbBullet,
    nbArabicNumbers,
    nbLoCaseLetters,
    nbUpCaseLetters,
    nbLoCaseRoman,
    nbUpCaseRoman,
};
enum class TRSNumberingStyle : uint8_t { nsParenthesis, nsPeriod, nsEnclosed, nsSimple };
enum class TRSTabAlignment : uint8_t { tbOrdinary, tbCenter, tbRight, tbDecimal, tbWordBar };
enum class TRSTabLeader : uint8_t { tlNone, tlDotted, tlDashed, tlUnderlined, tlThick, tlDouble };
enum class TRSLineSpacing : uint8_t { lsSingle, lsOneAndHalf, lsDouble, lsAtLeast, lsExactly, lsMultiple };
enum class TRSParaTableStyle : uint8_t { ptNone, ptTableRow, ptTableCellEnd, ptTableCell };
using TRSHeadingStyle = int32_t; // 0 .. 9

// The reading order of a control (the class library's BiDiMode).
enum class TBiDiMode : uint8_t {
    bdLeftToRight,
    bdRightToLeft,
    bdRightToLeftNoAlign,
    bdRightToLeftReadingOnly
};

enum class TRSSearchType : uint8_t { stWholeWord, stMatchCase, stBackward, stSetSelection };
using TRSSearchTypes = TSet<TRSSearchType, 4>;
// What a drag of text may do, or a drop would do (named apart from the folder view's drop
// effect, rsxwindowsfunctions.h, with which it can share a translation unit).
enum class TRSRichDropEffect : uint8_t { deCopy, deMove, deLink, deScroll };
using TRSDropEffects = TSet<TRSRichDropEffect, 4>;

class TRSFindDialog;

// The editor's event types.
using TRSUrlClickEvent =
    std::function<void(TObject* Sender, const std::string& URLText, TMouseButton Button)>;
using TRSUrlHoverEvent = std::function<void(TObject* Sender, const std::string& URLText)>;
using TRSFindErrorEvent = std::function<void(TObject* Sender, const std::string& SearchText)>;
using TRSFindCloseEvent = std::function<void(TObject* Sender, TRSFindDialog* Dialog)>;
using TRSDragAllowedEvent = std::function<void(TObject* Sender, const TShiftState& ShiftState,
                                               TRSDropEffects& AllowedEffects, bool& Handled)>;
using TRSGetDragDropEffectEvent = TRSDragAllowedEvent;
using TRSQueryAcceptData =
    std::function<void(TObject* Sender, const TDataObject& ADataObject, uint32_t& AFormat,
                       int32_t ClipboardOperation, bool Really, const void* IconMetaPict, bool& Handled)>;

// How an object is made (the creation record of InsertObjectFromInfo).
enum class TCreateType : uint8_t { ctNewObject, ctFromFile, ctLinkToFile, ctFromData, ctLinkFromData };
struct TCreateInfo {
    TCreateType CreateType = TCreateType::ctNewObject;
    bool ShowAsIcon = false;
    const void* IconMetaPict = nullptr; // no icon pictures of objects here
    std::string ClassID;
    std::string FileName;
    const TDataObject* DataObject = nullptr;
};

// The character format of a scope of the editor: every read asks the editor, every write
// changes just that field.
class TRSTextAttributes {
  public:
    TRSTextAttributes(TRSRichEdit& Owner, TRSAttributeType Type) : fRichEdit(Owner), fType(Type) {}

    // clWindow: no back colour of its own; writing clWindow or clDefault removes it.
    TColor BackColor() const;
    void SetBackColor(TColor Value);
    bool Bold() const;
    void SetBold(bool Value);
    bool Italic() const;
    void SetItalic(bool Value);
    bool Underline() const;
    void SetUnderline(bool Value);
    bool StrikeOut() const;
    void SetStrikeOut(bool Value);
    TFontCharset Charset() const;
    void SetCharset(TFontCharset Value);
    // clWindowText: the automatic colour; writing clWindowText or clDefault sets it.
    TColor Color() const;
    void SetColor(TColor Value);
    // Fields the same over the whole scope; empty for the default attributes.
    TRSConsistentAttributes ConsistentAttributes() const;
    bool Disabled() const;
    void SetDisabled(bool Value);
    // Pixels at the screen's resolution.
    int32_t Height() const;
    void SetHeight(int32_t Value);
    bool Hidden() const;
    void SetHidden(bool Value);
    bool Link() const;
    void SetLink(bool Value);
    std::string Name() const;
    // At most 31 characters are kept.
    void SetName(const std::string& Value);
    // Points.
    int32_t Offset() const;
    void SetOffset(int32_t Value);
    TFontPitch Pitch() const;
    // Kept with the format; it changes nothing drawn.
    void SetPitch(TFontPitch Value);
    bool Protected() const;
    void SetProtected(bool Value);
    // Points.
    int32_t Size() const;
    void SetSize(int32_t Value);
    TFontStyles Style() const;
    void SetStyle(const TFontStyles& Value);
    TRSSubscriptStyle SubscriptStyle() const;
    void SetSubscriptStyle(TRSSubscriptStyle Value);
    TRSUnderlineType UnderlineType() const;
    void SetUnderlineType(TRSUnderlineType Value);
    TRSUnderlineColor UnderlineColor() const;
    // Ignored while the underline type is utNone.
    void SetUnderlineColor(TRSUnderlineColor Value);

    void Assign(const TFont& Source);
    void Assign(const TRSTextAttributes& Source);
    void AssignTo(TFont& Dest) const;

  private:
    TRichCharFormat Read(uint32_t& Mask) const;
    TRichCharFormat Read() const;
    void Write(const TRichCharFormat& Format, uint32_t Mask);
    TRichScope Scope() const;

    TRSRichEdit& fRichEdit;
    TRSAttributeType fType;
};

// The paragraph format of the selection.
class TRSParaAttributes {
  public:
    explicit TRSParaAttributes(TRSRichEdit& Owner) : fRichEdit(Owner) {}

    TRSParaAlignment Alignment() const;
    void SetAlignment(TRSParaAlignment Value);
    // Points: the first line's indent, the other lines' indent relative to it, the right.
    int32_t FirstIndent() const;
    void SetFirstIndent(int32_t Value);
    int32_t LeftIndent() const;
    void SetLeftIndent(int32_t Value);
    int32_t RightIndent() const;
    void SetRightIndent(int32_t Value);
    TRSHeadingStyle HeadingStyle() const;
    void SetHeadingStyle(TRSHeadingStyle Value);
    int32_t LineSpacing() const;
    void SetLineSpacing(int32_t Value);
    TRSLineSpacing LineSpacingRule() const;
    void SetLineSpacingRule(TRSLineSpacing Value);
    // nbNone sets the left indent to 0; a numbering raises a left indent below 10 to 10.
    TRSNumbering Numbering() const;
    void SetNumbering(TRSNumbering Value);
    int32_t NumberingStart() const;
    void SetNumberingStart(int32_t Value);
    TRSNumberingStyle NumberingStyle() const;
    void SetNumberingStyle(TRSNumberingStyle Value);
    uint16_t NumberingTab() const;
    void SetNumberingTab(uint16_t Value);
    int32_t SpaceAfter() const;
    void SetSpaceAfter(int32_t Value);
    int32_t SpaceBefore() const;
    void SetSpaceBefore(int32_t Value);
    int32_t TabCount() const;
    void SetTabCount(int32_t Value);
    TRSParaTableStyle TableStyle() const;
    void SetTableStyle(TRSParaTableStyle Value);
    // Tab stops 0 .. 31 (points); writes take 0 .. 30, the 32nd is read only.
    int32_t Tab(int32_t Index) const;
    void SetTab(int32_t Index, int32_t Value);
    TRSTabAlignment TabAlignment(int32_t Index) const;
    void SetTabAlignment(int32_t Index, TRSTabAlignment Value);
    TRSTabLeader TabLeader(int32_t Index) const;
    void SetTabLeader(int32_t Index, TRSTabLeader Value);

    void Assign(const TRSParaAttributes& Source);

  private:
    TRichParaFormat Read() const;
    void Write(const TRichParaFormat& Format, uint32_t Mask);
    // The "current" writes of a tab stop: the count grows to Index + 1 with the new stops
    // cleared; Fn changes the stop.
    template <class F> void WriteTab(int32_t Index, F&& Fn);

    TRSRichEdit& fRichEdit;
};

// Options of the find and replace dialogs (the class library's TFindOption).
enum class TFindOption : uint8_t { frDown, frFindNext, frMatchCase, frWholeWord, frReplace, frReplaceAll };
using TFindOptions = TSet<TFindOption, 8>;

class TForm;
class TRSFindForm;

// The find dialog: a small window of its own with the text, the direction and the two
// match options. Find() acts as its Find Next button, Close() as its close box.
class TRSFindDialog {
  public:
    virtual ~TRSFindDialog() = default;
    std::string FindText;
    TFindOptions Options{TFindOption::frDown};
    bool Visible = false;
    // Where the dialog sits on the screen (its window's bounds while it is shown).
    TRect Bounds{0, 0, 378, 104};

    // Shows the window (TRSFindForm) through the dialog service until the user closes it,
    // then fires OnClose. Called while the window is open, it only takes the new text.
    void Execute();
    // The window while it is shown, else nullptr.
    TRSFindForm* Form() const { return fForm; }
    // The same window as a form (the editor moves it off a match without knowing its controls).
    TForm* Window() const;
    void Find() {
        Options.Include(TFindOption::frFindNext);
        if (OnFind)
            OnFind(this);
    }
    void Close() {
        Visible = false;
        if (OnClose)
            OnClose(this);
    }
    virtual bool IsReplace() const { return false; }

    std::function<void(TRSFindDialog* Sender)> OnFind;
    std::function<void(TRSFindDialog* Sender)> OnClose;

  private:
    TRSFindForm* fForm = nullptr;
};

// The replace dialog: the find dialog with the replacement and the Replace and Replace All
// buttons.
class TRSReplaceDialog : public TRSFindDialog {
  public:
    std::string ReplaceText;
    bool IsReplace() const override { return true; }
    void Replace() { Press(TFindOption::frReplace); }
    void ReplaceAll() { Press(TFindOption::frReplaceAll); }
    std::function<void(TRSFindDialog* Sender)> OnReplace;

  private:
    void Press(TFindOption Which) {
        Options.Exclude(TFindOption::frReplace).Exclude(TFindOption::frReplaceAll).Include(Which);
        if (OnReplace)
            OnReplace(this);
    }
};

enum class TRSLanguageOption : uint8_t {
    rlAutoKeyboard,
    rlAutoFont,
    rlImeCancelComplete,
    rlImeAlwaysSendNotify,
    rlAutoFontSizeAdjust,
    rlUIFonts,
    rlNoImplicitLang,
    rlDualFont,
    rlNoKbdLidFixup,
    rlSpellChecking,
};
using TRSLanguageOptions = TSet<TRSLanguageOption, 16>;

// What the selection holds (empty for an empty selection).
enum class TRSSelectionType : uint8_t { slText, slObject, slMultiChar, slMultiObject };
using TRSSelectionTypes = TSet<TRSSelectionType, 4>;
// What Undo or Redo would take back (UndoName, RedoName of the box).
using TRSUndoName = TRichUndoName;

// A range of character positions.
struct TRSCharRange {
    int32_t cpMin = 0, cpMax = 0;
    bool operator==(const TRSCharRange&) const = default;
};

class TRSRichEdit : public TRichEditBox {
  public:
    explicit TRSRichEdit(TComponent* AOwner = nullptr);
    ~TRSRichEdit() override;

    // ---- attributes ----
    TRSTextAttributes& DefAttributes() { return *fDefAttributes; }
    TRSTextAttributes& SelAttributes() { return *fSelAttributes; }
    TRSTextAttributes& WordAttributes() { return *fWordAttributes; }
    TRSParaAttributes& Paragraph() { return *fParagraph; }
    // The selection's face, size and colour, refreshed on every change.
    std::string RS_SelAttributes_Name;
    int32_t RS_SelAttributes_Size = 0;
    TColor RS_SelAttributes_Color = clBlack;

    // ---- properties kept with no effect on this system ----
    bool AdvancedTypography() const { return fAdvancedTypography; }
    void SetAdvancedTypography(bool V) { fAdvancedTypography = V; }
    bool AutoURLDetect() const { return fAutoURLDetect; }
    void SetAutoURLDetect(bool V) { fAutoURLDetect = V; }
    TRSLanguageOptions LanguageOptions() const { return fLanguageOptions; }
    void SetLanguageOptions(const TRSLanguageOptions& V) { fLanguageOptions = V; }
    bool SpellChecking() const { return fSpellChecking; }
    void SetSpellChecking(bool V) { fSpellChecking = V; }
    bool AllowGutterSelection() const { return fGutterSelection; }
    void SetAllowGutterSelection(bool V) { fGutterSelection = V; }
    bool OLEDragDrop() const { return fOLEDragDrop; }
    void SetOLEDragDrop(bool V) { fOLEDragDrop = V; }
    bool AllowObjects() const { return fAllowObjects; }
    void SetAllowObjects(bool V) { fAllowObjects = V; }
    bool AllowInPlace() const { return fAllowInPlace; }
    void SetAllowInPlace(bool V) { fAllowInPlace = V; }
    // Kept for the commands that mirror left and right for a right-to-left editor.
    TBiDiMode BiDiMode() const { return fBiDiMode; }
    void SetBiDiMode(TBiDiMode V) { fBiDiMode = V; }
    bool HideScrollBars() const { return fHideScrollBars; }
    void SetHideScrollBars(bool V) { fHideScrollBars = V; }
    // With AutoToolbar on, a floating formatting toolbar (made by the maker the actions
    // library installs, SetRichEditHoverToolbarMaker) shows by the editor while the editor has
    // the focus and is visible, enabled and writable on a shown form. When that no longer
    // holds it is hidden (an editor on the main form that still could show one) or freed.
    // The platform's box reports no focus changes: while AutoToolbar is on the editor looks
    // at the conditions on a timer, besides its changes and the writes of AutoToolbar.
    bool AutoToolbar() const { return fAutoToolbar; }
    void SetAutoToolbar(bool V);
    // The hover toolbar's window, null while none is needed.
    TCustomForm* HoverToolbar() const { return fHoverToolbar.get(); }
    // Makes, shows, hides or frees the hover toolbar as the conditions say, then asks every
    // registered toolbar for an update.
    void UpdateToolbar();
    // Without a PopupMenu of its own, a right click shows a menu made anew, filled by
    // FillRichEditPopupMenu with the settings' RichEditorPopupMenu groups (not shown when empty).
    bool PopupMenuAuto() const { return fPopupMenuAuto; }
    void SetPopupMenuAuto(bool V) { fPopupMenuAuto = V; }
    // The menu made for the latest context request (null before the first one).
    TPopupMenu* AutoPopupMenu() const { return fAutoPopup.get(); }
    void DoContextPopup(const TPoint& MousePos, bool& Handled) override;
    // 8: the editor this system has.
    static int32_t RichEditVersion() { return 8; }

    // ---- properties with an effect ----
    bool KeyboardShortcuts() const { return fKeyboardShortcuts; }
    void SetKeyboardShortcuts(bool V) { fKeyboardShortcuts = V; }
    bool WordSelection() const { return fWordSelection; }
    void SetWordSelection(bool V) { fWordSelection = V; }
    int32_t UndoLimit() const { return fUndoLimit; }
    void SetUndoLimit(int32_t V);
    bool UndoOnReplace() const { return fUndoOnReplace; }
    void SetUndoOnReplace(bool V) { fUndoOnReplace = V; }
    int32_t Zoom() const { return fZoom; }
    // 0 switches zoom off (100).
    void SetZoom(int32_t V);
    bool WantReturns() const { return fWantReturns; }
    void SetWantReturns(bool V) { fWantReturns = V; }
    TColor Color() const { return fColor; }
    void SetColor(TColor V);
    const std::string& Filename() const { return fFilename; }
    void SetFilename(const std::string& V) { fFilename = V; }
    // The screen's pixels per inch the editor measures with (Height of the attributes).
    TPoint ScreenLogPixels() const { return {96, 96}; }

    // ---- text ----
    // The content as RTF; writing an empty text empties the editor.
    std::string RTFText() const;
    void SetRTFText(const std::string& Value);
    void SetSelText(const std::string& Value);
    void SetSelStart(int32_t Value) { SetSelection(Value, Value, false); }
    void SetSelLength(int32_t Value) { SetSelection(SelStart(), SelStart() + Value, true); }
    // The character's top-left corner in client coordinates.
    TPoint GetCharPos(int32_t CharIndex) const { return CharPos(CharIndex); }
    std::string GetTextRange(int32_t StartPos, int32_t EndPos) const { return TextRange(StartPos, EndPos); }
    int32_t GetTextLengthEx() const { return TextLength(); }
    std::string WordAtCursor() const;
    void InsertFormattedText(int32_t Index, const std::string& NewText, const TFont* AFont);
    void AddFormattedText(const std::string& NewText, const TFont* AFont);
    void AddLine(const std::string& NewText);
    void RemoveCurrentFormatting();
    void SetSelectionAsLink();
    void Clear();
    TRSCharRange GetSelection() const { return {SelStart(), SelStart() + SelLength()}; }
    // Lines as they wrap. A negative LineNo or CharIndex means the caret's line.
    int32_t GetLineIndex(int32_t LineNo) const;
    int32_t GetLineLength(int32_t CharIndex) const;
    int32_t LineFromChar(int32_t CharIndex) const;
    int32_t CharFromPos(int32_t X, int32_t Y) const { return TRichEditBox::CharFromPos(TPoint{X, Y}); }
    TRSSelectionTypes SelectionTypes() const;
    // The font or colour dialog on the selection; on OK the selection takes what was chosen.
    bool PromptForFont(int32_t PosX, int32_t PosY);
    bool PromptForColor(int32_t PosX, int32_t PosY);

    // ---- search ----
    // The position found, or -1; with stSetSelection the match is selected.
    int32_t FindText(const std::string& SearchStr, int32_t StartPos, int32_t Length,
                     const TRSSearchTypes& Options);
    // The find dialog, shown until the user closes it (see TRSFindDialog::Execute).
    TRSFindDialog& FindDialog(const std::string& SearchStr);
    TRSReplaceDialog& ReplaceDialog(const std::string& SearchStr, const std::string& ReplaceStr);
    bool FindNext();
    bool CanFindNext() const;

    // ---- files ----
    bool OpenFromFile(const std::string& AFilename);
    bool SaveToFile(const std::string& AFilename);
    bool PromptToOpen(const std::string& Caption, bool AllowImport);
    bool PromptToSave(const std::string& Caption, bool AllowExport);
    bool CanImportExport() { return false; }
    bool ImportFromWord(const std::string&) { return false; }
    bool ExportToWord(const std::string&) { return false; }

    // ---- rendering ----
    // Renders the first page of text into R of Bitmap (an empty R: the whole bitmap), placed
    // and scaled as asked. A bitmap of another pixel format becomes 24-bit, its picture kept. With
    // PaintBackground the bitmap is filled with Color first and keeps no alpha channel; with EnableAlpha (and
    // no background) the text is drawn on 0xFFFEFF and the alpha channel made from the glyphs: 0 away from
    // them, 255 inside.
    void PaintTo(TRSBitmap& Bitmap, TRect R, TRSHAlign HAlign, TRSVAlign VAlign, bool PaintBackground,
                 bool EnableAlpha, double ScaleX, double ScaleY);
    // The rectangle is the bitmap less Margin on every side.
    void PaintTo(TRSBitmap& Bitmap, int32_t Margin, TRSHAlign HAlign, TRSVAlign VAlign, bool PaintBackground,
                 bool EnableAlpha, double ScaleX, double ScaleY);
    // Renders onto a canvas in R (an empty R: from its corner the control's size): the text
    // over what the canvas holds there, nothing drawn around it.
    void PaintTo(TCanvas& Canvas, TRect R, TRSHAlign HAlign, TRSVAlign VAlign, double ScaleX, double ScaleY);
    // The same into a class-library bitmap, which becomes 24-bit with its picture kept (no
    // alpha channel is made).
    void PaintTo(TBitmap& Bitmap, TRect R, TRSHAlign HAlign, TRSVAlign VAlign, bool PaintBackground,
                 double ScaleX, double ScaleY);
    void PaintTo(TBitmap& Bitmap, int32_t Margin, TRSHAlign HAlign, TRSVAlign VAlign, bool PaintBackground,
                 double ScaleX, double ScaleY);
    // The target's resolution (pixels per inch) for the next renderings; 96 by default.
    void SetRenderDPI(int32_t DpiX, int32_t DpiY) {
        fRenderDpiX = DpiX;
        fRenderDpiY = DpiY;
    }

    // ---- pictures and objects ----
    // Each insertion answers false and changes nothing while AllowObjects is off.
    bool InsertImage(TRSBitmap& Bitmap, bool Sizeable);
    // PNG and JPEG files go in as they are; other images through the bitmap.
    bool InsertImage(const std::string& FileName, bool Sizeable);
    // The file embedded, shown as an icon with its name.
    bool InsertObjectFromFile(const std::string& FileName, bool Iconic);
    // A new object of a class by name: not available.
    bool InsertObject(const std::string&, bool) { return false; }
    using TRichEditBox::InsertObject;
    bool InsertLinkToFile(const std::string&, bool) { return false; }
    // A file's object (ctFromFile) goes in as InsertObjectFromFile puts it; objects of a class,
    // links and objects from data have no counterpart here and answer false.
    bool InsertObjectFromInfo(const TCreateInfo& Info) {
        return Info.CreateType == TCreateType::ctFromFile &&
               InsertObjectFromFile(Info.FileName, Info.ShowAsIcon);
    }
    bool InsertObjectDialog() { return false; }
    bool PasteSpecialDialog() { return false; }
    bool ObjectPropertiesDialog() { return false; }
    void CloseActiveObject() {}

    // ---- events ----
    TRSFindErrorEvent OnTextNotFound;
    TRSFindCloseEvent OnCloseFindDialog;
    // A left or right button went up on the link it went down on; the pointer moves over a link.
    TRSUrlClickEvent OnURLClick;
    TRSUrlHoverEvent OnURLHover;
    // With AllowObjects on, the editor asks these about drags and data. OnDragAllowed: a drag
    // of the selection starts (AllowedEffects: copy, and move unless read-only);
    // OnGetDragDropEffect: a drag passes over the editor or drops (AllowedEffects: what it
    // would do). A handler that sets Handled decides: only the effects left in the set are
    // allowed, none refuses. An exception refuses too.
    TRSDragAllowedEvent OnDragAllowed;
    TRSGetDragDropEffectEvent OnGetDragDropEffect;
    // Data is pasted or dropped (ClipboardOperation RECO_PASTE or RECO_DROP), or only asked
    // about (Really false). AFormat may name the format to insert (CF_TEXT: the plain text).
    // Handled keeps the data out (the handler has taken care of it); so does an exception.
    // There are no icon pictures of objects here: IconMetaPict is always null.
    TRSQueryAcceptData OnQueryAcceptData;

    void KeyDown(TVirtualKey& Key, const TShiftState& Shift) override;
    void KeyPress(char& Key) override;

  protected:
    bool QueryAcceptData(const TDataObject& Data, uint32_t& Format, int32_t Operation, bool Really) override;
    bool DragDropEffect(bool Drag, const TShiftState& Shift, uint32_t& Effects) override;
    virtual void TextNotFound(const std::string& SearchText);
    virtual void CloseFindDialog(TRSFindDialog* Dialog);
    virtual void URLClick(const std::string& URLText, TMouseButton Button);
    virtual void URLHover(const std::string& URLText);

  private:
    friend class TRSTextAttributes;
    friend class TRSParaAttributes;

    void PaintUncached(TRSBitmap& Bitmap, TRect R, TRSHAlign HAlign, TRSVAlign VAlign, bool PaintBackground,
                       bool EnableAlpha, double ScaleX, double ScaleY);
    void LinkMouse(TRichMouse Kind, TMouseButton Button, int32_t Start, int32_t End, const std::string& Text);
    // The link range of the last press on a link and its button (-1, -1: none).
    TRSCharRange fURLClickRange{-1, -1};
    TMouseButton fURLClickBtn = TMouseButton::mbLeft;
    void PaintColourAndAlpha(TRSBitmap& Bitmap, const TRect& R, TRichHAlign HAlign, TRichVAlign VAlign,
                             double ScaleX, double ScaleY);
    void SetupFindDialog(TRSFindDialog& Dialog, const std::string& SearchStr, const std::string* ReplaceStr);
    bool FindEditText(TRSFindDialog& Dialog, bool MoveDialog, bool ReportNotFound);
    // Moves a shown dialog off the selection when it covers it.
    void AdjustFindDialogPosition(TRSFindDialog& Dialog);
    void ReplaceDialogReplace(TRSFindDialog& Dialog);
    void Changed();
    bool SaveDocument(const std::string& FileName);

    std::unique_ptr<TRSTextAttributes> fDefAttributes, fSelAttributes, fWordAttributes;
    std::unique_ptr<TRSParaAttributes> fParagraph;
    bool fAdvancedTypography = true, fAutoURLDetect = true, fGutterSelection = true, fHideScrollBars = true;
    TRSLanguageOptions fLanguageOptions{TRSLanguageOption::rlAutoFont};
    bool fOLEDragDrop = true, fSpellChecking = false, fAllowObjects = false, fAllowInPlace = true;
    bool fAutoToolbar = false, fPopupMenuAuto = true;
    std::unique_ptr<TCustomForm> fHoverToolbar;
    // The last toolbar let go of, hidden and kept until the next one goes or the editor goes
    // (its button may be running a dialog now: it is never freed under that click).
    std::unique_ptr<TCustomForm> fRetiredHoverToolbar;
    std::unique_ptr<TTimer> fToolbarTimer;
    bool ToolbarWanted() const;
    TBiDiMode fBiDiMode = TBiDiMode::bdLeftToRight;
    std::unique_ptr<TPopupMenu> fAutoPopup;
    bool fKeyboardShortcuts = true, fWordSelection = true, fUndoOnReplace = true, fWantReturns = true;
    int32_t fUndoLimit = 100;
    int32_t fZoom = 100;
    TColor fColor = clWindow;
    std::string fFilename;
    std::unique_ptr<TRSFindDialog> fFindDialog;
    std::unique_ptr<TRSReplaceDialog> fReplaceDialog;
    TRSFindDialog* fLastFind = nullptr;
    int32_t fRenderDpiX = 96, fRenderDpiY = 96;
    // The last rendering that did not depend on the bitmap's earlier pixels, with what made
    // it: the same rendering again is a copy.
    struct TPaintCache;
    std::unique_ptr<TPaintCache> fPaintCache;
    // The pixels both passes of a rendering draw into, kept for the next one.
    TRichPixels fScratch;
};

// Makes the editor the rich-text engine of formatted text layers and the image view's rich
// in-place editor (RegisterViewTools does).
void RegisterRichTextEngine();

} // namespace rs
