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

#include "rsmprnform.h"

namespace rs {

class TRSColorButton;

class TfrsPrnForm4 : public TRSMPrnForm {
  public:
    TfrsPrnForm4();
    ~TfrsPrnForm4() override;

    void UpdateLanguage() override;

    // ---- State ----
    // The sheet previewed (from 0).
    int32_t& fThumbnailPageIndex = fPageIndex;
    // Whether the sheets were written.
    bool Saved() const { return fSaved; }
    TRSColorButton& BGColor() { return *fBGColor; }
    TRSColorButton& HeadingColor() { return *fHeadingColor; }

    // ---- Steps and handlers ----
    void FormActivate() override;
    void LoadParameters();
    void SaveParameters() override;
    // "btnSave" writes the sheets; any other sender redraws the preview.
    void PrintPreview(const std::string& Sender) override;
    void btnSelectFilenameClick();
    // The chosen base name (what the save dialog gives); enables "btnSave".
    void SetBaseFilename(const std::string& FileName);
    void edtHeadingChange();
    void RastrumMView1ImageSelect();

  private:
    TFormControl& AddSpin(const std::string& Name, const std::string& Parent, TRect Bounds, int32_t Min,
                          int32_t Max, int32_t Step, int32_t Value);
    void Build();
    int32_t Spin(const std::string& Name) { return Control(Name).Position; }

    std::unique_ptr<TRSColorButton> fBGColor, fHeadingColor;
    bool fSaved = false;
};

} // namespace rs
