#pragma once
// The start and stop chain of the components' process-wide state.
//
// StartStaticUnits creates, and StopStaticUnits destroys, everything the components keep
// per process: the settings object, the cosine ramp, the utilities' lock, the state of
// the higher libraries' units (bitmap, codecs, view, processing ...) and the plug-in
// libraries. Both are use-counted under one lock: only the first start and the stop that
// matches the last start do the work, so several clients may start the components.
//
// The chain runs fixed steps in a fixed order (TRSStaticUnitStep). The steps of this
// library are built in; each higher library fills its own steps by calling
// RegisterStaticUnit from its explicit init function (for example RegisterCodecsUnits),
// which the program calls before StartStaticUnits. No static constructor does it, so a
// library never starts behind the program's back. An empty step is skipped.
//
// A program starts the components once at the top of main (TRSStaticUnitsScope) and the
// scope's end stops them.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "graphics_types.h"
#include "locks.h"

namespace rs {

class TCanvas;

// The steps of the chain. The ordinal is only an identity; the order in which they run
// is fixed by StartStaticUnits and StopStaticUnits.
enum class TRSStaticUnitStep : uint8_t {
    DrawingCanvasUnit = 0,   // drawing canvas and its graphics-library lock
    DefinitionsUnit = 1,     // shared definitions: nothing to do (built in)
    UtilitiesUnit = 2,       // settings object, cosine ramp, utilities' lock (built in)
    VectorEditorUnit = 3,    // vector-object editor: clipboard format, class registry
    FormattedTextUnit = 4,   // formatted text control: clipboard format
    IOComponentUnit = 5,     // I/O component unit
    BitmapUnit = 6,          // bitmap unit: LZW coders, file-format registry, plug-in list
    ProcessingUnit = 7,      // processing unit: tables, registries, clipboard formats
    ImageViewUnit = 8,       // image view unit: the settings' grid pen
    FaxCodecUnit = 9,        // fax codec: run-length code trees
    GestureBinding = 10,     // touch-gesture functions of the window system
    JPEG2000Glue = 11,       // stop only: JPEG 2000 library clean-up
    CodecLibraryPlugIn = 12, // stop only: unload the codec plug-in library (built in)
    RodavoPlugIn = 13,       // stop only: unload the rodavo plug-in library (built in)
    ImageMagickPlugIn = 14,  // stop only: the ImageMagick bridge's finalisation
    LanguageLibrary = 15,    // stop only: unload the language library (built in)
    GlobalSettings = 16,     // stop only: destroy the settings object (built in)
};
constexpr int32_t StaticUnitStepCount = 17;

// A start or stop routine of a unit.
using TRSStaticUnitProc = void (*)();

// Fills the step's slot with the unit's routines (either may be null). Registering the
// same pair again does nothing, so an init function may run more than once. Raises
// ERSException for a built-in step, for a start routine on a stop-only step, and for a
// different pair while the components are started (its start would never have run).
void RegisterStaticUnit(TRSStaticUnitStep Step, TRSStaticUnitProc StartProc, TRSStaticUnitProc StopProc);
// Empties the step's slot; raises ERSException while the components are started.
void UnregisterStaticUnit(TRSStaticUnitStep Step);
// The GUI part of the utilities step (the display queries and the dialog font of
// rsutils_gui), run at the end of its start and the beginning of its stop. Filled by
// RegisterFoundationGui (rs_foundation_gui); a program that draws nothing leaves it empty.
void SetUtilitiesGuiSteps(TRSStaticUnitProc StartProc, TRSStaticUnitProc StopProc);

// Starts the components (the first call does the work; later ones only count). When a
// start routine raises, the routines already started are stopped again in the stop
// order (their exceptions discarded), the state stays "stopped" and the exception
// propagates: the next call tries the whole start again. Thread-safe. Raises
// ERSException when called from inside a start or stop routine.
void StartStaticUnits();
// Matches one StartStaticUnits; the stop that matches the last start runs the stop
// routines and frees the state. A stop while stopped does nothing. A stop routine that
// raises does not stop the teardown: the others run, the state is freed, and then the
// first exception propagates. Thread-safe.
void StopStaticUnits();

// True while the components are started; the number of starts not yet stopped.
bool StaticUnitsStarted();
int32_t StaticUnitsStartCount();
// The start marker: "STATICINIT" while started, empty otherwise.
std::string StaticUnitsMarker();

// Diagnostics: called with each step just before the chain runs it (Starting True in the
// start chain, False in the stop chain), built-in and empty steps included. Called under
// the start lock; null removes it.
using TRSStaticUnitTrace = std::function<void(TRSStaticUnitStep Step, bool Starting)>;
void SetStaticUnitsTrace(TRSStaticUnitTrace Trace);

// Starts the components for its lifetime: StartStaticUnits in the constructor,
// StopStaticUnits in the destructor (an exception there is discarded).
class TRSStaticUnitsScope {
  public:
    TRSStaticUnitsScope() { StartStaticUnits(); }
    ~TRSStaticUnitsScope();
    TRSStaticUnitsScope(const TRSStaticUnitsScope&) = delete;
    TRSStaticUnitsScope& operator=(const TRSStaticUnitsScope&) = delete;
};

// The cosine ramp of the blend operations: entry i = Round(64 - Cos(i * Pi / 255) * 64),
// rising along a half cosine from 0 (entry 0) through 64 (entries 127, 128) to 128
// (entry 255). Constant; valid whether or not the components are started.
const std::array<int32_t, 256>& GetCosineRamp();

// The utilities' lock, present while the components are started (nil otherwise).
TCriticalSection* UtilitiesLock();

// False: this platform has no touch-gesture functions bound by the components.
bool GestureAPIAvailable();

// Fills Rect (right and bottom exclusive) on Canvas with a two-colour linear gradient: the
// begin colour in the first column (Vertical: the first row), the end colour in the last,
// every channel interpolated in between (truncated). System colours are resolved first.
// False when there is no canvas; an empty rectangle paints nothing and answers true.
bool FillGradientRect(const TRect& Rect, TCanvas* Canvas, TColor BeginColor, TColor EndColor, bool Vertical);

// The print log. Setting a file name creates or truncates that file (raising
// EInOutError when it cannot be created); an empty name closes the log.
void SetPrintLogFile(const std::string& FileName);
std::string PrintLogFile();
// Appends one line "<date> <time> : <Text>" (date yyyy-mm-dd, time hh:nn:ss, local) and
// flushes it, when a log file is set. Raises EInOutError when the line cannot be written.
void WritePrintLog(const std::string& Text);

} // namespace rs
