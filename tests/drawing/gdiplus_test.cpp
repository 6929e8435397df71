// The antialiased back end (platform/gdiplus.h) and the use count, colours, gradient
// points, pens and brushes of the drawing canvas unit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "gdiplus.h"
#include "graphics.h"
#include "rsgdiplus.h"
#include "rssettings.h"
#include "syscolors.h"

namespace rs {
namespace gdiplus_test {

// Puts the use count back to a known state around each test: nothing loaded, count 0,
// executable rule, setting on, no simulated start failure.
class GDIPlusState : public ::testing::Test {
  protected:
    // Resetting before as well as after each test means a test does not depend on what one outside
    // this fixture left running, such as a test that started the back end itself.
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() {
        // The switches go back first, so the forced unload runs under the executable rule and with
        // no failure set. StartGDIPlusUnit comes last because some tests call StopGDIPlusUnit, and
        // the next test needs a started unit.
        GPSetStartupFailure(TGPStatus::Ok);
        SetGDIPlusRunsAsLibrary(false);
        GetGlobalSettings()->SetUseGDIPlus(true);
        UnloadGDIPlus(true);
        StartGDIPlusUnit();
    }
};

using UseCountTest = GDIPlusState;

// Under the executable rule the count and the loaded state are separate things. Two loads give 2
// and two unforced unloads give 0, yet the back end stays up until the unit is stopped.
TEST_F(UseCountTest, ExecutableKeepsTheBackEndUntilForced) {
    LoadGDIPlus();
    LoadGDIPlus();
    EXPECT_EQ(GDIPlusUseCount(), 2);
    EXPECT_TRUE(GDIPlusAvailable());
    UnloadGDIPlus(false);
    UnloadGDIPlus(false);
    EXPECT_EQ(GDIPlusUseCount(), 0);
    EXPECT_TRUE(GDIPlusLoaded());
    // A further unforced unload with a count of 0 does nothing.
    UnloadGDIPlus(false);
    EXPECT_EQ(GDIPlusUseCount(), 0);
    EXPECT_TRUE(GDIPlusLoaded());
    // GDIPlusLoaded is the unit's view and GPStarted is the back end's own. Both are checked, so
    // that a cleared flag over a running back end would be noticed.
    StopGDIPlusUnit();
    EXPECT_FALSE(GDIPlusLoaded());
    EXPECT_FALSE(GPStarted());
}

// Under the library rule the count decides: 2 to 1 keeps the back end up, 1 to 0 shuts it down.
// The load after that has to start it a second time.
TEST_F(UseCountTest, LibraryStopsWithTheLastUser) {
    SetGDIPlusRunsAsLibrary(true);
    LoadGDIPlus();
    LoadGDIPlus();
    UnloadGDIPlus(false);
    EXPECT_TRUE(GDIPlusAvailable());
    UnloadGDIPlus(false);
    EXPECT_FALSE(GDIPlusLoaded());
    EXPECT_FALSE(GPStarted());
    // Loaded again by the next user.
    LoadGDIPlus();
    EXPECT_TRUE(GDIPlusAvailable());
}

// Loading does not hinge on the count going from 0 to 1. The first call counts to 1 without
// loading, the second loads while the count goes from 1 to 2, and the third counts to 3 on a back
// end that is already up.
TEST_F(UseCountTest, SettingOffOnlyCounts) {
    GetGlobalSettings()->SetUseGDIPlus(false);
    LoadGDIPlus();
    EXPECT_EQ(GDIPlusUseCount(), 1);
    EXPECT_FALSE(GDIPlusLoaded());
    // Switching the setting on later loads at the next LoadGDIPlus.
    GetGlobalSettings()->SetUseGDIPlus(true);
    LoadGDIPlus();
    EXPECT_TRUE(GDIPlusAvailable());
    // And switching it off after the load changes nothing until the back end goes.
    GetGlobalSettings()->SetUseGDIPlus(false);
    LoadGDIPlus();
    EXPECT_TRUE(GDIPlusAvailable());
    EXPECT_EQ(GDIPlusUseCount(), 3);
}

// After a failed start GDIPlusLoaded is true although nothing can be drawn, so it says that
// loading was attempted. Code that wants to draw has to ask GDIPlusAvailable instead.
TEST_F(UseCountTest, StartFailureInAnExecutableStaysLoadedAndIsNotRetried) {
    GPSetStartupFailure(TGPStatus::GenericError);
    LoadGDIPlus();
    EXPECT_EQ(GDIPlusUseCount(), 0); // given back
    EXPECT_TRUE(GDIPlusLoaded());
    EXPECT_FALSE(GDIPlusAvailable());
    GPSetStartupFailure(TGPStatus::Ok);
    LoadGDIPlus();
    EXPECT_FALSE(GDIPlusAvailable()); // not tried again
    // Stopping the unit clears the memory of the failed attempt, so the next load makes a fresh
    // start, which succeeds because the simulated failure is off by now.
    StopGDIPlusUnit();
    LoadGDIPlus();
    EXPECT_TRUE(GDIPlusAvailable());
}

// In a library the failed start leaves the unit unloaded, not loaded but unavailable. That is why
// the second load tries again here without a StopGDIPlusUnit in between.
TEST_F(UseCountTest, StartFailureInALibraryUnloads) {
    SetGDIPlusRunsAsLibrary(true);
    GPSetStartupFailure(TGPStatus::GenericError);
    LoadGDIPlus();
    EXPECT_EQ(GDIPlusUseCount(), 0);
    EXPECT_FALSE(GDIPlusLoaded());
    GPSetStartupFailure(TGPStatus::Ok);
    LoadGDIPlus();
    EXPECT_TRUE(GDIPlusAvailable());
}

// If a forced unload took the count from 0 to -1, the next load would bring it to 0 and a live
// user would go uncounted. The 1 at the end rules that out.
TEST_F(UseCountTest, ForcedUnloadNeverMakesTheCountNegative) {
    UnloadGDIPlus(true);
    EXPECT_EQ(GDIPlusUseCount(), 0);
    LoadGDIPlus();
    EXPECT_EQ(GDIPlusUseCount(), 1);
}

// Six threads make 300 load and unload pairs, 1800 in all. One lost update would leave the final
// count off 0, and a shutdown that raced with another thread's load would leave the loaded state
// and the count at odds.
TEST_F(UseCountTest, CountsFromManyThreads) {
    SetGDIPlusRunsAsLibrary(true); // every last release shuts down: the busiest rule
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 300; ++i) {
                LoadGDIPlus();
                UnloadGDIPlus(false);
            }
        });
    // Count and state are read after the joins, because the values in between depend on how the
    // threads are scheduled.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(GDIPlusUseCount(), 0);
    EXPECT_FALSE(GDIPlusLoaded());
    EXPECT_FALSE(GPStarted());
}

