// Rendering onto class-library bitmaps (TBitmap) and canvases (TCanvas): the rs24RGB
// renderer run over a TBitmap's own rows, over a copy of a canvas area, and the stretched
// paint of a whole image onto a canvas (screens and printers), in bands of at most 40 MiB.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "graphics.h"
#include "rsdibhelpers.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rsresample.h"
#include "rsstartup.h"
#include "rsutils_fit.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

constexpr int64_t kMaxBandBytes = 41943040; // 40 MiB of rows per canvas call

// The trace of RenderToCanvas. Tracing is best-effort: a log that cannot be written does
// not stop the drawing.
void CanvasTrace(const std::string& Text) {
    // Only EInOutError is swallowed; anything else thrown while writing the log still reaches the
    // caller of the drawing method.
    try {
        WritePrintLog("TRSBitmap.RenderToCanvas: " + Text);
    } catch (const EInOutError&) {
    }
}

// Wraps the rows of a pf24bit TBitmap (top row first, rows of 32-bit aligned length, BGR
// bytes) as an rs24RGB TRSBitmap without copying. False when its rows are not laid out so.
bool WrapTBitmap(TBitmap& Bmp, TRSBitmap& Wrap) {
    // Format and size are tested before a row is asked for, so ScanLine(0) below is used only on a
    // bitmap that has at least one row.
    if (Bmp.PixelFormat() != TPixelFormat::pf24bit || Bmp.Width() <= 0 || Bmp.Height() <= 0)
        return false;
    // The row length includes the padding to 4 bytes: a width of 5 gives 15 bytes of pixels and a
    // rowLen of 16.
    const int64_t rowLen = CalcRowLength(Bmp.Width(), 24, 32);
    // The distance from row 0 to row 1 must be exactly +rowLen. Rows stored bottom-up give a
    // negative distance and are refused. A single row has no distance to check.
    if (Bmp.Height() > 1 && Bmp.ScanLine(1) - Bmp.ScanLine(0) != rowLen)
        return false;
    // Wrap points into the rows of Bmp, so Bmp must outlive it and keep its storage while Wrap is
    // in use.
    Wrap.EncapsulateMemory(Bmp.ScanLine(0), Bmp.Width(), Bmp.Height(), TRSPixelFormat::rs24RGB, false,
                           TRSBitmapOrigin::rsboTOPLEFT);
    // Success is judged by the size Wrap ends up with; on a mismatch the caller falls back to
    // rendering through a copy.
    return Wrap.Width() == Bmp.Width() && Wrap.Height() == Bmp.Height();
}

// Assembles the value byte by byte, so p needs no alignment and the host byte order does not
// matter: 28 00 00 00 (hex) reads as 40.
inline uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Stretches a packed DIB (BITMAPINFOHEADER, colour table, bottom-up rows) onto the canvas
// rectangle. False for a block it cannot read.
bool StretchPackedDIB(TCanvas& Canvas, const TRSPackedDIB& DIB, int32_t X, int32_t Y, int32_t W, int32_t H) {
    // 40 bytes is the length of a BITMAPINFOHEADER; this check keeps the fixed-offset reads below,
    // the last of which ends at byte 36, inside the block.
    if (DIB.size() < 40)
        return false;
    const uint8_t* p = DIB.data();
    const uint32_t hdr = Le32(p);
    // Longer headers are accepted, because the colour table is located by hdr and not by a fixed
    // 40.
    if (hdr < 40 || hdr > DIB.size())
        return false;
    TDIBDescription info;
    info.Width = static_cast<int32_t>(Le32(p + 4));
    info.Height = static_cast<int32_t>(Le32(p + 8));
    info.BitCount = p[14] | p[15] << 8;
    const uint32_t compression = Le32(p + 16);
    uint32_t colours = Le32(p + 32);
    // Only uncompressed pixels pass. A negative height is let through: it marks top-down rows, and
    // info.Height keeps the sign for the canvas call.
    if (compression != 0 || info.Width <= 0 || info.Height == 0)
        return false;
    // A colour count of 0 stands for the full table of the bit depth, for example 256 entries at 8
    // bits.
    if (info.BitCount <= 8 && colours == 0)
        colours = 1u << info.BitCount;
    if (info.BitCount > 8)
        colours = 0;
    const size_t bits = hdr + static_cast<size_t>(colours) * 4;
    const int64_t rowLen = CalcRowLength(info.Width, info.BitCount, 32);
    // Widened to 64 bits before negating, since the negative of the smallest int32_t does not fit
    // in 32 bits.
    const int64_t rows = info.Height < 0 ? -static_cast<int64_t>(info.Height) : info.Height;
    // The offset is compared first because the subtraction is unsigned and would wrap. A 5x3 image
    // of 24 bits with a 40-byte header needs 16 * 3 = 48 bytes after it.
    if (bits > DIB.size() || static_cast<int64_t>(DIB.size() - bits) < rowLen * rows)
        return false;
    for (uint32_t i = 0; i < colours; ++i) {
        const uint8_t* q = p + hdr + 4 * i;
        // Table entries are stored blue, green, red, while TColor has red in its lowest byte: the
        // bytes 00 00 FF become 0x0000FF, pure red.
        info.ColorTable.push_back(static_cast<TColor>(q[2] | q[1] << 8 | q[0] << 16));
    }
    return Canvas.StretchDIBits(X, Y, W, H, 0, 0, info.Width, static_cast<int32_t>(rows), p + bits, info,
                                cmSrcCopy) != 0;
}

} // namespace

