#pragma once
// TRSColorCurve: an editor of four tone curves (a master curve for all colour channels and
// one each for red, green and blue). Each curve holds 2..32 control points (x input, y
// output, both 0..255, x strictly increasing); a natural cubic spline through them, computed
// in single precision, gives a 256-entry look-up table (a straight curve gives its exact
// table). The editor draws the current curve
// over the histogram of a source image and lets the user add, move and remove points with
// the mouse; ApplyCurve maps a 24-bit picture through the four tables (the channel's own
// curve first, then the master curve).
//
// Curves travel as a short text ("x,y,x,y|x,y,...", one group per channel) and as curve
// files of big-endian 16-bit words (version 4, a record count, then per curve its point
// count and its (output, input) pairs). Both readers parse into temporaries and check the
// whole input first: at most 4 groups or the 4 records, 2..32 points each, values 0..255,
// x strictly increasing, the records complete. Refused input raises ERSException
// ("Unsupported curve format", "Unsupported file format") and leaves the current curves as
// they were. The file reader reads word by word, never more than the records it needs.
//
// Main thread only.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "graphics_types.h"
#include "rspaintedbox.h"
#include "tset.h"

namespace rs {

class TBitmap;
class TRastrumView;
class TRSBitmap;
class TStream;

enum class TRSCurveChannel : uint8_t { rsccRGB = 0, rsccRed = 1, rsccGreen = 2, rsccBlue = 3 };
enum class TRSErrorAction : uint8_t { rseaSilent = 0, rseaBeep = 1, rseaVerbose = 2 };
enum class TRSPointShape : uint8_t { rspsSquare = 0, rspsCircle = 1 };
enum class TRSCurveDisplayOption : uint8_t {
    coBorder = 0,
    coFrame = 1,
    coHistogram = 2,
    coDiagonal = 3,
    coGuidelines = 4,
    coCursorSight = 5
};
using TRSCurveDisplayOptions = TSet<TRSCurveDisplayOption, 8>;
enum class TRSCurveEditingOption : uint8_t {
    cePointAddition = 0,
    cePointRemoval = 1,
    cePointAdjustment = 2,
    cePointMovement = 3
};
using TRSCurveEditingOptions = TSet<TRSCurveEditingOption, 8>;
enum class TRSCurveEditType : uint8_t {
    ctPointSelected = 0,
    ctPointAdded = 1,
    ctPointRemoved = 2,
    ctPointMoved = 3
};
using TRSCurveEditEvent = std::function<void(TObject* Sender, TRSCurveEditType EditType, int32_t Index)>;

constexpr int32_t RSMaxCurvePoints = 32;

// The points of the four curves and their tables: what the text form and the curve file
// carry. Plain data; the readers fill a copy and the editor takes it only when it is whole.
struct TRSCurveSet {
    std::array<std::array<TPoint, RSMaxCurvePoints>, 4> Points{};
    std::array<int32_t, 4> Count{};
    std::array<std::array<float, RSMaxCurvePoints>, 4> P{}; // spline second derivatives
    std::array<std::array<float, RSMaxCurvePoints>, 4> U{}; // interval widths
    std::array<std::array<uint8_t, 256>, 4> Lut{};

    // Two points (0, 0) and (255, 255) and the identity table.
    void ResetChannel(int32_t C);
    // Whether channel C keeps the invariants (2..32 points, values 0..255, x increasing).
    bool Valid(int32_t C) const;
    // The natural cubic spline of channel C (P and U), in single precision.
    void CalcSpline(int32_t C);
    // The spline's value in segment K (between points K and K + 1) at X: the straight line
    // between the two points (formed exactly) plus the curvature term of P.
    double SplineValue(int32_t C, int32_t K, double X) const;
    // The table of channel C from its spline (CalcSpline first): the segments' values cut
    // toward zero and limited to 0..255, y(0) below the first point, the value at the last
    // point above it.
    void BuildTable(int32_t C);
};

class TRSColorCurve : public TRSPaintedBox {
  public:
    explicit TRSColorCurve(TComponent* AOwner = nullptr);
    ~TRSColorCurve() override;

