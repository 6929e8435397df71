// The PDF viewer's text side: selection by index and by mouse, words and lines, highlights,
// search on a page and through the document, web links, the clipboard, and the mouse and
// keys that drive them. A focused form field (rspdfviewer_forms.cpp) takes the clipboard
// requests before the page text does.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "clipboard.h"
#include "rastrumio.h"
#include "rastrumview.h"
#include "rsdefs.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rspdfviewer.h"
#include "rsutils_enc.h"
#include "rsutils_gui.h"

namespace rs {

namespace {

// MouseMoveExclusive picks one of these and compares it with the view's own cursor before setting
// it.
constexpr int32_t kCursorDefault = 0, kCursorIBeam = -4, kCursorHandPoint = -21;

// White space between words: tab to carriage return, space, 133, 160 and the Unicode
// separators.
bool IsPdfSpace(uint32_t C) {
    return (C >= 9 && C <= 13) || C == 32 || C == 133 || C == 160 || C == 0x1680 ||
           (C >= 0x2000 && C <= 0x200A) || C == 0x2028 || C == 0x2029 || C == 0x202F || C == 0x205F ||
           C == 0x3000;
}

bool IsPdfLineEnd(uint32_t C) {
    return C == 10 || C == 13;
}

// The run of characters around CharIndex between two separators (both excluded); with
// SkipLeading a separator at CharIndex moves on to the next run, else it gives an empty run.
void FindRunAround(TPdfPage* Page, int32_t CharIndex, bool SkipLeading, bool (*Separator)(uint32_t),
                   int32_t& OutIndex, int32_t& OutLength) {
    // The outputs are set before the first return, so a null page or an index out of range gives
    // an empty run at CharIndex and callers may pass uninitialized variables.
    OutIndex = CharIndex;
    OutLength = 0;
    const int32_t n = Page ? Page->GetCharCount() : 0;
    if (CharIndex < 0 || CharIndex >= n)
        return;
    int32_t i = CharIndex;
    // Trailing separators can carry i up to n, which the next test turns into an empty run.
    while (SkipLeading && i < n && Separator(Page->ReadChar(i)))
        ++i;
    if (i >= n || Separator(Page->ReadChar(i)))
        return;
    // The run is [a, b). In "ab cd", index 4 gives a = 3 and b = 5, so start 3 and length 2; index
    // 2, the space, gives the same run with SkipLeading and an empty one without it.
    int32_t a = i, b = i;
    while (a > 0 && !Separator(Page->ReadChar(a - 1)))
        --a;
    while (b < n && !Separator(Page->ReadChar(b)))
        ++b;
    OutIndex = a;
    OutLength = b - a;
}

// Opens the clipboard: up to 6 tries, pausing 100 ms more after each failed one.
void OpenPdfClipboard() {
    // On success the clipboard stays open, and the caller must close it, which both callers do
    // through TClipboardCloser.
    for (int i = 0; i < 6; ++i) {
        if (Clipboard().Open())
            return;
        // There is no pause after the sixth try, so a clipboard that stays busy blocks the thread
        // for 100 + 200 + 300 + 400 + 500 = 1500 ms before the exception.
        if (i < 5)
            std::this_thread::sleep_for(std::chrono::milliseconds(100 * (i + 1)));
    }
    throw ERSException(SClipboardCannotBeAccessed());
}

} // namespace

// ---------------------------------------------------------------------------------------
// Modes

bool TRSPdfViewerInteraction::TextSelectMode() const {
    return fParent && fParent->MouseInteractGeneral().Contains(TRSMouseInteractItems::miPdfSelectText);
}

bool TRSPdfViewerInteraction::RegionSelectMode() const {
    return fParent && fParent->MouseInteractGeneral().Contains(TRSMouseInteractItems::miPdfSelectRgn);
}

bool TRSPdfViewerInteraction::FormEditingActive() const {
    if (!fAllowFormEditing || !fParent)
        return false;
    using enum TRSMouseInteractItems;
    // The PDF region mode keeps form editing on even beside another selection tool; without it,
    // any of the view's own selection tools turns form editing off.
    const TRSMouseInteract g = fParent->MouseInteractGeneral();
    return RegionSelectMode() ||
           !(g.Contains(miSelect) || g.Contains(miSelectPolygon) || g.Contains(miSelectCircle) ||
             g.Contains(miSelectMagicWand) || g.Contains(miSelectLasso) || g.Contains(miSelectChromaKey));
}

// ---------------------------------------------------------------------------------------
// Text and selection

int32_t TRSPdfViewerInteraction::SelStart() {
    // fSelStartIndex is where the selection was begun and fSelStopIndex its moving end, which may
    // lie before it. Start 9 and stop 5 give SelStart 5.
    return fTextSelectionActive && CurrentPageValid() ? std::min(fSelStartIndex, fSelStopIndex) : 0;
}

int32_t TRSPdfViewerInteraction::SelLength() {
    // Both ends belong to the selection, hence the + 1: start 9 and stop 5 give 5 characters. An
    // active selection is therefore never empty, and only the active flag can say that nothing is
    // selected.
    return fTextSelectionActive && CurrentPageValid() ? std::abs(fSelStartIndex - fSelStopIndex) + 1 : 0;
}

std::string TRSPdfViewerInteraction::SelText() {
    if (!fTextSelectionActive || !CurrentPageValid())
        return {};
    return GetText(SelStart(), SelLength());
}

std::string TRSPdfViewerInteraction::GetText(int32_t CharIndex, int32_t Length) {
    TPdfPage* p = CurrentPageValid() ? CurrentPage() : nullptr;
    return p ? p->ReadText(CharIndex, Length) : std::string{};
}

std::string TRSPdfViewerInteraction::GetText(const TRect& R) {
    TPdfPage* p = CurrentPageValid() ? CurrentPage() : nullptr;
    if (!p)
        return {};
    // The two corners are mapped one by one and then put in order, because page Y grows upwards:
    // the larger Y becomes the top, and the rectangle stays ordered whichever way the mapping
    // turns it.
    const TDPoint a = ScrToPagePoint(R.Left, R.Top), b = ScrToPagePoint(R.Right, R.Bottom);
    return p->GetTextAt(
        TDRect{std::min(a.X, b.X), std::max(a.Y, b.Y), std::max(a.X, b.X), std::min(a.Y, b.Y)});
}

TRSRectArray TRSPdfViewerInteraction::GetTextRects(int32_t CharIndex, int32_t Length,
                                                   int32_t SelectionMerging, bool ScreenValues) {
    TRSRectArray out;
    TPdfPage* p = CurrentPageValid() ? CurrentPage() : nullptr;
    if (!p || Length <= 0)
        return out;
    TDRectArray rects;
    // GetTextRect takes only an index, which refers to the range just given to GetTextRectCount;
    // counting another range inside the loop would mix the two.
    const int32_t n = p->GetTextRectCount(CharIndex, Length);
    for (int32_t i = 0; i < n; ++i)
        rects.push_back(p->GetTextRect(i));
    MergePdfTextRects(rects, SelectionMerging);
    // Screen values go through the current page mapping and hold only until the view scrolls or
    // zooms; the others are page coordinates rounded to whole units.
    for (const TDRect& d : rects)
        out.push_back(ScreenValues ? PageToScrRect(d)
                                   : TRect{RoundToInt32(d.Left), RoundToInt32(d.Top), RoundToInt32(d.Right),
                                           RoundToInt32(d.Bottom)});
    return out;
}

// Unlike GetTextRects, this keeps the rectangles in unrounded page coordinates and takes the
// merging from the global settings.
TDRectArray TRSPdfViewerInteraction::SelectionRects() {
    TDRectArray rects;
    TPdfPage* p = CurrentPage();
    if (!p || !fTextSelectionActive)
        return rects;
    const int32_t n = p->GetTextRectCount(SelStart(), SelLength());
    for (int32_t i = 0; i < n; ++i)
        rects.push_back(p->GetTextRect(i));
    MergePdfTextRects(rects, GetGlobalSettings()->PdfViewerDefaults()->SelectionMerging());
    return rects;
}

// A negative result means that no character lies within the tolerances, which apply around the
// point in page coordinates. Without a page or a view the result is 0.
int32_t TRSPdfViewerInteraction::ScrToCharIndex(int32_t ScrX, int32_t ScrY, double ToleranceX,
                                                double ToleranceY) {
    TPdfPage* p = CurrentPageValid() ? CurrentPage() : nullptr;
    if (!p || !fParent)
        return 0;
    const TDPoint pt = ScrToPagePoint(ScrX, ScrY);
    return p->GetCharIndexAt(pt.X, pt.Y, ToleranceX, ToleranceY);
}

void TRSPdfViewerInteraction::SetSelection(bool Active, int32_t Start, bool DoScroll, int32_t Stop) {
    // The comparison has to come before the fields are overwritten. An unchanged selection ends
    // without repainting or an event, so repeated mouse moves over one character cost little.
    const bool changed = Active != fTextSelectionActive || Start != fSelStartIndex || Stop != fSelStopIndex;
    fTextSelectionActive = Active;
    fSelStartIndex = Start;
    fSelStopIndex = Stop;
    if (!changed)
        return;
    // EnsureTextVisible gets its range from SelStart and SelLength, which read the fields stored
    // above, so scrolling cannot move ahead of them.
    if (DoScroll && Active)
        EnsureTextVisible(SelStart(), SelLength());
    UpdateView();
    Fire(TRSUserInteractionEvent::rsiPdfSelChanged);
}

// A negative Count reaches to the end of the page. A zero Count, a page without text or a start
// past the last character clears the selection instead.
void TRSPdfViewerInteraction::SelectText(int32_t CharIndex, int32_t Count, bool DoScroll) {
    if (!CheckViewer(false, false))
        return;
    TPdfPage* p = CurrentPageValid() ? CurrentPage() : nullptr;
    const int32_t n = p ? p->GetCharCount() : 0;
    if (Count == 0 || n == 0 || CharIndex >= n) {
        ClearSelection();
        return;
    }
    CharIndex = std::max(0, CharIndex);
    // On a page of 100 characters, index 90 with Count 20 is cut to 10. The stop index passed on
    // is inclusive, so it becomes 90 + 10 - 1 = 99.
    if (Count < 0 || CharIndex + Count > n)
        Count = n - CharIndex;
    SetSelection(true, CharIndex, DoScroll, CharIndex + Count - 1);
}

void TRSPdfViewerInteraction::SelectAll() {
    SelectText(0, -1, false);
}

void TRSPdfViewerInteraction::ClearSelection() {
    SetSelection(false, 0, false, 0);
}

void TRSPdfViewerInteraction::CharIndexToWord(int32_t CharIndex, int32_t& OutIndex, int32_t& OutLength) {
    // A click on white space takes the next word.
    FindRunAround(CurrentPageValid() ? CurrentPage() : nullptr, CharIndex, true, IsPdfSpace, OutIndex,
                  OutLength);
}

// A position on a line end gives an empty run and does not move on to the next line, so SelectLine
// fails there.
void TRSPdfViewerInteraction::CharIndexToLine(int32_t CharIndex, int32_t& OutIndex, int32_t& OutLength) {
    FindRunAround(CurrentPageValid() ? CurrentPage() : nullptr, CharIndex, false, IsPdfLineEnd, OutIndex,
                  OutLength);
}

// Run is CharIndexToWord or CharIndexToLine. The old selection is cleared before the run is looked
// up, so a false result leaves nothing selected.
bool TRSPdfViewerInteraction::SelectRun(int32_t CharIndex, bool DoScroll,
                                        void (TRSPdfViewerInteraction::*Run)(int32_t, int32_t&, int32_t&)) {
    CheckViewer(true, true);
    if (!CurrentPageValid())
        return false;
    ClearSelection();
    int32_t i, l;
    (this->*Run)(CharIndex, i, l);
    if (l <= 0)
        return false;
    SelectText(i, l, DoScroll);
    return true;
}

bool TRSPdfViewerInteraction::SelectWord(int32_t CharIndex, bool DoScroll) {
    return SelectRun(CharIndex, DoScroll, &TRSPdfViewerInteraction::CharIndexToWord);
}

bool TRSPdfViewerInteraction::SelectLine(int32_t CharIndex, bool DoScroll) {
    return SelectRun(CharIndex, DoScroll, &TRSPdfViewerInteraction::CharIndexToLine);
}

void TRSPdfViewerInteraction::EnsureTextVisible(int32_t TextStart, int32_t TextLength) {
    if (!fParent || !CurrentPageValid())
        return;
    // Merging is 0 here, and only the first rectangle decides the scrolling: of a text over
    // several lines, the beginning is brought into view.
    const TRSRectArray r = GetTextRects(TextStart, TextLength, 0, true);
    if (r.empty())
        return;
    UpdateDrawRects(false);
    const int32_t h = fParent->ImageAreaHeight();
    // The text ends up 20 pixels inside the edge it had crossed. With an area height of 600, a
    // bottom at 650 moves the view down by 70; a top at -30 moves it up by 50. Horizontal position
    // is left alone.
    if (r[0].Top < 0)
        fParent->SetViewY(fParent->ViewY() + r[0].Top - 20);
    else if (r[0].Bottom > h)
        fParent->SetViewY(fParent->ViewY() + r[0].Bottom - h + 20);
}

// ---------------------------------------------------------------------------------------
// Highlights and search

void TRSPdfViewerInteraction::SearchHighlights() {
    // The old rectangles go first, so an empty text, a missing page or a search that does not
    // begin leaves no highlight from an earlier page or text.
    fHighlightTextRects.clear();
    TPdfPage* p = fHighlightText.empty() ? nullptr : CurrentPage();
    if (!p)
        return;
    try {
        if (!p->BeginFind(fHighlightText, fHighlightMatchCase, fHighlightMatchWholeWord, false))
            return;
        int32_t at = 0, count = 0;
        while (p->FindNext(at, count)) {
            // One match can have several rectangles, for instance when it runs over a line break,
            // so they are gathered for each match before the next one is sought. They stay in page
            // coordinates.
            const int32_t n = p->GetTextRectCount(at, count);
            for (int32_t i = 0; i < n; ++i)
                fHighlightTextRects.push_back(p->GetTextRect(i));
        }
        p->EndFind();
        MergePdfTextRects(fHighlightTextRects, GetGlobalSettings()->PdfViewerDefaults()->SelectionMerging());
    } catch (...) {
        // An exception ends the highlighting quietly, and the matches gathered so far are dropped
        // rather than shown as if they were complete.
        fHighlightTextRects.clear();
    }
}

void TRSPdfViewerInteraction::HighlightText(const std::string& S, bool MatchCase, bool MatchWholeWord) {
    if (S.empty()) {
        ClearHighlightedText();
        return;
    }
    CheckViewer(true, true);
    // The text and both flags are kept in fields because SearchHighlights takes no arguments and
    // reads them from there each time it runs.
    fHighlightText = S;
    fHighlightMatchCase = MatchCase;
    fHighlightMatchWholeWord = MatchWholeWord;
    SearchHighlights();
    UpdateView();
}

void TRSPdfViewerInteraction::ClearHighlightedText() {
    if (!CheckViewer(false, true))
        return;
    fHighlightText.clear();
    fHighlightTextRects.clear();
    UpdateView();
}

bool TRSPdfViewerInteraction::Find(const std::string& S, bool MatchCase, bool MatchWholeWord, bool FromEnd,
                                   bool DoSelect, bool AllPages) {
    int32_t at = 0, count = 0;
    // The document search starts on the current page as a new search, and stores the search fields
    // itself.
    if (AllPages)
        return FindInDocument(S, MatchCase, MatchWholeWord, at, count, PageIndex(), FromEnd, DoSelect, true);
    // These fields are what a later FindNext works from; with fCurrentAllPages false it stays on
    // the current page.
    fCurrentSearch = S;
    fCurrentMatchCase = MatchCase;
    fCurrentMatchWholeWord = MatchWholeWord;
    fCurrentAllPages = false;
    bool found = false;
    if (TPdfPage* p = CurrentPageValid() ? CurrentPage() : nullptr) {
        const bool started = p->BeginFind(S, MatchCase, MatchWholeWord, FromEnd);
        // With DoSelect the first match is found and selected at once. Without it the search is
        // only begun, and the first match is left for the next FindNext.
        if (DoSelect && started)
            found = FindNext(FromEnd);
        else
            found = started;
    }
    fCanFindMore = found;
    return found;
}

bool TRSPdfViewerInteraction::FindNext(int32_t& CharIndex, int32_t& Count, bool ReverseDir, bool DoSelect) {
    // An all-pages search goes on from the current page with NewSearch false, which lets the
    // page's running search continue after its last match.
    if (fCurrentAllPages && !fCurrentSearch.empty())
        return FindInDocument(fCurrentSearch, fCurrentMatchCase, fCurrentMatchWholeWord, CharIndex, Count,
                              PageIndex(), ReverseDir, DoSelect, false);
    TPdfPage* p = CurrentPageValid() ? CurrentPage() : nullptr;
    if (!p)
        return false;
    const bool found = ReverseDir ? p->FindPrev(CharIndex, Count) : p->FindNext(CharIndex, Count);
    // A failed step also clears fCanFindMore, so CanFindNext turns false once the matches run out.
    fCanFindMore = found;
    if (found) {
        if (DoSelect)
            SelectText(CharIndex, Count, true);
        Fire(TRSUserInteractionEvent::rsiPdfAction);
    }
    return found;
}

bool TRSPdfViewerInteraction::FindNext(bool ReverseDir) {
    int32_t at = 0, count = 0;
    return FindNext(at, count, ReverseDir, true);
}

bool TRSPdfViewerInteraction::FindInDocument(const std::string& S, bool MatchCase, bool MatchWholeWord,
                                             int32_t& CharIndex, int32_t& Count, int32_t FromPage,
                                             bool ReverseDir, bool DoSelect, bool NewSearch) {
    // FindNext passes fCurrentSearch itself as S; assigning the string to itself leaves it as it
    // was.
    fCurrentSearch = S;
    fCurrentMatchCase = MatchCase;
    fCurrentMatchWholeWord = MatchWholeWord;
    fCurrentAllPages = true;
    fCanFindMore = false;
    bool found = false;
    const int32_t n = PageCount();
    int32_t page = FromPage;
    // The walk does not wrap around: forward from page 3 of 5 it visits indexes 3 and 4 and then
    // gives up, backward it visits 3, 2, 1 and 0.
    while (!found && page >= 0 && page < n) {
        TPdfPage* p = GetPageChecked(page, true, false);
        bool ok = p != nullptr;
        // A continued search begins again only if the page has no search running. Beginning it
        // regardless would find the same first match over and over.
        if (ok && (NewSearch || !p->CanFindNext())) {
            try {
                ok = p->BeginFind(S, MatchCase, MatchWholeWord, ReverseDir);
            } catch (...) {
                // A page whose search raises is marked and passed over, so one bad page does not
                // end the search of the others.
                MarkPageLoadError(page);
                ok = false;
            }
        }
        if (ok)
            found = ReverseDir ? p->FindPrev(CharIndex, Count) : p->FindNext(CharIndex, Count);
        if (found)
            break;
        // Pages without a match are closed as the walk leaves them, so that a long document does
        // not pile up open pages; the viewer's current page is spared.
        if (p && page != fPageIndex)
            p->Close();
        page += ReverseDir ? -1 : 1;
        // From the second page on the search is begun anew, since a search left on that page from
        // earlier would otherwise resume in the middle.
        NewSearch = true;
        // Aborting is tested after a page without a match, so it ends the walk with false but
        // never discards a match.
        if (fParent && fParent->HasIO() && fParent->IO().Aborting())
            break;
    }
    fCanFindMore = found;
    if (found) {
        // The page's running search survives the page change.
        SelectPage(page, true);
        // The page has to be selected first: SelectText measures and marks text on the current
        // page, and CharIndex counts within the page where the match was found.
        if (DoSelect)
            SelectText(CharIndex, Count, true);
        Fire(TRSUserInteractionEvent::rsiPdfAction);
    }
    return found;
}

// Both conditions are needed: the last search step found something, and the current page, which
// may have changed since, still has a search to continue.
bool TRSPdfViewerInteraction::CanFindNext() {
    TPdfPage* p = CurrentPageValid() ? CurrentPage() : nullptr;
    return p && fCanFindMore && p->CanFindNext();
}

TRSViewFindDialog* TRSPdfViewerInteraction::FindDialog(const std::string& S, bool AllPages) {
    if (!fParent || !CurrentPageValid())
        return nullptr;
    fCanFindMore = false;
    // The dialog is created once and reused, so its text and flags last from one call to the next.
    // An empty S leaves that text in place.
    if (!fFindDialog) {
        fFindDialog = CreateViewFindDialog();
        if (!fFindDialog)
            return nullptr;
        fFindDialog->OnFind = [this] { FindDialogFind(); };
    }
    if (!S.empty())
        fFindDialog->FindText = S;
    fCurrentAllPages = AllPages;
    // A state built by FindDialogFind ends in two flag digits and is never empty, so clearing it
    // here makes the next press begin a new search.
    fFindDialogState.clear();
    // The window may be closed and the viewer's document gone by the time Show returns.
    TRSViewFindDialog* d = fFindDialog.get();
    d->Show();
    return d;
}

void TRSPdfViewerInteraction::FindDialogFind() {
    const TRSViewFindDialog& d = *fFindDialog;
    // "cat" with only MatchCase set gives "cat10". The same state again continues the search,
    // while a changed text or flag begins a new one. The direction is left out on purpose of the
    // comparison, so turning round goes on from the current match.
    const std::string state = d.FindText + (d.MatchCase ? "1" : "0") + (d.WholeWord ? "1" : "0");
    if (state == fFindDialogState)
        FindNext(!d.Down);
    else
        Find(d.FindText, d.MatchCase, d.WholeWord, !d.Down, true, fCurrentAllPages);
    // The state is stored after the search, so if that raises, the next press does not take it for
    // a search already begun.
    fFindDialogState = state;
}

// ---------------------------------------------------------------------------------------
// Web links

void TRSPdfViewerInteraction::LoadWebLinks() {
    // The two lists run in parallel: entry i of each belongs to link i of the page, and
    // GetWebLinkAt uses one index for both.
    fWebLinkRects.clear();
    fWebLinkUrls.clear();
    TPdfPage* p = CurrentPage();
    if (!p)
        return;
    try {
        const int32_t n = p->GetWebLinkCount();
        for (int32_t i = 0; i < n; ++i) {
            TDRectArray rects;
            const int32_t m = p->GetWebLinkRectCount(i);
            for (int32_t j = 0; j < m; ++j)
                rects.push_back(p->GetWebLinkRect(i, j));
            fWebLinkRects.push_back(std::move(rects));
            fWebLinkUrls.push_back(p->GetWebLinkURL(i));
        }
    } catch (...) {
        // The rectangles of a link are stored before its URL is read, so a failure in between
        // would leave the lists of different length; both are emptied together.
        fWebLinkRects.clear();
        fWebLinkUrls.clear();
    }
}

int32_t TRSPdfViewerInteraction::WebLinkIndexAt(int32_t ScrX, int32_t ScrY) {
    for (size_t i = 0; i < fWebLinkRects.size(); ++i)
        for (const TDRect& d : fWebLinkRects[i]) {
            // The links are kept in page coordinates and mapped at each test, so scrolling and
            // zooming need no reload. The right and bottom edges are excluded, which keeps a
            // shared edge from counting for both neighbours; the first link that matches wins.
            const TRect r = PageToScrRect(d);
            if (ScrX >= r.Left && ScrX < r.Right && ScrY >= r.Top && ScrY < r.Bottom)
                return static_cast<int32_t>(i);
        }
    return -1;
}

std::string TRSPdfViewerInteraction::GetWebLinkAt(int32_t ScrX, int32_t ScrY) {
    const int32_t i = WebLinkIndexAt(ScrX, ScrY);
    return i < 0 ? std::string{} : fWebLinkUrls[static_cast<size_t>(i)];
}

// ---------------------------------------------------------------------------------------
// Clipboard

bool TRSPdfViewerInteraction::CopyOrCutText(bool Cut, bool TestOnly) {
    // A focused text field's text (the reduced controller selects no part of it), else the
    // page selection.
    const bool field = fFormFieldFocused && CurrentPageValid();
    const std::string text = field ? FocusedFieldText() : SelText();
    if (text.empty())
        return false;
    // Any text found can be copied, but only a focused field's text can be cut, so testing a cut
    // on a page selection gives false.
    if (TestOnly)
        return !Cut || field;
    OpenPdfClipboard();
    {
        // The closer's block ends before the field is changed, so the clipboard is not held open
        // during the edit.
        TClipboardCloser closer(Clipboard());
        Clipboard().Clear();
        Clipboard().SetData(CF_UNICODETEXT, std::vector<uint8_t>(text.begin(), text.end()));
    }
    // The whole field is emptied, matching the whole text that was copied. A cut of page text has
    // only copied and still gives true.
    if (Cut && field)
        ReplaceFocusedFieldText("");
    return true;
}

bool TRSPdfViewerInteraction::PasteText(bool TestOnly) {
    if (!fFormFieldFocused || !CurrentPageValid() || FocusedField() == nullptr)
        return false;
    // A test opens and reads the clipboard as well, so it can wait and raise just as a real paste
    // does.
    OpenPdfClipboard();
    std::vector<uint8_t> data;
    bool ok;
    {
        TClipboardCloser closer(Clipboard());
        // Unicode text is preferred; plain text is read only when there is none.
        ok = Clipboard().GetData(CF_UNICODETEXT, data) || Clipboard().GetData(CF_TEXT, data);
    }
    if (!ok || TestOnly)
        return ok;
    // The pasted text goes after the field's present text, whatever the caret position.
    return ReplaceFocusedFieldText(FocusedFieldText() + std::string(data.begin(), data.end()));
}

bool TRSPdfViewerInteraction::CanCopyToClipboard() {
    if (!CheckViewer(false, true))
        return false;
    if (CopyOrCutText(false, true))
        return true;
    return fParent->CopySelectionToClipboard(true);
}

bool TRSPdfViewerInteraction::CanCutToClipboard() {
    return CheckViewer(false, true) && CopyOrCutText(true, true);
}

bool TRSPdfViewerInteraction::CanPasteFromClipboard() {
    return CheckViewer(false, true) && PasteText(true);
}

bool TRSPdfViewerInteraction::CopyToClipboard() {
    CheckViewer(true, true);
    bool r = CopyOrCutText(false, false);
    // Without text to copy, the area selected on the page is copied as a picture: the page
    // goes into the view's image first, under the selection.
    if (!r) {
        // Called with true, the view only tests whether an area could be copied. Asking first
        // avoids drawing the page into the image when nothing is selected.
        if (fParent->CopySelectionToClipboard(true)) {
            if (NeedSync())
                SyncToBitmap();
            r = fParent->CopySelectionToClipboard(false);
        }
    }
    // The action event is fired whether or not anything was copied; r alone tells the caller.
    Fire(TRSUserInteractionEvent::rsiPdfAction);
    return r;
}

bool TRSPdfViewerInteraction::CutToClipboard() {
    CheckViewer(true, true);
    // Only a cut from a focused field changes a field: a cut of the page selection copies.
    const bool field = fFormFieldFocused && CurrentPageValid();
    const bool r = CopyOrCutText(true, false);
    Fire(TRSUserInteractionEvent::rsiPdfAction);
    if (r && field)
        Fire(TRSUserInteractionEvent::rsiPdfFieldChanged);
    return r;
}

bool TRSPdfViewerInteraction::PasteFromClipboard() {
    CheckViewer(true, true);
    const bool r = PasteText(false);
    Fire(TRSUserInteractionEvent::rsiPdfAction);
    if (r)
        Fire(TRSUserInteractionEvent::rsiPdfFieldChanged);
    return r;
}

// ---------------------------------------------------------------------------------------
// Mouse and keys

void TRSPdfViewerInteraction::SelectPageAtY(int32_t Y) {
    // Only with all pages shown can the pointer be over a page other than the current one.
    if (!fShowAllPages)
        return;
    const int32_t p = PageAtScreenY(Y);
    if (p != fPageIndex)
        SelectPage(p, false); // between the pages: -1, clamped to the first page
}

bool TRSPdfViewerInteraction::MouseDownExclusive(TMouseButton Button, TShiftState Shift, int32_t X,
                                                 int32_t Y) {
    (void)Shift;
    // Reset before any check, so that an area drag whose release never arrived cannot affect this
    // click.
    fImageSelectionActive = false;
    if (!CheckViewer(false, true) || !CurrentPageValid())
        return false;
    bool result = FormEditingActive() || TextSelectMode();
    // The page under the pointer must become current before any hit test, because character and
    // point lookups work on the current page. The page is checked again below, as it may have
    // changed.
    SelectPageAtY(Y);
    if (Button == TMouseButton::mbLeft) {
        fParent->SetFocus();
        fMouseDown = true;
        fMouseDownPt = TPoint{X, Y};
    }
    if (!CurrentPageValid())
        return result;
    // The form has first claim on a left click. If it takes it, the text selection and the view's
    // selection stay as they are.
    if (FormEditingActive() && Button == TMouseButton::mbLeft && FormLButtonDown(X, Y))
        return result;
    TPdfPage* p = CurrentPage();
    const TDPoint pt = ScrToPagePoint(X, Y);
    // In region mode with a single page shown, the click goes to text only if text selection is on
    // and a character lies within 10 units; elsewhere it begins an area selection. A link under
    // the pointer, tested next, still wins over the area.
    bool textPath = !RegionSelectMode() || fShowAllPages ||
                    (TextSelectMode() && p->GetCharIndexAt(pt.X, pt.Y, 10, 10) >= 0);
    if (!textPath && OnClickLink && WebLinkIndexAt(X, Y) >= 0)
        textPath = true;
    if (textPath) {
        if (TextSelectMode() && !fFormFieldFocused) {
            if (Button != TMouseButton::mbLeft)
                return false;
            // The very large tolerance takes the nearest character, so a drag can begin in a
            // margin.
            const int32_t i = ScrToCharIndex(X, Y, 65535, 65535);
            // The character is stored as the start but left inactive: a plain click drops the old
            // selection, and ExtendSelectionTo activates the new one during the drag.
            SetSelection(false, i, false, i);
        }
    } else {
        // While this flag is set, MouseMoveExclusive and MouseUpExclusive return false, so the
        // viewer does not act on the drag as text.
        fImageSelectionActive = true;
        fTextSelectionActive = false;
        result = false;
    }
    if (result && !fImageSelectionActive)
        fParent->Deselect();
    return result;
}

bool TRSPdfViewerInteraction::ExtendSelectionTo(int32_t X, int32_t Y) {
    const int32_t i = ScrToCharIndex(X, Y, 65535, 65535);
    // If no character is found the former end is kept, so the selection does not collapse.
    const int32_t stop = i >= 0 ? i : fSelStopIndex;
    bool active = true;
    if (stop == fSelStartIndex) {
        // On the start character the selection shows once the pointer crossed its edge.
        const TRect box = PageToScrRect(CurrentPage()->GetCharBox(fSelStartIndex));
        auto inside = [&](TPoint P) {
            return P.X >= box.Left && P.X < box.Right && P.Y >= box.Top && P.Y < box.Bottom;
        };
        // Active means that just one of the two points lies in the character's box. Pressing and
        // releasing within it selects nothing, which is what lets MouseUpExclusive treat the click
        // as one on a link.
        active = inside(fMouseDownPt) != inside(TPoint{X, Y});
    }
    SetSelection(active, fSelStartIndex, false, stop);
    return i >= 0;
}

bool TRSPdfViewerInteraction::MouseMoveExclusive(TShiftState Shift, int32_t X, int32_t Y, bool Captured) {
    (void)Shift, (void)Captured;
    if (!CheckViewer(false, true) || !CurrentPageValid() || !(FormEditingActive() || TextSelectMode()) ||
        fImageSelectionActive)
        return false;
    int32_t cursor = fParent->Cursor();
    bool result = FormEditingActive();
    // Over a form field the field decides the cursor.
    const TPdfFormField* field = result ? FormFieldAt(X, Y) : nullptr;
    if (field) {
        Fire(TRSUserInteractionEvent::rsiPdfHoverField);
        switch (field->FieldType) {
        case TPdfFormFieldType::fftComboBox:
        case TPdfFormFieldType::fftSignature:
            cursor = kCursorHandPoint;
            break;
        case TPdfFormFieldType::fftTextField:
            cursor = kCursorIBeam;
            break;
        default:
            cursor = kCursorDefault;
            break;
        }
    } else if ((OnClickLink || TextSelectMode()) && !fFormFieldFocused) {
        result = true;
        // The order decides: a running drag comes before links, and links before text, so passing
        // over a link while selecting neither shows the hand nor reports a hover.
        if (TextSelectMode() && fMouseDown) {
            if (ExtendSelectionTo(X, Y))
                cursor = kCursorIBeam;
        } else if (OnClickLink && WebLinkIndexAt(X, Y) >= 0) {
            cursor = kCursorHandPoint;
            Fire(TRSUserInteractionEvent::rsiPdfHoverLink);
        } else if (TextSelectMode() && ScrToCharIndex(X, Y, 5, 5) >= 0) {
            cursor = kCursorIBeam;
            Fire(TRSUserInteractionEvent::rsiPdfHoverText);
        } else {
            cursor = kCursorDefault;
            Fire(TRSUserInteractionEvent::rsiPdfHoverOther);
            // Over neither link nor text, the move is claimed only in text mode with all pages
            // shown.
            result = TextSelectMode() && fShowAllPages;
        }
    }
    if (cursor != fParent->Cursor())
        SetToolCursor(cursor);
    else
        RestoreToolCursor();
    return result;
}

bool TRSPdfViewerInteraction::MouseUpExclusive(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    (void)Shift;
    // The button state is cleared before the checks, so an early return cannot leave later moves
    // extending a selection.
    const bool wasDown = fMouseDown;
    fMouseDown = false;
    if (!CheckViewer(false, true) || !CurrentPageValid() || !(FormEditingActive() || TextSelectMode()))
        return false;
    if (fImageSelectionActive) {
        fImageSelectionActive = false;
        return false;
    }
    bool result = false;
    std::string link;
    int32_t linkIndex = -1;
    if (wasDown && Button == TMouseButton::mbLeft) {
        // The release point is applied first, since it settles whether any text is selected. Only
        // when none is does the link lookup below run, so dragging across a link selects its text
        // without following it.
        if (TextSelectMode() && !fFormFieldFocused)
            ExtendSelectionTo(X, Y);
        if (!fTextSelectionActive) {
            linkIndex = WebLinkIndexAt(X, Y);
            link = GetWebLinkAt(X, Y);
        }
        result = !link.empty();
    }
    if (!link.empty() && OnClickLink) {
        OnClickLink(fParent, X, Y, linkIndex, link);
        Fire(TRSUserInteractionEvent::rsiPdfClickedLink);
    }
    Fire(TRSUserInteractionEvent::rsiPdfAction);
    return result;
}

bool TRSPdfViewerInteraction::DoubleClickExclusive(int32_t X, int32_t Y) {
    if (!CheckViewer(false, true) || !TextSelectMode() || !CurrentPageValid())
        return false;
    SelectPageAtY(Y);
    // The tolerance of 10 is far tighter than the one for dragging, so a double click away from
    // text selects nothing.
    const int32_t i = ScrToCharIndex(X, Y, 10, 10);
    if (i < 0)
        return false;
    const bool r = SelectWord(i, false);
    // With the button counted as released, the mouse-up that follows does not run
    // ExtendSelectionTo and shrink the word just selected.
    fMouseDown = false;
    return r;
}

void TRSPdfViewerInteraction::VirtualKey(uint32_t VKey, uint32_t KeyData, bool KeyDown) {
    (void)KeyData;
    if (!CheckViewer(false, true) || !CurrentPageValid() || !KeyDown)
        return;
    bool handled = false;
    const bool shortcuts = fParent->KeyboardShortcuts();
    const TShiftState s = GetShiftState();
    const bool ctrlOnly = s.Contains(TShiftStateItem::ssCtrl) && !s.Contains(TShiftStateItem::ssShift) &&
                          !s.Contains(TShiftStateItem::ssAlt);
    // A focused field gets the key first. What neither the field nor its clipboard and undo keys
    // take falls through to the page shortcuts below.
    if (FormEditingActive() && fFormFieldFocused) {
        if (FormKeyDown(VKey))
            return;
        // The clipboard keys of a focused field, with the shortcuts on.
        if (shortcuts && ctrlOnly && (VKey == vkZ || VKey == vkY)) {
            VKey == vkZ ? FormUndo() : FormRedo();
            return;
        }
        if (shortcuts && ctrlOnly && (VKey == vkC || VKey == vkInsert || VKey == vkX || VKey == vkV)) {
            if (VKey == vkV)
                PasteFromClipboard();
            else if (VKey == vkX)
                CutToClipboard();
            else
                CopyToClipboard();
            // The clipboard methods have fired their own events, so leaving here avoids a second
            // rsiPdfAction.
            return;
        }
    }
    if (TextSelectMode() && shortcuts && (VKey == vkA || VKey == vkC)) {
        handled = true;
        // Here Ctrl+C copies text only; the picture fallback of CopyToClipboard is not used.
        if (ctrlOnly && VKey == vkA)
            SelectAll();
        else if (ctrlOnly && VKey == vkC)
            CopyOrCutText(false, false);
    }
    // Page keys step through the document's pages.
    if (!handled && shortcuts && (fShowAllPages || !fOptions.Contains(TRSPdfOption::rspoAutoButtons))) {
        switch (VKey) {
        case vkPrior:
            // On the first page this asks for -1, which SelectPage clamps to the first page. The
            // page keys leave handled false, so no rsiPdfAction is fired for them here.
            SelectPage(fPageIndex - 1, true);
            break;
        case vkNext:
            SelectPage(fPageIndex + 1, true);
            break;
        case vkHome:
            SelectPage(0, true);
            break;
        case vkEnd:
            SelectPage(PageCount() - 1, true);
            break;
        default:
            break;
        }
    }
    if (handled)
        Fire(TRSUserInteractionEvent::rsiPdfAction);
}

} // namespace rs
