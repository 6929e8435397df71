#pragma once
// Page editing and document information of a shown PDF document: pages imported from other
// documents, exported, moved, deleted and rotated; attachments; the outline; the metadata.
// The viewer owns one editor over its document and forwards its operations to it; the editor
// keeps the current page index in step with the edits. Every edit changes the document in
// memory only (nothing reaches a file until the document is saved), sets DocModified and
// calls OnDocChanged.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rspdfdocument.h"

namespace rs {

class TIOParams;
class TStream;

// An attachment as the viewer lists it.
struct TRSPdfAttachment {
    std::string Name;
    int32_t SizeBytes = 0;
    std::string Description;
};

// The document information, as stored in the document.
struct TRSPDFMetaData {
    std::string Title, Author, Subject, Keywords, Creator, Producer, CreationDate, ModDate;
    int32_t FileVersion = 0; // major x 10 + minor
};

// The information of an open document (empty for a closed one; what cannot be read stays
// empty).
TRSPDFMetaData ReadPdfMetaData(TPdfDocument& Document);
// The document information into the I/O parameters: PDF_Title ... PDF_ModifyDate and
// PDF_FileVersion ("1.7" for 17).
void WritePdfMetaData(TPdfDocument& Document, TIOParams& Params);

enum class TRSPdfPageRotation : uint8_t {
    rsprNormal = 0,
    rspr90Clockwise = 1,
    rspr180 = 2,
    rspr270Clockwise = 3
};

// "1,3,5": the page indexes (from 0) as a range text (page numbers from 1).
std::string PdfPagesToRange(const std::vector<int32_t>& Pages);

class TRSPdfDocumentEditor {
  public:
    explicit TRSPdfDocumentEditor(TPdfDocument& Document) : fDocument(&Document) {}

    // The current page; edits move it so that the same page stays current.
    int32_t PageIndex = 0;
    // Set by every edit, cleared by the caller's save.
    bool DocModified = false;
    // After every edit (the viewer raises rsiPdfDocChanged and lays its pages out again).
    std::function<void()> OnDocChanged;

    // Pages of a PDF file or stream (from its position) inserted before InsertIndex (< 0 or
    // beyond the end: appended); the current page moves with the pages after the insertion.
    // A source that cannot be opened raises the document's error and changes nothing.
    bool ImportPages(const std::string& FileName, const std::string& ImportRange, int32_t InsertIndex,
                     const std::string& Password = "");
    bool ImportPages(const std::string& FileName, const std::vector<int32_t>& Pages, int32_t InsertIndex,
                     const std::string& Password = "");
    bool ImportPages(TStream& Stream, const std::string& ImportRange, int32_t InsertIndex,
                     const std::string& Password = "");
    bool ImportPages(TStream& Stream, const std::vector<int32_t>& Pages, int32_t InsertIndex,
                     const std::string& Password = "");
    // Pages of an open document; the current page index stays as it is.
    bool ImportPages(TPdfDocument& Source, const std::string& ImportRange, int32_t InsertIndex);
    bool ImportPages(TPdfDocument& Source, const std::vector<int32_t>& Pages, int32_t InsertIndex);

    // A new document of the chosen pages (saved whole, without the security).
    bool ExportPages(const std::string& DestFileName, const std::string& ExportRange);
    bool ExportPages(const std::string& DestFileName, const std::vector<int32_t>& Pages);
    bool ExportPages(TStream& Dest, const std::string& ExportRange);
    bool ExportPages(TStream& Dest, const std::vector<int32_t>& Pages);

    // The listed pages moved before DestIndex (< 0: to the end), in list order; a page equal
    // to DestIndex stays; a page moved to the index after it swaps with its successor.
    bool MovePages(int32_t PageIdx, int32_t DestIndex);
    bool MovePages(const std::vector<int32_t>& Pages, int32_t DestIndex);
    // The listed pages (in any order, each once however often it is listed) deleted; true when
    // the page count fell.
    bool DeletePages(int32_t PageIdx);
    bool DeletePages(const std::vector<int32_t>& Pages);

    // The page's own rotation (rsprNormal for a page that cannot be read).
    TRSPdfPageRotation GetPageRotation(int32_t Index);
    // Raises ERSException "Page access error" for a page that does not exist.
    void SetPageRotation(int32_t Index, TRSPdfPageRotation Value);

    int32_t AttachmentCount();
    TRSPdfAttachment GetAttachmentInfo(int32_t Index);
    bool SaveAttachment(int32_t Index, const std::string& DestFileName);
    bool SaveAttachment(int32_t Index, TStream& Dest);
    // The file's content under its name without folder. A failure gives false and leaves no
    // attachment behind.
    bool AddAttachment(const std::string& FileName);
    // The stream's bytes from its position to its end.
    bool AddAttachment(const std::string& Name, TStream& Stream);
    bool DeleteAttachment(int32_t Index);

    std::vector<TRSPdfBookmark> GetBookmarks();
    bool HasBookmarks();

    // The eight information texts and the file version; what cannot be read stays empty.
    TRSPDFMetaData MetaData();
    // Into the I/O parameters: PDF_Title ... PDF_ModifyDate, PDF_FileVersion ("1.7").
    void WriteMetaData(TIOParams& Dest);

  private:
    // "PdfViewer not active" without an open document.
    void CheckViewer() const;
    void DocChanged();
    bool Valid() const { return fDocument->Active(); }
    bool ImportFrom(TPdfDocument& Source, const std::string& Range, int32_t InsertIndex, bool FollowPage);
    bool Export(const std::string& Range, std::vector<uint8_t>& Bytes);
    bool SaveAttachmentTo(int32_t Index, const std::function<void(const TPdfAttachment&)>& Save);
    bool AddAttachmentFrom(const std::string& Name, const std::function<void(TPdfAttachment&)>& Load);
    // Deletes without the change notice; adjusts the current page.
    bool DeleteSorted(std::vector<int32_t> Pages);

    TPdfDocument* fDocument;
};

} // namespace rs
