#pragma once
// The layers stream as the readers of the image view hold it between reading and putting
// it in place (layer files, the view state).
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rastrumview.h"
#include "rsxlayers_layer.h"

namespace rs {

struct TRastrumView::TParsedLayers {
    int32_t Version = 0;
    int32_t Compression = 0;
    int32_t Count = 0;
    int32_t Width = 0, Height = 0;
    std::string Description;
    // The first of Layers is the stream's layer 0 and replaces the view's own.
    bool FirstIsLayer0 = false;
    // Every record read, in stream order (bottom first); their owner is the view.
    std::vector<std::unique_ptr<TRSLayer>> Layers;
};

// The newest layers stream version the readers take.
inline constexpr int32_t kLayersStreamVersion = 10310;

} // namespace rs
