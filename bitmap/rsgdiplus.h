#pragma once
// The drawing canvas with pens and brushes, and the use count around the antialiased
// drawing back end (platform/gdiplus.h).
//
// Back-end use count: every user of the back end takes a count with LoadGDIPlus and gives it
// back with UnloadGDIPlus. Whether the back end is used at all is decided by the global
// setting UseGDIPlus at the moment of the first load. A program that is an executable keeps
// the back end started from the first load until the stop chain (UnloadGDIPlus(true)); a
// library build stops it whenever the last user lets go. We are always linked into an
// executable; SetGDIPlusRunsAsLibrary switches to the library rule (tests).
//
// TRSCanvas wraps a class-library canvas (TCanvas) and draws either through the back end
// (antialiasing, float coordinates, transparency, gradients, world transforms) or, when the
// back end is not used, through the wrapped canvas itself. Both paths fill the same pixels
// with smoothing off: GDI rules, right and bottom edges exclusive.
//
// Threads: a canvas, its pen and brush belong to the thread that created them (text needs
// the main thread); only the use count is locked.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gdiplus.h"
#include "graphics_types.h"
#include "rsdefs.h"
#include "sysutils.h"
#include "uitypes.h"

namespace rs {

class TCanvas;
class TBitmap;
class TFont;
class TPen;
class TBrush;

// ---------------------------------------------------------------------------
// Back-end use count.

// Takes one use count and starts the back end when needed (the setting UseGDIPlus on and
// the back end not yet loaded). Never raises: a back end that cannot start stays
// unavailable and callers find out through GDIPlusAvailable (the canvas raises its
// creation error).
void LoadGDIPlus();
// Gives back one use count (only when Force or the count is above 0) and stops the back
// end: in a library build when the count reaches 0, in an executable only when Force.
void UnloadGDIPlus(bool Force);
// Start chain: clears the state (nothing loaded, count 0). Stop chain: UnloadGDIPlus(true).
void StartGDIPlusUnit();
void StopGDIPlusUnit();
// Fills the drawing canvas step of the start chain with the two routines above (call once
// before StartStaticUnits; again does nothing).
void RegisterGDIPlusUnit();
// Whether pens and brushes make their back-end objects: the setting is on and the back end
// started.
bool PenBrushBackEnd();

// State of the use count (diagnostics and tests).
int32_t GDIPlusUseCount();
// True while the back end is loaded (bound), whether or not its start succeeded.
bool GDIPlusLoaded();
// True while the back end is loaded and started: drawing objects can be created.
bool GDIPlusAvailable();
// The "program is a library" decision of UnloadGDIPlus (default false: an executable).
void SetGDIPlusRunsAsLibrary(bool Value);
bool GDIPlusRunsAsLibrary();

// $AARRGGBB colours.
constexpr uint32_t MakeARGB(uint8_t R, uint8_t G, uint8_t B, uint8_t A) {
    return (static_cast<uint32_t>(A) << 24) | (static_cast<uint32_t>(R) << 16) |
           (static_cast<uint32_t>(G) << 8) | B;
}
// clNone gives transparent white $00FFFFFF; other colours (system colours resolved) take
// Alpha.
uint32_t ColorToARGB(TColor Color, uint8_t Alpha);

// ---------------------------------------------------------------------------
// Enumerations (fixed ordinals: they are stored).

enum class TRSCanvasSmoothingMode : uint8_t {
    rssmInvalid,
    rssmDefault,
    rssmBestPerformance,
    rssmBestRenderingQuality,
    rssmNone,
    rssmAntialias,
};

enum class TRSCanvasInterpolationMode : uint8_t {
    rsiiInvalid,
    rsiiDefault,
    rsiiLowQuality,
    rsiiHighQuality,
    rsiiBilinear,
    rsiiBicubic,
    rsiiNearestNeighbor,
    rsiiHighQualityBilinear,
    rsiiHighQualityBicubic,
};

enum class TRSTextRenderingHintMode : uint8_t {
    rstrTextRenderingHintSystemDefault,
    rstrTextRenderingHintSingleBitPerPixelGridFit,
    rstrTextRenderingHintSingleBitPerPixel,
    rstrTextRenderingHintAntiAliasGridFit,
    rstrTextRenderingHintAntiAlias,
    rstrTextRenderingHintClearTypeGridFit,
};

enum class TRSCanvasCompositingMode : uint8_t { rsCompositingModeSourceOver, rsCompositingModeSourceCopy };

enum class TRSCanvasCompositingQuality : uint8_t {
    rsCompositingQualityDefault,
    rsCompositingQualityHighSpeed,
    rsCompositingQualityHighQuality,
    rsCompositingQualityGammaCorrected,
    rsCompositingQualityAssumeLinear,
};

enum class TRSCanvasPenLineJoin : uint8_t {
    rsljMiter = 0,
    rsljBevel = 1,
    rsljRound = 2,
    rsljMiterClipped = 3
};
constexpr int TRSCanvasPenLineJoinCount = 4;
static_assert(static_cast<int>(TRSCanvasPenLineJoin::rsljMiterClipped) + 1 == TRSCanvasPenLineJoinCount);

// Line caps; the anchor caps draw a shape at the line end (mapped to the back end's cap
// codes, not passed by ordinal).
enum class TRSCanvasPenLineCap : uint8_t {
    rslcFlat,
    rslcSquare,
    rslcRound,
    rslcTriangle,
    rslcNoAnchor,
    rslcSquareAnchor,
    rslcRoundAnchor,
    rslcDiamondAnchor,
    rslcArrowAnchor,
    rslcCustom,
    rslcAnchorMask,
};

// A gradient start or end point.
struct TRSGPPointF {
    float X = 0;
    float Y = 0;
    friend constexpr bool operator==(const TRSGPPointF&, const TRSGPPointF&) = default;
};

// Start P1 and end P2 of a gradient in the direction Dir over Rect (see the table in the
// implementation: the centre directions end at the middle, the one-sided ones run over
// 1.75 times the side).
void CalcGradientPoints(TRSGDIPlusGradient Dir, const TRect& Rect, TRSGPPointF& P1, TRSGPPointF& P2);

// ---------------------------------------------------------------------------
// A pen mirroring a class-library pen (may be null) and keeping a back-end pen in step.
// Back-end work happens only while the global setting UseGDIPlus is on.
class TRSPen : public TObject {
  public:
    // Over Pen: its colour, width, style and mode; over null: white, 1, psSolid, pmCopy.
    // Raises ERSException "Cannot create TRSPen. ..." when the back end gives no pen.
    explicit TRSPen(TPen* Pen);
    ~TRSPen() override;
    TRSPen(const TRSPen&) = delete;
    TRSPen& operator=(const TRSPen&) = delete;

