/*
 * Gathers the helpers that drawing and export code leans on: core counts, unit and window
 * arithmetic, geometry, size fitting, byte encoders, text parsing, sorting, stream search, child
 * processes and temporary files. Much of it is plain arithmetic on the arguments, with
 * intermediate sums in wider types that are clamped back to 32 bits. What state there is lives in
 * the settings object from GetGlobalSettings, which also receives the core count, and in one
 * atomic decimal separator. The encoders write through raw pointers with no check for room, so a
 * caller sizes its buffer with the matching bound function before encoding.
 */
#include "rsutils_sys.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <numbers>
#include <random>

#include <fcntl.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/wait.h>
#include <unistd.h>

#include "classes.h"
#include "rsmessages.h"
#include "rssettings.h"
#include "sysinfo.h"
#include "sysutils.h"

// The parent's environment block, which ExecuteCommandCapture hands to the child as it stands.
// POSIX leaves this declaration to the program.
extern char** environ;

namespace rs {

namespace {

// Saturates rather than wraps. A left edge of 2147483600 plus a width of 100, summed in 64 bits,
// becomes INT32_MAX here instead of a negative right edge.
int32_t ClampToInt32(int64_t v) {
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Changes only a to z and ignores the C locale, so bytes of multi-byte characters pass through
// untouched.
char UpperAsciiChar(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string TrimSpaces(const std::string& s) {
    // The class library's Trim: everything up to and including the space character.
    size_t b = 0, e = s.size();
    // The cast matters where char is signed: without it, bytes from 0x80 up would be negative and
    // be trimmed as blanks. A string of blanks alone ends with b equal to e and gives an empty
    // result.
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ')
        --e;
    return s.substr(b, e - b);
}

} // namespace

// ---------------------------------------------------------------------------
// Processor, memory and system

namespace {
// Band workers may ask for the core count at the same time; the first count and its
// store into the settings happen under this lock.
std::mutex gCoreCountLock;
} // namespace

// The settings object is the cache, and a stored value below 1 means that nothing has been counted
// yet. The lock is not recursive, so nothing called from here may ask for the core count again.
int32_t GetCoreCount() {
    std::lock_guard lock(gCoreCountLock);
    TRSRastrumGlobalSettings* settings = GetGlobalSettings();
    int32_t cached = settings->DefaultCoresCount();
    if (cached >= 1)
        return cached;
    // The setting already holds a usable 1 while the count runs, for readers that go to the
    // settings without this lock. If the count leaves by an exception, the 1 stays and later calls
    // return it.
    settings->SetDefaultCoresCount(1);
    int32_t cores = GetPhysicalCoreCount();
    if (cores < 1)
        cores = 1;
    settings->SetDefaultCoresCount(cores);
    return cores;
}

int32_t GetProcessingThreadCount(int32_t Width, int32_t Height) {
    TRSRastrumGlobalSettings* settings = GetGlobalSettings();
    // The pixel count wraps as a 32-bit product does; computed unsigned to stay defined.
    const int32_t pixels = static_cast<int32_t>(static_cast<uint32_t>(Width) * static_cast<uint32_t>(Height));
    // Small images stay on one thread. The comparison is made in 64 bits, so the type of the
    // threshold setting cannot distort it.
    if (static_cast<int64_t>(pixels) < settings->ImageProcThreadsMinSize())
        return 1;
    // The setting caps the core count and cannot raise it: with 8 cores, a maximum of 4 gives 4
    // and a maximum of 16 gives 8.
    return std::min(settings->ImageProcMaxThreads(), GetCoreCount());
}

uint64_t GetPhysicalMemory(bool Available) {
    return Available ? GetAvailablePhysicalMemory() : GetTotalPhysicalMemory();
}

bool IsWindowsVistaOrLater() {
    using enum TRSOpSys;
    // A system that could not be identified counts as a recent one. Values not listed here give
    // false.
    switch (GetGlobalSettings()->OpSys()) {
    case rsosWinVista:
    case rsosWin7:
    case rsosWin8:
    case rsosWin10:
    case rsosUnknown:
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------
// DPI scaling arithmetic

double GetDPIScaleFromPPI(int32_t PixelsPerInch) {
    if (PixelsPerInch <= 0)
        return 1.0;
    // In this mode the scale stays 1 whatever the monitor reports.
    if (GetGlobalSettings()->AutoScale() == TRSDPIScaling::rsdsDisabledInternalEx)
        return 1.0;
    // 96 pixels per inch is the unscaled size, so 144 gives 1.5.
    return PixelsPerInch / 96.0;
}

// A point is 1/72 inch and the result is in pixels at 96 per inch, so 9 points give -12. The minus
// follows the Windows font convention, where a negative height means the character height without
// internal leading.
double DialogFontBaseHeight(double PointSize) {
    return -PointSize * 96.0 / 72.0;
}

int32_t DialogFontHeight(double BaseHeight, double DPIScale, int32_t CurrentHeight) {
    const TRSDPIScaling mode = GetGlobalSettings()->AutoScale();
    // Only these two modes compute a height from the base; in the others the font keeps the height
    // it has. A base of -12 at scale 1.5 gives -18.
    if (mode == TRSDPIScaling::rsdsDisabled || mode == TRSDPIScaling::rsdsEnabled)
        return TruncToInt32(BaseHeight * DPIScale);
    return CurrentHeight;
}

// ---------------------------------------------------------------------------
// Window placement arithmetic

TRect FitFormToMonitorBounds(int32_t FormWidth, int32_t FormHeight, int32_t MonitorWidth,
                             int32_t MonitorHeight, const TRect& Desktop) {
    // The form is first cut to the monitor's size, so the centring below cannot give a negative
    // offset for an oversized form. An 800 pixel form on a 1920 pixel monitor starts at 560.
    const int32_t w = std::min(FormWidth, MonitorWidth);
    const int32_t h = std::min(FormHeight, MonitorHeight);
    int32_t left = ClampToInt32((static_cast<int64_t>(MonitorWidth) - w) / 2);
    int32_t top = ClampToInt32((static_cast<int64_t>(MonitorHeight) - h) / 2);
    // The offset was computed as if the monitor began at 0,0. This moves the form right or down to
    // the desktop's corner if needed, and the size is kept because right and bottom are derived
    // from the moved corner.
    left = std::max(left, Desktop.Left);
    top = std::max(top, Desktop.Top);
    return {left, top, ClampToInt32(static_cast<int64_t>(left) + w),
            ClampToInt32(static_cast<int64_t>(top) + h)};
}

TPoint CenterWindowOnMonitorPos(const TRect& Monitor, int32_t WindowWidth, int32_t WindowHeight) {
    const int64_t mw = static_cast<int64_t>(Monitor.Right) - Monitor.Left;
    const int64_t mh = static_cast<int64_t>(Monitor.Bottom) - Monitor.Top;
    // A window larger than the monitor is centred too and sticks out on both sides: a monitor from
    // 0 to 1000 and a width of 1200 give x = -100.
    const int64_t x = Monitor.Left + (mw - WindowWidth) / 2;
    const int64_t y = Monitor.Top + (mh - WindowHeight) / 2;
    return {ClampToInt32(x), ClampToInt32(y)};
}

TPoint PlaceWindowOnMonitorPos(const TRect& Monitor, int32_t WindowWidth, int32_t WindowHeight, int32_t X,
                               int32_t Y) {
    int64_t x = X, y = Y;
    // Only the right and bottom edges pull the window back: with the right edge at 1920, a width
    // of 400 moves x from 1700 to 1520. The left and top edges are not tested, so a window wider
    // than the monitor begins to the left of it.
    if (x + WindowWidth > Monitor.Right)
        x = static_cast<int64_t>(Monitor.Right) - WindowWidth;
    if (y + WindowHeight > Monitor.Bottom)
        y = static_cast<int64_t>(Monitor.Bottom) - WindowHeight;
    return {ClampToInt32(x), ClampToInt32(y)};
}

TRect ScaledBounds(int32_t Left, int32_t Top, int32_t Width, int32_t Height, double Scale) {
    const int32_t l = TruncToInt32(Left * Scale);
    const int32_t t = TruncToInt32(Top * Scale);
    const int32_t w = TruncToInt32(Width * Scale);
    const int32_t h = TruncToInt32(Height * Scale);
    return {l, t, ClampToInt32(static_cast<int64_t>(l) + w), ClampToInt32(static_cast<int64_t>(t) + h)};
}

// ---------------------------------------------------------------------------
// Measure units

double UnitsPerInch(TRSUnits Unit, double DPI) {
    using enum TRSUnits;
    // Each value says how many of the unit make one inch, which lets ConvertUnits go from any unit
    // to any other by way of inches. Only pixels depend on DPI.
    switch (Unit) {
    case rsuPixels:
        return DPI;
    case rsuInches:
        return 1.0;
    case rsuKM:
        return 0.0000254;
    case rsuMeters:
        return 0.0254;
    case rsuCentimeters:
        return 2.54;
    case rsuMillimeters:
        return 25.4;
    case rsuMicrons:
        return 25400.0;
    case rsuNanometers:
        return 25400000.0;
    case rsuFeet:
        return 1.0 / 12.0;
    case rsuYards:
        return 1.0 / 36.0;
    case rsuMiles:
        return 1.0 / 63360.0;
    }
    // Reached only by a value outside the listed units, which is then treated as inches.
    return 1.0;
}

// Divides down to inches, then multiplies up to the target: 300 pixels at 150 DPI are 2 inches, or
// 5.08 centimetres.
double ConvertUnits(TRSUnits FromUnit, TRSUnits ToUnit, double Value, double DPI) {
    // Comes before the DPI test, so pixels to pixels works without a resolution, and the value
    // returns without rounding error.
    if (FromUnit == ToUnit)
        return Value;
    if ((FromUnit == TRSUnits::rsuPixels || ToUnit == TRSUnits::rsuPixels) && DPI == 0.0)
        throw ERSException(SDPINotSet());
    return Value / UnitsPerInch(FromUnit, DPI) * UnitsPerInch(ToUnit, DPI);
}

void GetUnitsPerPixel(TRSUnits Unit, double& X, double& Y, double DPIX, double DPIY) {
    // Without a resolution on both axes a pixel counts as one unit. This test also keeps
    // ConvertUnits from throwing below, since it never sees a zero DPI from here.
    if (Unit == TRSUnits::rsuPixels || DPIX == 0.0 || DPIY == 0.0) {
        X = 1.0;
        Y = 1.0;
        return;
    }
    // The result is the size of one pixel in the unit: at 254 DPI in millimetres it is 0.1.
    X = ConvertUnits(TRSUnits::rsuPixels, Unit, 1.0, DPIX);
    Y = ConvertUnits(TRSUnits::rsuPixels, Unit, 1.0, DPIY);
}

// ---------------------------------------------------------------------------
// Geometry and angles

void ExtendRectToPoint(TRect& R, int32_t X, int32_t Y) {
    // The rectangle only grows, and its right and bottom edges become the point itself, not one
    // past it. It should start on a real point, because a zeroed rectangle keeps 0,0 inside.
    if (X < R.Left)
        R.Left = X;
    if (X > R.Right)
        R.Right = X;
    if (Y < R.Top)
        R.Top = Y;
    if (Y > R.Bottom)
        R.Bottom = Y;
}

// Pushes the value away from zero by a part of a step, then truncates to whole steps from Origin,
// so Mode sets how early the next grid line wins. With Origin 0 and Step 10, a value of 6 gives 10
// in mode 0 but 0 in a positive mode (9.33 truncates), while 4 gives 0 in mode 0 and 10 in a
// negative mode (10.6).
int32_t SnapToGrid(int32_t Mode, int32_t Origin, double Value, double Step) {
    // These inputs would lead to a division by zero or to converting a non-finite number to an
    // integer.
    if (Step == 0.0 || !std::isfinite(Step) || !std::isfinite(Value))
        return Origin;
    double f;
    if (Mode == 0)
        f = Step / 2;
    else if (Mode > 0)
        f = Step / 3;
    else
        f = 0.66 * Step;
    // Truncation goes towards zero, so the push has to follow the sign of the value for both sides
    // to behave alike.
    const double v = Value >= 0 ? Value + f : Value - f;
    const double cells = static_cast<double>(Trunc((v - Origin) / Step));
    // The whole number of cells is multiplied before truncating, so a fractional step does not add
    // up errors: 3 cells of 2.5 give 7.
    return ClampToInt32(static_cast<int64_t>(Origin) + Trunc(Step * cells));
}

double DegToRad(double X) {
    return X * std::numbers::pi / 180.0;
}
double RadToDeg(double X) {
    return X * 180.0 / std::numbers::pi;
}

double SafeArcCos(double X) {
    // Out of range on either side gives 0, even below -1. A caller that wants rounding noise there
    // to mean pi has to clamp first, as ThreePointAngle does.
    if (std::isnan(X) || X > 1.0 || X < -1.0)
        return 0.0;
    if (X == 1.0)
        return 0.0;
    if (X == -1.0)
        return std::numbers::pi;
    // The square root is the sine belonging to cosine X and is not negative, so the result lies
    // between 0 and pi.
    return std::atan2(std::sqrt(1.0 - X * X), X);
}

int32_t EllipseRowHalfWidth(int32_t A, int32_t Size, int32_t Y) {
    const double s = static_cast<double>(Size) + 1.0;
    const double x = static_cast<double>(Y) + 1.0 - s / 2.0;
    const double r = 1.0 - 4.0 * x * x / (s * s);
    // Written as a negation so that NaN, which arises when Size and Y are both -1, also ends as 0.
    if (!(r > 0.0))
        return 0;
    return RoundToInt32(std::sqrt(r) * A);
}

// The change of direction at the second point, from 0 for straight on to pi for turning back. The
// absolute cross product drops the side of the turn, so left and right bends give the same angle.
double VectorAngle(double X1, double Y1, double X2, double Y2, double X3, double Y3) {
    const double ax = X2 - X1, ay = Y2 - Y1;
    const double bx = X3 - X2, by = Y3 - Y2;
    const double la = std::sqrt(ax * ax + ay * ay);
    const double lb = std::sqrt(bx * bx + by * by);
    // A side without length has no direction to compare, and an overflowed length would spoil the
    // result.
    if (!(la > 0.0) || !(lb > 0.0) || !std::isfinite(la) || !std::isfinite(lb))
        return 0.0;
    // The arc cosine of dot / (|a| |b|), computed from the sine and cosine parts so that
    // (anti)parallel vectors do not lose half the digits.
    const double dot = ax * bx + ay * by;
    const double cross = std::fabs(ax * by - ay * bx);
    if (!std::isfinite(dot) || !std::isfinite(cross))
        return 0.0;
    return std::atan2(cross, dot);
}

// Measured counter-clockwise as seen on the screen, from 0 at the right up to 2 pi. A line
// straight down from 0,0 to 0,10 has dy = -10, so atan2 gives -pi/2 and the result is 3 pi/2.
double LineAngle(double X1, double Y1, double X2, double Y2) {
    double dx = X2 - X1;
    double dy = Y1 - Y2; // upwards on the screen is positive
    // Rounding noise is flattened to a positive zero. Otherwise a nearly level line to the right
    // with a tiny negative dy would come out just below 2 pi instead of 0.
    if (std::fabs(dx) < 1e-8)
        dx = 0.0;
    if (std::fabs(dy) < 1e-8)
        dy = 0.0;
    if (dx == 0.0 && dy == 0.0)
        return 0.0;
    double a = std::atan2(dy, dx);
    if (a < 0.0)
        a += 2.0 * std::numbers::pi;
    return a;
}

// The sign of the cross product of P1-P2 and P1-P3. With y growing downwards 1 is a clockwise
// turn: 0,0 then 10,0 then 10,10 compares 100 with 0 and gives 1.
int32_t TurnDirection(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3, int32_t Y3) {
    const int64_t d1x = static_cast<int64_t>(X2) - X1, d1y = static_cast<int64_t>(Y2) - Y1;
    const int64_t d2x = static_cast<int64_t>(X3) - X1, d2y = static_cast<int64_t>(Y3) - Y1;
    // Products of 33-bit differences fit in 66 bits at most: use a wider type for safety.
    const __int128 c1 = static_cast<__int128>(d1x) * d2y;
    const __int128 c2 = static_cast<__int128>(d1y) * d2x;
    if (c1 > c2)
        return 1;
    if (c1 < c2)
        return -1;
    // From here the three points lie on one line. The result is -1 if P3 lies behind P1 as seen
    // from P2, 1 if it lies beyond P2, and 0 if it lies between P1 and P2 or on either of them.
    auto opposite = [](int64_t a, int64_t b) { return (a < 0 && b > 0) || (a > 0 && b < 0); };
    if (opposite(d1x, d2x) || opposite(d1y, d2y))
        return -1;
    // Squared lengths are enough to compare distances and keep the test exact in integers.
    const __int128 l1 = static_cast<__int128>(d1x) * d1x + static_cast<__int128>(d1y) * d1y;
    const __int128 l2 = static_cast<__int128>(d2x) * d2x + static_cast<__int128>(d2y) * d2y;
    return l1 < l2 ? 1 : 0;
}

// The angle at P2, from 0 to 2 pi inclusive, where the turn decides which side is measured. For
// 0,10 then 0,0 then 10,0 it is pi/2; with the first and last points swapped TurnDirection gives
// -1 and the result is 3 pi/2. When P3 lies behind P1 on one line the angle 0 becomes 2 pi.
double ThreePointAngle(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3, int32_t Y3) {
    const double ux = static_cast<double>(X1) - X2, uy = static_cast<double>(Y1) - Y2; // P2 -> P1
    const double vx = static_cast<double>(X3) - X2, vy = static_cast<double>(Y3) - Y2; // P2 -> P3
    // Returning 1 for a side without length keeps the divisor 2ac below from being zero.
    auto len = [](double dx, double dy) {
        const double l = std::sqrt(dx * dx + dy * dy);
        return l == 0.0 ? 1.0 : l;
    };
    const double a = len(vx, vy);
    const double b = len(static_cast<double>(X3) - X1, static_cast<double>(Y3) - Y1);
    const double c = len(ux, uy);
    auto strictlyBetween = [](int32_t lo, int32_t mid, int32_t hi) {
        return (lo < mid && mid < hi) || (hi < mid && mid < lo);
    };
    // Only horizontal and vertical lines take this shortcut; slanted straight lines go through
    // atan2 below.
    const bool straight = b == a + c && ((X1 == X2 && X2 == X3 && strictlyBetween(Y1, Y2, Y3)) ||
                                         (Y1 == Y2 && Y2 == Y3 && strictlyBetween(X1, X2, X3)));
    // With all three points equal every length counts as 1, so the cosine is 0.5 and the angle
    // pi/3.
    double angle;
    if (straight) {
        angle = std::numbers::pi;
    } else if ((ux == 0 && uy == 0) || (vx == 0 && vy == 0)) {
        // A side of no length counts as 1 in the law of cosines.
        angle = SafeArcCos(std::clamp((a * a + c * c - b * b) / (2.0 * a * c), -1.0, 1.0));
    } else {
        // The law of cosines at P2, computed from the two sides' vectors for accuracy.
        angle = std::atan2(std::fabs(ux * vy - uy * vx), ux * vx + uy * vy);
    }
    if (TurnDirection(X1, Y1, X2, Y2, X3, Y3) == -1)
        angle = 2.0 * std::numbers::pi - angle;
    return angle;
}

// ---------------------------------------------------------------------------
// Image-size fitting

void ResolveRequestedSize(int32_t OrigWidth, int32_t OrigHeight, int32_t ReqWidth, int32_t ReqHeight,
                          bool KeepAspect, int32_t& Width, int32_t& Height) {
    // The outputs start as the original size, so each path that finds nothing to compute leaves a
    // defined result.
    Width = OrigWidth;
    Height = OrigHeight;
    if (ReqWidth <= 0 && ReqHeight <= 0)
        return;
    if (ReqWidth > 0 && ReqHeight > 0) {
        // Set before the call because FitSizeInBox leaves its outputs alone when an original side
        // is zero; the requested size then stands.
        Width = ReqWidth;
        Height = ReqHeight;
        if (KeepAspect)
            FitSizeInBox(OrigWidth, OrigHeight, ReqWidth, ReqHeight, Width, Height);
        return;
    }
    // A negative side is derived from the other one by the aspect ratio: 400 by 200 with width -1
    // and height 100 gives 200 by 100. A zero beside a positive value matches neither branch and
    // keeps the original size.
    if (ReqWidth < 0) {
        Height = ReqHeight;
        if (OrigHeight != 0)
            Width = ClampToInt32(static_cast<int64_t>(OrigWidth) * ReqHeight / OrigHeight);
    } else if (ReqHeight < 0) {
        Width = ReqWidth;
        if (OrigWidth != 0)
            Height = ClampToInt32(static_cast<int64_t>(OrigHeight) * ReqWidth / OrigWidth);
    }
}

void FitSizeInBox(int32_t OrigWidth, int32_t OrigHeight, int32_t BoxWidth, int32_t BoxHeight, int32_t& Width,
                  int32_t& Height) {
    if (OrigWidth == 0 || OrigHeight == 0)
        return;
    // The smaller ratio is the one at which both sides fit, and it may also enlarge: 400 by 200 in
    // a 100 by 100 box scales by 0.25 to 100 by 50.
    const double s =
        std::min(static_cast<double>(BoxHeight) / OrigHeight, static_cast<double>(BoxWidth) / OrigWidth);
    Width = std::min(BoxWidth, RoundToInt32(OrigWidth * s));
    Height = std::min(BoxHeight, RoundToInt32(OrigHeight * s));
    // Very thin pictures would otherwise vanish: 1000 by 1 in a 100 by 100 box scales the height
    // to 0.1, which rounds to 0.
    if (Width == 0)
        Width = 1;
    if (Height == 0)
        Height = 1;
}

// The full size is the whole scaled picture, and the visible size is the part of it that the cell
// shows. ClipPercent says how much of the overlong side may be cut off to fill the cell better; 0
// fits the whole picture.
void CalcFitFillSize(int32_t SrcWidth, int32_t SrcHeight, int32_t CellWidth, int32_t CellHeight,
                     int32_t ClipPercent, int32_t& FullWidth, int32_t& FullHeight, int32_t& VisibleWidth,
                     int32_t& VisibleHeight) {
    FullWidth = FullHeight = VisibleWidth = VisibleHeight = 0;
    if (SrcWidth <= 0 || SrcHeight <= 0 || CellWidth <= 0 || CellHeight <= 0)
        return;
    const int32_t clip = std::clamp(ClipPercent, 0, 100);
    const double mW = static_cast<double>(CellWidth) / SrcWidth;
    const double mH = static_cast<double>(CellHeight) / SrcHeight;
    double t;
    // True when the picture is relatively wider than the cell, so its width is the side that may
    // be clipped. The other branch does the same with the axes exchanged.
    if (static_cast<double>(SrcWidth) / CellWidth > static_cast<double>(SrcHeight) / CellHeight) {
        if (clip == 0) {
            t = mW;
        } else {
            // Scales so that the part kept just fills the cell width. For 200 by 80 in a 100 by
            // 100 cell with 20 percent, t = 100 / 160 = 0.625, giving a full size of 125 by 50 of
            // which 100 by 50 shows. At 100 percent the divisor would be zero, so a large scale
            // stands in and normally gives way to mH.
            t = clip == 100 ? 1000.0 : CellWidth / ((100 - clip) * static_cast<double>(SrcWidth) / 100);
            // Clipping need not go further than filling the cell. With 75 percent in the same
            // example t = 2 makes the height 160, so mH = 1.25 is taken and the picture becomes
            // 250 by 100.
            if (Round(SrcHeight * t) > CellHeight)
                t = mH;
        }
    } else {
        if (clip == 0) {
            t = mH;
        } else {
            t = clip == 100 ? 1000.0 : CellHeight / ((100 - clip) * static_cast<double>(SrcHeight) / 100);
            if (Round(SrcWidth * t) > CellWidth)
                t = mW;
        }
    }
    FullWidth = RoundToInt32(SrcWidth * t);
    FullHeight = RoundToInt32(SrcHeight * t);
    if (clip == 0) {
        VisibleWidth = FullWidth;
        VisibleHeight = FullHeight;
    } else {
        VisibleWidth = std::min(CellWidth, FullWidth);
        VisibleHeight = std::min(CellHeight, FullHeight);
    }
}

// ---------------------------------------------------------------------------
// Font records

namespace {
// Windows-1252 code points of the bytes 0x80..0x9F; the undefined ones map to themselves.
constexpr char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
} // namespace

void LogFontAToW(const TLogFontA& Src, TLogFontW& Dst) {
    // Assigns only the fields common to both record forms; the face name has a different character
    // type and is converted below.
    static_cast<TLogFontFields&>(Dst) = Src;
    // Clearing the whole name first provides the terminator, whatever length is copied.
    std::fill(std::begin(Dst.lfFaceName), std::end(Dst.lfFaceName), u'\0');
    // The source may lack its terminator: at most LF_FACESIZE - 1 characters are taken.
    for (int i = 0; i < LF_FACESIZE - 1; ++i) {
        // As a signed char, 0x80 would be -128 and index before the table. Bytes outside 0x80 to
        // 0x9F have the same number in Unicode, so they only need widening.
        const auto b = static_cast<uint8_t>(Src.lfFaceName[i]);
        if (b == 0)
            break;
        Dst.lfFaceName[i] = (b >= 0x80 && b <= 0x9F) ? kCp1252High[b - 0x80] : static_cast<char16_t>(b);
    }
}

namespace {
// One body serves both record forms, since the fields it reads have the same names. A null pointer
// gives the empty set.
template <typename LogFont> TFontStyles StylesOf(const LogFont* P) {
    TFontStyles styles;
    if (P == nullptr)
        return styles;
    // Heavier weights than bold count as bold too.
    if (P->lfWeight >= FW_BOLD)
        styles.Include(TFontStyle::fsBold);
    if (P->lfItalic != 0)
        styles.Include(TFontStyle::fsItalic);
    if (P->lfUnderline != 0)
        styles.Include(TFontStyle::fsUnderline);
    if (P->lfStrikeOut != 0)
        styles.Include(TFontStyle::fsStrikeOut);
    return styles;
}
} // namespace

TFontStyles LogFontAToFontStyles(const TLogFontA* P) {
    return StylesOf(P);
}
TFontStyles LogFontToFontStyles(const TLogFontW* P) {
    return StylesOf(P);
}

// ---------------------------------------------------------------------------
// GUIDs

bool CompareGUIDs(const TGUID& A, const TGUID& B) {
    return A.D1 == B.D1 && A.D2 == B.D2 && A.D3 == B.D3 && std::equal(std::begin(A.D4), std::end(A.D4), B.D4);
}

namespace {
// Writes exactly the number of digits asked for, highest first, with leading zeros. Higher bits
// that do not fit are dropped.
void AppendHex64(std::string& s, uint64_t v, int digits) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (int i = digits - 1; i >= 0; --i)
        s.push_back(kHex[(v >> (4 * i)) & 0xF]);
}
} // namespace

// Digits come in groups of 8, 4, 4, 4 and 12 with the separator between them; braces and a hyphen
// give the usual 38 characters. A NUL opening or closing mark is left out.
std::string GUIDToAnsiString(const TGUID& G, char OpenChar, const std::string& Separator, char CloseChar) {
    std::string s;
    s.reserve(38 + 4 * Separator.size());
    if (OpenChar != '\0')
        s.push_back(OpenChar);
    AppendHex64(s, G.D1, 8);
    s += Separator;
    AppendHex64(s, G.D2, 4);
    s += Separator;
    AppendHex64(s, G.D3, 4);
    s += Separator;
    AppendHex64(s, G.D4[0], 2);
    AppendHex64(s, G.D4[1], 2);
    s += Separator;
    for (int i = 2; i < 8; ++i)
        AppendHex64(s, G.D4[i], 2);
    // Marks are lower-cased with the digits.
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    // Added after the lower-casing, so the closing mark keeps its case.
    if (CloseChar != '\0')
        s.push_back(CloseChar);
    return s;
}

// Reads digits at fixed places: one opening mark, then groups parted by single characters. The
// marks themselves are not compared. The last digit is character 37, so the closing mark may be
// absent, but a bare GUID of 36 characters is refused.
bool AnsiStringToGUID(const std::string& S, TGUID& G) {
    if (S.size() < 37)
        return false;
    // Reads `digits` hex digits starting at 1-based character `pos`.
    bool ok = true;
    // A bad digit counts as 0 and clears the shared flag, so all fields can be read in a row and
    // tested once at the end.
    auto hex = [&](size_t pos, int digits) -> uint64_t {
        uint64_t v = 0;
        for (int i = 0; i < digits; ++i) {
            const int d = HexDigitValue(S[pos - 1 + i]);
            if (d < 0)
                ok = false;
            v = (v << 4) | static_cast<uint64_t>(d < 0 ? 0 : d);
        }
        return v;
    };
    // Filled locally so that the caller's G stays unchanged when the text is refused.
    TGUID g;
    g.D1 = static_cast<uint32_t>(hex(2, 8));
    g.D2 = static_cast<uint16_t>(hex(11, 4));
    g.D3 = static_cast<uint16_t>(hex(16, 4));
    g.D4[0] = static_cast<uint8_t>(hex(21, 2));
    g.D4[1] = static_cast<uint8_t>(hex(23, 2));
    for (int i = 0; i < 6; ++i)
        g.D4[2 + i] = static_cast<uint8_t>(hex(26 + 2 * i, 2));
    if (!ok)
        return false;
    G = g;
    return true;
}

// ---------------------------------------------------------------------------
// PostScript and PDF encoders

int32_t Ascii85EncodeGroup(const uint8_t*& Src, int32_t Count, char*& Dst) {
    // At least one byte is read even for a count of 0, so this must not be called with no input
    // left; Ascii85Encode stops before that.
    Count = std::clamp(Count, 1, 4);
    uint32_t v = 0;
    // The first byte becomes the highest one and missing bytes count as zero. A lone byte 0x01
    // gives 16777216, whose first two base-85 digits are 0 and 27, written as "!<".
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | (i < Count ? Src[i] : 0u);
    Src += Count;
    // The short form is for four real zero bytes only. A partial group needs its Count + 1
    // characters, because their number tells the decoder how many bytes to restore.
    if (v == 0 && Count == 4) {
        *Dst++ = 'z';
        return 1;
    }
    // Powers of 85 from the fourth down to 0. Adding 33 moves each digit into printable
    // characters.
    static constexpr uint32_t kDiv[5] = {52200625u, 614125u, 7225u, 85u, 1u};
    for (int i = 0; i <= Count; ++i) {
        *Dst++ = static_cast<char>((v / kDiv[i]) % 85 + 33);
    }
    return Count + 1;
}

// Moves Src and Dst past what was read and written. Written is added to, not set, and counts only
// encoded characters; the return value also includes line breaks and the end mark. Since each call
// ends the data with "~>", one call has to take all of it.
int32_t Ascii85Encode(const uint8_t*& Src, int32_t Count, char*& Dst, int32_t& Written) {
    int32_t total = 0;
    int32_t line = 0; // characters on the current output line
    while (Count > 0) {
        const int32_t n = std::min(Count, 4);
        const int32_t w = Ascii85EncodeGroup(Src, n, Dst);
        Count -= n;
        total += w;
        Written += w;
        line += w;
        // Groups are not split, so a broken line holds 75 to 79 characters: at most 74 before the
        // last group, plus up to 5.
        if (line > 74) {
            *Dst++ = '\r';
            *Dst++ = '\n';
            total += 2;
            line = 0;
        }
    }
    *Dst++ = '~';
    *Dst++ = '>';
    *Dst++ = '\r';
    *Dst++ = '\n';
    return total + 4;
}

int64_t Ascii85EncodeBound(int64_t Count) {
    // An upper limit that ignores the short form for zeros. For 100 bytes it is 125 characters, 4
    // for line breaks and 4 for the ending, 133 in all.
    if (Count < 0)
        Count = 0;
    const int64_t chars = (Count + 3) / 4 * 5;
    // A line break follows at the latest every 75 characters.
    return chars + 2 * (chars / 71 + 1) + 4;
}

// Writes a header byte before each piece: 257 - run for a repeated byte, n - 1 for n literal
// bytes. Runs of 2 to 128 use 255 down to 129 and literals use 0 to 127, which leaves 128 free as
// the end mark. The bytes 5 5 5 7 become 254 5, 0 7, 128, and empty input gives just 128.
int32_t RunLengthEncode(const uint8_t* Src, int32_t Len, uint8_t* Dst) {
    int32_t out = 0;
    int32_t i = 0;
    while (i < Len) {
        if (i + 1 < Len && Src[i + 1] == Src[i]) {
            int32_t run = 2;
            // The limit of 128 keeps the header from reaching the end mark; a longer run simply
            // continues in another piece.
            while (run < 128 && i + run < Len && Src[i + run] == Src[i])
                ++run;
            Dst[out++] = static_cast<uint8_t>(257 - run);
            Dst[out++] = Src[i];
            i += run;
        } else {
            // A literal stops before a byte that is followed by its own copy.
            int32_t n = 1;
            while (n < 128 && i + n < Len && !(i + n + 1 < Len && Src[i + n + 1] == Src[i + n]))
                ++n;
            Dst[out++] = static_cast<uint8_t>(n - 1);
            std::memcpy(Dst + out, Src + i, static_cast<size_t>(n));
            out += n;
            i += n;
        }
    }
    Dst[out++] = 128;
    return out;
}

int64_t RunLengthEncodeBound(int64_t Len) {
    if (Len < 0)
        Len = 0;
    // The most a byte can cost: a literal of one byte stops before a pair, so every three
    // bytes ("a b b") may take four (two headers); a last lone byte takes two; then the end
    // byte.
    return Len + (Len + 2) / 3 + 2;
}

// Text and line end are joined first, so the stream receives them in one write. The line ends in
// CR LF on each platform.
void WriteAnsiLine(TStream& Stream, const std::string& S) {
    std::string line = S;
    line += "\r\n";
    Stream.WriteBuffer(line.data(), static_cast<int64_t>(line.size()));
}

// ---------------------------------------------------------------------------
// Text forms

// The class library's general form never uses the process's decimal separator nor the
// C locale: it always writes ".".
std::string FloatToStrDot(double X) {
    return FloatToStr(X);
}

namespace {
// Relaxed access is enough, because the separator stands alone and no other data is published
// along with it.
std::atomic<char> gDecimalSeparator{'.'};
}

char GetDecimalSeparator() {
    return gDecimalSeparator.load(std::memory_order_relaxed);
}
void SetDecimalSeparator(char Ch) {
    gDecimalSeparator.store(Ch, std::memory_order_relaxed);
}

std::string StripControlChars(const std::string& S) {
    std::string r;
    r.reserve(S.size());
    for (char c : S) {
        const auto b = static_cast<unsigned char>(c);
        // Tabs and line breaks go as well. Bytes from 128 up stay, so UTF-8 characters survive
        // whole.
        if (b >= 32 && b != 127)
            r.push_back(c);
    }
    return r;
}

bool IsSpaceChar(uint8_t B) {
    return B == 8 || B == 10 || B == 13 || B == 32;
}

// Compares each channel by itself, with the limit included, so colours may differ by the tolerance
// in all three at once. A negative tolerance matches nothing.
bool ColorsWithinTolerance(int32_t Tolerance, const TRGB& A, const TRGB& B) {
    return std::abs(A.r - B.r) <= Tolerance && std::abs(A.g - B.g) <= Tolerance &&
           std::abs(A.b - B.b) <= Tolerance;
}

// TextToRGB reads this form back; it trims the blank after each comma.
std::string RGBToText(const TRGB& C) {
    return std::to_string(C.r) + ", " + std::to_string(C.g) + ", " + std::to_string(C.b);
}

namespace {
// The class library's StrToIntDef: optional sign, decimal digits or "$"/"0x" hex.
int32_t StrToIntDef(const std::string& s, int32_t def) {
    size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i; // leading blanks are allowed
    if (i >= s.size())
        return def;
    bool neg = false;
    // The sign stands before a base prefix, so "-$10" is -16.
    if (s[i] == '+' || s[i] == '-') {
        neg = s[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < s.size() && s[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= s.size())
        return def;
    // Read as an unsigned 64-bit number so that values beyond 32 bits are seen below instead of
    // wrapping. The unsigned form of from_chars accepts no minus, so a second sign is refused.
    uint64_t v = 0;
    auto res = std::from_chars(s.data() + i, s.data() + s.size(), v, base);
    // The number has to reach the end of the text; even a trailing blank gives the default.
    if (res.ec != std::errc() || res.ptr != s.data() + s.size())
        return def;
    if (base == 16) {
        // Hex may use all 32 bits, so "$FFFFFFFF" is -1, while decimal text is held to the signed
        // range.
        if (v > 0xFFFFFFFFull)
            return def;
        const auto u = static_cast<uint32_t>(neg ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v));
        return static_cast<int32_t>(u);
    }
    if (neg) {
        // The negative side reaches one further. The negation is done in 64 bits because
        // 2147483648 does not fit in an int32_t.
        if (v > 2147483648ull)
            return def;
        return static_cast<int32_t>(-static_cast<int64_t>(v));
    }
    if (v > 2147483647ull)
        return def;
    return static_cast<int32_t>(v);
}
} // namespace

void TextToRGB(const std::string& S, TRGB& C) {
    // Three fields are needed; a text with fewer gives black.
    int32_t vals[3] = {0, 0, 0};
    size_t start = 0;
    int field = 0;
    for (; field < 3; ++field) {
        // Reached when the previous field had no comma after it. After a trailing comma start
        // equals the size, so "1,2," still has a third field, empty and read as 0.
        if (start > S.size())
            break;
        const size_t comma = S.find(',', start);
        const std::string part =
            S.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // A field that is no number counts as 0 without spoiling the other two.
        vals[field] = StrToIntDef(TrimSpaces(part), 0);
        start = comma == std::string::npos ? S.size() + 1 : comma + 1;
    }
    if (field < 3)
        vals[0] = vals[1] = vals[2] = 0;
    // Only the low eight bits are kept, so 256 becomes 0. Text after a third comma is ignored.
    C.r = static_cast<uint8_t>(vals[0]);
    C.g = static_cast<uint8_t>(vals[1]);
    C.b = static_cast<uint8_t>(vals[2]);
}

std::string BoolToStr01(bool B) {
    return B ? "1" : "0";
}
std::string BoolToAnsiText(bool B) {
    return B ? "true" : "false";
}

// Accepts 1, true and t in any case and takes everything else as false. Blanks are not trimmed, so
// " true" is false.
bool ParseBoolStr(const std::string& S) {
    std::string u;
    u.reserve(S.size());
    for (char c : S)
        u.push_back(UpperAsciiChar(c));
    return u == "1" || u == "TRUE" || u == "T";
}

namespace {
struct ColorIdent {
    const char* name;
    TColor color;
};
// Searched from the top by StringToColorDef, which ignores case. Each row pairs the spelling with
// its constant, so a new name needs only a row here.
constexpr ColorIdent kColorIdents[] = {
    {"clBlack", clBlack},
    {"clMaroon", clMaroon},
    {"clGreen", clGreen},
    {"clOlive", clOlive},
    {"clNavy", clNavy},
    {"clPurple", clPurple},
    {"clTeal", clTeal},
    {"clGray", clGray},
    {"clSilver", clSilver},
    {"clRed", clRed},
    {"clLime", clLime},
    {"clYellow", clYellow},
    {"clBlue", clBlue},
    {"clFuchsia", clFuchsia},
    {"clAqua", clAqua},
    {"clWhite", clWhite},
    {"clLtGray", clLtGray},
    {"clDkGray", clDkGray},
    {"clNone", clNone},
    {"clDefault", clDefault},
    {"clScrollBar", clScrollBar},
    {"clBackground", clBackground},
    {"clActiveCaption", clActiveCaption},
    {"clInactiveCaption", clInactiveCaption},
    {"clMenu", clMenu},
    {"clWindow", clWindow},
    {"clWindowFrame", clWindowFrame},
    {"clMenuText", clMenuText},
    {"clWindowText", clWindowText},
    {"clCaptionText", clCaptionText},
    {"clActiveBorder", clActiveBorder},
    {"clInactiveBorder", clInactiveBorder},
    {"clAppWorkSpace", clAppWorkSpace},
    {"clHighlight", clHighlight},
    {"clHighlightText", clHighlightText},
    {"clBtnFace", clBtnFace},
    {"clBtnShadow", clBtnShadow},
    {"clGrayText", clGrayText},
    {"clBtnText", clBtnText},
    {"clInactiveCaptionText", clInactiveCaptionText},
    {"clBtnHighlight", clBtnHighlight},
    {"cl3DDkShadow", cl3DDkShadow},
    {"cl3DLight", cl3DLight},
    {"clInfoText", clInfoText},
    {"clInfoBk", clInfoBk},
    {"clHotLight", clHotLight},
    {"clGradientActiveCaption", clGradientActiveCaption},
    {"clGradientInactiveCaption", clGradientInactiveCaption},
    {"clMenuHighlight", clMenuHighlight},
    {"clMenuBar", clMenuBar},
};

bool SameTextAscii(const std::string& a, const char* b) {
    const size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (UpperAsciiChar(a[i]) != UpperAsciiChar(b[i]))
            return false;
    return true;
}
} // namespace

TColor StringToColorDef(const std::string& S, TColor Default) {
    for (const auto& id : kColorIdents)
        if (SameTextAscii(S, id.name))
            return id.color;
    // A number; a value that cannot be read at all gives Default. The sentinel pair
    // tells "not a number" apart from a number equal to one of the sentinels.
    const int32_t a = StrToIntDef(S, 0);
    // "abc" gives 0 and then 1, so it falls back to Default, while "0" gives 0 both times and is
    // accepted.
    const int32_t b = StrToIntDef(S, 1);
    if (a != b)
        return Default;
    return a;
}

// ---------------------------------------------------------------------------
// Other routines

namespace {
// Sorts by position only: Compare and Swap take indexes, and the data stays with the caller. Equal
// elements may change their order. Compare must give 0 for an element against itself, as the scans
// rely on the pivot to stop them inside the range.
void QuickSortRange(int32_t lo, int32_t hi, const TRSQuickSortCompare& Compare,
                    const TRSQuickSortSwap& Swap) {
    while (lo < hi) {
        int32_t i = lo, j = hi;
        int32_t pivot = lo + static_cast<int32_t>(static_cast<uint32_t>(hi - lo) >> 1);
        do {
            while (Compare(i, pivot) < 0)
                ++i;
            while (Compare(j, pivot) > 0)
                --j;
            if (i <= j) {
                if (i != j) {
                    Swap(i, j);
                    // The pivot is an index, so when its element is swapped away the index has to
                    // follow, or the rest of the pass would compare against another element.
                    if (pivot == i)
                        pivot = j;
                    else if (pivot == j)
                        pivot = i;
                }
                ++i;
                --j;
            }
        } while (i <= j);
        // The left part is sorted by recursion and the right part by another turn of the outer
        // loop.
        if (lo < j)
            QuickSortRange(lo, j, Compare, Swap);
        lo = i;
    }
}
} // namespace

void QuickSort(int32_t Count, const TRSQuickSortCompare& Compare, const TRSQuickSortSwap& Swap) {
    // With fewer than two elements neither callback is called.
    if (Count > 1)
        QuickSortRange(0, Count - 1, Compare, Swap);
}

// Tries odd divisors only, so N must be odd and above 1; NextPrime passes nothing else.
bool IsOddPrime(int32_t N) {
    // The 64-bit divisor keeps d * d from overflowing when N is near the top of the 32-bit range.
    for (int64_t d = 3; d * d <= N; d += 2)
        if (N % d == 0)
            return false;
    return true;
}

int32_t NextPrime(int32_t N) {
    if (N <= 1)
        return 2;
    // The result is strictly above N, and the search starts on an odd number and stays odd: 7
    // tries 9, which 3 divides, and then returns 11. 64 bits leave room to step past INT32_MAX.
    int64_t p = (N % 2 == 0) ? static_cast<int64_t>(N) + 1 : static_cast<int64_t>(N) + 2;
    while (p <= INT32_MAX && !IsOddPrime(static_cast<int32_t>(p)))
        p += 2;
    // No odd prime above N fits 32 bits only for N at the very top of the range; the
    // largest 32-bit prime is then the answer.
    return p > INT32_MAX ? 2147483647 : static_cast<int32_t>(p);
}

int32_t NearestPaletteIndex(const TRSArrayOfTRGB& Palette, int32_t Count, const TRGB& C) {
    // Limits the search to entries that exist, whatever Count says. With none left the result is
    // 0, which is then not a valid index.
    const int32_t n = std::min<int64_t>(std::max(Count, 0), static_cast<int64_t>(Palette.size()));
    int32_t best = 0;
    int32_t bestDist = std::numeric_limits<int32_t>::max();
    for (int32_t i = 0; i < n; ++i) {
        const int32_t dr = Palette[i].r - C.r, dg = Palette[i].g - C.g, db = Palette[i].b - C.b;
        // The squared distance orders colours as the distance would. At most it is 3 * 255 * 255 =
        // 195075.
        const int32_t d = dr * dr + dg * dg + db * db;
        // The strict comparison lets the lowest index win among equally near colours.
        if (d < bestDist) {
            bestDist = d;
            best = i;
            if (d == 0)
                break;
        }
    }
    return best;
}

// Searches from the current position and returns the absolute position of the first match, or -1.
// Limit is an absolute position too, and no byte at or beyond it is read. After a match the stream
// stands just behind it; otherwise it stays where reading stopped.
int64_t FindBytesInStream(TStream& Stream, const std::string& Pattern, int64_t Limit) {
    if (Pattern.empty())
        return -1;
    const size_t m = Pattern.size();
    const std::boyer_moore_horspool_searcher searcher(Pattern.begin(), Pattern.end());
    constexpr size_t kChunk = 64 * 1024;
    std::string buf; // bytes from position bufStart on
    int64_t bufStart = Stream.Position();
    for (;;) {
        // This has to equal the stream's own position, which is why bufStart moves whenever bytes
        // are dropped from the front of the buffer.
        const int64_t next = bufStart + static_cast<int64_t>(buf.size());
        const int64_t room = Limit - next;
        if (room <= 0)
            break;
        const size_t want = static_cast<size_t>(std::min<int64_t>(room, static_cast<int64_t>(kChunk)));
        const size_t old = buf.size();
        buf.resize(old + want);
        const int64_t got = Stream.Read(buf.data() + old, static_cast<int64_t>(want));
        // Cuts the buffer back to what arrived, so a short read leaves no filler bytes to be
        // searched. Reading goes on until a call returns nothing.
        buf.resize(old + static_cast<size_t>(std::max<int64_t>(got, 0)));
        if (got <= 0)
            break;
        const auto it = std::search(buf.begin(), buf.end(), searcher);
        if (it != buf.end()) {
            const int64_t found = bufStart + (it - buf.begin());
            // Reading has usually gone beyond the match, so the stream is set back.
            Stream.SetPosition(found + static_cast<int64_t>(m));
            return found;
        }
        // Keep the tail that may still begin a match.
        if (buf.size() >= m) {
            // The last m - 1 bytes are the longest piece that can begin a match without completing
            // one. For a pattern of 4 and a buffer of 65536 bytes, 65533 are dropped and 3 stay to
            // meet the next chunk.
            const size_t drop = buf.size() - (m - 1);
            buf.erase(0, drop);
            bufStart += static_cast<int64_t>(drop);
        }
    }
    return -1;
}

namespace {
// Owns one descriptor and closes it on any way out of the scope. Copying is forbidden because a
// second owner would close the same number again, by then perhaps belonging to another file.
class FdCloser {
  public:
    explicit FdCloser(int fd = -1) : fFd(fd) {}
    ~FdCloser() { Close(); }
    FdCloser(const FdCloser&) = delete;
    FdCloser& operator=(const FdCloser&) = delete;
    int Get() const { return fFd; }
    void Close() {
        if (fFd >= 0)
            ::close(fFd);
        // Marks the descriptor as gone, so the destructor does nothing after an explicit Close.
        fFd = -1;
    }

  private:
    int fFd;
};
} // namespace

// Runs a program without a shell, so arguments arrive literally, and returns its standard output
// and error mixed in one string. The call blocks until the output is closed and the child has
// ended. ExitCode may be null; it stays -1 when the program could not be run.
std::string ExecuteCommandCapture(const std::vector<std::string>& Args, const std::string& Folder,
                                  int32_t* ExitCode) {
    if (ExitCode)
        *ExitCode = -1;
    if (Args.empty() || Args[0].empty())
        return {};
    int fds[2];
    // Close-on-exec keeps both ends out of children that other threads start meanwhile. The copies
    // made by dup2 in the child do not carry the flag.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return {};
    FdCloser readEnd(fds[0]);
    FdCloser writeEnd(fds[1]);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return {};
    // Releases the action list on each return below; it exists only once the init above has
    // succeeded.
    struct ActionsGuard {
        posix_spawn_file_actions_t* a;
        ~ActionsGuard() { posix_spawn_file_actions_destroy(a); }
    } actionsGuard{&actions};
    // Actions run in the order they are added. The pipe has to become standard output and error
    // before the higher descriptors are closed, since the pipe's own end is normally among those.
    if (posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), STDOUT_FILENO) != 0 ||
        posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), STDERR_FILENO) != 0)
        return {};
    // The child keeps only standard input, output and error open.
    if (posix_spawn_file_actions_addclosefrom_np(&actions, 3) != 0)
        return {};
    // The folder is changed in the child only, so the parent's working directory, shared by its
    // threads, stays as it is.
    if (!Folder.empty() && posix_spawn_file_actions_addchdir_np(&actions, Folder.c_str()) != 0)
        return {};