// ---- TBitmap ----

void TRSBitmap::RenderToTBitmap(TBitmap* Dest, TRSRenderTable* XLUT, TRSRenderTable* YLUT,
                                const TRect* UpdRect, int32_t xDst, int32_t yDst, int32_t dxDst,
                                int32_t dyDst, int32_t xSrc, int32_t ySrc, int32_t dxSrc, int32_t dySrc,
                                bool EnableAlpha, bool SolidBackground, int32_t Transparency,
                                TResampleFilter Filter, bool FreeTables, TRSRenderOperation RenderOperation,
                                double Opacity) {
    // A missing or empty destination is silently ignored, whereas a pixel format other than
    // pf24bit throws.
    if (!Dest)
        return;
    if (Dest->PixelFormat() != TPixelFormat::pf24bit)
        throw ERSException(SDestMustBe24());
    if (Dest->Width() <= 0 || Dest->Height() <= 0)
        return;
    TRSBitmap wrap;
    if (WrapTBitmap(*Dest, wrap)) {
        RenderToTRSBitmap(&wrap, XLUT, YLUT, UpdRect, xDst, yDst, dxDst, dyDst, xSrc, ySrc, dxSrc, dySrc,
                          EnableAlpha, SolidBackground, Transparency, Filter, FreeTables, RenderOperation,
                          Opacity);
        return;
    }
    // Rows laid out otherwise: render into a copy and put it back.
    TRSBitmap copy;
    if (!copy.Allocate(Dest->Width(), Dest->Height(), TRSPixelFormat::rs24RGB))
        throw EOutOfMemory(SOutOfMemory());
    // Only the pixel bytes are moved, without row padding, because the two bitmaps may pad or
    // order their rows differently. The existing pixels have to be loaded before rendering:
    // blending reads them, and those the render does not touch are written back unchanged.
    const size_t bytes = static_cast<size_t>(Dest->Width()) * 3;
    for (int32_t y = 0; y < Dest->Height(); ++y)
        std::memcpy(copy.GetScanLine(y), Dest->ScanLine(y), bytes);
    RenderToTRSBitmap(&copy, XLUT, YLUT, UpdRect, xDst, yDst, dxDst, dyDst, xSrc, ySrc, dxSrc, dySrc,
                      EnableAlpha, SolidBackground, Transparency, Filter, FreeTables, RenderOperation,
                      Opacity);
    for (int32_t y = 0; y < Dest->Height(); ++y)
        std::memcpy(Dest->ScanLine(y), copy.GetScanLine(y), bytes);
}

void TRSBitmap::RenderToTBitmapEx(TBitmap* Dest, int32_t xDst, int32_t yDst, int32_t dxDst, int32_t dyDst,
                                  int32_t xSrc, int32_t ySrc, int32_t dxSrc, int32_t dySrc,
                                  int32_t Transparency, TResampleFilter Filter,
                                  TRSRenderOperation RenderOperation, double Opacity) {
    // The whole opaque rs24RGB image 1:1 is a row block move inside RenderToTRSBitmap; the
    // image's storage stays where it is.
    RenderToTBitmap(Dest, nullptr, nullptr, nullptr, xDst, yDst, dxDst, dyDst, xSrc, ySrc, dxSrc, dySrc, true,
                    false, Transparency, Filter, true, RenderOperation, Opacity);
}

// ---- canvases ----

