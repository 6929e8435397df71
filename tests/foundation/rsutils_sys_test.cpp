/*
 * Checks the rsutils_sys routines with GoogleTest, from processor count and window placement to
 * encoders, text conversion, stream search, child processes and temporary files. Pure functions
 * are mostly driven by tables of cases, and the printed case text tells which row failed. Some
 * routines read the process-wide settings object; tests that change it take a SettingsGuard, so
 * the next GetGlobalSettings call builds a fresh object. The numeric locale and the decimal
 * separator are process-wide too and are put back by the test that changes them. The encoder tests
 * decode the output again with small decoders written here, so an error in the encoder cannot hide
 * behind a matching one in its decoder.
 */
#include "rsutils_sys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "classes.h"
#include "rssettings.h"
#include "temp_dir.h"
#include "trickle_stream.h"

namespace fs = std::filesystem;
using namespace rs;
using rs::test::TempDir;
using rs::test::TrickleStream;

namespace {

constexpr double kPi = std::numbers::pi;

// Restores the settings object to defaults after a test changed it.
class SettingsGuard {
  public:
    // Taking the guard resets nothing. A test that needs known defaults at its start must call
    // FreeGlobalSettings itself.
    SettingsGuard() = default;
    // Runs on every way out of the test body, also when a failed ASSERT returns early, so changed
    // settings do not leak into later tests.
    ~SettingsGuard() { FreeGlobalSettings(); }
};

} // namespace

// ---------------------------------------------------------------------------
// Processor, memory and system

TEST(RsUtilsSysSystem, CoreCountIsCachedInSettings) {
    SettingsGuard guard;
    // An earlier test in the same process may have left a core count behind. Freeing the object
    // brings back -1, which stands for "not determined yet".
    FreeGlobalSettings();
    EXPECT_EQ(GetGlobalSettings()->DefaultCoresCount(), -1);
    const int32_t cores = GetCoreCount();
    EXPECT_GE(cores, 1);
    EXPECT_EQ(GetGlobalSettings()->DefaultCoresCount(), cores);
    // A cached value is returned as it is.
    GetGlobalSettings()->SetDefaultCoresCount(7);
    EXPECT_EQ(GetCoreCount(), 7);
}

// Checks that a first use from several threads at the same time gives one consistent core count.
TEST(RsUtilsSysSystem, CoreCountFromManyThreadsAtOnce) {
    SettingsGuard guard;
    FreeGlobalSettings();
    GetGlobalSettings(); // created before the threads start
    // Sized before the threads start, and each thread writes only its own element, so no lock is
    // needed and no reallocation can move the elements.
    std::vector<int32_t> seen(8, 0);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop variable changes while the threads run. An
    // area of 1000 x 1000 is over the default threshold, so both calls need the core count, which
    // may still be unset.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back(
            [&seen, i] { seen[i] = GetProcessingThreadCount(1000, 1000) > 0 ? GetCoreCount() : 0; });
    // Joining also makes the threads' writes visible here; reading the results earlier would be a
    // data race.
    for (std::thread& t : threads)
        t.join();
    for (int32_t v : seen)
        EXPECT_EQ(v, seen[0]);
    // Together with the equality loop this proves all eight values valid. A thread that got no
    // usable thread count would have stored 0.
    EXPECT_GE(seen[0], 1);
}

TEST(RsUtilsSysSystem, ProcessingThreadCount) {
    SettingsGuard guard;
    FreeGlobalSettings();
    // A fixed core count makes the expected values independent of the machine that runs the test.
    GetGlobalSettings()->SetDefaultCoresCount(8);
    EXPECT_EQ(GetProcessingThreadCount(255, 256), 1); // 65280 pixels
    // The threshold is inclusive: 256 * 256 = 65536 just reaches it, while 255 * 256 = 65280 stays
    // below. The 4 is the default thread limit, as the 8 cores would allow more.
    EXPECT_EQ(GetProcessingThreadCount(256, 256), 4); // Min(4, 8)
    EXPECT_EQ(GetProcessingThreadCount(0, 100000), 1);
    // The product is -90000. Its size would pass the threshold, but the signed comparison keeps it
    // below.
    EXPECT_EQ(GetProcessingThreadCount(-300, 300), 1); // negative product
    GetGlobalSettings()->SetDefaultCoresCount(2);
    EXPECT_EQ(GetProcessingThreadCount(1000, 1000), 2); // Min(4, 2)
    GetGlobalSettings()->SetImageProcMaxThreads(1);
    EXPECT_EQ(GetProcessingThreadCount(1000, 1000), 1);
    GetGlobalSettings()->SetImageProcMaxThreads(16);
    GetGlobalSettings()->SetDefaultCoresCount(12);
    GetGlobalSettings()->SetImageProcThreadsMinSize(10);
    // 5 * 2 = 10 just reaches the lowered threshold and gives Min(16, 12) = 12. The next case has
    // 3 * 3 = 9 and stays on one thread.
    EXPECT_EQ(GetProcessingThreadCount(5, 2), 12);
    EXPECT_EQ(GetProcessingThreadCount(3, 3), 1);
    // 65536 x 65536 wraps to 0 in 32 bits: below the threshold.
    EXPECT_EQ(GetProcessingThreadCount(65536, 65536), 1);
}

TEST(RsUtilsSysSystem, PhysicalMemory) {
    // The flag selects the available amount (true) or the total (false). The figures differ by
    // machine, so only their relation can be checked.
    const uint64_t total = GetPhysicalMemory(false);
    const uint64_t avail = GetPhysicalMemory(true);
    EXPECT_GT(total, 0u);
    EXPECT_LE(avail, total);
}

// The rule reads the system from the settings and not from the machine, so all versions can be
// tried on any platform.
TEST(RsUtilsSysSystem, WindowsVersionRule) {
    SettingsGuard guard;
    struct Case {
        TRSOpSys os;
        bool later;
    };
    using enum TRSOpSys;
    // The switch lies between rsosWin2003 and rsosWinVista. An unknown system counts as later, so
    // new systems get the modern behaviour.
    const Case cases[] = {{rsosWin95, false},   {rsosWinME, false}, {rsosWinXP, false}, {rsosWin2003, false},
                          {rsosWinVista, true}, {rsosWin7, true},   {rsosWin10, true},  {rsosUnknown, true}};
    for (const Case& c : cases) {
        GetGlobalSettings()->SetOpSys(c.os);
        EXPECT_EQ(IsWindowsVistaOrLater(), c.later) << static_cast<int>(c.os);
    }
}

TEST(RsUtilsSysSystem, DPIScaling) {
    SettingsGuard guard;
    using enum TRSDPIScaling;
    GetGlobalSettings()->SetAutoScale(rsdsEnabled);
    // The scale is the PPI divided by 96: 96 gives 1.0 and 144 gives 1.5. A PPI of 0 falls back to
    // 1.0, so callers do not get a zero scale.
    EXPECT_DOUBLE_EQ(GetDPIScaleFromPPI(96), 1.0);
    EXPECT_DOUBLE_EQ(GetDPIScaleFromPPI(144), 1.5);
    EXPECT_DOUBLE_EQ(GetDPIScaleFromPPI(0), 1.0);
    // The two internal modes differ here: rsdsDisabledInternalEx holds the scale at 1.0, while
    // rsdsDisabledInternal still reports 1.5 for 144 PPI.
    GetGlobalSettings()->SetAutoScale(rsdsDisabledInternalEx);
    EXPECT_DOUBLE_EQ(GetDPIScaleFromPPI(144), 1.0);
    GetGlobalSettings()->SetAutoScale(rsdsDisabledInternal);
    EXPECT_DOUBLE_EQ(GetDPIScaleFromPPI(144), 1.5);

    // A 9-point icon font: base height -12; at 150% -18.
    const double base = DialogFontBaseHeight(9);
    // 9 points at 96 PPI are 9 * 96 / 72 = 12 pixels. The sign follows the Windows font
    // convention, where a negative height means the character height without internal leading.
    EXPECT_DOUBLE_EQ(base, -12);
    for (TRSDPIScaling mode : {rsdsDisabled, rsdsEnabled}) {
        GetGlobalSettings()->SetAutoScale(mode);
        EXPECT_EQ(DialogFontHeight(base, 1.5, -7), -18);
        // -11.5 * 1.25 = -14.375. Rounding downward would give -15 and a font one pixel larger.
        EXPECT_EQ(DialogFontHeight(-11.5, 1.25, -7), -14); // truncated toward zero
    }
    // In both internal modes the third argument comes back unchanged; the base height and the
    // scale have no influence.
    for (TRSDPIScaling mode : {rsdsDisabledInternal, rsdsDisabledInternalEx}) {
        GetGlobalSettings()->SetAutoScale(mode);
        EXPECT_EQ(DialogFontHeight(base, 1.5, -7), -7);
    }
}