// A warm-up has to release what it took, whether it is given a canvas or null, and also when the
// start fails. A count left behind would keep a library's back end up after its last user.
TEST_F(UseCountTest, WarmUpLeavesNoCountBehind) {
    TBitmap bmp(8, 8);
    WarmUpGDIPlusText(bmp.Canvas());
    WarmUpGDIPlusText(nullptr);
    EXPECT_EQ(GDIPlusUseCount(), 0);
    GPSetStartupFailure(TGPStatus::GenericError);
    // Under the executable rule a back end loaded by the first warm-up would stay up with a count
    // of 0. Forcing it out makes the next warm-up really meet the simulated failure.
    UnloadGDIPlus(true);
    EXPECT_NO_THROW(WarmUpGDIPlusText(bmp.Canvas())); // errors are swallowed
    EXPECT_EQ(GDIPlusUseCount(), 0);
}

// MakeARGB takes red, green, blue and then alpha, but alpha lands in the top byte: 0x12, 0x34,
// 0x56, 0x78 becomes 0x78123456.
TEST(GDIPlusColors, MakeARGBAndColorToARGB) {
    EXPECT_EQ(MakeARGB(0x12, 0x34, 0x56, 0x78), 0x78123456u);
    struct Case {
        TColor Color;
        uint8_t Alpha;
        uint32_t Expected;
    };
    // TColor keeps red in its low byte and ARGB keeps blue there, so the two ends swap: 0x00336699
    // has red 0x99 and blue 0x33 and gives 0x996633. clNone drops the alpha passed in, so 200
    // still ends as fully transparent white.
    const Case cases[] = {
        {clNone, 200, 0x00FFFFFFu},
        {clRed, 128, 0x80FF0000u},
        {clBlue, 255, 0xFF0000FFu},
        {ToColor(0x00336699), 0, 0x00996633u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ColorToARGB(c.Color, c.Alpha), c.Expected) << std::hex << c.Color;
    // System colours are resolved.
    const TColor window = GetSysColor(5);
    // The expected value is built from the system colour read at run time, so the check holds
    // whatever window colour is set.
    EXPECT_EQ(ColorToARGB(clWindow, 255),
              MakeARGB(GetRValue(window), GetGValue(window), GetBValue(window), 255));
}

// ---------------------------------------------------------------------------
// Gradient points: the whole direction table on one rectangle.

TEST(CalcGradientPoints, AllDirections) {
    using enum TRSGDIPlusGradient;
    // L 10, T 20, R 110, B 60: w 100, h 40, hw 50, hh 20, kw 175, kh 70.
    const TRect r(10, 20, 110, 60);
    // The side and corner directions stretch the gradient to 1.75 times the side, which puts one
    // end point outside the rectangle. With a width of 100, gpgLeft runs from x = 110 - 175 = -65
    // to 110.
    struct Case {
        TRSGDIPlusGradient Dir;
        TRSGPPointF P1, P2;
    };
    const Case cases[] = {
        {gpgNone, {10, 20}, {10, 20}},
        {gpgHorizontal, {10, 20}, {110, 20}},
        {gpgVertical, {10, 20}, {10, 60}},
        {gpgHorzCenter, {10, 20}, {60, 20}},
        {gpgVertCenter, {10, 20}, {10, 40}},
        {gpgDiagonal, {10, 20}, {110, 60}},
        {gpgDiagonal2, {110, 20}, {10, 60}},
        {gpgDiagCenter, {10, 20}, {60, 40}},
        {gpgDiagCenter2, {110, 20}, {60, 40}},
        {gpgLeft, {110 - 175, 20}, {110, 20}},
        {gpgRight, {10, 20}, {10 + 175, 20}},
        {gpgTop, {10, 60 - 70}, {10, 60}},
        {gpgBottom, {10, 20}, {10, 20 + 70}},
        {gpgTopLeft, {110 - 175, 60 - 70}, {110, 60}},
        {gpgTopRight, {10 + 175, 60 - 70}, {10, 60}},
        {gpgBottomLeft, {110, 20}, {110 - 175, 20 + 70}},
        {gpgBottomRight, {10, 20}, {10 + 175, 20 + 70}},
    };
    // The assertion counts rows, not distinct directions. When a direction is added, its row and
    // this number have to change together.
    static_assert(std::size(cases) == 17);
    for (const auto& c : cases) {
        // No row expects (-1, -1), so a direction that forgets to write a point fails. This
        // matters for gpgNone too, which must set both points to the top left corner.
        TRSGPPointF p1{-1, -1}, p2{-1, -1};
        CalcGradientPoints(c.Dir, r, p1, p2);
        EXPECT_EQ(p1, c.P1) << "direction " << int(c.Dir);
        EXPECT_EQ(p2, c.P2) << "direction " << int(c.Dir);
    }
}

TEST(CalcGradientPoints, RoundingAndHalving) {
    TRSGPPointF p1, p2;
    CalcGradientPoints(TRSGDIPlusGradient::gpgBottom, TRect(0, 0, 100, 40), p1, p2);
    EXPECT_EQ(p1, (TRSGPPointF{0, 0}));
    EXPECT_EQ(p2, (TRSGPPointF{0, 70}));
    // 6 x 1.75 = 10.5 rounds to even (10); 2 x 1.75 = 3.5 to 4.
    CalcGradientPoints(TRSGDIPlusGradient::gpgRight, TRect(0, 0, 6, 2), p1, p2);
    EXPECT_EQ(p2, (TRSGPPointF{10, 0}));
    CalcGradientPoints(TRSGDIPlusGradient::gpgBottom, TRect(0, 0, 6, 2), p1, p2);
    // The two halves together pin the rounding down. Truncation would give 3 here, and rounding
    // halves upwards would have given 11 for the 10.5 above.
    EXPECT_EQ(p2, (TRSGPPointF{0, 4}));
    // Odd sides halve truncating; reversed rectangles give negative halves truncated
    // towards zero.
    CalcGradientPoints(TRSGDIPlusGradient::gpgDiagCenter, TRect(0, 0, 7, 5), p1, p2);
    EXPECT_EQ(p2, (TRSGPPointF{3, 2}));
    // The width is 0 - 7 = -7, and its half is truncated to -3, so the end lies at x = 4. Rounding
    // down would give -4 and x = 3.
    CalcGradientPoints(TRSGDIPlusGradient::gpgDiagCenter, TRect(7, 5, 0, 0), p1, p2);
    EXPECT_EQ(p2, (TRSGPPointF{7 - 3, 5 - 2}));
}

// ---------------------------------------------------------------------------
// Pens and brushes

using PenBrushTest = GDIPlusState;

// The wrapper works with or without a class-library pen. Given one, it starts from that pen's
// values and writes changes back to it, so the TPen has to outlive the TRSPen.
TEST_F(PenBrushTest, PenDefaultsAndMirroring) {
    LoadGDIPlus();
    TRSPen nilPen(nullptr);
    EXPECT_EQ(nilPen.Color(), clWhite);
    EXPECT_EQ(nilPen.Width(), 1.0f);
    EXPECT_EQ(nilPen.Style(), TPenStyle::psSolid);
    EXPECT_EQ(nilPen.Mode(), TPenMode::pmCopy);
    EXPECT_EQ(nilPen.Transparency(), 255);
    // A fatal check, since the next line dereferences the pointer.
    ASSERT_NE(nilPen.GPPen(), nullptr);
    EXPECT_EQ(nilPen.GPPen()->Color(), 0xFFFFFFFFu);

    TPen vcl;
    vcl.SetColor(clRed);
    vcl.SetWidth(3);
    vcl.SetStyle(TPenStyle::psDot);
    TRSPen pen(&vcl);
    EXPECT_EQ(pen.Color(), clRed);
    EXPECT_EQ(pen.Width(), 3.0f);
    EXPECT_EQ(pen.GPPen()->DashStyle(), TGPDashStyle::Dot);
    pen.SetColor(clBlue);
    EXPECT_EQ(vcl.Color(), clBlue);
    // The wrapper's width is a float and the class-library pen's an integer. The fraction is lost
    // in the TPen but has to survive in the back-end pen, so the drawn width must not be read back
    // from the TPen.
    pen.SetWidth(2.7f);
    EXPECT_EQ(vcl.Width(), 2); // truncated
    EXPECT_FLOAT_EQ(pen.GPPen()->Width(), 2.7f);
    pen.SetTransparency(100);
    // Transparency works as alpha: 100 is 0x64 in the top byte above pure blue, and 255 would be
    // opaque.
    EXPECT_EQ(pen.GPPen()->Color(), 0x640000FFu);
}

// One pen goes through a chain of styles, so each change must also undo what the style before it
// left in the back-end pen, such as a custom dash pattern or an alpha of 0.
TEST_F(PenBrushTest, PenStylesInTheBackEnd) {
    LoadGDIPlus();
    TRSPen pen(nullptr);
    pen.SetColor(clRed);
    pen.SetStyle(TPenStyle::psDash);
    EXPECT_EQ(pen.GPPen()->DashStyle(), TGPDashStyle::Custom);
    EXPECT_EQ(pen.GPPen()->DashPattern(), (std::vector<float>{5, 5}));
    pen.SetStyle(TPenStyle::psClear);
    EXPECT_EQ(pen.GPPen()->DashStyle(), TGPDashStyle::Solid);
    EXPECT_EQ(pen.GPPen()->Color() >> 24, 0u); // invisible
    EXPECT_EQ(pen.Color(), clRed);             // the colour value is kept
    // A colour set while the pen is clear is stored but shown with alpha 0. Going back to psSolid
    // then gives 0xFF00FF00, lime and opaque, without the colour being set again.
    pen.SetColor(clLime);
    EXPECT_EQ(pen.GPPen()->Color(), 0x0000FF00u);
    pen.SetStyle(TPenStyle::psSolid);
    EXPECT_EQ(pen.GPPen()->Color(), 0xFF00FF00u);
    struct Case {
        TPenStyle Style;
        TGPDashStyle Dash;
    };
    // psInsideFrame and psAlternate come out as solid lines here, and psUserStyle as a custom
    // dash.
    const Case cases[] = {{TPenStyle::psDot, TGPDashStyle::Dot},
                          {TPenStyle::psDashDot, TGPDashStyle::DashDot},
                          {TPenStyle::psDashDotDot, TGPDashStyle::DashDotDot},
                          {TPenStyle::psInsideFrame, TGPDashStyle::Solid},
                          {TPenStyle::psAlternate, TGPDashStyle::Solid},
                          {TPenStyle::psUserStyle, TGPDashStyle::Custom}};
    for (const auto& c : cases) {
        pen.SetStyle(c.Style);
        EXPECT_EQ(pen.GPPen()->DashStyle(), c.Dash) << int(c.Style);
    }
}

TEST_F(PenBrushTest, PenCapsAndJoins) {
    LoadGDIPlus();
    TRSPen pen(nullptr);
    pen.SetLineJoin(TRSCanvasPenLineJoin::rsljRound);
    EXPECT_EQ(pen.GPPen()->LineJoin(), TGPLineJoin::Round);
    // Anchor caps reach the back end as its own codes, not as ordinals.
    pen.SetLineStartCap(TRSCanvasPenLineCap::rslcArrowAnchor);
    pen.SetLineEndCap(TRSCanvasPenLineCap::rslcRound);
    EXPECT_EQ(pen.GPPen()->StartCap(), TGPLineCap::ArrowAnchor);
    EXPECT_EQ(pen.GPPen()->EndCap(), TGPLineCap::Round);
}

// A brush is rebuilt as another back-end type when its style or gradient changes, so GPBrush is
// fetched anew for each check. A pointer kept across a setter could point to a brush that is gone.
TEST_F(PenBrushTest, BrushKinds) {
    LoadGDIPlus();
    TRSBrush nilBrush(nullptr);
    EXPECT_EQ(nilBrush.Color(), clWhite);
    EXPECT_EQ(nilBrush.Style(), TBrushStyle::bsSolid);
    EXPECT_EQ(nilBrush.BackColor(), clBlack);
    EXPECT_EQ(nilBrush.BackTransparency(), 0);
    ASSERT_NE(nilBrush.GPBrush(), nullptr);
    EXPECT_EQ(nilBrush.GPBrush()->Type(), TGPBrushType::SolidColor);

    TBrush vcl;
    vcl.SetColor(clYellow);
    TRSBrush b(&vcl);
    // Clear is not a missing brush but a solid one with alpha 0, so code that passes GPBrush on
    // needs no special case for it.
    b.SetStyle(TBrushStyle::bsClear);
    EXPECT_EQ(b.GPBrush()->Type(), TGPBrushType::SolidColor);
    EXPECT_EQ(b.GPBrush()->Color() >> 24, 0u);
    EXPECT_EQ(vcl.Style(), TBrushStyle::bsClear);

    // The hatch lines take the brush colour, yellow, and the gaps take the back colour. The back
    // transparency starts at 0, which is invisible, so it is raised to 255 to make the blue
    // opaque.
    b.SetStyle(TBrushStyle::bsCross);
    b.SetBackColor(clBlue);
    b.SetBackTransparency(255);
    EXPECT_EQ(b.GPBrush()->Type(), TGPBrushType::HatchFill);
    EXPECT_EQ(b.GPBrush()->HatchStyle(), TGPHatchStyle::Cross);
    EXPECT_EQ(b.GPBrush()->Color(), 0xFFFFFF00u);
    EXPECT_EQ(b.GPBrush()->BackColor(), 0xFF0000FFu);

    // A gradient, then gpgNone goes back to the hatch.
    b.SetGradient(TRSGDIPlusGradient::gpgHorizontal, TRect(0, 0, 50, 10));
    EXPECT_EQ(b.GPBrush()->Type(), TGPBrushType::LinearGradient);
    EXPECT_EQ(b.GPBrush()->Point2(), (TGPPointF{50, 0}));
    EXPECT_EQ(b.GPBrush()->WrapMode(), TGPWrapMode::TileFlipXY);
    // Leaving the gradient has to rebuild the brush from the stored style, here bsCross, and not
    // fall back to a solid one.
    b.SetGradient(TRSGDIPlusGradient::gpgNone, 0, 0);
    EXPECT_EQ(b.GPBrush()->Type(), TGPBrushType::HatchFill);

    // Colour keeps the stored style on the class-library brush.
    b.SetStyle(TBrushStyle::bsClear);
    b.SetColor(clRed);
    EXPECT_EQ(vcl.Style(), TBrushStyle::bsClear);
}

// The back end refuses a linear gradient between equal points with InvalidParameter, so the
// wrapper has to deal with that case itself and keep a usable solid brush.
TEST_F(PenBrushTest, DegenerateAndNegativeGradients) {
    LoadGDIPlus();
    TRSBrush b(nullptr);
    // A zero-size rectangle gives two equal points: no gradient, no error.
    EXPECT_NO_THROW(b.SetGradient(TRSGDIPlusGradient::gpgHorizontal, TRect(5, 5, 5, 5)));
    EXPECT_EQ(b.GPBrush()->Type(), TGPBrushType::SolidColor);
    // Rectangles left of or above the origin still get their gradient.
    b.SetGradient(TRSGDIPlusGradient::gpgHorizontal, TRect(-50, -20, -10, -5));
    EXPECT_EQ(b.GPBrush()->Type(), TGPBrushType::LinearGradient);
}

// With the setting off both wrappers hold null back-end objects. Their setters must still store
// the values, and callers have to check GPPen and GPBrush before using them.
TEST_F(PenBrushTest, NoBackEndObjectsWhileTheSettingIsOff) {
    GetGlobalSettings()->SetUseGDIPlus(false);
    TRSPen pen(nullptr);
    TRSBrush brush(nullptr);
    EXPECT_EQ(pen.GPPen(), nullptr);
    EXPECT_EQ(brush.GPBrush(), nullptr);
    pen.SetStyle(TPenStyle::psDash);
    brush.SetStyle(TBrushStyle::bsCross);
    EXPECT_EQ(pen.Style(), TPenStyle::psDash);
    EXPECT_EQ(brush.Style(), TBrushStyle::bsCross);
}

// ---------------------------------------------------------------------------
// The back end itself.

class BackEndTest : public GDIPlusState {
  protected:
    void SetUp() override {
        // The base reset comes first because it forces the back end out. The start made afterwards
        // belongs to the fixture and bypasses the unit's use count.
        GDIPlusState::SetUp();
        ASSERT_EQ(GPStartup(), TGPStatus::Ok);
    }
    void TearDown() override {
        // Undone in reverse: the fixture gives its own start back before the base class unloads
        // and resets the unit.
        GPShutdown();
        GDIPlusState::TearDown();
    }
};

// Rows hold blue, green, red, and the result is packed as 0xRRGGBB, so it compares directly with
// the low 24 bits of an ARGB constant. It fits 24-bit bitmaps and does not check the coordinates.
uint32_t Px(TBitmap& b, int x, int y) {
    const uint8_t* p = b.ScanLine(y) + x * 3;
    return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0]; // RRGGBB
}