void TRSBitmap::RenderToCanvasWithAlpha(TCanvas* Dest, int32_t xDst, int32_t yDst, int32_t dxDst,
                                        int32_t dyDst, int32_t xSrc, int32_t ySrc, int32_t dxSrc,
                                        int32_t dySrc, int32_t Transparency, TResampleFilter Filter,
                                        TRSRenderOperation RenderOperation, double Opacity) {
    if (!Dest || dxDst <= 0 || dyDst <= 0)
        return;
    // The canvas area, rendered onto and put back.
    TBitmap area(dxDst, dyDst, TPixelFormat::pf24bit);
    // The present canvas content is fetched first, since transparent pixels are mixed with it.
    // Inside area the destination origin becomes 0, 0; xDst and yDst matter only for the two
    // BitBlt calls.
    area.Canvas()->BitBlt(0, 0, dxDst, dyDst, *Dest, xDst, yDst, cmSrcCopy);
    RenderToTBitmap(&area, nullptr, nullptr, nullptr, 0, 0, dxDst, dyDst, xSrc, ySrc, dxSrc, dySrc, true,
                    false, Transparency, Filter, true, RenderOperation, Opacity);
    Dest->BitBlt(xDst, yDst, dxDst, dyDst, *area.Canvas(), 0, 0, cmSrcCopy);
}

void TRSBitmap::DrawToCanvasWithAlpha(TCanvas* DestCanvas, int32_t xDst, int32_t yDst, int32_t Transparency,
                                      double Opacity) {
    RenderToCanvasWithAlpha(DestCanvas, xDst, yDst, Width(), Height(), 0, 0, Width(), Height(), Transparency,
                            TResampleFilter::rfNone, TRSRenderOperation::rslNormal, Opacity);
}

void TRSBitmap::RenderToCanvas(TCanvas* DestCanvas, const TRect& DestRect, TResampleFilter Filter,
                               double Gamma, TColor BackgroundColor, bool MaintainAR) {
    // Right and Bottom are exclusive, so a rectangle from 10 to 110 is 100 wide. An inverted
    // rectangle gives a negative size and draws nothing.
    RenderToCanvas(DestCanvas, DestRect.Left, DestRect.Top, DestRect.Right - DestRect.Left,
                   DestRect.Bottom - DestRect.Top, Filter, Gamma, BackgroundColor, MaintainAR);
}

void TRSBitmap::DrawToCanvas(TCanvas* DestCanvas, int32_t xDst, int32_t yDst) {
    // A Gamma of 0.0 means no correction, just as 1.0 does. The white background shows only where
    // a partial alpha channel is merged.
    RenderToCanvas(DestCanvas, xDst, yDst, Width(), Height(), TResampleFilter::rfNone, 0.0, 0xFFFFFF, false);
}

