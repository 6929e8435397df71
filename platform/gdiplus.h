#pragma once
// The antialiased drawing back end: a small retained-object drawing API (graphics objects,
// pens, brushes, paths, fonts, string formats, images) with float coordinates, ARGB
// colours, world transforms, clipping and smoothing. It stands in for the operating
// system's antialiased 2-D library that the drawing canvas was designed on; it paints with
// QPainter, but nothing of Qt shows here.
//
// Coordinates: fills cover pixel squares (pixel (i, j) is [i, i + 1) x [j, j + 1)), so a
// filled rectangle (X, Y, W, H) covers the pixels X .. X + W - 1 and Y .. Y + H - 1 (GDI's
// rule, right and bottom exclusive); strokes are centred on pixel centres, so a 1-pixel
// line at y = 5 covers row 5 and DrawRectangle (X, Y, W, H) with a 1-pixel pen covers the
// pixels X .. X + W. A shape filled with (X, Y, W + 1, H + 1) and outlined with (X, Y, W, H)
// share their centre. Without smoothing, the pixels are those of Qt's aliased rasteriser
// (pixel-centre sampling); a line keeps its start pixel and usually loses its end pixel.
//
// Life cycle: GPStartup starts the back end for the process (counted: each successful
// start needs one GPShutdown); objects can be created only while it is started (otherwise
// GdiplusNotInitialized). Every call reports a TGPStatus; nothing raises.
//
// Threads: a graphics object and what it draws on belong to one thread. Text (fonts,
// MeasureString, DrawString, AddString) needs the GUI application and so the main thread.
//
// A graphics object created on a TCanvas takes the canvas's device state (world transform,
// viewport origin, clip rectangle) when it is created; later changes to the canvas do not
// move it. It paints directly into the canvas's bitmap at every call (no buffering: Flush
// has nothing to wait for), so drawing through the canvas in between is safe.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics_types.h"

