/*
 * Checks the counted start and stop chain of static units, then the cosine ramp, the print log and
 * the gradient fill. The chain tests keep two records: the trace callback notes the steps the
 * chain goes through, while the registered routines log their own calls in gCalls, so a step
 * without a routine shows up only in the trace. Slots may be changed only while the chain is
 * stopped, so the fixture registers before the first start and unregisters after the last stop.
 * The chain, its slots and the print log are process-wide, and each fixture has to hand them back
 * clean.
 */
#include "rsstartup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "file_util.h"
#include "graphics.h"
#include "rsdefs.h"
#include "rssettings.h"
#include "syscolors.h"
#include "temp_dir.h"

namespace rs {
namespace rsstartup_test {

using Step = TRSStaticUnitStep;

std::vector<std::string> gCalls; // what the registered routines did, in order
// Both switches hold a step's ordinal, and -1 stands for no failure.
int gFailStartOf = -1;           // ordinal of a step whose start raises once
int gFailStopOf = -1;            // ordinal of a step whose stop raises

// The call is logged before the throw, so a failing start still leaves its "start" entry in
// gCalls. The switch is cleared first, which lets a second StartStaticUnits in the same test
// succeed.
template <Step S> void RecStart() {
    gCalls.push_back("start " + std::to_string(static_cast<int>(S)));
    if (gFailStartOf == static_cast<int>(S)) {
        gFailStartOf = -1;
        throw ERSException("start failed");
    }
}
// Unlike RecStart, this leaves its switch set, so the step fails at every stop until the test
// resets gFailStopOf.
template <Step S> void RecStop() {
    gCalls.push_back("stop " + std::to_string(static_cast<int>(S)));
    if (gFailStopOf == static_cast<int>(S))
        throw ERSException("stop failed");
}

// Fills every slot that a higher library may fill with recording routines and records
// the chain's own trace; puts everything back afterwards.
class RSStaticUnits : public ::testing::Test {
  protected:
    static constexpr Step kStartSlots[] = {
        Step::DrawingCanvasUnit, Step::VectorEditorUnit, Step::FormattedTextUnit,
        Step::IOComponentUnit,   Step::BitmapUnit,       Step::ProcessingUnit,
        Step::ImageViewUnit,     Step::FaxCodecUnit,     Step::GestureBinding};
    // A chain left running by an earlier test would refuse new routines and only count the next
    // start, so that is ruled out first.
    void SetUp() override {
        ASSERT_FALSE(StaticUnitsStarted());
        gCalls.clear();
        gFailStartOf = gFailStopOf = -1;
        Register<Step::DrawingCanvasUnit>();
        Register<Step::VectorEditorUnit>();
        Register<Step::FormattedTextUnit>();
        Register<Step::IOComponentUnit>();
        Register<Step::BitmapUnit>();
        Register<Step::ProcessingUnit>();
        Register<Step::ImageViewUnit>();
        Register<Step::FaxCodecUnit>();
        Register<Step::GestureBinding>();
        // These two steps take part in the stop order only, hence no start routine. For
        // JPEG2000Glue the chain even rejects one, as RegistrationRules shows.
        RegisterStaticUnit(Step::JPEG2000Glue, nullptr, RecStop<Step::JPEG2000Glue>);
        RegisterStaticUnit(Step::ImageMagickPlugIn, nullptr, RecStop<Step::ImageMagickPlugIn>);
        // The callback captures this fixture, so TearDown must remove it before the object goes
        // away.
        SetStaticUnitsTrace(
            [this](Step s, bool starting) { (starting ? fStartTrace : fStopTrace).push_back(s); });
    }
    void TearDown() override {
        // A test may leave several starts open, and each needs its own stop. A stop that throws
        // still counts down, so the loop ends even when a routine keeps failing.
        while (StaticUnitsStarted()) {
            try {
                StopStaticUnits();
            } catch (...) {
            }
        }
        SetStaticUnitsTrace(nullptr);
        // Must follow the loop above: UnregisterStaticUnit throws while the chain is started.
        for (Step s : kStartSlots)
            UnregisterStaticUnit(s);
        UnregisterStaticUnit(Step::JPEG2000Glue);
        UnregisterStaticUnit(Step::ImageMagickPlugIn);
    }
    template <Step S> static void Register() { RegisterStaticUnit(S, RecStart<S>, RecStop<S>); }
    static std::string Name(const char* what, Step s) {
        return std::string(what) + " " + std::to_string(int(s));
    }

