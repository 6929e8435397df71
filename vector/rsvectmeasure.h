#pragma once
// Measuring with vector objects and reshaping them: lengths, areas, centroids and angles in a
// unit, the scale from a known distance, polygons from a selection mask or an image edge,
// cleaning and simplifying polygons, aligning and rotating objects. Everything works on the
// records of a store in bitmap pixels; the view hands in what it owns (its image, its
// selection) as arguments.
#include "graphics_types.h"
#include "rsdefs.h"
#include "rsinteracttypes.h"
#include "rsvectobjects.h"

#include <cstdint>
#include <vector>

namespace rs {

class TRSBitmap;
class TRSMask;

// The centre a rotation turns about: each object's own, or the image's.
enum class TRSRotateCenter : uint8_t { rsrObject = 0, rsrImage = 1 };

// A break between polygons in a selection's point list.
constexpr int32_t RSV_POLYGON_BREAK = 0xFFFFF;

class TRSVMeasure {
  public:
    explicit TRSVMeasure(TRSVObjectStore& Store);

    // ---- unit and scale ----
    TRSUnits MUnit() const { return fMUnit; }
    // Also the template's ruler unit; recomputes the coefficients.
    void SetMUnit(TRSUnits Value);
    double ScaleFactor() const { return fScale; }
    void SetScaleFactor(double Value);
    // The image's resolution (0: none, every unit then measures pixels).
    void SetDpi(double DpiX, double DpiY);
    // Measure units per bitmap pixel: the pixel's size in MUnit at the DPI, times ScaleFactor.
    double MeasureCoefX() const { return fCoefX; }
    double MeasureCoefY() const { return fCoefY; }
    // ScaleFactor such that px pixels measure mm units of MUnit. A px of 0 (no length) leaves
    // the scale as it is.
    void SetScaleFromPixels(int32_t px, double mm);

    // ---- measurements ----
    // (0, 0, greatest max(x1, x2) + 1, greatest max(y1, y2) + 1); all 0 without objects.
    TRect ObjectsExtents() const { return fStore.ObjectsExtents(); }
    double GetPolylineLen(int32_t hobj) const;
    double GetPolylineArea(int32_t hobj) const;
    // The centroid in bitmap pixels (truncated); changes nothing, MUnit included.
    TPoint GetPolylineCentroid(int32_t hobj) const;
    double GetObjDiagLen(int32_t hobj) const;
    // Degrees 0 .. 360 at the vertex of a complete angle, by the turn direction; else 0.
    double GetAngleValue(int32_t hobj) const;
    double MeasureObjLength(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TRSUnits Unit) const;
    // Of a selection polygon list (bitmap pixels, polygons split by RSV_POLYGON_BREAK).
    // Length: each polygon's segments and its closing segment. Area: the shoelace sum of
    // all polygons together, in square units.
    double GetSelectionLen(const std::vector<TPoint>& Polygon) const;
    double GetSelectionArea(const std::vector<TPoint>& Polygon) const;
    // The area of a 1-bit mask's set pixels in square units (0 for an empty or 8-bit mask).
    double GetMaskArea(TRSMask& Mask) const;

    // ---- polygons ----
    // One polyline a traced outline of the mask (scale 4); outlines of fewer than 3 points
    // are dropped. The number of polylines kept.
    int32_t CreatePolygonsFromSelection(TRSMask& Mask);
    // The outline of the tolerance region around bitmap pixel (x, y), closed; -1 for none.
    int32_t CreatePolygonFromEdge(TRSBitmap& Image, int32_t x, int32_t y, bool maxfilter, int32_t tolerance);
    bool RemovePolygonJaggedEdges(int32_t hobj);
    // Simplifies with a tolerance growing from 0.1 in steps of 0.1 while more than MaxPoints
    // points remain and the count still falls. MaxPoints below 3 counts as 3.
    void SimplifyPolygon(int32_t hobj, int32_t MaxPoints);

    // ---- arranging ----
    // ImageWidth and ImageHeight: the view's current bitmap.
    void AlignObjects(TRSAlignLayers Alignment, bool bSelectedOnly, int32_t ImageWidth, int32_t ImageHeight);
    // Turns one object (-9: each selected one) counter-clockwise on screen by angle degrees.
    // rsrImage turns about the image's pixel centre ((W - 1) / 2, (H - 1) / 2) for 180 and
    // other angles, ((W - 1) / 2, (W - 1) / 2) for 90 and ((H - 1) / 2, (H - 1) / 2) for
    // 270, so that objects land on the pixels of the image turned alike.
    void RotateObject(int32_t hobj, double angle, TRSRotateCenter center, int32_t ImageWidth,
                      int32_t ImageHeight);
    void RotateAllObjects(double angle, TRSRotateCenter center, int32_t ImageWidth, int32_t ImageHeight);

    // The unrounded bitmap positions of a polyline's points.
    std::vector<TDPoint> PolylinePositions(const TRSVObject& O) const;
    // The same of an object, empty for any other kind.
    std::vector<TDPoint> PolylinePositionsOf(int32_t hobj) const;

  private:
    TRSVObjectStore& fStore;
    TRSUnits fMUnit = TRSUnits::rsuPixels;
    double fScale = 1.0;
    double fDpiX = 0, fDpiY = 0;
    double fCoefX = 1, fCoefY = 1;
    void UpdateCoefficients();
    void RotateOne(int32_t hobj, double angle, TRSRotateCenter center, int32_t W, int32_t H);
    // A new polyline from the template (not reset), without points, ready for AddPolyLinePoint.
    int32_t NewPolyline();
};

} // namespace rs
