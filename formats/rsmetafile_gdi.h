#pragma once
// The drawing state and the drawing calls of the metafile players (enhanced and Windows
// metafiles): the device context as the records change it (mapping modes, window and
// viewport, world transform, pens, brushes, fonts, colours, modes, clipping region, current
// position) and a device that draws shapes, text and bitmaps with that state on a
// rs32RGB bitmap through the antialiased back end. The players only decode their records.
//
// Coordinates: a player gives logical coordinates; Map takes them through the world
// transform, the page (window to viewport, or a metric mode's fixed scale) and the device
// transform (the player's reference device to the target's pixels). Shapes are built in
// logical space and handed to Draw as figures in target pixels.
//
// The clipping region is a set of disjoint whole-pixel rectangles of the target (a banded
// region): intersections, exclusions and the region operations stay exact on it, and every
// drawing call is painted once per rectangle, clipped to it. Clipping to a path, which no
// set of rectangles holds, makes the region a pixel mask over its box: drawing is then
// painted inside the box and the pixels outside the mask are put back as they were.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rsdefs.h"
#include "rsprocessordeadline.h"

namespace rs {

class TRSBitmap;
class TRSCanvas;
class TCanvas;
class TGPGraphics;

namespace gdi {

// Mapping modes.
enum : uint32_t {
    kMapText = 1,
    kMapLoMetric = 2,
    kMapHiMetric = 3,
    kMapLoEnglish = 4,
    kMapHiEnglish = 5,
    kMapTwips = 6,
    kMapIsotropic = 7,
    kMapAnisotropic = 8,
};

// Pen style bits: the dash style in the low nibble, end cap, join, and the geometric flag.
enum : uint32_t {
    kPenSolid = 0,
    kPenDash = 1,
    kPenDot = 2,
    kPenDashDot = 3,
    kPenDashDotDot = 4,
    kPenNull = 5,
    kPenInsideFrame = 6,
    kPenUserStyle = 7,
    kPenAlternate = 8,
    kPenStyleMask = 0xF,
    kPenCapRound = 0x000,
    kPenCapSquare = 0x100,
    kPenCapFlat = 0x200,
    kPenCapMask = 0xF00,
    kPenJoinRound = 0x0000,
    kPenJoinBevel = 0x1000,
    kPenJoinMiter = 0x2000,
    kPenJoinMask = 0xF000,
    kPenGeometric = 0x10000,
};

// Brush styles and hatches.
enum : uint32_t {
    kBrushSolid = 0,
    kBrushNull = 1,
    kBrushHatched = 2,
    kBrushPattern = 3,
    kBrushDibPattern = 5,
    kBrushDibPatternPt = 6,
};
enum : uint32_t {
    kHatchHorizontal = 0,
    kHatchVertical = 1,
    kHatchFDiagonal = 2,
    kHatchBDiagonal = 3,
    kHatchCross = 4,
    kHatchDiagCross = 5,
};

// Background modes, fill modes, text alignment, text-out options.
enum : uint32_t { kBkTransparent = 1, kBkOpaque = 2 };
enum : uint32_t { kFillAlternate = 1, kFillWinding = 2 };
enum : uint32_t {
    kAlignUpdateCP = 1,
    kAlignRight = 2,
    kAlignCenter = 6,
    kAlignHorizMask = 6,
    kAlignBottom = 8,
    kAlignBaseline = 24,
    kAlignVertMask = 24,
};
enum : uint32_t { kTextOpaque = 0x2, kTextClipped = 0x4 };

// Region combination modes.
enum : uint32_t { kRgnAnd = 1, kRgnOr = 2, kRgnXor = 3, kRgnDiff = 4, kRgnCopy = 5 };

// Raster operations of the blits (the common ones; any other ternary code works as well).
enum : uint32_t {
    kRopSrcCopy = 0x00CC0020,
    kRopSrcPaint = 0x00EE0086,
    kRopSrcAnd = 0x008800C6,
    kRopSrcInvert = 0x00660046,
    kRopSrcErase = 0x00440328,
    kRopNotSrcCopy = 0x00330008,
    kRopNotSrcErase = 0x001100A6,
    kRopMergeCopy = 0x00C000CA,
    kRopMergePaint = 0x00BB0226,
    kRopPatCopy = 0x00F00021,
    kRopPatPaint = 0x00FB0A09,
    kRopPatInvert = 0x005A0049,
    kRopDstInvert = 0x00550009,
    kRopBlackness = 0x00000042,
    kRopWhiteness = 0x00FF0062,
};

// A 2-D affine transform (x' = M11 x + M21 y + Dx, y' = M12 x + M22 y + Dy).
struct TGdiXForm {
    double M11 = 1, M12 = 0, M21 = 0, M22 = 1, Dx = 0, Dy = 0;
    TDPoint Apply(double x, double y) const { return {M11 * x + M21 * y + Dx, M12 * x + M22 * y + Dy}; }
    // This transform, then B.
    TGdiXForm Then(const TGdiXForm& B) const;
    double Det() const { return M11 * M22 - M12 * M21; }
};

struct TGdiPen {
    uint32_t Style = kPenSolid;   // style, cap, join and geometric bits
    double Width = 0;             // logical units; cosmetic pens draw one pixel
    uint32_t Color = 0;           // COLORREF: red in the low byte
    std::vector<double> UserDash; // kPenUserStyle: on and off lengths in logical units
};

class TGdiDib;
struct TGdiMaskStore;

// A brush. A pattern brush paints its bitmap tiled from the brush origin, one bitmap pixel a
// target pixel; a monochrome one (Mono) takes the context's text colour for its 0 bits and
// its background colour for its 1 bits when it paints.
struct TGdiBrush {
    uint32_t Style = kBrushSolid;
    uint32_t Color = 0xFFFFFF; // solid and hatch colour; a pattern's average (for the pens)
    uint32_t Hatch = 0;
    std::shared_ptr<const TGdiDib> Pattern;
    bool Mono = false;
};

struct TGdiFont {
    int32_t Height = 0; // logical units: negative the em size, positive the cell height
    int32_t Width = 0;
    int32_t Escapement = 0; // tenths of a degree, counter-clockwise
    int32_t Weight = 400;
    bool Italic = false, Underline = false, StrikeOut = false;
    std::string Face; // UTF-8; empty for the default face
};

// A pixel mask over Box (target pixels): In holds one byte a pixel, row by row, non-zero
// inside (nullptr for an empty box). The device that made it owns the bytes.
struct TGdiMask {
    TRect Box;
    uint8_t* In = nullptr;
    bool At(int32_t X, int32_t Y) const {
        return X >= Box.Left && X < Box.Right && Y >= Box.Top && Y < Box.Bottom &&
               In[size_t(Y - Box.Top) * size_t(Box.Width()) + size_t(X - Box.Left)] != 0;
    }
};

// A clipping region: everything (Whole), the union of disjoint target-pixel rectangles, or
// a mask (kept with one rectangle, its box, so what paints per rectangle stays in the box).
class TGdiRegion {
  public:
    // The most rectangles a region keeps; operations that would need more fail and leave
    // the region as it was.
    static constexpr size_t kMaxRects = 512;

