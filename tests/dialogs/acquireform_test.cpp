// The source selection dialog: OK only with an entry selected (Enter and the button do not
// close it without one), a double click confirms its entry, the current source preselected,
// device strings whose names hold "||" chosen through the acquisition front end, the drawing
// of one entry (icon by device type, none for what is not a device string, a long name
// shortened inside its rectangle, disabled entries grey), and the look of four device kinds.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "codecs_started.h"
#include "dialogs.h"
#include "formhost.h"
#include "golden_png.h"
#include "graphics.h"
#include "offscreen_view.h"
#include "portabledevices.h"
#include "qt_input.h"
#include "qtapp.h"
#include "rastrumio.h"
#include "rastrumview.h"
#include "rsacquireform.h"
#include "rsacquireparams.h"
#include "rsproc_register.h"
#include "rsstartup.h"
#include "rsxbitmaps.h"
#include "syscolors.h"
#include "temp_dir.h"

namespace rs::acquireform_test {

using namespace rs::test;
namespace fs = std::filesystem;

uint32_t Rgb(TColor C) {
    return static_cast<uint32_t>(ColorToRGB(C));
}

const std::vector<std::string> kFourKinds = {
    "Canon LiDE Scanner||0||TWN||SCN",
    "E: CARD||0||DCM||DRV",
    "Front Camera||0||WIA||CAM",
    "Phone: Internal shared storage||1||DCM||DEV",
};

// Started as a program starts: the codecs read the icons, the processing unit tints them.
class AcquireForm : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterCodecsUnits();
        RegisterRastrumIOForBitmaps();
        RegisterProcessingUnit();
        started_ = std::make_unique<TRSStaticUnitsScope>();
        EnsureGuiApplication();
    }
    void TearDown() override {
        TFormHost::SetAutomation(nullptr);
        started_.reset();
    }
    std::unique_ptr<TRSStaticUnitsScope> started_;
};

TEST_F(AcquireForm, OkNeedsASelectionAndEnterOrDoubleClickConfirms) {
    TRSAcquireForm f;
    f.Items() = kFourKinds;
    f.SetSelectedSource("not listed");
    EXPECT_EQ(f.SelectedSource(), "");
    EXPECT_FALSE(f.btnOK.Enabled);

    bool okBefore = true, openAfterEnter = false, openAfterOk = false, okAfterSelect = false;
    TFormHost::SetAutomation([&](TFormHost& h) {
        okBefore = QtWidgetShown("btnOK") && f.btnOK.Enabled;
        QtKeyClick("lbxSources", vkReturn);
        openAfterEnter = h.Showing();
        f.btnOKClick(); // as the button's handler would, were it enabled
        openAfterOk = h.Showing();
        h.UserSetItemIndex("lbxSources", 1);
        okAfterSelect = f.btnOK.Enabled;
        QtDoubleClickItem("lbxSources", 2);
    });
    EXPECT_EQ(f.ShowModal(), TModalResult::mrOk);
    EXPECT_FALSE(okBefore);
    EXPECT_TRUE(openAfterEnter) << "Enter closed the dialog with nothing selected";
    EXPECT_TRUE(openAfterOk);
    EXPECT_TRUE(okAfterSelect);
    EXPECT_EQ(f.SelectedSource(), kFourKinds[2]);

    // A preselected entry enables OK from the start, and Enter takes it.
    TRSAcquireForm g;
    g.Items() = kFourKinds;
    g.SetSelectedSource(kFourKinds[3]);
    bool okShown = false;
    TFormHost::SetAutomation([&](TFormHost&) {
        okShown = g.btnOK.Enabled;
        QtKeyClick("lbxSources", vkReturn);
    });
    EXPECT_EQ(g.ShowModal(), TModalResult::mrOk);
    EXPECT_TRUE(okShown);
    EXPECT_EQ(g.SelectedSource(), kFourKinds[3]);

    // Cancel keeps what was selected out of the caller's hands.
    TRSAcquireForm c;
    c.Items() = kFourKinds;
    TFormHost::SetAutomation([&](TFormHost& h) {
        h.UserSetItemIndex("lbxSources", 0);
        h.UserClick("btnCancel");
    });
    EXPECT_EQ(c.ShowModal(), TModalResult::mrCancel);
}

