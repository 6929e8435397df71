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

// The table lives inside the function, so it is built on first use and a SetLayerKindMaker call
// made during another unit's static initialisation already finds it. Its entries start as null,
// which means no maker is installed.
std::array<TRSLayerMaker, TRSLayerKindCount>& KindMakers() {
    static std::array<TRSLayerMaker, TRSLayerKindCount> Makers{};
    return Makers;
}
} // namespace

template <TRSLayerKind Kind> std::unique_ptr<TRSLayerOfKind<Kind>> NewLayerOf(IRSLayerOwner* Owner) {
    // Only the image kind needs the two extra constructor arguments; if constexpr drops the branch
    // that does not apply.
    if constexpr (Kind == TRSLayerKind::rslkImage)
        return std::make_unique<TRSImageLayer>(Owner, nullptr, false);
    else
        return std::make_unique<TRSLayerOfKind<Kind>>(Owner);
}

// The template's body is visible in this unit alone, so these instantiations back the header's
// extern template lines. A further kind needs a line in both places.
template std::unique_ptr<TRSImageLayer> NewLayerOf<TRSLayerKind::rslkImage>(IRSLayerOwner*);
template std::unique_ptr<TRSShapeLayer> NewLayerOf<TRSLayerKind::rslkShape>(IRSLayerOwner*);
template std::unique_ptr<TRSLineLayer> NewLayerOf<TRSLayerKind::rslkLine>(IRSLayerOwner*);
template std::unique_ptr<TRSPolylineLayer> NewLayerOf<TRSLayerKind::rslkPolyline>(IRSLayerOwner*);
template std::unique_ptr<TRSTextLayer> NewLayerOf<TRSLayerKind::rslkText>(IRSLayerOwner*);
template std::unique_ptr<TRSAngleLayer> NewLayerOf<TRSLayerKind::rslkAngle>(IRSLayerOwner*);

void SetLayerKindMaker(TRSLayerKind Kind, TRSLayerMaker Maker) {
    const auto k = static_cast<size_t>(Kind);
    // A kind outside the table is ignored without an error.
    if (k < KindMakers().size())
        KindMakers()[k] = Maker;
}

std::unique_ptr<TRSLayer> NewLayerOfKind(TRSLayerKind Kind, IRSLayerOwner* Owner) {
    using enum TRSLayerKind;
    switch (Kind) {
    case rslkImage:
        return NewLayerOf<rslkImage>(Owner);
    case rslkShape:
        return NewLayerOf<rslkShape>(Owner);
    case rslkLine:
        return NewLayerOf<rslkLine>(Owner);
    case rslkPolyline:
        return NewLayerOf<rslkPolyline>(Owner);
    case rslkAngle:
        return NewLayerOf<rslkAngle>(Owner);
    case rslkText:
        return NewLayerOf<rslkText>(Owner);
    // The six kinds above return before the table is consulted, so a maker installed for one of
    // them is not used here.
    default:
        break;
    }
    const auto k = static_cast<size_t>(Kind);
    // The range test must come first, since it guards the index. A null entry falls through to the
    // exception.
    if (k < KindMakers().size() && KindMakers()[k])
        return KindMakers()[k](Owner);
    throw ERSException(SLayerInsertionInvalidType(static_cast<int32_t>(Kind)));
}

} // namespace rs
