#pragma once
// Small drawing routines the views share (bevels, text boxes, hint boxes, thumbnail
// shadow strips, Bezier points) and the standard dialogs as the components show them
// (colour, font, palette, open and save, placed next to a control, with filter handling;
// the filter, file and stream routines live in rsfilehelpers.h).
//
// The drawing and dialog routines belong to the main thread (class-library canvases and
// dialogs are GUI objects) and live in the bitmap folder's GUI library (rs_bitmap_gui). The
// pure routines (packing, Bezier points; rsdrawhelpers_geometry.cpp) stay in rs_bitmap and
// may be called from any thread.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "component.h"
#include "dialogs.h"
#include "graphics_types.h"
#include "painteddialog.h"
#include "rsdefs.h"
#include "rsfilehelpers.h"

namespace rs {

class TCanvas;
class TBitmap;
class TFont;
class TBrush;
class TStream;
class TStrings;
class TComponent;
class TControl;
class TWinControl;

// ---------------------------------------------------------------------------
// Packed screen positions (a dialog's Tag while it is shown).

// (X + 16000) + (Y + 16000) * 32767 for X and Y in -16000..16000; 0 (no position) for a
// coordinate outside that range. (-16000, -16000) also packs to 0.
int32_t PackScreenPos(int32_t X, int32_t Y);
// The inverse; 0 unpacks to (0, 0).
void UnpackScreenPos(int32_t Packed, int32_t& X, int32_t& Y);

// ---------------------------------------------------------------------------
// Drawing on class-library canvases (main thread).

// A 1-pixel bevel: from (Left, Bottom) up to (Left, Top) and on to (Right, Top) in
// TopLeftColor, then from (Left, Bottom) to (Right, Bottom) and up to (Right, Top - 1) in
// BottomRightColor (line ends excluded, as LineTo does). Leaves the pen solid, width 1,
// mode copy, in BottomRightColor.
void DrawBevel(TCanvas& Canvas, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom, TColor TopLeftColor,
               TColor BottomRightColor);

// A text box with a bevel whose background is saved first, so the caller can erase it by
// drawing SaveBitmap back at (X, Y). The box is the text extent + 12 each way, kept inside
// AreaWidth x AreaHeight (X and Y are raised to 0, then lowered to AreaWidth - W - 1 and
// AreaHeight - H - 1, and returned); SaveBitmap becomes a 24-bit W x H copy of the canvas
// there. The box is filled from (X + 6, Y + 6) with Brush, bevelled, and the text drawn at
// (X + 9, Y + 9) with Font. The canvas keeps Font and Brush.
void DrawTextBoxSaveUnder(TCanvas& Canvas, int32_t& X, int32_t& Y, const std::string& Text, const TFont& Font,
                          const TBrush& Brush, TBitmap& SaveBitmap, int32_t AreaWidth, int32_t AreaHeight,
                          TColor TopLeftColor, TColor BottomRightColor);

// The image view's hint: Caption in a box sized for the wider of Caption and WidthText
// (+ 16) and the caption's height, at (X + 6, Y + 6) (centred on X when Centered; X and Y
// raised to 0), filled and outlined with the settings' HintStyle colours and the caption
// drawn transparently. A HintStyle.Transparency below 255 draws the box half transparent
// through the drawing canvas. Font is the view's dialog font (GetDialogFont of the view).
void DrawHintBox(const TFont& Font, TCanvas& Canvas, int32_t X, int32_t Y, const std::string& Caption,
                 const std::string& WidthText, bool Centered);
// The same with the dialog font of View (GetDialogFont).
void DrawHintBox(TWinControl* View, TCanvas& Canvas, int32_t X, int32_t Y, const std::string& Caption,
                 const std::string& WidthText, bool Centered);

// The shadow strips of a framed thumbnail or image, right of and below the frame. The
// right band is W = X2 - X1 + 1 pixels wide, the bottom band H = Y2 - Y1 + 1 high.
// Style 1 fills the band with the canvas brush (from W below Y1 for the right strip, H
// right of X1 for the bottom one); style 2 darkens the pixels (about x0.20 next to the
// image up to x0.90 at the outer side, the far end cut diagonally); style 3 paints a grey
// gradient. Other styles draw nothing. Pixels inside Bitmap (when given and 24-bit, the
// canvas's own bitmap) are changed in its rows, others through the canvas.
void DrawShadowStripRight(TCanvas& Canvas, TBitmap* Bitmap, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2,
                          uint8_t Style);
void DrawShadowStripBottom(TCanvas& Canvas, TBitmap* Bitmap, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2,
                           uint8_t Style);

// ---------------------------------------------------------------------------
// Geometry.

// True when X lies between X1 and X2 and Y between Y1 and Y2, edges included, whatever
// the order of the corners.
bool PointInCorners(int32_t X, int32_t Y, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);

// Writes N points of the cubic Bezier curve P0..P3 at t = 1/N, 2/N, ..., 1 (t summed by
// adding 1/N; each coordinate rounded half to even). P0 itself is not written. At most
// Points.size() points are written; N < 1 writes nothing.
void BezierCurvePoints(const TPoint& P0, const TPoint& P1, const TPoint& P2, const TPoint& P3,
                       std::span<TPoint> Points, int32_t N);
// The same into a new vector of N points.
std::vector<TPoint> BezierCurvePoints(const TPoint& P0, const TPoint& P1, const TPoint& P2, const TPoint& P3,
                                      int32_t N);

// Darkens the outer rectangle (X, Y) - (X + W, Y + H) (edges included) around the inner
// rectangle (Left, Top, Right, Bottom): four bands are filled with black at transparency
// 150 through a TRSCanvas on Canvas (so without the antialiased back end, that is with the
// global UseGDIPlus setting off, they are filled solid black):
//   left   X .. Left + 1,         rows Y .. Y + H;
//   right  Right .. X + W,        rows Y .. Y + H;
//   top    Left + 2 .. Right - 1, rows Y .. Top + 1;
//   bottom Left + 2 .. Right - 1, rows Bottom + 1 .. Y + H.
// The pixels left clear are columns Left + 2 .. Right - 1 and rows Top + 2 .. Bottom (the
// inside of a frame drawn two pixels wide from Left, Top). Every pixel is darkened once:
// the top and bottom bands stop where the side bands begin, and each band is cut to the
// outer rectangle (an inner rectangle reaching past it darkens nothing outside). Nothing is
// drawn when Left >= Right or Top >= Bottom. Lives here rather than beside the other
// geometry routines because it draws through the drawing canvas. Main thread.
void ShadeOutsideRect(TCanvas& Canvas, int32_t X, int32_t Y, int32_t W, int32_t H, int32_t Left, int32_t Top,
                      int32_t Right, int32_t Bottom);

// A soft shadow around the rectangle (X1, Y1) - (X2, Y2) on a 24-bit bitmap: a grey mask
// 5 pixels larger on every side, 255 on the rectangle, is blurred (BlurGrayRect of
// rsblur.h, sigma 2.5), and every pixel of the bitmap within 5 pixels of the rectangle but
// outside X1..X2 - 1 x Y1..Y2 - 1 has its channels multiplied by 1 - mask / 255
// (truncated). False, and nothing drawn, for a bitmap that is not 24-bit or a mask that
// cannot be allocated.
bool DrawBlurredShadow(TBitmap& Bitmap, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);

// ---------------------------------------------------------------------------
// Standard dialogs, shown through the process's dialog service (dialogs.h). Main thread.

// The packed screen position of the control's bottom-left corner (its client origin on
// the screen, Y moved down by its height); 0 for nullptr or a component that is not a
// control.
int32_t PopupPosBelowControl(TComponent* Control);

// A colour dialog preset with Color and the settings' custom colours. When X or Y is not
// 0 the dialog window is moved to (X, Y) on its monitor as it is shown (the packed
// position rides in the dialog's Tag; a failure to place it is ignored). On OK Color
// becomes the chosen colour and the result is true. The dialog's custom colours are
// stored back into the settings whatever the outcome.
bool ExecuteColorDialog(TColor& Color, int32_t X = 0, int32_t Y = 0);
// The same placed just below Control (unplaced for nullptr or a non-control).
bool ExecuteColorDialogBelowControl(TColor& Color, TComponent* Control);
// A font dialog on a copy of Font, placed like the colour dialog; on OK Font takes the
// chosen font.
bool ExecuteFontDialog(TFont& Font, int32_t X = 0, int32_t Y = 0);

// An open dialog. DefaultFile (when given) supplies the file name and the initial folder,
// else InitialDir is the initial folder. The filter index is FilterIndex when FileType < 0,
// else the entry of that file type. After OK: with Files, Files receives every chosen name
// and the result is the dialog's file name; otherwise, with ofAllowMultiSelect, all chosen
// names joined by "|"; otherwise the file name. Cancel gives "".
std::string ExecuteOpenDialog(const std::string& Filter, const std::string& Title,
                              const std::string& InitialDir, const std::string& DefaultFile,
                              int32_t FilterIndex, int32_t FileType, const TOpenOptions& Options,
                              TStrings* Files = nullptr);
// A save dialog, the same except the filter index (the entry of DefaultFile's extension
// when a DefaultFile is given) and that a chosen name without an extension receives the
// extension of the chosen filter entry.
std::string ExecuteSaveDialog(const std::string& Filter, const std::string& Title,
                              const std::string& InitialDir, const std::string& DefaultFile,
                              int32_t FilterIndex, int32_t FileType, const TOpenOptions& Options);

// The palette dialog: up to 32 swatches a row of a caller's colour array; hovering marks a
// swatch, clicking it chooses its colour and closes the dialog. Laid out for the active
// form's resolution (client 528 x 177, swatches 16 pixels, at 96 pixels per inch), with a
// Cancel button at the bottom right. Shown through TPaintedDialog (painteddialog.h).
class TRastrumPaletteDialog : public TComponent {
  public:
    explicit TRastrumPaletteDialog(TComponent* AOwner = nullptr);
    ~TRastrumPaletteDialog() override;