class AcquireFormFrontEnd : public CodecsStarted {
  protected:
    void SetUp() override {
        CodecsStarted::SetUp();
        RegisterRastrumIOForBitmaps();
        for (const char* volume : {"Zed", "Alpha||Card"}) {
            const std::string folder = dir_.File(std::string("vol/") + volume + "/DCIM/100TEST");
            fs::create_directories(folder);
            TRSBitmap b;
            ASSERT_TRUE(b.Allocate(3, 2, TRSPixelFormat::rs24RGB));
            ASSERT_TRUE(b.Write(folder + "/one.png", -1, nullptr));
        }
        dcim_ =
            std::make_unique<TRSDcimAcquire>(nullptr, std::vector<std::shared_ptr<IPortableDeviceBackend>>{
                                                          MakeVolumeDeviceBackend({dir_.File("vol")})});
        params_.SetAttachedDCIMParams(dcim_.get());
        RegisterAcquireSourceDialog();
    }
    void TearDown() override {
        TFormHost::SetAutomation(nullptr);
        SetAcquireSourceDialog(nullptr);
        CodecsStarted::TearDown();
    }
    TempDir dir_;
    TScopedDialogs dialogs_;
    std::unique_ptr<TRSDcimAcquire> dcim_;
    TRSAcquireParams params_;
};

TEST_F(AcquireFormFrontEnd, ChoosesANameHoldingTheSeparatorAndPreselectsTheCurrentSource) {
    std::vector<std::string> shown;
    TFormHost::SetAutomation([&](TFormHost& h) {
        shown.clear();
        for (const TFormControl* c : h.Controls)
            if (c->Name == "lbxSources")
                shown = c->Items;
        for (size_t i = 0; i < shown.size(); ++i)
            if (shown[i].rfind("Alpha||Card||", 0) == 0)
                h.UserSetItemIndex("lbxSources", static_cast<int32_t>(i));
        h.UserClick("btnOK");
    });
    ASSERT_TRUE(params_.SelectSource({}));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(params_.SelectedSourceApi(), TRSAcquireApi::rsaDCIM);
    EXPECT_EQ(params_.SelectedSource().Name, "Alpha||Card");

    // Shown again: the current source is the selected entry; Cancel keeps it.
    std::string preselected;
    TFormHost::SetAutomation([&](TFormHost& h) {
        for (const TFormControl* c : h.Controls)
            if (c->Name == "lbxSources" && c->ItemIndex >= 0)
                preselected = c->Items[c->ItemIndex];
        h.UserClick("btnCancel");
    });
    EXPECT_FALSE(params_.SelectSource({}));
    EXPECT_EQ(preselected, AcquireSourceToStr(params_.SelectedSource()));
    EXPECT_EQ(params_.SelectedSource().Name, "Alpha||Card");
}

// The owner's view hears of the dialog before it shows, and may change it.
TEST_F(AcquireFormFrontEnd, TheOwnersViewIsToldBeforeTheDialogShows) {
    auto view = OffscreenView(200, 100);
    TRSAcquireParams front(&view->IO());
    front.SetAttachedDCIMParams(dcim_.get());
    std::vector<TRSDlgType> told;
    view->OnShowDialog = [&](TObject* Sender, TRSDlgType Kind, TFormHost& Form) {
        EXPECT_EQ(Sender, view.get());
        EXPECT_FALSE(Form.Showing());
        told.push_back(Kind);
        Form.Caption = "Choose the card";
    };
    std::string caption;
    TFormHost::SetAutomation([&](TFormHost& h) {
        caption = h.Caption;
        h.UserClick("btnCancel");
    });
    EXPECT_FALSE(front.SelectSource({}));
    EXPECT_EQ(told, (std::vector<TRSDlgType>{TRSDlgType::rsfAcquireSource}));
    EXPECT_EQ(caption, "Choose the card");
    front.SetAttachedDCIMParams(nullptr);
}