// Works by one of two routes. Without a filter, or when the size already fits, the whole image
// goes to the canvas as one DIB and the canvas does any stretching. Otherwise the image is
// resampled into tmp at the destination size, gamma is applied there, and tmp is drawn band by
// band.
void TRSBitmap::RenderToCanvas(TCanvas* DestCanvas, int32_t xDst, int32_t yDst, int32_t dxDst, int32_t dyDst,
                               TResampleFilter Filter, double Gamma, TColor BackgroundColor,
                               bool MaintainAR) {
    CanvasTrace("begin");
    if (!DestCanvas || Width() <= 0 || Height() <= 0 || dxDst <= 0 || dyDst <= 0)
        return;
    // The fit rewrites the position and size in place, which is why the size is tested again
    // afterwards: a very narrow image may shrink to nothing.
    if (MaintainAR)
        FitImageBounds(Width(), Height(), xDst, yDst, dxDst, dyDst, true, true, true, true, 0, false);
    if (dxDst <= 0 || dyDst <= 0)
        return;

    // A partial alpha channel of an rs24RGB image is merged over the background on a copy;
    // the image itself is not changed.
    TRSBitmap* img = this;
    // Declared at method level because img may point to it until the last band is drawn.
    TRSBitmap merged;
    TRSBitmap* alpha = AlphaChannelOpt();
    if (PixelFormat() == TRSPixelFormat::rs24RGB && alpha && !alpha->IsEmpty() && !alpha->Full()) {
        merged.Assign(this);
        merged.RemoveAlphaChannel(true, BackgroundColor);
        img = &merged;
    }

    if (Filter == TResampleFilter::rfNone || (img->Width() == dxDst && img->Height() == dyDst)) {
        CanvasTrace("filter=none, gamma=1, gamma=0");
        TRSPackedDIB dib = CopyBitmaptoDIBEx(img, 0, 0, 0, 0, 200, 200);
        if (Gamma != 1.0 && Gamma != 0.0)
            ApplyGammaToDIB(dib, Gamma);
        CanvasTrace("calling _DIBDrawTo");
        StretchPackedDIB(*DestCanvas, dib, xDst, yDst, dxDst, dyDst);
        CanvasTrace("end");
        return;
    }

    const int64_t rowBytes = std::max<int64_t>(1, CalcRowLength(dxDst, 24, img->BitAlignment()));
    // A band starts out as a quarter of the image's MinFileSize, expressed in destination rows:
    // 24,000,000 bytes with rows of 6,000 bytes give 1,000 rows.
    int64_t band = std::clamp<int64_t>(img->MinFileSize() / 4 / rowBytes, 1, dyDst);
    // With rows of 6,000 bytes the cap is 6,990 rows. A row longer than the cap makes the quotient
    // 0; the outer max then keeps one row per band, without which the drawing loop would not
    // advance.
    band = std::max<int64_t>(1, std::min(band, kMaxBandBytes / rowBytes));
    CanvasTrace("stripHeight=" + std::to_string(band));
    CanvasTrace("allocating " + std::to_string(dxDst) + "x" + std::to_string(dyDst));
    TRSBitmap tmp;
    const TRSPixelFormat pf = img->PixelFormat();
    if (pf == TRSPixelFormat::rs1g) {
        // The two projecting filters keep the result at 1 bit; the other filters get an rs24RGB
        // target, which can hold intermediate shades.
        const bool project = Filter == TResampleFilter::rfProjectBW || Filter == TResampleFilter::rfProjectWB;
        if (!tmp.Allocate(dxDst, dyDst, project ? TRSPixelFormat::rs1g : TRSPixelFormat::rs24RGB))
            throw EOutOfMemory(SOutOfMemory());
        CanvasTrace("_Resample1BitEx");
        ResampleBWBitmap(*img, tmp, Filter);
    } else if (pf == TRSPixelFormat::rs24RGB) {
        if (!tmp.Allocate(dxDst, dyDst, TRSPixelFormat::rs24RGB))
            throw EOutOfMemory(SOutOfMemory());
        CanvasTrace("_ResampleEx");
        ResampleFiltered(img, &tmp, nullptr, nullptr, nullptr, nullptr, Filter);
    } else {
        // The remaining formats keep their pixel format and are scaled by nearest neighbour
        // whatever Filter says. The palette is copied along because palette indices have no colour
        // without it.
        if (!tmp.Allocate(dxDst, dyDst, pf))
            throw EOutOfMemory(SOutOfMemory());
        img->CopyPaletteTo(&tmp);
        CanvasTrace("_RSBmpStretchEx");
        StretchNearest(img, &tmp);
    }
    DestCanvas->SetCopyMode(cmSrcCopy);
    // On this route gamma touches only rs24RGB results. Requiring a value above 0 also keeps the
    // exponent 1 / Gamma finite.
    if (tmp.PixelFormat() == TRSPixelFormat::rs24RGB && Gamma != 1.0 && Gamma > 0.0) {
        CanvasTrace("gamma");
        uint8_t t[256];
        // One table serves all three channels. With Gamma 2, level 64 becomes sqrt(64 / 255) * 255
        // = 127.7, rounded to 128; 0 and 255 stay as they are.
        for (int32_t i = 0; i < 256; ++i)
            t[i] = ClampByte(static_cast<int32_t>(Round(std::pow(i / 255.0, 1.0 / Gamma) * 255.0)));
        const size_t used = static_cast<size_t>(dxDst) * 3;
        for (int32_t y = 0; y < dyDst; ++y) {
            uint8_t* p = static_cast<uint8_t*>(tmp.GetScanLine(y));
            for (size_t i = 0; i < used; ++i)
                p[i] = t[p[i]];
        }
    }
    // Bands of rows, each drawn 1:1 at its place.
    int32_t b = static_cast<int32_t>(band);
    // b shrinks only for the last band, so y ends exactly on dyDst: 1,000 rows in bands of 400 are
    // drawn as 400, 400 and 200.
    for (int32_t y = 0; y < dyDst; y += b) {
        b = std::min<int32_t>(b, dyDst - y);
        CanvasTrace("PrintPict y=" + std::to_string(y));
        // The bounds are left, top, right and bottom in tmp, the last two exclusive. Each DIB is
        // released before the next is built, so only one band is held in addition to tmp.
        TRSPackedDIB dib = CopyBitmaptoDIBEx(&tmp, 0, y, dxDst, y + b, 200, 200);
        StretchPackedDIB(*DestCanvas, dib, xDst, yDst + y, dxDst, b);
    }
    CanvasTrace("end");
}

} // namespace rs
