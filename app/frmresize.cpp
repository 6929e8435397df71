/*
 * Lets the user choose a new picture size and try it on a preview copy, either cutting or
 * extending the canvas or scaling the picture. The constructor places the controls, connects the
 * handlers and copies the source; the caller then sets OrgWidth, OrgHeight, Resize and Resample
 * and calls FormShow and FormActivate before ShowModal. Return, a preset or the preview button
 * leads to ApplyResizePreview, which changes only the preview's bitmap. TargetSize turns the edit
 * texts into a size for both the preview and the caller. DontChange is raised while code writes
 * the edits, so that their handlers stay quiet.
 */
#include "frmresize.h"

#include "controls.h"
#include "formparts.h"
#include "painttools.h"
#include "radiogroup.h"
#include "rastrumproc.h"
#include "rastrumview.h"
#include "rsmath.h"
#include "rsxbitmaps.h"
#include "sysutils.h"

namespace rs {

namespace {

struct TPreset {
    const char* Caption;
    int32_t Width, Height;
};
// The radio group is filled from this table in order, and RadioGroup1Click uses the item index to
// look up the size here, so a new row needs no other change.
constexpr TPreset kPresets[] = {{"16 x 16", 16, 16},     {"24 x 24", 24, 24},      {"28 x 28", 28, 28},
                                {"32 x 32", 32, 32},     {"64 x 64", 64, 64},      {"640 x 480", 640, 480},
                                {"800 x 600", 800, 600}, {"1024 x 768", 1024, 768}};

// The position in this list is cast straight to TResampleFilter, so the order must follow that
// enum.
constexpr const char* kFilters[] = {"None", "Triangle", "Hermite", "Bell", "BSpline", "Lanczos3", "Mitchell"};

// As with the filters, the position is the value: Background1Change casts it to
// TRSBackgroundStyle, so an entry can't be moved or inserted without the enum.
constexpr const char* kBackgrounds[] = {
    "Solid",       "Horizontal",     "Vertical",    "Forward Diagonal", "Backward Diagonal",
    "Cross",       "Diagonal Cross", "Chessboard",  "Diagonals",        "Cropped",
    "CropShadow ", "Gradient",       "Soft Shadow", "Photo Like "};

} // namespace

// Source is borrowed, not owned: it is read here and again on each Reset, so it must outlive the
// dialog. A null source is accepted and leaves the preview without a copy.
TfrmResize::TfrmResize(TCustomForm* Owner, TRSBitmap* Source) : TForm(Owner), fSource(Source) {
    SetName("frmResize");
    // Wider than designed (751) so that the presets' captions ("1024 x 768") show whole.
    CentreOnOwner(*this, Owner, 801, 318);
    OriginalWidth1 = PlaceLabel(this, this, "OriginalWidth1", "Original Width:", 8, 8, 220, 16);
    OriginalHeight1 = PlaceLabel(this, this, "OriginalHeight1", "Original Height:", 8, 26, 220, 16);
    NewWidth1 = PlaceLabel(this, this, "NewWidth1", "New Width:", 8, 44, 220, 16);
    NewHeight1 = PlaceLabel(this, this, "NewHeight1", "New Height:", 8, 62, 220, 16);

    SizeGroup = PlaceControl<TGroupBox>(this, this, "SizeGroup", 8, 84, 230, 150);
    SizeGroup->SetCaption("Size");
    Edit1 = PlaceControl<TEdit>(this, SizeGroup, "Edit1", 100, 20, 80, 22);
    Edit1->SetHint("Width (pixels)");
    UpDown1 = PlaceControl<TUpDown>(this, SizeGroup, "UpDown1", 180, 20, 17, 22);
    Edit2 = PlaceControl<TEdit>(this, SizeGroup, "Edit2", 100, 46, 80, 22);
    Edit2->SetHint("Height (pixels)");
    UpDown2 = PlaceControl<TUpDown>(this, SizeGroup, "UpDown2", 180, 46, 17, 22);
    for (TUpDown* u : {UpDown1, UpDown2}) {
        // The range belongs to the arrows only. The edits can also hold -1, which stands for a
        // side worked out from the other one.
        u->SetRange(1, 32767);
        u->SetIncrement(10);
    }
    UpDown1->SetAssociate(Edit1);
    UpDown2->SetAssociate(Edit2);
    PlaceLabel(this, SizeGroup, "WidthLabel", "Width (pixels)", 8, 22, 90, 18);
    PlaceLabel(this, SizeGroup, "HeightLabel", "Height (pixels)", 8, 48, 90, 18);
    AspectRatio1 = PlaceControl<TCheckBox>(this, SizeGroup, "AspectRatio1", 8, 72, 200, 20);
    AspectRatio1->SetCaption("Aspect ratio");
    LockPreview1 = PlaceControl<TCheckBox>(this, SizeGroup, "LockPreview1", 8, 94, 150, 20);
    LockPreview1->SetCaption("Lock Preview");
    LockPreview1->SetChecked(true);
    LockBar = PlaceControl<TToolBar>(this, SizeGroup, "LockBar", 160, 92, 30, 26);
    SpeedButtonLockPreview = new TToolButton(this, LockBar, TToolButtonStyle::tbsCheck);
    SpeedButtonLockPreview->SetName("SpeedButtonLockPreview");
    SpeedButtonLockPreview->SetHint("Lock Preview");
    SpeedButtonLockPreview->SetAllowAllUp(true);
    SpeedButtonLockPreview->SetDown(true);
    ResetBtn = PlaceButton(this, SizeGroup, "ResetBtn", "Reset", 8, 120, 75, 24);
    PeviewButton = PlaceButton(this, SizeGroup, "PeviewButton", "Preview", 90, 120, 75, 24);
    // The preview lock starts down, and the button is enabled only while it is up. The handlers
    // are not connected yet, so the matching state is set by hand.
    PeviewButton->SetEnabled(false);

    FilterGroup = PlaceControl<TGroupBox>(this, this, "FilterGroup", 8, 238, 230, 50);
    FilterGroup->SetCaption("Filter");
    ComboBox1 = PlaceControl<TComboBox>(this, FilterGroup, "ComboBox1", 8, 20, 210, 22);
    ComboBox1->SetStyle(TComboBoxStyle::csDropDownList);
    for (const char* f : kFilters)
        ComboBox1->AddItem(f);
    ComboBox1->SetItemIndex(0);

    RadioGroup1 = PlaceControl<TRadioGroup>(this, this, "RadioGroup1", 246, 8, 300, 110);
    RadioGroup1->SetCaption("Other");
    RadioGroup1->SetColumns(3);
    for (const TPreset& p : kPresets)
        RadioGroup1->AddItem(p.Caption);
    EnableAlphChannel1 = PlaceControl<TCheckBox>(this, this, "EnableAlphChannel1", 246, 124, 200, 20);
    EnableAlphChannel1->SetCaption("Enable Alpha Channel");
    EnableAlphChannel1->SetChecked(true);
    Background1 = PlaceControl<TComboBox>(this, this, "Background1", 246, 150, 200, 22);
    Background1->SetStyle(TComboBoxStyle::csDropDownList);
    for (const char* b : kBackgrounds)
        Background1->AddItem(b);
    Background1->SetItemIndex(static_cast<int32_t>(TRSBackgroundStyle::rsbsChessboard));

    RastrumView1 = PlaceControl<TRastrumView>(this, this, "RastrumView1", 554, 8, 239, 270);
    RastrumView1->Init();
    OKBtn = PlaceButton(this, this, "OKBtn", "OK", 637, 286, 75, 25, TModalResult::mrOk);
    CancelBtn = PlaceButton(this, this, "CancelBtn", "Cancel", 718, 286, 75, 25, TModalResult::mrCancel);

    // Runs before the handlers are connected, so the starting values set above reach none of them.
    FormCreate();
    Edit1->OnChange = [this](TObject*) { Edit1Change(); };
    Edit2->OnChange = [this](TObject*) { Edit2Change(); };
    Edit1->OnKeyUp = [this](TObject*, TVirtualKey& K, const TShiftState&) { Edit1KeyUp(K); };
    Edit2->OnKeyUp = [this](TObject*, TVirtualKey& K, const TShiftState&) { Edit2KeyUp(K); };
    PeviewButton->OnClick = [this](TObject*) { PeviewButtonClick(); };
    SpeedButtonLockPreview->OnClick = [this](TObject*) { SpeedButtonLockPreviewClick(); };
    LockPreview1->OnClick = [this](TObject*) { LockPreview1Click(); };
    RadioGroup1->OnClick = [this](TObject*) { RadioGroup1Click(); };
    ResetBtn->OnClick = [this](TObject*) { ResetBtnClick(); };
    EnableAlphChannel1->OnClick = [this](TObject*) { EnableAlphChannel1Click(); };
    Background1->OnChange = [this](TObject*) { Background1Change(); };
    RastrumView1->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int32_t, int32_t) {
        RastrumView1MouseDown();
    };
    CopySource();
}

