#pragma once
// The class library's bitmap, canvas, pen, brush and font. The bitmap's storage and the
// drawing tools are plain memory and values (rs_platform, no Qt); TCanvas is an interface
// whose implementation over QPainter the GUI part registers (RegisterGuiPlatform in
// guiplatform.h): a program that never starts the GUI part reads, converts and writes
// bitmaps without loading Qt, and gets EInvalidGraphicOperation when it asks for a canvas.
//
// Design:
// - TBitmap keeps its pixels in one buffer of its own, rows top-down and 4-byte aligned
//   like a DIB (ScanLine (y) is row y from the top; pointers stay valid until the size or
//   the pixel format changes). pf24bit rows are B, G, R; pf32bit rows B, G, R, A; pf15bit
//   and pf16bit little-endian 5-5-5 and 5-6-5 words; pf1bit, pf4bit and pf8bit are indices
//   into the bitmap's colour table (1-bit rows most significant bit first, 4-bit rows high
//   nibble first). pfDevice is stored as pf24bit, pfCustom is not a storable format.
// - TCanvas follows the GDI drawing rules with antialiasing off: right and bottom edges of
//   rectangles are exclusive, LineTo excludes the end point, polygons fill alternate
//   (even-odd) unless the fill mode says winding, pens wider than 1 are centred on the
//   outline with round ends (psInsideFrame keeps them inside the box) and draw solid
//   (dash styles belong to one-pixel pens). A clear pen draws no outline and the shape's
//   fill covers its whole box; a clear brush fills nothing.
// - Logical coordinates pass through the world transform (advanced graphics mode only)
//   and then the viewport origin. An integer logical point names a pixel and the transform
//   maps pixel centres to pixel centres: under the flip (eM22 = -1, eDy = Height - 1)
//   logical row 0 is device row Height - 1 for lines and fills alike; under a 2x scale
//   logical pixel k covers device pixels 2k - 1 and 2k.
// - Background (BkMode OPAQUE, the default, and a brush that is not bsClear): text cells
//   and the gaps of dashed lines get the brush colour (a hatched brush's BackColor), the
//   space between hatch lines gets BackColor. In TRANSPARENT mode they all leave the
//   pixels below.
// - New pixels (a new or grown bitmap) are white.
// - Drawing on pf1bit, pf4bit and pf8bit bitmaps happens on a 32-bit copy of the touched
//   area; the pixels that changed are mapped back to the nearest colour-table entry (the
//   exact entry when the colour is in the table).
// - Fonts: Height < 0 is the character height in pixels, Height > 0 the cell height;
//   Size is in points at PixelsPerInch (96 unless set). Orientation is in tenths of a
//   degree, counter-clockwise, and rotates TextOut about the start point.
// - Drawing, text and the bitmap's size, format and table belong to the main thread (Qt
//   GUI objects underneath); other threads may read and write the rows through
//   ScanLine, each its own rows, while the main thread leaves them alone.
// - A bitmap owns its canvas; bitmaps are neither copyable nor movable (the canvas points
//   back to its bitmap): use Assign for a deep copy.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics_types.h"
#include "pixelformat_vcl.h"
#include "sysutils.h"
#include "uitypes.h"

namespace rs {

class TBitmap;
class TCanvas;
struct TBitmapData; // private storage of a bitmap

// Raised for requests a graphic cannot serve (an unsupported pixel format, drawing a
// bitmap on itself...).
class EInvalidGraphicOperation : public Exception {
    using Exception::Exception;
};
class EInvalidGraphic : public Exception {
    using Exception::Exception;
};

// Base of TFont, TPen and TBrush: OnChange fires after every change of a property.
class TGraphicsObject : public TObject {
  public:
    std::function<void(TObject* Sender)> OnChange;

  protected:
    void Changed();
};

// ----------------------------------------------------------------------------------------
// Font

enum class TFontPitch : uint8_t { fpDefault = 0, fpVariable = 1, fpFixed = 2 };
enum class TFontQuality : uint8_t {
    fqDefault = 0,
    fqDraft = 1,
    fqProof = 2,
    fqNonAntialiased = 3,
    fqAntialiased = 4,
    fqClearType = 5,
    fqClearTypeNatural = 6,
};
using TFontCharset = uint8_t;
constexpr TFontCharset ANSI_CHARSET = 0;
constexpr TFontCharset DEFAULT_CHARSET = 1;
constexpr TFontCharset SYMBOL_CHARSET = 2;

class TFont : public TGraphicsObject {
  public:
    TFont();
    // Copies every property (and fires OnChange once).
    void Assign(const TFont& Source);