    // The colours are not copied: Palette must stay valid while the dialog runs.
    void SetPalette(const TRGB* Palette, int32_t NumCol);
    int32_t NumCol() const { return fNumCol; }
    // Places the dialog at (PosX, PosY) when it fits on the screen there; (0, 0) and
    // positions that do not fit leave it centred.
    void SetCustomPos(int32_t PosX, int32_t PosY);
    // Shows the dialog modally; true when a swatch was clicked (SelCol holds its colour).
    // ERSException "Invalid Palette!" when no palette was set.
    bool Execute();

    // The chosen colour, -1 for none.
    TColor SelCol = ToColor(-1);

    // Layout and state.
    double Scale() const { return fScale; }
    int32_t ClientWidth() const;
    int32_t ClientHeight() const;
    TRect CancelBounds() const;
    int32_t SwatchSize() const;
    int32_t MouseCol() const { return fMouseCol; }
    bool Centered() const { return !fCustomPos; }
    TPoint Position() const { return TPoint{fLeft, fTop}; }
    // The dialog window while Execute runs (nullptr otherwise).
    TPaintedDialog* Window() const { return fWindow; }

    // The dialog's handlers (the window calls them): paints every swatch; marks the
    // swatch under (X, Y) and repaints when it changed; chooses the marked swatch.
    void Paint(TCanvas& Canvas);
    void MouseMove(int32_t X, int32_t Y);
    void Click();

  private:
    int32_t fMouseCol = -1;
    const TRGB* fPalette = nullptr;
    int32_t fNumCol = 0;
    double fScale = 1.0;
    bool fCustomPos = false;
    int32_t fLeft = 0;
    int32_t fTop = 0;
    TPaintedDialog* fWindow = nullptr;
};

// Shows a TRastrumPaletteDialog of the NumCol colours at (PosX, PosY) (see SetCustomPos);
// on a click Color becomes the swatch's colour and the result is true. ERSException
// "Invalid Palette!" for a null Palette.
bool ExecutePaletteDialog(TColor& Color, const TRGB* Palette, int32_t NumCol, int32_t PosX, int32_t PosY);

// The first window control on Component's owner chain (Component itself first), the
// window a dialog or an acquisition source is shown for; nullptr when there is none.
TWinControl* GetOwnerWindowHandle(TComponent* Component);

} // namespace rs