    bool Whole() const { return fWhole; }
    const std::vector<TRect>& Rects() const { return fRects; }
    void SetWhole() {
        fWhole = true;
        fRects.clear();
        fMask.reset();
    }
    // Combines with the rectangles of Other (any order, may overlap) by Mode (kRgn*).
    // Bounds is the drawing surface (what Whole stands for; the result is kept inside it).
    // A mask stays through an intersection (the rectangles it is taken in shrink) and goes
    // with any other mode. False, the region as it was, for an unknown mode, too many
    // rectangles, or once Steps (when given) is spent: each step of the combination (a
    // rectangle taken from another, two intersected, one of Other read) takes one from it
    // before it is done, up to the kMaxRects^2 a pair of regions may need and more for
    // overlapping rectangles (Steps then left below zero).
    bool Combine(const std::vector<TRect>& Other, uint32_t Mode, const TRect& Bounds,
                 int64_t* Steps = nullptr);
    void Offset(int32_t Dx, int32_t Dy);
    bool Contains(int32_t X, int32_t Y) const;

    // The mask, or nullptr for a region of rectangles; its pixel (X, Y) is at (X, Y) less
    // MaskShift on the mask.
    const TGdiMask* Mask() const { return fMask.get(); }
    TPoint MaskShift() const { return fMaskShift; }
    // The region becomes Mask (nullptr or empty: nothing).
    void SetMask(std::shared_ptr<const TGdiMask> Mask);

