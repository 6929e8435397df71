// The utilities that need the windowing layer: DPI scaling, the shared dialog font, monitor
// sizes, window placement, the printer and the font exchange (offscreen Qt).
#include "rsutils_gui.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "forms.h"
#include "graphics.h"
#include "printers.h"
#include "rssettings.h"
#include "rsutils_enc.h"
#include "rsutils_sys.h"

namespace rs {
namespace guiutils_test {

// Keeps the process-wide scaling mode intact across a test: the member initializer reads the mode
// when the guard is created, and the destructor writes it back. This also happens when a failed
// ASSERT returns from the test early, so a mode set halfway through a test does not reach the next
// one.
struct AutoScaleGuard {
    TRSDPIScaling Saved = GetGlobalSettings()->AutoScale();
    ~AutoScaleGuard() { GetGlobalSettings()->SetAutoScale(Saved); }
};

TEST(GuiUtils, DPIScaleOfControls) {
    AutoScaleGuard guard;
    EXPECT_EQ(GetDPIScale(nullptr), 1.0);
    struct Case {
        int32_t PPI;
        TRSDPIScaling Mode;
        double Scale;
    };
    // The scale is the form's PPI over 96, so 120 gives 1.25. Of the modes listed, only
    // rsdsDisabledInternalEx forces 1.0 at 144 PPI; rsdsDisabled still reports 2.0 at 192.
    const Case cases[] = {
        {96, TRSDPIScaling::rsdsEnabled, 1.0},           {120, TRSDPIScaling::rsdsEnabled, 1.25},
        {144, TRSDPIScaling::rsdsEnabled, 1.5},          {192, TRSDPIScaling::rsdsDisabled, 2.0},
        {144, TRSDPIScaling::rsdsDisabledInternal, 1.5}, {144, TRSDPIScaling::rsdsDisabledInternalEx, 1.0},
    };
    TForm form;
    for (const auto& c : cases) {
        GetGlobalSettings()->SetAutoScale(c.Mode);
        form.ScaleForPPI(c.PPI);
        EXPECT_DOUBLE_EQ(GetDPIScale(&form), c.Scale) << c.PPI << " " << static_cast<int>(c.Mode);
    }
}

TEST(GuiUtils, DialogFontIsSharedAndScaled) {
    AutoScaleGuard guard;
    // The font lives in the global settings, so one left by earlier code has to go before its
    // creation can be observed.
    FreeDefaultDialogFont();
    TRSRastrumGlobalSettings& st = *GetGlobalSettings();
    ASSERT_EQ(st.DefaultDialogFont(), nullptr);

    TForm form;
    form.ScaleForPPI(96);
    TFont& f = GetDialogFont(&form);
    EXPECT_EQ(st.DefaultDialogFont(), &f);
    EXPECT_EQ(f.Name(), Screen().IconFont().Name());
    const double base = st.DefaultDialogFont_Height();
    // Points become pixels at 96 PPI, and the negative sign marks a character height. The base
    // stays a double: size 10 gives -13.33, which the font stores as -13.
    EXPECT_DOUBLE_EQ(base, -Screen().IconFont().Size() * 96.0 / 72.0);
    EXPECT_EQ(f.Height(), static_cast<int32_t>(base));

    form.ScaleForPPI(144);
    EXPECT_EQ(&GetDialogFont(&form), &f); // the same font every time
    // Scaling starts from the unrounded base, not from the font's current height. With size 10
    // that is -13.33 * 1.5 = -20, whereas starting from the stored -13 would end at -19.
    EXPECT_EQ(f.Height(), static_cast<int32_t>(base * 1.5));

    // With these two modes the height is left as it is.
    for (TRSDPIScaling m : {TRSDPIScaling::rsdsDisabledInternal, TRSDPIScaling::rsdsDisabledInternalEx}) {
        st.SetAutoScale(m);
        // A marker height, so that any recalculation by the next call would show.
        f.SetHeight(-7);
        GetDialogFont(&form);
        EXPECT_EQ(f.Height(), -7);
    }
    // Leaves the two modes above, so the next call replaces the marker -7.
    st.SetAutoScale(TRSDPIScaling::rsdsDisabled);
    GetDialogFont(nullptr);
    EXPECT_EQ(f.Height(), static_cast<int32_t>(base)); // scale 1 without a control

    FreeDefaultDialogFont();
    EXPECT_EQ(st.DefaultDialogFont(), nullptr);
}

TEST(GuiUtils, ScaledBoundsUseTheControlOrTheActiveForm) {
    TForm form;
    form.ScaleForPPI(144);
    // Odd sizes make the rounding visible: 101 * 1.5 = 151.5 becomes 151 and 51 * 1.5 = 76.5
    // becomes 76. The right and bottom edges are the scaled origin plus the scaled size.
    SetScaledBounds(&form, 10, 20, 101, 51);
    EXPECT_EQ(form.BoundsRect(), (TRect{15, 30, 15 + 151, 30 + 76})); // truncated

    // The form at 144 PPI does not count here, because it was never activated.
    EXPECT_FALSE(ActiveFormIsScaled());
    TForm active;
    active.ScaleForPPI(192);
    active.Activate();
    ASSERT_EQ(Screen().ActiveForm(), &active);
    EXPECT_TRUE(ActiveFormIsScaled());
    // The last argument takes the scale from the active form, 192 / 96 = 2, instead of the 1.5 of
    // the form being moved. The width 100 becomes 200, so the right edge is 20 + 200 = 220.
    SetScaledBounds(&form, 10, 20, 100, 50, true);
    EXPECT_EQ(form.BoundsRect(), (TRect{20, 40, 220, 140}));
    active.ScaleForPPI(96);
    EXPECT_FALSE(ActiveFormIsScaled());
    SetScaledBounds(nullptr, 1, 2, 3, 4); // nothing to do
}

TEST(GuiUtils, MonitorSizeAndFitting) {
    const TMonitor primary = Screen().Monitors(0);
    ASSERT_GT(primary.Width(), 0);
    int32_t w = 0, h = 0;
    GetMonitorSize(nullptr, w, h); // no form at all: the screen
    EXPECT_EQ(w, Screen().Width());
    EXPECT_EQ(h, Screen().Height());

    TForm form;
    // Too wide by 500 but only half as high as the monitor, so fitting has to cut the width and
    // leave the height alone.
    form.SetBounds(primary.Left() + 10, primary.Top() + 10, primary.Width() + 500, primary.Height() / 2);
    GetMonitorSize(&form, w, h);
    EXPECT_EQ(w, primary.Width());
    EXPECT_EQ(h, primary.Height());

    FitFormToMonitor(&form);
    // The same calculation from plain numbers, without a window. The width and top are also
    // checked separately below, so an error shared by both functions would still be noticed.
    const TRect expected = FitFormToMonitorBounds(primary.Width() + 500, primary.Height() / 2,
                                                  primary.Width(), primary.Height(), Screen().DesktopRect());
    EXPECT_EQ(form.BoundsRect(), expected);
    EXPECT_EQ(form.Width(), primary.Width());
    // Centred vertically: on a monitor 1080 high the window is 540 high and its top is 270.
    EXPECT_EQ(form.Top(), (primary.Height() - primary.Height() / 2) / 2);
    FitFormToMonitor(nullptr);
}

TEST(GuiUtils, CenterAndPlaceDialogWindows) {
    const TMonitor m = Screen().Monitors(0);
    TForm dialog;
    dialog.SetBounds(0, 0, 200, 100);
    CenterDialogWindow(dialog);
    // Half of the free space goes on each side. With a monitor 1920 wide starting at 0, the left
    // edge is (1920 - 200) / 2 = 860 and the right edge 1060.
    EXPECT_EQ(dialog.BoundsRect(),
              (TRect{m.Left() + (m.Width() - 200) / 2, m.Top() + (m.Height() - 100) / 2,
                     m.Left() + (m.Width() - 200) / 2 + 200, m.Top() + (m.Height() - 100) / 2 + 100}));

    struct Case {
        int32_t X, Y, Left, Top;
    };
    // The corrections follow from the 200 by 100 dialog: at Right - 50 it would stick out by 150,
    // so it moves back to Right - 200.
    const Case cases[] = {
        {10, 20, 10, 20},                                              // fits
        {m.BoundsRect.Right - 50, 20, m.BoundsRect.Right - 200, 20},   // pulled left
        {10, m.BoundsRect.Bottom - 10, 10, m.BoundsRect.Bottom - 100}, // pulled up
        {-30, -40, -30, -40},                                          // no correction at the left and top
    };
    for (const auto& c : cases) {
        PlaceWindowOnMonitor(dialog, c.X, c.Y);
        EXPECT_EQ(dialog.Left(), c.Left) << c.X << "," << c.Y;
        EXPECT_EQ(dialog.Top(), c.Top) << c.X << "," << c.Y;
        // The window is moved, not shrunk, to fit.
        EXPECT_EQ(dialog.Width(), 200);
    }
}

TEST(GuiUtils, DialogCenterHookReplacesThePlacement) {
    void* seen = nullptr;
    // The hook holds a reference to the local variable seen, so it must be removed before this
    // test returns. No ASSERT stands in between that could skip the removal.
    GetGlobalSettings()->SetDefDialogCenter([&](void* Wnd) { seen = Wnd; });
    TForm dialog;
    dialog.SetBounds(3, 4, 50, 60);
    CenterDialogWindow(dialog);
    GetGlobalSettings()->SetDefDialogCenter(nullptr);
    EXPECT_EQ(seen, static_cast<void*>(&dialog));
    // Still the bounds set above, 3 + 50 = 53 and 4 + 60 = 64: with a hook installed the built-in
    // centring does not run.
    EXPECT_EQ(dialog.BoundsRect(), (TRect{3, 4, 53, 64}));
}

TEST(GuiUtils, DisplayQueriesAnswerFromTheWindowingLayer) {
    InstallDisplayQueries();
    EXPECT_EQ(GetDisplayRotation(), Screen().Monitors(0).Rotation);
    EXPECT_FALSE(PrimaryMouseButtonDown()); // nobody presses a button here
    RemoveDisplayQueries();
    EXPECT_EQ(GetDisplayRotation(), 0);
}

TEST(GuiUtils, SwapFontProperties) {
    // Every exchanged property differs between the two fonts, so a copy in one direction only
    // would fail on one side.
    TFont a, b;
    a.SetName("DejaVu Sans");
    a.SetHeight(-11);
    a.SetColor(clRed);
    a.SetStyle(TFontStyles{TFontStyle::fsBold});
    a.SetCharset(ANSI_CHARSET);
    a.SetOrientation(900);
    b.SetName("Liberation Sans");
    b.SetHeight(-22);
    b.SetColor(clBlue);
    b.SetStyle(TFontStyles{TFontStyle::fsItalic, TFontStyle::fsUnderline});
    b.SetCharset(SYMBOL_CHARSET);
    SwapFontProperties(a, b);
    EXPECT_EQ(a.Name(), "Liberation Sans");
    EXPECT_EQ(a.Height(), -22);
    EXPECT_EQ(a.Color(), clBlue);
    EXPECT_EQ(a.Style(), (TFontStyles{TFontStyle::fsItalic, TFontStyle::fsUnderline}));
    EXPECT_EQ(a.Charset(), SYMBOL_CHARSET);
    EXPECT_EQ(a.Orientation(), 900); // not one of the exchanged properties
    EXPECT_EQ(b.Name(), "DejaVu Sans");
    EXPECT_EQ(b.Height(), -11);
    EXPECT_EQ(b.Color(), clRed);
    EXPECT_EQ(b.Style(), (TFontStyles{TFontStyle::fsBold}));
    EXPECT_EQ(b.Charset(), ANSI_CHARSET);
    // Both arguments may be the same font, which must then keep its values.
    SwapFontProperties(a, a);
    EXPECT_EQ(a.Name(), "Liberation Sans");
}

TEST(GuiUtils, SelectedPrinterAndDeviceReset) {
    const auto printers = Printer().Printers();
    const std::string name = GetSelectedPrinterName();
    if (printers.empty())
        EXPECT_EQ(name, "");
    else
        EXPECT_NE(std::find(printers.begin(), printers.end(), name), printers.end());
    // The count is one past the last valid index; with no printers it is 0 and still throws.
    EXPECT_THROW(Printer().SetPrinterIndex(static_cast<int32_t>(printers.size())), EListError);

    TPrinter& p = Printer();
    const std::string defaultPaper = p.PaperName();
    p.SetCopies(3);
    p.SetOrientation(TPrinterOrientation::poLandscape);
    p.SetTitle("Job title");
    // Picks a paper that differs from the default, whichever that is. The ASSERT below confirms
    // the change took effect; otherwise the check after the reset would pass without proving
    // anything.
    p.SetPaperName(defaultPaper == "A5" ? "A3" : "A5");
    ASSERT_NE(p.PaperName(), defaultPaper);
    // Only the paper falls back to the default; copies, orientation and title survive the reset.
    ResetPrinterDevMode();
    EXPECT_EQ(p.Copies(), 3);
    EXPECT_EQ(p.Orientation(), TPrinterOrientation::poLandscape);
    EXPECT_EQ(p.Title(), "Job title");
    EXPECT_EQ(p.PaperName(), defaultPaper); // the driver's default again
    // The printer object is shared, so the values that survived the reset are set back by hand for
    // later users.
    p.SetCopies(1);
    p.SetOrientation(TPrinterOrientation::poPortrait);
    p.SetTitle("");
}

} // namespace guiutils_test
} // namespace rs