    TColor Color() const { return fColor; }
    void SetColor(TColor Value);
    int32_t Transparency() const { return fTransparency; } // alpha 0..255
    void SetTransparency(int32_t Value);
    float Width() const { return fWidth; }
    void SetWidth(float Value);
    TPenStyle Style() const { return fStyle; }
    void SetStyle(TPenStyle Value);
    TPenMode Mode() const { return fMode; }
    void SetMode(TPenMode Value);
    TRSCanvasPenLineJoin LineJoin() const { return fLineJoin; }
    void SetLineJoin(TRSCanvasPenLineJoin Value);
    TRSCanvasPenLineCap LineStartCap() const { return fLineStartCap; }
    void SetLineStartCap(TRSCanvasPenLineCap Value);
    TRSCanvasPenLineCap LineEndCap() const { return fLineEndCap; }
    void SetLineEndCap(TRSCanvasPenLineCap Value);

    // The mirrored class-library pen (may be null) and the back-end pen (null while the
    // setting is off).
    TPen* VCLPen() const { return fPen; }
    TGPPen* GPPen() const { return fGHandle.get(); }

  private:
    void CreateGPPen();
    void ApplyGPColor();
    void ApplyGPStyle();
    std::unique_ptr<TGPPen> fGHandle;
    TPen* fPen = nullptr;
    TColor fColor = clWhite;
    int32_t fTransparency = 255;
    float fWidth = 1;
    TPenStyle fStyle = TPenStyle::psSolid;
    TPenMode fMode = TPenMode::pmCopy;
    TRSCanvasPenLineJoin fLineJoin = TRSCanvasPenLineJoin::rsljMiter;
    TRSCanvasPenLineCap fLineStartCap = TRSCanvasPenLineCap::rslcFlat;
    TRSCanvasPenLineCap fLineEndCap = TRSCanvasPenLineCap::rslcFlat;
};

// A brush mirroring a class-library brush (may be null) and keeping a back-end brush in
// step: solid, hatch (Color over BackColor) or linear gradient (Color to BackColor).
class TRSBrush : public TObject {
  public:
    // Over Brush: its colour and style; over null: white, bsSolid. Raises ERSException
    // "Cannot create TRSBrush (n). ..." when the back end gives no brush.
    explicit TRSBrush(TBrush* Brush);
    ~TRSBrush() override;
    TRSBrush(const TRSBrush&) = delete;
    TRSBrush& operator=(const TRSBrush&) = delete;

