#pragma once
// Routines between class-library bitmaps (TBitmap), packed DIBs and TRSBitmap: grey colour
// tables, copies and clones of class-library bitmaps, 1-bit to 24-bit and 24-bit to grey
// conversions, and drawing a packed DIB onto a canvas.
//
// Class-library bitmaps and canvases belong to the main thread.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "graphics.h"
#include "rsdefs.h"

namespace rs {

class TRSBitmap;

// Gives an 8-bit class-library bitmap the grey colour table (entry i = (i, i, i)) and sets
// its canvas's stretch mode to COLORONCOLOR. Bitmaps without a colour table only get the
// stretch mode.
void SetGrayColorTable(TBitmap& Bitmap);
// True when every colour-table entry i is (i, i, i); a bitmap without a colour table counts
// as grey.
bool IsGrayColorTable(const TBitmap& Bitmap);
// Only for a pf8bit Bitmap and an rs8p Dest: each colour-table entry becomes Dest's palette
// entry of the same index (entries beyond Dest's palette are left out); Dest fires Changed
// once.
void CopyColorTableToPalette(const TBitmap& Bitmap, TRSBitmap& Dest);

// Dest becomes a copy of Source: pixel format, size, rows, colour table and alpha format.
// An empty Source leaves Dest 1 x 1 in Source's pixel format. Nothing when both are the
// same bitmap.
void CopyTBitmapBits(const TBitmap& Source, TBitmap& Dest);
// A new class-library bitmap made by CopyTBitmapBits; the caller owns it.
std::unique_ptr<TBitmap> CloneTBitmap(const TBitmap& Source);
// Dest becomes a pf24bit copy of the pf1bit Source: set bits white, clear bits black (the
// colour table is not consulted). Reports Trunc (100 / (height + 0.5) x rows done) after
// each row through Progress (when given) and stops early when it returns false. A Source
// that is not pf1bit leaves Dest alone.
void ConvertTBitmap1To24(const TBitmap& Source, TBitmap& Dest, TProgressRec* Progress = nullptr);
// Dest becomes a pf8bit bitmap of Source's size with the grey colour table, each pixel
// the grey level of Source's pixel (settings weights). Source must be pf24bit, else Dest is
// left alone.
void TBitmap24ToGray8(const TBitmap& Source, TBitmap& Dest);

// Draws a packed DIB (header, colour table and rows in one block of DIBSize bytes) onto
// Canvas: the DIB rectangle Src (from its top-left corner, right and bottom exclusive)
// stretched into Dst, with stretch mode COLORONCOLOR and SRCCOPY. The colour table holds
// biClrUsed entries (2^bits when 0). 1, 4, 8, 24 and 32-bit BI_RGB DIBs are drawn; false
// for anything else, a block shorter than its header and rows, or an empty rectangle.
bool DrawDIBToCanvas(TCanvas& Canvas, const void* DIB, size_t DIBSize, const TRect& Src, const TRect& Dst);

} // namespace rs
