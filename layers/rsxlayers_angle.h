#pragma once
// TRSAngleLayer: measures an angle. Three points (the end of the first arm, the vertex, the
// end of the second arm) in range units 0..1000 of an inner "real" box, drawn as two arms
// with an arc and a label showing the angle in degrees. The layer box is the real box grown
// by the margins (fOffset) that the arc and the label need, recomputed lazily by a layout
// pass. LineColor and LineWidth are the common BorderColor and BorderWidth.
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "rsxlayers_layer.h"

namespace rs {

using TRSAnglePoints = std::array<TPoint, 3>;

// X of an unset point (and its Y).
inline constexpr int32_t RSAngleUnsetPoint = -1000000;

class TRSAngleLayer : public TRSLayer {
  public:
    // Points (0, 0), (0, 1000), (1000, 1000): the first arm up from the vertex, the second
    // to the right; a real box of 100 x 100 at (0, 0).
    explicit TRSAngleLayer(IRSLayerOwner* Owner);
    TRSAngleLayer(IRSLayerOwner* Owner, TRSLayer* TemplateLayer);
    ~TRSAngleLayer() override;

    void SetDefaults() override;
    void DrawLayer(TRSBitmap& Dest, int32_t Width, int32_t Height, bool FastDrawing, bool EnableAlpha,
                   bool UseDisplayAR, uint8_t Mode, bool EnlargeOnly) override;
    void CopyToBitmap(TRSBitmap& Dest, int32_t CreateWidth, int32_t CreateHeight, bool EnableAlpha,
                      bool UseDisplayAR) override;
    // Lays the layer out when a layout is pending.
    void Update() override;
    bool SupportsFeature(TRSLayerFeatures Feature) override;
    std::string GetDescription() override;
    std::string GetAsSVG() override;
    bool AddToPDF(TRSPDFBuilder& Dest) override;
    double PreferredAspectRatio() override;
    double RulerValue(TRSRulerAspect Aspect) override;
    std::string RulerHint() override;
    double GetUIRotateValue(bool Alternative) override;
    void SetUIRotateChange(double Change, bool Alternative) override;

    // The box: the real box grown by fOffset.
    // (read after a pending layout, so that moves and sizes start from the box the user sees)
    double PosXD() const override;
    double PosYD() const override;
    double WidthD() const override;
    double HeightD() const override;
    int32_t MinWidth() const override;
    int32_t MinHeight() const override;
    void SetBorderWidth(int32_t Value) override;

    TColor LineColor() const { return fBorderColor; }
    void SetLineColor(TColor Value);
    int32_t LineWidth() const { return fBorderWidth; }
    void SetLineWidth(int32_t Value);

    // ---- points ----
    // The leading set points (0..3).
    int32_t PointCount() const;
    // Unsets all three points and drops the measured values (no notice).
    void Clear();
    // Exactly three points (else "Invalid Points array size").
    void SetPoints(std::span<const TPoint> Points, TRSPointBase PointBase);
    // One point (Index above 2 raises "Invalid Points array index"); with SnapAngles it
    // snaps around its neighbour.
    void SetPoints(int32_t Index, int32_t X, int32_t Y, TRSPointBase PointBase, bool SnapAngles);
    // Index outside 0..2 raises "Invalid object index".
    TDPoint GetPointEx(int32_t Index, TRSPointBase PointBase);
    void GetPointEx(TRSAnglePoints& Pts, TRSPointBase PointBase);
    TPoint GetPointR(int32_t Index);
    void SetPointR(int32_t Index, const TPoint& Pt);

    // ---- angles (degrees, counter-clockwise on the screen, 0 <= a < 360) ----
    double StartAngle();
    void SetStartAngle(double Value);
    double EndAngle();
    void SetEndAngle(double Value);
    double SweepAngle();
    void SetSweepAngle(double Value);
    // Swaps the first and the third point.
    void InvertAngle();
    bool KeyCommand(TRSLayerKeyCommand Command) override;
    // The vertex first, then the arms' ends, each at the pointer until the next press.
    bool PlacePoints(const TDPoint& Start, const TDPoint& Pointer, int32_t& Count, bool SnapAngles) override;
    void MovePoint(int32_t Index, const TPoint& Client, const TPoint& Bitmap, bool SnapAngles) override;
    // The label with the sweep once both arms exist, else with the first arm's direction.
    bool PointsHint(std::string& Text, std::string& MinText) override;
    double MeasuredAngle() override { return SweepAngle(); }
    bool ArmAngles(double& Start, double& Sweep) override {
        Start = StartAngle();
        Sweep = SweepAngle();
        return true;
    }
    bool EditsByPoints() const override { return true; }
    TRSLayerCommandFacts CommandFacts() const override {
        TRSLayerCommandFacts f;
        f.MeasuresAngle = true;
        return f;
    }
    bool CreatesWithKeptRatio() const override { return false; }
    // The three points and the label's decimals (the label's font is the layer's).
    TRSLayerDrawnForm DrawnForm() override;
    void SetDrawnForm(const TRSLayerDrawnForm& Form) override;