    TColor Color() const { return fColor; }
    void SetColor(TColor Value);
    TColor BackColor() const { return fBackColor; }
    void SetBackColor(TColor Value);
    int32_t Transparency() const { return fTransparency; }
    void SetTransparency(int32_t Value);
    int32_t BackTransparency() const { return fBackTransparency; }
    void SetBackTransparency(int32_t Value);
    TBrushStyle Style() const { return fStyle; }
    void SetStyle(TBrushStyle Value);
    // The class-library brush's pattern bitmap (null without a class-library brush).
    TBitmap* Bitmap() const;
    void SetBitmap(TBitmap* Value);

    // Gradient over Rect (or 0, 0, Width, Height) in direction Dir; gpgNone switches the
    // gradient off.
    void SetGradient(TRSGDIPlusGradient Dir, const TRect& Rect);
    void SetGradient(TRSGDIPlusGradient Dir, int32_t Width, int32_t Height);
    TRSGPPointF GradPoint1() const { return fGradPoint1; }
    TRSGPPointF GradPoint2() const { return fGradPoint2; }

    TBrush* VCLBrush() const { return fBrush; }
    TGPBrush* GPBrush() const { return fGHandle.get(); }

  private:
    void CreateGPBrush();
    std::unique_ptr<TGPBrush> fGHandle;
    TBrush* fBrush = nullptr;
    TColor fColor = clWhite;
    int32_t fTransparency = 255;
    TColor fBackColor = clBlack;
    int32_t fBackTransparency = 0;
    TBrushStyle fStyle = TBrushStyle::bsSolid;
    TRSGPPointF fGradPoint1;
    TRSGPPointF fGradPoint2;
};

// ---------------------------------------------------------------------------
// Outline and gradient settings of canvas text (owned by every TRSCanvas).
class TRSCanvasTextStyling : public TObject {
  public:
    TRSCanvasTextStyling() { Reset(); }

    // The defaults: no border (width 0, black, miter), opaque fill, second colour red, no
    // gradient. BorderWidth goes through its setter.
    void Reset() {
        BorderColor = clBlack;
        BorderLineJoin = TRSCanvasPenLineJoin::rsljMiter;
        FillTransparency1 = 255;
        FillTransparency2 = 255;
        FillColor2 = ToColor(0x0000FF);
        FillGradient = TRSGDIPlusGradient::gpgNone;
        SetBorderWidth(0);
    }
    // Copies every setting but the event; BorderWidth through its setter.
    void Assign(const TRSCanvasTextStyling& Source) {
        BorderColor = Source.BorderColor;
        BorderLineJoin = Source.BorderLineJoin;
        FillTransparency1 = Source.FillTransparency1;
        FillTransparency2 = Source.FillTransparency2;
        FillColor2 = Source.FillColor2;
        FillGradient = Source.FillGradient;
        SetBorderWidth(Source.BorderWidth());
    }