// An image list of four plain squares: red, green, blue, yellow.
void FillSquares(TImageList& List) {
    List.SetSize(18, 18);
    const TColor colours[] = {clRed, clLime, clBlue, clYellow};
    for (TColor c : colours) {
        TBitmap b(18, 18, TPixelFormat::pf24bit);
        b.Canvas()->Brush().SetColor(c);
        b.Canvas()->FillRect(TRect{0, 0, 18, 18});
        List.Add(b);
    }
}

TEST(AcquireSourceItem, DrawsTheIconOfTheDeviceTypeAndFitsTheName) {
    TImageList icons;
    FillSquares(icons);
    struct IconCase {
        const char* Raw;
        TColor Icon; // clWhite: no icon
    };
    const IconCase cases[] = {
        {"Flatbed||0||TWN||SCN", clRed},
        {"Cam||1||WIA||CAM", clLime},
        {"E: CARD||0||DCM||DRV", clBlue},
        {"Phone||2||DCM||DEV", clYellow},
        {"Odd||3||TWN||XYZ", clRed},       // unknown kind: the unknown icon
                                           // (here the scanner's)
        {"Nowhere||0||---||SCN", clWhite}, // no interface: no icon
        {"not a device string", clWhite},  // drawn as the empty source
    };
    for (const IconCase& c : cases) {
        SCOPED_TRACE(c.Raw);
        TBitmap b(200, 20, TPixelFormat::pf24bit);
        TCanvas& cv = *b.Canvas();
        cv.Brush().SetColor(clWhite);
        cv.FillRect(TRect{0, 0, 200, 20});
        DrawAcquireSourceItem(cv, TRect{0, 0, 200, 20}, c.Raw, &icons, 0, 1, 2, 3, 0);
        EXPECT_EQ(Rgb(cv.Pixels(2 + 9, 10)), Rgb(c.Icon));
        EXPECT_EQ(cv.Brush().Color(), clWhite);
    }
    // Text that is not a device string draws nothing but the background.
    {
        TBitmap b(200, 20, TPixelFormat::pf24bit);
        TCanvas& cv = *b.Canvas();
        cv.Brush().SetColor(clWhite);
        DrawAcquireSourceItem(cv, TRect{0, 0, 200, 20}, "not a device string", &icons, 0, 1, 2, 3, 0);
        for (int32_t x = 0; x < 200; ++x)
            for (int32_t y = 0; y < 20; ++y)
                ASSERT_EQ(Rgb(cv.Pixels(x, y)), Rgb(clWhite)) << x << "," << y;
    }
    // A long name is shortened to end inside the entry's rectangle (the bitmap is wider).
    {
        TBitmap b(400, 20, TPixelFormat::pf24bit);
        TCanvas& cv = *b.Canvas();
        cv.Brush().SetColor(clWhite);
        cv.FillRect(TRect{0, 0, 400, 20});
        cv.Font().SetColor(clBlack);
        DrawAcquireSourceItem(cv, TRect{0, 0, 120, 20},
                              "A scanner with a very long and descriptive product name||0||TWN||SCN", &icons,
                              0, 1, 2, 3, 0);
        int32_t rightmostInk = -1;
        for (int32_t x = 0; x < 400; ++x)
            for (int32_t y = 0; y < 20; ++y)
                if (Rgb(cv.Pixels(x, y)) != Rgb(clWhite))
                    rightmostInk = std::max(rightmostInk, x);
        EXPECT_GT(rightmostInk, 60);
        EXPECT_LT(rightmostInk, 120);
    }
    // Disabled: the icon grey (128 + g / 2 of the red square), the text in the grey-text colour.
    {
        TBitmap b(200, 20, TPixelFormat::pf24bit);
        TCanvas& cv = *b.Canvas();
        cv.Brush().SetColor(clWhite);
        cv.Font().SetColor(clBlack);
        DrawAcquireSourceItem(cv, TRect{0, 0, 200, 20}, "Flatbed||0||TWN||SCN", &icons, 0, 1, 2, 3, 0, false);
        const uint32_t rgb = Rgb(cv.Pixels(11, 10));
        EXPECT_EQ(rgb & 0xFF, (rgb >> 8) & 0xFF) << std::hex << rgb;
        int32_t ink = 0, black = 0;
        for (int32_t x = 25; x < 200; ++x)
            for (int32_t y = 0; y < 20; ++y) {
                const uint32_t c = Rgb(cv.Pixels(x, y));
                ink += c != Rgb(clWhite);
                black += c == 0;
            }
        EXPECT_GT(ink, 20);
        EXPECT_EQ(black, 0) << "disabled text drawn in the font's own colour";
        EXPECT_EQ(cv.Font().Color(), clBlack);
    }
    // Without an image list the name starts at 4 pixels.
    {
        TBitmap b(200, 20, TPixelFormat::pf24bit);
        TCanvas& cv = *b.Canvas();
        cv.Brush().SetColor(clWhite);
        cv.Font().SetColor(clBlack);
        DrawAcquireSourceItem(cv, TRect{0, 0, 200, 20}, "Flatbed||0||TWN||SCN", nullptr, 0, 1, 2, 3, 0);
        int32_t leftmostInk = 200;
        for (int32_t x = 0; x < 200; ++x)
            for (int32_t y = 0; y < 20; ++y)
                if (Rgb(cv.Pixels(x, y)) != Rgb(clWhite))
                    leftmostInk = std::min(leftmostInk, x);
        EXPECT_GE(leftmostInk, 4);
        EXPECT_LT(leftmostInk, 8);
    }
}

