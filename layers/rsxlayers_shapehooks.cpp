// The installed shape catalogue routines (see rsxlayers_shapehooks.h).
#include "rsxlayers_shapehooks.h"

namespace rs {

namespace {
TRSShapeCatalogueHooks& Hooks() {
    static TRSShapeCatalogueHooks h;
    return h;
}
} // namespace

void SetShapeCatalogueHooks(const TRSShapeCatalogueHooks& Value) {
    Hooks() = Value;
}

const TRSShapeCatalogueHooks& ShapeCatalogueHooks() {
    return Hooks();
}

} // namespace rs
