#pragma once
// TRSLineLayer: a line between two points of the view's image, straight or bent by Curve,
// with optional end shapes and a label. The points define the geometry: the layer box is
// their bounding rectangle grown by the margins (fOffset) that the end shapes and the label
// need, recomputed lazily by a layout pass of the drawing routine. The base's BorderColor,
// BorderWidth and FillColor read and write the line colour, line width and end-shape fill;
// the label's border and fill are the common fields under their label names.
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "rsinplacetext.h"
#include "rsxlayers_layer.h"

namespace rs {

using TRSLinePoints = std::array<TDPoint, 2>;
using TRSLineIPoints = std::array<TPoint, 2>;

class TRSLineLayer : public TRSLayer, private IRSInPlaceText {
  public:
    // A horizontal line from (0, 0) to (100, 0).
    explicit TRSLineLayer(IRSLayerOwner* Owner);
    ~TRSLineLayer() override;

    void SetDefaults() override;
    void DrawLayer(TRSBitmap& Dest, int32_t Width, int32_t Height, bool FastDrawing, bool EnableAlpha,
                   bool UseDisplayAR, uint8_t Mode, bool EnlargeOnly) override;
    void CopyToBitmap(TRSBitmap& Dest, int32_t CreateWidth, int32_t CreateHeight, bool EnableAlpha,
                      bool UseDisplayAR) override;
    // Applies a pending rotation and, when the layout is pending, lays the line out.
    void Update() override;
    void SetUpAsMeasuringLine(TColor Color, int32_t Width, int32_t BarSize) override;
    bool SupportsFeature(TRSLayerFeatures Feature) override;
    std::string GetDescription() override;
    std::string GetAsSVG() override;
    bool AddToPDF(TRSPDFBuilder& Dest) override;
    double RulerValue(TRSRulerAspect Aspect) override;
    std::string RulerHint() override;
    void SetTextProperties(TRSTextAdjustment Adjust, int32_t Value) override;

    // The box: the points' bounding rectangle grown by fOffset.
    double PosXD() const override;
    double PosYD() const override;
    double WidthD() const override;
    double HeightD() const override;
    int32_t MinWidth() const override;
    int32_t MinHeight() const override;
    // The direction from the start to the end point (a pending rotation applied first).
    double Rotate() const override;
    bool ResizesAsSegment() const override { return true; }
    bool EditsByPoints() const override { return true; }
    bool CreatesWithKeptRatio() const override { return false; }
    bool ConvertsToPolyline() const override { return true; }
    // The curve keys: from straight to the strongest bend (8, or -8), then each step 10 %
    // flatter or 10 % stronger, and straight again beyond 8.
    bool KeyCommand(TRSLayerKeyCommand Command) override;
    bool SegmentEnds(TPoint& Start, TPoint& End) override;
    void SetSegmentBend(double Curve) override { SetCurve(Curve); }
    // Both ends at once: the end snaps around the start; Count becomes 2.
    bool PlacePoints(const TDPoint& Start, const TDPoint& Pointer, int32_t& Count, bool SnapAngles) override;
    void MovePoint(int32_t Index, const TPoint& Client, const TPoint& Bitmap, bool SnapAngles) override;
    // The length and the direction ("120px 45°").
    bool PointsHint(std::string& Text, std::string& MinText) override;

    // The common border and fill accessors serve the line: line colour, line width and the
    // fill of closed end shapes (the base's fill is set too).
    TColor BorderColor() const override { return fLineColor; }
    void SetBorderColor(TColor Value) override;
    int32_t BorderWidth() const override { return fLineWidth; }
    void SetBorderWidth(int32_t Value) override;
    TColor FillColor() const override { return fLineFillColor; }
    void SetFillColor(TColor Value) override;

