#pragma once
// TfrsPrnForm3: the print dialog of the multi-image I/O component
// (TRastrumMIO::DoPrintPreviewDialog). The images of a thumbnail view print one per page
// (placed and sized like a single image, or as a poster over several pages) or as pages of
// thumbnails in a grid, all of them or the selected ones, after a preview of each page. The
// list on the left chooses the image previewed and the selection; the settings sit in a strip
// across the top. Pages are laid out by the components: one image by the single-image
// component over a hidden image view that holds it, grids by the multi-image component. The
// component's print settings record is read when the form first shows and written back
// unless it is cancelled.
//
// Lengths in the edits are in the dialog's unit (factor 2.54 for centimetres) and reach the
// layout in inches. Unparsable edits fall back to fixed values. The fields are a page on the
// form binder over the record (see rsmprnform.h); Width and Height, whose meaning depends on
// the size mode (a length, a poster's page count or none), and PrintThumbnails, the last entry
// of the size list, are read and written by the dialog. Every handler is a named
// member the tests call; the same member is bound to its control. Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "rastrumio.h"
#include "rsmprnform.h"

namespace rs {

class TBitmap;
class TPrinter;

class TfrsPrnForm3 : public TRSMPrnForm {
  public:
    TfrsPrnForm3();
    ~TfrsPrnForm3() override;

    // ---- Set up by the caller ----
    std::string fTaskName;
    TRSDialogsMeasureUnit fDialogsMeasureUnit = TRSDialogsMeasureUnit::rsduInches;
    bool PrintAnnotations = false;
    TPrinter* PrinterObj = nullptr; // null: the process's printer
    void UpdateLanguage() override;

    // ---- State ----
    // The page previewed (from 0).
    int32_t& fPreviewPageIndex = fPageIndex;
    // Whether the last print call printed.
    bool Printed() const { return fPrinted; }
    // The index of the image the hidden view holds (-1: none).
    int32_t HiddenImage() const { return fHiddenTag; }
    double UnitFactor() const { return MeasureUnitFactor(fDialogsMeasureUnit); }
    TBitmap& PreviewBitmap() { return *fPreview; }

    // ---- Steps and handlers ----
    void FormActivate() override;
    void FormResize(int32_t W, int32_t H) override;
    void LoadParameters();
    void SaveParameters() override;
    void FieldStates();
    // "btnPrint" prints; any other sender redraws the preview.
    void PrintPreview(const std::string& Sender) override;
    void cmbPrintSizeChange();
    void btnSetupClick();
    void RastrumMView1MouseUp();
    // An up-down arrow of an edit (Edit1..Edit4, edtWidth, edtHeight, edtPagesWide,
    // edtPagesHigh, edtThumbnailColumns, edtThumbnailRows, edtThumbnailSpacing, edtGamma).
    void UpDownClick(const std::string& Edit, bool Up);

  private:
    struct TControls;
    struct TEdit;
    void Build();
    bool Thumbnails();
    bool Poster();
    // Image i into the hidden view; false when it cannot be printed (a file of no known
    // format in a folder view).
    bool LoadImage(int32_t i);
    void SelectedImageChanged();
    void Step(TEdit& Edit, bool Up);

    std::unique_ptr<TControls> fC;         // the controls, made once by Build
    std::unique_ptr<TRastrumView> fHidden; // the image of one-image pages
    std::unique_ptr<TBitmap> fPreview;
    int32_t fHiddenTag = -1;
    bool fPrinted = false;
};

} // namespace rs