    int32_t BorderWidth() const { return fBorderWidth; }
    // Stores the width and calls OnSizeChange when it changed.
    void SetBorderWidth(int32_t Value) {
        if (Value == fBorderWidth)
            return;
        fBorderWidth = Value;
        if (OnSizeChange)
            OnSizeChange(this);
    }

    TNotifyEvent OnSizeChange;
    TColor BorderColor = clBlack; // clNone: no outline
    TRSCanvasPenLineJoin BorderLineJoin = TRSCanvasPenLineJoin::rsljMiter;
    int32_t FillTransparency1 = 255;
    int32_t FillTransparency2 = 255;
    TColor FillColor2 = ToColor(0x0000FF);
    TRSGDIPlusGradient FillGradient = TRSGDIPlusGradient::gpgNone;

  private:
    int32_t fBorderWidth = 0;
};

// ---------------------------------------------------------------------------
// The drawing canvas. Integer rectangles are (Left, Top, Right, Bottom) with GDI rules.
class TRSCanvas : public TObject {
  public:
    // Draws through the back end when UseGDIPlus and the global setting UseGDIPlus are both
    // on (taking a use count); otherwise through Canvas. With the back end it paints into
    // Bitmap when given, else into Canvas's bitmap. Raises ERSException "Cannot create
    // TRSCanvas. Ensure GDI+ is installed on system." when the back end cannot draw there;
    // nothing stays allocated then. Canvas must outlive the TRSCanvas (see OnDestroy).
    TRSCanvas(TCanvas* Canvas, bool AntiAlias = true, bool UseGDIPlus = true, TBitmap* Bitmap = nullptr);
    // Lets go of the back end and restores the device state saved at creation, then calls
    // OnDestroy (which may thus free the bitmap that owns Canvas), then frees pen, brush and
    // text styling.
    ~TRSCanvas() override;
    TRSCanvas(const TRSCanvas&) = delete;
    TRSCanvas& operator=(const TRSCanvas&) = delete;

    // Modes: stored; passed to the back end only when this canvas uses it.
    TRSCanvasSmoothingMode SmoothingMode() const { return fSmoothingMode; }
    void SetSmoothingMode(TRSCanvasSmoothingMode Value);
    TRSCanvasInterpolationMode InterpolationMode() const { return fInterpolationMode; }
    void SetInterpolationMode(TRSCanvasInterpolationMode Value);
    TRSTextRenderingHintMode TextRendering() const { return fTextRendering; }
    void SetTextRendering(TRSTextRenderingHintMode Value);
    void SetCompositingMode(TRSCanvasCompositingMode Mode, TRSCanvasCompositingQuality Quality);

    TPoint PenPos() const { return fPenPos; }
    void SetPenPos(TPoint Value);
    bool TypographicDrawText() const { return fTypographicDrawText; }
    void SetTypographicDrawText(bool Value) { fTypographicDrawText = Value; }
    TRSCanvasTextStyling& TextStyling() { return *fTextStyling; }
    // A bitmap kept on behalf of a region-of-interest canvas; the canvas does not free it
    // (the OnDestroy handler that set it does).
    TObject* ROIBitmap() const { return fROIBitmap; }
    void SetROIBitmap(TObject* Value) { fROIBitmap = Value; }
    TRSPen& Pen() { return *fPen; }
    TRSBrush& Brush() { return *fBrush; }
    TCanvas* GDICanvas() const { return fCanvas; }
    TFont* Font() const;
    // True when this canvas draws through the back end.
    bool UsesGDIPlus() const { return fUseGDIPlus; }
    // The back-end graphics object (null without the back end).
    TGPGraphics* Graphics() const { return fGraphics.get(); }
    // Status of the last back-end drawing call (Ok when it succeeded, or when the last
    // operation drew through the class-library canvas). Drawing calls never raise; callers
    // that care look here.
    TGPStatus LastStatus() const { return fLastStatus; }

    // Called first when the canvas is destroyed (Sender = the canvas).
    TNotifyEvent OnDestroy;