    // ---- points ----
    // The core setter: at least two points (else "Invalid Points array"), converted from
    // PointBase to bitmap pixels; with SnapAngles one point snaps around the other (the end
    // around the start with FixToStartPt, else the start around the end).
    void SetPointsD(std::span<const TDPoint> Points, TRSPointBase PointBase, bool SnapAngles,
                    bool FixToStartPt);
    void SetPoints(double StartX, double StartY, double EndX, double EndY, TRSPointBase PointBase,
                   bool SnapAngles, bool FixToStartPt);
    void SetPoints(std::span<const TPoint> Points, TRSPointBase PointBase, bool SnapAngles,
                   bool FixToStartPt);
    // Moves point Index (0 or 1; above 1 raises "Invalid Points array index").
    void SetPoints(int32_t Index, int32_t X, int32_t Y, TRSPointBase PointBase, bool SnapAngles);
    // Both points in bitmap pixels.
    void SetLinePointsEx(double StartX, double StartY, double EndX, double EndY, bool SnapAngles,
                         bool FixToStartPt);
    // Point Index (0 or 1, else "Invalid object index") in PointBase.
    TDPoint GetPointEx(int32_t Index, TRSPointBase PointBase);
    void GetPointEx(TRSLinePoints& Pts, TRSPointBase PointBase);
    // Exactly two entries, else "Array length invalid"; rounded.
    void GetPointEx(std::span<TPoint> Pts, TRSPointBase PointBase);
    void GetPointEx(TRSLineIPoints& Pts, TRSPointBase PointBase);
    TPoint LinePoint1() const;
    void SetLinePoint1(const TPoint& Value);
    TPoint LinePoint2() const;
    void SetLinePoint2(const TPoint& Value);
    // The points' bounding rectangle, rounded; writing sets start (Left, Top), end (Right,
    // Bottom).
    TRect LinePoints() const;
    void SetLinePoints(const TRect& Value);
    // One point in range units (0..1000 of the points' bounding rectangle).
    TPoint GetPointR(int32_t Index);
    void SetPointR(int32_t Index, const TPoint& Pt);
    // The rounded distance between the points; writing keeps the start and the direction.
    int32_t LineLength() const;
    void SetLineLength(int32_t Value);
    // Turns the line to Angle (degrees, counter-clockwise on the screen): FixedPt 1 keeps
    // the start, 2 the end, any other value the middle.
    void RotateLine(double Angle, int32_t FixedPt);

    // ---- line and end shapes ----
    TColor LineColor() const { return fLineColor; }
    void SetLineColor(TColor Value);
    int32_t LineWidth() const { return fLineWidth; }
    void SetLineWidth(int32_t Value);
    TColor ShapeFillColor() const { return fLineFillColor; }
    void SetShapeFillColor(TColor Value);
    TRSLineEndShape StartShape() const { return fStartShape; }
    void SetStartShape(TRSLineEndShape Value);
    TRSLineEndShape EndShape() const { return fEndShape; }
    void SetEndShape(TRSLineEndShape Value);
    int32_t ShapeSize() const { return fShapeSize; }
    void SetShapeSize(int32_t Value);
    // -10..10, 0 or at least 0.025 in magnitude.
    double Curve() const { return fCurve; }
    void SetCurve(double Value);

    // ---- label ----
    const std::string& LabelText() const { return fLabelText; }
    // The label as the view last drew it: the measured length in ruler mode, after the
    // overflow handling (empty before the first drawing).
    const std::string& ShownLabelText() const { return fShownLabel; }
    void SetLabelText(const std::string& Value);
    TRSLineLabelPos LabelPosition() const { return fLabelPosition; }
    void SetLabelPosition(TRSLineLabelPos Value);
    TRSShape LabelShape() const { return fLabelShape; }
    void SetLabelShape(TRSShape Value);
    TRSAlignment LabelAlignment() const { return fLabelAlignment; }
    void SetLabelAlignment(TRSAlignment Value);
    bool ReadOnly() const { return fReadOnly; }
    void SetReadOnly(bool Value);
    TRSTextOverflow TextOverflow() const { return fTextOverflow; }
    void SetTextOverflow(TRSTextOverflow Value);
    double LabelHorzMargin() const { return fLabelHorzMargin; }
    void SetLabelHorzMargin(double Value);
    double LabelVertMargin() const { return fLabelVertMargin; }
    void SetLabelVertMargin(double Value);
    TColor LabelBorderColor() const { return fBorderColor; }
    void SetLabelBorderColor(TColor Value);
    int32_t LabelBorderWidth() const { return fBorderWidth; }
    void SetLabelBorderWidth(int32_t Value);
    TColor LabelFillColor() const { return fFillColor; }
    void SetLabelFillColor(TColor Value);
    TColor LabelFillColor2() const { return fFillColor2; }
    void SetLabelFillColor2(TColor Value);
    TRSGDIPlusGradient LabelFillGradient() const { return fFillGradient; }
    void SetLabelFillGradient(TRSGDIPlusGradient Value);
    // The layer's own font and styling; the setters copy the given object's settings into
    // them (the caller keeps its object).
    TFont& LabelFont() { return *fFont; }
    IRSInPlaceText* InPlaceText() override { return this; }
    TRSLayerCommandFacts CommandFacts() const override;
    // The segment with its ends and label (the label's font is the layer's).
    TRSLayerDrawnForm DrawnForm() override;
    void SetDrawnForm(const TRSLayerDrawnForm& Form) override;
    void SetLabelFont(const TFont& Value);
    TRSCanvasTextStyling& LabelTextStyling() { return *fTextStyling; }
    void SetLabelTextStyling(const TRSCanvasTextStyling& Value);
    // The label box of the last layout (layer-bitmap coordinates).
    const TRect& LabelRect() const { return fLabelDrawRect; }
    int32_t TextDrawFontHeight() const { return fTextDrawFontH; }

    // Runs Update.
    void SizeToFit() { Update(); }
    // Asks the view to edit the label in place (with a view and a drawn label).
    void ActivateEditor();

