#pragma once
// A new layer of a given kind with the kind's defaults, for the view's insertion and
// conversion paths and for readers of layer files.
#include <memory>

#include "rslayerowner.h"

namespace rs {

class TRSLayer;

// The kinds this library draws: image (an empty bitmap), shape, line, polyline, angle. A
// text layer comes from the text kind's own unit, which installs itself here; until then,
// and for values outside the kinds, "Layer insertion error - Invalid Type: <n>" is raised.
std::unique_ptr<TRSLayer> NewLayerOfKind(TRSLayerKind Kind, IRSLayerOwner* Owner);

// The maker of a kind that lives above this unit (the text layer).
using TRSLayerMaker = std::unique_ptr<TRSLayer> (*)(IRSLayerOwner* Owner);
void SetLayerKindMaker(TRSLayerKind Kind, TRSLayerMaker Maker);

} // namespace rs
