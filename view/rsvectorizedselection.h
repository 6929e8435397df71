#pragma once
// The vector form of a view's selection (TRSVectorizedSelection): the polygons that were
// drawn, in bitmap coordinates (x to the right, y downwards, top row 0), each with the mask
// value it paints (0 carves out), their bounding box and a layout mark. The view draws the
// outline from it, offers grips from its box and rasterises it into the selection mask.
// Also the options of the chroma-key selection (TRSChromaKeyOptions).
//
// Polygons are separated by a point whose X is RS_POLY_SEPARATOR (written as
// (RS_POLY_SEPARATOR, RS_POLY_SEPARATOR)). Real points lie in 0 .. RS_POLY_SEPARATOR - 1
// on both axes, so an image may be at most RS_MAX_SELECTION_SIDE pixels wide or high to
// carry a selection.
#include <cstdint>
#include <span>
#include <vector>

#include "classes.h"
#include "graphics_types.h"
#include "rsmask.h"

namespace rs {

// The largest width or height of an image whose selection has polygons: the point
// (width, height) must stay apart from the separator.
constexpr int32_t RS_MAX_SELECTION_SIDE = RS_POLY_SEPARATOR - 1;

// The layout mark of a polygon list.
constexpr int32_t RS_SEL_LAYOUT_FREE = 0;
constexpr int32_t RS_SEL_LAYOUT_RECTANGLE = 1;
constexpr int32_t RS_SEL_LAYOUT_ELLIPSE = 2;

class TRSVectorizedSelection : public TObject {
  public:
    TRSVectorizedSelection(TColor VColor1 = clBlack, TColor VColor2 = clWhite, bool VAnimated = true,
                           bool VSizeable = true);

    static bool IsSeparator(const TPoint& P) { return P.X == RS_POLY_SEPARATOR; }

    // --- points ---
    int32_t PointsCount() const { return static_cast<int32_t>(fPoints.size()); }
    int32_t PointsCapacity() const { return static_cast<int32_t>(fPoints.capacity()); }
    const TPoint* Points() const { return fPoints.data(); }
    std::span<const TPoint> PointSpan() const { return fPoints; }
    const TPoint& Point(int32_t Index) const { return fPoints[static_cast<size_t>(Index)]; }

    // Frees the points; count and capacity 0; Layout 0. Box and Values stay.
    void Clear();
    // Grows the capacity to at least N (to twice the old capacity when that is larger).
    void EnsureCapacity(int32_t N);
    // Gives the coming polygon the value Intensity (Values[CountPolygons()]) and appends a
    // separator unless the list is empty or already ends in one.
    void BeginNewPolygon(int32_t Intensity);
    // Appends a point; the box takes the first two points and grows with the later ones.
    void AddPt(int32_t x, int32_t y);
    // Removes the last point and the separators it leaves at the end.
    void RemoveLastPoint();
    // Removes the last polygon with the separator before it (the whole list when there is
    // only one). Values keeps its length.
    void RemoveLastPolygon();
    // The number of polygons: separators plus a last polygon; 0 for an empty list.
    int32_t CountPolygons() const;
    bool IsEmpty() const { return fPoints.empty(); }
    // Exactly four points whose edges alternate strictly between vertical and horizontal.
    bool IsRectangle() const;
    // Shifts the whole list by (ox, oy) inside 0..max_x by 0..max_y. Without CutSel the
    // offsets are limited so the box stays inside; with CutSel only a box that would leave
    // the area entirely is limited, and points are clamped at the edges.
    void Move(int32_t ox, int32_t oy, int32_t max_x, int32_t max_y, bool CutSel);
    // Fills every polygon into the mask with its own value (a later polygon paints over an
    // earlier one). The mask's box grows and its Full flag is recomputed.
    void Rasterize(TRSMask& SelectionMask) const;
    // Clamps the real points and the box into 0..max_x by 0..max_y (after the image shrank).
    void ClampTo(int32_t max_x, int32_t max_y);
    // Takes the points, values, box and layout of Source (colours and flags stay).
    void AssignPolygons(const TRSVectorizedSelection& Source);

    // --- the polygon block ---
    // PointsCount, the points, RX1, RY1, RX2, RY2, ValuesCount, the values (all int32 LE).
    void SavePointsToStream(TStream& Stream) const;
    // Reads the block. From version 100001 on it carries the values; older blocks give every
    // polygon the value 1, and a block with fewer values than polygons has the rest padded
    // with 1. Raises EReadError "Stream read error" on a short block, a negative or
    // oversized count, a real point outside 0 .. RS_MAX_SELECTION_SIDE or a value outside
    // 0..255; the list is then unchanged. Layout becomes 0.
    void LoadPointsFromStream(TStream& Stream, int32_t LoadingVersion);

    // Values[k] is the mask value polygon k paints: 0 removes, 1..255 adds with that strength.
    std::vector<int32_t> Values;
    TColor Color1;
    TColor Color2;
    bool Animated;
    int32_t AniFt = 0; // animation phase, 0..9
    int32_t C1 = 0;    // dash counter while an outline is drawn
    // Bounding box of the points (valid from two points on; Clear keeps it).
    int32_t RX1 = 0, RY1 = 0, RX2 = 0, RY2 = 0;
    bool Enabled = true;
    bool Sizeable;
    bool ShowCenter = false;
    int32_t Layout = RS_SEL_LAYOUT_FREE;

  private:
    std::vector<TPoint> fPoints;
};

// How the chroma-key selection picks its pixels.
enum class TRSChromaKeySelectionMode : uint8_t { rscSubject = 0, rscBackground = 1 };

class TRSChromaKeyOptions : public TObject {
  public:
    // The key colour that asks for detection from the image.
    static constexpr TColor DetectKeyColor = clNone;

    TRSChromaKeySelectionMode Mode() const { return fMode; }
    void SetMode(TRSChromaKeySelectionMode V) { fMode = V; }
    TColor KeyColor() const { return fKeyColor; }
    void SetKeyColor(TColor V) { fKeyColor = V; }
    double Tolerance() const { return fTolerance; }
    void SetTolerance(double V) { fTolerance = V; }
    int32_t Saturation() const { return fSaturation; }
    void SetSaturation(int32_t V) { fSaturation = V; }

  private:
    TRSChromaKeySelectionMode fMode = TRSChromaKeySelectionMode::rscSubject;
    TColor fKeyColor = DetectKeyColor;
    double fTolerance = 0.21;
    int32_t fSaturation = 30;
};

} // namespace rs