    // ---- layout state (the record keeps these) ----
    const TRSLinePoints& RS_Points() const { return fPoints; }
    void SetRS_Points(const TRSLinePoints& Value) { fPoints = Value; }
    const TRect& RS_Offset() const { return fOffset; }
    void SetRS_Offset(const TRect& Value) { fOffset = Value; }
    bool RS_UpdatePending() const { return fUpdatePending; }
    void SetRS_UpdatePending(bool Value) { fUpdatePending = Value; }
    const TRSEndShapeDrawInfo& RS_StartShapePoints() const { return fStartShapePoints; }
    const TRSEndShapeDrawInfo& RS_EndShapePoints() const { return fEndShapePoints; }
    const TPoint& RS_TextDrawPos() const { return fTextDrawPos; }

  protected:
    // The field tables reach the kind's fields; the kind's own table.
    friend struct TRSLayerFields;
    std::span<const TRSFieldInfo<TRSLayer>> FieldTable() const override;
    void AssignKindData(TRSLayer* Source) override;
    void SwapKindData(TRSLayer* OtherLayer) override;
    void KindMoved(bool SetX, bool SetY, double X, double Y, int64_t dx, int64_t dy) override;
    void KindResizing(bool SetW, bool SetH, double& W, double& H) override;
    void KindResized(bool SetW, bool SetH, double W, double H) override;
    void KindRotated(double Value) override;
    // The in-place editor's view of the layer (IRSInPlaceText): the label.
    std::string InPlaceString() const override { return fLabelText; }
    void SetInPlaceString(const std::string& Value) override { SetLabelText(Value); }
    const TFont& InPlaceFont() const override { return *fFont; }
    int32_t InPlaceFontHeight(double Zoom) const override;
    bool InPlaceRect(TRect& R) const override {
        R = fLabelDrawRect;
        return true;
    }
    TRSInPlaceGrowth InPlaceGrowth() const override { return TRSInPlaceGrowth::Editor; }

    // The points' bounding rectangle (reals).
    TDRect PointsBounds() const;
    // Applies a pending rotation (const readers too: the points are the layer's state).
    void ApplyPendingRotate() const;
    // One drawing pass (layout in mode 3); what it drew and laid out.
    TRSLineLayerResult DrawPass(TRSBitmap& Dest, int32_t W, int32_t H, bool FastDrawing, bool EnableAlpha,
                                bool UseDisplayAR, uint8_t Mode);
    // The layout the view drew with, put back when this goes: a copy or a page at another
    // size lays the line out again and must not disturb it.
    class TKeptLayout {
      public:
        explicit TKeptLayout(TRSLineLayer& L)
            : fL(L), fLabel(L.fLabelDrawRect), fOffset(L.fOffset), fText(L.fTextDrawPos),
              fStart(L.fStartShapePoints), fEnd(L.fEndShapePoints), fShown(L.fShownLabel) {}
        ~TKeptLayout();
        TKeptLayout(const TKeptLayout&) = delete;
        TKeptLayout& operator=(const TKeptLayout&) = delete;

      private:
        TRSLineLayer& fL;
        TRect fLabel, fOffset;
        TPoint fText;
        TRSEndShapeDrawInfo fStart, fEnd;
        std::string fShown;
    };
    // Store a point edit: re-layout pending, changed with cache reset.
    void PointsChanged();
    // Hooks the font and styling events to the re-layout.
    void HookLabelEvents();
    void RelayoutChange();

    TRSLinePoints fPoints{TDPoint{0, 0}, TDPoint{100, 0}};
    std::string fLabelText;
    std::string fShownLabel;
    TRSLineEndShape fStartShape = TRSLineEndShape::rsesNone;
    TRSLineEndShape fEndShape = TRSLineEndShape::rsesNone;
    int32_t fShapeSize = 20;
    double fCurve = 0;
    TRSLineLabelPos fLabelPosition = TRSLineLabelPos::rslpAtEnd;
    TRSShape fLabelShape = TRSShape::rssRectangle;
    TRSAlignment fLabelAlignment = TRSAlignment::rsjCenter;
    bool fReadOnly = false;
    TRSTextOverflow fTextOverflow = TRSTextOverflow::rsoTruncate;
    bool fUpdatePending = true;
    bool fPendingRotate = false;
    double fPendingRotateVal = 0;
    TColor fLineColor = clBlack;
    int32_t fLineWidth = 1;
    TColor fLineFillColor = ToColor(0xFFFFFF);
    double fLabelHorzMargin = 0, fLabelVertMargin = 0;
    TRect fLabelDrawRect{};
    TRSEndShapeDrawInfo fStartShapePoints, fEndShapePoints;
    TPoint fTextDrawPos{};
    int32_t fTextDrawFontH = 0;
    TRect fOffset{};
};

} // namespace rs