    const std::string& Name() const { return fName; }
    void SetName(const std::string& Value);
    // Negative: character height in pixels (em size); positive: cell height (ascent +
    // descent) in pixels; 0: the default height.
    int32_t Height() const { return fHeight; }
    void SetHeight(int32_t Value);
    // Points at PixelsPerInch: Size = -MulDiv (Height, 72, PixelsPerInch).
    int32_t Size() const;
    void SetSize(int32_t Value);
    int32_t PixelsPerInch() const { return fPixelsPerInch; }
    void SetPixelsPerInch(int32_t Value); // keeps Height; values below 1 are ignored
    TColor Color() const { return fColor; }
    void SetColor(TColor Value);
    const TFontStyles& Style() const { return fStyle; }
    void SetStyle(const TFontStyles& Value);
    TFontPitch Pitch() const { return fPitch; }
    void SetPitch(TFontPitch Value);
    TFontCharset Charset() const { return fCharset; }
    void SetCharset(TFontCharset Value);
    TFontQuality Quality() const { return fQuality; }
    void SetQuality(TFontQuality Value);
    // Tenths of a degree, counter-clockwise (the escapement of the text line).
    int32_t Orientation() const { return fOrientation; }
    void SetOrientation(int32_t Value);

  private:
    std::string fName;
    int32_t fHeight;
    int32_t fPixelsPerInch = 96;
    TColor fColor = clWindowText;
    TFontStyles fStyle;
    TFontPitch fPitch = TFontPitch::fpDefault;
    TFontCharset fCharset = DEFAULT_CHARSET;
    TFontQuality fQuality = TFontQuality::fqDefault;
    int32_t fOrientation = 0;
};

// ----------------------------------------------------------------------------------------
// Pen and brush

class TPen : public TGraphicsObject {
  public:
    TPen() = default;
    void Assign(const TPen& Source);

    TColor Color() const { return fColor; }
    void SetColor(TColor Value);
    int32_t Width() const { return fWidth; }
    void SetWidth(int32_t Value); // values below 1 count as 1 when drawing
    TPenStyle Style() const { return fStyle; }
    void SetStyle(TPenStyle Value);
    TPenMode Mode() const { return fMode; }
    void SetMode(TPenMode Value);

  private:
    TColor fColor = clBlack;
    int32_t fWidth = 1;
    TPenStyle fStyle = TPenStyle::psSolid;
    TPenMode fMode = TPenMode::pmCopy;
};

class TBrush : public TGraphicsObject {
  public:
    TBrush() = default;
    void Assign(const TBrush& Source);

    TColor Color() const { return fColor; }
    void SetColor(TColor Value); // a colour on a bsClear brush makes it bsSolid
    TBrushStyle Style() const { return fStyle; }
    void SetStyle(TBrushStyle Value);
    // Colour between the hatch lines of bsHorizontal .. bsDiagCross, used while the
    // canvas background mode is opaque.
    TColor BackColor() const { return fBackColor; }
    void SetBackColor(TColor Value);
    // Pattern bitmap (not owned; tiled from the device origin); nullptr for none. While a
    // bitmap is set, fills use it instead of Color and Style.
    TBitmap* Bitmap() const { return fBitmap; }
    void SetBitmap(TBitmap* Value);