// ---------------------------------------------------------------------------
// Window placement arithmetic

TEST(RsUtilsSysPlacement, FitFormToMonitorBounds) {
    // Larger than the monitor: limited and placed at the desktop origin.
    EXPECT_EQ(FitFormToMonitorBounds(3000, 2000, 1920, 1080, Rect(0, 0, 1920, 1080)), Rect(0, 0, 1920, 1080));
    // Smaller: centred with truncating division.
    EXPECT_EQ(FitFormToMonitorBounds(801, 601, 1920, 1080, Rect(0, 0, 1920, 1080)),
              Bounds(559, 239, 801, 601));
    // Raised to the desktop's left and top (a task bar on the left or top).
    EXPECT_EQ(FitFormToMonitorBounds(1920, 1000, 1920, 1080, Rect(60, 50, 1920, 1080)),
              Bounds(60, 50, 1920, 1000));
}

TEST(RsUtilsSysPlacement, CenterAndPlaceOnMonitor) {
    const TRect mon = Rect(1920, 0, 3840, 1200); // a second monitor on the right
    // The monitor's own left edge has to be added: (1920 - 400) / 2 = 760 from 1920. Vertically
    // (1200 - 301) / 2 = 449.5 is cut to 449. An oversized window gives a negative offset, (1920 -
    // 2000) / 2 = -40, and so starts at 1880.
    EXPECT_EQ(CenterWindowOnMonitorPos(mon, 400, 301), Point(1920 + 760, 449));
    // Bigger than the monitor: the corner may leave it on the left and top.
    EXPECT_EQ(CenterWindowOnMonitorPos(mon, 2000, 1300), Point(1880, -50));

    EXPECT_EQ(PlaceWindowOnMonitorPos(mon, 300, 200, 2000, 100), Point(2000, 100));
    // The window is pushed back from the right and bottom edges so that it ends on them: 3840 -
    // 300 = 3540 and 1200 - 200 = 1000.
    EXPECT_EQ(PlaceWindowOnMonitorPos(mon, 300, 200, 3700, 1100), Point(3540, 1000));
    // No correction at the left or top edge.
    EXPECT_EQ(PlaceWindowOnMonitorPos(mon, 300, 200, 10, -20), Point(10, -20));
}

TEST(RsUtilsSysPlacement, ScaledBounds) {
    EXPECT_EQ(ScaledBounds(10, 20, 100, 50, 1.0), Rect(10, 20, 110, 70));
    // Position and size are scaled on their own. The width is 101 * 1.5 = 151.5, cut to 151, and
    // the height is 51 * 1.5 = 76.5, cut to 76.
    EXPECT_EQ(ScaledBounds(10, 20, 101, 51, 1.5), Rect(15, 30, 15 + 151, 30 + 76)); // truncated
}

// ---------------------------------------------------------------------------
// Measure units

TEST(RsUtilsSysUnits, ConvertUnits) {
    using enum TRSUnits;
    // The last argument is the DPI. It matters only when one side is pixels, so the conversions
    // between physical units pass 0.
    EXPECT_DOUBLE_EQ(ConvertUnits(rsuInches, rsuCentimeters, 1, 0), 2.54);
    EXPECT_DOUBLE_EQ(ConvertUnits(rsuPixels, rsuInches, 300, 300), 1);
    // Conversions can be followed through inches: 25.4 mm are one inch, and one inch at 96 DPI is
    // 96 pixels.
    EXPECT_DOUBLE_EQ(ConvertUnits(rsuMillimeters, rsuPixels, 25.4, 96), 96);
    EXPECT_DOUBLE_EQ(ConvertUnits(rsuFeet, rsuInches, 2, 0), 24);
    EXPECT_DOUBLE_EQ(ConvertUnits(rsuMiles, rsuYards, 1, 0), 1760);
    EXPECT_NEAR(ConvertUnits(rsuKM, rsuMeters, 1.5, 0), 1500, 1e-9);
    EXPECT_NEAR(ConvertUnits(rsuMicrons, rsuNanometers, 2, 0), 2000, 1e-9);
    EXPECT_DOUBLE_EQ(ConvertUnits(rsuPixels, rsuPixels, 42, 0), 42); // equal units: no DPI needed
    // A missing DPI must be refused in both directions, whether pixels are the source or the
    // target unit.
    for (auto [from, to] : {std::pair{rsuPixels, rsuMillimeters}, std::pair{rsuInches, rsuPixels}}) {
        // A try block is used instead of EXPECT_THROW because the message is checked as well. An
        // exception of another type is not caught here and fails the test.
        try {
            ConvertUnits(from, to, 10, 0);
            ADD_FAILURE() << "no exception";
        } catch (const ERSException& e) {
            EXPECT_EQ(e.Message(), "Cannot convert pixels. DPI not set");
        }
    }
    EXPECT_DOUBLE_EQ(UnitsPerInch(rsuPixels, 72), 72);
    // The value is the number of units in one inch, so it is below 1 for units longer than an
    // inch: a yard has 36 inches, giving 1/36.
    EXPECT_DOUBLE_EQ(UnitsPerInch(rsuYards, 0), 1.0 / 36);
}

TEST(RsUtilsSysUnits, GetUnitsPerPixel) {
    using enum TRSUnits;
    double x = 0, y = 0;
    GetUnitsPerPixel(rsuInches, x, y, 100, 200);
    EXPECT_DOUBLE_EQ(x, 0.01);
    EXPECT_DOUBLE_EQ(y, 0.005);
    // One DPI of 0 disables the scale on both axes. The horizontal value alone would give 25.4 /
    // 254 = 0.1 mm, yet x becomes 1 too, so the two axes never mix scaled and unscaled units.
    GetUnitsPerPixel(rsuMillimeters, x, y, 254, 0); // a DPI of 0: no scale
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 1);
    // For pixels the result is 1 whatever the DPI is.
    GetUnitsPerPixel(rsuPixels, x, y, 300, 300);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 1);
}

// ---------------------------------------------------------------------------
// Geometry and angles

TEST(RsUtilsSysGeometry, ExtendRectToPoint) {
    TRect r = Rect(10, 10, 20, 20);
    // A point inside leaves the rectangle alone; the routine only grows it.
    ExtendRectToPoint(r, 15, 15);
    EXPECT_EQ(r, Rect(10, 10, 20, 20));
    // Left and bottom move together, because the point lies outside on two sides. The next call
    // starts from this result, so the steps build on each other.
    ExtendRectToPoint(r, 5, 30);
    EXPECT_EQ(r, Rect(5, 10, 20, 30));
    ExtendRectToPoint(r, 40, -3);
    EXPECT_EQ(r, Rect(5, -3, 40, 30));
}

