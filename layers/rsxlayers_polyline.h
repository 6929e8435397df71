#pragma once
// TRSPolylineLayer: an open polyline or a closed polygon drawn with the common border (the
// line) and fill. The points are kept in pixels of the view's image; with AutoSize the box
// follows them, otherwise they are fitted into the box the user sized. Point editing in
// three coordinate spaces, arcs, length, area and centroid, simplification to a maximum
// point count, staircase smoothing of traced outlines and baking a rotation into the
// points.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "rsxlayers_layer.h"

namespace rs {

using TRSDPointArrayOf = std::vector<TDPoint>;
using TRSArrayOfTPoint = std::vector<TPoint>;

// The list simplification of polylines: a radial pass (a point is kept when its squared
// distance to the last kept point is at least Tolerance^2; the last point is always kept)
// followed by Douglas-Peucker (the farthest point of a span, first of equals, is kept when
// its squared distance to the span's segment exceeds Tolerance^2).
std::vector<TPoint> SimplifyPointList(std::span<const TPoint> Points, double Tolerance);

class TRSPolylineLayer : public TRSLayer, public IRSPointPath {
  public:
    // An empty, open polyline with AutoSize, 100 x 100.
    explicit TRSPolylineLayer(IRSLayerOwner* Owner);
    // The same, then Assign(TemplateLayer): a shape's outline, a text layer's border shape
    // or a line's drawn points become the points.
    TRSPolylineLayer(IRSLayerOwner* Owner, TRSLayer* TemplateLayer);
    ~TRSPolylineLayer() override;

    void SetDefaults() override;
    void DrawLayer(TRSBitmap& Dest, int32_t Width, int32_t Height, bool FastDrawing, bool EnableAlpha,
                   bool UseDisplayAR, uint8_t Mode, bool EnlargeOnly) override;
    void CopyToBitmap(TRSBitmap& Dest, int32_t CreateWidth, int32_t CreateHeight, bool EnableAlpha,
                      bool UseDisplayAR) override;
    // Brings box and points in line: the box follows the points (AutoSize) or the points
    // are fitted into the box (after a resize, or without AutoSize).
    void Update() override;
    bool SupportsFeature(TRSLayerFeatures Feature) override;
    std::string GetDescription() override;
    std::string GetAsSVG() override;
    bool AddToPDF(TRSPDFBuilder& Dest) override;
    double RulerValue(TRSRulerAspect Aspect) override;
    std::string RulerHint() override;
    int32_t MinWidth() const override { return fBorderWidth + 2; }
    int32_t MinHeight() const override { return fBorderWidth + 2; }

    TColor LineColor() const { return BorderColor(); }
    void SetLineColor(TColor Value) { SetBorderColor(Value); }
    int32_t LineWidth() const { return BorderWidth(); }
    void SetLineWidth(int32_t Value) { SetBorderWidth(Value); }
    bool PolylineClosed() const override { return fPolylineClosed; }
    void SetPolylineClosed(bool Value) override;
    bool AutoSize() const { return fAutoSize; }
    void SetAutoSize(bool Value);

