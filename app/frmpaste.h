#pragma once
// The paste dialog: paste at a scale of 1:1 or stretched into the selected area, each
// option with its own illustration.
#include "forms.h"
#include "stdctrls.h"

namespace rs {

class TRadioGroup;

class TfrmPaste : public TForm {
  public:
    explicit TfrmPaste(TCustomForm* Owner);

    void FormCreate();
    void PasteTypeRadioGroup1Click();
    // The illustration shown now: 0 for the 1:1 paste, 1 for the stretched one.
    int32_t IllustrationIndex() const { return fIllustration; }

    TImage* Image1 = nullptr;
    TLabel* Title1 = nullptr;
    TLabel* Text1 = nullptr;
    TRadioGroup* PasteTypeRadioGroup1 = nullptr;
    TButton *OKBtn = nullptr, *CancelBtn = nullptr;

  private:
    void ShowIllustration(int32_t Index);
    int32_t fIllustration = 0;
};

// The two 32 x 32 illustrations: a picture pasted at its size, and one stretched to fill
// a dashed frame.
TGlyph PasteIllustration(int32_t Index);

} // namespace rs
