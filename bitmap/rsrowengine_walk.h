#pragma once
// The pixel-row walker of the row engine: the one loop over the pixels of a rectangle of a
// bitmap that kernels working pixel by pixel (or row by row) go through.
//
//  - The kernel names the formats it takes as a set; a bitmap of another format, an empty
//    bitmap or a rectangle with no pixel in the bitmap is refused (nothing runs, the walk
//    answers true: there was nothing to do). Questions about the format beyond that (is it
//    colour, how many bytes a sample has) go to its layout record (PixelLayout), which the
//    walker hands out, never to tests of the format's name.
//  - The step from one pixel to the next is the layout's BytesPerPixel. A 1-bit format has
//    no byte step: its runs start at the row's first byte with Step 0, and the kernel finds
//    bit X itself.
//  - The rectangle is half-open (columns x1..x2-1, rows y1..y2-1) and clipped into the
//    bitmap once.
//  - Rows run in the bands of a row job (TRSRowJob): bands only in memory storage, file rows
//    with the access the walk needs (read only, or read and written back), progress on the
//    calling thread, a stop ends every band before its next row. Serial walks (readers that
//    add up in row order) run in one band.
#include <cstddef>
#include <cstdint>

#include "rsdefs.h"
#include "rsrowengine.h"

namespace rs {

class TRSBitmap;
class TRSBaseBitmap;

// The pixels of one row of the walked rectangle.
struct TRSPixelRun {
    uint8_t* Data = nullptr; // pixel X of Row (the row's first byte for 1-bit formats)
    int32_t Count = 0;       // pixels in the run
    int32_t Step = 0;        // bytes from one pixel to the next (0 for 1-bit formats)
    int32_t X = 0;           // image column of the first pixel
    int32_t Row = 0;         // image row
    uint8_t* Pixel(int32_t i) const { return Data + static_cast<ptrdiff_t>(i) * Step; }
};

// The formats whose layout has the kind Kind (and, unless rsstNone, the sample type Sample).
TRSPixelFormatSet PixelFormatsOf(TRSPixelKind Kind, TRSSampleType Sample = TRSSampleType::rsstNone);

class TRSPixelWalk {
  public:
    // A walk over every pixel of B, taken when B is not empty and its format is in Formats.
    TRSPixelWalk(TRSBitmap& B, TRSPixelFormatSet Formats);
    // The same over the half-open rectangle x1..x2-1, y1..y2-1 (as Rect).
    TRSPixelWalk(TRSBitmap& B, TRSPixelFormatSet Formats, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    TRSPixelWalk(const TRSPixelWalk&) = delete;
    TRSPixelWalk& operator=(const TRSPixelWalk&) = delete;

    // Only the half-open rectangle x1..x2-1, y1..y2-1 (clipped into the bitmap).
    TRSPixelWalk& Rect(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // Rows only read (default: read and written back).
    TRSPixelWalk& ReadOnly(bool Value = true);
    // Rows only read, in order, in one band: readers that add up.
    TRSPixelWalk& Scan() { return ReadOnly().Serial(); }
    // One band, rows in order (readers that add up).
    TRSPixelWalk& Serial(bool Value = true);
    // Progress of the rows done; returning false stops the walk.
    TRSPixelWalk& Progress(TRSRowProgress Fn);
    // Another bitmap the rows read (a source, a mask): it decides with the walked one whether
    // bands may run, and file rows get read access. Up to four.
    TRSPixelWalk& Reads(TRSBaseBitmap* B);

    // True when the bitmap is taken and the rectangle holds pixels.
    bool Takes() const { return fTakes && fX1 < fX2 && fY1 < fY2; }
    // The layout of the walked bitmap's format.
    const TRSPixelLayout& Layout() const { return *fLayout; }
    int32_t Step() const { return fLayout->BytesPerPixel; }
    int32_t X1() const { return fX1; }
    int32_t Y1() const { return fY1; }
    int32_t X2() const { return fX2; }
    int32_t Y2() const { return fY2; }

    // Fn(const TRSPixelRun&) for every row of the rectangle, in bands. False when the walk was
    // stopped (by its progress), true otherwise (also when the bitmap was refused).
    template <class RowFn> bool Rows(RowFn&& Fn) {
        if (!Takes())
            return true;
        TRSRowJob job(fY1, fY2 - fY1, fX2 - fX1);
        Prepare(job);
        const int32_t step = Step();
        const ptrdiff_t offset = static_cast<ptrdiff_t>(fX1) * step;
        job.ForEachMappedRow(*fBitmap, [&](void* p, int32_t y) {
            const TRSPixelRun run{static_cast<uint8_t*>(p) + offset, fX2 - fX1, step, fX1, y};
            Fn(run);
            return true;
        });
        return !job.Stopped();
    }

    // Fn(uint8_t* Pixel) for every pixel of the rectangle (byte formats).
    template <class PixFn> bool Pixels(PixFn&& Fn) {
        return Rows([&](const TRSPixelRun& R) {
            uint8_t* p = R.Data;
            for (int32_t i = 0; i < R.Count; ++i, p += R.Step)
                Fn(p);
        });
    }

  private:
    void Prepare(TRSRowJob& Job);

    TRSBitmap* fBitmap;
    const TRSPixelLayout* fLayout;
    bool fTakes;
    int32_t fX1 = 0, fY1 = 0, fX2 = 0, fY2 = 0;
    bool fWrite = true;
    bool fSerial = false;
    TRSRowProgress fProgress;
    TRSBaseBitmap* fReads[4] = {};
};

} // namespace rs