  private:
    TColor fColor = clWhite;
    TBrushStyle fStyle = TBrushStyle::bsSolid;
    TColor fBackColor = clWhite;
    TBitmap* fBitmap = nullptr;
};

// ----------------------------------------------------------------------------------------
// Canvas

// A world transform: device x = eM11 x + eM21 y + eDx, device y = eM12 x + eM22 y + eDy.
struct TXForm {
    double eM11 = 1, eM12 = 0, eM21 = 0, eM22 = 1, eDx = 0, eDy = 0;
    friend constexpr bool operator==(const TXForm&, const TXForm&) = default;
};

enum class TGraphicsMode : uint8_t { GM_COMPATIBLE = 1, GM_ADVANCED = 2 };
// ModifyWorldTransform modes.
enum class TModifyWorldTransformMode : uint8_t {
    MWT_IDENTITY = 1,
    MWT_LEFTMULTIPLY = 2,
    MWT_RIGHTMULTIPLY = 3
};
// Background mode of text, hatches and dashed lines.
enum class TBackgroundMode : uint8_t { TRANSPARENT = 1, OPAQUE = 2 };
enum class TPolyFillMode : uint8_t { ALTERNATE = 1, WINDING = 2 };
enum class TCanvasOrientation : uint8_t { coLeftToRight = 0, coRightToLeft = 1 };
enum class TStretchBltMode : uint8_t { BLACKONWHITE = 1, WHITEONBLACK = 2, COLORONCOLOR = 3, HALFTONE = 4 };
enum class TAlphaFormat : uint8_t { afIgnored = 0, afDefined = 1, afPremultiplied = 2 };
enum class TFillStyle : uint8_t { fsSurface = 0, fsBorder = 1 };

// Raster operations of CopyRect, Draw and BitBlt (the OS values).
using TCopyMode = uint32_t;
constexpr TCopyMode cmBlackness = 0x00000042;
constexpr TCopyMode cmDstInvert = 0x00550009;
constexpr TCopyMode cmMergeCopy = 0x00C000CA;
constexpr TCopyMode cmMergePaint = 0x00BB0226;
constexpr TCopyMode cmNotSrcCopy = 0x00330008;
constexpr TCopyMode cmNotSrcErase = 0x001100A6;
constexpr TCopyMode cmPatCopy = 0x00F00021;
constexpr TCopyMode cmPatInvert = 0x005A0049;
constexpr TCopyMode cmPatPaint = 0x00FB0A09;
constexpr TCopyMode cmSrcAnd = 0x008800C6;
constexpr TCopyMode cmSrcCopy = 0x00CC0020;
constexpr TCopyMode cmSrcErase = 0x00440328;
constexpr TCopyMode cmSrcInvert = 0x00660046;
constexpr TCopyMode cmSrcPaint = 0x00EE0086;
constexpr TCopyMode cmWhiteness = 0x00FF0062;

// DrawText format flags (the OS values).
constexpr uint32_t DT_TOP = 0x0;
constexpr uint32_t DT_LEFT = 0x0;
constexpr uint32_t DT_CENTER = 0x1;
constexpr uint32_t DT_RIGHT = 0x2;
constexpr uint32_t DT_VCENTER = 0x4;
constexpr uint32_t DT_BOTTOM = 0x8;
constexpr uint32_t DT_WORDBREAK = 0x10;
constexpr uint32_t DT_SINGLELINE = 0x20;
constexpr uint32_t DT_EXPANDTABS = 0x40;
constexpr uint32_t DT_TABSTOP = 0x80;
constexpr uint32_t DT_NOCLIP = 0x100;
constexpr uint32_t DT_EXTERNALLEADING = 0x200;
constexpr uint32_t DT_CALCRECT = 0x400;
constexpr uint32_t DT_NOPREFIX = 0x800;
constexpr uint32_t DT_INTERNAL = 0x1000;
constexpr uint32_t DT_EDITCONTROL = 0x2000;
constexpr uint32_t DT_PATH_ELLIPSIS = 0x4000;
constexpr uint32_t DT_END_ELLIPSIS = 0x8000;
constexpr uint32_t DT_MODIFYSTRING = 0x10000;
constexpr uint32_t DT_RTLREADING = 0x20000;
constexpr uint32_t DT_WORD_ELLIPSIS = 0x40000;
constexpr uint32_t DT_NOFULLWIDTHCHARBREAK = 0x80000;
constexpr uint32_t DT_HIDEPREFIX = 0x100000;
constexpr uint32_t DT_PREFIXONLY = 0x200000;

// ExtTextOut options (the OS values).
constexpr uint32_t ETO_OPAQUE = 0x2;
constexpr uint32_t ETO_CLIPPED = 0x4;
constexpr uint32_t ETO_RTLREADING = 0x80;

// Text alignment of TextOut (SetTextAlign; the OS values).
constexpr uint32_t TA_LEFT = 0;
constexpr uint32_t TA_TOP = 0;
constexpr uint32_t TA_UPDATECP = 1;
constexpr uint32_t TA_RIGHT = 2;
constexpr uint32_t TA_CENTER = 6;
constexpr uint32_t TA_BOTTOM = 8;
constexpr uint32_t TA_BASELINE = 24;

// Vertical metrics of the canvas font, in pixels.
struct TTextMetric {
    int32_t tmHeight = 0; // ascent + descent
    int32_t tmAscent = 0;
    int32_t tmDescent = 0;
    int32_t tmInternalLeading = 0;
    int32_t tmExternalLeading = 0;
    int32_t tmAveCharWidth = 0;
    int32_t tmMaxCharWidth = 0;
};

// Pixel memory described like a DIB, for StretchDIBits: Height > 0 means bottom-up rows,
// Height < 0 top-down; rows are 4-byte aligned; BitCount 1, 4, 8 (indices into
// ColorTable), 24 (B, G, R) or 32 (B, G, R, x).
struct TDIBDescription {
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t BitCount = 24;
    std::vector<TColor> ColorTable;
};

class TCanvas : public TObject {
  public:
    ~TCanvas() override;
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    // The drawing tools. Assign to them or change their properties.
    TFont& Font() { return *fFont; }
    TPen& Pen() { return *fPen; }
    TBrush& Brush() { return *fBrush; }
    void SetFont(const TFont& Value) { fFont->Assign(Value); }
    void SetPen(const TPen& Value) { fPen->Assign(Value); }
    void SetBrush(const TBrush& Value) { fBrush->Assign(Value); }
    TCopyMode CopyMode() const { return fCopyMode; }
    void SetCopyMode(TCopyMode Value) { fCopyMode = Value; }
    // Text flags that TextRect and TextOut pass to ExtTextOut (ETO_*).
    uint32_t TextFlags() const { return fTextFlags; }
    void SetTextFlags(uint32_t Value) { fTextFlags = Value; }
    TCanvasOrientation CanvasOrientation() const { return fCanvasOrientation; }
    void SetCanvasOrientation(TCanvasOrientation Value) { fCanvasOrientation = Value; }