  private:
    bool fWhole = true;
    std::vector<TRect> fRects;
    std::shared_ptr<const TGdiMask> fMask;
    TPoint fMaskShift;
};

// The device context.
struct TGdiDC {
    TGdiXForm World;
    uint32_t MapMode = kMapText;
    double WinOrgX = 0, WinOrgY = 0, WinExtX = 1, WinExtY = 1;
    double VpOrgX = 0, VpOrgY = 0, VpExtX = 1, VpExtY = 1;
    TGdiPen Pen;
    TGdiBrush Brush;
    TGdiFont Font;
    uint32_t TextColor = 0;
    uint32_t BkColor = 0xFFFFFF;
    uint32_t BkMode = kBkOpaque;
    uint32_t PolyFillMode = kFillAlternate;
    uint32_t TextAlign = 0;
    bool ArcClockwise = false;
    TDPoint Pos; // logical
    TGdiRegion Clip;
    TPoint BrushOrg; // target pixels: where pattern brushes start their tiles
};

// A figure of a shape in target pixels.
struct TGdiFigure {
    std::vector<TDPoint> Points;
    bool Closed = false;
};

// A device-independent bitmap inside a record: the header and colour table, and the
// pixel rows. Parse checks every size against the bytes given.
enum class TGdiDibStatus : uint8_t {
    Ok,
    Unsupported, // JPEG or PNG pixels, a depth the blits do not read, or run-length pixels
                 // beyond the expansion limit: the blit draws nothing
    Bad,         // sizes beyond the bytes given, or a header that describes no bitmap
};

// The twenty colours of the default logical palette (COLORREF).
const std::vector<uint32_t>& GdiDefaultPalette();

class TGdiDib {
  public:
    // Header at Info (InfoSize bytes), pixels at Bits (BitsSize bytes); both must outlive
    // the bitmap. LogPalette: the colour table holds 16-bit indices into it (palette-index
    // colours) instead of colours. Run-length pixels (4 and 8 bits) are expanded at once, at
    // most ExpandLimit pixels (0: max(2^24, 256 x BitsSize)); the pixels the runs skip are
    // not defined and draw nothing.
    TGdiDibStatus Parse(const uint8_t* Info, size_t InfoSize, const uint8_t* Bits, size_t BitsSize,
                        const std::vector<uint32_t>* LogPalette = nullptr, int64_t ExpandLimit = 0);
    int32_t Width() const { return fWidth; }
    int32_t Height() const { return fHeight; }
    int32_t BitCount() const { return fBitCount; }
    // Colour of pixel (X, Y), top row 0, as COLORREF (red in the low byte); callers stay
    // inside the bitmap.
    uint32_t Pixel(int32_t X, int32_t Y) const;
    // The colour-table index of pixel (X, Y) of a bitmap of 8 bits or fewer (else 0).
    uint32_t Index(int32_t X, int32_t Y) const;
    // False for the pixels that run-length rows skip.
    bool Defined(int32_t X, int32_t Y) const {
        return fExpanded.empty() || fExpanded[size_t(Y) * size_t(fWidth) + size_t(X)] != kSkipped;
    }