TfrmResize::~TfrmResize() = default;

// The cast is to a reference, so a view whose processor is of another type throws std::bad_cast
// here instead of returning null.
TRastrumProc& TfrmResize::PreviewProc() const {
    return dynamic_cast<TRastrumProc&>(RastrumView1->Proc());
}

void TfrmResize::FormCreate() {
    RastrumView1->SetMouseInteractGeneral({TRSMouseInteractItems::miZoom, TRSMouseInteractItems::miScroll});
    RastrumView1->SetCursor(kCursorZoom);
    RastrumView1->SetScrollBars(TScrollStyle::ssBoth);
    RastrumView1->SetZoomFilter(TResampleFilter::rfNone);
    RastrumView1->SetBackground(clWhite);
    RastrumView1->SetBackgroundStyle(TRSBackgroundStyle::rsbsChessboard);
    RastrumView1->SetChessboardStyle(6, TBrushStyle::bsSolid, clNone, clNone);
    PreviewProc().SetAutoUndo(false);
}

void TfrmResize::CopySource() {
    if (fSource != nullptr)
        RastrumView1->RSBitmap()->AssignEx(fSource, false);
    RastrumView1->Update();
    RastrumView1->Fit(true, 0);
}

// Limits the preview to one undo entry and stores the picture as copied from the source.
void TfrmResize::FormShow() {
    PreviewProc().SetUndoLimit(1);
    PreviewProc().SaveUndo(TRSUndoSource::rsuImage, false);
}