    // The bitmap this canvas draws on (nullptr for an unbound canvas).
    TBitmap* Bitmap() const { return fBitmap; }

    // Pen position (logical coordinates).
    virtual TPoint PenPos() const = 0;
    virtual void SetPenPos(TPoint Value) = 0;
    virtual void MoveTo(int32_t X, int32_t Y) = 0;
    // Line from the pen position to (X, Y), the end point excluded; moves the pen there.
    virtual void LineTo(int32_t X, int32_t Y) = 0;

    // Shapes: outline with the pen, interior with the brush, in [X1, X2) x [Y1, Y2).
    virtual void Rectangle(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) = 0;
    void Rectangle(const TRect& Rect) { Rectangle(Rect.Left, Rect.Top, Rect.Right, Rect.Bottom); }
    virtual void Ellipse(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) = 0;
    void Ellipse(const TRect& Rect) { Ellipse(Rect.Left, Rect.Top, Rect.Right, Rect.Bottom); }
    // X3, Y3: width and height of the corner ellipse.
    virtual void RoundRect(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3, int32_t Y3) = 0;
    void RoundRect(const TRect& Rect, int32_t CX, int32_t CY) {
        RoundRect(Rect.Left, Rect.Top, Rect.Right, Rect.Bottom, CX, CY);
    }
    virtual void Polygon(const TPoint* Points, int32_t Count) = 0;
    void Polygon(const std::vector<TPoint>& Points) {
        Polygon(Points.data(), static_cast<int32_t>(Points.size()));
    }
    virtual void Polyline(const TPoint* Points, int32_t Count) = 0;
    void Polyline(const std::vector<TPoint>& Points) {
        Polyline(Points.data(), static_cast<int32_t>(Points.size()));
    }
    // Elliptic arcs of the box (X1, Y1, X2, Y2), counter-clockwise from the ray through
    // (X3, Y3) to the ray through (X4, Y4) (the arc direction, SetArcDirection, is
    // counter-clockwise as on the OS by default).
    virtual void Arc(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3, int32_t Y3, int32_t X4,
                     int32_t Y4) = 0;
    virtual void Pie(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3, int32_t Y3, int32_t X4,
                     int32_t Y4) = 0;
    virtual void Chord(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3, int32_t Y3, int32_t X4,
                       int32_t Y4) = 0;
    virtual bool ArcDirectionClockwise() const = 0;
    virtual void SetArcDirectionClockwise(bool Value) = 0;

