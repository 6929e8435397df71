#pragma once
// Pages of PDF documents rendered into bitmaps: for the I/O component's PDF loading, programs
// that want a page as an image, and the viewer.
#include <cstdint>
#include <string>

#include "rspdfdocument.h"
#include "rsrowsink.h"

namespace rs {

class TIOParams;
class TRSBitmap;
class TStream;

// What a page rendering reports: the page's size in points (rounded) and the resolution it
// was drawn at.
struct TRSPdfRenderInfo {
    int32_t Width = 0, Height = 0;
    int32_t DpiX = 0, DpiY = 0;
};

// Raises EPdfException "Page too large" for a rendering of Width x Height pixels (32 bits
// each) beyond the pixel budget (CheckImageHeader) or without pixels.
void CheckPdfRenderSize(int64_t Width, int64_t Height);

// Page Index of Document into Bitmap (rs24RGB, or rs32RGBA with the alpha the engine leaves
// when PageColor has one below 0xFF), filled with PageColor (0xAARRGGBB) first. The scale is
// Dpi / 72 when MaxWidth or MaxHeight is 0 or less (Dpi 0 or less: the viewer defaults' DPI),
// else the largest that fits MaxWidth x MaxHeight keeping the page's ratio; the bitmap is
// Round(width x scale) by Round(height x scale), sides swapped for a quarter turn. A bitmap
// beyond the pixel budget (CheckImageHeader) raises EPdfException "Page too large" and leaves
// Bitmap untouched. Nothing happens for an Index beyond the last page (the result is false).
bool RenderPdfPage(TRSBitmap* Bitmap, TPdfDocument& Document, int32_t Index, int32_t DrawFlags,
                   uint32_t PageColor, TPdfPageRotation Rotation, TRSPdfRenderInfo& Info,
                   int32_t MaxWidth = 0, int32_t MaxHeight = 0, int32_t Dpi = 0);

// The pixels of every page of Document drawn at Dpi (0 or less: the viewer defaults' DPI, as
// page loads draw them), sides rounded as RenderPdfPage rounds them, added up (INT64_MAX past
// the range). What a run that draws every page makes, held to the pixel budget before the
// first page is drawn.
int64_t PdfDocumentPixels(TPdfDocument& Document, int32_t Dpi = 0);
// The same for the document in the file FileName, opened as page loads open it; -1 when it
// cannot be read (the load that follows says why). Never raises.
int64_t PdfFilePixels(const std::string& FileName);

// A rendered page's parameters: PageCount, 8 bits in three samples, the bitmap's size in
// Width/Height, the page's size in points in OriginalWidth/OriginalHeight and the resolution it
// was drawn at.
void SetPdfPageParams(TIOParams& Params, const TRSBitmap& Bitmap, const TRSPdfRenderInfo& Info,
                      int32_t PageCount);

// The same from the size of the page drawn.
void SetPdfPageParams(TIOParams& Params, int32_t Width, int32_t Height, const TRSPdfRenderInfo& Info,
                      int32_t PageCount);

// Page ImageIndex of the PDF document in Stream (from its position) on white at the page's
// size at the default resolution, as the I/O component's page reader draws it (the
// parameters filled as it fills them), its rows handed to Sink as the engine draws them: no
// bitmap of the page is made. Declined where the document's engine cannot hand rows (the
// viewer's module) and for a page fitted to a load size (LoadToWidth and LoadToHeight); a
// document that cannot be read or drawn fails (the abort flag raised). The PDF format's
// reader of rows (SetPDFEngineRowReader).
TRSRowReadResult ReadPdfPageRows(TStream& Stream, TIOParams& Params, TProgressRec& Progress,
                                 TRSRowSink& Sink);

// Page PageIndex (-1: the first) of the PDF document in Stream (from its position) into
// Bitmap on PageColor at MaxWidth x MaxHeight (see RenderPdfPage), with Password; DrawFlags
// below 0 draw annotations. Copies the document information into Params when given. Returns
// the page count, -1 on any error (the bitmap is then untouched); never raises.
int32_t RenderPdfStreamPage(TRSBitmap* Bitmap, TIOParams* Params, TStream& Stream, int32_t PageIndex,
                            int32_t MaxWidth, int32_t MaxHeight, const std::string& Password,
                            TRSPdfRenderInfo& Info, TPdfPageRotation Rotation = TPdfPageRotation::prNormal,
                            uint32_t PageColor = 0xFFFFFFFF, int32_t DrawFlags = -1);

} // namespace rs
