#pragma once
// The hook of the image view's layer import (TRastrumView::LayersImport,
// rastrumview_layerfile.cpp) into the vector-object library.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace rs {

class TRastrumView;
class TStream;

// What LayersImport needs of the vector-object library, which sits above the view: reading a
// vector-object, combined or drawing-exchange file into a view of its own (nullptr when it
// does not read; a drawing is laid onto a white image of the size given), and adding that
// view's objects to another view as layers (the number added).
struct TRSVectorFileImport {
    std::function<std::unique_ptr<TRastrumView>(const std::string& FileName, TStream* Stream,
                                                int32_t FileFormat, int32_t DrawingWidth,
                                                int32_t DrawingHeight)>
        Read;
    std::function<int32_t(TRastrumView& From, TRastrumView& Dest)> ObjectsToLayers;
};
// Filled by the vector-object library when it is registered; empty members: not available.
void SetVectorFileImport(TRSVectorFileImport Import);

} // namespace rs