namespace rs {

class TCanvas;
class TBitmap;

// Results of every back-end call, with the values of the original library.
enum class TGPStatus : int32_t {
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    ObjectBusy = 4,
    InsufficientBuffer = 5,
    NotImplemented = 6,
    Win32Error = 7,
    WrongState = 8,
    Aborted = 9,
    FileNotFound = 10,
    ValueOverflow = 11,
    AccessDenied = 12,
    UnknownImageFormat = 13,
    FontFamilyNotFound = 14,
    FontStyleNotFound = 15,
    NotTrueTypeFont = 16,
    UnsupportedGdiplusVersion = 17,
    GdiplusNotInitialized = 18,
    PropertyNotFound = 19,
    PropertyNotSupported = 20,
};

// $AARRGGBB.
using TGPARGB = uint32_t;

struct TGPPointF {
    float X = 0;
    float Y = 0;
    friend constexpr bool operator==(const TGPPointF&, const TGPPointF&) = default;
};

struct TGPRectF {
    float X = 0;
    float Y = 0;
    float Width = 0;
    float Height = 0;
    friend constexpr bool operator==(const TGPRectF&, const TGPRectF&) = default;
};

enum class TGPSmoothingMode : int32_t {
    Invalid = -1,
    Default = 0,
    HighSpeed = 1,
    HighQuality = 2,
    None = 3,
    AntiAlias = 4,
};

enum class TGPInterpolationMode : int32_t {
    Invalid = -1,
    Default = 0,
    LowQuality = 1,
    HighQuality = 2,
    Bilinear = 3,
    Bicubic = 4,
    NearestNeighbor = 5,
    HighQualityBilinear = 6,
    HighQualityBicubic = 7,
};

enum class TGPTextRenderingHint : int32_t {
    SystemDefault = 0,
    SingleBitPerPixelGridFit = 1,
    SingleBitPerPixel = 2,
    AntiAliasGridFit = 3,
    AntiAlias = 4,
    ClearTypeGridFit = 5,
};

enum class TGPCompositingMode : int32_t { SourceOver = 0, SourceCopy = 1 };

enum class TGPCompositingQuality : int32_t {
    Invalid = -1,
    Default = 0,
    HighSpeed = 1,
    HighQuality = 2,
    GammaCorrected = 3,
    AssumeLinear = 4,
};

enum class TGPDashStyle : int32_t { Solid = 0, Dash = 1, Dot = 2, DashDot = 3, DashDotDot = 4, Custom = 5 };

enum class TGPLineJoin : int32_t { Miter = 0, Bevel = 1, Round = 2, MiterClipped = 3 };

enum class TGPLineCap : int32_t {
    Flat = 0,
    Square = 1,
    Round = 2,
    Triangle = 3,
    NoAnchor = 0x10,
    SquareAnchor = 0x11,
    RoundAnchor = 0x12,
    DiamondAnchor = 0x13,
    ArrowAnchor = 0x14,
    Custom = 0xFF,
    AnchorMask = 0xF0,
};

enum class TGPHatchStyle : int32_t {
    Horizontal = 0,
    Vertical = 1,
    ForwardDiagonal = 2,
    BackwardDiagonal = 3,
    Cross = 4,
    DiagonalCross = 5,
};

enum class TGPWrapMode : int32_t { Tile = 0, TileFlipX = 1, TileFlipY = 2, TileFlipXY = 3, Clamp = 4 };

enum class TGPFillMode : int32_t { Alternate = 0, Winding = 1 };

// How a transform change combines with the current one: Prepend applies the new operation
// first (in the object's own coordinates), Append after the current transform.
enum class TGPMatrixOrder : int32_t { Prepend = 0, Append = 1 };

enum class TGPCombineMode : int32_t { Replace = 0, Intersect = 1 };

// Font style bits.
constexpr int32_t GPFontStyleRegular = 0;
constexpr int32_t GPFontStyleBold = 1;
constexpr int32_t GPFontStyleItalic = 2;
constexpr int32_t GPFontStyleUnderline = 4;
constexpr int32_t GPFontStyleStrikeout = 8;

// ---------------------------------------------------------------------------
// Process life cycle.

// Starts the back end. Returns Ok, the status set with GPSetStartupFailure, or
// GdiplusNotInitialized in a program that has not started the GUI part (RegisterGuiPlatform,
// which calls GPRegisterBackEnd): the back end's objects need it.
TGPStatus GPStartup();
// Gives back one successful start; the last one stops the back end.
void GPShutdown();
bool GPStarted();
// Diagnostics for tests: the next GPStartup calls fail with Status (Ok restores normal
// starts). Lets the callers' failure paths be exercised.
void GPSetStartupFailure(TGPStatus Status);
// Called by the GUI part when it starts: from then on GPStartup can succeed.
void GPRegisterBackEnd();

// ---------------------------------------------------------------------------
// A 3x2 affine matrix (x' = M11 x + M21 y + Dx, y' = M12 x + M22 y + Dy).
class TGPMatrix {
  public:
    float M11 = 1, M12 = 0, M21 = 0, M22 = 1, Dx = 0, Dy = 0;

    TGPMatrix() = default;
    TGPMatrix(float m11, float m12, float m21, float m22, float dx, float dy)
        : M11(m11), M12(m12), M21(m21), M22(m22), Dx(dx), Dy(dy) {}
    void Reset() { *this = TGPMatrix(); }
    bool IsIdentity() const { return M11 == 1 && M12 == 0 && M21 == 0 && M22 == 1 && Dx == 0 && Dy == 0; }
    // Combines M with this matrix in the given order.
    void Multiply(const TGPMatrix& M, TGPMatrixOrder Order = TGPMatrixOrder::Prepend);
    void Translate(float X, float Y, TGPMatrixOrder Order = TGPMatrixOrder::Prepend);
    void Scale(float SX, float SY, TGPMatrixOrder Order = TGPMatrixOrder::Prepend);
    // Angle in degrees, clockwise on the y-down screen (the original library's sense).
    void Rotate(float Angle, TGPMatrixOrder Order = TGPMatrixOrder::Prepend);
    TGPPointF Map(TGPPointF P) const;
    friend bool operator==(const TGPMatrix&, const TGPMatrix&) = default;
};

// ---------------------------------------------------------------------------
class TGPPen {
  public:
    // Width in pixels; a width of 0 draws 1-pixel lines.
    static TGPStatus Create(TGPARGB Color, float Width, std::unique_ptr<TGPPen>& Pen);
    ~TGPPen();

