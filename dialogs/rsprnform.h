#pragma once
// TfrsPrnForm: the print dialog of one image with a live preview of the page. One
// implementation with two layouts: plMaxi, a large window with the settings in a strip across
// the top and the preview below, and plDialog, a dialog-sized window with the settings on
// the left, the preview on the right and a choice of inches or centimetres. Both read the
// I/O component's print settings record when first activated and write it back when closed
// with anything but Cancel; the page is laid out and drawn by the component
// (rastrumio_print.cpp), so the preview is the printed page scaled.
//
// Lengths in the edits are in the dialog's unit (factor 2.54 for centimetres); the layout
// gets inches. The record's fields are a page on the form binder (rsformbinder.h): the margins,
// position, size mode and gamma load from and store to them through their text forms; Width and
// Height, a length, a poster's page count or none by the size mode, are the dialog's. Every handler is a
// named member the tests call; the same member is bound to its control. The window is a form host
// (formhost.h). Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formhost.h"
#include "rastrumio.h"

namespace rs {

class TRastrumView;

class TBitmap;
class TFont;
class TRSFormPage;
class TPrinter;

enum class TRSPrnFormLayout : uint8_t { plMaxi = 0, plDialog = 1 };

class TfrsPrnForm : public TRSDialogForm {
  public:
    explicit TfrsPrnForm(TRSPrnFormLayout Layout);
    ~TfrsPrnForm();
    TfrsPrnForm(const TfrsPrnForm&) = delete;
    TfrsPrnForm& operator=(const TfrsPrnForm&) = delete;

    // ---- Set up by the caller ----
    TRastrumIO* io = nullptr; // owns the print bitmap (PreparePrintBitmap done)
    TRSDialogsMeasureUnit fDialogsMeasureUnit = TRSDialogsMeasureUnit::rsduInches;
    std::string fTaskName;
    TIOPrintPreviewParams* fPrintPreviewParams = nullptr; // borrowed
    bool fPrintAnnotations = false;
    bool fMaintainAR = true;
    TPrinter* PrinterObj = nullptr; // null: the process's printer
    const std::string& DialogCaption() const { return fDialogCaption; }
    void SetDialogCaption(const std::string& Value);
    void UpdateLanguage();
    TModalResult ShowModal();

    // ---- State ----
    TRSPrnFormLayout Layout() const { return fLayout; }
    int32_t fPosterPage = 0;
    // Pages of the poster the edits ask for (1 for the other modes).
    int32_t PageCount() const { return fPageCount; }
    // The page preview as last drawn.
    TBitmap& PreviewBitmap() { return *fPreview; }
    // The large window's preview view (nullptr in the dialog-sized layout).
    TRastrumView* PreviewView() const { return fView.get(); }
    // Whether the last print call printed.
    bool Printed() const { return fPrinted; }
    // Inches per unit shown: 2.54 for the centimetre units, else 1.
    double UnitFactor() const;
    TFormHost& Host() override { return fHost; }
    TFont& Font() { return *fFont; }
    // A control by name ("Edit1", "cmbPrintSize", "btnNext" ...); ERSException for none.
    TFormControl& Control(const std::string& Name);

    // ---- Steps and handlers ----
    void FormActivate();
    void FormClose(TModalResult Result);
    void LoadParameters();
    void SaveParameters();
    // Sender: the control's name. The print or OK button prints; any other sender redraws
    // the preview.
    void PrintPreview(const std::string& Sender);
    void cmbPrintSizeChange();
    void cmbMeasurementChange();
    void btnSetupClick();
    void btnOKClick();
    // An up-down arrow of an edit (Edit1..Edit4, edtWidth, edtHeight, edtPagesWide,
    // edtPagesHigh, edtGamma).
    void UpDownClick(const std::string& Edit, bool Up);
    void rsnPreviewButtonClick(bool Next);

  private:
    struct TControls;
    struct TEdit;
    TFormControl& Add(const std::string& Name, TFormControlKind Kind, const std::string& Parent, TRect Bounds,
                      const std::string& Caption = {});
    void Build();
    void FieldStates();
    void UpdateCaption();
    std::string Unit() const;
    void SetNumber(TFormControl& Edit, double Value);
    void Step(TEdit& Edit, bool Up);
    TIOPrintPreviewParams& Params();

    TRSPrnFormLayout fLayout;
    TFormHost fHost;
    std::vector<std::unique_ptr<TFormControl>> fControls;
    std::unique_ptr<TControls> fC;
    // The record's fields: margins, position, size mode and gamma (bound when it is read).
    std::unique_ptr<TRSFormPage> fPage;
    std::unique_ptr<TBitmap> fPreview;
    // The large window shows the page in an image view (zoom and scrolling); the dialog
    // paints it in its box.
    std::unique_ptr<TRastrumView> fView;
    // The window's font, pinned (the dialog font) so that the window looks the same anywhere.
    std::unique_ptr<TFont> fFont;
    std::string fDialogCaption;
    bool fActivated = false;
    bool fLoading = false;
    bool fPrinted = false;
    int32_t fPageCount = 1;
    int32_t fActivatedW = 0, fActivatedH = 0, fClientW = 0, fClientH = 0;
};

// Width and Height of the record by its size mode, from the texts of the print dialogs' edits:
// the lengths for a specified size (6 and 4 for a text that is no number), the page counts for
// a poster (whole numbers; 6 and 4), -1 each for the other modes.
void StorePrintSize(TIOPrintPreviewParams& P, const std::string& Width, const std::string& Height,
                    const std::string& PagesWide, const std::string& PagesHigh);

// Installs the print dialog the I/O component opens (TRastrumIO::DoPrintPreviewDialog).
void RegisterPrintDialogs();

} // namespace rs