  private:
    static constexpr uint16_t kSkipped = 0xFFFF;
    bool Expand(uint32_t Compression, const uint8_t* Bits, size_t BitsSize);

    int32_t fWidth = 0, fHeight = 0, fBitCount = 0;
    bool fTopDown = false;
    size_t fStride = 0;
    const uint8_t* fBits = nullptr;
    std::vector<uint16_t> fExpanded; // run-length pixels: indices, top row first
    std::vector<uint32_t> fPalette;
    uint32_t fMasks[3] = {0, 0, 0};
    int fShift[3] = {0, 0, 0};
    int fBitsOf[3] = {0, 0, 0};
};

// The drawing work one play onto Width x Height pixels may do, in units of one target pixel
// filled by the antialiased back end (some 250 million a second in a release build): a
// second of filling for each 100 million pixels of the picture and half a second for any
// picture. With the picture's allocation, background and the import's passes around it, a
// play stays within two seconds for each 100 million pixels delivered; a drawing covers its
// picture once or twice. Files that draw far more than their picture holds (each call over
// half the frame, thousands of times) end there.
int64_t PlayWorkLimit(int32_t Width, int32_t Height);

// The processor time one play onto Pixels target pixels may take, the backstop for drawing
// whose cost the work units misjudge: two seconds for each 100 million pixels and a second
// for any picture, of the playing thread's own time (a machine busy with other work does not
// cut a picture short), read only once the wall clock has passed the bound. Builds with the
// address sanitizer run our own code several times slower and get four times as long.
using TPlayDeadline = TProcessorDeadline;

// Draws with a device context on an rs32RGB bitmap.
class TGdiDevice {
  public:
    // Device: the player's device units to target pixels; UnitsPerMMX/Y: device units a
    // millimetre (the metric mapping modes scale by them).
    TGdiDevice(TRSBitmap& Target, const TGdiXForm& Device, double UnitsPerMMX, double UnitsPerMMY);
    ~TGdiDevice();
    TGdiDevice(const TGdiDevice&) = delete;
    TGdiDevice& operator=(const TGdiDevice&) = delete;

    // Prepares the target's drawing surfaces; false when they cannot be had.
    bool Start();
    void Finish();

    TRSBitmap& Target() { return fTarget; }
    TRect Bounds() const;
    const TGdiXForm& Device() const { return fDevice; }

    // Logical to target pixels: world, page, device.
    TGdiXForm Full(const TGdiDC& DC) const;
    TDPoint Map(const TGdiDC& DC, double X, double Y) const { return Full(DC).Apply(X, Y); }
    // Target pixels a logical unit stands for (the square root of the transform's area).
    double Scale(const TGdiDC& DC) const;

    // Shapes in logical coordinates, as figures in target pixels.
    std::vector<TDPoint> Rectangle(const TGdiDC& DC, double L, double T, double R, double B) const;
    std::vector<TDPoint> Ellipse(const TGdiDC& DC, double L, double T, double R, double B) const;
    std::vector<TDPoint> RoundRect(const TGdiDC& DC, double L, double T, double R, double B, double CornerW,
                                   double CornerH) const;
    // The arc of the ellipse in the box from the radial through (XS, YS) to the radial
    // through (XE, YE), in the context's arc direction (counter-clockwise by default, as
    // seen on the target). Pie adds the centre.
    std::vector<TDPoint> Arc(const TGdiDC& DC, double L, double T, double R, double B, double XS, double YS,
                             double XE, double YE, bool Pie) const;
    // An arc of the circle about (CX, CY) from StartDeg sweeping SweepDeg (counter-clockwise
    // positive), logical units.
    std::vector<TDPoint> AngleArc(const TGdiDC& DC, double CX, double CY, double Radius, double StartDeg,
                                  double SweepDeg) const;
    // Cubic Béziers from Start through groups of three control points (target pixels).
    static std::vector<TDPoint> Bezier(const TDPoint& Start, const std::vector<TDPoint>& Ctrl);