    TGPARGB Color() const { return fColor; }
    float Width() const { return fWidth; }
    TGPDashStyle DashStyle() const { return fDashStyle; }
    // The dash pattern in multiples of the width (Custom style).
    const std::vector<float>& DashPattern() const { return fDashPattern; }
    TGPLineJoin LineJoin() const { return fLineJoin; }
    TGPLineCap StartCap() const { return fStartCap; }
    TGPLineCap EndCap() const { return fEndCap; }

    TGPStatus SetColor(TGPARGB Color);
    // InvalidParameter for a negative or non-finite width.
    TGPStatus SetWidth(float Width);
    // Custom keeps the current dash pattern (solid when there is none).
    TGPStatus SetDashStyle(TGPDashStyle Style);
    // Sets the pattern and the Custom style; InvalidParameter for an empty pattern or a
    // non-positive entry.
    TGPStatus SetDashPattern(const std::vector<float>& Pattern);
    TGPStatus SetLineJoin(TGPLineJoin Join);
    // InvalidParameter for Custom and AnchorMask (no custom caps here).
    TGPStatus SetStartCap(TGPLineCap Cap);
    TGPStatus SetEndCap(TGPLineCap Cap);

  private:
    TGPPen() = default;
    TGPARGB fColor = 0;
    float fWidth = 1;
    TGPDashStyle fDashStyle = TGPDashStyle::Solid;
    std::vector<float> fDashPattern;
    TGPLineJoin fLineJoin = TGPLineJoin::Miter;
    TGPLineCap fStartCap = TGPLineCap::Flat;
    TGPLineCap fEndCap = TGPLineCap::Flat;
};

// ---------------------------------------------------------------------------
enum class TGPBrushType : int32_t { SolidColor = 0, HatchFill = 1, LinearGradient = 4 };

class TGPBrush {
  public:
    static TGPStatus CreateSolid(TGPARGB Color, std::unique_ptr<TGPBrush>& Brush);
    // Lines of Fore over Back (an alpha-0 Back leaves the background), in an 8x8 cell.
    static TGPStatus CreateHatch(TGPHatchStyle Style, TGPARGB Fore, TGPARGB Back,
                                 std::unique_ptr<TGPBrush>& Brush);
    // From Color1 at P1 to Color2 at P2, repeating beyond them by Wrap (TileFlipXY mirrors).
    // InvalidParameter when P1 = P2.
    static TGPStatus CreateLinearGradient(TGPPointF P1, TGPPointF P2, TGPARGB Color1, TGPARGB Color2,
                                          TGPWrapMode Wrap, std::unique_ptr<TGPBrush>& Brush);
    ~TGPBrush();

    TGPBrushType Type() const { return fType; }
    TGPARGB Color() const { return fColor1; }     // solid colour, hatch fore colour, gradient start
    TGPARGB BackColor() const { return fColor2; } // hatch back colour, gradient end
    TGPHatchStyle HatchStyle() const { return fHatch; }
    TGPPointF Point1() const { return fP1; }
    TGPPointF Point2() const { return fP2; }
    TGPWrapMode WrapMode() const { return fWrap; }