    // Fills with the brush, no outline.
    virtual void FillRect(const TRect& Rect) = 0;
    // 1-pixel frame with the brush colour (the OS FrameRect).
    virtual void FrameRect(const TRect& Rect) = 0;
    // Dotted focus frame (XOR), drawn twice it disappears.
    virtual void DrawFocusRect(const TRect& Rect) = 0;
    // Fills the area of pixels of colour Color (FillStyle fsSurface) or bounded by Color
    // (fsBorder) that holds (X, Y), with the brush.
    virtual void FloodFill(int32_t X, int32_t Y, TColor Color, TFillStyle FillStyle) = 0;

    // Pixels. Outside the bitmap or the clip region Pixels reads -1 (CLR_INVALID) and
    // writes nothing.
    virtual TColor Pixels(int32_t X, int32_t Y) const = 0;
    virtual void SetPixels(int32_t X, int32_t Y, TColor Value) = 0;

    // Text. The background (brush colour) is painted behind the text when the background
    // mode is opaque and the brush is not bsClear. Text is UTF-8.
    virtual void TextOut(int32_t X, int32_t Y, const std::string& Text) = 0;
    // Text at (X, Y) clipped to Rect; the rectangle is filled with the brush first unless
    // the brush is bsClear.
    virtual void TextRect(const TRect& Rect, int32_t X, int32_t Y, const std::string& Text) = 0;
    virtual TSize TextExtent(const std::string& Text) const = 0;
    int32_t TextWidth(const std::string& Text) const { return TextExtent(Text).cx; }
    int32_t TextHeight(const std::string& Text) const { return TextExtent(Text).cy; }
    // The OS ExtTextOut: Options ETO_OPAQUE fills Rect with the brush colour, ETO_CLIPPED
    // clips to Rect; Rect may be nullptr.
    virtual bool ExtTextOut(int32_t X, int32_t Y, uint32_t Options, const TRect* Rect,
                            const std::string& Text) = 0;
    // The OS DrawText: lays Text out in Rect with the DT_* flags. With DT_CALCRECT nothing
    // is drawn and Rect receives the extent (its Right and Bottom change). Returns the
    // height of the text (0 on failure). Lines break at CR, LF and CR LF; "&" marks the
    // next character as a shortcut (underlined) unless DT_NOPREFIX.
    virtual int32_t DrawText(const std::string& Text, TRect& Rect, uint32_t Format) = 0;
    virtual bool GetTextMetrics(TTextMetric& Metric) const = 0;
    virtual uint32_t TextAlign() const = 0;
    virtual void SetTextAlign(uint32_t Value) = 0;

    // Bitmaps and copies. Draw puts Graphic at (X, Y) unscaled, StretchDraw scales it to
    // Rect; both honour Graphic.Transparent. CopyRect copies Source's rectangle into
    // Dest with CopyMode (scaling when the sizes differ).
    virtual void Draw(int32_t X, int32_t Y, TBitmap& Graphic) = 0;
    virtual void StretchDraw(const TRect& Rect, TBitmap& Graphic) = 0;
    virtual void CopyRect(const TRect& Dest, TCanvas& Source, const TRect& SourceRect) = 0;
    // The OS BitBlt / StretchBlt with a raster operation (cm*).
    virtual bool BitBlt(int32_t X, int32_t Y, int32_t Width, int32_t Height, TCanvas& Source, int32_t XSrc,
                        int32_t YSrc, TCopyMode Rop) = 0;
    virtual bool StretchBlt(int32_t X, int32_t Y, int32_t Width, int32_t Height, TCanvas& Source,
                            int32_t XSrc, int32_t YSrc, int32_t WidthSrc, int32_t HeightSrc,
                            TCopyMode Rop) = 0;
    // The OS StretchDIBits: the source rectangle is given in DIB coordinates (from the
    // bottom for bottom-up memory). Returns the number of scan lines drawn, 0 on failure.
    virtual int32_t StretchDIBits(int32_t XDest, int32_t YDest, int32_t DestWidth, int32_t DestHeight,
                                  int32_t XSrc, int32_t YSrc, int32_t SrcWidth, int32_t SrcHeight,
                                  const void* Bits, const TDIBDescription& Info, TCopyMode Rop) = 0;
    virtual TStretchBltMode StretchBltMode() const = 0;
    virtual void SetStretchBltMode(TStretchBltMode Value) = 0;

