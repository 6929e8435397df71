#pragma once
// A new layer of a given kind with the kind's defaults, for the view's insertion and
// conversion paths and for readers of layer files.
#include <memory>

#include "rslayerowner.h"

namespace rs {

class TRSLayer;
class TRSImageLayer;
class TRSShapeLayer;
class TRSLineLayer;
class TRSPolylineLayer;
class TRSTextLayer;
class TRSAngleLayer;

// The class of the layers of each kind this library draws (TRSLayerOfKind<rslkLine> is
// TRSLineLayer).
template <TRSLayerKind Kind> struct TRSLayerClassOfKind;
template <> struct TRSLayerClassOfKind<TRSLayerKind::rslkImage> { using Type = TRSImageLayer; };
template <> struct TRSLayerClassOfKind<TRSLayerKind::rslkShape> { using Type = TRSShapeLayer; };
template <> struct TRSLayerClassOfKind<TRSLayerKind::rslkLine> { using Type = TRSLineLayer; };
template <> struct TRSLayerClassOfKind<TRSLayerKind::rslkPolyline> { using Type = TRSPolylineLayer; };
template <> struct TRSLayerClassOfKind<TRSLayerKind::rslkText> { using Type = TRSTextLayer; };
template <> struct TRSLayerClassOfKind<TRSLayerKind::rslkAngle> { using Type = TRSAngleLayer; };
template <TRSLayerKind Kind> using TRSLayerOfKind = typename TRSLayerClassOfKind<Kind>::Type;

// A new layer of Kind with the kind's defaults, typed as its own class, so a caller that
// makes a layer of a known kind sets the kind's own properties without a cast. An image
// layer starts with an empty bitmap of its own. NewLayerOfKind makes the same layers.
template <TRSLayerKind Kind> std::unique_ptr<TRSLayerOfKind<Kind>> NewLayerOf(IRSLayerOwner* Owner);

extern template std::unique_ptr<TRSImageLayer> NewLayerOf<TRSLayerKind::rslkImage>(IRSLayerOwner*);
extern template std::unique_ptr<TRSShapeLayer> NewLayerOf<TRSLayerKind::rslkShape>(IRSLayerOwner*);
extern template std::unique_ptr<TRSLineLayer> NewLayerOf<TRSLayerKind::rslkLine>(IRSLayerOwner*);
extern template std::unique_ptr<TRSPolylineLayer> NewLayerOf<TRSLayerKind::rslkPolyline>(IRSLayerOwner*);
extern template std::unique_ptr<TRSTextLayer> NewLayerOf<TRSLayerKind::rslkText>(IRSLayerOwner*);
extern template std::unique_ptr<TRSAngleLayer> NewLayerOf<TRSLayerKind::rslkAngle>(IRSLayerOwner*);

// The kinds this library draws: image (an empty bitmap), shape, line, polyline, angle and
// text. A kind that lives above this library installs its maker (SetLayerKindMaker); values
// outside the kinds raise "Layer insertion error - Invalid Type: <n>".
std::unique_ptr<TRSLayer> NewLayerOfKind(TRSLayerKind Kind, IRSLayerOwner* Owner);

// The maker of a kind that lives above this library.
using TRSLayerMaker = std::unique_ptr<TRSLayer> (*)(IRSLayerOwner* Owner);
void SetLayerKindMaker(TRSLayerKind Kind, TRSLayerMaker Maker);

} // namespace rs
