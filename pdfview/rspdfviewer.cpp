// The PDF viewer: its document, its pages and their layout on the view.
#include "rspdfviewer.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "classes.h"
#include "controls.h"
#include "filesearch.h"
#include "menus.h"
#include "rastrumio.h"
#include "rastrumview.h"
#include "rsdefs.h"
#include "rsioparams.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rspdfium.h"
#include "syscolors.h"

namespace rs {

namespace {

// The flag each option adds to a rendering.
constexpr int32_t kOptionFlags[] = {
    0,      // rspoAutoButtons
    0x01,   // rspoAnnotations
    0x02,   // rspoOptimizeForLCD
    0x08,   // rspoGrayScale
    0x04,   // rspoNoNativeText
    0x400,  // rspoForceHalfTone
    0x800,  // rspoPrinting
    0x7000, // rspoNoSmoothing
};

// A half turn keeps the page's width and height in place, so just the two quarter turns count
// here. Code that measures a page swaps its sides when this is true.
bool Turned(TRSPdfPageRotation R) {
    return R == TRSPdfPageRotation::rspr90Clockwise || R == TRSPdfPageRotation::rspr270Clockwise;
}

// The fallback of 72 makes one page point one pixel at 100% zoom.
int32_t ViewerDpi() {
    const int32_t d = GetGlobalSettings()->PdfViewerDefaults()->DPI();
    return d > 0 ? d : 72;
}

} // namespace

// Each option's enum value is its index into kOptionFlags, so the table's order and the loop bound
// of 8 must change together with the enum. Annotations with gray scale give 0x01 | 0x08 = 0x09;
// rspoAutoButtons adds 0 because it concerns the view's buttons, not the drawing.
int32_t PdfRenderFlags(const TRSPdfOptions& Options) {
    int32_t f = 0;
    for (int i = 0; i < 8; ++i)
        if (Options.Contains(static_cast<TRSPdfOption>(i)))
            f |= kOptionFlags[i];
    return f;
}

// Swaps the red and blue bytes, since TColor keeps red lowest and the engine's 0xAARRGGBB keeps
// blue lowest, and sets full alpha. For example 0x112233 becomes 0xFF332211.
uint32_t PdfPaperColor(TColor Color) {
    const auto c = static_cast<uint32_t>(ColorToRGB(Color));
    return 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}

// Joins rectangles that follow each other in the array and lie on one line, changing Rects in
// place. Just neighbours in array order are compared, so the caller's order decides what can
// merge. With Tolerance 2, spans 10 to 50 and 51 to 90 of equal top and bottom become one span 10
// to 90. A Tolerance below 1 turns merging off.
void MergePdfTextRects(TDRectArray& Rects, double Tolerance) {
    if (Tolerance < 1 || Rects.size() < 2)
        return;
    size_t i = 0;
    while (i + 1 < Rects.size()) {
        TDRect& a = Rects[i];
        const TDRect& b = Rects[i + 1];
        if (std::fabs(a.Top - b.Top) <= Tolerance && std::fabs(a.Bottom - b.Bottom) <= Tolerance &&
            std::fabs(b.Left - a.Right) <= Tolerance) {
            // Page points grow upwards: the top is the larger value.
            a = TDRect{std::min(a.Left, b.Left), std::max(a.Top, b.Top), std::max(a.Right, b.Right),
                       std::min(a.Bottom, b.Bottom)};
            // The index stays put after a merge, so the grown rectangle is compared with the one
            // that now follows it and a whole line can collapse into one. The erase invalidates b,
            // which is bound afresh on the next round.
            Rects.erase(Rects.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        } else {
            ++i;
        }
    }
}

// Starts with the default options but without a document: fDocument and fEditor are created by
// SetEnabled.
TRSPdfViewerInteraction::TRSPdfViewerInteraction(TRastrumView* Parent) : TRSUserInteraction(Parent) {
    fOptions = GetGlobalSettings()->PdfViewerDefaults()->Options();
}

TRSPdfViewerInteraction::~TRSPdfViewerInteraction() {
    // The view may have been given another mapper meanwhile, so it is cleared just when it is
    // still this object; left in place it would dangle.
    if (fParent && fParent->LayerMapper() == this)
        fParent->SetLayerMapper(nullptr);
}

// ---------------------------------------------------------------------------------------
// Validity, events, switching on and off

bool TRSPdfViewerInteraction::CheckViewer(bool Raise, bool NeedParent) const {
    // The document is tested before the view, so a disabled viewer reports "not active" even when
    // it has no view either. With Raise false the same tests answer quietly, which is how the
    // property setters turn into no-ops.
    if (!DocValid()) {
        if (Raise)
            throw ERSException(SPdfViewerNotActive());
        return false;
    }
    if (NeedParent && !fParent) {
        if (Raise)
            throw ERSException(SPdfViewNotAssigned());
        return false;
    }
    return true;
}

// Pairs LockUpdate with UnlockUpdate over a scope, so early returns and exceptions release the
// view too. A null View is allowed and makes the lock do nothing.
TRSPdfViewerInteraction::TViewLock::TViewLock(TRastrumView* View) : V(View) {
    if (V)
        V->LockUpdate();
}

TRSPdfViewerInteraction::TViewLock::~TViewLock() {
    if (V)
        V->UnlockUpdate();
}

void TRSPdfViewerInteraction::UpdateView() {
    if (fParent)
        fParent->Update();
}

void TRSPdfViewerInteraction::Fire(TRSUserInteractionEvent Event, int32_t Info) {
    if (fParent)
        FireUserInteractionEvent(Event, Info);
}

// Switching on creates the document and its editor, makes this object the view's layer mapper and
// reopens the view's image as a document if its name looks like a PDF. Switching off undoes this
// and forgets the cached layout.
void TRSPdfViewerInteraction::SetEnabled(bool Value) {
    if (Value == fEnabled)
        return;
    // Asked before anything changes, so an exception from here leaves the viewer switched off as
    // it was.
    if (Value)
        CheckPdfiumAvailable(true, true);
    TViewLock lock(fParent);
    fEnabled = Value;
    if (Value && !fDocument) {
        fDocument = std::make_unique<TPdfDocument>();
        // The editor is built on a reference to *fDocument, so it must be created after the
        // document and released before it, as the switch-off branch below does.
        fEditor = std::make_unique<TRSPdfDocumentEditor>(*fDocument);
        fEditor->OnDocChanged = [this] { PagesEdited(); };
    }
    if (fParent)
        fParent->SetLayerMapper(Value ? this : nullptr);
    if (!Value) {
        // The focus flag is cleared and the field editor placed anew while the document still
        // exists.
        fFormFieldFocused = false;
        PlaceFieldEditor();
        fEditor.reset();
        fDocument.reset();
        DropPageBitmaps();
        fDrawRectsValid = false;
        fDocumentSize = TPoint{0, 0};
        return;
    }
    if (fParent) {
        // The name the view's image came from, read before emptying the view clears it.
        const std::string name = fParent->IO().Params().FileName();
        fParent->Blank();
        TRSMouseInteract g = fParent->MouseInteractGeneral();
        using enum TRSMouseInteractItems;
        // A view already set to one of the two PDF selection modes keeps its setting.
        if (!g.Contains(miPdfSelectText) && !g.Contains(miPdfSelectRgn))
            fParent->SetMouseInteractGeneral(TRSMouseInteract{miPdfSelectText, miPdfSelectRgn});
        if (!name.empty() &&
            (MatchesMask(name, "*.PDF") || MatchesMask(name, "*.PDFA") || MatchesMask(name, "*.EPDF")))
            LoadFromFile(name);
    }
}

// ---------------------------------------------------------------------------------------
// Loading, saving, closing

void TRSPdfViewerInteraction::DocumentLoaded() {
    // Runs after failed loads as well as good ones (see LoadWith), so it must work with a document
    // that holds no pages. Search text and highlights belong to the previous document and are
    // dropped before ResetPageState calls SearchHighlights.
    fPageIndex = 0;
    fHighlightText.clear();
    fHighlightTextRects.clear();
    DropPageBitmaps();
    ResetPageState();
    fDocModified = false;
    UpdateDrawRects(true);
    fWasFormModified = false;
    UpdateNavButtons();
    if (fParent) {
        fParent->SetViewY(0);
        fParent->Update();
        if (fParent->OnImageLoaded)
            fParent->OnImageLoaded(fParent);
        fParent->CallBitmapChangeEvents(TRSChangeType::rsctDocChange);
        Fire(TRSUserInteractionEvent::rsiPdfDocLoaded);
    }
}

// The shared frame of both loaders. It needs an enabled viewer but no view, so documents can be
// loaded without one.
void TRSPdfViewerInteraction::LoadWith(const std::function<void()>& Load) {
    CheckViewer(true, false);
    try {
        Load();
    } catch (...) {
        // A failed load may already have replaced the old document, so page index, bitmaps and
        // layout are reset before the caller sees the exception.
        DocumentLoaded();
        throw;
    }
    DocumentLoaded();
    // Reached on success alone; the document's information goes into the parameters of the view's
    // image.
    if (fParent && fDocument->Active())
        WritePdfMetaData(*fDocument, fParent->IO().Params());
}

void TRSPdfViewerInteraction::LoadFromFile(const std::string& FileName, const std::string& Password) {
    LoadWith([&] { fDocument->LoadFromFile(FileName, Password, fLoadOption); });
}

void TRSPdfViewerInteraction::LoadFromStream(TStream& Stream, const std::string& Password) {
    LoadWith([&] { fDocument->LoadFromStream(Stream, Password); });
}

void TRSPdfViewerInteraction::SaveToFile(const std::string& FileName) {
    CheckViewer(true, false);
    // The modified flags are cleared after the save returns, so a save that raises leaves the
    // document marked as changed.
    fDocument->SaveToFile(FileName, kPdfSaveRemoveSecurity, -1);
    fDocModified = false;
    fWasFormModified = false;
}

void TRSPdfViewerInteraction::SaveToStream(TStream& Stream) {
    CheckViewer(true, false);
    fDocument->SaveToStream(Stream, kPdfSaveRemoveSecurity, -1);
    fDocModified = false;
    fWasFormModified = false;
}

// Empties the document but keeps the object and the enabled state, so another file can be loaded
// without switching the viewer on again.
void TRSPdfViewerInteraction::Close() {
    if (!fDocument)
        return;
    fDocument->Close();
    DropPageBitmaps();
    fPageIndex = 0;
    fFormFieldFocused = false;
    ResetPageState();
    UpdateDrawRects(true);
    if (fParent)
        fParent->Blank();
}

// Resets the current page's state and relays the document out, for changes made behind the
// viewer's back. It goes through DocChanged, so the document counts as modified afterwards.
void TRSPdfViewerInteraction::Update() {
    if (!CheckViewer(false, false))
        return;
    if (fParent)
        fParent->LockUpdate();
    ResetPageState();
    DocChanged();
    if (fParent)
        fParent->UnlockUpdate();
}

// ---------------------------------------------------------------------------------------
// Pages

int32_t TRSPdfViewerInteraction::PageCount() const {
    // Gives 0 without an active document, so loops and index checks built on it need no test of
    // their own.
    return DocValid() && fDocument->Active() ? fDocument->PageCount() : 0;
}

// The flag makes the error event fire once for a page: later calls find it set and return.
void TRSPdfViewerInteraction::MarkPageLoadError(int32_t Index) {
    if (!fDocument || Index < 0 || Index >= fDocument->PageCount())
        return;
    TPdfPage& p = fDocument->PageObject(Index);
    if (p.LoadError())
        return;
    p.SetLoadError(true);
    Fire(TRSUserInteractionEvent::rsiPdfError, Index);
}

// Null stands for no document, an index out of range or a page that failed before. The failure
// flag is tested ahead of Open, so a broken page is not tried again on each repaint or layout.
// RaiseOnError matters for the first failure alone; after that the flag gives null.
TPdfPage* TRSPdfViewerInteraction::GetPageChecked(int32_t Index, bool Open, bool RaiseOnError) {
    if (!DocValid() || !fDocument->Active() || Index < 0 || Index >= fDocument->PageCount())
        return nullptr;
    try {
        TPdfPage& p = fDocument->PageObject(Index);
        if (p.LoadError())
            return nullptr;
        if (Open)
            p.Open();
        return &p;
    } catch (...) {
        MarkPageLoadError(Index);
        if (RaiseOnError)
            throw;
        return nullptr;
    }
}

TPdfPage* TRSPdfViewerInteraction::CurrentPage() {
    return GetPageChecked(PageIndex(), false, false);
}

TPdfPage& TRSPdfViewerInteraction::GetPage(int32_t Index) {
    // The first failure rethrows the engine's own exception; a page already flagged, or an index
    // out of range, comes back as null and becomes SPdfPageLoadError.
    TPdfPage* p = GetPageChecked(Index, false, true);
    if (!p)
        throw ERSException(SPdfPageLoadError(Index));
    return *p;
}

// Unlike CurrentPage this opens the page, so true means that it could really be loaded. A failure
// is recorded and reported through MarkPageLoadError.
bool TRSPdfViewerInteraction::CurrentPageValid() {
    if (!DocValid() || !fDocument->Active() || fPageIndex >= fDocument->PageCount())
        return false;
    try {
        TPdfPage& p = fDocument->PageObject(fPageIndex);
        if (p.LoadError())
            return false;
        p.Open();
        return true;
    } catch (...) {
        MarkPageLoadError(fPageIndex);
        return false;
    }
}

// The first page's size stands in for pages that are not or cannot be read. NoDefault must be true
// here: PageViewSize falls back to this method, and the two would otherwise call each other
// without end when page 0 is unreadable.
TDPoint TRSPdfViewerInteraction::DefaultPageSize() {
    TDPoint s = PageViewSize(0, true);
    if (Turned(fViewRotation))
        std::swap(s.X, s.Y); // back to the page's own sides
    // The fallback is in the page's own orientation, hence the swaps around it: an unreadable
    // first page gives 400 x 600 upright and 600 x 400 under a quarter turn.
    if (s.X <= 0)
        s = TDPoint{400, 600};
    if (Turned(fViewRotation))
        std::swap(s.X, s.Y);
    return s;
}

// The page's size in pixels at 100% zoom, with the view's rotation applied. At 96 DPI a page 612
// points wide is 96 x 612 / 72 = 816 pixels.
TDPoint TRSPdfViewerInteraction::PageViewSize(int32_t Idx, bool NoDefault) {
    TDPoint s{0, 0};
    bool usable = false;
    // Taken before the page is touched, since measuring may load it and the answer would then be
    // useless for deciding whether to close it.
    const bool wasLoaded = fDocument && fDocument->IsPageLoaded(Idx);
    if (TPdfPage* p = GetPageChecked(Idx, false, false)) {
        try {
            const double dpi = ViewerDpi();
            s = TDPoint{dpi * p->Width() / 72.0, dpi * p->Height() / 72.0};
            // Pages opened only to be measured are closed again; the current one stays.
            if (!wasLoaded && Idx != fPageIndex)
                p->Close();
            // Set last, so a failure halfway through measuring falls to the default size and not
            // to a half-filled one.
            usable = true;
        } catch (...) {
            MarkPageLoadError(Idx);
        }
    }
    if (!usable)
        return NoDefault ? TDPoint{0, 0} : DefaultPageSize();
    if (Turned(fViewRotation))
        std::swap(s.X, s.Y);
    return s;
}

int32_t TRSPdfViewerInteraction::PageWidth() {
    return RoundToInt32(PageViewSize(PageIndex(), true).X);
}

int32_t TRSPdfViewerInteraction::PageHeight() {
    return RoundToInt32(PageViewSize(PageIndex(), true).Y);
}

// Makes a page current. Out-of-range indexes are clamped, and choosing the current page again does
// nothing and fires no events. With DoUpdate false the view is not scrolled, which the scroll
// handling relies on.
void TRSPdfViewerInteraction::SelectPage(int32_t PgIndex, bool DoUpdate) {
    const int32_t n = PageCount();
    PgIndex = std::clamp(PgIndex, 0, std::max(0, n - 1));
    if (!DocValid() || PgIndex == fPageIndex)
        return;
    const bool withView = DoUpdate && fParent;
    if (withView) {
        fParent->LockUpdate();
        fTextSelectionActive = false;
    }
    // The old page is closed while fPageIndex still names it. The test against n covers a page
    // count that has shrunk below the old index.
    if (fPageIndex < n && fDocument->IsPageLoaded(fPageIndex))
        fDocument->Pages(fPageIndex).Close();
    fPageIndex = PgIndex;
    // Must follow the new index, because the page state is rebuilt for the current page.
    ResetPageState();
    if (withView) {
        UpdateNavButtons();
        ScrollToPage(PgIndex, true);
        fParent->UnlockUpdate();
    }
    if (fParent) {
        Fire(TRSUserInteractionEvent::rsiPdfAction);
        Fire(TRSUserInteractionEvent::rsiPdfPageLoaded);
        if (fParent->OnImageLoaded)
            fParent->OnImageLoaded(fParent);
        fParent->CallBitmapChangeEvents(TRSChangeType::rsctLayerSelection);
    }
}

bool TRSPdfViewerInteraction::SeekButtonClick(bool Forward, bool ToEnd) {
    if (!CheckViewer(false, true))
        return false;
    if (ToEnd)
        SelectPage(Forward ? PageCount() - 1 : 0, true);
    else
        SelectPage(PageIndex() + (Forward ? 1 : -1), true);
    return true;
}

// Gives -1 without a viewer, 2 when there is a page in that direction and 1 when there is none. On
// the last of 5 pages, Forward tests 4 < 4 and gives 1.
int32_t TRSPdfViewerInteraction::SeekButtonState(bool Forward) {
    if (!CheckViewer(false, true))
        return -1;
    return (Forward ? PageIndex() < PageCount() - 1 : PageIndex() > 0) ? 2 : 1;
}

void TRSPdfViewerInteraction::ShowNavButtons(bool Previous, bool Next) {
    if (!fParent)
        return;
    for (const auto& t : fParent->UserInteractions())
        t->ShowPageButtons(Previous, Next);
}

// Does nothing in the continuous view or without rspoAutoButtons, so it cannot hide buttons shown
// earlier. Callers that change either setting hide them first with ShowNavButtons(false, false).
void TRSPdfViewerInteraction::UpdateNavButtons() {
    if (fParent && !fShowAllPages && fOptions.Contains(TRSPdfOption::rspoAutoButtons))
        ShowNavButtons(PageIndex() > 0, PageIndex() < PageCount() - 1);
}

// Drops what belongs to one page (selection, highlights, links, field focus) and rebuilds it for
// the current one. It ends by drawing the page into the view's image when automatic syncing asks
// for it.
void TRSPdfViewerInteraction::ResetPageState() {
    fSelStartIndex = fSelStopIndex = 0;
    fTextSelectionActive = fImageSelectionActive = false;
    fFormSelectedRects.clear();
    SearchHighlights();
    LoadWebLinks();
    fBitmapSynced = false;
    fFormFieldFocused = false;
    PlaceFieldEditor();
    InvalidateView();
    Fire(TRSUserInteractionEvent::rsiPdfViewChanged);
    if (fAutoSync && NeedSync()) {
        try {
            SyncToBitmap();
        } catch (...) {
            // A page that cannot be drawn leaves the image as it was.
        }
    }
}

void TRSPdfViewerInteraction::InvalidateView() {
    // -1 matches no page index, so no page counts as drawn.
    fDrawnPageIndex = -1;
    UpdateView();
}

// Layout and page bitmaps are dropped before the events fire, so a handler that asks for sizes or
// positions gets those of the changed document.
void TRSPdfViewerInteraction::DocChanged() {
    UpdateDrawRects(true);
    // The same page numbers may show other pages now.
    DropPageBitmaps();
    fDocModified = true;
    Fire(TRSUserInteractionEvent::rsiPdfDocChanged);
    if (fParent)
        fParent->CallBitmapChangeEvents(TRSChangeType::rsctDocChange);
    UpdateView();
}

// ---------------------------------------------------------------------------------------
// Properties

void TRSPdfViewerInteraction::SetShowAllPages(bool Value) {
    fShowAllPages = Value;
    // Both modes share fDrawRects, but the single-page path stores its one rectangle without
    // touching the key or this flag. Without the reset, returning to the continuous view at the
    // same zoom and offset would take that lone rectangle for the full layout.
    fDrawRectsValid = false;
    if (CheckViewer(false, true)) {
        TViewLock lock(fParent);
        fParent->Deselect();
        fParent->SetMouseInteractGeneral(fParent->MouseInteractGeneral());
        ShowNavButtons(false, false);
        UpdateNavButtons();
    }
}

void TRSPdfViewerInteraction::SetPageSpacing(int32_t Value) {
    if (!CheckViewer(false, false))
        return;
    // Spacing below 2 means no gap at all, as the layout methods test for 2 or more.
    fPageSpacing = Value;
    UpdateDrawRects(true);
    UpdateView();
}

void TRSPdfViewerInteraction::SetPageFrameColor(TColor Value) {
    if (!CheckViewer(false, false))
        return;
    fPageFrameColor = Value;
    UpdateView();
}

void TRSPdfViewerInteraction::SetViewRotation(TRSPdfPageRotation Value) {
    if (!CheckViewer(false, false))
        return;
    fViewRotation = Value;
    // A quarter turn swaps the sides of each page, so the cached document size goes too. This
    // comes before ResetPageState, which may already draw the page.
    UpdateDrawRects(true);
    DropPageBitmaps();
    ResetPageState();
    if (fParent)
        fParent->CallBitmapChangeEvents(TRSChangeType::rsctDocChange);
    UpdateView();
}

void TRSPdfViewerInteraction::SetOptions(const TRSPdfOptions& Value) {
    if (Value == fOptions)
        return;
    // Compared before fOptions is overwritten, so the buttons are touched just when their own
    // option changed.
    const bool buttons =
        Value.Contains(TRSPdfOption::rspoAutoButtons) != fOptions.Contains(TRSPdfOption::rspoAutoButtons);
    fOptions = Value;
    // Options feed the rendering flags, so bitmaps drawn under the old ones are stale.
    DropPageBitmaps();
    TViewLock lock(fParent);
    if (buttons) {
        ShowNavButtons(false, false);
        UpdateNavButtons();
    }
    UpdateView();
}

void TRSPdfViewerInteraction::SetPageColor(TColor Value) {
    fPageColor = Value;
    DropPageBitmaps();
    UpdateView();
}

void TRSPdfViewerInteraction::SetAutoSync(bool Value) {
    fAutoSync = Value;
    // A drawing error reaches the caller here, unlike in ResetPageState, which swallows it.
    if (Value && NeedSync())
        SyncToBitmap();
}

// ---------------------------------------------------------------------------------------
// Layout

void TRSPdfViewerInteraction::UpdateDrawRects(bool PageDimsChange) {
    fDrawRectsValid = false;
    if (PageDimsChange)
        fDocumentSize = TPoint{0, 0};
}

// Adds up the stacked pages, unzoomed. -1 measures the whole document and caches it; otherwise the
// sum stops above page UpToPage, so its Y is that page's top. With spacing 10 and pages 800 high,
// UpToPage 2 gives 2 x (800 + 10) + 10 = 1630.
TPoint TRSPdfViewerInteraction::CalcDocumentSize(int32_t UpToPage) {
    double w = 0, h = 0;
    const int32_t n = PageCount();
    // Pages far beyond the current one are not opened: the default size stands in.
    const int32_t readTo = std::max(PageIndex(), UpToPage) + 250;
    for (int32_t i = 0; i < n; ++i) {
        if (UpToPage >= 0 && i >= UpToPage)
            break;
        const TDPoint s = i > readTo ? DefaultPageSize() : PageViewSize(i, false);
        w = std::max(w, s.X);
        h += s.Y;
        if (fPageSpacing >= 2)
            h += fPageSpacing;
    }
    if (n > 0 && fPageSpacing > 1)
        h += fPageSpacing; // the gap above the first page
    const TPoint r{RoundToInt32(w), RoundToInt32(h)};
    if (UpToPage == -1) {
        fDocumentSize = r;
        // Remembers how far real sizes were read. Measured at page 0 this is 250, and DocumentSize
        // measures again from page 240 on, before the estimated sizes come into reach.
        fDocumentSizeMaxChecked = std::max(PageIndex(), -1) + 250;
    }
    return r;
}

TPoint TRSPdfViewerInteraction::DocumentSize() {
    if (!DocValid())
        return TPoint{0, 0};
    if (fDocumentSize.Y < 1 || PageIndex() >= fDocumentSizeMaxChecked - 10)
        return CalcDocumentSize(-1);
    return fDocumentSize;
}

TPoint TRSPdfViewerInteraction::ViewSize() {
    if (!DocValid())
        return TPoint{0, 0};
    if (fShowAllPages)
        return DocumentSize();
    if (PageCount() == 0)
        return TPoint{0, 0};
    const TDPoint s = PageViewSize(PageIndex(), false);
    return TPoint{RoundToInt32(s.X), RoundToInt32(s.Y)};
}

// Y is the page's top in unzoomed pixels. In the continuous view X is the width of the widest page
// above it, not a left edge.
TPoint TRSPdfViewerInteraction::PageOrigin(int32_t Idx) {
    return fShowAllPages ? CalcDocumentSize(Idx) : TPoint{0, 0};
}

bool TRSPdfViewerInteraction::ExtentExclusive(int32_t& Width, int32_t& Height) {
    if (!DocValid())
        return false;
    const TPoint s = ViewSize();
    Width = s.X;
    Height = s.Y;
    return true;
}

// Fills fDrawRects in client coordinates: one rectangle for the current page in single-page mode,
// one for each page in the continuous view.
void TRSPdfViewerInteraction::CalcDrawRects() {
    if (!fParent || !DocValid())
        return;
    TRastrumView& v = *fParent;
    const double zx = v.ZoomX(), zy = v.ZoomY();
    // Where the document's top left corner lies on the client, after centring and scrolling.
    const double offX = v.OffsetX() - v.ViewX(), offY = v.OffsetY() - v.ViewY();
    if (!fShowAllPages) {
        const TDPoint s = PageViewSize(PageIndex(), false);
        fDrawRects.assign(1, TRect{RoundToInt32(offX), RoundToInt32(offY),
                                   RoundToInt32(offX + s.X * zx / 100), RoundToInt32(offY + s.Y * zy / 100)});
        return;
    }
    // The continuous rectangles stand while nothing they depend on changed.
    std::vector<double> key{zx, zy, offX, offY, static_cast<double>(v.ClientHeight())};
    if (fDrawRectsValid && key == fDrawRectsKey)
        return;
    const int32_t n = PageCount();
    const double gap = fPageSpacing >= 2 ? fPageSpacing * zy / 100 : 0;
    const double docW = DocumentSize().X * zy / 100;
    const int32_t ch = v.ClientHeight();
    // Four times -1 marks a page out of sight, which PageVisible looks for.
    fDrawRects.assign(static_cast<size_t>(n), TRect{-1, -1, -1, -1});
    // Spacing 10 at 50% zoom gives a gap of 5; a page 800 high takes 400, so page 0 starts at 5
    // and page 1 at 5 + 400 + 5 = 410, before the offset is added.
    double y = gap;
    for (int32_t i = 0; i < n; ++i) {
        const double top = offY + y;
        if (top > ch)
            break; // this page and the ones below it are out of sight: no sizes read
        const TDPoint s = PageViewSize(i, false);
        const double w = s.X * zx / 100, h = s.Y * zy / 100;
        // Pages wholly above the client keep the mark, but their height was still needed to place
        // the ones below.
        if (top + h >= 0) {
            const double left = offX + (docW - w) / 2;
            fDrawRects[static_cast<size_t>(i)] =
                TRect{RoundToInt32(left), RoundToInt32(top), RoundToInt32(left + w), RoundToInt32(top + h)};
        }
        y += h + gap;
    }
    fDrawRectsKey = std::move(key);
    fDrawRectsValid = true;
}

// In single-page mode the current page's rectangle is returned for every valid Idx, so callers
// asking about another page must check PageVisible themselves.
TRect TRSPdfViewerInteraction::GetPageRect(int32_t Idx) {
    if (Idx < 0 || Idx >= PageCount() || !fParent)
        return TRect{-1, -1, -1, -1};
    CalcDrawRects();
    if (fShowAllPages)
        return Idx < static_cast<int32_t>(fDrawRects.size()) ? fDrawRects[static_cast<size_t>(Idx)]
                                                             : TRect{-1, -1, -1, -1};
    return fDrawRects.empty() ? TRect{-1, -1, -1, -1} : fDrawRects[0];
}

// X is in pixels at 100% zoom, not in page points. With the page's left edge at 20 and 150% zoom,
// 100 maps to 20 + 150 = 170.
int32_t TRSPdfViewerInteraction::XPage2Scr(double X) {
    if (!fParent || !CurrentPage())
        return 0;
    return RoundToInt32(GetPageRect(PageIndex()).Left + X * fParent->ZoomX() / 100);
}

int32_t TRSPdfViewerInteraction::YPage2Scr(double Y) {
    if (!fParent || !CurrentPage())
        return 0;
    return RoundToInt32(GetPageRect(PageIndex()).Top + Y * fParent->ZoomY() / 100);
}

// Maps between the client and the current page in the continuous view. False means that Result was
// not set, as in single-page mode.
bool TRSPdfViewerInteraction::MapLayerCoord(bool Vertical, bool ToScreen, int32_t V, int32_t& Result) {
    if (!fShowAllPages || !CheckViewer(false, true) || PageCount() == 0)
        return false;
    const TRastrumView& v = *fParent;
    const double z = Vertical ? v.ZoomY() : v.ZoomX();
    double origin = 0;
    if (PageVisible(PageIndex(), true)) {
        const TRect r = GetPageRect(PageIndex());
        origin = Vertical ? r.Top : r.Left;
    } else if (Vertical) { // out of sight: where the layout puts it
        // A page out of sight has no usable rectangle, so its origin is worked out from the
        // heights above it.
        origin = v.OffsetY() - v.ViewY() + PageOrigin(PageIndex()).Y * z / 100;
    } else {
        const double w = PageViewSize(PageIndex(), false).X * z / 100;
        origin = v.OffsetX() - v.ViewX() + (DocumentSize().X * v.ZoomY() / 100 - w) / 2;
    }
    // Rounds towards the screen but truncates on the way back, so the screen pixels covering one
    // page pixel give the same answer. At 200% with origin 10, page pixel 5 maps to 20, and both
    // 20 and 21 map back to 5.
    Result = ToScreen ? RoundToInt32(origin + V * z / 100) : TruncToInt32((V - origin) * 100 / z);
    return true;
}

int32_t TRSPdfViewerInteraction::XScr2Page(int32_t X) {
    if (!fParent || !CurrentPage())
        return 0;
    return TruncToInt32((X - GetPageRect(PageIndex()).Left) * 100.0 / fParent->ZoomX());
}

int32_t TRSPdfViewerInteraction::YScr2Page(int32_t Y) {
    if (!fParent || !CurrentPage())
        return 0;
    return TruncToInt32((Y - GetPageRect(PageIndex()).Top) * 100.0 / fParent->ZoomY());
}

// A negative Idx means the current page. The mark for a page out of sight has equal sides, so it
// fails the size test and gives null.
TPdfPage* TRSPdfViewerInteraction::PageOnScreen(int32_t Idx, TRect& R) {
    TPdfPage* p = GetPageChecked(Idx < 0 ? PageIndex() : Idx, false, false);
    R = GetPageRect(Idx < 0 ? PageIndex() : Idx);
    return p && R.Right > R.Left && R.Bottom > R.Top ? p : nullptr;
}

// Map(page, X, Y, Width, Height, rotation) over page Idx's rectangle on the client; None
// without one.
template <typename TResult, typename TMap>
TResult TRSPdfViewerInteraction::MapOnPage(int32_t Idx, TResult None, TMap&& Map) {
    // The rotation is cast by value, so TRSPdfPageRotation and TPdfPageRotation must list the same
    // turns in the same order.
    TRect r;
    TPdfPage* p = PageOnScreen(Idx, r);
    return p ? Map(*p, r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top,
                   static_cast<TPdfPageRotation>(fViewRotation))
             : None;
}

// The result is in page points, counted from the page's own origin. (0, 0) also stands for a page
// that is not on screen, so callers that must tell the two apart need PageVisible.
TDPoint TRSPdfViewerInteraction::ScrToPagePoint(int32_t X, int32_t Y, int32_t Idx) {
    return MapOnPage(Idx, TDPoint{0, 0},
                     [&](TPdfPage& P, int32_t L, int32_t T, int32_t W, int32_t H, TPdfPageRotation Rot) {
                         return P.DeviceToPage(L, T, W, H, X, Y, Rot);
                     });
}

TDRect TRSPdfViewerInteraction::ScrToPageRect(const TRect& R, int32_t Idx) {
    return MapOnPage(Idx, TDRect{0, 0, 0, 0},
                     [&](TPdfPage& P, int32_t L, int32_t T, int32_t W, int32_t H, TPdfPageRotation Rot) {
                         return P.DeviceToPage(L, T, W, H, R, Rot);
                     });
}

TRect TRSPdfViewerInteraction::PageToScrRect(const TDRect& R, int32_t Idx) {
    return MapOnPage(Idx, TRect{0, 0, 0, 0},
                     [&](TPdfPage& P, int32_t L, int32_t T, int32_t W, int32_t H, TPdfPageRotation Rot) {
                         return P.PageToDevice(L, T, W, H, R, Rot);
                     });
}

// Quick trusts the rectangles as last computed and suits loops that follow one full call. In
// single-page mode the current page is also opened, so a page that cannot be loaded is not
// visible.
bool TRSPdfViewerInteraction::PageVisible(int32_t Idx, bool Quick) {
    if (!Quick)
        CalcDrawRects();
    if (Idx < 0 || Idx >= PageCount())
        return false;
    if (fShowAllPages) {
        if (Idx >= static_cast<int32_t>(fDrawRects.size()))
            return false;
        const TRect& r = fDrawRects[static_cast<size_t>(Idx)];
        return r.Top != -1 || r.Bottom != -1;
    }
    return Idx == PageIndex() && CurrentPageValid();
}

// Walks the stacked layout without fDrawRects, so Y may lie outside the client. A position in a
// gap gives -1: with gap 10 and pages 400 high from offset 0, Y 410 is between pages and Y 420 is
// page 1.
int32_t TRSPdfViewerInteraction::PageAtScreenY(int32_t Y) {
    if (!fParent || !DocValid())
        return -1;
    const TRastrumView& v = *fParent;
    const double zy = v.ZoomY();
    const int32_t gap = fPageSpacing > 1 ? RoundToInt32(fPageSpacing * zy / 100) : 0;
    int32_t top = gap + v.OffsetY() - v.ViewY();
    const int32_t n = PageCount(), ch = v.ClientHeight();
    for (int32_t i = 0; i < n && top <= std::max(Y, ch); ++i) {
        const int32_t h = RoundToInt32(PageViewSize(i, false).Y * zy / 100);
        if (top <= Y && Y < top + h)
            return i;
        top += h + gap;
    }
    return -1;
}

void TRSPdfViewerInteraction::ScrollToPage(int32_t PgIndex, bool ResetPagePos) {
    // In single-page mode the page's origin is 0, so the call moves the view to the top, and just
    // when ResetPagePos asks for it.
    if (!fParent || !(fShowAllPages || ResetPagePos))
        return;
    fParent->SetViewXY(0, RoundToInt32(PageOrigin(PgIndex).Y * fParent->ZoomY() / 100));
}

void TRSPdfViewerInteraction::SetPageToScrollPos(bool ScrollingDown) {
    // A running text selection keeps its page, since SelectPage would clear it. The PageVisible
    // call also refreshes the rectangles, which lets the loops below use the quick test.
    if (!fShowAllPages || fTextSelectionActive || !DocValid() || PageVisible(PageIndex()))
        return;
    const int32_t n = PageCount();
    int32_t found = -1;
    // Takes the visible page nearest to the one left behind: scrolling down from page 3 to where 4
    // and 5 show picks 4, scrolling up to where 1 and 2 show picks 2.
    if (ScrollingDown) {
        for (int32_t i = 0; i < n && found < 0; ++i)
            if (PageVisible(i, true))
                found = i;
    } else {
        for (int32_t i = n - 1; i >= 0 && found < 0; --i)
            if (PageVisible(i, true))
                found = i;
    }
    if (found >= 0)
        SelectPage(found, false);
}

void TRSPdfViewerInteraction::ViewScrolled(bool Down) {
    SetPageToScrollPos(Down);
}

// ---------------------------------------------------------------------------------------
// The registration

TRSPdfViewerInteraction* PdfViewerOf(TRastrumView& View, TRSInteractionTool Tool) {
    // Null when the view has nothing under Tool or something other than a PDF viewer.
    return dynamic_cast<TRSPdfViewerInteraction*>(View.UserInteraction(Tool));
}

void RegisterPdfViewer(TRSInteractionTool Tool) {
    RegisterPdfViewerCommands();
    // The factory makes a separate viewer for each view that asks for the tool, owned by the
    // caller through the returned pointer.
    RegisterUserInteraction(Tool, [](TRastrumView* View) -> std::unique_ptr<TRSUserInteraction> {
        return std::make_unique<TRSPdfViewerInteraction>(View);
    });
}

int32_t RenderPdfViewerPage(TRSBitmap* Bitmap, TRSPdfViewerInteraction& Viewer, int32_t Index,
                            TRSPdfRenderInfo& Info, int32_t MaxWidth, int32_t MaxHeight) {
    // A viewer that is switched off gives 0 and leaves Bitmap and Info alone.
    if (!Viewer.DocValid())
        return 0;
    RenderPdfPage(Bitmap, *Viewer.Document(), Index, Viewer.RenderFlags(), PdfPaperColor(Viewer.PageColor()),
                  static_cast<TPdfPageRotation>(Viewer.ViewRotation()), Info, MaxWidth, MaxHeight);
    // The page count is returned whether or not the page was drawn: an Index beyond the last page
    // leaves Bitmap as it was and still gives the count.
    return Viewer.PageCount();
}

} // namespace rs