    // Device-context state.
    // SaveDC pushes pen, brush, font, pen position, modes, transform, viewport origin and
    // clip; returns the saved level (>= 1). RestoreDC (level) pops to that level, a
    // negative level counts back from the top (-1: the last SaveDC). False when there is
    // no such level.
    virtual int32_t SaveDC() = 0;
    virtual bool RestoreDC(int32_t SavedDC) = 0;
    virtual TGraphicsMode GraphicsMode() const = 0;
    // Returns the previous mode. Leaving the advanced mode resets the world transform.
    virtual TGraphicsMode SetGraphicsMode(TGraphicsMode Mode) = 0;
    // Only in the advanced mode (false otherwise); a singular transform is refused.
    virtual bool SetWorldTransform(const TXForm& XForm) = 0;
    virtual bool ModifyWorldTransform(const TXForm& XForm, TModifyWorldTransformMode Mode) = 0;
    virtual TXForm GetWorldTransform() const = 0;
    // The viewport origin: device = world-transformed + origin.
    virtual TPoint ViewportOrg() const = 0;
    virtual bool SetViewportOrgEx(int32_t X, int32_t Y, TPoint* Old = nullptr) = 0;
    virtual bool OffsetViewportOrgEx(int32_t DX, int32_t DY, TPoint* Old = nullptr) = 0;
    virtual TBackgroundMode BkMode() const = 0;
    virtual TBackgroundMode SetBkMode(TBackgroundMode Mode) = 0;
    virtual TPolyFillMode PolyFillMode() const = 0;
    virtual void SetPolyFillMode(TPolyFillMode Mode) = 0;

    // Clipping, in logical coordinates at the time of the call (stored in device space).
    // ClipRect is the bounding box of the clip region in logical coordinates (the whole
    // bitmap when nothing clips).
    virtual TRect ClipRect() const = 0;
    // Narrows the clip region to Rect.
    virtual bool IntersectClipRect(const TRect& Rect) = 0;
    // Replaces the clip region with Rect; nullptr removes clipping.
    virtual bool SelectClipRect(const TRect* Rect) = 0;

    // Logical to device pixel and back (both through transform and viewport).
    virtual TPoint LogicalToDevice(TPoint P) const = 0;
    virtual TPoint DeviceToLogical(TPoint P) const = 0;

    // Nothing to do: drawing is immediate. Kept for callers that lock around drawing.
    void Lock() {}
    void Unlock() {}

    std::function<void(TObject* Sender)> OnChange;
    std::function<void(TObject* Sender)> OnChanging;

  protected:
    // The drawing back end's canvas of Owner (nullptr: a canvas that draws on nothing).
    explicit TCanvas(TBitmap* Owner);
    friend struct TCanvasAccess; // platform-internal access (qt_p.h)

    TBitmap* fBitmap = nullptr;
    std::unique_ptr<TFont> fFont;
    std::unique_ptr<TPen> fPen;
    std::unique_ptr<TBrush> fBrush;
    TCopyMode fCopyMode = cmSrcCopy;
    uint32_t fTextFlags = 0;
    TCanvasOrientation fCanvasOrientation = TCanvasOrientation::coLeftToRight;
};

// ----------------------------------------------------------------------------------------
// Bitmap

// One entry of a colour table as the OS logical palette stores it.
struct TPaletteEntry {
    uint8_t peRed = 0;
    uint8_t peGreen = 0;
    uint8_t peBlue = 0;
    uint8_t peFlags = 0;
    friend constexpr bool operator==(const TPaletteEntry&, const TPaletteEntry&) = default;
};

class TBitmap : public TGraphicsObject {
  public:
    // An empty bitmap (0 x 0, pf24bit).
    TBitmap();
    TBitmap(int32_t Width, int32_t Height, TPixelFormat Format = TPixelFormat::pf24bit);
    ~TBitmap() override;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;
    // A pf32bit bitmap (alpha ignored) over Height rows of Width pixels that a caller lends at
    // Rows, top row first, Width x 4 bytes apart: its canvas draws on them and nothing is
    // copied. The rows stay the caller's and must outlive the bitmap; a change of size or
    // format gives the bitmap rows of its own. nullptr for sides below 1 or past the limits
    // of a bitmap.
    static std::unique_ptr<TBitmap> OverRows(uint8_t* Rows, int32_t Width, int32_t Height);