// The same byte goes into all three channels, so v gives a grey: 230 becomes 0xE6E6E6. The length
// of three bytes a pixel ties this to 24-bit bitmaps.
void Clear(TBitmap& b, uint8_t v) {
    for (int y = 0; y < b.Height(); ++y)
        std::memset(b.ScanLine(y), v, static_cast<size_t>(b.Width()) * 3);
}

TEST(BackEndNotStarted, ObjectsNeedAStartedBackEnd) {
    // Tests that ran before may have left the back end started (it stays up in a program
    // until the stop chain): take every start back now and give them back at the end.
    int starts = 0;
    // Starts are counted, so one shutdown may not be enough. The limit of 1000 ends the loop if
    // GPStarted were never to turn false.
    for (; GPStarted() && starts < 1000; ++starts)
        GPShutdown();
    // A destructor gives the starts back even when a fatal assertion below leaves the test early.
    // Without it later tests would find the back end down.
    struct Restore {
        int n;
        ~Restore() {
            for (int i = 0; i < n; ++i)
                GPStartup();
        }
    } restore{starts};
    ASSERT_FALSE(GPStarted());
    std::unique_ptr<TGPPen> pen;
    EXPECT_EQ(TGPPen::Create(0xFF000000, 1, pen), TGPStatus::GdiplusNotInitialized);
    EXPECT_EQ(pen, nullptr);
    std::unique_ptr<TGPBrush> brush;
    EXPECT_EQ(TGPBrush::CreateSolid(0xFF000000, brush), TGPStatus::GdiplusNotInitialized);
    TBitmap bmp(4, 4);
    std::unique_ptr<TGPGraphics> g;
    EXPECT_EQ(TGPGraphics::FromBitmap(bmp, g), TGPStatus::GdiplusNotInitialized);
}