    // ---- Shapes and lines. Operations without a class-library form do nothing on a
    // canvas without the back end.
    void MoveTo(int32_t X, int32_t Y);
    void LineTo(int32_t X, int32_t Y);
    void DrawLine(double X1, double Y1, double X2, double Y2);
    // An arc of 36 points through (X1, Y1) and (X2, Y2), bent by Curve (CalcCurveArc);
    // plim grows to include the points even with CalcOnly and without the back end.
    void DrawCurvedLine(double X1, double Y1, double X2, double Y2, double Curve, bool CalcOnly, TRect& plim);
    void DrawCurvedLine(double X1, double Y1, double X2, double Y2, double Curve);
    // A cardinal curve through the points.
    void DrawCurvedLine(const std::vector<TPoint>& Points);
    void DrawLinesPath(const TRSDPointArray& Points);
    void FillRect(const TRect& Rect);
    void Rectangle(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);
    void Rectangle(const TRect& Rect);
    void Ellipse(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);
    void Ellipse(const TRect& Rect);
    void Polygon(const std::vector<TPoint>& Points);
    void PolygonD(const std::vector<TDPoint>& Points);
    void Polyline(const std::vector<TPoint>& Points);
    void PolylineD(const std::vector<TDPoint>& Points);
    void Pie(float X, float Y, float Width, float Height, float StartAngle, float SweepAngle);
    void Pie(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3, int32_t Y3, int32_t X4, int32_t Y4);
    void Arc(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3, int32_t Y3, int32_t X4, int32_t Y4);
    // A circular arc of Radius through two points (a negative radius flips Invert); plim
    // grows to include the circle's box. Nothing when the points are more than 2 Radius
    // apart.
    void Arc(double X1, double Y1, double X2, double Y2, double Radius, bool Invert, bool CalcOnly,
             TRect& plim);
    void Arc(double X1, double Y1, double X2, double Y2, double Radius, bool Invert);
    void RoundRect(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3, int32_t Y3);
    void GradientFillRect(const TRect& aRect, TRSGDIPlusGradient Dir);
    void GradientFillRect(const TRect& aRect, TColor FromColor, TColor ToColor, TRSGDIPlusGradient Dir);

    // ---- Transform, clip, flush. Angle in degrees, clockwise on the screen.
    void Rotate(double Angle);
    // Also moves the class-library canvas's viewport origin by (Trunc(dx), Trunc(dy)).
    void Translate(double dx, double dy);
    void ResetTransform();
    void SetClipRect(const TRect& r);
    void Flush();
    // A batch of back-end drawing on a 24-bit target (TGPGraphics::BeginBatch): the drawing
    // reaches the target's pixels at EndBatch, Flush or the canvas's end, so the caller
    // leaves the pixels alone meanwhile; text drawn through the class-library canvas ends
    // the batch first. Nothing without the back end.
    void BeginBatch();
    void EndBatch();

    // ---- Text (see rscanvastext.cpp). Every text operation records its outcome in
    // LastTextStatus (the DrawText forms also return it): Ok, or why nothing (or not all)
    // was drawn or measured: the back end's status of the call that failed.
    void TextOut(int32_t X, int32_t Y, const std::string& Text);
    void TextRect(const TRect& Rect, int32_t X, int32_t Y, const std::string& Text);
    int32_t TextWidth(const std::string& Text);
    int32_t TextHeight(const std::string& Text);
    TSize TextExtent(const std::string& Text);
    TGPStatus DrawText(const std::string& Text, const TRect& BoundingRect);
    TGPStatus DrawText(const std::string& Text, const TRect& BoundingRect, int32_t Angle);
    TGPStatus DrawText(const std::string& Text, int32_t X, int32_t Y, int32_t Angle);
    TSize MeasureText(const std::string& Text, int32_t Angle);
    TSize MeasureText(const std::string& Text, const TRect& BoundingRect, int32_t Angle);
    TSize GDITextExtent(const std::string& Text);
    int32_t GDITextWidth(const std::string& Text);
    int32_t GDITextHeight(const std::string& Text);
    void GDITextOut(int32_t X, int32_t Y, const std::string& Text);
    void GDITextOut2(int32_t X, int32_t Y, const std::string& Text);
    void GDITextRect(const TRect& Rect, int32_t X, int32_t Y, const std::string& Text);
    void GDITextRectEx(const TRect& Rect, int32_t X, int32_t Y, const std::string& Text);
    void DrawBanner(int32_t Width, int32_t Height, const std::string& Msg, bool AtTop);
    // Outcome of the last text operation (see above).
    TGPStatus LastTextStatus() const { return fTextStatus; }

