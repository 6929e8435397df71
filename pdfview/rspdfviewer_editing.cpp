// The PDF viewer's page editing and document information: each operation is the document
// editor's (rspdfediting.h), run with the view held; the viewer then follows the edit.
#include <algorithm>

#include "rastrumview.h"
#include "rspdfviewer.h"

namespace rs {

// The new current page is the one the editor ended on, held inside the document as it is now: with
// the editor at 9 and five pages left it becomes 4. The inner max keeps the upper bound at 0 for a
// document without pages, since std::clamp needs bounds in order. The index has to be set before
// the steps below, and the closing scroll uses it.
void TRSPdfViewerInteraction::PagesEdited() {
    fPageIndex = std::clamp(fEditor->PageIndex, 0, std::max(0, PageCount() - 1));
    ResetPageState();
    DocChanged();
    UpdateNavButtons();
    ScrollToPage(fPageIndex, false);
}

// The lambda holds the arguments by reference, so Edit has to run it before returning and must not
// store it. The same holds for the other operations here that go through Edit.
bool TRSPdfViewerInteraction::ImportPages(const std::string& FileName, const std::string& ImportRange,
                                          int32_t InsertIndex, const std::string& Password) {
    return Edit(
        [&](TRSPdfDocumentEditor& E) { return E.ImportPages(FileName, ImportRange, InsertIndex, Password); });
}

// The page list is turned into range text first, so lists and ranges share one path into the
// editor.
bool TRSPdfViewerInteraction::ImportPages(const std::string& FileName, const std::vector<int32_t>& Pages,
                                          int32_t InsertIndex, const std::string& Password) {
    return ImportPages(FileName, PdfPagesToRange(Pages), InsertIndex, Password);
}

bool TRSPdfViewerInteraction::ImportPages(TStream& Stream, const std::string& ImportRange,
                                          int32_t InsertIndex, const std::string& Password) {
    return Edit(
        [&](TRSPdfDocumentEditor& E) { return E.ImportPages(Stream, ImportRange, InsertIndex, Password); });
}

bool TRSPdfViewerInteraction::ImportPages(TStream& Stream, const std::vector<int32_t>& Pages,
                                          int32_t InsertIndex, const std::string& Password) {
    return ImportPages(Stream, PdfPagesToRange(Pages), InsertIndex, Password);
}

// Takes no password, as the source is already a document object and not a file or stream to open.
bool TRSPdfViewerInteraction::ImportPages(TPdfDocument& Source, const std::string& ImportRange,
                                          int32_t InsertIndex) {
    return Edit([&](TRSPdfDocumentEditor& E) { return E.ImportPages(Source, ImportRange, InsertIndex); });
}

bool TRSPdfViewerInteraction::ImportPages(TPdfDocument& Source, const std::vector<int32_t>& Pages,
                                          int32_t InsertIndex) {
    return ImportPages(Source, PdfPagesToRange(Pages), InsertIndex);
}

// Export takes the same way through Edit as the operations that change the document, so whatever
// Edit does around an operation applies here too.
bool TRSPdfViewerInteraction::ExportPages(const std::string& DestFileName, const std::string& ExportRange) {
    return Edit([&](TRSPdfDocumentEditor& E) { return E.ExportPages(DestFileName, ExportRange); });
}

bool TRSPdfViewerInteraction::ExportPages(const std::string& DestFileName,
                                          const std::vector<int32_t>& Pages) {
    return ExportPages(DestFileName, PdfPagesToRange(Pages));
}

bool TRSPdfViewerInteraction::ExportPages(TStream& Dest, const std::string& ExportRange) {
    return Edit([&](TRSPdfDocumentEditor& E) { return E.ExportPages(Dest, ExportRange); });
}

bool TRSPdfViewerInteraction::ExportPages(TStream& Dest, const std::vector<int32_t>& Pages) {
    return ExportPages(Dest, PdfPagesToRange(Pages));
}

// The braces build a list with the one index in it; with parentheses the vector would hold PageIdx
// zeros instead.
bool TRSPdfViewerInteraction::MovePages(int32_t PageIdx, int32_t DestIndex) {
    return MovePages(std::vector<int32_t>{PageIdx}, DestIndex);
}

bool TRSPdfViewerInteraction::MovePages(const std::vector<int32_t>& Pages, int32_t DestIndex) {
    return Edit([&](TRSPdfDocumentEditor& E) { return E.MovePages(Pages, DestIndex); });
}

// The vector type is spelled out to reach the list overload. A bare braced index would pick this
// overload again and recurse without end.
bool TRSPdfViewerInteraction::DeletePages(int32_t PageIdx) {
    return DeletePages(std::vector<int32_t>{PageIdx});
}

bool TRSPdfViewerInteraction::DeletePages(const std::vector<int32_t>& Pages) {
    return Edit([&](TRSPdfDocumentEditor& E) { return E.DeletePages(Pages); });
}

// Without a document the answer is the normal rotation, so a caller can ask at any time; fEditor
// is only touched once DocValid has agreed.
TRSPdfPageRotation TRSPdfViewerInteraction::GetPageRotation(int32_t Index) {
    return DocValid() ? fEditor->GetPageRotation(Index) : TRSPdfPageRotation::rsprNormal;
}

// Without a document the call does nothing and reports nothing. The lambda returns no value here,
// so Edit has to accept such operations as well as those returning bool.
void TRSPdfViewerInteraction::SetPageRotation(int32_t Index, TRSPdfPageRotation Value) {
    if (DocValid())
        Edit([&](TRSPdfDocumentEditor& E) { E.SetPageRotation(Index, Value); });
}

int32_t TRSPdfViewerInteraction::AttachmentCount() {
    return DocValid() ? fEditor->AttachmentCount() : 0;
}

TRSPdfAttachment TRSPdfViewerInteraction::GetAttachmentInfo(int32_t Index) {
    return DocValid() ? fEditor->GetAttachmentInfo(Index) : TRSPdfAttachment{};
}

// Saving only reads the document, so it goes straight to the editor and not through Edit. False
// stands for a missing document as well as for a failed save.
bool TRSPdfViewerInteraction::SaveAttachment(int32_t Index, const std::string& DestFileName) {
    return DocValid() && fEditor->SaveAttachment(Index, DestFileName);
}

bool TRSPdfViewerInteraction::SaveAttachment(int32_t Index, TStream& Dest) {
    return DocValid() && fEditor->SaveAttachment(Index, Dest);
}

bool TRSPdfViewerInteraction::AddAttachment(const std::string& FileName) {
    return Edit([&](TRSPdfDocumentEditor& E) { return E.AddAttachment(FileName); });
}

bool TRSPdfViewerInteraction::AddAttachment(const std::string& Name, TStream& Stream) {
    return Edit([&](TRSPdfDocumentEditor& E) { return E.AddAttachment(Name, Stream); });
}

bool TRSPdfViewerInteraction::DeleteAttachment(int32_t Index) {
    return Edit([&](TRSPdfDocumentEditor& E) { return E.DeleteAttachment(Index); });
}

// An empty list can mean no document as well as a document without bookmarks.
std::vector<TRSPdfBookmark> TRSPdfViewerInteraction::GetBookmarks() {
    return DocValid() ? fEditor->GetBookmarks() : std::vector<TRSPdfBookmark>{};
}

namespace {
// Adds the items depth first: each node is added before its children, and the value AddNode
// returns for it is their parent. Siblings keep the order of the list.
void AddBookmarks(IRSPdfBookmarkTree& Dest, int32_t Parent, const std::vector<TRSPdfBookmark>& Items) {
    for (const TRSPdfBookmark& b : Items)
        AddBookmarks(Dest, Dest.AddNode(Parent, b.Title, b.DestIndex), b.Children);
}
} // namespace

// Without a document the tree keeps what it had; it is not cleared.
void TRSPdfViewerInteraction::GetBookmarks(IRSPdfBookmarkTree& Dest) {
    if (!DocValid())
        return;
    // Read before the tree is cleared, so an exception while reading leaves the old nodes in
    // place.
    const std::vector<TRSPdfBookmark> items = fEditor->GetBookmarks();
    Dest.Clear();
    // The parent -1 stands for the top level.
    AddBookmarks(Dest, -1, items);
}

bool TRSPdfViewerInteraction::HasBookmarks() {
    return DocValid() && fEditor->HasBookmarks();
}

bool TRSPdfViewerInteraction::ContainsForm() {
    return DocValid() && fDocument->Active() && fDocument->FormType() > 0;
}

// Unlike the queries above there is no fallback value: the result of CheckViewer is not looked at,
// and the next line relies on the check not returning when there is no document.
TRSPDFMetaData TRSPdfViewerInteraction::MetaData() {
    CheckViewer(true, false);
    return fEditor->MetaData();
}

void TRSPdfViewerInteraction::WriteMetaData(TIOParams& Dest) {
    CheckViewer(true, false);
    fEditor->WriteMetaData(Dest);
}

} // namespace rs