// Errors come back as status codes and not as exceptions. The valid pen is made in between because
// the setters below need an object to refuse values on.
TEST_F(BackEndTest, InvalidParametersAreReported) {
    std::unique_ptr<TGPPen> pen;
    EXPECT_EQ(TGPPen::Create(0xFF000000, -1, pen), TGPStatus::InvalidParameter);
    ASSERT_EQ(TGPPen::Create(0xFF000000, 1, pen), TGPStatus::Ok);
    EXPECT_EQ(pen->SetWidth(NAN), TGPStatus::InvalidParameter);
    EXPECT_EQ(pen->SetDashPattern({}), TGPStatus::InvalidParameter);
    EXPECT_EQ(pen->SetDashPattern({2, 0}), TGPStatus::InvalidParameter);
    EXPECT_EQ(pen->SetStartCap(TGPLineCap::Custom), TGPStatus::InvalidParameter);
    std::unique_ptr<TGPBrush> brush;
    EXPECT_EQ(TGPBrush::CreateLinearGradient({1, 1}, {1, 1}, 0, 0, TGPWrapMode::Tile, brush),
              TGPStatus::InvalidParameter);
    TBitmap bmp(8, 8);
    std::unique_ptr<TGPGraphics> g;
    ASSERT_EQ(TGPGraphics::FromBitmap(bmp, g), TGPStatus::Ok);
    EXPECT_EQ(g->DrawLine(nullptr, 0, 0, 1, 1), TGPStatus::InvalidParameter);
    EXPECT_EQ(g->DrawLine(pen.get(), 0, NAN, 1, 1), TGPStatus::InvalidParameter);
    // A matrix of zeros maps the plane to one point and has no inverse, so it is refused as a
    // world transform.
    EXPECT_EQ(g->SetWorldTransform(TGPMatrix(0, 0, 0, 0, 0, 0)), TGPStatus::InvalidParameter);
    EXPECT_EQ(g->SetSmoothingMode(TGPSmoothingMode::Invalid), TGPStatus::InvalidParameter);
    std::unique_ptr<TGPFontFamily> fam;
    EXPECT_EQ(TGPFontFamily::Create("  ", fam), TGPStatus::FontFamilyNotFound);
}