  private:
    TGPBrush() = default;
    TGPBrushType fType = TGPBrushType::SolidColor;
    TGPARGB fColor1 = 0, fColor2 = 0;
    TGPHatchStyle fHatch = TGPHatchStyle::Horizontal;
    TGPPointF fP1, fP2;
    TGPWrapMode fWrap = TGPWrapMode::Tile;
};

// ---------------------------------------------------------------------------
class TGPFontFamily {
  public:
    // FontFamilyNotFound when no installed family has that name (the font system's
    // substitutions count: "Arial" may resolve to a metric-compatible family).
    static TGPStatus Create(const std::string& Name, std::unique_ptr<TGPFontFamily>& Family);
    static TGPStatus GenericSansSerif(std::unique_ptr<TGPFontFamily>& Family);
    const std::string& Name() const { return fName; }

  private:
    TGPFontFamily() = default;
    std::string fName;
};

class TGPFont {
  public:
    // EmSize in pixels; Style a combination of the GPFontStyle* bits.
    static TGPStatus Create(const TGPFontFamily& Family, float EmSize, int32_t Style,
                            std::unique_ptr<TGPFont>& Font);
    // The font a class-library canvas has selected (its TFont): family, pixel height, style.
    static TGPStatus CreateFromCanvas(TCanvas& Canvas, std::unique_ptr<TGPFont>& Font);
    const std::string& FamilyName() const { return fFamily; }
    float EmSize() const { return fEmSize; }
    int32_t Style() const { return fStyle; }

  private:
    TGPFont() = default;
    std::string fFamily;
    float fEmSize = 0;
    int32_t fStyle = 0;
};

// String format flags that this back end honours.
constexpr int32_t GPStringFormatFlagsNoWrap = 0x00001000;
constexpr int32_t GPStringFormatFlagsNoClip = 0x00004000;
constexpr int32_t GPStringFormatFlagsLineLimit = 0x00002000;

class TGPStringFormat {
  public:
    // A default format: wraps words inside a layout box, lines clipped to it, no flags.
    static TGPStatus Create(int32_t Flags, std::unique_ptr<TGPStringFormat>& Format);
    // The typographic format: no extra padding around the text, no clipping, no
    // line-end trimming.
    static TGPStatus GenericTypographic(std::unique_ptr<TGPStringFormat>& Format);
    int32_t Flags() const { return fFlags; }
    bool Typographic() const { return fTypographic; }

  private:
    TGPStringFormat() = default;
    int32_t fFlags = 0;
    bool fTypographic = false;
};

// ---------------------------------------------------------------------------
// A path: figures of lines, arcs, curves and glyph outlines.
class TGPPath {
  public:
    static TGPStatus Create(TGPFillMode FillMode, std::unique_ptr<TGPPath>& Path);
    ~TGPPath();
    TGPPath(const TGPPath&) = delete;
    TGPPath& operator=(const TGPPath&) = delete;

    TGPFillMode FillMode() const { return fFillMode; }
    TGPStatus AddLine(float X1, float Y1, float X2, float Y2);
    TGPStatus AddLines(const std::vector<TGPPointF>& Points);
    // Arc of the ellipse in the box, from StartAngle sweeping SweepAngle (degrees,
    // clockwise on the screen); joined to the figure's last point.
    TGPStatus AddArc(float X, float Y, float Width, float Height, float StartAngle, float SweepAngle);
    TGPStatus AddRectangle(const TGPRectF& Rect);
    TGPStatus AddEllipse(float X, float Y, float Width, float Height);
    TGPStatus AddPolygon(const std::vector<TGPPointF>& Points);
    // Cardinal spline through the points (tension 0.5 by default).
    TGPStatus AddCurve(const std::vector<TGPPointF>& Points, float Tension = 0.5f);
    // The outlines of the text laid out in Layout (Width or Height 0: no box).
    TGPStatus AddString(const std::string& Text, const TGPFontFamily& Family, int32_t Style, float EmSize,
                        const TGPRectF& Layout, const TGPStringFormat* Format);
    TGPStatus StartFigure();
    TGPStatus CloseFigure();
    TGPStatus Reset();
    // Bounds of the path after Matrix (optional), widened by the pen (optional).
    TGPStatus GetBounds(TGPRectF& Bounds, const TGPMatrix* Matrix, const TGPPen* Pen) const;
    bool IsEmpty() const;

