#pragma once
// The painted controls of the toolbars (the toolbar makes them, rsxtoolbars_controls.cpp):
// the zoom, brush-size and border-width value boxes, the
// colour swatches of the brush, the layer border, fill and font and the rich edit's font, the
// font name-and-size boxes, and the separator boxes between groups. Each is a paint box with
// its button ID as Tag, the catalogue's width and hint and the toolbar's ButtonHeight; it
// paints what the attached view or editor holds now, in the style's colours, and acts on a
// click. The application has the first word on both: a paint first asks the toolbar's
// ButtonUpdate and a click its ButtonExecute, and a Handled answer stops the built-in paint
// (a swatch then shows the button face) or click.
//
// The painting routines and the faces are plain functions, so a test paints a control into a
// bitmap and checks the geometry. Also here: the rich-edit alignment drop-down (6012), whose
// menu and picture follow the editor's paragraph alignment.
#include <cstdint>
#include <string>

#include "graphics_types.h"

namespace rs {

class TCanvas;
class TControl;
class TPopupMenu;
class TRastrumView;
class TRSRichEdit;
class TWinControl;

// Button IDs of the painted controls.
namespace RSOwnerDrawnID {
inline constexpr int32_t ZoomBox = 1008;
inline constexpr int32_t BrushColor = 1034;
inline constexpr int32_t BrushSize = 1039;
inline constexpr int32_t LayerBorderColor = 2013;
inline constexpr int32_t LayerBorderWidth = 2014;
inline constexpr int32_t LayerFillColor = 2017;
inline constexpr int32_t LayerFont = 2026;
inline constexpr int32_t LayerFontColor = 2028;
inline constexpr int32_t RichEditFont = 6006;
inline constexpr int32_t RichEditFontColor = 6008;
} // namespace RSOwnerDrawnID

// Width of a separator box between two groups.
inline constexpr int32_t RSSeparatorBoxWidth = 6;

enum class TRSOwnerDrawnLook : uint8_t { odlColorSwatch, odlValueBox, odlNameSizeBox };

// What a painted control shows now.
struct TRSOwnerDrawnFace {
    TRSOwnerDrawnLook Look = TRSOwnerDrawnLook::odlValueBox;
    // Swatches: the colour, clNone for none; a disabled swatch shows the button face.
    TColor Color = clNone;
    bool Enabled = true;
    // Value boxes: the value; name-and-size boxes: the name.
    std::string Text;
    // Name-and-size boxes: the size.
    std::string Size;
};

// The look of control ID (value box for an ID that is no painted control).
TRSOwnerDrawnLook RSOwnerDrawnLook(int32_t ID);
// What control ID shows for the toolbar's view or editor (either may be null).
TRSOwnerDrawnFace RSOwnerDrawnFace(int32_t ID, TRastrumView* View, TWinControl* Edit);

// The style's colours the controls paint in: the button face, the outlines (button shadow)
// and the text (window text); the system colours when no style replaces them.
TColor RSToolbarFaceColor();
TColor RSToolbarShadowColor();
TColor RSToolbarTextColor();

// Geometry of the painting routines, for a control of Width x Height:
// the swatch's rectangle runs from (5, m) to (Width - 5, Height - m);
int32_t RSSwatchMargin(int32_t Width, int32_t Height);
// the outline of a value box from (2, m) to (Width - 5, Height - m), for the text height;
int32_t RSValueBoxMargin(int32_t Height, int32_t TextHeight);
// the right cell of a name-and-size box is this wide at the button scale.
int32_t RSNameSizeCellWidth(double Scale);

// Painting routines on a canvas of Width x Height, in the style's colours (button face,
// button shadow, window text). Scale is the toolbar's button scale: the font (the shared
// dialog font) and the value box's pen grow with it.
void RSPaintColorSwatch(TCanvas& Canvas, int32_t Width, int32_t Height, TColor Color, bool Enabled);
void RSPaintValueBox(TCanvas& Canvas, int32_t Width, int32_t Height, const std::string& Text, double Scale);
void RSPaintNameSizeBox(TCanvas& Canvas, int32_t Width, int32_t Height, const std::string& Name,
                        const std::string& Size, double Scale);
void RSPaintSeparatorBox(TCanvas& Canvas, int32_t Width, int32_t Height);
void RSPaintOwnerDrawn(TCanvas& Canvas, int32_t Width, int32_t Height, const TRSOwnerDrawnFace& Face,
                       double Scale);
// Text as it fits MaxWidth pixels in the canvas font: itself when it fits, else shortened
// one character at a time until it and "..." fit, with "..." appended.
std::string RSShortenToWidth(const TCanvas& Canvas, const std::string& Text, int32_t MaxWidth);
// The canvas font of the value and name-and-size boxes: the dialog font at the scale, in the
// style's window-text colour.
void RSSelectBoxFont(TCanvas& Canvas, double Scale);

// The click rule of painted control ID of a view's toolbar (Sender: the control), after the
// application had its say: acts on View and answers the ID to tell the view's OnActionExecute
// with (0: none).
int32_t RSOwnerDrawnViewClick(TRastrumView& View, TControl& Sender, int32_t ID);
// The same for the font boxes of a rich-edit toolbar (Edit: the attached editor, any control):
// the dialog below Sender, then the focus back to the editor.
void RSOwnerDrawnEditClick(TWinControl* Edit, TControl& Sender, int32_t ID);

// The alignment drop-down of a rich-edit toolbar: the menu's four checkable items (left,
// right, centre, justify; the current one checked; choosing one sets the paragraph's
// alignment and focuses the editor), the click on the button (the next alignment in that
// order, after justify left again) and the picture of the current alignment.
void RSFillAlignmentMenu(TPopupMenu& Menu, TRSRichEdit& Edit);
void RSStepAlignment(TRSRichEdit& Edit);
int32_t RSAlignmentImageIndex(TRSRichEdit& Edit);

} // namespace rs
