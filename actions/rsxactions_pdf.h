#pragma once
// The PDF viewer's ready-made commands: ten actions on the image view's PDF viewer (layout,
// display rotation, search, page import, moving and deleting the current page). Each is a view
// of a "pdf.*" row of the viewer (pdfview/rspdfviewer.h) and carries iapRequiresPdfViewer, so it
// is disabled whenever the view's PDF viewer is off. None fires the view's OnActionExecute.
//
// The constructor values of every class are one table, PdfViewerActionDefs(), which the classes
// and the tests read.
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "rsxactions.h"

namespace rs {

std::span<const TRSActionDef> PdfViewerActionDefs();
// A new action of the class ClassName of the table (null for a name the table lacks).
std::unique_ptr<TBaseRastrumViewAction> CreatePdfViewerAction(std::string_view ClassName,
                                                              TComponent* AOwner = nullptr);

// A PDF viewer action made from its table entry: Enabled is BaseEnabled and the row's rule,
// Checked the row's while BaseEnabled holds; running it runs the row and fires nothing.
class TRSPdfViewerTableAction : public TBaseRastrumViewAction {
  public:
    TRSPdfViewerTableAction(TComponent* AOwner, const char* ClassName);
    void UpdateTarget(TObject* Target) override;
    void ExecuteTarget(TObject* Target) override;
};

#define RS_PDF_ACTION(Name, Base)                                                                            \
    class Name : public Base {                                                                               \
      public:                                                                                                \
        explicit Name(TComponent* AOwner = nullptr) : Base(AOwner, #Name) {}                                 \
    };

// Continuous or single-page layout; switching it on with no mouse mode at all gives the view
// text and region selection.
RS_PDF_ACTION(TRSPdfViewerShowAllPages, TRSPdfViewerTableAction)
RS_PDF_ACTION(TRSPdfViewerPromotePage, TRSPdfViewerTableAction)
RS_PDF_ACTION(TRSPdfViewerDemotePage, TRSPdfViewerTableAction)
RS_PDF_ACTION(TRSPdfViewerDeletePage, TRSPdfViewerTableAction)

// The four display rotations: choices, the one the viewer shows checked.
class TRSPdfViewerBaseRotateView : public TRSPdfViewerTableAction {
  public:
    using TRSPdfViewerTableAction::TRSPdfViewerTableAction;
};
RS_PDF_ACTION(TRSPdfViewerRotateViewNormal, TRSPdfViewerBaseRotateView)
RS_PDF_ACTION(TRSPdfViewerRotateView90, TRSPdfViewerBaseRotateView)
RS_PDF_ACTION(TRSPdfViewerRotateView180, TRSPdfViewerBaseRotateView)
RS_PDF_ACTION(TRSPdfViewerRotateView270, TRSPdfViewerBaseRotateView)

#undef RS_PDF_ACTION

class TRSPdfViewerFindDialog : public TRSPdfViewerTableAction {
  public:
    explicit TRSPdfViewerFindDialog(TComponent* AOwner = nullptr);
    // Search all pages rather than the current one.
    bool AllPages = true;
    void ExecuteTarget(TObject* Target) override;
};

// Pages of a PDF file chosen in the view's open dialog, inserted at the current page or after
// the last. Enabled for a document read from a file while the base rule holds, and whenever
// the viewer reports pages (so also on a disabled view).
class TRSPdfViewerImportPages : public TRSPdfViewerTableAction {
  public:
    explicit TRSPdfViewerImportPages(TComponent* AOwner = nullptr);
    void UpdateTarget(TObject* Target) override;
    bool AppendToEnd = false;
    // The pages of the chosen file in the viewer's range syntax (empty: all).
    std::string PageRange;
    void ExecuteTarget(TObject* Target) override;
};

} // namespace rs
