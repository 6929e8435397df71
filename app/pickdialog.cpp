/*
 * Builds a small window in code and wires its clicks to member handlers. The pointer's colour
 * comes in through ShowColorUnderCursor, while the chosen colour is kept only as PickColor's panel
 * colour. The two buttons pass on to OnSet and OnCancel, which start empty and are tested before
 * each call.
 */
#include "pickdialog.h"

#include "dialogs.h"
#include "formparts.h"
#include "syscolors.h"

namespace rs {

namespace {
// Red is the low byte and blue the third, so 0x00FF8000 gives "0,128,255". ColorToRGB comes first
// because a system colour's value does not hold channel bytes.
std::string RgbText(TColor C) {
    const TColor c = ColorToRGB(C);
    return std::to_string(c & 0xFF) + "," + std::to_string((c >> 8) & 0xFF) + "," +
           std::to_string((c >> 16) & 0xFF);
}
} // namespace

// Not owned by the main window: the window holds it and frees it.
TPickDialog::TPickDialog(TCustomForm* Owner) : TForm(nullptr) {
    SetName("PickDialog");
    SetCaption("Pick Transparent Color");
    CentreOnOwner(*this, Owner, 349, 189);
    ColorUnderCursor1 = PlaceControl<TPanel>(this, this, "ColorUnderCursor1", 8, 8, 160, 60);
    Label1 = PlaceLabel(this, this, "Label1", "Color Under Cursor", 8, 70, 160, 16);
    PickColor = PlaceControl<TPanel>(this, this, "PickColor", 180, 8, 160, 60);
    PickColor->SetColor(clBlack);
    PickColor->OnClick = [this](TObject*) { PickColorClick(); };
    Label2 = PlaceLabel(this, this, "Label2", "Selected Transparent Color", 180, 70, 160, 16);
    Label3 = PlaceLabel(this, this, "Label3", "RGB:", 8, 90, 160, 16);
    Label4 = PlaceLabel(this, this, "Label4", "Color:", 180, 90, 160, 16);
    HelpText = PlaceControl<TLabel>(this, this, "HelpText", 8, 110, 332, 40);
    HelpText->SetWordWrap(true);
    HelpText->SetCaption(
        "Click on color to change color then click on Set or click on the image with left mouse "
        "button.");
    Button1 = PlaceButton(this, this, "Button1", "Set", 180, 156, 75, 25);
    Button1->OnClick = [this](TObject*) { Button1Click(); };
    Button2 = PlaceButton(this, this, "Button2", "Cancel", 264, 156, 75, 25);
    Button2->OnClick = [this](TObject*) { Button2Click(); };
    // Must come after both panels are placed, since FormCreate dereferences them.
    FormCreate();
}

void TPickDialog::FormCreate() {
    // Both panels show their own colour, not the window's background.
    ColorUnderCursor1->SetColor(ColorUnderCursor1->Color());
    PickColor->SetColor(PickColor->Color());
}

void TPickDialog::PickColorClick() {
    TColorDialog dlg;
    dlg.SetColor(PickColor->Color());
    if (!dlg.Execute())
        return;
    PickColor->SetColor(dlg.Color());
    // Label3 also serves the pointer's readout, so the next ShowColorUnderCursor overwrites this
    // text.
    Label3->SetCaption(RgbText(dlg.Color()));
}

void TPickDialog::Button1Click() {
    if (OnSet)
        OnSet();
}

void TPickDialog::Button2Click() {
    // Without a handler the window is only hidden, not freed, and keeps its chosen colour.
    if (OnCancel)
        OnCancel();
    else
        Hide();
}

void TPickDialog::ShowColorUnderCursor(TColor Color) {
    ColorUnderCursor1->SetColor(Color);
    ColorUnderCursor1->Repaint();
    Label3->SetCaption("RGB: " + RgbText(Color));
    Label4->SetCaption("Color: " + ColorToString(Color));
}

} // namespace rs