// For the point (1, 1), Prepend gives 1 x 2 + 10 = 12 and Append gives (1 + 10) x 2 = 22. Swapping
// the orders would show at once in x.
TEST_F(BackEndTest, MatrixOrder) {
    TGPMatrix m;
    m.Translate(10, 0);
    m.Scale(2, 2, TGPMatrixOrder::Prepend); // scale first, then translate
    EXPECT_EQ(m.Map({1, 1}), (TGPPointF{12, 2}));
    TGPMatrix a;
    a.Translate(10, 0);
    a.Scale(2, 2, TGPMatrixOrder::Append); // translate first, then scale
    EXPECT_EQ(a.Map({1, 1}), (TGPPointF{22, 2}));
    TGPMatrix r;
    r.Rotate(90); // clockwise on the screen: +x goes to +y
    TGPPointF p = r.Map({1, 0});
    // The cosine of 90 degrees is not exactly 0 in floating point, hence the tolerance.
    EXPECT_NEAR(p.X, 0, 1e-6);
    EXPECT_NEAR(p.Y, 1, 1e-6);
}

// With smoothing off, fills cover exactly the pixels of their rectangle and 1-pixel lines
// the pixels they pass through.
TEST_F(BackEndTest, ExactPixelsWithoutSmoothing) {
    TBitmap bmp(12, 10);
    std::unique_ptr<TGPGraphics> g;
    ASSERT_EQ(TGPGraphics::FromBitmap(bmp, g), TGPStatus::Ok);
    ASSERT_EQ(g->SetSmoothingMode(TGPSmoothingMode::None), TGPStatus::Ok);
    std::unique_ptr<TGPBrush> black;
    ASSERT_EQ(TGPBrush::CreateSolid(0xFF000000, black), TGPStatus::Ok);
    std::unique_ptr<TGPPen> pen;
    ASSERT_EQ(TGPPen::Create(0xFF000000, 1, pen), TGPStatus::Ok);

    Clear(bmp, 255);
    ASSERT_EQ(g->FillRectangle(black.get(), 2, 3, 4, 5), TGPStatus::Ok);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) {
            // A fill is half open: x 2 with width 4 covers columns 2 to 5, and y 3 with height 5
            // covers rows 3 to 7.
            const bool in = x >= 2 && x < 6 && y >= 3 && y < 8;
            ASSERT_EQ(Px(bmp, x, y), in ? 0u : 0xFFFFFFu) << x << "," << y;
        }

    Clear(bmp, 255);
    ASSERT_EQ(g->DrawRectangle(pen.get(), 1, 1, 5, 4), TGPStatus::Ok);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) {
            // An outline includes its far edges, unlike a fill. A width of 5 from x = 1 puts the
            // right line on column 6, so the frame is 6 pixels wide and 5 high.
            const bool edge =
                (x >= 1 && x <= 6 && (y == 1 || y == 5)) || (y >= 1 && y <= 5 && (x == 1 || x == 6));
            ASSERT_EQ(Px(bmp, x, y), edge ? 0u : 0xFFFFFFu) << x << "," << y;
        }
}