    std::vector<Step> fStartTrace, fStopTrace;
};

// DefinitionsUnit and UtilitiesUnit belong to the chain itself and accept no outside start
// routine, so they appear here but never in gCalls.
const std::vector<Step> kExpectedStart = {
    Step::DrawingCanvasUnit, Step::DefinitionsUnit, Step::UtilitiesUnit, Step::VectorEditorUnit,
    Step::FormattedTextUnit, Step::IOComponentUnit, Step::BitmapUnit,    Step::ProcessingUnit,
    Step::ImageViewUnit,     Step::FaxCodecUnit,    Step::GestureBinding};
// Not a plain mirror of the start order: IOComponentUnit stops before BitmapUnit although it also
// started before it. JPEG2000Glue and the last five steps have no counterpart in the start trace,
// which makes 17 stops against 11 starts.
const std::vector<Step> kExpectedStop = {
    Step::GestureBinding,     Step::FaxCodecUnit,  Step::ImageViewUnit,     Step::ProcessingUnit,
    Step::IOComponentUnit,    Step::BitmapUnit,    Step::FormattedTextUnit, Step::VectorEditorUnit,
    Step::JPEG2000Glue,       Step::UtilitiesUnit, Step::DefinitionsUnit,   Step::DrawingCanvasUnit,
    Step::CodecLibraryPlugIn, Step::RodavoPlugIn,  Step::ImageMagickPlugIn, Step::LanguageLibrary,
    Step::GlobalSettings};

TEST_F(RSStaticUnits, RunsTheStepsInTheFixedOrders) {
    StartStaticUnits();
    EXPECT_EQ(fStartTrace, kExpectedStart);
    EXPECT_TRUE(fStopTrace.empty());
    std::vector<std::string> expectedCalls;
    // Drops the two steps that have no recording routine, leaving nine calls for eleven traced
    // steps.
    for (Step s : kExpectedStart)
        if (s != Step::DefinitionsUnit && s != Step::UtilitiesUnit)
            expectedCalls.push_back(Name("start", s));
    EXPECT_EQ(gCalls, expectedCalls);

    gCalls.clear();
    StopStaticUnits();
    EXPECT_EQ(fStopTrace, kExpectedStop);
    expectedCalls.clear();
    // Keeps the nine start slots and the two stop-only ones; the other six steps are traced
    // without a recorded call.
    for (Step s : kExpectedStop)
        if (std::find(std::begin(kStartSlots), std::end(kStartSlots), s) != std::end(kStartSlots) ||
            s == Step::JPEG2000Glue || s == Step::ImageMagickPlugIn)
            expectedCalls.push_back(Name("stop", s));
    EXPECT_EQ(gCalls, expectedCalls);
}

TEST_F(RSStaticUnits, OnlyTheFirstStartAndTheLastStopWork) {
    EXPECT_EQ(StaticUnitsMarker(), "");
    StartStaticUnits();
    TRSRastrumGlobalSettings* settings = GetGlobalSettings();
    // Any value other than the default 40101 will do. Finding it again after the inner stop proves
    // that the settings object was neither replaced nor reset.
    settings->SetObjectsTIFFTag(12345);
    StartStaticUnits();
    EXPECT_EQ(fStartTrace.size(), kExpectedStart.size()); // the second start only counts
    EXPECT_EQ(StaticUnitsStartCount(), 2);

    StopStaticUnits();
    EXPECT_TRUE(StaticUnitsStarted());
    EXPECT_EQ(StaticUnitsMarker(), "STATICINIT");
    EXPECT_TRUE(fStopTrace.empty());
    EXPECT_EQ(GetGlobalSettings(), settings);
    EXPECT_EQ(GetGlobalSettings()->ObjectsTIFFTag(), 12345);
    EXPECT_NE(UtilitiesLock(), nullptr);

    StopStaticUnits();
    EXPECT_FALSE(StaticUnitsStarted());
    EXPECT_EQ(StaticUnitsMarker(), "");
    EXPECT_EQ(fStopTrace, kExpectedStop);
    // This has to come before GetGlobalSettings below, which creates a new object when there is
    // none.
    EXPECT_EQ(GlobalSettingsIfCreated(), nullptr);
    EXPECT_EQ(UtilitiesLock(), nullptr);
    EXPECT_FALSE(GestureAPIAvailable());
    EXPECT_EQ(GetGlobalSettings()->ObjectsTIFFTag(), 40101); // a fresh object with the defaults

    fStopTrace.clear();
    StopStaticUnits(); // a third stop does nothing
    EXPECT_TRUE(fStopTrace.empty());
    // The surplus stop must not push the count below zero, or the next start would not be seen as
    // the first.
    EXPECT_EQ(StaticUnitsStartCount(), 0);
}

TEST_F(RSStaticUnits, AFailedStartIsRolledBackAndCanBeRetried) {
    // ProcessingUnit comes right after BitmapUnit in the start order, so five recorded units are
    // already up when it throws.
    gFailStartOf = static_cast<int>(Step::ProcessingUnit);
    EXPECT_THROW(StartStaticUnits(), ERSException);
    EXPECT_FALSE(StaticUnitsStarted());
    EXPECT_EQ(StaticUnitsMarker(), "");
    EXPECT_EQ(UtilitiesLock(), nullptr);
    EXPECT_EQ(GlobalSettingsIfCreated(), nullptr);
    // Stopped again, in the stop order: exactly the units that had started.
    const std::vector<std::string> rollback = {
        Name("stop", Step::IOComponentUnit),   Name("stop", Step::BitmapUnit),
        Name("stop", Step::FormattedTextUnit), Name("stop", Step::VectorEditorUnit),
        Name("stop", Step::JPEG2000Glue),      Name("stop", Step::DrawingCanvasUnit),
        Name("stop", Step::ImageMagickPlugIn)};
    // gCalls now holds six starts, the failed one included, followed by the rollback. The seven
    // rollback entries are the five started units plus the two stop-only steps, which run although
    // nothing started them.
    const std::vector<std::string> tail(gCalls.end() - rollback.size(), gCalls.end());
    EXPECT_EQ(tail, rollback);

    gCalls.clear();
    StartStaticUnits(); // starts afresh: every unit once
    EXPECT_EQ(std::count_if(gCalls.begin(), gCalls.end(), [](auto& c) { return c.rfind("start", 0) == 0; }),
              std::size(kStartSlots));
    EXPECT_EQ(StaticUnitsStartCount(), 1);
}

TEST_F(RSStaticUnits, AFailingStopStillTearsEverythingDown) {
    StartStaticUnits();
    // ImageViewUnit is third in the stop order, so fourteen steps still lie behind it. The full
    // trace below shows that the exception reaches the caller only after they have run.
    gFailStopOf = static_cast<int>(Step::ImageViewUnit);
    EXPECT_THROW(StopStaticUnits(), ERSException);
    EXPECT_EQ(fStopTrace, kExpectedStop);
    EXPECT_FALSE(StaticUnitsStarted());
    EXPECT_EQ(GlobalSettingsIfCreated(), nullptr);
    // RecStop does not clear this itself, and the scope below stops the chain again when it ends.
    gFailStopOf = -1;
    {
        TRSStaticUnitsScope scope; // and the chain starts again
        EXPECT_TRUE(StaticUnitsStarted());
    }
    EXPECT_FALSE(StaticUnitsStarted());
}

// Registered as a start routine to re-enter the chain while it is still starting. The outer start
// is expected to end in ERSException with nothing left running.
void StartFromInside() {
    StartStaticUnits();
}

TEST_F(RSStaticUnits, RegistrationRules) {
    // Each of these three steps refuses the routine offered: a start for UtilitiesUnit, a stop for
    // GlobalSettings and a start for JPEG2000Glue.
    EXPECT_THROW(RegisterStaticUnit(Step::UtilitiesUnit, RecStart<Step::UtilitiesUnit>, nullptr),
                 ERSException);
    EXPECT_THROW(RegisterStaticUnit(Step::GlobalSettings, nullptr, RecStop<Step::GlobalSettings>),
                 ERSException);
    EXPECT_THROW(RegisterStaticUnit(Step::JPEG2000Glue, RecStart<Step::JPEG2000Glue>, nullptr), ERSException);

    StartStaticUnits();
    // The same routines again are fine (an init function may run twice); others are not.
    EXPECT_NO_THROW(Register<Step::BitmapUnit>());
    // Null routines differ from the registered pair, so this counts as a change to a running chain
    // and is refused, just like unregistering.
    EXPECT_THROW(RegisterStaticUnit(Step::BitmapUnit, nullptr, nullptr), ERSException);
    EXPECT_THROW(UnregisterStaticUnit(Step::BitmapUnit), ERSException);
    StopStaticUnits();

    // A routine that starts the chain from inside fails the start cleanly.
    RegisterStaticUnit(Step::FaxCodecUnit, StartFromInside, nullptr);
    EXPECT_THROW(StartStaticUnits(), ERSException);
    EXPECT_FALSE(StaticUnitsStarted());
}

// The values fit 64 * (1 - cos(pi * i / 255)), rounded. For index 64 the cosine is about 0.705,
// which gives 18.9 and so 19; index 191 is its mirror, 128 - 19 = 109.
TEST(RSCosineRamp, RisesAlongAHalfCosine) {
    const auto& ramp = GetCosineRamp();
    const struct {
        int Index, Value;
    } cases[] = {{0, 0}, {64, 19}, {127, 64}, {128, 64}, {191, 109}, {255, 128}};
    for (const auto& c : cases)
        EXPECT_EQ(ramp[c.Index], c.Value) << c.Index;
    // Equal neighbours are allowed, since 256 entries share the 129 values from 0 to 128; entries
    // 127 and 128 are both 64.
    for (int i = 1; i < 256; ++i)
        EXPECT_GE(ramp[i], ramp[i - 1]) << i;
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(ramp[i] + ramp[255 - i], 128) << i; // symmetric
}

class RSPrintLog : public ::testing::Test {
  protected:
    // The log file setting outlives the test, so it is cleared here, before fDir is destroyed
    // along with the fixture.
    void TearDown() override { SetPrintLogFile(""); }
    test::TempDir fDir;
};

TEST_F(RSPrintLog, WritesDatedLinesOnlyWhileSet) {
    WritePrintLog("nothing set"); // no file: nothing happens
    const std::string f = fDir.File("print.log");
    {
        // The inner block closes this stream, so the old text is in the file before the log opens
        // it and the truncation check means something.
        std::ofstream old(f);
        old << "old content\n";
    }
    SetPrintLogFile(f);
    EXPECT_EQ(PrintLogFile(), f);
    EXPECT_EQ(test::ReadAll(f), ""); // truncated
    WritePrintLog("TRastrumIO.PrintImage: begin");
    WritePrintLog("TRastrumIO.PrintImage: end");
    const std::string text = test::ReadAll(f); // flushed after every line
    // regex_match must cover the whole text, so a third line, such as the one written before a
    // file was set, would fail here.
    const std::regex line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d : TRastrumIO\.PrintImage: begin\n)"
                          R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d : TRastrumIO\.PrintImage: end\n)");
    EXPECT_TRUE(std::regex_match(text, line)) << text;
    SetPrintLogFile("");
    WritePrintLog("after close");
    EXPECT_EQ(test::ReadAll(f), text);
}

