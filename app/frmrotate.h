#pragma once
// The preview dialogs of Rotate (an angle with arrows and an antialiasing option) and Flip
// (horizontal or vertical). Each preview starts from a copy of the canvas image and shows
// that starting image transformed.
#include <memory>

#include "forms.h"
#include "stdctrls.h"

namespace rs {

class TEdit;
class TRadioGroup;
class TRastrumProc;
class TRastrumView;
class TRSBitmap;

// A preview view beside a copy of the image it started from.
class TTransformPreview {
  public:
    TTransformPreview(TComponent* Owner, TWinControl* Parent, TRSBitmap* Source);
    ~TTransformPreview();
    TRastrumView* View() const { return fView; }
    TRastrumProc& Proc() const;
    // The starting image again.
    void Restore();

  private:
    TRastrumView* fView;
    std::unique_ptr<TRSBitmap> fStart;
};

class TfrmRotate : public TForm {
  public:
    TfrmRotate(TCustomForm* Owner, TRSBitmap* Source);
    ~TfrmRotate() override;

    void FormShow();
    void FormActivate();
    void UpDown1Click();
    // Checks the angle typed so far and previews it (see the command's notes).
    void Edit1KeyUp();
    // The edit's angle, 90 when it is not a whole number.
    int32_t Angle() const;

    TLabel* Label1 = nullptr;
    TEdit* Edit1 = nullptr;
    TUpDown* UpDown1 = nullptr;
    TCheckBox* CheckBox1 = nullptr;
    TButton *OKBtn = nullptr, *CancelBtn = nullptr;
    std::unique_ptr<TTransformPreview> Preview;

  private:
    void PreviewRotation(int32_t Degrees, bool Fit);
};

class TFrmFlip : public TForm {
  public:
    TFrmFlip(TCustomForm* Owner, TRSBitmap* Source);
    ~TFrmFlip() override;

    void RadioGroup1Click();

    TLabel* Label1 = nullptr;
    TRadioGroup* RadioGroup1 = nullptr;
    TButton *OKBtn = nullptr, *CancelBtn = nullptr;
    std::unique_ptr<TTransformPreview> Preview;
};

} // namespace rs
