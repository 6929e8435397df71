/*
 * Builds a table of shape hooks whose callbacks share one source of geometry. An outline is first
 * made in a unit square with y pointing down, then scaled to whole pixels in the caller's box, and
 * either returned as points or painted as a polygon on a canvas. Nothing is kept between calls, so
 * the same arguments give the same points.
 */
#pragma once
// A small stand-in for the shape catalogue, installed through the layers' shape hooks by
// the drawing and picker tests: a few outlines (ellipse of 91 points, triangle, diamond,
// five-point star; every other shape a rectangle) stretched onto the box, no turning.
// Enough to see that the routines draw what the catalogue gives them where they should.
#include <cmath>
#include <string>
#include <vector>

#include "graphics.h"
#include "rsmath.h"
#include "rsxlayers_shapehooks.h"

namespace rs::test {

inline std::vector<TDPoint> StandInUnitOutline(TRSShape Shape) {
    std::vector<TDPoint> u;
    const double pi = 3.14159265358979323846;
    switch (Shape) {
    case TRSShape::rssEllipse:
        // Steps of 4 degrees from 0 to 360 inclusive: the 91st point falls on the first again and
        // closes the curve.
        for (int i = 0; i <= 90; ++i)
            u.push_back({0.5 + 0.5 * std::cos(i * 4 * pi / 180), 0.5 - 0.5 * std::sin(i * 4 * pi / 180)});
        break;
    case TRSShape::rssTriangle:
        u = {{0.5, 0}, {1, 1}, {0, 1}};
        break;
    case TRSShape::rssDiamond:
        u = {{0.5, 0}, {1, 0.5}, {0.5, 1}, {0, 0.5}};
        break;
    case TRSShape::rssStar5:
        // Starts at 90 degrees, so the first tip is (0.5, 0) at the top; even points are tips, odd
        // ones the inner corners.
        for (int i = 0; i < 10; ++i) {
            const double a = (90 + i * 36) * pi / 180, r = i % 2 ? 0.2 : 0.5;
            u.push_back({0.5 + r * std::cos(a), 0.5 - r * std::sin(a)});
        }
        break;
    default:
        u = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        break;
    }
    return u;
}

inline void StandInShapePoints(std::vector<TPoint>& Points, TRSShape Shape, int32_t Left, int32_t Top,
                               int32_t Width, int32_t Height) {
    Points.clear();
    // Inverted start values that any unit-square point replaces. The star needs this measuring:
    // its x runs only from about 0.024 to 0.976, yet it must still reach the box's edges.
    double minX = 1, minY = 1, maxX = 0, maxY = 0;
    const auto u = StandInUnitOutline(Shape);
    for (const TDPoint& p : u) {
        minX = std::min(minX, p.X), maxX = std::max(maxX, p.X);
        minY = std::min(minY, p.Y), maxY = std::max(maxY, p.Y);
    }
    for (const TDPoint& p : u)
        Points.push_back(
            TPoint{Left + static_cast<int32_t>(Round((Width - 1) * (p.X - minX) / (maxX - minX))),
                   Top + static_cast<int32_t>(Round((Height - 1) * (p.Y - minY) / (maxY - minY)))});
}

inline TRSShapeCatalogueHooks StandInCatalogue() {
    TRSShapeCatalogueHooks h;
    h.GetShapePoints = [](std::vector<TPoint>& Points, TRSShape Shape, int32_t Left, int32_t Top,
                          int32_t Width, int32_t Height, int32_t, bool, int32_t,
                          double) { StandInShapePoints(Points, Shape, Left, Top, Width, Height); };
    // The cases must match those of StandInUnitOutline, or a shape's name and its drawn outline
    // disagree.
    h.GetShapeName = [](TRSShape Shape) -> std::string {
        switch (Shape) {
        case TRSShape::rssEllipse:
            return "Ellipse";
        case TRSShape::rssTriangle:
            return "Triangle";
        case TRSShape::rssDiamond:
            return "Diamond";
        case TRSShape::rssStar5:
            return "5-Point Star";
        default:
            return "Rectangle";
        }
    };
    h.DrawShapeGDI = [](TCanvas& Canvas, TRSShape Shape, int32_t Left, int32_t Top, int32_t Width,
                        int32_t Height, uint8_t, TColor BorderColor, int32_t BorderWidth, TColor FillColor,
                        int32_t, int32_t) {
        std::vector<TPoint> pts;
        StandInShapePoints(pts, Shape, Left, Top, Width, Height);
        // Either a width of zero or less or clNone means no border; the pen is then cleared so the
        // polygon shows its fill alone.
        if (BorderWidth <= 0 || BorderColor == clNone) {
            Canvas.Pen().SetStyle(TPenStyle::psClear);
        } else {
            Canvas.Pen().SetStyle(TPenStyle::psSolid);
            Canvas.Pen().SetWidth(BorderWidth);
            Canvas.Pen().SetColor(BorderColor);
        }
        Canvas.Brush().SetStyle(FillColor == clNone ? TBrushStyle::bsClear : TBrushStyle::bsSolid);
        if (FillColor != clNone)
            Canvas.Brush().SetColor(FillColor);
        Canvas.Polygon(pts);
    };
    return h;
}

} // namespace rs::test