// The dialog as shown, grabbed: with the hue Hue, the second entry selected.
std::unique_ptr<TBitmap> Shot(int32_t Hue) {
    TRSAcquireForm f;
    f.Items() = kFourKinds;
    f.SetSelectedSource(kFourKinds[1]);
    f.SetDeviceGlyphHue(Hue);
    auto shot = std::make_unique<TBitmap>();
    TFormHost::SetAutomation([&](TFormHost& h) {
        h.Grab(*shot);
        h.Close(TModalResult::mrCancel);
    });
    f.ShowModal();
    TFormHost::SetAutomation(nullptr);
    return shot;
}

TEST_F(AcquireForm, FourDeviceKindsShowTheirIcons) {
    const std::unique_ptr<TBitmap> shot = Shot(0);
    ASSERT_EQ(shot->Width(), 314);
    ASSERT_EQ(shot->Height(), 266);
    ExpectMatchesGolden(*shot, "dialogs/acquireform_four_kinds.png");
    // -900: the names alone, no icons where the icons were.
    const std::unique_ptr<TBitmap> bare = Shot(-900);
    const std::unique_ptr<TBitmap> tinted = Shot(-999);
    int32_t differ = 0, grey = 0;
    for (int32_t y = 0; y < 18; ++y)
        for (int32_t x = 0; x < 18; ++x) {
            // The first entry's icon: 2 pixels into the list's first row (the list's frame
            // and the row's top are the style's, so a square well inside the icon).
            const int32_t px = 12 + 1 + 2 + x, py = 31 + 1 + 1 + y;
            const uint32_t a = Rgb(shot->Canvas()->Pixels(px, py));
            const uint32_t b = Rgb(bare->Canvas()->Pixels(px, py));
            const uint32_t t = Rgb(tinted->Canvas()->Pixels(px, py));
            if (a != b)
                ++differ;
            if ((t & 0xFF) == ((t >> 8) & 0xFF) && ((t >> 8) & 0xFF) == ((t >> 16) & 0xFF))
                ++grey;
        }
    EXPECT_GT(differ, 50) << "the icon shows with hue 0 and not with -900";
    EXPECT_EQ(grey, 18 * 18) << "hue -999 draws the icons grey";
}

} // namespace rs::acquireform_test
