#pragma once
// The page position of the PDF viewer of a view, as the I/O parameters read and move it (the
// frame index and count of a document shown in the viewer are its page and page count).
#include <cstdint>

namespace rs {

class IRSPdfViewerPages {
  public:
    virtual int32_t PageIndex() const = 0;
    // Moves the viewer to that page.
    virtual void SetPageIndex(int32_t Index) = 0;
    // Page count of the document (0 without a document).
    virtual int32_t PageCount() const = 0;

  protected:
    ~IRSPdfViewerPages() = default;
};

} // namespace rs
