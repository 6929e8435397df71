#pragma once
// The shape catalogue as the layer drawing routines and the pickers reach it: three
// routines behind one swappable record, so that drawing does not depend on how the
// catalogue is built. It holds this library's catalogue (rsxcanvasutils_shapes.h) until a
// caller installs other routines; tests install a small stand-in so that their pictures do
// not move with the catalogue. While a routine is unset, outlines are empty (nothing is
// drawn for catalogue shapes), names are empty and class-library shapes are not drawn.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "graphics_types.h"
#include "rsdefs.h"

namespace rs {

class TCanvas;

struct TRSShapeCatalogueHooks {
    // The outline of Shape in the box (Left, Top, Width, Height) turned by Angle (clockwise,
    // degrees), KeepAspect, ShapeModifier and AspectRatio as the catalogue takes them: Points
    // is resized to the outline.
    std::function<void(std::vector<TPoint>& Points, TRSShape Shape, int32_t Left, int32_t Top, int32_t Width,
                       int32_t Height, int32_t Angle, bool KeepAspect, int32_t ShapeModifier,
                       double AspectRatio)>
        GetShapePoints;
    // The shape's display name.
    std::function<std::string(TRSShape Shape)> GetShapeName;
    // The shape drawn on a class-library canvas (no transparency, gradient or smoothing).
    std::function<void(TCanvas& Canvas, TRSShape Shape, int32_t Left, int32_t Top, int32_t Width,
                       int32_t Height, uint8_t MaintainAspect, TColor BorderColor, int32_t BorderWidth,
                       TColor FillColor, int32_t Angle, int32_t ShapeModifier)>
        DrawShapeGDI;
};

// Replaces the installed routines (main thread, before drawing).
void SetShapeCatalogueHooks(const TRSShapeCatalogueHooks& Hooks);
const TRSShapeCatalogueHooks& ShapeCatalogueHooks();

} // namespace rs
