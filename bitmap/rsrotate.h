#pragma once
// Turning whole images: exact quarter and half turns, nearest-neighbour rotation by any
// angle for every pixel format, bilinear/bicubic rotation of 24-bit and 8-bit images, the
// three-shear rotation, and two small whole-image helpers (negative, opaque bounds).
//
// Angles are in degrees; a positive angle turns the picture counter-clockwise as seen with
// row 0 (GetScanLine (0)) at the top: the top-right corner moves towards the top-left.
// Destination pixel (x, y) samples the source at
//   sx = (x - cx') cos a - (y - cy') sin a + cx,  sy = (x - cx') sin a + (y - cy') cos a + cy
// with the centres c = ((W - 1) / 2, (H - 1) / 2) of source and destination.
#include <cstdint>
#include <functional>

#include "graphics_types.h"
#include "rsdefs.h"

namespace rs {

class TRSBitmap;

// ---------------------------------------------------------------------------
// Exact right-angle copies. Dst is allocated Height x Width in Src's pixel format (an rs8p
// palette is copied) and filled; rows are counted from the top.
// Clockwise: (x, y) goes to (H - 1 - y, x). Counter-clockwise: (x, y) goes to (y, W - 1 - x).
// The 24 variants expect 3-byte pixels, the 8 variants 1-byte pixels; RotateQuarter and
// RotateHalf take every pixel format (rs1g bit by bit). A format of another pixel size
// leaves Dst alone.
void Rotate90Clockwise24(TRSBitmap& Src, TRSBitmap& Dst);
void Rotate90CounterClockwise24(TRSBitmap& Src, TRSBitmap& Dst);
void Rotate90Clockwise8(TRSBitmap& Src, TRSBitmap& Dst);
void Rotate90CounterClockwise8(TRSBitmap& Src, TRSBitmap& Dst);
void RotateQuarter(TRSBitmap& Src, TRSBitmap& Dst, bool Clockwise);
// Dst becomes W x H with (x, y) moved to (W - 1 - x, H - 1 - y).
void RotateHalf(TRSBitmap& Src, TRSBitmap& Dst);
// The rows of Src turned a quarter as RotateQuarter turns it, without a bitmap of the
// turned image: Put (Rows, Count) gets them in order from the top, 64 at a time (the last
// group fewer), each row laid out as a row of Src's pixel format holds it (no padding), in
// buffers that are reused once Put returns. The groups are made on the band threads while
// Put writes the earlier ones. Put answering false stops the turn. False when Src is empty
// or on file, or Put stopped.
using TRSTurnedRows = std::function<bool(uint8_t* const* Rows, int32_t Count)>;
bool RotateQuarterToRows(TRSBitmap& Src, bool Clockwise, const TRSTurnedRows& Put);

// ---------------------------------------------------------------------------
// Nearest-neighbour rotation, every pixel format.
// Whole multiples of 90 degrees are exact copies (0 and 360 copy the source). Any other
// angle gives Round(|W cos a| + |H sin a|) x Round(|W sin a| + |H cos a|) pixels filled
// with Background through TRSBitmap::Fill (a colour for colour formats, a level for grey
// ones; rs1g is always filled with 0) and each pixel takes the source pixel nearest to
// its inverse-mapped position. An rs8p palette is kept. Progress is reported after each
// destination row when the whole percent changed. Src's alpha channel is not touched.
void RotateNearestTo(TRSBitmap& Src, TRSBitmap& Dst, double Background, TObject* Sender,
                     const TRSProgressEvent& OnProgress, double Angle);
// In place: the image (not its alpha channel) takes the result with AssignImage.
void RotateNearest(TRSBitmap& Bitmap, double Background, TObject* Sender, const TRSProgressEvent& OnProgress,
                   double Angle);
// The rotation of every pixel format into the rotated bounding box: RotateNearest.
void RotateGeneral(TRSBitmap& Bitmap, double Background, TObject* Sender, const TRSProgressEvent& OnProgress,
                   double Angle);

// ---------------------------------------------------------------------------
// Antialiased rotation (Mode rsrBilinear or rsrBicubic; any other mode leaves the
// allocated destination as it is). The destination is the bounding box of the source
// rectangle (0, 0)-(W - 1, H - 1) turned about its centre (CalcRotatedBoundsSize). Samples
// outside the source read the background, so the edges blend with it.
//
// Src must be rs24RGB; Dst becomes rs24RGB. Progress after every destination row with
// Trunc(row * 100 / H').
void RotateAntialiased24To(TRSBitmap& Src, TRSBitmap& Dst, TColor Background, TObject* Sender,
                           const TRSProgressEvent& OnProgress, TRSAntialiasMode Mode, double Angle);
// Src must be one byte per pixel (rs8g, rs8p: the indices are interpolated and no
// palette is copied); Dst gets Src's format. Background is a level 0..255.
void RotateAntialiased8To(TRSBitmap& Src, TRSBitmap& Dst, int32_t Background, TRSAntialiasMode Mode,
                          double Angle);
// rs8p and rs8g through RotateAntialiased8To (Background taken as a level, no progress);
// rs24RGB through RotateAntialiased24To; any other format through an rs24RGB copy, so the
// result is rs24RGB.
void RotateAntialiasedTo(TRSBitmap& Src, TRSBitmap& Dst, TColor Background, TObject* Sender,
                         const TRSProgressEvent& OnProgress, TRSAntialiasMode Mode, double Angle);
// In place (the image takes the result and its pixel format; the alpha channel stays).
void RotateAntialiased(TRSBitmap& Bitmap, TColor Background, TRSAntialiasMode Mode, TObject* Sender,
                       const TRSProgressEvent& OnProgress, double Angle);
void RotateAntialiased8(TRSBitmap& Bitmap, int32_t Background, TRSAntialiasMode Mode, double Angle);
// The size of the antialiased rotation of Src by Angle (the bounding box above); false, with
// 0 x 0, for an empty source or an angle that is not finite.
bool RotatedAntialiasedSize(const TRSBitmap& Src, double Angle, int32_t& Width, int32_t& Height);
// The rows of RotateAntialiasedTo's result without a bitmap of the rotated image, for an
// rs24RGB, rs8g or rs8p source: Put (Rows, Count) gets them in order from the top, a few at
// a time, each laid out as a row of Src's pixel format holds it (no padding), in buffers that
// are reused once Put returns (Put may change their bytes). The rows are made on the band
// threads while Put writes the earlier ones; their pixels are RotateAntialiasedTo's. Put
// answering false stops the rotation. False when Src is empty, of another format, the mode
// is not an antialiased one, or Put stopped.
bool RotateAntialiasedToRows(TRSBitmap& Src, TColor Background, TRSAntialiasMode Mode, double Angle,
                             const TRSTurnedRows& Put);
// The same for a one-channel alpha copy (Background 0 makes the corners transparent).
void RotateAlphaAntialiased(TRSBitmap& Bitmap, int32_t Background, TRSAntialiasMode Mode, double Angle);

// ---------------------------------------------------------------------------
// Three-shear rotation in place. The angle is reduced to 1/1000 degree and modulo 360;
// whole quarter turns are exact copies; the remaining -45..45 degrees are done by three
// one-dimensional shears, blending neighbours in 1/4096 steps when AntiAlias is set. The
// uncovered area gets Background. The alpha channel is not touched.
// RotateBitmap24 takes rs24RGB; an rs1g bitmap goes to RotateBitmapBits (background bit
// set when all three bytes of Background are non-zero); other formats are left alone.
void RotateBitmap24(TRSBitmap& Bitmap, bool AntiAlias, TObject* Sender, const TRSProgressEvent& OnProgress,
                    TRGB Background, double Angle);
// The same for rs8g and rs8p (alpha channels); other formats are left alone.
void RotateBitmap8(TRSBitmap& Bitmap, bool AntiAlias, uint8_t Background, TObject* Sender,
                   const TRSProgressEvent& OnProgress, double Angle);
// The rotation of the alpha copy of an image that goes through RotateBitmap24: RotateBitmap8
// with blending and Background, so the geometry matches the image's.
void RotateQuick(TRSBitmap& Bitmap, bool AntiAlias, uint8_t Background, TObject* Sender,
                 const TRSProgressEvent& OnProgress, double Angle);

// Direct rotation by inverse mapping, on the unreduced angle: exactly 90 is the
// counter-clockwise quarter turn, -90 and 270 the clockwise one, 180 and -180 the half
// turn. Any other angle gives Trunc(|W c| + |H s|) x Trunc(|W s| + |H c|) pixels (c and s
// truncated to 1/10000), each taking the nearest source pixel or the background.
// rs1g: the background bit is set when BackgroundSet; progress through the record when
// the whole percent changed.
void RotateBitmapBits(TRSBitmap& Bitmap, bool BackgroundSet, TProgressRec& Progress, double Angle);
// rs8g and rs8p (the palette is kept); other formats are left alone.
void RotateBitmapBytes(TRSBitmap& Bitmap, uint8_t Background, double Angle);
// The rotation of the alpha copy of an rs1g image: RotateBitmapBytes, same geometry.
void RotateBytesRightAngle(TRSBitmap& Bitmap, uint8_t Background, double Angle);

// ---------------------------------------------------------------------------
// Inverts the chosen channels (empty set: all three) of columns x1..x2-1 and rows
// y1..y2-1 (clipped to the image) in every pixel format: rs1g bits, rs8g and rs16g levels,
// rs32f as 1 - v, colour formats per chosen channel (rs32RGB keeps its fourth byte;
// rsCMYK and rsCIELab through RGB). rs8p inverts its palette instead (channels and
// rectangle ignored). Progress after each row when the whole percent changed. Fires no
// event of the bitmap (callers fire Changed).
void NegativeBitmap(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TRSChannels Channels,
                    TObject* Sender, const TRSProgressEvent& OnProgress);

// The smallest inclusive rectangle holding every pixel whose alpha is not 0. Without an
// alpha channel: (0, 0, Width - 1, Height - 1). When no pixel is opaque (or the image is
// empty): Right = Bottom = -1.
void FindOpaqueBounds(TRSBitmap& Bitmap, TRect& Rect);

} // namespace rs
