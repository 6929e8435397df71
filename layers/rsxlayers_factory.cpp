// New layers by kind.
#include "rsxlayers_factory.h"

#include <array>
#include <string>

#include "msgtext.h"
#include "rsdefs.h"
#include "rsmessages.h"
#include "rsxlayers_angle.h"
#include "rsxlayers_image.h"
#include "rsxlayers_line.h"
#include "rsxlayers_polyline.h"
#include "rsxlayers_shape.h"
#include "rsxlayers_text.h"

namespace rs {

namespace {

std::array<TRSLayerMaker, TRSLayerKindCount>& KindMakers() {
    static std::array<TRSLayerMaker, TRSLayerKindCount> Makers{};
    return Makers;
}
} // namespace

void SetLayerKindMaker(TRSLayerKind Kind, TRSLayerMaker Maker) {
    const auto k = static_cast<size_t>(Kind);
    if (k < KindMakers().size())
        KindMakers()[k] = Maker;
}

std::unique_ptr<TRSLayer> NewLayerOfKind(TRSLayerKind Kind, IRSLayerOwner* Owner) {
    switch (Kind) {
    case TRSLayerKind::rslkImage:
        return std::make_unique<TRSImageLayer>(Owner, nullptr, false);
    case TRSLayerKind::rslkShape:
        return std::make_unique<TRSShapeLayer>(Owner);
    case TRSLayerKind::rslkLine:
        return std::make_unique<TRSLineLayer>(Owner);
    case TRSLayerKind::rslkPolyline:
        return std::make_unique<TRSPolylineLayer>(Owner);
    case TRSLayerKind::rslkAngle:
        return std::make_unique<TRSAngleLayer>(Owner);
    case TRSLayerKind::rslkText:
        return std::make_unique<TRSTextLayer>(Owner);
    default:
        break;
    }
    const auto k = static_cast<size_t>(Kind);
    if (k < KindMakers().size() && KindMakers()[k])
        return KindMakers()[k](Owner);
    throw ERSException(SLayerInsertionInvalidType(static_cast<int32_t>(Kind)));
}

} // namespace rs