// Needs OrgWidth, OrgHeight and Resample set beforehand, as the title, the edits and the
// "Original" lines are made from them.
void TfrmResize::FormActivate() {
    SetCaption(Resample ? "Resample Image (With Stretching)" : "Resize Canvas (With Cropping)");
    // Without the flag, a ticked "Aspect ratio" would make each of these writes replace the other
    // edit's number with -1.
    DontChange = true;
    Edit1->SetText(std::to_string(OrgWidth));
    Edit2->SetText(std::to_string(OrgHeight));
    DontChange = false;
    OriginalWidth1->SetCaption("Original Width: " + std::to_string(OrgWidth) + " pixels");
    OriginalHeight1->SetCaption("Original Height: " + std::to_string(OrgHeight) + " pixels");
    ComboBox1->SetItemIndex(0);
    // The size the preview has now, so the "New" lines are not left empty until a preview.
    ShowNewSize();
    Edit1->SetFocus();
    Edit1->SelectAll();
    Edit2->SelectAll();
}

// With "Aspect ratio" ticked, a typed width turns the height into -1, to be worked out by
// TargetSize. The flag keeps Edit2Change from answering that write by putting -1 over the width
// just typed.
void TfrmResize::Edit1Change() {
    if (AspectRatio1->Checked() && !DontChange) {
        DontChange = true;
        Edit2->SetText("-1");
        DontChange = false;
    }
}

void TfrmResize::Edit2Change() {
    if (AspectRatio1->Checked() && !DontChange) {
        DontChange = true;
        Edit1->SetText("-1");
        DontChange = false;
    }
}

// Return applies the size only while the lock is down; with the lock up, the preview waits for the
// button.
void TfrmResize::Edit1KeyUp(TVirtualKey Key) {
    if (Key == vkReturn && SpeedButtonLockPreview->Down())
        ApplyResizePreview();
}

void TfrmResize::Edit2KeyUp(TVirtualKey Key) {
    Edit1KeyUp(Key);
}

void TfrmResize::PeviewButtonClick() {
    ApplyResizePreview();
}

void TfrmResize::SpeedButtonLockPreviewClick() {
    PeviewButton->SetEnabled(!SpeedButtonLockPreview->Down());
}

void TfrmResize::LockPreview1Click() {
    // The tool button holds the state the other methods read, so the check box copies its own into
    // it first, and the direct call then updates the preview button.
    SpeedButtonLockPreview->SetDown(LockPreview1->Checked());
    SpeedButtonLockPreviewClick();
}

// Width and Height give the proportions for a side of -1. For 640 x 480 with a width of 320 and a
// height of -1, the height becomes 480 * 320 / 640 = 240. Text that is not a number counts as 0
// and makes the result false, as do two sides of -1, since neither branch then applies. The
// outputs are written even when the result is false, so callers must check it first.
bool TfrmResize::TargetSize(int32_t Width, int32_t Height, int32_t& NewWidth, int32_t& NewHeight) const {
    NewWidth = StrToIntDef(Edit1->Text(), 0);
    NewHeight = StrToIntDef(Edit2->Text(), 0);
    if (NewWidth == -1 && NewHeight > 0 && Height > 0)
        NewWidth = static_cast<int32_t>(
            std::max<int64_t>(1, Round(static_cast<double>(Width) * NewHeight / Height)));
    else if (NewHeight == -1 && NewWidth > 0 && Width > 0)
        NewHeight =
            static_cast<int32_t>(std::max<int64_t>(1, Round(static_cast<double>(Height) * NewWidth / Width)));
    return NewWidth > 0 && NewHeight > 0;
}

