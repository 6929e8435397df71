#pragma once
// The page layout of printing one image: where the image goes on the page and at what size,
// and how a poster spreads it over several pages. Pure arithmetic in inches and device
// pixels, shared by printing and the print preview (the drawing is in rastrumio_print.cpp).
#include <cstdint>
#include <string>
#include <vector>

#include "graphics_types.h"

namespace rs {

enum class TRSVerticalPos : uint8_t { rsvpTop = 0, rsvpCenter = 1, rsvpBottom = 2 };
enum class TRSHorizontalPos : uint8_t { rshpLeft = 0, rshpCenter = 1, rshpRight = 2 };
// rssNormal: the image's own size by its resolution; rssFitToPage: as large as the
// printable area allows, aspect kept; rssFitToPageStretch: the whole printable area;
// rssFillPage: the printable area covered, aspect kept (the image may run over);
// rssSpecifiedSize: SpecWidth x SpecHeight inches; rssMultiplePages: a poster of
// SpecWidth x SpecHeight pages.
enum class TRSSize : uint8_t {
    rssNormal = 0,
    rssFitToPage = 1,
    rssFitToPageStretch = 2,
    rssFillPage = 3,
    rssSpecifiedSize = 4,
    rssMultiplePages = 5,
};

// The choices of one page layout; lengths in inches.
struct TRSPrintLayoutSettings {
    double MarginLeft = 1, MarginTop = 1, MarginRight = 1, MarginBottom = 1;
    TRSVerticalPos VerticalPos = TRSVerticalPos::rsvpCenter;
    TRSHorizontalPos HorizontalPos = TRSHorizontalPos::rshpCenter;
    TRSSize Size = TRSSize::rssFitToPage;
    // Inches for rssSpecifiedSize, page counts for rssMultiplePages (fractions dropped,
    // at least 1).
    double SpecWidth = 0, SpecHeight = 0;
    bool MaintainAR = true; // keep the aspect ratio where the mode leaves it open
};

// The device and the image.
struct TRSPrintDevice {
    int32_t DpiX = 0, DpiY = 0;          // device pixels per inch
    double PageWidth = 0;                // printable width, inches
    double PageHeight = 0;               // printable height, inches
    double HeadingHeight = 0;            // inches taken by the heading under the top margin
    int32_t ImageWidth = 0;              // pixels
    int32_t ImageHeight = 0;             // pixels
    double ImageDpiX = 0, ImageDpiY = 0; // the image's own resolution (1 or less: the device's)
};

// One printed piece: page number (from 0), its box on the page in inches and the part of
// the image it shows, in image pixels.
struct TRSPrintTile {
    int32_t Page = 0;
    double X = 0, Y = 0, Width = 0, Height = 0;
    TRect Source;
};

struct TRSPrintLayout {
    // False when the margins (and the heading) leave no printable area, or the image or the
    // device resolution is empty: nothing can be printed.
    bool Valid = false;
    double PrintableWidth = 0, PrintableHeight = 0; // inside the margins and the heading
    double Width = 0, Height = 0;                   // the printed image, inches
    double Factor = 1;                              // scale against the image at device resolution
    bool KeepAspect = true;                         // the drawing keeps the aspect ratio
    int32_t PagesAcross = 1, PagesDown = 1;
    double OffsetX = 0, OffsetY = 0; // of the image inside the printable area of all pages
    // One tile for every mode but the poster; the poster's pages row by row.
    std::vector<TRSPrintTile> Tiles;
    int32_t PageCount() const { return PagesAcross * PagesDown; }
};

TRSPrintLayout CalcPrintLayout(const TRSPrintDevice& Device, const TRSPrintLayoutSettings& Settings);

// The box in device pixels of an image drawn into the inch box (X, Y, Width, Height) at
// DpiX x DpiY: the box truncated to whole pixels, and with MaintainAR the image fitted
// into it, centred, keeping its aspect ratio.
TRect PrintBoxPixels(int32_t DpiX, int32_t DpiY, double X, double Y, double Width, double Height,
                     int32_t ImageWidth, int32_t ImageHeight, bool MaintainAR);

} // namespace rs
