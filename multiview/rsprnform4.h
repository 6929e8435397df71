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
// The fields are a page on the form binder over the record (see rsmprnform.h); the base name,
// the heading's text and the background colour are the dialog's own. Every handler is a named member the
// tests call; the same member is bound to its control. Main thread only.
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
    // The heading's text, its companions enabled after it.
    void SetHeading(const std::string& Text);
    void RastrumMView1ImageSelect();

  private:
    void Build();

    // The controls, made once by Build (the colour buttons belong to the page).
    struct TControls;
    std::unique_ptr<TControls> fC;
    TRSColorButton* fBGColor = nullptr;
    TRSColorButton* fHeadingColor = nullptr;
    bool fSaved = false;
};

} // namespace rs