    // The pointers refer to the strings in Args, which outlive the spawn call. The list has to end
    // with a null pointer.
    std::vector<char*> argv;
    argv.reserve(Args.size() + 1);
    for (const std::string& a : Args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    // posix_spawnp reports a failing chdir or exec as its result, so a program that
    // cannot be started gives an empty result and no child to wait for.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        return {};
    // The parent must give up its write end before reading. While it is open the pipe never
    // reports its end, and the loop below would wait forever.
    writeEnd.Close();

    std::string out;
    char buf[4096];
    for (;;) {
        // The output is drained before waiting for the child. In the other order, a child that
        // fills the pipe would block on writing while the parent blocks on waiting.
        const ssize_t n = ::read(readEnd.Get(), buf, sizeof(buf));
        if (n > 0) {
            out.append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    readEnd.Close();

    int status = 0;
    pid_t w;
    // The wait is needed even when nobody asks for the exit code, because an ended child otherwise
    // remains as a zombie.
    do {
        w = ::waitpid(pid, &status, 0);
    } while (w < 0 && errno == EINTR);
    // A child ended by a signal reports 128 plus its number, as shells do, so signal 9 gives 137.
    if (ExitCode && w == pid) {
        if (WIFEXITED(status))
            *ExitCode = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            *ExitCode = 128 + WTERMSIG(status);
    }
    return out;
}

// Creates the file empty and returns its name, so the name is taken from then on and the caller
// has to delete the file. A name looks like "~rstemp-0A1B2C3D.tmp". The folder is the one given,
// else the one from the settings, else the system's. Failure gives an empty string.
std::string MakeTempFileName(const std::string& Prefix, const std::string& Folder, const std::string& Ext) {
    const std::string prefix = Prefix.empty() ? "~rstemp" : Prefix;
    const std::string ext = Ext.empty() ? ".tmp" : Ext;
    std::string folder = Folder;
    if (folder.empty())
        folder = GetGlobalSettings()->DefTempPath();
    if (folder.empty())
        folder = GetSystemTempFolder();
    if (folder.back() != '/')
        folder.push_back('/');

    static constexpr char kHex[] = "0123456789ABCDEF";
    for (int attempt = 0; attempt < 100; ++attempt) {
        uint32_t r = 0;
        // If the system call does not fill all four bytes, the library's random device supplies
        // the number instead.
        if (::getrandom(&r, sizeof(r), 0) != static_cast<ssize_t>(sizeof(r))) {
            std::random_device rd;
            r = rd();
        }
        char digits[8];
        for (int i = 0; i < 8; ++i)
            digits[i] = kHex[(r >> (28 - 4 * i)) & 0xF];
        std::string name = folder + prefix + "-" + std::string(digits, 8) + ext;
        // O_EXCL makes testing and creating one step: two processes that draw the same name cannot
        // both get it. Mode 0600 lets only the owner read or write the file.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        // A taken name or an interrupted call is worth another try. Other errors, such as a folder
        // that does not exist, would only repeat.
        if (errno != EEXIST && errno != EINTR)
            return {};
    }
    return {};
}

// West and south are negative: 10 degrees, 30 minutes and 36 seconds with "W" give -10.51. Only
// these exact capitals change the sign.
double DMSToDegrees(const std::string& Ref, double Degrees, double Minutes, double Seconds) {
    const double v = Degrees + Minutes / 60.0 + Seconds / 3600.0;
    return (Ref == "W" || Ref == "S") ? -v : v;
}

void DegreesToDMS(double Value, const std::string& RefPair, double& Degrees, double& Minutes, double& Seconds,
                  std::string& Ref) {
    // RefPair holds the letter for negative values first, as in "WE" or "SN"; zero takes the
    // second. A pair too short for the index gives an empty Ref.
    const size_t idx = Value >= 0 ? 1 : 0;
    Ref = idx < RefPair.size() ? std::string(1, RefPair[idx]) : std::string();
    const double a = std::fabs(Value);
    Degrees = std::trunc(a);
    // Each fraction is carried into the next smaller unit: 10.51 leaves 30.6 minutes, which leaves
    // about 36 seconds. The outputs are unsigned, since Ref carries the sign, and the seconds keep
    // their fraction.
    const double m = (a - std::trunc(a)) * 60.0;
    Minutes = std::trunc(m);
    Seconds = (m - std::trunc(m)) * 60.0;
}

} // namespace rs