// Works on the preview's present bitmap, not on the source, so a second preview starts from the
// result of the first, and a side of -1 follows its proportions. ResetBtnClick brings the source
// back.
void TfrmResize::ApplyResizePreview() {
    TRSBitmap* img = RastrumView1->RSBitmap();
    int32_t w = 0, h = 0;
    if (TargetSize(img->Width(), img->Height(), w, h)) {
        TRastrumProc& proc = PreviewProc();
        // Resize alone decides the operation here, while the title follows Resample, so the caller
        // has to set the two to opposite values. Without a selected filter the index of -1 is
        // raised to 0, "None".
        if (Resize)
            proc.ImageResize(w, h, TRSHAlign::rshLeft, TRSVAlign::rsvTop, 255);
        else
            proc.Resample(w, h, static_cast<TResampleFilter>(std::max(0, ComboBox1->ItemIndex())), false);
    }
    RastrumView1->Update();
    ShowNewSize();
}

// The numbers come from the bitmap, not from the edits, so after a rejected entry the lines still
// show the size the preview really has.
void TfrmResize::ShowNewSize() {
    TRSBitmap* img = RastrumView1->RSBitmap();
    NewWidth1->SetCaption("New Width: " + std::to_string(img->Width()) + " pixels");
    NewHeight1->SetCaption("New Height: " + std::to_string(img->Height()) + " pixels");
}

void TfrmResize::RadioGroup1Click() {
    const int32_t i = RadioGroup1->ItemIndex();
    // With no item selected the index is -1, which must not reach the table.
    if (i < 0 || i >= static_cast<int32_t>(std::size(kPresets)))
        return;
    TRSBitmap* img = RastrumView1->RSBitmap();
    OrgWidth = img->Width();
    OrgHeight = img->Height();
    // A preset sets both sides itself, so the aspect-ratio handlers are held off; otherwise 640 x
    // 480 would end up with a -1 in it.
    DontChange = true;
    Edit1->SetText(std::to_string(kPresets[i].Width));
    Edit2->SetText(std::to_string(kPresets[i].Height));
    DontChange = false;
    NewWidth1->SetCaption(Edit1->Text() + " pixels");
    NewHeight1->SetCaption(Edit2->Text() + " pixels");
    // With the lock up, only the texts change and the picture waits for the preview button.
    if (SpeedButtonLockPreview->Down())
        ApplyResizePreview();
    RastrumView1->Fit(true, 0);
}

void TfrmResize::ResetBtnClick() {
    // Comes first because the sizes below are read from the restored bitmap.
    CopySource();
    DontChange = true;
    Edit1->SetText(std::to_string(OrgWidth));
    Edit2->SetText(std::to_string(OrgHeight));
    DontChange = false;
    ComboBox1->SetItemIndex(0);
    // A preset click may have set these to the size of an earlier preview, so they are taken again
    // from the fresh copy before the edits and captions are written.
    OrgWidth = RastrumView1->RSBitmap()->Width();
    OrgHeight = RastrumView1->RSBitmap()->Height();
    DontChange = true;
    Edit1->SetText(std::to_string(OrgWidth));
    Edit2->SetText(std::to_string(OrgHeight));
    DontChange = false;
    OriginalWidth1->SetCaption("Original Width: " + std::to_string(OrgWidth) + " pixels");
    OriginalHeight1->SetCaption("Original Height: " + std::to_string(OrgHeight) + " pixels");
    NewWidth1->SetCaption("New Width:");
    NewHeight1->SetCaption("New Height:");
    Edit1->SetFocus();
}

void TfrmResize::EnableAlphChannel1Click() {
    RastrumView1->SetEnableAlphaChannel(EnableAlphChannel1->Checked());
}

void TfrmResize::Background1Change() {
    const int32_t i = Background1->ItemIndex();
    // The check keeps an index of -1, when nothing is selected, from being cast to a style; the
    // background then stays as it is.
    if (i >= 0 && i < static_cast<int32_t>(std::size(kBackgrounds)))
        RastrumView1->SetBackgroundStyle(static_cast<TRSBackgroundStyle>(i));
}

void TfrmResize::RastrumView1MouseDown() {
    RastrumView1->SetCursor(kCursorZoom);
}

} // namespace rs