    TRSCurveChannel Channel() const { return fChannel; }
    void SetChannel(TRSCurveChannel Value);
    int32_t Margin() const { return fMargin; }
    void SetMargin(int32_t Value);
    TRSCurveDisplayOptions DisplayOptions() const { return fDisplayOptions; }
    void SetDisplayOptions(TRSCurveDisplayOptions Value);
    TRSCurveEditingOptions EditingOptions() const { return fEditingOptions; }
    void SetEditingOptions(TRSCurveEditingOptions Value) { fEditingOptions = Value; }
    // The view that shows the source with the curves applied after every change (not owned;
    // the editor takes over its OnResize and lets go of it when it is destroyed). The preview
    // is the source fitted into the view's client area, or at full size with PreviewFullSize.
    TRastrumView* PreviewRastrumView() const { return fPreviewRastrumView; }
    void SetPreviewRastrumView(TRastrumView* Value);
    bool PreviewFullSize() const { return fPreviewFullSize; }
    void SetPreviewFullSize(bool Value);
    TRSErrorAction ErrorAction() const { return fErrorAction; }
    void SetErrorAction(TRSErrorAction Value) { fErrorAction = Value; }
    // Appearance: each writer stores the value, which shows at the next Update; ParentColor
    // (the outer area in the parent's colour, not Color) updates at once.
    TColor BackgroundColor() const { return fBackgroundColor; }
    void SetBackgroundColor(TColor Value) { fBackgroundColor = Value; }
    TColor GuidelineColor() const { return fGuidelineColor; }
    void SetGuidelineColor(TColor Value) { fGuidelineColor = Value; }
    TColor SightColor() const { return fSightColor; }
    void SetSightColor(TColor Value) { fSightColor = Value; }
    TColor BorderColor() const { return fBorderColor; }
    void SetBorderColor(TColor Value) { fBorderColor = Value; }
    TColor FrameColor() const { return fFrameColor; }
    void SetFrameColor(TColor Value) { fFrameColor = Value; }
    TColor CurveColor() const { return fCurveColor; }
    void SetCurveColor(TColor Value) { fCurveColor = Value; }
    TColor PointColor() const { return fPointColor; }
    void SetPointColor(TColor Value) { fPointColor = Value; }
    TColor PointFill() const { return fPointFill; }
    void SetPointFill(TColor Value) { fPointFill = Value; }
    int32_t PointSize() const { return fPointSize; }
    void SetPointSize(int32_t Value) { fPointSize = Value; }
    TRSPointShape PointShape() const { return fPointShape; }
    void SetPointShape(TRSPointShape Value) { fPointShape = Value; }
    int32_t HistogramHeight() const { return fHistogramHeight; }
    void SetHistogramHeight(int32_t Value) { fHistogramHeight = Value; }
    TColor Color() const { return fColor; }
    void SetColor(TColor Value) { fColor = Value; }
    bool ParentColor() const { return fParentColor; }
    void SetParentColor(bool Value);

    // Adds a point to the current channel or replaces the one with the same x; its index,
    // or -1 when the channel is full (reported through ErrorAction).
    int32_t AddCurvePoint(TPoint Pt);
    // Removes an inner point of the current channel; the end points and the points of a
    // two-point curve stay (reported).
    void DeleteCurvePoint(int32_t Idx);
    // A point of a channel; (0, 0) for a channel or index out of range.
    TPoint GetCurvePoint(TRSCurveChannel Channel, int32_t Idx) const;
    int32_t GetCurvePointCount(TRSCurveChannel Channel) const;
    void ResetChannelCurve(TRSCurveChannel Channel);
    void ResetAllCurves();
    // The table of a channel (entry i: output for input i).
    const std::array<uint8_t, 256>& Lut(TRSCurveChannel Channel) const;

    std::string WriteCurveToStr() const;
    // Raises ERSException "Unsupported curve format" for a text that breaks the invariants;
    // the curves then stay as they were. Channels without a group keep their curves.
    void ReadCurveFromStr(const std::string& S);
    // Nothing for an empty name. File errors propagate.
    void SaveCurveToFile(const std::string& ACVFilename) const;
    void SaveCurveToStream(TStream& Stream) const;
    // Raises ERSException "Unsupported file format" for a file that is not a complete curve
    // file with valid curves (the curves stay as they were); file-open errors propagate.
    void LoadCurveFromFile(const std::string& ACVFilename);
    void LoadCurveFromStream(TStream& Stream);

    // A copy of the image becomes the source (histogram and preview); kept as 24 bits.
    void AssignSource(TRSBitmap& Source);
    void Clear();
    const TRSBitmap& Source() const { return *fBitmap; }
    // Maps Bitmap through the curves in place: bytes B, G, R of a 24-bit or a 32-bit pixel (the
    // fourth byte of a 32-bit pixel is kept). An empty bitmap first receives a copy of the
    // source. Other formats raise ERSException "Unexpected PixelFormat" and stay as they
    // were. Rows go in bands on the processing threads.
    void ApplyCurve(TRSBitmap& Bitmap) const;

