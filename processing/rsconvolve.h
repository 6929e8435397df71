#pragma once
// Neighbourhood kernels of the processing component: convolution with a kernel of doubles,
// the 3 x 3 integer user filter (and its file), the preset filters, and the window of
// padded source rows they share with the rank filters and the sharpening kernels.
//
// Every kernel reads the source and writes a separate result, so no output pixel is read
// again; row bands run on the row-operation engine and give the same bytes with 1 band as
// with many.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "rsdefs.h"
#include "rsrowengine.h"

namespace rs {

class TRSBitmap;
class TStream;

// The window of source rows around one output row: for the row offsets -HY..HY the rows
// y + dy clamped to CY1..CY2, each copied with HX pixels of its edge pixel repeated on both
// sides of the columns CX1..CX2 (edge pixels repeat outward). Row(dy)[p * Bpp] is the pixel
// at column CX1 - HX + p. One window per band: it owns its buffers.
class TRSWindowRows {
  public:
    TRSWindowRows(TRSBitmap& Src, int32_t Bpp, int32_t CX1, int32_t CY1, int32_t CX2, int32_t CY2, int32_t HX,
                  int32_t HY);
    // Loads the rows of output row Y (rows already loaded for the previous Y are reused).
    void Load(int32_t Y);
    const uint8_t* Row(int32_t DY) const { return fRows[static_cast<size_t>(DY + fHY)]; }
    // The byte of pixel column X (CX1 - HX .. CX2 + HX) in a row given by Row.
    int32_t Offset(int32_t X) const { return (X - fCX1 + fHX) * fBpp; }

  private:
    const uint8_t* Fetch(int32_t SrcRow);
    TRSBitmap* fSrc;
    int32_t fBpp, fCX1, fCY1, fCX2, fCY2, fHX, fHY, fStride;
    std::vector<uint8_t> fStore;       // 2 * HY + 1 padded rows (a ring by source row)
    std::vector<int32_t> fSlotRow;     // source row held by each slot, -1 none
    std::vector<const uint8_t*> fRows; // the current window
};

// A 3 x 3 integer filter: Values[r][c] weighs the neighbour at (x + c - 1, y + r - 1); the
// weighted sum is divided by Divisor (0 taken as 1). 40 bytes, the body of the filter file.
struct TGraphFilter {
    int32_t Values[3][3] = {};
    int32_t Divisor = 0;
};
static_assert(sizeof(TGraphFilter) == 40);

// Convolves the rectangle x1..x2 - 1, y1..y2 - 1 (clipped to the bitmap) of an rs24RGB
// bitmap with Kernel (KernelWidth x KernelHeight doubles, row-major, centre at column
// KernelWidth div 2, row KernelHeight div 2): each channel is Factor x the sum, in kernel
// order, of weight x source byte, rounded to nearest (halves to even) and limited to
// 0..255; source positions are clamped to the bitmap. Nothing for other formats, a Factor
// of 0, a kernel that does not hold KernelWidth x KernelHeight values or even or
// non-positive sizes (answers false for those). False too when Progress stopped it, and
// then nothing is written.
bool ConvolveBitmap(TRSBitmap& Bitmap, std::span<const double> Kernel, int32_t KernelWidth,
                    int32_t KernelHeight, double Factor, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                    const TRSKernelProgress& Progress = {});

// The 3 x 3 user filter on an rs24RGB (ApplyGraphFilter24) or rs8g (ApplyGraphFilter8)
// bitmap over x1..x2 - 1, y1..y2 - 1: each channel becomes ClampByte(Abs(S) div Divisor) of
// its weighted sum S, neighbours clamped to the bitmap. Other formats are left alone.
bool ApplyGraphFilter24(TRSBitmap& Bitmap, const TGraphFilter& Filter, int32_t x1, int32_t y1, int32_t x2,
                        int32_t y2, const TRSKernelProgress& Progress = {});
void ApplyGraphFilter8(TRSBitmap& Bitmap, const TGraphFilter& Filter, int32_t x1, int32_t y1, int32_t x2,
                       int32_t y2);

// The user filter file: the bytes 1, 3, 3 then the 40 bytes of the record (nine
// little-endian Int32 values row-major, then the divisor). Loading changes Filter only when
// the file is whole (43 bytes or more) and begins 1, 3, 3; answers whether it did. A file
// that cannot be opened or created raises EFOpenError / EFCreateError.
bool LoadGraphFilter(const std::string& FileName, TGraphFilter& Filter);
// The same from the stream's position (43 bytes read at most).
bool LoadGraphFilterFromStream(TStream& Stream, TGraphFilter& Filter);
void SaveGraphFilter(const std::string& FileName, const TGraphFilter& Filter);

// The preset filters: None, Blur, Edges, Emboss, High Pass 1..3, Low Pass 1 and 2.
int32_t PresetFilterCount();
// Raises EListError for an index outside the list.
const TGraphFilter& GetPresetFilter(int32_t Index);
std::string GetPresetFilterName(int32_t Index);
// "v/d" for each of the nine values in row order, joined with nothing between.
std::string GraphFilterToText(const TGraphFilter& Filter);

} // namespace rs
