#pragma once
// Owner-drawn picker entries (shape, colour or gradient, line-end shape, image list),
// tiling a picture over an area, and image lists filled from the program's PNG resources.
// The routines draw on the class-library canvas (TCanvas) and keep no state.
//
// Entry layout: W x H is the rectangle's size; the preview square has the side
// s = min(W - 6, H - 6) at (Left + 3, Top + (H - s) div 2) and the caption starts at
// Left + s + 8, vertically centred. The rectangle is first filled with the canvas's brush
// (the caller has set the list's selection colour); a disabled entry is drawn in the
// system's grey-text colour.
#include <cstdint>
#include <functional>
#include <string>

#include "graphics_types.h"
#include "rsdefs.h"
#include "rssettings_types.h"
#include "rsxlayers_draw.h"

namespace rs {

class TBitmap;
class TCanvas;
class TComboBox;
class TCustomImageList;
class TObject;
class TRSBitmap;

// Caption = the shape's name (when ShowText); preview = the catalogue shape in the square
// (aspect kept where the shape has a natural ratio), no border, filled with FillColor.
void DrawShapeListItem(TCanvas& Canvas, const TRect& Rect, bool Enabled, TRSShape Shape, TColor FillColor,
                       bool ShowText);
// Caption = Text (when not empty); preview = the square filled from StartColor to EndColor
// in Gradient's direction (StartColor alone for gpgNone); disabled: grey text to silver.
void DrawGradientListItem(TCanvas& Canvas, const TRect& Rect, bool Enabled, TRSGDIPlusGradient Gradient,
                          TColor StartColor, TColor EndColor, const std::string& Text);
// The caption of a line-end shape in the message language ("None", "Arrow", "Circle",
// "Diamond", "Arrow 2", "Reverse Arrow", "Bar", "Dot" in English).
std::string LineEndShapeCaption(TRSLineEndShape Kind);
// A horizontal sample line with the end shape at its end (AtEnd) or start, caption after it.
void DrawLineEndShapeItem(TCanvas& Canvas, const TRect& Rect, bool Enabled, TRSLineEndShape Kind,
                          TColor LineColor, TColor FillColor, bool ShowText, bool AtEnd);
// The picture ImageIndex of ImageList (greyed when disabled) and the caption shortened with
// "..." to the room left; without list or with a negative index the caption alone.
void DrawImageListItem(TCanvas& Canvas, const TRect& Rect, bool Enabled, const std::string& Text,
                       const TCustomImageList* ImageList, int32_t ImageIndex);

// Raises the item height of an csOwnerDrawFixed combo box to at least its font's text height
// plus twice the border height (the settings' BorderY); other styles are left alone and
// errors are ignored.
void AdjustComboItemHeight(TComboBox& ComboBox);
// Adds empty entries until the box holds Count; never removes any.
void PadComboItems(TComboBox& ComboBox, int32_t Count);

// Repeats the picture from (0, 0) over Width x Height; nothing for a missing or empty one.
void TileBitmap(TCanvas& Canvas, int32_t Width, int32_t Height, TBitmap* Bitmap);
void TileGraphic(TCanvas& Canvas, int32_t Width, int32_t Height, TRSBitmap* Graphic);
// A dialog's background by the settings' DialogBackgroundStyle: paper or brushed metal at
// Width x Height, the DialogBackgroundImage tiled, or nothing for the default style.
void PaintDialogBackground(TCanvas& Canvas, int32_t Width, int32_t Height);

// Appends the bitmap to the list: its pixels and its alpha channel (opaque without one).
void AddBitmapToImageList(TRSBitmap& Bitmap, TCustomImageList& ImageList);

// Hue, saturation and lightness shift of a whole bitmap (degrees, percent, percent). The
// image-processing library installs it; FillImageListFromResources changes no colours
// while it is unset.
using TRSImageListColorAdjust =
    std::function<void(TRSBitmap& Bitmap, int32_t HueShift, int32_t SaturationShift, int32_t LightnessShift)>;
void SetImageListColorAdjust(TRSImageListColorAdjust Adjust);

// The resource name of picture Id drawn for Size x Size lists: "<Id>@<Size>" ("2005@36").
std::string SizedPictureResourceName(int32_t Id, int32_t Size);

// Empties ImageList, sizes it ListSize x ListSize (SourceSize when ListSize < 1) with
// 32-bit depth, and adds the PNG resources (RT_RCDATA) FirstID .. LastID: resampled to
// the list size with rfFastLinear (Resample) or centred on a transparent square; a picture
// that also comes as a form drawn for the list size (SizedPictureResourceName) is taken in
// that form, and one resampled up from SourceSize starts from its form at 3/2 x SourceSize
// when there is one; colours
// changed by Adjust (0 none; -999, -998, -990 grey with lightness -5, -20, +10; -997 a new
// hue per picture from -160 in steps of 27, wrapping below 180; other values a hue turn);
// then Callback (Sender = the list's owner) and the settings' OnAddToolbarButtonImage may
// change or replace each picture. An id without a readable PNG resource adds a transparent
// picture, so indices keep following the ids. LastID below FirstID only empties and sizes.
void FillImageListFromResources(int32_t FirstID, int32_t LastID, int32_t SourceSize,
                                TCustomImageList& ImageList, int32_t ListSize, int32_t Adjust,
                                const TRSAddButtonImageEvent& Callback, bool Resample);

} // namespace rs