    struct Impl;
    Impl& Data() const { return *fImpl; }

  private:
    TGPPath() = default;
    TGPFillMode fFillMode = TGPFillMode::Alternate;
    std::unique_ptr<Impl> fImpl;
};

// ---------------------------------------------------------------------------
// A bitmap image that can be drawn, or drawn on (TGPGraphics::FromImage). Its pixels are
// 32-bit premultiplied-free ARGB (B, G, R, A bytes), top row first.
class TGPImage {
  public:
    // A copy of the class-library bitmap's pixels (any of its formats).
    static TGPStatus FromBitmap(TBitmap& Bitmap, std::unique_ptr<TGPImage>& Image);
    // A new image of Width x Height, transparent black.
    static TGPStatus Create(int32_t Width, int32_t Height, std::unique_ptr<TGPImage>& Image);
    // A copy of 32-bit B, G, R, A rows (Stride bytes apart, top row first).
    static TGPStatus FromScan0(int32_t Width, int32_t Height, int32_t Stride, const uint8_t* Scan0,
                               std::unique_ptr<TGPImage>& Image);
    ~TGPImage();
    int32_t Width() const;
    int32_t Height() const;
    // Colour at (X, Y); 0 outside.
    TGPARGB Pixel(int32_t X, int32_t Y) const;

    struct Impl;
    Impl& Data() const { return *fImpl; }

  private:
    TGPImage() = default;
    std::unique_ptr<Impl> fImpl;
};

// ---------------------------------------------------------------------------
class TGPGraphics {
  public:
    // On a class-library canvas (its bitmap). InvalidParameter when the canvas has no
    // bitmap to paint on.
    static TGPStatus FromCanvas(TCanvas& Canvas, std::unique_ptr<TGPGraphics>& Graphics);
    // On a class-library bitmap directly (its canvas state is not used).
    static TGPStatus FromBitmap(TBitmap& Bitmap, std::unique_ptr<TGPGraphics>& Graphics);
    // On an image of this back end.
    static TGPStatus FromImage(TGPImage& Image, std::unique_ptr<TGPGraphics>& Graphics);
    ~TGPGraphics();
    TGPGraphics(const TGPGraphics&) = delete;
    TGPGraphics& operator=(const TGPGraphics&) = delete;

    // Modes. Invalid values give InvalidParameter and change nothing.
    TGPStatus SetSmoothingMode(TGPSmoothingMode Mode);
    TGPSmoothingMode SmoothingMode() const { return fSmoothing; }
    TGPStatus SetInterpolationMode(TGPInterpolationMode Mode);
    TGPInterpolationMode InterpolationMode() const { return fInterpolation; }
    TGPStatus SetTextRenderingHint(TGPTextRenderingHint Hint);
    TGPTextRenderingHint TextRenderingHint() const { return fTextHint; }
    TGPStatus SetCompositingMode(TGPCompositingMode Mode);
    TGPCompositingMode CompositingMode() const { return fCompositing; }
    TGPStatus SetCompositingQuality(TGPCompositingQuality Quality);
    TGPCompositingQuality CompositingQuality() const { return fCompositingQuality; }

    // World transform.
    TGPStatus SetWorldTransform(const TGPMatrix& M);
    TGPStatus GetWorldTransform(TGPMatrix& M) const;
    TGPStatus ResetWorldTransform();
    TGPStatus RotateWorldTransform(float Angle, TGPMatrixOrder Order = TGPMatrixOrder::Prepend);
    TGPStatus TranslateWorldTransform(float DX, float DY, TGPMatrixOrder Order = TGPMatrixOrder::Prepend);
    TGPStatus ScaleWorldTransform(float SX, float SY, TGPMatrixOrder Order = TGPMatrixOrder::Prepend);

