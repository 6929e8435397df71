// The back-end use count, colours and gradient points (no GUI: the codecs' start chain
// registers the use count in every program; pens and brushes are in rsgdiplus_pens.cpp).
#include "rsgdiplus.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "graphics.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rssettings.h"
#include "rsstartup.h"

namespace rs {

// ---------------------------------------------------------------------------
// Use count

namespace {

// Counts the users of the drawing back end, starts it on demand and shuts it down, and works out
// colours and gradient end points. Loading adds a user and starts the back end if the settings
// allow it and it is not yet bound. Unloading drops a user, and shuts down only when forced or
// when no user is left in library mode. One mutex guards this state; the colour and gradient
// routines do not touch it.
struct TGDIPlusState {
    std::mutex Lock;
    bool Loaded = false;  // the back end is bound (whether or not it started)
    bool Started = false; // its start succeeded
    int32_t UseCount = 0;
    bool RunsAsLibrary = false;
};

TGDIPlusState& State() {
    static TGDIPlusState s;
    return s;
}

bool SettingUseGDIPlus() {
    return GetGlobalSettings()->UseGDIPlus();
}

// The caller must hold the lock, which is not recursive; this lets LoadGDIPlus undo a failed start
// without releasing it. In library mode two loads and two unloads take the count through 2, 1, 0
// and shut down at 0; otherwise the back end stays up until a forced unload.
void UnloadLocked(TGDIPlusState& s, bool Force) {
    // The count never goes below 0 (a forced unload with no user only shuts down).
    if (s.UseCount > 0)
        --s.UseCount;
    const bool shutdown = Force || (s.RunsAsLibrary && s.UseCount == 0);
    if (shutdown && s.Loaded) {
        if (s.Started)
            GPShutdown();
        s.Started = false;
        s.Loaded = false;
    }
}

} // namespace

bool PenBrushBackEnd() {
    return SettingUseGDIPlus() && GDIPlusAvailable();
}

void LoadGDIPlus() {
    auto& s = State();
    std::lock_guard lock(s.Lock);
    ++s.UseCount;
    if (s.Loaded || !SettingUseGDIPlus())
        return;
    // Set before the start so that a failure can go through the normal unload path, which takes
    // the new user off the count. Outside library mode Loaded then stays true, and later loads do
    // not try again until a forced unload.
    s.Loaded = true;
    if (GPStartup() == TGPStatus::Ok)
        s.Started = true;
    else
        UnloadLocked(s, false);
}

void UnloadGDIPlus(bool Force) {
    auto& s = State();
    std::lock_guard lock(s.Lock);
    if (!Force && s.UseCount <= 0)
        return;
    UnloadLocked(s, Force);
}

void StartGDIPlusUnit() {
    auto& s = State();
    std::lock_guard lock(s.Lock);
    s.UseCount = 0;
}

void StopGDIPlusUnit() {
    UnloadGDIPlus(true);
}

void RegisterGDIPlusUnit() {
    RegisterStaticUnit(TRSStaticUnitStep::DrawingCanvasUnit, StartGDIPlusUnit, StopGDIPlusUnit);
}

int32_t GDIPlusUseCount() {
    auto& s = State();
    std::lock_guard lock(s.Lock);
    return s.UseCount;
}

bool GDIPlusLoaded() {
    auto& s = State();
    std::lock_guard lock(s.Lock);
    return s.Loaded;
}

bool GDIPlusAvailable() {
    auto& s = State();
    std::lock_guard lock(s.Lock);
    return s.Loaded && s.Started;
}

void SetGDIPlusRunsAsLibrary(bool Value) {
    auto& s = State();
    std::lock_guard lock(s.Lock);
    s.RunsAsLibrary = Value;
}

bool GDIPlusRunsAsLibrary() {
    auto& s = State();
    std::lock_guard lock(s.Lock);
    return s.RunsAsLibrary;
}

uint32_t ColorToARGB(TColor Color, uint8_t Alpha) {
    // No colour becomes fully transparent white, whatever Alpha says.
    if (Color == clNone)
        return 0x00FFFFFF;
    const TRGB c = ColorToTRGB(Color);
    return MakeARGB(c.r, c.g, c.b, Alpha);
}

// ---------------------------------------------------------------------------
// Gradient points

void CalcGradientPoints(TRSGDIPlusGradient Dir, const TRect& Rect, TRSGPPointF& P1, TRSGPPointF& P2) {
    const int32_t L = Rect.Left, T = Rect.Top, R = Rect.Right, B = Rect.Bottom;
    // 64-bit, so that extreme edges cannot overflow before the conversion to float.
    const int64_t w = int64_t{R} - L, h = int64_t{B} - T;
    const int64_t hw = w / 2, hh = h / 2;
    const int64_t kw = Round(static_cast<double>(w) * 1.75), kh = Round(static_cast<double>(h) * 1.75);
    auto pt = [](int64_t x, int64_t y) { return TRSGPPointF{static_cast<float>(x), static_cast<float>(y)}; };
    // Both points start at the top left corner, so gpgNone gives a line of zero length.
    P1 = pt(L, T);
    P2 = pt(L, T);
    using enum TRSGDIPlusGradient;
    switch (Dir) {
    case gpgNone:
        break;
    case gpgHorizontal:
        P2 = pt(R, T);
        break;
    case gpgVertical:
        P2 = pt(L, B);
        break;
    case gpgHorzCenter:
        P2 = pt(L + hw, T);
        break;
    case gpgVertCenter:
        P2 = pt(L, T + hh);
        break;
    case gpgDiagonal:
        P2 = pt(R, B);
        break;
    case gpgDiagonal2:
        P1 = pt(R, T);
        P2 = pt(L, B);
        break;
    case gpgDiagCenter:
        P2 = pt(L + hw, T + hh);
        break;
    case gpgDiagCenter2:
        P1 = pt(R, T);
        P2 = pt(L + hw, T + hh);
        break;
    // For L = 0 and R = 100, kw is 175: this line runs from -75 to 100, and the one of gpgRight
    // from 0 to 175. The rectangle thus covers only 100 of the 175 units.
    case gpgLeft:
        P1 = pt(R - kw, T);
        P2 = pt(R, T);
        break;
    case gpgRight:
        P2 = pt(L + kw, T);
        break;
    case gpgTop:
        P1 = pt(L, B - kh);
        P2 = pt(L, B);
        break;
    case gpgBottom:
        P2 = pt(L, T + kh);
        break;
    case gpgTopLeft:
        P1 = pt(R - kw, B - kh);
        P2 = pt(R, B);
        break;
    case gpgTopRight:
        P1 = pt(L + kw, B - kh);
        P2 = pt(L, B);
        break;
    case gpgBottomLeft:
        P1 = pt(R, T);
        P2 = pt(R - kw, T + kh);
        break;
    case gpgBottomRight:
        P2 = pt(L + kw, T + kh);
        break;
    }
}

} // namespace rs
