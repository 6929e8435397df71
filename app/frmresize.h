#pragma once
// The dialog of Resize (the canvas, cut or extended at the right and bottom) and Resample
// (the picture scaled with a filter): the new size with an aspect option and presets, the
// filter, and a preview that adds up the previews until Reset.
#include <cstdint>

#include "forms.h"
#include "stdctrls.h"

namespace rs {

class TComboBox;
class TEdit;
class TRadioGroup;
class TRastrumProc;
class TRastrumView;
class TRSBitmap;

class TfrmResize : public TForm {
  public:
    // Source: the canvas image the preview copies (and copies again on Reset).
    TfrmResize(TCustomForm* Owner, TRSBitmap* Source);
    ~TfrmResize() override;

    void FormCreate();
    void FormShow();
    void FormActivate();
    void Edit1Change();
    void Edit2Change();
    // Enter while the lock button is down previews.
    void Edit1KeyUp(TVirtualKey Key);
    void Edit2KeyUp(TVirtualKey Key);
    void PeviewButtonClick();
    void SpeedButtonLockPreviewClick();
    void LockPreview1Click();
    void RadioGroup1Click();
    void ResetBtnClick();
    void EnableAlphChannel1Click();
    void Background1Change();
    void RastrumView1MouseDown();
    void ApplyResizePreview();

    // The size the edits ask for, as the command applies it to an image of Width x Height:
    // a side that is not a number is 0 (refused); -1 (written by "Aspect ratio") is made
    // from the other side in the image's proportions; 0 or less after that is refused
    // (false).
    bool TargetSize(int32_t Width, int32_t Height, int32_t& NewWidth, int32_t& NewHeight) const;
    TRastrumProc& PreviewProc() const;

    bool DontChange = false;
    int32_t OrgWidth = 0, OrgHeight = 0;
    bool Resize = true;
    bool Resample = false;

    TLabel *OriginalWidth1 = nullptr, *OriginalHeight1 = nullptr, *NewWidth1 = nullptr, *NewHeight1 = nullptr;
    TGroupBox* SizeGroup = nullptr;
    TEdit *Edit1 = nullptr, *Edit2 = nullptr;
    TUpDown *UpDown1 = nullptr, *UpDown2 = nullptr;
    TCheckBox *AspectRatio1 = nullptr, *LockPreview1 = nullptr;
    TToolBar* LockBar = nullptr;
    TToolButton* SpeedButtonLockPreview = nullptr;
    TButton *ResetBtn = nullptr, *PeviewButton = nullptr;
    TGroupBox* FilterGroup = nullptr;
    TComboBox* ComboBox1 = nullptr;
    TRadioGroup* RadioGroup1 = nullptr;
    TCheckBox* EnableAlphChannel1 = nullptr;
    TComboBox* Background1 = nullptr;
    TRastrumView* RastrumView1 = nullptr;
    TButton *OKBtn = nullptr, *CancelBtn = nullptr;

  private:
    void CopySource();
    void ShowNewSize();
    TRSBitmap* fSource;
};

} // namespace rs