    // Fills the figures together (holes by the fill mode) with the brush and strokes them
    // with the pen.
    void Draw(const TGdiDC& DC, const std::vector<TGdiFigure>& Figures, bool Fill, bool Stroke);

    // Text at logical (X, Y) by the context's font, colours and alignment. Options kText*
    // with Rect (logical) for opaque and clipped text. Returns the advance in logical units.
    double Text(const TGdiDC& DC, double X, double Y, const std::string& Utf8, uint32_t Options,
                const TDRect* Rect);

    // A blit to the logical rectangle (X, Y, W, H): Source (nullptr for pattern and
    // destination-only operations) from its rectangle (SX, SY, SW, SH), combined by the
    // ternary raster operation Rop with the brush and the target. Sizes are checked
    // against the source before anything is read.
    void Blit(const TGdiDC& DC, double X, double Y, double W, double H, const TGdiDib* Source, int32_t SX,
              int32_t SY, int32_t SW, int32_t SH, uint32_t Rop);

    // Where a blit lands: the parallelogram (logical units) whose corners Origin, Origin + U
    // and Origin + V take the source rectangle's top-left, top-right and bottom-left corners.
    struct TBlitArea {
        TDPoint Origin, U, V;
    };
    // What a blit reads: the source rectangle (SW x SH cells over the area, also without a
    // source) and a monochrome mask aligned with it from (MX, MY).
    struct TBlitSource {
        const TGdiDib* Source = nullptr;
        int32_t SX = 0, SY = 0, SW = 0, SH = 0;
        const TGdiDib* Mask = nullptr;
        int32_t MX = 0, MY = 0;
    };
    // The general blit: ternary code Fore where the mask's bit is 1 (or without a mask),
    // Back where it is 0 or the mask has no pixel.
    void Blit(const TGdiDC& DC, const TBlitArea& Area, const TBlitSource& Src, uint8_t Fore, uint8_t Back);

    // Clipping by a logical rectangle (kRgnAnd: intersect, kRgnDiff: exclude), by device
    // rectangles (the player's device units), by the inside of figures in target pixels
    // (a path, filled by the context's fill mode). A clip that makes or changes a mask is work
    // over the mask's box, charged before it is done (a path's coverage and the combination,
    // once each; a path that replaces the clip, or meets a clip of everything, is the mask
    // itself; an intersection of a mask with rectangles keeps the mask and makes none); a
    // combination of rectangles charges its steps (CombineRegion). Past the play's work bound
    // the clip is left as it was.
    void ClipRect(TGdiDC& DC, double L, double T, double R, double B, uint32_t Mode);
    bool SelectClip(TGdiDC& DC, const std::vector<TDRect>& DeviceRects, uint32_t Mode);
    bool SelectClipPath(TGdiDC& DC, const std::vector<TGdiFigure>& Figures, uint32_t Mode);
    // Combines Region with target-pixel rectangles by Mode, each step of the combination
    // charged before it is done (2 units; a combination of two regions of 512 rectangles is a
    // quarter of a million steps, about a millisecond); past the play's work bound the region
    // stays as it was and the play's work is spent.
    bool CombineRegion(TGdiRegion& Region, const std::vector<TRect>& Rects, uint32_t Mode);
    void OffsetClip(TGdiDC& DC, double Dx, double Dy) const;

    // The brush's colour at target pixel (X, Y): its pattern's pixel for a pattern brush.
    static uint32_t BrushColor(const TGdiDC& DC, int32_t X, int32_t Y);

    // The most bytes the clipping masks of one play hold together: max(64 MiB, 2 x the
    // target's pixels), the blocks kept for the next masks counted (a block let go is kept,
    // two at most, and given up first when a new one would pass the limit: a fresh block of
    // tens of MiB costs more in page faults than the pass that fills it). A clip that would
    // need more is ignored.
    int64_t MaskLimit() const;

