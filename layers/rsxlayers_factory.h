#pragma once
// A new layer of a given kind with the kind's defaults, for the view's insertion and
// conversion paths and for readers of layer files.
#include <memory>

#include "rslayerowner.h"

namespace rs {

class TRSLayer;

// The kinds this library draws: image (an empty bitmap), shape, line, polyline, angle and
// text. A kind that lives above this library installs its maker (SetLayerKindMaker); values
// outside the kinds raise "Layer insertion error - Invalid Type: <n>".
std::unique_ptr<TRSLayer> NewLayerOfKind(TRSLayerKind Kind, IRSLayerOwner* Owner);

// The maker of a kind that lives above this library.
using TRSLayerMaker = std::unique_ptr<TRSLayer> (*)(IRSLayerOwner* Owner);
void SetLayerKindMaker(TRSLayerKind Kind, TRSLayerMaker Maker);

} // namespace rs