TEST_F(BackEndTest, ClipAndTransform) {
    TBitmap bmp(20, 20);
    Clear(bmp, 255);
    std::unique_ptr<TGPGraphics> g;
    ASSERT_EQ(TGPGraphics::FromBitmap(bmp, g), TGPStatus::Ok);
    g->SetSmoothingMode(TGPSmoothingMode::None);
    std::unique_ptr<TGPBrush> red;
    ASSERT_EQ(TGPBrush::CreateSolid(0xFFFF0000, red), TGPStatus::Ok);
    // The order counts: the clip rectangle is taken through the transform in force when it is set,
    // so (0, 0) becomes device (5, 5). The fill covers the whole bitmap, and the 16 red pixels
    // therefore measure the 4 x 4 clip alone.
    ASSERT_EQ(g->TranslateWorldTransform(5, 5), TGPStatus::Ok);
    ASSERT_EQ(g->SetClipRect({0, 0, 4, 4}), TGPStatus::Ok); // device 5..8
    ASSERT_EQ(g->FillRectangle(red.get(), -10, -10, 100, 100), TGPStatus::Ok);
    int count = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            if (Px(bmp, x, y) == 0xFF0000u) {
                ++count;
                EXPECT_TRUE(x >= 5 && x < 9 && y >= 5 && y < 9) << x << "," << y;
            }
    EXPECT_EQ(count, 16);
    // The clip stays where it was set when the transform changes afterwards.
    g->ResetWorldTransform();
    g->FillRectangle(red.get(), 0, 0, 20, 20);
    EXPECT_EQ(Px(bmp, 4, 4), 0xFFFFFFu);
    g->ResetClip();
    g->FillRectangle(red.get(), 0, 0, 20, 20);
    EXPECT_EQ(Px(bmp, 4, 4), 0xFF0000u);
}

TEST_F(BackEndTest, GradientEndsAndHatchBackground) {
    TBitmap bmp(100, 16);
    Clear(bmp, 255);
    std::unique_ptr<TGPGraphics> g;
    ASSERT_EQ(TGPGraphics::FromBitmap(bmp, g), TGPStatus::Ok);
    std::unique_ptr<TGPBrush> grad;
    ASSERT_EQ(TGPBrush::CreateLinearGradient({0, 0}, {100, 0}, 0xFFFF0000, 0xFF0000FF,
                                             TGPWrapMode::TileFlipXY, grad),
              TGPStatus::Ok);
    ASSERT_EQ(g->FillRectangle(grad.get(), 0, 0, 100, 4), TGPStatus::Ok);
    const uint32_t first = Px(bmp, 0, 1), last = Px(bmp, 99, 1);
    // Colours are taken at pixel centres. The last one, at 99.5 of 100, still holds about 255 x
    // 0.005 = 1.3 of red, so limits are checked and not exact values.
    EXPECT_GE(first >> 16, 254u);
    EXPECT_LE(first & 0xFF, 1u);
    EXPECT_LE(last >> 16, 2u); // the pixel centre sits half a pixel before the end
    EXPECT_GE(last & 0xFF, 253u);

    std::unique_ptr<TGPBrush> hatch;
    ASSERT_EQ(TGPBrush::CreateHatch(TGPHatchStyle::Horizontal, 0xFF000000, 0xFF00FF00, hatch), TGPStatus::Ok);
    // Hatches are fixed to the device grid: one line row in each 8 rows.
    ASSERT_EQ(g->FillRectangle(hatch.get(), 0, 8, 16, 8), TGPStatus::Ok);
    int black = 0, green = 0;
    for (int y = 8; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const uint32_t c = Px(bmp, x, y);
            black += c == 0;
            green += c == 0x00FF00u;
        }
    // The 16 x 8 area holds one line row of 16 pixels and 7 rows of background, 112 pixels. The
    // sum is the full 128, so no blended colour can be hiding between them.
    EXPECT_EQ(black, 16);
    EXPECT_EQ(green, 16 * 7);
}

