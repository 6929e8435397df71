#pragma once
// The image view's PDF viewer: an interaction tool that, while enabled, owns a document and
// paints its pages in place of the view's image, one page at a time or as a continuous
// column, following the view's zoom and scroll position. It lays the pages out (page
// rectangles on the client, the scrollable size, the mapping of page and screen points),
// paints them through a page-bitmap cache with the text selection and the highlights
// blended over them, and takes the mouse and keys for text selection, links and search.
//
// Sizes: a page of W x H points measures DPI x W / 72 by DPI x H / 72 view units at zoom
// 100 (sides swapped for a quarter-turn view rotation); the page spacing is in view units
// too, so that the document size, the page rectangles and the scroll positions agree.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics_types.h"
#include "rsfindhook.h"
#include "rsioview.h"
#include "rspdfdocument.h"
#include "rspdfediting.h"
#include "rspdfprintdialog.h"
#include "rspdfrender.h"
#include "rssettings.h"
#include "rsxuserinteractions.h"

namespace rs {

class TPopupMenu;
class TRastrumView;
class TBitmap;
class TCanvas;
class TEdit;
class TRSBitmap;
class TStream;

using TDRectArray = std::vector<TDRect>;
using TRSRectArray = std::vector<TRect>;

// The render flags of the options present.
int32_t PdfRenderFlags(const TRSPdfOptions& Options);
// A colour (system colours resolved) as the opaque 0xAARRGGBB paper of a rendering.
uint32_t PdfPaperColor(TColor Color);

// Joins neighbouring rectangles of one line (page points, y upwards): i and i + 1 whose tops
// and bottoms lie within Tolerance and whose gap (right of i to left of i + 1) is within it
// become their union. Nothing below Tolerance 1 or for fewer than two rectangles.
void MergePdfTextRects(TDRectArray& Rects, double Tolerance);

// A tree the outline is written into (the items of a tree view, say): Clear empties it,
// AddNode adds an entry under the node Parent (-1: at the top) and answers the new node's
// handle, which later calls pass back as the parent of its children.
class IRSPdfBookmarkTree {
  public:
    virtual ~IRSPdfBookmarkTree() = default;
    virtual void Clear() = 0;
    virtual int32_t AddNode(int32_t Parent, const std::string& Title, int32_t DestIndex) = 0;
};

// Also the viewer the I/O component drives while the view shows a document (IRSIOPdfViewer):
// the view hands it out as its PdfViewer while it is switched on.
class TRSPdfViewerInteraction : public TRSUserInteraction, public IRSIOPdfViewer {
  public:
    explicit TRSPdfViewerInteraction(TRastrumView* Parent);
    ~TRSPdfViewerInteraction() override;

