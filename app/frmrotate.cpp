/*
 * Builds the Rotate and Flip dialogs and redraws their previews. TTransformPreview keeps a private
 * copy of the source image, and each preview first copies it back into the view, then transforms
 * it through Proc() and updates the view, so results replace one another instead of adding up. The
 * Rotate dialog takes its angle from the arrows' position or from the edit's text, depending on
 * the event, and the Flip dialog takes its direction from the radio group.
 */
#include "frmrotate.h"

#include "controls.h"
#include "dialogs.h"
#include "formparts.h"
#include "painttools.h"
#include "radiogroup.h"
#include "rastrumproc.h"
#include "rastrumview.h"
#include "rsxbitmaps.h"
#include "sysutils.h"

namespace rs {

// With a null Source the start image stays a newly made bitmap, and Restore() copies that into the
// view.
TTransformPreview::TTransformPreview(TComponent* Owner, TWinControl* Parent, TRSBitmap* Source)
    : fStart(std::make_unique<TRSBitmap>()) {
    fView = new TRastrumView(Owner);
    fView->Init();
    fView->SetParent(Parent);
    fView->SetBackground(clWhite);
    fView->SetBackgroundStyle(TRSBackgroundStyle::rsbsChessboard);
    fView->SetChessboardStyle(6, TBrushStyle::bsSolid, clNone, clNone);
    // The view's own undo is off, since going back is done by copying fStart.
    Proc().SetAutoUndo(false);
    if (Source != nullptr)
        fStart->AssignEx(Source, false);
    Restore();
}

// Defined here because the header only forward-declares TRSBitmap, and unique_ptr needs the
// complete type to delete it.
TTransformPreview::~TTransformPreview() = default;

// The reference cast throws std::bad_cast if the view's processor is not a TRastrumProc.
TRastrumProc& TTransformPreview::Proc() const {
    return dynamic_cast<TRastrumProc&>(fView->Proc());
}

void TTransformPreview::Restore() {
    fView->RSBitmap()->AssignEx(fStart.get(), false);
    fView->Update();
}

// ---------------------------------------------------------------------------------------

TfrmRotate::TfrmRotate(TCustomForm* Owner, TRSBitmap* Source) : TForm(Owner) {
    SetName("frmRotate");
    SetCaption("Rotate Preview");
    CentreOnOwner(*this, Owner, 316, 219);
    Label1 = PlaceLabel(this, this, "Label1", "Angle:", 8, 12, 40, 18);
    Edit1 = PlaceControl<TEdit>(this, this, "Edit1", 52, 8, 60, 22);
    Edit1->SetText("90");
    UpDown1 = PlaceControl<TUpDown>(this, this, "UpDown1", 112, 8, 17, 22);
    UpDown1->SetRange(-359, 359);
    // Set before OnClick is assigned, so no click handler can run while Preview is still null.
    UpDown1->SetPosition(90);
    UpDown1->SetAssociate(Edit1);
    UpDown1->OnClick = [this](TObject*, TUDBtnType) { UpDown1Click(); };
    CheckBox1 = PlaceControl<TCheckBox>(this, this, "CheckBox1", 8, 40, 120, 20);
    CheckBox1->SetCaption("Antialiasing");
    CheckBox1->SetChecked(true);
    OKBtn = PlaceButton(this, this, "OKBtn", "OK", 8, 150, 75, 25, TModalResult::mrOk);
    CancelBtn = PlaceButton(this, this, "CancelBtn", "Cancel", 8, 182, 75, 25, TModalResult::mrCancel);
    Preview = std::make_unique<TTransformPreview>(this, this, Source);
    Preview->View()->SetBounds(140, 8, 168, 203);
    Preview->View()->SetAutoFit(true);
    Edit1->OnKeyUp = [this](TObject*, TVirtualKey&, const TShiftState&) { Edit1KeyUp(); };
}

TfrmRotate::~TfrmRotate() = default;

int32_t TfrmRotate::Angle() const {
    return StrToIntDef(Edit1->Text(), 90);
}

// Degrees counts from the starting image: 30 and then 45 shows 45, not 75. The check box is read
// at each call. Without Fit the view's zoom is not recalculated here.
void TfrmRotate::PreviewRotation(int32_t Degrees, bool Fit) {
    Preview->Restore();
    Preview->Proc().Rotate(Degrees,
                           CheckBox1->Checked() ? TRSAntialiasMode::rsrBicubic : TRSAntialiasMode::rsrNone,
                           static_cast<TColor>(-1));
    if (Fit)
        Preview->View()->Fit(true, 0);
    Preview->View()->Update();
}

void TfrmRotate::FormShow() {
    PreviewRotation(UpDown1->Position(), false);
}

// Unlike FormShow, this takes the angle from the edit's text and uses the fast mode whatever the
// check box says.
void TfrmRotate::FormActivate() {
    Preview->Restore();
    Preview->Proc().Rotate(Angle(), TRSAntialiasMode::rsrFast, static_cast<TColor>(-1));
    Preview->View()->Update();
}

void TfrmRotate::UpDown1Click() {
    PreviewRotation(UpDown1->Position(), true);
}

// Runs on each key release, so half-typed text is normal: an empty edit or a lone "-" brings no
// message. Other invalid text, such as "12x", brings one. In both cases 90 is previewed.
void TfrmRotate::Edit1KeyUp() {
    int32_t a = 90;
    const std::string text = Edit1->Text();
    try {
        a = StrToInt(text);
    } catch (const EConvertError& e) {
        if (text != "-" && !text.empty())
            MessageDlg(std::string(e.what()) + "\nPlease enter a valid value", TMsgDlgType::mtError,
                       {TMsgDlgBtn::mbOK});
        a = 90;
    }
    // For 0 or an angle outside this range, such as 400, the previous picture stays.
    if (a >= -358 && a <= 358 && a != 0)
        PreviewRotation(a, true);
}

// ---------------------------------------------------------------------------------------

TFrmFlip::TFrmFlip(TCustomForm* Owner, TRSBitmap* Source) : TForm(Owner) {
    SetName("FrmFlip");
    SetCaption("Flip");
    CentreOnOwner(*this, Owner, 273, 322);
    Label1 = PlaceLabel(this, this, "Label1", "Result", 8, 8, 100, 18);
    Preview = std::make_unique<TTransformPreview>(this, this, Source);
    Preview->View()->SetBounds(8, 28, 257, 190);
    Preview->View()->SetCursor(kCursorZoom);
    Preview->View()->SetScrollBars(TScrollStyle::ssNone);
    Preview->View()->SetMouseInteractGeneral({TRSMouseInteractItems::miZoom});
    Preview->View()->SetAutoFit(true);
    RadioGroup1 = PlaceControl<TRadioGroup>(this, this, "RadioGroup1", 8, 224, 257, 60);
    RadioGroup1->SetCaption("Flip");
    // Side by side: the group's height holds one row of buttons under its title.
    RadioGroup1->SetColumns(2);
    RadioGroup1->AddItem("Horizontal");
    RadioGroup1->AddItem("Vertical");
    OKBtn = PlaceButton(this, this, "OKBtn", "OK", 109, 290, 75, 25, TModalResult::mrOk);
    CancelBtn = PlaceButton(this, this, "CancelBtn", "Cancel", 190, 290, 75, 25, TModalResult::mrCancel);
    RadioGroup1->OnClick = [this](TObject*) { RadioGroup1Click(); };
}

TFrmFlip::~TFrmFlip() = default;

// Restoring first means that choosing the same direction twice does not flip the image back. With
// no item chosen, the plain starting image is shown.
void TFrmFlip::RadioGroup1Click() {
    Preview->Restore();
    const int32_t i = RadioGroup1->ItemIndex();
    if (i == 0)
        Preview->Proc().Flip(TFlipDir::fdHorizontal);
    else if (i == 1)
        Preview->Proc().Flip(TFlipDir::fdVertical);
    Preview->View()->Update();
}

} // namespace rs