TEST(RsUtilsSysGeometry, SnapToGrid) {
    struct Case {
        int32_t mode, origin;
        double value, step;
        int32_t expected;
    };
    // Mode 0 snaps to the nearest line, with halves going away from zero, so -15 becomes -20. Mode
    // 1 goes up only late in the cell (17 but not 16), mode -1 already early (4 but not 3). Lines
    // are counted from the origin: with origin 5, 14 is 0.9 steps away and lands on 15. A step of
    // 0 returns the origin instead of dividing by it. With step 0.5, 2.4 snaps to 2.5 and ends as
    // the integer 2.
    const Case cases[] = {
        {0, 0, 14, 10, 10},   {0, 0, 15, 10, 20}, {1, 0, 17, 10, 20}, {1, 0, 16, 10, 10},
        {0, 5, 14, 10, 15},   {-1, 0, 4, 10, 10}, {-1, 0, 3, 10, 0},  {0, 0, -14, 10, -10},
        {0, 0, -15, 10, -20}, {0, 0, 7, 0, 0},    {0, 3, 7, 0, 3},    {0, 0, 2.4, 0.5, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SnapToGrid(c.mode, c.origin, c.value, c.step), c.expected)
            << "mode " << c.mode << " origin " << c.origin << " value " << c.value << " step " << c.step;
}

TEST(RsUtilsSysGeometry, DegreesAndArcCos) {
    EXPECT_DOUBLE_EQ(DegToRad(180), kPi);
    EXPECT_DOUBLE_EQ(RadToDeg(kPi / 2), 90);
    EXPECT_DOUBLE_EQ(SafeArcCos(1), 0);
    EXPECT_DOUBLE_EQ(SafeArcCos(-1), kPi); // pi, not 0
    EXPECT_NEAR(SafeArcCos(-0.5), 2 * kPi / 3, 1e-12);
    EXPECT_NEAR(SafeArcCos(0), kPi / 2, 1e-12);
    EXPECT_NEAR(SafeArcCos(0.5), kPi / 3, 1e-12);
    // A cosine computed from rounded values can pass 1 slightly, where the plain arccosine gives
    // NaN. Values outside -1..1 and NaN give exactly 0 here, so -2 gives 0 as well and not pi.
    EXPECT_EQ(SafeArcCos(1.0000001), 0);
    EXPECT_EQ(SafeArcCos(-2), 0);
    EXPECT_EQ(SafeArcCos(std::nan("")), 0);
}

// With x as the distance of the row from the middle row, the result is the half-width times sqrt(1
// - (2x / S)^2). Row 20 of size 9 has x = 16, which makes the radicand 1 - 10.24 negative; that
// case must be caught before the square root.
TEST(RsUtilsSysGeometry, EllipseRowHalfWidth) {
    // Size 9: S = 10, the middle row (Y = 4) has x = 0 and the full half-width.
    EXPECT_EQ(EllipseRowHalfWidth(100, 9, 4), 100);
    // Rows symmetric around the middle give the same width.
    for (int y = 0; y < 9; ++y)
        EXPECT_EQ(EllipseRowHalfWidth(100, 9, y), EllipseRowHalfWidth(100, 9, 8 - y));
    // Y = 0: x = -4, sqrt(1 - 64/100) = 0.6.
    EXPECT_EQ(EllipseRowHalfWidth(100, 9, 0), 60);
    // Outside the box: no width rather than NaN.
    EXPECT_EQ(EllipseRowHalfWidth(100, 9, 20), 0);
}

// The angle lies between the directions P1->P2 and P2->P3, so it measures the change of direction
// at P2: 0 for going straight on and pi for turning back.
TEST(RsUtilsSysGeometry, VectorAngle) {
    EXPECT_NEAR(VectorAngle(0, 0, 1, 0, 2, 0), 0, 1e-12);        // straight on
    EXPECT_NEAR(VectorAngle(0, 0, 1, 0, 1, 1), kPi / 2, 1e-12);  // right angle
    EXPECT_NEAR(VectorAngle(0, 0, 1, 0, 0, 0), kPi, 1e-12);      // turning back
    EXPECT_NEAR(VectorAngle(0, 0, 1, 1, 0, 0), kPi, 1e-12);      // turning back, rounded lengths
    // The tolerance is wider because the arccosine is steep near 1: a rounding error of 1e-16 in
    // the cosine already shifts the angle by about 1e-8.
    EXPECT_NEAR(VectorAngle(0, 0, 0.1, 0.3, 0.2, 0.6), 0, 1e-6); // parallel, inexact
    EXPECT_EQ(VectorAngle(1, 1, 1, 1, 5, 5), 0);                 // zero-length vector
    // 1e308 squared passes the double range of about 1.8e308, so the calculation meets infinities.
    // The result is then 0 and not NaN.
    EXPECT_EQ(VectorAngle(0, 0, 1e308, 1e308, 0, 0), 0);         // overflowing lengths
}

TEST(RsUtilsSysGeometry, LineAngle) {
    struct Case {
        double x1, y1, x2, y2, expected;
    };
    // Angles run from 0 up to 2 pi, counter-clockwise as seen on a screen whose y axis points
    // down: (1, -1) is up and to the right and gives pi/4. In the last two rows the true angle is
    // 1e-9 away from pi, more than the tolerance of 1e-12, so these lines have to be treated as
    // exactly horizontal.
    const Case cases[] = {
        {0, 0, 1, 0, 0},
        {0, 0, 1, -1, kPi / 4},
        {0, 0, 0, -1, kPi / 2},
        {0, 0, -1, 0, kPi},
        {0, 0, -1, 1, 5 * kPi / 4},
        {0, 0, 0, 1, 3 * kPi / 2},
        {0, 0, 1, 1, 7 * kPi / 4},
        {0, 0, 0, 0, 0},
        {5, 5, 5 + 1e-9, 5 - 1e-9, 0}, // closer than 1e-8: the same point
        {0, 0, -1, 1e-9, kPi},         // almost horizontal leftwards
        {0, 0, -1, -1e-9, kPi},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(LineAngle(c.x1, c.y1, c.x2, c.y2), c.expected, 1e-12)
            << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2;
}

TEST(RsUtilsSysGeometry, TurnDirection) {
    // On a y-down screen 1 is a clockwise turn at P2 and -1 a counter-clockwise one.
    EXPECT_EQ(TurnDirection(0, 0, 10, 0, 10, 10), 1);
    EXPECT_EQ(TurnDirection(0, 0, 10, 0, 10, -10), -1);
    // Collinear points are told apart by which one lies between the others: P2 gives 1, P3 gives 0
    // and P1 gives -1. So 0 means that P3 lies on the segment, not merely on its line.
    EXPECT_EQ(TurnDirection(0, 0, 5, 0, 10, 0), 1);   // collinear, P2 nearer
    EXPECT_EQ(TurnDirection(0, 0, 10, 0, 5, 0), 0);   // collinear, P3 nearer
    EXPECT_EQ(TurnDirection(0, 0, 10, 0, -5, 0), -1); // P1 between
    EXPECT_EQ(TurnDirection(0, 0, 0, 10, 0, -5), -1);
    // Products beyond 32 bits do not overflow.
    EXPECT_EQ(TurnDirection(-2000000000, -2000000000, 2000000000, 2000000000, 2000000000, -2000000000), -1);
    // The coordinate differences reach 4,000,000,000, which needs more than 32 bits. Their product
    // of 1.6e19 passes even the signed 64-bit limit of about 9.2e18, so a plain 64-bit
    // multiplication is not enough either.
    EXPECT_EQ(TurnDirection(-2000000000, -2000000000, 2000000000, -2000000000, 2000000000, 2000000000), 1);
}

TEST(RsUtilsSysGeometry, ThreePointAngle) {
    // Counter-clockwise on the y-down screen from the ray P2->P1 to the ray P2->P3.
    EXPECT_NEAR(ThreePointAngle(0, 10, 0, 0, 10, 0), kPi / 2, 1e-12);
    // The same rays as before in swapped order. The result is the rest of the full circle, 2 pi -
    // pi/2, so the order of P1 and P3 matters.
    EXPECT_NEAR(ThreePointAngle(10, 0, 0, 0, 0, 10), 3 * kPi / 2, 1e-12); // the other turn
    EXPECT_NEAR(ThreePointAngle(-10, 0, 0, 0, 10, 0), kPi, 1e-12);        // straight, horizontal
    EXPECT_NEAR(ThreePointAngle(0, -7, 0, 0, 0, 3), kPi, 1e-12);          // straight, vertical
    EXPECT_NEAR(ThreePointAngle(-1, -1, 0, 0, 2, 2), kPi, 1e-9);          // straight, diagonal
    EXPECT_NEAR(ThreePointAngle(10, 0, 0, 0, 10, -10), kPi / 4, 1e-12);
    EXPECT_NEAR(ThreePointAngle(10, 0, 0, 0, 10, 10), 7 * kPi / 4, 1e-12);
    // Coincident points count as length 1 and give a finite angle.
    const double a = ThreePointAngle(0, 0, 0, 0, 5, 5);
    // Only a finite value within one turn is required, as two equal points define no direction to
    // compare with.
    EXPECT_TRUE(std::isfinite(a));
    EXPECT_GE(a, 0);
    EXPECT_LE(a, 2 * kPi);
}

// ---------------------------------------------------------------------------
// Image-size fitting

TEST(RsUtilsSysFit, ResolveRequestedSize) {
    struct Case {
        int32_t ow, oh, rw, rh;
        bool keep;
        int32_t w, h;
    };
    // A requested -1 derives that side from the other one and the aspect ratio: for height 100 the
    // width is 400 * 100 / 200 = 200. With both sides positive the size is taken as it is, unless
    // the ratio is kept; then it becomes a box, and 100 x 100 gives 100 x 50. The last row
    // multiplies 100000 by 50000, which needs 64 bits.
    const Case cases[] = {
        {400, 200, -1, 100, false, 200, 100},
        {400, 200, 0, 100, false, 400, 200}, // 0 with a positive value keeps the original
        {400, 200, 100, 0, false, 400, 200},
        {400, 200, 100, -1, false, 100, 50},
        {400, 200, 0, 0, true, 400, 200},
        {400, 200, -1, -1, true, 400, 200},
        {400, 200, 100, 100, false, 100, 100},
        {400, 200, 100, 100, true, 100, 50},
        // A zero side cannot give an aspect ratio: the derived side keeps its value.
        {400, 0, -1, 100, false, 400, 100},
        {0, 200, 100, -1, false, 100, 200},
        {0, 0, 100, 100, true, 100, 100},
        // Products beyond 32 bits.
        {100000, 100000, -1, 50000, false, 50000, 50000},
    };
    for (const Case& c : cases) {
        // Values that no row expects, so an output that the routine fails to set shows up.
        int32_t w = -99, h = -99;
        ResolveRequestedSize(c.ow, c.oh, c.rw, c.rh, c.keep, w, h);
        EXPECT_EQ(w, c.w) << c.ow << "x" << c.oh << " req " << c.rw << "x" << c.rh;
        EXPECT_EQ(h, c.h) << c.ow << "x" << c.oh << " req " << c.rw << "x" << c.rh;
    }
}

TEST(RsUtilsSysFit, FitSizeInBox) {
    int32_t w = 0, h = 0;
    // The smaller of the two ratios wins: min(100 / 1000, 100 / 10) = 0.1 gives 100 x 1.
    FitSizeInBox(1000, 10, 100, 100, w, h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 1);
    // Without the minimum of 1, very long and thin images would get an empty side.
    FitSizeInBox(10000, 10, 100, 100, w, h); // 0.1 rounds to 0, raised to 1
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 1);
    // The factor is min(300 / 50, 300 / 100) = 3, so a small source is scaled up to the box.
    FitSizeInBox(50, 100, 300, 300, w, h); // enlarges
    EXPECT_EQ(w, 150);
    EXPECT_EQ(h, 300);
    // A source without area leaves both outputs as they were, so callers must set them beforehand.
    w = h = 7;
    FitSizeInBox(0, 100, 300, 300, w, h);
    EXPECT_EQ(w, 7);
    EXPECT_EQ(h, 7);
}

TEST(RsUtilsSysFit, CalcFitFillSize) {
    struct Case {
        int32_t sw, sh, cw, ch, clip;
        int32_t fw, fh, vw, vh;
    };
    // The clip value is the percentage of the image that may be cut off. At 0 the whole image fits
    // inside (100 x 50), at 100 it fills the box and the overhang is hidden (200 x 100, visible
    // 100 x 100). The columns give the scaled size first and then its visible part. A zero side in
    // the source or the box gives four zeros.
    const Case cases[] = {
        {200, 100, 100, 100, 0, 100, 50, 100, 50},
        {200, 100, 100, 100, 100, 200, 100, 100, 100},
        {200, 100, 100, 100, 150, 200, 100, 100, 100}, // above 100 counts as 100
        {100, 200, 100, 100, 0, 50, 100, 50, 100},
        {100, 200, 100, 100, 100, 100, 200, 100, 100},
        // 25% may be cut: t = 100 / (0.75 * 200) = 2/3: 133 x 67, visible 100 x 67.
        {200, 100, 100, 100, 25, 133, 67, 100, 67},
        {0, 100, 100, 100, 50, 0, 0, 0, 0},
        {200, 100, 0, 100, 50, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        int32_t fw = -1, fh = -1, vw = -1, vh = -1;
        CalcFitFillSize(c.sw, c.sh, c.cw, c.ch, c.clip, fw, fh, vw, vh);
        // Comparing the four values as one vector prints them all together when a row fails.
        EXPECT_EQ((std::vector<int32_t>{fw, fh, vw, vh}), (std::vector<int32_t>{c.fw, c.fh, c.vw, c.vh}))
            << c.sw << "x" << c.sh << " in " << c.cw << "x" << c.ch << " clip " << c.clip;
    }
}

// ---------------------------------------------------------------------------
// Font records

TEST(RsUtilsSysFonts, LogFontAToW) {
    // Most fields get distinct values, so a mix-up between two of them during the copy would be
    // noticed.
    TLogFontA a;
    a.lfHeight = -13;
    a.lfWidth = 2;
    a.lfEscapement = 900;
    a.lfOrientation = 450;
    a.lfWeight = 700;
    a.lfItalic = 1;
    a.lfUnderline = 1;
    a.lfStrikeOut = 0;
    a.lfCharSet = 238;
    a.lfOutPrecision = 3;
    a.lfClipPrecision = 2;
    a.lfQuality = 5;
    a.lfPitchAndFamily = 34;
    // The two special bytes test different things: 0xE9 has the same code in Unicode, but 0x80
    // must become U+20AC. Merely widening the bytes would pass the first and fail the second.
    const char face[] = "Caf\xE9 \x80"; // "Café €" in Windows-1252
    std::copy(std::begin(face), std::end(face), a.lfFaceName);
    TLogFontW w;
    w.lfFaceName[10] = u'X'; // stale content is cleared
    LogFontAToW(a, w);
    EXPECT_EQ(w.lfHeight, -13);
    EXPECT_EQ(w.lfWidth, 2);
    EXPECT_EQ(w.lfEscapement, 900);
    EXPECT_EQ(w.lfOrientation, 450);
    EXPECT_EQ(w.lfWeight, 700);
    EXPECT_EQ(w.lfItalic, 1);
    EXPECT_EQ(w.lfUnderline, 1);
    EXPECT_EQ(w.lfStrikeOut, 0);
    EXPECT_EQ(w.lfCharSet, 238);
    EXPECT_EQ(w.lfOutPrecision, 3);
    EXPECT_EQ(w.lfClipPrecision, 2);
    EXPECT_EQ(w.lfQuality, 5);
    EXPECT_EQ(w.lfPitchAndFamily, 34);
    EXPECT_EQ(std::u16string(w.lfFaceName), u"Caf\u00E9 \u20AC");

    // A face name without terminator is cut to 31 characters and terminated.
    std::fill(std::begin(a.lfFaceName), std::end(a.lfFaceName), 'A');
    // The source array is now full and holds no zero byte, so the conversion must stop at the
    // array's length. One of the 32 places is kept for the terminator.
    LogFontAToW(a, w);
    EXPECT_EQ(std::u16string(w.lfFaceName), std::u16string(31, u'A'));
}

TEST(RsUtilsSysFonts, LogFontStyles) {
    EXPECT_TRUE(LogFontAToFontStyles(nullptr).Empty());
    EXPECT_TRUE(LogFontToFontStyles(nullptr).Empty());
    TLogFontA a;
    // Bold starts exactly at weight 700; 699 does not count.
    a.lfWeight = 699;
    EXPECT_TRUE(LogFontAToFontStyles(&a).Empty());
    a.lfWeight = 700;
    a.lfStrikeOut = 1;
    EXPECT_EQ(LogFontAToFontStyles(&a), (TFontStyles{TFontStyle::fsBold, TFontStyle::fsStrikeOut}));
    TLogFontW w;
    w.lfWeight = 400;
    // The style flags are bytes in which a value other than 1, such as 255, also means "on".
    // Comparing them with 1 would lose the style.
    w.lfItalic = 255;
    w.lfUnderline = 1;
    EXPECT_EQ(LogFontToFontStyles(&w), (TFontStyles{TFontStyle::fsItalic, TFontStyle::fsUnderline}));
}

// ---------------------------------------------------------------------------
// GUIDs

TEST(RsUtilsSysGuid, TextRoundTrip) {
    TGUID g;
    g.D1 = 0x6B29FC40;
    g.D2 = 0xCA47;
    g.D3 = 0x1067;
    const uint8_t d4[8] = {0xB3, 0x1D, 0x00, 0xDD, 0x01, 0x06, 0x62, 0xDA};
    std::copy(std::begin(d4), std::end(d4), g.D4);
    // The first two bytes of D4 form the fourth group and the other six the last one. D1 to D3 are
    // written as numbers, highest digit first, whatever their byte order in memory.
    const std::string text = GUIDToAnsiString(g, '{', "-", '}');
    EXPECT_EQ(text, "{6b29fc40-ca47-1067-b31d-00dd010662da}");
    EXPECT_EQ(GUIDToAnsiString(g, '(', "", ')'), "(6b29fc40ca471067b31d00dd010662da)");

    TGUID back;
    // A fatal check, because the comparison after it would otherwise work on a GUID that was not
    // read.
    ASSERT_TRUE(AnsiStringToGUID(text, back));
    EXPECT_TRUE(CompareGUIDs(g, back));
    // Upper case reads the same.
    TGUID upper;
    ASSERT_TRUE(AnsiStringToGUID("{6B29FC40-CA47-1067-B31D-00DD010662DA}", upper));
    EXPECT_TRUE(CompareGUIDs(g, upper));

    TGUID other = g;
    // Flips one bit in the last byte, which shows that the comparison reaches the end of the
    // record.
    other.D4[7] ^= 1;
    EXPECT_FALSE(CompareGUIDs(g, other));
}

TEST(RsUtilsSysGuid, MalformedTextIsRejected) {
    // Digits are expected at fixed positions, so a missing brace shifts them all. The rows with a
    // space and a plus sign stop general number parsers, which skip blanks and accept signs; each
    // character has to be a hex digit itself.
    const std::string bad[] = {
        "",
        "{6b29fc40-ca47-1067-b31d-00dd010662d",   // one digit short
        "{6b29fc4g-ca47-1067-b31d-00dd010662da}", // not a hex digit
        "{6b29fc40-ca47-1067-b31d-00dd01 662da}",
        "6b29fc40-ca47-1067-b31d-00dd010662da", // no brace: positions shifted
        "{+b29fc40-ca47-1067-b31d-00dd010662da}",
    };
    for (const std::string& s : bad) {
        TGUID g;
        // A marker that must survive. In some rows the first group is readable and the error comes
        // later, so the parser may store its result only after the whole text has been accepted.
        g.D1 = 0x12345678;
        EXPECT_FALSE(AnsiStringToGUID(s, g)) << s;
        EXPECT_EQ(g.D1, 0x12345678u) << "changed by " << s;
    }
}

// ---------------------------------------------------------------------------
// PostScript and PDF encoders

namespace {
// Encodes a single group of one to four bytes and returns its characters, checking on the way that
// both pointers were moved.
std::string A85Group(std::vector<uint8_t> bytes) {
    char out[8] = {};
    const uint8_t* src = bytes.data();
    char* dst = out;
    const int32_t n = Ascii85EncodeGroup(src, static_cast<int32_t>(bytes.size()), dst);
    // The encoder takes the pointers by reference and advances them past what it read and wrote,
    // so calls can be chained without extra index arithmetic.
    EXPECT_EQ(src, bytes.data() + bytes.size());
    EXPECT_EQ(dst, out + n);
    return std::string(out, static_cast<size_t>(n));
}

// Encodes a whole string. The caller owns the count in written, since the encoder continues it
// from call to call.
std::string A85(const std::string& data, int32_t& written) {
    // The bound has to cover the end mark and its line break as well, as empty data still produces
    // four characters.
    std::vector<char> out(static_cast<size_t>(Ascii85EncodeBound(static_cast<int64_t>(data.size()))));
    const auto* src = reinterpret_cast<const uint8_t*>(data.data());
    char* dst = out.data();
    const int32_t n = Ascii85Encode(src, static_cast<int32_t>(data.size()), dst, written);
    EXPECT_EQ(dst, out.data() + n);
    EXPECT_EQ(src, reinterpret_cast<const uint8_t*>(data.data()) + data.size());
    return std::string(out.data(), static_cast<size_t>(n));
}
} // namespace

TEST(RsUtilsSysEncoders, Ascii85Groups) {
    // The four bytes form the number 0x4D616E20 = 1298230816, highest byte first. In base 85 its
    // digits are 24, 73, 80, 78 and 61; adding 33 to each gives the characters.
    EXPECT_EQ(A85Group({'M', 'a', 'n', ' '}), "9jqo^");
    EXPECT_EQ(A85Group({0, 0, 0, 0}), "z");
    // A short group of n bytes gives n + 1 characters, which is how a decoder learns the number of
    // bytes.
    EXPECT_EQ(A85Group({0}), "!!");
    EXPECT_EQ(A85Group({0, 0}), "!!!"); // a short zero group is not "z"
    EXPECT_EQ(A85Group({0xFF, 0xFF, 0xFF, 0xFF}), "s8W-!");
    // The missing bytes count as zeros: 0x2E000000 = 771751936 has 14 and 66 as its first two
    // base-85 digits, and 33 + 14 is "/" while 33 + 66 is "c".
    EXPECT_EQ(A85Group({'.'}), "/c");
}

TEST(RsUtilsSysEncoders, Ascii85Stream) {
    int32_t written = 0;
    EXPECT_EQ(A85("Man is", written), "9jqo^Bla~>\r\n");
    // Five characters for "Man " and three for the two remaining bytes. The end mark and line
    // breaks are not counted.
    EXPECT_EQ(written, 8);
    EXPECT_EQ(A85("", written), "~>\r\n");
    EXPECT_EQ(written, 8); // a running count over blocks

    // Long input: lines break after the group that passes 74 characters.
    std::string data;
    // Neighbouring bytes differ by 37 modulo 256, so no group consists of four zeros and the short
    // form "z" cannot occur. This is what makes the exact count below predictable: 100 groups of 5
    // characters.
    for (int i = 0; i < 400; ++i)
        data.push_back(static_cast<char>(i * 37 + 11));
    // Has to be reset by hand, since the encoder would go on counting from 8.
    written = 0;
    const std::string enc = A85(data, written);
    EXPECT_EQ(written, 500); // group characters only
    ASSERT_GE(enc.size(), 4u);
    EXPECT_EQ(enc.substr(enc.size() - 4), "~>\r\n");
    size_t lineStart = 0;
    std::string joined;
    for (;;) {
        const size_t crlf = enc.find("\r\n", lineStart);
        if (crlf == std::string::npos)
            break;
        const std::string line = enc.substr(lineStart, crlf - lineStart);
        // The last line is exempt from the minimum because it ends with the data.
        if (crlf + 2 < enc.size()) {
            EXPECT_GE(line.size(), 75u); // breaks only after passing 74 characters
        }
        // A line of at most 74 characters can still take one more group of up to five, hence 79.
        EXPECT_LE(line.size(), 79u);
        joined += line;
        lineStart = crlf + 2;
    }
    // Decoding the joined groups gives the data back.
    ASSERT_EQ(joined.substr(joined.size() - 2), "~>");
    joined.resize(joined.size() - 2);
    std::string decoded;
    std::vector<uint32_t> digits;
    for (char c : joined) {
        // "z" lies outside the digit range "!" to "u" and stands for four zero bytes on its own.
        if (c == 'z') {
            decoded.append(4, '\0');
            continue;
        }
        digits.push_back(static_cast<uint32_t>(c - 33));
        if (digits.size() == 5) {
            // Rebuilds the 32-bit number with the highest digit first. A group made from four
            // bytes always fits, so the unsigned arithmetic does not wrap.
            uint32_t v = 0;
            for (uint32_t d : digits)
                v = v * 85 + d;
            // The highest byte goes out first, the reverse of how the encoder joined the bytes.
            for (int k = 3; k >= 0; --k)
                decoded.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
            digits.clear();
        }
    }
    EXPECT_TRUE(digits.empty()); // 400 bytes: whole groups only
    EXPECT_EQ(decoded, data);
}

TEST(RsUtilsSysEncoders, RunLengthEncode) {
    struct Case {
        std::vector<uint8_t> in, out;
    };
    // A length byte of 0 to 127 announces that many plus one literal bytes, 129 to 255 repeats the
    // next byte 257 minus length times, and 128 ends the data. In the first row 0xFE = 254 repeats
    // "A" three times, 0x00 announces the single "B" and 0x80 ends. Empty input still gives the
    // end mark. The longest run is 128 bytes, written as 0x81.
    std::vector<Case> cases = {
        {{'A', 'A', 'A', 'B'}, {0xFE, 0x41, 0x00, 0x42, 0x80}},
        {{}, {0x80}},
        {{7}, {0x00, 7, 0x80}},
        {{1, 2, 3, 3}, {0x01, 1, 2, 0xFF, 3, 0x80}}, // the literal stops before the pair
        {{1, 2, 3}, {0x02, 1, 2, 3, 0x80}},
        {{5, 5}, {0xFF, 5, 0x80}},
    };
    // 130 equal bytes: a run of 128, then a literal of 2? No: a run of 2.
    cases.push_back({std::vector<uint8_t>(130, 9), {0x81, 9, 0xFF, 9, 0x80}});
    // 129 equal bytes: a run of 128 and a literal of one.
    cases.push_back({std::vector<uint8_t>(129, 9), {0x81, 9, 0x00, 9, 0x80}});
    for (const Case& c : cases) {
        std::vector<uint8_t> out(
            static_cast<size_t>(RunLengthEncodeBound(static_cast<int64_t>(c.in.size()))));
        const int32_t n = RunLengthEncode(c.in.data(), static_cast<int32_t>(c.in.size()), out.data());
        // The buffer has the size of the bound; cutting it to the returned length lets the vectors
        // be compared directly.
        out.resize(static_cast<size_t>(n));
        EXPECT_EQ(out, c.out) << "input of " << c.in.size() << " bytes";
    }
}

TEST(RsUtilsSysEncoders, RunLengthRoundTrip) {
    // Mixed data with long literals and runs decodes back and stays within the bound.
    std::vector<uint8_t> in;
    // A fixed seed gives the same data in every run, so a failure can be repeated.
    uint32_t seed = 12345;
    for (int block = 0; block < 60; ++block) {
        seed = seed * 1103515245u + 12345u;
        // Lengths run from 1 to 300, so many blocks are longer than the 128 bytes that one length
        // byte can cover and have to be split.
        const int len = static_cast<int>((seed >> 16) % 300) + 1;
        const bool run = (seed >> 8) & 1;
        for (int i = 0; i < len; ++i) {
            seed = seed * 1103515245u + 12345u;
            in.push_back(run ? static_cast<uint8_t>(block) : static_cast<uint8_t>(seed >> 24));
        }
    }
    const int64_t bound = RunLengthEncodeBound(static_cast<int64_t>(in.size()));
    // The 16 extra bytes hold a marker. If the one directly behind the bound has changed, the
    // encoder wrote too far.
    std::vector<uint8_t> enc(static_cast<size_t>(bound) + 16, 0xEE);
    const int32_t n = RunLengthEncode(in.data(), static_cast<int32_t>(in.size()), enc.data());
    ASSERT_LE(n, bound);
    EXPECT_EQ(enc[static_cast<size_t>(bound)], 0xEE);
    std::vector<uint8_t> dec;
    size_t i = 0;
    for (;;) {
        // Stops the decoder if the end mark is missing; without it the loop would read on past the
        // encoded data.
        ASSERT_LT(i, static_cast<size_t>(n));
        const uint8_t len = enc[i++];
        if (len == 128)
            break;
        if (len < 128) {
            dec.insert(dec.end(), enc.begin() + static_cast<ptrdiff_t>(i),
                       enc.begin() + static_cast<ptrdiff_t>(i + len + 1));
            i += len + 1u;
        } else {
            dec.insert(dec.end(), 257u - len, enc[i++]);
        }
    }
    // The end mark must be the last byte written, with nothing behind it.
    EXPECT_EQ(i, static_cast<size_t>(n));
    EXPECT_EQ(dec, in);

    // The costly shapes stay within the bound, the buffer's end untouched: no two neighbours
    // equal (long literals), and a lone byte before each pair ("a b b": four bytes for three,
    // beyond the literal-only bound of Len + Len / 128 + 1 that once overran a row buffer),
    // at lengths around the 128-byte chunks.
    struct Shape {
        const char* Name;
        uint8_t (*At)(size_t K);
    };
    // The second formula gives 0 1 1 2 3 3 4 5 5: the lone byte also differs from the pair before
    // it, so it cannot join that run.
    const Shape shapes[] = {
        {"alternating", [](size_t K) { return static_cast<uint8_t>(K & 1); }},
        {"lone byte before a pair", [](size_t K) { return static_cast<uint8_t>(K / 3 * 2 + (K % 3 != 0)); }},
    };
    for (const Shape& sh : shapes)
        for (const int32_t len : {1, 2, 3, 127, 128, 129, 384, 1000, 6000}) {
            SCOPED_TRACE(std::string(sh.Name) + ", " + std::to_string(len) + " bytes");
            std::vector<uint8_t> src(static_cast<size_t>(len));
            for (size_t k = 0; k < src.size(); ++k)
                src[k] = sh.At(k);
            const int64_t b = RunLengthEncodeBound(len);
            std::vector<uint8_t> out(static_cast<size_t>(b) + 8, 0xEE);
            const int32_t n = RunLengthEncode(src.data(), len, out.data());
            EXPECT_LE(n, b);
            EXPECT_EQ(out[static_cast<size_t>(b)], 0xEE);
            // Makes sure that this shape really is the costly one. 384 bytes are 128 groups of
            // three, at four bytes each plus the end mark 513, against 384 + 3 + 1 = 388 for the
            // literal-only bound.
            if (std::string(sh.Name) != "alternating" && len >= 384) {
                EXPECT_GT(n, len + (len + 127) / 128 + 1);
            }
        }
}

// ---------------------------------------------------------------------------
// Text forms

TEST(RsUtilsSysText, FloatToStrDot) {
    struct Case {
        double v;
        const char* text;
    };
    // Numbers have at most 15 significant digits, which hides the rounding error of 0.1 + 0.2. The
    // exponent form starts at 1E15 and below 0.0001, without a plus sign or padding zeros.
    // Negative zero loses its sign.
    const Case cases[] = {
        {1.5, "1.5"},
        {0, "0"},
        {-0.0, "0"},
        {100, "100"},
        {-2.25, "-2.25"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.333333333333333"},
        {2.0 / 3.0, "0.666666666666667"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E15"},
        {1.5e20, "1.5E20"},
        {0.0001, "0.0001"},
        {0.00001, "1E-5"},
        {-1.25e-7, "-1.25E-7"},
        {0.1 + 0.2, "0.3"},
        {std::nan(""), "NAN"},
        {INFINITY, "INF"},
        {-INFINITY, "-INF"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatToStrDot(c.v), c.text) << c.v;
    EXPECT_EQ(FloatToStrDotA(1.5), "1.5");
    EXPECT_EQ(FloatToStrDotW(1.5), "1.5");
}

TEST(RsUtilsSysText, FloatToStrDotIgnoresLocale) {
    // Whatever locale a host program sets, numbers are written with ".".
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied into a string at once, because a later setlocale call may overwrite the text behind
    // the returned pointer.
    const std::string saved = old ? old : "C";
    // Both locales write a decimal comma. For a locale that is not installed setlocale returns
    // null and leaves the current one in place, so the second is tried.
    const char* set = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    if (set == nullptr)
        set = std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    EXPECT_EQ(FloatToStrDot(1.5), "1.5");
    // The locale belongs to the whole process. The check before this line is an EXPECT because a
    // failed ASSERT would return without restoring it.
    std::setlocale(LC_NUMERIC, saved.c_str());

    // The second source of a comma is the library's own separator. It is also shared state and is
    // put back at the end.
    const char sep = GetDecimalSeparator();
    SetDecimalSeparator(',');
    EXPECT_EQ(GetDecimalSeparator(), ',');
    EXPECT_EQ(FloatToStrDot(1.5), "1.5");
    SetDecimalSeparator(sep);
}

TEST(RsUtilsSysText, SmallTextRoutines) {
    // The literal is split after \x7F because a hex escape takes all hex digits that follow, and
    // the "c" would become part of it. The two bytes of the UTF-8 letter are above 0x7F and must
    // stay.
    EXPECT_EQ(StripControlChars(std::string("a\tb\x01\x7F"
                                            "c\n") +
                                "\xC3\xA9"),
              "abc\xC3\xA9");
    EXPECT_EQ(StripControlCharsW("x\ry"), "xy");

    // All byte values are tried. Backspace (8) counts as a space here, while the tab (9) does not.
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(IsSpaceChar(static_cast<uint8_t>(b)), b == 8 || b == 10 || b == 13 || b == 32) << b;

    // The tolerance applies to each channel alone and is inclusive: three differences of 5 pass,
    // although they add up to 15, and a single difference of 6 fails.
    EXPECT_TRUE(ColorsWithinTolerance(5, TRGB{10, 20, 30}, TRGB{15, 15, 35}));
    EXPECT_FALSE(ColorsWithinTolerance(5, TRGB{10, 20, 30}, TRGB{16, 20, 30}));
    EXPECT_TRUE(ColorsWithinTolerance(0, TRGB{1, 2, 3}, TRGB{1, 2, 3}));

    EXPECT_EQ(BoolToStr01(true), "1");
    EXPECT_EQ(BoolToStr01W(false), "0");
    EXPECT_EQ(BoolToAnsiText(true), "true");
    EXPECT_EQ(BoolToAnsiText(false), "false");
    for (const char* t : {"1", "TRUE", "true", "True", "T", "t"})
        EXPECT_TRUE(ParseBoolStr(t)) << t;
    // Nothing is trimmed, so a blank before or after a true word makes it false, as does any text
    // not on the list.
    for (const char* t : {"", "0", "yes", "F", "false", " 1", "TRUE "})
        EXPECT_FALSE(ParseBoolStrW(t)) << t;
}

TEST(RsUtilsSysText, RGBText) {
    TRGB c;
    c.r = 10;
    c.g = 200;
    c.b = 3;
    EXPECT_EQ(RGBToText(c), "10, 200, 3");
    EXPECT_EQ(RGBToTextW(c), "10, 200, 3");

    struct Case {
        const char* text;
        uint8_t r, g, b;
    };
    // Blanks around a field are ignored, an unreadable field counts as 0 and fields after the
    // third are dropped. An empty third field still counts as present, so "7,8," differs from
    // "7,8". Hex is read with $ or 0x, and -1 keeps its low eight bits, which gives 255.
    const Case cases[] = {
        {"10, 20 ,30", 10, 20, 30},
        {"x,1,2", 0, 1, 2},
        {"10, 200, 3", 10, 200, 3},
        {"1,2,3,4", 1, 2, 3},
        {"7", 0, 0, 0}, // fewer than three fields: black
        {"7,8", 0, 0, 0},
        {"7,8,", 7, 8, 0},
        {"", 0, 0, 0},
        {" $FF , 0x10, -1", 255, 16, 255},
    };
    for (const Case& k : cases) {
        TRGB v;
        // Preset to a value that no row expects, so black for a short text must really have been
        // written and not left over.
        v.r = v.g = v.b = 99;
        TextToRGB(k.text, v);
        EXPECT_EQ(v.r, k.r) << k.text;
        EXPECT_EQ(v.g, k.g) << k.text;
        EXPECT_EQ(v.b, k.b) << k.text;
    }
    TRGB round;
    TextToRGBW(RGBToText(c), round);
    EXPECT_EQ(round, c);
}

TEST(RsUtilsSysText, StringToColorDef) {
    // Names are found without regard to case. In the successful rows the default differs from the
    // expected colour, so a silent fallback would be noticed.
    EXPECT_EQ(StringToColorDef("clRed", clBlack), clRed);
    EXPECT_EQ(StringToColorDef("CLBTNFACE", clBlack), clBtnFace);
    EXPECT_EQ(StringToColorDef("$00FF8000", clBlack), 0x00FF8000);
    EXPECT_EQ(StringToColorDef("255", clBlack), 255);
    EXPECT_EQ(StringToColorDef("0", clWhite), 0);
    EXPECT_EQ(StringToColorDef("1", clWhite), 1);
    // Read as a signed number and kept bit by bit: 4294967296 - 16777201 = 4278190095 =
    // 0xFF00000F.
    EXPECT_EQ(StringToColorDef("-16777201", clBlack), static_cast<TColor>(0xFF00000F));
    EXPECT_EQ(StringToColorDef("nonsense", clAqua), clAqua);
    EXPECT_EQ(StringToColorDef("", clAqua), clAqua);
    EXPECT_EQ(StringToColorDef("$", clAqua), clAqua);
    // A leading blank is accepted, a trailing one is not, and a number beyond 32 bits falls back
    // to the default instead of wrapping.
    EXPECT_EQ(StringToColorDef(" 12", clAqua), 12);
    EXPECT_EQ(StringToColorDef("12 ", clAqua), clAqua);
    EXPECT_EQ(StringToColorDef("99999999999", clAqua), clAqua);
}

// ---------------------------------------------------------------------------
// Other routines

TEST(RsUtilsSysOther, QuickSortSortsThroughCallbacks) {
    const std::vector<std::vector<int>> inputs = {
        {}, {1}, {2, 1}, {1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}, {3, 3, 3, 3}, {9, 1, 8, 2, 7, 3, 6, 4, 5, 0, 5, 5},
    };
    // Taken by copy, since the sort changes it in place while the inputs are const.
    for (std::vector<int> v : inputs) {
        std::vector<int> expected = v;
        std::sort(expected.begin(), expected.end());
        // The sort knows only the count and works on the data through the two callbacks, by index.
        // The comparison returns a negative, zero or positive number; the subtraction cannot
        // overflow with values this small.
        QuickSort(
            static_cast<int32_t>(v.size()), [&](int32_t i, int32_t j) { return v[i] - v[j]; },
            [&](int32_t i, int32_t j) { std::swap(v[i], v[j]); });
        EXPECT_EQ(v, expected);
    }
    // A larger pseudo-random set, with many equal keys.
    std::vector<int> big(2000);
    uint32_t s = 7;
    for (int& x : big) {
        s = s * 1664525u + 1013904223u;
        // 2000 values over 50 keys give about 40 equal ones each, which tests how the partitioning
        // deals with ties.
        x = static_cast<int>(s >> 24) % 50;
    }
    std::vector<int> expected = big;
    std::sort(expected.begin(), expected.end());
    QuickSort(
        static_cast<int32_t>(big.size()), [&](int32_t i, int32_t j) { return big[i] - big[j]; },
        [&](int32_t i, int32_t j) { std::swap(big[i], big[j]); });
    EXPECT_EQ(big, expected);
}

TEST(RsUtilsSysOther, Primes) {
    EXPECT_TRUE(IsOddPrime(3));
    EXPECT_TRUE(IsOddPrime(97));
    // Squares of primes show that the trial division includes the root itself; stopping just below
    // 3 or 11 would accept 9 and 121.
    EXPECT_FALSE(IsOddPrime(9));
    EXPECT_FALSE(IsOddPrime(121));
    EXPECT_TRUE(IsOddPrime(4)); // meant for odd numbers only
    struct Case {
        int32_t n, next;
    };
    // The result is strictly greater than the argument, and anything below 2 gives 2. The
    // exception is 2147483647, the largest 32-bit signed value and itself a prime: no larger one
    // fits, so it is returned unchanged. A loop that grows a size by this routine must allow for
    // that.
    const Case cases[] = {{-5, 2},
                          {0, 2},
                          {1, 2},
                          {2, 3},
                          {3, 5},
                          {4, 5},
                          {7, 11},
                          {13, 17},
                          {100, 101},
                          {1000, 1009},
                          {2147483629, 2147483647},
                          {2147483647, 2147483647}};
    for (const Case& c : cases)
        EXPECT_EQ(NextPrime(c.n), c.next) << c.n;
}

TEST(RsUtilsSysOther, NearestPaletteIndex) {
    // The expected results need the last value in braces to be the red channel: entries 2 and 3
    // are then only 5 away from pure red, while black is 255 away.
    const TRSArrayOfTRGB pal = {TRGB{0, 0, 0}, TRGB{255, 255, 255}, TRGB{0, 0, 250}, TRGB{0, 0, 250}};
    TRGB red;
    red.r = 255;
    EXPECT_EQ(NearestPaletteIndex(pal, 4, red), 2); // first of two equal entries
    EXPECT_EQ(NearestPaletteIndex(pal, 2, red), 0); // only the first two entries
    // With nothing to search the result is also 0, so an index of 0 does not prove that the
    // palette has an entry.
    EXPECT_EQ(NearestPaletteIndex(pal, 0, red), 0);
    EXPECT_EQ(NearestPaletteIndex(pal, 100, TRGB{250, 250, 250}), 1); // count limited to the palette
    EXPECT_EQ(NearestPaletteIndex({}, 5, red), 0);
}

TEST(RsUtilsSysOther, FindBytesInStream) {
    struct Case {
        std::string data, pattern;
        int64_t start, limit, found;
    };
    const Case cases[] = {
        {"AAAB", "AAB", 0, 100, 1}, // overlapping partial match
        {"ABABAC", "ABAC", 0, 100, 2},
        {"xx<<a>><<b>>", "<<", 3, 100, 7},   // from the current position
        {"hello world", "world", 0, 11, 6},  // the match ends right at the limit
        {"hello world", "world", 0, 10, -1}, // the match would pass the limit
        {"hello world", "xyz", 0, 100, -1},
        {"abc", "abcd", 0, 100, -1},
        {"abc", "", 0, 100, -1},
        {"abc", "a", 0, 0, -1},
    };
    for (const Case& c : cases) {
        // The search must give the same result for all three step sizes passed to the stream; the
        // last one, 1048576, is far larger than the data.
        for (int64_t step : {int64_t{1}, int64_t{2}, int64_t{1} << 20}) {
            TrickleStream st(c.data, step);
            st.SetPosition(c.start);
            EXPECT_EQ(FindBytesInStream(st, c.pattern, c.limit), c.found)
                << c.pattern << " in " << c.data << " step " << step;
            if (c.found >= 0) {
                // After a match the stream stands directly behind the pattern, so the caller can
                // read on or search again. The position after a failed search is not fixed here.
                EXPECT_EQ(st.Position(), c.found + static_cast<int64_t>(c.pattern.size()));
            }
        }
    }
}

TEST(RsUtilsSysOther, FindBytesInStreamAcrossLargeBlocks) {
    // A match that straddles the internal read blocks, after many near misses.
    std::string data;
    // Each "/Coun" matches five bytes of the pattern and then fails on the sixth, so the search
    // keeps starting and dropping partial matches through 350000 bytes.
    for (int i = 0; i < 70000; ++i)
        data += "/Coun";
    // The match covers bytes 65533 to 65539, three before the 65536 boundary and four from it on.
    const int64_t at = 65536 - 3;
    data.replace(static_cast<size_t>(at), 7, "/Count ");
    TStringStream st(data);
    st.SetPosition(0);
    // The returned position is counted from the start of the stream.
    EXPECT_EQ(FindBytesInStream(st, "/Count ", static_cast<int64_t>(data.size())), at);
    EXPECT_EQ(st.Position(), at + 7);
    // Searching on finds nothing more.
    EXPECT_EQ(FindBytesInStream(st, "/Count ", static_cast<int64_t>(data.size())), -1);
}

TEST(RsUtilsSysOther, WriteAnsiLine) {
    TStringStream st;
    WriteAnsiLine(st, "%!PS");
    WriteAnsiLine(st, "");
    // An empty line still writes its CR and LF.
    EXPECT_EQ(st.DataString(), "%!PS\r\n\r\n");
}

TEST(RsUtilsSysOther, ExecuteCommandCaptureUsesNoShell) {
    // Preset to a value that the command does not return, so the 0 checked below must have been
    // stored by the call.
    int32_t code = -5;
    EXPECT_EQ(ExecuteCommandCapture({"/bin/echo", "a;b", "c d", "$HOME", "`x`", "|", "*"}, "", &code),
              "a;b c d $HOME `x` | *\n");
    EXPECT_EQ(code, 0);
    // Searched in PATH; standard error is captured with standard output.
    EXPECT_EQ(ExecuteCommandCapture({"sh", "-c", "printf out; printf err >&2; exit 3"}, "", &code), "outerr");
    // The exit status of the child is passed on unchanged, so a program that ran and failed can be
    // told from one that did not start.
    EXPECT_EQ(code, 3);
}

TEST(RsUtilsSysOther, ExecuteCommandCaptureFolderAndFailures) {
    TempDir dir;
    std::string out = ExecuteCommandCapture({"pwd"}, dir.Path());
    ASSERT_FALSE(out.empty());
    // Removes the line break that pwd prints after the folder.
    out.pop_back();
    // Compares the folders themselves and not their text, because a symbolic link in the temporary
    // path can make the two spellings differ.
    EXPECT_TRUE(fs::equivalent(out, dir.Path()));

    int32_t code = 0;
    EXPECT_EQ(ExecuteCommandCapture({"/no/such/program"}, "", &code), "");
    // Empty output alone does not show a failure, since a successful command may print nothing.
    // The code of -1 does, both for a missing program and for a missing folder.
    EXPECT_EQ(code, -1);
    EXPECT_EQ(ExecuteCommandCapture({"pwd"}, dir.File("missing"), &code), "");
    EXPECT_EQ(code, -1);
    EXPECT_EQ(ExecuteCommandCapture({}, "", &code), "");

    // The child inherits no descriptors beyond the standard three (ls opens the fourth).
    const int leaked = ::open("/dev/null", O_RDONLY); // deliberately without O_CLOEXEC
    // The descriptor must be open when the child starts. If it were inherited, the listing below
    // would show one more number.
    ASSERT_GE(leaked, 0);
    EXPECT_EQ(ExecuteCommandCapture({"ls", "/proc/self/fd"}, "", &code), "0\n1\n2\n3\n");
    ::close(leaked);

    // Output larger than a pipe buffer, with zero bytes, arrives whole.
    out = ExecuteCommandCapture({"head", "-c", "200000", "/dev/zero"}, "", &code);
    // The string is built with a count because zero bytes would end a C string. The parent has to
    // read while the child is still running; a child that fills the pipe would otherwise wait for
    // ever.
    EXPECT_EQ(out, std::string(200000, '\0'));
    EXPECT_EQ(code, 0);
}

TEST(RsUtilsSysOther, MakeTempFileNameInFolder) {
    TempDir dir;
    std::set<std::string> names;
    for (int i = 0; i < 200; ++i) {
        const std::string name = MakeTempFileName("IMG", dir.Folder(), ".tmp");
        // Fatal, because the substr calls below would throw on an empty name.
        ASSERT_FALSE(name.empty());
        EXPECT_TRUE(names.insert(name).second) << "duplicate " << name;
        ASSERT_EQ(name.substr(0, dir.Folder().size()), dir.Folder());
        const std::string base = name.substr(dir.Folder().size());
        // The name is the prefix, a dash, eight upper-case hex digits and the extension: 3 + 1 + 8
        // + 4 = 16 characters.
        ASSERT_EQ(base.size(), 3 + 1 + 8 + 4u) << base;
        EXPECT_EQ(base.substr(0, 4), "IMG-");
        EXPECT_EQ(base.substr(12), ".tmp");
        for (char c : base.substr(4, 8))
            EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << base;
        // The routine also creates the file, which reserves the name against other processes. It
        // must be an empty regular file that only its owner can read and write.
        struct stat st {};
        ASSERT_EQ(::stat(name.c_str(), &st), 0) << name;
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(st.st_size, 0);
    }
    // A folder given without its final delimiter gets one.
    const std::string name = MakeTempFileName("x", dir.Path(), ".dat");
    EXPECT_EQ(fs::path(name).parent_path(), fs::path(dir.Path()));
    EXPECT_TRUE(fs::exists(name));
}

TEST(RsUtilsSysOther, MakeTempFileNameDefaults) {
    SettingsGuard guard;
    TempDir dir;
    // The settings' folder comes first.
    GetGlobalSettings()->SetDefTempPath(dir.Folder());
    std::string name = MakeTempFileName();
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(fs::path(name).parent_path(), fs::path(dir.Path()));
    const std::string base = fs::path(name).filename().string();
    EXPECT_EQ(base.substr(0, 8), "~rstemp-");
    // The default prefix with its dash takes 8 characters, the hex digits 8 and the extension 4,
    // so the extension starts at index 16.
    EXPECT_EQ(base.size(), 8 + 8 + 4u);
    EXPECT_EQ(base.substr(16), ".tmp");

    // Else the system's temporary folder.
    GetGlobalSettings()->SetDefTempPath("");
    // Empty arguments mean the same as omitted ones: the default prefix is used here too.
    name = MakeTempFileName("", "", "");
    ASSERT_FALSE(name.empty());
    EXPECT_TRUE(fs::exists(name));
    EXPECT_EQ(fs::path(name).filename().string().substr(0, 8), "~rstemp-");
    // This file lies in the system's folder, outside the test's own one, so it has to be removed
    // by hand.
    fs::remove(name);

    // A folder that does not exist gives no name.
    EXPECT_EQ(MakeTempFileName("p", dir.Folder() + "missing/", ".tmp"), "");
}

TEST(RsUtilsSysOther, DegreesMinutesSeconds) {
    EXPECT_DOUBLE_EQ(DMSToDegrees("S", 10, 30, 0), -10.5);
    // 1 + 0 / 60 + 36 / 3600 = 1.01, negated for west. Degrees, minutes and seconds are passed as
    // positive values; the sign comes from the letter alone.
    EXPECT_DOUBLE_EQ(DMSToDegrees("W", 1, 0, 36), -1.01);
    EXPECT_DOUBLE_EQ(DMSToDegrees("N", 10, 30, 0), 10.5);
    EXPECT_DOUBLE_EQ(DMSToDegrees("SW", 10, 30, 0), 10.5); // only exactly "W" or "S"

    double d = 0, m = 0, s = 0;
    std::string ref;
    // The first letter of the pair is used for negative values and the second for positive ones.
    // The degrees come back without a sign, so the letter must be kept with them.
    DegreesToDMS(-10.5, "SN", d, m, s, ref);
    EXPECT_EQ(ref, "S");
    EXPECT_DOUBLE_EQ(d, 10);
    EXPECT_DOUBLE_EQ(m, 30);
    EXPECT_NEAR(s, 0, 1e-9);
    // The fraction 0.2625 * 60 = 15.75 gives 15 minutes, and 0.75 * 60 gives 45 seconds.
    DegreesToDMS(45.2625, "WE", d, m, s, ref);
    EXPECT_EQ(ref, "E");
    EXPECT_DOUBLE_EQ(d, 45);
    EXPECT_DOUBLE_EQ(m, 15);
    EXPECT_NEAR(s, 45, 1e-9);
    // Without a pair of letters the reference is cleared, so the "E" of the call before does not
    // remain.
    DegreesToDMS(1, "", d, m, s, ref);
    EXPECT_EQ(ref, "");
}
