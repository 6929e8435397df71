// The colour button: its colour writer and change events, the Shift toggle of "no colour",
// the pickers it opens (palette or colour dialog) and what it paints.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "dialogs.h"
#include "formhost.h"
#include "graphics.h"
#include "painteddialog.h"
#include "qt_input.h"
#include "rscolorbutton.h"
#include "rssettings.h"
#include "syscolors.h"
#include "tbitmap_pixels.h"

namespace rs::colorbutton_test {

using test::InkPixel;
using test::InkRgb;

// The button with a counter of its change events and a scripted dialog service.
class ColorButton : public ::testing::Test {
  protected:
    void SetUp() override {
        auto scripted = std::make_unique<TScriptedDialogs>();
        dialogs = scripted.get();
        previous = SetDialogs(std::move(scripted));
        button.OnChange = [this](TObject*) { ++changes; };
    }
    void TearDown() override {
        SetDialogs(std::move(previous));
        TPaintedDialog::SetAutomation(nullptr);
    }
    TShiftState Shift() { return TShiftState{TShiftStateItem::ssShift}; }

    TRSColorButton button;
    int changes = 0;
    TScriptedDialogs* dialogs = nullptr;
    std::unique_ptr<TDialogService> previous;
};

TEST_F(ColorButton, WriterRaisesChangeOnlyForNewValuesAndKeepsPriorColour) {
    EXPECT_EQ(button.SelectedColor(), clWhite);
    EXPECT_EQ(button.PriorColor(), clWhite);
    button.SetSelectedColor(clWhite);
    EXPECT_EQ(changes, 0);
    button.SetSelectedColor(clRed);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(button.PriorColor(), clRed);
    button.SetSelectedColor(clNone);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(button.PriorColor(), clRed) << "clNone is never the prior colour";
}

TEST_F(ColorButton, ShiftPressTogglesNoColourOnlyWithTransparency) {
    button.SetSelectedColor(clBlue);
    changes = 0;
    button.SetEnableTransparency(true);
    button.MouseDown(TMouseButton::mbLeft, Shift(), 1, 1);
    EXPECT_EQ(button.SelectedColor(), clNone);
    button.KeyUp(32, Shift());
    EXPECT_EQ(button.SelectedColor(), clBlue);
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(dialogs->Requests().empty()) << "the toggle opens no picker";

    // Turned off while holding no colour: the prior colour comes back, with a change.
    button.MouseDown(TMouseButton::mbLeft, Shift(), 1, 1);
    changes = 0;
    button.SetEnableTransparency(false);
    EXPECT_EQ(button.SelectedColor(), clBlue);
    EXPECT_EQ(changes, 1);

    // Without transparency a Shift-press opens the colour dialog like any press.
    dialogs->Cancel();
    button.MouseDown(TMouseButton::mbLeft, Shift(), 1, 1);
    EXPECT_EQ(dialogs->Requests().size(), 1u);
    EXPECT_EQ(button.SelectedColor(), clBlue);
}

TEST_F(ColorButton, EveryButtonOpensTheColourDialog) {
    for (TMouseButton b : {TMouseButton::mbLeft, TMouseButton::mbRight, TMouseButton::mbMiddle}) {
        dialogs->AcceptColor(clLime);
        changes = 0;
        button.MouseDown(b, TShiftState{}, 3, 3);
        EXPECT_EQ(button.SelectedColor(), clLime);
        EXPECT_EQ(changes, 1) << "a confirmed colour raises a change even when it is the same";
    }
    ASSERT_EQ(dialogs->Requests().size(), 3u);
    EXPECT_EQ(dialogs->Requests()[0].Kind, TDialogKind::dkColor);
}

TEST_F(ColorButton, CancelKeepsTheColourButTakesTheCustomColours) {
    button.SetSelectedColor(clYellow);
    button.CustomColors().SetText("ColorA=FFFFFF\n");
    changes = 0;
    TDialogAnswer cancelled;
    cancelled.Accepted = false;
    cancelled.CustomColors = {"ColorA=112233", "ColorB=445566"};
    dialogs->Answer(cancelled);
    EXPECT_FALSE(button.PromptForColor(true));
    EXPECT_EQ(button.SelectedColor(), clYellow);
    EXPECT_EQ(changes, 0);
    ASSERT_EQ(dialogs->Requests().size(), 1u);
    EXPECT_EQ(dialogs->Requests()[0].Color, clYellow);
    ASSERT_FALSE(dialogs->Requests()[0].CustomColors.empty());
    EXPECT_EQ(dialogs->Requests()[0].CustomColors[0], "ColorA=FFFFFF")
        << "the button's list goes to the dialog";
    EXPECT_NE(button.CustomColors().Text().find("ColorB=445566"), std::string::npos);
}

TEST_F(ColorButton, APaletteOpensThePalettePickerAndItsChoiceIsTaken) {
    std::vector<TRGB> palette = {TRGB{0, 0, 255}, TRGB{0, 255, 0}, TRGB{255, 0, 0}};
    int asked = 0;
    button.OnGetPalette = [&](TObject*, TRGB*& P, int32_t& N) {
        ++asked;
        P = palette.data();
        N = static_cast<int32_t>(palette.size());
    };
    int offered = 0;
    TPaintedDialog::SetAutomation([&](TPaintedDialog& D) {
        ++offered;
        // The third swatch (the first row holds them side by side).
        D.SendMouseMove(8 + 2 * 16 + 8, 8 + 8);
        D.SendClick(8 + 2 * 16 + 8, 8 + 8);
    });
    const bool picked = button.PromptForColor(false);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(offered, 1);
    EXPECT_TRUE(dialogs->Requests().empty()) << "no colour dialog while a palette is offered";
    ASSERT_TRUE(picked);
    {
        EXPECT_EQ(ColorToTRGB(button.SelectedColor()), palette[2]);
        EXPECT_EQ(changes, 1);
    }

    // A handler that gives a palette without colours gets the colour dialog.
    button.OnGetPalette = [&](TObject*, TRGB*& P, int32_t& N) {
        P = palette.data();
        N = 0;
    };
    dialogs->Cancel();
    button.PromptForColor(false);
    EXPECT_EQ(dialogs->Requests().size(), 1u);
}

struct PaintCase {
    const char* Name;
    TColor Selected;
    bool Transparency;
    TColor Frame;
    bool Enabled;
    InkRgb Centre;  // a pixel inside
    InkRgb TopLeft; // inside the top-left quarter, off the frame
    InkRgb Corner;  // pixel (0, 0): the frame
};

TEST_F(ColorButton, PaintsSwatchChequerAndFrame) {
    const InkRgb white{255, 255, 255}, grey{128, 128, 128}, red{255, 0, 0}, green{0, 255, 0};
    // The default frame is the system's dark shadow colour.
    const TRGB dk = ColorToTRGB(ColorToRGB(cl3DDkShadow));
    const InkRgb shadow{dk.r, dk.g, dk.b};
    const PaintCase cases[] = {
        {"colour with default frame", clRed, false, cl3DDkShadow, true, red, red, shadow},
        {"no frame", clRed, false, clNone, true, red, red, red},
        {"own frame colour", clRed, false, clLime, true, red, red, green},
        {"no colour: white and grey quarters", clNone, true, clNone, true, grey, grey, grey},
    };
    for (const PaintCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRSColorButton b;
        b.SetSelectedColor(c.Selected);
        b.SetEnableTransparency(c.Transparency);
        if (c.Selected == clNone)
            b.SetSelectedColor(clNone);
        b.SetFrameColor(c.Frame);
        b.SetEnabled(c.Enabled);
        TBitmap bmp(50, 25);
        b.Paint(*bmp.Canvas(), 50, 25);
        EXPECT_EQ(InkPixel(bmp, 5, 5).r, c.TopLeft.r);
        EXPECT_EQ(InkPixel(bmp, 5, 5).g, c.TopLeft.g);
        EXPECT_EQ(InkPixel(bmp, 0, 0).r, c.Corner.r);
        EXPECT_EQ(InkPixel(bmp, 0, 0).g, c.Corner.g);
        if (c.Selected == clNone) {
            // The other two quarters stay white.
            EXPECT_EQ(InkPixel(bmp, 40, 5).r, white.r);
            EXPECT_EQ(InkPixel(bmp, 5, 20).g, white.g);
            EXPECT_EQ(InkPixel(bmp, 40, 20).r, grey.r);
        } else {
            EXPECT_EQ(InkPixel(bmp, 25, 12).r, c.Centre.r);
        }
    }
    // Disabled: the button face and the shadow frame, whatever the colours.
    TRSColorButton b;
    b.SetSelectedColor(clRed);
    b.SetFrameColor(clLime);
    b.SetEnabled(false);
    TBitmap bmp(50, 25);
    b.Paint(*bmp.Canvas(), 50, 25);
    const InkRgb face = InkPixel(bmp, 25, 12);
    EXPECT_FALSE(face.r == 255 && face.g == 0) << "no red face when disabled";
    EXPECT_FALSE(InkPixel(bmp, 0, 0).g == 255 && InkPixel(bmp, 0, 0).r == 0) << "no own frame when disabled";
}

// A key opens the colour dialog on its release only when it was pressed on the button: the
// release of the Enter that closed the dialog (pressed in the dialog) does not open it again.
TEST_F(ColorButton, AKeyOpensTheDialogOnlyWhenPressedOnTheButton) {
    TFormHost host;
    host.Caption = "Colour key";
    button.Control().Name = "btnColour";
    button.Control().Bounds = TRect{8, 8, 58, 33};
    host.Controls = {&button.Control()};
    size_t withoutPress = 99, withPress = 99;
    TFormHost::SetAutomation([&](TFormHost& H) {
        test::QtKeyRelease("btnColour", vkReturn, "Colour key");
        withoutPress = dialogs->Requests().size();
        dialogs->Cancel();
        test::QtKeyPress("btnColour", vkSpace, "Colour key");
        test::QtKeyRelease("btnColour", vkSpace, "Colour key");
        withPress = dialogs->Requests().size();
        H.Close(TModalResult::mrCancel);
    });
    host.ShowModal();
    TFormHost::SetAutomation(nullptr);
    EXPECT_EQ(withoutPress, 0u) << "a release without its press";
    EXPECT_EQ(withPress, 1u);
}

} // namespace rs::colorbutton_test