// The bitmap is filled with index 1, white, and red has the exact entry 2. Pixels just outside the
// 4 x 4 square must keep their index.
TEST_F(BackEndTest, IndexedBitmapsTakeTheNearestTableEntry) {
    TBitmap bmp(16, 16, TPixelFormat::pf8bit);
    std::vector<TColor> table(256, clBlack);
    table[1] = clWhite;
    table[2] = clRed;
    bmp.SetColorTable(table);
    for (int y = 0; y < 16; ++y)
        std::memset(bmp.ScanLine(y), 1, 16);
    std::unique_ptr<TGPGraphics> g;
    ASSERT_EQ(TGPGraphics::FromBitmap(bmp, g), TGPStatus::Ok);
    std::unique_ptr<TGPBrush> red;
    ASSERT_EQ(TGPBrush::CreateSolid(0xFFFF0000, red), TGPStatus::Ok);
    ASSERT_EQ(g->FillRectangle(red.get(), 4, 4, 4, 4), TGPStatus::Ok);
    EXPECT_EQ(bmp.ScanLine(5)[5], 2);
    EXPECT_EQ(bmp.ScanLine(3)[3], 1);
    EXPECT_EQ(bmp.ScanLine(8)[8], 1);
}

TEST_F(BackEndTest, ImagesAndText) {
    std::unique_ptr<TGPImage> img;
    ASSERT_EQ(TGPImage::Create(4, 4, img), TGPStatus::Ok);
    std::unique_ptr<TGPGraphics> ig;
    ASSERT_EQ(TGPGraphics::FromImage(*img, ig), TGPStatus::Ok);
    std::unique_ptr<TGPBrush> blue;
    ASSERT_EQ(TGPBrush::CreateSolid(0xFF0000FF, blue), TGPStatus::Ok);
    ig->FillRectangle(blue.get(), 0, 0, 4, 4);
    EXPECT_EQ(img->Pixel(2, 2), 0xFF0000FFu);

    TBitmap bmp(60, 30);
    Clear(bmp, 255);
    std::unique_ptr<TGPGraphics> g;
    ASSERT_EQ(TGPGraphics::FromBitmap(bmp, g), TGPStatus::Ok);
    // Nearest neighbour keeps the enlarged picture free of blended edges, so the corner pixels at
    // 10 and 17 are pure blue and 18 is the first one outside.
    g->SetInterpolationMode(TGPInterpolationMode::NearestNeighbor);
    ASSERT_EQ(g->DrawImageRect(img.get(), 10, 10, 8, 8), TGPStatus::Ok);
    EXPECT_EQ(Px(bmp, 10, 10), 0x0000FFu);
    EXPECT_EQ(Px(bmp, 17, 17), 0x0000FFu);
    EXPECT_EQ(Px(bmp, 18, 18), 0xFFFFFFu);

    std::unique_ptr<TGPFontFamily> fam;
    ASSERT_EQ(TGPFontFamily::Create("DejaVu Sans", fam), TGPStatus::Ok);
    std::unique_ptr<TGPFont> font;
    ASSERT_EQ(TGPFont::Create(*fam, 16, GPFontStyleRegular, font), TGPStatus::Ok);
    std::unique_ptr<TGPStringFormat> typo, plain;
    ASSERT_EQ(TGPStringFormat::GenericTypographic(typo), TGPStatus::Ok);
    ASSERT_EQ(TGPStringFormat::Create(0, plain), TGPStatus::Ok);
    TGPRectF a, b, two;
    ASSERT_EQ(g->MeasureString("Hello", font.get(), {}, typo.get(), a), TGPStatus::Ok);
    ASSERT_EQ(g->MeasureString("Hello", font.get(), {}, plain.get(), b), TGPStatus::Ok);
    ASSERT_EQ(g->MeasureString("Hello\nHello", font.get(), {}, typo.get(), two), TGPStatus::Ok);
    // Font metrics vary a little, so the sizes are checked against lower limits and against each
    // other: two lines are as wide as one and about twice as high.
    EXPECT_GT(a.Width, 20);
    EXPECT_GT(a.Height, 14);
    EXPECT_GT(b.Width, a.Width); // the default format pads
    EXPECT_FLOAT_EQ(two.Width, a.Width);
    EXPECT_NEAR(two.Height, 2 * a.Height, 1);
    // Drawn text lands inside its layout box.
    std::unique_ptr<TGPBrush> black;
    ASSERT_EQ(TGPBrush::CreateSolid(0xFF000000, black), TGPStatus::Ok);
    Clear(bmp, 255);
    // The box reaches to x = 60 and y = 30, the edges of the bitmap, so the left and top sides are
    // the ones left to check. The count at the end keeps an empty drawing from passing.
    ASSERT_EQ(g->DrawString("Hi", font.get(), {30, 5, 30, 25}, plain.get(), black.get()), TGPStatus::Ok);
    int ink = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 60; ++x)
            if (Px(bmp, x, y) != 0xFFFFFFu) {
                ++ink;
                EXPECT_GE(x, 30);
                EXPECT_GE(y, 5);
            }
    EXPECT_GT(ink, 10);
}

