#pragma once
// TfrsPrnForm4: the contact-sheet dialog of the multi-image I/O component
// (TRastrumMIO::DoSavePreviewDialog). The user picks a base file name, the sheet size,
// margins and spacing in pixels, the background colour, the cell style, columns and rows and
// an optional heading with page number, size and colour, for all images or the selected
// ones, sees each sheet and saves them all as image files (sheet.jpg, sheet_2.jpg ...). The
// sheets are drawn by the component (PrintImagesToBitmap for the preview, PrintImagesToFile
// for saving); the form only gathers the values. It reads the contact-sheet fields of the
// component's print settings record when first shown and writes them back unless cancelled.
//
// Every number comes from a spin edit's position (kept within its range), never from text.
// Every handler is a named member the tests call; the same member is bound to its control.
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formhost.h"

namespace rs {

class TFont;
class TIOPrintPreviewParams;
class TRastrumMIO;
class TRastrumMView;
class TRastrumView;
class TRSColorButton;
class TTimer;

class TfrsPrnForm4 {
  public:
    TfrsPrnForm4();
    ~TfrsPrnForm4();
    TfrsPrnForm4(const TfrsPrnForm4&) = delete;
    TfrsPrnForm4& operator=(const TfrsPrnForm4&) = delete;

    // ---- Set up by the caller ----
    TRastrumMIO* mio = nullptr;
    TIOPrintPreviewParams* fPrintPreviewParams = nullptr; // borrowed
    const std::string& DialogCaption() const { return fDialogCaption; }
    void SetDialogCaption(const std::string& Value);
    void UpdateLanguage();
    TModalResult ShowModal();

    // ---- State ----
    int32_t fThumbnailPageIndex = 0;
    // Sheets of the last preview.
    int32_t PageCount() const { return fPageCount; }
    // Whether the sheets were written.
    bool Saved() const { return fSaved; }
    TRastrumMView& List() { return *fList; }
    TRastrumView& Preview() { return *fView; }
    TTimer& Timer() { return *fTimer; }
    TRSColorButton& BGColor() { return *fBGColor; }
    TRSColorButton& HeadingColor() { return *fHeadingColor; }
    TFormHost& Host() { return fHost; }
    TFont& Font() { return *fFont; }
    // A control by name ("edtHeading", "updColumns", "btnSave" ...); ERSException for none.
    TFormControl& Control(const std::string& Name);

    // ---- Steps and handlers ----
    void FormActivate();
    void FormClose(TModalResult Result);
    void FormResize(int32_t W, int32_t H);
    void LoadParameters();
    void SaveParameters();
    // "btnSave" writes the sheets; any other sender redraws the preview.
    void PrintPreview(const std::string& Sender);
    // Restarts the 750 ms timer whose tick runs PrintPreview: a burst of changes, one preview.
    void DelayedPrintPreview();
    void btnSelectFilenameClick();
    // The chosen base name (what the save dialog gives); enables "btnSave".
    void SetBaseFilename(const std::string& FileName);
    void btnCancelClick();
    void edtHeadingChange();
    void RastrumMView1ImageSelect();
    void rsnPreviewButtonClick(bool Next);
    void Add1Click();
    void Delete1Click();

  private:
    TFormControl& Add(const std::string& Name, TFormControlKind Kind, const std::string& Parent, TRect Bounds,
                      const std::string& Caption = {});
    TFormControl& AddSpin(const std::string& Name, const std::string& Parent, TRect Bounds, int32_t Min,
                          int32_t Max, int32_t Step, int32_t Value);
    void Build();
    int32_t Spin(const std::string& Name) { return Control(Name).Position; }

    TFormHost fHost;
    std::vector<std::unique_ptr<TFormControl>> fControls;
    std::unique_ptr<TFont> fFont;
    std::unique_ptr<TRastrumMView> fList;
    std::unique_ptr<TRastrumView> fView;
    std::unique_ptr<TTimer> fTimer;
    std::unique_ptr<TRSColorButton> fBGColor, fHeadingColor;
    std::string fDialogCaption;
    bool fHaveActivated = false;
    bool fActivating = false;
    bool fSourceHasText = false;
    bool fSaved = false;
    int32_t fPageCount = 0;
    int32_t fOriginalDlgWidth = 0, fOriginalDlgHeight = 0, fClientW = 0, fClientH = 0;
};

} // namespace rs