    // The drawing work left to the play, PlayWorkLimit of the target at first. Draw, Text and
    // Blit charge their work before they draw (a fill its box, a stroke its length by the
    // pen's width or, for a pen wider than a pixel, the rows of its outline times the bands
    // the back end fills it in (StrokeWork), text its line's box, a blit its box), once for
    // each rectangle of the clipping region a fill, stroke or text is painted in (the clips
    // that make masks charge theirs as ClipRect says); once the
    // work is spent, or the play's processor time (TPlayDeadline) has passed, they draw
    // nothing and WorkSpent is true (the play fails). ChargeWork charges a box of the
    // target the same way for a player's own drawing.
    void SetWorkLimit(int64_t Pixels) { fWorkLeft = Pixels; }
    bool WorkSpent() const { return fWorkLeft < 0; }
    // WorkSpent, the play's processor time read too (as the drawing calls read it): the
    // players ask before each record, so records that draw nothing (state, clipping, objects)
    // meet the same backstop.
    bool Overdue();
    bool ChargeWork(const TGdiDC& DC, const TDRect& Box);
    // The work of stroking Figures (target pixels) with a pen Width pixels wide over the rows
    // Top to Bottom, beyond the pixels along it: the back end fills the outline of a pen wider
    // than a pixel in bands of rows, walking the whole outline again for every band it tries,
    // and halves a band while its cells overflow its pool; the work is the rows the outline's
    // edges cross times the bands tried (one for every 42 rows of the figures, at most 39,
    // then one more for every 340 cells of the outline, at most two a row), 4 units each
    // (measured: long edges across the picture, as a scribble of a thousand points, cost tens
    // of seconds). Figures of two points are drawn as lines (0 here), as are pens of a pixel.
    static double StrokeWork(const std::vector<TGdiFigure>& Figures, double Width, int32_t Top,
                             int32_t Bottom);

  private:
    // Charges Area pixels of Box (clipped to the target; negative: its whole area) and Beyond
    // more once for each clipping rectangle that meets it (Bands) or once; false once the work
    // is spent.
    bool Charge(const TGdiDC& DC, const TRect& Box, double Area, bool Bands, double Beyond = 0);
    TRect PixelBox(const TGdiXForm& X, double L, double T, double R, double B) const;
    // Paints once per rectangle of the clipping region that meets Box (target pixels); under
    // a mask, the pixels outside it are put back afterwards.
    template <typename Paint> void Clipped(const TGdiDC& DC, const TRect& Box, Paint&& P);
    // Combines the clip with rectangles (or, when Path is given, that mask) by Mode.
    bool CombineClip(TGdiDC& DC, const std::vector<TRect>& Rects, const TGdiMask* Path, uint32_t Mode);
    // A mask of Box (inside the target) for this play, or nullptr beyond the masks' limit.
    // Its bytes are not cleared: whoever makes it writes every one.
    std::shared_ptr<TGdiMask> NewMask(const TRect& Box);
    // Coverage (0 or On a pixel, row by row over Box, every byte written) of the figures
    // filled by Fill: the pixels whose centres lie inside.
    bool Coverage(const std::vector<TGdiFigure>& Figures, uint32_t Fill, const TRect& Box, uint8_t* Out,
                  uint8_t On = 255);
    // Fills the figures with the context's pattern brush inside Box.
    void FillPattern(const TGdiDC& DC, const std::vector<TGdiFigure>& Figures, const TRect& Box);

    TRSBitmap& fTarget;
    TGdiXForm fDevice;
    double fUnitsPerMMX, fUnitsPerMMY;
    TRSCanvas* fCanvas = nullptr;
    TCanvas* fTextCanvas = nullptr;
    TGPGraphics* fGraphics = nullptr;
    std::shared_ptr<TGdiMaskStore> fMasks; // the masks' bytes: live ones and spares
    int64_t fWorkLeft = 0;
    TPlayDeadline fDeadline;
};

} // namespace gdi
} // namespace rs
