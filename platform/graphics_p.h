#pragma once
// Private storage of TBitmap and device state of TCanvas (platform/graphics*.cpp only).
#include <QImage>
#include <QRegion>
#include <QTransform>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "graphics.h"

namespace rs {

struct TBitmapData {
    TPixelFormat format = TPixelFormat::pf24bit;
    TAlphaFormat alpha = TAlphaFormat::afIgnored;
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowLen = 0;
    std::vector<uint8_t> bits; // rows top-down, rowLen bytes each
    std::vector<QRgb> table;   // colour table of the indexed formats (opaque entries)
    QImage image;              // wrapper over bits (null for pf4bit and empty bitmaps)

    // New uninitialised rows of the given size and format (EOutOfMemory when too big);
    // the caller rewraps.
    void Allocate(int32_t w, int32_t h, TPixelFormat f);
    void Rewrap();
    void FillWhite();
    QRgb PixelRgb(int x, int y) const;
};

// One saved or current device-context state.
struct TDCState {
    TPoint penPos;
    TGraphicsMode graphicsMode = TGraphicsMode::GM_COMPATIBLE;
    TXForm xform;
    TPoint viewportOrg;
    TBackgroundMode bkMode = TBackgroundMode::OPAQUE;
    TPolyFillMode polyFillMode = TPolyFillMode::ALTERNATE;
    TStretchBltMode stretchMode = TStretchBltMode::BLACKONWHITE;
    bool arcClockwise = false;
    uint32_t textAlign = 0;
    std::optional<QRegion> clip; // device pixels
};

struct TCanvasSaved {
    TDCState state;
    TFont font;
    TPen pen;
    TBrush brush;
};

struct TCanvasData {
    TDCState state;
    std::vector<std::unique_ptr<TCanvasSaved>> saved;
};

} // namespace rs