    // ---- label ----
    // "%s" takes the angle.
    const std::string& LabelText() const { return fLabelText; }
    void SetLabelText(const std::string& Value);
    int32_t LabelDecimalPlaces() const { return fLabelDecimalPlaces; }
    void SetLabelDecimalPlaces(int32_t Value);
    TRSAngleMode AngleMode() const { return fAngleMode; }
    void SetAngleMode(TRSAngleMode Value);
    // The layer's own font and styling; the setters copy the given object's settings.
    TFont& LabelFont() { return *fFont; }
    void SetLabelFont(const TFont& Value);
    TRSCanvasTextStyling& LabelTextStyling() { return *fTextStyling; }
    void SetLabelTextStyling(const TRSCanvasTextStyling& Value);
    // The label as drawn: LabelText with the angle in place of "%s".
    std::string FormattedLabel();

    // ---- raw state (the record keeps these) ----
    const TRSAnglePoints& RS_Points() const { return fPoints; }
    void SetRS_Points(const TRSAnglePoints& Value) { fPoints = Value; }
    double RS_RealPosX() const { return fRealPosX; }
    double RS_RealPosY() const { return fRealPosY; }
    double RS_RealWidth() const { return fRealWidth; }
    double RS_RealHeight() const { return fRealHeight; }
    void SetRS_RealBox(double X, double Y, double W, double H);
    const TRect& RS_Offset() const { return fOffset; }
    void SetRS_Offset(const TRect& Value) { fOffset = Value; }
    double RS_WasRotate() const { return fWasRotate; }
    void SetRS_WasRotate(double Value) { fWasRotate = Value; }
    double RS_SweepAngle() const { return fSweepAngle; }
    void SetRS_SweepAngle(double Value) { fSweepAngle = Value; }
    double RS_Line1Len() const { return fLine1Len; }
    double RS_Line2Len() const { return fLine2Len; }
    void SetRS_LineLens(double L1, double L2) {
        fLine1Len = L1;
        fLine2Len = L2;
    }
    bool RS_UpdatePending() const { return fUpdatePending; }
    void SetRS_UpdatePending(bool Value) { fUpdatePending = Value; }
    const TPoint& RS_TextDrawPos() const { return fTextDrawPos; }

  protected:
    // The field tables reach the kind's fields; the kind's own table.
    friend struct TRSLayerFields;
    std::span<const TRSFieldInfo<TRSLayer>> FieldTable() const override;
    void AssignKindData(TRSLayer* Source) override;
    void SwapKindData(TRSLayer* OtherLayer) override;
    void KindMoved(bool SetX, bool SetY, double X, double Y, int64_t dx, int64_t dy) override;
    void KindResized(bool SetW, bool SetH, double W, double H) override;
    void KindRotated(double Value) override;

    // The points in bitmap pixels (rounded), and set from bitmap pixels.
    void BitmapPoints(TRSAnglePoints& Pts);
    void SetBitmapPoints(const TRSAnglePoints& Pts);
    // Puts the end of arm Index (0 or 2) at the arm's measured length from the vertex in
    // Direction (degrees), keeping the measured lengths.
    void PlaceArm(size_t Index, double Direction);
    // Brings the points onto (0, 0)-(1000, 1000), moving the real box with them.
    void NormalizePoints();
    // One drawing pass (layout in mode 3); what it drew.
    TRSAngleLayerResult DrawPass(TRSBitmap& Dest, int32_t W, int32_t H, bool FastDrawing, bool EnableAlpha,
                                 uint8_t Mode);
    void PointsChanged();
    void HookLabelEvents();
    void RelayoutChange();

    std::string fLabelText = "%s\xC2\xB0";
    TRSAnglePoints fPoints{TPoint{0, 0}, TPoint{0, 1000}, TPoint{1000, 1000}};
    int32_t fLabelDecimalPlaces = 1;
    TRSAngleMode fAngleMode = TRSAngleMode::rsaNormal;
    double fLine1Len = 0, fLine2Len = 0;
    double fSweepAngle = -999;
    TPoint fTextDrawPos{};
    double fRealPosX = 0, fRealPosY = 0, fRealWidth = 100, fRealHeight = 100;
    TRect fOffset{};
    bool fUpdatePending = true;
    double fWasRotate = 0;
};

} // namespace rs