    // ---- points ----
    int32_t PointCount() const override { return fPoints.PtCount; }
    // The point in Base; (-1, -1) for an index outside the points.
    TDPoint GetPointEx(int32_t Index, TRSPointBase Base);
    TPoint GetPoint(int32_t Index, TRSPointBase Base) override;
    void GetPointEx(TRSDPointArrayOf& Pts, TRSPointBase Base);
    void GetPointEx(TRSArrayOfTPoint& Pts, TRSPointBase Base);
    // Runs Update, then the point in range units, rounded.
    TPoint GetPointR(int32_t Index);
    void SetPointR(int32_t Index, const TPoint& Pt);
    // Moves one point (an index outside the points does nothing); with SnapAngles and
    // Index > 0 it snaps around the previous point.
    void SetPoint(int32_t Index, int32_t X, int32_t Y, TRSPointBase PointBase, bool SnapAngles) override;
    // Replaces the points by the first Count of Points (converted to bitmap pixels).
    void SetPointsD(std::span<const TDPoint> Points, int32_t Count, TRSPointBase PointBase);
    // The first Count points, each point equal to the one kept before it dropped.
    void SetPoints(std::span<const TPoint> Points, int32_t Count, TRSPointBase PointBase);
    void SetPoints(std::span<const TPoint> Points, TRSPointBase PointBase);
    void SetPoints(std::span<const TPoint> Points, bool ClosePolyline, TRSPointBase PointBase);
    // The outline of Shape fitted into the current box.
    void SetPoints(TRSShape Shape, bool ClosePolyline);
    // Appends an arc in range units (the circle of radius 500 about (500, 500)); PtCount
    // below 2 takes the settings' curve quality.
    void SetPoints(double StartAngle, double SweepAngle, int32_t PtCount);
    void AddPoint(int32_t X, int32_t Y, TRSPointBase PointBase, bool SnapAngles) override;
    void AddPoint(const TPoint& Pt, TRSPointBase PointBase, bool SnapAngles);
    // AfterIndex -1 inserts before the first point; at or past the last index appends.
    void InsertPoint(int32_t AfterIndex, int32_t X, int32_t Y, TRSPointBase PointBase) override;
    void AddCurvePoints(double StartAngle, double SweepAngle, int32_t EllipseWidth, int32_t EllipseHeight,
                        int32_t PtCount);
    void AddCurvePoints(double RadiusMult, const TPoint& EndPoint, int32_t PtCount);
    void InsertCurvePoints(int32_t AfterIndex, double RadiusMult, int32_t PtCount) override;
    void RemovePoint(int32_t Index) override;
    void RemovePoint(int32_t FromIndex, int32_t ToIndex) override;
    void ClearAllPoints() override;

    // ---- measurement and editing of the outline ----
    double CalculateLength(TRSUnits Units);
    double CalculateArea(TRSUnits Units);
    TPoint CalculateCentroid(TRSPointBase PointBase);
    // Simplifies with a growing tolerance until at most MaxPoints remain. Nothing for
    // MaxPoints below 2 or fewer than 3 points.
    void SimplifyPolygon(int32_t MaxPoints);
    bool SmoothJaggedEdges();
    // Bakes the rotation into the points (the outline keeps its place on screen).
    void FixRotation();
    bool BakeRotation() override {
        FixRotation();
        return true;
    }
    bool DrawnPointsClosed() const override { return fPolylineClosed; }
    bool EditsByPoints() const override { return true; }
    IRSPointPath* PointPath() override { return this; }
    // Takes back the path (its box then follows the points) or an arc of the box.
    void SetDrawnForm(const TRSLayerDrawnForm& Form) override;
    void MovePoint(int32_t Index, const TPoint& Client, const TPoint&, bool SnapAngles) override {
        SetPoint(Index, Client.X, Client.Y, TRSPointBase::rspbClientArea, SnapAngles);
    }

    // ---- raw state (the record keeps these) ----
    const TDPointArrayRec& RS_Points() const { return fPoints; }
    // Replaces the points as they stand (bitmap pixels), no notice.
    void SetRS_Points(std::span<const TDPoint> Points);
    bool RS_UpdatePending() const { return fUpdatePending; }
    void SetRS_UpdatePending(bool Value) { fUpdatePending = Value; }
    bool RS_ScalePending() const { return fScalePending; }
    void SetRS_ScalePending(bool Value) { fScalePending = Value; }

  protected:
    // The field tables reach the kind's fields; the kind's own table.
    friend struct TRSLayerFields;
    std::span<const TRSFieldInfo<TRSLayer>> FieldTable() const override;
    void AssignKindData(TRSLayer* Source) override;
    void SwapKindData(TRSLayer* OtherLayer) override;
    void KindMoved(bool SetX, bool SetY, double X, double Y, int64_t dx, int64_t dy) override;
    void KindResizing(bool SetW, bool SetH, double& W, double& H) override;
    void KindResized(bool SetW, bool SetH, double W, double H) override;

    // A point converted between spaces against the current box.
    void ToBitmap(double& X, double& Y, TRSPointBase From);
    void FromBitmap(double& X, double& Y, TRSPointBase To);
    void AppendPoint(const TDPoint& P);
    void PointsChanged();
    // The points in bitmap pixels, rounded.
    std::vector<TPoint> RoundedPoints() const;
    // The unit scales of Units at the view's resolution.
    void UnitScales(TRSUnits Units, double& ux, double& uy);

    TDPointArrayRec fPoints;
    bool fPolylineClosed = false;
    bool fAutoSize = true;
    bool fUpdatePending = false;
    bool fScalePending = false;
};

} // namespace rs
