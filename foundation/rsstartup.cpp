/*
 * Runs a fixed chain of start routines on the first StartStaticUnits and a separate stop chain on
 * the StopStaticUnits that brings the count back to zero; calls in between only count. Units put
 * their routines into slots beforehand, while built-in steps call the library directly. Count,
 * slots and trace live in one state object behind one lock. Independent of the chain are a cosine
 * table, a gradient fill and a print log, which has a lock of its own.
 */
#include "rsstartup.h"

#include <cmath>
#include <exception>
#include <fstream>
#include <memory>
#include <mutex>
#include <numbers>
#include <thread>

#include "datetime.h"
#include "graphics.h"
#include "rsdefs.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rsmsgwords.h"
#include "rsplugins.h"
#include "rssettings.h"
#include "syscolors.h"

namespace rs {

namespace {

using Step = TRSStaticUnitStep;

// Holds just the steps that have something to start; those missing here are the ones IsStopOnly
// names.
constexpr Step kStartOrder[] = {
    Step::DrawingCanvasUnit, Step::DefinitionsUnit, Step::UtilitiesUnit,  Step::VectorEditorUnit,
    Step::FormattedTextUnit, Step::IOComponentUnit, Step::BitmapUnit,     Step::ProcessingUnit,
    Step::ImageViewUnit,     Step::FaxCodecUnit,    Step::GestureBinding,
};
// Largely the start order reversed, but not fully: IOComponentUnit stops before BitmapUnit
// although it also starts before it. Plug-ins come after the units, and the global settings go
// last.
constexpr Step kStopOrder[] = {
    Step::GestureBinding,     Step::FaxCodecUnit,  Step::ImageViewUnit,     Step::ProcessingUnit,
    Step::IOComponentUnit,    Step::BitmapUnit,    Step::FormattedTextUnit, Step::VectorEditorUnit,
    Step::JPEG2000Glue,       Step::UtilitiesUnit, Step::DefinitionsUnit,   Step::DrawingCanvasUnit,
    Step::CodecLibraryPlugIn, Step::RodavoPlugIn,  Step::ImageMagickPlugIn, Step::LanguageLibrary,
    Step::GlobalSettings,
};
// If the number of steps grows without an entry in the stop order, the build fails here.
static_assert(std::size(kStopOrder) == StaticUnitStepCount);

// These steps are handled by RunStart and RunStop themselves, so they accept no registration.
bool IsBuiltIn(Step s) {
    return s == Step::DefinitionsUnit || s == Step::UtilitiesUnit || s == Step::CodecLibraryPlugIn ||
           s == Step::RodavoPlugIn || s == Step::LanguageLibrary || s == Step::GlobalSettings;
}
// JPEG2000Glue and ImageMagickPlugIn are stop-only but not built in: a unit may register a stop
// routine for them, but no start routine.
bool IsStopOnly(Step s) {
    return s == Step::JPEG2000Glue || s == Step::CodecLibraryPlugIn || s == Step::RodavoPlugIn ||
           s == Step::ImageMagickPlugIn || s == Step::LanguageLibrary || s == Step::GlobalSettings;
}

// A null routine means there is nothing to call; the step is still traced.
struct TSlot {
    TRSStaticUnitProc Start = nullptr;
    TRSStaticUnitProc Stop = nullptr;
};

// Everything below is guarded by the start lock.
struct TChainState {
    TCriticalSection Lock;
    std::string Marker;
    int32_t Counter = 0;
    // True only while the lock is held, so a caller that gets the lock and finds it true is a
    // routine of the chain calling back.
    bool Running = false; // a start or stop chain is executing on the owning thread
    std::array<TSlot, StaticUnitStepCount> Slots{};
    TRSStaticUnitTrace Trace;
    // Exists from the start of UtilitiesUnit to its stop, and is null outside that span.
    std::unique_ptr<TCriticalSection> UtilitiesLock;
};

// Lives for the whole process (never destroyed), so a stop during process exit still
// finds its lock.
TChainState& ChainState() {
    static auto* state = new TChainState;
    return *state;
}

constexpr const char* kMarker = "STATICINIT";

// --- Built-in steps of this library ---------------------------------------------------

// The utilities' GUI part (rs_foundation_gui) when the program started it: constant-
// initialised, so a registration from a static constructor finds them in place.
TRSStaticUnitProc gUtilitiesGuiStart = nullptr;
TRSStaticUnitProc gUtilitiesGuiStop = nullptr;

// The GUI routine runs last, when the settings have been requested and the lock exists.
void UtilitiesStart(TChainState& st) {
    GetGlobalSettings();
    st.UtilitiesLock = std::make_unique<TCriticalSection>();
    if (gUtilitiesGuiStart)
        gUtilitiesGuiStart();
}

// Mirrors the start: the GUI part stops while the utilities' lock still exists.
void UtilitiesStop(TChainState& st) {
    if (gUtilitiesGuiStop)
        gUtilitiesGuiStop();
    st.UtilitiesLock.reset();
}

void RunStart(TChainState& st, Step s) {
    // Reported before the step runs, so a step that throws has already appeared in the trace.
    if (st.Trace)
        st.Trace(s, true);
    switch (s) {
    case Step::DefinitionsUnit:
        return;
    case Step::UtilitiesUnit:
        UtilitiesStart(st);
        return;
    default:
        if (auto p = st.Slots[static_cast<size_t>(s)].Start)
            p();
        return;
    }
}

void RunStop(TChainState& st, Step s) {
    if (st.Trace)
        st.Trace(s, false);
    switch (s) {
    case Step::DefinitionsUnit:
        return;
    case Step::UtilitiesUnit:
        UtilitiesStop(st);
        return;
    case Step::CodecLibraryPlugIn:
        UnloadRSLib();
        return;
    case Step::RodavoPlugIn:
        UnloadDEVaroru();
        return;
    case Step::LanguageLibrary:
        FreeLanguageLibrary();
        return;
    case Step::GlobalSettings:
        FreeGlobalSettings();
        return;
    default:
        if (auto p = st.Slots[static_cast<size_t>(s)].Stop)
            p();
        return;
    }
}

// Runs the stop chain. With a start that failed, only the steps whose start completed
// (and the stop-only steps, which free what was created on demand) are stopped.
// Returns the first exception of a stop routine; every step runs regardless.
std::exception_ptr Teardown(TChainState& st, const bool* started) {
    // A null started means a regular stop of all steps. If BitmapUnit, the seventh, throws during
    // a start, the six before it are stopped along with the stop-only steps, but BitmapUnit itself
    // is not.
    std::exception_ptr first;
    for (Step s : kStopOrder) {
        if (started && !IsStopOnly(s) && !started[static_cast<size_t>(s)])
            continue;
        try {
            RunStop(st, s);
        } catch (...) {
            // Later exceptions are dropped in favour of the first; the loop goes on so that one
            // failing step doesn't keep the others from being stopped.
            if (!first)
                first = std::current_exception();
        }
    }
    // Reset even after errors, so the next StartStaticUnits runs the whole chain again.
    st.Marker.clear();
    st.Counter = 0;
    return first;
}

// Clears the running flag whatever happens.
struct TRunningGuard {
    // Refers to the state's own flag. Callers create the guard after taking the lock, so the flag
    // is cleared before the lock is released.
    bool& Flag;
    explicit TRunningGuard(bool& f) : Flag(f) { Flag = true; }
    ~TRunningGuard() { Flag = false; }
};

// Called with the lock held. Without it, a step routine that starts or stops the units would begin
// a second chain inside the first.
void CheckNotRunning(const TChainState& st) {
    if (st.Running)
        throw ERSException(SStartStopReentered());
}

} // namespace

// The pair must be in place before the first start, because the chain reads it when UtilitiesUnit
// starts. It takes no lock.
void SetUtilitiesGuiSteps(TRSStaticUnitProc StartProc, TRSStaticUnitProc StopProc) {
    gUtilitiesGuiStart = StartProc;
    gUtilitiesGuiStop = StopProc;
}

void RegisterStaticUnit(TRSStaticUnitStep Step, TRSStaticUnitProc StartProc, TRSStaticUnitProc StopProc) {
    const auto i = static_cast<size_t>(Step);
    // The range check also protects the slot index below, since any number can be cast to the
    // enumeration.
    if (i >= static_cast<size_t>(StaticUnitStepCount) || IsBuiltIn(Step))
        throw ERSException(SStartStepBuiltIn());
    if (StartProc && IsStopOnly(Step))
        throw ERSException(SStartStepNoRoutine());
    auto& st = ChainState();
    TCriticalSectionGuard guard(st.Lock);
    TSlot& slot = st.Slots[i];
    // Comes before the check for a running chain, so registering the same pair again is accepted
    // even while the units are started.
    if (slot.Start == StartProc && slot.Stop == StopProc)
        return;
    // A pair exchanged now would have its stop routine run without its start routine ever having
    // run.
    if (st.Counter > 0 || st.Running)
        throw ERSException(SRegisterWhileStarted());
    slot = TSlot{StartProc, StopProc};
}

void UnregisterStaticUnit(TRSStaticUnitStep Step) {
    const auto i = static_cast<size_t>(Step);
    // Registration throws for such a step; here there is simply nothing to remove.
    if (i >= static_cast<size_t>(StaticUnitStepCount) || IsBuiltIn(Step))
        return;
    auto& st = ChainState();
    TCriticalSectionGuard guard(st.Lock);
    if (st.Counter > 0 || st.Running)
        throw ERSException(SUnregisterWhileStarted());
    st.Slots[i] = TSlot{};
}

// Two starts run the chain once and leave the count at 2, so two stops are needed. The count rises
// only after the chain has succeeded and is still 0 while it runs.
void StartStaticUnits() {
    auto& st = ChainState();
    TCriticalSectionGuard guard(st.Lock);
    CheckNotRunning(st);
    if (st.Counter == 0) {
        TRunningGuard running(st.Running);
        st.Marker = kMarker;
        bool started[StaticUnitStepCount] = {};
        try {
            for (Step s : kStartOrder) {
                RunStart(st, s);
                // Set after the routine returns, so a step that throws counts as not started.
                started[static_cast<size_t>(s)] = true;
            }
        } catch (...) {
            // Undo what started, so that the next start begins from a clean state.
            Teardown(st, started);
            // Rethrows the start's own failure; exceptions from the teardown are ignored so they
            // can't hide it.
            throw;
        }
    }
    ++st.Counter;
}

void StopStaticUnits() {
    auto& st = ChainState();
    TCriticalSectionGuard guard(st.Lock);
    CheckNotRunning(st);
    // A stop without a matching start does nothing.
    if (st.Marker != kMarker || st.Counter <= 0)
        return;
    // From 2 to 1 only the count changes; from 1 to 0 the chain runs.
    if (--st.Counter > 0)
        return;
    std::exception_ptr error;
    {
        TRunningGuard running(st.Running);
        error = Teardown(st, nullptr);
    }
    // Thrown after the running flag is cleared. The units count as stopped by then, so another
    // call won't repeat the chain.
    if (error)
        std::rethrow_exception(error);
}

bool StaticUnitsStarted() {
    auto& st = ChainState();
    TCriticalSectionGuard guard(st.Lock);
    return st.Counter > 0;
}

int32_t StaticUnitsStartCount() {
    auto& st = ChainState();
    TCriticalSectionGuard guard(st.Lock);
    return st.Counter;
}

std::string StaticUnitsMarker() {
    auto& st = ChainState();
    TCriticalSectionGuard guard(st.Lock);
    return st.Marker;
}

// An empty Trace switches tracing off. The routine is called with the start lock held.
void SetStaticUnitsTrace(TRSStaticUnitTrace Trace) {
    auto& st = ChainState();
    TCriticalSectionGuard guard(st.Lock);
    st.Trace = std::move(Trace);
}

// An exception leaving a destructor would end the program, so errors of the stop chain are dropped
// here. Call StopStaticUnits directly to see them.
TRSStaticUnitsScope::~TRSStaticUnitsScope() {
    try {
        StopStaticUnits();
    } catch (...) {
    }
}

// Half a cosine wave rising from 0 at index 0 through 64 at 127 and 128 to 128 at 255. Computed on
// the first call and shared afterwards.
const std::array<int32_t, 256>& GetCosineRamp() {
    static const std::array<int32_t, 256> ramp = [] {
        std::array<int32_t, 256> r{};
        for (int i = 0; i < 256; ++i)
            r[i] = static_cast<int32_t>(Round(64.0 - std::cos(i * std::numbers::pi / 255.0) * 64.0));
        return r;
    }();
    return ramp;
}

// The start lock covers only the fetching of the pointer. It is null before the start, and callers
// must not keep it beyond the last stop, which destroys the object.
TCriticalSection* UtilitiesLock() {
    auto& st = ChainState();
    TCriticalSectionGuard guard(st.Lock);
    return st.UtilitiesLock.get();
}

bool GestureAPIAvailable() {
    return false;
}

// False means there is no canvas; an empty rectangle counts as done and draws nothing.
bool FillGradientRect(const TRect& Rect, TCanvas* Canvas, TColor BeginColor, TColor EndColor, bool Vertical) {
    if (!Canvas)
        return false;
    if (Rect.Right <= Rect.Left || Rect.Bottom <= Rect.Top)
        return true;
    // System colours are turned into plain RGB first, as the channels are cut out of the value by
    // shifting.
    const uint32_t c0 = static_cast<uint32_t>(ColorToRGB(BeginColor));
    const uint32_t c1 = static_cast<uint32_t>(ColorToRGB(EndColor));
    // Computed in 64 bits, because the difference of two extreme 32-bit coordinates doesn't fit
    // into 32.
    const int64_t n = Vertical ? int64_t(Rect.Bottom) - Rect.Top : int64_t(Rect.Right) - Rect.Left;
    auto channel = [&](int shift, int64_t i) {
        const int64_t a = (c0 >> shift) & 0xFF, b = (c1 >> shift) & 0xFF;
        // Dividing by n - 1 makes the last line hit the end colour exactly: 0 to 255 over 5 lines
        // gives 0, 63, 127, 191, 255. A single line takes the start colour, which also avoids
        // dividing by zero.
        return static_cast<uint32_t>(n <= 1 ? a : a + (b - a) * i / (n - 1));
    };
    // One solid line per step, drawn with a solid brush and no pen; the canvas's own brush
    // comes back afterwards.
    TBrush saved;
    saved.Assign(Canvas->Brush());
    Canvas->Brush().SetStyle(TBrushStyle::bsSolid);
    for (int64_t i = 0; i < n; ++i) {
        Canvas->Brush().SetColor(
            static_cast<TColor>(channel(0, i) | channel(8, i) << 8 | channel(16, i) << 16));
        const int32_t k = static_cast<int32_t>(i);
        // Right and Bottom are exclusive, so each rectangle is one pixel thick and neighbours
        // neither overlap nor leave gaps.
        Canvas->FillRect(Vertical ? TRect{Rect.Left, Rect.Top + k, Rect.Right, Rect.Top + k + 1}
                                  : TRect{Rect.Left + k, Rect.Top, Rect.Left + k + 1, Rect.Bottom});
    }
    Canvas->Brush().Assign(saved);
    return true;
}

// --- Print log ------------------------------------------------------------------------------

namespace {

// An empty FileName means logging is off. A name with a closed File is the state after a failed
// write; the next write opens the file again.
struct TPrintLog {
    std::mutex Lock;
    std::string FileName;
    std::ofstream File;
};

TPrintLog& PrintLog() {
    static auto* log = new TPrintLog;
    return *log;
}

} // namespace

void SetPrintLogFile(const std::string& FileName) {
    auto& log = PrintLog();
    std::lock_guard guard(log.Lock);
    if (log.File.is_open())
        log.File.close();
    // Cleared before the new file is opened and set only on success, so a failed open leaves
    // logging off.
    log.FileName.clear();
    if (FileName.empty())
        return;
    // Truncates: choosing a log file, even the same one again, starts it empty.
    log.File.open(FileName, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!log.File.is_open())
        throw EInOutError(SPrintLogCreateError(FileName));
    log.FileName = FileName;
}

std::string PrintLogFile() {
    auto& log = PrintLog();
    std::lock_guard guard(log.Lock);
    return log.FileName;
}

void WritePrintLog(const std::string& Text) {
    auto& log = PrintLog();
    std::lock_guard guard(log.Lock);
    if (log.FileName.empty())
        return;
    if (!log.File.is_open()) {
        log.File.clear();
        // Appends, unlike SetPrintLogFile, so that lines written before the failure are kept.
        log.File.open(log.FileName, std::ios::out | std::ios::app | std::ios::binary);
        if (!log.File.is_open())
            throw EInOutError(SPrintLogOpenError(log.FileName));
    }
    // Taken once for both parts, so date and time can't fall on different sides of midnight.
    const TDateTime now = Now();
    log.File << FormatDateTime("yyyy-mm-dd", now) << ' ' << FormatDateTime("hh:nn:ss", now) << " : " << Text
             << '\n';
    // Pushes the line out now, so that a write error shows in the check below and not at some
    // later call.
    log.File.flush();
    if (!log.File) {
        // Closes the file but keeps the name, which lets the next call try again.
        log.File.close();
        throw EInOutError(SPrintLogWriteError(log.FileName));
    }
}

} // namespace rs
