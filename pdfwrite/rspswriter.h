#pragma once
// The PostScript writer: documents of language level 2 with structuring comments, one
// raster image per page scaled to the paper, written on any seekable stream. Text is 7-bit
// with CR LF line ends; image data is ASCII85 text (run-length, fax or JPEG inside).
//
// A document is open from BeginPSStream to EndPSStream. The page count in the header is a
// fixed-width field that each AddPSPage rewrites in place, so the stream must stay
// positioned by the writer between the calls.
#include <cstdint>
#include <memory>

#include "classes.h"
#include "rsdefs.h"
#include "rsioparams.h"

namespace rs {

class TRSBitmap;

// The two places the writer returns to: the page-count line and the end of the last page.
struct TRSPSContext {
    int64_t PagesPosition = 0;
    int64_t EndPosition = 0;
};

// The header at the stream's position (PS_Title, PS_PaperWidth, PS_PaperHeight).
std::unique_ptr<TRSPSContext> BeginPSStream(TStream& Stream, TIOParams& Params);
// Appends a page with the bitmap (any pixel format: rs1g stays bilevel, others go as
// rs24RGB) and raises the page count. Raises ERSException "Too many PostScript pages" past
// 99,999 pages, which the count field cannot hold.
void AddPSPage(TRSPSContext& Context, TStream& Stream, TRSBitmap& Bitmap, TIOParams& Params,
               TProgressRec& Progress);
// The trailer after the last page; nothing for a null context.
void EndPSStream(const TRSPSContext* Context, TStream& Stream);
// A one-page document.
void WritePSStream(TStream& Stream, TRSBitmap& Bitmap, TIOParams& Params, TProgressRec& Progress);
// A one-picture encapsulated document (an .eps file): "EPSF-3.0" on the first line, the
// bounding box the picture's size in points at its resolution (DpiX, DpiY; none: 72), the
// picture filling it.
void WriteEPSStream(TStream& Stream, TRSBitmap& Bitmap, TIOParams& Params, TProgressRec& Progress);
// One page at the stream's position.
void WritePSPage(TStream& Stream, TRSBitmap& Bitmap, TIOParams& Params, TProgressRec& Progress,
                 int32_t PageNumber, int32_t PaperWidth, int32_t PaperHeight);
// The page's image data as ASCII85 text into Dest; returns the ASCII85 characters written,
// line breaks and end markers not counted. A bilevel image asked for JPEG is run-length
// encoded (PostScript has no JPEG form of a 1-bit image). JPEG data is grey for a grey
// colour-space setting and YCbCr for every other (CMYK and YCCK included), as on PDF pages;
// Components, when given, gets the number of components the JPEG data holds (1 or 3).
int32_t EncodePSImage(TMemoryStream& Dest, TRSBitmap& Bitmap, TIOParams& Params, TProgressRec& Progress,
                      int32_t* Components = nullptr);

} // namespace rs