// A batch paints the same pixels as the same calls made one by one (strokes reaching past
// the bitmap, fills, a clip, a turned transform, copying composition with transparency,
// text), and the bitmap receives them only at Flush or EndBatch; rows the batch wrote back
// at Flush come from the bitmap again, so what was put there meanwhile stays.
TEST_F(BackEndTest, BatchPaintsTheSamePixelsWhenItEnds) {
    std::unique_ptr<TGPPen> wide, thin;
    ASSERT_EQ(TGPPen::Create(0xFF2040C0, 5, wide), TGPStatus::Ok);
    ASSERT_EQ(wide->SetLineJoin(TGPLineJoin::Round), TGPStatus::Ok);
    ASSERT_EQ(TGPPen::Create(0x80C02000, 1, thin), TGPStatus::Ok);
    std::unique_ptr<TGPBrush> fill, glass, ink;
    ASSERT_EQ(TGPBrush::CreateSolid(0xFF30A050, fill), TGPStatus::Ok);
    ASSERT_EQ(TGPBrush::CreateSolid(0x60FF00FF, glass), TGPStatus::Ok);
    ASSERT_EQ(TGPBrush::CreateSolid(0xFF000000, ink), TGPStatus::Ok);
    std::unique_ptr<TGPFontFamily> fam;
    ASSERT_EQ(TGPFontFamily::Create("DejaVu Sans", fam), TGPStatus::Ok);
    std::unique_ptr<TGPFont> font;
    ASSERT_EQ(TGPFont::Create(*fam, 14, GPFontStyleRegular, font), TGPStatus::Ok);
    // Both runs share this sequence, so a difference can come only from batching. It also changes
    // state between calls, since a batch must paint each call with the state that was set when it
    // was made.
    const auto Draw = [&](TGPGraphics& g) {
        g.SetSmoothingMode(TGPSmoothingMode::AntiAlias);
        g.DrawLines(wide.get(), {{-10, 5}, {40, 50}, {75, 3}, {130, 70}});
        g.FillEllipse(fill.get(), 20, 20, 50, 30);
        g.SetClipRect({30, 0, 40, 80});
        g.DrawEllipse(wide.get(), 10, 10, 70, 50);
        g.ResetClip();
        g.RotateWorldTransform(30);
        g.DrawRectangle(thin.get(), 60, -20, 30, 20);
        g.ResetWorldTransform();
        g.SetCompositingMode(TGPCompositingMode::SourceCopy);
        g.FillRectangle(glass.get(), 85, 40, 20, 25);
        g.SetCompositingMode(TGPCompositingMode::SourceOver);
        g.DrawString("Ab", font.get(), {5, 50, 40, 22}, nullptr, ink.get());
        g.SetSmoothingMode(TGPSmoothingMode::None);
        g.DrawLine(thin.get(), 0, 79, 119, 60);
    };
    TBitmap one(120, 80), batched(120, 80);
    Clear(one, 230);
    Clear(batched, 230);
    {
        std::unique_ptr<TGPGraphics> g;
        ASSERT_EQ(TGPGraphics::FromBitmap(one, g), TGPStatus::Ok);
        Draw(*g);
    }
    std::unique_ptr<TGPGraphics> g;
    ASSERT_EQ(TGPGraphics::FromBitmap(batched, g), TGPStatus::Ok);
    g->BeginBatch();
    EXPECT_TRUE(g->InBatch());
    Draw(*g);
    const auto Same = [](TBitmap& a, TBitmap& b) {
        int differ = 0;
        for (int y = 0; y < a.Height(); ++y)
            for (int x = 0; x < a.Width(); ++x)
                differ += Px(a, x, y) != Px(b, x, y);
        return differ;
    };
    EXPECT_EQ(Px(batched, 40, 50), 0xE6E6E6u); // not yet written
    TBitmap untouched(120, 80);
    Clear(untouched, 230);
    EXPECT_EQ(Same(batched, untouched), 0);
    EXPECT_EQ(g->Flush(), TGPStatus::Ok);
    EXPECT_TRUE(g->InBatch());
    EXPECT_EQ(Same(batched, one), 0);
    // Put straight into the bitmap after Flush, then more drawing in the same rows.
    batched.ScanLine(40)[3 * 2] = 7;
    g->SetSmoothingMode(TGPSmoothingMode::None);
    g->FillRectangle(ink.get(), 110, 38, 4, 4);
    g->EndBatch();
    EXPECT_FALSE(g->InBatch());
    EXPECT_EQ(batched.ScanLine(40)[3 * 2], 7);
    EXPECT_EQ(Px(batched, 111, 40), 0u);
    // Without a batch the calls paint at once again.
    g->FillRectangle(ink.get(), 0, 0, 2, 2);
    EXPECT_EQ(Px(batched, 1, 1), 0u);
}

// Text drawn through the class-library canvas ends the canvas's batch first, so that what
// the batch drew is in the pixels the text draws over (and is not written back over it).
TEST_F(BackEndTest, ClassLibraryTextEndsTheCanvasBatch) {
    TBitmap bmp(60, 20);
    Clear(bmp, 255);
    {
        TRSCanvas C(bmp.Canvas(), false, true);
        ASSERT_TRUE(C.UsesGDIPlus());
        C.BeginBatch();
        C.Brush().SetColor(clBlack);
        C.FillRect(TRect(0, 0, 10, 10));
        // The fill is still held in the batch, so the bitmap shows white. After GDITextOut the
        // same pixel is black, which shows that the batch was written out first.
        EXPECT_EQ(Px(bmp, 5, 5), 0xFFFFFFu);
        ASSERT_NE(C.Graphics(), nullptr);
        EXPECT_TRUE(C.Graphics()->InBatch());
        C.GDITextOut(20, 2, "x");
        EXPECT_FALSE(C.Graphics()->InBatch());
        EXPECT_EQ(Px(bmp, 5, 5), 0u);
    }
    // Checked again once the canvas is destroyed, since a late write from its destructor could
    // still change the pixels.
    EXPECT_EQ(Px(bmp, 5, 5), 0u);
}

} // namespace gdiplus_test
} // namespace rs
