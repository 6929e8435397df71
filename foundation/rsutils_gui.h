#pragma once
// The utilities that need the windowing layer: keyboard state, the shared dialog font and
// DPI scaling of controls, monitor sizes and window placement, the printer resets and the
// font property exchange. All of them belong to the main thread.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

#include "graphics_types.h"
#include "uitypes.h"

namespace rs {

class TControl;
class TWinControl;
class TCustomForm;
class TFont;
class TBitmap;
struct TFormControl;
enum class TFormGlyph : uint8_t;

// A dialog's buttons with their pictures: each shows its glyph only while the global
// UseButtonGlyphsInDialogs is on and the screen is not scaled (at most 96 pixels an inch);
// otherwise none.
void SetDialogButtonGlyphs(std::initializer_list<std::pair<TFormControl*, TFormGlyph>> Buttons);

// True while Key is held down (as the process's windows have seen it).
bool IsKeyDown(TVirtualKey Key);
// Ctrl, Shift and Alt as they are now.
TShiftState GetShiftState();

// The shared dialog font, held by the settings' DefaultDialogFont: made on first use as a
// copy of the screen's icon font, with the base height DefaultDialogFont_Height :=
// -(icon font points) * 96 / 72. On every call, with the settings' AutoScale rsdsDisabled
// or rsdsEnabled, its Height becomes Trunc(base height * GetDPIScale(Control)); the other
// AutoScale values leave it. The font lives until FreeDefaultDialogFont (the stop chain).
TFont& GetDialogFont(TWinControl* Control);
// Frees the shared dialog font and clears the settings' reference to it.
void FreeDefaultDialogFont();

// Control's current pixels per inch / 96; 1 for nullptr or with AutoScale
// rsdsDisabledInternalEx.
double GetDPIScale(const TControl* Control);
// True when there is an active form and it is shown at other than 96 pixels per inch.
bool ActiveFormIsScaled();
// Sets Control's bounds to values given for 96 pixels per inch, each multiplied by the
// scale and truncated: the active form's scale with UseActiveForm (when there is an
// active form), else GetDPIScale(Control).
void SetScaledBounds(TControl* Control, int32_t Left, int32_t Top, int32_t Width, int32_t Height,
                     bool UseActiveForm = false);

// Width and height of the monitor that shows Form (the active form for nullptr); of the
// primary screen when there is no form.
void GetMonitorSize(const TCustomForm* Form, int32_t& Width, int32_t& Height);
// Limits the form to its monitor's size and centres it (FitFormToMonitorBounds).
void FitFormToMonitor(TCustomForm* Form);
// Centres a dialog window on the monitor of the active form, else of the main form, else
// the first monitor, without resizing it; the settings' DefDialogCenter hook, when set,
// does the placing instead (it receives &Wnd).
void CenterDialogWindow(TWinControl& Wnd);
// Moves the window to (X, Y), pulled left or up so that it does not pass the right or
// bottom edge of that same monitor.
void PlaceWindowOnMonitor(TWinControl& Wnd, int32_t X, int32_t Y);

// Selects the printer's current device again with the driver's defaults, keeping the
// number of copies, the orientation and the print title.
void ResetPrinterDevMode();
// Name of the selected printer; empty when there is none or the list cannot be read.
std::string GetSelectedPrinterName();

// Installs the windowing layer's answers to GetDisplayRotation (the primary monitor's
// rotation) and PrimaryMouseButtonDown (the window system already maps a swapped primary
// button to the left one); RemoveDisplayQueries takes them away. The start and stop
// chain calls them (through the steps RegisterFoundationGui fills).
void InstallDisplayQueries();
void RemoveDisplayQueries();

// The start of foundation's GUI part (rs_foundation_gui): starts the platform's GUI part
// (RegisterGuiPlatform) and fills the utilities' GUI steps of the start chain (the display
// queries, and the dialog font freed at the stop). A program that draws or shows dialogs
// calls it once at start-up, before StartStaticUnits; idempotent.
void RegisterFoundationGui();

// Exchanges charset, colour, height, name and style of two fonts.
void SwapFontProperties(TFont& A, TFont& B);

// The painted dialog backgrounds. Both make Bitmap a 24-bit Width x Height bitmap (an
// empty one when either side is below 1) and fill it through its rows, so any thread may paint a bitmap that
// no other thread uses.
// Paper: horizontal lines repeating every four rows, row r in grey level (240, 251, 255,
// 251)[r mod 4] (GaussianCurve (4, 130, 255, Sigma 0.5), truncated).
void PaintPaperBackground(TBitmap& Bitmap, int32_t Width, int32_t Height);
// Brushed metal: column x is grey Trunc(GaussianCurve (Width, 160, 208, Sigma 3)[x]) plus
// an offset 0..10 that changes at random, after runs of more than 100 pixels counted on
// from row to row, which draws the streaks. The random source is a private generator
// started from the same seed on every call, so the same size gives the same picture.
void PaintMetalBackground(TBitmap& Bitmap, int32_t Width, int32_t Height);

} // namespace rs