    // Deep copy of pixels, format, colour table and transparency settings (not the
    // canvas state).
    void Assign(const TBitmap& Source);

    int32_t Width() const;
    int32_t Height() const;
    // Changing the size keeps the overlapping pixels (top-left anchored); new pixels are
    // white (colour-table entry nearest to white in indexed formats). Negative values
    // count as 0. EOutOfMemory when the pixels cannot be held.
    void SetWidth(int32_t Value);
    void SetHeight(int32_t Value);
    void SetSize(int32_t Width, int32_t Height);
    bool Empty() const;

    TPixelFormat PixelFormat() const;
    // Converts the content: to an indexed format through the colour table of that format
    // (black and white for pf1bit, the 16 standard colours for pf4bit, the 256-colour
    // halftone table for pf8bit; nearest colour), from an indexed format through its
    // table. pfDevice gives pf24bit. pfCustom raises EInvalidGraphicOperation.
    void SetPixelFormat(TPixelFormat Value);
    // pf1bit: the mono state of the class library (setting true converts to pf1bit,
    // setting false from pf1bit to pf24bit).
    bool Monochrome() const;
    void SetMonochrome(bool Value);
    // pf32bit only: whether the fourth byte is alpha (straight or premultiplied).
    TAlphaFormat AlphaFormat() const;
    void SetAlphaFormat(TAlphaFormat Value);

    // Row Row, counted from the top (0 .. Height - 1); EInvalidGraphicOperation
    // "Scan line index out of range" otherwise.
    uint8_t* ScanLine(int32_t Row);
    const uint8_t* ScanLine(int32_t Row) const;
    // Bytes per row: ((Width x bits + 31) div 32) x 4.
    int32_t RowLength() const;
    int32_t BitsPerPixel() const;

    // The colour table of pf1bit, pf4bit and pf8bit (empty for the other formats). Writing
    // it changes the colours of the pixels (their indices stay); a shorter table is padded
    // with black up to the format's size, a longer one cut.
    std::vector<TColor> ColorTable() const;
    void SetColorTable(const std::vector<TColor>& Table);
    int32_t ColorTableSize() const;
    // The logical palette view of the same table (red, green, blue, flags 0). Returns the
    // number of entries read or written.
    int32_t GetPaletteEntries(int32_t Start, int32_t Count, TPaletteEntry* Entries) const;
    int32_t SetPaletteEntries(int32_t Start, int32_t Count, const TPaletteEntry* Entries);

    // Draw and StretchDraw leave out pixels of TransparentColor when Transparent is set.
    // TransparentColor clDefault means the bottom-left pixel's colour.
    bool Transparent() const { return fTransparent; }
    void SetTransparent(bool Value) { fTransparent = Value; }
    TColor TransparentColor() const;
    void SetTransparentColor(TColor Value) { fTransparentColor = Value; }

    // The canvas that draws on this bitmap (owned; lives as long as the bitmap).
    TCanvas* Canvas();

    // Fires OnChange; platform code calls it after changing the pixels.
    void Modified() { Changed(); }

  private:
    friend struct TBitmapAccess; // platform-internal access (qt_p.h)
    std::unique_ptr<TBitmapData> fData;
    std::unique_ptr<TCanvas> fCanvas;
    bool fTransparent = false;
    TColor fTransparentColor = clDefault;
};

// The drawing back end. Canvases come from the factory that the GUI part registers when a
// program starts it (RegisterGuiPlatform, guiplatform.h); without it no canvas can be made
// and TBitmap::Canvas and NewCanvas raise EInvalidGraphicOperation (SNoDrawingBackEnd).
using TCanvasFactory = std::unique_ptr<TCanvas> (*)(TBitmap* Owner);
void RegisterCanvasFactory(TCanvasFactory Factory);
bool CanvasFactoryRegistered();
// A canvas of Owner; nullptr gives an unbound canvas, which draws on nothing (every
// operation is a no-op) while measurements work.
std::unique_ptr<TCanvas> NewCanvas(TBitmap* Owner = nullptr);

} // namespace rs