    bool CurveChanged() const { return fChanged; }
    void SetCurveChanged(bool Value) { fChanged = Value; }
    bool CurveSpecified() const;

    // Rebuilds what is out of date and repaints.
    void Update();
    // What Paint shows (background, curve and points).
    const TBitmap& CurveLayer() const { return *fCurveBitmap; }
    const std::array<int32_t, 256>& Histogram(TRSCurveChannel Channel) const;

    std::function<void(TObject* Sender)> OnChange;
    TRSCurveEditEvent OnCurveEdit;

    void Paint(TCanvas& Canvas, int32_t W, int32_t H) override;
    void MouseDown(TMouseButton Button, const TShiftState& Shift, int32_t X, int32_t Y) override;
    void MouseMove(const TShiftState& Shift, int32_t X, int32_t Y) override;
    void MouseUp(TMouseButton Button, const TShiftState& Shift, int32_t X, int32_t Y) override;
    // The mouse left the control.
    void MouseLeave();

    // Coordinate mapping between curve values and client pixels.
    int32_t ValueToX(int32_t V) const;
    int32_t ValueToY(int32_t V) const;
    int32_t XToValue(int32_t X) const;
    int32_t YToValue(int32_t Y) const;

  protected:
    void Resized() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

  private:
    void BuildPreview();
    void PreviewViewResize();
    int32_t Cur() const { return static_cast<int32_t>(fChannel); }
    void DoChange();
    void ReportError(const std::string& Msg) const;
    void CalcHistograms();
    void DrawBackground();
    void DrawCursorSight(TCanvas& Canvas);
    void BuildCurve();
    void RecreateBitmaps();
    bool HitPoint(int32_t Idx, int32_t VX, int32_t VY) const;
    void Edited(TRSCurveEditType Type, int32_t Index);

    TRSCurveChannel fChannel = TRSCurveChannel::rsccRGB;
    bool fCurveValid = false;
    bool fPreviewValid = false;
    std::unique_ptr<TRSBitmap> fPreviewBitmap;
    std::unique_ptr<TRSBitmap> fBitmap;
    TRastrumView* fPreviewRastrumView = nullptr;
    bool fPreviewFullSize = false;
    TRSCurveSet fCurves;
    int32_t fSelectedPoint = -1;
    int32_t fMargin = 8;
    std::unique_ptr<TBitmap> fHistoBitmap;
    std::unique_ptr<TBitmap> fCurveBitmap;
    TPoint fMousePos{-1, -1};
    TRSErrorAction fErrorAction = TRSErrorAction::rseaBeep;
    std::array<std::array<int32_t, 256>, 4> fHistograms{};
    std::array<int32_t, 4> fHistogramsMax{};
    bool fHistogramValid = false;
    TRSCurveDisplayOptions fDisplayOptions;
    TRSCurveEditingOptions fEditingOptions;
    bool fChanged = false;
    TColor fBackgroundColor = 0xFFFFFF;
    TColor fGuidelineColor = 0xEEEEEE;
    TColor fSightColor = 0xC0C0C0;
    TColor fBorderColor;
    TColor fFrameColor = 0x808080;
    TColor fCurveColor = 0;
    TColor fPointColor = 0;
    TColor fPointFill = 0xFFFFFF;
    int32_t fPointSize = 8;
    TRSPointShape fPointShape = TRSPointShape::rspsSquare;
    int32_t fHistogramHeight = 90;
    TColor fColor;
    bool fParentColor = true;
};

// The row loops of ApplyCurve: one table load per byte; AVX2 byte shuffles of 32 pixels (the
// channels split into planes, each looked up in 16 slices of 16 entries); AVX-512 VBMI byte
// permutes of 64 bytes. All give the same bytes. ckAuto, the default, takes the AVX-512 loop
// where the processor has it and the plain loop elsewhere: the AVX2 loop costs more
// instructions a byte than the plain loop's loads and was measured no faster.
enum class TRSCurveKernel : uint8_t { ckAuto = 0, ckPlain = 1, ckAvx2 = 2, ckAvx512Vbmi = 3 };
// For tests and benchmarks: ApplyCurve takes Kernel where the processor has it, else the
// plain loop. ColorCurveKernel answers the loop it takes now (never ckAuto).
void SetColorCurveKernel(TRSCurveKernel Kernel);
TRSCurveKernel ColorCurveKernel();

} // namespace rs
