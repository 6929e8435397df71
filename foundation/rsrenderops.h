#pragma once
// The names of the render (blend) operations, in operation order: the caption the layer
// properties' blend list shows ("Color Edge") and the short name of the painter's brush list
// ("ColorEdge"). One table serves both lists.
#include <cstdint>

#include "rsdefs.h"

namespace rs {

// The caption of Op in the blend lists ("Max (Lighten)", "Stereo Color Dubois").
const char* RenderOperationCaption(TRSRenderOperation Op);
// The short name of Op ("MAX", "StereoColorDubois").
const char* RenderOperationShortName(TRSRenderOperation Op);

} // namespace rs