TEST_F(RSPrintLog, UncreatableFileRaises) {
    // The parent folders do not exist and are not created. After the failure no file name may
    // remain set.
    EXPECT_THROW(SetPrintLogFile(fDir.File("missing/folder/print.log")), EInOutError);
    EXPECT_EQ(PrintLogFile(), "");
}

} // namespace rsstartup_test
} // namespace rs

// ---------------------------------------------------------------- gradient fill

namespace rs {
namespace rsstartup_test {

TEST(FillGradientRect, EndsCarryTheTwoColoursAndStepsRiseInBetween) {
    for (bool vertical : {false, true}) {
        SCOPED_TRACE(vertical ? "vertical" : "horizontal");
        TBitmap bmp(12, 10);
        TCanvas& c = *bmp.Canvas();
        c.Brush().SetColor(clRed);
        c.FillRect(TRect{0, 0, 12, 10});
        // Begin at the left (top) edge, end at the right (bottom) edge, inside (1,2)-(11,8).
        ASSERT_TRUE(FillGradientRect(TRect{1, 2, 11, 8}, &c, RGB(0, 0, 0), RGB(250, 100, 50), vertical));
        // Right and bottom edges are exclusive: columns 1 to 10 give ten steps, rows 2 to 7 give
        // six.
        const int32_t n = vertical ? 6 : 10;
        for (int32_t i = 0; i < n; ++i) {
            const int32_t x = vertical ? 5 : 1 + i, y = vertical ? 2 + i : 4;
            // Dividing by n - 1 puts the exact end colour on the last pixel, and the division
            // truncates. Horizontally at i = 3 the result is 750 / 9 = 83, 300 / 9 = 33 and 150 /
            // 9 = 16.
            const TColor want = RGB(250 * i / (n - 1), 100 * i / (n - 1), 50 * i / (n - 1));
            EXPECT_EQ(c.Pixels(x, y), want) << i;
        }
        EXPECT_EQ(c.Pixels(0, 4), clRed); // outside the rectangle: untouched
        EXPECT_EQ(c.Pixels(11, 4), clRed);
        EXPECT_EQ(c.Pixels(5, 1), clRed);
        EXPECT_EQ(c.Pixels(5, 8), clRed);
        EXPECT_EQ(c.Brush().Color(), clRed); // the canvas's brush comes back
    }
}

TEST(FillGradientRect, NoCanvasEmptyRectanglesAndSystemColours) {
    EXPECT_FALSE(FillGradientRect(TRect{0, 0, 4, 4}, nullptr, clBlack, clWhite, false));
    TBitmap bmp(4, 4);
    TCanvas& c = *bmp.Canvas();
    c.Brush().SetColor(clBlue);
    c.FillRect(TRect{0, 0, 4, 4});
    // Left 3 lies beyond right 1. That counts as success with nothing painted, whereas a missing
    // canvas returns false.
    EXPECT_TRUE(FillGradientRect(TRect{3, 0, 1, 4}, &c, clBlack, clWhite, false)); // empty: nothing
    EXPECT_EQ(c.Pixels(2, 2), clBlue);
    // With the same system colour at both ends every pixel must equal its resolved RGB value,
    // whatever the current theme.
    ASSERT_TRUE(FillGradientRect(TRect{0, 0, 4, 1}, &c, clBtnFace, clBtnFace, false));
    EXPECT_EQ(c.Pixels(2, 0), ColorToRGB(clBtnFace));
}

} // namespace rsstartup_test
} // namespace rs
