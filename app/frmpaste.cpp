/*
 * Builds the paste dialog and draws its illustrations in code, so no image files are needed. A
 * click on the radio group goes through PasteTypeRadioGroup1Click to ShowIllustration, which has
 * PasteIllustration draw the glyph and hands it to the image control. The chosen paste type stays
 * in the radio group and the buttons carry the modal result.
 */
#include "frmpaste.h"

#include "formparts.h"
#include "radiogroup.h"

namespace rs {

namespace {
constexpr uint32_t kFrame = 0xFF1F3C8Bu, kPicture = 0xFF3C9BE0u, kDash = 0xFF808080u, kClear = 0x00000000u;
} // namespace

TGlyph PasteIllustration(int32_t Index) {
    TGlyph g;
    g.Width = g.Height = 32;
    g.Pixels.assign(32 * 32, kClear);
    // Pixels are stored row by row, so (17, 15) lands at 15 * 32 + 17 = 497. There is no bounds
    // check: x and y must stay within 0..31.
    auto put = [&](int32_t x, int32_t y, uint32_t c) { g.Pixels[static_cast<size_t>(y * 32 + x)] = c; };
    // The target area: a dashed frame over the whole glyph.
    for (int32_t i = 0; i < 32; ++i)
        if (i % 4 < 2) {
            // Two pixels drawn, two left out: 0, 1, 4, 5 and so on up to 28, 29 on each side.
            put(i, 0, kDash);
            put(i, 31, kDash);
            put(0, i, kDash);
            put(31, i, kDash);
        }
    // The picture: a small framed block at the top left (1:1), or filling the area.
    const int32_t x0 = Index == 0 ? 3 : 2, y0 = x0, x1 = Index == 0 ? 17 : 29, y1 = Index == 0 ? 15 : 29;
    // Both ends are included: the 1:1 block is 15 x 13 pixels, the stretched one 28 x 28, from 2
    // to 29, which leaves one clear pixel inside the dashes.
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x)
            put(x, y, x == x0 || x == x1 || y == y0 || y == y1 ? kFrame : kPicture);
    return g;
}

TfrmPaste::TfrmPaste(TCustomForm* Owner) : TForm(Owner) {
    SetName("frmPaste");
    SetCaption("Paste ...");
    CentreOnOwner(*this, Owner, 351, 185);
    constexpr TColor kText = 9126421; // dark blue
    Image1 = PlaceControl<TImage>(this, this, "Image1", 8, 8, 32, 32);
    Title1 = PlaceControl<TLabel>(this, this, "Title1", 48, 8, 290, 18);
    Title1->SetFont("DejaVu Sans", -12, true, kText);
    Title1->SetCaption("Paste");
    Text1 = PlaceControl<TLabel>(this, this, "Text1", 48, 28, 295, 40);
    Text1->SetFont("DejaVu Sans", -11, false, kText);
    Text1->SetWordWrap(true);
    Text1->SetCaption(
        "You are about to paste an image into the current icon frame.  Specify the type of paste to "
        "perform:");
    PasteTypeRadioGroup1 = PlaceControl<TRadioGroup>(this, this, "PasteTypeRadioGroup1", 8, 70, 335, 74);
    PasteTypeRadioGroup1->SetCaption("Paste Options");
    PasteTypeRadioGroup1->AddItem("Paste at a scale of 1: 1 (Overwrite the image)");
    PasteTypeRadioGroup1->AddItem("Resize the image to fit the selected area");
    OKBtn = PlaceButton(this, this, "OKBtn", "OK", 187, 152, 75, 25, TModalResult::mrOk);
    CancelBtn = PlaceButton(this, this, "CancelBtn", "Cancel", 268, 152, 75, 25, TModalResult::mrCancel);
    FormCreate();
    PasteTypeRadioGroup1->OnClick = [this](TObject*) { PasteTypeRadioGroup1Click(); };
}

void TfrmPaste::FormCreate() {
    ShowIllustration(0);
    PasteTypeRadioGroup1->SetItemIndex(1);
}

void TfrmPaste::PasteTypeRadioGroup1Click() {
    // Anything but item 1, no selection included, shows the 1:1 picture.
    ShowIllustration(PasteTypeRadioGroup1->ItemIndex() == 1 ? 1 : 0);
}

void TfrmPaste::ShowIllustration(int32_t Index) {
    fIllustration = Index;
    Image1->SetPicture(PasteIllustration(Index));
}

} // namespace rs