    // Clip, in world coordinates at the time of the call (a rotated transform clips to
    // the rotated rectangle).
    TGPStatus SetClipRect(const TGPRectF& Rect, TGPCombineMode Mode = TGPCombineMode::Replace);
    TGPStatus ResetClip();

    // Drawing. Every call paints at once; a null pen or brush is InvalidParameter.
    TGPStatus DrawLine(const TGPPen* Pen, float X1, float Y1, float X2, float Y2);
    TGPStatus DrawLines(const TGPPen* Pen, const std::vector<TGPPointF>& Points);
    TGPStatus DrawRectangle(const TGPPen* Pen, float X, float Y, float Width, float Height);
    TGPStatus FillRectangle(const TGPBrush* Brush, float X, float Y, float Width, float Height);
    TGPStatus DrawEllipse(const TGPPen* Pen, float X, float Y, float Width, float Height);
    TGPStatus FillEllipse(const TGPBrush* Brush, float X, float Y, float Width, float Height);
    TGPStatus DrawArc(const TGPPen* Pen, float X, float Y, float Width, float Height, float StartAngle,
                      float SweepAngle);
    TGPStatus DrawPie(const TGPPen* Pen, float X, float Y, float Width, float Height, float StartAngle,
                      float SweepAngle);
    TGPStatus FillPie(const TGPBrush* Brush, float X, float Y, float Width, float Height, float StartAngle,
                      float SweepAngle);
    TGPStatus DrawPolygon(const TGPPen* Pen, const std::vector<TGPPointF>& Points);
    TGPStatus FillPolygon(const TGPBrush* Brush, const std::vector<TGPPointF>& Points,
                          TGPFillMode FillMode = TGPFillMode::Alternate);
    // Cardinal spline through the points.
    TGPStatus DrawCurve(const TGPPen* Pen, const std::vector<TGPPointF>& Points, float Tension = 0.5f);
    TGPStatus DrawPath(const TGPPen* Pen, const TGPPath* Path);
    TGPStatus FillPath(const TGPBrush* Brush, const TGPPath* Path);
    TGPStatus DrawImage(const TGPImage* Image, float X, float Y);
    TGPStatus DrawImageRect(const TGPImage* Image, float X, float Y, float Width, float Height);
    // Text in Layout (Width or Height 0: unbounded, starting at (X, Y)).
    TGPStatus DrawString(const std::string& Text, const TGPFont* Font, const TGPRectF& Layout,
                         const TGPStringFormat* Format, const TGPBrush* Brush);
    TGPStatus MeasureString(const std::string& Text, const TGPFont* Font, const TGPRectF& Layout,
                            const TGPStringFormat* Format, TGPRectF& Bounds);
    // Writes an open batch's drawing to the target (the batch stays open); Ok.
    TGPStatus Flush();

    // A batch of drawing calls on a 24-bit class-library bitmap: while it is open, the calls
    // paint through one painter into a 32-bit picture of the rows they touch, made from the
    // bitmap at the first call that touches them, and the bitmap receives the drawing at
    // EndBatch, Flush or destruction (without a batch every call widens its area to 32 bits,
    // paints and narrows it back). Meanwhile nothing else may read or write the bitmap's
    // pixels. The pixels are those of the same calls without a batch. Other targets draw at
    // once as before. BeginBatch on an open batch and EndBatch without one do nothing.
    void BeginBatch();
    void EndBatch();
    bool InBatch() const;

    struct Impl;

  private:
    TGPGraphics() = default;
    std::unique_ptr<Impl> fImpl;
    TGPSmoothingMode fSmoothing = TGPSmoothingMode::Default;
    TGPInterpolationMode fInterpolation = TGPInterpolationMode::Default;
    TGPTextRenderingHint fTextHint = TGPTextRenderingHint::SystemDefault;
    TGPCompositingMode fCompositing = TGPCompositingMode::SourceOver;
    TGPCompositingQuality fCompositingQuality = TGPCompositingQuality::Default;
    TGPMatrix fWorld;
};

} // namespace rs
