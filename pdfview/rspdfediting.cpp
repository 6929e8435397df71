// Page editing and document information over a shown document.
#include "rspdfediting.h"

#include <algorithm>

#include "classes.h"
#include "rsdefs.h"
#include "rsioparams.h"
#include "rsmessages.h"
#include "sysutils.h"

namespace rs {

// Edits the pages, attachments and information of an open PDF document that the editor reaches
// only through a pointer, so the document must outlive it. For import and export, index lists
// become range text and join the overloads that take a range; imports then meet in ImportFrom and
// exports in Export, while deletions and moves share DeleteSorted. Edits that succeed finish by
// calling DocChanged, after PageIndex has its final value, so a listener sees the document and the
// index in step.
std::string PdfPagesToRange(const std::vector<int32_t>& Pages) {
    std::string r;
    for (int32_t p : Pages) {
        if (!r.empty())
            r += ',';
        // Order and duplicates are kept and nothing is range checked: {4, 0, 0} becomes "5,1,1".
        // MovePages relies on the kept order.
        r += std::to_string(p + 1);
    }
    return r;
}

TRSPDFMetaData ReadPdfMetaData(TPdfDocument& Document) {
    TRSPDFMetaData m;
    if (!Document.Active())
        return m;
    // One try covers all the reads, so the first one that throws ends the rest. If Subject throws,
    // Title and Author keep their values, the later texts stay empty and FileVersion stays 0.
    try {
        m.Title = Document.GetMetaText("Title");
        m.Author = Document.GetMetaText("Author");
        m.Subject = Document.GetMetaText("Subject");
        m.Keywords = Document.GetMetaText("Keywords");
        m.Creator = Document.GetMetaText("Creator");
        m.Producer = Document.GetMetaText("Producer");
        m.CreationDate = Document.GetMetaText("CreationDate");
        m.ModDate = Document.GetMetaText("ModDate");
        m.FileVersion = Document.FileVersion();
    } catch (const std::exception&) {
    }
    return m;
}

// A closed document is not an error here: the texts are then written empty over whatever Params
// held, and the version becomes "0.0". A FileVersion of 20 gives "2.0".
void WritePdfMetaData(TPdfDocument& Document, TIOParams& Params) {
    const TRSPDFMetaData m = ReadPdfMetaData(Document);
    Params.SetPDF_Title(m.Title);
    Params.SetPDF_Author(m.Author);
    Params.SetPDF_Subject(m.Subject);
    Params.SetPDF_Keywords(m.Keywords);
    Params.SetPDF_Creator(m.Creator);
    Params.SetPDF_Producer(m.Producer);
    Params.SetPDF_CreateDate(m.CreationDate);
    Params.SetPDF_ModifyDate(m.ModDate);
    Params.SetPDF_FileVersion(std::to_string(m.FileVersion / 10) + "." + std::to_string(m.FileVersion % 10));
}

// Guards the operations that must not go on without an open document. SetPageRotation and the
// attachment and bookmark queries test Valid() themselves and return quietly instead.
void TRSPdfDocumentEditor::CheckViewer() const {
    if (!Valid())
        throw ERSException(SPdfViewerNotActive());
}

void TRSPdfDocumentEditor::DocChanged() {
    // Set before the callback, so a listener already finds the document marked as modified. The
    // callback is optional, and calling an empty std::function would throw.
    DocModified = true;
    if (OnDocChanged)
        OnDocChanged();
}

bool TRSPdfDocumentEditor::ImportFrom(TPdfDocument& Source, const std::string& Range, int32_t InsertIndex,
                                      bool FollowPage) {
    // The number of inserted pages is taken from the page counts before and after, so the range
    // text need not be parsed here.
    const int32_t oldCount = fDocument->PageCount();
    const bool ok = fDocument->ImportPages(Source, Range, InsertIndex);
    const int32_t newCount = fDocument->PageCount();
    // With PageIndex 3 and two pages inserted at 1, the index becomes 5 and the same page stays
    // current. A negative InsertIndex appends, which moves no existing page, so the index is left
    // alone.
    if (FollowPage && InsertIndex >= 0 && PageIndex >= InsertIndex)
        PageIndex += newCount - oldCount;
    DocChanged();
    return ok;
}

bool TRSPdfDocumentEditor::ImportPages(const std::string& FileName, const std::string& ImportRange,
                                       int32_t InsertIndex, const std::string& Password) {
    CheckViewer();
    // The source lives only for this call. It is loaded before ImportFrom touches the shown
    // document, so a load that throws leaves pages, PageIndex and DocModified as they were.
    TPdfDocument source;
    source.LoadFromFile(FileName, Password, TPdfDocumentLoadOption::dloMMF);
    return ImportFrom(source, ImportRange, InsertIndex, true);
}

bool TRSPdfDocumentEditor::ImportPages(const std::string& FileName, const std::vector<int32_t>& Pages,
                                       int32_t InsertIndex, const std::string& Password) {
    return ImportPages(FileName, PdfPagesToRange(Pages), InsertIndex, Password);
}

bool TRSPdfDocumentEditor::ImportPages(TStream& Stream, const std::string& ImportRange, int32_t InsertIndex,
                                       const std::string& Password) {
    CheckViewer();
    TPdfDocument source;
    source.LoadFromStream(Stream, Password);
    // Catches a load that returns without an exception but leaves no open document, again before
    // anything is changed.
    if (!source.Active())
        throw EPdfException(SPdfDocumentNotOpen());
    return ImportFrom(source, ImportRange, InsertIndex, true);
}

bool TRSPdfDocumentEditor::ImportPages(TStream& Stream, const std::vector<int32_t>& Pages,
                                       int32_t InsertIndex, const std::string& Password) {
    return ImportPages(Stream, PdfPagesToRange(Pages), InsertIndex, Password);
}

bool TRSPdfDocumentEditor::ImportPages(TPdfDocument& Source, const std::string& ImportRange,
                                       int32_t InsertIndex) {
    CheckViewer();
    // FollowPage is false here, unlike in the file and stream overloads, so PageIndex keeps its
    // number even when pages are inserted in front of it.
    return ImportFrom(Source, ImportRange, InsertIndex, false);
}

bool TRSPdfDocumentEditor::ImportPages(TPdfDocument& Source, const std::vector<int32_t>& Pages,
                                       int32_t InsertIndex) {
    return ImportPages(Source, PdfPagesToRange(Pages), InsertIndex);
}

bool TRSPdfDocumentEditor::Export(const std::string& Range, std::vector<uint8_t>& Bytes) {
    CheckViewer();
    TPdfDocument out;
    if (!out.NewDocument())
        return false;
    // The pages go into a fresh document at index 0, so the shown document is only read and
    // neither DocModified nor the callback is involved.
    const bool ok = out.ImportPages(*fDocument, Range, 0);
    out.SaveToBytes(Bytes, kPdfSaveRemoveSecurity, -1);
    return ok;
}

bool TRSPdfDocumentEditor::ExportPages(const std::string& DestFileName, const std::string& ExportRange) {
    std::vector<uint8_t> b;
    // Runs before the file is created, so an exception from Export, such as the one for a closed
    // document, leaves an existing destination file untouched.
    const bool ok = Export(ExportRange, b);
    TFileStream f(DestFileName, fmCreate);
    f.WriteBuffer(b.data(), static_cast<int64_t>(b.size()));
    f.Commit();
    return ok;
}

bool TRSPdfDocumentEditor::ExportPages(const std::string& DestFileName, const std::vector<int32_t>& Pages) {
    return ExportPages(DestFileName, PdfPagesToRange(Pages));
}

bool TRSPdfDocumentEditor::ExportPages(TStream& Dest, const std::string& ExportRange) {
    std::vector<uint8_t> b;
    const bool ok = Export(ExportRange, b);
    Dest.WriteBuffer(b.data(), static_cast<int64_t>(b.size()));
    return ok;
}

bool TRSPdfDocumentEditor::ExportPages(TStream& Dest, const std::vector<int32_t>& Pages) {
    return ExportPages(Dest, PdfPagesToRange(Pages));
}

// The list is taken by value because it gets sorted here, while MovePages still needs its own copy
// in the listed order for the import that follows.
bool TRSPdfDocumentEditor::DeleteSorted(std::vector<int32_t> Pages) {
    // From the highest page down, each once: deleting in the order given would move the later
    // pages under their numbers and delete pages nobody named.
    std::sort(Pages.begin(), Pages.end(), std::greater<>());
    // std::unique drops only neighbouring duplicates, so it depends on the sort above.
    Pages.erase(std::unique(Pages.begin(), Pages.end()), Pages.end());
    const int32_t oldCount = fDocument->PageCount();
    for (int32_t p : Pages) {
        if (p < 0 || p >= fDocument->PageCount())
            continue;
        fDocument->DeletePage(p);
        // A deletion in front of the current page pulls the index down with it; deleting the
        // current page makes the one before it current, or its successor at index 0. With
        // PageIndex 4 and pages 1 and 4 deleted, the index goes to 3 and then 2, which is the
        // former page 3.
        if (PageIndex >= p && PageIndex > 0)
            --PageIndex;
    }
    return fDocument->PageCount() < oldCount;
}

bool TRSPdfDocumentEditor::DeletePages(int32_t PageIdx) {
    return DeletePages(std::vector<int32_t>{PageIdx});
}

bool TRSPdfDocumentEditor::DeletePages(const std::vector<int32_t>& Pages) {
    CheckViewer();
    const bool ok = DeleteSorted(Pages);
    DocChanged();
    return ok;
}

bool TRSPdfDocumentEditor::MovePages(int32_t PageIdx, int32_t DestIndex) {
    return MovePages(std::vector<int32_t>{PageIdx}, DestIndex);
}

bool TRSPdfDocumentEditor::MovePages(const std::vector<int32_t>& Pages, int32_t DestIndex) {
    CheckViewer();
    const int32_t count = fDocument->PageCount();
    // The index one past the last page, so every valid page falls into the group before it.
    if (DestIndex < 0)
        DestIndex = count;
    // Each page once, in the order first listed.
    std::vector<int32_t> before, after;
    for (int32_t p : Pages) {
        if (p < 0 || p >= count || p == DestIndex)
            continue;
        // The pages are split by side because the deletions shift DestIndex only when they lie in
        // front of it, so each group needs its own order of steps.
        auto& side = p < DestIndex ? before : after;
        if (std::find(side.begin(), side.end(), p) == side.end())
            side.push_back(p);
    }
    if (before.empty() && after.empty())
        return false;
    // The pages are taken from a copy of the document as it stood.
    std::vector<uint8_t> bytes;
    fDocument->SaveToBytes(bytes, kPdfSaveNoIncremental, -1);
    TPdfDocument snapshot;
    snapshot.LoadFromBytes(std::move(bytes));
    const int32_t keep = PageIndex;
    bool ok = true;
    // These pages lie behind DestIndex, so deleting them first leaves DestIndex valid for the
    // insertion. The snapshot still has the original numbering, so the listed indexes fit it.
    if (!after.empty())
        ok = DeleteSorted(after) && fDocument->ImportPages(snapshot, PdfPagesToRange(after), DestIndex);
    // Here the insertion comes first: it lands behind the old copies, whose indexes therefore
    // still hold when they are deleted. Moving {0, 3} to 2 in a document of five pages gives
    // 0,1,3,2,4 after the first group and 1,0,3,2,4 after this one.
    if (ok && !before.empty()) {
        int32_t dest = DestIndex;
        // Inserting a page directly behind itself and deleting the old copy would change nothing.
        // One step further swaps it with its successor: moving 1 to 2 in 0,1,2,3 gives 0,2,1,3.
        if (before.size() == 1 && dest == before.front() + 1)
            ++dest;
        ok = fDocument->ImportPages(snapshot, PdfPagesToRange(before), dest) && DeleteSorted(before);
    }
    // DeleteSorted lowered the index for the old copies although the pages came back elsewhere, so
    // the position from before the move is restored.
    PageIndex = keep;
    DocChanged();
    return ok;
}

// A closed document, an index out of range and a page that throws all give rsprNormal, so the
// result alone does not prove that the page exists.
TRSPdfPageRotation TRSPdfDocumentEditor::GetPageRotation(int32_t Index) {
    try {
        if (Valid() && Index >= 0 && Index < fDocument->PageCount())
            return static_cast<TRSPdfPageRotation>(fDocument->Pages(Index).Rotation());
    } catch (const std::exception&) {
    }
    return TRSPdfPageRotation::rsprNormal;
}

void TRSPdfDocumentEditor::SetPageRotation(int32_t Index, TRSPdfPageRotation Value) {
    if (!Valid())
        return;
    if (Index < 0 || Index >= fDocument->PageCount())
        throw ERSException(SPdfPageAccessError());
    TPdfPage& page = fDocument->Pages(Index);
    // Setting the rotation a page already has must not mark the document as modified or trigger a
    // new layout. The two enums are different types, so they are compared by number, and the casts
    // here and in GetPageRotation need their values to match.
    if (static_cast<int32_t>(page.Rotation()) == static_cast<int32_t>(Value))
        return;
    page.SetRotation(static_cast<TPdfPageRotation>(Value));
    DocChanged();
}

int32_t TRSPdfDocumentEditor::AttachmentCount() {
    return Valid() ? fDocument->Attachments().Count() : 0;
}

TRSPdfAttachment TRSPdfDocumentEditor::GetAttachmentInfo(int32_t Index) {
    if (!Valid())
        return {};
    const TPdfAttachment a = fDocument->Attachments().Items(Index);
    // The values fill TRSPdfAttachment by position, so the order of its fields matters here.
    return {a.Name(), static_cast<int32_t>(a.ContentSize()), a.Description()};
}

// Shared frame for both SaveAttachment overloads. Save runs inside the try, so a failure to write
// the destination comes back as false, just like a bad index or a closed document.
bool TRSPdfDocumentEditor::SaveAttachmentTo(int32_t Index,
                                            const std::function<void(const TPdfAttachment&)>& Save) {
    if (!Valid() || Index < 0 || Index >= AttachmentCount())
        return false;
    try {
        Save(fDocument->Attachments().Items(Index));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TRSPdfDocumentEditor::SaveAttachment(int32_t Index, const std::string& DestFileName) {
    // The lambda may capture by reference because SaveAttachmentTo calls it before returning and
    // does not keep it.
    return SaveAttachmentTo(Index, [&](const TPdfAttachment& a) { a.SaveToFile(DestFileName); });
}

bool TRSPdfDocumentEditor::SaveAttachment(int32_t Index, TStream& Dest) {
    return SaveAttachmentTo(Index, [&](const TPdfAttachment& a) { a.SaveToStream(Dest); });
}

// Adds an entry under Name, then lets Load fill it. Failures in either step return false without a
// change notice, but a closed document still raises, since CheckViewer stands outside the try.
bool TRSPdfDocumentEditor::AddAttachmentFrom(const std::string& Name,
                                             const std::function<void(TPdfAttachment&)>& Load) {
    CheckViewer();
    TPdfAttachmentList& list = fDocument->Attachments();
    bool added = false;
    try {
        TPdfAttachment a = list.Add(Name);
        added = true;
        Load(a);
    } catch (const std::exception&) {
        // An attachment that could not receive its content does not stay behind empty.
        try {
            // When Add itself threw, nothing new was created, and looking up the name could find
            // an older attachment. The flag keeps that one from being deleted.
            const int32_t i = added ? list.IndexOf(Name) : -1;
            if (i >= 0)
                list.Delete(i);
        } catch (const std::exception&) {
        }
        return false;
    }
    DocChanged();
    return true;
}

bool TRSPdfDocumentEditor::AddAttachment(const std::string& FileName) {
    return AddAttachmentFrom(ExtractFileName(FileName), [&](TPdfAttachment& a) { a.LoadFromFile(FileName); });
}

bool TRSPdfDocumentEditor::AddAttachment(const std::string& Name, TStream& Stream) {
    return AddAttachmentFrom(Name, [&](TPdfAttachment& a) { a.LoadFromStream(Stream); });
}

// An exception from the list gives false and no change notice; a closed document raises from
// CheckViewer instead.
bool TRSPdfDocumentEditor::DeleteAttachment(int32_t Index) {
    CheckViewer();
    try {
        fDocument->Attachments().Delete(Index);
    } catch (const std::exception&) {
        return false;
    }
    DocChanged();
    return true;
}

std::vector<TRSPdfBookmark> TRSPdfDocumentEditor::GetBookmarks() {
    return Valid() ? fDocument->GetBookmarks() : std::vector<TRSPdfBookmark>{};
}

bool TRSPdfDocumentEditor::HasBookmarks() {
    // Reads the whole outline on each call, as nothing is cached here; a caller that needs the
    // entries as well can call GetBookmarks once and test the result.
    return !GetBookmarks().empty();
}

TRSPDFMetaData TRSPdfDocumentEditor::MetaData() {
    CheckViewer();
    return ReadPdfMetaData(*fDocument);
}

// Has no CheckViewer, unlike MetaData: for a closed document it writes empty texts and "0.0"
// instead of raising.
void TRSPdfDocumentEditor::WriteMetaData(TIOParams& Dest) {
    WritePdfMetaData(*fDocument, Dest);
}

} // namespace rs