    // The slots the viewer takes.
    void SetEnabled(bool Value) override;
    bool MouseDownExclusive(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
    bool MouseMoveExclusive(TShiftState Shift, int32_t X, int32_t Y, bool Captured) override;
    bool MouseUpExclusive(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
    void VirtualKey(uint32_t VKey, uint32_t KeyData, bool KeyDown) override;
    bool DoubleClickExclusive(int32_t X, int32_t Y) override;
    bool PaintRectExclusive(const TRect& UpdateRect) override;
    bool ExtentExclusive(int32_t& Width, int32_t& Height) override;
    void ViewScrolled(bool Down) override;
    bool CharInput(uint32_t CharCode) override { return ProcessWMChar(CharCode, 0); }
    // In the continuous layout the view's layer coordinates are counted on the current page
    // (its top left is 0, 0), as in the single page: a selection or a layer stays on the page
    // it was made on.
    bool MapLayerCoord(bool Vertical, bool ToScreen, int32_t V, int32_t& Result) override;
    // The view's previous and next (the overlay buttons, Seek, CanSeek) go through the pages
    // while a document is shown: 2 a page lies that way, 1 none, -1 no document.
    bool SeekButtonClick(bool Forward, bool ToEnd) override;
    int32_t SeekButtonState(bool Forward) override;

    // ---- document and pages
    bool DocValid() const { return fEnabled && fDocument != nullptr; }
    TPdfDocument* Document() const { return fDocument.get(); }
    // Loads a document (the viewer must be enabled: "PdfViewer not active"); the viewer
    // resets itself to page 0 also when the load fails, then the error passes on.
    void LoadFromFile(const std::string& FileName, const std::string& Password = "");
    void LoadFromStream(TStream& Stream, const std::string& Password = "") override;
    // Whole, without the document's security, in its own version; clears DocModified.
    void SaveToFile(const std::string& FileName);
    void SaveToStream(TStream& Stream) override;
    void Close();
    void Update();
    int32_t PageCount() const override;
    int32_t PageIndex() const override { return DocValid() ? fPageIndex : 0; }
    void SetPageIndex(int32_t Value) override { SelectPage(Value, true); }
    // The page object of PageIndex (null when it cannot be opened) or of Index (raises).
    TPdfPage* CurrentPage();
    TPdfPage& GetPage(int32_t Index);
    int32_t PageWidth();
    int32_t PageHeight();
    TPoint DocumentSize();
    TPoint ViewSize();
    TPoint PageOrigin(int32_t Idx);
    int32_t XPage2Scr(double X);
    int32_t YPage2Scr(double Y);
    int32_t XScr2Page(int32_t X);
    int32_t YScr2Page(int32_t Y);
    bool PageVisible(int32_t Idx, bool Quick = false);
    void ScrollToPage(int32_t PgIndex, bool ResetPagePos);
    void SetPageToScrollPos(bool ScrollingDown);
    // The page's rectangle on the client ((-1, -1, -1, -1) outside the document or out of
    // sight in the continuous layout).
    TRect GetPageRect(int32_t Idx);
    // The page under a client y in the continuous layout, -1 between and outside the pages.
    int32_t PageAtScreenY(int32_t Y);
    void UpdateDrawRects(bool PageDimsChange);
    // Screen and page points of page Idx (the current page for -1).
    TDPoint ScrToPagePoint(int32_t X, int32_t Y, int32_t Idx = -1);
    TRect PageToScrRect(const TDRect& R, int32_t Idx = -1);
    TDRect ScrToPageRect(const TRect& R, int32_t Idx = -1);

    // ---- properties
    bool ShowAllPages() const { return fShowAllPages; }
    void SetShowAllPages(bool Value);
    int32_t PageSpacing() const { return fPageSpacing; }
    void SetPageSpacing(int32_t Value);
    TColor PageFrameColor() const { return fPageFrameColor; }
    void SetPageFrameColor(TColor Value);
    TRSPdfPageRotation ViewRotation() const { return fViewRotation; }
    void SetViewRotation(TRSPdfPageRotation Value);
    const TRSPdfOptions& Options() const { return fOptions; }
    void SetOptions(const TRSPdfOptions& Value);
    TColor PageColor() const { return fPageColor; }
    void SetPageColor(TColor Value);
    bool BufferedDraw() const { return fBufferedDraw; }
    void SetBufferedDraw(bool Value) { fBufferedDraw = Value; }
    int32_t MaxZoom() const { return fMaxZoom; }
    void SetMaxZoom(int32_t Value) { fMaxZoom = Value; }
    TPdfDocumentLoadOption LoadOption() const { return fLoadOption; }
    void SetLoadOption(TPdfDocumentLoadOption Value) { fLoadOption = Value; }
    bool AutoSync() const { return fAutoSync; }
    void SetAutoSync(bool Value);
    bool DocModified() const { return fDocModified; }
    // Whether a form field has the focus (a text field or a choice list clicked).
    bool FormFieldFocused() const { return fFormFieldFocused; }
    void SetDocModified(bool Value) { fDocModified = Value; }
    bool AllowFormEditing() const { return fAllowFormEditing; }
    void SetAllowFormEditing(bool Value) { fAllowFormEditing = Value; }
    int32_t RenderFlags() const { return PdfRenderFlags(fOptions); }

    // ---- page editing and document information, done by the document's editor
    // (rspdfediting.h). An edit raises "PdfViewer not active" while no document is shown,
    // keeps the same page current (the one before it when it was deleted itself), lays the
    // pages out again, sets DocModified and raises rsiPdfDocChanged. The queries
    // (attachments, page rotation, bookmarks) give empty answers instead of raising.
    bool ImportPages(const std::string& FileName, const std::string& ImportRange, int32_t InsertIndex,
                     const std::string& Password = "");
    bool ImportPages(const std::string& FileName, const std::vector<int32_t>& Pages, int32_t InsertIndex,
                     const std::string& Password = "");
    bool ImportPages(TStream& Stream, const std::string& ImportRange, int32_t InsertIndex,
                     const std::string& Password = "");
    bool ImportPages(TStream& Stream, const std::vector<int32_t>& Pages, int32_t InsertIndex,
                     const std::string& Password = "");
    bool ImportPages(TPdfDocument& Source, const std::string& ImportRange, int32_t InsertIndex);
    bool ImportPages(TPdfDocument& Source, const std::vector<int32_t>& Pages, int32_t InsertIndex);
    bool ExportPages(const std::string& DestFileName, const std::string& ExportRange);
    bool ExportPages(const std::string& DestFileName, const std::vector<int32_t>& Pages);
    bool ExportPages(TStream& Dest, const std::string& ExportRange);
    bool ExportPages(TStream& Dest, const std::vector<int32_t>& Pages);
    bool MovePages(int32_t PageIdx, int32_t DestIndex);
    bool MovePages(const std::vector<int32_t>& Pages, int32_t DestIndex);
    bool DeletePages(int32_t PageIdx);
    bool DeletePages(const std::vector<int32_t>& Pages);
    TRSPdfPageRotation GetPageRotation(int32_t Index);
    void SetPageRotation(int32_t Index, TRSPdfPageRotation Value);
    int32_t AttachmentCount();
    TRSPdfAttachment GetAttachmentInfo(int32_t Index);
    bool SaveAttachment(int32_t Index, const std::string& DestFileName);
    bool SaveAttachment(int32_t Index, TStream& Dest);
    bool AddAttachment(const std::string& FileName);
    bool AddAttachment(const std::string& Name, TStream& Stream);
    bool DeleteAttachment(int32_t Index);
    // The outline as a tree (titles and destination pages; entries into other files left out).
    std::vector<TRSPdfBookmark> GetBookmarks();
    // The outline into Dest (emptied first), each entry's title and destination page under
    // its parent's node; nothing happens while no document is shown.
    void GetBookmarks(IRSPdfBookmarkTree& Dest);
    bool HasBookmarks();
    // Whether the document shown has form fields (false while none is shown).
    bool ContainsForm();
    TRSPDFMetaData MetaData();
    void WriteMetaData(TIOParams& Dest);

    // ---- printing on the process's printer (rspdfprint.h)
    // Pages FromPage to ToPage (from 0; -1: the first, the last) with the job named TaskName
    // (empty: the program's name). With ShowPrintDialog the print dialog comes first (the
    // range preset and choosable with rsppAllowPageRange, else all pages); Cancel gives
    // false and prints nothing. Each page raises rsiPdfPrintPage (Info: pages done), the end
    // rsiPdfPrintEnd and the view's OnFinishWork; false while no document is shown or when
    // the printer starts no job.
    bool Print(int32_t FromPage, int32_t ToPage, bool ShowPrintDialog, TPrintRange PrintRange,
               const std::string& TaskName = "");
    bool Print(bool ShowPrintDialog, const std::string& TaskName = "") override;
    bool Print(int32_t Page, bool ShowPrintDialog, const std::string& TaskName = "");
    // The document's print options (the defaults while no document is shown).
    TRSPdfPrintOptions PrintOptions() const;
    void SetPrintOptions(const TRSPdfPrintOptions& Value);

    // ---- painting and bitmaps
    // The current page drawn at its view size (Width, Height <= 0) or at the size asked
    // (fitted keeping the ratio with MaintainAR) into Bitmap (rs24RGB) on white.
    bool DrawTo(TRSBitmap& Bitmap, int32_t Width, int32_t Height, bool MaintainAR);
    // The same into a class-library bitmap (resized, its pixel format kept) or onto a canvas at
    // its top left.
    bool DrawTo(TBitmap& Bitmap, int32_t Width, int32_t Height, bool MaintainAR);
    bool DrawTo(TCanvas& Canvas, int32_t Width, int32_t Height, bool MaintainAR);
    bool NeedSync() const override;
    // The current page into the view's image (layer 0) at its view size.
    void SyncToBitmap();
    // The current page into the view's image at DpiX x DpiY (0 or less: as SyncToBitmap), as
    // the view shows it (the view rotation applied): Round(side x dpi / 72) pixels a side,
    // drawn at exactly that scale when both resolutions agree. Nothing when the image holds
    // the page so already; "PdfViewer not active" while no document is shown.
    void SyncPageToBitmap(int32_t DpiX, int32_t DpiY) override;
    // The page held in the page-bitmap cache, -1 none.
    int32_t DrawnPageIndex() const { return fDrawnPageIndex; }

    // ---- text, search, links and clipboard
    int32_t SelStart();
    int32_t SelLength();
    std::string SelText();
    bool TextSelectionActive() const { return fTextSelectionActive; }
    std::string GetText(int32_t CharIndex, int32_t Length);
    std::string GetText(const TRect& R);
    // The rectangles of a run of characters merged with SelectionMerging: client rectangles
    // (ScreenValues) or rounded page values.
    TRSRectArray GetTextRects(int32_t CharIndex, int32_t Length, int32_t SelectionMerging, bool ScreenValues);
    // The character at or nearest a client point within the tolerances (points); negative
    // when none, 0 without a usable current page.
    int32_t ScrToCharIndex(int32_t ScrX, int32_t ScrY, double ToleranceX, double ToleranceY);
    void SelectText(int32_t CharIndex, int32_t Count, bool DoScroll);
    bool SelectWord(int32_t CharIndex, bool DoScroll);
    bool SelectLine(int32_t CharIndex, bool DoScroll);
    void SelectAll();
    void ClearSelection();
    void CharIndexToWord(int32_t CharIndex, int32_t& OutIndex, int32_t& OutLength);
    void CharIndexToLine(int32_t CharIndex, int32_t& OutIndex, int32_t& OutLength);
    void EnsureTextVisible(int32_t TextStart, int32_t TextLength);
    void HighlightText(const std::string& S, bool MatchCase, bool MatchWholeWord);
    void ClearHighlightedText();
    const TDRectArray& HighlightRects() const { return fHighlightTextRects; }
    bool Find(const std::string& S, bool MatchCase, bool MatchWholeWord, bool FromEnd, bool DoSelect,
              bool AllPages);
    bool FindNext(int32_t& CharIndex, int32_t& Count, bool ReverseDir, bool DoSelect);
    bool FindNext(bool ReverseDir);
    bool FindInDocument(const std::string& S, bool MatchCase, bool MatchWholeWord, int32_t& CharIndex,
                        int32_t& Count, int32_t FromPage, bool ReverseDir, bool DoSelect, bool NewSearch);
    bool CanFindNext();
    // The find window (made on first use through the view's find hook, rsfindhook.h), with S
    // as its text when given, searching the current page or (AllPages) the document: a press
    // of its button with the text and options of the last press steps on (FindNext, up or
    // down), another starts a new search and selects the first match. Shown until the
    // person closes it; null without a usable current page or without a find window.
    TRSViewFindDialog* FindDialog(const std::string& S, bool AllPages);
    std::string GetWebLinkAt(int32_t ScrX, int32_t ScrY);
    int32_t WebLinkIndexAt(int32_t ScrX, int32_t ScrY);
    bool CanCopyToClipboard();
    bool CanCutToClipboard();
    bool CanPasteFromClipboard();
    bool CopyToClipboard();
    bool CutToClipboard();
    bool PasteFromClipboard();
    // A typed character (code, key data); true when the focused text field took it.
    bool ProcessWMChar(uint32_t CharCode, uint32_t KeyData);
    // The focused field's own undo: each change of its value (typed, cut, pasted, a choice
    // stepped) can be taken back and done again while it keeps the focus (Ctrl+Z and Ctrl+Y
    // with the view's shortcuts on). Each raises rsiPdfAction and rsiPdfFieldChanged.
    // The list of a combo box's entries, shown below the box when a click gives it the focus
    // (its current entry checked); choosing one sets the field. Null before the first.
    TPopupMenu* ChoicePopup() const { return fChoicePopup.get(); }
    // The edit box over the focused text field, null while no text field has the focus: it
    // shows the value with a caret and takes the typing, each change going to the field at once.
    TEdit* FieldEditor() const { return fFieldEditorShown ? fFieldEditor.get() : nullptr; }
    bool FormCanUndo();
    bool FormCanRedo();
    bool FormUndo();
    bool FormRedo();

    // A click on a web link (client point, link index, URL); also raises rsiPdfClickedLink.
    std::function<void(TObject* Sender, int32_t X, int32_t Y, int32_t LinkIndex, const std::string& URL)>
        OnClickLink;

  private:
    // The view's updates held for a scope.
    struct TViewLock {
        TRastrumView* V;
        explicit TViewLock(TRastrumView* View);
        ~TViewLock();
        TViewLock(const TViewLock&) = delete;
        TViewLock& operator=(const TViewLock&) = delete;
    };
    // A rendered page (BGRA rows) at the size it was shown.
    struct TPageBitmap {
        int32_t Index = -1, Width = 0, Height = 0;
        uint32_t Generation = 0;
        std::vector<uint8_t> BGRA;
    };
    bool CheckViewer(bool Raise, bool NeedParent) const;
    // The current page on white at the size DrawTo resolves, as BGRA rows; false without a
    // usable current page.
    bool RenderCurrentPage(int32_t Width, int32_t Height, bool MaintainAR, std::vector<uint8_t>& BGRA,
                           int32_t& W, int32_t& H);
    void Fire(TRSUserInteractionEvent Event, int32_t Info = 0);
    // The view laid out and painted again.
    void UpdateView();
    // Selects the run the mapper finds around CharIndex (a word or a line).
    bool SelectRun(int32_t CharIndex, bool DoScroll,
                   void (TRSPdfViewerInteraction::*Run)(int32_t, int32_t&, int32_t&));
    void SelectPage(int32_t PgIndex, bool DoUpdate);
    // Single page with rspoAutoButtons: the previous button while a page lies before the
    // current one, the next button while one lies after it.
    void UpdateNavButtons();
    void ShowNavButtons(bool Previous, bool Next);
    // An edit of the editor runs with the view held and the current page handed over; its
    // result comes back after the viewer followed the edit (PagesEdited).
    template <typename TOp> auto Edit(TOp&& Op) {
        CheckViewer(true, false);
        TViewLock lock(fParent);
        fEditor->PageIndex = fPageIndex;
        return Op(*fEditor);
    }
    void PagesEdited();
    void ResetPageState();
    void DocChanged();
    void InvalidateView();
    void MarkPageLoadError(int32_t Index);
    TPdfPage* GetPageChecked(int32_t Index, bool Open, bool RaiseOnError);
    // Page Idx (the current page for -1) and its client rectangle R; null when it has no
    // usable page or no area on the client.
    TPdfPage* PageOnScreen(int32_t Idx, TRect& R);
    template <typename TResult, typename TMap> TResult MapOnPage(int32_t Idx, TResult None, TMap&& Map);
    bool CurrentPageValid();
    TDPoint PageViewSize(int32_t Idx, bool NoDefault);
    TDPoint DefaultPageSize();
    TPoint CalcDocumentSize(int32_t UpToPage);
    void CalcDrawRects();
    void DocumentLoaded();
    // Runs a load, then resets the viewer to its first page (also when the load raised).
    void LoadWith(const std::function<void()>& Load);
    bool TextSelectMode() const;
    bool RegionSelectMode() const;
    bool FormEditingActive() const;
    void SetSelection(bool Active, int32_t Start, bool DoScroll, int32_t Stop);
    bool ExtendSelectionTo(int32_t X, int32_t Y);
    void LoadWebLinks();
    void SearchHighlights();
    bool CopyOrCutText(bool Cut, bool TestOnly);
    void FindDialogFind();
    void SelectPageAtY(int32_t Y);
    TDRectArray SelectionRects();
    // The reduced form controller (rspdfviewer_forms.cpp).
    const TPdfFormField* FormFieldAt(int32_t X, int32_t Y);
    const TPdfFormField* FocusedField();
    // Record: the old value goes on the field's undo list (and the redo list is emptied).
    bool SetFieldValue(int32_t Id, const std::string& Value, bool Record = true);
    // Moves the focused field's value one step back (Undo) or forth.
    bool StepFieldHistory(bool Undo);
    void ShowChoicePopup(const TPdfFormField& Field);
    // Entry Index of the focused choice field Id chosen (from its list).
    void ChooseEntry(int32_t Id, int32_t Index);
    void FormFocus(int32_t Id);
    // Shows the edit box over the focused text field at its place on the client (follows
    // the zoom and the scrolling), or hides it when no text field has the focus.
    void PlaceFieldEditor();
    void FieldEditorChange();
    void FieldEditorKeyDown(TVirtualKey& Key, const TShiftState& Shift);
    bool FormLButtonDown(int32_t X, int32_t Y);
    bool FormKeyDown(uint32_t VKey);
    std::string FocusedFieldText();
    bool ReplaceFocusedFieldText(const std::string& Text);
    bool PasteText(bool TestOnly);
    // Painting (rspdfviewer_paint.cpp).
    void PaintPageArea(TRSBitmap& Target, int32_t Index, const TRect& PageRect, const TRect& UpdateRect,
                       std::vector<TPageBitmap>& Kept);
    void DrawPageCached(TRSBitmap& Target, TPdfPage& Page, int32_t Index, bool Direct, const TRect& PageRect,
                        const TRect& Clip, std::vector<TPageBitmap>& Kept);
    void BlendRects(TRSBitmap& Target, int32_t Index, TColor Color, const TDRectArray& Rects,
                    const TRect& Clip);
    void DrawFailedPage(TRSBitmap& Target, const TRect& PageRect, const TRect& Clip);

    std::unique_ptr<TPdfDocument> fDocument;
    std::unique_ptr<TRSPdfDocumentEditor> fEditor;
    TPoint fDocumentSize{0, 0};
    int32_t fDocumentSizeMaxChecked = 0;
    int32_t fPageIndex = 0;
    int32_t fDrawnPageIndex = -1;
    TRSRectArray fDrawRects;
    bool fDrawRectsValid = false;
    // What the continuous rectangles were computed for: zoom, scroll, offsets, client height.
    std::vector<double> fDrawRectsKey;
    // The page-bitmap cache: rendered pages (BGRA rows) at the size they were shown, for the
    // pages of the last paint; an entry of an older generation (the document, the rotation,
    // the options or the page colour changed since) is stale.
    std::vector<TPageBitmap> fPageBitmaps;
    uint32_t fPixelsGeneration = 0;
    // Marks every rendered page stale.
    void DropPageBitmaps();
    TRSPdfPageRotation fViewRotation = TRSPdfPageRotation::rsprNormal;
    bool fDocModified = false;
    bool fWasFormModified = false;
    bool fAutoSync = false;
    bool fBitmapSynced = false;
    // The resolution the image holds the page at (0: its view size).
    int32_t fSyncedDpiX = 0, fSyncedDpiY = 0;
    bool fMouseDown = false;
    TPoint fMouseDownPt{0, 0};
    bool fTextSelectionActive = false, fImageSelectionActive = false;
    int32_t fSelStartIndex = 0, fSelStopIndex = 0;
    std::vector<TDRectArray> fWebLinkRects;
    std::vector<std::string> fWebLinkUrls;
    TDRectArray fHighlightTextRects;
    std::string fHighlightText;
    bool fHighlightMatchCase = false, fHighlightMatchWholeWord = false;
    TDRectArray fFormSelectedRects;
    bool fFormFieldFocused = false;
    int32_t fFocusedFieldId = -1;
    // The focused field's earlier values (Undo, the last at the back) and those undone.
    std::vector<std::string> fFieldUndo, fFieldRedo;
    std::unique_ptr<TPopupMenu> fChoicePopup;
    std::unique_ptr<TEdit> fFieldEditor;
    bool fFieldEditorShown = false;
    // The editor's text is being set from the field (not typed).
    bool fFieldEditorSync = false;
    // The character of the key typed into the editor (0: a change not typed, a paste say).
    uint32_t fFieldEditorChar = 0;
    bool fCanFindMore = false;
    std::unique_ptr<TRSViewFindDialog> fFindDialog;
    // The text and options of the last press of the find window's button.
    std::string fFindDialogState;
    bool fAllowFormEditing = false;
    TPdfDocumentLoadOption fLoadOption = TPdfDocumentLoadOption::dloMMF;
    bool fBufferedDraw = false;
    TColor fPageColor = 0xFFFFFF;
    TRSPdfOptions fOptions;
    int32_t fMaxZoom = 2500;
    std::string fCurrentSearch;
    bool fCurrentMatchCase = false, fCurrentMatchWholeWord = false, fCurrentAllPages = false;
    bool fShowAllPages = false;
    int32_t fPageSpacing = 12;
    TColor fPageFrameColor = 0x4E4E4E;
};

// The viewer of a view (made and registered under Tool on first use), or null when no
// factory is registered for Tool.
TRSPdfViewerInteraction* PdfViewerOf(TRastrumView& View, TRSInteractionTool Tool);
// Registers the viewer's factory under Tool (the view tools' PDF viewer key), and the
// viewer's command rows.
void RegisterPdfViewer(TRSInteractionTool Tool);
// The viewer's commands as rows of the command registry (rscommands.h), "pdf.<command>" in
// the categories "pdf.Pages" (first, previous, next, last page), "pdf.View" (the view turned
// a quarter or set to one of the four rotations, all pages shown), "pdf.Edit" (text selected,
// copied and searched, the current page moved, staying current, or deleted) and "pdf.File"
// (pages imported and exported, printing), captioned with message words. A row runs on a
// viewer or on an image view with an enabled viewer (EnabledPdfViewer), while it shows a
// document; the layout and the four rotations need only the enabled viewer. Import and find
// take a parameter record (rspdfviewer_commands.h).
void RegisterPdfViewerCommands();

// Page Index of the viewer's document with its render flags, page colour and rotation (see
// RenderPdfPage); returns the viewer's page count.
int32_t RenderPdfViewerPage(TRSBitmap* Bitmap, TRSPdfViewerInteraction& Viewer, int32_t Index,
                            TRSPdfRenderInfo& Info, int32_t MaxWidth = 0, int32_t MaxHeight = 0);

} // namespace rs
