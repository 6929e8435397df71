// The brush-properties dialog: what it reads from each painting tool, what OK writes back
// (to one tool or, with ApplyAll, to all three), the locked size, the gradient rules and the
// track bar per tool mode; shown through the view's hook with a user acting on the window.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dialogs.h"
#include "file_util.h"
#include "formhost.h"
#include "golden_png.h"
#include "graphics.h"
#include "rastrumio.h"
#include "rastrumview.h"
#include "rsbrushprops.h"
#include "rsmouseinteract.h"
#include "rssettings.h"
#include "rsvectorizedselection.h"
#include "rsviewhooks.h"
#include "rsxbitmaps.h"
#include "rsxbrushtool.h"
#include "rsxclonetool.h"
#include "rsxretouchtool.h"
#include "tbitmap_pixels.h"
#include "temp_dir.h"
#include "tool_view.h"

namespace rs::brushprops_test {

using enum TRSMouseInteractItems;

class BrushProps : public test::TToolViewTest {
  protected:
    TRSBrushToolInteraction& Brush() { return *dynamic_cast<TRSBrushToolInteraction*>(v->BrushTool()); }
    TRSCloneToolInteraction& Clone() { return *dynamic_cast<TRSCloneToolInteraction*>(v->CloneTool()); }
    TRSRetouchToolInteraction& Retouch() {
        return *dynamic_cast<TRSRetouchToolInteraction*>(v->RetouchTool());
    }
    void TearDown() override {
        TFormHost::SetAutomation(nullptr);
        SetBrushPropertiesDialog(nullptr);
        test::TToolViewTest::TearDown();
    }
};

TEST_F(BrushProps, TrackBarFollowsTheRetouchMode) {
    v->SetMouseInteractGeneral(TRSMouseInteract{miRetouchTool});
    Retouch().SetRetouchMode(TRSRetouchMode::rsrmBlur);
    Retouch().BlurRadius = 7;
    TRSBrushProps d(*v);
    ASSERT_EQ(d.ActiveTool(), &Retouch());
    d.FillFromTool(Retouch());
    EXPECT_EQ(d.TrackbarMode(), 5);
    EXPECT_TRUE(d.Trackbar.Enabled);
    EXPECT_EQ(d.Trackbar.Min, 1);
    EXPECT_EQ(d.Trackbar.Max, 20);
    EXPECT_EQ(d.Trackbar.Position, 7);
    EXPECT_EQ(d.lblTrackbar.Caption, "Blur Radius:");
    EXPECT_FALSE(d.edtRotate.Enabled) << "rotation is the paint brush's";
    d.Trackbar.Position = 12;
    d.ApplyToTool(Retouch());
    EXPECT_EQ(Retouch().BlurRadius, 12.0);

    // A mode outside the table: the bar is off and OK leaves the retouch values alone.
    Retouch().SetRetouchMode(TRSRetouchMode::rsrmMotionBlur);
    TRSBrushProps e(*v);
    e.FillFromTool(Retouch());
    EXPECT_EQ(e.TrackbarMode(), 0);
    EXPECT_FALSE(e.Trackbar.Enabled);
    EXPECT_FALSE(e.lblTrackbar.Enabled);
    e.Trackbar.Position = 3;
    const int32_t transparency = Retouch().Transparency();
    e.ApplyToTool(Retouch());
    EXPECT_EQ(Retouch().BlurRadius, 12.0);
    EXPECT_EQ(Retouch().Transparency(), transparency);
}

// The paint brush's eraser fills: the eraser's bar is its opacity, the smart eraser's the
// view's chroma-key tolerance (which its strokes key by), both in hundredths.
TEST_F(BrushProps, TheErasersBarIsTheirOpacityOrTheViewsTolerance) {
    Brush().SetBrushFill(TRSBrushFill::rsbfSmartEraser);
    v->ChromaKeyOptions().SetTolerance(0.35);
    Brush().SetEraserOpacity(0.5);
    TRSBrushProps d(*v);
    d.FillFromTool(Brush());
    EXPECT_EQ(d.TrackbarMode(), 3);
    EXPECT_TRUE(d.Trackbar.Enabled);
    EXPECT_EQ(d.Trackbar.Position, 35);
    EXPECT_EQ(d.lblTrackbar.Caption, "Tolerance:");
    d.Trackbar.Position = 60;
    d.ApplyToTool(Brush());
    EXPECT_DOUBLE_EQ(v->ChromaKeyOptions().Tolerance(), 0.6);
    EXPECT_DOUBLE_EQ(Brush().EraserOpacity(), 0.5) << "the smart eraser's bar is not the opacity";

    Brush().SetBrushFill(TRSBrushFill::rsbfEraser);
    TRSBrushProps e(*v);
    e.FillFromTool(Brush());
    EXPECT_EQ(e.TrackbarMode(), 2);
    EXPECT_EQ(e.Trackbar.Position, 50);
    e.Trackbar.Position = 20;
    e.ApplyToTool(Brush());
    EXPECT_DOUBLE_EQ(Brush().EraserOpacity(), 0.2);
    EXPECT_DOUBLE_EQ(v->ChromaKeyOptions().Tolerance(), 0.6) << "the eraser's bar is not the tolerance";
}

TEST_F(BrushProps, GradientRulesAndTheLockedSides) {
    Brush().SetBrushFill(TRSBrushFill::rsbfGradient);
    Brush().SetBrushColor(clRed);
    Brush().SetBrushColor2(clRed);
    Brush().SetBrushWidth(20);
    Brush().SetBrushHeight(20);
    TRSBrushProps d(*v);
    d.FillFromTool(Brush());
    EXPECT_TRUE(d.cmbGradient.Enabled);
    EXPECT_FALSE(d.btnBrushColor2.Enabled()) << "two equal colours: no second colour yet";
    EXPECT_EQ(d.TrackbarMode(), 1);
    d.FormActivate();
    d.cmbGradient.ItemIndex = 3;
    d.ControlChange(&d.cmbGradient);
    EXPECT_TRUE(d.btnBrushColor2.Enabled());

    // Lock: a typed width is copied into the height, a typed height into the width.
    ASSERT_TRUE(d.chkLink.Checked);
    d.edtBrushWidth.Text = "40";
    d.ControlChange(&d.edtBrushWidth);
    EXPECT_EQ(d.edtBrushHeight.Text, "40");
    d.edtBrushHeight.Text = "33";
    d.ControlChange(&d.edtBrushHeight);
    EXPECT_EQ(d.edtBrushWidth.Text, "33");
    EXPECT_FALSE(d.Preview().Empty());

    // Entry 0 turns a gradient brush solid; an entry above 0 a solid brush into a gradient.
    d.cmbGradient.ItemIndex = 0;
    d.ApplyToTool(Brush());
    EXPECT_EQ(Brush().BrushFill(), TRSBrushFill::rsbfSolid);
    EXPECT_EQ(Brush().BrushWidth(), 33);
    d.cmbGradient.ItemIndex = 2;
    d.ApplyToTool(Brush());
    EXPECT_EQ(Brush().BrushFill(), TRSBrushFill::rsbfGradient);
    EXPECT_EQ(Brush().BrushGradient(), static_cast<TRSGDIPlusGradient>(2));

    // Nothing changes before the first activation.
    TRSBrushProps quiet(*v);
    quiet.FillFromTool(Brush());
    quiet.edtBrushWidth.Text = "90";
    quiet.ControlChange(&quiet.edtBrushWidth);
    EXPECT_EQ(quiet.edtBrushHeight.Text, "33");
}

// The preview shows the tip OK would give: a gradient entry chosen for a solid brush shows the
// gradient of the two colours at once, entry 0 the solid colour alone.
TEST_F(BrushProps, ThePreviewShowsTheFillOkWouldGive) {
    Brush().SetBrushFill(TRSBrushFill::rsbfSolid);
    Brush().SetBrushColor(MakeColor(200, 30, 30));
    Brush().SetBrushColor2(MakeColor(30, 60, 200));
    Brush().SetBrushShape(TRSCursorShape::rscsRectangle);
    Brush().SetBrushWidth(40);
    Brush().SetBrushHeight(40);
    TRSBrushProps d(*v);
    d.FillFromTool(Brush());
    d.FormActivate();
    // Pixels of the preview nearer the second colour (blue above red) than the first.
    const auto bluish = [&d] {
        int n = 0;
        const TBitmap& p = d.Preview();
        for (int32_t y = 0; y < p.Height(); ++y)
            for (int32_t x = 0; x < p.Width(); ++x) {
                const test::InkRgb c = test::InkPixel(p, x, y);
                n += c.b > static_cast<int>(c.r) + 60;
            }
        return n;
    };
    d.btnBrushColor2.SetSelectedColor(MakeColor(30, 60, 200));
    d.cmbGradient.ItemIndex = 2;
    d.ControlChange(&d.cmbGradient);
    EXPECT_GT(bluish(), 100) << "the gradient's second colour shows";
    d.cmbGradient.ItemIndex = 0;
    d.ControlChange(&d.cmbGradient);
    EXPECT_EQ(bluish(), 0) << "a solid red tip";
    EXPECT_EQ(Brush().BrushFill(), TRSBrushFill::rsbfSolid) << "the preview changes no tool";
}

// The gradient list draws each entry as a sample in the two colours beside its name: the
// vertical entry runs from the first colour at the top to the second at the bottom; a
// disabled list greys its samples.
TEST_F(BrushProps, TheGradientListShowsEachGradientInTheTwoColours) {
    Brush().SetBrushFill(TRSBrushFill::rsbfGradient);
    Brush().SetBrushColor(MakeColor(220, 20, 20));
    Brush().SetBrushColor2(MakeColor(20, 20, 220));
    TRSBrushProps d(*v);
    d.FillFromTool(Brush());
    ASSERT_EQ(d.cmbGradient.Items.size(), 17u);
    ASSERT_TRUE(d.cmbGradient.OnDrawItem);
    const auto sample = [&d] {
        TBitmap entry(120, 20, TPixelFormat::pf24bit);
        entry.Canvas()->Brush().SetColor(clWhite);
        d.cmbGradient.OnDrawItem(*entry.Canvas(), 2, TRect{0, 0, 120, 20}, false);
        // The sample is the square at the entry's left; its top and bottom rows.
        const TRect box = test::InkBox(entry, [](test::InkRgb c) { return c.r != c.b; });
        return std::pair{test::InkPixel(entry, (box.Left + box.Right) / 2, box.Top),
                         test::InkPixel(entry, (box.Left + box.Right) / 2, box.Bottom - 1)};
    };
    const auto [top, bottom] = sample();
    EXPECT_GT(top.r, top.b + 100) << "the first colour at the top";
    EXPECT_GT(bottom.b, bottom.r + 100) << "the second colour at the bottom";
    d.cmbGradient.Enabled = false;
    TBitmap grey(120, 20, TPixelFormat::pf24bit);
    grey.Canvas()->Brush().SetColor(clWhite);
    d.cmbGradient.OnDrawItem(*grey.Canvas(), 2, TRect{0, 0, 120, 20}, false);
    const TRect coloured =
        test::InkBox(grey, [](test::InkRgb c) { return c.r > c.b + 40 || c.b > c.r + 40; });
    EXPECT_TRUE(coloured.Right <= coloured.Left) << "no colour while disabled";
}

TEST_F(BrushProps, AnImageBrushWithALockedSizeKeepsItsSize) {
    Brush().SetBrushFill(TRSBrushFill::rsbfImage);
    Brush().SetBrushImageSizeLocked(true);
    Brush().SetBrushWidth(30);
    Brush().SetBrushHeight(12);
    TRSBrushProps d(*v);
    d.FillFromTool(Brush());
    EXPECT_FALSE(d.edtBrushWidth.Enabled);
    EXPECT_FALSE(d.chkLink.Enabled);
    EXPECT_FALSE(d.chkLink.Checked);
    EXPECT_TRUE(d.btnLoadBrush.Visible);
    EXPECT_FALSE(d.btnBrushColor.Enabled());
    EXPECT_EQ(d.cmbBrushShape.ItemIndex, 1) << "an image brush's default shape is the rectangle";
    d.edtBrushWidth.Text = "80";
    d.ApplyToTool(Brush());
    EXPECT_EQ(Brush().BrushWidth(), 30);
    EXPECT_EQ(Brush().BrushHeight(), 12);
}

// "Load Image..." opens the components' open dialog for images: a chosen picture becomes the
// dialog's brush image and reaches the tool on OK; a file that does not read is reported and
// leaves the image as it was.
TEST_F(BrushProps, LoadImageTakesAPictureThroughTheOpenDialog) {
    test::TempDir dir;
    const std::string png = dir.File("tip.png"), bad = dir.File("bad.png");
    {
        TRastrumIO io;
        io.RSBitmap()->Allocate(24, 16, TRSPixelFormat::rs24RGB);
        io.RSBitmap()->Fill(static_cast<double>(MakeColor(10, 200, 30)));
        io.SaveToFile(png, 0);
    }
    test::WriteAll(bad, "\x89PNG not a picture");
    auto scripted = std::make_unique<TScriptedDialogs>();
    TScriptedDialogs& dialogs = *scripted;
    std::unique_ptr<TDialogService> previous = SetDialogs(std::move(scripted));

    Brush().SetBrushFill(TRSBrushFill::rsbfImage);
    TRSBrushProps d(*v);
    d.FillFromTool(Brush());
    d.FormActivate();
    std::string title;
    for (const std::string& file : {png, bad}) {
        TFormHost::SetAutomation([&](TFormHost& H) {
            title = H.Caption;
            H.UserSelectFile(file);
            H.UserAccept();
        });
        d.btnLoadBrushClick();
        TFormHost::SetAutomation(nullptr);
        EXPECT_EQ(title, "Load an image from file");
        EXPECT_EQ(d.BrushImage().Width(), 24) << file;
        EXPECT_EQ(d.BrushImage().Height(), 16) << file;
    }
    ASSERT_EQ(dialogs.Requests().size(), 1u) << "the unreadable file is reported";
    EXPECT_NE(dialogs.Requests()[0].Message.find("bad.png"), std::string::npos)
        << dialogs.Requests()[0].Message;
    SetDialogs(std::move(previous));

    d.ApplyToTool(Brush());
    ASSERT_NE(Brush().BrushImage(), nullptr);
    EXPECT_EQ(Brush().BrushImage()->Width(), 24);
    EXPECT_EQ(Brush().BrushImage()->Height(), 16);
}

TEST_F(BrushProps, TheViewOpensItAndOkReachesTheToolsCancelNothing) {
    EXPECT_FALSE(v->BrushShowPropertiesDialog(false)) << "no dialog installed";
    RegisterAdjustDialogsUnit();
    Brush().SetBrushFill(TRSBrushFill::rsbfSolid);
    Brush().SetBrushColor(clBlue);
    Brush().SetBrushWidth(10);
    Brush().SetBrushHeight(10);
    Clone().SetBrushColor(clGreen);
    Clone().SetBrushGradient(static_cast<TRSGDIPlusGradient>(5));
    const TColor cloneColour = Clone().BrushColor();
    int shown = 0;
    v->OnShowDialog = [&](TObject*, TRSDlgType T, TFormHost&) {
        EXPECT_EQ(T, TRSDlgType::rsfBrushProperties);
        ++shown;
    };

    // Cancel: nothing changes.
    TFormHost::SetAutomation([](TFormHost& H) {
        H.UserSetText("edtBrushWidth", "55");
        H.Close(TModalResult::mrCancel);
    });
    EXPECT_FALSE(Brush().ShowBrushProperties());
    EXPECT_EQ(Brush().BrushWidth(), 10);

    // OK with ApplyAll: shape, size, feathering and the transparency of the bar to all three;
    // colours, gradient and rotation to the paint brush alone.
    const double cloneRotation = Clone().BrushRotate();
    TFormHost::SetAutomation([](TFormHost& H) {
        H.UserSetText("edtBrushWidth", "40");
        H.UserSetItemIndex("cmbBrushShape", 2);
        H.UserSetItemIndex("cmbGradient", 2);
        H.UserSetText("edtFeathering", "3");
        H.UserSetText("edtRotate", "30");
        H.UserSetPosition("Trackbar", 120);
        H.Close(TModalResult::mrOk);
    });
    EXPECT_TRUE(v->BrushShowPropertiesDialog(true));
    EXPECT_EQ(shown, 2);
    for (TRSCursorToolInteraction* t :
         {static_cast<TRSCursorToolInteraction*>(&Brush()), static_cast<TRSCursorToolInteraction*>(&Clone()),
          static_cast<TRSCursorToolInteraction*>(&Retouch())}) {
        EXPECT_EQ(t->BrushWidth(), 40);
        EXPECT_EQ(t->BrushHeight(), 40) << "the height follows the locked width";
        EXPECT_EQ(t->BrushShape(), TRSCursorShape::rscsRoundRect);
        EXPECT_EQ(t->Feathering(), 3);
        EXPECT_EQ(t->Transparency(), 120);
    }
    EXPECT_EQ(Brush().BrushRotate(), 30.0);
    EXPECT_EQ(Clone().BrushRotate(), cloneRotation);
    EXPECT_EQ(Brush().BrushFill(), TRSBrushFill::rsbfGradient);
    EXPECT_EQ(Brush().BrushGradient(), static_cast<TRSGDIPlusGradient>(2));
    EXPECT_EQ(Brush().BrushColor(), clBlue);
    EXPECT_EQ(Clone().BrushColor(), cloneColour);
    EXPECT_EQ(Clone().BrushGradient(), static_cast<TRSGDIPlusGradient>(5));
}

TEST_F(BrushProps, TheWindowMatchesItsGolden) {
    RegisterAdjustDialogsUnit();
    Brush().SetBrushFill(TRSBrushFill::rsbfGradient);
    Brush().SetBrushColor(MakeColor(200, 30, 30));
    Brush().SetBrushColor2(MakeColor(30, 30, 200));
    Brush().SetBrushGradient(static_cast<TRSGDIPlusGradient>(2));
    Brush().SetBrushShape(TRSCursorShape::rscsRoundRect);
    Brush().SetBrushWidth(60);
    Brush().SetBrushHeight(40);
    TBitmap seen;
    TFormHost::SetAutomation([&](TFormHost& H) {
        H.UserWait([] { return false; }, 100);
        H.Grab(seen);
        H.Close(TModalResult::mrCancel);
    });
    EXPECT_FALSE(v->BrushShowPropertiesDialog(false));
    ASSERT_FALSE(seen.Empty());
    test::ExpectMatchesGolden(seen, "adjustdialogs/brush_properties.png");
}

// OK and Cancel show their pictures only when the settings ask for them: in the record the
// dialog keeps and on the window's buttons.
TEST_F(BrushProps, OkAndCancelShowTheirPicturesOnlyWhenTheSettingsAsk) {
    RegisterAdjustDialogsUnit();
    TRSRastrumGlobalSettings& g = *GetGlobalSettings();
    const bool before = g.UseButtonGlyphsInDialogs();
    TBitmap shown[2];
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        g.SetUseButtonGlyphsInDialogs(on);
        TRSBrushProps d(*v);
        EXPECT_EQ(d.btnOK.Glyph, on ? TFormGlyph::fgOK : TFormGlyph::fgNone);
        EXPECT_EQ(d.btnCancel.Glyph, on ? TFormGlyph::fgCancel : TFormGlyph::fgNone);
        TFormHost::SetAutomation([&](TFormHost& H) {
            H.UserWait([] { return false; }, 100);
            H.Grab(shown[on]);
            H.Close(TModalResult::mrCancel);
        });
        EXPECT_FALSE(v->BrushShowPropertiesDialog(false));
        ASSERT_FALSE(shown[on].Empty());
    }
    g.SetUseButtonGlyphsInDialogs(before);
    // The buttons' row differs (the pictures), the rest of the window does not.
    ASSERT_EQ(shown[0].Width(), shown[1].Width());
    ASSERT_EQ(shown[0].Height(), shown[1].Height());
    int32_t inButtons = 0, elsewhere = 0;
    for (int32_t y = 0; y < shown[0].Height(); ++y)
        for (int32_t x = 0; x < shown[0].Width(); ++x)
            if (shown[0].Canvas()->Pixels(x, y) != shown[1].Canvas()->Pixels(x, y))
                ++(y >= 316 && y < 340 && x >= 196 && x < 360 ? inButtons : elsewhere);
    EXPECT_GT(inButtons, 40);
    EXPECT_EQ(elsewhere, 0);
}

} // namespace rs::brushprops_test
