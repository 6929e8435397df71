// The installed shape catalogue routines (see rsxlayers_shapehooks.h).
#include "rsxlayers_shapehooks.h"

#include "rsxcanvasutils_shapes.h"

namespace rs {

namespace {
// The catalogue of this library, until a caller installs other routines.
TRSShapeCatalogueHooks CatalogueHooks() {
    TRSShapeCatalogueHooks h;
    // The lambda adapts the catalogue's returned vector to the hook's out parameter, replacing
    // whatever Points held.
    h.GetShapePoints = [](std::vector<TPoint>& Points, TRSShape Shape, int32_t Left, int32_t Top,
                          int32_t Width, int32_t Height, int32_t Angle, bool KeepAspect,
                          int32_t ShapeModifier, double AspectRatio) {
        Points =
            GetShapePoints(Shape, Left, Top, Width, Height, Angle, KeepAspect, ShapeModifier, AspectRatio);
    };
    h.GetShapeName = [](TRSShape Shape) { return GetShapeName(Shape); };
    h.DrawShapeGDI = [](TCanvas& Canvas, TRSShape Shape, int32_t Left, int32_t Top, int32_t Width,
                        int32_t Height, uint8_t MaintainAspect, TColor BorderColor, int32_t BorderWidth,
                        TColor FillColor, int32_t Angle, int32_t ShapeModifier) {
        DrawShapeGDI(Canvas, Shape, Left, Top, Width, Height, MaintainAspect, BorderColor, BorderWidth,
                     FillColor, Angle, ShapeModifier);
    };
    return h;
}

TRSShapeCatalogueHooks& Hooks() {
    // Built on the first call, so the catalogue is there even for code that runs during static
    // initialization.
    static TRSShapeCatalogueHooks h = CatalogueHooks();
    return h;
}
} // namespace

void SetShapeCatalogueHooks(const TRSShapeCatalogueHooks& Value) {
    // The whole record is replaced: a routine left unset in Value becomes unset here too and does
    // not fall back to the catalogue's own.
    Hooks() = Value;
}

const TRSShapeCatalogueHooks& ShapeCatalogueHooks() {
    // The reference is to the live record, so a caller that keeps it sees later replacements.
    return Hooks();
}

} // namespace rs