  protected:
    // Pen and brush mirror the canvas's; used by TRSEmptyCanvas after it made its bitmap.
    TRSCanvas() = default;
    void Init(TCanvas* Canvas, bool AntiAlias, bool UseGDIPlus, TBitmap* Bitmap);

    // Lets the back end go of the class-library canvas (a derived canvas that owns the bitmap
    // under it calls it before that bitmap goes).
    void ReleaseGDIPlus();

  private:
    TGPStatus InternalDrawText(const std::string& Text, int32_t X, int32_t Y, int32_t W, int32_t H,
                               bool MeasureOnly, TSize& Size);
    TGPStatus DrawRotatedText(const std::string& Text, int32_t X, int32_t Y, int32_t W, int32_t H,
                              int32_t Angle);
    TGPStatus DrawTextPath(const std::string& Text, float X, float Y, float W, float H);
    TGPStatus GDIDrawText(const std::string& Text, int32_t X, int32_t Y, int32_t W, int32_t H, int32_t Angle,
                          bool Boxed);
    // Records a back-end status (text drawing uses it too).
    TGPStatus Check(TGPStatus Status) {
        fLastStatus = Status;
        return Status;
    }
    void ArcOrPie(bool IsPie, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3, int32_t Y3,
                  int32_t X4, int32_t Y4);

    TRSCanvasSmoothingMode fSmoothingMode = TRSCanvasSmoothingMode::rssmInvalid;
    TRSCanvasInterpolationMode fInterpolationMode = TRSCanvasInterpolationMode::rsiiInvalid;
    TRSTextRenderingHintMode fTextRendering = TRSTextRenderingHintMode::rstrTextRenderingHintSystemDefault;
    int32_t fSavedDC = 0;
    std::unique_ptr<TGPGraphics> fGraphics;
    TCanvas* fCanvas = nullptr;
    std::unique_ptr<TRSPen> fPen;
    TPoint fPenPos;
    std::unique_ptr<TRSBrush> fBrush;
    bool fUseGDIPlus = false;
    bool fHoldsGDIPlus = false; // a use count is held
    TObject* fROIBitmap = nullptr;
    bool fTypographicDrawText = true;
    std::unique_ptr<TRSCanvasTextStyling> fTextStyling;
    TGPStatus fTextStatus{}; // Ok
    TGPStatus fLastStatus = TGPStatus::Ok;
};

// A back-end canvas on a private 24-bit bitmap, for measuring (antialiasing on).
class TRSEmptyCanvas : public TRSCanvas {
  public:
    TRSEmptyCanvas();
    ~TRSEmptyCanvas() override;

  private:
    std::unique_ptr<TBitmap> fTempBitmap;
};

// Draws an ellipse, a rounded rectangle (RoundSize for both corner sizes) or, for every
// other shape, a rectangle, with a border of BorderColor (clNone: none), BorderWidth and
// BorderOpacity (0..1), filled with FillColor (clNone: no fill) or a gradient from FillColor
// to FillColor2 in FillGradient, at FillOpacity. The canvas's smoothing mode is restored.
void DrawShapeOnCanvas(TRSCanvas& Canvas, int32_t X, int32_t Y, int32_t Width, int32_t Height,
                       TColor BorderColor, int32_t BorderWidth, double BorderOpacity, TColor FillColor,
                       TColor FillColor2, TRSGDIPlusGradient FillGradient, double FillOpacity, TRSShape Shape,
                       int32_t RoundSize, bool AntiAlias);

// Creates an antialiased back-end canvas on Canvas once and measures a blank, so that the
// first real text drawing is quick. Does nothing in a library build; swallows every error.
void WarmUpGDIPlusText(TCanvas* Canvas);

} // namespace rs
